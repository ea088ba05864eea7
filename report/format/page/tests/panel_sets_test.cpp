// Panel object sets: which panels an object lands in, recycling, copies for held pages,
// emission into character pages (layer by layer, the margin repeated at each panel's origin)
// and bitmap pages (the body as the panels' last member, the margin moved to its panel).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "counted_toolkit.h"
#include "graphics_classes.h"
#include "layout_graphics.h"
#include "page.h"
#include "page_fixture.h"

namespace {

std::vector<int32_t> panels_holding(run_context *rc, panel_set *set, const void *object)
{
    std::vector<int32_t> found;
    EXPECT_EQ(panelset_lock(rc, set), 0u);
    for (int32_t p = 0; p < set->across * set->down; ++p)
        for (uint16_t l = 0; l < set->layer_count; ++l) {
            const panel_layer *layer = panelset_layer(set, p, l);
            for (int16_t i = 0; layer && i < layer->entries.count; ++i)
                if (reinterpret_cast<const panel_entry *>(layer->entries.data)[i].object == object)
                    found.push_back(p);
        }
    panelset_unlock(rc, set);
    return found;
}

// Three panels across and two down, each 100 x 50.
TEST(PanelSets, AnObjectLandsInEveryPanelItTouchesClampedToTheLast)
{
    PageRun run;
    struct Case {
        const char *what;
        int32_t x, y, width, height;
        std::vector<int32_t> panels;
    } cases[] = {
        {"as wide as a panel, at its edge", 100, 0, 100, 10, {1}},
        {"one cell wider", 100, 0, 101, 10, {1, 2}},
        {"at the origin", 0, 0, 100, 50, {0}},
        {"across a row boundary", 0, 45, 10, 10, {0, 3}},
        {"beyond the last column", 250, 0, 200, 10, {2}},
        {"beyond the last row", 0, 120, 10, 10, {3}},
        {"over all six", 50, 25, 200, 50, {0, 1, 2, 3, 4, 5}},
    };
    panel_set *set = nullptr;
    ASSERT_EQ(panel_set_create(run.rc, 0, nullptr, nullptr, 1, 3, 2, 100, 50, &set), 0u);
    EXPECT_EQ(set->total_width, 300);
    EXPECT_EQ(set->total_height, 100);
    int tag = 0;
    for (const Case &c : cases) {
        ASSERT_EQ(panel_set_create(run.rc, 0, nullptr, nullptr, 1, 3, 2, 100, 50, &set), 0u);
        ASSERT_EQ(panel_set_add_instance(run.rc, set, 0, &tag, &tag, nullptr, c.x, c.y, c.width, c.height), 0u);
        EXPECT_EQ(panels_holding(run.rc, set, &tag), c.panels) << c.what;
    }
    panel_set_free(run.rc, set, 0);
}

// The entries of every panel and layer as "object@x,y", in set order.
std::vector<std::string> entries_of(run_context *rc, panel_set *set, const std::vector<std::pair<const void *, std::string>> &names)
{
    std::vector<std::string> out;
    EXPECT_EQ(panelset_lock(rc, set), 0u);
    for (int32_t p = 0; p < set->across * set->down; ++p)
        for (uint16_t l = 0; l < set->layer_count; ++l) {
            const panel_layer *layer = panelset_layer(set, p, l);
            for (int16_t i = 0; layer && i < layer->entries.count; ++i) {
                const panel_entry &e = reinterpret_cast<const panel_entry *>(layer->entries.data)[i];
                std::string name = "?";
                for (auto &[object, n] : names)
                    if (object == e.object)
                        name = n;
                out.push_back(std::to_string(p) + ":" + name + "@" + std::to_string(e.x) + "," + std::to_string(e.y));
            }
        }
    panelset_unlock(rc, set);
    return out;
}

// A tree of output instances fills a set in tree order, at positions summed from its parents:
// a frame's contents before the frame, a repeating frame's rows (their contents, then the row
// as the frame's entry on the frame's layer), never the repeating frame itself, then the
// objects hanging on each; filling again adds only what was not added yet.
TEST(PanelSets, AnOutputInstanceTreeFillsTheSetOnceInTreeOrder)
{
    PageRun run;
    int frame_object = 0, rows_object = 0, text_object = 0, hanging_object = 0;
    int instance = 0;
    auto output = [&](uint16_t kind, const void *object, int32_t x, int32_t y, int32_t width, int32_t height) {
        lout_instance o{};
        o.kind = kind;
        o.object = object;
        o.instance = &instance;
        o.x = x, o.y = y, o.width = width, o.height = height;
        return o;
    };
    lout_instance text1 = output(4, &text_object, 5, 0, 10, 1);
    lout_instance text2 = text1;
    lout_instance row2 = output(1, nullptr, 0, 1, 20, 1);
    row2.body = &text2;
    lout_instance row1 = output(1, nullptr, 0, 0, 20, 1);
    row1.body = &text1;
    row1.next = &row2;
    lout_instance rows = output(0, &rows_object, 0, 2, 20, 2);
    rows.layer = 1;
    rows.rows[0] = &row1;
    lout_instance hanging = output(4, &hanging_object, 30, 0, 5, 1);
    lout_instance frame = output(2, &frame_object, 100, 10, 40, 10);
    frame.body = &rows;
    frame.first_chain = &hanging;
    const std::vector<std::pair<const void *, std::string>> names{
        {&frame_object, "frame"}, {&rows_object, "row"}, {&text_object, "text"}, {&hanging_object, "hanging"}};
    panel_set *set = nullptr;
    ASSERT_EQ(panel_set_create(run.rc, 0, nullptr, nullptr, 2, 2, 1, 120, 100, &set), 0u);
    ASSERT_EQ(panel_set_fill(run.rc, set, &frame, 0, 0, nullptr, nullptr), 0u);
    // Panel 0 layer 0, its layer 1 (the rows'), then panel 1.
    EXPECT_EQ(entries_of(run.rc, set, names),
              (std::vector<std::string>{"0:text@105,12", "0:text@105,13", "0:frame@100,10", "0:row@100,12",
                                        "0:row@100,13", "1:frame@100,10", "1:hanging@130,10"}));
    EXPECT_TRUE(row1.added && row2.added && frame.nothing_placed && text1.nothing_placed);
    EXPECT_FALSE(rows.nothing_placed);
    // A row added later is the only thing the next fill of the repeating frame adds.
    lout_instance text3 = text1;
    text3.nothing_placed = 0;
    lout_instance row3 = output(1, nullptr, 0, 2, 20, 1);
    row3.body = &text3;
    row2.next = &row3;
    ASSERT_EQ(panel_set_create(run.rc, 0, nullptr, nullptr, 2, 2, 1, 120, 100, &set), 0u);
    ASSERT_EQ(panel_set_fill(run.rc, set, &rows, 100, 10, nullptr, nullptr), 0u);
    EXPECT_EQ(entries_of(run.rc, set, names), (std::vector<std::string>{"0:text@105,14", "0:row@100,14"}));
    panel_set_free(run.rc, set, 0);
}

// A recycled set is the same set with its layers emptied; a layer it did not have is added.
TEST(PanelSets, ARecycledSetKeepsItsListsAndEmptiesItsLayers)
{
    PageRun run;
    panel_set *set = nullptr;
    int a = 0, b = 0;
    ASSERT_EQ(panel_set_create(run.rc, 0, nullptr, nullptr, 1, 2, 1, 10, 10, &set), 0u);
    ASSERT_EQ(panel_set_add_instance(run.rc, set, 0, &a, &a, nullptr, 0, 0, 20, 1), 0u);
    // An object on a layer the set does not have is not added.
    ASSERT_EQ(panel_set_add_instance(run.rc, set, 1, &b, &b, nullptr, 0, 0, 1, 1), 0u);
    EXPECT_EQ(panels_holding(run.rc, set, &a), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(panels_holding(run.rc, set, &b).empty());
    panel_set *same = set;
    ASSERT_EQ(panel_set_create(run.rc, 0, nullptr, nullptr, 2, 2, 1, 10, 10, &set), 0u);
    EXPECT_EQ(set, same);
    EXPECT_EQ(set->layer_count, 2);
    EXPECT_TRUE(panels_holding(run.rc, set, &a).empty());
    ASSERT_EQ(panel_set_add_instance(run.rc, set, 1, &b, &b, nullptr, 12, 0, 1, 1), 0u);
    EXPECT_EQ(panels_holding(run.rc, set, &b), (std::vector<int32_t>{1}));
    // Locking twice and unlocking twice is the same as once.
    ASSERT_EQ(panelset_lock(run.rc, set), 0u);
    ASSERT_EQ(panelset_lock(run.rc, set), 0u);
    EXPECT_NE(panelset_layer(set, 1, 1), nullptr);
    panelset_unlock(run.rc, set);
    EXPECT_EQ(panelset_layer(set, 1, 1), nullptr);
    panelset_unlock(run.rc, set);
    panel_set_free(run.rc, set, 0);
}

// Instances are texts here; a copy is a new string, released by the set that holds it.
int copies, releases;
const panel_instance_calls text_calls = {
    [](run_context *, const void *instance, void **out) {
        ++copies;
        *out = new std::string(*static_cast<const std::string *>(instance));
        return 0u;
    },
    [](run_context *, void *instance) {
        ++releases;
        delete static_cast<std::string *>(instance);
    },
};

// A held page's copy takes the layers still holding instances that were not refreshed, each
// instance copied and marked refreshed; a copy of that copy has nothing left to take.
TEST(PanelSets, ACopyForAHeldPageTakesTheLayersNotYetRefreshed)
{
    PageRun run;
    copies = releases = 0;
    std::string low = "low", high = "high";
    int tag = 0;
    panel_set *set = nullptr;
    ASSERT_EQ(panel_set_create(run.rc, 0, nullptr, &text_calls, 3, 2, 1, 10, 10, &set), 0u);
    ASSERT_EQ(panel_set_add_instance(run.rc, set, 0, &tag, &low, nullptr, 0, 0, 15, 1), 0u);
    ASSERT_EQ(panel_set_add_instance(run.rc, set, 2, &tag, &high, nullptr, 12, 0, 1, 1), 0u);
    panel_set *held = nullptr;
    ASSERT_EQ(panel_set_copy(run.rc, set, &held), 0u);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->layer_count, 2);  // layer 1 was empty everywhere
    EXPECT_EQ(held->across, 2);
    EXPECT_EQ(copies, 3);             // "low" in both panels, "high" in one
    ASSERT_EQ(panelset_lock(run.rc, held), 0u);
    std::vector<std::tuple<int, int, std::string, int>> seen;
    for (int32_t p = 0; p < 2; ++p)
        for (uint16_t l = 0; l < 2; ++l) {
            const panel_layer *layer = panelset_layer(held, p, l);
            for (int16_t i = 0; i < layer->entries.count; ++i) {
                const panel_entry &e = reinterpret_cast<const panel_entry *>(layer->entries.data)[i];
                EXPECT_NE(e.instance, &low);
                EXPECT_NE(e.instance, &high);
                seen.emplace_back(p, l, *static_cast<std::string *>(e.instance), e.refreshed);
            }
        }
    panelset_unlock(run.rc, held);
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, std::string, int>>{
                        {0, 0, "low", 1}, {1, 0, "low", 1}, {1, 1, "high", 1}}));
    panel_set *again = nullptr;
    ASSERT_EQ(panel_set_copy(run.rc, held, &again), 0u);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(copies, 3);
    panel_set_free(run.rc, held, 1);
    EXPECT_EQ(releases, 3);
    panel_set_free(run.rc, set, 0);
    EXPECT_EQ(releases, 3);
}

