// The image table against libtiff and ImageMagick: an imported image packed as TIFF pieces that
// tiffinfo accepts, cut at 64000 bytes, rebuilt from the pieces with identical pixels, and
// image objects sized from the image's resolution.
#include <cstring>
#include <fstream>
#include <iterator>

#include "mm_image.h"
#include "object_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

class ImageTable : public ObjectModel {
protected:
    TemporaryFolder folder{"hasquel-images"};

    void SetUp() override {
        ObjectModel::SetUp();
        ui_image_layer_start layer{};
        ASSERT_EQ(uiimlst(toolkit, &layer), 0);
        ASSERT_EQ(mmoist(toolkit, nullptr), 0);
    }
    void TearDown() override {
        vgagde(&ctx);
        mmoisd(toolkit);
        uiimlsh(toolkit);
        ObjectModel::TearDown();
    }
    std::string path(const std::string &name) const { return folder.file(name); }
    void sh(const std::string &command) {
        int status = 0;
        const std::string out = run_command("(" + command + ") 2>&1", &status);
        ASSERT_EQ(status, 0) << command << "\n" << out;
    }
    ui_image_source *read(const std::string &file) {
        mmoi_read_request r{};
        r.mask = MMOI_RQ_VALID;
        r.storage.kind = MMRP_FILE;
        r.storage.u.path.text = const_cast<char *>(file.c_str());
        r.storage.u.path.length = -1;
        return mmoisc(toolkit, &r);
    }
    // Imports a file into the table; its index.
    uint16_t import(const std::string &file) {
        ui_image_source *image = read(file);
        EXPECT_NE(image, nullptr) << file;
        uint16_t index = 999;
        void *back = nullptr;
        EXPECT_EQ(vgoicv(&ctx, image, &back, &index, 1), 0u);
        return index;
    }
    // Packs an entry and writes the joined pieces to a file; the piece sizes.
    std::vector<size_t> pack(uint16_t index, const std::string &file, vg_image_piece **keep = nullptr,
                             uint32_t *length = nullptr) {
        vg_image_piece *chain = nullptr;
        uint32_t total = 0;
        EXPECT_EQ(vgoipk(&ctx, index, &chain, &total, 0), 0u);
        std::vector<size_t> sizes;
        std::ofstream out(file, std::ios::binary);
        uint32_t left = total;
        for (vg_image_piece *p = chain; p; p = p->next) {
            const uint32_t n = left > VG_IMAGE_PIECE ? uint32_t(VG_IMAGE_PIECE) : left;
            out.write(reinterpret_cast<const char *>(p->block), n);
            sizes.push_back(n);
            left -= n;
        }
        if (keep) {
            *keep = chain;
            *length = total;
        } else {
            vg_image_pieces_free(&ctx, chain);
        }
        return sizes;
    }
    std::string differing_pixels(const std::string &a, const std::string &b) {
        int status = 0;
        // compare writes the count first, before any warning ImageMagick has about the text
        // tags of the TIFF writer.
        const std::string out = run_command("compare -metric AE '" + a + "' '" + b + "' null: 2>&1", &status);
        return out.substr(0, out.find_first_not_of("0123456789.e+"));
    }
};

TEST_F(ImageTable, PackedTiffPiecesRebuildTheSamePixels) {
    sh("convert -size 320x240 plasma:fractal -seed 7 -depth 8 -compress none " + path("photo.tif"));
    const uint16_t index = import(path("photo.tif"));
    ASSERT_EQ(index, 0);

    vg_image_piece *chain = nullptr;
    uint32_t length = 0;
    const std::vector<size_t> sizes = pack(index, path("packed.tif"), &chain, &length);
    // 320 x 240 RGB is 230400 bytes of pixels: three full pieces and the rest.
    ASSERT_EQ(sizes.size(), size_t(length / VG_IMAGE_PIECE + 1));
    for (size_t i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], size_t(VG_IMAGE_PIECE));
    EXPECT_EQ(sizes.back(), size_t(length % VG_IMAGE_PIECE));
    int status = 0;
    const std::string info = run_command("tiffinfo '" + path("packed.tif") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Image Width: 320 Image Length: 240"), std::string::npos) << info;
    EXPECT_EQ(differing_pixels(path("photo.tif"), path("packed.tif")), "0");

    uint16_t rebuilt = 0;
    ASSERT_EQ(vgoias(&ctx, &rebuilt, chain, length), 0u);
    vg_image_pieces_free(&ctx, chain);
    EXPECT_EQ(rebuilt, 1);
    pack(rebuilt, path("again.tif"));
    EXPECT_EQ(differing_pixels(path("photo.tif"), path("again.tif")), "0");
}

