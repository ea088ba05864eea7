// The editor's alerts and dialog framework, headless: messages and labels from the library's
// resource file written here with the resource manager, the cursor kept across an alert,
// dialog windows loaded by name, run modally before any loop runs, given fresh records, and
// their standard buttons, keys and named controls.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "db_fixture.h"
#include "kolvane.h"
#include "kolvane_dialogs.h"
#include "langsupport.h"
#include "object_fixture.h"
#include "rem.h"
#include "rem_ui.h"
#include "ros.h"
#include "run_command.h"
#include "schema_script.h"
#include "temporary_folder.h"
#include "vgi_dialogs.h"
#include "vgi_editor.h"
#include "vgi_image_commands.h"
#include "vgi_import_export.h"
#include "vgi_module_browse.h"
#include "vgi_test_program.h"
#include "win.h"
#include "win_dc.h"
#include "win_dialogs.h"

namespace {

// The result points at the caller's characters instead of holding a copy, so they must outlive
// each use of it. The length is the byte count without the terminator, so "OK" gives 2.
ui_string text(const char *t) { return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0}; }

// The alert's window when its key arrives: its title, every child's text and its picture.
struct shown_alert {
    // Empty when the key message came with no window.
    std::string title;
    // Texts of the child windows at every depth, in the order the walk meets them. Button labels
    // and the message stand side by side, so a test looks for a text and not for a position.
    std::vector<std::string> texts;
    // The bytes of a PNG file. Two alerts count as equal when these bytes are equal, which covers
    // icon, buttons, default button, texts and layout in one comparison.
    std::string picture;
    // Compares whole strings with case, so "Fine" does not match a control that reads "Fine." or
    // "fine".
    bool has(const std::string &t) const {
        for (const auto &s : texts)
            if (s == t)
                return true;
        return false;
    }
};

// Base fixture of the dialog tests. It starts the toolkit workspace and the resource manager in a
// temporary folder and hooks key-down messages. An alert runs inside the call that shows it, so a
// test can't look at it from outside; the hook stores the window's title, texts and picture in
// `shown` when the key arrives, and the test reads them after the call has returned.
class Dialogs : public ObjectModel {
protected:
    TemporaryFolder folder{"hasquel_dialogs"};
    // Kept so that TearDown can leave the temporary folder again. The tests use relative paths
    // such as "lib/vgi.res" and "alert.png", which depend on the current directory.
    std::string old_directory;
    graphics_context *g = nullptr;
    // Null until SetUp has come as far as installing it, which lets TearDown run after a SetUp
    // that stopped early.
    void *hook = nullptr;
    // Overwritten by each key message, including the one that answers a reference alert. A picture
    // to be compared later has to be copied out first.
    shown_alert shown;

    void SetUp() override {
        ObjectModel::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before its results are used. The derived fixtures below do the
        // same.
        if (HasFatalFailure())
            return;
        g = vgu_graphics_context(&ctx);
        char cwd[4096];
        old_directory = getcwd(cwd, sizeof cwd);
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        std::filesystem::create_directories("lib");
        ui_ws_attrs ws{};
        // The workspace starts first and the resource manager on top of it; TearDown shuts them
        // down in the opposite order.
        ASSERT_EQ(uiwsst(toolkit, &ws), 0);
        rem_startup start{};
        start.mask = 0x08;
        ASSERT_EQ(remsu(toolkit, &start), 0);
        ASSERT_EQ(remusu(toolkit), 0);
        ASSERT_EQ(remucsi(toolkit), 0);
        // The library looks for vgi.res in the folder this variable names. The path is absolute,
        // so it holds whatever the current directory is. A test that unsets the variable gets the
        // missing-file status.
        setenv("QDL_HFK2", (std::filesystem::current_path() / "lib").c_str(), 1);
        // First and last message are the same, so the range holds key-down messages alone and
        // mouse or paint messages leave `shown` as it was.
        ui_hook_range keys{WIN_KEYDOWN, WIN_KEYDOWN};
        // The lambda captures nothing, as a plain function pointer requires, so the address of
        // `shown` travels as the user pointer. The fixture object must therefore stay alive until
        // TearDown removes the hook.
        hook = ui0mcbr(
            toolkit,
            [](ut_context *, const void *message, void *user) {
                auto *s = static_cast<shown_alert *>(user);
                win_window *top = static_cast<const win_msg *>(message)->window;
                // The key goes to the window with the focus, often a button. Climbing the parents
                // gives the alert's own window, whose title and raster are wanted.
                while (top && win_parent(top))
                    top = win_parent(top);
                s->title = top ? win_get_text(top) : "";
                s->texts.clear();
                // A worklist instead of recursion: each window taken from the end adds its
                // children, so controls nested in panes are found too. With no top window the list
                // holds one null, which yields no children and ends the loop.
                std::vector<win_window *> todo{top};
                while (!todo.empty()) {
                    win_window *w = todo.back();
                    todo.pop_back();
                    for (win_window *c = w ? win_first_child(w) : nullptr; c; c = win_next_sibling(c)) {
                        s->texts.push_back(win_get_text(c));
                        todo.push_back(c);
                    }
                }
                if (top) {
                    // The raster goes through a file in the temporary folder and is read back as
                    // bytes. Each alert writes the same file name, so the file holds the latest
                    // one and `shown.picture` is the copy to use.
                    win_dc_write_png(win_window_raster(top), "alert.png");
                    std::ifstream in("alert.png", std::ios::binary);
                    s->picture.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                }
                return 0;
            },
            &shown, &keys);
    }
    // Runs after a failed SetUp as well, hence the test for the hook. The hook goes first so that
    // no message handled during the shutdown writes to `shown`.
    void TearDown() override {
        if (hook)
            ui0mcbu(toolkit, hook);
        unsetenv("QDL_HFK2");
        // Destroyed windows wait in a queue of the toolkit. They are worked off while the resource
        // manager and the workspace are still up, since both are shut down right below.
        while (uiezDispatchFirst(toolkit, UIEQ_DESTROY)) {
        }
        remusd(toolkit);
        remsd(toolkit);
        uiwssh(toolkit);
        EXPECT_EQ(chdir(old_directory.c_str()), 0);
        ObjectModel::TearDown();
    }

    // The picture of a toolkit alert with this message and first-button label, shown as the
    // editor's alerts are (a question with buttons 1 and 3, the third the default).
    std::string reference(int32_t kind, int32_t buttons, int32_t default_button, const char *label,
                          const char *message) {
        // The mask says which members are given. Bit 0x10 stands for the first button's label and
        // is added below only when there is one; with a null label the toolkit puts its own text
        // on the button.
        ui_alert_attrs a{};
        a.mask = 0x1 | 0x4 | 0x8 | 0x80;
        a.icon = kind;
        a.buttons = buttons;
        a.default_button = default_button;
        a.message = text(message);
        if (label) {
            a.mask |= 0x10;
            a.yes_label = text(label);
        }
        ui_alert *alert = uialc(toolkit, &a);
        EXPECT_NE(alert, nullptr);
        int32_t answer = 0;
        EXPECT_EQ(uialru(toolkit, alert, &answer), 0);
        uiald(toolkit, alert);
        // Running the alert has made the hook overwrite `shown`, so this is the picture of the
        // reference alert. A caller must copy its own picture before the call: passing
        // `shown.picture` to the comparison would compare the string with itself and succeed for
        // any alert.
        return shown.picture;
    }

    // The library's resource file with these strings and, when given, one dialog window.
    void write_file(std::initializer_list<std::pair<const char *, const char *>> strings, const char *dialog = nullptr,
                    ui_window *window = nullptr) {
        // The path is relative and lands in the folder that QDL_HFK2 names, which is where the
        // library finds the file.
        const rem_file_request create{0x11, "lib/vgi.res", 0, nullptr, nullptr, 1};
        rem_resource_file *f = remfcr(toolkit, &create);
        ASSERT_NE(f, nullptr);
        for (const auto &[name, t] : strings) {
            // A resource is first created under its name and type and then given its content from
            // a node. The node is a working object of this loop and is destroyed once its content
            // is stored.
            rem_node *node = remncr(toolkit);
            remnss(toolkit, node, "string", t, -1, 0);
            ASSERT_EQ(remrcr(toolkit, f, name, "string"), 0);
            ASSERT_EQ(remrsc(toolkit, f, name, "string", node, nullptr), 0);
            remndy(toolkit, node, nullptr);
        }
        if (dialog) {
            rem_node *node = remncr(toolkit);
            // The window is written into the node in its present state, so the caller has to give
            // it all its controls and their names before this call.
            ASSERT_EQ(remuwsv(toolkit, window, node, "box"), 0);
            ASSERT_EQ(remrcr(toolkit, f, dialog, "window"), 0);
            ASSERT_EQ(remrsc(toolkit, f, dialog, "window", node, "box"), 0);
            remndy(toolkit, node, nullptr);
        }
        ASSERT_EQ(remfco(toolkit, f), 0);
        ASSERT_EQ(remfcl(toolkit, f), 0);
    }

    // A dialog window of an "ok" and a "help" button, a check box "cb", a text field "tf" and a
    // list "ls", saved as the resource "vgibqa".
    void write_dialog() {
        // Builds the window in memory, saves it as a resource and destroys it again. The tests
        // then load it by name, the way the library does with the dialogs it installs.
        ui_window_attrs wa{};
        wa.mask = 0x1 | 0x4 | 0x20;
        wa.kind = 3;
        wa.modality = 2;
        wa.width = 300;
        wa.height = 200;
        ui_window *w = uiwnc(toolkit, &wa);
        ASSERT_NE(w, nullptr);
        ui_view *content = uiwngc(toolkit, w);
        // Gives a control its position at a fixed size of 80 by 24; the two mask bits cover
        // position and size.
        auto place = [&](int16_t x, int16_t y) {
            ui_view_attrs va{};
            va.mask = 0x4 | 0x10;
            va.x = x, va.y = y, va.width = 80, va.height = 24;
            return va;
        };
        ui_pushb_attrs pa{};
        pa.mask = 0x1;
        pa.label = text("OK");
        ui_view_attrs va = place(10, 150);
        // The name given to a view is what ties a control to the code. The dialog functions find
        // their buttons and fields by these names, so a different spelling here means a control
        // they do not find.
        remuvsn(toolkit, uipbc(toolkit, content, &va, &pa), "ok");
        pa.label = text("Help");
        va = place(100, 150);
        remuvsn(toolkit, uipbc(toolkit, content, &va, &pa), "help");
        ui_checkbox_attrs ca{};
        ca.mask = 0x1;
        ca.label = text("Check");
        va = place(10, 10);
        remuvsn(toolkit, uicbc(toolkit, content, &va, &ca), "cb");
        ui_field_attrs fa{};
        va = place(10, 40);
        remuvsn(toolkit, uific(toolkit, content, &va, &fa), "tf");
        va = place(10, 70);
        remuvsn(toolkit, uitlc(toolkit, content, &va, nullptr), "ls");
        write_file({{"ok", "OK"}}, "vgibqa", w);
        // The template has to be gone before a test loads the resource. Otherwise a search for a
        // window of the name "vgibqa" could meet this one instead of the loaded copy.
        uiwnd(toolkit, w);
        while (uiezDispatchFirst(toolkit, UIEQ_DESTROY)) {
        }
    }
};

// Buttons and answers are bits: 5 is 1 + 4, the first and the third button, and the default 4 is
// the third. The call returns a failure status and still delivers an answer, so a caller may use
// the answer without looking at the status first.
TEST_F(Dialogs, AMissingMessageShowsNotFoundAndStillAnswers) {
    write_file({{"ok", "Fine"}});
    int32_t answer = -1;
    const vg_status status = vgiash(g, 2, 5, 4, "ok", "vgianone", &answer);
    EXPECT_NE(status, 0u);
    // The low 16 bits carry the number of the message. The upper bits are masked off, so the test
    // does not depend on the severity reported with it.
    EXPECT_EQ(status & 0xFFFFu, VG_NO_STRING_RESOURCE & 0xFFFFu);
    EXPECT_EQ(answer, 4) << "the default button, pressed by the Return key";
    EXPECT_TRUE(shown.has("Fine")) << "the first button's label from its resource";
    const std::string ours = shown.picture;
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, reference(2, 5, 4, "Fine", VGI_MESSAGE_NOT_FOUND));
}

// The leading text and the resource's message are joined as they stand. The blank between "Disk
// full." and "A width" comes from the end of the leading text, so a caller has to supply it. With
// a null message name the leading text is the whole message.
TEST_F(Dialogs, TheMessageComesFromItsResourceAfterTheLeadingText) {
    write_file({{"vgiazero", "A width of 0 is not allowed."}, {"ok", "OK"}});
    EXPECT_EQ(vgiash(g, 1, 1, 1, "ok", "vgiazero", nullptr), 0u) << "the answer may be null";
    // Copied before `reference` runs, which replaces the picture. The same copy is made for each
    // alert below.
    std::string ours = shown.picture;
    EXPECT_EQ(ours, reference(1, 1, 1, "OK", "A width of 0 is not allowed."));
    EXPECT_EQ(vgiaer(g, "vgi", 0, 3, 1, 1, "ok", nullptr, "Disk full. ", "vgiazero", vgvq, nullptr), 0u);
    ours = shown.picture;
    EXPECT_EQ(ours, reference(3, 1, 1, "OK", "Disk full. A width of 0 is not allowed."));
    EXPECT_EQ(vgiaer(g, "vgi", 0, 3, 1, 1, "ok", nullptr, "Store error 12", nullptr, vgvq, nullptr), 0u);
    ours = shown.picture;
    EXPECT_EQ(ours, reference(3, 1, 1, "OK", "Store error 12")) << "a leading text alone";
}

// The title is set on the toolkit's root window and not passed to the alert, so an alert of the
// library picks up the application's title without its caller's help.
TEST_F(Dialogs, TheAlertCarriesTheRootWindowsTitle) {
    write_file({{"vgiazero", "Zero"}});
    ui_window *root = nullptr;
    ASSERT_EQ(uiwsgr(toolkit, &root), 0);
    ASSERT_NE(root, nullptr);
    ui_window_attrs t{};
    t.mask = 0x200;
    t.title = text("HFK Testing");
    ASSERT_EQ(uiwns(toolkit, root, &t), 0);
    EXPECT_EQ(vgiash(g, 1, 1, 1, nullptr, "vgiazero", nullptr), 0u);
    EXPECT_EQ(shown.title, "HFK Testing");
}

