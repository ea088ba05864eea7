// Drawing displays of a document: the default font from the resource file, one palette shared
// by the document's displays, the geometry rules, and the font chosen for a zoom.
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "definition.h"
#include "graphics_context.h"
#include "hfk_commands.h"
#include "run_command.h"
#include "shell_fixture.h"
#include "kolvane_dialogs.h"
#include "kolvane_drawing.h"
#include "vgi_document.h"
#include "vgi_dialogs.h"
#include "rem_ui.h"
#include "win.h"

namespace {

class Displays : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        setenv("QUENDAL_YMB_RESOURCES", (std::string(QUENDAL_TEST_HOME) + "/ym.res").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QUENDAL_YMB_RESOURCES");
        ShellRun::TearDown();
    }
    disp_context *make()
    {
        return disp_create(rc, tk, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr);
    }
};

TEST_F(Displays, ADocumentsDisplaysShareOnePaletteAndTheResourceFont)
{
    shell_document_record *doc = shell_document_create(rc, nullptr, "demo");
    shell_set_current_document(rc, doc);
    disp_context *a = make();
    disp_context *b = make();
    ASSERT_TRUE(a && b);
    ASSERT_NE(doc->palette, nullptr);
    EXPECT_EQ(a->palette, doc->palette);
    EXPECT_EQ(b->palette, doc->palette);
    EXPECT_EQ(a->graphics.util.units_per_inch_x, 8192);
    auto *font = static_cast<ui_font *>(a->graphics.default_font);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::string(uifnzFontFile(font)), run_command("fc-match -f '%{file}' 'Liberation Sans'"));
    disp_destroy(rc, a);
    EXPECT_NE(doc->palette->colour_list, nullptr) << "the palette outlives a display";
    EXPECT_EQ(disp_load_palette(rc, b), 0);
    disp_destroy(rc, b);
    shell_set_current_document(rc, nullptr);
    EXPECT_FALSE(pending());
}

TEST_F(Displays, DefaultGeometryIsCappedWhenStartedWithAReport)
{
    ui_surface_info screen{};
    screen.mask = 0x2;
    ASSERT_EQ(uisfg(tk, nullptr, &screen), 0);
    rc->ui_shell->started_with_report = 1;
    ui_window_attrs attrs{};
    disp_default_geometry(rc, &attrs);
    EXPECT_EQ(attrs.x, 0);
    EXPECT_EQ(attrs.width, std::min(screen.width * 19 / 20, 700));
    EXPECT_EQ(attrs.height, std::min(screen.height * 9 / 10, 700));
}

