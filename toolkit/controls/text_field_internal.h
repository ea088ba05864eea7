// What the windowed and the rendered text field share: the field's family data, the shared
// edit pairs of a window, and the operations each side calls of the other. Not for callers
// outside the field family.
#pragma once

#include "controls_internal.h"

struct ui_dd_target;

namespace fld {

struct drop_mark;

enum : uint16_t {
    FI_EDITABLE = 0x1, FI_SECURE = 0x2, FI_ALWAYS_HOME = 0x4, FI_TOOLKIT_CHANGE = 0x8, FI_MOUSE_ACTIVATED = 0x10,
    // rendered fields: a press is to be replayed on the control once it is in place; a first
    // press is recorded for the double click; a replayed press is owed its release; the
    // control was handed back to the window
    FI_REPLAY = 0x20, FI_FIRST_PRESS = 0x40, FI_RELEASE_OWED = 0x80, FI_HANDED_BACK = 0x100,
};

struct field_data {
    int32_t alignment;        // 0 centre, 1 left, 2 right, 3 leading, 4 trailing edge
    int32_t maximum;          // characters, 0 none, at most 32768
    int32_t width;            // characters
    int32_t casefold;         // 1 upper, 2 lower, 3 as typed
    int32_t selection_start, selection_end;
    uint16_t flags;
    int32_t length;           // characters of the text
    // rendered fields only
    ui_edit_pair *pair;       // the shared controls it holds (counted once in their uses)
    char *stored;             // the text while no control holds it (toolkit memory, zero-ended)
    int32_t stored_bytes, stored_capacity;
    int32_t stored_charset;
    int16_t field_rect[4];    // left, top, right, bottom in the parent view's coordinates
    int16_t text_rect[4];     // where the text goes inside it
    int16_t press_x, press_y; // the last press, in the field's coordinates
    uint32_t press_time;
    // while text is dragged over a windowed field: its insertion mark, and where a drop inserts
    drop_mark *mark;
    int32_t drop_index;
};

}  // namespace fld

// One pair of "edit" controls of a window made with one combination of styles: the editing
// control lies over whichever of its fields has the focus, the measuring one never shows and
// tells where a control of those styles puts its text.
struct ui_edit_pair {
    win_window *editing;
    win_window *measuring;
    int32_t bordered;         // 0 none, else 1 + the border style
    int32_t casefold;
    int32_t alignment;
    int32_t reading_order;
    int32_t secure;
    int32_t hooked;
    int32_t uses;
    uintptr_t button_state;
    ui_edit_pair *next, *previous;
};

namespace fld {

// The field class record (a control attached) and the rendered-field record (drawn by the
// toolkit).
ui_view_class *field_class();
ui_view_class *rendered_class();
// The style bits of a field's "edit" control for its alignment (0 when left).
uint32_t alignment_style(ut_context *context, const ui_view *view, int32_t alignment);
// Makes a field's stored text (rendered fields while no control holds it) the given bytes;
// false when memory runs out (the old text stays).
bool store_text(ut_context *context, field_data *data, const char *text, size_t bytes);
// The finishing steps of creating a rendered field: its view, flags and pair. False when no
// pair can be had; the caller then frees what it made.
bool make_rendered(ut_context *context, ui_view *view, field_data *data, const ui_view_attrs *attrs);
// A press on a rendered field offers the focus change to the window's focus view first
// (event 0x1020, the clicked field in its second value word): true when that view refused it.
bool focus_change_refused(ut_context *context, ui_view *view);
// Whether a view is a rendered field (drawn or attached).
inline bool rendered(const ui_view *view)
{
    return view && (view->flags & VW_RENDERED);
}

}  // namespace fld

// The rendered field's own operations (rendered_fields.cpp).
ui_edit_pair *uifizCreateEdit(ut_context *context, ui_view *view, const ui_view_attrs *view_attrs,
                              const ui_field_attrs *field_attrs);
void uifizDestroyEdit(ut_context *context, fld::field_data *data, ui_view *view);
void uifizPlaceEdit(ut_context *context, ui_view *view, fld::field_data *data);
// Hands a pair's editing control that stands in the view's parent window back to the window's
// client window, at the bottom of its siblings, so that it outlives the parent.
void uifizReparent(ut_context *context, ui_view *view);
void uifizAttachSharedEdit(ut_context *context, ui_view *view);
// Copies the attached control's text and selection back, hides the control and hands it back
// to the window; the view is drawn by the toolkit again. pass says whether the focus-out event
// goes on to the application.
int uifizDetachSharedEdit(ut_context *context, ui_view *view, ui_event *event, bool pass);
int uifizDrawField(ut_context *context, ui_view *view);
void uifizDrawText(ut_context *context, ui_view *view, int on_surface);
void uifizFieldColors(ut_context *context, ui_view *view, uint32_t *text, uint32_t *background, win_dc *dc);
// The brush a rendered field's inside is filled with: its background colour, or its background
// pattern (the dc's colours and brush origin set for it); the text is painted on the solid colour.
win_brush uifizBackBrush(ut_context *context, ui_view *view, uint32_t text, uint32_t background, win_dc *dc);
void uifizInsetBorder(ut_context *context, ui_view *view, int16_t rect[4]);
void uifizClickTrack(ut_context *context, ui_view *view, uint32_t *message, intptr_t position, uintptr_t buttons,
                     int from_container);
void uifizMarkClick(ut_context *context, ui_view *view);
int uifizRenderedEvent(ut_context *context, ui_view *view, void *instance, ui_event *event);

// Text drags of a windowed field (text_drag.cpp): whether x (view coordinates) lies over the
// selected text; the insertion mark moved to the boundary under x; the field made a drop
// target for text (none for a read-only or display-only field; 1 when it cannot be made); the
// mouse hook of its window procedure (0 when a press on the selection is withheld from the
// control, 666 for other messages); the arrow over the selection; and the handler of the
// drag-and-drop events 4145 to 4157.
extern "C" {
int uifizDragHitTest(ut_context *context, ui_view *view, int x);
int uifizDropCaret(ut_context *context, ui_view *view, int x);
int uifizDropTarget(ut_context *context, ui_view *view, ui_dd_target **target);
int uiddzCaptureMouse(ut_context *context, ui_view *view, win_window *window, uint32_t message, uintptr_t wparam,
                      intptr_t lparam, win_proc procedure);
int uifizDragCursor(ut_context *context, ui_view *view, win_window *window);
int uifizDragEvent(ut_context *context, ui_view *view, ui_event *event);
}
// The mark's record goes with the field.
void uifizFreeDropMark(fld::field_data *data);
// The target side of a field the toolkit draws (text_drag.cpp): the mark is drawn in the
// parent, clipped to the field; and where its text starts, with the characters it shows
// (rendered_fields.cpp).
int uifizDrawnDragEvent(ut_context *context, ui_view *view, ui_event *event);
int uifizDrawnTextStart(ut_context *context, ui_view *view, fld::field_data *data, size_t *shown);
