// The language environment's editors as hosts and the other windows see them: text list
// updates (deutl*), the source pane and the unit list pane (deupf*, deupl*), the program-unit
// editor window and its operations (deupw*), and text import and export (deute*) with the
// source-control put and get callbacks (deucvp*), and the program unit dialog (deupu*).
//
// Every operation returns the code on top of the common area's error stack, 0 for success,
// unless its comment says otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "deu.h"
#include "kolvane_controls.h"

// ---- Identifiers of the editors
enum : uint32_t {
    DEUPW_MODULE = 0x1928FB00u,
    DEUPW_ERR_NOMEM = 0x1928FB01u,   // also the title text (deupws1) and the delete question
    DEUPW_ERR_NO_UNIT = 0x1928FB02u,  // also the read-only status format (deupws2)
    DEUPW_ERR_GET_UNIT = 0x1928FB03u,
    DEUPW_ERR_EDITED = 0x1928FB04u,
    DEUPW_ERR_CLOSED = 0x1928FB05u,
    DEUPF_ERR_NOMEM = 0x1928F281u,
    DEUPF_ERR_NO_UNIT = 0x1928F282u,
    DEUPF_ERR_HAS_COPY = 0x1928F283u,
    DEUPF_ERR_GET_UNIT = 0x1928F284u,
    DEUPL_ERR_NOMEM = 0x1928F581u,
    DEUTE_MODULE = 0x19293200u,
    DEUTE_ERR_NOMEM = 0x19293201u,  // also the question whether to replace a file
    DEUTE_ERR_DIALOG = 0x19293202u,
    DEUTE_ERR_OPEN = 0x19293203u,
    DEUOB_TEXT_NONE = 0x1928E081u,  // the label of the unit list's null entry
    DEUPU_MODULE = 0x1928FA00u,      // also the dialog's title text
    DEUPU_ERR_NOMEM = 0x1928FA01u,
    DEUSR_MODULE = 0x19292880u,
    DEUSR_ERR_NOMEM = 0x19292881u,     // also the title text of the current-unit scope
    DEUSR_ERR_NO_FIELD = 0x19292882u,  // also the title text of the all-units scope
    DEUSR_ERR_KIND = 0x19292883u,
    DEUSR_ERR_ENGINE = 0x19292884u,
    DEUSR_ERR_EMPTY = 0x19292885u,
    DEUSR_ERR_REGEX = 0x19292886u,
};

// Events of the panes.
enum : uint32_t {
    DEUPL_EV_POSTED = 32772,   // what the unit list pane posts to its window
    DEUPL_EV_REBUILD = 32773,  // what rebuilds the unit list pane's items
};

// ---- Text list updates
// A difference between wanted items and a list box's items: 0 equal, 1 insert W[i] at j,
// 2 replace C[j] by W[i], 3 delete C[j], 4 replace all.
uint32_t deutldiff1(ca_context *c, const ui_string *wanted, const ui_string *current, int32_t wanted_count,
                    int32_t current_count, int32_t i, int32_t j, int32_t *code, int32_t *out_i, int32_t *out_j);
uint32_t deutlupdate(ca_context *c, ut_context *t, ui_view *list, const ui_string *wanted, int32_t count);
int32_t deutlnselect(ca_context *c, ut_context *t, ui_view *list);
int32_t deutliselect(ca_context *c, ut_context *t, ui_view *list, int32_t index);

// ---- Source pane
typedef struct deupf_request {
    uint32_t mask;
    dep_progunit *unit;                                // 0x01 set: the unit to edit; 0x02 get: the copy
    ui_event_callback chained; uintptr_t chained_data;  // 0x04
    uintptr_t client;                                  // 0x08
    dep_session *session;                              // 0x10 (get)
    deu_context *ui;                                   // 0x20 (get)
    int32_t line, column;                              // 0x40: the caret, both from 1
    int32_t modified;                                  // 0x80 (get)
    ca_list *observers;                                // 0x100 (get)
} deupf_request;

ui_view *deupfcreate(deu_context *ui, ui_view *parent, const ui_view_attrs *view_attrs,
                     const ui_tedit_attrs *attrs, deupf_request *request);
