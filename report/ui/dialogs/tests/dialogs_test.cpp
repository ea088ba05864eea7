// The runner's dialogs over the real resource file and headless toolkit windows: values typed
// into the items and the buttons pressed as the toolkit would tell the dialog, then what the
// run's options, preferences, trace file and help library were left with.
#include <gtest/gtest.h>

#include "kolvane.h"
#include "kolvane_controls.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ca_list.h"
#include "ca_prefs.h"
#include "definition.h"
#include "definition_store.h"
#include "ros.h"
#include "dialog_items.h"
#include "help.h"
#include "odbc_sources.h"
#include "shell_fixture.h"
#include "rem.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbsh.h"

QUENDAL_ODBC_LEAKS_ARE_THE_DRIVERS

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

std::string run_command(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string slurp(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    std::string path;
    TempDir()
    {
        char name[] = "/tmp/ymbdlgXXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { run_command("rm -rf " + path); }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// A runtime run with the toolkit, window system, resource manager and shell record started as
// the shell's loop has them.
class Dialogs : public ::testing::Test {
protected:
    run_context *rc = nullptr;
    ut_context *tk = nullptr;

    void start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"brisolt", "batch=no", "paramform=no"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_NO_FATAL_FAILURE(start_shell_run(args, rc, tk));
        messages();
    }

    void TearDown() override
    {
        if (!rc)
            return;
        shell_destroy_window(rc, nullptr);
        pump();
        dlg_help_close(rc);
        prefs_release(rc);
        stop_shell_run(rc, tk);
    }

    std::vector<std::string> messages() { return drain_run_messages(rc); }

    // What the event loop would deliver next, the destruction of closed windows among it.
    void pump()
    {
        for (bool any = true; any;) {
            any = false;
            for (int list = 0; list < UIEQ_LISTS; ++list)
                while (uiezDispatchFirst(tk, list))
                    any = true;
        }
    }

    ui_view *content(int32_t kind)
    {
        pump();
        ui_window *w = shell_find_window_by_number(rc, kind);
        return w ? uiwnzContentView(w) : nullptr;
    }

    ui_view *item(int32_t kind, int32_t number)
    {
        ui_view *c = content(kind);
        return c ? item_find_by_number(rc, c, number) : nullptr;
    }

    ui_view *named(ui_view *view, const std::string &name)
    {
        for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child)) {
            ui_view_attrs a{};
            a.mask = 0x80000000u;
            a.mask2 = 0x40;
            bool same = false;
            if (uivwg(tk, child, &a) == 0) {
                same = a.name.text && name == a.name.text;
                uivwf(tk, &a);
            }
            if (same)
                return child;
            if (ui_view *below = named(child, name))
                return below;
        }
        return nullptr;
    }

    // Tells the view's own callback an event about it, as the toolkit's loop does.
    int send(ui_view *view, uint32_t code, uintptr_t value = 0)
    {
        ui_view_attrs a{};
        a.mask = 0x1;
        EXPECT_EQ(uivwg(tk, view, &a), 0);
        if (!a.callback)
            return -1;
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(view);
        e.word[2] = value;
        return a.callback(tk, &e, a.user_data);
    }

    void type(ui_view *field, const char *text)
    {
        ASSERT_NE(field, nullptr);
        item_field_set_text(rc, field, text);
    }

    void check(ui_view *box, int32_t on)
    {
        ASSERT_NE(box, nullptr);
        item_checkbox_set(rc, box, on);
        send(box, UIEV_CHECKBOX_CHANGED, uintptr_t(on));
    }

    std::string field(ui_view *view)
    {
        char *text = item_field_get_text(rc, view);
        std::string out = text ? text : "";
        fe_free_string(rc, &text);
        return out;
    }
};

// ---- Runtime settings ---------------------------------------------------------------------

TEST_F(Dialogs, RuntimeSettingsRefuseOutOfRangeNumbersAndAHalfPageSize)
{
    ASSERT_NO_FATAL_FAILURE(start({"copies=3", "arraysize=20"}));
    dlg_runtime_settings(rc);
    ASSERT_NE(content(36), nullptr);
    EXPECT_EQ(field(item(36, 53)), "3");
    EXPECT_EQ(field(item(36, 61)), "20");
    const struct {
        int32_t item;
        const char *text;
        const char *said;
    } refused[] = {
        {61, "0", "between 1 and 63"},
        {61, "64", "between 1 and 63"},
        {63, "64", "between 1 and 63"},
        {53, "10000", "between 1 and 9999"},
    };
    for (const auto &r : refused) {
        type(item(36, r.item), r.text);
        send(item(36, 101), UIEV_BUTTON_PRESSED);
        ASSERT_NE(content(36), nullptr) << r.text << ": the dialog stays open";
        const std::vector<std::string> said = messages();
        ASSERT_EQ(said.size(), 1u) << r.text;
        EXPECT_NE(said[0].find("630"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(r.said), std::string::npos) << said[0];
        type(item(36, r.item), r.item == 53 ? "" : "10");
    }
    EXPECT_EQ(rc->options->array_size, 20);
    // A width without a height is refused as a pair.
    type(item(36, 64), "8.5");
    send(item(36, 101), UIEV_BUTTON_PRESSED);
    ASSERT_NE(content(36), nullptr);
    std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("790"), std::string::npos) << said[0];
    // Both given, everything stores and the dialog closes; empty copies store -1.
    type(item(36, 65), "11");
    send(item(36, 101), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(36), nullptr);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(rc->options->copies, -1);
    EXPECT_EQ(rc->options->array_size, 10);
    EXPECT_EQ(rc->options->page_width, 85000);
    EXPECT_EQ(rc->options->page_height, 110000);
    // Shown again, copies are empty and the page size has its four decimals.
    dlg_runtime_settings(rc);
    EXPECT_EQ(field(item(36, 53)), "");
    EXPECT_EQ(field(item(36, 64)), "8.5");
    send(item(36, 100), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(36), nullptr);
}

