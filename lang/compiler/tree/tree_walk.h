// The resumable depth-first walk over the structural part of a unit's tree: every node before
// its children, children in the stored order of their kind's attributes, list elements in
// list order; an explicit stack, so deep trees cannot exhaust the C stack.
//
// Entry points: ptfcre, ptfbeg, ptfnxt, ptfskp, ptffre, ptfflt; tre_dump.
#pragma once

#include "quarro_engine.h"

#include <stdint.h>
#include <string>

// One entry of a host's kind-filter table; code 0 marks an empty entry.
struct ptf_filter_entry {
    int32_t code;
    int16_t kind;
    int32_t value;
};

struct ptf_filter_table {
    uint16_t shift;
    uint32_t count;  // entries in the array; the search wraps round at its end
    const ptf_filter_entry *entries;
};

struct ptf_walk {
    int32_t key;    // -1: no filter
    uint32_t root;
    int32_t mode;   // must be 0 when ptfnxt is called
    int32_t table;  // which of the host's kind-filter tables the filter consults
    lis_pool *cells;
    lis_cell *stack;  // frames of two cells: the node or rest of list above its state
    mark_heap *heap;  // everything of the walk lives here
    int32_t depth;    // node frames on the stack
};

enum : int32_t { PTF_CHECK_MODE = 2102, PTF_FILTER_FACTOR = 43981 };

ptf_walk *ptfcre(runtime_session *);
void ptfbeg(runtime_session *, uint32_t root, ptf_walk *, int32_t key, int32_t table, int32_t mode);
uint32_t ptfnxt(runtime_session *, uint32_t node, ptf_walk *);
void ptfskp(runtime_session *, ptf_walk *);
void ptffre(runtime_session *, ptf_walk *);
int32_t ptfflt(runtime_session *, uint32_t node, int32_t key_code, int32_t table);

// Open node frames on the walk's stack (the depth of the node ptfnxt returned last, from 1),
// and the attribute through which that node was reached (0 for the root).
int32_t ptf_depth(const ptf_walk *);
int32_t ptf_attribute(runtime_session *, const ptf_walk *);

// The structural tree under `root` as text, one node a line, indented two spaces a level:
// the attribute that leads to the node (none for the root), the kind's name, then the
// lexical and structural number attributes that are set.
std::string tre_dump(runtime_session *, uint32_t root);
