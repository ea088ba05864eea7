// Interface-call arguments: the argument block that the engine hands a built-in package's
// interface function (one to three words per parameter by type and mode, a record's fields
// after the others), the accessors that read and write one argument, the argument set with
// which a host builds a block, and the interface-function directory.
//
// Entry points: depbi*/depbo* (BINARY_INTEGER, BOOLEAN), depda* (DATE), depnu* (NUMBER),
// depch* (CHAR), depas* (argument sets), depcd* (directory).
//
// Value blocks: NUMBER {16-bit indicator, 8-bit length, bytes}, CHAR {16-bit indicator,
// 16-bit length, characters}. The blocks this file makes carry their capacity in a word just
// before the indicator, so that no write ever runs past a block, whatever its length field
// says at the time.
#include "model_internal.h"
#include "numdate.h"
#include "sulvane.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int16_t null_indicator = -1;
constexpr uint32_t number_default = 22;

uint8_t *new_block(ca_context *c, uint32_t capacity, uint32_t header)
{
    auto *raw = static_cast<uint8_t *>(dep_alloc(c, 4 + header + capacity + 1));
    if (!raw)
        return nullptr;
    std::memcpy(raw, &capacity, 4);
    return raw + 4;
}

uint32_t block_capacity(const uint8_t *block)
{
    uint32_t capacity;
    std::memcpy(&capacity, block - 4, 4);
    return capacity;
}

void free_block(ca_context *c, uint8_t *block)
{
    if (block)
        dep_free(c, block - 4);
}

int16_t get16(const uint8_t *p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void put16(uint8_t *p, uint32_t v)
{
    auto w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}

uint8_t *block_at(dep_argword *words, uint32_t index, int32_t mode) { return dep_value_block(words, index, mode); }

// The first word of an OUT or IN OUT CHAR or NUMBER that depcrload took from a run carries
// this bit beside its maximum length: its block is the run's, read-only here, and a value is
// assigned to it through the runtime, by its slot in the run's vector.
constexpr dep_argword run_slot = 0x80000000u;

bool from_run(const dep_argword *words, uint32_t index, int32_t mode)
{
    return mode != DEP_MODE_IN && (words[index] & run_slot) != 0;
}

// After an assignment through the runtime: the target's block as it now is, or the error
// of the call that could not be reached. A value too long for the target becomes the call's
// VALUE_ERROR, as the runtime's own stores raise it.
uint32_t assigned(ca_context *c, execution_record *call, dep_argword *words, uint32_t index, int32_t number,
                  int32_t status)
{
    const uint32_t missing = number ? DEPNU_ERR_NO_BLOCK : DEPCH_ERR_NO_BLOCK;
    if (status == QRO_VALUE_ERROR) {
        peisex(peigpc(call), call, QRO_VALUE_ERROR);
        return 0;
    }
    const uint8_t *block = status == 0 ? peiavs(call, index, number) : nullptr;
    if (!block) {
        caxer0push(c, missing);
        return missing;
    }
    words[index + 1] = reinterpret_cast<dep_argword>(block);
    return 0;
}

// ---- BINARY_INTEGER and BOOLEAN (alike)

uint32_t scalar_get(dep_argword *w, uint32_t i, depbi_request *r)
{
    const bool is_null = static_cast<int16_t>(w[i] & 0xFFFF) != 0;
    if (r->mask & 0x1)
        r->null_flag = is_null;
    if ((r->mask & 0x2) && !is_null)
        r->value = static_cast<int32_t>(static_cast<uint32_t>(w[i + 1]));
    if (r->mask & 0x4)
        r->words = 2;
    return 0;
}

uint32_t scalar_set(dep_argword *w, uint32_t i, depbi_request *r)
{
    if (r->mask & 0x1)
        w[i] = r->null_flag ? 0xFFFFu : 0u;
    if (r->mask & 0x2) {
        w[i] = 0;
        w[i + 1] = static_cast<uint32_t>(r->value);
    }
    return 0;
}

} // namespace


uint32_t depbiget(ca_context *, dep_argword *w, uint32_t i, int32_t, depbi_request *r) { return scalar_get(w, i, r); }
uint32_t depbiset(ca_context *, dep_argword *w, uint32_t i, int32_t, depbi_request *r) { return scalar_set(w, i, r); }
uint32_t depboget(ca_context *, dep_argword *w, uint32_t i, int32_t, depbi_request *r) { return scalar_get(w, i, r); }
uint32_t depboset(ca_context *, dep_argword *w, uint32_t i, int32_t, depbi_request *r) { return scalar_set(w, i, r); }

// ---- DATE: indicator word, then the 7 bytes in words 1 and 2 (4 and 3 of them).

