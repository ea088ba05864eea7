// The library dialogs on a PostgreSQL database of their own with the library tables an
// installation makes: open from a file and from the database, save as a database library,
// rename (old name, then new), grant and revoke through the access list (TOOL_ACCESS as psql
// reads it; a name added and removed again before OK calls nothing), delete; the attach dialog
// without a connection offers only the file system; an empty name runs nothing.
#include "dialog_host.h"
#include "db_fixture.h"
#include "ros.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

// Numbers of the views in the open and attach library dialogs, as V() takes them. The enum is
// unscoped so that the names pass straight into put, press and enabled as uint32_t. The name
// dialog and the access list number their views differently, so the tests use plain numbers there.
enum { NAME = 1, FILES = 4, DATABASE = 5, EITHER = 6, OK = 7, CANCEL = 8 };

// Each test gets a database and a working directory of its own. Some dialogs here return only once
// they have been answered, so a test cannot press their buttons after the call: it leaves a
// function in `person`, and `act`, chained into the dialog's events, runs it when the window
// shows. The access list stays open after its call and is driven directly.
class LibraryDialogs : public DialogHost, public testing::Test {
protected:
    TemporaryFolder folder{"deuol"};
    std::string before, conninfo, database;
    // The answer to the next dialog shown, good for one use. It must be set before the dialog
    // runs, or nobody presses a button in it.
    std::function<void(ui_window *)> person;

