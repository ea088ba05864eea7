// The toolkit library's core (kolvane): the per-process instance table, the application
// record and its start-up, the event queue, the window system and its run loop, view
// classes and views with their tree operations, keyboard focus, keys and key names,
// toolkit strings and message texts, rectangle helpers and the product file search.
//
// Every call takes the shared context block (ut_context) first unless its line says
// otherwise. Status codes: 0 success, 1 failure, 3 unknown flag bits, 4 unsupported set
// bits, 5 unsupported get bits, 8 bad value, 9 wrong state, 10 a class refuses a synthetic
// event, 12 memory manager, 13 application allocator, 16 not an ordinary view, 17 bad or
// missing argument, 4099 platform failure, 4117 unknown flag type or unregistered class.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ut_charset.h"
#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef ut_tkstring ui_string;
typedef struct ui_application ui_application;
typedef struct ui_view ui_view;
typedef struct ui_window ui_window;
typedef struct ui_view_class ui_view_class;

// ---- Events --------------------------------------------------------------------------
// A record of words: word 0 the code, word 1 the target (view, window, callback record or
// null), the others by code (key events: 3 virtual key, 4 character, 5 modifiers,
// 6 character set, 7 handled flag).
typedef struct ui_event {
    uintptr_t word[10];
} ui_event;

enum {
    UIEV_RUN_START = 1, UIEV_RUN_END = 2, UIEV_WS_HELP = 4, UIEV_WS_QUIT = 5, UIEV_WS_KEY = 8,
    UIEV_WS_STARTED = 16, UIEV_WS_MENU_ITEM = 17, UIEV_WS_MENU_CLOSED = 18, UIEV_WS_TOGGLE = 19,
    UIEV_CREATED = 4097, UIEV_DESTROY = 4098, UIEV_VIEW_ACTIVATED = 4099, UIEV_VIEW_DEACTIVATED = 4100,
    UIEV_SHOWN = 4101, UIEV_HIDDEN = 4102, UIEV_SELECTION_LOST = 4103, UIEV_SELECTION_REQUEST = 4119, UIEV_FETCH_REQUEST = 4134,
    UIEV_FOCUS_PATH_IN = 4104, UIEV_FOCUS_PATH_OUT = 4105, UIEV_ENABLED = 4106,
    UIEV_DISABLED = 4107, UIEV_FOCUS_IN = 4108, UIEV_FOCUS_OUT = 4109, UIEV_UPDATE = 4110,
    UIEV_HELP = 4115, UIEV_KEY = 4116, UIEV_RESIZE = 4120, UIEV_SIZE_QUERY = 4121,
    UIEV_BUTTON_DOWN = 4122, UIEV_BUTTON_UP = 4123, UIEV_MOTION = 4124, UIEV_EXPOSE = 4125,
    UIEV_VALIDATE = 4128, UIEV_SYNTH_GET = 4129, UIEV_SYNTH_SET = 4130, UIEV_SYNTH_NOTE = 4131, UIEV_TEXT_REQUEST = 4133,
    UIEV_CONTEXT_CLICK = 4138, UIEV_MENU_ITEM = 4139, UIEV_MENU_HELP_END = 4140, UIEV_DAMAGE_TREE = 4142, UIEV_DAMAGE = 4143,
    UIEV_CAPTURE_END = 4144, UIEV_BUTTON_PRESSED = 4198, UIEV_PRESS_ELSEWHERE = 4201,
    UIEV_WIN_CREATED = 8193, UIEV_WIN_DESTROY = 8194, UIEV_WIN_MINIMISED = 8195,
    UIEV_WIN_RESTORED = 8196, UIEV_WIN_ACTIVATED = 8197,
    UIEV_WIN_DEACTIVATED = 8198, UIEV_WIN_CLOSED = 8199, UIEV_WIN_SHOWN = 8200, UIEV_WIN_HIDDEN = 8201,
    UIEV_WIN_HELP = 8202, UIEV_WIN_KEY = 8203, UIEV_WIN_MENU_ITEM = 8209, UIEV_WIN_MENU_CLOSED = 8210,
    UIEV_TIMER = 12289,
};

typedef int (*ui_event_callback)(ut_context *context, ui_event *event, void *user_data);

// ---- Instance table and application (application.cpp) -------------------------------
int ssuiapst(uint32_t instance, uint32_t previous, uint32_t show_command);
void ssuiapcl(void);
uint32_t ssuiaphi(void);
uint32_t ssuiaphp(void);
uint32_t ssuiapcs(void);
int ssuiapgf_GetFlag(ut_context *context, int type, int *out);
int ssuiapsf_SetFlag(ut_context *context, int type, int on);
ui_window *ssuiaptm_TopModal(ut_context *context);
void ssuiapds(ut_context *context);
void ssuiapas(ut_context *context);
// The device context of the surface being drawn: null when none is, and for a printer
// surface whose job was cancelled.
typedef struct win_dc win_dc;
win_dc *ssuiapdc_DC(ut_context *context);
// A printer's job settings, as a masked group: the printer name under 0x2, and the words
// under 0x1, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100 and 0x400, in that order. A printer
// surface keeps two: the base group of the printer as it was chosen and the changed group.
typedef struct ui_job_settings {
    uint32_t mask;
    ui_string text;
    int32_t word[9];
} ui_job_settings;
// Copies, under out's mask, the printer's changed group when its mask is non-zero, else its
// base group; the text is exported to the caller. 0, 1 for a null argument, or the string error.
typedef struct ui_surface ui_surface;
int ssuiapgc(ut_context *context, ui_surface *printer, ui_job_settings *out);
// Suspend and resume the application's timers on the consumer family of the platform (0);
// elsewhere they do nothing and answer the platform's kind (2 for the NT family).
int ssuitmsu(ut_context *context);
int ssuitmre(ut_context *context);
int ssuivcUnregister(ut_context *context, ui_view_class *view_class);

typedef void *(*ui_alloc_fn)(void *user_data, size_t size);
typedef void *(*ui_realloc_fn)(void *user_data, void *block, size_t size);
typedef void (*ui_free_fn)(void *user_data, void *block);

// Application attribute record (masked).
typedef struct ui_application_attrs {
    uint32_t mask;
    uintptr_t client_data;                 // 0x1
    int32_t argc; char **argv;             // 0x2
    ui_string name;                        // 0x4
    uint32_t unused8[2];                   // 0x8
    uint32_t unused10[2];                  // 0x10
    void *alloc_user; ui_alloc_fn alloc; ui_realloc_fn realloc; ui_free_fn free;   // 0x20
    int32_t charset;                       // 0x40
    ui_string second_text;                 // 0x1000
    int32_t reading_order;                 // 0x2000
    int32_t window_word;                   // 0x4000
    ui_string language;                    // 0x8000
    char *language_buffer;                 // 0x8000 on get: 511 bytes of the caller
    struct { uint32_t mask; uint32_t instance; } *sub;   // 0x10000
} ui_application_attrs;

int uiapst(ut_context *context, const ui_application_attrs *attrs);
int uiapzst(ut_context *context, const ui_application_attrs *attrs, uint32_t instance,
            uint32_t previous, void *alloc_user, ui_alloc_fn alloc, ui_realloc_fn realloc,
            ui_free_fn free);
int uiapsh(ut_context *context);
int uiaps(ut_context *context, const ui_application_attrs *attrs);
int uiapg(ut_context *context, ui_application_attrs *attrs);
void uiapf(ut_context *context, ui_application_attrs *attrs);
uint32_t uiapu(uint32_t mask);
uintptr_t uiapgc(ut_context *context);
int uiapqap(ut_context *context);
int uiapqn(ut_context *context, ui_string *out);
int uiapqp(void);
void uiapqv(int16_t *a, int16_t *b, int16_t *c, int16_t *d, int16_t *e, int16_t *f);
int uiaprs(void);
// Ids of names: a global atom of the name, else a clipboard format registered for it.
int uiatga(ut_context *context, const ui_string *names, int32_t count, uint32_t *ids);
// Names of clipboard formats as client strings; 1 for an unknown id (nothing kept).
int uiatgs(ut_context *context, const uint32_t *ids, int32_t count, ui_string *names);
void *uiapcal(ut_context *context, size_t size);
void *uiapcrl(ut_context *context, void *block, size_t size);
void uiapcfr(ut_context *context, void *block);

