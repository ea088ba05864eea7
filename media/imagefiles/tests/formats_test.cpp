// GIF, BMP, PCX, PICT, Sun raster, CALS and JFIF against the tools that make and read them:
// files from ImageMagick, netpbm, giflib and libjpeg-turbo are read and compared pixel for
// pixel with ImageMagick's decoding; files we write are accepted and decoded alike by them.
#include "image_test_support.h"

#include <cmath>

using namespace imtest;

namespace {

// SetUp() makes one picture in several colour depths. The helpers then check reading against
// ImageMagick's decoding, and writing by decoding the result both with ImageMagick and with the
// library.
class Formats : public ImageFiles {
protected:
    void SetUp() override
    {
        ImageFiles::SetUp();
        // The fixed seed asks for the same picture in each run. A width of 97 is awkward on
        // purpose for row padding: a bilevel row has one pixel in its last byte, and an RGB row is
        // 291 bytes, a multiple of neither 2 nor 4.
        run("convert -size 97x61 -seed 7 plasma:fractal -depth 8 " + path("rgb.ppm"));
        run("convert " + path("rgb.ppm") + " -colorspace gray -depth 8 " + path("grey.pgm"));
        run("convert " + path("grey.pgm") + " -threshold 50% " + path("bw.pbm"));
        // 200 colours are too many for 4 bits a pixel, so this one exercises 8-bit palettes, while
        // the 16-colour one below fits 4 bits.
        run("convert " + path("rgb.ppm") + " -colors 200 -depth 8 " + path("pal.ppm"));
        run("convert " + path("rgb.ppm") + " -colors 16 -depth 8 " + path("pal16.ppm"));
        // The same images as uncompressed TIFF, for the library to read as sources.
        for (const char *name : {"rgb", "grey", "bw", "pal"})
            run("convert " + path(std::string(name) + (name[0] == 'g' ? ".pgm" : name[0] == 'b' ? ".pbm" : ".ppm")) +
                (name[0] == 'p' ? " -type palette" : "") + " -compress none " + path(std::string(name) + ".tif"));
    }

    // An index of -1 leaves the choice of image to the reader and compares with ImageMagick's
    // first. After the pixels, the file must also be recognised as the given code. A failed ASSERT
    // leaves this helper but not the test that called it.
    void expect_same(const std::string &file, const char *code, int index = -1)
    {
        int status = 0;
        Pixels a = ours(file, nullptr, index, &status);
        ASSERT_EQ(status, 0) << file;
        Pixels b = magick(file, index < 0 ? 0 : index);
        // A width of zero would mean there is no reference picture, and the comparisons below
        // would say nothing about the reader.
        ASSERT_GT(b.width, 0) << file;
        EXPECT_EQ(a.width, b.width) << file;
        EXPECT_EQ(a.height, b.height) << file;
        EXPECT_TRUE(a.rgb == b.rgb) << file;
        char found[5] = {};
        mmoi_read_request r = file_request(file);
        EXPECT_EQ(mmoisid(cx, &r, found), 0) << file;
        EXPECT_STREQ(found, code) << file;
    }

    // Writes a file of ours from a source file and checks that ImageMagick decodes it as the source.
    void expect_written(const std::string &from, const std::string &to, const char *code, int32_t kind = -1,
                        uint16_t codec = 0)
    {
        // The source is decoded by ImageMagick for both comparisons. The first shows that another
        // program understands the written file, the second that our reader does; a mistake shared
        // by our writer and reader would pass the second but not the first.
        ASSERT_EQ(convert_file(from, to, code, kind, codec), 0) << to;
        EXPECT_TRUE(magick(to) == magick(from)) << to;
        EXPECT_TRUE(ours(to) == magick(from)) << to;
    }