uint32_t paint_letter(run_context *, page_buffer *page, const panel_entry *entry, int32_t x, int32_t y, void *user)
{
    auto *order = static_cast<std::string *>(user);
    const char *text = static_cast<const char *>(entry->instance);
    order->push_back(text[0]);
    for (int32_t i = 0; text[i]; ++i)
        if (y >= page->first_row && y < page->end_row && x + i >= page->first_column && x + i < page->end_column)
            page_text_row(page, y)[x + i] = static_cast<unsigned char>(text[i]);
    return 0;
}

// A row with its blank cells as dots.
std::string shown(page_buffer *page, int32_t row)
{
    std::string s = row_text(page, row);
    for (char &c : s)
        if (c == 0 || c == ' ')
            c = '.';
    return s;
}

// Body: layers outermost, so a higher layer covers a lower one in every panel. Margin: panel
// p of the margin is painted at page panel p's origin and cut to the margin's panel.
TEST(PanelSets, CharacterPagesTakeTheBodyLayerByLayerAndTheMarginPanelByPanel)
{
    PageRun run;
    page_buffer *page = run.page(20, 3);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page_set_current(run.rc, page), 0u);
    int tag = 0;
    char high[] = "HH", low[] = "llll", right[] = "rr";
    panel_set *body = nullptr, *margin = nullptr;
    ASSERT_EQ(panel_set_create(run.rc, 0, nullptr, nullptr, 2, 2, 1, 10, 3, &body), 0u);
    ASSERT_EQ(panel_set_add_instance(run.rc, body, 1, &tag, high, nullptr, 2, 0, 2, 1), 0u);
    ASSERT_EQ(panel_set_add_instance(run.rc, body, 0, &tag, low, nullptr, 1, 0, 4, 1), 0u);
    ASSERT_EQ(panel_set_add_instance(run.rc, body, 0, &tag, right, nullptr, 12, 0, 2, 1), 0u);
    std::string order;
    ASSERT_EQ(page_emit_panels(run.rc, body, page, paint_letter, &order), 0u);
    EXPECT_EQ(order, "lrH");
    EXPECT_EQ(shown(page, 0), ".lHHl.......rr......");

    // A margin of two 6 x 2 panels: "m0" at x 4 of the first, "m1" at x 7 (its second); the
    // page's panels start 10 apart, the first margin panel one line down.
    char m0[] = "m0m0m0", m1[] = "m1";
    ASSERT_EQ(panel_set_create(run.rc, 0, nullptr, nullptr, 1, 2, 1, 6, 2, &margin), 0u);
    ASSERT_EQ(panel_set_add_instance(run.rc, margin, 0, &tag, m0, nullptr, 4, 0, 6, 1), 0u);
    ASSERT_EQ(panel_set_add_instance(run.rc, margin, 0, &tag, m1, nullptr, 7, 1, 2, 1), 0u);
    const int32_t origins[2][2] = {{0, 1}, {0, 0}};
    const page_layout_panels layout{origins, 10, 3};
    order.clear();
    ASSERT_EQ(page_emit_panels_tiled(run.rc, margin, page, &layout, paint_letter, &order), 0u);
    // "m0m0m0" starts in margin panel 0 and runs into panel 1, so it is in both: painted at
    // (4, 1) and cut at the panel's end (6), and at (4 - 6 + 10, 0) in the second, where only
    // what falls inside columns 10 to 15 shows; "m1" lands at (7 - 6 + 10, 1).
    EXPECT_EQ(order, "mmm");
    EXPECT_EQ(shown(page, 0), ".lHHl.....m0m0......");
    EXPECT_EQ(shown(page, 1), "....m0.....m1.......");
    EXPECT_EQ(shown(page, 2), "....................");
    EXPECT_EQ(page->first_column, 0);
    EXPECT_EQ(page->end_column, 20);
    // No set: nothing happens.
    EXPECT_EQ(page_emit_panels(run.rc, nullptr, page, paint_letter, &order), 0u);
    EXPECT_EQ(page_emit_panels_tiled(run.rc, nullptr, page, &layout, paint_letter, &order), 0u);
    EXPECT_EQ(order, "mmm");
    panel_set_free(run.rc, body, 0);
    panel_set_free(run.rc, margin, 0);
    page_release(run.rc, page, 0);
    page_destroy(run.rc, page);
}

