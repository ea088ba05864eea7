// Index tables of the m-code machine: each table's keys in a B-tree of host memory, each
// element in a block of the machine's own memory, so that m-code reaches elements by address
// while nothing it writes can reach the B-tree. The PLITBLM methods work on them as built-ins.
#include "mcode.h"
#include "semantic.h"

#include <cstring>

namespace {

// Keeps each table's record in a fixed array of slots and reaches it through a 1-based handle
// stored in the table variable's first word. Creation takes a slot, a tree and a signature copy; a
// put takes a cleared block and enters its address under the key; deletes and drops return blocks
// to free lists by size. Host arrays are copied in and out through the process's callbacks, using
// the same element blocks. A tree's integer built-ins check their argument count, look the table
// up and leave their answer in the last argument slot. Table fields inside record elements are
// tables themselves, so dropping and copying recurse through them.
uint32_t load(pei_context *ictx, uint32_t a)
{
    const uint8_t *p = pmc_at(ictx, a, 4);
    uint32_t v = 0;
    if (p)
        std::memcpy(&v, p, 4);
    return v;
}

// An address below the writable part, or one that pmc_at refuses, drops the write silently;
// callers get no sign of it.
void store(pei_context *ictx, uint32_t a, uint32_t v)
{
    if (a >= ictx->memory.writable)
        if (uint8_t *p = pmc_at(ictx, a, 4))
            std::memcpy(p, &v, 4);
}

// The handle lies in memory that m-code can write, so it is only a hint: the slot must be in use
// and must name this very variable. A handle copied to another address, say from 100 to 200,
// therefore finds nothing there.
pmc_index_table *table_of(pei_context *ictx, uint32_t variable)
{
    if (!ictx->index_tables)
        return nullptr;
    const uint32_t h = load(ictx, variable);
    if (h == 0 || h > PMC_TABLES)
        return nullptr;
    pmc_index_table *t = &ictx->index_tables->tables[h - 1];
    return t->tree && t->variable == variable ? t : nullptr;
}

// Adds the 8-byte block header and rounds up to a multiple of 8: an element of 13 bytes needs 21
// and gets 24.
uint32_t block_size(uint32_t element_size) { return (element_size + 8 + 7) & ~7u; }

// An element block, cleared, from the free list of its size or the untouched area; 0 when full.
uint32_t take_block(pei_context *ictx, uint32_t size)
{
    pmc_memory &m = ictx->memory;
    // Each class holds one exact size, since sizes are multiples of 8: 24 bytes is class 3. Sizes
    // beyond the last class come from the untouched area only.
    const uint32_t cls = size / 8;
    if (cls < PMC_ELEMENT_CLASSES) {
        uint32_t &head = ictx->index_tables->free_blocks[cls];
        // A free block's first word links the next; m-code may have written it through a
        // stale address, so a link outside the element area ends the list.
        if (head >= m.elements && head < m.elements_top && (head - m.elements) % 8 == 0 &&
            size <= m.elements_top - head) {
            const uint32_t block = head;
            // The link must be read before the block is cleared, because it sits in the block's
            // first word.
            head = load(ictx, block);
            std::memset(m.bytes + block, 0, size);
            return block;
        }
        // Reached for an empty list or a link that failed the test; whatever hung behind a bad
        // link is given up rather than followed.
        head = 0;
    }
    // Comparing with the room left, instead of adding size to the top, keeps the test from
    // wrapping.
    if (size > m.elements_end - m.elements_top)
        return 0;
    const uint32_t block = m.elements_top;
    m.elements_top += size;
    std::memset(m.bytes + block, 0, size);
    return block;
}

// Pushes the block onto the front of its size's list, so the last block given is the first taken
// again. The size must be the one it was taken with, or it joins the wrong class; blocks too large
// for a class are not kept for reuse.
void give_block(pei_context *ictx, uint32_t block, uint32_t size)
{
    const uint32_t cls = size / 8;
    if (cls >= PMC_ELEMENT_CLASSES)
        return;
    store(ictx, block, ictx->index_tables->free_blocks[cls]);
    ictx->index_tables->free_blocks[cls] = block;
}

// Returns the address of the block's header, with the element 8 bytes further on, or 0 when the
// key is not in the tree.
uint32_t element_block(psi_engine_context *ectx, plbt_tree *tree, int32_t key)
{
    const void *slot = plbtgt(ectx, tree, key);
    uint32_t block = 0;
    if (slot)
        std::memcpy(&block, slot, 4);
    return block;
}

// The cells of a record element's index-table fields, each called with its offset in the
// element: the fields its signature gives no type code, the only such fields a record element
// has. A table is a table only at its own cell's address, so each is copied and dropped as a
// table of its own, never as the element's bytes.
template <typename Each>
void each_table_field(pei_context *ictx, const pmc_index_table *t, Each each)
{
    if (!t->signature || load(ictx, t->signature + 12) != 250)
        return;
    // Field descriptors start at byte 24 of the signature, 12 bytes each, with the type code first
    // and the offset at 8. For field 2 the code is at 48 and the offset at 56.
    const uint32_t fields = load(ictx, t->signature + 8);
    for (uint32_t i = 0; i < fields; ++i)
        if (load(ictx, t->signature + 24 + 12 * i) == 0)
            each(load(ictx, t->signature + 24 + 12 * i + 8));
}

// A record element is made with every field its signature gives a type code null, so that
// making one needs no look for it first; its table fields are made by the code that wrote it.
void null_fields(pei_context *ictx, const pmc_index_table *t, uint32_t block)
{
    if (!t->signature || load(ictx, t->signature + 12) != 250)
        return;
    const uint32_t fields = load(ictx, t->signature + 8);
    for (uint32_t i = 0; i < fields; ++i) {
        const uint32_t cell = block + 8 + load(ictx, t->signature + 24 + 12 * i + 8);
        // The bound keeps the two indicator bytes inside the element, whatever offset the
        // signature in machine memory holds.
        if (load(ictx, t->signature + 24 + 12 * i) != 0 && cell + 2 <= block + 8 + t->element_size)
            if (uint8_t *p = pmc_at(ictx, cell, 2))
                p[0] = p[1] = 0xff;
    }
}

void give_element(pei_context *ictx, pmc_index_table *t, uint32_t block)
{
    // Nested tables go first, while this block still belongs to the element whose cells name them.
    // pfritd leads back to drop, so deeper levels are released the same way.
    each_table_field(ictx, t, [&](uint32_t offset) { pfritd(ictx, block + 8 + offset); });
    give_block(ictx, block, block_size(t->element_size));
}

void delete_element(pei_context *ictx, pmc_index_table *t, int32_t key)
{
    const uint32_t block = element_block(ictx->ectx, t->tree, key);
    if (!block)
        return;
    // The key leaves the tree before its block is freed, so that no key ever names a block on a
    // free list.
    plbt_delete_key(ictx->ectx, t->tree, key);
    give_element(ictx, t, block);
}

// Leaves the slot all zero, which is how pfritc recognises a free one. The variable's handle is
// not touched here; callers clear or overwrite it.
void drop(pei_context *ictx, pmc_index_table *t)
{
    psi_engine_context *ectx = ictx->ectx;
    if (plbt_count(ectx, t->tree)) {
        int32_t key = plbt_first_key(ectx, t->tree);
        for (;;) {
            const uint32_t block = element_block(ectx, t->tree, key);
            if (block)
                give_element(ictx, t, block);
            const int32_t next = plbt_next_key(ectx, t->tree, key);
            // The tree answers the last key with itself, which ends the walk. Keys stay in the
            // tree during the walk, so each can still be used to find the next.
            if (next == key)
                break;
            key = next;
        }
    }
    plbt_free_tree(ectx, t->tree);
    // The signature goes after the elements, because give_element reads it to find their table
    // fields.
    if (t->signature)
        give_block(ictx, t->signature, t->signature_size);
    std::memset(t, 0, sizeof *t);
}

// An integer cell is a 2-byte indicator, 2 bytes of length and the value at 4. False means null or
// unreadable, and then v is left unset.
bool integer_at(pei_context *ictx, uint32_t cell, int32_t &v)
{
    const uint8_t *p = pmc_at(ictx, cell, 8);
    if (!p)
        return false;
    int16_t ind;
    std::memcpy(&ind, p, 2);
    if (ind)
        return false;
    std::memcpy(&v, p + 4, 4);
    return true;
}

// Stores an integer (or null) result cell into the last slot.
void result(pei_context *ictx, uint16_t count, uint32_t *slots, bool null, int32_t v)
{
    // The cell comes from the temporary stack. When that is full, error 6500 is raised and the
    // slot keeps its old content.
    const uint32_t cell = pmc_reserve(ictx, 8);
    if (!cell) {
        peipro(ictx->ectx, ictx, 6500);
        return;
    }
    uint8_t *p = pmc_at(ictx, cell, 8);
    const int16_t ind = null ? -1 : 0;
    std::memcpy(p, &ind, 2);
    std::memset(p + 2, 0, 2);
    std::memcpy(p + 4, &v, 4);
    slots[count - 1] = cell;
}

// On a wrong count the error is both recorded and raised; callers must return at once, since they
// index slots by the expected count.
bool arity(pei_context *ictx, uint16_t count, uint16_t want)
{
    if (count == want)
        return true;
    kgerec0(ictx->ectx->kctx, nullptr, 6501);
    peipro(ictx->ectx, ictx, 6501);
    return false;
}

// The key answered by a neighbour query, or none when the tree answers the key itself.
void neighbour(pei_context *ictx, uint16_t count, uint32_t *slots, bool next)
{
    if (!arity(ictx, count, 4))
        return;
    pmc_index_table *t = table_of(ictx, slots[0]);
    int32_t n;
    if (!t || !integer_at(ictx, slots[2], n) || plbt_count(ictx->ectx, t->tree) == 0) {
        result(ictx, count, slots, true, 0);
        return;
    }
    // With keys 10, 20 and 30, the next of 20 is 30, while the next of 30 comes back as 30 and so
    // becomes null.
    const int32_t k = next ? plbt_next_key(ictx->ectx, t->tree, n) : plbt_prior_key(ictx->ectx, t->tree, n);
    result(ictx, count, slots, k == n, k);
}

// ---- Host arrays: the default operations over the host's fetch and store of a bind variable.
struct host_array {
    uint32_t bind;
    uint32_t position;     // 1-based
    uint32_t state;        // 1 opened, 2 positioned, 4 at the end
    uint8_t *data;
    uint16_t *lengths;
    int16_t *indicators;
    uint16_t *return_codes;
    // Points at the host's own counter, so that growing the array in put_element is seen by the
    // host.
    uint32_t *count;
    // The stride between elements in data, and the most bytes one element can take.
    uint32_t element_size;
    uint32_t capacity;
};

// Null when there is no process record, no callback table or no routine in the slot; callers turn
// that into an error.
psi_host_callback host_slot(psi_engine_context *ectx, int n)
{
    return ectx->process && ectx->process->callbacks ? ectx->process->callbacks[n] : nullptr;
}

// Asks the host twice: the fetch gives the addresses of the array's parts, the description gives
// its capacity, and the rest of the description is ignored. Returns 0, the host's own error, or
// 6509 when a callback or a needed address is missing.
uint32_t open_array(psi_engine_context *ectx, uint32_t bind, host_array &a)
{
    psi_host_callback fetch = host_slot(ectx, 41), describe = host_slot(ectx, 40);
    if (!fetch || !describe)
        return 6509;
    a = host_array{};
    a.bind = bind;
    void *data = nullptr, *lengths = nullptr, *indicators = nullptr, *codes = nullptr, *count = nullptr;
    uint32_t element_size = 0;
    if (const intptr_t error = fetch(ectx, ectx->host_handle, bind, &data, &lengths, &indicators, &codes, &count,
                                     &element_size))
        return static_cast<uint32_t>(error);
    uint32_t type = 0, size = 0, capacity = 0;
    int32_t precision = 0, scale = 0;
    uint8_t flag = 0;
    // The bind-describing slot is called through its own type, as the analysis calls it.
    if (const intptr_t error = reinterpret_cast<ph2_describe_bind_fn>(describe)(ectx, ectx->host_handle, bind, &type,
                                                                               &size, &flag, &capacity, &precision, &scale))
        return static_cast<uint32_t>(error);
    // The return codes are left out of this test because they are optional; put_element checks for
    // them before writing.
    if (!data || !lengths || !indicators || !count)
        return 6509;
    a.data = static_cast<uint8_t *>(data);
    a.lengths = static_cast<uint16_t *>(lengths);
    a.indicators = static_cast<int16_t *>(indicators);
    a.return_codes = static_cast<uint16_t *>(codes);
    a.count = static_cast<uint32_t *>(count);
    a.element_size = element_size;
    a.capacity = capacity;
    a.position = 1;
    // An empty array starts at its end, so the first sequential read answers 1403.
    a.state = *a.count ? 2 : 4;
    return 0;
}

// The element at key (by key) or at the current position (sequentially, the key returned).
uint32_t next_element(host_array &a, int32_t &key, bool by_key, uint8_t *&data, uint16_t *&length, int16_t *&indicator)
{
    if (by_key) {
        a.position = static_cast<uint32_t>(key);
    } else {
        if (a.state == 4)
            return 1403;
        key = static_cast<int32_t>(a.position);
    }
    // Both limits count: the host's current count and its declared capacity. The key is tested
    // against 1 first, so the casts never see a negative value.
    if (key < 1 || static_cast<uint32_t>(key) > *a.count || static_cast<uint32_t>(key) > a.capacity)
        return 1403;
    const uint32_t i = static_cast<uint32_t>(key) - 1;
    data = a.data + static_cast<size_t>(i) * a.element_size;
    length = a.lengths + i;
    indicator = a.indicators + i;
    // The end is noted while the last element is handed out: with a count of 3, reading element 3
    // sets state 4 and the following sequential call answers 1403.
    if (a.position >= *a.count)
        a.state = 4;
    ++a.position;
    return 0;
}

uint32_t put_element(psi_engine_context *ectx, host_array &a, int32_t key, const uint8_t *data, uint32_t length,
                     const int16_t *indicator)
{
    if (key < 1 || static_cast<uint32_t>(key) > a.capacity)
        return 6512;
    // Elements skipped over become null, so a gap never exposes old content. With a count of 2 and
    // key 5, positions 3, 4 and 5 are marked null and the count becomes 5.
    while (*a.count < static_cast<uint32_t>(key)) {
        a.indicators[*a.count] = -1;
        a.lengths[*a.count] = 0;
        ++*a.count;
    }
    psi_host_callback store = host_slot(ectx, 42);
    if (!store)
        return 6509;
    if (const intptr_t error = store(ectx, ectx->host_handle, a.bind, a.data,
                                     static_cast<uint32_t>(static_cast<int16_t>(a.lengths[0])), a.indicators))
        return static_cast<uint32_t>(error);
    // A null element copies no bytes, whatever length the caller passed.
    if (indicator && *indicator == -1)
        length = 0;
    if (length > a.element_size)
        return 6502;
    const uint32_t i = static_cast<uint32_t>(key) - 1;
    std::memcpy(a.data + static_cast<size_t>(i) * a.element_size, data, length);
    a.lengths[i] = static_cast<uint16_t>(length);
    a.indicators[i] = indicator ? *indicator : 0;
    if (a.return_codes)
        a.return_codes[i] = 0;
    return 0;
}

// The types whose cells carry a length at 2 and their bytes at 4. The array copies handle type 3
// apart, as four bare bytes.
bool bytes_type(uint32_t type)
{
    return type == 1 || type == 2 || type == 11 || type == 23 || type == 96 || type == 106;
}

} // namespace

