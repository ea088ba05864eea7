// The progress dialog of long transfers, modeless and at most one per dialog context: the
// flat calls find it in the context's state record and answer 8 while none is open.

#include "bexolm_internal.h"

#include "win_controls.h"
#include "win_font.h"

#include <cstring>

namespace {

constexpr int kHeading = 1007, kDescription = 1006, kAction = 1008, kFrom = 1023, kTo = 1024, kBar = 1009,
              kCancel = WIN_IDCANCEL;
constexpr int kAbortQuestion = 57615;
constexpr char kAbortFallback[] = "Are you sure you want to abort installation of the selected product(s) ?";

bool shows_bar_and_to_line(int32_t style)
{
    return style & 8;
}

bool shows_cancel(int32_t style)
{
    return (style & 7) == 0;
}

CProgressDialog *open_dialog(void *context)
{
    auto *dialogs = static_cast<bexolm::DialogContext *>(context);
    return dialogs && dialogs->state ? dialogs->state->progress : nullptr;
}

} // namespace

CProgressDialog::CProgressDialog(const char *heading, const char *description, yvdlg_abort_callback abortCallback,
                                 void *callbackArgument, int32_t style, win_window *parent)
    : Dialog(141, parent), heading_(bexolm::text_of(heading)), description_(bexolm::text_of(description)),
      style_(style), abort_callback_(abortCallback), callback_argument_(callbackArgument)
{
}

CProgressDialog::~CProgressDialog()
{
    DestroyWindow();
    if (bold_font_)
        win_font_destroy(bold_font_);
}

bool CProgressDialog::OnInitDialog()
{
    if (win_font *font = win_dialog_font(window())) {
        win_logfont logfont{};
        logfont.height = -win_font_pixel_size(font);
        logfont.weight = 700;
        std::strncpy(logfont.face, win_font_face(font), sizeof logfont.face - 1);
        bold_font_ = win_font_create(&logfont, 96);
    }
    SetDlgItemText(kHeading, heading_);
    if (bold_font_)
        win_send(GetDlgItem(kHeading), WIN_SETFONT, reinterpret_cast<uintptr_t>(bold_font_), 1);
    SetDlgItemText(kDescription, description_);
    bar_ = GetDlgItem(kBar);
    cancel_ = GetDlgItem(kCancel);
    from_ = GetDlgItem(kFrom);
    if (bar_) {
        win_send(bar_, WIN_PBM_SETSTEP, 1, 0);
        win_send(bar_, WIN_PBM_SETRANGE, 0, intptr_t(100) << 16);
        win_send(bar_, WIN_PBM_SETPOS, 0, 0);
        position_ = 0;
    }
    ShowItem(kBar, false);
    ShowItem(kCancel, false);
    // below the middle of the main window, or on its bottom edge when that is nearer
    win_window *main = yvui::MainWindow();
    CenterWindow(main);
    yvui::Rect rect = WindowRect();
    int main_top = 0, main_height = win_system_metric(WIN_METRIC_SCREEN_HEIGHT);
    if (main) {
        int x, width;
        win_get_rect(main, &x, &main_top, &width, &main_height);
    }
    if (rect.y + rect.height + rect.height > main_height)
        rect.y = main_top + main_height - rect.height;
    else
        rect.y += rect.height;
    MoveWindow(rect);
    return true;
}

void CProgressDialog::ShowBar()
{
    win_show(bar_, 1);
    win_show(cancel_, shows_cancel(style_));
}

int CProgressDialog::ShowPath(const char *path, int32_t from)
{
    if (!path)
        return 0;
    int character_width = 0;
    if (auto *font = reinterpret_cast<win_font *>(win_send(from_, WIN_GETFONT, 0, 0))) {
        win_textmetric metrics{};
        win_font_metrics(font, &metrics);
        character_width = metrics.ave_char_width;
    }
    int width = ItemRect(kFrom).width;
    if (from) {
        from_line_ = std::string("From: ") + path;
        SetDlgItemText(kFrom, FitPathToWidth(from_line_, width, character_width));
    }
    if (shows_bar_and_to_line(style_)) {
        if (!from) {
            to_line_ = std::string("To   : ") + path;
            SetDlgItemText(kTo, FitPathToWidth(to_line_, width, character_width));
        }
        ShowBar();
    }
    return 1;
}

