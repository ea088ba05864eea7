// Character-mode page buffers in virtual memory: one page of the program is resident at a
// time, its blocks in pools shared by all pages; every other page keeps each block only in
// compressed form, in its own piece of the run's virtual-memory file.
//
// Invariants:
//  1. At most one page is current; only the current page has block pointers (into the pools).
//  2. A page's stored piece of a block, when there is one, holds that block's last stored
//     compressed form; a block without a piece is blank.
//  3. The pools only grow (more blocks, larger blocks) until page_free_block_pools.
//
// States of a page: stored (not current) -> page_set_current -> resident and current ->
// page_set_current of another page (compressed and stored) or page_release (dropped).
//
// Stored form of a block: runs of {skip count, run header, data}, ended by two zero bytes.
#include <cstring>
#include <new>

#include "ca_context.h"
#include "datacache/ca_vm.h"
#include "page.h"
#include "run_context.h"

namespace {

// The program's block pools and compression buffer.
struct block_pool {
    // The block addresses; the array and the blocks are allocated, resized and freed through the
    // `rc->ca` of the call at hand, so that context must be able to handle memory taken in earlier
    // calls.
    unsigned char **blocks = nullptr;
    uint32_t count = 0;
    // Bytes each block has room for. It can exceed a page's own block size, so code working on a
    // page must go by the page's `block_size`, not by this.
    uint32_t size = 0;
};

// One instance serves the whole program. Text and attributes have separate pools because a page's
// two grids are resident together and their blocks may differ in size.
struct page_program_state {
    page_buffer *current = nullptr;
    block_pool text_pool;
    block_pool attribute_pool;
    // Scratch space for the compressed form of one block at a time; store_grid copies the result
    // into the block's piece before it compresses the next block.
    unsigned char *buffer = nullptr;
    uint32_t buffer_capacity = 0;
};

page_program_state state;

// Pushes the allocation error on the context's error stack and also returns it, so callers just
// pass the status on without pushing it again.
uint32_t fail_memory(run_context *rc)
{
    caxer0push(rc->ca, CAXNM_ERR_ALLOC);
    return CAXNM_ERR_ALLOC;
}

// Failures of the virtual-memory calls come back as 0xFFFFFFFF; nothing is pushed on the error
// stack here.
uint32_t fail_vm(run_context *rc)
{
    (void)rc;
    return static_cast<uint32_t>(-1);
}

// ---- Compression --------------------------------------------------------------------

struct block_writer {
    unsigned char *out;
    uint32_t length = 0;
    uint32_t last_end = 0;  // where the previous run ended, for the next skip count
};

// Writes the run for bytes `start` to `end` (exclusive). The skip counts from the end of the
// previous run, not from the start of the block, so runs must be written in rising order without
// overlap. For a first run at 5 to 9 and a second at 12 to 15, the skips are 5 and 3.
void page_put_literal(block_writer &w, const unsigned char *block, uint32_t start, uint32_t end)
{
    w.length += page_put_skip(w.out + w.length, start - w.last_end);
    w.length += page_put_run(w.out + w.length, 1, end - start);
    std::memcpy(w.out + w.length, block + start, end - start);
    w.length += end - start;
    w.last_end = end;
}

// Like page_put_literal, but the run header has its literal flag clear and one data byte stands
// for the whole run: forty bytes of value 3 right after the previous run become 00 28 03.
void page_put_fill(block_writer &w, unsigned char byte, uint32_t start, uint32_t end)
{
    w.length += page_put_skip(w.out + w.length, start - w.last_end);
    w.length += page_put_run(w.out + w.length, 0, end - start);
    w.out[w.length++] = byte;
    w.last_end = end;
}

uint32_t finish(block_writer &w)
{
    // With no run written the block is blank. The length 0 tells store_grid to keep no piece for
    // it, so the end mark must not be added here.
    if (w.length == 0)
        return 0;
    // The end mark reads as a skip of 0 and a run of length 0. No real run has length 0, so
    // page_expand_block can stop here even when older bytes follow in the piece.
    w.out[w.length++] = 0;
    w.out[w.length++] = 0;
    return w.length;
}

// Blank stretches are passed over eight bytes at a time: most of a report page is blank.
uint32_t skip_blank_words(const unsigned char *block, uint32_t at, uint32_t size, uint64_t blank)
{
    // Copying into a word lets `at` have any alignment. The last few bytes, fewer than eight, and
    // a word that is partly blank are left to the caller's bytewise loop.
    while (at + 8 <= size) {
        uint64_t word;
        std::memcpy(&word, block + at, 8);
        if (word != blank)
            break;
        at += 8;
    }
    return at;
}

// Text cells of one byte: blanks are spaces; a literal may hold single spaces and ends at two
// spaces in a row, without its trailing space.
uint32_t page_compress_narrow(const unsigned char *block, uint32_t size, unsigned char *out)
{
    // Example: the cells "ab c  d" give a literal "ab c" (00 84 and four characters), then a skip
    // of 2 and a literal "d" (02 81 and one character), then 00 00. The single space stays inside
    // the first literal, since ending the run there would cost a new skip and header.
    block_writer w{out};
    uint32_t i = 0;
    while (i < size) {
        i = skip_blank_words(block, i, size, 0x2020202020202020ull);
        while (i < size && block[i] == ' ')
            ++i;
        if (i >= size)
            break;
        // `i` is on a non-space here, so the literal has at least one byte and the outer loop
        // moves forward.
        uint32_t start = i;
        for (;;) {
            const void *space = std::memchr(block + i, ' ', size - i);
            if (!space) {
                i = size;
                break;
            }
            i = static_cast<uint32_t>(static_cast<const unsigned char *>(space) - block);
            // A space in the last cell also ends the literal: it is blank after the reset, so it
            // need not be stored.
            if (i + 1 == size || block[i + 1] == ' ')
                break;
            // The byte after this single space was just seen to be a non-space, so the search can
            // resume behind both.
            i += 2;
            if (i >= size) {
                i = size;
                break;
            }
        }
        page_put_literal(w, block, start, i);
    }
    return finish(w);
}

// Text cells of two bytes: the same over 16-bit cells with the blank 0x0020, in bytes.
uint32_t page_compress_wide(const unsigned char *block, uint32_t size, unsigned char *out)
{
    // `cell` is a cell index, not a byte offset. The value is copied out, so the block needs no
    // 16-bit alignment, and compared in the machine's own byte order, the same order in which
    // load_grid writes the blanks.
    auto blank = [&](uint32_t cell) {
        uint16_t value;
        std::memcpy(&value, block + 2 * cell, 2);
        return value == 0x0020;
    };
    block_writer w{out};
    uint32_t cells = size / 2;
    uint32_t i = 0;
    while (i < cells) {
        if (blank(i)) {
            ++i;
            continue;
        }
        uint32_t start = i;
        while (i < cells && !(blank(i) && (i + 1 == cells || blank(i + 1))))
            ++i;
        // The loop counts cells while the stored form counts bytes, so both ends are doubled: text
        // in cells 3 to 5 becomes a skip of 6 and a literal of 6 bytes.
        page_put_literal(w, block, 2 * start, 2 * i);
    }
    return finish(w);
}

// Attribute bytes: zeros are blank; two or more equal bytes make a fill run; other bytes
// make literals that may hold single zeros and end at two zeros in a row.
uint32_t page_compress_attributes(const unsigned char *block, uint32_t size, unsigned char *out)
{
    // Example: the bytes 3 0 5 5 5 0 0 give a literal of two bytes (00 82 03 00), a fill of three
    // fives (00 03 05) and the end mark; the two trailing zeros are left out.
    block_writer w{out};
    uint32_t i = 0;
    while (i < size) {
        if (block[i] == 0) {
            i = skip_blank_words(block, i, size, 0);
            while (i < size && block[i] == 0)
                ++i;
            continue;
        }
        if (i + 1 < size && block[i + 1] == block[i]) {
            uint32_t start = i;
            while (i < size && block[i] == block[start])
                ++i;
            page_put_fill(w, block[start], start, i);
            continue;
        }
        // The first byte is neither zero nor equal to its neighbour, as the tests above have
        // settled, so the loop takes it and the literal is never empty.
        uint32_t start = i;
        while (i < size) {
            if (block[i] == 0 && (i + 1 == size || block[i + 1] == 0))
                break;
            // An equal pair ends the literal so that the next pass can store it as a fill run.
            if (block[i] != 0 && i + 1 < size && block[i + 1] == block[i])
                break;
            ++i;
        }
        page_put_literal(w, block, start, i);
    }
    return finish(w);
}

// ---- Pools and grids ----------------------------------------------------------------

uint32_t grow_pool(run_context *rc, block_pool &pool, uint32_t count, uint32_t size)
{
    // Growth has two steps: missing blocks are added at the pool's present size, then all blocks
    // are enlarged if the request needs it. A pool of 3 blocks of 4000 bytes asked for 5 of 6000
    // first gets two more of 4000, then all five are resized. Blocks may move in the process, so
    // pointers taken from the pool before the call must not be used after it.
    if (pool.count < count) {
        auto *blocks = static_cast<unsigned char **>(
            rc->ca->reallocate(rc->ca, pool.blocks, count * sizeof(unsigned char *)));
        if (!blocks)
            return fail_memory(rc);
        // Stored at once, before any block is allocated, because the old array may already be
        // gone.
        pool.blocks = blocks;
        for (uint32_t b = pool.count; b < count; ++b) {
            blocks[b] = static_cast<unsigned char *>(rc->ca->allocate(rc->ca, pool.size ? pool.size : size));
            if (!blocks[b]) {
                // Counts just the blocks that exist, so release_pool does not touch the entries
                // never filled.
                pool.count = b;
                return fail_memory(rc);
            }
        }
        pool.count = count;
        if (!pool.size)
            pool.size = size;
    }
    if (pool.size < size) {
        for (uint32_t b = 0; b < pool.count; ++b) {
            auto *grown = static_cast<unsigned char *>(rc->ca->reallocate(rc->ca, pool.blocks[b], size));
            if (!grown)
                return fail_memory(rc);
            pool.blocks[b] = grown;
        }
        // Set after the last block has grown; a failure part way keeps the old size, and a later
        // call goes over all blocks again.
        pool.size = size;
    }
    return 0;
}

void release_pool(run_context *rc, block_pool &pool)
{
    for (uint32_t b = 0; b < pool.count; ++b)
        rc->ca->free(rc->ca, pool.blocks[b]);
    if (pool.blocks)
        rc->ca->free(rc->ca, pool.blocks);
    // Back to an empty pool, so the next page_set_current can build it anew.
    pool = block_pool{};
}

uint32_t load_grid(run_context *rc, page_buffer *page, page_block_kind kind)
{
    bool text = kind != PAGE_ATTRIBUTES;
    page_store &store = text ? page->text_store : page->attribute_store;
    block_pool &pool = text ? state.text_pool : state.attribute_pool;
    unsigned char **blocks = text ? page->text_blocks : page->attribute_blocks;
    // The pool must be grown before any pointer is handed to the page, since growing can move the
    // blocks.
    if (uint32_t status = grow_pool(rc, pool, page->block_count, store.block_size))
        return status;
    // The pool still holds the cells of whichever page used it last. The reset clears them, and it
    // is also required by the stored form, which records no blank stretches: skipped bytes keep
    // what is written here.
    for (uint32_t b = 0; b < page->block_count; ++b) {
        blocks[b] = pool.blocks[b];
        if (kind == PAGE_TEXT_NARROW) {
            std::memset(blocks[b], ' ', store.block_size);
        } else if (kind == PAGE_TEXT_WIDE) {
            const uint16_t blank = 0x0020;
            for (uint32_t at = 0; at + 1 < store.block_size; at += 2)
                std::memcpy(blocks[b] + at, &blank, 2);
        } else {
            std::memset(blocks[b], 0, store.block_size);
        }
    }
    if (store.pieces) {
        for (uint32_t b = 0; b < page->block_count; ++b) {
            if (!store.pieces[b])
                continue;
            auto *stored = static_cast<unsigned char *>(cavlock(page->vm, store.pieces[b]));
            if (!stored)
                return fail_vm(rc);
            // A piece that does not read back whole leaves what it gave; the rest stays blank.
            page_expand_block(stored, store.capacity[b], blocks[b], store.block_size);
            cavunlock(page->vm, store.pieces[b]);
        }
    }
    (text ? page->resident_text : page->resident_attributes) = 1;
    return 0;
}

uint32_t allocate_store_arrays(run_context *rc, page_buffer *page, page_store &store)
{
    // The three arrays exist together or not at all, so `pieces` stands for all of them. They are
    // made on the first block that is not blank, and an entirely blank page needs none.
    if (store.pieces)
        return 0;
    uint32_t n = page->block_count;
    store.pieces = static_cast<ca_memory_handle **>(rmem_alloc(rc, n * sizeof(ca_memory_handle *)));
    store.locked = static_cast<unsigned char **>(rmem_alloc(rc, n * sizeof(unsigned char *)));
    store.capacity = static_cast<uint32_t *>(rmem_alloc(rc, n * sizeof(uint32_t)));
    if (!store.pieces || !store.locked || !store.capacity) {
        rmem_free(rc, store.pieces);
        rmem_free(rc, store.locked);
        rmem_free(rc, store.capacity);
        store.pieces = nullptr;
        store.locked = nullptr;
        store.capacity = nullptr;
        return fail_memory(rc);
    }
    return 0;
}

// Writes one resident grid into its pieces and takes its blocks away from the page. After a
// failure the grid stays resident with its pool blocks, so the call can be repeated. Without
// `compress` each block is treated as blank and any piece it had is freed.
uint32_t store_grid(run_context *rc, page_buffer *page, page_block_kind kind, bool compress)
{
    bool text = kind != PAGE_ATTRIBUTES;
    page_store &store = text ? page->text_store : page->attribute_store;
    unsigned char **blocks = text ? page->text_blocks : page->attribute_blocks;
    // A grid stored by an earlier attempt that failed on the other grid is not resident.
    if (!(text ? page->resident_text : page->resident_attributes))
        return 0;
    if (compress && state.buffer_capacity < store.block_size + 10) {
        auto *buffer = static_cast<unsigned char *>(rc->ca->reallocate(rc->ca, state.buffer, store.block_size + 10));
        if (!buffer)
            return fail_memory(rc);
        state.buffer = buffer;
        state.buffer_capacity = store.block_size + 10;
    }
    for (uint32_t b = 0; b < page->block_count; ++b) {
        uint32_t length = compress ? page_compress_block(kind, blocks[b], store.block_size, state.buffer) : 0;
        // A blank block of a page without stored blocks needs nothing. When the arrays exist, the
        // block goes on, because an older piece may have to be removed.
        if (length == 0 && !store.pieces)
            continue;
        if (uint32_t status = allocate_store_arrays(rc, page, store))
            return status;
        // A piece is reused as long as the new form fits. One made for 40 bytes has a capacity of
        // 50: a new form of 45 bytes goes into it, while one of 51 frees it and gets a piece of
        // 61. A block that has become blank must lose its piece, or its old cells would come back
        // at the next load.
        if (store.pieces[b] && (length == 0 || length > store.capacity[b])) {
            cavfree(page->vm, store.pieces[b]);
            store.pieces[b] = nullptr;
            store.capacity[b] = 0;
        }
        if (length == 0)
            continue;
        if (!store.pieces[b]) {
            // Ten bytes of spare room let the block grow a little on later stores without a new
            // piece.
            store.pieces[b] = cavalloc(page->vm, length + 10);
            if (!store.pieces[b])
                return fail_vm(rc);
            store.capacity[b] = length + 10;
        }
        store.locked[b] = static_cast<unsigned char *>(cavlock(page->vm, store.pieces[b]));
        if (!store.locked[b])
            return fail_vm(rc);
        std::memcpy(store.locked[b], state.buffer, length);
        cavunlock(page->vm, store.pieces[b]);
        store.locked[b] = nullptr;
    }
    // The pointers are cleared after every block is safely stored, since the pool is about to be
    // filled by another page.
    for (uint32_t b = 0; b < page->block_count; ++b)
        blocks[b] = nullptr;
    (text ? page->resident_text : page->resident_attributes) = 0;
    return 0;
}

page_block_kind text_kind(const page_buffer *page)
{
    return page->wide ? PAGE_TEXT_WIDE : PAGE_TEXT_NARROW;
}

uint32_t page_load_text(run_context *rc, page_buffer *page)
{
    return load_grid(rc, page, text_kind(page));
}

uint32_t page_load_attributes(run_context *rc, page_buffer *page)
{
    return load_grid(rc, page, PAGE_ATTRIBUTES);
}

uint32_t page_store_text(run_context *rc, page_buffer *page, bool compress)
{
    return store_grid(rc, page, text_kind(page), compress);
}

uint32_t page_store_attributes(run_context *rc, page_buffer *page, bool compress)
{
    return store_grid(rc, page, PAGE_ATTRIBUTES, compress);
}

uint32_t store_page(run_context *rc, page_buffer *page, bool compress)
{
    // Each grid leaves the resident state by itself, so when the attributes fail after the text
    // was stored, a repeated call handles the attributes alone.
    if (uint32_t status = page_store_text(rc, page, compress))
        return status;
    return page_store_attributes(rc, page, compress);
}

void free_store(run_context *rc, page_buffer *page, page_store &store)
{
    // Pieces go back to the page's own virtual memory, the arrays to the run's memory. With the
    // pointers null afterwards the grid counts as blank, and a second call does nothing.
    if (!store.pieces)
        return;
    for (uint32_t b = 0; b < page->block_count; ++b)
        if (store.pieces[b])
            cavfree(page->vm, store.pieces[b]);
    rmem_free(rc, store.pieces);
    rmem_free(rc, store.locked);
    rmem_free(rc, store.capacity);
    store.pieces = nullptr;
    store.locked = nullptr;
    store.capacity = nullptr;
}

void page_free_text_store(run_context *rc, page_buffer *page)
{
    free_store(rc, page, page->text_store);
}

void page_free_attribute_store(run_context *rc, page_buffer *page)
{
    free_store(rc, page, page->attribute_store);
}

void unload(page_buffer *page)
{
    // Drops the cells without storing them. The blocks themselves belong to the pools and stay
    // there for the next page.
    for (uint32_t b = 0; b < page->block_count; ++b) {
        page->text_blocks[b] = nullptr;
        page->attribute_blocks[b] = nullptr;
    }
    page->resident_text = 0;
    page->resident_attributes = 0;
}

}  // namespace

