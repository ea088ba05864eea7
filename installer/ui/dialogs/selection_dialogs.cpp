// The single and multiple selection dialogs: up to five choices as radio buttons or check
// boxes, more (or on request) in a list; the button row takes the place of the first choice
// button left empty, and the dialog widens to its widest choice.

#include "bexolm_internal.h"

#include "win_controls.h"
#include "win_font.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kOK = WIN_IDOK, kCancel = WIN_IDCANCEL, kPrompt = 1009, kList = 1003, kFirstRadio = 1018,
              kFirstCheck = 1026, kButtons = 5;

int font_height(win_window *control)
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

} // namespace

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

extern "C" {

int32_t yvdlgss(void *, const char *prompt, const char *title, const char *help, const char *const *items,
                int32_t count, int32_t selection, int32_t noCancel, int32_t forceList, int32_t back, int16_t *choice)
{
    CSingleSelectionDialog dialog(prompt, items, count, selection, title, help, forceList, back, noCancel,
                                  yvui::MainWindow());
    int code = dialog.DoModal();
    switch (code) {
    case kOK:
        if (choice)
            *choice = int16_t(dialog.chosen());
        return 0;
    case kCancel:
        return 1;
    case bexolm::kBackEnd:
        return 2;
    default:
        return code;
    }
}

int32_t yvdlgms(void *, const char *prompt, const char *title, const char *help, yvdlts *entries, int32_t count,
                int32_t noCancel, int32_t forceList, int32_t back)
{
    CMultipleSelectionDialog dialog(prompt, entries, int32_t(uint16_t(count)), title, help, forceList, back,
                                    noCancel, yvui::MainWindow());
    int code = dialog.DoModal();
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

} // extern "C"