    // Gives the horizontal value alone, and 0 both when the file cannot be opened and when it has
    // no resolution. A test that expects a non-zero number therefore covers both failures.
    uint16_t resolution_of(const std::string &file)
    {
        mmoi_read_request r = file_request(file);
        ui_image_source *src = mmoisc(cx, &r);
        if (!src)
            return 0;
        mmoi_property_record p{};
        p.mask = MMOI_PR_RESOLUTION;
        int st = mmoistg(cx, src, &p);
        uiimsd(cx, src);
        return st == 0 ? p.horizontal : 0;
    }
};

TEST_F(Formats, GifAnimatedAndInterlacedFilesAreRead)
{
    run("convert -delay 10 " + path("pal.ppm") + " \\( " + path("pal16.ppm") + " -resize 40x30! \\) \\( " +
        path("rgb.ppm") + " -resize 23x17! -colors 7 \\) -loop 0 " + path("anim.gif"));
    for (int i = 0; i < 3; ++i)
        expect_same(path("anim.gif"), "GIFF", i);
    // The three images differ in size, so the third one's 23 x 17 shows that the index picks the
    // image and that its own size is reported, not that of the first.
    Pixels third = ours(path("anim.gif"), "GIFF", 2);
    EXPECT_EQ(third.width, 23);
    EXPECT_EQ(third.height, 17);
    run("convert " + path("pal.ppm") + " -interlace GIF " + path("inter.gif"));
    // giftext confirms that the file really is interlaced; without this a plain file would let the
    // comparison pass without testing the row order.
    ASSERT_NE(sh("giftext " + path("inter.gif")).find("Image is Interlaced"), std::string::npos);
    expect_same(path("inter.gif"), "GIFF");

    // A 16-colour global table gives a 16-entry colour table.
    run("convert " + path("pal16.ppm") + " " + path("sixteen.gif"));
    const std::string file = path("sixteen.gif");
    mmoi_read_request r = file_request(file);
    ui_image_source *src = mmoisc(cx, &r);
    ASSERT_NE(src, nullptr);
    ui_image_source_desc d{};
    // The mask names the fields wanted from the call, here the colour table and the kind.
    d.mask = UI_IMS_TABLE | UI_IMS_KIND;
    ASSERT_EQ(uiimsg(cx, src, &d), 0);
    EXPECT_EQ(d.kind, UI_IM_INDEXED);
    ASSERT_NE(d.colour_table, nullptr);
    EXPECT_EQ(d.colour_table->count, 16);
    uiimsd(cx, src);
}

TEST_F(Formats, GifWrittenAs87aIsAcceptedByGiflib)
{
    run("convert " + path("pal.ppm") + " " + path("pal.gif"));
    // The kind is named because the indexed picture is to be written with a palette of up to 256
    // colours.
    expect_written(path("pal.gif"), path("out.gif"), "GIFF", MM_KIND_PALETTE8);
    std::vector<uint8_t> bytes = read_file(path("out.gif"));
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    int status = 0;
    // giftext parses the file by itself, so its exit status and the screen size it prints check
    // the structure apart from the pixels.
    std::string text = sh("giftext " + path("out.gif"), &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Screen Size - Width = 97, Height = 61"), std::string::npos) << text;

    // A 100 x 1 image ends with the empty sub-block and the trailer.
    run("convert -size 100x1 gradient: -colors 50 " + path("line.gif"));
    ASSERT_EQ(convert_file(path("line.gif"), path("line_out.gif"), "GIFF", MM_KIND_PALETTE8), 0);
    bytes = read_file(path("line_out.gif"));
    ASSERT_GE(bytes.size(), 2u);
    // The zero is the empty sub-block that ends the image data, and the semicolon is the GIF
    // trailer. Checking the last two bytes also shows that nothing is written after them.
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes.back(), ';');
    EXPECT_TRUE(magick(path("line_out.gif")) == magick(path("line.gif")));
    // RGB cannot go into a GIF without naming the palette kind.
    EXPECT_NE(convert_file(path("rgb.tif"), path("rgb.gif"), "GIFF"), 0);
}

TEST_F(Formats, BmpReadAndWrittenInEveryDepth)
{
    // The argument strings end in "BMP3:" so that the output path can be appended directly. The
    // run-length cases differ in padding to a multiple of four: 96 needs none, 97 goes to 100, 94
    // to 96 and 5 to 8.
    const struct {
        const char *name;
        std::string args;
    } cases[] = {
        {"bw.bmp", path("bw.pbm") + " -type bilevel BMP3:"},
        {"p4.bmp", path("pal16.ppm") + " -type palette -colors 16 BMP3:"},
        {"p8.bmp", path("pal.ppm") + " -type palette -compress none BMP3:"},
        // ImageMagick codes each row to its padded width, the padding as runs of its own.
        {"rle8.bmp", path("pal.ppm") + " -crop 96x61+0+0 -type palette -compress RLE BMP3:"},
        {"rle8p3.bmp", path("pal.ppm") + " -type palette -compress RLE BMP3:"},
        {"rle8p2.bmp", path("pal.ppm") + " -crop 94x61+0+0 -type palette -compress RLE BMP3:"},
        {"rle8p1.bmp", path("pal.ppm") + " -crop 5x3+0+0 +repage -type palette -compress RLE BMP3:"},
        {"rgb.bmp", path("rgb.ppm") + " BMP3:"},
    };
    for (const auto &c : cases) {
        run("convert " + c.args + path(c.name));
        expect_same(path(c.name), "BMPF");
    }
    // netpbm supplies a 4-bit file from a second, independent writer.
    run("ppmtobmp -bpp 4 " + path("pal16.ppm") + " > " + path("nb4.bmp"));
    expect_same(path("nb4.bmp"), "BMPF");

    // RLE4 rows coded past their width (ImageMagick writes no RLE4 but reads it): a run, and
    // a literal group, spilling into the padding, then a run made of padding alone.
    std::vector<uint8_t> rle4 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 118, 0, 0, 0, 40, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0,
                                 1, 0, 4, 0, 2, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 16, 0, 0, 0,
                                 0, 0, 0, 0};
    // Sixteen palette entries of four bytes, in the order blue, green, red, zero. They bring the
    // 54 bytes of headers to 118, the data offset given in the header above.
    for (int i = 0; i < 16; ++i)
        for (uint8_t v : {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 40), uint8_t(0)})
            rle4.push_back(v);
    // The first row, the bottom one, is a run of six pixels 1 2 1 2 1 2, of which five fit, then
    // three pixels wholly past the width, then end of line. The second is a literal group of
    // seven, 3 4 5 6 7 A B, in four bytes, so no filler is needed to reach an even length; five
    // are kept, another run falls past the width, and 0, 1 ends the bitmap.
    for (uint8_t v : {6, 0x12, 3, 0x00, 0, 0, 0, 7, 0x34, 0x56, 0x7A, 0xBC, 3, 0xFF, 0, 1})
        rle4.push_back(v);
    // The file size goes in at byte 2, low byte first: 118 + 16 = 134.
    rle4[2] = uint8_t(rle4.size());
    rle4[3] = uint8_t(rle4.size() >> 8);
    write_file(path("rle4.bmp"), rle4);
    expect_same(path("rle4.bmp"), "BMPF");

    // A 1-bit file whose palette is white then black shows white pixels as set bits all the same.
    std::vector<uint8_t> b = read_file(path("bw.bmp"));
    // 62 bytes are the 54 of headers plus two palette entries of four bytes, which the swap below
    // needs to have.
    ASSERT_GT(b.size(), 62u);
    const uint32_t data = le32(b.data() + 10);
    // Swapping the two palette entries and inverting the data cancel each other out, so the
    // picture is unchanged. A reader that ignored the palette would show it in negative.
    std::swap_ranges(b.begin() + 54, b.begin() + 58, b.begin() + 58);
    for (size_t i = data; i < b.size(); ++i)
        b[i] = uint8_t(~b[i]);
    write_file(path("swapped.bmp"), b);
    EXPECT_TRUE(ours(path("swapped.bmp")) == magick(path("bw.bmp")));

    expect_written(path("bw.bmp"), path("w1.bmp"), "BMPF", MM_KIND_BILEVEL);
    expect_written(path("p8.bmp"), path("w8.bmp"), "BMPF", MM_KIND_PALETTE8);
    expect_written(path("p8.bmp"), path("wrle.bmp"), "BMPF", MM_KIND_PALETTE8, MMCM_BRLE);
    expect_written(path("rgb.bmp"), path("w24.bmp"), "BMPF", MM_KIND_RGB24);
    // The compression field at byte 30 must be 1, run-length coding with 8 bits; equal pixels
    // alone would not show that the codec was used.
    EXPECT_EQ(le32(read_file(path("wrle.bmp")).data() + 30), 1u);

    // 300 dots an inch are 11811 pixels a metre, and read back as 300.
    mmoi_property_record p{};
    p.mask = MMOI_PR_RESOLUTION;
    p.horizontal = p.vertical = 300;
    ASSERT_EQ(convert_file(path("rgb.tif"), path("dpi.bmp"), "BMPF", -1, 0, &p), 0);
    // The horizontal pixels per metre are at byte 38. Converted back, 11811 * 0.0254 is 299.9994,
    // so the reader has to round to give 300 and not cut off to 299.
    EXPECT_EQ(le32(read_file(path("dpi.bmp")).data() + 38), 11811u);
    EXPECT_EQ(resolution_of(path("dpi.bmp")), 300);
    // 3 pixels of RGB make a 12-byte stored row.
    run("convert -size 3x2 xc:red -depth 8 -compress none " + path("three.tif"));
    ASSERT_EQ(convert_file(path("three.tif"), path("three.bmp"), "BMPF"), 0);
    // 54 bytes of headers, no palette, and two stored rows of 12 bytes, each holding 9 bytes of
    // pixels and 3 of padding.
    EXPECT_EQ(read_file(path("three.bmp")).size(), 54u + 24u);
    EXPECT_TRUE(magick(path("three.bmp")) == magick(path("three.tif")));
}

