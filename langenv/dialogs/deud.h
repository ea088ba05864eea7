// The language environment's dialogs that turn what a person fills in into one interpreter
// command line and run it through the UI context, so that a dialog and a typed command do the
// same thing: connect and disconnect (deucn*), step (deust*), breakpoints (deubk*), debug
// triggers (deutr*), and the include, load and log file commands (deuin*, deuld*, deulg*).
//
// Every operation returns the code on top of the common area's error stack, 0 for success;
// the window operations of a dialog take the toolkit context and the dialog's window.
#pragma once

#include <stdint.h>

#include "dea.h"
#include "sosd/sca_file.h"
#include "deu.h"

// ---- Module ids and messages

enum : uint32_t {
    DEUCN_MODULE = 0x19282680u,  // "deucn" 0
    DEUCN_ERR_NOMEM = 0x19282681u,
    DEUCN_ERR_NO_USER = 0x19282682u,
    DEUCN_ERR_TOO_LONG = 0x19282683u,  // a field longer than its room, never cut
    DEUCN_TEXT_PASSWORD = 0x19282681u,  // plain texts: the separators of a connect string
    DEUCN_TEXT_DATABASE = 0x19282682u,
    DEUCN_CONNECT_COMMAND = 0x19042701u,
    DEUCN_DISCONNECT_COMMAND = 0x19043401u,
    DEUST_MODULE = 0x19292980u,  // "deust" 0
    DEUST_ERR_NOMEM = 0x19292981u,
    DEUST_STEP_COMMAND = 0x19052981u,
    DEUBK_MODULE = 0x19281500u,  // "deubk" 0
    DEUBK_ERR_NOMEM = 0x19281501u,
    DEUBK_ERR_NO_UNIT = 0x19281502u,
    DEUBK_ERR_NO_LINE = 0x19281503u,
    DEUBK_ERR_INCOMPLETE = 0x19281504u,
    DEUBK_BREAK_COMMAND = 0x19041881u,
    DEUD_DELETE_COMMAND = 0x19043581u,
    DEUTR_MODULE = 0x19293880u,  // "deutr" 0
    DEUTR_ERR_NOMEM = 0x19293881u,
    DEUTR_ERR_NO_UNIT = 0x19293882u,
    DEUTR_ERR_NO_LINE = 0x19293883u,
    DEUTR_ERR_INCOMPLETE = 0x19293884u,
    DEUTR_TRIGGER_COMMAND = 0x19053881u,
    DEUIN_MODULE = 0x19288680u,  // "deuin" 0
    DEUIN_ERR_NOMEM = 0x19288681u,
    DEUIN_ERR_NO_NAME = 0x19288682u,
    DEUIN_COMMAND = 0x19048681u,
    DEULD_MODULE = 0x1928B180u,  // "deuld" 0
    DEULD_ERR_NOMEM = 0x1928B181u,
    DEULD_ERR_NO_NAME = 0x1928B182u,
    DEULD_ERR_UNIT = 0x1928B183u,
    DEULD_ERR_FILE = 0x1928B184u,
    DEULD_COMMAND = 0x1904B701u,
    DEULG_MODULE = 0x1928B300u,  // "deulg" 0
    DEULG_ERR_NOMEM = 0x1928B301u,
    DEULG_ERR_NO_NAME = 0x1928B302u,
    DEULG_COMMAND = 0x1904B301u,
    DEUAD_ERR_NO_NAME = 0x19280181u,
    DEUAD_ERR_NO_CONTEXT = 0x19280182u,
    DEUAD_ATTACH_COMMAND = 0x19040981u,
    DEUAD_OPEN_COMMAND = 0x1904E781u,
    DEUAD_SAVE_COMMAND = 0x19052001u,
    DEUDD_MODULE = 0x19283180u,  // "deudd" 0
    DEUDD_ERR_NOMEM = 0x19283181u,
    DEUDD_ERR_NO_NAME = 0x19283182u,
    DEUDD_ERR_NO_NEW_NAME = 0x19283183u,
    DEUDL_RENAME_COMMAND = 0x19051681u,
    DEUDL_GRANT_COMMAND = 0x19046881u,
    DEUDL_REVOKE_COMMAND = 0x19051501u,
    DEUAC_MODULE = 0x19280100u,  // "deuac" 0
    DEUAC_ERR_NOMEM = 0x19280101u,
    DEUAC_ERR_NO_SUBJECT = 0x19280102u,
    DEUAC_ERR_NO_NAME = 0x19280103u,
    DEUAC_ERR_THERE = 0x19280104u,
    DEUAC_TEXT_TITLE = 0x19280101u,  // plain text: the title, the subject its argument
    DEUOL_MODULE = 0x1928E580u,  // "deuol" 0
    DEUOL_ERR_NOMEM = 0x1928E581u,
    DEUOL_ERR_NO_NAME = 0x1928E582u,
    DEUOL_TEXT_OPEN_TITLE = 0x1928E581u,  // plain texts: titles and prompts of the two modes
    DEUOL_TEXT_SAVE_TITLE = 0x1928E582u,
    DEUOL_TEXT_OPEN_PROMPT = 0x1928E583u,
    DEUOL_TEXT_SAVE_PROMPT = 0x1928E584u,
    DEUAL_MODULE = 0x19280580u,  // "deual" 0
    DEUAL_ERR_NOMEM = 0x19280581u,
    DEUAL_ERR_NO_NAME = 0x19280582u,
    DEUAB_MODULE = 0x19280080u,  // "deuab" 0
    DEUAB_ERR_NOMEM = 0x19280081u,
    DEUAB_TEXT_TOOLKIT = 0x19280081u,  // plain texts: the version lines' formats
    DEUAB_TEXT_COMMON = 0x19280082u,
    DEUAB_TEXT_STORE = 0x19280083u,
    DEUAB_TEXT_CONTROLS = 0x19280084u,
    DEUAB_TEXT_HELP = 0x19280085u,
    DEUNP_MODULE = 0x1928D780u,  // "deunp" 0
    DEUNP_ERR_NOMEM = 0x1928D784u,
    DEUNP_ERR_NO_NAME = 0x1928D781u,
    DEUNP_ERR_EXISTS = 0x1928D782u,
    DEUNP_ERR_NO_SOURCE_NAME = 0x1928D783u,
    DEUIC_MODULE = 0x19288100u,  // "deuic" 0
    DEUIC_ERR_NOMEM = 0x19288101u,
    DEUIC_TEXT_TITLE = 0x19288101u,  // plain texts: the title, the two ends of a run, a pause
    DEUIC_TEXT_DONE = 0x19288102u,
    DEUIC_TEXT_DONE_MESSAGES = 0x19288103u,
    DEUIC_TEXT_PAUSED = 0x19288104u,
    DEUIC_CONFIRM_STOP = 0x19288101u,  // question: stop the compile to look at a message
    DEULW_MODULE = 0x1928BB00u,  // "deulw" 0
    DEULW_ERR_NOMEM = 0x1928BB01u,
    DEULW_ERR_READ = 0x1928BB02u,
    DEULW_TEXT_TITLE = 0x1928BB01u,  // plain text: the window's title
    DEULW_DISABLE_COMMAND = 0x19043901u,
    DEULW_ENABLE_COMMAND = 0x19044681u,
};