// ---- Event queue (event_queue.cpp) ---------------------------------------------------
int uieqws(ut_context *context, const ui_event *event, size_t length);
int uieqwn(ut_context *context, ui_window *window, const ui_event *event, size_t length);
int uieqvw(ut_context *context, ui_view *view, const ui_event *event, size_t length);
int uieqwsd(ut_context *context, const ui_event *event, size_t length);
int uieqwnd(ut_context *context, ui_window *window, const ui_event *event, size_t length);
int uieqvwd(ut_context *context, ui_view *view, const ui_event *event, size_t length);
int uiezEnqueueDerived(ut_context *context, const ui_event *event);
void uiezRequestRepaint(ut_context *context);
int uiezEnqueueResize(ut_context *context, ui_view *view);
int uiezPostTimer(ut_context *context, uint32_t thread, const ui_event *event);
int uiezCallVWInstance(ut_context *context, ui_event *event, ui_view *view);
int uiedvw(ut_context *context, ui_view *view, ui_event *event);
int uiedwn(ut_context *context, ui_window *window, ui_event *event);
int uiedws(ut_context *context, ui_event *event);

// Damage: adds an area of the view (view window coordinates; null for the whole view) to
// the damage of the view and of the ancestors it passes damage to; one damage node per
// view, children's before their ancestors'. 0, or 12 when no node can be had.
typedef struct ui_rect ui_rect;
int uiezDamageRegion(ut_context *context, ui_view *view, int whole, const ui_rect *region);

// Moves the toolkit focus: 4109 for the old focus view (when shown), 4108 for the new one,
// on the input list; the same view again does nothing. 0, 12 or 17.
int uiezFocusView(ut_context *context, ui_view *view);
// Ends the capture of a view: releases it and, when a release was pending, delivers 4144.
void uiezEndCapture(ut_context *context, ui_view *view);
// The application's grab view and its flag (none and 0 clear them). While the flag is set,
// a button press in another view of the grab view's window that lies outside it sends 4201
// to its class's event procedure, and its system window is sent the toolkit message 397
// (UIWN_RESIZED, lparam the ui_window) when a toolkit window is resized and WIN_ACTIVATEAPP
// when the application gains or loses activation.
enum { UIWN_RESIZED = 397 };
void uiapzSetGrab(ut_context *context, ui_view *view, int active);
ui_view *uiapzGrab(ut_context *context, int *active);
// Removes the queued expiries (12289) of a timer record.
void uiezRemoveTimerEvents(ut_context *context, void *timer);

// The seven lists, for uiezDispatchFirst.
enum { UIEQ_POSTED, UIEQ_DEFERRED, UIEQ_DESTROY, UIEQ_INPUT, UIEQ_TIMER, UIEQ_EXPOSURE,
       UIEQ_DAMAGE, UIEQ_LISTS };
// Dispatches the first event of a list: 1 when there was one, else 0.
int uiezDispatchFirst(ut_context *context, int list);
// Dispatches now, in queue order, the destructions of views asked for with uivwd (and only
// those), so that the views are gone before what their callbacks report to: how many.
int uiezDispatchViewDestroys(ut_context *context);

// A menu as it enters and leaves the toolkit: a count (low 16 bits used) and an array of
// pointers to item records (menus.cpp).
typedef struct ui_menu_item_record ui_menu_item_record;
typedef struct ui_menu_description {
    int32_t nitems;
    ui_menu_item_record **items;
} ui_menu_description;

// ---- Window system (window_system.cpp) -----------------------------------------------
typedef int (*ui_hook_fn)(ut_context *context, const void *message, void *user_data);

typedef struct ui_ws_attrs {
    uint32_t mask;
    ui_event_callback callback; void *user_data;   // 0x1
    ui_string cursor;                              // 0x2
    ui_menu_description menu;                      // 0x4
    void *root_attrs;                              // 0x8
    int32_t single_document;                       // 0x10
    int32_t second_mode;                           // 0x20
    int32_t unused40;                              // 0x40
    int32_t flag80;                                // 0x80
    int32_t toolkit_charset;                       // 0x100
    int32_t ws_charset;                            // 0x200
    int32_t reading_order;                         // 0x400
    ui_string ws_name;                             // 0x800
    ui_string second_text;                         // 0x1000
    int32_t depth;                                 // 0x2000
    int32_t three_d;                               // 0x4000
    int32_t language_kind;                         // 0x8000
    struct { uint32_t mask; void *mdi_client; } *sub;   // 0x10000
    int32_t dnd_mode;                              // 0x20000
} ui_ws_attrs;

int uiwsst(ut_context *context, const ui_ws_attrs *attrs);
int uiwssh(ut_context *context);
int uiwss(ut_context *context, const ui_ws_attrs *attrs);
int uiwsg(ut_context *context, ui_ws_attrs *attrs);
void uiwsf(ut_context *context, ui_ws_attrs *attrs);
uint32_t uiwsu(uint32_t mask);
int uiwsru(ut_context *context);
int uiwsrnb(ut_context *context, int *quit);
int uiwsqu(ut_context *context);
int uiwsda(ut_context *context);
// As uiwsda, then the root window's bars are destroyed too and quit is requested: 0, or 1 at
// a failure (also when the run loop is not active).
int uiwsdq(ut_context *context);
int uiwssy(ut_context *context);
void uiwsfl(ut_context *context);
int uiwsbs(ut_context *context, int on);
int uiwsbl(ut_context *context);
uint32_t uiwsga(ut_context *context);
int uiwsgr(ut_context *context, ui_window **out);

// ---- Selection ownership (selection.cpp) ---------------------------------------------
// The view takes its window's selection (the previous owner gets event 4103): 0, or 17 for
// a view without a window, 1 when the loss cannot be queued.
int uiseta(ut_context *context, ui_view *view);
// The view gives its window's selection up (event 4103 queued for it): 0, or 1 when the
// loss cannot be queued.
int uiserl(ut_context *context, ui_view *view);
ui_view *uiseow(ut_context *context, ui_window *window);
// Selection transfer. The requester asks the active window's owner for the selection in a
// named form (uiserb: event 4119 carrying the form; 1 without an owner or an answer, or while
// another transfer is being answered), reads the answer (uiserf: up to size bytes, their count
// through length) and releases it (uisere: 1 when there is none). The owner answers inside its
// event handling: uisepb announces the size (1 when no block can be had), uisepo appends,
// uisepe ends.
int uiserb(ut_context *context, const ui_string *form);
int uiserf(ut_context *context, void *buffer, uint32_t size, uint32_t *length);
int uisere(ut_context *context);
int uisepb(ut_context *context, uint32_t size, uint32_t ignored);
int uisepo(ut_context *context, const void *bytes, uint32_t length);
int uisepe(ut_context *context);
// A list of strings from the owner (event 4134): the owner's uisefrp hands the requester copies
// from the application allocator (status 13 when the array cannot be had), freed by uiseffr.
int uisefrq(ut_context *context, ui_string **strings, int32_t *count);
int uisefrp(ut_context *context, const ui_string *strings, int32_t count);
int uiseffr(ut_context *context, ui_string *strings, int32_t count);
// The paste target: the view that takes the Paste command (32773), enabled while the window
// is active and has one.
int uitgta(ut_context *context, ui_view *view);
int uitgre(ut_context *context, ui_window *window);
ui_view *uitgow(ut_context *context, ui_window *window);
int uiwsgtm(ut_context *context);
int uiwsqqa(ut_context *context);
int uiwsqs(void);
int uiwsqa(void);
int uiwsqh(ut_context *context, int32_t out[2]);
int uiwssu(void);
int uiwsre(void);
int uiwsrs(void);
int uiwswc(void);
int uiwsrc(void);
void *ui0mgwh(ut_context *context, ui_window *window);
void *ui0mgvh(ut_context *context, ui_view *view);
// Instance handle, MDI client window (none here) and the root window's handle.
int ui0mgns(ut_context *context, void *out[3]);
typedef struct ui_hook_range { uint16_t first, last; } ui_hook_range;
void *ui0mcbr(ut_context *context, ui_hook_fn callback, void *user_data, const ui_hook_range *range);
int ui0mcbu(ut_context *context, void *handle);
// Attaches a window as the bar under the root's document client, which makes room for it, and
// shows it; ui0wahi takes it away again and hides it. 1 when the root has a status bar of its
// own.
typedef struct win_window win_window;
int ui0wash(ut_context *context, win_window *bar);
int ui0wahi(ut_context *context, win_window *bar);