TEST_F(Formats, PcxFromNetpbmAndImageMagick)
{
    // The files cover the layouts met in practice: 24-bit planes, an 8-bit palette, packed pixels
    // and one bit a pixel, from two different writers.
    run("ppmtopcx -24bit " + path("rgb.ppm") + " > " + path("rgb.pcx"));
    run("ppmtopcx -8bit " + path("pal.ppm") + " > " + path("p8.pcx"));
    run("ppmtopcx -packed " + path("pal16.ppm") + " > " + path("p4.pcx"));
    run("convert " + path("bw.pbm") + " " + path("bw.pcx"));
    run("convert " + path("pal.ppm") + " -type palette " + path("impal.pcx"));
    for (const char *name : {"rgb.pcx", "p8.pcx", "p4.pcx", "bw.pcx", "impal.pcx"})
        expect_same(path(name), "PCXF");
    // Four planes of one bit show the EGA colours 0, 85, 170 and 255.
    run("ppmtopcx -planes 4 " + path("pal16.ppm") + " > " + path("ega.pcx"));
    std::vector<uint8_t> h = read_file(path("ega.pcx"));
    // Byte 65 of the header is the number of planes. Checking it makes sure that the tool wrote
    // the four-plane form this part is about.
    ASSERT_EQ(h[65], 4);
    Pixels ega = ours(path("ega.pcx"));
    for (uint8_t v : ega.rgb)
        ASSERT_TRUE(v == 0 || v == 85 || v == 170 || v == 255) << int(v);
    // Version 1 is not recognised.
    h[1] = 1;
    write_file(path("v1.pcx"), h);
    char code[5] = {};
    const std::string v1 = path("v1.pcx");
    mmoi_read_request r = file_request(v1);
    EXPECT_NE(mmoisid(cx, &r, code), 0);
}

