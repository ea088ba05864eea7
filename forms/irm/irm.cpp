// The record buffer manager: record groups with a bounded cache of record images in memory,
// the others swapped to a private temporary file of 4096-byte pages. Small images share
// pages through a group's fill position; freed slots are reused through a group's free
// chain; values above 64000 bytes move in chunks of 64000 bytes through the chunk group.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <endian.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "irm.h"
#include "sif.h"

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kChunk = 64000;
// The most pages the file may have (a multiple of 64 whose end a 32-bit position reaches).
constexpr uint32_t kMaxPages = 0xFFFC0;
constexpr uint32_t kPieceMax = 0xffff;
constexpr const char *kSource = "irm/irm.cpp";

struct error_row {
    uint32_t code;
    const char *text;
};
// Searched in this order; the last row's text serves for any other code.
constexpr error_row kErrors[] = {{0, "None"},
                                 {1, "Could not allocate core"},
                                 {2, "Disk I/O failure"},
                                 {4, "Attempted to release unlocked record"},
                                 {5, "The cache is full and all entries are locked"},
                                 {6, "Illegal record size"},
                                 {7, "Illegal cache size"},
                                 {3, "Handle queue is empty"},
                                 {8, "Record is not in core"},
                                 {9, "Record locked"},
                                 {10, "Illegal group"},
                                 {12, "Unable to open record buffer file"},
                                 {11, "Uknown error"}};

int32_t fail(irm_context *c, uint32_t code, int line)
{
    c->error = code;
    if (!c->error_text) c->error_text = static_cast<char *>(sif_alloc(256));
    if (c->error_text) {
        const char *text = kErrors[std::size(kErrors) - 1].text;
        for (const error_row &row : kErrors)
            if (row.code == code) {
                text = row.text;
                break;
            }
        std::snprintf(c->error_text, 256, "IRM: file %s, line %d: %s\n", kSource, line, text);
    }
    return -1;
}
#define IRM_FAIL(context, code) fail(context, code, __LINE__)

void unlink_record(irm_list &list, irmrh *r)
{
    (r->previous ? r->previous->next : list.head) = r->next;
    (r->next ? r->next->previous : list.tail) = r->previous;
    r->next = r->previous = nullptr;
}

void push_front(irm_list &list, irmrh *r)
{
    r->previous = nullptr;
    r->next = list.head;
    (list.head ? list.head->previous : list.tail) = r;
    list.head = r;
}

// The file's words are little-endian whatever the machine: one store of the word in that
// order (a slot's column table is written for every record swapped out).
uint32_t le32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return le32toh(v);
}
void put_le32(unsigned char *p, uint32_t v)
{
    const uint32_t le = htole32(v);
    std::memcpy(p, &le, 4);
}

size_t fixed_room(uint32_t fixed) { return (size_t(fixed) + 7) & ~size_t(7); }
size_t image_size(const irm_group *g) { return fixed_room(g->fixed) + size_t(g->columns) * sizeof(irm_value); }

// The record buffer file: made on first use, private to this process and unlinked at once, so
// that nothing remains when the run ends, however it ends.
bool ensure_file(irm_context *c)
{
    if (c->file >= 0) return true;
    const int fd = sif_create_temporary(c->file_name, sizeof c->file_name, "quendal-records.");
    if (fd < 0) {
        IRM_FAIL(c, IRM_OPEN_FILE);
        return false;
    }
    ::unlink(c->file_name);
    c->file = fd;
    return true;
}

// How bytes reach the file. Space is reserved ahead in steps (a full disk is a failed write of
// the step that needed it, never a fault on the mapping). Bytes for the part of the file above
// all it was given so far (`written`) collect in the write-behind buffer and go to the file in one
// write once the buffer is full or something reaches past it: a query's records, swapped out one
// after another at the fill position, reach the file a buffer of pages at a time and are never
// zeroed or faulted in first. Reads, and writes in place below `written` (a freed slot's link, a
// record swapped out into a slot used before), go through a shared mapping of the file.
//
// Invariant: the buffer, when it holds bytes, covers [behind_at, behind_at + kBehind) with
// behind_at >= written, so the file holds zeros wherever the buffer holds none, and writing the
// buffer's first behind_length bytes loses nothing.
constexpr uint32_t kBehind = 256 * 1024;
constexpr uint64_t kReserveStep = uint64_t(64) << 20;

bool reserve(irm_context *c, uint64_t end)
{
    if (end <= c->allocated) return true;
    uint64_t size = c->allocated ? c->allocated + (c->allocated < kReserveStep ? c->allocated : kReserveStep)
                                 : (uint64_t(1) << 20);
    while (size < end) size += kReserveStep;
    if (::posix_fallocate(c->file, off_t(c->allocated), off_t(size - c->allocated)) != 0) {
        IRM_FAIL(c, IRM_DISK);
        return false;
    }
    c->allocated = size;
    return true;
}

bool ensure_mapped(irm_context *c)
{
    if (c->allocated <= c->mapped) return true;
    void *map = c->map ? ::mremap(c->map, c->mapped, c->allocated, MREMAP_MAYMOVE)
                       : ::mmap(nullptr, c->allocated, PROT_READ | PROT_WRITE, MAP_SHARED, c->file, 0);
    if (map == MAP_FAILED) {
        IRM_FAIL(c, IRM_DISK);
        return false;
    }
    c->map = static_cast<unsigned char *>(map);
    c->mapped = c->allocated;
    return true;
}

