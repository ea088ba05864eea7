// The control family pattern shared by the families of toolkit/controls: creating the
// system control window, the family window procedure and key handler skeletons, event
// delivery by class mask and event mode, size answers, and labels kept with doubled
// ampersands. Not for callers outside the toolkit library.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "gui_internal.h"
#include "win_controls.h"

namespace ctl {

// Event codes the families hand on to the application unchanged.
bool always_delivered(uint32_t code);

// Whether the system is of version 4 or later, where frames are drawn in the frame paint and
// controls take their newer look.
bool version_4(void);

// The font the view measures and shows its text in (the application's default when the
// view has none).
ui_font *font_of(ut_context *context, ui_view *view);
// Width and height of a text in the view's font.
void text_extent(ut_context *context, ui_view *view, const char *text, int *width, int *height);

// Answers a size query (word 2 of event 0x1019) from a natural size: without a proposal the
// minimum and the preferred size are the natural one; with one, the smaller of the two is
// the minimum and the larger the preferred size, dimension by dimension.
void answer_size(ui_size_request *query, int natural_width, int natural_height);
// Runs the class's size query with no proposal and puts the preferred size into the view
// attributes' inner (bit 0x8) or outer (bit 0x10) size.
void preferred_size(ut_context *context, ui_view *view, ui_view_attrs *attrs, uint32_t bit);
// When the attributes a view was made with give no size, sets its preferred size as the inner
// (bit 0x8) or outer (bit 0x10) size; a bar of the root in single-document mode takes its
// default length there when bar_length asks (toolbars and text lists). 0 or the set's status.
int size_if_unset(ut_context *context, ui_view *view, const ui_view_attrs *attrs, uint32_t bit,
                  bool bar_length = false);

// Makes the control's system window of a class under the parent view's window (the owning
// window's when the parent view has none), hangs the view on it and puts the family's
// procedure in place, keeping the control's own in the view. Null on failure.
win_window *create_window(ut_context *context, ui_view *view, const char *system_class, uint32_t style,
                          win_proc procedure);

// What a family's window procedure differs in.
struct family {
    const char *system_class;
    bool double_click_as_press;   // radio buttons: a double click is one press
};

// The window procedure of the families: key messages are deferred for the key handler
// (Alt+Space goes to it at once), the view core turns focus, mouse and key messages into
// toolkit events, and what it does not withdraw goes to the control's own procedure.
intptr_t window_proc(const family &family, win_window *window, uint32_t message, uintptr_t wparam,
                     intptr_t lparam);

// The key handler of the families for replayed key messages: with space_presses, the space
// key in event mode 0 goes straight to the control (which presses it); key messages become
// key events; in event mode 1 key-downs and characters never reach the control.
int key_handler(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                bool space_presses);
// The key handler as a class names it, for the families whose control the space key does not
// press (the buttons' is uipbzHandleMessage).
int plain_key_handler(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam,
                      intptr_t lparam);

// What a family does with an event it has no case of its own for: pointer events (enter,
// leave, buttons, motion, grab release) go to the application only as uivrcep
// decides with the event consumed; the codes always handed on and those with bit 0x8000 go
// to the application; anything else is dropped.
int family_event(ut_context *context, ui_view *view, ui_event *event);
// The destroyed event of a family whose data holds nothing but a label: the application hears
// of it first, then the data, its label and the view are freed.
int destroy_event(ut_context *context, ui_view *view, ui_event *event, void *data, ui_string *label);
// The key event of a button: the space key is the control's own and ends the key's way up the
// view tree.
int button_key_event(ut_context *context, ui_view *view, ui_event *event);

// A label as a family keeps it: an imported copy with every ampersand doubled, so that the
// system control shows a literal ampersand; and the export of a stored label with the
// ampersands single again. Both return the status of the string calls.
int import_label(ut_context *context, ui_string *copy, const ui_string *source);
int export_label(ut_context *context, ui_string *destination, const ui_string *stored);

// Replaces a button's stored label by an imported copy of source and makes it the control's
// title; on failure the stored label and the title stay as they were.
int replace_label(ut_context *context, ui_view *view, ui_string *stored, const ui_string *source);
// Shows the stored label as the control's title when the view attributes ask for it (bit 0x100).
int title_if_asked(ut_context *context, ui_view *view, const ui_view_attrs *attrs, ui_string *label);
// The last step of creating a button: the caller's view attributes, the title when asked, and
// the preferred inner size when the caller gave no size. 0 or the failing call's status.
int settle_button(ut_context *context, ui_view *view, ui_view_attrs *attrs, ui_string *label);
// The style bits of a button's system window beyond its kind: the text on the left in
// right-to-left reading, and a border for a bordered view outside roles 8 to 10.
uint32_t text_side_style(const ui_view *view);
uint32_t border_style(const ui_view *view, int role);

// Whether the pointer over a text control's selection may start a drag: the window has the
// keyboard focus and no mouse button or Shift is held (a held one is making a selection).
bool drag_may_start(win_window *window);

// The view's class data, freed with its label; then the view. Used on the destroyed event
// and when a create fails.
void free_view(ut_context *context, ui_view *view, void *data, ui_string *label);

// A family's data, value-initialised in toolkit memory; null when there is none.
template <class T>
T *new_data(ut_context *context)
{
    void *memory = gui::allocate(context, sizeof(T));
    return memory ? new (memory) T{} : nullptr;
}
// The same with its label set to the empty string; null (and nothing kept) on failure.
template <class T>
T *new_labelled_data(ut_context *context, ui_string T::*label)
{
    T *data = new_data<T>(context);
    if (data && uizutStringSetNull(context, &(data->*label)) != 0) {
        free_view(context, nullptr, data, nullptr);
        return nullptr;
    }
    return data;
}

// The caller's view attributes for a new view of a class, restricted by the family's mask
// entry, and the new view under parent with its role; null when no view could be made.
ui_view *new_view(ut_context *context, ui_view_class *view_class, ui_view *parent, const void *view_attrs,
                  int role, ui_class_normalise_fn restrict, ui_view_attrs *copy);

// A view's first mask word restricted to what a class supports: the generic restriction,
// less clear_first; the second word (when present) less clear_second.
uint32_t restrict_mask(ut_context *context, ui_view_attrs *attrs, uint32_t clear_first, uint32_t clear_second);
// The mask entry of a family that drops the given bits.
template <uint32_t clear_first, uint32_t clear_second>
uint32_t mask_entry(ut_context *context, void *attrs)
{
    return restrict_mask(context, static_cast<ui_view_attrs *>(attrs), clear_first, clear_second);
}
// The get entry of the families: the generic view attributes.
int get_entry(ut_context *context, ui_view *view, void *instance, void *attrs);
// Applies a caller's view attributes through the generic set, keeping only the given bits of
// the first mask word and (when present) of the second.
int apply_kept_view_attrs(ut_context *context, ui_view *view, const ui_view_attrs *attrs, uint32_t keep_first,
                          uint32_t keep_second);
// Applies a caller's view attributes through the generic set, under the class's mask.
int apply_view_attrs(ut_context *context, ui_view *view, const ui_view_attrs *attrs, uint32_t clear_first,
                     uint32_t clear_second);

inline ui_view *view_of(win_window *window)
{
    return window ? uizutvg_ViewGetProp(window) : nullptr;
}

inline uint32_t direction_of(const ui_view *view)
{
    return view->reading_order == 2 ? 2 : 1;
}

// The set entry point of a family: 17 without a view or attributes, else the family's own
// set on the view's data.
template <class Data, class Attrs>
int set_family_attrs(ut_context *context, ui_view *view, const Attrs *attrs,
                     int (*set)(ut_context *, ui_view *, Data *, const Attrs *))
{
    if (!view || !attrs)
        return 17;
    return set(context, view, static_cast<Data *>(view->instance), attrs);
}

// Frees the label a get handed to the client when the get asked for it (bit).
template <class A>
void free_client_label(ut_context *context, A *attrs, uint32_t bit)
{
    if (attrs && (attrs->mask & bit))
        uizutStringFreeClient(context, &attrs->label);
}

int queue_view_event(ut_context *context, ui_view *view, uint32_t code, uintptr_t value);

// A character of several bytes arrives in a key event packed in one word, the first byte
// highest; its bytes in order, ended by a zero, for the edit control's replace call.
inline void unpack_character(uint32_t character, char (&bytes)[5])
{
    int n = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (uint8_t byte = uint8_t(character >> shift); byte || n > 0)
            bytes[n++] = char(byte);
    bytes[n] = 0;
}

// Characters of the session character set in a text; the byte offset of a character position
// (-1 and positions past the end: the end); the character position of a byte offset.
int32_t char_count(ut_context *context, std::string_view text);
size_t byte_of(ut_context *context, const std::string &text, int32_t position);
int32_t char_of(ut_context *context, const std::string &text, size_t offset);
// A paste within a maximum length in characters (0: none), over the selection start..end of the
// current text (line breaks one character): 1 when the control may paste as it does, 0 when
// the paste was cut to what fits and put in through the family's replace call and announced
// through its notify call (or nothing fits), -1 when the clipboard holds no text or the
// replace fails.
int commit_paste(ut_context *context, ui_view *view, int32_t maximum, const std::string &current, int32_t start,
                 int32_t end, int (*replace)(ut_context *, ui_view *, int32_t, int32_t, const ui_string *),
                 int (*notify)(ut_context *, ui_view *));
// The menus' edit items follow a text control's selection: with none, Paste as the clipboard
// allows for an editable view (all four off for another); with one, all on (Paste as the
// clipboard allows) for an editable view, only Copy for another. The selection is read from
// the control window given, else from the view's own.
void edit_command_states(ut_context *context, ui_view *view, bool editable, win_window *control = nullptr);
// After a cut, paste or clear the selection is gone: Cut, Copy and Clear off.
void selection_gone(ut_context *context, ui_view *view);
// A text view that takes the focus becomes its window's paste target when the user may type in
// it, and gives the target up otherwise; one that loses the focus gives it up.
void claim_paste(ut_context *context, ui_view *view, bool editable);
void give_up_paste(ut_context *context, ui_view *view);

// Selects characters start to end (-1: to the end) of an edit control, which counts bytes and
// keeps CR LF for one line break, and scrolls the caret into view; false when the positions
// cannot be converted.
bool select_in_control(ut_context *context, ui_view *view, int32_t start, int32_t end);

}  // namespace ctl