TEST_F(Formats, PictFromNetpbmAndImageMagickAndWritten)
{
    run("ppmtopict " + path("pal.ppm") + " > " + path("net.pict"));
    expect_same(path("net.pict"), "PICT");
    run("convert " + path("rgb.ppm") + " " + path("rgb.pict"));
    expect_same(path("rgb.pict"), "PICT");

    expect_written(path("rgb.tif"), path("w24.pct"), "PICT", MM_KIND_RGB24);
    expect_written(path("pal.tif"), path("w8.pct"), "PICT", MM_KIND_PALETTE8);
    // ImageMagick cannot read a version 2 BitMap (the 1-bit opcode without a pixel map), so
    // the bilevel picture is checked through our reader.
    ASSERT_EQ(convert_file(path("bw.tif"), path("w1.pct"), "PICT", MM_KIND_BILEVEL), 0);
    EXPECT_TRUE(ours(path("w1.pct")) == magick(path("bw.tif")));

    // 600 x 300 pixels at 300 dots an inch make a frame of 144 x 72 points.
    run("convert -size 600x300 xc:gray -depth 8 -compress none " + path("big.tif"));
    mmoi_property_record p{};
    p.mask = MMOI_PR_RESOLUTION;
    p.horizontal = p.vertical = 300;
    ASSERT_EQ(convert_file(path("big.tif"), path("big.pct"), "PICT", MM_KIND_RGB24, 0, &p), 0);
    std::vector<uint8_t> b = read_file(path("big.pct"));
    // After the 512-byte header and a two-byte size, the frame holds top, left, bottom and right
    // as 16-bit numbers, which puts the bottom at 518 and the right at 520. 300 pixels * 72 / 300
    // gives 72, and 600 gives 144.
    EXPECT_EQ(be16(&b[518]), 72);
    EXPECT_EQ(be16(&b[520]), 144);
    EXPECT_EQ(resolution_of(path("big.pct")), 300);

    // Without the 512-byte header a version 2 picture is still read.
    std::vector<uint8_t> net = read_file(path("net.pict"));
    // The code "PICT" is passed for the bare file below. The reference is the complete file, so
    // both forms must give the same pixels.
    write_file(path("bare.pict"), std::vector<uint8_t>(net.begin() + 512, net.end()));
    EXPECT_TRUE(ours(path("bare.pict"), "PICT") == magick(path("net.pict")));
}

