// The command dispatcher against a recording document view: which events each kind of row
// sends and with what, the commit before a do, rows out of range or without entries, freeing
// of extra repaint rectangles, the observers of a row, and the command-done event's conditions.
#include <cstring>
#include <vector>

#include "object_fixture.h"
#include "vgi_editor.h"

namespace {

struct seen_event {
    uint32_t code;
    uintptr_t words[3];
};
std::vector<seen_event> g_seen;

int record_event(ut_context *, ui_view *, void *, ui_event *event) {
    if (event->word[0] >= 32769 && event->word[0] <= 32800)
        g_seen.push_back({uint32_t(event->word[0]), {event->word[1], event->word[2], event->word[3]}});
    return 0;
}

// A host row that allocates extra repaint rectangles, and counts its commits.
int g_commits = 0;
vg_status rects_do(vg_context *ctx, vg_object *, vg_update_record *u, void *) {
    void *p = nullptr;
    vg_alloc(ctx, &p, 3 * sizeof(vg_rect));
    u->rects = static_cast<vg_rect *>(p);
    u->rect_count = 3;
    vg_command_record *r = nullptr;
    vg_alloc(ctx, reinterpret_cast<void **>(&r), sizeof *r);
    *r = vg_command_record{};
    r->row = 1;
    ctx->pending_command = r;
    return 0;
}
vg_status counting_commit(vg_context *ctx, vg_object *) {
    ++g_commits;
    vgcfoh(ctx);
    return 0;
}
vg_status fatal_do(vg_context *, vg_object *, vg_update_record *, void *) { return 0xDFFF0001u; }

const vg_command_row host_rows[] = {
    {},
    {rects_do, nullptr, nullptr, counting_commit, 0},
    {fatal_do, nullptr, nullptr, nullptr, 1},
    {rects_do, nullptr, nullptr, counting_commit, 257},
};

std::vector<void *> g_notes;
void observe(ut_context *, zom_event *event, void *) {
    if (event->kind == VGI_NOTE_COMMAND_RAN)
        g_notes.push_back(reinterpret_cast<vgi_command_note *>(event)->argument);
}

class Dispatcher : public ObjectModel {
protected:
    ui_view_class *cls = nullptr;
    ui_window *window = nullptr;
    ui_view *view = nullptr;
    vgi_layout_view pane{};
    ui_view *pane_view = nullptr;
    vgi_document document{};
    vg_object *root = nullptr;
    bool started = false;

    void SetUp() override {
        ObjectModel::SetUp();
        if (HasFatalFailure())
            return;
        g_seen.clear();
        g_notes.clear();
        g_commits = 0;
        ui_class_attrs attrs{};
        attrs.mask = 0x1 | 0x40;
        attrs.name = ui_string{const_cast<char *>("vgid_test"), -1, 0};
        attrs.event = record_event;
        cls = uivcc(toolkit, &attrs);
        ASSERT_NE(cls, nullptr);
        ui_ws_attrs ws{};
        ASSERT_EQ(uiwsst(toolkit, &ws), 0);
        started = true;
        window = uiwnc(toolkit, nullptr);
        ASSERT_NE(window, nullptr);
        ui_view_attrs va{};
        va.mask = 0x10;
        va.width = 100;
        va.height = 100;
        pane_view = uivwc(toolkit, cls, uiwngc(toolkit, window), &va, &pane);
        ASSERT_NE(pane_view, nullptr);
        document.current_pane = pane_view;
        document.tool_lock = 1;
        view = uivwc(toolkit, cls, uiwngc(toolkit, window), &va, &document);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(uivrgi(view), &document);
        auto r = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&r);
        pane.active_layer = root;
        ctx.commands = host_rows;
        ctx.command_count = 4;
        g_seen.clear();
    }
    void TearDown() override {
        vgcfoh(&ctx);
        if (root)
            vg_destroy(&ctx, root);
        if (window)
            uiwnd(toolkit, window);
        // The window's views, of this class, go when the window system shuts down.
        if (started) {
            EXPECT_EQ(uiwssh(toolkit), 0);
        }
        if (cls)
            uivcd(toolkit, cls);
        ObjectModel::TearDown();
    }
    std::vector<uint32_t> codes() const {
        std::vector<uint32_t> v;
        for (const seen_event &e : g_seen)
            v.push_back(e.code);
        return v;
    }
};

