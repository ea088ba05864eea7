// The database dictionary as the data-model tools read it: the tables, views and synonyms the
// user may pick (own objects bare, others owner-qualified), the columns of one of them, and a
// table's constraints and constraint columns, through the definition store's dictionary
// queries on the run's store connection.
//
// Every name the user typed or chose reaches the dictionary as a bound value of its query's
// condition, never as part of the query's text: a table named o'brien lists its columns, and a
// name such as x' or '1'='1 names no table and lists nothing. Only the object list's filter,
// made from fixed words by the caller's flags, is condition text.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "datamodel.h"

#include "definition.h"
#include "definition_store.h"
#include "bridge.h"
#include "ros.h"
#include "run_context.h"

namespace {

// A fetched row holds pointers to its text, laid out as the field tables below describe. Code that
// handles a row must copy what it keeps, because the array is given back once the rows have been
// walked.
struct ObjectRow {
    char *owner, *name, *type;
};
struct SynonymRow {
    char *synonym, *owner, *table;
};
struct ColumnRow {
    char *column;
};
struct ConstraintColumnRow {
    char *table, *column, *constraint;
    int32_t position;
};
struct ConstraintRow {
    char *constraint, *table, *type, *referenced;
};

// Ties a dictionary column to the row member that receives it, through its byte offset, as text of
// the given width. Renaming or moving a member stays correct here, but a change of its type needs
// a different entry.
#define FIELD(name, rec, member, width) {name, (int32_t)offsetof(rec, member), rosTYPE_TEXTP, 0, width, 0, 0}
rosFldD object_fields[] = {FIELD("OWNER", ObjectRow, owner, 129), FIELD("OBJECT_NAME", ObjectRow, name, 129),
                           FIELD("OBJECT_TYPE", ObjectRow, type, 31)};
// The count must equal the number of entries in the field table, and the size must be that of the
// row struct the fetch is instantiated with, since fetch_rows casts each record to that type
// unchecked.
rosStrcD object_names = {"ALL_OBJECTS", 3, sizeof(ObjectRow), object_fields};
rosFldD synonym_fields[] = {FIELD("SYNONYM_NAME", SynonymRow, synonym, 129), FIELD("TABLE_OWNER", SynonymRow, owner, 129),
                            FIELD("TABLE_NAME", SynonymRow, table, 129)};
rosStrcD synonym_targets = {"ALL_SYNONYMS", 3, sizeof(SynonymRow), synonym_fields};
rosFldD column_fields[] = {FIELD("COLUMN_NAME", ColumnRow, column, 129)};
rosStrcD own_server_columns = {"ALL_TAB_COLUMNS", 1, sizeof(ColumnRow), column_fields};
// POSITION is spelled out because FIELD only describes text, while this member is a four-byte
// integer held in the row itself.
rosFldD constraint_column_fields[] = {FIELD("TABLE_NAME", ConstraintColumnRow, table, 129),
                                      FIELD("COLUMN_NAME", ConstraintColumnRow, column, 129),
                                      FIELD("CONSTRAINT_NAME", ConstraintColumnRow, constraint, 129),
                                      {"POSITION", (int32_t)offsetof(ConstraintColumnRow, position), rosTYPE_SB4, 0, 4, 0, 0}};
rosStrcD constraint_columns = {"ALL_CONS_COLUMNS", 4, sizeof(ConstraintColumnRow), constraint_column_fields};
rosFldD constraint_fields[] = {FIELD("CONSTRAINT_NAME", ConstraintRow, constraint, 129),
                               FIELD("TABLE_NAME", ConstraintRow, table, 129),
                               FIELD("CONSTRAINT_TYPE", ConstraintRow, type, 31),
                               FIELD("R_CONSTRAINT_NAME", ConstraintRow, referenced, 129)};
rosStrcD constraints = {"ALL_CONSTRAINTS", 4, sizeof(ConstraintRow), constraint_fields};
#undef FIELD

ut_context *store_context(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }
ros_store *store(run_context *rc) { return static_cast<ros_store *>(rc->store); }

// Strips spaces only, not tabs or other blanks. Null and all-blank text both give an empty string.
// For "  EMP " first is 2 and last is 4, so three characters are kept.
std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(' ');
    const size_t last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

std::string upper(std::string s)
{
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The rows of a dictionary view under the condition, each handed to `take`; false after a
// store error (reported as the message given), true with no rows.
template <typename Row, typename Take>
bool fetch_rows(run_context *rc, const rosStrcD *bd, rosQDesc *qd, int32_t message, const std::string &argument,
                Take take)
{
    rosRArr *rows = nullptr;
    const int32_t r = rosfet(store_context(rc), store(rc), bd->sdnameP, &rows, bd, qd);
    // An empty result arrives either as -101 or as success without an array. Both count as
    // success, so callers that care about emptiness must test their own output.
    if (r == -101 || (r == 1 && !rows))
        return true;
    // A message of 0 keeps the failure quiet, which suits lookups where an error and "not found"
    // lead to the same answer.
    if (r != 1) {
        if (message)
            defdb_report_store_error(rc, store_context(rc), store(rc), message, r, argument.c_str());
        return false;
    }
    for (long i = 0; i < rows->count; ++i)
        take(*static_cast<const Row *>(rows->recP[i]));
    // Comes after the last call of take, because the rows handed out point into this array.
    rosmaf(store_context(rc), store(rc), rows, bd);
    return true;
}

// The owner and name of an object name ("OWNER.NAME", or the user's own "NAME").
void split_name(run_context *rc, const std::string &name, std::string *owner, std::string *object)
{
    // The split is at the first dot: "SCOTT.EMP" gives SCOTT and EMP, while a bare "EMP" gets the
    // connected user in upper case as its owner. The typed parts keep their case.
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
        *owner = upper(defdb_connect_user(rc));
        *object = name;
    } else {
        *owner = name.substr(0, dot);
        *object = name.substr(dot + 1);
    }
}

// Falls back to 5 when there is no bridge or its kind is zero, which lies inside the 3 to 5 range
// that synonym lookup accepts.
int32_t server_kind(run_context *rc)
{
    // The database call interface stands in for the native server: its dictionary views are
    // that server's, whatever database lies behind them.
    return rc->bridge && rc->bridge->server_kind ? rc->bridge->server_kind : 5;
}

// Checked first by the public listing functions. Without a store it leaves error 504 pending, so
// they can simply return 0.
bool usable(run_context *rc)
{
    if (store(rc))
        return true;
    err_set_pending(rc, ERR_KIND_REPORT, 504);
    return false;
}

}  // namespace