TEST_F(Formats, SunRasterBothWaysWithAndWithoutRunLengths)
{
    // netpbm's reader is the reference: ImageMagick loses the end of some run-length rasters.
    auto netpbm = [&](const std::string &file) {
        // The reference file is overwritten by each call, so it has to be decoded before the next
        // one; the lambda returns the pixels and not a path.
        run("rasttopnm " + file + " > " + path("ref.pnm"));
        return magick(path("ref.pnm"));
    };
    run("pnmtorast -rle " + path("rgb.ppm") + " > " + path("rle24.ras"));
    run("pnmtorast -standard " + path("rgb.ppm") + " > " + path("std24.ras"));
    run("pnmtorast -rle " + path("pal.ppm") + " > " + path("rle8.ras"));
    run("pnmtorast -standard " + path("grey.pgm") + " > " + path("grey.ras"));
    run("pnmtorast -rle " + path("bw.pbm") + " > " + path("bw.ras"));
    run("convert " + path("rgb.ppm") + " " + path("im.ras"));
    for (const char *name : {"rle24.ras", "std24.ras", "rle8.ras", "grey.ras", "bw.ras", "im.ras"}) {
        int status = 0;
        Pixels a = ours(path(name), nullptr, -1, &status);
        ASSERT_EQ(status, 0) << name;
        EXPECT_TRUE(a == netpbm(path(name))) << name;
    }
    // This raster comes from ImageMagick itself, so its own decoding can serve as a second
    // reference beside netpbm's.
    EXPECT_TRUE(ours(path("im.ras")) == magick(path("im.ras")));

    // Each kind goes through the raw path and, except for RGB, through SRLE as well; the palette
    // image is tried with SRLE alone.
    const struct {
        const char *from;
        int32_t kind;
        uint16_t codec;
    } cases[] = {
        {"rgb.tif", MM_KIND_RGB24, 0},       {"pal.tif", MM_KIND_PALETTE8, MMCM_SRLE},
        {"grey.tif", MM_KIND_GREY8, 0},      {"grey.tif", MM_KIND_GREY8, MMCM_SRLE},
        {"bw.tif", MM_KIND_BILEVEL, MMCM_SRLE}, {"bw.tif", MM_KIND_BILEVEL, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        // The running number gives each case a file of its own, w0.ras to w5.ras, so a failing one
        // is not overwritten by the next.
        std::string out = path("w" + std::to_string(n++) + ".ras");
        ASSERT_EQ(convert_file(path(c.from), out, "RASF", c.kind, c.codec), 0) << out;
        EXPECT_TRUE(netpbm(out) == magick(path(c.from))) << out;
        EXPECT_TRUE(ours(out) == magick(path(c.from))) << out;
    }
    // RGB has no run-length coding here: the sink is not made.
    const std::string refused = path("no.ras");
    mmoi_write_request w = write_request(refused, "RASF", MM_KIND_RGB24, MMCM_SRLE);
    // The refusal comes from the codec check in sun_write(), before there is a writer that could
    // open the file.
    EXPECT_EQ(mmoikc(cx, &w), nullptr);
    // A 3-pixel-wide grey image gets 4-byte rows whose fourth byte repeats the third.
    run("convert -size 3x1 gradient: -depth 8 -compress none " + path("three.tif"));
    ASSERT_EQ(convert_file(path("three.tif"), path("three.ras"), "RASF", MM_KIND_GREY8), 0);
    std::vector<uint8_t> b = read_file(path("three.ras"));
    // 32 bytes of header and one row of 4. A grey image has no colour map, so the third pixel is
    // at byte 34 and the padding at 35.
    ASSERT_EQ(b.size(), 36u);
    EXPECT_EQ(b[35], b[34]);
}

TEST_F(Formats, CalsBothWaysAndTurnedByItsOrientation)
{
    run("convert " + path("bw.pbm") + " CAL:" + path("im.cal"));
    expect_same(path("im.cal"), "CALS");
    mmoi_property_record p{};
    p.mask = MMOI_PR_RESOLUTION;
    // 118 dots a centimetre are 299.72 an inch. The header further down holds 0299, so the value
    // is cut off and not rounded.
    p.horizontal = p.vertical = 118;
    p.unit = 1;
    ASSERT_EQ(convert_file(path("bw.tif"), path("w.cal"), "CALS", -1, 0, &p), 0);
    EXPECT_TRUE(magick(path("w.cal")) == magick(path("bw.pbm")));
    EXPECT_TRUE(ours(path("w.cal")) == magick(path("bw.pbm")));
    std::vector<uint8_t> b = read_file(path("w.cal"));
    // The header consists of text records of 128 bytes. The size is the ninth, at 8 * 128 = 1024,
    // and the density the tenth, at 1152.
    EXPECT_EQ(std::string(b.begin() + 1024, b.begin() + 1046), "rpelcnt: 000097,000061");
    EXPECT_EQ(std::string(b.begin() + 1152, b.begin() + 1165), "rdensty: 0299");

    // The same data under "090,270" is the image turned a quarter clockwise.
    std::memcpy(&b[905], "090,270", 7);
    write_file(path("cw.cal"), b);
    Pixels turned = ours(path("cw.cal")), plain = magick(path("bw.pbm"));
    // Both sides of a turned image are rounded up to whole bytes.
    ASSERT_EQ(turned.width, 64);
    ASSERT_EQ(turned.height, 104);
    // Column x of the turned image is row 60 - x of the plain one, read from left to right as y
    // grows. The turned picture's top left corner is thus the plain one's bottom left. Rows are 64
    // pixels apart on one side and 97 on the other, and one channel is enough for black and white.
    for (int y = 0; y < 97; ++y)
        for (int x = 0; x < 61; ++x)
            ASSERT_EQ(turned.rgb[(size_t(y) * 64 + x) * 3], plain.rgb[(size_t(60 - x) * 97 + y) * 3]) << x << "," << y;
    // "180,090": rows mirrored, the pad bits showing white.
    std::memcpy(&b[905], "180,090", 7);
    write_file(path("mirror.cal"), b);
    Pixels mirrored = ours(path("mirror.cal"));
    ASSERT_EQ(mirrored.width, 104);
    // The 7 pad pixels that make 97 into 104 come first once the row is mirrored. Column 7 then
    // shows the plain image's last column, 96, and column 103 its first.
    for (int y = 0; y < 61; ++y) {
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(mirrored.rgb[(size_t(y) * 104 + x) * 3], 255);
        for (int x = 0; x < 97; ++x)
            ASSERT_EQ(mirrored.rgb[(size_t(y) * 104 + 7 + x) * 3], plain.rgb[(size_t(y) * 97 + 96 - x) * 3]);
    }
}

// Peak signal-to-noise ratio in decibels over all samples; higher means closer. Pictures of
// different or zero size give 0, which fails any threshold used here. Identical ones give 99, as
// the formula would divide by zero. If every sample is off by 10, the result is about 28.
double psnr(const Pixels &a, const Pixels &b)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 0;
    double se = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        se += (double(a.rgb[i]) - b.rgb[i]) * (double(a.rgb[i]) - b.rgb[i]);
    return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.rgb.size()) / se);
}

