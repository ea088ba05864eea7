// The image viewer: a drawn view that keeps its picture decoded as 24-bit rows, shows it at a
// zoom from its top left corner (the part beyond the view is cut off), and keeps beside it the
// picture scaled to the zoom, made again only when the picture or the zoom changes, so that an
// expose only copies rows.
//
// Invariants:
// 1. The viewer's state hangs on the view as its user data; the owner's callback and data are
//    kept in the state and receive every event after the viewer has drawn.
// 2. The picture is the viewer's own copy: the owner's source and sink are never read or
//    written outside mmivs (source) and mmivkn (sink), and never destroyed here.
// 3. The selection lies inside the picture; a picture of another size drops it.
#include "mm_image_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "mm_widgets.h"
#include "widgets_internal.h"
#include "win.h"

namespace {

// A picture as rows of 3 bytes a pixel.
struct raster {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint8_t *row(int32_t y) { return rgb.data() + size_t(y) * size_t(width) * 3; }
    const uint8_t *row(int32_t y) const { return rgb.data() + size_t(y) * size_t(width) * 3; }
};

struct viewer_state {
    ut_context *ctx = nullptr;
    ui_view *view = nullptr;
    mmiv_attributes a{};
    raster picture;
    raster scaled;  // the picture at the zoom; empty when it must be made again
    bool scaled_valid = false;
    // The picture before the last cut, clear or paste, while undo is enabled.
    raster undo;
    bool undo_available = false;
    // The viewer's own scroll bars (scroll mode, mask 0x1 at creation: 1 horizontal, 2
    // vertical, 3 both) and how far the picture is scrolled, in zoomed pixels.
    bool creating = false;
    ui_view *hbar = nullptr, *vbar = nullptr;
    // As a window's content view the viewer scrolls with the window's own bars, which it does
    // not place or size; mode is the creation's bar request (1 across, 2 down, 3 both).
    bool window_bars = false, bars_connected = false;
    int32_t bar_mode = 0;
    int32_t scroll_x = 0, scroll_y = 0;
    // The tool palette and the mouse: the tool (0 select, 1 zoom, 2 pan, 3 rotate), whether it
    // falls back to select after its next use, and the drag under way.
    ui_view *palette = nullptr;
    int32_t tool = 0;
    bool one_shot = false;
    bool dragging = false, moved = false;
    int32_t drag_x = 0, drag_y = 0;
    ui_image_rect rubber{};  // the select tool's rectangle while it is dragged, in picture pixels
    // A picture pixel's size on the screen, across and down, as a fraction: 1 unless the
    // picture is shown at the resolution it keeps (own resolution 0), when it is the screen's
    // resolution over the picture's.
    int64_t scale_num[2] = {1, 1}, scale_den[2] = {1, 1};
    uint16_t resolution[3] = {};  // the picture's own: across, down, unit (across 0: none)
    bool bilevel = false;         // the source is a two-colour picture
};

constexpr int32_t kPaletteWidth = 34;
constexpr int32_t kIcon = 32;

// ---- a source over a raster (the whole raster or the region asked for)
struct raster_reader {
    const raster *r;
    ui_image_rect region{};
    int32_t next = 0;
};

int reader_start(void *client, ui_image_format *f)
{
    auto *s = static_cast<raster_reader *>(client);
    f->width = int16_t(s->r->width);
    f->height = int16_t(s->r->height);
    f->kind = UI_IM_RGB;
    f->red_bits = f->green_bits = f->blue_bits = 8;
    f->pixel_bits = 0;
    f->colour_table = nullptr;
    f->mask = (f->mask & (UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_DEPTHS)) | UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_DEPTHS;
    return 0;
}
int reader_keep(void *, ui_image_format *) { return 0; }
int reader_region(const ui_image_rect *rect, void *client)
{
    auto *s = static_cast<raster_reader *>(client);
    s->region = *rect;
    s->next = rect->y;
    return 0;
}
int reader_row(uint8_t *row, void *client)
{
    auto *s = static_cast<raster_reader *>(client);
    if (s->next >= s->r->height || s->next >= s->region.y + s->region.height) return UI_IM_FAILURE;
    std::memcpy(row, s->r->row(s->next++) + size_t(s->region.x) * 3, size_t(s->region.width) * 3);
    return 0;
}
int reader_end(void *) { return 0; }

ui_image_source *make_reader(ut_context *ctx, raster_reader *reader)
{
    ui_image_source_desc d{};
    d.mask = UI_IMS_START | UI_IMS_BEGIN_REGION | UI_IMS_READ_ROW | UI_IMS_END | UI_IMS_CLIENT | UI_IMS_RESTRICT;
    d.start = reader_start;
    d.begin_region = reader_region;
    d.read_row = reader_row;
    d.end = reader_end;
    d.client_data = reader;
    d.restrict_request = reader_keep;
    // The size is answered by the describe callback, which the drawing asks before it reads.
    d.mask |= UI_IMS_DESCRIBE;
    d.describe = reader_start;
    return uiimsc(ctx, &d);
}

// ---- a sink that fills a raster with 24-bit rows
struct raster_writer {
    raster *r;
    int32_t next = 0;
    bool failed = false;
    // The resolution the picture keeps (its tags' group 1: across, down, unit 0 per inch or
    // 1 per centimetre); across 0 when it keeps none.
    uint16_t across = 0, down = 0, unit = 0;
};

int writer_tags(ui_image_tags *tags, void *client)
{
    auto *k = static_cast<raster_writer *>(client);
    for (int32_t i = 0; tags && i < tags->count; ++i) {
        const ui_image_tag &t = tags->tags[i];
        if (t.group != 1 || t.type != 3 || t.count != 3 || !t.value) continue;
        const auto *b = static_cast<const uint8_t *>(t.value);
        k->across = uint16_t(b[0] << 8 | b[1]);
        k->down = uint16_t(b[2] << 8 | b[3]);
        k->unit = uint16_t(b[4] << 8 | b[5]);
        break;
    }
    return 0;
}

int writer_start(const ui_image_point *, ui_image_format *f, void *client)
{
    auto *k = static_cast<raster_writer *>(client);
    f->kind = UI_IM_RGB;
    f->red_bits = f->green_bits = f->blue_bits = 8;
    f->pixel_bits = 0;
    f->colour_table = nullptr;
    f->colour_count = 0;
    f->mask &= ~uint32_t(UI_IMF_TABLE);
    k->r->width = f->width;
    k->r->height = f->height;
    k->next = 0;
    try {
        k->r->rgb.assign(size_t(f->width) * size_t(f->height) * 3, 0xFF);
    } catch (const std::bad_alloc &) {
        k->failed = true;
        return UI_IM_NO_MEMORY;
    }
    return 0;
}
int writer_keep(void *, ui_image_format *) { return 0; }
int writer_negotiate(const ui_image_format *, void *, ui_image_format *) { return 0; }
int writer_row(uint8_t *row, void *client)
{
    auto *k = static_cast<raster_writer *>(client);
    if (k->next >= k->r->height) return UI_IM_FAILURE;
    std::memcpy(k->r->row(k->next++), row, size_t(k->r->width) * 3);
    return 0;
}
int writer_end(void *) { return 0; }

ui_image_sink *make_writer(ut_context *ctx, raster_writer *writer)
{
    ui_image_sink_desc d{};
    d.mask = UI_IMK_START | UI_IMK_WRITE_ROW | UI_IMK_END | UI_IMK_CLIENT | UI_IMK_RESTRICT | UI_IMK_NEGOTIATE |
             UI_IMK_PUT_TAGS;
    d.put_tags = writer_tags;
    d.start = writer_start;
    d.write_row = writer_row;
    d.end = writer_end;
    d.client_data = writer;
    d.restrict_request = writer_keep;
    d.negotiate = writer_negotiate;
    return uiimkc(ctx, &d);
}

// Reads a source into a raster, scaled to a width and height when they are given (0: its own),
// with the resolution the picture keeps when asked (across 0: none).
int32_t read_into(ut_context *ctx, ui_image_source *source, raster *out, int32_t width = 0, int32_t height = 0,
                  uint16_t *resolution = nullptr)
{
    raster_writer w{out};
    ui_image_sink *sink = make_writer(ctx, &w);
    if (!sink) return 1;
    const ui_image_rect to{0, 0, int16_t(width), int16_t(height)};
    const int st = uiimcp(ctx, sink, source, nullptr, nullptr, width > 0 && height > 0 ? &to : nullptr);
    uiimkd(ctx, sink);
    if (resolution) {
        resolution[0] = w.across;
        resolution[1] = w.down;
        resolution[2] = w.unit;
    }
    return st != 0 || w.failed ? 1 : 0;
}

constexpr const char *kClassName = "ImageView";

ui_view_class *viewer_class(ut_context *ctx)
{
    const ui_string name{const_cast<char *>(kClassName), -1, 0};
    return uivcfd(ctx, &name);
}

viewer_state *state_of(ut_context *ctx, ui_view *viewer)
{
    if (!viewer) return nullptr;
    ui_view_class *c = viewer_class(ctx);
    if (!c || uivwgc(ctx, viewer) != c) return nullptr;
    auto *s = static_cast<viewer_state *>(uivrgi(viewer));
    return s && s->view == viewer ? s : nullptr;
}

int32_t clamp_zoom(int32_t zoom) { return std::clamp(zoom, 12, 800); }

// One step of the zoom: in, 12 goes to 25 and anything else doubles, up to 800; out, values
// above 25 halve and the rest go to 12.
int32_t zoom_step(int32_t zoom, bool in)
{
    if (in)
        return zoom == 12 ? 25 : std::min(zoom * 2, 800);
    return zoom > 25 ? zoom / 2 : 12;
}

// Picture pixels to view pixels along an axis (0 across, 1 down) at a zoom, and back: the
// zoom and the resolution factor, truncated; back rounding up when asked.
int64_t to_view(const viewer_state *s, int axis, int64_t v, int32_t zoom)
{
    return v * zoom * s->scale_num[axis] / (100 * s->scale_den[axis]);
}
int64_t to_picture(const viewer_state *s, int axis, int64_t v, bool up = false)
{
    const int64_t num = v * 100 * s->scale_den[axis], den = int64_t(s->a.zoom) * s->scale_num[axis];
    return up ? (num + den - 1) / den : num / den;
}
// Screen pixels at 100 percent to picture pixels along an axis.
int64_t to_picture_at(const viewer_state *s, int axis, int64_t v)
{
    return v * s->scale_den[axis] / s->scale_num[axis];
}
// The picture's size along an axis at a zoom, as make_scaled makes it.
int32_t zoomed(const viewer_state *s, int axis, int32_t zoom)
{
    const int32_t size = axis ? s->picture.height : s->picture.width;
    return size > 0 ? int32_t(std::clamp<int64_t>(to_view(s, axis, size, zoom), 1, INT32_MAX)) : 0;
}
int32_t shown_width(const viewer_state *s) { return zoomed(s, 0, s->a.zoom); }
int32_t shown_height(const viewer_state *s) { return zoomed(s, 1, s->a.zoom); }

// The resolution factor of the picture: the screen's resolution (per inch) over the one the
// picture keeps (per inch, or per centimetre, 2.54 of which make an inch), when the viewer
// shows pictures at their own resolution and the picture keeps one; else 1.
void take_resolution(viewer_state *s)
{
    s->scale_num[0] = s->scale_num[1] = s->scale_den[0] = s->scale_den[1] = 1;
    const int64_t across = s->resolution[0], down = s->resolution[1], unit = s->resolution[2];
    if (s->a.own_resolution != 0 || across <= 0 || down <= 0) return;
    ui_surface_info screen{};
    screen.mask = UISFI_RESOLUTION;
    if (uisfg(s->ctx, nullptr, &screen) != 0 || screen.x_resolution <= 0 || screen.y_resolution <= 0) return;
    s->scale_num[0] = int64_t(screen.x_resolution) * (unit == 1 ? 100 : 1);
    s->scale_num[1] = int64_t(screen.y_resolution) * (unit == 1 ? 100 : 1);
    s->scale_den[0] = across * (unit == 1 ? 254 : 1);
    s->scale_den[1] = down * (unit == 1 ? 254 : 1);
}

void make_scaled(viewer_state *s)
{
    if (s->scaled_valid) return;
    s->scaled = raster{};
    s->scaled_valid = true;
    if (s->picture.width <= 0 || s->picture.height <= 0) return;
    const int64_t w = shown_width(s), h = shown_height(s);
    if (w == s->picture.width && h == s->picture.height) {
        s->scaled = s->picture;
        return;
    }
    raster_reader reader{&s->picture};
    ui_image_source *source = make_reader(s->ctx, &reader);
    if (!source) return;
    if (w <= INT16_MAX && h <= INT16_MAX && read_into(s->ctx, source, &s->scaled, int32_t(w), int32_t(h)) != 0)
        s->scaled = raster{};
    uiimsd(s->ctx, source);
}


// Where the picture is drawn: the view less its scroll bars; the vertical bar stands at the
// right, or at the left when the items are laid out right to left.
struct area {
    int32_t x, y, width, height;
};
area drawing_area(const viewer_state *s)
{
    ui_view_attrs v{};
    v.mask = UIVA_SIZE;
    uivwg(s->ctx, s->view, &v);
    area a{0, 0, v.width, v.height};
    const bool right_to_left = mmmw_direction(s->ctx) == 2;
    if (s->hbar && !s->window_bars) a.height -= win_system_metric(WIN_METRIC_HSCROLL_HEIGHT);
    if (s->vbar && !s->window_bars) {
        const int32_t bar = win_system_metric(WIN_METRIC_VSCROLL_WIDTH);
        a.width -= bar;
        if (right_to_left) a.x = bar;
    }
    // The palette stands at the left edge, or at the right one under right-to-left layout.
    if (s->palette) {
        a.width -= kPaletteWidth;
        if (!right_to_left) a.x += kPaletteWidth;
    }
    a.width = std::max(a.width, 0);
    a.height = std::max(a.height, 0);
    return a;
}

// Keeps the scroll position inside the picture and puts the bars where the area ends, their
// thumbs the area's share of the zoomed picture.
void place_bars(viewer_state *s)
{
    const area a = drawing_area(s);
    const int32_t w = shown_width(s), h = shown_height(s);
    s->scroll_x = std::clamp(s->scroll_x, 0, std::max(w - a.width, 0));
    s->scroll_y = std::clamp(s->scroll_y, 0, std::max(h - a.height, 0));
    ui_view_attrs v{};
    v.mask = UIVA_SIZE;
    uivwg(s->ctx, s->view, &v);
    auto set = [&](ui_view *bar, int32_t x, int32_t y, int32_t width, int32_t height, int32_t shown, int32_t whole,
                   int32_t at) {
        if (!bar) return;
        if (!s->window_bars) {
            ui_view_attrs place{};
            place.mask = UIVA_POSITION | UIVA_SIZE;
            place.x = int16_t(x);
            place.y = int16_t(y);
            place.width = int16_t(std::max(width, 1));
            place.height = int16_t(std::max(height, 1));
            uivws(s->ctx, bar, &place);
        }
        ui_scrollbar_attrs r{};
        r.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_LINEINCREMENT | UISBA_PAGEINCREMENT;
        r.minimum = 0;
        r.maximum = int16_t(std::clamp(std::max(whole, shown), 1, int32_t(INT16_MAX)));
        r.thumbsize = uint16_t(std::clamp(shown, 1, int32_t(r.maximum)));
        r.thumbvalue = int16_t(std::min(at, r.maximum - int32_t(r.thumbsize)));
        r.lineincrement = 8;
        r.pageincrement = int16_t(std::max(shown, 1));
        uisbs(s->ctx, bar, &r);
    };
    const bool right_to_left = mmmw_direction(s->ctx) == 2;
    const int32_t bar = s->vbar && !s->window_bars ? win_system_metric(WIN_METRIC_VSCROLL_WIDTH) : 0;
    set(s->hbar, a.x, a.height, a.width, v.height - a.height, a.width, w, s->scroll_x);
    set(s->vbar, right_to_left ? 0 : a.x + a.width, 0, bar, a.height, a.height, h, s->scroll_y);
    if (s->palette) {
        ui_view_attrs place{};
        place.mask = UIVA_POSITION | UIVA_SIZE;
        place.x = int16_t(right_to_left ? a.x + a.width : 0);
        place.y = 0;
        place.width = kPaletteWidth;
        place.height = int16_t(std::max<int32_t>(v.height, 1));
        uivws(s->ctx, s->palette, &place);
    }
}

// Draws the scaled picture in the area, centred in each direction in which it is smaller,
// else from its scroll position, cut at the area's edge.
void draw(viewer_state *s)
{
    make_scaled(s);
    if (s->scaled.width <= 0 || s->scaled.height <= 0) return;
    const area a = drawing_area(s);
    const int32_t w = std::min<int32_t>(s->scaled.width - s->scroll_x, a.width);
    const int32_t h = std::min<int32_t>(s->scaled.height - s->scroll_y, a.height);
    if (w <= 0 || h <= 0) return;
    raster_reader reader{&s->scaled};
    ui_image_source *source = make_reader(s->ctx, &reader);
    if (!source) return;
    const ui_image_rect part{int16_t(s->scroll_x), int16_t(s->scroll_y), int16_t(w), int16_t(h)};
    const ui_image_rect shown{int16_t(a.x + (s->scaled.width < a.width ? (a.width - s->scaled.width) / 2 : 0)),
                              int16_t(a.y + (s->scaled.height < a.height ? (a.height - s->scaled.height) / 2 : 0)),
                              int16_t(w), int16_t(h)};
    uioim(s->ctx, source, nullptr, &part, &shown);
    uiimsd(s->ctx, source);
}

// The frame of a rectangle of the picture (its width and height less one, at the zoom), drawn
// in the inverse of the pixels under it so that it shows on any picture.
void draw_frame(viewer_state *s, const ui_image_rect &r)
{
    if (r.width <= 0 || r.height <= 0 || s->scaled.width <= 0) return;
    const area a = drawing_area(s);
    const int32_t ox = a.x + (s->scaled.width < a.width ? (a.width - s->scaled.width) / 2 : -s->scroll_x);
    const int32_t oy = a.y + (s->scaled.height < a.height ? (a.height - s->scaled.height) / 2 : -s->scroll_y);
    const int32_t x0 = int32_t(to_view(s, 0, r.x, s->a.zoom)), y0 = int32_t(to_view(s, 1, r.y, s->a.zoom));
    const int32_t x1 = int32_t(std::min<int64_t>(to_view(s, 0, r.x + r.width, s->a.zoom), s->scaled.width)) - 1;
    const int32_t y1 = int32_t(std::min<int64_t>(to_view(s, 1, r.y + r.height, s->a.zoom), s->scaled.height)) - 1;
    // One side: the zoomed pixels from (fx, fy) over w x h, cut to the area, inverted.
    auto side = [&](int32_t fx, int32_t fy, int32_t w, int32_t h) {
        const int32_t left = std::max(fx, a.x - ox), top = std::max(fy, a.y - oy);
        const int32_t right = std::min(fx + w, a.x + a.width - ox), bottom = std::min(fy + h, a.y + a.height - oy);
        if (right <= left || bottom <= top) return;
        raster line;
        line.width = right - left;
        line.height = bottom - top;
        line.rgb.resize(size_t(line.width) * size_t(line.height) * 3);
        for (int32_t y = 0; y < line.height; ++y)
            for (int32_t x = 0; x < line.width * 3; ++x)
                line.row(y)[x] = uint8_t(~s->scaled.row(top + y)[size_t(left) * 3 + size_t(x)]);
        raster_reader reader{&line};
        ui_image_source *source = make_reader(s->ctx, &reader);
        if (!source) return;
        const ui_image_rect part{0, 0, int16_t(line.width), int16_t(line.height)};
        const ui_image_rect shown{int16_t(ox + left), int16_t(oy + top), int16_t(line.width), int16_t(line.height)};
        uioim(s->ctx, source, nullptr, &part, &shown);
        uiimsd(s->ctx, source);
    };
    if (x1 < x0 || y1 < y0) return;
    side(x0, y0, x1 - x0 + 1, 1);
    if (y1 > y0) side(x0, y1, x1 - x0 + 1, 1);
    if (y1 - y0 > 1) {
        side(x0, y0 + 1, 1, y1 - y0 - 1);
        if (x1 > x0) side(x1, y0 + 1, 1, y1 - y0 - 1);
    }
}

// A zoom keeps the picture's point at the area's centre where it was, in each direction in
// which the zoomed picture is larger than the area (the position before counts as the
// centring offset when the picture fitted); in the others the picture starts at 0.
void keep_centre(viewer_state *s, int32_t from, int32_t to)
{
    const area a = drawing_area(s);
    auto axis = [&](int side, int32_t shown, int32_t scroll) {
        const int32_t before = zoomed(s, side, from), after = zoomed(s, side, to);
        if (after <= shown) return 0;
        const double half = shown / 2.0;
        const double old = before < shown ? (shown - before) / 2 : -scroll;
        const int32_t now = std::clamp(int32_t(half - double(to) / double(from) * (half - old)), shown - after, 0);
        return -now;
    };
    s->scroll_x = axis(0, a.width, s->scroll_x);
    s->scroll_y = axis(1, a.height, s->scroll_y);
}

void redraw(viewer_state *s)
{
    s->scaled_valid = false;
    place_bars(s);
    uivwad(s->ctx, s->view, nullptr);
}

// A scroll bar's callback: the picture follows the thumb, also while it is dragged.
int bar_event(ut_context *, ui_event *event, void *user_data)
{
    auto *s = static_cast<viewer_state *>(user_data);
    if (event->word[0] != UIEV_SCROLL) return 0;
    const int32_t at = int16_t(event->word[5]);
    if (reinterpret_cast<ui_view *>(event->word[1]) == s->hbar)
        s->scroll_x = at;
    else
        s->scroll_y = at;
    place_bars(s);
    uivwad(s->ctx, s->view, nullptr);
    return 0;
}

ui_view *make_bar(viewer_state *s, bool horizontal)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    a.callback = bar_event;
    a.user_data = s;
    a.width = a.height = 1;
    ui_scrollbar_attrs b{};
    b.mask = UISBA_RANGE | UISBA_HORIZONTAL;
    b.minimum = 0;
    b.maximum = 1;
    b.horizontal = horizontal ? 1 : 0;
    ui_view *bar = uisbc(s->ctx, s->view, &a, &b);
    if (bar) uivwmp(s->ctx, bar);
    return bar;
}