// The window's own view (the root of its view tree) and its content view.
ui_view *uiwnzTopView(ui_window *window);
// The platform window that holds the window (its frame, caption and views).
win_window *uiwnzSystemWindow(ui_window *window);
// The room an object active in place keeps for its tools at the window's edges (left, top,
// right, bottom, in pixels, none below 0): the part layout (uiwnzAdjustApiSize) puts the
// bars and the content inside what is left. The application's main window, or none.
void uiwnzSetBorderSpace(ui_window *window, int16_t left, int16_t top, int16_t right, int16_t bottom);
void uiwnzGetBorderSpace(ui_window *window, int16_t widths[4]);
ui_window *uiwnzRoot(ut_context *context);
// Window attributes used by the core: event callback (uiwnzSetCallback) and focus traversal.
void uiwnzSetCallback(ui_window *window, ui_event_callback callback, void *user_data);

// Dialog windows and modal runs (modal_windows.cpp): a shown, active top-level window with
// its own view tree (controls go into its content view); a run that lasts while the window
// runs modally: 0 once uiwnzEndModal ended it, 9 when the loop went idle with the window
// still modal (headless, nobody is there to answer).
ui_window *uiwnzCreateDialog(ut_context *context, const char *title, int width, int height);
// A top-level window of a kind with the same view tree, left hidden and inactive (the
// toolbars' tip window, kind 6).
ui_window *uiwnzCreatePopup(ut_context *context, int kind, const char *title, int width, int height);
void uiwnzCloseWindow(ut_context *context, ui_window *window);
// Asks for a window's destruction: it is hidden and freed when its destroy event (8194) is
// dispatched; 9 for the root or a window whose destruction was already asked for.
int uiwnd(ut_context *context, ui_window *window);
int uiwnru(ut_context *context, ui_window *window);
void uiwnzEndModal(ut_context *context, ui_window *window);
ui_view *uiwnzContentView(ui_window *window);
// Activation, as the platform reports it: 0, or 9 when the window is already in that state.
// A window other than the root becomes the application's active window; 8197 or 8198 is
// queued for the window and 4099 or 4100 for its part views and their descendants.
int uiwnzActivate(ut_context *context, ui_window *window, int activate);
// Queues the event for the view and its descendants, first child first (a built-in class
// without activation events is skipped with its subtree): 0 or the first error.
int uiwnzQueueViewTree(ut_context *context, ui_view *view, uint32_t code);
// Ends a mouse capture held by a view of the window.
void uiwnzReleaseCapture(ut_context *context, ui_window *window);
// Showing, hiding and raising: uiwnsh shows and activates the window (a document through the
// frame's client; kind 6 without activation) and queues 8200, 0 at once for a shown window;
// uiwnhi hides it, ends its modal run, hands a document's activation to the next document and
// queues 8201, 0 at once for a hidden window; uiwnra raises a shown window and activates it.
// The window attribute record: mask word 1 (M1), the fields in order, mask word 2 (M2) and
// its fields.
typedef struct ui_view_class_request {
    ui_view_class *view_class;
    struct ui_view_attrs *attrs;
    void *class_data;
} ui_view_class_request;
// The bits of the window attribute record's first mask word, one per field (or group of fields)
// below; UIWA_MASK2 says the second word is read too.
enum {
    UIWA_KIND = 0x1,
    UIWA_CALLBACK = 0x2,
    UIWA_MODALITY = 0x4,
    UIWA_IGNORED = 0x8,  // accepted and ignored
    UIWA_POSITION = 0x10,
    UIWA_SIZE = 0x20,
    UIWA_MIN_SIZE = 0x40,
    UIWA_MAX_SIZE = 0x80,
    UIWA_INCREMENT = 0x100,
    UIWA_TITLE = 0x200,
    UIWA_RESIZABLE = 0x400,
    UIWA_CLOSABLE = 0x800,
    UIWA_MOVABLE = 0x1000,
    UIWA_MINIMISABLE = 0x2000,
    UIWA_MAXIMISABLE = 0x4000,
    UIWA_TITLE_BAR = 0x8000,
    UIWA_ICON = 0x10000,
    UIWA_MENU_BAR = 0x20000,
    UIWA_FLAG_100 = 0x40000,
    UIWA_CURSOR = 0x80000,
    UIWA_COLOUR_MAP = 0x100000,
    UIWA_FLAG_200 = 0x200000,
    UIWA_MENU_DESCRIPTION = 0x400000,
    UIWA_VERTICAL_BAR_KIND = 0x800000,
    UIWA_HORIZONTAL_BAR_KIND = 0x1000000,
    UIWA_CONTENT = 0x2000000,
    UIWA_VERTICAL_BAR = 0x4000000,
    UIWA_HORIZONTAL_BAR = 0x8000000,
    UIWA_FOREGROUND = 0x10000000,
    UIWA_BACKGROUND = 0x20000000,
    UIWA_NAME = 0x40000000,
    UIWA_MASK2 = 0x80000000,
};
// The bits of its second mask word.
enum {
    UIWA2_IGNORED_1 = 0x1,
    UIWA2_IGNORED_2 = 0x2,
    UIWA2_VERTICAL_TOOLBAR_KIND = 0x4,
    UIWA2_HORIZONTAL_TOOLBAR_KIND = 0x8,
    UIWA2_STATUS_BAR_KIND = 0x10,
    UIWA2_VERTICAL_TOOLBAR = 0x20,
    UIWA2_HORIZONTAL_TOOLBAR = 0x40,
    UIWA2_STATUS_BAR = 0x80,
    UIWA2_MAXIMISED = 0x100,
    UIWA2_MINIMISED = 0x200,
    UIWA2_READING_ORDER = 0x400,
    UIWA2_FURTHER = 0x800,
    UIWA2_DIALOG_LOOK = 0x1000,
    UIWA2_SYSTEM_HANDLE = 0x2000,
    UIWA2_PRINTER = 0x4000,
};
typedef struct ui_window_attrs {
    uint32_t mask;
    ui_event_callback callback; void *user_data;   // M1 0x2
    uint32_t kind;                                 // 0x1
    uint32_t modality;                             // 0x4
    int16_t x, y;                                  // 0x10
    int16_t width, height;                         // 0x20, the content size
    int16_t min_width;                             // 0x40
    int16_t max_width;                             // 0x80
    int16_t min_height;                            // 0x40
    int16_t max_height;                            // 0x80
    int16_t width_increment, height_increment;     // 0x100
    ui_string title;                               // 0x200
    uint32_t foreground;                           // 0x10000000
    uint32_t background;                           // 0x20000000
    ui_string name;                                // 0x40000000
    uint32_t resizable;                            // 0x400
    uint32_t closable;                             // 0x800
    uint32_t movable;                              // 0x1000
    uint32_t minimisable;                          // 0x2000
    uint32_t maximisable;                          // 0x4000
    uint32_t title_bar;                            // 0x8000
    ui_string icon_title;                          // 0x10000
    ui_string icon_name;                           // 0x10000
    uint32_t menu_bar;                             // 0x20000
    uint32_t flag_100;                             // 0x40000
    ui_string cursor_name;                         // 0x80000
    void *colour_map;                              // 0x100000
    uint32_t flag_200;                             // 0x200000
    ui_menu_description menu_description;          // 0x400000
    ui_view_class_request content;                 // 0x2000000
    uint32_t vertical_bar_kind;                    // 0x800000
    uint32_t horizontal_bar_kind;                  // 0x1000000
    ui_view_class_request vertical_bar;            // 0x4000000
    ui_view_class_request horizontal_bar;          // 0x8000000
    uint32_t mask2;                                // 0x80000000
    void *ignored[2];                              // M2 0x1, 0x2
    uint32_t vertical_toolbar_kind;                // 0x4
    uint32_t horizontal_toolbar_kind;              // 0x8
    uint32_t status_bar_kind;                      // 0x10
    ui_view_class_request vertical_toolbar;        // 0x20
    ui_view_class_request horizontal_toolbar;      // 0x40
    ui_view_class_request status_bar;              // 0x80
    uint32_t maximised;                            // 0x100
    uint32_t minimised;                            // 0x200
    uint32_t reading_order;                        // 0x400
    int32_t further;                               // 0x800
    uint32_t dialog_look;                          // 0x1000
    void *system_handle;                           // 0x2000
    // The printer the window's work is laid out for: its font chooser offers that printer's
    // fonts beside the screen's (null: the application's current surface).
    ui_surface *printer;                           // 0x4000
} ui_window_attrs;
// Sets a window's attributes: 4 for a bit only creation takes, 7 for maximised together with
// a position or size (nothing is stored then), 17 without a window or record; the bits a
// window's kind does not take are dropped silently. A hidden window only stores; a minimised
// one keeps the new position and size for its restore; a maximised one is restored first.
int uiwns(ut_context *context, ui_window *window, const ui_window_attrs *attrs);
// Makes a window of the record's kind (2, a document, when M1 0x1 is not set; the root is the
// window system's): the kind's defaults, the attributes asked for, its system window and
// views, hidden. Null when any step fails, which leaves nothing behind.
ui_window *uiwnc(ut_context *context, const ui_window_attrs *attrs);
// Fills the selected fields (strings exported for the caller, freed with uiwnf; all or none).
int uiwng(ut_context *context, ui_window *window, ui_window_attrs *attrs);
void uiwnf(ut_context *context, ui_window_attrs *attrs);
// Drop the bits that are accepted and ignored (uiwnu, which answers the last mask word) and,
// for uiwnsu, those the kind does not take (kinds 1 and 6 with a mode other than 1: all).
uint32_t *uiwnu(ut_context *context, ui_window_attrs *attrs);
void uiwnsu(ut_context *context, uint32_t kind, uint32_t mode, ui_window_attrs *attrs);
// The window's part views; the bars of a null window are the root's in single-document mode
// and none in multiple-document mode.
ui_view *uiwngc(ut_context *context, ui_window *window);
ui_view *uiwngv(ut_context *context, ui_window *window);
ui_view *uiwngh(ut_context *context, ui_window *window);
ui_view *uiwngvt(ut_context *context, ui_window *window);
ui_view *uiwnght(ut_context *context, ui_window *window);
ui_view *uiwngst(ut_context *context, ui_window *window);
// The window's colour map (the application's default for null or none) and a colour
// allocated in it: its pixel, or -1.
typedef struct ui_palette ui_palette;
ui_palette *uiwngp(ut_context *context, ui_window *window);
int32_t uiwnfc(ut_context *context, ui_window *window, uint16_t red, uint16_t green, uint16_t blue);
// 1 once the window's destruction was asked for; the context that made the window.
int uiwnid(ut_context *context, ui_window *window);
ut_context *uiwngcn(ui_window *window);
// Scroll-bar metrics: 0, 0, 1, the system's bar width (height), 0; any output may be null.
void uiwnqv(ut_context *context, int32_t *a, int32_t *b, int32_t *c, int32_t *width, int32_t *e);
void uiwnqh(ut_context *context, int32_t *a, int32_t *b, int32_t *c, int32_t *height, int32_t *e);
// The default geometry of a part kind (2 to 6: horizontal and vertical scroll bar, horizontal
// and vertical toolbar, status bar) in the fields the mask selects: 17 for kind 1, 8 above 6.
typedef struct ui_part_geometry {
    uint32_t mask;
    int16_t start_inset;    // 0x1
    int16_t end_inset;      // 0x2
    int16_t thickness;      // 0x4
    uint32_t a, b, c;       // 0x8, 0x10, 0x20
} ui_part_geometry;
int uiwnqcg(ut_context *context, ui_window *window, int32_t part_kind, ui_part_geometry *request);
int uiwnsh(ut_context *context, ui_window *window);
int uiwnhi(ut_context *context, ui_window *window);
int uiwnra(ut_context *context, ui_window *window);
// A modal window (dialogs, kinds 3 and 4) is pushed on the application's modal stack of 16
// when shown (2 for a seventeenth) and taken off when hidden, hiding those above it first and
// ending their runs. While one is up the windows below it are disabled: uiwnzDisableForModal
// disables what a new modal window blocks, uiwnzEnableOwnedWindows undoes it once the stack
// shrank (activating the new top when asked). A minimised window shows minimised, a maximised
// one (or one hidden while maximised) maximised.
void uiwnzDisableForModal(ut_context *context, ui_window *window);
void uiwnzEnableOwnedWindows(ut_context *context, int activate);
// Lays the window's parts out in its client area: toolbars, status bar and scroll bars round
// the content view, whose size the window keeps. 0 or the first placing error after the first.
int uiwnzAdjustApiSize(ut_context *context, ui_window *window);
// Sizes the system window (keeping its place) to the content size and the parts round it: the
// scroll bars, and the toolbars and status bar that are shown, with their separator lines.
void uiwnzFitSystemWindow(ut_context *context, ui_window *window);
// The document of that system window goes behind the next shown one, which takes the top
// and the activation (Control+F6).
typedef struct win_window win_window;
void uiwnzCycleWindow(ut_context *context, win_window *system);
// A document's system window goes behind its visible siblings; when asked, the visible one
// that was next below it comes to the top (and, in the frame's client, takes the activation).
void uiwnzSendToBack(win_window *system, int raise_next);
// The application becomes active (flag 1) or inactive (0).
void uiwnzSetAppActive(ut_context *context, int active);
// Closes the dropped-down list of the active window's focus view when it is a pop list.
void uiwnzSyncPopList(ui_application *application);