extern "C" {

// A run's own records share the element area: 8 bytes of header (the block's size, then a mark)
// before the bytes handed out.
enum { BLOCK_MARK = 0x52554e42 };

// Returns the address after the header, or 0 when n is over 0x100000 or the area is full. The
// limit also keeps the rounding in block_size from wrapping.
uint32_t pmc_block_take(pei_context *ictx, uint32_t n)
{
    if (n > 0x100000)
        return 0;
    // The free lists live in the same structure as the tables, so it has to exist before the first
    // block is taken, even in a run without index tables.
    if (!ictx->index_tables)
        ictx->index_tables = static_cast<pmc_index_tables *>(kghalf(ictx->ectx->kctx, ictx->ectx->session_heap,
                                                                    sizeof(pmc_index_tables), 1, nullptr,
                                                                    "m-code index tables"));
    const uint32_t size = block_size(n);
    const uint32_t block = take_block(ictx, size);
    if (!block)
        return 0;
    store(ictx, block, size);
    store(ictx, block + 4, BLOCK_MARK);
    return block + 8;
}

// Gives the usable bytes, which can exceed what was asked: a request for 13 takes a block of 24
// and reports 16. It answers 0 for an address outside the used element area, off the 8-byte grid,
// without the mark, or with a size reaching past the area's top.
uint32_t pmc_block_size(pei_context *ictx, uint32_t block)
{
    const pmc_memory &m = ictx->memory;
    if (!ictx->index_tables || block < m.elements + 8 || block >= m.elements_top || (block - m.elements) % 8)
        return 0;
    const uint32_t size = load(ictx, block - 8);
    if (load(ictx, block - 4) != BLOCK_MARK || size < 8 || size > m.elements_top - (block - 8))
        return 0;
    return size - 8;
}

void pmc_block_give(pei_context *ictx, uint32_t block)
{
    const uint32_t n = pmc_block_size(ictx, block);
    if (!n)
        return;
    // The mark goes with the block, so that a second give of it is refused.
    store(ictx, block - 4, 0);
    // The free list works in whole blocks, so the header's 8 bytes are taken off the address and
    // added to the size.
    give_block(ictx, block - 8, n + 8);
}

// Fills a new table from a host array under keys 1, 2, 3 and so on. Any table the variable had is
// dropped first, before the host is asked for anything.
uint32_t pfritg(pei_context *ictx, uint32_t heap, uint32_t bind, uint32_t variable, uint32_t type, uint32_t maximum)
{
    // Room for the cell's 4-byte head and the text, with some to spare: a maximum of 10 gives 16 +
    // 8 = 24, which leaves 20 bytes for the text.
    const uint32_t element_size = ((maximum + 9) & ~3u) + 8;
    if (const uint32_t error = pfritc(ictx, heap, variable, element_size, 0))
        return error;
    host_array a;
    if (const uint32_t error = open_array(ictx->ectx, bind, a))
        return error;
    for (;;) {
        int32_t key = 0;
        uint8_t *data = nullptr;
        uint16_t *length = nullptr;
        int16_t *indicator = nullptr;
        const uint32_t answer = next_element(a, key, false, data, length, indicator);
        // 1403 is the normal end of the array and counts as success; other answers are passed on.
        if (answer)
            return answer == 1403 ? 0 : answer;
        const uint32_t block = pmc_itab_put(ictx, variable, key);
        if (!block)
            return 6500;
        uint8_t *cell = ictx->memory.bytes + block + 8;
        const int16_t null = -1, present = 0;
        // An element of length 0 is stored as null, just like one with its indicator set.
        if (*indicator || *length == 0) {
            std::memcpy(cell, &null, 2);
            continue;
        }
        std::memcpy(cell, &present, 2);
        if (bytes_type(type)) {
            const uint16_t n = *length;
            // The length must fit the cell it is written to and also the host element it is read
            // from; either excess is 6502.
            if (n > element_size - 4u || n > a.element_size)
                return 6502;
            std::memcpy(cell + 2, &n, 2);
            std::memcpy(cell + 4, data, n);
        } else if (type == 3) {
            std::memcpy(cell + 4, data, 4);
        }
    }
}

// Writes each element to the host position equal to its key, so gaps between keys become null
// elements there. A missing or empty table returns 0 without opening the host array.
uint32_t pfritp(pei_context *ictx, uint32_t bind, uint32_t variable, uint32_t type)
{
    pmc_index_table *t = table_of(ictx, variable);
    psi_engine_context *ectx = ictx->ectx;
    if (!t || plbt_count(ectx, t->tree) == 0)
        return 0;
    host_array a;
    if (const uint32_t error = open_array(ectx, bind, a))
        return error;
    for (int32_t key = plbt_first_key(ectx, t->tree);;) {
        const uint8_t *cell = ictx->memory.bytes + element_block(ectx, t->tree, key) + 8;
        int16_t indicator;
        std::memcpy(&indicator, cell, 2);
        const uint8_t *data = cell + 4;
        uint32_t length = 0;
        if (bytes_type(type)) {
            uint16_t n;
            std::memcpy(&n, cell + 2, 2);
            // The length word is in memory m-code can write, so it is cut to the element's room
            // before the host copy relies on it.
            length = n <= t->element_size - 4 ? n : t->element_size - 4;
        } else if (type == 3) {
            length = 4;
        }
        if (const uint32_t error = put_element(ectx, a, key, data, length, &indicator))
            return error;
        const int32_t next = plbt_next_key(ectx, t->tree, key);
        if (next == key)
            return 0;
        key = next;
    }
}

// Gives pointers into the host's own array rather than a copy. The array is opened anew on each
// call, so the key is judged by the host's present count; outside it the answer is 1403.
uint32_t pfritgbax(pei_context *ictx, uint32_t bind, int32_t key, pmc_host_element *ref)
{
    host_array a;
    if (const uint32_t error = open_array(ictx->ectx, bind, a))
        return error;
    uint8_t *data = nullptr;
    uint16_t *length = nullptr;
    int16_t *indicator = nullptr;
    if (const uint32_t answer = next_element(a, key, true, data, length, indicator))
        return answer;
    ref->data = data;
    ref->indicator = indicator;
    ref->length_address = length;
    return 0;
}

uint32_t pfritsbax(pei_context *ictx, uint32_t bind, int32_t key, const pmc_host_element *ref)
{
    host_array a;
    if (const uint32_t error = open_array(ictx->ectx, bind, a))
        return error;
    return put_element(ictx->ectx, a, key, static_cast<const uint8_t *>(ref->data), ref->length,
                       static_cast<const int16_t *>(ref->indicator));
}

// Makes an empty table at the variable, replacing any table already there. The variable gets the
// handle at 0, the address of the signature copy at 12 and the heap at 20. Returns 0, or 6500 when
// there is no free slot or no room for the signature.
uint32_t pfritc(pei_context *ictx, uint32_t heap, uint32_t variable, uint32_t element_size, uint32_t signature)
{
    psi_engine_context *ectx = ictx->ectx;
    if (!ictx->index_tables)
        ictx->index_tables = static_cast<pmc_index_tables *>(
            kghalf(ectx->kctx, ectx->session_heap, sizeof(pmc_index_tables), 1, nullptr, "m-code index tables"));
    // Dropping comes before the search for a slot, so re-creating a table works even when all
    // slots are in use.
    if (pmc_index_table *old = table_of(ictx, variable))
        drop(ictx, old);
    uint32_t h = 0;
    while (h < PMC_TABLES && ictx->index_tables->tables[h].tree)
        ++h;
    if (h == PMC_TABLES)
        return 6500;
    pmc_index_table &t = ictx->index_tables->tables[h];
    // The tree holds each element's block address; the element itself is in machine memory.
    t.tree = plbt_node_create(ectx, ectx->session_heap, &plbt_kgh_allocator, 4, 63, 63, 0);
    t.variable = variable;
    t.element_size = element_size;
    // Owner 0 means no frame; pmc_itab_owner has to be called after creation, since each creation
    // resets it.
    t.owner = 0;
    store(ictx, variable, h + 1);
    store(ictx, variable + 12, 0);
    store(ictx, variable + 20, heap);
    // The table keeps its own copy of the signature: 24 bytes and 12 a record field.
    const uint64_t fields = signature ? load(ictx, signature + 8) : 0;
    // Computed in 64 bits, so a huge field count cannot wrap past the 4096 limit below. A
    // signature that is too long or unreadable is ignored and the table is made without one.
    const uint64_t signature_bytes = 24 + 12 * fields;
    if (signature && signature_bytes <= 4096 && pmc_at(ictx, signature, static_cast<uint32_t>(signature_bytes))) {
        // The copy has no block header, so 8 is taken off before block_size adds it: 3 fields make
        // 60 bytes, and the block is 64.
        const uint32_t size = block_size(static_cast<uint32_t>(signature_bytes) - 8);
        const uint32_t copy = take_block(ictx, size);
        if (!copy)
            return 6500;
        std::memmove(ictx->memory.bytes + copy, ictx->memory.bytes + signature, signature_bytes);
        t.signature = copy;
        t.signature_size = size;
        store(ictx, variable + 12, copy);
    }
    return 0;
}

// Works on a variable without a table too: the handle and signature words are cleared either way.
void pfritd(pei_context *ictx, uint32_t variable)
{
    if (pmc_index_table *t = table_of(ictx, variable))
        drop(ictx, t);
    store(ictx, variable, 0);
    store(ictx, variable + 12, 0);
}

uint32_t pfritm(pei_context *ictx, uint32_t source, uint32_t destination)
{
    // Without this test, assigning a table to itself would drop its elements before they were
    // copied.
    if (source == destination)
        return 0;
    pmc_index_table *from = table_of(ictx, source);
    // Assigning from a variable without a table leaves the destination without one as well.
    if (!from) {
        pfritd(ictx, destination);
        return 0;
    }
    // The copy keeps the source's signature, which says where its elements' tables lie.
    if (const uint32_t error =
            pfritc(ictx, load(ictx, destination + 20), destination, from->element_size, from->signature))
        return error;
    from = table_of(ictx, source);
    psi_engine_context *ectx = ictx->ectx;
    if (plbt_count(ectx, from->tree) == 0)
        return 0;
    const uint32_t size = block_size(from->element_size);
    for (int32_t key = plbt_first_key(ectx, from->tree);;) {
        const uint32_t block = pmc_itab_put(ictx, destination, key);
        if (!block)
            return 6500;
        const uint32_t source_block = element_block(ectx, from->tree, key);
        // The bytes include the handles of nested tables, but table_of rejects them at the new
        // address. The copy below then replaces each with a handle of its own, or clears it when
        // the source field has no table.
        std::memcpy(ictx->memory.bytes + block, ictx->memory.bytes + source_block, size);
        // Each table field a table of the copy's own, made at the copy's cell.
        uint32_t error = 0;
        // The walk cannot be stopped from inside, so after the first error the remaining fields
        // are passed over.
        each_table_field(ictx, from, [&](uint32_t offset) {
            if (!error)
                error = pfritm(ictx, source_block + 8 + offset, block + 8 + offset);
        });
        if (error)
            return error;
        from = table_of(ictx, source);
        const int32_t next = plbt_next_key(ectx, from->tree, key);
        if (next == key)
            return 0;
        key = next;
    }
}

uint32_t pmc_itab_get(pei_context *ictx, uint32_t variable, int32_t key)
{
    pmc_index_table *t = table_of(ictx, variable);
    return t ? element_block(ictx->ectx, t->tree, key) : 0;
}

// Returns the existing block unchanged when the key is present, so an element's address holds
// until it is deleted. Otherwise it makes a new element; 0 means no table or no memory.
uint32_t pmc_itab_put(pei_context *ictx, uint32_t variable, int32_t key)
{
    pmc_index_table *t = table_of(ictx, variable);
    if (!t)
        return 0;
    if (const uint32_t block = element_block(ictx->ectx, t->tree, key))
        return block;
    // The block is taken before the key is entered, so a full area leaves no key without an
    // element.
    const uint32_t block = take_block(ictx, block_size(t->element_size));
    if (!block)
        return 0;
    null_fields(ictx, t, block);
    void *slot = plbtpt(ictx->ectx, t->tree, key);
    std::memcpy(slot, &block, 4);
    return block;
}

// Tells a missing table (-1) from an empty one (0), which petico does not.
int32_t pmc_itab_count(pei_context *ictx, uint32_t variable)
{
    pmc_index_table *t = table_of(ictx, variable);
    return t ? static_cast<int32_t>(plbt_count(ictx->ectx, t->tree)) : -1;
}

uint32_t pmc_itab_element_size(pei_context *ictx, uint32_t variable)
{
    pmc_index_table *t = table_of(ictx, variable);
    return t ? t->element_size : 0;
}

// Returns 1 when an element was deleted and 0 when the table or the key is absent.
int32_t pmc_itab_delete(pei_context *ictx, uint32_t variable, int32_t key)
{
    pmc_index_table *t = table_of(ictx, variable);
    if (!t || !element_block(ictx->ectx, t->tree, key))
        return 0;
    delete_element(ictx, t, key);
    return 1;
}

// Finds the first key (0), the last (1), the prior (2) or the next (any other value). Only the
// last two read *key, and it is left as it was when the answer is 0.
int pmc_itab_neighbour(pei_context *ictx, uint32_t variable, int which, int32_t *key)
{
    pmc_index_table *t = table_of(ictx, variable);
    psi_engine_context *ectx = ictx->ectx;
    if (!t || plbt_count(ectx, t->tree) == 0)
        return 0;
    int32_t k;
    switch (which) {
    case 0: k = plbt_first_key(ectx, t->tree); break;
    case 1: k = plbt_last_key(ectx, t->tree); break;
    case 2:
        k = plbt_prior_key(ectx, t->tree, *key);
        // A prior key must be strictly smaller; the tree's answer of the same key means there is
        // none.
        if (k >= *key)
            return 0;
        break;
    default:
        k = plbt_next_key(ectx, t->tree, *key);
        if (k <= *key)
            return 0;
        break;
    }
    *key = k;
    return 1;
}

void pmc_itab_owner(pei_context *ictx, uint32_t variable, uint32_t frame)
{
    if (pmc_index_table *t = table_of(ictx, variable))
        t->owner = frame;
}

// Drops the tables owned by one frame, or all tables when frame is 0xffffffff.
void pmc_itab_release(pei_context *ictx, uint32_t frame)
{
    if (!ictx->index_tables)
        return;
    // The tree is tested as each slot is reached, because dropping one table may already have
    // emptied the slots of tables nested in it.
    for (pmc_index_table &t : ictx->index_tables->tables)
        if (t.tree && (frame == 0xffffffff || t.owner == frame)) {
            // Must come before drop, which clears t.variable. A nested table dropped this way also
            // leaves no handle for its parent to follow later.
            store(ictx, t.variable, 0);
            drop(ictx, &t);
        }
}

void petico(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!arity(ictx, count, 3))
        return;
    pmc_index_table *t = table_of(ictx, slots[0]);
    result(ictx, count, slots, false, t ? static_cast<int32_t>(plbt_count(ictx->ectx, t->tree)) : 0);
}

