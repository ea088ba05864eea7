// The data-model diagram of the shipped sample report: its boxes, connectors and link rows as
// the editor builds them, the sizes boxes keep, the geometry written back into the definition
// and read again from a saved text file, and the diagram painted on a pixmap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../../tests/dunmarr_fixture.h"
#include "datamodel.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "png_pixels.h"
#include "temporary_folder.h"
#include "win_dc.h"

namespace {

class Diagram : public ::testing::Test {
protected:
    ConverterRun run;
    TemporaryFolder folder{"dme-diagram"};
    defhandle *module = nullptr;
    dme_state *state = nullptr;

    void SetUp() override
    {
        module = defmod_read_text_file(run.rc, run.ctx, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
        ASSERT_NE(module, nullptr) << run.all();
        run.rc->current_module = module;
        state = new dme_state;
        state->rc = run.rc;
        state->module = module;
    }
    void TearDown() override
    {
        dme_close_editor(run.rc, state);
        run.rc->current_module = nullptr;
        if (module)
            defmod_free(run.rc, module);
    }
    // The module saved as text without its MOD_DATE line, the one value that is the time of the
    // save: two saves a second apart compare equal when nothing else changed.
    std::string saved(const char *file)
    {
        const std::string path = folder.str() + "/" + file;
        EXPECT_EQ(defmod_write_text_file(run.rc, run.ctx, module, path.c_str(), folder.str().c_str()), 1) << run.all();
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::string out = text.str();
        const size_t at = out.find("   MOD_DATE         =");
        if (at != std::string::npos)
            out.erase(at, out.find('\n', at) - at);
        return out;
    }
    std::string name_of_id(uint32_t id)
    {
        defhandle *h = defobj_find_by_id(run.rc, module, id);
        if (!h)
            return "";
        auto *head = static_cast<defobj_header *>(defmem_lock(run.rc, h));
        std::string name = defmem_text(run.rc, head->name);
        defmem_unlock(run.rc, h);
        return name;
    }
    std::map<std::string, dme_object *> boxes()
    {
        std::map<std::string, dme_object *> out;
        for (auto &o : state->objects) {
            defhandle *h = *static_cast<defhandle **>(o->record);
            auto *head = static_cast<defobj_header *>(defmem_lock(run.rc, h));
            std::string name = defmem_text(run.rc, head->name);
            defmem_unlock(run.rc, h);
            out[o->cls == DME_LINK ? "link" + std::to_string(dme_item_id(run.rc, h)) : name] = o.get();
        }
        return out;
    }
};

TEST_F(Diagram, TheSampleReportShowsItsQueriesGroupsAndLink)
{
    ASSERT_EQ(dme_build_diagram(state), 0) << run.all();
    auto b = boxes();
    ASSERT_TRUE(b.count("Q_DEPT") && b.count("Q_EMP") && b.count("G_DEPT") && b.count("G_JOB") && b.count("G_EMP"));
    ASSERT_TRUE(b.count("link128"));
    EXPECT_EQ(b["Q_DEPT"]->cls, DME_QUERY);
    EXPECT_EQ(b["G_EMP"]->cls, DME_GROUP);
    // Boxes keep their least sizes.
    EXPECT_GE(b["Q_DEPT"]->rect.w, DME_QUERY_MIN_WIDTH);
    EXPECT_GE(b["Q_DEPT"]->rect.h, DME_QUERY_MIN_HEIGHT);
    // G_JOB hangs from its query's bottom centre, G_EMP from G_JOB's.
    auto *job = static_cast<dme_group_record *>(b["G_JOB"]->record);
    auto *emp = static_cast<dme_group_record *>(b["G_EMP"]->record);
    const dme_rect &q = b["Q_EMP"]->rect, &j = b["G_JOB"]->rect;
    EXPECT_EQ(job->connector[0].x, q.x + q.w / 2);
    EXPECT_EQ(job->connector[0].y, q.y + q.h);
    EXPECT_EQ(job->connector[1].y, q.y + q.h + 1638);
    EXPECT_EQ(emp->connector[0].x, j.x + j.w / 2);
    EXPECT_EQ(emp->connector[0].y, j.y + j.h);
    EXPECT_EQ(emp->connector[3].y, b["G_EMP"]->rect.y - 655);
    EXPECT_EQ(job->child_group, 117u);
    // The link leaves G_DEPT at its one link row and enters Q_EMP at its first row.
    auto *dept = static_cast<dme_group_record *>(b["G_DEPT"]->record);
    ASSERT_EQ(dept->link_rows.size(), 1u);
    EXPECT_EQ(dme_item_id(run.rc, dept->link_rows[0]), 107u);
    const dme_rect &d = b["G_DEPT"]->rect;
    const int32_t lh = DME_DEFAULT_LINE;
    EXPECT_EQ(d.h, lh * (1 + dept->visible_rows) + 1882);
    dme_object *link = b["link128"];
    EXPECT_EQ(link->points[0].x, d.x + d.w);
    EXPECT_EQ(link->points[0].y, d.y + d.h - lh + lh / 2);
    EXPECT_EQ(link->points[3].x, q.x);
    EXPECT_EQ(link->points[3].y, q.y + 1842);
    EXPECT_EQ(static_cast<dme_query_record *>(b["Q_EMP"]->record)->link_rows.size(), 1u);
}

TEST_F(Diagram, BoxesKeepTheirLeastSizesAndGroupsStayInThePositiveQuarter)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    auto b = boxes();
    dme_query_scale(state, b["Q_DEPT"], {100, 100, 10, 10});
    EXPECT_EQ(b["Q_DEPT"]->rect.w, 5734);
    EXPECT_EQ(b["Q_DEPT"]->rect.h, 1638);
    dme_object *g = b["G_DEPT"];
    dme_group_move(state, g, {-g->rect.x - 5000, -g->rect.y - 7000});
    EXPECT_EQ(g->rect.x, 0);
    EXPECT_EQ(g->rect.y, 0);
    // A group scaled below three rows keeps min(columns, 3) and its width at least 4505.
    auto *gr = static_cast<dme_group_record *>(g->record);
    dme_group_scale(state, g, {0, 0, 100, 100});
    EXPECT_EQ(gr->visible_rows, std::min(gr->column_count, 3));
    EXPECT_EQ(g->rect.w, 4505);
    EXPECT_EQ(g->rect.h, DME_DEFAULT_LINE * (3 + std::min(gr->column_count, 3) - 2) + 1882 -
                             DME_DEFAULT_LINE * (1 - static_cast<int32_t>(gr->link_rows.size())));
}

TEST_F(Diagram, ReportLevelColumnsWithoutSizeFillRowsOfTwenty)
{
    struct Case {
        int32_t n, x, y;
    } cases[] = {{0, 0, 0}, {1, 6553, 0}, {19, 19 * 6553, 0}, {20, 0, 1638}, {21, 6553, 1638}, {45, 5 * 6553, 2 * 1638}};
    for (const Case &c : cases) {
        state->placement = c.n;
        defhandle *column = nullptr;
        defobj_create(run.rc, module, DEFK_COLUMN, &column);
        ASSERT_NE(column, nullptr);
        ASSERT_EQ(dme_add_report_column_object(state, column), 0);
        const dme_object *o = state->objects.back().get();
        EXPECT_EQ(o->cls, DME_COLUMN);
        EXPECT_EQ(o->rect.x, c.x) << c.n;
        EXPECT_EQ(o->rect.y, c.y) << c.n;
        EXPECT_EQ(o->rect.w, 6553);
        EXPECT_EQ(o->rect.h, 1638);
        EXPECT_EQ(state->placement, c.n + 1);
    }
}

// The geometry stored back and saved goes into the text file the runner reads; opened again,
// the diagram stands where it was left.
TEST_F(Diagram, StoredGeometryComesBackFromTheSavedFile)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    auto b = boxes();
    dme_query_move(state, b["Q_EMP"], {4096, 8192});
    dme_group_move(state, b["G_DEPT"], {1000, 2000});
    std::map<std::string, dme_rect> before;
    for (auto &[name, o] : b)
        if (o->cls != DME_LINK)
            before[name] = o->rect;
    ASSERT_EQ(dme_store_diagram(state), 0) << run.all();
    const std::string saved = folder.str() + "/saved.rex";
    ASSERT_EQ(defmod_write_text_file(run.rc, run.ctx, module, saved.c_str(), folder.str().c_str()), 1) << run.all();
    std::ifstream in(saved);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Q_EMP"), std::string::npos);

