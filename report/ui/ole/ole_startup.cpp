// OLE start-up and shut-down of a run, its settings, and the runner's messages for OLE result
// codes. A run whose OLE does not start goes on without it: every OLE entry point treats the
// absent container state as OLE being off.
#include "ole_container.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ca_context.h"
#include "ca_list.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "ole.h"
#include "ole_storage.h"
#include "run_context.h"
#include "sosd/sca_env.h"
#include "win.h"

namespace {

struct mapping {
    uint32_t code;
    int32_t message;
};

// The published OLE and COM codes the runner says in a message of its own.
constexpr mapping kMessages[] = {
    {0x80040011, 4020}, {0x8004000E, 4022}, {0x80030008, 4023}, {0x8007000E, 4023}, {0x80030106, 4024},
    {0x8003001E, 4025}, {0x8003001D, 4026}, {0x80030004, 4027}, {0x80030070, 4028}, {0x80040007, 4029},
    {0x80040064, 4030}, {0x8004006B, 4030}, {0x800401F5, 4031}, {0x800401F7, 4031}, {0x800401F8, 4031},
    {0x800401F9, 4031}, {0x800401FA, 4031}, {0x80040008, 4032}, {0x80040009, 4032}, {0x8004000A, 4032},
    {0x800401E1, 4032}, {0x800401E3, 4032}, {0x800401E8, 4032}, {0x800401E9, 4032}, {0x800401E0, 4033},
    {0x80030002, 4034}, {0x80030003, 4034}, {0x800300FC, 4034}, {0x800401EA, 4034}, {0x80030020, 4035},
    {0x80030005, 4036}, {0x80070005, 4036}, {0x80030013, 4037}, {0x80030019, 4038}, {0x80030050, 4038},
    {0x80030103, 4038}, {0x800300FB, 4040}, {0x80030104, 4040}, {0x80030105, 4040}, {0x8004000B, 4041},
    {0x80040180, 4041}, {0x80030100, 4042}, {0x800401F6, 4042}, {0x00040181, 4042}, {0x80040181, 4043},
    {0x80040150, 4044}, {0x80040151, 4044}, {0x80040152, 4045}, {0x80040153, 4045}, {0x80040154, 4045},
    {0x80040155, 4045}, {0x800401FB, 4045}, {0x800401FC, 4045},
};

// The frame window object of the container window: counted references, IUnknown only (its
// in-place frame interfaces are none on this system); the last release flushes the
// clipboard.
struct frame_window {
    void *window;
    run_context *rc;
    int32_t references = 0;
    void *in_frame = nullptr;

    int32_t add_ref() { return ++references; }
    int32_t release()
    {
        const int32_t left = --references;
        if (left == 0) {
            OleFlushClipboard();
            delete this;
        }
        return left;
    }
};

// Shows the start-up's message, then forgets it: a report without objects runs on.
void refuse(run_context *rc, uint32_t code)
{
    err_set_pending(rc, ERR_KIND_REPORT, code);
    if (!(rc->pending_flags & ERR_PENDING_SHOWN))
        ole_show_error(rc);
    ole_clear_error(rc);
}

// The name of the maker's ini file, which the window-system profile gives; false when it
// gives none.
bool maker_file(char (&file)[1024])
{
    return GetProfileStringA("Quendal", "ZQN_CONFIG", "QUENDAL.INI", file, sizeof file) != 0;
}

// The "TARVEX25" section of the maker's ini file as its key=value texts one after the other;
// empty when the profile names no file. A run's four settings come from this one reading of
// the file.
std::string maker_settings()
{
    char file[1024];
    if (!maker_file(file))
        return {};
    std::string section(4096, '\0');
    for (;;) {
        const uint32_t length = GetPrivateProfileSectionA("TARVEX25", section.data(), uint32_t(section.size()), file);
        if (length + 2 < section.size()) {
            section.resize(length);
            return section;
        }
        section.assign(section.size() * 2, '\0');
    }
}

// The integer at the start of key's value in the section's texts, 0 when the key is absent.
int32_t setting_in(const std::string &section, const char *key)
{
    const size_t length = std::strlen(key);
    for (size_t at = 0; at < section.size(); at = section.find('\0', at) + 1) {
        const char *entry = section.c_str() + at;
        if (strncasecmp(entry, key, length) == 0 && entry[length] == '=')
            return int32_t(std::strtol(entry + length + 1, nullptr, 10));
    }
    return 0;
}

}  // namespace

int32_t ole_read_setting(const char *key)
{
    char file[1024];
    if (!maker_file(file))
        return 0;
    return int32_t(GetPrivateProfileIntA("TARVEX25", key, 0, file));
}

int32_t ole_message_of(int32_t result)
{
    const uint32_t code = uint32_t(result);
    for (const mapping &m : kMessages)
        if (m.code == code)
            return m.message;
    return result < 0 ? 4039 : 0;
}

int32_t ole_map_hresult(run_context *rc, int32_t result, int32_t context)
{
    const int32_t message = ole_message_of(result);
    if (!message)
        return 0;
    caxer0push(rc->ca, uint32_t(message));
    caxer0push(rc->ca, uint32_t(context));
    return context;
}