bool editable(const viewer_state *s) { return s->a.sink != nullptr; }

// One icon of the palette as a 32 x 32 picture: select a dashed frame, zoom a lens, pan a
// cross of arrows, rotate a turning arc; grey when it cannot be chosen.
raster icon(int32_t which, bool grey)
{
    raster r;
    r.width = r.height = kIcon;
    r.rgb.assign(size_t(kIcon) * kIcon * 3, 0xD4);
    const uint8_t ink = grey ? 0x90 : 0x00;
    auto dot = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < kIcon && y < kIcon) std::memset(r.row(y) + size_t(x) * 3, ink, 3);
    };
    switch (which) {
    case 0:
        for (int32_t i = 6; i <= 25; ++i)
            if ((i / 3) % 2 == 0) dot(i, 6), dot(i, 25), dot(6, i), dot(25, i);
        break;
    case 1:
        for (int32_t y = 0; y < kIcon; ++y)
            for (int32_t x = 0; x < kIcon; ++x) {
                const int32_t d = (x - 13) * (x - 13) + (y - 13) * (y - 13);
                if (d >= 49 && d <= 72) dot(x, y);
            }
        for (int32_t i = 0; i < 8; ++i) dot(19 + i, 19 + i), dot(20 + i, 19 + i), dot(19 + i, 20 + i);
        break;
    case 2:
        for (int32_t i = 4; i <= 27; ++i) dot(i, 16), dot(16, i);
        for (int32_t i = 1; i <= 4; ++i)
            for (int32_t j = -i; j <= i; ++j) dot(4 + i, 16 + j), dot(27 - i, 16 + j), dot(16 + j, 4 + i), dot(16 + j, 27 - i);
        break;
    default:
        for (int32_t y = 0; y < kIcon; ++y)
            for (int32_t x = 0; x < kIcon; ++x) {
                const int32_t d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
                if (d >= 81 && d <= 110 && !(x > 16 && y < 16)) dot(x, y);
            }
        for (int32_t i = 0; i <= 4; ++i)
            for (int32_t j = -i; j <= i; ++j) dot(16 + i, 6 + j);
        break;
    }
    return r;
}

