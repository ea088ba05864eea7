// The text field family (uifi, class "field"): one line of text over a system "edit" control.
// Positions and lengths the caller sees are characters of the session character set; the
// control counts bytes, so every position crosses between the two here. A text the toolkit
// puts into the control is no change of the user's: only what the user types, cuts, pastes or
// clears queues event 0x1069.
//
// A field made rendered has no control of its own: its text and selection are kept here while
// it is drawn by the toolkit (rendered_fields.cpp), and a window's shared control stands in for
// its own while it has the focus.
//
// Entry points: uific, uifis, uifig, uifif, uifiu, uifire, uifino, uifivc, uifizMswWndProc.
#include "text_field_internal.h"
#include "kolvane_drag.h"
#include "virtual_keys.h"

#include <algorithm>
#include <cstring>
#include <string>

using fld::field_data;
using namespace fld;

namespace {

constexpr int32_t kLongest = 32768;
constexpr uint32_t kSupported = 0x15FF;
// View attributes a field does not take: canvasmovable, canvasx/canvasy and the scroll flag;
// in the second word dirchange and validkeys.
constexpr uint32_t kDropped = 0x1C0, kDroppedSecond = 0xC;
constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;

// ---- Characters and bytes ---------------------------------------------------------------

using ctl::byte_of;
using ctl::char_count;
using ctl::char_of;

// The field's text: the control's, or a rendered field's stored one while no control holds it.
std::string control_text(ui_view *view)
{
    if (view->system)
        return std::string(win_get_text(view->system));
    auto *data = static_cast<const field_data *>(view->instance);
    return data && data->stored ? std::string(data->stored, size_t(data->stored_bytes)) : std::string();
}

// Puts a text into the control as the toolkit's own change; a rendered field without a control
// keeps it and is painted again. False when memory for the stored text runs out.
bool put_text(ut_context *context, ui_view *view, field_data *data, const std::string &text)
{
    if (!view->system) {
        if (!store_text(context, data, text.data(), text.size()))
            return false;
        uivwzInvalidate(context, view, nullptr);
        return true;
    }
    data->flags |= FI_TOOLKIT_CHANGE;
    win_set_text(view->system, text.c_str());
    win_invalidate(view->system);
    data->flags &= ~FI_TOOLKIT_CHANGE;
    return true;
}

void select_chars(ut_context *context, ui_view *view, int32_t start, int32_t end)
{
    if (view->system) {
        ctl::select_in_control(context, view, start, end);
        return;
    }
    auto *data = static_cast<field_data *>(view->instance);
    data->selection_start = start;
    data->selection_end = end;
}

void read_selection(ut_context *context, ui_view *view, int32_t *start, int32_t *end)
{
    if (!view->system) {
        auto *data = static_cast<const field_data *>(view->instance);
        int32_t length = char_count(context, control_text(view));
        *start = std::clamp(data->selection_start, 0, length);
        *end = data->selection_end < 0 ? length : std::clamp(data->selection_end, 0, length);
        return;
    }
    int32_t from = 0, to = 0;
    win_send(view->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
    std::string text = control_text(view);
    *start = char_of(context, text, size_t(from));
    *end = char_of(context, text, size_t(to));
}

}  // namespace

// ---- Styles -----------------------------------------------------------------------------

uint32_t fld::alignment_style(ut_context *context, const ui_view *view, int32_t alignment)
{
    bool rtl_capable = gui::application(context)->rtl_flags & 0x1;
    uint32_t right = rtl_capable ? WIN_ES_RIGHT : WIN_ES_MULTILINE | WIN_ES_RIGHT;
    switch (alignment) {
    case 0: return WIN_ES_MULTILINE | WIN_ES_CENTER;
    case 2: return WIN_ES_MULTILINE | WIN_ES_RIGHT;
    case 3: return ctl::direction_of(view) == 1 ? 0 : right;
    case 4: return ctl::direction_of(view) == 2 ? 0 : right;
    default: return 0;
    }
}

bool fld::store_text(ut_context *context, field_data *data, const char *text, size_t bytes)
{
    if (int32_t(bytes) + 1 > data->stored_capacity) {
        auto *grown = static_cast<char *>(gui::allocate(context, bytes + 1));
        if (!grown)
            return false;
        gui::release(context, data->stored);
        data->stored = grown;
        data->stored_capacity = int32_t(bytes + 1);
    }
    std::memcpy(data->stored, text, bytes);
    data->stored[bytes] = '\0';
    data->stored_bytes = int32_t(bytes);
    data->stored_charset = gui::application(context)->charset;
    return true;
}

namespace {

uint32_t control_style(ut_context *context, const ui_view *view, const field_data *data)
{
    uint32_t style = WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_ES_AUTOHSCROLL;
    if (view->flags & VW_BORDERED)
        style |= WIN_STYLE_BORDER;
    if (data->flags & FI_SECURE)
        style |= WIN_ES_PASSWORD;
    if (data->casefold == 1)
        style |= WIN_ES_UPPERCASE;
    if (data->casefold == 2)
        style |= WIN_ES_LOWERCASE;
    if (!(data->flags & FI_EDITABLE) || view->mode == 1)
        style |= WIN_ES_READONLY;
    return style | alignment_style(context, view, data->alignment);
}

win_window *make_control(ut_context *context, ui_view *view, win_proc procedure)
{
    auto *data = static_cast<field_data *>(view->instance);
    return ctl::create_window(context, view, "edit", control_style(context, view, data), procedure);
}

// ---- Size -------------------------------------------------------------------------------

void natural_size(ut_context *context, ui_view *view, const field_data *data, int *width, int *height)
{
    int16_t font_height = 16, leading = 0, widest = 8, average = 7;
    if (ui_font *font = ctl::font_of(context, view))
        uifnzTextMetrics(context, font, &font_height, &leading, &widest, &average);
    bool bordered = view->flags & VW_BORDERED;
    *width = bordered ? data->width * average + widest : data->width * average - average / 2 + widest;
    *height = font_height + leading;
    if (bordered)
        *height = *height * 3 / 2;
}

int32_t width_in_chars(ut_context *context, ui_view *view, int view_width)
{
    int16_t font_height = 16, leading = 0, widest = 8, average = 7;
    if (ui_font *font = ctl::font_of(context, view))
        uifnzTextMetrics(context, font, &font_height, &leading, &widest, &average);
    int usable = view_width - 2 * view->border_width - 13;
    return widest > 0 && usable > 0 ? usable / widest : 0;
}

int resize_to_width(ut_context *context, ui_view *view, field_data *data, bool keep_proposed)
{
    ui_size_request query{};
    if (keep_proposed) {
        query.width = view->width;
        query.height = view->height;
    }
    int width = 0, height = 0;
    natural_size(context, view, data, &width, &height);
    ctl::answer_size(&query, width, height);
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    size.width = query.answer[2];
    size.height = keep_proposed ? view->height : query.answer[3];
    return uivrs(context, view, &size);
}

// ---- Set --------------------------------------------------------------------------------

// The body of uifis and of creation; sized says that the creating view attributes gave a size.
int set_attrs(ut_context *context, ui_view *view, field_data *data, const ui_field_attrs *attrs, bool creating,
              bool sized = false)
{
    uint32_t mask = attrs ? attrs->mask : 0;
    ui_string value{};
    int32_t new_length = data->length;
    if (mask & 0x20) {
        if (int status = uizutStringImport(context, &value, &attrs->value); status != 0)
            return status;
        new_length = char_count(context, uizutStringText(context, &value) ? uizutStringText(context, &value) : "");
    }
    // Every length check comes first, so that a refused call changes nothing.
    bool too_long = false;
    if ((mask & 0x30) == 0x10)
        too_long = attrs->maxlen != 0 && attrs->maxlen < data->length;
    else if ((mask & 0x30) == 0x20)
        too_long = data->maximum != 0 && data->maximum < new_length;
    else if ((mask & 0x30) == 0x30)
        too_long = attrs->maxlen != 0 && attrs->maxlen < new_length;
    if (too_long) {
        uizutStringFreeInternal(context, &value);
        return 7;
    }
    if (mask & 0x80)
        data->flags = attrs->alwayshome ? (data->flags | FI_ALWAYS_HOME) : (data->flags & ~FI_ALWAYS_HOME);
    else if (creating)
        data->flags |= FI_ALWAYS_HOME;
    if ((mask & 0x1) && !creating && attrs->alignment != data->alignment) {
        // Only a new control takes a new alignment: text, selection and focus go over to it.
        int32_t old = data->alignment;
        data->alignment = attrs->alignment;
        if (uitezRebuildControl(context, view, make_control, uifizMswWndProc, 0) != 0) {
            data->alignment = old;
            return 1;
        }
    }
    if (mask & 0x8)
        data->flags = attrs->editable ? (data->flags | FI_EDITABLE) : (data->flags & ~FI_EDITABLE);
    else if (creating)
        data->flags |= FI_EDITABLE;
    if (((mask & 0x8) || creating) && view->system)
        win_send(view->system, WIN_EM_SETREADONLY, !(data->flags & FI_EDITABLE) || view->mode == 1, 0);
    if (mask & 0x10) {
        data->maximum = std::min(attrs->maxlen, kLongest);
        // The control counts bytes: a character of a multi-byte set may take up to four.
        int32_t bytes = uitxms(context, 0) > 1 ? std::min(data->maximum * uitxms(context, 0), kLongest) : data->maximum;
        if (view->system)
            win_send(view->system, WIN_EM_LIMITTEXT, uintptr_t(bytes), 0);
    }
    if (mask & 0x20) {
        const char *text = uizutStringText(context, &value);
        bool kept = put_text(context, view, data, text ? text : "");
        uizutStringFreeInternal(context, &value);
        if (!kept)
            return 12;
        data->length = new_length;
    }
    if (mask & 0x4) {
        if (creating) {
            data->selection_start = data->selection_end = attrs->cursorpos;
        } else {
            select_chars(context, view, attrs->cursorpos, attrs->cursorpos);
        }
    }
    if (mask & 0x2) {
        data->width = attrs->cwidth;
        if (int status = resize_to_width(context, view, data, creating && sized); status != 0)
            return status;
    } else if (creating) {
        if (sized) {
            data->width = width_in_chars(context, view, view->width);
        } else {
            data->width = 20;
            if (int status = resize_to_width(context, view, data, false); status != 0)
                return status;
        }
    }
    if (mask & 0x40) {
        if (creating) {
            data->selection_start = attrs->fselect;
            data->selection_end = attrs->lselect;
        } else {
            select_chars(context, view, attrs->fselect, attrs->lselect);
            ctl::edit_command_states(context, view, data->flags & FI_EDITABLE);
        }
    } else if (creating && !(mask & 0x4)) {
        data->selection_start = 0;
        data->selection_end = -1;
    }
    if (creating)
        select_chars(context, view, data->selection_start, data->selection_end);
    return 0;
}

// ---- Events -----------------------------------------------------------------------------

intptr_t command(ui_view *view, win_window *, uint32_t message, uintptr_t wparam, intptr_t)
{
    auto *data = static_cast<field_data *>(view->instance);
    if (message != WIN_COMMAND || (wparam >> 16) != WIN_EN_CHANGE || !data || (data->flags & FI_TOOLKIT_CHANGE))
        return 0;
    data->length = char_count(view->context, control_text(view));
    ctl::queue_view_event(view->context, view, UIEV_FIELD_CHANGED, 0);
    return 0;
}

int focus_in(ut_context *context, ui_view *view, field_data *data, ui_event *event)
{
    if (!(data->flags & FI_ALWAYS_HOME)) {
        read_selection(context, view, &data->selection_start, &data->selection_end);
        select_chars(context, view, data->selection_start, data->selection_end);
    } else if (!(data->flags & FI_MOUSE_ACTIVATED)) {
        select_chars(context, view, data->selection_start, data->selection_end);
    }
    data->flags &= ~FI_MOUSE_ACTIVATED;
    uiseta(context, view);
    ctl::claim_paste(context, view, data->flags & FI_EDITABLE);
    ctl::edit_command_states(context, view, data->flags & FI_EDITABLE);
    return uiezCallVWInstance(context, event, view);
}

int focus_out(ut_context *context, ui_view *view, field_data *data, ui_event *event)
{
    if (!(view->flags & VW_SHOWN))
        return 0;
    if (data->flags & FI_ALWAYS_HOME) {
        data->selection_start = 0;
        data->selection_end = -1;
    } else {
        read_selection(context, view, &data->selection_start, &data->selection_end);
    }
    select_chars(context, view, data->selection_start, data->selection_end);
    ctl::give_up_paste(context, view);
    uiserl(context, view);
    return uiezCallVWInstance(context, event, view);
}

// What the user types reaches the control through the field's key event: characters (in a
// multi-byte set the bytes of one arrive packed in one word), Backspace, Delete and the caret
// keys. A view in event mode 1 only shows its text: its control gets no key.
// Whether a character typed over the selection keeps the field within its maximum length in
// characters; the control's own limit counts bytes, which a multi-byte set may leave room in.
bool room_for_one(ut_context *context, ui_view *view, const field_data *data)
{
    if (!data || data->maximum == 0)
        return true;
    int32_t start = 0, end = 0;
    read_selection(context, view, &start, &end);
    return char_count(context, control_text(view)) - (end - start) + 1 <= data->maximum;
}

int key_event(ut_context *context, ui_view *view, ui_event *event)
{
    uint32_t key = uint32_t(event->word[3]), character = uint32_t(event->word[4]);
    uint32_t modifiers = uint32_t(event->word[5]);
    bool plain = !(modifiers & (UIKY_CONTROL | UIKY_ALT));
    int consumed = 0;
    if (view->mode != 1 && view->saved_proc && plain) {
        if (key == 0 && character != 0 && !room_for_one(context, view, static_cast<field_data *>(view->instance))) {
            consumed = 1;
        } else if (key == 0 && character > 0xFF) {
            char bytes[5];
            ctl::unpack_character(character, bytes);
            if (!(win_get_style(view->system) & WIN_ES_READONLY))
                view->saved_proc(view->system, WIN_EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(bytes));
            consumed = 1;
        } else if (key == 0 && character != 0) {
            view->saved_proc(view->system, WIN_CHAR, character, 0);
            consumed = 1;
        } else if (key == WIN_VK_BACKSPACE) {
            view->saved_proc(view->system, WIN_CHAR, 8, 0);
            consumed = 1;
        } else if ((key >= WIN_VK_END && key <= WIN_VK_DOWN) || key == WIN_VK_DELETE) {
            view->saved_proc(view->system, WIN_KEYDOWN, key, 0);
            consumed = 1;
        }
    }
    if (consumed)
        event->word[7] = 1;
    return uivrcep(context, view, event, consumed);
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *data = static_cast<field_data *>(instance);
    uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_DESTROY:
        // A rendered field lets go of the shared control lying over it first, so that the
        // control names no freed view, then gives its pair back.
        if (rendered(view) && data) {
            uifizDetachSharedEdit(context, view, nullptr, false);
            uifizDestroyEdit(context, data, view);
            gui::release(context, data->stored);
            data->stored = nullptr;
        }
        if (data)
            uifizFreeDropMark(data);
        return ctl::destroy_event(context, view, event, data, nullptr);
    case UIEV_ENABLED: case UIEV_DISABLED:
        // A field of its own system control greys and takes no typing while disabled; a
        // rendered field draws itself from the view's flag.
        if (!rendered(view) && view->system)
            win_enable(view->system, code == UIEV_ENABLED ? 1 : 0);
        return ctl::family_event(context, view, event);
    case UIEV_FOCUS_PATH_IN:   // 0x1008: the field takes the keyboard focus
        return focus_in(context, view, data, event);
    case UIEV_FOCUS_PATH_OUT:
        if (rendered(view))
            return uifizDetachSharedEdit(context, view, event, true);
        return focus_out(context, view, data, event);
    case UIEV_EDIT_CUT:
        if (data->flags & FI_EDITABLE) {
            win_send(view->system, WIN_CUT, 0, 0);
            ctl::selection_gone(context, view);
        }
        return 0;
    case UIEV_EDIT_COPY:
        win_send(view->system, WIN_COPY, 0, 0);
        return 0;
    case UIEV_EDIT_PASTE: {
        int32_t start = 0, end = 0;
        read_selection(context, view, &start, &end);
        if (ctl::commit_paste(context, view, data->maximum, control_text(view), start, end, uifire, uifino) == 1)
            win_send(view->system, WIN_PASTE, 0, 0);
        ctl::selection_gone(context, view);
        return 0;
    }
    case UIEV_EDIT_CLEAR:
        if (data->flags & FI_EDITABLE) {
            win_send(view->system, WIN_CLEAR, 0, 0);
            ctl::selection_gone(context, view);
        }
        return 0;
    case UIEV_KEY:
        return key_event(context, view, event);
    case UIEV_RESIZE:
        data->width = width_in_chars(context, view, view->width);
        return 0;
    case UIEV_SIZE_QUERY: {
        int width = 0, height = 0;
        natural_size(context, view, data, &width, &height);
        ctl::answer_size(reinterpret_cast<ui_size_request *>(event->word[2]), width, height);
        return 0;
    }
    case UIEV_FIELD_CHANGED:
        return uiezCallVWInstance(context, event, view);
    case UIEV_DD_BEGIN: case UIEV_DD_FEEDBACK: case UIEV_DD_ENDED: case UIEV_DD_SCROLL: case UIEV_DD_REGISTER:
    case UIEV_DD_UNREGISTER: case UIEV_DD_ENTER: case UIEV_DD_OVER: case UIEV_DD_LEAVE: case UIEV_DD_DROP:
    case UIEV_DD_PREPARE: case UIEV_DD_RENDER: case UIEV_DD_DATA:
        // a field drawn by the toolkit takes no part in drags
        if (rendered(view) || !data || (data->flags & FI_SECURE))
            return 1;
        return uifizDragEvent(context, view, event);
    case UIEV_TEXT_REQUEST: case UIEV_NAMED_SELECTION:
        // A secure field's text is no more handed over than it is copied.
        if (data->flags & FI_SECURE)
            return 1;
        return uitezTransferText(context, view, -1, event);
    default:
        return ctl::family_event(context, view, event);
    }
}

int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    auto *request = static_cast<ui_view_attrs *>(attrs);
    const int result = ctl::apply_view_attrs(context, view, request, kDropped, kDroppedSecond);
    // A reading order given after the control was made puts its start and end alignments on
    // the sides that order reads from.
    const bool ordered = request && (request->mask & UIVA_MASK2) && (request->mask2 & UIVA2_READING_ORDER);
    if (result == 0 && ordered && (gui::application(context)->rtl_flags & 0x1) && view->instance) {
        if (view->system)
            uivwzSetReadingOrder(context, view, static_cast<field_data *>(view->instance)->alignment);
        else
            uivwzInvalidate(context, view, nullptr);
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
        ctl::edit_command_states(context, view, static_cast<field_data *>(view->instance)->flags & FI_EDITABLE);
    return result;
}

ui_view_class g_class = {
    {const_cast<char *>("field"), 5, 0x1F}, nullptr, create_entry, set_entry,
    ctl::get_entry, mask_entry, event_entry, 0, 8, 0, 0x361, key_handler, command,
};
ui_view_class g_rendered_class = {
    {const_cast<char *>("field"), 5, 0x1F}, nullptr, create_entry, set_entry,
    ctl::get_entry, mask_entry, uifizRenderedEvent, 0, 8, 0, 0x341, key_handler, command,
};

// The last steps of making a field when it has no control of its own; false when no pair of
// shared controls can be had for its styles.
bool create_rendered(ut_context *context, ui_view *view, field_data *data, const ui_field_attrs *attrs,
                     ui_view_attrs *copy)
{
    view->view_class = &g_rendered_class;
    view->flags |= VW_RENDERED | VW_WINDOWLESS;
    data->flags |= FI_HANDED_BACK;
    if (uivrs(context, view, copy) != 0 || !make_rendered(context, view, data, copy))
        return false;
    return set_attrs(context, view, data, attrs, true, copy->mask & (UIVA_INNER_SIZE | UIVA_SIZE)) == 0;
}

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role)
{
    auto *attrs = static_cast<const ui_field_attrs *>(family_attrs);
    auto *data = ctl::new_data<field_data>(context);
    if (!data)
        return nullptr;
    uint32_t mask = attrs ? attrs->mask : 0;
    data->alignment = (mask & 0x1) ? attrs->alignment : 3;
    data->casefold = (mask & 0x400) ? attrs->casefold : 3;
    if ((mask & 0x100) && attrs->secure) {
        data->flags |= FI_SECURE;
        data->alignment = 3;
    }
    data->flags |= FI_EDITABLE;
    if ((mask & 0x8) && !attrs->editable)
        data->flags &= ~FI_EDITABLE;
    ui_view_attrs copy;
    ui_view *view = ctl::new_view(context, view_class, parent, view_attrs, role, mask_entry, &copy);
    if (!view) {
        ctl::free_view(context, nullptr, data, nullptr);
        return nullptr;
    }
    view->instance = data;
    if ((mask & 0x1000) && attrs->rendered == 1) {
        if (create_rendered(context, view, data, attrs, &copy))
            return view;
        uifizDestroyEdit(context, data, view);
        gui::release(context, data->stored);
        ctl::free_view(context, view, data, nullptr);
        return nullptr;
    }
    if (!make_control(context, view, uifizMswWndProc) || uivrs(context, view, &copy) != 0 ||
        set_attrs(context, view, data, attrs, true, copy.mask & (UIVA_INNER_SIZE | UIVA_SIZE)) != 0) {
        ctl::free_view(context, view, data, nullptr);
        return nullptr;
    }
    return view;
}

}  // namespace

