// The runner's menus over the real resource file and headless toolkit windows: which
// commands each kind of window greys, by how the runner was started and whether it is
// connected; items changed in every window at once; the commands the runtime handler
// leaves to the toolkit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ole_objects.h"
#include "ca_list.h"
#include "definition.h"
#include "definition_store.h"
#include "libraries.h"
#include "ymbdlg.h"
#include "dialog_items.h"
#include "rem.h"
#include "ros.h"
#include "runctl.h"
#include "help.h"
#include "shell_fixture.h"
#include "ymbmenu.h"
#include "win_dialogs.h"
#include "win_menu.h"
#include "kolvane_controls.h"
#include "ymbsh.h"
#include "kolvane_dialogs.h"
#include "run_command.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

// A runtime-type run (with or without a report named) with the toolkit, the window system,
// the resource manager, the shell record and the menus as the shell has them in its loop.
class Menus : public ::testing::Test {
protected:
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    std::vector<ui_window *> windows;

    void start(bool with_report)
    {
        std::vector<std::string> args{"brisolt", "batch=no", "paramform=no"};
        if (with_report)
            args.push_back("report=a");
        ASSERT_NO_FATAL_FAILURE(start_shell_run(args, rc, tk));
        rc->ui_shell->started_with_report = with_report ? 1 : 0;
        rc->ui_shell->window_menu = menu_build_window_bar;
        menu_load(rc);
    }

    void TearDown() override
    {
        if (!rc)
            return;
        menu_free(rc);
        dlg_help_close(rc);
        stop_shell_run(rc, tk);
    }

    std::vector<std::string> messages() { return drain_run_messages(rc); }

    // A document window of a kind opened through the shell, which sets its menu bar.
    ui_window *open(int32_t kind, shell_document_record *document = nullptr)
    {
        ui_window *w = uiwnzCreatePopup(tk, 2, "window", 200, 100);
        EXPECT_NE(w, nullptr);
        EXPECT_EQ(shell_open_window(rc, w, kind, document, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
        return w;
    }

    // 1 enabled, 0 greyed, -1 not in the bar.
    int state(ui_window *window, int32_t command)
    {
        ui_menu_item_record item{};
        item.mask = UIMIA_ENABLED;
        const int status = window ? uiwngi(tk, window, uint16_t(command), &item) : uiwsgi(tk, uint16_t(command), &item);
        if (status != 0)
            return -1;
        const int enabled = item.enabled ? 1 : 0;
        uimnif(tk, &item);
        return enabled;
    }
};

TEST_F(Menus, TheRuntimeMenusLoadFromTheResourceFileWithoutAComplaint)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    auto *t = static_cast<menu_tables *>(rc->ui_shell->menu_table);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->main_count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t->main[i].nitems, 1) << i;
    EXPECT_EQ(t->overview.nitems, 1);
    EXPECT_EQ(t->data_model[0].nitems, 1);
    EXPECT_TRUE(messages().empty());
    const char *const titles[4] = {"File", "Edit", "Window", "Help"};
    for (int i = 0; i < 4; ++i) {
        const ui_menu_item_record *pull_down = t->main[i].items[0];
        ASSERT_TRUE(pull_down->mask & 0x8) << i;
        EXPECT_EQ(std::string(pull_down->label.text, size_t(pull_down->label.length)), titles[i]);
    }
    // The bar of an ordinary window holds File, Edit, Window and Help.
    ui_window *w = open(103);
    ui_menu_description bar{};
    ASSERT_EQ(uiwngm(tk, w, &bar), 0);
    EXPECT_EQ(bar.nitems, 4);
    uimnf(tk, &bar);
    EXPECT_EQ(state(w, 114), 1);
    EXPECT_EQ(state(w, 110), 1);
}

TEST_F(Menus, AMenuMissingFromTheFileIsReportedAndTheOthersLoad)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    menu_free(rc);
    // The designer's twelve menus are all in the runner's file.
    rc->program_type = RUN_TYPE_DESIGN;
    menu_load(rc);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    auto *t = static_cast<menu_tables *>(rc->ui_shell->menu_table);
    for (int slot = 0; slot < 12; ++slot)
        EXPECT_EQ(t->main[slot].nitems, 1) << slot;
    EXPECT_EQ(t->overview.nitems, 1);
    menu_free(rc);
    // With the QA flag NV the edit menus are the swapped ones (two main menus and the data
    // model's Edit), which the file does not hold: each is reported and the rest load.
    rc->qa_flags |= 0x100;
    menu_load(rc);
    rc->qa_flags &= ~0x100u;
    rc->program_type = RUN_TYPE_RUNTIME;
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 3u);
    for (const std::string &text : said)
        EXPECT_NE(text.find("3021"), std::string::npos) << text;
    t = static_cast<menu_tables *>(rc->ui_shell->menu_table);
    EXPECT_EQ(t->main[1].nitems, 0) << "ymbmedq is not in the file";
    EXPECT_EQ(t->main[2].nitems, 0) << "ymbmedoq is not in the file";
    EXPECT_EQ(t->main[3].nitems, 1) << "ymbmwi";
    EXPECT_EQ(t->data_model[0].nitems, 0) << "ymbmeddq is not in the file";
    EXPECT_EQ(t->data_model[1].nitems, 1) << "ymbmard";
}

TEST_F(Menus, StartedWithAReportEveryWindowGreysRunPrintAndSettings)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    for (const int32_t kind : {26, 103, 104, 106, 107, 152, 900}) {
        ui_window *w = open(kind);
        for (const int32_t command : {114, 32782, 202})
            EXPECT_EQ(state(w, command), 0) << "kind " << kind << " command " << command;
    }
}

TEST_F(Menus, ConnectAndDisconnectFollowTheConnectionAndDatabaseDocuments)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    struct Case {
        bool connected, database_document;
        int connect, disconnect;
    } cases[] = {
        {false, false, 1, 0},
        {true, false, 1, 1},
        {true, true, 0, 0},
        {false, true, 0, 0},
    };
    int connection = 0;
    for (const Case &c : cases) {
        rc->database = c.connected ? &connection : nullptr;
        defhandle *module = nullptr;
        shell_document_record *doc = nullptr;
        if (c.database_document) {
            module = defmod_new(rc, "R", 1);
            ASSERT_NE(module, nullptr);
            static_cast<defobj_module *>(defmem_lock(rc, module))->store_kind = 1;
            defmem_unlock(rc, module);
            doc = shell_document_create(rc, module, "R");
            ASSERT_NE(doc, nullptr);
        }
        ui_window *w = open(103);
        EXPECT_EQ(state(w, 110), c.connect) << c.connected << c.database_document;
        EXPECT_EQ(state(w, 111), c.disconnect) << c.connected << c.database_document;
        menu_build_window_bar(rc, 201, nullptr);
        EXPECT_EQ(state(nullptr, 111), c.disconnect) << "the application's bar";
        if (doc)
            shell_document_close(rc, doc);
        if (module)
            defmod_free(rc, module);
    }
    rc->database = nullptr;
}

TEST_F(Menus, WindowKindsGreyTheirOwnLists)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    int connection = 0;
    rc->database = &connection;
    const struct {
        int32_t kind;
        std::vector<int32_t> greyed, enabled;
    } cases[] = {
        {104, {202, 28682, 29192, 29193, 109}, {114, 32782, 110, 111}},
        {103, {202, 109}, {114, 28682, 29192}},
        {106, {32779, 202, 28682, 109, 110, 111, 114}, {}},
        {900, {}, {114, 202, 28682, 109, 110, 111}},
    };
    for (const auto &c : cases) {
        ui_window *w = open(c.kind);
        for (const int32_t command : c.greyed)
            EXPECT_EQ(state(w, command), 0) << "kind " << c.kind << " command " << command;
        for (const int32_t command : c.enabled)
            EXPECT_EQ(state(w, command), 1) << "kind " << c.kind << " command " << command;
    }
    // The application's bar of a runtime type greys its own short list.
    menu_build_window_bar(rc, 201, nullptr);
    for (const int32_t command : {109, 28682, 29192, 29193})
        EXPECT_EQ(state(nullptr, command), 0) << command;
    EXPECT_EQ(state(nullptr, 114), 1);
    rc->database = nullptr;
}

