// The creation and marquee tools driven by pointer events through their handlers, as a pane
// hands them over: what each tool makes with a click and with a drag, the constraint key, the
// polygon tool's clicks and double clicks, the vertex limit, a release without a press, and the
// commands they end in (undone in one step). The feedback goes through the document view back
// to the handler, as with a real pane, and is drawn inverted on the headless raster.
#include <array>
#include <cmath>
#include <vector>

#include "object_fixture.h"
#include "vgi_editor.h"
#include "win_dc.h"

// Exact comparison of the members, so an expected value must carry the same rounding as the tools
// produce. It stands at global scope beside vg_point, which lets std::vector's own comparison and
// EXPECT_EQ find it by argument lookup.
static bool operator==(const vg_point &a, const vg_point &b) { return a.x == b.x && a.y == b.y; }
static bool operator==(const vg_rect &a, const vg_rect &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

namespace {

struct Tools;
// The running fixture for document_event. SetUp sets it before any view exists, and TearDown
// clears it after the window system has shut down. While it is null, document_event ignores its
// events.
Tools *g_tools = nullptr;
// Codes of the feedback events in the order of arrival. A test that checks the order clears it
// first.
std::vector<uint32_t> g_feedback;

// Declared ahead because SetUp puts it into the document's class, while its body needs the
// complete Tools.
int document_event(ut_context *, ui_view *, void *, ui_event *event);

// Drawing units per inch and pixels per inch. One pixel is 85 1/3 units, so only distances that
// are multiples of 3 pixels convert without rounding.
constexpr int32_t upi = 8192, dpi = 96;
// The modifier bit that SetUp puts into ctx.extend_mask. Tests pass it as the constraint key.
constexpr uint32_t shift = 1;

// Converts a view coordinate to drawing units, rounding to the nearest with halves away from zero.
// units(3) is (3 * 16384 + 96) / 192 = 256, and units(-1) is -85 as units(1) is 85. The product is
// formed in 64 bits.
int32_t units(int px) { return int32_t((int64_t(px) * upi * 2 + (px < 0 ? -dpi : dpi)) / (2 * dpi)); }

// Fixture with a real window of three views: the document, a layout beside it and the content
// inside the layout. Tests send pointer events with send(), the mode's handler runs the gesture on
// te, and its feedback reaches document_event, which calls the same handler again. Finished
// gestures leave their command in ctx.pending_command and their objects in root.
struct Tools : public ObjectModel {
    using ObjectModel::ctx;
    ui_view_class *document_class = nullptr, *layout_class = nullptr, *content_class = nullptr;
    ui_window *window = nullptr;
    ui_view *document = nullptr, *layout = nullptr, *content = nullptr;
    // The data handed to the document view and the layout view at their creation. The views are
    // given the addresses of these members, which live as long as the fixture.
    vgi_document record{};
    vgi_layout_view layout_record{};
    // The group that stands for the whole drawing and for the active layer. Tests that want an
    // empty drawing destroy it and make another.
    vg_object *root = nullptr;
    // Numerator and denominator for each axis, then zero offsets, so the tools convert at the same
    // scale as units(). Some reshape tests replace it with 1 to 1.
    vg_view_transform transform{dpi, upi, dpi, upi, 0, 0, 0};
    // The tool event shared by all calls of a test. What a handler writes into it stays for the
    // next event, except the two flags that send() clears.
    vg_tool_event te{};
    vg_readout readout{};
    uint8_t mode = VG_MODE_RECTANGLE;
    // True once the window system has started, so that TearDown shuts it down only in that case.
    bool started = false;
    std::vector<uint32_t> done; // command-done events seen
    // Merged status of the handler calls made from document_event. The event callback has no way
    // to return it to the test, so TearDown checks it.
    vg_status tracker_status = 0;

    ui_view_class *view_class(const char *name, decltype(ui_class_attrs{}.event) event) {
        ui_class_attrs attrs{};
        // The bit 0x40 is set only with a handler, so a class without one does not claim to supply
        // it.
        attrs.mask = 0x1 | (event ? 0x40 : 0);
        attrs.name = ui_string{const_cast<char *>(name), -1, 0};
        attrs.event = event;
        return uivcc(toolkit, &attrs);
    }

    void SetUp() override {
        ObjectModel::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so the failure has to
        // be asked for before going on.
        if (HasFatalFailure())
            return;
        // Set before the views are created, so that events sent during their creation already find
        // the fixture.
        g_tools = this;
        g_feedback.clear();
        document_class = view_class("vgid_tools", document_event);
        layout_class = view_class("vgil_tools", nullptr);
        content_class = view_class("vgic_tools", nullptr);
        ASSERT_TRUE(document_class && layout_class && content_class);
        ui_ws_attrs ws{};
        ASSERT_EQ(uiwsst(toolkit, &ws), 0);
        // From here on TearDown has to shut the window system down, even if a later ASSERT leaves
        // SetUp early.
        started = true;
        window = uiwnc(toolkit, nullptr);
        ASSERT_NE(window, nullptr);
        ui_view_attrs va{};
        va.mask = 0x10;
        va.width = 400;
        va.height = 300;
        document = uivwc(toolkit, document_class, uiwngc(toolkit, window), &va, &record);
        layout = uivwc(toolkit, layout_class, uiwngc(toolkit, window), &va, &layout_record);
        content = uivwc(toolkit, content_class, layout, &va, nullptr);
        ASSERT_TRUE(document && layout && content);
        for (ui_view *v : {document, layout, content})
            uivwmp(toolkit, v);
        uiwnsh(toolkit, window);
        layout_record.layout = layout;
        layout_record.content = content;
        layout_record.document_view = document;
        auto r = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&r);
        // The active layer points at root, so it must be set anew by a test that replaces root and
        // goes on through code that uses the layer.
        layout_record.active_layer = root;
        record.current_pane = layout;
        ctx.commands = hfkcst;
        ctx.command_count = VG_COMMAND_ROWS;
        ctx.modes = hfkmls;
        ctx.mode_count = VG_MODE_ROWS;
        ctx.palette_slot_count = VG_PALETTE_SLOTS;
        ctx.extend_mask = shift;
        te.content_view = content;
        te.transform = &transform;
        // Steps of one to one in both directions.
        te.x_step_numerator = te.x_step_denominator = te.y_step_numerator = te.y_step_denominator = 1;
        // Three pixels, 256 units. The polygon tests rely on it: a click one pixel from the first
        // vertex still hits that vertex.
        te.tolerance = {units(3), units(3)};
        // The page is 65536 by 81920 units, 768 by 960 pixels, and so larger than the 400 by 300
        // window. A point may lie outside the window and still be on the page.
        te.page_width = 8 * upi;
        te.page_height = 10 * upi;
    }
    // Commits the pending command as the next do would.
    void commit() {
        // A command row may have no commit function, and then this step is skipped. vgcfoh runs in
        // either case, and it must come before root is destroyed, because the pending command was
        // made on objects in root.
        if (ctx.pending_command && hfkcst[ctx.pending_command->row].commit)
            hfkcst[ctx.pending_command->row].commit(&ctx, root);
        vgcfoh(&ctx);
    }
    // Takes things down in the reverse order of their dependence: pending view destroys, the
    // pending command, the drawing, the window, the window system, the view classes and last the
    // base fixture. The two checks come first, while the state the test left is still untouched.
    void TearDown() override {
        EXPECT_EQ(ctx.active_tool, nullptr) << "a gesture was left behind";
        EXPECT_EQ(tracker_status, 0u);
        // A view taken down (a text's edit view) goes when the loop would take its destroy event.
        uiezDispatchViewDestroys(toolkit);
        // The pending command goes before the objects it was made on.
        commit();
        if (root)
            vg_destroy(&ctx, root);
        if (window)
            uiwnd(toolkit, window);
        // The window's views, of these classes, go when the window system shuts down.
        if (started) {
            EXPECT_EQ(uiwssh(toolkit), 0);
        }
        for (ui_view_class *c : {document_class, layout_class, content_class})
            if (c)
                uivcd(toolkit, c);
        // Cleared only now, since the shutdown above may still deliver events to document_event.
        g_tools = nullptr;
        ObjectModel::TearDown();
    }

    // One toolkit pointer event in the content view, handed to the current mode's handler.
    vg_status send(uint32_t code, int x, int y, uint32_t modifiers = 0, uint32_t clicks = 1) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(content);
        // Coordinates travel as 16-bit values without sign extension, so -400 arrives as 65136 and
        // the receiver has to read the low 16 bits as signed.
        e.word[2] = uintptr_t(uint16_t(int16_t(x)));
        e.word[3] = uintptr_t(uint16_t(int16_t(y)));
        // The words after the position differ by event. The press carries button, click count and
        // modifiers in words 4 to 6, the release has no click count, and a motion has its
        // modifiers in word 4.
        if (code == 4122) {
            e.word[4] = 1;
            e.word[5] = clicks;
            e.word[6] = modifiers;
            e.word[7] = 1;
        } else if (code == 4123) {
            e.word[4] = 1;
            e.word[6] = modifiers;
        } else {
            e.word[4] = modifiers;
            e.word[5] = 1;
        }
        // Cleared for each event so that the position is taken from this event and not from
        // te.drawing as the last one left it. Tests that call a tool function directly set
        // converted to 1 to supply te.drawing themselves.
        te.constrained = te.converted = 0;
        // Goes through the mode table as a pane does, so changing mode between two calls changes
        // the tool.
        return hfkmls[mode].handler(&ctx, root, &te, &e, mode, nullptr, &readout);
    }
    // Press, one motion to the midpoint, release. The press carries no modifiers: the key counts
    // as held for the motion and the release only. The first status other than zero ends the
    // sequence, and later events are then not sent.
    vg_status drag(int x0, int y0, int x1, int y1, uint32_t modifiers = 0) {
        vg_status s = send(4122, x0, y0);
        if (s)
            return s;
        s = send(4124, (x0 + x1) / 2, (y0 + y1) / 2, modifiers);
        if (s)
            return s;
        return send(4123, x1, y1, modifiers);
    }
    // Unlike drag(), sends the release even if the press gave a status, and merges the two. With
    // clicks at 2 this is only the second half of a double click, so tests send a plain click
    // before it.
    vg_status click(int x, int y, uint32_t clicks = 1) {
        vg_status s = send(4122, x, y, 0, clicks);
        vgehfk(&s, send(4123, x, y));
        return s;
    }

    std::vector<vg_object *> members() {
        // Hidden members are left out, which is how a text that is being edited drops out of the
        // result. The order is that of the group, so back() is the object added last.
        auto *g = reinterpret_cast<vg_group *>(root);
        std::vector<vg_object *> v;
        for (int32_t i = 0; i < g->count; ++i)
            if (!(g->members[i]->flags & VG_FLAG_HIDDEN))
                v.push_back(g->members[i]);
        return v;
    }
    // The single visible object. A wrong count fails the test but does not stop it: with several
    // objects the first is returned, and with none null.
    vg_object *only() {
        auto v = members();
        EXPECT_EQ(v.size(), 1u);
        return v.empty() ? nullptr : v[0];
    }
    // Copies the vertices, so the result stays valid after the polygon is changed or destroyed. No
    // object, or one of another class, gives an empty list and so a failed comparison in the test.
    std::vector<vg_point> polygon_points() {
        vg_object *o = only();
        std::vector<vg_point> v;
        if (!o || o->cls != VG_CLASS_POLYGON)
            return v;
        auto *p = reinterpret_cast<vg_polygon_object *>(o);
        for (uint32_t i = 0; i < p->count; ++i)
            v.push_back(p->points[i]);
        return v;
    }
    // The value 99 for no object equals neither 0 nor 1, the values the tests compare with. The
    // object must be a polygon, which the polyline and freehand tools make too.
    uint32_t closed() {
        vg_object *o = only();
        return o ? reinterpret_cast<vg_polygon_object *>(o)->closed : 99;
    }
};

