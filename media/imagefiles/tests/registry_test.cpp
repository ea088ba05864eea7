// The registry and the library calls: start and shut-down counts, the registered formats and
// their descriptors, identification order, the compression check, property calls, the
// system's own QNDL files, and files that declare huge images over almost no data.
#include "image_test_support.h"

using namespace imtest;

namespace {

// Nearly all checks here follow one path: a small file is made with an outside tool or from bytes,
// its path goes into a request, and the library identifies or opens it. The request keeps a
// pointer to the path's characters, so the string must outlive it. That is why paths are held in
// named strings. The fixture starts and stops the library around each test, while the huge-image
// test does this itself because it starts the library with its own block callbacks.
class Registry : public ImageFiles {};

TEST_F(Registry, FormatsAreRegisteredInOrderWithTheirDescriptors)
{
    // The table must stay alive until the last look at its entries; mmoiftd below ends its use.
    mmoi_format_table *t = mmoiftc(cx, 0x7F);
    ASSERT_NE(t, nullptr);
    const struct {
        const char *code, *name, *header, *extension;
        uint32_t properties, kinds;
        bool reads, writes;
    } expected[] = {
        {"TIFF", "TIFF - Tagged Image File Format", "TIFF", "tif", 3, 2 | 4 | 16 | 128 | 512, true, true},
        {"JFIF", "JFIF - JPEG File Interchange Format", "JPEG", "jpg", 2, 4 | 512, true, true},
        {"BMPF", "BMP   - Windows/OS2 Bitmap", "BINA", "bmp", 2, 2 | 128 | 512, true, true},
        {"PCXF", "PCX   - PC Paintbrush", "PCXF", "pcx", 2, 0, true, false},
        {"PICT", "PICT - Macintosh PICT", "PICT", "pct", 2, 2 | 128 | 512, true, true},
        {"GIFF", "GIF   - CompuServe", "GIFF", "gif", 0, 128, true, true},
        {"CALS", "CALS - CALS Type I Raster", "BINA", "cal", 2, 2, true, true},
        {"RASF", "RAS  - Sun Rasterfile Format", "BINA", "ras", 0, 2 | 4 | 128 | 512, true, true},
        {"QNDL", "QNDL - Quendal Format", "QNDL", "qif", 3, 0, true, false},
        {"PCDF", "PCD  - Kodak Photo CD Format", "PCDF", "pcd", 0, 0, true, false},
    };
    // This stops the test on a mismatch, because the loop indexes both arrays up to 9.
    ASSERT_EQ(t->count, 10);
    for (int i = 0; i < 10; ++i) {
        const mmoi_format_descriptor &d = t->entries[i];
        const auto &e = expected[i];
        EXPECT_STREQ(d.code, e.code);
        EXPECT_STREQ(d.name, e.name);
        EXPECT_STREQ(d.header_code, e.header);
        EXPECT_STREQ(d.extension, e.extension);
        EXPECT_EQ(d.properties, e.properties) << e.code;
        EXPECT_EQ(d.pixel_kinds, e.kinds) << e.code;
        EXPECT_EQ(d.read != nullptr, e.reads) << e.code;
        EXPECT_EQ(d.write != nullptr, e.writes) << e.code;
        EXPECT_EQ(d.mask, 0x7Fu);
        // Index 9 is PCDF, the one entry with different read flags.
        EXPECT_EQ(d.read_flags, i == 9 ? 2u : 15u);
    }
    // Entries 5 and 7 are GIFF and RASF, whose properties value in the list above is 0; TIFF at
    // index 0 has 3.
    EXPECT_EQ(t->entries[5].set_properties, nullptr);
    EXPECT_EQ(t->entries[7].set_properties, nullptr);
    EXPECT_NE(t->entries[0].set_properties, nullptr);
    // The compressions are four-character codes laid end to end, so the length comes from the
    // count: 7 codes make 28 characters.
    EXPECT_EQ(std::string(t->entries[0].compressions, t->entries[0].compression_count * 4),
              "NONELZWNLZWHPBITHFG3FXG3FXG4");
    mmoiftd(cx, t);

    // A code that no format has leaves the caller's record alone.
    mmoi_format_descriptor d{};
    d.mask = 5;
    std::strcpy(d.name, "untouched");
    EXPECT_EQ(mmoiffg(cx, "XXXX", &d), 101);
    EXPECT_STREQ(d.name, "untouched");
    // The mask belongs to the caller and survives a successful look-up too: it is still 5
    // afterwards, while the code is filled in.
    ASSERT_EQ(mmoiffg(cx, "GIFF", &d), 0);
    EXPECT_EQ(d.mask, 5u);
    EXPECT_STREQ(d.code, "GIFF");

    // Registration needs a read or a write part; a second entry of a code is found after the first.
    mmoi_format_descriptor mine{};
    mine.mask = 7;
    std::memcpy(mine.code, "MINE", 4);
    EXPECT_EQ(mmoifrg(cx, &mine), 102);
    mine = mmoi_format_descriptor{};
    // This registration runs after the count of 10 has been checked, since it adds an entry. Its
    // read pointer stays null, so the entry serves only for the look-up.
    mine.mask = MMOI_FD_VALID | MMOI_FD_CODE | MMOI_FD_READ;
    std::memcpy(mine.code, "TIFF", 4);
    std::strcpy(mine.name, "second");
    EXPECT_EQ(mmoifrg(cx, &mine), 0);
    ASSERT_EQ(mmoiffg(cx, "TIFF", &d), 0);
    EXPECT_STREQ(d.name, "TIFF - Tagged Image File Format");

    uint16_t v[6] = {};
    mmoiqv(cx, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[2], 8);
    EXPECT_EQ(v[3], 1);
}

TEST_F(Registry, StartsAreCountedAndTheCompressionCheckFollowsBothMasks)
{
    // The fixture has already started the library once. This second start is balanced by the
    // shut-down that follows, and the look-up of TIFF shows that the library is still running
    // until TearDown ends the first start.
    ASSERT_EQ(mmoist(cx, nullptr), 0);
    mmoisd(cx);
    mmoi_format_descriptor d{};
    EXPECT_EQ(mmoiffg(cx, "TIFF", &d), 0);

    // The answer is 1 only when the format can be written with both the pixel kind and the
    // compression. FXG4 passes for bilevel TIFF but not for RGB24. PCXF has no write part, so even
    // no compression gives 0, and an unknown code also gives 0 rather than an error number.
    EXPECT_EQ(mmoikck(cx, "GIFF", MM_KIND_PALETTE8, MMCM_GIFC), 1);
    EXPECT_EQ(mmoikck(cx, "GIFF", MM_KIND_RGB24, MMCM_GIFC), 0);
    EXPECT_EQ(mmoikck(cx, "TIFF", MM_KIND_BILEVEL, MMCM_FXG4), 1);
    EXPECT_EQ(mmoikck(cx, "TIFF", MM_KIND_RGB24, MMCM_FXG4), 0);
    EXPECT_EQ(mmoikck(cx, "TIFF", MM_KIND_RGB24, MMCM_JPEG), 0);
    EXPECT_EQ(mmoikck(cx, "PCXF", MM_KIND_RGB24, MMCM_NONE), 0);
    EXPECT_EQ(mmoikck(cx, "XXXX", MM_KIND_RGB24, MMCM_NONE), 0);

    // A write request must name its format.
    const std::string file = path("x.tif");
    mmoi_write_request w = write_request(file, "TIFF");
    // The code bytes are still in the record; only the mask bit that declares them is gone, and
    // that is enough for refusal.
    w.mask = MMOI_RQ_VALID;
    EXPECT_EQ(mmoikc(cx, &w), nullptr);
    // A destination that cannot be written makes no sink.
    const std::string nowhere = path("missing/x.tif");
    w = write_request(nowhere, "TIFF");
    EXPECT_EQ(mmoikc(cx, &w), nullptr);
}

TEST_F(Registry, EveryFormatIsIdentifiedInRegistryOrder)
{
    run("convert -size 16x8 -seed 3 plasma:fractal -depth 8 " + path("c.ppm"));
    // Twelve colours at most keep the picture within a palette for the tools that make PCX, PICT
    // and GIF from it.
    run("convert " + path("c.ppm") + " -colors 12 " + path("p.ppm"));
    run("convert " + path("c.ppm") + " -threshold 50% " + path("b.pbm"));
    const struct {
        std::string make;
        const char *file, *code;
    } cases[] = {
        {"convert " + path("c.ppm") + " " + path("a.tif"), "a.tif", "TIFF"},
        {"cjpeg -outfile " + path("a.jpg") + " " + path("c.ppm"), "a.jpg", "JFIF"},
        {"convert " + path("c.ppm") + " BMP3:" + path("a.bmp"), "a.bmp", "BMPF"},
        {"ppmtopcx " + path("p.ppm") + " > " + path("a.pcx"), "a.pcx", "PCXF"},
        {"ppmtopict " + path("p.ppm") + " > " + path("a.pict"), "a.pict", "PICT"},
        {"convert " + path("p.ppm") + " " + path("a.gif"), "a.gif", "GIFF"},
        {"convert " + path("b.pbm") + " CAL:" + path("a.cal"), "a.cal", "CALS"},
        {"pnmtorast " + path("c.ppm") + " > " + path("a.ras"), "a.ras", "RASF"},
    };
    for (const auto &c : cases) {
        run(c.make);
        const std::string file = path(c.file);
        mmoi_read_request r = file_request(file);
        // Five zeroed bytes leave a terminator after the four-character code for the string
        // comparison.
        char code[5] = {};
        EXPECT_EQ(mmoisid(cx, &r, code), 0) << c.file;
        EXPECT_STREQ(code, c.code) << c.file;
    }
    // Files that no handler recognises: PNG, Photo CD without its library, a bad request.
    run("convert " + path("c.ppm") + " " + path("a.png"));
    // No command creates missing.pcd, so it also covers a path with no file behind it. Naming PCDF
    // outright does not help either file.
    for (const char *name : {"a.png", "missing.pcd"}) {
        const std::string file = path(name);
        mmoi_read_request r = file_request(file);
        char code[5] = {};
        EXPECT_EQ(mmoisid(cx, &r, code), 101) << name;
        EXPECT_EQ(mmoisc(cx, &r), nullptr) << name;
        r = file_request(file, "PCDF");
        EXPECT_EQ(mmoisc(cx, &r), nullptr) << name;
    }
    const std::string png = path("a.png");
    // Naming a format does not force it on a file: a PNG requested as PCXF makes no source.
    mmoi_read_request r = file_request(png, "PCXF");
    EXPECT_EQ(mmoisc(cx, &r), nullptr);
    // An empty mask makes the request itself invalid, which is reported as 102 and not as the 101
    // of an unrecognised file.
    r.mask = 0;
    char code[5];
    EXPECT_EQ(mmoisid(cx, &r, code), 102);
}

// A QNDL file: header of 180 or 184 bytes, then the data.
std::vector<uint8_t> qndl(uint32_t length, uint32_t model, uint32_t w, uint32_t h, uint32_t compression,
                          const std::vector<uint8_t> &data, const std::string &comment = "", uint32_t version = 1)
{
    std::vector<uint8_t> f(length, 0);
    // Numbers are stored with the high byte first: 300 becomes 00 00 01 2C.
    auto put = [&](size_t at, uint32_t v) {
        f[at] = uint8_t(v >> 24);
        f[at + 1] = uint8_t(v >> 16);
        f[at + 2] = uint8_t(v >> 8);
        f[at + 3] = uint8_t(v);
    };
    put(0, length);
    put(4, model);
    put(8, w);
    put(12, h);
    put(16, compression);
    put(20, uint32_t(length + data.size()));
    // The full length is stored even when the comment does not fit. A comment of 300 characters
    // records 300, but only 128 bytes are copied, from 40 to 167, so the resolution at 168 is not
    // overwritten.
    put(32, uint32_t(comment.size()));
    put(36, 9);
    std::memcpy(&f[40], comment.data(), std::min<size_t>(comment.size(), 128));
    put(168, 200);
    put(172, 100);
    // Offset 180 exists only in the longer header; in the 180-byte one it would lie past the end,
    // so the version argument has no effect there.
    if (length == 184)
        put(180, version);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

TEST_F(Registry, QndlFilesOfBothVersions)
{
    write_file(path("grey.qif"), qndl(184, 1, 3, 2, 1, {10, 20, 30, 40, 50, 60}, std::string(300, 'q')));
    Pixels p = ours(path("grey.qif"));
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 2);
    // Pixel 4 of a 3-wide image is the second one in the second row, and each pixel takes three
    // bytes, so the sample 50 appears at offset 12.
    EXPECT_EQ(p.rgb[3 * 4], 50);
    const std::string grey = path("grey.qif");
    mmoi_read_request r = file_request(grey);
    ui_image_source *src = mmoisc(cx, &r);
    ASSERT_NE(src, nullptr);
    mmoi_property_record got{};
    got.mask = MMOI_PR_COMMENT | MMOI_PR_RESOLUTION;
    ASSERT_EQ(mmoistg(cx, src, &got), 0);
    // The file claims 300 characters, and the reader must cut that to the 128 the field holds.
    EXPECT_EQ(std::string(got.comment), std::string(128, 'q'));
    EXPECT_EQ(got.comment_number, 9u);
    EXPECT_EQ(got.horizontal, 200);
    EXPECT_EQ(got.vertical, 100);
    mmoitf(cx, &got);
    got.mask = MMOI_PR_UNSUPPORTED;
    EXPECT_EQ(mmoistg(cx, src, &got), 14);
    uiimsd(cx, src);

    // A bilevel row that starts inside a byte is shifted into place.
    write_file(path("bw.qif"), qndl(180, 3, 12, 1, 1, {0xAA, 0x50}));
    // Twelve pixels of three bytes make 36. A failed read would give an empty vector; the pixel
    // values are not compared.
    EXPECT_EQ(ours(path("bw.qif")).rgb.size(), 36u);

    // First version, index 10: the data is a JPEG stream.
    run("convert -size 16x8 gradient: -depth 8 " + path("g.pgm"));
    run("cjpeg -grayscale -outfile " + path("g.jpg") + " " + path("g.pgm"));
    write_file(path("jpeg.qif"), qndl(180, 1, 16, 8, 10, read_file(path("g.jpg"))));
    Pixels j = ours(path("jpeg.qif"), "QNDL");
    // Two failed reads would give equal, empty pixels, so the width is checked before the
    // comparison.
    ASSERT_EQ(j.width, 16);
    EXPECT_TRUE(j == ours(path("g.jpg")));

    // Version word 2: not recognised, and refused when named.
    write_file(path("v2.qif"), qndl(184, 1, 3, 2, 1, {1, 2, 3, 4, 5, 6}, "", 2));
    const std::string v2 = path("v2.qif");
    r = file_request(v2);
    char code[5];
    EXPECT_EQ(mmoisid(cx, &r, code), 101);
    r = file_request(v2, "QNDL");
    EXPECT_EQ(mmoisc(cx, &r), nullptr);
}

// Segment blocks taken while a test runs, through the library's segment parameters.
uint64_t g_block_bytes = 0;
void *count_block(void *, uint32_t count)
{
    g_block_bytes += count;
    return std::malloc(count);
}
void *count_realloc(void *, void *block, uint32_t count)
{
    g_block_bytes += count;
    return std::realloc(block, count);
}
void free_block(void *, void *block) { std::free(block); }

TEST(HugeImages, AreRefusedBeforeRoomIsMadeForThem)
{
    // Seeds of the fuzz corpus declare images of up to 32767 x 32767 over a few bytes of data.
    ut_context *cx = utcnc();
    ui_image_layer_start layer{};
    ASSERT_EQ(uiimlst(cx, &layer), 0);
    mmmm_segment_parameters params{};
    params.flags = MMMM_BLOCK_CALLBACKS;
    params.allocate = count_block;
    params.reallocate = count_realloc;
    params.release = free_block;
    mmoi_start_record start{MMOI_ST_SEGMENT_PARAMETERS, &params};
    ASSERT_EQ(mmoist(cx, &start), 0);
    const std::string corpus = std::string(QUENDAL_TEST_DIR) + "/fuzz/corpus/";
    for (const char *name : {"tiff/huge_strip.tif", "tiff/large_strip.tif", "bmp/huge.bmp", "gif/huge.gif",
                             "sun/huge.ras", "qndl/huge.qif", "pcx/huge.pcx"}) {
        // The total restarts before the file is opened, so what opening takes is counted too.
        g_block_bytes = 0;
        const std::string file = corpus + name;
        ASSERT_TRUE(fs::exists(file)) << file;
        mmoi_read_request r = file_request(file);
        ui_image_source *src = mmoisc(cx, &r);
        // No source is already a refusal; the byte limit below applies to files that do open.
        if (!src)
            continue;
        ui_image_format f{};
        f.mask = UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_TABLE;
        int st = uiimst(cx, src, &f);
        if (st == 0) {
            const ui_image_rect all{0, 0, f.width, f.height};
            st = uiimsl(cx, src, &all);
            // This row comes from the test's own allocator and is not counted. Three bytes per
            // pixel is enough for the widest kind: 98301 bytes at 32767 pixels.
            std::vector<uint8_t> row(size_t(f.width) * 3);
            if (st == 0)
                st = uiimsb(cx, src, row.data());
            uiimsn(cx, src);
        }
        // The status holds the first failure among asking for the format, selecting the whole
        // image and reading from it; one of them must fail.
        EXPECT_NE(st, 0) << name;
        // The limit is 1048576 bytes. An image of 32767 x 32767 would need about 134 million bytes
        // even at one bit per pixel.
        EXPECT_LT(g_block_bytes, 1u << 20) << name;
        uiimsd(cx, src);
    }
    // Shut-down runs in the reverse order of the starts, with the context last.
    mmoisd(cx);
    uiimlsh(cx);
    EXPECT_EQ(utcnd(cx), 0);
}

} // namespace

