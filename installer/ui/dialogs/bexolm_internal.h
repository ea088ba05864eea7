// What bexolm's sources share: the dialog context behind the callers' untyped pointer, its
// state record of modeless dialogs, and small helpers.
#pragma once

#include <cstring>
#include <string>

#include "bexolm.h"
#include "bexolm_classes.h"

class CProgressDialog;

namespace bexolm {

// The end code of every Back button; the flat interface reports it as 2.
constexpr int kBackEnd = 1001;
constexpr int kHelpButton = 1000;

struct DialogState {
    void *picture = nullptr;
    CProgressDialog *progress = nullptr;
    yvui::WaitCursor *wait_cursor = nullptr;   // an application's, never made here
};

struct DialogContext {
    win_window *main_window = nullptr;
    yvuiabdlg *about = nullptr;
    DialogState *state = nullptr;
};

// The name of the resource file last loaded ("" before any).
const std::string &ResourceLibraryName();
// A copy the caller frees with yvdlgfm; null when it cannot be allocated.
char *copy_text(const std::string &text);

// The Help button of every dialog: a help text that names a help file (it holds string 57610)
// opens the system help viewer on it, any other is shown by the help dialog under the topic.
void ShowHelp(win_window *dialog, const std::string &topic, const std::string &help);
// For a dialog's command handler: true when the command was a click on Help, which is then
// answered.
bool HelpClicked(win_window *dialog, int id, int notification, const std::string &topic, const std::string &help);

inline std::string text_of(const char *text)
{
    return text ? text : "";
}

} // namespace bexolm
