// The serving side of remote calls: a host that received a remote call enters one of this
// engine's units through peirep, peirep_suspendable or prient. The entry's signature record
// says what arguments the request stream brings; the remote entry driver takes them into the
// entry's argument block, runs the entry and puts the OUT arguments back on the stream.
//
// Entry points: per_init_remote_state, per_setup_remote_entry, per_run_remote_call,
// per_remote_entry, per_take_arguments, per_return_arguments, per_name_check, peirep,
// peirep_suspendable, prient, peiinr.
#include "remote.h"
#include "internal_errors.h"

#include "instantiation.h"
#include "narbolt.h"

#include <cstring>

namespace {

enum {
    CURSOR_LEVEL_TAKE = 82103, CURSOR_LEVEL_RETURN = 82104, BAD_LEVEL = 82105, BAD_SIGNATURE_FLAGS = 82201,
    THIRD_NAME = 77601, NO_INSTANTIATION = 77604, NOT_INDEPENDENT = 78001, NOT_SERVABLE = 78002,
    PEIREP_NO_UNIT = 78003, TOO_MANY_ARGUMENTS = 78004
};
// What the serving entries answer for a unit the session does not hold, and for one whose
// time stamp and signature do not match the caller's.
enum { NO_SUCH_UNIT = 4043, CHANGED_UNIT = 4062 };
// Slots 0 to 15 of an argument vector hold the cells' addresses; the cells follow from 68 on,
// where this engine's entries read their arguments.
enum { ARGUMENT_BLOCK = 68, MAX_SLOTS = 16 };

[[noreturn]] void fail(psi_engine_context *ectx, int32_t number)
{
    pppjmp(ectx, number, 0, 0);
    __builtin_unreachable();
}

uint32_t type_of(uint32_t word) { return word >> 24; }
uint32_t count_of(uint32_t word) { return (word >> 4) & 0xfffff; }
uint32_t get32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint8_t *at(per_remote_state *s, uint32_t address, uint32_t n)
{
    uint8_t *p = pmc_at(s->ictx, address, n);
    if (!p)
        fail(s->ectx, INTERNAL_RUNTIME_ADDRESS);
    return p;
}

uint32_t slot_cell(per_remote_state *s, uint32_t i) { return get32(at(s, s->argument_vector + 4 + 4 * i, 4)); }

// A text argument whose cell is 4 bytes is a formal without a maximum length: its cell holds
// the address of the text, which takes whatever length the caller's value has.
bool by_address(uint32_t word)
{
    const uint32_t type = type_of(word);
    return (type == PRI_CHAR || type == PRI_RAW || type == PRI_FIXED) && count_of(word) == 4;
}

// The text cell an argument's value lives in.
uint32_t value_cell(per_remote_state *s, uint32_t word, uint32_t cell)
{
    return by_address(word) ? get32(at(s, cell, 4)) : cell;
}

// The signature record of an entry of a unit: its words (slot count, flags, 0, offset of its
// descriptor from the code descriptor), or null.
const uint8_t *signature_record(psi_engine_context *ectx, pl_library_unit *unit, uint32_t entry,
                                const uint8_t **descriptor, uint32_t *descriptor_size)
{
    const pl_part_ref *entries = pmc_part(ectx, unit, PMC_PART_ENTRIES);
    const pl_part_ref *desc = pmc_part(ectx, unit, PMC_PART_DESCRIPTOR);
    if (!entries || !desc || entry == 0 || 12 * entry > entries->size)
        return nullptr;
    const uint32_t offset = get32(static_cast<const uint8_t *>(entries->data) + 12 * (entry - 1) + 8);
    if (!offset || offset + 16 > desc->size)
        return nullptr;
    *descriptor = static_cast<const uint8_t *>(desc->data);
    *descriptor_size = desc->size;
    return *descriptor + offset;
}

// The parameter words of a signature record and the entry's name.
const uint32_t *parameter_words(const uint8_t *record, const uint8_t *descriptor, uint32_t size, const char **name,
                                uint32_t *name_length)
{
    const uint32_t flags = get32(record + 4), offset = get32(record + 12);
    if (offset + 8 > size)
        return nullptr;
    const uint8_t *d = descriptor + offset;
    uint32_t words_at;
    if (!(flags & (1u << 24)) || (flags & (1u << 25))) {
        words_at = offset + 60 + ((get32(d) + 3) & ~3u);
        *name = nullptr;
        *name_length = 0;
    } else {
        const uint32_t n = static_cast<uint32_t>(d[4] | d[5] << 8);
        *name = reinterpret_cast<const char *>(d + 8);
        *name_length = n;
        words_at = offset + 8 + ((n + 3) & ~3u);
    }
    if (words_at + 12 > size || words_at % 4)
        return nullptr;
    const uint32_t *words = reinterpret_cast<const uint32_t *>(descriptor + words_at);
    if (words[1] < 3 || words_at + 4ull * words[1] > size)
        return nullptr;
    return words;
}

template <class Body>
int guarded(psi_engine_context *ectx, Body body)
{
    const int code = kge_protected(ectx->kctx, body, [&](int) {});
    if (code)
        kgeres(ectx->kctx);
    return code;
}

// The words after an index table's word that describe its element (its word, and a record
// header's field words); 0 for any other word.
uint32_t element_words(const uint32_t *words, uint32_t at)
{
    if (type_of(words[at]) != PRI_TABLE || at + 1 >= words[1])
        return 0;
    const uint32_t element = words[at + 1];
    const uint32_t n = 1 + (type_of(element) == PRI_GROUP ? count_of(element) : 0);
    return at + 1 + n <= words[1] ? n : words[1] - at - 1;
}

// The unit whose code serves a remote name among the session's own, owner and name as the
// caller gave them: the latest of the name, and for a package its latest body, whose entries
// are the package's subprograms.
pl_library_unit *session_unit(psi_session_record *session, const pri_name_record &record)
{
    pl_library_unit *unit = nullptr;
    for (uint32_t i = 0; session && i < session->unit_count; ++i) {
        pl_library_unit *u = session->units[i];
        if (u && u->name && u->kind != 11 && std::strlen(u->name) == record.second_length &&
            std::memcmp(u->name, record.second, record.second_length) == 0 &&
            (!record.first_length || (u->owner && std::strlen(u->owner) == record.first_length &&
                                      std::memcmp(u->owner, record.first, record.first_length) == 0)))
            unit = u;
    }
    if (unit && unit->kind == 9) {
        pl_library_unit *spec = unit;
        for (uint32_t i = 0; i < session->unit_count; ++i)
            if (session->units[i] && session->units[i]->specification == spec && session->units[i] != spec)
                unit = session->units[i];
    }
    return unit;
}

// The kernel's check of a unit it found by a remote name: whether it is the one the caller
// compiled against (0), another time stamp (1) or another signature (2).
struct named_call {
    per_remote_state *state;
    const pri_name_record *record;
};

// The kernel's handle names the unit; its code is the session's latest unit of that name (a
// host's object need not hold the unit itself).
uint32_t name_check(void *word, kgl_handle *)
{
    const auto *call = static_cast<const named_call *>(word);
    pl_library_unit *unit = session_unit(call->state->ectx->session, *call->record);
    return unit ? static_cast<uint32_t>(per_name_check(call->state, unit)) : 2;
}

} // namespace