TEST_F(Displays, AZoomChoosesTheClosestFontNoWiderThanTheCharacters)
{
    disp_context *d = make();
    ASSERT_NE(d, nullptr);
    ui_font_request ten{};
    ten.mask = 0x2 | 0x4;
    ten.face = ui_string{const_cast<char *>("Liberation Sans"), -1, 0};
    ten.size = 1000;
    ui_font_metrics m{};
    m.mask = 0xFFFF;
    ASSERT_EQ(uifngm(tk, uifnlk(tk, &ten), &m), 0);
    // The characters of that font in drawing units, at scale 2 on both axes.
    const int32_t size[2] = {m.average_width * 8192 / d->graphics.dpi_x * 2 + 1,
                             m.height * 8192 / d->graphics.dpi_y * 2 + 1};
    const int32_t scale[2] = {2, 2}, same[2] = {1, 1};
    ui_font *font = nullptr;
    disp_choose_zoom_font(rc, d, nullptr, size, scale, 0, size, scale, 0x100, 1, &font);
    EXPECT_EQ(font, nullptr) << "forced: nothing is chosen";
    disp_choose_zoom_font(rc, d, nullptr, size, scale, 0, size, scale, 0x000, 0, &font);
    EXPECT_EQ(font, nullptr) << "without bit 0x100 nothing is chosen";
    ui_window_attrs window_attrs{};
    ui_window *window = uiwnc(tk, &window_attrs);
    ASSERT_NE(window, nullptr);
    disp_choose_zoom_font(rc, d, window, size, same, 0, size, scale, 0x100, 0, &font);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(d->graphics.default_font, font);
    ui_font_metrics got{};
    got.mask = 0xFFFF;
    ASSERT_EQ(uifngm(tk, font, &got), 0);
    EXPECT_LE(got.average_width, m.average_width);
    // The window's own font is now the one chosen: its face and size.
    ui_font_request chosen{};
    chosen.mask = 0x6;
    ASSERT_EQ(uifng(tk, font, &chosen), 0);
    ui_font_selection_attrs held{};
    held.mask = 0x2;
    ASSERT_EQ(uifmg(tk, uiwngf(tk, window), &held), 0);
    ASSERT_NE(held.font, nullptr);
    EXPECT_EQ(std::string(held.font->face.text, held.font->face.length > 0 ? held.font->face.length : std::strlen(held.font->face.text)),
              std::string(chosen.face.text, chosen.face.length > 0 ? chosen.face.length : std::strlen(chosen.face.text)));
    EXPECT_EQ(held.font->size, chosen.size);
    uifmf(tk, &held);
    uifnf(tk, &chosen);
    uiwnd(tk, window);
    EXPECT_FALSE(pending());
    disp_destroy(rc, d);
}

// A shape picked through the display: an unfilled box is hit inside, and a box without a
// border by its edge, where the graphics system's own tests pass them by; the shape keeps its
// look, and classes that are not shapes are never hit.
TEST_F(Displays, PointTestsPickShapesByTheirTransparentParts)
{
    disp_context *display =
        disp_create(rc, tk, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, hfkast, VG_CLASS_COUNT, nullptr);
    ASSERT_NE(display, nullptr);
    vg_context *g = &display->graphics;
    auto box = [&](uint8_t edge, uint8_t fill) {
        vgor_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = VG_CLASS_RECTANGLE;
        r.header.mask = 0x1 | 0x10 | 0x80;
        r.header.line_width = 0;
        r.header.edge_pattern = edge;
        r.header.fill_pattern = fill;
        r.mask = 0x1;
        r.box = {1000, 2000, 4000, 3000};
        vg_object *o = nullptr;
        EXPECT_FALSE(vg_is_fatal(vg_create(g, &o, &r)));
        EXPECT_FALSE(vg_is_fatal(vg_boxes(g, o, 3)));
        return o;
    };
    const vg_tolerance tolerance{10, 10};
    auto standard = [&](vg_object *o, int32_t x, int32_t y, bool inside) {
        const vg_point p{x, y};
        vg_object *hit = nullptr;
        (inside ? hfkast[o->cls].pi : hfkast[o->cls].pn)(g, o, &p, &tolerance, &hit);
        return hit != nullptr;
    };
    vg_object *unfilled = box(0, 255);
    ASSERT_NE(unfilled, nullptr);
    EXPECT_FALSE(standard(unfilled, 3000, 3500, true));
    EXPECT_EQ(disp_point_in(display, unfilled, 3000, 3500, &tolerance), 1);
    EXPECT_EQ(disp_point_near(display, unfilled, 3000, 3500, &tolerance), 0);
    EXPECT_EQ(disp_point_in(display, unfilled, 6000, 3500, &tolerance), 0);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(unfilled)->fill_pattern, 255);
    vg_object *borderless = box(255, 0);
    ASSERT_NE(borderless, nullptr);
    EXPECT_FALSE(standard(borderless, 990, 3000, false));
    EXPECT_EQ(disp_point_near(display, borderless, 990, 3000, &tolerance), 1);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(borderless)->edge_pattern, 255);
    vg_object *base = disp_create_graphics_object(rc, display, 7, VG_CLASS_BASE);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(disp_point_in(display, base, 0, 0, &tolerance), 0);
    EXPECT_EQ(disp_point_near(display, base, 0, 0, &tolerance), 0);

    // The layout-editor table picks its shapes through the same tests.
    const vg_class *table = nullptr;
    ASSERT_EQ(disp_get_method_table_b(&table), 18);
    const vg_point inside{3000, 3500};
    vg_object *hit = nullptr;
    EXPECT_FALSE(vg_is_fatal(table[VG_CLASS_RECTANGLE].pi(g, unfilled, &inside, &tolerance, &hit)));
    EXPECT_EQ(hit, unfilled);
    for (int cls : {3, 5, 6, 7, 8, 9, 10})
        EXPECT_NE(table[cls].pi, hfkast[cls].pi) << cls;
    EXPECT_EQ(table[VG_CLASS_GROUP].pi, hfkast[VG_CLASS_GROUP].pi);
    EXPECT_EQ(table[VG_CLASS_IMAGE].pi, hfkast[VG_CLASS_IMAGE].pi);
    for (int cls = 3; cls <= 9; ++cls)
        EXPECT_EQ(table[cls].cr, nullptr) << cls;
    EXPECT_EQ(table[VG_CLASS_SYMBOL].cr, hfkast[VG_CLASS_SYMBOL].cr);
    EXPECT_STREQ(table[11].name, "ymbff");

    vg_destroy(g, unfilled);
    vg_destroy(g, borderless);
    vg_destroy(g, base);
    disp_destroy(rc, display);
    EXPECT_FALSE(pending());
}

