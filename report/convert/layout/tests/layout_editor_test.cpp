// The layout editor in the shell, headless: Layout (307) on a document of the sample report
// builds the four regions from the layout's definitions and paints the body with its frames,
// fields and boilerplate; storing without an edit leaves the definition as it was, a dragged
// field is stored where it was dropped, and the panels store their body locations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "../../../ui/shell/tests/ruler_events.h"
#include "../../../ui/shell/tests/shell_fixture.h"
#include "cgm.h"
#include "class_slots.h"
#include "converter.h"
#include "definition.h"
#include "definition_store.h"
#include "dialog_items.h"
#include "help.h"
#include "hfk_text.h"
#include "hfk_tools.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "layout_editor.h"
#include "ole_objects.h"
#include "ole_storage.h"
#include "png_pixels.h"
#include "sales_report.h"
#include "run_command.h"
#include "runctl.h"
#include "ros.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "win_dialogs.h"
#include "ymbdlg.h"
#include "vgi_menus.h"
#include "ymbmenu.h"
#include "kolvane_controls.h"
#include "rem_ui.h"

namespace {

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

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of a definition file without the lines that change with every save.
// The columns where a store keeps the window's placement, zoom and view options.
bool view_column(const std::string &line)
{
    for (const char *c : {"WINDOW_X", "WINDOW_Y", "WINDOW_WD", "WINDOW_HT", "ZOOMPOWER", "UIFLAGS"})
        if (line.find(c) != std::string::npos)
            return true;
    return false;
}

std::string without_dates(const std::string &text)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find("_DATE") == std::string::npos && !view_column(line))
            out += line + "\n";
    return out;
}

struct LayoutShell : ::testing::Test {
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    TemporaryFolder folder{"layout-editor"};
    defhandle *module = nullptr;
    shell_document_record *document = nullptr;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
        module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
        ASSERT_NE(module, nullptr);
        rc->current_module = module;
        document = shell_document_create(rc, module, "demo");
        ASSERT_NE(document, nullptr);
        shell_set_current_document(rc, document);
        rc->ui_shell->editor_opener = lay_editor_opener;
    }
    void TearDown() override
    {
        if (document)
            shell_document_close(rc, document);
        rc->current_module = nullptr;
        if (module)
            defmod_free(rc, module);
        dlg_help_close(rc);
        stop_shell_run(rc, tk);
    }
    defobj_layout *layout()
    {
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        defhandle *l = m->layout;
        defmem_unlock(rc, module);
        auto *r = static_cast<defobj_layout *>(defmem_lock(rc, l));
        defmem_unlock(rc, l);
        return r;
    }
    lay_editor *open()
    {
        menu_toggle_editor_window(rc, 307, 0);
        pump(tk);
        return static_cast<lay_editor *>(document->editor_words[1]);
    }
    // The field of that name among the body's objects.
    vg_object *field(lay_editor *e, const char *name)
    {
        auto *g = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
        for (int32_t i = 0; i < g->count; ++i) {
            defhandle *d = lay_definition_of(e, g->members[i]);
            auto *h = d ? static_cast<defobj_header *>(defmem_lock(rc, d)) : nullptr;
            if (!h)
                continue;
            const bool match = h->kind == DEFK_FIELD && defmem_text(rc, h->name) == name;
            defmem_unlock(rc, d);
            if (match)
                return g->members[i];
        }
        return nullptr;
    }
};

TEST_F(LayoutShell, Command307BuildsTheBodyFromTheDefinitionAndPaintsIt)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    ui_window *window = shell_find_window(rc, 100, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(document->editor_state[1], window);
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    ca_list *all = layout()->lists[DEFLAYOUT_ALL];
    ASSERT_NE(all, nullptr);
    int32_t frames = 0, fields = 0, named = 0;
    for (int32_t i = 0; i < body->count; ++i) {
        frames += body->members[i]->cls == LAY_CLASS_FRAME || body->members[i]->cls == LAY_CLASS_REPEATING_FRAME;
        fields += body->members[i]->cls == LAY_CLASS_FIELD;
        named += lay_definition_of(e, body->members[i]) != nullptr;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(fields, 9);
    EXPECT_EQ(named, body->count);
    // The page number, the total pages and the page total are the margin's.
    auto *margin = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_MARGIN]);
    int32_t margin_fields = 0;
    for (int32_t i = 0; i < margin->count; ++i)
        margin_fields += margin->members[i]->cls == LAY_CLASS_FIELD;
    EXPECT_EQ(margin_fields, 3);
    int32_t shown = 0;
    for (vg_object *group : e->groups)
        shown += reinterpret_cast<vg_group *>(group)->count;
    // Every object of the layout is shown once; the margin also holds the panel group.
    EXPECT_EQ(shown - 1, calpnitems(rc->ca, all));
    EXPECT_EQ(e->root, e->groups[LAY_REGION_BODY]);
    // The margin holds the page outline of the one panel.
    auto *panels = reinterpret_cast<vg_group *>(e->panel_group);
    ASSERT_EQ(panels->count, 1);
    // Opening the editor does not mark the report changed.
    auto *m = static_cast<defobj_header *>(defmem_lock(rc, module));
    EXPECT_EQ(m->state & DEFS_CHANGED, 0);
    defmem_unlock(rc, module);

    const std::string png = folder.str() + "/layout.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()), 0);
    if (const char *keep = std::getenv("LAYOUT_SHOTS"))
        std::system((std::string("cp ") + png + " " + keep).c_str());
    int dark = 0;
    for (const auto &[at, rgb] : read_png(png))
        dark += (rgb & 0xFF) < 64 && ((rgb >> 8) & 0xFF) < 64;
    EXPECT_GT(dark, 1500);
}

TEST_F(LayoutShell, AFieldWithAPageFlowPropertyShowsItsMarkOnItsBottomEdge)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY");
    ASSERT_NE(pay, nullptr);
    const vg_rect r = pay->geometric;
    // The mark of property 15 sits at a sixth of the width on the bottom edge.
    const int32_t cx = (r.x + r.width / 6) * 96 / 8192 + LAY_PALETTE_WIDTH, b = (r.y + r.height) * 96 / 8192;
    auto dark_at_mark = [&](const std::string &name) {
        uivwad(tk, e->view, nullptr);
        pump(tk);
        const std::string png = folder.str() + "/" + name + ".png";
        EXPECT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()), 0);
        int n = 0;
        for (const auto &[at, rgb] : read_png(png))
            n += std::abs(at.first - cx) <= 3 && std::abs(at.second - b) <= 4 && at.second != b && (rgb & 0xFF) < 96;
        return n;
    };
    const int before = dark_at_mark("before");
    ASSERT_EQ(dlg_set_object_property(rc, lay_definition_of(e, pay), 15, 1), 1);
    int32_t set = 0;
    dlg_get_object_property(rc, lay_definition_of(e, pay), 15, &set);
    ASSERT_NE(set, 0);
    EXPECT_GT(dark_at_mark("after"), before + 6);
}

TEST_F(LayoutShell, StoringWithoutAnEditWritesTheSameDefinition)
{
    const std::string before = folder.str() + "/before.rex", after = folder.str() + "/after.rex";
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, before.c_str(), folder.str().c_str()), 1);
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, after.c_str(), folder.str().c_str()), 1);
    EXPECT_EQ(without_dates(read_file(before)), without_dates(read_file(after)));
}

// A definition file without its save dates and view columns, and without the display order of
// the data model's columns, which the definition store numbers afresh on every read (the editor
// reads neither).
std::string comparable(const std::string &text)
{
    std::istringstream in(text);
    std::string line, out, table;
    while (std::getline(in, line)) {
        if (line.rfind("DEFINE", 0) == 0)
            table = line;
        if (line.find("_DATE") != std::string::npos || view_column(line))
            continue;
        if (table.find("GUQ2_COLUMN") != std::string::npos && line.find("DISP_ORDER") != std::string::npos)
            continue;
        out += line + "\n";
    }
    return out;
}

// The demo as its file has it.
TEST_F(LayoutShell, StoringTheDemoWithoutAnEditWritesItsFileAgain)
{
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    const std::string path = folder.str() + "/again.rex";
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, path.c_str(), folder.str().c_str()), 1);
    EXPECT_EQ(comparable(read_file(std::string(QUENDAL_SAMPLES) + "/demo.rex")), comparable(read_file(path)));
}

// The editor opened again on the saved file paints the same picture as before the save.
TEST_F(LayoutShell, ReopenedFromTheSavedFileAndFromTheDatabaseTheEditorPaintsTheSamePicture)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *o = field(e, "F_SALARY");
    ASSERT_NE(o, nullptr);
    o->flags |= VG_FLAG_SELECTED;
    vg_point offset{1638, 0};
    lay_run_command(e, LAY_CMD_MOVE, 0, &offset);
    o->flags &= uint8_t(~VG_FLAG_SELECTED);
    uivwad(tk, e->view, nullptr);
    pump(tk);
    const std::string dir = folder.str();
    auto shot = [&](lay_editor *editor, const std::string &name) {
        const std::string png = dir + "/" + name + ".png";
        EXPECT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, editor->view))), png.c_str()),
                  0);
        return png;
    };
    const std::string before = shot(e, "before");
    ASSERT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, (dir + "/saved.rex").c_str(), dir.c_str()), 1);
    defhandle *again = defmod_read_text_file(rc, tk, (dir + "/saved.rex").c_str(), dir.c_str());
    ASSERT_NE(again, nullptr);
    rc->current_module = again;
    shell_document_record *second = shell_document_create(rc, again, "saved");
    ASSERT_NE(second, nullptr);
    shell_set_current_document(rc, second);
    ASSERT_EQ(lay_open_layout_editor(rc, second, 1), 0);
    pump(tk);
    auto *reopened = static_cast<lay_editor *>(second->editor_words[1]);
    ASSERT_NE(reopened, nullptr);
    const std::string after = shot(reopened, "after");
    int status = 0;
    const std::string metric = run_command("compare -metric AE '" + before + "' '" + after + "' null: 2>&1", &status);
    EXPECT_EQ(metric, "0") << metric;
    shell_document_close(rc, second);
    defmod_free(rc, again);

    // Converted into a database of definition tables and opened from it, the editor paints the
    // same picture once more.
    const std::string connect = "scott/tiger@" + dir + "/defs.db";
    std::string said = run_command("cd '" + dir + "' && '" + std::string(DEFINITION_TABLES) + "' 'USERID=" + connect + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << said;
    said = run_command("cd '" + dir + "' && '" + std::string(DUNMARR) + "' 'USERID=" + connect +
                           "' STYPE=ReportFile SOURCE=saved.rex DTYPE=Database DEST=SAVED LOGFILE=conv.log BATCH=YES "
                           "</dev/null 2>&1",
                       &status);
    ASSERT_EQ(status, 0) << said << read_file(dir + "/conv.log");
    ASSERT_EQ(fe_logon(rc, connect.c_str()), 1) << ::testing::PrintToString(drain_run_messages(rc));
    ros_options options{};
    options.mask = rosOPT_FLAGS | rosOPT_LOGON;
    options.flags = rosBE_DATABASE;
    options.logon = rc->connect_string;
    options.password = "";
    ros_store *st = rosopn(tk, &options);
    ASSERT_NE(st, nullptr);
    void *kept_store = rc->store;
    auto kept_lookup = rc->store_lookup;
    rc->store = st;
    rc->store_lookup = defdb_store_lookup;
    std::string user = defdb_connect_user(rc), name = "SAVED";
    uint32_t modid = 0, mask = 0;
    int32_t found = 0, own = 0;
    ASSERT_EQ(defdb_lookup_module(rc, tk, st, user, name, &modid, &found, &own, &mask), 1);
    ASSERT_EQ(found, 1);
    defhandle *stored = defmod_open(rc, DEFDB_DATABASE, "SAVED", modid, 1);
    ASSERT_NE(stored, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    rc->current_module = stored;
    shell_document_record *third = shell_document_create(rc, stored, "stored");
    ASSERT_NE(third, nullptr);
    shell_set_current_document(rc, third);
    ASSERT_EQ(lay_open_layout_editor(rc, third, 1), 0);
    pump(tk);
    auto *from_database = static_cast<lay_editor *>(third->editor_words[1]);
    ASSERT_NE(from_database, nullptr);
    const std::string database_shot = shot(from_database, "database");
    const std::string database_metric =
        run_command("compare -metric AE '" + before + "' '" + database_shot + "' null: 2>&1", &status);
    EXPECT_EQ(database_metric, "0") << database_metric;
    shell_document_close(rc, third);
    shell_set_current_document(rc, document);
    rc->current_module = module;
    defdb_rollback_module(rc, stored);
    defmod_free(rc, stored);
    rc->store = kept_store;
    rc->store_lookup = kept_lookup;
    roscls(tk, st);
    fe_logoff(rc);
}

TEST_F(LayoutShell, AFieldDraggedOneInchIsStoredOneInchRight)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *o = field(e, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    const int32_t x = o->geometric.x, y = o->geometric.y;
    // 96 pixels at zoom 0 are one inch: 8192 drawing units.
    ui_event press{}, drag{}, release{};
    const int32_t px = x * 96 / 8192 + 2, py = y * 96 / 8192 + 2;
    press.word[0] = UIEV_BUTTON_DOWN;
    press.word[2] = uintptr_t(px);
    press.word[3] = uintptr_t(py);
    drag = press;
    drag.word[0] = UIEV_MOTION;
    drag.word[2] = uintptr_t(px + 50);
    release = press;
    release.word[0] = UIEV_BUTTON_UP;
    release.word[2] = uintptr_t(px + 96);
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, e->view, &a), 0);
    a.callback(tk, &press, a.user_data);
    a.callback(tk, &drag, a.user_data);
    a.callback(tk, &release, a.user_data);
    EXPECT_EQ(o->geometric.x, x + 8192);
    EXPECT_EQ(o->geometric.y, y);
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, lay_definition_of(e, o)));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->x, x + 8192);
    EXPECT_EQ(h->y, y);
    defmem_unlock(rc, lay_definition_of(e, o));
}

// The words of a PDF's first page with the left edge of each, as pdftotext -bbox gives them.
std::multimap<std::string, double> first_page_words(const std::string &pdf)
{
    int status = 0;
    const std::string html = run_command("pdftotext -f 1 -l 1 -bbox '" + pdf + "' - 2>&1", &status);
    std::multimap<std::string, double> words;
    const std::regex word("<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        words.emplace((*it)[2].str(), std::stod((*it)[1].str()));
    return words;
}

TEST_F(LayoutShell, AFieldDraggedOneInchPrintsItsTextOneInchFurtherRight)
{
    const std::string dir = folder.str();
    int status = 0;
    run_command("'" + std::string(QUENDAL_SOURCE) + "/scripts/demo-db' '" + dir + "/demo.db' >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, (dir + "/before.rex").c_str(), dir.c_str()), 1);
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *o = field(e, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, e->view, &a), 0);
    const int32_t px = o->geometric.x * 96 / 8192 + 3, py = o->geometric.y * 96 / 8192 + 3;
    for (const auto &[code, x] : {std::pair{UIEV_BUTTON_DOWN, px}, {UIEV_MOTION, px + 40}, {UIEV_BUTTON_UP, px + 96}}) {
        ui_event event{};
        event.word[0] = uintptr_t(code);
        event.word[2] = uintptr_t(x);
        event.word[3] = uintptr_t(py);
        a.callback(tk, &event, a.user_data);
    }
    ASSERT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, (dir + "/after.rex").c_str(), dir.c_str()), 1);
    for (const char *name : {"before", "after"}) {
        const std::string ran = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' report=" + name +
                                                ".rex userid=scott@demo.db destype=file desformat=PDF desname=" +
                                                name + ".pdf batch=yes 2>&1",
                                            &status);
        ASSERT_EQ(status, 0) << ran;
    }
    const auto before = first_page_words(dir + "/before.pdf"), after = first_page_words(dir + "/after.pdf");
    ASSERT_FALSE(before.empty());
    // The employees' names moved 72 points (an inch) right; the amounts beside them stayed.
    int moved = 0, stayed = 0;
    for (const auto &[text, x] : before) {
        if (before.count(text) != 1 || after.count(text) != 1)
            continue;
        const double shift = after.find(text)->second - x;
        moved += shift > 71.5 && shift < 72.5;
        stayed += shift > -0.5 && shift < 0.5;
    }
    EXPECT_GE(moved, 10);
    EXPECT_GE(stayed, 10);
}

TEST_F(LayoutShell, TwoByTwoPanelsStoreFourBodyLocationsEachOnItsOwnPage)
{
    defobj_layout *l = layout();
    l->x_panels = 2;
    l->y_panels = 2;
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    auto *panels = reinterpret_cast<vg_group *>(e->panel_group);
    ASSERT_EQ(panels->count, 4);
    int32_t bx = 0, by = 0;
    if (l->panel_origins) {
        auto *xy = static_cast<int32_t *>(defmem_lock(rc, l->panel_origins));
        bx = xy[0];
        by = xy[1];
        defmem_unlock(rc, l->panel_origins);
    }
    e->display->graphics.changed = 1;
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    l = layout();
    ASSERT_NE(l->panel_origins, nullptr);
    auto *xy = static_cast<int32_t *>(defmem_lock(rc, l->panel_origins));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(xy[2 * i], bx) << i;
        EXPECT_EQ(xy[2 * i + 1], by) << i;
    }
    defmem_unlock(rc, l->panel_origins);
}

// Switching confine mode on brings the definition in line with the drawing at once: a field
// moved in the drawing, not yet saved, is where the definition says it is; applying the
// settings again with confine mode already on stores nothing more.
TEST_F(LayoutShell, SwitchingConfineModeOnStoresTheDrawingInTheDefinition)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->confine, 0);
    vg_object *pay = field(e, "F_PAY");
    ASSERT_NE(pay, nullptr);
    defhandle *d = lay_definition_of(e, pay);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
    const int32_t stored_x = h->x;
    defmem_unlock(rc, d);
    vg_context *ctx = &e->display->graphics;
    auto move_in_drawing = [&](int32_t dx) {
        const vg_point by{dx, 0};
        ASSERT_EQ(ctx->util.classes[pay->cls].mv(ctx, pay, &by), 0u);
        vg_boxes(ctx, pay, 1);
        auto *x = static_cast<defobj_header *>(defmem_lock(rc, d));
        x->state |= DEFS_CHANGED;
        defmem_unlock(rc, d);
        ctx->changed = 1;
    };
    auto definition_x = [&] {
        auto *x = static_cast<defobj_header *>(defmem_lock(rc, d));
        const int32_t at = x->x;
        defmem_unlock(rc, d);
        return at;
    };
    auto set_confine = [&](bool on) {
        defobj_layout *l = layout();
        uint32_t settings = 0;
        defobj_stored_int_get(rc, &l->h, "SETTINGS", &settings);
        defobj_stored_int_set(rc, &l->h, "SETTINGS", on ? settings | 0x20000u : settings & ~0x20000u);
        EXPECT_EQ(lay_apply_layout_settings(ctx, 0), nullptr);
    };
    move_in_drawing(8192);
    EXPECT_EQ(definition_x(), stored_x) << "nothing stored before";
    set_confine(true);
    EXPECT_EQ(e->confine, 1);
    EXPECT_EQ(definition_x(), stored_x + 8192);
    move_in_drawing(1024);
    set_confine(true);
    EXPECT_EQ(definition_x(), stored_x + 8192) << "confine mode was on already";
    set_confine(false);
    EXPECT_EQ(definition_x(), stored_x + 8192);
}

// Each page of the margin shows the body objects that fall on it: a field across the first
// panel's right edge is copied into both pages, each copy moved by where that panel's body
// rectangle lies on its page, without a definition and not selected; laying out again
// replaces the copies.
TEST_F(LayoutShell, TheMarginsPagesShowTheBodyObjectsThatFallOnThem)
{
    defobj_layout *l = layout();
    l->x_panels = 2;
    l->y_panels = 1;
    uint32_t settings = 0;
    defobj_stored_int_get(rc, &l->h, "SETTINGS", &settings);
    defobj_stored_int_set(rc, &l->h, "SETTINGS", (settings & ~0xFu) | 0x2);
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    vg_object *pay = field(e, "F_PAY");
    ASSERT_NE(pay, nullptr);
    const vg_point by{e->body_width - pay->geometric.x - pay->geometric.width / 2, 0};
    ASSERT_EQ(vg_move(ctx, pay, &by), 0u);
    vg_boxes(ctx, pay, 1);
    ASSERT_EQ(lay_relayout_margin(ctx), 0u);
    auto *panels = reinterpret_cast<vg_group *>(e->panel_group);
    ASSERT_EQ(panels->count, 2);
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < 2; ++i) {
        auto *page = reinterpret_cast<vg_group *>(panels->members[i]);
        const vg_rect body = reinterpret_cast<vg_rectangle_object *>(page->members[0])->box;
        const vg_point expected{pay->geometric.x + body.x - i * e->body_width, pay->geometric.y + body.y};
        int found = 0;
        for (int32_t k = 1; k < page->count; ++k) {
            vg_object *copy = page->members[k];
            EXPECT_EQ(lay_definition_of(e, copy), nullptr);
            EXPECT_EQ(copy->flags & VG_FLAG_SELECTED, 0);
            found += copy->cls == LAY_CLASS_FIELD && copy->geometric.x == expected.x && copy->geometric.y == expected.y;
        }
        EXPECT_EQ(found, 1) << "panel " << i;
        counts.push_back(page->count);
    }
    ASSERT_EQ(lay_relayout_margin(ctx), 0u);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(reinterpret_cast<vg_group *>(panels->members[i])->count, counts[size_t(i)]) << i;
    // The copies are no layout objects: a store leaves the layout's lists as they were.
    ca_list *fields = lay_kind_list_of_class(rc, e->layout, LAY_CLASS_FIELD);
    ca_list *boilerplate = lay_kind_list_of_class(rc, e->layout, VG_CLASS_RECTANGLE);
    ASSERT_TRUE(fields && boilerplate);
    const int32_t field_count = calpnitems(rc->ca, fields), boilerplate_count = calpnitems(rc->ca, boilerplate);
    ctx->changed = 1;
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    EXPECT_EQ(calpnitems(rc->ca, fields), field_count);
    EXPECT_EQ(calpnitems(rc->ca, boilerplate), boilerplate_count);
}

TEST_F(LayoutShell, TheMarginShowsEachPanelsBodyAndPage)
{
    defobj_layout *l = layout();
    l->x_panels = 2;
    l->y_panels = 3;
    uint32_t settings = 0;
    defobj_stored_int_get(rc, &l->h, "SETTINGS", &settings);
    defobj_stored_int_set(rc, &l->h, "SETTINGS", (settings & ~0xFu) | 0x2);
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->region, LAY_REGION_MARGIN);
    EXPECT_EQ(e->root, e->groups[LAY_REGION_MARGIN]);
    auto *panels = reinterpret_cast<vg_group *>(e->panel_group);
    ASSERT_EQ(panels->count, 6);
    // Panel 4 of 2 x 3 is the first of the third row.
    const vg_rect &fourth = reinterpret_cast<vg_rectangle_object *>(
                                reinterpret_cast<vg_group *>(panels->members[4])->members[0])->box;
    EXPECT_EQ(fourth.x / l->page_wid, 0);
    EXPECT_EQ(fourth.y / l->page_hgt, 2);
    const std::string png = folder.str() + "/margin.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()), 0);
    if (const char *keep = std::getenv("LAYOUT_SHOTS"))
        std::system((std::string("cp ") + png + " " + keep + ".margin.png").c_str());
    // The first page's body rectangle is outlined down its left edge.
    const int32_t left = reinterpret_cast<vg_rectangle_object *>(
                             reinterpret_cast<vg_group *>(panels->members[0])->members[0])->box.x * 96 / 8192 +
                         LAY_PALETTE_WIDTH;
    int dark = 0, inside_dark = 0, inside = 0;
    for (const auto &[at, rgb] : read_png(png)) {
        dark += std::abs(at.first - left) <= 1 && at.second > 100 && at.second < 500 && (rgb & 0xFF) < 96;
        // Inside the body, away from the margin's own objects, the view stays white.
        if (at.first > left + 20 && at.first < left + 500 && at.second > 300 && at.second < 500) {
            ++inside;
            inside_dark += (rgb & 0xFF) < 96;
        }
    }
    EXPECT_GT(dark, 300);
    EXPECT_GT(inside, 1000);
    EXPECT_LT(inside_dark, inside / 20);
}

TEST_F(LayoutShell, BodyExtentsOfZeroAreKeptAsTen)
{
    defobj_layout *l = layout();
    l->maxheaders = l->maxtrailers = l->maxbody_acr = l->maxbody_dwn = 0;
    ASSERT_NE(open(), nullptr);
    l = layout();
    EXPECT_EQ(l->maxheaders, 10);
    EXPECT_EQ(l->maxtrailers, 10);
    EXPECT_EQ(l->maxbody_acr, 10);
    EXPECT_EQ(l->maxbody_dwn, 10);
}

TEST_F(LayoutShell, ObjectsMadeWithAClickTakeTheDefaultSizes)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = LAY_CLASS_FRAME;
    r.mask = 0x1;
    r.box = {100, 200, 0, 0};
    vg_object *frame = nullptr;
    ASSERT_EQ(lh_layout_create(ctx, &frame, &r), 0u);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(frame)->box.width, 10649);
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(frame)->box.height, 3276);
    vg_destroy(ctx, frame);
    r.box = {100, 200, 0, 50};
    ASSERT_EQ(lh_layout_create(ctx, &frame, &r), 0u);
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(frame)->box.width, 10);
    vg_destroy(ctx, frame);

    vgol_record line{};
    line.header.base.mask = 0x80;
    line.header.base.cls = VG_CLASS_LINE;
    line.mask = 0x3;
    line.p1 = line.p2 = {1000, 2000};
    vg_object *o = nullptr;
    ASSERT_EQ(lh_layout_create(ctx, &o, &line), 0u);
    auto *l = reinterpret_cast<vg_line_object *>(o);
    EXPECT_EQ(l->p2.x, 1000 + 8192);
    EXPECT_EQ(l->p2.y, 2000 + 4);
    vg_destroy(ctx, o);

    vgob_record symbol{};
    symbol.mask = 0x80;
    symbol.cls = VG_CLASS_SYMBOL;
    EXPECT_EQ(lh_layout_create(ctx, &o, &symbol), uint32_t(LAY_REFUSED));
    EXPECT_EQ(o, nullptr);
}

// The frame rules on the sample body: the employee's name field inside its repeating frame.
TEST_F(LayoutShell, InConfineModeAFieldStopsInsideItsFrameLessTheLineWidths)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    vg_object *f = field(e, "F_EMP_NAME");
    ASSERT_NE(f, nullptr);
    vg_object *frame = lay_enclosing_frame(e, f);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->cls, LAY_CLASS_REPEATING_FRAME);
    vgoh_record width{};
    width.mask = 0x1;
    width.line_width = 3;
    ASSERT_EQ(vgohst(ctx, frame, &width, VG_CLASS_HEADER) & 0xC0000000u, 0u);
    e->confine = 1;
    const int32_t frame_left = reinterpret_cast<vg_rectangle_object *>(frame)->box.x;
    const vg_point far_left{-100000, 0};
    // Half the frame's width of 3 rounded up, plus half of the field's own width of 0.
    vg_point allowed{};
    ASSERT_EQ(lay_move_limit(ctx, f, &far_left, &allowed, 0), 0u);
    EXPECT_EQ(f->geometric.x + allowed.x, frame_left + 2);
    ASSERT_EQ(vg_move(ctx, f, &far_left) & 0xC0000000u, 0u);
    EXPECT_EQ(f->geometric.x, frame_left + 2);
    EXPECT_EQ(e->correction_made, 1);
    // With the frame selected too, the field goes where it is moved (on the page).
    frame->flags |= VG_FLAG_SELECTED;
    const vg_point past_frame{-1000, 0};
    ASSERT_EQ(lay_move_limit(ctx, f, &past_frame, &allowed, 0), 0u);
    EXPECT_EQ(allowed.x, past_frame.x);
    frame->flags &= uint8_t(~VG_FLAG_SELECTED);
    // A limited move on a grid is never rounded past its limit.
    e->grid_x = e->grid_y = 10;
    const vg_point small{15, 0};
    ASSERT_EQ(lay_move_limit(ctx, f, &small, &allowed, 0), 0u);
    EXPECT_EQ(allowed.x, 10);
    const vg_point back{-16, 0};
    ASSERT_EQ(lay_move_limit(ctx, f, &back, &allowed, 0), 0u);
    EXPECT_EQ(allowed.x, 0);
}

// In confine mode the stacking commands keep a frame behind what it holds: the field's
// repeating frame brought to the front (row 6) says 3107, the field sent to the back (row 18)
// says 3108, and either is taken back at once; without confine mode the frame comes to the
// front.
TEST_F(LayoutShell, InConfineModeAFrameStaysBehindWhatItHolds)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *f = field(e, "F_EMP_NAME");
    ASSERT_NE(f, nullptr);
    vg_object *frame = lay_enclosing_frame(e, f);
    ASSERT_NE(frame, nullptr);
    auto order = [&] {
        auto *g = reinterpret_cast<vg_group *>(e->root);
        return std::vector<vg_object *>(g->members, g->members + g->count);
    };
    auto index = [&](vg_object *o) {
        const std::vector<vg_object *> m = order();
        return std::find(m.begin(), m.end(), o) - m.begin();
    };
    auto select_only = [&](vg_object *o) {
        for (vg_object *m : order())
            m->flags &= uint8_t(~VG_FLAG_SELECTED);
        o->flags |= VG_FLAG_SELECTED;
    };
    ASSERT_LT(index(frame), index(f));
    e->confine = 1;
    const struct {
        vg_object *selected;
        uint32_t row;
        int32_t message;
    } rows[] = {{frame, 6, 3107}, {f, 18, 3108}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.message);
        drain_run_messages(rc);
        const std::vector<vg_object *> before = order();
        select_only(r.selected);
        lay_run_command(e, r.row, 0, nullptr);
        const std::vector<std::string> said = drain_run_messages(rc);
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, lay_definition_of(e, frame)));
        const std::string frame_name = defmem_text(rc, h->name);
        defmem_unlock(rc, lay_definition_of(e, frame));
        const std::string first = r.message == 3107 ? frame_name : "F_EMP_NAME";
        EXPECT_NE(said[0].find(first), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(r.message == 3107 ? "must stay behind" : "must stay in front"), std::string::npos)
            << said[0];
        EXPECT_EQ(order(), before);
    }
    e->confine = 0;
    select_only(frame);
    lay_run_command(e, 6, 0, nullptr);
    EXPECT_TRUE(drain_run_messages(rc).empty());
    EXPECT_GT(index(frame), index(f));
}

// What a grouping, rotation or scaling cannot carry is said: an anchor is not grouped (3102,
// and nothing is grouped), a field does not turn (3103), an anchor scaled without the fields it
// joins warns (3104); and a stacking command leaves the anchor in front of its fields.
TEST_F(LayoutShell, GroupingRotatingAndScalingSayWhatTheSelectionCannotCarry)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    const vg_rect hb = pay->geometric, tb = bonus->geometric;
    std::vector<vg_point> points{{hb.x, hb.y + hb.height / 2}, {tb.x + tb.width, tb.y + tb.height / 2}};
    vgop_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = LAY_CLASS_ANCHOR;
    r.mask = 0x1 | 0x2;
    r.points = points.data();
    r.count = uint32_t(points.size());
    lay_run_command(e, LAY_CMD_CREATE, 0, &r);
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    vg_object *anchor = body->members[body->count - 1];
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    ASSERT_EQ(lh_anchor_attach(e, anchor, pay, bonus), 0u);
    auto members = [&] { return std::vector<vg_object *>(body->members, body->members + body->count); };
    auto select_only = [&](std::initializer_list<vg_object *> chosen) {
        for (vg_object *m : members())
            m->flags &= uint8_t(~VG_FLAG_SELECTED);
        for (vg_object *o : chosen)
            o->flags |= VG_FLAG_SELECTED;
    };
    auto said = [&](int32_t number) {
        for (const std::string &m : drain_run_messages(rc))
            if (m.find(msg_text(rc, number)) != std::string::npos)
                return true;
        return false;
    };
    drain_run_messages(rc);
    select_only({anchor, pay});
    const size_t count = members().size();
    lay_run_command(e, 7, 0, nullptr);
    EXPECT_TRUE(said(3102));
    EXPECT_EQ(members().size(), count) << "nothing grouped";
    select_only({pay});
    vg_rotate_argument turn{pay->geometric.x, pay->geometric.y, 5760, {}};
    lay_run_command(e, 24, 0, &turn);
    EXPECT_TRUE(said(3103));
    select_only({anchor});
    vg_scale_argument grow{{hb.x, hb.y}, {hb.x + 100, hb.y + 100}, {hb.x + 200, hb.y + 200}};
    lay_run_command(e, 25, 0, &grow);
    EXPECT_TRUE(said(3104));
    // Brought to the front, the pay field leaves the anchor directly in front of it.
    select_only({pay});
    lay_run_command(e, 6, 0, nullptr);
    const std::vector<vg_object *> m = members();
    const auto at = [&](vg_object *o) { return std::find(m.begin(), m.end(), o) - m.begin(); };
    EXPECT_EQ(at(anchor), at(pay) + 1);
}

// In confine mode, lining a field's right edge up with a box far right of its repeating frame
// stops the field inside the frame, and says so (3109).
TEST_F(LayoutShell, InConfineModeAnAlignmentHeldBackByAFrameSaysSo)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    vg_object *f = field(e, "F_EMP_NAME");
    ASSERT_NE(f, nullptr);
    vg_object *frame = lay_enclosing_frame(e, f);
    ASSERT_NE(frame, nullptr);
    vgor_record box{};
    box.header.base.mask = 0x80;
    box.header.base.cls = VG_CLASS_RECTANGLE;
    box.mask = 0x1;
    box.box = {frame->geometric.x + frame->geometric.width + 20000, f->geometric.y, 4096, 2048};
    lay_run_command(e, LAY_CMD_CREATE, 0, &box);
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    vg_object *far = body->members[body->count - 1];
    for (int32_t i = 0; i < body->count; ++i)
        body->members[i]->flags &= uint8_t(~VG_FLAG_SELECTED);
    f->flags |= VG_FLAG_SELECTED;
    far->flags |= VG_FLAG_SELECTED;
    e->confine = 1;
    drain_run_messages(rc);
    ctx->align_modes[0] = 2;
    ctx->align_modes[1] = 0;
    vg_align_argument right{1, 1, 1, 1, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}};
    lay_run_command(e, 17, 0, &right);
    const std::vector<std::string> said = drain_run_messages(rc);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_NE(said[0].find(msg_text(rc, 3109)), std::string::npos) << said[0];
    EXPECT_LE(f->geometric.x + f->geometric.width, frame->geometric.x + frame->geometric.width);
}

TEST_F(LayoutShell, InConfineModeAFrameNeverShrinksBelowItsUnselectedContents)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    vg_object *f = field(e, "F_EMP_NAME");
    ASSERT_NE(f, nullptr);
    vg_object *frame = lay_enclosing_frame(e, f);
    ASSERT_NE(frame, nullptr);
    e->confine = 1;
    auto *r = reinterpret_cast<vg_rectangle_object *>(frame);
    const vg_rect before = r->box;
    // The bottom-right handle dragged to the top-left corner.
    const vg_point fixed{before.x, before.y}, from{before.x + before.width, before.y + before.height},
        to{before.x + 20, before.y + 20};
    ASSERT_EQ(vg_scale(ctx, frame, &fixed, &from, &to) & 0xC0000000u, 0u);
    // It still covers the pay field at its right and the fields' bottom edge.
    vg_object *pay = field(e, "F_PAY");
    ASSERT_NE(pay, nullptr);
    EXPECT_GE(r->box.x + r->box.width, pay->geometric.x + pay->geometric.width);
    EXPECT_GE(r->box.y + r->box.height, f->geometric.y + f->geometric.height);
    EXPECT_EQ(e->correction_made, 1);
    // With every field of it selected, only its other contents hold it.
    vg_object *fields[] = {f, field(e, "F_SALARY"), field(e, "F_BONUS"), pay};
    for (vg_object *o : fields)
        o->flags |= VG_FLAG_SELECTED;
    lay_constraint_boxes boxes{};
    ASSERT_EQ(lay_compute_constraint_boxes(ctx, frame, nullptr, nullptr, &boxes), 0u);
    EXPECT_EQ(boxes.content.width, 0);
    ASSERT_EQ(vg_scale(ctx, frame, &fixed, &from, &to) & 0xC0000000u, 0u);
    EXPECT_LT(r->box.x + r->box.width, pay->geometric.x);
}

