// What the whole dialog library shares: the dialog context, the per-language resource file,
// the message pump, the screen queries, the two confirmation calls and the freeing of what a
// call handed back.

#include "bexolm_internal.h"

#include "win_controls.h"
#include "win_dc.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

// The loaded resource file and the name of the last one loaded, one per process.
std::unique_ptr<yvui::ResourceFile> g_resources;
std::string g_resource_name;

// The resource folder: the setting when given, else the folder that holds this library.
std::string resource_folder()
{
    if (const char *folder = std::getenv("QUENDAL_INSTALLER_RESOURCES"); folder && *folder)
        return folder;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&LoadBexolmRes), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? "." : path.substr(0, slash);
    }
    return ".";
}

// The pump's own timer only bounds how long it keeps dispatching; it does nothing itself.
intptr_t pump_timer(win_window *, uint32_t, uintptr_t, uint32_t)
{
    return 0;
}

} // namespace

namespace bexolm {

const std::string &ResourceLibraryName()
{
    return g_resource_name;
}

char *copy_text(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace bexolm

extern "C" {

void *yvdlggc(void *)
{
    auto *context = new (std::nothrow) bexolm::DialogContext;
    if (!context)
        return nullptr;
    context->about = new (std::nothrow) yvuiabdlg{};
    context->state = new (std::nothrow) bexolm::DialogState;
    if (!context->about || !context->state) {
        yvdlgdc(context);
        return nullptr;
    }
    context->main_window = yvui::MainWindow();
    return context;
}

void yvdlgdc(void *context)
{
    auto *dialogs = static_cast<bexolm::DialogContext *>(context);
    if (!dialogs)
        return;
    // An about box made later must not read the block that goes with this context.
    if (CInstallAbout::m_aboutInfo == dialogs->about)
        CInstallAbout::m_aboutInfo = nullptr;
    delete dialogs->about;
    delete dialogs->state;
    delete dialogs;
}

yvuiabdlg *bexolm_about_block(void *context)
{
    return context ? static_cast<bexolm::DialogContext *>(context)->about : nullptr;
}

int32_t LoadBexolmRes(const char *language)
{
    // The resource file of a language: yvdrs followed by the language code.
    static constexpr const char yvdrs[] = "yvdrs";
    std::string name = std::string(yvdrs) + (language ? language : "");
    auto resources = std::make_unique<yvui::ResourceFile>();
    if (!resources->load(resource_folder() + "/" + name, nullptr)) {
        if (g_resources)
            yvui::RemoveResourceSource(g_resources.get());
        g_resources.reset();
        return -1;
    }
    if (g_resources)
        yvui::RemoveResourceSource(g_resources.get());
    g_resources = std::move(resources);
    yvui::AddResourceSource(g_resources.get());
    g_resource_name = name;
    return 0;
}

int32_t ReloadBexolmRes(const char *language)
{
    FreeBexolmRes();
    return LoadBexolmRes(language);
}

void FreeBexolmRes(void)
{
    if (g_resources)
        yvui::RemoveResourceSource(g_resources.get());
    g_resources.reset();
}

int32_t yvdlgbk(void *)
{
    uintptr_t timer = win_set_thread_timer(100, pump_timer);
    win_msg msg{};
    while (win_peek(&msg, 0, 0, 1)) {
        win_dispatch(&msg);
        if (msg.message == WIN_TIMER)
            break;
    }
    return timer && win_kill_thread_timer(timer) == 0 ? 1 : 0;
}

int32_t yvdlgwc(void *context)
{
    auto *dialogs = static_cast<bexolm::DialogContext *>(context);
    if (dialogs && dialogs->state && dialogs->state->wait_cursor)
        yvui::DoWaitCursor(0);
    return 0;
}

int32_t yvdlgwcd(void *context)
{
    auto *dialogs = static_cast<bexolm::DialogContext *>(context);
    if (dialogs && dialogs->state && dialogs->state->wait_cursor) {
        delete dialogs->state->wait_cursor;
        yvui::DoWaitCursor(-1);
        dialogs->state->wait_cursor = nullptr;
    }
    return 0;
}

int32_t yvdlgwwd(void *, int16_t *width)
{
    *width = int16_t(win_system_metric(WIN_METRIC_FULLSCREEN_WIDTH));
    return 0;
}

int32_t yvdlgwht(void *, int16_t *height)
{
    *height = int16_t(win_system_metric(WIN_METRIC_FULLSCREEN_HEIGHT));
    return 0;
}

int32_t yvdlgwnc(void *, int32_t *colours)
{
    // a device of more than 256 colours reports -1, which is stored as 256
    int depth = win_display_depth();
    *colours = depth > 8 ? 256 : 1 << depth;
    return 0;
}

int32_t yvdlgyn(void *, const char *text, const char *caption, const char *help, int32_t defaultYes,
                int32_t noCancel, int32_t back, int32_t *answer)
{
    CConfirmationDialog dialog(text, defaultYes, caption, help, noCancel, back, nullptr);
    switch (dialog.DoModal()) {
    case WIN_IDYES:
        *answer = 1;
        return 0;
    case WIN_IDNO:
        *answer = 0;
        return 0;
    case WIN_IDCANCEL:
        return 1;
    case bexolm::kBackEnd:
        return 2;
    case 4:
        return 3;
    default:
        return 8;
    }
}

int32_t yvdlgcf(void *, const char *text, const char *, int32_t *answer)
{
    CConfirmationDialog dialog(text, 0, "", "", 1, 0, yvui::MainWindow());
    switch (dialog.DoModal()) {
    case WIN_IDYES:
        *answer = 1;
        return 6;
    case WIN_IDNO:
        *answer = 0;
        return 7;
    case bexolm::kBackEnd:
        return 2;
    default:
        return 8;
    }
}

int32_t yvdlgfm(void *block)
{
    std::free(block);
    return 1;
}

} // extern "C"
