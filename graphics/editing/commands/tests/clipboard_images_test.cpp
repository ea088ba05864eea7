// Images through the clipboard against libtiff's tools: "hfk_image" holds each image the copied
// objects show once, as TIFF files that tiffinfo reads and tiffcmp finds equal to the images they
// came from; pasting them back enters one image for the objects that shared one.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hfk_commands.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "mm_image.h"
#include "object_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

// Sends images through the clipboard and checks what comes out on the other side. Most sources are
// written by ImageMagick's convert, imported into the context's image table and shown by image
// objects that hold a table index. vgcytc copies those objects out; a test then either takes the
// raw bytes of a format apart or has vgdpfc build a group from them and compares its images with
// the sources. The objects and pasted groups gather in one list, which TearDown destroys while the
// context and toolkit still live.
class ClipboardImages : public ObjectModel {
protected:
    TemporaryFolder folder{"hasquel-clipboard-images"};
    // What TearDown must destroy: image_object() adds its own objects, and a test adds a group it
    // pasted. The members of a pasted group stay out of the list, since they go with their group.
    std::vector<vg_object *> made;

    // A failed assertion in the base SetUp returns from that function alone, so it has to be asked
    // for here before the toolkit is used. GoogleTest still runs TearDown after a failed SetUp.
    void SetUp() override {
        ObjectModel::SetUp();
        if (HasFatalFailure())
            return;
        ui_image_layer_start layer{};
        ASSERT_EQ(uiimlst(toolkit, &layer), 0);
        ASSERT_EQ(mmoist(toolkit, nullptr), 0);
    }
    // Takes things down in reverse: objects while the context and its images exist, then mmoisd
    // before uiimlsh because SetUp began them the other way round, and the base fixture last.
    void TearDown() override {
        for (vg_object *o : made)
            vg_destroy(&ctx, o);
        vgagde(&ctx);
        mmoisd(toolkit);
        uiimlsh(toolkit);
        ObjectModel::TearDown();
    }
    std::string path(const std::string &name) const { return folder.file(name); }
    // The parentheses make 2>&1 cover the whole command, even one with its own redirection:
    // "tiffinfo f >/dev/null" drops the listing but still has its error text in the failure
    // message. A failed ASSERT leaves this helper only; the calling test goes on.
    void sh(const std::string &command) {
        int status = 0;
        const std::string out = run_command("(" + command + ") 2>&1", &status);
        ASSERT_EQ(status, 0) << command << "\n" << out;
    }
    // Reads one file and enters it in the image table, giving the index that image objects use.
    // The index starts at 999, which is what comes back if vgoicv writes none.
    uint16_t import(const std::string &file) {
        mmoi_read_request r{};
        r.mask = MMOI_RQ_VALID;
        r.storage.kind = MMRP_FILE;
        r.storage.u.path.text = const_cast<char *>(file.c_str());
        r.storage.u.path.length = -1;
        ui_image_source *image = mmoisc(toolkit, &r);
        EXPECT_NE(image, nullptr) << file;
        uint16_t index = 999;
        void *back = nullptr;
        EXPECT_EQ(vgoicv(&ctx, image, &back, &index, 1), 0u);
        return index;
    }
    // Each call makes a separate object, so two calls with one index give two objects that share a
    // table entry. The fixture destroys the object; callers must not.
    vg_object *image_object(uint16_t index) {
        auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
        r.mask = 0x1;
        r.index = index;
        vg_object *o = make(&r);
        made.push_back(o);
        return o;
    }
    // Reads one clipboard format whole: uiclrb gives the size, uiclrf fills a buffer of that size
    // and uiclre ends the read. The clipboard is closed again on both paths, so a later copy can
    // open it.
    std::string format(const char *name) {
        EXPECT_EQ(uiclop(toolkit, nullptr), 0);
        ui_string n{const_cast<char *>(name), int32_t(std::strlen(name)), 31};
        int32_t size = 0;
        std::string bytes;
        // A format that cannot be read gives the same empty string as one of zero bytes; callers
        // cannot tell the two apart.
        if (uiclrb(toolkit, &n, &size) == 0) {
            bytes.resize(size_t(size));
            int32_t got = 0;
            uiclrf(toolkit, bytes.data(), size, &got);
            uiclre(toolkit);
        }
        uiclcl(toolkit);
        return bytes;
    }
    // Pixels from a formula as raw bytes, made an uncompressed TIFF by ImageMagick and imported.
    uint16_t import_pattern(const std::string &name, int width, int height, int bits, int seed) {
        const size_t samples = bits == 24 ? 3 : 1;
        std::string raw(size_t(width) * size_t(height) * samples, '\0');
        for (int y = 0; y < height; ++y)
            for (size_t x = 0; x < size_t(width) * samples; ++x)
                raw[size_t(y) * size_t(width) * samples + x] =
                    char((x / 8 + size_t(y) / 16 + size_t(seed) * 7) ^ ((x * size_t(y)) >> 10));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before convert opens the file.
        std::ofstream(path(name + ".raw"), std::ios::binary).write(raw.data(), std::streamsize(raw.size()));
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // The raw file has no header: the prefix, the size and "-depth 8" tell convert its layout.
        // A one-bit image also starts as one grey byte per pixel and is cut to black and white by
        // the threshold.
        const std::string in = (bits == 24 ? "rgb:" : "gray:") + path(name + ".raw");
        const std::string type = bits == 1 ? " -threshold 50% -type bilevel -depth 1" : bits == 8 ? " -type grayscale" : " -type TrueColor";
        sh("convert -size " + size + " -depth 8 " + in + type + " -compress none " + path(name + ".tif"));
        return import(path(name + ".tif"));
    }
    // Every row of a table image, as the toolkit gives them.
    std::string rows_of(uint16_t index, ui_image_format *shape = nullptr) {
        auto *image = static_cast<ui_image_source *>(ctx.images->entries[index]->image);
        ui_image_format f{};
        f.mask = UI_IMF_SIZE | UI_IMF_KIND;
        EXPECT_EQ(uiimst(toolkit, image, &f), 0);
        if (shape)
            *shape = f;
        // Four bytes are set aside per pixel at every depth, so a row 801 wide takes 3204. The
        // buffer starts as zeros, so bytes the toolkit leaves unwritten compare equal between two
        // images of one shape.
        std::string all, row(size_t(f.width) * 4, '\0');
        const ui_image_rect rect{0, 0, f.width, f.height};
        EXPECT_EQ(uiimsl(toolkit, image, &rect), 0);
        for (int y = 0; y < f.height; ++y) {
            EXPECT_EQ(uiimsb(toolkit, image, reinterpret_cast<uint8_t *>(row.data())), 0);
            all += row;
        }
        uiimsn(toolkit, image);
        return all;
    }
    // A 64-bit FNV-1a digest with the length, as the golden of a format's bytes.
    static std::string digest(const std::string &b) {
        uint64_t h = 0xcbf29ce484222325ull;
        // Taking the bytes as unsigned keeps values above 0x7F from being sign-extended into the
        // upper bits of the hash.
        for (unsigned char c : b)
            h = (h ^ c) * 0x100000001b3ull;
        // The longest text is 20 digits, a colon, 16 hex digits and the closing nul: 38
        // characters.
        char text[48];
        std::snprintf(text, sizeof text, "%zu:%016llx", b.size(), static_cast<unsigned long long>(h));
        return text;
    }
    // Big-endian, so 00 00 01 02 gives 258. Nothing is checked here: the caller must know that
    // four bytes follow at.
    static uint32_t be32(const std::string &b, size_t at) {
        return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
               uint8_t(b[at + 3]);
    }
};