    void SetUp() override
    {
        const char *pg = std::getenv("QUENDAL_PG");
        ASSERT_NE(pg, nullptr) << "QUENDAL_PG names the test server";
        // The process id keeps test processes running at the same time apart; the drop before the
        // create clears what an earlier process with the same id may have left.
        database = "dlglib" + std::to_string(getpid());
        run_command("psql -X -At '" + std::string(pg) + "' -c 'DROP DATABASE IF EXISTS " + database + "' 2>&1");
        run_command("psql -X -At '" + std::string(pg) + "' -c 'CREATE DATABASE " + database + "' 2>&1");
        conninfo = std::string(pg);
        // Everything after "dbname=" is replaced, so dbname has to be the last setting in
        // QUENDAL_PG: "host=h dbname=main" becomes "host=h dbname=dlglib4711" in process 4711.
        conninfo.replace(conninfo.find("dbname=") + 7, std::string::npos, database);
        Session db;
        ASSERT_EQ(db.logon("quendal@pg:" + conninfo), 0) << db.error();
        // The store's own tables, then the library tables as an installation makes them.
        ut_context *ut = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_CONNECTION;
        o.flags = rosBE_DATABASE;
        o.connection = &db.lda;
        ASSERT_EQ(rosini(ut, &o), 1);
        ASSERT_EQ(roscre(ut, &o), 1);
        rostrm(ut);
        utcnd(ut);
        // PostgreSQL creates tables inside transactions, so the commit must stay last in the list:
        // other sessions, the dialogs' own and psql's, do not see uncommitted tables.
        for (const char *sql :
             {"create table TOOL_MODULE (PRODUCT varchar(30), MODTYPE varchar(30), OWNER varchar(30), "
              "MODNAME varchar(30), MODID integer, TCS_VER integer, NEXT_ITEMID integer, CREATOR varchar(30), "
              "CREATE_DATE date, CREATE_VER integer, MODIFIER varchar(30), MOD_DATE date, MOD_VER integer, "
              "COPYRIGHT varchar(80), REQ_ROLE varchar(30), HFK_VER integer, DE_VER integer, ROS_VER integer)",
              "create table TOOL_QUARRO (MODID integer, NAME varchar(30), TYPE integer, OWNER varchar(30), "
              "ITEMID integer, QROLFID_EP integer, QROLFID_ST integer, OBJECT_ID integer)",
              "create table DE_ATTACHED_LIBS (MODID integer, OWNER varchar(30), LIBNAME varchar(255), "
              "ITEMID integer, LOCATION varchar(30))",
              "create table TOOL_LRAW (owner varchar(30), modid decimal(10), id decimal(10) not null, lpageid "
              "decimal(10) not null, lflen decimal(10), n decimal(10), datalen decimal(10) not null, data long raw)",
              "create sequence TOOL_LRAW_ID maxvalue 1073741824 cache 40", "create sequence tool_modid",
              "create table TOOL_ACCESS (PRODUCT varchar(30), OWNER varchar(30), MODID integer, GRANTEE varchar(30))",
              "commit"})
            db.exec(sql);
        // Library files are named without a path ("flib", "my lib"), so the test works inside its
        // temporary folder. The old directory is kept so that TearDown can leave the folder before
        // the member is destroyed.
        char here[4096];
        before = getcwd(here, sizeof here) ? here : "/";
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(before.c_str()), 0);
        if (conninfo.empty())
            return;
        // PostgreSQL refuses to drop a database that still has sessions, so the disconnect comes
        // first. Its result is ignored because a test need not have connected.
        console(".disconnect");
        const char *pg = std::getenv("QUENDAL_PG");
        run_command("psql -X -At '" + std::string(pg) + "' -c 'DROP DATABASE IF EXISTS " + database + "' 2>&1");
    }
    // Runs one line and returns 1 for a failure, 0 for any other result. On failure the pending
    // errors are moved from the context into `reported` and `error_texts`, which is why the
    // assertions can print them.
    uint32_t console(const std::string &line)
    {
        const uint32_t result = deiininterpret(c, interpreter(), (line + "\n").c_str(), 1);
        // keep_errors casts its data back to DialogHost, so the pointer has to be converted to
        // that base before it becomes an integer.
        if (result == 1)
            keep_errors(c, ui, reinterpret_cast<uintptr_t>(static_cast<DialogHost *>(this)), 1);
        return result == 1 ? 1u : 0u;
    }
    void connect() { ASSERT_EQ(console(".connect db \"quendal@pg:" + conninfo + "\""), 0u) << error_texts; }
    // What another session sees: the session's work committed first, as a person ends it.
    std::string psql(const std::string &sql)
    {
        EXPECT_EQ(console("BEGIN COMMIT; END;"), 0u) << error_texts;
        // The statement sits in double quotes for the shell, so it may hold single quotes but no
        // double ones. With 2>&1 a psql error becomes the returned text and shows up in the failed
        // comparison.
        std::string out = run_command("psql -X -At '" + conninfo + "' -c \"" + sql + "\" 2>&1");
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    static int act(ut_context *, ui_event *e, void *data)
    {
        auto *self = static_cast<LibraryDialogs *>(data);
        if (e->word[0] == UIEV_WIN_SHOWN && self->person) {
            // The function is moved out and the member cleared before the call, because pressing a
            // button pumps events and can lead back here. The local copy also stays alive while it
            // runs, even if it sets a new `person`.
            auto person = std::move(self->person);
            self->person = nullptr;
            person(reinterpret_cast<ui_window *>(e->word[1]));
        }
        return 0;
    }
    void choose(ui_window *w, uint32_t radio)
    {
        // Sets all three radios, the chosen one to 1 and the others to 0, so no earlier choice
        // stays on beside it.
        for (uint32_t v : {FILES, DATABASE, EITHER}) {
            ui_radio_attrs a{};
            a.mask = 0x2;
            a.value = v == radio;
            uirds(t, V(w, v), &a);
        }
    }
    bool radio(ui_window *w, uint32_t v)
    {
        ui_radio_attrs a{};
        a.mask = 0x2;
        uirdg(t, V(w, v), &a);
        return a.value == 1;
    }
    // The open library dialog run as a person fills it in.
    dep_open_library *open_library(const std::string &name, uint32_t where, dep_open_library *save = nullptr)
    {
        // Name and location are captured by copy: if the dialog never shows, the function outlives
        // this call's arguments.
        person = [=, this](ui_window *w) {
            put(w, NAME, name);
            choose(w, where);
            press(w, OK);
        };
        deuol_request r{};
        // Bit 0x20 goes with r.library: the mask is 0x1 for a plain open and 0x21 when a library
        // is to be saved under the name typed.
        r.mask = 0x1 | (save ? 0x20u : 0u);
        r.chained = act;
        r.chained_data = reinterpret_cast<uintptr_t>(this);
        r.library = save;
        return deuolrun(ui, &r);
    }
    // The name dialog of a mode, answered by the person when it shows.
    void name_dialog_answers(int32_t mode, std::function<void(ui_window *)> answer)
    {
        deudd_request r{};
        r.mask = 0x1 | 0x100;
        r.mode = mode;
        r.chained = act;
        r.chained_data = reinterpret_cast<uintptr_t>(this);
        // The dialog is made ahead with `act` chained in; the deudl call that follows shows it. A
        // failed ASSERT here leaves only this helper, with `person` not set.
        ASSERT_NE(deuddinstantiate(ui, &r), nullptr);
        person = std::move(answer);
    }
};