// The palette: the chosen tool's icon inverted while it stays chosen, framed while it is
// chosen for one use only.
void draw_palette(viewer_state *s)
{
    for (int32_t which = 0; which < 4; ++which) {
        raster r = icon(which, which == 3 && !editable(s));
        if (which == s->tool) {
            if (s->one_shot) {
                for (int32_t i = 0; i < kIcon; ++i)
                    for (int32_t y : {0, 1, kIcon - 2, kIcon - 1}) {
                        std::memset(r.row(y) + size_t(i) * 3, 0, 3);
                        std::memset(r.row(i) + size_t(y) * 3, 0, 3);
                    }
            } else {
                for (uint8_t &b : r.rgb) b = uint8_t(~b);
            }
        }
        raster_reader reader{&r};
        ui_image_source *source = make_reader(s->ctx, &reader);
        if (!source) return;
        const ui_image_rect part{0, 0, int16_t(kIcon), int16_t(kIcon)};
        const ui_image_rect shown{1, int16_t(which * kIcon), int16_t(kIcon), int16_t(kIcon)};
        uioim(s->ctx, source, nullptr, &part, &shown);
        uiimsd(s->ctx, source);
    }
}

int palette_event(ut_context *, ui_event *event, void *user_data)
{
    auto *s = static_cast<viewer_state *>(user_data);
    if (event->word[0] == UIEV_EXPOSE) {
        draw_palette(s);
    } else if (event->word[0] == UIEV_BUTTON_DOWN) {
        const int32_t y = int16_t(event->word[3]);
        if (y < 0 || y >= 4 * kIcon) return 0;
        const int32_t which = y / kIcon;
        if (which == 3 && !editable(s)) return 0;
        s->tool = which;
        // A double click, or the select tool, keeps the tool; a single click lends it once.
        s->one_shot = which != 0 && event->word[5] != 2;
        uivwad(s->ctx, s->palette, nullptr);
    }
    return 0;
}