namespace {

class Edges : public ImageFiles {
protected:
    // The resolution a file's source carries, or 0 when it has none.
    int resolution(const std::string &file)
    {
        mmoi_read_request r = file_request(file);
        ui_image_source *src = mmoisc(cx, &r);
        if (!src)
            return -1;
        // The status of the property call is not looked at; a zeroed record gives 0 when no
        // resolution is filled in, distinct from the -1 for a file that does not open.
        mmoi_property_record p{};
        p.mask = MMOI_PR_RESOLUTION;
        mmoistg(cx, src, &p);
        uiimsd(cx, src);
        return p.horizontal;
    }
};

TEST_F(Edges, ReadersFollowTheirFormatsCornerCases)
{
    run("convert -size 40x30 -seed 3 plasma:fractal -depth 8 " + path("c.ppm"));
    run("convert " + path("c.ppm") + " -colorspace gray -threshold 50% " + path("b.pbm"));
    run("convert " + path("b.pbm") + " -compress none " + path("b.tif"));

    // Group 4 in one strip without StripByteCounts: the rest of the file is the strip.
    run("tiffcp -c g4 -r 30 " + path("b.tif") + " " + path("g4.tif"));
    std::vector<uint8_t> f = read_file(path("g4.tif"));
    bool patched = false;
    // The reading is little-endian: bytes 4 to 7 give the directory's offset, where a two-byte
    // count is followed by entries of 12 bytes. Entry 2 thus starts 26 bytes after the directory.
    const uint32_t dir = le32(&f[4]);
    const uint16_t n = uint16_t(f[dir] | f[dir + 1] << 8);
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t *e = &f[dir + 2 + 12 * size_t(i)];
        // Tag 279 is StripByteCounts. Renaming it to 999 (0x03E7) hides it while the entry count
        // and all offsets stay valid.
        if ((e[0] | e[1] << 8) == 279) {
            e[0] = 0xE7;
            e[1] = 0x03;
            patched = true;
        }
    }
    // Without this, a file that still had its byte counts would pass the comparison and prove
    // nothing.
    ASSERT_TRUE(patched);
    write_file(path("nocounts.tif"), f);
    // The expected pixels come from the uncompressed original, so they do not depend on how
    // ImageMagick treats the missing tag.
    EXPECT_TRUE(ours(path("nocounts.tif")) == magick(path("b.tif")));