// ---- Number codecs ------------------------------------------------------------------

uint32_t page_put_skip(unsigned char *out, uint32_t count)
{
    // The leading bits of the first byte give the length: 0 one byte, 10 two, 110 three, 111 four.
    // Each longer form subtracts the first count it serves, so no count has two forms: 127 is 7F,
    // 128 is 80 00, and 300 is 172 above 128, giving 80 AC. The limits follow from the bits left:
    // 128 + 2^14 = 16512 and 16512 + 2^21 = 2113664.
    if (count < 128) {
        out[0] = static_cast<unsigned char>(count);
        return 1;
    }
    if (count < 16512) {
        uint32_t v = count - 128;
        out[0] = static_cast<unsigned char>(0x80 | (v >> 8));
        out[1] = static_cast<unsigned char>(v);
        return 2;
    }
    if (count < 2113664) {
        uint32_t v = count - 16512;
        out[0] = static_cast<unsigned char>(0xC0 | (v >> 16));
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
        return 3;
    }
    uint32_t v = count - 2113664;
    out[0] = static_cast<unsigned char>(0xE0 | ((v >> 24) & 0x1F));
    out[1] = static_cast<unsigned char>(v >> 16);
    out[2] = static_cast<unsigned char>(v >> 8);
    out[3] = static_cast<unsigned char>(v);
    return 4;
}