    dme_close_editor(run.rc, state);
    run.rc->current_module = nullptr;
    defmod_free(run.rc, module);
    module = defmod_read_text_file(run.rc, run.ctx, saved.c_str(), folder.str().c_str());
    ASSERT_NE(module, nullptr) << run.all();
    run.rc->current_module = module;
    state = new dme_state;
    state->rc = run.rc;
    state->module = module;
    ASSERT_EQ(dme_build_diagram(state), 0);
    for (auto &[name, o] : boxes()) {
        if (o->cls == DME_LINK || !before.count(name))
            continue;
        EXPECT_EQ(o->rect.x, before[name].x) << name;
        EXPECT_EQ(o->rect.y, before[name].y) << name;
        EXPECT_EQ(o->rect.w, before[name].w) << name;
        EXPECT_EQ(o->rect.h, before[name].h) << name;
    }
}

TEST_F(Diagram, LinksFromOneColumnShareARowThatGoesWithTheLast)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    auto b = boxes();
    dme_object *dept = b["G_DEPT"];
    auto *g = static_cast<dme_group_record *>(dept->record);
    const int32_t height = dept->rect.h;
    dme_object *link = b["link128"];
    // A second link object from the same parent column.
    auto twin = std::make_unique<dme_object>(*link);
    twin->record = new dme_link_record(*static_cast<dme_link_record *>(link->record));
    dme_group_add_link(state, twin.get(), dept);
    EXPECT_EQ(g->link_rows.size(), 1u);
    EXPECT_EQ(dept->rect.h, height);
    dme_group_remove_link(state, twin.get(), dept);
    EXPECT_EQ(g->link_rows.size(), 1u);
    dme_group_remove_link(state, link, dept);
    EXPECT_EQ(g->link_rows.size(), 0u);
    EXPECT_EQ(dept->rect.h, height - DME_DEFAULT_LINE);
    delete static_cast<dme_link_record *>(twin->record);
}

