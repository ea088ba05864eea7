// The drag loop and what it shares with its callers: movable memory, the task allocator,
// mediums, drop-target registration and the loop itself, which takes pointer and key input
// from the calling thread's queue (the display back end puts real input there) and turns it
// into the source's and the target's calls.
//
// The loop moves through: tracking (each pointer move asks the window under the pointer for its
// registered target: leave the old, enter the new, or over the same) --source answers drop-->
// dropped (the target's Drop, when the last answer allowed an effect) or --source answers
// cancel--> cancelled (the target left). Every 50 ms the current target is asked again.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "win_ole.h"

const IID IID_IDataObject = {0x0000010e, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumFORMATETC = {0x00000103, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropSource = {0x00000121, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropTarget = {0x00000122, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct win_global {
    size_t size;
    int locks;
    uint8_t *bytes;
};

namespace {

std::atomic<int> g_globals{0}, g_tasks{0}, g_drags{0};
std::mutex g_lock;   // the registration table and the initialisation count
std::map<win_window *, IDropTarget *> g_targets;
int g_initialised = 0;
win_drag_idle g_idle = nullptr;
void *g_idle_data = nullptr;

constexpr uint32_t kPollInterval = 50;

// The target registered for the window under the point, or for the nearest window above it.
IDropTarget *target_at(int x, int y)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (win_window *w = win_window_from_point(x, y); w; w = win_parent(w)) {
        auto it = g_targets.find(w);
        if (it != g_targets.end())
            return it->second;
    }
    return nullptr;
}

uint32_t modifier_bits()
{
    uint32_t keys = 0;
    if (win_key_state(WIN_VK_SHIFT) & 0x8000)
        keys |= MK_SHIFT;
    if (win_key_state(WIN_VK_CONTROL) & 0x8000)
        keys |= MK_CONTROL;
    if (win_key_state(WIN_VK_ALT) & 0x8000)
        keys |= MK_ALT;
    return keys;
}

uint32_t modifier_of(uint32_t key)
{
    return key == WIN_VK_SHIFT     ? uint32_t(MK_SHIFT)
           : key == WIN_VK_CONTROL ? uint32_t(MK_CONTROL)
           : key == WIN_VK_ALT     ? uint32_t(MK_ALT)
                                   : 0u;
}

intptr_t ignore_timer(win_window *, uint32_t, uintptr_t, uint32_t) { return 0; }

// One drag: the current target and what the loop last heard.
struct drag {
    IDataObject *data;
    IDropSource *source;
    uint32_t allowed;
    IDropTarget *current = nullptr;
    POINTL point{};
    uint32_t keys = 0;
    uint32_t effect = 0;   // the last answer of the current target

    void leave()
    {
        if (!current)
            return;
        IDropTarget *left = current;
        current = nullptr;
        left->DragLeave();
        left->Release();
    }

    // Asks the target under the pointer and tells the source what it answered.
    void track()
    {
        IDropTarget *under = target_at(point.x, point.y);
        uint32_t answer = allowed;
        if (under != current) {
            leave();
            if (under) {
                under->AddRef();
                current = under;
                if (under->DragEnter(data, keys, point, &answer) != S_OK)
                    answer = 0;
            } else {
                answer = 0;
            }
        } else if (current) {
            if (current->DragOver(keys, point, &answer) != S_OK)
                answer = 0;
        } else {
            answer = 0;
        }
        effect = (answer & allowed) | (answer & DROPEFFECT_SCROLL);
        if (source->GiveFeedback(effect) == DRAGDROP_S_USEDEFAULTCURSORS)
            win_set_cursor(win_system_cursor((effect & ~DROPEFFECT_SCROLL) ? WIN_CURSOR_ARROW : WIN_CURSOR_CROSS));
    }
};

// The next message for the loop: 1 with one, 0 when the drag cannot go on (a quit, or a
// headless queue that ran dry without a hook that refills it).
int next_message(win_msg *msg)
{
    for (;;) {
        if (win_peek(msg, 0, 0, 1)) {
            if (msg->message != WIN_QUIT)
                return 1;
            win_post_quit(int(msg->wparam));
            return 0;
        }
        if (win_on_display()) {
            if (win_wait(msg))
                return 1;
            win_post_quit(int(msg->wparam));
            return 0;
        }
        if (!g_idle || !g_idle(g_idle_data))
            return 0;
    }
}

}  // namespace


win_global *win_global_alloc(uint32_t flags, size_t size)
{
    auto *block = new (std::nothrow) win_global{size, 0, nullptr};
    if (!block)
        return nullptr;
    block->bytes = static_cast<uint8_t *>(std::calloc(std::max<size_t>(size, 1), 1));
    if (!block->bytes) {
        delete block;
        return nullptr;
    }
    (void)flags;   // every block here is movable and shareable within the process
    ++g_globals;
    return block;
}

win_global *win_global_realloc(win_global *block, size_t size, uint32_t)
{
    if (!block)
        return nullptr;
    auto *bytes = static_cast<uint8_t *>(std::realloc(block->bytes, std::max<size_t>(size, 1)));
    if (!bytes)
        return nullptr;
    if (size > block->size)
        std::memset(bytes + block->size, 0, size - block->size);
    block->bytes = bytes;
    block->size = size;
    return block;
}

void *win_global_lock(win_global *block)
{
    if (!block)
        return nullptr;
    ++block->locks;
    return block->bytes;
}

int win_global_unlock(win_global *block)
{
    if (!block || block->locks == 0)
        return 0;
    return --block->locks;
}

size_t win_global_size(const win_global *block)
{
    return block ? block->size : 0;
}

void win_global_free(win_global *block)
{
    if (!block)
        return;
    std::free(block->bytes);
    delete block;
    --g_globals;
}

int win_global_live(void)
{
    return g_globals;
}

void *win_task_alloc(size_t size)
{
    void *block = std::malloc(std::max<size_t>(size, 1));
    if (block)
        ++g_tasks;
    return block;
}

void win_task_free(void *block)
{
    if (!block)
        return;
    std::free(block);
    --g_tasks;
}

int win_task_live(void)
{
    return g_tasks;
}

void win_release_stg_medium(STGMEDIUM *medium)
{
    if (!medium)
        return;
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->tymed == TYMED_HGLOBAL || medium->tymed == TYMED_MFPICT || medium->tymed == TYMED_GDI) {
        // A bitmap (GDI) medium here holds its picture in global memory too.
        win_global_free(medium->hGlobal);
    } else if ((medium->tymed == TYMED_ISTORAGE || medium->tymed == TYMED_ISTREAM) && medium->pstg) {
        medium->pstg->Release();
    }
    *medium = STGMEDIUM{};
}

HRESULT win_ole_initialize(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_initialised++ == 0 ? S_OK : S_FALSE;
}

void win_ole_uninitialize(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_initialised > 0)
        --g_initialised;
}

HRESULT win_register_drag_drop(win_window *window, IDropTarget *target)
{
    if (!window || !win_is_window(window))
        return DRAGDROP_E_INVALIDHWND;
    if (!target)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_targets.count(window))
        return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    g_targets[window] = target;
    return S_OK;
}