TEST_F(Menus, AnItemSetEverywhereChangesTheApplicationTheShellAndEveryDocument)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    menu_build_window_bar(rc, 201, nullptr);
    shell_document_record *doc = shell_document_create(rc, nullptr, "R");
    ASSERT_NE(doc, nullptr);
    ui_window *shell_window = open(103);
    ui_window *doc_window = open(900, doc);
    ASSERT_EQ(state(doc_window, 111), 0);
    ui_menu_item_record on{};
    on.mask = UIMIA_ENABLED;
    on.enabled = 1;
    menu_set_item_everywhere(rc, 111, &on);
    EXPECT_EQ(state(nullptr, 111), 1);
    EXPECT_EQ(state(shell_window, 111), 1);
    EXPECT_EQ(state(doc_window, 111), 1);
    shell_document_close(rc, doc);
}

TEST_F(Menus, CommandsTheRuntimeHandlerDoesNotKnowAreLeftToTheToolkit)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    for (const int32_t command : {0, 101, 103, 150, 306, 700, 32667, 32700, 32767, 65535})
        EXPECT_EQ(menu_runtime_command(rc, command, nullptr), 0) << command;
    EXPECT_EQ(menu_runtime_command(rc, 32779, nullptr), 1);
    EXPECT_EQ(calpnitems(rc->ca, rc->ui_shell->documents), 0);
}

// Help from the runtime menus reaches the help system: its contents, or, with no help file
// installed, the message that says so.
TEST_F(Menus, TheRuntimeHandlerOpensHelp)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    const int32_t shown = hemcount();
    EXPECT_EQ(menu_runtime_command(rc, 602, nullptr), 1);
    if (hemcount() == shown) {
        const std::vector<std::string> said = messages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("544"), std::string::npos) << said[0];
        return;
    }
    EXPECT_STREQ(hemshown(shown), "_CONTENTS");
}

// What the runner's interactive dispatch was handed.
struct Dispatched {
    int calls = 0;
    int32_t destype = 0;
    bool module = false;
};
Dispatched g_dispatched;

int32_t record_dispatch(run_context *, run_output_request *request)
{
    ++g_dispatched.calls;
    g_dispatched.destype = request->destype;
    g_dispatched.module = request->module != nullptr;
    return 0;
}

int32_t no_output(run_context *, const run_output_request *)
{
    return 0;
}

TEST_F(Menus, ARunCommandRunsTheChosenReportToItsDestinationAndLeavesTheOptionsAsTheyWere)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    ui_file_dialog_attrs attrs{};
    rc->ui_shell->file_dialog = uifdc(tk, &attrs);
    ASSERT_NE(rc->ui_shell->file_dialog, nullptr);
    run_program_services program{no_output, nullptr, nullptr, nullptr};
    program.dispatch = record_dispatch;
    rc->program = &program;
    char folder[] = "/tmp/ymbmenu-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string db = std::string(folder) + "/run.db";
    std::fclose(std::fopen(db.c_str(), "w"));
    ASSERT_EQ(fe_logon(rc, ("scott@" + db).c_str()), 1);
    const std::string report = std::string(SAMPLES) + "/demo.rex";
    for (const auto &c : {std::pair{114, 22051}, std::pair{32782, 22053}, std::pair{172, 22055}}) {
        g_dispatched = Dispatched{};
        win_script_dialog_text(report.c_str());
        EXPECT_EQ(menu_runtime_command(rc, c.first, nullptr), 1);
        EXPECT_EQ(g_dispatched.calls, 1) << c.first;
        EXPECT_EQ(g_dispatched.destype, c.second) << c.first;
        EXPECT_TRUE(g_dispatched.module);
        EXPECT_EQ(rc->options->report, nullptr) << "the shell goes on without a report";
        EXPECT_EQ(rc->options->destype, 0);
    }
    for (const std::string &m : messages())
        ADD_FAILURE() << m;

    // Without a logon the connect dialog comes first; left without an answer, nothing runs.
    fe_logoff(rc);
    std::remove(db.c_str());
    rmdir(folder);
    g_dispatched = Dispatched{};
    win_script_dialog_text(report.c_str());
    EXPECT_EQ(menu_runtime_command(rc, 114, nullptr), 1);
    EXPECT_EQ(g_dispatched.calls, 0);
    EXPECT_EQ(rc->database, nullptr);
    uifdd(tk, static_cast<ui_file_dialog *>(rc->ui_shell->file_dialog));
    rc->ui_shell->file_dialog = nullptr;
    rc->program = nullptr;
}

std::string field_text(run_context *rc, ui_view *view)
{
    char *text = item_field_get_text(rc, view);
    std::string out = text ? text : "";
    fe_free_string(rc, &text);
    return out;
}

TEST_F(Menus, TheConnectDialogIsPrefilledWithTheUserAndDatabaseButNeverThePassword)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    const struct {
        const char *userid, *user, *database;
    } cases[] = {
        {nullptr, "", ""},
        {"/", "/", ""},
        {"/@db", "/", "db"},
        {"scott/tiger@sales.db", "scott", "sales.db"},
        {"scott", "scott", ""},
    };
    const char *saved = rc->options->userid;
    for (const auto &c : cases) {
        rc->options->userid = c.userid;
        dlg_connect_state state;
        ASSERT_EQ(dlg_connect_open(rc, &state), 1);
        EXPECT_EQ(field_text(rc, state.user), c.user) << (c.userid ? c.userid : "none");
        EXPECT_EQ(field_text(rc, state.password), "") << (c.userid ? c.userid : "none");
        EXPECT_EQ(field_text(rc, state.database), c.database) << (c.userid ? c.userid : "none");
        dlg_connect_close(&state);
    }
    rc->options->userid = saved;
}

TEST_F(Menus, ConnectingLogsOnToSqliteAndEmptiesThePasswordItem)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    char folder[] = "/tmp/ymbmenu-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string db = std::string(folder) + "/sales.db";
    std::fclose(std::fopen(db.c_str(), "w"));
    ui_window *w = open(103);
    ASSERT_EQ(state(w, 111), 0);

    const struct {
        const char *password;
        std::string database;
        int32_t logged_on;
        std::string connect;
    } cases[] = {
        {"", db, 1, "scott@" + db},
        {"tiger", db, 1, "scott/tiger@" + db},
        {"tiger", std::string(folder) + "/missing.db", 0, ""},
    };
    for (const auto &c : cases) {
        dlg_connect_state dialog;
        ASSERT_EQ(dlg_connect_open(rc, &dialog), 1);
        item_field_set_text(rc, dialog.user, "scott");
        item_field_set_text(rc, dialog.password, c.password);
        item_field_set_text(rc, dialog.database, c.database.c_str());
        EXPECT_EQ(dlg_connect_accept(&dialog) != 0, c.logged_on != 0) << c.connect;
        EXPECT_EQ(field_text(rc, dialog.password), "") << "the password item is emptied";
        if (c.logged_on) {
            ASSERT_NE(rc->database, nullptr);
            EXPECT_STREQ(rc->connect_string, c.connect.c_str()) << "an empty password adds no slash";
            EXPECT_EQ(state(w, 111), 1) << "Disconnect follows the logon";
        } else {
            EXPECT_EQ(rc->database, nullptr);
            EXPECT_EQ(state(w, 111), 0);
        }
        dlg_connect_close(&dialog);
        for (const std::string &m : messages())
            EXPECT_EQ(m.find("tiger"), std::string::npos) << m;
    }
    // Disconnect greys itself again.
    ASSERT_EQ(fe_logon(rc, ("scott@" + db).c_str()), 1);
    shell_connect_state_changed(rc);
    ASSERT_EQ(state(w, 111), 1);
    EXPECT_EQ(menu_runtime_command(rc, 111, nullptr), 1);
    EXPECT_EQ(rc->database, nullptr);
    EXPECT_EQ(state(w, 111), 0);
    std::remove(db.c_str());
    rmdir(folder);
}

}  // namespace