ui_view_class *fld::field_class()
{
    return &g_class;
}

ui_view_class *fld::rendered_class()
{
    return &g_rendered_class;
}

extern "C" {

intptr_t uifizMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    static const ctl::family family{"edit", false};
    // A control no field holds (a shared one handed back, or one whose view is gone) types
    // nothing: what it is sent otherwise is its own procedure's.
    ui_view *owner = ctl::view_of(window);
    auto *owner_data = owner ? static_cast<field_data *>(owner->instance) : nullptr;
    if (!owner || !owner_data || (rendered(owner) && (owner_data->flags & FI_HANDED_BACK))) {
        if (message == WIN_CHAR)
            return 0;
        win_proc own = nullptr;
        win_class_info("edit", &own);
        return own ? own(window, message, wparam, lparam) : 0;
    }
    if (rendered(owner)) {
        // Presses on the shared control are tracked for the double click it does not make itself.
        if (message == WIN_LBUTTONDOWN || message == WIN_LBUTTONDBLCLK)
            uifizClickTrack(owner->context, owner, &message, lparam, wparam, 0);
        if (message == WIN_LBUTTONUP || message == WIN_KEYUP) {
            owner_data->flags &= ~FI_RELEASE_OWED;
            if (owner_data->pair)
                owner_data->pair->button_state = 0;
        }
    }
    // A click brings the focus with it: the focus-in that follows keeps the caret the click put.
    if (message == WIN_LBUTTONDOWN)
        if (ui_view *view = ctl::view_of(window); view && view->instance)
            static_cast<field_data *>(view->instance)->flags |= FI_MOUSE_ACTIVATED;
    // Over the selected text the arrow says it can be dragged.
    if (message == WIN_SETCURSOR && !rendered(owner) && uifizDragCursor(owner->context, owner, window) == 0)
        return 1;
    // A press on the selected text is held back from the control while it may start a drag.
    if (!rendered(owner) && owner->saved_proc && !(owner_data->flags & FI_SECURE) &&
        (message == WIN_LBUTTONDOWN || message == WIN_RBUTTONDOWN || message == WIN_MOUSEMOVE ||
         message == WIN_LBUTTONUP || message == WIN_RBUTTONUP)) {
        if (uiddzCaptureMouse(owner->context, owner, window, message, wparam, lparam, owner->saved_proc) == 0) {
            int withdrawn = 0;
            uivwzDefWndProc(owner->context, owner, window, message, wparam, lparam, &withdrawn);
            return 0;
        }
    }
    // From version 4 a flat frame takes the place of the control's own.
    if (message == WIN_NCPAINT && ctl::version_4())
        if (ui_view *view = ctl::view_of(window); view && view->saved_proc && uivwzDrawFrame(view->context, view) == 0)
            return 0;
    intptr_t result = ctl::window_proc(family, window, message, wparam, lparam);
    // a click may have moved the selection: the menus' edit items follow it
    if (message == WIN_LBUTTONUP)
        if (ui_view *view = ctl::view_of(window); view && view->instance && view->mode != 1)
            ctl::edit_command_states(view->context, view,
                                     static_cast<field_data *>(view->instance)->flags & FI_EDITABLE);
    if (message == WIN_PAINT && !ctl::version_4())
        if (ui_view *view = ctl::view_of(window); view && view->saved_proc)
            uivwzDrawBorder(view->context, view);
    // The newer look keeps the text against the frame.
    if (message == WIN_SETFONT && ctl::version_4())
        win_send(window, WIN_EM_SETMARGINS, WIN_EC_LEFTMARGIN | WIN_EC_RIGHTMARGIN, 0);
    return result;
}

