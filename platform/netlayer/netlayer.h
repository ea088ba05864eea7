// The network layer stand-in: the network global context that the report client services and
// their call routines take first (its error stack and the slots that its users own), and the
// name-value bindings in which server addresses are written, "(ADDRESS=(HOST=h)(PORT=n))".
//
// Entry points: nlstdgg / nlstdstp (context), nlerrec / nlersec / nlersic / nlerric / nlerfic /
// nlerasi / nlerlpe / nlershow / nlerlast / nlergmfi / nlerpestk / nlerrse / nlerpop (error
// stack), nlemfireg (message facilities), nldtr1 / nldtshget / nldsfprintf / nldsflush
// (tracing), nlnvcrb / nlnvdeb / nlnvgtn / nlnvgap / nlnvgta / nlnvnnv / nlnvgin / nlnvcrs /
// nlnvibp / nlnvuvb (bindings), nlpains / nlpagsp / nlpagvc / nlpagup / nlpagbp / nlpaent /
// nlpatrm (parameter files and tables), nlstdgpt / nlstdspt (the context's parameter table),
// snlpcgpid (process identifier).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct nl_global;

// Slots of the context that other libraries own: what they store there is freed with the
// release routine they gave when the context ends.
enum nl_slot : int {
    NL_SLOT_NAMING = 0,
    NL_SLOT_MARKER = 1,
    NL_SLOT_REPRESENTATION = 2,
    NL_SLOT_NAME_SERVER = 3,
    NL_SLOT_ROUTING = 4,
    NL_SLOT_COUNT = 5,
};

// Makes a context; the option word is kept. 0, or 1 when memory runs out.
int32_t nlstdgg(nl_global **out, uint32_t options);
// Ends a context and everything its slots hold. Null is ignored.
void nlstdstp(nl_global *global);
void *nl_slot_get(nl_global *global, int slot);
void nl_slot_set(nl_global *global, int slot, void *value, void (*release)(void *));

// Records an error on the context's stack: facility, code and up to two arguments. The stack
// keeps the last 16; the code is returned so that callers can `return nlerrec(...)`.
int32_t nlerrec(nl_global *global, int32_t facility, int32_t code, int32_t argc, int32_t arg1, int32_t arg2);
// Facility and code of the newest error, 0 and 0 when the stack is empty.
void nlerlast(const nl_global *global, int32_t *facility, int32_t *code);
void nlerrse(nl_global *global);
// Removes the newest error, if any.
void nlerpop(nl_global *global);

// A parsed binding: a name with either a value text or a list of bindings.
struct nl_nv;
// Parses text (length bytes, need not be terminated): 0 with the binding, else 1 for a text
// that is no binding. Nesting deeper than 16 levels and texts over 4096 bytes are refused.
int32_t nlnvcrb(const char *text, size_t length, nl_nv **out);
void nlnvdeb(nl_nv *binding);
// The binding's name (terminated, owned by the binding).
const char *nlnvgtn(const nl_nv *binding);
// The value at a slash-separated path below the binding, names compared without case
// ("ADDRESS/PORT" inside a list whose child is ADDRESS): the text, or null.
const char *nlnvgap(const nl_nv *binding, const char *path);
// The count of a list binding's children (0 for an atomic one), and child i counting from 1
// (null past the end).
size_t nlnvnnv(const nl_nv *binding);
const nl_nv *nlnvgin(const nl_nv *binding, size_t i);
// The binding in text form, "(NAME=value)" or "(NAME=(...)(...))", terminated: 0, or 1 when
// size bytes do not hold it.
int32_t nlnvcrs(const nl_nv *binding, char *buffer, size_t size, size_t *length);
// Editing. The binding at a slash path below this one (null when none); is it a list; a deep
// copy (null when memory runs out); a new atomic or list binding; a child appended to a list
// (which takes it over: 0, or 1 when the parent is atomic); the first binding at a path
// removed (0, or 1 when there was none).
nl_nv *nlnvfbp(nl_nv *binding, const char *path);
const nl_nv *nlnvfbp(const nl_nv *binding, const char *path);
bool nlnvisa(const nl_nv *binding);
nl_nv *nlnvcpb(const nl_nv *binding);
nl_nv *nlnvcrl(const char *name);
int32_t nlnvibb(nl_nv *parent, nl_nv *child);
int32_t nlnvdbp(nl_nv *binding, const char *path);

// A parameter table: "name = value" entries of a parameter file, in file order. Names are
// matched without case; a value may be a parenthesised text over several lines, kept as it
// stands. "#" starts a comment line.
struct nl_params;
// Reads text (length bytes) into a new table: 0; 2 when some entries had errors (the table
// holds the readable ones). Texts over 1 MiB, names over 255 and values over 4096 bytes are
// refused as errors.
int32_t nlpaprs(const char *text, size_t length, nl_params **out);
// Reads the file at path: as nlpaprs, or 1 (no table) when it cannot be read.
int32_t nlpains(const char *path, nl_params **out);
void nlpatrm(nl_params *table);
// The value of the named entry: 0, or 408 when there is none.
int32_t nlpagsp(const nl_params *table, const char *name, size_t length, const char **value);
// Entry number index (from 0): 0 with its name and value, or 408 past the end.
int32_t nlpaent(const nl_params *table, size_t index, const char **name, const char **value);
// The context's parameter table (null when none was given); a table given is owned by it.
const nl_params *nlstdgpt(const nl_global *global);
void nlstdspt(nl_global *global, nl_params *table);

