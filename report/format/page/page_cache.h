// The page cache of a bitmap-mode run: at most three pages keep their graphic objects in
// memory, the others keep them in blocks of the run's virtual memory and are brought back
// when touched.
#pragma once

#include <stdint.h>

#include "hfk_objects.h"

struct run_context;
struct ca_virtual_memory;
struct ca_memory_handle;

// A stored block of a page: a piece of virtual memory with the bytes of one pool block.
struct page_storage_node {
    page_storage_node *previous, *next;
    ca_memory_handle *piece;
    uint32_t size;  // bytes used; the last block is shrunk to them
};

// The fields of a bitmap page record that the cache owns.
struct fmt_page {
    vg_object **panels;  // one group per panel; null while the page is not resident
    int32_t panel_count;
    page_storage_node *first, *current;
    uint32_t block_count;
    uint32_t root;       // handle of the stored root group in the stored blocks
    int32_t dirty, loaded;
    // One use of the context's font table for each text run of the page while it is pushed
    // out, so the fonts its stored texts name are still there when it is read back.
    uint16_t *held_fonts;
    uint32_t held_font_count;
};

struct page_cache {
    run_context *rc;
    vg_context *graphics;  // the live context of the run's pages
    ca_virtual_memory *vm;
    uint16_t slot_count;
    fmt_page **resident;   // most recently used first; a slot may be empty
    uint32_t last_graphics_status;
    uint32_t block_size;
};

enum { PAGE_CACHE_GRAPHICS_FAILURE = 1800, PAGE_CACHE_NO_MEMORY = 214 };

// `buffers` is the run's buffers setting in kilobytes.
uint32_t page_cache_create(run_context *rc, vg_context *graphics, int32_t buffers, page_cache **out);
void page_cache_destroy(page_cache *cache);
uint32_t page_mark_resident(page_cache *cache, fmt_page *page);
uint32_t page_touch_cached(page_cache *cache, int32_t will_change, fmt_page *page);
// Frees the first n pages of the list (their objects, and their stored blocks when asked)
// and takes them out of the resident list.
uint32_t page_flush_pages(page_cache *cache, fmt_page **pages, int32_t page_count, int32_t n, int32_t free_blocks);
