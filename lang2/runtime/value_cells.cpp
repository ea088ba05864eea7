// The built-in call interface's value cells: readers and writers of the cells a built-in
// handler gets and returns (results reserved on the temporary stack), the readers of an index
// table's entry type signature, element access by key, and scratch buffers for handlers.
// Cells and variables are addresses in the machine's memory; out-addresses are host pointers.
#include "mcode.h"

#include "core.h"

#include <cstring>

namespace {

// Moves values between host variables and cells in the machine's memory, and gives handlers keyed
// access to index tables. A cell starts with a 16-bit indicator; numbers, characters and pointers
// follow it with a 16-bit length and their bytes from offset 4, integers also sit at 4, and dates
// at 2. The readers return the indicator, while new result cells come from reserve_into, which
// puts their address into the caller's slot. Character results are reserved by pisocb and
// completed by pisocl. Type questions are answered from the signature the variable points to.
enum { SIGNATURE_MAGIC = 0x6f0ee685u, RECORD_TYPE = 250 };

// A cell that cannot be addressed gives -1, the same value pegtei writes to mark an element null,
// so the readers report a bad address as a null value.
int16_t indicator_of(pei_context *ictx, uint32_t cell)
{
    const uint8_t *p = pmc_at(ictx, cell, 2);
    int16_t v = -1;
    if (p)
        std::memcpy(&v, p, 2);
    return v;
}

// The fallback is what an unreadable address yields. Callers choose it so that it fails their next
// test: 0 for a count or a type code, 0xffffffff where -1 means no answer.
uint32_t word_at(pei_context *ictx, uint32_t a, uint32_t fallback = 0)
{
    const uint8_t *p = pmc_at(ictx, a, 4);
    uint32_t v = fallback;
    if (p)
        std::memcpy(&v, p, 4);
    return v;
}

// A writable cell of n bytes on the temporary stack, its address stored into the slot; the
// cell's bytes, or null when the stack or the slot is not usable.
uint8_t *reserve_into(pei_context *ictx, uint32_t slot, uint32_t n, uint32_t &cell)
{
    // The slot must lie at or above the writable boundary, and it is checked before anything is
    // reserved, so a bad slot takes no stack space. Both failures leave cell at 0 and share error
    // 6500.
    uint8_t *s = slot >= ictx->memory.writable ? pmc_at(ictx, slot, 4) : nullptr;
    cell = s ? pmc_reserve(ictx, n) : 0;
    if (!cell) {
        peirai(ictx->ectx, ictx, 6500);
        return nullptr;
    }
    std::memcpy(s, &cell, 4);
    uint8_t *p = pmc_at(ictx, cell, n);
    // The writers rely on this clearing: for a null result they store the indicator alone, and the
    // length and data then read as zero.
    std::memset(p, 0, n);
    return p;
}

// The variable's signature (its word 3), when it is one.
uint32_t signature_of(pei_context *ictx, uint32_t variable)
{
    // The magic word is compared before the address is used, so a variable whose word 3 is zero or
    // points elsewhere counts as having no signature.
    const uint32_t s = word_at(ictx, variable + 12);
    return s && word_at(ictx, s) == SIGNATURE_MAGIC ? s : 0;
}

} // namespace

