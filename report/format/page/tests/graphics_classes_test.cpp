// The formatter class table: its rows against the graphics system's, the draw dispatch to
// the PDF writer, the HTML writer or the graphics system, and the extra parts of ymbll and
// ymbly carried through copies and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ca_context.h"
#include "counted_toolkit.h"
#include "graphics_classes.h"
#include "html_writer.h"
#include "page.h"
#include "run_context.h"
#include "pdf_writer.h"
#include "temporary_folder.h"

namespace {

// Counts what the graphics system's own drawing hands to the surface.
int surface_calls;
// The entries bind by position, so their order has to follow the members of vgu_toolkit_drawing.
// The one that takes only the context returns 1 and leaves surface_calls alone, so a call to it is
// not mistaken for drawing.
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

// Sets up a page whose graphics context uses the formatter's class table and the counting surface,
// with one PDF page and one HTML page open. Both writers stay open for the whole test; draw()
// merely chooses which of them the page's slots point to.
class FormatterClasses : public CountedToolkit {
protected:
    fmt_page_context page{};
    // The page does not point here after SetUp; draw() sets page.writers on each call, or clears
    // it to stand for having no current run.
    fmt_writer_slots writers{};
    TemporaryFolder folder{"fmt-classes"};
    // Both writers are created on this context, so TearDown destroys it after them.
    ca_context *memory = nullptr;
    pdf_writer *pdf = nullptr;
    html_writer *html = nullptr;

    void SetUp() override
    {
        CountedToolkit::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be
        // checked here before the toolkit is used.
        if (HasFatalFailure())
            return;
        vg_context &ctx = page.graphics;
        vg_context_over_toolkit(&ctx, toolkit);
        // This comes after vg_context_over_toolkit, so the formatter's rows and their count are in
        // place before the first object is created. Objects find their methods through this table.
        disp_get_method_table(nullptr, &ctx.util.classes, &ctx.class_count);
        // The surface's functions are replaced by the counters, which is how draw() can tell that
        // the graphics system drew an object itself.
        ctx.util.drawing = &counting;
        memory = caxcreate(nullptr);
        ASSERT_EQ(pdf_writer_create(memory, nullptr, nullptr, &pdf), 0u);
        ASSERT_EQ(pdf_writer_set_name(pdf, folder.file("page.pdf").c_str()), 0u);
        // 612 by 792 points is 8.5 by 11 inches at 72 points to the inch. The same box is passed
        // for both of the page's boxes, and its height goes to pdf_set_units.
        const pdf_box box{0, 0, 612, 792};
        ASSERT_EQ(pdf_begin_page(pdf, &box, &box), 0u);
        pdf_set_units(pdf, 1800, 1, box.height);
        html_options options{};
        ASSERT_EQ(html_writer_create(memory, nullptr, &options, &html), 0u);
        ASSERT_EQ(html_writer_set_name(html, folder.file("page.htm").c_str()), 0u);
        html_page_info info{};
        info.width = 850;
        info.last_row = 98;
        ASSERT_EQ(html_begin_page(html, &info), 0u);
    }
    void TearDown() override
    {
        // The order runs from user to owner: the writers go before their ca context, and the
        // graphics context before the toolkit it was built over.
        pdf_writer_destroy(pdf);
        html_writer_destroy(html);
        caxdestroy(memory);
        vgfnde(&page.graphics);
        CountedToolkit::TearDown();
    }

