// Library files in the runtime's own paged format: 4096-byte pages, the first starting with
// a directory of named entries; pages are read run by run into memory on demand and entries
// are found by name through a hash directory. Also the builder that writes such a file.
//
// Rules kept, since the file is outside input:
//  1. Every read (header, names, data) lies inside the file: a page, offset and length that
//     reach past its end fail the call with 1 instead of reading what is not there.
//  2. Each name ends with its zero byte at its stated length and is not empty, else the open
//     fails with 1.
//  3. An address handed out stays valid until the library is closed: a run that grows is
//     copied into a new block and the old one is kept with the library.
//
// States of an open library: made (record and names), then runs added and merged by reads,
// then closed (ipdl_close_library frees everything).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ca_check.h"
#include "icv.h"
#include "ip.h"

namespace {

uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(unsigned char *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(unsigned char *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

struct run {
    uint32_t first, last;  // pages
    unsigned char *data;   // (last - first + 1) pages, the bytes past the file's end zero
};

struct entry {
    uint16_t name_page, data_page;
    uint32_t name_offset, data_offset;
    uint16_t name_length, kind;
    const char *name;
    uint32_t data_length;
};

} // namespace

struct ipdl_library {
    uint32_t key = 0;
    uintptr_t caller = 0;
    uint32_t flags = 1;
    char file_name[84] = "LIB0";
    FILE *file = nullptr;
    long file_size = 0;
    std::vector<run> runs;                         // ascending page order
    std::vector<std::unique_ptr<unsigned char[]>> blocks;  // every run block made, kept until close
    std::vector<entry> entries;
    std::vector<std::vector<size_t>> buckets;      // entry indexes in insertion order
    std::unique_ptr<char[]> names;
    uint32_t header_read = 0;

    ~ipdl_library()
    {
        if (file) std::fclose(file);
    }

    // Reads pages [first, last] from the file into a new block: none past the file's end.
    unsigned char *read_pages(uint32_t first, uint32_t last)
    {
        const size_t bytes = size_t(last - first + 1) * IPDL_PAGE;
        std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[bytes]());
        if (!block) return nullptr;
        const long at = long(first - 1) * IPDL_PAGE;
        if (at < file_size) {
            const size_t want = std::min<size_t>(bytes, size_t(file_size - at));
            if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(block.get(), 1, want, file) != want) return nullptr;
        }
        blocks.push_back(std::move(block));
        return blocks.back().get();
    }

    // The address of `length` bytes at `offset` of page `page`, or none.
    const unsigned char *read(uint32_t page, uint32_t offset, uint32_t length)
    {
        if (!file) {
            file = std::fopen(file_name, "rb");
            if (!file || std::fseek(file, 0, SEEK_END) != 0 || (file_size = std::ftell(file)) < 0) return nullptr;
        }
        if (page < 1) return nullptr;
        const uint64_t start = uint64_t(page - 1) * IPDL_PAGE + offset, end = start + length;
        if (end > uint64_t(file_size)) return nullptr;
        const uint32_t first = page + offset / IPDL_PAGE;  // the page the bytes start in
        const uint32_t last = uint32_t((end ? end - 1 : start) / IPDL_PAGE) + 1;
        const uint32_t at = offset % IPDL_PAGE;
        size_t i = 0;
        for (; i < runs.size() && runs[i].first <= first; ++i) {
            run &r = runs[i];
            if (r.last < first) continue;
            if (r.last >= last) return r.data + size_t(first - r.first) * IPDL_PAGE + at;
            // Extended by the missing pages, then merged with every run it now reaches.
            uint32_t new_last = last;
            size_t j = i + 1;
            while (j < runs.size() && runs[j].first <= new_last + 1) {
                if (runs[j].last > new_last) new_last = runs[j].last;
                ++j;
            }
            unsigned char *block = read_pages(r.first, new_last);
            if (!block) return nullptr;
            r.last = new_last;
            r.data = block;
            runs.erase(runs.begin() + long(i) + 1, runs.begin() + long(j));
            return r.data + size_t(first - r.first) * IPDL_PAGE + at;
        }
        uint32_t new_last = last;
        size_t j = i;
        while (j < runs.size() && runs[j].first <= new_last + 1) {
            if (runs[j].last > new_last) new_last = runs[j].last;
            ++j;
        }
        unsigned char *block = read_pages(first, new_last);
        if (!block) return nullptr;
        runs.erase(runs.begin() + long(i), runs.begin() + long(j));
        runs.insert(runs.begin() + long(i), run{first, new_last, block});
        return block + at;
    }
};