namespace {

// Another program's requests: an execute is "open" (any case) with a name in double quotes;
// an initiate names this program by its base name, with or without folders and extension.
TEST(ApplicationRequests, AnExecuteOpensOnlyAQuotedNameAndAnInitiateMatchesTheBaseName)
{
    struct execute_case {
        const char *text;
        const char *name;  // null: refused
    } executes[] = {
        {"open \"sales.rdf\"", "sales.rdf"},
        {"OPEN \"/tmp/a b.rep\" and \"more\"", "/tmp/a b.rep"},
        {"Open\"x\"", "x"},
        {"open sales.rdf", nullptr},
        {"open \"unterminated", nullptr},
        {"open \"\"", nullptr},
        {"close \"sales.rdf\"", nullptr},
        {"ope", nullptr},
        {"", nullptr},
    };
    for (const execute_case &c : executes) {
        char name[512];
        const int32_t accepted = app_parse_execute(c.text, name, sizeof name);
        EXPECT_EQ(accepted, c.name ? 1 : 0) << c.text;
        if (c.name && accepted) {
            EXPECT_STREQ(name, c.name) << c.text;
        }
    }
    // The request is looked at up to 511 characters: a closing quote beyond that is not seen.
    const std::string long_name = "open \"" + std::string(520, 'n') + "\"";
    char name[1024];
    EXPECT_EQ(app_parse_execute(long_name.c_str(), name, sizeof name), 0);
    // A name longer than the caller's buffer is refused rather than cut.
    char small[4];
    EXPECT_EQ(app_parse_execute("open \"abcdef\"", small, sizeof small), 0);

    struct initiate_case {
        const char *application;
        int32_t program_type;
        int32_t accepted;
    } initiates[] = {
        {"brisolt32", 2, 1},
        {"C:\\Programs\\BRISOLT32.EXE", 2, 1},
        {"/opt/bin/brisolt32.exe", 2, 1},
        {"k25des32", 1, 1},
        {"k25des32", 2, 0},
        {"brisolt", 2, 0},
        {"brisolt32x", 2, 0},
        {"", 2, 0},
        {"brisolt32", 8, 0},
    };
    for (const initiate_case &c : initiates)
        EXPECT_EQ(app_accepts_initiate(c.application, c.program_type), c.accepted) << c.application;
    EXPECT_EQ(app_accepts_initiate(nullptr, 2), 0);
}

}  // namespace

namespace {

class Dispatch : public Menus {};

// Command 306 given twice hides the current document's shown data-model editor, then shows it
// again; the designer dispatcher hands the OLE verbs, Links and Show Objects to the current
// module's object container, which the runtime handler leaves alone.
TEST_F(Dispatch, ADataModelToggleHidesThenShowsAndOnlyTheDesignerTakesOleVerbs)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    defhandle *module = defmod_new(rc, "R", 1);
    ASSERT_NE(module, nullptr);
    shell_document_record *doc = shell_document_create(rc, module, "R");
    ASSERT_NE(doc, nullptr);
    shell_set_current_document(rc, doc);
    ui_window *editor = open(101, doc);
    ASSERT_EQ(uiwnsh(tk, editor), 0);
    doc->editor_state[0] = editor;
    menu_toggle_editor_window(rc, 306, 0);
    EXPECT_EQ(doc->editor_state[0], nullptr) << "hidden";
    menu_toggle_editor_window(rc, 306, 0);
    EXPECT_EQ(doc->editor_state[0], editor) << "shown again";
    // The layout and parameter-form editors are not open: their toggles change nothing.
    menu_toggle_editor_window(rc, 307, 0);
    EXPECT_EQ(doc->editor_state[1], nullptr);
    EXPECT_TRUE(messages().empty());
    for (const int32_t verb : {32667, 32700, 32767}) {
        EXPECT_EQ(menu_dispatch(rc, verb, nullptr), 1) << verb;
        EXPECT_EQ(menu_runtime_command(rc, verb, nullptr), 0) << verb;
    }
    for (const int32_t other : {32666, 32768, 0})
        EXPECT_EQ(menu_dispatch(rc, other, nullptr), 0) << other;
    // No object is selected: each verb says that it failed, Convert (32767) returns quietly.
    const std::vector<std::string> verbs_said = messages();
    ASSERT_EQ(verbs_said.size(), 2u) << testing::PrintToString(verbs_said);
    for (const std::string &m : verbs_said)
        EXPECT_EQ(m.substr(0, 9), "KVX-4008:") << m;
    // Show Objects (212) flips the outlines of the current module's objects; Links (208) over
    // a module without links opens nothing and says nothing.
    ASSERT_EQ(rc->current_module, module);
    auto *record = static_cast<defobj_module *>(defmem_lock(rc, module));
    ASSERT_NE(record->ole_holder, nullptr);
    ole_container *objects = record->ole_holder->container;
    defmem_unlock(rc, module);
    EXPECT_EQ(container_show_objects(objects, 1, 0), 0);
    EXPECT_EQ(menu_dispatch(rc, 212, nullptr), 1);
    EXPECT_EQ(container_show_objects(objects, 1, 0), 1);
    EXPECT_EQ(menu_dispatch(rc, 212, nullptr), 1);
    EXPECT_EQ(container_show_objects(objects, 1, 0), 0);
    EXPECT_EQ(menu_dispatch(rc, 208, nullptr), 1);
    const std::vector<std::string> said = messages();
    EXPECT_TRUE(said.empty()) << testing::PrintToString(said);
    // The conversion dialog: headless, its modal run ends idle and the dialog goes with it.
    const int32_t type = rc->program_type;
    EXPECT_EQ(menu_dispatch(rc, 115, nullptr), 1);
    EXPECT_EQ(rc->program_type, type);
    for (int list = 0; list < UIEQ_LISTS; ++list)
        while (uiezDispatchFirst(tk, list)) {
        }
    EXPECT_EQ(shell_find_window_by_number(rc, 39), nullptr);
    EXPECT_TRUE(messages().empty());
    shell_document_close(rc, doc);
    defmod_free(rc, module);
}

// Tools > Preferences... (201) opens nothing while a window of kind 22 is open; 914 opens the
// preferences window (kind 45) all the same.
TEST_F(Dispatch, PreferencesStandBackWhileWindow22IsOpenAndCommand914OpensThemAllTheSame)
{
    char folder[] = "/tmp/menus-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("CA_UPREFS", folder, 1);
    ASSERT_NO_FATAL_FAILURE(start(false));
    open(22);
    EXPECT_EQ(menu_dispatch(rc, 201, nullptr), 1);
    EXPECT_EQ(shell_find_window_by_number(rc, 45), nullptr) << "201 opened the preferences";
    EXPECT_EQ(menu_dispatch(rc, 914, nullptr), 1);
    EXPECT_NE(shell_find_window_by_number(rc, 45), nullptr) << "914 did not open them";
    EXPECT_TRUE(messages().empty());
    shell_destroy_window(rc, nullptr);
    for (int list = 0; list < UIEQ_LISTS; ++list)
        while (uiezDispatchFirst(tk, list)) {
        }
    prefs_release(rc);
    unsetenv("CA_UPREFS");
    run_command(std::string("rm -rf ") + folder);
}

}  // namespace

