// The core of the semantic pass: tree reading, diagnostics, scopes and name resolution,
// types with their compatibility and implicit conversions, expression typing and the
// overload resolution of calls and operators in three passes of growing tolerance.
//
// Conversion levels: 0 exact types; -1 implicit conversions between base types allowed;
// -2 numeric literals may in addition be re-typed between QRO_INTEGER and NUMBER. A call is
// bound at the first level that leaves exactly one candidate; two or more at any level is
// 307, none after level -2 is 306.
#include "semantic/semantic_internal.h"
#include "units/units.h"
#include "numdate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ph2 {

namespace {

const char *tk_name(TK k)
{
    switch (k) {
    case TK::Integer: return "QRO_INTEGER";
    case TK::Number: return "NUMBER";
    case TK::Char: return "CHAR";
    case TK::Date: return "DATE";
    case TK::Boolean: return "BOOLEAN";
    default: return "";
    }
}

}  // namespace

// ---- Tree access ------------------------------------------------------------------------

uint32_t Pass::node(uint32_t n, int32_t attribute) const { return tre_node_at(s, n, attribute); }

void Pass::object_type(uint32_t id, Type *t)
{
    Type *b = t ? ph2_base_type(t) : nullptr;
    int32_t slot = ptaa2b(S_OBJ_TYPE);
    if (id && b && b->node && writes_tree() && pta_slot(kind(id), slot).attribute == S_OBJ_TYPE)
        tre_set_node(s, id, b->node, slot, S_OBJ_TYPE);
}

void Pass::type_spec(uint32_t id, Type *t)
{
    Type *b = t ? ph2_base_type(t) : nullptr;
    int32_t slot = ptaa2b(S_TYPE_SPEC);
    if (id && b && b->node && writes_tree() && pta_slot(kind(id), slot).attribute == S_TYPE_SPEC)
        tre_set_node(s, id, b->node, slot, S_TYPE_SPEC);
}

void Pass::subprogram_header(uint32_t designator, uint32_t header)
{
    int32_t slot = ptaa2b(S_SPEC);
    if (designator && header && writes_tree() && pta_slot(kind(designator), slot).attribute == S_SPEC)
        tre_set_node(s, designator, header, slot, S_SPEC);
}

void Pass::declared(uint32_t id, uint32_t first, uint32_t body)
{
    if (!id || !writes_tree())
        return;
    int32_t k = kind(id);
    int32_t slot = ptaa2b(S_FIRST);
    if (first && pta_slot(k, slot).attribute == S_FIRST)
        tre_set_node(s, id, first, slot, S_FIRST);
    slot = ptaa2b(S_BODY);
    if (body && pta_slot(k, slot).attribute == S_BODY)
        tre_set_node(s, id, body, slot, S_BODY);
    slot = ptaa2b(C_LEVEL);
    if (pta_slot(k, slot).attribute == C_LEVEL)
        tre_set_number(s, id, static_cast<uint32_t>(nesting), slot, C_LEVEL);
}

std::vector<uint32_t> Pass::list(uint32_t n, int32_t attribute) const { return tre_list_at(s, n, attribute); }

const char *Pass::text(uint32_t n, int32_t attribute) const { return tre_text_at(s, n, attribute); }

const char *Pass::symbol(uint32_t n) const
{
    if (!n)
        return "";
    if (kind(n) == D_NUMERIC_LITERAL)
        return text(n, L_NUMREP);
    const char *t = tresym(s, n);
    return t ? t : "";
}

std::string Pass::sym(uint32_t n) const { return symbol(n); }

void Pass::define(uint32_t name, const Decl *d)
{
    if (kind(name) == D_SELECTED)
        name = node(name, A_DESIGNATOR_CHAR);
    if (!name || !d || !d->node || !writes_tree())
        return;
    int32_t slot = ptaa2b(S_DEFN);
    if (pta_slot(trekin(s, name), slot).attribute == S_DEFN)
        tre_set_node(s, name, d->node, slot, S_DEFN);
}

// The definition written on a used name, or on the selector of a selected name.
uint32_t Pass::ph2_definition_of(uint32_t name) const
{
    if (kind(name) == D_SELECTED)
        name = node(name, A_DESIGNATOR_CHAR);
    return node(name, S_DEFN);
}

uint32_t Pass::number(uint32_t n, int32_t attribute) const { return tre_number_at(s, n, attribute); }

// ---- Diagnostics ------------------------------------------------------------------------

void Pass::report_at(int32_t number, int32_t severity, uint32_t at, const std::string &a1, const std::string &a2,
                     const std::string &a3, const std::string &a4)
{
    if ((in_standard || in_library_unit) && severity < 2)
        return;
    int32_t line = at ? static_cast<int32_t>(tresln(s, at)) : 0;
    int32_t column = at ? static_cast<int32_t>(tresco(s, at)) : 0;
    pcm_analysis_message(s, number, severity, line, column, a1.c_str(), a2.c_str(), a3.c_str(), a4.c_str());
    if (severity > 1)
        ++errors;
    if (severity > 2)
        throw Abandon{};
}

void Pass::note(int32_t severity, uint32_t at, const char *t)
{
    int32_t line = at ? static_cast<int32_t>(tresln(s, at)) : 0;
    int32_t column = at ? static_cast<int32_t>(tresco(s, at)) : 0;
    pcmsg2(s, 0, severity, line, column, 0, t);
}

void Pass::ph2_log_step(uint32_t at, const std::string &t, const std::string &extra)
{
    if (!trace)
        return;
    int32_t line = at ? static_cast<int32_t>(tresln(s, at)) : 0;
    int32_t column = at ? static_cast<int32_t>(tresco(s, at)) : 0;
    pcmmsg(s, 800, -2, line, column, 0, sym(at).c_str(), t.c_str(), extra.c_str(), "");
}

void Pass::conversion_note(uint32_t at, const Decl *conversion)
{
    if (!report || !conversion)
        return;
    std::string from = conversion->params.empty() ? "" : tk_name(conversion->params[0].type->kind);
    report->conversions.push_back({at ? tresln(s, at) : 0, at ? tresco(s, at) : 0,
                                   conversion->name + "(" + from + ")"});
}

// A standards-flagging notice: message 1000 with the text of the reason, only while the host
// asks for flagging.
void Pass::ph2_flag(uint32_t at, int32_t reason)
{
    const pci_host_record *host = pci_host(s);
    if (!host || host->flagging != 1 || in_standard || in_library_unit)
        return;
    int32_t line = at ? static_cast<int32_t>(tresln(s, at)) : 0;
    int32_t column = at ? static_cast<int32_t>(tresco(s, at)) : 0;
    ph2_notice(s, 1000, 0, line, column, reason, "", "", "");
}

// Records that the unit depends on a library unit or a table, once per name.
void Pass::ph2_depend(const std::string &name, const std::string &schema, int32_t dependency_kind)
{
    if (!report)
        return;
    size_t link = name.find('@');
    std::string database = link == std::string::npos ? "DEFAULT_DATABASE" : name.substr(link + 1);
    for (const auto &d : report->dependencies)
        if (d.name == name && d.schema == schema && d.kind == dependency_kind)
            return;
    report->dependencies.push_back({name, database, schema, dependency_kind});
}

// ---- Records ----------------------------------------------------------------------------

Type *Pass::new_type(TK k, const std::string &name)
{
    types.push_back(std::make_unique<Type>());
    types.back()->kind = k;
    types.back()->name = name;
    return types.back().get();
}

Decl *Pass::new_decl(DK k, const std::string &name, uint32_t n)
{
    decls.push_back(std::make_unique<Decl>());
    Decl *d = decls.back().get();
    d->kind = k;
    d->name = name;
    d->node = n;
    d->region = region;
    return d;
}

Scope *Pass::open_scope()
{
    scopes.push_back(std::make_unique<Scope>());
    Scope *sc = scopes.back().get();
    sc->parent = scope;
    Scope *saved = scope;
    scope = sc;
    return saved;
}

// ---- Names ------------------------------------------------------------------------------

// The scope's own list, not a copy: a name is looked up far more often than entered, and most
// callers only read the list.
const std::vector<Decl *> &Pass::lookup_in(Scope *sc, std::string_view name)
{
    static const std::vector<Decl *> none;
    if (auto it = sc->names.find(name); it != sc->names.end())
        return it->second;
    if (sc->shared)
        if (auto it = sc->shared->names.find(name); it != sc->shared->names.end())
            return it->second;
    return none;
}

Decl *Pass::own(Decl *d)
{
    if (!d || !d->kept)
        return d;
    for (const auto &[kept, mine] : owned)
        if (kept == d)
            return mine;
    Decl *c = decls.emplace_back(std::make_unique<Decl>(*d)).get();
    c->kept = false;
    owned.emplace_back(d, c);
    // Under every name a kept scope gives it; a name the pass holds already keeps its other
    // declarations as they are.
    for (Scope *overlay : overlays)
        for (const auto &[name, found] : overlay->shared->names)
            if (std::find(found.begin(), found.end(), d) != found.end()) {
                std::vector<Decl *> &mine = overlay->names.try_emplace(name, found).first->second;
                std::replace(mine.begin(), mine.end(), d, c);
            }
    // A package's members continue the kept ones in a scope of the pass's own, whose parent
    // its body may set.
    if (c->members) {
        Scope *mine = scopes.emplace_back(std::make_unique<Scope>()).get();
        mine->parent = c->members->parent;
        mine->shared = c->members;
        c->members = mine;
        overlays.push_back(mine);
    }
    return c;
}

