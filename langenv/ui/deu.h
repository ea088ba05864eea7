// The language environment's user-interface shell as hosts and window modules see it: the UI
// context (one per host session: resource loading, the list of windows, file dialogs and
// alerts, titles, running command lines), its questions, error reports, messages and help,
// interpreter command-line formatting, window and view descriptors, and subview suppression.
//
// Entry points: deucx* (ui_context.cpp, window_list.cpp, confirmations.cpp), deukdformatcmd
// (command_text.cpp), deuwn*/deuvw*/deuwd* (window_modules.cpp), deusu* (subview_suppression.cpp).
// Every operation returns the code on top of the common area's error stack, 0 for success.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "dep.h"
#include "kolvane.h"
#include "kolvane_dialogs.h"
#include "ut_keybind.h"

typedef struct deu_context deu_context;

// ---- Identifiers of this layer

enum : uint32_t {
    DEUCX_MODULE = 0x19282B80u,
    DEUCX_ERR_NOMEM = 0x19282B81u,
    DEUCX_ERR_NO_SESSION = 0x19282B82u,  // also: a window or view without descriptor
    DEUCX_ERR_NO_TOOLKIT = 0x19282B83u,
    DEUCX_ERR_START = 0x19282B84u,
    DEUCX_ERR_WINDOW = 0x19282B85u,  // its plain text is the default title format
    DEUCX_ERR_FILEDLG = 0x19282B86u,
    DEUCX_ERR_ALERT = 0x19282B87u,
    DEUCX_ERR_LIST = 0x19282B88u,
    DEUCX_ERR_TOOLKIT = 0x19282B89u,
    DEUCX_ERR_TITLE_FORMAT = 0x19282B8Au,
    DEUCX_ERR_TITLE_LONG = 0x19282B8Bu,
    DEUCX_ERR_HANDLER = 0x19282B8Cu,
    DEUCX_ERR_HELP = 0x19282B8Du,
    DEUCX_TEXT_UNIT_INVALID = 0x19282B81u,  // plain text: "%s %s has become invalid"
    DEUCX_TEXT_ONE_MORE = 0x19282B82u,      // plain texts of the further-errors line
    DEUCX_TEXT_TWO_MORE = 0x19282B83u,
    DEUCX_TEXT_MORE = 0x19282B84u,
    DEUKD_ERR_ROOM = 0x1928A181u,
    DEUWN_ERR_NO_CONTEXT = 0x19296681u,
    DEUVW_ERR_NO_CONTEXT = 0x19295B01u,
    DEUSU_ERR_NOMEM = 0x19292A01u,
    DEUSU_ERR_NO_MODULE = 0x19292A02u,
    DEUCX_QUIT_COMMAND = 0x19050A01u,
    DEUCX_SUPPRESS_ALL = 0x191F2A00u,
};

// Events of this layer, delivered synchronously to a window's or a view's handler.
enum : uint32_t {
    DEU_EV_DESTROY = 32769,
    DEU_EV_FINAL = 32770,
    DEU_EV_CLOSE = 32771,
    DEU_EV_TITLES = 32774,
};

// Observer kinds of the UI context.
enum : uint32_t { DEUCX_OB_IW_SHOWN = 1, DEUCX_OB_IW_HIDDEN = 2, DEUCX_OB_REMOVING = 4, DEUCX_OB_HELP = 8 };

// ---- The UI context

typedef uint32_t (*deucx_winit_fn)(deu_context *ui, ui_window *window, uint32_t module, int32_t first);
typedef uint32_t (*deucx_confirm_fn)(ca_context *c, deu_context *ui, uintptr_t data, uint32_t message,
                                     int32_t count, const char *const *arguments, int32_t *answer);
typedef uint32_t (*deucx_connect_fn)(deu_context *ui, uintptr_t data);
typedef uint32_t (*deucx_perrors_fn)(ca_context *c, deu_context *ui, uintptr_t data, int32_t clear);
typedef uint32_t (*deucx_message_fn)(ca_context *c, deu_context *ui, uintptr_t data, const char *text);
// Fills a buffer of DEUCX_TITLE_PART bytes with a NUL-terminated text.
typedef void (*deucx_title_fn)(deu_context *ui, char *buffer, uintptr_t data);
typedef uint32_t (*deucx_command_fn)(ca_context *c, deu_context *ui, void *request, int32_t *handled,
                                     uintptr_t data);
