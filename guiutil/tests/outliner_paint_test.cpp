// What the outliner paints into its window's raster: the selection highlight where the
// geometry query puts the node (measured by ImageMagick on the raster written as PNG), the
// recursive highlight, connector lines only where the kind has them, and a damaged strip
// without nodes repainted in the background alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dostrim.h"
#include "outliner_internal.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"

namespace {

// Gives a new node two items: an expand box slot (kind 3) first and the text (kind 1) second. The
// tests rely on this order when they read items[1] for the text's position. The text pointer is
// stored as it comes in the argument, with no copy made here, so the caller's string has to
// outlive the node.
int init_node(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t, vusk_node_attrs *attrs)
{
    attrs->mask |= 0x10;
    attrs->item_count = 2;
    attrs->items[0] = vusk_item{};
    attrs->items[0].kind = 3;
    attrs->items[0].flags = 0x1;
    attrs->items[1] = vusk_item{};
    attrs->items[1].kind = 1;
    attrs->items[1].flags = 0x1 | 0x80;
    attrs->items[1].text = ui_string{static_cast<char *>(argument), -1, 0};
    return 0;
}

// Opens a real window whose raster can be read back and puts one outliner over it. A test builds
// its nodes with tree(), changes something, calls drain() so that the pending painting happens,
// and then measures the raster with box_of() or count().
class OutlinerPaint : public ::testing::Test {
protected:
    ut_context *context = utcnc();
    ui_window *window = nullptr;
    ui_view *view = nullptr;
    vusk_class *cls = nullptr;
    // Owns the text of the nodes. The nodes point into these strings, so the vector may not
    // reallocate while they live: a short string keeps its characters inside the std::string
    // object, and moving that object would leave the node's pointer dangling.
    std::vector<std::string> labels;
    TemporaryFolder folder{"outlinerpaint"};

    void SetUp() override
    {
        win_use_manual_clock();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        window = uiwnzCreateDialog(context, "outlinerpaint", 320, 240);
        ASSERT_NE(window, nullptr);
        ui_view_attrs base{};
        base.mask = 0x4 | 0x10 | 0x4000;
        base.width = 320;
        base.height = 240;
        base.foreground = uiwsfc(context, 0, 0, 0x8080);   // navy: apart from the inverted white
        view = vuskc(context, uiwngc(context, window), &base, nullptr);
        ASSERT_NE(view, nullptr);
        uivwmp(context, view);
        vusk_class_attrs c{};
        c.mask = 0x1 | 0x10;
        c.name = "paint";
        c.init = init_node;
        cls = vuskcc(context, view, &c);
        // Room for 64 labels keeps the pointers handed out by node() stable. A test that made more
        // nodes than that would need a larger reserve.
        labels.reserve(64);
        drain();
    }

    void TearDown() override
    {
        // The window goes first and the loop is drained once more, so that its destruction is
        // dispatched while the window system and the application still run. They are then shut
        // down in the reverse of their starting order.
        uiwnd(context, window);
        drain();
        uiwssh(context);
        uiapsh(context);
        EXPECT_EQ(utcnd(context), 0);
    }

    void drain()
    {
        int quit = 0;
        uiwsrnb(context, &quit);
    }

    vusk_outliner *record() { return vusk::record_of(context, view); }

    vusk_node *node(const std::string &label, vusk_node *relative)
    {
        labels.push_back(label);
        return vusknc(context, view, cls, const_cast<char *>(labels.back().c_str()), relative, 1);
    }

    // Builds root > (parent > (first child, second child > grandchild), sibling), opens the
    // branches and lays the tree out, so that positions can be read at once. It returns "parent",
    // whose subtree has two levels and a sibling after it.
    vusk_node *tree()
    {
        vusk_node *r = node("root", nullptr);
        vusk_attrs a{};
        a.mask = 0x10;
        a.root = r;
        vusks(context, view, &a);
        vusk_node *p = node("parent", r);
        node("first child", p);
        vusk_node *second = node("second child", p);
        node("grandchild", second);
        node("sibling", r);
        vuskne(context, view, r, 1);
        vuskrf(context, view, 1);
        return p;
    }

