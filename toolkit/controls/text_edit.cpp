// The text edit family (uite, class "tedit"): several lines of text over a system "edit"
// control in multi-line mode. Callers give and get lines ended by LF; the control holds CR LF,
// and a line break counts as one character. Attached scroll bars (event 0x101E) are kept in
// step with the lines: the line count, the lines that fit and the first one shown. The toolkit
// enforces the maximum length itself (the control has no limit); only the user's changes queue
// event 0x106A.
//
// Lines wrap at words (wrap style 3, the control's own way), at any character (style 2, through
// the word-break procedure uitezCharWrapProc) or not at all (style 1: the control scrolls
// sideways). An attached horizontal bar follows the caret's column over the longest line.
//
// Entry points: uitec, uites, uiteg, uitef, uiteu, uitere, uiteno, uitevc, uitezMswWndProc,
// uitezCharWrapProc.
#include "controls_internal.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

enum : uint16_t { TE_ALWAYS_HOME = 0x1, TE_EDITABLE = 0x2, TE_TOOLKIT_CHANGE = 0x4 };

struct edit_data {
    int32_t alignment, width, height, casefold, wrapstyle, maximum;
    uint16_t flags;
    ui_view *vertical_bar;
    int16_t line_count, first_line;
    ui_view *horizontal_bar;
    int16_t longest_line, first_column;   // as last told to the horizontal bar
    int32_t length;           // characters, a line break counting one
};

constexpr int32_t kLongest = 65534;
constexpr uint32_t kDropped = 0x1C0, kDroppedSecond = 0xC;
constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;

// ---- Line breaks ------------------------------------------------------------------------