TEST_F(ImageTable, PiecesAreCutAtExactly64000Bytes) {
    // A grey image whose whole TIFF is small: one piece; then sizes around the cut.
    sh("convert -size 40x30 gradient:black-white -depth 8 -compress none " + path("small.tif"));
    const uint16_t small = import(path("small.tif"));
    EXPECT_EQ(pack(small, path("small_packed.tif")).size(), 1u);
    EXPECT_EQ(differing_pixels(path("small.tif"), path("small_packed.tif")), "0");

    vg_image_piece *chain = nullptr;
    uint32_t length = 0;
    pack(small, path("probe.tif"), &chain, &length);
    vg_image_pieces_free(&ctx, chain);
    // Grow the grey image until its TIFF passes one piece, then check the second piece holds
    // only the rest.
    const int width = int((VG_IMAGE_PIECE - (length - 40 * 30)) / 100) + 1;
    sh("convert -size " + std::to_string(width) + "x100 gradient:white-black -depth 8 -compress none " + path("cut.tif"));
    const uint16_t cut = import(path("cut.tif"));
    const std::vector<size_t> sizes = pack(cut, path("cut_packed.tif"), &chain, &length);
    vg_image_pieces_free(&ctx, chain);
    ASSERT_EQ(sizes.size(), 2u) << length;
    EXPECT_EQ(sizes[0], size_t(VG_IMAGE_PIECE));
    EXPECT_EQ(sizes[1], size_t(length - VG_IMAGE_PIECE));
    EXPECT_EQ(differing_pixels(path("cut.tif"), path("cut_packed.tif")), "0");
}

TEST_F(ImageTable, ImageObjectsTakeTheirSizeFromTheResolution) {
    sh("convert -size 100x50 xc:red -type TrueColor -depth 8 -density 100 -units PixelsPerInch -compress none " + path("dpi100.tif"));
    sh("convert -size 100x50 xc:blue -type TrueColor -depth 8 -compress none " + path("nodpi.tif"));
    const uint16_t with = import(path("dpi100.tif")), without = import(path("nodpi.tif"));
    const struct { uint16_t index; int32_t width, height; } cases[] = {
        {with, 8192, 4096},
        {without, 100 * 8192 / 96, 50 * 8192 / 96},
    };
    std::vector<vg_object *> objects;
    for (const auto &c : cases) {
        auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
        r.mask = 0x1;
        r.index = c.index;
        vg_object *o = make(&r);
        ASSERT_NE(o, nullptr);
        auto *i = reinterpret_cast<vg_image_object *>(o);
        EXPECT_EQ(i->width, c.width);
        EXPECT_EQ(i->height, c.height);
        EXPECT_EQ(i->window.width, c.width);
        objects.push_back(o);
    }
    EXPECT_EQ(ctx.images->entries[with]->references, 1);
    vg_object *copy = nullptr;
    ASSERT_EQ(vg_copy(&ctx, objects[0], &ctx, &copy), 0u);
    EXPECT_EQ(ctx.images->entries[with]->references, 2);
    EXPECT_EQ(vg_destroy(&ctx, copy), 0u);
    EXPECT_NE(ctx.images->entries[with], nullptr);
    EXPECT_EQ(vg_destroy(&ctx, objects[0]), 0u);
    // The last user releases the entry and empties its slot.
    EXPECT_EQ(ctx.images->entries[with], nullptr);

    // A new image takes the empty slot.
    EXPECT_EQ(import(path("dpi100.tif")), with);
    uint16_t *map = nullptr;
    ASSERT_EQ(vgagsr(&ctx, nullptr, &map), 0u);
    // Slot 0 (no users) is dropped, slot 1 (one user) moves down.
    EXPECT_EQ(ctx.images->count, 1);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 0);
    const vg_class *c = vg_class_of(&ctx, objects[1]);
    ASSERT_EQ(c->mp(&ctx, objects[1], map, 3), 0u);
    vg_free(&ctx, map);
    EXPECT_EQ(reinterpret_cast<vg_image_object *>(objects[1])->index, 0);
    EXPECT_EQ(vg_destroy(&ctx, objects[1]), 0u);
}