namespace {

// The typed module name: a kind after the first colon selects it, none means every kind; an
// unknown kind or an empty name keeps the dialog open with its message.
TEST(ModuleNames, TheKindAfterAColonSelectsTheMaskAndAnEmptyNameOrOtherKindIsRefused)
{
    struct name_case {
        const char *typed;
        int32_t result, mask;
        const char *name;
    } cases[] = {
        {"X:QUERY", 0, 4, "X"},
        {"X", 0, 14, "X"},
        {"  sales:REPORT  ", 0, 2, "sales"},
        {"util:LIB", 0, 8, "util"},
        {":LIB", 508, 8, ""},
        {"X:FORM", 531, 14, ""},
        {"X:query", 531, 14, ""},
        {"", 508, 14, ""},
        {"a:b:QUERY", 531, 14, ""},
    };
    for (const name_case &c : cases) {
        char name[64];
        int32_t mask = -1;
        EXPECT_EQ(dlg_db_module_split_name(c.typed, name, sizeof name, &mask), c.result) << c.typed;
        EXPECT_EQ(mask, c.mask) << c.typed;
        if (c.result == 0) {
            EXPECT_STREQ(name, c.name) << c.typed;
        }
    }
}

// Copies of one module are numbered one past the highest still open: the second copy is 2,
// and a copy opened after the first closed, while copy 2 is open, is 3.
TEST_F(Dispatch, CopiesOfOneModuleAreNumberedPastTheHighestOpen)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    defhandle *module = defmod_new(rc, "R", 1);
    ASSERT_NE(module, nullptr);
    shell_document_record *first = shell_document_create(rc, module, "R");
    shell_document_record *second = shell_document_create(rc, module, "R");
    shell_document_record *other = shell_document_create(rc, module, "S");
    ASSERT_TRUE(first && second && other);
    EXPECT_EQ(first->instance, 1);
    EXPECT_EQ(second->instance, 2);
    EXPECT_EQ(other->instance, 1);
    shell_document_close(rc, first);
    shell_document_record *third = shell_document_create(rc, module, "R");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->instance, 3);
    // Numbered again (after a save under another name), a copy does not count itself.
    doc_assign_instance_number(rc, third);
    EXPECT_EQ(third->instance, 3);
    for (shell_document_record *d : {second, other, third})
        shell_document_close(rc, d);
    defmod_free(rc, module);
}

}  // namespace

namespace {

// Printer and page set-up make the shell's printer when it has none and answer handled, with
// the help override of the dialog restored afterwards.
TEST_F(Dispatch, PrinterAndPageSetUpMakeTheShellsPrinterAndRestoreTheHelpOverride)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    ASSERT_EQ(rc->ui_shell->printer, nullptr);
    rc->ui_shell->help_kind_override = 7;
    for (const int32_t command : {32780, 32781}) {
        EXPECT_EQ(menu_runtime_command(rc, command, nullptr), 1) << command;
        EXPECT_NE(rc->ui_shell->printer, nullptr) << command;
        EXPECT_EQ(rc->ui_shell->help_kind_override, 7) << command;
    }
    void *printer = rc->ui_shell->printer;
    EXPECT_EQ(menu_runtime_command(rc, 32780, nullptr), 1);
    EXPECT_EQ(rc->ui_shell->printer, printer) << "the shell's printer is kept";
    // The designer's File menu offers them too, on the same printer.
    for (const int32_t command : {32780, 32781}) {
        EXPECT_EQ(menu_dispatch(rc, command, nullptr), 1) << command;
        EXPECT_EQ(rc->ui_shell->printer, printer) << command;
        EXPECT_EQ(rc->ui_shell->help_kind_override, 7) << command;
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(uiprd(tk, static_cast<ui_surface *>(printer)), 0);
    rc->ui_shell->printer = nullptr;
}

}  // namespace

namespace {

// Only the three editor windows have a toolbar: a request for any other kind is message 3022
// and gives no view, and the resource file is closed again.
TEST_F(Dispatch, AToolbarForAnotherKindThanTheEditorsIsMessage3022)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    ui_window *w = open(103);
    for (const int32_t kind : {0, 103, 104, 105, 155, 201}) {
        EXPECT_EQ(menu_load_toolbar(rc, uiwnzContentView(w), nullptr, kind), nullptr) << kind;
        const std::vector<std::string> said = messages();
        ASSERT_EQ(said.size(), 1u) << kind;
        EXPECT_EQ(said[0].rfind("KVX-3022: A window cannot be loaded from the user-interface resource file.", 0), 0u)
            << said[0];
    }
    EXPECT_EQ(rc->pending_flags, 0u);
}

}  // namespace

namespace {

// The designer's editors: each of the three editor kinds gets its toolbar from the resource
// file, the six context menus load with the designer's menus, and the context menu shown over
// an editor's view follows its editor, its selection and what is under the pointer; over an
// empty layout the two editing modes show checked as the toolbar has them.
TEST_F(Dispatch, TheEditorsHaveTheirToolbarsAndTheContextMenuFollowsTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    // The designer's menus bring the context menus and the per-document routines.
    menu_free(rc);
    const int32_t runtime_type = rc->program_type;
    rc->program_type = 1;
    menu_load(rc);
    for (int i = 0; i < MENU_POPUP_COUNT; ++i)
        EXPECT_NE(rc->ui_shell->popups[i], nullptr) << i;
    EXPECT_NE(rc->ui_shell->document_start, nullptr);
    EXPECT_NE(rc->ui_shell->document_close, nullptr);
    EXPECT_TRUE(messages().empty());
    menu_free(rc);
    for (int i = 0; i < MENU_POPUP_COUNT; ++i)
        EXPECT_EQ(rc->ui_shell->popups[i], nullptr) << i;
    rc->program_type = runtime_type;
    menu_load(rc);
    menu_load_popups(rc);
    auto start_editors = [](run_context *r, shell_document_record *d) { doc_editors_start(r, d, nullptr); };
    rc->ui_shell->document_start = start_editors;
    rc->ui_shell->document_close = doc_editors_close;

    defhandle *module = defmod_new(rc, "R", 1);
    ASSERT_NE(module, nullptr);

    shell_document_record *doc = shell_document_create(rc, module, "R");
    ASSERT_NE(doc, nullptr);
    shell_set_current_document(rc, doc);
    ui_window *editors[3] = {open(101, doc), open(100, doc), open(102, doc)};
    ui_view *toolbars[3] = {};
    ui_view *views[3] = {};
    for (int i = 0; i < 3; ++i) {
        toolbars[i] = menu_load_toolbar(rc, uiwnzContentView(editors[i]), nullptr, i == 0 ? 101 : i == 1 ? 100 : 102);
        EXPECT_NE(toolbars[i], nullptr) << i;
        ASSERT_EQ(uiwnsh(tk, editors[i]), 0);
        doc->editor_state[i] = editors[i];
        // The editor's drawing view the request comes from.
        ui_view_attrs attrs{};
        attrs.mask = 0x4 | 0x10;
        attrs.x = 0;
        attrs.y = 30;
        attrs.width = 150;
        attrs.height = 60;
        views[i] = uivwc(tk, uidnvc(), uiwnzContentView(editors[i]), &attrs, nullptr);
        ASSERT_NE(views[i], nullptr);
        uivwmt(tk, views[i]);
        uivwmp(tk, uiwnzContentView(editors[i]));
    }
    EXPECT_TRUE(messages().empty());

    auto popup_checked = [&](int32_t item) {
        ui_menu_item_record r{};
        r.mask = UIMIA_STATE;
        EXPECT_EQ(uipugi(tk, rc->ui_shell->popups[2], uint16_t(item), &r), 0) << item;
        const int32_t checked = r.state;
        uipuif(tk, &r);
        return checked;
    };
    auto set_tool = [&](int32_t item, int32_t checked) {
        ui_menu_item_record r{};
        r.mask = UIMIA_STATE;
        r.state = checked;
        ASSERT_EQ(uitbsi(tk, toolbars[1], uint16_t(item), &r), 0) << item;
    };
    const int before = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
    struct Case { int editor; int32_t hit; int32_t slot; };
    for (const Case c : {Case{0, 0, 1}, Case{1, 0, 2}, Case{1, 20, 5}, Case{2, 0, 3}}) {
        disp_view_event event{views[c.editor], 20, 30, c.hit, nullptr};
        EXPECT_EQ(disp_view_event_handler(rc, &event, nullptr), c.slot) << c.editor << " " << c.hit;
    }
    EXPECT_EQ(win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr), before + 4) << "each was shown";
    for (const auto &[keep, together] : {std::pair{1, 0}, std::pair{0, 1}}) {
        set_tool(511, keep);
        set_tool(512, together);
        disp_view_event event{views[1], 5, 5, 0, nullptr};
        EXPECT_EQ(disp_view_event_handler(rc, &event, nullptr), 2);
        EXPECT_EQ(popup_checked(511), keep);
        EXPECT_EQ(popup_checked(512), together);
    }
    // A window that is none of the document's editors shows nothing.
    ui_window *other = open(103, doc);
    disp_view_event event{uiwnzContentView(other), 5, 5, 0, nullptr};
    EXPECT_EQ(disp_view_event_handler(rc, &event, nullptr), -1);
    for (const std::string &m : messages())
        ADD_FAILURE() << m;