typedef uint32_t (*deucx_olninit_fn)(deu_context *ui, ui_view *view, void *node, void *node_data, void *first,
                                     void *second, uintptr_t data);
enum { DEUCX_TITLE_PART = 516 };

// The create, set and get record: the mask, then the fields in the order of their bits.
typedef struct deucx_request {
    uint32_t mask;
    dep_session *session;                                  // 0x1
    ut_context *toolkit;                                   // 0x2
    uintptr_t host_data;                                   // 0x4
    ca_list *windows;                                      // 0x8 (get)
    deucx_winit_fn window_init;                            // 0x10
    deucx_confirm_fn confirm;                              // 0x20
    uintptr_t confirm_data;                                // 0x40
    deucx_connect_fn connect; uintptr_t connect_data;      // 0x80
    ut_binding_table *key_table;                           // 0x100
    ca_list *observers;                                    // 0x200 (get)
    uint32_t library_location;                             // 0x400
    deucx_perrors_fn perrors; uintptr_t perrors_data;      // 0x800
    deucx_message_fn message; uintptr_t message_data;      // 0x1000
    uint32_t dbobject_option;                              // 0x2000
    uint32_t errors_to_interpreter;                        // 0x4000
    char *product; uint32_t product_length;                // 0x8000, 0x10000 bounds the copy
    deucx_title_fn title_module; uintptr_t title_module_data;  // 0x20000
    void *current_field;                                   // 0x40000
    ca_list *suppressions;                                 // 0x80000 (get)
    uint32_t hidden_limit;                                 // 0x100000
    uint32_t zero;                                         // 0x200000 (get: always 0)
    char *navigator_label; uint32_t navigator_label_length;  // 0x400000, 0x800000 bounds the copy
    ui_file_dialog *shared_dialog;                         // 0x1000000
    deucx_command_fn command; uintptr_t command_data;      // 0x2000000
    deucx_olninit_fn olninit; uintptr_t olninit_data;      // 0x4000000
    uint32_t apply_after_compile;                          // 0x8000000
    uint32_t apply_without_asking;                         // 0x10000000
    deucx_title_fn title_product; uintptr_t title_product_data;  // 0x20000000
} deucx_request;

deu_context *deucxcreate(ca_context *c, deucx_request *request);
uint32_t deucxset(deu_context *ui, const deucx_request *request);
uint32_t deucxget(deu_context *ui, deucx_request *request);
uint32_t deucxdestroy(deu_context *ui);
// The common-area context and toolkit context the UI context works in.
ca_context *deucxsyscontext(deu_context *ui);
ut_context *deucxtoolkit(deu_context *ui);

// Resources of the environment's resource file "bm", by name.
ui_window *deucxwload(deu_context *ui, const char *name);
ui_file_dialog *deucxfload(deu_context *ui, const char *name);
ui_alert *deucxaload(deu_context *ui, const char *name);
uint32_t deucxmload(deu_context *ui, const char *name, ui_menu_description *menu);
// Gives a window of the environment the main menu "deumn" as its own bar: in qdenv's
// single-document windows the application-wide menu shows on no window, so each of the
// environment's modeless windows carries it. A host without the environment's resource file
// leaves the window without a bar and its error stack as it was.
void deu_main_menu_bar(deu_context *ui, ui_window *window);
// The same for a modeless editor, in the stand-alone program only: the main menu is that
// program's, and another host that shows the editors (the report designer) has menus of its own.
void deu_editor_menu_bar(deu_context *ui, ui_window *window);
uint32_t deucxsload(deu_context *ui, const char *name, char **text, uint32_t *length);
uint32_t deucxcload(deu_context *ui, ui_view *parent, const char *name);

