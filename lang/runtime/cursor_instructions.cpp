// The SQL instructions: creating statement cursors, binding and defining host values,
// executing, fetching, closing and the cursor attributes. The cursor layer does the work
// (the cuh calls); this file turns stack words into its arguments. A statement cursor is one
// word on the stack: a handle of the session, never a pointer, so damaged code cannot
// hand the cursor layer a record that is not one.
#include "interpreter.h"

#include <cstdlib>
#include <cstring>

// Appends the cursor to the session's table and returns its place counted from 1, which leaves 0
// to mean no cursor. A cursor entered twice gets two handles. The table doubles when full: 16, 32,
// 64.
uint32_t qrt_cursor_handle(execution_record *er, statement_cursor *c)
{
    qrt_session_state *state = qrt_state(er->session);
    if (state->cursor_count == state->cursor_capacity) {
        int32_t capacity = state->cursor_capacity ? 2 * state->cursor_capacity : 16;
        // The new block goes to a local first, so a failed realloc leaves the old table in place.
        // Handles are positions and not addresses, so they survive the move.
        auto *grown = static_cast<statement_cursor **>(
            std::realloc(state->cursors, static_cast<size_t>(capacity) * sizeof(statement_cursor *)));
        if (!grown) {
            pcmsg2(er->session, QRO_MSG_NO_MEMORY, 4, 0, 0, 0, "");
            throw qro_abort{};
        }
        state->cursors = grown;
        state->cursor_capacity = capacity;
    }
    state->cursors[state->cursor_count++] = c;
    return static_cast<uint32_t>(state->cursor_count);
}

statement_cursor *qrt_cursor_of(execution_record *er, uint32_t handle)
{
    if (handle == 0)
        return nullptr;
    qrt_session_state *state = qrt_state(er->session);
    // Compared unsigned, so a damaged word such as 0xFFFFFFFF is refused instead of passing as -1.
    // The lookup below relies on pppjmp not returning.
    if (handle > static_cast<uint32_t>(state->cursor_count))
        pppjmp(er->session, QRT_CHECK_BAD_HANDLE);
    return state->cursors[handle - 1];
}

