// Character values: storing into character slots (first-use allocation, declared maximum
// lengths, the empty text as NULL), concatenation, comparison, the SQLERRM text and the
// integer conversions, and the forms runtime's host-variable get and set calls.
//
// A slot's storage is one of three: the own area that follows the slot (a declared length
// gives it room for that many characters), storage from the session's slot heap that the
// first store takes, or, for a slot without a limit whose value outgrows that storage,
// new storage of the value's size.
#include "character_values.h"

#include "builtin_cells.h"
#include "core.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

enum : int32_t { EVC_CHECK_NO_TEXT = 52901 };

// The code version of the unit whose code runs: later units fix a slot's maximum length at
// its first value.
static uint32_t running_code_version(execution_record *er)
{
    return er->instance && er->instance->unit ? er->instance->unit->code_version : QRO_CODE_VERSION;
}

int32_t evcstu(execution_record *er, int16_t null_flag, uint16_t length, const uint8_t *characters, qaddr slot)
{
    bool null = null_flag != 0 || length == 0;
    if (null)
        length = 0;
    // The slot's two words through one region when it holds both, as it does but for a
    // damaged address, which the word-by-word reads then check.
    int32_t capacity;
    qaddr storage;
    const space_region &r = qrm_region_of(er, slot);
    const uint64_t offset = slot - (uint64_t{r.first} << QRM_OFFSET_BITS);
    if (offset + 8 <= r.length) {
        std::memcpy(&capacity, r.base + offset, 4);
        std::memcpy(&storage, r.base + offset + SLOT_STORAGE, 4);
    } else {
        capacity = qrm_get32(er, slot);
        storage = static_cast<qaddr>(qrm_get32(er, slot + SLOT_STORAGE));
    }
    bool first = capacity == -1;
    if (first) {
        capacity = 0;
        qrm_put32(er, slot, 0);
    } else if (capacity > 0 && capacity < length) {
        return QRO_VALUE_ERROR;
    }
    // A slot without a limit keeps what its first store allocated; a longer value gets new
    // storage instead of running past the end of that one. Without storage of its own, the
    // slot has no room to give.
    bool grow = !first && capacity == 0 && length > 0 &&
                (!storage || length > static_cast<uint16_t>(qrm_get16(er, storage + 2)));
    if (grow && !storage)
        return QRO_VALUE_ERROR;
    if (first || grow) {
        if (first)
            qrm_temporary_allocate(er, slot, length + 4u);
        else
            qrm_slot_allocate(er, slot, length + 4u);
        if (first && running_code_version(er) >= QRO_CODE_VERSION)
            qrm_put32(er, slot, length);
        storage = qrm_slot_storage(er, slot);
    } else if (!storage) {
        storage = slot + SLOT_OWN;
    }
    uint8_t *out = qrm_at(er, storage, length + 4u);
    int16_t indicator = static_cast<int16_t>(null ? -1 : 0);
    std::memcpy(out, &indicator, 2);
    std::memcpy(out + 2, &length, 2);
    if (characters && length)
        std::memcpy(out + 4, characters, length);
    else if (length)
        out[4] = 0;
    return 0;
}

int32_t evcsty(execution_record *er, const uint8_t *counted, qaddr slot, int16_t null_flag)
{
    if (counted) {
        uint16_t length;
        std::memcpy(&length, counted, sizeof length);
        return evcstu(er, null_flag, length, counted + 2, slot);
    }
    if (!null_flag)
        pppjmp(er->session, EVC_CHECK_NO_TEXT);
    return evcstu(er, 1, 0, nullptr, slot);
}

int32_t evc_concatenate(execution_record *er, qaddr left, qaddr right, qaddr slot)
{
    std::string text;
    // A NULL operand contributes nothing, so NULL || NULL stays NULL.
    for (qaddr operand : {left, right})
        if (auto t = qro_builtins::chars_at(er, operand))
            text.append(*t);
    if (text.size() > 0xFFFF)
        return QRO_VALUE_ERROR;  // no character value is that long
    return evcstu(er, 0, static_cast<uint16_t>(text.size()), reinterpret_cast<const uint8_t *>(text.data()), slot);
}

