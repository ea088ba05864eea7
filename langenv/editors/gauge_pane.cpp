// The gauge pane: a view painted as a bar filled to a percentage, from the left or, standing,
// from the bottom up; a new percentage repaints the whole view.
//
// Entry points: deupginit, deupgset, deupgget.
#include <cstring>

#include "deue.h"
#include "editors_internal.h"
#include "kolvane_drawing.h"

namespace {

// Ties an allocated record to a view through the view's callback attribute: deupgeventproc is the
// callback and the gauge its user data. gauge_of reads that attribute back and takes the pointer
// only when the callback is deupgeventproc, so deupgset and deupgget refuse any other view with
// DEUCX_ERR_NO_SESSION. Setters just store values, and the bar is drawn in the expose event from
// what is stored then. The record lasts until the destroy or final event releases it.
struct gauge {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    int32_t orientation;
    int32_t percentage;
};

gauge *gauge_of(ut_context *t, ui_view *view)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    return view && uivwg(t, view, &a) == 0 && a.callback == deupgeventproc ? static_cast<gauge *>(a.user_data)
                                                                           : nullptr;
}

}  // namespace

int deupgeventproc(ut_context *t, ui_event *event, void *data)
{
    auto *g = static_cast<gauge *>(data);
    // The chained callback sees each event first, the destroying one included, while the record
    // still exists.
    if (g->chained)
        g->chained(t, event, reinterpret_cast<void *>(g->chained_data));
    deu_context *ui = g->ui;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case UIEV_EXPOSE: {
        ui_view_attrs a{};
        a.mask = UIVA_INNER_SIZE;
        if (uivwg(t, view, &a) != 0)
            break;
        // The toolkit's filled rectangle takes its far edges in, so a share of n pixels is a
        // rectangle n - 1 wide (or high).
        const int32_t w = a.inner_width, h = a.inner_height, p = g->percentage;
        if (g->orientation == 1) {
            // With h = 50 and p = 30, filled is 15: the rectangle starts at row 35 and its height
            // of 14 reaches row 49, the bottom one.
            const int32_t filled = h * p / 100;
            const ui_rect r{0, int16_t(h - filled), int16_t(w - 1), int16_t(filled - 1)};
            if (filled > 0 && w > 0)
                uiofrt(t, &r);
        } else {
            const int32_t filled = w * p / 100;
            const ui_rect r{0, 0, int16_t(filled - 1), int16_t(h - 1)};
            if (filled > 0 && h > 0)
                uiofrt(t, &r);
        }
        break;
    }
    case UIEV_DESTROY:
    case DEU_EV_FINAL: {
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        // The callback comes off before the record is released, so gauge_of can no longer find a
        // freed gauge; the local ui serves the call after the release.
        uivws(t, view, &a);
        deu::release(ui->context, g);
        deucxperrors(ui, 1);
        return 0;
    }
    default:
        break;
    }
    deucxperrors(ui, 1);
    return 0;
}

uint32_t deupginit(deu_context *ui, ui_view *view, deupg_request *request)
{
    ca_context *c = ui->context;
    auto *g = static_cast<gauge *>(deu::alloc(c, sizeof(gauge)));
    if (!g)
        return caxercode(c);
    std::memset(g, 0, sizeof *g);
    g->ui = ui;
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    a.callback = deupgeventproc;
    a.user_data = g;
    if (int status = uivws(ui->toolkit, view, &a)) {
        deu::release(c, g);
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    }
    deupg_request r = request ? *request : deupg_request{};
    if (!(r.mask & 0x01)) {
        r.mask |= 0x01;
        r.orientation = 0;
    }
    // This works only with the callback already installed, since deupgset finds the gauge through
    // it. On failure the callback is taken off again before the record goes.
    if (uint32_t status = deupgset(ui->toolkit, view, &r)) {
        ui_view_attrs none{};
        none.mask = UIVA_CALLBACK;
        uivws(ui->toolkit, view, &none);
        deu::release(c, g);
        return status;
    }
    return 0;
}

uint32_t deupgset(ut_context *t, ui_view *view, const deupg_request *r)
{
    gauge *g = gauge_of(t, view);
    if (!g)
        return DEUCX_ERR_NO_SESSION;
    if (r->mask & 0x01)
        g->orientation = r->orientation;
    if (r->mask & 0x02) {
        // Clamping to 0..100 keeps the bar inside the view: 130 is stored as 100 and -5 as 0.
        g->percentage = r->percentage < 0 ? 0 : r->percentage > 100 ? 100 : r->percentage;
        uivwad(t, view, nullptr);
    }
    if (r->mask & 0x04)
        g->client = r->client;
    if (r->mask & 0x08) {
        g->chained = r->chained;
        g->chained_data = r->chained_data;
    }
    return 0;
}

uint32_t deupgget(ut_context *t, ui_view *view, deupg_request *r)
{
    gauge *g = gauge_of(t, view);
    if (!g)
        return DEUCX_ERR_NO_SESSION;
    // The mask bits are those of deupgset; members whose bit is clear are left as the caller had
    // them.
    if (r->mask & 0x01)
        r->orientation = g->orientation;
    if (r->mask & 0x02)
        r->percentage = g->percentage;
    if (r->mask & 0x04)
        r->client = g->client;
    if (r->mask & 0x08) {
        r->chained = g->chained;
        r->chained_data = g->chained_data;
    }
    return 0;
}