bool show_palette(viewer_state *s, bool shown)
{
    if (!shown) {
        if (s->palette) uivwd(s->ctx, s->palette);
        s->palette = nullptr;
        s->tool = 0;
        s->one_shot = false;
        return true;
    }
    if (s->palette) return true;
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    a.callback = palette_event;
    a.user_data = s;
    a.width = kPaletteWidth;
    a.height = 4 * kIcon;
    ui_drawn_attrs d{};
    s->palette = uidnc(s->ctx, s->view, &a, &d);
    if (!s->palette) return false;
    uivwmp(s->ctx, s->palette);
    return true;
}

// Where the zoomed picture stands in the view: its left and top edge, scrolling included.
void picture_origin(viewer_state *s, int32_t *x, int32_t *y)
{
    const area a = drawing_area(s);
    const int32_t w = shown_width(s), h = shown_height(s);
    *x = a.x + (w < a.width ? (a.width - w) / 2 : -s->scroll_x);
    *y = a.y + (h < a.height ? (a.height - h) / 2 : -s->scroll_y);
}

bool inside_picture(viewer_state *s, int32_t x, int32_t y)
{
    int32_t ox, oy;
    picture_origin(s, &ox, &oy);
    const area a = drawing_area(s);
    return x >= std::max(ox, a.x) && y >= std::max(oy, a.y) && x < std::min(ox + shown_width(s), a.x + a.width) &&
           y < std::min(oy + shown_height(s), a.y + a.height);
}

// The rectangle between the drag's start and a point, in picture pixels, cut to the picture.
// Where a picture pixel is two screen pixels or more (an effective scale of 200 percent) the
// rectangle takes in every pixel it touches: its far edge is rounded up to the next whole one.
ui_image_rect dragged_rect(viewer_state *s, int32_t x, int32_t y)
{
    int32_t ox, oy;
    picture_origin(s, &ox, &oy);
    auto picture_at = [&](int axis, int32_t v, int32_t origin, int32_t size, bool far) {
        const bool snaps = far && s->picture.width > 0 && int64_t(shown_width(s)) * 100 / s->picture.width >= 200;
        return int32_t(std::clamp<int64_t>(to_picture(s, axis, v - origin, snaps), 0, size));
    };
    const int32_t x0 = picture_at(0, std::min(s->drag_x, x), ox, s->picture.width, false);
    const int32_t y0 = picture_at(1, std::min(s->drag_y, y), oy, s->picture.height, false);
    const int32_t x1 = picture_at(0, std::max(s->drag_x, x), ox, s->picture.width, true);
    const int32_t y1 = picture_at(1, std::max(s->drag_y, y), oy, s->picture.height, true);
    return ui_image_rect{int16_t(x0), int16_t(y0), int16_t(x1 - x0), int16_t(y1 - y0)};
}

// An operation that failed inside an event: the owner's callback hears 32778 with the code,
// and the cursor is the default one again; the viewer stays as it was.
void report_failure(viewer_state *s, int32_t code)
{
    if (!code) return;
    ui_event e{};
    e.word[0] = MMIV_EV_FAILED;
    e.word[1] = reinterpret_cast<uintptr_t>(s->view);
    e.word[2] = uintptr_t(uint32_t(code));
    uivrce(s->ctx, s->view, &e);
    mmmw::named_cursor(s->ctx, "default");
}

// The pointer's cursor over the picture: the magnifier for the zoom tool, the hand for pan.
void tool_cursor(viewer_state *s)
{
    if (s->tool == 1 || s->tool == 2) mmmw::named_cursor(s->ctx, s->tool == 1 ? "mmmagcur" : "mmhandcur");
}