uint32_t deupfinit(deu_context *ui, ui_view *view, deupf_request *request);
ca_context *deupfsyscontext(ut_context *t, ui_view *view);
uint32_t deupfset(ut_context *t, ui_view *view, const deupf_request *request);
uint32_t deupfget(ut_context *t, ui_view *view, deupf_request *request);
uint32_t deupfdestroy(ut_context *t, ui_view *view);
uint32_t deupfcompile(ut_context *t, ui_view *view);
uint32_t deupfaccept(ut_context *t, ui_view *view);
uint32_t deupfapply(ut_context *t, ui_view *view);
uint32_t deupfcancel(ut_context *t, ui_view *view);
uint32_t deupfrvert(ut_context *t, ui_view *view);
uint32_t deupfsave(ut_context *t, ui_view *view);
uint32_t deupfrefresh(ut_context *t, ui_view *view);
uint32_t deupfshow(ut_context *t, ui_view *view, dep_message *message);
uint32_t deupfimport(ut_context *t, ui_view *view);
uint32_t deupfexport(ut_context *t, ui_view *view);

// ---- Gauge pane
typedef struct deupg_request {
    uint32_t mask;
    int32_t orientation;                               // 0x01: 1 standing (filled from the bottom)
    int32_t percentage;                                // 0x02: 0 to 100; a set repaints the view
    uintptr_t client;                                  // 0x04
    ui_event_callback chained; uintptr_t chained_data;  // 0x08
} deupg_request;

uint32_t deupginit(deu_context *ui, ui_view *view, deupg_request *request);
uint32_t deupgset(ut_context *t, ui_view *view, const deupg_request *request);
uint32_t deupgget(ut_context *t, ui_view *view, deupg_request *request);
int deupgeventproc(ut_context *t, ui_event *event, void *data);

// ---- Unit list pane
typedef int32_t (*deupl_filter_fn)(ca_context *c, dep_progunit *unit, uintptr_t data);
typedef struct deupl_request {
    uint32_t mask;
    ca_list *units;                                    // 0x01 (get)
    ca_list *selected;                                 // 0x02 (get: a new list, the caller destroys it)
    deupl_filter_fn filter; uintptr_t filter_data;     // 0x04
    ui_event_callback chained; uintptr_t chained_data;  // 0x08
    uintptr_t client;                                  // 0x10
    deu_context *ui;                                   // 0x20 (get)
} deupl_request;

ui_view *deuplcreate(deu_context *ui, ui_view *parent, const ui_view_attrs *view_attrs,
                     const ui_tlist_attrs *attrs, deupl_request *request);
uint32_t deuplinit(deu_context *ui, ui_view *view, deupl_request *request);
ca_context *deuplsyscontext(ut_context *t, ui_view *view);
uint32_t deuplset(ut_context *t, ui_view *view, const deupl_request *request);
uint32_t deuplget(ut_context *t, ui_view *view, deupl_request *request);
uint32_t deupldestroy(ut_context *t, ui_view *view);
uint32_t deuplupdate(ut_context *t, ui_view *view, ca_list *units);
uint32_t deuplclear(ut_context *t, ui_view *view);

// ---- The program-unit editor window
// The set and get record: 32-bit slots as the window's callers know them, slot 0 the mask.
typedef struct deupw_request {
    uint32_t mask;
    ui_view *source_pane;                              // 0x1 (get)
    ui_view *v14;                                      // 0x4 (get)
    ui_view *message_pane;                             // 0x8 (get)
    ui_view *v16;                                      // 0x20 (get)
    ui_view *split_bar;                                // 0x40 (get)
    ui_view *compile_button;                           // 0x2000 (get)
    ui_view *apply_button;                             // 0x4000 (get)
    ui_view *revert_button;                            // 0x8000 (get)
    dep_progunit *set_unit;                            // 0x80 (set)
    dep_progunit *unit;                                // 0x100 (get)
    ui_event_callback chained; uintptr_t chained_data;  // 0x200
    uintptr_t client;                                  // 0x400
    uint16_t highlight;                                // 0x200000
    dep_session *session;                              // 0x800 (get)
    deu_context *ui;                                   // 0x1000 (get)
    int32_t shown;                                     // 0x40000 (get)
    int32_t modified;                                  // 0x80000 (get)
    int32_t modal;                                     // 0x100000
    char *title_format; uint32_t title_length;         // 0x400000, 0x800000
    ca_list *observers;                                // 0x1000000 (get)
    dep_namespace *ns;                                 // 0x2000000
} deupw_request;

