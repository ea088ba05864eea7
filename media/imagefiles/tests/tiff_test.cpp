// The TIFF reader and writer checked against libtiff's tools and ImageMagick: files made by
// tiffcp and convert are read and compared pixel for pixel with ImageMagick's decoding; files
// we write are checked with tiffinfo -D and tiffdump and decoded by ImageMagick.
#include "image_test_support.h"

using namespace imtest;

namespace {

// The fixture makes one colour picture and derives grey, black-and-white and palette versions from
// it, so a test can make the TIFF it needs from a source whose pixels are known.
class Tiff : public ImageFiles {
protected:
    void SetUp() override
    {
        ImageFiles::SetUp();
        // A width of 97 divides evenly by neither 8 nor 2: a bilevel row takes 13 bytes with 7
        // spare bits, and a 4-bit row 49 bytes with a spare half byte. The fixed seed keeps the
        // fractal the same from run to run.
        run("convert -size 97x61 -seed 7 plasma:fractal -depth 8 " + path("rgb.ppm"));
        run("convert " + path("rgb.ppm") + " -colorspace gray -depth 8 " + path("grey.pgm"));
        // The threshold is applied to the grey picture, which must exist by now.
        run("convert " + path("grey.pgm") + " -threshold 50% " + path("bw.pbm"));
        // Palettes of exact 8-bit colours, which every reader scales alike.
        run("convert " + path("rgb.ppm") + " -colors 200 -depth 8 " + path("pal.ppm"));
        // Sixteen colours are as many as a 4-bit palette can index; this one feeds the pal4 case.
        run("convert " + path("rgb.ppm") + " -colors 16 -depth 8 " + path("pal16.ppm"));
    }

