// Times 20,000 lines of interpreter output written into the console of a shown interpreter
// window (deuiwmessage, the pane at its default line limit, each line painted by the update
// event it raises before the next is written), against the same lines appended at the end of a
// GtkTextView in a shown window of the same size whose buffer is kept to the same number of
// lines, scrolled to its end and drawn after each line (gtk_widget_draw), both on the
// benchmark's own Xvfb in the same run. Ends with "ratio gtk-textview: X" (GtkTextView's time /
// ours), after the cost of the console's last 5,000 lines against its first 5,000.
#include "bench_ratio.h"
#include "deu.h"
#include "kolvane_controls.h"
#include "win.h"
#include "xvfb_server.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 20000, kSlice = 5000;
int g_width = 640, g_height = 480;
uint32_t g_line_limit = 100;
std::vector<std::string> g_lines;
std::vector<double> g_first, g_last;  // milliseconds of the console's first and last slices

using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The environment as the stand-alone program makes it: a toolkit on the display, a session of
// the program model, a UI context with the environment's resource file, and its modeless
// interpreter window shown.
struct Environment {
    ut_context *t = nullptr;
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    deu_context *ui = nullptr;
    ui_window *window = nullptr;
    ui_view *console = nullptr;

    Environment()
    {
        t = utcnc();
        ssuiapst(0x400000, 0, 1);
        uiapst(t, nullptr);
        ui_ws_attrs ws{};
        ws.mask = 0x10;
        ws.single_document = 1;
        uiwsst(t, &ws);
        c = caxcreate(nullptr);
        static const uint8_t image[] = "STANDARD specification";
        const depbu_descriptor standard{0x2D, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, image, 0, 1, 0};
        depcx_request s{};
        s.mask0 = 0x4;
        s.builtins = &standard;
        s.builtin_count = 1;
        session = depcxcreate(c, &s);
        c->rem_context = t;
        deucx_request r{};
        r.mask = 0x1;
        r.session = session;
        ui = session ? deucxcreate(c, &r) : nullptr;
        window = ui ? deuiwopen(ui, nullptr) : nullptr;
        deuiw_request g{};
        g.mask = 0x1;
        if (window && deuiwget(t, window, &g) == 0)
            console = g.command_pane;
        deuip_request limit{};
        limit.mask = 0x20;
        if (console && deuipget(t, console, &limit) == 0)
            g_line_limit = limit.line_limit;
        ui_window_attrs size{};
        size.mask = UIWA_SIZE;
        if (window && uiwng(t, window, &size) == 0 && size.width > 0) {
            g_width = size.width;
            g_height = size.height;
        }
        pump();
    }
    ~Environment()
    {
        if (window)
            deuiwdestroy(t, window);
        pump();
        if (ui)
            deucxdestroy(ui);
        c->rem_context = nullptr;
        if (session)
            depcxdestroy(session);
        caxdestroy(c);
        uiwssh(t);
        uiapsh(t);
        utcnd(t);
    }
    void pump()
    {
        int quit = 0;
        uiwsrnb(t, &quit);
        win_display_flush();
    }
};

Environment *g_env = nullptr;

void BM_Console(benchmark::State &state)
{
    Environment &e = *g_env;
    for (auto _ : state) {
        state.PauseTiming();
        deuipclear(e.t, e.console);
        e.pump();
        state.ResumeTiming();
        Clock::time_point slice = Clock::now();
        for (int i = 0; i < kLines; ++i) {
            deuiwmessage(e.t, e.window, g_lines[size_t(i)].c_str());
            e.pump();
            if (i == kSlice - 1) {
                const Clock::time_point now = Clock::now();
                g_first.push_back(ms(slice, now));
            } else if (i == kLines - kSlice - 1) {
                slice = Clock::now();
            }
        }
        g_last.push_back(ms(slice, Clock::now()));
    }
}

void BM_GtkTextView(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), g_width, g_height);
        GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        GtkWidget *view = gtk_text_view_new();
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        gtk_widget_show_all(window);
        while (gtk_events_pending()) gtk_main_iteration();
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        GtkTextMark *tail = gtk_text_buffer_create_mark(buffer, "tail", &end, FALSE);
        cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g_width, g_height);
        cairo_t *cr = cairo_create(surface);
        state.ResumeTiming();
        for (int i = 0; i < kLines; ++i) {
            gtk_text_buffer_get_end_iter(buffer, &end);
            const std::string &line = g_lines[size_t(i)];
            gtk_text_buffer_insert(buffer, &end, line.c_str(), int(line.size()));
            gtk_text_buffer_get_end_iter(buffer, &end);
            gtk_text_buffer_insert(buffer, &end, "\n", 1);
            // The buffer keeps the console's number of lines: the oldest go.
            const int over = gtk_text_buffer_get_line_count(buffer) - int(g_line_limit);
            if (over > 0) {
                GtkTextIter from, to;
                gtk_text_buffer_get_start_iter(buffer, &from);
                gtk_text_buffer_get_iter_at_line(buffer, &to, over);
                gtk_text_buffer_delete(buffer, &from, &to);
            }
            gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(view), tail);
            while (gtk_events_pending()) gtk_main_iteration();
            // each line laid out and drawn now, not at the next frame of the clock
            gtk_container_check_resize(GTK_CONTAINER(window));
            gtk_widget_draw(scrolled, cr);
            cairo_surface_flush(surface);
        }
        state.PauseTiming();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        gtk_widget_destroy(window);
        while (gtk_events_pending()) gtk_main_iteration();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Console)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkTextView)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    TestDisplay server = start_test_display();
    if (!server.error.empty()) {
        std::fprintf(stderr, "bench_console: %s\n", server.error.c_str());
        return 1;
    }
    setenv("DISPLAY", server.name.c_str(), 1);
    setenv("WIN_DISPLAY", "x11", 1);
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    gtk_init(nullptr, nullptr);
    g_env = new Environment;
    if (!g_env->console) {
        std::fprintf(stderr, "bench_console: the interpreter window did not open\n");
        return 1;
    }
    g_lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        g_lines.push_back("line " + std::to_string(i + 1) + ": total " + std::to_string((i * 7919) % 100003) +
                          " rows fetched");
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double first = RatioReporter::median(g_first), last = RatioReporter::median(g_last);
    std::printf("console %dx%d, line limit %u: first %d lines %.1f ms, last %d lines %.1f ms (%+.1f%%)\n", g_width,
                g_height, g_line_limit, kSlice, first, kSlice, last, first > 0 ? 100.0 * (last - first) / first : 0.0);
    reporter.ratio("gtk-textview", "BM_GtkTextView", "BM_Console");
    stop_test_display(server);
    // GTK keeps fontconfig's caches to the end; the toolkit's shut-down would finalise
    // fontconfig under it, so the process ends here.
    std::fflush(stdout);
    std::_Exit(0);
}
