// A query's data model brought in line with its SELECT statement: every described select item
// gets an element and a database column in one of the query's groups, columns whose item has
// gone are taken out with their elements (and, in the diagram, with their data links), a new
// query gets its first group, and each bind reference that names no column or parameter makes
// a user parameter. Also the query tool's end: a new query made from a SELECT text.
//
// Matching keeps a column across edits: an item matches a column when its expression equals
// the element's, or its name (alias, else column name) equals the element's alias. So renaming
// an alias keeps the column (found by expression) and renames it; changing the expression keeps
// it while the alias stays.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datamodel.h"

#include "converter.h"
#include "definition.h"
#include "query_description.h"
#include "run_context.h"
#include "runctl.h"
#include "ymbsh.h"
#include "zelbrod.h"
#include "k25_messages.h"

namespace {

// Unchecked cast, as the handle does not tell the compiler what it holds: the type named must fit
// the object. Pair each call with defmem_unlock on the same handle.
template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

bool failed(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

// Turns the pending error into a return value. A flagged error with code 0 gives 1, so a failure
// never looks like success.
int32_t pending_code(run_context *rc)
{
    return failed(rc) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

// Copies the handles, which lets the reconciliation delete from a list while it walks through the
// copy. Null counts as an empty list.
std::vector<defhandle *> items(run_context *rc, ca_list *list)
{
    std::vector<defhandle *> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    return out;
}

// Locks and unlocks the object itself, so callers need no lock of their own. Signed values are
// passed in their unsigned 32-bit form.
void set_int(run_context *rc, defhandle *h, const char *column, uint32_t value)
{
    defobj_stored_int_set(rc, lock<defobj_header>(rc, h), column, value);
    defmem_unlock(rc, h);
}

// Returns a copy that stays valid after the owner is unlocked; a null handle reads as empty text.
std::string text_of(run_context *rc, defhandle *h) { return h ? defmem_text(rc, h) : std::string(); }

void fire(run_context *rc, int32_t event, void *argument)
{
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, event, argument);
}

// A normalised name made unique in a name list, entered there and given to the object.
bool name_object(run_context *rc, ca_list *names, defhandle *object, const std::string &wanted)
{
    // The list may force a name other than the wanted one, so callers that need the final name
    // read it back from the object. An entry the object already has must be taken out of the list
    // first, or its own old name would count as in use.
    defhandle *normal = defobj_rename_in_list(rc, names, defmem_strdup(rc, wanted.c_str()));
    defhandle *entry = normal ? deflist_new_entry(rc, nullptr, normal) : nullptr;
    // normal is freed here because no entry took it over. A false result comes with a pending
    // error, set here if the failing call set none; callers rely on that and simply return
    // pending_code.
    if (!entry) {
        defmem_free(rc, normal);
        if (!failed(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        return false;
    }
    deflist_insert_sorted(rc, names, entry);
    defobj_move_attachment(rc, entry, object);
    return !failed(rc);
}

// A select item as the reconciliation reads it: the description's values with the text of
// its expression in the statement.
struct select_item {
    // Borrowed from the description's item vector, so the description must outlive the select_item
    // and its items must not be moved meanwhile.
    const qexec_item *described;
    std::string candidate;   // alias, else column name, normalised
    std::string expression;  // the item's expression without its alias
    int32_t kind = 0;        // value kind
};

std::string normalised(run_context *rc, const std::string &name)
{
    std::string work = name;
    // defname_normalise works in place, so the buffer gets two spare zero bytes behind the text.
    // Returning work.c_str() ends the result at the first zero byte and keeps the spare ones out
    // of the name.
    work.resize(work.size() + 2, '\0');
    defname_normalise(rc, work.data());
    return work.c_str();
}

// The element's and column's type fields from a described item.
void type_fields(run_context *rc, defhandle *element, defhandle *column, const select_item &item)
{
    const qexec_item &d = *item.described;
    // The scale is read as a signed byte and then widened: a stored byte of 0x81 is -127 and
    // becomes 4294967169 as an unsigned value.
    uint32_t precision = d.precision, scale = static_cast<uint32_t>(static_cast<int8_t>(d.scale));
    uint32_t width = item.kind == 2 ? 9 : d.size;
    // A kind 1 item with size 22, precision 0 and scale 0 ends up with width 22 and precision 38.
    // If either precision or scale is set, the described precision stays.
    if (item.kind == 1 && d.precision == 0 && d.scale == 0)
        precision = 38;
    // Comes after the width was chosen and overrides it: kinds 4 and 6 have width 0 whatever size
    // was described. New columns of these kinds also get flags 0 in step 4.
    if (item.kind == 4 || item.kind == 6)
        width = 0;
    if (element) {
        set_int(rc, element, "ODATA_TYPE", d.type);
        set_int(rc, element, "DATA_TYPE", static_cast<uint32_t>(item.kind));
        set_int(rc, element, "WIDTH", width);
        set_int(rc, element, "PRECISION", precision);
        set_int(rc, element, "SCALE", scale);
    }
    // data_type and width are fields of the column itself, while the other values are stored under
    // their names. The column is unlocked before set_int, which takes its own lock.
    if (column) {
        auto *c = lock<defobj_column>(rc, column);
        c->data_type = static_cast<uint8_t>(item.kind);
        c->width = width;
        defmem_unlock(rc, column);
        set_int(rc, column, "ODATA_TYPE", d.type);
        set_int(rc, column, "PRECISION", precision);
        set_int(rc, column, "SCALE", scale);
        set_int(rc, column, "REFDTYPE", 0);
    }
}

// slot is a field inside a locked object, so the caller must hold that lock during the call. The
// new text is made first; if that fails, the old one stays in place and an error is pending.
void replace_text(run_context *rc, defhandle *&slot, const std::string &text)
{
    defhandle *fresh = dmd_text_handle(rc, text.c_str());
    if (!fresh)
        return;
    if (slot)
        defmem_free(rc, slot);
    slot = fresh;
}

}  // namespace

// Null text becomes an empty string, so a null result means failure and comes with a pending
// error. The caller owns the handle.
defhandle *dmd_text_handle(run_context *rc, const char *text)
{
    defhandle *h = defmem_strdup(rc, text ? text : "");
    if (!h && !failed(rc))
        err_set_pending(rc, ERR_KIND_COMMON, 0);
    return h;
}

// Derives the group's name from the query's. If the two messages read Q_ and G_, a query Q_ORDERS
// gives G_ORDERS, and a query SALES without the prefix gives G_SALES. name_object may still alter
// the result to keep it unique.
void dmd_default_group_name(run_context *rc, defhandle *query, defhandle *group)
{
    auto *q = lock<defobj_query>(rc, query);
    std::string name = text_of(rc, q->h.name);
    defmem_unlock(rc, query);
    // Each text is copied before the next is read: the two share the facility's buffer.
    std::string prefix = msg_text(rc, K25_Q);
    std::string replacement = msg_text(rc, K25_G);
    // Both texts are cut to 16 characters. The comparison below is case-sensitive, and an empty
    // prefix removes nothing.
    prefix = prefix.substr(0, 16);
    replacement = replacement.substr(0, 16);
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0)
        name = name.substr(prefix.size());
    ca_list *names = defobj_get_child_list(rc, rc->current_module, 2);
    if (!names)
        return;
    // The group's own entry leaves the list before its new name is made unique in it.
    auto *g = lock<defobj_header>(rc, group);
    defhandle *old = g->name_entry;
    g->name_entry = nullptr;
    defmem_unlock(rc, group);
    if (old) {
        // The list holds the entry's handle, so the entry is deleted from the list before its
        // memory is freed.
        calpfdelete(rc->ca, names, reinterpret_cast<uintptr_t>(old));
        defmem_free(rc, old);
    }
    name_object(rc, names, group, replacement + name);
}

// Gives the element a value list with one text per operator, or none at all: a single failure
// undoes the whole list. It overwrites e->values without freeing it, so the element must not have
// a list yet.
void dmd_element_operator_list(run_context *rc, const std::vector<std::string> &operators, defhandle *element)
{
    auto *e = lock<defobj_element>(rc, element);
    e->values = calpcreate(rc->ca, 0, nullptr);
    // A list id is taken only when the list exists, so values and reloplst are set together and,
    // on failure, reset together.
    e->reloplst = e->values ? defmod_next_list_id(rc, rc->current_module) : 0;
    for (const std::string &text : operators) {
        defhandle *h = e->values ? dmd_text_handle(rc, text.c_str()) : nullptr;
        if (!h || calpinsert(rc->ca, e->values, -2, reinterpret_cast<uintptr_t>(h)) != 0) {
            // h has not entered the list at this point, so it is freed separately from the texts
            // that have.
            defmem_free(rc, h);
            for (defhandle *v : items(rc, e->values))
                defmem_free(rc, v);
            if (e->values)
                calpdestroy(rc->ca, e->values);
            e->values = nullptr;
            e->reloplst = 0;
            break;
        }
    }
    defmem_unlock(rc, element);
}

// The expression texts of a statement's first query block, by select-list position.
static std::vector<std::string> select_expressions(run_context *rc, const char *text)
{
    // Positions count from 1 and gaps stay empty: items reported at 1 and 3 give three entries,
    // the second of them empty. Reports from other query blocks and for position 0 are ignored.
    std::vector<std::string> out;
    ro_memory memory{[](void *block) { std::free(block); }, [](void *block, size_t size) { return std::realloc(block, size); }};
    const int32_t server = rc->bridge ? rc->bridge->server_kind : 0;
    const int32_t dialect = server == 7 ? 1 : server == 6 ? 2 : 0;
    // The lambda captures nothing, so the result vector reaches it through the user pointer.
    auto collect = [](void *user, uint32_t branch, uint16_t position, const char *item) {
        auto &o = *static_cast<std::vector<std::string> *>(user);
        if (branch != 0 || position == 0)
            return;
        o.resize(std::max<size_t>(o.size(), position));
        o[position - 1] = item ? item : "";
    };
    // A statement that cannot be taken apart is no error here. The common area's error is cleared
    // and the result is empty, which leaves the reconciliation to match by name alone.
    if (qm_branch_select_items(nullptr, rc->ca, &memory, text, nullptr, dialect, collect, &out) != 0) {
        caxerclear(rc->ca);
        out.clear();
    }
    return out;
}

// Without a module, query or description it returns 0 and changes nothing. diagram may be null,
// which limits the work to the definitions; query_box is used just for a query that had no
// elements. Existing columns are matched before new ones are made, so that an edited statement
// does not duplicate columns it still has.
int32_t dmd_query_sync_columns(run_context *rc, defhandle *query, qexec_description *description,
                               const std::vector<std::string> *lexical, const char *select_text, dme_state *diagram,
                               dme_object *query_box)
{
    defhandle *module = rc->current_module;
    if (!module || !query || !description)
        return 0;
    ca_list *column_names = defobj_get_child_list(rc, module, 3);
    if (!column_names)
        return pending_code(rc);
    auto *q = lock<defobj_query>(rc, query);
    const uint32_t query_id = q->h.item_id;
    const bool external = q->ext_query != nullptr;
    ca_list *elements = q->elements, *groups = q->groups;
    defmem_unlock(rc, query);
    // The query must already have both lists, even if they are empty; dme_create_query_from_text
    // creates them before it calls here.
    if (!elements || !groups) {
        err_set_pending(rc, ERR_KIND_COMMON, 0);
        return pending_code(rc);
    }
    // Decided now and kept, because step 4 fills the element list. Later it selects between
    // updating the boxes of an existing query (step 5) and placing the box of a new one (step 7).
    const bool fresh = calpnitems(rc->ca, elements) == 0;

    // 1. The group that takes the new columns.
    defhandle *first = nullptr;
    if (fresh || calpnitems(rc->ca, groups) == 0) {
        defobj_create(rc, module, DEFK_GROUP, &first);
        if (!first) {
            if (!failed(rc))
                err_set_pending(rc, ERR_KIND_COMMON, 0);
            return pending_code(rc);
        }
        auto *g = lock<defobj_group>(rc, first);
        g->query_id = query_id;
        g->parent_id = 0;
        if (!g->columns)
            g->columns = calpcreate(rc->ca, 0, nullptr);
        defmem_unlock(rc, first);
        calpinsert(rc->ca, groups, -2, reinterpret_cast<uintptr_t>(first));
        ca_list *group_names = defobj_get_child_list(rc, module, 2);
        // G_ is a temporary name; dmd_default_group_name takes this entry out again and enters a
        // name built from the query's.
        if (!group_names || !name_object(rc, group_names, first, "G_"))
            return pending_code(rc);
        dmd_default_group_name(rc, query, first);
        fire(rc, 6, first);
    } else {
        // In an existing query the group at index 0 takes the new columns.
        first = reinterpret_cast<defhandle *>(calpitem(rc->ca, groups, 0));
    }
    if (failed(rc))
        return pending_code(rc);
    const uint32_t first_id = dme_item_id(rc, first);

    // 2. Bind references that name nothing make user parameters, 8192 apart.
    defhandle *data_model = lock<defobj_module>(rc, module)->data_model;
    defmem_unlock(rc, module);
    ca_list *report_level = lock<defobj_data_model>(rc, data_model)->lists[3];
    defmem_unlock(rc, data_model);
    int32_t placement_y = 8192;
    for (const std::string &bind : description->binds) {
        std::string name = bind;
        // toupper is defined for unsigned char values, so the cast keeps characters above 127 from
        // being passed as negative numbers.
        for (char &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Parameters are column objects too, so this one lookup covers both, and a bind that names
        // an existing one needs nothing new.
        if (defobj_find_by_name(rc, module, DEFK_COLUMN, name.c_str()))
            continue;
        defhandle *parameter = nullptr;
        defobj_create(rc, module, DEFK_COLUMN, &parameter);
        if (!parameter) {
            if (!failed(rc))
                err_set_pending(rc, ERR_KIND_COMMON, 0);
            return pending_code(rc);
        }
        if (!name_object(rc, column_names, parameter, name))
            return pending_code(rc);
        int32_t y = placement_y;
        // The list is not sorted by position, so the scan starts over after each step down. With
        // parameters at y 8192 and 16384 the new one lands at 24576, and the search for the next
        // bind starts at 32768. Only an exact match of x and y counts as occupied.
        for (bool moved = true; moved;) {
            moved = false;
            for (defhandle *other : items(rc, report_level)) {
                auto *o = lock<defobj_column>(rc, other);
                const bool same = o->group_id == 1 && o->h.x == 40960 && o->h.y == y;
                defmem_unlock(rc, other);
                if (same) {
                    y += 8192;
                    moved = true;
                    break;
                }
            }
        }
        auto *c = lock<defobj_column>(rc, parameter);
        // group_id 1 is what the scan above looks for, so later parameters see this one as
        // occupying its place. Source 3 keeps it out of step 3, which handles source 0 only.
        c->group_id = 1;
        c->source = 3;
        c->data_type = 0;
        c->width = 40;
        c->flags = 0;
        c->h.x = 40960, c->h.y = y, c->h.wd = 6553, c->h.ht = 1638;
        defmem_unlock(rc, parameter);
        for (const auto &[column, value] : std::vector<std::pair<const char *, uint32_t>>{
                 {"SOURCE_ID", 0}, {"RESET_ID", 1}, {"COMPUTE_ID", 1}, {"ODATA_TYPE", 96}, {"FILE_TYPE", 1},
                 {"PRECISION", 0}, {"SCALE", 0}})
            set_int(rc, parameter, column, value);
        // Entered in the report-level list before the next bind is handled, since that bind's
        // search for a free place reads the same list.
        calpinsert(rc->ca, report_level, -2, reinterpret_cast<uintptr_t>(parameter));
        placement_y = y + 8192;
        fire(rc, 7, parameter);
        if (diagram) {
            // The rectangle repeats the position and size just stored in the definition, so box
            // and definition agree.
            dme_create_request request{DME_PARAMETER, parameter, {40960, y, 6553, 1638}};
            dme_add_diagram_object(diagram, &request, nullptr);
        }
        // Without a shell the parameter is created silently. With one, the user is told the
        // query's name and the bind's name for each parameter made.
        if (rc->ui_shell) {
            err_set_message_arg(rc, 0, text_of(rc, lock<defobj_header>(rc, query)->name).c_str(), 1);
            defmem_unlock(rc, query);
            err_set_message_arg(rc, 1, name.c_str(), 1);
            fe_alert(rc, 1, 559, nullptr, 10306, 0, 0, 1, 0, nullptr);
        }
    }

    // The described items with their expressions and candidate names.
    const std::vector<std::string> expressions = select_expressions(rc, select_text ? select_text : "");
    std::vector<select_item> remaining;
    for (const qexec_item &d : description->items) {
        select_item item{&d, normalised(rc, d.name), {}, 0};
        // Position 3 reads expressions[2]. An item beyond the vector, or any item when the
        // statement could not be split, keeps an empty expression and can then match by name only.
        if (d.position >= 1 && static_cast<size_t>(d.position) <= expressions.size())
            item.expression = expressions[d.position - 1];
        dbx_map_column_type(rc, d.type, &item.kind);
        remaining.push_back(item);
    }

    // 3. Existing columns, last group to first, last column to first.
    std::vector<defhandle *> gone;
    // The groups and their columns are walked through copies, because columns that have gone are
    // deleted from the live lists inside the loop.
    const std::vector<defhandle *> query_groups = items(rc, groups);
    for (auto g = query_groups.rbegin(); g != query_groups.rend() && !failed(rc); ++g) {
        ca_list *columns = lock<defobj_group>(rc, *g)->columns;
        defmem_unlock(rc, *g);
        const std::vector<defhandle *> group_columns = items(rc, columns);
        for (auto c = group_columns.rbegin(); c != group_columns.rend() && !failed(rc); ++c) {
            auto *co = lock<defobj_column>(rc, *c);
            const uint32_t source = co->source;
            defmem_unlock(rc, *c);
            // Step 4 gives database columns source 0; columns with another source do not come from
            // the select list and stay whatever the statement says.
            if (source != 0)
                continue;
            // SOURCE_ID holds the item id of the column's element. A column whose element is not
            // found is left as it is.
            defhandle *element = defobj_find_by_id(rc, module, dme_stored(rc, *c, "SOURCE_ID"));
            if (!element)
                continue;
            auto *e = lock<defobj_element>(rc, element);
            const std::string expr = text_of(rc, e->expr), alias = text_of(rc, e->alias);
            defmem_unlock(rc, element);
            auto match = remaining.end();
            // Searches from the end, in step with the columns. If the same expression stands at
            // positions 1 and 3, the later column takes 3, that item is erased, and the earlier
            // column then gets 1.
            for (auto it = remaining.rbegin(); it != remaining.rend(); ++it)
                if ((!expr.empty() && it->expression == expr) || conv_text_compare(rc, it->candidate.c_str(), alias.c_str()) == 0) {
                    // base() of a reverse iterator points one element further on, so the iterator
                    // is advanced first. For the last item, it.base() would be end(), while
                    // std::next(it).base() is that item, as erase needs.
                    match = std::next(it).base();
                    break;
                }
            if (match == remaining.end()) {
                // Remembered for step 5, which removes the data links at this column by its item
                // id once the columns are settled.
                gone.push_back(*c);
                defobj_attach(rc, module, element, 1);
                defobj_attach(rc, module, *c, 1);
                calpfdelete(rc->ca, elements, reinterpret_cast<uintptr_t>(element));
                calpfdelete(rc->ca, columns, reinterpret_cast<uintptr_t>(*c));
                fire(rc, 4, element);
                fire(rc, 7, *c);
                continue;
            }
            // Copied, because erase invalidates match and the item is still needed below. Erasing
            // it ensures that no second column can claim the same item.
            const select_item item = *match;
            remaining.erase(match);
            e = lock<defobj_element>(rc, element);
            e->sel_order = static_cast<uint16_t>(item.described->position);
            const bool renamed = conv_text_compare(rc, item.candidate.c_str(), alias.c_str()) != 0;
            defmem_unlock(rc, element);
            if (renamed) {
                // Only the expression matched: the column takes the item's new name.
                auto *head = lock<defobj_header>(rc, *c);
                // The old entry leaves the name list before the new name is made unique, so the
                // column does not collide with itself.
                defhandle *old = head->name_entry;
                head->name_entry = nullptr;
                defmem_unlock(rc, *c);
                if (old) {
                    calpfdelete(rc->ca, column_names, reinterpret_cast<uintptr_t>(old));
                    defmem_free(rc, old);
                }
                // Leaves the inner loop only, but a false result means an error is pending, so the
                // outer loop ends as well and the function returns right after it.
                if (!name_object(rc, column_names, *c, item.candidate))
                    break;
                // The final name is read back, as it can differ from the candidate when another
                // column already has that name; the alias has to follow the column's real name.
                const std::string name = text_of(rc, lock<defobj_header>(rc, *c)->name);
                defmem_unlock(rc, *c);
                e = lock<defobj_element>(rc, element);
                replace_text(rc, e->alias, name);
                defmem_unlock(rc, element);
            }
            e = lock<defobj_element>(rc, element);
            replace_text(rc, e->expr, item.expression);
            replace_text(rc, e->desc_expr, item.expression);
            defmem_unlock(rc, element);
            type_fields(rc, element, *c, item);
            defobj_mark_modified(rc, element);
            defobj_mark_modified(rc, *c);
            fire(rc, 7, *c);
        }
    }
    if (failed(rc))
        return pending_code(rc);

    // 4. New columns for the items left, in select-list order, in the first group.
    ca_list *first_columns = lock<defobj_group>(rc, first)->columns;
    defmem_unlock(rc, first);
    (void)external;
    (void)lexical;
    // Erasing matched items kept the order of the rest, so the new columns are added in
    // select-list order.
    for (const select_item &item : remaining) {
        defhandle *column = nullptr, *element = nullptr;
        defobj_create(rc, module, DEFK_COLUMN, &column);
        // The element is made only once the column exists; the test below then covers a failure of
        // either.
        if (column)
            defobj_create(rc, module, DEFK_ELEMENT, &element);
        if (!column || !element) {
            if (!failed(rc))
                err_set_pending(rc, ERR_KIND_COMMON, 0);
            return pending_code(rc);
        }
        if (!name_object(rc, column_names, column, item.candidate))
            return pending_code(rc);
        const std::string name = text_of(rc, lock<defobj_header>(rc, column)->name);
        defmem_unlock(rc, column);
        calpinsert(rc->ca, elements, -2, reinterpret_cast<uintptr_t>(element));
        calpinsert(rc->ca, first_columns, -2, reinterpret_cast<uintptr_t>(column));
        auto *e = lock<defobj_element>(rc, element);
        e->query_id = query_id;
        e->sel_order = static_cast<uint16_t>(item.described->position);
        replace_text(rc, e->expr, item.expression);
        replace_text(rc, e->desc_expr, item.expression);
        replace_text(rc, e->alias, name);
        // Read while the element is locked; stored below as the column's SOURCE_ID, it is the
        // connection that step 3 follows on the next run.
        const uint32_t element_id = e->h.item_id;
        defmem_unlock(rc, element);
        type_fields(rc, element, column, item);
        auto *c = lock<defobj_column>(rc, column);
        c->group_id = first_id;
        c->source = 0;
        c->flags = (item.kind != 4 && item.kind != 6) ? 1 : 0;
        defmem_unlock(rc, column);
        for (const auto &[field, value] : std::vector<std::pair<const char *, uint32_t>>{
                 {"SOURCE_ID", element_id}, {"RESET_ID", 1}, {"COMPUTE_ID", 1}, {"FILE_TYPE", 1}})
            set_int(rc, column, field, value);
        defobj_mark_modified(rc, element);
        defobj_mark_modified(rc, column);
        fire(rc, 7, column);
        fire(rc, 4, element);
    }
    if (failed(rc))
        return pending_code(rc);
    // Rebuilt once, after columns have been taken out, renamed and added, and not after each
    // change.
    defobj_rebuild_column_index(rc, module);

    // 5. The diagram of an existing query: boxes follow their columns, links of gone columns go.
    if (diagram && !fresh) {
        const int32_t lh = dme_line_height(diagram);
        for (defhandle *g : items(rc, groups)) {
            dme_object *box = dme_find_box_by_item_id(diagram, dme_item_id(rc, g));
            if (!box)
                continue;
            auto *r = static_cast<dme_group_record *>(box->record);
            r->column_count = calpnitems(rc->ca, lock<defobj_group>(rc, g)->columns);
            defmem_unlock(rc, g);
            // As for a group that receives columns in a delete: a box with 1 visible row and 2
            // columns now shows 2 and grows by one line height. Boxes do not shrink here when
            // columns go.
            if (r->visible_rows < 3 && r->visible_rows < r->column_count) {
                const int32_t shown = std::min(r->column_count, 3);
                box->rect.h += (shown - r->visible_rows) * lh;
                r->visible_rows = shown;
                dme_group_bounds(diagram, box, 3);
            }
            r->visible_rows = std::min(std::max(r->visible_rows, 0), std::max(r->column_count, r->visible_rows));
            r->first_visible = 0;
            r->selection.clear();
            dme_repaint_rect(diagram, box->bounds);
        }
        for (defhandle *column : gone) {
            const uint32_t id = dme_item_id(rc, column);
            // The links are collected first and removed afterwards, so the object list is not
            // being walked while removal runs. A link goes when the column stood at either of its
            // ends.
            std::vector<dme_object *> links;
            for (const auto &o : diagram->objects)
                if (o->cls == DME_LINK) {
                    auto *l = static_cast<dme_link_record *>(o->record);
                    if (l->p_column == id || l->c_column == id)
                        links.push_back(o.get());
                }
            // Passing no command means these links have no undo entry: they follow from the
            // changed statement, not from a delete command.
            for (dme_object *link : links)
                dme_remove_link(diagram, nullptr, link);
        }
    }

    // 7. The diagram of a new query: its first group's box below the query box.
    if (diagram && fresh && query_box) {
        const int32_t lh = dme_line_height(diagram);
        const dme_rect &q = query_box->rect;
        // The box is centred below the query box and six lines high. For a query box at x 10000, y
        // 2000 with width 5011 and height 1000, x is 10000 + (5011 - 9011) / 2 = 8000 and y is
        // 2000 + 1000 + 4096 = 7096.
        dme_create_request request{DME_GROUP, first, {q.x + (q.w - 9011) / 2, q.y + q.h + 4096, 9011, lh * 6 + 1882}};
        dme_add_diagram_object(diagram, &request, nullptr);
        // Needs the group's box to exist, so it follows dme_add_diagram_object.
        dme_query_attach_top_group(diagram, query_box);
    }

    // 8. The SELECT text as entered.
    q = lock<defobj_query>(rc, query);
    // Stores the text the caller passed, not an expanded form, so lexical references in it are
    // kept.
    replace_text(rc, q->query_text, select_text ? select_text : "");
    defmem_unlock(rc, query);
    defobj_mark_modified(rc, query);
    fire(rc, 18, nullptr);
    return pending_code(rc);
}

// The statement is expanded and scanned before anything is created, so a text that fails there
// leaves no query behind. This function works in state->module while dmd_query_sync_columns uses
// rc->current_module, so both must be the same module.
int32_t dme_create_query_from_text(dme_state *state, const char *select_text, dme_rect rect, dme_object **out)
{
    run_context *rc = state->rc;
    if (out)
        *out = nullptr;
    auto *logon = static_cast<upi_logon_area *>(rc->database);
    if (!logon) {
        err_set_pending(rc, ERR_KIND_REPORT, 504);
        return pending_code(rc);
    }
    ca_list *names = nullptr;
    char *expanded = dflt_expand_lexical_references(rc, state->module, select_text, &names);
    std::vector<std::string> references;
    // The reference names are copied into strings and their handles freed here; the list itself is
    // destroyed after the loop.
    for (defhandle *h : items(rc, names)) {
        references.push_back(text_of(rc, h));
        defmem_free(rc, h);
    }
    if (names)
        calpdestroy(rc->ca, names);
    // Expansion can return a text and still leave an error pending, so the text is freed on this
    // path too, with the common area's own free function.
    if (!expanded || failed(rc)) {
        if (expanded)
            rc->ca->free(rc->ca, expanded);
        err_set_pending(rc, ERR_KIND_REPORT, 583);
        return pending_code(rc);
    }
    std::unique_ptr<qexec_description> description;
    const uint32_t status = qexec_scan_query_text(rc, expanded, logon, &description);
    // Freed before the status is tested, so success and failure share the one release.
    rc->ca->free(rc->ca, expanded);
    if (status != 0 || !description) {
        // A more precise error that the scan left pending is kept. Otherwise its status is
        // reported, or 583 if the status was 0 but no description came back.
        if (!failed(rc))
            err_set_pending(rc, ERR_KIND_REPORT, status ? status : 583);
        return pending_code(rc);
    }
    defhandle *query = nullptr;
    defobj_create(rc, state->module, DEFK_QUERY, &query);
    if (!query) {
        if (!failed(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        return pending_code(rc);
    }
    auto *q = lock<defobj_query>(rc, query);
    // dmd_query_sync_columns reports an error when either list is null, so missing ones are
    // created first.
    if (!q->elements)
        q->elements = calpcreate(rc->ca, 0, nullptr);
    if (!q->groups)
        q->groups = calpcreate(rc->ca, 0, nullptr);
    defmem_unlock(rc, query);
    ca_list *query_names = defobj_get_child_list(rc, state->module, 1);
    if (!query_names || !name_object(rc, query_names, query, "Q_1"))
        return pending_code(rc);
    dme_create_request request{DME_QUERY, query, rect};
    dme_object *box = nullptr;
    // The query's box must exist before the columns are synchronised, because the first group's
    // box is placed relative to it and then connected to it.
    if (int32_t s = dme_add_diagram_object(state, &request, &box))
        return s;
    const int32_t s = dmd_query_sync_columns(rc, query, description.get(), references.empty() ? nullptr : &references,
                                             select_text, state, box);
    // Handed out even when the synchronisation returned an error, since the box is in the diagram
    // by then; the caller has to look at the status as well.
    if (out)
        *out = box;
    return s;
}
