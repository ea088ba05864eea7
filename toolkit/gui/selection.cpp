// Selection ownership, selection transfer and the paste target: each window knows which of its
// views holds the selection and which takes a paste, and another view can ask the active
// window's owner for its selection in a named form or for a list of strings.
//
// Entry points: uiseta, uiserl, uiseow (ownership); uiserb, uiserf, uisere (requester) and
// uisepb, uisepo, uisepe (owner) of a named transfer; uisefrq, uisefrp, uiseffr of a string
// list; uitgta, uitgre, uitgow (paste target); uisezDeviceDepth (colour fields of a surface).
//
// A transfer runs synchronously: the request dispatches its event to the owner, whose handler
// answers through the owner-side calls into the application's one transfer record, and the
// requester reads the record when the dispatch returns. A request made while another is being
// answered is refused (1), so the outer transfer keeps its block.
#include <algorithm>
#include <cstring>

#include "gui_internal.h"
#include "win_ole.h"
#include "win_palette.h"

namespace {

constexpr uint16_t kPasteCommand = 32773;

int queue_loss(ut_context *context, ui_view *view)
{
    ui_event event{};
    event.word[0] = UIEV_SELECTION_LOST;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    return uiezEnqueueDerived(context, &event) == 0 ? 0 : 1;
}

// The owner of the active window's selection, or null when there is none to ask.
ui_view *active_owner(ui_application *app)
{
    return app && app->active ? app->active->selection_owner : nullptr;
}

void free_block(gui::selection_transfer &t)
{
    if (t.block) {
        win_global_unlock(t.block);
        win_global_free(t.block);
    }
    t.block = nullptr;
    t.data = t.next = nullptr;
    t.size = t.written = 0;
}

// Dispatches a transfer event to the owner with the record marked busy; the status the owner
// left when it answered, else 1.
int ask_owner(ut_context *context, ui_application *app, ui_view *owner, ui_event *event)
{
    gui::selection_transfer &t = app->transfer;
    t.busy = 1;
    gui::uiezDispatchEvent(context, owner, event);
    t.busy = 0;
    return t.answered ? int(t.status) : 1;
}

}  // namespace

extern "C" {

int uiseta(ut_context *context, ui_view *view)
{
    if (!gui::application(context) || !view || !view->window)
        return 17;
    ui_window *window = view->window;
    int status = 0;
    if (window->selection_owner && window->selection_owner != view)
        status = queue_loss(context, window->selection_owner);
    window->selection_owner = view;
    uimnzClipboardState(context, window, 0x40 | 0x4);
    return status;
}

int uiserl(ut_context *context, ui_view *view)
{
    if (!gui::application(context) || !view || !view->window || view->window->selection_owner != view)
        return 0;
    view->window->selection_owner = nullptr;
    int status = queue_loss(context, view);
    uimnzClipboardState(context, view->window, 0x40);
    return status;
}

ui_view *uiseow(ut_context *, ui_window *window)
{
    return window ? window->selection_owner : nullptr;
}

int uiserb(ut_context *context, const ui_string *form)
{
    ui_application *app = gui::application(context);
    ui_view *owner = active_owner(app);
    if (!owner || app->transfer.busy)
        return 1;
    free_block(app->transfer);
    app->transfer = gui::selection_transfer{};
    ui_event event{};
    event.word[0] = UIEV_SELECTION_REQUEST;
    event.word[1] = reinterpret_cast<uintptr_t>(owner);
    event.word[2] = reinterpret_cast<uintptr_t>(form);
    int status = ask_owner(context, app, owner, &event);
    if (!app->transfer.answered)
        return 1;
    app->transfer.written = 0;
    return status;
}

int uiserf(ut_context *context, void *buffer, uint32_t size, uint32_t *length)
{
    ui_application *app = gui::application(context);
    uint32_t copied = 0;
    if (app && app->transfer.block) {
        gui::selection_transfer &t = app->transfer;
        copied = std::min(t.size - t.written, size);
        if (copied && buffer)
            std::memcpy(buffer, t.data + t.written, copied);
        else
            copied = 0;
    }
    if (length)
        *length = copied;
    return 0;
}

int uisere(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !app->transfer.block)
        return 1;
    free_block(app->transfer);
    return 0;
}

int uisepb(ut_context *context, uint32_t size, uint32_t)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 1;
    gui::selection_transfer &t = app->transfer;
    free_block(t);
    t.block = win_global_alloc(GMEM_MOVEABLE, size);
    t.data = static_cast<uint8_t *>(win_global_lock(t.block));
    if (!t.data) {
        free_block(t);
        return 1;
    }
    t.next = t.data;
    t.size = size;
    t.written = 0;
    t.answered = 1;
    t.status = 0;
    return 0;
}

