// Reading a built-in's argument cells and writing its result cells, in one place: every
// handler sees its arguments through this view, so the cell layout of the operand stack
// is known here only. Cells are 32-bit words of machine memory; addresses in them are
// machine addresses, and every access is checked against its region.
//
//   character argument  1 cell   address of character storage (indicator, length, bytes)
//   number argument     1 cell   address of number storage (indicator, number value)
//   integer, boolean    2 cells  indicator (low 16 bits non-zero: NULL), value
//   date                3 cells  indicator, then the seven date bytes from the next cell on
//   character result    slot     a character variable slot in place
//   number result       slot     a number variable slot in place
#pragma once

#include "character_functions.h"
#include "runtime_internal.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qro_builtins {

class cells {
public:
    cells(execution_record *er, qaddr base) : er_(er), base_(base) {}

    execution_record *record() const { return er_; }
    qaddr address(int i) const { return base_ + 4u * static_cast<uint32_t>(i); }
    int32_t word(int i) const { return qrm_get32(er_, address(i)); }
    void put(int i, int32_t v) const { qrm_put32(er_, address(i), v); }

    // A character argument: no value when its indicator is set; an empty text is an empty
    // value, which the handlers take as NULL (is_null in character_functions.h).
    std::optional<std::string_view> chars(int i) const;
    integer integer_at(int i) const;
    bool is_null_cell(int i) const { return (word(i) & 0xFFFF) != 0; }
    const uint8_t *date(int i) const;    // the seven bytes, or null for NULL
    const uint8_t *number(int i) const;  // the number value (length byte first), or null

    void set_integer(int i, integer v) const;
    void set_boolean(int i, std::optional<bool> v) const;
    void set_date(int i, const uint8_t *date) const;  // null: NULL
    qaddr slot(int i) const { return address(i); }

private:
    execution_record *er_;
    qaddr base_;
};

// The text of character storage at a machine address; no value when NULL.
std::optional<std::string_view> chars_at(execution_record *, qaddr storage);
// The number value of number storage at a machine address; null when NULL.
const uint8_t *number_at(execution_record *, qaddr storage);

} // namespace qro_builtins
