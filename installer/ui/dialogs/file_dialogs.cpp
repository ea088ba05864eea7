// The small dialogs around files and values: the one-line value prompt, the notice, the
// display of a text file, the free-space question, the directory entry, the multiple-text form
// and the modeless picture window.

#include "bexolm_internal.h"

#include "win_controls.h"
#include "win_dc.h"
#include "win_dialogs.h"
#include "win_font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kOK = WIN_IDOK, kCancel = WIN_IDCANCEL, kPrompt = 1009, kEdit = 1010, kText = 1005, kList = 1003,
              kBrowse = 1046, kPicture = 5000;
// The largest file the display dialog shows: the size its entry allows, less one.
constexpr long kDisplayLimit = 0x8000;
constexpr int kMissingFile = 57354, kFreeSpacePrompt = 57614;
constexpr int kDialogFrameMetric = 7;
// The multiple-text form shows at most this many rows.
constexpr uint32_t kMostRows = 200;

int font_height(win_window *control)
{
    auto *font = control ? reinterpret_cast<win_font *>(win_send(control, WIN_GETFONT, 0, 0)) : nullptr;
    return font ? win_font_pixel_size(font) : 0;
}

int end_code(int code)
{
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

// The file name and extension of a path of either separator.
std::string file_title(const std::string &path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

class BackDialog : public yvui::Dialog {
protected:
    using Dialog::Dialog;
    bool OnCommand(int id, int notification) override
    {
        if (id == bexolm::kBackEnd && notification == WIN_BN_CLICKED) {
            EndDialog(bexolm::kBackEnd);
            return true;
        }
        return false;
    }
};

} // namespace

class CValueDialog : public yvui::Dialog {
public:
    CValueDialog(const char *prompt, const char *text, int32_t hideCancel, win_window *parent)
        : Dialog(151, parent), prompt_(bexolm::text_of(prompt)), text_(bexolm::text_of(text)), hide_cancel_(hideCancel)
    {
    }
    const std::string &entry() const { return entry_; }

protected:
    bool OnInitDialog() override
    {
        SetDlgItemText(kText, prompt_);
        if (hide_cancel_)
            ShowItem(kCancel, false);
        return true;
    }
    void OnOK() override
    {
        entry_ = GetDlgItemText(kEdit);
        EndDialog(kOK);
    }

private:
    std::string prompt_, text_;   // the second text is kept, never shown
    int32_t hide_cancel_;
    std::string entry_;
};

class CNoticeDialog : public yvui::Dialog {
public:
    CNoticeDialog(const char *text, win_window *parent) : Dialog(149, parent), text_(bexolm::text_of(text)) {}

protected:
    bool OnInitDialog() override
    {
        int em = font_height(GetDlgItem(kText));
        if (!em)
            win_message_box(window(), "Error in accessing the font information", "", WIN_MB_OK);
        int cx = 0, cy = 0;
        TextExtent(text_, &cx, &cy);
        yvui::Rect area = ItemRect(kText);
        int feeds = int(std::count(text_.begin(), text_.end(), '\n'));
        int wraps = area.width > 0 ? cx / area.width : 0;
        int lines = feeds ? feeds + 1 + wraps : 2 + wraps;
        int d = em * lines - area.height;
        area.height += d;
        MoveItem(kText, area);
        ShowItem(kText, true);
        yvui::Rect window = WindowRect();
        window.height += d;
        MoveWindow(window);
        OffsetItem(kOK, d);
        SetDlgItemText(kText, text_);
        CenterWindow(nullptr);
        return true;
    }

private:
    std::string text_;
};

class CDisplayFileDialog : public BackDialog {
public:
    CDisplayFileDialog(const char *fileName, int32_t noCancel, int32_t back, win_window *parent)
        : BackDialog(156, parent), file_(bexolm::text_of(fileName)), no_cancel_(noCancel), back_(back)
    {
    }

protected:
    bool OnInitDialog() override
    {
        SetWindowText(file_title(file_));
        struct stat facts {};
        if (::stat(file_.c_str(), &facts) != 0) {
            std::string pattern = yvui::LoadResourceString(kMissingFile);
            std::vector<char> text(pattern.size() + file_.size() + 1);
            std::snprintf(text.data(), text.size(), pattern.find("%s") != std::string::npos ? pattern.c_str() : "%s",
                          file_.c_str());
            win_message_box(window(), text.data(), "", WIN_MB_OK);
            EndDialog(kCancel);
            return false;
        }
        // the entry refuses larger files; a file that grew since is cut, never read past the
        // bound the dialog was made for
        std::string content;
        if (FILE *file = std::fopen(file_.c_str(), "rb")) {
            char block[4096];
            size_t got;
            while (content.size() < size_t(kDisplayLimit - 1) &&
                   (got = std::fread(block, 1, std::min(sizeof block, size_t(kDisplayLimit - 1) - content.size()), file)) > 0)
                content.append(block, got);
            std::fclose(file);
        }
        SetDlgItemText(kText, content);
        if (no_cancel_)
            ShowItem(kCancel, false);
        if (!back_)
            ShowItem(bexolm::kBackEnd, false);
        return true;
    }

private:
    std::string file_;
    int32_t no_cancel_, back_;
};

class CFreeSpaceDialog : public yvui::Dialog {
public:
    CFreeSpaceDialog(const char *const *lines, int32_t count, win_window *parent) : Dialog(150, parent)
    {
        for (int32_t i = 0; lines && i < count; ++i)
            lines_.push_back(bexolm::text_of(lines[i]));
    }

protected:
    bool OnInitDialog() override
    {
        SetDlgItemText(kPrompt, yvui::LoadResourceString(kFreeSpacePrompt));
        win_window *list = GetDlgItem(kList);
        for (const std::string &line : lines_)
            win_send(list, WIN_LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(line.c_str()));
        SetDefID(kCancel);
        GotoDlgCtrl(kCancel);
        CenterWindow(yvui::MainWindow());
        return false;
    }

private:
    std::vector<std::string> lines_;
};

class CChooseDirectoryDialog : public BackDialog {
public:
    CChooseDirectoryDialog(const char *prompt, const char *title, const char *help, const char *initialDirectory,
                           int32_t noCancel, int32_t back, win_window *parent)
        : BackDialog(159, parent), prompt_(bexolm::text_of(prompt)), title_(bexolm::text_of(title)),
          help_(bexolm::text_of(help)), initial_(bexolm::text_of(initialDirectory)), no_cancel_(noCancel), back_(back)
    {
    }
    const std::string &result() const { return result_; }

protected:
    bool OnInitDialog() override
    {
        if (!title_.empty())
            SetWindowText(title_);
        SetDlgItemText(kPrompt, prompt_);
        if (help_.empty())
            ShowItem(bexolm::kHelpButton, false);
        if (!initial_.empty())
            SetDlgItemText(kEdit, initial_);
        yvui::Rect back = ItemRect(bexolm::kBackEnd), ok = ItemRect(kOK), cancel = ItemRect(kCancel);
        if (!back_) {
            ShowItem(bexolm::kBackEnd, false);
            MoveItem(kBrowse, back);
        }
        if (no_cancel_) {
            ShowItem(kCancel, false);
            MoveItem(kOK, cancel);
            if (!back_) {
                MoveItem(kBrowse, ok);
            } else {
                MoveItem(bexolm::kBackEnd, ok);
                MoveItem(kBrowse, back);
            }
        }
        return true;
    }
    void OnOK() override
    {
        result_ = GetDlgItemText(kEdit);
        EndDialog(kOK);
    }

private:
    bool OnCommand(int id, int notification) override
    {
        if (bexolm::HelpClicked(window(), id, notification, title_, help_))
            return true;
        if (id == kBrowse && notification == WIN_BN_CLICKED) {
            OnBrowse();
            return true;
        }
        return BackDialog::OnCommand(id, notification);
    }

    // Browsing starts from the initial directory, whatever the field holds now.
    void OnBrowse()
    {
        CDirectory browser(1, nullptr, nullptr, 2, nullptr, window(), prompt_.c_str(), title_.c_str(), help_.c_str(),
                           initial_.c_str(), no_cancel_, back_);
        if (browser.DoModal() == kOK)
            SetDlgItemText(kEdit, DirectoryOf(browser));
    }

    std::string prompt_, title_, help_, initial_;
    int32_t no_cancel_, back_;
    std::string result_;
};

// The form of several entries: rows of label, field (an edit field, masked when secure, or a
// drop-down list of fixed choices) made by code under the prompt, the description of the
// focused row below them and the buttons at the bottom.
class CMultipleTextDialog : public BackDialog {
public:
    CMultipleTextDialog(const char *prompt, const char *caption, const char *help, const yvdlmt *entries,
                        uint32_t count, int32_t noCancel, int32_t back, win_window *parent)
        : BackDialog(144, parent), prompt_(bexolm::text_of(prompt)), caption_(bexolm::text_of(caption)),
          help_(bexolm::text_of(help)), entries_(entries), count_(entries ? count : 0), no_cancel_(noCancel), back_(back)
    {
    }
    const std::vector<std::string> &results() const { return results_; }
    static int FieldId(uint32_t row) { return 1010 + int(row); }

protected:
    bool OnInitDialog() override
    {
        if (!caption_.empty())
            SetWindowText(caption_);
        win_window *dialog = window();
        auto *font = reinterpret_cast<win_font *>(win_send(dialog, WIN_GETFONT, 0, 0));
        int em = font ? win_font_pixel_size(font) : 0;
        if (!em)
            win_message_box(dialog, "Error in accessing the font information", "", WIN_MB_OK);
        const int m = 200, h = std::max(2 * em, 16);
        const int r = ItemRect(1048).x + ItemRect(1048).width;
        auto child = [&](const char *cls, const std::string &text, uint32_t style, int id, int x, int y, int w, int hh) {
            win_window *c = win_create(cls, text.c_str(), style | WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, x, y, w, hh, dialog);
            if (c) {
                win_set_dialog_item_id(c, id);
                if (font)
                    win_send(c, WIN_SETFONT, reinterpret_cast<uintptr_t>(font), 0);
            }
            return c;
        };
        int cx = 0, cy = 0;
        TextExtent(prompt_, &cx, &cy);
        int feeds = int(std::count(prompt_.begin(), prompt_.end(), '\n'));
        int prompt_height = em * (cx / std::max(1, 2 * m - r) + (feeds ? feeds + 1 : 3));
        child("static", prompt_, 0, 0xFFFF, r + 15, 15, 2 * m - 30 - (r + 15), prompt_height);
        int bottom = 15 + prompt_height;
        for (uint32_t i = 0; i < count_; ++i) {
            const yvdlmt &entry = entries_[i];
            int top = bottom + h;
            bottom = top + h;
            if (entry.label)
                child("static", entry.label, 0, 0xFFFF, r + 15, top, m - (r + 15), h);
            if (entry.choiceCount) {
                win_window *list = child("combobox", "", uint32_t(WIN_CBS_DROPDOWNLIST) | uint32_t(WIN_STYLE_TABSTOP), FieldId(i), m, top,
                                         m - 60, 5 * cy);
                for (uint16_t c = 0; list && entry.choices && c < entry.choiceCount; ++c)
                    win_send(list, WIN_CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(bexolm::text_of(entry.choices[c]).c_str()));
                if (list && entry.defaultText)
                    win_send(list, WIN_CB_SETCURSEL,
                             uintptr_t(win_send(list, WIN_CB_FINDSTRINGEXACT, uintptr_t(-1),
                                                reinterpret_cast<intptr_t>(entry.defaultText))), 0);
                bottom = top + cy;
            } else {
                child("edit", bexolm::text_of(entry.defaultText),
                      uint32_t(entry.secure ? WIN_ES_PASSWORD : WIN_ES_AUTOHSCROLL) | uint32_t(WIN_STYLE_TABSTOP) | uint32_t(WIN_STYLE_BORDER),
                      FieldId(i), m, top, m - 60, cy + 4);
            }
        }
        int description = 0;
        for (uint32_t i = 0; i < count_; ++i) {
            int w = 0, hh = 0;
            TextExtent(bexolm::text_of(entries_[i].prompt), &w, &hh);
            description = std::max(description, w / std::max(1, 2 * m - 60 - r) * hh);
        }
        int top = bottom + 15;
        description_ = child("static", count_ ? bexolm::text_of(entries_[0].prompt) : "", 0, 0xFFFF, r + 15, top,
                             2 * m - 60 - (r + 15), description + 15);
        int row = top + description + 15 + 15;
        int width = std::max(4 * em * 50 / 8, 2 * m);
        bool cancel = !no_cancel_;
        auto at = [&](int k) { return width / 32 + k * (width / 4); };
        child("button", yvui::LoadResourceString(57348), WIN_STYLE_TABSTOP, bexolm::kHelpButton, at(0), row, 75, 21);
        if (help_.empty())
            ShowItem(bexolm::kHelpButton, false);
        int k = 1;
        if (back_)
            child("button", yvui::LoadResourceString(57349), WIN_STYLE_TABSTOP, bexolm::kBackEnd, at(k++), row, 75, 21);
        // with Back and Cancel both shown the four buttons share the width in quarters
        if (back_ && cancel)
            k = 2;
        else if (back_ || cancel)
            k = 2;
        child("button", yvui::LoadResourceString(57346), WIN_STYLE_TABSTOP, kOK, at(k), row, 75, 21);
        SetDefID(kOK);
        if (cancel)
            child("button", yvui::LoadResourceString(57347), WIN_STYLE_TABSTOP, kCancel, at(std::min(k + 1, 3)), row, 75, 21);
        yvui::Rect window_rect = WindowRect();
        window_rect.x = window_rect.y = 0;
        window_rect.width = width;
        window_rect.height = top + description + 15 + 75;
        MoveWindow(window_rect);
        CenterWindow(nullptr);
        return true;
    }

    bool OnCommand(int id, int notification) override
    {
        if (bexolm::HelpClicked(window(), id, notification, caption_, help_))
            return true;
        if (id >= 1010 && id < 1010 + int(count_) && (notification == 0x0100 /* focus */)) {
            if (description_)
                win_set_text(description_, bexolm::text_of(entries_[id - 1010].prompt).c_str());
            return true;
        }
        return BackDialog::OnCommand(id, notification);
    }

    void OnOK() override
    {
        results_.clear();
        for (uint32_t i = 0; i < count_; ++i) {
            if (!entries_[i].choiceCount) {
                results_.push_back(GetDlgItemText(FieldId(i)));
                continue;
            }
            win_window *list = GetDlgItem(FieldId(i));
            intptr_t at = list ? win_send(list, WIN_CB_GETCURSEL, 0, 0) : intptr_t(WIN_CB_ERR);
            intptr_t length = at == WIN_CB_ERR ? 0 : win_send(list, WIN_CB_GETLBTEXTLEN, uintptr_t(at), 0);
            std::string text(size_t(std::max<intptr_t>(length, 0)) + 1, '\0');
            if (length > 0)
                win_send(list, WIN_CB_GETLBTEXT, uintptr_t(at), reinterpret_cast<intptr_t>(text.data()));
            text.resize(std::strlen(text.c_str()));
            results_.push_back(text);
        }
        EndDialog(kOK);
    }

private:
    std::string prompt_, caption_, help_;
    const yvdlmt *entries_;
    uint32_t count_;
    int32_t no_cancel_, back_;
    win_window *description_ = nullptr;
    std::vector<std::string> results_;
};

// The picture window: sized to its picture, centred near the top of the screen.
class CPictureDialog : public yvui::Dialog {
public:
    CPictureDialog(const char *file, win_window *parent) : Dialog(142, parent), file_(bexolm::text_of(file)) {}

protected:
    bool OnInitDialog() override
    {
        int screen = win_system_metric(WIN_METRIC_SCREEN_WIDTH);
        int top = 2 * (win_system_metric(WIN_METRIC_CAPTION) + win_system_metric(WIN_METRIC_BORDER));
        int frame_x = win_system_metric(kDialogFrameMetric), frame_y = win_system_metric(kDialogFrameMetric + 1);
        yvui::Rect picture = ItemRect(kPicture);
        if (win_window *view = GetDlgItem(kPicture)) {
            win_dc *dc = win_get_dc(view);
            dib_.ProcessGenericFile(file_.c_str(), picture, dc);
            win_release_dc(view, dc);
        }
        MoveItem(kPicture, picture);
        yvui::Rect window_rect;
        window_rect.y = top;
        window_rect.height = picture.height + 2 * frame_y;
        window_rect.x = (screen - picture.width) / 2;
        window_rect.width = picture.width + 2 * frame_x;
        MoveWindow(window_rect);
        ShowItem(kPicture, true);
        win_show(window(), WIN_SW_SHOWNORMAL);
        if (win_window *view = GetDlgItem(kPicture)) {
            win_dc *dc = win_get_dc(view);
            dib_.Display(dc, 0, 0);
            win_release_dc(view, dc);
        }
        return true;
    }

private:
    std::string file_;
    CDib dib_;
};

extern "C" {

int32_t yvdlgvl(void *, const char *prompt, const char *text, int32_t hideCancel, char **result)
{
    CValueDialog dialog(prompt, text, hideCancel, yvui::MainWindow());
    switch (dialog.DoModal()) {
    case kOK:
        if (result)
            *result = dialog.entry().empty() ? nullptr : bexolm::copy_text(dialog.entry());
        return 0;
    case kCancel:
        return 1;
    default:
        return 8;
    }
}

int32_t yvdlgnf(void *, const char *text)
{
    CNoticeDialog dialog(text, yvui::MainWindow());
    dialog.DoModal();
    return 0;
}

int32_t yvdlgdz(int32_t size)
{
    return size < kDisplayLimit ? 1 : 0;
}

int32_t yvdlgdf(void *, const char *fileName, int32_t noCancel, int32_t back)
{
    CDisplayFileDialog dialog(fileName, noCancel, back, yvui::MainWindow());
    return end_code(dialog.DoModal());
}

int32_t yvdlgfs(void *, const char *const *lines, int32_t count, int32_t *proceed)
{
    CFreeSpaceDialog dialog(lines, int32_t(uint16_t(count)), yvui::MainWindow());
    switch (dialog.DoModal()) {
    case kOK:
        if (proceed)
            *proceed = 1;
        return 0;
    case kCancel:
        if (proceed)
            *proceed = 0;
        return 1;
    default:
        return 8;
    }
}

int32_t yvdlgcd(void *, const char *prompt, const char *caption, const char *help, const char *initialDirectory,
                int32_t noCancel, int32_t back, char **result)
{
    CChooseDirectoryDialog dialog(prompt, caption, help, initialDirectory, noCancel, back, yvui::MainWindow());
    if (result)
        *result = nullptr;
    switch (dialog.DoModal()) {
    case kOK: {
        char *copy = bexolm::copy_text(dialog.result());
        if (!copy)
            return 8;
        if (result)
            *result = copy;
        else
            std::free(copy);
        return 0;
    }
    case kCancel:
        return 1;
    case bexolm::kBackEnd:
        return 2;
    default:
        return 8;
    }
}

int32_t yvdlgmt(void *, const char *prompt, const char *caption, const char *help, const yvdlmt *entries,
                uint32_t count, int32_t noCancel, int32_t back, char ***result)
{
    count = std::min<uint32_t>(uint16_t(count), kMostRows);
    CMultipleTextDialog dialog(prompt, caption, help, entries, count, noCancel, back, yvui::MainWindow());
    int code = dialog.DoModal();
    if (code == kCancel || code == bexolm::kBackEnd)
        return end_code(code);
    auto **texts = static_cast<char **>(std::calloc(std::max<uint32_t>(count, 1), sizeof(char *)));
    if (code == kOK && texts)
        for (uint32_t i = 0; i < count && i < dialog.results().size(); ++i)
            texts[i] = bexolm::copy_text(dialog.results()[i]);
    if (result)
        *result = texts;
    else
        std::free(texts);
    return end_code(code);
}

int32_t yvdlggr(void *context, const char *file)
{
    auto *dialogs = static_cast<bexolm::DialogContext *>(context);
    if (!dialogs || !dialogs->state)
        return 8;
    auto *open = static_cast<CPictureDialog *>(dialogs->state->picture);
    if (!file) {
        if (!open)
            return 8;
        open->DestroyWindow();
        delete open;
        dialogs->state->picture = nullptr;
        return 0;
    }
    if (open) {
        open->DestroyWindow();
        delete open;
        dialogs->state->picture = nullptr;
    }
    auto *picture = new CPictureDialog(file, yvui::MainWindow());
    dialogs->state->picture = picture;
    if (!picture->Create()) {
        delete picture;
        dialogs->state->picture = nullptr;
        return 0;
    }
    return 1;
}

} // extern "C"
