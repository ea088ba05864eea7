// The binding of a form or menu session to the language environment: the common area and the
// program model of the language-integration context (with the debugger's UI context in debug
// mode), the alert that shows the language errors, runs of execution contexts under the
// debugger, and the debugger's navigator of the running forms' globals and system variables,
// whose edits go back into the engine through the reference resolver.
//
// Entry points: ifdb_create_language_context/ifdb_destroy_language_context, ifdb_run_with_debugger,
// ifdb_show_language_errors, ifdb_build_navigator and the navigator's node calls, ifdb_navigator_changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ickds.h"
#include "ifz.h"

struct ca_context;
struct dep_execution;
struct dep_namespace;
struct dep_progunit;
struct deu_context;
struct ui_window;
struct ipgc;

// Bits of the debugger flag word.
enum : uint32_t {
    IFDB_ATTACHED = 0x004, IFDB_GO_ON = 0x008, IFDB_STEP = 0x010, IFDB_SHOWING_ON_ENTRY = 0x080,
    IFDB_NEW_PROMPT = 0x200,
    IFDB_IN_SHOW = 0x400,  // the debugger window is up: a resume now is the user's step
};
// The debugger told the run to go on and stop.
enum : int32_t { IFDB_STOPPED_BY_USER = 7008 };

// Navigator node kinds.
enum : int32_t {
    IFDB_NODE_FOLDER = 0, IFDB_NODE_ITEM = 1, IFDB_NODE_GLOBAL = 2, IFDB_NODE_SYSTEM = 3,
    IFDB_NODE_PARAMETER = 4, IFDB_NODE_PARAMETER_LIST = 5, IFDB_NODE_FORM = 6,
};
struct ifdb_node {
    int32_t kind;
    char name[64];
    char value[256];
    char full_name[72];
    int32_t modifiable;
    void *object;        // the engine object the node stands for (an item node: its form)
    void *list;          // a parameter node: the list it belongs to
    void *form;          // a list made by form code, and its parameters: the form that owns it
    ifdb_node *next;
};
struct ifdb_navigator {
    ifdb_node *nodes;    // newest first
    int32_t system_built;
    int32_t parameters_built;
    int32_t refreshes;   // how often the whole tree was refreshed
};

struct ifdb_debugger_record {
    deu_context *ui;
    void *model;                       // the program model's session
    ui_window *window;
    void (*close_callback)(ifdb_debugger_record *record);
    void (*show_callback)(ifdb_debugger_record *record, int32_t shown);
    uint32_t flags;                    // IFDB_*
    ifdb_navigator *navigator;
    pifgc engine;
    dep_execution *watched;            // the run whose object list holds the step and window watchers
};

int32_t ifdb_create_language_context(ipgc *context, int32_t debug);
int32_t ifdb_destroy_language_context(ipgc *context);
ifdb_debugger_record *ifdb_debugger_of(ipgc *context);
int32_t ifdb_open_debugger_window(ipgc *context);
void ifdb_close_debugger_window(ipgc *context);
void ifdb_set_form_session(pifgc engine, ifdb_debugger_record *record);

int32_t ifdb_show_debugger(ipgc *context);
int32_t ifdb_debugger_go(ipgc *context);
int32_t ifdb_interpret(ipgc *context, const char *command);
// 0 finished, 1 stopped (suspended), 2 ended with an error.
int32_t ifdb_run_with_debugger(ipgc *context, dep_execution *exec, int32_t resume);
int32_t ifdb_suspend(ipgc *context, dep_execution *exec);
// The language environment's error display: every error of its stack, last first, in one alert.
uint32_t ifdb_show_language_errors(ca_context *area, uintptr_t unused, ipgc *context, int32_t clear);
int32_t ifdb_track_namespace(ipgc *context, dep_namespace *ns);

int32_t ifdb_build_navigator(ifdb_debugger_record *record, void *root);
int32_t ifdb_build_form_navigator(pifgc engine, iffm *form);
int32_t ifdb_refresh_navigator(ifdb_debugger_record *record);
int32_t ifdb_navigator_globals(pifgc engine, ickds_global *global);
void ifdb_remove_global_node(pifgc engine, ickds_global *global);
int32_t ifdb_add_parameter_list_node(pifgc engine, void *list);
void ifdb_remove_parameter_list_node(pifgc engine, void *list);
int32_t ifdb_add_parameter_node(pifgc engine, void *list, void *parameter);
void ifdb_remove_parameter_node(pifgc engine, void *parameter);
int32_t ifdb_parameter_list_added(pifgc engine, void *list);
int32_t ifdb_parameter_added(pifgc engine, void *list, void *parameter);
int32_t ifdb_refresh_parameters(pifgc engine, ifdb_node *nodes);
int32_t ifdb_debugger_active(pifgc engine);
void ifdb_remove_form_node(pifgc engine, iffm *form);
// Kinds 5 to 8: the user changed an item, global, system variable or parameter value; 9 to 12:
// a node went away. 0, or 1 when the engine refused the value.
int32_t ifdb_navigator_changed(void *callback_data, ifdb_node *node, int32_t kind, void *object, const char *value);
int32_t ifdb_forget_navigator(ifdb_debugger_record *record);
int32_t ifdb_watch_program_unit(ipgc *context, dep_progunit *unit, void **data);
// Takes the watcher for data off the unit: the reference goes away before the unit does.
int32_t ifdb_unwatch_program_unit(ipgc *context, dep_progunit *unit, void **data);

// The custom-control placeholders this build has no interface behind.
void ifdb_stub_event_value();
void ifdb_stub_event_release();
void ifdb_stub_free_prop();
void ifdb_stub_get_prop();
void ifdb_stub_free_list();
void ifdb_stub_get_list();
void ifdb_stub_find_entry();
void ifdb_stub_read_entry();
void ifdb_stub_write_entry();
void ifdb_stub_get_text();
void ifdb_stub_free_text();