int32_t ole_start(run_context *rc)
{
    rc->ole = nullptr;
    for (int32_t messages = 96; messages >= 8 && !SetMessageQueue(messages); messages -= 8) {
    }
    const uint32_t version = OleBuildVersion();
    if ((version >> 16) != 23 || (version & 0xFFFF) <= 638) {
        refuse(rc, 4022);
        return 0;
    }
    if (OleInitialize(nullptr) < 0) {
        refuse(rc, 4002);
        return 0;
    }
    void *memory = rmem_alloc(rc, sizeof(ole_container_state));
    if (!memory) {
        OleUninitialize();
        return 0;
    }
    auto *state = new (memory) ole_container_state{};
    state->rc = rc;
    state->initialised = 1;
    state->copier = scahmi(rc->ca, 0);
    const std::string settings = maker_settings();
    state->create_pool_always = setting_in(settings, "OleCreateObjPoolAlways");
    state->pool_in_memory = setting_in(settings, "OleCreateObjPoolInMemory");
    state->do_not_update_links = setting_in(settings, "OleDoNotUpdateLinks");
    state->update_links_prompt = setting_in(settings, "OleUpdateLinksPrompt");
    rc->ole = state;
    return 0;
}

void ole_set_geometry_display(run_context *rc, ole_geometry_display_fn display)
{
    if (rc && rc->ole)
        rc->ole->geometry_display = display;
}

void ole_set_object_collector(run_context *rc, ole_collect_objects_fn collect)
{
    if (rc && rc->ole)
        rc->ole->collect_objects = collect;
}

uint32_t ole_shutdown(run_context *rc)
{
    ole_container_state *state = rc->ole;
    if (!state)
        return 0;
    ole_unregister_window(rc);
    if (state->kept) {
        for (int32_t i = 0; i < calpnitems(rc->ca, state->kept); ++i)
            GlobalFree(reinterpret_cast<HGLOBAL>(calpitem(rc->ca, state->kept, i)));
        calpdestroy(rc->ca, state->kept);
        state->kept = nullptr;
    }
    if (state->copier)
        scahmf(rc->ca, &state->copier);
    if (state->initialised)
        OleUninitialize();
    rmem_free(rc, state);
    rc->ole = nullptr;
    if (!(rc->pending_flags & ERR_PENDING_SET))
        return 0;
    if (!(rc->pending_flags & ERR_PENDING_SHOWN))
        ole_show_error(rc);
    return rc->pending_code;
}

void ole_show_error(run_context *rc)
{
    err_report_pending(rc);
}

void ole_clear_error(run_context *rc)
{
    rc->pending_kind = 0;
    rc->pending_code = 0;
    rc->pending_flags = 0;
    err_free_saved_stack(rc, &rc->saved_error);
}

void *shell_get_hwnd(run_context *rc, ui_window *window)
{
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    return toolkit && window ? ui0mgwh(toolkit, window) : nullptr;
}

void *shell_get_view_hwnd(run_context *rc, ui_view *view)
{
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    return toolkit && view ? ui0mgvh(toolkit, view) : nullptr;
}

void shell_get_view_surface(ui_view *view, void **window, void **dc)
{
    *window = nullptr;
    *dc = nullptr;
    run_context *rc = run_current();
    auto *toolkit = rc ? static_cast<ut_context *>(rc->store_context) : nullptr;
    if (!toolkit)
        return;
    // Only a window view's surface (kind 1) draws on a window of its own; printers and
    // pixmaps leave the object to find its window through the drawing's view.
    ui_surface *surface = uigrgsu(toolkit);
    ui_surface_info info{};
    info.mask = UISFI_TYPE;
    if (surface && uisfg(toolkit, surface, &info) == 0 && info.type == 1) {
        ui_view *drawn = uigrgvw(toolkit);
        *window = ui0mgvh(toolkit, drawn ? drawn : view);
        *dc = uipmzDeviceContext(surface);
    }
    if (!*window) {
        ui_view *own = uigrgvw(toolkit);
        *window = ui0mgvh(toolkit, own ? own : view);
        *dc = nullptr;
    }
}

int32_t ole_register_window(run_context *rc, void *window)
{
    ole_container_state *state = rc->ole;
    if (!state)
        return 4002;
    if (!state->container_window) {
        if (!window) {
            ui_window *root = nullptr;
            auto *toolkit = static_cast<ut_context *>(rc->store_context);
            if (toolkit && uiwsgr(toolkit, &root) == 0 && root)
                window = shell_get_hwnd(rc, root);
        }
        // A handle that is no window changes nothing.
        if (!window || !win_is_window(static_cast<win_window *>(window)))
            return 4002;
        state->container_window = window;
    }
    if (!win_is_window(static_cast<win_window *>(state->container_window)))
        return 4002;
    if (!state->frame) {
        auto *frame = new (std::nothrow) frame_window{state->container_window, rc};
        if (!frame)
            return 4002;
        frame->add_ref();
        state->frame = frame;
    }
    return 0;
}

int32_t ole_unregister_window(run_context *rc)
{
    ole_container_state *state = rc->ole;
    if (!state)
        return 0;
    if (state->frame)
        static_cast<frame_window *>(state->frame)->release();
    state->frame = nullptr;
    EmptyClipboard();
    state->container_window = nullptr;
    return 0;
}

run_context *ole_frame_run(void *frame)
{
    return frame ? static_cast<frame_window *>(frame)->rc : nullptr;
}

int32_t ole_frame_references(const run_context *rc)
{
    return rc->ole && rc->ole->frame ? static_cast<const frame_window *>(rc->ole->frame)->references : 0;
}