void petifi(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!arity(ictx, count, 3))
        return;
    pmc_index_table *t = table_of(ictx, slots[0]);
    const bool empty = !t || plbt_count(ictx->ectx, t->tree) == 0;
    result(ictx, count, slots, empty, empty ? 0 : plbt_first_key(ictx->ectx, t->tree));
}

void petili(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!arity(ictx, count, 3))
        return;
    pmc_index_table *t = table_of(ictx, slots[0]);
    const bool empty = !t || plbt_count(ictx->ectx, t->tree) == 0;
    result(ictx, count, slots, empty, empty ? 0 : plbt_last_key(ictx->ectx, t->tree));
}

void petiex(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!arity(ictx, count, 4))
        return;
    pmc_index_table *t = table_of(ictx, slots[0]);
    int32_t n;
    // The order matters: n is set only when integer_at succeeds. A null key or a missing table
    // gives 0, not null.
    const bool present = t && integer_at(ictx, slots[2], n) && element_block(ictx->ectx, t->tree, n) != 0;
    result(ictx, count, slots, false, present ? 1 : 0);
}

void petipr(pei_context *ictx, uint16_t count, uint32_t *slots) { neighbour(ictx, count, slots, false); }

void petinx(pei_context *ictx, uint16_t count, uint32_t *slots) { neighbour(ictx, count, slots, true); }

