// Boxes, moves, scales, rotations and hit tests of every drawing class, as tables of
// operations with the boxes and hits they must give.
#include <array>
#include <functional>

#include "object_fixture.h"

namespace {

// One row of a table for Geometry::run. Rows build on each other: an operation starts from the
// state the row before left. A null op checks the object as it stands.
struct step {
    const char *what;
    std::function<vg_status(vg_context *, vg_object *)> op;
    vg_rect geometric; // expected after the step, boxes recomputed
};

// A point and tolerance with the answers expected from vg_hit_inside and vg_hit_near. For outlines
// and unfilled shapes the tables expect "inside" within half the tolerance and "near" within the
// whole of it.
struct probe {
    vg_point p;
    vg_tolerance t;
    bool inside, near;
};

vg_status move(vg_context *c, vg_object *o, int32_t dx, int32_t dy) {
    const vg_point d{dx, dy};
    return vg_move(c, o, &d);
}
// p0 stays fixed and p1 is carried to p2, so each axis scales by (p2 - p0) / (p1 - p0). A negative
// quotient mirrors: from 1100, taking 9100 to -6900 gives -8000 / 8000 = -1.
vg_status scale(vg_context *c, vg_object *o, vg_point p0, vg_point p1, vg_point p2) { return vg_scale(c, o, &p0, &p1, &p2); }
// Angles count 64 to the degree, so 5760 is a quarter turn and 23040 a full one.
vg_status rotate(vg_context *c, vg_object *o, vg_point centre, int32_t a) { return vg_rotate(c, o, &centre, a); }

// With a line width of 0, the margin of the drawn box comes from the minimum of two device pixels
// alone, which keeps the expected numbers simple. The mask is or-ed so that bits already set
// survive.
void thin(vgoh_record *h) {
    h->mask |= 0x1;
    h->line_width = 0;
}

} // namespace