// Floating bar windows of single-document mode: a popup with a half-height caption strip
// holding a bar's control (its first child). uiwnzCreateFloatingParent makes one of the
// class "uiSDIViewParent", or of "root_" + base + suffix cloned from a control's class (null
// when the base is not registered, the clone fails or memory is short); uiwnzCreateMarkedWindow
// makes one for a bar view of the root (property "dmkl"); uiwnzCloneClass gives 0, 2 for a
// base not registered, 12 out of memory, 1 when the registration failed, the name being the
// caller's (toolkit memory). uiwnzAttachWindowProc ties a control's system window to its view
// and installs the toolkit procedure; uiwnzDefaultBarLength gives the root's bars their
// length in single-document mode (part 8 the vertical toolbar's height, 9 and 10 the width).
typedef intptr_t (*ui_system_proc)(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
struct ui_view_attrs;
intptr_t uiwnzSDIViewWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int uiwnzCloneClass(ut_context *context, const char *base, const char *suffix, ui_system_proc *previous,
                    char **class_name);
win_window *uiwnzCreateFloatingParent(ui_application *application, ui_view *view, const char *suffix,
                                      const char *base, uint32_t style, int x, int y, int width, int height,
                                      win_window *parent, void *instance);
win_window *uiwnzCreateMarkedWindow(ui_application *application, ui_view *view, win_window *parent);
void uiwnzAttachWindowProc(ui_application *application, ui_view *view, win_window *system,
                           ui_system_proc procedure, ui_system_proc *class_slot, ui_system_proc *previous);
void uiwnzDefaultBarLength(ut_context *context, int part, ui_window *window, struct ui_view_attrs *attrs);

// ---- View classes and views (views.cpp) ----------------------------------------------
typedef ui_view *(*ui_class_create_fn)(ut_context *, ui_view_class *, ui_view *parent,
                                       void *attrs, void *data, int role);
typedef int (*ui_class_set_fn)(ut_context *, ui_view *, void *instance, void *attrs);
typedef int (*ui_class_release_fn)(ut_context *, ui_view_class *);
typedef uint32_t (*ui_class_normalise_fn)(ut_context *, void *attrs);
typedef int (*ui_class_event_fn)(ut_context *, ui_view *, void *instance, ui_event *event);

typedef struct ui_class_attrs {
    uint32_t mask;
    ui_string name;                       // 0x1
    ui_class_release_fn release;          // 0x2
    ui_class_create_fn create;            // 0x4
    ui_class_set_fn set;                  // 0x8
    ui_class_set_fn get;                  // 0x10
    ui_class_normalise_fn normalise;      // 0x20
    ui_class_event_fn event;              // 0x40
    int32_t accepts_nonzero, accepts_zero;   // 0x80
    int32_t child_capacity;               // 0x100
    int32_t event_mask;                   // 0x200
    int32_t reserved;                     // 0x400
} ui_class_attrs;
// The bits of the view class record's mask, one per field (the two accept words share one).
enum {
    UIVCA_NAME = 0x1, UIVCA_RELEASE = 0x2, UIVCA_CREATE = 0x4, UIVCA_SET = 0x8, UIVCA_GET = 0x10,
    UIVCA_NORMALISE = 0x20, UIVCA_EVENT = 0x40, UIVCA_ACCEPTS = 0x80, UIVCA_CHILD_CAPACITY = 0x100,
    UIVCA_EVENT_MASK = 0x200, UIVCA_RESERVED = 0x400,
};

ui_view_class *uivcc(ut_context *context, const ui_class_attrs *attrs);
int uivcd(ut_context *context, ui_view_class *view_class);
ui_view_class *uivcfd(ut_context *context, const ui_string *name);
int uivcg(ut_context *context, ui_view_class *view_class, ui_class_attrs *attrs);
void uivcf(ut_context *context, ui_class_attrs *attrs);
int uivcrg(ut_context *context, ui_view_class *view_class);
// The drawn-view class ("drawn"), the default class of window parts.
ui_view_class *uidnvc(void);

// The bits of the view attribute record's first mask word, one per field (or pair of fields)
// below; UIVA_MASK2 says the second word is read too.
enum {
    UIVA_CALLBACK = 0x1,
    UIVA_PARENT = 0x2,
    UIVA_POSITION = 0x4,
    UIVA_INNER_SIZE = 0x8,
    UIVA_SIZE = 0x10,
    UIVA_FLAG_A = 0x20,
    UIVA_SCROLLABLE = 0x40,
    UIVA_SCROLL = 0x80,
    UIVA_MNEMONIC = 0x100,
    UIVA_FOCUSABLE = 0x200,
    UIVA_TAB_STOP = 0x400,
    UIVA_FLAG_C = 0x800,
    UIVA_ENABLED = 0x1000,
    UIVA_MODE = 0x2000,
    UIVA_FOREGROUND = 0x4000,
    UIVA_BACKGROUND = 0x8000,
    UIVA_PATTERN = 0x10000,
    UIVA_FONT = 0x20000,
    UIVA_BORDERED = 0x40000,
    UIVA_BORDER_WIDTH = 0x80000,
    UIVA_BORDER_STYLE = 0x100000,
    UIVA_VISIBLE = 0x200000,
    UIVA_SHOW_REQUESTED = 0x400000,
    UIVA_SHOWN = 0x800000,
    UIVA_ROLE = 0x1000000,
    UIVA_CLASS_WORD1 = 0x2000000,
    UIVA_CLASS_WORD2 = 0x4000000,
    UIVA_FLAG_B = 0x8000000,
    UIVA_CREATION_WORD = 0x10000000,
    UIVA_RESERVED = 0x20000000,
    UIVA_EVENT_MASK = 0x40000000,
    UIVA_MASK2 = 0x80000000,
};
// The bits of its second mask word.
enum {
    UIVA2_MAPPED = 0x1,
    UIVA2_READING_ORDER = 0x2,
    UIVA2_LAYOUT_WORD = 0x4,
    UIVA2_DIRECTION_WORD = 0x8,
    UIVA2_KEYBOARD_DIRECTION = 0x10,
    UIVA2_SYSTEM_HANDLE = 0x20,
    UIVA2_NAME = 0x40,
    UIVA2_DIMMED = 0x80,
    UIVA2_SOURCE_ROUTE = 0x100,
    UIVA2_TARGET_ROUTE = 0x200,
    UIVA2_SOURCES = 0x400,
    UIVA2_TARGETS = 0x800,
};

// View form of the attribute record (the fields the core applies).
typedef struct ui_view_attrs {
    uint32_t mask;
    ui_event_callback callback; void *user_data;   // 0x1
    ui_view *parent;                               // 0x2
    int16_t x, y;                                  // 0x4
    uint16_t inner_width, inner_height;            // 0x8
    int16_t width, height;                         // 0x10
    int32_t flag_a;                                // 0x20
    int32_t scrollable;                            // 0x40
    int16_t scroll_x, scroll_y;                    // 0x80
    int32_t mnemonic;                              // 0x100
    int32_t focusable;                             // 0x200
    int32_t tab_stop;                              // 0x400
    int32_t flag_c;                                // 0x800
    int32_t enabled;                               // 0x1000
    int32_t mode;                                  // 0x2000
    int32_t foreground;                            // 0x4000
    int32_t background;                            // 0x8000
    ui_string pattern;                             // 0x10000
    void *font;                                    // 0x20000
    int32_t bordered;                              // 0x40000
    int16_t border_width;                          // 0x80000
    int32_t border_style;                          // 0x100000
    int16_t visible[4];                            // 0x200000
    int32_t show_requested;                        // 0x400000
    int32_t shown;                                 // 0x800000
    int32_t role;                                  // 0x1000000
    int16_t class_word1;                           // 0x2000000
    int16_t class_word2;                           // 0x4000000
    int32_t flag_b;                                // 0x8000000
    int32_t creation_word;                         // 0x10000000
    int32_t reserved;                              // 0x20000000
    int32_t event_mask;                            // 0x40000000
    uint32_t mask2;                                // 0x80000000
    int32_t mapped;                                // 2: 0x1
    int32_t reading_order;                         // 2: 0x2
    int32_t layout_word;                           // 2: 0x4
    int32_t direction_word;                        // 2: 0x8
    int32_t keyboard_direction;                    // 2: 0x10
    void *system_handle_request;                   // 2: 0x20
    ui_string name;                                // 2: 0x40
    int32_t dimmed;                                // 2: 0x80
    // drag and drop: the routes its events take (1 the class, 2 the view's callback) and,
    // read only, the view's drag sources and drop targets (arrays from the application
    // allocator, freed by uivwf)
    int32_t source_route;                          // 2: 0x100
    int32_t target_route;                          // 2: 0x200
    int32_t source_count;                          // 2: 0x400
    struct ui_dd_source **sources;
    int32_t target_count;                          // 2: 0x800
    struct ui_dd_target **targets;
} ui_view_attrs;

ui_view *uivwc(ut_context *context, ui_view_class *view_class, ui_view *parent,
               const ui_view_attrs *attrs, void *creation_data);
// Gives a view back the colours it was made with (its parent's, else its window's) and no
// pattern, and drops their explicit setting, so that a control paints in its own colours
// again: 0, 17 without a view, 1 when they cannot be had.
int uivwzDefaultColors(ut_context *context, ui_view *view);
// Copies both mask words and the fields they select; strings are shared, not duplicated.
void uivwzCopyAttrSet(ut_context *context, ui_view_attrs *destination, const ui_view_attrs *source);
// The generic creation of a view of a class without a create entry, with its class data.
ui_view *uivrc(ut_context *context, ui_view_class *view_class, void *instance, ui_view *parent,
               const ui_view_attrs *attrs);
// The generic event entry: the event reaches the application (uivrce) when its group is in
// the view's event mask and either the view's event mode is not 0 or the dispatch flag is 0
// (the control did not consume it); otherwise the group is returned.
int uivrcep(ut_context *context, ui_view *view, ui_event *event, int dispatch_flag);
int uivrce(ut_context *context, ui_view *view, ui_event *event);
// What a view's system window is left with when the view goes: its control's own procedure,
// or for a window without one the silent procedure, which passes every message on unchanged.
intptr_t uivwzMswSilentWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam);
void uivwzRestoreWndProc(ui_view *view);
// A view of a class made with uivcc takes a system window of its class's own making in place
// of the one the generic creation gave it: the old window's place, size, showing and place
// among its siblings pass to the new one, which is tied to the view; `saved` is what the
// window is given back when the view lets it go. With no window the view gives its own back
// at once (restored, untied and destroyed). 0; 17 for no view or a window part's view.
int uivwzAdoptSystemWindow(ut_context *context, ui_view *view, win_window *system,
                           intptr_t (*saved)(win_window *, uint32_t, uintptr_t, intptr_t));
