// The CGM writer held to the encoding's byte vectors (page mapping, scaling factor, the
// attribute sequence of shapes) and read back through the reader within VDC rounding.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "counted_toolkit.h"
#include "hfk_objects.h"
#include "kolvane.h"
#include "stream_fixture.h"

namespace {

// One decoded CGM element: the class and id from its header word, and its parameter bytes with the
// header, long-form length and padding removed. The tests name elements by these two numbers, so
// (4, 11) is RECTANGLE and (0, 4) is BEGIN PICTURE BODY.
struct element {
    int cls, id;
    std::vector<uint8_t> params;
};

// Splits a metafile into its elements (short and long form, no partitions expected).
std::vector<element> elements_of(const std::vector<uint8_t> &d) {
    // A header word holds the class in its top 4 bits, the id in the next 7 and the parameter
    // length in the low 5. For example 0x20C8 is class 2, id 6, 8 bytes: the VDC EXTENT of a
    // 16-bit file. The walk trusts these lengths, so the input must be a well-formed metafile; an
    // empty input gives an empty list.
    std::vector<element> out;
    size_t p = 0;
    while (p + 2 <= d.size()) {
        const int h = d[p] << 8 | d[p + 1];
        p += 2;
        size_t n = h & 31;
        // A length of 31 marks the long form: the real length is in the next word, whose top bit
        // is the partition flag and is masked off.
        if (n == 31) {
            n = (d[p] << 8 | d[p + 1]) & 0x7FFF;
            p += 2;
        }
        out.push_back({h >> 12, (h >> 5) & 127, std::vector<uint8_t>(d.begin() + long(p), d.begin() + long(p + n))});
        // Elements start on even offsets, so odd-length parameters are followed by one padding
        // byte that the length does not count.
        p += n + (n & 1);
    }
    return out;
}

// Builds expected parameters as big-endian 16-bit words. The casts keep the low 16 bits, so
// negative values come out in two's complement: -5 gives FF FB. A 32-bit value is passed as two
// words, high word first: 65536 is 1, 0.
std::vector<uint8_t> words(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

} // namespace

// Fixture that builds drawing objects from records, writes them with vgbxcx and hands the file
// back as elements. Objects come from the make helpers and must be put in a group with group_of,
// because the groups are what TearDown destroys. Records refer to colours by index into the
// palette that colours() installs in the context.
class CgmWriter : public CountedToolkit {
protected:
    TemporaryFolder folder{"hasquel-cgm-writer"};
    vg_context ctx{};
    ui_palette *palette = nullptr;
    vg_palette palette_record{};
    std::vector<int32_t> colour_indexes;
    // Groups to destroy in TearDown. Single shapes are not listed here; they are reached through
    // the group that holds them.
    std::vector<vg_object *> objects;

