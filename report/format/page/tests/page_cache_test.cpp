// The page cache of bitmap runs: pages pushed out of the resident list are stored in virtual
// memory and come back with the same objects. The test build keeps one resident page, so
// every page switch stores and loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counted_toolkit.h"
#include "field_text.h"
#include "graphics_classes.h"
#include "layout_graphics.h"
#include "page_cache.h"
#include "page_fixture.h"

namespace {

class PageCache : public CountedToolkit {
protected:
    PageRun *run = nullptr;
    fmt_page_context page_context{};
    vg_context *ctx = nullptr;
    page_cache *cache = nullptr;
    std::vector<fmt_page *> pages, owned;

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
        ASSERT_EQ(page_cache_create(run->rc, ctx, 640, &cache), 0u);
    }
    void TearDown() override
    {
        if (cache) {
            std::vector<fmt_page *> list = pages;
            page_flush_pages(cache, list.data(), int32_t(list.size()), int32_t(list.size()), 1);
            page_cache_destroy(cache);
        }
        for (fmt_page *p : owned) {
            delete[] p->panels;
            delete p;
        }
        vgfnde(ctx);
        delete run;
        CountedToolkit::TearDown();
    }

    // A page of two panels: rectangles placed by the page number and a field text.
    fmt_page *make_page(int number, int rectangles = 2)
    {
        auto *page = new fmt_page{};
        page->panel_count = 2;
        page->panels = new vg_object *[2]();
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(gob_create_base_object(ctx, 0, VG_CLASS_GROUP, &page->panels[p]), 0u);
            for (int r = 0; r < rectangles; ++r) {
                gob_layout_def def{};
                def.x = number * 1000 + r;
                def.y = p * 500;
                def.width = 300;
                def.height = 200;
                def.look.pen_width = number;
                vg_object *rect = nullptr;
                EXPECT_EQ(rtobj_create_graphics_object(run->rc, 9, &def, 0, &rect, ctx), 0u);
                vgogsa(ctx, page->panels[p], &rect, 1, 0);
            }
            vgoh_record t{};
            t.base.mask = 0x80;
            t.base.cls = FMT_CLASS_YMFVT;
            vg_object *text = nullptr;
            EXPECT_EQ(vg_create(ctx, &text, &t) & 0xC0000000u, 0u);
            std::string value = "Page " + std::to_string(number) + " panel " + std::to_string(p);
            ymfvt_set_simple_text(ctx, reinterpret_cast<ymfvt_object *>(text), value.c_str(), 1, -100, 900);
            vgogsa(ctx, page->panels[p], &text, 1, 0);
        }
        pages.push_back(page);
        owned.push_back(page);
        EXPECT_EQ(page_mark_resident(cache, page), 0u);
        return page;
    }

    // What a page shows: every object's class and place, and the texts; a group nested in a
    // panel shows its members in braces.
    std::string picture(fmt_page *page)
    {
        std::string out;
        for (int p = 0; p < page->panel_count; ++p)
            out += members_of(page->panels[p]) + "|";
        return out;
    }
    std::string members_of(vg_object *group)
    {
        std::string out;
        vg_object **members = nullptr;
        int32_t count = 0;
        EXPECT_LT(gob_get_group_children(run->rc, ctx, group, &members, &count), 0xC0000000u);
        for (int32_t i = 0; i < count; ++i) {
            vg_object *o = members[i];
            if (o->cls == VG_CLASS_RECTANGLE) {
                const vg_rect &b = reinterpret_cast<vg_rectangle_object *>(o)->box;
                out += "rect " + std::to_string(b.x) + "," + std::to_string(b.y) + " w" +
                       std::to_string(reinterpret_cast<vg_shape *>(o)->line_width) + ";";
            } else if (o->cls == FMT_CLASS_YMFVT) {
                out += std::string("text ") + reinterpret_cast<ymfvt_object *>(o)->simple_text + ";";
            } else if (o->cls == VG_CLASS_GROUP) {
                out += "{" + members_of(o) + "}";
            }
        }
        rmem_free(run->rc, members);
        return out;
    }
};

}  // namespace

TEST_F(PageCache, EveryPushedOutPageComesBackWithTheSameObjects)
{
    std::vector<std::string> shown;
    for (int n = 1; n <= 5; ++n) {
        fmt_page *page = make_page(n);
        shown.push_back(picture(page));
    }
    EXPECT_EQ(cache->slot_count, 1);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(pages[n]->panels[0], nullptr) << n;  // pushed out
        EXPECT_GT(pages[n]->block_count, 0u) << n;
    }
    for (int pass = 0; pass < 2; ++pass)
        for (int n : {2, 0, 4, 1, 3}) {
            ASSERT_EQ(page_touch_cached(cache, 0, pages[n]), 0u);
            EXPECT_EQ(cache->resident[0], pages[n]);
            EXPECT_EQ(picture(pages[n]), shown[n]) << n;
        }
    EXPECT_EQ(shown[2], "rect 3000,0 w3;rect 3001,0 w3;text Page 3 panel 0;|"
                        "rect 3000,500 w3;rect 3001,500 w3;text Page 3 panel 1;|");
}