uint32_t page_get_skip(const unsigned char *in, uint32_t available, uint32_t *count)
{
    if (available < 1)
        return 0;
    unsigned char b = in[0];
    // Must mirror the prefixes of page_put_skip. The length is settled from the first byte and
    // checked against `available` before any further byte is read.
    uint32_t n = (b & 0x80) == 0 ? 1 : (b & 0xC0) == 0x80 ? 2 : (b & 0xE0) == 0xC0 ? 3 : 4;
    if (available < n)
        return 0;
    switch (n) {
    case 1: *count = b; break;
    case 2: *count = (((b & 0x3Fu) << 8) | in[1]) + 128; break;
    case 3: *count = (((b & 0x1Fu) << 16) | (in[1] << 8) | in[2]) + 16512; break;
    default: *count = (((b & 0x1Fu) << 24) | (in[1] << 16) | (in[2] << 8) | in[3]) + 2113664; break;
    }
    return n;
}

uint32_t page_put_run(unsigned char *out, int32_t literal, uint32_t length)
{
    // The top bit marks a literal, which leaves one bit less for the number than in a skip count.
    // The limits are therefore 64, 64 + 2^13 = 8256 and 8256 + 2^20 = 1056832. A literal of 81
    // bytes is 17 above 64 and becomes C0 11; a fill of the same length becomes 40 11.
    unsigned char flag = literal ? 0x80 : 0;
    if (length < 64) {
        out[0] = static_cast<unsigned char>(flag | length);
        return 1;
    }
    if (length < 8256) {
        uint32_t v = length - 64;
        out[0] = static_cast<unsigned char>(flag | 0x40 | (v >> 8));
        out[1] = static_cast<unsigned char>(v);
        return 2;
    }
    if (length < 1056832) {
        uint32_t v = length - 8256;
        out[0] = static_cast<unsigned char>(flag | 0x60 | (v >> 16));
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
        return 3;
    }
    uint32_t v = length - 1056832;
    out[0] = static_cast<unsigned char>(flag | 0x70 | ((v >> 24) & 0x0F));
    out[1] = static_cast<unsigned char>(v >> 16);
    out[2] = static_cast<unsigned char>(v >> 8);
    out[3] = static_cast<unsigned char>(v);
    return 4;
}

