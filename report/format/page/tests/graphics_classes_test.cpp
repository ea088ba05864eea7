// The formatter class table: its rows against the graphics system's, the draw dispatch to
// the PDF writer, the HTML writer or the graphics system, and the extra parts of ymbll and
// ymbly carried through copies and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "counted_toolkit.h"
#include "graphics_classes.h"

namespace {

// Counts what the graphics system's own drawing hands to the surface.
int surface_calls;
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

class FormatterClasses : public CountedToolkit {
protected:
    fmt_page_context page{};
    fmt_writer_slots writers{};
    int pdf_writer = 0, html_writer = 0;

    void SetUp() override
    {
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        vg_context &ctx = page.graphics;
        ctx.util.toolkit = toolkit;
        ctx.util.allocate = [](void *u, void **out, size_t n) { return vgmemvm(static_cast<ut_context *>(u), out, n); };
        ctx.util.reallocate = [](void *u, void **p, void *, size_t n) {
            return vgmemvr(static_cast<ut_context *>(u), p, n);
        };
        ctx.util.release = [](void *u, void *b) { vgmemvf(static_cast<ut_context *>(u), b); };
        ctx.util.user_data = toolkit;
        vg_context_defaults(&ctx);
        ctx.util.classes = fmt_class_table();
        ctx.util.drawing = &counting;
        ctx.class_count = FMT_CLASS_COUNT;
        fmt_writer_calls_clear();
    }
    void TearDown() override
    {
        vgfnde(&page.graphics);
        CountedToolkit::TearDown();
    }

    vg_object *rectangle(uint8_t cls)
    {
        vgor_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = cls;
        r.mask = 0x1;
        r.box = {100, 200, 3000, 1500};
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(&page.graphics, &o, &r) & 0xC0000000u, 0u);
        return o;
    }
    std::string draw(vg_object *o, bool pdf, bool html, bool run = true)
    {
        writers.pdf = pdf ? &pdf_writer : nullptr;
        writers.html = html ? &html_writer : nullptr;
        page.writers = run ? &writers : nullptr;
        fmt_writer_calls_clear();
        surface_calls = 0;
        const vg_rect area{0, 0, 100000, 100000};
        const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
        EXPECT_LT(vg_draw(&page.graphics, o, &area, &identity), 0xC0000000u);
        std::string calls = fmt_writer_calls();
        return surface_calls ? calls + "surface\n" : calls;
    }
};

}  // namespace

TEST_F(FormatterClasses, RowsAreTheGraphicsSystemsWithDrawEntriesOfTheirOwn)
{
    const vg_class *table = fmt_class_table();
    for (int r = 0; r < FMT_CLASS_COUNT; ++r) {
        EXPECT_STREQ(table[r].name, fmt_class_rows[r].name) << r;
        EXPECT_EQ(table[r].parent_and_id & 0xFF, fmt_class_rows[r].parent) << r;
        EXPECT_EQ((table[r].parent_and_id >> 8) & 0xFF, fmt_class_rows[r].id) << r;
        EXPECT_EQ(table[r].stored_size, fmt_class_rows[r].stream_size) << r;
        EXPECT_EQ(table[r].reserved, 0u) << r;
    }
    for (int r = 0; r < VG_CLASS_COUNT; ++r) {
        EXPECT_EQ(table[r].cr, hfkast[r].cr) << r;
        EXPECT_EQ(table[r].cn, hfkast[r].cn) << r;
        EXPECT_EQ(table[r].bb, hfkast[r].bb) << r;
        EXPECT_EQ(table[r].parent_and_id, hfkast[r].parent_and_id) << r;
        if (r < VG_CLASS_GROUP)
            EXPECT_EQ(table[r].dr, nullptr) << r;
        else
            EXPECT_NE(table[r].dr, hfkast[r].dr) << r;
    }
    EXPECT_EQ(table[FMT_CLASS_YMBLL].cn, ymbll_convert);
    EXPECT_EQ(table[FMT_CLASS_YMBLL].ro, nullptr);
    EXPECT_EQ(table[FMT_CLASS_YMBLL].mv, hfkast[VG_CLASS_RECTANGLE].mv);
    EXPECT_EQ(table[FMT_CLASS_YMBLY].cr, ymbly_create);
    EXPECT_EQ(table[FMT_CLASS_YMBLY].ro, nullptr);
    EXPECT_EQ(table[FMT_CLASS_YMBLY].mp, hfkast[VG_CLASS_HEADER].mp);
}