// Builds the whole condition, ordering included, so nothing can be appended after it. Flags 5
// select 'TABLE','SYNONYM'; with none of the three type bits set, the list falls back to tables.
std::string dbb_object_filter(uint32_t flags)
{
    std::string types;
    for (const auto &[bit, word] : {std::pair<uint32_t, const char *>{1, "'TABLE'"}, {2, "'VIEW'"}, {4, "'SYNONYM'"}})
        if (flags & bit)
            types += (types.empty() ? "" : ",") + std::string(word);
    if (types.empty())
        types = "'TABLE'";
    std::string filter;
    // Counts the owner clauses added, which decides whether the user's own objects are excluded
    // below. Flags 0 add both, so that exclusion is left out; flags 0x30 add neither, so it
    // applies unless bit 8 is set.
    int added = 0;
    if (!(flags & 0x20))
        filter += "and  (OWNER not in ('SYS','SYSTEM') or USER in ('SYS','SYSTEM')) ", ++added;
    if (!(flags & 0x10))
        filter += "and ( USER = OWNER or USER in ('SYS', 'SYSTEM') or OWNER in ('SYS', 'SYSTEM')) ", ++added;
    if (added < 2 && !(flags & 8))
        filter += "and ( USER <> OWNER ) ";
    // decode yields 0 for the user's own objects and 1 for the rest, so the user's own come first,
    // then the others by owner and name.
    return "OBJECT_TYPE in (" + types + ") " + filter + " order by decode (OWNER, USER, 0, 1), OWNER asc, OBJECT_NAME asc";
}

// Returns false both when the name is no synonym and when the query fails. The outputs are written
// only on success. It does not check the store itself, so callers must have passed usable first.
bool dbb_resolve_synonym(run_context *rc, const std::string &name, std::string *owner, std::string *table)
{
    const int32_t kind = server_kind(rc);
    if (kind < 3 || kind > 5)
        return false;
    std::string synonym_owner, synonym;
    split_name(rc, name, &synonym_owner, &synonym);
    rosQPred p[2];
    rosQDesc qd{2, 0, p};
    rosqds(store_context(rc), &qd, 1, "OWNER", 1, synonym_owner.c_str(), rosTYPE_TEXTP, 9);
    rosqds(store_context(rc), &qd, 2, "SYNONYM_NAME", 1, synonym.c_str(), rosTYPE_TEXTP, 0);
    bool found = false;
    fetch_rows<SynonymRow>(rc, &synonym_targets, &qd, 0, name, [&](const SynonymRow &row) {
        // The first row with both an owner and a table wins; later rows are ignored.
        if (!found && row.owner && row.table && *row.owner && *row.table) {
            *owner = trimmed(row.owner).substr(0, 255);
            *table = trimmed(row.table).substr(0, 255);
            found = true;
        }
    });
    return found;
}

// Accepts only tables and views, so a synonym whose target is itself just another synonym does not
// count as existing.
static bool object_exists(run_context *rc, const std::string &owner, const std::string &name)
{
    rosQPred p[3];
    rosQDesc qd{3, 0, p};
    rosqds(store_context(rc), &qd, 1, "OWNER", 1, owner.c_str(), rosTYPE_TEXTP, 9);
    rosqds(store_context(rc), &qd, 2, "OBJECT_NAME", 1, name.c_str(), rosTYPE_TEXTP, 9);
    // This predicate is complete condition text made of fixed words, hence the null value; the two
    // names above it are bound.
    rosqds(store_context(rc), &qd, 3, "OBJECT_TYPE in ('TABLE','VIEW')", 0, nullptr, rosTYPE_TEXTP, 0);
    bool any = false;
    fetch_rows<ObjectRow>(rc, &object_names, &qd, 0, name, [&](const ObjectRow &) { any = true; });
    return any;
}

