// A new report made from nothing in the designer's shell, headless, on the demo database: the
// designer's New Report (150) and Data Model (306); the palette's query tool drawn across the
// diagram opens the query dialog, the SELECT typed and OK give the group and its four columns;
// DNAME dragged above its group makes a break group; the summary tool on that group and in
// empty space, with the column dialogs, make the department's and the report's sums of SALARY;
// Layout (307) and the default-layout dialog's OK over the body; Save As (104) to a binary file
// and to a text definition named in the file dialog, each opened again painting as before. The
// batch runner runs the saved files to PDF, and pdftotext shows each department's employees with
// its sum and the grand total that sqlite3 or psql computes. Saved into the database through the
// module dialog and opened from there, the editors paint as before, and the database's copy,
// taken out by the converter, runs to the same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

#include "../../../ui/shell/tests/shell_fixture.h"
#include "converter.h"
#include "datamodel.h"
#include "db.h"
#include "db_fixture.h"
#include "definition.h"
#include "definition_store.h"
#include "designer_commands.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "layout_editor.h"
#include "model_palette.h"
#include "ros.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "win_dialogs.h"
#include "ymbdlg.h"
#include "ymbmenu.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

void pump(ut_context *tk)
{
    for (int round = 0; round < 20; ++round) {
        win_msg msg{};
        while (win_peek(&msg, 0, 0, 1))
            win_dispatch(&msg);
        for (int list = 0; list < UIEQ_LISTS; ++list)
            while (uiezDispatchFirst(tk, list)) {
            }
    }
}

ui_view *named(ut_context *tk, ui_view *root, const char *name)
{
    for (ui_view *child = root ? uivwgz(tk, root) : nullptr; child; child = uivwga(tk, child)) {
        ui_view_attrs attrs{};
        attrs.mask = 0x80000000u;
        attrs.mask2 = 0x40;
        if (uivwg(tk, child, &attrs) == 0) {
            const bool same = attrs.name.text && std::strcmp(attrs.name.text, name) == 0;
            uivwf(tk, &attrs);
            if (same)
                return child;
        }
        if (ui_view *below = named(tk, child, name))
            return below;
    }
    return nullptr;
}

dlg_state *state_of(ut_context *tk, ui_window *dialog)
{
    ui_window_attrs attrs{};
    attrs.mask = 0x2;
    if (uiwng(tk, dialog, &attrs) != 0)
        return nullptr;
    return static_cast<dlg_state *>(static_cast<shell_window_event_record *>(attrs.user_data)->close_data);
}

void press(ut_context *tk, dlg_state *state, int32_t number)
{
    ui_event event{};
    event.word[0] = UIEV_BUTTON_PRESSED;
    event.word[1] = reinterpret_cast<uintptr_t>(item_find_by_number(state->rc, state->content, number));
    dlg_item_callback(tk, &event, state);
}

std::vector<defhandle *> query_groups(run_context *rc, defhandle *query)
{
    auto *q = static_cast<defobj_query *>(defmem_lock(rc, query));
    std::vector<defhandle *> out;
    for (int32_t i = 0; q->groups && i < calpnitems(rc->ca, q->groups); ++i)
        out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, q->groups, i)));
    defmem_unlock(rc, query);
    return out;
}

std::string name_of(run_context *rc, defhandle *h)
{
    const std::string name = defmem_text(rc, static_cast<defobj_header *>(defmem_lock(rc, h))->name);
    defmem_unlock(rc, h);
    return name;
}

class NewReportInTheDesigner : public DbTest {};