int uisepo(ut_context *context, const void *bytes, uint32_t length)
{
    ui_application *app = gui::application(context);
    if (!app || !app->transfer.block || !bytes)
        return 0;
    gui::selection_transfer &t = app->transfer;
    // an owner that writes more than it announced is cut at the block's end
    uint32_t room = std::min(length, t.size - t.written);
    std::memcpy(t.next, bytes, room);
    t.next += room;
    t.written += room;
    return 0;
}

int uisepe(ut_context *)
{
    return 0;
}

int uisefrq(ut_context *context, ui_string **strings, int32_t *count)
{
    ui_application *app = gui::application(context);
    ui_view *owner = active_owner(app);
    if (!owner || app->transfer.busy)
        return 1;
    gui::selection_transfer &t = app->transfer;
    t.strings = strings;
    t.count = count;
    t.answered = t.status = 0;
    ui_event event{};
    event.word[0] = UIEV_FETCH_REQUEST;
    event.word[1] = reinterpret_cast<uintptr_t>(owner);
    int status = ask_owner(context, app, owner, &event);
    t.strings = nullptr;
    t.count = nullptr;
    return status;
}

int uisefrp(ut_context *context, const ui_string *strings, int32_t count)
{
    ui_application *app = gui::application(context);
    if (!app || !app->transfer.busy)
        return 1;
    gui::selection_transfer &t = app->transfer;
    t.answered = 1;
    int32_t n = std::max(count, 0);
    auto *copies = static_cast<ui_string *>(uiapcal(context, sizeof(ui_string) * size_t(std::max(n, 1))));
    int status = copies ? 0 : 13;
    int32_t made = 0;
    if (copies) {
        std::memset(copies, 0, sizeof(ui_string) * size_t(std::max(n, 1)));
        for (; made < n && status == 0; ++made)
            if ((status = uizutStringCopyNew(context, &copies[made], &strings[made])) != 0)
                break;
    }
    if (status != 0) {
        if (copies)
            uiseffr(context, copies, made);
        copies = nullptr;
        n = 0;
    }
    if (t.strings)
        *t.strings = copies;
    if (t.count)
        *t.count = n;
    t.status = uint32_t(status);
    return status;
}

int uiseffr(ut_context *context, ui_string *strings, int32_t count)
{
    if (!strings || count <= 0)
        return 0;
    for (int32_t i = count - 1; i >= 0; --i)
        uiapcfr(context, strings[i].text);
    uiapcfr(context, strings);
    return 0;
}

int uitgta(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    if (!app || !view || !view->window)
        return 0;
    ui_window *window = view->window;
    window->paste_target = view;
    if (gui::active_window(app) == window) {
        ui_menu_item_record item{};
        item.mask = UIMIA_ENABLED;
        item.enabled = 1;
        uiwnsi(context, window, kPasteCommand, &item);
        uiwssi(context, kPasteCommand, &item);
    }
    return 0;
}

int uitgre(ut_context *context, ui_window *window)
{
    if (!gui::application(context) || !window)
        return 17;
    window->paste_target = nullptr;
    uimnzClipboardState(context, window, 0x80);
    return 0;
}

ui_view *uitgow(ut_context *, ui_window *window)
{
    return window ? window->paste_target : nullptr;
}

int uisezDeviceDepth(win_dc *dc, ui_surface_info *info)
{
    int planes = win_dc_device_caps(dc, WIN_CAPS_PLANES);
    int bits = std::min(win_dc_device_caps(dc, WIN_CAPS_BITSPIXEL), 24);
    int64_t colours = int64_t(1) << std::min(bits * planes, 24);
    if (planes == 1 && bits == 1) {
        colours = win_dc_device_caps(dc, WIN_CAPS_NUMCOLORS);
        if (colours > 2) {
            planes = int(colours);
            colours = 4096;
        }
    }
    bool palette = (win_dc_device_caps(dc, WIN_CAPS_RASTERCAPS) & WIN_RC_PALETTE) != 0;
    if (info->mask & 0x4)
        info->colour = colours > 2 ? 1 : 0;
    if (info->mask & 0x8)
        info->colour_class = palette ? 2 : (colours >= 4096 ? 3 : 2);
    if (info->mask & 0x10)
        info->colours = palette ? win_dc_device_caps(dc, WIN_CAPS_SIZEPALETTE) : int32_t(colours);
    if (info->mask & 0x20) {
        if (colours > 2)
            info->red_bits = info->green_bits = info->blue_bits =
                (palette ? win_dc_device_caps(dc, WIN_CAPS_COLORRES) : std::max(planes, bits)) / 3;
        else
            info->monochrome = 1;
    }
    return 0;
}

}  // extern "C"
