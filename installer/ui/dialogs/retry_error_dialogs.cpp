// The retry prompt of a failed file operation and the error box, with their flat entries
// yvdlgrt and yvdlger; the message area of each grows with its text.

#include "bexolm_internal.h"

#include "win_controls.h"

#include <algorithm>

namespace {

constexpr int kMessage = 1009, kRetry = 1003, kProcess = 1005, kIgnore = 1045, kCancel = WIN_IDCANCEL;
constexpr int kErrorMessage = 1005, kOK = WIN_IDOK;

} // namespace

CRetryDialog::CRetryDialog(win_window *parent) : Dialog(160, parent) {}

CRetryDialog::CRetryDialog(const char *message, int32_t defaultCode, int32_t shift, int32_t noIgnore,
                           int32_t noProcess, win_window *parent)
    : Dialog(160, parent), message_(bexolm::text_of(message)), shift_(shift), no_ignore_(noIgnore),
      no_process_(noProcess), default_code_(defaultCode & 0xFFFF)
{
}

bool CRetryDialog::OnInitDialog()
{
    int width = 0, height = 0;
    TextExtent(message_, &width, &height);
    yvui::Rect area = ItemRect(kMessage);
    int dy = area.width > 0 ? width / area.width * height - area.height : 0;
    if (dy > 0) {
        area.height += dy;
        MoveItem(kMessage, area);
        yvui::Rect window = WindowRect();
        window.height += dy;
        MoveWindow(window);
        for (int id : {kProcess, kRetry, bexolm::kHelpButton, kIgnore, kCancel})
            OffsetItem(id, dy);
    }
    SetDlgItemText(kMessage, message_);
    if (no_ignore_) {
        MoveItem(kProcess, ItemRect(kIgnore));
        ShowItem(kIgnore, false);
    }
    if (no_process_)
        ShowItem(kProcess, false);
    int button = default_code_ == 3 ? kRetry : default_code_ == 4 ? kProcess : default_code_ == 5 ? kIgnore : 0;
    if (!button)
        return true;
    SetDefID(button);
    GotoDlgCtrl(button);
    CenterWindow(yvui::MainWindow());
    return false;
}

bool CRetryDialog::OnCommand(int id, int notification)
{
    if (notification != WIN_BN_CLICKED)
        return false;
    // A hidden button cannot be pressed, whatever reaches its id.
    if ((id == kRetry || id == kIgnore || id == kProcess) && !ItemVisible(id))
        return true;
    if (id == kRetry)
        OnRetry();
    else if (id == kIgnore)
        OnIgnore();
    else if (id == kProcess)
        OnProcess();
    else
        return false;
    return true;
}

void CRetryDialog::OnProcess() { EndDialog(kProcess); }
void CRetryDialog::OnIgnore() { EndDialog(kIgnore); }
void CRetryDialog::OnRetry() { EndDialog(kRetry); }

CErrorDialog::CErrorDialog(const char *message, win_window *parent)
    : Dialog(153, parent), message_(bexolm::text_of(message))
{
}

bool CErrorDialog::OnInitDialog()
{
    int width = 0, height = 0;
    TextExtent(message_, &width, &height);
    yvui::Rect area = ItemRect(kErrorMessage);
    int lines = std::max(2, int(std::count(message_.begin(), message_.end(), '\n')) + 1);
    if (area.width > 0)
        lines += width / area.width;
    int dy = lines * height - area.height;
    if (dy > 0) {
        area.height += dy;
        MoveItem(kErrorMessage, area);
        yvui::Rect window = WindowRect();
        window.height += dy;
        MoveWindow(window);
        OffsetItem(kOK, dy);
    }
    SetDlgItemText(kErrorMessage, message_);
    return Dialog::OnInitDialog();
}

extern "C" {

int32_t yvdlgrt(void *, const char *message, int32_t defaultCode, int32_t shift, int32_t noIgnore, int32_t noProcess)
{
    CRetryDialog dialog(message, defaultCode, shift, noIgnore, noProcess, yvui::MainWindow());
    switch (dialog.DoModal()) {
    case kCancel:
        return 1;
    case kRetry:
        return 3;
    case kProcess:
        return 4;
    case kIgnore:
        return 5;
    default:
        return 8;
    }
}

void yvdlger(void *, const char *message)
{
    CErrorDialog dialog(message, yvui::MainWindow());
    dialog.DoModal();
}

}  // extern "C"