class Geometry : public ObjectModel {
protected:
    // Takes over the object and destroys it at the end, so callers must not use it afterwards. The
    // probes run once, after the last step, and therefore see the final geometry.
    void run(vg_object *o, const std::vector<step> &steps, const std::vector<probe> &probes = {}) {
        ASSERT_NE(o, nullptr);
        for (const step &s : steps) {
            SCOPED_TRACE(s.what);
            if (s.op) {
                // Just the top bit is tested, so an operation may return another non-zero status.
                // Recomputing the boxes, in contrast, must return plain 0.
                EXPECT_EQ(s.op(&ctx, o) & 0x80000000u, 0u);
            }
            EXPECT_EQ(vg_boxes(&ctx, o, 3), 0u);
            EXPECT_EQ(o->geometric.x, s.geometric.x);
            EXPECT_EQ(o->geometric.y, s.geometric.y);
            EXPECT_EQ(o->geometric.width, s.geometric.width);
            EXPECT_EQ(o->geometric.height, s.geometric.height);
            // Asking for both boxes with 3 has to clear both stale flags, or a later reader would
            // compute them again.
            EXPECT_EQ(o->flags & (VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE), 0);
        }
        for (const probe &p : probes) {
            SCOPED_TRACE(::testing::Message() << "probe " << p.p.x << "," << p.p.y);
            vg_object *hit = nullptr;
            EXPECT_EQ(vg_hit_inside(&ctx, o, &p.p, &p.t, &hit) & 0x80000000u, 0u);
            EXPECT_EQ(hit != nullptr, p.inside) << "inside";
            // hit may still hold the object from the call above. A probe that is inside but not
            // near passes only if vg_hit_near resets it to null.
            EXPECT_EQ(vg_hit_near(&ctx, o, &p.p, &p.t, &hit) & 0x80000000u, 0u);
            EXPECT_EQ(hit != nullptr, p.near) << "near";
        }
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
};

TEST_F(Geometry, Rectangle) {
    auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    thin(&r.header);
    r.mask = 0x1;
    r.box = {1000, 2000, 4000, 3000};
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(vg_boxes(&ctx, o, 3), 0u);
    // Two device pixels of 8192 / 96 units around the box.
    EXPECT_EQ(o->drawn.x, 1000 - 85);
    // Two pixels come to 170 units, half of them on each side: the left edge moves by 85 and the
    // width grows by 170.
    EXPECT_EQ(o->drawn.width, 4000 + 170);
    // The left border is at x 1000 and the tolerance is 10. A point exactly 10 outside, at 990,
    // still counts as near, and 980 does not.
    const std::vector<probe> probes = {
        {{3000, 3500}, {10, 10}, true, false},
        {{1000, 3000}, {10, 10}, false, true},   // on the border: not strictly inside
        {{1006, 3000}, {10, 10}, true, true},
        {{990, 3000}, {10, 10}, false, true},
        {{980, 3000}, {10, 10}, false, false},
    };
    // The mirror step turns the box from 1100 to 9100 into one from -6900 to 1100. A quarter turn
    // about its centre (-2900, 4800) swaps the sides, so the corner becomes (-2900 - 3000, 4800 -
    // 4000) = (-5900, 800).
    run(o,
        {
            {"created", nullptr, {1000, 2000, 4000, 3000}},
            {"moved", [](vg_context *c, vg_object *o) { return move(c, o, 100, -200); }, {1100, 1800, 4000, 3000}},
            {"scaled twice as large",
             [](vg_context *c, vg_object *o) { return scale(c, o, {1100, 1800}, {5100, 4800}, {9100, 7800}); },
             {1100, 1800, 8000, 6000}},
            {"mirrored in x", [](vg_context *c, vg_object *o) { return scale(c, o, {1100, 1800}, {9100, 7800}, {-6900, 7800}); },
             {-6900, 1800, 8000, 6000}},
            {"turned a quarter", [](vg_context *c, vg_object *o) { return rotate(c, o, {-2900, 4800}, 5760); },
             {-5900, 800, 6000, 8000}},
            {"turned back", [](vg_context *c, vg_object *o) { return rotate(c, o, {-2900, 4800}, -5760); },
             {-6900, 1800, 8000, 6000}},
            {"moved back for the probes", [](vg_context *c, vg_object *o) {
                 // The box is set outright instead of being moved and scaled back, so the probes
                 // can use the coordinates of the box as created.
                 vgor_record s{};
                 s.mask = 0x1;
                 s.box = {1000, 2000, 4000, 3000};
                 return vg_set(c, o, &s, VG_CLASS_RECTANGLE);
             }, {1000, 2000, 4000, 3000}},
        },
        probes);
}

TEST_F(Geometry, RectangleWithoutFillIsPickedNearItsBorderOnly) {
    auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    thin(&r.header);
    r.header.mask |= 0x80;
    // The value 255 leaves the rectangle unfilled, so its middle is no longer a hit.
    r.header.fill_pattern = 255;
    r.mask = 0x1;
    r.box = {0, 0, 1000, 1000};
    // The tolerance is 20: a point 8 from the border is within half of it and counts for both
    // tests, while one 15 away is near but not inside.
    run(make(&r), {{"created", nullptr, {0, 0, 1000, 1000}}},
        {{{500, 500}, {20, 20}, false, false}, {{8, 500}, {20, 20}, true, true}, {{15, 500}, {20, 20}, false, true}});
}

TEST_F(Geometry, Line) {
    auto r = record_of<vgol_record>(VG_CLASS_LINE);
    thin(&r.header);
    r.mask = 0x3;
    r.p1 = {0, 0};
    r.p2 = {100, 0};
    // The line ends vertical at x 10, from y 10 to 210. With a tolerance of 10, the probe 6 units
    // away is past the half and only near, and the one 3 units away passes both tests.
    run(make(&r),
        {
            {"created", nullptr, {0, 0, 100, 0}},
            {"moved", [](vg_context *c, vg_object *o) { return move(c, o, 10, 10); }, {10, 10, 100, 0}},
            {"turned a quarter about its start", [](vg_context *c, vg_object *o) { return rotate(c, o, {10, 10}, 5760); },
             {10, 10, 0, 100}},
            {"scaled: the rotation is baked in",
             [](vg_context *c, vg_object *o) { return scale(c, o, {10, 10}, {20, 20}, {30, 30}); }, {10, 10, 0, 200}},
        },
        {{{10, 100}, {10, 10}, true, true}, {{16, 100}, {10, 10}, false, true}, {{13, 100}, {10, 10}, true, true}});
}

TEST_F(Geometry, LineDrawnBoxMakesRoomForArrowheads) {
    auto r = record_of<vgol_record>(VG_CLASS_LINE);
    thin(&r.header);
    r.mask = 0x7;
    r.p2 = {1000, 0};
    r.arrowheads = 3;
    vg_object *o = make(&r);
    ASSERT_EQ(vg_boxes(&ctx, o, 2), 0u);
    // Arrowheads add 1820 units to the 170 of the thin line, split evenly between the ends: x is
    // -995 and the width 2990.
    EXPECT_EQ(o->drawn.x, -(170 + 1820) / 2);
    EXPECT_EQ(o->drawn.width, 1000 + 170 + 1820);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(Geometry, Oval) {
    auto r = record_of<vgoo_record>(VG_CLASS_OVAL);
    thin(&r.header);
    // No radii are given, so the object takes the context's 1130 and keeps it in rx. The effective
    // radii erx and ery are cut to half the box, 500 and 250.
    r.mask = 0x1;
    r.box = {0, 0, 1000, 500};
    vg_object *o = make(&r);
    auto *v = reinterpret_cast<vg_oval_object *>(o);
    // The context's default radii are larger than half the box: an ellipse.
    EXPECT_EQ(v->rx, 1130);
    EXPECT_EQ(v->erx, 500);
    EXPECT_EQ(v->ery, 250);
    // The probe at (1020, 20) lies in the corner of the final box but outside the ellipse, so a
    // test against the box alone would fail here.
    run(o,
        {
            {"created", nullptr, {0, 0, 1000, 500}},
            {"turned a quarter", [](vg_context *c, vg_object *o) {
                 // The outline is checked inside the step because run() looks at boxes and flags
                 // only. A turned oval needs an outline of its own, and at angle 0 it must be gone
                 // again.
                 vg_status s = rotate(c, o, {500, 250}, 5760);
                 EXPECT_NE(reinterpret_cast<vg_oval_object *>(o)->outline, nullptr);
                 return s;
             }, {250, -250, 500, 1000}},
            {"turned back", [](vg_context *c, vg_object *o) {
                 vg_status s = rotate(c, o, {500, 250}, -5760);
                 EXPECT_EQ(reinterpret_cast<vg_oval_object *>(o)->outline, nullptr);
                 return s;
             }, {0, 0, 1000, 500}},
            {"a full turn about an outside point", [](vg_context *c, vg_object *o) { return rotate(c, o, {-3000, 9000}, 23040); },
             {0, 0, 1000, 500}},
            {"mirrored in x keeps a box of the same size",
             [](vg_context *c, vg_object *o) { return scale(c, o, {1000, 0}, {0, 500}, {2000, 500}); }, {1000, 0, 1000, 500}},
        },
        {{{1500, 250}, {10, 10}, true, false}, {{1020, 20}, {10, 10}, false, false}, {{1005, 250}, {10, 10}, true, true}});
}

TEST_F(Geometry, PolygonClosedAndOpen) {
    const vg_point tri[3] = {{0, 0}, {1000, 0}, {0, 1000}};
    for (uint32_t closed : {1u, 0u}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        auto r = record_of<vgop_record>(VG_CLASS_POLYGON);
        thin(&r.header);
        r.mask = 0x7;
        r.points = const_cast<vg_point *>(tri);
        r.count = 3;
        r.closed = closed;
        // The scale step goes by 2 in x and 1.5 in y, which makes 2000 by 1500. The half turn is
        // about the centre (500, 750) and leaves the box as it was. The slanted side passes x 0 at
        // y 1125, so (0, 1000) is outside in both passes.
        run(make(&r),
            {
                {"created", nullptr, {0, 0, 1000, 1000}},
                {"moved", [](vg_context *c, vg_object *o) { return move(c, o, -500, 0); }, {-500, 0, 1000, 1000}},
                {"scaled", [](vg_context *c, vg_object *o) { return scale(c, o, {-500, 0}, {500, 1000}, {1500, 1500}); },
                 {-500, 0, 2000, 1500}},
                {"turned and scaled: ends unrotated", [](vg_context *c, vg_object *o) {
                     vg_status s = rotate(c, o, {500, 750}, 11520);
                     // Taking (1, 1) to itself is a factor of 1, so the size stays. The call still
                     // bakes the turn into the points, which leaves angle 0 and no rotated copy.
                     vgehfk(&s, scale(c, o, {0, 0}, {1, 1}, {1, 1}));
                     EXPECT_EQ(reinterpret_cast<vg_shape *>(o)->angle, 0);
                     EXPECT_EQ(reinterpret_cast<vg_polygon_object *>(o)->rotated, nullptr);
                     return s;
                 }, {-500, 0, 2000, 1500}},
            },
            // Half a turn left (1500, 1500), (-500, 1500), (1500, 0): the closing edge is the
            // right side; an area test takes it either way.
            {{{1500, 750}, {10, 10}, true, closed == 1}, {{0, 1000}, {10, 10}, false, false}});
    }
}

TEST_F(Geometry, PolygonOfTwoPointsIsNoArea) {
    const vg_point two[2] = {{0, 0}, {1000, 1000}};
    auto r = record_of<vgop_record>(VG_CLASS_POLYGON);
    thin(&r.header);
    r.mask = 0x3;
    r.points = const_cast<vg_point *>(two);
    r.count = 2;
    vg_object *o = make(&r);
    ASSERT_EQ(vg_boxes(&ctx, o, 2), 0u);
    // The line width counts ten times in a polygon's drawn box.
    EXPECT_EQ(o->drawn.width, 1000 + 170);
    // On a diagonal the distance is the offset in y divided by 1.41: 5 gives about 3.5, within
    // half the tolerance of 20, and 25 gives about 17.7, within the whole of it but not the half.
    run(o, {{"created", nullptr, {0, 0, 1000, 1000}}},
        {{{500, 505}, {20, 20}, true, true}, {{500, 525}, {20, 20}, false, true}});

    // The record announces points but has none. vg_create reports the mismatch and still hands
    // back an object, which the test must destroy and which has to survive a rotation without
    // taking on an angle.
    auto none = record_of<vgop_record>(VG_CLASS_POLYGON);
    none.mask = 0x1;
    vg_object *e = nullptr;
    EXPECT_EQ(vg_create(&ctx, &e, &none), VG_COUNT_MISMATCH);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(rotate(&ctx, e, {0, 0}, 100), 0u);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(e)->angle, 0);
    EXPECT_EQ(vg_destroy(&ctx, e), 0u);
}

TEST_F(Geometry, ArcAnglesAndAreas) {
    auto r = record_of<vgoa_record>(VG_CLASS_ARC);
    thin(&r.header);
    r.mask = 0x1 | 0x2 | 0x4;
    r.rect = {0, 0, 1000, 1000};
    // Angles are brought into one turn of 23040: -64 becomes 22976, and 23100 becomes 60. The end
    // may then be smaller than the start.
    r.start = -64;
    r.end = 23100;
    r.closed = 1;
    r.fill_shape = 0;
    vg_object *o = make(&r);
    auto *a = reinterpret_cast<vg_arc_object *>(o);
    EXPECT_EQ(a->start, 22976);
    EXPECT_EQ(a->end, 60);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);