bool write_file(irm_context *c, int64_t position, const unsigned char *bytes, size_t count)
{
    while (count) {
        const ssize_t n = ::pwrite(c->file, bytes, count, off_t(position));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            IRM_FAIL(c, IRM_DISK);
            return false;
        }
        bytes += n;
        position += n;
        count -= size_t(n);
    }
    if (uint64_t(position) > c->written) c->written = uint64_t(position);
    return true;
}

bool flush_behind(irm_context *c)
{
    if (c->behind_at < 0) return true;
    const int64_t at = c->behind_at;
    c->behind_at = -1;
    return write_file(c, at, c->behind, c->behind_length);
}

bool in_behind(const irm_context *c, int64_t position, size_t count)
{
    return c->behind_at >= 0 && position >= c->behind_at && uint64_t(position) + count <= uint64_t(c->behind_at) + kBehind;
}

// The place of bytes inside the buffer's stretch (in_behind), which now holds them.
unsigned char *behind_take(irm_context *c, int64_t position, size_t count)
{
    const size_t from = size_t(position - c->behind_at);
    // A gap the writes skipped stands for the file's zeros.
    if (from > c->behind_length) std::memset(c->behind + c->behind_length, 0, from - c->behind_length);
    if (from + count > c->behind_length) c->behind_length = uint32_t(from + count);
    return c->behind + from;
}

// Where `count` bytes for `position` go in the write-behind buffer; none when they go to the file
// at once. False when the file failed.
bool behind_place(irm_context *c, int64_t position, size_t count, unsigned char **place)
{
    *place = nullptr;
    if (!in_behind(c, position, count)) {
        if (uint64_t(position) + count <= c->written) return true;
        if (!flush_behind(c)) return false;
        if (uint64_t(position) < c->written || count > kBehind) return true;
        if (!c->behind && !(c->behind = static_cast<unsigned char *>(sif_alloc(kBehind)))) return true;
        c->behind_at = position;
        c->behind_length = 0;
    }
    *place = behind_take(c, position, count);
    return true;
}

bool write_at(irm_context *c, int64_t position, const void *bytes, size_t count)
{
    if (!ensure_file(c) || !reserve(c, uint64_t(position) + count)) return false;
    unsigned char *place = nullptr;
    if (!behind_place(c, position, count, &place)) return false;
    if (place) {
        std::memcpy(place, bytes, count);
        return true;
    }
    if (uint64_t(position) + count <= c->written) {
        if (!ensure_mapped(c)) return false;
        std::memcpy(c->map + position, bytes, count);
        return true;
    }
    return write_file(c, position, static_cast<const unsigned char *>(bytes), count);
}

bool read_at(irm_context *c, int64_t position, void *bytes, size_t count)
{
    if (!ensure_file(c)) return false;
    auto *out = static_cast<unsigned char *>(bytes);
    if (in_behind(c, position, count)) {
        const size_t from = size_t(position - c->behind_at);
        const size_t held = from < c->behind_length ? std::min(count, c->behind_length - from) : 0;
        std::memcpy(out, c->behind + from, held);
        std::memset(out + held, 0, count - held);
        return true;
    }
    if (c->behind_at >= 0 && uint64_t(position) + count > uint64_t(c->behind_at) && !flush_behind(c)) return false;
    // Above what the file was given it reads as zeros (pages are taken before they are written).
    const uint64_t end = uint64_t(position) + count;
    const size_t present = end <= c->written ? count : uint64_t(position) < c->written ? size_t(c->written - position) : 0;
    if (present) {
        if (!ensure_mapped(c)) return false;
        std::memcpy(out, c->map + position, present);
    }
    std::memset(out + present, 0, count - present);
    return true;
}

bool page_used(const unsigned char *map, uint32_t page) { return map[page / 8] & (1u << (page % 8)); }

bool grow_map(unsigned char *&map, uint32_t &count, uint32_t reach)
{
    // Slot positions are kept in 32-bit words, so the file ends below 4 GB.
    const uint32_t pages = (reach / 64 + 1) * 64;
    if (pages > kMaxPages) return false;
    auto *grown = static_cast<unsigned char *>(sif_realloc(map, pages / 8));
    if (!grown) return false;
    std::memset(grown + count / 8, 0, (pages - count) / 8);
    map = grown;
    count = pages;
    return true;
}