std::string with_crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string without_cr(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

std::string control_text(ui_view *view)
{
    return win_get_text(view->system);
}

int32_t char_position(ut_context *context, const std::string &shown, size_t offset)
{
    std::string before = without_cr(shown.substr(0, std::min(offset, shown.size())));
    return ctl::char_count(context, before);
}

void select_chars(ut_context *context, ui_view *view, int32_t start, int32_t end)
{
    ctl::select_in_control(context, view, start, end);
}

void read_selection(ut_context *context, ui_view *view, int32_t *start, int32_t *end)
{
    int32_t from = 0, to = 0;
    view->saved_proc(view->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
    std::string shown = control_text(view);
    *start = char_position(context, shown, size_t(from));
    *end = char_position(context, shown, size_t(to));
}

// ---- Scroll bars ------------------------------------------------------------------------

int line_height(ut_context *context, ui_view *view)
{
    int16_t height = 16, leading = 0, widest = 8, average = 7;
    if (ui_font *font = ctl::font_of(context, view))
        uifnzTextMetrics(context, font, &height, &leading, &widest, &average);
    return std::max(1, height + leading);
}

// Sends the vertical bar what the edit shows: the first line, the lines that fit, the line
// count as the range, one line and a page of the height in lines less one as the steps.
int tell_vertical(ut_context *context, ui_view *view, edit_data *data, bool range)
{
    if (!data->vertical_bar)
        return 0;
    int count = int(view->saved_proc(view->system, WIN_EM_GETLINECOUNT, 0, 0));
    int first = int(view->saved_proc(view->system, WIN_EM_GETFIRSTVISIBLELINE, 0, 0));
    ui_scroll_range request{};
    if (range || count != data->line_count) {
        int fit = std::clamp((view->height - 2 * view->border_width - 4) / line_height(context, view), 1, count);
        request.mask |= 0x2 | 0x4 | 0x8 | 0x10;
        request.thumbsize = int16_t(fit);
        request.minimum = 0;
        request.maximum = int16_t(count);
        request.line = 1;
        request.page = int16_t(std::max(data->height - 1, 0));
        data->line_count = int16_t(count);
    }
    if (range || (first != data->first_line && first <= count)) {
        request.mask |= 0x1;
        request.value = int16_t(first);
        data->first_line = int16_t(first);
    }
    // the bar's answer is not looked at: it takes what it can of the request
    if (request.mask)
        uivwsrs(context, data->vertical_bar, &request);
    return 0;
}

// The characters of the control's longest line, and the column of the selection's start in
// its line.
int longest_line(ut_context *context, ui_view *view)
{
    std::string text = control_text(view);
    int count = int(view->saved_proc(view->system, WIN_EM_GETLINECOUNT, 0, 0)), longest = 0;
    for (int line = 0; line < count; ++line) {
        intptr_t start = view->saved_proc(view->system, WIN_EM_LINEINDEX, uintptr_t(line), 0);
        intptr_t length = view->saved_proc(view->system, WIN_EM_LINELENGTH, uintptr_t(start), 0);
        if (start >= 0 && size_t(start) <= text.size())
            longest = std::max(longest, int(ctl::char_count(context, text.substr(size_t(start), size_t(length)))));
    }
    return longest;
}

int caret_column(ut_context *context, ui_view *view)
{
    int32_t from = 0, to = 0;
    view->saved_proc(view->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
    intptr_t line = view->saved_proc(view->system, WIN_EM_LINEFROMCHAR, uintptr_t(from), 0);
    intptr_t start = view->saved_proc(view->system, WIN_EM_LINEINDEX, uintptr_t(line), 0);
    std::string text = control_text(view);
    if (start < 0 || start > from || size_t(from) > text.size())
        return 0;
    return int(ctl::char_count(context, text.substr(size_t(start), size_t(from - start))));
}

// Sends the horizontal bar what the edit shows: the caret's column, the width in characters,
// the longest line as the range, one column and a page of the width less one as the steps. A
// bar takes only a thumb that lies inside its range, so the width is at most the longest line
// and the column stops where the thumb meets the range's end.
int tell_horizontal(ut_context *context, ui_view *view, edit_data *data, bool range)
{
    if (!data->horizontal_bar)
        return 0;
    ui_scroll_range request{};
    int longest = longest_line(context, view);
    int visible = std::min(std::max(data->width, 0), longest);
    if (range || longest != data->longest_line) {
        request.mask |= 0x2 | 0x4 | 0x8 | 0x10;
        request.thumbsize = int16_t(visible);
        request.minimum = 0;
        request.maximum = int16_t(longest);
        request.line = 1;
        request.page = int16_t(std::max(data->width - 1, 0));
        data->longest_line = int16_t(longest);
    }
    int column = std::min(caret_column(context, view), longest - visible);
    if (range || (request.mask & 0x4) || column != data->first_column) {
        request.mask |= 0x1;
        request.value = int16_t(column);
        data->first_column = int16_t(column);
    }
    if (request.mask)
        uivwsrs(context, data->horizontal_bar, &request);
    return 0;
}

void detach_bars(ut_context *context, edit_data *data)
{
    for (ui_view *bar : {data->vertical_bar, data->horizontal_bar}) {
        if (!bar)
            continue;
        ui_scrollbar_attrs none{};
        none.mask = 0x80;
        uisbs(context, bar, &none);
    }
    data->vertical_bar = data->horizontal_bar = nullptr;
}

// ---- Styles and size --------------------------------------------------------------------

uint32_t control_style(const ui_view *view, const edit_data *data)
{
    uint32_t style = WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_ES_MULTILINE | 0x40;   // ES_AUTOVSCROLL
    if (view->flags & VW_BORDERED)
        style |= WIN_STYLE_BORDER;
    if (data->casefold == 1)
        style |= WIN_ES_UPPERCASE;
    if (data->casefold == 2)
        style |= WIN_ES_LOWERCASE;
    bool rtl = ctl::direction_of(view) == 2;
    if (data->alignment == 0)
        style |= WIN_ES_CENTER;
    else if (data->alignment == 2 || (data->alignment == 3 && rtl) || (data->alignment == 4 && !rtl))
        style |= WIN_ES_RIGHT;
    if (data->wrapstyle == 1)
        style |= WIN_ES_AUTOHSCROLL;
    if (!(data->flags & TE_EDITABLE) || view->mode == 1)
        style |= WIN_ES_READONLY;
    return style;
}

void natural_size(ut_context *context, ui_view *view, const edit_data *data, int *width, int *height)
{
    int16_t font_height = 16, leading = 0, widest = 8, average = 7;
    if (ui_font *font = ctl::font_of(context, view))
        uifnzTextMetrics(context, font, &font_height, &leading, &widest, &average);
    *width = data->width * average + 2;
    *height = (font_height + leading) * data->height + 6;
}

// The view grows to the natural size in the dimensions asked for, and never shrinks.
int grow(ut_context *context, ui_view *view, edit_data *data, bool across, bool down)
{
    int width = 0, height = 0;
    natural_size(context, view, data, &width, &height);
    ui_view_attrs size{};
    size.mask = 0x10;
    size.width = int16_t(across ? std::max(int(view->width), width) : view->width);
    size.height = int16_t(down ? std::max(int(view->height), height) : view->height);
    return uivws(context, view, &size);
}

// ---- Set --------------------------------------------------------------------------------

int set_attrs(ut_context *context, ui_view *view, edit_data *data, const ui_tedit_attrs *attrs, bool creating)
{
    uint32_t mask = attrs ? attrs->mask : 0;
    std::string value;
    int32_t new_length = data->length;
    if (mask & 0x20) {
        ui_string copy{};
        if (int status = uizutStringImport(context, &copy, &attrs->value); status != 0)
            return status;
        const char *text = uizutStringText(context, &copy);
        value = text ? text : "";
        uizutStringFreeInternal(context, &copy);
        new_length = ctl::char_count(context, value);
    }
    bool too_long = false;
    if ((mask & 0x30) == 0x10)
        too_long = attrs->maxlen != 0 && attrs->maxlen < data->length;
    else if ((mask & 0x30) == 0x20)
        too_long = data->maximum != 0 && data->maximum < new_length;
    else if ((mask & 0x30) == 0x30)
        too_long = attrs->maxlen != 0 && attrs->maxlen < new_length;
    if (too_long)
        return 7;
    if (mask & 0x80)
        data->flags = attrs->alwayshome ? (data->flags | TE_ALWAYS_HOME) : (data->flags & ~TE_ALWAYS_HOME);
    if ((mask & 0x1) && !creating && attrs->alignment != data->alignment) {
        data->alignment = attrs->alignment;
        uint32_t kept = win_get_style(view->system) & ~uint32_t(WIN_ES_CENTER | WIN_ES_RIGHT);
        win_set_style(view->system, kept | (control_style(view, data) & (WIN_ES_CENTER | WIN_ES_RIGHT)));
        win_invalidate(view->system);
    }
    if (mask & 0x100) {
        data->height = attrs->cheight;
        if (int status = grow(context, view, data, mask & 0x2, true); status != 0)
            return status;
    }
    if (mask & 0x4)
        select_chars(context, view, attrs->cursorpos, attrs->cursorpos);
    if (mask & 0x2) {
        data->width = attrs->cwidth;
        if (int status = grow(context, view, data, true, mask & 0x100); status != 0)
            return status;
    }
    if (mask & 0x8)
        data->flags = attrs->editable ? (data->flags | TE_EDITABLE) : (data->flags & ~TE_EDITABLE);
    if ((mask & 0x8) || creating)
        view->saved_proc(view->system, WIN_EM_SETREADONLY, !(data->flags & TE_EDITABLE) || view->mode == 1, 0);
    if (mask & 0x10)
        data->maximum = std::min(attrs->maxlen, kLongest);
    if ((mask & 0x20) && !(control_text(view).empty() && attrs->value.text == nullptr)) {
        data->flags |= TE_TOOLKIT_CHANGE;
        win_set_text(view->system, with_crlf(value).c_str());
        view->saved_proc(view->system, WIN_EM_SETMODIFY, 1, 0);
        win_invalidate(view->system);
        data->flags &= ~TE_TOOLKIT_CHANGE;
        data->length = new_length;
        tell_vertical(context, view, data, false);
    }
    if ((mask & 0x40) && attrs->lselect >= attrs->fselect)
        select_chars(context, view, attrs->fselect, attrs->lselect);
    if (mask & (0x20 | 0x40))
        tell_horizontal(context, view, data, false);
    return 0;
}

// ---- Events -----------------------------------------------------------------------------

intptr_t command(ui_view *view, win_window *, uint32_t message, uintptr_t wparam, intptr_t)
{
    auto *data = static_cast<edit_data *>(view->instance);
    if (message != WIN_COMMAND || (wparam >> 16) != WIN_EN_CHANGE || !data)
        return 0;
    tell_vertical(view->context, view, data, false);
    tell_horizontal(view->context, view, data, false);
    if (!(data->flags & TE_TOOLKIT_CHANGE)) {
        data->length = ctl::char_count(view->context, without_cr(control_text(view)));
        ctl::queue_view_event(view->context, view, UIEV_TEDIT_CHANGED, 0);
    }
    return 0;
}

// Whether a character typed over the selection leaves the text within the maximum length.
bool room_for_one(ut_context *context, ui_view *view, edit_data *data)
{
    if (data->maximum == 0)
        return true;
    int32_t start = 0, end = 0;
    read_selection(context, view, &start, &end);
    return ctl::char_count(context, without_cr(control_text(view))) - (end - start) + 1 <= data->maximum;
}

int key_event(ut_context *context, ui_view *view, edit_data *data, ui_event *event)
{
    uint32_t key = uint32_t(event->word[3]), character = uint32_t(event->word[4]);
    bool plain = !(uint32_t(event->word[5]) & (UIKY_CONTROL | UIKY_ALT));
    int consumed = 0;
    if (view->mode != 1 && plain) {
        if (key == 0 && character >= 0x20 && character <= 0xFF) {
            if (room_for_one(context, view, data))
                view->saved_proc(view->system, WIN_CHAR, character, 0);
            consumed = 1;
        } else if (key == 13) {
            if (room_for_one(context, view, data))
                view->saved_proc(view->system, WIN_CHAR, 13, 0);
            consumed = 1;
        } else if (key == 8) {
            view->saved_proc(view->system, WIN_CHAR, 8, 0);
            consumed = 1;
        } else if ((key >= 35 && key <= 40) || key == 46) {
            view->saved_proc(view->system, WIN_KEYDOWN, key, 0);
            consumed = 1;
        }
        if (consumed) {
            view->saved_proc(view->system, WIN_EM_SCROLLCARET, 0, 0);
            tell_vertical(context, view, data, false);
            tell_horizontal(context, view, data, false);
        }
    }
    if (consumed)
        event->word[7] = 1;
    return uivrcep(context, view, event, consumed);
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *data = static_cast<edit_data *>(instance);
    uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_DESTROY: {
        int result = uiezCallVWInstance(context, event, view);
        detach_bars(context, data);
        ctl::free_view(context, view, data, nullptr);
        return result;
    }
    case UIEV_FOCUS_PATH_IN:
        uiseta(context, view);
        ctl::claim_paste(context, view, data->flags & TE_EDITABLE);
        ctl::edit_command_states(context, view, data->flags & TE_EDITABLE);
        return uiezCallVWInstance(context, event, view);
    case UIEV_FOCUS_PATH_OUT:
        if (data->flags & TE_ALWAYS_HOME) {
            select_chars(context, view, 0, 0);
            view->saved_proc(view->system, WIN_EM_LINESCROLL, 0, -0x7FFF);
            tell_vertical(context, view, data, false);
        }
        ctl::give_up_paste(context, view);
        uiserl(context, view);
        return uiezCallVWInstance(context, event, view);
    case UIEV_EDIT_CUT:
        if (data->flags & TE_EDITABLE) {
            view->saved_proc(view->system, WIN_CUT, 0, 0);
            ctl::selection_gone(context, view);
        }
        return 0;
    case UIEV_EDIT_PASTE: {
        int32_t start = 0, end = 0;
        read_selection(context, view, &start, &end);
        if (ctl::commit_paste(context, view, data->maximum, without_cr(control_text(view)), start, end, uitere, uiteno) == 1)
            view->saved_proc(view->system, WIN_PASTE, 0, 0);
        ctl::selection_gone(context, view);
        return 0;
    }
    case UIEV_EDIT_COPY: case UIEV_EDIT_CLEAR:
        view->saved_proc(view->system, code == UIEV_EDIT_COPY ? WIN_COPY : WIN_CLEAR, 0, 0);
        if (code == UIEV_EDIT_CLEAR)
            ctl::selection_gone(context, view);
        return 0;
    case UIEV_KEY:
        return key_event(context, view, data, event);
    case UIEV_RESIZE: {
        int16_t height = 16, leading = 0, widest = 8, average = 7;
        if (ui_font *font = ctl::font_of(context, view))
            uifnzTextMetrics(context, font, &height, &leading, &widest, &average);
        data->width = widest > 0 ? (view->width - 2 * view->border_width) / widest : 0;
        data->height = std::max(0, (view->height - 2 * view->border_width - 6) / std::max(1, height + leading));
        tell_horizontal(context, view, data, true);
        return tell_vertical(context, view, data, true);
    }
    case UIEV_SIZE_QUERY: {
        int width = 0, height = 0;
        natural_size(context, view, data, &width, &height);
        ctl::answer_size(reinterpret_cast<ui_size_request *>(event->word[2]), width, height);
        return 0;
    }
    case UIEV_SCROLLEE_ATTACH: {
        auto *bar = reinterpret_cast<ui_view *>(event->word[3]);
        if (!bar)
            return 0;
        if (event->word[2]) {
            data->horizontal_bar = bar;
            return tell_horizontal(context, view, data, true);
        }
        data->vertical_bar = bar;
        return tell_vertical(context, view, data, true);
    }
    case UIEV_SCROLL: {
        int requested = int(int16_t(event->word[5]));
        if (event->word[2] == 0) {
            view->saved_proc(view->system, WIN_EM_LINESCROLL, 0, requested - data->first_line);
            data->first_line = int16_t(view->saved_proc(view->system, WIN_EM_GETFIRSTVISIBLELINE, 0, 0));
        } else {
            view->saved_proc(view->system, WIN_EM_LINESCROLL, uintptr_t(requested - data->first_column), 0);
            data->first_column = int16_t(requested);
        }
        return 0;
    }
    case UIEV_TEDIT_CHANGED:
        return uiezCallVWInstance(context, event, view);
    case UIEV_TEXT_REQUEST: case UIEV_NAMED_SELECTION:
        return uitezTransferText(context, view, -1, event);
    default:
        return ctl::family_event(context, view, event);
    }
}

int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return ctl::apply_view_attrs(context, view, static_cast<ui_view_attrs *>(attrs), kDropped, kDroppedSecond);
}

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role);

