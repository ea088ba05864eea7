// Key and constraint queries of the database back end: a table's primary key, unique key,
// check constraints and foreign keys, and the keys on either side of a foreign-key relation,
// read from ALL_CONSTRAINTS and ALL_CONS_COLUMNS. Answers are kept in the handle's descriptor
// cache (kinds 104 to 107) and given from there the next time, as deep copies.
//
// The query descriptors live in module-wide storage so that their cached statements are
// reused: these calls are not reentrant.
//
// Entry points: rosdgtpk, rosdgtuk, rosdgtck, rosdgtfk, rosdgrpk, rosdgrfk, rosdftks; robkcp
// and ros::db::free_keys for the cache.
#include <cstddef>
#include <cstring>
#include <string>

#include "db_backend.h"
#include "store_memory.h"

using namespace ros;

namespace {

// Fetch target for one ALL_CONSTRAINTS row. The char pointers refer to row storage that goes with
// rosmaf, so a string that must outlive the rows is copied first; the arrays lie inside the
// record.
struct ConstraintRow {
    char *owner, *name;
    char type;
    char *table, *r_owner, *r_name;
    char delete_rule[10];
    char status[9];
};
struct ConsColumnRow {
    char *owner, *name, *table, *column;
    int32_t position;
};

// Ties a column name to a member by its byte offset, so members can be reordered freely, but a
// changed member type or array size needs its type code and width changed here too.
#define F(name, rec, member, type, width) {name, (int32_t)offsetof(rec, member), type, 0, width, 0, 0}
rosFldD constraint_fields[] = {
    F("OWNER", ConstraintRow, owner, rosTYPE_TEXTP, 31), F("CONSTRAINT_NAME", ConstraintRow, name, rosTYPE_TEXTP, 31),
    F("CONSTRAINT_TYPE", ConstraintRow, type, rosTYPE_TEXTCHAR, 1), F("TABLE_NAME", ConstraintRow, table, rosTYPE_TEXTP, 31),
    F("R_OWNER", ConstraintRow, r_owner, rosTYPE_TEXTP, 31),
    F("R_CONSTRAINT_NAME", ConstraintRow, r_name, rosTYPE_TEXTP, 31),
    F("DELETE_RULE", ConstraintRow, delete_rule, rosTYPE_TEXTARR, 10), F("STATUS", ConstraintRow, status, rosTYPE_TEXTARR, 9),
};
rosFldD cons_column_fields[] = {
    F("OWNER", ConsColumnRow, owner, rosTYPE_TEXTP, 31), F("CONSTRAINT_NAME", ConsColumnRow, name, rosTYPE_TEXTP, 31),
    F("TABLE_NAME", ConsColumnRow, table, rosTYPE_TEXTP, 31), F("COLUMN_NAME", ConsColumnRow, column, rosTYPE_TEXTP, 31),
    F("POSITION", ConsColumnRow, position, rosTYPE_SB4, 4),
};
#undef F
// The field counts 8 and 5 are written by hand and must match the entries in the two field tables
// above; a column added there is not covered until the count is raised too.
rosStrcD constraint_bind = {"ALL_CONSTRAINTS", 8, sizeof(ConstraintRow), constraint_fields};
rosStrcD cons_column_bind = {"ALL_CONS_COLUMNS", 5, sizeof(ConsColumnRow), cons_column_fields};

// Shared by all calls below. Room for two constraint predicates, since a lookup filters on a name
// and optionally on the constraint type.
rosQPred constraint_preds[2], column_pred[1];
rosQDesc constraint_qd = {2, 0, constraint_preds}, column_qd = {1, 5, column_pred};

// Duplicates text into sys_alloc memory, which rosdftks later gives back with sys_free. Null
// becomes an empty string, so a null result here means that the allocation failed.
char *copy(ut_context *ctx, const char *text)
{
    if (!text) text = "";
    size_t n = std::strlen(text) + 1;
    char *c = static_cast<char *>(sys_alloc(ctx, n));
    if (c) std::memcpy(c, text, n);
    return c;
}

// Fetches the constraint rows whose given column equals value, narrowed to one type unless type is
// null. On result 1 the caller owns *rows and must release it with rosmaf and constraint_bind.
int32_t constraints(ut_context *ctx, ros_store *st, const char *column, const char *value, const char *type,
                    rosRArr **rows)
{
    // Set anew on each call because the descriptor is shared: after a lookup by TABLE_NAME and
    // type "P" it holds two predicates, and a following lookup by R_CONSTRAINT_NAME alone must
    // drop back to one.
    constraint_qd.qdnpreds = type ? 2 : 1;
    // The last argument links a predicate to the next one: 9 when the type predicate follows, 0
    // when this one ends the list.
    rosqds(ctx, &constraint_qd, 1, column, 1, value, rosTYPE_TEXTARR, type ? 9 : 0);
    if (type) rosqds(ctx, &constraint_qd, 2, "CONSTRAINT_TYPE", 1, type, rosTYPE_TEXTCHAR, 0);
    return robaft(ctx, st, "ALL_CONSTRAINTS", rows, &constraint_bind, &constraint_qd, (int)st->arraysize, 0, 0);
}

// The columns of a constraint into a key record; the first column row's table name and
// constraint name too when asked. -101 when it has none.
int32_t fill_columns(ut_context *ctx, ros_store *st, const char *constraint, rosDKey *key, bool names_from_rows)
{
    rosqds(ctx, &column_qd, 1, "CONSTRAINT_NAME", 1, constraint, rosTYPE_TEXTARR, 0);
    rosRArr *rows = nullptr;
    int32_t r = robaft(ctx, st, "ALL_CONS_COLUMNS", &rows, &cons_column_bind, &column_qd, (int)st->arraysize, 0, 0);
    // On a failed fetch the key keeps count 0 and null columns, as the callers set it up, so it
    // can still be passed to rosdftks.
    if (r != 1) return r;
    key->columns = static_cast<rosDKeyColumn *>(sys_alloc(ctx, sizeof(rosDKeyColumn) * (size_t)rows->count));
    if (!key->columns) {
        rosmaf(ctx, st, rows, &cons_column_bind);
        return 0;
    }
    // Set only once the column array exists, because robkcp and rosdftks walk the array by this
    // count. A key over two columns gives two rows and count 2.
    key->count = (uint16_t)rows->count;
    for (long i = 0; i < rows->count; i++) {
        const ConsColumnRow *c = static_cast<const ConsColumnRow *>(rows->recP[i]);
        key->columns[i] = rosDKeyColumn{copy(ctx, c->column), c->position};
    }
    // Used when the caller knows just the constraint's name, as rosdgrpk does; the other callers
    // already hold the table and constraint names and pass false.
    if (names_from_rows) {
        const ConsColumnRow *c = static_cast<const ConsColumnRow *>(rows->recP[0]);
        key->table = copy(ctx, c->table);
        key->constraint = copy(ctx, c->name);
    }
    rosmaf(ctx, st, rows, &cons_column_bind);
    return 1;
}

// Allocates at least one record, so count 0 still yields a pointer and null means that memory ran
// out. The zero fill gives unfilled records count 0 and null pointers, which lets a half-built
// list go through rosdftks.
rosDKey *new_keys(ut_context *ctx, long count)
{
    rosDKey *k = static_cast<rosDKey *>(sys_alloc(ctx, sizeof(rosDKey) * (size_t)(count > 0 ? count : 1)));
    if (k) std::memset(static_cast<void *>(k), 0, sizeof(rosDKey) * (size_t)(count > 0 ? count : 1));
    return k;
}

// Cache name for the two relation kinds: table EMP with constraint EMP_DEPT_FK gives
// "EMPEMP_DEPT_FK". rosdgrfk stores under names built here and rosdgrpk looks them up, so both
// must keep using this function.
std::string pair_name(const rosDKey *k) { return std::string(k->table ? k->table : "") + (k->constraint ? k->constraint : ""); }

// Keeps a copy of keys in the descriptor cache (nothing when the entry is there already).
void remember(ut_context *ctx, ros_store *st, int kind, const std::string &name, const rosDKey *keys, int32_t count)
{
    // The lookup comes first so that no copy is made for an entry that exists. The cache gets its
    // own copy, since the caller frees the original; if table_add refuses it, the copy is freed
    // here. The caller is not told, as its answer is valid without the cache.
    if (table_find(ctx, st->cache, kind, name.c_str())) return;
    rosDKey *c = robkcp(ctx, keys, count);
    if (c && !table_add(ctx, st->cache, kind, name.c_str(), count, c)) db::free_keys(ctx, c, count);
}

// Answers from the cache: a copy of the kept keys and their count.
bool recall(ut_context *ctx, ros_store *st, int kind, const std::string &name, rosDKey **out, int32_t *count)
{
    // The entry's value holds the number of keys and its ptr the key array; an entry without an
    // array counts as a miss, and the caller goes on to query.
    TableEntry *e = table_find(ctx, st->cache, kind, name.c_str());
    if (!e || !e->ptr) return false;
    *out = robkcp(ctx, static_cast<const rosDKey *>(e->ptr), e->value);
    if (count) *count = e->value;
    return true;
}

// Returns 1 when the queries can run on this handle, 0 for a null or non-database handle, and
// other_dialect for a database of another dialect. Callers return anything but 1 unchanged.
int32_t usable(const ros_store *st, int32_t other_dialect)
{
    if (!st || !db::is_database(st)) return 0;
    return db::native_dialect(st) ? 1 : other_dialect;
}

// Common body of rosdgtpk and rosdgtuk. The output is cleared before the other checks, so an early
// return leaves null in it. Only primary keys go through the cache; unique keys are queried on
// each call.
int32_t single_key(ut_context *ctx, ros_store *st, const char *table, const char *type, rosDKey **key)
{
    if (!key) return rosNULL;
    *key = nullptr;
    bool primary = type[0] == 'P';
    if (int32_t u = usable(st, primary ? rosUNSUPP : 0); u != 1) return u;
    if (!table) return rosNULL;
    if (primary && recall(ctx, st, robKIND_PRIMARY, table, key, nullptr)) return 1;
    rosRArr *rows = nullptr;
    int32_t r = constraints(ctx, st, "TABLE_NAME", table, type, &rows);
    if (r != 1) return r;
    // A key is built from exactly one matching row; otherwise *key stays null.
    if (rows->count == 1) {
        const ConstraintRow *c = static_cast<const ConstraintRow *>(rows->recP[0]);
        rosDKey *k = new_keys(ctx, 1);
        if (!k) {
            rosmaf(ctx, st, rows, &constraint_bind);
            return 0;
        }
        *k = rosDKey{copy(ctx, table), copy(ctx, c->name), copy(ctx, c->delete_rule), 0, nullptr};
        // c points into rows, so the rows are released after this call. The key is handed over
        // even if its columns could not be read: the caller then sees a result other than 1 and
        // still has a key to free.
        r = fill_columns(ctx, st, c->name, k, false);
        *key = k;
        // An incomplete key is not cached, so the next call queries again instead of repeating the
        // gap.
        if (primary && r == 1) remember(ctx, st, robKIND_PRIMARY, table, k, 1);
    }
    rosmaf(ctx, st, rows, &constraint_bind);
    return r;
}

// Common body of rosdgtck and rosdgtfk, which differ in the type letter; "R" also turns on the
// cache and the rosUNSUPP answer for other dialects.
int32_t key_list(ut_context *ctx, ros_store *st, const char *table, const char *type, int32_t *count, rosDKey **list)
{
    if (!count || !list) return rosNULL;
    *count = 0;
    *list = nullptr;
    bool foreign = type[0] == 'R';
    if (int32_t u = usable(st, foreign ? rosUNSUPP : 0); u != 1) return u;
    if (!table) return rosNULL;
    if (foreign && recall(ctx, st, robKIND_FOREIGN, table, list, count)) return 1;
    rosRArr *rows = nullptr;
    int32_t r = constraints(ctx, st, "TABLE_NAME", table, type, &rows);
    if (r != 1) return r;
    rosDKey *keys = new_keys(ctx, rows->count);
    if (!keys) {
        rosmaf(ctx, st, rows, &constraint_bind);
        return 0;
    }
    *count = (int32_t)rows->count;
    *list = keys;
    for (long i = 0; i < rows->count; i++) {
        const ConstraintRow *c = static_cast<const ConstraintRow *>(rows->recP[i]);
        keys[i] = rosDKey{copy(ctx, table), copy(ctx, c->name), copy(ctx, c->delete_rule), 0, nullptr};
        // One constraint without columns does not stop the loop: the remaining keys are still
        // filled and the list is returned, while r keeps the last failure. With results 1, 0, 1
        // the call returns 0 and a list of three.
        if (int32_t cr = fill_columns(ctx, st, c->name, &keys[i], false); cr != 1) r = cr;
    }
    rosmaf(ctx, st, rows, &constraint_bind);
    if (foreign && r == 1) remember(ctx, st, robKIND_FOREIGN, table, keys, *count);
    return r;
}

}  // namespace