int64_t take_slot(irm_group *g)
{
    irm_context *c = g->context;
    if (g->free_slots >= 0) {
        const int64_t slot = g->free_slots;
        unsigned char link[4];
        if (!read_at(c, slot, link, 4)) return -1;
        const uint32_t next = le32(link);
        g->free_slots = next == 0xffffffffu ? -1 : int64_t(next);
        return slot;
    }
    if (g->fill >= 0 && (g->fill % kPage) + g->slot_size <= kPage) {
        const int64_t slot = g->fill;
        g->fill += g->slot_size;
        return slot;
    }
    const uint32_t n = (g->slot_size + kPage - 1) / kPage;
    uint32_t run = 0, start = c->first_free;
    for (uint32_t page = c->first_free;; ++page) {
        if (page >= c->page_count && !grow_map(c->page_map, c->page_count, page)) {
            IRM_FAIL(c, IRM_NO_MEMORY);
            return -1;
        }
        if (page_used(c->page_map, page)) {
            run = 0;
            start = page + 1;
            continue;
        }
        if (++run == n) break;
    }
    for (uint32_t page = start; page < start + n; ++page) {
        if (page >= g->own_page_count && !grow_map(g->own_pages, g->own_page_count, page)) {
            IRM_FAIL(c, IRM_NO_MEMORY);
            return -1;
        }
        c->page_map[page / 8] |= uint8_t(1u << (page % 8));
        g->own_pages[page / 8] |= uint8_t(1u << (page % 8));
    }
    if (start == c->first_free) c->first_free = start + n;
    const int64_t slot = int64_t(start) * kPage;
    g->fill = slot + g->slot_size;
    return slot;
}

bool give_slot(irm_group *g, int64_t slot)
{
    irm_context *c = g->context;
    const uint32_t next = g->free_slots < 0 ? 0xffffffffu : uint32_t(g->free_slots);
    // A block's records released one after another each write their link in place: in the
    // mapping when it already covers the slot (below `written`, so never in the buffer).
    if (uint64_t(slot) + 4 <= c->written && uint64_t(slot) + 4 <= c->mapped) {
        put_le32(c->map + slot, next);
    } else {
        unsigned char link[4];
        put_le32(link, next);
        if (!write_at(c, slot, link, 4)) return false;
    }
    g->free_slots = slot;
    return true;
}

void release_value(const irmcdf &d, irm_value &v)
{
    if (!v.address) {
        v.length = 0;
        return;
    }
    if ((d.definition.flags & 1) && d.definition.hooks && d.definition.hooks->release)
        d.definition.hooks->release(d.definition.owner1, d.definition.owner2, v.address);
    if (d.storage & 2) {
        for (auto *piece = static_cast<irm_piece *>(v.address); piece->length; ++piece) sif_free(piece->address);
    }
    sif_free(v.address);
    v.address = nullptr;
    v.length = 0;
}

void free_image(irm_group *g, unsigned char *image)
{
    if (!image) return;
    for (uint16_t k = 0; k < g->columns; ++k) release_value(g->descriptors[k], *irm_value_slot(g, image, k));
    sif_free(image);
}

// Writes a swapped-out image: the first slot holds the fixed part and the column table, the
// columns' data follow in column order; a column's data that does not fit the room left
// continues at the start of a further slot. Chunked columns write a chunk table instead.
// The common case of write_image: a group without chunked columns whose values fit one slot
// makes the slot where it goes (in the write-behind buffer when it lies above what the file
// holds): the fixed part (zeros when none), the column table and the values in column order.
bool write_plain_slot(irm_group *g, int64_t first, const unsigned char *fixed, const irm_value *values, size_t table)
{
    irm_context *c = g->context;
    const uint32_t size = g->slot_size;
    unsigned char *out = nullptr;
    // The next slot of a query's records lies in the buffer's stretch: it goes there at once.
    if (in_behind(c, first, size)) {
        out = behind_take(c, first, size);
    } else if (!ensure_file(c) || !reserve(c, uint64_t(first) + size) || !behind_place(c, first, size, &out)) {
        return false;
    } else if (!out && uint64_t(first) + size <= c->written) {
        // A slot used before is made in place, in the mapping.
        if (!ensure_mapped(c)) return false;
        out = c->map + first;
    }
    // A slot that goes to the file at once is made beside it first.
    std::vector<unsigned char> beside;
    if (!out) {
        beside.resize(size);
        out = beside.data();
    }
    if (fixed)
        std::memcpy(out, fixed, g->fixed);
    else
        std::memset(out, 0, g->fixed);
    // Each column's table entry is its length and the slot's position (both 0 for no value), as
    // one little-endian pair; values that lie one after another in the caller's memory (a row
    // laid out at once) are copied in one move.
    unsigned char *entry = out + g->fixed;
    const uint64_t here = uint64_t(uint32_t(first)) << 32;
    size_t offset = table, run_at = table, run_length = 0;
    const unsigned char *run = nullptr;
    for (uint16_t k = 0; k < g->columns; ++k, entry += 8) {
        const auto *bytes = static_cast<const unsigned char *>(values[k].address);
        const uint32_t length = bytes ? values[k].length : 0;
        const uint64_t pair = length ? htole64(here | length) : 0;
        std::memcpy(entry, &pair, 8);
        if (!length) continue;
        if (bytes != run + run_length) {
            if (run_length) std::memcpy(out + run_at, run, run_length);
            run = bytes;
            run_at = offset;
            run_length = 0;
        }
        run_length += length;
        offset += length;
    }
    if (run_length) std::memcpy(out + run_at, run, run_length);
    std::memset(out + offset, 0, size - offset);
    return beside.empty() || write_at(c, first, out, size);
}

// Whether a group's values fit one plain slot (no chunked column, the values' sum in room).
bool fits_plain_slot(const irm_group *g, const irm_value *values, size_t table)
{
    if (g->chunked) return false;
    size_t need = table;
    for (uint16_t k = 0; k < g->columns; ++k)
        if (values[k].address) need += values[k].length;
    return need <= g->slot_size;
}

