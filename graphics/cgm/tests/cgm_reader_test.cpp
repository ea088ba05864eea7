// The CGM reader on metafiles built here element by element and on metafiles of GNU plotutils:
// picture mapping, colours, clip groups, layers, the objects built and the faults it refuses.
#include <fstream>
#include <map>

#include "counted_toolkit.h"
#include "hfk_objects.h"
#include "run_command.h"
#include "stream_fixture.h"

namespace {

// A metafile assembled element by element in the binary encoding.
struct metafile {
    std::vector<uint8_t> bytes;
    metafile &element(int cls, int id, const std::vector<uint8_t> &params) {
        const size_t n = params.size();
        if (n < 31) {
            word(static_cast<uint16_t>((cls << 12) | (id << 5) | n));
        } else {
            word(static_cast<uint16_t>((cls << 12) | (id << 5) | 31));
            word(static_cast<uint16_t>(n));
        }
        bytes.insert(bytes.end(), params.begin(), params.end());
        if (n & 1)
            bytes.push_back(0);
        return *this;
    }
    void word(uint16_t w) {
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    static std::vector<uint8_t> words(std::initializer_list<int> values) {
        std::vector<uint8_t> out;
        for (int v : values) {
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v));
        }
        return out;
    }
    metafile &begin() { return element(0, 1, {4, 't', 'e', 's', 't'}).element(0, 3, {0}); }
    metafile &polyline(std::initializer_list<int> coordinates) { return element(4, 1, words(coordinates)); }
};

} // namespace

class CgmReader : public CountedToolkit {
protected:
    TemporaryFolder folder{"hasquel-cgm-reader"};
    vg_context ctx{};
    vg_object **layers = nullptr;
    int32_t layer_count = 0;
    vgb_colour *colours = nullptr;
    uint16_t colour_count = 0;

    void SetUp() override {
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        vg_context_over_toolkit(&ctx, toolkit);
    }
    void TearDown() override {
        release();
        vgfnde(&ctx);
        CountedToolkit::TearDown();
    }
    void release() {
        for (int32_t i = 0; i < layer_count; ++i)
            vg_destroy(&ctx, layers[i]);
        if (layers)
            ctx.util.release(ctx.util.user_data, layers);
        if (colours)
            ctx.util.release(ctx.util.user_data, colours);
        layers = nullptr;
        colours = nullptr;
        layer_count = 0;
    }
    vg_status read(const std::string &path, int32_t width = 32767, int32_t height = 32767) {
        release();
        const int32_t extent[2] = {width, height};
        return vgbi(&ctx, path.c_str(), extent, &layers, &layer_count, &colours, &colour_count);
    }
    vg_status read(const metafile &m, int32_t width = 32767, int32_t height = 32767) {
        const std::string path = folder.file("in.cgm");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(m.bytes.data()),
                                                    static_cast<std::streamsize>(m.bytes.size()));
        return read(path, width, height);
    }
    const vg_group *layer(int i) { return reinterpret_cast<const vg_group *>(layers[i]); }
    const vg_polygon_object *polygon(int layer_index, int member) {
        const vg_object *o = layer(layer_index)->members[member];
        EXPECT_EQ(o->cls, 7);
        return reinterpret_cast<const vg_polygon_object *>(o);
    }
    // Counts the members of every layer by class, clip groups entered.
    void count(const vg_object *o, std::map<int, int> &by_class) {
        ++by_class[o->cls];
        if (o->cls == 2)
            for (int32_t i = 0; i < reinterpret_cast<const vg_group *>(o)->count; ++i)
                count(reinterpret_cast<const vg_group *>(o)->members[i], by_class);
    }
    std::string produce(const std::string &command) {
        const std::string path = folder.file("produced.cgm");
        int status = 0;
        const std::string out = run_command("(" + command + ") > '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << command << ": GNU plotutils is needed";
        return path;
    }
};

TEST_F(CgmReader, FilesThatAreNotMetafiles) {
    EXPECT_EQ(read(folder.file("missing.cgm")), VGUB_NO_READ_FILE);
    EXPECT_EQ(read(metafile{}), VGB_DATA_ENDED);
    EXPECT_EQ(read(metafile{}.element(4, 7, metafile::words({0, 0, 1, 1, 2, 2})).polyline({0, 0, 1, 1})),
              VGB_NOT_A_METAFILE);
    metafile picture_first;
    picture_first.element(0, 3, {0}).polyline({0, 0, 10, 10});
    EXPECT_EQ(read(picture_first), 0u);
    EXPECT_EQ(layer_count, 1);
}