// Deep copy: names, rules and column arrays are all newly allocated, so source and copy are freed
// independently with rosdftks. Null strings in the source become empty strings in the copy.
rosDKey *robkcp(ut_context *ctx, const rosDKey *keys, int32_t count)
{
    rosDKey *c = new_keys(ctx, count);
    if (!c) return nullptr;
    for (int32_t i = 0; i < count; i++) {
        const rosDKey &k = keys[i];
        c[i] = rosDKey{copy(ctx, k.table), copy(ctx, k.constraint), copy(ctx, k.delete_rule), k.count, nullptr};
        if (k.count) {
            c[i].columns = static_cast<rosDKeyColumn *>(sys_alloc(ctx, sizeof(rosDKeyColumn) * k.count));
            if (!c[i].columns) {
                // Count goes back to 0 so that it never promises columns that are not there.
                c[i].count = 0;
                continue;
            }
            for (uint16_t n = 0; n < k.count; n++)
                c[i].columns[n] = rosDKeyColumn{copy(ctx, k.columns[n].name), k.columns[n].position};
        }
    }
    return c;
}

namespace ros::db {

void free_keys(ut_context *ctx, void *keys, int32_t count)
{
    rosDKey *k = static_cast<rosDKey *>(keys);
    // rosdftks clears only the local pointer k; the caller's own pointer is stale after this call.
    rosdftks(ctx, &k, count);
}

}  // namespace ros::db