uint32_t page_get_run(const unsigned char *in, uint32_t available, int32_t *literal, uint32_t *length)
{
    if (available < 1)
        return 0;
    unsigned char b = in[0];
    *literal = (b & 0x80) != 0;
    // The literal flag is left out of these tests; the bits below it choose the length as
    // page_put_run wrote them.
    uint32_t n = (b & 0x40) == 0 ? 1 : (b & 0x60) == 0x40 ? 2 : (b & 0x70) == 0x60 ? 3 : 4;
    if (available < n)
        return 0;
    switch (n) {
    case 1: *length = b & 0x3Fu; break;
    case 2: *length = (((b & 0x1Fu) << 8) | in[1]) + 64; break;
    case 3: *length = (((b & 0x0Fu) << 16) | (in[1] << 8) | in[2]) + 8256; break;
    default: *length = (((b & 0x0Fu) << 24) | (in[1] << 16) | (in[2] << 8) | in[3]) + 1056832; break;
    }
    return n;
}

// ---- Block codec --------------------------------------------------------------------

namespace {

// A text block holds one byte or one 16-bit unit per cell, as the page was made.
uint32_t page_compress_text(const unsigned char *block, uint32_t size, unsigned char *out, bool wide)
{
    return wide ? page_compress_wide(block, size, out) : page_compress_narrow(block, size, out);
}

}  // namespace