// Painted on a pixmap (black on white), each box's outline is black and each group's header
// holds the dark pixels of its name.
TEST_F(Diagram, TheDiagramIsPaintedOnAPixmap)
{
    // The drawing toolkit is the run's for the paint, as in the designer.
    ut_context *tk = utcnc();
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(tk, nullptr), 0);
    ut_context *store = run.ctx;
    ui_colour colours[2]{};
    ui_colour *list[2] = {&colours[0], &colours[1]};
    colours[0].mask = colours[1].mask = 0x2;
    colours[1].red = colours[1].green = colours[1].blue = 65535;
    ui_palette_request request{0x1, list, 2};
    ui_palette *palette = uicpc(tk, &request);
    ASSERT_NE(palette, nullptr);
    ui_pixmap_request pm{0x3, 1000, 700, palette, nullptr};
    ui_surface *pixmap = uipmc(tk, &pm);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(uisfdb(tk, pixmap), 0);
    uigrsf(tk, 1);
    const ui_rect all{0, 0, 1000, 700};
    uiofrt(tk, &all);
    run.rc->store_context = tk;
    dmd_set_default_fonts(run.rc, state, 0);
    ASSERT_EQ(dme_build_diagram(state), 0);
    EXPECT_EQ(dme_draw_diagram(state), 0) << run.all();
    run.rc->store_context = store;
    const std::string png = folder.str() + "/diagram.png";
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    const auto pixels = read_png(png);
    ASSERT_EQ(pixels.size(), 700000u);
    auto px = [&](int32_t u) { return static_cast<int>(int64_t(u) * 96 / 8192); };
    auto b = boxes();
    for (const char *name : {"G_DEPT", "G_JOB", "G_EMP"}) {
        const dme_rect &r = b[name]->rect;
        EXPECT_EQ(pixels.at({px(r.x), px(r.y + r.h / 2)}), 0x000000u) << name;
        int dark = 0;
        for (int x = px(r.x + 1146); x < px(r.x + r.w - 654); ++x)
            for (int y = px(r.y + 327) + 1; y < px(r.y + 1555) - 1; ++y)
                dark += pixels.at({x, y}) == 0x000000u;
        EXPECT_GT(dark, 10) << name;
    }
    EXPECT_EQ(uisfde(tk), 0);
    EXPECT_EQ(uipmd(tk, pixmap), 0);
    EXPECT_EQ(uicpd(tk, palette), 0);
    EXPECT_EQ(uiapsh(tk), 0);
    EXPECT_EQ(utcnd(tk), 0);
}

}  // namespace

namespace {

bool detached(run_context *rc, defhandle *h)
{
    const bool d = (static_cast<defobj_header *>(defmem_lock(rc, h))->state & DEFS_DETACHED) != 0;
    defmem_unlock(rc, h);
    return d;
}

defhandle *definition_of(dme_object *o) { return *static_cast<defhandle **>(o->record); }

// Deleting a query's only group takes the query and the link into the other query along; the
// undo brings back the query, the group, its columns and the link.
TEST_F(Diagram, DeletingAQuerysOnlyGroupRemovesTheQueryAndUndoBringsAllBack)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    auto b = boxes();
    const std::string before = saved("before.rex");
    dme_delete_command command;
    ASSERT_EQ(dme_delete_do(state, &command, {b["G_DEPT"]}), 0) << run.all();
    EXPECT_EQ(saved("deleted.rex").find("Q_DEPT"), std::string::npos);
    EXPECT_TRUE(detached(run.rc, definition_of(b["G_DEPT"])));
    EXPECT_TRUE(detached(run.rc, definition_of(b["Q_DEPT"])));
    EXPECT_TRUE(detached(run.rc, definition_of(b["link128"])));
    EXPECT_TRUE(dme_is_removed(b["Q_DEPT"]));
    EXPECT_TRUE(dme_is_removed(b["link128"]));
    defhandle *dept_id = defobj_find_by_id(run.rc, module, 107);
    ASSERT_NE(dept_id, nullptr);
    EXPECT_TRUE(detached(run.rc, dept_id));
    EXPECT_TRUE(static_cast<dme_query_record *>(b["Q_EMP"]->record)->link_rows.empty());

    ASSERT_EQ(dme_delete_undo(state, &command), 0) << run.all();
    for (const char *name : {"G_DEPT", "Q_DEPT", "link128"}) {
        EXPECT_FALSE(detached(run.rc, definition_of(b[name]))) << name;
        EXPECT_FALSE(dme_is_removed(b[name])) << name;
    }
    EXPECT_FALSE(detached(run.rc, dept_id));
    auto *q = static_cast<defobj_query *>(defmem_lock(run.rc, definition_of(b["Q_DEPT"])));
    EXPECT_EQ(calpnitems(run.rc->ca, q->groups), 1);
    EXPECT_GT(calpnitems(run.rc->ca, q->elements), 0);
    defmem_unlock(run.rc, definition_of(b["Q_DEPT"]));
    EXPECT_EQ(static_cast<dme_group_record *>(b["G_DEPT"]->record)->link_rows.size(), 1u);
    EXPECT_EQ(static_cast<dme_query_record *>(b["Q_EMP"]->record)->link_rows.size(), 1u);
    // The definition saved after the undo is the one saved before the delete.
    EXPECT_EQ(saved("restored.rex"), before);
}