    r.start = 0;
    r.end = 5760;
    o = make(&r);
    a = reinterpret_cast<vg_arc_object *>(o);
    // y grows upwards, so the quarter from 0 to 90 degrees fills the upper right part of the
    // rectangle, and after mirroring the upper left. That makes (750, 750) a miss and leaves (505,
    // 1000) just beside the arc's end at (500, 1000).
    run(o,
        {
            // A quarter from 0 to 90 degrees with its centre (a pie).
            {"created", nullptr, {500, 500, 500, 500}},
            {"mirrored in x", [](vg_context *c, vg_object *o) {
                 // The points differ in x alone. The span of 0 in y gives no factor, and the
                 // height must stay as it is. Mirroring takes an angle a to 11520 - a and swaps
                 // the ends, so 0 to 5760 becomes 5760 to 11520.
                 vg_status s = scale(c, o, {500, 0}, {0, 0}, {1000, 0});
                 auto *a = reinterpret_cast<vg_arc_object *>(o);
                 EXPECT_EQ(a->start, 5760);
                 EXPECT_EQ(a->end, 11520);
                 return s;
             }, {0, 500, 500, 500}},
            {"turned a full turn", [](vg_context *c, vg_object *o) { return rotate(c, o, {500, 500}, 23040); },
             {0, 500, 500, 500}},
        },
        // Just past the arc's end, close to its radius.
        {{{250, 750}, {10, 10}, true, false}, {{750, 750}, {10, 10}, false, false}, {{505, 1000}, {10, 10}, false, true}});

