// The network layer stand-in: the network global context that the report client services and
// their call routines take first (its error stack and the slots that its users own), and the
// name-value bindings in which server addresses are written, "(ADDRESS=(HOST=h)(PORT=n))".
//
// Entry points: nlstdgg / nlstdstp (context), nlerrec / nlerlast / nlerrst / nlerpop (error
// stack), nlnvcrb / nlnvdeb / nlnvgtn / nlnvgsv / nlnvnnv / nlnvgin / nlnvcrs
// (bindings), nlpald / nlpagsp / nlpaent / nlpadel
// (parameter files and tables), nlstdgpt / nlstdspt (the context's parameter table).
#pragma once
#include <cstddef>
#include <cstdint>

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
void nlerrst(nl_global *global);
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
const char *nlnvgsv(const nl_nv *binding, const char *path);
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
int32_t nlpald(const char *path, nl_params **out);
void nlpadel(nl_params *table);
// The value of the named entry: 0, or 408 when there is none.
int32_t nlpagsp(const nl_params *table, const char *name, size_t length, const char **value);
// Entry number index (from 0): 0 with its name and value, or 408 past the end.
int32_t nlpaent(const nl_params *table, size_t index, const char **name, const char **value);
// The context's parameter table (null when none was given); a table given is owned by it.
const nl_params *nlstdgpt(const nl_global *global);
void nlstdspt(nl_global *global, nl_params *table);