uint32_t depdaget(ca_context *c, dep_argword *w, uint32_t i, int32_t mode, depda_request *r)
{
    if (mode < 0 || mode > 2) {
        caxer0push(c, DEPNU_ERR_NO_BLOCK);
        return DEPNU_ERR_NO_BLOCK;
    }
    const bool is_null = static_cast<int16_t>(w[i] & 0xFFFF) != 0;
    if (r->mask & 0x1)
        r->null_flag = is_null;
    if (r->mask & 0x2) {
        if (is_null && !(r->mask & 0x4)) {
            r->date = nullptr;
        } else if (!is_null) {
            if (!(r->mask & 0x4) && !(r->date = static_cast<uint8_t *>(dep_alloc(c, 7))))
                return caxercode(c);
            auto a = static_cast<uint32_t>(w[i + 1]), b = static_cast<uint32_t>(w[i + 2]);
            std::memcpy(r->date, &a, 4);
            std::memcpy(r->date + 4, &b, 3);
        }
    }
    if (r->mask & 0x8)
        r->words = 3;
    return 0;
}

uint32_t depdaset(ca_context *, dep_argword *w, uint32_t i, int32_t, depda_request *r)
{
    if (r->mask & 0x1)
        w[i] = r->null_flag ? 0xFFFFu : 0u;
    if (r->mask & 0x2) {
        if (!r->date) {
            w[i] = 0xFFFFu;
            return 0;
        }
        uint32_t a = 0, b = 0;
        std::memcpy(&a, r->date, 4);
        std::memcpy(&b, r->date + 4, 3);
        w[i] = 0;
        w[i + 1] = a;
        w[i + 2] = b;
    }
    return 0;
}

// ---- NUMBER

uint32_t depnuget(ca_context *c, dep_argword *w, uint32_t i, int32_t mode, depnu_request *r)
{
    uint8_t *block = mode >= 0 && mode <= 2 ? block_at(w, i, mode) : nullptr;
    if (!block) {
        caxer0push(c, DEPNU_ERR_NO_BLOCK);
        return DEPNU_ERR_NO_BLOCK;
    }
    const bool is_null = get16(block) == null_indicator;
    const uint32_t length = is_null ? 0 : block[2];
    const uint8_t *bytes = block + 3;
    if (r->mask & 0x1)
        r->null_flag = is_null;
    if (r->mask & 0x2) {
        const bool bare = (r->mask & 0x20) != 0;
        if (r->mask & 0x4) {
            if (length > r->length) {
                caxer0push(c, DEPNU_ERR_SHORT);
                return DEPNU_ERR_SHORT;
            }
            if (bare) {
                std::memcpy(r->value, bytes, length);
            } else {
                r->value[0] = static_cast<uint8_t>(length);
                std::memcpy(r->value + 1, bytes, length);
            }
        } else if (is_null) {
            r->value = nullptr;
        } else {
            r->value = static_cast<uint8_t *>(dep_alloc(c, length + 1));
            if (!r->value)
                return caxercode(c);
            if (bare) {
                std::memcpy(r->value, bytes, length);
            } else {
                r->value[0] = static_cast<uint8_t>(length);
                std::memcpy(r->value + 1, bytes, length);
            }
        }
        r->length = length;
    } else if (r->mask & 0x4) {
        r->length = length;
    }
    if (r->mask & 0x8) {
        if (mode == DEP_MODE_IN) {
            caxer0push(c, DEPNU_ERR_IN_SIZE);
            return DEPNU_ERR_IN_SIZE;
        }
        r->maximum = static_cast<uint32_t>(w[i] & 0xFFFF);
    }
    if (r->mask & 0x10)
        r->words = mode == DEP_MODE_IN ? 1 : 2;
    return 0;
}

uint32_t depnu_no_block(ca_context *c)
{
    caxer0push(c, DEPNU_ERR_NO_BLOCK);
    return DEPNU_ERR_NO_BLOCK;
}

uint32_t depch_no_block(ca_context *c)
{
    caxer0push(c, DEPCH_ERR_NO_BLOCK);
    return DEPCH_ERR_NO_BLOCK;
}