    // One vgor_record describes both classes the tests ask for, the plain rectangle and
    // FMT_CLASS_YMBLL; only the class id differs. The caller destroys the object, unless a group
    // has taken it in.
    vg_object *rectangle(uint8_t cls)
    {
        vgor_record r{};
        // Every record that creates an object in these tests sets 0x80 in the base mask together
        // with the class id. The header and the rectangle part each have a mask of their own for
        // their members.
        r.header.base.mask = 0x80;
        r.header.base.cls = cls;
        r.header.mask = 0x4 | 0x80;
        r.header.edge_pattern = 1;
        r.header.fill_pattern = 255;
        r.mask = 0x1;
        r.box = {100, 200, 3000, 1500};
        vg_object *o = nullptr;
        // This check wants both top bits of the status clear, which is stricter than comparing
        // with 0xC0000000. The warning 0x5FFF0065 leaves 0x40000000 under the mask and would fail
        // here, yet it is below 0xC0000000.
        EXPECT_EQ(vg_create(&page.graphics, &o, &r) & 0xC0000000u, 0u);
        return o;
    }
    // Makes a horizontal line: both ends have y 8192, and x runs from 8192 to 32768, a length of 3
    // * 8192.
    vg_object *rule()
    {
        vgol_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = VG_CLASS_LINE;
        r.header.mask = 0x1 | 0x4;
        r.header.line_width = 100;
        r.header.edge_pattern = 1;
        r.mask = 0x1 | 0x2;
        r.p1 = {8192, 8192};
        r.p2 = {4 * 8192, 8192};
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(&page.graphics, &o, &r) & 0xC0000000u, 0u);
        return o;
    }
    // Draws the object with the writers asked for in the run's slots; says where it went: the
    // PDF page's content (paths written), the HTML page's cells, the context's surface.
    std::string draw(vg_object *o, bool with_pdf, bool with_html, bool run = true)
    {
        writers.pdf = with_pdf ? pdf : nullptr;
        writers.html = with_html ? html : nullptr;
        // A null here means no current run, which differs from a run whose two slots are empty.
        // The tests expect the surface to be used in both cases.
        page.writers = run ? &writers : nullptr;
        surface_calls = 0;
        // The writers keep what earlier calls wrote, so only growth from this point on tells where
        // this object went.
        const uint32_t pdf_before = pdf_file_size(pdf);
        const size_t html_before = html->page_objects.size();
        // The area reaches well beyond every object drawn here, the farthest being the line's end
        // at 32768, so an empty answer cannot come from an object lying outside it.
        const vg_rect area{0, 0, 100000, 100000};
        const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
        // Warnings pass this comparison; only a status with both top bits set fails it.
        EXPECT_LT(vg_draw(&page.graphics, o, &area, &identity), 0xC0000000u);
        std::string where;
        // Each destination adds its own word, so a result of exactly "pdf " also proves that the
        // HTML page and the surface got nothing.
        if (pdf_file_size(pdf) != pdf_before)
            where += "pdf ";
        if (html->page_objects.size() != html_before)
            where += "html ";
        if (surface_calls)
            where += "surface ";
        return where;
    }
};

}  // namespace