// The editor's command table reaches the graphics context, and committing the pending command
// runs its row's commit on the root given, once; with none pending nothing runs.
vg_object *g_committed_root = nullptr;
int g_commits = 0;
vg_status count_commit(vg_context *ctx, vg_object *root)
{
    ++g_commits;
    g_committed_root = root;
    ctx->pending_command = nullptr;
    return 0;
}

TEST_F(Displays, TheObjectHandlerCommitsThePendingCommandOfItsRow)
{
    vg_command_row rows[3]{};
    rows[2].commit = count_commit;
    disp_context *d = disp_create(rc, tk, nullptr, nullptr, nullptr, 0, 0, rows, 3, nullptr, 0, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->graphics.commands, rows);
    EXPECT_EQ(d->graphics.command_count, 3);
    vg_object root{};
    g_commits = 0;
    shell_call_object_handler(d, &root);
    EXPECT_EQ(g_commits, 0) << "nothing pending";
    vg_command_record done{};
    done.row = 2;
    d->graphics.pending_command = &done;
    shell_call_object_handler(d, &root);
    EXPECT_EQ(g_commits, 1);
    EXPECT_EQ(g_committed_root, &root);
    shell_call_object_handler(d, &root);
    EXPECT_EQ(g_commits, 1) << "a committed command is committed once";
    // A row past the table, or one without a commit, is left alone.
    done.row = 1;
    d->graphics.pending_command = &done;
    shell_call_object_handler(d, &root);
    done.row = 7;
    shell_call_object_handler(d, &root);
    EXPECT_EQ(g_commits, 1);
    d->graphics.pending_command = nullptr;
    disp_destroy(rc, d);
    EXPECT_FALSE(pending());
}