uint32_t ipdl_bucket(const char *name, size_t length, uint32_t buckets)
{
    uint32_t hash = 0;
    if (length) {
        const uint32_t c = static_cast<unsigned char>(name[0]);
        for (size_t i = 0; i < length; ++i) hash += c + uint32_t(i) + 1;
    }
    return buckets ? ((hash * 25173u + 13849u) & 0xFFFFu) % buckets : 0;
}

int32_t ipdl_open_library(ipgch, uint32_t key, const char *file_name, ipdl_library **out)
{
    *out = nullptr;
    std::unique_ptr<ipdl_library> l(new (std::nothrow) ipdl_library);
    if (!l || !file_name) return 1;
    l->key = key;
    std::snprintf(l->file_name, sizeof l->file_name, "%s", file_name);
    const unsigned char *header = l->read(1, 0, 116);
    l->header_read = 116;
    if (!header) return 1;
    const uint16_t count = le16(header + 8);
    if (count < 1) return 1;
    if (count > 1) {
        l->header_read = 92 + 24u * count;
        if (!(header = l->read(1, 0, l->header_read))) return 1;
    }
    l->entries.resize(count);
    size_t total = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const unsigned char *d = header + 92 + 24 * i;
        entry &e = l->entries[i];
        e.name_page = le16(d);
        e.data_page = le16(d + 2);
        e.name_offset = le32(d + 4);
        e.data_offset = le32(d + 8);
        e.name_length = le16(d + 12);
        e.kind = le16(d + 14);
        e.data_length = le32(d + 20);
        total += e.name_length;
    }
    const uint32_t version = le32(header + 4);
    l->names.reset(new (std::nothrow) char[total ? total : 1]);
    if (!l->names) return 1;
    char *at = l->names.get();
    for (entry &e : l->entries) {
        // The header block stays valid: reads never move what they handed out.
        const unsigned char *name = e.name_length ? l->read(e.name_page, e.name_offset, e.name_length) : nullptr;
        if (!name || name[e.name_length - 1] != 0 || name[0] == 0) return 1;
        std::memcpy(at, name, e.name_length);
        e.name = at;
        at += e.name_length;
    }
    if (version > uint32_t(ifkr_library_file_max_version())) return IPDL_NEWER;
    if (version < uint32_t(ifkr_library_file_min_version())) return IPDL_OLDER;
    l->buckets.resize(count);
    for (size_t i = 0; i < l->entries.size(); ++i) {
        const entry &e = l->entries[i];
        l->buckets[ipdl_bucket(e.name, std::strlen(e.name), count)].push_back(i);
    }
    *out = l.release();
    return 0;
}

int32_t ipdl_find_entry(ipgch, ipdl_library *l, const char *name, int32_t kind, const unsigned char **data,
                        uint32_t *length)
{
    *data = nullptr;
    *length = 0;
    const size_t n = name ? std::strlen(name) : 0;
    if (!l || !n) return IPDL_NOT_FOUND;
    for (size_t i : l->buckets[ipdl_bucket(name, n, uint32_t(l->buckets.size()))]) {
        const entry &e = l->entries[i];
        if ((kind == 2) != (e.kind == 2)) continue;
        if (e.name_length != n + 1 || std::memcmp(e.name, name, n + 1) != 0) continue;
        const unsigned char *bytes = l->read(e.data_page, e.data_offset, e.data_length);
        if (!bytes) return 1;
        *data = bytes;
        *length = e.data_length;
        return 0;
    }
    return IPDL_NOT_FOUND;
}