// The innermost declarations of a name; subprograms of outer scopes join inner subprograms of
// the same name, so that overloads declared at several levels are all candidates.
std::vector<Decl *> Pass::lookup(std::string_view name)
{
    std::vector<Decl *> out;
    for (Scope *sc = scope; sc; sc = sc->parent) {
        const std::vector<Decl *> &here = lookup_in(sc, name);
        if (here.empty())
            continue;
        bool subprograms = true;
        for (Decl *d : here)
            subprograms = subprograms && (d->kind == DK::Function || d->kind == DK::Procedure);
        if (!out.empty() && !subprograms)
            break;
        out.insert(out.end(), here.begin(), here.end());
        if (!subprograms)
            break;
    }
    return out;
}

// A library unit named in the unit: its source comes from the host (asked for as NAME, or as
// SCHEMA.NAME for a unit of another schema), is parsed as a unit of its own and its
// declarations are analysed into the library scope (the scope under STANDARD).
Decl *Pass::ph2_load_unit(const std::string &name, const std::string &schema)
{
    const pci_host_record *host = pci_host(s);
    if (!host)
        return nullptr;
    if (Decl *d = ph2_loaded_unit(name))
        return d;
    std::string asked = schema.empty() ? name : schema + "." + name;
    if (missing_units.count(asked))
        return nullptr;
    // A unit the session holds analysed is read from its tree; only one without is parsed
    // from its source.
    library_unit *u = host->unit_tree ? host->unit_tree(s, asked.c_str()) : nullptr;
    if (u && !unit_root(u))
        u = nullptr;
    const bool from_image = u != nullptr;
    const char *source = from_image || !host->unit_source ? nullptr : host->unit_source(s, asked.c_str());
    bool from_database = false;
    if (source) {
        u = ph2_parse_source(s, source, 0);
        if (!u)
            return nullptr;
        loaded.push_back(u);
    } else if (!from_image) {
        u = database_unit(name, schema);
        if (!u) {
            missing_units.insert(asked);
            return nullptr;
        }
        from_database = true;
    }
    uint32_t body = tregnn(s, unit_root(u), ptaa2b(A_UNIT_BODY), A_UNIT_BODY);
    // A package read from an image before, in a pass with the same STANDARD, comes as that
    // analysis left it.
    if (from_image && kind(body) == D_PACKAGE_DECL)
        if (Decl *kept = ph2_take_kept_package(*this, u); kept && kept->name == name) {
            kept->region = region;
            library->enter(kept->name, kept);
            ph2_depend(name, schema, 1);
            return kept;
        }
    const size_t first_type = types.size(), first_decl = decls.size(), first_scope = scopes.size();
    const size_t library_names = library->names.size(), loaded_units = loaded.size();
    const int32_t errors_before = errors, counter_before = interface_counter;
    const size_t conversions_before = report ? report->conversions.size() : 0;
    Scope *saved_scope = scope;
    uint32_t saved_region = region;
    bool saved_unit_block = unit_block;
    const bool saved_in_image = in_image, saved_in_library_unit = in_library_unit;
    in_image = from_image;
    in_library_unit = true;
    scope = library;
    // A table's declaration unit declares its row as only such a unit may.
    unit_block = kind(body) == D_UNIT_BLOCK;
    Decl *result = nullptr;
    try {
        if (kind(body) == D_PACKAGE_DECL) {
            uint32_t id = node(body, A_ID);
            Decl *p = new_decl(DK::Package, sym(id), id);
            library->enter(p->name, p);
            package_spec(body, p);
            result = p;
        } else if (kind(body) == D_FORM_DECL) {
            result = form_decl(body);
        } else if (kind(body) == D_SUBPROGRAM_DECL || kind(body) == D_SUBPROGRAM_BODY) {
            Decl *d = subprogram_spec(node(body, A_DESIGNATOR), node(body, A_HEADER));
            library->enter(d->name, d);
            d->has_body = true;
            result = d;
        } else if (kind(body) == D_UNIT_BLOCK) {
            // A unit of one declaration (a variable, constant or exception of the library).
            for (uint32_t d : list(node(body, AS_ITEM), AS_LIST))
                ph2_declaration(d);
            std::vector<Decl *> found = lookup_in(library, name);
            result = found.empty() ? nullptr : found.front();
        }
    } catch (const Abandon &) {
        result = nullptr;
    }
    scope = saved_scope;
    region = saved_region;
    unit_block = saved_unit_block;
    in_image = saved_in_image;
    in_library_unit = saved_in_library_unit;
    if (!result || result->name != name)
        return nullptr;
    // Kept when its analysis stood alone: no other unit read, nothing reported. (The names it
    // found no unit for, VARCHAR2 among them, a later pass asks for again.)
    if (from_image && result->kind == DK::Package && !result->form && errors == errors_before &&
        library->names.size() == library_names + 1 && loaded.size() == loaded_units &&
        (!report || report->conversions.size() == conversions_before))
        ph2_keep_package(*this, u, result, first_type, first_decl, first_scope, counter_before);
    result->database = from_database;
    ph2_depend(name, schema, result->kind == DK::Package && !result->form ? 1
                         : result->kind == DK::Function || result->kind == DK::Procedure || result->form ? 2
                                                                                                          : 4);
    return result;
}

Decl *Pass::ph2_loaded_unit(const std::string &name)
{
    for (Decl *d : lookup_in(library, name))
        if (d->kind == DK::Package)
            return d;
    return nullptr;
}

Decl *Pass::ph2_library_unit(const std::string &schema, uint32_t name, bool *through_schema)
{
    *through_schema = false;
    uint32_t leftmost = name, second = 0;
    while (kind(leftmost) == D_SELECTED) {
        second = node(leftmost, A_DESIGNATOR_CHAR);
        leftmost = node(leftmost, A_NAME);
    }
    if (Decl *u = ph2_load_unit(sym(leftmost), schema))
        return u;
    if (!second)
        return nullptr;
    Decl *u = ph2_load_unit(sym(second), sym(leftmost));
    *through_schema = u != nullptr;
    return u;
}

// The unit the database makes for a name without Quarro source: a sequence's package or a
// table's declaration unit (a database user's package is not taken: a schema prefix names the
// units of that schema, which the host gives). Only with a connection to ask.
library_unit *Pass::database_unit(const std::string &name, const std::string &schema)
{
    const system_operations_table *ops = s->globals->ops;
    if (!ops->current_connection || !ops->open_cursor || !ops->parse || !ops->close_cursor)
        return nullptr;
    int32_t slot = pssgld(s, "DEFAULT_DATABASE", schema.empty() ? nullptr : schema.c_str(), name.c_str());
    library_unit *u = slot > 0 ? qro_unit(s, slot) : nullptr;
    return u && u->kind != PSSG_KIND_USER && unit_root(u) ? u : nullptr;
}

// A generated unit's root is where its syntax phase recorded it, in its symbol table.
uint32_t Pass::unit_root(const library_unit *u) const
{
    return u->root ? u->root : u->symbols ? u->symbols->root : 0;
}

// A name used as a prefix that is not declared: a library unit, else a table of the database.
Decl *Pass::ph2_prefix_unit(const std::string &schema, const std::string &name)
{
    if (Decl *u = ph2_load_unit(name, schema))
        return u;
    return ph2_table_unit(schema, name);
}

std::vector<Decl *> Pass::ph2_selected(uint32_t sel)
{
    uint32_t prefix = node(sel, A_NAME);
    uint32_t selector = node(sel, A_DESIGNATOR_CHAR);
    std::string name = sym(selector);
    std::vector<Decl *> pre;
    if (kind(prefix) == D_SELECTED) {
        // schema.unit.item: when the first name is neither declared nor a unit, it names the
        // schema of the unit the second name gives.
        uint32_t first = node(prefix, A_NAME);
        std::string unit = sym(node(prefix, A_DESIGNATOR_CHAR));
        if (kind(first) == DI_USED_NAME && lookup(symbol(first)).empty()) {
            bool through_schema = false;
            Decl *u = ph2_library_unit("", prefix, &through_schema);
            if (through_schema)
                pre.push_back(u);
            else if (!u)
                if (Decl *table = ph2_table_unit(sym(first), unit))
                    pre.push_back(table);
        }
        if (pre.empty())
            pre = ph2_selected(prefix);
    } else {
        pre = lookup(symbol(prefix));
        if (pre.empty()) {
            // Neither declared nor a library unit: a table of the database, which outside
            // SQL is refused where the name is used (357).
            if (Decl *u = ph2_prefix_unit("", sym(prefix)))
                pre.push_back(u);
        }
        if (pre.empty())
            ph2_report_sym(303, 3, prefix);
        if (pre.size() == 1)
            define(prefix, pre.front());
    }
    if (pre.empty())
        report_at(303, 3, selector, name);
    Decl *d = pre.front();
    if (d->database || table_selected.count(prefix))
        table_selected.insert(sel);
    std::vector<Decl *> out;
    switch (d->kind) {
    case DK::Package:
        if (d->members)
            out = lookup_in(d->members, name);
        break;
    case DK::Var: case DK::Const: case DK::In: case DK::Out: case DK::InOut: case DK::LoopParam:
    case DK::Table: case DK::Column: {
        // A column here is a record's component, which may be a record itself.
        Type *t = ph2_base_type(d->type);
        if (!t || t->kind == TK::Unknown)
            report_at(311, 3, selector, name);
        if (t->kind != TK::Record && t->kind != TK::Row)
            report_at(487, 3, selector, name);
        out = lookup_in(t->fields, name);
        break;
    }
    case DK::Function: case DK::Procedure: case DK::Cursor:
        report_at(225, 3, selector, d->name);
        break;
    case DK::Label:
        report_at(219, 3, selector, d->name);
        break;
    default:
        report_at(302, 3, selector, name);
    }
    if (out.empty())
        report_at(302, 3, selector, name);
    if (out.size() == 1)
        define(selector, out.front());
    return out;
}