// The window list: windows (kind 0), file dialogs (1) and alerts (2), most recently opened first.
typedef uint32_t (*deucx_match_fn)(ca_context *c, ui_window *window, uintptr_t argument);
uint32_t deucxwappend(deu_context *ui, const char *name, ui_window *window);
uint32_t deucxfappend(deu_context *ui, const char *name, ui_file_dialog *dialog);
uint32_t deucxaappend(deu_context *ui, const char *name, ui_alert *alert);
uint32_t deucxwremove(deu_context *ui, ui_window *window);
uint32_t deucxfremove(deu_context *ui, ui_file_dialog *dialog);
uint32_t deucxaremove(deu_context *ui, ui_alert *alert);
ui_window *deucxwfind(deu_context *ui, const char *name, deucx_match_fn match, uintptr_t argument);
ui_alert *deucxafind(deu_context *ui, const char *name);
ui_file_dialog *deucxffind(deu_context *ui, const char *name);
// Mode 0 from the first entry, 1 on after *position, 3 from the last backwards, others backwards
// before *position.
ui_window *deucxwtraverse(deu_context *ui, const char *name, int32_t mode, int32_t *position);
uint32_t deucxwmove(deu_context *ui, ui_window *window, int32_t to_end);
uint32_t deucxwopen(deu_context *ui, ui_window *window);
uint32_t deucxwclose(deu_context *ui, ui_window *window);
uint32_t deucxwdestroy(deu_context *ui);
uint32_t deucxwinit(deu_context *ui, ui_window *window, uint32_t module, int32_t first);
uint32_t deucxwsettitle(deu_context *ui, ui_window *window, const char *format, const char *window_text,
                        const char *object_text);
uint32_t deucxrefreshtitles(deu_context *ui);

uint32_t deucxinterpret(deu_context *ui, const char *line);
uint32_t deucxquit(deu_context *ui);
uint32_t deucxolninit(deu_context *ui, ui_view *view, void *node, void *node_data, void *first, void *second);

// Questions, errors, messages and help.
uint32_t deucxconfirm(deu_context *ui, uint32_t message, int32_t count, const char *const *arguments,
                      int32_t *answer);
uint32_t deucxdconfirm(deu_context *ui, uint32_t message, int32_t count, const char *const *arguments,
                       int32_t *answer);
uint32_t deucx3confirm(deu_context *ui, uint32_t message, int32_t count, const char *const *arguments,
                       int32_t *answer);
uint32_t deucxperrors(deu_context *ui, int32_t clear);
uint32_t deucxealert(deu_context *ui, int32_t clear);
uint32_t deucxmessage(deu_context *ui, const char *text);
uint32_t deucxepush(ca_context *c, uint32_t id, int32_t status);
uint32_t deucxhelp(deu_context *ui, ui_window *window);
uint32_t deucxchelp(deu_context *ui, const char *topic);

// The cue cards: deucccreate starts the cue-card viewer and makes the player when needed, then
// shows the cue cards; deuccdestroy destroys the player and stops the viewer (deucxdestroy
// calls it).
uint32_t deucccreate(deu_context *ui);
uint32_t deuccdestroy(deu_context *ui);

// Panes shown and hidden with the box that lays their window out: the box control at the root
// of a view's tree (or null), the box's node that holds a view (or null), and mapping or
// unmapping a view after its node is marked shown or hidden (a view outside a box is mapped
// or unmapped alone). The caller lays the box out again (ucbxlo).
typedef struct ucbx_stack ucbx_stack;
ui_view *deubxgetbox(ut_context *toolkit, ui_view *view);
ucbx_stack *deubxfindstack(ut_context *toolkit, ui_view *box, ui_view *view);
int deubxmapview(ut_context *toolkit, ui_view *view);
int deubxunmapview(ut_context *toolkit, ui_view *view);
int32_t deucxkmatch(deu_context *ui, const ut_key *key, int32_t *handled);
void deucxputypes(uint32_t type, uint32_t *keyword, uint32_t *second);

// ---- Command lines

typedef struct deukd_argument {
    uint32_t keyword;        // message id of the keyword
    const char *const *values;
    uint32_t count;
    uint32_t flags;          // bit 0: the values go in as they are, never quoted; bit 1: they
                             // may hold line ends (a statement's text, never a command line)
} deukd_argument;

uint32_t deukdformatcmd(ca_context *c, deu_context *ui, char *buffer, uint32_t size, uint32_t command,
                        const deukd_argument *arguments, uint32_t count);

// ---- Window and view descriptors

typedef struct deuwn_descriptor {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    ui_view **subviews;
    uint32_t subview_count;
    uint32_t module;
    uint8_t flags;  // 0x1 shown, 0x2 the modal variant was loaded, the rest the module's
} deuwn_descriptor;

enum : uint8_t { DEUWN_SHOWN = 0x1, DEUWN_MODAL = 0x2 };

