// Rules the text controls share: positions and lengths the caller sees are characters of the
// session character set, while the system's edit controls count bytes; these cross between
// the two.
#include "controls_internal.h"

#include <algorithm>

#include "langsupport.h"

namespace ctl {

namespace {

const ls_handle *session_set(ut_context *context)
{
    ui_application *app = gui::application(context);
    return ls_handle_of_charset(app->charset, app->language);
}

}  // namespace

int32_t char_count(ut_context *context, const std::string &text)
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
    uint32_t packed = uitezGetText(context, view->system, start, end);
    if (packed == 0xFFFFFFFFu)
        return false;
    uint32_t from = packed & 0xFFFF, to = packed >> 16;
    view->saved_proc(view->system, WIN_EM_SETSEL, from, to == 0xFFFF ? -1 : intptr_t(to));
    view->saved_proc(view->system, WIN_EM_SCROLLCARET, 0, 0);
    return true;
}

}  // namespace ctl