    void SetUp() override {
        CountedToolkit::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so the failure has to
        // be asked for before the toolkit is used.
        if (HasFatalFailure())
            return;
        vg_context_over_toolkit(&ctx, toolkit);
        // Comes after the context is set up, since it stores the palette and the colour values in
        // ctx. Eight colours cover the indexes 0 to 4 that most shapes here use.
        colours(8);
    }
    // Goes in reverse order of creation: the objects need the context, and both the palette and
    // the context need the toolkit that the base class takes down last.
    void TearDown() override {
        for (vg_object *o : objects)
            vg_destroy(&ctx, o);
        if (palette)
            uicpd(toolkit, palette);
        vgfnde(&ctx);
        CountedToolkit::TearDown();
    }
    // A palette of n colours: index i is (i, 2i, 3i) in 8-bit steps.
    void colours(int n) {
        // A test may call this again for a larger palette, as the colour limit test does after
        // SetUp; the earlier palette is released first.
        if (palette)
            uicpd(toolkit, palette);
        std::vector<ui_colour> table(static_cast<size_t>(n));
        std::vector<ui_colour *> pointers;
        for (int i = 0; i < n; ++i) {
            table[size_t(i)].mask = 2;
            // Multiplying by 257 repeats an 8-bit value in both bytes of the 16-bit component, so
            // 255 becomes 65535. Colour 1 is therefore (257, 514, 771), the red that the round
            // trip test looks for.
            table[size_t(i)].red = static_cast<uint16_t>(i * 257);
            table[size_t(i)].green = static_cast<uint16_t>((2 * i % 256) * 257);
            table[size_t(i)].blue = static_cast<uint16_t>((3 * i % 256) * 257);
            pointers.push_back(&table[size_t(i)]);
        }
        ui_palette_request request{1, pointers.data(), n};
        palette = uicpc(toolkit, &request);
        ASSERT_NE(palette, nullptr);
        palette_record.colour_map = palette;
        ctx.palette = &palette_record;
        colour_indexes.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            colour_indexes[size_t(i)] = i;
        // The values are an identity map, index i to palette cell i. The pointer is taken again
        // after the resize because the vector may have moved its storage.
        ctx.util.colour_values = colour_indexes.data();
        ctx.util.colour_count = static_cast<uint16_t>(n);
    }
    // Common header for the shape records: edge colour 1, fill colour 2, both backgrounds 0, and a
    // width of 160 units, which is 10 VDC units at 16 bits. Tests that count on the order of the
    // colour table depend on these values.
    void shape_defaults(vgoh_record &h, uint8_t cls) {
        h.base.mask = 0x80;
        h.base.cls = cls;
        // Bit 1 is left clear here; the arc test sets it together with an angle.
        h.mask = 0x1FD;
        h.line_width = 160;
        h.edge_colour = 1;
        h.edge_background = 0;
        h.edge_pattern = 1;
        h.fill_colour = 2;
        h.fill_background = 0;
        h.fill_pattern = 255;
    }
    vg_object *make(void *record) {
        vg_object *o = nullptr;
        // Only the top two bits of the status count as failure, so other status codes pass. EXPECT
        // is used because ASSERT cannot appear in a function that returns a value.
        EXPECT_EQ(vg_create(&ctx, &o, record) & 0xC0000000u, 0u);
        return o;
    }
    // Puts the shapes in a group, which is the root that write() and vgbxcx are given. Members
    // keep the order of the list, and the tests use that order to find them again after reading.
    vg_object *group_of(std::vector<vg_object *> members) {
        vgog_record g{};
        g.base.mask = 0x80;
        g.base.cls = 2;
        vg_object *group = make(&g);
        EXPECT_EQ(vgogsa(&ctx, group, members.data(), int32_t(members.size()), 0), 0u);
        objects.push_back(group);
        return group;
    }
    vg_object *rectangle(vg_rect box, uint8_t fill_pattern = 255, uint8_t fill_colour = 2) {
        vgor_record r{};
        shape_defaults(r.header, 8);
        r.header.fill_pattern = fill_pattern;
        r.header.fill_colour = fill_colour;
        r.mask = 1;
        r.box = box;
        return make(&r);
    }
    // The three mask bits go with points, count and closed. With closed false the writer has to
    // leave the last side undrawn, which OpenPolygonWritesPolygonThenPolyline checks.
    vg_object *polygon(std::vector<vg_point> points, bool closed) {
        vgop_record p{};
        shape_defaults(p.header, 7);
        p.mask = 7;
        p.points = points.data();
        p.count = uint32_t(points.size());
        p.closed = closed;
        return make(&p);
    }
    vg_object *line(vg_point a, vg_point b) {
        vgol_record l{};
        shape_defaults(l.header, 5);
        l.mask = 3;
        l.p1 = a;
        l.p2 = b;
        return make(&l);
    }
    // Writes root to out.cgm in the test's folder and decodes the result. The page is given in
    // whole inches for unit 0 and centimetres for unit 1, and must have two values. A later call
    // writes to the same path, so a test that reads out.cgm through vgbi does so before it writes
    // again.
    std::vector<element> write(vg_object *root, std::initializer_list<int32_t> page = {8, 11}, int unit = 0,
                               uint8_t bits = 16, vg_status expected = 0) {
        const std::string path = folder.file("out.cgm");
        const int32_t size[2] = {*page.begin(), *(page.begin() + 1)};
        EXPECT_EQ(vgbxcx(&ctx, size, unit, path.c_str(), root, bits), expected);
        std::ifstream in(path, std::ios::binary);
        return elements_of({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
    // Returns the nth match, counting from 0, or null if there are fewer. The countdown is last in
    // the condition, so nth drops only on elements whose class and id match. The pointer goes into
    // the caller's vector and is good only while that vector is unchanged.
    static const element *find(const std::vector<element> &e, int cls, int id, int nth = 0) {
        for (const element &x : e)
            if (x.cls == cls && x.id == id && nth-- == 0)
                return &x;
        return nullptr;
    }
};

TEST_F(CgmWriter, LetterPageAtSixteenBitVdc) {
    const auto e = write(group_of({line({0, 0}, {8192, 8192})}));
    ASSERT_GE(e.size(), 20u);
    EXPECT_EQ(e.front().cls, 0);
    EXPECT_EQ(e.front().id, 1);
    // The first byte is the string's length, so the text starts one byte in.
    EXPECT_EQ(std::string(e.front().params.begin() + 1, e.front().params.end()), "Halmor Figure Kit CGM");
    EXPECT_EQ(e.back().id, 2); // END METAFILE
    // VDC EXTENT (0, 5632) (4096, 0): shift 4, 512 VDC units per inch.
    ASSERT_NE(find(e, 2, 6), nullptr);
    // The first corner is the lower left one, and its y is the page height: y grows downwards in
    // VDC as it does in the drawing. At 512 units per inch, 8 by 11 inches is 4096 by 5632.
    EXPECT_EQ(find(e, 2, 6)->params, words({0, 5632, 4096, 0}));
    // SCALING MODE metric, 25.4 / 512 as an IEEE single.
    float factor = 25.4f / 512;
    uint32_t bits = 0;
    std::memcpy(&bits, &factor, 4);
    // Six bytes: a 16-bit mode followed by a 32-bit float, which is put together below from its
    // big-endian bytes.
    const auto &scaling = find(e, 2, 1)->params;
    ASSERT_EQ(scaling.size(), 6u);
    const uint32_t written = uint32_t(scaling[2]) << 24 | uint32_t(scaling[3]) << 16 | uint32_t(scaling[4]) << 8 | scaling[5];
    EXPECT_EQ(scaling[1], 1);
    EXPECT_NEAR(double(written), double(bits), 1.0); // truncated, not rounded, in the last bit
    EXPECT_EQ(find(e, 3, 1)->params, words({16}));
    // The line from (0, 0) to (8192, 8192) is written as (0, 0) (512, 512).
    EXPECT_EQ(find(e, 4, 2)->params, words({0, 0, 512, 512}));
    // CHARACTER EXPANSION FACTOR 1.0 as 16.16 fixed point: whole part 1, fraction 0.
    EXPECT_EQ(find(e, 5, 12)->params, (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(find(e, 1, 1)->params, words({2}));
    EXPECT_EQ(find(e, 1, 9)->params, words({255}));
}

TEST_F(CgmWriter, PageInCentimetresAndThirtyTwoBitVdc) {
    auto e = write(nullptr, {20, 27}, 1);
    // The page is cut down to whole inches: 20 / 2.54 is 7.87 and 27 / 2.54 is 10.63, so 7 * 512 =
    // 3584 and 10 * 512 = 5120.
    EXPECT_EQ(find(e, 2, 6)->params, words({0, 5120, 3584, 0})); // (7, 10) inches
    EXPECT_EQ(find(e, 0, 4), nullptr);                            // no body without a root
    e = write(group_of({line({3, -5}, {70000, 8192})}), {8, 11}, 0, 32);
    EXPECT_EQ(find(e, 2, 6)->params, words({0, 0, 1, 0x6000, 1, 0, 0, 0})); // (0, 90112) (65536, 0)
    // At 32 bits the coordinates are not reduced, so odd and negative values survive exactly: -5
    // is FFFF FFFB, and 70000 is 0x11170, split into 1 and 0x1170.
    EXPECT_EQ(find(e, 4, 2)->params, words({0, 3, 0xFFFF, 0xFFFB, 1, 0x1170, 0, 8192}));
    EXPECT_EQ(find(e, 3, 1)->params, words({32}));
}

// Pages so large that the reduced resolution is 0 or the VDC extent passes 32 bits are written
// without looping or overflowing: an infinite factor, an extent held at the 32-bit limit.
TEST_F(CgmWriter, HugePagesStayWithinTheirWords) {
    auto e = write(nullptr, {1 << 29, 1 << 29});
    // 0x7F800000 is positive infinity as an IEEE single, the result of dividing 25.4 by a
    // resolution of 0.
    EXPECT_EQ(find(e, 2, 1)->params, words({1, 0x7F80, 0}));
    e = write(nullptr, {1000000, 8}, 0, 32);
    // A width of 1000000 * 8192 is above 8 thousand million, past the signed 32-bit range, and is
    // written as 0x7FFFFFFF. The height, 8 * 8192 = 65536, fits and is not touched.
    EXPECT_EQ(find(e, 2, 6)->params, words({0, 0, 1, 0, 0x7FFF, 0xFFFF, 0, 0}));
}

TEST_F(CgmWriter, TransparentRectangleWithSolidEdge) {
    const auto e = write(group_of({rectangle({8192, 16384, 16384, 8192})}));
    // Collects what follows BEGIN PICTURE BODY, without that element itself, so that the whole
    // sequence is compared and an extra or misplaced attribute fails the test.
    std::vector<std::pair<int, int>> body;
    bool in_body = false;
    for (const element &x : e) {
        if (x.cls == 0 && x.id == 4)
            in_body = true;
        else if (in_body)
            body.emplace_back(x.cls, x.id);
    }
    const std::vector<std::pair<int, int>> expected = {{3, 4}, {5, 11}, {5, 12}, {5, 17}, {5, 34}, {3, 4}, {5, 22},
                                                       {5, 30}, {5, 27}, {5, 28}, {5, 29}, {4, 11}, {0, 5}, {0, 2}};
    EXPECT_EQ(body, expected);
    EXPECT_EQ(find(e, 3, 4, 1)->params, words({1}));
    // Interior style 4 is empty: fill pattern 255 leaves the inside of the shape unpainted, while
    // the edge is visible (1) and solid (1).
    EXPECT_EQ(find(e, 5, 22)->params, words({4}));
    EXPECT_EQ(find(e, 5, 30)->params, words({1}));
    EXPECT_EQ(find(e, 5, 27)->params, words({1}));
    EXPECT_EQ(find(e, 5, 28)->params, words({10}));                 // 160 >> 4
    EXPECT_EQ(find(e, 5, 29)->params, (std::vector<uint8_t>{0}));    // colour 1 came first
    // RECTANGLE takes two opposite corners, not a size: (8192, 16384) and (8192 + 16384, 16384 +
    // 8192) = (24576, 24576), each divided by 16.
    EXPECT_EQ(find(e, 4, 11)->params, words({512, 1024, 1536, 1536}));
    // The colour table holds the colours the rectangle names, in the order met: 1, 0, 2.
    EXPECT_EQ(find(e, 5, 34)->params, (std::vector<uint8_t>{0, 1, 1, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0, 2, 2, 4, 4, 6, 6}));
}

TEST_F(CgmWriter, OpenPolygonWritesPolygonThenPolyline) {
    const auto e = write(group_of({polygon({{0, 0}, {1600, 0}, {1600, 3200}}, false)}));
    ASSERT_NE(find(e, 4, 7), nullptr);
    ASSERT_NE(find(e, 4, 1), nullptr);
    EXPECT_EQ(find(e, 4, 7)->params, words({0, 0, 100, 0, 100, 200}));
    EXPECT_EQ(find(e, 4, 1)->params, find(e, 4, 7)->params);
    // The polygon's own edge is switched off, as it would also draw the side from the last point
    // back to the first. The POLYLINE with the same points draws the edge without it.
    EXPECT_EQ(find(e, 5, 30)->params, words({0}));
    EXPECT_NE(find(e, 5, 2), nullptr); // open shapes carry the line attributes too
}

// More colours than a picture's table holds are refused, and the old file stays.
TEST_F(CgmWriter, MoreThan255ColoursAreRefusedAndTheFileKept) {
    // The palette has to cover all 256 values that an 8-bit colour index can take.
    colours(260);
    std::vector<vg_object *> many;
    for (int i = 0; i < 257; ++i)
        many.push_back(rectangle({0, 0, 100, 100}, 0, static_cast<uint8_t>(i)));
    // Fill colours 0 to 255 and the edge colour 1: 256 distinct colours.
    const std::string path = folder.file("out.cgm");
    // The temporary stream is closed at the end of this statement, so the old content is on disk
    // before the writer runs. The writer is called directly below because write() would try to
    // decode this text as a metafile.
    std::ofstream(path) << "old";
    const int32_t page[2] = {8, 11};
    EXPECT_EQ(vgbxcx(&ctx, page, 0, path.c_str(), group_of(many), 16), VGBX_TOO_MANY_COLOURS);
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

TEST_F(CgmWriter, RoundTripThroughTheReader) {
    vg_object *root = group_of({line({8192, 8192}, {40960, 16384}), rectangle({16384, 24576, 8192, 16384}),
                                polygon({{0, 0}, {32768, 0}, {16384, 65536}}, true)});
    const std::string path = folder.file("round.cgm");
    const int32_t page[2] = {8, 11};
    ASSERT_EQ(vgbxcx(&ctx, page, 0, path.c_str(), root, 16), 0u);
    vg_object **layers = nullptr;
    int32_t count = 0;
    vgb_colour *table = nullptr;
    uint16_t table_count = 0;
    // The reader gets the page in drawing units, 8192 to the inch, at the same 8 by 11 as written.
    // This makes the scale 1, and coordinates can be compared directly with the originals.
    const int32_t extent[2] = {8 * 8192, 11 * 8192};
    EXPECT_EQ(vgbi(&ctx, path.c_str(), extent, &layers, &count, &table, &table_count), 0u);
    ASSERT_EQ(count, 1);
    const auto *layer = reinterpret_cast<const vg_group *>(layers[0]);
    ASSERT_EQ(layer->count, 3);
    // Within the 16 drawing units of one VDC step.
    const auto *l = reinterpret_cast<const vg_line_object *>(layer->members[0]);
    EXPECT_EQ(layer->members[0]->cls, 5);
    EXPECT_NEAR(l->p1.x, 8192, 16);
    EXPECT_NEAR(l->p1.y, 8192, 16);
    EXPECT_NEAR(l->p2.x, 40960, 16);
    EXPECT_NEAR(l->p2.y, 16384, 16);
    EXPECT_EQ(layer->members[1]->cls, 8);
    const auto *r = reinterpret_cast<const vg_rectangle_object *>(layer->members[1]);
    EXPECT_NEAR(r->box.x, 16384, 16);
    EXPECT_NEAR(r->box.y, 24576, 16);
    EXPECT_NEAR(r->box.width, 8192, 16);
    EXPECT_NEAR(r->box.height, 16384, 16);
    const auto *p = reinterpret_cast<const vg_polygon_object *>(layer->members[2]);
    // Still three points: closing is carried by the flag and not by a repeated first point.
    ASSERT_EQ(p->count, 3u);
    EXPECT_EQ(p->closed, 1u);
    EXPECT_NEAR(p->points[2].x, 16384, 16);
    EXPECT_NEAR(p->points[2].y, 65536, 16);
    // The rectangle's edge colour 1 comes back with its red, green and blue.
    EXPECT_EQ(r->shape.edge_colour, 0);
    EXPECT_EQ(table[0].red, 257);
    // What vgbi returns is released in three parts: the layer as an object, then the array of
    // layers and the colour table through the context's release function.
    vg_destroy(&ctx, layers[0]);
    ctx.util.release(ctx.util.user_data, layers);
    ctx.util.release(ctx.util.user_data, table);
}

// Full turns: a square box writes CIRCLE (a 100-unit box at 32-bit VDC gives radius 50), any
// other box ELLIPSE; read back, both are the same full-turn arcs within a VDC step, a rotated
// ellipse with its rotation, and a closed part of a turn with its angles.
TEST_F(CgmWriter, CirclesAndEllipsesRoundTrip) {
    // Makes a closed arc. Angles are in 64ths of a degree: 30 * 64 is 30 degrees and 2880 is 45.
    // Equal start and end, as in 0 and 0, stand for a full turn.
    auto arc = [&](vg_rect box, int16_t angle, int16_t start, int16_t end) {
        vgoa_record a{};
        shape_defaults(a.header, 3);
        // Adds the header bit for the angle, which the defaults leave out.
        a.header.mask |= 0x2;
        a.header.angle = angle;
        a.mask = 0x7;
        a.rect = box;
        a.start = start;
        a.end = end;
        a.closed = 1;
        return make(&a);
    };
    const std::vector<element> small = write(group_of({arc({1000, 2000, 100, 100}, 0, 0, 0)}), {8, 11}, 0, 32);
    const element *circle = find(small, 4, 12);
    ASSERT_NE(circle, nullptr);
    // Centre x, centre y and radius at 4 bytes each. The radius is in bytes 8 to 11, so 50 means
    // the last byte is 50 and the three above it are 0.
    ASSERT_EQ(circle->params.size(), 12u);
    EXPECT_EQ(circle->params[11], 50);
    EXPECT_EQ(circle->params[8] | circle->params[9] | circle->params[10], 0);
    EXPECT_EQ(find(small, 4, 17), nullptr);

    vg_object *root = group_of({arc({8192, 8192, 16384, 16384}, 0, 0, 0), arc({16384, 32768, 32768, 16384}, 0, 0, 0),
                                arc({16384, 32768, 32768, 16384}, 30 * 64, 0, 0), arc({0, 0, 8192, 8192}, 0, 0, 2880)});
    const std::string path = folder.file("arcs.cgm");
    const int32_t page[2] = {8, 11};
    ASSERT_EQ(vgbxcx(&ctx, page, 0, path.c_str(), root, 16), 0u);
    vg_object **layers = nullptr;
    int32_t count = 0;
    vgb_colour *table = nullptr;
    uint16_t table_count = 0;
    const int32_t extent[2] = {8 * 8192, 11 * 8192};
    EXPECT_EQ(vgbi(&ctx, path.c_str(), extent, &layers, &count, &table, &table_count), 0u);
    ASSERT_EQ(count, 1);
    const auto *layer = reinterpret_cast<const vg_group *>(layers[0]);
    ASSERT_EQ(layer->count, 4);
    // Same order and values as the shapes in root above; a change to one has to be made in the
    // other.
    const struct {
        vg_rect box;
        int16_t angle, start, end;
    } expected[4] = {{{8192, 8192, 16384, 16384}, 0, 0, 0},
                     {{16384, 32768, 32768, 16384}, 0, 0, 0},
                     {{16384, 32768, 32768, 16384}, 30 * 64, 0, 0},
                     {{0, 0, 8192, 8192}, 0, 0, 2880}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(layer->members[i]->cls, 3);
        const auto *a = reinterpret_cast<const vg_arc_object *>(layer->members[i]);
        EXPECT_NEAR(a->start, expected[i].start, 16);
        EXPECT_NEAR(a->end, expected[i].end, 16);
        EXPECT_EQ(a->closed, 1u);
        // The box is worked out again from a rounded centre and rounded radii, so it gets two VDC
        // steps (32 units) where a plain point gets one. The angle may be off by one degree, 64
        // units.
        EXPECT_NEAR(a->rect.x, expected[i].box.x, 32);
        EXPECT_NEAR(a->rect.y, expected[i].box.y, 32);
        EXPECT_NEAR(a->rect.width, expected[i].box.width, 32);
        EXPECT_NEAR(a->rect.height, expected[i].box.height, 32);
        EXPECT_NEAR(a->shape.angle, expected[i].angle, 64);
    }
    vg_destroy(&ctx, layers[0]);
    ctx.util.release(ctx.util.user_data, layers);
    ctx.util.release(ctx.util.user_data, table);
}

// A text of one line of three runs: its box as RECTANGLE, then TEXT ALIGNMENT (1, 1, 0.0, 0.0),
// TEXT PATH, and per run its face's index in the FONT LIST, colour, height (12 points at 8192
// units per inch: 1365) and orientation, the first run as TEXT at the box's corner, the others
// as APPEND TEXT with the final flag on the last. Read back it is the same three runs at the
// same place; a hidden body writes only the box.
TEST_F(CgmWriter, TextsWriteTheirRunsAndReadBack) {
    ui_font_request q{};
    q.mask = 0x6;
    q.face.text = const_cast<char *>("Arial");
    q.face.length = 5;
    // Size in hundredths of a point, so this is 12 points. The height expected below follows from
    // it: 12 / 72 * 8192 = 1365.3, cut to 1365 or 0x0555.
    q.size = 1200;
    ui_font *font = uifnmlk(toolkit, &q, nullptr);
    ASSERT_NE(font, nullptr);
    const auto text_of = [&](bool hidden) {
        // The first two runs have the same colour and the third another, so the test can tell a
        // run's colour from its neighbour's.
        vgot_attribute_run runs[3] = {{const_cast<char *>("ab"), font, 2, 3, nullptr},
                                      {const_cast<char *>("cd"), font, 2, 3, nullptr},
                                      {const_cast<char *>("ef"), font, 2, 4, nullptr}};
        vgot_attribute_line line{runs, 3};
        vgot_record t{};
        shape_defaults(t.header, 9);
        t.header.edge_pattern = 255;
        t.mask = 0x1 | 0x2 | 0x8 | 0x20 | 0x4000;
        t.lines = &line;
        t.line_count = 1;
        t.colour = -1;
        t.anchor = {8192, 16384};
        t.valign = 8;
        t.text_hidden = hidden;
        return make(&t);
    };
    vg_object *text = text_of(false);
    const std::vector<element> e = write(group_of({text}), {8, 11}, 0, 32);
    // The text is still alive after the write, since its group is kept until TearDown. Its size
    // depends on the font in use, so the far corner of the expected rectangle comes from this box
    // and is not a fixed number.
    ASSERT_EQ(vgotbb(&ctx, text, 1), 0u);
    const vg_rect box = reinterpret_cast<const vg_text_object *>(text)->box;

    const element *fonts = find(e, 1, 13);
    ASSERT_NE(fonts, nullptr);
    ASSERT_GT(fonts->params.size(), 2u);
    EXPECT_EQ(fonts->params[0], fonts->params.size() - 1) << "one face, counted with its zero";
    EXPECT_EQ(fonts->params.back(), 0);
    const element *rectangle = find(e, 4, 11);
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(rectangle->params, std::vector<uint8_t>({0, 0, 0x20, 0, 0, 0, 0x40, 0,
                                                       uint8_t((box.x + box.width) >> 24), uint8_t((box.x + box.width) >> 16),
                                                       uint8_t((box.x + box.width) >> 8), uint8_t(box.x + box.width),
                                                       uint8_t((box.y + box.height) >> 24), uint8_t((box.y + box.height) >> 16),
                                                       uint8_t((box.y + box.height) >> 8), uint8_t(box.y + box.height)}));
    ASSERT_NE(find(e, 5, 18), nullptr);
    EXPECT_EQ(find(e, 5, 18)->params, std::vector<uint8_t>({0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_NE(find(e, 5, 15), nullptr);
    EXPECT_EQ(find(e, 5, 15)->params, std::vector<uint8_t>({0, 0, 0x05, 0x55}));
    // Indexes into the font list count from 1.
    EXPECT_EQ(find(e, 5, 10)->params, words({1}));
    const element *first = find(e, 4, 4);
    ASSERT_NE(first, nullptr);
    // The point (0x2000, 0x4000), which is the anchor (8192, 16384), then a 16-bit final flag of 0
    // since more runs follow, then a length byte and the characters.
    EXPECT_EQ(first->params, std::vector<uint8_t>({0, 0, 0x20, 0, 0, 0, 0x40, 0, 0, 0, 2, 'a', 'b'}));
    // Finding the second APPEND TEXT proves that the first is there too, so both can be used
    // below.
    ASSERT_NE(find(e, 4, 6, 1), nullptr);
    EXPECT_EQ(find(e, 4, 6, 0)->params, std::vector<uint8_t>({0, 0, 2, 'c', 'd'}));
    EXPECT_EQ(find(e, 4, 6, 1)->params, std::vector<uint8_t>({0, 1, 2, 'e', 'f'}));
    // The two colours of the runs are two entries of the colour table.
    EXPECT_NE(find(e, 5, 14, 0)->params, find(e, 5, 14, 2)->params);

    const std::string path = folder.file("out.cgm");
    vg_object **layers = nullptr;
    int32_t count = 0;
    vgb_colour *table = nullptr;
    uint16_t table_count = 0;
    const int32_t extent[2] = {8 * 8192, 11 * 8192};
    EXPECT_EQ(vgbi(&ctx, path.c_str(), extent, &layers, &count, &table, &table_count), 0u);
    ASSERT_EQ(count, 1);
    const auto *layer = reinterpret_cast<const vg_group *>(layers[0]);
    ASSERT_EQ(layer->count, 2) << "the box and the text";
    ASSERT_EQ(layer->members[1]->cls, 9);
    const auto *back = reinterpret_cast<const vg_text_object *>(layer->members[1]);
    ASSERT_EQ(back->line_count, 1u);
    ASSERT_EQ(back->lines[0].count, 3u);
    EXPECT_EQ(std::string(back->lines[0].runs[2].text, back->lines[0].runs[2].length), "ef");
    EXPECT_NEAR(back->anchor.x, box.x, 2);
    EXPECT_NEAR(back->anchor.y, box.y, 2);
    vg_destroy(&ctx, layers[0]);
    ctx.util.release(ctx.util.user_data, layers);
    ctx.util.release(ctx.util.user_data, table);

    const std::vector<element> hidden = write(group_of({text_of(true)}), {8, 11}, 0, 32);
    EXPECT_NE(find(hidden, 4, 11), nullptr);
    EXPECT_EQ(find(hidden, 4, 4), nullptr);
    EXPECT_EQ(find(hidden, 5, 18), nullptr);
}

// A symbol writes its marker type (symbol 2 is type 3), size 3.0, colours and POLYMARKER; an
// oval its outline as POLYGON; an open part of a turn ELLIPTICAL ARC CLOSE with the pie close
// type and then ELLIPTICAL ARC. Read back they are a symbol, a closed polygon and an open arc.
TEST_F(CgmWriter, SymbolsOvalsAndOpenArcs) {
    vgos_record y{};
    shape_defaults(y.header, 10);
    y.header.fill_colour = 4;
    y.mask = 7;
    y.anchor = {8192, 8192};
    y.index = 2;
    y.size_code = 3;
    vgoo_record v{};
    shape_defaults(v.header, 6);
    v.mask = 3;
    v.box = {16384, 16384, 8192, 4096};
    // Corner radii a quarter of the box's height, so the outline has both straight sides and
    // curves.
    v.rx = v.ry = 1024;
    vgoa_record a{};
    shape_defaults(a.header, 3);
    a.mask = 7;
    a.rect = {32768, 32768, 200, 100};
    a.start = 0;
    a.end = 5760;
    a.closed = 0;
    const std::vector<element> e = write(group_of({make(&y), make(&v), make(&a)}), {8, 11}, 0, 32);
    ASSERT_NE(find(e, 5, 6), nullptr);
    EXPECT_EQ(find(e, 5, 6)->params, words({3}));
    // Size 3.0 in 16.16 fixed point, whole part first.
    EXPECT_EQ(find(e, 5, 7)->params, std::vector<uint8_t>({0, 3, 0, 0}));
    ASSERT_NE(find(e, 4, 3), nullptr);
    EXPECT_EQ(find(e, 4, 3)->params, std::vector<uint8_t>({0, 0, 0x20, 0, 0, 0, 0x20, 0}));
    const element *outline = find(e, 4, 7);
    ASSERT_NE(outline, nullptr);
    // A point takes 8 bytes at 32 bits, so this asks for more than 8 points: the rounded corners
    // must have been broken into segments and not just cut off.
    EXPECT_GT(outline->params.size(), 8u * 8);
    const element *closing = find(e, 4, 19), *open = find(e, 4, 18);
    ASSERT_NE(closing, nullptr);
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(closing->params.size(), 42u);
    EXPECT_EQ(closing->params[40] << 8 | closing->params[41], 0) << "pie";
    // Both elements begin with the same 40 bytes: the centre, two conjugate diameter ends, and the
    // start and end directions, five pairs of 4-byte numbers. The closing form adds the 16-bit
    // close type.
    EXPECT_EQ(open->params, std::vector<uint8_t>(closing->params.begin(), closing->params.begin() + 40));

    const std::string path = folder.file("out.cgm");
    vg_object **layers = nullptr;
    int32_t count = 0;
    vgb_colour *table = nullptr;
    uint16_t table_count = 0;
    const int32_t extent[2] = {8 * 8192, 11 * 8192};
    EXPECT_EQ(vgbi(&ctx, path.c_str(), extent, &layers, &count, &table, &table_count), 0u);
    ASSERT_EQ(count, 1);
    const auto *layer = reinterpret_cast<const vg_group *>(layers[0]);
    ASSERT_EQ(layer->count, 4) << "symbol, oval, arc written twice";
    ASSERT_EQ(layer->members[0]->cls, 10);
    const auto *symbol = reinterpret_cast<const vg_symbol_object *>(layer->members[0]);
    EXPECT_EQ(symbol->index, 2u);
    EXPECT_EQ(symbol->size_code, 3u);
    EXPECT_NEAR(symbol->anchor.x, 8192, 2);
    ASSERT_EQ(layer->members[1]->cls, 7);
    const auto *oval = reinterpret_cast<const vg_polygon_object *>(layer->members[1]);
    EXPECT_EQ(oval->closed, 1u);
    // The polygon is compared by its extent, as the number and place of its points depend on how
    // the curves were split. The limits start reversed so that the first point sets all four.
    int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    for (uint32_t i = 0; i < oval->count; ++i) {
        left = std::min(left, oval->points[i].x);
        right = std::max(right, oval->points[i].x);
        top = std::min(top, oval->points[i].y);
        bottom = std::max(bottom, oval->points[i].y);
    }
    EXPECT_NEAR(left, 16384, 8);
    EXPECT_NEAR(right - left, 8192, 16);
    EXPECT_NEAR(bottom - top, 4096, 16);
    // The closed arc comes first and carries the fill, the open one follows with the same
    // geometry.
    for (int i : {2, 3}) {
        ASSERT_EQ(layer->members[i]->cls, 3);
        const auto *arc = reinterpret_cast<const vg_arc_object *>(layer->members[i]);
        EXPECT_EQ(arc->closed, i == 2 ? 1u : 0u);
        EXPECT_NEAR(arc->rect.width, 200, 2);
        EXPECT_NEAR(arc->rect.height, 100, 2);
        EXPECT_NEAR(arc->end - arc->start, 5760, 16);
    }
    vg_destroy(&ctx, layers[0]);
    ctx.util.release(ctx.util.user_data, layers);
    ctx.util.release(ctx.util.user_data, table);
}

// A run of 255 characters or more goes out in the long string form (255, then a 16-bit count)
// and reads back whole.
TEST_F(CgmWriter, LongRunsTakeTheLongStringForm) {
    ui_font_request q{};
    q.mask = 0x6;
    q.face.text = const_cast<char *>("Arial");
    q.face.length = 5;
    q.size = 1000;
    ui_font *font = uifnmlk(toolkit, &q, nullptr);
    ASSERT_NE(font, nullptr);
    // At 300 characters the string is past what a single length byte can give, and the element is
    // past the 30 bytes of the short form, so both long forms are used.
    std::string long_text(300, 'x');
    vgot_attribute_run run{long_text.data(), font, 300, 1, nullptr};
    vgot_attribute_line line{&run, 1};
    vgot_record t{};
    shape_defaults(t.header, 9);
    t.mask = 0x1 | 0x2 | 0x8;
    t.lines = &line;
    t.line_count = 1;
    t.colour = -1;
    t.anchor = {8192, 16384};
    const std::vector<element> e = write(group_of({make(&t)}), {8, 11}, 0, 32);
    const element *first = find(e, 4, 4);
    ASSERT_NE(first, nullptr);
    // 8 bytes of position, 2 of final flag, 3 of string length (the 255 mark and a 16-bit count)
    // and the 300 characters, 313 in all.
    ASSERT_EQ(first->params.size(), 8u + 2 + 3 + 300);
    EXPECT_EQ(first->params[10], 255);
    EXPECT_EQ(first->params[11] << 8 | first->params[12], 300);

    vg_object **layers = nullptr;
    int32_t count = 0;
    vgb_colour *table = nullptr;
    uint16_t table_count = 0;
    const int32_t extent[2] = {8 * 8192, 11 * 8192};
    EXPECT_EQ(vgbi(&ctx, folder.file("out.cgm").c_str(), extent, &layers, &count, &table, &table_count), 0u);
    ASSERT_EQ(count, 1);
    const auto *layer = reinterpret_cast<const vg_group *>(layers[0]);
    // The text is looked up as the last member, so the check does not depend on what is read
    // before it, such as the text's box.
    ASSERT_EQ(layer->members[layer->count - 1]->cls, 9);
    const auto *back = reinterpret_cast<const vg_text_object *>(layer->members[layer->count - 1]);
    EXPECT_EQ(back->lines[0].runs[0].length, 300u);
    vg_destroy(&ctx, layers[0]);
    ctx.util.release(ctx.util.user_data, layers);
    ctx.util.release(ctx.util.user_data, table);
}