TEST_F(ClipboardImages, EachImageIsWrittenOnceAsATiffThatLibtiffReads) {
    sh("convert -size 120x80 gradient:black-white -depth 8 -compress none " + path("grey.tif"));
    sh("convert -size 64x48 plasma:fractal -seed 3 -type TrueColor -depth 8 -compress none " + path("colour.tif"));
    sh("convert -size 96x64 pattern:checkerboard -type bilevel -depth 1 -compress none " + path("bilevel.tif"));
    const std::string sources[] = {path("grey.tif"), path("colour.tif"), path("bilevel.tif")};
    std::vector<uint16_t> index;
    for (const std::string &s : sources)
        index.push_back(import(s));
    // The grey image is shown twice.
    std::vector<vg_object *> objects{image_object(index[0]), image_object(index[1]), image_object(index[0]),
                                     image_object(index[2])};
    ASSERT_EQ(vgcytc(&ctx, objects.data(), uint32_t(objects.size())), 0u);
    // Objects 0 to 3 show sources 0, 1, 0 and 2. The copy numbers its images afresh for the
    // clipboard, and that must not reach the live objects.
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(reinterpret_cast<vg_image_object *>(objects[i])->index, index[i == 2 ? 0 : i == 3 ? 2 : i])
            << "the objects keep their own indices";

    const std::string images = format("hfk_image");
    // The format is a big-endian count, then for each image a big-endian length and that many
    // bytes, with no padding between them.
    ASSERT_GE(images.size(), 4u);
    ASSERT_EQ(be32(images, 0), 3u) << "the shared image is written once";
    size_t at = 4;
    for (int i = 0; i < 3; ++i) {
        ASSERT_LE(at + 4, images.size());
        const uint32_t length = be32(images, at);
        at += 4;
        ASSERT_LE(at + length, images.size());
        const std::string file = path("out" + std::to_string(i) + ".tif");
        std::ofstream(file, std::ios::binary).write(images.data() + at, length);
        at += length;
        sh("tiffinfo " + file + " >/dev/null");
        // The images stand in the order in which the objects first show them, grey, colour,
        // bilevel, which is also the order of sources.
        sh("tiffcmp " + sources[i] + " " + file + " >/dev/null");
    }
    EXPECT_EQ(at, images.size());

    // Pasted back: one new entry per image, the shared one counted by both its objects.
    const uint16_t before = ctx.images->count;
    vg_object *g = nullptr;
    ASSERT_EQ(vgdpfc(&ctx, &g), 0u);
    ASSERT_NE(g, nullptr);
    // Handed to the fixture before the next assertion, so that a failure there does not leave the
    // group behind.
    made.push_back(g);
    ASSERT_EQ(reinterpret_cast<vg_group *>(g)->count, 4);
    EXPECT_EQ(ctx.images->count, before + 3);
    auto **pasted = reinterpret_cast<vg_group *>(g)->members;
    const uint16_t shared = reinterpret_cast<vg_image_object *>(pasted[0])->index;
    EXPECT_GE(shared, before);
    EXPECT_EQ(reinterpret_cast<vg_image_object *>(pasted[2])->index, shared);
    EXPECT_EQ(ctx.images->entries[shared]->references, 2);
}