// The document hands the feedback events to the pane, which hands them back to the handler of
// the current mode; it also sees the command-done event.
int document_event(ut_context *, ui_view *, void *, ui_event *event) {
    // Events other than the command-done event and the three feedback codes are passed over.
    const uint32_t code = uint32_t(event->word[0]);
    if (!g_tools)
        return 0;
    if (code == VGI_EVENT_COMMAND_DONE)
        g_tools->done.push_back(code);
    if (code == 32771 || code == 32772 || code == 32792) {
        g_feedback.push_back(code);
        Tools &t = *g_tools;
        // A copy, so that converting the feedback event does not disturb the te of the gesture it
        // belongs to.
        vg_tool_event te = t.te;
        te.constrained = te.converted = 0;
        vgehfk(&t.tracker_status, hfkmls[t.mode].handler(&t.ctx, t.root, &te, event, t.mode, nullptr, &t.readout));
    }
    return 0;
}


} // namespace

// A click makes the tool's default figure at the press point.
TEST_F(Tools, ClickGivesTheDefaultFigure) {
    const vg_point at{units(120), units(60)};
    // A tool mode and the class of object it must make. The ellipse tool makes an arc object, so
    // two rows share that class.
    struct row { uint8_t mode; uint8_t cls; };
    for (const row &c : {row{VG_MODE_RECTANGLE, VG_CLASS_RECTANGLE}, row{VG_MODE_ELLIPSE, VG_CLASS_ARC},
                         row{VG_MODE_OVAL, VG_CLASS_OVAL}, row{VG_MODE_LINE, VG_CLASS_LINE},
                         row{VG_MODE_ARC, VG_CLASS_ARC}}) {
        SCOPED_TRACE(int(c.mode));
        mode = c.mode;
        ASSERT_EQ(click(120, 60), 0u);
        vg_object *o = only();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->cls, c.cls);
        EXPECT_TRUE(o->flags & VG_FLAG_SELECTED) << "a new object is selected";
        if (c.mode == VG_MODE_RECTANGLE) {
            // The default size is 1024 units, 12 pixels, with the press point as the top left
            // corner.
            EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(o)->box, (vg_rect{at.x, at.y, 1024, 1024}));
        }
        if (c.mode == VG_MODE_OVAL) {
            EXPECT_EQ(reinterpret_cast<vg_oval_object *>(o)->box, (vg_rect{at.x, at.y, 1024, 1024}));
        }
        if (c.mode == VG_MODE_ELLIPSE) {
            auto *a = reinterpret_cast<vg_arc_object *>(o);
            EXPECT_EQ(a->rect, (vg_rect{at.x, at.y, 1024, 1024}));
            EXPECT_EQ(a->start, a->end) << "a whole ellipse";
        }
        if (c.mode == VG_MODE_LINE) {
            auto *l = reinterpret_cast<vg_line_object *>(o);
            EXPECT_EQ(l->p1, at);
            EXPECT_EQ(l->p2, (vg_point{at.x + 1024, at.y + 1024}));
        }
        if (c.mode == VG_MODE_ARC) {
            auto *a = reinterpret_cast<vg_arc_object *>(o);
            // The box is twice the default size and moved left by half its width, so the press
            // point is the middle of its top edge and the centre lies 1024 units below it.
            EXPECT_EQ(a->rect, (vg_rect{at.x - 1024, at.y, 2048, 2048}));
            // Angles count in 64ths of a degree: 270 * 64 = 17280 and 360 * 64 = 23040. The
            // remainder below accepts an end stored as 0 or as 23040.
            EXPECT_EQ(a->start, 17280);
            EXPECT_EQ(a->end % 23040, 0) << "to 360 degrees";
        }
        // The figure is one command: undo takes it away again.
        ASSERT_NE(ctx.pending_command, nullptr);
        // Row 19 is the create command in each of the five cases.
        EXPECT_EQ(ctx.pending_command->row, 19);
        ASSERT_EQ(vgichd(&ctx, root, 19, VGI_UNDO, nullptr, document), 0u);
        EXPECT_TRUE(members().empty());
        ASSERT_EQ(vgichd(&ctx, root, 19, VGI_REDO, nullptr, document), 0u);
        EXPECT_EQ(members().size(), 1u);
        vgcfoh(&ctx);
        // Each case starts with a new root, so that only() finds one object. The command is
        // dropped first, and the active layer then has to follow the new group.
        vg_destroy(&ctx, root);
        auto r = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&r);
        layout_record.active_layer = root;
    }
    // Five cases, five events: the undo and redo in each case added none.
    EXPECT_EQ(done.size(), 5u) << "each command tells the palette a one-shot tool is done";
}

TEST_F(Tools, DragSpansTheRectangleInDrawingUnits) {
    ASSERT_EQ(drag(10, 20, 10 + 192, 20 + 96), 0u);
    auto *r = reinterpret_cast<vg_rectangle_object *>(only());
    // Casting a null pointer keeps it null, so this check also covers an empty drawing.
    ASSERT_NE(r, nullptr);
    // 192 pixels are two inches, 16384 units. A distance of whole inches comes out exact although
    // the ends are rounded: units(10) is 853 and units(202) is 17237.
    EXPECT_EQ(r->box.width, 16384);
    EXPECT_EQ(r->box.height, 8192);
    // Dragged up and to the left, the same rectangle.
    vgcfoh(&ctx);
    ASSERT_EQ(drag(10 + 192, 20 + 96, 10, 20), 0u);
    auto all = members();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(all[0])->box, r->box);
    // The readout is that of the last drag, which ran to the left. Its width is still positive.
    EXPECT_EQ(readout.count, 4);
    EXPECT_STREQ(readout.entries[2].label, "<hasquel>vgmwid");
    EXPECT_EQ(readout.entries[2].value, 16384);
}

// The constraint key held at the release turns a line to the nearest of eight directions and
// a rectangle into a square of its shorter side.
TEST_F(Tools, ConstraintKeySnapsLinesAndSquares) {
    // The drag in pixels, and the direction expected after the snap as a sign for each axis.
    struct row { int dx, dy, ex, ey; };
    mode = VG_MODE_LINE;
    for (const row &c : {row{100, 20, 1, 0}, row{20, 100, 0, 1}, row{100, 60, 1, 1}, row{100, -60, 1, -1}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        ASSERT_EQ(drag(50, 150, 50 + c.dx, 150 + c.dy, shift), 0u);
        auto *l = reinterpret_cast<vg_line_object *>(members().back());
        // Taken as the difference of two converted positions and not as units(c.dx), because the
        // tool converts each end by itself and the rounding may differ by one.
        const int32_t dx = units(50 + c.dx) - units(50);
        const int32_t dy = units(150 + c.dy) - units(150);
        const int32_t ex = c.ex ? dx : 0;
        // On a diagonal the vertical extent takes the length of the horizontal one. The drag (100,
        // 60) is 31 degrees, beyond half of 45, and ends at 8533 by 8533 units, while (100, 20) is
        // 11 degrees and becomes horizontal.
        const int32_t ey = c.ey == 0 ? 0 : c.ex ? c.ey * dx : dy;
        EXPECT_EQ(l->p2.x - l->p1.x, ex);
        EXPECT_EQ(l->p2.y - l->p1.y, ey);
    }
    mode = VG_MODE_RECTANGLE;
    ASSERT_EQ(drag(50, 50, 150, 90, shift), 0u);
    auto *r = reinterpret_cast<vg_rectangle_object *>(members().back());
    // A drag of 100 by 40 pixels gives a square of 40 pixels, 7680 - 4267 = 3413 units. This is
    // the shorter side, where the line above kept the longer one.
    EXPECT_EQ(r->box.width, r->box.height);
    EXPECT_EQ(r->box.height, units(90) - units(50));
}

TEST_F(Tools, MarqueeSelectsTheSameWhicheverWayItIsDragged) {
    mode = VG_MODE_RECTANGLE;
    ASSERT_EQ(drag(20, 20, 40, 40), 0u);
    ASSERT_EQ(drag(100, 100, 120, 130), 0u);
    // The same area from corner to corner in both directions. It encloses the first rectangle and
    // stays clear of the second, which was selected when it was made and has to lose that.
    for (const std::array<int, 4> &d : {std::array<int, 4>{10, 10, 60, 60}, std::array<int, 4>{60, 60, 10, 10}}) {
        mode = VG_MODE_MARQUEE;
        ASSERT_EQ(drag(d[0], d[1], d[2], d[3]), 0u);
        ASSERT_EQ(ctx.pending_command->row, 12);
        auto all = members();
        EXPECT_TRUE(all[0]->flags & VG_FLAG_SELECTED);
        EXPECT_FALSE(all[1]->flags & VG_FLAG_SELECTED);
    }
    // The adding marquee toggles what it encloses against the selection.
    mode = VG_MODE_MARQUEE_ADD;
    // Only the second rectangle is enclosed. The first keeps its selection because the adding
    // marquee does not touch what lies outside it.
    ASSERT_EQ(drag(90, 90, 140, 140), 0u);
    EXPECT_EQ(ctx.pending_command->row, 3);
    auto all = members();
    EXPECT_TRUE(all[0]->flags & VG_FLAG_SELECTED);
    EXPECT_TRUE(all[1]->flags & VG_FLAG_SELECTED);
}

TEST_F(Tools, ArcDragsAQuarterOfTheEllipseAboutTheCornerPoint) {
    mode = VG_MODE_ARC;
    // Down and to the right: the quarter from 90 to 180 degrees of the ellipse centred below
    // the start.
    ASSERT_EQ(drag(100, 100, 148, 124), 0u);
    auto *a = reinterpret_cast<vg_arc_object *>(only());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->start, 5760);
    EXPECT_EQ(a->end, 11520);
    // With these numbers the box is (8533, 6485) and 8192 by 4096 units, centred on (12629, 8533).
    // The press point is its leftmost point and the release point its lowest, the two ends of the
    // quarter.
    EXPECT_EQ(a->rect, (vg_rect{units(100), units(124) - 2 * (units(124) - units(100)), 2 * (units(148) - units(100)),
                                2 * (units(124) - units(100))}));
}

