// The about box "deuab": the environment's version banner and the versions of what it runs on
// (the language runtime, the connected database server, the toolkit, the common area, the
// help system, the object store, the GUI utility controls and the core library), filled
// afresh on every open.
//
// Entry points: deuabopen, deuabload, deuabset, deuabget, deuabclose, deuabfill,
// deuabeventproc.
#include <cmath>
#include <cstring>

#include "core.h"
#include "db.h"
#include "dialogs_internal.h"
#include "dostrim.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "kolvane_misc.h"
#include "ros.h"
#include "win_dc.h"
#include "win_icon.h"

namespace {

enum { V_LOGO = 0, V_MARK = 1, V_TEXT = 6, V_CLOSE = 8 };
constexpr int kLogoSize = 48;

const deud::family kFamily{"deuab", nullptr, DEUAB_MODULE, 9, DEUAB_ERR_NOMEM, sizeof(deud::base), deuabeventproc};

deud::base *dialog(ut_context *t, ui_window *w) { return deud::of(t, w, DEUAB_MODULE); }

// One line of five version numbers through its format string.
uint32_t numbers_line(deu_context *ui, uint32_t format, const int32_t (&n)[5], std::string *out)
{
    ca_context *c = ui->context;
    char pattern[128] = {};
    char *text = pattern;
    uint32_t length = sizeof pattern - 1;
    if (uint32_t s = depstfind(c, ui->session, 0, format, &text, &length))
        return s;
    char line[256] = {};
    if (uint32_t s = dexstprintf(c, line, sizeof line, pattern, nullptr, 0, n, 5))
        return s;
    *out = line;
    return 0;
}

uint32_t text_line(deu_context *ui, uint32_t format, const char *argument, std::string *out)
{
    ca_context *c = ui->context;
    char pattern[128] = {};
    char *text = pattern;
    uint32_t length = sizeof pattern - 1;
    if (uint32_t s = depstfind(c, ui->session, 0, format, &text, &length))
        return s;
    char line[256] = {};
    const char *args[] = {argument ? argument : ""};
    if (uint32_t s = dexstprintf(c, line, sizeof line, pattern, args, 1, nullptr, 0))
        return s;
    *out = line;
    return 0;
}

// The environment's two logos, made once per program as icons of its module so that the
// toolkit finds them by name as it finds any icon: "deqndl", a quill's ring with its stroke,
// and "deozj", the stacked discs of a database.
uint32_t logo_colour(const char *name, int x, int y)
{
    constexpr uint32_t kClear = 0x00FE00FE;
    const double cx = x - (kLogoSize - 1) / 2.0, cy = y - (kLogoSize - 1) / 2.0;
    if (name[2] == 'q') {
        const double r = cx * cx + cy * cy;
        const bool ring = r >= 14.0 * 14.0 && r <= 20.0 * 20.0;
        const bool stroke = cx > 4 && cy > 4 && std::abs(cx - cy) < 3.5 && cx < 23;
        return ring || stroke ? 0x000000FF : kClear;
    }
    // Three discs one above the other: each an ellipse's outline over a filled band.
    for (int disc = 0; disc < 3; ++disc) {
        const double top = -16 + disc * 11;
        const double ex = cx / 20.0, ey = (cy - top) / 5.0;
        if (ex * ex + ey * ey <= 1.0)
            return ex * ex + ey * ey >= 0.55 ? 0x00000000 : 0x00C08040;
        if (std::abs(cx) <= 20 && cy > top && cy < top + 9)
            return std::abs(cx) >= 18.5 ? 0x00000000 : 0x00A06030;
    }
    return kClear;
}

void register_logos()
{
    const uint32_t module = ssuiaphi();
    for (const char *name : {"deqndl", "deozj"}) {
        if (win_icon *known = win_load_icon(module, name, 0, 0)) {
            win_icon_destroy(known);
            continue;
        }
        win_dc *raster = win_dc_create(kLogoSize, kLogoSize);
        if (!raster)
            return;
        for (int y = 0; y < kLogoSize; ++y)
            for (int x = 0; x < kLogoSize; ++x)
                win_dc_set_pixel(raster, x, y, logo_colour(name, x, y));
        if (win_icon *icon = win_icon_from_raster(raster, 0x00FE00FE)) {
            win_add_icon_resource(module, name, icon);
            win_icon_destroy(icon);
        }
        win_dc_destroy(raster);
    }
}

void draw_logo(ut_context *t, const char *name, bool red)
{
    ui_string icon{const_cast<char *>(name), -1, 0};
    if (red)
        uigrsf(t, uiwsfc(t, 0xFFFF, 0, 0));
    uioic(t, &icon, 0, 0);
    if (red)
        uigrsf(t, uiwsfc(t, 0, 0, 0));
}

}  // namespace

// The server's banner as the box shows it: every line after the first indented three blanks.
std::string deud::indented_banner(const std::string &banner)
{
    std::string out;
    for (char ch : banner) {
        out += ch;
        if (ch == '\n')
            out += "   ";
    }
    return out;
}

