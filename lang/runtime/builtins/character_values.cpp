// Character values: storing into character slots (first-use allocation, declared maximum
// lengths, the empty text as NULL), concatenation, comparison, the SQLERRM text and the
// integer conversions, and the forms runtime's host-variable get and set calls.
//
// A slot's storage is one of three: the own area that follows the slot (a declared length
// gives it room for that many characters), an owned object allocated by the first store
// (owner: the own area, which then holds the owner record with the slot's mark heap), or,
// for a slot without a limit whose value outgrows that object, a larger owned object that
// replaces it.
#include "character_values.h"

#include "core.h"
#include "numdate.h"
#include "quarro_engine.h"
#include "runtime_internal.h"

#include <cstdio>
#include <cstring>

enum : int32_t { EVC_VALUE_ERROR = 6502, EVC_CHECK_NO_TEXT = 52901 };

static uint8_t *own_area(char_slot *slot) { return reinterpret_cast<uint8_t *>(slot) + sizeof(char_slot); }

char_storage *evc_slot_storage(char_slot *slot)
{
    return slot->storage ? slot->storage : reinterpret_cast<char_storage *>(own_area(slot));
}

int32_t evcstu(execution_record *er, int16_t null_flag, uint16_t length, const uint8_t *characters,
               char_slot *slot)
{
    runtime_session *s = qro_session_of(er);
    bool null = null_flag != 0 || length == 0;
    if (null)
        length = 0;
    bool first = slot->capacity == -1;
    if (first)
        slot->capacity = 0;
    else if (slot->capacity > 0 && slot->capacity < length)
        return EVC_VALUE_ERROR;
    // A slot without a limit keeps what its first store allocated; a longer value gets a
    // larger object instead of running past the end of that one.
    bool grow = !first && slot->capacity == 0 && length > 0 &&
                (!slot->storage || length > slot->storage->length);
    if (grow && !slot->storage)
        return EVC_VALUE_ERROR;  // no owned storage and no room of its own
    if (first || grow) {
        auto *owner = reinterpret_cast<hep_mark *>(own_area(slot));
        auto *storage = static_cast<char_storage *>(hepnew(s, owner->heap, length + 4u, 4, owner));
        if (grow)
            hepfre(s, owner->heap, slot->storage);
        slot->storage = storage;
        if (first && qro_code_version_of(er) >= QRO_CODE_VERSION)
            slot->capacity = length;
    }
    char_storage *out = evc_slot_storage(slot);
    out->indicator = static_cast<int16_t>(null ? -1 : 0);
    out->length = length;
    if (characters)
        std::memcpy(out->text, characters, length);
    else if (length)
        out->text[0] = 0;
    return 0;
}

int32_t evcsty(execution_record *er, const uint8_t *counted, char_slot *slot, int16_t null_flag)
{
    if (counted) {
        uint16_t length;
        std::memcpy(&length, counted, sizeof length);
        return evcstu(er, null_flag, length, counted + 2, slot);
    }
    if (!null_flag)
        pppjmp(qro_session_of(er), EVC_CHECK_NO_TEXT);
    return evcstu(er, 1, 0, nullptr, slot);
}

static bool is_null(const char_storage *c) { return !c || c->indicator != 0 || c->length == 0; }

int32_t evc_concatenate(execution_record *er, const evc_concat_operands *operands, mark_heap *heap)
{
    runtime_session *s = qro_session_of(er);
    uint32_t left = is_null(operands->left) ? 0 : operands->left->length;
    uint32_t right = is_null(operands->right) ? 0 : operands->right->length;
    // The sum can pass what a 16-bit length holds; such a text cannot be stored.
    if (left + right > 0xFFFF)
        return EVC_VALUE_ERROR;
    hep_mark *mark = hepmar(s, heap);
    auto *text = static_cast<uint8_t *>(hepgro(s, heap, left + right + 1));
    if (left)
        std::memcpy(text, operands->left->text, left);
    if (right)
        std::memcpy(text + left, operands->right->text, right);
    int32_t status = evcstu(er, 0, static_cast<uint16_t>(left + right), text, operands->destination);
    heprel(s, heap, mark);
    return status;
}

int32_t evc_compare(execution_record *, const char_storage *left, const char_storage *right)
{
    if (is_null(left) || is_null(right))
        return 8;
    int order = core_bytes_compare(left->text, left->length, right->text, right->length);
    return order < 0 ? 4 : order == 0 ? 2 : 1;
}

