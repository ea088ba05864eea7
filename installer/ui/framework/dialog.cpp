// Dialog objects over the dialog manager: the template found through the resource chain, the
// window's messages turned into virtual calls on the object that owns it.

#include "dialog.h"

#include "win_controls.h"
#include "win_dc.h"
#include "win_dialog_manager.h"
#include "win_dialogs.h"
#include "win_font.h"
#include "win_icon.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace yvui {
namespace {

// A function-local static is built on first use, so a file added while other static objects are
// still being constructed finds the list ready. Threads share this one list, unlike the two
// thread_local values below.
std::vector<const ResourceFile *> &chain()
{
    static std::vector<const ResourceFile *> files;
    return files;
}

// Not owned. The window may be destroyed while its pointer is still kept here, which is why
// MainWindow tests it before handing it out.
thread_local win_window *t_main_window = nullptr;
thread_local int t_wait_count = 0;

} // namespace

void AddResourceSource(const ResourceFile *resources)
{
    // Null and a file already in the chain are ignored: a file added twice keeps its first place,
    // and one removal takes it out.
    if (resources && std::find(chain().begin(), chain().end(), resources) == chain().end())
        chain().push_back(resources);
}

void RemoveResourceSource(const ResourceFile *resources)
{
    std::erase(chain(), resources);
}

// The first file with the number wins: if two files have dialog 132, the one added earlier is
// used. The pointer leads into that file's own map, so it must not be kept past the file's next
// parse.
const DialogResource *FindDialogResource(int id)
{
    for (const ResourceFile *file : chain())
        if (const DialogResource *dialog = file->dialog(id))
            return dialog;
    return nullptr;
}

std::string LoadResourceString(int id)
{
    // A string stored as an empty text still ends the search, since the test is on the pointer and
    // not on the text.
    for (const ResourceFile *file : chain())
        if (const std::string *text = file->string(id))
            return *text;
    return {};
}

std::string FindBitmapResource(const std::string &name)
{
    for (const ResourceFile *file : chain()) {
        // The file answers a missing bitmap with an empty path, so here emptiness means going on
        // to the next file.
        std::string path = file->bitmap(name);
        if (!path.empty())
            return path;
    }
    return {};
}

std::string FindIconResource(int id)
{
    for (const ResourceFile *file : chain()) {
        std::string path = file->icon(id);
        if (!path.empty())
            return path;
    }
    return {};
}

void DoWaitCursor(int code)
{
    // The sign of the code is what counts, and the count stops at zero, so a surplus end cannot
    // cancel a later start. With two waits open, one end leaves 1 and the hourglass stays.
    t_wait_count = std::max(0, t_wait_count + (code > 0 ? 1 : code < 0 ? -1 : 0));
    win_set_cursor(win_system_cursor(t_wait_count ? WIN_CURSOR_WAIT : WIN_CURSOR_ARROW));
}

int WaitCursorCount()
{
    return t_wait_count;
}

void SetMainWindow(win_window *window)
{
    t_main_window = window;
}

win_window *MainWindow()
{
    return t_main_window && win_is_window(t_main_window) ? t_main_window : nullptr;
}

// No window is made yet: OnInitDialog is virtual and would not reach the derived class during base
// construction. DoModal or Create makes the window later.
Dialog::Dialog(int template_id, win_window *parent) : template_id_(template_id), parent_(parent) {}

Dialog::~Dialog()
{
    // The window goes before the icons because its static controls may still refer to them. The
    // derived part is already gone, so messages sent during this destruction reach the base
    // handlers.
    if (window_)
        win_destroy(window_);
    for (win_icon *icon : icons_)
        win_icon_destroy(icon);
}

bool Dialog::SetItemIcon(int id, int icon_id)
{
    win_window *item = GetDlgItem(id);
    std::string path = FindIconResource(icon_id);
    if (!item || path.empty())
        return false;
    win_icon *icon = win_load_icon_file(path.c_str(), 16, 16);
    if (!icon)
        return false;
    // From here the object owns the icon. Setting another icon on the same control adds to the
    // list and frees nothing until the destructor runs.
    icons_.push_back(icon);
    win_send(item, WIN_STM_SETICON, reinterpret_cast<uintptr_t>(icon), 0);
    return true;
}