// A key released may have moved the selection: the menus' edit items follow it (not in event
// mode 1, where the control only shows its text).
int key_handler(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    int result = ctl::plain_key_handler(context, window, message, wparam, lparam);
    ui_view *view = ctl::view_of(window);
    if (message == WIN_KEYUP && view && view->instance && view->mode != 1)
        ctl::edit_command_states(context, view, static_cast<edit_data *>(view->instance)->flags & TE_EDITABLE);
    return result;
}

ui_view_class g_class = {
    {const_cast<char *>("tedit"), 5, 0x1F}, nullptr, create_entry, set_entry, ctl::get_entry, mask_entry,
    event_entry, 0, 8, 0, 0x36D, key_handler, command,
};

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role)
{
    auto *attrs = static_cast<const ui_tedit_attrs *>(family_attrs);
    auto *data = ctl::new_data<edit_data>(context);
    if (!data)
        return nullptr;
    uint32_t mask = attrs ? attrs->mask : 0;
    data->alignment = (mask & 0x1) ? attrs->alignment : 3;
    data->casefold = (mask & 0x400) ? attrs->casefold : 3;
    data->wrapstyle = (mask & 0x200) ? attrs->wrapstyle : 3;
    data->width = 20;
    data->height = 1;
    data->flags = TE_ALWAYS_HOME | TE_EDITABLE;
    if ((mask & 0x8) && !attrs->editable)
        data->flags &= ~TE_EDITABLE;
    ui_view_attrs copy;
    ui_view *view = ctl::new_view(context, view_class, parent, view_attrs, role, mask_entry, &copy);
    if (!view) {
        ctl::free_view(context, nullptr, data, nullptr);
        return nullptr;
    }
    view->instance = data;
    bool made = ctl::create_window(context, view, "edit", control_style(view, data), uitezMswWndProc);
    if (made && data->wrapstyle == 2)
        view->saved_proc(view->system, WIN_EM_SETWORDBREAKPROC, 0, reinterpret_cast<intptr_t>(uitezCharWrapProc));
    if (!made || uivrs(context, view, &copy) != 0 || set_attrs(context, view, data, attrs, true) != 0 ||
        ((role == 4 || (role >= 8 && role <= 10)) && ctl::size_if_unset(context, view, &copy, 0x10) != 0)) {
        ctl::free_view(context, view, data, nullptr);
        return nullptr;
    }
    return view;
}

}  // namespace