TEST_F(Tools, ReleaseWithoutPressIssuesNoCommand) {
    EXPECT_EQ(send(4123, 30, 30), 0x7FFF0001u) << "the warning of no gesture, merged";
    EXPECT_EQ(ctx.pending_command, nullptr);
    EXPECT_TRUE(members().empty());
    // Called directly, the tool functions return VG_NO_GESTURE itself, where the handler returned
    // the merged status.
    EXPECT_EQ(vgtrcg(&ctx, root, &te, nullptr, &readout), VG_NO_GESTURE);
    EXPECT_EQ(vgtrto(&ctx, &te), VG_NO_GESTURE);
    EXPECT_EQ(vgtlto(&ctx, &te), VG_NO_GESTURE);
    EXPECT_EQ(vgtpdr(&ctx, &te), VG_NO_GESTURE);
}

TEST_F(Tools, PolygonClicksAndDoubleClicks) {
    const int A[2] = {20, 20}, B[2] = {120, 20}, C[2] = {120, 90}, D[2] = {20, 90};
    auto pt = [](const int p[2]) { return vg_point{units(p[0]), units(p[1])}; };
    auto place = [&](const int p[2]) {
        // A motion comes before each click, since the tool stores a new vertex only after the
        // pointer has moved. A failed ASSERT in here leaves the lambda only, not the test.
        ASSERT_EQ(send(4124, p[0] - 5, p[1] - 5), 0u);
        ASSERT_EQ(click(p[0], p[1]), 0u);
    };
    mode = VG_MODE_POLYGON;
    place(A), place(B), place(C);
    ASSERT_EQ(send(4124, D[0], D[1]), 0u);
    ASSERT_EQ(click(D[0], D[1]), 0u);
    // The second half of the double click. It ends the polygon and adds no second vertex at D.
    ASSERT_EQ(click(D[0], D[1], 2), 0u);
    EXPECT_EQ(polygon_points(), (std::vector<vg_point>{pt(A), pt(B), pt(C), pt(D)}));
    EXPECT_EQ(closed(), 1u);
    ASSERT_EQ(vgichd(&ctx, root, 19, VGI_UNDO, nullptr, document), 0u);
    EXPECT_TRUE(members().empty()) << "the whole polygon is one command";

    // A double click back on the first vertex closes on it without repeating it, also in the
    // polyline tool.
    for (uint8_t m : {uint8_t(VG_MODE_POLYGON), uint8_t(VG_MODE_POLYLINE)}) {
        vgcfoh(&ctx);
        vg_destroy(&ctx, root);
        auto r = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&r);
        mode = m;
        place(A), place(B), place(C);
        // One pixel off the first vertex is 1792 - 1707 = 85 units, well within the tolerance of
        // 256, so the click counts as being on it. The stored vertex stays the original A.
        ASSERT_EQ(send(4124, A[0] + 1, A[1] + 1), 0u);
        ASSERT_EQ(click(A[0] + 1, A[1] + 1), 0u);
        ASSERT_EQ(click(A[0] + 1, A[1] + 1, 2), 0u);
        EXPECT_EQ(polygon_points(), (std::vector<vg_point>{pt(A), pt(B), pt(C)}));
        EXPECT_EQ(closed(), 1u);
    }

    // A polyline ended elsewhere stays open; two clicks at one place store the point once.
    vgcfoh(&ctx);
    vg_destroy(&ctx, root);
    auto r = record_of<vgog_record>(VG_CLASS_GROUP);
    root = make(&r);
    mode = VG_MODE_POLYLINE;
    place(A), place(B);
    // A second click on B without a motion between them, which must not store B again.
    ASSERT_EQ(click(B[0], B[1]), 0u);
    ASSERT_EQ(send(4124, C[0], C[1]), 0u);
    ASSERT_EQ(click(C[0], C[1]), 0u);
    ASSERT_EQ(click(C[0], C[1], 2), 0u);
    EXPECT_EQ(polygon_points(), (std::vector<vg_point>{pt(A), pt(B), pt(C)}));
    EXPECT_EQ(closed(), 0u);
}

TEST_F(Tools, DoubleClickWithoutMotionGivesOnePoint) {
    mode = VG_MODE_POLYGON;
    // The shortest gesture there is: without a motion the double click finds one stored vertex and
    // finishes with it.
    ASSERT_EQ(click(30, 40), 0u);
    ASSERT_EQ(click(30, 40, 2), 0u);
    EXPECT_EQ(polygon_points(), (std::vector<vg_point>{{units(30), units(40)}}));
    EXPECT_EQ(closed(), 1u);
}

TEST_F(Tools, TheVertexPastTheLimitIsRefused) {
    // The page is made far larger than the 40000 steps of the loop, so that no point is held back
    // at a page edge.
    te.page_width = te.page_height = 0x7FFFFFF;
    // The tool functions are called directly here, with te.drawing already in drawing units.
    te.converted = 1;
    te.drawing = {0, 0};
    ASSERT_EQ(vgtpit(&ctx, root, &te, VG_MODE_POLYGON, nullptr, nullptr, &readout), 0u);
    auto *s = static_cast<vg_polygon_state *>(ctx.active_tool);
    vg_status status = 0;
    int32_t i = 0;
    for (; i < 40000 && status == 0; ++i) {
        // Set before each call so that the tool takes the position as a new vertex instead of
        // moving the last one. The position differs at each step, so that repeated points are not
        // merged.
        s->point_added = 1;
        te.drawing = {i, i};
        // Any status ends the loop, and the bound of 40000 ends it if the limit is never reported.
        status = vgtpcg(&ctx, root, &te, nullptr, &readout);
    }
    EXPECT_EQ(status, VG_VERTEX_LIMIT);
    EXPECT_EQ(s->count, VG_MAX_VERTICES);
    // The refusal leaves the gesture alive: the same call is refused again and the polygon can
    // still be finished.
    EXPECT_EQ(vgtpcg(&ctx, root, &te, nullptr, &readout), VG_VERTEX_LIMIT) << "the gesture goes on";
    uint8_t command = 0;
    void *argument = nullptr;
    ASSERT_EQ(vgtpfn(&ctx, root, &te, nullptr, &readout, &command, &argument), 0u);
    EXPECT_EQ(command, 19);
    // The finished record has one vertex fewer than the state counted.
    EXPECT_EQ(reinterpret_cast<vgop_record *>(argument)->count, uint32_t(VG_MAX_VERTICES - 1));
    // No command is issued from the argument here, so the test itself hands it to vgmcdf.
    EXPECT_EQ(vgmcdf(&ctx, argument), 0u);
}

TEST_F(Tools, FreehandFollowsTheDrag) {
    mode = VG_MODE_FREEHAND;
    ASSERT_EQ(send(4122, 10, 10), 0u);
    for (int x : {20, 30, 30, 40})
        ASSERT_EQ(send(4124, x, 10 + x / 2, shift), 0u);
    ASSERT_EQ(send(4123, 40, 30, shift), 0u);
    std::vector<vg_point> expect;
    // The motions go through (20,20), (30,25) twice and (40,30), and the release repeats (40,30).
    // Both repeats must vanish, leaving four points.
    for (int x : {10, 20, 30, 40})
        expect.push_back({units(x), units(x == 10 ? 10 : 10 + x / 2)});
    EXPECT_EQ(polygon_points(), expect) << "runs of one point once; the constraint key does nothing";
    EXPECT_EQ(closed(), 0u);
    // A drag that stays on one point gives a polygon of that point.
    vgcfoh(&ctx);
    vg_destroy(&ctx, root);
    auto r = record_of<vgog_record>(VG_CLASS_GROUP);
    root = make(&r);
    ASSERT_EQ(drag(50, 50, 50, 50), 0u);
    EXPECT_EQ(polygon_points(), (std::vector<vg_point>{{units(50), units(50)}}));
}

