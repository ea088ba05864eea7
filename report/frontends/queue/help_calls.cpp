// The queue manager's help: the contents, a control's topic and the context-menu help of a
// dialog, each through the platform's help engine with the help file chosen at start-up;
// message 61703 when the engine cannot be started.
#include "queue_core.h"
#include "win.h"
#include "win_dialogs.h"

namespace {

enum { kHelpContextMenu = 10, kHelpFinder = 11, kHelpWmHelp = 12 };

bool call_help(win_window *window, uint32_t command, uintptr_t data)
{
    const std::string file = ChooseHelpFile() + ".hlp";
    if (win_help(window, file.c_str(), command, data))
        return true;
    win_message_box(window, QueueText(61703).c_str(), "Queue Manager", 0x10);
    return false;
}

}  // namespace

void ShowHelpContextMenu(win_window *window, const queue_help_pair *table)
{
    call_help(window, kHelpContextMenu, reinterpret_cast<uintptr_t>(table));
}

void ShowHelpFinder(win_window *window)
{
    call_help(window, kHelpFinder, 0);
}

bool ShowHelpForControl(win_window *dialog, win_window *control, const queue_help_pair *table)
{
    // only the dialog itself or a window inside it
    bool inside = control == dialog;
    for (win_window *w = control; !inside && w; w = win_parent(w))
        inside = w == dialog;
    if (!inside || !dialog)
        return false;
    call_help(control, kHelpWmHelp, reinterpret_cast<uintptr_t>(table));
    return true;
}
