// A small frame for calling built-ins through the interface table: argument cells laid out
// as the interpreter lays them on its stack, character and number storage that they point
// to, and result slots that allocate on first use, all inside one session.
#pragma once

#include "character_values.h"
#include "qro_builtins.h"

#include "langsupport.h"
#include "numdate.h"
#include "quarro_engine.h"

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

struct BuiltinSession {
    system_operations_table ops{};
    session_globals globals{};
    unit_table units{};
    runtime_session session{};
    runtime_session *s = &session;
    std::vector<unsigned char> env_memory;
    mark_heap heap{};
    execution_record record{};
    execution_record *er = &record;

    explicit BuiltinSession(const char *setting = "AMERICAN_AMERICA.US7ASCII");
    ~BuiltinSession();
};

// Cells of one call: arguments are appended in declaration order, then the result.
class Call {
public:
    explicit Call(BuiltinSession &b) : b_(b) {}
    // Frees what the first stores into the result slots allocated, as releasing a frame does.
    ~Call();

    Call &text(std::optional<std::string> t);
    Call &integer(std::optional<int32_t> v);
    Call &boolean(std::optional<bool> v) { return integer(v ? std::optional<int32_t>(*v ? 1 : 0) : std::nullopt); }
    Call &number(const char *decimal);  // null: NULL
    Call &date(std::optional<std::vector<uint8_t>> d);
    // Result places.
    Call &text_result(int32_t capacity = -1);
    Call &number_result();
    Call &integer_result() { return integer(std::nullopt); }
    Call &date_result() { return date(std::nullopt); }

    // Calls entry n and returns the pending error word it left.
    int32_t run(int32_t n);

    std::optional<std::string> text_at(size_t cell);
    std::optional<int32_t> integer_at(size_t cell) const;
    std::optional<std::string> number_at(size_t cell);  // default text form
    std::optional<std::vector<uint8_t>> date_at(size_t cell) const;
    size_t size() const { return cells_.size(); }
    qro_cell *cells() { return cells_.data(); }

private:
    BuiltinSession &b_;
    std::vector<qro_cell> cells_;
    std::deque<std::vector<uint8_t>> storage_;
    std::vector<size_t> owners_;  // cells of the owner records of result slots
};

// A number value from decimal text, as bytes with the length byte first.
std::vector<uint8_t> number_value(const char *decimal);
std::string number_text(const uint8_t *value);
