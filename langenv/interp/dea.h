// The debugger's records: the session's action context with its numbered debug actions
// (breakpoints) and its one step action, and the line hook that suspends a run where one of
// them applies.
#pragma once

#include "ca_context.h"
#include "ca_list.h"
#include "dep.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct dea_context;

struct dea_action {
    dea_context *context;
    int32_t kind;  // 0 breakpoint, 1 debug trigger, 5 step
    int32_t number;
    ca_list *observers;
    int32_t enabled;
    dep_progunit *unit;  // where it stops (the step: the place last seen)
    int32_t line;
    int32_t step_kind;  // the step: 0 line by line, 1 over calls, 2 out of the call, 3 to a place
    int32_t count;
    int32_t depth;
    int32_t location_kind;  // a debug trigger: 0 every line, 1 every entry, 2 before unit and line
    char *text;             // a debug trigger's Quarro code
    dep_progunit *hidden;   // the unit compiled from it
};

struct dea_context {
    ca_list *actions;  // in creation order, the step action first
    dea_action *step;
    dep_session *session;
    ca_list *observers;
    dea_action *reason;  // why the last run stopped, or none
    // The lines the runtime calls the line hook at (the runtime's statement_lines), when the
    // enabled actions stop at given lines only; null when every line needs the hook.
    uint8_t *lines;
};

struct deaac_request {
    uint32_t mask;
    dea_context *context;  // 0x1
    int32_t kind;          // 0x4
    int32_t number;        // 0x8
    ca_list *observers;    // 0x10
    int32_t enabled;       // 0x20
};
struct deabp_request {
    uint32_t mask;
    dep_progunit *unit;  // 0x1
    int32_t line;        // 0x2
};
struct deast_request {
    uint32_t mask;
    dep_progunit *unit;  // 0x1
    int32_t line;        // 0x2
    int32_t step_kind;   // 0x4
    int32_t count;       // 0x8
};
struct deatr_request {
    uint32_t mask;
    int32_t location_kind;  // 0x1, with unit and line
    dep_progunit *unit;
    int32_t line;
    const char *text;       // 0x2 (0x4: length limits it)
    uint32_t length;
};
struct deacx_request {
    uint32_t mask;
    ca_list *actions;      // 0x1
    dea_action *step;      // 0x2
    dep_session *session;  // 0x4
    ca_list *observers;    // 0x8
};

uint32_t deacxget(ca_context *c, dea_context *context, deacx_request *request);
int32_t deacxidgen(ca_context *c, dea_context *context);
uint32_t deacxupdate(ca_context *c, dea_context *context);
uint32_t deacxsuspend(ca_context *c, dea_context *context, ca_list *hits);
uint32_t deacxenter(ca_context *c, dea_context *context);
uint32_t deaacinit(ca_context *c, dea_action *action, deaac_request *request);
uint32_t deaacget(ca_context *c, dea_action *action, deaac_request *request);
uint32_t deaacset(ca_context *c, dea_action *action, deaac_request *request);
uint32_t deaacdestroy(ca_context *c, dea_action *action);
dea_action *deaacfind(ca_context *c, dea_context *context, int32_t number);
uint32_t deaaccnotify(ca_context *c, dea_action *action);
dea_action *deabpcreate(ca_context *c, deaac_request *common, deabp_request *request);
uint32_t deabpget(ca_context *c, dea_action *action, deabp_request *request);
int32_t deabptest(ca_context *c, dea_action *action, dep_progunit *unit, int32_t line);
uint32_t deabpenter(ca_context *c, dea_action *action);
dea_action *deastcreate(ca_context *c, deaac_request *common, deast_request *request);
uint32_t deastget(ca_context *c, dea_action *action, deast_request *request);
uint32_t deastset(ca_context *c, dea_action *action, deast_request *request);
int32_t deasttest(ca_context *c, dea_action *action, dep_progunit *unit, int32_t line);
uint32_t deastexecute(ca_context *c, dea_action *action, int32_t *stop);
uint32_t deastenter(ca_context *c, dea_action *action);
// Debug triggers: Quarro code compiled into a hidden unit of the session, run where its
// location says; code that raises the break exception stops the run.
dea_action *deatrcreate(ca_context *c, deaac_request *common, deatr_request *request);
uint32_t deatrget(ca_context *c, dea_action *action, deatr_request *request);
int32_t deatrtest(ca_context *c, dea_action *action, dep_progunit *unit, int32_t line);
uint32_t deatrexecute(ca_context *c, dea_action *action, int32_t *stop);
uint32_t deatrenter(ca_context *c, dea_action *action);
// Runs a hidden unit to its end on a private run (no action fires in it); the exception that
// left it, if any.
uint32_t deacxruntrig(ca_context *c, dea_context *context, dep_progunit *unit, int32_t *exception);
// The exception number a debug trigger raises to stop the run.
constexpr int32_t kDeaBreakException = 300000;
// Runs the session's most recent suspended run on: 0 ended, 1 stopped again, 2 failed or no
// run (0x191E2B82).
uint32_t dea_resume(ca_context *c, dep_session *session);
// A unit's name, at most limit characters (empty for none).
std::string dea_unit_name(ca_context *c, dep_progunit *unit, size_t limit);
// The session's action context.
dea_context *dea_of(dep_session *session);