extern "C" {

// Every character is a place to break a line: a line ends at the last character that fits.
intptr_t uitezCharWrapProc(const char *, int, int length, int action)
{
    switch (action) {
    case 0: return 0;        // the word to the left starts at the line's start
    case 1: return length;   // the word to the right ends at the text's end
    case 2: return 1;        // every character is a delimiter
    default: return action;
    }
}

intptr_t uitezMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    static const ctl::family family{"edit", false};
    intptr_t result = ctl::window_proc(family, window, message, wparam, lparam);
    // a click may have moved the selection: the menus' edit items follow it
    if (message == WIN_LBUTTONUP)
        if (ui_view *view = ctl::view_of(window); view && view->instance && view->mode != 1)
            ctl::edit_command_states(view->context, view,
                                     static_cast<edit_data *>(view->instance)->flags & TE_EDITABLE);
    if (message == WIN_PAINT && !ctl::version_4())
        if (ui_view *view = ctl::view_of(window); view && view->saved_proc)
            uivwzDrawBorder(view->context, view);
    return result;
}

ui_view *uitec(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_tedit_attrs *attrs)
{
    return uivwc(context, &g_class, parent, view_attrs, const_cast<ui_tedit_attrs *>(attrs));
}

int uites(ut_context *context, ui_view *view, const ui_tedit_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    if (attrs->mask & (0x200 | 0x400))
        return 4;
    return set_attrs(context, view, static_cast<edit_data *>(view->instance), attrs, false);
}