// Deleting a break group moves its columns up into its parent, and the link into one of them
// follows; the undo puts the columns and the link back where they were.
TEST_F(Diagram, DeletingABreakGroupMovesItsColumnsIntoTheParent)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    auto b = boxes();
    auto count = [&](const char *g) {
        auto *d = static_cast<defobj_group *>(defmem_lock(run.rc, definition_of(b[g])));
        const int32_t n = calpnitems(run.rc->ca, d->columns);
        defmem_unlock(run.rc, definition_of(b[g]));
        return n;
    };
    const int32_t job = count("G_JOB"), emp = count("G_EMP");
    const int32_t height = b["G_JOB"]->rect.h;
    dme_delete_command command;
    ASSERT_EQ(dme_delete_do(state, &command, {b["G_EMP"]}), 0) << run.all();
    EXPECT_EQ(count("G_JOB"), job + emp);
    auto *r = static_cast<dme_group_record *>(b["G_JOB"]->record);
    EXPECT_EQ(r->column_count, job + emp);
    EXPECT_GE(r->visible_rows, std::min(3, job + emp));
    EXPECT_GE(b["G_JOB"]->rect.h, height);
    EXPECT_EQ(dme_stored(run.rc, definition_of(b["link128"]), "CHILD_ID"), 115u);
    ASSERT_EQ(dme_delete_undo(state, &command), 0) << run.all();
    EXPECT_EQ(count("G_JOB"), job);
    EXPECT_EQ(count("G_EMP"), emp);
    EXPECT_EQ(r->column_count, job);
    EXPECT_EQ(dme_stored(run.rc, definition_of(b["link128"]), "CHILD_ID"), 117u);
    auto *e = static_cast<defobj_group *>(defmem_lock(run.rc, definition_of(b["G_EMP"])));
    EXPECT_EQ(e->parent_id, 115u);
    defmem_unlock(run.rc, definition_of(b["G_EMP"]));
}

TEST_F(Diagram, ASystemParameterSurvivesTheDelete)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    dme_object *parameter = nullptr;
    for (auto &o : state->objects) {
        if (o->cls != DME_PARAMETER)
            continue;
        const bool system = static_cast<defobj_column *>(defmem_lock(run.rc, definition_of(o.get())))->source == 2;
        defmem_unlock(run.rc, definition_of(o.get()));
        if (system)
            parameter = o.get();
    }
    ASSERT_NE(parameter, nullptr);
    dme_mark(parameter, true);
    dme_delete_command command;
    ASSERT_EQ(dme_delete_do(state, &command, {parameter, parameter}), 0);
    EXPECT_TRUE(command.entries.empty());
    EXPECT_FALSE(dme_is_removed(parameter));
    EXPECT_FALSE(dme_marked(parameter));
}

}  // namespace

namespace {

// The middle of a group's column row i (from the first visible row), and of its scroll arrows.
dme_point row_point(const dme_object *g, int32_t i)
{
    return {g->rect.x + 2000, g->rect.y + 1555 + DME_DEFAULT_LINE * i + DME_DEFAULT_LINE / 2};
}
dme_point bar_point(const dme_object *g, int32_t y) { return {g->rect.x + g->rect.w - 327 - DME_DEFAULT_LINE / 2, y}; }

TEST_F(Diagram, TheScrollBarStepsPagesAndRepeatsAfter350ThenEvery100Milliseconds)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    dme_object *g = boxes()["G_EMP"];
    auto *r = static_cast<dme_group_record *>(g->record);
    ASSERT_EQ(r->column_count, 5);
    dme_group_scale(state, g, {g->rect.x, g->rect.y, g->rect.w, 100});
    ASSERT_EQ(r->visible_rows, 3);
    const int32_t lh = DME_DEFAULT_LINE, top = g->rect.y + 1555;
    const dme_point up = bar_point(g, top + lh / 2), down = bar_point(g, top + lh * 3 - lh / 2);
    // The up arrow with the first row shown changes nothing and starts nothing.
    EXPECT_EQ(dme_group_hit_column(state, g, up, 1, 0), -2);
    EXPECT_EQ(r->first_visible, 0);
    EXPECT_EQ(state->scroll_delay, 0);
    // The down arrow steps one row; held, the first repeat comes after 350 ms, then every 100.
    EXPECT_EQ(dme_group_hit_column(state, g, down, 1, 0), -2);
    EXPECT_EQ(r->first_visible, 1);
    EXPECT_EQ(state->scroll_delay, 350);
    EXPECT_EQ(dme_group_hit_column(state, g, down, 1, 0), -2);
    EXPECT_EQ(r->first_visible, 2);
    EXPECT_EQ(state->scroll_delay, 100);
    // At the end the arrow stops the repeat.
    EXPECT_EQ(dme_group_hit_column(state, g, down, 1, 0), -2);
    EXPECT_EQ(r->first_visible, 2);
    EXPECT_EQ(state->autoscroll, nullptr);
    // Paging up never goes above the first row; paging down never past the last full page.
    r->thumb_top = top + lh + 100;
    r->thumb_bottom = top + lh + 200;
    EXPECT_EQ(dme_group_hit_column(state, g, bar_point(g, top + lh + 50), 1, 0), -2);
    EXPECT_EQ(r->first_visible, 0);
    EXPECT_EQ(dme_group_hit_column(state, g, bar_point(g, top + lh + 300), 1, 0), -2);
    EXPECT_EQ(r->first_visible, 2);
    // Kind 0 only locates: the bar counts as row space, a row gives its index.
    EXPECT_EQ(dme_group_hit_column(state, g, row_point(g, 1), 0, 0), 3);
    EXPECT_EQ(dme_group_hit_column(state, g, {g->rect.x + 10, g->rect.y + 10}, 0, 0), -1);
}