uint32_t depnuset(ca_context *c, dep_argword *w, uint32_t i, int32_t mode, depnu_request *r)
{
    if (!(r->mask & 0x3))
        return 0;
    if (from_run(w, i, mode)) {
        if (!(r->mask & 0x40) || !r->frame) {
            caxer0push(c, DEPNU_ERR_NO_STORE_FLAG);
            return DEPNU_ERR_NO_STORE_FLAG;
        }
        auto *call = static_cast<execution_record *>(r->frame);
        const uint8_t *counted = nullptr;
        uint8_t value[22];
        const bool null = ((r->mask & 0x1) && r->null_flag) || !(r->mask & 0x2) || !r->value;
        if (!null) {
            const bool bare = (r->mask & 0x20) != 0;
            uint32_t length = (r->mask & (0x4 | 0x20)) ? r->length : r->value[0];
            if (length > 21) {
                caxer0push(c, DEPNU_ERR_TOO_LONG);
                return DEPNU_ERR_TOO_LONG;
            }
            value[0] = static_cast<uint8_t>(length);
            std::memcpy(value + 1, bare ? r->value : r->value + 1, length);
            counted = length ? value : nullptr;
        }
        return assigned(c, call, w, i, 1, peiatn(call, i, counted));
    }
    if (mode == DEP_MODE_OUT || (mode == DEP_MODE_IN_OUT && (r->mask & 0x40))) {
        if (!(r->mask & 0x40)) {
            caxer0push(c, DEPNU_ERR_NO_STORE_FLAG);
            return DEPNU_ERR_NO_STORE_FLAG;
        }
        // The engine's store into a frame belongs to the interface-call frames of the
        // runtime, which do not take a host's store yet.
        caxer0push(c, DEPNU_ERR_STORE);
        return DEPNU_ERR_STORE;
    }
    uint8_t *block = mode >= 0 && mode <= 2 ? block_at(w, i, mode) : nullptr;
    if (!block) {
        caxer0push(c, DEPNU_ERR_NO_BLOCK);
        return DEPNU_ERR_NO_BLOCK;
    }
    if (r->mask & 0x1) {
        put16(block, r->null_flag ? 0xFFFF : 0);
        block[2] = 0;
        return 0;
    }
    if (!r->value) {
        put16(block, 0xFFFF);
        block[2] = 0;
        return 0;
    }
    const bool bare = (r->mask & 0x20) != 0;
    uint32_t length = (r->mask & (0x4 | 0x20)) ? r->length : r->value[0];
    const uint8_t *bytes = bare ? r->value : r->value + 1;
    if (length > block_capacity(block)) {
        caxer0push(c, DEPNU_ERR_TOO_LONG);
        return DEPNU_ERR_TOO_LONG;
    }
    put16(block, 0);
    block[2] = static_cast<uint8_t>(length);
    std::memcpy(block + 3, bytes, length);
    return 0;
}

uint32_t depnudestroy(ca_context *c, dep_argword *w, uint32_t i, int32_t mode)
{
    if (mode < 0 || mode > 2)
        return 0;
    free_block(c, block_at(w, i, mode));
    (mode == DEP_MODE_IN ? w[i] : w[i + 1]) = 0;
    return 0;
}

// ---- CHAR

uint32_t depchget(ca_context *c, dep_argword *w, uint32_t i, int32_t mode, depch_request *r)
{
    uint8_t *block = mode >= 0 && mode <= 2 ? block_at(w, i, mode) : nullptr;
    if (!block) {
        caxer0push(c, DEPCH_ERR_NO_BLOCK);
        return DEPCH_ERR_NO_BLOCK;
    }
    uint32_t length = static_cast<uint16_t>(get16(block + 2));
    // A CHAR of length 0 is null, whatever its indicator says.
    const bool is_null = static_cast<uint16_t>(get16(block)) == 0xFFFF || length == 0;
    if (is_null)
        length = 0;
    const bool counted = (r->mask & 0x40) != 0;
    const uint8_t *from = counted ? block + 2 : block + 4;
    const uint32_t n = counted ? length + 2 : length;
    if (r->mask & 0x1)
        r->null_flag = is_null;
    if (r->mask & 0x2) {
        if (r->mask & 0x4) {
            uint32_t take = is_null ? 0 : (n < r->length ? n : r->length);
            std::memcpy(r->text, from, take);
            r->text[take] = '\0';
            r->length = take;
        } else if (is_null) {
            r->text = nullptr;
            r->length = 0;
        } else {
            r->text = static_cast<char *>(dep_alloc(c, n + 1));
            if (!r->text)
                return caxercode(c);
            std::memcpy(r->text, from, n);
            r->length = n;
        }
    } else if (r->mask & 0x4) {
        r->length = n;
    }
    if (r->mask & 0x8) {
        if (mode == DEP_MODE_IN) {
            caxer0push(c, DEPCH_ERR_IN_SIZE);
            return DEPCH_ERR_IN_SIZE;
        }
        r->maximum = static_cast<uint32_t>(w[i] & 0xFFFF);
    }
    if (r->mask & 0x10)
        r->words = mode == DEP_MODE_IN ? 1 : 2;
    return 0;
}

uint32_t depchset(ca_context *c, dep_argword *w, uint32_t i, int32_t mode, depch_request *r)
{
    if (!(r->mask & 0x3))
        return 0;
    void *frame = (r->mask & 0x20) ? r->frame : nullptr;
    if (from_run(w, i, mode)) {
        if (!frame) {
            caxer0push(c, DEPCH_ERR_NO_FRAME);
            return DEPCH_ERR_NO_FRAME;
        }
        auto *call = static_cast<execution_record *>(frame);
        const bool null = ((r->mask & 0x1) && r->null_flag) || !(r->mask & 0x2) || !r->text;
        uint32_t length = null ? 0 : (r->mask & 0x4) ? r->length : static_cast<uint32_t>(std::strlen(r->text));
        return assigned(c, call, w, i, 0,
                        peiats(call, i, null, length, reinterpret_cast<const uint8_t *>(null ? nullptr : r->text)));
    }
    if (mode == DEP_MODE_OUT || (mode == DEP_MODE_IN_OUT && frame)) {
        if (!frame) {
            caxer0push(c, DEPCH_ERR_NO_FRAME);
            return DEPCH_ERR_NO_FRAME;
        }
        // As for NUMBER: the engine's store joins with the runtime's interface-call frames.
        caxer0push(c, DEPCH_ERR_NO_FRAME);
        return DEPCH_ERR_NO_FRAME;
    }
    uint8_t *block = mode >= 0 && mode <= 2 ? block_at(w, i, mode) : nullptr;
    if (!block) {
        caxer0push(c, DEPCH_ERR_NO_BLOCK);
        return DEPCH_ERR_NO_BLOCK;
    }
    if ((r->mask & 0x1) || !r->text) {
        put16(block, (r->mask & 0x1) && !r->null_flag ? 0 : 0xFFFF);
        put16(block + 2, 0);
        return 0;
    }
    uint32_t length = (r->mask & 0x4) ? r->length : static_cast<uint32_t>(std::strlen(r->text));
    if (length > block_capacity(block) || length > 0xFFFF) {
        caxer0push(c, DEPCH_ERR_TOO_LONG);
        return DEPCH_ERR_TOO_LONG;
    }
    put16(block, 0);
    put16(block + 2, length);
    std::memcpy(block + 4, r->text, length);
    return 0;
}