uint32_t page_compress_block(page_block_kind kind, const unsigned char *block, uint32_t size, unsigned char *out)
{
    if (kind == PAGE_ATTRIBUTES)
        return page_compress_attributes(block, size, out);
    return page_compress_text(block, size, out, kind == PAGE_TEXT_WIDE);
}

// The stored bytes come back from virtual memory, so every count is checked against the
// block and against the bytes that are left before it is used.
bool page_expand_block(const unsigned char *stored, uint32_t length, unsigned char *block, uint32_t size)
{
    uint32_t in = 0;
    // Wider than the counts, so that adding a large skip from damaged input cannot wrap round and
    // pass the check against `size`.
    uint64_t at = 0;
    while (in < length) {
        uint32_t skip = 0, run = 0;
        int32_t literal = 0;
        uint32_t n = page_get_skip(stored + in, length - in, &skip);
        if (n == 0)
            return false;
        in += n;
        n = page_get_run(stored + in, length - in, &literal, &run);
        if (n == 0)
            return false;
        in += n;
        // The end mark; its skip count has no effect and the bytes behind it are not looked at.
        if (run == 0)
            return true;
        at += skip;
        // Checked before anything of this run is written. Earlier runs remain in the block when
        // false is returned, which load_grid accepts.
        if (at + run > size)
            return false;
        if (literal) {
            if (length - in < run)
                return false;
            std::memcpy(block + at, stored + in, run);
            in += run;
        } else {
            if (length - in < 1)
                return false;
            std::memset(block + at, stored[in], run);
            in += 1;
        }
        at += run;
    }
    // Input that ends exactly after a run counts as whole even without an end mark.
    return true;
}

