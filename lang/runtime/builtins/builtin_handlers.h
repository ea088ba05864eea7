// What the handler files of the built-in interface table share: the handlers of each file,
// and the result stores that put a failed store's status in the pending error word.
#pragma once

#include "builtin_cells.h"

namespace qro_builtins {

// Stores a character result (no value: NULL) into the slot at cell i.
void store_text(const cells &, int i, const text &value);
// Stores a number value (null: NULL) with rounding into the number slot at cell i.
void store_number(const cells &, int i, const uint8_t *value);

// The session's text context: byte or character semantics under its language handle.
text_context session_context(execution_record *);

// Character built-ins (entries 25 to 38, 48, 59 to 69).
void blt_ascii(execution_record *, qaddr);
void blt_chr(execution_record *, qaddr);
void blt_initcap(execution_record *, qaddr);
void blt_instr(execution_record *, qaddr);
void blt_length(execution_record *, qaddr);
void blt_lower(execution_record *, qaddr);
void blt_lpad(execution_record *, qaddr);
void blt_ltrim(execution_record *, qaddr);
void blt_rpad(execution_record *, qaddr);
void blt_rtrim(execution_record *, qaddr);
void blt_soundex(execution_record *, qaddr);
void blt_substr(execution_record *, qaddr);
void blt_translate(execution_record *, qaddr);
void blt_upper(execution_record *, qaddr);
void blt_like(execution_record *, qaddr);
void blt_like_escape(execution_record *, qaddr);
void blt_nlssort(execution_record *, qaddr);
void blt_nls_upper(execution_record *, qaddr);
void blt_nls_lower(execution_record *, qaddr);
void blt_nls_initcap(execution_record *, qaddr);
void blt_lengthb(execution_record *, qaddr);
void blt_substrb(execution_record *, qaddr);
void blt_instrb(execution_record *, qaddr);
void blt_to_single_byte(execution_record *, qaddr);
void blt_to_multi_byte(execution_record *, qaddr);
void blt_convert(execution_record *, qaddr);

// Numeric, conversion and null-test built-ins and the internal entries 11 and 14 to 17.
void blt_widen(execution_record *, qaddr);
void blt_no_effect(execution_record *, qaddr);
void blt_number_to_integer(execution_record *, qaddr);
void blt_integer_to_number(execution_record *, qaddr);
void blt_round(execution_record *, qaddr);
void blt_sign(execution_record *, qaddr);
void blt_sqrt(execution_record *, qaddr);
void blt_trunc(execution_record *, qaddr);
void blt_is_null_date(execution_record *, qaddr);
void blt_is_null_integer(execution_record *, qaddr);
void blt_is_null_text(execution_record *, qaddr);
void blt_is_null_number(execution_record *, qaddr);
void blt_is_null_boolean(execution_record *, qaddr);
void blt_is_not_null_date(execution_record *, qaddr);
void blt_is_not_null_integer(execution_record *, qaddr);
void blt_is_not_null_text(execution_record *, qaddr);
void blt_is_not_null_number(execution_record *, qaddr);
void blt_is_not_null_boolean(execution_record *, qaddr);
void blt_abs(execution_record *, qaddr);
void blt_ceil(execution_record *, qaddr);
void blt_floor(execution_record *, qaddr);
void blt_mod(execution_record *, qaddr);
void blt_power(execution_record *, qaddr);
void blt_sysdate(execution_record *, qaddr);
void blt_number_text(execution_record *, qaddr);
void blt_nvl_number(execution_record *, qaddr);
void blt_nvl_text(execution_record *, qaddr);
void blt_nvl_date(execution_record *, qaddr);
void blt_nvl_integer(execution_record *, qaddr);
void blt_nvl_boolean(execution_record *, qaddr);
void blt_integer_text(execution_record *, qaddr);
void blt_number_identity(execution_record *, qaddr);
void blt_to_date(execution_record *, qaddr);
void blt_to_number(execution_record *, qaddr);
void blt_date_to_char(execution_record *, qaddr);
void blt_number_to_char(execution_record *, qaddr);

// Host bind variables and dynamic cursors (entries 49 to 58).
void blt_read_text(execution_record *, qaddr);
void blt_read_number(execution_record *, qaddr);
void blt_read_date(execution_record *, qaddr);
void blt_write_text(execution_record *, qaddr);
void blt_write_number(execution_record *, qaddr);
void blt_write_date(execution_record *, qaddr);
void blt_plzopn(execution_record *, qaddr);
void blt_plzosq(execution_record *, qaddr);
void blt_plzexe(execution_record *, qaddr);
void blt_plzcls(execution_record *, qaddr);
void blt_commit(execution_record *, qaddr);
void blt_rollback(execution_record *, qaddr);
void blt_rollback_release(execution_record *, qaddr);
void blt_rollback_to(execution_record *, qaddr);

// The STANDARD body's own entries: RAISE_APPLICATION_ERROR, DUMP, RAWTOHEX and HEXTORAW.
void blt_raise_application_error(execution_record *, qaddr);
void blt_dump(execution_record *, qaddr);
void blt_hex(execution_record *, qaddr);

} // namespace qro_builtins