TEST_F(CgmReader, DefaultExtentPutsTheOriginAtTheBottom) {
    EXPECT_EQ(read(metafile{}.begin().polyline({0, 0, 32767, 32767})), 0u);
    ASSERT_EQ(layer_count, 1);
    ASSERT_EQ(layer(0)->count, 1);
    const vg_polygon_object *p = polygon(0, 0);
    ASSERT_EQ(p->count, 2u);
    EXPECT_EQ(p->closed, 0u);
    EXPECT_EQ(p->points[0].x, 0);
    EXPECT_EQ(p->points[0].y, 32767);
    EXPECT_EQ(p->points[1].x, 32767);
    EXPECT_EQ(p->points[1].y, 0);
    EXPECT_EQ(std::string(layers[0]->name->text, layers[0]->name->length), "CGM Layer");
}

TEST_F(CgmReader, VdcExtentWithTheYAxisDown) {
    metafile m;
    m.begin().element(2, 6, metafile::words({0, 1000, 2000, 0})).polyline({500, 250, 0, 0});
    EXPECT_EQ(read(m, 4000, 4000), 0u);
    ASSERT_EQ(layer_count, 1);
    const vg_polygon_object *p = polygon(0, 0);
    EXPECT_EQ(p->points[0].x, 1000);
    EXPECT_EQ(p->points[0].y, 500);
}

// A VDC EXTENT without height would make the scale infinite: it is refused and the picture
// keeps the mapping it had.
TEST_F(CgmReader, ZeroSizeVdcExtentIsRefused) {
    metafile m;
    m.begin().element(2, 6, metafile::words({0, 500, 2000, 500})).polyline({0, 0, 32767, 32767});
    EXPECT_EQ(read(m), VGB_EMPTY_VDC_EXTENT);
    ASSERT_EQ(layer_count, 1);
    const vg_polygon_object *p = polygon(0, 0);
    EXPECT_EQ(p->points[0].y, 32767);
    EXPECT_EQ(p->points[1].x, 32767);
}

// COLOUR SELECTION MODE 7 fails after its first two octets; the two octets after it in the
// element would read as an empty POLYLINE header if the reader went on from there.
TEST_F(CgmReader, FailedElementIsPassedOverByItsLength) {
    metafile m;
    m.begin().element(2, 2, {0x00, 0x07, 0x40, 0x20}).polyline({0, 0, 5, 5});
    EXPECT_EQ(read(m), 0x9FFF02C8u);
    ASSERT_EQ(layer_count, 1);
    ASSERT_EQ(layer(0)->count, 1);
    EXPECT_EQ(polygon(0, 0)->count, 2u);
}

TEST_F(CgmReader, UnknownClassIsSkippedAndReadingGoesOn) {
    metafile m;
    m.begin().element(9, 1, {1, 2}).polyline({0, 0, 5, 5});
    EXPECT_EQ(read(m), VGB_UNKNOWN_ELEMENT);
    ASSERT_EQ(layer_count, 1);
    EXPECT_EQ(layer(0)->count, 1);
}

TEST_F(CgmReader, DirectColoursFindOrTakeTableEntries) {
    metafile m;
    m.begin()
        .element(2, 2, metafile::words({1}))
        .element(5, 4, {255, 0, 51})
        .polyline({0, 0, 1, 1})
        .element(5, 4, {0, 255, 0})
        .polyline({0, 0, 1, 1})
        .element(5, 4, {255, 0, 51})
        .polyline({0, 0, 1, 1});
    EXPECT_EQ(read(m), 0u);
    ASSERT_EQ(layer(0)->count, 3);
    EXPECT_EQ(polygon(0, 0)->shape.edge_colour, 1);
    EXPECT_EQ(polygon(0, 1)->shape.edge_colour, 2);
    EXPECT_EQ(polygon(0, 2)->shape.edge_colour, 1);
    ASSERT_GT(colour_count, 2);
    EXPECT_EQ(colours[1].kind, 2);
    EXPECT_EQ(colours[1].red, 65535);
    EXPECT_EQ(colours[1].blue, 13107);
    EXPECT_EQ(colours[2].green, 65535);
}