// The creation behind uivwc and the window's parts, with the part's role: 1 content view,
// 2 and 3 scroll bars, 4 an ordinary view, 8 vertical and 9 horizontal toolbar, 10 status bar.
// Bars made without a size are 30 (a status bar 20) thick along the window's content area.
ui_view *uivwzCreate(ut_context *context, ui_view_class *view_class, ui_view *parent,
                     const ui_view_attrs *attrs, void *creation_data, int role);
int uivws(ut_context *context, ui_view *view, const ui_view_attrs *attrs);
int uivwg(ut_context *context, ui_view *view, ui_view_attrs *attrs);
// The generic set and get of a view's attributes, which class entries call after
// restricting the mask to what their class supports.
int uivrs(ut_context *context, ui_view *view, const ui_view_attrs *attrs);
// The generic set's application of the fields, in order; 1 at the first failure.
int uivwzSetAttrs(ut_context *context, ui_view *view, const ui_view_attrs *attrs);
int uivrg(ut_context *context, ui_view *view, ui_view_attrs *attrs);
void uivwf(ut_context *context, ui_view_attrs *attrs);
uint32_t uivru(ut_context *context, ui_view_attrs *attrs);
int uivwd(ut_context *context, ui_view *view);
void *uivrgi(ui_view *view);
ui_window *uivwzWindow(ui_view *view);
ui_view *uivwzParent(ui_view *view);
// A view's class, parent, first child, next sibling (null after the last) and window.
ui_view_class *uivwgc(ut_context *context, ui_view *view);
ui_view *uivwgp(ut_context *context, ui_view *view);
ui_view *uivwgz(ut_context *context, ui_view *view);
ui_view *uivwga(ut_context *context, ui_view *view);
ui_view *uivwgt(ut_context *context, ui_view *view);
ui_view *uivwgb(ut_context *context, ui_view *view);
// 1 while the view is being destroyed; the context of the view's window.
int uivwid(ui_view *view);
ut_context *uivwgcn(ui_view *view);
// Not supported: 14.
int uivwcg(ut_context *context, ui_view *view, void *request);
int uivwcs(ut_context *context, ui_view *view, void *request);
int uivwch(ut_context *context, ui_view *view, void *request);
ui_window *uivwgw(ut_context *context, ui_view *view);

