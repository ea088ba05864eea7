// Letting go of a unit's statement cursors before its package state goes. The cursors and
// the bind and define lists of their cache entries live in the heap of the unit's package
// instance, while the unit's cursor list, the session's cursor handles and the ring of cache
// entries point at them; all of that is undone here, so the heap can be freed.
// Entry point: peircu.
#include "runtime_internal.h"

int32_t peircu(runtime_session *s, library_unit *u)
{
    return qro_guarded(s, int32_t{1}, [&] {
        const system_operations_table *ops = s->globals->ops;
        qrt_session_state *state = qrt_state(s);
        for (auto *c = static_cast<statement_cursor *>(u->open_cursors); c;) {
            statement_cursor *next = c->next_in_unit;
            // Closing needs the host's connection; without one there is no database cursor.
            if (ops->current_connection && ops->close_cursor)
                cuhclo(nullptr, c, s, nullptr);
            for (int32_t j = 0; state && j < state->cursor_count; ++j)
                if (state->cursors[j] == c)
                    state->cursors[j] = nullptr;
            c = next;
        }
        u->open_cursors = nullptr;
        return 0;
    });
}
