// Branches on PostgreSQL through the switch: two-phase and one-phase completion, what other
// sessions see meanwhile, association and suspension, busy and heuristic pending entries,
// the recovery scan, and a second client of prepared transactions (python3-psycopg2).
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "run_command.h"
#include "xa_fixture.h"


// Drives the XA entry points against a real PostgreSQL database and checks each step from outside,
// through separate connections that read the table and the server's list of prepared transactions.
// The Branches fixture opens resource manager 1 on a database for each test, and its work helper
// takes a branch from start to end, ready for prepare or one-phase commit. Tests then complete the
// branches, so that later expectations see known rows. The last two tests use other fixtures
// because they open with options of their own.
class Branches : public XaTest {
protected:
    void SetUp() override {
        XaTest::SetUp();
        db_ = database();
        ASSERT_FALSE(db_.empty());
        ASSERT_EQ(open(open_string(db_, "d1"), 1), XA_OK) << trace();
    }
    void TearDown() override {
        // The result is not checked, because a test may have closed the resource manager itself.
        // The close comes before the base class takes down its part.
        close(1);
        XaTest::TearDown();
    }
    // Gives each row as "id:v", so one comparison checks key, value and order, as in "1:a".
    std::vector<std::string> ids() { return query(db_, "SELECT id || ':' || v FROM t ORDER BY id"); }
    // The server lists the prepared transactions of all its databases, so the query keeps to the
    // current one.
    std::vector<std::string> prepared() { return query(db_, "SELECT gid FROM pg_prepared_xacts WHERE database = current_database() ORDER BY gid"); }
    // start, one INSERT, end with TMSUCCESS.
    void work(XID &x, int id, const char *v = "a") {
        // A failed ASSERT leaves this helper but not the calling test, which goes on and reports
        // its own failures as well.
        ASSERT_EQ(xaostart(&x, 1, TMNOFLAGS), XA_OK) << trace();
        ASSERT_EQ(run(1, "INSERT INTO t VALUES (" + std::to_string(id) + ", '" + v + "')"), 0);
        ASSERT_EQ(xaoend(&x, 1, TMSUCCESS), XA_OK) << trace();
    }
    std::string db_;
};

TEST_F(Branches, TwoPhaseCommitShowsTheRowOnlyAfterCommit) {
    XID x = make_xid(42, "gtrid-1", "bq-1");
    work(x, 1);
    ASSERT_EQ(xaoprepare(&x, 1, TMNOFLAGS), XA_OK) << trace();
    // The server's gid begins with the format id, 42, followed by both parts of the XID in encoded
    // form, with underscores between.
    EXPECT_EQ(prepared(), std::vector<std::string>{"42_Z3RyaWQtMQ==_YnEtMQ=="});
    EXPECT_TRUE(ids().empty()) << "another session sees nothing before the commit";
    // Its update of the prepared row waits for the branch.
    PGconn *other = connect(db_);
    // The prepared branch holds an uncommitted row with the same id, so this insert must wait to
    // learn its fate. The timeout turns the endless wait into an error after 200 ms.
    PGresult *r = PQexec(other, "SET lock_timeout = '200ms'; INSERT INTO t VALUES (1, 'other')");
    EXPECT_EQ(PQresultStatus(r), PGRES_FATAL_ERROR);
    // 55P03 is PostgreSQL's lock_not_available. Another state, such as a duplicate key error,
    // would mean the insert had not waited.
    EXPECT_STREQ(PQresultErrorField(r, PG_DIAG_SQLSTATE), "55P03") << PQerrorMessage(other);
    PQclear(r);
    PQfinish(other);
    ASSERT_EQ(xaocommit(&x, 1, TMNOFLAGS), XA_OK) << trace();
    EXPECT_EQ(ids(), std::vector<std::string>{"1:a"});
    EXPECT_TRUE(prepared().empty());
    EXPECT_EQ(xaocommit(&x, 1, TMNOFLAGS), XAER_NOTA) << "a committed branch is gone";
}