extern "C" {

int32_t rosdgtpk(ut_context *ctx, ros_store *st, const char *table, rosDKey **key)
{
    return single_key(ctx, st, table, "P", key);
}

int32_t rosdgtuk(ut_context *ctx, ros_store *st, const char *table, rosDKey **key)
{
    return single_key(ctx, st, table, "U", key);
}

int32_t rosdgtck(ut_context *ctx, ros_store *st, const char *table, int32_t *count, rosDKey **list)
{
    return key_list(ctx, st, table, "C", count, list);
}

int32_t rosdgtfk(ut_context *ctx, ros_store *st, const char *table, int32_t *count, rosDKey **list)
{
    return key_list(ctx, st, table, "R", count, list);
}

int32_t rosdgrpk(ut_context *ctx, ros_store *st, const rosDKey *foreign_key, rosDKey **key)
{
    if (!key) return rosNULL;
    *key = nullptr;
    if (int32_t u = usable(st, rosUNSUPP); u != 1) return u;
    if (!foreign_key || !foreign_key->constraint) return rosNULL;
    std::string name = pair_name(foreign_key);
    if (recall(ctx, st, robKIND_REFERENCED, name, key, nullptr)) return 1;
    rosRArr *rows = nullptr;
    // First of two steps: the foreign key's own row supplies the name of the constraint it refers
    // to. No type filter is needed, as the lookup is by constraint name.
    int32_t r = constraints(ctx, st, "CONSTRAINT_NAME", foreign_key->constraint, nullptr, &rows);
    if (r != 1) return r;
    if (rows->count == 1) {
        const ConstraintRow *c = static_cast<const ConstraintRow *>(rows->recP[0]);
        rosDKey *k = new_keys(ctx, 1);
        if (!k) {
            rosmaf(ctx, st, rows, &constraint_bind);
            return 0;
        }
        k->delete_rule = copy(ctx, "");
        // Second step: the referenced constraint's column rows supply its columns and also its
        // table, which the foreign key's row does not give. A key EMP_DEPT_FK with r_name DEPT_PK
        // thus yields table DEPT.
        r = fill_columns(ctx, st, c->r_name ? c->r_name : "", k, true);
        *key = k;
        if (r == 1) {
            remember(ctx, st, robKIND_REFERENCED, name, k, 1);
            remember(ctx, st, robKIND_PRIMARY, k->table, k, 1);
        }
    }
    rosmaf(ctx, st, rows, &constraint_bind);
    return r;
}

// The reverse of rosdgrpk: lists the foreign keys that refer to the given key. Their tables
// differ, so each record takes its table from its own row rather than from an argument.
int32_t rosdgrfk(ut_context *ctx, ros_store *st, const rosDKey *key, int32_t *count, rosDKey **list)
{
    if (!count || !list) return rosNULL;
    *count = 0;
    *list = nullptr;
    if (int32_t u = usable(st, rosUNSUPP); u != 1) return u;
    if (!key || !key->constraint) return rosNULL;
    std::string name = pair_name(key);
    if (recall(ctx, st, robKIND_REFERENCING, name, list, count)) return 1;
    rosRArr *rows = nullptr;
    int32_t r = constraints(ctx, st, "R_CONSTRAINT_NAME", key->constraint, nullptr, &rows);
    if (r != 1) return r;
    rosDKey *keys = new_keys(ctx, rows->count);
    if (!keys) {
        rosmaf(ctx, st, rows, &constraint_bind);
        return 0;
    }
    *count = (int32_t)rows->count;
    *list = keys;
    for (long i = 0; i < rows->count; i++) {
        const ConstraintRow *c = static_cast<const ConstraintRow *>(rows->recP[i]);
        keys[i] = rosDKey{copy(ctx, c->table), copy(ctx, c->name), copy(ctx, c->delete_rule), 0, nullptr};
        if (int32_t cr = fill_columns(ctx, st, c->name, &keys[i], false); cr != 1) r = cr;
        // Stores the relation in the other direction as well: a later rosdgrpk for this foreign
        // key finds the given key in the cache without a query.
        remember(ctx, st, robKIND_REFERENCED, pair_name(&keys[i]), key, 1);
    }
    rosmaf(ctx, st, rows, &constraint_bind);
    // Kept only if the columns of all keys were read; a partial list goes to the caller but not
    // into the cache.
    if (r == 1) remember(ctx, st, robKIND_REFERENCING, name, keys, *count);
    return r;
}

// Frees a list or a single key (count 1). The count must be the one returned with the list, as
// nothing in the array marks its end.
int32_t rosdftks(ut_context *ctx, rosDKey **list, int32_t count)
{
    if (!list || !*list) return 1;
    for (int32_t i = 0; i < count; i++) {
        rosDKey &k = (*list)[i];
        // Column names go before the array that holds their pointers, and the list itself goes
        // last, after its records have been read.
        for (uint16_t n = 0; n < k.count && k.columns; n++) sys_free(ctx, k.columns[n].name);
        sys_free(ctx, k.columns);
        sys_free(ctx, k.constraint);
        sys_free(ctx, k.table);
        sys_free(ctx, k.delete_rule);
    }
    sys_free(ctx, *list);
    *list = nullptr;
    // With *list now null, a second call on the same pointer returns at once.
    return 1;
}

}  // extern "C"
