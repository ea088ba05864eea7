// Embedded SQL: each statement runs under a frame of its own that turns an error into "SQL
// Statement ignored"; queries resolve their FROM tables to stored table units, look column
// names up in them, expand a star into the tables' columns in order, and pair set operations;
// INTO lists, INSERT values and UPDATE columns are checked against what the tables hold.
#include "semantic_internal.h"
#include "internal_errors.h"

#include <cstring>
#include <vector>
#include <strings.h>

namespace {

// The FROM tables of one query level, its enclosing level's scope as parent.
struct query_scope {
    // Link to the level around this one. The lookups walk it from the innermost query outward and
    // stop at null, which is how a subquery sees the columns of the query it stands in.
    query_scope *parent;
    // Number of filled entries in the three arrays below, which run in parallel: entry t of each
    // describes the same FROM item. open_scope sets nothing but the parent, so the count starts at
    // 0, and the aliases at "none", because the heap call is expected to hand out cleared memory.
    uint16_t count;
    pl_library_unit *tables[32];
    uint32_t names[32];
    uint32_t aliases[32];  // the Q_ALIAS_ that renames the item, 0 for none
};

// Makes one list cell in the engine's own cell store. A cell carries its own next link, so a node
// that is to stand in two lists needs a cell in both; that is why the row builders below copy
// cells rather than relink those of the tree.
lis_cell *cell(psi_engine_context *ectx, uint32_t value, lis_cell *next)
{
    return lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), value, next);
}

// Gives up the current statement by raising 6540, with the status and the failure flag set
// beforehand. sql_guarded catches the code and takes it for an error already reported. Callers
// count on control not coming back: resolve_table goes on to use the unit it has just found to be
// null.
void abandon(ph2_context *ctx)
{
    ctx->status = -101;
    ctx->ectx->compile_failed = 1;
    kgesec0(ctx->ectx->kctx, nullptr, 6540);
}

// The created table or view of a stored unit, 0 for a unit that holds neither.
uint32_t table_of(psi_engine_context *ectx, pl_library_unit *unit)
{
    // Walks unit root, unit body, created object, and lets a 0 at one step carry through the later
    // ones, so a null unit, an empty root or a body that is not Q_CREATE ends in 0 without a test
    // by the caller.
    const uint32_t root = unit ? pl_udp(ectx, unit) : 0;
    const uint32_t body = root ? ph2_held_nd(ectx, root, A_UNIT_B) : 0;
    const uint32_t object = body && trekin(ectx, body) == Q_CREATE ? ph2_held_nd(ectx, body, A_EXP) : 0;
    const uint32_t kind = object ? trekin(ectx, object) : 0;
    return kind == Q_TABLE || kind == Q_VIEW ? object : 0;
}

// The column identifiers of a table or view in declaration order: a table's are those of its
// column declarations, a view's its own list.
template <class Each>
void each_column(psi_engine_context *ectx, uint32_t table, Each each)
{
    // A view keeps its identifiers directly under AS_ID, so they are one flat list. The list may
    // be absent, hence the held test before it is read.
    if (table && trekin(ectx, table) == Q_VIEW) {
        for (const lis_cell *c = ph2_held_nd(ectx, table, AS_ID) ? ptglnd(ectx, &pl_diana, table, AS_ID) : nullptr; c;
             c = c->next)
            each(static_cast<uint32_t>(c->value));
        return;
    }
    // A table needs two loops because one declaration can carry several identifiers: declarations
    // (a, b) and (c) are visited as a, b, c. That order is the column order the star expansion,
    // the INSERT pairing and the privilege bitmap rely on. With table 0 nothing is visited.
    for (const lis_cell *c = table ? ptglnd(ectx, &pl_diana, table, AS_LIST) : nullptr; c; c = c->next)
        for (const lis_cell *i = ptglnd(ectx, &pl_diana, static_cast<uint32_t>(c->value), AS_ID); i; i = i->next)
            each(static_cast<uint32_t>(i->value));
}

// Finds a column by comparing upper-cased keys. each_column has no early exit, so the callback
// ignores whatever follows the first match. The result is 0 both for an unknown name and for a
// unit without a table or view.
uint32_t column_named(ph2_context *ctx, pl_library_unit *unit, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    const std::string key = ph2_name_key(ectx, name);
    uint32_t found = 0;
    each_column(ectx, table_of(ectx, unit), [&](uint32_t id) {
        if (!found && ph2_name_key(ectx, id) == key)
            found = id;
    });
    return found;
}

// The declared type of a column identifier, or 0 when the node holds none. Callers read 0 as "type
// unknown" and leave out the compatibility check instead of reporting an error.
uint32_t column_type(ph2_context *ctx, uint32_t column)
{
    return ph2_held_nd(ctx->ectx, column, S_OBJ_TY);
}

// Gives the type of one entry of a row. A star leaves bare column identifiers (DI_VAR) in the row,
// and those carry their type themselves; other items are asked through ph2_name_type.
uint32_t item_type(ph2_context *ctx, uint32_t item)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = item ? trekin(ectx, item) : 0;
    if (kind == DI_VAR)
        return column_type(ctx, item);
    const uint32_t t = ph2_name_type(ctx, item);
    // A NULL literal without a type is returned as its own type. Being nonzero, it still reaches
    // the compatibility check, where a plain 0 would have skipped it.
    return t ? t : kind == D_NULL_A ? item : 0;
}

// Copies the source position of an existing node onto a newly made one, so that a later message
// about the made node points at text the user wrote.
void place_at(psi_engine_context *ectx, uint32_t node, uint32_t like)
{
    phd_set_line(ectx, node, phdgln(ectx, like));
    phd_set_column(ectx, node, phdgco(ectx, like));
}

// The field name a select item gives: its alias, else the name it selects or calls.
const char *item_name(psi_engine_context *ectx, uint32_t item)
{
    // The alias is tested before anything else because it overrides the name beneath it: for "a.b
    // x" the field is x, not b.
    if (trekin(ectx, item) == Q_ALIAS_)
        return ptg_tx(ectx, &pl_diana, item, L_SYMREP);
    const uint32_t kind = trekin(ectx, item);
    if (kind == D_F_CALL || kind == Q_F_CALL)
        item = ptg_nd(ectx, &pl_diana, item, A_NAME);
    // Steps down to the last part of a dotted name, after a call has been reduced to the name it
    // calls: for owner.pkg.f(x) this goes from the call to owner.pkg.f and then to f.
    while (item && trekin(ectx, item) == D_S_ED)
        item = ptg_nd(ectx, &pl_diana, item, A_D_CHAR);
    const uint32_t named = item ? trekin(ectx, item) : 0;
    if (named == DI_U_NAM || named == DI_U_BLT || named == DI_VAR || named == D_USED_B || named == D_USED_O)
        return ph2_text_of(ectx, item);
    // An item such as a literal has no name to give. ph2_build_row_type then leaves its field
    // unnamed but still makes it, so that positions keep matching the select list.
    return nullptr;
}

// The stored table a FROM or target name (TABLE or OWNER.TABLE) denotes; the statement is
// abandoned when there is none (the lookup reported it).
pl_library_unit *resolve_table(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    // A table over a database link is never loaded here: the lookup reports it.
    uint32_t link = 0;
    // The node as written is kept for messages, since name is moved below the link when there is
    // one.
    const uint32_t item = name;
    if (trekin(ectx, name) == Q_LINK) {
        link = ptg_nd(ectx, &pl_diana, name, A_ID);
        name = ptg_nd(ectx, &pl_diana, name, A_NAME);
    }
    // Sets the link for the lookup, and with it clause 1, which the next line replaces by 6 for
    // the time the name is being resolved. The order of the two lines matters for that reason.
    ph2_set_table_mode(ctx, link);
    ctx->sql_clause = 6;
    const bool qualified = name && trekin(ectx, name) == D_S_ED;
    const uint32_t last = qualified ? ptg_nd(ectx, &pl_diana, name, A_D_CHAR) : name;
    const uint32_t first = qualified ? ptg_nd(ectx, &pl_diana, name, A_NAME) : 0;
    // Two shapes pass: TABLE, and OWNER.TABLE with a plain owner. In a.b.c the prefix a.b is
    // itself a selected component, so it is reported here. The report is expected not to return,
    // as last is used below without another test.
    if (!last || (qualified && (!first || trekin(ectx, first) != DI_U_NAM)))
        ph2_report_table_ref(ctx, item);
    // A name the unit declares hides a table of that name, unless the session asks the schema
    // objects first (flagging, CHAR compatibility, host flag 28).
    const bool schema_first = ph2_flagging(ectx) || (ectx->host_flags & ((1u << 23) | (1u << 28)));
    // A declared name is let through just when it is a variable whose type is itself a table or
    // view node. With a link or an owner in front, the name cannot mean a local declaration, so
    // this step is passed over.
    if (!link && !qualified && !schema_first)
        if (const uint32_t declared = ph2_lookup_declared(ctx, last)) {
            const uint32_t type = trekin(ectx, declared) == DI_VAR ? ph2_held_nd(ectx, declared, S_OBJ_TY) : 0;
            if (!type || (trekin(ectx, type) != Q_TABLE && trekin(ectx, type) != Q_VIEW))
                ph2_report_table_ref(ctx, item);
        }
    // These strings must stay alive until the lookup returns, because the name parts hold pointers
    // into them rather than copies.
    const std::string table = ph2_name_key(ectx, last), owner = ph2_name_key(ectx, first);
    const pk_name_part part = {table.c_str(), phdgln(ectx, last), phdgco(ectx, last)};
    const pk_name_part schema = {owner.c_str(), first ? phdgln(ectx, first) : 0, first ? phdgco(ectx, first) : 0};
    const std::string link_text = ph2_name_key(ectx, link);
    const pk_name_part remote = {link_text.c_str(), link ? phdgln(ectx, link) : 0, link ? phdgco(ectx, link) : 0};
    int32_t used = 0;
    // The first part passed is the leftmost one written: OWNER.TABLE passes the schema and then
    // the table, while a bare TABLE passes the table first and no second part. The remote part is
    // passed just when a link was given.
    pl_library_unit *unit =
        first ? pk_resolve_name_parts(ectx, &schema, &part, link ? &remote : nullptr, 0, 0, 0, 0, &used, 0, 1)
              : pk_resolve_name_parts(ectx, &part, nullptr, link ? &remote : nullptr, 0, 0, 0, 0, &used, 0, 0);
    // Comes before the test for a null unit, so that a failed lookup does not leave its database
    // link set in the context for the statement analysed next.
    ph2_set_table_mode(ctx, 0);
    if (!unit)
        abandon(ctx);
    // The name may resolve to a stored unit of another sort, a procedure for instance, which has
    // no created table or view in it; that is reported as a bad table reference too.
    if (!table_of(ectx, unit))
        ph2_report_table_ref(ctx, item);
    // The name denotes the stored table (its identifier, else the created table itself).
    if (ph2_holds(ectx, last, S_DEFN)) {
        // ph2_find_from_item, ph2_from_item_var and ph2_record_column_access later read this link
        // and get back from it to the unit with pk_unit_of_node. Star expansion by prefix and the
        // column privileges therefore work after the table has been resolved, not before.
        const uint32_t id = hsh_decode_unit_ids(ectx, unit);
        pip_store_nd(ectx, &pl_diana, last, S_DEFN, id ? id : table_of(ectx, unit));
    }
    ph2_note_dependency(ctx, ectx->unit, unit);
    return unit;
}

