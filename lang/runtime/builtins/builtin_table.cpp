// The built-in interface table: entries 1 to 96 by the numbers the compiled STANDARD image
// calls them by, the argument-cell view the handlers read through, and the result stores
// that report a failed store in the pending error word.
#include "builtin_handlers.h"

#include "numdate.h"

#include <cstring>

namespace qro_builtins {

std::optional<std::string_view> chars_at(execution_record *er, qaddr storage)
{
    if (!storage)
        return std::nullopt;
    // Storage whose indicator, length and text lie wholly in the region of its first byte is
    // read through that region alone; anywhere else each access is checked on its own.
    const space_region &r = qrm_region_of(er, storage);
    const uint64_t offset = storage - (uint64_t{r.first} << QRM_OFFSET_BITS);
    if (offset + 4 <= r.length) {
        int16_t indicator;
        uint16_t length;
        std::memcpy(&indicator, r.base + offset, 2);
        std::memcpy(&length, r.base + offset + 2, 2);
        if (indicator != 0)
            return std::nullopt;
        if (length == 0)
            return std::string_view();
        if (offset + 4 + length <= r.length)
            return std::string_view(reinterpret_cast<const char *>(r.base + offset + 4), length);
    }
    if (qrm_get16(er, storage) != 0)
        return std::nullopt;
    auto length = static_cast<uint16_t>(qrm_get16(er, storage + 2));
    if (length == 0)
        return std::string_view();
    return std::string_view(reinterpret_cast<const char *>(qrm_read(er, storage + 4, length)), length);
}

const uint8_t *number_at(execution_record *er, qaddr storage)
{
    if (!storage)
        return nullptr;
    // Storage that lies wholly in the region of its first byte is read through that region
    // alone; anywhere else each access is checked on its own, as it always was.
    qaddr start;
    uint32_t size;
    const uint8_t *region = qrm_region(er, storage, &start, &size);
    const uint64_t offset = storage - start;
    if (offset + 3 <= size && offset + 3 + region[offset + 2] <= size) {
        int16_t indicator;
        std::memcpy(&indicator, region + offset, 2);
        return indicator != 0 ? nullptr : region + offset + 2;
    }
    if (qrm_get16(er, storage) != 0)
        return nullptr;
    uint8_t length = *qrm_read(er, storage + 2, 1);
    // The whole value must lie in its region; the number code reads no further than that.
    return qrm_read(er, storage + 2, 1u + length);
}

std::optional<std::string_view> cells::chars(int i) const { return chars_at(er_, static_cast<qaddr>(word(i))); }

integer cells::integer_at(int i) const
{
    // Both cells through the region of the first when it holds them, else one by one.
    qaddr start;
    uint32_t size;
    const uint8_t *region = qrm_region(er_, address(i), &start, &size);
    const uint64_t offset = address(i) - start;
    if (offset + 8 <= size) {
        int32_t words[2];
        std::memcpy(words, region + offset, 8);
        if (words[0] & 0xFFFF)
            return std::nullopt;
        return words[1];
    }
    if (is_null_cell(i))
        return std::nullopt;
    return word(i + 1);
}

const uint8_t *cells::date(int i) const { return is_null_cell(i) ? nullptr : qrm_read(er_, address(i + 1), 7); }

const uint8_t *cells::number(int i) const { return number_at(er_, static_cast<qaddr>(word(i))); }

void cells::set_integer(int i, integer v) const
{
    put(i, v ? 0 : -1);
    put(i + 1, v ? *v : 0);
}

void cells::set_boolean(int i, std::optional<bool> v) const
{
    put(i, v ? 0 : -1);
    put(i + 1, v && *v ? 1 : 0);
}

void cells::set_date(int i, const uint8_t *date) const
{
    put(i, date ? 0 : -1);
    if (date)
        std::memcpy(qrm_at(er_, address(i + 1), 7), date, 7);
}

void store_text(const cells &a, int i, const text &value)
{
    int32_t status;
    if (!value)
        status = evcstu(a.record(), 1, 0, nullptr, a.slot(i));
    else if (value->size() > 0xFFFF)
        status = QRO_VALUE_ERROR;  // longer than any character value can be
    else
        status = evcstu(a.record(), 0, static_cast<uint16_t>(value->size()),
                        reinterpret_cast<const uint8_t *>(value->data()), a.slot(i));
    if (status)
        a.record()->pending = status;
}

void store_number(const cells &a, int i, const uint8_t *value)
{
    execution_record *er = a.record();
    if (int32_t status = evnsto(er, value, a.slot(i), value == nullptr, 1))
        er->pending = status;
}

text_context session_context(execution_record *er)
{
    runtime_session *s = er->session;
    return context_of(s->language, s->language_env);
}

} // namespace qro_builtins

using namespace qro_builtins;

// Entries 1 to 10, 12, 13 and 18 to 24 have no handler: a call of one raises PROGRAM_ERROR.
const qro_builtin_handler qro_builtin_table[QRO_BUILTIN_COUNT + 1] = {
    nullptr,                                                               // 0: unused
    nullptr, nullptr, nullptr, nullptr, nullptr,                           // 1-5
    nullptr, nullptr, nullptr, nullptr, nullptr,                           // 6-10
    blt_widen, nullptr, nullptr, blt_no_effect, blt_no_effect,             // 11-15
    blt_number_to_integer, blt_integer_to_number, nullptr, nullptr, nullptr,  // 16-20
    nullptr, nullptr, nullptr, nullptr,                                    // 21-24
    blt_ascii, blt_chr, blt_initcap, blt_instr, blt_length,                // 25-29
    blt_lower, blt_lpad, blt_ltrim, blt_rpad, blt_rtrim,                   // 30-34
    blt_soundex, blt_substr, blt_translate, blt_upper,                     // 35-38
    blt_round, blt_sign, blt_sqrt, blt_trunc,                              // 39-42
    blt_is_null_date, blt_is_null_integer, blt_is_null_text, blt_is_null_number, blt_is_null_boolean,  // 43-47
    blt_like,                                                              // 48
    blt_read_text, blt_read_number, blt_read_date,                         // 49-51
    blt_write_text, blt_write_number, blt_write_date,                      // 52-54
    blt_plzopn, blt_plzosq, blt_plzexe, blt_plzcls,                        // 55-58
    blt_like_escape,                                                       // 59
    blt_nlssort, blt_nls_upper, blt_nls_lower, blt_nls_initcap,            // 60-63
    blt_lengthb, blt_substrb, blt_instrb, blt_to_single_byte, blt_to_multi_byte, blt_convert,  // 64-69
    blt_to_date, blt_to_number, blt_date_to_char, blt_number_to_char,      // 70-73
    blt_is_not_null_date, blt_is_not_null_integer, blt_is_not_null_text, blt_is_not_null_number,  // 74-77
    blt_is_not_null_boolean,                                               // 78
    blt_abs, blt_ceil, blt_floor, blt_mod, blt_power, blt_sysdate,         // 79-84
    blt_number_text,                                                       // 85
    blt_nvl_number, blt_nvl_text, blt_nvl_date, blt_nvl_integer, blt_nvl_boolean,  // 86-90
    blt_integer_text, blt_number_identity,                                 // 91-92
    blt_commit, blt_rollback, blt_rollback_release, blt_rollback_to,       // 93-96
    blt_raise_application_error, blt_dump, blt_hex,                        // 97-99
};