typedef struct deuwn_request {
    uint32_t mask;
    ui_event_callback chained; uintptr_t chained_data;  // 0x1
    uintptr_t client;                                 // 0x2
    deu_context *ui;                                  // 0x4 (get)
    ui_view **subviews;                               // 0x40 (get)
    uint32_t subview_count;                           // 0x80 (get)
    uint32_t module;                                  // 0x20 (get)
    uint32_t shown;                                   // 0x8 (get)
    uint32_t modal;                                   // 0x10 (get)
} deuwn_request;

// The first fields of every pane's view descriptor.
typedef struct deuvw_descriptor {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
} deuvw_descriptor;

typedef struct deuvw_request {
    uint32_t mask;
    ui_event_callback chained; uintptr_t chained_data;  // 0x1
    uintptr_t client;                                 // 0x2
    deu_context *ui;                                  // 0x4 (get)
} deuvw_request;

typedef struct deuwd_entry {
    uint32_t kind;  // 0 window, 1 file dialog, 2 alert
    char *name;
    void *handle;
    uint16_t flags;  // 0x1 open, 0x2 closing
} deuwd_entry;

enum : uint16_t { DEUWD_OPEN = 0x1, DEUWD_CLOSING = 0x2 };

uint32_t deuwnloadsubviews(deu_context *ui, ui_view *parent, deuwn_descriptor *descriptor, uint32_t count);
ui_view *deuwngview(ut_context *t, ui_window *window, uint32_t index);
uint32_t deuwnget(ut_context *t, ui_window *window, deuwn_request *request);
uint32_t deuwnset(ut_context *t, ui_window *window, const deuwn_request *request);
deuwn_descriptor *deuwnearg(ut_context *t, ui_window *window);
uint32_t deuwnextract(ut_context *t, ui_window **window, deuwn_descriptor **descriptor, ca_context **c);
uint32_t deuwnfree(ca_context *c, deuwn_descriptor *descriptor);
void *deuvwearg(ut_context *t, ui_view *view);
uint32_t deuvwextract(ut_context *t, ui_view **view, deuvw_descriptor **descriptor, ca_context **c);
uint32_t deuvwset(ut_context *t, ui_view *view, const deuvw_request *request);
uint32_t deuvwget(ut_context *t, ui_view *view, deuvw_request *request);
uint32_t deuvwfree(ca_context *c, void *record);
uint32_t deuvwedeliver(ut_context *t, ui_view *view, ui_event *event);
uint32_t deuvweset(ca_context *c, ut_context *t, ui_view *view, ui_event_callback callback, void *data);
uint32_t deuvwfinal(ca_context *c, ut_context *t, ui_view *view);
ui_view *deuvwdrop(ca_context *c, ut_context *t, ui_view *view);
uint32_t deuvwdestroy(ca_context *c, ut_context *t, ui_view *view);
uint32_t deuvwmonofont(ca_context *c, ut_context *t, ui_view *view);
deuwd_entry *deuwdwcreate(ca_context *c, const char *name, ui_window *window);
deuwd_entry *deuwdfcreate(ca_context *c, const char *name, ui_file_dialog *dialog);
deuwd_entry *deuwdacreate(ca_context *c, const char *name, ui_alert *alert);
uint32_t deuwddestroy(ca_context *c, deuwd_entry *entry);

// ---- The interpreter's command pane (the console)

// Writes a prompt of at most 60 bytes, NUL-terminated, into `prompt`; nonzero: use the default.
typedef uint32_t (*deuip_prompt_fn)(ca_context *c, deu_context *ui, ui_view *view, char *prompt);

typedef struct deuip_request {
    uint32_t mask;
    char *prompt;                                     // 0x1 (get)
    uint32_t prompt_length;                           // 0x2 (get)
    char *command;                                    // 0x4 set: submitted as input; get: the buffer
    uint32_t command_length;                          // 0x8 (get)
    deuip_prompt_fn prompt_callback;                  // 0x10
    uint32_t line_limit;                              // 0x20
    ui_event_callback chained; uintptr_t chained_data;  // 0x40
    uintptr_t client;                                 // 0x80
    dep_session *session;                             // 0x100 (get)
    deu_context *ui;                                  // 0x200 (get)
    uint32_t flag;  // 0x400 (get): a command is running; 0x800: remove the window after it
} deuip_request;