class Export : public ImageTable {
protected:
    int32_t white = 0, black = 0, red = 0, blue = 0;
    int32_t colours[4] = {};
    int32_t background[2] = {};
    vg_palette palette{};
    const vg_view_transform one_to_one{96, 8192, 96, 8192, 0, 0, 0};

    void SetUp() override {
        ImageTable::SetUp();
        white = uiwsfc(toolkit, 0xFFFF, 0xFFFF, 0xFFFF);
        black = uiwsfc(toolkit, 0, 0, 0);
        red = uiwsfc(toolkit, 0xFFFF, 0, 0);
        blue = uiwsfc(toolkit, 0, 0, 0xFFFF);
        colours[0] = white;
        colours[1] = black;
        colours[2] = red;
        colours[3] = blue;
        ctx.util.colour_values = colours;
        ctx.util.colour_count = 4;
        background[0] = black;
        background[1] = white;
        palette = {uiwsdp(toolkit), background};
        ctx.palette = &palette;
    }
    vg_object *filled(vg_rect box, uint8_t colour) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.header.mask = 0x1 | 0x10 | 0x20 | 0x80;
        r.header.line_width = 0;
        r.header.edge_pattern = 255;
        r.header.fill_colour = colour;
        r.header.fill_pattern = 0;
        r.mask = 0x1;
        r.box = box;
        return make(&r);
    }
    std::string identify(const std::string &file) {
        return run_command("identify -format '%w %h' '" + file + "' 2>/dev/null");
    }
    // A pixel as red, green and blue from 0 to 255, whatever kind of image holds it.
    std::string pixel(const std::string &file, int x, int y) {
        const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
        return run_command("convert '" + file + "' -format '%[fx:round(255*" + at + ".r)],%[fx:round(255*" + at +
                           ".g)],%[fx:round(255*" + at + ".b)]' info: 2>/dev/null");
    }
};

