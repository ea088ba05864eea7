// Collection control: the files scheduling makes (read back with od), its refusals, the
// deletion of a collection's files, activation with its appended facility definitions and
// their offsets, cancellation codes, and forked traced processes that join an activated
// collection at their next event and leave it when it is cancelled.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "postgres_objects.h"
#include "run_command.h"
#include "trace_fixture.h"

using namespace tracetest;

namespace {

class Control : public TraceHome {
protected:
    // A request for a collection in the administration directory's cdf folder.
    epcstatus *schedule(const std::string &name, std::vector<std::string> fdfs, bool resubmit = false,
                        int32_t job = 7, std::vector<epccdf_regid> regids = {})
    {
        cdf_ = admin("cdf/" + name + ".cdf");
        dat_ = admin("cdf/" + name + ".dat");
        epcscrequest r = {};
        std::strcpy(r.col_name, name.c_str());
        std::strcpy(r.dat_name, dat_.c_str());
        r.job_id = job;
        r.cdf_name = cdf_.c_str();
        std::vector<epccdf_ffacfil> files(fdfs.size());
        std::vector<epccdf_ffacfil *> list;
        for (size_t i = 0; i < fdfs.size(); ++i) {
            std::strcpy(files[i].fac_file, fdfs[i].c_str());
            list.push_back(&files[i]);
        }
        list.push_back(nullptr);
        std::vector<epccdf_regid *> ids;
        for (epccdf_regid &g : regids)
            ids.push_back(&g);
        ids.push_back(nullptr);
        r.facility_files = list.data();
        r.regids = ids.data();
        r.resubmit = resubmit;
        r.maxcdf_filesize = 1000000;
        return epcsc_sched_coll(&r);
    }
    int32_t activate(bool resubmit = false)
    {
        epcscactivation a = {};
        a.job_id = 7;
        a.duration = 3600;
        a.start.date = {2026, 12, 29, 10, 0, 0};
        a.cdf_name = cdf_.c_str();
        a.resubmit = resubmit;
        return epcst_take(epcsca_col_activate(&a));
    }
    std::vector<int32_t> cancel(const char *name)
    {
        const epcsccancel c{7, name, cdf_.c_str()};
        epcstatus *st = epcsccc_cancel_collection(&c);
        std::vector<int32_t> codes;
        for (int i = 0; st && i < 5 && st->code[i]; ++i)
            codes.push_back(st->code[i]);
        epcst_free(st);
        return codes;
    }
    // The record types of a definition file and where each starts.
    static std::vector<std::pair<int32_t, size_t>> records(const std::string &path)
    {
        const std::vector<uint8_t> b = read_bytes(path);
        std::vector<std::pair<int32_t, size_t>> out;
        for (size_t at = 0; at + 4 <= b.size();) {
            const int32_t type = int32_t(be32(b, at));
            const int32_t length = epccdf_file_length(type);
            if (length <= 0)
                break;
            out.emplace_back(type, at);
            at += size_t(length);
        }
        return out;
    }
    std::string cdf_, dat_;
};

std::vector<int32_t> types(const std::vector<std::pair<int32_t, size_t>> &records)
{
    std::vector<int32_t> out;
    for (const auto &r : records)
        out.push_back(r.first);
    return out;
}

} // namespace

