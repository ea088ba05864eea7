// The previewer's side of bitmap pages: every panel drawn (a page the cache stored away is
// brought back first), buttons listed, frames of embedded objects found strictly inside, and
// the display images of the previous page released when the next page does not use them.
#include "page_preview.h"
#include "run_context.h"

#include "ca_list.h"
#include "counted_toolkit.h"
#include "graphics_classes.h"
#include "mm_image.h"
#include "temporary_folder.h"
#include "ui_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Exercises page drawing, object listing, hit testing and image release with a drawing table that
// counts calls instead of painting, so the tests judge by numbers of calls and by pointers. The
// fixture creates a run context and prepares the vg_context that lives inside a page context;
// rectangles from its helper go into the panel groups of page records. The callbacks share one
// counter, which a test must set to zero before each drawing it measures. Teardown finishes the vg
// context before the run context and the toolkit.
int surface_calls;
// The entries are matched to the table's members by position alone, so their order is fixed.
// Captureless lambdas convert to plain function pointers, which is why the counter is at namespace
// scope. The ninth entry must return a value, so it gives 1 and counts nothing.
const vgu_toolkit_drawing counting = {
    [](ut_context *, int16_t, int16_t) { ++surface_calls; },
    [](ut_context *, int16_t, int16_t, int16_t, int16_t) { ++surface_calls; },
    [](ut_context *, uint32_t, int16_t, int16_t, int16_t, int16_t, int16_t, int32_t) { ++surface_calls; },
    [](ut_context *, const vg_view_point *, int32_t) { ++surface_calls; },
    [](ut_context *, const vg_view_point *, int32_t) { ++surface_calls; },
    [](ut_context *, const vg_view_point *, int32_t) { ++surface_calls; },
    [](ut_context *, const int16_t *) { ++surface_calls; },
    [](ut_context *, const int16_t *) { ++surface_calls; },
    [](ut_context *) { return int16_t(1); },
    [](ut_context *, const int16_t *, int16_t, int16_t) { ++surface_calls; },
    [](ut_context *, const int16_t *, int16_t, int16_t) { ++surface_calls; },
    [](ut_context *, const int16_t *) { ++surface_calls; },
    [](ut_context *, const int16_t *) { ++surface_calls; },
    [](ut_context *, uint32_t, const int16_t *, int16_t, int32_t) { ++surface_calls; },
    [](ut_context *, const char *const *, const int32_t *, ui_font *const *, int32_t, int16_t, int16_t, int32_t) {
        ++surface_calls;
    },
};

class PagePreview : public CountedToolkit {
protected:
    void SetUp() override
    {
        CountedToolkit::SetUp();
        // An ASSERT in the base SetUp returns from that function only, so without this check the
        // code below would go on with a toolkit that failed to open.
        if (HasFatalFailure())
            return;
        // The final 1 overwrites a value left by an earlier test, since every test has a fixture,
        // and so a folder, of its own.
        setenv("TARVEX25_TMP", folder.str().c_str(), 1);
        rc = run_context_create(2);
        ASSERT_NE(rc, nullptr);
        vg_context &c = page.graphics;
        vg_context_over_toolkit(&c, toolkit);
        disp_get_method_table(nullptr, &c.util.classes, &c.class_count);
        c.util.drawing = &counting;
    }
    void TearDown() override
    {
        vgagde(ctx);
        vgfnde(ctx);
        // TearDown also runs after a fatal failure in SetUp, when rc may still be null.
        if (rc)
            run_context_destroy(rc);
        CountedToolkit::TearDown();
    }
    // Returns a value, so it can only use EXPECT; a failed creation is reported and the caller
    // receives whatever is in o, null at the start. Only the top two bits of a status count as
    // failure here; lower bits are let through.
    vg_object *rectangle(uint8_t cls, const vg_rect &box)
    {
        vgor_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = cls;
        r.header.mask = 0x4 | 0x80;
        r.header.edge_pattern = 1;
        r.header.fill_pattern = 255;
        r.mask = 0x1;
        r.box = box;
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(ctx, &o, &r) & 0xC0000000u, 0u);
        return o;
    }
    // Needs a panel group that is in memory. A failed ASSERT leaves this helper only, and the
    // calling test carries on.
    void add(page_record *p, int32_t panel, vg_object *o)
    {
        ASSERT_EQ(vgogsa(ctx, p->groups.panels[panel], &o, 1, 0) & 0xC0000000u, 0u);
    }

    // As a member it is destroyed after TearDown has run, so the run context is gone before the
    // folder is.
    TemporaryFolder folder{"quendal-page-preview"};
    run_context *rc = nullptr;
    fmt_page_context page{};
    vg_context *ctx = &page.graphics;
    // One to one scaling without offsets: boxes, clips and drawn coordinates are all in the same
    // units.
    const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
};