int32_t dbb_list_objects(run_context *rc, uint32_t flags, std::vector<std::string> *out)
{
    out->clear();
    if (!usable(rc))
        return 0;
    const std::string user = upper(defdb_connect_user(rc));
    const std::string condition = dbb_object_filter(flags);
    rosQPred p[1];
    rosQDesc qd{1, 0, p};
    rosqds(store_context(rc), &qd, 1, condition.c_str(), 0, nullptr, rosTYPE_TEXTP, 0);
    // Names are gathered first and synonyms checked afterwards, so the follow-up queries run only
    // once this fetch has finished and released its rows.
    std::vector<std::pair<std::string, bool>> names;
    const bool ok = fetch_rows<ObjectRow>(rc, &object_names, &qd, 602, "", [&](const ObjectRow &row) {
        const std::string owner = trimmed(row.owner), name = trimmed(row.name);
        // The shown form must remain readable by split_name, which resolves it again below: an own
        // object stays bare and gets the connected user back as owner, any other carries its owner
        // before the dot.
        const std::string shown = upper(owner) == user ? name : owner + "." + name;
        names.emplace_back(shown, trimmed(row.type) == "SYNONYM");
    });
    if (!ok) {
        err_set_pending(rc, ERR_KIND_STORE, 602);
        return 0;
    }
    // Keeps the query's order and drops synonyms that do not lead to a visible table or view. Each
    // synonym costs up to two further queries.
    for (const auto &[name, synonym] : names) {
        std::string owner, table;
        if (!synonym || (dbb_resolve_synonym(rc, name, &owner, &table) && object_exists(rc, owner, table)))
            out->push_back(name);
    }
    return 1;
}

int32_t dbb_list_table_columns(run_context *rc, const char *object, std::vector<std::string> *out)
{
    out->clear();
    if (!usable(rc) || !object)
        return 0;
    std::string owner, table;
    // A synonym is replaced by its target, since columns are recorded under the table that owns
    // them; any other name is split as typed.
    if (!dbb_resolve_synonym(rc, object, &owner, &table))
        split_name(rc, object, &owner, &table);
    rosQPred p[2];
    rosQDesc qd{2, 0, p};
    rosqds(store_context(rc), &qd, 1, "OWNER", 1, owner.c_str(), rosTYPE_TEXTP, 9);
    rosqds(store_context(rc), &qd, 2, "TABLE_NAME", 1, table.c_str(), rosTYPE_TEXTP, 0);
    const bool ok = fetch_rows<ColumnRow>(rc, &own_server_columns, &qd, 0, object,
                                          [&](const ColumnRow &row) { out->push_back(trimmed(row.column)); });
    // No columns is treated as a failure, since that is how an unknown or invisible object shows
    // itself. The caller gets 0 and a pending error 603 that carries the name.
    if (!ok || out->empty()) {
        err_set_message_arg(rc, 0, object, 1);
        err_set_pending(rc, ERR_KIND_REPORT, 603);
        out->clear();
        return 0;
    }
    return 1;
}

// A result of 1 does not promise entries: a table without constraints gives an empty list. A null
// table returns 0 without setting an error here.
int32_t dbb_list_constraint_columns(run_context *rc, const char *table, std::vector<dbb_constraint_column> *out)
{
    out->clear();
    if (!usable(rc) || !table)
        return 0;
    rosQPred p[1];
    rosQDesc qd{1, 0, p};
    rosqds(store_context(rc), &qd, 1, "UPPER(table_name)", 1, table, rosTYPE_TEXTP, 0);
    fetch_rows<ConstraintColumnRow>(rc, &constraint_columns, &qd, 0, table, [&](const ConstraintColumnRow &row) {
        // The table is recorded as the caller wrote it, not as the row has it, and the column name
        // is upper-cased.
        out->push_back({table, upper(trimmed(row.column)), trimmed(row.constraint), row.position});
    });
    return 1;
}

int32_t dbb_list_constraints(run_context *rc, const char *table, std::vector<dbb_constraint> *out)
{
    out->clear();
    if (!usable(rc) || !table)
        return 0;
    rosQPred p[1];
    rosQDesc qd{1, 0, p};
    rosqds(store_context(rc), &qd, 1, "UPPER(table_name)", 1, table, rosTYPE_TEXTP, 0);
    fetch_rows<ConstraintRow>(rc, &constraints, &qd, 0, table, [&](const ConstraintRow &row) {
        // The referenced constraint is null in the dictionary unless the row is a foreign key, and
        // becomes an empty string here.
        out->push_back({trimmed(row.constraint), table, trimmed(row.type), row.referenced ? trimmed(row.referenced) : ""});
    });
    return 1;
}

// The entries belong to the vector, so clearing it is all the release needed, and calling it on an
// empty list does nothing.
void dbb_free_constraint_columns(run_context *, std::vector<dbb_constraint_column> *list) { list->clear(); }
void dbb_free_constraints(run_context *, std::vector<dbb_constraint> *list) { list->clear(); }