    // A new document of the designer starts with no editor shown.
    shell_document_record *second = shell_document_create(rc, module, "R");
    ASSERT_NE(second, nullptr);
    for (void *shown : second->editor_state)
        EXPECT_EQ(shown, nullptr);
    for (void *&shown : doc->editor_state)
        shown = nullptr;
    shell_document_close(rc, second);
    shell_document_close(rc, doc);
    defmod_free(rc, module);
    menu_free_popups(rc);
}

}  // namespace

// ---- Document commands --------------------------------------------------------------------

namespace {

std::vector<std::string> g_asked;
int32_t g_answers[4] = {};
int32_t g_answer_count = 0;

int32_t scripted_alert(run_context *, int32_t, const char *text, const int32_t *, int32_t default_button)
{
    g_asked.push_back(text ? text : "");
    const size_t n = g_asked.size() - 1;
    return n < size_t(g_answer_count) ? g_answers[n] : default_button;
}

}  // namespace

class Documents : public Menus {
protected:
    run_dialog_services services{};
    std::string folder;

    void SetUp() override
    {
        char name[] = "/tmp/ymbdoc-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        ASSERT_NO_FATAL_FAILURE(start(false));
        ui_file_dialog_attrs attrs{};
        rc->ui_shell->file_dialog = uifdc(tk, &attrs);
        ASSERT_NE(rc->ui_shell->file_dialog, nullptr);
        services.alert = scripted_alert;
        rc->dialogs = &services;
        g_asked.clear();
        g_answer_count = 0;
        // Modules go to files without asking where.
        prefs_of_run(rc)->flags = 0x400;
    }
    void TearDown() override
    {
        if (rc) {
            while (rc->ui_shell->current)
                shell_close_document(rc);
            uifdd(tk, static_cast<ui_file_dialog *>(rc->ui_shell->file_dialog));
            rc->ui_shell->file_dialog = nullptr;
            rc->dialogs = nullptr;
            prefs_release(rc);
        }
        Menus::TearDown();
        std::system(("rm -rf " + folder).c_str());
    }
    shell_document_record *open_document(defhandle *module, const char *name)
    {
        shell_document_record *doc = shell_document_create(rc, module, name);
        EXPECT_NE(doc, nullptr);
        shell_set_current_document(rc, doc);
        return doc;
    }
    int32_t store_kind(defhandle *module)
    {
        const auto *m = static_cast<const defobj_module *>(defmem_lock(rc, module));
        const int32_t kind = m->store_kind;
        defmem_unlock(rc, module);
        return kind;
    }
    void pump_for(int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 20) {
            int quit = 0;
            uiwsrnb(tk, &quit);
            usleep(20000);
        }
    }
};

// Save of a report that was never saved asks for a file as Save As does; the next Save
// writes to that file without asking.
TEST_F(Documents, SavingAReportThatWasNeverSavedTurnsIntoSaveAs)
{
    defhandle *module = defmod_new(rc, "SALES", 1);
    ASSERT_NE(module, nullptr);
    open_document(module, "SALES");
    ASSERT_EQ(store_kind(module), 0);
    const std::string file = folder + "/sales.rdf";
    win_script_dialog_text(file.c_str());
    EXPECT_EQ(doc_save(rc), 1);
    EXPECT_EQ(store_kind(module), 2);
    EXPECT_EQ(access(file.c_str(), R_OK), 0) << "saved as the chosen file";
    for (const std::string &m : messages())
        ADD_FAILURE() << m;

    // Saved once, it is written where it came from: no file dialog is answered this time.
    std::remove(file.c_str());
    EXPECT_EQ(doc_save(rc), 1);
    EXPECT_EQ(access(file.c_str(), R_OK), 0) << "written again in place";
    // The file holds the report: it opens as one.
    defhandle *copy = defmod_open(rc, 2, file.c_str(), 0, 1);
    ASSERT_NE(copy, nullptr) << messages().size();
    // The module is named after its file now, and so is its document.
    EXPECT_EQ(defmod_name_text(rc, copy), "sales");
    EXPECT_STREQ(rc->ui_shell->current->name, "sales");
    defmod_close(rc, copy);

    // Save As with the file dialog cancelled saves nothing.
    const std::string other = folder + "/other.rdf";
    EXPECT_EQ(doc_save_as(rc), 0);
    EXPECT_NE(access(other.c_str(), F_OK), 0);
}

// Revert with a window of the report open other than its editors, previewers and form asks
// 20125 first; Cancel keeps everything open, Yes and then Yes to 20107 closes the report and
// opens it again from its file.
TEST_F(Documents, RevertWithAnotherWindowOpenAsksFirst)
{
    defhandle *module = defmod_new(rc, "SALES", 1);
    ASSERT_NE(module, nullptr);
    shell_document_record *doc = open_document(module, "SALES");
    const std::string file = folder + "/sales.rdf";
    win_script_dialog_text(file.c_str());
    ASSERT_EQ(doc_save(rc), 1);
    // Only editor windows open: no question.
    open(101, doc);
    EXPECT_EQ(doc_confirm_editors_open(rc), 1);
    EXPECT_TRUE(g_asked.empty());
    open(13, doc);

    g_answers[0] = 2;  // Cancel
    g_answer_count = 1;
    EXPECT_EQ(doc_revert(rc, 1), 0);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_NE(g_asked[0].find("Other windows of sales are open"), std::string::npos) << g_asked[0];
    EXPECT_EQ(rc->ui_shell->current, doc) << "refused: the report stays open";

    g_asked.clear();
    g_answers[0] = 1;
    g_answers[1] = 1;
    g_answer_count = 2;
    EXPECT_EQ(doc_revert(rc, 1), 1);
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_NE(g_asked[1].find("Revert sales"), std::string::npos) << g_asked[1];
    EXPECT_EQ(rc->ui_shell->current, nullptr);
    EXPECT_EQ(calpnitems(rc->ca, rc->ui_shell->documents), 0);
    // Half a second later the report is open again, read from its file.
    pump_for(900);
    ASSERT_NE(rc->ui_shell->current, nullptr);
    EXPECT_STREQ(rc->ui_shell->current->name, "sales");
    EXPECT_EQ(store_kind(rc->ui_shell->current->module), 2);
    for (const std::string &m : messages())
        ADD_FAILURE() << m;
}

// The unsaved-changes question: a changed report asks; No goes on, Cancel stops.
TEST_F(Documents, TheUnsavedChangesQuestionAsksOnlyAboutAChangedModule)
{
    rc->program_type = 1;
    defhandle *module = defmod_new(rc, "SALES", 1);
    ASSERT_NE(module, nullptr);
    open_document(module, "SALES");
    EXPECT_EQ(shell_confirm_save_changes(rc, 20107), 1);
    EXPECT_TRUE(g_asked.empty()) << "unchanged: nothing asked";
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    m->h.flags |= DEFF_CHANGED;
    defmem_unlock(rc, module);
    for (const auto &c : {std::pair{2, 1}, std::pair{4, 0}}) {
        g_asked.clear();
        g_answers[0] = c.first;
        g_answer_count = 1;
        EXPECT_EQ(shell_confirm_save_changes(rc, 20107), c.second) << c.first;
        EXPECT_EQ(g_asked.size(), 1u);
    }
    rc->program_type = 2;
}