bool write_image(irm_group *g, irmrh *r, std::vector<uintptr_t> &scratch)
{
    irm_context *c = g->context;
    const size_t table = size_t(g->fixed) + 8u * g->columns;
    if (fits_plain_slot(g, irm_value_slot(g, r->image, 0), table)) {
        const int64_t first = take_slot(g);
        if (first < 0 || !write_plain_slot(g, first, r->image, irm_value_slot(g, r->image, 0), table)) return false;
        r->position = first;
        return true;
    }
    std::vector<unsigned char> slot(g->slot_size);
    int64_t first = take_slot(g);
    if (first < 0) return false;
    int64_t current = first;
    std::memcpy(slot.data(), r->image, g->fixed);
    size_t offset = table;
    std::vector<std::pair<int64_t, std::vector<unsigned char>>> later;
    std::vector<unsigned char> first_slot;
    auto flush = [&](int64_t next) {
        if (current == first)
            first_slot = slot;
        else
            later.emplace_back(current, slot);
        std::fill(slot.begin(), slot.end(), 0);
        current = next;
        offset = 0;
    };
    for (uint16_t k = 0; k < g->columns; ++k) {
        const irmcdf &d = g->descriptors[k];
        irm_value &v = *irm_value_slot(g, r->image, k);
        std::vector<unsigned char> data;
        if (v.address && v.length) {
            const bool custom = (d.definition.flags & 1) && d.definition.hooks;
            if ((d.storage & 1) && custom) {
                // A custom value: its exported form in rounds of at most 64000 bytes, each in a
                // chunk slot; the table ends with (0, 0) and one more entry for the value's own
                // bytes, which follow the table.
                const irm_hooks *h = d.definition.hooks;
                std::vector<std::pair<uint32_t, uint32_t>> entries;
                std::vector<unsigned char> round(kChunk);
                for (uint32_t exported = 0; h->export_part;) {
                    const uint32_t n = h->export_part(d.definition.owner1, v.address, round.data(), kChunk, exported, scratch[k]);
                    if (n == 0 || n > kChunk) break;
                    const int64_t chunk_slot = take_slot(d.chunk_group);
                    if (chunk_slot < 0 || !write_at(c, chunk_slot, round.data(), n)) return false;
                    entries.emplace_back(n, uint32_t(chunk_slot));
                    exported += n;
                }
                data.resize((entries.size() + 2) * 8 + v.length);
                for (size_t i = 0; i < entries.size(); ++i) {
                    put_le32(data.data() + 8 * i, entries[i].first);
                    put_le32(data.data() + 8 * i + 4, entries[i].second);
                }
                put_le32(data.data() + 8 * (entries.size() + 1), v.length);
                std::memcpy(data.data() + 8 * (entries.size() + 2), v.address, v.length);
            } else if (d.storage & 1) {
                // Chunk table: (length, position) per chunk, then an ending entry.
                std::vector<std::pair<const unsigned char *, uint32_t>> parts;
                if (d.storage & 2) {
                    for (auto *p = static_cast<irm_piece *>(v.address); p->length; ++p)
                        parts.emplace_back(static_cast<const unsigned char *>(p->address), p->length);
                } else {
                    for (uint32_t at = 0; at < v.length; at += kChunk)
                        parts.emplace_back(static_cast<const unsigned char *>(v.address) + at,
                                           v.length - at < kChunk ? v.length - at : kChunk);
                }
                data.resize((parts.size() + 1) * 8);
                for (size_t i = 0; i < parts.size(); ++i) {
                    const int64_t chunk_slot = take_slot(d.chunk_group);
                    if (chunk_slot < 0 || !write_at(c, chunk_slot, parts[i].first, parts[i].second)) return false;
                    put_le32(data.data() + 8 * i, parts[i].second);
                    put_le32(data.data() + 8 * i + 4, uint32_t(chunk_slot));
                }
            } else {
                data.assign(static_cast<unsigned char *>(v.address), static_cast<unsigned char *>(v.address) + v.length);
            }
        }
        if (data.empty()) {
            put_le32((current == first ? slot.data() : first_slot.data()) + g->fixed + 8 * k, 0);
            continue;
        }
        if (offset + data.size() > g->slot_size) {
            const int64_t next = take_slot(g);
            if (next < 0) return false;
            flush(next);
        }
        if (data.size() > g->slot_size) return IRM_FAIL(c, IRM_RECORD_SIZE), false;
        std::memcpy(slot.data() + offset, data.data(), data.size());
        unsigned char *entry = (current == first ? slot.data() : first_slot.data()) + g->fixed + 8 * k;
        put_le32(entry, uint32_t(data.size()));
        put_le32(entry + 4, uint32_t(current));
        offset += data.size();
    }
    flush(-1);
    if (!write_at(c, first, first_slot.data(), first_slot.size())) return false;
    for (auto &[position, bytes] : later)
        if (!write_at(c, position, bytes.data(), bytes.size())) return false;
    r->position = first;
    return true;
}