// The FROM items of a table expression, each a stored table.
query_scope *open_scope(ph2_context *ctx, uint32_t table_expression)
{
    psi_engine_context *ectx = ctx->ectx;
    // Taken from the call heap, so a closed level stays readable until the compile step ends; the
    // ORDER BY analysis depends on this when it opens the level again.
    auto *scope = static_cast<query_scope *>(
        kghalp(ectx->kctx, ectx->call_heap, sizeof(query_scope), 1, nullptr, "ph2sql:scope"));
    // The new level hangs under the current one, but does not become the current one until its
    // FROM items are in place.
    scope->parent = static_cast<query_scope *>(ctx->query_scope);
    // The FROM items are resolved in the scope that encloses the query.
    const uint32_t from = ph2_held_nd(ectx, table_expression, AS_FROM);
    // While the items are resolved the new level is reachable through building_scope alone, where
    // ph2_resolve_table_ref adds them. query_scope still names the enclosing level, so one FROM
    // item does not see its neighbours. The former value is put back because queries can nest. For
    // a DML target the table expression is 0, so no item is added here.
    void *saved = ctx->building_scope;
    ctx->building_scope = scope;
    ph2_analyse_from_list(ctx, from ? ptglnd(ectx, &pl_diana, from, AS_LIST) : nullptr, 512);
    ctx->building_scope = saved;
    ctx->query_scope = scope;
    return scope;
}

// Makes the enclosing level current again and remembers the closed one in closed_scope. Nested
// queries close before the query around them, so right after select_list returns from a plain
// query closed_scope is that query's own level. The next close overwrites it.
void close_scope(ph2_context *ctx, query_scope *scope)
{
    ctx->query_scope = scope->parent;
    ctx->closed_scope = scope;
}

// The columns of every FROM table in order: what a star stands for.
lis_cell *star_columns(ph2_context *ctx, const query_scope *scope)
{
    // Builds the row part for "*" from fresh cells: with FROM items T1 (a, b) and T2 (c) the
    // result is a, b, c. An item whose unit has no columns adds nothing, and without items the
    // list is null.
    psi_engine_context *ectx = ctx->ectx;
    lis_cell *head = nullptr, *tail = nullptr;
    for (uint16_t t = 0; t < scope->count; ++t)
        each_column(ectx, table_of(ectx, scope->tables[t]), [&](uint32_t id) {
            lis_cell *c = cell(ectx, id, nullptr);
            (tail ? tail->next : head) = c;
            tail = c;
        });
    return head;
}

// A qualified star item (t.*, owner.t.*): a selected component whose selector is the star.
bool qualified_star(psi_engine_context *ectx, uint32_t item)
{
    return item && trekin(ectx, item) == D_S_ED && trekin(ectx, ptg_nd(ectx, &pl_diana, item, A_D_CHAR)) == D_ALL;
}

// The columns of the FROM item a qualified star's prefix names, in their order; none, with
// warning 209, when no FROM item of the table expression has that name.
template <class Each>
void qualified_star_columns(ph2_context *ctx, uint32_t item, uint32_t table_expression, Each each)
{
    psi_engine_context *ectx = ctx->ectx;
    uint32_t qualifier = 0, name = ptg_nd(ectx, &pl_diana, item, A_NAME);
    // Splits the prefix in the way ph2_table_ref_name splits a FROM item, so the two can be
    // compared: t.* gives the name t and no qualifier, owner.t.* gives the name t with the
    // qualifier owner.
    if (name && trekin(ectx, name) == D_S_ED) {
        qualifier = ptg_nd(ectx, &pl_diana, name, A_NAME);
        name = ptg_nd(ectx, &pl_diana, name, A_D_CHAR);
    }
    const uint32_t definition = ph2_find_from_item(ctx, qualifier, name, table_expression);
    if (!definition) {
        ph2_error(ctx, 209, 2, 0, 0);
        return;
    }
    // The callback runs on the identifiers of the stored table itself, reached from the definition
    // the FROM item was given when it was resolved.
    each_column(ectx, table_of(ectx, pk_unit_of_node(ectx, definition)), each);
}

lis_cell *select_list(ph2_context *ctx, uint32_t query);

// Whether the FROM item is named by the text: its alias when it has one, else its table name.
bool item_is_named(psi_engine_context *ectx, const query_scope *scope, uint16_t t, const std::string &key)
{
    // An alias replaces the table name instead of adding to it: with "FROM emp e" the text E
    // matches and EMP does not.
    if (scope->aliases[t])
        return strcasecmp(ptg_tx(ectx, &pl_diana, scope->aliases[t], L_SYMREP), key.c_str()) == 0;
    // Without an alias the link and then the owner are peeled off, so scott.emp and emp over a
    // link both answer to EMP. Owners are not compared here.
    uint32_t table_name = scope->names[t];
    if (trekin(ectx, table_name) == Q_LINK)
        table_name = ptg_nd(ectx, &pl_diana, table_name, A_NAME);
    if (table_name && trekin(ectx, table_name) == D_S_ED)
        table_name = ptg_nd(ectx, &pl_diana, table_name, A_D_CHAR);
    return ph2_name_key(ectx, table_name) == key;
}

} // namespace