// Resolves a used name, a selected name or a bind variable to its definitions (rules of the
// used names: 201 unknown, 371 two visible non-overloadable definitions, 377 INTEGER type).
std::vector<Decl *> Pass::ph2_resolve(uint32_t name, bool as_call)
{
    int32_t k = kind(name);
    if (k == D_SELECTED) {
        if (sql) {
            if (Decl *c = ph2_column(name)) {
                define(name, c);
                return {c};
            }
        }
        return ph2_selected(name);
    }
    if (k == Q_BIND)
        return {};
    if (sql && !as_call) {
        if (Decl *c = ph2_column(name)) {
            define(name, c);
            return {c};
        }
    }
    // The name is read where the tree holds it; a name declared nowhere is copied first, as
    // reading a library unit or a table for it may grow the trees.
    std::string held;
    std::string_view text = symbol(name);
    std::vector<Decl *> found = lookup(text);
    if (found.empty()) {
        held = text;
        text = held;
        if (Decl *u = ph2_load_unit(held))
            found.push_back(u);
    }
    if (found.empty() && text == "VARCHAR2")
        found = lookup("CHAR");
    if (found.empty() && !sql) {
        if (Decl *t = ph2_table_unit("", held))
            found.push_back(t);
    }
    if (found.empty())
        report_at(201, 3, name, held);
    Decl *first = found.front();
    bool overloadable = first->kind == DK::Function || first->kind == DK::Procedure;
    if (found.size() == 2 && !overloadable)
        report_at(371, 3, name, std::string(text));
    if (found.size() > 2 && !overloadable)
        report_at(201, 3, name, std::string(text));
    if (first->kind == DK::Type && first->type && first->type->kind == TK::Integer &&
        options.find('}') == std::string::npos)
        report_at(377, 1, name, std::string(text));
    if (text == "CHAR" || text == "CHARACTER" || text == "INTEGER")
        ph2_flag(name, 1407);
    // The parameter of a FOR loop over a query that was ignored has no type to give.
    if (first->kind == DK::LoopParam && !first->type)
        report_at(364, 3, first->node, first->name);
    if (found.size() == 1)
        define(name, first);
    return found;
}

// Tables and their columns have a meaning only inside SQL.
void Pass::ph2_outside_sql_name(uint32_t name, const Decl *d)
{
    if (!sql && (d->database || table_selected.count(name)))
        report_at(357, 3, name, sym(kind(name) == D_SELECTED ? node(name, A_DESIGNATOR_CHAR) : name));
}

// ---- Types and conversions ---------------------------------------------------------------

Type *Pass::ph2_base_type(Type *t)
{
    if (!t)
        return t_unknown;
    switch (t->kind) {
    case TK::Integer: return t_integer;
    case TK::Number: return t_number;
    case TK::Char: return t_char;
    case TK::Date: return t_date;
    case TK::Boolean: return t_boolean;
    default: return t->origin ? t->origin : t;
    }
}

Type *Pass::type_of_decl(Decl *d)
{
    if (!d)
        return t_unknown;
    switch (d->kind) {
    case DK::Type: case DK::Subtype: case DK::Var: case DK::Const: case DK::In: case DK::Out: case DK::InOut:
    case DK::LoopParam: case DK::Column: case DK::Table: case DK::Enum: case DK::Function:
        return d->type ? d->type : t_unknown;
    case DK::Cursor:
        return d->row ? d->row : t_unknown;
    default:
        return t_unknown;
    }
}

Type *Pass::ph2_literal_type(uint32_t literal)
{
    std::string t = text(literal, L_NUMREP);
    if (sql || t.find_first_of(".eE") != std::string::npos)
        return t_number;
    size_t i = 0;
    while (i + 1 < t.size() && t[i] == '0')
        ++i;
    std::string digits = t.substr(i);
    if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647"))
        return t_number;
    return t_integer;
}

// The implicit conversions between STANDARD's base types, and whether they need the wide flag.
const Decl *Pass::ph2_conversion_for(Type *from, Type *to, bool wide)
{
    from = ph2_base_type(from);
    to = ph2_base_type(to);
    // A type of the unit's own converts through the function its PARM_FUNCTION names.
    if (from->kind == TK::Record || from->kind == TK::Row || from->kind == TK::Array ||
        (from->kind == TK::Enum && from != t_boolean)) {
        for (const Getter &g : getters)
            if (ph2_base_type(g.function->params[0].type) == from && g.function->type &&
                ph2_base_type(g.function->type) == to)
                return g.function;
        return nullptr;
    }
    struct Row {
        TK from, to;
        const char *function;
        bool needs_wide;
    };
    static const Row rows[] = {
        {TK::Integer, TK::Number, "TO_NUMBER", false}, {TK::Integer, TK::Char, "TO_CHAR", true},
        {TK::Number, TK::Char, "TO_CHAR", true},        {TK::Number, TK::Integer, "TO_QRO_INTEGER", true},
        {TK::Char, TK::Number, "TO_NUMBER", false},     {TK::Char, TK::Date, "TO_DATE", false},
        {TK::Char, TK::Integer, "TO_QRO_INTEGER", true}, {TK::Date, TK::Char, "TO_CHAR", true},
    };
    for (const Row &r : rows) {
        if (r.from != from->kind || r.to != to->kind || (r.needs_wide && !wide))
            continue;
        for (Decl *d : lookup_in(standard, r.function))
            if (d->params.size() == 1 && d->params[0].type->kind == r.from && d->type->kind == r.to)
                return d;
    }
    return nullptr;
}

const Decl *Pass::ph2_reverse_conversion(const Decl *c)
{
    for (const Getter &g : getters)
        if (g.function == c)
            return g.procedure;
    if (!c || c->params.size() != 1)
        return nullptr;
    TK from = c->params[0].type->kind, to = c->type->kind;
    const char *name = nullptr;
    if (c->name == "TO_NUMBER" && from == TK::Integer)
        name = "TO_QRO_INTEGER";
    else if (c->name == "TO_NUMBER" && from == TK::Char)
        name = "TO_CHAR";
    else if (c->name == "TO_DATE" && from == TK::Char)
        name = "TO_CHAR";
    if (!name)
        return nullptr;
    for (Decl *d : lookup_in(standard, name))
        if (d->params.size() == 1 && d->params[0].type->kind == to && d->type->kind == from)
            return d;
    return nullptr;
}

bool Pass::ph2_compatible(Type *from, Type *to, bool wide, bool literal, bool *retype)
{
    if (retype)
        *retype = false;
    if (!from || !to || from->kind == TK::Unknown || to->kind == TK::Unknown)
        return true;  // an earlier error already spoke for this expression
    if (from->kind == TK::Null)
        return to->kind != TK::Record && !(to->not_null);
    from = ph2_base_type(from);
    to = ph2_base_type(to);
    if (from == to)
        return true;
    if ((from->kind == TK::Record || from->kind == TK::Row) && (to->kind == TK::Record || to->kind == TK::Row))
        return from->fields == to->fields;
    if (level < 0) {
        if (wide && ((from->kind == TK::Integer && to->kind == TK::Char) ||
                     (from->kind == TK::Char && to->kind == TK::Integer)))
            return true;
        if (ph2_conversion_for(from, to, wide)) {
            if (literal && retype &&
                ((from->kind == TK::Number && to->kind == TK::Integer) ||
                 (from->kind == TK::Integer && to->kind == TK::Number)))
                *retype = true;
            return true;
        }
    }
    if (literal && (from->kind == TK::Integer || from->kind == TK::Number)) {
        Type *other = from->kind == TK::Integer ? t_number : t_integer;
        if (ph2_compatible(other, to, wide, false)) {
            if (retype)
                *retype = true;
            return true;
        }
    }
    return false;
}

// ---- Expressions --------------------------------------------------------------------------

// A host bind variable, written :name or, for an item of a block, :block.item.
bool Pass::is_bind(uint32_t n) const
{
    while (kind(n) == D_SELECTED)
        n = node(n, A_NAME);
    return kind(n) == Q_BIND;
}

// A bind variable's number is its definition's: the host may have numbered the unit's
// D_BIND_VAR after the scanner gave each use the scanner's own number.
uint32_t Pass::bind_number(uint32_t bind) const
{
    uint32_t variable = node(bind, S_DEFN);
    return variable ? number(variable, S_VALUE) : number(bind, S_VALUE);
}

// The host describes its bind variables through the system operations table, by bind number
// (the newer entry above interface level 10020, else the older one); one it does not describe
// is taken as a character value, the host's own external form.
Type *Pass::ph2_bind_read(uint32_t bind)
{
    while (kind(bind) == D_SELECTED)
        bind = node(bind, A_NAME);
    uint32_t number = bind_number(bind);
    auto known = binds.find(number);
    if (known != binds.end()) {
        write_exp_type(bind, known->second.type);
        return known->second.type;
    }
    const system_operations_table *ops = s->globals->ops;
    int32_t type = 1, size = 0, flags = 0, fourth = 0;
    uint32_t usage = 0;
    if (s->interface_version > 10020 && ops->extended_describe_variable) {
        if (ops->extended_describe_variable(s, s->host, static_cast<int32_t>(number), &type, &size, &flags, &fourth) !=
            0)
            type = 1;
        usage = flags == 2 ? kBindNotWritable : 0;
    } else if (ops->describe_variable) {
        if (ops->describe_variable(s, s->host, static_cast<int32_t>(number), &type, &size) != 0)
            type = 1;
    }
    Type *t = type == 2 || type == 3 || type == 4 || type == 6 || type == 7 || type == 68 ? t_number
              : type == 12                                                             ? t_date
                                                                                       : t_char;
    binds[number] = {t, usage};
    // Written on the bind itself too, so that the generator knows the class of a bind that
    // is a target (an assignment's or an INTO list's) as well as of one that is read.
    write_exp_type(bind, t);
    return t;
}