namespace {

// A language environment whose every library is newer than any report, so that a report
// attached to one has its units marked for compiling again; compiling them fails.
struct NewerLibraries {
    static inline std::vector<uintptr_t> held;
    static uint32_t attach(run_context *, const char *, int32_t, uintptr_t *handle, ca_list *, uint8_t date[7])
    {
        *handle = 500 + held.size();
        held.push_back(*handle);
        const uint8_t later[7] = {121, 101, 1, 1, 1, 1, 1};
        std::memcpy(date, later, 7);
        return 0;
    }
    static int32_t holds(run_context *, uintptr_t h) { return std::find(held.begin(), held.end(), h) != held.end(); }
    static uint32_t detach(run_context *, uintptr_t h)
    {
        held.erase(std::find(held.begin(), held.end(), h));
        return 0;
    }
};
const qrolib_environment kNewerLibraries = {NewerLibraries::attach, NewerLibraries::holds, NewerLibraries::detach,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t units_fail(run_context *, defhandle *) { return 1; }

}  // namespace

// A run-only file whose units must be compiled again and cannot be reports 736, and nothing
// runs or stays open.
TEST_F(Documents, ARunOnlyFileWhoseUnitsFailReports736AndOpensNothing)
{
    const std::string db = folder + "/run.db";
    std::fclose(std::fopen(db.c_str(), "w"));
    ASSERT_EQ(fe_logon(rc, ("scott@" + db).c_str()), 1);
    const std::string library = folder + "/paylib";
    std::ofstream(library + ".doz") << "library";
    const qrolib_environment *saved_libraries = rc->libraries;
    rc->libraries = &kNewerLibraries;
    defhandle *module = defmod_new(rc, "SALES", 1);
    ASSERT_NE(module, nullptr);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    calpinsert(rc->ca, m->library_names, -2, reinterpret_cast<uintptr_t>(defmem_strdup(rc, library.c_str())));
    defmem_unlock(rc, module);
    open_document(module, "SALES");
    const std::string file = folder + "/sales.rep";
    ASSERT_NE(fe_generate_runonly_file(rc, file.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(access(file.c_str(), R_OK), 0);
    shell_close_document(rc);
    messages();

    run_program_services program{no_output, nullptr, nullptr, nullptr};
    program.dispatch = record_dispatch;
    rc->program = &program;
    services.compile_units = units_fail;
    g_dispatched = Dispatched{};
    EXPECT_EQ(doc_run_named_file(rc, file.c_str(), 22051), 0);
    EXPECT_EQ(g_dispatched.calls, 0) << "nothing ran";
    EXPECT_EQ(calpnitems(rc->ca, rc->ui_shell->documents), 0) << "nothing stays open";
    EXPECT_EQ(rc->ui_shell->current, nullptr);
    bool said_736 = false;
    for (const std::string &text : messages())
        said_736 = said_736 || text.find("0736") != std::string::npos;
    EXPECT_TRUE(said_736);
    EXPECT_TRUE(NewerLibraries::held.empty()) << "the library went with the module";

    // Units that compile let it run.
    services.compile_units = nullptr;
    EXPECT_EQ(doc_run_named_file(rc, file.c_str(), 22051), 1);
    EXPECT_EQ(g_dispatched.calls, 1);
    rc->program = nullptr;
    rc->libraries = saved_libraries;
    fe_logoff(rc);
}

// A changed module read from the database is offered for saving before Disconnect ends its
// connection: Cancel keeps the connection, No lets it go.
TEST_F(Documents, DisconnectAsksAboutTheChangesOfAModuleFromTheDatabase)
{
    const std::string db = folder + "/run.db";
    std::fclose(std::fopen(db.c_str(), "w"));
    ASSERT_EQ(fe_logon(rc, ("scott@" + db).c_str()), 1);
    rc->program_type = 1;
    defhandle *module = defmod_new(rc, "SALES", 1);
    ASSERT_NE(module, nullptr);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    m->store_kind = 1;
    m->h.flags |= DEFF_CHANGED;
    defmem_unlock(rc, module);
    open_document(module, "SALES");
    g_answers[0] = 4;  // Cancel
    g_answer_count = 1;
    shell_disconnect(rc);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_NE(g_asked[0].find("before disconnecting"), std::string::npos) << g_asked[0];
    EXPECT_NE(rc->database, nullptr) << "Cancel keeps the connection";
    g_asked.clear();
    g_answers[0] = 2;  // No
    shell_disconnect(rc);
    EXPECT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(rc->database, nullptr);
    // The module is now a file's: nothing more is asked.
    m = static_cast<defobj_module *>(defmem_lock(rc, module));
    m->store_kind = 0;
    defmem_unlock(rc, module);
    rc->program_type = 2;
}

// ---- Database modules ---------------------------------------------------------------------

namespace {

struct taken_module {
    std::string name;
    int32_t mask = 0;
    int32_t calls = 0;
    int32_t answer = 1;
};

int32_t take_module(run_context *, const dlg_name_record *record, int32_t, void *data)
{
    auto *t = static_cast<taken_module *>(data);
    t->name = record->name;
    t->mask = record->mask;
    ++t->calls;
    return t->answer;
}

int32_t save_into_database(run_context *rc, const dlg_name_record *record, int32_t, void *)
{
    return dlg_db_save_as(rc, record, 1);
}

// The demo report in a document, the definition tables in a SQLite file the run is logged on
// to, and modules kept in the database.
class DatabaseModules : public Documents {
protected:
    std::string db;
    defhandle *module = nullptr;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Documents::SetUp());
        prefs_of_run(rc)->flags = 0x20;
        db = folder + "/defs.db";
        std::fclose(std::fopen(db.c_str(), "w"));
        ASSERT_EQ(fe_logon(rc, ("scott@" + db).c_str()), 1);
        ros_options c{};
        c.mask = rosOPT_FLAGS | rosOPT_LOGON;
        c.flags = rosBE_DATABASE;
        c.logon = rc->connect_string;
        c.password = "";
        ASSERT_EQ(roscre(tk, &c), 1);
        ros_store *st = rosopn(tk, &c);
        ASSERT_NE(st, nullptr);
        std::string failed;
        ASSERT_EQ(defdb_install_tables(tk, st, static_cast<upi_logon_area *>(rc->database), &failed), 1) << failed;
        roscls(tk, st);
        module = defmod_read_text_file(rc, tk, (std::string(SAMPLES) + "/demo.rex").c_str(), folder.c_str());
        ASSERT_NE(module, nullptr);
        rc->current_module = module;
        open_document(module, "demo");
    }
    void TearDown() override
    {
        if (rc) {
            while (rc->ui_shell->current)
                shell_close_document(rc);
            shell_disconnect(rc);
        }
        Documents::TearDown();
    }
    ui_view *item(int32_t n)
    {
        ui_window *w = shell_find_window_by_number(rc, 13);
        return w ? item_find_by_number(rc, uiwnzContentView(w), n) : nullptr;
    }
    void press(dlg_state *state, int32_t n)
    {
        ui_event event{};
        event.word[0] = UIEV_BUTTON_PRESSED;
        event.word[1] = reinterpret_cast<uintptr_t>(item(n));
        dlg_item_callback(tk, &event, state);
    }
    std::vector<std::string> listed()
    {
        char **texts = nullptr;
        int32_t count = 0;
        item_textlist_get_items(rc, item(1), &texts, &count);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i) {
            out.push_back(texts[i]);
            rmem_free(rc, texts[i]);
        }
        rmem_free(rc, texts);
        return out;
    }
    int sqlite_count(const std::string &table)
    {
        const std::string command = "sqlite3 '" + db + "' \"select count(*) from " + table + "\"";
        FILE *p = popen(command.c_str(), "r");
        int n = -1;
        if (p) {
            if (std::fscanf(p, "%d", &n) != 1)
                n = -1;
            pclose(p);
        }
        return n;
    }
};

// Save As into the database names the module in the dialog; the dialog then lists it for Open,
// hands a typed "name:KIND" over with its kind, refuses other kinds and empty names while
// staying open, and Delete takes the module out of the database after the user agrees.
TEST_F(DatabaseModules, SavedIntoTheDatabaseAReportIsListedOpenedAndDeletedThere)
{
    dlg_db_module_data save{10311, save_into_database, nullptr, 2, 0, 1};
    dlg_state *s = dlg_select_db_module_open(rc, &save, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(listed().empty());
    item_field_set_text(rc, item(3), "PAYROLL");
    press(s, 101);
    for (const std::string &m : messages())
        ADD_FAILURE() << m;
    EXPECT_EQ(save.result, 1);
    EXPECT_EQ(shell_find_window_by_number(rc, 13), nullptr);
    EXPECT_EQ(store_kind(module), 1);
    EXPECT_EQ(sqlite_count("guq2_module where modname = 'PAYROLL'"), 1);

    taken_module taken;
    dlg_db_module_data open{10310, take_module, &taken, 14, 0, 1};
    s = dlg_select_db_module_open(rc, &open, nullptr);
    ASSERT_NE(s, nullptr);
    // The catalogue names each module bare and with its owner.
    EXPECT_EQ(listed(), (std::vector<std::string>{"PAYROLL:REPORT", "SCOTT.PAYROLL:REPORT"}));
    EXPECT_FALSE(item_is_enabled(tk, item(100)));
    const struct {
        const char *typed;
        int32_t message;
    } refused[] = {{"PAYROLL:FORM", 531}, {":LIB", 508}};
    for (const auto &r : refused) {
        item_field_set_text(rc, item(3), r.typed);
        press(s, 101);
        const std::vector<std::string> said = messages();
        ASSERT_EQ(said.size(), 1u) << r.typed;
        EXPECT_NE(said[0].find(std::to_string(r.message)), std::string::npos) << said[0];
        EXPECT_NE(shell_find_window_by_number(rc, 13), nullptr) << r.typed;
    }
    EXPECT_EQ(taken.calls, 0);
    // A callback that wants another try keeps the dialog and the typed text.
    taken.answer = 0;
    item_field_set_text(rc, item(3), "PAYROLL:REPORT");
    press(s, 101);
    EXPECT_EQ(taken.calls, 1);
    EXPECT_EQ(open.run_again, 1);
    char *kept = item_field_get_text(rc, item(3));
    EXPECT_STREQ(kept, "PAYROLL:REPORT");
    fe_free_string(rc, &kept);
    taken.answer = 1;
    press(s, 101);
    EXPECT_EQ(taken.name, "PAYROLL");
    EXPECT_EQ(taken.mask, 2);
    EXPECT_EQ(open.result, 1);

    // Delete asks first (20105); Yes takes it out of the database, and the open copy becomes
    // a module never saved.
    g_asked.clear();
    g_answers[0] = 1;
    g_answer_count = 1;
    dlg_db_module_data remove{10312, dlg_db_delete_module, nullptr, 2, 0, 1};
    s = dlg_select_db_module_open(rc, &remove, "PAYROLL");
    ASSERT_NE(s, nullptr);
    press(s, 101);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_NE(g_asked[0].find("PAYROLL"), std::string::npos) << g_asked[0];
    EXPECT_EQ(sqlite_count("guq2_module where modname = 'PAYROLL'"), 0);
    EXPECT_EQ(store_kind(module), 0);
}

TEST_F(DatabaseModules, WithSuppressListTheListStaysEmptyUntilAskedFor)
{
    dlg_db_module_data save{10311, save_into_database, nullptr, 2, 0, 1};
    dlg_state *s = dlg_select_db_module_open(rc, &save, "PAYROLL");
    ASSERT_NE(s, nullptr);
    press(s, 101);
    prefs_of_run(rc)->flags |= 0x2000;
    dlg_db_module_data open{10310, take_module, nullptr, 14, 0, 1};
    s = dlg_select_db_module_open(rc, &open, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(item_is_enabled(tk, item(100)));
    press(s, 100);
    // The catalogue names each module bare and with its owner.
    EXPECT_EQ(listed(), (std::vector<std::string>{"PAYROLL:REPORT", "SCOTT.PAYROLL:REPORT"}));
    EXPECT_FALSE(item_is_enabled(tk, item(100)));
    press(s, 102);
    EXPECT_EQ(shell_find_window_by_number(rc, 13), nullptr);
    EXPECT_EQ(open.result, 0);
}

// The documentation reports run to the screen from the designer's Tools menu, and a run of
// each prints the reports stored in the database with their units, or with the libraries
// they attach, as sqlite3 reads them from the definition tables.
TEST_F(DatabaseModules, TheDocumentationReportsPrintTheStoredReportsUnitsAndLibraries)
{
    dlg_db_module_data save{10311, save_into_database, nullptr, 2, 0, 1};
    dlg_state *s = dlg_select_db_module_open(rc, &save, "PAYROLL");
    ASSERT_NE(s, nullptr);
    press(s, 101);
    ASSERT_EQ(save.result, 1);
    const std::string modid = run_command("sqlite3 '" + db + "' \"select modid from tool_module where modname = 'PAYROLL'\"");
    ASSERT_FALSE(modid.empty());
    ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"insert into tool_library (libname, owner, modid) values ('PAYLIB', 'SCOTT', " +
                           modid.substr(0, modid.find('\n')) + ")\"").c_str()), 0);