// ---- The request record of the dialogs that carry only the family's fields (word 0 the mask)

typedef struct deud_request {
    uint32_t mask;
    ui_event_callback chained; uintptr_t chained_data;  // 0x1
    uintptr_t client;                                 // 0x2
    deu_context *ui;                                  // 0x4 (get)
    uint32_t shown;                                   // 0x8 (get)
    uint32_t modal;                                   // 0x10 (step dialog only: set chooses "deust_modal")
} deud_request;

typedef deud_request deucn_request;
typedef deud_request deust_request;
typedef deud_request deuin_request;
typedef deud_request deuld_request;
typedef deud_request deulg_request;
typedef deud_request deulw_request;
typedef deud_request deuab_request;

// ---- The connect dialog "deucn": user, password and database joined into one connect string
// run as the connect command with the interpreter silent, so the password is never echoed or
// logged; afterwards the password field is empty.

ui_window *deucnload(deu_context *ui);
ui_window *deucnfind(deu_context *ui);
ui_window *deucninstantiate(deu_context *ui, deucn_request *request);
ui_window *deucnopen(deu_context *ui, deucn_request *request);
ca_context *deucnsyscontext(ut_context *t, ui_window *window);
uint32_t deucnset(ut_context *t, ui_window *window, const deucn_request *request);
uint32_t deucnget(ut_context *t, ui_window *window, deucn_request *request);
uint32_t deucndestroy(ut_context *t, ui_window *window);
uint32_t deucnshow(ut_context *t, ui_window *window);
uint32_t deucnaccept(ut_context *t, ui_window *window);
uint32_t deucncancel(ut_context *t, ui_window *window);
uint32_t deucnhide(ut_context *t, ui_window *window);
uint32_t deucndisconnect(deu_context *ui, uintptr_t unused);
int deucneventproc(ut_context *t, ui_event *event, void *descriptor);

