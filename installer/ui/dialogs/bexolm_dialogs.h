// The dialog classes behind the flat calls of the value prompt, the notice, the display of a
// text file, the free-space question, the directory entry, the multiple-text form, the picture
// window and the two selections. They are not exported; they are declared here so that the
// library's own checks can run them on a display like the exported ones.
#pragma once

#include "bexolm_internal.h"

#include "win_controls.h"
#include "win_dc.h"
#include "win_dialog_manager.h"
#include "win_dialogs.h"
#include "win_font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace bexolm::files {

constexpr int kOK = WIN_IDOK, kCancel = WIN_IDCANCEL, kPrompt = 1009, kEdit = 1010, kText = 1005, kList = 1003,
              kBrowse = 1046, kPicture = 5000;
// The largest file the display dialog shows: the size its entry allows, less one.
constexpr long kDisplayLimit = 0x8000;
constexpr int kMissingFile = 57354, kFreeSpacePrompt = 57614;
constexpr int kDialogFrameMetric = 7;
// The multiple-text form shows at most this many rows.
constexpr uint32_t kMostRows = 200;

inline int font_height(win_window *control)
{
    auto *font = control ? reinterpret_cast<win_font *>(win_send(control, WIN_GETFONT, 0, 0)) : nullptr;
    return font ? win_font_pixel_size(font) : 0;
}

inline int end_code(int code)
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
inline std::string file_title(const std::string &path)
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

private:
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
        // the template's font, which the dialog window itself does not answer WIN_GETFONT with
        auto *font = win_dialog_font(dialog);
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

// The picture window: sized to its picture, centred near the top of the screen. Its picture
// control paints the picture itself whenever it is painted.
class CPictureDialog : public yvui::Dialog {
public:
    CPictureDialog(const char *file, win_window *parent) : Dialog(142, parent), file_(bexolm::text_of(file)) {}
    const CDib &picture() const { return dib_; }

protected:
    bool OnInitDialog() override
    {
        int screen = win_system_metric(WIN_METRIC_SCREEN_WIDTH);
        int top = 2 * (win_system_metric(WIN_METRIC_CAPTION) + win_system_metric(WIN_METRIC_BORDER));
        int frame_x = win_system_metric(kDialogFrameMetric), frame_y = win_system_metric(kDialogFrameMetric + 1);
        // A bitmap gives the picture its own size; a metafile, which has none in pixels, fills
        // the window's size from its template.
        yvui::Rect own = WindowRect();
        yvui::Rect picture{0, 0, own.width, own.height};
        if (win_window *view = GetDlgItem(kPicture)) {
            win_dc *dc = win_get_dc(view);
            dib_.ProcessGenericFile(file_.c_str(), picture, dc);
            win_release_dc(view, dc);
            win_set_prop(view, kPictureProperty, &dib_);
            static_procedure_ = win_set_proc(view, &CPictureDialog::PaintPicture);
        }
        picture.x = picture.y = 0;
        MoveItem(kPicture, picture);
        yvui::Rect window_rect;
        window_rect.y = top;
        window_rect.height = picture.height + 2 * frame_y;
        window_rect.x = (screen - picture.width) / 2;
        window_rect.width = picture.width + 2 * frame_x;
        MoveWindow(window_rect);
        ShowItem(kPicture, true);
        win_show(window(), WIN_SW_SHOWNORMAL);
        return true;
    }

private:
    static constexpr const char *kPictureProperty = "bexolm.picture";
    // The picture control's paint: the picture at its top-left; everything else goes on to the
    // static control's own procedure.
    static intptr_t PaintPicture(win_window *view, uint32_t message, uintptr_t wparam, intptr_t lparam)
    {
        if (message != WIN_PAINT || !static_procedure_)
            return static_procedure_ ? static_procedure_(view, message, wparam, lparam) : 0;
        win_paint paint{};
        win_dc *dc = win_begin_paint(view, &paint);
        if (!dc)
            return 0;
        if (auto *dib = static_cast<CDib *>(win_get_prop(view, kPictureProperty)))
            dib->Display(dc, 0, 0);
        win_end_paint(view, &paint);
        return 0;
    }

    std::string file_;
    CDib dib_;
    static inline win_proc static_procedure_ = nullptr;
};

} // namespace bexolm::files

using bexolm::files::CValueDialog;
using bexolm::files::CNoticeDialog;
using bexolm::files::CDisplayFileDialog;
using bexolm::files::CFreeSpaceDialog;
using bexolm::files::CChooseDirectoryDialog;
using bexolm::files::CMultipleTextDialog;
using bexolm::files::CPictureDialog;

namespace bexolm::selection {

constexpr int kOK = WIN_IDOK, kCancel = WIN_IDCANCEL, kPrompt = 1009, kList = 1003, kFirstRadio = 1018,
              kFirstCheck = 1026, kButtons = 5;

inline int font_height(win_window *control)
{
    auto *font = control ? reinterpret_cast<win_font *>(win_send(control, WIN_GETFONT, 0, 0)) : nullptr;
    return font ? win_font_pixel_size(font) : 0;
}

// What both selection dialogs share: the width and height they take from their texts and the
// place of their button row.
class SelectionFrame : public yvui::Dialog {
protected:
    SelectionFrame(int template_id, int first_button, win_window *parent) : Dialog(template_id, parent), first_(first_button) {}

