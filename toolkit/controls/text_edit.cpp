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
// Text is dragged out of an edit from a press on its selection and dropped into it at the
// character boundary under the pointer, where a two-pixel mark follows the pointer over the
// lines; resting near the top or bottom scrolls one line per interval.
//
// Entry points: uitec, uites, uiteg, uitef, uiteu, uitere, uiteno, uitevc, uitezMswWndProc,
// uitezCharWrapProc, uitezDragCapture, uitezDragCursor.
#include "controls_internal.h"
#include "drag_drop_internal.h"
#include "virtual_keys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct edit_mark;

enum : uint16_t { TE_ALWAYS_HOME = 0x1, TE_EDITABLE = 0x2, TE_TOOLKIT_CHANGE = 0x4 };

struct edit_data {
    int32_t alignment, width, height, casefold, wrapstyle, maximum;
    uint16_t flags;
    ui_view *vertical_bar;
    int16_t line_count, first_line;
    ui_view *horizontal_bar;
    int16_t longest_line, first_column;   // as last told to the horizontal bar
    int32_t length;           // characters, a line break counting one
    edit_mark *mark;          // while text is dragged over the edit
    int32_t drop_index;       // where the dropped text goes, in characters
};

constexpr int32_t kLongest = 65534;
constexpr uint32_t kDropped = 0x1C0, kDroppedSecond = 0xC;
constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;

// ---- Line breaks ------------------------------------------------------------------------

// Both copy the runs between line ends whole: a text of megabytes is converted at copying speed.
std::string with_crlf(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t at = 0; at < text.size();) {
        const size_t feed = text.find('\n', at);
        if (feed == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, feed - at);
        out += "\r\n";
        at = feed + 1;
    }
    return out;
}

std::string without_cr(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t cr = text.find('\r', at);
        if (cr == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, cr - at);
        at = cr + 1;
    }
    return out;
}

std::string control_text(ui_view *view)
{
    return win_get_text(view->system);
}

// The control's own text, read in place: a text of megabytes is not copied only to be
// converted.
std::string_view control_view(ui_view *view)
{
    return win_get_text(view->system);
}

// The characters before a byte offset of the control's text as callers count them, a line
// break (CR LF) one: each CR, a character of its own in every set, is taken off the count of
// the text read in place, not copied without them first.
int32_t char_position(ut_context *context, std::string_view shown, size_t offset)
{
    const std::string_view before = shown.substr(0, std::min(offset, shown.size()));
    int32_t returns = 0;
    for (const char *at = before.data(), *end = at + before.size();
         (at = static_cast<const char *>(std::memchr(at, '\r', size_t(end - at)))) != nullptr; ++at)
        ++returns;
    return ctl::char_count(context, before) - returns;
}

void select_chars(ut_context *context, ui_view *view, int32_t start, int32_t end)
{
    ctl::select_in_control(context, view, start, end);
}

void read_selection(ut_context *context, ui_view *view, int32_t *start, int32_t *end)
{
    int32_t from = 0, to = 0;
    view->saved_proc(view->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
    const std::string_view shown = control_view(view);
    *start = char_position(context, shown, size_t(from));
    // the end counted on from the start, the text before it not read twice
    const size_t first = std::min(size_t(from), shown.size());
    *end = to >= from ? *start + char_position(context, shown.substr(first), size_t(to - from))
                      : char_position(context, shown, size_t(to));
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
        request.mask |= UISBR_THUMBSIZE | UISBR_RANGE | UISBR_LINE | UISBR_PAGE;
        request.thumbsize = int16_t(fit);
        request.minimum = 0;
        request.maximum = int16_t(count);
        request.line = 1;
        request.page = int16_t(std::max(data->height - 1, 0));
        data->line_count = int16_t(count);
    }
    if (range || (first != data->first_line && first <= count)) {
        request.mask |= UISBR_VALUE;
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
        request.mask |= UISBR_THUMBSIZE | UISBR_RANGE | UISBR_LINE | UISBR_PAGE;
        request.thumbsize = int16_t(visible);
        request.minimum = 0;
        request.maximum = int16_t(longest);
        request.line = 1;
        request.page = int16_t(std::max(data->width - 1, 0));
        data->longest_line = int16_t(longest);
    }
    int column = std::min(caret_column(context, view), longest - visible);
    if (range || (request.mask & 0x4) || column != data->first_column) {
        request.mask |= UISBR_VALUE;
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
        none.mask = UISBA_SCROLLEE;
        uisbs(context, bar, &none);
    }
    data->vertical_bar = data->horizontal_bar = nullptr;
}

