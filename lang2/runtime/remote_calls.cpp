// The marshalling of remote calls: value cells to and from the typed request stream, the
// transfer callback that walks a call's argument words (IN values out, OUT values back,
// keeping its place so that an interrupted exchange resumes), and the driver that hands one
// outgoing call to the host's remote-execution routine.
//
// Transfer states: 0 idle -> 1 sending -> 2 sent -> 0 received; 2 -> 4 when a receive is
// interrupted (resumed 4 -> 2 by the next callback); 2 -> 5 when nothing comes back.
//
// Entry points: pri_send_value, pri_recv_value, pri_transfer, prirpc, pri2nm, pricar.
#include "remote.h"
#include "internal_errors.h"

#include "debugger.h"
#include "core.h"
#include "narbolt.h"

#include <cstdarg>
#include <cstring>
#include <memory>

namespace {

enum {
    NO_SIGNATURE = 77821, BAD_OUT_TYPE = 77812, BAD_IN_TYPE = 77806, NOT_A_TABLE = 77810, NESTED_TABLE_OUT = 77817,
    NESTED_TABLE_IN = 77818, UNKNOWN_CURSOR = 77814, NO_CELL = 77803, BAD_DESCRIPTOR = 82001, SHORT_SIGNATURE = 82002,
    BAD_NAME_FLAGS = 82003, SLOT9 = 77501, CURSOR_LEVEL_OUT = 77502, CURSOR_LEVEL_IN = 77503, NO_CONTEXT = 77504,
    NO_ENGINE = 77505, BAD_LEVEL = 77506, BAD_PROGRESS = 82401
};
enum { LENGTH_ITEM = 29, COUNT_ITEM = 29, HANDLE_ITEM = 102, STACK_SIGNATURE = 200 };
// A date cell's 8 bytes follow its null indicator at once (a 10-byte cell).
enum { DATE_VALUE = 2 };

[[noreturn]] void fail(psi_engine_context *ectx, int32_t number)
{
    pppjmp(ectx, number, 0, 0);
    __builtin_unreachable();
}

uint32_t type_of(uint32_t word) { return word >> 24; }
uint32_t count_of(uint32_t word) { return (word >> 4) & 0xfffff; }

psi_host_callback slot(psi_engine_context *ectx, int n)
{
    return ectx && ectx->process && ectx->process->callbacks ? ectx->process->callbacks[n] : nullptr;
}

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void put16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

uint8_t *cell_at(per_remote_state *s, uint32_t address, uint32_t n)
{
    uint8_t *p = pmc_at(s->ictx, address, n);
    if (!p)
        fail(s->ectx, INTERNAL_RUNTIME_ADDRESS);
    return p;
}

// The machine address of argument slot i (a cell's address is stored there).
uint32_t slot_address(per_remote_state *s, uint32_t i) { return s->argument_vector + 4 + 4 * i; }

uint32_t reserve(per_remote_state *s, uint32_t n)
{
    if (!s->ictx)
        fail(s->ectx, NO_CELL);
    const uint32_t cell = pmc_reserve(s->ictx, n);
    if (!cell)
        fail(s->ectx, NO_CELL);
    std::memset(cell_at(s, cell, n), 0, n);
    return cell;
}

// Fits a received text into a cell of `capacity` bytes: a longer one is 6502, a fixed
// character one shorter than its capacity is blank-padded.
int32_t fit_text(uint8_t *cell, const uint8_t *text, uint32_t length, uint32_t capacity, bool pad)
{
    if (length > capacity)
        return 6502;
    put16(cell, 0);
    std::memcpy(cell + 4, text, length);
    if (pad && length < capacity) {
        std::memset(cell + 4 + length, ' ', capacity - length);
        length = capacity;
    }
    put16(cell + 2, static_cast<uint16_t>(length));
    return 0;
}

// An element of an index table is its value behind the element's 8-byte head; a record
// element is a value per field, each at the offset its field word gives (the words after the
// record header, which counts them).
uint32_t element_fields(per_remote_state *s, uint32_t element, int32_t nested)
{
    if (type_of(element) != PRI_GROUP)
        return 0;
    for (uint32_t i = 0; i < count_of(element); ++i) {
        const uint32_t type = type_of(pri_signature_word(s, 2 + i));
        if (type == PRI_TABLE || type == PRI_GROUP)
            fail(s->ectx, nested);
    }
    return count_of(element);
}

// A record element's field word with the room its cell has, the distance to the next field's
// offset (to the element's end for the last), as a scalar's word gives its cell's size.
uint32_t field_word(per_remote_state *s, uint32_t word, uint32_t fields, uint32_t i)
{
    const uint32_t field = pri_signature_word(s, 2 + i);
    const uint32_t end = i + 1 < fields ? count_of(pri_signature_word(s, 3 + i)) : count_of(word);
    const uint32_t room = end > count_of(field) ? end - count_of(field) : 0;
    return (field & ~(0xfffffu << 4)) | (room & 0xfffff) << 4;
}

int32_t send_table(per_remote_state *s, uint32_t word, uint32_t cell, uint32_t element)
{
    if (type_of(word) != PRI_TABLE)
        fail(s->ectx, NOT_A_TABLE);
    if (type_of(element) == PRI_TABLE)
        fail(s->ectx, NESTED_TABLE_OUT);
    const uint32_t fields = element_fields(s, element, NESTED_TABLE_OUT);
    const int32_t count = pmc_itab_count(s->ictx, cell);
    const int32_t n = count < 0 ? 0 : count;
    if (int32_t e = kptrput(s->stream, &n, 4, COUNT_ITEM))
        return e;
    int32_t key = 0;
    for (bool more = n && pmc_itab_neighbour(s->ictx, cell, 0, &key); more;
         more = pmc_itab_neighbour(s->ictx, cell, 3, &key)) {
        if (int32_t e = kptrput(s->stream, &key, 4, COUNT_ITEM))
            return e;
        const uint32_t value = pmc_itab_get(s->ictx, cell, key) + 8;
        if (!fields) {
            if (int32_t e = pri_send_value(s, element, value))
                return e;
            continue;
        }
        for (uint32_t i = 0; i < fields; ++i) {
            const uint32_t field = pri_signature_word(s, 2 + i);
            if (int32_t e = pri_send_value(s, field_word(s, word, fields, i), value + count_of(field)))
                return e;
        }
    }
    return 0;
}

int32_t recv_table(per_remote_state *s, uint32_t word, uint32_t cell, uint32_t element)
{
    if (type_of(word) != PRI_TABLE)
        fail(s->ectx, NOT_A_TABLE);
    if (type_of(element) == PRI_TABLE)
        fail(s->ectx, NESTED_TABLE_IN);
    const uint32_t fields = element_fields(s, element, NESTED_TABLE_IN);
    int32_t n = 0;
    if (int32_t e = kptrget(s->stream, &n, 4, COUNT_ITEM))
        return e;
    if (pfritc(s->ictx, 0, cell, pri_element_size(word, element), 0))
        return 6500;
    for (int32_t i = 0; i < n; ++i) {
        int32_t key = 0;
        if (int32_t e = kptrget(s->stream, &key, 4, COUNT_ITEM))
            return e;
        uint32_t block = pmc_itab_put(s->ictx, cell, key);
        if (!block)
            return 6500;
        if (!fields) {
            uint32_t at = block + 8;
            if (int32_t e = pri_recv_value(s, element, &at))
                return e;
            continue;
        }
        for (uint32_t j = 0; j < fields; ++j) {
            uint32_t at = block + 8 + count_of(pri_signature_word(s, 2 + j));
            if (int32_t e = pri_recv_value(s, field_word(s, word, fields, j), &at))
                return e;
        }
    }
    return 0;
}

// A cursor variable travels as its handle (the host's cursor number; 0 for a variable
// without a cursor record, -1 for one whose record holds no cursor), then, when it has a
// row, its define count, its 16-byte identity and its define information: one word per column
// (type << 16 | buffer length), its flags (open, found, not found, ref cursor) and its rows.
// Each item is its own step, so an interrupted exchange resumes at the item it stopped at.
enum { DEFINES_ITEM = 26, IDENTITY_ITEM = 11 };

uint32_t cursor_record_of(per_remote_state *s, uint32_t cell)
{
    const uint8_t *c = cell_at(s, cell, 8);
    return get16(c) ? 0 : get32(c + 4);
}

uint32_t machine_word(per_remote_state *s, uint32_t a) { return get32(cell_at(s, a, 4)); }

int32_t send_cursor(per_remote_state *s, uint32_t cell)
{
    const uint32_t record = cursor_record_of(s, cell);
    const uint32_t block = record ? machine_word(s, record + PMC_CURSOR_INSTANTIATION) : 0;
    const uint32_t defines = block ? machine_word(s, block + 4) : 0;
    for (;;) {
        switch (s->cursor_progress) {
        case 0: {
            const uint8_t *c = cell_at(s, cell, 8);
            int32_t handle = 0;
            if (!get16(c)) {
                const int32_t number = record ? static_cast<int32_t>(machine_word(s, record + PMC_CURSOR_NUMBER)) : 0;
                handle = number > 0 ? number : -1;
            }
            if (int32_t e = kptrput(s->stream, &handle, 4, HANDLE_ITEM))
                return e;
            if (handle == 0 || handle == -1)
                return 0;
            s->cursor_progress = 1;
            break;
        }
        case 1:
            if (int32_t e = kptrput(s->stream, &defines, 4, DEFINES_ITEM))
                return e;
            if (!defines) {
                s->cursor_progress = 0;
                return 0;
            }
            s->cursor_progress = 2;
            break;
        case 2:
            if (int32_t e = kptrput(s->stream, cell_at(s, record + PMC_CURSOR_ROWID, 16), 16, IDENTITY_ITEM))
                return e;
            s->cursor_progress = 3;
            break;
        default: {
            if (defines > PMC_COLUMNS)
                fail(s->ectx, BAD_OUT_TYPE);
            // The define information, one item of at most 66 words.
            const uint32_t size = 4 * (defines + 2);
            uint32_t info[PMC_COLUMNS + 2] = {};
            const uint32_t descriptions = block + machine_word(s, block + 20);
            for (uint32_t i = 0; i < defines; ++i) {
                const uint8_t *d = cell_at(s, descriptions + 12 * i, 12);
                info[i] = static_cast<uint32_t>(get16(d + 8)) << 16 | (get32(d + 4) & 0xffff);
            }
            info[defines] = get16(cell_at(s, record + PMC_CURSOR_FLAGS, 2)) & 0x47u;
            info[defines + 1] = machine_word(s, record + PMC_CURSOR_ROWS);
            if (int32_t e = kptrput(s->stream, info, size, DEFINES_ITEM))
                return e;
            s->cursor_progress = 0;
            return 0;
        }
        }
    }
}

// The local variable paired with a remote handle, 0 when none is.
uint32_t paired_variable(per_remote_state *s, int32_t handle)
{
    for (uint32_t i = 0; i < s->ref_count; ++i)
        if (static_cast<int32_t>(s->ref_cursors[2 * i]) == handle)
            return s->ref_cursors[2 * i + 1];
    return 0;
}

// The heap a grown ref-cursor vector lives in: the call's, or the session's when the serving
// side runs outside a call.
kg_heap *vector_heap(per_remote_state *s) { return s->ectx->call_heap ? s->ectx->call_heap : s->ectx->session_heap; }

void pair_variable(per_remote_state *s, int32_t handle, uint32_t variable)
{
    if (s->ref_count == s->ref_capacity) {
        const uint32_t capacity = s->ref_capacity ? 2 * s->ref_capacity : 10;
        uint32_t *grown = static_cast<uint32_t *>(
            kghalf(s->ectx->kctx, vector_heap(s), 8 * capacity, 1, nullptr, "rpc RC array"));
        if (s->ref_count)
            std::memcpy(grown, s->ref_cursors, 8 * s->ref_count);
        if (s->ref_allocated)
            kghfrf(s->ectx->kctx, vector_heap(s), s->ref_cursors, "rpc RC array");
        s->ref_cursors = grown;
        s->ref_capacity = capacity;
        s->ref_allocated = 1;
    }
    s->ref_cursors[2 * s->ref_count] = static_cast<uint32_t>(handle);
    s->ref_cursors[2 * s->ref_count + 1] = variable;
    ++s->ref_count;
}

int32_t recv_cursor(per_remote_state *s, uint32_t *cell)
{
    for (;;) {
        switch (s->cursor_progress) {
        case 0: {
            int32_t handle = 0;
            if (int32_t e = kptrget(s->stream, &handle, 4, HANDLE_ITEM))
                return e;
            if (!*cell)
                *cell = reserve(s, 8);
            uint8_t *c = cell_at(s, *cell, 8);
            if (handle == 0 || handle == -1) {
                // 0: the variable has no cursor record; -1: a variable of value 0.
                put16(c, handle ? 0 : 0xffff);
                put32(c + 4, 0);
                return 0;
            }
            s->cursor_handle = handle;
            s->cursor_progress = 1;
            break;
        }
        case 1: {
            uint32_t defines = 0;
            if (int32_t e = kptrget(s->stream, &defines, 4, DEFINES_ITEM))
                return e;
            if (defines > PMC_COLUMNS)
                fail(s->ectx, BAD_IN_TYPE);
            if (!defines) {
                // A cursor without a row of its own is one this side sent.
                const uint32_t variable = paired_variable(s, s->cursor_handle);
                if (!variable)
                    fail(s->ectx, UNKNOWN_CURSOR);
                s->cursor_progress = 0;
                uint8_t *c = cell_at(s, *cell, 8);
                put16(c, 0);
                put32(c + 4, variable);
                return 0;
            }
            s->cursor_defines = defines;
            s->cursor_progress = 2;
            break;
        }
        case 2:
            if (int32_t e = kptrget(s->stream, s->cursor_identity, 16, IDENTITY_ITEM))
                return e;
            s->cursor_progress = 3;
            break;
        default: {
            uint32_t info[PMC_COLUMNS + 2] = {};
            if (int32_t e = kptrget(s->stream, info, 4 * (s->cursor_defines + 2), DEFINES_ITEM))
                return e;
            if (!s->ictx)
                fail(s->ectx, NO_CELL);
            uint32_t variable = paired_variable(s, s->cursor_handle);
            if (!variable) {
                variable = pmc_block_take(s->ictx, PMC_REFCUR_VARIABLE);
                if (!variable)
                    fail(s->ectx, NO_CELL);
                pair_variable(s, s->cursor_handle, variable);
            } else {
                pfrcrf(s->ictx, variable);
            }
            // A ref cursor whose open, found and not-found bits are the other side's.
            uint8_t *flags = cell_at(s, variable + PMC_CURSOR_FLAGS, 2);
            put16(flags, static_cast<uint16_t>((get16(flags) & ~7) | 0x40));
            // The cursor lives at the other side: its number there is its handle here.
            put32(cell_at(s, variable + PMC_CURSOR_NUMBER, 4), static_cast<uint32_t>(s->cursor_handle));
            std::memcpy(cell_at(s, variable + PMC_CURSOR_ROWID, 16), s->cursor_identity, 16);
            pfrsar_remote(s->ictx, variable, info, s->cursor_defines);
            s->cursor_progress = 0;
            uint8_t *c = cell_at(s, *cell, 8);
            put16(c, 0);
            put32(c + 4, variable);
            return 0;
        }
        }
    }
}

void begin_exchange(per_remote_state *s, uint32_t connection)
{
    if (!s->connection_state)
        return;
    psi_host_callback pieces = slot(s->ectx, 9);
    if (!pieces || pieces(s->ectx, connection, 2))
        fail(s->ectx, SLOT9);
    s->connection_state = 2;
}

void end_exchange(per_remote_state *s, uint32_t connection)
{
    if (!s->connection_state)
        return;
    if (psi_host_callback pieces = slot(s->ectx, 9))
        if (pieces(s->ectx, connection, 1))
            pieces(s->ectx, connection, 3);
}

// How many words and argument slots a word takes in a walk; `direction` says whether a
// group's members are exchanged one by one.
void extent(per_remote_state *s, uint32_t word, bool direction, uint32_t &words, uint32_t &slots)
{
    if (type_of(word) == PRI_GROUP && !direction) {
        words = slots = count_of(word) + 1;
    } else if (type_of(word) == PRI_TABLE) {
        const uint32_t element = pri_signature_word(s, 1);
        words = 2 + (type_of(element) == PRI_GROUP ? count_of(element) : 0);
        slots = 2;
    } else {
        words = slots = 1;
    }
}

int32_t send(per_remote_state *s)
{
    if (s->transfer_state != 0 && s->transfer_state != 1)
        return 0;
    end_exchange(s, s->host_remote_handle);
    s->transfer_state = 1;
    const uint32_t total = s->signature[1];
    while (3 + s->descriptor_index < total) {
        const uint32_t word = pri_signature_word(s, 0);
        const uint32_t type = type_of(word);
        if (word & PRI_OUT)
            s->out_present = 1;
        uint32_t words = 1, slots = 1;
        extent(s, word, (word & PRI_IN) != 0, words, slots);
        if (type != PRI_GROUP && (word & PRI_IN)) {
            if (type == PRI_CURSOR && s->protocol_level < 2)
                fail(s->ectx, CURSOR_LEVEL_OUT);
            const uint32_t cell = get32(cell_at(s, slot_address(s, s->argument_index), 4));
            int32_t e;
            if (type == PRI_TABLE)
                e = send_table(s, word, cell, pri_signature_word(s, 1));
            else
                e = pri_send_value(s, word, cell);
            if (e)
                return e;
            ++s->value_count;
        }
        s->descriptor_index += words;
        s->argument_index += slots;
    }
    s->transfer_state = 2;
    s->descriptor_index = s->argument_index = 0;
    s->value_count = 1;
    begin_exchange(s, s->host_remote_handle);
    return 0;
}

int32_t receive(per_remote_state *s)
{
    if (s->transfer_state == 4) {
        end_exchange(s, s->host_remote_handle);
        if (!s->out_present) {
            s->transfer_state = 0;
            s->connection_state = 3;
            return 0;
        }
        s->transfer_state = 2;
    }
    if (s->transfer_state != 2)
        return 0;
    if (!s->out_present) {
        s->transfer_state = 5;
        return 0;
    }
    const uint32_t total = s->signature[1];
    while (3 + s->descriptor_index < total) {
        const uint32_t word = pri_signature_word(s, 0);
        const uint32_t type = type_of(word);
        uint32_t words = 1, slots = 1;
        extent(s, word, (word & PRI_OUT) != 0, words, slots);
        const uint32_t at = slot_address(s, s->argument_index);
        if (type == PRI_NONE) {
            const uint32_t cell = reserve(s, 4);
            put32(cell_at(s, at, 4), cell);
        } else if (type != PRI_GROUP && (word & PRI_OUT)) {
            if (type == PRI_CURSOR && s->protocol_level < 2)
                fail(s->ectx, CURSOR_LEVEL_IN);
            uint32_t cell = get32(cell_at(s, at, 4));
            int32_t e;
            if (type == PRI_TABLE)
                e = recv_table(s, word, cell, pri_signature_word(s, 1));
            else
                e = pri_recv_value(s, word, &cell);
            if (e == PRI_INTERRUPTED) {
                s->transfer_state = 4;
                return e;
            }
            if (e)
                return e;
            put32(cell_at(s, at, 4), cell);
            ++s->value_count;
        }
        s->descriptor_index += words;
        s->argument_index += slots;
    }
    s->transfer_state = 0;
    if (s->connection_state)
        s->connection_state = 3;
    return 0;
}

} // namespace

