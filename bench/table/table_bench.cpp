// Times filling a table of 25,000 rows by 5 columns and paging through it to the end with each
// page drawn (uctbs, uctbmns and the window system's paint of the cell area), against
// GtkTreeView over a GtkListStore holding the same cells in a shown window of the same size,
// paged by its vertical adjustment and each page drawn at once (gtk_widget_draw), both on the
// benchmark's own Xvfb in the same run. Ends with "ratio gtktreeview: X" (GtkTreeView's time / ours).
#include "bench_ratio.h"
#include "table_internal.h"
#include "win.h"
#include "xvfb_server.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Both benchmarks fill from g_texts, which main builds once, so toolkit and GTK are given the same
// strings in the same order. Each one shows an empty window first, then fills it, pages until the
// position stops changing and tears the window down with the clock paused. Their page counts go to
// globals that main prints after the run. The display, its environment variables, GTK and the
// toolkit context in g_ctx must be up, in that order, before a benchmark runs.
constexpr int kRows = 25000, kColumns = 5, kWidth = 500, kHeight = 400;
ut_context *g_ctx = nullptr;
// Column c of row r is at r * kColumns + c, so row 2, column 3 is entry 13. BM_Table keeps raw
// pointers into these strings, so the vector must not change while it runs.
std::vector<std::string> g_texts;   // row-major
long g_pages_ours = 0, g_pages_gtk = 0;

void pump()
{
    int quit = 0;
    uiwsrnb(g_ctx, &quit);
    win_display_flush();
}

void BM_Table(benchmark::State &state)
{
    // The cells borrow the characters of g_texts, and the row pointers borrow the cells, so both
    // vectors must outlive the loop. Building them here keeps that work out of the measured time.
    std::vector<ui_string> cells(g_texts.size());
    std::vector<ui_string *> rows(kRows);
    for (size_t i = 0; i < g_texts.size(); ++i)
        cells[i] = ui_string{const_cast<char *>(g_texts[i].data()), int32_t(g_texts[i].size()), 0};
    // Each row is a pointer to the first of its kColumns adjacent cells: row 3 starts at
    // cells[15].
    for (int r = 0; r < kRows; ++r)
        rows[size_t(r)] = &cells[size_t(r) * kColumns];
    uctb_column columns[kColumns]{};
    const char *titles[kColumns] = {"id", "name", "job", "dept", "salary"};
    for (int c = 0; c < kColumns; ++c) {
        columns[c].mask = 0x2;
        columns[c].title = ui_string{const_cast<char *>(titles[c]), -1, 0};
    }
    for (auto _ : state) {
        ui_window_attrs w{};
        w.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE;
        w.kind = 2;
        w.width = kWidth;
        w.height = kHeight;
        w.title = ui_string{const_cast<char *>("table"), -1, 0};
        ui_window *window = uiwnc(g_ctx, &w);
        uctb_attrs a{};
        a.mask = 0x1;
        a.column_count = kColumns;
        a.columns = columns;
        ui_view_attrs v{};
        v.mask = UIVA_SIZE;
        v.width = kWidth;
        v.height = kHeight;
        ui_view *table = uctbc(g_ctx, uiwngc(g_ctx, window), &v, &a);
        uivwmp(g_ctx, table);
        uiwnsh(g_ctx, window);
        pump();
        // The cells arrive in a second attribute block once the window is shown and pumped, so the
        // fill is timed on a live table, as in BM_GtkTreeView.
        uctb_attrs fill{};
        fill.mask = 0x2;
        fill.column_count = kColumns;
        fill.row_count = kRows;
        fill.cells = rows.data();
        uctbs(g_ctx, table, &fill);
        pump();
        auto *t = static_cast<uctb_table *>(uivrgi(table));
        long pages = 1;
        // Each pass notes the top row, moves on and pumps so that the page is drawn inside the
        // timing. The loop ends when a move leaves top_row unchanged: with tops 0, 10 and 20, the
        // third pass notes 20, finds 20 again and stops. The initial -1 lets the first pass run.
        for (int32_t top = -1; top != t->top_row; ++pages) {
            top = t->top_row;
            uctbmns(g_ctx, table);
            pump();
        }
        g_pages_ours = pages;
        // The window is created inside the loop, so it must also go in each pass, but its
        // destruction does not count.
        state.PauseTiming();
        uiwnd(g_ctx, window);
        pump();
        state.ResumeTiming();
    }
}