// Normalises a creation request through the class's entry, else uivru.
uint32_t uivwu(ut_context *context, ui_view_class *view_class, ui_view_attrs *attrs);
// The inert view base family.
ui_view *uivbc(ut_context *context, ui_view_class *view_class, ui_view *parent, void *attrs,
               void *data, int role);
int uivbs(ut_context *context, ui_view *view, void *instance, void *attrs);
int uivbg(ut_context *context, ui_view *view, void *instance, void *attrs);
void uivbf(ut_context *context, void *attrs);
uint32_t uivbu(ut_context *context, void *attrs);
ui_view_class *uivbvc(void);

// Tree operations.
void uivwmp(ut_context *context, ui_view *view);
void uivwun(ut_context *context, ui_view *view);
void uivwmt(ut_context *context, ui_view *view);
void uivwut(ut_context *context, ui_view *view);
int uivwia(ut_context *context, ui_view *view, ui_view *reference);
int uivwib(ut_context *context, ui_view *view, ui_view *reference);
ui_view *uivwfn(ut_context *context, ui_view *scope, const ui_string *name);
void uivwup(ut_context *context, ui_view *view);
// View coordinates to screen coordinates and back (two 16-bit values each).
typedef struct ui_point { int16_t x, y; } ui_point;
// A left-button-up at the point (view coordinates) or where the pointer is, sent to the view's
// system window or, with through_saved, straight to the control's own procedure.
void uivwzSendButtonUp(ut_context *context, ui_view *view, const ui_point *point, int through_saved);
// Aligns a view's edit control (0 centred, 2 right, 3 toward the end of its reading order, 4
// toward its start, else left) and gives it the view's reading order, then repaints it: 0, 4
// without right-to-left support, 17 without a system window.
int uivwzSetReadingOrder(ut_context *context, ui_view *view, int32_t alignment);
// The platform window a view draws in (null for a view without one of its own).
win_window *uivwzSystemWindow(const ui_view *view);
// The platform moved onto a menu entry (wparam and lparam of its menu-select message): the
// view is sent UIEV_MENU_HELP_END when it heard of an item before, then UIEV_MENU_ITEM with the
// item's id, help text, enabled and check-mark bits (words 2 to 5) of the application's menu.
void uivwzMenuHelp(ut_context *context, ui_view *view, uintptr_t wparam, intptr_t lparam);
void uivwtd(ut_context *context, ui_view *view, const ui_point *point, ui_point *screen);
void uivwfd(ut_context *context, ui_view *view, const ui_point *screen, ui_point *point);
// Size query: a proposed width and height (0 unconstrained) and four answers.
typedef struct ui_size_request { int16_t width, height; int16_t answer[4]; } ui_size_request;
int uivwgr(ut_context *context, ui_view *view, ui_size_request *request);
// Scrolls a scrollable view's contents and moves its children by (dx, dy); hidden children
// move in modes 1 and 3, keep their place in mode 2, are left alone otherwise.
void uivwshc(ut_context *context, ui_view *view, int dx, int dy, int mode);
// Marks an area of the view (view coordinates; null for all of it) for repainting.
void uivwad(ut_context *context, ui_view *view, const ui_rect *area);
// The invalidation behind uivwad: nothing while the view is wholly invalid.
void uivwzInvalidate(ut_context *context, ui_view *view, const ui_rect *area);
// Scrolls the pixels of an area of the view (null: all of it) by (dx, dy) inside that area;
// what the move uncovers is painted again. Damage still queued is painted first.
void uivwsh(ut_context *context, ui_view *view, const ui_rect *area, int dx, int dy);
// Synthetic events sent directly: the answer word, which starts as 4144.
intptr_t uivwsrs(ut_context *context, ui_view *view, void *data);
intptr_t uivwsrg(ut_context *context, ui_view *view, void *data);
intptr_t uivwsrn(ut_context *context, ui_view *view);
int uivwdck(ut_context *context, ui_view *view);
// The title of the view's system window, with the view's mnemonic marked.
int uivwzSetTitle(ut_context *context, ui_view *view, const ui_string *title);
int uivwsc(ut_context *context, const ui_event *event);
typedef struct ui_synthetic { uint32_t code; ui_view *view; intptr_t value; intptr_t extra; } ui_synthetic;
int uivwsf(ut_context *context, const ui_synthetic *request);
ui_view *uiznvFindLeafWithFlags(ui_view *view, uint32_t flags, int forward);
// The area of the view covered by its shown children that are drawn inside its window
// (windowless, or framed by it), in window pixels: the view's own drawing keeps off it. It is
// built again when one of them was shown, hidden, moved or resized or the view scrolled; built
// for a paint, it sends each such windowless child inside the paint's clip its exposure at once.
typedef struct win_region win_region;
win_region *uivwzChildRegion(ut_context *context, ui_view *view);
int uivwzUpdateChildRegion(ut_context *context, ui_view *view, int paint);
// Moves the window's focus to the next (forward) or previous focusable leaf, tab stop or not,
// within the group of the focus view: a view with flag C (attribute 0x800) begins a group, and
// the walk wraps round from a group's end to its beginning and back.
void uiznvzFocusChild(ut_context *context, ui_window *window, int forward);