// ---- raised errors, warnings and message facilities ----
// A raise records the error like nlerrec and returns its code for the caller to hand on to
// the caller that handles it: internal codes (nlersic, nlerric with one value), fatal ones
// (nlerfic, also traced) and allocation failures with the size asked for (nlerasi).
int32_t nlersec(nl_global *global, int32_t facility, int32_t code, int32_t argc, int32_t arg1, int32_t arg2);
int32_t nlersic(nl_global *global, int32_t facility, int32_t code, int32_t argc, int32_t arg1, int32_t arg2);
int32_t nlerric(nl_global *global, int32_t facility, int32_t code, int32_t value);
int32_t nlerfic(nl_global *global, int32_t facility, int32_t code);
int32_t nlerasi(nl_global *global, int32_t facility, int32_t code, size_t size);
// The facility of the newest error (0 when the stack is empty).
int32_t nlergmfi(const nl_global *global);
// Writes the stack, newest first, to the trace stream (nothing while tracing is off).
void nlerpestk(nl_global *global);
// A warning message with its arguments: traced and left on the stack; the message number is
// returned.
int32_t nlershow(nl_global *global, int32_t facility, int32_t message, int32_t argc, int32_t arg1, int32_t arg2);
// Registers a message facility of the product "NETWORK" (4 "KUB", 6 "NPL", 8 "NNC", 23 "NNF"):
// 0, also when it is registered already under that name; 1 for another product or a number
// taken by another name.
int32_t nlemfireg(nl_global *global, int32_t facility, const char *product, const char *name);
const char *nl_facility_name(const nl_global *global, int32_t facility);

// ---- tracing ----
// Trace kinds: the level a line needs; entry and exit lines are written at the detail level.
enum nldt_kind : int {
    NLDT_ERROR = 2,
    NLDT_INFO = 4,
    NLDT_NOTICE = 6,
    NLDT_DETAIL = 15,
    NLDT_ENTRY = 0x93,
    NLDT_EXIT = 0x94,
};
// Trace components that name where a line comes from.
enum nldt_component : int {
    NLDT_MESSAGES = 200,
    NLDT_STREAMS = 201,
    NLDT_ROUTES = 305,
    NLDT_WELL_KNOWN = 440,
};
// The context's trace stream and level (0: off); the stream stays the caller's.
void nldtset(nl_global *global, std::FILE *stream, uint8_t level);
uint8_t nldtlevel(const nl_global *global);
// One line "function[component]: text" when the context traces at the kind's level;
// NLDT_ENTRY and NLDT_EXIT write "entry" and "exit" and take no format.
void nldtr1(nl_global *global, const char *function, int kind, int component, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
// The trace stream while tracing is on, else null; formatted pieces and flushes on it (a null
// stream is ignored).
std::FILE *nldtshget(const nl_global *global);
void nldsfprintf(std::FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void nldsflush(std::FILE *stream);

// ---- parameter values ----
// A parameter call's failures, newest last: at most five entries, the oldest dropped.
constexpr int32_t NL_PARAMETER_FACILITY = 9;
constexpr int32_t NL_NOT_A_NUMBER = 409;
constexpr int32_t NL_NOT_A_BOOLEAN = 410;
struct nl_param_error {
    struct entry {
        int32_t code, facility, kind;
    } entries[5] = {};
    size_t count = 0;
};
// Copies a parameter call's failures onto the stack: the newest code, or 0 for none.
int32_t nlerlpe(nl_global *global, const nl_param_error *record);
// The count of values of a list parameter, "(a, b)" or "a, b" (0, or 408 when not set), and
// value number `number` from 1, or the whole text for 0 (408 past the last).
int32_t nlpagvc(const nl_params *table, const char *name, size_t length, size_t *count);
int32_t nlpagsp(const nl_params *table, const char *name, size_t length, size_t number, std::string *value);
// A whole number (409 for another text) and a boolean: on/yes/true/1 or off/no/false/0 (410
// for another text); 408 when not set. A failure is noted in the record.
int32_t nlpagup(nl_param_error *record, const nl_params *table, const char *name, size_t length, uint32_t *value);
int32_t nlpagbp(nl_param_error *record, const nl_params *table, const char *name, size_t length, bool *value);
uint32_t snlpcgpid();

// ---- more of the bindings ----
// The text of an atomic binding (null for a list).
const char *nlnvgta(const nl_nv *binding);
// Appends child to the list at path below binding (an empty path: binding itself); it takes
// the child over: 0, or 1 (child freed) when there is no list there.
int32_t nlnvibp(nl_nv *binding, const char *path, nl_nv *child);
// Replaces the value of an atomic binding: 0, or 1 for a list.
int32_t nlnvuvb(nl_nv *binding, const char *value);