// The cursor is set to "busy" and read back after the alert. The alert's own status is not looked
// at, since the cursor has to come back whatever the status is.
TEST_F(Dialogs, TheCursorBeforeTheAlertIsInEffectAfterIt) {
    write_file({{"vgiazero", "Zero"}});
    ui_ws_attrs busy{};
    busy.mask = 0x2;
    busy.cursor = text("busy");
    ASSERT_EQ(uiwss(toolkit, &busy), 0);
    vgiash(g, 1, 1, 1, nullptr, "vgiazero", nullptr);
    ui_ws_attrs now{};
    now.mask = 0x2;
    ASSERT_EQ(uiwsg(toolkit, &now), 0);
    // A negative length marks a text that ends at its terminator, so the characters are counted in
    // that case.
    EXPECT_EQ(std::string(now.cursor.text, size_t(now.cursor.length < 0 ? std::strlen(now.cursor.text) : now.cursor.length)),
              "busy");
    // The strings that uiwsg handed out are given back here, after the last use of `now.cursor`.
    uiwsf(toolkit, &now);
}

// With no folder named, neither the message nor the label can be read. The message falls back to
// the fixed not-found text and the button to the toolkit's label, which is why the reference is
// made with a null label.
TEST_F(Dialogs, WithoutTheResourceFileTheAlertStillShowsAndReportsIt) {
    unsetenv("QDL_HFK2");
    int32_t answer = 0;
    const vg_status status = vgiash(g, 1, 1, 1, "ok", "vgiazero", &answer);
    EXPECT_EQ(status & 0xFFFFu, VG_NO_RESOURCE_FILE & 0xFFFFu);
    EXPECT_EQ(answer, 1);
    const std::string ours = shown.picture;
    EXPECT_EQ(ours, reference(1, 1, 1, nullptr, VGI_MESSAGE_NOT_FOUND)) << "the toolkit's own label on the button";
}

// vgi_serve_alert_calls fills the function pointers in `ctx.editor`, through which the object
// model asks for alerts. The test calls those pointers directly. The question form shows buttons 5
// with default 4, the plain text form the single button 1.
TEST_F(Dialogs, TheObjectModelsAlertsAreServed) {
    write_file({{"vgiaexty", "Past the limits: keep it?"}, {"ok", "OK"}});
    vgi_serve_alert_calls(&ctx);
    int32_t answer = 0;
    EXPECT_EQ(ctx.editor.alert_with_answer(&ctx, 3, nullptr, "ok", "vgiaexty", &answer), 0u);
    EXPECT_EQ(answer, 4) << "the question's default is its third button";
    std::string ours = shown.picture;
    EXPECT_EQ(ours, reference(3, 5, 4, "OK", "Past the limits: keep it?"));
    EXPECT_EQ(ctx.editor.alert_text(&ctx, "Module not found"), 0u);
    ours = shown.picture;
    EXPECT_EQ(ours, reference(3, 1, 1, "OK", "Module not found"));
}

// Passed to the dialog as its caller data and filled by the callback. It must outlive the dialog,
// because the record holds nothing but a pointer to it.
struct run_log {
    std::vector<vgi_dialog> records;
    std::vector<uintptr_t> events;
    int accepted = 0, helped = 0;
};

// Records each run's dialog record and hides the window when it is shown, as an accepting
// button would.
int hide_when_shown(ut_context *tk, ui_event *event, void *record) {
    // The record begins with the common vgi_dialog part, whatever larger size it was allocated
    // with, so this cast holds for records with extra members too.
    auto *d = static_cast<vgi_dialog *>(record);
    auto *log = static_cast<run_log *>(d->caller_data);
    log->events.push_back(event->word[0]);
    if (event->word[0] == UIEV_WIN_SHOWN) {
        // A copy, taken before the window is hidden. Hiding ends the modal run, and the record
        // belongs to that run, so the test could not read it afterwards through a pointer.
        log->records.push_back(*d);
        uiwnhi(tk, d->window);
    }
    return 0;
}

// No event loop is running when the dialog is opened, so vgibsh has to start one and end it again.
// Doing this twice shows that the second run gets a window and a record of its own and finds
// nothing left from the first.
TEST_F(Dialogs, AModalDialogOpenedBeforeTheLoopRunsGetsALoopAndAFreshRecordEachTime) {
    write_dialog();
    run_log log;
    int view_object = 0;
    // The record is asked for with 16 bytes more than the common part, the way a dialog with
    // members of its own would do it.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(vgibsh(g, "vgi", "vgibqa", &view_object, hide_when_shown, sizeof(vgi_dialog) + 16, &log, 1, vgvq),
                  0u);
    ASSERT_EQ(log.records.size(), 2u);
    for (const vgi_dialog &d : log.records) {
        EXPECT_EQ(d.ctx, g);
        EXPECT_EQ(d.view_object, &view_object);
        EXPECT_NE(d.window, nullptr);
    }
    // Searching by name finds a window that still exists, so null proves that the window was
    // destroyed and not just hidden.
    EXPECT_EQ(remuwfd(toolkit, "vgibqa"), nullptr) << "a modal dialog's window goes at its end";
    EXPECT_EQ(uiwsga(toolkit) & 0x8u, 0u) << "the loop started for it has ended";
}

// Two different failures: first there is no resource file, then there is one without this dialog.
// In both cases the callback gets no event, so a caller learns of the failure from the status
// alone.
TEST_F(Dialogs, AMissingDialogOrFileShowsNothing) {
    run_log log;
    EXPECT_EQ(vgibsh(g, "vgi", "vgibqa", nullptr, hide_when_shown, sizeof(vgi_dialog), &log, 1, vgvq),
              VG_NO_RESOURCE_FILE);
    write_file({{"ok", "OK"}});
    EXPECT_EQ(vgibsh(g, "vgi", "vgibqa", nullptr, hide_when_shown, sizeof(vgi_dialog), &log, 1, vgvq),
              0x9FFF05DEu);
    EXPECT_TRUE(log.events.empty());
}

// The file dialog runner over the toolkit's file dialog, its answers scripted: the filter list
// from the "vgi" strings, the kind's extension on a name that has none, and under the open kind
// an existing path kept as typed (a trailing dot asks the toolkit for the name as it is).
TEST_F(Dialogs, TheFileDialogRunnerFillsInTheKindsExtension) {
    // The labels of the filter list come from these strings. They are written before the dialog is
    // filled, since svgesf reads them.
    write_file({{"cgm", "Metafile"}, {"allfile", "All files"}});
    const std::string here = std::filesystem::current_path().string();
    ui_file_dialog_attrs fa{};
    fa.mask = 0x10 | 0x40;
    fa.file_name = text("start.vgs");
    fa.directory = text(here.c_str());
    ui_file_dialog *dialog = uifdc(toolkit, &fa);
    ASSERT_NE(dialog, nullptr);
    // The filter list and the preset name as the dialog opens with them.
    uint8_t kind = 4;
    // The toolkit dialog carries the address of `kind` as its filter data and svgesf reads the
    // value through it. The variable must therefore live as long as the dialog is used.
    ui_file_dialog_attrs filter{};
    filter.mask = 0x4;
    filter.filter_data = reinterpret_cast<uintptr_t>(&kind);
    ASSERT_EQ(uifds(toolkit, dialog, &filter), 0);
    svgesf(g, dialog);
    ui_file_dialog_attrs got{};
    got.mask = 0x80 | 0x10;
    ASSERT_EQ(uifdg(toolkit, dialog, &got), 0);
    // The filter is a run of label and pattern pairs, each part ended by a bar. Format 4 gives the
    // pair for *.cgm, and the pair for all files follows it.
    EXPECT_EQ(std::string(got.filetype.text, size_t(got.filetype.length)), "Metafile (*.CGM)|*.cgm|All files (*.*)|*.*|");
    EXPECT_EQ(std::string(got.file_name.text, size_t(got.file_name.length)), "start.cgm")
        << "the preset name takes the kind's extension";
    // Gives back the strings that uifdg allocated for the two attributes asked for.
    uifdf(toolkit, &got);

    // The runner hands out two strings: the bare file name and the full path. They can differ in
    // more than the folder, as the "exist." row shows.
    vg_string first{}, second{};
    int32_t cancelled = 0;

    // Kind 1 opens and kind 2 saves. For "exist." the name becomes "exist.cgm" in both. When
    // opening, the path stays at the file "exist", because that file is there; when saving, it
    // goes to "exist.cgm". The extension of "pic.txt" stops another one from being added.
    struct { int32_t kind; const char *typed, *name, *path; } cases[] = {
        {2, "pic.", "pic.cgm", "/pic.cgm"},     // no extension: the kind's
        {2, "pic.txt", "pic.txt", "/pic.txt"},  // one of its own: kept
        {1, "exist.", "exist.cgm", "/exist"},   // opening a file that exists as typed
        {2, "exist.", "exist.cgm", "/exist.cgm"},
    };
    { std::ofstream("exist") << "x"; }
    for (const auto &c : cases) {
        // Queues what the toolkit's file dialog will answer, so it has to come before the runner
        // is called. One entry serves one run.
        win_script_dialog_text(c.typed);
        ASSERT_EQ(vgifdr(g, dialog, c.kind, 4, &first, &second, &cancelled), 0u) << c.typed;
        EXPECT_EQ(cancelled, 0);
        ASSERT_NE(first.text, nullptr);
        ASSERT_NE(second.text, nullptr);
        EXPECT_EQ(std::string(first.text, size_t(first.length)), c.name) << c.typed;
        EXPECT_EQ(std::string(second.text, size_t(second.length)), here + c.path) << c.typed;
        // Both strings come from the context's memory and belong to the caller, so they are
        // released with the context's own function in each round.
        g->release(g->user_data, first.text);
        g->release(g->user_data, second.text);
    }
    // Cancelling is not a failure: the status stays 0, `cancelled` is set and the name is null. A
    // null dialog gives the same result, so callers need one check for both.
    win_script_dialog_text("");
    ASSERT_EQ(vgifdr(g, dialog, 2, 4, &first, &second, &cancelled), 0u);
    EXPECT_EQ(cancelled, 1) << "an empty answer cancels";
    EXPECT_EQ(first.text, nullptr);
    EXPECT_EQ(vgifdr(g, nullptr, 1, 4, &first, &second, &cancelled), 0u);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(first.text, nullptr);
    uifdd(toolkit, dialog);
}

// Loads the dialog with vgibld, which does not run it. Window and record stay in place between
// calls, and a test can build an event and hand it to one library function at a time.
class LoadedDialog : public Dialogs {
protected:
    ui_window *window = nullptr;
    run_log log;
    void SetUp() override {
        Dialogs::SetUp();
        if (HasFatalFailure())
            return;
        write_dialog();
        ASSERT_EQ(vgibld(g, "vgi", "vgibqa", nullptr, hide_when_shown, sizeof(vgi_dialog), &log, nullptr, vgvq, &window),
                  0u);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (window) {
            // The record allocated for the dialog is reachable only as the window's user data, so
            // its address is read first. It is released once the window has been cut off from it
            // by remuwse, and the window itself is destroyed last.
            ui_window_attrs bound{};
            bound.mask = 0x2;
            uiwng(toolkit, window, &bound);
            remuwse(toolkit, window, 1, nullptr, nullptr);
            g->release(g->user_data, bound.user_data);
            remuwdp(toolkit, window);
            uiwnd(toolkit, window);
        }
        Dialogs::TearDown();
    }
    ui_view *named(const char *name) { return remuvf(toolkit, uiwngc(toolkit, window), name); }
    // Builds the event without sending it. Word 0 holds the event code and word 1 the view it
    // concerns, so the functions under test must work out from the view which button was pressed.
    ui_event press(const char *name) {
        ui_event e{};
        e.word[0] = UIEV_BUTTON_PRESSED;
        e.word[1] = reinterpret_cast<uintptr_t>(named(name));
        return e;
    }
    // For a key, word 1 is the dialog's window and word 2 the character code, such as 13 for
    // Return and 27 for Escape.
    ui_event key(uint32_t code) {
        ui_event e{};
        e.word[0] = UIEV_WIN_KEY;
        e.word[1] = reinterpret_cast<uintptr_t>(window);
        e.word[2] = code;
        return e;
    }
};

// Stands in as the workspace's callback. Other workspace events pass through it uncounted, so the
// number is exactly that of the help requests forwarded.
int count_help(ut_context *, ui_event *event, void *data) {
    if (event->word[0] == UIEV_WS_HELP)
        ++*static_cast<int *>(data);
    return 0;
}

// The three functions return 1 when the event is theirs. Return counts as OK and Escape does not;
// Escape and closing the window both count as giving up. Help gives 0 from vgibok, so a dialog
// that closes on 1 stays open, yet the request has been passed on by then. vgibhlp passes on a
// second one, which makes 2.
TEST_F(LoadedDialog, StandardButtonsAndKeys) {
    int helps = 0;
    ui_ws_attrs ws{};
    ws.mask = 0x1;
    ws.callback = count_help;
    ws.user_data = &helps;
    ASSERT_EQ(uiwss(toolkit, &ws), 0);
    ui_event ok = press("ok"), help = press("help"), enter = key(13), esc = key(27), close{};
    close.word[0] = UIEV_WIN_CLOSED;
    close.word[1] = reinterpret_cast<uintptr_t>(window);
    EXPECT_EQ(vgibok(toolkit, &ok), 1);
    EXPECT_EQ(vgibok(toolkit, &enter), 1);
    EXPECT_EQ(vgibok(toolkit, &esc), 0);
    EXPECT_EQ(vgibok(toolkit, &help), 0) << "help keeps the dialog open";
    EXPECT_EQ(helps, 1) << "after forwarding the help request";
    EXPECT_EQ(vgibhlp(toolkit, &help), 1);
    EXPECT_EQ(vgibhlp(toolkit, &ok), 0);
    EXPECT_EQ(helps, 2);
    ASSERT_EQ(uiwnsh(toolkit, window), 0);
    EXPECT_EQ(vgibesc(toolkit, &enter), 0);
    EXPECT_EQ(vgibesc(toolkit, &esc), 1);
    EXPECT_EQ(vgibesc(toolkit, &close), 1);
}