bool swap_out(irm_group *g, irmrh *r)
{
    std::vector<uintptr_t> scratch(g->columns);
    for (uint16_t k = 0; k < g->columns; ++k) {
        const irm_hooks *h = g->descriptors[k].definition.hooks;
        void *value = irm_value_slot(g, r->image, k)->address;
        if (value && h && h->before_out && h->before_out(g->descriptors[k].definition.owner1, value, &scratch[k]))
            return false;
    }
    if (!write_image(g, r, scratch)) return false;
    for (uint16_t k = 0; k < g->columns; ++k) {
        const irm_hooks *h = g->descriptors[k].definition.hooks;
        void *value = irm_value_slot(g, r->image, k)->address;
        if (value && h && h->after_out && h->after_out(g->descriptors[k].definition.owner1, value, scratch[k]))
            return false;
    }
    free_image(g, r->image);
    r->image = nullptr;
    r->status &= ~2;
    unlink_record(g->resident, r);
    push_front(g->swapped, r);
    --g->resident_count;
    return true;
}

bool make_room(irm_group *g)
{
    if (g->resident_count < g->cache) return true;
    if (!g->resident.tail) return IRM_FAIL(g->context, IRM_ALL_LOCKED), false;
    return swap_out(g, g->resident.tail);
}

bool read_image(irm_group *g, irmrh *r)
{
    irm_context *c = g->context;
    std::vector<unsigned char> slot(g->slot_size);
    if (!read_at(c, r->position, slot.data(), slot.size())) return false;
    auto *image = static_cast<unsigned char *>(sif_alloc(image_size(g)));
    if (!image) return IRM_FAIL(c, IRM_NO_MEMORY), false;
    std::memcpy(image, slot.data(), g->fixed);
    std::vector<unsigned char> first = slot;
    std::vector<int64_t> read_slots{r->position};
    std::vector<std::pair<irm_group *, int64_t>> chunk_slots;
    int64_t current = r->position;
    size_t offset = size_t(g->fixed) + 8u * g->columns;
    bool ok = true;
    for (uint16_t k = 0; ok && k < g->columns; ++k) {
        const irmcdf &d = g->descriptors[k];
        const uint32_t length = le32(first.data() + g->fixed + 8 * k);
        if (length == 0) continue;
        const int64_t position = le32(first.data() + g->fixed + 8 * k + 4);
        if (position != current) {
            if (!read_at(c, position, slot.data(), slot.size())) {
                ok = false;
                break;
            }
            read_slots.push_back(position);
            current = position;
            offset = 0;
        }
        if (offset + length > g->slot_size) {
            ok = IRM_FAIL(c, IRM_DISK) == 0;
            break;
        }
        irm_value &v = *irm_value_slot(g, image, k);
        const unsigned char *data = slot.data() + offset;
        offset += length;
        if (!(d.storage & 1)) {
            v.address = sif_alloc(length);
            if (!v.address) {
                ok = IRM_FAIL(c, IRM_NO_MEMORY) == 0;
                break;
            }
            std::memcpy(v.address, data, length);
            v.length = length;
            continue;
        }
        std::vector<std::pair<uint32_t, int64_t>> chunks;
        uint32_t table_end = 0;
        for (uint32_t i = 0; i + 8 <= length; i += 8) {
            const uint32_t n = le32(data + i);
            table_end = i + 8;
            if (n == 0) break;
            chunks.emplace_back(n, le32(data + i + 4));
        }
        const irm_hooks *h = d.definition.hooks;
        if ((d.definition.flags & 1) && h) {
            const uint32_t own = table_end + 8 <= length ? le32(data + table_end) : 0;
            if (table_end + 8 + uint64_t(own) > length) {
                ok = IRM_FAIL(c, IRM_DISK) == 0;
                break;
            }
            v.address = sif_alloc(own);
            if (!v.address) {
                ok = IRM_FAIL(c, IRM_NO_MEMORY) == 0;
                break;
            }
            std::memcpy(v.address, data + table_end + 8, own);
            v.length = own;
            uintptr_t scratch = 0;
            if (h->before_in && h->before_in(d.definition.owner1, v.address, &scratch)) {
                ok = false;
                break;
            }
            std::vector<unsigned char> round(kChunk);
            uint32_t imported = 0;
            for (auto &chunk : chunks) {
                ok = chunk.first <= kChunk && read_at(c, chunk.second, round.data(), chunk.first);
                if (!ok) break;
                if (h->import_part) imported += h->import_part(d.definition.owner1, v.address, round.data(), chunk.first, imported, scratch);
                chunk_slots.emplace_back(d.chunk_group, chunk.second);
            }
            if (ok && h->after_in && h->after_in(d.definition.owner1, v.address, scratch)) ok = false;
            continue;
        }
        if (d.storage & 2) {
            auto *list = static_cast<irm_piece *>(sif_alloc((chunks.size() + 1) * sizeof(irm_piece)));
            if (!list) {
                ok = IRM_FAIL(c, IRM_NO_MEMORY) == 0;
                break;
            }
            v.address = list;
            v.length = uint32_t((chunks.size() + 1) * sizeof(irm_piece));
            for (size_t i = 0; ok && i < chunks.size(); ++i) {
                list[i].address = sif_alloc(chunks[i].first);
                ok = list[i].address && read_at(c, chunks[i].second, list[i].address, chunks[i].first);
                if (list[i].address) list[i].length = chunks[i].first;
                chunk_slots.emplace_back(d.chunk_group, chunks[i].second);
            }
        } else {
            uint64_t total = 0;
            for (auto &chunk : chunks) total += chunk.first;
            auto *buffer = static_cast<unsigned char *>(sif_alloc(size_t(total)));
            if (!buffer) {
                ok = IRM_FAIL(c, IRM_NO_MEMORY) == 0;
                break;
            }
            v.address = buffer;
            v.length = uint32_t(total);
            for (auto &chunk : chunks) {
                ok = ok && read_at(c, chunk.second, buffer, chunk.first);
                buffer += chunk.first;
                chunk_slots.emplace_back(d.chunk_group, chunk.second);
            }
        }
    }
    if (!ok) {
        free_image(g, image);
        return false;
    }
    for (int64_t position : read_slots) give_slot(g, position);
    for (auto &[group, position] : chunk_slots) give_slot(group, position);
    r->image = image;
    r->position = -1;
    return true;
}

