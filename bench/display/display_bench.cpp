// Times full repaints of a 1280 x 800 window on an X server (an Xvfb of the benchmark's own):
// through the window system (drawn in the window's raster, changed rows put through shared
// memory) against the same drawing made straight on a cairo XCB surface of a window that
// size. Each repaint ends with a round trip, so it is on the server when timed. Ends with
// "ratio cairo-xcb: X" (cairo XCB's time / ours).
#include "bench_ratio.h"
#include "win.h"
#include "win_dc.h"
#include "win_font.h"
#include "xvfb_server.h"

#include <benchmark/benchmark.h>
#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Two benchmarks repaint one picture, and main reports how their times compare. main starts the
// server and sets DISPLAY before either side connects, then makes the font that draw_ours reads
// through g_font. Each benchmark builds its window in a function static on first use, ahead of its
// timed loop. On our side a repaint travels from win_invalidate through the message loop to
// painter, which calls draw_ours; on cairo's side the loop draws directly. The two drawings must
// stay in step, since a figure changed in one alone skews the ratio.
constexpr int kWidth = 1280, kHeight = 800;
constexpr int kRepaints = 500;

// The picture, in the window system's drawing: a fill, 60 lines and 30 lines of text.
win_font *g_font = nullptr;
// Stepped before each repaint and read by draw_ours, where its lowest bit picks the background, so
// consecutive repaints differ.
int g_frame = 0;

void draw_ours(win_dc *dc)
{
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x000000);
    // Colours hold red in the low byte: 0xFFF0E0 is red 0xE0, green 0xF0 and blue 0xFF, which
    // cairo's side writes as 0.88, 0.94, 1.0.
    win_dc_set_brush_solid(dc, (g_frame & 1) ? 0xF0F0F0 : 0xFFF0E0);
    win_dc_rectangle(dc, 0, 0, kWidth, kHeight);
    win_dc_set_brush_solid(dc, 0x2040C0);
    for (int i = 0; i < 10; ++i)
        win_dc_rectangle(dc, 20 + i * 120, 20, 120 + i * 120, 80);
    win_dc_set_pen(dc, WIN_PS_SOLID, 2, 0x008000);
    for (int i = 0; i < 60; ++i) {
        win_dc_move_to(dc, 0, 100 + i * 10);
        win_dc_line_to(dc, kWidth - 1, 100 + i * 10 + (i % 7) * 3);
    }
    static const char line[] = "Quarterly totals by region, with the running sum of each column";
    uint32_t codes[sizeof line];
    // Stops short of the terminating zero, so the last slot of codes stays unset and the count
    // passed on is sizeof line - 1.
    for (size_t i = 0; i + 1 < sizeof line; ++i)
        codes[i] = uint8_t(line[i]);
    win_dc_set_text_colour(dc, 0x101010);
    win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
    for (int i = 0; i < 30; ++i)
        win_dc_text_out(dc, g_font, 30, 110 + i * 22, codes, sizeof line - 1, 0);
}

intptr_t painter(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message != WIN_PAINT)
        return win_default_proc(window, message, wparam, lparam);
    win_paint paint;
    if (win_dc *dc = win_begin_paint(window, &paint)) {
        draw_ours(dc);
        win_end_paint(window, &paint);
    }
    return 0;
}

void BM_WindowSystemRepaint(benchmark::State &state)
{
    static win_window *window = [] {
        win_register_class("bench", painter);
        win_window *w = win_create("bench", "bench", 0, 0, 0, kWidth, kHeight, nullptr);
        win_show(w, 1);
        return w;
    }();
    for (auto _ : state) {
        ++g_frame;
        win_invalidate(window);
        win_msg msg;
        // Runs until the queue is empty, so the paint caused by win_invalidate happens inside
        // win_dispatch, before the flush below.
        while (win_peek(&msg, 0, 0, 1))
            win_dispatch(&msg);
        if (!win_display_flush())
            state.SkipWithError("no display");
    }
}

// The same picture with cairo on the server's own surface.
struct peer_window {
    xcb_connection_t *c;
    cairo_surface_t *surface;
};

// One connection and surface for every repetition: cairo keeps its device per connection.
const peer_window &peer()
{
    static const peer_window made = [] {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_window_t window = xcb_generate_id(c);
        // With no background pixmap the server clears nothing when the window is mapped, so the
        // pixels come from cairo's drawing.
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, kWidth, kHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP, values);
        xcb_map_window(c, window);
        // cairo wants the visual's description, while the screen gives only its id, so the depths
        // are searched for the entry with the root's id.
        xcb_visualtype_t *visual = nullptr;
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen->root_visual)
                    visual = v.data;
        return peer_window{c, cairo_xcb_surface_create(c, window, visual, kWidth, kHeight)};
    }();
    return made;
}

void BM_CairoXcbRepaint(benchmark::State &state)
{
    xcb_connection_t *c = peer().c;
    cairo_surface_t *surface = peer().surface;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        cairo_t *cr = cairo_create(surface);
        // Applies to fills and strokes; cairo takes text antialiasing from the font options
        // instead.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        if (frame & 1)
            cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
        else
            cairo_set_source_rgb(cr, 0.88, 0.94, 1.0);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.75, 0.25, 0.125);
        // The ten boxes gather in one path and are filled by a single call. Width 100 and height
        // 60 match the corners in draw_ours: for i = 1, x runs from 140 to 240.
        for (int i = 0; i < 10; ++i)
            cairo_rectangle(cr, 20 + i * 120, 20, 100, 60);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0.5, 0);
        cairo_set_line_width(cr, 2);
        for (int i = 0; i < 60; ++i) {
            cairo_move_to(cr, 0, 100 + i * 10);
            cairo_line_to(cr, kWidth - 1, 100 + i * 10 + (i % 7) * 3);
        }
        cairo_stroke(cr);
        cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 16);
        cairo_set_source_rgb(cr, 0.06, 0.06, 0.06);
        for (int i = 0; i < 30; ++i) {
            cairo_move_to(cr, 30, 110 + i * 22);
            cairo_show_text(cr, "Quarterly totals by region, with the running sum of each column");
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        // The server handles a connection's requests in order, so this reply arrives only after
        // the drawing sent before it. xcb allocates the reply with malloc, hence the free.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

BENCHMARK(BM_WindowSystemRepaint)->Iterations(kRepaints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoXcbRepaint)->Iterations(kRepaints)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    TestDisplay server = start_test_display();
    if (!server.error.empty()) {
        std::fprintf(stderr, "bench_display: %s\n", server.error.c_str());
        return 1;
    }
    setenv("DISPLAY", server.name.c_str(), 1);
    setenv("WIN_DISPLAY", "x11", 1);
    win_logfont lf{};
    lf.height = -16;
    std::snprintf(lf.face, sizeof lf.face, "Liberation Sans");
    g_font = win_font_create(&lf, 96);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These strings must equal the registered function names, the peer's first and ours second.
    reporter.ratio("cairo-xcb", "BM_CairoXcbRepaint", "BM_WindowSystemRepaint");
    win_font_destroy(g_font);
    stop_test_display(server);
    return 0;
}