TEST_F(Branches, RollbackOnePhaseAndReadOnlyBranches) {
    XID a = make_xid(1, "roll", "1");
    work(a, 1);
    ASSERT_EQ(xaoprepare(&a, 1, TMNOFLAGS), XA_OK);
    ASSERT_EQ(xaorollback(&a, 1, TMNOFLAGS), XA_OK) << trace();
    EXPECT_TRUE(ids().empty());
    EXPECT_TRUE(prepared().empty());

    // This branch is ended but never prepared, so the rollback can't go through the server's
    // prepared transactions.
    XID b = make_xid(1, "live", "1");
    work(b, 2);
    EXPECT_EQ(xaorollback(&b, 1, TMNOFLAGS), XA_OK) << "a branch whose session lives is rolled back there" << trace();
    EXPECT_TRUE(ids().empty());

    XID c = make_xid(1, "one", "1");
    work(c, 3);
    EXPECT_EQ(xaocommit(&c, 1, TMNOFLAGS | TMONEPHASE), XA_OK) << trace();
    EXPECT_EQ(ids(), std::vector<std::string>{"3:a"});

    XID d = make_xid(1, "nothing", "1");
    ASSERT_EQ(xaostart(&d, 1, TMNOFLAGS), XA_OK);
    ASSERT_EQ(xaoend(&d, 1, TMSUCCESS), XA_OK);
    // A branch without changes is finished by the prepare itself: XA_RDONLY leaves no prepared
    // entry, and no commit follows.
    EXPECT_EQ(xaoprepare(&d, 1, TMNOFLAGS), XA_RDONLY);
    EXPECT_TRUE(prepared().empty());
    XID e = make_xid(1, "nothing", "2");
    ASSERT_EQ(xaostart(&e, 1, TMNOFLAGS), XA_OK);
    ASSERT_EQ(xaoend(&e, 1, TMSUCCESS), XA_OK);
    EXPECT_EQ(xaocommit(&e, 1, TMONEPHASE), XA_OK) << "a one-phase commit of a branch that did nothing";
}

TEST_F(Branches, CompletingTheAssociatedBranchOrWithBadFlagsIsRefused) {
    XID x = make_xid(7, "assoc", "1");
    ASSERT_EQ(xaostart(&x, 1, TMNOFLAGS), XA_OK);
    // While x is associated, starting, preparing, committing and rolling back are all refused, and
    // none of the refusals may end the association.
    EXPECT_EQ(xaostart(&x, 1, TMNOFLAGS), XAER_PROTO);
    EXPECT_EQ(xaoprepare(&x, 1, TMNOFLAGS), XAER_PROTO);
    EXPECT_NE(trace().find("xaoprepare: XAER_PROTO; session not ended."), std::string::npos);
    EXPECT_EQ(xaocommit(&x, 1, TMONEPHASE), XAER_PROTO);
    EXPECT_EQ(xaorollback(&x, 1, TMNOFLAGS), XAER_PROTO);
    EXPECT_EQ(close(1), XAER_PROTO) << "a resource manager still associated stays open";
    EXPECT_NE(trace().find("xaoclose: XAER_PROTO; RM still associated with tx."), std::string::npos);
    // This succeeds only if the refused close above left the session and the association intact.
    EXPECT_EQ(xaoend(&x, 1, TMSUCCESS), XA_OK) << "and stays usable";
    // The combination of flags is judged before TMASYNC alone: together with TMONEPHASE it is
    // invalid, on its own it is unsupported.
    EXPECT_EQ(xaocommit(&x, 1, TMASYNC | TMONEPHASE), XAER_INVAL);
    EXPECT_EQ(xaocommit(&x, 1, TMASYNC), XAER_ASYNC);
    EXPECT_EQ(xaostart(&x, 1, TMSUCCESS), XAER_INVAL);
    EXPECT_EQ(xaoend(&x, 1, TMSUCCESS | TMFAIL), XAER_INVAL);
    EXPECT_EQ(xaocomplete(nullptr, nullptr, 99, TMNOFLAGS), XAER_PROTO);
    // The rollback shows that the refused calls since the end did not complete or lose the branch.
    EXPECT_EQ(xaorollback(&x, 1, TMNOFLAGS), XA_OK);
}

