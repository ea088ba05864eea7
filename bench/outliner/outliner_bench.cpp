// Times 100 changes to a tree of 100,000 open nodes (an insert, a delete and a collapse with
// its expand, in turn), each followed by a full relayout and an expose of the one pane, on the
// benchmark's own Xvfb: the outliner in its list kind against GtkTreeView over a GtkTreeStore
// of the same nodes making the same changes and redraws. Ends with "ratio gtktreeview: X"
// (GtkTreeView's time / ours).
#include "bench_ratio.h"
#include "dostrim.h"
#include "win.h"
#include "xvfb_server.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds the same tree twice, once in the outliner and once in a GtkTreeStore shown by a
// GtkTreeView, and times one schedule of changes against both. main points the process at its
// display, builds the two trees untimed, then runs the benchmarks, which pick parents from their
// own lists by the same arithmetic and redraw after each change. The trees live in globals and
// keep their changes from one benchmark call to the next, so each build function runs once, before
// the benchmarks.
constexpr int kParents = 1000, kChildren = 99;   // with the root: 100,001 nodes
constexpr int kChanges = 100;
constexpr int kWidth = 400, kHeight = 600;

// Owns the text behind the outliner's nodes. vusknc is given a pointer into a string held here, so
// the vector must not reallocate: short strings usually keep their characters inside the string
// object, and moving them would change the address.
std::vector<std::string> g_labels;

// ---- The outliner ------------------------------------------------------------------------------

ut_context *g_ctx = nullptr;
ui_view *g_view = nullptr;
vusk_class *g_class = nullptr;
std::vector<vusk_node *> g_parents;

// Runs a fixed four passes of the event loop, whatever is pending, then flushes the display. What
// uiwsrnb writes to quit is ignored.
void pump()
{
    int quit = 0;
    for (int i = 0; i < 4; ++i)
        uiwsrnb(g_ctx, &quit);
    win_display_flush();
}

// Fills a new node with two items, the second carrying the label. argument is the pointer that add
// passed to vusknc, and the mask is extended with |= so that bits already set in it survive.
int init_node(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t, vusk_node_attrs *attrs)
{
    attrs->mask |= 0x10;
    attrs->item_count = 2;
    attrs->items[0] = vusk_item{};
    attrs->items[0].kind = 3;
    attrs->items[0].flags = 0x1;
    attrs->items[1] = vusk_item{};
    attrs->items[1].kind = 1;
    attrs->items[1].flags = 0x1 | 0x80;
    attrs->items[1].text = ui_string{static_cast<char *>(argument), -1, 0};
    return 0;
}

// Stores the label first and takes the pointer from the stored copy, because the string passed in
// is usually a temporary that dies with the caller's statement.
vusk_node *add(const std::string &label, vusk_node *parent)
{
    g_labels.push_back(label);
    return vusknc(g_ctx, g_view, g_class, const_cast<char *>(g_labels.back().c_str()), parent, 1);
}

// The view and the class come before the first node because add uses both. The 0x2 setting is
// raised before the nodes are added and dropped after the last one, and the closing pump handles
// the first display outside the timed loop.
void make_outliner()
{
    ssuiapst(0x400000, 0, 1);
    uiapst(g_ctx, nullptr);
    uiwsst(g_ctx, nullptr);
    ui_window *window = uiwnzCreateDialog(g_ctx, "outlinerbench", kWidth, kHeight);
    ui_view_attrs base{};
    base.mask = UIVA_POSITION | UIVA_SIZE;
    base.width = kWidth;
    base.height = kHeight;
    g_view = vuskc(g_ctx, uiwngc(g_ctx, window), &base, nullptr);
    uivwmp(g_ctx, g_view);
    vusk_class_attrs c{};
    c.mask = 0x1 | 0x10;
    c.name = "bench";
    c.init = init_node;
    g_class = vuskcc(g_ctx, g_view, &c);
    vuskuss(g_ctx, g_view, 0x2, 1);
    vusk_node *root = add("root", nullptr);
    vusk_attrs r{};
    r.mask = 0x10;
    r.root = root;
    vusks(g_ctx, g_view, &r);
    vusknsn(g_ctx, g_view, root, 0x2, 1);
    for (int i = 0; i < kParents; ++i) {
        vusk_node *p = add("parent " + std::to_string(i), root);
        g_parents.push_back(p);
        for (int j = 0; j < kChildren; ++j)
            add("child " + std::to_string(i) + "." + std::to_string(j), p);
    }
    vuskne(g_ctx, g_view, root, 1);
    vuskuss(g_ctx, g_view, 0x2, 0);
    pump();
}

// round picks both the parent and the change: rounds 0, 1 and 2 insert at parent 0, delete at
// parent 7 and close and reopen parent 14, and round 99 inserts at parent 693. As 7 and 1000 share
// no factor, the 100 rounds of a pass reach 100 different parents, with 34 inserts, 33 deletes and
// 33 collapses.
void BM_OutlinerChanges(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i, ++round) {
            vusk_node *parent = g_parents[size_t(round * 7) % g_parents.size()];
            switch (round % 3) {
            case 0: add("inserted " + std::to_string(round), parent); break;
            case 1: vusknd(g_ctx, g_view, vuskngn(g_ctx, g_view, parent, 1)); break;
            default:
                vusknsn(g_ctx, g_view, parent, 0x1, 0);
                vusknsn(g_ctx, g_view, parent, 0x1, 1);
                break;
            }
            // Shared by the three cases, so a collapse and its expand are followed by one relayout
            // and one redraw between them.
            vuskrf(g_ctx, g_view, 0);
            vusknad(g_ctx, g_view, nullptr, 0);
            pump();
        }
    }
}