// The selection asked for in a named clipboard format (event 0x1017, the format's toolkit string
// in word 2).
enum : uint32_t { UIEV_NAMED_SELECTION = 0x1017 };

// Hands the selected text of a field's or text edit's control (range -1), or of a packed
// character range, to a selection request: the selected-text request (0x1025) is answered
// through uitxsrp with the session character set, LF line ends; a named-format request for
// another format than "quendal_text" answers 14. Other events, and a view without a control,
// answer 1.
int uitezTransferText(ut_context *context, ui_view *view, int32_t range, ui_event *event);

namespace ctl {
// A family's making of its control for a view: the control as the view's window with the given
// procedure (ctl::create_window), or null.
using make_control = win_window *(*)(ut_context *context, ui_view *view, win_proc procedure);
}  // namespace ctl

// The control of a field, text edit or pop list and its raw selection (bytes of the control),
// or null for a view without a control of its own.
win_window *uifizControlOf(ut_context *context, ui_view *view, int32_t *start, int32_t *end);
// Copies a control's text and length limit into another; 0, or 1 when memory runs out.
int uitezCopyText(ut_context *context, win_window *from, win_window *to);
// Re-creates the control of a field whose new attributes only a new control takes (the
// alignment): the new one takes the old one's place, text, focus and raw selection; a rendered
// field moves to new shared controls instead (uifizRebuild). 0, or 1 when the new control cannot
// be made, the old one then going on as the view's window.
int uitezRebuildControl(ut_context *context, ui_view *view, ctl::make_control make, win_proc procedure, int edit);
// The same for a rendered field: it moves to the shared controls of its new styles.
int uifizRebuild(ut_context *context, ui_view *view);


// Text drags of a text edit (text_edit.cpp): the mouse hook of its window procedure (0 when a
// press on the selection is withheld from the control, 1 for other messages) and the arrow
// over the selection (0 when it was set).
extern "C" {
int uitezDragCapture(ut_context *context, ui_view *view, win_window *window, uint32_t message, uintptr_t wparam,
                     intptr_t lparam, win_proc procedure);
int uitezDragCursor(ut_context *context, ui_view *view, win_window *window);
}