    // Widens the prompt, the list and the choice buttons to the widest choice; OK, Cancel and
    // Back follow to the right, Help stays.
    void SetNewWidth(const std::vector<std::string> &texts)
    {
        int widest = 0;
        for (const std::string &text : texts) {
            int cx = 0, cy = 0;
            TextExtent(text, &cx, &cy);
            widest = std::max(widest, cx);
        }
        int d = widest - ItemRect(first_).width;
        if (d <= 0)
            return;
        std::vector<int> wide = {kPrompt, kList};
        for (int i = 0; i < kButtons; ++i)
            wide.push_back(first_ + i);
        for (int id : wide) {
            yvui::Rect rect = ItemRect(id);
            rect.width += d;
            MoveItem(id, rect);
        }
        for (int id : {kOK, kCancel, bexolm::kBackEnd}) {
            yvui::Rect rect = ItemRect(id);
            rect.x += d;
            MoveItem(id, rect);
        }
        yvui::Rect window = WindowRect();
        window.width += d;
        MoveWindow(window);
    }

    // The prompt grows to its lines; dy is what it grew by.
    int GrowPrompt(int lines, int em)
    {
        yvui::Rect area = ItemRect(kPrompt);
        int dy = em * lines - area.height;
        area.height += dy;
        MoveItem(kPrompt, area);
        return dy;
    }

    void MoveChildren(int dy, int count, bool list)
    {
        OffsetItem(kList, dy);
        for (int i = 0; i < kButtons; ++i)
            OffsetItem(first_ + i, dy);
        int row = dy;
        if (count < kButtons && !list)
            row = ItemRect(first_ + count).y - ItemRect(kOK).y;
        for (int id : {kOK, kCancel, bexolm::kHelpButton, bexolm::kBackEnd})
            OffsetItem(id, row);
        yvui::Rect window = WindowRect();
        window.height += row;
        MoveWindow(window);
    }

    bool OnCommand(int id, int notification) override
    {
        if (notification != WIN_BN_CLICKED)
            return false;
        if (id == bexolm::kBackEnd) {
            EndDialog(bexolm::kBackEnd);
            return true;
        }
        return false;
    }

    int first_;
};


class CSingleSelectionDialog : public SelectionFrame {
public:
    CSingleSelectionDialog(const char *prompt, const char *const *items, int32_t count, int32_t selection,
                           const char *title, const char *help, int32_t forceList, int32_t back, int32_t noCancel,
                           win_window *parent)
        : SelectionFrame(138, kFirstRadio, parent), prompt_(bexolm::text_of(prompt)), title_(bexolm::text_of(title)),
          help_(bexolm::text_of(help)), force_list_(forceList), back_(back), no_cancel_(noCancel),
          radio_index_(selection), list_index_(selection)
    {
        for (int32_t i = 0; items && i < count; ++i)
            items_.push_back(bexolm::text_of(items[i]));
    }
    // After OK: the index in the list or of the radio button, -1 for none.
    int chosen() const { return list_mode() ? list_index_ : radio_index_; }

protected:
    bool list_mode() const { return items_.size() > size_t(kButtons) || force_list_; }

    bool OnInitDialog() override
    {
        SetNewWidth(items_);
        int em = font_height(GetDlgItem(kPrompt));
        int dy = 0;
        if (!em) {
            win_message_box(window(), "Error in accessing the font information", "", WIN_MB_OK);
        } else {
            int cx = 0, cy = 0;
            TextExtent(prompt_, &cx, &cy);
            int width = ItemRect(kPrompt).width;
            int feeds = int(std::count(prompt_.begin(), prompt_.end(), '\n'));
            int lines = feeds ? feeds + 1 : 3;
            dy = GrowPrompt((width > 0 ? cx / width : 0) + lines, em);
        }
        MoveChildren(dy, int(items_.size()), list_mode());
        if (list_mode()) {
            win_window *list = GetDlgItem(kList);
            ShowItem(kList, true);
            for (const std::string &item : items_)
                win_send(list, WIN_LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item.c_str()));
            win_send(list, WIN_LB_SETCURSEL, uintptr_t(list_index_), 0);
            radio_index_ = -1;
        } else {
            for (size_t i = 0; i < items_.size(); ++i) {
                ShowItem(kFirstRadio + int(i), true);
                SetDlgItemText(kFirstRadio + int(i), items_[i]);
                win_send(GetDlgItem(kFirstRadio + int(i)), WIN_BM_SETCHECK, int(i) == radio_index_, 0);
            }
            list_index_ = -1;
        }
        if (!title_.empty())
            SetWindowText(title_);
        SetDlgItemText(kPrompt, prompt_);
        ShowItem(bexolm::kBackEnd, back_ != 0);
        if (no_cancel_)
            ShowItem(kCancel, false);
        if (help_.empty())
            ShowItem(bexolm::kHelpButton, false);
        return true;
    }