// The functions take a control's name and must cope with one that does not exist, which reads as
// 0. vgibtv tells whether the field holds text, and a null string empties it.
TEST_F(LoadedDialog, NamedControlsReadAndSetAndAListStaysEnabled) {
    EXPECT_EQ(vgibgc(toolkit, window, "cb"), 0);
    vgibsc(toolkit, window, "cb", 1);
    EXPECT_EQ(vgibgc(toolkit, window, "cb"), 1);
    EXPECT_EQ(vgibgc(toolkit, window, "none"), 0) << "a missing control reads off";
    EXPECT_EQ(vgibtv(g, window, "tf"), 0);
    // A length of -1 means that the text ends at its terminator. The other tests build their typed
    // texts the same way.
    vg_string t{const_cast<char *>("layer3"), -1, 0};
    vgibsf(toolkit, window, "tf", &t);
    EXPECT_EQ(vgibtv(g, window, "tf"), 1);
    vgibsf(toolkit, window, "tf", nullptr);
    EXPECT_EQ(vgibtv(g, window, "tf"), 0);
    // Disables the whole tree under the content view in one call. The list is left out of it, and
    // vgibev on the list alone has no effect either, so the exception does not depend on which
    // function is called.
    vgibevt(toolkit, uiwngc(toolkit, window), 0);
    auto enabled = [&](const char *name) {
        ui_view_attrs a{};
        a.mask = 0x1000;
        uivwg(toolkit, named(name), &a);
        return a.enabled;
    };
    EXPECT_EQ(enabled("cb"), 0);
    EXPECT_EQ(enabled("ls"), 1) << "a list box is never disabled";
    vgibet(g, window, "cb", 1);
    EXPECT_EQ(enabled("cb"), 1);
    vgibev(g, window, "ls", 0);
    EXPECT_EQ(enabled("ls"), 1);
}

// The import and export dialogs' controls in one window saved under the given name.
class ImportExport : public Dialogs {
protected:
    // The dialog under test, or null. `open` sets it and `close` clears it, which is how TearDown
    // knows whether something is left to take down.
    ui_window *window = nullptr;
    // Handed to the dialog by address as its caller data. It is a member and not a local of `open`
    // because the dialog reads it with later events too.
    vgi_import_export_request request{};
    vg_object *root = nullptr;
    // Memory for the language environment, whose size is known only at run time. `env` points into
    // this vector, so it must not be resized, and it has to live until ls_env_end has run.
    std::vector<unsigned char> env_memory = std::vector<unsigned char>(ls_env_size() + 64);
    ls_env *env = nullptr;
    ui_palette *palette = nullptr;
    vg_palette palette_record{};
    // Maps each colour number to the palette entry of the same number. The context keeps a pointer
    // to this array.
    int32_t colour_indexes[8] = {};

    // The store reads owner and name in the context's character set.
    void SetUp() override {
        Dialogs::SetUp();
        if (HasFatalFailure())
            return;
        env = reinterpret_cast<ls_env *>(env_memory.data());
        ASSERT_EQ(ls_env_init(env, "AMERICAN_AMERICA.WE8ISO8859P1"), 0);
        ctx.util.language = ls_env_default_handle(env);
        ctx.util.language_env = env;
        ctx.util.charset = static_cast<uint16_t>(ls_charset_id(ctx.util.language));
        // The metafile writer asks the toolkit palette for each colour the drawing uses.
        std::vector<ui_colour> table(8);
        std::vector<ui_colour *> pointers;
        // Greys from 0 to 7 * 8191 = 57337, which fits in 16 bits. The eight values differ, so no
        // two colours can be taken for the same palette entry. The pointers stay valid because the
        // vector got its full size before the loop.
        for (int i = 0; i < 8; ++i) {
            table[size_t(i)].mask = 2;
            table[size_t(i)].red = table[size_t(i)].green = table[size_t(i)].blue = uint16_t(i * 8191);
            pointers.push_back(&table[size_t(i)]);
            colour_indexes[size_t(i)] = i;
        }
        ui_palette_request palette_request{1, pointers.data(), 8};
        palette = uicpc(toolkit, &palette_request);
        ASSERT_NE(palette, nullptr);
        // The context points to this record, and the record to the palette. TearDown clears the
        // context's pointer once the palette is destroyed.
        palette_record.colour_map = palette;
        ctx.palette = &palette_record;
        ctx.util.colour_values = colour_indexes;
        ctx.util.colour_count = 8;
    }

    // One window with the controls of both dialogs, so the same code serves the import and the
    // export test; only the resource name differs. A dialog looks up the names it needs and leaves
    // the rest alone.
    void write_window(const char *name) {
        ui_window_attrs wa{};
        wa.mask = 0x1 | 0x4 | 0x20;
        wa.kind = 3;
        wa.modality = 2;
        wa.width = 400;
        wa.height = 300;
        ui_window *w = uiwnc(toolkit, &wa);
        ASSERT_NE(w, nullptr);
        ui_view *content = uiwngc(toolkit, w);
        int16_t y = 0;
        // Hands out rows from top to bottom: 20 high and 22 apart, so the first control is at 0,
        // the second at 22 and the third at 44.
        auto va = [&]() {
            ui_view_attrs a{};
            a.mask = 0x4 | 0x10;
            a.x = 10, a.y = y, a.width = 80, a.height = 20;
            y = int16_t(y + 22);
            return a;
        };
        for (const char *n : {"dd", "df", "c16", "c32"}) {
            ui_radio_attrs ra{};
            ra.mask = 0x1;
            ra.label = text(n);
            ui_view_attrs a = va();
            remuvsn(toolkit, uirdc(toolkit, content, &a, &ra), n);
        }
        // The order is the meaning: choose_format(0) is the stored drawing format and
        // choose_format(1) the metafile.
        ui_string formats[2] = {text("Drawing"), text("Metafile")};
        ui_poplist_attrs pa{};
        pa.mask = 0x1;
        pa.itemcnt = 2;
        pa.items = formats;
        ui_view_attrs a = va();
        remuvsn(toolkit, uiplc(toolkit, content, &a, &pa), "fd");
        for (const char *n : {"nf", "nd"}) {
            ui_field_attrs fa{};
            a = va();
            remuvsn(toolkit, uific(toolkit, content, &a, &fa), n);
        }
        for (const char *n : {"ok", "cancel", "bf", "bd"}) {
            ui_pushb_attrs ba{};
            ba.mask = 0x1;
            ba.label = text(n);
            a = va();
            remuvsn(toolkit, uipbc(toolkit, content, &a, &ba), n);
        }
        for (const char *n : {"ial", "ncp", "fen", "clb"}) {
            ui_checkbox_attrs ca{};
            ca.mask = 0x1;
            ca.label = text(n);
            a = va();
            remuvsn(toolkit, uicbc(toolkit, content, &a, &ca), n);
        }
        write_file({{"ok", "OK"}, {"vgianofl", "Type a file name."}}, name, w);
        uiwnd(toolkit, w);
        while (uiezDispatchFirst(toolkit, UIEQ_DESTROY)) {
        }
    }
    // Loads the dialog without showing it and sends the shown event by hand. The dialog sets up
    // its controls on that event, so a test that reads or sets them must come after it.
    void open(const char *name, vgi_dialog_callback callback) {
        ASSERT_EQ(vgibld(g, "vgi", name, nullptr, callback, sizeof(vgi_import_export_dialog), &request, nullptr, vgvq,
                         &window),
                  0u);
        send(UIEV_WIN_SHOWN, nullptr);
    }
    // Can be called twice: the pointer is cleared at the end and a null one returns at once. Tests
    // close a dialog themselves when they need a second one, and TearDown calls this again for the
    // rest.
    void close() {
        if (!window)
            return;
        ui_window_attrs bound{};
        bound.mask = 0x2;
        uiwng(toolkit, window, &bound);
        remuwse(toolkit, window, 1, nullptr, nullptr);
        g->release(g->user_data, bound.user_data);
        remuwdp(toolkit, window);
        uiwnd(toolkit, window);
        window = nullptr;
    }
    // The dialog goes first because its request still names the drawing. The language environment
    // ends last, after the base fixtures have taken down the context that holds a handle from it.
    void TearDown() override {
        close();
        if (root)
            vg_destroy(&ctx, root);
        if (palette)
            uicpd(toolkit, palette);
        ctx.palette = nullptr;
        Dialogs::TearDown();
        if (env)
            ls_env_end(env);
    }
    ui_view *named(const char *name) { return remuvf(toolkit, uiwngc(toolkit, window), name); }
    vgi_import_export_dialog *record() {
        ui_window_attrs bound{};
        bound.mask = 0x2;
        uiwng(toolkit, window, &bound);
        return static_cast<vgi_import_export_dialog *>(bound.user_data);
    }
    // Calls the window's callback directly and so bypasses the toolkit's queue. It also reaches a
    // control that is disabled, since the toolkit is not asked whether a click would be possible.
    // Without a view the event is about the window itself.
    void send(uintptr_t code, ui_view *view) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = view ? reinterpret_cast<uintptr_t>(view) : reinterpret_cast<uintptr_t>(window);
        ui_window_attrs bound{};
        bound.mask = 0x2;
        uiwng(toolkit, window, &bound);
        bound.callback(toolkit, &e, bound.user_data);
    }
    // Setting the text is not enough: the dialog reacts to the change event 4201, for instance by
    // enabling OK, so the event is sent right after it.
    void type(const char *field, const char *t) {
        vg_string s{const_cast<char *>(t), -1, 0};
        vgibsf(toolkit, window, field, &s);
        send(4201, named(field));
    }
    // Selects by position in the list and then reports the selection with event 4205, on which the
    // dialog switches the controls that depend on the format.
    void choose_format(int32_t index) {
        ui_poplist_attrs pa{};
        pa.mask = 0x2;
        pa.valueindex = index;
        uipls(toolkit, named("fd"), &pa);
        send(4205, named("fd"));
    }
    // Turns on this one button and reports it with event 4200. The other buttons of the group are
    // not touched here; the dialog clears the one selected before when it handles the event.
    void radio(const char *n) {
        ui_radio_attrs ra{};
        ra.mask = 0x2;
        ra.value = 1;
        uirds(toolkit, named(n), &ra);
        send(4200, named(n));
    }
    int enabled(const char *n) {
        ui_view_attrs a{};
        a.mask = 0x1000;
        uivwg(toolkit, named(n), &a);
        return a.enabled;
    }
    // A drawing of one layer holding a rectangle and a group of two rectangles.
    void make_drawing() {
        // The counts the tests compare come from here: the drawing has 1 layer, the layer has 2
        // members and the inner group has 2 rectangles.
        auto gr = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&gr);
        vg_object *layer = make(&gr);
        vg_object *group = make(&gr);
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.mask = 1;
        r.box = {8192, 8192, 8192, 4096};
        vg_object *a = make(&r);
        r.box = {16384, 16384, 4096, 4096};
        vg_object *b = make(&r);
        vg_object *c = make(&r);
        // Groups are filled from the inside out. Once added, an object belongs to its group, so
        // destroying the root at the end is enough for the whole tree.
        vg_object *pair[2] = {b, c};
        ASSERT_EQ(vgogsa(&ctx, group, pair, 2, 0), 0u);
        vg_object *members[2] = {a, group};
        ASSERT_EQ(vgogsa(&ctx, layer, members, 2, 0), 0u);
        ASSERT_EQ(vgogsa(&ctx, root, &layer, 1, 0), 0u);
        // Called after the last object is in place, since the boxes of the groups depend on their
        // members.
        vg_boxes(&ctx, root, 3);
    }
    // Valid for groups alone, because it reads the object as one without looking at its class.
    static int32_t count(vg_object *o) { return reinterpret_cast<vg_group *>(o)->count; }
    // The context's colour table "office": paper, ink and accent, realised in the fixture's
    // toolkit palette; given back by vgiode at the end.
    void make_colours() {
        static const uint16_t rgb[3][3] = {{0xFFFF, 0xFFFF, 0xF000}, {0x1000, 0x1000, 0x2000}, {0xC000, 0x2000, 0x4000}};
        static const char *const names[3] = {"paper", "ink", "accent"};
        ctx.colours.colour_map = palette;
        // The table, the array of names and each name come from the context's memory, because
        // vgiode gives them back to it. Static or stack memory would not do here.
        void *table = nullptr, *texts = nullptr;
        ASSERT_EQ(vg_alloc(&ctx, &table, 3 * sizeof(ui_colour)), 0u);
        ASSERT_EQ(vg_alloc(&ctx, &texts, 3 * sizeof(char *)), 0u);
        auto *colours = static_cast<ui_colour *>(table);
        auto *named = static_cast<char **>(texts);
        for (int i = 0; i < 3; ++i) {
            colours[i] = ui_colour{};
            colours[i].mask = 2;
            colours[i].red = rgb[i][0], colours[i].green = rgb[i][1], colours[i].blue = rgb[i][2];
            const vg_string n{const_cast<char *>(names[i]), -1, 0};
            ASSERT_EQ(vgusu2t(g, &n, &named[i]), 0u);
        }
        // The context gets the table when its three rows are complete, so a failed allocation
        // above does not leave it with a half-filled one.
        ctx.colours.table = colours;
        ctx.colours.count = 3;
        ctx.colours.names = named;
        const vg_string office{const_cast<char *>("office"), -1, 0};
        ASSERT_EQ(vgusu2u(g, &office, &ctx.colours.name), 0u);
    }
    // One line per colour for comparing, such as "ink 4096 4096 8192" for the second row. A colour
    // without a name shows "?", so a lost name makes the texts differ.
    std::string colour_text(int i) {
        const ui_colour &c = ctx.colours.table[i];
        return std::string(ctx.colours.names && ctx.colours.names[i] ? ctx.colours.names[i] : "?") + " " +
               std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
    }
    // An 800 x 600 editor document over a drawing in a window of its own (kept in `window` for
    // the test to destroy): its view, or null.
    ui_view *document_over(vg_object *drawing, ui_window **window) {
        // The window is handed out before the view is made, so the caller can destroy it even when
        // no view comes back.
        ui_window *doc_window = *window = uiwnc(toolkit, nullptr);
        if (!doc_window)
            return nullptr;
        ui_view_attrs va{};
        va.mask = 0x10;
        va.width = 800;
        va.height = 600;
        vgi_document_attrs da{};
        da.mask = VGI_DA_CONTEXT | VGI_DA_DRAWING | VGI_DA_OWN_PANES | VGI_DA_DRAWING_SIZE | VGI_DA_TEXT_FILE_DIALOG;
        da.ctx = &ctx;
        da.drawing = drawing;
        da.own_panes = 1;
        // Lengths are given as a number and a divisor: 2000 * 8192 / 96 is about 170667 drawing
        // units in each direction. At 1000 units an inch that is about 170.7 inches, the size that
        // the tests for too large values go beyond.
        da.drawing_size[0] = 2000u * 8192;
        da.drawing_size[1] = 96;
        da.drawing_size[2] = 2000u * 8192;
        da.drawing_size[3] = 96;
        return vgidc(toolkit, nullptr, uiwngc(toolkit, doc_window), &va, &da);
    }
};

