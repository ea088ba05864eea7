// Colour tables: maps between tables (identity, ties, saturated distances), realising and
// installing tables in a toolkit palette with a tree's colours remapped, a shorter table than
// the realised count, and importing objects that bring a table of their own.
#include <vector>

#include "object_fixture.h"
#include "kolvane_drawing.h"
#include "vgi_editor.h"
#include "vgit.h"

namespace {

ui_colour colour(uint16_t r, uint16_t g, uint16_t b) {
    ui_colour c{};
    c.mask = 3;
    c.kind = 1;
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
}

class ColourTables : public ObjectModel {
protected:
    ui_palette *palette = nullptr;
    void SetUp() override {
        ObjectModel::SetUp();
        if (HasFatalFailure())
            return;
        ui_palette_request request{};
        palette = uicpc(toolkit, &request);
        ASSERT_NE(palette, nullptr);
        ctx.colours.colour_map = palette;
    }
    void TearDown() override {
        vgiode(&ctx);
        if (palette)
            uicpd(toolkit, palette);
        ObjectModel::TearDown();
    }
    std::vector<uint16_t> map_of(const std::vector<ui_colour> &target, const std::vector<ui_colour> &source) {
        uint16_t *map = nullptr;
        EXPECT_EQ(vgioca(&ctx, target.data(), uint16_t(target.size()), source.data(), uint16_t(source.size()), &map), 0u);
        std::vector<uint16_t> v(map, map + source.size());
        vg_free(&ctx, map);
        return v;
    }
    // A table from the context's memory, which an install hands over.
    ui_colour *owned(const std::vector<ui_colour> &t) {
        void *p = nullptr;
        EXPECT_EQ(vg_alloc(&ctx, &p, t.size() * sizeof(ui_colour)), 0u);
        std::copy(t.begin(), t.end(), static_cast<ui_colour *>(p));
        return static_cast<ui_colour *>(p);
    }
    vg_object *rect_coloured(uint8_t edge, uint8_t fill) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.header.mask = 0x1 | 0x4 | 0x20;
        r.header.edge_colour = edge;
        r.header.fill_colour = fill;
        r.mask = 0x1;
        r.box = {0, 0, 10, 10};
        return make(&r);
    }
};

TEST_F(ColourTables, Maps) {
    ui_colour undefined{};
    const std::vector<ui_colour> table{colour(0, 0, 0), undefined, colour(65535, 0, 0), colour(0, 65535, 0)};
    EXPECT_EQ(map_of(table, table), (std::vector<uint16_t>{0, 0, 2, 3})) << "identity, 0 for undefined";
    // Equally far from 100 and 300: the lower position wins.
    EXPECT_EQ(map_of({colour(100, 0, 0), colour(300, 0, 0)}, {colour(200, 0, 0)}), (std::vector<uint16_t>{0}));
    // Differences of 65535 in every channel saturate: that target is never chosen.
    EXPECT_EQ(map_of({undefined, colour(65535, 65535, 65535)}, {colour(0, 0, 0)}), (std::vector<uint16_t>{0}));
    EXPECT_EQ(map_of({undefined, colour(65535, 65535, 65535), colour(40000, 40000, 40000)}, {colour(0, 0, 0)}),
              (std::vector<uint16_t>{2}));
}

TEST_F(ColourTables, InstallingRemapsTheKeptTreeAndAShorterTableKeepsTheRealisedCount) {
    const ui_colour red = colour(65535, 0, 0), green = colour(0, 65535, 0), blue = colour(0, 0, 65535);
    ASSERT_EQ(vgiocm(&ctx, owned({red, green, blue, colour(9, 9, 9)}), 4, nullptr, nullptr, 1), 0u);
    EXPECT_EQ(ctx.colours.realised, 4);
    vg_object *shape = rect_coloured(2, 1);
    // The same colours in another order, and shorter than what is realised.
    ASSERT_EQ(vgiocm(&ctx, owned({blue, red}), 2, nullptr, shape, 1), 0u);
    EXPECT_EQ(ctx.colours.realised, 4) << "the realised count does not shrink";
    EXPECT_EQ(ctx.colours.count, 2);
    auto *s = reinterpret_cast<vg_shape *>(shape);
    EXPECT_EQ(s->edge_colour, 0) << "blue moved to 0";
    EXPECT_EQ(s->fill_colour, 0) << "green went to the nearest of blue and red, the lower on a tie";
    // Installing again after the shorter one never reads past its two entries.
    ASSERT_EQ(vgiocm(&ctx, owned({red, blue, green}), 3, nullptr, shape, 1), 0u);
    EXPECT_EQ(ctx.colours.realised, 4);
    EXPECT_EQ(s->edge_colour, 1);
    EXPECT_EQ(vg_destroy(&ctx, shape), 0u);
}

