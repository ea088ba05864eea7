// The runner as engines of a report server on loopback: four engines take the queued runs of
// the sample report on SQLite; every output comes back through the client as a PDF that qpdf
// accepts and whose text holds the rows sqlite3 returns.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mospren.h"
#include "run_command.h"
#include "runctl.h"
#include "temporary_folder.h"

namespace {

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct test_server {
    TemporaryFolder folder{"mospren-engines"};
    pid_t pid = -1;
    int port = 0;

    bool start(int engines)
    {
        setenv("YM25", folder.str().c_str(), 1);
        pid = fork();
        if (pid == 0) {
            execl(REPORT_SERVER, REPORT_SERVER, "srv", folder.str().c_str(), BRISOLT, std::to_string(engines).c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = read_all(folder.file("port"));
            if (!text.empty()) {
                port = std::stoi(text);
                const std::string names = "srv=(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(port) + "))";
                setenv("QUENDAL_SERVER_NAMES", names.c_str(), 1);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    ~test_server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(Engines, FourEnginesRunQueuedReportsIntoPdfs)
{
    test_server server;
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(server.start(4));
    yulct_create_parameters p;
    p.flags = 1;
    yulct_context *client = nullptr;
    ASSERT_EQ(yulctcr_Create(&p, &client), 0u);
    std::unique_ptr<yulct_context, uint32_t (*)(yulct_context *)> owner(client, yulctde_Destroy);
    int32_t slot = -1;
    ASSERT_EQ(yulctco_Connect(client, "srv", &slot), 0u);
    const std::string line = "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex userid=scott@" + db +
                             " desformat=pdf destype=cache batch=yes";
    std::vector<int32_t> jobs;
    for (int i = 0; i < 12; ++i) {
        int32_t job = 0;
        ASSERT_EQ(yulctra_RunReportAsync(client, slot, line.c_str(), &job), 0u);
        jobs.push_back(job);
    }
    // A synchronous run is answered when its engine reports the end.
    int32_t sync_job = 0;
    const yulct_status_value *result = nullptr;
    ASSERT_EQ(yulctrs_RunReportSync(client, slot, line.c_str(), &sync_job, &result), 0u);
    EXPECT_EQ(result->tag, 4) << (result->text ? result->text : "");
    jobs.push_back(sync_job);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    for (int32_t job : jobs) {
        int32_t job_status = 0;
        const yulct_status_value *value = nullptr;
        while (true) {
            ASSERT_EQ(yulctju_JobUpdate(client, slot, job, &job_status, &value), 0u);
            if (job_status == 4 || job_status == 5)
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(job_status, 4) << (value->text ? value->text : "");
        const std::string local = server.folder.file("job" + std::to_string(job) + ".pdf");
        ASSERT_EQ(yulctgo_GetOutput(client, slot, job, local.c_str(), 1), 0u);
        const std::string check = run_command("qpdf --check '" + local + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        const std::string text = run_command("pdftotext '" + local + "' -");
        // Every department name that sqlite3 returns shows in the page text.
        std::string rows = run_command("sqlite3 '" + db + "' \"select name from dept order by dept_id\"");
        for (size_t at = 0, end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(text.find(rows.substr(at, end - at)), std::string::npos) << rows.substr(at, end - at);
    }
    int32_t done = 0;
    EXPECT_EQ(yulctdd_ShutdownDaemon(client, slot, 0, &done), 0u);
    owner.reset();
    waitpid(server.pid, &status, 0);
    server.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

namespace {

TEST(EngineWorker, StatusReportsAreDueByElapsedTime)
{
    struct row {
        eng_stamp a, b;
        bool due;
    } rows[] = {
        {{2026, 12, 29, 12, 0, 58}, {2026, 12, 29, 12, 1, 2}, false},
        {{2026, 12, 29, 12, 0, 58}, {2026, 12, 29, 12, 1, 4}, true},
        {{2026, 12, 29, 12, 0, 10}, {2026, 12, 29, 12, 0, 15}, false},
        {{2026, 12, 29, 12, 0, 10}, {2026, 12, 29, 12, 0, 16}, true},
        {{2026, 12, 31, 23, 59, 58}, {2027, 1, 1, 0, 0, 3}, false},
    };
    for (const row &r : rows)
        EXPECT_EQ(eng_status_due(r.a, r.b), r.due) << int(r.a.minute) << ":" << int(r.a.second);
}

TEST(EngineWorker, CacheFilesAreNeverTakenOverFromAnotherJob)
{
    TemporaryFolder folder{"mospren-cache"};
    const std::string first = eng_make_cache_file(folder.str(), 3, "pdf");
    ASSERT_FALSE(first.empty());
    {
        std::ofstream other(first);
        other << "another job's output";
    }
    // The same job number again (a second engine with the same process-id bits): a new file.
    const std::string second = eng_make_cache_file(folder.str(), 3, "pdf");
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    EXPECT_EQ(read_all(first), "another job's output");
    EXPECT_EQ(read_all(second), "");
    // A planted link in the name's place is not followed.
    const std::string third_name = eng_make_cache_file(folder.str(), 4, "txt");
    unlink(third_name.c_str());
    const std::string target = folder.file("target");
    ASSERT_EQ(symlink(target.c_str(), third_name.c_str()), 0);
    const std::string third = eng_make_cache_file(folder.str(), 4, "txt");
    EXPECT_NE(third, third_name);
    struct stat st;
    EXPECT_NE(stat(target.c_str(), &st), 0);
}

} // namespace
