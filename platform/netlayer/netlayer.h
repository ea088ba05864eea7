// The network layer stand-in: the network global context that the report client services and
// their call routines take first (its error stack and the slots that its users own), and the
// name-value bindings in which server addresses are written, "(ADDRESS=(HOST=h)(PORT=n))".
//
// Entry points: nlstdgg / nlstdstp (context), nlerrec / nlerlast / nlerrst (error stack),
// nlnvcrb / nlnvdeb / nlnvgtn / nlnvgsv (bindings).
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
    NL_SLOT_COUNT = 4,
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