ui_window *deupwload(deu_context *ui, deupw_request *request);
ui_window *deupwfind(deu_context *ui, int32_t modal, dep_progunit *unit);
ui_window *deupwinstantiate(deu_context *ui, deupw_request *request);
ui_window *deupwopen(deu_context *ui, deupw_request *request);
ui_window *deupw1open(deu_context *ui, deupw_request *request);
// The editor a navigator node or another window opens on a unit: with new_window a window of
// its own (deupwopen), else the one shared editor window (deupw1open); 0 or the error code.
uint32_t deupwopenunit(deu_context *ui, dep_progunit *unit, int32_t new_window);
ca_context *deupwsyscontext(ut_context *t, ui_window *window);
uint32_t deupwset(ut_context *t, ui_window *window, const deupw_request *request);
uint32_t deupwget(ut_context *t, ui_window *window, deupw_request *request);
uint32_t deupwdestroy(ut_context *t, ui_window *window);
uint32_t deupwshow(ut_context *t, ui_window *window);
// Operations; compile, to-save, close, accept and apply answer 2 for a window without editor.
uint32_t deupwcompile(ut_context *t, ui_window *window);
uint32_t deupwsave(ut_context *t, ui_window *window);
uint32_t deupwtosave(ut_context *t, ui_window *window);  // 0, 2, or 3 when the user cancelled
uint32_t deupwclose(ut_context *t, ui_window *window);   // 0, 2, or 3 when the user cancelled
uint32_t deupwaccept(ut_context *t, ui_window *window);
uint32_t deupwcancel(ut_context *t, ui_window *window);
uint32_t deupwapply(ut_context *t, ui_window *window);
uint32_t deupwrvert(ut_context *t, ui_window *window);
uint32_t deupwnextmsg(ut_context *t, ui_window *window);
uint32_t deupwprevmsg(ut_context *t, ui_window *window);
uint32_t deupwcurrentmsg(ut_context *t, ui_window *window);
uint32_t deupwrefresh(ut_context *t, ui_window *window);
uint32_t deupwimport(ut_context *t, ui_window *window);
uint32_t deupwexport(ut_context *t, ui_window *window);
uint32_t deupwhstore(ut_context *t, ui_window *window);
uint32_t deupwhrestore(ut_context *t, ui_window *window);
uint32_t deupwnw(ut_context *t, ui_window *window);
uint32_t deupwdlete(ut_context *t, ui_window *window);

// ---- The program unit dialog: one unit's attributes and source, one modeless window per unit
typedef struct deupu_request {
    uint32_t mask;
    dep_progunit *unit;                                // 0x01 set: load the unit; get: the unit shown
    ui_event_callback chained; uintptr_t chained_data;  // 0x02
    uintptr_t client;                                  // 0x04
    deu_context *ui;                                   // 0x08 (get)
    int32_t shown;                                     // 0x10 (get)
} deupu_request;

ui_window *deupuload(deu_context *ui, deupu_request *request);
ui_window *deupufind(deu_context *ui, dep_progunit *unit);
ui_window *deupuinstantiate(deu_context *ui, deupu_request *request);
ui_window *deupuopen(deu_context *ui, deupu_request *request);
uint32_t deupuset(ut_context *t, ui_window *window, const deupu_request *request);
uint32_t deupuget(ut_context *t, ui_window *window, deupu_request *request);
uint32_t deupudestroy(ut_context *t, ui_window *window);
uint32_t deupusave(ut_context *t, ui_window *window);
uint32_t deupuaccept(ut_context *t, ui_window *window);
uint32_t deupucancel(ut_context *t, ui_window *window);
// The compile's result: non-zero when the unit did not compile or the call failed.
uint32_t deupucompile(ut_context *t, ui_window *window);
uint32_t deupuedit(ut_context *t, ui_window *window);
// The source callback that the wrapper check box installs: a bare statement list or an
// anonymous block is assembled as a function named after the unit that returns CHAR.
uint32_t deupusource(ca_context *c, dep_progunit *unit, const char *source, char **prefix, char **suffix);