namespace {

bool is_open(const statement_cursor *c) { return c && c->current && c->current->open; }

// A buffer the host may read or write: its real address, checked to lie in machine memory
// for all of its length.
void *buffer(machine &mc, qaddr a, int32_t length)
{
    return mc.at(a, length > 0 ? static_cast<uint32_t>(length) : 1);
}

int16_t *indicator_at(machine &mc, qaddr a) { return reinterpret_cast<int16_t *>(mc.at(a, 2)); }

// A bind's value and indicator are only read by the database call, so they may lie in a
// unit's read-only constants (a literal passed as an argument and bound by the callee); an
// empty value may end its constant.
void *bind_buffer(machine &mc, qaddr a, int32_t length)
{
    return const_cast<uint8_t *>(qrm_read(mc.er, a, length > 0 ? static_cast<uint32_t>(length) : 0));
}

int16_t *bind_indicator(machine &mc, qaddr a)
{
    return reinterpret_cast<int16_t *>(const_cast<uint8_t *>(qrm_read(mc.er, a, 2)));
}

// The value and indicator of a bind (read-only) or a define (written by the fetch).
void *item_buffer(machine &mc, bool define, qaddr a, int32_t length)
{
    return define ? buffer(mc, a, length) : bind_buffer(mc, a, length);
}

int16_t *item_indicator(machine &mc, bool define, qaddr a)
{
    return define ? indicator_at(mc, a) : bind_indicator(mc, a);
}

// One bind or define entry from the words of instructions 152 and 154.
void add_entry(machine &mc, statement_cursor *c, bool define, int32_t position, int32_t datatype,
               int32_t length, qaddr word, qaddr value_address)
{
    execution_record *er = mc.er;
    void *value = nullptr;
    int16_t *indicator = nullptr;
    if (define && datatype != 1 && datatype != 2 && datatype != 3 && datatype != 12)
        pppjmp(mc.s, 52104);
    // A zero word passes on the datatype and length with no value and no indicator.
    if (word) {
        switch (datatype) {
        case 1:
            indicator = item_indicator(mc, define, word);
            // A bound value carries its own length at offset 2. For a define the length is the
            // room the fetch may fill, taken from the instruction, or 255 when that is 0.
            if (!define)
                length = static_cast<uint16_t>(mc.ld16(word + 2));
            else if (length == 0)
                length = 255;
            value = item_buffer(mc, define, word + 4, length);
            break;
        case 2:
            indicator = item_indicator(mc, define, word);
            if (!define)
                length = *qrm_read(er, word + 2, 1);
            value = item_buffer(mc, define, word + 3, length);
            break;
        case 11:
            if (define)
                pppjmp(mc.s, 52104);
            value = item_buffer(mc, define, word, length);
            break;
        case 3:
        case 12:
            // Here word addresses the indicator alone, and the value lies at an address of its
            // own.
            indicator = item_indicator(mc, define, word);
            value = value_address ? item_buffer(mc, define, value_address, length) : nullptr;
            break;
        default:
            pppjmp(mc.s, 52103);
        }
        // Only a bind's indicator is input; a define's is written later by the fetch, so what it
        // holds now means nothing. Type 11 has no indicator.
        if (!define && datatype != 11) {
            if (!indicator)
                pppjmp(mc.s, 52112);
            if (*indicator == -1)
                length = 0;
        }
    }
    if (define)
        cuhdfn(er, c, position, datatype, length, value, indicator);
    else
        cuh_add_bind(er, c, position, datatype, length, value, indicator);
}

// The lists of instructions 164 and 165: word i (1 just below the cursor) gets the i-th
// type byte counted from the last.
void add_list(machine &mc, statement_cursor *c, bool define)
{
    uint32_t count = mc.code16();
    const uint8_t *types = mc.code(count);
    // The list has to fill every position the cursor was created with; the count also decides how
    // many stack words are read and dropped.
    if (static_cast<int32_t>(count) != (define ? c->define_capacity : c->bind_capacity))
        pppjmp(mc.s, 52115);
    for (uint32_t n = 0; n < count; ++n) {
        // With three entries, types[0] goes to position 3 and the word three below the cursor,
        // types[2] to position 1 and the word just below it.
        uint32_t position = count - n;
        uint8_t type = types[n];
        auto word = static_cast<qaddr>(mc.peek(position));
        int32_t datatype = type & 0x7F, length = 0;
        void *value = nullptr;
        int16_t *indicator = nullptr;
        // The high bit says that the word is a length and not an address: 0x81 with 30 gives type
        // 1 of length 30, without value or indicator.
        if (type & 0x80) {
            length = static_cast<int32_t>(word);
        } else {
            if (!word && type != 11)
                pppjmp(mc.s, 52112);
            switch (type) {
            case 1:
                if (define) {
                    // A define's word addresses a slot whose first word is the length; the value
                    // lives in the slot's storage, indicator first and characters from offset 4.
                    length = mc.ld32(word);
                    qaddr storage = qrm_slot_storage(mc.er, word);
                    indicator = indicator_at(mc, storage);
                    value = buffer(mc, storage + 4, length);
                } else {
                    indicator = bind_indicator(mc, word);
                    length = static_cast<uint16_t>(mc.ld16(word + 2));
                    value = bind_buffer(mc, word + 4, length);
                }
                break;
            case 2:
                if (define) {
                    // The precision sits in bits 16 to 23 of the slot's word. Two digits share a
                    // byte, so 5 gives 6 / 2 + 2 = 5 bytes, while 0 takes the full 22.
                    auto precision = static_cast<int8_t>(mc.ld32(word) >> 16);
                    length = precision ? (precision + 1) / 2 + 2 : 22;
                    qaddr storage = qrm_slot_storage(mc.er, word);
                    indicator = indicator_at(mc, storage);
                    value = buffer(mc, storage + 3, length);
                } else {
                    indicator = bind_indicator(mc, word);
                    length = *qrm_read(mc.er, word + 2, 1);
                    value = bind_buffer(mc, word + 3, length);
                }
                break;
            case 3:
            case 12:
                length = type == 3 ? 4 : 7;
                indicator = item_indicator(mc, define, word);
                value = item_buffer(mc, define, word + 4, length);
                break;
            case 11:
                length = 16;
                value = item_buffer(mc, define, word, length);
                break;
            default:
                pppjmp(mc.s, 52103);
            }
            if (!define && indicator && *indicator == -1)
                length = 0;
        }
        if (define)
            cuhdfn(mc.er, c, static_cast<int32_t>(position), datatype, length, value, indicator);
        else
            cuh_add_bind(mc.er, c, static_cast<int32_t>(position), datatype, length, value, indicator);
    }
    // The words were only peeked at until now, so they are dropped here together with the cursor:
    // three entries take 4 * 4 = 16 bytes.
    mc.sp += 4 * (count + 1);
}

// The rows-processed word of the connection's status record.
uint32_t rows_processed(machine &mc)
{
    auto *status = static_cast<const uint8_t *>(host_entry(mc.s, mc.ops->status)(mc.s, mc.s->host, mc.er->database[0]));
    uint32_t rows = 0;
    if (status)
        std::memcpy(&rows, status, 4);
    return rows;
}

}  // namespace

