// Times filtering a tree of 100,000 nodes by 25 substrings in turn, each time showing the
// result, on the benchmark's own Xvfb: the outliner's filter (vuskofn, its node class
// answering 0x8016 by a substring test) against GtkTreeModelFilter refiltering a GtkTreeStore
// of the same nodes by the same test in a GtkTreeView. The 1,000 folders always pass; their
// children pass when their text holds the substring. Ends with "ratio gtktreemodelfilter: X"
// (GTK's time / ours).
#include "bench_ratio.h"
#include "dostrim.h"
#include "win.h"
#include "xvfb_server.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Applies 25 substrings in turn to the same tree held two ways, and times each side through to the
// redraw. The outliner is handed the substring through vuskofn and its class handlers answer for
// their nodes; GTK's callback reads it from a global during a refilter. Folders pass by their
// class on one side and by their depth on the other, while leaves meet the same strstr test on
// both. main fills the substrings and builds both trees before the benchmarks run.
constexpr int kParents = 1000, kChildren = 99;   // with the root: 100,001 nodes
constexpr int kFilters = 25;
constexpr int kWidth = 400, kHeight = 600;

// The outliner's nodes refer to these texts by pointer for the whole run, and leaf_events reads
// them again at each filter. Growth that moved the strings could leave those pointers dangling,
// hence the reserve in main.
std::vector<std::string> g_labels;
// Filled in main and left unchanged afterwards, since both benchmarks hand out c_str() pointers
// into it.
std::vector<std::string> g_substrings;

// ---- The outliner ------------------------------------------------------------------------------

ut_context *g_ctx = nullptr;
ui_view *g_view = nullptr;
// The class decides how a node answers the filter: the root and the parents are made with
// g_folder, the children with g_leaf.
vusk_class *g_folder = nullptr, *g_leaf = nullptr;

void pump()
{
    int quit = 0;
    for (int i = 0; i < 4; ++i)
        uiwsrnb(g_ctx, &quit);
    win_display_flush();
}

// Serves both classes. The label pointer is stored twice: as the second item's text, and as
// user_data, from which leaf_events gets it back through vuskngd.
int init_node(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t, vusk_node_attrs *attrs)
{
    attrs->mask |= 0x10 | 0x1;
    attrs->user_data = reinterpret_cast<intptr_t>(argument);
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

// Folders always pass; a leaf passes when its text holds the substring the filter carries.
int folder_events(ut_context *, ui_view *, vusk_class *, vusk_event *e, intptr_t)
{
    if (e->code == 0x8016) {
        e->answer = 1;
        e->flags |= 0x1;
    }
    return 0;
}

// Answers the filter event when it names a node and leaves other events untouched. param[3] is
// read as a pointer to the substring, so that string must stay alive while the filter is applied.
// A node without a label is answered 0, because strstr must not be given null.
int leaf_events(ut_context *context, ui_view *view, vusk_class *, vusk_event *e, intptr_t)
{
    if (e->code == 0x8016 && e->node) {
        const auto *label = reinterpret_cast<const char *>(vuskngd(context, view, e->node));
        // The whole text is searched, folder number included: 96 is found in "child 96.0" and
        // "child 3.96" but not in "child 9.6", where the dot parts the digits. That filter keeps
        // 2,960 leaves: 99 in each of the 20 folders whose number contains 96, and one in each of
        // the other 980.
        e->answer = label && std::strstr(label, reinterpret_cast<const char *>(e->param[3])) ? 1 : 0;
        e->flags |= 0x1;
    }
    return 0;
}

// The node is created from the copy in g_labels, so the pointer kept in user_data outlives the
// caller's temporary string.
vusk_node *add(const std::string &label, vusk_class *cls, vusk_node *parent)
{
    g_labels.push_back(label);
    return vusknc(g_ctx, g_view, cls, const_cast<char *>(g_labels.back().c_str()), parent, 1);
}

// The two classes differ in name and handler only; both set their nodes up through init_node.
vusk_class *make_class(const char *name, vusk_handler_fn handler)
{
    vusk_class_attrs c{};
    c.mask = 0x1 | 0x10 | 0x20;
    c.name = name;
    c.init = init_node;
    c.handler = handler;
    return vuskcc(g_ctx, g_view, &c);
}

// Both classes must exist before the first add, and the root before vusks can hand it to the view.
// The 0x2 setting spans the creation of the nodes and is cleared ahead of the first pump.
void make_outliner()
{
    ssuiapst(0x400000, 0, 1);
    uiapst(g_ctx, nullptr);
    uiwsst(g_ctx, nullptr);
    ui_window *window = uiwnzCreateDialog(g_ctx, "outlinerfilter", kWidth, kHeight);
    ui_view_attrs base{};
    base.mask = UIVA_POSITION | UIVA_SIZE;
    base.width = kWidth;
    base.height = kHeight;
    g_view = vuskc(g_ctx, uiwngc(g_ctx, window), &base, nullptr);
    uivwmp(g_ctx, g_view);
    g_folder = make_class("folder", folder_events);
    g_leaf = make_class("leaf", leaf_events);
    vuskuss(g_ctx, g_view, 0x2, 1);
    vusk_node *root = add("root", g_folder, nullptr);
    vusk_attrs r{};
    r.mask = 0x10;
    r.root = root;
    vusks(g_ctx, g_view, &r);
    vusknsn(g_ctx, g_view, root, 0x2, 1);
    for (int i = 0; i < kParents; ++i) {
        vusk_node *p = add("parent " + std::to_string(i), g_folder, root);
        for (int j = 0; j < kChildren; ++j)
            add("child " + std::to_string(i) + "." + std::to_string(j), g_leaf, p);
    }
    vuskne(g_ctx, g_view, root, 1);
    vuskuss(g_ctx, g_view, 0x2, 0);
    pump();
}

// Each substring is applied, redrawn and pumped before the next one, so each result gets its own
// display work. No node is added or removed, so a further pass would start from the same 100,001
// nodes.
void BM_OutlinerFilter(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &s : g_substrings) {
            vuskofn(g_ctx, g_view, nullptr, const_cast<char *>(s.c_str()), 0, 1);
            vusknad(g_ctx, g_view, nullptr, 0);
            pump();
        }
}

