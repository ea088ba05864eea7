// The debug information tree a unit compiled in debug-information mode carries beside its
// m-code: a root, one entry per frame with its code range, one object per named data item
// with its name, position, storage and type. The code generator writes it (debug_objects.cpp)
// as part 7 of the m-code part set; the debugger reads it back (lang2/debug/).
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// Node kinds and attributes of the tree, numbered from 1.
enum {
    HI_BACK = 1, HI_ENTRY, HI_FRONT, HI_LIBUNIT, HI_OBJ, HT_BOOL, HT_CHAR, HT_CURSOR, HT_DAT, HT_INDEXED, HT_INT,
    HT_MLS, HT_NUM, HT_OBJECT, HT_RAW, HT_REC, HT_ROWID, HT_VARB, HT_VARCHAR2, HV_VAL
};
enum {
    H_OFFSET = 1, H_SIZE, H_SYMREP, H_INDEX, H_FRAM, HS_HDIN, HS_OBJS, HI_PARENT, H_FRONTINFO, H_BACKINFO,
    HS_ENTRIES, H_TYPEINFO, H_FLAGS, H_NOTNULL, H_SQLST, HS_OUTS, H_KEYS, H_VALUES, H_MINVAL, H_MAXVAL, H_PREC,
    H_SCALE, H_ACTDTY, H_MAXLEN, H_VALUE
};

// The m-code part that holds the tree, behind the parts the machine runs.
enum { PMC_PART_DEBUG = 7 };

// An object's storage: in parameter mode (H_FLAGS bit 8) its cell lies at AP + H_OFFSET, else
// at FP + H_OFFSET.
enum { PDT_PARAMETER_STORAGE = 0x100, PDT_RESULT_FLAGS = 2 };

struct pdt_debug_node {
    uint8_t kind = 0;
    std::map<uint8_t, int64_t> numbers;               // numbers and node ids
    std::map<uint8_t, std::string> texts;
    std::map<uint8_t, std::vector<uint32_t>> lists;   // sequences of node ids
};

// Node ids count from 1; node 1 is the root (HI_LIBUNIT).
struct pdt_debug_tree {
    std::vector<pdt_debug_node> nodes;

    uint32_t make(uint8_t kind)
    {
        nodes.emplace_back();
        nodes.back().kind = kind;
        return static_cast<uint32_t>(nodes.size());
    }
    pdt_debug_node *at(uint32_t id) { return id && id <= nodes.size() ? &nodes[id - 1] : nullptr; }
    const pdt_debug_node *at(uint32_t id) const { return id && id <= nodes.size() ? &nodes[id - 1] : nullptr; }
    uint8_t kind(uint32_t id) const { const pdt_debug_node *n = at(id); return n ? n->kind : 0; }
    int64_t number(uint32_t id, uint8_t attribute) const
    {
        const pdt_debug_node *n = at(id);
        if (!n)
            return 0;
        auto f = n->numbers.find(attribute);
        return f == n->numbers.end() ? 0 : f->second;
    }
    bool has(uint32_t id, uint8_t attribute) const
    {
        const pdt_debug_node *n = at(id);
        return n && n->numbers.count(attribute);
    }
    std::string text(uint32_t id, uint8_t attribute) const
    {
        const pdt_debug_node *n = at(id);
        if (!n)
            return {};
        auto f = n->texts.find(attribute);
        return f == n->texts.end() ? std::string() : f->second;
    }
    std::vector<uint32_t> list(uint32_t id, uint8_t attribute) const
    {
        const pdt_debug_node *n = at(id);
        if (!n)
            return {};
        auto f = n->lists.find(attribute);
        return f == n->lists.end() ? std::vector<uint32_t>() : f->second;
    }
};

// The stored form, little-endian throughout: the node count (32-bit), then per node its kind
// (8-bit) and its number, text and list attributes, each group a count (8-bit) of entries:
// numbers (attribute, 64-bit value), texts (attribute, 16-bit length, bytes), lists
// (attribute, 16-bit count, 32-bit ids).
std::vector<uint8_t> pdt_debug_tree_write(const pdt_debug_tree &tree);
// Reads a stored tree: false when the bytes are not one (cut short, ids out of range).
bool pdt_debug_tree_read(const uint8_t *bytes, uint32_t length, pdt_debug_tree &tree);
