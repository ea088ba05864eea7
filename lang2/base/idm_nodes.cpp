// IDM nodes, the code generator's items, and their text form, which a debugger host reads
// and writes: a node graph walked depth first from its root, a node written once and named
// by its number (in the order written) wherever it is met again.
//
// The text is a stream of fields, each a tag and a value:
//   'K' kind    a node starts: its fields follow in the description's order;
//   'V' value   a number field;
//   'N'         a null pointer field;   'R' n   a pointer to node n, already written;
//   'C'         a pointer to a node that starts right here.
// Reading allows only references to nodes already read, so a stream can name no node that
// does not exist (79214); a kind or field the description does not have is 79210.
//
// Entries: idm_node_new, idm_node_check, pdt_item_check, pdechk, pbbgtf_collect, pbb_read_sequences,
// pbb_text_writer, pbb_text_reader.
#include "base_internal.h"
#include "internal_errors.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t max_depth = 2000;

uint16_t kind_of(const void *node)
{
    uint16_t k;
    std::memcpy(&k, node, 2);
    return k;
}

const pbb_kind *described(psi_engine_context *ectx, const pbb_description *desc, uint32_t kind)
{
    if (kind >= desc->kind_count || !desc->kinds[kind].size)
        pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
    return &desc->kinds[kind];
}

// Nodes written so far, in order, for the numbers of references; kept on the call heap.
struct node_table {
    void **nodes = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

void remember(psi_engine_context *ectx, node_table &t, void *node)
{
    if (t.count == t.capacity) {
        const uint32_t grown = t.capacity ? t.capacity * 2 : 64;
        auto **nodes = static_cast<void **>(
            kghalf(ectx->kctx, ectx->call_heap, grown * sizeof(void *), 0, nullptr, "PBB: node table"));
        if (t.nodes) {
            std::memcpy(nodes, t.nodes, t.count * sizeof(void *));
            kghfrf(ectx->kctx, ectx->call_heap, t.nodes, "PBB: node table");
        }
        t.nodes = nodes;
        t.capacity = grown;
    }
    t.nodes[t.count++] = node;
}

void release(psi_engine_context *ectx, node_table &t)
{
    if (t.nodes)
        kghfrf(ectx->kctx, ectx->call_heap, t.nodes, "PBB: node table");
    t = node_table{};
}

// The number of a node already written (1-based), 0 when it is new. Graphs handed to a
// debugger are small; a linear search keeps the table plain.
uint32_t number_of(const node_table &t, const void *node)
{
    for (uint32_t i = 0; i < t.count; ++i)
        if (t.nodes[i] == node)
            return i + 1;
    return 0;
}

struct collector {
    psi_engine_context *ectx;
    const pbb_description *desc;
    pbb_field_writer write;
    void *state;
    node_table written;

    void node(void *n, uint32_t depth)
    {
        if (depth > max_depth)
            pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
        const uint16_t kind = kind_of(n);
        const pbb_kind *k = described(ectx, desc, kind);
        remember(ectx, written, n);
        write(state, 'K', kind);
        const auto *bytes = static_cast<const unsigned char *>(n);
        for (uint32_t i = 0; i < k->field_count; ++i) {
            const pbb_field &f = k->fields[i];
            if (f.offset + (f.type == PBB_POINTER ? sizeof(void *) : f.type) > k->size)
                pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
            switch (f.type) {
            case PBB_U8: write(state, 'V', bytes[f.offset]); break;
            case PBB_U16: {
                uint16_t v;
                std::memcpy(&v, bytes + f.offset, 2);
                write(state, 'V', v);
                break;
            }
            case PBB_U32: {
                uint32_t v;
                std::memcpy(&v, bytes + f.offset, 4);
                write(state, 'V', v);
                break;
            }
            case PBB_POINTER: {
                void *child;
                std::memcpy(&child, bytes + f.offset, sizeof child);
                if (!child) {
                    write(state, 'N', 0);
                } else if (const uint32_t number = number_of(written, child)) {
                    write(state, 'R', number);
                } else {
                    write(state, 'C', 0);
                    node(child, depth + 1);
                }
                break;
            }
            default: pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
            }
        }
    }
};

struct builder {
    psi_engine_context *ectx;
    const pbb_description *desc;
    pbb_field_reader read;
    void *state;
    node_table made;