// ---- The step dialog "deust" / "deust_modal": into, over, out or to a place, a count of times.

ui_window *deustload(deu_context *ui, deust_request *request);
ui_window *deustfind(deu_context *ui, int32_t modal);
ui_window *deustinstantiate(deu_context *ui, deust_request *request);
ui_window *deustopen(deu_context *ui, deust_request *request);
ca_context *deustsyscontext(ut_context *t, ui_window *window);
uint32_t deustset(ut_context *t, ui_window *window, const deust_request *request);
uint32_t deustget(ut_context *t, ui_window *window, deust_request *request);
uint32_t deustdestroy(ut_context *t, ui_window *window);
uint32_t deustshow(ut_context *t, ui_window *window);
uint32_t deustapply(ut_context *t, ui_window *window);
uint32_t deustaccept(ut_context *t, ui_window *window);
uint32_t deustcancel(ut_context *t, ui_window *window);

// ---- The breakpoint dialog "deubk" and the debug trigger dialog "deutr": one dialog per
// debug action edited, following it (enabled, disabled, deleted); OK deletes the action it
// edits and runs the break or trigger command built from the fields.

typedef struct deubk_request {
    uint32_t mask;
    dea_action *action;                               // 0x1: the breakpoint (null: a new one)
    ui_event_callback chained; uintptr_t chained_data;  // 0x2
    uintptr_t client;                                 // 0x4
    deu_context *ui;                                  // 0x8 (get)
    uint32_t shown;                                   // 0x10 (get)
} deubk_request;

typedef deubk_request deutr_request;  // 0x1: the debug trigger (null: a new one)

ui_window *deubkload(deu_context *ui, deubk_request *request);
ui_window *deubkfind(deu_context *ui, dea_action *action);
ui_window *deubkinstantiate(deu_context *ui, deubk_request *request);
ui_window *deubkopen(deu_context *ui, deubk_request *request);
ca_context *deubksyscontext(ut_context *t, ui_window *window);
uint32_t deubkset(ut_context *t, ui_window *window, const deubk_request *request);
uint32_t deubkget(ut_context *t, ui_window *window, deubk_request *request);
uint32_t deubkdestroy(ut_context *t, ui_window *window);
uint32_t deubkshow(ut_context *t, ui_window *window);
uint32_t deubkaccept(ut_context *t, ui_window *window);
uint32_t deubkcancel(ut_context *t, ui_window *window);
uint32_t deubkhide(ut_context *t, ui_window *window);
int deubkeventproc(ut_context *t, ui_event *event, void *descriptor);
uint32_t deubkobserve(ca_context *c, uintptr_t key, uint32_t kind, uintptr_t action, uintptr_t descriptor);

ui_window *deutrload(deu_context *ui, deutr_request *request);
ui_window *deutrfind(deu_context *ui, dea_action *action);
ui_window *deutrinstantiate(deu_context *ui, deutr_request *request);
ui_window *deutropen(deu_context *ui, deutr_request *request);
ca_context *deutrsyscontext(ut_context *t, ui_window *window);
uint32_t deutrset(ut_context *t, ui_window *window, const deutr_request *request);
uint32_t deutrget(ut_context *t, ui_window *window, deutr_request *request);
uint32_t deutrdestroy(ut_context *t, ui_window *window);
uint32_t deutrshow(ut_context *t, ui_window *window);
uint32_t deutraccept(ut_context *t, ui_window *window);
uint32_t deutrcancel(ut_context *t, ui_window *window);

// ---- The log window "deulw" / "deulw_modal": the interpreter's log file followed as it grows,
// with the logging toggle, Off and Close.

