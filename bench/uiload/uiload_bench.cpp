// Times loading a window kept in a resource file (read the resource, build the window with its
// 500 views and 1,000 texts, show it on an X server) against GtkBuilder building an equivalent
// description of 500 widgets and showing them, both on the benchmark's own Xvfb. Ends with
// "ratio gtkbuilder: X" (GtkBuilder's time / ours).
#include "bench_ratio.h"
#include "rem_ui.h"
#include "win.h"
#include "xvfb_server.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// These counts shape the saved window, the GtkBuilder description and main's check alike, so a
// change here keeps both sides equivalent.
constexpr int kButtons = 250, kLists = 250, kItems = 3;   // 250 + 750 texts
ut_context *g_ctx = nullptr;
// Opened once in main and used by every load, so opening the file is not part of the measured
// time.
rem_resource_file *g_file = nullptr;
std::string g_gtk;

// Wraps the caller's bytes without copying them; the length leaves out the terminator. The
// characters must stay alive and unchanged for as long as the ui_string is used.
ui_string text(const char *t)
{
    return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
}

// Makes a fixed four calls rather than looping until nothing is left, then flushes what is queued
// for the display. The quit flag is required by the call but not looked at.
void pump()
{
    int quit = 0;
    for (int i = 0; i < 4; ++i) uiwsrnb(g_ctx, &quit);
    win_display_flush();
}

// The window saved once: 250 push buttons with a label and 250 pop lists of three items.
void make_resource(const std::string &path)
{
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE;
    w.kind = 2;
    w.width = 1000;
    w.height = 700;
    w.title = text("load");
    ui_window *window = uiwnc(g_ctx, &w);
    ui_view *content = uiwngc(g_ctx, window);
    char label[32];
    for (int i = 0; i < kButtons + kLists; ++i) {
        ui_view_attrs a{};
        a.mask = UIVA_POSITION | UIVA_SIZE;
        // Ten columns of 98 by 14 cells, with views of 96 by 13 so that neighbours do not touch.
        // View 257 lands in column 7, row 25, at (686, 350). The last one, 499, sits at (882, 686)
        // and ends at 978 by 699, just inside the 1000 by 700 window.
        a.x = int16_t((i % 10) * 98);
        a.y = int16_t((i / 10) * 14);
        a.width = 96;
        a.height = 13;
        if (i < kButtons) {
            std::snprintf(label, sizeof label, "Button %d", i);
            ui_pushb_attrs pb{};
            pb.mask = 0x1;
            // Points into the label buffer, which the next button overwrites.
            pb.label = text(label);
            uipbc(g_ctx, content, &a, &pb);
        } else {
            // items owns the characters and strings points at them. The array has a fixed size, so
            // no element moves after its c_str() is taken, and both arrays outlive the uiplc call.
            std::string items[kItems];
            ui_string strings[kItems];
            for (int k = 0; k < kItems; ++k) {
                items[k] = "Item " + std::to_string(i) + "." + std::to_string(k);
                strings[k] = text(items[k].c_str());
            }
            ui_poplist_attrs pl{};
            pl.mask = 0x1 | 0x2;
            pl.itemcnt = kItems;
            pl.items = strings;
            uiplc(g_ctx, content, &a, &pl);
        }
    }
    // The window goes into a node tree under the name "w", and the tree goes into the file as
    // "main" / "window". The timed loads and main's check ask for exactly these names, so they
    // must change together.
    rem_node *root = remncr(g_ctx);
    remuwsv(g_ctx, window, root, "w");
    rem_file_request q{0x11, path.c_str(), 0, nullptr, nullptr, 1};
    rem_resource_file *file = remfcr(g_ctx, &q);
    remrcr(g_ctx, file, "main", "window");
    remrsc(g_ctx, file, "main", "window", root, "w");
    remfco(g_ctx, file);
    // The file is closed here and main opens it again by path, so the benchmark reads what was
    // stored, not this handle's state.
    remfcl(g_ctx, file);
    remndy(g_ctx, root, "");
    uiwnd(g_ctx, window);
    pump();
}

// The same widgets for GtkBuilder: buttons with their labels and combo boxes with their items
// at the same places of a fixed container.
std::string gtk_description()
{
    // Single quotes delimit the XML attributes so that the C++ literals need no escapes. The id
    // 'w' is the one BM_GtkBuilderLoad looks up.
    std::string x = "<interface><object class='GtkWindow' id='w'><property name='default-width'>1000</property>"
                    "<property name='default-height'>700</property><child><object class='GtkFixed' id='f'>";
    for (int i = 0; i < kButtons + kLists; ++i) {
        // Same position arithmetic as in make_resource. GtkFixed takes x and y as child
        // properties, which is why they stand in a packing element after the object.
        const std::string place = "<packing><property name='x'>" + std::to_string((i % 10) * 98) +
                                  "</property><property name='y'>" + std::to_string((i / 10) * 14) +
                                  "</property></packing>";
        if (i < kButtons) {
            x += "<child><object class='GtkButton'><property name='label'>Button " + std::to_string(i) +
                 "</property><property name='width-request'>96</property></object>" + place + "</child>";
        } else {
            x += "<child><object class='GtkComboBoxText'><property name='width-request'>96</property><items>";
            for (int k = 0; k < kItems; ++k)
                x += "<item>Item " + std::to_string(i) + "." + std::to_string(k) + "</item>";
            x += "</items></object>" + place + "</child>";
        }
    }
    return x + "</object></child></object></interface>";
}

