// Declarations, statements and pragmas of the semantic pass, with the three recovery loops
// that keep one bad declaration, item or statement from ending the unit's analysis, and the
// pass's entry: STANDARD is parsed from its source and analysed first, then the unit.
//
// Entry points: ph2_analyse, ph2_parse_source.
#include "semantic/semantic_internal.h"
#include "tree/tree_walk.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ph2 {

namespace {

// The value of a numeric literal, or of "-" applied to one, as the pragmas and constraints read
// it; false for any other expression.
bool ph2_literal_small(Pass &p, uint32_t n, long long *out)
{
    if (p.kind(n) == D_NUMERIC_LITERAL) {
        *out = std::strtoll(p.text(n, L_NUMREP), nullptr, 10);
        return true;
    }
    if (p.kind(n) == D_FUNCTION_CALL && std::strcmp(p.symbol(p.node(n, A_NAME)), "-") == 0) {
        std::vector<uint32_t> a = p.list(p.node(n, AS_PARAM_ASSOC), AS_LIST);
        if (a.size() == 1 && ph2_literal_small(p, a[0], out)) {
            *out = -*out;
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- Types --------------------------------------------------------------------------------

Type *Pass::ph2_type_definition(uint32_t def, const std::string &name)
{
    switch (kind(def)) {
    case D_INTEGER: return new_type(TK::Integer, name);
    case D_NUMBER_TYPE: return new_type(TK::Number, name);
    case D_CHAR_TYPE: return new_type(TK::Char, name);
    case D_DATE_TYPE: return new_type(TK::Date, name);
    case DS_ENUM_LITERAL: {
        Type *t = new_type(TK::Enum, name);
        uint32_t position = 0;
        for (uint32_t lit : list(def, AS_LIST)) {
            // The generator writes a literal as its position.
            int32_t slot = ptaa2b(S_POS);
            if (writes_tree() && pta_slot(kind(lit), slot).attribute == S_POS)
                tre_set_number(s, lit, position, slot, S_POS);
            ++position;
            Decl *d = new_decl(DK::Enum, sym(lit), lit);
            d->type = t;
            d->standard = scope == standard;
            scope->enter(d->name, d);
        }
        // Values of an enumeration compare for equality, like those of every other type.
        if (scope != standard)
            for (const char *op : {"=", "!="}) {
                Decl *d = new_decl(DK::Function, op, def);
                d->op = true;
                d->has_body = true;
                d->type = t_boolean;
                d->params = {{"LEFT", DK::In, t, false}, {"RIGHT", DK::In, t, false}};
                scope->enter(op, d);
            }
        return t;
    }
    case D_RECORD: case Q_TABLE_TYPE: {
        // The components live in a scope of their own, reached only through the record; their
        // types are resolved where the record is declared.
        Type *t = new_type(kind(def) == D_RECORD ? TK::Record : TK::Row, name);
        scopes.push_back(std::make_unique<Scope>());
        t->fields = scopes.back().get();
        for (uint32_t comp : list(def, AS_LIST)) {
            Type *ct = subtype_indication(node(comp, A_TYPE_SPEC));
            for (uint32_t id : list(node(comp, AS_ID), AS_LIST)) {
                Decl *d = new_decl(DK::Column, sym(id), id);
                d->type = ct;
                t->fields->enter(d->name, d);
                t->field_order.push_back(d);
            }
        }
        // Two components named alike are refused once all are declared.
        if (uint32_t twice = ph2_components_unique(def))
            ph2_report_sym(410, 3, twice);
        return t;
    }
    case D_ARRAY:
        return new_type(TK::Array, name);
    case D_PRIVATE:
        return new_type(TK::Unknown, name);
    case D_CONSTRAINED:
        return ph2_constrained(def);
    default:
        ph2_report0(999, 3, def);
        return t_unknown;
    }
}

Type *Pass::ph2_type_attribute(uint32_t a)
{
    std::string name = sym(node(a, A_ID));
    uint32_t prefix = node(a, A_NAME);
    if (name == "ROWTYPE") {
        if (kind(prefix) == DI_USED_NAME || kind(prefix) == D_SELECTED) {
            std::vector<Decl *> found;
            std::string table = sym(kind(prefix) == D_SELECTED ? node(prefix, A_DESIGNATOR_CHAR) : prefix);
            std::string schema = kind(prefix) == D_SELECTED ? sym(node(prefix, A_NAME)) : "";
            found = lookup(table);
            if (found.empty() || kind(prefix) == D_SELECTED) {
                if (Decl *t = ph2_table_unit(schema, table))
                    return t->type;
            }
            found = ph2_resolve(prefix, false);
            Decl *d = found.front();
            if (d->kind == DK::Cursor) {
                if (!d->row)
                    report_at(997, 3, a, d->name);
                return cursor_row_record(d, a);
            }
            if ((d->kind == DK::Var || d->kind == DK::Table) && d->type && d->type->kind == TK::Row)
                return d->type;
        }
        report_at(310, 3, a, sym(prefix));
    }
    if (name == "TYPE") {
        int32_t saved = sql_mode;
        sql_mode = 8;
        std::vector<Decl *> found;
        if (kind(prefix) == D_SELECTED) {
            uint32_t tp = node(prefix, A_NAME);
            if (kind(tp) == DI_USED_NAME && lookup(symbol(tp)).empty()) {
                if (Decl *t = ph2_table_unit("", sym(tp))) {
                    std::vector<Decl *> c = lookup_in(t->type->fields, symbol(node(prefix, A_DESIGNATOR_CHAR)));
                    sql_mode = saved;
                    if (c.empty())
                        report_at(302, 3, prefix, sym(node(prefix, A_DESIGNATOR_CHAR)));
                    return c.front()->type;
                }
            }
        }
        found = ph2_resolve(prefix, false);
        sql_mode = saved;
        Decl *d = found.front();
        if (d->kind != DK::Var && d->kind != DK::Column && d->kind != DK::Const)
            report_at(206, 3, a, d->name);
        return d->type;
    }
    report_at(208, 3, a, name);
    return t_unknown;
}

Type *Pass::ph2_type_mark(uint32_t mark)
{
    if (kind(mark) == D_ATTRIBUTE)
        return ph2_type_attribute(mark);
    if (kind(mark) == D_CONSTRAINED)
        return subtype_indication(mark);
    std::vector<Decl *> found = ph2_resolve(mark, false);
    Decl *d = found.front();
    if (d->kind == DK::Type || d->kind == DK::Subtype) {
        // A private type has no definition here to give objects their representation.
        if (d->type && kind(d->type->node) == D_PRIVATE)
            ph2_report0(450, 3, mark);
        return d->type;
    }
    if (d->kind == DK::Table)
        return d->type;
    report_at(488, 3, mark, d->name);
    return t_unknown;
}

// A subtype indication: its type mark, constraint and NOT NULL, with the limits of CHAR
// lengths (215) and NUMBER precision and scale (216, 217).
Type *Pass::subtype_indication(uint32_t ind)
{
    if (kind(ind) != D_CONSTRAINED)
        return ph2_type_mark(ind);
    return ph2_constrained(ind);
}

uint32_t Pass::ph2_components_unique(uint32_t record)
{
    std::set<std::string> seen;
    for (uint32_t comp : list(record, AS_LIST))
        for (uint32_t id : list(node(comp, AS_ID), AS_LIST))
            if (!sym(id).empty() && !seen.insert(sym(id)).second)
                return id;
    return 0;
}

std::vector<uint32_t> Pass::ph2_range_constraint(uint32_t constraint)
{
    std::vector<uint32_t> bounds;
    if (kind(constraint) == D_RANGE) {
        if (uint32_t lo = node(constraint, A_EXP1))
            bounds.push_back(lo);
        if (uint32_t hi = node(constraint, A_EXP2))
            bounds.push_back(hi);
    } else if (constraint) {
        bounds = list(constraint, AS_LIST);
    }
    for (uint32_t b : bounds)
        ph2_expression(b, t_integer);
    return bounds;
}

// A type mark with its constraints: CHAR's length, NUMBER's precision and scale, NOT NULL.
Type *Pass::ph2_constrained(uint32_t ind)
{
    uint32_t mark = node(ind, A_NAME);
    Type *base = ph2_type_mark(mark);
    uint32_t constraint = node(ind, A_CONSTRAINT);
    bool not_null = number(ind, A_NOT_NULL) == 2;
    if (!constraint && !not_null)
        return base;
    Type *t = new_type(base->kind, base->name);
    *t = *base;
    t->origin = base->origin ? base->origin : base;
    if (!not_null && number(ind, A_NOT_NULL) == 1 && base->not_null)
        ph2_report0(366, 3, ind);
    t->not_null = not_null || base->not_null;
    const std::vector<uint32_t> bounds = ph2_range_constraint(constraint);
    long long v0 = 0, v1 = 0;
    if (base->kind == TK::Char && !bounds.empty() && ph2_literal_small(*this, bounds.back(), &v0)) {
        if (v0 < 1 || v0 > 32767)
            ph2_report_int(215, 3, bounds.back(), v0);
        t->length = static_cast<int32_t>(v0);
    }
    if (base->kind == TK::Number && !bounds.empty() && kind(constraint) != D_RANGE) {
        if (ph2_literal_small(*this, bounds[0], &v0)) {
            if (v0 < 1 || v0 > 42)
                ph2_report_int(216, 3, bounds[0], v0);
            t->precision = static_cast<int32_t>(v0);
        }
        if (bounds.size() > 1 && ph2_literal_small(*this, bounds[1], &v1)) {
            if (v1 < -84 || v1 > 127)
                ph2_report_int(217, 3, bounds[1], v1);
            t->scale = static_cast<int32_t>(v1);
        }
    }
    return t;
}

// ---- Declarations -------------------------------------------------------------------------

void Pass::ph2_type_declaration(uint32_t d)
{
    uint32_t id = node(d, A_ID);
    Type *t = ph2_type_definition(node(d, A_TYPE_SPEC), sym(id));
    if (!t->node) {
        // A kept STANDARD type is not written: the declared type is a copy of it.
        if (t->kept) {
            t = types.emplace_back(std::make_unique<Type>(*t)).get();
            t->kept = false;
        }
        t->node = node(d, A_TYPE_SPEC);
    }
    Decl *x = new_decl(DK::Type, sym(id), id);
    x->type = t;
    x->standard = scope == standard;
    scope->enter(x->name, x);
    type_spec(id, t);
}

Type *Pass::ph2_subtype_type(uint32_t d)
{
    return subtype_indication(node(d, A_CONSTRAINED));
}

void Pass::object(uint32_t d)
{
    bool constant = kind(d) == D_CONSTANT;
    uint32_t spec = node(d, A_TYPE_SPEC);
    Type *t = t_unknown;
    if (spec && kind(spec) == Q_TABLE_TYPE) {
        // A table's row type, written out by its columns, is what a table's declaration unit
        // declares, and nothing else may.
        std::vector<uint32_t> ids = list(node(d, AS_ID), AS_LIST);
        if (!unit_block)
            ph2_report0(314, 2, spec);
        else if (!ids.empty())
            t = ph2_type_definition(spec, sym(ids.front()));
    } else if (spec) {
        t = subtype_indication(spec);
    }
    uint32_t init = node(d, A_OBJECT_DEF);
    if (t->not_null && !init && spec)
        ph2_report0(218, 2, d);
    if (init)
        ph2_expression(init, ph2_base_type(t), true, d, A_OBJECT_DEF);
    for (uint32_t id : list(node(d, AS_ID), AS_LIST)) {
        Decl *x = new_decl(constant ? DK::Const : DK::Var, sym(id), id);
        x->type = t;
        object_type(id, t);
        declared(id, constant ? id : 0);
        x->standard = scope == standard;
        scope->enter(x->name, x);
        if (constant && !init)
            report_at(322, 3, id, x->name);
    }
}

void Pass::ph2_parameters(Decl *d, uint32_t header)
{
    for (uint32_t p : in_place(node(header, AS_PARAM), AS_LIST)) {
        DK mode = kind(p) == D_OUT ? DK::Out : kind(p) == D_IN_OUT ? DK::InOut : DK::In;
        Type *t = ph2_type_mark(node(p, A_NAME));
        uint32_t def = node(p, A_EXP_VOID);
        if (def) {
            ph2_expression(def, ph2_base_type(t), true, p, A_EXP_VOID);
            def = node(p, A_EXP_VOID);
        }
        for (uint32_t id : in_place(node(p, AS_ID), AS_LIST)) {
            Decl *x = new_decl(mode, sym(id), id);
            d->params.push_back({x->name, mode, t, def != 0, def, id});
            x->type = t;
            object_type(id, t);
            declared(id, id);
            scope->enter(x->name, x);
        }
    }
    if (kind(header) == D_FUNCTION || kind(header) == D_CURSOR) {
        if (uint32_t r = node(header, A_NAME_VOID))
            d->type = ph2_type_mark(r);
    }
}

Decl *Pass::subprogram_spec(uint32_t designator, uint32_t header)
{
    int32_t k = kind(designator);
    DK dk = k == DI_PROC ? DK::Procedure : k == DI_CURSOR ? DK::Cursor : DK::Function;
    if (kind(header) == D_PROCEDURE)
        dk = DK::Procedure;
    Decl *d = new_decl(dk, sym(designator), designator);
    subprogram_header(designator, header);
    declared(designator, designator);
    d->op = k == D_DEF_OP;
    d->standard = scope == standard;
    Scope *saved = open_scope();
    try {
        ph2_parameters(d, header);
    } catch (const Abandon &) {
        scope = saved;
        throw;
    }
    scope = saved;
    if (dk == DK::Cursor)
        d->row = d->type;
    return d;
}

// The declared subprogram that a body completes: one of the same name and kind in the current
// scope whose formals agree; otherwise the body is its own specification.
static Decl *matching_spec(Pass &p, const Decl *body)
{
    for (Decl *d : p.lookup(body->name)) {
        if (d->kind != body->kind || d->has_body || d->params.size() != body->params.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < d->params.size(); ++i)
            same = same && d->params[i].name == body->params[i].name &&
                   p.ph2_base_type(d->params[i].type) == p.ph2_base_type(body->params[i].type);
        if (same)
            return d;
    }
    return nullptr;
}

void Pass::subprogram_body(uint32_t body, bool unit_level)
{
    if (options.find('[') == std::string::npos)
        ph2_report0(380, 3, body);
    uint32_t designator = node(body, A_DESIGNATOR);
    uint32_t header = node(body, A_HEADER);
    // A body may complete only a subprogram-like declaration of its name in the same scope.
    for (Decl *other : lookup_in(scope, symbol(designator)))
        if (other->kind != DK::Function && other->kind != DK::Procedure && other->kind != DK::Cursor &&
            !other->form)
            ph2_report_sym(305, 3, designator);
    Decl *d = subprogram_spec(designator, header);
    d->has_body = true;
    uint32_t blk = node(body, A_BLOCK_STUB);
    Decl *spec = own(matching_spec(*this, d));
    if (spec)
        spec->has_body = true;
    else if (!unit_level || kind(designator) != 0)
        scope->enter(d->name, d);
    // A body nested in a declarative part is one level deeper; a unit's own body is not.
    if (spec && spec->node >> 16 == designator >> 16)
        declared(spec->node, spec->node, blk);
    int32_t saved_nesting = nesting;
    if (!unit_level)
        ++nesting;
    declared(designator, spec ? spec->node : designator, blk);
    Scope *saved = open_scope();
    Type *saved_return = return_type;
    bool saved_function = in_function;
    std::vector<uint32_t> saved_loops = loops;
    loops.clear();
    // The body's uses of a parameter name its identifier in the header.
    for (const Param &p : d->params) {
        Decl *x = new_decl(p.mode, p.name, p.node);
        x->type = p.type;
        scope->enter(x->name, x);
    }
    return_type = d->kind == DK::Function ? d->type : nullptr;
    in_function = d->kind == DK::Function;
    uint32_t saved_region = region;
    struct Restore {
        Pass &p;
        Scope *scope;
        Type *ret;
        bool fn;
        std::vector<uint32_t> loops;
        uint32_t region;
        int32_t nesting;
        ~Restore()
        {
            p.scope = scope;
            p.return_type = ret;
            p.in_function = fn;
            p.loops = loops;
            p.region = region;
            p.nesting = nesting;
        }
    } restore{*this, saved, saved_return, saved_function, saved_loops, saved_region, saved_nesting};
    if (d->kind == DK::Cursor) {
        std::vector<uint32_t> stm = list(node(blk, AS_STM), AS_LIST);
        if (!stm.empty() && kind(stm[0]) == Q_SQL_STM) {
            uint32_t select = node(stm[0], A_STM);
            bool saved_sql = sql;
            sql = true;
            d->row = row_of_select(select);
            sql = saved_sql;
            d->for_update = node(select, AS_NAME) != 0;
        }
        if (d->type && d->row && d->type != d->row) {
            // The SELECT must give the RETURN type's components, each assignable.
            Type *r = ph2_base_type(d->type);
            if (r->kind == TK::Record || r->kind == TK::Row) {
                if (r->field_order.size() != d->row->field_order.size())
                    report_at(400, 3, designator, d->name);
                level = -2;
                for (size_t i = 0; i < r->field_order.size(); ++i)
                    if (!ph2_compatible(d->row->field_order[i]->type, r->field_order[i]->type, true, false)) {
                        level = 0;
                        report_at(401, 3, designator, d->name);
                    }
                level = 0;
            }
        }
        if (uint32_t r = node(header, A_NAME_VOID); r && kind(r) == D_ATTRIBUTE && !d->row)
            report_at(997, 3, r, d->name);
        if (!d->type)
            d->type = d->row;
        return;
    }
    ph2_block(blk, false);
}

void Pass::package_spec(uint32_t decl, Decl *package)
{
    declared(package->node, package->node);
    subprogram_header(package->node, node(decl, A_PACKAGE_DEF));
    Scope *saved = open_scope();
    package->members = scope;
    uint32_t saved_region = region;
    region = decl;
    uint32_t spec = node(decl, A_PACKAGE_DEF);
    ph2_declaration_list(node(spec, AS_DECL1));
    ph2_declaration_list(node(spec, AS_DECL2));
    region = saved_region;
    scope = saved;
}

// A form declaration: a package whose parameters are visible among its declarations.
Decl *Pass::form_decl(uint32_t decl)
{
    uint32_t id = node(decl, A_ID);
    Decl *f = new_decl(DK::Package, sym(id), id);
    f->form = true;
    declared(id, id);
    subprogram_header(id, node(decl, A_FORM_DEF));
    scope->enter(f->name, f);
    Scope *saved = open_scope();
    f->members = scope;
    uint32_t saved_region = region;
    region = decl;
    try {
        ph2_parameters(f, node(decl, A_HEADER));
        uint32_t spec = node(decl, A_FORM_DEF);
        ph2_declaration_list(node(spec, AS_DECL1));
        ph2_declaration_list(node(spec, AS_DECL2));
    } catch (const Abandon &) {
        region = saved_region;
        scope = saved;
        throw;
    }
    region = saved_region;
    scope = saved;
    return f;
}

// A package or form body that is a unit of its own continues the scopes of its
// specification's unit in the unit's symbol table: that unit's table becomes the next table,
// and the body's scope 1 continues the scope the package name opens there (scope 1), so that
// lookups in the body's table reach the specification's names. The pass itself resolves
// through its own scope records; the links stay with the unit for lookups made later.
void Pass::link_body_table(uint32_t body, uint32_t spec_id)
{
    library_unit *u = qro_unit(s, static_cast<int32_t>(body >> 16));
    uint32_t root = u ? u->root : 0;
    if (!root || node(root, A_UNIT_BODY) != body || !writes_tree())
        return;
    bool form = kind(body) == D_FORM_BODY;
    library_unit *su = spec_id ? qro_unit(s, static_cast<int32_t>(spec_id >> 16)) : nullptr;
    if (!su || !su->symbols)
        pppjmp(s, form ? 20311 : 20306);
    if (su == u)
        pppjmp(s, form ? 20312 : 20307);
    symbol_table *t = u->symbols;
    if (t->parent && t->parent != su->symbols && t->parent != s->units->standard)
        pppjmp(s, form ? 20313 : 20308);
    hshals(s, t);
    t->parent = su->symbols;
    hsh_entry *e = hshgbk(s, sym(node(body, A_ID)).c_str(), su->symbols, 1, 0, nullptr);
    if (!e)
        pppjmp(s, 20304);
    if (e->ordinal != 1)
        pppjmp(s, 20305);
    // The engine's lookups index a table's scope map by scope number.
    t->scope_map[1] = e->ordinal;
}

Decl *Pass::standard_package()
{
    library_unit *su = qro_unit(s, standard_slot);
    if (!su || !su->root)
        return nullptr;
    uint32_t decl = node(su->root, A_UNIT_BODY);
    if (kind(decl) != D_PACKAGE_DECL)
        return nullptr;
    Decl *p = new_decl(DK::Package, scmfst[13], node(decl, A_ID));
    p->members = standard;
    return p;
}

// The specification of a package or form body (the body's own copy of a kept one), with a
// body unit's symbol table linked to its specification's; none is 304.
Decl *Pass::ph2_body_spec(uint32_t body)
{
    uint32_t id = node(body, A_ID);
    std::string name = sym(id);
    Decl *spec = nullptr;
    for (Decl *d : lookup(name))
        if (d->kind == DK::Package)
            spec = d;
    if (!spec && name == scmfst[13] && options.find('S') != std::string::npos)
        spec = standard_package();
    if (!spec)
        spec = ph2_load_unit(name);
    if (!spec || !spec->members)
        report_at(304, 3, id, name);
    spec = own(spec);
    link_body_table(body, spec->node);
    return spec;
}

// Every subprogram of a package specification needs its body; a form's need not, nor
// STANDARD's, whose operators without one are the code generator's or only SQL's.
void Pass::ph2_package_bodies(const Decl *spec)
{
    if (spec->form || spec->members == standard)
        return;
    for (auto &entry : spec->members->names)
        for (Decl *d : entry.second)
            if ((d->kind == DK::Procedure || d->kind == DK::Function) && !d->has_body && !d->interface_number &&
                !(d->builtin_flags & 0xFF0000))
                report_at(323, 2, d->node, d->name);
}

void Pass::package_body(uint32_t body)
{
    uint32_t id = node(body, A_ID);
    Decl *spec = ph2_body_spec(body);
    // The body records its specification's identifier, the specification and its block.
    uint32_t blk = node(body, A_BLOCK_STUB);
    declared(id, spec->node, blk);
    subprogram_header(id, node(spec->node, S_SPEC));
    Type *saved_return = return_type;
    bool saved_function = in_function;
    return_type = nullptr;
    in_function = false;
    struct Restore {
        Pass &p;
        Type *ret;
        bool fn;
        ~Restore()
        {
            p.return_type = ret;
            p.in_function = fn;
        }
    } restore{*this, saved_return, saved_function};
    Scope *saved = open_scope();
    // The body sees the specification's names: its scope continues the specification's, and
    // the specification's continues where the body stands, unless the body stands inside the
    // specification's own scope already (a body nested in a body of the same package).
    scope->parent = spec->members;
    bool inside = false;
    for (Scope *sc = saved; sc; sc = sc->parent)
        inside = inside || sc == spec->members;
    if (!inside)
        spec->members->parent = saved;
    try {
        ph2_block(blk, false);
    } catch (const Abandon &) {
        scope = saved;
        throw;
    }
    scope = saved;
    ph2_package_bodies(spec);
}

Decl *Pass::cursor(uint32_t d)
{
    Decl *c = subprogram_spec(node(d, A_DESIGNATOR), node(d, A_HEADER));
    if (!c->type)
        report_at(360, 3, d, c->name);
    c->row = c->type;
    scope->enter(c->name, c);
    return c;
}

void Pass::ph2_declaration(uint32_t d)
{
    switch (kind(d)) {
    case D_CONSTANT: case D_VAR:
        object(d);
        break;
    case D_NUMBER:
        // A named number (k CONSTANT := 64): a constant of its literal's type.
        for (uint32_t id : list(node(d, AS_ID), AS_LIST)) {
            Decl *x = new_decl(DK::Const, sym(id), id);
            x->type = ph2_type_expression(node(d, A_EXP));
            scope->enter(x->name, x);
        }
        break;
    case D_EXCEPTION:
        for (uint32_t id : list(node(d, AS_ID), AS_LIST)) {
            Decl *x = new_decl(DK::Exception, sym(id), id);
            x->standard = scope == standard;
            scope->enter(x->name, x);
        }
        break;
    case D_TYPE:
        ph2_type_declaration(d);
        break;
    case D_SUBTYPE: {
        uint32_t id = node(d, A_ID);
        Type *t = ph2_subtype_type(d);
        Decl *x = new_decl(DK::Subtype, sym(id), id);
        x->type = t;
        x->standard = scope == standard;
        scope->enter(x->name, x);
        type_spec(id, t);
        break;
    }
    case D_SUBPROGRAM_DECL: {
        Decl *x = subprogram_spec(node(d, A_DESIGNATOR), node(d, A_HEADER));
        scope->enter(x->name, x);
        break;
    }
    case D_CURSOR_DECL:
        cursor(d);
        break;
    case D_CURSOR_BODY:
        subprogram_body(d, false);
        break;
    case D_PACKAGE_DECL: {
        uint32_t id = node(d, A_ID);
        Decl *p = new_decl(DK::Package, sym(id), id);
        scope->enter(p->name, p);
        package_spec(d, p);
        break;
    }
    case D_FORM_DECL:
        form_decl(d);
        break;
    case D_PRAGMA:
        ph2_declaration_pragma(d);
        break;
    default:
        ph2_item(d);
    }
}

void Pass::ph2_item(uint32_t d)
{
    switch (kind(d)) {
    case D_SUBPROGRAM_BODY:
        subprogram_body(d, false);
        break;
    case D_PACKAGE_BODY: case D_FORM_BODY:
        package_body(d);
        break;
    case D_CONSTANT: case D_VAR: case D_NUMBER: case D_EXCEPTION: case D_TYPE: case D_SUBTYPE:
    case D_SUBPROGRAM_DECL: case D_CURSOR_DECL: case D_CURSOR_BODY: case D_PACKAGE_DECL: case D_FORM_DECL:
    case D_PRAGMA:
        ph2_declaration(d);
        break;
    default:
        break;
    }
}

// The recovery loop of declarations and items: a severity-3 diagnostic abandons the element,
// which is reported as ignored, and the analysis goes on with the next one.
void Pass::ph2_declaration_list(uint32_t list_node)
{
    recover_list(list_node, false);
}

void Pass::ph2_item_list(uint32_t list_node)
{
    recover_list(list_node, true);
}

void Pass::recover_list(uint32_t list_node, bool items)
{
    const char *ignored = items ? "Item ignored" : "Declaration ignored";
    for (uint32_t d : list(list_node, AS_LIST)) {
        Scope *saved = scope;
        try {
            if (items)
                ph2_item(d);
            else
                ph2_declaration(d);
        } catch (const Abandon &) {
            scope = saved;
            sql = false;
            sql_mode = 0;
            level = 0;
            note(-1, items ? d : 0, ignored);
        }
    }
}

// ---- Statements ---------------------------------------------------------------------------

void Pass::ph2_block(uint32_t b, bool new_scope)
{
    Scope *saved = new_scope ? open_scope() : scope;
    if (!new_scope)
        open_scope();
    uint32_t saved_region = region;
    region = b;
    chain.push_back(b);
    try {
        ph2_item_list(node(b, AS_ITEM));
        ph2_statement_list(node(b, AS_STM));
        bool saved_handler = in_handler;
        in_handler = true;
        chain.push_back(node(b, AS_ALTERNATIVE));
        ph2_handlers(node(b, AS_ALTERNATIVE));
        chain.pop_back();
        in_handler = saved_handler;
    } catch (const Abandon &) {
        chain.pop_back();
        region = saved_region;
        scope = saved;
        throw;
    }
    chain.pop_back();
    region = saved_region;
    scope = saved;
}

void Pass::ph2_statement_list(uint32_t list_node)
{
    for (uint32_t st : list(list_node, AS_LIST)) {
        Scope *saved = scope;
        size_t saved_chain = chain.size(), saved_loops = loops.size();
        try {
            ph2_statement(st);
        } catch (const Abandon &) {
            scope = saved;
            chain.resize(saved_chain);
            loops.resize(saved_loops);
            sql = false;
            sql_mode = 0;
            level = 0;
            from.clear();
            note(-1, st, "Statement ignored");
        }
    }
}

void Pass::ph2_alternatives(uint32_t alts)
{
    std::vector<uint32_t> all = list(alts, AS_LIST);
    for (size_t i = 0; i < all.size(); ++i) {
        uint32_t alt = all[i];
        std::vector<uint32_t> choices = list(node(alt, AS_CHOICE), AS_LIST);
        for (size_t j = 0; j < choices.size(); ++j) {
            uint32_t c = choices[j];
            if (kind(c) == D_OTHERS) {
                if (choices.size() > 1)
                    ph2_report_sym(369, 3, alt);
                if (i + 1 != all.size())
                    ph2_report_sym(370, 3, alt);
                continue;
            }
            ph2_type_expression(c);
        }
        ph2_statement_list(node(alt, AS_STM));
    }
}

// Exception handlers: each choice must be an exception; one exception in two handlers is 483,
// two exceptions bound to the same number in two handlers 484.
void Pass::ph2_handlers(uint32_t alts)
{
    struct Entry {
        int32_t number;
        size_t handler;
        Decl *exception;
        uint32_t at;
    };
    std::vector<Entry> entries;
    std::vector<uint32_t> all = list(alts, AS_LIST);
    for (size_t i = 0; i < all.size(); ++i) {
        uint32_t alt = all[i];
        std::vector<uint32_t> choices = list(node(alt, AS_CHOICE), AS_LIST);
        for (uint32_t c : choices) {
            if (kind(c) == D_OTHERS) {
                if (choices.size() > 1)
                    ph2_report_sym(369, 3, alt);
                if (i + 1 != all.size())
                    ph2_report_sym(370, 3, alt);
                continue;
            }
            uint32_t name = kind(c) == D_SELECTED ? c : c;
            std::vector<Decl *> found = ph2_resolve(name, false);
            Decl *e = found.front();
            if (e->kind != DK::Exception)
                report_at(485, 3, c, e->name);
            entries.push_back({e->exception_code_set ? e->exception_number : 0, i, e, c});
        }
        ph2_statement_list(node(alt, AS_STM));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.number != b.number ? a.number < b.number : a.exception < b.exception;
    });
    for (size_t i = entries.size(); i-- > 1;) {
        const Entry &a = entries[i], &b = entries[i - 1];
        if (a.handler == b.handler)
            continue;
        if (a.exception == b.exception)
            report_at(483, 3, a.at, a.exception->name);
        if (a.number != 0 && a.number == b.number)
            report_at(484, 3, a.at, b.exception->name, a.exception->name, std::to_string(a.number));
    }
}

Type *Pass::ph2_assign_target(uint32_t target)
{
    switch (kind(target)) {
    case D_ALL: case D_ATTRIBUTE: case D_ATTRIBUTE_CALL: case D_SLICE: case D_USED_CHAR:
        ph2_report0(308, 3, target);
        break;
    case D_FUNCTION_CALL:
        ph2_report_sym(321, 3, target);
        break;
    case Q_BIND:
        bind_written(target);
        return ph2_bind_read(target);
    case D_APPLY: case D_INDEXED: {
        std::vector<Decl *> found = ph2_resolve(node(target, A_NAME), false);
        for (uint32_t a : list(node(target, AS_APPLY), AS_LIST))
            ph2_type_expression(a);
        return t_unknown;
    }
    default:
        break;
    }
    if (is_bind(target)) {
        bind_written(target);
        return ph2_bind_read(target);
    }
    std::vector<Decl *> found = ph2_resolve(target, false);
    Decl *d = found.front();
    switch (d->kind) {
    case DK::Var: case DK::Const: case DK::In: case DK::Out: case DK::InOut: case DK::LoopParam: case DK::Column:
        return ph2_base_type(d->type);
    default:
        report_at(321, 3, target, d->name);
    }
    return t_unknown;
}

void Pass::check_target(uint32_t target)
{
    switch (kind(target)) {
    case D_FUNCTION_CALL: case D_PARENTHESIZED: case D_NUMERIC_LITERAL: case D_STRING:
        ph2_report_sym(363, 3, target);
        break;
    case D_NULL_ACCESS:
        report_at(363, 3, target, "NULL");
        break;
    case DI_USED_NAME: case D_SELECTED: {
        if (is_bind(target))
            break;
        std::vector<Decl *> found = ph2_resolve(target, false);
        DK k = found.front()->kind;
        if (k == DK::LoopParam || k == DK::In || k == DK::Const || k == DK::Enum)
            report_at(363, 3, target, found.front()->name);
        break;
    }
    default:
        break;
    }
}

void Pass::ph2_statement(uint32_t st)
{
    switch (kind(st)) {
    case D_LABELED: {
        uint32_t inner = node(st, A_STM);
        uint32_t link = chain.empty() ? 0 : chain.back();
        for (uint32_t id : list(node(st, AS_ID), AS_LIST)) {
            Decl *l = new_decl(DK::Label, sym(id), id);
            l->labeled = inner;
            l->label_link = link;
            scope->enter(l->name, l);
            // A GOTO that came before may jump here only from inside the construct that holds
            // the label.
            auto pending = pending_gotos.find(l->name);
            if (pending != pending_gotos.end()) {
                std::vector<PendingGoto> gotos = std::move(pending->second);
                pending_gotos.erase(pending);
                for (const PendingGoto &g : gotos) {
                    define(node(g.node, A_NAME), l);
                    if (link && std::find(g.chain.begin(), g.chain.end(), link) == g.chain.end())
                        report_at(375, 3, g.node, l->name);
                }
            }
        }
        ph2_statement(inner);
        return;
    }
    case D_ASSIGN: {
        uint32_t target = node(st, A_NAME);
        Type *t = ph2_assign_target(target);
        check_target(target);
        ph2_expression(node(st, A_EXP), t, true, st, A_EXP);
        return;
    }
    case D_BLOCK:
        ph2_block(st, true);
        return;
    case D_CASE:
        if (options.find('{') == std::string::npos)
            ph2_report0(379, 3, st);
        ph2_expression(node(st, A_EXP));
        ph2_alternatives(node(st, AS_ALTERNATIVE));
        return;
    case D_EXIT: {
        uint32_t name = node(st, A_NAME_VOID);
        if (name) {
            std::vector<Decl *> found = ph2_resolve(name, false);
            Decl *l = found.front();
            if (l->kind != DK::Label || kind(l->labeled) != D_LOOP)
                ph2_report_sym(373, 3, name);
            if (std::find(loops.begin(), loops.end(), l->labeled) == loops.end())
                ph2_report_sym(374, 3, name);
        } else if (loops.empty()) {
            ph2_report0(376, 3, st);
        }
        if (uint32_t when = node(st, A_EXP_VOID))
            ph2_expression(when, t_boolean);
        return;
    }
    case D_GOTO: {
        uint32_t name = node(st, A_NAME);
        std::string text = sym(name);
        std::vector<Decl *> found = lookup(text);
        if (found.empty() && unit_labels.count(text)) {
            pending_gotos[text].push_back({st, chain});
            return;
        }
        found = ph2_resolve(name, false);
        Decl *l = found.front();
        if (l->kind != DK::Label)
            report_at(201, 3, name, text);
        if (l->label_link && std::find(chain.begin(), chain.end(), l->label_link) == chain.end())
            report_at(375, 3, st, text);
        return;
    }
    case D_IF:
        for (uint32_t clause : list(st, AS_LIST)) {
            if (uint32_t cond = node(clause, A_EXP_VOID))
                ph2_expression(cond, t_boolean);
            chain.push_back(clause);
            ph2_statement_list(node(clause, AS_STM));
            chain.pop_back();
        }
        return;
    case D_LOOP: {
        Scope *saved = open_scope();
        uint32_t scheme = node(st, A_ITERATION);
        try {
            if (kind(scheme) == D_WHILE) {
                ph2_operand(scheme, A_EXP, 2);
            } else if (kind(scheme) == D_FOR || kind(scheme) == D_REVERSE) {
                uint32_t id = node(scheme, A_ID);
                uint32_t range = node(scheme, A_DSCRT_RANGE);
                Type *t = t_integer;
                if (kind(range) == D_RANGE) {
                    t = ph2_discrete_range(range);
                } else if (kind(range) == Q_SQL_STM) {
                    t = ph2_sql_statement(range) == 0 ? row_of_select(node(range, A_STM)) : nullptr;
                } else {
                    uint32_t name = kind(range) == D_APPLY ? node(range, A_NAME) : range;
                    std::vector<Decl *> found = ph2_resolve(name, true);
                    Decl *c = found.front();
                    if (c->kind != DK::Cursor)
                        ph2_report_sym(341, 3, name);
                    if (kind(range) == D_APPLY)
                        cursor_call(range, name, node(range, AS_APPLY), c);
                    else if (!c->params.empty())
                        cursor_call(range, name, 0, c);
                    t = c->row ? c->row : t_unknown;
                }
                Decl *p = new_decl(DK::LoopParam, sym(id), id);
                p->type = t;
                object_type(id, t);
                scope->enter(p->name, p);
            }
            loops.push_back(st);
            chain.push_back(st);
            ph2_statement_list(node(st, AS_STM));
        } catch (const Abandon &) {
            scope = saved;
            throw;
        }
        loops.pop_back();
        chain.pop_back();
        scope = saved;
        return;
    }
    case D_NULL_STM:
        return;
    case D_PRAGMA:
        ph2_pragma(st, false);
        return;
    case D_PROCEDURE_CALL:
        ph2_procedure_call(st);
        return;
    case D_RAISE: {
        uint32_t name = node(st, A_NAME_VOID);
        if (name) {
            std::vector<Decl *> found = ph2_resolve(name, false);
            if (found.front()->kind != DK::Exception)
                ph2_report_sym(485, 3, name);
        } else if (!in_handler) {
            ph2_report0(367, 3, st);
        }
        return;
    }
    case D_RETURN: {
        uint32_t value = node(st, A_EXP_VOID);
        if (value) {
            if (!in_function)
                ph2_report0(372, 3, st);
            ph2_expression(value, return_type, true, st, A_EXP_VOID);
        }
        return;
    }
    case D_STRING:
        ph2_report_sym(313, 3, st);
        return;
    case Q_SQL_STM:
        ph2_sql_statement(st);
        return;
    default:
        return;
    }
}

// A loop's range of integers: both bounds INTEGER values, a sign over a literal bound folded.
Type *Pass::ph2_discrete_range(uint32_t range)
{
    ph2_expression(node(range, A_EXP1), t_integer, false, range, A_EXP1);
    ph2_expression(node(range, A_EXP2), t_integer, false, range, A_EXP2);
    return t_integer;
}

void Pass::ph2_procedure_call(uint32_t st)
{
    level = 0;
    uint32_t name = node(st, A_NAME);
    std::vector<Decl *> found = kind(name) == D_SELECTED ? ph2_selected(name) : ph2_resolve(name, true);
    call(st, found, true);
}

// ---- Pragmas ------------------------------------------------------------------------------

// A pragma among declarations: with option "%" or "s" only the pragmas that act anywhere
// (ATTRIBUTE, NEWPRAGMA, BUILTIN and FIPSFLAG then have no effect).
void Pass::ph2_declaration_pragma(uint32_t p)
{
    ph2_pragma(p, options.find('%') == std::string::npos && options.find('s') == std::string::npos);
}

void Pass::ph2_pragma(uint32_t p, bool declaration_form)
{
    std::string name = sym(node(p, A_ID));
    std::vector<uint32_t> args = list(node(p, AS_PARAM_ASSOC), AS_LIST);
    auto subprogram_of = [&](uint32_t a) -> std::vector<Decl *> {
        std::string_view n = kind(a) == D_STRING ? text(a, L_SYMREP) : symbol(a);
        if (kind(a) == D_STRING && n.empty())
            n = symbol(a);
        return lookup(n);
    };
    auto small = [&](uint32_t a) -> long long {
        long long v = 0;
        if (!ph2_literal_small(*this, a, &v))
            pppjmp(s, 22106);
        return v;
    };
    if (declaration_form && (name == "BUILTIN" || name == "FIPSFLAG") && !args.empty()) {
        std::vector<Decl *> subs = subprogram_of(args[0]);
        if (subs.empty()) {
            ph2_report_sym(115, 2, args[0]);
            return;
        }
        // The pragma follows the declaration it names: the last one declared.
        Decl *d = own(subs.back());
        if (name == "BUILTIN") {
            if (args.size() < 4)
                pppjmp(s, 22106);
            d->builtin_flags |= static_cast<uint32_t>(small(args[3]) * 16777216 + small(args[2]) * 65536);
            // The generator reads the built-in number and operator code on the header.
            uint32_t header = node(d->node, S_SPEC);
            int32_t slot = ptaa2b(S_OPERATOR);
            if (header && writes_tree() && pta_slot(kind(header), slot).attribute == S_OPERATOR)
                tre_set_number(s, header, d->builtin_flags & 0xFFFF0000u, slot, S_OPERATOR);
        } else {
            std::string code = args.size() > 1 ? sym(args[1]) : "";
            if (code.size() < 4 || code[3] < '0' || code[3] > '5')
                pppjmp(s, 22110);
            d->builtin_flags |= 0x1000u * static_cast<uint32_t>(code[3] - '0' + 1);
        }
        return;
    }
    if (declaration_form && (name == "ATTRIBUTE" || name == "NEWPRAGMA") && !args.empty()) {
        Decl *d = new_decl(name == "ATTRIBUTE" ? DK::Attr : DK::Pragma, sym(args[0]), p);
        scope->enter(d->name, d);
        for (size_t i = 1; name == "NEWPRAGMA" && i < args.size(); ++i)
            scope->enter(sym(args[i]), new_decl(DK::Argument, sym(args[i]), args[i]));
        return;
    }
    if (name == "INTERFACE" && args.size() >= 2) {
        if (sym(args[0]) != "C")
            pppjmp(s, 20502);
        std::vector<Decl *> subs = subprogram_of(args[1]);
        if (subs.empty()) {
            ph2_report_sym(115, 2, args[1]);
            return;
        }
        Decl *d = own(subs.back());
        long long v = 0;
        if (args.size() > 2 && ph2_literal_small(*this, args[2], &v))
            d->interface_number = static_cast<int32_t>(v);
        else
            d->interface_number = ++interface_counter;
        int32_t slot = ptaa2b(S_INTERFACE);
        if (writes_tree() && pta_slot(kind(d->node), slot).attribute == S_INTERFACE)
            tre_set_num32(s, d->node, d->interface_number, slot, S_INTERFACE);
        return;
    }
    if (name == "CONVERSION" && !args.empty()) {
        std::vector<Decl *> found = ph2_resolve(args[0], false);
        if (found.front()->kind != DK::Package)
            pppjmp(s, 20512);
        conversion_package = found.front();
        return;
    }
    if (name == "EXCEPTION_INIT" && !args.empty()) {
        std::vector<Decl *> found = lookup(symbol(args[0]));
        if (found.empty()) {
            ph2_report_sym(109, 2, args[0]);
            return;
        }
        Decl *e = found.front();
        if (e->kind != DK::Exception)
            report_at(704, 3, args[0], e->name);
        if (e->region != region)
            report_at(700, 3, args[0], e->name);
        if (args.size() < 2)
            pppjmp(s, 20517);
        // A sign before the literal folds into it; anything else is typed as an expression.
        long long code = 0;
        if (!ph2_literal_small(*this, args[1], &code)) {
            ph2_expression(args[1]);
            ph2_report0(702, 2, args[1]);
            code = 0;
        }
        int32_t number = code == 100 ? 1403 : (code == -1403 || code >= 0 || code < -1000000) ? -1
                                                                                                : static_cast<int32_t>(-code);
        e = own(e);
        e->exception_code_set = true;
        e->exception_number = number == -1 ? 0 : number;
        // The code stays on the exception for the code generator, which numbers it again.
        int32_t slot = ptaa2b(S_OBJ_DEF);
        if (e->kind == DK::Exception && writes_tree() && pta_slot(kind(e->node), slot).attribute == S_OBJ_DEF)
            tre_set_node(s, e->node, args[1], slot, S_OBJ_DEF);
        if (number == -1)
            ph2_report_int(701, 2, args[0], code);
        return;
    }
    if (name == "PARM_FUNCTION" && args.size() >= 2) {
        scope->enter("GET", new_decl(DK::Pragma, "GET", p));
        // The subprograms the parser bound the arguments to.
        auto named = [&](uint32_t a, DK k) -> const Decl * {
            const Decl *first = nullptr;
            for (const Decl *d : subprogram_of(a))
                if (d->kind == k) {
                    if (d->node && d->node == node(a, S_DEFN))
                        return d;
                    if (!first)
                        first = d;
                }
            return first;
        };
        const Decl *function = named(args[0], DK::Function), *procedure = named(args[1], DK::Procedure);
        if (!function || !procedure || function->params.empty() || procedure->params.size() != 2)
            return;
        getters.push_back({function, procedure});
        // The entry the code generator finds the procedure by, in the unit's scope table.
        if (writes_tree() && function->node && procedure->node) {
            const int32_t slot = static_cast<int32_t>(p >> 16);
            uint32_t entry = tre_new_text_node(s, D_PARM_FUNCTION, slot, tresln(s, p), tresco(s, p), "GET",
                                               ptaa2b(L_SYMREP));
            tre_set_node(s, entry, function->node, ptaa2b(A_NAME), A_NAME);
            tre_set_node(s, entry, procedure->node, ptaa2b(A_NAME_VOID), A_NAME_VOID);
            hshput(s, "GET", entry, 0, 0, qro_unit(s, slot)->symbols);
        }
        return;
    }
}

// ---- The unit ----------------------------------------------------------------------------

void Pass::ph2_unit_body(uint32_t body)
{
    switch (kind(body)) {
    case D_PACKAGE_DECL: case D_PACKAGE_194: {
        uint32_t id = node(body, A_ID);
        Decl *p = new_decl(DK::Package, sym(id), id);
        scope->enter(p->name, p);
        package_spec(body, p);
        return;
    }
    case D_PACKAGE_BODY: case D_FORM_BODY: {
        // A package or form body unit is one level below its specification.
        struct Level {
            int32_t &n;
            ~Level() { --n; }
        } level_of_body{++nesting};
        package_body(body);
        return;
    }
    case D_FORM_DECL:
        form_decl(body);
        return;
    case D_SUBPROGRAM_BODY:
        subprogram_body(body, true);
        return;
    case D_SUBPROGRAM_DECL: {
        Decl *d = subprogram_spec(node(body, A_DESIGNATOR), node(body, A_HEADER));
        scope->enter(d->name, d);
        return;
    }
    case D_VAR: case D_CONSTANT:
        object(body);
        return;
    case D_UNIT_BLOCK:
        ph2_block(body, true);
        return;
    case D_SUBUNIT:
        ph2_unit_body(node(body, A_SUBUNIT_BODY));
        return;
    default:
        ph2_statement_list(0);
        ph2_statement(body);
        return;
    }
}

void Pass::unit(uint32_t root)
{
    // A GOTO may name a label placed further down: the unit's labels are known beforehand.
    struct Walk {
        runtime_session *s;
        ptf_walk *w;
        ~Walk() { ptffre(s, w); }
    } walk{s, ptfcre(s)};
    ptfbeg(s, root, walk.w, -1, 0, 0);
    for (uint32_t n = ptfnxt(s, root, walk.w); n; n = ptfnxt(s, root, walk.w))
        if (kind(n) == DI_LABEL)
            ++unit_labels[sym(n)];
    for (uint32_t p : list(node(root, AS_PRAGMA), AS_LIST))
        ph2_pragma(p, false);
    unit_block = kind(node(root, A_UNIT_BODY)) == D_UNIT_BLOCK;
    ph2_unit_body(node(root, A_UNIT_BODY));
}

}  // namespace ph2

namespace {

int32_t read_position(runtime_session *s, void *)
{
    auto *host = static_cast<pci_host_record *>(const_cast<void *>(s->host_record));
    const char *&p = host->source_position;
    if (!p || !*p)
        return -1;
    return static_cast<uint8_t>(*p++);
}

// STANDARD's own declarations: its types become the pass's base types.
void analyse_standard(ph2::Pass &p, library_unit *u)
{
    uint32_t body = p.node(u->root, A_UNIT_BODY);
    uint32_t spec = p.node(body, A_PACKAGE_DEF);
    p.region = body;
    p.in_standard = true;
    for (uint32_t d : p.list(p.node(spec, AS_DECL1), AS_LIST)) {
        p.ph2_declaration(d);
        if (p.kind(d) == D_TYPE) {
            std::string name = p.sym(p.node(d, A_ID));
            ph2::Type *t = p.lookup_in(p.standard, name).front()->type;
            if (name == "QRO_INTEGER") p.t_integer = t;
            if (name == "NUMBER") p.t_number = t;
            if (name == "CHAR") p.t_char = t;
            if (name == "DATE") p.t_date = t;
            if (name == "BOOLEAN") {
                t->kind = ph2::TK::Boolean;
                p.t_boolean = t;
            }
        }
    }
    for (auto &e : p.standard->names)
        for (ph2::Decl *d : e.second)
            d->standard = true;
    p.region = 0;
    p.in_standard = false;
}

// What analysing STANDARD leaves in a pass, kept once per process for a STANDARD whose tree
// lies in place in a built image: every session with that image reads the same tree at the
// same node numbers, so the records are the same. Every later pass reads them in place and
// never writes them (their `kept` flag): its STANDARD scope is a scope of its own that
// continues the kept one, and a kept declaration the unit's analysis changes (a body for a
// STANDARD subprogram, a pragma on one) is first copied into that scope (Pass::own), so
// nothing a unit's analysis does reaches another pass or session.

// Where each record of a kept set stands in its list.
struct RecordPlaces {
    std::unordered_map<const ph2::Type *, uint32_t> types;
    std::unordered_map<const ph2::Decl *, uint32_t> decls;
    std::unordered_map<const ph2::Scope *, uint32_t> scopes;

    template <typename Set> void fill(const Set &set)
    {
        for (size_t i = 0; i < set.types.size(); ++i)
            types[set.types[i].get()] = static_cast<uint32_t>(i);
        for (size_t i = 0; i < set.decls.size(); ++i)
            decls[set.decls[i].get()] = static_cast<uint32_t>(i);
        for (size_t i = 0; i < set.scopes.size(); ++i)
            scopes[set.scopes[i].get()] = static_cast<uint32_t>(i);
    }
};

struct StandardRecords {
    const void *tree = nullptr;  // the image's kinds table
    uint32_t root = 0;
    std::vector<std::unique_ptr<ph2::Type>> types;
    std::vector<std::unique_ptr<ph2::Decl>> decls;
    std::vector<std::unique_ptr<ph2::Scope>> scopes;
    ph2::Scope standard;
    ph2::Type unknown, null;  // stand for the pass's own two types
    ph2::Type *t_integer = nullptr, *t_number = nullptr, *t_char = nullptr, *t_date = nullptr,
              *t_boolean = nullptr;
    ph2::Decl *conversion_package = nullptr;
    int32_t interface_counter = 0;
    std::vector<ph2_report::conversion> conversions;
    std::vector<ph2_report::dependency> dependencies;
    uint64_t digest = 0;  // of the records as kept (a test build's check)

    // The places of types, decls and scopes: a pass's copy finds each record's copy by its
    // place instead of filling maps of its own. Made for the first such copy, which most
    // processes never make.
    const RecordPlaces &places() const
    {
        std::call_once(places_made, [this] { places_.fill(*this); });
        return places_;
    }

private:
    mutable std::once_flag places_made;
    mutable RecordPlaces places_;
};

// A test build proves that passes never write the kept sets they read in place: each set
// keeps a digest of its records, which every pass that read it checks at its end.
#ifdef QUENDAL_TEST_LIMITS
struct Digest {
    uint64_t h = 14695981039346656037ull;
    void add(const void *bytes, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const uint8_t *>(bytes)[i]) * 1099511628211ull;
    }
    template <typename T> void value(const T &v) { add(&v, sizeof v); }
    void text(const std::string &s)
    {
        value(s.size());
        add(s.data(), s.size());
    }
    void type(const ph2::Type &t)
    {
        value(t.kind), text(t.name), value(t.length), value(t.precision), value(t.scale), value(t.not_null);
        value(t.fields), value(t.origin), value(t.node), value(t.kept);
        for (const ph2::Decl *d : t.field_order)
            value(d);
    }
    void decl(const ph2::Decl &d)
    {
        value(d.kind), text(d.name), value(d.node), value(d.type), value(d.op), value(d.form), value(d.standard);
        value(d.database), value(d.has_body), value(d.builtin_flags), value(d.interface_number), value(d.members);
        value(d.row), value(d.for_update), value(d.labeled), value(d.label_link), value(d.region);
        value(d.exception_code_set), value(d.exception_number), value(d.kept);
        for (const ph2::Param &p : d.params)
            text(p.name), value(p.mode), value(p.type), value(p.has_default), value(p.default_exp), value(p.node);
    }
    void scope(const ph2::Scope &sc)
    {
        value(sc.parent), value(sc.shared);
        for (const auto &[name, found] : sc.names) {
            text(name);
            for (const ph2::Decl *d : found)
                value(d);
        }
    }
    template <typename Set> void records(const Set &set)
    {
        for (const auto &t : set.types)
            type(*t);
        for (const auto &d : set.decls)
            decl(*d);
        for (const auto &sc : set.scopes)
            scope(*sc);
    }
};

uint64_t digest_of(const StandardRecords &kept)
{
    Digest d;
    d.records(kept);
    d.scope(kept.standard), d.type(kept.unknown), d.type(kept.null);
    return d.h;
}
#endif

// The image's tree of a STANDARD used in place (its node kinds read where the image keeps
// them; the rest of the tree is made from the image), or none.
const void *image_tree(const library_unit *u)
{
    const paged_part &kinds = u->tree[TREE_KINDS];
    return kinds.length && (kinds.flags & PART_IN_PLACE) ? kinds.pages : nullptr;
}

// Copies records, every pointer among them (and to the two types and the scope the copy
// maps) taken to its copy. `complete` turns false for a pointer to anything else. The copy of
// a kept set (`places`) finds a record's copy by the record's place in the set, the maps
// holding only the pointers mapped beforehand.
struct RecordCopy {
    std::unordered_map<const ph2::Type *, ph2::Type *> types;
    std::unordered_map<const ph2::Decl *, ph2::Decl *> decls;
    std::unordered_map<const ph2::Scope *, ph2::Scope *> scopes;
    const RecordPlaces *places = nullptr;
    bool complete = true;
    // A second kept set the records point into (the kept STANDARD, which passes read in
    // place), whose records stand for themselves.
    void outer(const RecordPlaces *kept, const std::vector<std::unique_ptr<ph2::Type>> &kept_types,
               const std::vector<std::unique_ptr<ph2::Decl>> &kept_decls,
               const std::vector<std::unique_ptr<ph2::Scope>> &kept_scopes)
    {
        outer_places = kept;
        outer_types = {&kept_types, 0};
        outer_decls = {&kept_decls, 0};
        outer_scopes = {&kept_scopes, 0};
    }

    ph2::Type *type(ph2::Type *from)
    {
        return to(types, places ? &places->types : nullptr, type_copies,
                  outer_places ? &outer_places->types : nullptr, outer_types, from);
    }
    ph2::Decl *decl(ph2::Decl *from)
    {
        return to(decls, places ? &places->decls : nullptr, decl_copies,
                  outer_places ? &outer_places->decls : nullptr, outer_decls, from);
    }
    ph2::Scope *scope(ph2::Scope *from)
    {
        return to(scopes, places ? &places->scopes : nullptr, scope_copies,
                  outer_places ? &outer_places->scopes : nullptr, outer_scopes, from);
    }
    // `into` is empty.
    void names(const ph2::Scope &from, ph2::Scope &into)
    {
        into.parent = scope(from.parent);
        into.names = from.names;
        for (auto &entry : into.names)
            for (ph2::Decl *&d : entry.second)
                d = decl(d);
    }
    void run(const std::vector<ph2::Type *> &from_types, const std::vector<ph2::Decl *> &from_decls,
             const std::vector<ph2::Scope *> &from_scopes, std::vector<std::unique_ptr<ph2::Type>> &into_types,
             std::vector<std::unique_ptr<ph2::Decl>> &into_decls,
             std::vector<std::unique_ptr<ph2::Scope>> &into_scopes)
    {
        const size_t first_type = into_types.size(), first_decl = into_decls.size(),
                     first_scope = into_scopes.size();
        if (!places) {
            types.reserve(types.size() + from_types.size());
            decls.reserve(decls.size() + from_decls.size());
            scopes.reserve(scopes.size() + from_scopes.size());
        }
        for (ph2::Type *t : from_types) {
            ph2::Type *c = into_types.emplace_back(std::make_unique<ph2::Type>(*t)).get();
            if (!places)
                types[t] = c;
        }
        for (ph2::Decl *d : from_decls) {
            ph2::Decl *c = into_decls.emplace_back(std::make_unique<ph2::Decl>(*d)).get();
            if (!places)
                decls[d] = c;
        }
        for (ph2::Scope *sc : from_scopes) {
            ph2::Scope *c = into_scopes.emplace_back(std::make_unique<ph2::Scope>()).get();
            if (!places)
                scopes[sc] = c;
        }
        type_copies = {&into_types, first_type};
        decl_copies = {&into_decls, first_decl};
        scope_copies = {&into_scopes, first_scope};
        for (size_t i = 0; i < from_types.size(); ++i) {
            const ph2::Type *t = from_types[i];
            ph2::Type *c = into_types[first_type + i].get();
            c->fields = scope(t->fields);
            c->origin = type(t->origin);
            for (ph2::Decl *&d : c->field_order)
                d = decl(d);
        }
        for (size_t i = 0; i < from_decls.size(); ++i) {
            const ph2::Decl *d = from_decls[i];
            ph2::Decl *c = into_decls[first_decl + i].get();
            c->type = type(d->type);
            c->members = scope(d->members);
            c->row = type(d->row);
            for (ph2::Param &param : c->params)
                param.type = type(param.type);
        }
        for (size_t i = 0; i < from_scopes.size(); ++i)
            names(*from_scopes[i], *into_scopes[first_scope + i]);
    }

private:
    // The copies of a kept set's records: the list copied into and the place of the first.
    template <typename T> struct Copies {
        const std::vector<std::unique_ptr<T>> *list = nullptr;
        size_t first = 0;
    };
    Copies<ph2::Type> type_copies;
    Copies<ph2::Decl> decl_copies;
    Copies<ph2::Scope> scope_copies;
    const RecordPlaces *outer_places = nullptr;
    Copies<ph2::Type> outer_types;
    Copies<ph2::Decl> outer_decls;
    Copies<ph2::Scope> outer_scopes;

    template <typename T>
    T *to(const std::unordered_map<const T *, T *> &m, const std::unordered_map<const T *, uint32_t> *at,
          const Copies<T> &copies, const std::unordered_map<const T *, uint32_t> *outer_at,
          const Copies<T> &outer_copies, T *from)
    {
        if (!from)
            return nullptr;
        if (auto found = m.find(from); found != m.end())
            return found->second;
        if (at && copies.list)
            if (auto place = at->find(from); place != at->end())
                return (*copies.list)[copies.first + place->second].get();
        if (outer_at && outer_copies.list)
            if (auto place = outer_at->find(from); place != outer_at->end() &&
                                                   outer_copies.first + place->second < outer_copies.list->size())
                return (*outer_copies.list)[outer_copies.first + place->second].get();
        complete = false;
        return nullptr;
    }
};

template <typename T> std::vector<T *> records_from(const std::vector<std::unique_ptr<T>> &list, size_t first)
{
    std::vector<T *> out;
    for (size_t i = first; i < list.size(); ++i)
        out.push_back(list[i].get());
    return out;
}

std::mutex g_standard_lock;
// Kept to the process's end, never freed: passes of any session may read them until then.
const StandardRecords *g_standard_records = nullptr;
// The bytes of STANDARD's records a process was given for the tree of a STANDARD image
// (ph2_take_standard_records), read when a pass first needs STANDARD: a run that compiles
// nothing never reads them.
struct StandardOffer {
    const uint8_t *data = nullptr;
    size_t size = 0;
    const void *tree = nullptr;
    uint32_t root = 0;
    int32_t slot = 0;
    uint32_t kinds_length = 0;
    bool read = false;  // taken, or found not to fit
};
StandardOffer g_standard_offer;
std::atomic<int32_t> g_standard_analyses{0};

// Read-only from here on: later passes read the records in place.
void seal(StandardRecords &kept)
{
    for (auto &t : kept.types)
        t->kept = true;
    for (auto &d : kept.decls)
        d->kept = true;
    kept.unknown.kept = kept.null.kept = true;
#ifdef QUENDAL_TEST_LIMITS
    kept.digest = digest_of(kept);
#endif
}

// The records a pass left after analysing STANDARD from `first` on, when every pointer among
// them is one of them; else none.
std::unique_ptr<StandardRecords> standard_records(ph2::Pass &p, const library_unit *u, size_t first_type,
                                                  size_t first_decl, size_t first_scope, size_t first_conversion,
                                                  size_t first_dependency, int32_t counter_before)
{
    auto kept = std::make_unique<StandardRecords>();
    kept->tree = image_tree(u);
    kept->root = u->root;
    // A pass that takes the records takes these two as its own: they are what it would make.
    kept->unknown = *p.t_unknown;
    kept->null = *p.t_null;
    RecordCopy copy;
    copy.types[p.t_unknown] = &kept->unknown;
    copy.types[p.t_null] = &kept->null;
    copy.scopes[p.standard] = &kept->standard;
    copy.run(records_from(p.types, first_type), records_from(p.decls, first_decl), records_from(p.scopes, first_scope),
             kept->types, kept->decls, kept->scopes);
    copy.names(*p.standard, kept->standard);
    kept->t_integer = copy.type(p.t_integer);
    kept->t_number = copy.type(p.t_number);
    kept->t_char = copy.type(p.t_char);
    kept->t_date = copy.type(p.t_date);
    kept->t_boolean = copy.type(p.t_boolean);
    kept->conversion_package = copy.decl(p.conversion_package);
    kept->interface_counter = p.interface_counter - counter_before;
    if (p.report) {
        kept->conversions.assign(p.report->conversions.begin() + first_conversion, p.report->conversions.end());
        kept->dependencies.assign(p.report->dependencies.begin() + first_dependency, p.report->dependencies.end());
    }
    if (!copy.complete || p.standard->parent)
        return nullptr;
    seal(*kept);
    return kept;
}

// The records a pass left after analysing STANDARD, kept for later passes.
void keep_standard(ph2::Pass &p, const library_unit *u, size_t first_type, size_t first_decl, size_t first_scope,
                   size_t first_conversion, size_t first_dependency, int32_t counter_before)
{
    std::unique_ptr<StandardRecords> kept =
        standard_records(p, u, first_type, first_decl, first_scope, first_conversion, first_dependency, counter_before);
    if (!kept)
        return;
    std::lock_guard<std::mutex> hold(g_standard_lock);
    if (!g_standard_records)
        g_standard_records = kept.release();
}

// STANDARD's kept records as bytes, which the build writes beside STANDARD's image, so that a
// process takes them instead of analysing STANDARD (ph2_standard_records,
// ph2_take_standard_records). A pointer among the records is its record's place (0 none;
// types 1 and 2 the pass's unknown and NULL types, scope 1 STANDARD's), a node its place in
// STANDARD's tree without the unit's slot (0 none), which the reader gives the slot the image
// was loaded into; numbers are little-endian words, a text its length and its bytes.
constexpr uint32_t kRecordsMark = 0x51535452;  // "RTSQ" read as bytes
constexpr uint32_t kRecordsVersion = 1;

struct RecordWriter {
    const StandardRecords &kept;
    int32_t slot;
    std::vector<uint8_t> &out;
    const RecordPlaces &places = kept.places();
    bool complete = true;

    void word(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void number(int32_t v) { word(static_cast<uint32_t>(v)); }
    void text(const std::string &t)
    {
        word(static_cast<uint32_t>(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    void node(uint32_t n)
    {
        if (n && static_cast<int32_t>(n >> 16) != slot)
            complete = false;
        word(n ? (n & 0xFFFFu) + 1 : 0);
    }
    template <typename T> void place(const std::unordered_map<const T *, uint32_t> &at, const T *r, uint32_t first)
    {
        if (!r)
            return word(0);
        auto found = at.find(r);
        if (found == at.end())
            complete = false;
        word(found == at.end() ? 0 : first + found->second);
    }
    void type_ref(const ph2::Type *t)
    {
        if (t == &kept.unknown)
            return word(1);
        if (t == &kept.null)
            return word(2);
        place(places.types, t, 3);
    }
    void decl_ref(const ph2::Decl *d) { place(places.decls, d, 1); }
    // Only the scopes a record leads to are written (not those that held a STANDARD
    // subprogram's parameters while STANDARD was analysed, which no later pass reaches), each
    // at its place among them.
    std::unordered_map<const ph2::Scope *, uint32_t> scope_places{};
    std::vector<const ph2::Scope *> scopes{};
    void reach(const ph2::Scope *sc)
    {
        for (; sc && sc != &kept.standard && !scope_places.count(sc); sc = sc->parent)
            scope_places.emplace(sc, 0);
    }
    void choose_scopes()
    {
        for (const auto &t : kept.types)
            reach(t->fields);
        for (const auto &d : kept.decls)
            reach(d->members);
        reach(kept.standard.parent);
        for (const auto &sc : kept.scopes)
            if (auto found = scope_places.find(sc.get()); found != scope_places.end()) {
                found->second = static_cast<uint32_t>(scopes.size());
                scopes.push_back(sc.get());
            }
        if (scopes.size() != scope_places.size())
            complete = false;  // a scope that is not the set's own
    }
    void scope_ref(const ph2::Scope *sc)
    {
        if (sc == &kept.standard)
            return word(1);
        place(scope_places, sc, 2);
    }
    void type(const ph2::Type &t)
    {
        number(static_cast<int32_t>(t.kind)), text(t.name), number(t.length), number(t.precision), number(t.scale);
        word(t.not_null), scope_ref(t.fields), type_ref(t.origin), node(t.node);
        word(static_cast<uint32_t>(t.field_order.size()));
        for (const ph2::Decl *d : t.field_order)
            decl_ref(d);
    }
    void decl(const ph2::Decl &d)
    {
        number(static_cast<int32_t>(d.kind)), text(d.name), node(d.node), type_ref(d.type);
        word(d.op), word(d.form), word(d.standard), word(d.database), word(d.has_body);
        word(d.builtin_flags), number(d.interface_number), scope_ref(d.members), type_ref(d.row);
        word(d.for_update), node(d.labeled), node(d.label_link), node(d.region);
        word(d.exception_code_set), number(d.exception_number);
        word(static_cast<uint32_t>(d.params.size()));
        for (const ph2::Param &p : d.params) {
            text(p.name), number(static_cast<int32_t>(p.mode)), type_ref(p.type), word(p.has_default);
            node(p.default_exp), node(p.node);
        }
    }
    void scope(const ph2::Scope &sc)
    {
        if (sc.shared)
            complete = false;
        scope_ref(sc.parent);
        word(static_cast<uint32_t>(sc.names.size()));
        for (const auto &[name, found] : sc.names) {
            text(name);
            word(static_cast<uint32_t>(found.size()));
            for (const ph2::Decl *d : found)
                decl_ref(d);
        }
    }
    void run(uint32_t kinds_length)
    {
        choose_scopes();
        word(kRecordsMark), word(kRecordsVersion), node(kept.root), word(kinds_length);
        word(static_cast<uint32_t>(kept.types.size())), word(static_cast<uint32_t>(kept.decls.size()));
        word(static_cast<uint32_t>(scopes.size()));
        type(kept.unknown), type(kept.null);
        for (const auto &t : kept.types)
            type(*t);
        for (const auto &d : kept.decls)
            decl(*d);
        for (const ph2::Scope *sc : scopes)
            scope(*sc);
        scope(kept.standard);
        type_ref(kept.t_integer), type_ref(kept.t_number), type_ref(kept.t_char), type_ref(kept.t_date);
        type_ref(kept.t_boolean), decl_ref(kept.conversion_package), number(kept.interface_counter);
        word(static_cast<uint32_t>(kept.conversions.size()));
        for (const ph2_report::conversion &c : kept.conversions)
            word(c.line), word(c.column), text(c.function);
        word(static_cast<uint32_t>(kept.dependencies.size()));
        for (const ph2_report::dependency &d : kept.dependencies)
            text(d.name), text(d.database), text(d.schema), number(d.kind);
    }
};

// Reads what RecordWriter wrote; `good` turns false at the first thing out of place.
struct RecordReader {
    const uint8_t *at, *end;
    int32_t slot;
    StandardRecords &kept;
    bool good = true;

    uint32_t word()
    {
        if (end - at < 4) {
            good = false;
            return 0;
        }
        uint32_t v = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
        at += 4;
        return v;
    }
    int32_t number() { return static_cast<int32_t>(word()); }
    bool flag() { return word() != 0; }
    std::string_view text()
    {
        const uint32_t n = word();
        if (static_cast<size_t>(end - at) < n) {
            good = false;
            return {};
        }
        std::string_view t(reinterpret_cast<const char *>(at), n);
        at += n;
        return t;
    }
    uint32_t node()
    {
        const uint32_t v = word();
        if (v > 0x10000u)
            good = false;
        return v && good ? static_cast<uint32_t>(slot) << 16 | (v - 1) : 0;
    }
    template <typename T> T *place(const std::vector<std::unique_ptr<T>> &list, uint32_t v, uint32_t first)
    {
        if (v < first || v - first >= list.size()) {
            good = false;
            return nullptr;
        }
        return list[v - first].get();
    }
    ph2::Type *type_ref()
    {
        const uint32_t v = word();
        return v == 0 ? nullptr : v == 1 ? &kept.unknown : v == 2 ? &kept.null : place(kept.types, v, 3);
    }
    ph2::Decl *decl_ref()
    {
        const uint32_t v = word();
        return v ? place(kept.decls, v, 1) : nullptr;
    }
    ph2::Scope *scope_ref()
    {
        const uint32_t v = word();
        return v == 0 ? nullptr : v == 1 ? &kept.standard : place(kept.scopes, v, 2);
    }
    // A count of records that each take at least a word.
    uint32_t count()
    {
        const uint32_t n = word();
        if (n > static_cast<size_t>(end - at) / 4)
            good = false;
        return good ? n : 0;
    }
    void type(ph2::Type &t)
    {
        t.kind = static_cast<ph2::TK>(number()), t.name = text(), t.length = number(), t.precision = number();
        t.scale = number(), t.not_null = flag(), t.fields = scope_ref(), t.origin = type_ref(), t.node = node();
        for (uint32_t n = count(); n > 0 && good; --n)
            t.field_order.push_back(decl_ref());
    }
    void decl(ph2::Decl &d)
    {
        d.kind = static_cast<ph2::DK>(number()), d.name = text(), d.node = node(), d.type = type_ref();
        d.op = flag(), d.form = flag(), d.standard = flag(), d.database = flag(), d.has_body = flag();
        d.builtin_flags = word(), d.interface_number = number(), d.members = scope_ref(), d.row = type_ref();
        d.for_update = flag(), d.labeled = node(), d.label_link = node(), d.region = node();
        d.exception_code_set = flag(), d.exception_number = number();
        const uint32_t params = count();
        d.params.reserve(params);
        for (uint32_t n = params; n > 0 && good; --n) {
            ph2::Param &p = d.params.emplace_back();
            p.name = text(), p.mode = static_cast<ph2::DK>(number()), p.type = type_ref(), p.has_default = flag();
            p.default_exp = node(), p.node = node();
        }
    }
    void scope(ph2::Scope &sc)
    {
        sc.parent = scope_ref();
        // The names come in the map's own order.
        for (uint32_t n = count(); n > 0 && good; --n) {
            std::vector<ph2::Decl *> &found =
                sc.names.emplace_hint(sc.names.end(), text(), std::vector<ph2::Decl *>())->second;
            const uint32_t m = count();
            found.reserve(m);
            for (uint32_t i = 0; i < m && good; ++i)
                found.push_back(decl_ref());
        }
    }
    // The records of the unit whose tree has `kinds_length` bytes of node kinds and `root`.
    bool header(uint32_t root, uint32_t kinds_length)
    {
        return word() == kRecordsMark && word() == kRecordsVersion && node() == root && word() == kinds_length &&
               good;
    }
    bool run(uint32_t root, uint32_t kinds_length)
    {
        if (!header(root, kinds_length))
            return false;
        const uint32_t types = count(), decls = count(), scopes = count();
        kept.types.reserve(types), kept.decls.reserve(decls), kept.scopes.reserve(scopes);
        for (uint32_t i = 0; i < types && good; ++i)
            kept.types.push_back(std::make_unique<ph2::Type>());
        for (uint32_t i = 0; i < decls && good; ++i)
            kept.decls.push_back(std::make_unique<ph2::Decl>());
        for (uint32_t i = 0; i < scopes && good; ++i)
            kept.scopes.push_back(std::make_unique<ph2::Scope>());
        type(kept.unknown), type(kept.null);
        for (auto &t : kept.types)
            if (good)
                type(*t);
        for (auto &d : kept.decls)
            if (good)
                decl(*d);
        for (auto &sc : kept.scopes)
            if (good)
                scope(*sc);
        scope(kept.standard);
        kept.t_integer = type_ref(), kept.t_number = type_ref(), kept.t_char = type_ref(), kept.t_date = type_ref();
        kept.t_boolean = type_ref(), kept.conversion_package = decl_ref(), kept.interface_counter = number();
        for (uint32_t n = count(); n > 0 && good; --n) {
            ph2_report::conversion &c = kept.conversions.emplace_back();
            c.line = word(), c.column = word(), c.function = text();
        }
        for (uint32_t n = count(); n > 0 && good; --n) {
            ph2_report::dependency &d = kept.dependencies.emplace_back();
            d.name = text(), d.database = text(), d.schema = text(), d.kind = number();
        }
        if (!good || at != end || !kept.t_integer || !kept.t_number || !kept.t_char || !kept.t_date ||
            !kept.t_boolean)
            return false;
        return true;
    }
};

// Whether bytes begin as RecordWriter begins them for a tree of that root and size.
bool header_fits(const uint8_t *data, size_t size, uint32_t root, uint32_t kinds_length)
{
    StandardRecords none;
    RecordReader reader{data, data + size, static_cast<int32_t>(root >> 16), none};
    return reader.header(root, kinds_length);
}

// The records an offer's bytes hold, sealed; none when they do not read whole.
const StandardRecords *read_offer(const StandardOffer &offer)
{
    auto kept = std::make_unique<StandardRecords>();
    kept->tree = offer.tree;
    kept->root = offer.root;
    RecordReader reader{offer.data, offer.data + offer.size, offer.slot, *kept};
    if (!reader.run(offer.root, offer.kinds_length))
        return nullptr;
    seal(*kept);
    return kept.release();
}

// Lets the pass read the kept records of this STANDARD in place: its STANDARD scope continues
// the kept one, and its base types are the kept ones. False when none are kept.
bool take_kept_standard(ph2::Pass &p, const library_unit *u)
{
    const StandardRecords *kept = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_standard_lock);
        StandardOffer &offer = g_standard_offer;
        if (!g_standard_records && offer.data && !offer.read && offer.tree == image_tree(u) && offer.root == u->root) {
            offer.read = true;
            g_standard_records = read_offer(offer);
        }
        kept = g_standard_records;
    }
    if (!kept || kept->tree != image_tree(u) || kept->root != u->root)
        return false;
    p.kept_standard = kept;
    p.kept_decls.push_back({p.decls.size(), &kept->decls});
    p.standard->shared = &kept->standard;
    p.overlays.push_back(p.standard);
    p.t_unknown = const_cast<ph2::Type *>(&kept->unknown);
    p.t_null = const_cast<ph2::Type *>(&kept->null);
    p.t_integer = kept->t_integer;
    p.t_number = kept->t_number;
    p.t_char = kept->t_char;
    p.t_date = kept->t_date;
    p.t_boolean = kept->t_boolean;
    p.conversion_package = kept->conversion_package;
    p.interface_counter += kept->interface_counter;
    if (p.report) {
        p.report->conversions.insert(p.report->conversions.end(), kept->conversions.begin(), kept->conversions.end());
        p.report->dependencies.insert(p.report->dependencies.end(), kept->dependencies.begin(),
                                      kept->dependencies.end());
    }
    return true;
}

// What analysing a built-in package's specification from its image's tree leaves in a pass
// that took the kept STANDARD, kept once per process for that image, unit slot and STANDARD:
// the records point into their own set, the kept STANDARD's and the library scope (which
// `library` stands for). Like STANDARD's, a kept set is never changed once made.
struct PackageRecords {
    const void *tree = nullptr;
    uint32_t root = 0;
    const StandardRecords *standard = nullptr;
    std::vector<std::unique_ptr<ph2::Type>> types;
    std::vector<std::unique_ptr<ph2::Decl>> decls;
    std::vector<std::unique_ptr<ph2::Scope>> scopes;
    ph2::Scope library;
    uint32_t package = 0;  // the package's place among the decls
    int32_t interface_counter = 0;
    RecordPlaces places;
    uint64_t digest = 0;  // of the records as kept (a test build's check)
};

#ifdef QUENDAL_TEST_LIMITS
uint64_t digest_of(const PackageRecords &kept)
{
    Digest d;
    d.records(kept);
    d.scope(kept.library);
    return d.h;
}
#endif

std::mutex g_package_lock;
std::vector<std::unique_ptr<const PackageRecords>> g_package_records;
// A process sees a handful of packages: a full list takes no more.
constexpr size_t kKeptPackages = 64;

} // namespace

void ph2_keep_package(ph2::Pass &p, const library_unit *u, const ph2::Decl *package, size_t first_type,
                      size_t first_decl, size_t first_scope, int32_t counter_before)
{
    const StandardRecords *standard = static_cast<const StandardRecords *>(p.kept_standard);
    const void *tree = image_tree(u);
    if (!standard || !tree)
        return;
    auto kept = std::make_unique<PackageRecords>();
    kept->tree = tree;
    kept->root = u->root;
    kept->standard = standard;
    RecordCopy copy;
    copy.outer(&standard->places(), standard->types, standard->decls, standard->scopes);
    copy.types[p.t_unknown] = p.t_unknown;
    copy.types[p.t_null] = p.t_null;
    copy.scopes[p.standard] = const_cast<ph2::Scope *>(&standard->standard);
    copy.scopes[p.library] = &kept->library;
    copy.run(records_from(p.types, first_type), records_from(p.decls, first_decl), records_from(p.scopes, first_scope),
             kept->types, kept->decls, kept->scopes);
    const ph2::Decl *made = copy.decl(const_cast<ph2::Decl *>(package));
    if (!copy.complete || !made)
        return;
    kept->places.fill(*kept);
    kept->package = kept->places.decls.at(made);
    kept->interface_counter = p.interface_counter - counter_before;
    // Later passes read the set in place.
    for (auto &t : kept->types)
        t->kept = true;
    for (auto &d : kept->decls)
        d->kept = true;
#ifdef QUENDAL_TEST_LIMITS
    kept->digest = digest_of(*kept);
#endif
    std::lock_guard<std::mutex> hold(g_package_lock);
    for (const auto &k : g_package_records)
        if (k->tree == tree && k->root == kept->root && k->standard == standard)
            return;
    if (g_package_records.size() < kKeptPackages)
        g_package_records.push_back(std::move(kept));
}

ph2::Decl *ph2_take_kept_package(ph2::Pass &p, const library_unit *u)
{
    const StandardRecords *standard = static_cast<const StandardRecords *>(p.kept_standard);
    const void *tree = image_tree(u);
    if (!standard || !tree)
        return nullptr;
    const PackageRecords *kept = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_package_lock);
        for (const auto &k : g_package_records)
            if (k->tree == tree && k->root == u->root && k->standard == standard)
                kept = k.get();
    }
    if (!kept)
        return nullptr;
    // The pass reads the set in place: only the package's own record and its members' scope
    // are the pass's, the scope continuing the kept members under the pass's library scope.
    const ph2::Decl *package = kept->decls[kept->package].get();
    if (!package->members || package->members->parent != &kept->library)
        return nullptr;
    p.kept_decls.push_back({p.decls.size(), &kept->decls});
    ph2::Decl *mine = p.decls.emplace_back(std::make_unique<ph2::Decl>(*package)).get();
    mine->kept = false;
    ph2::Scope *members = p.scopes.emplace_back(std::make_unique<ph2::Scope>()).get();
    members->parent = p.library;
    members->shared = package->members;
    mine->members = members;
    p.overlays.push_back(members);
    p.interface_counter += kept->interface_counter;
    return mine;
}

namespace {

// STANDARD is the session's slot-1 unit. A session whose host gave it none reads it from
// its source the first time a unit is analysed and keeps it to the end of the session, so
// that what the trees of later units say of its declarations stays valid. A unit table that
// was never started has no STANDARD record: there STANDARD is read for the unit and hangs
// under it with the other units read for it.
library_unit *session_standard(ph2::Pass &p)
{
    runtime_session *s = p.s;
    library_unit *slot1 = plproo(s);
    bool record = slot1 && slot1->state != UNIT_FREE && slot1->name && slot1->name->name &&
                  std::strcmp(slot1->name->name, scmfst[13]) == 0;
    if (record && slot1->root)
        return qro_unit(s, static_cast<int32_t>(slot1->root >> 16));
    library_unit *u = ph2_parse_source(s, ph2_standard_source(), 1);
    if (!u)
        pppjmp(s, PCI_CHECK_NO_ROOT_NODE);
    p.standard_fresh = true;
    if (record) {
        ph2_bind_unit(s, slot1, u->root);
        s->units->standard = u->symbols;
    } else {
        p.loaded.push_back(u);
    }
    return u;
}

}  // namespace

library_unit *ph2_parse_source(runtime_session *s, const char *source, int8_t flags)
{
    auto *host = static_cast<pci_host_record *>(const_cast<void *>(s->host_record));
    if (!host)
        return nullptr;
    const char *saved_position = host->source_position;
    symbol_table *saved_head = s->units->standard;
    library_unit *saved_current = s->current;
    // The notices of the unit being compiled are the host's concern, not those of the units
    // the pass reads for it.
    int32_t saved_flagging = host->flagging;
    host->flagging = 0;
    host->source_position = source;
    uint32_t root = 0;
    int32_t r = plssyn(s, &root, flags, read_position);
    host->source_position = saved_position;
    host->flagging = saved_flagging;
    s->units->standard = saved_head;
    s->current = saved_current;
    if (r < 0 || !root)
        return nullptr;
    library_unit *u = qro_unit(s, static_cast<int32_t>(root >> 16));
    ph2_bind_unit(s, u, root);
    return u;
}

void ph2_bind_unit(runtime_session *, library_unit *unit, uint32_t root)
{
    unit->root = root;
}

namespace {

// A pass's start: its session, options, the two types every pass has and STANDARD's scope.
void start_pass(ph2::Pass &p, runtime_session *s, ph2_report *report)
{
    p.s = s;
    p.report = report;
    const system_operations_table *ops = s->globals->ops;
    const char *options = ops->option ? ops->option(s, s->host) : nullptr;
    p.options = options ? options : "";
    p.trace = p.options.find('O') != std::string::npos;
    p.t_unknown = p.new_type(ph2::TK::Unknown);
    p.t_null = p.new_type(ph2::TK::Null, "NULL");
    p.open_scope();
    p.standard = p.scope;
}

}  // namespace

int32_t ph2_standard_tree(runtime_session *s)
{
    library_unit *slot1 = plproo(s);
    if (!slot1 || slot1->state == UNIT_FREE || !slot1->name || !slot1->name->name ||
        std::strcmp(slot1->name->name, scmfst[13]) != 0)
        return 1;
    if (slot1->root)
        return 0;
    // The tree is made as the first analysis of a session makes it: read, then analysed with
    // what it learns written into it, so that later analyses find it as they would.
    ph2::Pass p;
    start_pass(p, s, nullptr);
    try {
        library_unit *standard = session_standard(p);
        p.standard_slot = standard->slot;
        analyse_standard(p, standard);
    } catch (const ph2::Abandon &) {
        return 1;
    }
    return slot1->root ? 0 : 1;
}

#ifdef QUENDAL_TEST_LIMITS
namespace {

// The kept sets the pass read in place are as they were kept.
void check_kept(const ph2::Pass &p)
{
    auto written = [](const char *set) {
        std::fprintf(stderr, "semantic pass: a pass wrote %s kept records\n", set);
        std::abort();
    };
    if (const auto *standard = static_cast<const StandardRecords *>(p.kept_standard))
        if (digest_of(*standard) != standard->digest)
            written("STANDARD's");
    std::lock_guard<std::mutex> hold(g_package_lock);
    for (const auto &kept : g_package_records)
        for (const ph2::Pass::KeptDecls &set : p.kept_decls)
            if (set.decls == &kept->decls && digest_of(*kept) != kept->digest)
                written("a package's");
}

}  // namespace
#endif

int32_t ph2_analyse(runtime_session *s, uint32_t root, ph2_report *report)
{
    ph2::Pass p;
    start_pass(p, s, report);
    // The library units read for the unit hang under it: its tree names their declarations,
    // so they live as long as it does and go when it is freed.
    struct Keep {
        ph2::Pass &p;
        library_unit *unit;
        ~Keep()
        {
            for (library_unit *u : p.loaded)
                qro_guarded(p.s, 0, [&] {
                    if (unit)
                        plpaia(p.s, unit, u);
                    else
                        plifre(p.s, u);
                    return 0;
                });
        }
    } keep_loaded{p, qro_unit(s, static_cast<int32_t>(root >> 16))};
    library_unit *standard = session_standard(p);
    // STANDARD compiled as a unit of its own (the build's image of it) is analysed once, as
    // STANDARD, and its tree takes what that analysis learns.
    p.standard_slot = standard->slot;
    bool self = standard->root == root;
    if (self)
        p.standard_fresh = true;
    int32_t result = 0;
    try {
        // A STANDARD used in place from a built image is analysed once per process; a pass that
        // writes its tree or traces its steps analyses it itself.
        const bool shared = !self && !p.standard_fresh && !p.trace && image_tree(standard);
        if (!shared || !take_kept_standard(p, standard)) {
            const size_t types = p.types.size(), decls = p.decls.size(), scopes = p.scopes.size();
            const size_t conversions = report ? report->conversions.size() : 0;
            const size_t dependencies = report ? report->dependencies.size() : 0;
            const int32_t counter = p.interface_counter;
            const int32_t errors = p.errors;
            analyse_standard(p, standard);
            // A process that analyses STANDARD once has no use for the copy: the second
            // analysis keeps it.
            if (shared && p.errors == errors && g_standard_analyses.fetch_add(1) > 0)
                keep_standard(p, standard, types, decls, scopes, conversions, dependencies, counter);
        }
        if (!p.t_integer || !p.t_number || !p.t_char || !p.t_date || !p.t_boolean)
            pppjmp(s, PCI_CHECK_NO_ROOT_NODE);
        // Library units hang under STANDARD; the unit's own declarations under them.
        p.open_scope();
        p.library = p.scope;
        p.open_scope();
        if (!self)
            p.unit(root);
        result = p.errors ? 2 : 0;
        if (!result)
            p.tell_bind_usage(root);
        if (report) {
            // In the order the pass met them: a kept set where the pass took it, and a kept
            // declaration the pass made its own as its copy, in the kept one's place.
            auto tell = [&](const ph2::Decl *d) {
                if ((d->kind == ph2::DK::Function || d->kind == ph2::DK::Procedure) && !d->standard &&
                    (d->builtin_flags || d->interface_number))
                    report->subprograms.push_back({d->name, d->builtin_flags, d->interface_number});
            };
            auto copy_of = [&](const ph2::Decl *d) {
                for (const auto &[kept, mine] : p.owned)
                    if (kept == d)
                        return static_cast<const ph2::Decl *>(mine);
                return d;
            };
            auto is_copy = [&](const ph2::Decl *d) {
                for (const auto &owned : p.owned)
                    if (owned.second == d)
                        return true;
                return false;
            };
            auto set = p.kept_decls.begin();
            for (size_t i = 0; i <= p.decls.size(); ++i) {
                for (; set != p.kept_decls.end() && set->at == i; ++set)
                    for (const auto &d : *set->decls)
                        tell(copy_of(d.get()));
                if (i < p.decls.size() && !is_copy(p.decls[i].get()))
                    tell(p.decls[i].get());
            }
        }
    } catch (const ph2::Abandon &) {
        pcmsg2(s, 0, -1, 0, 0, 25, "Compilation unit analysis terminated");
        result = 3;
    }
#ifdef QUENDAL_TEST_LIMITS
    check_kept(p);
#endif
    return result;
}

namespace {

// The session's STANDARD, a unit analysed before, that its slot-1 record leads to; else none.
library_unit *analysed_standard(runtime_session *s)
{
    library_unit *slot1 = plproo(s);
    if (!slot1 || slot1->state == UNIT_FREE || !slot1->name || !slot1->name->name ||
        std::strcmp(slot1->name->name, scmfst[13]) != 0 || !slot1->root)
        return nullptr;
    return qro_unit(s, static_cast<int32_t>(slot1->root >> 16));
}

}  // namespace

int32_t ph2_standard_records(runtime_session *s, std::vector<uint8_t> *out)
{
    library_unit *standard = analysed_standard(s);
    if (!standard || !out)
        return 1;
    ph2_report report;
    ph2::Pass p;
    start_pass(p, s, &report);
    try {
        p.standard_slot = standard->slot;
        const size_t types = p.types.size(), decls = p.decls.size(), scopes = p.scopes.size();
        const int32_t counter = p.interface_counter;
        // Read as a pass reads a STANDARD loaded from its image: its tree is not written.
        analyse_standard(p, standard);
        if (p.errors)
            return 1;
        std::unique_ptr<StandardRecords> kept = standard_records(p, standard, types, decls, scopes, 0, 0, counter);
        if (!kept)
            return 1;
        out->clear();
        RecordWriter writer{*kept, standard->slot, *out};
        writer.run(standard->tree[TREE_KINDS].length);
        return writer.complete ? 0 : 1;
    } catch (const ph2::Abandon &) {
        return 1;
    }
}

int32_t ph2_take_standard_records(runtime_session *s, const uint8_t *data, size_t size)
{
    library_unit *standard = analysed_standard(s);
    const void *tree = standard ? image_tree(standard) : nullptr;
    if (!tree || !data || !header_fits(data, size, standard->root, standard->tree[TREE_KINDS].length))
        return 1;
    std::lock_guard<std::mutex> hold(g_standard_lock);
    if (g_standard_records)
        return g_standard_records->tree == tree && g_standard_records->root == standard->root ? 0 : 1;
    StandardOffer &offer = g_standard_offer;
    if (offer.data)
        return offer.tree == tree && offer.root == standard->root ? 0 : 1;
    offer = {data, size, tree, standard->root, standard->slot, standard->tree[TREE_KINDS].length, false};
    return 0;
}