uint32_t depchdestroy(ca_context *c, dep_argword *w, uint32_t i, int32_t mode)
{
    return depnudestroy(c, w, i, mode);
}

// ---- Argument sets

dep_argset *depascreate(ca_context *c, depas_request *r)
{
    auto *s = static_cast<dep_argset *>(dep_alloc(c, sizeof(dep_argset)));
    if (!s)
        return nullptr;
    if (r && (r->mask & 0x20) && r->word_capacity > 0) {
        s->words = static_cast<dep_argword *>(dep_alloc(c, sizeof(dep_argword) * static_cast<size_t>(r->word_capacity)));
        s->word_capacity = r->word_capacity;
    }
    if (r && (r->mask & 0x2) && r->slot_capacity > 0) {
        s->slots = static_cast<dep_arg_slot *>(dep_alloc(c, sizeof(dep_arg_slot) * static_cast<size_t>(r->slot_capacity)));
        s->slot_capacity = r->slot_capacity;
    }
    if ((r && (r->mask & 0x20) && r->word_capacity > 0 && !s->words) ||
        (r && (r->mask & 0x2) && r->slot_capacity > 0 && !s->slots)) {
        depasdestroy(c, s);
        return nullptr;
    }
    return s;
}

uint32_t depasget(ca_context *, dep_argset *s, depas_request *r)
{
    if (r->mask & 0x1)
        r->slot_count = s->slot_count;
    if (r->mask & 0x2)
        r->slot_capacity = s->slot_capacity;
    if (r->mask & 0x4)
        r->slots = s->slots;
    if (r->mask & 0x8)
        r->words = s->words;
    if (r->mask & 0x10)
        r->words_used = s->words_used;
    if (r->mask & 0x20)
        r->word_capacity = s->word_capacity;
    return 0;
}

dep_arg_slot *depasreserve(ca_context *c, dep_argset *s, int32_t n)
{
    if (n < 0)
        return nullptr;
    if (!s->words || s->words_used + n > s->word_capacity) {
        int32_t capacity = s->words ? s->words_used + n + 10 : n + 10;
        auto *grown = static_cast<dep_argword *>(
            c->reallocate(c, s->words, sizeof(dep_argword) * static_cast<size_t>(capacity)));
        if (!grown)
            return nullptr;
        std::memset(grown + s->words_used, 0, sizeof(dep_argword) * static_cast<size_t>(capacity - s->words_used));
        s->words = grown;
        s->word_capacity = capacity;
    }
    if (s->slot_count == s->slot_capacity) {
        int32_t capacity = s->slot_capacity + 6;
        auto *grown = static_cast<dep_arg_slot *>(
            c->reallocate(c, s->slots, sizeof(dep_arg_slot) * static_cast<size_t>(capacity)));
        if (!grown)
            return nullptr;
        s->slots = grown;
        s->slot_capacity = capacity;
    }
    // Slots name their words by index, so they follow the buffer when it moves.
    dep_arg_slot *slot = &s->slots[s->slot_count++];
    *slot = {static_cast<uint32_t>(s->words_used), 0, 0, 0, 0};
    s->words_used += n;
    return slot;
}

dep_argword *depasblock(dep_argset *s) { return s->words; }

uint32_t depasdestroy(ca_context *c, dep_argset *s)
{
    if (!s)
        return 0;
    for (int32_t k = 0; k < s->slot_count; ++k) {
        const dep_arg_slot &slot = s->slots[k];
        if (slot.engine_owned)
            continue;
        if (slot.type == DEP_ARG_NUMBER || slot.type == DEP_ARG_CHAR)
            depnudestroy(c, s->words, slot.index, slot.mode);
    }
    dep_free(c, s->slots);
    dep_free(c, s->words);
    dep_free(c, s);
    return caxernerrors(c) ? caxercode(c) : 0;
}