// A window of a document with a display palette takes the main window's colours, allocated in
// that palette, which becomes its colour map; without a main window a window made for the
// question gives them and is gone again.
TEST_F(Displays, WindowColoursAreTheMainWindowsInTheDocumentsPalette)
{
    shell_document_record *doc = shell_document_create(rc, nullptr, "demo");
    shell_set_current_document(rc, doc);
    disp_context *d = make();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(doc->palette, nullptr);
    ui_palette *map = doc->palette->colour_list;
    ASSERT_NE(map, nullptr);
    ui_window_attrs question{};
    question.mask = 0x10000000 | 0x20000000 | 0x100000;
    question.foreground = static_cast<uint32_t>(uiwsfc(tk, 0x1000, 0x2000, 0x3000));
    question.background = static_cast<uint32_t>(uiwsfc(tk, 0xC000, 0xC000, 0xC000));
    question.colour_map = uiwsdp(tk);
    ui_window_attrs attrs = question;
    disp_window_colors(rc, &attrs, doc->palette);
    EXPECT_FALSE(pending());
    EXPECT_EQ(attrs.colour_map, map);
    EXPECT_TRUE(attrs.mask & 0x100000);
    const struct {
        uint32_t pixel;
        uint16_t red, green, blue;
    } expected[] = {{attrs.foreground, 0x1000, 0x2000, 0x3000}, {attrs.background, 0xC000, 0xC000, 0xC000}};
    for (const auto &e : expected) {
        ui_colour c{};
        c.mask = 0x2;
        ASSERT_EQ(uicofi(tk, map, static_cast<int32_t>(e.pixel), &c), 0);
        EXPECT_EQ(c.red, e.red);
        EXPECT_EQ(c.green, e.green);
        EXPECT_EQ(c.blue, e.blue);
    }
    // Without a palette the attributes stay as they were.
    ui_window_attrs untouched = question;
    disp_window_colors(rc, &untouched, nullptr);
    EXPECT_EQ(untouched.foreground, question.foreground);
    EXPECT_EQ(untouched.colour_map, question.colour_map);
    disp_destroy(rc, d);
    shell_set_current_document(rc, nullptr);
}

// The toolbar a display window asked its shell for, by kind.
int32_t toolbar_kind = 0;
ui_view *record_toolbar(run_context *, ui_view *, void *, int32_t kind)
{
    toolbar_kind = kind;
    return nullptr;
}

TEST_F(Displays, AGraphicsWindowShowsTheDrawingsRootGroupInAGraphicsViewAtTheFirstGeometry)
{
    shell_document_record *doc = shell_document_create(rc, nullptr, "demo");
    shell_set_current_document(rc, doc);
    const vg_class *classes = nullptr;
    const int32_t count = disp_get_method_table_b(&classes);
    disp_context *d = disp_create(rc, tk, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, classes,
                                  static_cast<uint8_t>(count), nullptr);
    ASSERT_NE(d, nullptr);
    rc->ui_shell->toolbar = record_toolbar;
    toolbar_kind = 0;
    ui_window *window = nullptr;
    vg_object *root = nullptr, *layer = nullptr;
    ASSERT_EQ(disp_setup_graphics_window(rc, d, nullptr, nullptr, 102, &window, &root, &layer, nullptr), 0);
    EXPECT_FALSE(pending());
    ASSERT_TRUE(window && root && layer);
    EXPECT_EQ(toolbar_kind, 102);
    // The layer is the root's only member.
    const auto *group = reinterpret_cast<const vg_group *>(root);
    ASSERT_EQ(group->count, 1);
    EXPECT_EQ(group->members[0], layer);
    // The graphics view draws the root group, 45 by 60 inches of the display's units.
    ui_view *view = vgidgev(tk, window);
    ASSERT_NE(view, nullptr);
    const auto *document = static_cast<const vgi_document *>(uivrgi(view));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->drawing, root);
    EXPECT_EQ(document->ctx, &d->graphics);
    EXPECT_EQ(uint64_t(document->drawing_width) / std::max(1u, document->drawing_width_divisor), 45u * 8192);
    EXPECT_EQ(uint64_t(document->drawing_height) / std::max(1u, document->drawing_height_divisor), 60u * 8192);
    // The window is where the first-geometry rule puts a layout, and never below 200 x 200.
    ui_window_attrs expected{};
    disp_initial_geometry(rc, &expected, nullptr);
    ui_window_attrs got{};
    got.mask = 0x10 | 0x20 | 0x40;
    ASSERT_EQ(uiwng(tk, window, &got), 0);
    EXPECT_EQ(got.width, expected.width);
    EXPECT_EQ(got.height, expected.height);
    EXPECT_EQ(got.min_width, 200);
    EXPECT_EQ(got.min_height, 200);
    // The window goes first, once its destroy is dispatched: its view frees through the display.
    uiwnd(tk, window);
    for (bool any = true; any;) {
        any = false;
        for (int list = 0; list < UIEQ_LISTS; ++list)
            while (uiezDispatchFirst(tk, list))
                any = true;
    }
    vg_destroy(&d->graphics, root);
    // Without a display no window is made: 3379, and nothing is handed back.
    window = reinterpret_cast<ui_window *>(1);
    EXPECT_EQ(disp_setup_graphics_window(rc, nullptr, nullptr, nullptr, 102, &window, &root, &layer, nullptr), 3379);
    EXPECT_EQ(rc->pending_code, 3379u);
    EXPECT_TRUE(window == nullptr && root == nullptr && layer == nullptr);
    clear_pending();
    rc->ui_shell->toolbar = nullptr;
    disp_destroy(rc, d);
    shell_set_current_document(rc, nullptr);
}

}  // namespace

