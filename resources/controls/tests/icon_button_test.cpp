// The icon push button: its natural size, the icon's place up and pressed in the raster
// (read back through ImageMagick), and the owner events of a press that leaves, comes back
// and is released.
#include "control_fixture.h"
#include "png_pixels.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"

namespace {

// Checks the size, the picture and the owner events of an icon push button, using injected mouse
// input instead of a real pointer. A helper creates and maps each button, another sends one mouse
// message and drains the queue, so the raster or the recorded events can be read straight
// afterwards. Tests that check events clear the shared event list first, since creating a button
// may already have filled it.
class IconButton : public ControlFixture {
protected:
    // Without an icon the mask stays zero, so the button is made with no icon at all. The position
    // lets a test place two buttons side by side.
    ui_view *button(const char *icon, int16_t x = 0, int16_t y = 0)
    {
        ui_view_attrs v = owned();
        v.mask |= 0x4 | 0x40000000u;
        v.x = x;
        v.y = y;
        v.event_mask = 0xF;
        ucip_attrs a{};
        if (icon) {
            a.mask = 0x1;
            a.icon = text(icon);
        }
        ui_view *b = ucipc(ctx, content(), &v, &a);
        EXPECT_NE(b, nullptr);
        if (b)
            uivwmp(ctx, b);
        drain();
        return b;
    }

    win_window *system(ui_view *view) { return static_cast<win_window *>(ui0mgvh(ctx, view)); }

    void mouse(ui_view *view, uint32_t message, int x, int y)
    {
        win_mouse_input(system(view), message, x, y);
        drain();
    }

    std::vector<uint32_t> owner_codes()
    {
        std::vector<uint32_t> codes;
        // Button notifications carry the bit 0x8000; other events the owner hears are left out, so
        // exact sequences can be compared.
        for (const heard_event &h : events)
            if (h.code & 0x8000)
                codes.push_back(h.code);
        return codes;
    }

    std::map<std::pair<int, int>, uint32_t> raster(ui_view *view)
    {
        TemporaryFolder folder("iconpb");
        const std::string path = folder.file("button.png");
        EXPECT_EQ(win_dc_write_png(win_window_raster(system(view)), path.c_str()), 0);
        // Reads the full 37 by 37 area of a button of natural size, keyed by (x, y).
        return read_png(path, "37x37+0+0");
    }
};

TEST_F(IconButton, WithoutSizeOrIconItIsThirtySevenSquare)
{
    ui_view *b = button(nullptr);
    EXPECT_EQ(inner(b), std::make_pair(37, 37));
    // x = 50 is clear of the first button, which ends at 36.
    ui_view *with_icon = button("question", 50);
    EXPECT_EQ(inner(with_icon), std::make_pair(37, 37));
}

TEST_F(IconButton, TheIconSinksByOnePixelWhilePressed)
{
    ui_view *b = button("question");
    const auto up = raster(b);
    mouse(b, WIN_LBUTTONDOWN, 10, 10);
    // Read between press and release, while the button is still held down.
    const auto down = raster(b);
    mouse(b, WIN_LBUTTONUP, 10, 10);
    // the icon's own colour is the one at its middle, away from the frame and the focus mark
    const uint32_t icon = up.at({2 + 16, 2 + 16});
    // If the middle had the frame's colour, the box below would measure the frame and not the
    // icon.
    ASSERT_NE(icon, up.at({1, 1}));
    auto box = [&](const std::map<std::pair<int, int>, uint32_t> &pixels) {
        // The starting values lie outside 0 to 36, so the first matching pixel replaces all four
        // edges.
        int left = 99, top = 99, right = -1, bottom = -1, count = 0;
        for (const auto &[at, colour] : pixels)
            if (colour == icon) {
                left = std::min(left, at.first);
                right = std::max(right, at.first);
                top = std::min(top, at.second);
                bottom = std::max(bottom, at.second);
                ++count;
            }
        return std::vector<int>{left, top, right, bottom, count};
    };
    const std::vector<int> a = box(up), b2 = box(down);
    // Both corners move by one and the pixel count stays equal, so the icon shifted without being
    // cut or redrawn differently: edges 5, 5, 30, 30 would become 6, 6, 31, 31.
    EXPECT_EQ(b2, (std::vector<int>{a[0] + 1, a[1] + 1, a[2] + 1, a[3] + 1, a[4]}));
    EXPECT_GE(a[0], 2);
    EXPECT_LE(a[2], 2 + 31) << "the icon lies within its 32 pixels from (2, 2)";
    EXPECT_NE(up, down);
}

TEST_F(IconButton, APressThatLeavesAndComesBackIsAnActivation)
{
    ui_view *b = button("question");
    events.clear();
    mouse(b, WIN_LBUTTONDOWN, 10, 10);
    // (80, 80) is outside the 37 pixel square, so the pointer has left while the button is held.
    mouse(b, WIN_MOUSEMOVE, 80, 80);
    mouse(b, WIN_MOUSEMOVE, 12, 12);
    mouse(b, WIN_LBUTTONUP, 12, 12);
    EXPECT_EQ(owner_codes(), (std::vector<uint32_t>{UCIP_PRESSED, UCIP_LEFT, UCIP_ENTERED, UCIP_ACTIVATED}));

    events.clear();
    mouse(b, WIN_LBUTTONDOWN, 10, 10);
    mouse(b, WIN_MOUSEMOVE, 80, 80);
    mouse(b, WIN_LBUTTONUP, 80, 80);
    // Releasing outside gives no activation; the sequence ends with UCIP_LEFT.
    EXPECT_EQ(owner_codes(), (std::vector<uint32_t>{UCIP_PRESSED, UCIP_LEFT}));

    events.clear();
    // Activating through the call sends the activation alone, without a press before it.
    ASSERT_EQ(ucipno(ctx, b), 0);
    drain();
    EXPECT_EQ(owner_codes(), (std::vector<uint32_t>{UCIP_ACTIVATED}));
}

TEST_F(IconButton, ADisabledButtonIgnoresClicks)
{
    ui_view *b = button("question");
    ui_view_attrs off{};
    off.mask = 0x1000;
    off.enabled = 0;
    ASSERT_EQ(uivws(ctx, b, &off), 0);
    drain();
    events.clear();
    mouse(b, WIN_LBUTTONDOWN, 10, 10);
    mouse(b, WIN_LBUTTONUP, 10, 10);
    EXPECT_TRUE(owner_codes().empty());
    ucip_attrs got{};
    got.mask = 0x1;
    ASSERT_EQ(ucipg(ctx, b, &got), 0);
    // A disabled button ignores the mouse but still answers for its settings. The text is compared
    // before ucipf is given the struct.
    EXPECT_STREQ(got.icon.text, "question");
    ucipf(ctx, &got);
}

}  // namespace