class BitmapPanelSets : public CountedToolkit {
protected:
    PageRun *run = nullptr;
    fmt_page_context page_context{};
    vg_context *ctx = nullptr;

    void SetUp() override
    {
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        run = new PageRun;
        ctx = &page_context.graphics;
        vg_context_over_toolkit(ctx, toolkit);
        disp_get_method_table(nullptr, &ctx->util.classes, &ctx->class_count);
        page_context.rc = run->rc;
    }
    void TearDown() override
    {
        vgfnde(ctx);
        delete run;
        CountedToolkit::TearDown();
    }
    vg_object *rectangle(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        gob_layout_def def{};
        def.x = x, def.y = y, def.width = width, def.height = height;
        def.look.pen_width = 1;
        vg_object *o = nullptr;
        EXPECT_EQ(rtobj_create_graphics_object(run->rc, 9, &def, 0, &o, ctx), 0u);
        return o;
    }
    static vg_rect bounds(vg_context *ctx, vg_object *o)
    {
        EXPECT_EQ(vg_boxes(ctx, o, 3) & 0xC0000000u, 0u);
        return o->geometric;
    }
};

// A body rectangle across both panels is in each panel's body group (the second a copy of
// its own); the margin's rectangle is moved to its page panel and sits in the panel group
// itself, before the body group.
TEST_F(BitmapPanelSets, PagesTakeTheBodyAsEachPanelsLastMemberAndTheMarginInPlace)
{
    run_context *rc = run->rc;
    page_record *page = nullptr;
    ASSERT_EQ(page_create(rc, ctx, nullptr, 2, 2, 1, 1000, 700, &page), 0u);
    // Each panel's cover only spans it: no edge and no fill of it is ever drawn, so no frame
    // stands round the sheet's edge where no printer reaches.
    for (int k = 0; k < 2; ++k) {
        const auto *panel = reinterpret_cast<vg_group *>(page->groups.panels[k]);
        ASSERT_GE(panel->count, 1);
        const auto *cover = reinterpret_cast<const vg_rectangle_object *>(panel->members[0]);
        EXPECT_EQ(cover->shape.edge_pattern, 255);
        EXPECT_EQ(cover->shape.fill_pattern, 255);
        EXPECT_EQ(cover->shape.line_width, 0);
    }
    panel_set *body = nullptr, *margin = nullptr;
    ASSERT_EQ(panel_set_create(rc, 1, ctx, nullptr, 1, 2, 1, 1000, 700, &body), 0u);
    ASSERT_EQ(panel_set_create(rc, 1, ctx, nullptr, 1, 2, 1, 800, 600, &margin), 0u);
    int tag = 0;
    vg_object *wide = rectangle(900, 100, 200, 50);
    ASSERT_EQ(panel_set_add_instance(rc, body, 0, &tag, &tag, wide, 900, 100, 200, 50), 0u);
    // Without a graphic object nothing is added in bitmap mode.
    ASSERT_EQ(panel_set_add_instance(rc, body, 0, &tag, &tag, nullptr, 0, 0, 10, 10), 0u);
    vg_object *mark = rectangle(810, 10, 20, 20);
    ASSERT_EQ(panel_set_add_instance(rc, margin, 0, &tag, &tag, mark, 810, 10, 20, 20), 0u);
    const page_layout_panels layout{nullptr, 1000, 700};
    ASSERT_EQ(page_add_buffer_objects_offset(rc, ctx, margin, page, &layout), 0u);
    ASSERT_EQ(page_add_buffer_objects(rc, ctx, body, page), 0u);

    auto *first = reinterpret_cast<vg_group *>(page->groups.panels[0]);
    auto *second = reinterpret_cast<vg_group *>(page->groups.panels[1]);
    ASSERT_EQ(first->count, 2);   // cover, body group
    ASSERT_EQ(second->count, 3);  // cover, the margin's mark, body group
    EXPECT_EQ(second->members[1], mark);
    const vg_rect m = bounds(ctx, mark);
    EXPECT_EQ(m.x, 1010);  // 810 + 1 x (1000 - 800)
    EXPECT_EQ(m.y, 10);
    auto *body0 = reinterpret_cast<vg_group *>(first->members[1]);
    auto *body1 = reinterpret_cast<vg_group *>(second->members[2]);
    ASSERT_EQ(body0->count, 1);
    ASSERT_EQ(body1->count, 1);
    EXPECT_EQ(body0->members[0], wide);
    EXPECT_NE(body1->members[0], wide);
    const vg_rect a = bounds(ctx, body0->members[0]), b = bounds(ctx, body1->members[0]);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(page->needs_bounds, 1);

    // The recycled sets hold nothing; a page from them gets empty body groups.
    ASSERT_EQ(panel_set_create(rc, 1, ctx, nullptr, 1, 2, 1, 1000, 700, &body), 0u);
    page_record *next = nullptr;
    ASSERT_EQ(page_create(rc, ctx, nullptr, 2, 2, 1, 1000, 700, &next), 0u);
    ASSERT_EQ(page_add_buffer_objects(rc, ctx, body, next), 0u);
    auto *empty = reinterpret_cast<vg_group *>(reinterpret_cast<vg_group *>(next->groups.panels[1])->members[1]);
    EXPECT_EQ(empty->count, 0);
    panel_set_free(rc, body, 0);
    panel_set_free(rc, margin, 0);
    page_free_objects(rc, ctx, nullptr, page);
    page_free_objects(rc, ctx, nullptr, next);
}