int32_t evc_compare(execution_record *er, qaddr left, qaddr right)
{
    auto l = qro_builtins::chars_at(er, left), r = qro_builtins::chars_at(er, right);
    if (qro_builtins::is_null(l) || qro_builtins::is_null(r))
        return 8;
    int order = core_bytes_compare(l->data(), l->size(), r->data(), r->size());
    return order < 0 ? 4 : order == 0 ? 2 : 1;
}

void evc_error_text(execution_record *er, qaddr slot, int32_t code, int32_t *status)
{
    char buffer[196];
    size_t length;
    // Read as unsigned, as the SQL codes are: SQLERRM(1), the code of every user-declared
    // exception, asks for the text of exception -1.
    if (static_cast<uint32_t>(code) >= 100001) {
        length = static_cast<size_t>(std::snprintf(buffer, sizeof buffer, "User-Defined Exception"));
    } else if (code != 0 && code == er->application_error) {
        length = static_cast<size_t>(std::snprintf(buffer, sizeof buffer, "ZQN-%05ld: %.*s", static_cast<long>(code),
                                                   static_cast<int>(er->application_length), er->application_message));
        length = std::min(length, sizeof buffer - 1);
    } else if (code == 0) {
        length = static_cast<size_t>(std::snprintf(buffer, sizeof buffer, "ZQN-0000: normal, successful completion"));
    } else {
        runtime_session *s = er->session;
        const system_operations_table *ops = s->globals->ops;
        uint32_t connection = host_entry(s, ops->current_connection)(s, s->host);
        auto *area = static_cast<uint8_t *>(host_entry(s, ops->status)(s, s->host, connection));
        std::memcpy(area + 4, &code, sizeof code);
        int32_t n = host_entry(s, ops->error_text)(s, s->host, connection, buffer, sizeof buffer) - 1;
        length = n < 0 ? 0 : static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
        if (length && buffer[length - 1] == '\n')
            --length;
    }
    *status = evcstu(er, 0, static_cast<uint16_t>(length), reinterpret_cast<const uint8_t *>(buffer), slot);
}

void evc_from_integer(execution_record *er, qaddr slot, int32_t value, int32_t *status)
{
    char buffer[16];
    int n = std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value));
    *status = evcstu(er, 0, static_cast<uint16_t>(n), reinterpret_cast<const uint8_t *>(buffer), slot);
}

int32_t evc_to_integer(execution_record *, const uint8_t *counted, int32_t *status)
{
    uint16_t length;
    std::memcpy(&length, counted, sizeof length);
    uint8_t number[numdate::EVN_VALUE_SIZE];
    size_t consumed = 0;
    const char *text = reinterpret_cast<const char *>(counted + 2);
    if (numdate::evn_from_text(text, length, number, &consumed) != 0 || consumed != length) {
        *status = QRO_VALUE_ERROR;
        return 0;
    }
    int conversion = 0;
    int32_t value = numdate::evnnb4(number, &conversion);
    *status = conversion ? QRO_VALUE_ERROR : 0;
    return value;
}

// ---- Host-variable calls

static bool word_is_null(int32_t word) { return (word & 0xFFFF) != 0; }

int32_t qro1in(execution_record *, const int32_t *block, int32_t index, int32_t *value)
{
    if (word_is_null(block[index]))
        return 1;
    *value = block[index + 1];
    return 0;
}

int32_t qro1bo(execution_record *, const int32_t *block, int32_t index, uint8_t *value)
{
    if (word_is_null(block[index]))
        return 1;
    std::memcpy(value, &block[index + 1], 1);
    return 0;
}

