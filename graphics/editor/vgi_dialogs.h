// The graphics editor's alerts and the machinery its dialogs share: every message the editor
// shows comes from a named string resource of the library's resource file "vgi"; every dialog
// is a window resource of that file, loaded by name, bound to one callback and run modally or
// shown modelessly with a per-dialog record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hasquel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ui_view ui_view;
typedef struct ui_window ui_window;
typedef struct ui_event ui_event;
typedef struct ui_palette ui_palette;
typedef struct ut_tkstring ut_tkstring;
typedef struct ui_tlist_attrs ui_tlist_attrs;

// The text shown when a message resource cannot be found.
#define VGI_MESSAGE_NOT_FOUND "<Message not found>"

// An alert of the toolkit kind (1 notice, 2 question, 3 error) with the button set (bit 0 to 2
// the first to third button) and default button, its texts named by string resources: the
// button pressed through answer (1 the first; with set 5 the third answers 4).
vg_status vgiash(graphics_context *ctx, int32_t kind, int32_t buttons, int32_t default_button, const char *label,
                 const char *message, int32_t *answer);
vg_status vgiaer(graphics_context *ctx, const char *file, int32_t unread, int32_t kind, int32_t buttons,
                 int32_t default_button, const char *first_label, const char *second_label, const char *leading,
                 const char *message, vg_version_function version, int32_t *answer);

// Serves the object model's alert calls (alert, alert_with_answer, alert_text) through vgiash
// and vgiaer.
void vgi_serve_alert_calls(vg_context *ctx);

// ---- Dialogs ------------------------------------------------------------------------------
// The first four words of every dialog record; a dialog's own words follow.
typedef struct vgi_dialog {
    graphics_context *ctx;
    void *view_object;
    ui_window *window;
    void *caller_data;
} vgi_dialog;

typedef int (*vgi_dialog_callback)(ut_context *toolkit, ui_event *event, void *record);

enum {
    VGI_DIALOG_BINDING_FAILED = 0x5FFF0134u, // warning 308
    VGI_NO_RADIO_BUTTON = 0x9FFF0385u,       // error 901: a group names a button the dialog lacks
};

// A radio group by its names: vgirin finds its first selected button (clearing any further
// one); vgirst moves the selection to a button (none: only the current one is cleared).
vg_status vgirin(graphics_context *ctx, ui_view *dialog, const char *const *names, int32_t count, ui_view **current);
vg_status vgirst(ut_context *toolkit, ui_view **current, ui_view *button);

vg_status vgibsh(graphics_context *ctx, const char *file, const char *name, void *view_object,
                 vgi_dialog_callback callback, size_t record_size, void *caller_data, int32_t modal,
                 vg_version_function version);
vg_status vgibld(graphics_context *ctx, const char *file, const char *name, void *view_object,
                 vgi_dialog_callback callback, size_t record_size, void *caller_data, ui_palette *colours,
                 vg_version_function version, ui_window **window);
vg_status vgibld2(graphics_context *ctx, const char *file, const char *name, void *view_object,
                  vgi_dialog_callback callback, size_t record_size, void *caller_data, ui_palette *colours,
                  vg_version_function version, ui_window **window, int32_t binding_mode);
vg_status vgibbu(graphics_context *ctx, const char *file, const char *name, void *view_object,
                 vgi_dialog_callback callback, size_t record_size, void *caller_data, ui_palette *colours,
                 vg_version_function version, ui_window **slot, int32_t raise);
void vgibce(graphics_context *ctx, ui_window *window);
void vgib3d(ut_context *toolkit, ui_view *view);

// The standard buttons and keys: 1 when the event accepts, asks for help or escapes.
int vgibok(ut_context *toolkit, ui_event *event);
int vgibhlp(ut_context *toolkit, ui_event *event);
int vgibesc(ut_context *toolkit, ui_event *event);

// Named controls of a dialog window; a missing control reads off, empty or 0.
int vgibgc(ut_context *toolkit, ui_window *window, const char *name);
void vgibsc(ut_context *toolkit, ui_window *window, const char *name, int on);
void vgibsf(ut_context *toolkit, ui_window *window, const char *name, const vg_string *text);
void vgibslf(ut_context *toolkit, ui_window *window, const char *name);
int vgibtv(graphics_context *ctx, ui_window *window, const char *name);
int32_t vgibmp(graphics_context *ctx, ui_window *window, const char *const *names, int32_t count, int show);
void vgibev(graphics_context *ctx, ui_window *window, const char *name, int enabled);
void vgibevt(ut_context *toolkit, ui_view *view, int enabled);
void vgibet(graphics_context *ctx, ui_window *window, const char *name, int enabled);
void vgibdi(graphics_context *ctx, ui_window *window, const char *control, const char *icon, int16_t x, int16_t y,
            const char *prefix);