// ---- Styles and size --------------------------------------------------------------------

uint32_t control_style(const ui_view *view, const edit_data *data)
{
    uint32_t style = WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_ES_MULTILINE | WIN_ES_AUTOVSCROLL;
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

void apply_alignment(ui_view *view, const edit_data *data)
{
    const uint32_t kept = win_get_style(view->system) & ~uint32_t(WIN_ES_CENTER | WIN_ES_RIGHT);
    win_set_style(view->system, kept | (control_style(view, data) & (WIN_ES_CENTER | WIN_ES_RIGHT)));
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
    size.mask = UIVA_SIZE;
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
        apply_alignment(view, data);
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

// ---- Drag and drop ----------------------------------------------------------------------

// The mark an edit shows while text is dragged over it, on the line under the pointer.
struct edit_mark {
    std::vector<int16_t> boundaries;   // x of each boundary of the line, then one 1000 beyond
    int line = 0;                      // the line, counted from the first one shown
    int left = 0, top = 0, right = 0, bottom = 0;   // the edit rectangle
    int row = 16;                      // the control's line pitch (the font's character height)
    int16_t height = 20;               // the mark's length: the font's line spacing
    int index = -1;                    // the boundary the mark stands at (-1: not drawn)
};

// Wrap style 1 scrolls the text sideways, which the hit test and the mark do not follow.
bool drags_refused(const edit_data *data)
{
    return data->wrapstyle == 1;
}

win_font *control_font(ui_view *view)
{
    return reinterpret_cast<win_font *>(view->saved_proc(view->system, WIN_GETFONT, 0, 0));
}

int character_height(ui_view *view)
{
    win_textmetric metrics{};
    if (win_font *font = control_font(view))
        win_font_metrics(font, &metrics);
    return metrics.height > 0 ? metrics.height : 16;
}

void edit_rectangle(ui_view *view, edit_mark *mark)
{
    int32_t box[4] = {0, 0, view->width, view->height};
    view->saved_proc(view->system, WIN_EM_GETRECT, 0, reinterpret_cast<intptr_t>(box));
    mark->left = box[0];
    mark->top = box[1];
    mark->right = box[2];
    mark->bottom = box[3];
}

// The bytes of one line of the control (without its line end).
std::string line_text(ui_view *view, int line)
{
    intptr_t start = view->saved_proc(view->system, WIN_EM_LINEINDEX, uintptr_t(line), 0);
    if (start < 0)
        return {};
    intptr_t length = view->saved_proc(view->system, WIN_EM_LINELENGTH, uintptr_t(start), 0);
    std::string buffer(size_t(std::max<intptr_t>(length, 2)), '\0');
    uint16_t size = uint16_t(buffer.size());
    std::memcpy(buffer.data(), &size, sizeof size);
    intptr_t got = view->saved_proc(view->system, WIN_EM_GETLINE, uintptr_t(line), reinterpret_cast<intptr_t>(buffer.data()));
    buffer.resize(size_t(std::clamp<intptr_t>(got, 0, length)));
    return buffer;
}

int32_t prefix_width(win_font *font, const std::string &text, size_t n)
{
    if (!font || n == 0)
        return 0;
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < n && i < text.size(); ++i)
        codes.push_back(uint8_t(text[i]));
    return win_font_extent(font, codes.data(), codes.size());
}

// Where a line of the given width starts within the edit rectangle, by the alignment.
int line_offset(const ui_view *view, const edit_data *data, int rectangle_width, int width)
{
    bool right = data->alignment == 2 || (data->alignment == 3 && ctl::direction_of(view) == 2) ||
                 (data->alignment == 4 && ctl::direction_of(view) != 2);
    if (data->alignment == 0)
        return (rectangle_width - width) / 2;
    return right ? rectangle_width - width - 1 : 0;
}

// The line under y, counted from the top of the text.
int line_under(ui_view *view, int top, int y)
{
    int first = int(view->saved_proc(view->system, WIN_EM_GETFIRSTVISIBLELINE, 0, 0));
    int offset = y - top;
    int height = character_height(view);
    return first + (offset >= 0 ? offset / height : -((height - 1 - offset) / height));
}

// Whether (x, y) lies over the selected text, line by line.
bool over_selection(ui_view *view, const edit_data *data, int x, int y)
{
    int32_t from = 0, to = 0;
    view->saved_proc(view->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
    if (from == to)
        return false;
    edit_mark box;
    edit_rectangle(view, &box);
    int line = line_under(view, box.top, y);
    int first = int(view->saved_proc(view->system, WIN_EM_LINEFROMCHAR, uintptr_t(from), 0));
    int last = int(view->saved_proc(view->system, WIN_EM_LINEFROMCHAR, uintptr_t(to), 0));
    if (line < first || line > last)
        return false;
    win_font *font = control_font(view);
    std::string text = line_text(view, line);
    int whole = prefix_width(font, text, text.size());
    int offset = box.left + line_offset(view, data, box.right - box.left, whole);
    intptr_t start = view->saved_proc(view->system, WIN_EM_LINEINDEX, uintptr_t(line), 0);
    int low = offset, high = offset + whole;
    if (line == first)
        low = offset + prefix_width(font, text, size_t(from - start));
    if (line == last)
        high = offset + prefix_width(font, text, size_t(to - start));
    return x >= low && x <= high;
}

int16_t mark_height(ut_context *context, ui_view *view)
{
    ui_font_metrics metrics{};
    metrics.mask = 0x40;
    if (view->font && uifngm(context, static_cast<ui_font *>(view->font), &metrics) == 0 && metrics.line_spacing > 0)
        return int16_t(metrics.line_spacing);
    return 20;
}

// The line under y and its boundaries; the mark itself is left where it was.
void measure_line(ui_view *view, const edit_data *data, edit_mark *mark, int y)
{
    int first = int(view->saved_proc(view->system, WIN_EM_GETFIRSTVISIBLELINE, 0, 0));
    mark->line = line_under(view, mark->top, y) - first;
    int count = int(view->saved_proc(view->system, WIN_EM_GETLINECOUNT, 0, 0));
    int line = std::min(first + mark->line, std::max(count - 1, 0));
    win_font *font = control_font(view);
    std::string text = line_text(view, line);
    int offset = line_offset(view, data, mark->right - mark->left, prefix_width(font, text, text.size()));
    mark->boundaries.clear();
    for (size_t i = 0; i <= text.size(); ++i)
        mark->boundaries.push_back(int16_t(offset + prefix_width(font, text, i)));
    mark->boundaries.push_back(int16_t(mark->boundaries.back() + 1000));
}

int boundary_under(const edit_mark &mark, int x)
{
    int relative = x - mark.left, best = 0;
    // the last value only closes the last interval: it is never a place of its own
    for (size_t i = 0; i + 1 < mark.boundaries.size(); ++i)
        if (std::abs(mark.boundaries[i] - relative) < std::abs(mark.boundaries[size_t(best)] - relative))
            best = int(i);
    return best;
}

// Draws the mark; drawn again at the same place it is gone (not-xor). Only a line inside the
// edit rectangle shows it.
void draw_edit_mark(ut_context *context, ui_view *view, const edit_mark &mark)
{
    if (mark.index < 0 || size_t(mark.index) + 1 >= mark.boundaries.size())
        return;
    int y = mark.top + mark.line * mark.row;
    if (mark.line < 0 || y + mark.row > mark.bottom)
        return;
    if (uivwdb(context, view) != 0)
        return;
    ui_gc_attrs gc{};
    gc.mask = UIGCA_FOREGROUND | UIGCA_MODE | UIGCA_LINE_WIDTH;
    gc.foreground = uiwsfc(context, 0, 0, 0);
    gc.mode = 64;
    gc.line_width = 2;
    uigrs(context, &gc);
    int16_t x = int16_t(mark.boundaries[size_t(mark.index)] + mark.left);
    ui_point line[2] = {{x, int16_t(y)}, {x, int16_t(y + mark.height)}};
    uiopln(context, line, 2);
    uivwde(context);
}

void end_edit_mark(ut_context *context, ui_view *view, edit_data *data)
{
    if (!data->mark)
        return;
    draw_edit_mark(context, view, *data->mark);
    delete data->mark;
    data->mark = nullptr;
}

// Moves the mark to the boundary under (x, y), building it first when needed; memory that
// cannot be had leaves it undrawn and the drag goes on.
void follow_pointer(ut_context *context, ui_view *view, edit_data *data, int x, int y)
{
    if (!view->system)
        return;
    if (!data->mark) {
        data->mark = new (std::nothrow) edit_mark;
        if (!data->mark)
            return;
        edit_rectangle(view, data->mark);
        data->mark->row = character_height(view);
        data->mark->height = mark_height(context, view);
        win_send(view->system, WIN_PAINT, 0, 0);
    }
    edit_mark moved = *data->mark;
    measure_line(view, data, &moved, y);
    moved.index = boundary_under(moved, x);
    if (moved.line == data->mark->line && moved.index == data->mark->index)
        return;
    draw_edit_mark(context, view, *data->mark);
    *data->mark = std::move(moved);
    draw_edit_mark(context, view, *data->mark);
}

void select_dropped(ut_context *context, ui_view *view, int32_t start, int32_t end)
{
    ui_tedit_attrs range{};
    range.mask = UITEA_SELECTION;
    range.fselect = start;
    range.lselect = end;
    uites(context, view, &range);
}

int drag_event(ut_context *context, ui_view *view, edit_data *data, ui_event *event)
{
    if (!view->system || !view->saved_proc)
        return 1;
    uint32_t text = dd::text_format(context);
    auto *source = reinterpret_cast<ui_dd_source *>(event->word[2]);
    auto *target = reinterpret_cast<ui_dd_target *>(event->word[2]);
    bool editable = (data->flags & TE_EDITABLE) && view->mode != 1;
    switch (uint32_t(event->word[0])) {
    case UIEV_DD_BEGIN: {
        if (drags_refused(data) || !over_selection(view, data, int16_t(event->word[3]), int16_t(event->word[4])))
            return 0;
        ui_dd_source_desc d{};
        d.mask = 0x2 | 0x4 | 0x8 | 0x100;
        d.format_count = 1;
        d.formats = &text;
        d.effects = editable ? 3 : 1;
        d.feedback = 1;
        ui_dd_source *made = nullptr;
        if (uiddsc(context, view, &d, &made) != 0)
            return 0;
        int32_t start = 0, end = 0;
        read_selection(context, view, &start, &end);
        uiddzSetDraggedRange(context, view, std::min(start, end), std::max(start, end));
        event->word[2] = reinterpret_cast<uintptr_t>(made);
        return 0;
    }
    case UIEV_DD_ENDED: {
        int32_t start = 0, end = 0;
        ui_view *dragged = uiddzDraggedRange(context, &start, &end);
        if (dragged == view && event->word[4] == 0 && event->word[3] == DROPEFFECT_MOVE) {
            int32_t from = 0, to = 0;
            read_selection(context, view, &from, &to);
            ui_string empty{const_cast<char *>(""), 0, 0};
            uitere(context, view, start, end, &empty);
            if (from != start || to != end) {
                int32_t shift = from > start ? end - start : 0;
                select_dropped(context, view, from - shift, to - shift);
            }
        }
        uiddsd(context, source);
        uiddzSetDraggedRange(context, nullptr, 0, 0);
        return 0;
    }
    case UIEV_DD_SCROLL: {
        if (!data->mark)
            return 0;
        draw_edit_mark(context, view, *data->mark);
        view->saved_proc(view->system, WIN_EM_LINESCROLL, 0, int16_t(event->word[3]) > 0 ? 1 : -1);
        // the lines are drawn in their new places before the mark goes over them
        win_send(view->system, WIN_PAINT, 0, 0);
        tell_vertical(context, view, data, false);
        measure_line(view, data, data->mark, int16_t(event->word[5]));
        data->mark->index = boundary_under(*data->mark, int16_t(event->word[4]));
        draw_edit_mark(context, view, *data->mark);
        return 0;
    }
    case UIEV_DD_REGISTER: {
        if (!editable || drags_refused(data))
            return 0;
        if (!uiddzct_CreateTarget(context, view, &text, 1, 0))
            return 1;
        ui_dd_scroll_zone zone{};
        zone.mask = 0x1 | 0x2 | 0x10;
        zone.orientation = 2;
        int inset = int(win_profile_int("windows", "DragScrollInset", 11));
        zone.inset = int16_t(std::min(inset, (view->height - 2 * view->border_width) / 3));
        zone.step = 1;
        return uiddtsr(context, view, &zone);
    }
    case UIEV_DD_UNREGISTER:
        end_edit_mark(context, view, data);
        while (view->dnd && !view->dnd->targets.empty())
            uiddtd(context, view->dnd->targets.back());
        return 0;
    case UIEV_DD_ENTER: case UIEV_DD_OVER:
        if (event->word[9])
            follow_pointer(context, view, data, int16_t(event->word[7]), int16_t(event->word[8]));
        return 0;
    case UIEV_DD_LEAVE:
        end_edit_mark(context, view, data);
        return 0;
    case UIEV_DD_DROP: {
        int32_t start = 0, end = 0;
        ui_view *dragged = uiddzDraggedRange(context, &start, &end);
        int x = int16_t(event->word[7]), y = int16_t(event->word[8]);
        if (dragged == view && over_selection(view, data, x, y)) {
            event->word[9] = 3;   // onto its own selection: nothing to do
            return 0;
        }
        if (!data->mark)
            follow_pointer(context, view, data, x, y);
        if (data->mark) {
            int first = int(view->saved_proc(view->system, WIN_EM_GETFIRSTVISIBLELINE, 0, 0));
            int count = int(view->saved_proc(view->system, WIN_EM_GETLINECOUNT, 0, 0));
            int line = std::clamp(first + data->mark->line, 0, std::max(count - 1, 0));
            intptr_t at = view->saved_proc(view->system, WIN_EM_LINEINDEX, uintptr_t(line), 0);
            data->drop_index = char_position(context, control_view(view), size_t(std::max<intptr_t>(at, 0)) +
                                                                             size_t(std::max(data->mark->index, 0)));
        } else {
            data->drop_index = char_position(context, control_view(view), std::string_view::npos);
        }
        if (dragged == view && data->drop_index < end)
            uiddzSetDraggedRange(context, view, end, end + (end - start));
        uiddtrq(context, target, &text, 1, uint32_t(event->word[3]), 0, 0);
        return 0;
    }
    case UIEV_DD_PREPARE: case UIEV_DD_RENDER: {
        bool preparing = uint32_t(event->word[0]) == UIEV_DD_PREPARE;
        uint32_t asked = preparing ? (event->word[3] ? *reinterpret_cast<const uint32_t *>(event->word[3]) : 0)
                                   : uint32_t(event->word[3]);
        if (asked != text)
            return 0;
        // the control holds CR LF; the format carries line feeds alone
        int32_t from = 0, to = 0;
        view->saved_proc(view->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
        std::string shown = control_text(view);
        std::string chosen = without_cr(shown.substr(std::min(size_t(from), shown.size()), size_t(std::max(to - from, 0))));
        if (preparing)
            return uiddtrp(context, source, text, 1, 0, uint32_t(chosen.size() + 1));
        return uiddtrs(context, source, chosen.c_str(), uint32_t(chosen.size() + 1));
    }
    case UIEV_DD_DATA: {
        if (uint32_t(event->word[3]) != text) {
            event->word[8] = 1;
            return 0;
        }
        std::string bytes(event->word[5] + 1, '\0');
        if (uiddtrf(context, target, bytes.data(), uint32_t(event->word[5])) != 0) {
            event->word[8] = 1;
            return 0;
        }
        bytes = without_cr(bytes.substr(0, std::strlen(bytes.c_str())));
        end_edit_mark(context, view, data);
        int32_t at = data->drop_index;
        ui_string inserted{bytes.data(), int32_t(bytes.size()), 0};
        if (uitere(context, view, at, at, &inserted) != 0) {
            event->word[8] = 1;
            return 0;
        }
        if (event->word[4] == DROPEFFECT_MOVE) {
            uifst(context, view);
            select_dropped(context, view, at, at + ctl::char_count(context, bytes));
            if (view->window)
                uiwnra(context, view->window);
        }
        event->word[8] = 0;
        return 0;
    }
    default:
        return 1;
    }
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
        data->length = char_position(view->context, control_view(view), std::string_view::npos);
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
    return char_position(context, control_view(view), std::string_view::npos) - (end - start) + 1 <= data->maximum;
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
        } else if (key == 0 && character > 0xFF) {
            char bytes[5];
            ctl::unpack_character(character, bytes);
            if (room_for_one(context, view, data) && (data->flags & TE_EDITABLE))
                view->saved_proc(view->system, WIN_EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(bytes));
            consumed = 1;
        } else if (key == WIN_VK_RETURN) {
            if (room_for_one(context, view, data))
                view->saved_proc(view->system, WIN_CHAR, 13, 0);
            consumed = 1;
        } else if (key == WIN_VK_BACKSPACE) {
            view->saved_proc(view->system, WIN_CHAR, 8, 0);
            consumed = 1;
        } else if ((key >= WIN_VK_END && key <= WIN_VK_DOWN) || key == WIN_VK_DELETE) {
            view->saved_proc(view->system, WIN_KEYDOWN, key, 0);
            consumed = 1;
        }
    } else if (view->mode != 1 && (key == WIN_VK_END || key == WIN_VK_HOME) &&
               (uint32_t(event->word[5]) & (UIKY_CONTROL | UIKY_ALT)) == UIKY_CONTROL) {
        // Ctrl+End and Ctrl+Home: the control goes to the text's end or start, told of the Ctrl
        // that came with this key rather than reading the keyboard's state by now.
        view->saved_proc(view->system, WIN_KEYDOWN, key, intptr_t(WIN_KEY_CONTROL_HELD));
        consumed = 1;
    }
    if (consumed) {
        view->saved_proc(view->system, WIN_EM_SCROLLCARET, 0, 0);
        tell_vertical(context, view, data, false);
        tell_horizontal(context, view, data, false);
        event->word[7] = 1;
    }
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
        delete data->mark;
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
        if (ctl::commit_paste(context, view, data->maximum, without_cr(control_view(view)), start, end, uitere, uiteno) == 1)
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
        // No bar: the bar is going, and the edit must not reach it when it goes itself.
        if (!bar) {
            (event->word[2] ? data->horizontal_bar : data->vertical_bar) = nullptr;
            return 0;
        }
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
    case UIEV_DD_BEGIN: case UIEV_DD_FEEDBACK: case UIEV_DD_ENDED: case UIEV_DD_SCROLL: case UIEV_DD_REGISTER:
    case UIEV_DD_UNREGISTER: case UIEV_DD_ENTER: case UIEV_DD_OVER: case UIEV_DD_LEAVE: case UIEV_DD_DROP:
    case UIEV_DD_PREPARE: case UIEV_DD_RENDER: case UIEV_DD_DATA:
        return data ? drag_event(context, view, data, event) : 1;
    case UIEV_TEXT_REQUEST: case UIEV_NAMED_SELECTION:
        return uitezTransferText(context, view, -1, event);
    default:
        return ctl::family_event(context, view, event);
    }
}