    // Equal angles stand for the whole ellipse, not for an empty arc. The centre, a point to the
    // left and one above must all lie within it.
    r.start = r.end = 0;
    o = make(&r);
    a = reinterpret_cast<vg_arc_object *>(o);
    const vg_arc whole{a->rect, 0, 0};
    uint8_t in = 0;
    for (vg_point p : {vg_point{500, 500}, vg_point{100, 500}, vg_point{500, 900}}) {
        EXPECT_EQ(vgoaiw(&p, &whole, &in), 0u);
        EXPECT_EQ(in, 1);
    }
    run(o, {{"whole ellipse", nullptr, {0, 0, 1000, 1000}}});
}

TEST_F(Geometry, ArcWithoutFillIsPickedWithinHalfTheTolerance) {
    auto r = record_of<vgoa_record>(VG_CLASS_ARC);
    thin(&r.header);
    r.header.mask |= 0x80;
    r.header.fill_pattern = 255;
    r.mask = 0x1;
    r.rect = {0, 0, 1000, 1000};
    // The ellipse reaches x 1000 and the tolerance is 40: 10 outside is within the half, 30
    // outside only within the whole.
    run(make(&r), {{"whole", nullptr, {0, 0, 1000, 1000}}},
        {{{500, 500}, {40, 40}, false, false}, {{1010, 500}, {40, 40}, true, true}, {{1030, 500}, {40, 40}, false, true}});
}