// Checks the assembled table against its two sources: fmt_class_rows for names, ids and sizes of
// all rows, and hfkast for the method entries of the graphics system's own classes.
TEST_F(FormatterClasses, RowsAreTheGraphicsSystemsWithDrawEntriesOfTheirOwn)
{
    const vg_class *table = nullptr;
    uint8_t count = 0;
    disp_get_method_table(nullptr, &table, &count);
    ASSERT_EQ(count, FMT_CLASS_COUNT);
    for (int r = 0; r < FMT_CLASS_COUNT; ++r) {
        EXPECT_STREQ(table[r].name, fmt_class_rows[r].name) << r;
        // The low byte holds the parent and the next one the id, so a row with id 5 and parent 2
        // would read 0x0502.
        EXPECT_EQ(table[r].parent_and_id & 0xFF, fmt_class_rows[r].parent) << r;
        EXPECT_EQ((table[r].parent_and_id >> 8) & 0xFF, fmt_class_rows[r].id) << r;
        EXPECT_EQ(table[r].stored_size, fmt_class_rows[r].stream_size) << r;
        EXPECT_EQ(table[r].reserved, 0u) << r;
    }
    // The graphics system's classes keep their row numbers in the formatter's table, so one index
    // serves both tables in this loop.
    for (int r = 0; r < VG_CLASS_COUNT; ++r) {
        EXPECT_EQ(table[r].cr, hfkast[r].cr) << r;
        EXPECT_EQ(table[r].cn, hfkast[r].cn) << r;
        EXPECT_EQ(table[r].bb, hfkast[r].bb) << r;
        EXPECT_EQ(table[r].parent_and_id, hfkast[r].parent_and_id) << r;
        // Rows before VG_CLASS_GROUP have no draw entry at all. From the group on, the entry must
        // not be the graphics system's own, since drawing would then go straight to the surface
        // and pass the writers by.
        if (r < VG_CLASS_GROUP)
            EXPECT_EQ(table[r].dr, nullptr) << r;
        else
            EXPECT_NE(table[r].dr, hfkast[r].dr) << r;
    }
    // The two added classes mix entries of their own with borrowed ones: ymbll shares mv with the
    // rectangle and ymbly shares mp with the header. Neither has an ro entry.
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
    vg_object *line = rule();
    ASSERT_NE(rect, nullptr);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(line, nullptr);
    // Both writers are on offer, and the PDF writer takes the object alone.
    EXPECT_EQ(draw(rect, true, true), "pdf ");
    EXPECT_EQ(draw(line, true, true), "pdf ");
    EXPECT_EQ(draw(line, false, true), "html ");  // a rule becomes a cell of the page grid
    EXPECT_EQ(draw(rect, false, false), "surface ");
    // The slots are filled as in the first case, but the page does not point to them, so neither
    // writer is used.
    EXPECT_EQ(draw(rect, true, true, false), "surface ");  // no current run
    EXPECT_EQ(draw(frame, true, false), "pdf ");
    // The empty answer also shows that an HTML writer in the slots keeps the frame off the
    // surface, although nothing is written for it.
    EXPECT_EQ(draw(frame, false, true), "");  // an embedded object's frame writes nothing to HTML
    EXPECT_EQ(draw(frame, false, false), "surface ");

    vg_object *group = nullptr;
    vgog_record g{};
    g.base.mask = 0x80;
    g.base.cls = VG_CLASS_GROUP;
    ASSERT_EQ(vg_create(&page.graphics, &group, &g) & 0xC0000000u, 0u);
    // The group takes the rectangle in. From here on rect goes with the group, which is why it has
    // no vg_destroy of its own below.
    ASSERT_EQ(vgogsa(&page.graphics, group, &rect, 1, 0) & 0xC0000000u, 0u);
    // The group's boxes are worked out after its members are set and before it is drawn.
    ASSERT_EQ(vg_boxes(&page.graphics, group, 3) & 0xC0000000u, 0u);
    // The group has nothing but its member to show, so growth of the PDF means that the member was
    // dispatched to the writer from inside the group.
    EXPECT_EQ(draw(group, true, false), "pdf ");
    vg_destroy(&page.graphics, group);
    vg_destroy(&page.graphics, frame);
    vg_destroy(&page.graphics, line);
}

TEST_F(FormatterClasses, HiddenFramesAreNotDrawnAndYieldWarning101)
{
    vg_object *frame = rectangle(FMT_CLASS_YMBLL);
    ASSERT_NE(frame, nullptr);
    frame->flags |= VG_FLAG_HIDDEN;
    vg_rect area{0, 0, 1000, 1000};
    // Both draw entries are called directly rather than through vg_draw, on the same ymbll frame
    // and without a transform. The low 16 bits of the status are 0x0065, which is 101.
    EXPECT_EQ(ymbll_draw_tenant(&page.graphics, frame, &area, nullptr), 0x5FFF0065u);
    EXPECT_EQ(ymbly_draw_icon(&page.graphics, frame, &area, nullptr), 0x5FFF0065u);
    vg_destroy(&page.graphics, frame);
}