TEST_F(ColourTables, ImportedObjectsTakeTheContextsIndicesAndOutOfTableColoursGoToZero) {
    const ui_colour red = colour(65535, 0, 0), green = colour(0, 65535, 0);
    ASSERT_EQ(vgiocm(&ctx, owned({red, green}), 2, nullptr, nullptr, 1), 0u);
    vg_object *shape = rect_coloured(1, 200);
    std::vector<ui_colour> theirs{green, red};
    ASSERT_EQ(vgiocm(&ctx, theirs.data(), 2, shape, nullptr, 0), 0u);
    auto *s = reinterpret_cast<vg_shape *>(shape);
    EXPECT_EQ(s->edge_colour, 0) << "their red is our 0";
    EXPECT_EQ(s->fill_colour, 0) << "an index past their table is no colour";
    EXPECT_EQ(vg_destroy(&ctx, shape), 0u);
}

TEST_F(ColourTables, ATransferredDrawingKeepsTheSendersColourValues) {
    const ui_colour red = colour(65535, 0, 0), green = colour(0, 65535, 0), blue = colour(0, 0, 65535);
    // The receiver (this context) has its own palette and a drawing in it.
    ASSERT_EQ(vgiocm(&ctx, owned({green, blue}), 2, nullptr, nullptr, 1), 0u);
    vg_object *own = rect_coloured(1, 0); // blue edge, green fill
    // The sender paints with its palette: edge blue (2), fill red (0).
    const std::vector<ui_colour> sender{red, green, blue};
    vg_object *root = nullptr;
    {
        auto g = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&g);
        vg_object *shape = rect_coloured(2, 0);
        ASSERT_EQ(vgogsa(&ctx, root, &shape, 1, 0), 0u);
    }
    const vgu_image_table no_images{nullptr, 0};
    vgu_pool *pool = nullptr;
    vgu_transfer_image *array = nullptr;
    int32_t word = 0;
    ASSERT_EQ(vgutipk(&ctx.util, root, &no_images, 0, &pool, &array, &word), 0u);
    vg_object *received = nullptr;
    ASSERT_EQ(vgutium(&ctx, &pool, sender.data(), 3, nullptr, array, 0, own, &received), 0u);
    ASSERT_NE(received, nullptr);
    auto *shape = reinterpret_cast<vg_shape *>(reinterpret_cast<vg_group *>(received)->members[0]);
    const ui_colour &edge = ctx.colours.table[shape->edge_colour], &fill = ctx.colours.table[shape->fill_colour];
    EXPECT_EQ((std::vector<uint16_t>{edge.red, edge.green, edge.blue}), (std::vector<uint16_t>{0, 0, 65535}));
    EXPECT_EQ((std::vector<uint16_t>{fill.red, fill.green, fill.blue}), (std::vector<uint16_t>{65535, 0, 0}));
    // The receiver's own drawing follows the installed table.
    auto *mine = reinterpret_cast<vg_shape *>(own);
    EXPECT_EQ(ctx.colours.table[mine->edge_colour].blue, 65535);
    EXPECT_EQ(ctx.colours.table[mine->fill_colour].green, 65535);
    EXPECT_EQ(vg_destroy(&ctx, received), 0u);
    vgutifr(&ctx.util, pool, array, 0, 0);
    EXPECT_EQ(vg_destroy(&ctx, root), 0u);
    EXPECT_EQ(vg_destroy(&ctx, own), 0u);
}

TEST_F(ColourTables, StoredRowsRemapATreeAndMergeTheirFonts) {
    const ui_colour red = colour(65535, 0, 0), green = colour(0, 65535, 0);
    ASSERT_EQ(vgiocm(&ctx, owned({red, green}), 2, nullptr, nullptr, 1), 0u);
    vgit_color_row rows[2]{};
    rows[0].green = 65535;
    rows[1].red = 65535;
    vg_object *shape = rect_coloured(1, 0);
    ASSERT_EQ(vgitpc(&ctx, rows, 2, shape), 0u);
    auto *s = reinterpret_cast<vg_shape *>(shape);
    EXPECT_EQ(s->edge_colour, 0) << "the stored row 1 is red, the context's 0";
    EXPECT_EQ(s->fill_colour, 1);
    EXPECT_EQ(vg_destroy(&ctx, shape), 0u);

    // Font rows: names used in place while merging, copied by the merge.
    std::string face = "Courier";
    vgit_font_row font{};
    font.count = 2;
    font.name = reinterpret_cast<uint8_t *>(face.data());
    font.name_len = uint16_t(face.size());
    font.font_size = 10;
    ASSERT_EQ(vgitpf(&ctx, &font, 1, nullptr) & 0xC0000000u, 0u);
    face.assign("XXXXXXX");
    ASSERT_NE(ctx.fonts, nullptr);
    ASSERT_EQ(ctx.fonts->count, 1);
    const vg_font_description &d = ctx.fonts->entries[0].description;
    EXPECT_EQ(std::string(d.face.text, size_t(d.face.length)), "Courier");
    EXPECT_EQ(ctx.fonts->entries[0].uses, 2);
}

} // namespace
