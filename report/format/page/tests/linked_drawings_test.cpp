// Linked metafiles and drawing files put into a picture's group.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <vector>

#include "ca_context.h"
#include "cgm.h"
#include "counted_toolkit.h"
#include "graphics_classes.h"
#include "images.h"
#include "kolvane.h"
#include "page_fixture.h"
#include "vgit.h"

namespace {

// Linked metafiles and drawing files, written by the graphics library's own CGM writer and
// drawing store from a context whose palette holds red at index 2; the report's context holds
// red at index 4, so the shapes come in with their colours mapped onto the report's.
class LinkedDrawings : public CountedToolkit {
protected:
    struct Palette {
        ui_palette *colours = nullptr;
        vg_palette record{};
        std::vector<int32_t> indexes;
    };
    PageRun *run = nullptr;
    fmt_page_context page{};
    vg_context *ctx = nullptr;
    Palette writer_palette, report_palette;
    const char *const patterns[3] = {"transparent", "solid", nullptr};
    vg_context writer{};

    void SetUp() override
    {
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        run = new PageRun;
        // Drawing files are store files of the object store.
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        ASSERT_EQ(rosini(toolkit, &o), 1);
        fmt_page_graphics_init(&page, toolkit, run->rc);
        ctx = &page.graphics;
        ASSERT_NE(ctx->util.language, nullptr);
        vg_context_over_toolkit(&writer, toolkit);
        writer.util.language = ctx->util.language;
        writer.util.language_env = ctx->util.language_env;
        writer.util.pattern_names = patterns;
        writer.util.pattern_count = 2;
        give(&writer, writer_palette, {{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0}});
        give(ctx, report_palette,
             {{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}, {0xFFFF, 0, 0}});
    }
    void TearDown() override
    {
        vgfnde(&writer);
        ctx->palette = nullptr;
        ctx->util.colour_values = nullptr;
        for (Palette *p : {&writer_palette, &report_palette})
            if (p->colours)
                uicpd(toolkit, p->colours);
        vgfnde(ctx);
        EXPECT_EQ(rostrm(toolkit), 1);
        delete run;
        CountedToolkit::TearDown();
    }
    vg_object *group()
    {
        vgog_record g{};
        g.base.mask = 0x80;
        g.base.cls = VG_CLASS_GROUP;
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(ctx, &o, &g) & 0xC0000000u, 0u);
        return o;
    }
    void give(vg_context *c, Palette &p, std::vector<std::array<uint16_t, 3>> rgb)
    {
        std::vector<ui_colour> table(rgb.size());
        std::vector<ui_colour *> pointers;
        for (size_t i = 0; i < rgb.size(); ++i) {
            table[i].mask = 2;
            table[i].red = rgb[i][0];
            table[i].green = rgb[i][1];
            table[i].blue = rgb[i][2];
            pointers.push_back(&table[i]);
        }
        ui_palette_request request{1, pointers.data(), int32_t(rgb.size())};
        p.colours = uicpc(toolkit, &request);
        ASSERT_NE(p.colours, nullptr);
        p.record.colour_map = p.colours;
        c->palette = &p.record;
        for (size_t i = 0; i < rgb.size(); ++i)
            p.indexes.push_back(int32_t(i));
        c->util.colour_values = p.indexes.data();
        c->util.colour_count = uint16_t(rgb.size());
    }
    // A group holding a rectangle filled solid red, in the writer's context.
    vg_object *red_box()
    {
        vgor_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = VG_CLASS_RECTANGLE;
        r.header.mask = 0x1FD;
        r.header.line_width = 0;
        r.header.edge_colour = 2;
        r.header.edge_pattern = 1;
        r.header.fill_colour = 2;
        r.header.fill_pattern = 1;
        r.mask = 0x1;
        r.box = {8192, 8192, 16384, 8192};
        vg_object *box = nullptr, *root = nullptr;
        EXPECT_EQ(vg_create(&writer, &box, &r) & 0xC0000000u, 0u);
        vgog_record g{};
        g.base.mask = 0x80;
        g.base.cls = VG_CLASS_GROUP;
        EXPECT_EQ(vg_create(&writer, &root, &g) & 0xC0000000u, 0u);
        EXPECT_EQ(vgogsa(&writer, root, &box, 1, 0), 0u);
        return root;
    }
    // The rectangles anywhere under the group.
    void rectangles(const vg_object *o, std::vector<const vg_shape *> &out)
    {
        if (o->cls == VG_CLASS_RECTANGLE)
            out.push_back(reinterpret_cast<const vg_shape *>(o));
        if (o->cls == VG_CLASS_GROUP)
            for (int32_t i = 0; i < reinterpret_cast<const vg_group *>(o)->count; ++i)
                rectangles(reinterpret_cast<const vg_group *>(o)->members[i], out);
    }
};

}  // namespace

