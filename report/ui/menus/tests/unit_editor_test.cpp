// The program-unit editor as the designer opens it: the language environment's editor window
// adopted by the runner, its selectors following the unit shown, an edit applied and saved,
// and a batch run of the saved report computing what the database computes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bridge.h"
#include "ca_list.h"
#include "definition.h"
#include "definition_store.h"
#include "deu.h"
#include "deue.h"
#include "kolvane_controls.h"
#include "run_command.h"
#include "shell_fixture.h"
#include "temporary_folder.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);
const std::string kSamples = SAMPLES;

class UnitEditor : public ::testing::Test {
protected:
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    defhandle *module = nullptr;
    TemporaryFolder folder{"unit-editor"};

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
        rc->program_type = RUN_TYPE_DESIGN;
        rc->ui_shell->window_menu = menu_build_window_bar;
        menu_load(rc);
        drain_run_messages(rc);
        module = defmod_open(rc, 3, (kSamples + "/demo.rex").c_str(), 0, 1);
        ASSERT_NE(module, nullptr) << messages();
        ASSERT_NE(doc_create_report_document(rc, module, "demo", 0), nullptr) << messages();
    }
    void TearDown() override
    {
        if (!rc)
            return;
        while (rc->ui_shell->current)
            shell_close_document(rc);
        menu_free(rc);
        qro_bridge_destroy(rc);
        stop_shell_run(rc, tk);
    }
    std::string messages()
    {
        std::string all;
        for (const std::string &m : drain_run_messages(rc))
            all += m + "\n";
        return all;
    }
    void pump()
    {
        int quit = 0;
        for (int i = 0; i < 3; ++i)
            uiwsrnb(tk, &quit);
    }
    ui_view *selector(ui_window *w, uint32_t level)
    {
        static const uint32_t views[4] = {8, 10, 11, 13};
        return deuwngview(tk, w, views[level]);
    }
    int32_t index(ui_window *w, uint32_t level)
    {
        ui_poplist_attrs a{};
        a.mask = UIPLA_VALUEINDEX;
        uiplg(tk, selector(w, level), &a);
        return a.valueindex;
    }
    std::string item(ui_window *w, uint32_t level, int32_t at)
    {
        ui_string s{};
        uiplgi(tk, selector(w, level), at, &s);
        return std::string(s.text ? s.text : "", s.text && s.length > 0 ? size_t(s.length) : 0);
    }
    ui_view *pane(ui_window *w)
    {
        deupw_request r{};
        r.mask = 0x1;
        deupwget(tk, w, &r);
        return r.source_pane;
    }
    std::string text(ui_window *w)
    {
        ui_tedit_attrs a{};
        a.mask = UITEA_VALUE;
        uiteg(tk, pane(w), &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(tk, &a);
        return s;
    }
    // Replaces the pane's whole text, as a person selecting everything and typing does.
    void retype(ui_window *w, const std::string &now)
    {
        const std::string before = text(w);
        ui_string s{const_cast<char *>(now.c_str()), -1, 0};
        uitere(tk, pane(w), 0, int32_t(before.size()), &s);
        uiteno(tk, pane(w));
        pump();
    }
    void press(ui_window *w, uint32_t button)
    {
        ui_event e{};
        e.word[0] = UIEV_BUTTON_PRESSED;
        ui_view *v = deuwngview(tk, w, button);
        e.word[1] = reinterpret_cast<uintptr_t>(v);
        uivrce(tk, v, &e);
        pump();
    }
    void choose(ui_window *w, uint32_t level, int32_t at)
    {
        ui_view *list = selector(w, level);
        ui_poplist_attrs shown{};
        shown.mask = UIPLA_VALUEINDEX;
        shown.valueindex = at;
        uipls(tk, list, &shown);
        ui_event e{};
        e.word[0] = UIEV_POPLIST_VALUE;
        e.word[1] = reinterpret_cast<uintptr_t>(list);
        e.word[2] = uintptr_t(intptr_t(at));
        uivrce(tk, list, &e);
        pump();
    }
    // The editor window as the environment opens it with no unit: adopted all the same.
    ui_window *open_empty()
    {
        deupw_request r{};
        deu_context *ui = pue_language_ui(rc);
        ui_window *w = ui ? deupw1open(ui, &r) : nullptr;
        pump();
        return w;
    }
    defhandle *object(int32_t kind, const char *name) { return defobj_find_by_name(rc, module, kind, name); }
    std::string stored_text(defhandle *unit)
    {
        auto *u = static_cast<defobj_text *>(defmem_lock(rc, unit));
        std::string s = u->text ? defmem_text(rc, u->text) : "";
        defmem_unlock(rc, unit);
        return s;
    }
};