// ---- GtkTreeModelFilter ---------------------------------------------------------------------------

GtkWidget *g_tree = nullptr;
GtkTreeStore *g_store = nullptr;
GtkTreeModel *g_filter = nullptr;
// Points into g_substrings and owns nothing. It is a global because visible is installed with no
// user data.
const char *g_current = "";

// Handles events until none is pending, then waits for the X server, so that one filter's drawing
// is not left over for the next.
void gtk_pump()
{
    while (gtk_events_pending())
        gtk_main_iteration();
    gdk_display_sync(gdk_display_get_default());
}

// Finds a row's level by climbing: the root has no parent and a folder has no grandparent, so both
// return before any text is fetched. model is the store beneath the filter, and iter belongs to
// that store.
gboolean visible(GtkTreeModel *model, GtkTreeIter *iter, gpointer)
{
    // the root and the folders always pass
    GtkTreeIter parent, grandparent;
    if (!gtk_tree_model_iter_parent(model, &parent, iter) || !gtk_tree_model_iter_parent(model, &grandparent, &parent))
        return TRUE;
    gchar *text = nullptr;
    // For a string column this hands back a new copy, which has to be freed on each call. g_free
    // accepts null, so a row without text needs no branch of its own.
    gtk_tree_model_get(model, iter, 0, &text, -1);
    const gboolean shown = text && std::strstr(text, g_current) ? TRUE : FALSE;
    g_free(text);
    return shown;
}

// The rows are complete before the filter is laid over them, and the visible function is installed
// before the view is attached, so the view starts on a finished, filtered model.
void make_gtk()
{
    g_store = gtk_tree_store_new(1, G_TYPE_STRING);
    GtkTreeIter root;
    gtk_tree_store_append(g_store, &root, nullptr);
    gtk_tree_store_set(g_store, &root, 0, "root", -1);
    for (int i = 0; i < kParents; ++i) {
        GtkTreeIter p;
        gtk_tree_store_append(g_store, &p, &root);
        gtk_tree_store_set(g_store, &p, 0, ("parent " + std::to_string(i)).c_str(), -1);
        for (int j = 0; j < kChildren; ++j) {
            GtkTreeIter c;
            gtk_tree_store_append(g_store, &c, &p);
            gtk_tree_store_set(g_store, &c, 0, ("child " + std::to_string(i) + "." + std::to_string(j)).c_str(), -1);
        }
    }
    g_filter = gtk_tree_model_filter_new(GTK_TREE_MODEL(g_store), nullptr);
    gtk_tree_model_filter_set_visible_func(GTK_TREE_MODEL_FILTER(g_filter), visible, nullptr, nullptr);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    g_tree = gtk_tree_view_new_with_model(g_filter);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(g_tree), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(g_tree), -1, "name", gtk_cell_renderer_text_new(),
                                                "text", 0, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), g_tree);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_tree_view_expand_all(GTK_TREE_VIEW(g_tree));
    gtk_widget_show_all(window);
    gtk_pump();
}

void BM_GtkTreeModelFilter(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &s : g_substrings) {
            // Must come before the refilter, which calls visible again for the rows, and visible
            // reads g_current at that moment.
            g_current = s.c_str();
            gtk_tree_model_filter_refilter(GTK_TREE_MODEL_FILTER(g_filter));
            // the refiltered rows come back closed: open them, as the outliner's stay open
            gtk_tree_view_expand_all(GTK_TREE_VIEW(g_tree));
            gtk_widget_queue_draw(g_tree);
            gtk_pump();
        }
}

// With one iteration fixed, the reported time covers the 25 filters together, not a single one.
BENCHMARK(BM_OutlinerFilter)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkTreeModelFilter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    TestDisplay server = start_test_display();
    if (!server.error.empty()) {
        std::fprintf(stderr, "bench_outlinerfilter: %s\n", server.error.c_str());
        return 1;
    }
    setenv("DISPLAY", server.name.c_str(), 1);
    setenv("WIN_DISPLAY", "x11", 1);
    // the substrings: every fourth number from 0 to 96, so that each filter keeps a different share
    for (int i = 0; i < kFilters; ++i)
        g_substrings.push_back(std::to_string(4 * i));
    // Gives 100,010 places for 100,001 labels; the benchmarks add none, so the vector never has to
    // grow.
    g_labels.reserve(size_t(kParents) * (kChildren + 1) + 10);
    g_ctx = utcnc();
    make_outliner();
    gtk_init(nullptr, nullptr);
    make_gtk();
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("gtktreemodelfilter", "BM_GtkTreeModelFilter", "BM_OutlinerFilter");
    stop_test_display(server);
    return 0;
}