TEST_F(CgmReader, ClipGroupsKeepOnlyWhatTheyClip) {
    metafile m;
    m.begin()
        .element(3, 6, metafile::words({1}))
        .element(3, 5, metafile::words({0, 0, 100, 100}))
        .element(3, 5, metafile::words({0, 0, 200, 200}))
        .polyline({0, 0, 5, 5});
    EXPECT_EQ(read(m), 0u);
    ASSERT_EQ(layer_count, 1);
    ASSERT_EQ(layer(0)->count, 1); // the first clip group held only its rectangle
    const vg_group *clip = reinterpret_cast<const vg_group *>(layer(0)->members[0]);
    EXPECT_EQ(clip->clip, 1);
    ASSERT_EQ(clip->count, 2);
    EXPECT_EQ(clip->members[0]->cls, 8);
    EXPECT_EQ(clip->members[1]->cls, 7);
}

TEST_F(CgmReader, PlotutilsGraphLines) {
    // Version 1 holds only elements of the 1987 set; a later version adds elements that the
    // reader skips and reports, and still reads the rest.
    for (const char *version : {"CGM_MAX_VERSION=1 ", ""}) {
        const std::string path =
            produce(std::string("printf '0 0\\n1 1\\n2 0\\n3 2\\n' | ") + version + "graph -T cgm -C");
        EXPECT_EQ(read(path) & 0xDFFFFFFFu, *version ? 0u : VGB_UNKNOWN_ELEMENT) << version;
        ASSERT_EQ(layer_count, 1) << version;
        std::map<int, int> by_class;
        count(layers[0], by_class);
        // The data line is one open polygon of four points, somewhere among the frame and ticks.
        int data_lines = 0;
        for (int32_t i = 0; i < layer(0)->count; ++i) {
            const vg_object *o = layer(0)->members[i];
            if (o->cls == 7 && reinterpret_cast<const vg_polygon_object *>(o)->count == 4 &&
                !reinterpret_cast<const vg_polygon_object *>(o)->closed)
                ++data_lines;
        }
        EXPECT_EQ(data_lines, 1) << version;
        EXPECT_GT(by_class[7] + by_class[5], 10) << version;
        for (int32_t i = 0; i < layer(0)->count; ++i) {
            const vg_object *o = layer(0)->members[i];
            EXPECT_GE(o->geometric.x, -2) << version;
            EXPECT_LE(o->geometric.x + o->geometric.width, 32769) << version;
        }
    }
}

TEST_F(CgmReader, PlotutilsTwoPicturesGiveTwoLayers) {
    const std::string a = folder.file("a.meta"), b = folder.file("b.meta");
    produce("printf '0 0\\n1 1\\n' | graph -T meta > '" + a + "'; printf '0 1\\n1 0\\n' | graph -T meta > '" + b + "'");
    const std::string path = produce("cat '" + a + "' '" + b + "' | CGM_MAX_VERSION=1 plot -T cgm");
    EXPECT_EQ(read(path), 0u);
    ASSERT_EQ(layer_count, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::string(layers[i]->name->text, layers[i]->name->length), "CGM Layer");
}

namespace {

const vg_arc_object *arc(const vg_object *o) {
    EXPECT_EQ(o->cls, 3);
    return reinterpret_cast<const vg_arc_object *>(o);
}

} // namespace

// pic2plot of GNU plotutils writes a circle as CIRCLE and an ellipse as ELLIPSE: both come back
// as closed full-turn arcs over their bounds, the circle square and the ellipse twice as wide as
// high, unrotated.
TEST_F(CgmReader, PlotutilsCircleAndEllipse) {
    const std::string path = produce("printf '.PS\\ncircle radius 0.5\\nellipse wid 1 ht 0.5\\n.PE\\n' | CGM_MAX_VERSION=1 pic2plot -T cgm");
    ASSERT_EQ(read(path), 0u);
    ASSERT_EQ(layer_count, 1);
    ASSERT_EQ(layer(0)->count, 2);
    const vg_arc_object *circle = arc(layer(0)->members[0]), *ellipse = arc(layer(0)->members[1]);
    for (const vg_arc_object *a : {circle, ellipse}) {
        EXPECT_EQ(a->start, a->end);
        EXPECT_EQ(a->closed, 1u);
        EXPECT_EQ(a->fill_shape, 0u);
        EXPECT_EQ(a->shape.angle, 0);
    }
    EXPECT_GT(circle->rect.width, 1000);
    EXPECT_EQ(circle->rect.width, circle->rect.height);
    EXPECT_NEAR(ellipse->rect.width, 2 * ellipse->rect.height, 2);
    // The ellipse is as wide as the circle, and lies to its right at the same height.
    EXPECT_NEAR(ellipse->rect.width, circle->rect.width, 2);
    EXPECT_GT(ellipse->rect.x, circle->rect.x + circle->rect.width - 2);
    EXPECT_NEAR(ellipse->rect.y + ellipse->rect.height / 2, circle->rect.y + circle->rect.height / 2, 2);
}