// The rubber band is drawn in inverting mode through the feedback events: shown after the
// press and each motion, hidden before each change; after the release nothing of it is left.
TEST_F(Tools, FeedbackGoesThroughTheDocumentAndLeavesNoTrace) {
    // Reads back the pixels the window really shows. All gestures below stay inside the 100 by 100
    // pixels that are compared.
    win_dc *raster = win_window_raster(static_cast<win_window *>(ui0mgwh(toolkit, window)));
    ASSERT_NE(raster, nullptr);
    auto pixels = [raster] {
        std::vector<uint32_t> v;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                v.push_back(win_dc_get_pixel(raster, x, y));
        return v;
    };
    // The created objects do not disturb the comparison, because the test's views do not paint the
    // drawing. Only the feedback reaches the raster.
    const std::vector<uint32_t> before = pixels();
    for (uint8_t m : {uint8_t(VG_MODE_RECTANGLE), uint8_t(VG_MODE_LINE), uint8_t(VG_MODE_ARC), uint8_t(VG_MODE_FREEHAND)}) {
        SCOPED_TRACE(int(m));
        mode = m;
        g_feedback.clear();
        ASSERT_EQ(send(4122, 10, 10), 0u);
        ASSERT_EQ(send(4124, 60, 50), 0u);
        EXPECT_NE(pixels(), before) << "the rubber band shows";
        ASSERT_EQ(send(4124, 70, 60), 0u);
        ASSERT_EQ(send(4123, 80, 70), 0u);
        {
            auto now = pixels();
            std::string diff;
            // Collects the differing pixels as x,y=value, so that a failure shows where the trace
            // lies. Index 1205 is pixel 5,12. The text stops growing at about 200 characters.
            for (size_t i = 0; i < now.size(); ++i)
                if (now[i] != before[i] && diff.size() < 200)
                    diff += std::to_string(i % 100) + "," + std::to_string(i / 100) + "=" + std::to_string(now[i]) + " ";
            EXPECT_EQ(diff, "") << "and is gone after the release";
        }
        if (m == VG_MODE_RECTANGLE) {
            // The press shows the band (32771). Each of the two motions hides it (32772) and shows
            // it again. The release hides it and is followed by 32792. A show without its hide
            // would leave an inverted band behind.
            EXPECT_EQ(g_feedback, (std::vector<uint32_t>{32771, 32772, 32771, 32772, 32771, 32772, 32792}));
        }
    }
    // The polygon's fixed edges and rubber segment go with the double click.
    mode = VG_MODE_POLYGON;
    ASSERT_EQ(click(10, 10), 0u);
    ASSERT_EQ(send(4124, 50, 10), 0u);
    ASSERT_EQ(click(50, 10), 0u);
    ASSERT_EQ(send(4124, 50, 60), 0u);
    // One fixed edge and the rubber segment are on the raster at this point, and both must go at
    // the end.
    EXPECT_NE(pixels(), before);
    ASSERT_EQ(click(50, 60), 0u);
    ASSERT_EQ(click(50, 60, 2), 0u);
    EXPECT_EQ(pixels(), before);
}

TEST_F(Tools, ModeListRowsAndReshapeModes) {
    // The top byte of the flags is a number of its own, so it is shifted down before comparing. In
    // row 36 it is 255.
    EXPECT_EQ(hfkmls[VG_MODE_RECTANGLE].flags >> 24, 6u);
    EXPECT_STREQ(hfkmls[VG_MODE_RECTANGLE].cursor, "crosshair");
    EXPECT_EQ(hfkmls[12].sticky, 1u);
    EXPECT_EQ(hfkmls[13].sticky, 1u);
    EXPECT_EQ(hfkmls[36].flags, (255u << 24) | 0x100u);
    uint8_t m = 0;
    for (uint8_t cls = 0; cls < VG_CLASS_COUNT; ++cls) {
        ASSERT_NE(vg_reshape_row(&ctx, cls, &m), nullptr);
        EXPECT_EQ(m, cls) << "rows 0 to 10 serve the classes in order";
    }
    // A class past the last one has no row, and the answer is null and not a neighbouring row.
    EXPECT_EQ(vg_reshape_row(&ctx, VG_CLASS_COUNT, &m), nullptr);
    // The edit mode's enter and exit swap the handle forms.
    g_feedback.clear();
    EXPECT_EQ(vgmeer(&ctx, document, nullptr), 0u);
    EXPECT_EQ(vgmexr(&ctx, document, nullptr), 0u);
}

// ---- Selection, move, scaling and rotation ----------------------------------------------------------
namespace {

// Reads the box of a rectangle object. The class is not checked, so the caller must know it.
vg_rect box_of(vg_object *o) { return reinterpret_cast<vg_rectangle_object *>(o)->box; }

} // namespace

TEST_F(Tools, SelectionPressSelectsMovesAndConstrains) {
    ASSERT_EQ(drag(100, 100, 200, 150), 0u); // a rectangle, selected
    vg_object *r = only();
    const vg_rect start = box_of(r);
    mode = VG_MODE_OBJECT_SELECTION;
    // A click on empty space is a marquee that selects nothing.
    ASSERT_EQ(click(20, 20), 0u);
    // The marquee of a click encloses nothing, so it clears the selection that creating the
    // rectangle had left.
    EXPECT_FALSE(r->flags & VG_FLAG_SELECTED);
    // A click on the rectangle selects it; a drag of it moves it, one command.
    ASSERT_EQ(click(150, 120), 0u);
    EXPECT_TRUE(r->flags & VG_FLAG_SELECTED);
    ASSERT_EQ(drag(150, 120, 250, 150, shift), 0u) << "(100, 30) with the constraint key";
    EXPECT_EQ(ctx.pending_command->row, 9);
    // (100, 30) is 17 degrees, nearest to the x axis. The rectangle moves by 21333 - 12800 = 8533
    // units, and the vertical part is dropped.
    EXPECT_EQ(box_of(r).x, start.x + units(250) - units(150));
    EXPECT_EQ(box_of(r).y, start.y) << "moved along the x axis only";
    const vg_rect moved = box_of(r);
    ASSERT_EQ(drag(250, 120, 350, 180, shift), 0u) << "(100, 60): the diagonal of the shorter side";
    EXPECT_EQ(box_of(r).x - moved.x, box_of(r).y - moved.y);
    // Both axes move by 60 pixels, 15360 - 10240 = 5120 units. The line tool keeps the longer side
    // in the same situation, the move the shorter.
    EXPECT_EQ(box_of(r).y - moved.y, units(180) - units(120));
    ASSERT_EQ(vgichd(&ctx, root, 9, VGI_UNDO, nullptr, document), 0u);
    // Compared with the position after the first move: the undo takes back the second move only.
    EXPECT_EQ(box_of(r), moved) << "one undo takes back one move";
    // A drag within 4 pixels moves nothing; a click without motion selects the object alone.
    vgcfoh(&ctx);
    ASSERT_EQ(drag(250, 120, 252, 121), 0u);
    EXPECT_EQ(box_of(r), moved);
    // A drag that is too short must not leave even an empty command, because undo would then seem
    // to do nothing.
    EXPECT_EQ(ctx.pending_command, nullptr);
    ASSERT_EQ(click(250, 120), 0u);
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 11) << "the release selects the pressed object alone";
    // Dragged against the page's left edge, the selection stops there.
    ASSERT_EQ(drag(250, 120, -400, 120), 0u);
    // The release lies 400 pixels left of the view, but the move is cut short so that the box
    // stays on the page.
    EXPECT_EQ(box_of(r).x, 0);
}

TEST_F(Tools, HandlesScaleOneAxisOrBothAndFlipOnThePage) {
    ASSERT_EQ(drag(100, 100, 200, 150), 0u);
    vg_object *r = only();
    const vg_rect start = box_of(r);
    mode = VG_MODE_OBJECT_SELECTION;
    // The right middle handle: only the width changes.
    ASSERT_EQ(drag(200, 125, 250, 170), 0u);
    EXPECT_EQ(ctx.pending_command->row, 25);
    EXPECT_EQ(box_of(r).x, start.x);
    EXPECT_EQ(box_of(r).y, start.y);
    EXPECT_EQ(box_of(r).height, start.height);
    EXPECT_EQ(box_of(r).width, units(250) - units(100));
    // The bottom right corner dragged past the top left one flips the rectangle, which stays
    // on the page.
    ASSERT_EQ(drag(250, 150, -300, -300), 0u);
    const vg_rect flipped = box_of(r);
    EXPECT_GE(flipped.x, 0);
    EXPECT_GE(flipped.y, 0);
    // The fixed corner is the top left one, so the flipped box lies on its other side, between the
    // page's edges and that corner. Width and height stay positive.
    EXPECT_LE(flipped.x + flipped.width, start.x);
    EXPECT_LE(flipped.y + flipped.height, start.y);
    EXPECT_GT(flipped.width, 0);
}

TEST_F(Tools, RotationWithTheConstraintKeyEndsOnAMultipleOf45Degrees) {
    ASSERT_EQ(drag(100, 100, 200, 150), 0u);
    vg_object *r = only();
    mode = VG_MODE_OBJECT_ROTATION;
    // The top right handle turned towards the top: with the constraint key the rotation snaps.
    ASSERT_EQ(send(4122, 200, 100), 0u);
    ASSERT_EQ(send(4124, 190, 60, shift), 0u);
    // Seen from the middle of the box, (150, 125), the pointer goes from about 26.6 to 70.6
    // degrees above the horizontal. That is a turn of 44 degrees, which snaps to 45.
    ASSERT_EQ(send(4123, 180, 40, shift), 0u);
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 24);
    const int16_t angle = reinterpret_cast<vg_shape *>(r)->angle;
    EXPECT_NE(angle, 0);
    // 45 degrees is 45 * 64 = 2880. The sign is left open, as only the multiple is checked.
    EXPECT_EQ(angle % 2880, 0) << angle;
}