// The state byte of a definition object.
uint8_t state_of(run_context *rc, defhandle *d)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
    const uint8_t state = h ? h->state : 0;
    defmem_unlock(rc, d);
    return state;
}

// Shown in the group: a cleared object stays hidden in it until its command is committed.
bool in_group(vg_object *group, vg_object *o)
{
    auto *g = reinterpret_cast<vg_group *>(group);
    for (int32_t i = 0; i < g->count; ++i)
        if (g->members[i] == o)
            return !(o->flags & VG_FLAG_HIDDEN);
    return false;
}

TEST_F(LayoutShell, ClearingAFieldDetachesItsDefinitionAndUndoBringsBothBack)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *bonus = field(e, "F_BONUS");
    ASSERT_NE(bonus, nullptr);
    defhandle *d = lay_definition_of(e, bonus);
    bonus->flags |= VG_FLAG_SELECTED;
    lay_run_command(e, LAY_CMD_CLEAR, 0, nullptr);
    EXPECT_FALSE(in_group(e->groups[LAY_REGION_BODY], bonus));
    EXPECT_NE(state_of(rc, d) & DEFS_DETACHED, 0);
    EXPECT_EQ(lay_undo(e) & 0xC0000000u, 0u);
    EXPECT_TRUE(in_group(e->groups[LAY_REGION_BODY], bonus));
    EXPECT_EQ(state_of(rc, d) & DEFS_DETACHED, 0);
    // Redo clears it again, and the stored layout no longer lists it.
    EXPECT_EQ(lay_undo(e) & 0xC0000000u, 0u);
    EXPECT_FALSE(in_group(e->groups[LAY_REGION_BODY], bonus));
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    EXPECT_EQ(calpfind(rc->ca, layout()->lists[DEFLAYOUT_ALL], uintptr_t(d)), -1);
}

TEST_F(LayoutShell, AMoveIsOneCommandThatUndoTakesBack)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY");
    ASSERT_NE(pay, nullptr);
    const vg_rect before = pay->geometric;
    pay->flags |= VG_FLAG_SELECTED;
    vg_point offset{-819, 410};
    lay_run_command(e, LAY_CMD_MOVE, 0, &offset);
    EXPECT_EQ(pay->geometric.x, before.x - 819);
    EXPECT_EQ(pay->geometric.y, before.y + 410);
    EXPECT_EQ(e->display->graphics.changed, 1);
    lay_undo(e);
    EXPECT_EQ(pay->geometric.x, before.x);
    EXPECT_EQ(pay->geometric.y, before.y);
}

TEST_F(LayoutShell, FramesLieInFramesByTheirStoredRectanglesBordersIncluded)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *f = field(e, "F_EMP_NAME");
    ASSERT_NE(f, nullptr);
    vg_object *frame = lay_enclosing_frame(e, f);
    ASSERT_NE(frame, nullptr);
    vg_object *outer = lay_enclosing_frame(e, frame);
    ASSERT_NE(outer, nullptr);
    defhandle *inner = lay_definition_of(e, frame), *around = lay_definition_of(e, outer);
    EXPECT_EQ(lay_frame_in_frame(rc, around, inner), 1);
    EXPECT_EQ(lay_frame_in_frame(rc, inner, around), 0);
    EXPECT_EQ(lay_frame_in_frame(rc, inner, inner), 1) << "borders included";
}

TEST_F(LayoutShell, AFrameCreatedByTheCommandGetsANamedDefinitionOfItsKind)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    const int32_t frames_before = calpnitems(rc->ca, layout()->lists[DEFLAYOUT_FRAMES]);
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = LAY_CLASS_REPEATING_FRAME;
    r.mask = 0x1;
    r.box = {8192, 40000, 0, 0};
    lay_run_command(e, LAY_CMD_CREATE, 0, &r);
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    vg_object *made = body->members[body->count - 1];
    ASSERT_EQ(made->cls, LAY_CLASS_REPEATING_FRAME);
    defhandle *d = lay_definition_of(e, made);
    ASSERT_NE(d, nullptr);
    auto *h = static_cast<defobj_frame *>(defmem_lock(rc, d));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h.kind, DEFK_FRAME);
    EXPECT_EQ(defmem_text(rc, h->h.name).rfind("R_", 0), 0u) << defmem_text(rc, h->h.name);
    EXPECT_EQ(h->h.wd, 10649);
    EXPECT_EQ(h->h.ht, 3276);
    defmem_unlock(rc, d);
    EXPECT_EQ(calpnitems(rc->ca, layout()->lists[DEFLAYOUT_FRAMES]), frames_before + 1);
    int32_t direction = 0;
    int16_t print_direction = 0;
    (void)direction;
    dlg_get_object_property(rc, d, 301, &print_direction);
    EXPECT_EQ(print_direction, 2);
    // Stored and written, it is a frame of the report.
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    const std::string path = folder.str() + "/made.rex";
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, path.c_str(), folder.str().c_str()), 1);
    auto *name = static_cast<defobj_header *>(defmem_lock(rc, d));
    const std::string text = defmem_text(rc, name->name);
    defmem_unlock(rc, d);
    EXPECT_NE(read_file(path).find("<<\"" + text + "\">>"), std::string::npos);
    lay_undo(e);
    EXPECT_NE(state_of(rc, d) & DEFS_DETACHED, 0);
}

// A repeating frame made by the create command in an empty stretch of the body, printing down
// (2) or across (0).
vg_object *repeating_frame(run_context *rc, lay_editor *e, vg_rect box, int16_t direction)
{
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = LAY_CLASS_REPEATING_FRAME;
    r.mask = 0x1;
    r.box = box;
    lay_run_command(e, LAY_CMD_CREATE, 0, &r);
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    vg_object *made = body->members[body->count - 1];
    dlg_set_object_property(rc, lay_definition_of(e, made), 301, direction);
    return made;
}

std::vector<vg_object *> matrices_of(lay_editor *e)
{
    std::vector<vg_object *> out;
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    for (int32_t i = 0; i < body->count; ++i)
        if (body->members[i]->cls == LAY_CLASS_MATRIX && !(body->members[i]->flags & VG_FLAG_HIDDEN))
            out.push_back(body->members[i]);
    return out;
}

void select_only(lay_editor *e, std::initializer_list<vg_object *> objects)
{
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    for (int32_t i = 0; i < body->count; ++i)
        body->members[i]->flags &= uint8_t(~VG_FLAG_SELECTED);
    for (vg_object *o : objects)
        o->flags |= VG_FLAG_SELECTED;
}

TEST_F(LayoutShell, ADownFrameCrossedByTwoNestedAcrossFramesGivesTwoMatrices)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    vg_object *down = repeating_frame(rc, e, {1000, 50000, 20000, 3000}, 2);
    vg_object *outer = repeating_frame(rc, e, {2000, 49000, 5000, 6000}, 0);
    vg_object *inner = repeating_frame(rc, e, {2500, 49500, 3000, 5000}, 0);
    select_only(e, {down, outer, inner});
    lay_create_matrices(ctx, e->root);
    std::vector<vg_object *> made = matrices_of(e);
    ASSERT_EQ(made.size(), 2u) << ::testing::PrintToString(drain_run_messages(rc));
    for (vg_object *m : made) {
        vg_object *d = nullptr, *a = nullptr;
        lay_matrix_frames(e, m, &d, &a);
        EXPECT_EQ(d, down);
        EXPECT_TRUE(a == outer || a == inner);
        const vg_rect &r = reinterpret_cast<vg_rectangle_object *>(m)->box;
        EXPECT_EQ(r.y, 50000);
        EXPECT_EQ(r.height, 3000);
        EXPECT_EQ(r.x, reinterpret_cast<vg_rectangle_object *>(a)->box.x);
    }
    // Each matrix is its own command: undo takes the last one only.
    lay_undo(e);
    EXPECT_EQ(matrices_of(e).size(), 1u);
    lay_undo(e);
    EXPECT_EQ(matrices_of(e).size(), 2u);
    // A second run over the same frames makes no second matrix.
    select_only(e, {down, outer, inner});
    lay_create_matrices(ctx, e->root);
    EXPECT_EQ(matrices_of(e).size(), 2u);

    // Clearing the down frame takes both matrices in the same command, and undo brings all three
    // back with their definitions.
    std::vector<defhandle *> definitions;
    for (vg_object *m : matrices_of(e))
        definitions.push_back(lay_definition_of(e, m));
    select_only(e, {down});
    lay_run_command(e, LAY_CMD_CLEAR, 0, nullptr);
    EXPECT_TRUE(matrices_of(e).empty());
    for (defhandle *d : definitions)
        EXPECT_NE(state_of(rc, d) & DEFS_DETACHED, 0);
    lay_undo(e);
    EXPECT_EQ(matrices_of(e).size(), 2u);
    for (defhandle *d : definitions)
        EXPECT_EQ(state_of(rc, d) & DEFS_DETACHED, 0);
    EXPECT_TRUE(in_group(e->groups[LAY_REGION_BODY], down));

    // A moved across frame takes its matrix along.
    select_only(e, {outer});
    vg_point right{300, 0};
    lay_run_command(e, LAY_CMD_MOVE, 0, &right);
    for (vg_object *m : matrices_of(e)) {
        vg_object *d = nullptr, *a = nullptr;
        lay_matrix_frames(e, m, &d, &a);
        EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(m)->box.x, reinterpret_cast<vg_rectangle_object *>(a)->box.x);
    }
}

TEST_F(LayoutShell, MatrixCreationRefusesFramesThatDoNotNestOrPrintOneWay)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    drain_run_messages(rc);
    vg_object *left = repeating_frame(rc, e, {1000, 50000, 5000, 3000}, 2);
    vg_object *right = repeating_frame(rc, e, {8000, 50000, 5000, 3000}, 2);
    vg_object *across = repeating_frame(rc, e, {1500, 49000, 2000, 6000}, 0);
    const std::string side_by_side = msg_text(rc, 3101), one_way = msg_text(rc, 3100);
    auto said = [&](const std::string &text) {
        for (const std::string &m : drain_run_messages(rc))
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    };
    select_only(e, {left, right, across});
    lay_create_matrices(ctx, e->root);
    EXPECT_TRUE(said(side_by_side));
    EXPECT_TRUE(matrices_of(e).empty());
    select_only(e, {left});
    lay_create_matrices(ctx, e->root);
    EXPECT_TRUE(said(one_way));
    EXPECT_TRUE(matrices_of(e).empty());
}

// The alerts a run shows, answered with a chosen button.
struct AlertAnswers {
    static inline int32_t count = 0, answer = 1;
    static int32_t alert(run_context *, int32_t, const char *, const int32_t *, int32_t)
    {
        ++count;
        return answer;
    }
};

// The default layout from the editor, in the body of the sales report.
struct DefaultLayoutInTheEditor : ::testing::Test {
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    TemporaryFolder folder{"layout-default"};
    defhandle *module = nullptr;
    shell_document_record *document = nullptr;
    run_dialog_services services{};
    run_dialog_services *saved = nullptr;
    lay_editor *e = nullptr;

    virtual void write_report(const std::string &path) { write_sales_report(rc, path); }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
        const std::string path = folder.str() + "/sales.rex";
        write_report(path);
        module = defmod_read_text_file(rc, tk, path.c_str(), folder.str().c_str());
        ASSERT_NE(module, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
        rc->current_module = module;
        document = shell_document_create(rc, module, "sales");
        ASSERT_NE(document, nullptr);
        shell_set_current_document(rc, document);
        rc->ui_shell->editor_opener = lay_editor_opener;
        saved = rc->dialogs;
        if (saved)
            services = *saved;
        services.alert = AlertAnswers::alert;
        rc->dialogs = &services;
        AlertAnswers::count = 0;
        AlertAnswers::answer = 1;
        menu_toggle_editor_window(rc, 307, 0);
        e = static_cast<lay_editor *>(document->editor_words[1]);
        ASSERT_NE(e, nullptr);
    }
    void TearDown() override
    {
        if (rc)
            rc->dialogs = saved;
        if (document)
            shell_document_close(rc, document);
        if (rc)
            rc->current_module = nullptr;
        if (module)
            defmod_free(rc, module);
        stop_shell_run(rc, tk);
    }
    std::vector<vg_object *> body()
    {
        std::vector<vg_object *> out;
        auto *g = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
        for (int32_t i = 0; i < g->count; ++i)
            out.push_back(g->members[i]);
        return out;
    }
    std::string name_of(vg_object *o)
    {
        defhandle *d = lay_definition_of(e, o);
        auto *h = d ? static_cast<defobj_header *>(defmem_lock(rc, d)) : nullptr;
        const std::string name = h ? defmem_text(rc, h->name) : std::string();
        if (h)
            defmem_unlock(rc, d);
        return name;
    }
    defobj_layout *layout()
    {
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        defhandle *l = m->layout;
        defmem_unlock(rc, module);
        auto *r = static_cast<defobj_layout *>(defmem_lock(rc, l));
        defmem_unlock(rc, l);
        return r;
    }
};

TEST_F(DefaultLayoutInTheEditor, TabularOkMakesFramesLabelsAndFieldsWithoutEdgeOrFill)
{
    ASSERT_TRUE(body().empty());
    const dflt_dialog_settings tabular{0, 0, 0, {0, 0, DFLT_OPEN, DFLT_OPEN}};
    ASSERT_EQ(dflt_dialog_apply(rc, &tabular), 1) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(AlertAnswers::count, 0);
    int32_t repeating = 0, fields = 0, labels = 0, frames = 0;
    std::set<std::string> names;
    for (vg_object *o : body()) {
        names.insert(name_of(o));
        frames += o->cls == LAY_CLASS_FRAME;
        defhandle *d = lay_definition_of(e, o);
        ASSERT_NE(d, nullptr);
        repeating += o->cls == LAY_CLASS_REPEATING_FRAME;
        labels += o->cls == VG_CLASS_TEXT;
        if (o->cls != LAY_CLASS_FIELD)
            continue;
        ++fields;
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        auto *tag = h && h->display_tag ? static_cast<defobj_display_tag *>(defmem_lock(rc, h->display_tag)) : nullptr;
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->attributes[3], 255) << "line pattern of " << name_of(o);
        EXPECT_EQ(tag->attributes[19], 32) << "join style of " << name_of(o);
        defmem_unlock(rc, h->display_tag);
        defmem_unlock(rc, d);
    }
    EXPECT_EQ(repeating, 1);
    EXPECT_GE(frames, 2) << "the header and the group frame";
    EXPECT_EQ(fields, 3);
    EXPECT_EQ(labels, 3);
    // Fields are named after their columns, a column's "C_" prefix left out.
    for (const char *field : {"F_ITEM", "F_QTY", "F_TOTAL"})
        EXPECT_EQ(names.count(field), 1u) << field << ::testing::PrintToString(names);
    uint32_t type = 0;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *model = static_cast<defobj_header *>(defmem_lock(rc, m->data_model));
    defobj_stored_int_get(rc, model, "DFLT_TYPE", &type);
    defmem_unlock(rc, m->data_model);
    defmem_unlock(rc, module);
    EXPECT_EQ(type, uint32_t(DFLT_TABULAR));

    // Saved and run by the batch runner: the labels on one line above each row.
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    const std::string dir = folder.str();
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, (dir + "/made.rex").c_str(), dir.c_str()), 1);
    int status = 0;
    run_command("sqlite3 '" + dir + "/sales.db' \"create table sales (item varchar(12), qty numeric(6), "
                "c_total numeric(9,2)); insert into sales values ('apples', 12, 30.5); insert into sales values "
                "('pears', 7, 14); insert into sales values ('plums', 30, 42.25);\"",
                &status);
    ASSERT_EQ(status, 0);
    const std::string ran = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' report=made.rex userid=scott@sales.db "
                                        "destype=file desformat=PDF desname=made.pdf batch=yes 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << ran;
    const std::string text = run_command("pdftotext -layout '" + dir + "/made.pdf' - 2>&1", &status);
    ASSERT_EQ(status, 0) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("Item\\s+Quantity\\s+Total"))) << text;
    size_t at = text.find("Item");
    ASSERT_NE(at, std::string::npos) << text;
    for (const char *row : {"apples\\s+12", "pears\\s+7", "plums\\s+30"}) {
        std::smatch m;
        const std::string rest = text.substr(at);
        ASSERT_TRUE(std::regex_search(rest, m, std::regex(row))) << row << "\n" << text;
        at += size_t(m.position(0));
    }
}

// The dialog the area tool opens: the report level and the one group, the group's three
// columns with their labels and sizes in characters, its print direction; OK with the tabular
// style and every column makes the header frame, the repeating frame, the group frame, three
// labels and three fields, and closes the dialog.
TEST_F(DefaultLayoutInTheEditor, TheDialogListsTheGroupsColumnsAndOkLaysThemOut)
{
    dflt_dialog *d = dflt_dialog_open(rc, vg_rect{0, 0, DFLT_OPEN, DFLT_OPEN});
    ASSERT_NE(d, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    ASSERT_EQ(d->groups.size(), 2u);
    EXPECT_EQ(d->groups[0].group, nullptr);
    EXPECT_EQ(d->groups[1].include, 1);
    EXPECT_EQ(d->groups[1].direction, 2) << "DFLT_DIR 1 is the third entry, Down";
    ASSERT_EQ(d->columns.size(), 3u);
    EXPECT_EQ(d->columns[0].label, "Item");
    EXPECT_EQ(d->columns[0].width, "12.0000");
    EXPECT_EQ(d->columns[1].label, "Quantity");
    EXPECT_EQ(d->columns[2].width, "9.0000");
    // One row per entry fits; the column rows show the group's columns with their texts.
    ASSERT_EQ(d->column_rows.size(), 3u);
    int32_t shown = 0;
    for (const auto &r : d->column_rows)
        if (r.shown) {
            ++shown;
            char *label = item_field_get_text(rc, r.label);
            EXPECT_EQ(std::string(label ? label : ""), d->columns[size_t(r.entry)].label);
            fe_free_string(rc, &label);
        }
    EXPECT_EQ(shown, 3);
    // Leaving the group out empties the column list; taking it back shows its columns again.
    ui_view_attrs a{};
    a.mask = 0x1;
    dflt_dialog::row *group_row = nullptr;
    for (auto &r : d->group_rows)
        if (r.entry == 1)
            group_row = &r;
    ASSERT_NE(group_row, nullptr);
    ASSERT_EQ(uivwg(tk, group_row->name, &a), 0);
    ui_event press{};
    press.word[0] = UIEV_BUTTON_DOWN;
    a.callback(tk, &press, a.user_data);
    EXPECT_EQ(d->groups[1].include, 0);
    for (const auto &r : d->column_rows)
        EXPECT_EQ(r.shown, 0);
    a.callback(tk, &press, a.user_data);
    EXPECT_EQ(d->groups[1].include, 1);
    for (const auto &r : d->column_rows)
        EXPECT_EQ(r.shown, 1);
    // A press on a style's picture chooses that style.
    dlg_state *state = d->state;
    for (int32_t style : {3, 0}) {
        ui_view_attrs picture{};
        picture.mask = 0x1;
        ASSERT_EQ(uivwg(tk, item_find_by_number(rc, state->content, 200 + style), &picture), 0);
        picture.callback(tk, &press, picture.user_data);
        EXPECT_EQ(state->radio_groups[0].selected, style);
        EXPECT_EQ(item_radio_get(rc, item_find_by_number(rc, state->content, style)), 1);
    }
    ASSERT_TRUE(body().empty());
    EXPECT_EQ(dflt_dialog_accept(state), 1) << ::testing::PrintToString(drain_run_messages(rc));
    int32_t repeating = 0, fields = 0, labels = 0, frames = 0;
    for (vg_object *o : body()) {
        frames += o->cls == LAY_CLASS_FRAME;
        repeating += o->cls == LAY_CLASS_REPEATING_FRAME;
        labels += o->cls == VG_CLASS_TEXT;
        fields += o->cls == LAY_CLASS_FIELD;
    }
    EXPECT_EQ(repeating, 1);
    EXPECT_GE(frames, 2);
    EXPECT_EQ(fields, 3);
    EXPECT_EQ(labels, 3);
    dlg_detach_item_listeners(rc, state);
}

// A width that does not read keeps the dialog open and says which column it is (3151).
TEST_F(DefaultLayoutInTheEditor, AWidthThatIsNoNumberKeepsTheDialogOpen)
{
    dflt_dialog *d = dflt_dialog_open(rc, vg_rect{0, 0, DFLT_OPEN, DFLT_OPEN});
    ASSERT_NE(d, nullptr);
    drain_run_messages(rc);
    for (auto &r : d->column_rows)
        if (r.entry == 1)
            item_field_set_text(rc, r.width, "wide");
    EXPECT_EQ(dflt_dialog_accept(d->state), 0);
    bool said = false;
    for (const std::string &m : drain_run_messages(rc))
        said |= m.find("QTY") != std::string::npos && m.find("G_SALES") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_TRUE(body().empty());
    dlg_detach_item_listeners(rc, d->state);
}

// The area tool's finish: a drag of zero height gives no command; a click (and any drag)
// answers the select-in-rectangle command with an empty rectangle, so that nothing stays
// selected; without a gesture it answers the warning of no tracking.
TEST_F(DefaultLayoutInTheEditor, TheAreaToolsFinishAnswersByTheRectangle)
{
    vg_context *ctx = &e->display->graphics;
    const vg_view_transform t{96, 8192, 96, 8192, 0, 0, 0};
    struct row {
        vg_point from, to;
        uint8_t command;
    } rows[] = {{{8192, 8192}, {8192, 8192}, 12}, {{8192, 8192}, {40000, 8192}, 0}, {{0, 0}, {500, 400}, 12}};
    for (const row &r : rows) {
        void *p = nullptr;
        ASSERT_EQ(vg_alloc(ctx, &p, sizeof(vg_rectangle_state)), 0u);
        auto *state = static_cast<vg_rectangle_state *>(p);
        *state = vg_rectangle_state{};
        state->mode = 56;
        state->anchor = r.from;
        ctx->active_tool = state;
        vg_tool_event te{};
        te.transform = &t;
        te.drawing = r.to;
        te.converted = 1;
        uint8_t command = 99;
        void *argument = nullptr;
        EXPECT_EQ(lh_tool_default_layout_finish(ctx, e->root, &te, nullptr, nullptr, &command, &argument), 0u);
        EXPECT_EQ(ctx->active_tool, nullptr);
        EXPECT_EQ(command, r.command);
        if (r.command == 12) {
            ASSERT_NE(argument, nullptr);
            int32_t words[5];
            std::memcpy(words, argument, sizeof words);
            EXPECT_EQ(words[0] | words[1] | words[2] | words[3], 0);
            EXPECT_EQ(words[4], -1);
            vgmndf(ctx, argument);
        } else {
            EXPECT_EQ(argument, nullptr);
        }
    }
    uint8_t command = 0;
    void *argument = nullptr;
    vg_tool_event te{};
    EXPECT_EQ(lh_tool_default_layout_finish(ctx, e->root, &te, nullptr, nullptr, &command, &argument),
              uint32_t(LAY_NO_TRACKING));
}

TEST_F(DefaultLayoutInTheEditor, AnAreaTooSmallAsksOnceAndEnlargingRegenerates)
{
    const dflt_dialog_settings small{0, 0, 0, {0, 0, 200, 200}};
    ASSERT_EQ(dflt_dialog_apply(rc, &small), 1) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(AlertAnswers::count, 1);
    EXPECT_FALSE(body().empty());
}

TEST_F(DefaultLayoutInTheEditor, DecliningToEnlargeMakesNothing)
{
    AlertAnswers::answer = 2;
    const dflt_dialog_settings small{0, 0, 0, {0, 0, 200, 200}};
    EXPECT_EQ(dflt_dialog_apply(rc, &small), 0);
    EXPECT_EQ(AlertAnswers::count, 1);
    EXPECT_TRUE(body().empty());
}

TEST_F(DefaultLayoutInTheEditor, ARegionThatCannotHoldItSays1108)
{
    auto *l = layout();
    l->body_wid = 300;
    l->body_hgt = 300;
    drain_run_messages(rc);
    const dflt_dialog_settings small{0, 0, 0, {0, 0, 100, 100}};
    EXPECT_EQ(dflt_dialog_apply(rc, &small), 0);
    EXPECT_EQ(AlertAnswers::count, 1);
    bool said = false;
    for (const std::string &m : drain_run_messages(rc))
        said |= m.find(msg_text(rc, 1108)) != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_TRUE(body().empty());
}

// The default layout of a break group through the editor's dialog: the department's field
// stands on the line of its first employee, inside the department's repeating frame and left
// of the employees' group, and the batch run prints each department beside its first employee.
struct DefaultLayoutOfABreakGroup : DefaultLayoutInTheEditor {
    void write_report(const std::string &path) override { write_department_report(rc, path); }
};

TEST_F(DefaultLayoutOfABreakGroup, TheDepartmentStandsBesideItsFirstEmployee)
{
    const dflt_dialog_settings tabular{0, 0, 1, {0, 0, DFLT_OPEN, DFLT_OPEN}};
    ASSERT_EQ(dflt_dialog_apply(rc, &tabular), 1) << ::testing::PrintToString(drain_run_messages(rc));
    std::map<std::string, defobj_header> by_name;
    for (vg_object *o : body())
        if (defhandle *d = lay_definition_of(e, o)) {
            by_name[name_of(o)] = *static_cast<defobj_header *>(defmem_lock(rc, d));
            defmem_unlock(rc, d);
        }
    for (const char *name : {"F_DNAME", "F_ENAME", "F_SAL", "R_DEPT", "R_EMP"})
        ASSERT_EQ(by_name.count(name), 1u) << name;
    const defobj_header dname = by_name["F_DNAME"], ename = by_name["F_ENAME"], dept = by_name["R_DEPT"],
                        emp = by_name["R_EMP"];
    EXPECT_EQ(dname.y, ename.y);
    EXPECT_GE(dname.y, dept.y);
    EXPECT_LE(dname.y + dname.ht, dept.y + dept.ht);
    EXPECT_LT(dname.x + dname.wd, emp.x);
    EXPECT_LT(dname.y, emp.y + emp.ht);

    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    const std::string dir = folder.str();
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, (dir + "/made.rex").c_str(), dir.c_str()), 1);
    int status = 0;
    run_command("sqlite3 '" + dir + "/sales.db' \"create table emp (dname varchar(12), ename varchar(10), "
                "sal numeric(9,2)); insert into emp values ('RESEARCH', 'FORD', 3000); insert into emp values "
                "('RESEARCH', 'SMITH', 800); insert into emp values ('SALES', 'ALLEN', 1600);\"",
                &status);
    ASSERT_EQ(status, 0);
    const std::string ran = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' report=made.rex userid=scott@sales.db "
                                        "destype=file desformat=PDF desname=made.pdf batch=yes 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << ran;
    const std::string text = run_command("pdftotext -layout '" + dir + "/made.pdf' - 2>&1", &status);
    ASSERT_EQ(status, 0) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("RESEARCH +FORD +3,?000"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\\n +SMITH +800"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("SALES +ALLEN +1,?600"))) << text;
}

// A bitmap another program copied, pasted into the layout: an OLE boilerplate "B_..." holding
// the picture as a static object, which the report file keeps, a reload reads back and the
// batch runner prints as an image of the picture's size. With the run's OLE off, the class
// refuses to create it and nothing is added.
TEST_F(DefaultLayoutInTheEditor, APastedBitmapBecomesAnOleBoilerplateThatSavesReloadsAndPrints)
{
    const std::string dir = folder.str();
    int status = 0;
    run_command("convert -size 40x20 xc:'#2040c0' BMP3:'" + dir + "/pic.bmp'", &status);
    ASSERT_EQ(status, 0);
    std::ifstream in(dir + "/pic.bmp", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 54u);
    auto copy_picture = [&] {
        ASSERT_EQ(win_clipboard_open(), 1);
        win_clipboard_empty();
        win_clipboard_set(WIN_CF_DIB, file.data() + 14, file.size() - 14);
        win_clipboard_close();
    };

    // OLE off: refused by the class, nothing made.
    copy_picture();
    void *ole = rc->ole;
    rc->ole = nullptr;
    lay_ole_record record{};
    record.rect.header.base.cls = LAY_CLASS_OLE;
    std::vector<uint8_t> object = lay_ole_static_picture(std::vector<uint8_t>(file.begin() + 14, file.end()));
    ASSERT_FALSE(object.empty());
    record.dialog_result = new lay_insert_request;
    record.dialog_result->picture = object;
    vg_object *made = nullptr;
    EXPECT_EQ(lay_ole_object_create(&e->display->graphics, &made, &record), uint32_t(LAY_REFUSED));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(record.dialog_result, nullptr) << "the refused request is freed";
    EXPECT_EQ(lay_paste_picture(e), 1);
    EXPECT_TRUE(body().empty());
    rc->ole = static_cast<decltype(rc->ole)>(ole);
    ASSERT_NE(rc->ole, nullptr) << "the shell run starts OLE";

    copy_picture();
    ASSERT_EQ(lay_paste_picture(e), 1) << ::testing::PrintToString(drain_run_messages(rc));
    ASSERT_EQ(body().size(), 1u) << ::testing::PrintToString(drain_run_messages(rc));
    vg_object *o = body()[0];
    EXPECT_EQ(o->cls, LAY_CLASS_OLE);
    EXPECT_EQ(o->geometric.width, 40 * 8192 / 96);
    EXPECT_EQ(o->geometric.height, 20 * 8192 / 96);
    const std::string name = name_of(o);
    EXPECT_EQ(name.rfind("B_", 0), 0u) << name;
    defhandle *d = lay_definition_of(e, o);
    auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, d));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, 53);
    EXPECT_NE(b->ole_lfid, 0u);
    const std::vector<uint8_t> kept(static_cast<const uint8_t *>(defmem_lock(rc, b->embedded)),
                                    static_cast<const uint8_t *>(defmem_lock(rc, b->embedded)) + b->embedded_len);
    defmem_unlock(rc, b->embedded);
    defmem_unlock(rc, b->embedded);
    defmem_unlock(rc, d);
    EXPECT_EQ(kept, object);

    // Copied and pasted, and duplicated: each new boilerplate holds the picture too.
    auto embedded_of = [&](vg_object *x) {
        std::vector<uint8_t> out;
        defhandle *h = lay_definition_of(e, x);
        auto *p = h ? static_cast<defobj_boilerplate *>(defmem_lock(rc, h)) : nullptr;
        if (p && p->embedded) {
            const auto *bytes = static_cast<const uint8_t *>(defmem_lock(rc, p->embedded));
            out.assign(bytes, bytes + p->embedded_len);
            defmem_unlock(rc, p->embedded);
        }
        if (p)
            defmem_unlock(rc, h);
        return out;
    };
    for (uint32_t command : {uint32_t(LAY_CMD_PASTE), uint32_t(LAY_CMD_DUPLICATE)}) {
        for (vg_object *x : body())
            x->flags = uint8_t(x == o ? x->flags | VG_FLAG_SELECTED : x->flags & ~VG_FLAG_SELECTED);
        const std::vector<vg_object *> before = body();
        if (command == LAY_CMD_PASTE)
            lay_run_command(e, LAY_CMD_COPY, 0, nullptr);
        lay_run_command(e, command, 0, nullptr);
        vg_object *copy = nullptr;
        for (vg_object *x : body())
            if (std::find(before.begin(), before.end(), x) == before.end() && !(x->flags & VG_FLAG_HIDDEN))
                copy = x;
        ASSERT_NE(copy, nullptr) << command << ::testing::PrintToString(drain_run_messages(rc));
        EXPECT_EQ(copy->cls, LAY_CLASS_OLE);
        EXPECT_NE(name_of(copy), name);
        EXPECT_EQ(embedded_of(copy), object) << command;
    }

    // Saved, read back with the object, and printed from its picture.
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, (dir + "/made.rex").c_str(), dir.c_str()), 1);
    defhandle *again = defmod_read_text_file(rc, tk, (dir + "/made.rex").c_str(), dir.c_str());
    ASSERT_NE(again, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    defhandle *read = defobj_find_by_name(rc, again, DEFK_BOILERPLATE, name.c_str());
    ASSERT_NE(read, nullptr);
    auto *r = static_cast<defobj_boilerplate *>(defmem_lock(rc, read));
    EXPECT_EQ(r->type, 53);
    EXPECT_EQ(r->embedded_len, kept.size());
    defmem_unlock(rc, read);
    // The editor opened on the file read back shows the object with its picture.
    shell_document_record *reopened = shell_document_create(rc, again, "again");
    ASSERT_NE(reopened, nullptr);
    shell_set_current_document(rc, reopened);
    menu_toggle_editor_window(rc, 307, 0);
    auto *shown_again = static_cast<lay_editor *>(reopened->editor_words[1]);
    ASSERT_NE(shown_again, nullptr);
    auto *g = reinterpret_cast<vg_group *>(shown_again->groups[LAY_REGION_BODY]);
    ASSERT_GE(g->count, 1);
    vg_object *first = g->members[0];
    EXPECT_EQ(first->cls, LAY_CLASS_OLE);
    uivwad(tk, shown_again->view, nullptr);
    pump(tk);
    const std::string png = dir + "/reopened.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, shown_again->view))),
                               png.c_str()),
              0);
    // The picture's middle: 12 + 20 pixels right of the palette, 12 + 10 down.
    const std::string at = "p{" + std::to_string(LAY_PALETTE_WIDTH + 32) + ",22}";
    const std::string middle = run_command("convert '" + png + "' -format '%[pixel:" + at + "]' info:- 2>&1");
    EXPECT_TRUE(middle.find("32,64,192") != std::string::npos || middle.find("2040C0") != std::string::npos)
        << middle;
    shell_document_close(rc, reopened);
    defmod_free(rc, again);
    shell_set_current_document(rc, document);
    run_command("sqlite3 '" + dir + "/sales.db' \"create table sales (item varchar(12), qty numeric(6), "
                "c_total numeric(9,2)); insert into sales values ('apples', 12, 30.5);\"",
                &status);
    ASSERT_EQ(status, 0);
    const std::string ran = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' report=made.rex userid=scott@sales.db "
                                        "destype=file desformat=PDF desname=made.pdf batch=yes 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << ran;
    const std::string images = run_command("pdfimages -list '" + dir + "/made.pdf' 2>&1", &status);
    ASSERT_EQ(status, 0) << images;
    EXPECT_TRUE(std::regex_search(images, std::regex("\\n +1 +0 +image +40 +20 "))) << images;
    EXPECT_TRUE(std::regex_search(images, std::regex("\\n +1 +2 +image +40 +20 "))) << "each copy printed\n" << images;
}

namespace {

// The presentation stream an object's sub-storage caches (the picture it shows).
std::string presentation_of(IStorage *storage)
{
    std::string out;
    IStream *stream = nullptr;
    if (!storage || storage->OpenStream("\x02OlePres000", 0x10, &stream) < 0 || !stream)
        return out;
    char buffer[4096];
    uint32_t read = 0;
    while (stream->Read(buffer, sizeof buffer, &read) >= 0 && read > 0)
        out.append(buffer, read);
    stream->Release();
    return out;
}

}  // namespace