void pointer_pressed(viewer_state *s, const ui_event *event)
{
    // Only a press while no other button is held counts.
    if (event->word[7] != event->word[4]) return;
    const int32_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    const bool shift = event->word[6] & UIKY_SHIFT;
    const bool shows = s->picture.width > 0 && s->picture.height > 0;
    if (s->tool == 1 || s->tool == 3) {
        mmiv_attributes a{};
        if (s->tool == 1) {
            a.mask = MMIV_ZOOM;
            a.zoom = zoom_step(s->a.zoom, !shift);
        } else {
            a.mask = MMIV_ROTATION;
            a.rotation = shift ? 270 : 90;
        }
        report_failure(s, mmivs(s->ctx, s->view, &a));
        s->dragging = true;
        return;
    }
    if (shows && !inside_picture(s, x, y)) return;
    const area a = drawing_area(s);
    if (s->tool == 0) {
        s->a.selection = s->rubber = ui_image_rect{};
        uivwad(s->ctx, s->view, nullptr);
    }
    if (s->tool == 0 || shown_width(s) > a.width || shown_height(s) > a.height) {
        s->dragging = true;
        s->moved = false;
        s->drag_x = x;
        s->drag_y = y;
    }
}

void pointer_moved(viewer_state *s, const ui_event *event)
{
    if (!s->dragging || s->tool == 1 || s->tool == 3) return;
    const int32_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    if (s->tool == 0) {
        s->rubber = dragged_rect(s, x, y);
        uivwad(s->ctx, s->view, nullptr);
    } else if (s->tool == 2) {
        s->scroll_x -= x - s->drag_x;
        s->scroll_y -= y - s->drag_y;
        s->drag_x = x;
        s->drag_y = y;
        place_bars(s);
        uivwad(s->ctx, s->view, nullptr);
    }
    s->moved = true;
}

void pointer_released(viewer_state *s, const ui_event *event)
{
    if (event->word[7] != 0 || !s->dragging) return;
    s->dragging = false;
    if (s->tool == 0) {
        const ui_image_rect r = dragged_rect(s, int16_t(event->word[2]), int16_t(event->word[3]));
        if (r.width > 0 && r.height > 0) s->a.selection = r;
        s->rubber = ui_image_rect{};
        uivwad(s->ctx, s->view, nullptr);
        return;
    }
    if (s->one_shot) {
        s->tool = 0;
        s->one_shot = false;
        if (s->palette) uivwad(s->ctx, s->palette, nullptr);
        mmmw::named_cursor(s->ctx, "default");
    }
}

// Once made, a content view takes its window's bars for the directions it scrolls in; a
// window without such a bar, or with a bar of another kind there, is a failure the owner hears.
void connect_window_bars(viewer_state *s)
{
    // A content view hears of its creation from the window as well as from its own making.
    if (std::exchange(s->bars_connected, true)) return;
    ui_window *window = uivwzWindow(s->view);
    auto take = [&](bool horizontal) -> ui_view * {
        ui_view *bar = window ? (horizontal ? uiwngh(s->ctx, window) : uiwngv(s->ctx, window)) : nullptr;
        if (!bar || uivwgc(s->ctx, bar) != uisbvc(s->ctx)) {
            report_failure(s, 14);
            return nullptr;
        }
        ui_scrollbar_attrs b{};
        b.mask = UISBA_SCROLLEE | UISBA_LINEINCREMENT;
        b.scrollee = s->view;
        b.lineincrement = 8;
        return uisbs(s->ctx, bar, &b) == 0 ? bar : nullptr;
    };
    if (s->bar_mode == 1 || s->bar_mode == 3) s->hbar = take(true);
    if (s->bar_mode == 2 || s->bar_mode == 3) s->vbar = take(false);
    if (s->hbar && mmmw_direction(s->ctx) == 2) s->scroll_x = INT32_MAX;
    redraw(s);
}

// The window's bars tell their scrollee where their thumb went.
void window_bar_scrolled(viewer_state *s, const ui_event *event)
{
    const int32_t at = int16_t(event->word[5]);
    if (event->word[2])
        s->scroll_x = at;
    else
        s->scroll_y = at;
    place_bars(s);
    uivwad(s->ctx, s->view, nullptr);
}

// The window's bars outlive their content view only while the window goes down; until then
// they must not scroll a view that is gone.
void release_window_bars(viewer_state *s)
{
    ui_scrollbar_attrs b{};
    b.mask = UISBA_SCROLLEE;
    b.scrollee = nullptr;
    for (ui_view *bar : {s->hbar, s->vbar})
        if (bar) uisbs(s->ctx, bar, &b);
    s->hbar = s->vbar = nullptr;
}

// A cut, copy, paste or clear from the window's Edit menu: the owner may hold back a cut,
// paste or clear (a picture it must not lose), and a refusal reaches it as a failure, since
// nobody else hears the menu command's result.
void menu_edit(viewer_state *s, uintptr_t command)
{
    if (command != UIEV_EDIT_COPY) {
        ui_event ask{};
        ask.word[0] = MMIV_EV_EDIT_ASKED;
        ask.word[1] = reinterpret_cast<uintptr_t>(s->view);
        ask.word[2] = 1;
        uivrce(s->ctx, s->view, &ask);
        if (ask.word[2] != 1) return;
    }
    int32_t status = 0;
    switch (command) {
    case UIEV_EDIT_CUT: status = mmivct(s->ctx, s->view); break;
    case UIEV_EDIT_COPY: status = mmivcp(s->ctx, s->view); break;
    case UIEV_EDIT_PASTE: status = mmivps(s->ctx, s->view); break;
    default: status = mmivcl(s->ctx, s->view); break;
    }
    report_failure(s, status);
}

// The class's event entry: the viewer draws and zooms, then every event goes on to the
// callback of the view's attributes (the owner's).
int event_entry(ut_context *ctx, ui_view *view, void *instance, ui_event *event)
{
    auto *s = static_cast<viewer_state *>(instance);
    if (!s) return uivrce(ctx, view, event);
    if (event->word[0] == UIEV_FOCUS_IN) tool_cursor(s);
    if (event->word[0] == UIEV_FOCUS_OUT && s->tool != 0) mmmw::named_cursor(ctx, "default");
    if (event->word[0] == UIEV_EXPOSE) {
        draw(s);
        draw_frame(s, s->dragging && s->tool == 0 ? s->rubber : s->a.selection);
    }
    if (event->word[0] == UIEV_RESIZE) redraw(s);
    if (event->word[0] == UIEV_BUTTON_DOWN) pointer_pressed(s, event);
    if (event->word[0] == UIEV_MOTION) pointer_moved(s, event);
    if (event->word[0] == UIEV_BUTTON_UP) pointer_released(s, event);
    // With the focus, the window's Edit menu and its selection are the viewer's.
    if (event->word[0] == UIEV_FOCUS_PATH_IN) {
        uitgta(ctx, view);
        uiseta(ctx, view);
    }
    if (event->word[0] >= UIEV_EDIT_CUT && event->word[0] <= UIEV_EDIT_CLEAR) menu_edit(s, event->word[0]);
    if (s->window_bars && event->word[0] == UIEV_CREATED) connect_window_bars(s);
    if (s->window_bars && event->word[0] == UIEV_SCROLL && event->word[1] == reinterpret_cast<uintptr_t>(view))
        window_bar_scrolled(s, event);
    if (event->word[0] == UIEV_KEY && (event->word[4] == '+' || event->word[4] == '-')) {
        mmiv_attributes z{};
        z.mask = MMIV_ZOOM;
        z.zoom = zoom_step(s->a.zoom, event->word[4] == '+');
        report_failure(s, mmivs(ctx, s->view, &z));
    }
    if (s->window_bars && event->word[0] == UIEV_DESTROY) release_window_bars(s);
    const int status = uivrce(ctx, view, event);
    if (event->word[0] == UIEV_DESTROY) delete s;
    return status;
}