// ---- GtkTreeView ----------------------------------------------------------------------------------

GtkWidget *g_tree = nullptr;
GtkWidget *g_window = nullptr;
GtkTreeStore *g_store = nullptr;
// GtkTreeStore's iterators stay valid while their row exists. The benchmark removes children but
// no parent, so these can be kept for the whole run.
std::vector<GtkTreeIter> g_gtk_parents;

// Drains the queue until nothing is pending, then waits for the X server to process the requests
// sent, which keeps that work inside the timed loop.
void gtk_pump()
{
    while (gtk_events_pending())
        gtk_main_iteration();
    gdk_display_sync(gdk_display_get_default());
}

// Fills the store before a view is attached, so no view has to follow the 100,001 appends one by
// one.
void make_gtk()
{
    g_store = gtk_tree_store_new(1, G_TYPE_STRING);
    GtkTreeIter root;
    gtk_tree_store_append(g_store, &root, nullptr);
    gtk_tree_store_set(g_store, &root, 0, "root", -1);
    for (int i = 0; i < kParents; ++i) {
        GtkTreeIter p;
        gtk_tree_store_append(g_store, &p, &root);
        // The store copies the string, so a temporary will do here and the GTK side needs no
        // counterpart to g_labels.
        gtk_tree_store_set(g_store, &p, 0, ("parent " + std::to_string(i)).c_str(), -1);
        g_gtk_parents.push_back(p);
        for (int j = 0; j < kChildren; ++j) {
            GtkTreeIter c;
            gtk_tree_store_append(g_store, &c, &p);
            gtk_tree_store_set(g_store, &c, 0, ("child " + std::to_string(i) + "." + std::to_string(j)).c_str(), -1);
        }
    }
    GtkWidget *window = g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    g_tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(g_store));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(g_tree), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(g_tree), -1, "name", gtk_cell_renderer_text_new(),
                                                "text", 0, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), g_tree);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_tree_view_expand_all(GTK_TREE_VIEW(g_tree));
    gtk_widget_show_all(window);
    gtk_pump();
}

void BM_GtkTreeViewChanges(benchmark::State &state)
{
    int round = 0;
    GtkTreeModel *model = GTK_TREE_MODEL(g_store);
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i, ++round) {
            GtkTreeIter &parent = g_gtk_parents[size_t(round * 7) % g_gtk_parents.size()];
            GtkTreePath *path = gtk_tree_model_get_path(model, &parent);
            switch (round % 3) {
            case 0: {
                GtkTreeIter c;
                gtk_tree_store_append(g_store, &c, &parent);
                gtk_tree_store_set(g_store, &c, 0, ("inserted " + std::to_string(round)).c_str(), -1);
                break;
            }
            case 1: {
                const int n = gtk_tree_model_iter_n_children(model, &parent);
                GtkTreeIter last;
                // Children count from 0, so the last of 99 is number 98. Testing n first keeps a
                // parent with no children from asking for number -1.
                if (n > 0 && gtk_tree_model_iter_nth_child(model, &last, &parent, n - 1))
                    gtk_tree_store_remove(g_store, &last);
                break;
            }
            default:
                gtk_tree_view_collapse_row(GTK_TREE_VIEW(g_tree), path);
                gtk_tree_view_expand_row(GTK_TREE_VIEW(g_tree), path, TRUE);
                break;
            }
            gtk_tree_path_free(path);
            gtk_widget_queue_resize(g_tree);
            gtk_widget_queue_draw(g_tree);
            gtk_pump();
        }
    }
}

// Iterations(1) fixes the loop at one pass of 100 changes; otherwise the library would choose the
// count itself and go on altering the tree.
BENCHMARK(BM_OutlinerChanges)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkTreeViewChanges)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    TestDisplay server = start_test_display();
    if (!server.error.empty()) {
        std::fprintf(stderr, "bench_outliner: %s\n", server.error.c_str());
        return 1;
    }
    // gtk_init opens the display that DISPLAY names, so this must come first. The closing 1
    // replaces a value inherited from the environment.
    setenv("DISPLAY", server.name.c_str(), 1);
    setenv("WIN_DISPLAY", "x11", 1);
    // Makes room for 200,000 labels: the tree takes 100,001, which leaves 99,999 for inserts at 34
    // a pass.
    g_labels.reserve(size_t(kParents) * (kChildren + 1) + 100000);
    g_ctx = utcnc();
    make_outliner();
    gtk_init(nullptr, nullptr);
    make_gtk();
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The peer is named before ours: 200 ms for GtkTreeView against 50 ms for the outliner would
    // give 4.
    reporter.ratio("gtktreeview", "BM_GtkTreeViewChanges", "BM_OutlinerChanges");
    // GTK's window and the font map its texts were laid out with hold fontconfig's caches,
    // which must be given back before the toolkit ends fontconfig at exit.
    gtk_widget_destroy(g_window);
    // Destroying the window lets go of the view's reference to the store; this drops the one held
    // since make_gtk created it.
    g_object_unref(g_store);
    gtk_pump();
    pango_cairo_font_map_set_default(nullptr);
    stop_test_display(server);
    return 0;
}