// The layout's OLE objects as tenants of the report's container: three kept tenants give four
// rebuilt objects in the order kept, the first again last; a copy under another item holds
// the same picture; a shared copy counts one more reference; a static picture has no type
// name; a tenant draws itself into the editor's view, and not once its view is released.
TEST_F(DefaultLayoutInTheEditor, KeptTenantsComeBackInOrderAndCopiesDrawTheirPicture)
{
    const std::string dir = folder.str();
    const char *colours[] = {"#2040c0", "#c02020", "#20c040"};
    std::vector<vg_object *> made;
    for (const char *colour : colours) {
        int status = 0;
        run_command("convert -size 40x20 xc:'" + std::string(colour) + "' BMP3:'" + dir + "/pic.bmp'", &status);
        ASSERT_EQ(status, 0);
        std::ifstream in(dir + "/pic.bmp", std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(win_clipboard_open(), 1);
        win_clipboard_empty();
        win_clipboard_set(WIN_CF_DIB, file.data() + 14, file.size() - 14);
        win_clipboard_close();
        const size_t before = body().size();
        ASSERT_EQ(lay_paste_picture(e), 1);
        ASSERT_EQ(body().size(), before + 1) << ::testing::PrintToString(drain_run_messages(rc));
        made.push_back(body().back());
    }
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    ole_object_holder *holder = m ? m->ole_holder : nullptr;
    defmem_unlock(rc, module);
    ASSERT_NE(holder, nullptr);
    std::vector<ole_tenant *> sources;
    std::vector<std::string> pictures;
    lay_ole_clipboard_begin(rc);
    for (vg_object *o : made) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, lay_definition_of(e, o)));
        const uint32_t item = h->item_id;
        defmem_unlock(rc, lay_definition_of(e, o));
        ole_tenant *t = nullptr;
        ASSERT_EQ(ole_tenant_load(holder, item, &t), 0);
        ASSERT_NE(t, nullptr);
        pictures.push_back(presentation_of(t->storage));
        ASSERT_FALSE(pictures.back().empty());
        EXPECT_EQ(conv_ole_keep_tenant(rc, holder, t), 0);
        sources.push_back(t);
    }
    EXPECT_NE(pictures[0], pictures[1]);
    for (uint32_t i = 0; i < 4; ++i) {
        ole_tenant *t = nullptr;
        ASSERT_EQ(conv_ole_create_object(rc, holder, 9001 + i, &t), 0) << ::testing::PrintToString(drain_run_messages(rc));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->number, 9001 + i);
        EXPECT_EQ(presentation_of(t->storage), pictures[i % 3]) << i;
        ole_tenant_release_ref(&t, 0, nullptr);
    }

    // Copies: a clone under an item of its own, a shared copy one more reference.
    ole_tenant *clone = nullptr;
    ASSERT_EQ(conv_ole_clone_object(holder, 9100, sources[1], &clone), 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, sources[1]);
    EXPECT_EQ(clone->number, 9100u);
    EXPECT_EQ(presentation_of(clone->storage), pictures[1]);
    ole_tenant *none = reinterpret_cast<ole_tenant *>(1);
    EXPECT_EQ(conv_ole_clone_object(nullptr, 9101, sources[1], &none), 0);
    EXPECT_EQ(none, nullptr);
    drain_run_messages(rc);
    EXPECT_EQ(conv_ole_clone_object(holder, 9101, nullptr, &none), 4006);
    EXPECT_EQ(none, nullptr);
    ole_tenant *shared = nullptr;
    const uint32_t references = sources[0]->report_references;
    ole_addref_copy(sources[0], &shared);
    EXPECT_EQ(shared, sources[0]);
    EXPECT_EQ(sources[0]->report_references, references + 1);
    ole_tenant_release_ref(&shared, 0, nullptr);

    // A static picture names no type; no tenant or no room empties nothing but the buffer.
    char name[64] = "stale";
    EXPECT_EQ(conv_ole_user_type_narrow(sources[0], 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    std::strcpy(name, "stale");
    EXPECT_EQ(conv_ole_user_type_narrow(nullptr, 2, name, sizeof name), 0);
    EXPECT_STREQ(name, "");

    // Pasted at one place, the green picture lies on top. The clone of the red one and then the
    // blue one's tenant drawn at its box, straight into the view's window (right of the tool
    // palette); released, a tenant draws no more.
    uivwad(tk, e->view, nullptr);
    pump(tk);
    auto *window = static_cast<win_window *>(ui0mgvh(tk, e->view));
    const vg_view_transform view = lay_view_transform(e);
    vg_rect top{};
    ASSERT_EQ(vgucrt(&view, &made[2]->geometric, &top), 0u);
    auto colour_at_top = [&] {
        const std::string png = dir + "/drawn.png";
        EXPECT_EQ(win_dc_write_png(win_window_raster(window), png.c_str()), 0);
        const std::string at = "p{" + std::to_string(LAY_PALETTE_WIDTH + top.x + top.width / 2) + "," +
                               std::to_string(top.y + top.height / 2) + "}";
        return run_command("convert '" + png + "' -format '%[pixel:" + at + "]' info:- 2>&1");
    };
    const auto green = ::testing::AnyOf(::testing::HasSubstr("32,192,64"), ::testing::HasSubstr("20C040"));
    const auto red = ::testing::AnyOf(::testing::HasSubstr("192,32,32"), ::testing::HasSubstr("C02020"));
    const auto blue = ::testing::AnyOf(::testing::HasSubstr("32,64,192"), ::testing::HasSubstr("2040C0"));
    EXPECT_THAT(colour_at_top(), green);
    conv_ole_draw_object(&e->display->graphics, made[2], &made[2]->drawn, e->view, clone);
    EXPECT_THAT(colour_at_top(), red);
    conv_ole_draw_object(&e->display->graphics, made[2], &made[2]->drawn, e->view, sources[0]);
    EXPECT_THAT(colour_at_top(), blue);
    uivwad(tk, e->view, nullptr);
    pump(tk);
    EXPECT_THAT(colour_at_top(), green);
    conv_ole_release_view(sources[0]);
    EXPECT_EQ(sources[0]->view_released, 1);
    conv_ole_draw_object(&e->display->graphics, made[2], &made[2]->drawn, e->view, sources[0]);
    EXPECT_THAT(colour_at_top(), green);
    ole_tenant_release_ref(&clone, 0, nullptr);
    for (ole_tenant *&t : sources)
        ole_tenant_release_ref(&t, 0, nullptr);
}

// Two copies in a row: the paste after the second gives the second copy's object, not the
// first one's again.
TEST_F(DefaultLayoutInTheEditor, APasteAfterASecondCopyGivesTheSecondCopysObject)
{
    const std::string dir = folder.str();
    std::vector<vg_object *> made;
    std::vector<std::string> pictures;
    for (const char *colour : {"#2040c0", "#c02020"}) {
        int status = 0;
        run_command("convert -size 40x20 xc:'" + std::string(colour) + "' BMP3:'" + dir + "/pic.bmp'", &status);
        ASSERT_EQ(status, 0);
        std::ifstream in(dir + "/pic.bmp", std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(win_clipboard_open(), 1);
        win_clipboard_empty();
        win_clipboard_set(WIN_CF_DIB, file.data() + 14, file.size() - 14);
        win_clipboard_close();
        ASSERT_EQ(lay_paste_picture(e), 1);
        made.push_back(body().back());
    }
    auto embedded_of = [&](vg_object *x) {
        std::string out;
        defhandle *h = lay_definition_of(e, x);
        auto *p = h ? static_cast<defobj_boilerplate *>(defmem_lock(rc, h)) : nullptr;
        if (p && p->embedded) {
            const auto *bytes = static_cast<const char *>(defmem_lock(rc, p->embedded));
            out.assign(bytes, bytes + p->embedded_len);
            defmem_unlock(rc, p->embedded);
        }
        if (p)
            defmem_unlock(rc, h);
        return out;
    };
    for (vg_object *source : made) {
        for (vg_object *x : body())
            x->flags = uint8_t(x == source ? x->flags | VG_FLAG_SELECTED : x->flags & ~VG_FLAG_SELECTED);
        const std::vector<vg_object *> before = body();
        lay_run_command(e, LAY_CMD_COPY, 0, nullptr);
        lay_run_command(e, LAY_CMD_PASTE, 0, nullptr);
        vg_object *copy = nullptr;
        for (vg_object *x : body())
            if (std::find(before.begin(), before.end(), x) == before.end() && !(x->flags & VG_FLAG_HIDDEN))
                copy = x;
        ASSERT_NE(copy, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
        EXPECT_EQ(copy->cls, LAY_CLASS_OLE);
        EXPECT_FALSE(embedded_of(copy).empty());
        EXPECT_EQ(embedded_of(copy), embedded_of(source));
    }
}

// An OLE object copied in one report and pasted into another keeps its object there: the new
// boilerplate holds the same compound file, under an item of the other report, which that
// report's object storage holds too.
TEST_F(DefaultLayoutInTheEditor, AnOleObjectPastedIntoAnotherReportKeepsItsObject)
{
    const std::string dir = folder.str();
    int status = 0;
    run_command("convert -size 40x20 xc:'#c02020' BMP3:'" + dir + "/pic.bmp'", &status);
    ASSERT_EQ(status, 0);
    std::ifstream in(dir + "/pic.bmp", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(win_clipboard_open(), 1);
    win_clipboard_empty();
    win_clipboard_set(WIN_CF_DIB, file.data() + 14, file.size() - 14);
    win_clipboard_close();
    ASSERT_EQ(lay_paste_picture(e), 1);
    vg_object *o = body().back();
    ASSERT_EQ(o->cls, LAY_CLASS_OLE);
    auto embedded_of = [&](lay_editor *in_editor, vg_object *x, uint32_t *item) {
        std::string out;
        defhandle *h = lay_definition_of(in_editor, x);
        auto *p = h ? static_cast<defobj_boilerplate *>(defmem_lock(rc, h)) : nullptr;
        if (p && p->embedded) {
            const auto *bytes = static_cast<const char *>(defmem_lock(rc, p->embedded));
            out.assign(bytes, bytes + p->embedded_len);
            defmem_unlock(rc, p->embedded);
        }
        if (p) {
            *item = p->h.item_id;
            defmem_unlock(rc, h);
        }
        return out;
    };
    uint32_t item = 0;
    const std::string object = embedded_of(e, o, &item);
    ASSERT_FALSE(object.empty());
    for (vg_object *x : body())
        x->flags = uint8_t(x == o ? x->flags | VG_FLAG_SELECTED : x->flags & ~VG_FLAG_SELECTED);
    lay_run_command(e, LAY_CMD_COPY, 0, nullptr);

    TemporaryFolder other_folder{"layout-ole-other"};
    defhandle *other = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(),
                                             other_folder.str().c_str());
    ASSERT_NE(other, nullptr);
    shell_document_record *second = shell_document_create(rc, other, "other");
    ASSERT_NE(second, nullptr);
    shell_set_current_document(rc, second);
    rc->current_module = other;
    menu_toggle_editor_window(rc, 307, 0);
    auto *target = static_cast<lay_editor *>(second->editor_words[1]);
    ASSERT_NE(target, nullptr);
    auto *g = reinterpret_cast<vg_group *>(target->groups[LAY_REGION_BODY]);
    for (int32_t i = 0; i < g->count; ++i)
        g->members[i]->flags &= uint8_t(~VG_FLAG_SELECTED);
    const std::vector<vg_object *> before(g->members, g->members + g->count);
    lay_run_command(target, LAY_CMD_PASTE, 0, nullptr);
    vg_object *copy = nullptr;
    for (int32_t i = 0; i < g->count; ++i)
        if (std::find(before.begin(), before.end(), g->members[i]) == before.end())
            copy = g->members[i];
    ASSERT_NE(copy, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(copy->cls, LAY_CLASS_OLE);
    uint32_t their_item = 0;
    EXPECT_EQ(embedded_of(target, copy, &their_item), object);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, other));
    ole_object_holder *holder = m ? m->ole_holder : nullptr;
    defmem_unlock(rc, other);
    ASSERT_NE(holder, nullptr);
    ole_tenant *t = nullptr;
    ASSERT_EQ(ole_tenant_load(holder, their_item, &t), 0) << "the other report's storage holds it";
    ASSERT_NE(t, nullptr);
    ole_tenant_release_ref(&t, 0, nullptr);
    shell_document_close(rc, second);
    rc->current_module = module;
    defmod_free(rc, other);
    shell_set_current_document(rc, document);
}

TEST_F(LayoutShell, AnAnchorsEndsKeepTheirEdgesAndPercentagesWhenItsObjectsMove)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    // From the pay field's left edge, half way down, to the bonus field's right edge.
    const vg_rect hb = pay->geometric, tb = bonus->geometric;
    std::vector<vg_point> points{{hb.x, hb.y + hb.height / 2}, {hb.x - 200, hb.y - 600},
                                 {tb.x + tb.width, tb.y + tb.height / 2}};
    vgop_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = LAY_CLASS_ANCHOR;
    r.mask = 0x1 | 0x2;
    r.points = points.data();
    r.count = uint32_t(points.size());
    ASSERT_EQ(lh_anchor_validate(rc, nullptr, pay, bonus), 1);
    lay_run_command(e, LAY_CMD_CREATE, 0, &r);
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    vg_object *anchor = body->members[body->count - 1];
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    defhandle *d = lay_definition_of(e, anchor);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(lh_anchor_attach(e, anchor, pay, bonus), 0u);
    auto *a = static_cast<defobj_anchor *>(defmem_lock(rc, d));
    uint32_t head_edge = 0, head_pct = 0, tail_edge = 0;
    defobj_stored_int_get(rc, &a->h, "HEAD_EDGE", &head_edge);
    defobj_stored_int_get(rc, &a->h, "HEAD_PCT", &head_pct);
    defobj_stored_int_get(rc, &a->h, "TAIL_EDGE", &tail_edge);
    defmem_unlock(rc, d);
    EXPECT_EQ(head_edge, 1u);
    EXPECT_EQ(head_pct, 50u);
    EXPECT_EQ(tail_edge, 2u);
    // The tail is now the end of an anchor: a second one to it is refused.
    drain_run_messages(rc);
    EXPECT_EQ(lh_anchor_validate(rc, nullptr, field(e, "F_SALARY"), bonus), 0);
    EXPECT_EQ(drain_run_messages(rc).size(), 1u);
    // Moving the head moves the first point only.
    select_only(e, {pay});
    vg_point down{0, 410};
    lay_run_command(e, LAY_CMD_MOVE, 0, &down);
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    ASSERT_EQ(poly->count, 3u);
    EXPECT_EQ(poly->points[0].x, hb.x);
    EXPECT_EQ(poly->points[0].y, hb.y + 410 + hb.height / 2);
    EXPECT_EQ(poly->points[1].x, hb.x - 200);
    EXPECT_EQ(poly->points[1].y, hb.y - 600);
    // Clearing the tail clears the anchor in the same command.
    select_only(e, {bonus});
    lay_run_command(e, LAY_CMD_CLEAR, 0, nullptr);
    EXPECT_NE(state_of(rc, d) & DEFS_DETACHED, 0);
    lay_undo(e);
    EXPECT_EQ(state_of(rc, d) & DEFS_DETACHED, 0);
}

TEST_F(LayoutShell, AnAnchorRefusesItsOwnStartOtherAnchorsPageOutlinesAndMatrices)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY");
    vg_object *outline = reinterpret_cast<vg_group *>(reinterpret_cast<vg_group *>(e->panel_group)->members[0])->members[0];
    ASSERT_EQ(outline->cls, LAY_CLASS_PAGE_OUTLINE);
    vg_object anchor{}, matrix{};
    anchor.cls = LAY_CLASS_ANCHOR;
    matrix.cls = LAY_CLASS_MATRIX;
    const struct {
        vg_object *head;
        int32_t message;
    } cases[] = {{pay, 744}, {&anchor, 740}, {outline, 742}, {&matrix, 741}};
    for (const auto &c : cases) {
        drain_run_messages(rc);
        EXPECT_EQ(lh_anchor_validate(rc, nullptr, c.head, pay), 0) << c.message;
        const std::vector<std::string> said = drain_run_messages(rc);
        ASSERT_EQ(said.size(), 1u) << c.message;
        EXPECT_NE(said[0].find(msg_text(rc, c.message)), std::string::npos) << said[0];
    }
}

TEST(LayoutAnchors, EdgesAndPercentagesOfPoints)
{
    vg_object o{};
    o.geometric = {1000, 100, 600, 300};
    const struct {
        vg_point p;
        uint8_t edge;
        int32_t percent;
    } cases[] = {{{1000, 200}, 1, 33}, {{1000, 250}, 1, 50}, {{1600, 137}, 2, 12}, {{1075, 100}, 3, 13},
                 {{1600, 400}, 2, 100}, {{1300, 400}, 4, 50}};
    for (const auto &c : cases) {
        uint8_t edge = 0;
        int32_t percent = -1;
        lh_anchor_edge_percent(nullptr, &o, &c.p, &edge, &percent);
        EXPECT_EQ(edge, c.edge) << c.p.x << "," << c.p.y;
        EXPECT_EQ(percent, c.percent) << c.p.x << "," << c.p.y;
    }
    vg_object flat{};
    flat.geometric = {0, 0, 0, 0};
    uint8_t edge = 0;
    int32_t percent = 0;
    const vg_point corner{0, 0};
    lh_anchor_edge_percent(nullptr, &flat, &corner, &edge, &percent);
    EXPECT_EQ(percent, 50);
    vg_point back{};
    lh_anchor_edge_point(nullptr, &o, 1, 33, &back);
    EXPECT_EQ(back.x, 1000);
    EXPECT_EQ(back.y, 100 + 99);
    lh_anchor_edge_point(nullptr, &o, 4, 50, &back);
    EXPECT_EQ(back.x, 1300);
    EXPECT_EQ(back.y, 400);
    const int32_t quarters[][2] = {{11, 0}, {12, 25}, {36, 25}, {37, 50}, {61, 50}, {62, 75}, {86, 75}, {87, 100}};
    for (const auto &q : quarters)
        EXPECT_EQ(lh_anchor_round_to_quarter(q[0]), q[1]) << q[0];
}

// A create whose definition cannot be made (the layout's frame list refuses it) is taken back:
// the drawing and the stored layout stay as they were.
TEST_F(LayoutShell, ACreateWhoseDefinitionFailsLeavesTheDrawingAsItWas)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    auto visible = [&] {
        int32_t n = 0;
        auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
        for (int32_t i = 0; i < body->count; ++i)
            n += !(body->members[i]->flags & VG_FLAG_HIDDEN);
        return n;
    };
    const int32_t before = visible();
    const int32_t listed = calpnitems(rc->ca, layout()->lists[DEFLAYOUT_ALL]);
    ca_list *frames = layout()->lists[DEFLAYOUT_FRAMES];
    calplock(rc->ca, frames);
    drain_run_messages(rc);
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = LAY_CLASS_REPEATING_FRAME;
    r.mask = 0x1;
    r.box = {8192, 40000, 0, 0};
    lay_run_command(e, LAY_CMD_CREATE, 0, &r);
    calpunlock(rc->ca, frames);
    EXPECT_EQ(visible(), before);
    EXPECT_EQ(e->display->graphics.pending_command, nullptr) << "nothing left to redo";
    EXPECT_FALSE(drain_run_messages(rc).empty()) << "the failure is shown";
    e->display->graphics.changed = 1;
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    EXPECT_EQ(calpnitems(rc->ca, layout()->lists[DEFLAYOUT_ALL]), listed);
}

TEST(LayoutPush, ADragPushesFrom300UnitsAndTheBottomMiddleHandlePushesDown)
{
    const struct {
        int32_t tool, handle, dx, dy, direction;
    } cases[] = {{14, 0, 299, 299, 0},   {14, 0, 300, 0, LAY_PUSH_HORIZONTAL}, {14, 0, 0, -300, LAY_PUSH_VERTICAL},
                 {14, 0, 400, 100, LAY_PUSH_HORIZONTAL}, {14, 0, 300, 300, LAY_PUSH_VERTICAL},
                 {15, 6, 0, 0, LAY_PUSH_VERTICAL}, {15, 8, 0, 0, LAY_PUSH_HORIZONTAL}, {15, 3, 500, 500, 0},
                 {15, 1, 0, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(lay_cmd_push_direction(c.tool, c.handle, c.dx, c.dy), c.direction)
            << c.tool << " " << c.handle << " " << c.dx << "," << c.dy;
}

TEST(LayoutPush, APushAcrossTakesWhatMeetsTheGrowingSpan)
{
    // 0 the edited object; 1 beyond it in its rows; 2 beyond but below, met only through 3,
    // which 1 brings into the span; 4 above and beyond, out of reach; 5 to the left.
    const std::vector<vg_rect> objects = {{0, 100, 100, 50},  {200, 120, 50, 80}, {500, 260, 40, 40},
                                          {300, 190, 40, 100}, {250, 0, 40, 40},   {-200, 100, 50, 50}};
    std::vector<size_t> moved = lay_cmd_push_collect(objects, 0, LAY_PUSH_HORIZONTAL);
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, (std::vector<size_t>{1, 2, 3}));
    const std::vector<size_t> down = lay_cmd_push_collect(objects, 0, LAY_PUSH_VERTICAL);
    EXPECT_TRUE(down.empty()) << "nothing lies below it across its width";
}

// A move that takes an across frame off its down frame asks once: Cancel moves it back, Yes
// deletes the matrix.
TEST_F(LayoutShell, AMoveThatBreaksAMatrixAsksOnce)
{
    run_dialog_services services{};
    run_dialog_services *saved = rc->dialogs;
    if (saved)
        services = *saved;
    services.alert = AlertAnswers::alert;
    rc->dialogs = &services;
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    vg_object *down = repeating_frame(rc, e, {1000, 50000, 20000, 3000}, 2);
    vg_object *across = repeating_frame(rc, e, {2000, 49000, 5000, 6000}, 0);
    select_only(e, {down, across});
    lay_create_matrices(ctx, e->root);
    ASSERT_EQ(matrices_of(e).size(), 1u);
    defhandle *matrix = lay_definition_of(e, matrices_of(e)[0]);
    const int32_t x = reinterpret_cast<vg_rectangle_object *>(across)->box.x;
    vg_point away{30000, 0};
    for (int32_t answer : {2, 1}) {
        SCOPED_TRACE(answer);
        AlertAnswers::count = 0;
        AlertAnswers::answer = answer;
        select_only(e, {across});
        lay_run_command(e, LAY_CMD_MOVE, 0, &away);
        EXPECT_EQ(AlertAnswers::count, 1);
        if (answer == 2) {
            EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(across)->box.x, x) << "moved back";
            EXPECT_EQ(matrices_of(e).size(), 1u);
        } else {
            EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(across)->box.x, x + 30000);
            EXPECT_TRUE(matrices_of(e).empty());
            EXPECT_NE(state_of(rc, matrix) & DEFS_DETACHED, 0);
        }
    }
    rc->dialogs = saved;
}

TEST(LayoutClassTable, HoldsTheReportsClassesOnTheLibrarys)
{
    uint8_t count = 0;
    const vg_class *t = lay_class_table(&count);
    ASSERT_EQ(count, 21);
    EXPECT_STREQ(t[LAY_CLASS_FRAME].name, "ymblm");
    EXPECT_STREQ(t[LAY_CLASS_FIELD].name, "ymblf");
    EXPECT_STREQ(t[LAY_CLASS_OLE].name, "ymbll");
    EXPECT_EQ(t[LAY_CLASS_FIELD].parent_and_id & 0xFF, uint32_t(VG_CLASS_TEXT));
    EXPECT_EQ(t[LAY_CLASS_ANCHOR].parent_and_id & 0xFF, uint32_t(VG_CLASS_POLYGON));
    // A symbol is drawn, moved and bounded by the library alone.
    EXPECT_EQ(t[VG_CLASS_SYMBOL].mv, hfkast[VG_CLASS_SYMBOL].mv);
    EXPECT_EQ(t[VG_CLASS_SYMBOL].bb, hfkast[VG_CLASS_SYMBOL].bb);
    EXPECT_EQ(t[VG_CLASS_RECTANGLE].dr, &lh_layout_draw);
    EXPECT_EQ(t[LAY_CLASS_PAGE_OUTLINE].cr, hfkast[VG_CLASS_RECTANGLE].cr);
}

TEST(LayoutFrameRules, GridRoundingGoesToTheNearerLineAndHalvesTowardZero)
{
    const struct {
        int32_t value, step, rounded;
    } cases[] = {{15, 10, 10}, {16, 10, 20}, {-15, 10, -10}, {-16, 10, -20}, {0, 10, 0},
                 {7, 1, 7},    {4, 8, 0},   {5, 8, 8},      {-5, 8, -8}};
    for (const auto &c : cases)
        EXPECT_EQ(lay_grid_round(c.value, c.step), c.rounded) << c.value << " on " << c.step;
}

TEST(LayoutFrameRules, LineWidthMarginsSplitOddWidthsUpward)
{
    int32_t down = 0, up = 0;
    lay_line_width_margins(3, &down, &up);
    EXPECT_EQ(down, 1);
    EXPECT_EQ(up, 2);
    lay_line_width_margins(0, &down, &up);
    EXPECT_EQ(down + up, 0);
}

TEST(LayoutStreams, SixteenBitValuesAreSignAndMagnitude)
{
    const struct {
        int16_t value;
        uint8_t high, low;
    } cases[] = {{-5, 0x80, 0x05}, {5, 0x00, 0x05}, {0, 0, 0}, {32767, 0x7F, 0xFF}, {-32767, 0xFF, 0xFF}};
    for (const auto &c : cases) {
        std::vector<uint8_t> s;
        lay_stream_put16(s, c.value);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0], c.high) << c.value;
        EXPECT_EQ(s[1], c.low) << c.value;
        size_t at = 0;
        int16_t back = 0;
        ASSERT_EQ(lay_stream_get16(s.data(), s.size(), &at, &back), 1);
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(at, 2u);
        EXPECT_EQ(lay_stream_get16(s.data(), s.size(), &at, &back), 0);
    }
}

// A second report made from the demo for pastes to land in, with an editor record of its own.
struct PasteTarget {
    run_context *rc;
    TemporaryFolder folder{"layout-paste"};
    defhandle *module = nullptr;
    lay_editor editor{};

    PasteTarget(run_context *r, ut_context *tk) : rc(r)
    {
        module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        editor.rc = rc;
        editor.module = module;
        editor.layout = m->layout;
        defmem_unlock(rc, module);
    }
    ~PasteTarget()
    {
        if (module)
            defmod_free(rc, module);
    }
    defhandle *paste(const std::vector<uint8_t> &block, const uint8_t *key)
    {
        lay_stream_record record;
        if (!lay_stream_parse(block.data(), block.size(), key, &record))
            return nullptr;
        return lay_stream_make_definition(&editor, record);
    }
};

struct LayoutStreamsInTheShell : LayoutShell {
    uint8_t key[32] = {};
    void SetUp() override
    {
        LayoutShell::SetUp();
        setenv("QUENDAL_LAYOUT_KEY", (folder.str() + "/layout.key").c_str(), 1);
        ASSERT_EQ(lay_stream_user_key(key), 1);
    }
    void TearDown() override
    {
        unsetenv("QUENDAL_LAYOUT_KEY");
        LayoutShell::TearDown();
    }
    defhandle *definition(const char *name)
    {
        lay_editor *e = static_cast<lay_editor *>(document->editor_words[1]);
        if (!e)
            e = open();
        vg_object *o = field(e, name);
        return o ? lay_definition_of(e, o) : nullptr;
    }
    uint32_t stored_int(defhandle *d, const char *column)
    {
        uint32_t v = 0;
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        defobj_stored_int_get(rc, h, column, &v);
        defmem_unlock(rc, d);
        return v;
    }
    std::string name_of(defhandle *d)
    {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        std::string n = defmem_text(rc, h->name);
        defmem_unlock(rc, d);
        return n;
    }
    // Gives the object a format trigger of its own name.
    void give_trigger(defhandle *d)
    {
        const std::string unit = name_of(d) + "FormatTrigger";
        defhandle *u = nullptr;
        defobj_create(rc, module, DEFK_PROGRAM_UNIT, &u);
        ASSERT_NE(u, nullptr);
        auto *t = static_cast<defobj_text *>(defmem_lock(rc, u));
        t->type = DEFPU_FORMAT_TRIGGER;
        t->h.name = defmem_strdup(rc, unit.c_str());
        t->text = defmem_strdup(rc, ("function " + unit + " return boolean is begin return true; end;").c_str());
        defmem_unlock(rc, u);
        static_cast<defobj_header *>(defmem_lock(rc, d))->format_trigger = u;
        defmem_unlock(rc, d);
    }
};

TEST_F(LayoutStreamsInTheShell, AFieldPastedIntoAnotherReportTakesTheColumnOfTheSameName)
{
    defhandle *d = definition("F_EMP_NAME");
    ASSERT_NE(d, nullptr);
    defhandle *column = defobj_find_by_id(rc, module, stored_int(d, "SOURCE_ID"));
    ASSERT_NE(column, nullptr);
    const std::string column_name = name_of(column);
    std::vector<uint8_t> block;
    ASSERT_EQ(lay_stream_write(rc, module, d, key, block), 1);

    PasteTarget other(rc, tk);
    // The other report holds a column of that name under an id of its own.
    defhandle *theirs = defobj_find_by_name(rc, other.module, DEFK_COLUMN, column_name.c_str());
    ASSERT_NE(theirs, nullptr);
    auto *their_column = static_cast<defobj_header *>(defmem_lock(rc, theirs));
    const uint32_t their_id = their_column->item_id;
    their_column->item_id = 7000;
    defmem_unlock(rc, theirs);
    defhandle *pasted = other.paste(block, key);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(stored_int(pasted, "SOURCE_ID"), 7000u);
    // Its name is unique in the other report, which holds a field of that name already.
    EXPECT_NE(name_of(pasted), "F_EMP_NAME");
    EXPECT_EQ(name_of(pasted).rfind("F_EMP_NAME", 0), 0u) << name_of(pasted);
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, other.editor.layout));
    EXPECT_GE(calpfind(rc->ca, l->lists[DEFLAYOUT_FIELDS], uintptr_t(pasted)), 0);
    defmem_unlock(rc, other.editor.layout);
    ASSERT_EQ(other.editor.copies.size(), 1u);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
    EXPECT_EQ(other.editor.copies[0].first, h->item_id);
    defmem_unlock(rc, d);

    // A report without that column: the field keeps no source.
    auto *renamed = static_cast<defobj_header *>(defmem_lock(rc, theirs));
    defmem_free(rc, renamed->name);
    renamed->name = defmem_strdup(rc, "SOMETHING_ELSE");
    defmem_unlock(rc, theirs);
    defhandle *orphan = other.paste(block, key);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(stored_int(orphan, "SOURCE_ID"), 0u);
    renamed = static_cast<defobj_header *>(defmem_lock(rc, theirs));
    renamed->item_id = their_id;
    defmem_unlock(rc, theirs);
}

// The road a cut and paste takes: the graphics library writes the object into a stream and
// reads it back, and the editor's hook carries the definition along as a new one.
TEST_F(LayoutStreamsInTheShell, AFieldWrittenIntoAStreamAndReadBackGetsADefinitionOfItsOwn)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *o = field(e, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    defhandle *d = lay_definition_of(e, o);
    vg_context *ctx = &e->display->graphics;
    vgu_pool pool{};
    vg_context stored{};
    ASSERT_EQ(vg_pool_context(ctx, &stored, &pool, 8192), 0u);
    uint8_t *form = nullptr;
    ASSERT_EQ(vg_store(ctx, o, &stored, &form, 4) & 0xC0000000u, 0u);
    vg_object *back = nullptr;
    ASSERT_EQ(vg_load(&stored, form, ctx, &back, 5) & 0xC0000000u, 0u);
    vg_pool_release(&stored);
    ASSERT_NE(back, nullptr);
    defhandle *pasted = lay_definition_of(e, back);
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, d);
    EXPECT_EQ(name_of(pasted).rfind("F_EMP_NAME", 0), 0u) << name_of(pasted);
    EXPECT_NE(name_of(pasted), "F_EMP_NAME");
    EXPECT_EQ(stored_int(pasted, "SOURCE_ID"), stored_int(d, "SOURCE_ID"));
    ASSERT_FALSE(e->new_objects.empty());
    EXPECT_EQ(e->new_objects.back(), pasted);
    vg_destroy(ctx, back);
}

TEST_F(LayoutStreamsInTheShell, APasteOfAnotherUsersCopyComesWithoutItsTriggerAndSaysSo)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *o = field(e, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    ASSERT_NO_FATAL_FAILURE(give_trigger(lay_definition_of(e, o)));
    vg_context *ctx = &e->display->graphics;
    vgu_pool pool{};
    vg_context stored{};
    ASSERT_EQ(vg_pool_context(ctx, &stored, &pool, 8192), 0u);
    uint8_t *form = nullptr;
    ASSERT_EQ(vg_store(ctx, o, &stored, &form, 4) & 0xC0000000u, 0u);
    // Another user's designer reads it: its key is another one.
    setenv("QUENDAL_LAYOUT_KEY", (folder.str() + "/other.key").c_str(), 1);
    drain_run_messages(rc);
    vg_object *back = nullptr;
    ASSERT_EQ(vg_load(&stored, form, ctx, &back, 5) & 0xC0000000u, 0u);
    vg_pool_release(&stored);
    ASSERT_NE(back, nullptr);
    defhandle *pasted = lay_definition_of(e, back);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(static_cast<defobj_header *>(defmem_lock(rc, pasted))->format_trigger, nullptr);
    defmem_unlock(rc, pasted);
    bool said = false;
    for (const std::string &m : drain_run_messages(rc))
        said |= m.find("was pasted without its format trigger") != std::string::npos;
    EXPECT_TRUE(said);
    vg_destroy(ctx, back);
}

// Signed 16-bit values of a stream are sign and magnitude, big-endian: -5 is 0x8005.
TEST(LayoutStreams, SixteenBitValuesAreWrittenAsSignAndMagnitude)
{
    const struct {
        int16_t value;
        uint8_t high, low;
    } rows[] = {{-5, 0x80, 0x05}, {5, 0x00, 0x05}, {0, 0x00, 0x00}, {-32767, 0xFF, 0xFF}, {32767, 0x7F, 0xFF}};
    for (const auto &r : rows) {
        std::vector<uint8_t> stream;
        lay_stream_put16(stream, r.value);
        ASSERT_EQ(stream.size(), 2u);
        EXPECT_EQ(stream[0], r.high) << r.value;
        EXPECT_EQ(stream[1], r.low) << r.value;
        size_t offset = 0;
        int16_t back = 1;
        ASSERT_EQ(lay_stream_get16(stream.data(), stream.size(), &offset, &back), 1);
        EXPECT_EQ(back, r.value);
        EXPECT_EQ(offset, 2u);
    }
    size_t offset = 1;
    int16_t value = 0;
    const uint8_t one[1] = {0x80};
    EXPECT_EQ(lay_stream_get16(one, 1, &offset, &value), 0) << "a value past the end is refused";
}

TEST_F(LayoutStreamsInTheShell, ANegativeMinimumWidowCountComesBackNegative)
{
    defhandle *d = definition("F_EMP_NAME");
    ASSERT_NE(d, nullptr);
    reinterpret_cast<defobj_field *>(defmem_lock(rc, d))->min_widows = uint16_t(int16_t(-5));
    defmem_unlock(rc, d);
    std::vector<uint8_t> block;
    ASSERT_EQ(lay_stream_write(rc, module, d, key, block), 1);
    lay_stream_record r;
    ASSERT_EQ(lay_stream_parse(block.data(), block.size(), key, &r), 1);
    EXPECT_EQ(r.min_widows, -5);
    PasteTarget other(rc, tk);
    defhandle *pasted = other.paste(block, key);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(int16_t(reinterpret_cast<defobj_field *>(defmem_lock(rc, pasted))->min_widows), -5);
    defmem_unlock(rc, pasted);
}