// ---- Reshape by handles ------------------------------------------------------------------------------
namespace {

// The inverse of units() for positions that are not negative, rounded to the nearest pixel. The
// way back may differ by half a pixel: 50000 units are pixel 586, and units(586) is 50005.
int px(int32_t u) { return int((int64_t(u) * dpi * 2 + upi) / (2 * upi)); }

} // namespace

// Adds objects made from records and selected, as the reshape tools expect to find them, to the
// same window and handlers.
struct Reshape : Tools {
    // Makes an object from the record with the selected flag and the given angle, and puts it into
    // root. The record is changed in place. It must begin with the common base record, since it is
    // read through a cast to that type.
    template <typename R> vg_object *selected(R &r, int16_t angle = 0) {
        auto *base = reinterpret_cast<vgob_record *>(&r);
        base->mask |= 0x200;
        base->flag[1] = 1;
        r.header.mask |= 2;
        r.header.angle = angle;
        vg_object *o = make(&r);
        // Only the top two bits of the status are tested, so a status without them does not fail
        // the test.
        EXPECT_EQ(vgogsa(&ctx, root, &o, 1, 0) & 0xC0000000u, 0u);
        return o;
    }
    // The pointer can only be at whole pixels, so the drag ends at units(px(to)) and not at the
    // point asked for. Tests that compare the result exactly use the rounded point.
    vg_status drag_units(const vg_point &from, const vg_point &to) { return drag(px(from.x), px(from.y), px(to.x), px(to.y)); }
};

TEST_F(Reshape, ArcStartDraggedToAnotherAngle) {
    auto r = record_of<vgoa_record>(VG_CLASS_ARC);
    r.mask = 1;
    r.rect = {41808, 41808, 16384, 16384};
    r.start = 0;
    r.end = 5760;
    vg_object *o = selected(r);
    auto *arc = reinterpret_cast<vg_arc_object *>(o);
    vg_point start{}, end{};
    // A copy of the geometry before the drag, from which vgucep gets the two end points where the
    // handles are.
    const vg_arc a{arc->rect, arc->start, arc->end};
    ASSERT_EQ(vgucep(&a, &start, &end), 0u);
    const vg_point centre{50000, 50000};
    // The pointer at 45 degrees, on the side of the arc's end.
    const vg_point to{centre.x + 5120, centre.y + (end.y > centre.y ? 5120 : -5120)};
    mode = VG_MODE_EDIT;
    ASSERT_EQ(drag_units(start, to), 0u);
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 13);
    EXPECT_EQ(arc->start, 2880);
    // The other end stays put: the arc is cut from 0-90 to 45-90 degrees.
    EXPECT_EQ(arc->end, 5760);
    ASSERT_EQ(vgichd(&ctx, root, 13, VGI_UNDO, nullptr, document), 0u);
    EXPECT_EQ(arc->start, 0) << "the reshape is one command";
}

TEST_F(Reshape, ArcConstraintSnapsToTheNearest45DegreeRay) {
    // One view unit a drawing unit, so that the snap keeps the pointer's direction exactly.
    transform = vg_view_transform{1, 1, 1, 1, 0, 0, 0};
    auto r = record_of<vgoa_record>(VG_CLASS_ARC);
    r.mask = 1;
    r.rect = {1808, 1808, 16384, 16384};
    r.start = 0;
    r.end = 5760;
    vg_object *o = selected(r);
    auto *arc = reinterpret_cast<vg_arc_object *>(o);
    vg_point start{}, end{};
    const vg_arc a{arc->rect, arc->start, arc->end};
    ASSERT_EQ(vgucep(&a, &start, &end), 0u);
    // The arc ends at 90 degrees, so the side of the centre (10000, 10000) on which its end lies
    // gives the sign that larger angles have in y.
    const double sense = end.y > 10000 ? 1 : -1;
    struct row { int angle; int32_t dx, dy; };
    // The angles 1400 and 1410 are 21.9 and 22.0 degrees. The snap goes to the axis for the first
    // and to the diagonal for the second, so these two rows hold the switch between the rays in
    // place.
    for (const row &c : {row{1400, 10000, 0}, row{1410, 10000, 10000}}) {
        SCOPED_TRACE(c.angle);
        te.converted = 1;
        te.drawing = start;
        ASSERT_EQ(vgmait(&ctx, root, &te, 3, nullptr, nullptr, &readout), 0u);
        const double rad = c.angle / 64.0 * M_PI / 180.0;
        // The pointer is put 12000 units from the centre, outside the ellipse's radius of 8192, in
        // the direction of the case's angle.
        te.drawing = {10000 + int32_t(std::lround(12000 * std::cos(rad))),
                      10000 + int32_t(std::lround(sense * 12000 * std::sin(rad)))};
        te.converted = 1;
        te.constrained = 1;
        // The constraint step is called by itself, and what it writes back into te.drawing is
        // compared.
        ASSERT_EQ(vgmacn(&ctx, root, &te), 0u);
        EXPECT_EQ(te.drawing.x, 10000 + c.dx);
        EXPECT_EQ(te.drawing.y, 10000 + int32_t(sense) * c.dy);
        uint8_t command = 0;
        void *argument = nullptr;
        // The gesture is finished in each round, though its result is not used, so that the next
        // round can start one and TearDown finds no active tool.
        ASSERT_EQ(vgmafn(&ctx, root, &te, nullptr, &readout, &command, &argument), 0u);
        EXPECT_EQ(vgmsdf(&ctx, argument), 0u);
    }
}

TEST_F(Reshape, RotatedRectangleKeepsItsRotationAboutTheMovedCorners) {
    auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    r.mask = 1;
    r.box = {40000, 40000, 16384, 8192};
    vg_object *o = selected(r, 2880);
    auto *rect = reinterpret_cast<vg_rectangle_object *>(o);
    // Copied before the drag, because the reshape rewrites the corners. corners[2] lies opposite
    // corners[0], which has to stay in place.
    const vg_point corner = rect->corners[2], fixed = rect->corners[0];
    const vg_point to{corner.x + 2000, corner.y + 1000};
    mode = VG_MODE_EDIT;
    ASSERT_EQ(drag_units(corner, to), 0u);
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 13);
    EXPECT_EQ(rect->shape.angle, 2880);
    const vg_point released{units(px(to.x)), units(px(to.y))};
    // The box is stored unturned, so its corners are not the shown ones. Turning about the centre
    // leaves the centre alone, which makes the midpoint between fixed and released corner the
    // value to compare. The 3 units allow for rounding.
    const vg_point centre{rect->box.x + rect->box.width / 2, rect->box.y + rect->box.height / 2};
    EXPECT_NEAR(centre.x, (int64_t(fixed.x) + released.x) / 2, 3);
    EXPECT_NEAR(centre.y, (int64_t(fixed.y) + released.y) / 2, 3);
    EXPECT_NE(rect->box.width, 16384);
}

TEST_F(Reshape, RotatedLineEndsUnrotatedWithItsShownEnds) {
    auto r = record_of<vgol_record>(VG_CLASS_LINE);
    r.mask = 3;
    r.p1 = {40000, 40000};
    r.p2 = {56384, 40000};
    vg_object *o = selected(r, 5760);
    auto *line = reinterpret_cast<vg_line_object *>(o);
    // r1 and r2 are the ends as shown after the rotation, and so where the handles are, while p1
    // and p2 are the unturned ends.
    const vg_point fixed = line->r1, moving = line->r2;
    const vg_point to{moving.x + 3000, moving.y + 2000};
    mode = VG_MODE_EDIT;
    ASSERT_EQ(drag_units(moving, to), 0u);
    // The reshape stores the shown ends as the new p1 and p2. The angle must then be 0, or the
    // line would be turned a second time.
    EXPECT_EQ(line->shape.angle, 0);
    EXPECT_EQ(line->p1.x, fixed.x);
    EXPECT_EQ(line->p1.y, fixed.y);
    EXPECT_EQ(line->p2.x, units(px(to.x)));
    EXPECT_EQ(line->p2.y, units(px(to.y)));
}

TEST_F(Reshape, SideHandleOfAnUnrotatedRectangleIsRefused) {
    auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    r.mask = 1;
    r.box = {40000, 40000, 16384, 8192};
    selected(r);
    te.converted = 1;
    // The middle of the right side, (56384, 44096), which is on the outline but on no corner.
    te.drawing = {40000 + 16384, 40000 + 4096};
    EXPECT_EQ(vgmrit(&ctx, root, &te, 8, nullptr, nullptr, &readout), VG_NO_HANDLE);
    // The refusal must not leave a gesture behind, since the next event would go on with it.
    EXPECT_EQ(ctx.active_tool, nullptr);
}

TEST_F(Reshape, VertexNeighboursByShape) {
    // A shape, the vertex dragged, and the neighbours expected: their number n and their indexes.
    // With n at 1 the second index is only a filler and is not compared.
    struct row { std::vector<vg_point> points; uint32_t closed; int dragged; uint8_t n; int32_t first, second; };
    const vg_point A{40000, 40000}, B{60000, 40000}, C{60000, 60000};
    // An end vertex of an open line has one neighbour and an inner one has two. In the closed
    // triangle vertex 0 has two, the previous one wrapping round to index 2.
    for (const row &c : {row{{A, B}, 0, 0, 1, 1, 0}, row{{A, B, C}, 1, 0, 2, 2, 1}, row{{A, B, C}, 0, 2, 1, 1, 0},
                         row{{A, B, C}, 0, 1, 2, 0, 2}}) {
        commit();
        vg_destroy(&ctx, root);
        auto g = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&g);
        auto r = record_of<vgop_record>(VG_CLASS_POLYGON);
        r.mask = 7;
        // A copy that can be written to, because the record takes a plain pointer. It stays alive
        // until the object has been made.
        std::vector<vg_point> points = c.points;
        r.points = points.data();
        r.count = uint32_t(points.size());
        r.closed = c.closed;
        selected(r);
        te.converted = 1;
        te.drawing = c.points[size_t(c.dragged)];
        ASSERT_EQ(vgmpit(&ctx, root, &te, 7, nullptr, nullptr, &readout), 0u);
        // Valid only while the gesture runs, so it is read before vgmpfn ends it.
        auto *s = static_cast<vg_vertex_state *>(ctx.active_tool);
        EXPECT_EQ(s->neighbours, c.n);
        EXPECT_EQ(s->first_index, c.first);
        if (c.n == 2) {
            EXPECT_EQ(s->second_index, c.second);
        }
        // Dragged elsewhere, the polygon takes the new vertex in one command.
        te.drawing = {50000, 50000};
        ASSERT_EQ(vgmpcg(&ctx, root, &te, nullptr, &readout), 0u);
        uint8_t command = 0;
        void *argument = nullptr;
        ASSERT_EQ(vgmpfn(&ctx, root, &te, nullptr, &readout, &command, &argument), 0u);
        ASSERT_EQ(vgichd(&ctx, root, command, VGI_DO, argument, document), 0u);
        // The argument is handed back after the command has run, and the polygon checked below no
        // longer needs it.
        EXPECT_EQ(vgmsdf(&ctx, argument), 0u);
        auto *p = reinterpret_cast<vg_polygon_object *>(only());
        EXPECT_EQ(p->points[c.dragged], (vg_point{50000, 50000}));
        EXPECT_EQ(p->count, c.points.size());
    }
}

