// The yes/no question of the standard frame and the confirmation dialog, whose text area grows
// with its question; both end with the id of the button pressed.

#include "bexolm_internal.h"

#include "win_controls.h"

#include <algorithm>

namespace {

constexpr int kYes = WIN_IDYES, kNo = WIN_IDNO, kCancel = WIN_IDCANCEL, kQuestion = 1009;

} // namespace

CYesNoDialog::CYesNoDialog(win_window *parent) : Dialog(134, parent) {}

CYesNoDialog::CYesNoDialog(const char *question, int32_t defaultYes, const char *caption, const char *help,
                           int32_t noCancel, int32_t back, win_window *parent)
    : Dialog(134, parent), question_(bexolm::text_of(question)), caption_(bexolm::text_of(caption)),
      help_(bexolm::text_of(help)), default_yes_(defaultYes), no_cancel_(noCancel), back_(back)
{
}

bool CYesNoDialog::OnInitDialog()
{
    if (!caption_.empty())
        SetWindowText(caption_);
    int width = 0, height = 0;
    TextExtent(question_, &width, &height);
    int control_width = ItemRect(kQuestion).width;
    int dy = control_width > 0 ? width / control_width * height : 0;
    SetDlgItemText(kQuestion, question_);
    SetItemIcon(1015, 149);
    if (help_.empty())
        ShowItem(bexolm::kHelpButton, false);
    SetDefID(default_yes_ ? kYes : kNo);
    if (!back_)
        ShowItem(bexolm::kBackEnd, false);
    if (no_cancel_) {
        yvui::Rect no = ItemRect(kNo), cancel = ItemRect(kCancel);
        MoveItem(kYes, no);
        MoveItem(kNo, cancel);
        ShowItem(kCancel, false);
    }
    MoveButtons(dy);
    return false;
}

void CYesNoDialog::MoveButtons(int dy)
{
    for (int id : {kYes, kNo, bexolm::kHelpButton, bexolm::kBackEnd, kCancel})
        OffsetItem(id, dy);
}

bool CYesNoDialog::OnCommand(int id, int notification)
{
    if (bexolm::HelpClicked(window(), id, notification, caption_, help_))
        return true;
    if (notification != WIN_BN_CLICKED)
        return false;
    if (id == kYes || id == kNo || id == bexolm::kBackEnd) {
        EndDialog(id);
        return true;
    }
    return false;
}

CConfirmationDialog::CConfirmationDialog(win_window *parent) : Dialog(157, parent) {}

CConfirmationDialog::CConfirmationDialog(const char *question, int32_t defaultYes, const char *caption,
                                         const char *help, int32_t noCancel, int32_t back, win_window *parent)
    : Dialog(157, parent), question_(bexolm::text_of(question)), caption_(bexolm::text_of(caption)),
      help_(bexolm::text_of(help)), default_yes_(defaultYes), no_cancel_(noCancel), back_(back)
{
}

bool CConfirmationDialog::OnInitDialog()
{
    if (!caption_.empty())
        SetWindowText(caption_);
    ResizeDialog(question_);
    SetDlgItemText(kQuestion, question_);
    if (help_.empty())
        ShowItem(bexolm::kHelpButton, false);
    int default_id = default_yes_ ? kYes : kNo;
    SetDefID(default_id);
    GotoDlgCtrl(default_id);
    if (!back_)
        ShowItem(bexolm::kBackEnd, false);
    if (no_cancel_) {
        yvui::Rect no = ItemRect(kNo), cancel = ItemRect(kCancel);
        MoveItem(kYes, no);
        MoveItem(kNo, cancel);
        ShowItem(kCancel, false);
    }
    CenterWindow(yvui::MainWindow());
    return false;
}

void CConfirmationDialog::ResizeDialog(const std::string &text)
{
    int cx = 0, cy = 0;
    TextExtent(text, &cx, &cy);
    yvui::Rect area = ItemRect(kQuestion);
    int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
    // every line of the text needs its row, the first one too, and a line wider than the
    // control wraps into one more row per full width (a control of no width wraps nothing)
    int needed = cy * ((area.width > 0 ? cx / area.width : 0) + lines);
    if (area.height >= needed)
        return;
    int d = needed - area.height;
    area.height += d;
    MoveItem(kQuestion, area);
    for (int id : {bexolm::kHelpButton, bexolm::kBackEnd, kYes, kNo, kCancel})
        OffsetItem(id, d);
    yvui::Rect window = WindowRect();
    window.height += d;
    MoveWindow(window);
}

bool CConfirmationDialog::OnCommand(int id, int notification)
{
    if (bexolm::HelpClicked(window(), id, notification, caption_, help_))
        return true;
    if (notification != WIN_BN_CLICKED)
        return false;
    if (id == kYes || id == kNo || id == bexolm::kBackEnd) {
        EndDialog(id);
        return true;
    }
    return false;
}
