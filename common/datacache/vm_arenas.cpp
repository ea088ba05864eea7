// The engine under the virtual memory: best-fit blocks in a fixed number of arenas, room
// made by writing unlocked blocks to a temporary page file, the page file's holes, its
// compaction and the adaptation of its limit; and the purge of one handle (cavhpurge),
// the step by which both the client and the engine write a block out.
//
// Invariants:
//  1. An arena's first arena-size bytes are an exact sequence of blocks whose sizes are
//     multiples of 8 (negative while free), followed by an 8-byte end marker of size 0.
//  2. A free block's first word is the arena offset of the next free block + 1 (0 ends the
//     list); a block in use holds its owner handle's number there.
//  3. Each free list is in ascending order of size; among equal sizes the newest is first.
//  4. A written-out handle's location is the page-file position of its data; the block's
//     header lies in the 8 bytes before it. Position 0 is never used.
//  5. A compaction either switches every written-out handle to the new file or, when it
//     fails, leaves every handle and the record on the old one.
#include "datacache/vm_engine.h"
#include "sosd/sca_leftovers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

cav_arena &arena_of(ca_virtual_memory *vm, int i)
{
    return vm->arenas[i];
}

cav_block *at(cav_arena &a, uint32_t word)
{
    return word ? reinterpret_cast<cav_block *>(a.base + word - 1) : nullptr;
}

uint32_t word_of(cav_arena &a, cav_block *b)
{
    return b ? static_cast<uint32_t>(reinterpret_cast<unsigned char *>(b) - a.base) + 1 : 0;
}

cav_block *next_in_memory(cav_block *b)
{
    int32_t s = b->size < 0 ? -b->size : b->size;
    return reinterpret_cast<cav_block *>(reinterpret_cast<unsigned char *>(b) + s);
}

cav_block *block_of(ca_memory_handle *h)
{
    return reinterpret_cast<cav_block *>(h->location - sizeof(cav_block));
}

bool locked(const ca_memory_handle *h)
{
    return (h->state & 0x7f) != 0;
}

uint32_t fail(ca_virtual_memory *vm, uint32_t code)
{
    caxer0push(vm->context, code);
    return code;
}

void put_u32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t get_u32(const unsigned char *p)
{
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t file_move(ca_virtual_memory *vm, ca_file_view *view, uint32_t position, void *buffer,
                   uint32_t length, int8_t direction)
{
    view->position = position;
    return scafvmove(vm->context, vm->pool, view, buffer, length, direction);
}

// Writes a block (header in its stored 32-bit form, then data) at a page-file position.
uint32_t write_block(ca_virtual_memory *vm, ca_file_view *view, uint32_t position, cav_block *block)
{
    unsigned char header[8];
    put_u32(header, block->word);
    put_u32(header + 4, static_cast<uint32_t>(block->size));
    uint32_t rc = file_move(vm, view, position, header, 8, 1);
    if (!rc)
        rc = file_move(vm, view, position + 8, block + 1, static_cast<uint32_t>(block->size) - 8, 1);
    return rc;
}

template <typename F>
void for_each_handle(ca_virtual_memory *vm, F f)
{
    for (cav_handle_block *b = vm->first_block; b; b = b->next)
        for (int16_t i = 0; i < vm->handles_per_block; ++i)
            if (!f(&b->handles[i]))
                return;
}

}  // namespace

ca_memory_handle *cavphandle(ca_virtual_memory *vm, uint32_t number)
{
    if (number == 0)
        return nullptr;
    uint32_t n = number - 1;
    uint32_t block = n / static_cast<uint32_t>(vm->handles_per_block);
    if (block >= vm->block_count)
        return nullptr;
    return &vm->block_table[block]->handles[n % static_cast<uint32_t>(vm->handles_per_block)];
}

void cavpinit(ca_virtual_memory *vm)
{
    cav_handle_block *b = vm->newest_block;
    uint32_t first = (vm->block_count - 1) * static_cast<uint32_t>(vm->handles_per_block) + 1;
    for (int16_t i = vm->handles_per_block - 1; i >= 0; --i) {
        ca_memory_handle *h = &b->handles[i];
        h->capacity = 0;
        h->location = 0;
        h->state = 0;
        h->use_count = 0;
        h->arena = 0;
        h->number = first + static_cast<uint32_t>(i);
        h->next_free = vm->free_handles;
        vm->free_handles = h;
    }
}