TEST_F(Reshape, ImageCroppedBySideHandles) {
    // One pixel is one unit here, so the drags hit the image's sides exactly.
    transform = vg_view_transform{1, 1, 1, 1, 0, 0, 0};
    struct row { int32_t from_x, to_x; int32_t x, width; };
    // The left side dragged in by 100 moves the window's start to 100 and narrows it to 8092. The
    // right side dragged in by 100 narrows it alone. The height of the drag, 6048, is 4000 + 2048,
    // the middle of a side.
    for (const row &c : {row{4000, 4100, 100, 8092}, row{4000 + 8192, 4000 + 8092, 0, 8092}}) {
        SCOPED_TRACE(c.from_x);
        commit();
        vg_destroy(&ctx, root);
        auto g = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&g);
        auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
        r.mask = 0x2 | 0x4 | 0x8;
        r.window = {0, 0, 8192, 4096};
        r.origin = {4000, 4000};
        r.width = 8192;
        r.height = 4096;
        // Made as the create command makes it, selected and with its bounds.
        r.base.mask |= 0x1A00;
        r.base.flag[1] = r.base.flag[3] = r.base.flag[4] = 1;
        ASSERT_EQ(vgichd(&ctx, root, 19, VGI_DO, &r, document), 0u);
        commit();
        vg_object *o = only();
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->flags & VG_FLAG_SELECTED);
        mode = 4; // the image's reshape mode, as the edit mode finds it
        ASSERT_EQ(drag(c.from_x, 6048, c.to_x, 6048), 0u);
        ASSERT_NE(ctx.pending_command, nullptr);
        EXPECT_EQ(ctx.pending_command->row, 13);
        auto *image = reinterpret_cast<vg_image_object *>(o);
        EXPECT_EQ(image->window.x, c.x);
        EXPECT_EQ(image->window.width, c.width);
        EXPECT_EQ(image->window.height, 4096);
    }
}

TEST_F(Reshape, WholeEllipseByACornerKeepsItsRotation) {
    auto r = record_of<vgoa_record>(VG_CLASS_ARC);
    r.mask = 1;
    r.rect = {40000, 40000, 16384, 8192};
    r.start = r.end = 0;
    vg_object *o = selected(r, 5760);
    auto *arc = reinterpret_cast<vg_arc_object *>(o);
    // Turned by 90 degrees about its centre, the box's first corner lies elsewhere: the reshape
    // takes the corners as shown.
    const vg_point centre{40000 + 8192, 40000 + 4096};
    vg_point corner{};
    const vg_point first{40000, 40000};
    // Turns the unturned corner about the centre to get the place where its handle is shown.
    ASSERT_EQ(vgucrp(&centre, 5760, &first, &corner), 0u);
    te.converted = 1;
    te.drawing = corner;
    ASSERT_EQ(vgmait(&ctx, root, &te, 3, nullptr, nullptr, &readout), 0u);
    ASSERT_NE(ctx.active_tool, nullptr);
    // The whole ellipse is reshaped with the rectangle's state and not with the arc's, since it
    // has no separate ends to drag.
    EXPECT_EQ(static_cast<vg_rectangle_state *>(ctx.active_tool)->mode, 11) << "the whole-ellipse mode draws it";
    const vg_point to{corner.x - 1000, corner.y - 1000};
    te.drawing = to;
    ASSERT_EQ(vgtrcs(&ctx, root, &te, nullptr, &readout), 0u);
    uint8_t command = 0;
    void *argument = nullptr;
    ASSERT_EQ(vgmsfn(&ctx, root, &te, nullptr, &readout, &command, &argument), 0u);
    ASSERT_EQ(command, 13);
    ASSERT_EQ(vgichd(&ctx, root, command, VGI_DO, argument, document), 0u);
    EXPECT_EQ(vgmsdf(&ctx, argument), 0u);
    EXPECT_EQ(arc->shape.angle, 5760) << "the rotation is kept";
    EXPECT_EQ(arc->start, arc->end) << "still a whole ellipse";
    // The box, unturned, changes by the drag taken into its own frame (1000 along each axis),
    // about the centre between the fixed corner and the dragged one.
    EXPECT_NEAR(std::abs(arc->rect.width - 16384), 1000, 4);
    EXPECT_NEAR(std::abs(arc->rect.height - 8192), 1000, 4);
    vg_point fixed{};
    const vg_point opposite{40000 + 16384, 40000 + 8192};
    ASSERT_EQ(vgucrp(&centre, 5760, &opposite, &fixed), 0u);
    // The opposite corner as shown stays fixed, so the new centre is midway between it and the
    // release point.
    EXPECT_NEAR(arc->rect.x + arc->rect.width / 2, (int64_t(fixed.x) + to.x) / 2, 3);
    EXPECT_NEAR(arc->rect.y + arc->rect.height / 2, (int64_t(fixed.y) + to.y) / 2, 3);
}

// ---- The text tool ---------------------------------------------------------------------------------
#include "hfk_text.h"
#include "langsupport.h"

namespace {

// A text tool host: UTF-8 texts in a 12-point font, keys sent to the edit view as the toolkit
// delivers them (the virtual key in word 3, the character in word 4).
struct TextTool : Tools {
    // Storage for the language environment, whose size is known only at run time. ctx points into
    // it, so it must neither move nor go before the base TearDown is done.
    std::vector<unsigned char> env_memory;
    void SetUp() override {
        Tools::SetUp();
        if (HasFatalFailure())
            return;
        env_memory.resize(ls_env_size() + 64);
        auto *env = reinterpret_cast<ls_env *>(env_memory.data());
        ASSERT_EQ(ls_env_init(env, "AMERICAN_AMERICA.UTF8"), 0);
        ctx.util.language_env = env;
        ctx.charset = 871;
        ui_font_request r{};
        r.mask = 0x2 | 0x4;
        r.face = {const_cast<char *>("Arial"), -1, 0};
        r.size = 1200;
        ctx.default_font = uifnlk(toolkit, &r);
        ASSERT_NE(ctx.default_font, nullptr);
        mode = VG_MODE_TEXT;
    }
    void TearDown() override {
        // The base goes first because its commit may still work on texts through the environment
        // that is ended next.
        Tools::TearDown();
        ls_env_end(reinterpret_cast<ls_env *>(env_memory.data()));
    }
    // The running edit, or null if no tool is active or the text mode is not in its editing state.
    // It is asked anew each time, because the state goes when the edit ends.
    vg_text_edit_state *edit() {
        auto *m = static_cast<vg_text_mode_state *>(ctx.active_tool);
        return m && m->mode == 36 ? m->state : nullptr;
    }
    void key(uint32_t virtual_key, uint32_t character = 0) {
        ASSERT_NE(edit(), nullptr);
        ui_event e{};
        e.word[0] = UIEV_KEY;
        e.word[1] = reinterpret_cast<uintptr_t>(edit()->edit_view);
        e.word[3] = virtual_key;
        e.word[4] = character;
        vgttht(toolkit, &e, edit());
    }
    // Characters of a UTF-8 text typed one by one (each as its packed bytes).
    void type(const std::string &s) {
        for (size_t i = 0; i < s.size();) {
            // The lead byte gives the length of the character: below 0x80 one byte, below 0xE0
            // two, below 0xF0 three, otherwise four.
            size_t n = (uint8_t(s[i]) < 0x80) ? 1 : (uint8_t(s[i]) < 0xE0) ? 2 : (uint8_t(s[i]) < 0xF0) ? 3 : 4;
            uint32_t code = 0;
            for (size_t k = 0; k < n; ++k)
                code = (code << 8) | uint8_t(s[i + k]);
            // A line break is typed as the Enter key and not as a character.
            if (code == '\n')
                key(13);
            else
                key(0, code);
            i += n;
        }
    }
    std::string text_of(vg_object *o) {
        char *t = nullptr;
        int32_t n = 0;
        uint32_t charset = 0;
        EXPECT_EQ(vgotet(&ctx, o, &t, &n, &charset) & 0xC0000000u, 0u);
        // The length comes from n and not from a terminator. The buffer belongs to the caller and
        // is released once copied.
        std::string s(t ? t : "", size_t(n));
        vg_free(&ctx, t);
        return s;
    }
    vg_status undo(uint8_t row) { return vgichd(&ctx, root, row, VGI_UNDO, nullptr, document); }
};

} // namespace