HRESULT win_revoke_drag_drop(win_window *window)
{
    IDropTarget *target = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = g_targets.find(window);
        if (it == g_targets.end())
            return DRAGDROP_E_NOTREGISTERED;
        target = it->second;
        g_targets.erase(it);
    }
    target->Release();
    return S_OK;
}

HRESULT win_lock_object_external(IUnknown *object, int lock, int release_on_last_unlock)
{
    if (!object)
        return E_INVALIDARG;
    if (lock)
        object->AddRef();
    else if (release_on_last_unlock)
        object->Release();
    return S_OK;
}

HRESULT win_do_drag_drop(IDataObject *data, IDropSource *source, uint32_t allowed, uint32_t *effect)
{
    if (!data || !source || !effect)
        return E_INVALIDARG;
    *effect = 0;
    ++g_drags;
    data->AddRef();
    source->AddRef();
    drag d{data, source, allowed};
    int x = 0, y = 0;
    win_get_cursor_pos(&x, &y);
    d.point = POINTL{x, y};
    d.keys = modifier_bits();
    if (win_key_state(WIN_VK_LEFT_BUTTON) & 0x8000)
        d.keys |= MK_LBUTTON;
    if (win_key_state(WIN_VK_RIGHT_BUTTON) & 0x8000)
        d.keys |= MK_RBUTTON;
    uint32_t modifiers = modifier_bits();
    uintptr_t poll = win_set_thread_timer(kPollInterval, ignore_timer);
    d.track();
    HRESULT result = DRAGDROP_S_CANCEL;
    bool escape = false;
    for (;;) {
        HRESULT answer = source->QueryContinueDrag(escape ? 1 : 0, d.keys);
        if (answer == DRAGDROP_S_CANCEL) {
            d.leave();
            break;
        }
        if (answer == DRAGDROP_S_DROP) {
            result = DRAGDROP_S_DROP;
            if (d.current && (d.effect & ~DROPEFFECT_SCROLL)) {
                uint32_t taken = allowed;
                IDropTarget *target = d.current;
                d.current = nullptr;
                if (target->Drop(data, d.keys, d.point, &taken) == S_OK)
                    *effect = taken & allowed;
                target->Release();
            } else {
                d.leave();
            }
            break;
        }
        escape = false;
        win_msg msg{};
        if (!next_message(&msg)) {
            d.leave();
            break;
        }
        switch (msg.message) {
        case WIN_MOUSEMOVE: case WIN_LBUTTONDOWN: case WIN_LBUTTONUP: case WIN_RBUTTONDOWN: case WIN_RBUTTONUP:
        case WIN_MBUTTONDOWN: case WIN_MBUTTONUP: {
            int px = int16_t(msg.lparam & 0xFFFF), py = int16_t((msg.lparam >> 16) & 0xFFFF);
            if (msg.window && win_is_window(msg.window))
                win_client_to_screen(msg.window, &px, &py);
            d.point = POINTL{px, py};
            d.keys = modifiers | (uint32_t(msg.wparam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON));
            if (msg.message == WIN_MOUSEMOVE)
                d.track();
            break;
        }
        case WIN_KEYDOWN: case WIN_KEYUP: case WIN_SYSKEYDOWN: case WIN_SYSKEYUP: {
            bool down = msg.message == WIN_KEYDOWN || msg.message == WIN_SYSKEYDOWN;
            uint32_t key = uint32_t(msg.wparam);
            if (key == WIN_VK_ESCAPE && down)
                escape = true;
            if (uint32_t bit = modifier_of(key)) {
                modifiers = down ? modifiers | bit : modifiers & ~bit;
                d.keys = (d.keys & ~(MK_SHIFT | MK_CONTROL | MK_ALT)) | modifiers;
                d.track();
            }
            break;
        }
        case WIN_CHAR: case WIN_SYSCHAR:
            break;
        case WIN_TIMER:
            if (!msg.window && msg.wparam == poll) {
                d.track();
                break;
            }
            win_dispatch(&msg);
            break;
        default:
            win_dispatch(&msg);
            break;
        }
    }
    win_kill_thread_timer(poll);
    source->Release();
    data->Release();
    return result;
}

void win_drag_script_idle(win_drag_idle idle, void *data)
{
    g_idle = idle;
    g_idle_data = data;
}

int win_drag_count(void)
{
    return g_drags;
}

win_global *win_ole_object_descriptor(IUnknown *, const char *, uint32_t)
{
    return nullptr;
}

HRESULT win_ole_object_data(IUnknown *, const FORMATETC *, STGMEDIUM *, int)
{
    return E_FAIL;
}

win_global *win_ole_metafile_picture(IUnknown *, uint32_t, void *)
{
    return nullptr;
}