ui_window *deulwload(deu_context *ui, deulw_request *request);
ui_window *deulwfind(deu_context *ui, int32_t modal);
ui_window *deulwinstantiate(deu_context *ui, deulw_request *request);
ui_window *deulwopen(deu_context *ui, deulw_request *request);
ca_context *deulwsyscontext(ut_context *t, ui_window *window);
uint32_t deulwset(ut_context *t, ui_window *window, const deulw_request *request);
uint32_t deulwget(ut_context *t, ui_window *window, deulw_request *request);
uint32_t deulwdestroy(ut_context *t, ui_window *window);
uint32_t deulwshow(ut_context *t, ui_window *window);
uint32_t deulwenable(ut_context *t, ui_window *window);
uint32_t deulwoff(ut_context *t, ui_window *window);
uint32_t deulwhide(ut_context *t, ui_window *window);
int deulweventproc(ut_context *t, ui_event *event, void *descriptor);
uint32_t deulwnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t descriptor);
// The text view's whole text from the log file; the text appended at the text view's end.
uint32_t deulwreload(ca_context *c, ut_context *t, ui_view *view, ca_buffered_file *log);
uint32_t deulwappend(ca_context *c, ut_context *t, ui_view *view, const char *text);

// ---- Library command requests: attach (operation 0), open (1) or save as (2) run as the
// command a person would type; the library the session reports is handed back.

typedef struct deuad_request {
    uint32_t mask;             // 0x1 name, 0x2 in_database, 0x4 position, 0x10 ns, 0x40 position_library
    char name[512];
    int32_t in_database;
    int32_t position;
    dep_open_library *library;  // the open library saved under the new name (operation 2)
    dep_namespace *ns;
    int32_t operation;
    dep_attached *position_library;
} deuad_request;

uint32_t deuadcommand(deu_context *ui, const deuad_request *request, void **result);

// ---- The database object name dialog "deudd_select", "deudd_rename", "deudd_remove",
// "deudd_grant" (mode 0 to 3): asks for a stored library's name (and a new name); the caller acts.

typedef ca_list *(*deudd_list_fn)(ca_context *c, deu_context *ui, void *argument);
typedef uint32_t (*deudd_accept_fn)(ca_context *c, deu_context *ui, const char *name, void *argument);

typedef struct deudd_request {
    uint32_t mask;
    int32_t mode;                                     // 0x1
    char *name; uint32_t name_room;                   // 0x2, 0x4
    char *new_name; uint32_t new_name_room;           // 0x8, 0x10 (get)
    deudd_list_fn source; void *source_data;          // 0x20
    deudd_accept_fn accept; void *accept_data;        // 0x40
    int32_t fill_on_show;                             // 0x80
    ui_event_callback chained; uintptr_t chained_data;  // 0x100
    uintptr_t client;                                 // 0x200
    deu_context *ui;                                  // 0x400 (get)
    uint32_t shown;                                   // 0x800 (get)
} deudd_request;

ui_window *deuddload(deu_context *ui, deudd_request *request);
ui_window *deuddfind(deu_context *ui, int32_t mode);
ui_window *deuddinstantiate(deu_context *ui, deudd_request *request);
uint32_t deuddrun(ut_context *t, ui_window *window, int32_t *cancelled);
ca_context *deuddsyscontext(ut_context *t, ui_window *window);
uint32_t deuddset(ut_context *t, ui_window *window, const deudd_request *request);
uint32_t deuddget(ut_context *t, ui_window *window, deudd_request *request);
uint32_t deudddestroy(ut_context *t, ui_window *window);
int deuddeventproc(ut_context *t, ui_event *event, void *descriptor);
uint32_t deuddhide(ut_context *t, ui_window *window);
uint32_t deuddfill(ut_context *t, ui_window *window);
uint32_t deuddaccept(ut_context *t, ui_window *window);

// ---- The access list dialog "deuac": names added and removed, handed to the apply function
// in their order only at OK.

typedef ca_list *(*deuac_list_fn)(ca_context *c, deu_context *ui, const char *subject, void *argument);
typedef uint32_t (*deuac_apply_fn)(ca_context *c, deu_context *ui, const char *subject, const char *name,
                                   int32_t added, void *argument);

typedef struct deuac_request {
    uint32_t mask;
    char *subject; uint32_t subject_length;           // 0x1, 0x2
    deuac_list_fn list; void *list_data;              // 0x4
    deuac_apply_fn apply; void *apply_data;           // 0x8
    ui_event_callback chained; uintptr_t chained_data;  // 0x10
    uintptr_t client;                                 // 0x20
    deu_context *ui;                                  // 0x40 (get)
    uint32_t shown;                                   // 0x80 (get)
} deuac_request;