    // Our pixels of a file must equal ImageMagick's.
    void expect_same(const std::string &file, int index = -1)
    {
        int status = 0;
        // The index goes to our reader as given, -1 included, while ImageMagick is asked for
        // directory 0 in that case. A failed ASSERT leaves only this helper, so the calling test
        // goes on with its next file.
        Pixels a = ours(file, nullptr, index, &status);
        ASSERT_EQ(status, 0) << file;
        Pixels b = magick(file, index < 0 ? 0 : index);
        // An empty decoding by ImageMagick has to stop the comparison here, since two empty
        // pictures would compare equal.
        ASSERT_GT(b.width, 0) << file;
        EXPECT_EQ(a.width, b.width) << file;
        EXPECT_EQ(a.height, b.height) << file;
        EXPECT_TRUE(a.rgb == b.rgb) << file;
    }
};

TEST_F(Tiff, ReadsEveryTiffcpCompressionInBothByteOrders)
{
    run("convert " + path("rgb.ppm") + " -compress none " + path("rgb.tif"));
    run("convert " + path("grey.pgm") + " -compress none " + path("grey.tif"));
    run("convert " + path("bw.pbm") + " -compress none " + path("bw.tif"));
    // The -r options set the rows per strip, so that the last strip comes out short: 61 rows by 7
    // give eight full strips and one of 5 rows, and by 5 give twelve and one of a single row.
    // "lzw:2" turns on the horizontal predictor, which the reader sends to a different codec from
    // plain LZW. The fax codings appear with the bilevel base only.
    const struct {
        const char *base;
        const char *options;
    } cases[] = {
        {"rgb", "-c none"}, {"rgb", "-c lzw"}, {"rgb", "-c lzw:2"}, {"rgb", "-c packbits"},
        {"grey", "-c none -r 7"}, {"grey", "-c lzw:2 -r 5"}, {"grey", "-c packbits"},
        {"bw", "-c none"}, {"bw", "-c g3"}, {"bw", "-c g4"}, {"bw", "-c packbits"},
    };
    int n = 0;
    for (const auto &c : cases)
        for (const char *order : {"-L", "-B"}) {
            // The counter gives each of the 22 outputs (11 cases in two byte orders) its own name,
            // so a failure message points at one file: t0.tif is the first case little-endian,
            // t1.tif the same big-endian.
            std::string out = path("t" + std::to_string(n++) + ".tif");
            run(std::string("tiffcp ") + order + " " + c.options + " " + path(std::string(c.base) + ".tif") + " " + out);
            expect_same(out);
        }
}

TEST_F(Tiff, ReadsImageMagickKindsAndPicksTheRequestedDirectory)
{
    // These cover the directory entries that decide the pixel kind: the sample depth, a colour
    // map, and both meanings of a zero bit. The Group 4 case adds the fax rule, under which the
    // reader turns that meaning round.
    const struct {
        const char *name;
        std::string args;
    } cases[] = {
        {"grey8.tif", path("grey.pgm") + " -type grayscale"},
        {"pal8.tif", path("pal.ppm") + " -type palette"},
        {"pal4.tif", path("pal16.ppm") + " -type palette -depth 4"},
        {"miniswhite.tif", path("bw.pbm") + " -type bilevel -define tiff:photometric=min-is-white"},
        {"minisblack.tif", path("bw.pbm") + " -type bilevel -define tiff:photometric=min-is-black"},
        {"g4.tif", path("bw.pbm") + " -type bilevel -compress group4"},
    };
    for (const auto &c : cases) {
        run("convert " + c.args + " " + path(c.name));
        expect_same(path(c.name));
    }
    // 4-bit grey n is shown as n x 16 + 15.
    run("convert " + path("grey.pgm") + " -depth 4 " + path("grey4.tif"));
    // The two decodings differ by design here, so expect_same() cannot be used. ImageMagick widens
    // a 4-bit value n to n x 17, and dividing by 17 recovers it: 153 gives 9, for which our reader
    // must deliver 9 x 16 + 15 = 159.
    Pixels g4 = ours(path("grey4.tif")), im4 = magick(path("grey4.tif"));
    // The loop below indexes both vectors by the length of the first, so the sizes have to agree
    // before it runs.
    ASSERT_EQ(g4.rgb.size(), im4.rgb.size());
    for (size_t i = 0; i < g4.rgb.size(); ++i)
        ASSERT_EQ(g4.rgb[i], im4.rgb[i] / 17 * 16 + 15) << i;
    // Three directories in one file: colour, grey, and a colour picture forced to exactly 50 x 20
    // by the exclamation mark. The backslashes keep the shell from taking the parentheses for
    // itself.
    run("convert " + path("rgb.ppm") + " " + path("grey.pgm") + " \\( " + path("rgb.ppm") +
        " -resize 50x20! \\) " + path("multi.tif"));
    for (int i = 0; i < 3; ++i)
        expect_same(path("multi.tif"), i);
    // The third picture alone is not 97 x 61, so landing in a wrong directory would show in the
    // size, whatever the pixels.
    Pixels third = ours(path("multi.tif"), "TIFF", 2);
    EXPECT_EQ(third.width, 50);
    EXPECT_EQ(third.height, 20);
}

TEST_F(Tiff, RejectsFilesItDoesNotHandle)
{
    // Two-dimensional Group 3 coding is not among the fax variants read.
    run("convert " + path("bw.pbm") + " -compress none " + path("bw.tif"));
    // tiffcp records the two-dimensional coding as bit 0 of the Group 3 options entry (tag 292);
    // the reader accepts only 0 and 4 there.
    run("tiffcp -c g3:2d " + path("bw.tif") + " " + path("g32d.tif"));
    // Three samples of which one is 16 bits: the sample sizes are refused.
    run("convert " + path("rgb.ppm") + " -depth 16 " + path("rgb16.tif"));
    int status = 0;
    ours(path("g32d.tif"), "TIFF", -1, &status);
    EXPECT_EQ(status, -1);
    ours(path("rgb16.tif"), "TIFF", -1, &status);
    EXPECT_EQ(status, -1);
    // A bare little-endian header whose version number is 43 where TIFF has 42. The parser refuses
    // it at that number, before following the directory offset 8, which is also the end of this
    // file.
    write_file(path("bad.tif"), {'I', 'I', 43, 0, 8, 0, 0, 0});
    ours(path("bad.tif"), "TIFF", -1, &status);
    EXPECT_EQ(status, -1);
}

TEST_F(Tiff, ARegionAcrossStripsReadsTheRowsImageMagickCrops)
{
    // Regions that start inside a strip and run over several, in plain and coded strips.
    run("convert " + path("grey.pgm") + " -compress none -define tiff:rows-per-strip=7 " + path("g7.tif"));
    run("convert " + path("rgb.ppm") + " -compress lzw -define tiff:rows-per-strip=5 " + path("c5.tif"));
    run("convert " + path("bw.pbm") + " -compress none -define tiff:rows-per-strip=3 " + path("b3.tif"));
    // Each rectangle is x, y, width, height. With 7 rows to a strip, the first starts at row 3 of
    // strip 1 and ends at row 4 of strip 5; the second is the last row of strip 0; the third runs
    // from the last row of strip 7 to the bottom of the picture. For the bilevel file, x = 8 lies
    // on a byte boundary and x = 3 does not, which takes the reader through both its byte copy and
    // its bit copy.
    const ui_image_rect rects[] = {{8, 10, 40, 30}, {0, 6, 97, 1}, {3, 55, 20, 6}};
    for (const char *name : {"g7.tif", "c5.tif", "b3.tif"})
        for (const ui_image_rect &rect : rects) {
            const std::string file = path(name);
            mmoi_read_request r = file_request(file);
            ui_image_source *src = mmoisc(cx, &r);
            ASSERT_NE(src, nullptr) << name;
            memimg::Sink k;
            k.make(cx);
            // The rectangle in fourth place selects the part of the source; the destination
            // rectangle, last, is left out.
            ASSERT_EQ(uiimcp(cx, k.sink, src, nullptr, &rect, nullptr), 0) << name;
            Pixels part = to_rgb(k);
            uiimkd(cx, k.sink);
            uiimsd(cx, src);
            // Four ints of up to 11 characters, three separators and the closing zero come to 48
            // at most. The first rectangle gives "40x30+8+10".
            char crop[64];
            std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", rect.width, rect.height, rect.x, rect.y);
            // +repage drops the canvas offset that -crop leaves behind, and truecolor makes the
            // grey and bilevel crops comparable as RGB.
            run("convert " + file + " -crop " + crop + " +repage -type truecolor -depth 8 " + path("crop.ppm"));
            EXPECT_TRUE(part == magick(path("crop.ppm"))) << name << " " << crop;
        }
}

// What libtiff's two tools say about a written file, with the exit status of tiffinfo alone.
struct Written {
    std::string info, dump;
    int info_status = 0;
};

class TiffWrite : public Tiff {
protected:
    Written check(const std::string &file)
    {
        Written w;
        // With -D tiffinfo also reads and decompresses the image data, so a strip that does not
        // decode shows up and not only a bad tag.
        w.info = sh("tiffinfo -D " + file, &w.info_status);
        w.dump = sh("tiffdump " + file);
        return w;
    }
};

TEST_F(TiffWrite, StripsAndTagsAreLaidOutAsDescribed)
{
    // 200 x 200 grey: 40,000 bytes go into strips of 163 rows (32,600 bytes) and 37 rows.
    run("convert -size 200x200 gradient: -depth 8 " + path("g200.pgm"));
    run("convert " + path("g200.pgm") + " -compress none " + path("g200.tif"));
    ASSERT_EQ(convert_file(path("g200.tif"), path("out.tif"), "TIFF"), 0);
    Written w = check(path("out.tif"));
    EXPECT_EQ(w.info_status, 0) << w.info;
    // 163 rows of 200 bytes are 32,600; one more would make 32,800 and pass the 32,767 bytes
    // allowed to a strip.
    EXPECT_NE(w.info.find("Rows/Strip: 163"), std::string::npos) << w.info;
    // The two offsets are left open, because they depend on where the writer puts its strips; the
    // byte counts follow from the picture and are checked in full.
    EXPECT_NE(w.dump.find("StripOffsets (273) LONG (4) 2<"), std::string::npos) << w.dump;
    EXPECT_NE(w.dump.find("StripByteCounts (279) LONG (4) 2<32600 7400>"), std::string::npos) << w.dump;
    EXPECT_NE(w.dump.find("Magic: 0x4d4d <big-endian>"), std::string::npos) << w.dump;
    // The text is cut after 24 characters because tiffdump prints no more values than that by
    // default; the count of 31 still covers the whole text and its zero.
    EXPECT_NE(w.dump.find("Software (305) ASCII (2) 31<Quendal Multimedia Zanth"), std::string::npos)
        << w.dump;
    // Our reader and ImageMagick must agree on the new file, and ImageMagick must see in it the
    // same picture as in the original; together these tie the writer and the reader to the source.
    EXPECT_TRUE(ours(path("out.tif")) == magick(path("out.tif")));
    EXPECT_TRUE(magick(path("out.tif")) == magick(path("g200.tif")));

    // RGB without compression: 16 entries.
    run("convert " + path("rgb.ppm") + " -compress none " + path("rgb.tif"));
    ASSERT_EQ(convert_file(path("rgb.tif"), path("rgb_out.tif"), "TIFF"), 0);
    w = check(path("rgb_out.tif"));
    EXPECT_EQ(w.info_status, 0) << w.info;
    size_t entries = 0;
    std::istringstream lines(w.dump);
    // An entry line looks like "Name (tag) TYPE (code) count<values>". The file name line,
    // recognised by its leading slash, and the "Directory" line can contain the same brackets and
    // are left out of the count.
    for (std::string line; std::getline(lines, line);)
        if (line.find(" (") != std::string::npos && line.find(") ") != std::string::npos && line[0] != '/' &&
            line.rfind("Directory", 0) != 0)
            ++entries;
    EXPECT_EQ(entries, 16u) << w.dump;
    EXPECT_NE(w.dump.find("PlanarConfig (284) SHORT (3) 1<1>"), std::string::npos) << w.dump;
}

TEST_F(TiffWrite, TextTagsAreTerminatedSoReadersTakeThemWithoutWarnings)
{
    // The Software text and the description area end with their zero, with and without a
    // comment; libtiff and ImageMagick then read them as they are, saying nothing.
    run("convert " + path("grey.pgm") + " -compress none " + path("grey.tif"));
    mmoi_property_record p{};
    // The mask names the comment as the one property given; the other fields of the zeroed record
    // are not offered to the writer.
    p.mask = MMOI_PR_COMMENT;
    p.comment = const_cast<char *>("a grey picture");
    // A length of -1 leaves the end of the comment to its terminating zero. The 14 characters then
    // become an entry of 15 bytes.
    p.comment_length = -1;
    // The entry texts hold a backslash and a 0, which is how tiffdump prints a zero byte. A count
    // of 1 is the terminator alone, and our reader takes a description only from a count of 2 up.
    const struct {
        const char *file;
        const mmoi_property_record *properties;
        const char *description;
        const char *entry;
    } cases[] = {
        {"plain.tif", nullptr, "", "ImageDescription (270) ASCII (2) 1<\\0>"},
        {"described.tif", &p, "a grey picture", "ImageDescription (270) ASCII (2) 15<a grey picture\\0>"},
    };
    for (const auto &c : cases) {
        const std::string out = path(c.file);
        ASSERT_EQ(convert_file(path("grey.tif"), out, "TIFF", -1, 0, c.properties), 0) << out;
        // Raising the limit to 64 values lets the whole Software text appear, its zero included.
        const std::string dump = sh("tiffdump -m 64 " + out);
        EXPECT_NE(dump.find("Software (305) ASCII (2) 31<Quendal Multimedia Zanthe, 2.0\\0>"), std::string::npos)
            << dump;
        EXPECT_NE(dump.find(c.entry), std::string::npos) << dump;
        int status = 0;
        // Warnings go to the error stream, so it is joined to the output that is searched.
        const std::string info = sh("tiffinfo " + out + " 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        // The first letter is left off to match both "Warning" and "warning".
        EXPECT_EQ(info.find("arning"), std::string::npos) << info;
        EXPECT_NE(info.find("Software: Quendal Multimedia Zanthe, 2.0\n"), std::string::npos) << info;
        // With -regard-warnings a mere warning also changes the exit status, so the zero below
        // says more than that the file was readable.
        const std::string identify = sh("identify -regard-warnings -verbose " + out + " 2>&1", &status);
        EXPECT_EQ(status, 0) << identify;
        EXPECT_EQ(identify.find("arning"), std::string::npos) << identify;
        EXPECT_NE(identify.find("tiff:software: Quendal Multimedia Zanthe, 2.0\n"), std::string::npos) << identify;
        // The line break right after the text shows that nothing trails it, such as a printed zero
        // or stray bytes.
        EXPECT_NE(info.find(std::string("ImageDescription: ") + c.description + "\n"), std::string::npos) << info;
        EXPECT_TRUE(ours(out) == magick(path("grey.tif"))) << out;
    }
}

TEST_F(TiffWrite, EveryCompressionAndKindIsReadBackIdenticallyByImageMagick)
{
    run("convert " + path("rgb.ppm") + " -compress none " + path("rgb.tif"));
    run("convert " + path("grey.pgm") + " -compress none " + path("grey.tif"));
    run("convert " + path("bw.pbm") + " -compress none " + path("bw.tif"));
    run("convert " + path("pal.ppm") + " -type palette " + path("pal.tif"));
    // A codec of 0 writes the data uncompressed. The same bilevel picture is expected as
    // min-is-black when plain or PackBits and as min-is-white under the three fax codings, and it
    // must decode to the same pixels either way.
    const struct {
        const char *from;
        int32_t kind;
        uint16_t codec;
        const char *photometric;
    } cases[] = {
        {"rgb.tif", MM_KIND_RGB24, 0, "RGB color"},
        {"rgb.tif", MM_KIND_RGB24, MMCM_LZWN, "RGB color"},
        {"rgb.tif", MM_KIND_RGB24, MMCM_LZWH, "RGB color"},
        {"rgb.tif", MM_KIND_RGB24, MMCM_PBIT, "RGB color"},
        {"grey.tif", MM_KIND_GREY8, MMCM_LZWH, "min-is-black"},
        {"grey.tif", MM_KIND_GREY8, MMCM_PBIT, "min-is-black"},
        {"pal.tif", MM_KIND_PALETTE8, MMCM_LZWN, "palette color"},
        {"pal.tif", MM_KIND_PALETTE8, 0, "palette color"},
        {"bw.tif", MM_KIND_BILEVEL, 0, "min-is-black"},
        {"bw.tif", MM_KIND_BILEVEL, MMCM_PBIT, "min-is-black"},
        {"bw.tif", MM_KIND_BILEVEL, MMCM_HFG3, "min-is-white"},
        {"bw.tif", MM_KIND_BILEVEL, MMCM_FXG3, "min-is-white"},
        {"bw.tif", MM_KIND_BILEVEL, MMCM_FXG4, "min-is-white"},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::string out = path("w" + std::to_string(n++) + ".tif");
        ASSERT_EQ(convert_file(path(c.from), out, "TIFF", c.kind, c.codec), 0) << out;
        Written w = check(out);
        EXPECT_EQ(w.info_status, 0) << out << "\n" << w.info;
        EXPECT_NE(w.info.find(std::string("Photometric Interpretation: ") + c.photometric), std::string::npos)
            << out << "\n" << w.info;
        EXPECT_TRUE(magick(out) == magick(path(c.from))) << out;
        EXPECT_TRUE(ours(out) == magick(path(c.from))) << out;
    }
    // Fax data carries its options entry.
    EXPECT_NE(check(path("w12.tif")).dump.find("Group4Options (293) LONG (4) 1<0>"), std::string::npos);
    EXPECT_NE(check(path("w11.tif")).dump.find("Group3Options (292) LONG (4) 1<0>"), std::string::npos);
}

TEST_F(TiffWrite, PropertiesGoIntoTheDescriptionAndResolution)
{
    run("convert " + path("grey.pgm") + " -compress none " + path("grey.tif"));
    mmoi_property_record p{};
    p.mask = MMOI_PR_COMMENT | MMOI_PR_RESOLUTION;
    // Longer than either side keeps: of the 600 characters the writer stores 511, and the reader
    // later returns 255 of those.
    std::string long_comment(600, 'c');
    p.comment = long_comment.data();
    p.comment_length = -1;
    // The two resolutions differ so that exchanging them would be noticed. Unit 0 is per inch, as
    // tiffinfo confirms below.
    p.horizontal = 300;
    p.vertical = 150;
    p.unit = 0;
    ASSERT_EQ(convert_file(path("grey.tif"), path("p.tif"), "TIFF", -1, 0, &p), 0);
    std::string info = sh("tiffinfo " + path("p.tif"));
    EXPECT_NE(info.find("Resolution: 300, 150 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("ImageDescription: " + std::string(511, 'c') + "\n"), std::string::npos) << info;

    // Read back through the reader: the description is kept as its first 255 bytes.
    const std::string file = path("p.tif");
    mmoi_read_request r = file_request(file);
    ui_image_source *src = mmoisc(cx, &r);
    ASSERT_NE(src, nullptr);
    mmoi_property_record got{};
    // The mask now says which properties are asked for.
    got.mask = MMOI_PR_COMMENT | MMOI_PR_RESOLUTION;
    ASSERT_EQ(mmoistg(cx, src, &got), 0);
    EXPECT_EQ(got.horizontal, 300);
    EXPECT_EQ(got.vertical, 150);
    EXPECT_EQ(got.unit, 0);
    EXPECT_EQ(std::string(got.comment), std::string(255, 'c'));
    mmoitf(cx, &got);
    uiimsd(cx, src);
}

TEST_F(TiffWrite, AnUncompressedImageInASegmentIsUpdatedInPlace)
{
    run("convert " + path("grey.pgm") + " -compress none " + path("grey.tif"));
    const std::string file = path("grey.tif");
    mmoi_read_request r = file_request(file);
    ui_image_source *src = mmoisc(cx, &r);
    ASSERT_NE(src, nullptr);
    mmmm_segment *seg = mmmmsa(cx, 0, nullptr);
    mmoi_write_request w{};
    w.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
    w.storage.kind = MMRP_SEGMENT;
    w.storage.u.segment = seg;
    // The format code is four characters with no terminating zero, so it is copied as bytes.
    std::memcpy(w.code, "TIFF", 4);
    ui_image_sink *sink = mmoikc(cx, &w);
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(uiimcp(cx, sink, src, nullptr, nullptr, nullptr), 0);
    // A black 10 x 5 patch copied in at (20, 30).
    memimg::Source patch;
    patch.image = memimg::Image(UI_IM_GREY, 10, 5);
    patch.make(cx);
    const ui_image_rect dest{20, 30, 10, 5};
    // A second copy into the same open sink, this time with a destination rectangle; everything
    // outside the rectangle must survive from the first copy.
    ASSERT_EQ(uiimcp(cx, sink, patch.source, nullptr, nullptr, &dest), 0);
    // The sink is closed before the segment is read, so the bytes examined are those of the
    // finished file. The segment stays the test's own and is freed after its bytes have been taken
    // out.
    uiimkd(cx, sink);
    uiimsd(cx, patch.source);
    uiimsd(cx, src);

    std::vector<uint8_t> bytes(mmmmgs(cx, seg));
    mmmmsg(cx, seg, bytes.data(), 0, uint32_t(bytes.size()));
    mmmmsf(cx, seg);
    write_file(path("seg.tif"), bytes);
    Pixels before = magick(path("grey.tif")), after = magick(path("seg.tif"));
    ASSERT_EQ(after.width, 97);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97; ++x) {
            // Red alone is compared, as the three components of a grey pixel are equal. Pixel (20,
            // 30) is at (30 x 97 + 20) x 3 = 8790.
            size_t i = (size_t(y) * 97 + x) * 3;
            // The right and bottom edges are excluded: columns 20 to 29 and rows 30 to 34 are
            // black.
            bool inside = x >= 20 && x < 30 && y >= 30 && y < 35;
            ASSERT_EQ(after.rgb[i], inside ? 0 : before.rgb[i]) << x << "," << y;
        }
}

TEST_F(TiffWrite, ThePlainLengthIsTheLengthOfTheUncompressedFileWritten)
{
    // Sizes on both sides of one strip (32,767 bytes) and of a strip's last row, and the
    // smallest images, for every kind; the palette image from a file, for its colour map.
    const struct {
        int kind, width, height;
    } cases[] = {
        {UI_IM_GREY, 1, 1},      {UI_IM_GREY, 32767, 1},  {UI_IM_GREY, 16384, 2}, {UI_IM_GREY, 200, 200},
        {UI_IM_GREY, 163, 201},  {UI_IM_BILEVEL, 1, 1},   {UI_IM_BILEVEL, 9, 3},  {UI_IM_BILEVEL, 800, 600},
        {UI_IM_RGB, 1, 1},       {UI_IM_RGB, 10923, 1},   {UI_IM_RGB, 420, 300},  {UI_IM_RGB, 4097, 3},
    };
    for (const auto &c : cases) {
        memimg::Source source;
        source.image = memimg::Image(c.kind, c.width, c.height);
        source.make(cx);
        mmmm_segment *seg = mmmmsa(cx, 0, nullptr);
        mmoi_write_request w{};
        w.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
        w.storage.kind = MMRP_SEGMENT;
        w.storage.u.segment = seg;
        std::memcpy(w.code, "TIFF", 4);
        ui_image_sink *sink = mmoikc(cx, &w);
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(uiimcp(cx, sink, source.source, nullptr, nullptr, nullptr), 0)
            << c.kind << " " << c.width << "x" << c.height;
        uiimkd(cx, sink);
        uiimsd(cx, source.source);
        // The length is compared once the sink is closed, when nothing more can be added to the
        // segment.
        EXPECT_EQ(mmoizTiffPlainLength(c.kind, c.width, c.height), mmmmgs(cx, seg))
            << c.kind << " " << c.width << "x" << c.height;
        mmmmsf(cx, seg);
    }
    run("convert " + path("pal.ppm") + " -type palette " + path("pal.tif"));
    ASSERT_EQ(convert_file(path("pal.tif"), path("pal_out.tif"), "TIFF", MM_KIND_PALETTE8, 0), 0);
    EXPECT_EQ(mmoizTiffPlainLength(UI_IM_INDEXED, 97, 61), std::filesystem::file_size(path("pal_out.tif")));
    // Kinds and sizes the writer does not make.
    EXPECT_EQ(mmoizTiffPlainLength(UI_IM_INDEXED_GREY, 10, 10), 0u);
    EXPECT_EQ(mmoizTiffPlainLength(UI_IM_GREY, 0, 10), 0u);
    // 65536 is the first height that no longer fits in 16 bits.
    EXPECT_EQ(mmoizTiffPlainLength(UI_IM_GREY, 10, 65536), 0u);
}

} // namespace