bool machine::loop_fetch(uint32_t handle)
{
    // As QOP_FETCH does it in cursor_instruction, the handle popped and the opcode read.
    statement_cursor *c = qrt_cursor_of(er, handle);
    if (!is_open(c))
        raise(QRO_INVALID_CURSOR);
    int32_t status = 0;
    cursor_cache_entry *const entry = c->current;
    // The fetch reports a running count, so a row was found when it grew: 10 to 11 is found, 10 to
    // 10 is not. Both attributes are stored before raise_status, which may leave the method.
    uint32_t before = entry->rows, rows = 0;
    int32_t got = cuh_fetch(er, c, er->database[0], &status, false, &rows);
    entry->rows = rows;
    entry->found = rows > before;
    raise_status(status);
    return got != 0;
}

qrt_next machine::cursor_instruction(uint8_t op)
{
    uint32_t connection = er->database[0];
    if (op == QOP_CURSOR_IMPLICIT || op == QOP_CURSOR_EXPLICIT) {
        pop();
        // Declarators are evaluated in order, so the define count comes off the stack first and
        // the bind count second.
        int32_t defines = pop(), binds = pop();
        auto text = static_cast<qaddr>(pop());
        // Unsigned, so that a text over 32767 bytes does not turn negative; the read then covers
        // the length word and the text, 102 bytes for a text of 100.
        auto length = static_cast<uint16_t>(ld16(text));
        const uint8_t *counted = qrm_read(er, text, 2u + length);
        if (!m)
            pppjmp(s, QRT_CHECK_BAD_HANDLE);
        statement_cursor *c =
            cuh_create(er, defines, binds, counted, &m->heap, op == QOP_CURSOR_IMPLICIT, unit());
        push(static_cast<int32_t>(qrt_cursor_handle(er, c)));
        raise_pending();
        return qrt_next::check;
    }
    if (op == QOP_IMPLICIT_CURSOR) {
        uint32_t handle = 0;
        qrt_session_state *state = qrt_state(s);
        // Finds the first handle of the current implicit cursor. With none, the 0 pushed makes
        // QOP_ROW_COUNT and QOP_FOUND answer NULL.
        for (int32_t j = 0; j < state->cursor_count && er->current_cursor && !handle; ++j)
            if (state->cursors[j] == er->current_cursor)
                handle = static_cast<uint32_t>(j + 1);
        push(static_cast<int32_t>(handle));
        return qrt_next::dispatch;
    }
    if (op == QOP_BIND || op == QOP_DEFINE) {
        int32_t position = pop();
        int32_t datatype = pop() & 0xFFFF;
        int32_t length = pop() & 0xFFFF;
        auto word = static_cast<qaddr>(pop());
        qaddr value_address = 0;
        // Only these types have the extra word. Popping it for others would swallow the cursor's
        // handle, and leaving it would make the address pass for one.
        if (datatype == 3 || datatype == 12)
            value_address = static_cast<qaddr>(pop());
        statement_cursor *c = qrt_cursor_of(er, static_cast<uint32_t>(pop()));
        if (!c)
            pppjmp(s, QRT_CHECK_BAD_HANDLE);
        add_entry(*this, c, op == QOP_DEFINE, position, datatype, length, word, value_address);
        return qrt_next::dispatch;
    }
    if (op == QOP_BIND_LIST || op == QOP_DEFINE_LIST) {
        // The handle stays on the stack because add_list counts its words from it and drops
        // everything together.
        statement_cursor *c = qrt_cursor_of(er, static_cast<uint32_t>(peek()));
        if (!c)
            pppjmp(s, QRT_CHECK_BAD_HANDLE);
        add_list(*this, c, op == QOP_DEFINE_LIST);
        return qrt_next::dispatch;
    }
    auto handle = static_cast<uint32_t>(pop());
    statement_cursor *c = qrt_cursor_of(er, handle);
    switch (op) {
    case QOP_CURSOR_PREPARE:
        if (!c)
            raise(QRO_INVALID_CURSOR);
        cuh_prepare(er, c);
        raise_pending();
        return qrt_next::check;
    case QOP_CURSOR_RELEASE:
        if (c)
            cuh_release(er, c, connection);
        return qrt_next::dispatch;
    case QOP_EXECUTE: {
        if (!c)
            raise(QRO_INVALID_CURSOR);
        int32_t status = 0;
        cuh_execute(c, er, &status);
        // A failed execution leaves here, so the count, the found flag and the current implicit
        // cursor are set only after success.
        raise_status(status);
        c->current->rows = rows_processed(*this);
        c->current->found = c->current->rows != 0;
        if (c->implicit)
            er->current_cursor = c;
        return qrt_next::check;
    }
    case QOP_FETCH_ONE: {
        if (!is_open(c))
            raise(QRO_INVALID_CURSOR);
        int32_t status = 0;
        uint32_t rows = cuh_fetch_one(er, c, connection, &status);
        // Set before raise_status, the reverse of the execute above, so a handler of
        // QRO_NO_DATA_FOUND sees the attributes of this statement.
        c->current->rows = rows;
        c->current->found = status != QRO_NO_DATA_FOUND && rows != 0;
        if (c->implicit)
            er->current_cursor = c;
        raise_status(status);
        return qrt_next::check;
    }
    case QOP_FETCH:
    case QOP_FETCH_DEFINES: {
        if (!is_open(c))
            raise(QRO_INVALID_CURSOR);
        int32_t status = 0;
        uint32_t before = c->current->rows, rows = 0;
        int32_t got = cuh_fetch(er, c, connection, &status, op == QOP_FETCH_DEFINES, &rows);
        c->current->rows = rows;
        c->current->found = rows > before;
        raise_status(status);
        // A fetch with a jump behind it is done in one step, and the jump is taken only when no
        // row came. With the jump's opcode at 100, a row continues at 103, past the opcode and its
        // two offset bytes.
        if (op == QOP_FETCH && next_code_byte() == QOP_JUMP16) {
            qaddr after = ip;
            code(1);
            qaddr target = rel16();
            ip = got ? after + 3 : target;
        }
        return qrt_next::poll;
    }
    case QOP_CLOSE: {
        if (!is_open(c))
            raise(QRO_INVALID_CURSOR);
        int32_t status = 0;
        cuh_close(c, &status);
        raise_status(status);
        return qrt_next::check;
    }
    case QOP_IS_OPEN:
        // The current implicit cursor answers false even while its entry is open. The zero pushed
        // on top says that the answer is not NULL; the cases below push -1 there for NULL.
        push(c && c != er->current_cursor && is_open(c) ? 1 : 0);
        push(0);
        return qrt_next::dispatch;
    case QOP_ROW_COUNT:
        if (!c) {
            push(0);
            push(-1);
        } else {
            // An implicit cursor still answers after it is closed; an explicit one has to be open.
            if (!c->implicit && !is_open(c))
                raise(QRO_INVALID_CURSOR);
            push(static_cast<int32_t>(c->current->rows));
            push(0);
        }
        return qrt_next::dispatch;
    case QOP_FOUND: {
        // Read before any return, since the byte belongs to the instruction and ip has to pass it.
        uint8_t found = code8();
        // An explicit cursor that is open but not yet fetched from has no answer, hence NULL. The
        // comparison relies on the states of a fetched cursor being ordered after CURSOR_EXECUTED.
        if (!c || (!c->implicit && is_open(c) && c->current->state <= CURSOR_EXECUTED)) {
            push(0);
            push(-1);
            return qrt_next::dispatch;
        }
        if (!is_open(c) && !c->implicit)
            raise(QRO_INVALID_CURSOR);
        if (!c->current)
            raise(QRO_INVALID_CURSOR);
        bool flag = c->current->found != 0;
        // One instruction serves both questions: 1 asks for found, other values for its opposite.
        push(found == 1 ? flag : !flag);
        push(0);
        return qrt_next::dispatch;
    }
    case QOP_MARK_OPEN:
        if (!c || !c->current)
            raise(QRO_INVALID_CURSOR);
        // The counts are cleared so that the first fetch compares with 0 and not with an earlier
        // run. The handle goes back on the stack afterwards.
        c->current->open = 1;
        c->current->rows = 0;
        c->current->second = 0;
        c->current->found = 0;
        push(static_cast<int32_t>(handle));
        return qrt_next::dispatch;
    case QOP_ROW_ID: {
        cursor_cache_entry *entry = c ? c->current : nullptr;
        bool any = false;
        // An id of sixteen zero bytes counts as none. Even a nonzero id is handed out only in the
        // two states named below; otherwise the instruction raises QRO_NO_DATA_FOUND.
        for (int j = 0; entry && j < 16; ++j)
            any = any || entry->row_id[j] != 0;
        if (!entry || !any || (entry->state != CURSOR_SINGLE_FETCH && entry->state != CURSOR_ROW))
            raise(QRO_NO_DATA_FOUND);
        push(static_cast<int32_t>(qrm_map(s, entry->row_id, sizeof entry->row_id, entry, false)));
        return qrt_next::dispatch;
    }
    default:
        break;
    }
    // An opcode without a case ends here, with its handle word already popped.
    raise(QRO_PROGRAM_ERROR);
}