TEST_F(FormatterClasses, FramePartsSurviveCopiesAndTheStoredForm)
{
    vg_object *frame = rectangle(FMT_CLASS_YMBLL);
    ASSERT_NE(frame, nullptr);
    // The cast relies on ymbll_object starting with its vg_object, so both pointers hold the same
    // address.
    auto *f = reinterpret_cast<ymbll_object *>(frame);
    // Four different bytes make a changed byte order visible in the stored form.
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
    // The frame's own part starts at byte 46 of the stored object. In it the tenant takes bytes 0
    // to 3, highest byte first, the kind byte 4, the block bytes 5 to 28, and the text starts at
    // 29. The flag at 541 leaves 512 bytes for the text.
    const uint8_t *part = stored + 46;
    EXPECT_EQ(part[0], 1);
    EXPECT_EQ(part[3], 4);
    EXPECT_EQ(part[4], 7);
    EXPECT_EQ(part[5], 0x5A);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(part + 29)), "Budget.xls");
    EXPECT_EQ(part[541], 1);
    vg_object *back = nullptr;
    // The object is loaded into the page's context, not into the pool, so it can outlive the pool,
    // which is released before the object is destroyed.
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

// A page record: one group per panel, each starting with a rectangle over its panel, and the
// distinct image ids of its image objects.
TEST_F(FormatterClasses, PageRecordsHaveAGroupPerPanelAndTheirImageIds)
{
    run_context *rc = run_context_create(2);
    ASSERT_NE(rc, nullptr);
    page_record *p = nullptr;
    ASSERT_EQ(page_create(rc, &page.graphics, nullptr, 2, 3, 2, 1000, 700, &p), 0u);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->needs_bounds, 1);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            // Panels are stored row by row: index 4 is row 1, column 1, whose rectangle starts at
            // (1000, 700).
            auto *g = reinterpret_cast<vg_group *>(p->groups.panels[row * 3 + column]);
            ASSERT_EQ(g->count, 1);
            ASSERT_EQ(g->members[0]->cls, VG_CLASS_RECTANGLE);
            // The geometric box read next is filled in by this call.
            ASSERT_EQ(vg_boxes(&page.graphics, &g->base, 3) & 0xC0000000u, 0u);
            const vg_rect &b = g->base.geometric;
            EXPECT_EQ(b.x, column * 1000);
            EXPECT_EQ(b.y, row * 700);
            EXPECT_EQ(b.width, 1000);
            EXPECT_EQ(b.height, 700);
        }
    // Images 7, 7 again in a nested group, and 3.
    auto image = [&](uint16_t index) {
        vgoi_record r{};
        r.base.mask = 0x80;
        r.base.cls = VG_CLASS_IMAGE;
        r.mask = 0x1 | 0x8;
        r.index = index;
        r.width = r.height = 100;
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(&page.graphics, &o, &r) & 0xC0000000u, 0u);
        return o;
    };
    vg_object *first = image(7);
    ASSERT_EQ(vgogsa(&page.graphics, p->groups.panels[0], &first, 1, 0) & 0xC0000000u, 0u);
    vgog_record g{};
    g.base.mask = 0x80;
    g.base.cls = VG_CLASS_GROUP;
    vg_object *nested = nullptr;
    ASSERT_EQ(vg_create(&page.graphics, &nested, &g) & 0xC0000000u, 0u);
    vg_object *inside[2] = {image(7), image(3)};
    ASSERT_EQ(vgogsa(&page.graphics, nested, inside, 2, 0) & 0xC0000000u, 0u);
    // The nested group goes into panel 4, so the walk has to cover more than the first panel and
    // descend into groups within groups.
    ASSERT_EQ(vgogsa(&page.graphics, p->groups.panels[4], &nested, 1, 0) & 0xC0000000u, 0u);
    EXPECT_EQ(page_walk_graphics_objects(rc, &page.graphics, p), 0u);
    // Three image objects give two ids. The repeated 7 is dropped, and the ids stand in the order
    // in which they are first met: panel 0 gives 7, panel 4 adds 3.
    ASSERT_EQ(p->image_count, 2u);
    EXPECT_EQ(p->image_ids[0], 7);
    EXPECT_EQ(p->image_ids[1], 3);
    page_free_objects(rc, &page.graphics, nullptr, p);
    run_context_destroy(rc);
}