ui_view *uific(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_field_attrs *attrs)
{
    return uivwc(context, &g_class, parent, view_attrs, const_cast<ui_field_attrs *>(attrs));
}

int uifis(ut_context *context, ui_view *view, const ui_field_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    if (attrs->mask & (0x100 | 0x400))
        return 4;
    return set_attrs(context, view, static_cast<field_data *>(view->instance), attrs, false);
}

int uifig(ut_context *context, ui_view *view, ui_field_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    auto *data = static_cast<field_data *>(view->instance);
    uint32_t mask = attrs->mask;
    if (mask & 0x20) {
        ui_application *app = gui::application(context);
        std::string text = control_text(view);
        auto *copy = static_cast<char *>(uiapcal(context, text.size() + 1));
        if (!copy)
            return 0;
        std::memcpy(copy, text.c_str(), text.size() + 1);
        attrs->value = ui_string{copy, int32_t(text.size()), app->charset};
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
    if (mask & 0x8)
        attrs->editable = (data->flags & FI_EDITABLE) ? 1 : 0;
    if (mask & 0x10)
        attrs->maxlen = data->maximum;
    if (mask & 0x80)
        attrs->alwayshome = (data->flags & FI_ALWAYS_HOME) ? 1 : 0;
    if (mask & 0x100)
        attrs->secure = data->flags & FI_SECURE;
    if (mask & 0x400)
        attrs->casefold = data->casefold;
    if (mask & 0x1000)
        attrs->rendered = rendered(view) ? 1 : 0;
    return 0;
}

void uifif(ut_context *context, ui_field_attrs *attrs)
{
    if (attrs && (attrs->mask & 0x20) && attrs->value.text) {
        uiapcfr(context, attrs->value.text);
        attrs->value.text = nullptr;
    }
}

uint32_t *uifiu(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= kSupported;
    return mask;
}

int uifire(ut_context *context, ui_view *view, int32_t start, int32_t end, const ui_string *text)
{
    if (!view || !text)
        return 17;
    auto *data = static_cast<field_data *>(view->instance);
    std::string current = control_text(view);
    int32_t length = char_count(context, current);
    if (start < 0 || end < 0 || end < start || end > length)
        return 17;
    std::string insert = text->length < 0 ? std::string(text->text ? text->text : "")
                                          : std::string(text->text ? text->text : "", size_t(text->length));
    int32_t new_length = length - (end - start) + char_count(context, insert);
    if (data->maximum != 0 && new_length > data->maximum)
        return 17;
    size_t from = byte_of(context, current, start), to = byte_of(context, current, end);
    std::string replaced = current.substr(0, from) + insert + current.substr(to);
    if (!put_text(context, view, data, replaced))
        return 12;
    data->length = new_length;
    return 0;
}

int uifino(ut_context *context, ui_view *view)
{
    if (!view)
        return 17;
    return ctl::queue_view_event(context, view, UIEV_FIELD_CHANGED, 0);
}

ui_view_class *uifivc(ut_context *)
{
    return &g_class;
}

}  // extern "C"