TEST_F(Diagram, ToggleSelectingTheOnlySelectedRowLeavesAnAllClearSelection)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    dme_object *g = boxes()["G_EMP"];
    auto *r = static_cast<dme_group_record *>(g->record);
    dme_select_column_row(state, g, 1, 0);
    EXPECT_EQ(state->selection_group, g);
    EXPECT_EQ(r->selection, (std::vector<uint8_t>{0, 1, 0, 0, 0}));
    dme_select_column_row(state, g, 1, 1);
    EXPECT_EQ(r->selection, (std::vector<uint8_t>{0, 0, 0, 0, 0}));
    // A click outside the rows clears the selection.
    EXPECT_EQ(dme_group_hit_column(state, g, {g->rect.x + 10, g->rect.y + 10}, 1, 0), -1);
    EXPECT_EQ(state->selection_group, nullptr);
    EXPECT_TRUE(r->selection.empty());
}

TEST_F(Diagram, TheLinkToolJoinsGroupsOfTwoQueriesOnly)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    auto b = boxes();
    const size_t objects = state->objects.size();
    // Within one query: no link.
    dme_link_tool_event(state, UIEV_BUTTON_DOWN, row_point(b["G_JOB"], 0));
    EXPECT_EQ(dme_link_tool_event(state, UIEV_BUTTON_UP, row_point(b["G_EMP"], 0)), 0);
    EXPECT_EQ(state->objects.size(), objects);
    // From DEPT_NAME of G_DEPT to EMP_NAME of G_EMP: a link between the two columns.
    dme_link_tool_event(state, UIEV_BUTTON_DOWN, row_point(b["G_DEPT"], 1));
    ASSERT_EQ(dme_link_tool_event(state, UIEV_BUTTON_UP, row_point(b["G_EMP"], 1)), 0) << run.all();
    ASSERT_EQ(state->objects.size(), objects + 1);
    dme_object *link = state->objects.back().get();
    ASSERT_EQ(link->cls, DME_LINK);
    auto *l = static_cast<dme_link_record *>(link->record);
    EXPECT_EQ(l->parent_group, b["G_DEPT"]);
    EXPECT_EQ(l->child_group, b["G_EMP"]);
    EXPECT_EQ(l->query, b["Q_EMP"]);
    EXPECT_EQ(name_of_id(l->p_column), "DEPT_NAME");
    EXPECT_EQ(name_of_id(l->c_column), "EMP_NAME");
    EXPECT_EQ(static_cast<dme_group_record *>(b["G_DEPT"]->record)->link_rows.size(), 2u);
    // A drag from a column to a spot of a group outside its rows links the groups alone.
    dme_link_tool_event(state, UIEV_BUTTON_DOWN, row_point(b["G_DEPT"], 0));
    const dme_rect &e = b["G_EMP"]->rect;
    ASSERT_EQ(dme_link_tool_event(state, UIEV_BUTTON_UP, {e.x + 600, e.y + 600}), 0);
    auto *group_link = static_cast<dme_link_record *>(state->objects.back()->record);
    EXPECT_EQ(group_link->p_column, 0u);
    EXPECT_EQ(group_link->c_column, 0u);
}

// The link tool's events: with Shift held (modifier bit 1) the pointer's motion leaves the
// rubber line on the horizontal; without it the line follows the pointer.
TEST_F(Diagram, AShiftedLinkToolDragKeepsItsLineLevel)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    dme_tool_gesture gesture;
    ui_event event{};
    event.word[0] = UIEV_BUTTON_DOWN;
    dme_tool_event(state, DME_TOOL_LINK, &event, {4000, 4000}, &gesture);
    event.word[0] = UIEV_MOTION;
    event.word[6] = 1;
    dme_tool_event(state, DME_TOOL_LINK, &event, {9000, 4900}, &gesture);
    EXPECT_EQ(gesture.end.x, 9000);
    EXPECT_EQ(gesture.end.y, 4000);
    event.word[6] = 0;
    dme_tool_event(state, DME_TOOL_LINK, &event, {9000, 4900}, &gesture);
    EXPECT_EQ(gesture.end.y, 4900);
    event.word[0] = UIEV_BUTTON_UP;
    dme_tool_event(state, DME_TOOL_LINK, &event, {4000, 4000}, &gesture);
    EXPECT_FALSE(gesture.active);
}

}  // namespace

namespace {

TEST_F(Diagram, MovingColumnsWithinAGroupKeepsTheirOrderBeforeTheAnchor)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    auto b = boxes();
    defhandle *g = definition_of(b["G_EMP"]);
    auto names = [&] {
        std::vector<std::string> out;
        auto *d = static_cast<defobj_group *>(defmem_lock(run.rc, g));
        for (int32_t i = 0; i < calpnitems(run.rc->ca, d->columns); ++i)
            out.push_back(name_of_id(dme_item_id(run.rc, reinterpret_cast<defhandle *>(calpitem(run.rc->ca, d->columns, i)))));
        defmem_unlock(run.rc, g);
        return out;
    };
    const auto before = names();
    int32_t position = 0;
    EXPECT_EQ(dme_move_group_columns(run.rc, g, g, {0, 1, 0, 1, 0}, &position), 2);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{before[1], before[3], before[0], before[2], before[4]}));
}