    bool OnCommand(int id, int notification) override
    {
        if (bexolm::HelpClicked(window(), id, notification, title_, help_))
            return true;
        if (id == kList && notification == WIN_LBN_DBLCLK) {
            OnOK();
            return true;
        }
        if (notification == WIN_BN_CLICKED && id >= kFirstRadio && id < kFirstRadio + kButtons) {
            // the radio group keeps one button checked, the one clicked last
            for (int i = 0; i < kButtons; ++i)
                win_send(GetDlgItem(kFirstRadio + i), WIN_BM_SETCHECK, kFirstRadio + i == id, 0);
            return true;
        }
        return SelectionFrame::OnCommand(id, notification);
    }

    void OnOK() override
    {
        if (list_mode()) {
            list_index_ = int(win_send(GetDlgItem(kList), WIN_LB_GETCURSEL, 0, 0));
        } else {
            radio_index_ = -1;
            for (int i = 0; i < int(items_.size()); ++i)
                if (win_send(GetDlgItem(kFirstRadio + i), WIN_BM_GETCHECK, 0, 0))
                    radio_index_ = i;
        }
        EndDialog(kOK);
    }

private:
    std::string prompt_;
    std::vector<std::string> items_;
    std::string title_, help_;
    int32_t force_list_, back_, no_cancel_;
    int radio_index_, list_index_;
};

class CMultipleSelectionDialog : public SelectionFrame {
public:
    CMultipleSelectionDialog(const char *prompt, yvdlts *entries, int32_t count, const char *title, const char *help,
                             int32_t forceList, int32_t back, int32_t noCancel, win_window *parent)
        : SelectionFrame(139, kFirstCheck, parent), prompt_(bexolm::text_of(prompt)), entries_(entries),
          count_(entries ? count : 0), title_(bexolm::text_of(title)), help_(bexolm::text_of(help)),
          force_list_(forceList), back_(back), no_cancel_(noCancel), list_mode_(count_ > kButtons || forceList)
    {
    }

protected:
    bool OnInitDialog() override
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < count_; ++i)
            texts.push_back(bexolm::text_of(entries_[i].text));
        SetNewWidth(texts);
        int em = font_height(GetDlgItem(kPrompt));
        int dy = 0;
        int width = ItemRect(kPrompt).width, characters = width / 5;
        if (em && characters) {
            // every line-feed segment takes its wrapped rows; the prompt never shrinks
            int rows = 1;
            size_t start = 0;
            for (;;) {
                size_t end = prompt_.find('\n', start);
                if (end == std::string::npos)
                    break;
                rows += int(end - start) / characters + 1;
                start = end + 1;
            }
            int lines = std::max(rows, std::abs(ItemRect(kPrompt).height / em));
            dy = GrowPrompt(lines, em);
        }
        MoveChildren(dy, count_, list_mode_);
        if (!list_mode_) {
            for (int32_t i = 0; i < count_; ++i) {
                ShowItem(kFirstCheck + i, true);
                SetDlgItemText(kFirstCheck + i, texts[size_t(i)]);
                win_send(GetDlgItem(kFirstCheck + i), WIN_BM_SETCHECK, entries_[i].selected != 0, 0);
            }
        } else {
            win_window *list = GetDlgItem(kList);
            for (const std::string &text : texts)
                win_send(list, WIN_LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
            for (int32_t i = 0; i < count_; ++i)
                if (entries_[i].selected)
                    win_send(list, WIN_LB_SETSEL, 1, i);
            ShowItem(kList, true);
        }
        SetWindowText(title_);
        SetDlgItemText(kPrompt, prompt_);
        ShowItem(bexolm::kBackEnd, back_ != 0);
        if (no_cancel_)
            ShowItem(kCancel, false);
        if (help_.empty())
            ShowItem(bexolm::kHelpButton, false);
        return true;
    }

    bool OnCommand(int id, int notification) override
    {
        if (bexolm::HelpClicked(window(), id, notification, title_, help_))
            return true;
        if (notification == WIN_BN_CLICKED && id >= kFirstCheck && id < kFirstCheck + kButtons) {
            win_window *box = GetDlgItem(id);
            win_send(box, WIN_BM_SETCHECK, !win_send(box, WIN_BM_GETCHECK, 0, 0), 0);
            return true;
        }
        return SelectionFrame::OnCommand(id, notification);
    }

    void OnOK() override
    {
        for (int32_t i = 0; i < count_; ++i) {
            intptr_t on = list_mode_ ? win_send(GetDlgItem(kList), WIN_LB_GETSEL, uintptr_t(i), 0)
                                     : win_send(GetDlgItem(kFirstCheck + i), WIN_BM_GETCHECK, 0, 0);
            entries_[i].chosen = on > 0 ? 1 : 0;
        }
        EndDialog(kOK);
    }

private:
    std::string prompt_;
    yvdlts *entries_;
    int32_t count_;
    std::string title_, help_;
    int32_t force_list_, back_, no_cancel_;
    bool list_mode_;
};

} // namespace bexolm::selection

using bexolm::selection::CSingleSelectionDialog;
using bexolm::selection::CMultipleSelectionDialog;