ui_window *deuacload(deu_context *ui, deuac_request *request);
ui_window *deuacfind(deu_context *ui);
ui_window *deuacinstantiate(deu_context *ui, deuac_request *request);
ui_window *deuacopen(deu_context *ui, deuac_request *request);
ca_context *deuacsyscontext(ut_context *t, ui_window *window);
uint32_t deuacset(ut_context *t, ui_window *window, deuac_request *request);
uint32_t deuacget(ut_context *t, ui_window *window, deuac_request *request);
uint32_t deuacdestroy(ut_context *t, ui_window *window);
uint32_t deuacshow(ut_context *t, ui_window *window);
uint32_t deuacaccept(ut_context *t, ui_window *window);
uint32_t deuaccancel(ut_context *t, ui_window *window);
int deuaceventproc(ut_context *t, ui_event *event, void *descriptor);
uint32_t deuacadd(ut_context *t, ui_window *window);
uint32_t deuacremove(ut_context *t, ui_window *window);
uint32_t deuacclose(ut_context *t, ui_window *window);

// ---- Database library operations: delete, rename, grant and revoke a stored library as
// commands, after asking for its name; the list sources of the name and access dialogs.

uint32_t deudlremove(deu_context *ui, const char *initial);
uint32_t deudlrname(deu_context *ui, const char *initial);
uint32_t deudlgrant(deu_context *ui, const char *initial);
ca_list *deudllist(ca_context *c, deu_context *ui, void *argument);
ca_list *deudlownlist(ca_context *c, deu_context *ui, void *argument);
ca_list *deudlalist(ca_context *c, deu_context *ui, const char *library, void *argument);
uint32_t deudlaccess(ca_context *c, deu_context *ui, const char *library, const char *user, int32_t grant,
                     void *argument);
int32_t deudlconnected(deu_context *ui);
ui_view *deuficlone(ca_context *c, ut_context *t, ui_view *field);
ui_view *deullclone(ca_context *c, ut_context *t, ui_view *label);

// ---- The open library dialog "deuol" (open, or save an open library as) and the attach
// library dialog "deual": a library's name and where it lives; run modally, each hands back
// the library the session reported.

typedef struct deuol_request {
    uint32_t mask;
    ui_event_callback chained; uintptr_t chained_data;  // 0x1
    uintptr_t client;                                 // 0x2
    deu_context *ui;                                  // 0x4 (get)
    uint32_t shown;                                   // 0x8 (get)
    dep_namespace *ns;                                // 0x10
    dep_open_library *library;                        // 0x20: save-as mode for this library
} deuol_request;

typedef struct deual_request {
    uint32_t mask;
    ui_event_callback chained; uintptr_t chained_data;  // 0x1
    uintptr_t client;                                 // 0x2
    deu_context *ui;                                  // 0x4 (get)
    uint32_t shown;                                   // 0x8 (get)
    dep_namespace *ns;                                // 0x10
    dep_attached *position;                           // 0x20: attached after this library
} deual_request;

ui_window *deuolload(deu_context *ui, deuol_request *request);
ui_window *deuolfind(deu_context *ui);
ui_window *deuolinstantiate(deu_context *ui, deuol_request *request);
ui_window *deuolopen(deu_context *ui, deuol_request *request);
ca_context *deuolsyscontext(ut_context *t, ui_window *window);
uint32_t deuolset(ut_context *t, ui_window *window, const deuol_request *request);
uint32_t deuolget(ut_context *t, ui_window *window, deuol_request *request);
uint32_t deuoldestroy(ut_context *t, ui_window *window);
uint32_t deuolshow(ut_context *t, ui_window *window);
uint32_t deuolaccept(ut_context *t, ui_window *window);
uint32_t deuolcancel(ut_context *t, ui_window *window);
uint32_t deuolhide(ut_context *t, ui_window *window);
uint32_t deuolbrowse(ut_context *t, ui_window *window);
int deuoleventproc(ut_context *t, ui_event *event, void *descriptor);
dep_open_library *deuolrun(deu_context *ui, deuol_request *request);