bool bring_in(irm_group *g, irmrh *r)
{
    if (r->status & 2) return true;
    if (!make_room(g) || !read_image(g, r)) return false;
    r->status |= 2;
    ++g->resident_count;
    unlink_record(g->swapped, r);
    push_front(g->resident, r);
    return true;
}

irm_group *new_group(irm_context *c, uint16_t cache, const irmf *columns, uint16_t count, uint32_t fixed)
{
    auto *g = static_cast<irm_group *>(sif_alloc(sizeof(irm_group)));
    auto *descriptors = g ? static_cast<irmcdf *>(sif_alloc(sizeof(irmcdf) * count)) : nullptr;
    if (!descriptors) {
        sif_free(g);
        IRM_FAIL(c, IRM_NO_MEMORY);
        return nullptr;
    }
    g->context = c;
    g->cache = cache;
    g->columns = count;
    g->fixed = fixed;
    g->descriptors = descriptors;
    g->fill = g->free_slots = -1;
    uint32_t sum = 0;
    for (uint16_t k = 0; k < count; ++k) {
        irmcdf &d = descriptors[k];
        d.definition = columns[k];
        const uint64_t size = columns[k].maximum, overhead = columns[k].overhead;
        const bool custom = columns[k].flags & 1;
        if (!custom && size + overhead > 65535) d.storage |= 2;
        if (size + overhead > kChunk || custom) {
            if (!c->chunk_group) {
                const irmf chunk_column{0, 0, 0, kChunk, 0, nullptr};
                c->chunk_group = new_group(c, 100, &chunk_column, 1, 0);
                if (!c->chunk_group) {
                    sif_free(descriptors);
                    sif_free(g);
                    return nullptr;
                }
                c->chunk_group->slot_size = kChunk;
            }
            d.storage |= 1;
            d.chunks = uint16_t(size == 0 ? 10 : (size + kChunk - 1) / kChunk);
            d.chunk_group = c->chunk_group;
            ++g->chunked;
            // The table's entries, its ending entry and, for a custom column, the entry of the
            // value's own bytes (at most the overhead) that follow it.
            sum += uint32_t(d.chunks * 8u + 16u + 2 * overhead);
        } else {
            d.chunk_group = g;
            sum += uint32_t(size + overhead);
        }
        if (sum > 65535) sum = 65535;
    }
    g->slot_size = sum + count * 8u + fixed;
    return g;
}

// Record handles come from blocks of the context, a thousand at a time, so that a query of a
// million rows does not allocate a million times; a released handle goes to the spare list
// and the blocks go with the context.
constexpr uint32_t kHandlesPerBlock = 1024;
struct handle_block {
    handle_block *next;
    irmrh handles[kHandlesPerBlock];
};

irmrh *new_handle(irm_context *c)
{
    if (irmrh *r = c->spare.head) {
        unlink_record(c->spare, r);
        return r;
    }
    if (c->handles_left == 0) {
        auto *block = static_cast<handle_block *>(sif_alloc(sizeof(handle_block)));
        if (!block) return IRM_FAIL(c, IRM_NO_MEMORY), nullptr;
        block->next = static_cast<handle_block *>(c->handle_blocks);
        c->handle_blocks = block;
        c->handles_left = kHandlesPerBlock;
    }
    irmrh *r = &static_cast<handle_block *>(c->handle_blocks)->handles[--c->handles_left];
    *r = irmrh{};
    return r;
}

// Frees the images of a group's list of records (when asked) and gives the handles to the
// context's spare list.
void free_list(irm_group *g, irm_list &list, bool images, irm_context *c)
{
    for (irmrh *r = list.head; r;) {
        irmrh *next = r->next;
        if (images) free_image(g, r->image);
        r->image = nullptr;
        r->status = 0;
        r->position = -1;
        push_front(c->spare, r);
        r = next;
    }
    list = {};
}

}  // namespace

irm_value *irm_value_slot(const irm_group *g, unsigned char *image, uint16_t column)
{
    return reinterpret_cast<irm_value *>(image + fixed_room(g->fixed)) + column;
}

int32_t irm_flush(irm_context *c) { return flush_behind(c) ? 0 : -1; }