TEST_F(Formats, JfifFromCjpegAndWrittenForDjpeg)
{
    // Quality 90 is high, but the coding loss does not matter here, since both sides of the
    // comparison decode the same file.
    run("cjpeg -quality 90 -outfile " + path("c.jpg") + " " + path("rgb.ppm"));
    run("cjpeg -grayscale -outfile " + path("g.jpg") + " " + path("grey.pgm"));
    for (const char *name : {"c.jpg", "g.jpg"}) {
        int status = 0;
        Pixels a = ours(path(name), nullptr, -1, &status);
        ASSERT_EQ(status, 0) << name;
        // Two JPEG decoders need not round alike, so closeness is asked for instead of equality.
        // 35 dB is a root mean square difference of about 4.5 out of 255.
        EXPECT_GE(psnr(a, magick(path(name))), 35) << name;
    }
    run("cjpeg -progressive -outfile " + path("p.jpg") + " " + path("rgb.ppm"));
    char code[5] = {};
    const std::string progressive = path("p.jpg");
    mmoi_read_request r = file_request(progressive);
    // Recognising the file and being able to read it are separate: a progressive JPEG is named
    // JFIF, but no source is made for it.
    ASSERT_EQ(mmoisid(cx, &r, code), 0);
    EXPECT_STREQ(code, "JFIF");
    EXPECT_EQ(mmoisc(cx, &r), nullptr);

    mmoi_property_record p{};
    p.mask = MMOI_PR_RESOLUTION;
    // The two values differ so that a mix-up of horizontal and vertical would show.
    p.horizontal = 200;
    p.vertical = 100;
    ASSERT_EQ(convert_file(path("rgb.tif"), path("w.jpg"), "JFIF", -1, 0, &p), 0);
    run("djpeg -pnm -outfile " + path("back.ppm") + " " + path("w.jpg"));
    // Compared with the original picture, so the loss from our own coding counts as well; the
    // limit is therefore lower, at a root mean square difference of about 14.
    EXPECT_GE(psnr(magick(path("back.ppm")), magick(path("rgb.ppm"))), 25);
    EXPECT_EQ(sh("identify -format '%x %y' " + path("w.jpg"), nullptr, true), "200 100");
    std::vector<uint8_t> b = read_file(path("w.jpg"));
    // Byte 13 of a JFIF file is the unit of the density, and 1 means dots an inch.
    EXPECT_EQ(b[13], 1);
}

} // namespace