ui_view *deuipcreate(deu_context *ui, ui_view *parent, const ui_view_attrs *view_attrs,
                     const struct ui_tedit_attrs *attrs, deuip_request *request);
uint32_t deuipinit(deu_context *ui, ui_view *view, deuip_request *request);
ca_context *deuipsyscontext(ut_context *t, ui_view *view);
uint32_t deuipset(ut_context *t, ui_view *view, const deuip_request *request);
uint32_t deuipget(ut_context *t, ui_view *view, deuip_request *request);
uint32_t deuipdestroy(ut_context *t, ui_view *view);
uint32_t deuipread(ut_context *t, ui_view *view, int32_t *complete);
uint32_t deuipwrite(ut_context *t, ui_view *view, const char *text);
// An interpreter message written as a line of its own (the route of the interpreter's output).
uint32_t deuipmessage(ut_context *t, ui_view *view, const char *text);
uint32_t deuipprocess(ut_context *t, ui_view *view);
uint32_t deuipclear(ut_context *t, ui_view *view);
uint32_t deuipemitprompt(ut_context *t, ui_view *view);
uint32_t deuipnewprompt(ut_context *t, ui_view *view);

// ---- Split bar

typedef void (*deusl_resize_fn)(ca_context *c, uintptr_t data, ui_view *grip, int16_t first, int16_t second);

typedef struct deusl_request {
    uint32_t mask;
    uint32_t orientation;                             // 0x1: 0 stacked panes, else side by side
    ui_view *first;                                   // 0x2
    ui_view *second;                                  // 0x4
    int16_t first_extent, second_extent;              // 0x8
    deusl_resize_fn resize;                           // 0x10
    uintptr_t resize_data;                            // 0x20
    uintptr_t client;                                 // 0x40
    ui_event_callback chained; uintptr_t chained_data;  // 0x80
    deu_context *ui;                                  // 0x100 (get)
    int16_t thickness;                                // 0x200
} deusl_request;

uint32_t deuslinit(deu_context *ui, ui_view *view, deusl_request *request);
uint32_t deuslset(ut_context *t, ui_view *view, const deusl_request *request);
uint32_t deuslget(ut_context *t, ui_view *view, deusl_request *request);
ca_context *deuslsyscontext(ut_context *t, ui_view *view);
uint32_t deusldestroy(ut_context *t, ui_view *view);
uint32_t deuslslide(ca_context *c, ut_context *t, ui_view *view, uint32_t first_share, uint32_t second_share);

// ---- Subview suppression

typedef struct deusu_record {
    uint32_t module;
    uint32_t host_mask;
    uint32_t subviews;  // bit i: subview i is suppressed
} deusu_record;

typedef struct deusu_request {
    uint32_t mask;
    uint32_t module;     // 0x1
    uint32_t host_mask;  // 0x2
} deusu_request;

uint32_t deusuvwsuppress(deu_context *ui, uint32_t module, uint32_t index);
uint32_t deususuppress(deu_context *ui, const deusu_request *request);
uint32_t deusuwnsuppress(deu_context *ui, uint32_t module, ui_view **subviews, uint32_t count);
deusu_record *deusufind(deu_context *ui, uint32_t module);
deusu_record *deusucreate(ca_context *c, const deusu_request *request);
uint32_t deususet(ca_context *c, deusu_record *record, const deusu_request *request);
uint32_t deusuget(ca_context *c, const deusu_record *record, deusu_request *request);
uint32_t deusudestroy(ca_context *c, deusu_record *record);
uint32_t deusuldestroy(ca_context *c, ca_list *list);

// ---- Message panes

// Called when a row is selected, with the unit and the message (none for a unit header).
typedef void (*deubp_select_fn)(ca_context *c, uintptr_t data, ui_view *view, dep_progunit *unit,
                                dep_message *message);

typedef struct deubp_request {
    uint32_t mask;
    uintptr_t selection_data;                         // 0x1
    deubp_select_fn select;                           // 0x2
    ca_list *units;                                   // 0x4: the program units shown (the pane copies the list)
    ui_event_callback chained; uintptr_t chained_data;  // 0x8
    uintptr_t client;                                 // 0x10
    uint16_t highlight;                               // 0x20
    char *empty_text; uint32_t empty_length;          // 0x40, 0x80 bounds the copy / caller's buffer
    dep_session *session;                             // 0x100 (get)
    deu_context *ui;                                  // 0x200 (get)
} deubp_request;