irm_context *irmini(hicgc services, uint32_t *failure)
{
    auto *c = static_cast<irm_context *>(sif_alloc(sizeof(irm_context)));
    if (!c) {
        if (failure) *failure = IRM_NO_MEMORY;
        return nullptr;
    }
    c->file = -1;
    c->behind_at = -1;
    c->services = services;
    return c;
}

int32_t irmres(irm_context *c)
{
    if (!c) return 0;
    while (c->groups) irmgdr(c->groups);
    if (c->chunk_group) {
        sif_free(c->chunk_group->own_pages);
        sif_free(c->chunk_group->descriptors);
        sif_free(c->chunk_group);
    }
    c->spare = {};
    for (auto *block = static_cast<handle_block *>(c->handle_blocks); block;) {
        handle_block *next = block->next;
        sif_free(block);
        block = next;
    }
    if (c->map) ::munmap(c->map, c->mapped);
    sif_free(c->behind);
    const bool closed = c->file < 0 || ::close(c->file) == 0;
    sif_free(c->page_map);
    sif_free(c->error_text);
    sif_free(c);
    return closed ? 0 : -1;
}

irm_group *irmgcr(irm_context *c, uint16_t cache, const irmf *columns, uint16_t count, uint32_t fixed)
{
    if (count == 0) return IRM_FAIL(c, IRM_RECORD_SIZE), nullptr;
    if (cache == 0) return IRM_FAIL(c, IRM_CACHE_SIZE), nullptr;
    irm_group *g = new_group(c, cache, columns, count, fixed);
    if (!g) return nullptr;
    g->next = c->groups;
    c->groups = g;
    return g;
}

int32_t irmgdr(irm_group *g)
{
    irm_context *c = g->context;
    irm_group **link = &c->groups;
    while (*link && *link != g) link = &(*link)->next;
    if (!*link) return IRM_FAIL(c, IRM_GROUP);
    *link = g->next;
    free_list(g, g->locked, true, c);
    free_list(g, g->resident, true, c);
    free_list(g, g->swapped, false, c);
    uint32_t lowest = 0xffffffffu;
    for (uint32_t byte = 0; byte < g->own_page_count / 8u; ++byte) {
        if (!g->own_pages[byte]) continue;
        if (lowest == 0xffffffffu) lowest = byte * 8;
        if (byte < c->page_count / 8u) c->page_map[byte] &= uint8_t(~g->own_pages[byte]);
    }
    if (lowest < c->first_free) c->first_free = lowest;
    sif_free(g->own_pages);
    sif_free(g->descriptors);
    sif_free(g);
    return 0;
}

irmrh *irmrcr(irm_group *g)
{
    irm_context *c = g->context;
    if (!make_room(g)) return nullptr;
    irmrh *r = new_handle(c);
    if (!r) return nullptr;
    r->image = static_cast<unsigned char *>(sif_alloc(image_size(g)));
    if (!r->image) {
        push_front(c->spare, r);
        return IRM_FAIL(c, IRM_NO_MEMORY), nullptr;
    }
    r->status = 2;
    r->position = -1;
    push_front(g->resident, r);
    ++g->resident_count;
    return r;
}

irmrh *irm_create_swapped(irm_group *g, const irm_value *values)
{
    irm_context *c = g->context;
    const size_t table = size_t(g->fixed) + 8u * g->columns;
    if (!fits_plain_slot(g, values, table)) return nullptr;
    irmrh *r = new_handle(c);
    if (!r) return nullptr;
    const int64_t first = take_slot(g);
    if (first < 0 || !write_plain_slot(g, first, nullptr, values, table)) {
        if (first >= 0) give_slot(g, first);
        push_front(c->spare, r);
        return nullptr;
    }
    r->image = nullptr;
    r->status = 0;
    r->position = first;
    push_front(g->swapped, r);
    return r;
}

int32_t irmrrl(irm_group *g, irmrh *r)
{
    if (r->status & 2) {
        free_image(g, r->image);
        unlink_record((r->status & 1) ? g->locked : g->resident, r);
        --g->resident_count;
    } else {
        // Only the first slot goes back: continuation and chunk slots stay taken until the
        // group goes (the image is not read to find them).
        if (r->position >= 0 && !give_slot(g, r->position)) return -1;
        unlink_record(g->swapped, r);
    }
    r->image = nullptr;
    r->status = 0;
    r->position = -1;
    push_front(g->context->spare, r);
    return 0;
}

unsigned char *irmrim(irm_group *g, irmrh *r)
{
    if (!bring_in(g, r)) return nullptr;
    if (!(r->status & 1)) {
        unlink_record(g->resident, r);
        push_front(g->resident, r);
    }
    return r->image;
}

unsigned char *irmrlk(irm_group *g, irmrh *r)
{
    if (!bring_in(g, r)) return nullptr;
    if (!(r->status & 1)) {
        unlink_record(g->resident, r);
        push_front(g->locked, r);
        r->status |= 1;
    }
    return r->image;
}

int32_t irmrul(irm_group *g, irmrh *r)
{
    if (!(r->status & 1)) return IRM_FAIL(g->context, IRM_NOT_LOCKED);
    unlink_record(g->locked, r);
    push_front(g->resident, r);
    r->status &= ~1;
    return 0;
}