void Pass::write_exp_type(uint32_t e, Type *t)
{
    Type *b = t ? ph2_base_type(t) : nullptr;
    int32_t slot = ptaa2b(S_EXP_TYPE);
    if (e && b && b->node && writes_tree() && pta_slot(trekin(s, e), slot).attribute == S_EXP_TYPE)
        tre_set_node(s, e, b->node, slot, S_EXP_TYPE);
}

void Pass::ph2_bind_usage(uint32_t bind, uint32_t mode)
{
    while (kind(bind) == D_SELECTED)
        bind = node(bind, A_NAME);
    int32_t slot = ptaa2b(S_BIND_NUMBER);
    if (kind(bind) != Q_BIND || !writes_tree())
        return;
    tre_set_number(s, bind, number(bind, S_BIND_NUMBER) | mode, slot, S_BIND_NUMBER);
    ph2_bind_read(bind);
    binds[bind_number(bind)].usage |= mode;
}

// After a clean analysis the host learns how the unit uses each of its bind variables, in the
// order of the unit's bind list.
void Pass::tell_bind_usage(uint32_t root)
{
    const system_operations_table *ops = s->globals->ops;
    if (!ops->bind_usage)
        return;
    for (uint32_t b : list(root, SS_BINDS)) {
        uint32_t n = number(b, S_VALUE);
        auto known = binds.find(n);
        ops->bind_usage(s, s->host, static_cast<int32_t>(n),
                        static_cast<int32_t>(known == binds.end() ? 0 : known->second.usage));
    }
}

void Pass::bind_written(uint32_t bind)
{
    ph2_bind_read(bind);
    while (kind(bind) == D_SELECTED)
        bind = node(bind, A_NAME);
    ph2_bind_usage(bind, 1);
    if (binds[bind_number(bind)].usage & kBindNotWritable)
        ph2_report_sym(902, 2, bind);
}

// Types an expression and, with an expected type, fits it: exactly, through an implicit
// conversion from its type, or through the reverse of a conversion from the expected type.
Type *Pass::ph2_expression(uint32_t e, Type *expected, bool wide, uint32_t holder, int32_t held_by)
{
    level = 0;
    Type *t = ph2_type_expression(e);
    if (holder)
        if (uint32_t folded = fold_sign(e, holder, held_by))
            e = folded;
    if (!expected)
        return t;
    bool literal = kind(e) == D_NUMERIC_LITERAL;
    bool retype = false;
    if (ph2_compatible(t, expected, wide, literal, &retype)) {
        if (literal && retype)
            ph2_retype_literal(e, ph2_base_type(expected));
        return expected;
    }
    level = -1;
    ph2_log_step(e, "considering conversion for LHS of assignment");
    const Decl *conversion = nullptr;
    if (ph2_compatible(t, expected, wide, literal, &retype)) {
        conversion = literal && retype ? nullptr : ph2_conversion_for(t, expected, wide);
        if (literal && retype)
            ph2_retype_literal(e, ph2_base_type(expected));
    } else if (ph2_compatible(expected, t, wide, false)) {
        conversion = ph2_reverse_conversion(ph2_conversion_for(expected, t, wide));
    } else {
        level = 0;
        ph2_report_sym(382, 3, e);
    }
    level = 0;
    // A value stored back through a PARM_FUNCTION procedure is no expression.
    if (conversion && conversion->kind == DK::Procedure) {
        conversion = nullptr;
        ph2_report_sym(382, 3, e);
    }
    if (conversion) {
        conversion_note(e, conversion);
        if (holder)
            if (uint32_t call = conversion_call(e, conversion))
                tre_set_node(s, holder, call, ptaa2b(held_by), held_by);
    }
    return expected;
}

Type *Pass::ph2nat(uint32_t a)
{
    uint32_t prefix = node(a, A_NAME);
    std::string name = sym(node(a, A_ID));
    if (name == "TYPE" || name == "ROWTYPE")
        return ph2_type_attribute(a);
    if (!prefix) {
        if (name != "NOTFOUND" && name != "FOUND" && name != "ROWCOUNT" && name != "ISOPEN")
            report_at(207, 3, a, name);
        return name == "ROWCOUNT" ? t_integer : t_boolean;
    }
    std::vector<Decl *> d = ph2_resolve(prefix, false);
    if (name == "LAST") {
        if (d.front()->kind != DK::Type && d.front()->kind != DK::Subtype)
            report_at(309, 3, a, name);
        return t_integer;
    }
    if (name == "NOTFOUND" || name == "FOUND" || name == "ISOPEN" || name == "ROWCOUNT") {
        if (d.front()->kind != DK::Cursor)
            report_at(324, 3, a, name);
        return name == "ROWCOUNT" ? t_integer : t_boolean;
    }
    report_at(208, 3, a, name);
    return t_unknown;
}

// The common type of GREATEST, LEAST and the membership tests: the first non-NULL type when
// all agree, else the first base type every element is compatible with.
Type *Pass::common_type(const std::vector<Actual> &actuals)
{
    Type *r = nullptr;
    bool same = true;
    for (const Actual &a : actuals) {
        Type *t = ph2_base_type(a.type);
        if (t->kind == TK::Null)
            continue;
        if (!r)
            r = t;
        else if (t != r)
            same = false;
    }
    if (!r)
        return t_null;
    if (same)
        return r;
    for (Type *candidate : {t_number, t_integer, t_boolean, t_date, t_char}) {
        bool all = true;
        for (const Actual &a : actuals)
            all = all && ph2_compatible(a.type, candidate, false, false);
        if (all)
            return candidate;
    }
    return nullptr;
}

Type *Pass::ph2_magic(const std::string &name, const std::vector<Actual> &actuals, uint32_t c)
{
    if (name == "GREATEST" || name == "LEAST")
        return common_type(actuals);
    // DECODE(expression, search, result, ..., default), elements counted from 1 below.
    size_t n = actuals.size();
    if (n < 3)
        report_at(203, 3, c, name);
    auto type_at = [&](size_t k) { return ph2_base_type(actuals[k - 1].type); };
    std::vector<size_t> searched{1};
    for (size_t k = 2; k + 1 <= n; k += 2)
        searched.push_back(k);
    bool comparable = false;
    for (Type *candidate : {t_number, t_integer, t_boolean, t_date, t_char}) {
        bool all = true;
        for (size_t k : searched)
            all = all && ph2_compatible(type_at(k), candidate, false, false);
        comparable = comparable || all;
    }
    if (!comparable)
        return nullptr;
    Type *r = type_at(3);
    if (n == 3)
        return r;
    bool same = true;
    for (size_t k = 5; k <= n;) {
        same = same && type_at(k) == r;
        if (k + 2 <= n)
            k += 2;
        else if (k + 1 == n)
            k += 1;
        else
            break;
    }
    if (same)
        return r;
    // Results are elements 3, 5, ...; an element left after the last result is the default.
    std::vector<size_t> results;
    for (size_t k = 3; k <= n; k += 2)
        results.push_back(k);
    if (n % 2 == 0)
        results.push_back(n);
    for (Type *candidate : {t_number, t_integer, t_boolean, t_date, t_char}) {
        bool all = true;
        for (size_t k : results)
            all = all && ph2_compatible(type_at(k), candidate, false, false);
        if (all)
            return candidate;
    }
    return nullptr;
}

namespace {

bool is_magic(const Decl *d)
{
    return (d->op || d->standard) && (d->name == "GREATEST" || d->name == "LEAST" || d->name == "DECODE");
}

bool is_quantified(const std::string &n)
{
    // SOME is the parser's other spelling of ANY.
    static const char *names[] = {"=ANY",  "<ANY",  ">ANY",  "<=ANY",  ">=ANY",  "!=ANY",  "=ALL",  "<ALL",  ">ALL",
                                  "<=ALL", ">=ALL", "!=ALL", "=SOME",  "<SOME",  ">SOME",  "<=SOME", ">=SOME", "!=SOME"};
    for (const char *q : names)
        if (n == q)
            return true;
    return false;
}

}  // namespace

// The candidate filter of one pass: number, names, modes and types of the actuals against
// the formals of each candidate.
static bool fits(Pass &p, const Decl *d, const std::vector<Actual> &actuals)
{
    size_t formal = 0, named_start = 0;
    bool named = false;
    std::vector<bool> matched(d->params.size(), false);
    int32_t number = 1;
    for (const Actual &a : actuals) {
        size_t f = formal;
        if (!a.named.empty()) {
            if (!named)
                named_start = formal;
            named = true;
            // The first formal of that name from where named association began; a second
            // association naming it is refused when the call is bound (703).
            f = d->params.size();
            for (size_t i = named_start; i < d->params.size(); ++i)
                if (d->params[i].name == a.named) {
                    f = i;
                    break;
                }
            if (f == d->params.size()) {
                p.ph2_log_step(d->node, "excluded in parameter " + std::to_string(number) + " assoc check", d->name);
                return false;
            }
        } else if (named) {
            p.ph2_report0(312, 3, a.node);
        }
        if (f >= d->params.size()) {
            p.ph2_log_step(d->node, "excluded : formals ran out before actuals", d->name);
            return false;
        }
        bool literal = a.literal && p.level == -2;
        if (!p.ph2_type_set_compatible({a.type}, d->params[f].type, literal, false)) {
            p.ph2_log_step(d->node, "excluded in parameter " + std::to_string(number) + " type check", d->name);
            return false;
        }
        matched[f] = true;
        ++number;
        if (!named)
            formal = f + 1;
    }
    for (size_t i = 0; i < d->params.size(); ++i)
        if (!matched[i] && !(d->params[i].mode == DK::In && d->params[i].has_default)) {
            p.ph2_log_step(d->node, "excluded : defaults missing or OUT parm after actuals", d->name);
            return false;
        }
    return true;
}