    setenv("QDL_ym", QUENDAL_TEST_HOME, 1);
    run_program_services program{no_output, nullptr, nullptr, nullptr};
    program.dispatch = record_dispatch;
    rc->program = &program;
    for (const int32_t command : {170, 171}) {
        g_dispatched = Dispatched{};
        EXPECT_EQ(menu_dispatch(rc, command, nullptr), 1);
        EXPECT_EQ(g_dispatched.calls, 1) << command;
        EXPECT_EQ(g_dispatched.destype, 22051) << command;
        EXPECT_TRUE(g_dispatched.module) << command;
    }
    rc->program = nullptr;
    for (const std::string &m : messages())
        ADD_FAILURE() << m;

    const struct {
        const char *report;
        const char *listed;
    } runs[] = {
        {"guqdocpb", "select name from tool_quarro where modid = "},
        {"guqdoclb", "select libname from tool_library where modid = "},
    };
    for (const auto &r : runs) {
        const std::string out = folder + "/" + r.report + ".txt";
        int status = -1;
        const std::string said = run_command(std::string("cd '") + folder + "' && '" + BRISOLT + "' report=" + QUENDAL_TEST_HOME + "/" + r.report +
                        ".rdf userid=scott@'" + db + "' destype=file desname='" + out +
                        "' mode=character paramform=no batch=yes 2>&1",
                    &status);
        EXPECT_TRUE(said.empty()) << said;
        EXPECT_EQ(status, 0) << r.report;
        const std::string printed = run_command("cat '" + out + "'");
        EXPECT_NE(printed.find("PAYROLL"), std::string::npos) << printed;
        const std::string names = run_command("sqlite3 '" + db + "' \"" + r.listed + modid.substr(0, modid.find('\n')) + "\"");
        int listed = 0;
        for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1, ++listed)
            EXPECT_NE(printed.find(names.substr(at, end - at)), std::string::npos) << r.report << printed;
        EXPECT_GT(listed, 0) << r.report;
    }
    EXPECT_NE(run_command("cat '" + folder + "/guqdocpb.txt'").find("formula"), std::string::npos)
        << "a formula's unit is named as one";
    qro_bridge_destroy(rc);
    unsetenv("QDL_ym");
}