void cavpfradd(ca_virtual_memory *vm, int i, cav_block *block)
{
    cav_arena &a = arena_of(vm, i);
    if (++vm->free_blocks > vm->free_blocks_high)
        vm->free_blocks_high = vm->free_blocks;
    if (++a.free_count > a.free_high)
        a.free_high = a.free_count;
    if (block->size > 0)
        block->size = -block->size;
    cav_block *prev = nullptr, *cur = a.free_head;
    while (cur && -cur->size < -block->size) {
        prev = cur;
        cur = at(a, cur->word);
    }
    block->word = word_of(a, cur);
    if (prev)
        prev->word = word_of(a, block);
    else
        a.free_head = block;
}

cav_block *cavpfrdelete(ca_virtual_memory *vm, int i, cav_block *block)
{
    cav_arena &a = arena_of(vm, i);
    cav_block *prev = nullptr, *cur = a.free_head;
    while (cur && cur != block) {
        prev = cur;
        cur = at(a, cur->word);
    }
    if (!cur)
        return nullptr;
    if (prev)
        prev->word = block->word;
    else
        a.free_head = at(a, block->word);
    --vm->free_blocks;
    --a.free_count;
    block->size = -block->size;
    block->word = 0;
    return block;
}

void cavpcoalesce(ca_virtual_memory *vm, int i)
{
    cav_arena &a = arena_of(vm, i);
    bool merged = true;
    while (merged) {
        merged = false;
        for (cav_block *b = a.free_head; b; b = at(a, b->word)) {
            cav_block *n = next_in_memory(b);
            if (n->size < 0) {
                cavpfrdelete(vm, i, b);
                cavpfrdelete(vm, i, n);
                b->size += n->size;
                n->size = 0;
                cavpfradd(vm, i, b);
                merged = true;
                break;
            }
        }
    }
}

uint32_t cavputmem(ca_virtual_memory *vm, cav_block *block, int i)
{
    if (!vm->paging) {
        vm->context->free(vm->context, block);
        return 0;
    }
    cavpfradd(vm, i, block);
    cavpcoalesce(vm, i);
    return 0;
}

cav_block *cavpgetmem(ca_virtual_memory *vm, uint32_t size)
{
    ca_context *c = vm->context;
    if (!vm->paging) {
        auto *b = static_cast<cav_block *>(c->allocate(c, size));
        if (b) {
            std::memset(b, 0, size);
            b->size = static_cast<int32_t>(size);
        }
        return b;
    }
    cav_block *got = nullptr;
    for (int16_t i = 0; i < vm->arena_count && !got; ++i) {
        vm->current_arena = i;
        cav_arena &a = arena_of(vm, i);
        if (!a.base) {
            a.base = static_cast<unsigned char *>(c->allocate(c, size_t(vm->arena_size) + 8));
            if (!a.base)
                return nullptr;
            std::memset(a.base, 0, size_t(vm->arena_size) + 8);
            a.end = a.base + vm->arena_size + 8;
            auto *whole = reinterpret_cast<cav_block *>(a.base);
            whole->size = static_cast<int32_t>(vm->arena_size);
            if (vm->arena_size >= size)
                got = whole;
            else
                cavputmem(vm, whole, i);
            continue;
        }
        for (cav_block *b = a.free_head; b; b = at(a, b->word)) {
            if (static_cast<uint32_t>(-b->size) >= size) {
                got = cavpfrdelete(vm, i, b);
                break;
            }
        }
    }
    if (!got) {
        got = cavpswapout(vm, size, nullptr, vm->current_arena);
        if (!got) {
            fail(vm, CAV_ERR_MEMORY);
            return nullptr;
        }
    }
    if (static_cast<uint32_t>(got->size) >= size + 8) {
        auto *tail = reinterpret_cast<cav_block *>(reinterpret_cast<unsigned char *>(got) + size);
        tail->size = got->size - static_cast<int32_t>(size);
        tail->word = 0;
        got->size = static_cast<int32_t>(size);
        cavputmem(vm, tail, vm->current_arena);
    }
    std::memset(got + 1, 0, static_cast<uint32_t>(got->size) - 8);
    got->word = 0;
    return got;
}