extern "C" {

void ph2_set_table_mode(ph2_context *ctx, uint32_t link)
{
    // Clause 1 is the general state inside a SQL statement. Calling this with link 0 therefore
    // ends a table lookup and returns to that state in one step.
    ctx->sql_clause = 1;
    ctx->database_link = link;
}

void ph2_table_ref_name(ph2_context *ctx, uint32_t item, uint32_t *qualifier, uint32_t *name)
{
    // Breaks a FROM item into owner and name for comparison. For an aliased item the name handed
    // back is the Q_ALIAS_ node itself, which is why callers that want the table behind it test
    // for that kind and call again with the alias's A_NAME.
    psi_engine_context *ectx = ctx->ectx;
    *qualifier = 0;
    // An aliased item is known by its alias; a name over a link by the name.
    if (item && trekin(ectx, item) == Q_ALIAS_) {
        *name = item;
        return;
    }
    if (item && trekin(ectx, item) == Q_LINK)
        item = ptg_nd(ectx, &pl_diana, item, A_NAME);
    if (item && trekin(ectx, item) == D_S_ED) {
        *qualifier = ptg_nd(ectx, &pl_diana, item, A_NAME);
        item = ptg_nd(ectx, &pl_diana, item, A_D_CHAR);
    }
    *name = item;
}

uint8_t ph2_from_item_matches(ph2_context *ctx, uint32_t qualifier, uint32_t name, uint32_t item_qualifier,
                              uint32_t item_name)
{
    psi_engine_context *ectx = ctx->ectx;
    // The same node on both sides is a match without a look at the text.
    if (name == item_name)
        return 1;
    // A subquery standing in the FROM list without an alias has no name that could be matched.
    if (!item_name || trekin(ectx, item_name) == Q_SUBQUE)
        return 0;
    if (strcasecmp(ph2_text_of(ectx, name), ph2_text_of(ectx, item_name)) != 0)
        return 0;
    // The owner counts just when the prefix gives one: emp matches the item scott.emp, scott.emp
    // matches scott.emp, but scott.emp does not match an item written as plain emp, since that
    // item's owner is not known from its text.
    if (!qualifier)
        return 1;
    if (!item_qualifier)
        return 0;
    return strcasecmp(ph2_text_of(ectx, qualifier), ph2_text_of(ectx, item_qualifier)) == 0;
}

uint32_t ph2_find_from_item(ph2_context *ctx, uint32_t qualifier, uint32_t name, uint32_t table_expression)
{
    // Searches the FROM list in the tree rather than the open scopes, so it also works once the
    // query level has been closed. The first item that matches decides, even if it turns out to
    // hold no definition and 0 is returned.
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t from = ph2_held_nd(ectx, table_expression, AS_FROM);
    for (const lis_cell *c = from ? ptglnd(ectx, &pl_diana, from, AS_LIST) : nullptr; c; c = c->next) {
        uint32_t q = 0, n = 0;
        ph2_table_ref_name(ctx, static_cast<uint32_t>(c->value), &q, &n);
        if (ph2_from_item_matches(ctx, qualifier, name, q, n)) {
            // An alias stands for the table it renames.
            uint32_t table = n;
            if (table && trekin(ectx, table) == Q_ALIAS_)
                ph2_table_ref_name(ctx, ptg_nd(ectx, &pl_diana, table, A_NAME), &q, &table);
            return ph2_held_nd(ectx, table, S_DEFN);
        }
    }
    return 0;
}

uint32_t ph2_from_item_var(ph2_context *ctx, uint32_t item)
{
    // Gives the stored table behind a FROM item, looking through an alias. The item must have been
    // resolved already: no S_DEFN at this point is an internal error and not a mistake in the
    // user's query.
    psi_engine_context *ectx = ctx->ectx;
    uint32_t q = 0, n = 0;
    ph2_table_ref_name(ctx, item, &q, &n);
    if (n && trekin(ectx, n) == Q_ALIAS_)
        ph2_table_ref_name(ctx, ptg_nd(ectx, &pl_diana, n, A_NAME), &q, &n);
    const uint32_t definition = ph2_held_nd(ectx, n, S_DEFN);
    if (!definition)
        pppjmp(ectx, INTERNAL_SQL_NO_DEFINITION, item, 0);
    return definition;
}

uint8_t ph2_names_from_item(ph2_context *ctx, uint32_t name)
{
    // Looks through the current level and then the ones around it. ph2_resolve_column uses the
    // answer to tell a table name used as a value from a name that has nothing to do with the
    // query.
    psi_engine_context *ectx = ctx->ectx;
    const std::string key = ph2_name_key(ectx, name);
    for (const query_scope *scope = static_cast<const query_scope *>(ctx->query_scope); scope; scope = scope->parent)
        for (uint16_t t = 0; t < scope->count; ++t)
            if (item_is_named(ectx, scope, t, key))
                return 1;
    return 0;
}

void ph2_report_table_ref(ph2_context *ctx, uint32_t item)
{
    psi_engine_context *ectx = ctx->ectx;
    uint32_t q = 0, n = 0;
    ph2_table_ref_name(ctx, item, &q, &n);
    if (n && trekin(ectx, n) == Q_ALIAS_)
        ph2_table_ref_name(ctx, ptg_nd(ectx, &pl_diana, n, A_NAME), &q, &n);
    // The message is placed on the name beneath the alias and the link, so its image shows TABLE
    // or OWNER.TABLE and not the whole item. The item itself serves when nothing is found beneath.
    uint32_t name = item && trekin(ectx, item) == Q_ALIAS_ ? ptg_nd(ectx, &pl_diana, item, A_NAME) : item;
    if (name && trekin(ectx, name) == Q_LINK)
        name = ptg_nd(ectx, &pl_diana, name, A_NAME);
    ph2_error_image(ctx, 356, 3, name ? name : item, 0, name ? name : item);
}

uint8_t ph2_resolve_table_ref(ph2_context *ctx, uint32_t item, uint32_t mode)
{
    psi_engine_context *ectx = ctx->ectx;
    (void)mode;
    // The alias node is kept whole, since item_is_named later reads its text; the table is
    // resolved from the name under it.
    const uint32_t alias = item && trekin(ectx, item) == Q_ALIAS_ ? item : 0;
    const uint32_t name = alias ? ptg_nd(ectx, &pl_diana, alias, A_NAME) : item;
    const uint32_t kind = name ? trekin(ectx, name) : 0;
    // Other kinds, a subquery in the FROM list among them, are not stored tables. The answer 0
    // leaves the report to ph2_analyse_from_list.
    if (kind != DI_U_NAM && kind != D_S_ED && kind != Q_LINK)
        return 0;
    pl_library_unit *unit = resolve_table(ctx, name);
    // The level being built takes the item: its table under the alias name, if any.
    auto *scope = static_cast<query_scope *>(ctx->building_scope);
    // Entries are added in the order the items are written, which becomes the order in which a
    // star expands. Where no level is being built the name is just resolved. The count moves with
    // the last of the three writes, so an entry is complete before it is counted.
    if (scope && scope->count < 32) {
        scope->tables[scope->count] = unit;
        scope->aliases[scope->count] = alias;
        scope->names[scope->count++] = name;
    }
    ph2_set_table_mode(ctx, 0);
    return unit != nullptr;
}

void ph2_analyse_from_list(ph2_context *ctx, lis_cell *items, uint32_t mode)
{
    // Items are taken from left to right. A name that is a table reference in form but cannot be
    // found is dealt with inside the resolution; the report here covers items of a kind that the
    // resolution turns down.
    for (const lis_cell *c = items; c; c = c->next)
        if (!ph2_resolve_table_ref(ctx, static_cast<uint32_t>(c->value), mode))
            ph2_report_table_ref(ctx, static_cast<uint32_t>(c->value));
}

void ph2_analyse_table_expr(ph2_context *ctx, uint32_t table_expression)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!table_expression || trekin(ectx, table_expression) != Q_TBL_EX)
        pppjmp(ectx, INTERNAL_SQL_NOT_TABLE_EXPRESSION, table_expression, 0);
    // The FROM tables open a query level of their own, inside the levels that enclose it:
    // it stays open for the select list that reads it.
    open_scope(ctx, table_expression);
    // These two are put back at the end of the function, but the scope opened above is not closed:
    // the caller has to do that once it has read the select list, as ph2_analyse_select does.
    const uint32_t saved_query = ctx->query_table_expression, saved_block = ctx->innermost_block;
    ctx->query_table_expression = table_expression;
    // Records the enclosing block on the table expression before it becomes the innermost block
    // itself. In the other order it would be linked to itself.
    if (ph2_holds(ectx, table_expression, S_BLOCK))
        pip_store_nd(ectx, &pl_diana, table_expression, S_BLOCK, saved_block);
    ctx->innermost_block = table_expression;
    if (ph2_held_nd(ectx, table_expression, A_WHERE))
        ph2_analyse_condition(ctx, table_expression, A_WHERE, 2);
    if (const uint32_t group = ph2_held_nd(ectx, table_expression, AS_GROUP)) {
        // The analysis is given the list cell as well as the node, so it can put another node in
        // its place. The list is stored back into the group afterwards to take in such changes.
        lis_cell *list = ptglnd(ectx, &pl_diana, group, AS_LIST);
        for (lis_cell *c = list; c; c = c->next)
            ph2_analyse_expr(ctx, static_cast<uint32_t>(c->value), group, AS_LIST, 0, nullptr, c);
        pip_store_ls(ectx, &pl_diana, group, AS_LIST, list);
    }
    if (ph2_held_nd(ectx, table_expression, A_HAVING))
        ph2_analyse_condition(ctx, table_expression, A_HAVING, 2);
    // The two conditions of the CONNECT part are independent of one another, so either may be
    // absent. Like WHERE and HAVING they are read with the FROM tables in scope.
    if (const uint32_t connect = ph2_held_nd(ectx, table_expression, A_CONNEC)) {
        if (ph2_held_nd(ectx, connect, A_EXP1))
            ph2_analyse_condition(ctx, connect, A_EXP1, 2);
        if (ph2_held_nd(ectx, connect, A_EXP2))
            ph2_analyse_condition(ctx, connect, A_EXP2, 2);
    }
    ctx->query_table_expression = saved_query;
    ctx->innermost_block = saved_block;
}

lis_cell *ph2_column_names(ph2_context *ctx, uint32_t type, uint32_t position)
{
    psi_engine_context *ectx = ctx->ectx;
    (void)position;
    // A stored table's columns in their order; the row of a record-like type field by field.
    lis_cell *head = nullptr, *tail = nullptr;
    // Flattens declarations into single identifiers: a first declaration with a and b and a second
    // with c give a, b, c. Entries of a kind that holds no AS_ID add nothing, and type 0 gives an
    // empty list.
    for (const lis_cell *c = type ? ph2_reject_array(ctx, type) : nullptr; c; c = c->next) {
        const auto field = static_cast<uint32_t>(c->value);
        const lis_cell *ids = ph2_holds(ectx, field, AS_ID) ? ptglnd(ectx, &pl_diana, field, AS_ID) : nullptr;
        for (; ids; ids = ids->next) {
            lis_cell *n = cell(ectx, static_cast<uint32_t>(ids->value), nullptr);
            (tail ? tail->next : head) = n;
            tail = n;
        }
    }
    return head;
}

void ph2_analyse_select_item(ph2_context *ctx, lis_cell *item, uint32_t items)
{
    // Analyses one select item under clause 13 and restores the clause of the surrounding query
    // afterwards.
    psi_engine_context *ectx = ctx->ectx;
    const uint8_t saved = ctx->sql_clause;
    ctx->sql_clause = 13;
    const auto node = static_cast<uint32_t>(item->value);
    if (trekin(ectx, node) == Q_ALIAS_)
        // An aliased item is its expression under another name.
        ph2_analyse_expr(ctx, ptg_nd(ectx, &pl_diana, node, A_NAME), node, A_NAME, 0, nullptr, nullptr);
    else
        ph2_analyse_expr(ctx, node, items, AS_LIST, 0, nullptr, item);
    ctx->sql_clause = saved;
}

// Analyses one query block and returns its row, with stars expanded. For "SELECT t.*, b + 1" over
// t (a, b) the row has three entries, a, b and the sum, while the list in the tree keeps its two.
// The FROM part comes first because the items need its tables in scope.
lis_cell *ph2_analyse_select(ph2_context *ctx, uint32_t expression)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!expression || trekin(ectx, expression) != Q_EXPR_S)
        pppjmp(ectx, INTERNAL_SQL_NOT_EXPRESSION_LIST, expression, 0);
    const uint32_t table_expression = ph2_held_nd(ectx, expression, A_EXP);
    ph2_analyse_table_expr(ctx, table_expression);
    auto *scope = static_cast<query_scope *>(ctx->query_scope);
    // ph2_analyse_table_expr has restored the enclosing query's table expression on its way out,
    // so this query's own must be set again while the items are analysed.
    const uint32_t saved_query = ctx->query_table_expression;
    ctx->query_table_expression = table_expression;
    uint32_t items = ph2_held_nd(ectx, expression, AS_EXP);
    lis_cell *list = items ? ptglnd(ectx, &pl_diana, items, AS_LIST) : nullptr;
    // A parenthesised select list stands for its elements.
    if (list && trekin(ectx, static_cast<uint32_t>(list->value)) == D_AGGREG) {
        // The query is accepted with this message, and the loop below then runs over the elements
        // inside the parentheses.
        ph2_error(ctx, 486, 2, expression, 0);
        items = static_cast<uint32_t>(list->value);
        list = ptglnd(ectx, &pl_diana, items, AS_LIST);
    }
    lis_cell *result = nullptr, *tail = nullptr;
    for (lis_cell *c = list; c; c = c->next) {
        const auto item = static_cast<uint32_t>(c->value);
        lis_cell *expanded = nullptr;
        if (trekin(ectx, item) == D_ALL) {
            // A star stands for the columns of every FROM table in order.
            expanded = star_columns(ctx, scope);
        } else if (qualified_star(ectx, item)) {
            lis_cell *last = nullptr;
            // The cells are made in a list of their own, with a tail of its own, and joined to the
            // row by the common loop below.
            qualified_star_columns(ctx, item, table_expression, [&](uint32_t id) {
                lis_cell *n = cell(ectx, id, nullptr);
                (last ? last->next : expanded) = n;
                last = n;
            });
        } else {
            ph2_analyse_select_item(ctx, c, items);
            // The value is read from the cell again, not taken from item, because the analysis may
            // have put another node there.
            expanded = cell(ectx, static_cast<uint32_t>(c->value), nullptr);
        }
        // The expansion is copied on to the end of the row, so the row shares no cells with the
        // select list stored in the tree.
        for (lis_cell *e = expanded; e; e = e->next) {
            lis_cell *n = cell(ectx, static_cast<uint32_t>(e->value), nullptr);
            (tail ? tail->next : result) = n;
            tail = n;
        }
    }
    if (items)
        pip_store_ls(ectx, &pl_diana, items, AS_LIST, list);
    // The level may close only now, since the star expansion and the names in the select items
    // have been reading it.
    close_scope(ctx, scope);
    ctx->query_table_expression = saved_query;
    return result;
}