TEST_F(LayoutStreamsInTheShell, TwoPastedObjectsWithEqualTriggerNamesGetUniqueUnitNames)
{
    defhandle *d = definition("F_EMP_NAME");
    ASSERT_NE(d, nullptr);
    ASSERT_NO_FATAL_FAILURE(give_trigger(d));
    std::vector<uint8_t> block;
    ASSERT_EQ(lay_stream_write(rc, module, d, key, block), 1);
    PasteTarget other(rc, tk);
    defhandle *first = other.paste(block, key), *second = other.paste(block, key);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::string names[2], texts[2];
    int i = 0;
    for (defhandle *p : {first, second}) {
        defhandle *unit = static_cast<defobj_header *>(defmem_lock(rc, p))->format_trigger;
        defmem_unlock(rc, p);
        ASSERT_NE(unit, nullptr);
        auto *u = static_cast<defobj_text *>(defmem_lock(rc, unit));
        names[i] = defmem_text(rc, u->h.name);
        texts[i] = defmem_text(rc, u->text);
        EXPECT_EQ(u->type, DEFPU_FORMAT_TRIGGER);
        defmem_unlock(rc, unit);
        // The unit's source declares the unit by its new name.
        EXPECT_NE(texts[i].find(names[i]), std::string::npos) << texts[i];
        ++i;
    }
    EXPECT_NE(names[0], names[1]);
}

// A column map is found by its document's item id (its own ITEMID): a pasted graphics document
// keeps its map through a save and a reload.
TEST_F(LayoutStreamsInTheShell, APastedGraphicsDocumentKeepsItsColumnMapThroughASaveAndReload)
{
    defhandle *d = definition("F_EMP_NAME");
    ASSERT_NE(d, nullptr);
    defhandle *column = defobj_find_by_id(rc, module, stored_int(d, "SOURCE_ID"));
    ASSERT_NE(column, nullptr);
    lay_stream_record record;
    record.kind = DEFK_GRAPHICS;
    record.name = "D_PASTED";
    record.maps.push_back({name_of(column), "EMP", 3});
    lay_editor *e = static_cast<lay_editor *>(document->editor_words[1]);
    defhandle *pasted = lay_stream_make_definition(e, record);
    ASSERT_NE(pasted, nullptr);
    const std::string pasted_name = name_of(pasted);
    auto *g = static_cast<defobj_graphics *>(defmem_lock(rc, pasted));
    const uint32_t document_id = g->h.item_id;
    ASSERT_NE(g->maps, nullptr);
    ASSERT_EQ(calpnitems(rc->ca, g->maps), 1);
    auto *map = reinterpret_cast<defhandle *>(calpitem(rc->ca, g->maps, 0));
    defmem_unlock(rc, pasted);
    EXPECT_EQ(static_cast<defobj_header *>(defmem_lock(rc, map))->item_id, document_id);
    defmem_unlock(rc, map);

    const std::string path = folder.str() + "/pasted.rex";
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, path.c_str(), folder.str().c_str()), 1);
    defhandle *again = defmod_read_text_file(rc, tk, path.c_str(), folder.str().c_str());
    ASSERT_NE(again, nullptr);
    defhandle *back = defobj_find_by_name(rc, again, DEFK_GRAPHICS, pasted_name.c_str());
    ASSERT_NE(back, nullptr);
    auto *r = static_cast<defobj_graphics *>(defmem_lock(rc, back));
    ASSERT_NE(r->maps, nullptr);
    ASSERT_EQ(calpnitems(rc->ca, r->maps), 1);
    auto *m = static_cast<defobj_text *>(defmem_lock(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, r->maps, 0))));
    EXPECT_EQ(defmem_text(rc, m->text), "EMP");
    uint32_t colid = 0;
    EXPECT_TRUE(defobj_stored_int_get(rc, &m->h, "GUQ_COLID", &colid));
    EXPECT_EQ(colid, stored_int(d, "SOURCE_ID"));
    defmem_unlock(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, r->maps, 0)));
    defmem_unlock(rc, back);
    defmod_free(rc, again);
}

TEST_F(LayoutStreamsInTheShell, ABlockThisUserDidNotWritePastesWithoutItsCode)
{
    defhandle *d = definition("F_EMP_NAME");
    ASSERT_NE(d, nullptr);
    ASSERT_NO_FATAL_FAILURE(give_trigger(d));
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
    h->pre_code = defmem_strdup(rc, "&ESC;E");
    defmem_unlock(rc, d);
    uint8_t stranger[32];
    std::memset(stranger, 0x5A, sizeof stranger);
    for (const uint8_t *writer : {static_cast<const uint8_t *>(stranger), static_cast<const uint8_t *>(nullptr)}) {
        std::vector<uint8_t> block;
        ASSERT_EQ(lay_stream_write(rc, module, d, writer, block), 1);
        lay_stream_record r;
        ASSERT_EQ(lay_stream_parse(block.data(), block.size(), key, &r), 1);
        EXPECT_FALSE(r.trusted);
        EXPECT_TRUE(r.code_dropped);
        EXPECT_TRUE(r.trigger.empty());
        EXPECT_TRUE(r.pre_code.empty());
        PasteTarget other(rc, tk);
        defhandle *pasted = other.paste(block, key);
        ASSERT_NE(pasted, nullptr);
        auto *p = static_cast<defobj_header *>(defmem_lock(rc, pasted));
        EXPECT_EQ(p->format_trigger, nullptr);
        EXPECT_EQ(p->pre_code, nullptr);
        defmem_unlock(rc, pasted);
        EXPECT_EQ(other.editor.code_dropped, 1);
    }
    // This user's own block keeps them.
    std::vector<uint8_t> own;
    ASSERT_EQ(lay_stream_write(rc, module, d, key, own), 1);
    lay_stream_record r;
    ASSERT_EQ(lay_stream_parse(own.data(), own.size(), key, &r), 1);
    EXPECT_TRUE(r.trusted);
    EXPECT_EQ(r.pre_code, "&ESC;E");
    EXPECT_FALSE(r.trigger.empty());
}

TEST_F(LayoutStreamsInTheShell, TheReaderRefusesEveryCutShortLyingOrOverlongBlock)
{
    defhandle *d = definition("F_EMP_NAME");
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> block;
    ASSERT_EQ(lay_stream_write(rc, module, d, key, block), 1);
    lay_stream_record r;
    ASSERT_EQ(lay_stream_parse(block.data(), block.size(), key, &r), 1);
    for (size_t n = 0; n < block.size(); ++n)
        EXPECT_EQ(lay_stream_parse(block.data(), n, key, &r), 0) << "cut to " << n;
    const struct {
        const char *what;
        size_t at;
        uint8_t value;
    } lies[] = {{"format number 2", 1, 2}, {"name longer than the block", 7, 0x7F}, {"kind 6 (a group)", 2, 6},
                {"kind 0", 2, 0}};
    for (const auto &c : lies) {
        std::vector<uint8_t> bad = block;
        bad[c.at] = c.value;
        EXPECT_EQ(lay_stream_parse(bad.data(), bad.size(), key, &r), 0) << c.what;
    }
    std::vector<uint8_t> longer = block;
    longer.insert(longer.end() - 16, 0);
    EXPECT_EQ(lay_stream_parse(longer.data(), longer.size(), key, &r), 0);
}

// Copy and paste as the user gives them, through the editor's command rows: the library puts
// the selection on the clipboard with each object's definition block, and paste makes every
// pasted object a definition of its own.
struct ClipboardInTheEditor : LayoutStreamsInTheShell {
    std::set<vg_object *> shown_in_body(lay_editor *e)
    {
        std::set<vg_object *> out;
        auto *g = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
        for (int32_t i = 0; i < g->count; ++i)
            if (!(g->members[i]->flags & VG_FLAG_HIDDEN))
                out.insert(g->members[i]);
        return out;
    }
    void select_only(lay_editor *e, const std::vector<vg_object *> &objects)
    {
        for (vg_object *o : shown_in_body(e))
            o->flags &= uint8_t(~VG_FLAG_SELECTED);
        for (vg_object *o : objects)
            o->flags |= VG_FLAG_SELECTED;
    }
    std::vector<vg_object *> pasted(lay_editor *e, const std::set<vg_object *> &before)
    {
        std::vector<vg_object *> out;
        for (vg_object *o : shown_in_body(e))
            if (!before.count(o))
                out.push_back(o);
        return out;
    }
    // Every name of the body's definitions, each once.
    void names_are_unique(lay_editor *e)
    {
        std::map<std::string, int> seen;
        for (vg_object *o : shown_in_body(e))
            if (defhandle *d = lay_definition_of(e, o)) {
                EXPECT_EQ(++seen[name_of(d)], 1) << name_of(d);
            }
    }
};

TEST_F(ClipboardInTheEditor, AFieldCopiedAndPastedGetsADefinitionOfItsOwnAndUndoDetachesIt)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *o = field(e, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    defhandle *d = lay_definition_of(e, o);
    select_only(e, {o});
    lay_run_command(e, 31, 0, nullptr);
    std::vector<defhandle *> copies;
    for (int round = 0; round < 2; ++round) {
        const std::set<vg_object *> before = shown_in_body(e);
        lay_run_command(e, 23, 0, nullptr);
        const std::vector<vg_object *> made = pasted(e, before);
        ASSERT_EQ(made.size(), 1u) << "paste " << round;
        defhandle *p = lay_definition_of(e, made[0]);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, d);
        EXPECT_EQ(name_of(p).rfind("F_EMP_NAME", 0), 0u) << name_of(p);
        EXPECT_EQ(stored_int(p, "SOURCE_ID"), stored_int(d, "SOURCE_ID")) << "the column of the same name";
        EXPECT_EQ(state_of(rc, p) & DEFS_DETACHED, 0);
        EXPECT_GE(calpfind(rc->ca, layout()->lists[DEFLAYOUT_FIELDS], uintptr_t(p)), 0);
        // Pasted below the selection by an eighth of an inch, not held in the frame.
        EXPECT_EQ(made[0]->geometric.y, o->geometric.y + 1024);
        copies.push_back(p);
        select_only(e, {o});
    }
    EXPECT_NE(name_of(copies[0]), name_of(copies[1]));
    names_are_unique(e);
    // Undo takes the second paste out, its definition with it, though the user selected the
    // original since; the first copy is stored.
    const std::set<vg_object *> before = shown_in_body(e);
    EXPECT_EQ(lay_undo(e) & 0xC0000000u, 0u);
    EXPECT_EQ(shown_in_body(e).size(), before.size() - 1);
    EXPECT_TRUE(in_group(e->groups[LAY_REGION_BODY], o)) << "the original stays";
    EXPECT_EQ(lay_definition_of(e, o), d);
    EXPECT_EQ(state_of(rc, d) & DEFS_DETACHED, 0);
    EXPECT_NE(state_of(rc, copies[1]) & DEFS_DETACHED, 0);
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    EXPECT_GE(calpfind(rc->ca, layout()->lists[DEFLAYOUT_ALL], uintptr_t(copies[0])), 0);
    EXPECT_EQ(calpfind(rc->ca, layout()->lists[DEFLAYOUT_ALL], uintptr_t(copies[1])), -1);
}

TEST_F(ClipboardInTheEditor, ACutFieldIsDetachedUndoBringsItBackAndItsPasteIsANewDefinition)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *bonus = field(e, "F_BONUS");
    ASSERT_NE(bonus, nullptr);
    defhandle *d = lay_definition_of(e, bonus);
    const vg_rect was = bonus->geometric;
    select_only(e, {bonus});
    lay_run_command(e, 14, 0, nullptr);
    EXPECT_FALSE(in_group(e->groups[LAY_REGION_BODY], bonus));
    EXPECT_NE(state_of(rc, d) & DEFS_DETACHED, 0);
    EXPECT_EQ(lay_undo(e) & 0xC0000000u, 0u);
    EXPECT_TRUE(in_group(e->groups[LAY_REGION_BODY], bonus));
    EXPECT_EQ(state_of(rc, d) & DEFS_DETACHED, 0);
    EXPECT_EQ(lay_undo(e) & 0xC0000000u, 0u);
    EXPECT_FALSE(in_group(e->groups[LAY_REGION_BODY], bonus));
    select_only(e, {});
    const std::set<vg_object *> before = shown_in_body(e);
    // The paste commits the cut: the cut object is gone for good.
    lay_run_command(e, 23, 0, nullptr);
    const std::vector<vg_object *> made = pasted(e, before);
    ASSERT_EQ(made.size(), 1u);
    defhandle *p = lay_definition_of(e, made[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, d);
    EXPECT_EQ(stored_int(p, "SOURCE_ID"), stored_int(d, "SOURCE_ID"));
    EXPECT_EQ(made[0]->geometric.x, was.x) << "nothing selected: pasted where it was";
    EXPECT_EQ(made[0]->geometric.y, was.y);
    EXPECT_EQ(made[0]->geometric.width, was.width);
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    EXPECT_GE(calpfind(rc->ca, layout()->lists[DEFLAYOUT_ALL], uintptr_t(p)), 0);
    EXPECT_EQ(calpfind(rc->ca, layout()->lists[DEFLAYOUT_ALL], uintptr_t(d)), -1);
}

TEST_F(ClipboardInTheEditor, AFrameCopiedWithItsContentsPastesEachObjectWithADefinitionOfItsOwn)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *name = field(e, "F_EMP_NAME");
    ASSERT_NE(name, nullptr);
    vg_object *frame = lay_enclosing_frame(e, name);
    ASSERT_NE(frame, nullptr);
    std::vector<vg_object *> copied;
    lh_objects_inside_frame(rc, &e->display->graphics, e->root, frame, &copied);
    ASSERT_FALSE(copied.empty());
    copied.push_back(frame);
    std::set<defhandle *> originals;
    for (vg_object *o : copied)
        originals.insert(lay_definition_of(e, o));
    select_only(e, copied);
    lay_run_command(e, 31, 0, nullptr);
    const std::set<vg_object *> before = shown_in_body(e);
    lay_run_command(e, 23, 0, nullptr);
    const std::vector<vg_object *> made = pasted(e, before);
    ASSERT_EQ(made.size(), copied.size());
    vg_object *new_frame = nullptr, *new_name = nullptr;
    for (vg_object *o : made) {
        defhandle *p = lay_definition_of(e, o);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(originals.count(p), 0u);
        EXPECT_EQ(state_of(rc, p) & DEFS_DETACHED, 0);
        if (o->cls == frame->cls && name_of(p).rfind(name_of(lay_definition_of(e, frame)), 0) == 0)
            new_frame = o;
        if (name_of(p).rfind("F_EMP_NAME", 0) == 0)
            new_name = o;
    }
    ASSERT_NE(new_frame, nullptr);
    ASSERT_NE(new_name, nullptr);
    // Each copy lies where its original lay, an eighth of an inch right and down.
    for (vg_object *c : copied)
        for (vg_object *o : made)
            if (name_of(lay_definition_of(e, o)) == name_of(lay_definition_of(e, c)) + "1") {
                EXPECT_EQ(o->geometric.x - c->geometric.x, 1024) << name_of(lay_definition_of(e, c));
                EXPECT_EQ(o->geometric.y - c->geometric.y, 1024) << name_of(lay_definition_of(e, c));
            }
    // The copies keep their places to each other: the pasted field lies in the pasted frame.
    for (vg_object *o : {new_frame, new_name, frame, name})
        vg_boxes(&e->display->graphics, o, 1);
    const vg_rect f = new_frame->geometric, n = new_name->geometric;
    EXPECT_EQ(n.x - f.x, name->geometric.x - frame->geometric.x);
    EXPECT_EQ(n.y - f.y, name->geometric.y - frame->geometric.y);
    names_are_unique(e);
    // Stored and opened again, the report keeps both frames.
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    EXPECT_GE(calpfind(rc->ca, layout()->lists[DEFLAYOUT_ALL], uintptr_t(lay_definition_of(e, new_frame))), 0);
    // One undo takes the whole paste back.
    EXPECT_EQ(lay_undo(e) & 0xC0000000u, 0u);
    EXPECT_EQ(shown_in_body(e), before);
}

// Copied in one report's editor and pasted in another's: the copy takes the column of the same
// name in the report it lands in, under that report's own id.
TEST_F(ClipboardInTheEditor, AFieldCopiedInOneReportAndPastedInAnotherTakesItsColumnThere)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *o = field(e, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    defhandle *column = defobj_find_by_id(rc, module, stored_int(lay_definition_of(e, o), "SOURCE_ID"));
    ASSERT_NE(column, nullptr);
    select_only(e, {o});
    lay_run_command(e, 31, 0, nullptr);

    TemporaryFolder other_folder{"layout-paste-other"};
    defhandle *other = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), other_folder.str().c_str());
    ASSERT_NE(other, nullptr);
    defhandle *theirs = defobj_find_by_name(rc, other, DEFK_COLUMN, name_of(column).c_str());
    ASSERT_NE(theirs, nullptr);
    static_cast<defobj_header *>(defmem_lock(rc, theirs))->item_id = 7000;
    defmem_unlock(rc, theirs);
    shell_document_record *second = shell_document_create(rc, other, "other");
    ASSERT_NE(second, nullptr);
    shell_set_current_document(rc, second);
    rc->current_module = other;
    menu_toggle_editor_window(rc, 307, 0);
    pump(tk);
    auto *target = static_cast<lay_editor *>(second->editor_words[1]);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target, e);
    select_only(target, {});
    const std::set<vg_object *> before = shown_in_body(target);
    lay_run_command(target, 23, 0, nullptr);
    const std::vector<vg_object *> made = pasted(target, before);
    ASSERT_EQ(made.size(), 1u);
    defhandle *p = lay_definition_of(target, made[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stored_int(p, "SOURCE_ID"), 7000u);
    EXPECT_EQ(name_of(p).rfind("F_EMP_NAME", 0), 0u) << name_of(p);
    EXPECT_NE(name_of(p), "F_EMP_NAME");
    names_are_unique(target);
    EXPECT_EQ(lay_store_layout_in_definition(rc, second, 0), nullptr);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, other));
    defhandle *their_layout = m->layout;
    defmem_unlock(rc, other);
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, their_layout));
    EXPECT_GE(calpfind(rc->ca, l->lists[DEFLAYOUT_ALL], uintptr_t(p)), 0);
    defmem_unlock(rc, their_layout);
    EXPECT_EQ(shown_in_body(e).size(), before.size()) << "the first report is as it was";
    shell_document_close(rc, second);
    shell_set_current_document(rc, document);
    rc->current_module = module;
    defmod_free(rc, other);
}

// The demo report as if kept in folder/report, with a file beside it, one below it and one
// outside it.
struct LinkedFiles : LayoutShell {
    std::string report_dir, outside;
    void SetUp() override
    {
        LayoutShell::SetUp();
        report_dir = folder.str() + "/report";
        ASSERT_EQ(system(("mkdir -p " + report_dir + "/sub").c_str()), 0);
        std::ofstream(report_dir + "/note.txt") << "Linked note";
        std::ofstream(report_dir + "/sub/inner.txt") << "Inner note";
        outside = folder.str() + "/secret.txt";
        std::ofstream(outside) << "not the report's";
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        if (!m->store_descriptor)
            m->store_descriptor = defmem_alloc(rc, sizeof(defstore_descriptor));
        auto *d = static_cast<defstore_descriptor *>(defmem_lock(rc, m->store_descriptor));
        defmem_free(rc, d->directory);
        d->directory = defmem_strdup(rc, report_dir.c_str());
        defmem_unlock(rc, m->store_descriptor);
        defmem_unlock(rc, module);
    }
    // The first boilerplate of the layout made a linked file of that name.
    defhandle *link(const std::string &name)
    {
        auto *l = layout();
        defhandle *b = reinterpret_cast<defhandle *>(calpitem(rc->ca, l->lists[DEFLAYOUT_BOILERPLATE], 0));
        dlg_set_object_property(rc, b, 1, LAY_CLASS_FILE_LINK);
        auto *h = static_cast<defobj_boilerplate *>(defmem_lock(rc, b));
        defmem_free(rc, h->linkedfile);
        h->linkedfile = defmem_strdup(rc, name.c_str());
        defobj_stored_int_set(rc, &h->h, "GRAPH_TYPE", 1);
        defmem_unlock(rc, b);
        return b;
    }
    bool said_119()
    {
        bool said = false;
        for (const std::string &m : drain_run_messages(rc))
            said |= m.find("cannot find its linked file") != std::string::npos;
        return said;
    }
};

TEST_F(LinkedFiles, OnlyFilesUnderTheReportsFolderOrSearchPathAreRead)
{
    const struct {
        std::string name;
        const char *contents;  // null: refused with 119
    } cases[] = {
        {"note.txt", "Linked note"},
        {"sub/inner.txt", "Inner note"},
        {"sub/../note.txt", "Linked note"},
        {report_dir + "/note.txt", "Linked note"},
        {"../secret.txt", nullptr},
        {outside, nullptr},
        {"sub/../../secret.txt", nullptr},
        {"/etc/passwd", nullptr},
        {"missing.txt", nullptr},
    };
    defhandle *b = link("note.txt");
    for (const auto &c : cases) {
        drain_run_messages(rc);
        defhandle *text = nullptr;
        const uint32_t status = lh_file_link_load(rc, module, b, c.name.c_str(), 1, 1, &text);
        if (c.contents) {
            EXPECT_EQ(status, 0u) << c.name;
            ASSERT_NE(text, nullptr) << c.name;
            EXPECT_EQ(defmem_text(rc, text), c.contents);
            EXPECT_FALSE(said_119()) << c.name;
        } else {
            EXPECT_EQ(status, 0x80000000u) << c.name;
            EXPECT_EQ(text, nullptr) << c.name;
            EXPECT_TRUE(said_119()) << c.name;
        }
        defmem_free(rc, text);
    }
}

TEST_F(LinkedFiles, TheEditorShowsALinkedFileBesideTheReportAndRefusesOneOutsideIt)
{
    defhandle *b = link("note.txt");
    drain_run_messages(rc);
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->link_texts.count(b), 1u);
    EXPECT_EQ(e->link_texts[b], "Linked note");
    EXPECT_FALSE(said_119());
    menu_toggle_editor_window(rc, 307, 0);
    pump(tk);
    shell_document_close(rc, document);
    document = shell_document_create(rc, module, "demo");
    shell_set_current_document(rc, document);
    link("../secret.txt");
    drain_run_messages(rc);
    e = open();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->link_texts.count(b), 0u);
    EXPECT_TRUE(said_119());
}

TEST(LayoutPanels, PanelsRunInRowOrder)
{
    const int32_t body[2] = {100, 200};
    const std::vector<vg_point> starts = lay_panel_start_table(2, 3, 1000, 2000, body);
    ASSERT_EQ(starts.size(), 6u);
    // Panel 4 of 2 x 3: column 0, row 2.
    EXPECT_EQ(starts[4].x, 100);
    EXPECT_EQ(starts[4].y, 2 * 2000 + 200);
    EXPECT_EQ(starts[1].x, 1000 + 100);
    EXPECT_EQ(starts[1].y, 200);
}

}  // namespace

namespace {

// The pointer events of a press at one view point, a motion and a release at another, handed
// to a view's own callback as the toolkit would.
void gesture(ut_context *tk, ui_view *view, int px, int py, int qx, int qy)
{
    ui_event press{}, motion{}, release{};
    press.word[0] = UIEV_BUTTON_DOWN;
    press.word[2] = uintptr_t(px);
    press.word[3] = uintptr_t(py);
    motion = press;
    motion.word[0] = UIEV_MOTION;
    motion.word[2] = uintptr_t((px + qx) / 2);
    motion.word[3] = uintptr_t((py + qy) / 2);
    motion.word[5] = 1;
    release = press;
    release.word[0] = UIEV_BUTTON_UP;
    release.word[2] = uintptr_t(qx);
    release.word[3] = uintptr_t(qy);
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, view, &a), 0);
    a.callback(tk, &press, a.user_data);
    if (px != qx || py != qy)
        a.callback(tk, &motion, a.user_data);
    a.callback(tk, &release, a.user_data);
}

// A press on the palette's cell of a mode.
void choose_tool(ut_context *tk, lay_editor *e, uint8_t mode)
{
    int32_t count = 0;
    const lay_palette_cell *cells = lay_palette_cells(&count);
    int32_t index = -1;
    for (int32_t i = 0; i < count; ++i)
        if (cells[i].mode == mode)
            index = i;
    ASSERT_GE(index, 0) << "mode " << int(mode) << " is not on the palette";
    ui_event press{};
    press.word[0] = UIEV_BUTTON_DOWN;
    press.word[2] = 10;
    press.word[3] = uintptr_t(index * LAY_PALETTE_CELL + LAY_PALETTE_CELL / 2);
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, e->palette, &a), 0);
    a.callback(tk, &press, a.user_data);
    ASSERT_EQ(e->mode, mode);
}

vg_object *last_member(lay_editor *e)
{
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    return body->count ? body->members[body->count - 1] : nullptr;
}

}  // namespace

// Each creation tool of the palette, dragged across an empty stretch of the body, makes an
// object of its class with a named definition of its kind, as one command that undo takes back;
// the palette then goes back to the selection tool.
TEST_F(LayoutShell, EachCreationToolOfThePaletteDrawsItsObjectWhereTheUserDrags)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    struct row {
        uint8_t mode, cls;
        int32_t kind;
        const char *prefix;
    };
    const row rows[] = {
        {48, LAY_CLASS_FRAME, DEFK_FRAME, "M_"},          {49, LAY_CLASS_REPEATING_FRAME, DEFK_FRAME, "R_"},
        {50, LAY_CLASS_FIELD, DEFK_FIELD, "F_"},          {24, VG_CLASS_RECTANGLE, DEFK_BOILERPLATE, "B_"},
        {52, LAY_CLASS_GRAPHICS_DOCUMENT, -1, "D_"},      {53, LAY_CLASS_BUTTON, -1, "U_"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(int(r.mode));
        choose_tool(tk, e, r.mode);
        vg_object *before = last_member(e);
        // One inch across and half an inch down, from (400, 420) in the view.
        gesture(tk, e->view, 400, 420, 496, 468);
        vg_object *made = last_member(e);
        ASSERT_NE(made, before);
        EXPECT_EQ(made->cls, r.cls);
        EXPECT_EQ(made->geometric.x, 400 * 8192 / 96);
        EXPECT_EQ(made->geometric.y, 420 * 8192 / 96);
        EXPECT_EQ(made->geometric.width, 8192);
        EXPECT_EQ(made->geometric.height, 4096);
        defhandle *d = lay_definition_of(e, made);
        ASSERT_NE(d, nullptr);
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        ASSERT_NE(h, nullptr);
        if (r.kind >= 0) {
            EXPECT_EQ(h->kind, r.kind);
        }
        EXPECT_EQ(defmem_text(rc, h->name).rfind(r.prefix, 0), 0u) << defmem_text(rc, h->name);
        defmem_unlock(rc, d);
        EXPECT_EQ(e->mode, LAY_MODE_SELECT);
        lay_undo(e);
        EXPECT_NE(state_of(rc, d) & DEFS_DETACHED, 0);
        lay_undo(e);
        EXPECT_EQ(state_of(rc, d) & DEFS_DETACHED, 0) << "redone";
        // Stored, the new object is where it was drawn.
        ASSERT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
        h = static_cast<defobj_header *>(defmem_lock(rc, d));
        EXPECT_EQ(h->x, 400 * 8192 / 96);
        EXPECT_EQ(h->wd, 8192);
        defmem_unlock(rc, d);
    }
}

// The OLE tool (mode 54) dragged across the body runs the insert-object dialog: a bitmap file
// embedded becomes an OLE boilerplate showing its picture in the dragged box; a new object of
// a class no server is registered for, a link or another file needs an object server (4003
// and nothing made), and a cancelled dialog (an empty answer) makes nothing.
TEST_F(LayoutShell, TheOleToolEmbedsABitmapFileChosenInTheInsertObjectDialog)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    const std::string dir = folder.str();
    int status = 0;
    run_command("convert -size 24x12 xc:'#c02020' BMP3:'" + dir + "/mark.bmp'", &status);
    ASSERT_EQ(status, 0);
    run_command("printf 'plain text' > '" + dir + "/notes.txt'", &status);
    const struct {
        const char *answer;
        bool made;
        bool says_4003;
    } rows[] = {{"file MARK", true, false},      {"new Paint.Picture", false, true}, {"link MARK", false, true},
                {"file NOTES", false, true},     {"", false, false}};
    for (const auto &r : rows) {
        std::string answer = r.answer;
        if (const size_t at = answer.find("MARK"); at != std::string::npos)
            answer.replace(at, 4, dir + "/mark.bmp");
        if (const size_t at = answer.find("NOTES"); at != std::string::npos)
            answer.replace(at, 5, dir + "/notes.txt");
        SCOPED_TRACE(answer);
        drain_run_messages(rc);
        win_script_dialog_text(answer.c_str());
        choose_tool(tk, e, 54);
        vg_object *before = last_member(e);
        gesture(tk, e->view, 400, 420, 496, 468);
        vg_object *made = last_member(e);
        const std::vector<std::string> said = drain_run_messages(rc);
        bool said_4003 = false;
        for (const std::string &m : said)
            said_4003 |= m.find(msg_text(rc, 4003)) != std::string::npos;
        EXPECT_EQ(said_4003, r.says_4003) << ::testing::PrintToString(said);
        if (!r.made) {
            EXPECT_EQ(made, before);
            continue;
        }
        ASSERT_NE(made, before);
        EXPECT_EQ(made->cls, LAY_CLASS_OLE);
        EXPECT_EQ(made->geometric.width, 8192);
        defhandle *d = lay_definition_of(e, made);
        auto *b = d ? static_cast<defobj_boilerplate *>(defmem_lock(rc, d)) : nullptr;
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->type, 53);
        EXPECT_GT(b->embedded_len, 24u * 12u * 3u);
        EXPECT_EQ(defmem_text(rc, b->h.name).rfind("B_", 0), 0u);
        defmem_unlock(rc, d);
        // Drawn: the picture fills the dragged box.
        uivwad(tk, e->view, nullptr);
        pump(tk);
        const std::string png = dir + "/ole-tool.png";
        ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()), 0);
        const std::string centre = run_command("convert '" + png + "' -format '%[pixel:p{448,444}]' info:- 2>&1");
        EXPECT_TRUE(centre.find("192,32,32") != std::string::npos || centre.find("C02020") != std::string::npos) << centre;
    }
}

// A click with a creation tool gives the rectangle tool's figure: 1024 units square at the
// click (a line to the click + (1024, 1024)).
TEST_F(LayoutShell, AClickWithACreationToolGivesTheToolsFigure)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    const struct {
        uint8_t mode;
        int32_t width, height;
    } rows[] = {{24, 1024, 1024}, {48, 1024, 1024}, {50, 1024, 1024}, {25, 1024, 1024}};
    for (const auto &r : rows) {
        SCOPED_TRACE(int(r.mode));
        choose_tool(tk, e, r.mode);
        vg_object *before = last_member(e);
        gesture(tk, e->view, 300, 480, 300, 480);
        vg_object *made = last_member(e);
        ASSERT_NE(made, before);
        if (r.mode == 25) {
            auto *line = reinterpret_cast<vg_line_object *>(made);
            EXPECT_EQ(line->p2.x - line->p1.x, r.width);
            EXPECT_EQ(line->p2.y - line->p1.y, r.height);
        } else {
            EXPECT_EQ(made->geometric.width, r.width);
            EXPECT_EQ(made->geometric.height, r.height);
        }
    }
}

// Dragging a repeating frame takes the objects inside it along (those in front of it whose
// boxes lie inside its box), and the whole move is one command.
TEST_F(LayoutShell, DraggingAFrameMovesTheObjectsInsideIt)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *name = field(e, "F_EMP_NAME");
    ASSERT_NE(name, nullptr);
    vg_object *frame = lay_enclosing_frame(e, name);
    ASSERT_NE(frame, nullptr);
    std::vector<vg_object *> inside;
    lh_objects_inside_frame(rc, &e->display->graphics, e->root, frame, &inside);
    EXPECT_NE(std::find(inside.begin(), inside.end(), name), inside.end());
    EXPECT_EQ(std::find(inside.begin(), inside.end(), frame), inside.end());
    // A press just inside the frame's top left corner, where only the frame lies.
    const vg_rect f = frame->geometric, n = name->geometric;
    const int px = (f.x + 100) * 96 / 8192 + 1, py = (f.y + 100) * 96 / 8192 + 1;
    gesture(tk, e->view, px, py, px + 48, py + 24);
    EXPECT_EQ(frame->geometric.x, f.x + 4096);
    EXPECT_EQ(name->geometric.x, n.x + 4096);
    EXPECT_EQ(name->geometric.y, n.y + 2048);
    lay_undo(e);
    EXPECT_EQ(frame->geometric.x, f.x);
    EXPECT_EQ(name->geometric.x, n.x);
}

// The box of an object with its line width: half of it outside or inside; an object behind a
// frame (before it in the drawing order) is not inside it, one touching its inner edge is.
TEST(LayoutTools, LineBoxesAndContainmentKeepTheEdges)
{
    vg_rectangle_object frame{}, inner{};
    frame.shape.base.cls = LAY_CLASS_FRAME;
    frame.shape.base.geometric = {1000, 1000, 4000, 2000};
    frame.shape.line_width = 6;
    inner.shape.base.cls = LAY_CLASS_FIELD;
    inner.shape.base.geometric = {1003, 1003, 1000, 500};
    auto *fo = reinterpret_cast<vg_object *>(&frame), *io = reinterpret_cast<vg_object *>(&inner);
    lh_box outside{}, within{};
    lh_object_line_box(nullptr, fo, &outside, 0);
    lh_object_line_box(nullptr, fo, &within, 1);
    EXPECT_EQ(outside.left, 997);
    EXPECT_EQ(outside.right, 5003);
    EXPECT_EQ(within.left, 1003);
    EXPECT_EQ(within.bottom, 2997);
    EXPECT_EQ(lh_box_contains(nullptr, fo, nullptr, io, nullptr), 1) << "touching the inner edge";
    inner.shape.base.geometric.x = 1002;
    EXPECT_EQ(lh_box_contains(nullptr, fo, nullptr, io, nullptr), 0);
}

// The enclosing-frame tool: a click on a field inside a repeating frame inside a frame selects
// the repeating frame's contents (and the repeating frame), not the outer frame's; undo takes
// the selection back.
TEST_F(LayoutShell, TheEnclosingFrameToolSelectsTheContentsOfTheInnermostFrame)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *name = field(e, "F_EMP_NAME");
    ASSERT_NE(name, nullptr);
    vg_object *inner = lay_enclosing_frame(e, name);
    ASSERT_NE(inner, nullptr);
    vg_object *outer = lay_enclosing_frame(e, inner);
    ASSERT_NE(outer, nullptr);
    choose_tool(tk, e, 47);
    const vg_rect n = name->geometric;
    const int px = (n.x + n.width / 2) * 96 / 8192, py = (n.y + n.height / 2) * 96 / 8192;
    gesture(tk, e->view, px, py, px, py);
    EXPECT_NE(name->flags & VG_FLAG_SELECTED, 0);
    EXPECT_NE(inner->flags & VG_FLAG_SELECTED, 0);
    EXPECT_EQ(outer->flags & VG_FLAG_SELECTED, 0);
    std::vector<vg_object *> inside;
    lh_objects_inside_frame(rc, &e->display->graphics, e->root, inner, &inside);
    for (vg_object *o : inside)
        EXPECT_NE(o->flags & VG_FLAG_SELECTED, 0) << "a member of the repeating frame";
    EXPECT_EQ(e->mode, LAY_MODE_SELECT);
}

// A press on a handle of the selected object stretches it: the bottom right corner dragged by
// half an inch across and a quarter down widens and heightens a field by that much, as one
// command that undo takes back, and the definition stores the new size.
TEST_F(LayoutShell, DraggingAHandleOfTheSelectedObjectStretchesIt)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *name = field(e, "F_EMP_NAME");
    ASSERT_NE(name, nullptr);
    const vg_rect n = name->geometric;
    const int cx = (n.x + n.width / 2) * 96 / 8192, cy = (n.y + n.height / 2) * 96 / 8192;
    gesture(tk, e->view, cx, cy, cx, cy);
    ASSERT_NE(name->flags & VG_FLAG_SELECTED, 0);
    const int hx = (n.x + n.width) * 96 / 8192, hy = (n.y + n.height) * 96 / 8192;
    gesture(tk, e->view, hx, hy, hx + 48, hy + 24);
    EXPECT_EQ(name->geometric.x, n.x);
    EXPECT_EQ(name->geometric.y, n.y);
    EXPECT_NEAR(name->geometric.width, n.width + 4096, 100);
    EXPECT_NEAR(name->geometric.height, n.height + 2048, 100);
    ASSERT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, lay_definition_of(e, name)));
    EXPECT_EQ(h->wd, name->geometric.width);
    defmem_unlock(rc, lay_definition_of(e, name));
    lay_undo(e);
    EXPECT_EQ(name->geometric.width, n.width);
    EXPECT_EQ(name->geometric.height, n.height);
}

