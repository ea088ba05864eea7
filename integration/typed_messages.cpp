// Typed messages: a called service sends a request (inputs, then output slots) to the
// program that called it; the caller's handler for the message number answers with the
// outputs. Chunks travel as replies of the process manager and, between programs, inside
// callback blocks of the call protocol.
//
// Wire form (numbers most significant byte first): a 32-byte header (7, format 27, message,
// chunk length, encoded length, request count, output or reply count, values in the chunk,
// continuation, last, error) and tagged values. The decoder checks every tag, length and
// count against the chunk before it takes anything from it.
//
// Entry points: nnmsini (interface entry), its open, send and status operations,
// nnms_encode and nnms_decode (the value coder).
#include <algorithm>
#include <cstring>
#include <new>

#include "jorvane_internal.h"

// A conversation state: one per opened conversation (responder) or per requester.
struct nnms_state {
    nnms_state *next = nullptr;
    snnl_manager_vector *vector = nullptr;
    nnms_value *values = nullptr;
    uint32_t position = 0;
    const nnms_handler *handlers = nullptr;
    uint32_t error = 0;
    int32_t message = 0;
    uint32_t total = 0;
    uint32_t second = 0;
    uint32_t inputs = 0;
    uint32_t offset = 0;
    uint32_t id = 0;
    uint16_t flags = 0;
    std::vector<nnms_value> received;  // a responder's decoded request
};

namespace {

enum : uint16_t {
    SF_CONTINUATION = 0x1,
    SF_REQUESTER = 0x2,
    SF_FAILED = 0x8,
    SF_REPLIED = 0x80,
};

constexpr uint8_t SIGN_TAG = 0x20;

void put32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The tag and magnitude of a number of a kind with a sign rule.
void signed_number(uint32_t type, uint32_t kind, uintptr_t raw, uint8_t *tag, uint32_t *magnitude) {
    *tag = static_cast<uint8_t>(kind);
    if (kind == NNMS_SHORT || kind == NNMS_SHORT2) {
        auto v = static_cast<int16_t>(raw);
        *magnitude = static_cast<uint16_t>(v);
        if ((type & NNMS_SIGNED) && v < 0 && v != INT16_MIN) {
            *tag |= SIGN_TAG;
            *magnitude = static_cast<uint32_t>(-v);
        }
        return;
    }
    auto v = static_cast<int32_t>(raw);
    *magnitude = static_cast<uint32_t>(v);
    if ((type & NNMS_SIGNED) && v < 0 && v != INT32_MIN) {
        *tag |= SIGN_TAG;
        *magnitude = static_cast<uint32_t>(-static_cast<int64_t>(v));
    }
}

int32_t wire_size(const nnms_value &v, bool nested, size_t *size) {
    switch (v.type & 0xF) {
    case NNMS_BYTE: *size += 2; return 0;
    case NNMS_SHORT:
    case NNMS_SHORT2: *size += 3; return 0;
    case NNMS_LONG:
    case NNMS_STATUS: *size += 5; return 0;
    case NNMS_STRING:
        if (v.length > 255) return NNMS_TOO_LONG;
        *size += 2 + v.length;
        return 0;
    case NNMS_TEXT:
    case NNMS_RAW: *size += 5 + v.length; return 0;
    case NNMS_VECTOR: {
        if (nested) return NNMS_BAD_KIND;
        *size += 6;
        auto *elements = reinterpret_cast<const nnms_value *>(v.value);
        for (uint32_t i = 0; i < v.length; ++i)
            if (int32_t r = wire_size(elements[i], true, size)) return r;
        return 0;
    }
    default: return NNMS_BAD_KIND;
    }
}

uint32_t encode_value(const nnms_value &v, std::vector<uint8_t> &out) {
    uint32_t kind = v.type & 0xF;
    uint8_t tag = static_cast<uint8_t>(kind);
    uint32_t magnitude = 0;
    switch (kind) {
    case NNMS_BYTE:
        out.push_back(tag);
        out.push_back(static_cast<uint8_t>(v.value));
        return 1;
    case NNMS_SHORT:
    case NNMS_SHORT2:
        signed_number(v.type, kind, v.value, &tag, &magnitude);
        out.insert(out.end(), {tag, uint8_t(magnitude >> 8), uint8_t(magnitude)});
        return 1;
    case NNMS_LONG:
    case NNMS_STATUS:
        signed_number(v.type, kind, v.value, &tag, &magnitude);
        out.insert(out.end(), {tag, uint8_t(magnitude >> 24), uint8_t(magnitude >> 16), uint8_t(magnitude >> 8),
                               uint8_t(magnitude)});
        return 1;
    case NNMS_STRING: {
        out.push_back(tag);
        out.push_back(static_cast<uint8_t>(v.length));
        auto *p = reinterpret_cast<const uint8_t *>(v.value);
        if (v.length) out.insert(out.end(), p, p + v.length);
        return 1;
    }
    case NNMS_TEXT:
    case NNMS_RAW: {
        out.push_back(tag);
        size_t at = out.size();
        out.resize(at + 4);
        put32(out, at, v.length);
        auto *p = reinterpret_cast<const uint8_t *>(v.value);
        if (v.length) out.insert(out.end(), p, p + v.length);
        return 1;
    }
    default: {  // nested vector
        auto *elements = reinterpret_cast<const nnms_value *>(v.value);
        out.push_back(tag);
        out.push_back(static_cast<uint8_t>(v.length ? elements[0].type & 0xF : 0));
        size_t at = out.size();
        out.resize(at + 4);
        put32(out, at, v.length);
        uint32_t n = 1;
        for (uint32_t i = 0; i < v.length; ++i) n += encode_value(elements[i], out);
        return n;
    }
    }
}

}  // namespace