void BM_ResourceWindowLoad(benchmark::State &state)
{
    for (auto _ : state) {
        // A fresh tree for each iteration: remrgc fills it from the file and remuwld builds the
        // window from it, so the second call depends on the first having succeeded.
        rem_node *root = remncr(g_ctx);
        ui_window *window = nullptr;
        if (remrgc(g_ctx, g_file, "main", "window", root, "w") != 0 ||
            remuwld(g_ctx, &window, nullptr, root, "w") != 0) {
            state.SkipWithError("the window did not load");
            break;
        }
        uiwnsh(g_ctx, window);
        pump();
        // Taking the window down is kept out of the time, but it has to happen before the next
        // iteration so that windows do not pile up on the server.
        state.PauseTiming();
        remuwdp(g_ctx, window);
        uiwnd(g_ctx, window);
        pump();
        remndy(g_ctx, root, "");
        state.ResumeTiming();
    }
}

void BM_GtkBuilderLoad(benchmark::State &state)
{
    for (auto _ : state) {
        // A length of -1 means the string is null-terminated. GTK aborts the program if the
        // description does not parse, so there is no error to test here.
        GtkBuilder *builder = gtk_builder_new_from_string(g_gtk.c_str(), -1);
        GtkWidget *window = GTK_WIDGET(gtk_builder_get_object(builder, "w"));
        // Widgets made by GtkBuilder start hidden unless the description says otherwise, so the
        // whole tree has to be shown.
        gtk_widget_show_all(window);
        while (gtk_events_pending()) gtk_main_iteration();
        // Waits until the X server has handled all requests sent so far, which brings the server's
        // share of the work into the time.
        gdk_display_sync(gdk_display_get_default());
        state.PauseTiming();
        // GTK itself holds a reference to a toplevel window, so releasing the builder would not
        // remove it; it needs this explicit destroy.
        gtk_widget_destroy(window);
        g_object_unref(builder);
        while (gtk_events_pending()) gtk_main_iteration();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ResourceWindowLoad)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkBuilderLoad)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    TestDisplay server = start_test_display();
    if (!server.error.empty()) {
        std::fprintf(stderr, "bench_uiload: %s\n", server.error.c_str());
        return 1;
    }
    // Must precede gtk_init and the toolkit's start, since GTK picks its display from DISPLAY
    // while initialising.
    setenv("DISPLAY", server.name.c_str(), 1);
    setenv("WIN_DISPLAY", "x11", 1);
    gtk_init(nullptr, nullptr);
    g_ctx = utcnc();
    ssuiapst(0x400000, 0, 1);
    uiapst(g_ctx, nullptr);
    ui_ws_attrs ws{};
    rem_startup s{};
    s.mask = 0x08;
    s.name_mode = 0;
    // The start-up calls run in this order and stop at the first one that returns nonzero.
    if (uiwsst(g_ctx, &ws) != 0 || remsu(g_ctx, &s) != 0 || remusu(g_ctx) != 0 || remucsi(g_ctx) != 0) {
        std::fprintf(stderr, "bench_uiload: the toolkit did not start\n");
        return 1;
    }
    char folder[] = "/tmp/bench-uiload.XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/load.res";
    make_resource(path);
    rem_file_request q{0x03, path.c_str(), 0, nullptr, nullptr, 0};
    g_file = remfop(g_ctx, &q);
    g_gtk = gtk_description();
    {
        // The resource holds what it should: one load gives the 500 views.
        rem_node *root = remncr(g_ctx);
        ui_window *window = nullptr;
        // Remains 0 if either load call fails, so the comparison below reports a failed load and a
        // wrong view count through the same message.
        int views = 0;
        if (remrgc(g_ctx, g_file, "main", "window", root, "w") == 0 && remuwld(g_ctx, &window, nullptr, root, "w") == 0)
            for (ui_view *v = uivwgz(g_ctx, uiwngc(g_ctx, window)); v; v = uivwga(g_ctx, v)) ++views;
        if (views != kButtons + kLists) {
            std::fprintf(stderr, "bench_uiload: the resource gives %d views\n", views);
            return 1;
        }
        remuwdp(g_ctx, window);
        uiwnd(g_ctx, window);
        pump();
        remndy(g_ctx, root, "");
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("gtkbuilder", "BM_GtkBuilderLoad", "BM_ResourceWindowLoad");
    remfcl(g_ctx, g_file);
    std::remove(path.c_str());
    // The folder name comes from mkdtemp on a fixed pattern, so it contains nothing the shell
    // would interpret.
    std::string command = std::string("rm -rf ") + folder;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench_uiload: %s stays\n", folder);
    stop_test_display(server);
    // GTK's text layout keeps fontconfig's caches to the end; the toolkit's shut-down would
    // finalise fontconfig under it, so the process ends here.
    std::fflush(stdout);
    // _Exit runs no exit handlers and need not flush stdio, hence the explicit flush of stdout
    // before it.
    std::_Exit(0);
}