// The formula of CF_PAY opens in the editor window: window 150 of the report's document, the
// selectors on "Triggers by Object", "Formulas", CF_PAY and its formula. A new formula typed
// and applied, the report saved, a batch run prints for every employee what sqlite3 computes.
TEST_F(UnitEditor, AFormulaEditedInTheEditorWindowIsWhatTheSavedReportComputes)
{
    defhandle *column = object(DEFK_COLUMN, "CF_PAY");
    ASSERT_NE(column, nullptr);
    int32_t kind = 0;
    defhandle *unit = fe_get_object_unit(rc, column, &kind);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(kind, DEFPU_COLUMN_FORMULA);
    ui_window *w = nullptr;
    ASSERT_NE(pu_editor_open_for_object(rc, &unit, 0, 0, column, &w), nullptr) << messages();
    pump();
    EXPECT_NE(text(w).find(":salary + nvl(:bonus, 0)"), std::string::npos) << text(w);
    EXPECT_EQ(shell_find_window_record(rc, rc->ui_shell->current, w)->kind, 150);
    ASSERT_NE(selector(w, 0), nullptr);
    EXPECT_EQ(uiplgc(tk, selector(w, 0)), 3);
    EXPECT_EQ(index(w, 0), 2);
    EXPECT_EQ(item(w, 0, 2), "Triggers by Object");
    EXPECT_EQ(index(w, 1), 3);
    EXPECT_EQ(item(w, 1, 3), "Formulas");
    ASSERT_GT(index(w, 2), 0);
    EXPECT_EQ(item(w, 2, index(w, 2)), "CF_PAY");
    EXPECT_EQ(item(w, 3, 0), "Formula");
    EXPECT_EQ(pue_find_editor_for_unit(rc, module, reinterpret_cast<dep_progunit *>(
                  static_cast<defobj_text *>(defmem_lock(rc, unit))->live)), w);
    defmem_unlock(rc, unit);

    retype(w, "function CF_PAYFormula return Number is\nbegin\n  return :salary * 2 + 1;\nend;");
    press(w, 1);  // Apply
    EXPECT_EQ(messages(), "");

    const std::string saved = folder.path().string() + "/pay.rex";
    ASSERT_NE(defmod_save(rc, module, 3, saved.c_str()), 0) << messages();
    EXPECT_NE(stored_text(unit).find(":salary * 2 + 1"), std::string::npos) << stored_text(unit);

    const std::string db = folder.path().string() + "/demo.db";
    ASSERT_EQ(std::system(("'" + std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db' '" + db + "' >/dev/null").c_str()), 0);
    const std::string out = folder.path().string() + "/pay.txt";
    int status = -1;
    const std::string said = run_command("'" + std::string(BRISOLT) + "' report='" + saved + "' 'userid=scott@" + db +
                                             "' destype=file desname='" + out +
                                             "' mode=character paramform=no batch=yes 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << said;
    std::ifstream in(out);
    std::stringstream printed;
    printed << in.rdbuf();
    const std::string expected = run_command("sqlite3 '" + db + "' 'select salary * 2 + 1 from emp'");
    std::istringstream rows(expected);
    int checked = 0;
    for (std::string row; std::getline(rows, row);) {
        if (row.empty())
            continue;
        char money[64];
        std::snprintf(money, sizeof money, "%.2f", std::stod(row));
        std::string shown = money;
        if (shown.size() > 6)
            shown.insert(shown.size() - 6, ",");
        EXPECT_NE(printed.str().find(shown), std::string::npos) << shown << "\n" << printed.str();
        ++checked;
    }
    EXPECT_GT(checked, 3);
}

// A group without a filter: choosing it under Group Filters makes its filter unit with the
// default source and shows it; Close drops that untouched default again.
TEST_F(UnitEditor, ChoosingAGroupWithoutAFilterMakesItsDefaultFilter)
{
    defhandle *group = object(DEFK_GROUP, "G_EMP");
    ASSERT_NE(group, nullptr);
    int32_t kind = 0;
    ASSERT_EQ(fe_get_object_unit(rc, group, &kind), nullptr);
    EXPECT_EQ(kind, 2);
    ui_window *w = open_empty();
    ASSERT_NE(w, nullptr) << messages();
    choose(w, 0, 2);
    choose(w, 1, 2);
    std::vector<std::string> names;
    for (int32_t i = 0, n = uiplgc(tk, selector(w, 2)); i < n; ++i)
        names.push_back(item(w, 2, i));
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "(None)");
    const auto at = std::find(names.begin(), names.end(), "G_EMP");
    ASSERT_NE(at, names.end());
    choose(w, 2, int32_t(at - names.begin()));
    EXPECT_EQ(item(w, 3, 0), "Filter");
    defhandle *filter = fe_get_object_unit(rc, group, &kind);
    ASSERT_NE(filter, nullptr) << messages();
    EXPECT_NE(text(w).find("return (TRUE);"), std::string::npos) << text(w);
    EXPECT_EQ(messages(), "");
}

// Level 0 "(All)" over a report lists its units by their headers at level 3.
TEST_F(UnitEditor, AllUnitsListTheReportsUnits)
{
    ui_window *w = open_empty();
    ASSERT_NE(w, nullptr) << messages();
    choose(w, 0, 0);
    ASSERT_GE(uiplgc(tk, selector(w, 3)), 1);
    bool pay = false;
    for (int32_t i = 0, n = uiplgc(tk, selector(w, 3)); i < n; ++i)
        pay |= item(w, 3, i).find("cf_payformula") != std::string::npos ||
               item(w, 3, i).find("CF_PAYFormula") != std::string::npos;
    EXPECT_TRUE(pay) << item(w, 3, 0);
}

// Tools > Interpreter... opens the language environment's interpreter window as window 155 of
// the shell, once: asked again, the same window comes to the front.
TEST_F(UnitEditor, TheInterpreterCommandOpensOneInterpreterWindow)
{
    EXPECT_EQ(menu_dispatch(rc, 123, nullptr), 1);
    pump();
    ui_window *first = shell_find_window_by_number(rc, 155);
    ASSERT_NE(first, nullptr) << messages();
    EXPECT_EQ(menu_dispatch(rc, 123, nullptr), 1);
    pump();
    EXPECT_EQ(shell_find_window_by_number(rc, 155), first);
    int windows = 0;
    for (int32_t i = 0; i < calpnitems(rc->ca, rc->ui_shell->windows); ++i)
        windows += reinterpret_cast<shell_window_record *>(calpitem(rc->ca, rc->ui_shell->windows, i))->kind == 155;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(messages(), "");
}

// Close ends the runner's hold on the window (it leaves the document's list); the environment
// keeps the window and hands it out again, and the runner adopts it anew.
TEST_F(UnitEditor, AClosedEditorWindowIsAdoptedAgainWhenItOpensAgain)
{
    defhandle *column = object(DEFK_COLUMN, "CF_PAY");
    ASSERT_NE(column, nullptr);
    int32_t kind = 0;
    defhandle *unit = fe_get_object_unit(rc, column, &kind);
    auto editors = [&] {
        int n = 0;
        ca_list *windows = rc->ui_shell->current->windows;
        for (int32_t i = 0; i < calpnitems(rc->ca, windows); ++i)
            n += reinterpret_cast<shell_window_record *>(calpitem(rc->ca, windows, i))->kind == 150;
        return n;
    };
    ui_window *w = nullptr;
    ASSERT_NE(pu_editor_open_for_object(rc, &unit, 0, 0, column, &w), nullptr) << messages();
    pump();
    EXPECT_EQ(editors(), 1);
    press(w, 5);  // Close
    EXPECT_EQ(caxernerrors(rc->ca), 0) << std::hex << caxercode(rc->ca);
    EXPECT_EQ(editors(), 0);
    ui_window *again = nullptr;
    ASSERT_NE(pu_editor_open_for_object(rc, &unit, 0, 0, column, &again), nullptr) << messages();
    pump();
    EXPECT_EQ(again, w) << "the environment's window is used again";
    EXPECT_EQ(editors(), 1);
    EXPECT_EQ(index(again, 1), 3);
    EXPECT_EQ(item(again, 2, index(again, 2)), "CF_PAY");
    EXPECT_EQ(messages(), "");
}

}  // namespace

namespace {

struct heard_events {
    std::vector<std::pair<int32_t, void *>> events;  // event, first argument
};
void hear(run_context *, void *data, int32_t event, void *argument)
{
    static_cast<heard_events *>(data)->events.push_back({event, static_cast<pu_unit_event *>(argument)->first});
}
void hear_mask(run_context *rc, void *data, int32_t event, void *argument, uint32_t)
{
    hear(rc, data, event, argument);
}

}  // namespace

// With the dialogs' lists made, a unit made in the module's namespace joins them under its
// header text in sorted place and the designer's listeners hear 3 and 162; a new header moves
// it; a unit destroyed leaves them with 162 again. Nothing calls the lists' builder between.
TEST_F(UnitEditor, TheUnitListsFollowUnitsMadeRenamedAndDestroyedInTheNamespace)
{
    ui_window *w = open_empty();
    ASSERT_NE(w, nullptr) << messages();
    choose(w, 0, 0);
    qro_bridge *b = rc->bridge;
    ASSERT_EQ(b->unit_lists.count(module), 1u);
    heard_events heard;
    // The designer's shell has its listener list from the start; this one became the designer's
    // after it started.
    if (!rc->ui_shell->listeners)
        rc->ui_shell->listeners = shell_listeners_create(rc);
    struct Registry {
        run_context *rc;
        shell_listener_registry *r;
        ~Registry() { shell_listeners_remove(rc, rc->ui_shell->listeners, r); }
    } guard{rc, shell_listener_registry_create(rc)};
    shell_listener_registry *registry = guard.r;
    ASSERT_NE(registry, nullptr);
    ASSERT_EQ(shell_listeners_add_c(rc, rc->ui_shell->listeners, registry, hear, &heard, 3), 0u);
    ASSERT_EQ(shell_listeners_add_c(rc, rc->ui_shell->listeners, registry, hear, &heard, 162), 0u);
    ASSERT_EQ(shell_listeners_add(rc, rc->ui_shell->listeners, registry, hear_mask, &heard, 162, 1), 0u);
    ASSERT_EQ(shell_listeners_add_b(rc, rc->ui_shell->listeners, registry, hear, &heard, 162), 0u);
    ASSERT_EQ(shell_listeners_add_b(rc, rc->ui_shell->listeners, registry, hear, &heard, 3), 0u);
    const size_t before = b->unit_lists[module].all.size();

    defhandle *made = nullptr;
    ASSERT_EQ(pu_create_unit_object(rc, 0, 0, &made), 0u) << messages();
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, made));
    auto *unit = reinterpret_cast<dep_progunit *>(u->live);
    defmem_unlock(rc, made);
    ASSERT_NE(unit, nullptr);
    auto &lists = b->unit_lists[module];
    ASSERT_EQ(lists.all.size(), before + 1);
    const int32_t at = pu_list_position(rc, lists.all, unit);
    ASSERT_GE(at, 0);
    EXPECT_GE(pu_list_position(rc, lists.own, unit), 0);
    for (size_t i = 1; i < lists.all.size(); ++i)
        EXPECT_LE(defobj_compare_texts(rc, lists.all[i - 1].text.c_str(), lists.all[i].text.c_str()), 0);
    ASSERT_GE(heard.events.size(), 1u);
    EXPECT_EQ(heard.events.back(), (std::pair<int32_t, void *>{162, unit}));

    // A new header moves the unit to its sorted place.
    heard.events.clear();
    std::string header = "procedure zzz_last is";
    std::string body = "begin null; end;";
    deppu_request r{};
    r.mask1 = 0x1 | 0x2 | 0x100 | 0x200;
    r.head_text = header.data();
    r.head_length = uint32_t(header.size());
    r.main_text = body.data();
    r.main_length = uint32_t(body.size());
    ASSERT_EQ(deppuset(rc->ca, unit, &r), 0u);
    const int32_t moved = pu_list_position(rc, lists.all, unit);
    ASSERT_GE(moved, 0);
    EXPECT_EQ(lists.all[moved].text, header);
    for (size_t i = 1; i < lists.all.size(); ++i)
        EXPECT_LE(defobj_compare_texts(rc, lists.all[i - 1].text.c_str(), lists.all[i].text.c_str()), 0);
    EXPECT_EQ(heard.events, (std::vector<std::pair<int32_t, void *>>{{162, unit}}));

    heard.events.clear();
    ASSERT_EQ(pu_destroy_unit(rc, made), 0u);
    EXPECT_EQ(pu_list_position(rc, lists.all, unit), -1);
    EXPECT_EQ(pu_list_position(rc, lists.own, unit), -1);
    EXPECT_EQ(lists.all.size(), before);
    ASSERT_FALSE(heard.events.empty());
    EXPECT_EQ(heard.events.front(), (std::pair<int32_t, void *>{162, unit}));
}