TEST_F(PagePreview, EveryPanelIsDrawnAndAStoredPageIsBroughtBack)
{
    page_cache *cache = nullptr;
    ASSERT_EQ(page_cache_create(rc, ctx, 64, &cache), 0u);
    page_record *first = nullptr, *second = nullptr;
    ASSERT_EQ(page_create(rc, ctx, cache, 2, 2, 1, 1000, 700, &first), 0u);
    add(first, 0, rectangle(VG_CLASS_RECTANGLE, {100, 100, 300, 200}));
    // Coordinates run across the whole page and do not start again in each panel: the second panel
    // begins at 1000, so 1100 lies 100 inside it.
    add(first, 1, rectangle(VG_CLASS_RECTANGLE, {1100, 100, 300, 200}));
    // The test build keeps one page in memory: the second page stores the first away.
    ASSERT_EQ(page_create(rc, ctx, cache, 2, 1, 1, 1000, 700, &second), 0u);
    // The null entry shows that the groups have left memory. Object pointers taken before this
    // point must not be used again; the panels are read afresh from the record after the drawing.
    EXPECT_EQ(first->groups.panels[0], nullptr);

    const vg_rect clip{0, 0, 2000, 700};
    vg_status status = 0;
    surface_calls = 0;
    // The return value and the status are separate results, and both must be zero.
    ASSERT_EQ(page_draw_groups(rc, ctx, cache, first, &clip, &identity, &status), 0u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(first->needs_bounds, 0);
    ASSERT_NE(first->groups.panels[0], nullptr);
    EXPECT_EQ(reinterpret_cast<vg_group *>(first->groups.panels[1])->count, 2);  // cover and rectangle
    // The number of calls for the whole page is kept only as a yardstick; how many calls one
    // rectangle takes is left open.
    const int both = surface_calls;
    EXPECT_GT(both, 0);
    // Only the second panel's rectangle lies in this clip.
    surface_calls = 0;
    const vg_rect right{1000, 0, 1000, 700};
    ASSERT_EQ(page_draw_groups(rc, ctx, cache, first, &right, &identity, &status), 0u);
    // More than zero shows that the right panel was drawn, fewer than before that the left
    // rectangle was skipped.
    EXPECT_GT(surface_calls, 0);
    EXPECT_LT(surface_calls, both);

    page_free_objects(rc, ctx, cache, second);
    page_free_objects(rc, ctx, cache, first);
    page_cache_destroy(cache);
}

TEST_F(PagePreview, ButtonsAreListedAndFramesFoundStrictlyInside)
{
    page_record *p = nullptr;
    ASSERT_EQ(page_create(rc, ctx, nullptr, 2, 1, 1, 10000, 7000, &p), 0u);
    // The frame is built from a plain rectangle record with another class, and covers x 100 to
    // 1100 and y 100 to 600.
    vg_object *frame = rectangle(FMT_CLASS_YMBLL, {100, 100, 1000, 500});
    add(p, 0, frame);
    vgot_record b{};
    b.header.base.mask = 0x80;
    b.header.base.cls = FMT_CLASS_YMBLY;
    vg_object *buttons[2] = {};
    for (vg_object *&button : buttons)
        ASSERT_EQ(vg_create(ctx, &button, &b) & 0xC0000000u, 0u);
    vgog_record g{};
    g.base.mask = 0x80;
    g.base.cls = VG_CLASS_GROUP;
    // The second button sits one group deeper, so the listing finds it only by descending into
    // nested groups.
    vg_object *nested = nullptr;
    ASSERT_EQ(vg_create(ctx, &nested, &g) & 0xC0000000u, 0u);
    ASSERT_EQ(vgogsa(ctx, nested, &buttons[1], 1, 0) & 0xC0000000u, 0u);
    add(p, 0, buttons[0]);
    add(p, 0, nested);

    ca_list *list = nullptr;
    ASSERT_EQ(page_collect_objects(rc, ctx, nullptr, p, &list), 0u);
    // Fatal on a mismatch, because items 0 and 1 are read next. The count of two also shows that
    // the frame and the groups are not listed.
    ASSERT_EQ(calpnitems(rc->ca, list), 2);
    EXPECT_EQ(reinterpret_cast<vg_object *>(calpitem(rc->ca, list, 0)), buttons[0]);
    EXPECT_EQ(reinterpret_cast<vg_object *>(calpitem(rc->ca, list, 1)), buttons[1]);
    calpdestroy(rc->ca, list);

    // Points on an edge miss: x 100 is the left edge, x 1100 the right and y 600 the bottom, while
    // (101, 101) is just inside the corner. A miss is still a successful call and is told by a
    // null result.
    struct Case {
        vg_point point;
        bool hit;
    } cases[] = {{{500, 300}, true}, {{101, 101}, true}, {{100, 300}, false}, {{1100, 300}, false}, {{500, 600}, false}};
    for (const Case &c : cases) {
        vg_object *found = nullptr;
        ASSERT_EQ(page_hit_test(rc, ctx, nullptr, p, &c.point, &found), 0u);
        EXPECT_EQ(found, c.hit ? frame : nullptr) << c.point.x << "," << c.point.y;
    }
    page_free_objects(rc, ctx, nullptr, p);
}

TEST_F(PagePreview, ImagesTheNextPageDoesNotUseAreReleased)
{
    ui_image_layer_start layer{};
    ASSERT_EQ(uiimlst(toolkit, &layer), 0);
    ASSERT_EQ(mmoist(toolkit, nullptr), 0);
    const std::string tif = folder.file("picture.tif");
    ASSERT_EQ(std::system(("convert -size 8x6 gradient:red-blue -depth 8 -type TrueColor '" + tif + "'").c_str()), 0);
    uint16_t ids[2] = {};
    // The same file is read twice, giving two sources and two different ids.
    for (uint16_t &id : ids) {
        mmoi_read_request read{};
        read.mask = MMOI_RQ_VALID;
        read.storage.kind = MMRP_FILE;
        read.storage.u.path.text = const_cast<char *>(tif.c_str());
        read.storage.u.path.length = -1;
        ui_image_source *source = mmoisc(toolkit, &read);
        ASSERT_NE(source, nullptr);
        id = 999;
        void *back = nullptr;
        ASSERT_EQ(vgoicv(ctx, source, &back, &id, 1), 0u);
        ui_rendered_image_desc desc{};
        desc.mask = 0x1;
        desc.source = static_cast<ui_image_source *>(ctx->images->entries[id]->image);
        // The counting table renders no picture, so a rendering is put in by hand to give the
        // release something to work on.
        ctx->images->entries[id]->renderings[0].rendering = uiimrc(toolkit, &desc);
        ASSERT_NE(ctx->images->entries[id]->renderings[0].rendering, nullptr);
    }
    ASSERT_NE(ids[0], ids[1]);
    // These records live on the stack and carry nothing but their id lists, which are local
    // arrays, so neither record is passed to page_free_objects.
    page_record previous{}, next{};
    uint16_t both[2] = {ids[0], ids[1]}, second_only[1] = {ids[1]};
    previous.image_ids = both;
    previous.image_count = 2;
    next.image_ids = second_only;
    next.image_count = 1;
    page_reload_images(rc, ctx, &next, &previous);
    EXPECT_EQ(ctx->images->entries[ids[0]]->renderings[0].rendering, nullptr);
    EXPECT_NE(ctx->images->entries[ids[1]]->renderings[0].rendering, nullptr);
    // The first image is drawn again later: nothing is left to release twice.
    page_reload_images(rc, ctx, &next, &previous);
    // The kept rendering is destroyed here and its pointer cleared, so that no later step meets a
    // pointer to a destroyed image. The layers then close in the reverse order of their start.
    uiimrd(toolkit, static_cast<ui_rendered_image *>(ctx->images->entries[ids[1]]->renderings[0].rendering));
    ctx->images->entries[ids[1]]->renderings[0].rendering = nullptr;
    vgagde(ctx);
    mmoisd(toolkit);
    uiimlsh(toolkit);
}

}  // namespace