// Actuals that do not fit their formal exactly get their implicit conversion.
void Pass::ph2_insert_conversions(const Decl *d, std::vector<Actual> &actuals)
{
    int32_t saved = level;
    for (size_t i = 0, formal = 0; i < actuals.size() && formal < d->params.size(); ++i) {
        size_t f = formal;
        if (!actuals[i].named.empty())
            for (size_t j = 0; j < d->params.size(); ++j)
                if (d->params[j].name == actuals[i].named)
                    f = j;
        level = 0;
        bool exact = ph2_type_set_compatible({actuals[i].type}, d->params[f].type, false, false);
        level = saved;
        // A numeric literal passed to a number formal is re-typed, not converted.
        bool retyped = actuals[i].literal &&
                       (ph2_is_integer_type(d->params[f].type) || ph2_is_number_type(d->params[f].type));
        if (!exact && retyped)
            ph2_retype_literal(actuals[i].node, ph2_base_type(d->params[f].type));
        if (!exact && !retyped) {
            ph2_log_step(actuals[i].node, "inserting conversion in parmnum xxx");
            const Decl *conversion = ph2_conversion_for(actuals[i].type, d->params[f].type, true);
            conversion_note(actuals[i].node, conversion);
            ph2_wrap_conversion(actuals[i], conversion);
        }
        if (actuals[i].named.empty())
            formal = f + 1;
    }
}

bool Pass::ph2_type_set_compatible(const std::vector<Type *> &set, Type *to, bool literal, bool wide)
{
    for (auto it = set.rbegin(); it != set.rend(); ++it)
        if (ph2_compatible(*it, to, wide, literal))
            return true;
    return false;
}

// Each actual in its place (a conversion call where one was wrapped round it) takes the base
// type of its formal as its type set; an actual left out has none to take.
void Pass::ph2_rebuild_type_sets(const Decl *d, const std::vector<Actual> &actuals)
{
    for (size_t i = 0, formal = 0; i < actuals.size() && formal < d->params.size(); ++i) {
        size_t f = formal;
        if (!actuals[i].named.empty())
            for (size_t j = 0; j < d->params.size(); ++j)
                if (d->params[j].name == actuals[i].named)
                    f = j;
        if (d->params[f].type && kind(actuals[i].node) != D_NULL_ACCESS)
            type_set(actuals[i].node, ph2_base_type(d->params[f].type));
        if (actuals[i].named.empty())
            formal = f + 1;
    }
}

// The binding of a call resolved to one definition: the conversions GREATEST and LEAST need
// and the normalised argument list.
void Pass::ph2_bind_call(uint32_t c, const Decl *d, std::vector<Actual> &actuals, Type *magic)
{
    level = 0;
    // GREATEST and LEAST compare their actuals in the common type, so each one that is
    // not of it is converted to it where it stands.
    if (magic && is_magic(d) && d->name != "DECODE")
        for (Actual &a : actuals)
            fit_to_common(a, magic, 0, 0);
    // Inside SQL a magic or quantified function binds its actuals without formals and
    // gets no normalised list; elsewhere a magic one takes them as they come.
    bool magic_d = is_magic(d) || is_quantified(d->name);
    if (!(sql && magic_d))
        normalise(c, d, actuals, magic_d);
}

Decl *Pass::resolve_call(uint32_t c, uint32_t name, std::vector<Decl *> candidates, std::vector<Actual> &actuals,
                         Type **result)
{
    ph2_log_step(name, "Beginning Parameter Available resolution on", sym(name));
    const std::vector<Decl *> original = candidates;
    for (level = 0;; --level) {
        std::vector<Decl *> left;
        Type *magic = nullptr;
        for (auto it = original.rbegin(); it != original.rend(); ++it) {
            Decl *d = *it;
            if (is_quantified(d->name)) {
                left.push_back(d);
                continue;
            }
            if (is_magic(d)) {
                Type *t = ph2_magic(d->name, actuals, c);
                if (!t) {
                    ph2_log_step(name, "Magic function removed");
                    continue;
                }
                ph2_log_step(name, "Magic function accepted");
                magic = t;
                left.push_back(d);
                continue;
            }
            for (const Actual &a : actuals)
                if (a.aggregate)
                    ph2_report0(412, 3, c);
            if (fits(*this, d, actuals))
                left.push_back(d);
        }
        if (left.size() == 1) {
            Decl *d = left.front();
            // A comparison with ANY, ALL or SOME means something only to a query.
            if (!sql && d->standard && is_quantified(d->name))
                report_at(204, 3, name, d->name);
            if (level < 0)
                ph2_flag(c, 1451);
            // The flagging class of a STANDARD subprogram (FIPSFLAG) goes out where it is called.
            if (uint32_t cls = d->builtin_flags & 0xFFFF)
                ph2_flag(name, cls >= 0x1000 && cls <= 0x6000 && cls % 0x1000 == 0 ? 1449 + cls / 0x1000 : 1456);
            if (level < 0 && !sql && !is_magic(d) && !is_quantified(d->name)) {
                ph2_log_step(name, "Conversion succedded");
                ph2_insert_conversions(d, actuals);
                ph2_rebuild_type_sets(d, actuals);
            }
            ph2_bind_call(c, d, actuals, magic);
            ph2_log_step(name, "is solution, parameter available resolution succeeds on", d->name);
            if (result)
                *result = magic && is_magic(d) ? magic : d->type;
            return d;
        }
        if (left.size() > 1) {
            if (level == 0)
                ph2_log_step(name, "Too many solutions at first pass");
            level = 0;
            ph2_report_sym(307, 3, name);
        }
        if (level == -2) {
            level = 0;
            ph2_report_sym(306, 3, name);
        }
        ph2_log_step(name, level == 0 ? "Try conversions" : "Try conversions with n->i for literals");
    }
}