TEST_F(TextTool, TypedTextBecomesOneTextObjectAndOneUndoRemovesIt) {
    ASSERT_EQ(drag(40, 40, 240, 120), 0u);
    ASSERT_NE(edit(), nullptr);
    EXPECT_EQ(layout_record.text_edit_view, edit()->edit_view);
    EXPECT_EQ(edit()->buffer.wrap, uint32_t(ctx.default_wrap != 0));
    type("Grüße – שלום\nzwei");
    // Characters and not bytes: 5 for the first word, 3 for the spaces and the dash, 4 Hebrew
    // letters, the line break and 4 more.
    EXPECT_EQ(edit()->buffer.count, 17u);
    EXPECT_TRUE(members().empty()) << "nothing reaches the drawing before the commit";
    // A release in the editor view outside the edit view commits.
    ASSERT_EQ(click(350, 250), 0u);
    EXPECT_EQ(edit(), nullptr);
    vg_object *o = only();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->cls, VG_CLASS_TEXT);
    EXPECT_EQ(text_of(o), "Grüße – שלום\nzwei");
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 19);
    ASSERT_EQ(undo(19) & 0xC0000000u, 0u);
    EXPECT_TRUE(members().empty());
}

// The edit view is taken down when the edit ends, but the toolkit still holds events for it
// (the note that it was hidden): the loop hands them over first, then the view's destroy.
TEST_F(TextTool, EventsQueuedForAnEndedEditsViewFindItsStateAndTheDestroyFreesIt) {
    ASSERT_EQ(click(60, 60), 0u);
    ASSERT_NE(edit(), nullptr);
    type("Hello");
    ASSERT_EQ(click(350, 250), 0u);
    EXPECT_EQ(edit(), nullptr);
    int handed = 0;
    // Goes through all lists again until a full round finds nothing, because handling one event
    // may queue another in a list already passed.
    for (bool any = true; any;) {
        any = false;
        for (int list = 0; list < UIEQ_LISTS; ++list)
            while (uiezDispatchFirst(toolkit, list)) {
                any = true;
                ++handed;
            }
    }
    EXPECT_GT(handed, 1) << "events were queued for the view besides its destroy";
    EXPECT_EQ(text_of(only()), "Hello");
}

TEST_F(TextTool, EditingAnExistingTextCommitsOneSetAndUndoRestoresIt) {
    ASSERT_EQ(click(60, 60), 0u);
    ASSERT_NE(edit(), nullptr);
    EXPECT_EQ(edit()->buffer.wrap, 0u) << "a click starts an unwrapped text";
    type("one two");
    ASSERT_EQ(click(350, 250), 0u);
    vg_object *o = only();
    ASSERT_NE(o, nullptr);
    commit();
    // A click on it edits it: Home and End reach the ends of the whole text.
    ASSERT_EQ(click(60 + 3, 60 + 3), 0u);
    ASSERT_NE(edit(), nullptr);
    EXPECT_EQ(edit()->edited_object, o);
    EXPECT_TRUE(o->flags & VG_FLAG_HIDDEN) << "the edited object is not drawn";
    key(36); // Home
    EXPECT_EQ(edit()->caret, 0u);
    type("[");
    key(35); // End
    EXPECT_EQ(edit()->caret, edit()->buffer.count);
    type("]");
    // A selection typed over is replaced.
    vgtt_press(&ctx, edit(), 0, 5, 2, 0); // double click on the first word
    EXPECT_EQ(edit()->selection, 1);
    type("X");
    ASSERT_EQ(click(350, 250), 0u);
    // The whole edit, with its typing at both ends and the replaced word, is one set command, so
    // one undo brings back "one two".
    EXPECT_EQ(ctx.pending_command->row, 13);
    // The word chosen by the double click took in the "[" in front of it, so the X replaces
    // "[one".
    EXPECT_EQ(text_of(o), "X two]");
    EXPECT_FALSE(o->flags & VG_FLAG_HIDDEN);
    ASSERT_EQ(undo(13) & 0xC0000000u, 0u);
    EXPECT_EQ(text_of(o), "one two");
}

TEST_F(TextTool, AnEmptiedUnwrappedTextIsDeletedAndAnEmptyNewOneMakesNothing) {
    ASSERT_EQ(click(60, 60), 0u);
    type("gone");
    ASSERT_EQ(click(350, 250), 0u);
    ASSERT_NE(only(), nullptr);
    // Commits the creation, so that the pending command checked below can only come from the
    // second edit.
    commit();
    ASSERT_EQ(click(63, 63), 0u);
    ASSERT_NE(edit(), nullptr);
    vgtt_select_all(&ctx, edit());
    key(46); // Delete
    EXPECT_EQ(edit()->buffer.count, 0u);
    ASSERT_EQ(click(350, 250), 0u);
    // Row 8 takes the object away, in place of a set that would leave a text without characters.
    EXPECT_EQ(ctx.pending_command->row, 8);
    EXPECT_TRUE(members().empty());
    commit();
    ASSERT_EQ(click(100, 100), 0u);
    ASSERT_NE(edit(), nullptr);
    ASSERT_EQ(click(350, 250), 0u);
    EXPECT_EQ(edit(), nullptr);
    EXPECT_TRUE(members().empty());
}

TEST_F(TextTool, BackspaceAndDeleteAtTheEndsDoNothingAndLeftRightMove) {
    ASSERT_EQ(click(60, 60), 0u);
    type("abc");
    key(8); // Backspace
    EXPECT_EQ(edit()->buffer.count, 2u);
    key(46); // Delete at the end
    EXPECT_EQ(edit()->buffer.count, 2u);
    key(37); // Left
    key(37);
    EXPECT_EQ(edit()->caret, 0u);
    // With the caret at the start there is nothing before it to remove. The text stays "ab".
    key(8);
    EXPECT_EQ(edit()->buffer.count, 2u);
    key(39); // Right
    EXPECT_EQ(edit()->caret, 1u);
    // With the caret after the "a", this leaves only the "a" of "ab".
    vgttcl(&ctx, edit(), &edit()->buffer);
    ASSERT_EQ(click(350, 250), 0u);
    EXPECT_EQ(text_of(only()), "a");
}

TEST_F(TextTool, InARightToLeftTextTheLeftKeyMovesForward) {
    vg_reading_direction direction{1, 0, 1, 2}; // bidirectional support on, right to left
    ctx.direction = &direction;
    ASSERT_EQ(click(60, 60), 0u);
    // Set to right to left before anything is typed. The caret counts in logical order, so Left
    // raises it from 0 to 1 and Right lowers it.
    edit()->buffer.direction = 8;
    type("שלום");
    key(36); // Home
    key(37); // Left
    EXPECT_EQ(edit()->caret, 1u);
    key(39); // Right
    EXPECT_EQ(edit()->caret, 0u);
    ASSERT_EQ(click(350, 250), 0u);
    // The struct is local to the test, so the context must let go of it before TearDown commits.
    ctx.direction = nullptr;
}

namespace {

// The text tool in a toolkit that reorders bidirectional text (a Hebrew user language), with the
// context's bidirectional support on.
struct BidiTextTool : TextTool {
    vg_reading_direction direction{1, 0, 1, 1};
    void SetUp() override {
        // Set only around the set-up that creates the toolkit and removed at once, so that later
        // tests in the same process do not get the Hebrew language too.
        setenv("WIN_USER_LANGUAGE", "13", 1);
        TextTool::SetUp();
        unsetenv("WIN_USER_LANGUAGE");
        ctx.direction = &direction;
    }
    void TearDown() override {
        // Taken away first, so the teardown runs without the direction settings.
        ctx.direction = nullptr;
        TextTool::TearDown();
    }
    // The columns of the window that differ between two captures of its first 200 rows.
    std::vector<int> changed_columns(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) const {
        std::vector<int> columns;
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 200; ++y)
                if (a[size_t(y) * 400 + size_t(x)] != b[size_t(y) * 400 + size_t(x)]) {
                    columns.push_back(x);
                    // One differing pixel is enough, so a column is listed once. The list runs
                    // from left to right, which makes front and back the edges of the change.
                    break;
                }
        return columns;
    }
    std::vector<uint32_t> capture() const {
        win_dc *raster = win_window_raster(static_cast<win_window *>(ui0mgwh(toolkit, window)));
        std::vector<uint32_t> v;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x)
                v.push_back(raster ? win_dc_get_pixel(raster, x, y) : 0);
        return v;
    }
    // The selection changed as a drag changes it: the difference inverted.
    void select(bool on, uint32_t first, uint32_t last) {
        vg_text_edit_state *s = edit();
        // The state before the change. vgttsh gets old and new selection together and inverts only
        // where they differ, so it must run after the new bounds are set. Both bounds are
        // included: 3 to 4 covers two letters.
        const vg_text_edit_state old = *s;
        s->selection = on;
        s->selection_first = first;
        s->selection_last = last;
        vgttld(s, &s->buffer);
        vg_text_edit_state marks = old;
        vgttld(&marks, &s->buffer);
        vgttsh(&ctx, &old, s, &s->buffer);
    }
};

} // namespace