// The bytes peers and stored drawings rely on: images at each depth (one spanning several
// pieces and strips, one shown twice) copied out give these formats exactly.
TEST_F(ClipboardImages, CopiedImagesKeepTheirExactBytes) {
    // Uncompressed, the pixels take 60000 + 210000 + 378000 = 648000 bytes, so the golden length
    // of 650461 leaves 2461 for the count, the lengths and the TIFF structure. Sizes, seeds and
    // the order of the objects all enter the goldens.
    const uint16_t bilevel = import_pattern("bilevel", 800, 600, 1, 0);
    const uint16_t grey = import_pattern("grey", 600, 350, 8, 1);
    const uint16_t colour = import_pattern("colour", 420, 300, 24, 2);
    std::vector<vg_object *> objects{image_object(grey), image_object(bilevel), image_object(colour),
                                     image_object(grey)};
    ASSERT_EQ(vgcytc(&ctx, objects.data(), uint32_t(objects.size())), 0u);
    // Each golden is the text digest() gives. For the empty format the hash is simply its start
    // value, as no byte was mixed in.
    const struct {
        const char *format;
        const char *golden;
    } formats[] = {
        {"hfk_image", "650461:dd03e5effc677176"},
        {"hfk_object", "265:6a8c4198b46c3609"},
        {"hfk_color", "0:cbf29ce484222325"},
    };
    for (const auto &f : formats)
        EXPECT_EQ(digest(format(f.format)), f.golden) << f.format;
}