// A call of a function, procedure or operator: the actuals are typed, the candidates filtered
// to functions (or procedures) and the call resolved.
Type *Pass::call(uint32_t c, std::vector<Decl *> candidates, bool procedure)
{
    // A function named without arguments is its own call.
    uint32_t name = kind(c) == DI_USED_NAME || kind(c) == DI_USED_BLTN || kind(c) == D_SELECTED ? c : node(c, A_NAME);
    uint32_t called = kind(name) == D_SELECTED ? node(name, A_DESIGNATOR_CHAR) : name;
    std::string text = sym(called);
    uint32_t args = node(c, AS_PARAM_ASSOC);
    if (!args)
        args = node(c, AS_APPLY);
    std::vector<Actual> actuals = actuals_of(args);
    // A parenthesised list compared with "=" or "!=" to a subquery: as many elements as
    // select items, each fitting its item.
    if ((text == "=" || text == "!=") && actuals.size() == 2 && actuals[0].aggregate &&
        kind(actuals[1].node) == Q_SUBQUERY) {
        std::vector<uint32_t> elements = list(actuals[0].node, AS_LIST);
        const std::vector<Type *> &items = subquery_items[actuals[1].node];
        if (elements.size() != items.size())
            report_at(411, 2, elements.empty() ? actuals[0].node : elements.front());
        ph2_pairwise_compatible(elements, actuals[0].element_types, items, false);
        return t_boolean;
    }
    std::vector<Decl *> filtered = procedure ? ph2opb(called, candidates) : ph2of2(called, candidates);
    // A name with arguments that names a subprogram is a call from here on; the two kinds
    // keep the name and the argument list in the same places.
    if (kind(c) == D_APPLY)
        ph2_set_call_kind(c, D_FUNCTION_CALL);
    Type *result = nullptr;
    Decl *d = resolve_call(c, called, filtered, actuals, &result);
    define(called, d);
    // A call of a built-in operation says so on its name: the code generator writes the
    // operation itself instead of a call.
    if (d && ((d->builtin_flags >> 16) & 0xFF) && writes_tree()) {
        if (kind(called) == DI_USED_NAME)
            tre_set_kind(s, called, DI_USED_BLTN);
        else if (kind(called) == D_USED_OP)
            tre_set_kind(s, called, D_USED_BLTN_OP);
    }
    // Two named associations may not name the same formal.
    for (size_t i = 0; i < actuals.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (!actuals[i].named.empty() && actuals[i].named == actuals[j].named)
                report_at(703, 2, actuals[i].node, actuals[i].named);
    // A bind variable passed as an actual is marked with its formal's mode; it cannot receive an
    // OUT parameter's value.
    for (size_t i = 0; i < actuals.size() && i < d->params.size(); ++i) {
        if (kind(actuals[i].node) == Q_BIND)
            ph2_bind_usage(actuals[i].node, d->params[i].mode == DK::Out ? 1 : d->params[i].mode == DK::InOut ? 3 : 2);
        if (d->params[i].mode != DK::In) {
            if (kind(actuals[i].node) == Q_BIND && d->params[i].mode == DK::Out)
                ph2_report0(903, 2, actuals[i].node);
            check_target(actuals[i].node);
        }
    }
    return result ? result : t_unknown;
}

// Expressions against targets in step, as far as both lists go: each expression's type must
// fit its target's (381).
void Pass::ph2_pairwise_compatible(const std::vector<uint32_t> &expressions, const std::vector<Type *> &types,
                                   const std::vector<Type *> &targets, bool wide)
{
    for (size_t i = 0; i < expressions.size() && i < targets.size(); ++i)
        if (!ph2_compatible(types[i], targets[i], wide, kind(expressions[i]) == D_NUMERIC_LITERAL))
            ph2_report0(381, 3, expressions[i]);
}

// The candidates of a called name that are functions (ph2of2) or procedures and forms
// (ph2opb), which become the name's S_CANDIDATES; none left is 222 or 221.
std::vector<Decl *> Pass::ph2of2(uint32_t called, const std::vector<Decl *> &candidates)
{
    std::vector<Decl *> functions;
    for (Decl *d : candidates) {
        if (d->kind == DK::Function)
            functions.push_back(d);
        else
            ph2_log_step(d->node, "excluded non-function in ph2of2");
    }
    if (functions.empty())
        ph2_report_sym(222, 3, called);
    candidates_on(called, functions);
    return functions;
}

std::vector<Decl *> Pass::ph2opb(uint32_t called, const std::vector<Decl *> &candidates)
{
    std::vector<Decl *> procedures;
    for (Decl *d : candidates) {
        if (d->kind == DK::Procedure || d->form)
            procedures.push_back(d);
        else
            ph2_log_step(d->node, "excluded non-procedure in ph2opb");
    }
    if (procedures.empty())
        ph2_report_sym(221, 3, called);
    candidates_on(called, procedures);
    return procedures;
}

// The actual parameters of a call, typed without an expected type.
std::vector<Actual> Pass::actuals_of(uint32_t args)
{
    std::vector<Actual> actuals;
    int32_t slot = ptaa2b(AS_LIST);
    if (!args || pta_slot(trekin(s, args), slot).attribute != AS_LIST)
        return actuals;
    for (auto *cell = reinterpret_cast<lis_cell *>(tregnl(s, args, slot, AS_LIST)); cell; cell = cell->next) {
        uint32_t a = static_cast<uint32_t>(cell->element);
        if (!a)
            continue;
        Actual act;
        uint32_t e = a;
        if (kind(a) == D_ASSOC) {
            act.named = sym(node(a, A_DESIGNATOR));
            act.assoc = a;
            e = node(a, A_ACTUAL);
        } else {
            act.cell = cell;
        }
        act.node = e;
        act.aggregate = kind(e) == D_AGGREGATE;
        if (act.aggregate) {
            for (uint32_t x : list(e, AS_LIST))
                act.element_types.push_back(ph2_type_expression(x));
            act.type = t_unknown;
        } else {
            int32_t saved = level;
            act.type = ph2_type_expression(e);
            level = saved;
        }
        act.literal = kind(e) == D_NUMERIC_LITERAL;
        actuals.push_back(act);
    }
    return actuals;
}

uint32_t Pass::list_node(int32_t k, uint32_t near, const std::vector<uint32_t> &elements)
{
    int32_t slot = static_cast<int32_t>(near >> 16);
    uint32_t n = tre_new_node(s, k, slot, tresln(s, near), tresco(s, near));
    lis_pool *cells = &qro_unit(s, slot)->symbols->cells;
    lis_cell *l = nullptr;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        l = lisins(s, cells, *it, l);
    tre_set_list(s, n, reinterpret_cast<uintptr_t>(l), ptaa2b(AS_LIST), AS_LIST);
    return n;
}

// A call of the conversion with the expression as its argument, made to take its place; 0
// where the tree is not written.
uint32_t Pass::conversion_call(uint32_t e, const Decl *conversion)
{
    if (!conversion || !conversion->node || !writes_tree())
        return 0;
    int32_t slot = static_cast<int32_t>(e >> 16);
    uint32_t line = tresln(s, e), column = tresco(s, e);
    bool builtin = (conversion->builtin_flags >> 16) & 0xFF;
    uint32_t name = tre_new_text_node(s, builtin ? DI_USED_BLTN : DI_USED_NAME, slot, line, column,
                                      conversion->name.c_str(), ptaa2b(L_SYMREP));
    define(name, conversion);
    uint32_t call = tre_new_node(s, D_CONVERSION_CALL, slot, line, column);
    uint32_t args = list_node(DS_CALL_ARGS, e, {e});
    tre_set_node(s, call, name, ptaa2b(A_NAME), A_NAME);
    tre_set_node(s, call, args, ptaa2b(AS_PARAM_ASSOC), AS_PARAM_ASSOC);
    tre_set_node(s, call, args, ptaa2b(S_NORMARGLIST), S_NORMARGLIST);
    if (Type *result = conversion->type ? ph2_base_type(conversion->type) : nullptr)
        if (result->node)
            tre_set_node(s, call, result->node, ptaa2b(S_EXP_TYPE), S_EXP_TYPE);
    return call;
}

// The actual becomes the argument of its conversion's call, which takes its place in the
// call's list or association.
void Pass::ph2_wrap_conversion(Actual &a, const Decl *conversion)
{
    if (!a.cell && !a.assoc)
        return;
    uint32_t call = conversion_call(a.node, conversion);
    if (!call)
        return;
    if (a.cell)
        a.cell->element = call;
    else
        tre_set_node(s, a.assoc, call, ptaa2b(A_ACTUAL), A_ACTUAL);
    a.node = call;
}

// The actuals in the order of the formals: the positional ones, then for each formal left the
// actual that names it or else its default expression.
void Pass::normalise(uint32_t c, const Decl *d, const std::vector<Actual> &actuals, bool in_order)
{
    int32_t slot = ptaa2b(S_NORMARGLIST);
    if (!c || !writes_tree() || pta_slot(trekin(s, c), slot).attribute != S_NORMARGLIST)
        return;
    std::vector<uint32_t> order;
    size_t positional = 0;
    while (positional < actuals.size() && (in_order || actuals[positional].named.empty()))
        order.push_back(actuals[positional++].node);
    if (!in_order)
        for (size_t f = positional; f < d->params.size(); ++f) {
            uint32_t given = 0;
            for (const Actual &a : actuals)
                if (a.named == d->params[f].name)
                    given = a.node;
            if (!given)
                given = d->params[f].default_exp;
            if (given)
                order.push_back(given);
        }
    tre_set_node(s, c, list_node(DS_EXP, c, order), slot, S_NORMARGLIST);
}

// OPEN, a cursor FOR loop or a cursor named with arguments: the actuals must fit the cursor's
// parameters as a call's fit a subprogram's.
void Pass::cursor_call(uint32_t at, uint32_t name, uint32_t args, Decl *cursor)
{
    std::vector<Actual> actuals = actuals_of(args);
    resolve_call(at, name, {cursor}, actuals, nullptr);
    define(name, cursor);
}

// Outside SQL an element of a membership test, GREATEST or LEAST that is not of the common
// type exactly gets the conversion to it, in its place (a list cell, or the holder's slot for
// the tested expression and the bounds); inside SQL the database converts.
void Pass::fit_to_common(Actual &a, Type *t, uint32_t holder, int32_t held_by)
{
    level = 0;
    if (sql || !t || t->kind == TK::Null || ph2_compatible(a.type, t, false, false))
        return;
    // A numeric literal takes the other numeric class as it stands.
    if (a.literal && (t->kind == TK::Integer || t->kind == TK::Number)) {
        ph2_retype_literal(a.node, t);
        return;
    }
    const Decl *conversion = ph2_conversion_for(ph2_base_type(a.type), t, true);
    if (!conversion)
        return;
    conversion_note(a.node, conversion);
    if (a.cell) {
        ph2_wrap_conversion(a, conversion);
    } else if (uint32_t call = holder ? conversion_call(a.node, conversion) : 0) {
        tre_set_node(s, holder, call, ptaa2b(held_by), held_by);
        a.node = call;
    }
}

Type *Pass::membership(uint32_t m)
{
    uint32_t e = node(m, A_EXP);
    uint32_t r = node(m, A_TYPE_RANGE);
    std::vector<Actual> all;
    auto add = [&](uint32_t x) {
        Actual a;
        a.node = x;
        a.type = ph2_type_expression(x);
        a.literal = kind(x) == D_NUMERIC_LITERAL;
        all.push_back(a);
    };
    if (kind(e) == D_AGGREGATE) {
        for (uint32_t x : list(e, AS_LIST))
            ph2_type_expression(x);
    } else {
        add(e);
    }
    if (kind(r) == D_RANGE) {
        add(node(r, A_EXP1));
        add(node(r, A_EXP2));
        level = -2;
        Type *t = common_type(all);
        level = 0;
        if (!t)
            ph2_report0(392, 3, m);
        if (all.size() == 3)
            fit_to_common(all[0], t, m, A_EXP);
        fit_to_common(all[all.size() - 2], t, r, A_EXP1);
        fit_to_common(all[all.size() - 1], t, r, A_EXP2);
        level = 0;
    } else if (kind(r) == D_AGGREGATE) {
        std::vector<Actual> elements = actuals_of(r);
        all.insert(all.end(), elements.begin(), elements.end());
        level = -2;
        Type *t = common_type(all);
        level = 0;
        if (!t)
            ph2_report0(397, 3, m);
        if (kind(e) != D_AGGREGATE)
            fit_to_common(all[0], t, m, A_EXP);
        for (size_t i = all.size() - elements.size(); i < all.size(); ++i)
            fit_to_common(all[i], t, 0, 0);
        level = 0;
    } else if (r) {
        // IN a subquery: its items must fit the tested expression, or each element of a
        // parenthesised list.
        std::vector<Type *> items;
        bool saved = sql;
        sql = true;
        std::vector<uint32_t> columns = ph2_query_columns(node(r, A_EXP), &items);
        sql = saved;
        level = -1;
        if (kind(e) == D_AGGREGATE) {
            std::vector<uint32_t> elements = list(e, AS_LIST);
            for (size_t i = 0; i < elements.size() && i < items.size(); ++i)
                if (!ph2_compatible(items[i], ph2_type_expression(elements[i]), true, false)) {
                    level = 0;
                    ph2_report0(383, 3, elements[i]);
                }
            if (elements.size() != items.size()) {
                level = 0;
                ph2_report0(326, 3, r);
            }
        } else if (!items.empty() && !ph2_compatible(items[0], all[0].type, true, false)) {
            level = 0;
            ph2_report0(383, 3, e);
        }
        level = 0;
    }
    return t_boolean;
}

Type *Pass::ph2_type_expression(uint32_t e)
{
    Type *t = expression_kind_type(e);
    Type *b = t ? ph2_base_type(t) : nullptr;
    if (kind(e) == D_NUMERIC_LITERAL) {
        ph2_retype_literal(e, b);
        return t;
    }
    write_exp_type(e, b);
    // A string's value is its text in the unit's text pool.
    if (kind(e) == D_STRING && writes_tree()) {
        uint32_t index = tre_intern_text(s, &qro_unit(s, static_cast<int32_t>(e >> 16))->tree[TREE_TEXTS], text(e));
        tre_set_number(s, e, tre_word_of(s, e, index), ptaa2b(S_VALUE), S_VALUE);
    }
    type_set(e, b);
    return t;
}

// The definitions a called name may stand for, in the order they were found, before the
// overload resolution picks one (its S_DEFN).
void Pass::candidates_on(uint32_t name, const std::vector<Decl *> &candidates)
{
    int32_t slot = ptaa2b(S_CANDIDATES);
    if (!name || !writes_tree() || pta_slot(kind(name), slot).attribute != S_CANDIDATES)
        return;
    lis_pool *cells = &qro_unit(s, static_cast<int32_t>(name >> 16))->symbols->cells;
    ph2_release(cells, tre_long_list(s, name, slot));
    lis_cell *l = nullptr;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        if ((*it)->node)
            l = lisins(s, cells, (*it)->node, l);
    tre_set_list(s, name, reinterpret_cast<uintptr_t>(l), slot, S_CANDIDATES);
}

// The expression's type set: here always the one type the pass settled on.
void Pass::type_set(uint32_t e, Type *b)
{
    int32_t slot = ptaa2b(S_EXP_TYPES);
    if (!e || !b || !b->node || !writes_tree() || pta_slot(trekin(s, e), slot).attribute != S_EXP_TYPES)
        return;
    lis_pool *cells = &qro_unit(s, static_cast<int32_t>(e >> 16))->symbols->cells;
    // A literal re-typed, or an actual given its formal's type, replaces the set it had.
    ph2_release(cells, tre_long_list(s, e, slot));
    tre_set_list(s, e, reinterpret_cast<uintptr_t>(lisins(s, cells, b->node, nullptr)), slot, S_EXP_TYPES);
}

void Pass::ph2_release(lis_pool *cells, lis_cell *list)
{
    while (list) {
        lis_cell *next = list->next;
        list->element = 0;
        list->next = cells->free;
        cells->free = list;
        list = next;
    }
}

// A numeric literal's type is a universal type of its own, an integer one while the literal is
// taken as QRO_INTEGER (its value then written with it) and a real one while taken as NUMBER.
void Pass::ph2_retype_literal(uint32_t literal, Type *b)
{
    if (!writes_tree() || !b || (b->kind != TK::Integer && b->kind != TK::Number))
        return;
    int32_t universal = b->kind == TK::Integer ? D_UNIVERSAL_INTEGER : D_UNIVERSAL_REAL;
    int32_t slot = ptaa2b(S_EXP_TYPE);
    uint32_t type = node(literal, S_EXP_TYPE);
    bool fresh_type = kind(type) != universal;
    if (fresh_type) {
        type = tre_new_node(s, universal, static_cast<int32_t>(literal >> 16), tresln(s, literal), tresco(s, literal));
        tre_set_node(s, literal, type, slot, S_EXP_TYPE);
    }
    if (universal == D_UNIVERSAL_INTEGER) {
        // A folded sign makes the value negative: it is kept as its 32-bit pattern.
        tre_set_number(s, literal, tre_word_of(s, literal, static_cast<uint32_t>(ph2_literal_int(literal))),
                       ptaa2b(S_VALUE), S_VALUE);
    } else if (fresh_type) {
        // The value as a stored number in the unit's number pool, where S_VALUE finds it (once:
        // a literal taken as NUMBER again keeps its entry).
        int64_t index = ph2_literal_number(literal);
        if (index >= 0)
            tre_set_number(s, literal, tre_word_of(s, literal, static_cast<uint32_t>(index)), ptaa2b(S_VALUE),
                           S_VALUE);
    }
    type_set(literal, b);
}

// A literal taken as QRO_INTEGER must fit its four bytes (325); the fraction goes, as the code
// generator drops it too.
int32_t Pass::ph2_literal_int(uint32_t literal)
{
    double value = std::strtod(text(literal, L_NUMREP), nullptr);
    if (!(value <= 2147483647.0 && value >= -2147483648.0)) {
        report_at(325, 3, literal, text(literal, L_NUMREP));
        value = 0;
    }
    return static_cast<int32_t>(value);
}

// A literal's value stored in its unit's number pool: the entry's index, or -1 when its text
// is no number.
int64_t Pass::ph2_literal_number(uint32_t literal)
{
    const char *t = text(literal, L_NUMREP);
    uint8_t value[numdate::EVN_VALUE_SIZE] = {};
    size_t consumed = 0;
    if (numdate::evn_from_text(t, std::strlen(t), value, &consumed) != 0 || consumed != std::strlen(t))
        return -1;
    library_unit *u = qro_unit(s, static_cast<int32_t>(literal >> 16));
    auto *stored = static_cast<uint8_t *>(hepnew(s, &u->heap, 1u + value[0], 1));
    std::memcpy(stored, value, 1u + value[0]);
    return bpa_append_ptr(s, &u->numbers, stored);
}

// A call node takes another kind (an applied name found to be a call), in a tree the pass
// writes.
void Pass::ph2_set_call_kind(uint32_t call, int32_t call_kind)
{
    if (writes_tree())
        tre_set_kind(s, call, call_kind);
}

// Of a name's candidates, the cursors.
std::vector<Decl *> Pass::ph2_cursor_candidates(const std::vector<Decl *> &candidates)
{
    std::vector<Decl *> cursors;
    for (Decl *d : candidates)
        if (d->kind == DK::Cursor)
            cursors.push_back(d);
    return cursors;
}

// "-" or "+" of one numeric literal, at the place the holder's attribute gives it, becomes
// one signed literal there, typed as the operand was: its value (the small integer, or a
// stored number of its own) is that of its signed text. The new literal, or 0 when the
// expression is anything else.
uint32_t Pass::fold_sign(uint32_t call, uint32_t holder, int32_t held_by)
{
    if (kind(call) != D_FUNCTION_CALL || !writes_tree())
        return 0;
    uint32_t name = node(call, A_NAME);
    std::string op = sym(name);
    // STANDARD's operator, not one a unit declares of its own.
    uint32_t def = ph2_definition_of(name);
    if ((op != "-" && op != "+") || !def || static_cast<int32_t>(def >> 16) != standard_slot)
        return 0;
    std::vector<uint32_t> actuals = list(node(call, AS_PARAM_ASSOC), AS_LIST);
    if (actuals.size() != 1 || kind(actuals[0]) != D_NUMERIC_LITERAL)
        return 0;
    uint32_t operand = actuals[0];
    Type *b = nullptr;
    switch (kind(node(operand, S_EXP_TYPE))) {
    case D_UNIVERSAL_INTEGER: b = t_integer; break;
    case D_UNIVERSAL_REAL: b = t_number; break;
    default: return 0;
    }
    std::string signed_text = (op == "-" ? "-" : "") + std::string(text(operand, L_NUMREP));
    uint32_t literal = tre_new_text_node(s, D_NUMERIC_LITERAL, static_cast<int32_t>(call >> 16), tresln(s, call),
                                         tresco(s, call), signed_text.c_str(), ptaa2b(L_NUMREP));
    ph2_retype_literal(literal, b);
    tre_set_node(s, holder, literal, ptaa2b(held_by), held_by);
    return literal;
}

// The operand an attribute of the node holds, as an INTEGER (class 1) or BOOLEAN (class 2) one.
Type *Pass::ph2_operand(uint32_t n, int32_t attribute, int32_t type_class)
{
    return ph2_expression(node(n, attribute), type_class == 1 ? t_integer : type_class == 2 ? t_boolean : nullptr);
}

// Bottom-up typing by kind.
Type *Pass::expression_kind_type(uint32_t e)
{
    int32_t k = kind(e);
    switch (k) {
    case 0:
        return t_unknown;
    case D_PARENTHESIZED:
        return ph2_type_expression(node(e, A_EXP));
    case D_AGGREGATE:
        for (uint32_t x : list(e, AS_LIST))
            ph2_type_expression(x);
        return t_unknown;
    case D_BINARY: {
        level = 0;
        ph2_operand(e, A_EXP1, 2);
        ph2_operand(e, A_EXP2, 2);
        return t_boolean;
    }
    case D_MEMBERSHIP:
        return membership(e);
    case D_NULL_ACCESS:
        return t_null;
    case D_NUMERIC_LITERAL:
        return ph2_literal_type(e);
    case D_STRING:
        return t_char;
    case Q_SUBQUERY: {
        if (!sql)
            ph2_report0(405, 2, e);
        std::vector<Type *> items;
        bool saved = sql;
        sql = true;
        ph2_query_columns(node(e, A_EXP), &items);
        sql = saved;
        subquery_items[e] = items;
        return items.empty() ? t_unknown : items.front();
    }
    case Q_SET_FUNCTION: {
        std::string name = sym(node(e, A_NAME));
        uint32_t arg = node(e, A_EXP_VOID);
        if (name == "COUNT") {
            if (arg && kind(arg) != D_ALL)
                ph2_type_expression(arg);
            return t_number;
        }
        if (!arg) {
            report_at(407, 2, e, name);
            return t_number;
        }
        Type *t = ph2_type_expression(arg);
        return (name == "AVG" || name == "SUM" || name == "STDDEV" || name == "VARIANCE") ? t_number : t;
    }
    case Q_BIND:
        ph2_bind_usage(e, 2);
        return ph2_bind_read(e);
    case D_CONVERSION_CALL: {
        // Fitted in by an earlier analysis of the same tree (STANDARD's, read by every pass):
        // its type is the conversion's result.
        uint32_t defn = ph2_definition_of(node(e, A_NAME));
        for (const KeptDecls &set : kept_decls)
            for (const auto &d : *set.decls)
                if (d->node == defn && d->type)
                    return d->type;
        for (const auto &d : decls)
            if (d->node == defn && d->type)
                return d->type;
        return t_unknown;
    }
    case D_ATTRIBUTE:
        return ph2nat(e);
    default:
        break;
    }
    if (is_bind(e)) {
        ph2_bind_usage(e, 2);
        return ph2_bind_read(e);
    }
    uint32_t name = k == D_FUNCTION_CALL || k == D_APPLY || k == D_PROCEDURE_CALL ? node(e, A_NAME) : e;
    std::string text = sym(kind(name) == D_SELECTED ? node(name, A_DESIGNATOR_CHAR) : name);
    ph2_sql_only_name(name);
    if (k == DI_USED_NAME || k == DI_USED_BLTN || k == D_SELECTED) {
        if (sql && (text == "ROWNUM" || text == "LEVEL" || text == "ROWID" || text == "ROWLABEL")) {
            if (Decl *c = ph2_column(e))
                return c->type;
        }
        std::vector<Decl *> found = ph2_resolve(e, false);
        Decl *d = found.front();
        ph2_outside_sql_name(e, d);
        switch (d->kind) {
        case DK::Function:
            return call(e, found, false);
        case DK::Procedure:
            report_at(222, 3, e, text);
            break;
        case DK::Package:
            report_at(226, 3, e, text);
            break;
        case DK::Exception:
            report_at(705, 3, e, text);
            break;
        case DK::Type: case DK::Subtype:
            return type_of_decl(d);
        default:
            break;
        }
        return ph2_base_type(type_of_decl(d));
    }
    if (k == D_USED_OP || k == D_USED_BLTN_OP)
        return t_unknown;
    if (k == D_FUNCTION_CALL || k == D_APPLY)
        return ph2_function_call(e);
    // Calls the pass builds itself and nodes that are no expressions have no type of their own.
    return t_unknown;
}

// Names only SQL gives a meaning.
void Pass::ph2_sql_only_name(uint32_t name)
{
    std::string text = sym(kind(name) == D_SELECTED ? node(name, A_DESIGNATOR_CHAR) : name);
    if (!sql && (text == "DECODE" || text == "EXISTS" || text == "LEVEL" || text == "ROWID" || text == "ROWNUM" ||
                 text == "ROWLABEL"))
        report_at(204, 3, name, text);
}

// The candidates of the name a call applies: an operator's by its symbol (313 when there is
// none), any other name's as resolved.
std::vector<Decl *> Pass::ph2_called_name(uint32_t name)
{
    if (kind(name) == D_USED_OP || kind(name) == D_USED_BLTN_OP) {
        std::vector<Decl *> candidates = lookup(symbol(name));
        if (candidates.empty())
            ph2_report_sym(313, 3, name);
        return candidates;
    }
    return ph2_resolve(name, true);
}

// Functions SQL may not call: the unit's own (but a sequence's CURRVAL and NEXTVAL) and the
// STANDARD ones the database lacks.
bool Pass::ph2_not_in_sql(const Decl *d)
{
    return (d->kind == DK::Function && !d->standard && d->name != "CURRVAL" && d->name != "NEXTVAL") ||
           (d->standard &&
            (d->name == "TO_FIXED_CHAR" || d->name == "SQLERRM" || d->name == "SQLCODE" || d->name == "TO_VARCHAR2"));
}

// A function call, a cursor call or an indexed name written as a call.
Type *Pass::ph2_function_call(uint32_t e)
{
    uint32_t name = node(e, A_NAME);
    std::string text = sym(kind(name) == D_SELECTED ? node(name, A_DESIGNATOR_CHAR) : name);
    if (text == "EXISTS") {
        uint32_t args = node(e, AS_PARAM_ASSOC);
        std::vector<uint32_t> a = list(args, AS_LIST);
        if (a.size() != 1 || kind(a[0]) != Q_SUBQUERY)
            ph2_report0(326, 3, e);
        std::vector<Type *> items;
        ph2_query_columns(node(a[0], A_EXP), &items);
        return t_boolean;
    }
    if (text == "(+)") {
        std::vector<uint32_t> a = list(node(e, AS_PARAM_ASSOC), AS_LIST);
        return a.empty() ? t_unknown : ph2_type_expression(a[0]);
    }
    if (sql && (text == "IS NULL" || text == "IS NOT NULL")) {
        std::vector<uint32_t> a = list(node(e, AS_PARAM_ASSOC), AS_LIST);
        if (a.size() == 1 && !(kind(a[0]) == DI_USED_NAME && ph2_column(a[0])))
            ph2_flag(e, 1455);
    }
    std::vector<Decl *> candidates = ph2_called_name(name);
    Decl *d = candidates.front();
    ph2_outside_sql_name(name, d);
    if (sql && ph2_not_in_sql(d))
        report_at(231, 3, name, text);
    if (d->kind != DK::Function && d->kind != DK::Procedure) {
        Type *t = ph2_base_type(type_of_decl(d));
        if (d->kind == DK::Cursor) {
            cursor_call(e, name, node(e, AS_PARAM_ASSOC), d);
            return t;
        }
        if (t->kind == TK::Array) {
            note(-2, 0, "Check array on RHS:");
            for (uint32_t a : list(node(e, AS_PARAM_ASSOC), AS_LIST))
                ph2_type_expression(a);
            return t_unknown;
        }
        report_at(d->kind == DK::Var || d->kind == DK::Const ? 224 : 222, 3, name, text);
    }
    return call(e, candidates, false);
}

}  // namespace ph2

