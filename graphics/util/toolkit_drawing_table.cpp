// The drawing table over the toolkit's own output calls: what a graphics context draws with
// when its host gives no table of its own. Each entry hands the 16-bit geometry on unchanged.
#include "graphics_context.h"
#include "kolvane.h"

namespace {

ui_rect view_rect(const int16_t r[4]) { return ui_rect{r[0], r[1], r[2], r[3]}; }

ui_arc view_arc(const int16_t a[6]) { return ui_arc{a[0], a[1], a[2], a[3], a[4], a[5]}; }

// The toolkit's point and the utilities' view point are both two 16-bit words.
const ui_point *view_points(const vg_view_point *p) {
    static_assert(sizeof(ui_point) == sizeof(vg_view_point));
    return reinterpret_cast<const ui_point *>(p);
}

constexpr vgu_toolkit_drawing surface_table = {
    [](ut_context *t, int16_t x, int16_t y) { uiopnt(t, x, y); },
    [](ut_context *t, int16_t x1, int16_t y1, int16_t x2, int16_t y2) { uiolin(t, x1, y1, x2, y2); },
    [](ut_context *t, uint32_t flags, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t width, int32_t style) {
        const ui_separator s{flags, x1, y1, x2, y2, width, style};
        uiosp(t, &s);
    },
    [](ut_context *t, const vg_view_point *p, int32_t n) { uiopln(t, view_points(p), n); },
    [](ut_context *t, const vg_view_point *p, int32_t n) { uiopgn(t, view_points(p), n); },
    [](ut_context *t, const vg_view_point *p, int32_t n) { uiofpg(t, view_points(p), n); },
    [](ut_context *t, const int16_t r[4]) {
        const ui_rect v = view_rect(r);
        uiort(t, &v);
    },
    [](ut_context *t, const int16_t r[4]) {
        const ui_rect v = view_rect(r);
        uiofrt(t, &v);
    },
    [](ut_context *t) { return uigrgw(t); },
    [](ut_context *t, const int16_t r[4], int16_t rx, int16_t ry) {
        const ui_rect v = view_rect(r);
        const ui_corner c{rx, ry};
        uiorrt(t, &v, &c);
    },
    [](ut_context *t, const int16_t r[4], int16_t rx, int16_t ry) {
        const ui_rect v = view_rect(r);
        const ui_corner c{rx, ry};
        uiorfr(t, &v, &c);
    },
    [](ut_context *t, const int16_t a[6]) {
        const ui_arc v = view_arc(a);
        uioarc(t, &v);
    },
    [](ut_context *t, const int16_t a[6]) {
        const ui_arc v = view_arc(a);
        uiofar(t, &v);
    },
    [](ut_context *t, uint32_t flags, const int16_t r[4], int16_t width, int32_t style) {
        const ui_frame f{flags, r[0], r[1], r[2], r[3], width, style};
        uiofr(t, &f);
    },
    [](ut_context *t, const char *const *texts, const int32_t *words, ui_font *const *fonts, int32_t count, int16_t x,
       int16_t y, int32_t flags) { uiotxc(t, texts, words, fonts, count, x, y, static_cast<int16_t>(flags)); },
};

} // namespace

const vgu_toolkit_drawing *vgu_toolkit_surface_drawing(void) { return &surface_table; }