// `connected_user` is not set here, and that alone makes the dialog switch off the database choice
// and select the file. OK waits for a name, and the precision buttons wait for the metafile
// format.
TEST_F(ImportExport, WithoutAConnectionTheFileDestinationIsChosen) {
    write_window("vgibex");
    make_drawing();
    request = {root, 0, 0};
    open("vgibex", vgibex);
    EXPECT_EQ(enabled("dd"), 0);
    ui_radio_attrs ra{};
    ra.mask = 0x2;
    ASSERT_EQ(uirdg(toolkit, named("df"), &ra), 0);
    EXPECT_EQ(ra.value, 1);
    EXPECT_EQ(enabled("ok"), 0) << "no name yet";
    EXPECT_EQ(enabled("c32"), 0) << "the precision belongs to the metafile format";
    type("nf", "x.vgs");
    EXPECT_EQ(enabled("ok"), 1);
}

// OK is disabled while the name is empty, so the event is sent to the callback directly. This
// shows that the dialog checks the name itself and does not rely on the button's state. The notice
// comes from the string "vgianofl".
TEST_F(ImportExport, AnEmptyNameIsRefusedAndTheDialogStays) {
    write_window("vgibex");
    make_drawing();
    request = {root, 0, 0};
    open("vgibex", vgibex);
    ASSERT_EQ(uiwnsh(toolkit, window), 0);
    send(UIEV_BUTTON_PRESSED, named("ok"));
    const std::string ours = shown.picture;
    EXPECT_EQ(ours, reference(1, 1, 1, "OK", "Type a file name."));
}

// The export writes the file, and the import reads it into a second, empty group. That the file
// held one layer with two members shows that the nesting survives, not only the rectangles.
TEST_F(ImportExport, ADrawingGoesToTheStoredFormatAndBackIntoNewLayers) {
    write_window("vgibex");
    make_drawing();
    request = {root, 0, 0};
    open("vgibex", vgibex);
    type("nf", "out.vgs");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    close();
    ASSERT_TRUE(std::filesystem::exists("out.vgs"));

    write_window("vgibim");
    auto gr = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *into = make(&gr);
    // The import adds to this group, which is not the fixture's `root`, so the test destroys it
    // itself at the end.
    request = {into, 0, 0};
    open("vgibim", vgibim);
    type("nf", "out.vgs");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    ASSERT_EQ(count(into), 1) << "the stored drawing's one layer";
    vg_object *layer = reinterpret_cast<vg_group *>(into)->members[0];
    EXPECT_EQ(count(layer), 2);
    vg_destroy(&ctx, into);
}

// Choosing the metafile makes the precision available and takes away "clb". The precision is
// checked in the bytes of the file, because a metafile of another precision could read back as the
// same drawing.
TEST_F(ImportExport, AMetafileExportWithThirtyTwoBitPrecisionReadsBackAsALayer) {
    write_window("vgibex");
    make_drawing();
    request = {root, 0, 0};
    open("vgibex", vgibex);
    choose_format(1);
    EXPECT_EQ(enabled("c32"), 1);
    EXPECT_EQ(enabled("clb"), 0);
    radio("c32");
    type("nf", "out.cgm");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    close();
    ASSERT_TRUE(std::filesystem::exists("out.cgm"));
    std::ifstream in("out.cgm", std::ios::binary);
    // A command header in a binary metafile is a 16-bit word: four bits for the class, seven for
    // the element and five for the length. The word 0x3022 splits into 3, 1 and 2, and the two
    // bytes after it, 0x0020, are 32. The search text is given with its length of 4 because it
    // contains a zero byte, which would end a plain string.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The VDC integer precision element (class 3, id 1, two bytes) carries 32.
    EXPECT_NE(bytes.find(std::string("\x30\x22\x00\x20", 4)), std::string::npos) << "32-bit VDC";

    write_window("vgibim");
    auto gr = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *into = make(&gr);
    request = {into, 0, 0};
    open("vgibim", vgibim);
    choose_format(1);
    type("nf", "out.cgm");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    ASSERT_EQ(count(into), 1) << "one picture, one layer";
    vg_object *layer = reinterpret_cast<vg_group *>(into)->members[0];
    // A lower bound. Three rectangles were drawn, two of them in a group, and the test does not
    // settle how the group comes back from a metafile.
    EXPECT_GE(count(layer), 2);
    vg_destroy(&ctx, into);
}

// The colour table written to a file of the stored format and read back: the colours and names
// changed in between are the stored ones again.
TEST_F(ImportExport, AColourTableGoesToAFileAndBack) {
    make_colours();
    write_window("vgibex");
    // A request of kind 3 concerns the colour table of the context, so no drawing is needed and
    // the first member is null.
    request = {nullptr, 3, 0};
    open("vgibex", vgibex);
    type("nf", "colours.vgs");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    close();
    ASSERT_TRUE(std::filesystem::exists("colours.vgs"));
    const std::string before = colour_text(0) + "|" + colour_text(1) + "|" + colour_text(2);

    // Changes a value and removes a name, so that the later comparison can succeed only if the
    // import really replaced the table. The name is freed before its pointer is cleared, as
    // nothing else refers to it.
    ctx.colours.table[1].red = 0;
    vg_free(&ctx, ctx.colours.names[2]);
    ctx.colours.names[2] = nullptr;
    write_window("vgibim");
    request = {nullptr, 3, 0};
    open("vgibim", vgibim);
    type("nf", "colours.vgs");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    close();
    ASSERT_EQ(ctx.colours.count, 3);
    EXPECT_EQ(colour_text(0) + "|" + colour_text(1) + "|" + colour_text(2), before);
    EXPECT_EQ(std::string(ctx.colours.name.text, size_t(vgusln(g, &ctx.colours.name))), "color")
        << "a loaded table takes the stored object's name";
    // Gives the table back while the palette it is realised in still exists; TearDown destroys
    // that palette.
    vgiode(&ctx);
}

// The kind starts as 7, a value the command must overwrite, so the 3 found afterwards comes from
// VGI_IMPORT_COLOURS. The command returns after the modal run and has destroyed the window by
// then.
TEST_F(ImportExport, TheImportCommandRunsTheDialogModallyAndLeavesNothingBehind) {
    write_window("vgibim");
    auto gr = record_of<vgog_record>(VG_CLASS_GROUP);
    root = make(&gr);
    vgi_import_export_request r{root, 7, 0};
    vgimim(g, nullptr, nullptr, VGI_IMPORT_COLOURS, &r);
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(remuwfd(toolkit, "vgibim"), nullptr);
    EXPECT_EQ(count(root), 0) << "nothing accepted, nothing imported";
}

// vgimext makes a group whose members are the very layers of the drawing, as the equal pointers
// show. It must go back through vgimexr: an ordinary destroy would take the members along, and
// they still belong to the root.
TEST_F(ImportExport, TheTemporaryExportGroupNamesTheLayersWithoutOwningThem) {
    make_drawing();
    vg_object *group = nullptr, **members = nullptr;
    int32_t n = 0;
    ASSERT_EQ(vgimext(g, root, nullptr, &group, &members, &n), 0u);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(members[0], reinterpret_cast<vg_group *>(root)->members[0]);
    EXPECT_EQ(vgimexr(g, root, group, members, n), 0u);
    ASSERT_EQ(count(root), 1);
    EXPECT_EQ(count(reinterpret_cast<vg_group *>(root)->members[0]), 2) << "the layer outlives the group";
}

// The dialog windows the library installs: the export dialog loads from them by name and starts
// on the file destination without a connection.
TEST_F(ImportExport, TheInstalledExportDialogLoadsAndOffersTheFileDestination) {
    // Runs the program that builds the library's own resource file, with the relative path leading
    // into the temporary folder. The test then works on the real dialogs instead of the windows
    // built here.
    const std::string command = std::string("WIN_DISPLAY=headless ") + HASQUEL_RESOURCES + " lib/vgi.res";
    ASSERT_EQ(std::system(command.c_str()), 0);
    make_drawing();
    request = {root, 0, 0};
    open("vgibex", vgibex);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(enabled("dd"), 0);
    ui_radio_attrs ra{};
    ra.mask = 0x2;
    ASSERT_EQ(uirdg(toolkit, named("df"), &ra), 0);
    EXPECT_EQ(ra.value, 1);
    type("nf", "installed.vgs");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    EXPECT_TRUE(std::filesystem::exists("installed.vgs"));
}

// Into the active layer ("ial"): a drawing of one top-level group gives its members, selected,
// to the document's active layer, and the group itself is gone.
TEST_F(ImportExport, IntoTheActiveLayerAGroupsMembersArriveSelected) {
    // First part: export a drawing to have a file. Second part: import it into another document
    // whose active layer already holds one selected rectangle.
    write_window("vgibex");
    make_drawing();
    request = {root, 0, 0};
    open("vgibex", vgibex);
    type("nf", "group.vgs");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    close();

    // An editor document needs the command and mode tables in the context. They are set before the
    // document view is made.
    ctx.commands = hfkcst;
    ctx.command_count = VG_COMMAND_ROWS;
    ctx.modes = hfkmls;
    ctx.mode_count = VG_MODE_ROWS;
    ctx.palette_slot_count = VG_PALETTE_SLOTS;
    auto gr = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *drawing = make(&gr);
    vg_object *layer = make(&gr);
    auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    r.mask = 1;
    r.box = {0, 0, 100, 100};
    vg_object *old = make(&r);
    // Selected on purpose, so that the test can see the import take the selection away from it.
    old->flags |= VG_FLAG_SELECTED;
    ASSERT_EQ(vgogsa(&ctx, layer, &old, 1, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, drawing, &layer, 1, 0), 0u);
    ui_window *doc_window = nullptr;
    ui_view *doc_view = document_over(drawing, &doc_window);
    ASSERT_NE(doc_view, nullptr);

    // The stored drawing's one layer holds a rectangle and a group of two: in a drawing of one
    // top-level group that layer is the group, dissolved into the active layer.
    write_window("vgibim");
    request = {drawing, 0, 0};
    // Loaded here and not through `open`, which passes no view. The dialog finds the active layer
    // through the document's view, so that view has to be given.
    ASSERT_EQ(vgibld(g, "vgi", "vgibim", doc_view, vgibim, sizeof(vgi_import_export_dialog), &request, nullptr, vgvq,
                     &window),
              0u);
    send(UIEV_WIN_SHOWN, nullptr);
    vgibsc(toolkit, window, "ial", 1);
    type("nf", "group.vgs");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    EXPECT_EQ(count(drawing), 1) << "no new layer";
    // One old rectangle plus the two members of the stored layer makes 3. The old one keeps
    // position 0, so the imported ones are appended behind it.
    ASSERT_EQ(count(layer), 3) << "the old rectangle and the imported layer's two members";
    auto *members = reinterpret_cast<vg_group *>(layer)->members;
    EXPECT_FALSE(members[0]->flags & VG_FLAG_SELECTED) << "what was selected is deselected";
    EXPECT_TRUE(members[1]->flags & VG_FLAG_SELECTED);
    EXPECT_TRUE(members[2]->flags & VG_FLAG_SELECTED);
    // The order matters from here on: the dialog refers to the document, and the document to the
    // drawing. Each is taken down before what it refers to, and the destroy queue is emptied
    // before the drawing goes.
    close();
    vgcfoh(&ctx);
    uiwnd(toolkit, doc_window);
    while (uiezDispatchFirst(toolkit, UIEQ_DESTROY)) {
    }
    vg_destroy(&ctx, drawing);
}

TEST_F(ImportExport, ARadioGroupKeepsItsFirstSelectedButtonAndReportsAMissingOne) {
    write_window("vgibex");
    // The shown event is not sent, so the dialog has not selected a button yet and the group is
    // still in its loaded state.
    ASSERT_EQ(vgibld(g, "vgi", "vgibex", nullptr, vgibex, sizeof(vgi_import_export_dialog), &request, nullptr, vgvq,
                     &window),
              0u);
    ui_view *content = uiwngc(toolkit, window);
    // Starts as a pointer that is not null, so the null found after the call was written by
    // vgirin.
    ui_view *current = reinterpret_cast<ui_view *>(1);
    const char *const group[] = {"c16", "c32"};
    EXPECT_EQ(vgirin(g, content, group, 2, &current), 0u);
    EXPECT_EQ(current, nullptr) << "none selected";
    for (const char *n : {"c16", "c32"}) {
        ui_radio_attrs on{};
        on.mask = 0x2;
        on.value = 1;
        uirds(toolkit, named(n), &on);
    }
    // The missing name comes first in the list. The status reports it, and the two that follow are
    // still handled: the first selected one is kept and the other is cleared.
    const char *const with_missing[] = {"cx", "c16", "c32"};
    EXPECT_EQ(vgirin(g, content, with_missing, 3, &current), VGI_NO_RADIO_BUTTON);
    EXPECT_EQ(current, named("c16"));
    ui_radio_attrs a{};
    a.mask = 0x2;
    uirdg(toolkit, named("c32"), &a);
    EXPECT_EQ(a.value, 0) << "the second selected button is cleared";
    // Moves the selection: the button held in `current` is cleared, the new one is set and
    // `current` follows. The caller has to keep `current` between calls, because the function
    // learns the old button from it.
    EXPECT_EQ(vgirst(toolkit, &current, named("c32")), 0u);
    EXPECT_EQ(current, named("c32"));
    uirdg(toolkit, named("c16"), &a);
    EXPECT_EQ(a.value, 0);
}

// The list selection from the installed dialog: nobody answering it, or Escape, answers
// cancelled and keeps the index; OK answers the selected item.
TEST_F(ImportExport, EscapeInAListSelectionAnswersCancelledAndKeepsTheIndex) {
    const std::string command = std::string("WIN_DISPLAY=headless ") + HASQUEL_RESOURCES + " lib/vgi.res";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ui_string items[3] = {text("layer0"), text("layer1"), text("layer2")};
    // The index starts at 1 and not at 0, so that a selection reset to the first item would be
    // noticed.
    int32_t index = 1, cancelled = 0;
    vgibsl(g, nullptr, items, 3, &index, &cancelled);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(index, 1);

    ui_tlist_attrs shown_items{};
    shown_items.mask = 0x2;
    shown_items.itemcnt = 3;
    shown_items.items = items;
    vgi_list_request r{shown_items, 0, &index};
    ASSERT_EQ(vgibld(g, "vgi", "vgibsl", nullptr, vgibsl_dialog, sizeof(vgi_dialog), &r, nullptr, vgvq, &window),
              0u);
    send(UIEV_WIN_SHOWN, nullptr);
    // Built by hand because `send` fills just the first two words, and a key needs its code in the
    // third.
    ui_event esc{};
    esc.word[0] = UIEV_WIN_KEY;
    esc.word[1] = reinterpret_cast<uintptr_t>(window);
    esc.word[2] = 27;
    ui_window_attrs bound{};
    bound.mask = 0x2;
    uiwng(toolkit, window, &bound);
    bound.callback(toolkit, &esc, bound.user_data);
    EXPECT_EQ(r.accepted, 0);
    EXPECT_EQ(index, 1);
    // The dialog was loaded and not run, so it is still there after Escape and can be answered a
    // second time. The index is written at acceptance, when the third item gives 2.
    ASSERT_EQ(uitlse(toolkit, named("t"), 2), 0);
    send(UIEV_BUTTON_PRESSED, named("ok"));
    EXPECT_EQ(r.accepted, 1);
    EXPECT_EQ(index, 2);
}

