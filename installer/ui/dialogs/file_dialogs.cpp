// The small dialogs around files and values: the one-line value prompt, the notice, the
// display of a text file, the free-space question, the directory entry, the multiple-text form
// and the modeless picture window.

#include "bexolm_dialogs.h"

using namespace bexolm::files;

extern "C" {

// Returns 0 for OK, 1 for Cancel and 8 for any other end. An empty entry comes back as a null
// result with code 0, and after Cancel the result is not written at all. The text is a malloc copy
// the caller must release, which yvdlgfm does.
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
    // The limit itself is already too large: a size equal to kDisplayLimit gives 0.
    return size < kDisplayLimit ? 1 : 0;
}

int32_t yvdlgdf(void *, const char *fileName, int32_t noCancel, int32_t back)
{
    CDisplayFileDialog dialog(fileName, noCancel, back, yvui::MainWindow());
    return end_code(dialog.DoModal());
}

int32_t yvdlgfs(void *, const char *const *lines, int32_t count, int32_t *proceed)
{
    // Just the low 16 bits of the count are used, so 65537 becomes 1.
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
    // Cleared before the dialog runs, so Cancel, Back and failure all leave the caller a null
    // result.
    if (result)
        *result = nullptr;
    switch (dialog.DoModal()) {
    case kOK: {
        char *copy = bexolm::copy_text(dialog.result());
        // A failed copy ends as 8, so code 0 with a result pointer means there is a directory to
        // read and free.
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
    // The count is cut to 16 bits before the limit applies: 65537 becomes 1, while 65535 is held
    // to kMostRows.
    count = std::min<uint32_t>(uint16_t(count), kMostRows);
    CMultipleTextDialog dialog(prompt, caption, help, entries, count, noCancel, back, yvui::MainWindow());
    int code = dialog.DoModal();
    if (code == kCancel || code == bexolm::kBackEnd)
        return end_code(code);
    // At least one slot is asked for, so a count of zero still yields an array. calloc leaves null
    // each slot that gets no text, whether the dialog gave fewer results or ended with a code
    // other than OK.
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

// Keeps at most one picture window, owned by the context's state. A null file closes it, giving 0,
// or 8 when none is open; a file name replaces it, giving 1 once the new window is created and 0
// if that fails.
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
        // Without this reset the next call would destroy and delete the same object again.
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