// The control reads as its view does: right to left where the application supports it, and
// its start and end alignments on the sides that reading order gives them.
void apply_reading_order(ut_context *context, ui_view *view, const edit_data *data)
{
    const bool rtl = (gui::application(context)->rtl_flags & 0x1) && ctl::direction_of(view) == 2;
    const uint32_t ex = win_get_ex_style(view->system);
    win_set_ex_style(view->system, rtl ? ex | WIN_EXSTYLE_RTLREADING : ex & ~uint32_t(WIN_EXSTYLE_RTLREADING));
    apply_alignment(view, data);
}

int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    const uint32_t before = ctl::direction_of(view);
    const int result =
        ctl::apply_view_attrs(context, view, static_cast<ui_view_attrs *>(attrs), kDropped, kDroppedSecond);
    // Set after the control is shown, a new reading order takes effect at once.
    if (result == 0 && view->system && view->instance && ctl::direction_of(view) != before) {
        apply_reading_order(context, view, static_cast<edit_data *>(view->instance));
        win_invalidate(view->system);
    }
    return result;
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
    // A view read right to left gets a control that reads so from the start.
    apply_reading_order(context, view, data);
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

int uitezDragCapture(ut_context *context, ui_view *view, win_window *window, uint32_t message, uintptr_t wparam,
                     intptr_t lparam, win_proc procedure)
{
    auto *data = view ? static_cast<edit_data *>(view->instance) : nullptr;
    if (!data || !view->system || !view->saved_proc)
        return 1;
    switch (message) {
    case WIN_LBUTTONDOWN: case WIN_RBUTTONDOWN: {
        int hit = !drags_refused(data) && over_selection(view, data, int16_t(lparam & 0xFFFF), int16_t(lparam >> 16));
        if (hit)
            win_set_capture(window);
        return uiddzwp_WndProc(context, view, window, message, wparam, lparam, hit, procedure);
    }
    case WIN_MOUSEMOVE: case WIN_LBUTTONUP: case WIN_RBUTTONUP:
        return uiddzwp_WndProc(context, view, window, message, wparam, lparam, 1, procedure);
    default:
        return 1;
    }
}

