// Layout objects as graphic objects: the class of each instance kind with its geometry by
// the point-block rule and its look, drawing groups made alone, and the group helpers.
#include <gtest/gtest.h>

#include "counted_toolkit.h"
#include "graphics_classes.h"
#include "layout_graphics.h"
#include "page_fixture.h"

namespace {

class LayoutGraphics : public CountedToolkit {
protected:
    PageRun *run = nullptr;
    fmt_page_context page{};

    void SetUp() override
    {
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        run = new PageRun;
        vg_context &ctx = page.graphics;
        vg_context_over_toolkit(&ctx, toolkit);
        disp_get_method_table(nullptr, &ctx.util.classes, &ctx.class_count);
        page.rc = run->rc;
    }
    void TearDown() override
    {
        vgfnde(&page.graphics);
        delete run;
        CountedToolkit::TearDown();
    }
    vg_object *create(int32_t kind, const gob_layout_def &def)
    {
        vg_object *o = nullptr;
        EXPECT_EQ(rtobj_create_graphics_object(run->rc, kind, &def, 77, &o, &page.graphics), 0u) << kind;
        return o;
    }
    void destroy(vg_object *o) { page.graphics.util.classes[o->cls].de(&page.graphics, o); }
};

gob_layout_def look_of(int32_t pen)
{
    gob_layout_def d{};
    d.x = 100;
    d.y = 200;
    d.width = 3000;
    d.height = 1500;
    d.look = {pen, 1, 2, 3, 4, 5, 6, 0, 0, 32, 0x3F};
    return d;
}

}  // namespace

TEST_F(LayoutGraphics, InstanceKindsMakeTheirClassesWithGeometryAndLook)
{
    const int32_t rect_points[] = {10, 20, 300, 400};
    gob_layout_def rect = look_of(113);
    rect.num_points = 2;
    rect.points = rect_points;
    vg_object *r = create(9, rect);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cls, VG_CLASS_RECTANGLE);
    EXPECT_EQ(r->application_handle, 77u);
    auto *box = &reinterpret_cast<vg_rectangle_object *>(r)->box;
    EXPECT_EQ((std::vector<int32_t>{box->x, box->y, box->width, box->height}), (std::vector<int32_t>{10, 20, 300, 400}));
    auto *shape = reinterpret_cast<vg_shape *>(r);
    EXPECT_EQ(shape->line_width, 113);
    EXPECT_EQ(shape->fill_pattern, 6);
    int32_t bounds[4];
    ASSERT_LT(gob_get_bounds(&page.graphics, r, bounds), 0xC0000000u);
    EXPECT_EQ(bounds[2], 300);
    destroy(r);

    gob_layout_def plain = look_of(0);  // NUM_POINTS other than 2: X, Y, WD, HT
    vg_object *p = create(9, plain);
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(p)->box.width, 3000);
    destroy(p);

    const int32_t line_points[] = {0, 0, 5000, 2500};
    gob_layout_def line = look_of(20);
    line.num_points = 2;
    line.points = line_points;
    vg_object *l = create(7, line);
    EXPECT_EQ(l->cls, VG_CLASS_LINE);
    destroy(l);

    const int32_t polygon_points[] = {0, 0, 100, 0, 100, 100};
    gob_layout_def polygon = look_of(20);
    polygon.num_points = 3;
    polygon.points = polygon_points;
    polygon.close = 1;
    vg_object *g = create(8, polygon);
    EXPECT_EQ(g->cls, VG_CLASS_POLYGON);
    EXPECT_EQ(reinterpret_cast<vg_polygon_object *>(g)->count, 3u);
    destroy(g);

    const int32_t corners[] = {400, 300};
    gob_layout_def oval = look_of(20);
    oval.points = corners;
    vg_object *o = create(10, oval);
    EXPECT_EQ(o->cls, VG_CLASS_OVAL);
    destroy(o);

    for (int32_t kind : {0, 5, 16, 18}) {
        vg_object *none = reinterpret_cast<vg_object *>(1);
        EXPECT_EQ(rtobj_create_graphics_object(run->rc, kind, &plain, 0, &none, &page.graphics), 0u);
        EXPECT_EQ(none, nullptr);
    }
}

TEST_F(LayoutGraphics, ADrawingGroupIsAGroupWithoutOvalSettings)
{
    // Made alone, so that writing an oval's settings into it would show under the sanitizer.
    const int32_t corners[] = {400, 300};
    gob_layout_def def = look_of(20);
    def.points = corners;
    vg_object *group = create(11, def);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->cls, VG_CLASS_GROUP);
    vg_object **members = nullptr;
    int32_t count = -1;
    ASSERT_LT(gob_get_group_children(run->rc, &page.graphics, group, &members, &count), 0xC0000000u);
    EXPECT_EQ(members, nullptr);
    EXPECT_EQ(count, 0);
    destroy(group);
}

TEST_F(LayoutGraphics, SubtreesCollectEveryObjectUnderAGroup)
{
    gob_layout_def def = look_of(1);
    vg_object *outer = create(11, def), *inner = create(11, def);
    vg_object *a = create(9, def), *b = create(9, def), *c = create(10, def);
    vg_object *first[] = {a, inner};
    vg_object *second[] = {b, c};
    ASSERT_LT(vgogsa(&page.graphics, inner, second, 2, 0), 0xC0000000u);
    ASSERT_LT(vgogsa(&page.graphics, outer, first, 2, 0), 0xC0000000u);
    vg_object **all = nullptr;
    int32_t count = 0;
    ASSERT_LT(gob_collect_subtree_objects(run->rc, &page.graphics, outer, 0, &all, &count), 0xC0000000u);
    ASSERT_EQ(count, 4);
    EXPECT_EQ((std::vector<vg_object *>(all, all + count)), (std::vector<vg_object *>{a, inner, b, c}));
    rmem_free(run->rc, all);
    vg_object *child = nullptr;
    ASSERT_LT(gob_get_group_child(run->rc, &page.graphics, inner, 1, &child), 0xC0000000u);
    EXPECT_EQ(child, c);
    destroy(outer);
}

TEST_F(LayoutGraphics, DisplayMemoryEntriesNeverAskForNothing)
{
    void *block = nullptr;
    ASSERT_EQ(gctx_mem_alloc(run->rc, &block, 0), 0u);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(gctx_mem_realloc(run->rc, &block, block, 64), 0u);
    gctx_mem_free(run->rc, block);
    gctx_mem_free(run->rc, nullptr);
}

// The graphics library grows a block into an empty out slot: the contents come along and the
// old block is the one grown.
TEST_F(LayoutGraphics, DisplayMemoryGrowsTheBlockGivenIntoAnEmptySlot)
{
    void *block = nullptr;
    ASSERT_EQ(gctx_mem_alloc(run->rc, &block, 2 * sizeof(int32_t)), 0u);
    static_cast<int32_t *>(block)[0] = 11;
    static_cast<int32_t *>(block)[1] = 22;
    void *grown = nullptr;
    ASSERT_EQ(gctx_mem_realloc(run->rc, &grown, block, 64 * sizeof(int32_t)), 0u);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(static_cast<int32_t *>(grown)[0], 11);
    EXPECT_EQ(static_cast<int32_t *>(grown)[1], 22);
    gctx_mem_free(run->rc, grown);
}
