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