TEST_F(LibraryDialogs, OpenSaveAsRenameGrantRevokeAndDelete)
{
    connect();
    ASSERT_EQ(console(".create library flib"), 0u) << error_texts;
    ASSERT_EQ(console("PROCEDURE in_lib IS BEGIN NULL; END;"), 0u) << error_texts;
    // Closed so that the open below has to read the library back from its file.
    ASSERT_EQ(console(".close library flib noconfirm"), 0u) << error_texts;

    dep_open_library *from_file = open_library("flib", FILES);
    ASSERT_NE(from_file, nullptr) << error_texts;
    EXPECT_TRUE(reported.empty()) << error_texts;
    open_library("DBLIB", DATABASE, from_file);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_EQ(psql("select MODNAME from TOOL_MODULE order by 1"), "DBLIB");
    ASSERT_EQ(console(".close library dblib noconfirm"), 0u) << error_texts;
    dep_open_library *from_database = open_library("DBLIB", DATABASE);
    EXPECT_NE(from_database, nullptr) << error_texts;
    ASSERT_EQ(console(".close library dblib noconfirm"), 0u) << error_texts;

    // In the name dialog view 5 holds the old name, already filled in, view 7 takes the new one
    // and view 1 is OK.
    name_dialog_answers(1, [this](ui_window *w) {
        EXPECT_EQ(text(w, 5), "DBLIB");
        put(w, 7, "RENAMED");
        press(w, 1);
    });
    EXPECT_EQ(deudlrname(ui, "DBLIB"), 0u) << error_texts;
    EXPECT_EQ(psql("select MODNAME from TOOL_MODULE order by 1"), "RENAMED");

    // OK in the name dialog only leads on to the access list, which is still open when deudlgrant
    // returns.
    name_dialog_answers(3, [this](ui_window *w) { press(w, 1); });
    ASSERT_EQ(deudlgrant(ui, "RENAMED"), 0u) << error_texts;
    ui_window *access = deuacfind(ui);
    ASSERT_TRUE(access && shown(access));
    for (const char *who : {"ALICE", "BOB"}) {
        put(access, 2, who);
        press(access, 3);
    }
    // BOB sits after ALICE in the sorted list: selected and removed before OK, he costs nothing.
    uitlse(t, V(access, 0), 1);
    press(access, 4);
    EXPECT_EQ(psql("select count(*) from TOOL_ACCESS"), "0") << "nothing before OK";
    press(access, 5);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_EQ(psql("select GRANTEE from TOOL_ACCESS"), "ALICE");
    EXPECT_FALSE(shown(access));

    name_dialog_answers(3, [this](ui_window *w) { press(w, 1); });
    ASSERT_EQ(deudlgrant(ui, "RENAMED"), 0u) << error_texts;
    // ALICE is now the only name, at index 0. The window pointer from the first grant still
    // serves, since OK hid the window and did not destroy it.
    uitlse(t, V(access, 0), 0);
    press(access, 4);
    press(access, 5);
    EXPECT_EQ(psql("select count(*) from TOOL_ACCESS"), "0") << "revoked";

    name_dialog_answers(2, [this](ui_window *w) {
        EXPECT_EQ(text(w, 5), "RENAMED");
        press(w, 1);
    });
    EXPECT_EQ(deudlremove(ui, "RENAMED"), 0u) << error_texts;
    EXPECT_EQ(psql("select count(*) from TOOL_MODULE"), "0");
}

TEST_F(LibraryDialogs, ANameWithABlankAndAnEmptyName)
{
    ASSERT_EQ(console(".create library \"my lib\""), 0u) << error_texts;
    ASSERT_EQ(console(".close library \"my lib\" noconfirm"), 0u) << error_texts;
    EXPECT_NE(open_library("my lib", FILES), nullptr) << "the name reaches the command whole: " << error_texts;
    // Closed while the session still has its toolkit (the test host takes it away first).
    ASSERT_EQ(console(".close library \"my lib\" noconfirm"), 0u) << error_texts;
    reported.clear();
    // The refused empty name leaves the dialog open, so the person has to cancel, or deuolrun
    // would not return. Cancelling is also what makes its result null.
    person = [this](ui_window *w) {
        put(w, NAME, "");
        press(w, OK);
        EXPECT_TRUE(shown(w));
        press(w, CANCEL);
    };
    deuol_request r{};
    r.mask = 0x1;
    r.chained = act;
    r.chained_data = reinterpret_cast<uintptr_t>(this);
    EXPECT_EQ(deuolrun(ui, &r), nullptr);
    EXPECT_TRUE(reported_code(DEUOL_ERR_NO_NAME));
}

TEST_F(LibraryDialogs, WithoutAConnectionOnlyTheFileSystemIsOffered)
{
    ui_window *w = deualopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    EXPECT_TRUE(radio(w, FILES));
    EXPECT_FALSE(radio(w, DATABASE));
    EXPECT_FALSE(enabled(w, DATABASE));
    EXPECT_FALSE(enabled(w, EITHER));
    ui_window *o = deuolopen(ui, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(radio(o, FILES));
    EXPECT_FALSE(enabled(o, DATABASE));
    connect();
    // The connection was made with the dialog already open. The choices are checked after a cancel
    // and a new open, which returns the same window with its radios set afresh for the connected
    // session.
    deuolcancel(t, o);
    ASSERT_EQ(deuolopen(ui, nullptr), o);
    EXPECT_TRUE(enabled(o, DATABASE));
    EXPECT_TRUE(radio(o, EITHER)) << "connected, the default location is either";
}

}  // namespace