// A database whose definition tables are missing or of an older level runs no documentation
// report: 828 when they are missing, 829 naming what the older tables lack.
TEST_F(Documents, TheDocumentationReportsRefuseMissingAndOlderDefinitionTables)
{
    setenv("QDL_ym", QUENDAL_TEST_HOME, 1);
    run_program_services program{no_output, nullptr, nullptr, nullptr};
    program.dispatch = record_dispatch;
    rc->program = &program;
    const struct {
        const char *tables;
        int32_t message;
        const char *said;
    } cases[] = {
        {"", 828, "not installed"},
        {"create table guq2_module (modname varchar(30)); create table guq2_display_tag (itemid integer);"
         "create table guq2_column (itemid integer);",
         829, "no further flags"},
        {"create table guq2_module (modname varchar(30)); create table guq2_display_tag (itemid integer, add_flags integer);"
         "create table guq2_column (itemid integer);",
         829, "original data types"},
        {"create table guq2_module (modname varchar(30)); create table guq2_display_tag (itemid integer, add_flags integer);"
         "create table guq2_column (itemid integer, odata_type integer);",
         829, "no object lists"},
    };
    for (const auto &c : cases) {
        const std::string db = folder + "/old.db";
        std::remove(db.c_str());
        ASSERT_EQ(std::system(("sqlite3 '" + db + "' 'create table t (x integer);" + c.tables + "'").c_str()), 0);
        ASSERT_EQ(fe_logon(rc, ("scott@" + db).c_str()), 1);
        g_dispatched = Dispatched{};
        EXPECT_EQ(menu_dispatch(rc, 170, nullptr), 1);
        EXPECT_EQ(g_dispatched.calls, 0) << c.message;
        const std::vector<std::string> said = messages();
        ASSERT_EQ(said.size(), 1u) << c.message;
        EXPECT_NE(said[0].find(std::to_string(c.message)), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
        shell_disconnect(rc);
    }
    rc->program = nullptr;
    qro_bridge_destroy(rc);
    unsetenv("QDL_ym");
}

}  // namespace

namespace {

// Open completion makes the opened report the current document beside the others; a file
// that does not open leaves the document that was current. Revert of a report never saved
// starts it again as a new empty report.
TEST_F(Documents, OpeningAddsADocumentAndRevertingANeverSavedReportStartsAnEmptyOne)
{
    rc->program_type = 1;
    defhandle *saved = defmod_new(rc, "SALES", 1);
    ASSERT_NE(saved, nullptr);
    const std::string file = folder + "/sales.rdf";
    ASSERT_NE(defmod_save(rc, saved, 2, file.c_str()), 0) << messages().size();
    defmod_close(rc, saved);
    auto count = [&] { return calpnitems(rc->ca, rc->ui_shell->documents); };

    shell_document_record *fresh = doc_new(rc, 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->name, "untitled");
    EXPECT_EQ(rc->ui_shell->current, fresh);
    const doc_open_request request{file.c_str(), 0};
    ASSERT_EQ(doc_open_completion(rc, &request, 2, nullptr), 1);
    EXPECT_EQ(count(), 2);
    EXPECT_STREQ(rc->ui_shell->current->name, "sales");
    shell_document_record *sales = rc->ui_shell->current;
    const std::string none = folder + "/none.rdf";
    const doc_open_request missing{none.c_str(), 0};
    EXPECT_EQ(doc_open_completion(rc, &missing, 2, nullptr), 0);
    EXPECT_EQ(rc->ui_shell->current, sales);
    EXPECT_EQ(count(), 2);
    messages();

    // The untitled report, changed and reverted: a new empty report takes its place.
    shell_set_current_document(rc, fresh);
    defhandle *before = fresh->module;
    defobj_mark_modified(rc, before);
    g_answer_count = 0;
    EXPECT_EQ(doc_revert(rc, 0), 1);
    EXPECT_EQ(count(), 2);
    ASSERT_NE(rc->ui_shell->current, nullptr);
    EXPECT_STREQ(rc->ui_shell->current->name, "untitled");
    EXPECT_NE(rc->ui_shell->current, sales);
    for (const std::string &m : messages())
        ADD_FAILURE() << m;
    while (count() > 0) {
        shell_set_current_document(
            rc, reinterpret_cast<shell_document_record *>(calpitem(rc->ca, rc->ui_shell->documents, 0)));
        shell_close_document(rc);
    }
}

}  // namespace

namespace {

// Report properties of a report in inches: a page of no size shows 8.5 by 11; a width of 513
// inches is refused with 630 between 1 and 512; a new title alone leaves the page as it was.
TEST_F(Documents, ReportPropertiesShowALetterPageRefuseAWideOneAndChangeOnlyTheTitle)
{
    rc->program_type = 1;
    defhandle *module = defmod_new(rc, "SALES", 1);
    ASSERT_NE(module, nullptr);
    open_document(module, "SALES");
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    defhandle *layout = m->layout;
    defmem_unlock(rc, module);
    auto stored = [&](const char *column) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, layout));
        uint32_t v = 0;
        defobj_stored_int_get(rc, h, column, &v);
        defmem_unlock(rc, layout);
        return v;
    };
    {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, layout));
        defobj_stored_int_set(rc, h, "UNITS_WID", 0);
        defobj_stored_int_set(rc, h, "UNITS_HGT", 0);
        defmem_unlock(rc, layout);
    }
    const uint32_t print_width = stored("PRINT_WID");
    dlg_state *state = dlg_report_properties_open(rc);
    ASSERT_NE(state, nullptr) << messages().size();
    auto field = [&](int32_t n) { return item_find_by_number(rc, state->content, n); };
    auto text = [&](int32_t n) {
        char *t = item_field_get_text(rc, field(n));
        std::string s = t ? t : "";
        rmem_free(rc, t);
        return s;
    };
    EXPECT_EQ(text(1), "8.5");
    EXPECT_EQ(text(2), "11");

    item_field_set_text(rc, field(1), "513");
    EXPECT_EQ(state->accept_handler(state), 0);
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("630"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("512"), std::string::npos) << said[0];
    EXPECT_EQ(stored("PRINT_WID"), print_width);

    // The page as shown before, a new title: the page set-up is not touched.
    item_field_set_text(rc, field(1), "8.5");
    item_field_set_text(rc, field(13), "Sales by region");
    EXPECT_EQ(state->accept_handler(state), 1);
    EXPECT_EQ(stored("PRINT_WID"), print_width);
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, layout));
    EXPECT_EQ(l->title ? defmem_text(rc, l->title) : std::string(), "Sales by region");
    defmem_unlock(rc, layout);
    for (const std::string &said_now : messages())
        ADD_FAILURE() << said_now;
}

}  // namespace

namespace {

// The designer started with a report names it on its command line: the start-up opens it as
// the current document (a runtime program would run it instead).
TEST(DesignerStart, TheReportOnTheCommandLineOpensAsTheFirstDocument)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        start_shell_run({"brisolt", "batch=no", "paramform=no", "report=" + std::string(SAMPLES) + "/demo.rex"}, rc, tk));
    rc->program_type = 1;
    rc->ui_shell->started_with_report = 0;
    shell_start_request *request = app_start_request_create(rc);
    ASSERT_NE(request, nullptr);
    ui_event timer{};
    timer.word[0] = UIEV_TIMER;
    app_event_handler(tk, &timer, request);
    for (const std::string &m : drain_run_messages(rc))
        ADD_FAILURE() << m;
    ASSERT_NE(rc->ui_shell->current, nullptr);
    EXPECT_STREQ(rc->ui_shell->current->name, "demo");
    EXPECT_EQ(calpnitems(rc->ca, rc->ui_shell->documents), 1);
    while (rc->ui_shell->current)
        shell_close_document(rc);
    rmem_free(rc, request);
    stop_shell_run(rc, tk);
}

}  // namespace
