// kestrum_draw_file FILE WIDTH HEIGHT OUT.png: a program of its own that loads the tenant a
// container kept in the compound file FILE into a container view of WIDTH by HEIGHT and
// writes what the view shows to OUT.png; the display test runs it to see a saved tenant drawn
// by another process.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "kestrum.h"
#include "win.h"
#include "win_dc.h"

namespace {

// A run that cannot go on says why and ends at once.
[[noreturn]] void fail(const char *why, int status)
{
    std::fprintf(stderr, "kestrum_draw_file: %s (%d)\n", why, status);
    std::fflush(stderr);
    _exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: kestrum_draw_file FILE WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    ut_context *cx = utcnc();
    if (ssuiapst(7, 0, 1) || uiapst(cx, nullptr) || uiwsst(cx, nullptr)) fail("no toolkit application", 0);
    ui_window *window = uiwnzCreateDialog(cx, "draw", width + 40, height + 40);
    uidc_mode mode{};
    mode.mask = 0x1 | 0x4 | 0x8;
    mode.name = ui_string{argv[1], -1, 0};
    mode.access = 1;
    mode.sharing = 1;
    IStorage *root = nullptr;
    if (!window) fail("no window", 0);
    if (int status = uidcrfo(cx, &mode, &root); status) fail("the file does not open", status);
    ui_view_attrs g{};
    g.mask = UIVA_POSITION | UIVA_SIZE;
    g.x = 0;
    g.y = 0;
    g.width = int16_t(width);
    g.height = int16_t(height);
    uidc_attrs a{};
    a.mask = 0x1;
    a.storage = root;
    ui_view *view = uidcc(cx, uiwnzContentView(window), &g, &a);
    uidc_tenant_attrs reload{};
    reload.mask = 0x80;
    reload.reload = 1;
    uidc_tenant *tenant = nullptr;
    if (!view) fail("no view", 0);
    if (int status = uidctc(cx, view, &reload, &tenant); status || !tenant) fail("no tenant loaded", status);
    uivwmp(cx, view);
    uiwnsh(cx, window);
    int quit = 0;
    for (int i = 0; i < 10; ++i) uiwsrnb(cx, &quit);
    ui_point origin{0, 0}, screen{};
    uivwtd(cx, view, &origin, &screen);
    auto *system = static_cast<win_window *>(ui0mgwh(cx, window));
    int left = 0, top = 0;
    win_client_to_screen(system, &left, &top);
    win_dc *shown = win_dc_create(width, height);
    win_dc_blt(shown, 0, 0, width, height, win_window_raster(system), screen.x - left, screen.y - top, WIN_R2_COPYPEN);
    const int status = win_dc_write_png(shown, argv[4]);
    win_dc_destroy(shown);
    uivwd(cx, view);
    for (int i = 0; i < 5; ++i) uiwsrnb(cx, &quit);
    root->Release();
    uiwnd(cx, window);
    uiwssh(cx);
    while (cx->slot[UT_SLOT_APPLICATION]) uiapsh(cx);
    utcnd(cx);
    return status == 0 ? 0 : 1;
}
