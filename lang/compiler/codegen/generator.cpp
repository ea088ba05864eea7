// The generation of a unit: its top level (the unit entry instruction with the unit's
// initialisation code, entry points), subprogram bodies, blocks with their declarations,
// and the statements and integer-class expressions they hold; then the hand-over of code,
// constants and entries to the unit's record.
//
// What is translated so far: subprogram bodies and blocks; variables and constants of the
// integer class (QRO_INTEGER, BOOLEAN) with their initial values; assignments of literals and
// names; NULL statements and nested blocks. Any other construct is reported through cogbad,
// which abandons the unit, so a unit is either generated whole or not at all.
#include "codegen_internal.h"

#include <cstring>

namespace {

uint32_t body_identifier(cog_state &st, uint32_t body) { return cog_node(st.s, body, A_DESIGNATOR); }

// The declaring identifier of a name: through a selected name to its selector, through a
// used name to its definition.
uint32_t definition_of(cog_state &st, uint32_t n)
{
    switch (cog_kind(st.s, n)) {
    case DI_VAR:
    case DI_CONST:
    case DI_ITERATION:
    case DI_EXCEPTION:
    case D_BIND_VAR:
        return n;
    default:
        return cog_node(st.s, n, S_DEFN);
    }
}

bool integer_class(cog_state &st, uint32_t type) { return type && cogcls(st.s, type) == CLS_INTEGER; }

}  // namespace

cog_var cog_describe(cog_state &st, cog_block &, uint32_t node)
{
    uint32_t id = definition_of(st, node);
    auto at = st.offsets.find(id);
    if (!id || at == st.offsets.end())
        cogbad(st, "expression name", node);
    cog_var v;
    v.unit = static_cast<int32_t>(id >> 16);
    v.level = st.levels[id];
    v.offset = at->second;
    v.node = node;
    switch (cog_kind(st.s, id)) {
    case DI_VAR:
    case DI_CONST:
        v.area = AREA_LOCAL;
        break;
    case DI_IN:
    case DI_OUT:
    case DI_IN_OUT:
        v.area = AREA_PARAM;
        break;
    default:
        pppjmp(st.s, 30504);
    }
    v.type = cogtyp(st.s, cog_node(st.s, id, S_OBJ_TYPE), &v.constraint);
    if (!v.type)
        cogbad(st, "TYPE", node);
    v.cls = cogcls(st.s, v.type);
    return v;
}