TEST_F(Branches, SuspendJoinAndResume) {
    XID x = make_xid(3, "susp", "1");
    ASSERT_EQ(xaostart(&x, 1, TMNOFLAGS), XA_OK);
    ASSERT_EQ(run(1, "INSERT INTO t VALUES (1, 's')"), 0);
    ASSERT_EQ(xaoend(&x, 1, TMSUSPEND), XA_OK);
    // The count in the slot follows the suspensions: 1 here and 0 after the resume below.
    EXPECT_EQ(slot(1)->suspended_count, 1);
    EXPECT_EQ(xaostart(&x, 1, TMJOIN), XAER_PROTO) << "a branch suspended here is resumed, not joined";
    XID dup = make_xid(3, "other", "1");
    ASSERT_EQ(xaostart(&dup, 1, TMNOFLAGS), XA_OK) << "after a suspend another branch can start";
    // Ending dup does not complete it. The branch keeps its XID until the rollback in the last
    // line of the test.
    ASSERT_EQ(xaoend(&dup, 1, TMSUCCESS), XA_OK);
    EXPECT_EQ(xaostart(&dup, 1, TMNOFLAGS), XAER_DUPID) << "its id is still in use";
    EXPECT_EQ(xaorollback(&x, 1, TMNOFLAGS), XAER_PROTO) << "a branch suspended here";
    ASSERT_EQ(xaostart(&x, 1, TMRESUME), XA_OK) << trace();
    EXPECT_EQ(slot(1)->suspended_count, 0);
    EXPECT_EQ(slot(1)->active_status.count, 0);
    ASSERT_EQ(run(1, "INSERT INTO t VALUES (2, 's')"), 0);
    // From here on x is suspended with migration. A join attaches to it without clearing that
    // mark, and a resume clears it, which the next six calls check in turn.
    ASSERT_EQ(xaoend(&x, 1, TMSUSPEND | TMMIGRATE), XA_OK);
    ASSERT_EQ(xaostart(&x, 1, TMJOIN), XA_OK) << "a branch suspended with migration is joined";
    EXPECT_EQ(xaoend(&x, 1, TMSUSPEND | TMMIGRATE), XAER_PROTO) << "the join left its migration mark";
    ASSERT_EQ(xaoend(&x, 1, TMSUCCESS), XA_OK);
    ASSERT_EQ(xaocommit(&x, 1, TMONEPHASE), XAER_PROTO) << "still suspended with migration";
    ASSERT_EQ(xaostart(&x, 1, TMRESUME), XA_OK);
    ASSERT_EQ(xaoend(&x, 1, TMSUCCESS), XA_OK);
    ASSERT_EQ(xaocommit(&x, 1, TMONEPHASE), XA_OK) << trace();
    // Both rows belong to one branch, though they were inserted on either side of a suspension, so
    // one commit brings them together.
    EXPECT_EQ(ids(), (std::vector<std::string>{"1:s", "2:s"}));
    ASSERT_EQ(xaorollback(&dup, 1, TMNOFLAGS), XA_OK);
}