namespace {

// Exporting an image view's image is not offered: the command says so and the window goes on.
TEST_F(Displays, TheImageViewExportCommandSays821AndLeavesNothingPending)
{
    disp_context *d = make();
    ASSERT_NE(d, nullptr);
    drain();
    err_set_pending(rc, 8, 0xC0000001u);
    EXPECT_EQ(disp_image_reload_view(d, nullptr, "photo.tif"), 821);
    const std::vector<std::string> said = drain();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("821"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("The image of this view cannot be exported."), std::string::npos) << said[0];
    EXPECT_FALSE(pending());
    disp_destroy(rc, d);
}

}  // namespace

namespace {

// A parameter form's window opens where the user last left it, when the definition keeps a
// size; a kept position without a size leaves the computed place.
TEST_F(Displays, AStoredWindowRectangleReplacesTheFirstGeometryOnlyWithASize)
{
    defhandle *module = defmod_new(rc, "demo", 1);
    ASSERT_NE(module, nullptr);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    defhandle *form = m->param_form;
    defmem_unlock(rc, module);
    ASSERT_NE(form, nullptr);
    ui_window_attrs computed{};
    disp_initial_geometry(rc, &computed, form);
    const struct {
        uint32_t x, y, width, height;
        bool kept;
    } cases[] = {{40, 30, 420, 310, true}, {40, 30, 0, 310, false}, {40, 30, 420, 0, false}};
    for (const auto &c : cases) {
        auto *header = static_cast<defobj_header *>(defmem_lock(rc, form));
        ASSERT_NE(header, nullptr);
        const char *const columns[4] = {"WINDOW_X", "WINDOW_Y", "WINDOW_WD", "WINDOW_HT"};
        const uint32_t values[4] = {c.x, c.y, c.width, c.height};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(defobj_stored_int_set(rc, header, columns[i], values[i]), 1);
        defmem_unlock(rc, form);
        ui_window_attrs attrs{};
        disp_initial_geometry(rc, &attrs, form);
        if (c.kept) {
            EXPECT_EQ(attrs.x, 40);
            EXPECT_EQ(attrs.y, 30);
            EXPECT_EQ(attrs.width, 420);
            EXPECT_EQ(attrs.height, 310);
        } else {
            EXPECT_EQ(attrs.x, computed.x) << c.width << " x " << c.height;
            EXPECT_EQ(attrs.width, computed.width);
            EXPECT_EQ(attrs.height, computed.height);
        }
    }
    EXPECT_FALSE(pending());
    defmod_free(rc, module);
}

}  // namespace