TEST_F(Control, SchedulingMakesBothFilesAndRefusesWhatItMust)
{
    ASSERT_EQ(epcst_take(schedule("c1", {fdf_})), 0);
    // od shows the type words: VERSION at 0, CDF_COL at 35, CDF_FFACFIL at 35 + 576.
    EXPECT_EQ(run_command("od -An -j0 -N4 -tx1 " + cdf_), " 00 00 00 00\n");
    EXPECT_EQ(run_command("od -An -j35 -N4 -tx1 " + cdf_), " 00 00 00 01\n");
    EXPECT_EQ(run_command("od -An -j611 -N4 -tx1 " + cdf_), " 00 00 00 02\n");
    EXPECT_EQ(run_command("od -An -j871 -N4 -tx1 " + cdf_), "");
    EXPECT_EQ(run_command("od -An -tx1 -w35 " + dat_ + " | wc -l"), "1\n");
    EXPECT_EQ(read_bytes(dat_).size(), 35u);
    EXPECT_EQ(epcst_take(schedule("c1", {fdf_})), 352);
    // A resubmission rewrites only the collection record.
    ASSERT_EQ(epcst_take(schedule("c1", {fdf_, fdf_}, true, 99)), 0);
    EXPECT_EQ(types(records(cdf_)), (std::vector<int32_t>{EPC_VERSION, CDF_COL, CDF_FFACFIL}));
    const std::vector<uint8_t> b = read_bytes(cdf_);
    EXPECT_EQ(be32(b, 35 + 576 - 12), 99u);  // job_id
    EXPECT_EQ(be32(b, 35 + 576 - 8), 1u);    // resubmit
    // A resubmission of a collection that does not exist is a new one with resubmit 0.
    ASSERT_EQ(epcst_take(schedule("c2", {fdf_}, true)), 0);
    EXPECT_EQ(be32(read_bytes(cdf_), 35 + 576 - 8), 0u);
    EXPECT_EQ(epcst_take(schedule("c3", {})), 319);
    EXPECT_FALSE(std::filesystem::exists(admin("cdf/c3.cdf")));
    EXPECT_FALSE(std::filesystem::exists(admin("cdf/c3.dat")));

    char *f[3] = {}, *p[1] = {}, *g[1] = {};
    ASSERT_EQ(epcsc_list_files(admin("cdf/c1.cdf").c_str(), f, p, g), 1);
    EXPECT_EQ(std::string(f[0]), fdf_);
    EXPECT_EQ(f[1], nullptr);
    EXPECT_EQ(p[0], nullptr);
    epcsc_free_files(f, p, g);
    EXPECT_EQ(epcsc_list_files(admin("cdf/none.cdf").c_str(), f, p, g), -1);
}

TEST_F(Control, DeletingFilesDerivesBothNames)
{
    struct Case {
        const char *given;
        int32_t code;
        const char *cdf, *dat;
    } cases[] = {
        {"a", 0, "a.cdf", "a.dat"},
        {"b.", 0, "b.cdf", "b.dat"},
        {"c.CDF", 0, "c.CDF", "c.dat"},
        {".cdf", 75, nullptr, nullptr},
        {"d.txt", 75, nullptr, nullptr},
        {"", 75, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        if (c.cdf) {
            std::ofstream(home_.file(c.cdf)) << "x";
            std::ofstream(home_.file(c.dat)) << "x";
        }
        const std::string given = c.given[0] ? home_.file(c.given) : "";
        const epcsdcfrequest r{0, "gone", given.c_str()};
        EXPECT_EQ(epcst_take(epcsdcf_del_col_files(&r)), c.code) << c.given;
        if (c.cdf) {
            EXPECT_FALSE(std::filesystem::exists(home_.file(c.cdf))) << c.given;
            EXPECT_FALSE(std::filesystem::exists(home_.file(c.dat))) << c.given;
        }
    }
    const epcsdcfrequest unnamed{0, "", "x"};
    EXPECT_EQ(epcst_take(epcsdcf_del_col_files(&unnamed)), 121);
    // The files of an active collection stay.
    ASSERT_EQ(epcst_take(schedule("live", {fdf_})), 0);
    ASSERT_EQ(activate(), 0);
    const epcsdcfrequest active{0, "live", cdf_.c_str()};
    EXPECT_EQ(epcst_take(epcsdcf_del_col_files(&active)), 62);
    EXPECT_TRUE(std::filesystem::exists(cdf_));
}

TEST_F(Control, ActivationAppendsEachFacilityAndRecordsItsOffsets)
{
    const std::string second = home_.file("second.fdf");
    ASSERT_EQ(write_facility(second, 4, 0, 0, kFacility + 1), 0);
    ASSERT_EQ(epcst_take(schedule("two", {fdf_, second})), 0);
    const size_t scheduled = read_bytes(cdf_).size();
    const size_t first_size = read_bytes(fdf_).size(), second_size = read_bytes(second).size();
    ASSERT_EQ(activate(), 0);
    const std::vector<uint8_t> b = read_bytes(cdf_);
    EXPECT_EQ(b.size(), scheduled + first_size + second_size);
    uint8_t *record = nullptr;
    uint32_t id = 0;
    ASSERT_EQ(epcst_take(epccol_find(&epcgcolcxt, "two", &id, nullptr, &record)), 0);
    EXPECT_EQ(epcrf_word(record + COL_STATE), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(record + COL_DAT)), dat_);
    uint32_t seen[2][3];
    for (int f = 0; f < 2; ++f) {
        const uint8_t *entry = record + COL_FACS + f * COL_FAC_SIZE;
        EXPECT_EQ(epcrf_word(entry + CF_FACNUM), uint32_t(kFacility + f));
        const uint32_t ev = epcrf_word(entry + CF_EVENTFLAGS), it = epcrf_word(entry + CF_ITEMFLAGS);
        const uint32_t start = uint32_t(f == 0 ? scheduled : scheduled + first_size);
        EXPECT_GT(ev, start);
        EXPECT_EQ(be32(b, ev), uint32_t(FDF_EVENTFLAGS));
        EXPECT_EQ(be32(b, it), uint32_t(FDF_ITEMFLAGS));
        EXPECT_EQ(be32(b, epcrf_word(entry + CF_FACFILE)), uint32_t(CDF_FFACFIL));
        seen[f][0] = ev;
        seen[f][1] = it;
        seen[f][2] = epcrf_word(entry + CF_FACFILE);
    }
    // Activated again as a resubmission: nothing appended, the earlier copies pointed at.
    EXPECT_EQ(cancel("two"), std::vector<int32_t>{});
    ASSERT_EQ(activate(true), 0);
    EXPECT_EQ(read_bytes(cdf_).size(), b.size());
    id = 0;
    const uint32_t active = 3;
    ASSERT_EQ(epcst_take(epccol_find(&epcgcolcxt, "two", &id, &active, &record)), 0);
    for (int f = 0; f < 2; ++f) {
        const uint8_t *entry = record + COL_FACS + f * COL_FAC_SIZE;
        EXPECT_EQ(epcrf_word(entry + CF_EVENTFLAGS), seen[f][0]);
        EXPECT_EQ(epcrf_word(entry + CF_ITEMFLAGS), seen[f][1]);
        EXPECT_EQ(epcrf_word(entry + CF_FACFILE), seen[f][2]);
    }
}