// ---- Search and replace
typedef struct deusr_descriptor deusr_descriptor;
// Gives the first unit of an all-units search (*unit null) or the one after *unit; null when
// there is none.
typedef uint32_t (*deusr_next_fn)(deu_context *ui, dep_progunit **unit, uintptr_t data);
typedef struct deusr_request {
    uint32_t mask;
    ui_event_callback chained; uintptr_t chained_data;  // 0x01
    uintptr_t client;                                  // 0x02
    deu_context *ui;                                   // 0x04 (get)
    int32_t shown;                                     // 0x08 (get)
    int32_t modal;                                     // 0x10
    deusr_next_fn next; uintptr_t next_data;           // 0x20
    int32_t all_units;                                 // 0x40
} deusr_request;

ui_window *deusrload(deu_context *ui, deusr_request *request);
ui_window *deusrfind(deu_context *ui, int32_t modal);
ui_window *deusrinstantiate(deu_context *ui, deusr_request *request);
ui_window *deusropen(deu_context *ui, deusr_request *request);
ca_context *deusrsyscontext(ut_context *t, ui_window *window);
uint32_t deusrset(ut_context *t, ui_window *window, const deusr_request *request);
uint32_t deusrget(ut_context *t, ui_window *window, deusr_request *request);
uint32_t deusrshow(ut_context *t, ui_window *window);
uint32_t deusrcancel(ut_context *t, ui_window *window);
uint32_t deusrdestroy(ut_context *t, ui_window *window);
// One Find (1), Replace (2) or Replace All (3) with the dialog's texts and check boxes.
uint32_t deusrexecute(ut_context *t, ui_window *window, int32_t operation);
uint32_t deusrdgetpu(deu_context *ui, dep_progunit **unit, deusr_descriptor *descriptor);

// ---- Text import and export
uint32_t deuteimport(deu_context *ui, ui_view *view);
uint32_t deuteexport(deu_context *ui, ui_view *view);
// The file steps of import and export on a chosen name: the name gets "qro" when it has no
// extension; import puts the file's text in place of the selection (or at the caret), export
// writes the selection (or the whole text).
uint32_t deuteimportfile(deu_context *ui, ui_view *view, const char *file_name);
uint32_t deuteexportfile(deu_context *ui, ui_view *view, const char *file_name);
void deucvpput(deu_context *ui, char *file_name, uint32_t capacity, int32_t *result);
void deucvpget(deu_context *ui, const char *file_name, int32_t *result);

// ---- The stored program unit editor: the database's stored units by owner, stored through
// the interpreter as "create or replace" statements
enum : uint32_t {
    DEUSW_MODULE = 0x19292B00u,          // also the title format (1) and the drop question (1)
    DEUSW_ERR_INCOMPLETE = 0x19292B02u,  // also the question whether to export a text not kept
    DEUSW_MARK_NOT_STORED = 0x19292B03u,
};

typedef struct deusw_request {
    uint32_t mask;
    dep_stored_unit *unit;                             // 0x1
    int32_t modified;                                  // 0x2 (get)
    int32_t modal;                                     // 0x4: load and open choose "deusw_modal"
} deusw_request;

ui_window *deuswload(deu_context *ui, deusw_request *request);
ui_window *deuswfind(deu_context *ui, dep_stored_unit *unit, int32_t modal);
ui_window *deuswinstantiate(deu_context *ui, deusw_request *request);
ui_window *deuswopen(deu_context *ui, deusw_request *request);
ui_window *deusw1open(deu_context *ui, deusw_request *request);
uint32_t deuswset(ut_context *t, ui_window *window, const deusw_request *request);
uint32_t deuswget(ut_context *t, ui_window *window, deusw_request *request);
uint32_t deuswdestroy(ut_context *t, ui_window *window);
uint32_t deuswshow(ut_context *t, ui_window *window);
uint32_t deuswrefresh(ut_context *t, ui_window *window);
// 0, the interpreter's or the database's error, or DEUSW_MARK_NOT_STORED when the database
// keeps another text than the one sent.
uint32_t deuswsave(ut_context *t, ui_window *window);
uint32_t deuswclose(ut_context *t, ui_window *window);
uint32_t deuswnew(ut_context *t, ui_window *window);
uint32_t deuswdrop(ut_context *t, ui_window *window);
uint32_t deuswpdrop(deu_context *ui, dep_stored_unit *unit);
int deusweventproc(ut_context *t, ui_event *event, void *data);