TEST_F(Dialogs, RuntimeSettingsChoicesMapToTheirCodes)
{
    ASSERT_NO_FATAL_FAILURE(start({"destype=file", "orientation=landscape"}));
    dlg_runtime_settings(rc);
    EXPECT_EQ(item_poplist_get_index(rc, item(36, 50)), 2);
    EXPECT_EQ(item_poplist_get_index(rc, item(36, 57)), 2);
    EXPECT_EQ(item_poplist_get_index(rc, item(36, 59)), 0);
    item_poplist_set_index(rc, item(36, 50), 3);
    item_poplist_set_index(rc, item(36, 57), 0);
    item_poplist_set_index(rc, item(36, 66), 1);
    const int32_t buffers = rc->options->buffers;
    send(item(36, 101), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(rc->options->destype, 22053);
    EXPECT_EQ(rc->options->orientation, 0) << "not set stores 0";
    EXPECT_EQ(rc->options->onsuccess, 25120);
    EXPECT_EQ(rc->options->buffers, buffers);
    EXPECT_EQ(dlg_buffers_changed(rc), 0) << "the same buffers leave the word as it was";
    // A destination the list does not offer shows the first entry and stores 0.
    rc->options->destype = 22054;
    dlg_runtime_settings(rc);
    EXPECT_EQ(item_poplist_get_index(rc, item(36, 50)), 0);
    type(item(36, 62), "100");
    send(item(36, 101), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(rc->options->destype, 0);
    EXPECT_EQ(dlg_buffers_changed(rc), 1);
}

// ---- Preferences -----------------------------------------------------------------------------

// The stored preferences as a fresh run reads them: flags, unit, gaps, first mask list.
std::string read_back_in_child(const std::string &folder)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        setenv("CA_UPREFS", folder.c_str(), 1);
        std::vector<std::string> args{"brisolt", "batch=no"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        run_context *rc = nullptr;
        std::string out = "no run";
        if (run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, 2, argv.data(), &rc) == 1 && prefs_load(rc)) {
            run_preferences *p = prefs_of_run(rc);
            char line[200];
            std::snprintf(line, sizeof line, "%x %u %d %d %d %d", p->flags & ~0x400000u, p->unit, p->margins[0],
                          p->margins[1], p->margins[2], p->margins[3]);
            out = line;
            for (int32_t i = 0; i < calpnitems(rc->ca, p->number_masks); ++i)
                out += std::string(" ") + reinterpret_cast<const char *>(calpitem(rc->ca, p->number_masks, i));
            prefs_release(rc);
        }
        if (rc)
            run_cleanup(rc, nullptr, 0);
        (void)!write(pipe_ends[1], out.data(), out.size());
        _exit(0);
    }
    close(pipe_ends[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

TEST_F(Dialogs, PreferencesCheckGapsAndAreStoredForTheNextRun)
{
    TempDir dir;
    setenv("CA_UPREFS", dir.path.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(prefs_load(rc), 1);
    run_preferences *p = prefs_of_run(rc);
    calpinsert(rc->ca, p->number_masks, -2, reinterpret_cast<uintptr_t>(rmem_strdup(rc, "999.99")));
    dlg_preferences(rc);
    ui_view *page = content(45);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(messages().empty());
    // The check-box rule: "all" clears the three kinds, a kind clears "all".
    check(named(page, "reports"), 1);
    check(named(page, "quarro"), 1);
    check(named(page, "all"), 1);
    EXPECT_EQ(item_checkbox_get(rc, named(page, "reports")), 0);
    EXPECT_EQ(item_checkbox_get(rc, named(page, "quarro")), 0);
    check(named(page, "queries"), 1);
    EXPECT_EQ(item_checkbox_get(rc, named(page, "all")), 0);
    // Gaps: 9999 is the largest accepted; 10000, -1 and a word are refused.
    for (const char *bad : {"10000", "-1", "wide"}) {
        type(named(page, "default_vgap"), bad);
        send(item(45, 101), UIEV_BUTTON_PRESSED);
        ASSERT_NE(content(45), nullptr) << bad;
        EXPECT_EQ(messages().size(), 1u) << bad;
    }
    type(named(page, "default_vgap"), "9999");
    type(named(page, "default_hgap"), "0.25");
    check(named(page, "disable_quarro"), 1);
    item_poplist_set_index(rc, named(page, "unit_of_meas"), 0);
    item_poplist_set_index(rc, named(page, "object_access"), 1);
    send(item(45, 101), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(45), nullptr);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(p->flags & PREFS_CHANGED);
    EXPECT_EQ(p->flags & 0x1, 0x1u);
    EXPECT_EQ(p->flags & 0x40, 0x40u);
    EXPECT_EQ(p->flags & 0x200, 0u);
    EXPECT_EQ(p->flags & 0xC00, 0x400u);
    EXPECT_EQ(p->unit, 2);
    EXPECT_EQ(p->margins[0], 2500);
    EXPECT_EQ(p->margins[1], 99990000);
    const uint32_t flags = p->flags & ~PREFS_CHANGED;
    prefs_release(rc);
    // Every key from 11000 to 11024 the store keeps went into the user's file.
    const std::string written = slurp(dir.file("cauprefs.zqn"));
    for (int32_t key = 11000; key <= 11024; ++key) {
        if (key == 11017)
            continue;
        EXPECT_NE(written.find(msg_text(rc, key)), std::string::npos) << key << "\n" << written;
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "%x 2 2500 99990000 0 0 999.99", flags);
    EXPECT_EQ(read_back_in_child(dir.path), expected);
    unsetenv("CA_UPREFS");
}

TEST_F(Dialogs, PreferencesOkWithoutAChangeStillMarksThemChanged)
{
    TempDir dir;
    setenv("CA_UPREFS", dir.path.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(prefs_load(rc), 1);
    prefs_of_run(rc)->unit = 3;  // not one the page offers: shown as the first, stored as 2
    dlg_preferences(rc);
    EXPECT_EQ(item_poplist_get_index(rc, named(content(45), "unit_of_meas")), 0);
    send(item(45, 101), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(45), nullptr);
    EXPECT_TRUE(prefs_of_run(rc)->flags & PREFS_CHANGED);
    EXPECT_EQ(prefs_of_run(rc)->unit, 2);
    unsetenv("CA_UPREFS");
}

// A runtime item refused after the page's gaps passed: the page is taken only with the second
// OK, whose values are read again from the items.
TEST_F(Dialogs, PreferencesRefusedByARuntimeItemTakeThePageOnTheNextOk)
{
    TempDir dir;
    setenv("CA_UPREFS", dir.path.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(start());
    dlg_preferences(rc);
    ui_view *page = content(45);
    ASSERT_NE(page, nullptr);
    type(named(page, "default_hgap"), "1.5");
    item_poplist_set_index(rc, named(page, "unit_of_meas"), 2);
    type(item(45, 61), "64");
    send(item(45, 101), UIEV_BUTTON_PRESSED);
    ASSERT_NE(content(45), nullptr);
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_FALSE(prefs_of_run(rc)->flags & PREFS_CHANGED);
    type(item(45, 61), "63");
    send(item(45, 101), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(45), nullptr);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(rc->options->array_size, 63);
    EXPECT_EQ(prefs_of_run(rc)->margins[0], 15000);
    EXPECT_EQ(prefs_of_run(rc)->unit, 4);
    unsetenv("CA_UPREFS");
}

// ---- Trace settings ---------------------------------------------------------------------------

TEST_F(Dialogs, TraceSettingsReplaceEmptiesTheFileOnApply)
{
    TempDir dir;
    const std::string trace = dir.file("run.trc");
    std::ofstream(trace) << "an older trace\n";
    ASSERT_NO_FATAL_FAILURE(start());
    dlg_trace_settings(rc);
    ASSERT_NE(content(43), nullptr);
    // No options and no file: "all" is shown.
    EXPECT_EQ(item_checkbox_get(rc, item(43, 9)), 1);
    check(item(43, 4), 1);
    EXPECT_EQ(item_checkbox_get(rc, item(43, 9)), 0);
    check(item(43, 9), 1);
    for (int32_t n = 2; n <= 8; ++n)
        EXPECT_EQ(item_checkbox_get(rc, item(43, n)), 0) << n;
    check(item(43, 9), 0);
    check(item(43, 2), 1);
    check(item(43, 7), 1);
    type(item(43, 0), trace.c_str());
    item_poplist_set_index(rc, item(43, 1), 1);
    send(item(43, 102), UIEV_BUTTON_PRESSED);
    ASSERT_NE(content(43), nullptr) << "Apply keeps the dialog";
    EXPECT_TRUE(messages().empty());
    ASSERT_NE(rc->trace, nullptr);
    EXPECT_EQ(rc->trace->mode, 2);
    EXPECT_EQ(rc->trace->options & 0x7F, 1 | 32);
    EXPECT_EQ(slurp(trace).find("an older trace"), std::string::npos);
    // A file that cannot be opened keeps the dialog with 719.
    type(item(43, 0), (dir.path + "/no/such/folder/t.trc").c_str());
    send(item(43, 101), UIEV_BUTTON_PRESSED);
    EXPECT_NE(content(43), nullptr);
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("719"), std::string::npos) << said[0];
    send(item(43, 100), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(43), nullptr);
}

// ---- About and help ---------------------------------------------------------------------

std::string text_of(run_context *rc, ui_view *view)
{
    char *text = view ? item_text_get(rc, view) : nullptr;
    std::string out = text ? text : "";
    fe_free_string(rc, &text);
    return out;
}

TEST_F(Dialogs, AboutShowsTheDatabaseVersionOnlyWhenConnected)
{
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(start());
    dlg_about(rc);
    ASSERT_NE(content(34), nullptr);
    EXPECT_EQ(text_of(rc, item(34, 5)), "");
    EXPECT_NE(text_of(rc, item(34, 0)).find("Server Release"), std::string::npos) << text_of(rc, item(34, 0));
    send(item(34, 1), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(34), nullptr);

    const std::string db = dir.file("about.db");
    run_command("sqlite3 " + db + " 'create table t(a)'");
    const std::string version = run_command("sqlite3 " + db + " 'select sqlite_version()'");
    ASSERT_FALSE(version.empty());
    ASSERT_EQ(fe_logon(rc, ("quendal@" + db).c_str()), 1) << messages().size();
    dlg_about(rc);
    EXPECT_NE(text_of(rc, item(34, 5)).find(version), std::string::npos) << text_of(rc, item(34, 5));
    send(item(34, 1), UIEV_BUTTON_PRESSED);
    fe_logoff(rc);

    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg || !*pg)
        return;
    std::string server = run_command(std::string("psql '") + pg + "' -tAc 'SHOW server_version'");
    server = server.substr(0, server.find(' '));
    ASSERT_FALSE(server.empty());
    ASSERT_EQ(fe_logon(rc, (std::string("quendal@pg:") + pg).c_str()), 1);
    dlg_about(rc);
    EXPECT_NE(text_of(rc, item(34, 5)).find(server), std::string::npos) << text_of(rc, item(34, 5));
    send(item(34, 1), UIEV_BUTTON_PRESSED);
    fe_logoff(rc);
}

TEST_F(Dialogs, HelpTopicsReachTheHelpLibrary)
{
    ASSERT_NO_FATAL_FAILURE(start());
    char topic[32];
    const struct {
        const char *text, *topic;
    } numbers[] = {{"KVX-00123: no", "123"}, {"none", ""}, {"a 7b 9", "7"}, {"000", ""}};
    for (const auto &n : numbers) {
        help_topic_from_text(rc, n.text, topic, sizeof topic);
        EXPECT_STREQ(topic, n.topic) << n.text;
    }
    EXPECT_EQ(dlg_message_help(rc, 20110, nullptr, 1), 0);
    EXPECT_EQ(dlg_message_help(rc, 630, nullptr, 1), 1);
    const int32_t before = hemcount();
    help_contents(rc);
    if (hemcount() == before) {
        // No help file installed: the user is told so.
        const std::vector<std::string> said = messages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("544"), std::string::npos) << said[0];
        return;
    }
    EXPECT_STREQ(hemshown(before), "_CONTENTS");
    ui_window *w = uiwnzCreatePopup(tk, 2, "window", 200, 100);
    ASSERT_EQ(shell_open_window(rc, w, 252, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
    rc->ui_shell->active_window = w;
    help_on_window(rc, nullptr, nullptr);
    EXPECT_STREQ(hemshown(before + 1), "252window");
    EXPECT_EQ(dlg_message_help(rc, 0, "KVX-00123: x", 0), 1);
    EXPECT_STREQ(hemshown(before + 2), "123");
}

TEST(MessageCode, ThePrefixIsTheCodeFormatBeforeItsNumber)
{
    std::vector<std::string> args{"brisolt", "batch=yes"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, 2, argv.data(), &rc), 1);
    // The prefix is the code format's text before its number, cut at ten characters.
    char prefix[32];
    msg_code_prefix(rc, prefix, sizeof prefix);
    EXPECT_GT(std::strlen(prefix), 0u);
    EXPECT_EQ(std::string(msg_text(rc, 3324)).rfind(prefix, 0), 0u) << prefix;
    EXPECT_EQ(msg_text_has_code(rc, "Report error 12: x"), 1);
    EXPECT_EQ(msg_text_has_code(rc, "nothing here"), 0);
    run_cleanup(rc, nullptr, 0);
}

// ---- Value bindings and the common callback ---------------------------------------------------

TEST_F(Dialogs, BindingsShowReadAndFreeTheirValues)
{
    ASSERT_NO_FATAL_FAILURE(start());
    dlg_runtime_settings(rc);
    const char *texts[] = {"one", "two", "three"};
    dlg_value_record *record = dlg_value_record_create(rc, texts, 3, 2);
    dlg_binding *pop = dlg_item_binding_create(rc, item(36, 58), DLG_ITEM_POPLIST, record, 7);
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(item_poplist_get_index(rc, item(36, 58)), 2);
    int32_t on = 1;
    dlg_binding *box = dlg_item_binding_create(rc, item(36, 70), DLG_ITEM_CHECKBOX, &on, 5);
    EXPECT_EQ(item_checkbox_get(rc, item(36, 70)), 1);
    // A field bound to no text keeps what it shows.
    type(item(36, 51), "kept");
    dlg_binding *empty = dlg_item_binding_create(rc, item(36, 51), DLG_ITEM_FIELD, nullptr, 4);
    EXPECT_EQ(field(item(36, 51)), "kept");
    item_poplist_set_index(rc, item(36, 58), 1);
    item_checkbox_set(rc, item(36, 70), 0);
    dlg_binding *all[3] = {pop, box, empty};
    EXPECT_EQ(dlg_read_bindings(rc, all, 3), 0);
    EXPECT_EQ(record->selected, 1);
    EXPECT_STREQ(record->selected_text, "two");
    EXPECT_EQ(box->value, 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(empty->value), "kept");
    EXPECT_EQ(dlg_free_bindings(rc, all, 3), 0);
    for (dlg_binding *b : all) {
        EXPECT_EQ(b->value, 0);
        rmem_free(rc, b);
    }
    send(item(36, 100), UIEV_BUTTON_PRESSED);
}

int32_t refuse(dlg_state *)
{
    return 0;
}

TEST_F(Dialogs, ApplyRefusedAndRadioOutsideEveryGroupChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The trace window's items under a state of the test's own: no change tracking between.
    dlg_state *state = dlg_state_create(rc);
    ASSERT_NE(state, nullptr);
    state->window = shell_load_resource_window(rc, "ymbwtr");
    ASSERT_NE(state->window, nullptr);
    state->content = uiwnzContentView(state->window);
    state->accept_handler = refuse;
    state->ok_item = 101;
    state->apply_item = 102;
    state->cancel_item = 100;
    // Two overlapping groups: the first in the array takes the button.
    state->radio_groups = static_cast<dlg_radio_group *>(rmem_alloc(rc, sizeof(dlg_radio_group) * 2));
    state->radio_groups[0] = {2, 5, 2};
    state->radio_groups[1] = {4, 8, 8};
    state->radio_count = 2;
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    ASSERT_EQ(shell_open_window(rc, state->window, 43, nullptr, nullptr, 0, dlg_detach_item_listeners, state, nullptr,
                                nullptr), 0);
    send(item(43, 7), UIEV_RADIO_CHECKED);
    EXPECT_EQ(state->radio_groups[0].selected, 2);
    EXPECT_EQ(state->radio_groups[1].selected, 7);
    send(item(43, 4), UIEV_RADIO_CHECKED);
    EXPECT_EQ(state->radio_groups[0].selected, 4);
    EXPECT_EQ(state->radio_groups[1].selected, 7);
    send(item(43, 0), UIEV_RADIO_CHECKED);
    EXPECT_EQ(state->radio_groups[0].selected, 4);
    item_set_enabled(tk, item(43, 102), 0);
    send(item(43, 102), UIEV_BUTTON_PRESSED);
    EXPECT_NE(content(43), nullptr);
    EXPECT_EQ(item_is_enabled(tk, item(43, 102)), 0) << "a refused Apply leaves the buttons";
    send(item(43, 101), UIEV_BUTTON_PRESSED);
    EXPECT_NE(content(43), nullptr) << "OK refused keeps the dialog";
    send(item(43, 100), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(43), nullptr);
    EXPECT_TRUE(messages().empty());
}

// ---- Text import and export -------------------------------------------------------------------

TEST_F(Dialogs, TextExportAndImportRoundTripAFile)
{
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(start());
    dlg_about(rc);
    ui_view *edit = item(34, 0);
    ASSERT_NE(edit, nullptr);
    const std::string text = "first line\nsecond line\n\nlast";
    item_text_set(rc, edit, text.c_str());
    const std::string out = dir.file("out.txt");
    dlg_file_item data{0, 0, edit};
    dlg_chosen_name chosen{out.c_str(), 0};
    // Nothing selected: the whole text is written.
    EXPECT_EQ(dlg_file_result_to_text_item(rc, &chosen, 2, &data), 1);
    const std::string copy = dir.file("copy.txt");
    std::ofstream(copy) << text;
    EXPECT_EQ(run_command("cmp " + out + " " + copy + " && echo same"), "same") << slurp(out);
    // Read back into an emptied item, the text is the same.
    item_text_set(rc, edit, "");
    dlg_file_item into{0, 0, edit};
    EXPECT_EQ(dlg_file_result_to_file_item(rc, &chosen, 2, &into), 1);
    EXPECT_EQ(text_of(rc, edit), text);
    // A file that cannot be read is 101.
    dlg_chosen_name missing{"/nonexistent/in.txt", 0};
    EXPECT_EQ(dlg_file_result_to_file_item(rc, &missing, 2, &into), 0);
    const std::vector<std::string> said = messages();
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("101"), std::string::npos) << said.back();
    // Import and export refuse a window without a focused text item.
    item_import_text_file(rc, nullptr);
    item_export_text_file(rc, nullptr);
    const std::vector<std::string> refused = messages();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_NE(refused[0].find("533"), std::string::npos) << refused[0];
    EXPECT_NE(refused[1].find("534"), std::string::npos) << refused[1];
    send(item(34, 1), UIEV_BUTTON_PRESSED);
}

// ---- Find and replace ------------------------------------------------------------------------

TEST_F(Dialogs, FindButtonsWaitForTheFirstCharacter)
{
    ASSERT_NO_FATAL_FAILURE(start());
    dlg_find_replace(rc);
    ASSERT_NE(content(35), nullptr);
    for (int32_t n : {100, 101, 102})
        EXPECT_EQ(item_is_enabled(tk, item(35, n)), 0) << n;
    EXPECT_EQ(item_is_enabled(tk, item(35, 103)), 1);
    type(item(35, 0), "E");
    send(item(35, 0), UIEV_FIELD_CHANGED);
    for (int32_t n : {100, 101, 102})
        EXPECT_EQ(item_is_enabled(tk, item(35, n)), 1) << n;
    type(item(35, 0), "");
    send(item(35, 0), UIEV_FIELD_CHANGED);
    EXPECT_EQ(item_is_enabled(tk, item(35, 100)), 0);
    // Without a window to search in, Find says so.
    type(item(35, 0), "x");
    send(item(35, 0), UIEV_FIELD_CHANGED);
    send(item(35, 100), UIEV_BUTTON_PRESSED);
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("614"), std::string::npos) << said[0];
    send(item(35, 103), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(35), nullptr);
}

// ---- Object properties by number -------------------------------------------------------------

class Properties : public ::testing::Test {
protected:
    run_context *rc = nullptr;
    defhandle *module = nullptr;

    void SetUp() override
    {
        std::vector<std::string> args{"brisolt", "batch=yes"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, 2, argv.data(), &rc), 1);
        module = defmod_new(rc, "props", 1);
        ASSERT_NE(module, nullptr);
        rc->current_module = module;
    }
    void TearDown() override
    {
        rc->current_module = nullptr;
        defmod_free(rc, module);
        run_cleanup(rc, nullptr, 0);
    }
    defhandle *object(int32_t kind)
    {
        defhandle *made = nullptr;
        defobj_create(rc, module, kind, &made);
        EXPECT_NE(made, nullptr);
        return made;
    }
    int32_t get(defhandle *o, int32_t number)
    {
        int32_t value = -99;
        EXPECT_EQ(dlg_get_object_property(rc, o, number, &value), 1);
        return value;
    }
    uint32_t flags(defhandle *o)
    {
        auto *h = static_cast<defobj_header *>(defobj_lock_parts(rc, o));
        const uint32_t f = h->format_flags;
        defobj_unlock_parts(rc, o);
        return f;
    }
};

TEST_F(Properties, FlagPropertiesRoundTripByIndex)
{
    defhandle *field = object(DEFK_FIELD);
    for (int32_t number : {11, 12})
        for (int32_t index = 0; index < 4; ++index) {
            ASSERT_EQ(dlg_set_object_property(rc, field, number, index), 1);
            EXPECT_EQ(get(field, number), index) << number;
        }
    EXPECT_EQ(dlg_set_object_property(rc, field, 13, 4), 1);
    EXPECT_EQ(flags(field) & 0x1F00, 0x100u);
    EXPECT_EQ(get(field, 13), 4);
    EXPECT_EQ(dlg_set_object_property(rc, field, 13, 3), 1);
    EXPECT_EQ(flags(field) & 0x10001F00, 0x10000000u);
    EXPECT_EQ(get(field, 13), 3);
    EXPECT_EQ(get(field, 24), 1) << "read from the same bit";
    EXPECT_EQ(dlg_set_object_property(rc, field, 15, 1), 1);
    EXPECT_EQ(flags(field) & 0x10000, 0x10000u);
    EXPECT_EQ(get(field, 1), 13);
    // A text property is a copy of the object's text.
    ASSERT_EQ(dlg_set_object_property(rc, field, 401, reinterpret_cast<intptr_t>("999.99")), 1);
    char *mask = nullptr;
    ASSERT_EQ(dlg_get_object_property(rc, field, 401, &mask), 1);
    EXPECT_STREQ(mask, "999.99");
    fe_free_string(rc, &mask);
}

TEST_F(Properties, KindsWithoutAPropertyReadItsDefaultAndKeepTheirFields)
{
    defhandle *frame = object(DEFK_FRAME);
    EXPECT_EQ(get(frame, 22), 4);
    const uint32_t before = flags(frame);
    EXPECT_EQ(dlg_set_object_property(rc, frame, 22, 1), 1);
    EXPECT_EQ(get(frame, 22), 4);
    EXPECT_EQ(flags(frame), before);
    EXPECT_EQ(get(frame, 1), 11);
    EXPECT_EQ(get(frame, 2), -99) << "property 2 reads nothing";
    // Print direction: each code written reads back, bit 0x1000 kept.
    EXPECT_EQ(dlg_set_object_property(rc, frame, 305, 1), 1);
    for (int32_t code = 0; code < 4; ++code) {
        EXPECT_EQ(dlg_set_object_property(rc, frame, 301, code), 1);
        int16_t read = -1;
        EXPECT_EQ(dlg_get_object_property(rc, frame, 301, &read), 1);
        EXPECT_EQ(read, code);
        EXPECT_EQ(get(frame, 305), 1);
    }
    EXPECT_EQ(get(frame, 1), 12) << "a frame with a direction is a repeating frame";
    // Boilerplate alignment keeps its low nibble.
    defhandle *text = object(DEFK_BOILERPLATE);
    EXPECT_EQ(dlg_set_object_property(rc, text, 22, 2), 1);
    EXPECT_EQ(get(text, 22), 2);
    EXPECT_EQ(get(text, 1), 9);
    EXPECT_EQ(dlg_set_object_property(rc, text, 1, 5), 1);
    EXPECT_EQ(get(text, 1), 5) << "a line";
    // A button's source changes only when it has one.
    defhandle *button = object(DEFK_BUTTON);
    EXPECT_EQ(dlg_set_object_property(rc, button, 805, 42), 1);
    EXPECT_EQ(get(button, 805), 0);
    EXPECT_EQ(dlg_set_object_property(rc, button, 800, 1), 1);
    EXPECT_EQ(get(button, 800), 1);
    EXPECT_EQ(dlg_set_object_property(rc, button, 805, 42), 1);
    EXPECT_EQ(get(button, 805), 42);
}

}  // namespace