namespace {

// The import and export dialogs run modally; a window of the test's own, sent a message before
// the command starts, answers them from inside their run as the user would: the file name
// typed, then OK.
struct dialog_answer {
    ut_context *tk = nullptr;
    const char *dialog = nullptr;
    std::string file;
    int tries = 0;
    bool answered = false;
};

dialog_answer *g_answer = nullptr;
constexpr uint32_t kAnswer = WIN_USER + 71;

void send_to_dialog(ut_context *tk, ui_window *window, uintptr_t code, ui_view *view)
{
    ui_event e{};
    e.word[0] = code;
    e.word[1] = view ? reinterpret_cast<uintptr_t>(view) : reinterpret_cast<uintptr_t>(window);
    ui_window_attrs bound{};
    bound.mask = 0x2;
    ASSERT_EQ(uiwng(tk, window, &bound), 0);
    bound.callback(tk, &e, bound.user_data);
}

intptr_t answer_proc(win_window *self, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message != kAnswer || !g_answer)
        return win_default_proc(self, message, wparam, lparam);
    dialog_answer &a = *g_answer;
    ui_window *window = remuwfd(a.tk, a.dialog);
    if (!window) {
        // Not up yet: ask again once the loop has run the dialog's first events.
        if (++a.tries < 50)
            win_post(self, kAnswer, 0, 0);
        return 0;
    }
    ui_view *content = uiwngc(a.tk, window);
    const vg_string name{const_cast<char *>(a.file.c_str()), -1, 0};
    vgibsf(a.tk, window, "nf", &name);
    send_to_dialog(a.tk, window, 4201, remuvf(a.tk, content, "nf"));
    send_to_dialog(a.tk, window, UIEV_BUTTON_PRESSED, remuvf(a.tk, content, "ok"));
    a.answered = true;
    return 0;
}

class DrawingTransfer : public Displays {
protected:
    std::filesystem::path folder;
    win_window *answerer = nullptr;
    dialog_answer answer;
    disp_context *d = nullptr;
    vg_context *g = nullptr;