ui_window *deualload(deu_context *ui, deual_request *request);
ui_window *deualfind(deu_context *ui);
ui_window *deualinstantiate(deu_context *ui, deual_request *request);
ui_window *deualopen(deu_context *ui, deual_request *request);
ca_context *deualsyscontext(ut_context *t, ui_window *window);
uint32_t deualset(ut_context *t, ui_window *window, const deual_request *request);
uint32_t deualget(ut_context *t, ui_window *window, deual_request *request);
uint32_t deualdestroy(ut_context *t, ui_window *window);
uint32_t deualshow(ut_context *t, ui_window *window);
uint32_t deualaccept(ut_context *t, ui_window *window);
uint32_t deualcancel(ut_context *t, ui_window *window);
uint32_t deualhide(ut_context *t, ui_window *window);
uint32_t deualbrowse(ut_context *t, ui_window *window);
int deualeventproc(ut_context *t, ui_event *event, void *descriptor);
dep_attached *deualattach(deu_context *ui, deual_request *request);

// ---- The menu commands of the environment's windows: each opens a dialog, runs a command line
// or ends the session; the items enabled and checked in a window's menu and the application's.

uint32_t deumneventproc(ca_context *c, deu_context *ui, uint16_t command, ui_window *window, int32_t state);
int deumnenable(ut_context *t, ui_window *window, uint16_t command, int32_t flag);
int deumnstate(ut_context *t, ui_window *window, uint16_t command, int32_t flag);

// ---- The about box "deuab": the versions of the environment and of what it runs on.

ui_window *deuabopen(deu_context *ui, deuab_request *request);
ui_window *deuabload(deu_context *ui, deuab_request *request);
uint32_t deuabset(ut_context *t, ui_window *window, const deuab_request *request);
uint32_t deuabget(ut_context *t, ui_window *window, deuab_request *request);
uint32_t deuabclose(ut_context *t, ui_window *window);
uint32_t deuabfill(ut_context *t, ui_window *window);
int deuabeventproc(ut_context *t, ui_event *event, void *descriptor);

// ---- The new program unit dialog "deunp": a name and a kind become a unit whose source is
// the kind's skeleton; run modally, it hands back the unit or says it was cancelled.

typedef struct deunp_request {
    uint32_t mask;
    dep_namespace *ns;  // 0x1: where the unit goes (null: the session's current namespace)
    uint32_t stored;    // 0x2: a stored program unit of a database owner
    dep_owner *owner;   // 0x4
} deunp_request;

ui_window *deunpload(deu_context *ui, deunp_request *request);
ui_window *deunpfind(deu_context *ui);
ui_window *deunpinstantiate(deu_context *ui, deunp_request *request);
uint32_t deunpset(ut_context *t, ui_window *window, const deunp_request *request);
uint32_t deunpget(ut_context *t, ui_window *window, deunp_request *request);
uint32_t deunpdestroy(ut_context *t, ui_window *window);
uint32_t deunprun(ut_context *t, ui_window *window, dep_progunit **unit, int32_t *cancelled);
uint32_t deunpaccept(ut_context *t, ui_window *window);
uint32_t deunpcancel(ut_context *t, ui_window *window);
uint32_t deunphide(ut_context *t, ui_window *window);
int deunpeventproc(ut_context *t, ui_event *event, void *descriptor);

// ---- The compile progress window "deuic": a compile job run one unit per idle update, with
// its status line, gauge and messages, Pause, Resume, Stop, Close and Go to messages.

typedef uint32_t (*deuic_status_fn)(deu_context *ui, ui_window *window, dep_compile_cursor *job,
                                    int32_t *percentage, char *text, uint32_t room);
typedef uint32_t (*deuic_step_fn)(deu_context *ui, ui_window *window, dep_compile_cursor *job);
// reason 0 finished without messages, 1 finished with messages, 2 stopped before the end;
// non-zero keeps the window open.
typedef uint32_t (*deuic_end_fn)(deu_context *ui, ui_window *window, dep_compile_cursor *job, int32_t reason);

typedef struct deuic_request {
    uint32_t mask;
    ui_event_callback chained; uintptr_t chained_data;  // 0x1
    uintptr_t client;                                 // 0x2
    deu_context *ui;                                  // 0x4 (get)
    uint32_t shown;                                   // 0x8 (get)
    dep_compile_cursor *job;                          // 0x10
    deuic_status_fn status;                           // 0x20
    deuic_step_fn step;                               // 0x40
    deuic_end_fn end;                                 // 0x80
    char *title_format; uint32_t title_format_length;  // 0x100, 0x200
    char *title_object; uint32_t title_object_length;  // 0x400, 0x800
    ui_view *pane;                                    // 0x1000 (get)
    ui_view *status_view;                             // 0x2000 (get)
    ca_list *units;                                   // 0x4000 (get): the units with messages
} deuic_request;