int set_entry(ut_context *ctx, ui_view *view, void *, void *attrs)
{
    return uivrs(ctx, view, static_cast<ui_view_attrs *>(attrs));
}

int get_entry(ut_context *ctx, ui_view *view, void *, void *attrs)
{
    return uivrg(ctx, view, static_cast<ui_view_attrs *>(attrs));
}

// The create entry: the instance, the generic view, then the image attributes given.
ui_view *create_entry(ut_context *ctx, ui_view_class *view_class, ui_view *parent, void *view_attrs, void *data, int role)
{
    auto *s = new (std::nothrow) viewer_state;
    if (!s) return nullptr;
    s->ctx = ctx;
    s->a.zoom = 100;
    s->a.colour_mode = 1;
    s->a.colour_share = 75;
    s->a.own_resolution = 1;
    const ui_view_attrs generic = view_attrs ? *static_cast<ui_view_attrs *>(view_attrs) : ui_view_attrs{};
    s->view = uivrc(ctx, view_class, s, parent, &generic);
    if (!s->view) {
        delete s;
        return nullptr;
    }
    s->creating = true;
    const auto *given = static_cast<const mmiv_attributes *>(data);
    const int32_t status = given ? mmivs(ctx, s->view, given) : 0;
    s->creating = false;
    if (status == 2) {
        uivwd(ctx, s->view);
        return nullptr;
    }
    const int32_t mode = given && (given->mask & MMIV_QUALITY) ? given->quality : 0;
    s->bar_mode = mode;
    // The window's content is made under its own view before the window holds it.
    ui_window *window = uivwzWindow(parent);
    s->window_bars = role == 1 || (window && !uiwnzContentView(window) && !uivwzParent(parent));
    if (!s->window_bars && (mode == 1 || mode == 3)) s->hbar = make_bar(s, true);
    if (!s->window_bars && (mode == 2 || mode == 3)) s->vbar = make_bar(s, false);
    if (given && (given->mask & MMIV_PALETTE)) s->a.palette = given->palette;
    if ((!s->window_bars && (((mode == 1 || mode == 3) && !s->hbar) || ((mode == 2 || mode == 3) && !s->vbar))) ||
        !show_palette(s, s->a.palette == 1)) {
        uivwd(ctx, s->view);
        return nullptr;
    }
    // Without a size of its own the viewer takes the zoomed picture's (10 x 10 without one) and
    // its bars' room.
    if (!view_attrs || !(static_cast<ui_view_attrs *>(view_attrs)->mask & 0x10)) {
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        const bool shown = s->picture.width > 0 && s->picture.height > 0;
        int32_t w = shown ? shown_width(s) : 10, h = shown ? shown_height(s) : 10;
        if (s->hbar) h += win_system_metric(WIN_METRIC_HSCROLL_HEIGHT);
        if (s->vbar) w += win_system_metric(WIN_METRIC_VSCROLL_WIDTH);
        if (s->palette) w += kPaletteWidth, h = std::max(h, 130);
        size.width = int16_t(std::min<int32_t>(w, INT16_MAX));
        size.height = int16_t(std::min<int32_t>(h, INT16_MAX));
        uivws(ctx, s->view, &size);
    }
    // Under right-to-left layout a picture wider than the area shows its right edge first.
    if (s->hbar && mmmw_direction(ctx) == 2) s->scroll_x = INT32_MAX;
    place_bars(s);
    return s->view;
}

// The colours a picture is shown in on a screen with a colour map: mode 2 the window system's
// default palette, mode 3 the window's own; a two-colour picture needs only black and white,
// any other has its colours reduced into what the colour share leaves of the map. Mode 1 shows
// it in the window's palette as it is.
void colour_setup(viewer_state *s)
{
    const int32_t mode = s->a.colour_mode;
    if ((mode != 2 && mode != 3) || s->picture.width <= 0 || s->picture.height <= 0) return;
    ui_palette *palette = uiwngp(s->ctx, mode == 2 ? nullptr : uivwzWindow(s->view));
    if (!palette) return;
    ui_surface_info info{};
    info.mask = UISFI_COLOUR_CLASS | UISFI_COLOURS;
    if (uisfg(s->ctx, uigrgsu(s->ctx), &info) != 0 || info.colour_class == 3 || info.colours == 0) return;
    auto allocate = [&](uint16_t r, uint16_t g, uint16_t b, int32_t kind, int32_t *index) {
        ui_colour c{};
        c.mask = UICLA_KIND | UICLA_RGB;
        c.kind = kind;
        c.red = r;
        c.green = g;
        c.blue = b;
        return uicoad(s->ctx, palette, &c, index);
    };
    if (s->bilevel) {
        allocate(0, 0, 0, 1, nullptr);
        allocate(65535, 65535, 65535, 1, nullptr);
        return;
    }
    if (mode == 3) {
        int32_t index = -1;
        if (allocate(0, 0, 0, 3, &index) != 0) return;
        uicore(s->ctx, palette, index);
    }
    const int32_t cells = info.colour_class == 1 ? info.colours * 4 : info.colours;
    const int32_t used = uicpgs(s->ctx, palette);
    const int32_t want = s->a.colour_share * cells / 100 - used;
    if (want <= 0 || cells <= used) return;
    // The image library reduces to a percentage of the screen's cells, which rounds: the
    // colours are made in a palette of their own, the most frequent first, and as many as are
    // wanted go into the one shown with (a colour cube is asked for no more than fits).
    raster_reader reader{&s->picture};
    ui_image_source *source = make_reader(s->ctx, &reader);
    if (!source) return;
    const int64_t share = int64_t(want) * 100;
    ui_palette *reduced = nullptr;
    mmclnct(s->ctx, source, s->a.reduction,
            &reduced, int32_t(s->a.reduction == 0 ? share / cells : (share + cells - 1) / cells));
    uiimsd(s->ctx, source);
    if (!reduced) return;
    const int32_t n = std::min(uicpgs(s->ctx, reduced), want);
    for (int32_t i = 0; i < n; ++i) {
        ui_colour c{};
        c.mask = UICLA_RGB;
        if (uicofx(s->ctx, reduced, i, &c) != 0 || allocate(c.red, c.green, c.blue, 1, nullptr) != 0) break;
    }
    uicpd(s->ctx, reduced);
}

bool has_selection(const viewer_state *s) { return s->a.selection.width > 0 && s->a.selection.height > 0; }

// The selection cut to the picture.
ui_image_rect selection_in_picture(const viewer_state *s)
{
    ui_image_rect r = s->a.selection;
    const int32_t x = std::clamp<int32_t>(r.x, 0, s->picture.width), y = std::clamp<int32_t>(r.y, 0, s->picture.height);
    const int32_t right = std::clamp<int32_t>(int32_t(r.x) + r.width, x, s->picture.width);
    const int32_t bottom = std::clamp<int32_t>(int32_t(r.y) + r.height, y, s->picture.height);
    return ui_image_rect{int16_t(x), int16_t(y), int16_t(right - x), int16_t(bottom - y)};
}

// The picture as it is before a change, while undo is enabled: one level.
void keep_for_undo(viewer_state *s)
{
    if (!s->a.undo) return;
    s->undo = s->picture;
    s->undo_available = true;
}