    // A BMP shorter than its header is refused.
    write_file(path("short.bmp"), {'B', 'M', 0, 0, 0});
    EXPECT_EQ(resolution(path("short.bmp")), -1);

    // PCX resolutions that differ, and JFIF density unit 0, carry no resolution.
    run("convert " + path("c.ppm") + " -units PixelsPerInch -density 300x150 " + path("r.pcx"));
    std::vector<uint8_t> pcx = read_file(path("r.pcx"));
    // Bytes 12 and 13 hold the horizontal resolution and 14 and 15 the vertical, low byte first.
    // Copying the first pair over the second turns 300 x 150 into 300 x 300, which is then
    // reported.
    ASSERT_EQ(pcx[12] | pcx[13] << 8, 300);
    EXPECT_EQ(resolution(path("r.pcx")), 0);
    pcx[14] = pcx[12];
    pcx[15] = pcx[13];
    write_file(path("r2.pcx"), pcx);
    EXPECT_EQ(resolution(path("r2.pcx")), 300);
    run("cjpeg -outfile " + path("u0.jpg") + " " + path("c.ppm"));
    // Byte 13 of a JFIF file is the density unit; 0 means the densities give only an aspect ratio.
    ASSERT_EQ(read_file(path("u0.jpg"))[13], 0);
    EXPECT_EQ(resolution(path("u0.jpg")), 0);

    // An interlaced GIF of 10 rows shows its rows in display order.
    run("convert -size 3x10 gradient: -colors 10 -interlace GIF " + path("i10.gif"));
    EXPECT_TRUE(ours(path("i10.gif")) == magick(path("i10.gif")));
}

} // namespace