// ---- Conversion dialog --------------------------------------------------------------------

namespace {

std::vector<std::string> g_alerts;

int32_t record_alert(run_context *, int32_t, const char *text, const int32_t *, int32_t)
{
    g_alerts.push_back(text ? text : "");
    return 1;  // Yes to an overwrite question, OK otherwise
}

// Every table of a SQLite file with its row count, as sqlite3 counts them.
std::string table_counts(const std::string &db)
{
    std::string out;
    std::istringstream tables(
        run_command("sqlite3 '" + db + "' \"select name from sqlite_master where type='table' order by name\""));
    for (std::string table; std::getline(tables, table);)
        out += table + "=" + run_command("sqlite3 '" + db + "' 'select count(*) from \"" + table + "\"'") + "\n";
    return out;
}

}  // namespace

class Conversion : public Dialogs {
protected:
    TempDir dir;
    std::string db;
    run_dialog_services services{};

    void SetUp() override
    {
        db = dir.file("defs.db");
        std::fclose(std::fopen(db.c_str(), "w"));
        ASSERT_NO_FATAL_FAILURE(start());
        g_alerts.clear();
        services.alert = record_alert;
        rc->dialogs = &services;
    }
    void TearDown() override
    {
        if (rc)
            rc->dialogs = nullptr;
        Dialogs::TearDown();
    }
    // The definition tables in the SQLite file, as an installation makes them.
    void install_tables()
    {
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
        EXPECT_EQ(defdb_install_tables(tk, st, static_cast<upi_logon_area *>(rc->database), &failed), 1) << failed;
        roscls(tk, st);
    }
    // One conversion typed into the dialog: source and destination kinds by pop-list index.
    void convert(int32_t from, const std::string &source, int32_t to, const std::string &destination)
    {
        item_poplist_set_index(rc, item(39, 201), from);
        type(item(39, 202), source.c_str());
        item_poplist_set_index(rc, item(39, 203), to);
        type(item(39, 204), destination.c_str());
        item_poplist_set_index(rc, item(39, 404), 0);
        type(item(39, 205), dir.file("conv.log").c_str());
        g_alerts.clear();
        send(item(39, 100), UIEV_BUTTON_PRESSED);
        for (const std::string &m : messages())
            ADD_FAILURE() << source << " -> " << destination << ": " << m;
        ASSERT_EQ(g_alerts.size(), 1u) << source << " -> " << destination;
        EXPECT_NE(g_alerts[0].find("complete"), std::string::npos) << g_alerts[0];
        ASSERT_NE(content(39), nullptr) << "the dialog stays open for the next conversion";
        EXPECT_EQ(field(item(39, 202)), "") << "and is reset";
        EXPECT_EQ(item_poplist_get_index(rc, item(39, 203)), 2);
    }
};