TEST_F(Geometry, Image) {
    auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
    // Without an image table entry the record gives the whole geometry.
    r.mask = 0x2 | 0x4 | 0x8;
    r.window = {0, 0, 8192, 4096};
    r.origin = {100, 200};
    r.width = 8192;
    r.height = 4096;
    vg_object *o = make(&r);
    // An image is not turned itself; its centre moves about the given point. Half a turn about the
    // origin takes the centre (4196, 2248) to (-4196, -2248), and taking off half the size gives
    // the corner (-8292, -4296).
    run(o,
        {
            {"created", nullptr, {100, 200, 8192, 4096}},
            {"turned about its own centre", [](vg_context *c, vg_object *o) { return rotate(c, o, {100 + 4096, 200 + 2048}, 3000); },
             {100, 200, 8192, 4096}},
            {"turned about the origin only moves it",
             [](vg_context *c, vg_object *o) { return rotate(c, o, {0, 0}, 11520); }, {-8292, -4296, 8192, 4096}},
            {"halved about its corner",
             [](vg_context *c, vg_object *o) { return scale(c, o, {-8292, -4296}, {-100, -200}, {-4196, -2248}); },
             {-8292, -4296, 4096, 2048}},
        },
        {{{-8292, -4296}, {5, 5}, true, true}, {{-6000, -3000}, {5, 5}, true, false}, {{-9000, -3000}, {5, 5}, false, false}});
}

TEST_F(Geometry, SymbolSizesFollowTheIconNotTheScale) {
    // The icons must be in place before the symbol is made, because its boxes are computed from
    // the icon's size.
    const symbol_icons icons({"<hasquel>hfk03l", "<hasquel>hfk03s"}, 32);
    auto r = record_of<vgos_record>(VG_CLASS_SYMBOL);
    thin(&r.header);
    r.mask = 0x7;
    r.anchor = {10000, 10000};
    r.index = 3;
    r.size_code = 1;
    vg_object *o = make(&r);
    // 31 of 32 pixels is 2645 units; the corner 10000 - 1322 snaps to pixel 102, 8704 units.
    run(o,
        {
            {"large", nullptr, {8704, 8704, 2645, 2645}},
            {"small", [](vg_context *c, vg_object *o) {
                 vgos_record s{};
                 s.mask = 0x4;
                 s.size_code = 3;
                 return vg_set(c, o, &s, VG_CLASS_SYMBOL);
             }, {9557, 9557, 939, 939}},
            {"scaled: the anchor moves, the size stays",
             [](vg_context *c, vg_object *o) { return scale(c, o, {0, 0}, {10000, 10000}, {20000, 20000}); },
             {19541, 19541, 939, 939}},
            {"turned about its anchor", [](vg_context *c, vg_object *o) { return rotate(c, o, {20000, 20000}, 5760); },
             {19541, 19541, 939, 939}},
        },
        {{{20000, 20000}, {1, 1}, true, true}, {{19541, 20000}, {1, 1}, false, false}});

    // An unknown symbol is reported, but the object is still created, with index 0 and the
    // context's default size, and has to be destroyed as usual.
    auto bad = record_of<vgos_record>(VG_CLASS_SYMBOL);
    bad.mask = 0x7;
    bad.index = 24;
    bad.size_code = 1;
    vg_object *b = nullptr;
    EXPECT_EQ(vg_create(&ctx, &b, &bad), VG_BAD_SYMBOL);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<vg_symbol_object *>(b)->index, 0);
    EXPECT_EQ(reinterpret_cast<vg_symbol_object *>(b)->size_code, ctx.default_symbol_size);
    EXPECT_EQ(vg_destroy(&ctx, b), 0u);
}