// Conjugate diameters as a table: axis-parallel pairs in either order give no rotation and the
// half axes from their lengths; a pair along the diagonals gives a rotated ellipse. A polygon
// set closes one polygon per closing flag and leaves points after the last one unused.
TEST_F(CgmReader, EllipsesAndPolygonSets) {
    struct Case {
        std::initializer_list<int> params; // centre, first and second diameter ends
        int32_t width, height;
        int16_t angle;
    };
    const Case cases[] = {
        {{1000, 1000, 1100, 1000, 1000, 1050}, 200, 100, 0},
        {{1000, 1000, 1000, 1100, 950, 1000}, 100, 200, 0},
        {{1000, 1000, 1100, 1100, 950, 1050}, 140, 282, 45 * 64},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(read(metafile{}.begin().element(4, 17, metafile::words(c.params))), 0u);
        ASSERT_EQ(layer_count, 1);
        const vg_arc_object *a = arc(layer(0)->members[0]);
        EXPECT_EQ(a->rect.width, c.width);
        EXPECT_EQ(a->rect.height, c.height);
        EXPECT_EQ(a->shape.angle, c.angle);
    }

    // Flags: 1 visible edge, 3 close visible, 2 close invisible.
    ASSERT_EQ(read(metafile{}.begin().element(
                  4, 8, metafile::words({0, 0, 1, 100, 0, 1, 100, 100, 3, 200, 200, 1, 300, 200, 1, 300, 300, 2, 5, 5, 1}))),
              0u);
    ASSERT_EQ(layer(0)->count, 2);
    EXPECT_EQ(polygon(0, 0)->count, 3u);
    EXPECT_EQ(polygon(0, 0)->closed, 1u);
    EXPECT_EQ(polygon(0, 1)->count, 3u);
}