    void next(uint32_t &tag, uint32_t &value)
    {
        if (!read(state, &tag, &value))
            pppjmp(ectx, INTERNAL_DESCRIPTION_TEXT, 0, 0);
    }
    void *node(uint32_t depth)
    {
        if (depth > max_depth)
            pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
        uint32_t tag, value;
        next(tag, value);
        if (tag != 'K')
            pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
        const pbb_kind *k = described(ectx, desc, value);
        auto *n = static_cast<unsigned char *>(idm_node_new(ectx, static_cast<uint16_t>(value), k->size));
        remember(ectx, made, n);
        for (uint32_t i = 0; i < k->field_count; ++i) {
            const pbb_field &f = k->fields[i];
            if (f.offset + (f.type == PBB_POINTER ? sizeof(void *) : f.type) > k->size || f.offset < 2)
                pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
            if (f.type == PBB_POINTER) {
                next(tag, value);
                void *child = nullptr;
                if (tag == 'R') {
                    if (value == 0 || value > made.count)
                        pppjmp(ectx, INTERNAL_DESCRIPTION_TEXT, 0, 0);
                    child = made.nodes[value - 1];
                } else if (tag == 'C') {
                    child = node(depth + 1);
                } else if (tag != 'N') {
                    pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
                }
                std::memcpy(n + f.offset, &child, sizeof child);
                continue;
            }
            next(tag, value);
            if (tag != 'V')
                pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
            if (f.type == PBB_U8) {
                n[f.offset] = static_cast<unsigned char>(value);
            } else if (f.type == PBB_U16) {
                const auto v = static_cast<uint16_t>(value);
                std::memcpy(n + f.offset, &v, 2);
            } else if (f.type == PBB_U32) {
                std::memcpy(n + f.offset, &value, 4);
            } else {
                pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
            }
        }
        return n;
    }
};

} // namespace

extern "C" {

void *idm_node_new(psi_engine_context *ectx, uint16_t kind, uint32_t size)
{
    ph2_require_ptr(ectx, ectx->call_heap);
    const uint32_t rounded = ((size < 2 ? 2 : size) + 3u) & ~3u;
    void *node = kghalp(ectx->kctx, ectx->call_heap, rounded, 1, nullptr, "IDM Node");
    std::memcpy(node, &kind, 2);
    return node;
}

void *idm_node_check(psi_engine_context *ectx, void *node, uint16_t kind)
{
    if (node && kind_of(node) != kind)
        pppjmp(ectx, INTERNAL_CODE_NODE_KIND, 0, 0);
    return node;
}

void *pdt_item_check(psi_engine_context *ectx, void *node, uint16_t kind)
{
    if (node && kind_of(node) != kind)
        pppjmp(ectx, INTERNAL_MCODE_NODE_KIND, 0, 0);
    return node;
}

void *pdechk(psi_engine_context *ectx, void *node, uint16_t kind)
{
    if (node && kind_of(node) != kind)
        pppjmp(ectx, INTERNAL_DEBUG_NODE_KIND, 0, 0);
    return node;
}

void pbbgtf_collect(psi_engine_context *ectx, void *root, const pbb_description *desc, pbb_field_writer writer,
                    void *state)
{
    ph2_require_ptr(ectx, ectx->call_heap);
    if (!root)
        pppjmp(ectx, INTERNAL_DESCRIPTION_KIND, 0, 0);
    collector c{ectx, desc, writer, state, {}};
    c.node(root, 0);
    release(ectx, c.written);
}

void *pbb_read_sequences(psi_engine_context *ectx, const pbb_description *desc, pbb_field_reader reader, void *state)
{
    ph2_require_ptr(ectx, ectx->call_heap);
    builder b{ectx, desc, reader, state, {}};
    void *root = b.node(0);
    release(ectx, b.made);
    return root;
}

// One field to a line: the tag letter and, where it has one, the value in decimal.
void pbb_text_writer(void *state, uint32_t tag, uint32_t value)
{
    auto *w = static_cast<pbb_text_state *>(state);
    char line[24];
    const int n = tag == 'N' || tag == 'C' ? std::snprintf(line, sizeof line, "%c\n", static_cast<char>(tag))
                                            : std::snprintf(line, sizeof line, "%c %u\n", static_cast<char>(tag), value);
    for (int i = 0; i < n; ++i)
        bamsub(w->ectx, &w->buffer, static_cast<uint8_t>(line[i]), 1);
}

int pbb_text_reader(void *state, uint32_t *tag, uint32_t *value)
{
    auto *r = static_cast<pbb_text_state *>(state);
    const unsigned char *p = r->cursor, *end = r->end;
    if (p >= end)
        return 0;
    const unsigned char t = *p++;
    if (t != 'K' && t != 'V' && t != 'N' && t != 'R' && t != 'C')
        return 0;
    uint64_t v = 0;
    if (t != 'N' && t != 'C') {
        if (p >= end || *p++ != ' ' || p >= end || *p < '0' || *p > '9')
            return 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + (*p - '0');
            if (v > 0xFFFFFFFFu)
                return 0;
        }
    }
    if (p >= end || *p++ != '\n')
        return 0;
    r->cursor = p;
    *tag = t;
    *value = static_cast<uint32_t>(v);
    return 1;
}

} // extern "C"