// Builds the same kind of row as ph2_analyse_select from a query that has been analysed before: no
// item is analysed again and no scope is opened. A set operation is represented by its first
// operand, matching ph2_analyse_set_op, which returns the left row.
lis_cell *ph2_select_list(ph2_context *ctx, uint32_t query)
{
    psi_engine_context *ectx = ctx->ectx;
    while (query && (trekin(ectx, query) == Q_SUBQUE || trekin(ectx, query) == Q_SELECT ||
                     trekin(ectx, query) == Q_BINARY))
        query = ptg_nd(ectx, &pl_diana, query, trekin(ectx, query) == Q_BINARY ? A_EXP1 : A_EXP);
    if (!query || trekin(ectx, query) != Q_EXPR_S)
        pppjmp(ectx, INTERNAL_SQL_QUERY_NOT_EXPRESSION_LIST, query, 0);
    const uint32_t table_expression = ph2_held_nd(ectx, query, A_EXP);
    const uint32_t items = ph2_held_nd(ectx, query, AS_EXP);
    lis_cell *list = items ? ptglnd(ectx, &pl_diana, items, AS_LIST) : nullptr;
    // The parenthesised list is unwrapped again, this time without message 486, which belongs to
    // the analysis itself.
    if (list && trekin(ectx, static_cast<uint32_t>(list->value)) == D_AGGREG)
        list = ptglnd(ectx, &pl_diana, static_cast<uint32_t>(list->value), AS_LIST);
    lis_cell *result = nullptr, *tail = nullptr;
    const auto append = [&](uint32_t value) {
        lis_cell *n = cell(ectx, value, nullptr);
        (tail ? tail->next : result) = n;
        tail = n;
    };
    for (const lis_cell *c = list; c; c = c->next) {
        if (qualified_star(ectx, static_cast<uint32_t>(c->value))) {
            qualified_star_columns(ctx, static_cast<uint32_t>(c->value), table_expression, append);
            continue;
        }
        if (trekin(ectx, static_cast<uint32_t>(c->value)) != D_ALL) {
            append(static_cast<uint32_t>(c->value));
            continue;
        }
        // The FROM items resolved already: each one's table columns in order.
        const uint32_t from = ph2_held_nd(ectx, table_expression, AS_FROM);
        for (const lis_cell *f = from ? ptglnd(ectx, &pl_diana, from, AS_LIST) : nullptr; f; f = f->next) {
            // The query's scope is closed by now, so the tables are reached through the
            // definitions left on the FROM items.
            const uint32_t definition = ph2_from_item_var(ctx, static_cast<uint32_t>(f->value));
            each_column(ectx, table_of(ectx, pk_unit_of_node(ectx, definition)), append);
        }
    }
    return result;
}

} // extern "C"

namespace {

// Goes down through the wrappers to the part that yields a row: a subquery or select to its inner
// query, a query block to ph2_analyse_select, a set operation to ph2_analyse_set_op, which comes
// back here for its two sides. Other kinds, and 0, give null, an empty row.
lis_cell *select_list(ph2_context *ctx, uint32_t query)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = query ? trekin(ectx, query) : 0;
    if (kind == Q_SUBQUE || kind == Q_SELECT)
        return select_list(ctx, ph2_held_nd(ectx, query, A_EXP));
    if (kind == Q_EXPR_S)
        return ph2_analyse_select(ctx, query);
    if (kind == Q_BINARY)
        return ph2_analyse_set_op(ctx, query);
    return nullptr;
}

uint32_t count_of(const lis_cell *list)
{
    uint32_t n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}

// The INTO targets against the row: a single record takes the row's fields; otherwise one
// target for each item, each reachable from its item.
} // namespace

namespace {

void check_into_list(ph2_context *ctx, lis_cell *row, lis_cell *targets, int resolved, uint32_t statement);

} // namespace

extern "C" void ph2_check_into(ph2_context *ctx, lis_cell *row, uint32_t into, int resolved, uint32_t statement)
{
    psi_engine_context *ectx = ctx->ectx;
    lis_cell *targets = into ? ptglnd(ectx, &pl_diana, into, AS_LIST) : nullptr;
    // An INTO without targets is expected to end the statement here; the lines below read the
    // first target without testing it.
    if (!targets)
        ph2_error(ctx, 428, 3, statement, 0);
    // A single record takes the row field by field.
    if (!targets->next && !resolved) {
        // The single target is analysed first because its type decides how to go on. If it is a
        // record r with fields x and y, the row is matched against x and y as though both had been
        // written after INTO.
        const uint8_t saved = ctx->in_into_list;
        ctx->in_into_list = 1;
        ph2_analyse_into_target(ctx, static_cast<uint32_t>(targets->value), nullptr);
        ctx->in_into_list = saved;
        if (lis_cell *fields = ph2_into_record_fields(ctx, static_cast<uint32_t>(targets->value))) {
            // The fields go in as resolved, since they are declared identifiers and not names
            // waiting to be looked up.
            check_into_list(ctx, row, fields, 1, statement);
            return;
        }
        // The target is no record, but it has been analysed; marking it as resolved keeps
        // check_into_list from doing so a second time.
        resolved = 1;
    }
    check_into_list(ctx, row, targets, resolved, statement);
}

namespace {

void check_into_list(ph2_context *ctx, lis_cell *row, lis_cell *targets, int resolved, uint32_t statement)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint8_t saved = ctx->in_into_list;
    ctx->in_into_list = 1;
    // Unresolved targets are analysed in a pass of their own, so that they have types by the time
    // the pairing loop compares them with the row. The flag marks them as targets and not values,
    // and is put back to what it was before.
    for (lis_cell *t = targets; t && !resolved; t = t->next)
        ph2_analyse_into_target(ctx, static_cast<uint32_t>(t->value), nullptr);
    ctx->in_into_list = saved;
    const uint32_t count = count_of(targets);
    lis_cell *r = row;
    for (lis_cell *t = targets; t; t = t->next) {
        const auto target = static_cast<uint32_t>(t->value);
        // A record's field stands for itself: its type is its own.
        const uint32_t kind = trekin(ectx, target);
        const uint32_t type = kind == DI_COMP_ || kind == DI_VAR ? ph2_held_nd(ectx, target, S_OBJ_TY)
                                                                 : ph2_name_type(ctx, target);
        // The type is traced to its ancestor, so that a subtype of a record is recognised as a
        // record as well. Tables and views count as records here because a row type is given by
        // the table itself.
        const uint32_t root = type ? phd_predef_ancestor(ectx, type) : 0;
        const uint32_t root_kind = root ? trekin(ectx, root) : 0;
        const bool record = root_kind == D_RECORD || root_kind == Q_TABLE || root_kind == Q_VIEW;
        // A record takes a whole row, so it cannot share the INTO list with other targets.
        if (record && count > 1)
            ph2_error_image(ctx, 385, 3, target, 0, target);
        if (record)
            return;
        // More targets than items: for "SELECT a INTO x, y" the row runs out at y. The opposite
        // case, items left over, is caught after the loop with the same message.
        if (!r) {
            ph2_error(ctx, 393, 3, statement, 0);
            return;
        }
        const uint32_t source = item_type(ctx, static_cast<uint32_t>(r->value));
        // Where either type is unknown the pair is passed without a check, so that one failure to
        // type an item does not bring a second message about the conversion.
        if (source && type && !ph2_types_compatible(ctx, target, source, type))
            ph2_error_image(ctx, 385, 3, target, 0, target);
        r = r->next;
    }
    if (r)
        ph2_error(ctx, 393, 3, statement, 0);
}

} // namespace