TEST_F(Export, OneObjectWithAMarginOnTheBackground) {
    vg_object *o = filled({8192, 8192, 8192, 4096}, 2);
    const std::string file = path("one.tif");
    ASSERT_EQ(vgexob(&ctx, o, &one_to_one, file.c_str(), 0, "TIFF", 0, -1, 10), 0u);
    // The drawn box (the box and two device pixels) is 98 x 50 pixels from (95, 95); the
    // margin adds 10 on every side.
    EXPECT_EQ(identify(file), "118 70");
    EXPECT_EQ(pixel(file, 5, 5), "255,255,255");
    EXPECT_EQ(pixel(file, 10, 35), "255,255,255");
    EXPECT_EQ(pixel(file, 11, 11), "255,0,0");
    EXPECT_EQ(pixel(file, 60, 35), "255,0,0");
    EXPECT_EQ(pixel(file, 106, 58), "255,0,0");
    EXPECT_EQ(pixel(file, 108, 35), "255,255,255");
    EXPECT_EQ(ctx.export_width, 8362 + 2 * 853);

    const std::string origin = path("origin.tif");
    ASSERT_EQ(vgexob(&ctx, o, &one_to_one, origin.c_str(), 0, "TIFF", 0, -1, 9999), 0u);
    EXPECT_EQ(identify(origin), "193 145");
    EXPECT_EQ(pixel(origin, 95, 95), "255,255,255");
    EXPECT_EQ(pixel(origin, 96, 96), "255,0,0");
    EXPECT_EQ(vgexob(&ctx, o, &one_to_one, origin.c_str(), 1, "TIFF", 0, -1, 0), VG_EXPORT_UNSUPPORTED);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(Export, ListedMembersInTheGroupsOrderIntoMemory) {
    auto gr = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *g = make(&gr);
    vg_object *m[3] = {filled({0, 0, 8192, 8192}, 2), filled({4096, 4096, 8192, 8192}, 3), filled({0, 0, 100, 100}, 1)};
    ASSERT_EQ(vgogsa(&ctx, g, m, 3, 0), 0u);
    // Listed top first; the third member is not listed.
    vg_object_node second{nullptr, m[0]}, first{&second, m[1]};
    mmmm_segment *segment = mmmmsa(toolkit, 0, nullptr);
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(vgexobly(&ctx, g, &first, &one_to_one, "to_memory", 0, "TIFF", 0, -1, 0, segment), 0u);
    std::vector<uint8_t> bytes(mmmmgs(toolkit, segment));
    mmmmsg(toolkit, segment, bytes.data(), 0, uint32_t(bytes.size()));
    mmmmsf(toolkit, segment);
    const std::string file = path("memory.tif");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(identify(file), "146 146");
    // The second member is drawn over the first where they overlap.
    EXPECT_EQ(pixel(file, 10, 10), "255,0,0");
    EXPECT_EQ(pixel(file, 80, 80), "0,0,255");
    EXPECT_EQ(pixel(file, 3, 140), "255,255,255");
    EXPECT_EQ(vg_destroy(&ctx, g), 0u);
}

TEST_F(Export, ImageObjectDrawnAtItsDisplayedSize) {
    sh("convert -size 20x20 xc:red -size 20x20 xc:blue +append -type TrueColor -depth 8 -density 96 -units PixelsPerInch "
       "-compress none " + path("halves.tif"));
    const uint16_t index = import(path("halves.tif"));
    auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
    r.mask = 0x1 | 0x4;
    r.index = index;
    r.origin = {8192, 8192};
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(reinterpret_cast<vg_image_object *>(o)->width, 40 * 8192 / 96);
    const std::string file = path("drawn.tif");
    ASSERT_EQ(vgexob(&ctx, o, &one_to_one, file.c_str(), 0, "TIFF", 0, -1, 4), 0u);
    EXPECT_EQ(identify(file), "48 28");
    EXPECT_EQ(pixel(file, 2, 2), "255,255,255");
    EXPECT_EQ(pixel(file, 5, 10), "255,0,0");
    EXPECT_EQ(pixel(file, 23, 23), "255,0,0");
    EXPECT_EQ(pixel(file, 24, 4), "0,0,255");
    EXPECT_EQ(pixel(file, 43, 23), "0,0,255");
    EXPECT_EQ(pixel(file, 44, 10), "255,255,255");
    sh("convert '" + file + "' -crop 40x20+4+4 +repage -compress none " + path("inner.tif"));
    EXPECT_EQ(differing_pixels(path("halves.tif"), path("inner.tif")), "0");
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(ImageTable, ReducingKeepsOnlyThePixelsTheDisplayNeeds) {
    sh("convert -size 200x100 gradient:red-blue -type TrueColor -depth 8 -density 100 -units PixelsPerInch -compress none " +
       path("big.tif"));
    const uint16_t index = import(path("big.tif"));
    auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
    r.mask = 0x1;
    r.index = index;
    vg_object *a = make(&r), *b = make(&r);
    ASSERT_EQ(ctx.images->entries[index]->references, 2);
    // Shown at its full size the image needs all its pixels.
    ASSERT_EQ(vgoirr(&ctx, a), 0u);
    ASSERT_EQ(ctx.images->count, 1);
    const vg_point p0{0, 0}, p1{16384, 8192}, p2{8192, 4096};
    ASSERT_EQ(vg_scale(&ctx, a, &p0, &p1, &p2), 0u);
    ASSERT_EQ(vgoirr(&ctx, a), 0u);
    // Shared: the reduced image becomes a new entry of its own.
    const uint16_t reduced = reinterpret_cast<vg_image_object *>(a)->index;
    EXPECT_EQ(reduced, 1);
    EXPECT_EQ(ctx.images->entries[index]->references, 1);
    EXPECT_EQ(ctx.images->entries[reduced]->references, 1);
    pack(reduced, path("reduced.tif"));
    int status = 0;
    const std::string info = run_command("tiffinfo '" + path("reduced.tif") + "' 2>&1", &status);
    EXPECT_NE(info.find("Image Width: 100 Image Length: 50"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 100, 100 pixels/inch"), std::string::npos) << info;
    // Alone on its entry the object's image is replaced in place.
    ASSERT_EQ(vg_scale(&ctx, b, &p0, &p1, &p2), 0u);
    ASSERT_EQ(vgoirr(&ctx, b), 0u);
    EXPECT_EQ(reinterpret_cast<vg_image_object *>(b)->index, index);
    pack(index, path("in_place.tif"));
    EXPECT_EQ(differing_pixels(path("reduced.tif"), path("in_place.tif")), "0");
    EXPECT_EQ(vg_destroy(&ctx, a), 0u);
    EXPECT_EQ(vg_destroy(&ctx, b), 0u);
}

// A symbol shows its icon upright, clipped to its box; in a zoomed view it is its box in the
// substitute look: here a red fill with a black outline.
TEST_F(Export, SymbolDrawnAsItsIconOrAsASubstituteBox) {
    const symbol_icons icons({"<hasquel>hfk03l"}, 32);
    auto r = record_of<vgos_record>(VG_CLASS_SYMBOL);
    r.header.mask = 0x1 | 0x10 | 0x80;
    r.header.line_width = 0;
    r.header.edge_pattern = 255;
    r.header.fill_pattern = 255;
    r.mask = 0x7;
    r.anchor = {4096, 4096};
    r.index = 3;
    r.size_code = 1;
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(vg_boxes(&ctx, o, 3), 0u);
    // 31 of the icon's 32 pixels, the corner at pixel 33; two pixels of drawn margin.
    EXPECT_EQ(o->geometric.x, 33 * 8192 / 96);
    EXPECT_EQ(o->geometric.width, 2645);

    const std::string plain = path("symbol.tif");
    ASSERT_EQ(vgexob(&ctx, o, &one_to_one, plain.c_str(), 0, "TIFF", 0, -1, 0), 0u);
    EXPECT_EQ(identify(plain), "33 33");
    EXPECT_EQ(pixel(plain, 16, 16), "0,0,255");
    EXPECT_EQ(pixel(plain, 1, 1), "255,255,255");   // the icon's transparent border
    EXPECT_EQ(pixel(plain, 3, 3), "0,0,255");
    EXPECT_EQ(pixel(plain, 32, 16), "255,255,255"); // past the box, clipped

    const uint8_t looks[6] = {1, 0, 1, 2, 0, 1};
    std::memcpy(ctx.util.rubber_band, looks, sizeof looks);
    const vg_view_transform zoomed{96, 8192, 96, 8192, 1, 0, 0};
    const std::string box = path("zoomed.tif");
    ASSERT_EQ(vgexob(&ctx, o, &zoomed, box.c_str(), 0, "TIFF", 0, -1, 0), 0u);
    EXPECT_EQ(identify(box), "66 66");
    EXPECT_EQ(pixel(box, 33, 33), "255,0,0");
    EXPECT_EQ(pixel(box, 2, 2), "0,0,0");
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

// A drawing handed to another context: the tree through the sender's pool, its image through
// TIFF chunks (the empty slot kept), the image's use counted once per image object, and the
// text's font made for the receiver and merged into its table.
TEST_F(ImageTable, TransferredDrawingUnpacksWithItsImagesAndFonts) {
    sh("convert -size 40x30 gradient:black-white -depth 8 -compress none " + path("sent.tif"));
    const uint16_t index = import(path("sent.tif"));
    ASSERT_EQ(index, 0);
    auto g = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *root = make(&g);
    for (int i = 0; i < 3; ++i) {
        auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
        r.mask = 0x1;
        r.index = index;
        vg_object *o = make(&r);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(vgogsa(&ctx, root, &o, 1, 0), 0u);
    }
    ui_font_request fr{};
    fr.mask = 0x2 | 0x4;
    fr.face = {const_cast<char *>("Arial"), -1, 0};
    fr.size = 1200;
    ui_font *arial = uifnlk(toolkit, &fr);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(vgottc(&ctx, "sent", arial, nullptr, 0, &lines, &count), 0u);
    auto t = record_of<vgot_record>(VG_CLASS_TEXT);
    t.mask = 0x1 | 0x8;
    t.lines = lines;
    t.line_count = count;
    t.colour = -1;
    vg_object *text = make(&t);
    vgotcf(&ctx, &t);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(vgogsa(&ctx, root, &text, 1, 0), 0u);

    vgu_image_record sent{static_cast<ui_image_source *>(ctx.images->entries[0]->image), 3};
    vgu_image_record *items[] = {&sent, nullptr};
    const vgu_image_table table{items, 2};
    vgu_pool *pool = nullptr;
    vgu_transfer_image *array = nullptr;
    int32_t word = 0;
    ASSERT_EQ(vgutipk(&ctx.util, root, &table, 0, &pool, &array, &word), 0u);

    vg_context other{};
    vg_context_over_toolkit(&other, toolkit);
    vg_font_table *vector = nullptr;
    ASSERT_EQ(vgfncp(&other, ctx.fonts, &vector), 0u);
    const int32_t sent_uses = vector->entries[0].uses;
    vg_object *received = nullptr;
    ASSERT_EQ(vgutium(&other, &pool, nullptr, 0, vector, array, 2, nullptr, &received), 0u);
    ASSERT_NE(received, nullptr);
    auto *group = reinterpret_cast<vg_group *>(received);
    ASSERT_EQ(group->count, 4);
    ASSERT_NE(other.images, nullptr);
    ASSERT_EQ(other.images->count, 2);
    ASSERT_NE(other.images->entries[0], nullptr);
    EXPECT_EQ(other.images->entries[1], nullptr);
    EXPECT_EQ(other.images->entries[0]->references, 3);
    EXPECT_NE(other.images->entries[0]->image, ctx.images->entries[0]->image);
    // The received image holds the sent pixels.
    vg_image_piece *chain = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(vgoipk(&other, 0, &chain, &length, 0), 0u);
    {
        std::ofstream out(path("received.tif"), std::ios::binary);
        uint32_t left = length;
        for (vg_image_piece *p = chain; p && left; p = p->next) {
            const uint32_t n = left > VG_IMAGE_PIECE ? uint32_t(VG_IMAGE_PIECE) : left;
            out.write(reinterpret_cast<const char *>(p->block), n);
            left -= n;
        }
    }
    vg_image_pieces_free(&other, chain);
    EXPECT_EQ(differing_pixels(path("sent.tif"), path("received.tif")), "0");

    const vg_text_run &run = reinterpret_cast<vg_text_object *>(group->members[3])->lines[0].runs[0];
    ASSERT_NE(other.fonts, nullptr);
    ASSERT_GE(run.font, 1);
    ASSERT_LE(run.font, other.fonts->count);
    EXPECT_NE(vgfngf(&other, run.font), nullptr);
    // The sender's uses, and one more for the run read.
    EXPECT_EQ(other.fonts->entries[run.font - 1].uses, sent_uses + 1);

    EXPECT_EQ(vg_destroy(&other, received), 0u);
    vgagde(&other);
    vgfnde(&other);
    other.fonts = vector;
    vgfnde(&other);
    vgutifr(&ctx.util, pool, array, 2, 0);
    EXPECT_EQ(vg_destroy(&ctx, root), 0u);
}

// Releasing a context gives back its fonts, its images and what the editor keeps in it.
TEST_F(ImageTable, ReleasingAContextLeavesNothingBehind) {
    sh("convert -size 8x8 gradient:black-white -depth 8 -compress none " + path("grey.tif"));
    import(path("grey.tif"));
    ASSERT_NE(ctx.images, nullptr);
    ui_font_request fr{};
    fr.mask = 0x2 | 0x4;
    fr.face = {const_cast<char *>("Arial"), -1, 0};
    fr.size = 1000;
    uint16_t index = 0;
    ASSERT_EQ(vgfngh(&ctx, uifnlk(toolkit, &fr), &index, nullptr), 0u);
    ASSERT_NE(ctx.fonts, nullptr);
    static int released;
    released = 0;
    ctx.editor.release = [](vg_context *) { ++released; };
    EXPECT_EQ(vgulvg(&ctx), 0u);
    EXPECT_EQ(ctx.fonts, nullptr);
    EXPECT_EQ(ctx.images, nullptr);
    EXPECT_EQ(released, 1);
}

// A rectangle with a 3-D edge style is framed in the toolkit's 3-D lines, not in its plain
// edge colour.
TEST_F(Export, RectangleEdgeInItsThreeDStyle) {
    std::vector<std::string> files;
    for (uint8_t style : {uint8_t(0), uint8_t(8)}) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.header.mask = 0x1 | 0x4 | 0x10 | 0x20 | 0x80 | 0x1000;
        r.header.line_width = 0;
        r.header.edge_colour = 1;
        r.header.edge_pattern = 1;
        r.header.fill_pattern = 255;
        r.header.style_3d = style;
        r.mask = 0x1;
        r.box = {8192, 8192, 8192, 4096};
        vg_object *o = make(&r);
        ASSERT_NE(o, nullptr);
        files.push_back(path("frame" + std::to_string(style) + ".tif"));
        ASSERT_EQ(vgexob(&ctx, o, &one_to_one, files.back().c_str(), 0, "TIFF", 0, -1, 0), 0u);
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
    // The plain frame is black along its top; the 3-D one is not.
    EXPECT_EQ(pixel(files[0], 20, 1), "0,0,0");
    EXPECT_NE(pixel(files[1], 20, 1), "0,0,0");
    EXPECT_NE(differing_pixels(files[0], files[1]), "0");
}

// On the screen and in memory an image is rendered once per size, mode and dither flag: four
// renderings are kept, a fifth pushes out the oldest, and destroying the object releases them
// (the counted toolkit and the address sanitizer see any left over).
TEST_F(ImageTable, RenderingsAreKeptPerDeviceSizeFourAtATime) {
    sh("convert -size 32x16 xc:red -type TrueColor -depth 8 -density 96 -units PixelsPerInch -compress none " +
       path("small.tif"));
    const uint16_t index = import(path("small.tif"));
    auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
    r.mask = 0x1 | 0x4;
    r.index = index;
    r.origin = {0, 0};
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    ui_pixmap_request pr{};
    pr.mask = 0x1;
    pr.width = 600;
    pr.height = 300;
    ui_surface *pixmap = uipmc(toolkit, &pr);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(uisfdb(toolkit, pixmap), 0);
    vg_image_entry *e = ctx.images->entries[index];
    const vg_rect all{-100000, -100000, 400000, 400000};
    auto draw = [&](int zoom) {
        const vg_view_transform t{96, 8192, 96, 8192, zoom, 0, 0};
        EXPECT_EQ(vg_draw(&ctx, o, &all, &t), 0u) << zoom;
    };
    draw(0);
    void *first = e->renderings[0].rendering;
    ASSERT_NE(first, nullptr);
    draw(0);
    EXPECT_EQ(e->renderings[0].rendering, first) << "drawn again at one size: rendered once";
    EXPECT_EQ(e->renderings[1].rendering, nullptr);
    draw(1);
    void *second = e->renderings[0].rendering;
    EXPECT_NE(second, first);
    EXPECT_EQ(e->renderings[1].rendering, first);
    draw(2);
    draw(3);
    EXPECT_EQ(e->renderings[3].rendering, first);
    ui_rendered_image_desc d{};
    d.mask = 0x8;
    ASSERT_EQ(uiimrg(toolkit, static_cast<ui_rendered_image *>(e->renderings[3].rendering), &d), 0);
    EXPECT_EQ(d.width, 32);
    draw(-1); // a fifth size
    EXPECT_EQ(e->renderings[3].rendering, second) << "the oldest went";
    ASSERT_EQ(uiimrg(toolkit, static_cast<ui_rendered_image *>(e->renderings[0].rendering), &d), 0);
    EXPECT_EQ(d.width, 16);
    EXPECT_EQ(d.height, 8);
    draw(1);
    EXPECT_EQ(e->renderings[3].rendering, second) << "a kept size is found in any slot";
    uisfde(toolkit);
    EXPECT_EQ(vgoipr(&ctx, o), 0u);
    for (const vg_image_rendering &k : e->renderings)
        EXPECT_EQ(k.rendering, nullptr);
    ASSERT_EQ(uisfdb(toolkit, pixmap), 0);
    draw(2);
    uisfde(toolkit);
    EXPECT_NE(e->renderings[0].rendering, nullptr);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    uipmd(toolkit, pixmap);
}