// Keyboard focus.
int uifst(ut_context *context, ui_view *view);
int uifsr(ut_context *context, ui_window *window);
ui_view *uifso(ut_context *context, ui_window *window);
ui_view *uifsoit(ut_context *context, ui_window *window, int part);
int uifsv(ut_context *context, ui_window *window);
// Mnemonic search from the window's focus view (flags: 0x4 not handled, 0x8 any start);
// 1 when handled.
int uiznvzFindMnemonic(ut_context *context, ui_window *window, uint32_t flags, uint32_t character);
// Passes the character of a key event to the mnemonic search when it qualifies.
int uifsmne(ut_context *context, const ui_event *event);
// A push button's click (code 0) or double-click (code 5) notification queues 4198.
int uipbzCommandNotify(ut_context *context, ui_view *view, uint32_t notification);
typedef struct win_window win_window;
// What the view core makes of a message to a control's window before the control's own
// procedure sees it: key messages become key events, mouse messages button and motion
// events (a press also takes the focus), focus reaching the window moves the toolkit focus.
// *withdrawn is set when the control's own procedure must not see the message.
intptr_t uivwzDefWndProc(ut_context *context, ui_view *view, win_window *system, uint32_t message,
                         uintptr_t wparam, intptr_t lparam, int *withdrawn);
// A command of a menu the toolkit built (a pop-up shown for a view, the application's bar)
// carried out as the menus carry out their picks: 1 when the command was one of theirs.
int uimnzHandleCommand(ut_context *context, uint32_t command);
// The key path of a view in an application whose set is not single-byte: a character message
// goes through the accumulation first; the result is 1 when the message was swallowed.
int uivrzKeyProc(ut_context *context, ui_view *view, win_window *system, uint32_t message, uintptr_t wparam,
                 intptr_t lparam);
// Accumulates a character message's unit: 1 when it is a lead held back for the next one.
int uizutCharAccumulate(ut_context *context, uint32_t unit);

// ---- Keys (keys.cpp) -------------------------------------------------------------------
typedef struct ui_key { uint32_t code; uint32_t character; uint32_t modifiers; int32_t charset; } ui_key;
enum { UIKY_SHIFT = 0x1, UIKY_CAPS = 0x2, UIKY_CONTROL = 0x4, UIKY_ALT = 0x8 };
uint32_t uikycts(ut_context *context, uint32_t code);
uint32_t uikycfs(ut_context *context, uint32_t symbol);
int uikyctn(ut_context *context, uint32_t code, ui_string *out);
int uikycfn(ut_context *context, const ui_string *name, uint32_t *code);
int uikymtn(ut_context *context, uint32_t bits, ui_string *out);
int uikymfn(ut_context *context, const ui_string *text, uint32_t *bits);
int uikytn(ut_context *context, const ui_key *key, ui_string *out);
int uikyfn(ut_context *context, const ui_string *text, ui_key *key);
int uikynml(ut_context *context, const ui_key *key, ui_key *out);

// ---- Menus (menus.cpp) ---------------------------------------------------------------
// A menu item, masked: the bit before each field says it is valid.
typedef struct ui_font_request ui_font_request;
struct ui_menu_item_record {
    uint32_t mask;
    int32_t type;                   // 0x1: 0 command, 1 check item, 2 radio item, 3 separator
    uint16_t id;                    // 0x2: the application's number, or a standard kind 0x8001..0x8010
    ui_font_request *font;          // 0x4
    ui_string label;                // 0x8
    ui_string icon;                 // 0x10
    int32_t mnemonic;               // 0x20
    ui_key accelerator;             // 0x40
    int32_t hidden;                 // 0x80
    int32_t enabled;                // 0x100: 0 disabled; absent means enabled
    int32_t state;                  // 0x200: 1 checked
    int32_t startgroup;             // 0x400
    int32_t tearoff;                // 0x800: accepted, never reported back
    ui_menu_description submenu;    // 0x1000
    int32_t oleclientgroup;         // 0x2000
    ui_string help;                 // 0x4000
};
// The bits of the menu item record's mask, one per field.
enum {
    UIMIA_TYPE = 0x1, UIMIA_ID = 0x2, UIMIA_FONT = 0x4, UIMIA_LABEL = 0x8, UIMIA_ICON = 0x10, UIMIA_MNEMONIC = 0x20,
    UIMIA_ACCELERATOR = 0x40, UIMIA_HIDDEN = 0x80, UIMIA_ENABLED = 0x100, UIMIA_STATE = 0x200,
    UIMIA_STARTGROUP = 0x400, UIMIA_TEAROFF = 0x800, UIMIA_SUBMENU = 0x1000, UIMIA_OLECLIENTGROUP = 0x2000,
    UIMIA_HELP = 0x4000,
};
// Frees a description the toolkit handed out (its records and their strings), and what one
// record owns; uimniu clears the one field menus do not support.
void uimnf(ut_context *context, ui_menu_description *description);
void uimnif(ut_context *context, ui_menu_item_record *record);
void uimniu(ut_context *context, ui_menu_item_record *record);
// The application's menu bar: its description (empty when there is none), replaced whole; an
// item read or changed by its id (1 when there is no menu or no such item); an item's command
// run (17 no menu or item, 18 disabled or hidden, 0 carried out, 1 not).
int uiwsgm(ut_context *context, ui_menu_description *description);
int uiwssm(ut_context *context, const ui_menu_description *description);
int uiwsgi(ut_context *context, uint16_t id, ui_menu_item_record *record);
int uiwssi(ut_context *context, uint16_t id, const ui_menu_item_record *record);
int uiwsmno(ut_context *context, uint16_t id);
// The same for a document's own menu: uiwngm describes it (empty for none); uiwnsm replaces
// it (other kinds: 0), on the screen only when it is the menu on display; uiwngi and uiwnsi
// read and change one item (1 without a menu); uiwnmno runs one (17 no menu or no such item,
// 18 disabled or hidden, 0 handled, 1 not).
int uiwngm(ut_context *context, ui_window *window, ui_menu_description *description);
int uiwnsm(ut_context *context, ui_window *window, const ui_menu_description *description);
int uiwngi(ut_context *context, ui_window *window, uint16_t id, ui_menu_item_record *record);
int uiwnsi(ut_context *context, ui_window *window, uint16_t id, const ui_menu_item_record *record);
int uiwnmno(ut_context *context, ui_window *window, uint16_t id);