// ---- Parameter-function entries -----------------------------------------------------------

namespace {

// The type definition of a subprogram's result and of its first formal, as the pass wrote
// them (S_TYPE_SPEC of the result's type mark, S_OBJ_TYPE of the formal).
uint32_t result_type(runtime_session *s, uint32_t header)
{
    uint32_t mark = tre_node_at(s, header, A_NAME_VOID);
    uint32_t type = mark ? tre_node_at(s, mark, S_DEFN) : 0;
    return type ? tre_node_at(s, type, S_TYPE_SPEC) : 0;
}

uint32_t first_formal(runtime_session *s, uint32_t header)
{
    std::vector<uint32_t> decls = tre_list_at(s, tre_node_at(s, header, AS_PARAM), AS_LIST);
    if (decls.empty())
        return 0;
    std::vector<uint32_t> ids = tre_list_at(s, tre_node_at(s, decls.front(), AS_ID), AS_LIST);
    return ids.empty() ? 0 : ids.front();
}

}  // namespace

uint32_t ph2_getter(runtime_session *s, symbol_table *table, uint32_t type, uint32_t result)
{
    if (!table || !table->buckets || table->bucket_count <= 0)
        return 0;
    for (hsh_entry *e = table->buckets[hshhsh(s, "GET", static_cast<uint32_t>(table->bucket_count))]; e; e = e->next) {
        const char *name = tre_text_at(s, e->node, L_SYMREP);
        if (!name || std::strcmp(name, "GET") != 0)
            continue;
        if (trekin(s, e->node) != D_PARM_FUNCTION)
            pppjmp(s, 601);
        uint32_t function = tre_node_at(s, e->node, A_NAME);
        if (!function || trekin(s, function) != DI_FUNCTION)
            pppjmp(s, 602);
        uint32_t header = tre_node_at(s, function, S_SPEC);
        uint32_t formal = header ? first_formal(s, header) : 0;
        if (!formal || trekin(s, formal) != DI_IN)
            pppjmp(s, 603);
        if (result_type(s, header) == result && tre_node_at(s, formal, S_OBJ_TYPE) == type)
            return e->node;
    }
    return 0;
}

uint32_t ph2_getter_of(runtime_session *s, uint32_t function)
{
    uint32_t header = function ? tre_node_at(s, function, S_SPEC) : 0;
    if (!header)
        pppjmp(s, 604);
    uint32_t formal = first_formal(s, header);
    if (!formal)
        pppjmp(s, 605);
    library_unit *u = qro_unit(s, static_cast<int32_t>(function >> 16));
    return ph2_getter(s, u ? u->symbols : nullptr, tre_node_at(s, formal, S_OBJ_TYPE), result_type(s, header));
}