namespace {

dep_arg_slot *make_slot(ca_context *c, dep_argset *s, int32_t words, int32_t type, int32_t mode)
{
    dep_arg_slot *slot = depasreserve(c, s, words);
    if (slot) {
        slot->type = type;
        slot->mode = mode;
    }
    return slot;
}

// Makes the value block of a NUMBER or CHAR slot: word 0 the block for IN, else word 0 the
// size and word 1 the block.
bool attach_block(ca_context *c, dep_argset *s, dep_arg_slot *slot, uint32_t size, uint32_t header)
{
    uint8_t *block = new_block(c, size, header);
    if (!block)
        return false;
    dep_argword *w = s->words + slot->index;
    if (slot->mode == DEP_MODE_IN) {
        w[0] = reinterpret_cast<uintptr_t>(block);
    } else {
        w[0] = size;
        w[1] = reinterpret_cast<uintptr_t>(block);
    }
    return true;
}

} // namespace

dep_arg_slot *depbicreate(ca_context *c, dep_argset *s, int32_t mode, depbi_request *r)
{
    dep_arg_slot *slot = make_slot(c, s, 2, DEP_ARG_BINARY_INTEGER, mode);
    if (slot && r)
        depbiset(c, s->words, slot->index, mode, r);
    return slot;
}

dep_arg_slot *depbocreate(ca_context *c, dep_argset *s, int32_t mode, depbi_request *r)
{
    dep_arg_slot *slot = make_slot(c, s, 2, DEP_ARG_BOOLEAN, mode);
    if (slot && r)
        depboset(c, s->words, slot->index, mode, r);
    return slot;
}

dep_arg_slot *depdacreate(ca_context *c, dep_argset *s, int32_t mode, depda_request *r)
{
    dep_arg_slot *slot = make_slot(c, s, 3, DEP_ARG_DATE, mode);
    if (slot) {
        s->words[slot->index] = 0xFFFFu;
        if (r)
            depdaset(c, s->words, slot->index, mode, r);
    }
    return slot;
}

dep_arg_slot *depnucreate(ca_context *c, dep_argset *s, int32_t mode, depnu_request *r)
{
    uint32_t size = number_default;
    if (r && (r->mask & 0x8))
        size = r->maximum;
    else if (r && (r->mask & (0x4 | 0x20)))
        size = r->length;
    else if (r && (r->mask & 0x2) && r->value)
        size = r->value[0];
    size = size > 255 ? 255 : size;
    dep_arg_slot *slot = make_slot(c, s, mode == DEP_MODE_IN ? 1 : 2, DEP_ARG_NUMBER, mode);
    if (!slot || !attach_block(c, s, slot, size, 3))
        return nullptr;
    uint8_t *block = block_at(s->words, slot->index, mode);
    put16(block, 0xFFFF);
    if (mode == DEP_MODE_IN)
        block[2] = static_cast<uint8_t>(size);
    if (r && (r->mask & 0x3) && mode != DEP_MODE_OUT) {
        depnu_request set = *r;
        set.mask &= ~0x40u;
        if (depnuset(c, s->words, slot->index, mode == DEP_MODE_IN_OUT ? DEP_MODE_IN_OUT : DEP_MODE_IN, &set))
            return nullptr;
    }
    return slot;
}

dep_arg_slot *depchcreate(ca_context *c, dep_argset *s, int32_t mode, depch_request *r)
{
    uint32_t size = 0;
    if (r && (r->mask & 0x8))
        size = r->maximum;
    else if (r && (r->mask & 0x4))
        size = r->length;
    else if (r && (r->mask & 0x2) && r->text)
        size = static_cast<uint32_t>(std::strlen(r->text));
    size = size > 0xFFFF ? 0xFFFF : size;
    dep_arg_slot *slot = make_slot(c, s, mode == DEP_MODE_IN ? 1 : 2, DEP_ARG_CHAR, mode);
    if (!slot || !attach_block(c, s, slot, size, 4))
        return nullptr;
    uint8_t *block = block_at(s->words, slot->index, mode);
    put16(block, 0xFFFF);
    if (mode == DEP_MODE_IN)
        put16(block + 2, size);
    if (r && (r->mask & 0x3) && mode != DEP_MODE_OUT) {
        depch_request set = *r;
        set.mask &= ~0x20u;
        if (depchset(c, s->words, slot->index, mode, &set))
            return nullptr;
    }
    return slot;
}

// ---- Call services

uint32_t depcrget(void *frame, depcr_request *r)
{
    runtime_session *s = peigpc(static_cast<execution_record *>(frame));
    dep_session_context *cx = dep_cx(s);
    if (r->mask & 0x1)
        r->session = s;
    if (r->mask & 0x2)
        r->context = cx ? cx->context : nullptr;
    if (r->mask & 0x4)
        r->execution = cx ? cx->current_execution : nullptr;
    return 0;
}

uint32_t depcrraise(void *frame, int32_t exception)
{
    auto *record = static_cast<execution_record *>(frame);
    peisex(peigpc(record), record, exception);
    return 0;
}