TEST_F(Conversion, AReportGoesFromSqliteToATextFileAndBackUnchanged)
{
    ASSERT_NO_FATAL_FAILURE(install_tables());
    ASSERT_NE(dlg_convert_open(rc, nullptr, nullptr), nullptr);
    ASSERT_NE(content(39), nullptr);

    // Nothing to convert: 1950, the dialog stays and nothing is converted.
    send(item(39, 100), UIEV_BUTTON_PRESSED);
    std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("1950"), std::string::npos) << said[0];
    EXPECT_TRUE(g_alerts.empty());
    ASSERT_NE(content(39), nullptr);

    // The sample report into the database, then out to a text file and back over itself.
    ASSERT_NO_FATAL_FAILURE(convert(2, std::string(SAMPLES) + "/demo.rex", 0, "DEMO"));
    const std::string stored = table_counts(db);
    EXPECT_NE(stored.find("=1\n"), std::string::npos) << stored;
    // A text file names the module by its file name, so both copies are demo.rex.
    mkdir(dir.file("one").c_str(), 0700);
    mkdir(dir.file("two").c_str(), 0700);
    ASSERT_NO_FATAL_FAILURE(convert(0, "DEMO", 3, dir.file("one/demo.rex")));
    ASSERT_NO_FATAL_FAILURE(convert(2, dir.file("one/demo.rex"), 0, "DEMO"));
    EXPECT_EQ(table_counts(db), stored) << "every definition table holds as many rows as before";
    ASSERT_NO_FATAL_FAILURE(convert(0, "DEMO", 3, dir.file("two/demo.rex")));
    // Storing stamps the module's modification time; everything else comes back as it was.
    auto unstamped = [&](const std::string &file) {
        std::istringstream in(slurp(file));
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (line.find("MOD_DATE") == std::string::npos)
                out += line + "\n";
        return out;
    };
    const std::string one = unstamped(dir.file("one/demo.rex"));
    EXPECT_GT(one.size(), 1000u);
    EXPECT_EQ(unstamped(dir.file("two/demo.rex")), one) << "the report read back from the database is the one stored";
    EXPECT_NE(slurp(dir.file("conv.log")).find("DEMO"), std::string::npos) << "each conversion is logged";
    send(item(39, 102), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(39), nullptr);
}