TEST_F(FormatterClasses, DrawingGoesToThePdfWriterFirstThenHtmlThenTheGraphicsSystem)
{
    vg_object *rect = rectangle(VG_CLASS_RECTANGLE);
    vg_object *frame = rectangle(FMT_CLASS_YMBLL);
    ASSERT_NE(rect, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(draw(rect, true, true), "pdf_draw_rect vgor\n");
    EXPECT_EQ(draw(rect, false, true), "html_draw_rect vgor\n");
    EXPECT_EQ(draw(rect, false, false), "surface\n");
    EXPECT_EQ(draw(rect, true, true, false), "surface\n");  // no current run
    EXPECT_EQ(draw(frame, true, false), "pdf_draw_ymbll ymbll\n");
    EXPECT_EQ(draw(frame, false, true), "");  // an embedded object's frame writes nothing to HTML
    EXPECT_EQ(draw(frame, false, false), "surface\n");

    vg_object *group = nullptr;
    vgog_record g{};
    g.base.mask = 0x80;
    g.base.cls = VG_CLASS_GROUP;
    ASSERT_EQ(vg_create(&page.graphics, &group, &g) & 0xC0000000u, 0u);
    ASSERT_EQ(vgogsa(&page.graphics, group, &rect, 1, 0) & 0xC0000000u, 0u);
    EXPECT_EQ(draw(group, true, false), "pdf_draw_group vgog\n");
    vg_destroy(&page.graphics, group);
    vg_destroy(&page.graphics, frame);
}

TEST_F(FormatterClasses, HiddenFramesAreNotDrawnAndYieldWarning101)
{
    vg_object *frame = rectangle(FMT_CLASS_YMBLL);
    ASSERT_NE(frame, nullptr);
    frame->flags |= VG_FLAG_HIDDEN;
    vg_rect area{0, 0, 1000, 1000};
    EXPECT_EQ(ymbll_draw_tenant(&page.graphics, frame, &area, nullptr), 0x5FFF0065u);
    EXPECT_EQ(ymbly_draw_icon(&page.graphics, frame, &area, nullptr), 0x5FFF0065u);
    vg_destroy(&page.graphics, frame);
}

TEST_F(FormatterClasses, FramePartsSurviveCopiesAndTheStoredForm)
{
    vg_object *frame = rectangle(FMT_CLASS_YMBLL);
    ASSERT_NE(frame, nullptr);
    auto *f = reinterpret_cast<ymbll_object *>(frame);
    f->tenant = 0x01020304;
    f->kind = 7;
    std::memset(f->block, 0x5A, 24);
    std::strcpy(reinterpret_cast<char *>(f->text), "Budget.xls");
    f->flag = 1;

    vg_object *copy = nullptr;
    ASSERT_EQ(vg_copy(&page.graphics, frame, &page.graphics, &copy) & 0xC0000000u, 0u);
    auto *c = reinterpret_cast<ymbll_object *>(copy);
    EXPECT_EQ(c->tenant, 0x01020304u);
    EXPECT_EQ(c->kind, 7u);
    EXPECT_STREQ(reinterpret_cast<char *>(c->text), "Budget.xls");

    vgu_pool record{};
    vg_context pool{};
    ASSERT_EQ(vg_pool_context(&page.graphics, &pool, &record, 65532), 0u);
    uint8_t *stored = nullptr;
    ASSERT_EQ(vg_store(&page.graphics, frame, &pool, &stored, 4), 0u);
    ASSERT_NE(stored, nullptr);
    const uint8_t *part = stored + 46;
    EXPECT_EQ(part[0], 1);
    EXPECT_EQ(part[3], 4);
    EXPECT_EQ(part[4], 7);
    EXPECT_EQ(part[5], 0x5A);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(part + 29)), "Budget.xls");
    EXPECT_EQ(part[541], 1);
    vg_object *back = nullptr;
    ASSERT_EQ(vg_load(&pool, stored, &page.graphics, &back, 5), 0u);
    auto *b = reinterpret_cast<ymbll_object *>(back);
    EXPECT_EQ(back->cls, FMT_CLASS_YMBLL);
    EXPECT_EQ(b->tenant, 0x01020304u);
    EXPECT_EQ(b->kind, 7u);
    EXPECT_EQ(b->block[23], 0x5A);
    EXPECT_EQ(b->block[24], 0);  // the stored form keeps 24 of the 28 bytes
    EXPECT_STREQ(reinterpret_cast<char *>(b->text), "Budget.xls");
    EXPECT_EQ(b->flag, 1);
    vg_pool_release(&pool);
    vg_destroy(&page.graphics, back);
    vg_destroy(&page.graphics, copy);
    vg_destroy(&page.graphics, frame);
}