namespace {

// Integer-class value: value and indicator words.
void cogexp(cog_state &st, cog_block &bc, uint32_t node)
{
    switch (cog_kind(st.s, node)) {
    case D_NUMERIC_LITERAL:
        cogint(st, bc, cog_literal_value(st.s, node));
        cogins(st, bc, 71);
        return;
    case D_NULL_ACCESS:
        cogins(st, bc, 71);
        cogins(st, bc, 187);
        return;
    case D_PARENTHESIZED:
        cogexp(st, bc, cog_node(st.s, node, A_EXP));
        return;
    case DI_USED_NAME: {
        uint32_t d = definition_of(st, node);
        if (cog_kind(st.s, d) == DI_ENUM) {
            // The position of an enumeration literal: FALSE 0, TRUE 1.
            if (cog_number(st.s, d, S_POS) == 0) {
                cogins(st, bc, 71);
            } else {
                cogins(st, bc, 2);
                cog_put8(st, 1);
            }
            cogins(st, bc, 71);
            return;
        }
        cog_var v = cog_describe(st, bc, node);
        cogopr(st, bc, 256, 1, 0, 0, &v, 0, nullptr);
        return;
    }
    default:
        cogbad(st, "scalar expression", node);
    }
}

void cogsti(cog_state &st, cog_block &bc, const cog_var &v)
{
    if (v.not_null)
        cogins(st, bc, 198);
    cogopr(st, bc, 257, 1, 0, 0, &v, 0, nullptr);
}

void cogasg(cog_state &st, cog_block &bc, uint32_t target, uint32_t value)
{
    cog_var v = cog_describe(st, bc, target);
    if (v.cls != CLS_INTEGER)
        cogbad(st, "TYPE", target);
    cogexp(st, bc, value);
    cogsti(st, bc, v);
}

void cogvdc(cog_state &st, cog_block &bc, uint32_t id, uint32_t init)
{
    uint32_t constraint = 0;
    uint32_t type = cogtyp(st.s, cog_node(st.s, id, S_OBJ_TYPE), &constraint);
    if (!integer_class(st, type))
        cogbad(st, "block item", id);
    st.offsets[id] = bc.frame_offset;
    st.levels[id] = bc.level;
    bc.frame_offset += cog_rounded(cogsiz(st.s, type, constraint));
    if (bc.frame_offset > bc.max_frame)
        bc.max_frame = bc.frame_offset;
    cog_var v = cog_describe(st, bc, id);
    if (init) {
        cogexp(st, bc, init);
        cogsti(st, bc, v);
    } else {
        // The slot starts null.
        cogins(st, bc, 187);
        cogins(st, bc, 9);
        cogvar(st, bc, v, true);
    }
}

void cogitm(cog_state &st, cog_block &bc, uint32_t item)
{
    coglin(st, tresln(st.s, item));
    switch (cog_kind(st.s, item)) {
    case D_VAR:
    case D_CONSTANT: {
        std::vector<uint32_t> ids = cog_list(st.s, cog_node(st.s, item, AS_ID), AS_LIST);
        if (ids.empty())
            pppjmp(st.s, 30606);
        for (uint32_t id : ids)
            cogvdc(st, bc, id, cog_node(st.s, item, A_OBJECT_DEF));
        return;
    }
    case D_PRAGMA:
        return;
    default:
        cogbad(st, "block item", item);
    }
}

void cogstl(cog_state &st, cog_block &bc, uint32_t list_node);

uint32_t cogblk(cog_state &st, cog_block &bc, uint32_t block)
{
    if (cog_kind(st.s, block) != D_BLOCK)
        pppjmp(st.s, 30901);
    int32_t depth = bc.depth;
    uint32_t saved_block = bc.current_block;
    bc.current_block = block;
    for (uint32_t item : cog_list(st.s, cog_node(st.s, block, AS_ITEM), AS_LIST))
        cogitm(st, bc, item);
    if (cog_list(st.s, cog_node(st.s, block, AS_ALTERNATIVE), AS_LIST).size())
        cogbad(st, "statement", block);
    uint32_t b = cogpos(st);
    cogins(st, bc, 145);
    cog_put16(st, 0);
    cogstl(st, bc, cog_node(st.s, block, AS_STM));
    uint32_t c = cogpos(st);
    cogins(st, bc, 194);
    cog_put16(st, 0);
    cog_put8(st, 1);
    (void)b;
    cog_fixups &exits = st.fixups[block];
    cogfxt(st, c, exits);
    exits.clear();
    cogpat(st, cogpos(st), c);
    bc.current_block = saved_block;
    bc.depth = depth;
    return static_cast<uint32_t>(depth);
}

void cogstm(cog_state &st, cog_block &bc, uint32_t stm)
{
    int32_t kind = cog_kind(st.s, stm);
    if (kind == D_NULL_STM || kind == D_PRAGMA)
        return;
    st.offsets[stm] = cogpos(st);
    coglin(st, tresln(st.s, stm));
    switch (kind) {
    case D_ASSIGN:
        cogasg(st, bc, cog_node(st.s, stm, A_NAME), cog_node(st.s, stm, A_EXP));
        return;
    case D_BLOCK:
        cogblk(st, bc, stm);
        return;
    default:
        cogbad(st, "statement", stm);
    }
}

void cogstl(cog_state &st, cog_block &bc, uint32_t list_node)
{
    for (uint32_t stm : cog_list(st.s, list_node, AS_LIST))
        cogstm(st, bc, stm);
}

// A subprogram body, or a unit body that is a single statement.
void cogsub(cog_state &st, uint32_t body)
{
    cog_block bc;
    bool statement = trestc(st.s, body);
    if (statement) {
        bc.level = 0;
        st.offsets[body] = cogpos(st);
    } else {
        uint32_t id = body_identifier(st, body);
        bc.level = 1;
        st.offsets[id] = cogpos(st);
        uint32_t header = cog_node(st.s, body, A_HEADER);
        if (!cog_list(st.s, header, AS_PARAM).empty() || cog_kind(st.s, header) == D_FUNCTION)
            cogbad(st, "statement", header);
    }
    bc.frame_offset = bc.max_frame = 32;
    uint32_t enter = cogpos(st);
    cogins(st, bc, 138);
    cog_put32(st, 36);
    cog_put32(st, 0);
    cog_put16(st, 0);
    if (statement)
        cogstm(st, bc, body);
    else
        cogblk(st, bc, cog_node(st.s, body, A_BLOCK_STUB));
    cogins(st, bc, 140);
    cog_put8(st, 0);
    cog_patch32(st, enter + 1, bc.max_frame + 4);
    cog_patch32(st, enter + 5, bc.max_depth * 4 + 4);
}

// Moves the code and constants into the unit's heap and sets the entries' addresses.
void coghnd(cog_state &st)
{
    library_unit *u = qro_unit(st.s, st.unit_slot);
    if (!u)
        pppjmp(st.s, 30101);
    auto copy = [&](const std::vector<uint8_t> &bytes, flat_part *part) {
        if (bytes.empty())
            return;
        auto *data = static_cast<uint8_t *>(hepgro(st.s, &u->heap, static_cast<uint32_t>(bytes.size())));
        std::memcpy(data, bytes.data(), bytes.size());
        part_init_flat(st.s, part, data, static_cast<uint32_t>(bytes.size()), 0);
    };
    copy(st.code, &u->code);
    copy(st.pool, &u->constants);
    for (int32_t i = 0; i < u->entry_count; ++i)
        if (u->entries[i] && u->code.data)
            u->entries[i]->address = u->code.data + u->entries[i]->offset;
}

void cogunt(cog_state &st, uint32_t root)
{
    st.root = root;
    st.unit_slot = static_cast<int32_t>(root >> 16);
    scmaep(st.s, st.unit_slot, 0);
    uint32_t body = cog_node(st.s, root, A_UNIT_BODY);
    int32_t kind = cog_kind(st.s, body);
    if (kind == D_SUBPROGRAM_DECL)
        cogbad(st, "statement", body);
    cog_block top;
    cogins(st, top, 139);
    cog_put32(st, 0);
    cog_put32(st, 0);
    cog_put16(st, 0);
    if (kind == D_PACKAGE_BODY || kind == D_PACKAGE_DECL || kind == D_VAR || kind == D_UNIT_BLOCK)
        cogbad(st, "statement", body);
    cogins(st, top, 143);
    cog_patch32(st, 1, st.frame_size);
    cog_patch32(st, 5, st.max_depth * 4 + 4);
    uint32_t start = cogpos(st);
    cogsub(st, body);
    int32_t entry = scmaep(st.s, st.unit_slot, start);
    if (kind == D_SUBPROGRAM_BODY)
        st.entries[body_identifier(st, body)] = entry;
    coghnd(st);
}

}  // namespace

void cogval(cog_state &st, cog_block &bc, uint32_t node, uint32_t, int32_t, uint32_t) { cogexp(st, bc, node); }

int32_t cog_generate_unit(runtime_session *s, uint32_t root)
{
    cog_state st;
    st.s = s;
    try {
        cogunt(st, root);
    } catch (const cog_abandon &) {
        return 1;
    }
    return 0;
}