int uiteg(ut_context *context, ui_view *view, ui_tedit_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    auto *data = static_cast<edit_data *>(view->instance);
    uint32_t mask = attrs->mask;
    if (mask & 0x20) {
        std::string text = without_cr(control_text(view));
        auto *copy = static_cast<char *>(uiapcal(context, text.size() + 1));
        if (!copy)
            return 13;
        std::memcpy(copy, text.c_str(), text.size() + 1);
        attrs->value = ui_string{copy, int32_t(text.size()), gui::application(context)->charset};
    }
    if (mask & (0x4 | 0x40)) {
        int32_t start = 0, end = 0;
        read_selection(context, view, &start, &end);
        if (mask & 0x4)
            attrs->cursorpos = start;
        if (mask & 0x40) {
            attrs->fselect = start;
            attrs->lselect = end;
        }
    }
    if (mask & 0x1)
        attrs->alignment = data->alignment;
    if (mask & 0x2)
        attrs->cwidth = data->width;
    if (mask & 0x100)
        attrs->cheight = data->height;
    if (mask & 0x8)
        attrs->editable = (data->flags & TE_EDITABLE) ? 1 : 0;
    if (mask & 0x10)
        attrs->maxlen = data->maximum;
    if (mask & 0x80)
        attrs->alwayshome = (data->flags & TE_ALWAYS_HOME) ? 1 : 0;
    if (mask & 0x200)
        attrs->wrapstyle = data->wrapstyle;
    if (mask & 0x400)
        attrs->casefold = data->casefold;
    if (mask & 0x800)
        attrs->typeovermode = 0;
    return 0;
}