TEST_P(NewReportInTheDesigner, IsMadeDataModelToLayoutSavedAndRunToPdf)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-designer-new-report");
    int loaded = 0;
    if (GetParam() == Kind::sqlite)
        run_command("sqlite3 '" + database_.substr(7) + "' < '" + std::string(QUENDAL_SAMPLES) + "/demo.sql'", &loaded);
    else
        run_command("psql -q '" + base_ + " dbname=" + pgdb_ + "' -f '" + std::string(QUENDAL_SAMPLES) + "/demo.sql' >/dev/null", &loaded);
    ASSERT_EQ(loaded, 0);
    const std::string logon = connect();
    upi_logon_area lda{};
    ASSERT_EQ(upilon(&lda, logon.c_str(), -1, "", 0, 0), 0);
    rc->database = &lda;
    Session db;
    ASSERT_EQ(db.logon(logon), 0);
    rc->connect_string = logon.c_str();
    // The designer program's editor maker and commands, as its main gives them to the shell.
    rc->ui_shell->editor_opener = designer_editor_opener;
    rc->ui_shell->designer_command = designer_command_handler;
    // The user's preference: modules go to the file system.
    run_preferences *prefs = prefs_of_run(rc);
    ASSERT_NE(prefs, nullptr);
    prefs->flags = (prefs->flags & ~0x800u) | 0x400u;

    // The file dialog the shell's windows share, as the shell's start makes it.
    ui_file_dialog_attrs file_attrs{};
    rc->ui_shell->file_dialog = uifdc(tk, &file_attrs);
    ASSERT_NE(rc->ui_shell->file_dialog, nullptr);

    // The main window shown, as the shell's start shows it before the first document opens.
    ui_window *root = nullptr;
    ASSERT_EQ(uiwsgr(tk, &root), 0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(uiwnsh(tk, root), 0);

    // File > New Report.
    menu_dispatch(rc, 150, nullptr);
    shell_document_record *document = rc->ui_shell->current;
    ASSERT_NE(document, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    defhandle *module = document->module;
    ASSERT_NE(module, nullptr);

    // Data Model, and the query tool across the diagram.
    menu_dispatch(rc, 306, nullptr);
    pump(tk);
    auto *state = static_cast<dme_state *>(document->editor_words[0]);
    ASSERT_NE(state, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    auto *view = static_cast<win_window *>(ui0mgvh(tk, state->view));
    auto *palette = static_cast<win_window *>(ui0mgvh(tk, dme_palette_view(state)));
    ASSERT_TRUE(view && palette);
    const dme_view &v = state->transform;
    auto px = [&](int32_t ux) { return int((int64_t(ux) - v.origin_x) * v.num / v.den); };
    auto py = [&](int32_t uy) { return int((int64_t(uy) - v.origin_y) * v.num / v.den); };
    auto click_tool = [&](model_tool tool) {
        win_mouse_input(palette, WIN_LBUTTONDOWN, model_tool_x(), model_tool_y(tool));
        win_mouse_input(palette, WIN_LBUTTONUP, model_tool_x(), model_tool_y(tool));
        pump(tk);
    };
    auto click = [&](int x, int y) {
        win_mouse_input(view, WIN_LBUTTONDOWN, x, y);
        win_mouse_input(view, WIN_LBUTTONUP, x, y);
        pump(tk);
    };
    auto drag = [&](int x0, int y0, int x1, int y1) {
        win_mouse_input(view, WIN_LBUTTONDOWN, x0, y0);
        win_mouse_input(view, WIN_MOUSEMOVE, (x0 + x1) / 2, (y0 + y1) / 2);
        win_mouse_input(view, WIN_MOUSEMOVE, x1, y1);
        win_mouse_input(view, WIN_LBUTTONUP, x1, y1);
        pump(tk);
    };
    click_tool(model_tool::query);
    drag(20, 40, 140, 70);
    defhandle *query = defobj_find_by_name(rc, module, DEFK_QUERY, "Q_1");
    ASSERT_NE(query, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    ui_window *dialog = shell_find_window(rc, 4, query);
    ASSERT_NE(dialog, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *d = state_of(tk, dialog);
    ASSERT_NE(d, nullptr);
    item_text_set(rc, named(tk, d->content, "select_stmt"),
                  "select d.name dname, e.job, e.name ename, e.salary from dept d, emp e where e.dept_id = d.dept_id");
    press(tk, d, 104);
    pump(tk);
    std::vector<defhandle *> groups = query_groups(rc, query);
    ASSERT_EQ(groups.size(), 1u) << ::testing::PrintToString(drain_run_messages(rc));

    // DNAME pressed, then dragged above its group: the break group.
    dme_object *box = dme_find_box_by_item_id(state, dme_item_id(rc, groups[0]));
    ASSERT_NE(box, nullptr);
    const int32_t lh = dme_line_height(state);
    const int rx = px(box->rect.x + box->rect.w / 3), ry = py(box->rect.y + 1555 + lh / 2);
    click(rx, ry);
    drag(rx, ry, rx + 200, std::max(2, py(box->rect.y) - 30));
    groups = query_groups(rc, query);
    ASSERT_EQ(groups.size(), 2u) << ::testing::PrintToString(drain_run_messages(rc));

    // The summary tool on the DNAME group, then in empty space; each new
    // summary's dialog made the sum of SALARY, reset at the department or at the report.
    auto fill_summary = [&](defhandle *column, const std::string &reset) {
        ui_window *w = shell_find_window(rc, 4, column);
        ASSERT_NE(w, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
        dlg_state *cd = state_of(tk, w);
        auto choose_text = [&](const char *item, const std::string &text) {
            char **texts = nullptr;
            int32_t count = 0;
            ui_view *list = named(tk, cd->content, item);
            item_poplist_get_list(rc, list, &texts, &count);
            int32_t at = -1;
            for (int32_t i = 0; i < count; ++i) {
                if (texts[i] && text == texts[i])
                    at = i;
                rmem_free(rc, texts[i]);
            }
            rmem_free(rc, texts);
            ASSERT_GE(at, 0) << item << " offers no " << text;
            item_poplist_set_index(rc, list, at);
        };
        choose_text("source", "SALARY");
        choose_text("reset", reset);
        item_field_set_text(rc, named(tk, cd->content, "width"), "10,2");
        press(tk, cd, 104);
        pump(tk);
        EXPECT_EQ(shell_find_window(rc, 4, column), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    };
    dme_object *departments = dme_find_box_by_item_id(state, dme_item_id(rc, groups[0]));
    ASSERT_NE(departments, nullptr);
    click_tool(model_tool::summary);
    click(px(departments->rect.x + departments->rect.w / 3), py(departments->rect.y + 1555 + lh / 2));
    defhandle *department_sum = defobj_find_by_name(rc, module, DEFK_COLUMN, "CS_1");
    ASSERT_NE(department_sum, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    ASSERT_NO_FATAL_FAILURE(fill_summary(department_sum, name_of(rc, groups[0])));
    click_tool(model_tool::summary);
    drag(40, 300, 120, 320);
    defhandle *total = defobj_find_by_name(rc, module, DEFK_COLUMN, "CS_2");
    ASSERT_NE(total, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    ASSERT_NO_FATAL_FAILURE(fill_summary(total, "Report"));

    // Layout, and the default-layout dialog over the whole body: tabular with both groups and
    // the report's columns, OK. (The area tool runs that dialog modally, which a headless run
    // ends at once; the dialog opened over the area the tool's drag across the body gives.)
    menu_dispatch(rc, 307, nullptr);
    pump(tk);
    ASSERT_NE(document->editor_words[1], nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dflt_dialog *layout = dflt_dialog_open(rc, vg_rect{0, 0, DFLT_OPEN, DFLT_OPEN});
    ASSERT_NE(layout, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    ASSERT_EQ(layout->groups.size(), 3u) << "the report level and the two groups";
    for (auto &g : layout->groups)
        EXPECT_EQ(g.include, 1);
    EXPECT_EQ(layout->state->radio_groups[0].selected, 0) << "tabular";
    // New columns are not yet chosen for the layout: each column's row is pressed once, as
    // the person does, which takes it in.
    std::string listed;
    for (auto &c : layout->columns)
        listed += c.label + "/" + std::to_string(c.group_entry) + " ";
    ASSERT_EQ(layout->columns.size(), 6u) << listed;
    for (auto &r : layout->column_rows) {
        if (!r.shown || layout->columns[size_t(r.entry)].include)
            continue;
        ui_view_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uivwg(tk, r.name, &a), 0);
        ui_event down{};
        down.word[0] = UIEV_BUTTON_DOWN;
        a.callback(tk, &down, a.user_data);
    }
    for (auto &c : layout->columns)
        EXPECT_EQ(c.include, 1) << c.label;
    // Both groups printed down the page: the third entry of each group's direction list.
    for (auto &r : layout->group_rows)
        if (r.shown && r.entry > 0 && r.direction)
            item_poplist_set_index(rc, r.direction, 2);
    dlg_state *layout_state = layout->state;
    ASSERT_EQ(dflt_dialog_accept(layout_state), 1) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_detach_item_listeners(rc, layout_state);
    pump(tk);

    // File > Save As, the name typed into the file dialog.
    const std::string saved = folder.str() + "/newrep.rdf";
    win_script_dialog_text(saved.c_str());
    menu_dispatch(rc, 104, nullptr);
    pump(tk);
    std::string said = ::testing::PrintToString(drain_run_messages(rc));
    ASSERT_EQ(run_command("test -s '" + saved + "' && echo yes"), "yes\n") << said;

    // The two editors' pictures as saved: the data model without selection marks, the layout.
    if (state->selection_group)
        dme_clear_column_selection(state, state->selection_group);
    dme_clear_selection_marks(state);
    uivwad(tk, state->view, nullptr);
    auto *layout_editor = static_cast<lay_editor *>(document->editor_words[1]);
    ASSERT_NE(layout_editor, nullptr);
    uivwad(tk, layout_editor->view, nullptr);
    pump(tk);
    // The data model and the layout are documents of one main window, which paints only the
    // one in front: each editor's document is brought to the front, as the Window menu does,
    // before its picture is taken.
    auto shoot = [&](ui_view *of, const std::string &name) {
        EXPECT_EQ(shell_raise_window(rc, name.rfind("model", 0) == 0 ? 101 : 100), 1) << name;
        pump(tk);
        const std::string png = folder.str() + "/" + name + ".png";
        EXPECT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, of))), png.c_str()), 0);
        return png;
    };
    const std::string model_before = shoot(state->view, "model-before");
    // The first window's palette and diagram, without its scroll bars: a window opened later
    // takes the main window's client area as it is then, and its scroll bars stand elsewhere.
    ui_view_attrs diagram{};
    diagram.mask = 0x4 | 0x10;
    ASSERT_EQ(uivwg(tk, state->view, &diagram), 0);
    const std::string layout_before = shoot(layout_editor->view, "layout-before");
    // File > Close, then File > Open of the saved file: Data Model and Layout paint the same.
    menu_dispatch(rc, 102, nullptr);
    pump(tk);
    ASSERT_EQ(rc->ui_shell->current, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    win_script_dialog_text(saved.c_str());
    menu_dispatch(rc, 101, nullptr);
    pump(tk);
    document = rc->ui_shell->current;
    ASSERT_NE(document, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    menu_dispatch(rc, 306, nullptr);
    menu_dispatch(rc, 307, nullptr);
    pump(tk);
    auto *model_again = static_cast<dme_state *>(document->editor_words[0]);
    auto *layout_again = static_cast<lay_editor *>(document->editor_words[1]);
    ASSERT_TRUE(model_again && layout_again) << ::testing::PrintToString(drain_run_messages(rc));
    uivwad(tk, model_again->view, nullptr);
    uivwad(tk, layout_again->view, nullptr);
    pump(tk);
    // The layout's drawing right of its palette (the first window's palette strip stays
    // unpainted in this headless run after the default-layout dialog). The data model whole, as
    // far as both windows show their palette and diagram (the later ones open alike).
    const std::string drawing = "-crop 4000x4000+" + std::to_string(LAY_PALETTE_WIDTH + 1) + "+0 +repage ";
    ui_view_attrs again{};
    again.mask = 0x4 | 0x10;
    ASSERT_EQ(uivwg(tk, model_again->view, &again), 0);
    const std::string whole = "-crop " + std::to_string(std::min(diagram.x + diagram.width, again.x + again.width)) +
                              "x" + std::to_string(std::min(diagram.y + diagram.height, again.y + again.height)) +
                              "+0+0 +repage ";
    for (const auto &[before, after, crop] :
         {std::tuple{model_before, shoot(model_again->view, "model-after"), whole},
          std::tuple{layout_before, shoot(layout_again->view, "layout-after"), drawing}}) {
        int compared = 0;
        const std::string metric = run_command("convert '" + before + "' " + crop + "'" + before + ".c.png' && convert '" +
                                                   after + "' " + crop + "'" + after + ".c.png' && compare -metric AE '" +
                                                   before + ".c.png' '" + after + ".c.png' null: 2>&1",
                                               &compared);
        EXPECT_EQ(metric, "0") << before << " " << after;
    }

    // File > Save As a text definition: a ".rex" name typed into the file dialog writes the
    // report as text; closed and opened again from the text, the editors paint the same.
    const std::string text_file = folder.str() + "/newrep.rex";
    win_script_dialog_text(text_file.c_str());
    menu_dispatch(rc, 104, nullptr);
    pump(tk);
    ASSERT_EQ(run_command("grep -c '^DESCRIBE  TOOL_MODULE' '" + text_file + "'"), "1\n")
        << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(static_cast<defobj_module *>(defmem_lock(rc, document->module))->store_kind, 3) << "a text definition";
    defmem_unlock(rc, document->module);
    menu_dispatch(rc, 102, nullptr);
    pump(tk);
    ASSERT_EQ(rc->ui_shell->current, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    const doc_open_request text_request{text_file.c_str(), 0};
    ASSERT_EQ(doc_open_completion(rc, &text_request, 3, nullptr), 1) << ::testing::PrintToString(drain_run_messages(rc));
    document = rc->ui_shell->current;
    ASSERT_NE(document, nullptr);
    menu_dispatch(rc, 306, nullptr);
    menu_dispatch(rc, 307, nullptr);
    pump(tk);
    auto *model_text = static_cast<dme_state *>(document->editor_words[0]);
    auto *layout_text = static_cast<lay_editor *>(document->editor_words[1]);
    ASSERT_TRUE(model_text && layout_text) << ::testing::PrintToString(drain_run_messages(rc));
    uivwad(tk, model_text->view, nullptr);
    uivwad(tk, layout_text->view, nullptr);
    pump(tk);
    for (const auto &[before, after, crop] :
         {std::tuple{model_before, shoot(model_text->view, "model-text"), whole},
          std::tuple{layout_before, shoot(layout_text->view, "layout-text"), drawing}}) {
        int compared = 0;
        const std::string metric = run_command("convert '" + after + "' " + crop + "'" + after + ".c.png' && compare -metric AE '" +
                                                   before + ".c.png' '" + after + ".c.png' null: 2>&1",
                                               &compared);
        EXPECT_EQ(metric, "0") << before << " " << after;
    }

    // The batch runner runs a saved copy to PDF; pdftotext shows each department once with its
    // employees below it, and the sums in their order against the database's own grouping,
    // asked of sqlite3 or psql: each department's, then the grand total.
    const std::string dir = folder.str();
    if (const char *keep = std::getenv("DME_KEEP"))
        run_command("cp -r '" + dir + "' " + keep);
    const std::string tool = GetParam() == Kind::sqlite
                                 ? "sqlite3 -separator '|' '" + database_.substr(7) + "'"
                                 : "psql -X -q -At -F '|' '" + base_ + " dbname=" + pgdb_ + "'";
    const std::string sum = GetParam() == Kind::sqlite ? "printf('%.2f', sum(e.salary))" : "to_char(sum(e.salary), 'FM999990.00')";
    auto ask_tool = [&](const std::string &sql) {
        std::map<std::string, std::string> out;
        std::istringstream lines(run_command("echo \"" + sql + "\" | " + tool + " 2>&1"));
        for (std::string line; std::getline(lines, line);)
            if (const size_t bar = line.find('|'); bar != std::string::npos)
                out[line.substr(0, bar)] = line.substr(bar + 1);
        return out;
    };
    const std::map<std::string, std::string> by_department =
        ask_tool("select d.name, " + sum + " from dept d, emp e where e.dept_id = d.dept_id group by d.name;");
    const std::map<std::string, std::string> grand = ask_tool("select 'all', " + sum + " from emp e;");
    ASSERT_FALSE(by_department.empty());
    ASSERT_EQ(grand.count("all"), 1u);
    auto run_to_pdf = [&](const std::string &report, const std::string &pdf) {
        int status = -1;
        const std::string log = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' 'report=" + report + "' 'userid=" +
                                                logon + "' destype=file desformat=PDF desname=" + pdf + " batch=yes 2>&1",
                                            &status);
        EXPECT_EQ(status, 0) << report << ": " << log;
        const std::string text = run_command("pdftotext -layout '" + dir + "/" + pdf + "' - 2>&1", &status);
        EXPECT_EQ(status, 0) << text;
        EXPECT_NE(text.find("Dname"), std::string::npos) << report << "\n" << text;
        std::vector<std::string> printed_departments;
        const std::regex department_name("(?:^|\\n)\\s*(SALES|RESEARCH|OPERATIONS|ACCOUNTING|LOGISTICS)\\s");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), department_name); it != std::sregex_iterator(); ++it)
            printed_departments.push_back((*it)[1]);
        std::vector<std::string> sorted = printed_departments, with_employees;
        std::sort(sorted.begin(), sorted.end());
        for (const auto &[name, total] : by_department)
            with_employees.push_back(name);
        EXPECT_EQ(sorted, with_employees) << report << "\n" << text;
        for (auto &row : db.rows("select e.name from emp e"))
            EXPECT_NE(text.find(row[0]), std::string::npos) << row[0] << "\n" << text;
        auto two_places = [](const std::string &number) {
            char out[64];
            std::snprintf(out, sizeof out, "%.2f", std::stod(number));
            return std::string(out);
        };
        std::vector<std::string> printed, expected;
        const std::regex sum_line("\\bCs\\s+(-?[0-9.]+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), sum_line); it != std::sregex_iterator(); ++it)
            printed.push_back(two_places((*it)[1]));
        for (const std::string &name : printed_departments)
            expected.push_back(by_department.count(name) ? by_department.at(name) : "?");
        expected.push_back(grand.at("all"));
        EXPECT_EQ(printed, expected) << report << "\n" << text;
        EXPECT_EQ(text.find("LOGISTICS"), std::string::npos) << report << "\n" << text;
        return text;
    };
    const std::string binary_text = run_to_pdf("newrep.rdf", "out.pdf");
    const std::string text_text = run_to_pdf("newrep.rex", "text.pdf");
    EXPECT_EQ(text_text, binary_text);

    // Save As into the database: the definition tables made there, the name typed into the
    // database-module dialog and its OK.
    drain_run_messages(rc);
    {
        ros_options c{};
        c.mask = rosOPT_FLAGS | rosOPT_LOGON;
        c.flags = rosBE_DATABASE;
        c.logon = rc->connect_string;
        c.password = "";
        ASSERT_EQ(roscre(tk, &c), 1);
        ros_store *st = rosopn(tk, &c);
        ASSERT_NE(st, nullptr);
        std::string failed;
        ASSERT_EQ(defdb_install_tables(tk, st, &lda, &failed), 1) << failed;
        roscls(tk, st);
    }
    dlg_db_module_data into{10311, [](run_context *r, const dlg_name_record *record, int32_t, void *) {
                                return dlg_db_save_as(r, record, 1);
                            }, nullptr, 2, 0, 1};
    dlg_state *db_dialog = dlg_select_db_module_open(rc, &into, nullptr);
    ASSERT_NE(db_dialog, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    item_field_set_text(rc, item_find_by_number(rc, db_dialog->content, 3), "NEWREP");
    press(tk, db_dialog, 101);
    ASSERT_EQ(into.result, 1) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(db.rows("select count(*) from guq2_module where modname = 'NEWREP'")[0][0], "1");
    // Closed and opened again from the database through the module dialog's OK: the data
    // model and the layout paint as they did before saving.
    menu_dispatch(rc, 102, nullptr);
    pump(tk);
    ASSERT_EQ(rc->ui_shell->current, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_db_module_data from{10310, [](run_context *r, const dlg_name_record *record, int32_t, void *) {
                                const doc_open_request request{record->name, record->mask};
                                doc_open_completion(r, &request, 1, nullptr);
                                return int32_t(1);
                            }, nullptr, 2, 0, 1};
    db_dialog = dlg_select_db_module_open(rc, &from, nullptr);
    ASSERT_NE(db_dialog, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    item_field_set_text(rc, item_find_by_number(rc, db_dialog->content, 3), "NEWREP");
    press(tk, db_dialog, 101);
    pump(tk);
    document = rc->ui_shell->current;
    ASSERT_NE(document, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(static_cast<defobj_module *>(defmem_lock(rc, document->module))->store_kind, 1) << "the database's copy";
    defmem_unlock(rc, document->module);
    menu_dispatch(rc, 306, nullptr);
    menu_dispatch(rc, 307, nullptr);
    pump(tk);
    auto *model_db = static_cast<dme_state *>(document->editor_words[0]);
    auto *layout_db = static_cast<lay_editor *>(document->editor_words[1]);
    ASSERT_TRUE(model_db && layout_db) << ::testing::PrintToString(drain_run_messages(rc));
    uivwad(tk, model_db->view, nullptr);
    uivwad(tk, layout_db->view, nullptr);
    pump(tk);
    for (const auto &[before, after, crop] :
         {std::tuple{model_before, shoot(model_db->view, "model-db"), whole},
          std::tuple{layout_before, shoot(layout_db->view, "layout-db"), drawing}}) {
        int compared = 0;
        const std::string metric = run_command("convert '" + after + "' " + crop + "'" + after + ".c.png' && compare -metric AE '" +
                                                   before + ".c.png' '" + after + ".c.png' null: 2>&1",
                                               &compared);
        EXPECT_EQ(metric, "0") << before << " " << after;
    }

    // The database's copy, taken out by the converter as a text definition, runs to the same
    // pages as the text file the designer saved.
    {
        int status = -1;
        const std::string converted = run_command("cd '" + dir + "' && '" + std::string(DUNMARR) + "' 'USERID=" + logon +
                                                      "' STYPE=Database SOURCE=NEWREP DTYPE=ReportFile DEST=fromdb.rex "
                                                      "LOGFILE=conv.log BATCH=YES </dev/null 2>&1",
                                                  &status);
        ASSERT_EQ(status, 0) << converted << run_command("cat '" + dir + "/conv.log'");
        EXPECT_EQ(run_to_pdf("fromdb.rex", "database.pdf"), text_text);
    }

    drain_run_messages(rc);
    menu_dispatch(rc, 102, nullptr);
    uifdd(tk, static_cast<ui_file_dialog *>(rc->ui_shell->file_dialog));
    rc->ui_shell->file_dialog = nullptr;
    prefs_release(rc);
    // The module store the database save opened goes with the connection.
    doc_close_module_store(rc);
    rc->connect_string = nullptr;
    rc->database = nullptr;
    upilof(&lda);
    stop_shell_run(rc, tk);
}

INSTANTIATE_TEST_SUITE_P(Databases, NewReportInTheDesigner, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