namespace {

std::vector<uint8_t> text_params(std::initializer_list<int> leading, const std::string &text) {
    std::vector<uint8_t> p = metafile::words(leading);
    p.push_back(static_cast<uint8_t>(text.size()));
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

const vg_text_object *text_object(const vg_object *o) {
    EXPECT_EQ(o->cls, 9);
    return reinterpret_cast<const vg_text_object *>(o);
}

std::string run_text(const vg_text_run &run) { return std::string(run.text ? run.text : "", run.length); }

} // namespace

// graph of GNU plotutils writes its title and tick labels as RESTRICTED TEXT in the font it
// lists, and its data points as POLYMARKER in absolute marker size: every label becomes a text
// object in a box, every point a symbol where the point was drawn.
TEST_F(CgmReader, PlotutilsLabelsAndMarkers) {
    const std::string path =
        produce("printf '0 0\\n1 1\\n2 0\\n' | CGM_MAX_VERSION=1 graph -T cgm -L Hello -S 3 -m 0");
    ASSERT_EQ(read(path), 0u);
    ASSERT_EQ(layer_count, 1);
    std::vector<const vg_text_object *> texts;
    std::vector<const vg_symbol_object *> symbols;
    for (int32_t i = 0; i < layer(0)->count; ++i) {
        const vg_object *o = layer(0)->members[i];
        if (o->cls == 9)
            texts.push_back(reinterpret_cast<const vg_text_object *>(o));
        if (o->cls == 10)
            symbols.push_back(reinterpret_cast<const vg_symbol_object *>(o));
    }
    ASSERT_EQ(symbols.size(), 3u);
    for (const vg_symbol_object *s : symbols)
        EXPECT_EQ(s->size_code, 2u);
    // (0, 0), (1, 1), (2, 0): evenly apart across, the middle one higher on the page.
    EXPECT_NEAR(symbols[1]->anchor.x - symbols[0]->anchor.x, symbols[2]->anchor.x - symbols[1]->anchor.x, 2);
    EXPECT_EQ(symbols[0]->anchor.y, symbols[2]->anchor.y);
    EXPECT_LT(symbols[1]->anchor.y, symbols[0]->anchor.y - 1000);

    ASSERT_EQ(texts.size(), 12u);
    int titles = 0;
    for (const vg_text_object *t : texts) {
        ASSERT_EQ(t->line_count, 1u);
        ASSERT_EQ(t->lines[0].count, 1u);
        EXPECT_TRUE(t->flags & VG_TEXT_WRAP) << "restricted text keeps its box";
        const vg_font_description *d = vgfnga(&ctx, t->lines[0].runs[0].font);
        ASSERT_NE(d, nullptr);
        EXPECT_GT(d->size, 0);
        if (run_text(t->lines[0].runs[0]) == "Hello") {
            ++titles;
            // The title stands above the plotted points, centred over the middle one.
            EXPECT_LT(t->anchor.y, symbols[1]->anchor.y);
            EXPECT_NEAR(t->anchor.x, symbols[1]->anchor.x, 2);
        }
    }
    EXPECT_EQ(titles, 1);
    // The x axis labels 0.0 to 2.0 stand in one row, the outer ones under the outer points.
    std::vector<const vg_text_object *> row;
    for (const vg_text_object *t : texts)
        if (t->anchor.y == texts[1]->anchor.y)
            row.push_back(t);
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(run_text(row[0]->lines[0].runs[0]), "0.0");
    EXPECT_EQ(run_text(row[4]->lines[0].runs[0]), "2.0");
    EXPECT_NEAR(row[0]->anchor.x, symbols[0]->anchor.x, 2);
    EXPECT_NEAR(row[4]->anchor.x, symbols[2]->anchor.x, 2);
    EXPECT_GT(row[0]->anchor.y, symbols[0]->anchor.y);
}

// A text assembled from runs: TEXT without the final flag, then APPEND TEXT with it, makes one
// text object of one line with both runs; a face index past the font list asks for "times";
// the alignment and height checks refuse what is out of range.
TEST_F(CgmReader, TextRunsAlignmentAndHeight) {
    metafile m;
    m.begin()
        .element(1, 13, {8, 'C', 'o', 'u', 'r', 'i', 'e', 'r', 0})
        .element(5, 10, metafile::words({7}))
        .element(5, 15, metafile::words({400}))
        .element(5, 18, metafile::words({2, 1, 0, 0, 0, 0}))
        .element(4, 4, text_params({1000, 2000, 0}, "ab"))
        .element(4, 6, text_params({1}, "cd"));
    ASSERT_EQ(read(m), 0u);
    ASSERT_EQ(layer_count, 1);
    ASSERT_EQ(layer(0)->count, 1);
    const vg_text_object *t = text_object(layer(0)->members[0]);
    ASSERT_EQ(t->line_count, 1u);
    ASSERT_EQ(t->lines[0].count, 2u);
    EXPECT_EQ(run_text(t->lines[0].runs[0]), "ab");
    EXPECT_EQ(run_text(t->lines[0].runs[1]), "cd");
    EXPECT_EQ(t->anchor.x, 1000);
    EXPECT_EQ(t->anchor.y, 32767 - 2000);
    EXPECT_EQ(t->alignment & 3, 1) << "centred";
    EXPECT_EQ(t->alignment & 0xC, 8) << "top";
    EXPECT_EQ(t->style & 0x70, 16);
    EXPECT_FALSE(t->flags & VG_TEXT_WRAP);

    // Drawing units and points agree at 72 per inch here, so a height of 400 asks for 400 * 72 /
    // the vertical resolution points.
    const vg_font_description *d = vgfnga(&ctx, t->lines[0].runs[0].font);
    ASSERT_NE(d, nullptr);
    int32_t points = 0;
    vgunsc(400, 72, ctx.util.units_per_inch_y, 0, &points);
    EXPECT_NEAR(d->size, points * 100, 100);

    struct Case {
        int cls, id;
        std::initializer_list<int> params;
        vg_status status;
    };
    const Case refused[] = {
        {5, 18, {5, 1, 0, 0, 0, 0}, VGB_BAD_TEXT_ALIGNMENT},
        {5, 18, {1, 7, 0, 0, 0, 0}, VGB_BAD_TEXT_ALIGNMENT},
        {5, 15, {0}, VGB_BAD_CHARACTER_HEIGHT},
    };
    for (const Case &c : refused)
        EXPECT_EQ(read(metafile{}.begin().element(c.cls, c.id, metafile::words(c.params))) & 0xDFFFFFFFu, c.status);
}

// Arcs as a table, VDC y up (drawing y = 32767 - VDC y): the three-point arc lies on the circle
// through its points and runs from the first to the last; three points on one line put the
// centre at the origin; a centre arc from east to north is the upper right quarter; an
// elliptical arc's directions become angles of the ellipse's points.
TEST_F(CgmReader, ArcsFromThreePointsCentresAndEllipses) {
    struct Case {
        int id;
        std::initializer_list<int> params;
        vg_rect rect;
        int16_t start, end;
        uint8_t closed, chord;
        int tolerance;
    };
    const Case cases[] = {
        {13, {1100, 1000, 1000, 1100, 900, 1000}, {900, 31667, 200, 200}, 0, 11520, 0, 0, 0},
        {14, {1100, 1000, 1000, 1100, 900, 1000, 1}, {900, 31667, 200, 200}, 0, 11520, 1, 1, 0},
        {14, {1100, 1000, 1000, 900, 900, 1000, 0}, {900, 31667, 200, 200}, 0, 11520, 1, 0, 0},
        {15, {1000, 1000, 100, 0, 0, 100, 100}, {900, 31667, 200, 200}, 17280, 0, 0, 0, 0},
        {18, {1000, 1000, 1100, 1000, 1000, 1050, 1, 0, 0, 1}, {900, 31717, 200, 100}, 17280, 0, 0, 0, 0},
        // 315 degrees on the page is 296.57 degrees on an ellipse twice as wide as high; the
        // direction is taken of whole-unit products of the half axes, (35, -71), so 296.25.
        {19, {1000, 1000, 1100, 1000, 1000, 1050, 1, 1, 1, 0, 1}, {900, 31717, 200, 100}, 0, 18960, 1, 1, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(read(metafile{}.begin().element(4, c.id, metafile::words(c.params))), 0u);
        ASSERT_EQ(layer_count, 1);
        const vg_arc_object *a = arc(layer(0)->members[0]);
        EXPECT_EQ(a->rect.x, c.rect.x);
        EXPECT_EQ(a->rect.y, c.rect.y);
        EXPECT_EQ(a->rect.width, c.rect.width);
        EXPECT_EQ(a->rect.height, c.rect.height);
        EXPECT_NEAR(a->start, c.start, c.tolerance);
        EXPECT_NEAR(a->end, c.end, c.tolerance);
        EXPECT_EQ(a->closed, c.closed);
        EXPECT_EQ(a->fill_shape, c.chord);
    }

    ASSERT_EQ(read(metafile{}.begin().element(4, 13, metafile::words({0, 32767, 1, 32766, 2, 32765}))), 0u);
    const vg_arc_object *a = arc(layer(0)->members[0]);
    EXPECT_EQ(a->rect.x + a->rect.width / 2, 0);
    EXPECT_EQ(a->rect.y + a->rect.height / 2, 0);
}

// Marker types and sizes by the mapping: types 1 to 5 count from symbol 0, negative types
// continue past 4, anything else is symbol 3; sizes from 1.0 to 3.0 are truncated, others are 2.
TEST_F(CgmReader, PolymarkerSymbolsAndSizes) {
    struct Case {
        int type;
        int whole, fraction; // the scaled size as fixed 16.16
        uint8_t symbol, size;
    };
    const Case cases[] = {
        {2, 2, 0x8000, 1, 2}, {5, 3, 0, 4, 3}, {-2, 1, 0, 6, 1}, {0, 0, 0x8000, 3, 2}, {9, 4, 0, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        metafile m;
        m.begin()
            .element(5, 6, metafile::words({c.type}))
            .element(5, 7, metafile::words({c.whole, c.fraction}))
            .element(5, 8, {4})
            .element(4, 3, metafile::words({100, 200, 300, 400}));
        ASSERT_EQ(read(m), 0u);
        ASSERT_EQ(layer(0)->count, 2);
        const auto *s = reinterpret_cast<const vg_symbol_object *>(layer(0)->members[1]);
        ASSERT_EQ(s->shape.base.cls, 10);
        EXPECT_EQ(s->index, c.symbol);
        EXPECT_EQ(s->size_code, c.size);
        EXPECT_EQ(s->shape.fill_colour, 4u);
        EXPECT_EQ(s->anchor.x, 300);
        EXPECT_EQ(s->anchor.y, 32767 - 400);
    }
}