// The name query on the installed dialog: a name two objects of the active layer carry selects
// both; deselecting a name whose only object is not selected finds nothing.
TEST_F(ImportExport, ANameMatchingTwoObjectsSelectsBoth) {
    const std::string command = std::string("WIN_DISPLAY=headless ") + HASQUEL_RESOURCES + " lib/vgi.res";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ctx.commands = hfkcst;
    ctx.command_count = VG_COMMAND_ROWS;
    ctx.modes = hfkmls;
    ctx.mode_count = VG_MODE_ROWS;
    ctx.palette_slot_count = VG_PALETTE_SLOTS;
    auto gr = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *drawing = make(&gr);
    vg_object *layer = make(&gr);
    vg_object *objects[3];
    const char *names[3] = {"box", "other", "box"};
    for (int i = 0; i < 3; ++i) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        // Bit 0x1 says that the record carries a name. It is added to the bits record_of has set,
        // which must stay.
        r.header.base.mask |= 0x1;
        r.header.base.name = vg_string{const_cast<char *>(names[i]), -1, 0};
        r.mask = 1;
        // The rectangles are 100 wide and start 200 apart, so they do not overlap.
        r.box = {i * 200, 0, 100, 100};
        objects[i] = make(&r);
    }
    ASSERT_EQ(vgogsa(&ctx, layer, objects, 3, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, drawing, &layer, 1, 0), 0u);
    vg_boxes(&ctx, drawing, 3);
    ui_window *doc_window = nullptr;
    ui_view *doc_view = document_over(drawing, &doc_window);
    ASSERT_NE(doc_view, nullptr);
    ASSERT_EQ(vgibld(g, "vgi", "vgibqa", doc_view, vgibqa, sizeof(vgi_dialog), nullptr, nullptr, vgvq, &window), 0u);
    send(UIEV_WIN_SHOWN, nullptr);
    vg_string typed{const_cast<char *>("box"), -1, 0};
    // A name need not be unique. The search goes on after the first match, and the object named
    // "other" between the two stays as it was.
    vgibsf(toolkit, window, "name", &typed);
    send(UIEV_BUTTON_PRESSED, named("select"));
    EXPECT_TRUE(objects[0]->flags & VG_FLAG_SELECTED);
    EXPECT_FALSE(objects[1]->flags & VG_FLAG_SELECTED);
    EXPECT_TRUE(objects[2]->flags & VG_FLAG_SELECTED);
    // Cleared so that the picture compared below can come only from the second button. The object
    // named "other" exists but is not selected, and for deselecting that counts as not found.
    shown.picture.clear();
    typed.text = const_cast<char *>("other");
    vgibsf(toolkit, window, "name", &typed);
    send(UIEV_BUTTON_PRESSED, named("deselect"));
    const std::string ours = shown.picture;
    EXPECT_EQ(ours, reference(1, 1, 1, "OK", "No object of that name is in the active layer."));
    close();
    vgcfoh(&ctx);
    uiwnd(toolkit, doc_window);
    while (uiezDispatchFirst(toolkit, UIEQ_DESTROY)) {
    }
    vg_destroy(&ctx, drawing);
}

// A name without a period gets the user in front, so "emp" becomes "scott.emp", while "hr.emp"
// keeps its owner.
TEST_F(ImportExport, AnOwnerlessDatabaseNameTakesTheSessionsUser) {
    vg_string user{const_cast<char *>("scott"), 5, 0};
    g->connected_user = &user;
    struct { const char *typed, *stored; } cases[] = {{"emp", "scott.emp"}, {"hr.emp", "hr.emp"}};
    for (const auto &c : cases) {
        // Allocated by the toolkit because vgibieo takes the pointer by address and may put a
        // longer string in its place. Whichever string is there at the end is freed with the
        // matching function.
        char *name = static_cast<char *>(uiapcal(toolkit, std::strlen(c.typed) + 1));
        std::strcpy(name, c.typed);
        ASSERT_EQ(vgibieo(g, &name), 0u);
        EXPECT_STREQ(name, c.stored);
        uiapcfr(toolkit, name);
    }
    // The user string is a local of this test, so the context must not keep its address.
    g->connected_user = nullptr;
}

// Drawings in the database of the context's login, on SQLite and PostgreSQL: the tables the
// drawing store's schema script makes, read back with sqlite3 and psql; the installed dialogs.
class DatabaseModules : public ImportExport, public testing::WithParamInterface<Kind> {
protected:
    // `user` and the context hold pointers into `logon` and `user_name`, so neither string may be
    // changed while the connection data is set. `pg_database` stays empty unless a server database
    // is to be dropped at the end.
    std::string logon, user_name, pg_base, pg_database;
    vg_string user{};