TEST_F(LinkedDrawings, MetafilesAndDrawingFilesComeInWithTheReportsColours)
{
    const std::string metafile = run->folder.file("chart.cgm"), drawing_file = run->folder.file("chart.ogd");
    vg_object *root = red_box();
    const int32_t page[2] = {8, 11};
    ASSERT_EQ(vgbxcx(&writer, page, 0, metafile.c_str(), root, 16), 0u);
    vgit_location l{};
    l.kind = VGIT_FILE_STORE;
    l.file_name = drawing_file.c_str();
    char name[] = "drawing";
    const vg_string drawing{name, -1, 0};
    ASSERT_EQ(vgitsvg(&writer, &l, &drawing, root), 0u);
    vg_destroy(&writer, root);

    const std::pair<int32_t, std::string> cases[] = {{IMG_LINKED_CGM, metafile}, {IMG_LINKED_DRAWING, drawing_file}};
    for (const auto &[kind, file] : cases) {
        img_name_table *names = nullptr;
        vg_object *g = group();
        ASSERT_EQ(img_fill_from_file(run->rc, ctx, &names, g, file.c_str(), kind, 10, 10), 0u) << kind;
        ASSERT_EQ(reinterpret_cast<vg_group *>(g)->count, 1) << kind;
        std::vector<const vg_shape *> boxes;
        rectangles(g, boxes);
        ASSERT_EQ(boxes.size(), 1u) << kind;
        EXPECT_EQ(boxes[0]->fill_colour, kind == IMG_LINKED_CGM ? 4 : 2) << kind;
        EXPECT_EQ(boxes[0]->fill_pattern, 1) << kind;
        EXPECT_EQ(names, nullptr);
        vg_destroy(ctx, g);
    }
}

TEST_F(LinkedDrawings, FilesWithNothingToShowGive606)
{
    // An empty metafile, a store file whose drawing was deleted, a text.
    const std::string empty = run->folder.file("empty.cgm"), other = run->folder.file("deleted.ogd"),
                      text = run->folder.file("notes.ogd");
    std::ofstream(empty, std::ios::binary).flush();
    std::ofstream(text) << "plain text";
    vg_object *root = red_box();
    vgit_location l{};
    l.kind = VGIT_FILE_STORE;
    l.file_name = other.c_str();
    char name[] = "drawing";
    const vg_string drawing{name, -1, 0};
    ASSERT_EQ(vgitsvg(&writer, &l, &drawing, root), 0u);
    ASSERT_EQ(vgitdvg(&writer, &l, &drawing), 0u);
    vg_destroy(&writer, root);
    const std::pair<int32_t, std::string> cases[] = {
        {IMG_LINKED_CGM, empty}, {IMG_LINKED_DRAWING, other}, {IMG_LINKED_DRAWING, text}};
    for (const auto &[kind, file] : cases) {
        img_name_table *names = nullptr;
        vg_object *g = group();
        EXPECT_EQ(img_fill_from_file(run->rc, ctx, &names, g, file.c_str(), kind, 10, 10), 606u) << file;
        EXPECT_EQ(std::string(caxerget(run->rc->ca, -1)->params[0]), file);
        EXPECT_EQ(reinterpret_cast<vg_group *>(g)->count, 0) << file;
        caxerclear(run->rc->ca);
        vg_destroy(ctx, g);
    }
}