TEST_F(Conversion, ItemsFollowTheModuleTypeAndTheUnit)
{
    ASSERT_NE(dlg_convert_open(rc, nullptr, nullptr), nullptr);
    ui_view *form_width = item(39, 403), *form_height = item(39, 503);
    ASSERT_NE(form_width, nullptr);
    // Character cells fix the form at 80 by 24; another unit frees and empties it again.
    item_poplist_set_index(rc, item(39, 401), 2);
    send(item(39, 401), UIEV_POPLIST_VALUE, 2);
    EXPECT_EQ(field(form_width), "80");
    EXPECT_EQ(field(form_height), "24");
    ui_view_attrs a{};
    a.mask = 0x1000;
    ASSERT_EQ(uivwg(tk, form_width, &a), 0);
    EXPECT_EQ(a.enabled, 0);
    item_poplist_set_index(rc, item(39, 401), 3);
    send(item(39, 401), UIEV_POPLIST_VALUE, 3);
    EXPECT_EQ(field(form_width), "");
    ASSERT_EQ(uivwg(tk, form_width, &a), 0);
    EXPECT_NE(a.enabled, 0);
    // Switching the module type empties both name texts, also to the same type again.
    for (int32_t type : {1, 1, 0}) {
        this->type(item(39, 202), "A");
        this->type(item(39, 204), "B");
        item_poplist_set_index(rc, item(39, 200), type);
        send(item(39, 200), UIEV_POPLIST_VALUE, uintptr_t(type));
        EXPECT_EQ(field(item(39, 202)), "") << type;
        EXPECT_EQ(field(item(39, 204)), "") << type;
    }
    // Chosen names are quoted as the list parser needs them.
    ui_view *names = item(39, 204);
    const struct {
        const char *name, *text;
    } chosen[] = {
        {"plain.rex", "plain.rex"},
        {"a,b.rex", "plain.rex, \"a,b.rex\""},
        {"say \"hi\".rex", "plain.rex, \"a,b.rex\", 'say \"hi\".rex'"},
        {"", "plain.rex, \"a,b.rex\", 'say \"hi\".rex'"},
    };
    for (const auto &c : chosen) {
        EXPECT_EQ(dlg_convert_add_name(rc, names, c.name), 1);
        EXPECT_EQ(field(names), c.text) << c.name;
    }
    send(item(39, 102), UIEV_BUTTON_PRESSED);
}