int uitezDragCursor(ut_context *, ui_view *view, win_window *window)
{
    auto *data = view ? static_cast<edit_data *>(view->instance) : nullptr;
    if (!data || !view->system || !view->saved_proc || drags_refused(data))
        return 1;
    if (!ctl::drag_may_start(window))
        return 1;
    int x = 0, y = 0;
    win_get_cursor_pos(&x, &y);
    win_screen_to_client(window, &x, &y);
    if (!over_selection(view, data, x, y))
        return 1;
    win_set_cursor(win_system_cursor(WIN_CURSOR_ARROW));
    return 0;
}

intptr_t uitezMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    static const ctl::family family{"edit", false};
    // Over the selected text the arrow says it can be dragged; a press there is held back
    // from the control while it may start a drag.
    if (ui_view *owner = ctl::view_of(window); owner && owner->instance && owner->saved_proc) {
        if (message == WIN_SETCURSOR && uitezDragCursor(owner->context, owner, window) == 0)
            return 1;
        if ((message == WIN_LBUTTONDOWN || message == WIN_RBUTTONDOWN || message == WIN_MOUSEMOVE ||
             message == WIN_LBUTTONUP || message == WIN_RBUTTONUP) &&
            uitezDragCapture(owner->context, owner, window, message, wparam, lparam, owner->saved_proc) == 0) {
            int withdrawn = 0;
            uivwzDefWndProc(owner->context, owner, window, message, wparam, lparam, &withdrawn);
            return 0;
        }
    }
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
        const std::string text = without_cr(control_view(view));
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
    int32_t length = char_position(context, control_view(view), std::string_view::npos);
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