namespace {

// The privileges an INSERT (64) or UPDATE (1024) needs on the columns it writes: bit k of the
// bitmap for the table's k-th column.
void record_column_access(ph2_context *ctx, pl_library_unit *unit, const lis_cell *columns, uint16_t access,
                          uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    // 32 bytes hold 256 bits. Because k is raised before use, columns count from 1: the first sets
    // bit 1 of byte 0, the eighth bit 0 of byte 1, and bit 0 of byte 0 stays clear. The test k <
    // 256 keeps the write inside the array.
    uint8_t bitmap[32] = {};
    uint32_t k = 0;
    each_column(ectx, table_of(ectx, unit), [&](uint32_t id) {
        ++k;
        // Columns are compared by node and not by name, so the list must hold the table's own
        // identifiers, as column_named and each_column give them.
        for (const lis_cell *c = columns; c; c = c->next)
            if (c->value == id && k < 256)
                bitmap[k / 8] = static_cast<uint8_t>(bitmap[k / 8] | 1u << (k % 8));
    });
    ph2_check_unit_access(ctx, unit, bitmap, access, stmt);
}

pl_library_unit *target_table(ph2_context *ctx, uint32_t name, uint32_t mode = 0);

// The external type code the host describes a bind by; 0 when it describes none.
uint32_t bind_code(ph2_context *ctx, uint32_t bind)
{
    psi_engine_context *ectx = ctx->ectx;
    // Accepts either the bind's declaration or a use of it, whose S_DEFN leads to the declaration.
    const uint32_t declaration = trekin(ectx, bind) == QI_BIND_ ? bind : ph2_held_nd(ectx, bind, S_DEFN);
    psi_host_callback describe =
        ectx->process && ectx->process->callbacks ? ectx->process->callbacks[PH2_BIND_DECLARE_SLOT] : nullptr;
    if (!describe || !declaration || trekin(ectx, declaration) != QI_BIND_)
        return 0;
    uint32_t type = 0, length = 0, word = 0;
    int32_t precision = 0, scale = 0;
    uint8_t flags = 0;
    // The host is told which bind is meant by the declaration's S_VALUE. It fills in a full
    // description, and though just the type is used here, the other places must be given for it to
    // write to.
    describe(ectx, ectx->host_handle, static_cast<uint32_t>(ptg_u2(ectx, &pl_diana, declaration, S_VALUE)), &type,
             &length, &flags, &word, &precision, &scale);
    return type;
}

// In flagging mode: a value for an integer column that is not an integer (1451), and a value
// that is not static, a column or procedural value bound as it stands (1709).
void note_insert_value(ph2_context *ctx, uint32_t column, uint32_t value)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!ph2_flagging(ectx) || !value)
        return;
    const uint32_t kind = trekin(ectx, value);
    // A bind has no type of its own in the tree, so it is judged by what the host says of it;
    // other values are judged by their type in the tree.
    if (ph2_is_integer_typed(ctx, column)) {
        if (kind == Q_BIND || kind == QI_BIND_) {
            if (bind_code(ctx, value) == 4)
                pcm_note_at_node(ectx, 1451, value, nullptr);
        } else if (!ph2_is_integer_typed(ctx, value)) {
            pcm_note_at_node(ectx, 1451, value, nullptr);
        }
    }
    // For a D_PARM_C value the notes go to its first actual, not to the node around it, and that
    // actual is also what is tested for being static.
    if (kind == D_PARM_C) {
        const lis_cell *actuals = ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, value, AS_P_ASS), AS_LIST);
        const uint32_t converted = actuals ? static_cast<uint32_t>(actuals->value) : 0;
        pcm_note_at_node(ectx, 1451, converted, nullptr);
        if (converted && !ph2_is_static_expr(ctx, converted))
            pcm_note_at_node(ectx, 1709, converted, nullptr);
    } else if (!ph2_is_static_expr(ctx, value)) {
        pcm_note_at_node(ectx, 1709, value, nullptr);
    }
}

pl_library_unit *target_table(ph2_context *ctx, uint32_t name, uint32_t mode)
{
    (void)mode;
    // The target is the statement's one FROM item.
    query_scope *scope = open_scope(ctx, 0);
    pl_library_unit *unit = resolve_table(ctx, name);
    scope->tables[0] = unit;
    scope->names[0] = name;
    scope->count = 1;
    return unit;
}

void insert_stmt(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    // Leaves the target's scope open, so the names in the column list are looked up in the target
    // table.
    pl_library_unit *unit = ph2_analyse_dml_target(ctx, ptg_nd(ectx, &pl_diana, stmt, A_NAME), 0);
    query_scope *scope = static_cast<query_scope *>(ctx->query_scope);
    // The columns named, or every column of the table in order.
    lis_cell *columns = nullptr, *tail = nullptr;
    const uint32_t named = ph2_held_nd(ectx, stmt, AS_NAME);
    if (named) {
        // A qualified column does not stop the loop at once: the remaining names are still looked
        // up, so a name that is no column gets its ordinary error 390 before the internal error
        // after the loop is raised.
        uint32_t qualified = 0;  // the first column named through its table, t.a
        for (lis_cell *c = ptglnd(ectx, &pl_diana, named, AS_LIST); c; c = c->next) {
            const auto name = static_cast<uint32_t>(c->value);
            if (trekin(ectx, name) != DI_U_NAM) {
                // A column of the target all the same; the column privileges take plain names.
                if (!ph2_column_of_query(ctx, name))
                    ph2_error_image(ctx, 390, 3, name, 0, name);
                qualified = qualified ? qualified : name;
                continue;
            }
            const uint32_t column = column_named(ctx, unit, name);
            if (!column)
                ph2_error_image(ctx, 390, 3, name, 0, name);
            // The link from name to column is stored during the loop because the duplicate check
            // after it compares what the names denote.
            pip_store_nd(ectx, &pl_diana, name, S_DEFN, column);
            lis_cell *n = cell(ectx, column, nullptr);
            (tail ? tail->next : columns) = n;
            tail = n;
        }
        if (qualified)
            pppjmp(ectx, INTERNAL_SQL_COLUMN_NOT_PLAIN, qualified, 0);
        ph2_check_dup_columns(ctx, ptglnd(ectx, &pl_diana, named, AS_LIST));
    } else {
        // Without a column list the values pair with the table's columns in declaration order.
        each_column(ectx, table_of(ectx, unit), [&](uint32_t id) {
            lis_cell *n = cell(ectx, id, nullptr);
            (tail ? tail->next : columns) = n;
            tail = n;
        });
    }
    (void)unit;
    ph2_record_column_access(ctx, stmt, columns, 1);
    // The values are seen outside the target's scope.
    ctx->query_scope = scope->parent;
    ctx->query_table_expression = 0;
    const uint32_t values = ph2_held_nd(ectx, stmt, AS_EXP);
    const uint32_t query = ph2_held_nd(ectx, stmt, A_EXP);
    if (values) {
        lis_cell *list = ptglnd(ectx, &pl_diana, values, AS_LIST);
        lis_cell *column = columns;
        // Pairs values with columns until the shorter list ends; the difference in length is
        // reported after the loop. With columns a, b and values 1, 2, 3, the first two are
        // analysed and then 395 is given.
        for (lis_cell *v = list; v && column; v = v->next, column = column->next) {
            const uint32_t type = column_type(ctx, static_cast<uint32_t>(column->value));
            // The column's type is passed as the expected type, in a list of one, so the value can
            // be converted to it. An unknown type is passed as no expectation at all.
            lis_cell *expected = type ? cell(ectx, type, nullptr) : nullptr;
            ph2_analyse_expr(ctx, static_cast<uint32_t>(v->value), values, AS_LIST, type != 0, expected, v);
            note_insert_value(ctx, static_cast<uint32_t>(column->value), static_cast<uint32_t>(v->value));
        }
        pip_store_ls(ectx, &pl_diana, values, AS_LIST, list);
        if (count_of(list) != count_of(columns))
            ph2_error(ctx, 395, 3, stmt, 0);
    } else if (query) {
        // The row comes back with its stars expanded, so the count below compares columns with
        // columns: "SELECT *" from a table of three columns counts as 3.
        lis_cell *row = select_list(ctx, query);
        ph2_walk_expr_tree(ctx, ptg_nd(ectx, &pl_diana, stmt, A_NAME), query);
        if (count_of(row) != count_of(columns))
            ph2_error(ctx, 396, 3, stmt, 0);
        lis_cell *column = columns;
        for (lis_cell *r = row; r && column; r = r->next, column = column->next) {
            const uint32_t source = item_type(ctx, static_cast<uint32_t>(r->value));
            const uint32_t target = column_type(ctx, static_cast<uint32_t>(column->value));
            if (source && target && !ph2_types_compatible(ctx, static_cast<uint32_t>(r->value), source, target))
                ph2_error_image(ctx, 385, 3, static_cast<uint32_t>(r->value), 0, static_cast<uint32_t>(r->value));
        }
    }
}

} // namespace

extern "C" void ph2_analyse_update_set(ph2_context *ctx, uint32_t sql)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t stmt = ptg_nd(ectx, &pl_diana, sql, A_STM);
    // Opens the target's level, which stays open for the SET clauses and the WHERE part and is
    // left at the end.
    pl_library_unit *unit = ph2_analyse_dml_target(ctx, ptg_nd(ectx, &pl_diana, stmt, A_NAME), 0);
    query_scope *scope = static_cast<query_scope *>(ctx->query_scope);
    const uint32_t clauses = ph2_held_nd(ectx, stmt, AS_SET_C);
    // Columns set so far, over the whole SET list and not just one clause, so "SET a = 1, a = 2"
    // is noticed. New ones are put in front; the reversed order does no harm, since the privilege
    // bitmap is filled by looking for members.
    lis_cell *seen = nullptr;
    for (lis_cell *c = clauses ? ptglnd(ectx, &pl_diana, clauses, AS_LIST) : nullptr; c; c = c->next) {
        const auto clause = static_cast<uint32_t>(c->value);
        if (trekin(ectx, clause) != Q_SET_CL)
            pppjmp(ectx, INTERNAL_SQL_NOT_SET_CLAUSE, clause, 0);
        const uint32_t name = ptg_nd(ectx, &pl_diana, clause, A_NAME);
        // (a, b) = (subquery) sets each column of the list.
        std::vector<uint32_t> names;
        if (trekin(ectx, name) == D_AGGREG)
            for (const lis_cell *n = ptglnd(ectx, &pl_diana, name, AS_LIST); n; n = n->next)
                names.push_back(static_cast<uint32_t>(n->value));
        else
            names.push_back(name);
        // Declared outside the loop because the value below needs the column's type; for a clause
        // that sets one column, this is that column.
        uint32_t column = 0;
        for (const uint32_t named : names) {
            column = column_named(ctx, unit, named);
            if (!column)
                ph2_error(ctx, 417, 3, stmt, 0);
            pip_store_nd(ectx, &pl_diana, named, S_DEFN, column);
            for (lis_cell *e = seen; e; e = e->next)
                if (e->value == column)
                    ph2_error_image(ctx, 408, 2, named, 0, named);
            seen = cell(ectx, column, seen);
        }
        const uint32_t value = ptg_nd(ectx, &pl_diana, clause, A_EXP);
        // A subquery is matched against the whole target, list or single name, so the column count
        // and the types are checked there instead of here.
        if (value && trekin(ectx, value) == Q_SUBQUE) {
            ph2_check_subquery_assign(ctx, name, value);
            continue;
        }
        const uint32_t type = column_type(ctx, column);
        lis_cell *expected = type ? cell(ectx, type, nullptr) : nullptr;
        ph2_analyse_expr(ctx, value, clause, A_EXP, type != 0, expected, nullptr);
    }
    // Recorded once for the whole SET list, after the loop has collected the columns.
    ph2_record_column_access(ctx, sql, seen, 0);
    ph2_analyse_dml_where(ctx, stmt);
    ctx->query_scope = scope->parent;
}