    win_dc *raster() { return win_window_raster(static_cast<win_window *>(ui0mgwh(context, window))); }

    // Where the pane's content view stands in the window's raster, whose origin is the
    // window's content view's.
    void content_origin(int *x, int *y)
    {
        *x = *y = 0;
        for (ui_view *v = record()->panes[0].content; v && v != uiwngc(context, window); v = uivwgp(context, v)) {
            ui_view_attrs at{};
            at.mask = 0x4;
            uivwg(context, v, &at);
            *x += at.x;
            *y += at.y;
        }
    }

    // ImageMagick's bounding box of the pixels of one colour in the pane's content view, in
    // raster coordinates: "WxH+X+Y".
    std::string box_of(const std::string &colour)
    {
        int ox = 0, oy = 0;
        content_origin(&ox, &oy);
        const vusk_pane &p = record()->panes[0];
        const std::string crop = std::to_string(p.visible_width) + "x" + std::to_string(p.visible_height) + "+" +
                                 std::to_string(ox) + "+" + std::to_string(oy);
        const std::string png = folder.file("raster.png");
        EXPECT_EQ(win_dc_write_png(raster(), png.c_str()), 0);
        int status = 0;
        // With +opaque each pixel that is not of the wanted colour turns white, so the trim box
        // printed by %@ encloses just that colour. Standard error joins the output, which puts
        // ImageMagick's own message into the failure text.
        std::string out = run_command("convert " + png + " -crop " + crop + " -fill white +opaque '" + colour +
                                      "' -format '%@' info: 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    std::string expected_box(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        int ox = 0, oy = 0;
        content_origin(&ox, &oy);
        const vusk_pane &p = record()->panes[0];
        // Turns outliner coordinates into raster coordinates in two steps: base plus origin is the
        // pane's scroll offset, and ox, oy is the place of the content view in the raster. The
        // result has the format that box_of() returns, so the two compare as strings.
        return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x + ox + p.base_x + p.origin_x) + "+" +
               std::to_string(y + oy + p.base_y + p.origin_y);
    }