namespace {

TEST_F(Formats, RegionsThatStartInsideAByteAreCutOutExactly)
{
    run("convert " + path("bw.pbm") + " -type bilevel BMP3:" + path("bw.bmp"));
    run("convert " + path("bw.pbm") + " " + path("bw.pcx"));
    run("pnmtorast -standard " + path("bw.pbm") + " > " + path("bw.ras"));
    run("convert " + path("bw.pbm") + " CAL:" + path("bw.cal"));
    run("convert " + path("pal16.ppm") + " -type palette -depth 4 " + path("p4.tif"));
    run("convert " + path("rgb.ppm") + " BMP3:" + path("rgb.bmp"));
    run("convert " + path("pal.ppm") + " " + path("pal.gif"));
    run("ppmtopcx -packed " + path("pal16.ppm") + " > " + path("p4.pcx"));
    // The region covers columns 5 to 33 and so starts and ends inside a byte at one bit a pixel: 5
    // bytes are touched, but the result fits in 4. In packed 4-bit files column 5 is the second
    // half of a byte. Ten rows from row 3 also test the vertical offset.
    const ui_image_rect rect{5, 3, 29, 10};
    for (const char *name : {"bw.tif", "bw.bmp", "bw.pcx", "bw.ras", "bw.cal", "p4.tif", "rgb.bmp", "pal.gif",
                             "p4.pcx"}) {
        const std::string file = path(name);
        mmoi_read_request r = file_request(file);
        ui_image_source *src = mmoisc(cx, &r);
        ASSERT_NE(src, nullptr) << name;
        memimg::Sink k;
        // Some of these files are indexed. Their pixels mean nothing without the colours, so the
        // sink takes over the source's table, with room for 256.
        k.take_source_table = true;
        k.colour_count = 256;
        k.make(cx);
        ASSERT_EQ(uiimcp(cx, k.sink, src, nullptr, &rect, nullptr), 0) << name;
        // Converted while the sink and the source still exist, as the colours may come from the
        // source's table.
        Pixels ours_part = to_rgb(k);
        uiimkd(cx, k.sink);
        uiimsd(cx, src);
        // The numbers repeat the rectangle above as width, height, x and y, and must be changed
        // together with it. "+repage" drops the crop's offset so that the result is a plain 29 x
        // 10 picture.
        run("convert " + file + " -crop 29x10+5+3 +repage -type truecolor -depth 8 " + path("crop.ppm"));
        Pixels want = magick(path("crop.ppm"));
        EXPECT_TRUE(ours_part == want) << name;
    }
}

} // namespace
