// A small frame for calling built-ins through the interface table: argument cells laid out
// in machine memory as the interpreter lays them on its stack, the character and number
// storage they address, and result slots, inside a runtime session with one prepared
// execution record.
#pragma once

#include "builtin_cells.h"
#include "runtime_session.h"
#include "sulvane.h"

#include <optional>
#include <string>
#include <vector>

struct BuiltinSession {
    RuntimeSession rs;
    runtime_session *s = rs.s;
    execution_record *er = nullptr;

    BuiltinSession();
    ~BuiltinSession();
    // n zeroed bytes of machine memory.
    qaddr take(uint32_t n);
    // Character storage holding t (NULL when absent).
    qaddr chars(const std::optional<std::string> &t);
    std::optional<std::string> text_of_slot(qaddr slot);
};

// Cells of one call: arguments are appended in declaration order, then the result.
class Call {
public:
    explicit Call(BuiltinSession &b);

    Call &text(std::optional<std::string> t);
    Call &integer(std::optional<int32_t> v);
    Call &boolean(std::optional<bool> v) { return integer(v ? std::optional<int32_t>(*v ? 1 : 0) : std::nullopt); }
    Call &number(const char *decimal);  // null: NULL
    Call &date(std::optional<std::vector<uint8_t>> d);
    Call &word(int32_t w);
    // Result places: a character slot (capacity -1: storage on first store), a number slot.
    Call &text_result(int32_t capacity = -1);
    Call &number_result();
    Call &integer_result() { return integer(std::nullopt); }
    Call &date_result() { return date(std::nullopt); }

    // Calls entry n and returns the pending error word it left (-1 for an entry without a
    // handler); the session's check number tells an internal error.
    int32_t run(int32_t n);

    std::optional<std::string> text_at(int cell);
    std::optional<int32_t> integer_at(int cell);
    std::optional<std::string> number_at(int cell);  // default text form
    std::optional<std::vector<uint8_t>> date_at(int cell);
    int32_t word_at(int cell);
    int size() const { return used_; }

private:
    BuiltinSession &b_;
    qaddr base_;
    int used_ = 0;
    qaddr cell(int i) const { return base_ + 4u * static_cast<uint32_t>(i); }
    void put(int32_t v);
};

// A number value from decimal text, as bytes with the length byte first.
std::vector<uint8_t> number_value(const char *decimal);
std::string number_text(const uint8_t *value);