TEST_F(Geometry, HiddenObjectsAnswerEveryGeometricSlotWithAWarning) {
    auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    // Bit 0x100 goes with flag[0], which hides the object from the moment it is created.
    r.header.base.mask |= 0x100;
    r.header.base.flag[0] = 1;
    r.mask = 0x1;
    r.box = {0, 0, 10, 10};
    vg_object *o = make(&r);
    const vg_point p{5, 5};
    const vg_tolerance t{1, 1};
    vg_object *hit = nullptr;
    EXPECT_EQ(move(&ctx, o, 1, 1), VG_HIDDEN);
    EXPECT_EQ(rotate(&ctx, o, {0, 0}, 64), VG_HIDDEN);
    EXPECT_EQ(vg_boxes(&ctx, o, 3), VG_HIDDEN);
    EXPECT_EQ(vg_hit_inside(&ctx, o, &p, &t, &hit), VG_HIDDEN);
    // The move and the rotation must have been skipped altogether, not carried out and then
    // reported.
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(o)->box.x, 0);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(Geometry, HandlesOfSelectedObjectsOnly) {
    auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    thin(&r.header);
    r.mask = 0x1;
    r.box = {0, 0, 1000, 500};
    vg_object *rect = make(&r);
    auto p = record_of<vgop_record>(VG_CLASS_POLYGON);
    const vg_point pts[3] = {{2000, 0}, {3000, 0}, {2500, 800}};
    p.mask = 0x3;
    p.points = const_cast<vg_point *>(pts);
    p.count = 3;
    vg_object *poly = make(&p);
    auto g = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *group = make(&g);
    vg_object *members[2] = {rect, poly};
    ASSERT_EQ(vgogsa(&ctx, group, members, 2, 0), 0u);
    ASSERT_EQ(vg_boxes(&ctx, group, 3), 0u);
    const vg_tolerance size{20, 20};
    // Kind 1 finds the corners of the rectangle and the vertices of the polygon. Kind 0 adds the
    // middles of the rectangle's sides, as at (500, 5), and takes the polygon by its box: (2990,
    // 795) is close to the box corner (3000, 800), where the polygon has no vertex.
    const struct { vg_point p; int32_t kind; bool selected; vg_object *expect; } cases[] = {
        {{1005, 495}, 1, false, nullptr}, {{1005, 495}, 1, true, rect},  {{500, 5}, 1, true, nullptr},
        {{500, 5}, 0, true, rect},        {{2505, 790}, 1, true, poly}, {{2500, 400}, 1, true, nullptr},
        {{2990, 795}, 0, true, poly},
    };
    for (const auto &c : cases) {
        vgob_record sel{};
        sel.mask = 0x200;
        sel.flag[1] = c.selected;
        ASSERT_EQ(vg_set(&ctx, rect, &sel, 0), 0u);
        ASSERT_EQ(vg_set(&ctx, poly, &sel, 0), 0u);
        // Starts as an object so that a null expectation holds only if the call clears it. The
        // group must report the member that was hit, not itself.
        vg_object *hit = rect;
        EXPECT_EQ(vg_class_of(&ctx, group)->ch(&ctx, group, &c.p, &size, c.kind, &hit), 0u);
        EXPECT_EQ(hit, c.expect) << c.p.x << "," << c.p.y << " kind " << c.kind;
    }
    EXPECT_EQ(vg_destroy(&ctx, group), 0u);
}

namespace {
// Counts the filled rectangles handed to the drawing table, each by its centre.
std::vector<vg_point> *drawn_handles;
// The entries are matched by position, so their order must follow the table's declaration. The
// lambdas capture nothing, since they have to become plain function pointers, and reach the result
// through the global pointer.
const vgu_toolkit_drawing recording = {
    [](ut_context *, int16_t, int16_t) {},
    [](ut_context *, int16_t, int16_t, int16_t, int16_t) {},
    [](ut_context *, uint32_t, int16_t, int16_t, int16_t, int16_t, int16_t, int32_t) {},
    [](ut_context *, const vg_view_point *, int32_t) {},
    [](ut_context *, const vg_view_point *, int32_t) {},
    [](ut_context *, const vg_view_point *, int32_t) {},
    [](ut_context *, const int16_t *) {},
    [](ut_context *, const int16_t *r) { drawn_handles->push_back({r[0] + r[2] / 2, r[1] + r[3] / 2}); },
    [](ut_context *) { return int16_t(1); },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // curves, frames and text: not drawn here
};
} // namespace