// In a left-to-right line "ab אב cd" the Hebrew word is shown reversed; its highlight covers
// its cells whichever of its letters are chosen in logical order, and inverting the same
// selection away leaves the view as it was.
TEST_F(BidiTextTool, TheHighlightOfAReversedWordCoversItsCells) {
    ASSERT_EQ(click(60, 60), 0u);
    ASSERT_NE(edit(), nullptr);
    edit()->buffer.direction = 4;
    type("ab אב cd");
    vg_text_buffer &b = edit()->buffer;
    ASSERT_EQ(b.count, 8u);
    // Caret positions before the first Hebrew letter, between the two, and after the second. "ab "
    // takes up 0 to 2, so the word has the indexes 3 and 4.
    const int16_t start = vgttcc(&ctx, &b, 3, nullptr, nullptr), middle = vgttcc(&ctx, &b, 4, nullptr, nullptr),
                  end = vgttcc(&ctx, &b, 5, nullptr, nullptr);
    ASSERT_LT(start, middle);
    ASSERT_LT(middle, end) << "the caret between the letters stands between their cells";
    // Lets the drawing from the typing finish, since otherwise it would count as a change against
    // the capture below.
    uiwssy(toolkit);
    const std::vector<uint32_t> before = capture();
    select(true, 3, 4);
    std::vector<int> word = changed_columns(before, capture());
    ASSERT_FALSE(word.empty());
    EXPECT_EQ(word.back() - word.front() + 1, end - start) << "the word's cells";
    // As many changed columns as the word is wide means that there is no gap within it.
    EXPECT_EQ(int(word.size()), end - start) << "in one piece";
    // The first letter alone, read first, stands at the right of the word.
    select(true, 3, 3);
    std::vector<int> letter = changed_columns(before, capture());
    ASSERT_FALSE(letter.empty());
    // Letter 3 fills the cells from middle to end, the right part of the word, although it is read
    // first.
    EXPECT_EQ(letter.front() - word.front(), middle - start);
    EXPECT_EQ(letter.back(), word.back());
    select(false, 0, 0);
    EXPECT_TRUE(changed_columns(before, capture()).empty()) << "the highlight inverted away";
    // From the Latin "b" into the Hebrew word: two pieces, the Latin letter and the word.
    select(true, 1, 4);
    std::vector<int> across = changed_columns(before, capture());
    const int16_t b_left = vgttcc(&ctx, &b, 1, nullptr, nullptr);
    ASSERT_FALSE(across.empty());
    EXPECT_EQ(across.front() - word.front(), b_left - start);
    EXPECT_EQ(across.back(), word.back());
    select(false, 0, 0);
    EXPECT_TRUE(changed_columns(before, capture()).empty());
    ASSERT_EQ(click(350, 250), 0u);
    EXPECT_EQ(text_of(only()), "ab אב cd") << "the text keeps its logical order";
}

// A selection that grows and shrinks by steps and is then taken away leaves the view as it
// was, with or without bidirectional support: neighbouring inversions do not overlap.
TEST_F(BidiTextTool, ASelectionThatGrowsAndShrinksLeavesNoTrace) {
    for (const bool bidi : {false, true}) {
        SCOPED_TRACE(bidi);
        ctx.direction = bidi ? &direction : nullptr;
        // The second round starts 60 pixels lower, because a click at the first place would open
        // the text made in the first round.
        ASSERT_EQ(click(60, 60 + (bidi ? 60 : 0)), 0u);
        ASSERT_NE(edit(), nullptr);
        type("abcdef");
        uiwssy(toolkit);
        const std::vector<uint32_t> before = capture();
        // Grown in two steps, then taken away whole.
        select(true, 0, 1);
        // Only characters 2 and 3 may be inverted in this step. A column shared with the first
        // step would be inverted twice, and removing the whole selection would then leave it
        // marked.
        select(true, 0, 3);
        select(false, 0, 0);
        EXPECT_TRUE(changed_columns(before, capture()).empty());
        select(true, 2, 3);
        select(true, 0, 3);
        select(true, 0, 1);
        select(false, 0, 0);
        EXPECT_TRUE(changed_columns(before, capture()).empty());
        ASSERT_EQ(click(350, 250), 0u);
        commit();
    }
}

// While a text is edited the application's bar greys what acts on the drawing (Undo,
// Duplicate, Group) and keeps Select All live while there is text; the commit brings them
// back. A menu command the edit does not take goes to the host's menu callback.
TEST_F(TextTool, MenuItemsOfTheDrawingAreGreyedWhileATextIsEdited) {
    const uint16_t ids[] = {28711, 28681, 28691, 28682, 29192};
    ui_menu_item_record items[5]{}, title{};
    ui_menu_item_record *pointers[5]{}, *bar[1]{&title};
    for (int i = 0; i < 5; ++i) {
        items[i].mask = 0x1 | 0x2 | 0x8 | 0x100;
        items[i].id = ids[i];
        items[i].label = ui_string{const_cast<char *>("item"), -1, 0};
        items[i].enabled = 1;
        pointers[i] = &items[i];
    }
    title.mask = 0x1 | 0x8 | 0x100 | 0x1000;
    title.label = ui_string{const_cast<char *>("Edit"), -1, 0};
    title.enabled = 1;
    title.submenu = ui_menu_description{5, pointers};
    const ui_menu_description menu{1, bar};
    ASSERT_EQ(uiwssm(toolkit, &menu), 0);
    auto enabled = [&](uint16_t id) {
        ui_menu_item_record r{};
        r.mask = 0x100;
        EXPECT_EQ(uiwsgi(toolkit, id, &r), 0);
        return r.enabled != 0;
    };
    // Static because the hook is a plain function pointer, so its lambda cannot capture a local.
    // It is cleared in case the test is repeated in the same process.
    static std::vector<uint32_t> handed;
    handed.clear();
    ctx.menu_hook = [](ut_context *, ui_event *e, void *) -> int32_t {
        handed.push_back(uint32_t(e->word[0]));
        handed.push_back(uint32_t(e->word[2]));
        return 0;
    };
    ASSERT_EQ(click(60, 60), 0u);
    ASSERT_NE(edit(), nullptr);
    EXPECT_FALSE(enabled(28711));
    EXPECT_FALSE(enabled(28681));
    EXPECT_FALSE(enabled(28691));
    EXPECT_FALSE(enabled(28682)) << "nothing to select yet";
    EXPECT_TRUE(enabled(29192));
    type("ab");
    EXPECT_TRUE(enabled(28682));
    EXPECT_EQ(vgtt_menu_command(&ctx, edit(), 28999), 0u);
    // The hook gets the event with code 8205 in word 0 and the command in word 2.
    EXPECT_EQ(handed, (std::vector<uint32_t>{8205, 28999}));
    ASSERT_EQ(click(350, 250), 0u);
    EXPECT_EQ(edit(), nullptr);
    for (uint16_t id : ids)
        EXPECT_TRUE(enabled(id)) << id;
    ctx.menu_hook = nullptr;
    // An empty bar takes the place of the test's own, whose records are local to this function.
    const ui_menu_description none{0, nullptr};
    uiwssm(toolkit, &none);
}

TEST_F(TextTool, ATextTypedPastThePageEdgeIsKeptOnThePage) {
    ASSERT_EQ(click(740, 60), 0u); // the page is 8 inches (768 pixels) wide
    // The start is 28 pixels from the right edge of the page, too little for the text, so it has
    // to be moved left to fit.
    ASSERT_NE(edit(), nullptr);
    type("a rather long line of text");
    ASSERT_EQ(click(100, 250), 0u);
    vg_object *o = only();
    ASSERT_NE(o, nullptr);
    // Has the bounds computed before they are read. The 2 units below allow for rounding.
    vg_boxes(&ctx, o, 1);
    EXPECT_LE(o->geometric.x + o->geometric.width, te.page_width + 2) << o->geometric.x << " " << o->geometric.width;
    EXPECT_GE(o->geometric.x, 0);
}

TEST_F(TextTool, MenuCommandsChangeTheEditsSpacingJustificationAndFont) {
    ASSERT_EQ(drag(40, 40, 240, 160), 0u);
    ASSERT_NE(edit(), nullptr);
    type("one\ntwo");
    auto menu = [&](uint32_t id) {
        ui_event e{};
        e.word[0] = 32786;
        e.word[2] = id;
        return hfkmls[mode].handler(&ctx, root, &te, &e, mode, nullptr, &readout);
    };
    const int16_t h = edit()->buffer.lines[0].height;
    // The menu command applies the context's default, so the default is set first. The same goes
    // for the justification and the font below.
    ctx.default_spacing_mode = 2;
    ASSERT_EQ(menu(28930), 0u);
    EXPECT_EQ(edit()->buffer.lines[0].bottom - edit()->buffer.lines[0].top, 2 * h);
    ctx.default_justification = 32;
    ASSERT_EQ(menu(28933), 0u);
    const vg_text_layout_line &l = edit()->buffer.lines[1];
    // Right justified: the line ends one unit short of the box's right edge.
    EXPECT_EQ(l.x, edit()->buffer.box_x + edit()->buffer.box_width - l.width - 1);
    ui_font_request r{};
    r.mask = 0x2 | 0x4;
    r.face = {const_cast<char *>("Courier New"), -1, 0};
    r.size = 1800;
    void *bigger = uifnlk(toolkit, &r);
    ctx.default_font = bigger;
    vgtt_press(&ctx, edit(), 1, 2, 2, 0); // the first word
    ASSERT_EQ(menu(28718), 0u);
    // Each character has an index into the table of fonts, so the first character's font is found
    // in two steps.
    EXPECT_EQ(edit()->buffer.fonts[edit()->buffer.font_indexes[0]].font, bigger);
    EXPECT_GT(edit()->buffer.lines[0].height, h);
    ASSERT_EQ(click(450, 300), 0u);
    vg_object *o = only();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(text_of(o), "one\ntwo");
    vgot_record back{};
    back.mask = 0x44;
    ASSERT_EQ(vg_get(&ctx, o, &back, VG_CLASS_TEXT) & 0xC0000000u, 0u);
    EXPECT_EQ(back.spacing_mode, 2);
    EXPECT_EQ(back.justification, 32);
}

TEST_F(TextTool, CopyAndPasteCarryTheSelectedTextThroughTheClipboard) {
    ASSERT_EQ(click(60, 60), 0u);
    type("Grüße ");
    auto menu = [&](uint32_t id) {
        ui_event e{};
        e.word[0] = 32786;
        e.word[2] = id;
        return hfkmls[mode].handler(&ctx, root, &te, &e, mode, nullptr, &readout);
    };
    ASSERT_EQ(menu(28682), 0u); // select all
    ASSERT_EQ(menu(32772), 0u); // copy
    // Ends the selection and puts the caret after it. Otherwise the paste would replace the
    // selected text instead of adding to it.
    key(35);                     // End
    ASSERT_EQ(menu(32773), 0u); // paste
    EXPECT_EQ(edit()->selection, 1) << "the pasted text is selected";
    // The cut takes out the copy that was just pasted and selected, and the next paste puts it
    // back, so the result is still the text twice.
    ASSERT_EQ(menu(32771), 0u); // cut it again
    ASSERT_EQ(menu(32773), 0u);
    ASSERT_EQ(click(350, 250), 0u);
    EXPECT_EQ(text_of(only()), "Grüße Grüße ");
}
