// The heap record over the process heap. Each block carries its size in front of it, so
// that the size entry answers exactly; the pointer checks read the process's own memory map.
#include "sosd/sca_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

// Puts a 16-byte header in front of every block, holding the requested size, and hands callers the
// address just past it. The record made by scahmi is such a block too and carries the entry table
// through which the other functions are reached. Release, resize and size queries step back over
// the header with base_of, so they accept only pointers that heap_alloc or scahmra returned. Copy
// and pointer checks instead go through mapped and take addresses from anywhere in the process.
// The width of 16 keeps the usual malloc alignment for the caller's part.
constexpr size_t header = 16;

uint32_t push(ca_context *context, uint32_t code)
{
    caxer0push(context, code);
    return code;
}

void *base_of(void *memory)
{
    return static_cast<unsigned char *>(memory) - header;
}

void *heap_alloc(size_t size)
{
    // calloc clears the caller's bytes as well as the header, so a new block reads as zeros.
    auto *block = static_cast<unsigned char *>(std::calloc(1, header + size));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    return block + header;
}

// True when [address, address + count) lies in mappings with the wanted permission.
bool mapped(const void *address, size_t count, char permission)
{
    if (!address)
        return false;
    int fd = open("/proc/self/maps", O_RDONLY);
    if (fd < 0)
        return false;
    std::string maps;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        maps.append(chunk, static_cast<size_t>(n));
    close(fd);
    uintptr_t from = reinterpret_cast<uintptr_t>(address);
    // A count of zero is checked as one byte, so an empty range still needs a mapped address.
    uintptr_t to = from + (count ? count : 1);
    // A range that wraps past the top of the address space is refused.
    if (to < from)
        return false;
    size_t pos = 0;
    while (pos < maps.size() && from < to) {
        size_t eol = maps.find('\n', pos);
        std::string line = maps.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? maps.size() : eol + 1;
        unsigned long start = 0, end = 0;
        char perms[5] = {0};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3)
            continue;
        bool allowed = permission == 'r' ? perms[0] == 'r' : perms[1] == 'w';
        // The map lists addresses in ascending order, so one pass can walk a range over adjoining
        // mappings. For 0x1ff0 with count 0x20, to is 0x2010: mapping 1000-2000 moves from to
        // 0x2000, and 2000-3000 moves it to 0x3000, which passes. With a gap at 0x2000, from stays
        // there and the result is false.
        if (from >= start && from < end) {
            if (!allowed)
                return false;
            from = end;
        }
    }
    return from >= to;
}

} // namespace

extern "C" {

ca_heap_record *scahmi(ca_context *context, uint32_t flags)
{
    auto *record = static_cast<ca_heap_record *>(heap_alloc(sizeof(ca_heap_record)));
    if (!record) {
        push(context, SCAH_ERR_NOMEM);
        return nullptr;
    }
    record->context = context;
    // Points into the record itself, so a bytewise copy of the record would still refer to the
    // original's private area. The other entries take a null here as an unusable record.
    record->private_block = &record->private_area;
    // Only bit 0 counts: flags 3 gives 2, flags 2 gives 1.
    record->private_area.memory_context = (flags & 1) ? 2 : 1;
    record->init = scahmi;
    record->finish = scahmf;
    record->allocate = scahmal;
    record->reallocate = scahmra;
    record->free = scahmfr;
    record->size = scahmgs;
    record->minimize = scahmhm;
    record->copy = scahmcp;
    record->pointer = scahmgp;
    record->can_write = scahmow;
    record->can_read = scahmor;
    return record;
}

void scahmf(ca_context *context, ca_heap_record **record)
{
    if (!record || !*record) {
        push(context, SCAH_ERR_NULL);
        return;
    }
    // Frees the record alone; blocks allocated through it are not tracked and need their own
    // scahmfr.
    std::free(base_of(*record));
    *record = nullptr;
}

void *scahmal(ca_context *context, ca_heap_record *record, size_t size)
{
    if (!record || !record->private_block) {
        push(context, SCAH_ERR_NULL);
        return nullptr;
    }
    void *memory = heap_alloc(size);
    if (!memory)
        push(context, SCAH_ERR_NOMEM);
    return memory;
}

void *scahmra(ca_context *context, ca_heap_record *record, void *memory, size_t size)
{
    if (!record || !record->private_block || !memory) {
        push(context, SCAH_ERR_NULL);
        return nullptr;
    }
    // On failure realloc leaves the old block intact, so the caller still owns memory. On success
    // the old pointer must no longer be used.
    auto *block = static_cast<unsigned char *>(std::realloc(base_of(memory), header + size));
    if (!block) {
        push(context, SCAH_ERR_REALLOC);
        return nullptr;
    }
    // The header came along with the old size and must be rewritten, or scahmgs would report the
    // former length.
    std::memcpy(block, &size, sizeof size);
    return block + header;
}

void scahmfr(ca_context *context, ca_heap_record *record, void *memory)
{
    if (!record || !record->private_block) {
        push(context, SCAH_ERR_NULL);
        return;
    }
    // A null block is skipped without an error, since base_of would turn it into a bogus address.
    if (memory)
        std::free(base_of(memory));
}

uint32_t scahmgs(ca_context *context, ca_heap_record *record, void *memory, size_t *size)
{
    if (!record || !record->private_block || !memory)
        return push(context, SCAH_ERR_NULL);
    std::memcpy(size, base_of(memory), sizeof *size);
    return 0;
}

void scahmhm(ca_context *context, ca_heap_record *record)
{
    if (!record || !record->private_block) {
        push(context, SCAH_ERR_NULL);
        return;
    }
    // Acts on the whole process heap, not just this record's blocks.
    malloc_trim(0);
}

uint32_t scahmcp(ca_context *context, ca_heap_record *record, void *destination, const void *source,
                 size_t count)
{
    if (!record)
        return push(context, SCAH_ERR_NULL);
    if (!mapped(destination, count, 'w') || !mapped(source, count, 'r'))
        return push(context, SCAH_ERR_CHECK);
    // memmove allows the two ranges to overlap.
    std::memmove(destination, source, count);
    return 0;
}

uint32_t scahmgp(ca_context *context, ca_heap_record *record, void *memory, size_t offset,
                 void **pointer)
{
    *pointer = nullptr;
    if (!mapped(memory, 1, 'r'))
        return push(context, SCAH_ERR_CHECK);
    if (!record)
        return push(context, SCAH_ERR_NULL);
    *pointer = static_cast<unsigned char *>(memory) + offset;
    if (!mapped(*pointer, 1, 'r'))
        return push(context, SCAH_ERR_CHECK);
    return 0;
}

int scahmow(ca_context *, ca_heap_record *, const void *memory, size_t count)
{
    // Answers 0 for a null or unmapped address and pushes no error.
    return mapped(memory, count, 'w') ? 1 : 0;
}

int scahmor(ca_context *, ca_heap_record *, const void *memory, size_t count)
{
    return mapped(memory, count, 'r') ? 1 : 0;
}
}