cav_block *cavpswapout(ca_virtual_memory *vm, uint32_t size, void *, int)
{
    if (cavplpurge(vm) != 0)
        return nullptr;
    cav_block *b = cavpsync(vm, size + 8, nullptr, 0);
    if (!b)
        return nullptr;
    int i = vm->current_arena;
    while (static_cast<uint32_t>(b->size) - 8 < size) {
        cav_block *n = next_in_memory(b);
        if (n->size < 0) {
            cavpfrdelete(vm, i, n);
        } else {
            ca_memory_handle *h = cavphandle(vm, n->word);
            if (!h || !cavpwrite(vm, h))
                return nullptr;
        }
        b->size += n->size;
    }
    return b;
}

cav_block *cavpsync(ca_virtual_memory *vm, uint32_t size, void *, int)
{
    for (int16_t i = 0; i < vm->arena_count; ++i) {
        vm->current_arena = i;
        cav_arena &a = arena_of(vm, i);
        if (!a.base)
            continue;
        auto movable = [&](cav_block *b) {
            if (b->size < 0)
                return true;
            if (b->size == 0)
                return false;
            ca_memory_handle *h = cavphandle(vm, b->word);
            return h && !locked(h);
        };
        cav_block *b = reinterpret_cast<cav_block *>(a.base);
        while (b->size != 0) {
            if (!movable(b)) {
                b = next_in_memory(b);
                continue;
            }
            uint32_t sum = 0;
            cav_block *run = b;
            while (run->size != 0 && movable(run) && sum < size) {
                sum += static_cast<uint32_t>(run->size < 0 ? -run->size : run->size);
                run = next_in_memory(run);
            }
            if (sum >= size) {
                if (b->size < 0)
                    return cavpfrdelete(vm, i, b);
                ca_memory_handle *h = cavphandle(vm, b->word);
                return cavpwrite(vm, h);
            }
            b = run;
        }
    }
    fail(vm, CAV_ERR_NO_RUN);
    return nullptr;
}

uint32_t cavplpurge(ca_virtual_memory *vm)
{
    int64_t budget = int64_t(vm->purge_percentage) * ((int64_t(vm->arena_count) * vm->arena_size) / 100);
    // The walk goes in table order as always, but from the first handle that may be
    // purgeable: every one before it is free, written out or locked (an unlock, an allocation
    // or a read back moves the mark down again).
    const uint32_t first = vm->purge_from ? vm->purge_from - 1 : 0;
    const auto per_block = static_cast<uint32_t>(vm->handles_per_block);
    uint32_t next = vm->block_count * per_block + 1;  // past the last handle: nothing left
    // Whatever becomes purgeable while the walk writes handles out lowers the mark again.
    vm->purge_from = UINT32_MAX;
    for (uint32_t b = first / per_block; b < vm->block_count && next > vm->block_count * per_block; ++b)
        for (uint32_t i = b == first / per_block ? first % per_block : 0; i < per_block; ++i) {
            ca_memory_handle *h = &vm->block_table[b]->handles[i];
            if (budget <= 0) {
                next = h->number;
                break;
            }
            if (h->use_count && (h->state & 0x80) && !locked(h)) {
                uint32_t capacity = h->capacity;
                int32_t before = caxernerrors(vm->context);
                cavhpurge(vm, h);
                if (caxernerrors(vm->context) != before) {
                    // The failed handle is still in memory: the next purge looks at it again.
                    vm->purge_from = std::min(vm->purge_from, h->number);
                    return caxercode(vm->context);
                }
                budget -= capacity;
            }
        }
    vm->purge_from = std::min(vm->purge_from, next);
    return 0;
}

cav_block *cavpwrite(ca_virtual_memory *vm, ca_memory_handle *h)
{
    if (!h || !h->use_count || !(h->state & 0x80))
        return nullptr;
    cav_block *block = block_of(h);
    uint32_t s = static_cast<uint32_t>(block->size);
    uint32_t position;
    if (vm->free_region_size >= s) {
        position = vm->free_region_position;
        unsigned char next[8];
        if (file_move(vm, vm->view, position, next, 8, 0) != 0)
            return nullptr;
        if (write_block(vm, vm->view, position, block) != 0)
            return nullptr;
        vm->free_region_position = get_u32(next);
        vm->free_region_size = get_u32(next + 4);
    } else if (uint64_t(vm->file_end) + s <= vm->file_limit) {
        position = vm->file_end;
        if (write_block(vm, vm->view, position, block) != 0)
            return nullptr;
        vm->file_end += s;
    } else {
        if (cavpfcompact(vm) != 0) {
            fail(vm, CAV_ERR_MEMORY);
            return nullptr;
        }
        position = vm->file_end;
        if (write_block(vm, vm->view, position, block) != 0)
            return nullptr;
        vm->file_end += s;
        if (vm->file_end > vm->file_limit || vm->file_end < vm->file_limit / 8) {
            uint32_t limit = vm->file_limit;
            if (vm->callback) {
                if (vm->callback(vm->context, vm->callback_data, vm->file_limit, &limit) != 0)
                    return nullptr;
            } else if (vm->file_end > vm->file_limit) {
                limit = vm->file_limit * 2;
            } else {
                limit = vm->file_limit / 2;
            }
            vm->file_limit = limit;
        }
    }
    h->state = 0;
    h->location = position + 8;
    return block;
}