// Each image on the clipboard is its TIFF file and nothing more: the file's last strip ends
// where the image's length ends, and no heap bytes ride along to the clipboard's readers.
TEST_F(ClipboardImages, ImagesEndWhereTheirFilesEnd) {
    std::vector<vg_object *> objects{image_object(import_pattern("grey", 600, 350, 8, 1)),
                                     image_object(import_pattern("colour", 420, 300, 24, 2))};
    ASSERT_EQ(vgcytc(&ctx, objects.data(), uint32_t(objects.size())), 0u);
    const std::string images = format("hfk_image");
    ASSERT_EQ(be32(images, 0), 2u);
    size_t at = 4;
    for (int i = 0; i < 2; ++i) {
        const uint32_t length = be32(images, at);
        const std::string tiff = images.substr(at + 4, length);
        at += 4 + length;
        // The length is given because the nul inside the literal would otherwise end the string
        // after "MM". That mark means big-endian TIFF, which is what lets be32 read the rest.
        ASSERT_EQ(tiff.substr(0, 4), std::string("MM\0*", 4));
        // The strips' offsets and byte counts (long arrays out of line) give the file's end.
        const uint32_t ifd = be32(tiff, 4);
        const uint32_t entries = uint32_t(uint8_t(tiff[ifd])) << 8 | uint8_t(tiff[ifd + 1]);
        uint32_t offsets = 0, counts = 0, strips = 0;
        for (uint32_t e = 0; e < entries; ++e) {
            // Directory entries of 12 bytes follow the two-byte entry count: tag at 0, number of
            // values at 4, value or offset at 8. Entry 3 thus starts at ifd + 38.
            const size_t p = ifd + 2 + 12 * e;
            const uint32_t tag = uint32_t(uint8_t(tiff[p])) << 8 | uint8_t(tiff[p + 1]);
            // 273 is StripOffsets and 279 StripByteCounts. Both hold one value per strip, so
            // either may set the strip count.
            if (tag == 273 || tag == 279) {
                strips = be32(tiff, p + 4);
                (tag == 273 ? offsets : counts) = be32(tiff, p + 8);
            }
        }
        // With a single strip the entry would hold the value itself instead of the offset of an
        // array, and the reads below would go astray.
        ASSERT_GT(strips, 1u);
        // The largest end is taken, so the strips need not lie in order, and 64 bits keep offset
        // plus count from wrapping.
        uint64_t end = 0;
        for (uint32_t k = 0; k < strips; ++k)
            end = std::max<uint64_t>(end, uint64_t(be32(tiff, offsets + 4 * k)) + be32(tiff, counts + 4 * k));
        EXPECT_EQ(end, length) << "image " << i;
    }
    EXPECT_EQ(at, images.size());
}