extern "C" {

void pri_release_ref_vector(per_remote_state *s)
{
    if (s->ref_allocated && s->ref_cursors)
        kghfrf(s->ectx->kctx, vector_heap(s), s->ref_cursors, "rpc RC array");
    s->ref_allocated = 0;
    s->ref_cursors = nullptr;
    s->ref_count = s->ref_capacity = 0;
}

uint32_t pri_element_size(uint32_t table_word, uint32_t element_word)
{
    const uint32_t value = count_of(type_of(element_word) == PRI_GROUP ? table_word : element_word);
    return ((value + 3) & ~3u) + 8;
}

uint32_t pri_signature_word(per_remote_state *s, uint32_t n)
{
    if (!(s->signature_flags & 1) || !s->signature)
        fail(s->ectx, NO_SIGNATURE);
    const uint32_t at = 3 + s->descriptor_index + n;
    if (at >= s->signature[1])
        fail(s->ectx, NO_SIGNATURE);
    return s->signature[at];
}

int32_t pri_send_value(per_remote_state *s, uint32_t word, uint32_t cell)
{
    const uint32_t type = type_of(word);
    if (type == PRI_NONE || type == PRI_GROUP)
        return 0;
    if (type == PRI_TABLE)
        return send_table(s, word, cell, pri_signature_word(s, 1));
    if (type == PRI_CURSOR)
        return send_cursor(s, cell);
    const uint8_t *c = cell_at(s, cell, 4);
    const bool null = get16(c) != 0;
    int32_t length = null ? KPTR_NULL_LENGTH : 0;
    switch (type) {
    case PRI_CHAR: case PRI_RAW: case PRI_FIXED: case PRI_LABEL: {
        uint32_t n = null ? 0 : get16(c + 2);
        const int32_t total = null ? KPTR_NULL_LENGTH : static_cast<int32_t>(n);
        if (int32_t e = kptrput(s->stream, &total, 4, LENGTH_ITEM))
            return e;
        if (!null) {
            uint32_t converted = n;
            kptrrdt(s->stream, nullptr, n, static_cast<uint8_t>(type), &converted);
            length = static_cast<int32_t>(converted);
        }
        return kptrputv(s->stream, null ? nullptr : cell_at(s, cell + 4, n), n, static_cast<uint8_t>(type), &length);
    }
    case PRI_NUMBER: {
        uint32_t n = null ? 0 : get16(c + 2);
        const uint8_t *bytes = null ? nullptr : cell_at(s, cell + 4, n ? n : 1);
        if (!null && n == 0) {
            n = bytes[0];
            bytes = cell_at(s, cell + 5, n);
        }
        if (!null)
            length = static_cast<int32_t>(n);
        return kptrputv(s->stream, bytes, n, PRI_NUMBER, &length);
    }
    case PRI_INTEGER:
        if (!null)
            length = 4;
        return kptrputv(s->stream, null ? nullptr : cell_at(s, cell + 4, 4), 4, PRI_INTEGER, &length);
    case PRI_DATE:
        if (!null)
            length = 8;
        return kptrputv(s->stream, null ? nullptr : cell_at(s, cell + DATE_VALUE, 8), 8, PRI_DATE, &length);
    default:
        fail(s->ectx, BAD_OUT_TYPE);
    }
}

int32_t pri_recv_value(per_remote_state *s, uint32_t word, uint32_t *cell)
{
    const uint32_t type = type_of(word);
    if (type == PRI_NONE || type == PRI_GROUP)
        return 0;
    if (type == PRI_TABLE) {
        if (!*cell)
            *cell = reserve(s, PMC_INDEX_VARIABLE);
        return recv_table(s, word, *cell, pri_signature_word(s, 1));
    }
    if (type == PRI_CURSOR)
        return recv_cursor(s, cell);
    // A given cell holds what its word's count says (its whole size); a reserved one what
    // the value needs. A text formal without a length of its own (a count of the cell's head
    // alone) takes whatever length its value has, so its value gets a cell of its own.
    const bool text_type = type == PRI_CHAR || type == PRI_RAW || type == PRI_FIXED || type == PRI_LABEL;
    if (text_type && count_of(word) <= 4)
        *cell = 0;
    const bool had_cell = *cell != 0;
    const uint32_t given = had_cell ? count_of(word) : 0;
    switch (type) {
    case PRI_CHAR: case PRI_RAW: case PRI_FIXED: case PRI_LABEL: {
        int32_t total = 0;
        if (int32_t e = kptrget(s->stream, &total, 4, LENGTH_ITEM))
            return e;
        const uint32_t want = total < 0 ? 0 : static_cast<uint32_t>(total);
        if (want > 0xffff)
            return 6502;
        if (!*cell)
            *cell = reserve(s, 4 + (want ? want : 1));
        const uint32_t capacity = had_cell ? (given >= 4 ? given - 4 : 0) : want;
        std::unique_ptr<uint8_t[]> text(new uint8_t[want ? want : 1]);
        uint32_t got = 0;
        for (;;) {
            int32_t length = 0;
            const int32_t e = kptrgetv(s->stream, text.get() + got, want - got, static_cast<uint8_t>(type), &length);
            if (e == KPTR_NULL) {
                uint8_t *c = cell_at(s, *cell, 4);
                put16(c, 0xffff);
                put16(c + 2, 0);
                return 0;
            }
            if (e)
                return e;
            got += static_cast<uint32_t>(length < 0 ? -length : length);
            if (length >= 0 || got >= want)
                break;
        }
        if (got > capacity)
            return 6502;
        return fit_text(cell_at(s, *cell, 4 + capacity), text.get(), got, capacity, type == PRI_FIXED && had_cell);
    }
    case PRI_NUMBER: {
        if (!*cell)
            *cell = reserve(s, 28);
        uint8_t *c = cell_at(s, *cell, 4 + CORE_NUMBER_SIZE);
        int32_t length = 0;
        const int32_t e = kptrgetv(s->stream, c + 4, CORE_NUMBER_SIZE, PRI_NUMBER, &length);
        if (e == KPTR_NULL) {
            put16(c, 0xffff);
            put16(c + 2, 0);
            return 0;
        }
        if (e)
            return e;
        if (length < 0)
            return 6502;
        put16(c, 0);
        put16(c + 2, static_cast<uint16_t>(length));
        return 0;
    }
    case PRI_INTEGER:
    case PRI_DATE: {
        const uint32_t n = type == PRI_INTEGER ? 4 : 8, value = type == PRI_INTEGER ? 4 : DATE_VALUE;
        if (!*cell)
            *cell = reserve(s, value + n);
        uint8_t *c = cell_at(s, *cell, value + n);
        int32_t length = 0;
        const int32_t e = kptrgetv(s->stream, c + value, n, static_cast<uint8_t>(type), &length);
        if (e == KPTR_NULL) {
            put16(c, 0xffff);
            return 0;
        }
        if (e)
            return e;
        if (length != static_cast<int32_t>(n))
            return 6502;
        put16(c, 0);
        if (type == PRI_INTEGER)
            put16(c + 2, 0);
        return 0;
    }
    default:
        fail(s->ectx, BAD_IN_TYPE);
    }
}

int32_t pri_transfer(uint32_t connection, per_remote_state *s)
{
    if (!s->ictx || !s->ectx) {
        if (psi_engine_context *e = s->ectx ? s->ectx : s->ictx ? s->ictx->ectx : nullptr)
            fail(e, s->ictx ? NO_ENGINE : NO_CONTEXT);
        return NO_CONTEXT;
    }
    if (s->protocol_level > 2)
        fail(s->ectx, BAD_LEVEL);
    if (!s->signature || (s->signature[2] & 0xffff) == 0) {
        if (s->connection_state == 1)
            begin_exchange(s, connection);
        else if (s->connection_state >= 2) {
            end_exchange(s, connection);
            s->connection_state = 3;
        }
        return 0;
    }
    s->cleared = 0;
    s->host_remote_handle = connection;
    if (int32_t e = send(s))
        return e;
    if (int32_t e = receive(s))
        return e;
    if (s->connection_state) {
        if (s->transfer_state == 5) {
            s->transfer_state = 4;
        } else if (s->transfer_state != 4) {
            s->transfer_state = 0;
            end_exchange(s, connection);
        }
    }
    return 0;
}

int32_t pri2nm(uint32_t, const char *first, uint32_t first_length, const char *second, uint32_t second_length,
               const char *third, uint32_t third_length, uint32_t time_stamp, pri_name_record *record)
{
    record->second_length = second_length;
    record->first_length = static_cast<uint8_t>(first_length);
    record->third_length = static_cast<uint8_t>(third_length);
    record->second = second;
    record->first = first;
    record->third = third;
    record->time_stamp = time_stamp;
    return 0;
}

int32_t prirpc(pei_context *ictx, const uint8_t *d, per_remote_state *r)
{
    psi_engine_context *ectx = ictx->ectx;
    // A driven call goes on with the record its first marshalling set up; a record that no
    // marshalling has set up yet is set up now.
    if (r->remote_debug_mode != PRI_MODE_DRIVEN || !r->ictx || r->descriptor != d) {
        r->ictx = ictx;
        r->ectx = ectx;
        r->descriptor = d;
        r->host_remote_handle = ictx->call_handle;
        r->transfer_state = r->descriptor_index = r->argument_index = r->out_present = r->cleared = 0;
        r->piece = 0;
        r->value_count = 1;
        // The caller's argument slots: the context's AP (RCAL points it at the calling frame).
        r->argument_vector = ictx->registers[PMC_AP];
    }
    const uint8_t flags = d[7];
    if (!(flags & 1) || (flags & 2))
        fail(ectx, BAD_DESCRIPTOR);
    const uint16_t lengths[4] = {get16(d + 8), get16(d + 10), get16(d + 12), get16(d + 14)};
    const uint32_t names = lengths[0] + lengths[1] + lengths[2] + lengths[3];
    const uint8_t *sig = d + ((names + 3) & ~3u) + 24;
    const uint32_t words = get32(sig + 4);
    const uint16_t params = get16(sig + 8);
    if (words < 3 || params > words - 3)
        fail(ectx, SHORT_SIGNATURE);
    // The working array: on the stack while it fits there, else from the call heap.
    uint32_t stack_area[STACK_SIGNATURE];
    uint32_t *working = stack_area;
    struct heap_array {
        psi_engine_context *ectx = nullptr;
        uint32_t *words = nullptr;
        ~heap_array()
        {
            if (words)
                kghfrf(ectx->kctx, ectx->call_heap, words, "rpc signature");
        }
    } allocated;
    if (words + 13 > STACK_SIGNATURE - 1) {
        allocated.ectx = ectx;
        allocated.words = static_cast<uint32_t *>(
            kghalf(ectx->kctx, ectx->call_heap, 4 * (words + 13), 1, nullptr, "rpc signature"));
        working = allocated.words;
    }
    std::memset(working, 0, 12 * 4);
    for (int i = 0; i < 3; ++i)
        working[i] = get32(d + 4 * i);
    working[3] = d[0] == 2 ? 2 : 1;
    for (uint32_t i = 0; i < words; ++i)
        working[12 + i] = get32(sig + 4 * i);
    r->signature = working + 12;
    r->signature_flags = 1;
    r->signature_format = working[3];
    if (!(d[7] & 1) || (d[7] & 2))
        fail(ectx, BAD_NAME_FLAGS);
    // The names encoded one after the other: the unit (or the session's current one), the
    // owner, the fourth text and the qualifier; the third goes unencoded.
    char area[500];
    uint32_t used = 0;
    const char *text = reinterpret_cast<const char *>(d + 20);
    const char *parts[4] = {text + lengths[0], text, text + lengths[0] + lengths[1] + lengths[2], ""};
    uint32_t sizes[4] = {lengths[1], lengths[0], lengths[3], 0};
    if (lengths[1] == 0) {
        parts[0] = psi_call_area(ectx);
        sizes[0] = psi_call_area_flag(ectx);
    }
    for (int i = 0; i < 4; ++i)
        used += kpgenc(0, area + used, parts[i], sizeof area - used, sizes[i], ectx->language, ectx->language_env);
    // The third text follows as it stands; the host is told where.
    const uint32_t third_position = used;
    if (lengths[2] > sizeof area - used)
        fail(ectx, BAD_NAME_FLAGS);
    std::memcpy(area + used, text + lengths[0] + lengths[1], lengths[2]);
    used += lengths[2];
    psi_host_callback execute = slot(ectx, 23);
    uint32_t out_word = 0, error_length = 500, format_copy = r->signature_format, carried_out = 0;
    char error_text[500] = {};
    int32_t answer = 6514;
    if (execute)
        answer = static_cast<int32_t>(execute(ectx, 0, r->host_remote_handle, area, used, lengths[2], third_position,
                                              working + 12, words, pri_transfer, r, &out_word, error_text,
                                              &error_length, 2, r->signature_format, &format_copy, &carried_out));
    r->signature = nullptr;
    if (!carried_out) {
        ictx->pending_error = 6514;
        return 6514;
    }
    if (answer == 0)
        return 0;
    if (answer == PRI_INTERRUPTED && r->remote_debug_mode)
        return answer;
    kgerem(ectx->kctx, nullptr, answer, error_text, error_length < 500 ? error_length : 500);
    peipro(ectx, ictx, static_cast<uint32_t>(answer));
    return answer;
}

int32_t pricar(psi_engine_context *ectx, per_remote_state *s)
{
    if (s->progress > 3)
        fail(ectx, BAD_PROGRESS);
    pei_context *ictx = s->ictx;
    // Units of this engine have no package state to initialise before a served entry: the
    // entry's call is set up and run at once.
    s->progress = 3;
    ictx->flags &= ~0x4000u;
    ictx->state = PEI_READY;
    const uint32_t status = pmc_run(ictx);
    return static_cast<int32_t>(status);
}

} // extern "C"