namespace {

// Words of one parameter in the run's vector, or 0 for a form the runtime does not pass.
uint32_t run_words(const depcr_param &p)
{
    switch (p.type) {
    case DEP_ARG_BINARY_INTEGER:
    case DEP_ARG_BOOLEAN:
        return 2;
    case DEP_ARG_DATE:
        return 3;
    case DEP_ARG_NUMBER:
    case DEP_ARG_CHAR:
        return p.mode == DEP_MODE_IN ? 1 : 2;
    default:
        return 0;
    }
}

uint32_t missing_block(ca_context *c, const depcr_param &p)
{
    const uint32_t code = p.type == DEP_ARG_NUMBER ? DEPNU_ERR_NO_BLOCK : DEPCH_ERR_NO_BLOCK;
    caxer0push(c, code);
    return code;
}

bool trailing_record(const depcr_param *params, int32_t count, int32_t p)
{
    return params[p].type == DEP_ARG_RECORD && params[p].mode == DEP_MODE_IN && p == count - 1;
}

// The words of the vector for `params` before a record that ends them: the total in `total`,
// or a parameter without words.
const depcr_param *vector_words(const depcr_param *params, int32_t count, uint32_t *total)
{
    *total = 0;
    for (int32_t p = 0; p < count; ++p) {
        if (trailing_record(params, count, p))
            break;
        const uint32_t n = run_words(params[p]);
        if (!n)
            return &params[p];
        *total += n;
    }
    return nullptr;
}

// A record argument: the run passes a copy of the record's component slots, one after
// another, each led by its capacity (CHAR) or precision << 16 | scale (NUMBER) and the address
// of its storage, 0 for the storage that follows these two words inside the slot. A CHAR slot
// holds that storage for its capacity, a NUMBER slot for 21 bytes. Each field goes into
// `words` in the field layout.
uint32_t load_record(execution_record *record, ca_context *c, uint32_t address, const depcr_param &p,
                     dep_argword *words, uint32_t capacity)
{
    uint32_t at = 0;
    for (int32_t f = 0; f < p.field_count; ++f) {
        const depcr_param &field = p.fields[f];
        const bool number = field.type == DEP_ARG_NUMBER;
        uint32_t head[2];
        if ((!number && field.type != DEP_ARG_CHAR) || peiarg(record, address, 2, head) != 0)
            return missing_block(c, field);
        const uint8_t *block = peiavb(record, head[1] ? head[1] : address + 8, number);
        if (!block)
            return missing_block(c, field);
        int16_t indicator;
        std::memcpy(&indicator, block, 2);
        const bool null = indicator != 0;
        const uint32_t size = number ? 0 : head[0] & 0xFFFF;
        const uint32_t n = number ? deprnsize(head[0] >> 16) : 3 + (size + 3) / 4;
        if (at + n > capacity) {
            caxer0push(c, DEPCH_ERR_TOO_LONG);
            return DEPCH_ERR_TOO_LONG;
        }
        uint32_t status;
        if (number) {
            deprn_request r{};
            r.mask = 0x02 | 0x40 | 0x80;
            r.precision = head[0] >> 16;
            r.scale = head[0] & 0xFFFF;
            r.bytes = null ? nullptr : const_cast<uint8_t *>(block + 2);
            status = deprnset(c, words, at, &r);
        } else {
            deprc_request r{};
            r.mask = 0x02 | 0x04 | 0x08;
            r.declared_size = size;
            r.text = null ? nullptr : reinterpret_cast<char *>(const_cast<uint8_t *>(block + 4));
            uint16_t length = 0;
            if (!null)
                std::memcpy(&length, block + 2, 2);
            r.length = length;
            status = deprcset(c, words, at, &r);
        }
        if (status)
            return status;
        at += n;
        address += number ? 4 * 9 : (8 + size + 4 + 3) & ~3u;
    }
    return 0;
}

} // namespace

uint32_t depcrload(void *frame, uint32_t arguments, const depcr_param *params, int32_t count, dep_argword *words,
                   uint32_t capacity)
{
    auto *record = static_cast<execution_record *>(frame);
    // The session's context is looked up only where it is needed: this runs on every call.
    const auto c = [record] { return dep_cx(peigpc(record))->context; };
    uint32_t total = 0;
    if (const depcr_param *refused = vector_words(params, count, &total))
        return missing_block(c(), *refused);
    if (total > capacity) {
        caxer0push(c(), DEPCH_ERR_TOO_LONG);
        return DEPCH_ERR_TOO_LONG;
    }
    // A built-in's few words are read onto the stack: this runs on every interface call, and
    // an allocation there cost as much as the rest of the load.
    uint32_t near[64];
    std::vector<uint32_t> far;
    uint32_t *cells = near;
    if (total > sizeof near / sizeof near[0]) {
        far.resize(total);
        cells = far.data();
    }
    if (peiarg(record, arguments, total, cells) != 0)
        return missing_block(c(), params[0]);
    uint32_t index = 0;
    for (int32_t p = 0; p < count; ++p) {
        const uint32_t n = run_words(params[p]);
        // One to three words: copied one by one, as a loop the compiler widens costs more
        // than these copies on every call.
        if (n > 0)
            words[index] = cells[index];
        if (n > 1)
            words[index + 1] = cells[index + 1];
        if (n > 2)
            words[index + 2] = cells[index + 2];
        const bool number = params[p].type == DEP_ARG_NUMBER;
        if (number || params[p].type == DEP_ARG_CHAR) {
            const bool in = params[p].mode == DEP_MODE_IN;
            const uint8_t *block = in ? peiavb(record, static_cast<uint32_t>(words[index]), number)
                                      : peiavs(record, index, number);
            if (!block)
                return missing_block(c(), params[p]);
            if (!in) {
                // The maximum length: a number's bytes, or the target's declared length (none
                // for a result, whose storage the runtime makes as long as the value).
                const auto capacity = static_cast<int32_t>(cells[index]);
                const uint32_t maximum = number ? 21u : capacity > 0 && capacity < 0xFFFF ? static_cast<uint32_t>(capacity) : 0xFFFFu;
                words[index] = run_slot | maximum;
            }
            words[index + (in ? 0 : 1)] = reinterpret_cast<dep_argword>(block);
        }
        index += n;
    }
    if (count > 0 && trailing_record(params, count, count - 1))
        return load_record(record, c(), arguments + 4 * total, params[count - 1], words + total, capacity - total);
    return 0;
}