// Pasted back, every image at every depth gives the rows of the image it was copied from.
TEST_F(ClipboardImages, ImagesOfEachDepthComeBackPixelForPixel) {
    // The shapes include awkward widths: 801 pixels of one bit fill 100 bytes and one bit more,
    // and the last image is a single pixel.
    const struct {
        const char *name;
        int width, height, bits;
    } shapes[] = {{"bilevel", 801, 93, 1}, {"grey", 333, 250, 8}, {"colour", 257, 301, 24}, {"tiny", 1, 1, 24}};
    for (const auto &s : shapes) {
        SCOPED_TRACE(s.name);
        const uint16_t source = import_pattern(s.name, s.width, s.height, s.bits, s.width);
        vg_object *o = image_object(source);
        ASSERT_EQ(vgcytc(&ctx, &o, 1), 0u);
        vg_object *g = nullptr;
        ASSERT_EQ(vgdpfc(&ctx, &g), 0u);
        ASSERT_NE(g, nullptr);
        made.push_back(g);
        ASSERT_EQ(reinterpret_cast<vg_group *>(g)->count, 1);
        const uint16_t pasted = reinterpret_cast<vg_image_object *>(reinterpret_cast<vg_group *>(g)->members[0])->index;
        // If the paste gave back the source's own entry, the rows below would be compared with
        // themselves.
        ASSERT_NE(pasted, source);
        ui_image_format before{}, after{};
        const std::string original = rows_of(source, &before);
        const std::string back = rows_of(pasted, &after);
        EXPECT_EQ(after.width, s.width);
        EXPECT_EQ(after.height, s.height);
        EXPECT_EQ(after.kind, before.kind);
        // A plain truth test keeps a failure from printing both strings; the colour image alone
        // has 257 * 301 * 4 = 309428 bytes.
        EXPECT_TRUE(back == original) << "the pasted rows differ";
    }
}

// Pasted images are read where they stand in the clipboard's block: they keep their rows
// when the clipboard is copied over and emptied after the paste, and pack again as they came.
TEST_F(ClipboardImages, PastedImagesOutliveTheClipboardTheyCameFrom) {
    const uint16_t grey = import_pattern("grey", 333, 250, 8, 3);
    const uint16_t colour = import_pattern("colour", 257, 301, 24, 4);
    std::vector<vg_object *> objects{image_object(grey), image_object(colour)};
    ASSERT_EQ(vgcytc(&ctx, objects.data(), uint32_t(objects.size())), 0u);
    vg_object *g = nullptr;
    ASSERT_EQ(vgdpfc(&ctx, &g), 0u);
    ASSERT_NE(g, nullptr);
    made.push_back(g);
    ASSERT_EQ(reinterpret_cast<vg_group *>(g)->count, 2);
    // The second copy has to come after the paste: it replaces the content the pasted images came
    // from, and the clear that follows empties the clipboard altogether.
    vg_object *other = image_object(import_pattern("other", 40, 30, 24, 5));
    ASSERT_EQ(vgcytc(&ctx, &other, 1), 0u);
    ASSERT_EQ(uiclop(toolkit, nullptr), 0);
    ASSERT_EQ(uiclcr(toolkit), 0);
    uiclcl(toolkit);
    const uint16_t sources[] = {grey, colour};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const uint16_t pasted = reinterpret_cast<vg_image_object *>(reinterpret_cast<vg_group *>(g)->members[i])->index;
        EXPECT_TRUE(rows_of(pasted) == rows_of(sources[i])) << "the pasted rows differ";
        vg_image_piece *from_source = nullptr, *from_paste = nullptr;
        uint32_t source_length = 0, paste_length = 0;
        ASSERT_EQ(vgoipk(&ctx, sources[i], &from_source, &source_length, 0), 0u);
        ASSERT_EQ(vgoipk(&ctx, pasted, &from_paste, &paste_length, 0), 0u);
        EXPECT_EQ(paste_length, source_length);
        std::string a, b;
        // Pieces are full except perhaps the last, so the remaining length bounds each append. For
        // a length of one and a half pieces the second append takes half a piece.
        for (const vg_image_piece *p = from_source; p; p = p->next)
            a.append(reinterpret_cast<const char *>(p->block), std::min<size_t>(VG_IMAGE_PIECE, source_length - a.size()));
        for (const vg_image_piece *p = from_paste; p; p = p->next)
            b.append(reinterpret_cast<const char *>(p->block), std::min<size_t>(VG_IMAGE_PIECE, paste_length - b.size()));
        EXPECT_TRUE(a == b) << "the pasted image packs differently";
        // The chains from vgoipk belong to the caller, and both must be freed on each round.
        vg_image_pieces_free(&ctx, from_source);
        vg_image_pieces_free(&ctx, from_paste);
    }
}

} // namespace