TEST_F(Conversion, TheConvertersRequestFillsTheDialogWithinItsLimits)
{
    rc->program_type = 3;
    conv_request request{};
    request.source_kind = 3;
    request.destination_kind = 1;
    request.unit = 3;
    request.page_width = 85000;
    request.overwrite = 4;
    request.sources = calpcreate(rc->ca, 0, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        char name[21];
        std::snprintf(name, sizeof name, "REPORT_%013d", i);
        names.push_back(name);
        calpinsert(rc->ca, request.sources, -2, reinterpret_cast<uintptr_t>(names.back().c_str()));
    }
    ASSERT_NE(dlg_convert_open(rc, &request, nullptr), nullptr);
    const std::string sources = field(item(39, 202));
    EXPECT_LE(sources.size(), 511u);
    EXPECT_EQ(sources.substr(0, 41), names[0] + "," + names[1]);
    EXPECT_EQ(sources.size(), 24u * 21 - 1) << "the 24 names that fit, each after its comma";
    EXPECT_EQ(item_poplist_get_index(rc, item(39, 201)), 2);
    EXPECT_EQ(item_poplist_get_index(rc, item(39, 203)), 0);
    EXPECT_EQ(item_poplist_get_index(rc, item(39, 401)), 2);
    EXPECT_EQ(item_poplist_get_index(rc, item(39, 404)), 3);
    EXPECT_EQ(field(item(39, 402)), "8.5");
    EXPECT_EQ(field(item(39, 403)), "80");
    EXPECT_EQ(field(item(39, 503)), "24");
    calpdestroy(rc->ca, request.sources);
    send(item(39, 102), UIEV_BUTTON_PRESSED);
    rc->program_type = 2;
}

// ---- Comment viewer -----------------------------------------------------------------------

TEST_F(Dialogs, TheCommentViewerShowsTheRunningReportsCommentAndNothingWithoutAModule)
{
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(dlg_module_comment_open(rc), nullptr) << "no current module: nothing";
    EXPECT_EQ(content(32), nullptr);
    EXPECT_TRUE(messages().empty());

    defhandle *module = defmod_new(rc, "SALES", 1);
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    ASSERT_NE(dlg_module_comment_open(rc), nullptr);
    ASSERT_NE(content(32), nullptr);
    char *shown = item_text_get(rc, item(32, 0));
    EXPECT_STREQ(shown, "") << "a module without a comment shows an empty text";
    fe_free_string(rc, &shown);
    send(item(32, 100), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(32), nullptr) << "Close ends it";

    defhandle *comment = nullptr;
    defobj_create(rc, module, DEFK_COMMENT, &comment);
    ASSERT_NE(comment, nullptr);
    auto *text = static_cast<defobj_text *>(defmem_lock(rc, comment));
    text->text = defmem_strdup(rc, "Quarterly sales by region.\nFigures in thousands.");
    defmem_unlock(rc, comment);
    static_cast<defobj_header *>(defmem_lock(rc, module))->comment = comment;
    defmem_unlock(rc, module);
    ASSERT_NE(dlg_module_comment_open(rc), nullptr);
    shown = item_text_get(rc, item(32, 0));
    EXPECT_STREQ(shown, "Quarterly sales by region.\nFigures in thousands.");
    fe_free_string(rc, &shown);
    send(item(32, 100), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(32), nullptr);
    EXPECT_TRUE(messages().empty());
    rc->current_module = nullptr;
    defmod_free(rc, module);
}