extern "C" {

// The value is written only when all 8 bytes of the cell can be read. Otherwise the caller's
// variable keeps its content and the result is -1, so test the result before using the value.
int32_t pegisc(pei_context *ictx, uint32_t cell, int32_t *value)
{
    const uint8_t *p = pmc_at(ictx, cell, 8);
    if (p)
        std::memcpy(value, p + 4, 4);
    return indicator_of(ictx, cell);
}

// Hands out a pointer into the machine's memory, not a copy. The stored length is capped at
// CORE_NUMBER_SIZE, and when the bytes cannot be addressed the pointer is null and the length 0.
int32_t peginu(pei_context *ictx, uint32_t cell, const uint8_t **bytes, uint32_t *length)
{
    const uint8_t *p = pmc_at(ictx, cell, 4);
    uint16_t n = 0;
    if (p)
        std::memcpy(&n, p + 2, 2);
    if (n > CORE_NUMBER_SIZE)
        n = CORE_NUMBER_SIZE;
    *bytes = pmc_at(ictx, cell + 4, n);
    *length = *bytes ? n : 0;
    return indicator_of(ictx, cell);
}

// A date carries no length word: its 8 bytes start right after the indicator, at offset 2, unlike
// the other kinds of cell.
int32_t pegida(pei_context *ictx, uint32_t cell, uint8_t date[8])
{
    if (const uint8_t *p = pmc_at(ictx, cell + 2, 8))
        std::memcpy(date, p, 8);
    return indicator_of(ictx, cell);
}

int32_t pegich(pei_context *ictx, uint32_t cell, const uint8_t **bytes, uint32_t *length)
{
    const uint8_t *p = pmc_at(ictx, cell, 4);
    uint16_t n = 0;
    if (p)
        std::memcpy(&n, p + 2, 2);
    *bytes = pmc_at(ictx, cell + 4, n);
    *length = *bytes ? n : 0;
    return indicator_of(ictx, cell);
}

int32_t pegipt(pei_context *ictx, uint32_t cell, uint8_t pointer[4])
{
    const uint8_t *p = pmc_at(ictx, cell, 8);
    if (p) {
        uint16_t n;
        std::memcpy(&n, p + 2, 2);
        // At most 4 bytes are copied whatever length the cell states. With a shorter length, say
        // 2, the last two bytes of the caller's buffer stay as they were.
        std::memcpy(pointer, p + 4, n < 4 ? n : 4);
    }
    return indicator_of(ictx, cell);
}

void pisosc(pei_context *ictx, uint32_t slot, int32_t value, int16_t indicator)
{
    uint32_t cell;
    if (uint8_t *p = reserve_into(ictx, slot, 8, cell)) {
        std::memcpy(p, &indicator, 2);
        std::memcpy(p + 4, &value, 4);
    }
}

void pisonu(pei_context *ictx, uint32_t slot, const uint8_t *number, uint32_t length, int16_t indicator)
{
    uint32_t cell;
    if (uint8_t *p = reserve_into(ictx, slot, 28, cell)) {
        std::memcpy(p, &indicator, 2);
        // A null number stores no length or digits, so the number argument is not read when the
        // indicator is nonzero.
        if (indicator == 0) {
            const uint16_t n = static_cast<uint16_t>(length < uint32_t{CORE_NUMBER_SIZE} ? length : uint32_t{CORE_NUMBER_SIZE});
            std::memcpy(p + 2, &n, 2);
            std::memcpy(p + 4, number, n);
        }
    }
}

void pisoda(pei_context *ictx, uint32_t slot, const uint8_t date[8], int16_t indicator)
{
    uint32_t cell;
    if (uint8_t *p = reserve_into(ictx, slot, 12, cell)) {
        std::memcpy(p, &indicator, 2);
        if (indicator == 0)
            std::memcpy(p + 2, date, 8);
    }
}

uint8_t *pisocb(pei_context *ictx, uint32_t slot, uint32_t length, int16_t indicator)
{
    if (length > 0xffff)
        length = 0xffff;
    // Room for the 4-byte header, the text and 2 spare bytes, rounded up to a multiple of 4:
    // length 5 gives 14 & ~3 = 12, length 7 gives 16. A null result needs only 8.
    const uint32_t n = indicator ? 8 : (4 + length + 2 + 3) & ~3u;
    uint32_t cell;
    uint8_t *p = reserve_into(ictx, slot, n, cell);
    return p ? p + 4 : nullptr;
}

// Completes a cell reserved by pisocb, finding it again through the address kept in the slot. The
// length can thus be settled after the text has been written, and a slot without a writable cell
// is passed over silently.
void pisocl(pei_context *ictx, uint32_t slot, uint32_t length, int16_t indicator)
{
    const uint32_t cell = word_at(ictx, slot);
    uint8_t *p = cell >= ictx->memory.writable ? pmc_at(ictx, cell, 4) : nullptr;
    if (!p)
        return;
    std::memcpy(p, &indicator, 2);
    if (indicator == 0) {
        const uint16_t n = static_cast<uint16_t>(length);
        std::memcpy(p + 2, &n, 2);
    }
}

void pisoch(pei_context *ictx, uint32_t slot, const uint8_t *bytes, uint32_t length, int16_t indicator)
{
    uint8_t *to = pisocb(ictx, slot, length, indicator);
    if (!to)
        return;
    if (indicator == 0 && length)
        std::memcpy(to, bytes, length > 0xffff ? 0xffff : length);
    pisocl(ictx, slot, length > 0xffff ? 0xffff : length, indicator);
}

void pisopt(pei_context *ictx, uint32_t slot, uint32_t address, int16_t indicator)
{
    uint32_t cell;
    if (uint8_t *p = reserve_into(ictx, slot, indicator ? 8 : 12, cell)) {
        std::memcpy(p, &indicator, 2);
        if (indicator == 0) {
            const uint16_t four = 4;
            std::memcpy(p + 2, &four, 2);
            std::memcpy(p + 4, &address, 4);
        }
    }
}

uint32_t pegttth(pei_context *ictx, uint32_t variable) { return signature_of(ictx, variable); }

// The type code is the word at offset 12 of the signature. A missing signature and a zero code
// both give -1, so callers need one test.
int32_t pegttec(pei_context *ictx, uint32_t variable)
{
    const uint32_t s = signature_of(ictx, variable);
    const uint32_t code = s ? word_at(ictx, s + 12) : 0;
    return code ? static_cast<int32_t>(code) : -1;
}

int32_t pegttxc(pei_context *ictx, uint32_t variable)
{
    return pegttec(ictx, variable) == -1 ? -1 : static_cast<int32_t>(word_at(ictx, signature_of(ictx, variable) + 16));
}

int32_t pegttrn(pei_context *ictx, uint32_t variable)
{
    return pegttec(ictx, variable) == RECORD_TYPE ? static_cast<int32_t>(word_at(ictx, signature_of(ictx, variable) + 8))
                                                  : -1;
}

namespace {
// Reads word `which` of a 12-byte field entry; the entries start at offset 24. Field 2, word 2 is
// at 24 + 24 + 8 = 56. A variable that is no record, a field past the count or an entry with type
// 0 gives -1.
int32_t field_word(pei_context *ictx, uint32_t variable, uint32_t field, uint32_t which)
{
    const int32_t fields = pegttrn(ictx, variable);
    if (fields < 0 || field >= static_cast<uint32_t>(fields))
        return -1;
    const uint32_t s = signature_of(ictx, variable);
    if (word_at(ictx, s + 24 + 12 * field) == 0)
        return -1;
    return static_cast<int32_t>(word_at(ictx, s + 24 + 12 * field + 4 * which, 0xffffffff));
}
} // namespace

int32_t pegttri(pei_context *ictx, uint32_t variable, uint32_t field) { return field_word(ictx, variable, field, 0); }
int32_t pegttrx(pei_context *ictx, uint32_t variable, uint32_t field) { return field_word(ictx, variable, field, 1); }
int32_t pegttro(pei_context *ictx, uint32_t variable, uint32_t field) { return field_word(ictx, variable, field, 2); }

uint32_t pegteg(pei_context *ictx, uint32_t variable, int32_t key)
{
    const uint32_t block = pmc_itab_get(ictx, variable, key);
    return block ? block + 8 : 0;
}

int32_t pegtec(pei_context *ictx, uint32_t variable) { return pmc_itab_count(ictx, variable); }

int32_t pegtee(pei_context *ictx, uint32_t variable, int32_t key) { return pmc_itab_get(ictx, variable, key) != 0; }

int32_t pegted(pei_context *ictx, uint32_t variable, int32_t key) { return pmc_itab_delete(ictx, variable, key); }

// Finds or creates the element. An existing one is returned untouched; a new one has its null
// indicators set. The signature is examined before pmc_itab_put, so a refused type leaves no new
// element in the table.
uint32_t pegtei(pei_context *ictx, uint32_t variable, int32_t key)
{
    if (pmc_itab_count(ictx, variable) < 0)
        return 0;
    if (const uint32_t block = pmc_itab_get(ictx, variable, key))
        return block + 8;
    const int32_t code = pegttec(ictx, variable);
    if (code == -1)
        return 0;
    // Every field must be a scalar with its offset: a nested record has no null indicator.
    const int32_t fields = code == RECORD_TYPE ? pegttrn(ictx, variable) : 0;
    for (int32_t i = 0; i < fields; ++i) {
        const int32_t type = pegttri(ictx, variable, static_cast<uint32_t>(i));
        if (type == -1 || type == RECORD_TYPE || pegttro(ictx, variable, static_cast<uint32_t>(i)) == -1)
            return 0;
    }
    const uint32_t block = pmc_itab_put(ictx, variable, key);
    if (!block)
        return 0;
    const uint32_t element = block + 8;
    const int16_t null = -1;
    const uint32_t size = pmc_itab_element_size(ictx, variable);
    // Writes the indicator only if both its bytes fall inside the element, so an offset from the
    // signature cannot reach past the element's size.
    auto mark = [&](uint32_t offset) {
        if (offset + 2 <= size)
            if (uint8_t *p = pmc_at(ictx, element + offset, 2))
                std::memcpy(p, &null, 2);
    };
    if (code != RECORD_TYPE)
        mark(0);
    for (int32_t i = 0; i < fields; ++i)
        mark(static_cast<uint32_t>(pegttro(ictx, variable, static_cast<uint32_t>(i))));
    return element;
}

namespace {
// The neighbour key of k (or the first or last key) stored back, and its element.
uint32_t answer(pei_context *ictx, uint32_t variable, uint32_t key_at, int which)
{
    uint8_t *k = pmc_at(ictx, key_at, 4);
    if (!k)
        return 0;
    int32_t key;
    std::memcpy(&key, k, 4);
    if (!pmc_itab_neighbour(ictx, variable, which, &key))
        return 0;
    // Stored only after a neighbour was found, so at the end of a walk the handler's key keeps its
    // last value and the answer is 0.
    std::memcpy(k, &key, 4);
    return pegteg(ictx, variable, key);
}
} // namespace

uint32_t pegtef(pei_context *ictx, uint32_t variable, uint32_t key_at) { return answer(ictx, variable, key_at, 0); }
uint32_t pegtel(pei_context *ictx, uint32_t variable, uint32_t key_at) { return answer(ictx, variable, key_at, 1); }
uint32_t pegtep(pei_context *ictx, uint32_t variable, uint32_t key_at) { return answer(ictx, variable, key_at, 2); }
uint32_t pegten(pei_context *ictx, uint32_t variable, uint32_t key_at) { return answer(ictx, variable, key_at, 3); }

void *perpma(pei_context *ictx, uint32_t size)
{
    psi_engine_context *ectx = ictx->ectx;
    return kghalf(ectx->kctx, ectx->session_heap, size, 1, nullptr, "QUARRO perm. buff for Trusted functions");
}

void perpmd(pei_context *ictx, void *buffer)
{
    psi_engine_context *ectx = ictx->ectx;
    kghfrf(ectx->kctx, ectx->session_heap, buffer, "QUARRO perm. buff for Trusted functions");
}

void *pmc_label_allocate(void *ictx, uint32_t size) { return perpma(static_cast<pei_context *>(ictx), size); }
void pmc_label_release(void *ictx, void *memory) { perpmd(static_cast<pei_context *>(ictx), memory); }

void *pertma(pei_context *ictx, uint32_t size)
{
    psi_engine_context *ectx = ictx->ectx;
    kg_heap *heap = ictx->call_heap ? ictx->call_heap : ectx->session_heap;
    return kghalf(ectx->kctx, heap, size, 1, nullptr, "QUARRO temp buff for Trusted functions");
}

void pertmd(pei_context *ictx, void *buffer)
{
    psi_engine_context *ectx = ictx->ectx;
    // The heap is chosen by the same test as in pertma, so a buffer has to be released while
    // call_heap is what it was at allocation.
    kg_heap *heap = ictx->call_heap ? ictx->call_heap : ectx->session_heap;
    kghfrf(ectx->kctx, heap, buffer, "QUARRO temp buff for Trusted functions");
}

} // extern "C"