int CProgressDialog::SetPosition(int32_t position)
{
    if (style_ == 1) {
        win_show(bar_, 1);
        win_show(cancel_, 0);
    } else if (shows_bar_and_to_line(style_)) {
        ShowBar();
    } else {
        return 0;
    }
    // The same position again changes nothing on the bar: it is not sent again.
    int previous = position_;
    if (position_ < 0 || uint16_t(position) != uint16_t(position_))
        previous = int(uint16_t(win_send(bar_, WIN_PBM_SETPOS, uint16_t(position), 0)));
    position_ = int32_t(uint16_t(position));
    if (shows_bar_and_to_line(style_) && win_get_active() != window())
        win_set_focus(cancel_);
    return previous;
}

void CProgressDialog::SetRange(int32_t range)
{
    range_ = range;
    win_send(bar_, WIN_PBM_SETRANGE, 0, intptr_t(uint16_t(range)) << 16);
    // A new range may move the bar within it.
    position_ = -1;
}

void CProgressDialog::OnCancel()
{
    ConfirmAbort();
}

void CProgressDialog::ConfirmAbort()
{
    std::string question = yvui::LoadResourceString(kAbortQuestion);
    if (question.empty())
        question = kAbortFallback;
    CConfirmationDialog confirmation(question.c_str(), 0, "", "", 1, 0, yvui::MainWindow());
    if (confirmation.DoModal() == WIN_IDYES && abort_callback_)
        abort_callback_(callback_argument_);
}

extern "C" {

int32_t yvdlgps(void *context, const char *heading, const char *description, yvdlg_abort_callback abortCallback,
                void *callbackArgument, int32_t style)
{
    auto *dialogs = static_cast<bexolm::DialogContext *>(context);
    if (!dialogs || !dialogs->state)
        return 8;
    delete dialogs->state->progress;
    dialogs->state->progress =
        new CProgressDialog(heading, description, abortCallback, callbackArgument, style, yvui::MainWindow());
    return dialogs->state->progress->Create() ? 0 : 8;
}

int32_t yvdlgph(void *context, const char *text)
{
    CProgressDialog *dialog = open_dialog(context);
    if (!dialog)
        return 8;
    dialog->SetDlgItemText(kHeading, bexolm::text_of(text));
    yvdlgwc(context);
    return 0;
}

int32_t yvdlgpd(void *context, const char *text)
{
    CProgressDialog *dialog = open_dialog(context);
    if (!dialog)
        return 8;
    dialog->SetDlgItemText(kDescription, bexolm::text_of(text));
    yvdlgwc(context);
    return 0;
}

int32_t yvdlgac(void *context, const char *text)
{
    CProgressDialog *dialog = open_dialog(context);
    if (!dialog)
        return 8;
    dialog->SetDlgItemText(kAction, bexolm::text_of(text));
    win_send(dialog->GetDlgItem(kAction), WIN_PAINT, 0, 0);
    yvdlgwc(context);
    return 0;
}

int32_t yvdlgprf(void *context, int32_t from, const char *path)
{
    CProgressDialog *dialog = open_dialog(context);
    if (!dialog)
        return 8;
    int shown = dialog->ShowPath(path, from);
    yvdlgwc(context);
    return shown;
}

int32_t yvdlgpss(void *context, int32_t position)
{
    CProgressDialog *dialog = open_dialog(context);
    if (!dialog)
        return 8;
    int previous = dialog->SetPosition(position);
    yvdlgwc(context);
    return previous;
}

int32_t yvdlgpsr(void *context, int32_t range)
{
    CProgressDialog *dialog = open_dialog(context);
    if (!dialog)
        return 8;
    dialog->SetRange(range);
    return 0;
}

void yvdlgpsf(void *context)
{
    if (CProgressDialog *dialog = open_dialog(context))
        dialog->set_style(int32_t(1u << ((uint32_t(dialog->style()) + 3) % 32)));
}

int32_t yvdlgpse(void *context)
{
    auto *dialogs = static_cast<bexolm::DialogContext *>(context);
    if (dialogs && dialogs->state) {
        delete dialogs->state->progress;
        dialogs->state->progress = nullptr;
    }
    return 0;
}

} // extern "C"