// A drag of a selected row above its group makes a new parent group holding it; the undo takes
// the new group away and gives a definition that saves as before.
TEST_F(Diagram, AColumnDraggedAboveItsGroupMakesABreakGroupAndUndoTakesItAway)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    auto b = boxes();
    const std::string before = saved("before.rex");
    dme_object *emp = b["G_EMP"];
    dme_select_column_row(state, emp, 1, 0);
    const dme_point start = row_point(emp, 1);
    dme_move_columns_command small, command;
    // Under 200 units either way: no command.
    EXPECT_EQ(dme_colmove_drop(state, emp, start, {start.x + 150, start.y - 199}, &small), 0);
    EXPECT_EQ(small.group, nullptr);
    // Up into empty space: a new group between G_JOB and G_EMP.
    ASSERT_EQ(dme_colmove_drop(state, emp, start, {start.x + 30000, 200}, &command), 33) << run.all();
    ASSERT_NE(command.group, nullptr);
    auto *made = static_cast<defobj_group *>(defmem_lock(run.rc, command.group));
    EXPECT_EQ(made->parent_id, 115u);
    EXPECT_EQ(calpnitems(run.rc->ca, made->columns), 1);
    const uint32_t made_id = made->h.item_id;
    defmem_unlock(run.rc, command.group);
    auto *e = static_cast<defobj_group *>(defmem_lock(run.rc, definition_of(emp)));
    EXPECT_EQ(e->parent_id, made_id);
    EXPECT_EQ(calpnitems(run.rc->ca, e->columns), 4);
    defmem_unlock(run.rc, definition_of(emp));
    ASSERT_NE(command.box, nullptr);
    EXPECT_EQ(static_cast<dme_group_record *>(command.box->record)->selection, (std::vector<uint8_t>{1}));
    EXPECT_NE(saved("moved.rex"), before);

    ASSERT_EQ(dme_cmd_move_columns_undo(state, &command), 0) << run.all();
    // Item ids only grow: the new group's id stays spent, the rest is as before.
    auto without_next_id = [](std::string text) {
        const size_t at = text.find("   NEXT_ITEMID      =");
        if (at != std::string::npos)
            text.erase(at, text.find('\n', at) - at);
        return text;
    };
    e = static_cast<defobj_group *>(defmem_lock(run.rc, definition_of(emp)));
    EXPECT_EQ(e->parent_id, 115u);
    EXPECT_EQ(calpnitems(run.rc->ca, e->columns), 5);
    defmem_unlock(run.rc, definition_of(emp));
    EXPECT_TRUE(dme_is_removed(command.box));
    EXPECT_EQ(without_next_id(saved("restored.rex")), without_next_id(before));
}

}  // namespace

namespace {

// The column tools' new columns: named by their kind, placed at the row clicked, typed as the
// table gives; the undo takes the column out and leaves the box as it was drawn.
TEST_F(Diagram, NewSummaryFormulaAndPlaceholderColumnsAndTheirUndo)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    dme_object *g = boxes()["G_EMP"];
    auto *r = static_cast<dme_group_record *>(g->record);
    const int32_t count = r->column_count;
    const struct {
        int32_t code;
        const char *name;
        uint16_t source, flags;
    } cases[] = {{32, "CS_1", 1, 40}, {35, "CF_1", 1, 48}, {36, "CP_1", 4, 48}};
    int32_t added = 0;
    for (const auto &c : cases) {
        r->hit_column = 1;
        dme_new_column_record record;
        ASSERT_EQ(dme_new_group_column(state, c.code, g, &record), 0) << run.all();
        ++added;
        ASSERT_NE(record.column, nullptr);
        EXPECT_EQ(name_of_id(dme_item_id(run.rc, record.column)), c.name);
        auto *co = static_cast<defobj_column *>(defmem_lock(run.rc, record.column));
        EXPECT_EQ(co->source, c.source);
        EXPECT_EQ(co->flags, c.flags);
        EXPECT_EQ(co->group_id, 117u);
        defmem_unlock(run.rc, record.column);
        EXPECT_EQ(dme_stored(run.rc, record.column, "PRECISION"), 10u);
        EXPECT_EQ(dme_stored(run.rc, record.column, "COMPUTE_ID"), c.code == 32 ? 1u : 0u);
        auto *d = static_cast<defobj_group *>(defmem_lock(run.rc, definition_of(g)));
        EXPECT_EQ(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, d->columns, 1)), record.column);
        defmem_unlock(run.rc, definition_of(g));
        EXPECT_EQ(r->column_count, count + added);
        EXPECT_EQ(r->selection.at(1), 1);
        if (c.code == 32) {
            const int32_t height = g->rect.h;
            ASSERT_EQ(dme_cmd_new_column_undo(state, &record), 0);
            EXPECT_EQ(r->column_count, count);
            EXPECT_EQ(g->rect.h, height);
            EXPECT_TRUE(detached(run.rc, record.column));
            ASSERT_EQ(dme_cmd_new_column_redo(state, &record), 0);
            EXPECT_EQ(r->column_count, count + 1);
            EXPECT_FALSE(detached(run.rc, record.column));
        }
        dme_cmd_new_column_commit(state, &record);
    }
}

}  // namespace

#include "dmd_dialogs.h"

