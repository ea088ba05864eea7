// Printing the window the operator works in as the screen shows it: its pixels are taken from
// the raster of its top-level window, clipped to what the frame lets show, scaled from screen to
// printer resolution (one factor for both axes when the page is too small) and drawn band by
// band on a printer surface of the toolkit.
//
// Entry point: icvba_print_window.
#include <algorithm>
#include <cstring>

#include "icvbaf.h"
#include "ifz.h"
#include "ifzmac.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "sif.h"
#include "ui_image.h"
#include "win.h"
#include "win_dc.h"

namespace {

struct screen_rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window the operator works in: the current form's window last activated, else the window
// of the item the cursor is in, while it is on the screen.
iwwn *document_window(pifgc c)
{
    iffm *form = c->ifgc_cfm;
    iw_screen *s = form ? form->screen : nullptr;
    if (!s) return nullptr;
    iwwn *w = s->current_window;
    if (!w && c->current_run && c->current_run->item)
        if (iwvch *canvas = iwwn_item_canvas(c, c->current_run->item)) w = canvas->iwvc_wnd;
    if (!w || !w->window || !(w->flags & IWWN_ON_SCREEN)) return nullptr;
    return w;
}

win_window *system_window(iwwn *w) { return uiwnzSystemWindow(w->window); }

// A window's rectangle on the screen (its position is in its parent's client coordinates).
screen_rect on_screen(win_window *window)
{
    screen_rect r;
    win_get_rect(window, &r.x, &r.y, &r.width, &r.height);
    if (win_window *parent = win_parent(window)) {
        int px = 0, py = 0;
        win_client_to_screen(parent, &px, &py);
        r.x += px;
        r.y += py;
    }
    return r;
}

screen_rect intersect(const screen_rect &a, const screen_rect &b)
{
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// The question before printing and the note after it are not part of a recording or a state
// log: the form's recording bits are cleared while they are up.
constexpr uint32_t kQuietBits = IFGC_RECORDING | IFGC_STATE_LOG;

int32_t confirm(pifgc c, uint32_t number)
{
    char text[256];
    const char *question = icgc_message_text(c->common, number, text, sizeof text, nullptr);
    const uint32_t kept = c->ifgc_flg & kQuietBits;
    c->ifgc_flg &= ~kQuietBits;
    const int32_t answer = ifz_ask(c, question ? question : "", 1);
    c->ifgc_flg |= kept;
    return answer;
}

void note(pifgc c, uint32_t number)
{
    char text[256];
    const char *message = icgc_message_text(c->common, number, text, sizeof text, nullptr);
    const uint32_t kept = c->ifgc_flg & kQuietBits;
    c->ifgc_flg &= ~kQuietBits;
    sif_message_box(message ? message : "");
    c->ifgc_flg |= kept;
}

}  // namespace

int32_t icvba_print_window(pifgc c, ui_surface *given, int32_t skip_dialogs, int32_t)
{
    ut_context *tk = c->common->application;
    iwwn *w = tk ? document_window(c) : nullptr;
    win_window *system = w ? system_window(w) : nullptr;
    if (!system) {
        ifzmsg_show_text(c, "No document window open to print !", 1);
        return 1;
    }
    ui_surface *printer = given;
    if (!printer) {
        ui_printer_attrs a{};
        a.mask = UIPRA_SHOW_CANCEL;
        a.show_cancel = 1;
        printer = uiprc(tk, &a);
        if (!printer) return 1;
    }
    const auto release = [&](int32_t status) {
        if (!given) uiprd(tk, printer);
        return status;
    };
    if (!skip_dialogs) {
        int32_t cancelled = 0;
        if (uiprrc(tk, printer, &cancelled) != 0 || cancelled) return release(1);
        if (uiprrj(tk, printer, &cancelled) != 0 || cancelled) return release(1);
    }
    if (confirm(c, 1209) != 1) return release(1);

    // The region: the window as the screen shows it. A document inside a frame is clipped to
    // the frame's client area unless it fills it; a window of its own is taken whole.
    screen_rect region = on_screen(system);
    if (!win_is_maximised(system))
        if (win_window *client = win_parent(system)) {
            screen_rect area = on_screen(client);
            int cx = 0, cy = 0;
            win_client_to_screen(client, &cx, &cy);
            area.width -= cx - area.x;
            area.height -= cy - area.y;
            area.x = cx;
            area.y = cy;
            region = intersect(region, area);
        }
    if (region.x < 0) region.width += region.x, region.x = 0;
    if (region.y < 0) region.height += region.y, region.y = 0;
    region = intersect(region, {0, 0, win_system_metric(WIN_METRIC_SCREEN_WIDTH),
                                win_system_metric(WIN_METRIC_SCREEN_HEIGHT)});
    if (region.width <= 0 || region.height <= 0) return release(1);
    uiwnra(tk, w->window);
    uiwssy(tk);

    // The screen image: the top-level window's raster, which holds what the screen shows of it.
    win_window *top = system;
    while (win_window *parent = win_parent(top)) top = parent;
    const screen_rect top_rect = on_screen(top);
    win_dc *raster = win_window_raster(system);
    if (!raster) return release(1);
    ui_device_bitmap bitmap{};
    bitmap.dc = raster;
    ui_image_source *image = uiimzDeviceBitmapSource(tk, &bitmap);
    if (!image) return release(1);

    int32_t status = 1;
    if (uisfdb(tk, printer) == 0) {
        ui_surface_info page{}, screen{};
        page.mask = UISFI_SIZE | UISFI_RESOLUTION;
        screen.mask = UISFI_RESOLUTION;
        if (uisfg(tk, printer, &page) == 0 && uisfg(tk, nullptr, &screen) == 0 && screen.x_resolution > 0 &&
            screen.y_resolution > 0) {
            double fx = double(page.x_resolution) / screen.x_resolution;
            double fy = double(page.y_resolution) / screen.y_resolution;
            const int right = region.x + region.width, bottom = region.y + region.height;
            if (right * fx > page.width || bottom * fy > page.height) fx = fy = std::min(double(page.width) / right, double(page.height) / bottom);
            const int printed_width = int(region.width * fx), printed_height = int(region.height * fy);
            status = uiprnp(tk);
            ui_band band{};
            while (status == 0 && uiprgb(tk, &band)) {
                if (band.width <= 0 || band.height <= 0 || band.x >= printed_width || band.y >= printed_height) continue;
                // The part of the region the band shows, in the raster's pixels.
                const int x0 = std::clamp(int(band.x / fx), 0, region.width);
                const int y0 = std::clamp(int(band.y / fy), 0, region.height);
                const int x1 = std::clamp(int((band.x + band.width) / fx + 0.999), 0, region.width);
                const int y1 = std::clamp(int((band.y + band.height) / fy + 0.999), 0, region.height);
                if (x1 <= x0 || y1 <= y0) continue;
                const ui_image_rect source{int16_t(region.x - top_rect.x + x0), int16_t(region.y - top_rect.y + y0),
                                           int16_t(x1 - x0), int16_t(y1 - y0)};
                const ui_image_rect destination{int16_t(x0 * fx), int16_t(y0 * fy),
                                                int16_t(std::min(int(x1 * fx), printed_width) - int(x0 * fx)),
                                                int16_t(std::min(int(y1 * fy), printed_height) - int(y0 * fy))};
                if (uioim(tk, image, nullptr, &source, &destination) != 0) status = 1;
            }
        }
        if (uisfde(tk) != 0) status = 1;
    }
    if (status == 0 && uiprqj(tk, printer) != 0) status = 1;
    uiimsd(tk, image);
    release(0);
    if (status == 0) note(c, 1210);
    return status;
}