namespace {

void delete_stmt(ph2_context *ctx, uint32_t stmt)
{
    // The target is the one table in scope while the WHERE part is analysed. A DELETE writes no
    // single columns, so no column list is recorded for it here.
    psi_engine_context *ectx = ctx->ectx;
    ph2_analyse_dml_target(ctx, ptg_nd(ectx, &pl_diana, stmt, A_NAME), 8);
    query_scope *scope = static_cast<query_scope *>(ctx->query_scope);
    ph2_analyse_dml_where(ctx, stmt);
    ctx->query_scope = scope->parent;
}

} // namespace

namespace {

// One SQL statement under a frame of its own: an error abandons it alone, "SQL Statement
// ignored" at its place; 1 then, else 0.
template <class Body>
int sql_guarded(ph2_context *ctx, uint32_t stmt, Body body)
{
    psi_engine_context *ectx = ctx->ectx;
    // Saved before the body runs, because an error leaves the body at the point where it is raised
    // and passes over the places that would have restored these values.
    const uint32_t saved_block = ctx->innermost_block;
    void *saved_scope = ctx->query_scope;
    const int code = kge_protected(ectx->kctx, body, [](int) {});
    if (code == 0)
        return 0;
    ctx->status = -101;
    ectx->compile_failed = 1;
    // 6540 is what abandon raises after marking the failure itself. It and 6544 skip this call,
    // which other codes go through before the error state is cleared.
    if (code != 6540 && code != 6544)
        kgerse(ectx->kctx);
    kgeres(ectx->kctx);
    ectx->pending_error = 0;
    // Placed at the start of the statement, after whatever message named the actual error, so the
    // user sees that the statement as a whole was dropped.
    pcm_emit_message(ectx, 0, 3, phdgln(ectx, stmt), phdgco(ectx, stmt), 0, "SQL Statement ignored", nullptr, nullptr,
                     nullptr);
    // Puts back what the normal path would have restored, so that the next statement starts
    // outside SQL, with no query open and in the block where this one began.
    ctx->sql_clause = 0;
    ctx->collecting_candidates = 0;
    ctx->query_table_expression = 0;
    ctx->query_scope = saved_scope;
    ctx->innermost_block = saved_block;
    return 1;
}

} // namespace

extern "C" {

// Runs the query with the clause set to 1 and then restores it. A nonzero clause is what tells
// ph2_analyse_subquery that it is inside SQL.
lis_cell *ph2_analyse_query(ph2_context *ctx, uint32_t query)
{
    const uint8_t saved = ctx->sql_clause;
    ctx->sql_clause = 1;
    lis_cell *row = select_list(ctx, query);
    ctx->sql_clause = saved;
    return row;
}

lis_cell *ph2_analyse_subquery(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!node || trekin(ectx, node) != Q_SUBQUE)
        pppjmp(ectx, INTERNAL_SQL_NOT_SUBQUERY, node, 0);
    // Clause 0 means that no SQL statement is being analysed, and a subquery cannot stand in a
    // procedural expression.
    if (!ctx->sql_clause)
        ph2_error(ctx, 405, 3, node, 0);
    // Its FROM tables open a query level inside the enclosing one: a column found in neither
    // of its own tables is looked for in the enclosing query's.
    return ph2_analyse_query(ctx, ptg_nd(ectx, &pl_diana, node, A_EXP));
}

lis_cell *ph2_analyse_set_op(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    // The sides are analysed one after the other and each closes its own level, so neither sees
    // the other's tables.
    lis_cell *left = select_list(ctx, ph2_held_nd(ectx, node, A_EXP1));
    lis_cell *right = select_list(ctx, ph2_held_nd(ectx, node, A_EXP2));
    lis_cell *l = left, *r = right;
    for (; l && r; l = l->next, r = r->next) {
        const uint32_t a = item_type(ctx, static_cast<uint32_t>(l->value)),
                       b = item_type(ctx, static_cast<uint32_t>(r->value));
        // One direction of compatibility is enough, since in a set operation neither side is the
        // target of the other. A pair with an unknown type is passed.
        if (a && b && !ph2_type_compatible(ectx, b, a) && !ph2_type_compatible(ectx, a, b))
            ph2_error(ctx, 399, 3, static_cast<uint32_t>(r->value), 0);
    }
    // One side is longer. The message goes to its first item without a partner: for (a, b) against
    // (c) that is b.
    if (l || r)
        ph2_error(ctx, 398, 3, static_cast<uint32_t>((l ? l : r)->value), 0);
    // The left side stands for the whole operation, so a row type built from it takes its field
    // names and types from the left query.
    return left;
}

uint32_t ph2_row_table(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = name ? trekin(ectx, name) : 0;
    if (kind != DI_U_NAM && kind != D_S_ED && kind != Q_LINK)
        return 0;
    // Outside SQL (a %ROWTYPE) the clause and link stay as they were.
    const uint8_t saved_clause = ctx->sql_clause;
    // resolve_table leaves the clause at 1 and the link at 0. Without saving both, a %ROWTYPE in a
    // declaration would leave the analysis in the state of being inside SQL.
    const uint32_t saved_link = ctx->database_link;
    const uint32_t table = table_of(ectx, resolve_table(ctx, name));
    ctx->sql_clause = saved_clause;
    ctx->database_link = saved_link;
    return table;
}

uint32_t ph2_build_row_type(ph2_context *ctx, lis_cell *row, uint32_t owner)
{
    psi_engine_context *ectx = ctx->ectx;
    // The row is a record of the owner's unit: a field per item in select-list order, named
    // by the item, typed by what the item holds. Its fields are selected as a record's are.
    const auto slot = static_cast<uint16_t>(owner >> 16);
    const uint32_t record = pid_alloc_node(ectx, &pl_diana, D_RECORD, slot);
    place_at(ectx, record, owner);
    auto *store = static_cast<lis_cell_store *>(ectx->list_cells);
    lis_cell *fields = nullptr, **tail = &fields;
    for (const lis_cell *c = row; c; c = c->next) {
        uint32_t item = static_cast<uint32_t>(c->value);
        // The name is taken before the alias is removed, since the alias is what gives it; type
        // and position come from the expression underneath.
        const char *name = item_name(ectx, item);
        if (trekin(ectx, item) == Q_ALIAS_)
            item = ptg_nd(ectx, &pl_diana, item, A_NAME);
        // A field is three nodes deep: declaration, identifier list, identifier. This is the shape
        // of a declared record, which ph2_first_identifier and ph2_column_names walk, so code that
        // reads records needs no special case for query rows.
        const uint32_t decl = pid_alloc_node(ectx, &pl_diana, D_VAR, slot);
        const uint32_t ids = pid_alloc_node(ectx, &pl_diana, DS_ID, slot);
        const uint32_t field = pid_alloc_node(ectx, &pl_diana, DI_COMP_, slot);
        for (uint32_t n : {decl, ids, field})
            place_at(ectx, n, item ? item : owner);
        if (name && *name)
            pip_store_tx(ectx, &pl_diana, field, L_SYMREP, name);
        if (const uint32_t type = item ? item_type(ctx, item) : 0)
            pip_store_nd(ectx, &pl_diana, field, S_OBJ_TY, type);
        // Links run both ways: the A_UP links lead from field to identifier list, declaration and
        // record, and the list attributes lead back down.
        pip_store_nd(ectx, &pl_diana, field, A_UP, ids);
        pip_store_ls(ectx, &pl_diana, ids, AS_LIST, lis_new_value_cell(ectx, store, field, nullptr));
        pip_store_nd(ectx, &pl_diana, ids, A_UP, decl);
        pip_store_nd(ectx, &pl_diana, decl, AS_ID, ids);
        pip_store_nd(ectx, &pl_diana, decl, A_UP, record);
        *tail = lis_new_value_cell(ectx, store, decl, nullptr);
        tail = &(*tail)->next;
    }
    pip_store_ls(ectx, &pl_diana, record, AS_LIST, fields);
    pip_store_nd(ectx, &pl_diana, record, A_UP, owner);
    return record;
}

uint32_t ph2_query_row_type(ph2_context *ctx, uint32_t query, lis_cell *row)
{
    psi_engine_context *ectx = ctx->ectx;
    // The row type is built once and kept on the query. Later calls get the same record node, so
    // two uses of one query agree on the type. A kind that cannot hold the attribute gets a new
    // record with each call.
    if (const uint32_t known = ph2_held_nd(ectx, query, S_OBJ_TY))
        return known;
    const uint32_t type = ph2_build_row_type(ctx, row, query);
    if (ph2_holds(ectx, query, S_OBJ_TY))
        pip_store_nd(ectx, &pl_diana, query, S_OBJ_TY, type);
    return type;
}

uint32_t ph2_lookup_column(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    // An inner level hides the outer ones: once a column is found at one level, the levels around
    // it are not searched.
    for (const query_scope *scope = static_cast<const query_scope *>(ctx->query_scope); scope; scope = scope->parent) {
        uint32_t found = 0;
        for (uint16_t t = 0; t < scope->count; ++t) {
            const uint32_t column = column_named(ctx, scope->tables[t], name);
            // Two FROM items of the same level with such a column make the plain name ambiguous.
            // ROWLABEL is exempt and takes the first item's column.
            if (column && found && strcasecmp(ph2_text_of(ectx, name), "ROWLABEL") != 0)
                ph2_error_image(ctx, 358, 3, name, 0, name);
            if (column && !found)
                found = column;
        }
        if (found)
            return found;
    }
    return 0;
}

uint32_t ph2_lookup_qualified_column(ph2_context *ctx, uint32_t prefix, uint32_t selector)
{
    psi_engine_context *ectx = ctx->ectx;
    const std::string key = ph2_name_key(ectx, prefix);
    for (const query_scope *scope = static_cast<const query_scope *>(ctx->query_scope); scope; scope = scope->parent)
        for (uint16_t t = 0; t < scope->count; ++t) {
            // The first item that answers to the prefix settles the matter. If it has no such
            // column, 414 is reported and outer levels are not tried. A return of 0 without a
            // message therefore means that the prefix names no FROM item, and the caller may look
            // for another meaning.
            if (!item_is_named(ectx, scope, t, key))
                continue;
            const uint32_t column = column_named(ctx, scope->tables[t], selector);
            if (!column)
                ph2_error_image2(ctx, 414, 3, selector, 0, selector, tre_image_text(ectx, prefix), "");
            return column;
        }
    return 0;
}

