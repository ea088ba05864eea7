// The text, information and password dialogs and their flat entries: a prompt that grows with
// its text, a message with OK, and a password asked for twice.

#include "bexolm_internal.h"

#include "win_controls.h"
#include "win_font.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kOK = WIN_IDOK, kCancel = WIN_IDCANCEL, kPrompt = 1009, kEdit = 1010, kConfirmation = 1052,
              kMessage = 1001, kInformationBack = 1022;
// The information dialog counts every character as this many pixels wide.
constexpr int kCharacterWidth = 7;
constexpr int kPasswordsDiffer = 57613;

// The em height of the font a control shows its text in, 0 when it has none.
int font_height(win_window *control)
{
    auto *font = reinterpret_cast<win_font *>(win_send(control, WIN_GETFONT, 0, 0));
    return font ? win_font_pixel_size(font) : 0;
}

bool clicked(int notification)
{
    return notification == WIN_BN_CLICKED;
}

} // namespace

CTextDialog::CTextDialog(win_window *parent) : Dialog(135, parent) {}

CTextDialog::CTextDialog(const char *prompt, const char *initialText, const char *title, const char *help,
                         int32_t noCancel, int32_t back, win_window *parent)
    : Dialog(135, parent), prompt_(bexolm::text_of(prompt)), title_(bexolm::text_of(title)),
      help_(bexolm::text_of(help)), no_cancel_(noCancel), back_(back), entry_(bexolm::text_of(initialText))
{
}

int CTextDialog::SetNewSize()
{
    win_window *control = GetDlgItem(kPrompt);
    int em = control ? font_height(control) : 0;
    if (!em) {
        win_message_box(window(), "Error in accessing the font information", "", WIN_MB_OK);
        return 0;
    }
    yvui::Rect area = ItemRect(kPrompt);
    if (area.width <= 0)
        return 0;
    int width = 0, height = 0;
    TextExtent(prompt_, &width, &height);
    int lines = std::max(2, int(std::count(prompt_.begin(), prompt_.end(), '\n')) + 1);
    int new_height = em * (lines + width / area.width);
    int dy = new_height - area.height;
    area.height = new_height;
    MoveItem(kPrompt, area);
    ShowItem(kPrompt, true);
    return dy;
}

void CTextDialog::MoveControls(int dy)
{
    for (int id : {kEdit, bexolm::kHelpButton, kCancel, bexolm::kBackEnd, kOK})
        OffsetItem(id, dy);
    yvui::Rect rect = WindowRect();
    rect.height += dy;
    MoveWindow(rect);
}

bool CTextDialog::OnInitDialog()
{
    SetDlgItemText(kEdit, entry_);
    if (!title_.empty())
        SetWindowText(title_);
    int dy = SetNewSize();
    SetDlgItemText(kPrompt, prompt_);
    MoveControls(dy);
    if (help_.empty())
        ShowItem(bexolm::kHelpButton, false);
    if (no_cancel_) {
        yvui::Rect ok = ItemRect(kOK), cancel = ItemRect(kCancel);
        MoveItem(bexolm::kBackEnd, ok);
        MoveItem(kOK, cancel);
        ShowItem(kCancel, false);
    }
    if (!back_)
        ShowItem(bexolm::kBackEnd, false);
    if (win_window *edit = GetDlgItem(kEdit)) {
        win_send(edit, WIN_EM_SETSEL, 0, -1);
        win_send(edit, WIN_EM_SCROLLCARET, 0, 0);
    }
    CenterWindow(yvui::MainWindow());
    return true;
}

void CTextDialog::OnOK()
{
    entry_ = GetDlgItemText(kEdit);
    EndDialog(kOK);
}

bool CTextDialog::OnCommand(int id, int notification)
{
    if (bexolm::HelpClicked(window(), id, notification, title_, help_))
        return true;
    if (id == bexolm::kBackEnd && clicked(notification)) {
        EndDialog(bexolm::kBackEnd);
        return true;
    }
    return false;
}

CInformationDialog::CInformationDialog(win_window *parent) : Dialog(132, parent) {}

CInformationDialog::CInformationDialog(const char *message, const char *title, const char *help, int32_t noCancel,
                                       int32_t back, win_window *parent)
    : Dialog(132, parent), message_(bexolm::text_of(message)), title_(bexolm::text_of(title)),
      help_(bexolm::text_of(help)), no_cancel_(noCancel), back_(back)
{
}

int CInformationDialog::DoModal()
{
    int code = Dialog::DoModal();
    switch (code) {
    case kOK:
        return 0;
    case kCancel:
        return 1;
    case bexolm::kBackEnd:
        return 2;
    default:
        return code;
    }
}

