// The single and multiple selection dialogs: up to five choices as radio buttons or check
// boxes, more (or on request) in a list; the button row takes the place of the first choice
// button left empty, and the dialog widens to its widest choice.

#include "bexolm_dialogs.h"

using namespace bexolm::selection;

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