TEST_F(Control, CancellationCodes)
{
    EXPECT_EQ(cancel("nobody"), (std::vector<int32_t>{30, 166}));
    ASSERT_EQ(epcst_take(schedule("c1", {fdf_})), 0);
    ASSERT_EQ(activate(), 0);
    EXPECT_EQ(cancel("c1"), std::vector<int32_t>{});
    EXPECT_EQ(cancel("c1"), (std::vector<int32_t>{149, 166}));
    // The next scheduling sweeps the ended collection out of the registry.
    ASSERT_EQ(epcst_take(schedule("c2", {fdf_})), 0);
    uint8_t *record = nullptr;
    uint32_t id = 0;
    EXPECT_EQ(epcst_take(epccol_find(&epcgcolcxt, "c1", &id, nullptr, &record)), -1);
}

TEST_F(Control, ForkedProcessesJoinAtTheirNextEventAndLeaveOnCancel)
{
    ASSERT_EQ(epcst_take(schedule("shared", {fdf_})), 0);
    constexpr int kChildren = 2;
    int to_child[kChildren][2], from_child[kChildren][2];
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        ASSERT_EQ(pipe(to_child[i]), 0);
        ASSERT_EQ(pipe(from_child[i]), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char step = 0;
            int32_t rc = vur_init(0, kVendor, kFacility, kVersion, nullptr, nullptr, nullptr, 8, 0);
            int32_t answers[3] = {rc, -1, -1};
            answers[1] = vur_event(0, kVendor, kFacility, 5, 0, nullptr, 0, 0, nullptr, nullptr);
            if (write(from_child[i][1], &rc, 1) != 1 || read(to_child[i][0], &step, 1) != 1)
                _exit(9);
            const int32_t joined = vur_event(0, kVendor, kFacility, 5, 0, nullptr, 0, 0, nullptr, nullptr);
            if (write(from_child[i][1], &rc, 1) != 1 || read(to_child[i][0], &step, 1) != 1)
                _exit(9);
            const int32_t left = vur_event(0, kVendor, kFacility, 5, 0, nullptr, 0, 0, nullptr, nullptr);
            vur_exit_handler();
            _exit(answers[0] == 0 && answers[1] == 39 && joined == 0 && left == 39 ? 0 : 1);
        }
        children.push_back(pid);
    }
    char byte = 0;
    for (int i = 0; i < kChildren; ++i)
        ASSERT_EQ(read(from_child[i][0], &byte, 1), 1);
    ASSERT_EQ(activate(), 0);
    for (int i = 0; i < kChildren; ++i)
        ASSERT_EQ(write(to_child[i][1], "g", 1), 1);
    for (int i = 0; i < kChildren; ++i)
        ASSERT_EQ(read(from_child[i][0], &byte, 1), 1);
    EXPECT_EQ(cancel("shared"), std::vector<int32_t>{});
    for (int i = 0; i < kChildren; ++i)
        ASSERT_EQ(write(to_child[i][1], "c", 1), 1);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int i = 0; i < kChildren; ++i)
        for (int fd : {to_child[i][0], to_child[i][1], from_child[i][0], from_child[i][1]})
            close(fd);
    // One event from each child, and each child's process and end records in the definition.
    EXPECT_EQ(read_bytes(dat_).size(), 35u + kChildren * (4 + 32));
    size_t processes = 0, ends = 0;
    for (const auto &r : records(cdf_)) {
        processes += r.first == CDF_PROCESS;
        ends += r.first == CDF_PROCESS_END;
    }
    EXPECT_EQ(processes, size_t(kChildren));
    EXPECT_EQ(ends, size_t(kChildren));
}