int32_t nnms_encode(const nnms_header &header, const nnms_value *values, uint32_t count, uint8_t **out_bytes,
                    size_t *out_size) {
    size_t size = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (int32_t r = wire_size(values[i], false, &size)) return r;
    std::vector<uint8_t> out(NNMS_HEADER_SIZE);
    out.reserve(NNMS_HEADER_SIZE + size);
    uint32_t encoded = 0;
    for (uint32_t i = 0; i < count; ++i) encoded += encode_value(values[i], out);
    out[0] = 7;
    put32(out, 1, 27);
    put32(out, 5, static_cast<uint32_t>(header.message));
    put32(out, 9, static_cast<uint32_t>(out.size()));
    put32(out, 13, static_cast<uint32_t>(size));
    put32(out, 17, header.request_count);
    put32(out, 21, header.second_count);
    put32(out, 25, encoded);
    out[29] = header.continues;
    out[30] = header.last;
    out[31] = header.error;
    auto *bytes = static_cast<uint8_t *>(std::malloc(out.size()));
    if (!bytes) return NNMS_NO_MEMORY;
    std::memcpy(bytes, out.data(), out.size());
    *out_bytes = bytes;
    *out_size = out.size();
    return 0;
}

int32_t nnms_decode(const uint8_t *chunk, size_t size, nnms_header *h, std::vector<nnms_item> *items) {
    items->clear();
    if (size < NNMS_HEADER_SIZE || chunk[0] != 7 || get32(chunk + 1) != 27) return NNMS_PROTOCOL;
    h->message = static_cast<int32_t>(get32(chunk + 5));
    h->chunk_length = get32(chunk + 9);
    h->total_length = get32(chunk + 13);
    h->request_count = get32(chunk + 17);
    h->second_count = get32(chunk + 21);
    h->chunk_values = get32(chunk + 25);
    h->continues = chunk[29];
    h->last = chunk[30];
    h->error = chunk[31];
    if (h->chunk_length != size || h->continues > 1 || h->last > 1 || h->error > 1) return NNMS_PROTOCOL;
    // Every value takes at least two bytes: a count beyond that cannot be true.
    if (h->chunk_values > (size - NNMS_HEADER_SIZE) / 2) return NNMS_PROTOCOL;
    size_t at = NNMS_HEADER_SIZE;
    uint32_t nested_left = 0;
    while (at < size) {
        nnms_item item;
        uint8_t tag = chunk[at++];
        item.kind = tag & ~SIGN_TAG;
        item.negative = (tag & SIGN_TAG) != 0;
        size_t left = size - at;
        switch (item.kind) {
        case NNMS_BYTE:
            if (item.negative || left < 1) return NNMS_PROTOCOL;
            item.number = chunk[at];
            at += 1;
            break;
        case NNMS_SHORT:
        case NNMS_SHORT2:
            if (left < 2) return NNMS_PROTOCOL;
            item.number = (chunk[at] << 8) | chunk[at + 1];
            at += 2;
            break;
        case NNMS_LONG:
        case NNMS_STATUS:
            if (left < 4) return NNMS_PROTOCOL;
            item.number = get32(chunk + at);
            at += 4;
            break;
        case NNMS_STRING:
            if (item.negative || left < 1 || left - 1 < chunk[at]) return NNMS_PROTOCOL;
            item.length = chunk[at];
            item.bytes = chunk + at + 1;
            at += 1 + item.length;
            break;
        case NNMS_TEXT:
        case NNMS_RAW:
            if (item.negative || left < 4 || left - 4 < get32(chunk + at)) return NNMS_PROTOCOL;
            item.length = get32(chunk + at);
            item.bytes = chunk + at + 4;
            at += 4 + item.length;
            break;
        case NNMS_VECTOR:
            if (item.negative || nested_left || left < 5) return NNMS_PROTOCOL;
            item.element_kind = chunk[at];
            item.length = get32(chunk + at + 1);
            if (item.length > (left - 5) / 2) return NNMS_PROTOCOL;
            item.first_element = static_cast<uint32_t>(items->size() + 1);
            at += 5;
            break;
        default:
            return NNMS_PROTOCOL;
        }
        if (item.negative) item.number = -item.number;
        if (nested_left) --nested_left;
        bool opens = item.kind == NNMS_VECTOR;
        uint32_t elements = item.length;
        items->push_back(item);
        if (opens) nested_left = elements;
    }
    if (nested_left || items->size() != h->chunk_values) return NNMS_PROTOCOL;
    return 0;
}