ui_view *deubpcreate(deu_context *ui, ui_view *parent, ui_view_attrs *view_attrs, struct ui_drawn_attrs *drawn,
                     deubp_request *request);
uint32_t deubpinit(deu_context *ui, ui_view *view, const deubp_request *request);
ca_context *deubpsyscontext(ut_context *t, ui_view *view);
uint32_t deubpset(ut_context *t, ui_view *view, const deubp_request *request);
uint32_t deubpget(ut_context *t, ui_view *view, deubp_request *request);
uint32_t deubpdestroy(ut_context *t, ui_view *view);
uint32_t deubpnextmsg(ut_context *t, ui_view *view);
uint32_t deubpprevmsg(ut_context *t, ui_view *view);
uint32_t deubpnprogunit(ut_context *t, ui_view *view);
uint32_t deubppprogunit(ut_context *t, ui_view *view);
uint32_t deubpcurrentmsg(ut_context *t, ui_view *view);
uint32_t deubpup(ut_context *t, ui_view *view);
uint32_t deubpdown(ut_context *t, ui_view *view);
uint32_t deubpxyselectmsg(ut_context *t, ui_view *view, int16_t x, int16_t y);
uint32_t deubprefresh(ut_context *t, ui_view *view);
uint32_t deubplocatemsg(ut_context *t, ui_view *view, dep_progunit *unit, dep_message *message);
uint32_t deubplast(ut_context *t, ui_view *view);
// Scrolls the row into view.
uint32_t deumpmovecursor(ut_context *t, ui_view *view, int32_t row);
uint32_t deumgmovecursor(ut_context *t, ui_view *view, int32_t row);

// The length in characters of the next display line of a message text wrapped at `width`
// characters (a line keeps the space it breaks after, and ends at the first line feed).
int32_t deumpformatmsg(const char *text, int32_t width);
int32_t deumgformatmsg(const char *text, int32_t width);

// ---- The interpreter's source pane

typedef struct deuis_request {
    uint32_t mask;
    dep_progunit *unit;                               // 0x1
    ui_event_callback chained; uintptr_t chained_data;  // 0x2
    uintptr_t client;                                 // 0x4
    dep_session *session;                             // 0x8 (get)
    deu_context *ui;                                  // 0x10 (get)
    int32_t line, column;                             // 0x20: set puts the caret there
} deuis_request;

ui_view *deuiscreate(deu_context *ui, ui_view *parent, const ui_view_attrs *view_attrs,
                     const struct ui_tedit_attrs *attrs, deuis_request *request);
uint32_t deuisinit(deu_context *ui, ui_view *view, deuis_request *request);
ca_context *deuissyscontext(ut_context *t, ui_view *view);
uint32_t deuisset(ut_context *t, ui_view *view, const deuis_request *request);
uint32_t deuisget(ut_context *t, ui_view *view, deuis_request *request);
uint32_t deuisdestroy(ut_context *t, ui_view *view);
uint32_t deuisrefresh(ut_context *t, ui_view *view);
uint32_t deuiscurlineupdate(ut_context *t, ui_view *view);

// ---- The interpreter window

typedef struct deuiw_request {
    uint32_t mask;
    ui_view *command_pane;                            // 0x1 (get)
    ui_view *v9;                                      // 0x2 (get): the console's scroller
    ui_view *source_pane;                             // 0x4 (get)
    ui_view *v5;                                      // 0x8 (get): the source pane's scroller
    ui_view *v6;                                      // 0x10 (get): the split bar under it
    ui_view *outline;                                 // 0x20 (get): null without navigator
    dep_progunit *unit;                               // 0x10000: shown in the source pane
    uintptr_t client;                                 // 0x20000
    ui_event_callback chained; uintptr_t chained_data;  // 0x40000
    deu_context *ui;                                  // 0x80000 (get)
    int32_t modal;                                    // 0x100000: load and instantiate choose "deuiw_modal"
    int32_t shown;                                    // 0x200000 (get)
    int32_t running;                                  // 0x400000: set marks it running
    int32_t active;                                   // 0x800000: set marks it active
} deuiw_request;

