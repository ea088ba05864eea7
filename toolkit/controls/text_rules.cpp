// Rules the text controls share: positions and lengths the caller sees are characters of the
// session character set, while the system's edit controls count bytes; these cross between
// the two. A paste is held to the control's maximum length in characters.
#include "controls_internal.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "langsupport.h"

namespace ctl {

namespace {

const ls_handle *session_set(ut_context *context)
{
    ui_application *app = gui::application(context);
    return ls_handle_of_charset(app->charset, app->language);
}

}  // namespace

int32_t char_count(ut_context *context, std::string_view text)
{
    const ls_handle *handle = session_set(context);
    if (!handle)
        return int32_t(text.size());
    return int32_t(ls_char_count(text.data(), text.size(), handle, gui::application(context)->language));
}

size_t byte_of(ut_context *context, const std::string &text, int32_t position)
{
    if (position < 0)
        return text.size();
    const ls_handle *handle = session_set(context);
    if (!handle)
        return std::min(size_t(position), text.size());
    return ls_bytes_of_chars(text.data(), text.size(), size_t(position), handle, gui::application(context)->language);
}

int32_t char_of(ut_context *context, const std::string &text, size_t offset)
{
    return char_count(context, text.substr(0, std::min(offset, text.size())));
}

bool select_in_control(ut_context *context, ui_view *view, int32_t start, int32_t end)
{
    intptr_t from = 0, to = -1;
    const char *raw = win_get_text(view->system);
    if (!(start == 0 && end == -1) && raw && std::strlen(raw) > 0xFFFF) {
        // The packed offsets keep 16 bits each: in a longer text they are found in full, so
        // that a range beyond the first 64 KiB is selected where it is, not at a cut offset.
        size_t first = 0, last = 0;
        if (!gui::edit_offsets(context, view->system, start, end < 0 ? 0 : end, &first, &last))
            return false;
        from = intptr_t(first);
        to = end < 0 ? -1 : intptr_t(last);
    } else {
        uint32_t packed = uitezGetText(context, view->system, start, end);
        if (packed == 0xFFFFFFFFu)
            return false;
        from = packed & 0xFFFF;
        to = packed >> 16;
        if (to == 0xFFFF)
            to = -1;
    }
    view->saved_proc(view->system, WIN_EM_SETSEL, from, to);
    view->saved_proc(view->system, WIN_EM_SCROLLCARET, 0, 0);
    return true;
}

int commit_paste(ut_context *context, ui_view *view, int32_t maximum, const std::string &current, int32_t start,
                 int32_t end, int (*replace)(ut_context *, ui_view *, int32_t, int32_t, const ui_string *),
                 int (*notify)(ut_context *, ui_view *))
{
    if (maximum == 0)
        return 1;
    int32_t room = maximum - char_count(context, current) + (end - start);
    if (room <= 0)
        return 0;
    if (!win_clipboard_open())
        return -1;
    size_t size = 0;
    const auto *held = static_cast<const char *>(win_clipboard_get(WIN_CF_TEXT, &size));
    std::string pasted;
    // a line break of the clipboard's text (CR LF) is one character, as in the controls
    for (size_t i = 0; held && i < size && held[i]; ++i)
        if (held[i] != '\r')
            pasted += held[i];
    win_clipboard_close();
    if (pasted.empty())
        return -1;
    if (char_count(context, pasted) <= room)
        return 1;
    pasted.resize(byte_of(context, pasted, room));
    ui_string text{pasted.data(), int32_t(pasted.size()), gui::application(context)->charset};
    if (replace(context, view, start, end, &text) != 0)
        return -1;
    notify(context, view);
    return 0;
}

void edit_command_states(ut_context *context, ui_view *view, bool editable, win_window *control)
{
    int32_t start = 0, end = 0;
    win_send(control ? control : view->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&start), reinterpret_cast<intptr_t>(&end));
    ui_window *window = view->window;
    if (start == end) {
        uimnzClipboardState(context, window, editable ? 0xC8 : 0xC0);
    } else if (editable) {
        uimnzClipboardState(context, window, 0xCC);
    } else {
        ui_application *app = gui::application(context);
        if (!app || gui::active_window(app) != window)
            return;
        gui::enable_edit_item(context, 0x8004, true);
        for (uint16_t kind : {uint16_t(0x8003), uint16_t(0x8006), uint16_t(0x8005)})
            gui::enable_edit_item(context, kind, false);
    }
}

void selection_gone(ut_context *context, ui_view *view)
{
    uimnzClipboardState(context, view->window, 0x40);
}

void claim_paste(ut_context *context, ui_view *view, bool editable)
{
    if (editable)
        uitgta(context, view);
    else
        give_up_paste(context, view);
}