// ---- Pages --------------------------------------------------------------------------

page_buffer *page_current(void)
{
    return state.current;
}

uint32_t page_set_current(run_context *rc, page_buffer *page)
{
    if (state.current == page)
        return 0;
    // The old page must be stored before the new one is loaded, because both use the same pool
    // blocks and load_grid overwrites them. If storing fails, the old page stays current and the
    // new one is not touched.
    if (state.current) {
        if (uint32_t status = store_page(rc, state.current, true))
            return status;
        state.current = nullptr;
    }
    if (!page->resident_text)
        if (uint32_t status = page_load_text(rc, page))
            return status;
    if (!page->resident_attributes)
        if (uint32_t status = page_load_attributes(rc, page))
            return status;
    // Set once both grids are loaded; when a load fails, no page is current.
    state.current = page;
    return 0;
}

uint32_t page_release(run_context *rc, page_buffer *page, int32_t keep)
{
    // Keeping a page that is not current makes it current the ordinary way: marking it
    // alone would leave it without its blocks and drop the current page's cells.
    if (keep)
        return page_set_current(rc, page);
    // Both the stored pieces and the resident cells go, so the page is blank if it is made current
    // again. Its size and its list of printer codes are not changed.
    page_free_text_store(rc, page);
    page_free_attribute_store(rc, page);
    unload(page);
    // Only this page's cells go; another current page keeps its own.
    if (state.current == page)
        state.current = nullptr;
    return 0;
}