void ph2_analyse_sql_stmt(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t inner = ph2_held_nd(ectx, stmt, A_STM);
    const uint32_t saved_block = ctx->innermost_block;
    ctx->sql_clause = 1;
    switch (inner ? trekin(ectx, inner) : 0) {
    case Q_SELECT: {
        lis_cell *row = select_list(ctx, inner);
        // Taken at once, because a later step that closes a level would overwrite it. The ORDER BY
        // needs it to see the tables of this query after its level has been closed.
        void *from = ctx->closed_scope;
        ph2_analyse_select_into(ctx, inner, row);
        ph2_query_row_type(ctx, inner, row);
        ph2_analyse_order_by_in(ctx, inner, from);
        break;
    }
    case Q_INSERT:
        insert_stmt(ctx, inner);
        break;
    case Q_UPDATE:
        // The UPDATE is given the outer SQL statement and takes the inner one from it, where
        // INSERT and DELETE are given the inner one directly.
        ph2_analyse_update_set(ctx, stmt);
        break;
    case Q_DELETE:
        delete_stmt(ctx, inner);
        break;
    default:
        break;
    }
    // Reached when the statement was analysed to its end. After an error sql_guarded does the
    // matching clean-up.
    ctx->sql_clause = 0;
    ctx->query_table_expression = 0;
    ctx->innermost_block = saved_block;
}

void ph2_analyse_select_into(ph2_context *ctx, uint32_t select, lis_cell *row)
{
    psi_engine_context *ectx = ctx->ectx;
    if (ph2_held_nd(ectx, select, AS_INTO_))
        ph2_check_into(ctx, row, ptg_nd(ectx, &pl_diana, select, AS_INTO_), 0, ptg_nd(ectx, &pl_diana, select, A_UP));
}

void ph2_check_dup_columns(ph2_context *ctx, lis_cell *columns)
{
    // Compares each name with the ones after it, so the message falls on the later of two equal
    // columns. Names that denote nothing are skipped; otherwise two unknown names would count as
    // the same.
    for (const lis_cell *a = columns; a; a = a->next)
        for (const lis_cell *b = a->next; b; b = b->next) {
            const auto later = static_cast<uint32_t>(b->value);
            const uint32_t entity = ph2_name_attr_of(ctx, later);
            if (entity && entity == ph2_name_attr_of(ctx, static_cast<uint32_t>(a->value)))
                ph2_error_image(ctx, 408, 2, later, 0, later);
        }
}

int ph2_analyse_sql_guarded(ph2_context *ctx, uint32_t stmt)
{
    // Returns 1 when the statement was dropped, in which case the context is ready for the next
    // statement.
    return sql_guarded(ctx, stmt, [&] { ph2_analyse_sql_stmt(ctx, stmt); });
}

uint32_t ph2_analyse_loop_query(ph2_context *ctx, uint32_t query)
{
    uint32_t type = 0;
    // The guard covers building the row type as well. No INTO or ORDER BY is looked at here, just
    // the row the loop runs over. The result is forced to 0 after an error.
    const int failed = sql_guarded(ctx, query, [&] {
        ctx->sql_clause = 1;
        lis_cell *row = select_list(ctx, query);
        ctx->sql_clause = 0;
        type = ph2_query_row_type(ctx, query, row);
    });
    return failed ? 0 : type;
}

} // extern "C"

extern "C" {

// The WHERE part of an UPDATE or DELETE, its target the innermost FROM item: CURRENT OF a
// cursor, or a condition.
void ph2_analyse_dml_where(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t where = ph2_held_nd(ectx, stmt, A_EXP_VO);
    const uint32_t target = ptg_nd(ectx, &pl_diana, stmt, A_NAME);
    // No WHERE part means the statement applies to the whole table, and there is nothing to check.
    if (!where)
        return;
    if (trekin(ectx, where) == Q_CURREN) {
        const uint32_t cursor = ptg_nd(ectx, &pl_diana, where, A_NAME);
        // The cursor is checked before it is noted against the target, so a name that is no
        // cursor, or one that does not lock its rows, ends the statement first.
        ph2_check_current_of(ctx, cursor);
        ph2_note_current_of(ctx, target, cursor);
        return;
    }
    ph2_analyse_condition(ctx, stmt, A_EXP_VO, 2);
    // The condition is read from the statement again, because its analysis may have put another
    // node there.
    ph2_walk_expr_tree(ctx, target, ph2_held_nd(ectx, stmt, A_EXP_VO));
}

uint32_t ph2_cursor_select(ph2_context *ctx, uint32_t cursor)
{
    psi_engine_context *ectx = ctx->ectx;
    // Follows the way a cursor with a body is stored: identifier, its Q_C_BODY declaration, that
    // body's block, the block's first statement, and the SELECT in it. A step that does not fit is
    // an internal error, so callers first make sure that the cursor has a body.
    const uint32_t decl = ph2_held_nd(ectx, cursor, A_UP);
    const uint32_t block = decl && trekin(ectx, decl) == Q_C_BODY ? ph2_held_nd(ectx, decl, A_BLOCK_) : 0;
    const uint32_t statements = block ? ph2_held_nd(ectx, block, AS_STM) : 0;
    const uint32_t first =
        statements ? static_cast<uint32_t>(lis_first_value(ectx, ptglnd(ectx, &pl_diana, statements, AS_LIST))) : 0;
    if (!first || trekin(ectx, first) != Q_SQL_ST)
        pppjmp(ectx, INTERNAL_SQL_CURSOR_NOT_STATEMENT, cursor, 0);
    const uint32_t select = ptg_nd(ectx, &pl_diana, first, A_STM);
    if (!select || trekin(ectx, select) != Q_SELECT)
        pppjmp(ectx, INTERNAL_SQL_CURSOR_NOT_SELECT, cursor, 0);
    return select;
}

void ph2_check_current_of(ph2_context *ctx, uint32_t cursor)
{
    psi_engine_context *ectx = ctx->ectx;
    // The cursor is a name of the unit, not a column of the target.
    void *saved_scope = ctx->query_scope;
    const uint8_t saved_clause = ctx->sql_clause;
    // With no scope and clause 0 the name is resolved as outside SQL. Otherwise a column of the
    // target that has the cursor's name would be found in its place.
    ctx->query_scope = nullptr;
    ctx->sql_clause = 0;
    ph2_resolve_name(ctx, cursor);
    ctx->query_scope = saved_scope;
    ctx->sql_clause = saved_clause;
    const uint32_t definition = ph2_held_nd(ectx, phd_final_designator(ectx, cursor), S_DEFN);
    if (!definition || trekin(ectx, definition) != QI_CURSO)
        ph2_error_image(ctx, 413, 3, cursor, 0, cursor);
    // Only a cursor whose rows are locked as they are fetched can name the row to change.
    const uint32_t decl = ph2_held_nd(ectx, definition, A_UP);
    // A cursor whose declaration is not a body has no query to look at. This test must stand
    // before the call of ph2_cursor_select, which would treat the case as an internal error.
    if (!decl || trekin(ectx, decl) != Q_C_BODY)
        ph2_error_image(ctx, 404, 3, cursor, 0, cursor);
    const uint32_t for_update = ph2_held_nd(ectx, ph2_cursor_select(ctx, definition), AS_NAME);
    // The select's AS_NAME counts as a FOR UPDATE part in two forms: a DS_FORUP node, or a list
    // with at least one entry. An empty list does not count as locked.
    const bool locked = for_update && (trekin(ectx, for_update) == DS_FORUP ||
                                       (ph2_holds(ectx, for_update, AS_LIST) && ptglnd(ectx, &pl_diana, for_update, AS_LIST)));
    if (!locked)
        ph2_error_image(ctx, 404, 3, cursor, 0, cursor);
}

// Answers whether a name is a column of an open query without storing a definition on it. An
// unknown column under a known table gives 0 here, where ph2_lookup_qualified_column would report
// 414.
uint8_t ph2_is_query_column(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!ctx->query_scope || !name)
        return 0;
    uint32_t node = trekin(ectx, name) == Q_ALIAS_ ? ptg_nd(ectx, &pl_diana, name, A_NAME) : name;
    const uint32_t kind = node ? trekin(ectx, node) : 0;
    if (kind == DI_U_NAM)
        return ph2_lookup_column(ctx, node) != 0;
    if (kind == D_S_ED) {
        const uint32_t prefix = ptg_nd(ectx, &pl_diana, node, A_NAME);
        const uint32_t selector = ptg_nd(ectx, &pl_diana, node, A_D_CHAR);
        // A prefix that is itself dotted, as in owner.t.a, is not taken for a query column.
        if (!prefix || trekin(ectx, prefix) != DI_U_NAM)
            return 0;
        const std::string key = ph2_name_key(ectx, prefix);
        for (const query_scope *scope = static_cast<const query_scope *>(ctx->query_scope); scope; scope = scope->parent)
            for (uint16_t t = 0; t < scope->count; ++t)
                if (item_is_named(ectx, scope, t, key))
                    return column_named(ctx, scope->tables[t], selector) != 0;
    }
    return 0;
}

void ph2_analyse_order_by_in(ph2_context *ctx, uint32_t select, void *from)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t order = ph2_held_nd(ectx, select, AS_ORDER);
    if (!order)
        return;
    // The items see the columns of the query's own tables.
    void *saved_scope = ctx->query_scope;
    const uint32_t saved_query = ctx->query_table_expression;
    const uint8_t saved_clause = ctx->sql_clause;
    const uint32_t query = ph2_held_nd(ectx, select, A_EXP);
    // A set operation has no single FROM list whose columns its ORDER BY could use, so the closed
    // level is opened again just for a plain query block.
    const bool plain = query && trekin(ectx, query) == Q_EXPR_S;
    if (plain && from) {
        auto *scope = static_cast<query_scope *>(from);
        // The level is hung under the scope that is current now, so that names not found in it are
        // looked for outside in the usual way.
        scope->parent = static_cast<query_scope *>(saved_scope);
        ctx->query_scope = scope;
        ctx->query_table_expression = ph2_held_nd(ectx, query, A_EXP);
    }
    ctx->sql_clause = 1;
    // Must come before the loop, which depends on the bindings it leaves on the names.
    ph2_check_order_by(ctx, select);
    for (lis_cell *c = ptglnd(ectx, &pl_diana, order, AS_LIST); c; c = c->next) {
        const auto item = static_cast<uint32_t>(c->value);
        const uint32_t x = ph2_held_nd(ectx, item, A_EXP);
        // A name that the check bound to a select item is that item's value.
        const uint32_t bound = x && trekin(ectx, x) == DI_U_NAM ? ph2_held_nd(ectx, x, S_DEFN) : 0;
        // Skips names bound to an aliased select item, which would not be found as columns, and
        // expressions that already have a type, so they are not analysed twice.
        if (x && !(bound && trekin(ectx, bound) == Q_ALIAS_) && !ph2_held_nd(ectx, x, S_EXP_TY))
            ph2_analyse_expr_node(ctx, x, item, A_EXP, nullptr);
    }
    ctx->query_scope = saved_scope;
    ctx->query_table_expression = saved_query;
    ctx->sql_clause = saved_clause;
}

