// The debug objects: in debug-information mode the generator records, beside the m-code, a
// tree that tells the debugger which frame covers which code and where each named variable,
// parameter and cursor of a frame lives, with its type. Outside that mode nothing is made.
//
// Entry points: pdtdobl (a declared item), pdtdobc (a cursor), pdtdoba (a subprogram's
// parameters), pdt_debug_unit (the whole tree of an encoded unit, its stored bytes).
#include "codegen_internal.h"

#include <cstdlib>

using namespace pdt;
using gen_t = pdt_generation_state;

namespace {

enum { WRONG_KIND = 74901, NO_DEBUG_FORM = 79061 };

[[noreturn]] void fail(gen_t *g, int32_t number)
{
    pppjmp(g->ectx, number, 0, 0);
    std::abort();
}

// Items the generator makes for itself ("<temporary>", "<final index>" ...) have no name a
// user could ask for.
bool named(const item *it) { return !it->name.empty() && it->name[0] != '<'; }

void put(std::vector<uint8_t> &out, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct reader {
    const uint8_t *p;
    uint32_t left;
    bool ok = true;
    uint64_t get(int n)
    {
        if (left < static_cast<uint32_t>(n)) {
            ok = false;
            left = 0;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint64_t>(p[i]) << (8 * i);
        p += n;
        left -= static_cast<uint32_t>(n);
        return v;
    }
};

} // namespace

std::vector<uint8_t> pdt_debug_tree_write(const pdt_debug_tree &tree)
{
    std::vector<uint8_t> out;
    put(out, tree.nodes.size(), 4);
    for (const pdt_debug_node &n : tree.nodes) {
        put(out, n.kind, 1);
        put(out, n.numbers.size(), 1);
        for (const auto &[a, v] : n.numbers) {
            put(out, a, 1);
            put(out, static_cast<uint64_t>(v), 8);
        }
        put(out, n.texts.size(), 1);
        for (const auto &[a, t] : n.texts) {
            put(out, a, 1);
            put(out, t.size(), 2);
            out.insert(out.end(), t.begin(), t.end());
        }
        put(out, n.lists.size(), 1);
        for (const auto &[a, l] : n.lists) {
            put(out, a, 1);
            put(out, l.size(), 2);
            for (uint32_t id : l)
                put(out, id, 4);
        }
    }
    return out;
}

bool pdt_debug_tree_read(const uint8_t *bytes, uint32_t length, pdt_debug_tree &tree)
{
    reader r{bytes, length};
    tree.nodes.clear();
    const uint64_t count = r.get(4);
    // Each node takes at least four bytes: a count beyond that is no tree.
    if (!r.ok || count > length / 4)
        return false;
    tree.nodes.resize(count);
    for (pdt_debug_node &n : tree.nodes) {
        n.kind = static_cast<uint8_t>(r.get(1));
        for (uint64_t k = r.get(1); k && r.ok; --k) {
            const uint8_t a = static_cast<uint8_t>(r.get(1));
            n.numbers[a] = static_cast<int64_t>(r.get(8));
        }
        for (uint64_t k = r.get(1); k && r.ok; --k) {
            const uint8_t a = static_cast<uint8_t>(r.get(1));
            const uint32_t l = static_cast<uint32_t>(r.get(2));
            if (l > r.left)
                return false;
            n.texts[a].assign(reinterpret_cast<const char *>(r.p), l);
            r.p += l;
            r.left -= l;
        }
        for (uint64_t k = r.get(1); k && r.ok; --k) {
            const uint8_t a = static_cast<uint8_t>(r.get(1));
            std::vector<uint32_t> &l = n.lists[a];
            for (uint64_t e = r.get(2); e && r.ok; --e) {
                const uint32_t id = static_cast<uint32_t>(r.get(4));
                if (id == 0 || id > count)
                    return false;
                l.push_back(id);
            }
        }
        if (!r.ok)
            return false;
    }
    return tree.kind(1) == HI_LIBUNIT;
}

uint32_t pdt_debug_bound(gen_t *g, bool present, int64_t value)
{
    if (!present || !g->debug_mode)
        return 0;
    const uint32_t v = g->debug.make(HV_VAL);
    g->debug.at(v)->numbers[H_VALUE] = value;
    return v;
}

uint32_t pdt_debug_type(gen_t *g, const item *it)
{
    if (!g->debug_mode)
        return 0;
    pdt_debug_tree &t = g->debug;
    uint32_t node = 0;
    switch (it->type) {
    case ty::boolean:
        node = t.make(HT_BOOL);
        break;
    case ty::integer:
        node = t.make(HT_INT);
        break;
    case ty::number: {
        node = t.make(HT_NUM);
        if (it->precision > 0) {
            const uint32_t p = pdt_debug_bound(g, true, it->precision);
            const uint32_t s = pdt_debug_bound(g, true, it->scale == -127 ? 0 : it->scale);
            t.at(node)->numbers[H_PREC] = p;
            t.at(node)->numbers[H_SCALE] = s;
        }
        break;
    }
    case ty::character: {
        node = t.make(HT_VARB);
        const uint32_t actual = t.make(it->padded ? HT_CHAR : HT_VARCHAR2);
        const uint32_t length = pdt_debug_bound(g, true, it->max_length);
        t.at(node)->numbers[H_ACTDTY] = actual;
        t.at(node)->numbers[H_MAXLEN] = length;
        break;
    }
    case ty::date:
        node = t.make(HT_DAT);
        break;
    case ty::table:
    case ty::cursor:
        fail(g, NO_DEBUG_FORM);
    case ty::none:
        if (it->where == home::cursor) {
            node = t.make(HT_CURSOR);
            if (it->cursor && it->cursor <= g->cursors.size())
                t.at(node)->texts[H_SQLST] = g->cursors[it->cursor - 1].text;
            break;
        }
        fail(g, NO_DEBUG_FORM);
    }
    if (it->type != ty::none)
        t.at(node)->numbers[H_NOTNULL] = it->not_null;
    return node;
}

uint32_t pdt_debug_object(gen_t *g, item *it)
{
    if (!it)
        fail(g, WRONG_KIND);
    if (it->debug_object)
        return g->debug_mode ? it->debug_object : 0;
    if (!g->debug_mode) {
        // Seen: the item's word is set without a node behind it.
        it->debug_object = 1;
        return 0;
    }
    pdt_debug_tree &t = g->debug;
    const uint32_t object = t.make(HI_OBJ);
    const uint32_t type = pdt_debug_type(g, it);
    pdt_debug_node *n = t.at(object);
    if (named(it))
        n->texts[H_SYMREP] = it->name;
    n->numbers[H_TYPEINFO] = type;
    n->numbers[H_FLAGS] = 0;
    // The storage: a slot of the frame, or a parameter's cell in the caller's argument block.
    const uint32_t back = t.make(HI_BACK);
    t.at(back)->numbers[H_OFFSET] = it->where == home::parameter ? ARGUMENT_BASE + it->offset : it->offset;
    t.at(back)->numbers[H_SIZE] = it->size;
    t.at(object)->numbers[H_BACKINFO] = back;
    it->debug_object = object;
    return object;
}

std::vector<uint32_t> pdt_debug_object_list(gen_t *g, const std::vector<item *> &items)
{
    std::vector<uint32_t> list;
    int64_t position = 1;
    for (item *it : items) {
        const bool had = it->debug_object != 0 && g->debug_mode && named(it);
        const uint32_t object = pdt_debug_object(g, it);
        if (!g->debug_mode)
            continue;
        g->debug.at(object)->numbers[H_INDEX] = position++;
        if (!had)
            list.push_back(object);
    }
    return list;
}

pdt_generation_state::scope_objects *pdt_scope_object_list(gen_t *g, uint32_t entry)
{
    for (auto &l : g->debug_lists)
        if (l.entry == entry)
            return &l;
    return nullptr;
}

pdt_generation_state::scope_objects *pdt_new_scope_object_list(gen_t *g, uint32_t entry)
{
    g->debug_lists.push_back({entry, {}});
    return &g->debug_lists.back();
}

uint32_t pdt_add_scope_object(gen_t *g, uint32_t entry, uint32_t object)
{
    auto *l = pdt_scope_object_list(g, entry);
    if (!l)
        l = pdt_new_scope_object_list(g, entry);
    l->objects.push_back(object);
    return static_cast<uint32_t>(l->objects.size() - 1);
}

uint32_t pdtdobl(gen_t *g, item *it)
{
    if (!g->debug_mode) {
        pdt_debug_object(g, it);
        return 0;
    }
    const uint32_t entry = it->frame < g->frames.size() ? g->frames[it->frame]->debug_entry : 0;
    if (!entry)
        return 0;
    const uint32_t object = pdt_debug_object(g, it);
    g->debug.at(object)->numbers[H_INDEX] = pdt_add_scope_object(g, entry, object);
    return object;
}

uint32_t pdtdobc(gen_t *g, item *cursor, const char *name)
{
    if (!cursor || cursor->where != home::cursor)
        fail(g, WRONG_KIND);
    const uint32_t object = pdtdobl(g, cursor);
    if (!object)
        return 0;
    if (name)
        g->debug.at(object)->texts[H_SYMREP] = name;
    return object;
}

void pdtdoba(gen_t *g, const std::vector<item *> &parameters, frame &subprogram)
{
    if (!subprogram.debug_entry)
        return;
    const std::vector<uint32_t> objects = pdt_debug_object_list(g, parameters);
    if (!g->debug_mode)
        return;
    g->debug.at(subprogram.debug_entry)->lists[HS_HDIN] = objects;
    for (item *it : parameters) {
        if (!it->debug_object)
            continue;
        // A function's result has no name: the debugger shows it as the return value.
        const int64_t flags = it == subprogram.result ? int64_t{PDT_RESULT_FLAGS} : int64_t{it->mode};
        g->debug.at(it->debug_object)->numbers[H_FLAGS] = flags | PDT_PARAMETER_STORAGE;
    }
}

std::vector<uint8_t> pdt_debug_unit(pdt_emission_state *e)
{
    gen_t *g = e->gen;
    if (!g->debug_mode)
        return {};
    pdt_debug_tree &t = g->debug;
    t.nodes.clear();
    g->debug_lists.clear();
    const uint32_t root = t.make(HI_LIBUNIT);
    if (g->ectx->unit && g->ectx->unit->name)
        t.at(root)->texts[H_SYMREP] = g->ectx->unit->name;
    // Each frame's code runs from its first instruction up to the next frame's.
    const uint32_t end = static_cast<uint32_t>(e->code.size());
    std::vector<uint32_t> entries;
    for (size_t fi = 0; fi < g->frames.size(); ++fi) {
        frame &f = *g->frames[fi];
        const uint32_t entry = t.make(HI_ENTRY);
        f.debug_entry = entry;
        uint32_t start = fi < e->entry_offsets.size() ? e->entry_offsets[fi] : 0;
        uint32_t stop = end;
        for (size_t next = fi + 1; next < e->entry_offsets.size(); ++next)
            if (e->entry_offsets[next]) {
                stop = e->entry_offsets[next];
                break;
            }
        if (!start)
            stop = 0;
        const uint32_t back = t.make(HI_BACK);
        t.at(back)->numbers[H_OFFSET] = start;
        t.at(back)->numbers[H_SIZE] = stop > start ? stop - start : 0;
        pdt_debug_node *n = t.at(entry);
        n->texts[H_SYMREP] = f.name;
        n->numbers[H_INDEX] = f.number;
        n->numbers[H_FRAM] = f.depth;
        n->numbers[H_BACKINFO] = back;
        // The lexical parent: the nearest frame before it one level out.
        for (size_t p = fi; p-- > 0;)
            if (g->frames[p]->depth == f.depth - 1 && f.depth > 0) {
                n->numbers[HI_PARENT] = g->frames[p]->debug_entry;
                break;
            }
        entries.push_back(entry);
    }
    for (auto &f : g->frames) {
        std::vector<item *> parameters = f->parameters;
        if (f->result)
            parameters.push_back(f->result);
        pdtdoba(g, parameters, *f);
        for (item *it : f->items) {
            if (it->where == home::cursor)
                pdtdobc(g, it, "SQL");
            else if (named(it))
                pdtdobl(g, it);
        }
    }
    for (auto &l : g->debug_lists)
        t.at(l.entry)->lists[HS_OBJS] = l.objects;
    t.at(root)->lists[HS_ENTRIES] = entries;
    t.at(root)->lists[HS_OBJS] = {};
    return pdt_debug_tree_write(t);
}