void petid1(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!arity(ictx, count, 2))
        return;
    pmc_index_table *t = table_of(ictx, slots[0]);
    // Each pass removes the first key, so no position has to survive a deletion. The table itself
    // stays, empty, with its signature and owner.
    while (t && plbt_count(ictx->ectx, t->tree))
        delete_element(ictx, t, plbt_first_key(ictx->ectx, t->tree));
}

void petid2(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!arity(ictx, count, 3))
        return;
    pmc_index_table *t = table_of(ictx, slots[0]);
    int32_t n;
    if (t && integer_at(ictx, slots[2], n))
        delete_element(ictx, t, n);
}

// Deletes the keys from m to n, both included. A null bound or m greater than n deletes nothing.
void petid3(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!arity(ictx, count, 4))
        return;
    pmc_index_table *t = table_of(ictx, slots[0]);
    int32_t m, n;
    if (!t || !integer_at(ictx, slots[2], m) || !integer_at(ictx, slots[3], n) || m > n)
        return;
    psi_engine_context *ectx = ictx->ectx;
    if (plbt_count(ectx, t->tree) == 0)
        return;
    int32_t key = m;
    // The range may start between keys: with keys 1, 5 and 9 and the range 3 to 7, the walk starts
    // at 5, deletes it and stops at 9.
    if (!element_block(ectx, t->tree, key)) {
        key = plbt_next_key(ectx, t->tree, m);
        if (key == m || key < m)
            return;
    }
    while (key <= n) {
        // The next key is fetched while the current one is still in the tree to search from.
        const int32_t next = plbt_next_key(ectx, t->tree, key);
        delete_element(ictx, t, key);
        if (next == key)
            return;
        key = next;
    }
}

} // extern "C"