void BM_GtkTreeView(benchmark::State &state)
{
    for (auto _ : state) {
        // The store is attached to the view and shown while still empty, so each later insertion
        // also pays for the view's own bookkeeping.
        GtkListStore *store = gtk_list_store_new(kColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                                 G_TYPE_STRING, G_TYPE_STRING);
        GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
        GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        const char *titles[kColumns] = {"id", "name", "job", "dept", "salary"};
        for (int c = 0; c < kColumns; ++c)
            gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, titles[c],
                                                        gtk_cell_renderer_text_new(), "text", c, nullptr);
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        gtk_widget_show_all(window);
        while (gtk_events_pending()) gtk_main_iteration();
        GtkTreeIter iter;
        for (int r = 0; r < kRows; ++r) {
            // This is the same row-major slice that BM_Table's row pointers cover. In the
            // insertion, the first -1 appends the row and the last one ends the column and value
            // list.
            const std::string *row = &g_texts[size_t(r) * kColumns];
            gtk_list_store_insert_with_values(store, &iter, -1, 0, row[0].c_str(), 1, row[1].c_str(), 2,
                                              row[2].c_str(), 3, row[3].c_str(), 4, row[4].c_str(), -1);
        }
        // The adjustment is borrowed from the view without a reference, so it must not be used
        // after the window is destroyed.
        GtkAdjustment *adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
        cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cairo_t *cr = cairo_create(surface);
        long pages = 0;
        for (double value = -1;; ++pages) {
            while (gtk_events_pending()) gtk_main_iteration();
            // each page laid out and drawn now, not at the next frame of the clock
            gtk_container_check_resize(GTK_CONTAINER(window));
            gtk_widget_draw(scrolled, cr);
            cairo_surface_flush(surface);
            // The step is clamped to the last full page. With upper 1000 and page size 300, the
            // values run 300, 600, 700, and then 700 again ends the loop. The test comes after the
            // drawing, so the last page is drawn too. Both limits are read again on each pass
            // because handling events can change them.
            const double next = std::min(gtk_adjustment_get_value(adjustment) + gtk_adjustment_get_page_size(adjustment),
                                         gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment));
            if (next == value)
                break;
            value = next;
            gtk_adjustment_set_value(adjustment, value);
        }
        g_pages_gtk = pages;
        state.PauseTiming();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        gtk_widget_destroy(window);
        // The view holds its own reference to the store; this drops the one from
        // gtk_list_store_new.
        g_object_unref(store);
        while (gtk_events_pending()) gtk_main_iteration();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Table)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkTreeView)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    TestDisplay server = start_test_display();
    if (!server.error.empty()) {
        std::fprintf(stderr, "bench_table: %s\n", server.error.c_str());
        return 1;
    }
    // GTK reads DISPLAY when gtk_init opens the display, so the variable must name the private
    // server before that call.
    setenv("DISPLAY", server.name.c_str(), 1);
    setenv("WIN_DISPLAY", "x11", 1);
    gtk_init(nullptr, nullptr);
    g_ctx = utcnc();
    ssuiapst(0x400000, 0, 1);
    uiapst(g_ctx, nullptr);
    ui_ws_attrs ws{};
    if (uiwsst(g_ctx, &ws) != 0 || uctbsu(g_ctx) != 0) {
        std::fprintf(stderr, "bench_table: the toolkit did not start\n");
        return 1;
    }
    const char *jobs[] = {"CLERK", "ANALYST", "MANAGER", "SALESMAN", "PRESIDENT"};
    g_texts.reserve(size_t(kRows) * kColumns);
    // The values depend on r alone, so each run gets the same table. Row 1234 becomes 101234,
    // NAME257, PRESIDENT, 50 and 2658.34.
    for (int r = 0; r < kRows; ++r) {
        g_texts.push_back(std::to_string(100000 + r));
        g_texts.push_back("NAME" + std::to_string(r % 977));
        g_texts.push_back(jobs[r % 5]);
        g_texts.push_back(std::to_string(10 * (1 + r % 5)));
        g_texts.push_back(std::to_string(1000 + (r * 37) % 4000) + "." + std::to_string(r % 100));
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("pages: table %ld, gtktreeview %ld\n", g_pages_ours, g_pages_gtk);
    reporter.ratio("gtktreeview", "BM_GtkTreeView", "BM_Table");
    stop_test_display(server);
    // GTK keeps fontconfig's caches to the end; the toolkit's shut-down would finalise
    // fontconfig under it, so the process ends here.
    std::fflush(stdout);
    // _Exit runs no exit handlers or static destructors and need not flush stdio, hence the
    // explicit flush before it.
    std::_Exit(0);
}