// ---- Number fields ---------------------------------------------------------------------------
// Lengths in a unit that a radio button names by its second letter ("i" inch, "m" centimetre,
// "p" point, "c" the current pane's custom unit): a length of v in the unit is
// v * numerator / denominator drawing units. The statuses are warnings: the dialog stays open
// and the user corrects the entry.
enum {
    VGI_NO_DOCUMENT = 0x5FFF012Eu,     // the view belongs to no editor document
    VGI_NOT_A_NUMBER = 0x5FFF012Fu,    // the text is not a number
    VGI_UNKNOWN_UNIT = 0x5FFF0130u,    // the button names no unit
    VGI_NEGATIVE_NUMBER = 0x5FFF0131u, // a negative number where none is allowed
};
// factors: horizontal numerator, denominator, vertical numerator, denominator, mean numerator,
// denominator (all 1 on a failure).
vg_status vgibgu(graphics_context *ctx, void *view_object, ui_view *unit_button, int32_t factors[6]);
vg_status vgibsv(graphics_context *ctx, ui_view *field, int32_t numerator, int32_t denominator);
vg_status vgibsd(graphics_context *ctx, ui_view *field, int32_t value, int32_t numerator, int32_t denominator);
vg_status vgibso(graphics_context *ctx, ui_view *field, const uint8_t *number, size_t length);
// Reads the field: "vgianonu" (when warn is set) for a text that is not a number, "vgiangtv"
// for a negative one when refused; on a failure the field has the focus.
vg_status vgibgv(graphics_context *ctx, ui_view *field, int warn, int reject_negative, float *out);

// ---- The editor's settings dialogs ---------------------------------------------------------
// Callbacks of the dialogs named like them, opened with vgibsh on the document view: align
// ("vgibao", the context's alignment modes, command 17), same size ("vgibss", the document's
// choice, command 16), page setup ("vgibps", the document's drawing size and orientation) and
// ruler settings ("vgibrs", the current pane's grid, snap and units).
int vgibao(ut_context *toolkit, ui_event *event, void *record);
int vgibss(ut_context *toolkit, ui_event *event, void *record);
int vgibps(ut_context *toolkit, ui_event *event, void *record);
int vgibrs(ut_context *toolkit, ui_event *event, void *record);
// The layers dialog "vgibly", modeless: loaded with vgibld into the document's layers_dialog
// slot and shown or raised with vgibbu; vgiblyi rebuilds its list.
int vgibly(ut_context *toolkit, ui_event *event, void *record);
vg_status vgiblyi(graphics_context *ctx, ui_window *window);
// The record of a layers dialog that goes with its document: its observation ends first.
void vgi_layers_dialog_release(ut_context *toolkit, vg_context *ctx, void *record);
// The attribute default dialogs, each named like its window: line style, arc, image quality,
// corner rounding, text, line width and text spacing. Accepted, they store the context's
// defaults and run the set-attributes command on the active layer's selection.
int vgibdg(ut_context *toolkit, ui_event *event, void *record);
int vgibda(ut_context *toolkit, ui_event *event, void *record);
int vgibid(ut_context *toolkit, ui_event *event, void *record);
int vgibdo(ut_context *toolkit, ui_event *event, void *record);
int vgibdt(ut_context *toolkit, ui_event *event, void *record);
int vgiblw(ut_context *toolkit, ui_event *event, void *record);
int vgibsp(ut_context *toolkit, ui_event *event, void *record);
// 1 when the document's tool mode takes menu commands itself (the view was sent the command
// as event 32786), else 0.
int vgimde(graphics_context *ctx, ui_view *view, uint32_t command);
// The colour editor "vgibec", modal, loaded with the colour table's toolkit colour map as its
// window's colour map.
int vgibec(ut_context *toolkit, ui_event *event, void *record);
// The size of the records these dialogs take (vgibsh's record size).
enum { VGI_SETTINGS_RECORD_SIZE = sizeof(vgi_dialog) + 16 * sizeof(void *) };

// ---- File dialog ---------------------------------------------------------------------------
typedef struct ui_file_dialog ui_file_dialog;
// Runs the toolkit file dialog for a file kind (svged's index): the filter list and extension
// of the kind are set (svgesf), and the names chosen (the dialog's file name and its path)
// come back in new memory with the kind's extension where they had none; under dialog kind 1
// a path that exists as typed keeps its name. Cancelled: 1 and the names empty.
vg_status vgifdr(graphics_context *ctx, ui_file_dialog *dialog, int32_t dialog_kind, uint8_t file_kind,
                 vg_string *first, vg_string *second, int32_t *cancelled);

// The object name query's callback (the dialog "vgibqa", opened modally with vgibsh on the
// document view).
int vgibqa(ut_context *toolkit, ui_event *event, void *record);

// The list selection: the texts shown in the list "t" of the dialog "vgibsl", the index picked
// through index (unchanged, and cancelled 1, when the user escapes, closes or cancels).
vg_status vgibsl(graphics_context *ctx, void *view_object, const ut_tkstring *items, int32_t count, int32_t *index,
                 int32_t *cancelled);
int vgibsl_dialog(ut_context *toolkit, ui_event *event, void *record);
// Its caller data: the list's items (a text-list record of mask 6), whether the user accepted,
// and where the picked index goes.
typedef struct vgi_list_request {
    struct ui_tlist_attrs items;
    int32_t accepted;
    int32_t *index;
} vgi_list_request;

// The radio groups' button names: a name's position is the value it stands for.
extern const char *const vgibaty[2], *const vgibahz[6], *const vgibavr[6], *const vgibdcp[3], *const vgibdjn[3],
    *const vgibdoc[2], *const vgibdfl[2], *const vgibdac[2], *const vgibdiq[3], *const vgibdid[2],
    *const vgibdht[3], *const vgibdvt[3], *const vgibdun[3], *const vgibied[2], *const vgibfmt[3],
    *const vgibcge[2], *const vgibicm[12], *const vgiblun[3], *const vgibpun[2], *const vgibpor[2],
    *const vgibrun[4], *const vgibrgd[6], *const vgibrsn[6], *const vgibtsp[4], *const vgibswm[5],
    *const vgibshm[5];

#ifdef __cplusplus
}
#endif