// ---- conversations ----

namespace {

int32_t receiver(void *block, const snnl_identity *sender, int32_t, const void *data, uint32_t length, void *argument);

snnl_heap *heap_of_state(const nnms_state *s) { return snnl_heap_of(s->vector); }

void fail(nnms_state *s, uint32_t code) {
    s->flags |= SF_FAILED;
    if (!s->error) s->error = code;
}

// Hands one chunk to the process manager as a reply of the state's process.
int32_t deliver(nnms_state *s, const nnms_header &h, const nnms_value *values, uint32_t count, bool want_answer) {
    uint8_t *bytes = nullptr;
    size_t size = 0;
    if (int32_t r = nnms_encode(h, values, count, &bytes, &size)) {
        fail(s, static_cast<uint32_t>(r));
        return r;
    }
    snnl_process *self = snnl_process_of(s->vector);
    int32_t r = snnlpmsnd(self, nullptr, 0, 0, bytes, static_cast<uint32_t>(size), want_answer ? &receiver : nullptr,
                          reinterpret_cast<void *>(uintptr_t(s->offset)));
    std::free(bytes);
    if (r != 0 && !(s->flags & SF_FAILED)) fail(s, NNMS_NOT_DELIVERED);
    return r;
}

void send_error(nnms_state *s, uint32_t code) {
    nnms_header h;
    h.last = 1;
    h.error = 1;
    nnms_value status{code, 0, NNMS_STATUS};
    deliver(s, h, &status, 1, false);
}

// Copies a decoded value into a slot, with its bytes in a new block of the receiving heap.
int32_t fill_slot(nnms_state *s, nnms_value *slot, const nnms_item &item, const std::vector<nnms_item> &items) {
    snnl_heap *heap = heap_of_state(s);
    auto copy = [&](const uint8_t *bytes, uint32_t length, uintptr_t *out) -> bool {
        auto *block = static_cast<uint8_t *>(snnslmall(heap, length + 1));
        if (!block) return false;
        if (length) std::memcpy(block, bytes, length);
        block[length] = 0;
        *out = reinterpret_cast<uintptr_t>(block);
        return true;
    };
    uint32_t signed_bit = item.negative ? NNMS_SIGNED : (slot->type & NNMS_SIGNED);
    switch (item.kind) {
    case NNMS_STRING:
    case NNMS_TEXT:
    case NNMS_RAW:
        if (!copy(item.bytes, item.length, &slot->value)) return NNMS_NO_MEMORY;
        slot->length = item.length;
        slot->type = item.kind | (slot->type & NNMS_OUTPUT);
        return 0;
    case NNMS_VECTOR: {
        auto *elements = static_cast<nnms_value *>(snnslmall(heap, static_cast<uint32_t>(sizeof(nnms_value) * (item.length + 1))));
        if (!elements) return NNMS_NO_MEMORY;
        for (uint32_t i = 0; i < item.length; ++i) {
            const nnms_item &e = items[item.first_element + i];
            elements[i] = {};
            elements[i].type = e.kind;
            if (int32_t r = fill_slot(s, &elements[i], e, items)) return r;
        }
        slot->value = reinterpret_cast<uintptr_t>(elements);
        slot->length = item.length;
        slot->type = NNMS_VECTOR | (slot->type & NNMS_OUTPUT);
        return 0;
    }
    default:
        slot->value = static_cast<uintptr_t>(item.number);
        slot->length = 0;
        slot->type = item.kind | signed_bit | (slot->type & NNMS_OUTPUT);
        return 0;
    }
}

void free_slot(snnl_heap *heap, nnms_value *v) {
    uint32_t kind = v->type & 0xF;
    if ((kind == NNMS_STRING || kind == NNMS_TEXT || kind == NNMS_RAW) && v->value) {
        snnslmfre(heap, reinterpret_cast<void *>(v->value));
    } else if (kind == NNMS_VECTOR && v->value) {
        auto *elements = reinterpret_cast<nnms_value *>(v->value);
        for (uint32_t i = 0; i < v->length; ++i) free_slot(heap, &elements[i]);
        snnslmfre(heap, elements);
    }
    v->value = 0;
}

// Whether a requester's slot takes a decoded value.
bool slot_takes(const nnms_value &slot, const nnms_item &item) {
    uint32_t want = slot.type & 0xF;
    if (item.kind == NNMS_STATUS) return true;
    if (item.kind == NNMS_TEXT && want == NNMS_RAW) return true;
    if (item.kind != want) return false;
    bool numeric = want == NNMS_SHORT || want == NNMS_SHORT2 || want == NNMS_LONG;
    return !numeric || !item.negative || (slot.type & NNMS_SIGNED);
}

// The top-level values of a decoded list (a nested vector's elements are part of it).
std::vector<const nnms_item *> top_level(const std::vector<nnms_item> &items) {
    std::vector<const nnms_item *> out;
    for (size_t i = 0; i < items.size(); ++i) {
        out.push_back(&items[i]);
        if (items[i].kind == NNMS_VECTOR) i += items[i].length;
    }
    return out;
}

int32_t send_reply(nnms_state *s, uint32_t count, nnms_value *values) {
    if (count > s->second) {
        fail(s, NNMS_TOO_MANY);
        send_error(s, NNMS_TOO_MANY);
        return NNMS_TOO_MANY;
    }
    s->flags |= SF_REPLIED;
    nnms_header h;
    h.message = s->message;
    h.request_count = s->total;
    h.second_count = count;
    h.last = 1;
    deliver(s, h, values, count, false);
    return (s->flags & SF_FAILED) ? static_cast<int32_t>(s->error) : 0;
}

void requester_chunk(nnms_state *s, const nnms_header &h, const std::vector<nnms_item> &items) {
    if (h.error) {
        fail(s, items.size() == 1 && items[0].kind == NNMS_STATUS ? static_cast<uint32_t>(items[0].number)
                                                                 : uint32_t(NNMS_PROTOCOL));
        return;
    }
    if (bool(h.continues) != bool(s->flags & SF_CONTINUATION)) {
        fail(s, NNMS_PROTOCOL);
        return;
    }
    if (!h.continues) {
        if (h.message != s->message) return fail(s, NNMS_PROTOCOL);
        if (h.second_count > s->second) return fail(s, NNMS_TOO_MANY);
        s->position = s->inputs;
    }
    for (const nnms_item *item : top_level(items)) {
        if (s->position >= s->total) return fail(s, NNMS_TOO_MANY);
        nnms_value *slot = &s->values[s->position];
        if (!slot_takes(*slot, *item)) return fail(s, NNMS_PROTOCOL);
        if (int32_t r = fill_slot(s, slot, *item, items)) return fail(s, static_cast<uint32_t>(r));
        if (item->kind == NNMS_STATUS) fail(s, static_cast<uint32_t>(item->number));
        ++s->position;
    }
    if (!h.last) s->flags |= SF_CONTINUATION;
    else s->flags &= ~SF_CONTINUATION;
}

void responder_chunk(nnms_record *record, nnms_state *s, const nnms_header &h, const std::vector<nnms_item> &items) {
    if (h.error) {
        fail(s, items.size() == 1 ? static_cast<uint32_t>(items[0].number) : NNMS_PROTOCOL);
        return;
    }
    if (bool(h.continues) != bool(s->flags & SF_CONTINUATION)) {
        fail(s, NNMS_PROTOCOL);
        send_error(s, NNMS_PROTOCOL);
        return;
    }
    if (!h.continues) {
        if (h.second_count > h.request_count) {
            fail(s, NNMS_PROTOCOL);
            send_error(s, NNMS_PROTOCOL);
            return;
        }
        s->total = h.request_count;
        s->second = h.second_count;
        s->inputs = s->total - s->second;
        s->message = h.message;
        s->received.assign(s->total, nnms_value{});
        s->position = 0;
        s->flags &= ~(SF_REPLIED | SF_FAILED);
        s->error = 0;
    }
    snnl_heap *heap = heap_of_state(s);
    for (const nnms_item *item : top_level(items)) {
        if (s->position >= s->inputs || item->kind == NNMS_VECTOR) {
            fail(s, NNMS_PROTOCOL);
            break;
        }
        nnms_value *slot = &s->received[s->position++];
        if (int32_t r = fill_slot(s, slot, *item, items)) {
            fail(s, static_cast<uint32_t>(r));
            break;
        }
    }
    if (!(s->flags & SF_FAILED) && !h.last) {
        s->flags |= SF_CONTINUATION;
        return;
    }
    s->flags &= ~SF_CONTINUATION;
    if (s->flags & SF_FAILED) {
        send_error(s, s->error);
    } else {
        // Output slots keep the type the requester asked for, so a handler knows what to fill.
        // Negative numbers mark the table's own entries (its end, the completion entry); no
        // request reaches them.
        const nnms_handler *entry = s->handlers;
        while (entry && s->message >= 0 && entry->message != -1 && entry->message != s->message) ++entry;
        if (!entry || s->message < 0 || entry->message == -1) {
            send_error(s, NNMS_NO_HANDLER);
        } else {
            uint32_t count = s->total;
            nnms_state *outer = record->dispatching;
            record->dispatching = s;
            int32_t r = entry->handler(record, s->vector, 0, &count, s->received.data(), entry);
            record->dispatching = outer;
            if (r != 0) {
                send_error(s, static_cast<uint32_t>(r));
            } else if (s->second > 0 && !(s->flags & SF_REPLIED)) {
                uint32_t n = std::min(count, s->total) - std::min(std::min(count, s->total), s->inputs);
                send_reply(s, n, s->received.data() + s->inputs);
            }
        }
    }
    for (uint32_t i = 0; i < s->inputs && i < s->received.size(); ++i) free_slot(heap, &s->received[i]);
    s->received.clear();
}

int32_t receiver(void *block, const snnl_identity *sender, int32_t, const void *data, uint32_t length, void *argument) {
    auto offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
    auto *word = reinterpret_cast<nnms_state **>(static_cast<char *>(block) + offset);
    nnms_state *s = *word;
    nnms_header h;
    std::vector<nnms_item> items;
    int32_t decoded = nnms_decode(static_cast<const uint8_t *>(data), length, &h, &items);
    if (s && (s->flags & SF_REQUESTER)) {
        if (decoded != 0) fail(s, NNMS_PROTOCOL);
        else requester_chunk(s, h, items);
        return 0;
    }
    auto *record = static_cast<nnms_record *>(block);
    while (s && sender && s->id != sender->id) s = s->next;
    if (!s) return NNMS_NO_HANDLER;
    if (decoded != 0) {
        fail(s, NNMS_PROTOCOL);
        send_error(s, NNMS_PROTOCOL);
        return 0;
    }
    responder_chunk(record, s, h, items);
    return 0;
}

void unlink_state(nnms_record *record, nnms_state *s) {
    for (nnms_state **at = &record->chain; *at; at = &(*at)->next)
        if (*at == s) {
            *at = s->next;
            break;
        }
}

// The completion hook of an asynchronous conversation: its service has ended. The table's
// completion entry (message -2) gets the service's result as one status value; the
// conversation's state ends here. The service cannot be told of a missing entry any more, so
// that failure stays in the record's status.
int32_t completion_receiver(void *block, const snnl_identity *process, int32_t code, void *) {
    auto *record = static_cast<nnms_record *>(block);
    nnms_state *s = record->chain;
    while (s && (!process || s->id != process->id)) s = s->next;
    if (!s) return NNMS_NO_HANDLER;
    const nnms_handler *entry = s->handlers;
    while (entry->message != -1 && entry->message != -2) ++entry;
    int32_t r = 0;
    if (entry->message == -2) {
        nnms_value result{static_cast<uintptr_t>(static_cast<uint32_t>(code)), 0, NNMS_STATUS};
        uint32_t count = 1;
        r = entry->handler(record, s->vector, 0, &count, &result, entry);
    } else {
        fail(s, NNMS_NO_HANDLER);
        record->status = {NNMS_NO_HANDLER, 0, 0};
        r = NNMS_NO_HANDLER;
    }
    unlink_state(record, s);
    delete s;
    return r;
}

int32_t open_conversation(nnms_record *record, const char *service, int32_t argc, char **argv,
                          const nnms_handler *handlers, int32_t mode, int32_t asynchronous) {
    snnl_process *self = snnl_process_of(record->vector);
    if (!handlers || handlers->message == -1) {
        if (asynchronous)
            return snnlpmacl(self, service, mode, argc, argv, nullptr, nullptr, 0, nullptr)
                       ? 0
                       : static_cast<int32_t>(NNMS_CALL_FAILED);
        snnlpmcal(self, service, mode, argc, argv, nullptr, 0, nullptr);
        snnl_status st;
        return snnlpmgse(self, &st) ? static_cast<int32_t>(NNMS_CALL_FAILED) : 0;
    }
    // The conversation's state stays in the chain until its service ends: at the call's
    // return, or for an asynchronous one when the completion hook reports the end.
    auto *s = new (std::nothrow) nnms_state;
    if (!s) return NNMS_NO_MEMORY;
    s->id = ++record->last_id;
    s->vector = record->vector;
    s->handlers = handlers;
    s->next = record->chain;
    record->chain = s;
    if (asynchronous) {
        if (snnlpmacl(self, service, mode, argc, argv, &receiver, &completion_receiver, s->id, nullptr)) return 0;
        unlink_state(record, s);
        delete s;
        return NNMS_CALL_FAILED;
    }
    snnlpmcal(self, service, mode, argc, argv, &receiver, s->id, nullptr);
    snnl_status st;
    uint32_t failed = snnlpmgse(self, &st);
    unlink_state(record, s);
    delete s;
    return failed ? static_cast<int32_t>(NNMS_CALL_FAILED) : 0;
}

int32_t send_message(nnms_record *record, void *base, snnl_manager_vector *vector, int32_t message, uint32_t *count,
                     nnms_value *values, uint32_t offset) {
    auto *word = reinterpret_cast<nnms_state **>(static_cast<char *>(base) + offset);
    // A handler's own reply answers the request being dispatched.
    if (record && base == record && record->dispatching) return send_reply(record->dispatching, *count, values);
    nnms_state *s = *word;
    if (!s) {
        s = new (std::nothrow) nnms_state;
        if (!s) return NNMS_NO_STATE;
        s->flags = SF_REQUESTER;
        s->vector = vector;
        s->offset = offset;
        *word = s;
    }
    s->error = 0;
    s->flags &= ~(SF_CONTINUATION | SF_FAILED);
    s->values = values;
    int32_t result = 0;
    if (*count > 0) {
        uint32_t inputs = 0;
        while (inputs < *count && !(values[inputs].type & NNMS_OUTPUT)) ++inputs;
        s->total = *count;
        s->second = *count - inputs;
        s->inputs = inputs;
        s->message = message;
        nnms_header h;
        h.message = message;
        h.request_count = *count;
        h.second_count = s->second;
        h.last = 1;
        deliver(s, h, values, inputs, true);
        if (s->flags & SF_FAILED) result = static_cast<int32_t>(s->error);
    }
    *word = nullptr;
    delete s;
    return result;
}

uint32_t conversation_status(nnms_record *record, snnl_status *out) {
    *out = record->status;
    return out->code;
}

const void *const nnms_operations[3] = {
    reinterpret_cast<const void *>(&open_conversation),
    reinterpret_cast<const void *>(&send_message),
    reinterpret_cast<const void *>(&conversation_status),
};

}  // namespace

void nnms_free_outputs(snnl_manager_vector *vector, nnms_value *values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (values[i].type & NNMS_OUTPUT) free_slot(snnl_heap_of(vector), &values[i]);
}

int32_t nnmsini(snnl_manager_vector *vector, void *context_block, int32_t mode, int32_t, char **out_table) {
    auto *record = static_cast<nnms_record *>(context_block);
    if (!record) {
        record = static_cast<nnms_record *>(snnlcmall(snnl_context_manager_of(vector), sizeof(nnms_record)));
        if (!record) return 0;
        *record = nnms_record{};
        record->vector = vector;
    }
    if (mode != -1) return 0;
    *reinterpret_cast<void **>(out_table) = const_cast<void *>(static_cast<const void *>(nnms_operations));
    return 3;
}