ui_window *deuicload(deu_context *ui, deuic_request *request);
ui_window *deuicfind(deu_context *ui);
ui_window *deuicinstantiate(deu_context *ui, deuic_request *request);
// Runs the window modally: returns when it is closed (or, headless, when the loop is idle).
ui_window *deuicopen(deu_context *ui, deuic_request *request);
ca_context *deuicsyscontext(ut_context *t, ui_window *window);
uint32_t deuicset(ut_context *t, ui_window *window, const deuic_request *request);
uint32_t deuicget(ut_context *t, ui_window *window, deuic_request *request);
uint32_t deuicdestroy(ut_context *t, ui_window *window);
uint32_t deuicshow(ut_context *t, ui_window *window);
uint32_t deuiccompile(ut_context *t, ui_window *window);
uint32_t deuichide(ut_context *t, ui_window *window);
int deuiceventproc(ut_context *t, ui_event *event, void *descriptor);
uint32_t deuicnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t descriptor);
uint32_t deuicmsgselect(ca_context *c, uintptr_t descriptor, ui_view *pane, dep_progunit *unit, dep_message *message);
uint32_t deuicstatus(deu_context *ui, ui_window *window, dep_compile_cursor *job, int32_t *percentage, char *text,
                     uint32_t room);
uint32_t deuicstep(deu_context *ui, ui_window *window, dep_compile_cursor *job);
uint32_t deuicend(deu_context *ui, ui_window *window, dep_compile_cursor *job, int32_t reason);

// ---- The file command dialogs "deuin" (include), "deuld" (load) and "deulg" (log): a file
// name, Browse, option boxes that add keywords in their order.

ui_window *deuinload(deu_context *ui, deuin_request *request);
ui_window *deuinfind(deu_context *ui);
ui_window *deuininstantiate(deu_context *ui, deuin_request *request);
ui_window *deuinopen(deu_context *ui, deuin_request *request);
ca_context *deuinsyscontext(ut_context *t, ui_window *window);
uint32_t deuinset(ut_context *t, ui_window *window, const deuin_request *request);
uint32_t deuinget(ut_context *t, ui_window *window, deuin_request *request);
uint32_t deuindestroy(ut_context *t, ui_window *window);
uint32_t deuinshow(ut_context *t, ui_window *window);
uint32_t deuinaccept(ut_context *t, ui_window *window);
uint32_t deuincancel(ut_context *t, ui_window *window);
uint32_t deuinsfile(ut_context *t, ui_window *window);

ui_window *deuldload(deu_context *ui, deuld_request *request);
ui_window *deuldfind(deu_context *ui);
ui_window *deuldinstantiate(deu_context *ui, deuld_request *request);
ui_window *deuldopen(deu_context *ui, deuld_request *request);
ca_context *deuldsyscontext(ut_context *t, ui_window *window);
uint32_t deuldset(ut_context *t, ui_window *window, const deuld_request *request);
uint32_t deuldget(ut_context *t, ui_window *window, deuld_request *request);
uint32_t deulddestroy(ut_context *t, ui_window *window);
uint32_t deuldshow(ut_context *t, ui_window *window);
uint32_t deuldaccept(ut_context *t, ui_window *window);
uint32_t deuldcancel(ut_context *t, ui_window *window);
uint32_t deuldsfile(ut_context *t, ui_window *window);

ui_window *deulgload(deu_context *ui, deulg_request *request);
ui_window *deulgfind(deu_context *ui);
ui_window *deulginstantiate(deu_context *ui, deulg_request *request);
ui_window *deulgopen(deu_context *ui, deulg_request *request);
ca_context *deulgsyscontext(ut_context *t, ui_window *window);
uint32_t deulgset(ut_context *t, ui_window *window, const deulg_request *request);
uint32_t deulgget(ut_context *t, ui_window *window, deulg_request *request);
uint32_t deulgdestroy(ut_context *t, ui_window *window);
uint32_t deulgshow(ut_context *t, ui_window *window);
uint32_t deulgaccept(ut_context *t, ui_window *window);
uint32_t deulgcancel(ut_context *t, ui_window *window);
uint32_t deulgsfile(ut_context *t, ui_window *window);