int CInformationDialog::SetNewSize()
{
    win_window *control = GetDlgItem(kMessage);
    int em = control ? font_height(control) : 0;
    yvui::Rect area = ItemRect(kMessage);
    int per_line = area.width / kCharacterWidth;
    if (!em || per_line <= 0)
        return 0;
    int rows = area.height / em;
    int needed = 1;
    size_t start = 0;
    for (;;) {
        size_t end = message_.find('\n', start);
        size_t length = (end == std::string::npos ? message_.size() : end) - start;
        needed += int(length) / per_line + 1;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    int new_height = em * std::max(needed, rows);
    int dy = new_height - area.height;
    area.height = new_height;
    MoveItem(kMessage, area);
    ShowItem(kMessage, true);
    return dy;
}

bool CInformationDialog::OnInitDialog()
{
    int dy = SetNewSize();
    yvui::Rect rect = WindowRect();
    rect.height += dy;
    MoveWindow(rect);
    for (int id : {kOK, kCancel, bexolm::kHelpButton, kInformationBack})
        OffsetItem(id, dy);
    if (help_.empty())
        ShowItem(bexolm::kHelpButton, false);
    if (no_cancel_) {
        yvui::Rect ok = ItemRect(kOK), cancel = ItemRect(kCancel);
        ShowItem(kCancel, false);
        MoveItem(kInformationBack, ok);
        MoveItem(kOK, cancel);
    }
    if (!back_)
        ShowItem(kInformationBack, false);
    SetDlgItemText(kMessage, message_);
    if (!title_.empty())
        SetWindowText(title_);
    CenterWindow(yvui::MainWindow());
    return true;
}

bool CInformationDialog::OnCommand(int id, int notification)
{
    if (bexolm::HelpClicked(window(), id, notification, title_, help_))
        return true;
    if (id == kInformationBack && clicked(notification)) {
        EndDialog(bexolm::kBackEnd);
        return true;
    }
    return false;
}

CPasswordDialog::CPasswordDialog(win_window *parent) : Dialog(162, parent) {}

CPasswordDialog::CPasswordDialog(const char *prompt, const char *caption, const char *help, int32_t noCancel,
                                 int32_t back, win_window *parent)
    : Dialog(162, parent), prompt_(bexolm::text_of(prompt)), caption_(bexolm::text_of(caption)),
      help_(bexolm::text_of(help)), no_cancel_(noCancel), back_(back)
{
}

bool CPasswordDialog::OnInitDialog()
{
    if (!caption_.empty())
        SetWindowText(caption_);
    SetDlgItemText(kPrompt, prompt_);
    if (help_.empty())
        ShowItem(bexolm::kHelpButton, false);
    if (no_cancel_) {
        yvui::Rect ok = ItemRect(kOK), cancel = ItemRect(kCancel);
        MoveItem(bexolm::kBackEnd, ok);
        ShowItem(kCancel, false);
        MoveItem(kOK, cancel);
    }
    if (!back_)
        ShowItem(bexolm::kBackEnd, false);
    return true;
}

void CPasswordDialog::OnOK()
{
    std::string password = GetDlgItemText(kEdit), confirmation = GetDlgItemText(kConfirmation);
    if (password != confirmation) {
        CInformationDialog notice(yvui::LoadResourceString(kPasswordsDiffer).c_str(), caption_.c_str(), "", 1, 0,
                                  window());
        notice.DoModal();
        return;
    }
    password_ = password;
    EndDialog(kOK);
}

bool CPasswordDialog::OnCommand(int id, int notification)
{
    if (bexolm::HelpClicked(window(), id, notification, caption_, help_))
        return true;
    if (id == bexolm::kBackEnd && clicked(notification)) {
        EndDialog(bexolm::kBackEnd);
        return true;
    }
    return false;
}

extern "C" {

int32_t yvdlgtx(void *, const char *prompt, const char *title, const char *help, const char *initialText,
                int32_t noCancel, int32_t back, char **result)
{
    CTextDialog dialog(prompt, initialText, title, help, noCancel, back, yvui::MainWindow());
    int code = dialog.DoModal();
    switch (code) {
    case kOK:
        *result = bexolm::copy_text(dialog.entry());
        return *result ? 0 : 8;
    case kCancel:
        return 1;
    case bexolm::kBackEnd:
        return 2;
    default:
        return code;
    }
}

int32_t yvdlgin(void *, const char *message, const char *title, const char *help, int32_t noCancel, int32_t back)
{
    CInformationDialog dialog(message, title, help, noCancel, back, yvui::MainWindow());
    return dialog.DoModal();
}

int32_t yvdlgpw(void *, const char *prompt, const char *caption, const char *help, int32_t noCancel, int32_t back,
                char **password)
{
    CPasswordDialog dialog(prompt, caption, help, noCancel, back, yvui::MainWindow());
    int code = dialog.DoModal();
    switch (code) {
    case kOK:
        *password = bexolm::copy_text(dialog.password());
        return *password ? 0 : 8;
    case kCancel:
        return 1;
    case bexolm::kBackEnd:
        return 2;
    default:
        return code;
    }
}

} // extern "C"
