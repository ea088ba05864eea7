// Linguistic comparison: byte order for a handle without a sort, and the sorts that name a
// key function and a comparison function of the fixed table of special sort routines.
#pragma once

#include "ulsmere.h"

#include <cstddef>
#include <cstdint>

namespace ulsm {

// Identifiers of the special routines; keys are odd, comparisons even.
enum : uint16_t {
    kThaiKey = 1,
    kThaiCompare = 2,
    kThaiKeyToo = 3,
    kThaiCompareToo = 4,
    kJapaneseKey = 5,
    kJapaneseCompare = 6,
    kAccentReversedKey = 7,
    kAccentReversedCompare = 8,
};

// Sort objects: a flags word (0x20: the sort names its routines) and the routines' identifiers.
constexpr size_t kSortFlags = 100, kSortKeyRoutine = 102, kSortCompareRoutine = 104;
constexpr uint16_t kSortSpecial = 0x20;

// Builds a key of `text` into `out`; its length, or 0 with status 6 (no room) or 20.
using SortKeyRoutine = size_t (*)(unsigned char *out, size_t room, const unsigned char *text, size_t length,
                                  const lxhnd *handle, lxctx *context);
// Negative, 0 or positive; with `fold_case` both texts are first case-mapped, with `stop` their
// lengths end at a zero byte.
using SortCompareRoutine = int (*)(const unsigned char *a, size_t a_length, const unsigned char *b, size_t b_length,
                                   bool fold_case, bool stop, const lxhnd *handle, lxctx *context);

// The routine with that identifier, or null.
SortKeyRoutine sort_key_routine(uint16_t id);
SortCompareRoutine sort_compare_routine(uint16_t id);

struct Charset;
// The order of a table-driven sort object over texts of `set`: false when the object's tables
// do not lie within its `sort_size` bytes.
bool compare_by_sort(const unsigned char *sort, size_t sort_size, const Charset *set, const unsigned char *a,
                     size_t a_length, const unsigned char *b, size_t b_length, const lxhnd *handle, lxctx *context,
                     int *result);

// The handle's order: its sort's comparison routine, or byte order.
int compare_texts(const char *a, size_t a_length, const char *b, size_t b_length, const lxhnd *handle, lxctx *context);

// The first `length` bytes of each text, by the handle's sort without its expansions and
// contractions (a special sort by its comparison routine, no sort by bytes).
int compare_equal_lengths(const char *a, const char *b, size_t length, const lxhnd *handle, lxctx *context);

}  // namespace ulsm