TEST_F(Geometry, HandlesAreDrawnWhereTheyAreHit) {
    std::vector<vg_point> seen;
    drawn_handles = &seen;
    ctx.util.drawing = &recording;
    // One unit is one pixel here, so drawn centres can be compared with, and tested against,
    // object coordinates directly.
    const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
    const vg_point size{6, 6};
    // With handles of 6 pixels, a box of 4 by 4 has room for one and a box of 10 by 4 for two. The
    // large box gets all of them: four corners for kind 1, and the middles of the sides as well
    // for kind 0.
    const struct { vg_rect box; int32_t kind; std::vector<vg_point> at; } cases[] = {
        {{0, 0, 4, 4}, 1, {{0, 0}}},
        {{0, 0, 10, 4}, 1, {{0, 0}, {10, 4}}},
        {{0, 0, 10, 4}, 0, {{0, 0}, {10, 0}}},
        {{0, 0, 100, 50}, 1, {{0, 50}, {100, 50}, {100, 0}, {0, 0}}},
        {{0, 0, 100, 50}, 0, {{0, 0}, {50, 0}, {100, 0}, {100, 25}, {100, 50}, {50, 50}, {0, 50}, {0, 25}}},
    };
    for (const auto &c : cases) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.header.base.mask |= 0x200;
        r.header.base.flag[1] = 1;
        r.mask = 0x1;
        r.box = c.box;
        vg_object *o = make(&r);
        seen.clear();
        ASSERT_EQ(vg_class_of(&ctx, o)->hl(&ctx, o, &size, c.kind, &identity), 0u);
        ASSERT_EQ(seen.size(), c.at.size()) << c.box.width << "x" << c.box.height << " kind " << c.kind;
        // Half the handle size, so the hit area matches the drawn square. Each drawn centre is fed
        // back to the hit test of the same kind, which keeps drawing and picking in step.
        const vg_tolerance t{3, 3};
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].x, c.at[i].x);
            EXPECT_EQ(seen[i].y, c.at[i].y);
            vg_object *hit = nullptr;
            EXPECT_EQ(vg_class_of(&ctx, o)->ch(&ctx, o, &seen[i], &t, c.kind, &hit), 0u);
            EXPECT_EQ(hit, o);
        }
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
}

namespace {
// What one draw call produced: the points of each filled head, and each line as x1, y1, x2, y2.
struct drawn_line_parts {
    std::vector<std::vector<vg_view_point>> heads;
    std::vector<std::array<int16_t, 4>> lines;
};
drawn_line_parts *parts;
const vgu_toolkit_drawing line_recording = {
    [](ut_context *, int16_t, int16_t) {},
    [](ut_context *, int16_t x1, int16_t y1, int16_t x2, int16_t y2) { parts->lines.push_back({x1, y1, x2, y2}); },
    [](ut_context *, uint32_t, int16_t, int16_t, int16_t, int16_t, int16_t, int32_t) {},
    [](ut_context *, const vg_view_point *, int32_t) {},
    [](ut_context *, const vg_view_point *, int32_t) {},
    [](ut_context *, const vg_view_point *p, int32_t n) { parts->heads.emplace_back(p, p + n); },
    [](ut_context *, const int16_t *) {},
    [](ut_context *, const int16_t *) {},
    [](ut_context *) { return int16_t(1); },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // curves, frames and text: not drawn here
};
} // namespace