namespace {

// The group dialog's check and apply on G_EMP: "first" 0 stores type 2 and count 0, 65536 and an
// empty count are refused, a condition without a filter unit is refused with 1207, a name
// another group has is refused.
TEST_F(Diagram, TheGroupDialogChecksItsFieldsBeforeTheGroupChanges)
{
    defhandle *g = defobj_find_by_id(run.rc, module, 117);
    ASSERT_NE(g, nullptr);
    dmd_group_fields fields;
    dmd_group_filter_open(run.rc, g, &fields);
    EXPECT_EQ(fields.name, "G_EMP");
    EXPECT_EQ(fields.choice, 0);
    auto pending = [&] {
        const uint32_t code = (run.rc->pending_flags & ERR_PENDING_SET) ? run.rc->pending_code : 0;
        run.rc->pending_flags = 0;
        run.clear_messages();
        return code;
    };
    const struct {
        int32_t choice;
        const char *first, *last;
        int32_t ok;
        uint32_t message;
    } cases[] = {{1, "65536", "", 0, 500}, {1, "", "", 0, 509}, {2, "", "x", 0, 509}, {3, "", "", 0, 1207},
                 {1, "0", "", 1, 0}};
    for (const auto &c : cases) {
        fields.choice = c.choice;
        fields.first = c.first;
        fields.last = c.last;
        EXPECT_EQ(dmd_group_apply(run.rc, g, &fields, nullptr, 1), c.ok) << c.choice << c.first << c.last;
        EXPECT_EQ(pending(), c.message) << c.choice << c.first << c.last;
        EXPECT_EQ(dme_stored(run.rc, g, "GLF_TYPE"), 0u);
    }
    ASSERT_EQ(dmd_group_apply(run.rc, g, &fields, nullptr, 0), 1) << run.all();
    EXPECT_EQ(dme_stored(run.rc, g, "GLF_TYPE"), 2u);
    EXPECT_EQ(dme_stored(run.rc, g, "GLF_ARG"), 0u);
    // A refused name is told with the kind of object it would name.
    const struct {
        const char *name, *said;
    } refused[] = {{"G_JOB", "KVX-1012: An object of this name exists already (group)."},
                   {"", "KVX-1011: A group name must not be empty."}};
    for (const auto &r : refused) {
        fields.name = r.name;
        EXPECT_EQ(dmd_group_apply(run.rc, g, &fields, nullptr, 1), 0) << r.name;
        EXPECT_EQ(run.all().find(r.said), 0u) << run.all();
        pending();
    }
    fields.name = "G_STAFF";
    fields.choice = 2;
    fields.last = "7";
    ASSERT_EQ(dmd_group_apply(run.rc, g, &fields, nullptr, 1), 1);
    ASSERT_EQ(dmd_group_apply(run.rc, g, &fields, nullptr, 0), 1);
    EXPECT_EQ(name_of_id(117), "G_STAFF");
    EXPECT_EQ(dme_stored(run.rc, g, "GLF_TYPE"), 4u);
    EXPECT_EQ(dme_stored(run.rc, g, "GLF_ARG"), 7u);
    dmd_group_filter_open(run.rc, g, &fields);
    EXPECT_EQ(fields.choice, 2);
    EXPECT_EQ(fields.last, "7");
}

}  // namespace

namespace {

// A cross product drawn around G_DEPT takes it as its member; one drawn again around it is
// refused and leaves nothing attached; the undo frees the member again.
TEST_F(Diagram, ACrossProductTakesTheGroupsInsideItAndRefusesMembersOfAnother)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    dme_object *dept = boxes()["G_DEPT"];
    const dme_rect around{dept->bounds.x - 2000, dept->bounds.y - 2000, dept->bounds.w + 4000, dept->bounds.h + 4000};
    auto new_cross = [&] {
        defhandle *g = nullptr;
        defobj_create(run.rc, module, DEFK_GROUP, &g);
        defobj_stored_int_set(run.rc, static_cast<defobj_header *>(defmem_lock(run.rc, g)), "CROSS_PROD", 1);
        defmem_unlock(run.rc, g);
        return g;
    };
    defhandle *first = new_cross();
    dme_create_request request{DME_GROUP, first, around};
    dme_cross_product_record record;
    ASSERT_EQ(dme_cmd_create_cross_product_do(state, &request, &record), 0) << run.all();
    ASSERT_NE(record.box, nullptr);
    EXPECT_EQ(dme_stored(run.rc, definition_of(dept), "PRODUCT_ID"), dme_item_id(run.rc, first));
    EXPECT_EQ(static_cast<dme_group_record *>(record.box->record)->members, (std::vector<dme_object *>{dept}));

    defhandle *second = new_cross();
    dme_create_request again{DME_GROUP, second, around};
    dme_cross_product_record refused;
    ASSERT_EQ(dme_cmd_create_cross_product_do(state, &again, &refused), 0);
    EXPECT_EQ(refused.box, nullptr);
    EXPECT_TRUE(detached(run.rc, second));

    ASSERT_EQ(dme_cmd_create_cross_product_undo(state, &record), 0);
    EXPECT_EQ(dme_stored(run.rc, definition_of(dept), "PRODUCT_ID"), 0u);
    EXPECT_TRUE(detached(run.rc, first));
    ASSERT_EQ(dme_cmd_create_cross_product_redo(state, &record), 0);
    EXPECT_EQ(dme_stored(run.rc, definition_of(dept), "PRODUCT_ID"), dme_item_id(run.rc, first));
    dme_cmd_create_cross_product_commit(state, &record);
}

}  // namespace