TEST_F(Dispatcher, EventsByRowFlagsAndKind) {
    // Flags 0: the update event and, after a do, the done event.
    ASSERT_EQ(vgichd(&ctx, root, 1, VGI_DO, nullptr, view), 0u);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{32769, 32779}));
    EXPECT_EQ(g_seen[0].words[0], reinterpret_cast<uintptr_t>(view));
    EXPECT_EQ(g_seen[0].words[2], reinterpret_cast<uintptr_t>(root)) << "the pane's active layer";
    // Bracketed rows: handles before and after; the reshape mode asks for the other code.
    g_seen.clear();
    document.current_mode = VGI_MODE_RESHAPE;
    ASSERT_EQ(vgichd(&ctx, root, 0x103, 0x100, nullptr, view), 0u) << "only the low bytes count";
    EXPECT_EQ(codes(), (std::vector<uint32_t>{32777, 32777, 32769, 32779}));
    EXPECT_EQ(g_seen[0].words[1], reinterpret_cast<uintptr_t>(root));
    EXPECT_EQ(g_commits, 1) << "the do committed the pending command first";
    // A locked tool or an active tool keeps the done event back; no pane gives a null layer.
    g_seen.clear();
    document.current_mode = 0;
    document.tool_lock = 2;
    document.current_pane = nullptr;
    ASSERT_EQ(vgichd(&ctx, root, 1, VGI_DO, nullptr, view), 0u);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{32769}));
    EXPECT_EQ(g_seen[0].words[2], 0u);
    document.tool_lock = 1;
    int tool = 0;
    ctx.active_tool = &tool;
    g_seen.clear();
    ASSERT_EQ(vgichd(&ctx, root, 1, VGI_DO, nullptr, view), 0u);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{32769}));
    ctx.active_tool = nullptr;
}

TEST_F(Dispatcher, RowsOutOfRangeOrWithoutEntries) {
    EXPECT_EQ(vgichd(&ctx, root, 4, VGI_DO, nullptr, view), VG_COMMAND_OUT_OF_RANGE);
    EXPECT_EQ(vgichd(&ctx, root, 0, VGI_DO, nullptr, view), 0u);
    EXPECT_EQ(vgichd(&ctx, root, 1, VGI_UNDO, nullptr, view), 0u);
    EXPECT_TRUE(g_seen.empty()) << "no entry, no events";
    // A fatal status ends the call before any closing event.
    EXPECT_EQ(vgichd(&ctx, root, 2, VGI_DO, nullptr, view), 0xDFFF0001u);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{32776}));
}

TEST_F(Dispatcher, ObserversOfTheRowHearTheArgument) {
    void *observers[4] = {};
    ASSERT_EQ(zomst(toolkit, nullptr), 0);
    zom_class_definition definition{};
    zom_class *registry = zomclr(toolkit, &definition);
    ASSERT_NE(registry, nullptr);
    void *node = zomnew(toolkit, registry, nullptr, nullptr, nullptr);
    ASSERT_NE(node, nullptr);
    zom_observer *observer = zomocr(toolkit);
    ASSERT_NE(observer, nullptr);
    ASSERT_EQ(zomobs(toolkit, node, 0, observer, observe, nullptr), 0);
    g_notes.clear();
    observers[1] = node;
    ctx.command_observers = observers;
    int argument = 0;
    ASSERT_EQ(vgichd(&ctx, root, 1, VGI_DO, &argument, view), 0u);
    ASSERT_EQ(vgichd(&ctx, root, 3, VGI_DO, &argument, view), 0u);
    EXPECT_EQ(g_notes, (std::vector<void *>{&argument})) << "row 3 has no observer node";
    ctx.command_observers = nullptr;
    zomdsp(toolkit, node);
    zomods(toolkit, observer);
    zomsh(toolkit);
}

TEST_F(Dispatcher, TheStockTableThroughTheDispatcher) {
    ctx.commands = hfkcst;
    ctx.command_count = VG_COMMAND_ROWS;
    EXPECT_EQ(vgichd(&ctx, root, VG_COMMAND_ROWS, VGI_DO, nullptr, view), VG_COMMAND_OUT_OF_RANGE);
    EXPECT_EQ(vgichd(&ctx, root, 9, VGI_UNDO, nullptr, view), VG_NO_PENDING_COMMAND);
    EXPECT_EQ(vgichd(&ctx, root, 8, VGI_DO, nullptr, view), VG_NOTHING_QUALIFIES)
        << "nothing selected to delete: no command";
    EXPECT_EQ(ctx.pending_command, nullptr);
}

TEST_F(Dispatcher, TheObjectModelCreatesThroughTheEditorAndReleaseDropsThePending) {
    ctx.commands = hfkcst;
    ctx.command_count = VG_COMMAND_ROWS;
    vgi_serve_editor_calls(&ctx);
    auto record = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    record.header.mask = 0x1;
    record.mask = 0x1;
    record.box = {0, 0, 100, 100};
    ASSERT_EQ(ctx.editor.create_object(&ctx, root, &record, view), 0u);
    EXPECT_EQ(reinterpret_cast<vg_group *>(root)->count, 1);
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 19);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{32776, 32776, 32769, 32779}));
    // Undo through the dispatcher hides it; the host's release drops the record as it stands.
    ASSERT_EQ(vgichd(&ctx, root, 19, VGI_UNDO, nullptr, view), 0u);
    // An observer array as the command manager makes it: an entry per row, none set here.
    void *array = nullptr;
    ASSERT_EQ(vg_alloc(&ctx, &array, VG_COMMAND_ROWS * sizeof(void *)), 0u);
    std::memset(array, 0, VG_COMMAND_ROWS * sizeof(void *));
    ctx.command_observers = static_cast<void **>(array);
    EXPECT_EQ(vgulvg(&ctx), 0u);
    EXPECT_EQ(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.command_observers, nullptr);
    EXPECT_EQ(reinterpret_cast<vg_group *>(root)->count, 1) << "no commit ran";
}

} // namespace