TEST_F(Control, CollectionNamingADatabaseIsRefusedAndLeftCancelled)
{
    unsetenv("VUR_TRACE_USER");
    epccdf_regid database = {};
    database.kind = 1;
    std::strcpy(database.regid, "pg:dbname=traced");
    ASSERT_EQ(epcst_take(schedule("db", {fdf_}, false, 7, {database})), 0);
    char *f[2] = {}, *p[1] = {}, *g[2] = {};
    ASSERT_EQ(epcsc_list_files(cdf_.c_str(), f, p, g), 1);
    EXPECT_EQ(std::string(g[0]), "pg:dbname=traced");
    epcsc_free_files(f, p, g);
    epcscactivation a = {};
    a.cdf_name = cdf_.c_str();
    epcstatus *st = epcsca_col_activate(&a);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->code[0], 349);
    EXPECT_EQ(st->code[1], 160);
    epcst_free(st);
    uint8_t *record = nullptr;
    uint32_t id = 0;
    ASSERT_EQ(epcst_take(epccol_find(&epcgcolcxt, "db", &id, nullptr, &record)), 0);
    EXPECT_EQ(epcrf_word(record + COL_STATE), 5u);
}

TEST_F(Control, TraceServerPasswordComesOnlyFromAPrivateFileAndIsNeverLogged)
{
    const std::string secret = home_.file("trace.pw");
    std::ofstream(secret) << "s3cret-Pw\n";
    setenv("VUR_TRACE_USER", "tracesrv", 1);
    setenv("VUR_TRACE_PASSWORD_FILE", secret.c_str(), 1);
    epccdf_regid database = {};
    database.kind = 1;
    std::strcpy(database.regid, home_.file("traced.db").c_str());
    ASSERT_EQ(run_command("sqlite3 " + home_.file("traced.db") + " 'create table t(a)'"), "");
    epcscstate state = {};
    state.regids = &database;
    state.regid_count = 1;
    // The statement that failed is logged (309, with its text when the message file is at hand).
    struct Case {
        mode_t mode;
        bool statement;
    } cases[] = {
        {0644, false},  // others may read the file: refused before any logon
        {0600, true},   // signed on; this database has no session view
    };
    for (const Case &c : cases) {
        chmod(secret.c_str(), c.mode);
        const size_t before = read_bytes("VUR_ERROR.LOG").size();
        EXPECT_EQ(epcst_take(epcscdb_set_sessions(&state, 1)), 349) << c.mode;
        std::fflush(nullptr);
        const std::vector<uint8_t> log = read_bytes("VUR_ERROR.LOG");
        const std::string text(log.begin() + long(before), log.end());
        const bool statement = text.find("V$SESSION") != std::string::npos ||
                               text.find("Message 309 ") != std::string::npos;
        EXPECT_EQ(statement, c.statement) << text;
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    }
    unsetenv("VUR_TRACE_USER");
    unsetenv("VUR_TRACE_PASSWORD_FILE");
}

