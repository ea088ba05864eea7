// Built when the built-in and cursor layers of the runtime are not part of the tree: every
// call into them ends in an internal check, and the built-in table has no handlers (calls
// raise PROGRAM_ERROR). The two layers replace this file as soon as they are present.
#include "runtime_internal.h"

#ifndef QRT_HAVE_BUILTINS
const qro_builtin_handler qro_builtin_table[QRO_BUILTIN_COUNT + 1] = {};

int32_t evcstu(execution_record *er, int16_t, uint16_t, const uint8_t *, qaddr) { pppjmp(er->session, QRT_CHECK_NOT_BUILT); }
int32_t evcsty(execution_record *er, const uint8_t *, qaddr, int16_t) { pppjmp(er->session, QRT_CHECK_NOT_BUILT); }
int32_t evc_concatenate(execution_record *er, qaddr, qaddr, qaddr) { pppjmp(er->session, QRT_CHECK_NOT_BUILT); }
int32_t evc_compare(execution_record *er, qaddr, qaddr) { pppjmp(er->session, QRT_CHECK_NOT_BUILT); }
void evc_error_text(execution_record *er, qaddr, int32_t, int32_t *) { pppjmp(er->session, QRT_CHECK_NOT_BUILT); }
void evc_from_integer(execution_record *er, qaddr, int32_t, int32_t *) { pppjmp(er->session, QRT_CHECK_NOT_BUILT); }
int32_t evc_to_integer(execution_record *er, const uint8_t *, int32_t *) { pppjmp(er->session, QRT_CHECK_NOT_BUILT); }
#endif

#ifndef QRT_HAVE_SQL
// The ring is built with the first execution record; without the cursor layer there is none.
void cuh_ring_create(execution_record *, mark_heap *, int32_t) {}
statement_cursor *cuh_create(execution_record *er, int32_t, int32_t, const uint8_t *, mark_heap *, bool, library_unit *)
{
    pppjmp(er->session, QRT_CHECK_NOT_BUILT);
}
statement_cursor *cuhalc2(execution_record *er, int32_t, int32_t, const uint8_t *, mark_heap *)
{
    pppjmp(er->session, QRT_CHECK_NOT_BUILT);
}
void cuh_prepare(execution_record *er, statement_cursor *) { pppjmp(er->session, QRT_CHECK_NOT_BUILT); }
void cuh_release(execution_record *er, statement_cursor *, uint32_t) { pppjmp(er->session, QRT_CHECK_NOT_BUILT); }
void cuh_add_bind(execution_record *er, statement_cursor *, int32_t, int32_t, int32_t, void *, int16_t *)
{
    pppjmp(er->session, QRT_CHECK_NOT_BUILT);
}
void cuhdfn(execution_record *er, statement_cursor *, int32_t, int32_t, int32_t, void *, int16_t *)
{
    pppjmp(er->session, QRT_CHECK_NOT_BUILT);
}
void cuh_execute(statement_cursor *, execution_record *er, int32_t *) { pppjmp(er->session, QRT_CHECK_NOT_BUILT); }
uint32_t cuh_fetch_one(execution_record *er, statement_cursor *, uint32_t, int32_t *)
{
    pppjmp(er->session, QRT_CHECK_NOT_BUILT);
}
int32_t cuh_fetch(execution_record *er, statement_cursor *, uint32_t, int32_t *, bool)
{
    pppjmp(er->session, QRT_CHECK_NOT_BUILT);
}
void cuh_close(statement_cursor *, int32_t *status) { *status = QRO_INVALID_CURSOR; }
void cuhclo(execution_record *, statement_cursor *, runtime_session *s, mark_heap *) { pppjmp(s, QRT_CHECK_NOT_BUILT); }
int32_t cuh_close_cached(execution_record *) { return 0; }
#endif
