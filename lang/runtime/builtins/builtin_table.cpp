// The built-in interface table: entries 1 to 73 by the numbers the compiled STANDARD image
// calls them by, the argument-cell view the handlers read through, and the result stores
// that report a failed store in the pending error word.
#include "builtin_handlers.h"

#include "numdate.h"

#include <array>
#include <cstring>

namespace qro_builtins {

std::optional<std::string_view> cells::chars(int i) const
{
    auto *c = reinterpret_cast<const char_storage *>(base_[i]);
    if (!c || c->indicator != 0)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char *>(c->text), c->length);
}

integer cells::integer_at(int i) const
{
    if (is_null_cell(i))
        return std::nullopt;
    return static_cast<int32_t>(base_[i + 1]);
}

const uint8_t *cells::date(int i) const
{
    return is_null_cell(i) ? nullptr : reinterpret_cast<const uint8_t *>(base_ + i + 1);
}

const uint8_t *cells::number(int i) const
{
    auto *n = reinterpret_cast<const numdate::evn_storage *>(base_[i]);
    return n && n->indicator == 0 ? n->value : nullptr;
}

void cells::set_integer(int i, integer v) const
{
    base_[i] = v ? 0 : -1;
    base_[i + 1] = v ? *v : 0;
}

void cells::set_boolean(int i, std::optional<bool> v) const
{
    base_[i] = v ? 0 : -1;
    base_[i + 1] = v && *v ? 1 : 0;
}

void cells::set_date(int i, const uint8_t *date) const
{
    base_[i] = date ? 0 : -1;
    if (date)
        std::memcpy(base_ + i + 1, date, numdate::EVD_DATE_SIZE);
}

void store_text(const cells &a, int i, const text &value)
{
    int32_t status;
    if (!value)
        status = evcstu(a.record(), 1, 0, nullptr, a.char_result(i));
    else if (value->size() > 0xFFFF)
        status = 6502;  // longer than any character value can be
    else
        status = evcstu(a.record(), 0, static_cast<uint16_t>(value->size()),
                        reinterpret_cast<const uint8_t *>(value->data()), a.char_result(i));
    if (status)
        qro_set_pending(a.record(), status);
}

void store_number(const cells &a, int i, const uint8_t *value)
{
    if (int32_t status = qro_store_number(a.record(), a.number_result(i), value))
        qro_set_pending(a.record(), status);
}

} // namespace qro_builtins

namespace {

using table_type = std::array<qro_builtin_handler, QRO_BUILTIN_COUNT + 1>;

table_type make_table()
{
    table_type t{};
    qro_builtins::register_character_builtins(t.data());
    qro_builtins::register_numeric_builtins(t.data());
    qro_builtins::register_host_builtins(t.data());
    return t;
}

} // namespace

qro_builtin_handler qro_builtin_entry(int32_t n)
{
    static const table_type table = make_table();
    return n >= 1 && n <= QRO_BUILTIN_COUNT ? table[static_cast<size_t>(n)] : nullptr;
}