// The access list of a module: names typed are taken in upper case at their place in order, a
// name differing only in case is refused with 632, a selection fills the field, two selected
// clear an untyped field with Add off and Remove on, and OK stores the list in the module.
TEST_F(Dialogs, TheAccessListKeepsItsNamesInOrderRefusesDuplicatesAndIsStoredOnOk)
{
    ASSERT_NO_FATAL_FAILURE(start());
    dlg_name_list(rc);
    EXPECT_EQ(content(15), nullptr) << "no current module: nothing";
    EXPECT_TRUE(messages().empty());
    defhandle *module = defmod_new(rc, "SALES", 1);
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    dlg_name_list(rc);
    ASSERT_NE(content(15), nullptr);
    ui_view *list = item(15, 0), *field = item(15, 1), *add = item(15, 100), *remove = item(15, 101);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(add, nullptr);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(item_is_enabled(tk, add), 0);
    EXPECT_EQ(item_is_enabled(tk, remove), 0) << "an empty list has nothing to remove";
    auto names = [&] {
        char **texts = nullptr;
        int32_t count = 0;
        item_textlist_get_items(rc, list, &texts, &count);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i) {
            out.push_back(texts[i]);
            fe_free_string(rc, &texts[i]);
        }
        rmem_free(rc, texts);
        return out;
    };
    for (const char *name : {"scott", "adams", "Miller"}) {
        type(field, name);
        send(field, UIEV_FIELD_CHANGED);
        EXPECT_EQ(item_is_enabled(tk, add), 1) << name;
        send(add, UIEV_BUTTON_PRESSED);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"ADAMS", "MILLER", "SCOTT"}));
    EXPECT_TRUE(messages().empty());
    type(field, "Scott");
    send(field, UIEV_FIELD_CHANGED);
    send(add, UIEV_BUTTON_PRESSED);
    std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("632"), std::string::npos) << said[0];
    EXPECT_EQ(names().size(), 3u);
    char *kept = item_field_get_text(rc, field);
    EXPECT_STREQ(kept, "Scott") << "the refused name stays to be corrected";
    fe_free_string(rc, &kept);
    type(field, "1x");
    send(field, UIEV_FIELD_CHANGED);
    send(add, UIEV_BUTTON_PRESSED);
    said = messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("633"), std::string::npos) << "not a name: " << said[0];
    // One entry chosen fills the field; two chosen clear it (not typed since) and leave Add off.
    type(field, "");
    item_textlist_set_range(rc, list, std::vector<int32_t>{1}.data(), 1);
    send(list, UIEV_TLIST_SELECTION);
    kept = item_field_get_text(rc, field);
    EXPECT_STREQ(kept, "MILLER");
    fe_free_string(rc, &kept);
    item_textlist_set_range(rc, list, std::vector<int32_t>{0, 2}.data(), 2);
    send(list, UIEV_TLIST_SELECTION);
    kept = item_field_get_text(rc, field);
    EXPECT_STREQ(kept, "");
    fe_free_string(rc, &kept);
    EXPECT_EQ(item_is_enabled(tk, add), 0);
    EXPECT_EQ(item_is_enabled(tk, remove), 1);
    send(remove, UIEV_BUTTON_PRESSED);
    EXPECT_EQ(names(), (std::vector<std::string>{"MILLER"}));
    type(field, "nobody");
    send(field, UIEV_FIELD_CHANGED);
    send(remove, UIEV_BUTTON_PRESSED);
    said = messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("635"), std::string::npos) << said[0];
    type(field, "king");
    send(field, UIEV_FIELD_CHANGED);
    send(add, UIEV_BUTTON_PRESSED);
    EXPECT_EQ(static_cast<defobj_header *>(defmem_lock(rc, module))->state & 2, 2) << "the module is changed";
    defmem_unlock(rc, module);
    send(item(15, 102), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(15), nullptr) << "OK ends it";
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    std::vector<std::string> stored;
    for (int32_t i = 0; i < calpnitems(rc->ca, m->grantees); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, m->grantees, i));
        stored.push_back(static_cast<const char *>(defmem_lock(rc, h)));
        defmem_unlock(rc, h);
    }
    defmem_unlock(rc, module);
    EXPECT_EQ(stored, (std::vector<std::string>{"KING", "MILLER"}));
    // Opened again, it shows what was stored.
    dlg_name_list(rc);
    list = item(15, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"KING", "MILLER"}));
    send(item(15, 103), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(15), nullptr);
    EXPECT_TRUE(messages().empty());
    rc->current_module = nullptr;
    defmod_free(rc, module);
}

// The module information shows who made and last changed the module, when and with which
// version; a module without a comment shows an empty one, and OK stores the typed comment and
// marks the module changed.
TEST_F(Dialogs, ModuleInformationShowsTheModulesHistoryAndOkStoresTheComment)
{
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(dlg_module_info_open(rc), nullptr) << "no current module: nothing";
    defhandle *module = defmod_new(rc, "SALES", 1);
    ASSERT_NE(module, nullptr);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    m->creator = defmem_strdup(rc, "SCOTT");
    m->modifier = defmem_strdup(rc, "ADAMS");
    const uint8_t made[7] = {120, 126, 3, 14, 10, 31, 1};  // 14-MAR-2026 09:30:00
    std::copy(made, made + 7, m->create_date);
    const uint8_t changed[7] = {120, 126, 12, 30, 18, 1, 1};  // 30-DEC-2026 17:00:00
    std::copy(changed, changed + 7, m->mod_date);
    m->create_ver = (2u << 24) | (5u << 20) | (1u << 12);
    defmem_unlock(rc, module);
    rc->current_module = module;
    ASSERT_NE(dlg_module_info_open(rc), nullptr);
    ASSERT_NE(content(16), nullptr);
    auto label = [&](int32_t n) {
        char *text = item_label_get(rc, item(16, n));
        std::string out = text ? text : "";
        fe_free_string(rc, &text);
        return out;
    };
    EXPECT_EQ(label(0), "SCOTT");
    EXPECT_EQ(label(1), "14-MAR-2026 09:30:00");
    EXPECT_EQ(label(2), "2.5.1.0.0");
    EXPECT_EQ(label(3), "ADAMS");
    EXPECT_EQ(label(4), "30-DEC-2026 17:00:00");
    char *comment = item_text_get(rc, item(16, 6));
    EXPECT_STREQ(comment, "");
    fe_free_string(rc, &comment);
    item_text_set(rc, item(16, 6), "Checked by audit.");
    send(item(16, 100), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(16), nullptr) << "OK ends it";
    EXPECT_EQ(dlg_module_comment_text(rc, module), "Checked by audit.");
    EXPECT_EQ(static_cast<defobj_header *>(defmem_lock(rc, module))->state & 2, 2);
    defmem_unlock(rc, module);
    EXPECT_TRUE(messages().empty());
    rc->current_module = nullptr;
    defmod_free(rc, module);
}