// The picture turned clockwise by degrees (0 < degrees < 360) into a raster that holds it
// whole. Quarter turns move pixels exactly; other angles take, for each pixel of the result,
// the picture's pixel under its centre, and leave white where there is none.
bool rotated(const raster &in, int32_t degrees, raster *out)
{
    const int32_t w = in.width, h = in.height;
    if (degrees % 90 == 0) {
        const int32_t turns = degrees / 90;
        out->width = turns == 2 ? w : h;
        out->height = turns == 2 ? h : w;
    } else {
        const double a = degrees * 3.14159265358979323846 / 180.0, c = std::abs(std::cos(a)), n = std::abs(std::sin(a));
        out->width = int32_t(std::ceil(w * c + h * n - 1e-9));
        out->height = int32_t(std::ceil(w * n + h * c - 1e-9));
    }
    if (out->width > INT16_MAX || out->height > INT16_MAX) return false;
    try {
        out->rgb.assign(size_t(out->width) * size_t(out->height) * 3, 0xFF);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), n = std::sin(a);
    for (int32_t y = 0; y < out->height; ++y)
        for (int32_t x = 0; x < out->width; ++x) {
            int32_t sx, sy;
            switch (degrees) {
            case 90: sx = y, sy = h - 1 - x; break;
            case 180: sx = w - 1 - x, sy = h - 1 - y; break;
            case 270: sx = w - 1 - y, sy = x; break;
            default: {
                // Back from the result's pixel centre, about both centres, to the picture.
                const double dx = x + 0.5 - out->width / 2.0, dy = y + 0.5 - out->height / 2.0;
                sx = int32_t(std::floor(dx * c + dy * n + w / 2.0));
                sy = int32_t(std::floor(-dx * n + dy * c + h / 2.0));
            }
            }
            if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
            std::memcpy(out->row(y) + size_t(x) * 3, in.row(sy) + size_t(sx) * 3, 3);
        }
    return true;
}

// The raster cut, or widened with white, to a size around its centre.
bool recentred(raster *r, int32_t width, int32_t height)
{
    raster out;
    out.width = width;
    out.height = height;
    try {
        out.rgb.assign(size_t(width) * size_t(height) * 3, 0xFF);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const int32_t dx = (r->width - width) / 2, dy = (r->height - height) / 2;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t from = y + dy;
        if (from < 0 || from >= r->height) continue;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t at = x + dx;
            if (at >= 0 && at < r->width) std::memcpy(out.row(y) + size_t(x) * 3, r->row(from) + size_t(at) * 3, 3);
        }
    }
    *r = std::move(out);
    return true;
}

int32_t copy_selection(viewer_state *s)
{
    const ui_image_rect part = selection_in_picture(s);
    if (part.width <= 0 || part.height <= 0) return 1;
    raster_reader reader{&s->picture};
    ui_image_source *source = make_reader(s->ctx, &reader);
    if (!source) return 1;
    int32_t status = 1;
    if (uiclop(s->ctx, nullptr) == 0) {
        uiclcr(s->ctx);
        if (ui_image_sink *clip = uiimckc(s->ctx)) {
            // Shown at its own resolution, the copy takes the size the screen shows it at
            // (the zoom left out).
            const ui_image_rect to{0, 0, int16_t(std::clamp<int64_t>(to_view(s, 0, part.width, 100), 1, INT16_MAX)),
                                   int16_t(std::clamp<int64_t>(to_view(s, 1, part.height, 100), 1, INT16_MAX))};
            const bool scaled = to.width != part.width || to.height != part.height;
            status = uiimcp(s->ctx, clip, source, nullptr, &part, scaled ? &to : nullptr) != 0 ? 1 : 0;
            uiimkd(s->ctx, clip);
        }
        uiclcl(s->ctx);
    }
    uiimsd(s->ctx, source);
    return status;
}

} // namespace

extern "C" {

int32_t mmivst(ut_context *ctx)
{
    if (!ctx) return 1;
    if (viewer_class(ctx)) return 0;
    // Without its own cursors the viewer shows the default one for every tool.
    mmmw::register_cursors();
    ui_class_attrs attrs{};
    attrs.mask = UIVCA_NAME | UIVCA_CREATE | UIVCA_SET | UIVCA_GET | UIVCA_EVENT;
    attrs.name = ui_string{const_cast<char *>(kClassName), -1, 0};
    attrs.create = create_entry;
    attrs.set = set_entry;
    attrs.get = get_entry;
    attrs.event = event_entry;
    return uivcc(ctx, &attrs) ? 0 : 1;
}

void mmivsd(ut_context *ctx)
{
    if (ui_view_class *c = ctx ? viewer_class(ctx) : nullptr) uivcd(ctx, c);
}

ui_view *mmivc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const mmiv_attributes *attributes)
{
    if (!ctx || !parent || mmivst(ctx) != 0) return nullptr;
    return uivwc(ctx, viewer_class(ctx), parent, view_attrs, const_cast<mmiv_attributes *>(attributes));
}

void mmivd(ut_context *ctx, ui_view *viewer)
{
    // The destroy event frees the state.
    if (state_of(ctx, viewer)) uivwd(ctx, viewer);
}

int32_t mmivs(ut_context *ctx, ui_view *viewer, const mmiv_attributes *attributes)
{
    viewer_state *s = state_of(ctx, viewer);
    if (!s || !attributes) return 1;
    const mmiv_attributes &in = *attributes;
    // The scroll mode and the colour set-up are the creation's: changed later, nothing is.
    if (!s->creating && (in.mask & (MMIV_QUALITY | MMIV_COLOUR_MODE | MMIV_REDUCTION | MMIV_COLOUR_SHARE))) return 4;
    int32_t status = 0;
    bool changed = false;
    if (in.mask & MMIV_QUALITY) s->a.quality = in.quality;
    if (in.mask & MMIV_HIGH_QUALITY) s->a.high_quality = in.high_quality;
    if (in.mask & MMIV_SECOND_SETTING) s->a.second_setting = in.second_setting;
    if (in.mask & MMIV_COLOUR_MODE) s->a.colour_mode = in.colour_mode;
    if (in.mask & MMIV_REDUCTION) s->a.reduction = in.reduction;
    if (in.mask & MMIV_COLOUR_SHARE) s->a.colour_share = in.colour_share;
    if ((in.mask & MMIV_OWN_RESOLUTION) && in.own_resolution != s->a.own_resolution) {
        s->a.own_resolution = in.own_resolution;
        take_resolution(s);
        s->a.selection = ui_image_rect{};
        changed = true;
    }
    if (in.mask & MMIV_SINK) s->a.sink = in.sink;
    if (in.mask & MMIV_KEEP_SIZE) s->a.keep_size = in.keep_size;
    if (in.mask & MMIV_UNDO) {
        s->a.undo = in.undo;
        if (!in.undo) s->undo = raster{}, s->undo_available = false;
    }
    if (in.mask & MMIV_SOURCE) {
        s->a.source = in.source;
        s->a.changed = 0;
        const int32_t width = s->picture.width, height = s->picture.height;
        s->picture = raster{};
        s->undo = raster{};
        s->undo_available = false;
        s->resolution[0] = s->resolution[1] = s->resolution[2] = 0;
        s->bilevel = false;
        if (in.source) {
            ui_image_format f{};
            f.mask = UI_IMF_KIND;
            if (uiimst(ctx, in.source, &f) == 0) s->bilevel = f.kind == UI_IM_BILEVEL;
            uiimsn(ctx, in.source);
        }
        if (in.source && read_into(ctx, in.source, &s->picture, 0, 0, s->resolution) != 0) {
            s->picture = raster{};
            status = 2;
        }
        if (status == 0) colour_setup(s);
        take_resolution(s);
        if (s->picture.width != width || s->picture.height != height) s->a.selection = ui_image_rect{};
        s->scroll_x = s->hbar && mmmw_direction(ctx) == 2 ? INT32_MAX : 0;
        s->scroll_y = 0;
        changed = true;
    }
    if ((in.mask & MMIV_ZOOM) && clamp_zoom(in.zoom) != s->a.zoom) {
        keep_centre(s, s->a.zoom, clamp_zoom(in.zoom));
        s->a.zoom = clamp_zoom(in.zoom);
        changed = true;
    }
    if (in.mask & MMIV_SELECTION) {
        s->a.selection = in.selection;
        s->a.selection = selection_in_picture(s);
        uivwad(ctx, s->view, nullptr);
    }
    if ((in.mask & MMIV_PALETTE) && !s->creating) {
        s->a.palette = in.palette;
        if (!show_palette(s, in.palette == 1)) status = 12;
        changed = true;
    }
    if (in.mask & MMIV_ROTATION) {
        const int32_t degrees = ((in.rotation % 360) + 360) % 360;
        if (!s->a.sink) {
            status = 103;
        } else if (degrees != 0 && s->picture.width > 0 && s->picture.height > 0) {
            raster turned;
            if (!rotated(s->picture, degrees, &turned) ||
                (s->a.keep_size && degrees % 180 == 90 && !recentred(&turned, s->picture.width, s->picture.height))) {
                status = 12;
            } else {
                keep_for_undo(s);
                if (turned.width != s->picture.width || turned.height != s->picture.height)
                    s->a.selection = ui_image_rect{};
                s->picture = std::move(turned);
                s->a.changed = 1;
                changed = true;
            }
        }
    }
    if (changed) redraw(s);
    return status;
}