int32_t qro1da(execution_record *, const int32_t *block, int32_t index, const uint8_t **date)
{
    if (word_is_null(block[index]))
        return 1;
    *date = reinterpret_cast<const uint8_t *>(&block[index + 1]);
    return 0;
}

int32_t qro1vn(execution_record *er, const int32_t *block, int32_t index, const uint8_t **number)
{
    const uint8_t *n = qro_builtins::number_at(er, static_cast<qaddr>(block[index]));
    if (!n)
        return 1;
    *number = n;
    return 0;
}

int32_t qro1nu(execution_record *er, const int32_t *block, int32_t index, const uint8_t **bytes, int32_t *length)
{
    const uint8_t *n = qro_builtins::number_at(er, static_cast<qaddr>(block[index]));
    if (!n)
        return 1;
    *length = n[0];
    *bytes = n + 1;
    return 0;
}

int32_t qro1cl(execution_record *er, const int32_t *block, int32_t index, const uint8_t **characters, int32_t *length)
{
    auto t = qro_builtins::chars_at(er, static_cast<qaddr>(block[index]));
    if (qro_builtins::is_null(t))
        return 1;
    *length = static_cast<int32_t>(t->size());
    *characters = reinterpret_cast<const uint8_t *>(t->data());
    return 0;
}

int32_t qro4in(execution_record *, int32_t *block, int32_t index, int32_t value, uint8_t null_flag)
{
    block[index] = null_flag ? -1 : 0;
    block[index + 1] = value;
    return value;
}

int32_t qro4bo(execution_record *, int32_t *block, int32_t index, int32_t value, uint8_t null_flag)
{
    block[index] = null_flag ? -1 : 0;
    block[index + 1] = static_cast<int8_t>(value & 0xFF);
    return value;
}

int32_t qro4da(execution_record *, int32_t *block, int32_t index, const uint8_t *date, uint8_t null_flag)
{
    block[index] = null_flag ? -1 : 0;
    if (!null_flag && date)
        std::memcpy(&block[index + 1], date, numdate::EVD_DATE_SIZE);
    return 0;
}

// A slot of the host's block, mapped into machine memory for one store: its two words and,
// where the slot has one in use, its own area.
template <class F>
static int32_t with_host_slot(execution_record *er, int32_t *block, int32_t index, uint32_t own_area, F &&store)
{
    runtime_session *s = er->session;
    qaddr slot = qrm_map(s, &block[index], 8 + own_area, block, true);
    int32_t status = store(slot);
    qrm_unmap_owner(s, block);
    return status;
}

int32_t qro4vn(execution_record *er, int32_t *block, int32_t index, const uint8_t *number, uint8_t null_flag)
{
    uint32_t own = block[index] == -1 ? 0 : 2 + numdate::EVN_VALUE_SIZE;
    return with_host_slot(er, block, index, own, [&](qaddr slot) { return evnsto(er, number, slot, null_flag, 1); });
}

int32_t qro4nu(execution_record *er, int32_t *block, int32_t index, const uint8_t *bytes, int32_t length,
               uint8_t null_flag)
{
    uint32_t own = block[index] == -1 ? 0 : 2 + numdate::EVN_VALUE_SIZE;
    return with_host_slot(er, block, index, own,
                          [&](qaddr slot) { return evnstu(er, length, bytes, slot, null_flag, 1); });
}

int32_t qro4cl(execution_record *er, int32_t *block, int32_t index, const uint8_t *characters, int32_t length,
               uint8_t null_flag)
{
    if (length < 0 || length > 0xFFFF)
        return QRO_VALUE_ERROR;
    uint32_t own = block[index] > 0 ? 4u + static_cast<uint32_t>(block[index]) : 0;
    return with_host_slot(er, block, index, own, [&](qaddr slot) {
        return evcstu(er, null_flag, static_cast<uint16_t>(length), characters, slot);
    });
}