    void SetUp() override
    {
        Displays::SetUp();
        if (HasFatalFailure())
            return;
        // The graphics system's dialogs come from the resource file the runner installs.
        setenv("QDL_HFK2", (std::string(QUENDAL_TEST_HOME) + "/resources").c_str(), 1);
        folder = std::filesystem::temp_directory_path() / ("displays-transfer-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        win_register_class("displays-answer", answer_proc);
        answerer = win_create("displays-answer", "", 0, 0, 0, 10, 10, nullptr);
        ASSERT_NE(answerer, nullptr);
        d = disp_create(rc, tk, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, hfkast, VG_CLASS_COUNT, nullptr);
        ASSERT_NE(d, nullptr);
        g = &d->graphics;
        answer.tk = tk;
        g_answer = &answer;
    }
    void TearDown() override
    {
        g_answer = nullptr;
        if (d)
            disp_destroy(rc, d);
        if (answerer)
            win_destroy(answerer);
        unsetenv("QDL_HFK2");
        std::filesystem::remove_all(folder);
        Displays::TearDown();
    }
    void answer_with(const char *dialog, const std::string &file)
    {
        answer.dialog = dialog;
        answer.file = (folder / file).string();
        answer.tries = 0;
        answer.answered = false;
        win_post(answerer, kAnswer, 0, 0);
    }
    vg_object *group()
    {
        vgog_record r{};
        r.base.mask = 0x80;
        r.base.cls = VG_CLASS_GROUP;
        vg_object *o = nullptr;
        EXPECT_FALSE(vg_is_fatal(vg_create(g, &o, &r)));
        return o;
    }
    vg_object *box(int32_t x, bool selected)
    {
        vgor_record r{};
        r.header.base.mask = 0x80 | 0x200;
        r.header.base.cls = VG_CLASS_RECTANGLE;
        r.header.base.flag[1] = selected ? 1 : 0;
        r.header.mask = 0x1;
        r.header.line_width = 113;
        r.mask = 0x1;
        r.box = {x, 2000, 4000, 3000};
        vg_object *o = nullptr;
        EXPECT_FALSE(vg_is_fatal(vg_create(g, &o, &r)));
        return o;
    }
    vg_object *symbol(bool selected)
    {
        vgos_record r{};
        r.header.base.mask = 0x80 | 0x200;
        r.header.base.cls = VG_CLASS_SYMBOL;
        r.header.base.flag[1] = selected ? 1 : 0;
        r.mask = 0x1 | 0x2;
        r.anchor = {9000, 9000};
        r.index = 1;
        vg_object *o = nullptr;
        EXPECT_FALSE(vg_is_fatal(vg_create(g, &o, &r)));
        return o;
    }
    vg_object *text(bool selected)
    {
        char buffer[] = "Quarterly";
        vgot_record r{};
        EXPECT_FALSE(vg_is_fatal(vgotva(g, buffer, 9, 0, &r)));
        r.header.base.mask |= 0x80 | 0x200;
        r.header.base.cls = VG_CLASS_TEXT;
        r.header.base.flag[1] = selected ? 1 : 0;
        r.mask |= 0x2 | 0x100;
        r.anchor = {20000, 4000};
        r.wrap = 0;
        vg_object *o = nullptr;
        EXPECT_FALSE(vg_is_fatal(vg_create(g, &o, &r)));
        vgotcf(g, &r);
        return o;
    }
    void add(vg_object *to, std::vector<vg_object *> members)
    {
        ASSERT_FALSE(vg_is_fatal(vgogsa(g, to, members.data(), int32_t(members.size()), 0)));
        vg_boxes(g, to, 3);
    }
    static std::vector<vg_object *> members(vg_object *o)
    {
        auto *grp = reinterpret_cast<vg_group *>(o);
        return std::vector<vg_object *>(grp->members, grp->members + grp->count);
    }
    // Every object under a group, depth first.
    static void walk(vg_object *o, std::vector<vg_object *> &out)
    {
        for (vg_object *m : members(o)) {
            out.push_back(m);
            if (m->cls == VG_CLASS_GROUP)
                walk(m, out);
        }
    }
};

// The export writes the selection through the editor's export dialog into the graphics
// system's stored form; the import reads that file back through the import dialog. What
// comes back is the selection made fit for a layout: no symbols, every shape's line width
// 2048, texts wrapped in their box without scaled fonts; it is selected and what was selected
// before is not, and the display is changed.
TEST_F(DrawingTransfer, ASelectionExportedAndImportedAgainComesBackNormalisedAsTheNewSelection)
{
    vg_object *source = group();
    vg_object *inner = group();
    add(inner, {symbol(false), box(30000, false)});
    reinterpret_cast<vg_object *>(inner)->flags |= 2;
    add(source, {box(1000, true), box(8000, false), symbol(true), text(true), inner});
    drain();

    answer_with("vgibex", "selection.vgs");
    ASSERT_EQ(disp_image_export(d, source, nullptr, 0), 0);
    EXPECT_TRUE(answer.answered);
    ASSERT_TRUE(std::filesystem::exists(folder / "selection.vgs"));
    EXPECT_EQ(members(source).size(), 5u) << "the export copies; the source keeps its objects";
    EXPECT_EQ(remuwfd(tk, "vgibex"), nullptr) << "the dialog goes with the command";

    vg_object *target = group();
    vg_object *kept = box(50000, true);
    add(target, {kept});
    g->changed = 0;
    answer_with("vgibim", "selection.vgs");
    ASSERT_EQ(disp_image_import(d, target, nullptr), 0);
    EXPECT_TRUE(answer.answered);
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(pending());
    EXPECT_EQ(g->changed, 1);
    EXPECT_EQ(kept->flags & 2, 0) << "the old selection is cleared";
    std::vector<vg_object *> all;
    walk(target, all);
    int boxes = 0, texts = 0;
    for (vg_object *o : all) {
        EXPECT_NE(o->cls, VG_CLASS_SYMBOL) << "symbols are dropped, in groups too";
        if (o == kept || o->parent != target)
            continue;
        EXPECT_NE(o->flags & 2, 0) << "each imported object is selected";
    }
    for (vg_object *o : all) {
        if (o == kept)
            continue;
        if (o->cls == VG_CLASS_RECTANGLE) {
            ++boxes;
            EXPECT_EQ(reinterpret_cast<vg_shape *>(o)->line_width, 2048);
        }
        if (o->cls == VG_CLASS_TEXT) {
            ++texts;
            vgot_record r{};
            r.mask = 0x100 | 0x400 | 0x1000 | 0x2000;
            ASSERT_FALSE(vg_is_fatal(vg_get(g, o, &r, VG_CLASS_TEXT)));
            EXPECT_EQ(r.wrap, 1);
            EXPECT_EQ(r.rewrap, 1);
            EXPECT_EQ(r.scale_wrap, 1);
            EXPECT_EQ(r.scale_fonts, 0);
            vgotcf(g, &r);
        }
    }
    EXPECT_EQ(boxes, 2) << "the selected box and the one in the selected group; not the unselected box";
    EXPECT_EQ(texts, 1);
    vg_destroy(g, target);
    vg_destroy(g, source);
}

// Edge cases: a drawing made only of symbols adds nothing to the target; in mode 100 a
// selection of the layout editor's page outlines (class 15) alone is 823, said and cleared.
TEST_F(DrawingTransfer, OnlySymbolsAddNothingAndAnExportOfPageOutlinesOnlyIs823)
{
    vg_object *source = group();
    add(source, {symbol(true), symbol(true)});
    answer_with("vgibex", "symbols.vgs");
    ASSERT_EQ(disp_image_export(d, source, nullptr, 0), 0);
    ASSERT_TRUE(std::filesystem::exists(folder / "symbols.vgs"));
    vg_object *target = group();
    vg_object *kept = box(50000, true);
    add(target, {kept});
    g->changed = 0;
    answer_with("vgibim", "symbols.vgs");
    ASSERT_EQ(disp_image_import(d, target, nullptr), 0);
    std::vector<vg_object *> all;
    walk(target, all);
    for (vg_object *o : all)
        EXPECT_NE(o->cls, VG_CLASS_SYMBOL);
    EXPECT_NE(kept->flags & 2, 0) << "nothing came in, so the selection stays";
    EXPECT_EQ(g->changed, 0);
    vg_destroy(g, target);
    vg_destroy(g, source);

    vg_object *outlines = group();
    vg_object *a = box(1000, true), *b = box(9000, true);
    add(outlines, {a, b});
    a->cls = b->cls = 15;
    drain();
    EXPECT_EQ(disp_image_export(d, outlines, nullptr, 100), 823);
    const std::vector<std::string> said = drain();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("823"), std::string::npos) << said[0];
    EXPECT_FALSE(pending());
    EXPECT_EQ(remuwfd(tk, "vgibex"), nullptr) << "no dialog for nothing";
    a->cls = b->cls = VG_CLASS_RECTANGLE;
    vg_destroy(g, outlines);
}

}  // namespace

namespace {

// The image import into a view: this build's graphics system brings no image in, so the
// command says 820 at once and leaves the run with nothing pending.
TEST_F(Displays, TheImageViewImportSays820AndLeavesNothingPending)
{
    disp_context *d = make();
    ASSERT_NE(d, nullptr);
    drain();
    EXPECT_EQ(disp_image_import_view(d, nullptr, "photo.png"), 820);
    const std::vector<std::string> said = drain();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("820"), std::string::npos) << said[0];
    EXPECT_FALSE(pending());
    disp_destroy(rc, d);
}

}  // namespace