ui_window *deuiwload(deu_context *ui, deuiw_request *request);
ui_window *deuiwinstantiate(deu_context *ui, deuiw_request *request);
ui_window *deuiwopen(deu_context *ui, deuiw_request *request);
ca_context *deuiwsyscontext(ut_context *t, ui_window *window);
uint32_t deuiwset(ut_context *t, ui_window *window, const deuiw_request *request);
uint32_t deuiwget(ut_context *t, ui_window *window, deuiw_request *request);
uint32_t deuiwdestroy(ut_context *t, ui_window *window);
uint32_t deuiwshow(ut_context *t, ui_window *window);
uint32_t deuiwhide(ut_context *t, ui_window *window);
// Runs the execution context under the debugger: 0, or the error code of a failed run.
uint32_t deuiwrun(ut_context *t, ui_window *window, dep_execution *exec);
ui_window *deuiwfactive(deu_context *ui);
uint32_t deuiwmessage(ut_context *t, ui_window *window, const char *text);
uint32_t deuiwiopen(ut_context *t, ui_window *window);
uint32_t deuiwiclose(ut_context *t, ui_window *window);

// ---- The message window

typedef struct deubw_request {
    uint32_t mask;
    ui_view *pane;                                    // 0x1 (get)
    ui_view *scroller;                                // 0x2 (get): subview v2
    ui_view *hide_button;                             // 0x4 (get): subview v0
    ca_list *units;                                   // 0x8
    ui_event_callback chained; uintptr_t chained_data;  // 0x10
    uintptr_t client;                                 // 0x20
    dep_session *session;                             // 0x40 (get)
    deu_context *ui;                                  // 0x80 (get)
    uint32_t shown;                                   // 0x100 (get)
    uint32_t modal;                                   // 0x200: load, find and instantiate choose "deubw_modal"
    uint32_t highlight;                               // 0x400
    char *empty_text; uint32_t empty_length;          // 0x800, 0x1000 bounds the copy
    char *title; uint32_t title_length;               // 0x2000, 0x4000 bounds the copy
    char *second_title; uint32_t second_length;       // 0x8000, 0x10000 bounds the copy
} deubw_request;

ui_window *deubwload(deu_context *ui, deubw_request *request);
ui_window *deubwfind(deu_context *ui, int32_t modal);
ui_window *deubwinstantiate(deu_context *ui, deubw_request *request);
ui_window *deubwopen(deu_context *ui, deubw_request *request);
ca_context *deubwsyscontext(ut_context *t, ui_window *window);
uint32_t deubwset(ut_context *t, ui_window *window, deubw_request *request);
uint32_t deubwget(ut_context *t, ui_window *window, deubw_request *request);
uint32_t deubwdestroy(ut_context *t, ui_window *window);
uint32_t deubwshow(ut_context *t, ui_window *window);
uint32_t deubwhide(ut_context *t, ui_window *window);
uint32_t deubwnextmsg(ut_context *t, ui_window *window);
uint32_t deubwprevmsg(ut_context *t, ui_window *window);
uint32_t deubwcurrentmsg(ut_context *t, ui_window *window);
uint32_t deubwup(ut_context *t, ui_window *window);
uint32_t deubwdown(ut_context *t, ui_window *window);
uint32_t deubwrefresh(ut_context *t, ui_window *window);
uint32_t deubwmsgselect(ut_context *t, ui_window *window, dep_progunit *unit, dep_message *message);

// ---- Object list pane (a pop-up list choosing among objects its owner supplies)

enum : uint32_t { DEUOB_ERR_NOMEM = 0x1928E081u };

// Appends the objects, sorted, to the (empty) item list.
typedef uint32_t (*deuob_fill_fn)(ca_context *c, ca_list *items, uintptr_t data);
// A new label for an item, allocated with the common area's allocator; the pane frees it.
typedef char *(*deuob_label_fn)(ca_context *c, ut_context *t, ui_view *view, uintptr_t item, uintptr_t data);
// Releases an item when the list is emptied.
typedef uint32_t (*deuob_free_fn)(ca_context *c, uintptr_t item, uintptr_t data);
// Orders a key item against a list item.
typedef int (*deuob_compare_fn)(ca_context *c, uintptr_t key, uintptr_t item, uintptr_t argument);

typedef struct deuob_request {
    uint32_t mask;
    ca_list *items;                                   // 0x1 (get)
    deuob_fill_fn fill; uintptr_t fill_data;          // 0x2
    deuob_label_fn label; uintptr_t label_data;       // 0x4
    deuob_free_fn free_item; uintptr_t free_data;     // 0x8
    ui_event_callback chained; uintptr_t chained_data;  // 0x10
    uintptr_t client;                                 // 0x20
    deu_context *ui;                                  // 0x40 (get)
    deuob_compare_fn compare; uintptr_t compare_argument;  // 0x80
} deuob_request;