namespace {

// The creation tools over a drawn rectangle: a query "Q_n" box, report-level columns of the
// three kinds at the rectangle (never smaller than 6553 by 1638); nothing for another mode.
TEST_F(Diagram, TheCreationToolsMakeAQueryAndReportLevelColumns)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    dme_object *query = nullptr;
    ASSERT_EQ(dme_create_tool_finish(state, 36, {90000, 40000, 100, 100}, &query), 0) << run.all();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->cls, DME_QUERY);
    EXPECT_EQ(query->rect.w, 5734);
    EXPECT_EQ(query->rect.h, 1638);
    EXPECT_EQ(name_of_id(dme_item_id(run.rc, definition_of(query))).substr(0, 2), "Q_");
    const struct {
        int32_t mode;
        uint16_t source, flags;
        const char *prefix;
    } tools[] = {{38, 1, 40, "CS_"}, {41, 1, 48, "CF_"}, {42, 4, 48, "CP_"}};
    for (const auto &t : tools) {
        dme_object *column = nullptr;
        ASSERT_EQ(dme_create_tool_finish(state, t.mode, {1000, 60000, 10, 10}, &column), 0) << run.all();
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->cls, DME_COLUMN);
        EXPECT_EQ(column->rect.w, 6553);
        auto *c = static_cast<defobj_column *>(defmem_lock(run.rc, definition_of(column)));
        EXPECT_EQ(c->group_id, 1u);
        EXPECT_EQ(c->source, t.source);
        EXPECT_EQ(c->flags, t.flags);
        EXPECT_EQ(c->width, 20u);
        defmem_unlock(run.rc, definition_of(column));
        EXPECT_EQ(name_of_id(dme_item_id(run.rc, definition_of(column))).substr(0, 3), t.prefix);
    }
    dme_object *none = nullptr;
    EXPECT_EQ(dme_create_tool_finish(state, 37, {0, 0, 10, 10}, &none), 0);
    EXPECT_EQ(none, nullptr);
}

}  // namespace

namespace {

TEST(ColumnMoveMode, AConstrainedDragKeepsToTheNearestOfThreeDirections)
{
    const struct {
        dme_point point, want;
    } cases[] = {{{1000, 300}, {1000, 0}},   {{300, 1000}, {0, 1000}},     {{1000, 900}, {1000, 1000}},
                 {{-1000, 900}, {-1000, 1000}}, {{1000, -800}, {1000, -1000}}, {{1000, 414}, {1000, 0}}, {{1000, 415}, {1000, 1000}}};
    for (const auto &c : cases) {
        const dme_point got = dme_colmove_constrain({0, 0}, c.point, 1);
        EXPECT_EQ(got.x, c.want.x) << c.point.x << "," << c.point.y;
        EXPECT_EQ(got.y, c.want.y) << c.point.x << "," << c.point.y;
    }
    const dme_point free = dme_colmove_constrain({0, 0}, {17, 5}, 0);
    EXPECT_EQ(free.x, 17);
    EXPECT_EQ(free.y, 5);
}

// The link tool's rubber line with Shift held: parted at 0.2414 of the other offset (a finer
// cut than the column drag's 0.41421), so an offset of 1000 across and 300 down goes diagonal.
TEST(LinkRubberLine, AConstrainedLineKeepsToTheNearestOfThreeDirections)
{
    const struct {
        dme_point point, want;
    } cases[] = {{{1000, 241}, {1000, 0}},      {{1000, 242}, {1000, 1000}},    {{1000, 300}, {1000, 1000}},
                 {{241, 1000}, {0, 1000}},      {{242, 1000}, {242, 242}},      {{-1000, 900}, {-1000, 1000}},
                 {{1000, -800}, {1000, -1000}}, {{-1000, -500}, {-1000, -1000}}, {{0, 0}, {0, 0}}};
    for (const auto &c : cases) {
        const dme_point got = dme_link_line_constrain({500, 500}, {500 + c.point.x, 500 + c.point.y}, 1);
        EXPECT_EQ(got.x - 500, c.want.x) << c.point.x << "," << c.point.y;
        EXPECT_EQ(got.y - 500, c.want.y) << c.point.x << "," << c.point.y;
    }
    const dme_point free = dme_link_line_constrain({0, 0}, {1000, 300}, 0);
    EXPECT_EQ(free.x, 1000);
    EXPECT_EQ(free.y, 300);
}

// The mode's press on a selected row starts a rectangle over the selected rows; the move drags
// it; the release upward into empty space makes the break group.
TEST_F(Diagram, TheColumnMoveModeDragsSelectedRowsIntoABreakGroup)
{
    ASSERT_EQ(dme_build_diagram(state), 0);
    dme_object *emp = boxes()["G_EMP"];
    dme_colmove_record record;
    EXPECT_FALSE(dme_colmove_init(state, row_point(emp, 1), 0, &record)) << "no row is selected";
    dme_select_column_row(state, emp, 1, 0);
    dme_select_column_row(state, emp, 2, 1);
    ASSERT_TRUE(dme_colmove_init(state, row_point(emp, 1), 0, &record));
    EXPECT_EQ(record.start_rect.y, emp->rect.y + 1555 + DME_DEFAULT_LINE);
    EXPECT_EQ(record.start_rect.h, 2 * DME_DEFAULT_LINE);
    dme_colmove_change(state, {row_point(emp, 1).x + 500, 700}, 0, &record);
    EXPECT_EQ(record.current.x, record.start_rect.x + 500);
    dme_move_columns_command command;
    ASSERT_EQ(dme_colmove_finish(state, {row_point(emp, 1).x + 30000, 700}, 0, &record, &command), 33) << run.all();
    ASSERT_NE(command.group, nullptr);
    auto *made = static_cast<defobj_group *>(defmem_lock(run.rc, command.group));
    EXPECT_EQ(calpnitems(run.rc->ca, made->columns), 2);
    defmem_unlock(run.rc, command.group);
    EXPECT_EQ(record.box, nullptr);
}

}  // namespace