    int count(uint32_t colour, int x, int y, int w, int h)
    {
        win_dc *dc = raster();
        int n = 0;
        // The rectangle is half open: column x + w and row y + h are not looked at. The mask drops
        // the top byte of the pixel before the comparison.
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                n += (win_dc_get_pixel(dc, i, j) & 0xFFFFFF) == colour;
        return n;
    }
};

TEST_F(OutlinerPaint, TheSelectionColourCoversTheSelectedNodesHighlightItem)
{
    vusk_node *p = tree();
    vusk_node *child = p->first_child;
    vuskns(context, view, child, 1, 1);
    drain();
    vusk_node_attrs got{};
    got.mask = 0x4 | 0x10;
    ASSERT_EQ(vusknga(context, view, child, &got), 0);
    const vusk_item &text = got.items[1];
    // The highlight is as high as the node but only as wide as its text plus two pixels on either
    // side. A text at x 30 that is 50 wide therefore gives a box from 28 with a width of 54.
    EXPECT_EQ(box_of("black"), expected_box(text.x - 2, got.bounds.y, text.width + 4, got.bounds.height));
}

// A text's blanks keep their width: its ink reaches the end of the text item as measured.
TEST_F(OutlinerPaint, ATextIsDrawnAsWideAsItWasMeasuredBlanksIncluded)
{
    vusk_node *p = tree();
    vusk_node *child = p->first_child;  // "first child"
    drain();
    vusk_node_attrs got{};
    got.mask = 0x10;
    ASSERT_EQ(vusknga(context, view, child, &got), 0);
    const vusk_item &text = got.items[1];
    int ox = 0, oy = 0;
    content_origin(&ox, &oy);
    const vusk_pane &pane = record()->panes[0];
    const int x0 = text.x + ox + pane.base_x + pane.origin_x, y0 = text.y + oy + pane.base_y + pane.origin_y;
    int right = -1;
    // Scans one column at a time and keeps the last one that is not wholly white. The scan goes
    // four columns past the measured width, and the check below allows the ink to stop up to three
    // pixels short of the edge.
    for (int i = 0; i < text.width + 4; ++i)
        if (count(0xFFFFFF, x0 + i, y0, 1, text.height) < text.height)
            right = i;
    ASSERT_GE(right, 0);
    EXPECT_GE(right, text.width - 3) << "ink ends at " << right << " of " << text.width;
}

TEST_F(OutlinerPaint, WithRecursiveHighlightTheWholeVisibleSubtreeIsHighlighted)
{
    vusk_attrs a{};
    a.mask = 0x20;
    a.hlrecurive = 1;
    vusks(context, view, &a);
    vusk_node *p = tree();
    vuskns(context, view, p, 1, 1);
    drain();
    vusk_node *last = p->last_child->first_child;   // the grandchild, the deepest and lowest
    const int32_t left = p->items[1].x - 2;
    int32_t right = 0;
    // Walks the subtree in pre-order and stops at the parent's next sibling, the first node
    // outside it. Only the right edge needs the walk, since a shorter text may reach further right
    // when it is indented more; the left edge is the parent's own.
    for (vusk_node *n = p; n; n = vuskngn(context, view, n, 4)) {
        if (n == p->next)
            break;
        right = std::max(right, n->items[1].x + n->items[1].width + 2);
    }
    EXPECT_EQ(box_of("black"),
              expected_box(left, p->bounds.y, right - left, last->bounds.y + last->bounds.height - p->bounds.y));
}

TEST_F(OutlinerPaint, ConnectorLinesAppearOnlyInTheKindsThatHaveThem)
{
    tree();
    int ox = 0, oy = 0;
    content_origin(&ox, &oy);
    const int w = record()->panes[0].visible_width, h = record()->panes[0].visible_height;
    struct Case {
        uint8_t kind;
        int32_t look;
        bool lines;
    } cases[] = {{4, 1, false}, {4, 3, true}, {1, 3, true}, {2, 3, true}};
    for (const Case &c : cases) {
        // The look is written straight into the record, past the attribute call, so the damage is
        // added by hand below. The drain then repaints the pane before the grey line pixels are
        // counted.
        record()->look = c.look;
        vusk_attrs k{};
        k.mask = 0x1;
        k.direction = c.kind;
        vusks(context, view, &k);
        vuskod_AddDamage(context, record(), nullptr, 0);
        drain();
        EXPECT_EQ(count(0x808080, ox, oy, w, h) > 0, c.lines) << int(c.kind) << " look " << c.look;
    }
}

TEST_F(OutlinerPaint, ADamagedStripWithoutNodesIsRepaintedInTheBackgroundOnly)
{
    tree();
    drain();
    int ox = 0, oy = 0;
    content_origin(&ox, &oy);
    const vusk_node *last = record()->bottom_node;
    const int32_t bottom = last->bounds.y + last->bounds.height + 8;
    // The strip has to lie inside the pane, for pixels outside the visible part would not show
    // whether the repaint took place.
    ASSERT_LE(bottom + 10, record()->panes[0].visible_height);
    win_dc *dc = raster();
    // Fills the strip with a colour that is not the background, so a repaint that skipped a pixel
    // leaves a trace. All 200 x 10 = 2000 pixels have to come back white.
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 200; ++i)
            win_dc_set_pixel(dc, ox + i, oy + bottom + j, 0x0000FF);
    // The damage is given in the content view's own coordinates, while the pixel calls around it
    // add ox and oy because they address the raster.
    ui_rect strip{0, int16_t(bottom), 200, 10};
    uivwad(context, record()->panes[0].content, &strip);
    drain();
    EXPECT_EQ(count(0xFFFFFF, ox, oy + bottom, 200, 10), 2000);
}

}  // namespace