// ---- Pop-up menus (popup_menus.cpp) ----------------------------------------------------
// A free-standing menu shown at a point of a view; the item chosen reaches the view as event
// 0x1029 (words: the item's id, its checked state after the choice, the value given to
// uipupop). Its items use only the fields of mask 0x578B (no font, icon, mnemonic,
// accelerator, tear-off or group); they show without mnemonics.
typedef struct ui_popup ui_popup;
typedef struct ui_popup_record {
    uint32_t mask;
    ui_menu_description menu;       // 0x1: the items, in order
    int32_t button;                 // 0x2: 1 the left button picks, any other the right one
} ui_popup_record;
enum { UIEV_POPUP_CHOSEN = 0x1029 };
// Null when it cannot be made or the record cannot be applied.
ui_popup *uipuc(ut_context *context, const ui_popup_record *record);
void uipud(ut_context *context, ui_popup *popup);
// Applies the record: new items replace the old ones only when they could be built (the
// building status otherwise, the old items kept); 4 for a mask bit it does not know.
int uipus(ut_context *context, ui_popup *popup, const ui_popup_record *record);
// The button and a description of the items (count 0 without items), freed with uipuf; 13
// when memory runs out.
int uipug(ut_context *context, ui_popup *popup, ui_popup_record *record);
void uipuf(ut_context *context, ui_popup_record *record);
// One item read or changed by its id: 1 when there is no such item.
int uipugi(ut_context *context, ui_popup *popup, uint16_t id, ui_menu_item_record *record);
int uipusi(ut_context *context, ui_popup *popup, uint16_t id, const ui_menu_item_record *record);
void uipuif(ut_context *context, ui_menu_item_record *record);
void uipumniu(ut_context *context, uint32_t *mask);
void uipuu(void);
// Shows the pop-up at (x, y) of the view and returns once it is closed, the chosen item's
// command carried out; Cut, Copy, Clear and Paste follow the active window's focus and paste
// views. 0, or 4099 when it cannot be shown (no items).
int uipupop(ut_context *context, ui_popup *popup, ui_view *view, int32_t x, int32_t y, int32_t value);

// ---- Rectangles (rectangles.cpp) -------------------------------------------------------
typedef struct ui_rect { int16_t x, y, width, height; } ui_rect;
void uirtun(ui_rect *out, const ui_rect *a, const ui_rect *b);
void uirtx(ui_rect *out, const ui_rect *a, const ui_rect *b);
int uirtwh(const ui_rect *rect, int x, int y);
void uiqacp_ChildProc(void);
void uiqaec_EnumChildren(void);
void uiqagap_GetAtPoint(void);
void uiqagp_GetParent(void);
void uiqafga_FieldGetAttr(void);
void uiqafel_FieldEnumLines(void);
void uiqafgsr_FieldGetSelRange(void);
void uiqafssr_FieldSetSelRange(void);
void uiqavwg(void);

// ---- Toolkit strings (toolkit_strings.cpp) ----------------------------------------------
int uizutStringClear(ui_string *string);
void uizutStringSet(ui_string *destination, const ui_string *source);
void uizutStringAttach(ui_string *string, const char *text);
int uizutStringIsNull(const ui_string *string);
int uizutStringValid(ut_context *context, const ui_string *string);
const char *uizutStringText(ut_context *context, const ui_string *string);
int uizutStringSetNull(ut_context *context, ui_string *string);
int uizutStringSetTextAlloc(ut_context *context, ui_string *string, const char *text);
int uizutTextCopy(ut_context *context, ui_string *string, const char *text, int32_t set);
int uizutStringExportText(ut_context *context, ui_string *destination, const char *text);
int uizutStringCopyNew(ut_context *context, ui_string *destination, const ui_string *source);
void uizutStringReplace(ut_context *context, ui_string *destination, const ui_string *source);
char *uizutTextImport(ut_context *context, const char *text);
char *uizutTextExport(ut_context *context, const char *text);
void uizutFreeText(ut_context *context, char **slot, char *text);
void uizutTextFree(ut_context *context, char *text);
int32_t uizutCountCrLf(ut_context *context, const ui_string *string, int32_t *length);
int32_t uizutCountLoneLf(ut_context *context, const ui_string *string, int32_t *length);
void uizutInsertCr(ut_context *context, const char *source, char *destination, int32_t length,
                   int32_t size);
// -1 when memory runs out, 1 when a copy was made, 0 when the destination shares the text.
int uizutStringToCrLf(ut_context *context, const ui_string *source, ui_string *destination,
                      int always_copy);
void uizutRemoveCr(ut_context *context, char *text, int32_t *length);
int uizutStringImport(ut_context *context, ui_string *destination, const ui_string *source);
int uizutStringExport(ut_context *context, ui_string *destination, const ui_string *source);
int uizutStringDupInternal(ut_context *context, ui_string *destination, const ui_string *source);
void uizutStringFreeInternal(ut_context *context, ui_string *string);
void uizutStringFreeClient(ut_context *context, ui_string *string);
int uizutStringEqual(ut_context *context, const ui_string *a, const ui_string *b, int mode);
int uizutStringMatch(ut_context *context, const ui_string *a, const ui_string *b, int mode);
uint32_t uizutMnemonicChar(ut_context *context, const char *text);
char *uizutStripAmpersands(ut_context *context, char *text);
char *uizutMarkMnemonic(ut_context *context, const char *text, uint32_t mnemonic);
int uizutDoubleAmpersands(ut_context *context, ui_string *string);
void uizutUndoAmpersands(ut_context *context, const ui_string *source, ui_string *destination);
const char *uizlmgt(ui_application *application, uint32_t number);
// The same with the text's length; the table's texts share one buffer of 80 bytes.
const char *uizlmzMessageText(ui_application *application, uint32_t number, size_t *length);
int uizlmzMessageString(ui_application *application, ui_string *destination, uint32_t number);

// ---- Library state (library_state.cpp) ---------------------------------------------------
// A window class the library registers: registered flag, name, instance.
typedef struct ui_dyn_class { int32_t registered; char name[64]; uint32_t instance; } ui_dyn_class;
typedef struct win_window win_window;
typedef struct win_cursor win_cursor;
typedef intptr_t (*ui_win_proc)(win_window *, uint32_t, uintptr_t, intptr_t);
// The drawn view's own system windows (class "ui23Drawn_W32"): their window procedure, which
// hands pointer messages over a windowless child to that child; the windowless child under a
// point (x low, y high 16 bits in client coordinates, or -1 for the pointer's position) with
// every required view flag, or null; the key handler of the class; and the right-to-left
// mirror of a window's content origin.
intptr_t uidnzMswWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam);
ui_view *uidnzViewAtPoint(ut_context *context, ui_view *view, int32_t point, uint32_t required);
int uidnzHandleMessage(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void uidnzMirrorOrigin(ut_context *context, ui_view *view, const ui_view_attrs *request);
int uizdlRegisterClass(const char *base, const char *name, ui_dyn_class *entry, ui_win_proc procedure,
                       ui_win_proc *base_procedure);
ui_dyn_class *uizdlGetDynClass(ut_context *context, const char *name);
int uizutSetParamProp(win_window *system, ui_window *window);
int uizutvs_ViewSetProp(win_window *system, ui_view *view);
ui_window *uizutGetParamProp(win_window *system);
ui_view *uizutvg_ViewGetProp(win_window *system);
void uizutCursorByName(ut_context *context, const ui_string *name, win_cursor **out);
void uizutCachedCursor(ut_context *context, const ui_string *name, win_cursor **out);
int uizutSetHelpCursor(ui_application *application, ui_window *window);

// ---- Product file search (file_search.cpp) ----------------------------------------------
typedef struct sl_result { int32_t status; int32_t word1; int32_t word2; } sl_result;
typedef struct sl_work_area sl_work_area;
typedef struct sl_search {
    int32_t reserved;
    const char *prefix;
    const char *product;
    const char *suffix;
    const void *language;      // a language-support handle, or null
    sl_work_area *work;
} sl_search;
enum { SL_FOUND_LATER = 1, SL_BAD_ARGUMENT = -1, SL_TOO_LONG = -2, SL_NOT_FOUND = -3,
       SL_NO_MEMORY = -4 };
int slfindinit(sl_result *result, sl_search *search);
int slfindninit(sl_result *result, sl_search *search);
int slfindfile(sl_result *result, sl_search *search, int kind, const char *base, int language,
               int suffix, char *path, size_t size);
void slfinddispose(sl_search *search);
// Status of the last search kept in the work area.
int32_t slfindzLastStatus(const sl_search *search);

#ifdef __cplusplus
}
#endif

#include "kolvane_drawing.h"
#include "kolvane_misc.h"
#include "kolvane_controls.h"
#include "kolvane_dialogs.h"