void ph2_analyse_order_by(ph2_context *ctx, uint32_t select)
{
    // Without a closed level the items see just the scopes that are current at the time of the
    // call.
    ph2_analyse_order_by_in(ctx, select, nullptr);
}

} // extern "C"

extern "C" {

pl_library_unit *ph2_analyse_dml_target(ph2_context *ctx, uint32_t name, uint32_t mode)
{
    // The target is the statement's one FROM item: its columns are what names resolve to.
    pl_library_unit *unit = target_table(ctx, name, mode);
    // The target name plays the part that the table expression plays in a query. Both settings
    // outlast this function; the statement's analysis puts them back when it ends.
    ctx->query_table_expression = name;
    ctx->innermost_block = name;
    return unit;
}

void ph2_record_column_access(ph2_context *ctx, uint32_t sql, lis_cell *columns, uint8_t insert)
{
    psi_engine_context *ectx = ctx->ectx;
    // Takes the SQL statement or the INSERT or UPDATE inside it, because the two callers pass
    // different ones.
    const uint32_t stmt = trekin(ectx, sql) == Q_SQL_ST ? ph2_held_nd(ectx, sql, A_STM) : sql;
    if (!stmt || (trekin(ectx, stmt) != Q_INSERT && trekin(ectx, stmt) != Q_UPDATE))
        pppjmp(ectx, INTERNAL_SQL_NOT_INSERT_OR_UPDATE, sql, 0);
    // For OWNER.TABLE the last part is the one resolve_table gave its definition, so that part is
    // read. The target must therefore have been resolved before this call.
    const uint32_t target = phd_final_designator(ectx, ptg_nd(ectx, &pl_diana, stmt, A_NAME));
    const uint32_t definition = ph2_held_nd(ectx, target, S_DEFN);
    if (!definition)
        pppjmp(ectx, INTERNAL_SQL_TARGET_NO_DEFINITION, stmt, 0);
    record_column_access(ctx, pk_unit_of_node(ectx, definition), columns, insert ? 64 : 1024, stmt);
}

void ph2_check_subquery_assign(ph2_context *ctx, uint32_t target, uint32_t subquery)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!subquery || trekin(ectx, subquery) != Q_SUBQUE)
        pppjmp(ectx, INTERNAL_SQL_SUBQUERY_NOT_SUBQUERY, subquery, 0);
    const uint32_t query = ph2_held_nd(ectx, subquery, A_EXP);
    const uint32_t query_kind = query ? trekin(ectx, query) : 0;
    if (query_kind != Q_EXPR_S && query_kind != Q_BINARY && query_kind != Q_SELECT)
        pppjmp(ectx, INTERNAL_SQL_SUBQUERY_QUERY_KIND, subquery, 0);
    // Analysed while the target's level is open, so the subquery can refer to columns of the row
    // being updated.
    lis_cell *row = ph2_analyse_subquery(ctx, subquery);
    const uint32_t kind = target ? trekin(ectx, target) : 0;
    if (kind == DI_U_NAM) {
        const uint32_t column = ph2_lookup_column(ctx, target);
        if (!column)
            ph2_error_image(ctx, 388, 3, target, 0, target);
        // A single column takes a subquery of one item; a second item in the row is enough to
        // refuse it.
        if (row && row->next)
            ph2_error(ctx, 406, 3, target, 0);
        const uint32_t source = row ? item_type(ctx, static_cast<uint32_t>(row->value)) : 0;
        const uint32_t type = column_type(ctx, column);
        if (source && type && !ph2_types_compatible(ctx, static_cast<uint32_t>(row->value), source, type))
            ph2_error_image(ctx, 384, 3, target, 0, target);
        return;
    }
    if (kind == D_AGGREG) {
        lis_cell *columns = ptglnd(ectx, &pl_diana, target, AS_LIST);
        for (const lis_cell *c = columns; c; c = c->next)
            if (!ph2_lookup_column(ctx, static_cast<uint32_t>(c->value)))
                ph2_error_image(ctx, 388, 3, static_cast<uint32_t>(c->value), 0, static_cast<uint32_t>(c->value));
        // For "(a, b) = (SELECT x FROM t)" this compares 1 with 2 and gives 406. Stars have been
        // expanded by now, so they count as their columns.
        if (count_of(row) != count_of(columns))
            ph2_error(ctx, 406, 3, subquery, 0);
        return;
    }
    pppjmp(ectx, INTERNAL_SQL_SUBQUERY_TARGET, target, 0);
}

uint32_t ph2_array_element_type(ph2_context *ctx, uint32_t type)
{
    psi_engine_context *ectx = ctx->ectx;
    // Goes to the ancestor first, so a subtype of an array type is accepted too. What is returned
    // is the element as the array declaration holds it, in A_CONSTD.
    const uint32_t root = type ? phd_predef_ancestor(ectx, type) : 0;
    if (!root || trekin(ectx, root) != D_ARRAY)
        pppjmp(ectx, INTERNAL_SQL_NOT_ARRAY, type, 0);
    return ph2_held_nd(ectx, root, A_CONSTD);
}

lis_cell *ph2_into_record_fields(ph2_context *ctx, uint32_t target)
{
    // Null tells ph2_check_into to treat the target as a single value; a target without a type
    // gives null as well.
    const uint32_t type = ph2_name_type(ctx, target);
    return type ? ph2_record_field_names(ctx, type) : nullptr;
}

uint8_t ph2_is_integer_typed(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = node ? trekin(ectx, node) : 0;
    if (kind != D_NUMERI && kind != DI_U_NAM && kind != D_S_ED && kind != Q_LINK && kind != DI_VAR)
        return 0;
    const uint32_t type = kind == DI_VAR ? ph2_held_nd(ectx, node, S_OBJ_TY) : ph2_name_type(ctx, node);
    // Comes before the test for D_CONSTR, because a literal typed BINARY_INTEGER need not have a
    // constrained type and would otherwise be turned away.
    if (type && kind == D_NUMERI && ph2_predef_entry(ctx, type) == PH2_TC_BINARY_INTEGER)
        return 1;
    if (!type || trekin(ectx, type) != D_CONSTR)
        return 0;
    if (kind == D_NUMERI) {
        // A whole-number literal is typed BINARY_INTEGER here, where it would be an INTEGER.
        if (ph2_predef_entry(ctx, type) == PH2_TC_BINARY_INTEGER)
            return 1;
        const uint32_t mark = ph2_held_nd(ectx, type, A_NAME);
        return strcasecmp(ph2_text_of(ectx, mark), "INTEGER") == 0;
    }
    // A NUMBER of scale 0: its constraint's upper bound (the scale) is 0.
    const uint32_t base = ph2_held_nd(ectx, type, S_BASE_T);
    if (!base || (trekin(ectx, base) != D_NUMERI && trekin(ectx, base) != Q_NUMBER &&
                  ph2_predef_entry(ctx, base) != PH2_TC_NUMBER))
        return 0;
    const uint32_t constraint = ph2_held_nd(ectx, type, S_CONSTR);
    // The scale sits in the second bound of the constraint. NUMBER(5,0) has the literal 0 there
    // and counts as an integer; NUMBER(5,2) does not, nor does a type with no constraint or with a
    // scale that is not a literal.
    const uint32_t scale = constraint && trekin(ectx, constraint) == D_RANGE ? ph2_held_nd(ectx, constraint, A_EXP2) : 0;
    return scale && trekin(ectx, scale) == D_NUMERI && ph2_literal_to_int(ctx, scale) == 0;
}

} // extern "C"

extern "C" {

uint8_t ph2_column_of_query(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    if (name && trekin(ectx, name) == Q_ALIAS_)
        name = ptg_nd(ectx, &pl_diana, name, A_NAME);
    // Just the last part of a dotted name is looked up, so for t.a the column a is searched for in
    // the FROM tables without regard to t. Callers that need the prefix honoured use
    // ph2_lookup_qualified_column.
    const uint32_t designator = name ? phd_final_designator(ectx, name) : 0;
    const uint32_t column = designator && trekin(ectx, designator) == DI_U_NAM ? ph2_lookup_column(ctx, designator) : 0;
    if (!column)
        return 0;
    // Stored on the designator and not on the whole name, which is where later steps look for what
    // a dotted name denotes.
    pip_store_nd(ectx, &pl_diana, designator, S_DEFN, column);
    return 1;
}

uint8_t ph2_resolve_column(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = name ? trekin(ectx, name) : 0;
    if (kind == D_S_ED) {
        // TABLE.COLUMN, the table known by its name or alias among the FROM items.
        const uint32_t prefix = ptg_nd(ectx, &pl_diana, name, A_NAME);
        const uint32_t selector = ptg_nd(ectx, &pl_diana, name, A_D_CHAR);
        if (!prefix || trekin(ectx, prefix) != DI_U_NAM)
            return 0;
        // An unknown prefix gives 0 without a message, so the name can still be tried as something
        // other than a column. A known table without that column is reported inside the call.
        const uint32_t column = ph2_lookup_qualified_column(ctx, prefix, selector);
        if (column)
            pip_store_nd(ectx, &pl_diana, selector, S_DEFN, column);
        return column != 0;
    }
    if (kind != DI_U_NAM)
        return 0;
    // Columns come first, so a column that shares its name with a table in the FROM list is taken
    // as the column. Just when no column fits is the name compared with the FROM items.
    if (ph2_column_of_query(ctx, name))
        return 1;
    // A table's own name is no value of the query.
    if (ph2_names_from_item(ctx, name))
        ph2_error_image(ctx, 389, 3, name, 0, name);
    return 0;
}

} // extern "C"