uint32_t depcrstore(void *frame, uint32_t arguments, const depcr_param *params, int32_t count,
                    const dep_argword *words)
{
    auto *record = static_cast<execution_record *>(frame);
    // The session's context is looked up only for an error: this runs after every call.
    const auto context = [record] { return dep_cx(peigpc(record))->context; };
    uint32_t total = 0;
    if (const depcr_param *refused = vector_words(params, count, &total))
        return missing_block(context(), *refused);
    uint32_t index = 0;
    for (int32_t p = 0; p < count && !trailing_record(params, count, p); ++p) {
        const uint32_t n = run_words(params[p]);
        // CHAR and NUMBER values were assigned through the runtime when they were set.
        const bool assigned_already = params[p].type == DEP_ARG_NUMBER || params[p].type == DEP_ARG_CHAR;
        if (params[p].mode != DEP_MODE_IN && !assigned_already) {
            uint32_t cells[3] = {static_cast<uint32_t>(words[index]), static_cast<uint32_t>(words[index + 1]),
                                 n > 2 ? static_cast<uint32_t>(words[index + 2]) : 0u};
            if (peiapt(record, arguments + 4 * index, n, cells) != 0)
                return missing_block(context(), params[p]);
        }
        index += n;
    }
    return 0;
}

uint32_t depcrnum2char(ca_context *, void *, const uint8_t *number, char *buffer, int32_t width)
{
    const int32_t field = width < 0 ? -width : width;
    std::memset(buffer, 0, static_cast<size_t>(field) + 1);
    numdate::evnnuc(number, buffer, width);
    std::string text(buffer);
    text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
    size_t point = text.find('.');
    if (point != std::string::npos) {
        size_t exponent = text.find_first_of("Ee", point);
        size_t end = exponent == std::string::npos ? text.size() : exponent;
        size_t keep = end;
        while (keep > point + 1 && text[keep - 1] == '0')
            --keep;
        text.erase(keep, end - keep);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

// ---- The interface-function directory

struct dep_directory {
    struct header {
        int32_t count;
        const void *table;
    } *packages[128];
};

dep_directory *depcdcreate(ca_context *c)
{
    return static_cast<dep_directory *>(dep_alloc(c, sizeof(dep_directory)));
}

uint32_t depcdregister(ca_context *c, dep_directory *d, int32_t package, const void *table, int32_t count)
{
    if (package < 0 || package >= 128) {
        caxer0push(c, DEPCD_ERR_PACKAGE);
        return DEPCD_ERR_PACKAGE;
    }
    if (count > 510) {
        caxer0push(c, DEPCD_ERR_COUNT);
        return DEPCD_ERR_COUNT;
    }
    auto *&h = d->packages[package];
    if (!h && !(h = static_cast<dep_directory::header *>(dep_alloc(c, sizeof(dep_directory::header)))))
        return caxercode(c);
    h->count = count;
    h->table = table;
    return 0;
}

// Rows hold a real function pointer, so a row is as wide as the record, not the 8 bytes of a
// 32-bit process.
const depcd_row *depcdfind(void *, dep_directory *d, uint32_t function)
{
    uint32_t package = (function & 0xFFFF) >> 9, index = function & 0x1FF;
    if (package >= 128)
        return nullptr;
    const dep_directory::header *h = d->packages[package];
    if (!h || index >= static_cast<uint32_t>(h->count))
        return nullptr;
    return static_cast<const depcd_row *>(h->table) + index;
}

uint32_t depcddestroy(ca_context *c, dep_directory *d)
{
    for (auto *h : d->packages)
        dep_free(c, h);
    dep_free(c, d);
    return 0;
}

// ---- Handing an argument set to a run

namespace {

// An OUT number or character value starts every run null, as when its slot was made: a set
// handed to the same context again still holds what the last run left there.
void null_out_block(dep_argset *s, const dep_arg_slot &slot)
{
    uint8_t *block = block_at(s->words, slot.index, slot.mode);
    put16(block, 0xFFFF);
    if (slot.type == DEP_ARG_NUMBER)
        block[2] = 0;
    else
        put16(block + 2, 0);
}

bool value_block(const dep_arg_slot &slot) { return slot.type == DEP_ARG_NUMBER || slot.type == DEP_ARG_CHAR; }

uint32_t slot_words(const dep_arg_slot &slot) { return slot.type == DEP_ARG_DATE ? 3 : 2; }

} // namespace

uint32_t dep_as_refused(ca_context *c)
{
    caxer0push(c, DEPXC_ERR_INIT);
    return DEPXC_ERR_INIT;
}

uint32_t dep_as_hand_over_all(ca_context *c, dep_execution *e)
{
    dep_argset *s = e->arguments;
    if (!s || s->words_used == 0)
        return 0;
    execution_record *er = e->runtime_state;
    if (e->call_vector && e->call_words == s->words_used) {
        // Slots are only ever added, so an unchanged count of words is an unchanged layout:
        // the blocks are where they were and only the word slots' values are new.
        for (int32_t k = 0; k < s->slot_count; ++k) {
            const dep_arg_slot &slot = s->slots[k];
            if (value_block(slot)) {
                if (slot.mode == DEP_MODE_OUT)
                    null_out_block(s, slot);
                continue;
            }
            if (slot.mode == DEP_MODE_OUT)
                s->words[slot.index] = 0xFFFFu;
            for (uint32_t j = 0; j < slot_words(slot); ++j)
                e->call_vector[slot.index + j] = static_cast<uint32_t>(s->words[slot.index + j]);
        }
        return peisav(er, e->call_address) ? dep_as_refused(c) : 0;
    }
    dep_as_release(c, e);
    auto *vector = static_cast<uint32_t *>(dep_alloc(c, sizeof(uint32_t) * static_cast<size_t>(s->words_used)));
    if (!vector)
        return caxercode(c);
    std::memset(vector, 0, sizeof(uint32_t) * static_cast<size_t>(s->words_used));
    e->call_vector = vector;
    e->call_words = s->words_used;
    e->call_layout = 0;
    dep_argword *w = s->words;
    for (int32_t k = 0; k < s->slot_count; ++k) {
        const dep_arg_slot &slot = s->slots[k];
        const uint32_t i = slot.index;
        if (!value_block(slot)) {
            e->call_layout |= slot.mode == DEP_MODE_IN ? DEP_CALL_WORD_SLOTS : DEP_CALL_WORD_SLOTS | DEP_CALL_WORDS_BACK;
            if (slot.mode == DEP_MODE_OUT)
                w[i] = 0xFFFFu;
            for (uint32_t j = 0; j < slot_words(slot); ++j)
                vector[i + j] = static_cast<uint32_t>(w[i + j]);
            continue;
        }
        if (slot.mode == DEP_MODE_OUT)
            null_out_block(s, slot);
        // A value block: its header and the room its maximum (an IN value: its own length) gives.
        uint8_t *block = block_at(w, i, slot.mode);
        const bool number = slot.type == DEP_ARG_NUMBER;
        const uint32_t room = slot.mode == DEP_MODE_IN ? (number ? block[2] : static_cast<uint16_t>(get16(block + 2)))
                                                       : static_cast<uint32_t>(w[i]);
        const uint32_t address = peiamp(er, block, (number ? 3u : 4u) + room);
        if (!address)
            return dep_as_refused(c);
        if (slot.mode == DEP_MODE_IN) {
            vector[i] = address;
        } else {
            // A number target is unconstrained; a character target holds its maximum length.
            vector[i] = number ? 0u : room;
            vector[i + 1] = address;
        }
    }
    const uint32_t address = peiamp(er, vector, sizeof(uint32_t) * static_cast<uint32_t>(s->words_used));
    if (!address || peisav(er, address))
        return dep_as_refused(c);
    e->call_address = address;
    // Only a set mapped whole is known to hold nothing but its result.
    if (s->slot_count == 1 && value_block(s->slots[0]) && s->slots[0].mode == DEP_MODE_OUT)
        e->call_layout |= DEP_CALL_RESULT_ONLY;
    return 0;
}

void dep_as_take_back_words(dep_execution *e)
{
    dep_argset *s = e->arguments;
    if (s && s->words_used == e->call_words)
        for (int32_t k = 0; k < s->slot_count; ++k) {
            const dep_arg_slot &slot = s->slots[k];
            if (slot.mode == DEP_MODE_IN || value_block(slot))
                continue;
            for (uint32_t j = 0; j < slot_words(slot); ++j)
                s->words[slot.index + j] = e->call_vector[slot.index + j];
        }
}

void dep_as_release(ca_context *c, dep_execution *e)
{
    if (!e->call_vector)
        return;
    peiaum(e->runtime_state);
    dep_free(c, e->call_vector);
    e->call_vector = nullptr;
    e->call_words = 0;
    e->call_address = 0;
    e->call_layout = 0;
}
