// Definition handles: the run's movable blocks of memory, reached only under a lock, which
// every piece of an in-memory report definition lives in. They belong to the run context so
// that its messages can be copied into a handle without the run context knowing the
// definition model built on them.
//
// Entry points (definition_handles.cpp, the locks here): defmem_*, defmem_text and deflist_lock_all /
// deflist_unlock_all.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ca_list.h"
#include "run_context.h"

#include <string>

// ---- Definition handles --------------------------------------------------------------

struct defhandle {
    void *mapped;           // valid while lock_count > 0
    ca_rhandle block;       // the movable block of the memory context
    uint16_t lock_count;
    uint16_t arena;         // DEFMEM_ARENA_* bits: what of the handle lives in a definition arena
    uint32_t arena_size;    // the block's bytes while it is the arena's
};

enum { DEFMEM_NO_MEMORY = 200, DEFMEM_ZERO_SIZE = 201, DEFMEM_FREE_NULL = 202, DEFMEM_NULL = 203,
       DEFMEM_NO_MAP = 213 };

enum { DEFMEM_ARENA_HANDLE = 1, DEFMEM_ARENA_BLOCK = 2 };

// A definition arena: while it is the run's (run_context::definition_arena), every handle
// made and its block come from a few large cleared pieces of it, side by side, instead of two
// blocks of the heap each. Freeing such a handle gives nothing back; destroying the arena
// gives all of them back at once. A loaded module's objects are made in one, which goes with
// the module: nothing made from it may outlive it. Only a context with the plain
// relocatable entries (a block is its address) takes handles from an arena.
struct defmem_arena;
defmem_arena *defmem_arena_create();
void defmem_arena_destroy(defmem_arena *arena);

defhandle *defmem_alloc(run_context *rc, size_t size);
defhandle *defmem_strdup(run_context *rc, const char *text);
defhandle *defmem_dup(run_context *rc, defhandle *text);
void defmem_report_error(run_context *rc, int32_t number, size_t size);
// A lock maps the block when it raises the count from 0 and returns its address, null on a
// failure (reported); an unlock lowers the count, never below 0. A definition is read
// through thousands of locks a run, so they are made where they are called.
inline void *defmem_lock(run_context *rc, defhandle *handle)
{
    if (!handle) {
        defmem_report_error(rc, DEFMEM_NULL, 0);
        return nullptr;
    }
    if (handle->lock_count == 0 && !(handle->mapped = caxrmlock(rc->ca, handle->block))) {
        defmem_report_error(rc, DEFMEM_NO_MAP, 0);
        return nullptr;
    }
    ++handle->lock_count;
    return handle->mapped;
}
inline int32_t defmem_unlock(run_context *rc, defhandle *handle)
{
    if (!handle) {
        defmem_report_error(rc, DEFMEM_NULL, 0);
        return 0;
    }
    if (handle->lock_count > 0)
        --handle->lock_count;
    return 0;
}
defhandle *defmem_realloc(run_context *rc, defhandle *handle, size_t size);
defhandle *defmem_free(run_context *rc, defhandle *handle);
defhandle *defmem_free_clear(run_context *rc, defhandle **slot);
ca_list *deflist_lock_all(run_context *rc, ca_list *list);
int32_t deflist_unlock_all(run_context *rc, ca_list *list);
// The text a handle holds, "" for none; `present` (when given) tells whether there was one.
std::string defmem_text(run_context *rc, defhandle *text, bool *present = nullptr);
// A copy of the handle's text in run memory into *out (the caller frees it with rmem_free):
// 1 when a copy was made, 0 for no handle or an empty text. Texts stored at internal
// version 7 or below begin with two bytes that are not part of the text.
int32_t defmem_copy_text_out(run_context *rc, defhandle *text, char **out, int32_t intern_ver);