namespace {

// A press of the pointer with its click count, as the toolkit sends it.
void press_at(ut_context *tk, ui_view *view, int x, int y, int clicks)
{
    ui_event press{};
    press.word[0] = UIEV_BUTTON_DOWN;
    press.word[2] = uintptr_t(x);
    press.word[3] = uintptr_t(y);
    press.word[5] = uintptr_t(clicks);
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, view, &a), 0);
    a.callback(tk, &press, a.user_data);
    ui_event release = press;
    release.word[0] = UIEV_BUTTON_UP;
    a.callback(tk, &release, a.user_data);
}

// An anchor drawn with the anchor tool as a person draws one: a click on the tail's left edge
// half way down, then a click and a double click on the head's right edge half way down; the
// body's newest object.
vg_object *anchor_drawn(ut_context *tk, lay_editor *e, vg_object *tail, vg_object *head)
{
    const vg_rect t = tail->geometric, h = head->geometric;
    const int tx = t.x * 96 / 8192, ty = (t.y + t.height / 2) * 96 / 8192;
    const int hx = (h.x + h.width) * 96 / 8192, hy = (h.y + h.height / 2) * 96 / 8192;
    choose_tool(tk, e, LAY_MODE_ANCHOR);
    press_at(tk, e->view, tx, ty, 1);
    press_at(tk, e->view, hx, hy, 1);
    press_at(tk, e->view, hx, hy, 2);
    return last_member(e);
}

}  // namespace

// The anchor tool: a click on the pay field's left edge starts an anchor there (its tail), a
// double click on the bonus field's right edge ends it (its head): one anchor whose first point
// lies on the head, its definition tied to both ends at half their edges. One that ends on the
// object it started on makes nothing.
TEST_F(LayoutShell, TheAnchorToolJoinsTwoObjectsAtTheirEdges)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    const vg_rect p = pay->geometric, b = bonus->geometric;
    const int px = p.x * 96 / 8192, py = (p.y + p.height / 2) * 96 / 8192;
    vg_object *before = last_member(e);
    drain_run_messages(rc);
    choose_tool(tk, e, 55);
    press_at(tk, e->view, px, py, 1);
    press_at(tk, e->view, px + 2, py, 1);
    press_at(tk, e->view, px + 2, py, 2);
    EXPECT_EQ(last_member(e), before) << "an anchor must end on another object";
    EXPECT_EQ(e->display->graphics.active_tool, nullptr);
    // A click on the tail's edge, then a double click on the head's.
    vg_object *anchor = anchor_drawn(tk, e, pay, bonus);
    ASSERT_NE(anchor, before);
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    ASSERT_GE(poly->count, 2u);
    EXPECT_NEAR(poly->points[0].x, b.x + b.width, 1) << "the first point lies on the head";
    EXPECT_NEAR(poly->points[poly->count - 1].x, p.x, 1);
    defhandle *d = lay_definition_of(e, anchor);
    ASSERT_NE(d, nullptr);
    auto value = [&](const char *column) {
        uint32_t v = 0;
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        defobj_stored_int_get(rc, h, column, &v);
        defmem_unlock(rc, d);
        return v;
    };
    EXPECT_EQ(value("HEAD_EDGE"), 2u);
    EXPECT_EQ(value("TAIL_EDGE"), 1u);
    EXPECT_NEAR(double(value("HEAD_PCT")), 50.0, 5.0);
    EXPECT_NEAR(double(value("TAIL_PCT")), 50.0, 5.0);
    EXPECT_EQ(e->mode, LAY_MODE_SELECT);
    lay_undo(e);
    EXPECT_NE(state_of(rc, d) & DEFS_DETACHED, 0);
}

// A double click on a matrix opens its dialog with the names of its frames; a new name is
// checked (a name the layout has already is refused with 10554) and written by OK.
TEST_F(LayoutShell, ADoubleClickedMatrixOpensItsDialogAndOkRenamesIt)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *down = repeating_frame(rc, e, {1000, 50000, 20000, 3000}, 2);
    vg_object *across = repeating_frame(rc, e, {2000, 49000, 5000, 6000}, 0);
    select_only(e, {down, across});
    lay_create_matrices(&e->display->graphics, e->root);
    ASSERT_EQ(matrices_of(e).size(), 1u);
    vg_object *matrix = matrices_of(e)[0];
    defhandle *d = lay_definition_of(e, matrix);
    const vg_rect m = reinterpret_cast<vg_rectangle_object *>(matrix)->box;
    const int px = (m.x + m.width / 2) * 96 / 8192, py = (m.y + m.height / 2) * 96 / 8192;
    auto name_of_definition = [&](defhandle *h) {
        auto *header = static_cast<defobj_header *>(defmem_lock(rc, h));
        const std::string text = header ? defmem_text(rc, header->name) : "";
        if (header)
            defmem_unlock(rc, h);
        return text;
    };
    dlg_state *state = lay_open_editor_for_object(&e->display->graphics, matrix);
    ASSERT_NE(state, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_NE(shell_find_window(rc, 4, d), nullptr);
    EXPECT_EQ(lay_open_editor_for_object(&e->display->graphics, matrix), nullptr) << "one dialog per matrix";
    ui_view *down_name = item_find_by_number(rc, state->content, 1);
    char **texts = nullptr;
    int32_t count = 0;
    item_textlist_get_items(rc, down_name, &texts, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(texts[0]), name_of_definition(lay_definition_of(e, down)));
    fe_free_string(rc, &texts[0]);
    rmem_free(rc, texts);
    ui_view *name = item_find_by_number(rc, state->content, 0);
    item_field_set_text(rc, name, "F_EMP_NAME");
    drain_run_messages(rc);
    EXPECT_EQ(lh_matrix_dialog_apply(state), 0) << "the name of a field of the layout";
    item_field_set_text(rc, name, "X_CROSSING");
    EXPECT_EQ(lh_matrix_dialog_apply(state), 1) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(name_of_definition(d), "X_CROSSING");
    dlg_detach_item_listeners(rc, state);
    EXPECT_EQ(shell_find_window(rc, 4, d), nullptr);
    // A double click on the matrix opens it again.
    press_at(tk, e->view, px, py, 1);
    press_at(tk, e->view, px, py, 2);
    EXPECT_NE(shell_find_window(rc, 4, d), nullptr);
}

// The anchor dialog shows the tail and head with their edges and percentages; OK writes a new
// percentage and edge and moves the anchor's end there; a percentage past 100 is refused (630).
TEST_F(LayoutShell, TheAnchorDialogMovesAnEndToTheEdgeAndPercentageTyped)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    const vg_rect p = pay->geometric;
    vg_object *anchor = anchor_drawn(tk, e, pay, bonus);
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    dlg_state *state = lay_open_editor_for_object(&e->display->graphics, anchor);
    ASSERT_NE(state, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    auto item = [&](int32_t n) { return item_find_by_number(rc, state->content, n); };
    EXPECT_EQ(item_poplist_get_index(rc, item(1)), 1) << "the tail on the pay field's left edge";
    EXPECT_EQ(item_poplist_get_index(rc, item(4)), 2) << "the head on the bonus field's right edge";
    // The tail a quarter down the pay field's top edge.
    item_poplist_set_index(rc, item(1), 3);
    item_field_set_text(rc, item(2), "25");
    item_field_set_text(rc, item(5), "150");
    drain_run_messages(rc);
    EXPECT_EQ(lh_anchor_dialog_apply(state), 0);
    bool refused = false;
    for (const std::string &m : drain_run_messages(rc))
        refused |= m.find("100") != std::string::npos;
    EXPECT_TRUE(refused);
    item_field_set_text(rc, item(5), "50");
    ASSERT_EQ(lh_anchor_dialog_apply(state), 1) << ::testing::PrintToString(drain_run_messages(rc));
    defhandle *d = lay_definition_of(e, anchor);
    uint32_t edge = 0, percent = 0;
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
    defobj_stored_int_get(rc, h, "TAIL_EDGE", &edge);
    defobj_stored_int_get(rc, h, "TAIL_PCT", &percent);
    defmem_unlock(rc, d);
    EXPECT_EQ(edge, 3u);
    EXPECT_EQ(percent, 25u);
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    EXPECT_EQ(poly->points[poly->count - 1].y, p.y);
    EXPECT_EQ(poly->points[poly->count - 1].x, p.x + p.width / 4);
    dlg_detach_item_listeners(rc, state);
}

// The rulers of the layout window hear where an applied anchor now lies: its outer box in
// the four words of 32769, as each ruler item of the window is told.
TEST_F(LayoutShell, TheRulersHearWhereAnAppliedAnchorLies)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    vg_object *anchor = anchor_drawn(tk, e, pay, bonus);
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    ruler_boxes_heard heard;
    ASSERT_NO_FATAL_FAILURE(heard.listen(tk, e->pane->horizontal_ruler, e->pane->vertical_ruler));
    dlg_state *state = lay_open_editor_for_object(&e->display->graphics, anchor);
    ASSERT_NE(state, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    item_poplist_set_index(rc, item_find_by_number(rc, state->content, 1), 3);
    item_field_set_text(rc, item_find_by_number(rc, state->content, 2), "25");
    ASSERT_EQ(lh_anchor_dialog_apply(state), 1) << ::testing::PrintToString(drain_run_messages(rc));
    const vg_rect box = anchor->drawn;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(heard.rulers[i].boxes.size(), 1u) << i;
        EXPECT_EQ(heard.rulers[i].boxes[0], (std::array<int64_t, 4>{box.x, box.y, box.width, box.height})) << i;
    }
    dlg_detach_item_listeners(rc, state);
}

namespace {

std::vector<int32_t> g_form_events;

void record_form_event(run_context *, int32_t code, defhandle *, int32_t, lh_form_record *)
{
    g_form_events.push_back(code);
}

}  // namespace

// The form class table's shapes are boilerplate of the parameter form: a rectangle made through
// its create slot gets a "PB_" definition of TYPE 3 in the form's list at the rectangle's place,
// a whole ellipse TYPE 6 and an arc TYPE 5; a move follows into the definition and tells the
// host; a create the library refuses leaves no definition behind; a destroyed shape's definition
// leaves the form.
TEST_F(LayoutShell, FormShapesAreBoilerplateOfTheParameterFormAndARefusedCreateLeavesNone)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    defhandle *param_form = m->param_form;
    defmem_unlock(rc, module);
    ASSERT_NE(param_form, nullptr);
    auto listed = [&] {
        auto *f = static_cast<defobj_param_form *>(defmem_lock(rc, param_form));
        const int32_t n = calpnitems(rc->ca, f->lists[DEFFORM_BOILERPLATE]);
        defmem_unlock(rc, param_form);
        return n;
    };
    const int32_t before = listed();
    lh_form_record form{module, param_form, {}, 0};
    lh_form_host host{rc, nullptr, record_form_event, &form, 0, nullptr, {}};
    lh_form_display display{};
    display.host = &host;
    vg_context *ctx = &display.graphics;
    vg_context_over_toolkit(ctx, tk);
    uint8_t count = 0;
    ctx->util.classes = lay_form_class_table(&count);
    ctx->class_count = count;
    g_form_events.clear();
    auto field = [&](defhandle *d, auto member) {
        auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, d));
        const auto v = b->*member;
        defmem_unlock(rc, d);
        return v;
    };
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = VG_CLASS_RECTANGLE;
    r.mask = 0x1;
    r.box = {1000, 2000, 3000, 4000};
    vg_object *box = nullptr;
    EXPECT_EQ(ctx->util.classes[VG_CLASS_RECTANGLE].cr(ctx, &box, &r), 0u);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(host.definitions.size(), 1u);
    defhandle *d = host.definitions[0];
    EXPECT_EQ(field(d, &defobj_boilerplate::type), 3);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
    EXPECT_EQ(defmem_text(rc, h->name).rfind("PB_", 0), 0u) << defmem_text(rc, h->name);
    EXPECT_EQ(h->x, 1000);
    EXPECT_EQ(h->wd, 3000);
    defmem_unlock(rc, d);
    EXPECT_EQ(listed(), before + 1);
    const vg_point delta{500, 0};
    ctx->util.classes[VG_CLASS_RECTANGLE].mv(ctx, box, &delta);
    h = static_cast<defobj_header *>(defmem_lock(rc, d));
    EXPECT_EQ(h->x, 1500);
    defmem_unlock(rc, d);
    for (int16_t end : {int16_t(0), int16_t(5760)}) {
        vgoa_record a{};
        a.header.base.mask = 0x80;
        a.header.base.cls = VG_CLASS_ARC;
        a.mask = 0x1;
        a.rect = {0, 0, 4000, 4000};
        a.start = 0;
        a.end = end;
        vg_object *arc = nullptr;
        ctx->util.classes[VG_CLASS_ARC].cr(ctx, &arc, &a);
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(field(host.definitions.back(), &defobj_boilerplate::type), end == 0 ? 6 : 5);
        vg_destroy(ctx, arc);
    }
    EXPECT_EQ(listed(), before + 1) << "the arcs' definitions left with them";
    // The library refuses a record that names no class: nothing is left of the shape.
    drain_run_messages(rc);
    vgor_record refused = r;
    refused.header.base.mask = 0;
    vg_object *none = nullptr;
    EXPECT_EQ(ctx->util.classes[VG_CLASS_RECTANGLE].cr(ctx, &none, &refused), 0u);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(listed(), before + 1);
    EXPECT_NE(state_of(rc, host.definitions.back()) & DEFS_DETACHED, 0);
    EXPECT_FALSE(drain_run_messages(rc).empty()) << "the refusal is shown";
    vg_destroy(ctx, box);
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(g_form_events, (std::vector<int32_t>{0, 3, 0, 2, 0, 2, 2}));
    vgulvg(ctx);
}

// The polygon and polyline tools of the palette: a vertex a click, the double click ends; the
// shape is boilerplate of the layout, closed or open.
TEST_F(LayoutShell, ThePolygonToolsDrawClickByClick)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    for (uint8_t mode : {uint8_t(VG_MODE_POLYGON), uint8_t(VG_MODE_POLYLINE)}) {
        SCOPED_TRACE(int(mode));
        choose_tool(tk, e, mode);
        vg_object *before = last_member(e);
        press_at(tk, e->view, 300, 420, 1);
        press_at(tk, e->view, 380, 440, 1);
        press_at(tk, e->view, 340, 500, 1);
        press_at(tk, e->view, 340, 500, 2);
        vg_object *made = last_member(e);
        ASSERT_NE(made, before);
        ASSERT_EQ(made->cls, VG_CLASS_POLYGON);
        auto *poly = reinterpret_cast<vg_polygon_object *>(made);
        EXPECT_EQ(poly->count, 3u);
        EXPECT_EQ(poly->closed != 0, mode == VG_MODE_POLYGON);
        defhandle *d = lay_definition_of(e, made);
        ASSERT_NE(d, nullptr);
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        EXPECT_EQ(h->kind, DEFK_BOILERPLATE);
        defmem_unlock(rc, d);
        EXPECT_EQ(e->mode, LAY_MODE_SELECT);
    }
}

namespace {

// A press, motions through the points given and a release at the last, all in view pixels.
void drag_through(ut_context *tk, ui_view *view, std::initializer_list<std::pair<int, int>> points)
{
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, view, &a), 0);
    size_t i = 0;
    for (const auto &[x, y] : points) {
        ui_event event{};
        event.word[0] = i == 0 ? UIEV_BUTTON_DOWN : i + 1 == points.size() ? UIEV_BUTTON_UP : UIEV_MOTION;
        event.word[2] = uintptr_t(x);
        event.word[3] = uintptr_t(y);
        event.word[4] = 1;
        event.word[5] = 1;
        a.callback(tk, &event, a.user_data);
        ++i;
    }
}

}  // namespace

// The freehand tool draws the pointer's path as an open polygon boilerplate with a definition
// of its own, stored where it was drawn; undo takes it away and redo brings it back.
TEST_F(LayoutShell, TheFreehandToolDrawsThePointersPathAsAPolylineBoilerplate)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    choose_tool(tk, e, VG_MODE_FREEHAND);
    vg_object *before = last_member(e);
    drag_through(tk, e->view, {{300, 600}, {320, 590}, {340, 610}, {360, 585}, {380, 615}, {400, 600}});
    vg_object *made = last_member(e);
    ASSERT_NE(made, before);
    ASSERT_EQ(made->cls, VG_CLASS_POLYGON);
    auto *poly = reinterpret_cast<vg_polygon_object *>(made);
    EXPECT_GE(poly->count, 3u);
    EXPECT_EQ(poly->closed, 0u);
    EXPECT_EQ(made->geometric.x, 300 * 8192 / 96);
    EXPECT_EQ(made->geometric.width, 100 * 8192 / 96);
    EXPECT_EQ(e->mode, LAY_MODE_SELECT);
    defhandle *d = lay_definition_of(e, made);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->kind, DEFK_BOILERPLATE);
    EXPECT_EQ(h->x, 300 * 8192 / 96);
    defmem_unlock(rc, d);
    lay_undo(e);
    EXPECT_NE(state_of(rc, d) & DEFS_DETACHED, 0);
    lay_undo(e);
    EXPECT_EQ(state_of(rc, d) & DEFS_DETACHED, 0) << "redone";
}

// The rotation tool turns the selected boilerplate about its centre by the angle its handle is
// dragged through: a one inch by half inch rectangle turned a quarter stands half an inch wide
// and an inch high about the same centre. Undo turns it back. A field is a layout object, which
// stays upright.
TEST_F(LayoutShell, TheRotationToolTurnsTheSelectedBoilerplateAndUndoTurnsItBack)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    choose_tool(tk, e, VG_MODE_RECTANGLE);
    gesture(tk, e->view, 400, 420, 496, 468);
    vg_object *box = last_member(e);
    ASSERT_EQ(box->cls, VG_CLASS_RECTANGLE);
    const vg_rect was = box->geometric;
    ASSERT_EQ(was.width, 8192);
    box->flags |= VG_FLAG_SELECTED;
    choose_tool(tk, e, VG_MODE_GROUP_ROTATION);
    // The bottom right corner, a quarter turn about the centre (448, 444).
    drag_through(tk, e->view, {{496, 468}, {490, 480}, {470, 490}, {424, 492}});
    const vg_rect now = box->geometric;
    EXPECT_NEAR(now.width, 4096, 64);
    EXPECT_NEAR(now.height, 8192, 64);
    EXPECT_NEAR(now.x + now.width / 2, was.x + was.width / 2, 64);
    EXPECT_NEAR(now.y + now.height / 2, was.y + was.height / 2, 64);
    lay_undo(e);
    EXPECT_EQ(box->geometric.width, was.width);
    EXPECT_EQ(box->geometric.height, was.height);

    vg_object *pay = field(e, "F_PAY");
    ASSERT_NE(pay, nullptr);
    const vg_rect field_was = pay->geometric;
    for (vg_object *o : {box, pay})
        o->flags &= uint8_t(~VG_FLAG_SELECTED);
    pay->flags |= VG_FLAG_SELECTED;
    choose_tool(tk, e, VG_MODE_GROUP_ROTATION);
    const int px = (field_was.x + field_was.width) * 96 / 8192, py = (field_was.y + field_was.height) * 96 / 8192;
    drag_through(tk, e->view, {{px, py}, {px - 10, py + 20}, {px - 30, py + 40}});
    EXPECT_EQ(pay->geometric.width, field_was.width);
    EXPECT_EQ(pay->geometric.height, field_was.height);
}

// The reshape tool moves one point of the selected polyline boilerplate; undo puts it back.
TEST_F(LayoutShell, TheReshapeToolMovesAPointOfTheSelectedPolyline)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    choose_tool(tk, e, VG_MODE_POLYLINE);
    press_at(tk, e->view, 300, 420, 1);
    press_at(tk, e->view, 380, 440, 1);
    press_at(tk, e->view, 340, 500, 1);
    press_at(tk, e->view, 340, 500, 2);
    vg_object *made = last_member(e);
    ASSERT_EQ(made->cls, VG_CLASS_POLYGON);
    auto *poly = reinterpret_cast<vg_polygon_object *>(made);
    ASSERT_EQ(poly->count, 3u);
    const vg_point middle = poly->points[1];
    made->flags |= VG_FLAG_SELECTED;
    choose_tool(tk, e, VG_MODE_EDIT);
    drag_through(tk, e->view, {{380, 440}, {390, 445}, {404, 452}});
    EXPECT_NEAR(poly->points[1].x, 404 * 8192 / 96, 2);
    EXPECT_NEAR(poly->points[1].y, 452 * 8192 / 96, 2);
    EXPECT_EQ(poly->points[0].x, 300 * 8192 / 96);
    lay_undo(e);
    poly = reinterpret_cast<vg_polygon_object *>(last_member(e));
    EXPECT_EQ(poly->points[1].x, middle.x);
    EXPECT_EQ(poly->points[1].y, middle.y);
}

// A figure drawn with one of the library's tools shows a black outline round a white fill, as
// in the graphics editor: a new figure on the page is seen, and what lies behind it is hidden.
TEST_F(LayoutShell, ANewFigureShowsABlackOutlineRoundAWhiteFill)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    const std::string png = folder.str() + "/figures.png";
    for (const uint8_t mode : {uint8_t(VG_MODE_RECTANGLE), uint8_t(VG_MODE_ELLIPSE)}) {
        SCOPED_TRACE(int(mode));
        choose_tool(tk, e, mode);
        gesture(tk, e->view, 300, 400, 396, 448);
        uivwad(tk, e->view, nullptr);
        pump(tk);
        ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()), 0);
        const auto pixels = read_png(png);
        auto at = [&](int x, int y) -> int64_t {
            const auto it = pixels.find({x + LAY_PALETTE_WIDTH, y});
            return it == pixels.end() ? -1 : int64_t(it->second & 0xFFFFFF);
        };
        EXPECT_EQ(at(348, 424), 0xFFFFFF) << "the fill";
        // The outline crosses the middle of the left side.
        int dark = 0;
        for (int x = 298; x <= 302; ++x)
            dark += at(x, 424) >= 0 && (at(x, 424) & 0xFF) < 96;
        EXPECT_GE(dark, 1) << "the outline";
        lay_undo(e);
    }
}

// The text tool: a click (or a drag, giving the text a box to wrap in) starts an edit there,
// the keys typed go into it, and a press elsewhere ends it as a text boilerplate with a
// definition of its own. Stored, the report prints the texts; undo takes a text away.
TEST_F(LayoutShell, TheTextToolTypesABoilerplateThatIsStoredAndPrints)
{
    const std::string dir = folder.str();
    int status = 0;
    run_command("'" + std::string(QUENDAL_SOURCE) + "/scripts/demo-db' '" + dir + "/demo.db' >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0);
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    const struct {
        int x, y, to_x, to_y;
        const char *text;
    } rows[] = {{420, 300, 420, 300, "Quarterly"}, {300, 330, 500, 354, "Figures before tax"}};
    std::vector<defhandle *> made_definitions;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        choose_tool(tk, e, VG_MODE_TEXT);
        vg_object *before = last_member(e);
        if (r.x == r.to_x)
            press_at(tk, e->view, r.x, r.y, 1);
        else
            drag_through(tk, e->view, {{r.x, r.y}, {r.to_x, r.to_y}, {r.to_x, r.to_y}});
        auto *editing = static_cast<vg_text_mode_state *>(ctx->active_tool);
        ASSERT_NE(editing, nullptr);
        ASSERT_NE(editing->state, nullptr);
        ASSERT_NE(editing->state->edit_view, nullptr);
        for (const char c : std::string(r.text)) {
            ui_event key{};
            key.word[0] = UIEV_KEY;
            key.word[1] = reinterpret_cast<uintptr_t>(editing->state->edit_view);
            key.word[4] = uint8_t(c);
            vgttht(tk, &key, editing->state);
        }
        // What is typed shows where the text was started, over the drawing.
        pump(tk);
        const std::string png = dir + "/typing.png";
        ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()), 0);
        int typed = 0;
        for (const auto &[at, rgb] : read_png(png))
            typed += at.first >= r.x + LAY_PALETTE_WIDTH && at.first < r.x + LAY_PALETTE_WIDTH + 40 &&
                     at.second >= r.y && at.second < r.y + 14 && (rgb & 0xFF) < 96;
        EXPECT_GT(typed, 20);
        // Pressed elsewhere, the edit ends in the new text.
        press_at(tk, e->view, 150, 700, 1);
        EXPECT_EQ(ctx->active_tool, nullptr);
        EXPECT_EQ(e->mode, LAY_MODE_SELECT);
        vg_object *made = last_member(e);
        ASSERT_NE(made, before);
        ASSERT_EQ(made->cls, VG_CLASS_TEXT);
        EXPECT_NEAR(made->geometric.x, r.x * 8192 / 96, 8192 / 96);
        defhandle *d = lay_definition_of(e, made);
        ASSERT_NE(d, nullptr);
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->kind, DEFK_BOILERPLATE);
        EXPECT_EQ(defmem_text(rc, h->name).rfind("B_", 0), 0u) << defmem_text(rc, h->name);
        defmem_unlock(rc, d);
        made_definitions.push_back(d);
    }
    ASSERT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, (dir + "/noted.rex").c_str(), dir.c_str()), 1);
    const std::string stored = read_file(dir + "/noted.rex");
    for (const auto &r : rows)
        EXPECT_NE(stored.find(std::string("<<\"") + r.text + "\">>"), std::string::npos) << r.text;
    const std::string ran = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) +
                                            "' report=noted.rex userid=scott@demo.db destype=file desformat=PDF "
                                            "desname=noted.pdf batch=yes 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << ran;
    // The runner breaks the lines by its own measure; the words are what was typed.
    std::string printed;
    for (const char c : run_command("pdftotext -raw '" + dir + "/noted.pdf' - 2>&1"))
        if (!std::isspace(static_cast<unsigned char>(c)))
            printed += c;
    EXPECT_NE(printed.find("Figuresbeforetax"), std::string::npos);
    EXPECT_NE(printed.find("Quarterly"), std::string::npos);
    lay_undo(e);
    EXPECT_NE(state_of(rc, made_definitions.back()) & DEFS_DETACHED, 0);
    EXPECT_EQ(state_of(rc, made_definitions.front()) & DEFS_DETACHED, 0);
}

// With names shown, an object's drawn box takes in its name's label: the name is measured, so a
// longer name gives a wider box.
TEST_F(LayoutShell, AShownNameWidensTheDrawnBoxByItsMeasuredText)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->name_font, nullptr);
    vg_context *ctx = &e->display->graphics;
    auto width_for = [&](const char *name) {
        defhandle *d = nullptr;
        defobj_create(rc, module, DEFK_BOILERPLATE, &d);
        EXPECT_NE(d, nullptr);
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        h->name = defmem_strdup(rc, name);
        defmem_unlock(rc, d);
        vg_rect bounds{0, 0, 1000, 1000};
        lh_draw_text_field(rc, ctx, &bounds, d, 0x100, e->name_font);
        return bounds.width;
    };
    const int32_t short_name = width_for("B"), long_name = width_for("B_A_MUCH_LONGER_NAME_THAN_THE_FIRST");
    EXPECT_GT(long_name, short_name + 8192 / 2);
}

// The body's object of that name (any kind).
vg_object *named(LayoutShell &t, lay_editor *e, const char *name)
{
    auto *g = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    for (int32_t i = 0; i < g->count; ++i) {
        defhandle *d = lay_definition_of(e, g->members[i]);
        auto *h = d ? static_cast<defobj_header *>(defmem_lock(t.rc, d)) : nullptr;
        const bool match = h && defmem_text(t.rc, h->name) == name;
        if (h)
            defmem_unlock(t.rc, d);
        if (match)
            return g->members[i];
    }
    return nullptr;
}

// A press, motions and a release of the first button in the editor's view, with keys held.
void drag_with(ut_context *tk, lay_editor *e, int x, int y, const std::vector<std::pair<int, int>> &to,
               uint32_t keys, bool release_too = true)
{
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, e->view, &a), 0);
    ui_event press{};
    press.word[0] = UIEV_BUTTON_DOWN;
    press.word[2] = uintptr_t(x);
    press.word[3] = uintptr_t(y);
    press.word[4] = 1;
    press.word[5] = 1;
    press.word[6] = keys;
    a.callback(tk, &press, a.user_data);
    for (const auto &p : to) {
        ui_event motion{};
        motion.word[0] = UIEV_MOTION;
        motion.word[2] = uintptr_t(p.first);
        motion.word[3] = uintptr_t(p.second);
        motion.word[4] = keys;
        motion.word[5] = 1;
        a.callback(tk, &motion, a.user_data);
    }
    if (!release_too)
        return;
    if (!release_too)
        return;
    ui_event release = press;
    release.word[0] = UIEV_BUTTON_UP;
    release.word[2] = uintptr_t(to.empty() ? x : to.back().first);
    release.word[3] = uintptr_t(to.empty() ? y : to.back().second);
    release.word[5] = 0;
    a.callback(tk, &release, a.user_data);
}

struct PushInTheEditor : LayoutShell {
    lay_editor *e = nullptr;
    std::map<std::string, vg_rect> before;
    const std::vector<std::string> names{"R_DEPT", "R_JOB", "R_EMP", "F_EMP_NAME", "F_SALARY", "F_BONUS",
                                         "F_PAY", "F_JOB_PAY", "B_JOB_PAY", "F_DEPT_PAY"};
    void SetUp() override
    {
        LayoutShell::SetUp();
        e = open();
        ASSERT_NE(e, nullptr);
        for (const std::string &n : names) {
            vg_object *o = named(*this, e, n.c_str());
            ASSERT_NE(o, nullptr) << n;
            before[n] = o->geometric;
        }
    }
    vg_rect now(const char *name) { return named(*this, e, name)->geometric; }
    // How far each object went and grew since the start: {dx, dy, dwidth, dheight}.
    std::array<int32_t, 4> change(const std::string &n)
    {
        const vg_rect a = before[n], b = now(n.c_str());
        return {b.x - a.x, b.y - a.y, b.width - a.width, b.height - a.height};
    }
    void undo_key()
    {
        ui_view_attrs a{};
        a.mask = 0x1;
        uivwg(tk, e->view, &a);
        ui_event key{};
        key.word[0] = UIEV_KEY;
        key.word[4] = 0x1A;
        a.callback(tk, &key, a.user_data);
    }
};

// A Ctrl-drag of a field half an inch across pushes the fields beyond its right edge in its
// row by as much and widens the three repeating frames around it; the fields of other rows and
// the frames' contents behind the edge stay. Undo takes all of it back, redo brings it again,
// and the stored definition holds the wider frame.
TEST_F(PushInTheEditor, ACtrlDragAcrossPushesTheRowBeyondAndWidensTheFramesAround)
{
    const vg_rect n = before["F_EMP_NAME"];
    const int px = (n.x + n.width / 2) * 96 / 8192, py = (n.y + n.height / 2) * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, px, py, {{px + 24, py}, {px + 48, py}}, UIKY_CONTROL));
    const std::array<int32_t, 4> pushed{4096, 0, 0, 0}, widened{0, 0, 4096, 0}, still{0, 0, 0, 0};
    const std::map<std::string, std::array<int32_t, 4>> expected = {
        {"F_EMP_NAME", pushed}, {"F_SALARY", pushed}, {"F_BONUS", pushed}, {"F_PAY", pushed},
        {"R_EMP", widened},     {"R_JOB", widened},   {"R_DEPT", widened}, {"F_JOB_PAY", still},
        {"B_JOB_PAY", still},   {"F_DEPT_PAY", still}};
    for (const auto &[name, want] : expected)
        EXPECT_EQ(change(name), want) << name;
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, lay_definition_of(e, named(*this, e, "R_DEPT"))));
    EXPECT_EQ(h->wd, uint32_t(before["R_DEPT"].width + 4096));
    defmem_unlock(rc, lay_definition_of(e, named(*this, e, "R_DEPT")));

    undo_key();
    for (const auto &[name, want] : expected)
        EXPECT_EQ(change(name), still) << "undone: " << name;
    undo_key();
    for (const auto &[name, want] : expected)
        EXPECT_EQ(change(name), want) << "redone: " << name;
}

// Without Ctrl the same drag moves the field alone; with Ctrl a drag of three pixels (256
// units, under the 300 a push needs) pushes nothing.
TEST_F(PushInTheEditor, APlainDragOrAShortOnePushesNothing)
{
    const vg_rect n = before["F_EMP_NAME"];
    const int px = (n.x + n.width / 2) * 96 / 8192, py = (n.y + n.height / 2) * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, px, py, {{px + 48, py}}, 0));
    EXPECT_EQ(change("F_EMP_NAME")[0], 4096);
    EXPECT_EQ(change("F_SALARY"), (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(change("R_EMP"), (std::array<int32_t, 4>{0, 0, 0, 0}));
    undo_key();
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, px, py, {{px + 3, py}}, UIKY_CONTROL));
    EXPECT_EQ(change("F_EMP_NAME")[0], 256);
    EXPECT_EQ(change("F_SALARY"), (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(change("R_EMP"), (std::array<int32_t, 4>{0, 0, 0, 0}));
}

// A repeating frame selected with a click and stretched by its bottom-middle handle with Ctrl
// held grows a quarter inch down, pushes what lies below it within its span down as far and
// heightens the frames around it; its corner handle stretches without a push. Undo takes the
// push back with the stretch.
TEST_F(PushInTheEditor, ACtrlStretchOfTheBottomMiddleHandlePushesDownACornerDoesNot)
{
    const vg_rect r = before["R_EMP"];
    const int cx = 52000 * 96 / 8192, cy = (r.y + r.height / 2) * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, cx, cy, {}, 0));
    ASSERT_NE(named(*this, e, "R_EMP")->flags & VG_FLAG_SELECTED, 0);
    const int mx = (r.x + r.width / 2) * 96 / 8192, by = (r.y + r.height) * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, mx, by, {{mx, by + 12}, {mx, by + 24}}, UIKY_CONTROL));
    const std::array<int32_t, 4> down{0, 2048, 0, 0}, taller{0, 0, 0, 2048}, still{0, 0, 0, 0};
    const std::map<std::string, std::array<int32_t, 4>> expected = {
        {"R_EMP", taller},    {"R_JOB", taller},    {"R_DEPT", taller},   {"F_JOB_PAY", down},
        {"B_JOB_PAY", down},  {"F_DEPT_PAY", down}, {"F_EMP_NAME", still}, {"F_SALARY", still}};
    for (const auto &[name, want] : expected) {
        const std::array<int32_t, 4> c = change(name);
        // The stretch follows the pointer in whole pixels: a pixel is 85 units.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c[i], want[i], 86) << name << " " << i;
        EXPECT_EQ(c[1] + c[3], name == "R_EMP" || name == "R_JOB" || name == "R_DEPT" ? c[3] : c[1]) << name;
    }
    EXPECT_EQ(change("F_JOB_PAY")[1], change("R_EMP")[3]) << "pushed by as much as the frame grew";
    undo_key();
    for (const auto &[name, want] : expected)
        EXPECT_EQ(change(name), still) << "undone: " << name;

    const int rx = (r.x + r.width) * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, rx, by, {{rx, by + 24}}, UIKY_CONTROL));
    EXPECT_GT(change("R_EMP")[3], 0) << "the corner stretches";
    EXPECT_EQ(change("F_JOB_PAY"), still) << "and pushes nothing";
    EXPECT_EQ(change("R_JOB"), still);
}

// In confine mode the same push holds nothing back: the frames grow as the row is pushed.
TEST_F(PushInTheEditor, InConfineModeAPushAcrossStillWidensTheFrames)
{
    e->confine = 1;
    const vg_rect n = before["F_EMP_NAME"];
    const int px = (n.x + n.width / 2) * 96 / 8192, py = (n.y + n.height / 2) * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, px, py, {{px + 24, py}, {px + 48, py}}, UIKY_CONTROL));
    EXPECT_EQ(change("F_EMP_NAME"), (std::array<int32_t, 4>{4096, 0, 0, 0}));
    EXPECT_EQ(change("F_PAY"), (std::array<int32_t, 4>{4096, 0, 0, 0}));
    EXPECT_EQ(change("R_DEPT"), (std::array<int32_t, 4>{0, 0, 4096, 0}));
}