TEST_F(PageCache, TouchingTheFirstPageOnlyMarksItDirty)
{
    fmt_page *page = make_page(1);
    page->dirty = 0;
    vg_object *panel = page->panels[0];
    ASSERT_EQ(page_touch_cached(cache, 1, page), 0u);
    EXPECT_EQ(page->panels[0], panel);
    EXPECT_EQ(page->dirty, 1);
    EXPECT_EQ(page->loaded, 0);
}

TEST_F(PageCache, CleanPagesAreNotWrittenAgain)
{
    fmt_page *first = make_page(1);
    make_page(2);
    ASSERT_EQ(page_touch_cached(cache, 0, first), 0u);
    page_storage_node *stored = first->first;
    ASSERT_NE(stored, nullptr);
    make_page(3);  // pushes the clean first page out
    EXPECT_EQ(first->first, stored);
    ASSERT_EQ(page_touch_cached(cache, 1, first), 0u);
    make_page(4);  // now it changed: written again
    EXPECT_NE(first->first, nullptr);
    ASSERT_EQ(page_touch_cached(cache, 0, first), 0u);
    EXPECT_EQ(picture(first).substr(0, 14), "rect 1000,0 w1");
}

TEST_F(PageCache, LargePagesSpanSeveralShrunkBlocksAndFlushedSlotsFillFirst)
{
    fmt_page *big = make_page(1, 60);
    std::string shown = picture(big);
    make_page(2);
    ASSERT_GT(big->block_count, 1u);
    EXPECT_LT(big->current->size, cache->block_size);
    ASSERT_EQ(page_touch_cached(cache, 0, big), 0u);
    EXPECT_EQ(picture(big), shown);

    ASSERT_EQ(page_flush_pages(cache, pages.data(), int32_t(pages.size()), 1, 1), 0u);
    EXPECT_EQ(cache->resident[0], nullptr);
    fmt_page *next = make_page(3);
    EXPECT_EQ(cache->resident[0], next);
    EXPECT_NE(pages[1]->block_count, 0u);
}

TEST_F(PageCache, FiveHundredPagesKeepTheObjectMemoryFlat)
{
    int live_at_ten = 0;
    for (int n = 1; n <= 500; ++n) {
        make_page(n);
        if (n == 10)
            live_at_ten = counter.live;
    }
    // Only the resident pages hold graphic objects; the others live in the page file.
    EXPECT_EQ(counter.live, live_at_ten);
    ASSERT_EQ(page_touch_cached(cache, 0, pages[137]), 0u);
    EXPECT_EQ(picture(pages[137]).substr(0, 19), "rect 138000,0 w138;");
    EXPECT_EQ(counter.live, live_at_ten);
}

// A body page keeps its body objects in a group of their own inside the panel group, as the
// report run builds it. Drawing moves each panel to the origin and back without marking the
// page changed; the nested group must come back whole on every load, not only the first.
TEST_F(PageCache, GroupsNestedInAPanelComeBackOnEveryLoad)
{
    std::vector<std::string> shown;
    for (int n = 1; n <= 3; ++n) {
        fmt_page *page = make_page(n, 1);
        for (int p = 0; p < page->panel_count; ++p) {
            vgog_record g{};
            g.base.mask = 0x80 | 0x800 | 0x1000;
            g.base.cls = VG_CLASS_GROUP;
            g.base.flag[3] = g.base.flag[4] = 1;
            vg_object *body = nullptr;
            ASSERT_EQ(vg_create(ctx, &body, &g) & 0xC0000000u, 0u);
            ASSERT_EQ(vgogsa(ctx, page->panels[p], &body, 1, 0) & 0xC0000000u, 0u);
            vgoh_record t{};
            t.base.mask = 0x80;
            t.base.cls = FMT_CLASS_YMFVT;
            vg_object *text = nullptr;
            ASSERT_EQ(vg_create(ctx, &text, &t) & 0xC0000000u, 0u);
            const std::string value = "Body " + std::to_string(n);
            ymfvt_set_simple_text(ctx, reinterpret_cast<ymfvt_object *>(text), value.c_str(), 1, -100, 900);
            ASSERT_EQ(vgogsa(ctx, body, &text, 1, 0) & 0xC0000000u, 0u);
        }
        shown.push_back(picture(page));
    }
    EXPECT_EQ(shown[1], "rect 2000,0 w2;text Page 2 panel 0;{text Body 2;}|"
                        "rect 2000,500 w2;text Page 2 panel 1;{text Body 2;}|");
    for (int copy = 0; copy < 3; ++copy)
        for (int n = 0; n < 3; ++n) {
            ASSERT_EQ(page_touch_cached(cache, 0, pages[n]), 0u);
            EXPECT_EQ(picture(pages[n]), shown[n]) << "copy " << copy << " page " << n;
            for (int p = 0; p < pages[n]->panel_count; ++p) {
                const vg_point there{-1000, -500}, back{1000, 500};
                ASSERT_EQ(vg_move(ctx, pages[n]->panels[p], &there) & 0xC0000000u, 0u);
                ASSERT_EQ(vg_boxes(ctx, pages[n]->panels[p], 3) & 0xC0000000u, 0u);
                ASSERT_EQ(vg_move(ctx, pages[n]->panels[p], &back) & 0xC0000000u, 0u);
            }
        }
}