int32_t mmivg(ut_context *ctx, ui_view *viewer, mmiv_attributes *attributes)
{
    viewer_state *s = state_of(ctx, viewer);
    if (!s || !attributes) return 1;
    const uint32_t mask = attributes->mask;
    const int16_t rotation = attributes->rotation;
    *attributes = s->a;
    attributes->mask = mask;
    attributes->rotation = rotation;
    attributes->picture_width = int16_t(s->picture.width);
    attributes->picture_height = int16_t(s->picture.height);
    return 0;
}

int32_t mmivkn(ut_context *ctx, ui_view *viewer)
{
    viewer_state *s = state_of(ctx, viewer);
    if (!s || !s->a.sink || s->picture.width <= 0 || s->picture.height <= 0) return 1;
    raster_reader reader{&s->picture};
    ui_image_source *source = make_reader(ctx, &reader);
    if (!source) return 1;
    const int st = uiimcp(ctx, s->a.sink, source, nullptr, nullptr, nullptr);
    uiimsd(ctx, source);
    return st != 0 ? 1 : 0;
}

int32_t mmivsa(ut_context *ctx, ui_view *viewer)
{
    viewer_state *s = state_of(ctx, viewer);
    if (!s || s->picture.width <= 0) return 1;
    s->a.selection = ui_image_rect{0, 0, int16_t(s->picture.width), int16_t(s->picture.height)};
    uivwad(ctx, s->view, nullptr);
    return 0;
}

int32_t mmivcp(ut_context *ctx, ui_view *viewer)
{
    viewer_state *s = state_of(ctx, viewer);
    if (!s) return 1;
    if (!has_selection(s)) return 103;
    return copy_selection(s);
}

int32_t mmivcl(ut_context *ctx, ui_view *viewer)
{
    viewer_state *s = state_of(ctx, viewer);
    if (!s) return 1;
    if (!has_selection(s)) return 103;
    keep_for_undo(s);
    // What was cleared is white.
    const ui_image_rect part = selection_in_picture(s);
    for (int32_t y = part.y; y < part.y + part.height; ++y)
        std::memset(s->picture.row(y) + size_t(part.x) * 3, 0xFF, size_t(part.width) * 3);
    s->a.changed = 1;
    redraw(s);
    return 0;
}

int32_t mmivct(ut_context *ctx, ui_view *viewer)
{
    viewer_state *s = state_of(ctx, viewer);
    if (!s) return 1;
    if (!has_selection(s)) return 103;
    if (copy_selection(s) != 0) return 1;
    return mmivcl(ctx, viewer);
}

int32_t mmivps(ut_context *ctx, ui_view *viewer)
{
    viewer_state *s = state_of(ctx, viewer);
    if (!s) return 1;
    const bool shows_picture = s->picture.width > 0 && s->picture.height > 0;
    // A picture takes the clipboard's at its selection's corner: without one there is no place.
    if (shows_picture && !has_selection(s)) return 103;
    raster pasted;
    int32_t status = 1;
    if (uiclop(ctx, nullptr) == 0) {
        if (uiimcla(ctx) == 1) {
            if (ui_image_source *clip = uiimcsc(ctx)) {
                status = read_into(ctx, clip, &pasted);
                uiimsd(ctx, clip);
            }
        }
        uiclcl(ctx);
    }
    if (status != 0 || pasted.width <= 0 || pasted.height <= 0) return 1;
    // Into a picture shown at its own resolution the pasted one, in screen pixels, comes at the
    // picture's (the zoom left out).
    const int64_t w = std::max<int64_t>(1, to_picture_at(s, 0, pasted.width)), h = std::max<int64_t>(1, to_picture_at(s, 1, pasted.height));
    if (shows_picture && (w != pasted.width || h != pasted.height) && w <= INT16_MAX && h <= INT16_MAX) {
        raster_reader reader{&pasted};
        ui_image_source *from = make_reader(ctx, &reader);
        raster resized;
        if (!from || read_into(ctx, from, &resized, int32_t(w), int32_t(h)) != 0) {
            if (from) uiimsd(ctx, from);
            return 1;
        }
        uiimsd(ctx, from);
        pasted = std::move(resized);
    }
    if (!shows_picture) {
        // An empty viewer takes the pasted picture as it is.
        s->picture = std::move(pasted);
    } else {
        keep_for_undo(s);
        // The pasted picture goes to the selection's corner, cut at the picture's edges.
        const ui_image_rect at = selection_in_picture(s);
        const int32_t w = std::min(pasted.width, s->picture.width - at.x);
        const int32_t h = std::min(pasted.height, s->picture.height - at.y);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(s->picture.row(at.y + y) + size_t(at.x) * 3, pasted.row(y), size_t(std::max(w, 0)) * 3);
    }
    s->a.changed = 1;
    redraw(s);
    return 0;
}

int32_t mmivun(ut_context *ctx, ui_view *viewer)
{
    viewer_state *s = state_of(ctx, viewer);
    if (!s) return 1;
    if (!s->a.undo) return 103;
    if (!s->undo_available) return 0;
    std::swap(s->picture, s->undo);
    s->undo = raster{};
    s->undo_available = false;
    redraw(s);
    return 0;
}

void mmivf(ut_context *, mmiv_attributes *) {}

uint32_t mmivu(ut_context *ctx, ui_view_attrs *view_attributes) { return uivru(ctx, view_attributes); }

int32_t mmiv_pixel(ut_context *ctx, ui_view *viewer, int32_t x, int32_t y)
{
    viewer_state *s = state_of(ctx, viewer);
    if (!s || x < 0 || y < 0 || x >= s->picture.width || y >= s->picture.height) return -1;
    const uint8_t *p = s->picture.row(y) + size_t(x) * 3;
    return int32_t(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
}

} // extern "C"