ui_window *deuabload(deu_context *ui, deuab_request *r)
{
    register_logos();
    deud::base *b = deud::load(ui, kFamily, false);
    if (!b)
        return nullptr;
    if (r)
        deud::set_common(b, r);
    return deud::finish(ui, kFamily, b) ? b->window : nullptr;
}

ui_window *deuabopen(deu_context *ui, deuab_request *r)
{
    ui_window *w = deud::find_named(ui, "deuab");
    if (!w)
        w = deuabload(ui, r);
    return w && deuabfill(ui->toolkit, w) == 0 ? w : nullptr;
}

uint32_t deuabset(ut_context *t, ui_window *w, const deuab_request *r)
{
    if (deud::base *d = dialog(t, w))
        deud::set_common(d, r);
    return 0;
}

uint32_t deuabget(ut_context *t, ui_window *w, deuab_request *r)
{
    if (deud::base *d = dialog(t, w))
        deud::get_common(d, r);
    return 0;
}

uint32_t deuabclose(ut_context *t, ui_window *w)
{
    deud::base *d = dialog(t, w);
    return d ? deud::hide(t, d) : DEUCX_ERR_NO_SESSION;
}

uint32_t deuabfill(ut_context *t, ui_window *w)
{
    deud::base *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->common.ui;
    ca_context *c = ui->context;
    std::string text;
    char buffer[256] = {};
    dev_request v{};
    v.mask = 0x10 | 0x20;
    v.banner = buffer;
    v.banner_length = sizeof buffer - 1;
    if (uint32_t s = devget(c, &v))
        return s;
    text = std::string(buffer) + "\n";
    char runtime[256] = {};
    depcx_request s{};
    s.mask0 = (1u << 8) | (1u << 9) | (1u << 10);
    s.version_text = runtime;
    s.version_length = sizeof runtime - 1;
    if (uint32_t e = depcxget(ui->session, &s))
        return e;
    text += std::string(runtime) + "\n";
    if (s.connection) {
        char banner[256] = {};
        if (upivsn(static_cast<upi_logon_area *>(s.connection), banner, sizeof banner) != 0 && banner[0])
            text += deud::indented_banner(banner) + "\n";
    }
    std::string line;
    int16_t a = 0, b = 0, cc = 0, dd = 0, e = 0, f = 0;
    uiapqv(&a, &b, &cc, &dd, &e, &f);
    if (uint32_t st = numbers_line(ui, DEUAB_TEXT_TOOLKIT, {a, b, cc, dd, e}, &line))
        return st;
    text += line;
    ca_context_attributes ca{};
    ca.mask = CAX_ATTR_VERSION;
    caxget(c, &ca);
    if (uint32_t st = text_line(ui, DEUAB_TEXT_COMMON, ca.version, &line))
        return st;
    text += line;
    // The help system answers its version as nothing yet: five zeros.
    if (uint32_t st = numbers_line(ui, DEUAB_TEXT_HELP, {0, 0, 0, 0, 0}, &line))
        return st;
    text += line;
    uint16_t m = 0, n = 0, rel = 0, p = 0, port = 0, portrel = 0;
    rosqv(t, &m, &n, &rel, &p, &port, &portrel);
    if (uint32_t st = numbers_line(ui, DEUAB_TEXT_STORE, {m, n, rel, p, port}, &line))
        return st;
    text += line;
    const char *title = nullptr;
    int32_t numbers[6] = {};
    vuskugv(&title, numbers);
    if (uint32_t st = numbers_line(ui, DEUAB_TEXT_CONTROLS,
                                   {int16_t(numbers[0]), int16_t(numbers[1]), int16_t(numbers[2]),
                                    int16_t(numbers[3]), int16_t(numbers[4])},
                                   &line))
        return st;
    text += line;
    char core[256] = {};
    core_version_text(core, sizeof core);
    text += core;
    if (ui_view *view = deud::text_view_of(t, deud::sub(d, V_TEXT)))
        if (uint32_t st = deud::set_edit_text(c, t, view, text))
            return st;
    if (d->common.flags & DEUWN_SHOWN)
        return deud::raise(t, d);
    return deud::show(t, d);
}

int deuabeventproc(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<deud::base *>(data);
    if (!d)
        return 0;
    const auto own = [&](ui_event *, ui_view *view) -> std::optional<int> {
        switch (event->word[0]) {
        case UIEV_EXPOSE:
            if (view && view == deud::sub(d, V_LOGO))
                draw_logo(t, "deqndl", true);
            else if (view && view == deud::sub(d, V_MARK))
                draw_logo(t, "deozj", false);
            break;
        case UIEV_BUTTON_PRESSED:
            if (view == deud::sub(d, V_CLOSE))
                deuabclose(t, d->window);
            break;
        default:
            break;
        }
        return std::nullopt;
    };
    return deud::frame_events(t, event, d, own, [&] { deuabclose(t, d->window); }, deud::nothing_more);
}
