// What the resource manager's own files share: its record in the context block, the node pool,
// the open-file record and the cell pools they are carved from.
#pragma once

#include <cstdint>

#include "rem.h"

struct rem_cell_pool {
    void *blocks;  // chain of blocks, each starting with its link
    void *free;    // chain of free cells, each starting with its link
    size_t cell_size;
    int per_block;
};

// A cell from the pool, or null (1000 pushed) when the memory manager has none.
void *rem_cell_take(ut_context *ctx, rem_cell_pool &pool);
void rem_cell_give(rem_cell_pool &pool, void *cell);
void rem_cell_free_all(ut_context *ctx, rem_cell_pool &pool);

struct rem_chunk {
    rem_chunk *next;
    int32_t used;
    uint8_t data[60];
};

struct rem_name_cell {
    rem_name_cell *next;
    char text[32];
};

struct rem_node {
    rem_node *parent;
    rem_node *next;
    rem_node *prev;
    const char *name;    // child of a plain node
    int32_t id;          // list element
    int32_t kind;
    uint32_t word1;      // scalar value, or the character set of a toolkit string
    uint32_t word2;      // second word of a long value
    rem_node *first;     // children of a list or plain node
    rem_node *last;
    rem_chunk *bytes;    // binary, C string, toolkit string
};

struct rem_node_pool {
    rem_cell_pool chunks;
    rem_cell_pool nodes;
    rem_cell_pool names;
    rem_name_cell *buckets[123];
    int32_t next_element_id;
};

struct rem_record {
    void *ui_state;
    rem_node_pool *pool;
    rem_resource_file *first_file;
    rem_resource_file *last_file;
    rem_cell_pool name_cells;
    void *allocator_context;
    rem_alloc_fn allocate;
    rem_realloc_fn reallocate;
    rem_free_fn free;
    int32_t use_count;
    int32_t conversion;
    uintptr_t ole_library;
    // Set when an add-on library is bound, so that the last stop releases it without the
    // manager's start and stop depending on the add-on hooks (ulsmere's build has none).
    void (*release_addons)(ut_context *ctx);
    int32_t name_mode;
    int32_t save_private;
    int32_t font_matching;
    int32_t design_layout;
    char platform[32];
};

inline rem_record *rem_get(ut_context *ctx)
{
    return ctx ? static_cast<rem_record *>(ctx->slot[UT_SLOT_RESOURCE_MANAGER]) : nullptr;
}

// Pushes the store's status and then 20000, the pair every failed store call leaves.
void rem_store_failed(ut_context *ctx, int32_t status);

bool rem_pool_create(ut_context *ctx, rem_record *rec);
void rem_pool_free(ut_context *ctx, rem_record *rec);

// Copies the value of a node's byte chain into `out` (at most `maximum` bytes); the full
// length is the result.
int32_t rem_bytes_read(const rem_node *node, int32_t maximum, void *out);

// Resource form of toolkit strings: the writer hands each text out to be kept in the string
// tables and writes the bare tag; the reader asks for the next text when it meets the tag.
typedef int32_t (*rem_text_out_fn)(ut_context *ctx, void *cookie, const char *text, int32_t length, int32_t charset);
typedef int32_t (*rem_text_in_fn)(ut_context *ctx, void *cookie, ut_tkstring *text);
int32_t rem_write_tree(ut_context *ctx, rem_node *start, const char *path, void *cookie, rem_write_fn write,
                       rem_name_number_fn name, rem_text_out_fn text);
int32_t rem_read_tree(ut_context *ctx, rem_node *start, const char *path, void *cookie, rem_read_fn read,
                      rem_name_text_fn name, rem_text_in_fn text);

// The abbreviation of the process's current language (at most 8 bytes with terminator): 0, or
// 1 when the language-support runtime gives none.
int32_t rem_current_language(char buffer[8]);

// Copies a file byte for byte: 0, 1000 or 1001 (reported, with a message box).
int32_t sremfcp(ut_context *ctx, const char *source, const char *destination);

// The OLE container library bound at run time when the host program has loaded it: its handle,
// or 0; released by the last shut-down. The forwarders call its entries by name, answering
// as the library would without them (no view, 1, nothing done) when an entry is missing.
uintptr_t rem_ole_bind(ut_context *ctx);
void rem_ole_release(ut_context *ctx);
void *rem_ole_create(ut_context *ctx, void *a, void *b, void *c, uintptr_t library);
int32_t rem_ole_get(ut_context *ctx, void *view, void *record, uintptr_t library);
void rem_ole_free(ut_context *ctx, void *record, uintptr_t library);
void rem_ole_prepare(ut_context *ctx, void *record, uintptr_t library);
int32_t rem_ole_properties_create(ut_context *ctx, void *source, void **record, uintptr_t library);
int32_t rem_ole_properties_get(ut_context *ctx, void *object, void *record, uintptr_t library);
void rem_ole_properties_free(ut_context *ctx, void *record, uintptr_t library);
void *rem_ole_view_class(ut_context *ctx, uintptr_t library);
// VBX controls: a non-zero token, no view class, saving fails (1), loading does nothing (0).
uintptr_t rem_vbx_library(ut_context *ctx);
void *rem_vbx_view_class(ut_context *ctx);
int32_t rem_vbx_save(ut_context *ctx, void *view, rem_node *start, const char *path);
int32_t rem_vbx_load(ut_context *ctx, void *view, rem_node *start, const char *path);
void rem_vbx_prepare(ut_context *ctx);
void rem_vbx_finish(ut_context *ctx);
void rem_vbx_shut_down(ut_context *ctx);

// The terminal context's scratch root and terminal name; null without a terminal context.
rem_node *utt_scratch(ut_context *ctx);
const char *utt_terminal_name(ut_context *ctx);
// The terminal context's device class; 0 without a terminal context.
int32_t utt_device_class(ut_context *ctx);
// The terminal context's device name (the class name, perhaps with a dotted path); null
// without one.
const char *utt_device_name(ut_context *ctx);
// Depth first through plain nodes, in child order, for a child named `name`.
rem_node *rem_search_child(rem_node *top, const char *name);