// In confine mode the pointer of a drag is held inside the range the field's frame allows: a
// field dragged two inches left and then a tenth of an inch back right stays at the frame's
// inner edge while the button is down, as the pointer has not come back into the range yet,
// and is dropped there.
TEST_F(PushInTheEditor, InConfineModeTheDraggedFieldWaitsAtTheFrameEdgeForThePointer)
{
    e->confine = 1;
    vg_context *ctx = &e->display->graphics;
    vg_object *frame = named(*this, e, "R_EMP");
    vgoh_record width{};
    width.mask = 0x1;
    width.line_width = 3;
    ASSERT_EQ(vgohst(ctx, frame, &width, VG_CLASS_HEADER) & 0xC0000000u, 0u);
    const int32_t frame_left = reinterpret_cast<vg_rectangle_object *>(frame)->box.x;
    const vg_rect n = before["F_EMP_NAME"];
    const int px = (n.x + n.width / 2) * 96 / 8192, py = (n.y + n.height / 2) * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, px, py, {{px - 100, py}, {px - 192, py}, {px - 182, py}}, 0, false));
    EXPECT_EQ(now("F_EMP_NAME").x, frame_left + 2) << "while dragging";
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, e->view, &a), 0);
    ui_event release{};
    release.word[0] = UIEV_BUTTON_UP;
    release.word[2] = uintptr_t(px - 182);
    release.word[3] = uintptr_t(py);
    release.word[4] = 1;
    a.callback(tk, &release, a.user_data);
    EXPECT_EQ(now("F_EMP_NAME").x, frame_left + 2);
    EXPECT_EQ(change("F_EMP_NAME")[1], 0);
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, lay_definition_of(e, named(*this, e, "F_EMP_NAME"))));
    EXPECT_EQ(h->x, uint32_t(frame_left + 2));
    defmem_unlock(rc, lay_definition_of(e, named(*this, e, "F_EMP_NAME")));
}

// The scale correction brings a field's right edge, stretched past its frame, back to just
// inside the frame's inner edge; inside the frame nothing is corrected.
TEST_F(PushInTheEditor, AScaleCorrectionBringsAStretchedEdgeBackInsideTheFrame)
{
    e->confine = 1;
    vg_context *ctx = &e->display->graphics;
    vg_object *pay = named(*this, e, "F_PAY");
    const vg_rect b = pay->geometric, f = before["R_EMP"];
    const vg_point fixed{b.x, b.y}, start{b.x + b.width, b.y + b.height};
    const vg_point past{f.x + f.width + 5000, start.y};
    vg_point correction{};
    ASSERT_EQ(lay_scale_correction(ctx, nullptr, pay, &past, &fixed, &start, &correction), 0u);
    EXPECT_EQ(correction.y, 0);
    EXPECT_LE(past.x + correction.x, f.x + f.width);
    EXPECT_GE(past.x + correction.x, f.x + f.width - 1);
    const vg_point inside{b.x + b.width + 100, start.y};
    vg_point none{};
    ASSERT_EQ(lay_scale_correction(ctx, nullptr, pay, &inside, &fixed, &start, &none), 0u);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
}

// In confine mode a repeating frame stretched by its bottom-right corner far up and left stops
// around its fields: the pointer is held where the frame still covers them.
TEST_F(PushInTheEditor, InConfineModeAStretchedFrameStopsAroundItsFields)
{
    e->confine = 1;
    const vg_rect r = before["R_EMP"];
    const int cx = 52000 * 96 / 8192, cy = (r.y + r.height / 2) * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, cx, cy, {}, 0));
    const int rx = (r.x + r.width) * 96 / 8192, by = (r.y + r.height) * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, rx, by, {{rx - 200, by - 10}, {rx - 400, by - 30}}, 0));
    const vg_rect now_box = now("R_EMP"), pay = now("F_PAY"), name = now("F_EMP_NAME");
    EXPECT_LT(now_box.width, r.width) << "it shrank";
    EXPECT_GE(now_box.x + now_box.width, pay.x + pay.width);
    EXPECT_GE(now_box.y + now_box.height, name.y + name.height);
}

// The move tool of the mode list (mode 14) pushes with Ctrl held as the editor's own drag does.
TEST_F(PushInTheEditor, TheMoveToolOfTheModeListPushesWithCtrlHeld)
{
    vg_context *ctx = &e->display->graphics;
    vg_object *name = named(*this, e, "F_EMP_NAME");
    name->flags |= VG_FLAG_SELECTED;
    const vg_mode_row &row = ctx->modes[VG_MODE_MOVE];
    ASSERT_EQ(row.handler, lh_move_tool_event);
    const vg_view_transform t = lay_view_transform(e);
    const vg_rect n = before["F_EMP_NAME"];
    const int px = (n.x + n.width / 2) * 96 / 8192, py = (n.y + n.height / 2) * 96 / 8192;
    auto send = [&](uint32_t code, int x) {
        vg_tool_event te{};
        te.transform = &t;
        te.view = {int16_t(x), int16_t(py)};
        te.x_step_numerator = te.x_step_denominator = te.y_step_numerator = te.y_step_denominator = 1;
        te.tolerance = {341, 341};
        te.page_width = te.page_height = 0x3FFFFFFF;
        ui_event ev{};
        ev.word[0] = code;
        ev.word[2] = uintptr_t(x);
        ev.word[3] = uintptr_t(py);
        ev.word[4] = code == UIEV_MOTION ? UIKY_CONTROL : 1;
        ev.word[6] = UIKY_CONTROL;
        return row.handler(ctx, e->root, &te, &ev, VG_MODE_MOVE, name, nullptr);
    };
    EXPECT_FALSE(vg_is_fatal(send(UIEV_BUTTON_DOWN, px)));
    EXPECT_FALSE(vg_is_fatal(send(UIEV_MOTION, px + 24)));
    EXPECT_FALSE(vg_is_fatal(send(UIEV_MOTION, px + 48)));
    EXPECT_FALSE(vg_is_fatal(send(UIEV_BUTTON_UP, px + 48)));
    EXPECT_EQ(change("F_EMP_NAME"), (std::array<int32_t, 4>{4096, 0, 0, 0}));
    EXPECT_EQ(change("F_PAY"), (std::array<int32_t, 4>{4096, 0, 0, 0}));
    EXPECT_EQ(change("R_DEPT"), (std::array<int32_t, 4>{0, 0, 4096, 0}));
    EXPECT_EQ(e->move_prepared, 0);
}

// A copy of a field and the anchor that joins it to an unselected field leaves the anchor out:
// the paste makes the field alone, and the anchor is selected again after the copy.
TEST_F(ClipboardInTheEditor, ACopyLeavesOutAnAnchorWhoseOtherObjectIsNotCopied)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    vg_object *anchor = anchor_drawn(tk, e, pay, bonus);
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    select_only(e, {pay, anchor});
    lay_run_command(e, LAY_CMD_COPY, 0, nullptr);
    EXPECT_NE(anchor->flags & VG_FLAG_SELECTED, 0) << "selected again after the copy";
    const std::set<vg_object *> before = shown_in_body(e);
    lay_run_command(e, LAY_CMD_PASTE, 0, nullptr);
    const std::vector<vg_object *> made = pasted(e, before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->cls, LAY_CLASS_FIELD);
}

// In the margin of a 2 x 2-panel layout the first page's body rectangle, dragged by its edge
// far right and down, stops at its page cell's border, and the stored body location says so;
// a drag of its corner handle past the page keeps the body one page wide, and every panel
// takes the new body size inside its own cell.
TEST_F(LayoutShell, InTheMarginABodyRectangleStaysInItsPageCell)
{
    defobj_layout *l = layout();
    l->x_panels = 2;
    l->y_panels = 2;
    uint32_t settings = 0;
    defobj_stored_int_get(rc, &l->h, "SETTINGS", &settings);
    defobj_stored_int_set(rc, &l->h, "SETTINGS", (settings & ~0xFu) | 0x2);
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->region, LAY_REGION_MARGIN);
    auto *panels = reinterpret_cast<vg_group *>(e->panel_group);
    ASSERT_EQ(panels->count, 4);
    auto box = [&](int i) {
        return reinterpret_cast<vg_rectangle_object *>(reinterpret_cast<vg_group *>(panels->members[i])->members[0])->box;
    };
    const vg_rect first = box(0);
    const int ex = first.x * 96 / 8192, my = (first.y + first.height / 2) * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, ex, my, {{ex + 300, my + 300}, {ex + 900, my + 900}}, 0));
    const vg_rect moved = box(0);
    EXPECT_EQ(moved.x + moved.width, e->page_width) << "its right edge on the cell's";
    EXPECT_EQ(moved.y + moved.height, e->page_height);
    EXPECT_EQ(box(1).x, first.x + e->page_width) << "the other panels stay";
    e->display->graphics.changed = 1;
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    l = layout();
    auto *xy = static_cast<int32_t *>(defmem_lock(rc, l->panel_origins));
    EXPECT_EQ(xy[0], moved.x);
    EXPECT_EQ(xy[1], moved.y);
    defmem_unlock(rc, l->panel_origins);

    // The body rectangle's top-left handle dragged far up and left: one page at most.
    const vg_rect now = box(0);
    const int hx = now.x * 96 / 8192, hy = now.y * 96 / 8192;
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, hx + 1, my, {}, 0));
    ASSERT_NE(reinterpret_cast<vg_group *>(panels->members[0])->members[0]->flags & VG_FLAG_SELECTED, 0);
    ASSERT_NO_FATAL_FAILURE(drag_with(tk, e, hx, hy, {{hx - 200, hy - 200}, {hx - 2000, hy - 2000}}, 0));
    EXPECT_EQ(box(0).width, e->page_width);
    EXPECT_EQ(box(0).height, e->page_height);
    EXPECT_EQ(layout()->body_wid, e->page_width);
    for (int i = 0; i < 4; ++i) {
        const vg_rect b = box(i);
        EXPECT_EQ(b.width, e->page_width) << i;
        EXPECT_EQ(b.x, (i % 2) * e->page_width) << i;
        EXPECT_EQ(b.y, (i / 2) * e->page_height) << i;
    }
}

std::string name_of_handle(run_context *rc, defhandle *h)
{
    auto *header = static_cast<defobj_header *>(defmem_lock(rc, h));
    const std::string text = header ? defmem_text(rc, header->name) : "";
    if (header)
        defmem_unlock(rc, h);
    return text;
}

// The matrix dialog follows the report while it is open: a renamed down frame shows its new
// name, a removed group shows none, and a rename of the matrix itself shows in its name field;
// once closed it hears nothing more.
TEST_F(LayoutShell, TheOpenMatrixDialogFollowsItsFramesGroupAndName)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *down = repeating_frame(rc, e, {1000, 50000, 20000, 3000}, 2);
    vg_object *across = repeating_frame(rc, e, {2000, 49000, 5000, 6000}, 0);
    select_only(e, {down, across});
    lay_create_matrices(&e->display->graphics, e->root);
    ASSERT_EQ(matrices_of(e).size(), 1u);
    vg_object *matrix = matrices_of(e)[0];
    defhandle *d = lay_definition_of(e, matrix), *down_def = lay_definition_of(e, down);
    // The matrix's group: the first group of the data model.
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *group = reinterpret_cast<defhandle *>(calpitem(rc->ca, m->kind_lists[DEFK_GROUP], 0));
    defmem_unlock(rc, module);
    ASSERT_NE(group, nullptr);
    auto *g = static_cast<defobj_header *>(defmem_lock(rc, group));
    const uint32_t group_id = g->item_id;
    const std::string group_name = defmem_text(rc, g->name);
    defmem_unlock(rc, group);
    auto *x = static_cast<defobj_header *>(defmem_lock(rc, d));
    defobj_stored_int_set(rc, x, "GROUP_ID", group_id);
    defmem_unlock(rc, d);
    dlg_state *state = lay_open_editor_for_object(&e->display->graphics, matrix);
    ASSERT_NE(state, nullptr);
    auto shown = [&](int32_t number) {
        char **texts = nullptr;
        int32_t count = 0;
        item_textlist_get_items(rc, item_find_by_number(rc, state->content, number), &texts, &count);
        std::string t = count > 0 && texts[0] ? texts[0] : "";
        for (int32_t i = 0; i < count; ++i)
            fe_free_string(rc, &texts[i]);
        rmem_free(rc, texts);
        return t;
    };
    auto rename = [&](defhandle *h, const char *name) {
        auto *r = static_cast<defobj_header *>(defmem_lock(rc, h));
        defmem_free(rc, r->name);
        r->name = defmem_strdup(rc, name);
        defmem_unlock(rc, h);
    };
    EXPECT_EQ(shown(3), group_name);
    // The frame renamed through the layout's name list, as its property window does.
    ca_list *names = defobj_get_child_list(rc, module, 4);
    auto *fh = static_cast<defobj_header *>(defmem_lock(rc, down_def));
    defhandle *entry = fh->name_entry;
    defmem_unlock(rc, down_def);
    ASSERT_NE(entry, nullptr);
    deflist_rename_entry(rc, names, entry, "R_RENAMED");
    defobj_move_attachment(rc, entry, down_def);
    ASSERT_EQ(name_of_handle(rc, down_def), "R_RENAMED");
    shell_listeners_fire_arg(rc, document->listeners, DEFK_FRAME, down_def, 1);
    EXPECT_EQ(shown(1), "R_RENAMED");
    shell_listeners_fire_b(rc, document->listeners, DEFK_GROUP, group);
    EXPECT_EQ(shown(3), std::string(msg_text(rc, 10323)));
    rename(d, "X_FOLLOWED");
    shell_listeners_fire_arg(rc, document->listeners, DEFK_MATRIX, d, 1317);
    char *name = item_field_get_text(rc, item_find_by_number(rc, state->content, 0));
    EXPECT_EQ(std::string(name ? name : ""), "X_FOLLOWED");
    fe_free_string(rc, &name);
    dlg_detach_item_listeners(rc, state);
    shell_listeners_fire_arg(rc, document->listeners, DEFK_FRAME, down_def, 1);
    shell_listeners_fire_b(rc, document->listeners, DEFK_GROUP, group);
}

// A changed column, told on the document's listener list under either record layout, has the
// fields it is the source of drawn again, and no others.
TEST_F(LayoutStreamsInTheShell, AChangedColumnRedrawsTheFieldsItFeeds)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *name = field(e, "F_EMP_NAME"), *salary = field(e, "F_SALARY");
    ASSERT_TRUE(name && salary);
    defhandle *column = defobj_find_by_id(rc, module, stored_int(lay_definition_of(e, name), "SOURCE_ID"));
    ASSERT_NE(column, nullptr);
    for (int layout = 0; layout < 2; ++layout) {
        name->flags &= uint8_t(~VG_FLAG_DRAWN_STALE);
        salary->flags &= uint8_t(~VG_FLAG_DRAWN_STALE);
        if (layout == 0)
            shell_listeners_fire(rc, document->listeners, DEFK_COLUMN, column);
        else
            shell_listeners_fire_arg(rc, document->listeners, DEFK_COLUMN, column, 1);
        EXPECT_NE(name->flags & VG_FLAG_DRAWN_STALE, 0) << layout;
        EXPECT_EQ(salary->flags & VG_FLAG_DRAWN_STALE, 0) << layout;
    }
}

// The follower of an anchor: told that its tail was moved, the anchor's last point goes back
// onto the tail's edge at its stored percentage with the area to draw again around it; told
// that the tail is about to be cleared, the anchor is selected and joins the new-objects list.
TEST_F(LayoutShell, AnAnchorFollowsItsObjectAndGoesWithItWhenItIsCleared)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    const vg_rect p = pay->geometric;
    vg_object *anchor = anchor_drawn(tk, e, pay, bonus);
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    vg_context *ctx = &e->display->graphics;
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    const vg_point at = poly->points[poly->count - 1];
    // The tail moved under the anchor's feet (corrections off, as a command's follower sees it).
    e->move_corrections_off = 1;
    const vg_point by_inch{8192, 0};
    ASSERT_EQ(vg_move(ctx, pay, &by_inch) & 0xC0000000u, 0u);
    e->move_corrections_off = 0;
    anchor->flags &= uint8_t(~VG_FLAG_SELECTED);
    vg_rect repaint{};
    EXPECT_EQ(lh_anchor_follow_object(ctx, pay, anchor, nullptr, 1, &repaint), 0u);
    EXPECT_EQ(poly->points[poly->count - 1].x, at.x + 8192);
    // At the stored whole percentage down the edge, which the drawn point only came near.
    EXPECT_NEAR(poly->points[poly->count - 1].y, at.y, p.height / 100 + 1);
    EXPECT_LE(repaint.x, at.x - 333);
    EXPECT_GE(repaint.x + repaint.width, at.x + 8192 + 333);
    e->new_objects.clear();
    EXPECT_EQ(lh_anchor_follow_object(ctx, pay, anchor, nullptr, 100, nullptr), 0u);
    EXPECT_NE(anchor->flags & VG_FLAG_SELECTED, 0);
    ASSERT_EQ(e->new_objects.size(), 1u);
    EXPECT_EQ(e->new_objects[0], lay_definition_of(e, anchor));
}

// Clearing an anchored field clears its anchor in the same command; undo brings both back with
// their definitions.
TEST_F(LayoutShell, ClearingAnAnchoredFieldClearsItsAnchorAndUndoBringsBothBack)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    vg_object *anchor = anchor_drawn(tk, e, pay, bonus);
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    defhandle *a = lay_definition_of(e, anchor), *f = lay_definition_of(e, pay);
    select_only(e, {pay});
    lay_run_command(e, LAY_CMD_CLEAR, 0, nullptr);
    EXPECT_FALSE(in_group(e->groups[LAY_REGION_BODY], pay));
    EXPECT_FALSE(in_group(e->groups[LAY_REGION_BODY], anchor)) << "the anchor goes with its tail";
    EXPECT_NE(state_of(rc, a) & DEFS_DETACHED, 0);
    lay_undo(e);
    EXPECT_TRUE(in_group(e->groups[LAY_REGION_BODY], pay));
    EXPECT_TRUE(in_group(e->groups[LAY_REGION_BODY], anchor));
    EXPECT_EQ(state_of(rc, a) & DEFS_DETACHED, 0);
    EXPECT_EQ(state_of(rc, f) & DEFS_DETACHED, 0);
}

// A selected anchor shows a handle on each of its points: at its tail, where nothing else is
// filled while a field elsewhere is selected, a square appears.
TEST_F(LayoutShell, ASelectedAnchorShowsAHandleOnEachPoint)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    vg_object *anchor = anchor_drawn(tk, e, pay, bonus);
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    const vg_point tail = poly->points[poly->count - 1];
    const int tx = tail.x * 96 / 8192 + LAY_PALETTE_WIDTH, ty = tail.y * 96 / 8192;
    auto dark_at_tail = [&](const char *name) {
        uivwad(tk, e->view, nullptr);
        pump(tk);
        const std::string png = folder.str() + "/" + name + ".png";
        EXPECT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()), 0);
        int dark = 0;
        for (const auto &[at, rgb] : read_png(png))
            dark += std::abs(at.first - tx) <= 2 && std::abs(at.second - ty) <= 2 && (rgb & 0xFF) < 96;
        return dark;
    };
    // Another field selected, away from the tail (the ends' own fields have handles there).
    select_only(e, {field(e, "F_JOB")});
    const int plain = dark_at_tail("plain");
    select_only(e, {anchor});
    const int handled = dark_at_tail("handled");
    EXPECT_GE(handled, 20);
    EXPECT_GT(handled, plain + 10);
}

// Dragging an anchor's head end onto another field's edge ties the head to that field at the
// edge and percentage where it was let go; undo ties it back. An end let go on the anchor's
// own tail is refused (744) and changes nothing.
TEST_F(LayoutShell, DraggingAnAnchorsEndOntoAnotherObjectTiesItThere)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS"), *salary = field(e, "F_SALARY");
    ASSERT_TRUE(pay && bonus && salary);
    const vg_rect p = pay->geometric, s = salary->geometric;
    auto view = [](int32_t units) { return units * 96 / 8192; };
    vg_object *anchor = anchor_drawn(tk, e, pay, bonus);
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    defhandle *d = lay_definition_of(e, anchor);
    auto value = [&](const char *column) {
        uint32_t v = 0;
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        defobj_stored_int_get(rc, h, column, &v);
        defmem_unlock(rc, d);
        return v;
    };
    auto id_of = [&](vg_object *o) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, lay_definition_of(e, o)));
        const uint32_t id = h->item_id;
        defmem_unlock(rc, lay_definition_of(e, o));
        return id;
    };
    auto head_id = [&] {
        auto *a = static_cast<defobj_anchor *>(defmem_lock(rc, d));
        const uint32_t id = a->head_id;
        defmem_unlock(rc, d);
        return id;
    };
    ASSERT_EQ(head_id(), id_of(bonus));
    const uint32_t tail_id = value("TAIL_ID");
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    select_only(e, {anchor});
    drain_run_messages(rc);
    // The head end onto the pay field, the anchor's own tail: refused.
    const vg_point head = poly->points[0];
    gesture(tk, e->view, view(head.x), view(head.y), view(p.x + p.width), view(p.y + p.height / 2));
    EXPECT_EQ(head_id(), id_of(bonus));
    const auto said = drain_run_messages(rc);
    EXPECT_NE(::testing::PrintToString(said).find("744"), std::string::npos) << ::testing::PrintToString(said);
    // The head end onto the salary field's left edge, a quarter of the way down.
    select_only(e, {anchor});
    const vg_point from = poly->points[0];
    gesture(tk, e->view, view(from.x), view(from.y), view(s.x), view(s.y + s.height / 4));
    EXPECT_EQ(head_id(), id_of(salary)) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(value("HEAD_EDGE"), 1u);
    EXPECT_NEAR(double(value("HEAD_PCT")), 25.0, 15.0);
    EXPECT_EQ(value("TAIL_ID"), tail_id) << "the tail stays where it was";
    EXPECT_EQ(poly->points[0].x, s.x) << "the end lies on the salary field's edge";
    // The salary field moved takes the anchor's head with it.
    lay_undo(e);
    EXPECT_EQ(head_id(), id_of(bonus)) << "undo ties the head back";
    EXPECT_EQ(value("HEAD_EDGE"), 2u);
    lay_undo(e);
    EXPECT_EQ(head_id(), id_of(salary)) << "redo ties it again";
}

// A field shows a picture frame when its column holds pictures: not for a text file
// (FILE_TYPE 1) whatever its type, for DATA_TYPE 4 to 6 or FLAGS 0x140 otherwise.
TEST_F(LayoutShell, AFieldOfAPictureColumnShowsAPictureFrame)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY");
    ASSERT_NE(pay, nullptr);
    defhandle *fd = lay_definition_of(e, pay);
    int32_t source = 0;
    ASSERT_TRUE(dlg_get_object_property(rc, fd, 400, &source));
    ASSERT_GE(source, 100);
    defhandle *cd = defobj_find_by_id(rc, e->module, uint32_t(source));
    ASSERT_NE(cd, nullptr);
    struct Case {
        uint8_t data_type;
        uint32_t file_type;
        uint16_t flags;
        int32_t picture;
    } cases[] = {{5, 2, 0, 1}, {5, 1, 0, 0}, {4, 0, 0, 1}, {6, 3, 0, 1}, {2, 0, 0, 0}, {2, 0, 0x100, 1},
                 {2, 0, 0x40, 1}, {2, 1, 0x140, 0}, {3, 0, 0x20, 0}};
    for (const Case &c : cases) {
        auto *column = static_cast<defobj_column *>(defmem_lock(rc, cd));
        const uint8_t type = column->data_type;
        const uint16_t flags = column->flags;
        column->data_type = c.data_type;
        column->flags = c.flags;
        defobj_stored_int_set(rc, &column->h, "FILE_TYPE", c.file_type);
        defmem_unlock(rc, cd);
        EXPECT_EQ(lh_field_shows_picture(rc, e->module, fd), c.picture)
            << "DATA_TYPE " << int(c.data_type) << " FILE_TYPE " << c.file_type << " FLAGS " << c.flags;
        column = static_cast<defobj_column *>(defmem_lock(rc, cd));
        column->data_type = type;
        column->flags = flags;
        defmem_unlock(rc, cd);
    }
}

// An anchor built from its definition hangs on its ends: moving the head field by itself, as
// the library moves it during a drag, brings the anchor's first point along at once.
TEST_F(LayoutShell, AnAnchorBuiltFromItsDefinitionFollowsItsHeadAtOnce)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    const vg_rect p = pay->geometric;
    ASSERT_EQ(anchor_drawn(tk, e, pay, bonus)->cls, LAY_CLASS_ANCHOR);
    ASSERT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    lay_rebuild_region(rc, LAY_REGION_BODY);
    vg_object *anchor = nullptr;
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    for (int32_t i = 0; i < body->count; ++i)
        if (body->members[i]->cls == LAY_CLASS_ANCHOR)
            anchor = body->members[i];
    ASSERT_NE(anchor, nullptr);
    bonus = field(e, "F_BONUS");
    ASSERT_NE(bonus, nullptr);
    for (int32_t i = 0; i < body->count; ++i)
        body->members[i]->flags &= uint8_t(~VG_FLAG_SELECTED);
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    const vg_point head = poly->points[0];
    const vg_point by{0, 4096};
    ASSERT_EQ(vg_move(&e->display->graphics, bonus, &by) & 0xC0000000u, 0u);
    EXPECT_EQ(poly->points[0].x, bonus->geometric.x + bonus->geometric.width);
    EXPECT_NEAR(poly->points[0].y, head.y + 4096, bonus->geometric.height / 100 + 1) << "the stored percentage, 1 % steps";
    EXPECT_NEAR(poly->points[poly->count - 1].x, p.x, 1) << "the tail end stays";
}

// An anchor copied with both objects it joins is pasted joined to the pasted copies, not to the
// objects it was copied from.
TEST_F(ClipboardInTheEditor, AnAnchorPastedWithBothItsObjectsJoinsThePastedCopies)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    vg_object *anchor = anchor_drawn(tk, e, pay, bonus);
    ASSERT_EQ(anchor->cls, LAY_CLASS_ANCHOR);
    select_only(e, {pay, bonus, anchor});
    lay_run_command(e, LAY_CMD_COPY, 0, nullptr);
    const std::set<vg_object *> before = shown_in_body(e);
    lay_run_command(e, LAY_CMD_PASTE, 0, nullptr);
    const std::vector<vg_object *> made = pasted(e, before);
    ASSERT_EQ(made.size(), 3u) << ::testing::PrintToString(drain_run_messages(rc));
    auto id_of = [&](vg_object *o) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, lay_definition_of(e, o)));
        const uint32_t id = h ? h->item_id : 0;
        if (h)
            defmem_unlock(rc, lay_definition_of(e, o));
        return id;
    };
    std::set<uint32_t> pasted_fields;
    vg_object *new_anchor = nullptr;
    for (vg_object *o : made) {
        if (o->cls == LAY_CLASS_FIELD)
            pasted_fields.insert(id_of(o));
        if (o->cls == LAY_CLASS_ANCHOR)
            new_anchor = o;
    }
    ASSERT_NE(new_anchor, nullptr);
    ASSERT_EQ(pasted_fields.size(), 2u);
    auto *a = static_cast<defobj_anchor *>(defmem_lock(rc, lay_definition_of(e, new_anchor)));
    ASSERT_NE(a, nullptr);
    uint32_t tail = 0;
    defobj_stored_int_get(rc, &a->h, "TAIL_ID", &tail);
    const uint32_t head = a->head_id;
    defmem_unlock(rc, lay_definition_of(e, new_anchor));
    EXPECT_EQ(pasted_fields.count(head), 1u) << head;
    EXPECT_EQ(pasted_fields.count(tail), 1u) << tail;
    EXPECT_NE(head, id_of(pay));
    EXPECT_NE(head, id_of(bonus));
    // Stored and reopened, the pasted anchor stays: both its objects are there.
    EXPECT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    EXPECT_GE(calpfind(rc->ca, layout()->lists[DEFLAYOUT_ANCHORS], uintptr_t(lay_definition_of(e, new_anchor))), 0);
    EXPECT_TRUE(e->copies.empty());
}

// A linked CGM metafile is shown as its pictures, fitted into the boilerplate's box less its
// line width with their proportions kept, its corner at the box's corner plus half the line
// width; moved, it goes along; a pasted copy reads the file at once.
TEST_F(LinkedFiles, AMetafileIsFittedIntoItsBoxAndAPastedCopyShowsItAtOnce)
{
    // A boilerplate of the body, where the editor opens, made a linked metafile.
    defhandle *b = nullptr;
    ca_list *list = layout()->lists[DEFLAYOUT_BOILERPLATE];
    for (int32_t i = 0; !b && i < calpnitems(rc->ca, list); ++i) {
        auto *d = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
        int32_t where = -1;
        if (dlg_get_object_property(rc, d, 10, &where) && where == 0)
            b = d;
    }
    ASSERT_NE(b, nullptr);
    dlg_set_object_property(rc, b, 1, LAY_CLASS_FILE_LINK);
    if (auto *h = static_cast<defobj_boilerplate *>(defmem_lock(rc, b))) {
        defmem_free(rc, h->linkedfile);
        h->linkedfile = defmem_strdup(rc, "wide.cgm");
        defobj_stored_int_set(rc, &h->h, "GRAPH_TYPE", 2);
        defmem_unlock(rc, b);
    }
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    // A wide picture: a rectangle four inches by one on a page of eight by eleven.
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = VG_CLASS_RECTANGLE;
    r.mask = 0x1;
    r.box = {8192, 8192, 4 * 8192, 8192};
    r.header.mask = 0x4 | 0x10 | 0x80;
    r.header.edge_colour = 0;
    r.header.edge_pattern = 1;
    r.header.fill_pattern = 0;
    vg_object *rect = nullptr, *root = nullptr;
    ASSERT_EQ(vgorcr(ctx, &rect, &r) & 0xC0000000u, 0u);
    vgog_record group{};
    group.base.mask = 0x80;
    group.base.cls = VG_CLASS_GROUP;
    ASSERT_EQ(vgogcr(ctx, &root, &group) & 0xC0000000u, 0u);
    ASSERT_EQ(vgogsa(ctx, root, &rect, 1, -1) & 0xC0000000u, 0u);
    // The metafile's colours come from a palette of black and white lent to the context.
    std::vector<ui_colour> table(2);
    std::vector<ui_colour *> pointers;
    for (int i = 0; i < 2; ++i) {
        table[size_t(i)].mask = 2;
        table[size_t(i)].red = table[size_t(i)].green = table[size_t(i)].blue = uint16_t(i * 0xFFFF);
        pointers.push_back(&table[size_t(i)]);
    }
    ui_palette_request request{1, pointers.data(), 2};
    ui_palette *palette = uicpc(tk, &request);
    ASSERT_NE(palette, nullptr);
    vg_palette lent{};
    lent.colour_map = palette;
    int32_t indexes[2] = {0, 1};
    vg_palette *kept_palette = ctx->palette;
    const int32_t *kept_values = ctx->util.colour_values;
    const uint16_t kept_count = ctx->util.colour_count;
    ctx->palette = &lent;
    ctx->util.colour_values = indexes;
    ctx->util.colour_count = 2;
    const int32_t page[2] = {8, 11};
    const vg_status written = vgbxcx(ctx, page, 0, (report_dir + "/wide.cgm").c_str(), root, 16);
    ctx->palette = kept_palette;
    ctx->util.colour_values = kept_values;
    ctx->util.colour_count = kept_count;
    uicpd(tk, palette);
    vg_destroy(ctx, root);
    ASSERT_EQ(written, 0u);
    vg_object *o = lay_find_object_of_definition(e, b);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->cls, LAY_CLASS_FILE_LINK);
    // A tall box: the wide picture takes its inner width.
    const int32_t line = reinterpret_cast<vg_shape *>(o)->line_width;
    const vg_point fixed{o->geometric.x, o->geometric.y}, from{o->geometric.x + o->geometric.width,
                                                               o->geometric.y + o->geometric.height};
    const vg_point to{fixed.x + 2 * 8192, fixed.y + 4 * 8192};
    lh_file_link_scale(ctx, o, &fixed, &from, &to);
    drain_run_messages(rc);
    ASSERT_EQ(lh_file_link_reload(ctx, o, 1), 0u);
    ASSERT_EQ(e->link_contents.count(o), 1u);
    vg_object *content = e->link_contents[o].content;
    ASSERT_NE(content, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(e->link_contents[o].flag, 1);
    vg_boxes(ctx, content, 3);
    const vg_rect g = content->geometric, x = content->drawn;
    EXPECT_NEAR(x.x, o->geometric.x + line / 2, 2);
    EXPECT_NEAR(x.y, o->geometric.y + line / 2, 2);
    EXPECT_NEAR(g.width + (x.width - g.width), 2 * 8192 - line, 64);
    // The picture's own proportions, four to one.
    EXPECT_NEAR(double(g.width) / g.height, 4.0, 0.05);
    EXPECT_LT(g.height, 4 * 8192 / 2);
    // Painted, the picture's rectangle shows its top edge across the box, where the cross of a
    // missing file would only touch two points.
    uivwad(tk, e->view, nullptr);
    pump(tk);
    const std::string png = folder.str() + "/metafile.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()), 0);
    if (const char *keep = std::getenv("LAYOUT_SHOTS"))
        std::system((std::string("cp ") + png + " " + keep + ".metafile.png").c_str());
    const int top = g.y * 96 / 8192, left = g.x * 96 / 8192 + 4, right = (g.x + g.width) * 96 / 8192 - 4;
    int dark = 0;
    for (const auto &[at, rgb] : read_png(png))
        dark += at.second >= top - 1 && at.second <= top + 1 && at.first - LAY_PALETTE_WIDTH >= left &&
                at.first - LAY_PALETTE_WIDTH <= right && (rgb & 0xFF) < 96;
    EXPECT_GT(dark, (right - left) / 2);
    // Moved, the pictures go along.
    const vg_point by{1000, 500};
    lh_file_link_move(ctx, o, &by);
    vg_boxes(ctx, content, 3);
    EXPECT_NEAR(content->drawn.x, x.x + 1000, 2);
    EXPECT_NEAR(content->drawn.y, x.y + 500, 2);
    // A hidden object is neither drawn, moved nor scaled.
    o->flags |= VG_FLAG_HIDDEN;
    EXPECT_EQ(lh_file_link_move(ctx, o, &by), uint32_t(LAY_HIDDEN));
    EXPECT_EQ(lh_file_link_draw(ctx, o, nullptr, nullptr), uint32_t(LAY_HIDDEN));
    o->flags &= uint8_t(~VG_FLAG_HIDDEN);
    // Copied and pasted, the copy shows the file at once.
    auto *body = reinterpret_cast<vg_group *>(e->root);
    for (int32_t i = 0; i < body->count; ++i)
        body->members[i]->flags = uint8_t(body->members[i] == o ? body->members[i]->flags | VG_FLAG_SELECTED
                                                                : body->members[i]->flags & ~VG_FLAG_SELECTED);
    std::set<vg_object *> before(body->members, body->members + body->count);
    lay_run_command(e, LAY_CMD_COPY, 0, nullptr);
    lay_run_command(e, LAY_CMD_PASTE, 0, nullptr);
    vg_object *copy = nullptr;
    for (int32_t i = 0; i < body->count; ++i)
        if (!before.count(body->members[i]) && !(body->members[i]->flags & VG_FLAG_HIDDEN))
            copy = body->members[i];
    ASSERT_NE(copy, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(copy->cls, LAY_CLASS_FILE_LINK);
    ASSERT_NE(lay_definition_of(e, copy), nullptr);
    EXPECT_NE(lay_definition_of(e, copy), b);
    ASSERT_EQ(e->link_contents.count(copy), 1u);
    EXPECT_NE(e->link_contents[copy].content, nullptr);
    EXPECT_EQ(e->link_contents[copy].flag, 1);
    // So does a duplicate.
    for (int32_t i = 0; i < body->count; ++i)
        body->members[i]->flags = uint8_t(body->members[i] == o ? body->members[i]->flags | VG_FLAG_SELECTED
                                                                : body->members[i]->flags & ~VG_FLAG_SELECTED);
    before = std::set<vg_object *>(body->members, body->members + body->count);
    lay_run_command(e, LAY_CMD_DUPLICATE, 0, nullptr);
    vg_object *twin = nullptr;
    for (int32_t i = 0; i < body->count; ++i)
        if (!before.count(body->members[i]) && !(body->members[i]->flags & VG_FLAG_HIDDEN))
            twin = body->members[i];
    ASSERT_NE(twin, nullptr);
    ASSERT_EQ(e->link_contents.count(twin), 1u);
    EXPECT_NE(e->link_contents[twin].content, nullptr);
}

// A panel's body rectangle is bounded with the page it lies on: in 2 x 3 panels panel 4 is in
// column 0, row 2.
TEST_F(LayoutShell, APanelsBoundsTakeInItsPage)
{
    defobj_layout *l = layout();
    l->x_panels = 2;
    l->y_panels = 3;
    uint32_t settings = 0;
    defobj_stored_int_get(rc, &l->h, "SETTINGS", &settings);
    defobj_stored_int_set(rc, &l->h, "SETTINGS", (settings & ~0xFu) | 0x2);
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    auto *panels = reinterpret_cast<vg_group *>(e->panel_group);
    ASSERT_EQ(panels->count, 6);
    vg_object *fourth = reinterpret_cast<vg_group *>(panels->members[4])->members[0];
    int32_t made = 0;
    vg_rect cell{};
    EXPECT_EQ(lay_panel_cell_bounds(ctx, fourth, &made, &cell), 0u);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(cell.x, 0);
    EXPECT_EQ(cell.y, 2 * l->page_hgt);
    EXPECT_EQ(cell.width, l->page_wid);
    EXPECT_EQ(cell.height, l->page_hgt);
    EXPECT_EQ(lay_panel_object_bounds(ctx, fourth, 3) & 0xC0000000u, 0u);
    EXPECT_LE(fourth->drawn.x, cell.x);
    EXPECT_LE(fourth->drawn.y, cell.y);
    EXPECT_GE(fourth->drawn.x + fourth->drawn.width, cell.x + cell.width);
    EXPECT_GE(fourth->drawn.y + fourth->drawn.height, cell.y + cell.height);
    // The geometry stays the body rectangle's; an object that is no panel's has no cell.
    EXPECT_EQ(fourth->geometric.width, e->body_width);
    made = 1;
    lay_panel_cell_bounds(ctx, e->panel_group, &made, &cell);
    EXPECT_EQ(made, 0);
}

// A button shows its label, one blank without one, and a new label once its LOOKSTR changes.
TEST_F(LayoutShell, AButtonShowsItsLabel)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    vgot_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = LAY_CLASS_BUTTON;
    r.mask = 0x200 | 0x2;
    r.anchor = {8192, 8192};
    r.wrap_width = 2 * 8192;
    r.wrap_height = 4096;
    lay_run_command(e, LAY_CMD_CREATE, 0, &r);
    vg_object *button = last_member(e);
    ASSERT_EQ(button->cls, LAY_CLASS_BUTTON);
    defhandle *d = lay_definition_of(e, button);
    ASSERT_NE(d, nullptr);
    auto label = [&] {
        char *text = nullptr;
        int32_t length = 0;
        uint32_t charset = 0;
        EXPECT_EQ(vgotet(ctx, button, &text, &length, &charset) & 0xC0000000u, 0u);
        const std::string s = text ? text : "";
        vg_free(ctx, text);
        return s;
    };
    const vg_rect box = button->geometric;
    EXPECT_EQ(lay_text_attributes(ctx, button, d), 0u);
    EXPECT_EQ(label(), " ");
    char run[] = "Run";
    ASSERT_EQ(dlg_set_object_property(rc, d, 807, intptr_t(run)), 1);
    shell_listeners_fire_arg(rc, document->listeners, DEFK_BUTTON, d, 1);
    EXPECT_EQ(label(), "Run");
    EXPECT_EQ(button->geometric.x, box.x);
    EXPECT_EQ(button->geometric.width, box.width);
    EXPECT_EQ(button->geometric.height, box.height);
}

