// NUMBER and DATE calls under the runtime's names: the execution record first, slots as
// machine addresses. numdate does the arithmetic and the formats; what is left here is what
// needs the interpreter's records: slot storage on first store, the pending-error rule of
// the constraint fit, and storing results into number and character slots.
#include "runtime_internal.h"

#include "core.h"

#include <cstring>

int32_t evn_constraint_fit(execution_record *er, int32_t constraint, const uint8_t *value, bool *cut, bool *edge)
{
    *cut = *edge = false;
    if (er->pending)
        return 0;
    return numdate::evn_constraint_fit(constraint, value, cut, edge);
}

// The slot, and storage beside it (its own area or room of the frame it lies in), are read
// and written through the slot's region, found once; storage elsewhere, and a slot in a region
// that code may not write, the checked way. Unconstrained, a value in packed form is stored
// byte for byte.
int32_t evnsto(execution_record *er, const uint8_t *value, qaddr slot, uint8_t null_flag, uint8_t round)
{
    qaddr start;
    uint32_t length;
    bool writable;
    const uint8_t *region = qrm_region(er, slot, &start, &length, &writable);
    const uint64_t offset = slot - start;
    uint8_t *const words = writable && offset + SLOT_OWN <= length ? const_cast<uint8_t *>(region) + offset : nullptr;
    int32_t constraint;
    if (words)
        std::memcpy(&constraint, words, 4);
    else
        constraint = qrm_get32(er, slot);
    qaddr storage;
    if (constraint == -1) {
        if (words)
            std::memset(words, 0, 4);
        else
            qrm_put32(er, slot, 0);
        constraint = 0;
        storage = qrm_temporary_allocate(er, slot, NUMBER_STORAGE_SIZE);
    } else if (words) {
        std::memcpy(&storage, words + SLOT_STORAGE, 4);
        if (!storage)
            storage = slot + SLOT_OWN;
    } else {
        storage = qrm_slot_storage(er, slot);
    }
    const uint64_t storage_offset = static_cast<uint32_t>(storage - start);
    uint8_t *const beside = words && storage_offset + 3 + 21 <= length ? const_cast<uint8_t *>(region) + storage_offset
                                                                      : nullptr;
    if (null_flag) {
        if (beside)
            beside[0] = beside[1] = 0xFF;
        else
            qrm_put16(er, storage, -1);
        return 0;
    }
    if (value == (beside ? beside + 2 : qrm_read(er, storage + 2, 1)))
        return 0;
    if (constraint == 0 && numdate::packed_form(value)) {
        uint8_t *out = beside ? beside : qrm_at(er, storage, 3u + value[0]);
        out[0] = out[1] = 0;
        // The value may lie in memory that overlaps its new storage (a storage word set to
        // a place inside another value).
        std::memmove(out + 2, value, 1u + value[0]);
        return 0;
    }
    if (er->pending && constraint != 0)
        return numdate::EVN_VALUE_ERROR;
    numdate::evn_storage result;
    int status = numdate::evnsto(value, constraint, &result, false, round != 0);
    if (status)
        return status;
    uint8_t *out = beside ? beside : qrm_at(er, storage, 3u + result.value[0]);
    std::memcpy(out, &result.indicator, 2);
    std::memcpy(out + 2, result.value, 1u + result.value[0]);
    return 0;
}

int32_t evnstu(execution_record *er, int32_t count, const uint8_t *bytes, qaddr slot, int16_t null_flag,
               uint8_t round)
{
    uint8_t value[numdate::EVN_VALUE_SIZE] = {1, 0x80};
    if (!null_flag) {
        if (count < 1 || count > 21)
            return numdate::EVN_VALUE_ERROR;
        value[0] = static_cast<uint8_t>(count);
        std::memcpy(value + 1, bytes, static_cast<size_t>(count));
    }
    return evnsto(er, value, slot, null_flag != 0, round);
}

int32_t evnnb4(execution_record *, const uint8_t *value, int32_t *status)
{
    int s = 0;
    int32_t v = numdate::evnnb4(value, &s);
    *status = s;
    return v;
}

void evnneg(execution_record *, uint8_t *value) { numdate::evnneg(value); }

int32_t evn_truncated(execution_record *, const uint8_t *value) { return numdate::evn_to_integer_truncated(value); }

void evn_from_integer(execution_record *, const void *source, int32_t width, uint8_t *out, uint8_t *out_length)
{
    numdate::evn_from_integer(source, width, out, out_length);
}

void evn_text_to_number(execution_record *er, qaddr slot, const uint8_t *counted, int32_t *status)
{
    uint16_t length;
    std::memcpy(&length, counted, 2);
    const char *text = reinterpret_cast<const char *>(counted + 2);
    uint8_t value[numdate::EVN_VALUE_SIZE];
    size_t consumed = 0;
    if (numdate::evn_from_text(text, length, value, &consumed) != 0 || consumed != length) {
        *status = numdate::EVN_VALUE_ERROR;
        return;
    }
    *status = evnsto(er, value, slot, 0, 1);
}

void evn_fraction(execution_record *, uint8_t *out, const uint8_t *value) { numdate::evn_fraction(value, out); }

int32_t evn_scale(execution_record *, const uint8_t *value) { return numdate::evn_scale(value); }

int32_t evn_sign(const uint8_t *bytes, int32_t length)
{
    return core_number_sign(bytes, static_cast<size_t>(length));
}

int32_t evn_sqrt(const uint8_t *bytes, int32_t length, uint8_t *out)
{
    size_t out_length = 0;
    int status = core_number_sqrt(bytes, static_cast<size_t>(length), out + 1, &out_length);
    out[0] = static_cast<uint8_t>(out_length);
    return status;
}

int32_t evdtxt(execution_record *er, const uint8_t *date, qaddr slot, const uint8_t *mask, int32_t *error)
{
    char work[152];
    const char *mask_text = nullptr;
    if (mask) {
        uint16_t length;
        std::memcpy(&length, mask, 2);
        if (length > sizeof work - 1)
            length = sizeof work - 1;
        std::memcpy(work, mask + 2, length);
        work[length] = '\0';
        mask_text = work;
    }
    char out[146];
    int failure = 0;
    int length = numdate::evdtoc(out, sizeof out, date, mask_text, *er->date_language, &failure);
    if (failure) {
        *error = failure;
        return 0;
    }
    *error = evcstu(er, 0, static_cast<uint16_t>(length), reinterpret_cast<const uint8_t *>(out), slot);
    return length;
}

void evdmbn(execution_record *er, qaddr slot, const uint8_t *date1, const uint8_t *date2, int32_t *error)
{
    uint8_t months[numdate::EVN_VALUE_SIZE];
    numdate::evdmbw(months, date1, date2);
    *error = evnsto(er, months, slot, 0, 1);
}