// A drawn object's link texts stay with it: its attached record's handle goes into a copy and
// through a stored page and back, as the page contexts' user-data conversion carries it.
TEST_F(FormatterClasses, AnObjectsLinkRecordGoesWithItIntoCopiesAndStoredPages)
{
    vg_context &ctx = page.graphics;
    // The hook has to be set before the first copy or store, as it is what converts the handle on
    // the way.
    ctx.convert_hook = gctx_user_data_convert;
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = VG_CLASS_RECTANGLE;
    r.mask = 0x1;
    r.box = {100, 200, 300, 400};
    vg_object *o = nullptr;
    ASSERT_EQ(vg_create(&ctx, &o, &r) & 0xC0000000u, 0u);
    // The positions matter: the checks below read the first text back as link_tag, the second as
    // bookmark and the fourth as hyperlink. The third is left out.
    const char *const texts[4] = {"tag", "1#Mark", nullptr, "http://example.com/a"};
    o->application_handle = fmt_attach_links(&page, texts);
    ASSERT_NE(o->application_handle, 0u);

    vg_object *copy = nullptr;
    ASSERT_EQ(vg_copy(&ctx, o, &ctx, &copy) & 0xC0000000u, 0u);
    vgu_pool pool{};
    vg_context stored{};
    ASSERT_EQ(vg_pool_context(&ctx, &stored, &pool, 2048), 0u);
    uint8_t *form = nullptr;
    ASSERT_EQ(vg_store(&ctx, o, &stored, &form, 1) & 0xC0000000u, 0u);
    vg_object *back = nullptr;
    ASSERT_EQ(vg_load(&stored, form, &ctx, &back, 2) & 0xC0000000u, 0u);
    // Released before the links are read, so the loaded object's record must not depend on the
    // stored page.
    vg_pool_release(&stored);
    for (vg_object *each : {copy, back}) {
        ASSERT_NE(each, nullptr);
        const fmt_object_links *links = fmt_attached_links(&page, each);
        ASSERT_NE(links, nullptr);
        EXPECT_EQ(links->bookmark, "1#Mark");
        EXPECT_EQ(links->hyperlink, "http://example.com/a");
        vg_destroy(&ctx, each);
    }
    // The copy and the loaded object are destroyed by now, and the original's record must have
    // survived that.
    EXPECT_EQ(fmt_attached_links(&page, o)->link_tag, "tag");
    vg_destroy(&ctx, o);
}

// A hyperlink of a drawn object becomes a link annotation of the PDF page, unless the object is
// a member of a drawing (a group attached to a drawing record), whose members give none.
TEST_F(FormatterClasses, MembersOfADrawingGiveThePdfPageNoLinks)
{
    vg_context &ctx = page.graphics;
    // Attached records are reached through the page context, so the writer needs the page to find
    // an object's links.
    pdf->page = &page;
    const char *const texts[4] = {nullptr, nullptr, nullptr, "http://example.com/box"};
    std::string made;
    // Kind 0 leaves the group without a record, as a plain group; 13 attaches one that makes it a
    // drawing. The box and its hyperlink are the same in both rounds.
    for (const uint16_t kind : {uint16_t(0), uint16_t(13)}) {
        vg_object *box = rectangle(VG_CLASS_RECTANGLE);
        box->application_handle = fmt_attach_links(&page, texts);
        vg_object *group = nullptr;
        vgog_record g{};
        g.base.mask = 0x80;
        g.base.cls = VG_CLASS_GROUP;
        ASSERT_EQ(vg_create(&ctx, &group, &g) & 0xC0000000u, 0u);
        ASSERT_EQ(vgogsa(&ctx, group, &box, 1, 0) & 0xC0000000u, 0u);
        ASSERT_EQ(vg_boxes(&ctx, group, 3) & 0xC0000000u, 0u);
        if (kind)
            group->application_handle = fmt_attach_record(&page, kind);
        const size_t before = pdf->page_links.items.size();
        draw(group, true, false);
        made += std::to_string(pdf->page_links.items.size() - before);
        // The mark has to be back at 0 after each group, or objects drawn later on the page would
        // count as members of a drawing.
        EXPECT_EQ(pdf->in_link_group, 0);
        vg_destroy(&ctx, group);
    }
    // Two digits, one per round: one link for the plain group, then none for the drawing.
    EXPECT_EQ(made, "10");
}