// One field selected gives new texts its alignment and spacing; two leave them as they were.
TEST_F(LayoutShell, OneSelectedFieldGivesNewTextsItsAlignment)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY"), *bonus = field(e, "F_BONUS");
    ASSERT_TRUE(pay && bonus);
    auto select = [&](std::vector<vg_object *> objects) {
        auto *g = reinterpret_cast<vg_group *>(e->root);
        for (int32_t i = 0; i < g->count; ++i)
            g->members[i]->flags &= uint8_t(~VG_FLAG_SELECTED);
        for (vg_object *o : objects)
            o->flags |= VG_FLAG_SELECTED;
        lay_selection_notify(e);
    };
    vg_context *ctx = &e->display->graphics;
    reinterpret_cast<vg_text_object *>(pay)->alignment = uint8_t(2 << 1 | 3 << 3);
    select({pay});
    EXPECT_EQ(ctx->default_halign, 2);
    EXPECT_EQ(ctx->default_spacing_mode, 3);
    reinterpret_cast<vg_text_object *>(bonus)->alignment = 0;
    select({pay, bonus});
    EXPECT_EQ(ctx->default_halign, 2);
}

// A duplicated field gets a definition of its own that keeps the column it shows; a duplicated
// linked file shows its file at once.
TEST_F(ClipboardInTheEditor, ADuplicateKeepsTheDefinitionsSettingsUnderANameOfItsOwn)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_object *pay = field(e, "F_PAY");
    ASSERT_NE(pay, nullptr);
    select_only(e, {pay});
    const std::set<vg_object *> before = shown_in_body(e);
    lay_run_command(e, LAY_CMD_DUPLICATE, 0, nullptr);
    const std::vector<vg_object *> made = pasted(e, before);
    ASSERT_EQ(made.size(), 1u) << ::testing::PrintToString(drain_run_messages(rc));
    defhandle *copy = lay_definition_of(e, made[0]), *original = lay_definition_of(e, pay);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_NE(name_of(copy), name_of(original));
    int32_t source = 0, copied_source = 0;
    dlg_get_object_property(rc, original, 400, &source);
    dlg_get_object_property(rc, copy, 400, &copied_source);
    EXPECT_GE(source, 100);
    EXPECT_EQ(copied_source, source);
    EXPECT_EQ(state_of(rc, copy) & DEFS_DETACHED, 0);
    // Undo takes the copy and its definition out again.
    EXPECT_EQ(lay_undo(e) & 0xC0000000u, 0u);
    EXPECT_EQ(shown_in_body(e), before);
}

// The command manager of the window's view names the selection's node for commands 32 and 20
// as for 12 and 11, each node counting the rows that name it.
TEST_F(LayoutShell, CommandsThirtyTwoAndTwentyFollowTheMenuStatesOfTwelveAndEleven)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    ASSERT_NE(ctx->command_observers, nullptr);
    ASSERT_NE(e->view_id, nullptr);
    void **rows = ctx->command_observers;
    ASSERT_NE(rows[11], nullptr);
    EXPECT_EQ(rows[12], rows[11]);
    EXPECT_EQ(rows[32], rows[12]);
    EXPECT_EQ(rows[20], rows[11]);
    std::map<void *, int> named;
    for (uint32_t row = 0; row < ctx->command_count; ++row)
        if (rows[row])
            ++named[rows[row]];
    for (const auto &[node, count] : named)
        EXPECT_EQ(static_cast<vgi_command_node *>(node)->references, count);
}

// Event 5 on the window's item list turns item 9's state over on items 9, 10, 32783 and 32769,
// and back again; without a current document it changes nothing. Only a document window holds
// a bar, so the editor is pointed at one for the while.
TEST_F(LayoutShell, EventFiveOnTheItemListInvertsItemNinesStateOnItsItems)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->menu_document, nullptr);
    ASSERT_NE(e->menu_document->pane_observers, nullptr);
    ui_window *layout_window = e->window;
    ui_window *holder = uiwnzCreatePopup(tk, 2, "Items", 200, 100);
    ASSERT_NE(holder, nullptr);
    e->window = holder;
    // A bar holding the four items, item 9 enabled and the others as they come.
    std::vector<ui_menu_item_record> records(4);
    const uint16_t ids[4] = {9, 10, 32783, 32769};
    const char *labels[4] = {"Nine", "Ten", "Window", "Help"};
    std::vector<ui_menu_item_record *> items;
    for (int i = 0; i < 4; ++i) {
        records[i].mask = 0x2 | 0x8 | 0x100;
        records[i].id = ids[i];
        records[i].label = ui_string{const_cast<char *>(labels[i]), -1, 0};
        records[i].enabled = i == 0 ? 1 : (i % 2);
        items.push_back(&records[i]);
    }
    const ui_menu_description bar{4, items.data()};
    ASSERT_EQ(uiwnsm(tk, e->window, &bar), 0);
    auto enabled = [&](uint16_t id) {
        ui_menu_item_record r{};
        r.mask = UIMIA_ENABLED;
        EXPECT_EQ(uiwngi(tk, e->window, id, &r), 0) << id;
        return (r.mask & 0x100) ? r.enabled : 1;
    };
    auto notify = [&](uint32_t kind) {
        zom_event event{};
        event.kind = kind;
        zomntf(tk, e->menu_document->pane_observers, 0, &event);
    };
    notify(3);
    EXPECT_EQ(enabled(9), 1) << "only event 5 is the observer's";
    notify(5);
    for (uint16_t id : ids)
        EXPECT_EQ(enabled(id), 0) << id;
    notify(5);
    for (uint16_t id : ids)
        EXPECT_EQ(enabled(id), 1) << id;
    rc->ui_shell->current = nullptr;
    notify(5);
    EXPECT_EQ(enabled(9), 1) << "no document is current";
    rc->ui_shell->current = document;
    e->window = layout_window;
    uiwnd(tk, holder);
}

// The layout window is a document of the main window, so it holds the layout's bar: chosen
// from it, the graphics editor's arranging and selecting commands act on the current region
// through the layout's rows (the field sent to the back is drawn first), and the Undo item,
// which the graphics editor's observer labels Undo or Redo, takes the last of them back and
// does it again.
TEST_F(LayoutShell, TheWindowsBarArrangesAndSelectsTheRegionsObjectsAndUndoes)
{
    // The designer's menus, which give each window it opens its bar.
    rc->program_type = RUN_TYPE_DESIGN;
    menu_load(rc);
    rc->ui_shell->window_menu = menu_build_window_bar;
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    for (uint16_t id : {uint16_t(32784), uint16_t(28682), uint16_t(28674), uint16_t(28685), uint16_t(28686),
                        uint16_t(28687), uint16_t(28688)}) {
        ui_menu_item_record r{};
        r.mask = UIMIA_ID;
        EXPECT_EQ(uiwngi(tk, e->window, id, &r), 0) << id;
        EXPECT_EQ(r.id, id);
    }
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    auto index_of = [&](vg_object *o) {
        for (int32_t i = 0; i < body->count; ++i)
            if (body->members[i] == o)
                return i;
        return -1;
    };
    auto selected = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < body->count; ++i)
            n += (body->members[i]->flags & VG_FLAG_SELECTED) != 0;
        return n;
    };
    auto choose = [&](uint16_t id) {
        const int answer = uiwnmno(tk, e->window, id);
        pump(tk);
        return answer;
    };
    EXPECT_EQ(choose(28682), 0);
    EXPECT_EQ(selected(), body->count) << "Select All";
    EXPECT_EQ(choose(28674), 0);
    EXPECT_EQ(selected(), 0) << "Deselect All";
    vg_object *pay = field(e, "F_REPORT_PAY");
    ASSERT_NE(pay, nullptr);
    const int32_t before = index_of(pay);
    ASSERT_GT(before, 0);
    pay->flags |= VG_FLAG_SELECTED;
    lay_selection_notify(e);
    // The graphics editor's undo observer labels the bar's item after each command.
    auto undo_item = [&] {
        char text[64] = {};
        ui_menu_item_record r{};
        r.mask = UIMIA_LABEL | UIMIA_ENABLED;
        r.label = ui_string{text, sizeof text, 0};
        EXPECT_EQ(uiwngi(tk, e->window, 32784, &r), 0);
        const size_t length = r.label.text && r.label.length > 0 ? size_t(r.label.length) : 0;
        return std::to_string(r.enabled) + " " + std::string(r.label.text ? r.label.text : "", length);
    };
    EXPECT_EQ(choose(28686), 0);
    EXPECT_EQ(index_of(pay), 0) << "Send to Back";
    EXPECT_EQ(undo_item(), "1 Undo");
    EXPECT_EQ(choose(32784), 0);
    EXPECT_EQ(index_of(pay), before) << "Undo";
    EXPECT_EQ(undo_item(), "1 Redo");
    EXPECT_EQ(choose(32784), 0);
    EXPECT_EQ(index_of(pay), 0) << "Redo";
    EXPECT_EQ(drain_run_messages(rc), std::vector<std::string>{});
    shell_document_close(rc, document);
    document = nullptr;
    menu_free(rc);
}

TEST_F(LayoutShell, TheWindowsBarAlignsSizesAndSetsAttributesOfTheSelectionAndUndoes)
{
    rc->program_type = RUN_TYPE_DESIGN;
    menu_load(rc);
    rc->ui_shell->window_menu = menu_build_window_bar;
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    auto choose = [&](uint16_t id) {
        const int answer = uiwnmno(tk, e->window, id);
        pump(tk);
        return answer;
    };
    auto enabled = [&](uint16_t id) {
        ui_menu_item_record r{};
        r.mask = UIMIA_ENABLED;
        EXPECT_EQ(uiwngi(tk, e->window, id, &r), 0) << id;
        return r.enabled;
    };
    const uint16_t on_a_selection[] = {28685, 28686, 28687, 28688, 28690, 28725};
    EXPECT_EQ(choose(28674), 0);
    for (uint16_t id : on_a_selection)
        EXPECT_EQ(enabled(id), 0) << id << " is greyed with nothing selected";
    vg_object *name = field(e, "F_EMP_NAME"), *salary_field = field(e, "F_SALARY");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(salary_field, nullptr);
    ASSERT_LT(name->geometric.x, salary_field->geometric.x);
    name->flags |= VG_FLAG_SELECTED;
    salary_field->flags |= VG_FLAG_SELECTED;
    lay_selection_notify(e);
    for (uint16_t id : on_a_selection)
        EXPECT_EQ(enabled(id), 1) << id;
    const vg_rect was_name = name->geometric, was_salary = salary_field->geometric;

    // Align Again with left edges, as the align dialog leaves the modes: the second field goes to
    // the first's x; undo puts it back.
    ctx->align_modes[0] = 1;
    ctx->align_modes[1] = 0;
    EXPECT_EQ(choose(28690), 0);
    EXPECT_EQ(salary_field->geometric.x, was_name.x) << "Align Again";
    EXPECT_EQ(salary_field->geometric.y, was_salary.y);
    EXPECT_EQ(name->geometric.x, was_name.x);
    EXPECT_EQ(choose(32784), 0);
    EXPECT_EQ(salary_field->geometric.x, was_salary.x) << "undo of the alignment";

    // Same Size Again with the widest width and the heights kept.
    ASSERT_NE(e->menu_document, nullptr);
    e->menu_document->same_size_rules[0] = 2;
    e->menu_document->same_size_rules[1] = 0;
    const int32_t widest = std::max(was_name.width, was_salary.width);
    ASSERT_NE(was_name.width, was_salary.width);
    EXPECT_EQ(choose(28725), 0);
    EXPECT_EQ(name->geometric.width, widest) << "Same Size Again";
    EXPECT_EQ(salary_field->geometric.width, widest);
    EXPECT_EQ(name->geometric.height, was_name.height);
    EXPECT_EQ(choose(32784), 0);
    EXPECT_EQ(name->geometric.width, was_name.width) << "undo of the sizes";
    EXPECT_EQ(salary_field->geometric.width, was_salary.width);

    // Format, Line Width, 2 Points: the selection's line width and what new objects get.
    auto line_width = [&](vg_object *o) {
        vgoh_record r{};
        r.mask = 0x1;
        EXPECT_EQ(vg_is_fatal(vgohgt(ctx, o, &r, VG_CLASS_HEADER)), 0);
        return r.line_width;
    };
    const int32_t thin = line_width(name), two_points = 2 * 8192 / 72;
    ASSERT_NE(thin, two_points);
    EXPECT_EQ(choose(28936), 0);
    EXPECT_EQ(line_width(name), two_points) << "2 Points";
    EXPECT_EQ(line_width(salary_field), two_points);
    EXPECT_EQ(ctx->default_line_width, two_points);
    EXPECT_EQ(choose(32784), 0);
    EXPECT_EQ(line_width(name), thin) << "undo of the line width";
    EXPECT_EQ(drain_run_messages(rc), std::vector<std::string>{});
    shell_document_close(rc, document);
    document = nullptr;
    menu_free(rc);
}

namespace {

// The dark pixels of the editor view's raster as it is now.
std::set<std::pair<int, int>> dark_pixels(ut_context *tk, lay_editor *e, const std::string &png)
{
    std::set<std::pair<int, int>> dark;
    if (win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()) != 0)
        return dark;
    if (const char *keep = std::getenv("LAYOUT_SHOTS"))
        std::system((std::string("cp ") + png + " " + keep + "." + png.substr(png.rfind('/') + 1)).c_str());
    for (const auto &[at, rgb] : read_png(png))
        if ((rgb & 0xFF) < 96 && ((rgb >> 8) & 0xFF) < 96 && ((rgb >> 16) & 0xFF) < 96)
            dark.insert(at);
    return dark;
}

// How many of the pixels of a column (x, y1 to y2) are dark.
int dark_run(const std::set<std::pair<int, int>> &dark, int x, int y1, int y2)
{
    int n = 0;
    for (int y = y1; y < y2; ++y)
        n += dark.count({x, y}) > 0;
    return n;
}

}  // namespace

// View > Zoom In runs the layout's zoom row on the window's pane: the view draws twice as large
// about the middle of what it showed, Undo zooms back out to the very picture there was and Redo
// zooms in again; the pointer follows the drawing: a click where the field is drawn now selects
// it, a click where it was drawn before does not. Normal Size goes back to zoom 0.
TEST_F(LayoutShell, ZoomInFromTheBarDrawsTwiceAsLargeAndUndoTakesItBack)
{
    rc->program_type = RUN_TYPE_DESIGN;
    menu_load(rc);
    rc->ui_shell->window_menu = menu_build_window_bar;
    lay_editor *e = open();
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    ASSERT_NE(e->pane, nullptr);
    auto choose = [&](uint16_t id) {
        const int answer = uiwnmno(tk, e->window, id);
        pump(tk);
        return answer;
    };
    vg_object *total = field(e, "F_JOB_PAY");
    ASSERT_NE(total, nullptr);
    const vg_rect box = total->geometric;
    // A field's outline edge: a column of dark pixels down its box, one pixel either way for the
    // rounding; the window's raster holds the palette left of the view.
    auto edge = [](const std::set<std::pair<int, int>> &dark, int x, int y, int height) {
        int best = 0;
        for (int dx = -1; dx <= 1; ++dx)
            best = std::max(best, dark_run(dark, LAY_PALETTE_WIDTH + x + dx, y + 2, y + height - 2));
        return best;
    };
    auto at = [](int32_t units, int zoom, int32_t scroll) {
        return int((int64_t(units) * 96 << zoom) / 8192) - scroll;
    };
    const auto before = dark_pixels(tk, e, folder.str() + "/zoom0.png");
    const int h0 = at(box.height, 0, 0);
    for (int32_t x : {box.x, box.x + box.width})
        EXPECT_GT(edge(before, at(x, 0, 0), at(box.y, 0, 0), h0), (h0 - 4) * 3 / 4) << "an edge at zoom 0";

    EXPECT_EQ(choose(28723), 0);
    ASSERT_EQ(lay_view_zoom(e), 1);
    const int sx = e->pane->scroll_x, sy = e->pane->scroll_y;
    EXPECT_GT(sx, 0) << "the middle of the view stays in the middle";
    lh_view_scaling scaling{};
    ASSERT_EQ(lh_view_drawing_info(&e->display->graphics, e->view, &scaling), 0u);
    EXPECT_EQ(scaling.zoom, 1) << "the zoom step of the window's pane";
    const auto zoomed = dark_pixels(tk, e, folder.str() + "/zoom1.png");
    const int h1 = at(box.height, 1, 0);
    EXPECT_GE(h1, 2 * h0);
    // Its right edge is past the view's right edge now.
    EXPECT_GT(edge(zoomed, at(box.x, 1, sx), at(box.y, 1, sy), h1), (h1 - 4) * 3 / 4) << "the left edge at zoom 1";
    EXPECT_GT(at(box.x + box.width, 1, sx), 640 - LAY_PALETTE_WIDTH);
    EXPECT_EQ(choose(32784), 0);
    EXPECT_EQ(lay_view_zoom(e), 0) << "Undo";
    EXPECT_EQ(e->pane->scroll_x, 0);
    EXPECT_TRUE(dark_pixels(tk, e, folder.str() + "/undone.png") == before) << "the picture before the zoom";
    EXPECT_EQ(choose(32784), 0);
    ASSERT_EQ(lay_view_zoom(e), 1) << "Redo";

    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, e->view, &a), 0);
    auto click = [&](int x, int y) {
        ui_event press{};
        press.word[0] = UIEV_BUTTON_DOWN;
        press.word[2] = uintptr_t(x);
        press.word[3] = uintptr_t(y);
        press.word[4] = 1;
        press.word[5] = 1;
        ui_event release = press;
        release.word[0] = UIEV_BUTTON_UP;
        a.callback(tk, &press, a.user_data);
        a.callback(tk, &release, a.user_data);
        std::vector<vg_object *> selected;
        auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
        for (int32_t i = 0; i < body->count; ++i)
            if (body->members[i]->flags & VG_FLAG_SELECTED)
                selected.push_back(body->members[i]);
        return selected;
    };
    const std::vector<vg_object *> alone{total};
    EXPECT_NE(click(at(box.x + box.width / 8, 0, 0), at(box.y + box.height / 2, 0, 0)), alone)
        << "where the field was drawn at zoom 0";
    EXPECT_EQ(click(at(box.x + box.width / 8, 1, sx), at(box.y + box.height / 2, 1, sy)), alone)
        << "where it is drawn now";
    EXPECT_EQ(choose(28693), 0);
    EXPECT_EQ(lay_view_zoom(e), 0) << "Normal Size";
    // The body is ten pages across and down: to fit, the view zooms out until the page is no
    // larger than the view, and still draws.
    EXPECT_EQ(choose(28694), 0);
    ASSERT_LT(lay_view_zoom(e), 0) << "Zoom to Fit";
    EXPECT_LE(e->pane->page_width, e->pane->visible_width);
    EXPECT_GT(dark_pixels(tk, e, folder.str() + "/fit.png").size(), 100u);
    EXPECT_EQ(choose(32784), 0);
    EXPECT_EQ(lay_view_zoom(e), 0) << "Undo of the fit";
    EXPECT_EQ(drain_run_messages(rc), std::vector<std::string>{});
    shell_document_close(rc, document);
    document = nullptr;
    menu_free(rc);
}

namespace {

// The answer to a modal dialog of the graphics editor, given from inside its run as a person
// would: once the dialog has been shown, its radio buttons of these names are chosen in turn,
// then its OK pressed.
struct dialog_answer {
    const char *dialog;
    std::vector<std::string> radios;
    ui_timer *timer = nullptr;
    int looked = 0, seen = 0;
    bool answered = false;
};

int answer_dialog(ut_context *tk, ui_event *, void *data)
{
    auto *a = static_cast<dialog_answer *>(data);
    ui_window *w = remuwfd(tk, a->dialog);
    // The dialog hears it is shown before it is answered.
    if ((!w || ++a->seen < 3) && ++a->looked < 500) {
        uitmsc(tk, a->timer, 10);
        return 0;
    }
    if (!w)
        return 0;
    auto send = [&](uintptr_t code, ui_view *view) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(view);
        ui_window_attrs bound{};
        bound.mask = 0x2;
        if (uiwng(tk, w, &bound) == 0 && bound.callback)
            bound.callback(tk, &e, bound.user_data);
    };
    for (const std::string &name : a->radios) {
        ui_view *button = remuvf(tk, uiwngc(tk, w), name.c_str());
        ui_radio_attrs on{};
        on.mask = UIRDA_VALUE;
        on.value = 1;
        uirds(tk, button, &on);
        send(4200, button);
    }
    send(UIEV_BUTTON_PRESSED, remuvf(tk, uiwngc(tk, w), "ok"));
    a->answered = true;
    return 0;
}

}  // namespace

// Arrange > Align... and Same Size... open the graphics editor's dialogs on the layout's pane:
// left sides moves the second field to the first's x, as one command that Undo takes back, and
// Align Again then does the same to another selection; Same Size... with the widest width gives
// both fields the wider one's width and keeps their heights.
TEST_F(LayoutShell, TheAlignAndSameSizeDialogsSetWhatTheAgainItemsRepeat)
{
    rc->program_type = RUN_TYPE_DESIGN;
    menu_load(rc);
    rc->ui_shell->window_menu = menu_build_window_bar;
    lay_editor *e = open();
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    vg_context *ctx = &e->display->graphics;
    dialog_answer answer{};
    ui_timer_attrs timer{};
    timer.mask = UITMA_CALLBACK;
    timer.callback = answer_dialog;
    timer.user_data = &answer;
    answer.timer = uitmc(tk, &timer);
    ASSERT_NE(answer.timer, nullptr);
    auto answered = [&](uint16_t id, const char *dialog, std::vector<std::string> radios) {
        answer.dialog = dialog;
        answer.radios = std::move(radios);
        answer.looked = answer.seen = 0;
        answer.answered = false;
        uitmsc(tk, answer.timer, 10);
        uiwnmno(tk, e->window, id);
        pump(tk);
        return answer.answered;
    };
    auto select_only = [&](std::initializer_list<vg_object *> objects) {
        auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
        for (int32_t i = 0; i < body->count; ++i)
            body->members[i]->flags &= uint8_t(~VG_FLAG_SELECTED);
        for (vg_object *o : objects)
            o->flags |= VG_FLAG_SELECTED;
        lay_selection_notify(e);
    };
    auto enabled = [&](uint16_t id) {
        ui_menu_item_record r{};
        r.mask = UIMIA_ENABLED;
        EXPECT_EQ(uiwngi(tk, e->window, id, &r), 0) << id;
        return r.enabled;
    };
    vg_object *name = field(e, "F_EMP_NAME"), *salary = field(e, "F_SALARY"), *bonus = field(e, "F_BONUS"),
              *pay = field(e, "F_PAY");
    ASSERT_TRUE(name && salary && bonus && pay);
    EXPECT_EQ(enabled(28689), 0) << "Align... is greyed with nothing selected";
    EXPECT_EQ(enabled(28708), 0);
    select_only({name, salary});
    EXPECT_EQ(enabled(28689), 1);
    EXPECT_EQ(enabled(28708), 1);
    const vg_rect was_name = name->geometric, was_salary = salary->geometric;
    ASSERT_TRUE(answered(28689, "vgibao", {"hl"})) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(ctx->align_modes[0], 1) << "left sides";
    EXPECT_EQ(ctx->align_modes[1], 0);
    EXPECT_EQ(salary->geometric.x, was_name.x);
    EXPECT_EQ(salary->geometric.y, was_salary.y);
    EXPECT_EQ(name->geometric.x, was_name.x);
    uiwnmno(tk, e->window, 32784);
    pump(tk);
    EXPECT_EQ(salary->geometric.x, was_salary.x) << "Undo";

    select_only({bonus, pay});
    const vg_rect was_bonus = bonus->geometric, was_pay = pay->geometric;
    ASSERT_LT(was_bonus.x, was_pay.x);
    uiwnmno(tk, e->window, 28690);
    pump(tk);
    EXPECT_EQ(pay->geometric.x, was_bonus.x) << "Align Again";
    EXPECT_EQ(pay->geometric.y, was_pay.y);

    select_only({name, salary});
    const int32_t widest = std::max(was_name.width, was_salary.width);
    ASSERT_NE(was_name.width, was_salary.width);
    ASSERT_TRUE(answered(28708, "vgibss", {"wx", "hn"}));
    EXPECT_EQ(e->menu_document->same_size_rules[0], 2) << "the widest width";
    EXPECT_EQ(name->geometric.width, widest);
    EXPECT_EQ(salary->geometric.width, widest);
    EXPECT_EQ(name->geometric.height, was_name.height);
    uiwnmno(tk, e->window, 32784);
    pump(tk);
    EXPECT_EQ(name->geometric.width, was_name.width) << "Undo";
    EXPECT_EQ(salary->geometric.width, was_salary.width);
    // Without the graphics editor's resource file the dialog cannot open, and the user is told.
    ASSERT_EQ(drain_run_messages(rc), std::vector<std::string>{});
    const std::string resources = std::getenv("QDL_HFK2") ? std::getenv("QDL_HFK2") : "";
    setenv("QDL_HFK2", folder.str().c_str(), 1);
    uiwnmno(tk, e->window, 28689);
    pump(tk);
    setenv("QDL_HFK2", resources.c_str(), 1);
    const std::vector<std::string> said = drain_run_messages(rc);
    EXPECT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    uitmd(tk, answer.timer);
    EXPECT_EQ(drain_run_messages(rc), std::vector<std::string>{});
    shell_document_close(rc, document);
    document = nullptr;
    menu_free(rc);
}

namespace {

// The layout window with its bar, as the designer opens it, and the bar's items chosen and read.
struct LayoutChrome : LayoutShell {
    lay_editor *e = nullptr;
    int shots = 0;
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LayoutShell::SetUp());
        rc->program_type = RUN_TYPE_DESIGN;
        menu_load(rc);
        rc->ui_shell->window_menu = menu_build_window_bar;
    }
    void TearDown() override
    {
        EXPECT_EQ(drain_run_messages(rc), std::vector<std::string>{});
        if (document)
            shell_document_close(rc, document);
        document = nullptr;
        menu_free(rc);
        LayoutShell::TearDown();
    }
    void open_window()
    {
        e = open();
        ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
        ASSERT_NE(e->pane, nullptr);
        ASSERT_GT(e->pane->ruler_width, 10);
    }
    void choose(uint16_t id)
    {
        EXPECT_EQ(uiwnmno(tk, e->window, id), 0) << id;
        pump(tk);
    }
    int checked(uint16_t id)
    {
        ui_menu_item_record r{};
        r.mask = UIMIA_STATE;
        EXPECT_EQ(uiwngi(tk, e->window, id, &r), 0) << id << " is on the layout's bar";
        return r.state;
    }
    // Where the view lies in the window's content.
    std::pair<int, int> view_at()
    {
        ui_view_attrs a{};
        a.mask = 0x4;
        EXPECT_EQ(uivwg(tk, e->view, &a), 0);
        return {a.x, a.y};
    }
    std::set<std::pair<int, int>> shot() { return dark_pixels(tk, e, folder.str() + "/chrome" + std::to_string(++shots) + ".png"); }
    // How far the window's raster goes: the main window's client area may end before the
    // layout's content does.
    int raster_height() { return win_dc_height(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view)))); }
    int raster_width() { return win_dc_width(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view)))); }
    // A click of the view at a point of its own, and the body's objects it left selected.
    std::vector<vg_object *> click(int x, int y)
    {
        press_at(tk, e->view, x, y, 1);
        std::vector<vg_object *> selected;
        auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
        for (int32_t i = 0; i < body->count; ++i)
            if (body->members[i]->flags & VG_FLAG_SELECTED)
                selected.push_back(body->members[i]);
        return selected;
    }
    // A scroll bar's action as the toolkit reports it: 1 a page on, 2 a page back, 3 a line on.
    void scroll(ui_view *bar, int code)
    {
        ASSERT_NE(bar, nullptr);
        ui_view_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uivwg(tk, bar, &a), 0);
        ui_event s{};
        s.word[0] = 4127;
        s.word[1] = reinterpret_cast<uintptr_t>(bar);
        s.word[7] = uintptr_t(code);
        a.callback(tk, &s, a.user_data);
        pump(tk);
    }
};

// Window pixels of a page pixel of the view at a zoom (96 to the inch at zoom 0).
int pixels_of(int32_t units, int zoom) { return int((int64_t(units) * 96 << zoom) / 8192); }

}  // namespace

// View > Rulers puts the graphics editor's rulers along the view's top and left edges and moves
// the view right and down by their width: the horizontal ruler's major ticks fall on every inch
// of the page (96 pixels at zoom 0, 192 after Zoom In, less the scroll position), the vertical
// ruler's likewise down the page, the drawing moves with the view, the item is checked while the
// rulers show, and choosing it again takes them away and gives the view its place back.
TEST_F(LayoutChrome, RulersTickEveryInchAtTheZoomAndTheViewMakesRoomForThem)
{
    ASSERT_NO_FATAL_FAILURE(open_window());
    const int rw = e->pane->ruler_width;
    vg_object *pay = field(e, "F_JOB_PAY");
    ASSERT_NE(pay, nullptr);
    const vg_rect box = pay->geometric;
    EXPECT_EQ(checked(28695), 0);
    EXPECT_EQ(view_at(), std::make_pair(int(LAY_PALETTE_WIDTH), 0));
    // A tick across the ruler's depth, from 5 pixels in to its edge.
    auto tick_down = [&](const std::set<std::pair<int, int>> &dark, int x) {
        return dark_run(dark, x, 6, rw - 2);
    };
    auto tick_across = [&](const std::set<std::pair<int, int>> &dark, int y) {
        int n = 0;
        for (int x = LAY_PALETTE_WIDTH + 6; x < LAY_PALETTE_WIDTH + rw - 2; ++x)
            n += dark.count({x, y}) > 0;
        return n;
    };
    const auto before = shot();
    const int h0 = pixels_of(box.height, 0);
    EXPECT_GT(dark_run(before, LAY_PALETTE_WIDTH + pixels_of(box.x, 0), pixels_of(box.y, 0) + 2,
                       pixels_of(box.y, 0) + h0 - 2), (h0 - 4) * 3 / 4);

    choose(28695);
    EXPECT_EQ(e->pane->rulers_shown, 1);
    EXPECT_EQ(checked(28695), 1);
    EXPECT_EQ(view_at(), std::make_pair(LAY_PALETTE_WIDTH + rw, rw));
    const auto ruled = shot();
    const int left = LAY_PALETTE_WIDTH + rw, bottom = std::min(raster_height(), rw + e->pane->visible_height) - 1;
    const int right = std::min(raster_width(), left + e->pane->visible_width) - 1;
    ASSERT_GT(bottom, rw + 96 * 3);
    for (int inch = 1; inch <= 5; ++inch) {
        EXPECT_EQ(tick_down(ruled, left + 96 * inch), rw - 8) << "inch " << inch << " across";
        if (rw + 96 * inch < bottom) {
            EXPECT_EQ(tick_across(ruled, rw + 96 * inch), rw - 8) << "inch " << inch << " down";
        }
        // Between the tenths of a half inch the ruler is blank.
        EXPECT_EQ(tick_down(ruled, left + 96 * inch + 14), 0) << "after inch " << inch;
    }
    // The half inch has a tick from 40 % of the ruler's depth.
    EXPECT_EQ(tick_down(ruled, left + 48), rw - 2 - rw * 40 / 100);
    EXPECT_GT(dark_run(ruled, left + pixels_of(box.x, 0), rw + pixels_of(box.y, 0) + 2, rw + pixels_of(box.y, 0) + h0 - 2),
              (h0 - 4) * 3 / 4)
        << "the field's left edge one ruler width further right and down";
    EXPECT_EQ(click(pixels_of(box.x + box.width / 8, 0), pixels_of(box.y + box.height / 2, 0)),
              std::vector<vg_object *>{pay})
        << "a click on the field in the moved view";

    choose(28723);
    ASSERT_EQ(lay_view_zoom(e), 1);
    const int sx = e->pane->scroll_x, sy = e->pane->scroll_y;
    ASSERT_GT(sx, 0);
    const auto zoomed = shot();
    int ticks = 0;
    for (int inch = 1; inch < 40; ++inch) {
        const int x = left + 192 * inch - sx, y = rw + 192 * inch - sy;
        if (x > left + 97 && x < right) {
            EXPECT_EQ(tick_down(zoomed, x), rw - 8) << "inch " << inch << " at zoom 1";
            EXPECT_EQ(tick_down(zoomed, x - 96), rw - 2 - rw * 40 / 100) << "half inch " << inch << " at zoom 1";
            ++ticks;
        }
        if (y > rw + 1 && y < bottom) {
            EXPECT_EQ(tick_across(zoomed, y), rw - 8) << "inch " << inch << " down at zoom 1";
        }
    }
    EXPECT_GE(ticks, 2);
    choose(28693);

    choose(28695);
    EXPECT_EQ(e->pane->rulers_shown, 0);
    EXPECT_EQ(checked(28695), 0);
    EXPECT_EQ(view_at(), std::make_pair(int(LAY_PALETTE_WIDTH), 0));
    choose(28674);
    EXPECT_TRUE(shot() == before) << "the picture without rulers";
}

