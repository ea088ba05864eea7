// The help dialog and the rule every Help button follows: a help text that names a help file
// goes to the system help viewer, any other is shown beside the built-in topics, the caller's
// topic first.

#include "bexolm_internal.h"

#include "win_controls.h"
#include "win_dialogs.h"

#include <cctype>

namespace {

constexpr int kText = 1010, kTopics = 1003, kAbout = 1002;
// The string under this id is the mark that ShowHelp looks for in a help text.
constexpr int kHelpFileMarker = 57610;
// Titles and texts are parallel runs of strings: topic 2 has its title at 32804 and its text at
// 32783.
constexpr int kFirstTitle = 32802, kFirstText = 32781;

// Line feeds as the text pane shows separate lines.
std::string with_returns(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Adds a return just where one is missing, so "a\nb\r\nc" becomes "a\r\nb\r\nc" and
        // existing pairs are not doubled.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// An empty prefix matches any text, so OnInitDialog deals with an empty title before it searches.
// The casts to unsigned char are needed because tolower is undefined for negative char values.
bool starts_with_ignoring_case(const std::string &text, const std::string &prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace

CHelpDialog::CHelpDialog(win_window *parent) : Dialog(133, parent) {}

CHelpDialog::CHelpDialog(const char *title, const char *text, win_window *parent)
    : Dialog(133, parent), title_(bexolm::text_of(title)), text_(bexolm::text_of(text))
{
}

std::string CHelpDialog::GetResourceString(int id)
{
    return yvui::LoadResourceString(id);
}

bool CHelpDialog::OnInitDialog()
{
    SetItemIcon(1015, 149);
    win_window *list = GetDlgItem(kTopics);
    if (!list)
        return true;
    for (int i = 0; i < TEXT_COUNT; ++i)
        win_send(list, WIN_LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(GetResourceString(kFirstTitle + i).c_str()));
    // Set before the closing call to OnSelchangeList1, which uses it to turn a row into a topic.
    inserted_ = false;
    if (title_.empty()) {
        win_send(list, WIN_LB_SETCURSEL, 0, 0);
    } else if (!text_.empty()) {
        win_send(list, WIN_LB_INSERTSTRING, 0, reinterpret_cast<intptr_t>(title_.c_str()));
        win_send(list, WIN_LB_SETCURSEL, 0, 0);
        inserted_ = true;
    } else {
        // A topic without its own text names a built-in topic by the start of its title.
        int found = -1;
        // The first match wins, since the loop ends as soon as found is no longer negative.
        for (int i = 0; i < TEXT_COUNT && found < 0; ++i)
            if (starts_with_ignoring_case(GetResourceString(kFirstTitle + i), title_))
                found = i;
        if (found >= 0) {
            win_send(list, WIN_LB_SETTOPINDEX, uintptr_t(found), 0);
            win_send(list, WIN_LB_SETCURSEL, uintptr_t(found), 0);
        } else {
            win_send(list, WIN_LB_INSERTSTRING, 0, reinterpret_cast<intptr_t>(title_.c_str()));
            // The unknown title is listed on top but left unselected, so the call below returns
            // early and leaves the text pane alone.
            win_send(list, WIN_LB_SETCURSEL, uintptr_t(-1), 0);
            inserted_ = true;
        }
    }
    // A Windows list box sends no selection notice when its selection is set by message, so the
    // pane is filled here.
    OnSelchangeList1();
    return true;
}

void CHelpDialog::OnSelchangeList1()
{
    win_window *list = GetDlgItem(kTopics);
    intptr_t selected = list ? win_send(list, WIN_LB_GETCURSEL, 0, 0) : intptr_t(WIN_LB_ERR);
    if (selected < 0)
        return;
    std::string text;
    // An inserted title takes row 0 and pushes the built-in topics down by one: row 3 then shows
    // string 32783, and without the insertion 32784.
    if (selected == 0 && inserted_)
        text = text_;
    else
        text = GetResourceString(kFirstText + int(selected) - (inserted_ ? 1 : 0));
    SetDlgItemText(kText, with_returns(text));
}

bool CHelpDialog::OnCommand(int id, int notification)
{
    if (id == kTopics && notification == WIN_LBN_SELCHANGE) {
        OnSelchangeList1();
        return true;
    }
    if (id == kAbout && notification == WIN_BN_CLICKED) {
        CInstallAbout about(nullptr);
        about.DoModal();
        return true;
    }
    return false;
}

int DoHelpModal(void *, const char *title, const char *text, win_window *parent)
{
    CHelpDialog dialog(title, text, parent);
    return dialog.DoModal();
}

namespace bexolm {

// With the marker anywhere in it, the whole help text is passed to the system viewer as the file
// name. Otherwise the modal help dialog runs, and this returns when it closes.
void ShowHelp(win_window *dialog, const std::string &topic, const std::string &help)
{
    std::string marker = yvui::LoadResourceString(kHelpFileMarker);
    // The empty check matters because find reports an empty string at position 0, which would send
    // every help text to the viewer.
    if (!marker.empty() && help.find(marker) != std::string::npos) {
        win_help(dialog, help.c_str(), WIN_HELP_CONTENTS, 0);
        return;
    }
    DoHelpModal(nullptr, topic.c_str(), help.c_str(), dialog);
}

// Returns true once help has been shown for a click on the Help button; for other notices it does
// nothing and returns false, so a caller can go on to handle them.
bool HelpClicked(win_window *dialog, int id, int notification, const std::string &topic, const std::string &help)
{
    if (id != kHelpButton || notification != WIN_BN_CLICKED)
        return false;
    ShowHelp(dialog, topic, help);
    return true;
}

} // namespace bexolm