void uitef(ut_context *context, ui_tedit_attrs *attrs)
{
    if (attrs && (attrs->mask & 0x20) && attrs->value.text) {
        uiapcfr(context, attrs->value.text);
        attrs->value.text = nullptr;
    }
}

uint32_t *uiteu(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= 0x7FF;
    return mask;
}

int uitere(ut_context *context, ui_view *view, int32_t start, int32_t end, const ui_string *text)
{
    if (!view || !text)
        return 17;
    auto *data = static_cast<edit_data *>(view->instance);
    std::string shown = control_text(view);
    int32_t length = ctl::char_count(context, without_cr(shown));
    if (start < 0 || end < start || end > length)
        return 17;
    std::string insert = text->length < 0 ? std::string(text->text ? text->text : "")
                                          : std::string(text->text ? text->text : "", size_t(text->length));
    int32_t new_length = length - (end - start) + ctl::char_count(context, insert);
    if (data->maximum != 0 && new_length > data->maximum)
        return 17;
    if (!ctl::select_in_control(context, view, start, end))
        return 12;
    data->flags |= TE_TOOLKIT_CHANGE;
    view->saved_proc(view->system, WIN_EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(with_crlf(insert).c_str()));
    data->flags &= ~TE_TOOLKIT_CHANGE;
    data->length = new_length;
    return 0;
}

int uiteno(ut_context *context, ui_view *view)
{
    if (!view)
        return 17;
    return ctl::queue_view_event(context, view, UIEV_TEDIT_CHANGED, 0);
}

ui_view_class *uitevc(ut_context *)
{
    return &g_class;
}

}  // extern "C"