void ipdl_close_library(ipgch, ipdl_library *library) { delete library; }

uintptr_t ipdl_get_property(ipdl_library *l, int32_t code)
{
    switch (code) {
    case IPDL_FILE_NAME: return reinterpret_cast<uintptr_t>(l->file_name);
    case IPDL_CALLER: return l->caller;
    case IPDL_KEY: return l->key;
    case IPDL_FLAGS: return l->flags;
    default: ifz_check_failed("known library property", "ipdl");
    }
}

void ipdl_set_property(ipdl_library *l, int32_t code, uintptr_t value)
{
    switch (code) {
    case IPDL_FILE_NAME:
        std::snprintf(l->file_name, sizeof l->file_name, "%s", reinterpret_cast<const char *>(value));
        return;
    case IPDL_CALLER: l->caller = value; return;
    case IPDL_FLAGS: l->flags = uint32_t(value); return;
    default: ifz_check_failed("known library property", "ipdl");
    }
}

uint32_t ipdl_header_read_size(const ipdl_library *l) { return l->header_read; }
size_t ipdl_run_count(const ipdl_library *l) { return l->runs.size(); }

// ---- building

struct ipdl_cache {
    struct page_run {
        uint32_t first;
        uint32_t used;
        std::vector<unsigned char> data;  // whole pages
    };
    std::vector<std::unique_ptr<page_run>> runs;
};

ipdl_cache *ipdl_new_cache() { return new (std::nothrow) ipdl_cache; }
void ipdl_free_cache(ipdl_cache *cache) { delete cache; }

unsigned char *ipdl_reserve(ipgch, ipdl_cache *cache, uint32_t size, uint16_t *page, uint32_t *offset)
{
    if (!cache) return nullptr;
    const uint32_t rounded = (size + 7) & ~7u;
    ipdl_cache::page_run *r = cache->runs.empty() ? nullptr : cache->runs.back().get();
    if (!r || r->data.size() - r->used < rounded) {
        const uint32_t first = r ? r->first + uint32_t(r->data.size() / IPDL_PAGE) : 1;
        const size_t bytes = (size_t(rounded ? rounded : 1) + IPDL_PAGE - 1) / IPDL_PAGE * IPDL_PAGE;
        if (first + bytes / IPDL_PAGE > 0x10000) return nullptr;  // pages are numbered in 16 bits
        auto fresh = std::make_unique<ipdl_cache::page_run>();
        fresh->first = first;
        fresh->data.assign(bytes, 0);
        cache->runs.push_back(std::move(fresh));
        r = cache->runs.back().get();
    }
    *page = uint16_t(r->first + r->used / IPDL_PAGE);
    *offset = r->used % IPDL_PAGE;
    unsigned char *area = r->data.data() + r->used;
    r->used += rounded;
    return area;
}

unsigned char *ipdl_new_header(ipgch context, ipdl_cache *cache, uint16_t count)
{
    uint16_t page;
    uint32_t offset;
    const uint32_t size = 116 + 24u * count;
    unsigned char *h = ipdl_reserve(context, cache, size, &page, &offset);
    if (!h) return nullptr;
    put32(h, size);
    put32(h + 4, uint32_t(ifkr_library_file_version()));
    put16(h + 8, count);
    return h;
}

int32_t ipdl_write_file(ipdl_cache *cache, const char *file_name)
{
    if (!cache || !file_name) return 1;
    FILE *f = std::fopen(file_name, "wb");
    if (!f) return 1;
    bool good = true;
    for (const auto &r : cache->runs) {
        good = std::fseek(f, long(r->first - 1) * IPDL_PAGE, SEEK_SET) == 0 &&
               std::fwrite(r->data.data(), 1, r->data.size(), f) == r->data.size();
        if (!good) break;
    }
    if (std::fclose(f) != 0) good = false;
    if (!good) std::remove(file_name);
    return good ? 0 : 1;
}