// ---- The database trigger editor: a table's triggers, defined through the interpreter by one
// statement assembled from the window's controls in the words of the environment's texts
enum : uint32_t {
    DEUTG_MODULE = 0x19293300u,          // also the drop question (1)
    DEUTG_ERR_NOMEM = 0x19293301u,
    DEUTG_ERR_NO_NAME = 0x19293302u,     // also the statement's head word
    DEUTG_ERR_NO_TABLE = 0x19293303u,
    DEUTG_ERR_NO_BODY = 0x19293304u,
    DEUTG_ERR_NO_EVENT = 0x19293305u,
    DEUTG_ERR_NO_TRIGGER = 0x19293306u,
    DEUTG_ERR_NO_FREE_NAME = 0x19293307u,
    DEUTG_WORD_HEAD = 0x19293302u,
    DEUTG_WORD_NAME = 0x19293303u,
    DEUTG_WORD_BEFORE = 0x19293304u,
    DEUTG_WORD_AFTER = 0x19293305u,
    DEUTG_WORD_ON = 0x19293306u,
    DEUTG_WORD_EACH_ROW = 0x19293307u,
    DEUTG_WORD_WHEN = 0x19293308u,
    DEUTG_WORD_BODY = 0x19293309u,
    DEUTG_WORD_REFERENCING = 0x1929330Au,
    DEUTG_WORD_OLD = 0x1929330Bu,
    DEUTG_WORD_NEW = 0x1929330Cu,
    DEUTG_WORD_COLUMNS = 0x1929330Du,
    DEUTG_TEXT_DROP = 0x1929330Eu,
    DEUTG_TEXT_NEW_BODY = 0x1929330Fu,
    DEUTG_TEXT_NEW_NAME = 0x19293310u,
};

typedef struct deutg_request {
    uint32_t mask;
    dep_db_trigger *trigger;                           // 0x1
    dep_db_table *table;                               // 0x2: applied before the trigger
    ui_event_callback chained; uintptr_t chained_data;  // 0x4
    uintptr_t client;                                  // 0x8
    deu_context *ui;                                   // 0x10 (get)
    int32_t shown;                                     // 0x20 (get)
    int32_t modal;                                     // 0x40: load and open choose "deutg_modal"
    int32_t modified;                                  // 0x80 (get)
} deutg_request;

ui_window *deutgload(deu_context *ui, deutg_request *request);
ui_window *deutgfind(deu_context *ui, dep_db_trigger *trigger, int32_t modal);
ui_window *deutginstantiate(deu_context *ui, deutg_request *request);
ui_window *deutgopen(deu_context *ui, deutg_request *request);
ui_window *deutg1open(deu_context *ui, deutg_request *request);
uint32_t deutgset(ut_context *t, ui_window *window, const deutg_request *request);
uint32_t deutgget(ut_context *t, ui_window *window, deutg_request *request);
uint32_t deutgdestroy(ut_context *t, ui_window *window);
uint32_t deutgshow(ut_context *t, ui_window *window);
uint32_t deutgrefresh(ut_context *t, ui_window *window);
uint32_t deutgaccept(ut_context *t, ui_window *window);
uint32_t deutgclose(ut_context *t, ui_window *window);
uint32_t deutgnew(ut_context *t, ui_window *window);
uint32_t deutgdrop(ut_context *t, ui_window *window);
uint32_t deutgpdrop(deu_context *ui, dep_db_trigger *trigger);
uint32_t deutgexport(ut_context *t, ui_window *window);
// The export's file step on a chosen name ("qrd" added when it has none): the statement's
// bytes exactly.
uint32_t deutgexportfile(deu_context *ui, const char *statement, const char *file_name);
int deutgeventproc(ut_context *t, ui_event *event, void *data);
// The trigger statement from the controls (a new text, and the trigger's simple name when
// asked for), ending in a line feed; the caller frees both.
uint32_t deutgbuildstmt(ut_context *t, ui_window *window, char **statement, char **simple_name);