uint32_t cavhpurge(ca_virtual_memory *vm, ca_memory_handle *h)
{
    if (!vm->paging || (h->state & 0x7f) || !(h->state & 0x80) || !h->use_count)
        return 0;
    int arena = h->arena;
    cav_block *b = cavpwrite(vm, h);
    if (b)
        cavputmem(vm, b, arena);
    return 0;
}

namespace {

// The folder part of vm->tmpdir (empty for the current folder) and the name start after it.
std::pair<std::string, std::string> page_file_place(const ca_virtual_memory *vm)
{
    const std::string prefix = vm->tmpdir ? vm->tmpdir : "";
    const size_t slash = prefix.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), prefix};
    return {prefix.substr(0, slash + 1), prefix.substr(slash + 1)};
}

}  // namespace

// A page file outlives a run that is stopped or killed unless its name says whose it is: the
// run's signal handlers and the next paging memory's sweep go by that name.
char *cavpfname(ca_virtual_memory *vm)
{
    char stem[64];
    scab_leftover_stem(SCAB_TAG_PAGE_FILE, stem, sizeof stem);
    const auto [folder, start] = page_file_place(vm);
    return scafzname(vm->context, vm->pool, (folder + stem + start).c_str());
}

void cavpfwatch(ca_virtual_memory *vm)
{
    // Swept the first time only: a process makes one paging memory after another (the
    // background server several for every report), and what dead runs left is there when it
    // starts; reading a large temporary folder each time cost more than the report. (An
    // empty folder part is the current folder.)
    scab_leftover_settle(page_file_place(vm).first.c_str(), SCAB_TAG_PAGE_FILE);
}

uint32_t cavpfcompact(ca_virtual_memory *vm)
{
    ca_context *c = vm->context;
    char *name = cavpfname(vm);
    if (!name)
        return CAV_ERR_MEMORY;
    ca_file_view *fresh = scafvopen(c, vm->pool, name, 0x142);
    c->free(c, name);
    if (!fresh)
        return CAV_ERR_MEMORY;
    // New positions are collected first and applied only once every block is copied.
    std::vector<std::pair<ca_memory_handle *, uint32_t>> moved;
    std::vector<unsigned char> buffer(1);
    uint32_t end = 1;
    bool ok = true;
    for_each_handle(vm, [&](ca_memory_handle *h) {
        if (!h->use_count || (h->state & 0x80))
            return true;
        uint32_t n = h->capacity + 8;
        if (buffer.size() < n)
            buffer.resize(n);
        if (file_move(vm, vm->view, static_cast<uint32_t>(h->location) - 8, buffer.data(), n, 0) != 0 ||
            file_move(vm, fresh, end, buffer.data(), n, 1) != 0) {
            ok = false;
            return false;
        }
        moved.emplace_back(h, end + 8);
        end += n;
        return true;
    });
    if (!ok) {
        scafvclose(c, vm->pool, fresh);
        return CAV_ERR_MEMORY;
    }
    for (auto &m : moved)
        m.first->location = m.second;
    scafvclose(c, vm->pool, vm->view);
    vm->view = fresh;
    vm->file_end = end;
    vm->free_region_position = 0;
    vm->free_region_size = 0;
    return 0;
}

uint32_t cavpscramble(ca_virtual_memory *vm)
{
    uint32_t rc = 0;
    for_each_handle(vm, [&](ca_memory_handle *h) {
        if (h->use_count && (h->state & 0x80) && !locked(h)) {
            int32_t before = caxernerrors(vm->context);
            cavhpurge(vm, h);
            if (caxernerrors(vm->context) != before) {
                rc = fail(vm, CAV_ERR_MEMORY);
                return false;
            }
        }
        return true;
    });
    return rc;
}