TEST_F(Dialogs, TheLocationChoiceFollowsTheKindsAndADatabaseWithoutModulesLeavesOnlyFiles)
{
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(start());
    // Without a connection both places are offered; "any kind" stands alone.
    struct Case {
        int32_t location, mask;
        int32_t boxes[4];
        int32_t selected;
    };
    const Case cases[] = {
        {0, 1 | 2, {1, 0, 0, 0}, 6},
        {1, 2 | 4, {0, 1, 1, 0}, 7},
        {0, 8, {0, 0, 0, 1}, 6},
    };
    for (const Case &c : cases) {
        dlg_location_data data{c.location, c.mask, 0, 0};
        dlg_state *state = dlg_choose_module_open(rc, &data, 10310);
        ASSERT_NE(state, nullptr);
        ASSERT_NE(content(29), nullptr);
        EXPECT_EQ(data.has_location, 1);
        for (int32_t n = 1; n <= 4; ++n)
            EXPECT_EQ(item_checkbox_get(rc, item(29, n)), c.boxes[n - 1]) << c.mask << " box " << n;
        EXPECT_EQ(state->radio_groups[0].selected, c.selected);
        EXPECT_EQ(item_radio_get(rc, item(29, c.selected)), 1);
        EXPECT_TRUE(item_is_enabled(tk, item(29, 6)));
        char *title = item_label_get(rc, item(29, 0));
        char *where = item_label_get(rc, item(29, 5));
        EXPECT_STREQ(title, "Open");
        EXPECT_STREQ(where, "Open From");
        fe_free_string(rc, &title);
        fe_free_string(rc, &where);
        send(item(29, 101), UIEV_BUTTON_PRESSED);
        EXPECT_EQ(content(29), nullptr);
        EXPECT_EQ(data.result, 0);
    }

    // Switching a kind on switches "any kind" off, and OK gives the kinds and the place.
    dlg_location_data data{0, 1, 0, 0};
    ASSERT_NE(dlg_choose_module_open(rc, &data, 10311), nullptr);
    check(item(29, 2), 1);
    check(item(29, 4), 1);
    EXPECT_EQ(item_checkbox_get(rc, item(29, 1)), 0);
    item_radio_set(rc, item(29, 6), 0);
    item_radio_set(rc, item(29, 7), 1);
    send(item(29, 7), UIEV_RADIO_CHECKED, 1);
    send(item(29, 100), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(content(29), nullptr);
    EXPECT_EQ(data.result, 1);
    EXPECT_EQ(data.mask, 2 | 8);
    EXPECT_EQ(data.location, 1);

    // Deleting asks only for the kinds.
    dlg_location_data kinds{0, 4, 0, 0};
    ASSERT_NE(dlg_choose_module_open(rc, &kinds, 10312), nullptr);
    EXPECT_EQ(kinds.has_location, 0);
    ASSERT_NE(content(30), nullptr);
    EXPECT_EQ(item(30, 6), nullptr);
    check(item(30, 1), 1);
    EXPECT_EQ(item_checkbox_get(rc, item(30, 3)), 0);
    send(item(30, 100), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(kinds.mask, 1);
    EXPECT_EQ(kinds.location, 0);

    // A direct SQLite connection keeps modules: both places stay.
    const std::string db = dir.file("location.db");
    run_command("sqlite3 " + db + " 'create table t(a)'");
    ASSERT_EQ(fe_logon(rc, ("quendal@" + db).c_str()), 1);
    dlg_location_data both{0, 2, 0, 0};
    ASSERT_NE(dlg_choose_module_open(rc, &both, 10310), nullptr);
    EXPECT_TRUE(item_is_enabled(tk, item(29, 6)));
    EXPECT_EQ(item_radio_get(rc, item(29, 6)), 1);
    send(item(29, 101), UIEV_BUTTON_PRESSED);
    fe_logoff(rc);

    // The same file through an ODBC data source is a server of kind 7, which keeps no modules:
    // the file system is chosen and the database cannot be.
    OdbcSources &sources = OdbcSources::shared();
    const std::string source = sources.fresh_name("ymbwfi");
    sources.sqlite(source, db);
    ASSERT_EQ(fe_logon(rc, ("quendal@ODBC:" + source).c_str()), 1) << messages().size();
    dlg_location_data files{0, 2, 0, 0};
    dlg_state *state = dlg_choose_module_open(rc, &files, 10310);
    ASSERT_NE(state, nullptr);
    ASSERT_NE(content(29), nullptr);
    EXPECT_EQ(state->radio_groups[0].selected, 7);
    EXPECT_FALSE(item_is_enabled(tk, item(29, 6)));
    EXPECT_EQ(item_radio_get(rc, item(29, 7)), 1);
    send(item(29, 100), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(files.location, 1);
    EXPECT_EQ(files.mask, 2);
    fe_logoff(rc);
}

// ---- Object text list ----------------------------------------------------------------------

namespace {

// The list shows the object's name beside each text, as many rows as fit the container; it
// scrolls in steps of 30 reusing its row labels, and scrolling back shows the same names
// without looking the objects up again. An empty list has no rows and the container's height
// as its range; a list of the same count keeps the rows, another count rebuilds them. Close
// hides the window, which the next list shows again.
TEST_F(Dialogs, TheObjectTextListScrollsReusingItsRowsAndKeepsItsWindow)
{
    ASSERT_NO_FATAL_FAILURE(start());
    defhandle *module = defmod_new(rc, "SALES", 1);
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    std::vector<std::string> names, texts;
    std::vector<objlist_entry> records;
    for (int i = 0; i < 20; ++i) {
        defhandle *column = nullptr;
        defobj_create(rc, module, DEFK_COLUMN, &column);
        ASSERT_NE(column, nullptr) << i;
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, column));
        h->name = defmem_strdup(rc, ("C_" + std::to_string(i)).c_str());
        const uint32_t id = h->item_id;
        defmem_unlock(rc, column);
        texts.push_back("text " + std::to_string(i));
        records.push_back({nullptr, id});
    }
    for (size_t i = 0; i < records.size(); ++i)
        records[i].text = texts[i].c_str();
    auto list_of = [&](size_t n) {
        ca_list *l = calpcreate(rc->ca, 0, nullptr);
        for (size_t i = 0; i < n; ++i)
            calpinsert(rc->ca, l, -2, reinterpret_cast<uintptr_t>(&records[i]));
        return l;
    };
    ca_list *twenty = list_of(20);
    dlg_state *state = objlist_open(rc, "ymbm", twenty);
    ASSERT_NE(state, nullptr);
    auto *list = static_cast<objlist_state *>(state->data);
    ASSERT_NE(list->container, nullptr);
    ASSERT_EQ(list->height, 220);
    ASSERT_EQ(list->rows.size(), 8u) << "220 / 30 + 1 rows";
    std::vector<ui_view *> labels;
    for (const objlist_row &row : list->rows)
        labels.push_back(row.name);
    auto shown = [&]() {
        std::vector<std::string> out;
        std::vector<std::pair<int32_t, std::string>> rows;
        for (const objlist_row &row : list->rows)
            if (row.used) {
                char *name = item_label_get(rc, row.name);
                char *text = item_label_get(rc, row.text);
                rows.push_back({row.entry, std::string(name ? name : "") + "=" + (text ? text : "")});
                fe_free_string(rc, &name);
                fe_free_string(rc, &text);
            }
        std::sort(rows.begin(), rows.end());
        for (auto &r : rows)
            out.push_back(r.second);
        return out;
    };
    std::vector<std::string> top = shown();
    ASSERT_EQ(top.size(), 8u);
    EXPECT_EQ(top[0], "C_0=text 0");
    EXPECT_EQ(top[7], "C_7=text 7");
    EXPECT_EQ(list->lookups, 8);
    // One step down: rows 1 to 8; the seven still shown are not looked up again.
    ui_event e{};
    e.word[0] = UIEV_SCROLL;
    e.word[5] = 30;
    ui_view_attrs cb{};
    cb.mask = 0x1;
    ASSERT_EQ(uivwg(tk, list->container, &cb), 0);
    ASSERT_NE(cb.callback, nullptr);
    cb.callback(tk, &e, cb.user_data);
    std::vector<std::string> down = shown();
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(down.front(), "C_1=text 1");
    EXPECT_EQ(list->lookups, 9);
    e.word[5] = 0;
    cb.callback(tk, &e, cb.user_data);
    EXPECT_EQ(shown(), top);
    EXPECT_EQ(list->lookups, 10) << "only the row that came back into view";
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(list->rows[i].name, labels[i]) << "the same labels";
    EXPECT_TRUE(messages().empty());

    // Close hides it; a list of the same count keeps the rows, another count rebuilds them.
    send(item_find_by_number(rc, state->content, 500), UIEV_BUTTON_PRESSED);
    EXPECT_EQ(shell_find_window_by_number(rc, 37), nullptr);
    ca_list *again = list_of(20);
    ASSERT_EQ(objlist_open(rc, "ymbm", again), state);
    EXPECT_EQ(list->rows[0].name, labels[0]);
    EXPECT_EQ(shell_find_window_by_number(rc, 37), state->window);
    send(item_find_by_number(rc, state->content, 500), UIEV_BUTTON_PRESSED);
    ca_list *empty = list_of(0);
    ASSERT_EQ(objlist_open(rc, "ymbm", empty), state);
    EXPECT_TRUE(list->rows.empty());
    ui_scrollbar_attrs range{};
    range.mask = UISBA_RANGE;
    ASSERT_EQ(uisbg(tk, list->bar, &range), 0);
    EXPECT_EQ(range.maximum, 220) << "the container's height";
    EXPECT_TRUE(messages().empty());
    send(item_find_by_number(rc, state->content, 500), UIEV_BUTTON_PRESSED);
    // The kept window goes at the shell's end, and its list state with it.
    objlist_release(rc);
    content(0);
    EXPECT_EQ(rc->ui_shell->object_texts, nullptr);
    for (ca_list *l : {twenty, again, empty})
        calpdestroy(rc->ca, l);
    rc->current_module = nullptr;
    defmod_free(rc, module);
}

}  // namespace