extern "C" {

void per_init_remote_state(per_remote_state *s)
{
    std::memset(s, 0, sizeof *s);
    s->value_count = 1;
}

void per_setup_remote_entry(psi_engine_context *ectx, per_remote_state *s)
{
    pei_context *ictx = s->ictx;
    const uint8_t *descriptor = nullptr;
    uint32_t size = 0;
    const uint8_t *record = signature_record(ectx, s->unit, s->entry, &descriptor, &size);
    ictx->registers[PMC_DS] = ictx->memory.descriptor;
    const char *name = nullptr;
    uint32_t name_length = 0;
    const uint32_t *words = record ? parameter_words(record, descriptor, size, &name, &name_length) : nullptr;
    if (record && !s->call_kind)
        s->call_kind = record[7];
    s->signature = words;
    s->signature_flags = words ? 1 : 0;
    // The argument vector: the frame word, a slot per parameter (an index table's element
    // words describe its elements and take none, as this engine's entries read their formals
    // one slot each), and the argument block, each scalar's cell behind the one before.
    const uint32_t count = words ? words[1] - 3 : 0;
    if (count > MAX_SLOTS)
        fail(ectx, TOO_MANY_ARGUMENTS);
    uint32_t cells = 0;
    for (uint32_t i = 0; i < count; i += 1 + element_words(words, 3 + i))
        cells += (count_of(words[3 + i]) + 3) & ~3u;
    const uint32_t vector = pmc_stack_push(ictx, &ictx->registers[PMC_SP], ARGUMENT_BLOCK + cells + 4);
    if (!vector)
        fail(ectx, 6500);
    std::memset(pmc_at(ictx, vector, ARGUMENT_BLOCK + cells), 0, ARGUMENT_BLOCK + cells);
    uint32_t offset = ARGUMENT_BLOCK;
    for (uint32_t i = 0, slot = 0; i < count; i += 1 + element_words(words, 3 + i), ++slot) {
        const uint32_t cell = vector + offset;
        std::memcpy(pmc_at(ictx, vector + 4 + 4 * slot, 4), &cell, 4);
        offset += (count_of(words[3 + i]) + 3) & ~3u;
        if (by_address(words[3 + i])) {
            // Until a value comes, the text is null.
            const uint32_t text = pmc_reserve(ictx, 4);
            if (!text)
                fail(ectx, 6500);
            const uint8_t null[4] = {0xff, 0xff, 0, 0};
            std::memcpy(pmc_at(ictx, text, 4), null, 4);
            std::memcpy(pmc_at(ictx, cell, 4), &text, 4);
        }
    }
    s->argument_vector = vector;
    s->argument_cells = vector + ARGUMENT_BLOCK;
    ictx->registers[PMC_AP] = ictx->registers[PMC_FP] = vector;
}

int32_t per_take_arguments(per_remote_state *s)
{
    if (s->progress != 0 && s->progress != 1)
        return 0;
    s->progress = 1;
    const uint32_t total = s->signature ? s->signature[1] : 3;
    while (3 + s->descriptor_index < total) {
        const uint32_t word = s->signature[3 + s->descriptor_index];
        const uint32_t type = type_of(word);
        if (word & PRI_OUT)
            ++s->out_count;
        uint32_t words = 1, slots = 1;
        if (type == PRI_NONE) {
            const uint32_t cell = pmc_reserve(s->ictx, 4);
            if (!cell)
                return 6500;
            std::memset(at(s, cell, 4), 0, 4);
            std::memcpy(at(s, s->argument_vector + 4 + 4 * s->argument_index, 4), &cell, 4);
        } else if (type == PRI_GROUP) {
            if (!(word & PRI_IN))
                words = slots = count_of(word) + 1;
        } else {
            if (type == PRI_CURSOR && s->protocol_level < 2)
                fail(s->ectx, CURSOR_LEVEL_TAKE);
            if (type == PRI_TABLE)
                words = 1 + element_words(s->signature, 3 + s->descriptor_index);
            if (word & PRI_IN) {
                const uint32_t slot = slot_cell(s, s->argument_index);
                uint32_t cell = by_address(word) ? 0 : slot;
                if (int32_t e = pri_recv_value(s, word, &cell))
                    return e;
                if (by_address(word))
                    std::memcpy(at(s, slot, 4), &cell, 4);
                if (type == PRI_CURSOR)
                    ++s->cursor_count;
            } else if (type == PRI_TABLE && words > 1) {
                // An OUT table starts empty, as a local caller hands it over: the entry fills it.
                const uint32_t element = s->signature[4 + s->descriptor_index];
                if (pfritc(s->ictx, 0, slot_cell(s, s->argument_index), pri_element_size(word, element), 0))
                    return 6500;
            }
        }
        s->descriptor_index += words;
        s->argument_index += slots;
    }
    s->progress = 2;
    s->descriptor_index = s->argument_index = 0;
    s->cursor_count = 1;
    return 0;
}

int32_t per_return_arguments(per_remote_state *s)
{
    if (s->progress != 2)
        return 0;
    const uint32_t total = s->signature ? s->signature[1] : 3;
    while (3 + s->descriptor_index < total) {
        const uint32_t word = s->signature[3 + s->descriptor_index];
        const uint32_t type = type_of(word);
        uint32_t words = 1, slots = 1;
        if (type == PRI_GROUP) {
            if (!(word & PRI_OUT))
                words = slots = count_of(word) + 1;
        } else if (type != PRI_NONE) {
            if (type == PRI_CURSOR && s->protocol_level < 2)
                fail(s->ectx, CURSOR_LEVEL_RETURN);
            if (type == PRI_TABLE)
                words = 1 + element_words(s->signature, 3 + s->descriptor_index);
            if (word & PRI_OUT)
                if (int32_t e = pri_send_value(s, word, value_cell(s, word, slot_cell(s, s->argument_index))))
                    return e;
        }
        s->descriptor_index += words;
        s->argument_index += slots;
    }
    s->progress = 3;
    s->descriptor_index = s->argument_index = 0;
    return 0;
}

int32_t prireck(per_remote_state *s, uint32_t word, uint32_t cell, pri_argument_node *node)
{
    const uint32_t type = type_of(word);
    if (type == PRI_GROUP)
        return 0;
    if (!node)
        fail(s->ectx, 77802);
    if (type == PRI_CURSOR)
        fail(s->ectx, 77816);
    if (type == PRI_TABLE)
        fail(s->ectx, 77804);
    const bool null = (node->flags & PRI_NODE_NULL) != 0;
    uint32_t room = count_of(word) >= 4 ? count_of(word) - 4 : 0;
    if (by_address(word)) {
        room = null ? 0 : node->length;
        const uint32_t text = pmc_reserve(s->ictx, 4 + (room ? room : 1));
        if (!text)
            fail(s->ectx, INTERNAL_RUNTIME_NO_MEMORY);
        std::memcpy(at(s, cell, 4), &text, 4);
        cell = text;
    }
    uint8_t *c = at(s, cell, 4 + room);
    const int16_t indicator = null ? -1 : 0;
    std::memcpy(c, &indicator, 2);
    switch (type) {
    case PRI_CHAR: case PRI_RAW: case PRI_FIXED: case PRI_NUMBER: {
        const uint32_t n = null ? 0 : node->length;
        if (n > room || (type == PRI_NUMBER && n > 22))
            fail(s->ectx, 77802);
        const uint16_t l = static_cast<uint16_t>(n);
        std::memcpy(c + 2, &l, 2);
        if (n)
            std::memcpy(c + 4, node->data, n);
        return 0;
    }
    case PRI_INTEGER:
        if (!null) {
            if (node->length != 4)
                fail(s->ectx, 77802);
            std::memcpy(c + 4, node->data, 4);
        }
        return 0;
    default:
        fail(s->ectx, 77805);
    }
}

int32_t prisenk(per_remote_state *s, uint32_t word, uint32_t cell, pri_argument_node *node)
{
    const uint32_t type = type_of(word);
    if (type == PRI_NONE || type == PRI_GROUP)
        return 0;
    if (type == PRI_TABLE)
        fail(s->ectx, 77808);
    cell = value_cell(s, word, cell);
    const uint8_t *c = at(s, cell, 4);
    int16_t indicator;
    std::memcpy(&indicator, c, 2);
    uint16_t length;
    std::memcpy(&length, c + 2, 2);
    if (indicator) {
        node->flags |= PRI_NODE_NULL;
        node->length = 0;
        return 0;
    }
    uint32_t n = 0;
    const uint8_t *bytes = nullptr;
    switch (type) {
    case PRI_CHAR: case PRI_RAW: case PRI_FIXED: case PRI_NUMBER:
        n = length;
        bytes = at(s, cell + 4, n);
        break;
    case PRI_INTEGER: case PRI_CURSOR:
        n = 4;
        bytes = at(s, cell + 4, 4);
        break;
    default:
        fail(s->ectx, 77809);
    }
    if (n > node->capacity || !node->data)
        return 6502;
    std::memcpy(node->data, bytes, n);
    node->length = n;
    node->flags &= static_cast<uint8_t>(~PRI_NODE_NULL);
    return 0;
}

int32_t pri_request_transfer(psi_engine_context *ectx, per_remote_state *s, const uint32_t *words, per_request *request)
{
    if (!request)
        fail(ectx, 82304);
    const uint32_t total = words ? words[1] : 3;
    if (s->progress != 2) {
        // An OUT text gets a node of its own behind the request's, which holds its room.
        pri_argument_node *node = request->arguments, *last = nullptr;
        for (pri_argument_node *n = request->arguments; n; n = n->next)
            last = n;
        for (uint32_t i = 3; i < total; ++i) {
            const uint32_t word = words[i], type = type_of(word);
            if (type == PRI_TABLE || (type == PRI_CURSOR && (word & PRI_IN)))
                fail(ectx, 82301);
            if (type == PRI_GROUP)
                continue;
            if ((type == PRI_CHAR || type == PRI_RAW || type == PRI_FIXED) && (word & PRI_OUT) && !(word & PRI_IN)) {
                auto *extra = static_cast<pri_argument_node *>(
                    kghalf(ectx->kctx, ectx->call_heap, sizeof(pri_argument_node), 1, nullptr, "QRO-non-RPC arg"));
                auto *room = static_cast<uint32_t *>(kghalf(ectx->kctx, ectx->call_heap, 4, 1, nullptr, "QRO-non-RPC buf"));
                *room = count_of(word) >= 4 ? count_of(word) - 4 : 0;
                extra->kind = 3;
                extra->data = room;
                extra->capacity = 4;
                extra->length = 4;
                if (last)
                    last->next = extra;
                else
                    request->arguments = extra;
                last = extra;
            }
            if (node)
                node = node->next;
        }
        if ((words[2] & 0xffff) != 0) {
            s->progress = 1;
            pri_argument_node *n = request->arguments;
            for (uint32_t i = 3, slot = 0; i < total; ++i, ++slot) {
                const uint32_t word = words[i];
                if (word > 0xffffff) {
                    if (type_of(word) == PRI_TABLE)
                        fail(ectx, 82305);
                    if (word & PRI_IN)
                        prireck(s, word, slot_cell(s, slot), n);
                    if (n)
                        n = n->next;
                }
            }
            s->progress = 2;
            s->descriptor_index = s->argument_index = 0;
        }
    }
    if (const int32_t e = pricar(ectx, s); e != PEI_FINISHED)
        return e;
    if ((words[2] & 0xffff) != 0) {
        pri_argument_node *n = request->arguments;
        for (uint32_t i = 3, slot = 0; i < total; ++i, ++slot) {
            const uint32_t word = words[i];
            if (word > 0xffffff) {
                if (type_of(word) == PRI_TABLE)
                    fail(ectx, 82306);
                if (word & PRI_OUT)
                    if (const int32_t e = prisenk(s, word, slot_cell(s, slot), n))
                        return e;
                if (n)
                    n = n->next;
            }
        }
    }
    s->descriptor_index = s->argument_index = 0;
    s->progress = 0;
    return 0;
}

int32_t per_remote_entry(psi_engine_context *ectx, per_remote_state *s, per_request *request)
{
    if (s->protocol_level > 2)
        fail(ectx, BAD_LEVEL);
    if (request && request->arguments)
        return pri_request_transfer(ectx, s, s->signature, request);
    if (request && request->stream)
        s->stream = request->stream;
    if (!s->stream)
        return NO_SUCH_UNIT;
    if (int32_t e = per_take_arguments(s))
        return e;
    if (!s->out_count)
        kptrcmf(s->stream);
    const uint32_t ds = s->ictx->registers[PMC_DS];
    const int32_t status = pricar(ectx, s);
    s->ictx->registers[PMC_DS] = ds;
    if (status != PEI_FINISHED)
        return status;
    // The OUT values go back on the stream the request came on, in place of the IN values.
    if (s->out_count)
        s->stream->length = s->stream->position = 0;
    s->progress = 2;
    return per_return_arguments(s);
}

int32_t per_name_check(per_remote_state *s, pl_library_unit *unit)
{
    psi_engine_context *ectx = s->ectx;
    // Units compiled by this engine's hosts carry no time stamp of their own: the caller's
    // never equals one, and the host says whether the signature may decide.
    psi_host_callback allow = ectx->process && ectx->process->callbacks ? ectx->process->callbacks[49] : nullptr;
    if (!allow || allow(nullptr, 0, ectx->process, ectx, ectx->kctx) != 2)
        return 1;
    const uint8_t *descriptor = nullptr;
    uint32_t size = 0;
    const uint8_t *record = signature_record(ectx, unit, s->entry, &descriptor, &size);
    if (!record || get32(record + 12) == 0)
        return 2;
    const uint32_t flags = get32(record + 4);
    if (!(flags & (1u << 24)) || (flags & (1u << 25)))
        fail(ectx, BAD_SIGNATURE_FLAGS);
    s->call_kind = flags >> 24;
    const char *name = nullptr;
    uint32_t name_length = 0;
    const uint32_t *stored = parameter_words(record, descriptor, size, &name, &name_length);
    const uint32_t *caller = s->signature;
    if (!stored || !caller || stored[1] < caller[1] || (stored[2] & 0xffff) != (caller[2] & 0xffff))
        return 2;
    for (uint32_t i = 3; i < caller[1]; ++i) {
        if (stored[i] == caller[i])
            continue;
        // Words agree in kind and flags, and in their count but for the fields of an index
        // table's record element.
        const bool table_field = i >= 4 && type_of(caller[i - 1]) == PRI_TABLE;
        if (type_of(stored[i]) != type_of(caller[i]) || (stored[i] & 0xf) != (caller[i] & 0xf) ||
            (!table_field && count_of(stored[i]) != count_of(caller[i])))
            return 2;
    }
    if (!s->qualifier || name_length != s->qualifier_length || std::memcmp(name, s->qualifier, name_length) != 0)
        return 2;
    return 0;
}

int32_t per_run_remote_call(psi_engine_context *ectx, per_remote_state *s, uint32_t protocol, uint32_t *status,
                            per_request *request)
{
    *status = 2;
    if (protocol > 2)
        return 10;
    s->protocol_level = protocol;
    s->ectx = ectx;
    if (!s->unit)
        fail(ectx, NO_INSTANTIATION);
    int32_t result = 1;
    pei_context *ictx = nullptr;
    uint32_t ref_cursors[20] = {};
    // A call served while one of the session's own runs waits on it (the caller is this session)
    // leaves that run the active one again.
    void *active = ectx->invocation;
    const int code = guarded(ectx, [&] {
        // A unit the kernel found by name runs on its handle: the run's instantiation depends
        // on the session's instantiations of what the unit names, which stay when it ends.
        ictx = peicrc(ectx, s->unit, s->instantiation ? s->instantiation->handle : nullptr, nullptr,
                      static_cast<uint16_t>(s->entry), PEI_KIND_RUN, 0);
        if (!ictx)
            return;
        s->ictx = ictx;
        // A package's body serves its subprograms on the session's state of the package.
        result = static_cast<int32_t>(pmc_serve_package(ictx, s->instantiation, static_cast<uint16_t>(s->entry)));
        if (result != PEI_FINISHED)
            return;
        per_setup_remote_entry(ectx, s);
        s->ref_cursors = ref_cursors;
        s->ref_count = 0;
        s->ref_capacity = 10;
        s->ref_allocated = 0;
        if (s->unit->flags & 2) {
            // A unit that lives elsewhere: the host carries the call on.
            psi_host_callback execute = ectx->process && ectx->process->callbacks ? ectx->process->callbacks[23] : nullptr;
            uint16_t half = 0;
            uint32_t word = 0, done = 0;
            uint8_t work[64] = {};
            per_remote_state *self = s;
            auto proceed = [](void *) -> intptr_t { return 0; };
            intptr_t (*continuing)(void *) = proceed;
            do {
                result = execute ? static_cast<int32_t>(execute(ectx, ectx->host_handle, s->host_remote_handle, 0, 0, 0,
                                                                 0, 0, 0, continuing, &self, &half, work, &word, 2,
                                                                 protocol, &s->protocol_level, &done))
                                 : 1;
            } while (execute && !done);
        } else {
            result = per_remote_entry(ectx, s, request);
        }
    });
    if (code)
        result = 3;
    pri_release_ref_vector(s);
    if (ictx) {
        s->error = ictx->pending_error;
        peidcs(ectx, ictx);
    }
    ectx->invocation = active;
    s->ictx = nullptr;
    return result;
}

uint32_t peirep(psi_engine_context *ectx, pl_library_unit *unit, per_request *request, uint32_t entry)
{
    per_remote_state s;
    per_init_remote_state(&s);
    s.unit = unit;
    s.time_stamp = request ? request->words[6] : 0;
    s.entry = entry & 0xffff;
    if (!unit)
        fail(ectx, PEIREP_NO_UNIT);
    uint32_t status = 0;
    const int32_t r = per_run_remote_call(ectx, &s, 1, &status, request);
    if (request)
        request->error = s.error;
    return static_cast<uint32_t>(r);
}

uint32_t peirep_suspendable(psi_engine_context *ectx, pei_context *ictx, pl_library_unit *unit, per_request *request,
                            uint32_t entry)
{
    if (ictx->kind != PEI_KIND_INDEPENDENT)
        fail(ectx, NOT_INDEPENDENT);
    if (!unit || (unit->flags & 2))
        fail(ectx, NOT_SERVABLE);
    uint32_t status = 1;
    const int code = guarded(ectx, [&] {
        ictx->ectx = ectx;
        const uint16_t state = ictx->state;
        if (state == PEI_FINISHED || state == PEI_FAILED || state == PEI_UNHANDLED || state == PEI_ABORTED) {
            ictx->state = PEI_FAILED;
            return;
        }
        auto *s = static_cast<per_remote_state *>(ictx->remote_state);
        if (!s) {
            s = static_cast<per_remote_state *>(kghalf(ectx->kctx, ectx->session_heap, sizeof *s, 1, nullptr, "PEDRPC"));
            ictx->remote_state = s;
        }
        if (!s->in_progress) {
            per_init_remote_state(s);
            s->unit = unit;
            s->time_stamp = request ? request->words[6] : 0;
            s->entry = entry & 0xffff;
            s->ictx = ictx;
            s->ectx = ectx;
            s->protocol_level = 1;
            per_setup_remote_entry(ectx, s);
            s->in_progress = 1;
        }
        status = static_cast<uint32_t>(per_remote_entry(ectx, s, request));
        if (request)
            request->error = ictx->pending_error;
        if (s->progress == 3 || status != 0)
            s->in_progress = 0;
    });
    if (code) {
        ictx->state = PEI_FAILED;
        status = 1;
    }
    return status;
}

uint32_t prient(psi_engine_context *ectx, uint32_t host_remote_handle, char *name, uint32_t name_length,
                const char *, uint32_t third_length, const uint32_t *call_record, uint32_t, uint32_t protocol,
                uint32_t *status, per_request *request)
{
    if (third_length)
        fail(ectx, THIRD_NAME);
    psi_session_record *session = ectx->session;
    const bool was_one = session && session->session_mode == 1;
    if (was_one)
        session->session_mode = 2;
    per_remote_state s;
    per_init_remote_state(&s);
    s.ectx = ectx;
    s.host_remote_handle = host_remote_handle;
    s.call_record = reinterpret_cast<const uint8_t *>(call_record) + 48;
    // owner"unit"qualifier"(skipped)
    uint32_t remaining = name_length, lengths[4] = {};
    char *parts[4] = {};
    char *text = name;
    for (int i = 0; i < 4; ++i) {
        parts[i] = text;
        text = kpgdcd(text, &remaining, ectx->language, &lengths[i], ectx->language_env);
    }
    s.qualifier = lengths[2] ? parts[2] : nullptr;
    s.qualifier_length = lengths[2];
    uint8_t stamp[7];
    std::memcpy(stamp, &call_record[1], 4);
    std::memcpy(stamp + 4, &call_record[2], 3);
    pri_name_record record;
    pri2nm(0, parts[0], lengths[0], parts[1], lengths[1], nullptr, 0, 0, &record);
    s.entry = call_record[0];
    s.signature = request ? request->signature : nullptr;
    s.signature_flags = s.signature ? 1 : 0;
    uint32_t result = 0;
    int32_t error = 0;
    pl_library_unit *unit = nullptr;
    named_call check{&s, &record};
    kgl_handle *handle = nullptr;
    const int through_kernel = pmc_instantiate_remote(ectx, record.first, record.first_length, record.second,
                                                      record.second_length, 0, &check, name_check, &s.instantiation,
                                                      &handle, &error);
    if (through_kernel > 0)
        unit = session_unit(session, record);
    if (through_kernel < 0) {
        // Without a library cache the session's own units answer, checked the same way.
        unit = session_unit(session, record);
        error = !unit ? NO_SUCH_UNIT : per_name_check(&s, unit) != 0 ? CHANGED_UNIT : 0;
    }
    if (!error && unit) {
        s.unit = unit;
        result = static_cast<uint32_t>(per_run_remote_call(ectx, &s, protocol, status, request));
        if (request)
            request->error = s.error;
    } else {
        result = static_cast<uint32_t>(error ? error : NO_SUCH_UNIT);
    }
    if (was_one)
        session->session_mode = 1;
    return result;
}

pl_library_unit *peiinr(psi_engine_context *ectx, const char *first, uint32_t first_length, const char *second,
                        uint32_t second_length, const char *third, uint32_t third_length, uint32_t time_stamp)
{
    pri_name_record record;
    pri2nm(0, first, first_length, second, second_length, third, third_length, time_stamp, &record);
    kgi_object *object = nullptr;
    kgl_handle *handle = nullptr;
    int32_t error = 0;
    const int through_kernel = pmc_instantiate_remote(ectx, record.first, record.first_length, record.second,
                                                      record.second_length, 1, nullptr, nullptr, &object, &handle,
                                                      &error);
    if (through_kernel == 0)
        return nullptr;
    return session_unit(ectx->session, record);
}

} // extern "C"