// Against a PostgreSQL server (QUENDAL_PG) with the trace agent of trace_agent_pg.sql: three
// sessions of other roles each get one request with their process id, the trace server's own
// session none, and a collection name holding a quote reaches the agent unchanged.
TEST_F(Control, SessionsOfOtherRolesEachGetOneSwitchRequest)
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg)
        GTEST_SKIP() << "QUENDAL_PG is not set";
    const std::string conninfo = pg;
    auto keyword = [&](const std::string &key) {
        const size_t at = conninfo.find(key + "=");
        if (at == std::string::npos)
            return std::string();
        const size_t end = conninfo.find(' ', at);
        return conninfo.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
    };
    const std::string server = "host=" + keyword("host") + " port=" + keyword("port");
    // Notices (a grant given before, on a cluster kept from an earlier run) stay out of the output.
    const std::string quiet = "PGOPTIONS='-c client_min_messages=warning' ";
    const std::string admin_db = quiet + "psql -qtAX -v ON_ERROR_STOP=1 '" + conninfo + "' ";
    // The database and roles are this run's own: a second copy of the suite on the same server
    // would otherwise count, and get requests for, this one's sessions.
    const std::string suffix = std::to_string(getpid()), agent = "tracectl_agent_" + suffix,
                      tracer = "tracesrv_" + suffix;
    const std::vector<std::string> others = {"tr_a_" + suffix, "tr_b_" + suffix, "tr_c_" + suffix};
    const std::string agent_db = quiet + "psql -qtAX -v ON_ERROR_STOP=1 '" + server + " user=" + keyword("user") +
                                 " dbname=" + agent + "' ";
    int status = 0;
    const std::string roles = tracer + ", " + others[0] + ", " + others[1] + ", " + others[2];
    const auto drop = [&] {
        run_command(admin_db + "-c 'DROP DATABASE IF EXISTS " + agent + " WITH (FORCE)' -c 'DROP ROLE IF EXISTS " +
                        roles + "' 2>&1",
                    &status);
    };
    drop();
    // Dropped again at the end, however the test ends.
    PostgresObjects made(conninfo);
    made.database(agent);
    for (const std::string &role : {tracer, others[0], others[1], others[2]})
        made.role(role);
    ASSERT_EQ(run_command(admin_db + "-c 'CREATE DATABASE " + agent + "' 2>&1"), "");
    for (const std::string &role : {tracer, others[0], others[1], others[2]})
        ASSERT_EQ(run_command(admin_db + "-c 'CREATE ROLE " + role + " LOGIN' 2>&1"), "");
    ASSERT_EQ(run_command(agent_db + "-f " + std::string(TRACE_AGENT_SQL) + " 2>&1"), "");
    ASSERT_EQ(run_command(agent_db + "-c 'GRANT USAGE ON SCHEMA dbms_quendal_trace_agent TO " + tracer +
                                     "; GRANT EXECUTE ON ALL PROCEDURES IN SCHEMA dbms_quendal_trace_agent TO " +
                                     tracer + "; GRANT pg_read_all_stats TO " + tracer + "' 2>&1"),
              "");
    // Three sessions of other roles, and one of the trace server's own.
    for (const std::string &role : {others[0], others[1], others[2], tracer})
        run_command("psql -qtAX '" + server + " user=" + role + " dbname=" + agent +
                    "' -c 'SELECT pg_sleep(20)' >/dev/null 2>&1 &");
    std::string seen;
    for (int i = 0; i < 100 && seen != "4\n"; ++i) {
        usleep(100000);
        seen = run_command(agent_db + "-c \"SELECT count(*) FROM pg_stat_activity WHERE datname = '" + agent +
                                      "' AND query LIKE 'SELECT pg_sleep%'\"");
    }
    ASSERT_EQ(seen, "4\n");

    const std::string secret = home_.file("trace.pw");
    std::ofstream(secret) << "unused-here\n";
    chmod(secret.c_str(), 0600);
    setenv("VUR_TRACE_USER", tracer.c_str(), 1);
    setenv("VUR_TRACE_PASSWORD_FILE", secret.c_str(), 1);
    epccdf_regid database = {};
    database.kind = 1;
    std::snprintf(database.regid, sizeof database.regid, "pg:%s dbname=%s", server.c_str(), agent.c_str());
    epcscstate state = {};
    std::strcpy(reinterpret_cast<char *>(state.record + COL_CDF), "/data/o'brien.cdf");
    std::strcpy(state.server_fdf, "/data/server.fdf");
    state.regids = &database;
    state.regid_count = 1;
    EXPECT_EQ(epcst_take(epcscdb_set_sessions(&state, 1)), 0);
    unsetenv("VUR_TRACE_USER");
    unsetenv("VUR_TRACE_PASSWORD_FILE");
    EXPECT_EQ(run_command(agent_db + "-c \"SELECT a.usename, r.tracing, r.collection, r.facility_file, r.requested_by "
                                     "FROM dbms_quendal_trace_agent.requests r JOIN pg_stat_activity a ON a.pid = r.sid "
                                     "AND r.serial = extract(epoch FROM a.backend_start)::integer ORDER BY 1\""),
              others[0] + "|t|/data/o'brien|/data/server.fdf|" + tracer + "\n" + others[1] +
                  "|t|/data/o'brien|/data/server.fdf|" + tracer + "\n" + others[2] +
                  "|t|/data/o'brien|/data/server.fdf|" + tracer + "\n");
    EXPECT_EQ(run_command(agent_db + "-c 'SELECT count(*) FROM dbms_quendal_trace_agent.requests'"), "3\n");
}

