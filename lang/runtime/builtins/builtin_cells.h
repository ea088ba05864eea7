// Reading a built-in's argument cells and writing its result cells, in one place: every
// handler sees its arguments through this view, so the cell layout of the operand stack
// is known here only.
//
//   character argument  1 cell   pointer to character storage
//   number argument     1 cell   pointer to number storage (indicator, number value)
//   integer, boolean    2 cells  indicator (low 16 bits non-zero: NULL), value
//   date                3 cells  indicator, then the seven date bytes from the next cell on
//   character result    slot     a character variable slot in place
//   number result       slot     a number variable slot in place
#pragma once

#include "character_functions.h"
#include "character_values.h"
#include "runtime_internal.h"

#include <cstdint>
#include <optional>
#include <string_view>

struct execution_record;

namespace qro_builtins {

class cells {
public:
    cells(execution_record *er, qro_cell *base) : er_(er), base_(base) {}

    execution_record *record() const { return er_; }
    qro_cell *at(int i) const { return base_ + i; }

    // A character argument: no value when NULL; an empty value stands for NULL too, as
    // the handlers test (is_null in character_functions.h).
    std::optional<std::string_view> chars(int i) const;
    // The same, but an indicator-only test: a non-NULL empty text is an empty value.
    integer integer_at(int i) const;
    bool is_null_cell(int i) const { return (base_[i] & 0xFFFF) != 0; }
    const uint8_t *date(int i) const;        // the seven bytes, or null for NULL
    const uint8_t *number(int i) const;      // the number value (length byte first), or null

    void set_integer(int i, integer v) const;
    void set_boolean(int i, std::optional<bool> v) const;
    void set_date(int i, const uint8_t *date) const;  // null: NULL
    char_slot *char_result(int i) const { return reinterpret_cast<char_slot *>(base_ + i); }
    void *number_result(int i) const { return base_ + i; }

private:
    execution_record *er_;
    qro_cell *base_;
};

} // namespace qro_builtins