uint32_t deuobinit(deu_context *ui, ui_view *view, const deuob_request *request);
ca_context *deuobsyscontext(ut_context *t, ui_view *view);
uint32_t deuobset(ut_context *t, ui_view *view, const deuob_request *request);
uint32_t deuobget(ut_context *t, ui_view *view, deuob_request *request);
uint32_t deuobdestroy(ut_context *t, ui_view *view);
uint32_t deuobrefresh(ut_context *t, ui_view *view);
uint32_t deuobclear(ut_context *t, ui_view *view);
uint32_t deuobgselection(ut_context *t, ui_view *view, uintptr_t *item);
uint32_t deuobsselection(ut_context *t, ui_view *view, uintptr_t item, int32_t notify);
int32_t deuobiselect(ut_context *t, ui_view *view, uintptr_t item);
uint32_t deuobgnext(ut_context *t, ui_view *view, uintptr_t *item);
uint32_t deuobgprev(ut_context *t, ui_view *view, uintptr_t *item);
uint32_t deuob1insert(ut_context *t, ui_view *view, uintptr_t item);
uint32_t deuob1delete(ut_context *t, ui_view *view, uintptr_t item);
int deuobcompare(ca_context *c, uintptr_t key, uintptr_t item, uintptr_t argument);

// ---- Selection list pane (a list view of one table's column names, several of them chosen)

enum : uint32_t { DEUCO_ERR_NOMEM = 0x19282701u };

typedef struct deuco_request {
    uint32_t mask;
    dep_db_table *table;                              // 0x40
    ca_list *names;                                   // 0x1 (get): the names shown, in list order
    ui_event_callback chained; uintptr_t chained_data;  // 0x2
    uintptr_t client;                                 // 0x4
    deu_context *ui;                                  // 0x8 (get)
} deuco_request;

uint32_t deucoinit(deu_context *ui, ui_view *view, const deuco_request *request);
uint32_t deucoset(ut_context *t, ui_view *view, const deuco_request *request);
uint32_t deucoget(ut_context *t, ui_view *view, deuco_request *request);
// Reads the names again from the table (none without one) and updates the list's rows.
uint32_t deucorefresh(ut_context *t, ui_view *view);
uint32_t deucoclear(ut_context *t, ui_view *view);
// A new list of the selected names (the pane's own texts: destroy the list, not the texts;
// valid until the next refresh), or none when nothing is selected.
uint32_t deucogselection(ut_context *t, ui_view *view, ca_list **selected);
// Selects exactly those names, up to the first that the pane does not show.
uint32_t deucosselection(ut_context *t, ui_view *view, ca_list *names);

// ---- Stored-unit message pane (the messages the database keeps for one stored unit)

typedef void (*deumg_select_fn)(ca_context *c, uintptr_t data, ui_view *view, dep_message *message);

typedef struct deumg_request {
    uint32_t mask;
    deumg_select_fn select; uintptr_t selection_data;  // 0x1
    ca_list *messages;                                // 0x2: the caller's list (not copied); set refreshes
    ui_event_callback chained; uintptr_t chained_data;  // 0x4
    uintptr_t client;                                 // 0x8
    uint16_t highlight;                               // 0x10
    deu_context *ui;                                  // 0x20 (get)
} deumg_request;

uint32_t deumginit(deu_context *ui, ui_view *view, const deumg_request *request);
uint32_t deumgset(ut_context *t, ui_view *view, const deumg_request *request);
uint32_t deumgget(ut_context *t, ui_view *view, deumg_request *request);
uint32_t deumgrefresh(ut_context *t, ui_view *view);
uint32_t deumgnextmsg(ut_context *t, ui_view *view);
uint32_t deumgprevmsg(ut_context *t, ui_view *view);
uint32_t deumgcurrentmsg(ut_context *t, ui_view *view);
uint32_t deumgup(ut_context *t, ui_view *view);
uint32_t deumgdown(ut_context *t, ui_view *view);
uint32_t deumgxyselectmsg(ut_context *t, ui_view *view, int16_t x, int16_t y);
