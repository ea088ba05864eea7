// The "Run Report" dialog on the toolkit: three labelled fields (report, database connection,
// server), Run, Set Options... (the default button) and Help.
#include <cstdio>
#include <cstring>
#include <string>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "launcher_window.h"
#include "property_frame.h"
#include "ut_context.h"
#include "win.h"
#include "win_dialogs.h"

namespace {

// Puts the launcher's dialog on screen and runs it until it is closed. RunLauncherWindow sets up
// the toolkit, has the dialog logic take the options, builds the views and enters a modal loop.
// While the loop runs, dialog_event answers for the window and each view in it, telling the
// buttons apart by the view pointers in dialog_window. After a run or a visit to the property
// frame, refresh has the logic recompute its fields and copies them to the screen. The callbacks
// hold a pointer to a dialog_window on RunLauncherWindow's stack, so they must not outlive that
// call.
constexpr int kWidth = 420, kHeight = 132;

struct dialog_window {
    CRunReportDialog *dialog;
    std::string help;
    ut_context *tk = nullptr;
    ui_window *window = nullptr;
    ui_view *report = nullptr, *connect = nullptr, *server = nullptr;
    ui_view *run = nullptr, *options = nullptr, *help_button = nullptr;
};

ui_view_attrs placed(int x, int y, int width, int height)
{
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.width = int16_t(width);
    v.height = int16_t(height);
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    return v;
}

void label(ut_context *tk, ui_view *content, int y, const char *text)
{
    ui_view_attrs v = placed(16, y + 3, 130, 20);
    ui_label_attrs a{};
    a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
    a.alignment = 1;
    a.label = ui_string{const_cast<char *>(text), -1, 0};
    uilbc(tk, content, &v, &a);
}

// The field is not editable: its text comes from show_text, and the user changes the values behind
// it through Set Options.
ui_view *field(ut_context *tk, ui_view *content, int y)
{
    ui_view_attrs v = placed(148, y, 160, 24);
    ui_field_attrs a{};
    a.mask = UIFIA_EDITABLE | UIFIA_VALUE;
    a.editable = 0;
    a.value = ui_string{const_cast<char *>(""), 0, 0};
    return uific(tk, content, &v, &a);
}

// The buttons share one column: x is 420 - 100 = 320, and 320 + 88 = 408 leaves a margin of 12 at
// the right.
ui_view *button(ut_context *tk, ui_view *content, int y, const char *text, char mnemonic, bool is_default)
{
    ui_view_attrs v = placed(kWidth - 100, y, 88, 26);
    v.mask |= UIVA_MNEMONIC;
    v.mnemonic = mnemonic;
    ui_pushb_attrs a{};
    a.mask = UIPBA_LABEL | UIPBA_ISDEFAULT;
    a.label = ui_string{const_cast<char *>(text), -1, 0};
    a.isdefault = is_default ? 1 : 0;
    return uipbc(tk, content, &v, &a);
}

void show_text(ut_context *tk, ui_view *view, const std::string &text)
{
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    uifis(tk, view, &a);
}

void refresh(dialog_window &d)
{
    // This comes first because the three fields and run_enabled read below are what it recomputes.
    d.dialog->UpdateRunFields();
    show_text(d.tk, d.report, d.dialog->report_field());
    show_text(d.tk, d.connect, d.dialog->connect_field());
    show_text(d.tk, d.server, d.dialog->server_field());
    ui_view_attrs enabled{};
    enabled.mask = UIVA_ENABLED;
    enabled.enabled = d.dialog->run_enabled() ? 1 : 0;
    uivws(d.tk, d.run, &enabled);
}

int dialog_event(ut_context *, ui_event *event, void *data)
{
    auto &d = *static_cast<dialog_window *>(data);
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    if (event->word[0] == UIEV_BUTTON_PRESSED) {
        if (view == d.run) {
            d.dialog->RunFromDialog();
            // The window still exists here even when the run closed the dialog, for it is
            // destroyed only after the modal loop returns.
            refresh(d);
            if (d.dialog->closed())
                uiwnzEndModal(d.tk, d.window);
        } else if (view == d.options) {
            // The frame writes straight to the control, and its Apply button may have written
            // before a Cancel, so the fields are refreshed whatever the frame returned.
            RunPropertyFrame(d.tk, d.dialog->control());
            refresh(d);
        } else if (view == d.help_button) {
            win_help(win_get_active(), d.help.c_str(), 1, 0);
        } else {
            return 0;
        }
        return 1;
    }
    if (event->word[0] == UIEV_WIN_CLOSED) {
        uiwnzEndModal(d.tk, d.window);
        return 1;
    }
    return 0;
}

void set_callbacks(ut_context *tk, ui_view *view, dialog_window *d)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    a.callback = dialog_event;
    a.user_data = d;
    uivws(tk, view, &a);
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child))
        set_callbacks(tk, child, d);
}

}  // namespace

int RunLauncherWindow(CRunReportDialog &dialog, const std::string &help_file)
{
    // Nobody could fill in or close the window without a display: say so instead of ending
    // with nothing said.
    char why[256] = "";
    if (win_display_reachable(why, sizeof why) < 0) {
        std::fprintf(stderr, "tembrow: the Run Report window cannot be shown: %s\n", why);
        return 1;
    }
    dialog_window d{&dialog, help_file};
    d.tk = utcnc();
    // The dialog is a top-level window of its own: the toolkit's root stands for the desktop and
    // shows no frame beside it.
    ui_ws_attrs ws{};
    ws.mask = 0x10;
    ws.single_document = 1;
    if (!d.tk || ssuiapst(0x400000, 0, 1) != 0 || uiapst(d.tk, nullptr) != 0 || uiwsst(d.tk, &ws) != 0)
        return 1;
    // The control needs the options' values before the first refresh below reads them back for the
    // fields.
    dialog.Initialise();
    d.window = uiwnzCreateDialog(d.tk, "Run Report", kWidth, kHeight);
    int status = 1;
    if (d.window) {
        ui_view *content = uiwnzContentView(d.window);
        label(d.tk, content, 16, "Report :");
        d.report = field(d.tk, content, 16);
        label(d.tk, content, 50, "Database Connect :");
        d.connect = field(d.tk, content, 50);
        label(d.tk, content, 84, "Tarvex Server :");
        d.server = field(d.tk, content, 84);
        d.run = button(d.tk, content, 12, "Run", 'R', false);
        d.options = button(d.tk, content, 48, "Set Options...", 'S', true);
        d.help_button = button(d.tk, content, 84, "Help", 'H', false);
        // The walk reaches only views that exist by now, so a control added to the dialog has to
        // be made above this line to be heard.
        set_callbacks(d.tk, content, &d);
        uiwnzSetCallback(d.window, dialog_event, &d);
        refresh(d);
        uivwmt(d.tk, content);
        uifst(d.tk, d.options);
        // This returns when dialog_event ends the modal loop, or with a non-zero value on failure,
        // which becomes exit status 1.
        status = uiwnru(d.tk, d.window) == 0 ? 0 : 1;
        uiwnzCloseWindow(d.tk, d.window);
    }
    uiwssh(d.tk);
    uiapsh(d.tk);
    // The context goes last, since the two calls before it still take it.
    utcnd(d.tk);
    return status;
}