int Dialog::DoModal()
{
    const DialogResource *resource = FindDialogResource(template_id_);
    // A dialog whose window already exists is refused too, with the same -1 as a missing template.
    if (!resource || window_)
        return -1;
    std::vector<win_dialog_control> controls;
    win_dialog_template dialog_template = yvui::dialog_template(*resource, controls);
    win_window *window = win_create_dialog(&dialog_template, parent_ ? parent_ : MainWindow(), Procedure,
                                           reinterpret_cast<intptr_t>(this));
    if (!window) {
        // WIN_INITDIALOG may have set window_ before the creation failed. Left set, it would make
        // the next DoModal refuse to run.
        window_ = nullptr;
        return -1;
    }
    if (!win_on_display() && !win_dialog_script_pending() && !std::getenv("WIN_DISPLAY"))
        SayNotShown(window);
    int code = win_dialog_run_modal(window);
    // Cleared before the destruction so that the destructor does not destroy the window again and
    // the object can be run once more. Handlers called while the window goes away see a null
    // window().
    window_ = nullptr;
    win_destroy(window);
    return code;
}

// Off any display nobody can answer a modal dialog, which then ends as Escape ends it: the
// person running the program learns which dialog it was and why it was not shown.
void Dialog::SayNotShown(win_window *window)
{
    std::string text;
    // The first static control with a non-empty text stands for the dialog's message; the loop
    // stops as soon as text is filled.
    for (win_window *item = win_first_child(window); item && text.empty(); item = win_next_sibling(item))
        if (strcasecmp(win_get_class(item), "static") == 0)
            text = win_get_text(item);
    const char *server = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: the dialog \"%s\"%s%s%s cannot be shown: %s; it ends as if cancelled\n",
                 program_invocation_short_name, win_get_text(window), text.empty() ? "" : " (\"",
                 text.c_str(), text.empty() ? "" : "\")",
                 server && *server ? "the display DISPLAY names cannot be opened" : "DISPLAY names no display");
}

bool Dialog::Create()
{
    const DialogResource *resource = FindDialogResource(template_id_);
    if (!resource || window_)
        return false;
    std::vector<win_dialog_control> controls;
    win_dialog_template dialog_template = yvui::dialog_template(*resource, controls);
    // The returned window is tested but not stored: Procedure has already put it in window_ while
    // handling WIN_INITDIALOG, and the show below relies on that.
    if (!win_create_dialog(&dialog_template, parent_ ? parent_ : MainWindow(), Procedure,
                           reinterpret_cast<intptr_t>(this)))
        return false;
    win_show(window_, 1);
    return true;
}

void Dialog::DestroyWindow()
{
    if (window_)
        win_destroy(window_);
    // With the pointer cleared, a second call does nothing and Create can make the window anew.
    window_ = nullptr;
}

void Dialog::EndDialog(int code)
{
    // The code given here becomes DoModal's result; DoModal itself destroys the window after the
    // run has ended.
    win_end_dialog(window_, code);
}

win_window *Dialog::GetDlgItem(int id) const
{
    return win_dialog_item(window_, id);
}

void Dialog::SetDlgItemText(int id, const std::string &text)
{
    if (win_window *item = GetDlgItem(id)) {
        win_set_text(item, text.c_str());
        win_invalidate(item);
    }
}

std::string Dialog::GetDlgItemText(int id) const
{
    win_window *item = GetDlgItem(id);
    // A missing control and a control without text give the same empty answer.
    return item ? win_get_text(item) : "";
}

void Dialog::ShowItem(int id, bool show)
{
    if (win_window *item = GetDlgItem(id))
        win_show(item, show);
}

bool Dialog::ItemVisible(int id) const
{
    win_window *item = GetDlgItem(id);
    return item && win_is_shown(item);
}

Rect Dialog::ItemRect(int id) const
{
    Rect rect;
    if (win_window *item = GetDlgItem(id))
        win_get_rect(item, &rect.x, &rect.y, &rect.width, &rect.height);
    return rect;
}

void Dialog::MoveItem(int id, const Rect &rect)
{
    if (win_window *item = GetDlgItem(id)) {
        win_move(item, rect.x, rect.y, rect.width, rect.height);
        win_invalidate(item);
    }
}

void Dialog::OffsetItem(int id, int dy)
{
    if (!GetDlgItem(id))
        return;
    Rect rect = ItemRect(id);
    // A control at y 40 moved by 12 lands at 52; a negative dy moves it up.
    rect.y += dy;
    MoveItem(id, rect);
}