// Two suspended branches are used so that a close which handles only one of them would be noticed.
TEST_F(Branches, CloseRollsBackWhatIsSuspendedHere) {
    for (int i = 0; i < 2; ++i) {
        XID x = make_xid(5, "close" + std::to_string(i), "1");
        ASSERT_EQ(xaostart(&x, 1, TMNOFLAGS), XA_OK);
        ASSERT_EQ(run(1, "INSERT INTO t VALUES (" + std::to_string(i) + ", 'c')"), 0);
        ASSERT_EQ(xaoend(&x, 1, TMSUSPEND), XA_OK);
    }
    ASSERT_EQ(close(1), XA_OK);
    const std::string t = trace();
    size_t lines = 0;
    // Searching on from at + 1 finds each further occurrence; the count must equal the two
    // branches.
    for (size_t at = t.find("non-migratably suspended. Rollback."); at != std::string::npos; at = t.find("non-migratably suspended. Rollback.", at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << t;
    EXPECT_TRUE(ids().empty());
    // The session that runs this query is itself in pg_stat_activity, so its own pid is left out.
    EXPECT_EQ(query(db_, "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db_ + "' AND pid <> pg_backend_pid()")[0], "0") << "every session logged off";
}

TEST_F(Branches, BusyAndHeuristicPendingEntries) {
    XID x = make_xid(9, "busy", "1");
    work(x, 1);
    ASSERT_EQ(xaoprepare(&x, 1, TMNOFLAGS), XA_OK);
    const upi_xid ux = xa::branch_xid(&x);
    // The injected state lasts for the two tries of the first commit; the second commit then goes
    // through without any reset.
    upi_inject_entry_state(&ux, 7, 2);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(xaocommit(&x, 1, TMNOFLAGS), XA_RETRY);
    // One pause of a second lies between the two tries. The bound of 900 ms leaves a margin for
    // timing, and steady_clock is not moved by changes of the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900)) << "two tries a second apart";
    EXPECT_NE(trace().find("xaorcmt: WARNING! About to return XA_RETRY"), std::string::npos);
    EXPECT_EQ(xaocommit(&x, 1, TMNOFLAGS), XA_OK) << "no longer busy" << trace();
    EXPECT_EQ(ids(), std::vector<std::string>{"1:a"});

    XID h = make_xid(9, "heur", "1");
    work(h, 2);
    ASSERT_EQ(xaoprepare(&h, 1, TMNOFLAGS), XA_OK);
    const upi_xid uh = xa::branch_xid(&h);
    // The state is injected after the prepare, so the commit meets an entry already decided and
    // reports the heuristic rollback instead of committing.
    upi_inject_entry_state(&uh, 4, -1);
    EXPECT_EQ(xaocommit(&h, 1, TMNOFLAGS), XA_HEURRB);
    EXPECT_EQ(xaoforget(&h, 1, TMNOFLAGS), XA_OK) << trace();
    EXPECT_EQ(xaoforget(&h, 1, TMNOFLAGS), XAER_PROTO) << "forgotten, the entry is only prepared again";
}

TEST_F(Branches, RecoveryHandsOutPreparedBranchesInPortions) {
    // 250 branches need two full portions of 100 and a short one of 50. All are prepared at the
    // same time, so the server's max_prepared_transactions must be at least 250.
    for (int i = 0; i < 250; ++i) {
        XID x = make_xid(100 + i, "rec-" + std::to_string(i), "b");
        work(x, i);
        ASSERT_EQ(xaoprepare(&x, 1, TMNOFLAGS), XA_OK);
    }
    std::vector<XID> xids(100);
    EXPECT_EQ(xaorecover(xids.data(), 100, 1, TMNOFLAGS), XAER_INVAL) << "a scan starts with TMSTARTRSCAN";
    // A count of 0 opens the scan and hands out nothing. The next call starts again over the open
    // scan and must still deliver from the first row.
    EXPECT_EQ(xaorecover(nullptr, 0, 1, TMSTARTRSCAN), 0);
    int counts[3];
    std::set<int> formats;
    counts[0] = xaorecover(xids.data(), 100, 1, TMSTARTRSCAN);
    // Each branch has a format id of its own, 100 to 349. With 250 XIDs handed out, 250 different
    // ids mean that none came twice and none is missing.
    for (int i = 0; i < counts[0]; ++i) formats.insert(xids[i].formatID);
    counts[1] = xaorecover(xids.data(), 100, 1, TMNOFLAGS);
    for (int i = 0; i < counts[1]; ++i) formats.insert(xids[i].formatID);
    counts[2] = xaorecover(xids.data(), 100, 1, TMNOFLAGS);
    for (int i = 0; i < counts[2]; ++i) {
        formats.insert(xids[i].formatID);
        const std::string gtrid(xids[i].data, static_cast<size_t>(xids[i].gtrid_length));
        // The check ties the columns of a row together: format id 320 must come with "rec-220". It
        // holds in whatever order the server returns the rows.
        EXPECT_EQ(gtrid, "rec-" + std::to_string(xids[i].formatID - 100)) << "each XID carries its own row's format id";
        EXPECT_EQ(std::string(xids[i].data + xids[i].gtrid_length, static_cast<size_t>(xids[i].bqual_length)), "b");
    }
    EXPECT_EQ(counts[0], 100);
    EXPECT_EQ(counts[1], 100);
    EXPECT_EQ(counts[2], 50);
    EXPECT_EQ(formats.size(), 250u);
    EXPECT_EQ(xaorecover(xids.data(), 100, 1, TMNOFLAGS), XAER_INVAL) << "the short portion closed the scan";
    for (int i = 0; i < 250; ++i) {
        // The XIDs are built anew from i instead of being taken from the scan, so each branch is
        // committed exactly once.
        XID x = make_xid(100 + i, "rec-" + std::to_string(i), "b");
        ASSERT_EQ(xaocommit(&x, 1, TMNOFLAGS), XA_OK);
    }
    EXPECT_EQ(query(db_, "SELECT count(*) FROM t")[0], "250");
}

TEST_F(Branches, AnotherClientSeesOurBranchesAndWeCompleteItsOwn) {
    XID x = make_xid(43, "gtrid-2", "bq-2");
    work(x, 1);
    ASSERT_EQ(xaoprepare(&x, 1, TMNOFLAGS), XA_OK);
    const std::string dsn = "host=127.0.0.1 port=" + port() + " user=quendal dbname=" + db_;
    // The client lists the branches first and then prepares one of its own. The rollback between
    // them ends the transaction that the listing opened, since tpc_begin needs a connection
    // outside a transaction. A prepared transaction outlives its connection, so the script may
    // simply exit.
    const std::string script =
        "import psycopg2\n"
        "c = psycopg2.connect('" + dsn + "')\n"
        "for x in c.tpc_recover():\n"
        "    if x.database == '" + db_ + "':\n"
        "        print(x.format_id, x.gtrid, x.bqual)\n"
        "c.rollback()\n"
        "c.tpc_begin(c.xid(77, 'theirs', 'bq'))\n"
        "c.cursor().execute(\"INSERT INTO t VALUES (2, 'py')\")\n"
        "c.tpc_prepare()\n";
    int status = 0;
    // The quoted heredoc mark keeps the shell from expanding anything in the script, so its own
    // quotes reach Python unchanged.
    const std::string out = run_command("/usr/bin/python3 -c \"$(cat <<'PY'\n" + script + "PY\n)\"", &status);
    ASSERT_EQ(status, 0) << out;
    // Only x is listed, because the client prints before it prepares its own branch.
    EXPECT_EQ(out, "43 gtrid-2 bq-2\n");
    std::vector<XID> xids(10);
    // Both flags together make a complete scan in one call: 2 XIDs fit the 10 places, and the
    // cursor is closed on return.
    int n = xaorecover(xids.data(), 10, 1, TMSTARTRSCAN | TMENDRSCAN);
    ASSERT_EQ(n, 2);
    XID theirs = make_xid(77, "theirs", "bq");
    bool found = false;
    // The scan promises no order, so all the XIDs are compared.
    for (int i = 0; i < n; ++i) found = found || xa::same_xid(xids[i], theirs);
    EXPECT_TRUE(found);
    // This resource manager never started the branch; the XID alone must be enough to commit it.
    EXPECT_EQ(xaocommit(&theirs, 1, TMNOFLAGS), XA_OK) << trace();
    EXPECT_EQ(xaocommit(&x, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(ids(), (std::vector<std::string>{"1:a", "2:py"}));
}

// A new branch whose XID is in use is refused with XAER_DUPID wherever the branch is, and the
// branch that holds the XID is not disturbed: it completes with its row afterwards.
TEST_F(Branches, ANewBranchOnAnXidInUseIsADuplicateAndTheBranchStaysCompletable) {
    // The second resource manager serves the last case, where the XID is held by an association
    // elsewhere.
    ASSERT_EQ(open(open_string(db_, "d2"), 2), XA_OK) << trace();
    struct Case {
        const char *where;
        // hold brings the XID into use and inserts one row; complete finishes the branch in the
        // way its state calls for and returns the first error, or XA_OK.
        std::function<void(XID &, int)> hold;
        std::function<int(XID &)> complete;
    };
    // Prepared branches need the two-phase commit, while branches that were merely ended are
    // committed in one phase.
    auto commit_prepared = [](XID &x) { return xaocommit(&x, 1, TMNOFLAGS); };
    auto commit_one_phase = [](XID &x) { return xaocommit(&x, 1, TMONEPHASE); };
    auto insert = [](int id) { return "INSERT INTO t VALUES (" + std::to_string(id) + ", 'a')"; };
    const Case cases[] = {
        {"prepared here", [&](XID &x, int id) { work(x, id); ASSERT_EQ(xaoprepare(&x, 1, TMNOFLAGS), XA_OK); }, commit_prepared},
        // The global id of make_xid(20, "outside", "1") on the server.
        {"prepared by another client of the database",
         [&](XID &, int id) { exec(db_, "BEGIN; " + insert(id) + "; PREPARE TRANSACTION '20_b3V0c2lkZQ==_MQ=='"); },
         commit_prepared},
        {"ended here", [&](XID &x, int id) { work(x, id); }, commit_one_phase},
        {"suspended here",
         [&](XID &x, int id) {
             ASSERT_EQ(xaostart(&x, 1, TMNOFLAGS), XA_OK);
             ASSERT_EQ(run(1, insert(id)), 0);
             ASSERT_EQ(xaoend(&x, 1, TMSUSPEND), XA_OK);
         },
         [](XID &x) {
             // A suspended branch can't be committed directly: it has to be resumed and ended
             // first.
             if (int r = xaostart(&x, 1, TMRESUME)) return r;
             if (int r = xaoend(&x, 1, TMSUCCESS)) return r;
             return xaocommit(&x, 1, TMONEPHASE);
         }},
        {"associated with another resource manager",
         [&](XID &x, int id) {
             ASSERT_EQ(xaostart(&x, 2, TMNOFLAGS), XA_OK);
             ASSERT_EQ(run(2, insert(id)), 0);
         },
         [](XID &x) {
             if (int r = xaoend(&x, 2, TMSUCCESS)) return r;
             return xaocommit(&x, 2, TMONEPHASE);
         }},
    };
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        ++id;
        // The XID of the second case must match the gid written out in the table, so that case has
        // to stay second. The others get names of their own, such as "dup-3".
        XID x = id == 2 ? make_xid(20, "outside", "1") : make_xid(20, "dup-" + std::to_string(id), "1");
        c.hold(x, id);
        EXPECT_EQ(xaostart(&x, 1, TMNOFLAGS), XAER_DUPID) << trace();
        // A full start, end and rollback of another branch shows that the refusal left no
        // association behind on resource manager 1.
        XID other = make_xid(21, "after-" + std::to_string(id), "1");
        EXPECT_EQ(xaostart(&other, 1, TMNOFLAGS), XA_OK) << "the refused start left the resource manager free";
        EXPECT_EQ(xaoend(&other, 1, TMSUCCESS), XA_OK);
        EXPECT_EQ(xaorollback(&other, 1, TMNOFLAGS), XA_OK);
        EXPECT_EQ(c.complete(x), XA_OK) << trace();
        // Exactly one row shows that the holder's work survived the refused start and was
        // committed once.
        EXPECT_EQ(query(db_, "SELECT count(*) FROM t WHERE id = " + std::to_string(id))[0], "1");
    }
    EXPECT_NE(trace().find("xaostart: XAER_DUPID; new transaction using in-use transaction id"), std::string::npos);
    EXPECT_TRUE(prepared().empty());
    // TearDown closes only resource manager 1.
    close(2);
}

// A process stays in the threads mode of its first open, so this test is a suite of its own,
// which runs in a process of its own.
class XaThreads : public XaTest {};

TEST_F(XaThreads, ThreadsGetTheirOwnContextsAndSlots) {
    const std::string db = database();
    ASSERT_FALSE(db.empty());
    const std::string info = open_string(db, "d1", "+Threads=true");
    // Each thread writes only its own row, so no lock is needed. The values are checked after both
    // joins, in the main thread.
    int results[2][4] = {};
    auto body = [&](int k) {
        // Both threads open the same resource manager number with the same string, so they would
        // disturb each other if they shared a slot.
        results[k][0] = open(info, 1);
        XID x = make_xid(k, "thread", std::to_string(k));
        results[k][1] = xaostart(&x, 1, TMNOFLAGS);
        // The results of the insert and the end are not kept; a failed insert shows up in the row
        // count at the end.
        run(1, "INSERT INTO t VALUES (" + std::to_string(k) + ", 't')");
        xaoend(&x, 1, TMSUCCESS);
        results[k][2] = xaoprepare(&x, 1, TMNOFLAGS);
        results[k][3] = xaocommit(&x, 1, TMNOFLAGS);
        close(1);
    };
    std::thread a(body, 0), b(body, 1);
    a.join();
    b.join();
    for (auto &r : results)
        for (int code : r) EXPECT_EQ(code, XA_OK) << trace();
    EXPECT_EQ(query(db, "SELECT count(*) FROM t")[0], "2");
    // This open string lacks the threads option, which contradicts the mode chosen by the threads
    // above, so the open is refused.
    EXPECT_EQ(open(open_string(db, "d2"), 2), XAER_RMERR) << "the process is in threads mode";
}

TEST_F(XaTest, AFailoverSetUpSynchronisesBeforeEveryScan) {
    const std::string db = database();
    ASSERT_FALSE(db.empty());
    // The debug flag brings the detail lines into the trace, which the count below relies on.
    ASSERT_EQ(open(open_string(db, "d1", "+OPS_FAILOVER=T+DbgFl=0x4"), 1), XA_OK) << trace();
    std::vector<XID> xids(4);
    // No branch is prepared, so 0 XIDs for 4 places end the scan at once. The second call
    // therefore starts from a closed scan.
    EXPECT_EQ(xaorecover(xids.data(), 4, 1, TMSTARTRSCAN), 0) << trace();
    EXPECT_EQ(xaorecover(xids.data(), 4, 1, TMSTARTRSCAN | TMENDRSCAN), 0) << trace();
    const std::string t = trace();
    size_t runs = 0;
    for (size_t at = t.find("xaorecover: upiexe OPS_SQL."); at != std::string::npos; at = t.find("xaorecover: upiexe OPS_SQL.", at + 1)) ++runs;
    // One executed statement for each of the two scan starts.
    EXPECT_EQ(runs, 2u) << t;
    EXPECT_EQ(close(1), XA_OK);
}
