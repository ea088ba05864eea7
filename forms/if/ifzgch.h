// Runtime support of the language integration (module ifzgch): the lookup of a bind row by
// number and the page arena in which a module image is assembled with segment-relative
// references and written as a module file the loader reads.
//
// Entry points: ifzgch_find_bind_row; ifzgch_arena_create, ifzgch_arena_alloc,
// ifzgch_alloc_cleared, ifzgch_arena_copy, ifzgch_arena_copy_text, ifzgch_arena_copy_cstring,
// ifzgch_arena_reference, ifzgch_arena_layout, ifzgch_arena_sizes, ifzgch_arena_write,
// ifzgch_arena_free.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ip.h"

ipfbv_bind_row *ifzgch_find_bind_row(void *context, ipfbv_bind_block *first, int32_t number);

// The record that ties the runtime to its language session.
struct ifzgch_session {
    uint32_t flags;  // bit 0 live, bit 6 released
    void *common_area;
    void *session;
};
// The language runtime's two version words (its banner is the runtime's own), and the first
// as the runtime's version text (long form) in the buffer, which `text` then names.
void ifzgch_runtime_version(void *context, uint32_t *first, uint32_t *second);
int32_t ifzgch_runtime_version_texts(void *context, char *buffer, int32_t ignored, const char **text, size_t size);
// None when the context has no common area or session yet.
ifzgch_session *ifzgch_new_session_record(ipgch context);
void ifzgch_free_session_record(ipgch context, ifzgch_session *record);

// The host of the external-editor interface: its allocation and release callbacks.
struct ifzgch_editor_host {
    void *(*allocate)(ifzgch_editor_host *host, size_t size);
    void (*release)(ifzgch_editor_host *host, int32_t entry_size);
};
// Request -1: a copy of the routine table in a block of the host's; answers the count (0
// when the block cannot be had); any other request answers 0.
int32_t ifzgch_editor_entry_table(ifzgch_editor_host *host, int32_t release, int32_t request, int32_t ignored,
                                  void ***table, int32_t entry_size, int32_t count, void *const *routines);

// The menu context (2808 bytes, cleared) with its allocation context, mode bits and the two
// callbacks of the host a menu runs for.
enum : int32_t { IMGC_SIZE = 2808 };
using imgc_message_fn = void (*)(const char *text);
using imgc_second_fn = void (*)(int32_t, int32_t);
struct imgc_context {
    uint32_t words[2];
    void *allocation;
    uint32_t mode;
    imgc_message_fn message;
    imgc_second_fn second;
};
static_assert(sizeof(imgc_context) <= IMGC_SIZE);
int32_t imgc_menu_context_size();
int32_t imgc_new_menu_context(imgc_context **out, void *allocation);
imgc_message_fn imgc_message_callback(const imgc_context *menu);
void imgc_set_message_callback(imgc_context *menu, imgc_message_fn callback);
imgc_second_fn imgc_second_callback(const imgc_context *menu);
void imgc_set_second_callback(imgc_context *menu, imgc_second_fn callback);
int32_t imgc_mode_test(const imgc_context *menu, uint32_t mask);
void imgc_mode_set(imgc_context *menu, uint32_t mask);
void imgc_mode_clear(imgc_context *menu, uint32_t mask);
void imgc_mode_assign(imgc_context *menu, uint32_t mask, int32_t on);

enum : uint32_t {
    IFZGCH_PAGE_MOST = 0xFFFFEC,     // bytes one page holds at most
    IFZGCH_ALLOC_LIMIT = 0x1000004,  // one allocation must stay below this
    IFZGCH_SEGMENT_MOST = 0x1000000, // bytes one segment holds at most
    IFZGCH_HEADER_WORDS = 1006,      // the 4024-byte header page as words
};

struct ifzgch_page;
struct ifzgch_arena;

// A new arena with one page of the first size, linked at the end of the ring of `ring`
// (none: a ring of its own). 0, or 7.
int32_t ifzgch_arena_create(ifzgch_arena *ring, uint32_t first_page, uint32_t growth_page, ifzgch_arena **out);
// A block of the size rounded up to 4 bytes, zeroed; none when the size is too large or
// memory runs out.
void *ifzgch_arena_alloc(ifzgch_arena *arena, uint32_t size);
int32_t ifzgch_alloc_cleared(ifzgch_arena *arena, uint32_t size, void **out);
int32_t ifzgch_arena_copy(ifzgch_arena *arena, const void *bytes, uint32_t length, void **out);
int32_t ifzgch_arena_copy_text(ifzgch_arena *arena, const char *text, void **out, uint32_t *length);
int32_t ifzgch_arena_copy_cstring(ifzgch_arena *arena, const char *text, void **out);
// Turns an address inside the arena's ring into its stored reference: 0 (0 stays 0), or 1
// when no page holds it. Valid once the ring was laid out.
int32_t ifzgch_arena_reference(ifzgch_arena *arena, uintptr_t *address);
// Numbers the segments of both arenas from header word 5 and fills words 3, 4, 5 and the
// segment sizes (word 6 + n).
void ifzgch_arena_layout(ifzgch_arena *main, ifzgch_arena *second, uint32_t *header);
void ifzgch_arena_sizes(ifzgch_arena *main, ifzgch_arena *second, size_t *main_bytes, size_t *second_bytes);
// The header page, then the second arena's pages, then the main arena's: 0, or 1.
int32_t ifzgch_arena_write(ifzgch_arena *main, ifzgch_arena *second, const char *file_name, const uint32_t *header);
// Frees the arena's pages and takes it off its ring.
void ifzgch_arena_free(ifzgch_arena *arena);