TEST_F(Geometry, ArrowheadsShortenTheLineTheyEnd) {
    drawn_line_parts seen;
    parts = &seen;
    ctx.util.drawing = &line_recording;
    // Four units make one pixel, so the line of 20000 units is drawn 5000 pixels long.
    const vg_view_transform quarter{1, 4, 1, 4, 0, 0, 0};
    const vg_rect area{0, 0, 60000, 60000};
    // An arrow of 2 * 1820 = 3640 units is 910 pixels, so a line with both heads runs from 910 to
    // 5000 - 910 = 4090. Kind 1 shortens the start, kind 2 the end, and kind 4 draws one head
    // along the line and leaves its length alone.
    const struct { int32_t width; uint8_t kind; size_t heads; std::array<int16_t, 4> line; vg_view_point first_tip; } cases[] = {
        // 1000 units wide: arrows of two units of 1820, the line drawn between them.
        {1000, 3, 2, {910, 0, 4090, 0}, {0, 0}},
        {1000, 1, 1, {910, 0, 5000, 0}, {0, 0}},
        {1000, 2, 1, {0, 0, 4090, 0}, {5000, 0}},
        // One unit wide is below two device pixels: full length, both arrowheads.
        {1, 3, 2, {0, 0, 5000, 0}, {0, 0}},
        {1000, 4, 1, {0, 0, 5000, 0}, {1590, 0}},
        {1000, 0, 0, {0, 0, 5000, 0}, {0, 0}},
    };
    for (const auto &c : cases) {
        auto r = record_of<vgol_record>(VG_CLASS_LINE);
        r.header.mask = 0x1;
        r.header.line_width = c.width;
        r.mask = 0x3 | 0x4;
        r.p2 = {20000, 0};
        r.arrowheads = c.kind;
        vg_object *o = make(&r);
        // Emptied in place, because the global pointer goes on referring to this variable.
        seen = {};
        ASSERT_EQ(vg_draw(&ctx, o, &area, &quarter), 0u);
        SCOPED_TRACE(::testing::Message() << "width " << c.width << " kind " << int(c.kind));
        ASSERT_EQ(seen.heads.size(), c.heads);
        ASSERT_EQ(seen.lines.size(), 1u);
        // The drawing primitives may hand the ends over in either order.
        std::array<int16_t, 4> line = seen.lines[0];
        if (line[0] > line[2])
            line = {line[2], line[3], line[0], line[1]};
        EXPECT_EQ(line, c.line);
        if (c.heads) {
            ASSERT_EQ(seen.heads[0].size(), 3u);
            EXPECT_EQ(seen.heads[0][0].x, c.first_tip.x);
            EXPECT_EQ(seen.heads[0][0].y, c.first_tip.y);
        }
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
}

TEST_F(Geometry, PolygonCountIsTakenOnlyWithItsPoints) {
    const vg_point tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    auto r = record_of<vgop_record>(VG_CLASS_POLYGON);
    r.mask = 0x3;
    r.points = const_cast<vg_point *>(tri);
    r.count = 3;
    vg_object *o = make(&r);
    vgop_record more{};
    // The bit for the count is set without the one for the points. The call succeeds but must
    // ignore the count: with 1000 taken over, a move would run past the three stored points.
    more.mask = 0x2;
    more.count = 1000;
    ASSERT_EQ(vg_set(&ctx, o, &more, VG_CLASS_POLYGON), 0u);
    EXPECT_EQ(reinterpret_cast<vg_polygon_object *>(o)->count, 3u);
    // Moving and boxing touch only the points that are there (the sanitizers watch).
    const vg_point d{1, 1};
    EXPECT_EQ(vg_move(&ctx, o, &d), 0u);
    EXPECT_EQ(vg_boxes(&ctx, o, 3), 0u);
    EXPECT_EQ(o->geometric.width, 10);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

// Only the first object outside the limits is reported, with an "ok" alert whose answer comes
// back; a view gives its own extent as the limits.
TEST_F(Geometry, LimitCheckAlertsOnceForTheFirstObjectOutside) {
    // Static, so that the lambda can reach it without a capture. It therefore outlives the test
    // and is cleared first in case the test runs again.
    static std::vector<std::string> alerts;
    alerts.clear();
    ctx.editor.alert_with_answer = [](vg_context *, int32_t kind, void *argument, const char *button,
                                      const char *name, int32_t *answer) -> vg_status {
        alerts.push_back(std::to_string(kind) + " " + static_cast<const char *>(argument) + " " + button + " " + name);
        *answer = 1;
        return 0;
    };
    const vg_rect limits{0, 0, 1000, 1000};
    // A box that fills the limits exactly is still inside.
    const vg_rect inside[2] = {{0, 0, 1000, 1000}, {10, 10, 5, 5}};
    // The second box ends at 995 + 6 = 1001, one unit too far. The third is outside as well but
    // must not raise an alert of its own.
    const vg_rect outside[3] = {{0, 0, 10, 10}, {995, 0, 6, 10}, {-5, 0, 1, 1}};
    char argument[] = "drawing";
    // The 7 shows that the call writes the answer even when nothing is outside: it must come back
    // as 0.
    int32_t answer = 7;
    vguclim(&ctx, nullptr, inside, 2, nullptr, &limits, "VGI-00412", argument, &answer);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(alerts.empty());
    vguclim(&ctx, nullptr, outside, 3, nullptr, &limits, "VGI-00412", argument, &answer);
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "3 drawing ok VGI-00412");

    // A view of 96 by 48 pixels spans one inch by half an inch.
    ctx.editor.view_size = [](vg_context *, void *, int32_t *w, int32_t *h, int16_t *) -> vg_status {
        *w = 96;
        *h = 48;
        return 0;
    };
    auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    r.mask = 0x1;
    // 48 pixels are 4096 units, so this height is one unit too much and the rectangle made later
    // with 4096 just fits.
    r.box = {0, 0, 8192, 4097};
    vg_object *tall = make(&r);
    int view = 0;
    // Objects are passed in place of boxes and no limits are given, so the view's size is used.
    // The view only has to be a non-null pointer, because the hook above ignores it.
    vguclim(&ctx, &tall, nullptr, 1, &view, nullptr, "VGI-00412", argument, &answer);
    EXPECT_EQ(alerts.size(), 2u);
    r.box.height = 4096;
    vg_object *fits = make(&r);
    vguclim(&ctx, &fits, nullptr, 1, &view, nullptr, "VGI-00412", argument, &answer);
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(vg_destroy(&ctx, tall), 0u);
    EXPECT_EQ(vg_destroy(&ctx, fits), 0u);
}
