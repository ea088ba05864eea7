// Shared helpers of the data cache's sources: little-endian field access to nodes and
// records, the node header and entry offsets, error pushing, and file transfers.
#pragma once

#include "datacache/cadc.h"

#include <cstring>

namespace cadc {

inline uint16_t get16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t get32(const unsigned char *p)
{
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put16(unsigned char *p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Node header offsets.
enum : uint32_t {
    N_KIND = 0, N_POS = 4, N_LSIB = 8, N_RSIB = 12, N_KEYS = 16, N_SIZE = 20, N_FREE = 22, N_COUNT = 24,
    N_KEYSPACE = 26, N_CAPACITY = 28, N_COLUMNS = 30, N_LEVEL = 32, N_LAST = 36, N_ROOT = 40, N_WORD = 44,
    N_LEAF = 48, N_LEFT = 52,
};
// Entry offsets.
enum : uint32_t { E_FIRST = 0, E_LAST = 4, E_NEXT = 8, E_COUNT = 12, E_KEY = 16 };

inline unsigned char *entry(unsigned char *node, uint32_t i) { return node + CADC_NODE_HEADER + CADC_ENTRY * i; }
inline const unsigned char *entry(const unsigned char *node, uint32_t i)
{
    return node + CADC_NODE_HEADER + CADC_ENTRY * i;
}
inline uint32_t node_size(const unsigned char *n) { return get16(n + N_SIZE); }
inline uint16_t node_count(const unsigned char *n) { return get16(n + N_COUNT); }
inline bool node_leaf(const unsigned char *n) { return get32(n + N_LEAF) != 0; }
inline const unsigned char *entry_key(const unsigned char *node, uint32_t i)
{
    return node + get16(entry(node, i) + E_KEY);
}

inline uint32_t fail(cadc_file *cache, uint32_t code)
{
    caxer0push(cache->context, code);
    return code;
}

inline uint32_t move(cadc_file *cache, ca_file_view *view, uint32_t position, void *buffer, uint32_t length,
                     int8_t direction)
{
    view->position = position;
    return scafvmove(cache->context, cache->pool, view, buffer, length, direction);
}
inline uint32_t read_data(cadc_file *c, uint32_t pos, void *buf, uint32_t n) { return move(c, c->data_view, pos, buf, n, 0); }
inline uint32_t write_data(cadc_file *c, uint32_t pos, const void *buf, uint32_t n)
{
    return move(c, c->data_view, pos, const_cast<void *>(buf), n, 1);
}
inline uint32_t read_node(cadc_file *c, uint32_t pos, unsigned char *buf, uint32_t n)
{
    return move(c, c->index_view, pos, buf, n, 0);
}
inline uint32_t write_node(cadc_file *c, const unsigned char *buf)
{
    return move(c, c->index_view, get32(buf + N_POS), const_cast<unsigned char *>(buf), node_size(buf), 1);
}

inline void *allocate(cadc_file *c, size_t n)
{
    void *p = c->context->allocate(c->context, n);
    if (p)
        std::memset(p, 0, n);
    return p;
}
inline void release(cadc_file *c, void *p)
{
    if (p)
        c->context->free(c->context, p);
}

// First key column of a level (the first whose level is at least L), or numbva.
inline uint16_t first_of_level(const cadckey *key, uint16_t level)
{
    uint16_t i = 0;
    while (i < key->numbva && key->bva[i].level < level)
        ++i;
    return i;
}
inline uint16_t columns_of_level(const cadckey *key, uint16_t level)
{
    uint16_t i = first_of_level(key, level), n = 0;
    while (i + n < key->numbva && key->bva[i + n].level == level)
        ++n;
    return n;
}

}  // namespace cadc

// The copy behind cadckncpy: reuse 0 makes a new key in *target, reuse 1 copies into it.
uint32_t cadckcop(cadc_file *cache, const cadckey *key, cadckey **target, uint32_t reuse);
// The copy behind cadcfcpcurs: reuse 0 takes a cursor for *out, reuse 1 copies into *out.
uint32_t cadcf1cpcurs(cadc_file *cache, cadc_cursor *cursor, cadc_cursor **out, int reuse);
// Gives a cursor that no free list keeps back: its key, its state and the record.
uint32_t cadcf2frcurs(cadc_file *cache, cadc_cursor *cursor);
