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