// Objects placed after the page was made go into its panel groups: mode 0 beneath the margin's
// objects (each next one above the one before), mode 1 moved to its page panel among the
// margin's objects below the body group, mode 2 above everything; entries without an output
// instance draw nothing, and no set adds nothing.
TEST_F(BitmapPanelSets, LateObjectsGoBeneathOrAboveTheMarginByMode)
{
    run_context *rc = run->rc;
    page_record *page = nullptr;
    ASSERT_EQ(page_create(rc, ctx, nullptr, 2, 2, 1, 1000, 700, &page), 0u);
    panel_set *margin = nullptr, *body = nullptr;
    ASSERT_EQ(panel_set_create(rc, 1, ctx, nullptr, 1, 2, 1, 800, 600, &margin), 0u);
    ASSERT_EQ(panel_set_create(rc, 1, ctx, nullptr, 1, 2, 1, 1000, 700, &body), 0u);
    int tag = 0;
    vg_object *mark = rectangle(10, 10, 20, 20);
    ASSERT_EQ(panel_set_add_instance(rc, margin, 0, &tag, &tag, mark, 10, 10, 20, 20), 0u);
    const page_layout_panels layout{nullptr, 1000, 700};
    ASSERT_EQ(page_add_buffer_objects_offset(rc, ctx, margin, page, &layout), 0u);
    ASSERT_EQ(page_add_buffer_objects(rc, ctx, body, page), 0u);
    ASSERT_EQ(page_add_instance_objects(rc, ctx, nullptr, page, 0, &layout, nullptr, nullptr), 0u);

    struct Late {
        std::function<vg_object *(int32_t, int32_t)> rectangle;
        std::vector<vg_object *> made;
        static uint32_t make(run_context *, const panel_entry *, int32_t x, int32_t y, void *user, vg_object **out)
        {
            auto *late = static_cast<Late *>(user);
            *out = late->rectangle(x, y);
            late->made.push_back(*out);
            return 0;
        }
    } late{[this](int32_t x, int32_t y) { return rectangle(x, y, 5, 5); }, {}};
    auto entries = [&](int32_t count, int32_t x) {
        panel_set *set = nullptr;
        EXPECT_EQ(panel_set_create(rc, 0, nullptr, nullptr, 1, 2, 1, 800, 600, &set), 0u);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(panel_set_add_instance(rc, set, 0, &tag, &tag, nullptr, x + i, 20, 5, 5), 0u);
        EXPECT_EQ(panel_set_add_instance(rc, set, 0, &tag, nullptr, nullptr, x, 30, 5, 5), 0u);
        return set;
    };
    panel_set *below = entries(2, 100), *among = entries(1, 200), *above = entries(1, 300);
    ASSERT_EQ(page_add_instance_objects(rc, ctx, below, page, 0, &layout, Late::make, &late), 0u);
    ASSERT_EQ(page_add_instance_objects(rc, ctx, among, page, 1, &layout, Late::make, &late), 0u);
    ASSERT_EQ(page_add_instance_objects(rc, ctx, above, page, 2, &layout, Late::make, &late), 0u);
    ASSERT_EQ(late.made.size(), 4u);
    auto *first = reinterpret_cast<vg_group *>(page->groups.panels[0]);
    // cover, two beneath, the margin's mark, the margin's late one, body group, the one above
    ASSERT_EQ(first->count, 7);
    EXPECT_EQ(first->members[1], late.made[0]);
    EXPECT_EQ(first->members[2], late.made[1]);
    EXPECT_EQ(first->members[3], mark);
    EXPECT_EQ(first->members[4], late.made[2]);
    EXPECT_EQ(first->members[6], late.made[3]);
    EXPECT_EQ(bounds(ctx, late.made[0]).x, 100);
    EXPECT_EQ(bounds(ctx, late.made[1]).x, 101);
    panel_set_free(rc, below, 0);
    panel_set_free(rc, among, 0);
    panel_set_free(rc, above, 0);
    panel_set_free(rc, body, 0);
    panel_set_free(rc, margin, 0);
    page_free_objects(rc, ctx, nullptr, page);
}

} // namespace
