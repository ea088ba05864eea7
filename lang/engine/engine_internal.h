// Helpers the engine's files share and no caller needs: big-endian loads and stores and the
// unit behind a node id.
#pragma once

#include "quarro_engine.h"

#include <vector>

inline uint32_t be16(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
inline uint32_t be32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
// A checked 2-byte read of an image, inline for the readers that take an image's items one
// by one at every session's start (image_read16 makes the same read for other callers).
inline uint32_t image_next16(runtime_session *s, qro_image_reader *r)
{
    if (r->end - r->cursor < 2)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    const uint32_t v = be16(r->cursor);
    r->cursor += 2;
    return v;
}
inline void put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A copy of a NUL-terminated text in the heap (null stays null).
char *hep_strdup(runtime_session *, mark_heap *, const char *);

// Writes the image of a unit, trapping internal checks as the writer must.
uint32_t plp_write_trapped(runtime_session *, library_unit *, bam_buffer *, int32_t writer_flags);

// The lists part and the numbers part of a tree, as images and built-in descriptors hold them.
void plp_read_lists(runtime_session *, qro_image_reader *, library_unit *, const int32_t *deps, int32_t dep_count);
// The slots whose trees a loaded unit's node references into each of its dependencies reach:
// the dependency's own, the unit its tree hangs from (STANDARD's, from the session's first
// unit), or, for a body asked for that has no tree (the images ask for a specification's
// body), its specification's, looked up from `start`. Position 0 is the unit itself.
std::vector<int32_t> plp_tree_slots(runtime_session *, const library_unit *, library_unit *start);
void plp_read_numbers(runtime_session *, qro_image_reader *, library_unit *, paged_part *);

// A unit without a tree cannot be handed to the host's store entry.
enum : int32_t { QRO_CHECK_NO_TREE = 55712 };