    void SetUp() override {
        ImportExport::SetUp();
        if (HasFatalFailure())
            return;
        std::string database;
        if (GetParam() == Kind::sqlite) {
            database = "sqlite:" + (std::filesystem::current_path() / "modules.db").string();
            user_name = "scott";
        } else {
            const char *pg = test_postgres();
            ASSERT_NE(pg, nullptr) << "QUENDAL_PG names the test server";
            pg_base = pg;
            // The process number makes the name unique, so test programs running at the same time
            // on one server do not use each other's tables.
            pg_database = "vgimodules_" + std::to_string(getpid());
            admin("CREATE DATABASE " + pg_database);
            database = "pg:" + pg_base + " dbname=" + pg_database;
            user_name = "quendal";
        }
        logon = user_name + "/tiger@" + database;
        {
            // A session of its own, closed at the end of the block. The tables are then in place
            // before the drawing store makes its first connection.
            Session session;
            ASSERT_EQ(session.logon(logon), 0) << session.error();
            for (const std::string &statement : schema_statements(DRAWING_TABLES))
                session.exec(statement);
        }
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        // This function returns 1 for success, unlike most calls in these tests, which return 0.
        // `started` is set after it, so TearDown ends only what was begun.
        ASSERT_EQ(rosini(toolkit, &o), 1);
        started = true;
        user = vg_string{user_name.data(), int32_t(user_name.size()), 0};
        g->connected_user = &user;
        g->database_logon = logon.c_str();
        const std::string command = std::string("WIN_DISPLAY=headless ") + HASQUEL_RESOURCES + " lib/vgi.res";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The login is taken from the context first and the dialog is closed while the store is still
    // running. The server database is dropped last; FORCE ends sessions that are still connected
    // to it, which would otherwise make the server refuse.
    void TearDown() override {
        g->connected_user = nullptr;
        g->database_logon = nullptr;
        close();
        if (started) {
            EXPECT_EQ(rostrm(toolkit), 1);
        }
        ImportExport::TearDown();
        if (!pg_database.empty())
            admin("DROP DATABASE IF EXISTS " + pg_database + " WITH (FORCE)");
    }
    // Connects with the base string, without the test's own database, because a database cannot be
    // dropped from a connection to itself.
    void admin(const std::string &sql) {
        PGconn *c = PQconnectdb(pg_base.c_str());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PGresult *r = PQexec(c, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }
    // The rows of a query as the database's own client prints them.
    std::string rows(const std::string &sql) {
        // The query stands between double quotes in a shell command, so it may contain single
        // quotes but no double quotes. The options -At make psql print bare rows, and then both
        // clients separate columns with a bar and end a row with a line feed. One expected text
        // serves both databases.
        int status = 0;
        const std::string out =
            GetParam() == Kind::sqlite
                ? run_command("sqlite3 modules.db \"" + sql + "\" 2>&1", &status)
                : run_command("psql '" + pg_base + " dbname=" + pg_database + "' -Atc \"" + sql + "\" 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    // The store keeps the owner in capitals, so "scott" is looked for as "SCOTT". The cast keeps
    // characters above 127 from reaching toupper as negative numbers.
    std::string owner() const {
        std::string o = user_name;
        for (char &c : o)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return o;
    }
    // The list's entries.
    std::vector<std::string> entries(ui_view *list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < uitlgc(toolkit, list); ++i) {
            ui_string item{};
            EXPECT_EQ(uitlgi(toolkit, list, i, &item), 0);
            out.emplace_back(item.text ? item.text : "");
            // uitlgi hands out a copy of each entry, which the caller frees once the text is in
            // the vector.
            uiapcfr(toolkit, item.text);
        }
        return out;
    }
    // With a user in the context the database choice is enabled. Choosing it opens the field "nd"
    // and closes the file field "nf", so the name has to be typed after the choice.
    void export_as(const char *typed) {
        request = {root, 0, 0};
        open("vgibex", vgibex);
        EXPECT_EQ(enabled("dd"), 1) << "connected: the database is offered";
        radio("dd");
        EXPECT_EQ(enabled("nd"), 1);
        EXPECT_EQ(enabled("nf"), 0);
        type("nd", typed);
        send(UIEV_BUTTON_PRESSED, named("ok"));
        close();
    }
    bool started = false;
};

// The owner is stored in capitals and the name as typed. The import asks for "scott.emp" in small
// letters and finds the module, so the case of a typed owner does not matter. The second export
// names the owner in capitals and still meets the same module, which leaves one row in each table.
TEST_P(DatabaseModules, AnExportIsStoredUnderTheUserAndImportsBackAsTheSameLayers) {
    make_drawing();
    export_as("emp");
    EXPECT_EQ(rows("select OWNER || ' ' || MODNAME || ' ' || PRODUCT || '|' || MODTYPE from TOOL_MODULE"),
              owner() + " emp vg |drawing\n")
        << "typed without an owner: the connected user's";
    EXPECT_EQ(rows("select count(*) from VG_DRAWING where OWNER = '" + owner() + "'"), "1\n");

    auto gr = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *into = make(&gr);
    request = {into, 0, 0};
    open("vgibim", vgibim);
    radio("dd");
    type("nd", (user_name + ".emp").c_str());
    send(UIEV_BUTTON_PRESSED, named("ok"));
    close();
    ASSERT_EQ(count(into), 1) << "the stored drawing's one layer";
    EXPECT_EQ(count(reinterpret_cast<vg_group *>(into)->members[0]), 2);
    vg_destroy(&ctx, into);

    // Exported again under the same name: one module still, its rows replaced.
    export_as((owner() + ".emp").c_str());
    EXPECT_EQ(rows("select count(*) from TOOL_MODULE"), "1\n");
    EXPECT_EQ(rows("select count(*) from VG_DRAWING"), "1\n");
}

// "emp" is stored before "dept" and the list shows them the other way round, so the entries are
// sorted by name and not by time of storing.
TEST_P(DatabaseModules, TheModuleBrowseListsTheStoredDrawingsAndHandsBackTheChoice) {
    make_drawing();
    export_as("emp");
    export_as("dept");
    ui_window *list_window = uiwnc(toolkit, nullptr);
    ASSERT_NE(list_window, nullptr);
    ui_view_attrs va{};
    va.mask = 0x10;
    va.width = 200;
    va.height = 100;
    ui_tlist_attrs la{};
    la.mask = 0x1;
    la.selectstyle = 1;
    ui_view *list = uitlc(toolkit, uiwngc(toolkit, list_window), &va, &la);
    ASSERT_NE(list, nullptr);
    // The length is given as 3 because the blank at the end belongs to the type.
    const vg_string type{const_cast<char *>("vg "), 3, 0};
    ASSERT_EQ(vgidbgl(toolkit, g, list_window, list, nullptr, 0, &type, 1), 0u);
    EXPECT_EQ(entries(list), (std::vector<std::string>{owner() + ".dept", owner() + ".emp"}));
    // Filling the list again replaces its entries: there are two afterwards, not four.
    ASSERT_EQ(vgidbgl(toolkit, g, list_window, list, nullptr, 0, &type, 0), 0u);
    EXPECT_EQ(entries(list), (std::vector<std::string>{"dept", "emp"})) << "refilled, names alone";
    ASSERT_EQ(vgidbgl(toolkit, g, list_window, list, nullptr, 3, &type, 1), 0u);
    EXPECT_TRUE(entries(list).empty()) << "no colour tables stored";
    uiwnd(toolkit, list_window);

    // The dialog itself, for an import: a listed entry picked goes into the name, OK hands it
    // back qualified; a name nobody stored keeps the dialog open.
    vgi_module_browse_attrs attrs{};
    attrs.mask = VGI_MB_MODE | VGI_MB_KIND | VGI_MB_TYPE | VGI_MB_QUALIFY;
    attrs.mode = 3;
    attrs.type = type;
    attrs.qualify = 1;
    vgi_module_browse *record = vgidbc(toolkit, g, &attrs);
    ASSERT_NE(record, nullptr);
    // Set before the dialog runs, so that a dialog closed in some other way counts as cancelled.
    // Acceptance clears it.
    record->cancelled = 1;
    ASSERT_EQ(vgibld(g, "vgi", "vgibdb", nullptr, vgibdb, sizeof(vgi_dialog), record, nullptr, vgvq, &window), 0u);
    send(UIEV_WIN_CREATED, nullptr);
    send(UIEV_WIN_SHOWN, nullptr);
    EXPECT_EQ(entries(named("t")), (std::vector<std::string>{owner() + ".dept", owner() + ".emp"}));
    ASSERT_EQ(uitlse(toolkit, named("t"), 1), 0);
    // Reports the selection in the list, on which the dialog copies the entry into the name field.
    // The test then types over that name.
    send(4203, named("t"));
    vg_string typed{const_cast<char *>("nosuch"), -1, 0};
    vgibsf(toolkit, window, "f", &typed);
    send(UIEV_BUTTON_PRESSED, named("ok"));
    EXPECT_EQ(record->name.text, nullptr) << "not listed: the dialog stays";
    typed.text = const_cast<char *>("emp");
    vgibsf(toolkit, window, "f", &typed);
    send(UIEV_BUTTON_PRESSED, named("ok"));
    ASSERT_NE(record->name.text, nullptr);
    // The owner comes back as the user is written in the context, in small letters, although the
    // list shows it in capitals.
    EXPECT_EQ(std::string(record->name.text, size_t(vgusln(g, &record->name))), user_name + ".emp");
    EXPECT_EQ(record->cancelled, 0);
    send(UIEV_BUTTON_PRESSED, named("cancel"));
    EXPECT_EQ(record->cancelled, 1);

    // For an export a listed name asks first (its default answer keeps the dialog); a new one
    // is taken as typed, with the user as its owner.
    vgi_module_browse_attrs clear{};
    clear.mask = VGI_MB_MODE | VGI_MB_NAME;
    clear.mode = 4;
    ASSERT_EQ(vgidbst(toolkit, g, record, &clear), 0u);
    ASSERT_EQ(record->name.text, nullptr);
    vgibsf(toolkit, window, "f", &typed);
    send(UIEV_BUTTON_PRESSED, named("ok"));
    EXPECT_EQ(record->name.text, nullptr) << "\"vgiasv\" answered with its default: the dialog stays";
    typed.text = const_cast<char *>("newone");
    vgibsf(toolkit, window, "f", &typed);
    send(UIEV_BUTTON_PRESSED, named("ok"));
    ASSERT_NE(record->name.text, nullptr);
    EXPECT_EQ(std::string(record->name.text, size_t(vgusln(g, &record->name))), user_name + ".newone");
    close();
    // The record is destroyed after the dialog, which works on it until it is closed.
    vgidbd(toolkit, g, record);
}

// The table goes through the same dialogs with a request of kind 3. The module is stored with the
// type "color" and one row for each of the three colours. The blue of the last colour is changed
// in between, so the equal texts prove that the table was loaded again.
TEST_P(DatabaseModules, AColourTableIsStoredAsAColourModuleAndLoadsBack) {
    make_colours();
    write_window("vgibex");
    request = {nullptr, 3, 0};
    open("vgibex", vgibex);
    radio("dd");
    type("nd", "office");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    close();
    EXPECT_EQ(rows("select OWNER || '.' || MODNAME || ' ' || MODTYPE from TOOL_MODULE"), owner() + ".office color\n");
    EXPECT_EQ(rows("select count(*) from VG_COLOR"), "3\n");
    const std::string before = colour_text(0) + "|" + colour_text(1) + "|" + colour_text(2);
    ctx.colours.table[2].blue = 0;
    write_window("vgibim");
    request = {nullptr, 3, 0};
    open("vgibim", vgibim);
    radio("dd");
    type("nd", "office");
    send(UIEV_BUTTON_PRESSED, named("ok"));
    close();
    ASSERT_EQ(ctx.colours.count, 3);
    EXPECT_EQ(colour_text(0) + "|" + colour_text(1) + "|" + colour_text(2), before);
    vgiode(&ctx);
}

// A database that refuses the save: the failure reaches the context's error callback, and the
// module's header row is rolled back with the rest.
TEST_P(DatabaseModules, AFailedSaveIsReportedAndLeavesNothingStored) {
    make_drawing();
    // Takes away the table for the drawing and leaves the one for the module. The save can thus
    // write its first row and then fails, which is the case where a rollback is needed.
    rows("drop table VG_DRAWING");
    // Static because the callback is a plain function pointer and cannot capture a local. It is
    // reset in the line below, since the test runs once for each database in the same process.
    static vg_status reported;
    reported = 0;
    ctx.error_hook = [](vg_status status, void *) -> int32_t {
        reported = status;
        return 0;
    };
    export_as("emp");
    ctx.error_hook = nullptr;
    EXPECT_EQ(reported, 0xDFFF06A8u) << "the store's failure";
    EXPECT_EQ(rows("select count(*) from TOOL_MODULE"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseModules, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// The settings dialogs installed by the library, run on an editor document over a drawing of
// named layers, at 1000 drawing units an inch.
class SettingsDialogs : public ImportExport {
protected:
    vg_object *drawing = nullptr;
    // In the order of the drawing, bottom layer first. The pointers are borrowed: the layers
    // belong to `drawing`, so a test that destroys the drawing has to clear this vector as well.
    std::vector<vg_object *> layers;
    ui_window *doc_window = nullptr;
    ui_view *doc_view = nullptr;

    void SetUp() override {
        ImportExport::SetUp();
        if (HasFatalFailure())
            return;
        const std::string command = std::string("WIN_DISPLAY=headless ") + HASQUEL_RESOURCES + " lib/vgi.res";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ctx.commands = hfkcst;
        ctx.command_count = VG_COMMAND_ROWS;
        ctx.modes = hfkmls;
        ctx.mode_count = VG_MODE_ROWS;
        ctx.palette_slot_count = VG_PALETTE_SLOTS;
        // One drawing unit is a thousandth of an inch. The numbers in the tests below rest on it:
        // 1.5 inches are 1500 units and a point is about 13.9.
        ctx.util.units_per_inch_x = ctx.util.units_per_inch_y = 1000;
    }
    void TearDown() override {
        close();
        // Null when the test has already taken the document down. The pending command still refers
        // to objects of the drawing, so it is dealt with before the drawing is destroyed.
        if (doc_window) {
            // The command the dialogs left pending is committed, as the next one would.
            if (ctx.pending_command && ctx.commands[ctx.pending_command->row].commit)
                ctx.commands[ctx.pending_command->row].commit(&ctx, drawing);
            vgcfoh(&ctx);
            uiwnd(toolkit, doc_window);
            while (uiezDispatchFirst(toolkit, UIEQ_DESTROY)) {
            }
        }
        if (drawing)
            vg_destroy(&ctx, drawing);
        ImportExport::TearDown();
    }
    // A document over layers of these names, the first the active one.
    void document(std::initializer_list<const char *> names) {
        // Builds the named layers, makes a document over them and gives its pane the layers to
        // show. A test may call it again after it has destroyed the previous document and cleared
        // the three members.
        auto gr = record_of<vgog_record>(VG_CLASS_GROUP);
        drawing = make(&gr);
        for (const char *n : names) {
            auto lr = record_of<vgog_record>(VG_CLASS_GROUP);
            lr.base.mask |= 0x1;
            lr.base.name = vg_string{const_cast<char *>(n), -1, 0};
            vg_object *layer = make(&lr);
            ASSERT_EQ(vgogsa(&ctx, drawing, &layer, 1, 0), 0u);
            layers.push_back(layer);
        }
        vg_boxes(&ctx, drawing, 3);
        doc_view = document_over(drawing, &doc_window);
        ASSERT_NE(doc_view, nullptr);
        ASSERT_NE(pane(), nullptr);
        for (vg_object *layer : layers)
            ASSERT_EQ(vgilli(toolkit, doc()->current_pane, layer), 0u);
        if (!layers.empty()) {
            ASSERT_EQ(vgilla(toolkit, doc()->current_pane, layers[0]), 0u);
        }
    }
    // Asked for again at each use instead of being kept, so that a pane the document has changed
    // in the meantime is not missed.
    vgi_document *doc() { return static_cast<vgi_document *>(uivrgi(doc_view)); }
    vgi_layout_view *pane() {
        return doc()->current_pane ? static_cast<vgi_layout_view *>(uivrgi(doc()->current_pane)) : nullptr;
    }
    // Unlike `open`, this shows the window for real and lets the toolkit deliver the event. It
    // overwrites `window`, so an earlier dialog has to be closed first or its window and record
    // are lost.
    void show(const char *name, vgi_dialog_callback callback) {
        ASSERT_EQ(vgibld(g, "vgi", name, doc_view, callback, VGI_SETTINGS_RECORD_SIZE, nullptr, nullptr, vgvq,
                         &window),
                  0u);
        ASSERT_EQ(uiwnsh(toolkit, window), 0);
        // The dialog hears it is shown through the toolkit's queue, as in a run.
        for (int list : {UIEQ_POSTED, UIEQ_DEFERRED, UIEQ_INPUT, UIEQ_EXPOSURE})
            while (uiezDispatchFirst(toolkit, list)) {
            }
    }
    // Clears what the last alert left, so an empty picture afterwards means that the button caused
    // none.
    void press(const char *button) {
        shown.texts.clear();
        shown.picture.clear();
        send(UIEV_BUTTON_PRESSED, named(button));
    }
    // Whether the last alert was the notice of this message.
    bool alerted(const char *message) {
        // Without the test for an empty picture no alert would still cost a reference run. After a
        // comparison `shown` holds the reference's picture, so `press` must come before the next
        // check for no alert.
        const std::string ours = shown.picture;
        return !ours.empty() && ours == reference(1, 1, 1, "OK", message);
    }
    int selected(const char *n) {
        ui_radio_attrs ra{};
        ra.mask = 0x2;
        uirdg(toolkit, named(n), &ra);
        return ra.value;
    }
    // Returns "?" for a field that cannot be read, which no test expects, and an empty string for
    // an empty field. The text is copied before uifif gives it back.
    std::string field(const char *n) {
        ui_field_attrs a{};
        a.mask = 0x20;
        if (uifig(toolkit, named(n), &a) != 0)
            return "?";
        std::string t = a.value.text ? std::string(a.value.text, size_t(a.value.length < 0 ? std::strlen(a.value.text)
                                                                                           : size_t(a.value.length)))
                                     : "";
        uifif(toolkit, &a);
        return t;
    }
};

// The number shown is value * denominator / numerator. It is shown whole when the remainder is
// smaller than one drawing unit: 14 units give 1008 / 1000, and the remainder 8 is less than 72.
// For 500 units in centimetres the remainder is 27000 against 254, so the field shows 1.27.
TEST_F(SettingsDialogs, LengthsShowInTheirUnitAsWholeNumbersOrReals) {
    document({"layer0"});
    show("vgibss", vgibss);
    ui_view *f = named("cw");
    struct { int32_t value, numerator, denominator; const char *shown; } cases[] = {
        {14, 1000, 72, "1"},         // points: 1008 / 1000 lies within one unit of 1
        {1000, 1000, 72, "72"},
        {500, 100000, 254, "1.27"},  // centimetres: 127000 / 100000 is not near a whole number
        {394, 100000, 254, "1"},
        {1500, 1000, 1, "1.5"},      // inches
        {-1500, 1000, 1, "-1.5"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(vgibsd(g, f, c.value, c.numerator, c.denominator), 0u);
        EXPECT_EQ(field("cw"), c.shown) << c.value << " in " << c.numerator << "/" << c.denominator;
    }
    // Either zero is refused before the division. The field still reads -1.5 afterwards, from the
    // last row above.
    EXPECT_EQ(vgibsd(g, f, 1, 1000, 0), 0x5FFF0192u) << "a zero divisor changes nothing";
    EXPECT_EQ(vgibsd(g, f, 1, 0, 72), 0x5FFF0192u) << "nor does a unit of no length, which would divide by 0";
    EXPECT_EQ(field("cw"), "-1.5");
    // vgibsv takes a plain fraction: 7 / 2 is 3.5. In the next call 12000 / 72000 inch times 72
    // gives 12 points.
    ASSERT_EQ(vgibsv(g, f, 7, 2), 0u);
    EXPECT_EQ(field("cw"), "3.5");
    ASSERT_EQ(vgibsv(g, f, 12000 * 72, 72000), 0u);
    EXPECT_EQ(field("cw"), "12");

    // Three pairs of numerator and divisor, each giving the drawing units in one unit of length:
    // 1000 / 1 for an inch, 100000 / 254 for a centimetre and 1000 / 72 for a point.
    struct { const char *button; int32_t factors[6]; } units[] = {
        {"ui", {1000, 1, 1000, 1, 1000, 1}},
        {"um", {100000, 254, 100000, 254, 100000, 254}},
        {"up", {1000, 72, 1000, 72, 1000, 72}},
    };
    for (const auto &u : units) {
        int32_t factors[6];
        ASSERT_EQ(vgibgu(g, doc_view, named(u.button), factors), 0u);
        EXPECT_EQ(std::vector<int32_t>(factors, factors + 6), std::vector<int32_t>(u.factors, u.factors + 6))
            << u.button;
    }
    // A custom unit can differ by direction: a sixth of an inch across is 1000 / 6 and half an
    // inch down is 1000 / 2. The third pair, 1000 / 4, has a divisor halfway between 6 and 2.
    pane()->custom_h_numerator = 1, pane()->custom_h_denominator = 6;
    pane()->custom_v_numerator = 1, pane()->custom_v_denominator = 2;
    int32_t factors[6];
    ASSERT_EQ(vgibgu(g, doc_view, named("uc"), factors), 0u);
    EXPECT_EQ(std::vector<int32_t>(factors, factors + 6), (std::vector<int32_t>{1000, 6, 1000, 2, 1000, 4}));
    EXPECT_EQ(vgibgu(g, doc_view, named("cw"), factors), 0x5FFF0130u) << "no unit button";
    EXPECT_EQ(vgibgu(g, nullptr, named("ui"), factors), 0x5FFF012Eu) << "no document";
}

TEST_F(SettingsDialogs, ANumberIsReadCheckedAndAFaultyOneKeepsTheFocus) {
    document({"layer0"});
    show("vgibss", vgibss);
    ui_view *f = named("cw");
    float value = 0;
    // `reject` turns negative numbers away. The number is still delivered then, as -2 shows, so
    // the caller has to go by the status. Blanks around a number are accepted, and letters after
    // it make the whole text invalid.
    struct { const char *typed; int reject; vg_status status; float value; const char *message; } cases[] = {
        {"2.5", 1, 0, 2.5f, nullptr},
        {" 12 ", 1, 0, 12, nullptr},
        {"-2", 0, 0, -2, nullptr},
        {"-2", 1, 0x5FFF0131u, -2, "The value must not be negative."},
        {"abc", 1, 0x5FFF012Fu, 0, "Type a number."},
        {"12abc", 0, 0x5FFF012Fu, 0, "Type a number."},
        {"", 0, 0x5FFF012Fu, 0, "Type a number."},
    };
    for (const auto &c : cases) {
        vg_string t{const_cast<char *>(c.typed), -1, 0};
        vgibsf(toolkit, window, "cw", &t);
        // Puts the focus into another field first. Finding it in `f` afterwards then shows that
        // vgibgv moved it there.
        uiezFocusView(toolkit, named("ch"));
        uifst(toolkit, named("ch"));
        shown.picture.clear();
        value = 0;
        EXPECT_EQ(vgibgv(g, f, 1, c.reject, &value), c.status) << c.typed;
        // A text that is not a number promises nothing about the value, so it is compared for the
        // other statuses alone.
        if (c.status != 0x5FFF012Fu) {
            EXPECT_EQ(value, c.value) << c.typed;
        }
        if (c.message) {
            EXPECT_TRUE(alerted(c.message)) << c.typed;
            EXPECT_EQ(uifso(toolkit, window), f) << "the focus is left in the field at fault";
        } else {
            EXPECT_TRUE(shown.picture.empty()) << c.typed;
        }
    }
    vg_string t{const_cast<char *>("abc"), -1, 0};
    vgibsf(toolkit, window, "cw", &t);
    shown.picture.clear();
    // The third argument asks for the warning. With 0 the status is the same and no alert appears,
    // which suits a caller that only wants to know.
    EXPECT_EQ(vgibgv(g, f, 0, 1, &value), 0x5FFF012Fu);
    EXPECT_TRUE(shown.picture.empty()) << "no warning asked for";
}

TEST_F(SettingsDialogs, TheRulerDialogStoresGridSnapAndCustomUnit) {
    document({"layer0"});
    // A grid below 1 is stored as a negative divisor: 0.25 is a quarter, so -4. For 0.3 the
    // quotient 3.33 becomes -3, and for 0.4 the quotient 2.5 is rounded up to -3. From 1 upwards
    // the fraction is dropped, so 3.7 becomes 3.
    struct { const char *typed; int32_t stored; } grids[] = {{"0.25", -4}, {"0.3", -3}, {"0.4", -3}, {"3.7", 3}, {"2", 2}};
    for (const auto &c : grids) {
        show("vgibrs", vgibrs);
        radio("gx");
        radio("sx");
        type("go", c.typed);
        type("so", "3");
        type("ch", "12");
        type("cv", "36");
        // The unit is chosen last, after the custom lengths are typed, and the 12 and 36 are read
        // in the unit in force when OK is pressed.
        radio("up");
        press("ok");
        EXPECT_TRUE(shown.picture.empty()) << c.typed;
        vgi_layout_attrs a{};
        a.mask = 0x10003F;
        ASSERT_EQ(vgilg(toolkit, doc()->current_pane, &a), 0u);
        EXPECT_EQ(a.grid_multiplier, c.stored) << c.typed;
        EXPECT_EQ(a.snap_subdivisions, 3);
        EXPECT_EQ(a.grid_unit, 3u);
        EXPECT_EQ(a.ruler_unit, 3u);
        EXPECT_EQ(a.ruler_subdivisions, 5);
        EXPECT_EQ(std::vector<int32_t>(a.custom_unit, a.custom_unit + 4),
                  (std::vector<int32_t>{72000, 12000, 72000, 36000}))
            << "12 points are 12000 / 72000 inch";
        close();
    }
    // Opened again: a multiplier of 7 is "other", and the custom unit shows in points.
    vgi_layout_attrs seven{};
    // Stored directly in the pane, past the dialog, to have values that match none of its fixed
    // choices.
    seven.mask = 0x1 | 0x2;
    seven.grid_multiplier = 7;
    seven.grid_unit = 2;
    ASSERT_EQ(vgils(toolkit, doc()->current_pane, &seven), 0u);
    show("vgibrs", vgibrs);
    EXPECT_EQ(selected("gx"), 1);
    EXPECT_EQ(field("go"), "7");
    EXPECT_EQ(selected("ui"), 1) << "a unit code none of 1, 3, 4 opens in inches";
    EXPECT_EQ(selected("sx"), 1);
    EXPECT_EQ(field("ch"), "12");
    EXPECT_EQ(field("cv"), "36");
    // The inputs are checked one after another, and nothing is stored until they have all passed.
    // That is why a good grid of 2 is not stored when the custom unit of half a point is refused,
    // and the multiplier is still 7 at the end.
    type("go", "0");
    press("ok");
    EXPECT_TRUE(alerted("The value must not be 0.")) << "a grid of 0";
    type("go", "abc");
    press("ok");
    EXPECT_TRUE(alerted("Type a number."));
    EXPECT_EQ(uifso(toolkit, window), named("go"));
    type("go", "2");
    type("ch", "0.5");
    press("ok");
    EXPECT_TRUE(alerted("The custom unit must be at least one point."));
    vgi_layout_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(vgilg(toolkit, doc()->current_pane, &a), 0u);
    EXPECT_EQ(a.grid_multiplier, 7) << "nothing stored while the dialog stays open";
}

// A refused size leaves both directions as they were and puts the focus into the field at fault.
// At 1000 units an inch, 8.5 by 11 becomes 8500 by 11000 with a divisor of 1, and opening the
// dialog again turns that back into the numbers typed.
TEST_F(SettingsDialogs, PageSetupRefusesAZeroOrTooLargeDrawing) {
    document({"layer0"});
    show("vgibps", vgibps);
    EXPECT_EQ(selected("ui"), 1);
    // Read before the refused attempts, since the document's starting size is the value that must
    // survive them.
    const uint32_t width = doc()->drawing_width, height = doc()->drawing_height;
    type("lh", "0");
    press("ok");
    EXPECT_TRUE(alerted("The value must not be 0."));
    EXPECT_EQ(uifso(toolkit, window), named("lh"));
    type("lh", "1000000");
    press("ok");
    EXPECT_TRUE(alerted("The drawing is larger than the document allows."));
    EXPECT_EQ(doc()->drawing_width, width);
    EXPECT_EQ(doc()->drawing_height, height);
    type("lh", "8.5");
    type("lv", "11");
    radio("ov");
    press("ok");
    EXPECT_TRUE(shown.picture.empty());
    EXPECT_EQ(doc()->drawing_width, 8500u);
    EXPECT_EQ(doc()->drawing_width_divisor, 1u);
    EXPECT_EQ(doc()->drawing_height, 11000u);
    EXPECT_EQ(doc()->orientation, 0);
    close();
    show("vgibps", vgibps);
    EXPECT_EQ(field("lh"), "8.5");
    EXPECT_EQ(field("lv"), "11");
    EXPECT_EQ(selected("ov"), 1);
}

// Each direction has one number that holds both the choice and whether it is relative to the grid:
// 7 opens as centre with the grid type, and 0 as none. Accepting right and top with the grid type
// gives 8 and 6.
TEST_F(SettingsDialogs, TheAlignDialogFollowsItsDefaultsAndType) {
    document({"layer0"});
    ctx.align_modes[0] = 7;
    ctx.align_modes[1] = 0;
    show("vgibao", vgibao);
    EXPECT_EQ(selected("ag"), 1);
    EXPECT_EQ(selected("hc"), 1);
    EXPECT_EQ(selected("vn"), 1);
    for (const char *n : {"hd", "hs", "vd", "vs"})
        EXPECT_EQ(enabled(n), 0) << n;
    radio("ao");
    for (const char *n : {"hd", "hs", "vd", "vs"})
        EXPECT_EQ(enabled(n), 1) << n;
    radio("hs");
    radio("vd");
    // The grid type does not allow the choices "hs" and "vd". A disabled button must not stay
    // selected, or it would be stored on OK, so both directions fall back to none.
    radio("ag");
    EXPECT_EQ(selected("hn"), 1) << "a button the grid type disables gives way to none";
    EXPECT_EQ(selected("hs"), 0);
    EXPECT_EQ(selected("vn"), 1);
    radio("hr");
    radio("vt");
    press("ok");
    EXPECT_EQ(ctx.align_modes[0], 8) << "right, to the grid";
    EXPECT_EQ(ctx.align_modes[1], 6) << "top, to the grid";
}

// The rule is stored as a number, 4 for the custom width, with the length beside it in drawing
// units. A width of 100000 inches is far above the roughly 170 of the document, and the refusal
// leaves the rule at 0. Then 1.5 inches are stored as 1500.
TEST_F(SettingsDialogs, TheSameSizeDialogRefusesACustomWidthBeyondTheDrawing) {
    document({"layer0"});
    show("vgibss", vgibss);
    EXPECT_EQ(selected("ui"), 1);
    EXPECT_EQ(enabled("cw"), 0);
    radio("wc");
    EXPECT_EQ(enabled("cw"), 1);
    radio("wx");
    EXPECT_EQ(enabled("cw"), 0);
    radio("wc");
    type("cw", "100000");
    press("ok");
    EXPECT_TRUE(alerted("The size is larger than the drawing."));
    EXPECT_EQ(doc()->same_size_rules[0], 0) << "nothing stored";
    type("cw", "1.5");
    radio("ha");
    press("ok");
    EXPECT_EQ(doc()->same_size_rules[0], 4);
    EXPECT_EQ(doc()->same_size_rules[1], 3);
    EXPECT_EQ(doc()->same_size_custom[0], 1500);
    close();
    show("vgibss", vgibss);
    EXPECT_EQ(selected("wc"), 1);
    EXPECT_EQ(selected("ha"), 1);
    EXPECT_EQ(field("cw"), "1.5");
}

TEST_F(SettingsDialogs, NewLayersTakeTheFirstFreeNumber) {
    // The search for a number begins at 1 and stops at the first gap, so a name freed by a deleted
    // layer is used again. It does not just count the layers: with layer1 and layer3 that would
    // give layer3 a second time.
    struct { std::initializer_list<const char *> names; const char *made; } cases[] = {
        {{"layer1", "layer2"}, "layer3"},
        {{"layer1", "layer3"}, "layer2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.made);
        document(c.names);
        show("vgibly", vgibly);
        press("ln");
        auto *root = reinterpret_cast<vg_group *>(drawing);
        ASSERT_EQ(root->count, 3);
        vg_object *made = root->members[2];
        ASSERT_NE(made->name, nullptr);
        EXPECT_STREQ(made->name->text, c.made);
        EXPECT_EQ(pane()->active_layer, made) << "the new layer is the active one";
        EXPECT_EQ(field("la"), c.made);
        ui_string first{};
        ASSERT_EQ(uitlgi(toolkit, named("llh"), 0, &first), 0);
        // The list runs from the top layer down, the reverse of the member order, so the last
        // member stands at 0. The sign in front tells whether a layer is shown: plus for shown,
        // minus for hidden.
        EXPECT_EQ(std::string(first.text), std::string("+") + c.made) << "top-most first, shown";
        uiapcfr(toolkit, first.text);
        close();
        // The document is taken down inside the loop so that the next round can build its own.
        // Clearing the members also keeps TearDown from destroying the same objects again.
        vgcfoh(&ctx);
        uiwnd(toolkit, doc_window);
        while (uiezDispatchFirst(toolkit, UIEQ_DESTROY)) {
        }
        doc_window = nullptr;
        vg_destroy(&ctx, drawing);
        drawing = nullptr;
        layers.clear();
    }
}

// The buttons work on the entry selected in the list, not on the active layer, so the tests set
// the selection before each group of presses. The refusals concern the active layer; any other one
// can be hidden.
TEST_F(SettingsDialogs, TheActiveAndTheOnlyLayerStay) {
    document({"layer0", "layer1"});
    show("vgibly", vgibly);
    // The list shows layer1 (top-most) at 0, layer0 (active) at 1.
    ASSERT_EQ(uitlse(toolkit, named("llh"), 1), 0);
    press("ld");
    EXPECT_TRUE(alerted("The active layer cannot be deleted."));
    press("lh");
    EXPECT_TRUE(alerted("The active layer cannot be hidden."));
    EXPECT_TRUE(vgillr(toolkit, doc()->current_pane, layers[0]));
    ASSERT_EQ(uitlse(toolkit, named("llh"), 0), 0);
    press("lh");
    EXPECT_FALSE(vgillr(toolkit, doc()->current_pane, layers[1])) << "another layer hides";
    ui_string item{};
    ASSERT_EQ(uitlgi(toolkit, named("llh"), 0, &item), 0);
    EXPECT_STREQ(item.text, "-layer1");
    uiapcfr(toolkit, item.text);
    // Making layer1 active has to show it again, because an active layer must not be hidden. After
    // this layer0 is no longer active, and deleting it is a question instead of a refusal.
    press("lc");
    EXPECT_EQ(pane()->active_layer, layers[1]);
    EXPECT_TRUE(vgillr(toolkit, doc()->current_pane, layers[1])) << "activating a hidden layer shows it";
    ASSERT_EQ(uitlse(toolkit, named("llh"), 1), 0);
    press("ld"); // the question's default answer keeps the layer
    ASSERT_EQ(reinterpret_cast<vg_group *>(drawing)->count, 2);
    // Moving the bottom layer to the top.
    press("lt");
    EXPECT_EQ(reinterpret_cast<vg_group *>(drawing)->members[1], layers[0]);
    close();

    vgcfoh(&ctx);
    uiwnd(toolkit, doc_window);
    while (uiezDispatchFirst(toolkit, UIEQ_DESTROY)) {
    }
    doc_window = nullptr;
    vg_destroy(&ctx, drawing);
    drawing = nullptr;
    layers.clear();
    // A single layer is also the active one, so both refusals would fit. The message about the
    // only layer is the one that appears, which fixes the order of the two checks.
    document({"layer0"});
    show("vgibly", vgibly);
    ASSERT_EQ(uitlse(toolkit, named("llh"), 0), 0);
    press("ld");
    EXPECT_TRUE(alerted("The only layer cannot be deleted."));
}

// The colour editor over a table of three colours realised in the toolkit colour map: two
// colours changed through the colour chooser (its answers scripted), then Cancel.
// The layers dialog kept open by the document goes with the document's window: nothing of it
// is left to work on a document that is gone.
TEST_F(SettingsDialogs, AnOpenLayersDialogGoesWithItsDocument) {
    document({"layer0"});
    graphics_context *gc = vgu_graphics_context(&ctx);
    // The document itself keeps this dialog's window and its open flag. The fixture's `window`
    // stays null, so TearDown does not try to close a dialog that went with the document.
    ASSERT_EQ(vgibbu(gc, "vgi", "vgibly", doc_view, vgibly, VGI_SETTINGS_RECORD_SIZE, nullptr, nullptr, vgvq,
                     &doc()->layers_dialog, doc()->layers_dialog_open),
              0u);
    ASSERT_NE(doc()->layers_dialog, nullptr);
    for (int list : {UIEQ_POSTED, UIEQ_DEFERRED, UIEQ_INPUT, UIEQ_EXPOSURE})
        while (uiezDispatchFirst(toolkit, list)) {
        }
    EXPECT_EQ(doc()->layers_dialog_open, 1);
    ui_string item{};
    ASSERT_EQ(uitlgi(toolkit, remuvf(toolkit, uiwngc(toolkit, doc()->layers_dialog), "llh"), 0, &item), 0);
    EXPECT_STREQ(item.text, "+layer0");
    uiapcfr(toolkit, item.text);
    uiwnd(toolkit, doc_window);
    // Handling an entry of one queue can add entries to another, so the round over the queues is
    // repeated until a full one finds nothing.
    for (bool more = true; more;) {
        more = false;
        for (int list : {UIEQ_POSTED, UIEQ_DEFERRED, UIEQ_DESTROY, UIEQ_INPUT, UIEQ_EXPOSURE})
            while (uiezDispatchFirst(toolkit, list))
                more = true;
    }
    doc_window = nullptr;
    EXPECT_EQ(remuwfd(toolkit, "vgibly"), nullptr) << "the dialog's window is gone too";
}

// The editor changes the colour map at once, while the dialog is still open, so Cancel has to
// restore three things: the table, the map and the names. OK has to leave them as they are.
TEST_F(SettingsDialogs, CancelPutsBackEveryColourChangedAndName) {
    document({"layer0"});
    ui_colour table[3] = {};
    // Colour i of the table sits at entry i + 1 of the map. The shift makes an error visible in
    // which a table position is used as a map index.
    int32_t indexes[3] = {1, 2, 3};
    char *names[3] = {};
    for (int i = 0; i < 3; ++i) {
        table[i].mask = 2;
        table[i].red = table[i].green = table[i].blue = uint16_t(i * 8191);
        void *block = nullptr;
        // The names are allocated from the context because renaming replaces them: the old string
        // goes back to the context and a new one takes its place in this array.
        ASSERT_EQ(vg_alloc(&ctx, &block, 8), 0u);
        std::snprintf(static_cast<char *>(block), 8, "c%d", i);
        names[i] = static_cast<char *>(block);
    }
    // A colour map whose colours can change, as the editor realises its table.
    std::vector<ui_colour> writable(4);
    std::vector<ui_colour *> pointers;
    for (int i = 0; i < 4; ++i) {
        writable[size_t(i)].mask = 3;
        writable[size_t(i)].kind = 3;
        // Entry 0 is a spare black one, and entries 1 to 3 get 0, 8191 and 16382, the same greys
        // as the table.
        writable[size_t(i)].red = writable[size_t(i)].green = writable[size_t(i)].blue = uint16_t((i ? i - 1 : 0) * 8191);
        pointers.push_back(&writable[size_t(i)]);
    }
    ui_palette_request request{1, pointers.data(), 4};
    ui_palette *map = uicpc(toolkit, &request);
    ASSERT_NE(map, nullptr);
    ctx.colours.colour_map = map;
    ctx.colours.table = table;
    ctx.colours.indexes = indexes;
    ctx.colours.names = names;
    ctx.colours.count = ctx.colours.realised = 3;
    ctx.colours.name = vg_string{const_cast<char *>("basic"), -1, 0};
    auto in_map = [&](int32_t index) {
        ui_colour c{};
        c.mask = 2;
        EXPECT_EQ(uicofi(toolkit, map, index, &c), 0);
        return std::vector<int>{c.red, c.green, c.blue};
    };
    // Read from the map rather than computed, so the comparison after Cancel holds even if the map
    // keeps its colours with less precision.
    const auto before0 = in_map(1), before1 = in_map(2);
    show("vgibec", vgibec);
    EXPECT_EQ(field("pn"), "basic");
    EXPECT_EQ(field("cc"), "c0");
    // The chooser's answer has red in its lowest byte. Its eight bits become the upper byte of a
    // 16-bit channel, so 0xFF turns into 0xFF00.
    win_script_dialog_answer(0x0000FF);
    press("e");
    EXPECT_EQ(table[0].red, 0xFF00);
    EXPECT_EQ(in_map(1), (std::vector<int>{0xFF00, 0, 0})) << "in effect at once";
    // A click in the second cell, then one past the last colour.
    ui_event down{};
    down.word[0] = UIEV_BUTTON_DOWN;
    down.word[1] = reinterpret_cast<uintptr_t>(named("d"));
    // The position decides the colour: 15 lies in the second cell, and 45, tried further down,
    // lies beyond the third. A click there leaves the selection where it was.
    down.word[2] = 15, down.word[3] = 5;
    ui_view_attrs grid{};
    grid.mask = 0x1;
    ASSERT_EQ(uivwg(toolkit, named("d"), &grid), 0);
    ASSERT_NE(grid.callback, nullptr) << "the grid reports to the dialog";
    grid.callback(toolkit, &down, grid.user_data);
    EXPECT_EQ(field("cc"), "c1");
    down.word[2] = 45;
    grid.callback(toolkit, &down, grid.user_data);
    EXPECT_EQ(field("cc"), "c1") << "no colour there";
    win_script_dialog_answer(0x00FF00);
    press("e");
    EXPECT_EQ(table[1].green, 0xFF00);
    type("cc", "renamed");
    press("r");
    EXPECT_STREQ(names[1], "renamed");
    // Both colours and the name come back, not just the one selected last, so the dialog must
    // remember the state from when it was opened.
    press("c");
    EXPECT_EQ(table[0].red, 0);
    EXPECT_EQ(table[1].green, 8191);
    EXPECT_EQ(in_map(1), before0);
    EXPECT_EQ(in_map(2), before1);
    EXPECT_STREQ(names[1], "c1");
    close();

    show("vgibec", vgibec);
    type("cc", "kept");
    press("o");
    EXPECT_STREQ(names[0], "kept") << "OK keeps the name";
    close();
    // The loop frees whatever strings are in the array now, including the new name. Table and
    // indexes are locals of this test, so the context's fields are reset before the fixture can
    // try to free them.
    for (char *n : names)
        vg_free(&ctx, n);
    ctx.colours = vg_colour_fields{};
    uicpd(toolkit, map);
}

// The attribute default dialogs over a selected rectangle of the active layer: what they show
// from the context's defaults and what acceptance stores and applies by the undoable row 13.
class AttributeDialogs : public SettingsDialogs {
protected:
    // Belongs to the first layer of the drawing. It is selected in SetUp because accepting a
    // dialog applies the new values to the selected objects as well as to the defaults.
    vg_object *box = nullptr;
    void SetUp() override {
        SettingsDialogs::SetUp();
        if (HasFatalFailure())
            return;
        document({"layer0"});
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.mask = 1;
        r.box = {1000, 1000, 2000, 1000};
        box = make(&r);
        ASSERT_EQ(vgogsa(&ctx, layers[0], &box, 1, 0), 0u);
        box->flags |= VG_FLAG_SELECTED;
        vg_boxes(&ctx, drawing, 3);
    }
    // The rectangle's line width, cap and join.
    vgoh_record header() {
        // Cap and join share one byte of the shape: the mask 0x18 takes out the cap and 0x60 the
        // join. A cap of 16 and a join of 0x40 are therefore stored together as 0x50.
        const auto *shape = reinterpret_cast<const vg_shape *>(box);
        vgoh_record h{};
        h.line_width = shape->line_width;
        h.cap = shape->line_styles & 0x18;
        h.join = shape->line_styles & 0x60;
        return h;
    }
    int mapped(const char *n) {
        ui_view_attrs a{};
        // The attribute lies in a second mask. The top bit of the first one says that `mask2` is
        // filled in as well.
        a.mask = 0x80000000u;
        a.mask2 = 0x1;
        uivwg(toolkit, named(n), &a);
        return a.mapped;
    }
};

// Accepting does two things: it stores the new defaults in the context and runs command row 13 on
// the selection. The undo is aimed at that row and the active layer, and the rectangle loses its
// cap of 16 again.
TEST_F(AttributeDialogs, LineStyleShowsNoTransferModesAndAppliesCapAndJoinUndoably) {
    ctx.default_cap = 8;
    ctx.default_join = 0x20;
    show("vgibdg", vgibdg);
    EXPECT_EQ(mapped("tm"), 0) << "this host offers no transfer modes";
    EXPECT_EQ(mapped("transfer"), 0);
    EXPECT_EQ(selected("cp"), 1);
    EXPECT_EQ(selected("jm"), 1);
    EXPECT_EQ(selected("oo"), 1);
    radio("cr");
    radio("jb");
    press("ok");
    EXPECT_EQ(ctx.default_cap, 16);
    EXPECT_EQ(ctx.default_join, 0x40);
    const vgoh_record h = header();
    EXPECT_EQ(h.cap, 16);
    EXPECT_EQ(h.join, 0x40);
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 13) << "the set-attributes command, to be undone";
    ASSERT_EQ(vgichd(&ctx, layers[0], 13, VGI_UNDO, nullptr, doc_view), 0u);
    EXPECT_NE(header().cap, 16);
}

// vgibsc only sets the box. The dialog learns of it from event 4199, so the two dependent controls
// change after `send` and not before.
TEST_F(AttributeDialogs, TheWrapOptionsFollowWrapping) {
    ctx.default_wrap = 0;
    show("vgibdt", vgibdt);
    EXPECT_EQ(enabled("w"), 0);
    EXPECT_EQ(enabled("s"), 0);
    vgibsc(toolkit, window, "f", 1);
    send(4199, named("f"));
    EXPECT_EQ(enabled("w"), 1);
    EXPECT_EQ(enabled("s"), 1);
}

TEST_F(AttributeDialogs, LengthsTooLargeToDrawAreRefused) {
    show("vgibdo", vgibdo);
    EXPECT_EQ(selected("up"), 1) << "rounding opens in points";
    radio("ui");
    // At 1000 units an inch and 96 dots, 170.6 inches are 16383.5 pixels.
    type("rh", "171");
    type("rv", "1");
    press("ok");
    EXPECT_TRUE(alerted("The rounding is too large to be drawn."));
    EXPECT_EQ(uifso(toolkit, window), named("rh"));
    // Only the field at fault is typed again. The 1 in "rv" is still there and gives 1000 units,
    // next to 500 for half an inch.
    type("rh", "0.5");
    press("ok");
    EXPECT_TRUE(shown.picture.empty());
    EXPECT_EQ(ctx.default_oval_rx, 500);
    EXPECT_EQ(ctx.default_oval_ry, 1000);
    close();

    show("vgiblw", vgiblw);
    type("width", "100000");
    press("ok");
    EXPECT_TRUE(alerted("The line is too wide to be drawn."));
    type("width", "2");
    press("ok");
    // 2 points are 2 * 1000 / 72 = 27.8 units, rounded to 28. The selected rectangle gets the same
    // width as the default.
    EXPECT_EQ(ctx.default_line_width, 28) << "2 points at 1000 units an inch";
    EXPECT_EQ(header().line_width, 28);
}

// 12 points are a sixth of an inch, 166.67 units, which no whole number meets. The integer
// division gives 166 and the test adds 1, so 167 has to be recognised as 12 points too. 9 points
// are exactly 125 units.
TEST_F(AttributeDialogs, TwelvePointSpacingWithinAUnitOpensAsTwelvePoints) {
    ctx.default_spacing_mode = 3;
    ctx.default_custom_spacing = 1000 / 6 + 1;
    show("vgibsp", vgibsp);
    EXPECT_EQ(selected("p2"), 1);
    radio("po");
    type("width", "9");
    press("ok");
    EXPECT_EQ(ctx.default_spacing_mode, 3);
    EXPECT_EQ(ctx.default_custom_spacing, 125) << "9 points";
    close();
    show("vgibsp", vgibsp);
    EXPECT_EQ(selected("po"), 1);
    EXPECT_EQ(field("width"), "9");
}

// A choice is stored and looked up by its position in these tables, so moving a name changes what
// a number means. The test picks out one entry of each table as a guard against that.
TEST(RadioTables, NameTheirChoicesInOrder) {
    EXPECT_STREQ(vgibahz[2], "hc");
    EXPECT_STREQ(vgibaty[1], "ag");
    EXPECT_STREQ(vgibfmt[0], "fd");
    EXPECT_STREQ(vgibcge[1], "c32");
    EXPECT_STREQ(vgibicm[11], "cbc");
    EXPECT_STREQ(vgibrun[3], "uc");
    EXPECT_STREQ(vgibshm[4], "hc");
}

} // namespace

namespace {

// The test program's error callback: an error or a fatal status is shown with its number and
// severity level 2 or 3 and the buttons Abort (the default, which the Return key presses, and
// which ends the loop) and Continue; a warning or success passes without an alert.
TEST_F(Dialogs, TheTestProgramShowsErrorsWithAbortAndContinueAndPassesWarnings) {
    // The top two bits of a status are its severity and the low 16 bits its number: 0x9FFF044D
    // begins with binary 10, level 2, and 0x044D is 1101. 0xDFFF05DD begins with 11, level 3, and
    // 0x05DD is 1501.
    const struct {
        vg_status status;
        const char *text;
    } cases[] = {
        {0x9FFF044Du, "Error 1101 encountered, severity level 2."},
        {0xDFFF05DDu, "Error 1501 encountered, severity level 3."},
    };
    for (const auto &c : cases) {
        // Reset for each status, so that texts or a picture of the previous alert cannot pass for
        // the present one.
        shown = shown_alert{};
        EXPECT_EQ(vgil_test_error_alert(c.status, toolkit), 1) << c.text;
        EXPECT_TRUE(shown.has("Abort"));
        EXPECT_TRUE(shown.has("Continue"));
        const std::string ours = shown.picture;
        // The same alert made here with the expected text: a caution with two buttons.
        ui_alert_attrs a{};
        // The bits that `reference` uses, with 0x10 for the first label and 0x20 for a second one,
        // which `reference` does not offer. Buttons 3 is 1 + 2, the first and the second.
        a.mask = 0xBD;
        a.icon = 2;
        a.buttons = 3;
        a.default_button = 1;
        a.yes_label = text("Abort");
        a.no_label = text("Continue");
        a.message = text(c.text);
        ui_alert *alert = uialc(toolkit, &a);
        ASSERT_NE(alert, nullptr);
        int32_t answer = 0;
        EXPECT_EQ(uialru(toolkit, alert, &answer), 0);
        uiald(toolkit, alert);
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(ours, shown.picture) << c.text;
    }
    // Success and a status of severity 1 return 0 and show nothing. With no alert there is no key
    // message either, so the hook does not run and the texts stay empty.
    for (const vg_status quiet : {0u, 0x5FFF0001u}) {
        shown = shown_alert{};
        EXPECT_EQ(vgil_test_error_alert(quiet, toolkit), 0);
        EXPECT_TRUE(shown.texts.empty()) << std::hex << quiet;
    }
}

} // namespace