uint32_t page_release_buffers(run_context *rc, page_buffer *page)
{
    uint32_t status = 0;
    // Leaves no page current: another page's cells are compressed into its own pieces first, while
    // the cells of `page` itself are dropped, as its stored blocks are freed below.
    if (state.current) {
        if (state.current != page)
            status = store_page(rc, state.current, true);
        else
            unload(page);
        state.current = nullptr;
    }
    page_free_text_store(rc, page);
    page_free_attribute_store(rc, page);
    return status;
}

void page_free_block_pools(run_context *rc)
{
    // Call this when no page is current. A current page's row pointers lead into these blocks, and
    // neither they nor `state.current` are reset here.
    release_pool(rc, state.text_pool);
    release_pool(rc, state.attribute_pool);
    if (state.buffer)
        rc->ca->free(rc->ca, state.buffer);
    state.buffer = nullptr;
    state.buffer_capacity = 0;
}

unsigned char *page_text_row(page_buffer *page, int32_t row)
{
    // The page must be current and `row` from 0 to height - 1, which is not checked. Rows do not
    // cross blocks: with 4 rows per block and a width of 80, row 5 is row 1 of block 1 and starts
    // at byte 81, or at byte 162 with wide cells. The pointer holds until the page stops being
    // current.
    uint32_t cell = page->wide ? 2 : 1;
    uint32_t block = static_cast<uint32_t>(row) / page->rows_per_block;
    uint32_t inner = static_cast<uint32_t>(row) % page->rows_per_block;
    return page->text_blocks[block] + inner * (page->width + 1) * cell;
}

unsigned char *page_attribute_row(page_buffer *page, int32_t row)
{
    // The same row split as for text, always with one byte per cell, so column c of this row
    // describes cell c of the text row whatever the cell width.
    uint32_t block = static_cast<uint32_t>(row) / page->rows_per_block;
    uint32_t inner = static_cast<uint32_t>(row) % page->rows_per_block;
    return page->attribute_blocks[block] + inner * (page->width + 1);
}
