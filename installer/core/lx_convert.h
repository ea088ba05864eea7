// Conversion of texts between the character sets of the language data: the built-in table of
// conversion steps, the planner that chains them by cost, the step handlers and the
// conversion that runs a plan over groups of characters.
#pragma once

#include <functional>

#include "language_internal.h"

#include <cstddef>
#include <cstdint>

namespace ulsm {

struct ObjectTable;

// One row of the step table; the table ends with a row whose source is 0. Set 799 stands for
// the single-byte set at that end of a conversion.
struct Step {
    int16_t source, target;
    uint16_t handler;
    uint8_t cost, spare;
    uint16_t aux[4];
};
const Step *step_table();
// The single bytes of the EBCDIC sets with shift bytes: an ASCII byte's counterpart (0x6F for
// bytes from 0x80).
uint8_t ascii_to_ebcdic(unsigned char ascii);
uint8_t ebcdic_to_ascii_byte(unsigned char ebcdic);

constexpr int kMaxPlanSteps = 5;
constexpr int16_t kAnySingleByte = 799;

// The character sets the step table knows, at most 63 and zero-terminated.
struct Planner {
    int count;
    int16_t ids[64];
    const Step *steps;
};
// Clears the list from `count` on and appends every source and target not yet in it.
int build_identifier_list(int16_t *list, int count, const Step *steps);
int position_in_list(int16_t id, const int16_t *list);
const Step *find_step(const Planner &planner, int from, int to);
// The cheapest chain from `source` to `target` into `plan` (room for six, null-terminated);
// status 0, or 8 when there is none.
void plan_steps(const Planner &planner, int16_t target, int16_t source, const Step **plan, int32_t *status);
const Planner &built_in_planner();
// After plan_steps failed: a route through an intermediate set below 800, the missing hop
// made by `synthetic` (cleared by the caller; cost 0, handler 0, no objects). `loadable`
// tells whether the set of an identifier can be loaded. Status 0, 7 (a positive identifier
// names a set that cannot be loaded) or 8; with both ends at 800 or more nothing is planned
// and the status is left as it was.
void fallback_plan(const Planner &planner, int16_t target, int16_t source, const Step **plan, Step *synthetic,
                   int32_t *status, const std::function<bool(int16_t)> &loadable);

// 1 when a text in set `a` is valid unchanged in set `b`.
int compatible(int a, int b);
// The most bytes one character of `set` takes; 0 with status 7 when either set is missing.
unsigned max_character_width(const Charset *set, const Charset *second, int32_t *status);

// Copies a text within the handle's set: whole characters up to a zero byte or the room, and
// a zero byte when room remains; the context's consumed field gets the source bytes taken.
size_t copy_in_set(char *destination, size_t size, const char *source, size_t length, const lxhnd *handle,
                   lxctx *context);

// Frees the conversion plans the context keeps.
void release_plans(lxctx *context);

// Writes the character `code` (its bytes big-endian) in a set with or without shift bytes,
// entering or leaving double-byte mode as needed; returns the bytes written, 0 when there is
// no room.
struct CodeWriter {
    unsigned char *at, *end;
    bool shift;
    unsigned char shift_out, shift_in;
    bool double_mode;
};
size_t emit_code(uint32_t code, CodeWriter *writer);

}  // namespace ulsm