int32_t irmerr(irm_context *c, uint32_t *code, const char **text, const char **file_name)
{
    if (code) *code = c->error;
    if (text) *text = c->error_text ? c->error_text : "";
    if (file_name) *file_name = c->file_name;
    return 0;
}

void *irmget(irm_group *g, unsigned char *image, uint16_t column)
{
    irm_value &v = *irm_value_slot(g, image, column);
    if (!v.address || !v.length) return nullptr;
    if (g->descriptors[column].storage & 2) return static_cast<irm_piece *>(v.address)->address;
    return v.address;
}

void *irmsto(irm_group *g, unsigned char *image, uint16_t column, const void *data, uint32_t size)
{
    const irmcdf &d = g->descriptors[column];
    irm_value &v = *irm_value_slot(g, image, column);
    if (d.storage & 2) {
        if (!v.address) {
            v.address = sif_alloc(sizeof(irm_piece) * (size_t(d.chunks) + 1));
            if (!v.address) return IRM_FAIL(g->context, IRM_NO_MEMORY), nullptr;
            v.length = uint32_t(sizeof(irm_piece) * (size_t(d.chunks) + 1));
        }
        auto *first = static_cast<irm_piece *>(v.address);
        if (size > kPieceMax) return IRM_FAIL(g->context, IRM_RECORD_SIZE), nullptr;
        sif_free(first->address);
        first->address = size ? sif_alloc(size) : nullptr;
        first->length = first->address ? size : 0;
        if (first->address && data) std::memcpy(first->address, data, size);
        return first->address;
    }
    if ((d.definition.flags & 1) && d.definition.hooks && d.definition.hooks->release && v.address)
        d.definition.hooks->release(d.definition.owner1, d.definition.owner2, v.address);
    if (size == 0) {
        sif_free(v.address);
        v.address = nullptr;
        v.length = 0;
        return nullptr;
    }
    // The old buffer serves when it is at least size and less than size + 10 bytes long.
    if (v.address && v.length >= size && v.length < size + 10) {
        std::memset(v.address, 0, v.length);
    } else {
        sif_free(v.address);
        v.address = sif_alloc(size);
        if (!v.address) {
            v.length = 0;
            return IRM_FAIL(g->context, IRM_NO_MEMORY), nullptr;
        }
    }
    if (data) std::memcpy(v.address, data, size);
    v.length = size;
    return v.address;
}

void *irmpce(irm_group *g, unsigned char *image, uint16_t column, uint16_t piece, uint32_t *length)
{
    const irmcdf &d = g->descriptors[column];
    irm_value &v = *irm_value_slot(g, image, column);
    *length = 0;
    if (!(d.storage & 2)) {
        if (piece != 0) return nullptr;
        *length = v.length;
        return v.address;
    }
    if (!v.address || piece >= d.chunks) return nullptr;
    auto *list = static_cast<irm_piece *>(v.address);
    for (uint16_t i = 0; i < piece; ++i)
        if (!list[i].length) return nullptr;
    *length = list[piece].length;
    return list[piece].length ? list[piece].address : nullptr;
}

void *irmbuf(irm_group *g, unsigned char *image, uint16_t column, uint32_t size)
{
    const irmcdf &d = g->descriptors[column];
    irm_value &v = *irm_value_slot(g, image, column);
    release_value(d, v);
    if (!(d.storage & 2)) return irmsto(g, image, column, nullptr, size);
    const uint32_t full = size / kPieceMax, rest = size % kPieceMax;
    const size_t entries = full + (rest ? 1 : 0) + 1;
    auto *list = static_cast<irm_piece *>(sif_alloc(entries * sizeof(irm_piece)));
    if (!list) return IRM_FAIL(g->context, IRM_NO_MEMORY), nullptr;
    v.address = list;
    v.length = uint32_t(entries * sizeof(irm_piece));
    for (size_t i = 0; i + 1 < entries; ++i) {
        list[i].length = i < full ? kPieceMax : rest;
        list[i].address = sif_alloc(list[i].length);
        if (!list[i].address) {
            list[i].length = 0;
            return IRM_FAIL(g->context, IRM_NO_MEMORY), nullptr;
        }
    }
    return list[entries - 2].address;
}

int32_t irmfre(irm_group *g, irmrh *r)
{
    if (!(r->status & 2)) return 0;
    for (uint16_t k = 0; k < g->columns; ++k) release_value(g->descriptors[k], *irm_value_slot(g, r->image, k));
    return 0;
}

int32_t ifrm_spare_share(const int32_t *displayed, const int32_t *buffered, int32_t blocks)
{
    if (blocks <= 0) return 3;
    int32_t sum = 0;
    for (int32_t i = 0; i < blocks; ++i) sum += buffered[i] > displayed[i] ? buffered[i] : displayed[i];
    const int32_t share = sum < 300 ? (300 - sum) / blocks : 3;
    return share < 3 ? 3 : share;
}

int32_t ifrm_cache_size(int32_t displayed, int32_t buffered, int32_t spare, int32_t buffer_records_flag)
{
    if (buffer_records_flag) return displayed + 3;
    if (buffered > displayed) return buffered > displayed + 3 ? buffered : displayed + 3;
    return 3 * displayed > displayed + spare ? 3 * displayed : displayed + spare;
}