void give_up_paste(ut_context *context, ui_view *view)
{
    if (view->window && view->window->paste_target == view)
        uitgre(context, view->window);
}

}  // namespace ctl

int uitezTransferText(ut_context *context, ui_view *view, int32_t range, ui_event *event)
{
    const uint32_t code = uint32_t(event->word[0]);
    if (code == UIEV_NAMED_SELECTION) {
        const auto *format = reinterpret_cast<const ui_string *>(event->word[2]);
        const char kText[] = "quendal_text";
        size_t length = format && format->text ? (format->length < 0 ? std::strlen(format->text) : size_t(format->length))
                                               : 0;
        if (length != sizeof kText - 1 || strncasecmp(format->text, kText, length) != 0)
            return 14;
    } else if (code != UIEV_TEXT_REQUEST) {
        return 1;
    }
    win_window *control = view->system;
    if (!control)
        return 1;
    const std::string text = win_get_text(control);
    size_t from = 0, to = 0;
    if (range == -1) {
        int32_t start = 0, end = 0;
        win_send(control, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&start), reinterpret_cast<intptr_t>(&end));
        from = size_t(std::min(start, end));
        to = size_t(std::max(start, end));
    } else {
        uint32_t packed = uitezGetText(context, control, int16_t(range & 0xFFFF), int16_t(uint32_t(range) >> 16));
        if (packed == 0xFFFFFFFFu)
            return 12;
        from = packed & 0xFFFF;
        to = (packed >> 16) == 0xFFFF ? text.size() : packed >> 16;
    }
    from = std::min(from, text.size());
    to = std::clamp(to, from, text.size());
    // the caller's line ends are single LFs, whatever the control keeps
    std::string chosen;
    for (size_t i = from; i < to; ++i)
        if (!(text[i] == '\r' && i + 1 < to && text[i + 1] == '\n'))
            chosen += text[i];
    if (code == UIEV_NAMED_SELECTION) {
        int status = uisepb(context, uint32_t(chosen.size()), 0);
        if (status == 0)
            status = uisepo(context, chosen.data(), uint32_t(chosen.size()));
        return status == 0 ? uisepe(context) : status;
    }
    return uitxsrp(context, chosen.data(), gui::application(context)->charset, int32_t(chosen.size()));
}

win_window *uifizControlOf(ut_context *, ui_view *view, int32_t *start, int32_t *end)
{
    *start = *end = 0;
    if (!view || !view->system || !view->window || view->system == view->window->system)
        return nullptr;
    win_send(view->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(start), reinterpret_cast<intptr_t>(end));
    return view->system;
}

int uitezCopyText(ut_context *, win_window *from, win_window *to)
{
    win_set_text(to, win_get_text(from));
    win_send(to, WIN_EM_LIMITTEXT, uintptr_t(win_send(from, WIN_EM_GETLIMITTEXT, 0, 0)), 0);
    return 0;
}

int uitezRebuildControl(ut_context *context, ui_view *view, ctl::make_control make, win_proc procedure, int)
{
    if (!view || !view->window)
        return 17;
    ui_view *focus = view->window->focus;
    int32_t raw_start = 0, raw_end = 0;
    win_window *focus_control = uifizControlOf(context, focus, &raw_start, &raw_end);
    if (view->flags & VW_RENDERED)
        return uifizRebuild(context, view);
    win_window *old = view->system;
    win_proc old_proc = view->saved_proc;
    if (!old)
        return 17;
    int x = 0, y = 0, width = 0, height = 0;
    win_get_rect(old, &x, &y, &width, &height);
    const bool shown = win_is_shown(old);
    const bool had_focus = win_get_focus() == old;
    uizutvs_ViewSetProp(old, nullptr);
    view->system = nullptr;
    win_window *fresh = make(context, view, procedure);
    if (!fresh || uitezCopyText(context, old, fresh) != 0) {
        // The old control goes on as the view's window.
        if (fresh) {
            uizutvs_ViewSetProp(fresh, nullptr);
            win_destroy(fresh);
        }
        view->system = old;
        view->saved_proc = old_proc;
        uizutvs_ViewSetProp(old, view);
        return 1;
    }
    win_move(fresh, x, y, width, height);
    win_set_z_order(fresh, 0);
    if (shown)
        win_show(fresh, 1);
    if (had_focus || (focus == view && focus_control == old))
        win_set_focus(fresh);
    win_destroy(old);
    if (focus == view && (raw_start != 0 || raw_end != 0)) {
        view->saved_proc(fresh, WIN_EM_SETSEL, uintptr_t(raw_start), raw_end);
        view->saved_proc(fresh, WIN_EM_SCROLLCARET, 0, 0);
    }
    return 0;
}

