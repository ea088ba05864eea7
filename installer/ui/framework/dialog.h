// The class layer the installer's UI libraries share: a dialog made from a numbered template of
// the resource chain, its commands handed to virtual handlers, and modal runs. The resource
// chain is the list of resource files the libraries have loaded, searched in the order added.
#pragma once

#include <string>
#include <vector>

#include "resource_file.h"
#include "win.h"

struct win_icon;

namespace yvui {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The resource chain: files stay the caller's and must outlive their place in the chain.
void AddResourceSource(const ResourceFile *resources);
void RemoveResourceSource(const ResourceFile *resources);
const DialogResource *FindDialogResource(int id);
// The string of that number, or an empty text when no file of the chain has it.
std::string LoadResourceString(int id);
// The path of the named bitmap of the first file of the chain that has it, else empty.
std::string FindBitmapResource(const std::string &name);
// The path of the numbered icon of the first file of the chain that has it, else empty.
std::string FindIconResource(int id);

// The main window of the calling thread (null when it has none): dialogs without an explicit
// parent are owned by it.
void SetMainWindow(win_window *window);
win_window *MainWindow();

// The application's wait cursor: a count of waits, the hourglass while it is above zero.
// Code 1 starts a wait, -1 ends one, 0 puts back the cursor the count asks for (after a
// dialog showed its own).
void DoWaitCursor(int code);
int WaitCursorCount();

class WaitCursor {
public:
    WaitCursor() { DoWaitCursor(1); }
    ~WaitCursor() { DoWaitCursor(-1); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
    void Restore() { DoWaitCursor(0); }
};

class Dialog {
public:
    Dialog(int template_id, win_window *parent);
    virtual ~Dialog();
    Dialog(const Dialog &) = delete;
    Dialog &operator=(const Dialog &) = delete;

    // Makes the dialog from its template, runs it and destroys it: the end code, or -1 when
    // the template is missing or the window cannot be made.
    virtual int DoModal();
    void EndDialog(int code);
    // Makes the dialog's window and shows it without a modal run (a modeless dialog): false
    // when the template is missing or the window cannot be made. The window lives until
    // DestroyWindow or the object's end.
    bool Create();
    void DestroyWindow();

    win_window *window() const { return window_; }
    win_window *GetDlgItem(int id) const;
    void SetDlgItemText(int id, const std::string &text);
    std::string GetDlgItemText(int id) const;
    void ShowItem(int id, bool show);
    bool ItemVisible(int id) const;
    // A control's rectangle in the dialog's client coordinates (empty for a missing control).
    Rect ItemRect(int id) const;
    void MoveItem(int id, const Rect &rect);
    // Moves a control down by dy; a missing control is skipped.
    void OffsetItem(int id, int dy);
    // The dialog window's own rectangle on the screen.
    Rect WindowRect() const;
    void MoveWindow(const Rect &rect);
    void SetWindowText(const std::string &text);
    void SetDefID(int id);
    void GotoDlgCtrl(int id);
    // Centred over the window (the screen when it is null).
    void CenterWindow(win_window *over);
    // Shows the numbered icon of the resource chain in a static control; the dialog keeps the
    // icon until its end. False when the chain has no such icon or it cannot be read.
    bool SetItemIcon(int id, int icon_id);
    // The width and height of a text on one line in the dialog's font.
    void TextExtent(const std::string &text, int *width, int *height) const;

protected:
    // Answers whether the manager is to give the focus to the first control.
    virtual bool OnInitDialog();
    // The command handlers; true when the command was handled.
    virtual bool OnCommand(int id, int notification);
    virtual void OnOK();
    virtual void OnCancel();
    // Any other message of the dialog window, before the dialog manager's own handling: true
    // when the dialog dealt with it (a dialog that paints its own pictures takes WIN_PAINT).
    virtual bool OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);

private:
    static void SayNotShown(win_window *window);
    static intptr_t Procedure(win_window *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

    int template_id_;
    win_window *parent_;
    win_window *window_ = nullptr;
    std::vector<win_icon *> icons_;
};

} // namespace yvui