// View > Page Lines in the margin of a 2 x 2-panel layout, zoomed out twice: one line down the
// margin where the first column of pages meets the second (a page width in), one across where
// the rows meet (a page height down); nothing else of the picture changes, and Page Lines again
// takes them away. Both lines are checked items of the bar.
TEST_F(LayoutChrome, PageLinesFallWhereTheMarginsPagesMeet)
{
    defobj_layout *l = layout();
    l->x_panels = 2;
    l->y_panels = 2;
    uint32_t settings = 0;
    defobj_stored_int_get(rc, &l->h, "SETTINGS", &settings);
    defobj_stored_int_set(rc, &l->h, "SETTINGS", (settings & ~0xFu) | 0x2);
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_EQ(e->region, LAY_REGION_MARGIN);
    choose(28724);
    choose(28724);
    ASSERT_EQ(lay_view_zoom(e), -2);
    ASSERT_EQ(e->pane->scroll_x, 0);
    ASSERT_EQ(e->pane->scroll_y, 0);
    const auto without = shot();
    EXPECT_EQ(checked(28717), 0);
    choose(28717);
    EXPECT_EQ(checked(28717), 1);
    const auto with = shot();
    // The margin's pages are outlined by dashes where they meet; the page lines run there solid.
    const int down = LAY_PALETTE_WIDTH + (l->page_wid * 96 / 8192 >> 2), across = l->page_hgt * 96 / 8192 >> 2;
    const int bottom = std::min({raster_height(), e->pane->page_height, int(e->pane->visible_height)});
    const int right = LAY_PALETTE_WIDTH + e->pane->page_width;
    int elsewhere = 0, row_before = 0, row_after = 0;
    // Nothing but the two lines is new, and they end with the margin.
    for (const auto &p : with)
        if (!without.count(p))
            elsewhere += !(p.first == down && p.second < e->pane->page_height) && !(p.second == across && p.first < right);
    for (int x = LAY_PALETTE_WIDTH; x < right; ++x) {
        row_before += without.count({x, across}) > 0;
        row_after += with.count({x, across}) > 0;
    }
    EXPECT_EQ(elsewhere, 0);
    EXPECT_LT(row_before, right - LAY_PALETTE_WIDTH) << "the dashes where the rows of pages meet";
    EXPECT_EQ(row_after, right - LAY_PALETTE_WIDTH) << "a line across the whole margin";
    EXPECT_EQ(dark_run(with, down, 0, bottom), bottom) << "a line down the whole margin";
    choose(28717);
    EXPECT_EQ(checked(28717), 0);
    EXPECT_TRUE(shot() == without);
}

// The scroll bars: two lines on in the horizontal bar and one in the vertical one move the
// pane's scroll position by the pane's steps; the field is drawn that much further left and up,
// a click where it is drawn now selects it and one where it was drawn does not; the rulers,
// shown, count their inches from the page's left edge, not the view's. Another region shown
// keeps the scroll position on its page.
TEST_F(LayoutChrome, TheScrollBarsMoveTheDrawingAndTheClicksFollow)
{
    ASSERT_NO_FATAL_FAILURE(open_window());
    vg_object *pay = field(e, "F_JOB_PAY");
    ASSERT_NE(pay, nullptr);
    const vg_rect box = pay->geometric;
    choose(28695);
    const int rw = e->pane->ruler_width, left = LAY_PALETTE_WIDTH + rw;
    ASSERT_EQ(e->pane->scroll_x, 0);
    scroll(e->pane->horizontal_scroll, 3);
    scroll(e->pane->horizontal_scroll, 3);
    scroll(e->pane->vertical_scroll, 3);
    const int sx = e->pane->scroll_x, sy = e->pane->scroll_y;
    EXPECT_EQ(sx, 2 * e->pane->line_step_x);
    EXPECT_EQ(sy, e->pane->line_step_y);
    ASSERT_GT(sx, 100);
    ASSERT_GT(sy, 10);
    ASSERT_LT(sx, pixels_of(box.x, 0)) << "the field is still in sight";
    ui_scrollbar_attrs bar{};
    bar.mask = UISBA_THUMBVALUE;
    ASSERT_EQ(uisbg(tk, e->pane->horizontal_scroll, &bar), 0);
    EXPECT_GT(bar.thumbvalue, 0) << "the thumb moved on";
    const auto dark = shot();
    const int h0 = pixels_of(box.height, 0);
    EXPECT_GT(dark_run(dark, left + pixels_of(box.x, 0) - sx, rw + pixels_of(box.y, 0) - sy + 2,
                       rw + pixels_of(box.y, 0) - sy + h0 - 2),
              (h0 - 4) * 3 / 4)
        << "the field's left edge, scrolled";
    for (int inch = 1; inch < 12; ++inch) {
        const int x = left + 96 * inch - sx;
        if (x > left + 1 && x < std::min(raster_width(), left + e->pane->visible_width) - 1) {
            EXPECT_EQ(dark_run(dark, x, 6, rw - 2), rw - 8) << "inch " << inch << " of the page";
        }
    }
    const std::vector<vg_object *> alone{pay};
    const int x = pixels_of(box.x + box.width / 8, 0), y = pixels_of(box.y + box.height / 2, 0);
    EXPECT_NE(click(x, y), alone) << "where the field was drawn before the scroll";
    EXPECT_EQ(click(x - sx, y - sy), alone) << "where it is drawn now";
    // Back to the start: the first page pixel at the view's corner again.
    scroll(e->pane->horizontal_scroll, 2);
    scroll(e->pane->vertical_scroll, 2);
    EXPECT_EQ(e->pane->scroll_x, 0);
    EXPECT_EQ(e->pane->scroll_y, 0);
    // Scrolled far into the body, then the header shown: its page is one page wide, and the view
    // shows the end of it at most.
    for (int i = 0; i < 4; ++i)
        scroll(e->pane->horizontal_scroll, 1);
    ASSERT_GT(e->pane->scroll_x, 900);
    defobj_layout *l = layout();
    uint32_t settings = 0;
    defobj_stored_int_get(rc, &l->h, "SETTINGS", &settings);
    defobj_stored_int_set(rc, &l->h, "SETTINGS", (settings & ~0xFu) | 0x4);
    ASSERT_EQ(lay_apply_layout_settings(&e->display->graphics, 0), nullptr);
    ASSERT_EQ(e->region, LAY_REGION_HEADER);
    const auto [vx, vy] = view_at();
    (void)vy;
    ui_view_attrs size{};
    size.mask = 0x10;
    ASSERT_EQ(uivwg(tk, e->view, &size), 0);
    EXPECT_LE(e->pane->scroll_x, std::max(0, e->pane->page_width - size.width)) << "at x " << vx;
}

// View > Guides, then guides dragged out of the rulers into the view: a press in the horizontal
// ruler, the pointer moved 100 pixels into the view and let go leaves a horizontal guide there,
// drawn across the view over the drawing; one out of the vertical ruler a vertical guide. A guide
// keeps its page pixel: after Zoom In it lies twice as far from the page's edge, less the scroll
// position. A guide pressed in the view moves with the pointer, and let go over a ruler it goes.
// Guides hidden are not drawn, and the item's check follows. The pointer over the view moves the
// rulers' markers with it.
TEST_F(LayoutChrome, GuidesDraggedOutOfTheRulersLieOverTheDrawingAndFollowTheZoom)
{
    ASSERT_NO_FATAL_FAILURE(open_window());
    choose(28695);
    choose(28696);
    EXPECT_EQ(checked(28696), 1);
    EXPECT_EQ(e->pane->guides_shown, 1);
    const int rw = e->pane->ruler_width, left = LAY_PALETTE_WIDTH + rw;
    auto drag = [&](ui_view *ruler, int x1, int y1, int x2, int y2) {
        ui_view_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uivwg(tk, ruler, &a), 0);
        ui_event press{};
        press.word[0] = UIEV_BUTTON_DOWN;
        press.word[2] = uintptr_t(x1);
        press.word[3] = uintptr_t(y1);
        press.word[4] = 1;
        press.word[5] = 1;
        ui_event motion = press, release = press;
        motion.word[0] = UIEV_MOTION;
        motion.word[2] = uintptr_t(x2);
        motion.word[3] = uintptr_t(y2);
        release.word[0] = UIEV_BUTTON_UP;
        release.word[2] = uintptr_t(x2);
        release.word[3] = uintptr_t(y2);
        a.callback(tk, &press, a.user_data);
        a.callback(tk, &motion, a.user_data);
        a.callback(tk, &release, a.user_data);
        pump(tk);
    };
    // In a ruler's own pixels: the view begins one ruler width past its start.
    drag(e->pane->horizontal_ruler, 200, 10, 200, rw + 100);
    drag(e->pane->vertical_ruler, 10, 200, rw + 150, 200);
    ASSERT_NE(e->pane->horizontal_guides, nullptr);
    ASSERT_NE(e->pane->vertical_guides, nullptr);
    EXPECT_EQ(e->pane->horizontal_guides->current, 100);
    EXPECT_EQ(e->pane->vertical_guides->current, 150);
    const int right = std::min(raster_width(), left + e->pane->visible_width);
    const int bottom = std::min(raster_height(), rw + e->pane->visible_height);
    auto row = [&](const std::set<std::pair<int, int>> &dark, int y) {
        int n = 0;
        for (int x = left; x < right; ++x)
            n += dark.count({x, y}) > 0;
        return n;
    };
    // The guides are dotted; the rows beside them cross only the drawing's own lines.
    const auto guided = shot();
    EXPECT_GT(row(guided, rw + 100), (right - left) / 3) << "the horizontal guide";
    EXPECT_GT(dark_run(guided, left + 150, rw, bottom), (bottom - rw) / 3) << "the vertical guide";
    EXPECT_LT(row(guided, rw + 103), (right - left) / 6);
    EXPECT_LT(dark_run(guided, left + 153, rw, bottom), (bottom - rw) / 6);

    // A guide pressed in the view goes where it is let go, and over a ruler it goes away; a
    // press beside the guides selects as ever.
    drag(e->view, 300, 101, 300, 180);
    ASSERT_NE(e->pane->horizontal_guides, nullptr);
    EXPECT_EQ(e->pane->horizontal_guides->current, 180) << "moved down";
    drag(e->view, 150, 300, -5, 300);
    EXPECT_EQ(e->pane->vertical_guides, nullptr) << "let go over the vertical ruler";
    const auto moved = shot();
    EXPECT_GT(row(moved, rw + 180), (right - left) / 3) << "the moved guide";
    EXPECT_LT(row(moved, rw + 100), (right - left) / 6) << "not where it was";
    EXPECT_LT(dark_run(moved, left + 150, rw, bottom), (bottom - rw) / 6) << "the vertical guide is gone";
    vg_object *pay = field(e, "F_JOB_PAY");
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(click(pixels_of(pay->geometric.x + pay->geometric.width / 8, 0),
                    pixels_of(pay->geometric.y + pay->geometric.height / 2, 0)),
              std::vector<vg_object *>{pay});
    choose(28674);
    drag(e->pane->vertical_ruler, 10, 200, rw + 150, 200);

    // The pointer over the view: a marker across each ruler at its place.
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, e->view, &a), 0);
    ui_event motion{};
    motion.word[0] = UIEV_MOTION;
    motion.word[2] = 333;
    motion.word[3] = 222;
    a.callback(tk, &motion, a.user_data);
    uiwssy(tk);
    const auto marked = shot();
    // The marker is a dashed line across the ruler.
    EXPECT_GE(dark_run(marked, left + 333, 0, rw - 2), (rw - 2) / 3) << "the marker on the horizontal ruler";
    EXPECT_EQ(dark_run(guided, left + 333, 0, rw - 2), 0) << "no marker there before";
    int across = 0;
    for (int x = LAY_PALETTE_WIDTH; x < left - 2; ++x)
        across += marked.count({x, rw + 222}) > 0;
    EXPECT_GE(across, (rw - 2) / 3) << "the marker on the vertical ruler";

    choose(28723);
    ASSERT_EQ(lay_view_zoom(e), 1);
    const int sy = e->pane->scroll_y, sx = e->pane->scroll_x;
    EXPECT_EQ(e->pane->horizontal_guides->current, 360);
    const auto zoomed = shot();
    if (rw + 360 - sy > rw + 2) {
        EXPECT_GT(row(zoomed, rw + 360 - sy), (right - left) / 3) << "the horizontal guide at zoom 1";
    }
    if (300 - sx > 2) {
        EXPECT_GT(dark_run(zoomed, left + 300 - sx, rw, bottom), (bottom - rw) / 3) << "the vertical guide at zoom 1";
    }
    choose(28693);
    choose(28696);
    EXPECT_EQ(checked(28696), 0);
    const auto hidden = shot();
    EXPECT_LT(row(hidden, rw + 180), (right - left) / 6) << "hidden guides are not drawn";
}

// A layout stored with its window's size and UIFLAGS bits 1 (rulers), 4 (snap) and 5 (page
// lines) opens with those shown and their View items checked, guides (bit 2) and grid (bit 3)
// not; the view makes room for the rulers from the start. The demo, stored without a window
// size, opens without them (the other tests).
TEST_F(LayoutChrome, TheStoredViewFlagsGiveTheWindowItsRulersSnapAndPageLines)
{
    defobj_layout *l = layout();
    defobj_stored_int_set(rc, &l->h, "WINDOW_WD", 600);
    defobj_stored_int_set(rc, &l->h, "WINDOW_HT", 400);
    defobj_stored_int_set(rc, &l->h, "UIFLAGS", 0x1 | 0x2 | 0x10 | 0x20);
    ASSERT_NO_FATAL_FAILURE(open_window());
    const struct {
        uint16_t item;
        uint8_t vgi_layout_view::*shown;
        int on;
    } cases[] = {{28695, &vgi_layout_view::rulers_shown, 1}, {28696, &vgi_layout_view::guides_shown, 0},
                 {28697, &vgi_layout_view::grid_shown, 0},   {28698, &vgi_layout_view::snap, 1},
                 {28717, &vgi_layout_view::page_lines_shown, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(e->pane->*c.shown, c.on) << c.item;
        EXPECT_EQ(checked(c.item), c.on) << c.item;
    }
    const int rw = e->pane->ruler_width;
    EXPECT_EQ(view_at(), std::make_pair(LAY_PALETTE_WIDTH + rw, rw));
    EXPECT_GT(e->grid_x, 0) << "the frame rules snap to the pane's grid";
    // The body's first page ends 7.5 inches in: scrolled a page on, its page line runs down the
    // view there.
    scroll(e->pane->horizontal_scroll, 1);
    const auto dark = shot();
    const int x = LAY_PALETTE_WIDTH + rw + l->body_wid * 96 / 8192 - e->pane->scroll_x;
    ASSERT_GT(x, LAY_PALETTE_WIDTH + rw);
    ASSERT_LT(x, std::min(raster_width(), LAY_PALETTE_WIDTH + rw + e->pane->visible_width));
    const int bottom = std::min(raster_height(), rw + e->pane->visible_height);
    EXPECT_EQ(dark_run(dark, x, rw, bottom), bottom - rw);
}

// A store keeps the window's place, its zoom and its view options in the layout, and a layout
// stored at a zoom opens at that zoom.
TEST_F(LayoutChrome, AStoreKeepsTheZoomAndViewOptionsThatTheNextOpeningTakes)
{
    ASSERT_NO_FATAL_FAILURE(open_window());
    choose(28723);  // Zoom In
    choose(28695);  // Rulers
    choose(28717);  // Page Lines
    ASSERT_EQ(lay_view_zoom(e), 1);
    ASSERT_EQ(lay_store_layout_in_definition(rc, document, 0), nullptr);
    defobj_layout *l = layout();
    uint32_t flags = 0, zoom = 0, width = 0, height = 0;
    defobj_stored_int_get(rc, &l->h, "UIFLAGS", &flags);
    defobj_stored_int_get(rc, &l->h, "ZOOMPOWER", &zoom);
    defobj_stored_int_get(rc, &l->h, "WINDOW_WD", &width);
    defobj_stored_int_get(rc, &l->h, "WINDOW_HT", &height);
    EXPECT_EQ(flags & 0x3Fu, 0x2u | 0x20u) << "rulers and page lines on, the window open";
    EXPECT_EQ(zoom, 1u);
    EXPECT_GT(int32_t(width), 0);
    EXPECT_GT(int32_t(height), 0);
}

TEST_F(LayoutChrome, ALayoutStoredAtAZoomOpensAtIt)
{
    defobj_layout *l = layout();
    defobj_stored_int_set(rc, &l->h, "WINDOW_WD", 600);
    defobj_stored_int_set(rc, &l->h, "WINDOW_HT", 400);
    defobj_stored_int_set(rc, &l->h, "ZOOMPOWER", 1);
    ASSERT_NO_FATAL_FAILURE(open_window());
    EXPECT_EQ(lay_view_zoom(e), 1);
    EXPECT_EQ(e->pane->zoom, 1);
}

// View > Ruler Settings... sets the pane's grid (a quarter inch, one snap division), View > Grid
// shows it, and View > Snap to Grid switches its snap on: the frame rules of confine mode then
// round a move to the quarter inch (2048 units), and Snap to Grid again leaves moves as they are.
TEST_F(LayoutShell, SnapToGridFromTheViewMenuGivesTheFrameRulesThePanesGrid)
{
    rc->program_type = RUN_TYPE_DESIGN;
    menu_load(rc);
    rc->ui_shell->window_menu = menu_build_window_bar;
    lay_editor *e = open();
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    vg_context *ctx = &e->display->graphics;
    dialog_answer answer{};
    ui_timer_attrs timer{};
    timer.mask = UITMA_CALLBACK;
    timer.callback = answer_dialog;
    timer.user_data = &answer;
    answer.timer = uitmc(tk, &timer);
    ASSERT_NE(answer.timer, nullptr);
    answer.dialog = "vgibrs";
    answer.radios = {"gq", "s1"};
    uitmsc(tk, answer.timer, 10);
    uiwnmno(tk, e->window, 28701);
    pump(tk);
    ASSERT_TRUE(answer.answered) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(e->grid_x, 0) << "no grid while the pane does not snap";
    // View > Grid shows the grid behind the objects: a dotted line every quarter inch (24
    // pixels), here in the empty part of the body below the report's total.
    int shots = 0;
    auto grid_column = [&](int view_x) {
        const auto dark = dark_pixels(tk, e, folder.str() + "/grid" + std::to_string(++shots) + ".png");
        return dark_run(dark, LAY_PALETTE_WIDTH + view_x, 300, 460);
    };
    EXPECT_EQ(grid_column(120), 0);
    uiwnmno(tk, e->window, 28697);
    pump(tk);
    EXPECT_GT(grid_column(120), 60) << "a grid line five quarters of an inch in";
    EXPECT_LE(grid_column(121), 7) << "beside it only the seven rows that cross it";
    uiwnmno(tk, e->window, 28697);
    pump(tk);
    EXPECT_EQ(grid_column(120), 0) << "Grid again hides it";
    auto snap = [&] {
        uiwnmno(tk, e->window, 28698);
        pump(tk);
        ui_menu_item_record r{};
        r.mask = UIMIA_STATE;
        EXPECT_EQ(uiwngi(tk, e->window, 28698, &r), 0);
        return r.state;
    };
    EXPECT_EQ(snap(), 1);
    EXPECT_EQ(e->grid_x, 2048);
    EXPECT_EQ(e->grid_y, 2048);
    vg_object *f = field(e, "F_EMP_NAME");
    ASSERT_NE(f, nullptr);
    e->confine = 1;
    const vg_point proposed{1100, 0};
    vg_point allowed{};
    ASSERT_EQ(lay_move_limit(ctx, f, &proposed, &allowed, 0), 0u);
    EXPECT_EQ(allowed.x, 2048) << "rounded to the grid";
    EXPECT_EQ(snap(), 0);
    EXPECT_EQ(e->grid_x, 0);
    ASSERT_EQ(lay_move_limit(ctx, f, &proposed, &allowed, 0), 0u);
    EXPECT_EQ(allowed.x, 1100);
    uitmd(tk, answer.timer);
    EXPECT_EQ(drain_run_messages(rc), std::vector<std::string>{});
    shell_document_close(rc, document);
    document = nullptr;
    menu_free(rc);
}

namespace {

// The toolkit application's allocator, refusing the blocks of one size while armed: the way a
// failure is made to happen in the middle of opening the editor.
struct refusing_allocator {
    ui_application_attrs kept{};
    size_t refused_size = 0;
    int refusals = 0;
};

void *refusing_alloc(void *user, size_t size)
{
    auto *r = static_cast<refusing_allocator *>(user);
    if (size == r->refused_size) {
        ++r->refusals;
        return nullptr;
    }
    return r->kept.alloc(r->kept.alloc_user, size);
}
void *refusing_realloc(void *user, void *block, size_t size)
{
    auto *r = static_cast<refusing_allocator *>(user);
    return r->kept.realloc(r->kept.alloc_user, block, size);
}
void refusing_free(void *user, void *block)
{
    auto *r = static_cast<refusing_allocator *>(user);
    r->kept.free(r->kept.alloc_user, block);
}

}  // namespace

// Opening fails after the window was entered in the shell and given the editor's callback
// (here the graphics editor's menu document cannot be made): the window goes without its
// destruction reaching the editor a second time, the shell's list no longer names it, the
// document has no editor, and Layout opens it afterwards as usual.
TEST_F(LayoutShell, AFailureAfterTheWindowOpenedTakesTheWindowAndTheEditorDownOnce)
{
    refusing_allocator refuse{};
    refuse.kept.mask = 0x20;
    ASSERT_EQ(uiapg(tk, &refuse.kept), 0);
    ASSERT_NE(refuse.kept.alloc, nullptr);
    ui_application_attrs swap{};
    swap.mask = 0x20;
    swap.alloc_user = &refuse;
    swap.alloc = refusing_alloc;
    swap.realloc = refusing_realloc;
    swap.free = refusing_free;
    ASSERT_EQ(uiaps(tk, &swap), 0);
    refuse.refused_size = sizeof(vgi_document);
    const int32_t windows_before = calpnitems(rc->ca, document->windows);
    drain_run_messages(rc);
    EXPECT_NE(lay_open_layout_editor(rc, document, 1), 0);
    refuse.refused_size = 0;
    pump(tk);
    EXPECT_GE(refuse.refusals, 1) << "the failure was made";
    EXPECT_EQ(drain_run_messages(rc).size(), 1u) << "the failure is shown once";
    EXPECT_EQ(document->editor_words[1], nullptr);
    EXPECT_EQ(document->editor_state[1], nullptr);
    EXPECT_EQ(shell_find_window(rc, 100, nullptr), nullptr);
    EXPECT_EQ(calpnitems(rc->ca, document->windows), windows_before);
    lay_editor *e = open();
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(shell_find_window(rc, 100, nullptr), e->window);
    shell_document_close(rc, document);
    document = nullptr;
    refuse.kept.mask = 0x20;
    EXPECT_EQ(uiaps(tk, &refuse.kept), 0);
}

// The palette's magnifier (position 4): a click zooms the drawn view in one step about the
// release, bringing the clicked point to the middle of the view as far as the region allows,
// and a Shift-click zooms out again; what the view draws and what a click picks follow the
// zoom, and Undo takes a zoom back like an edit.
TEST_F(LayoutShell, TheMagnifierZoomsInAboutTheClickAndOutWithShift)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    int32_t count = 0;
    const lay_palette_cell *cells = lay_palette_cells(&count);
    ASSERT_GE(count, 5);
    EXPECT_EQ(cells[4].position, 4);
    EXPECT_EQ(cells[4].mode, 18);
    // Its cell shows a magnifying glass.
    uivwad(tk, e->palette, nullptr);
    pump(tk);
    const std::string strip = folder.str() + "/palette.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->palette))), strip.c_str()),
              0);
    if (const char *keep = std::getenv("LAYOUT_SHOTS"))
        std::system((std::string("cp ") + strip + " " + keep).c_str());
    int glass = 0;
    for (const auto &[p, rgb] : read_png(strip))
        glass += p.second > 4 * LAY_PALETTE_CELL + 3 && p.second < 5 * LAY_PALETTE_CELL - 3 &&
                 p.first > 2 && p.first < LAY_PALETTE_WIDTH - 3 && (rgb & 0xFF) < 96;
    EXPECT_GT(glass, 30);
    ASSERT_NE(e->pane, nullptr);
    // The view's middle: the pane's visible size leaves the hidden rulers' width out.
    const int hidden = e->pane->rulers_shown ? 0 : e->pane->ruler_width;
    const int cx = (e->pane->visible_width + hidden) / 2, cy = (e->pane->visible_height + hidden) / 2;
    ASSERT_GT(cx, 200);
    auto under = [&](int x, int y) {
        const vg_view_transform t = lay_view_transform(e);
        const vg_view_point v{int16_t(x), int16_t(y)};
        vg_point p{};
        vgucpf(&t, &p, &v, 1);
        return p;
    };
    auto at = [&](vg_point p) {
        const vg_view_transform t = lay_view_transform(e);
        vg_point v{};
        vgucpt(&t, &p, &v, 1);
        return v;
    };
    auto magnify = [&](int x, int y, uint32_t keys) {
        choose_tool(tk, e, 18);
        drag_with(tk, e, x, y, {}, keys);
        pump(tk);
    };
    // One pixel at zoom 1 is 8192 / 192 units.
    constexpr int32_t pixel = 8192 / 192 + 1;
    const vg_point middle = under(cx, cy);
    magnify(cx, cy, 0);
    EXPECT_EQ(lay_view_zoom(e), 1);
    EXPECT_NEAR(under(cx, cy).x, middle.x, pixel) << "the point clicked stays under the pointer";
    EXPECT_NEAR(under(cx, cy).y, middle.y, pixel);
    EXPECT_NEAR(under(cx + 96, cy).x - middle.x, 4096, pixel) << "an inch is 192 pixels now";
    magnify(cx, cy, UIKY_SHIFT);
    EXPECT_EQ(lay_view_zoom(e), 0) << "Shift zooms out";
    EXPECT_NEAR(under(cx, cy).x, middle.x, 8192 / 96 + 1);
    EXPECT_NEAR(under(cx, cy).y, middle.y, 8192 / 96 + 1);

    // Off the middle, the point clicked comes to the middle of the view.
    const vg_point off = under(cx + 100, cy + 60);
    magnify(cx + 100, cy + 60, 0);
    ASSERT_EQ(lay_view_zoom(e), 1);
    EXPECT_NEAR(under(cx, cy).x, off.x, pixel);
    EXPECT_NEAR(under(cx, cy).y, off.y, pixel);
    // A click of the selection tool where a field now shows picks it, and the view draws it
    // there: the field's outline is dark on the raster at its zoomed place.
    vg_object *name = nullptr;
    vg_point corner{}, far{};
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    for (int32_t i = 0; i < body->count && !name; ++i) {
        const vg_rect box = body->members[i]->geometric;
        corner = at({box.x, box.y});
        far = at({box.x + box.width, box.y + box.height});
        if (body->members[i]->cls == LAY_CLASS_FIELD && corner.x > 0 && corner.y > 0 && far.x < 2 * cx &&
            far.y < 2 * cy) {
            name = body->members[i];
            EXPECT_NEAR(far.x - corner.x, box.width * 192 / 8192, 1);
        }
    }
    if (name) {
        drag_with(tk, e, (corner.x + far.x) / 2, (corner.y + far.y) / 2, {}, 0);
        pump(tk);
        EXPECT_NE(name->flags & VG_FLAG_SELECTED, 0) << "picked where the zoomed view shows it";
        name->flags &= uint8_t(~VG_FLAG_SELECTED);
        uivwad(tk, e->view, nullptr);
        pump(tk);
        const std::string png = folder.str() + "/zoomed.png";
        ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()), 0);
        int dark = 0;
        for (const auto &[p, rgb] : read_png(png))
            dark += p.second == corner.y && p.first > corner.x + 4 && p.first < far.x - 4 && (rgb & 0xFF) < 96;
        EXPECT_GT(dark, (far.x - corner.x) / 2) << "the top edge drawn at the zoomed place";
    } else {
        ADD_FAILURE() << "no field inside the zoomed view";
    }
    ASSERT_EQ(lay_undo(e), 0u);
    EXPECT_EQ(lay_view_zoom(e), 0) << "Undo takes the zoom back";
    EXPECT_EQ(e->mode, LAY_MODE_SELECT) << "one click, then the selection tool again";
}

namespace {

// While a dialog of the running command is up: the shell's help context, and the help topic the
// runtime's help command shows for it (none without an installed help file).
struct help_watch {
    dialog_answer answer;
    run_context *rc = nullptr;
    int32_t context = -1;
    std::string topic;
};

int watch_help(ut_context *tk, ui_event *event, void *data)
{
    auto *w = static_cast<help_watch *>(data);
    if (w->context < 0 && remuwfd(tk, w->answer.dialog)) {
        w->context = w->rc->ui_shell->help_kind_override;
        const int32_t before = hemcount();
        help_on_window(w->rc, w->rc->ui_shell->current, nullptr);
        if (hemcount() > before)
            w->topic = hemshown(before);
    }
    return answer_dialog(tk, event, &w->answer);
}

}  // namespace

// Arrange > Align... runs with the help context 253, the one help asked for in its dialog shows,
// and the context is 0 again once the command is over; Ruler Settings... runs with 254.
TEST_F(LayoutShell, TheAlignDialogRunsUnderItsHelpContext)
{
    rc->program_type = RUN_TYPE_DESIGN;
    menu_load(rc);
    rc->ui_shell->window_menu = menu_build_window_bar;
    lay_editor *e = open();
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    vg_object *name = field(e, "F_EMP_NAME"), *salary = field(e, "F_SALARY");
    ASSERT_TRUE(name && salary);
    name->flags |= VG_FLAG_SELECTED;
    salary->flags |= VG_FLAG_SELECTED;
    lay_selection_notify(e);
    help_watch watch{};
    watch.rc = rc;
    ui_timer_attrs timer{};
    timer.mask = UITMA_CALLBACK;
    timer.callback = watch_help;
    timer.user_data = &watch;
    watch.answer.timer = uitmc(tk, &timer);
    ASSERT_NE(watch.answer.timer, nullptr);
    const struct {
        uint16_t command;
        const char *dialog;
        std::vector<std::string> radios;
        int32_t context;
    } rows[] = {{28689, "vgibao", {"hl"}, 253}, {28701, "vgibrs", {"gq", "s1"}, 254}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.command);
        watch.answer.dialog = r.dialog;
        watch.answer.radios = r.radios;
        watch.answer.answered = false;
        watch.answer.looked = watch.answer.seen = 0;
        watch.context = -1;
        watch.topic.clear();
        uitmsc(tk, watch.answer.timer, 10);
        uiwnmno(tk, e->window, r.command);
        pump(tk);
        ASSERT_TRUE(watch.answer.answered) << ::testing::PrintToString(drain_run_messages(rc));
        EXPECT_EQ(watch.context, r.context);
        if (!watch.topic.empty()) {
            EXPECT_EQ(watch.topic, std::to_string(r.context) + "window");
        }
        EXPECT_EQ(rc->ui_shell->help_kind_override, 0) << "reset after the command";
    }
    uitmd(tk, watch.answer.timer);
    drain_run_messages(rc);
    shell_document_close(rc, document);
    document = nullptr;
    menu_free(rc);
}

// The runtime's services the layout's class table and moving collection stand on: a frame drawn
// without fill or edge is still picked inside and near its edge, its patterns left as they were;
// the selected bit set through the graphics context tells whether it changed.
TEST_F(LayoutShell, AnUnfilledFrameIsPickedAsIfFilledAndItsSelectionSaysWhenItChanged)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->display->graphics;
    vg_object *frame = nullptr;
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    for (int32_t i = 0; i < body->count && !frame; ++i)
        if (body->members[i]->cls == LAY_CLASS_FRAME || body->members[i]->cls == LAY_CLASS_REPEATING_FRAME)
            frame = body->members[i];
    ASSERT_NE(frame, nullptr);
    auto *shape = reinterpret_cast<vg_shape *>(frame);
    shape->edge_pattern = shape->fill_pattern = 0;
    const vg_rect r = frame->geometric;
    const vg_class &slots = ctx->util.classes[frame->cls];
    const vg_tolerance near{200, 200};
    const struct {
        vg_point at;
        bool inside;
        bool picked;
    } rows[] = {
        {{r.x + r.width / 2, r.y + r.height / 2}, true, true},
        {{r.x + r.width / 2, r.y + 100}, false, true},
        {{r.x + r.width + 5000, r.y + r.height + 5000}, true, false},
    };
    for (const auto &row : rows) {
        vg_object *hit = nullptr;
        ASSERT_EQ((row.inside ? slots.pi : slots.pn)(ctx, frame, &row.at, &near, &hit), 0u);
        EXPECT_EQ(hit != nullptr, row.picked) << row.at.x << "," << row.at.y;
        EXPECT_EQ(shape->edge_pattern, 0);
        EXPECT_EQ(shape->fill_pattern, 0);
    }
    frame->flags &= uint8_t(~VG_FLAG_SELECTED);
    const struct {
        uint32_t value;
        int32_t changed;
        bool selected;
    } steps[] = {{1, 1, true}, {1, 0, true}, {0, 1, false}, {0, 0, false}};
    for (const auto &s : steps) {
        int32_t changed = -1;
        disp_object_attr_get(ctx, frame, s.value, &changed);
        EXPECT_EQ(changed, s.changed) << s.value;
        EXPECT_EQ((frame->flags & VG_FLAG_SELECTED) != 0, s.selected) << s.value;
    }
}

namespace {

// The help context the shell's command entry saw, by command.
std::map<int32_t, int32_t> help_seen;

void record_help(run_context *rc, int32_t command, ui_window *)
{
    help_seen[command] = rc->ui_shell->help_kind_override;
}

}  // namespace

// The layout's commands that the shell carries out run under their help contexts too: the
// layout command and the image export (29184, 29188) 259, the image import and reload (29186,
// 29190) 261, 29185 and 29189 260; another command none, and none once a command is over.
TEST_F(LayoutShell, TheShellRunsTheLayoutsCommandsUnderTheirHelpContexts)
{
    lay_editor *e = open();
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    const shell_menu_command_fn kept = rc->ui_shell->menu_command;
    rc->ui_shell->menu_command = record_help;
    help_seen.clear();
    const std::map<int32_t, int32_t> expected = {{29184, 259}, {29188, 259}, {29186, 261}, {29190, 261},
                                                 {29185, 260}, {29189, 260}, {109, 0}};
    for (const auto &[command, context] : expected) {
        ui_event menu{};
        menu.word[0] = 4137;
        menu.word[2] = uintptr_t(command);
        ASSERT_EQ(lay_editor_window_handler(tk, &menu, document), 1);
        EXPECT_EQ(rc->ui_shell->help_kind_override, 0) << command;
    }
    rc->ui_shell->menu_command = kept;
    EXPECT_EQ(help_seen, expected);
}