void evc_error_text(execution_record *er, char_slot *destination, int32_t code, int32_t *status)
{
    char buffer[196];
    size_t length;
    if (code >= 100001) {
        length = static_cast<size_t>(std::snprintf(buffer, sizeof buffer, "User-Defined Exception"));
    } else if (code == 0) {
        length = static_cast<size_t>(std::snprintf(buffer, sizeof buffer, "ZQN-0000: normal, successful completion"));
    } else {
        runtime_session *s = qro_session_of(er);
        const system_operations_table *ops = s->globals->ops;
        uint32_t connection = ops->current_connection(s, s->host);
        auto *area = static_cast<uint8_t *>(ops->status(s, s->host, connection));
        std::memcpy(area + 4, &code, sizeof code);
        int32_t n = ops->error_text(s, s->host, connection, buffer, sizeof buffer) - 1;
        length = n < 0 ? 0 : static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
        if (length && buffer[length - 1] == '\n')
            --length;
    }
    *status = evcstu(er, 0, static_cast<uint16_t>(length), reinterpret_cast<const uint8_t *>(buffer), destination);
}

void evc_integer_text(execution_record *er, char_slot *destination, int32_t value, int32_t *status)
{
    char buffer[16];
    int n = std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value));
    *status = evcstu(er, 0, static_cast<uint16_t>(n), reinterpret_cast<const uint8_t *>(buffer), destination);
}

int32_t evc_text_integer(execution_record *, const uint8_t *counted, int32_t *status)
{
    uint16_t length;
    std::memcpy(&length, counted, sizeof length);
    uint8_t number[numdate::EVN_VALUE_SIZE];
    size_t consumed = 0;
    const char *text = reinterpret_cast<const char *>(counted + 2);
    if (numdate::evn_from_text(text, length, number, &consumed) != 0 || consumed != length) {
        *status = EVC_VALUE_ERROR;
        return 0;
    }
    int conversion = 0;
    int32_t value = numdate::evnnb4(number, &conversion);
    *status = conversion ? EVC_VALUE_ERROR : 0;
    return value;
}

// ---- Host-variable calls

static bool word_is_null(intptr_t word) { return (word & 0xFFFF) != 0; }

int32_t qro1in(void *, const intptr_t *block, int32_t index, int32_t *value)
{
    if (word_is_null(block[index]))
        return 1;
    *value = static_cast<int32_t>(block[index + 1]);
    return 0;
}

int32_t qro1bo(void *, const intptr_t *block, int32_t index, uint8_t *value)
{
    if (word_is_null(block[index]))
        return 1;
    *value = static_cast<uint8_t>(block[index + 1] & 0xFF);
    return 0;
}

int32_t qro1da(void *, const intptr_t *block, int32_t index, const uint8_t **date)
{
    if (word_is_null(block[index]))
        return 1;
    *date = reinterpret_cast<const uint8_t *>(&block[index + 1]);
    return 0;
}

static const numdate::evn_storage *number_in(const intptr_t *block, int32_t index)
{
    auto *n = reinterpret_cast<const numdate::evn_storage *>(block[index]);
    return n && n->indicator == 0 ? n : nullptr;
}

int32_t qro1vn(void *, const intptr_t *block, int32_t index, const uint8_t **number)
{
    const numdate::evn_storage *n = number_in(block, index);
    if (!n)
        return 1;
    *number = n->value;
    return 0;
}

int32_t qro1nu(void *, const intptr_t *block, int32_t index, const uint8_t **bytes, int32_t *length)
{
    const numdate::evn_storage *n = number_in(block, index);
    if (!n)
        return 1;
    *length = n->value[0];
    *bytes = n->value + 1;
    return 0;
}

int32_t qro1cl(void *, const intptr_t *block, int32_t index, const uint8_t **characters, int32_t *length)
{
    auto *c = reinterpret_cast<const char_storage *>(block[index]);
    if (is_null(c))
        return 1;
    *length = c->length;
    *characters = c->text;
    return 0;
}

int32_t qro4in(void *, intptr_t *block, int32_t index, int32_t value, uint8_t null_flag)
{
    block[index] = null_flag ? -1 : 0;
    block[index + 1] = value;
    return value;
}

int32_t qro4bo(void *, intptr_t *block, int32_t index, int32_t value, uint8_t null_flag)
{
    block[index] = null_flag ? -1 : 0;
    block[index + 1] = static_cast<int8_t>(value & 0xFF);
    return value;
}

int32_t qro4da(void *, intptr_t *block, int32_t index, const uint8_t *date, uint8_t null_flag)
{
    block[index] = null_flag ? -1 : 0;
    if (!null_flag && date)
        std::memcpy(&block[index + 1], date, numdate::EVD_DATE_SIZE);
    return 0;
}

int32_t qro4cl(execution_record *er, intptr_t *block, int32_t index, const uint8_t *characters, int32_t length,
               uint8_t null_flag)
{
    if (length < 0 || length > 0xFFFF)
        return EVC_VALUE_ERROR;
    return evcstu(er, null_flag, static_cast<uint16_t>(length), characters,
                  reinterpret_cast<char_slot *>(&block[index]));
}