// A control program outside the traced process schedules, activates and cancels a collection
// from its command line: the process's events between activation and cancellation reach the
// collection, and the formatter program makes rows of them that sqlite3 reads back.
TEST_F(Control, AControlProgramSchedulesActivatesAndCancelsAProcessesCollection)
{
    const std::string collector = TRACE_COLLECTOR;
    auto control = [&](const std::string &arguments, int *status) {
        return run_command("'" + collector + "' " + arguments + " 2>&1", status);
    };
    int status = -1;
    EXPECT_EQ(control("schedule outside '" + fdf_ + "' -job 3", &status), "");
    EXPECT_EQ(status, 0);
    const std::string cdf = admin("cdf/outside.cdf"), dat = admin("cdf/outside.dat");
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // One event at each step the parent names: before activation, while active, after cancellation.
        int32_t answers[3] = {-1, -1, -1};
        const int32_t rc = vur_init(0, kVendor, kFacility, kVersion, nullptr, nullptr, nullptr, 8, 0);
        char step = 0;
        for (int32_t &answer : answers) {
            if (read(to_child[0], &step, 1) != 1)
                _exit(9);
            answer = vur_event(0, kVendor, kFacility, 5, 0, nullptr, 0, 0, nullptr, nullptr);
            if (write(from_child[1], &step, 1) != 1)
                _exit(9);
        }
        vur_exit_handler();
        _exit(rc == 0 && answers[0] == 39 && answers[1] == 0 && answers[2] == 39 ? 0 : 1);
    }
    char byte = 0;
    auto event = [&] {
        ASSERT_EQ(write(to_child[1], "e", 1), 1);
        ASSERT_EQ(read(from_child[0], &byte, 1), 1);
    };
    event();
    EXPECT_EQ(control("activate outside -job 3", &status), "");
    EXPECT_EQ(status, 0);
    event();
    EXPECT_EQ(control("cancel outside -job 3", &status), "");
    EXPECT_EQ(status, 0);
    event();
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]})
        close(fd);
    EXPECT_EQ(control("cancel outside -job 3", &status), "149\n166\n") << "no longer active";
    EXPECT_EQ(status, 1);

    const std::string db = home_.file("trace.db"), connect = "scott@sqlite:" + db;
    EXPECT_EQ(run_command("'" + std::string(DWYRFMT) + "' -tables '" + TRACE_TABLES_SQL + "' '" + connect + "' 2>&1", &status), "");
    EXPECT_EQ(run_command("'" + std::string(DWYRFMT) + "' '" + cdf + "' '" + connect + "' 2>&1", &status),
              "Format into Quendal database complete \n");
    const std::string table = run_command("sqlite3 '" + db + "' 'select event_table_name from vur_event where event_number = 5'");
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(run_command("sqlite3 '" + db + "' 'select count(*) from " + table.substr(0, table.size() - 1) + "'"), "1\n");
    EXPECT_EQ(run_command("sqlite3 '" + db + "' 'select count(*) from vur_process'"), "1\n");
}
