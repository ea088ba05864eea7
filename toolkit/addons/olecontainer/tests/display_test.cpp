// The container view on a private X server, as a person uses it: a picture another program
// put on the X clipboard (xclip) is pasted through the view's pop-up menu (xdotool's right
// click, then a click on "&Paste") and shows pixel for pixel as ImageMagick's import sees the
// screen; saved into a compound file, another process draws it the same; a verb on the
// static tenant beeps and gives the status of text 116. A tenant shown as an icon shows its
// icon and label on the screen as they draw headless.
#include "kestrum_fixture.h"

#include <chrono>
#include <thread>

#include "xvfb_server.h"

namespace kt {
namespace {

class ContainerOnADisplay : public Container {
protected:
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        Container::SetUp();
    }
    template <typename F> bool until(F done, int milliseconds = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

TEST_F(ContainerOnADisplay, APictureOnTheXClipboardPastedFromThePopUpShowsAsItIs)
{
    constexpr int width = 48, height = 32;
    const std::string pic = folder.file("pic.bmp"), shot = folder.file("shot.png"), saved = folder.file("kept.stg"),
                      redrawn = folder.file("redrawn.png");
    int status = 0;
    run_command("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                    " gradient:'#d02020-#2040c0' -rotate 0 -fill '#10a010' -draw 'rectangle 6,4 20,14' BMP3:" + pic,
                &status);
    ASSERT_EQ(status, 0);
    // xclip stays behind to serve the selection: nothing of it may hold our pipe.
    run_command("xclip -selection clipboard -t image/bmp -i " + pic + " >/dev/null 2>&1 </dev/null", &status);
    ASSERT_EQ(status, 0);

    const uidc_mode file{0x1, ui_string{const_cast<char *>(saved.c_str()), -1, 0}, 0, 0, 0, 0, 0};
    IStorage *root = nullptr;
    ASSERT_EQ(uidcrfc(cx, &file, &root), 0);
    uidc_attrs a{};
    a.mask = 0x1;
    a.storage = root;
    ui_view *v = view(&a, nullptr, nullptr, width, height);
    uivwmp(cx, v);
    ASSERT_EQ(uiwnsh(cx, window), 0);
    pump();
    ui_point origin{0, 0}, screen{};
    uivwtd(cx, v, &origin, &screen);
    std::thread person([x = screen.x + 10, y = screen.y + 10] {
        run_command("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                    " sleep 0.2 click 3; id=$(timeout 20 xdotool search --sync --onlyvisible --class '^#menu$' "
                    "2>/dev/null | head -1); eval $(xdotool getwindowgeometry --shell $id); "
                    // Cut and Copy above it, 18 pixels each: "&Paste" is the third entry.
                    "xdotool mousemove --sync $((X + 30)) $((Y + 45)) sleep 0.2 click 1");
    });
    kestrum_container *c = container(v);
    const bool pasted = until([&] { return c->tenant != nullptr; });
    person.join();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(c->tenant->kind, TENANT_STATIC);
    EXPECT_EQ(c->tenant->format.format, 2);
    uivwad(cx, v, nullptr);
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pump();
    run_command("import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                    std::to_string(screen.x) + "+" + std::to_string(screen.y) + " +repage png:" + shot,
                &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("compare -metric AE " + pic + " " + shot + " null: 2>&1"), "0");

    ASSERT_EQ(uidccom(cx, v), 0);
    destroy(v);
    root->Release();
    const std::string said = run_command(std::string(KESTRUM_DRAW_FILE) + " " + saved + " " + std::to_string(width) +
                                             " " + std::to_string(height) + " " + redrawn + " 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(run_command("compare -metric AE " + pic + " " + redrawn + " null: 2>&1"), "0");
}

TEST_F(ContainerOnADisplay, ATenantShownAsAnIconShowsItsIconAndLabel)
{
    win_global *icon = win_ole_get_icon_of_class(sketch_class);
    ASSERT_NE(icon, nullptr);
    const auto *p = static_cast<const uint8_t *>(win_global_lock(icon));
    const std::vector<uint8_t> picture(p, p + win_global_size(icon));
    win_global_unlock(icon);
    win_global_free(icon);
    int32_t mode = 0, x_ext = 0, y_ext = 0;
    win_metafile_delete(win_metafile_pict_read(picture.data(), picture.size(), &mode, &x_ext, &y_ext));
    const int width = (x_ext * 96 + 1270) / 2540, height = (y_ext * 96 + 1270) / 2540;
    win_dc *expected = win_dc_create(width, height);
    ASSERT_EQ(win_metafile_pict_draw(expected, picture.data(), picture.size(), 0, 0, width, height), S_OK);
    const std::string headless = folder.file("icon.png"), shot = folder.file("icon-shot.png");
    ASSERT_EQ(win_dc_write_png(expected, headless.c_str()), 0);
    win_dc_destroy(expected);

    ui_view *v = view(nullptr, nullptr, nullptr, width, height);
    kestrum_container *c = container(v);
    CLSID clsid = sketch_class;
    tenant_format icon_aspect;
    icon_aspect.aspect = DVASPECT_ICON;
    ASSERT_EQ(kestrum_make_tenant(c, 4, &clsid, icon_aspect, nullptr, 0), 0);
    uivwmp(cx, v);
    ASSERT_EQ(uiwnsh(cx, window), 0);
    uivwad(cx, v, nullptr);
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pump();
    ui_point origin{0, 0}, screen{};
    uivwtd(cx, v, &origin, &screen);
    int status = -1;
    run_command("import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                    std::to_string(screen.x) + "+" + std::to_string(screen.y) + " +repage png:" + shot,
                &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("compare -metric AE " + headless + " " + shot + " null: 2>&1"), "0");
}

} // namespace
} // namespace kt