Rect Dialog::WindowRect() const
{
    Rect rect;
    if (window_)
        win_get_rect(window_, &rect.x, &rect.y, &rect.width, &rect.height);
    return rect;
}

void Dialog::MoveWindow(const Rect &rect)
{
    if (window_)
        win_move(window_, rect.x, rect.y, rect.width, rect.height);
}

void Dialog::SetWindowText(const std::string &text)
{
    if (window_)
        win_set_text(window_, text.c_str());
}

void Dialog::SetDefID(int id)
{
    win_dialog_set_default(window_, id);
}

void Dialog::GotoDlgCtrl(int id)
{
    if (win_window *item = GetDlgItem(id))
        win_set_focus(item);
}

void Dialog::CenterWindow(win_window *over)
{
    Rect area{0, 0, win_system_metric(WIN_METRIC_SCREEN_WIDTH), win_system_metric(WIN_METRIC_SCREEN_HEIGHT)};
    if (over && win_is_window(over)) {
        win_get_rect(over, &area.x, &area.y, &area.width, &area.height);
        // A child window's rectangle is relative to its parent, so its corner is converted to
        // screen coordinates before the dialog is placed by it.
        if (win_window *parent = win_parent(over))
            win_client_to_screen(parent, &area.x, &area.y);
    }
    Rect rect = WindowRect();
    // Over a window at x 100 that is 400 wide, a dialog 200 wide goes to 100 + (400 - 200) / 2 =
    // 200. A dialog wider than the area sticks out on both sides.
    rect.x = area.x + (area.width - rect.width) / 2;
    rect.y = area.y + (area.height - rect.height) / 2;
    MoveWindow(rect);
}

void Dialog::TextExtent(const std::string &text, int *width, int *height) const
{
    *width = *height = 0;
    win_font *font = win_dialog_font(window_);
    if (!font)
        font = reinterpret_cast<win_font *>(win_send(GetDlgItem(1009), WIN_GETFONT, 0, 0));
    win_dc *dc = window_ ? win_get_dc(window_) : nullptr;
    if (!dc)
        return;
    win_font *old = win_dc_select_font(dc, font);
    win_dc_text_extent_a(dc, text.data(), text.size(), width, height);
    // The earlier font goes back before the context is released, so the context does not keep the
    // dialog's font selected.
    win_dc_select_font(dc, old);
    win_release_dc(window_, dc);
}

bool Dialog::OnInitDialog()
{
    return true;
}

bool Dialog::OnCommand(int, int)
{
    return false;
}

void Dialog::OnOK()
{
    EndDialog(WIN_IDOK);
}

void Dialog::OnCancel()
{
    EndDialog(WIN_IDCANCEL);
}

bool Dialog::OnMessage(uint32_t, uintptr_t, intptr_t)
{
    return false;
}

intptr_t Dialog::Procedure(win_window *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_INITDIALOG) {
        auto *self = reinterpret_cast<Dialog *>(lparam);
        // The object is tied to the window before OnInitDialog runs, so an override can already
        // use GetDlgItem and the other item methods.
        win_dialog_set_user(dialog, self);
        self->window_ = dialog;
        return self->OnInitDialog();
    }
    auto *self = static_cast<Dialog *>(win_dialog_user(dialog));
    // A message that comes before WIN_INITDIALOG finds no object and is answered 0 below; commands
    // skip OnMessage and go on to OnCommand.
    if (self && message != WIN_COMMAND)
        return self->OnMessage(message, wparam, lparam) ? 1 : 0;
    if (!self)
        return 0;
    // The low 16 bits carry the control id and the bits above them the notification: 0x00050002
    // gives id 2 and notification 5.
    int id = int(wparam & 0xFFFF), notification = int(wparam >> 16);
    // OnCommand is asked first, so a derived dialog can take over the OK and Cancel buttons by
    // returning true.
    if (self->OnCommand(id, notification))
        return 1;
    // Other notifications from a control that has the OK or Cancel id must not close the dialog.
    if (notification != WIN_BN_CLICKED)
        return 0;
    if (id == WIN_IDOK)
        self->OnOK();
    else if (id == WIN_IDCANCEL)
        self->OnCancel();
    else
        return 0;
    return 1;
}

} // namespace yvui
