// The tables and views of a database owner, their columns and the tables' triggers: each
// list read from the data dictionary on first request, kept until declared stale, then read
// again and merged with the nodes already there (the owner's stored units follow the same
// rules, stored_units.cpp).
//
// Invariants:
// 1. An owner's table and view lists are sorted by name; a table's trigger list by (owner
//    name, trigger name); a column list by (name, type) without regard to case.
// 2. A trigger is watched on its own owner's observer list: when that owner goes, so does the
//    trigger, whichever table it sits on.
// 3. A merge keeps a trigger the database did not list only when its status is 0.
//
// Entry points: depowtsync, depowvsync, depowtbinvalidate, depowvwinvalidate; depta*,
// depvw*, deptr*, depco*; deddetggetattr (the trigger entries of the dictionary reader).
#include "model_internal.h"

#include "db.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

// owner and db are borrowed pointers; deptadestroy frees the name, the lists, the triggers and the
// columns, but takes nothing out of the owner's table list. Its observers hear 1 when the table
// goes, 2 and 4 when its triggers or columns turn stale, 8 and 16 for a new trigger or column
// (passed as the subject), and 32 and 64 when a read changed the trigger or column list.
struct dep_db_table {
    dep_owner *owner;
    char *name;
    ca_list *columns;
    ca_list *triggers;
    // Scratch list of the nodes seen by the read in progress. The column read and the trigger read
    // share it and each clears it first, so one must end before the other starts. It owns nothing.
    ca_list *fetched;
    ca_list *observers;
    dep_connection_object *db;
    uint32_t state;
};

// Shaped like a table without triggers, but with its own event numbers: observers hear 1 when the
// view goes, 2 when its columns turn stale and 8 when a read changed them.
struct dep_db_view {
    dep_owner *owner;
    char *name;
    ca_list *columns;
    ca_list *fetched;
    ca_list *observers;
    dep_connection_object *db;
    uint32_t state;
};

// table is the table it sits on, owner the one it belongs to, and the two owners may differ.
// Observers hear 1 when the trigger goes, 2 when it turns stale, 4 when its status changes and 8
// once its definition has been read.
struct dep_db_trigger {
    dep_db_table *table;
    dep_owner *owner;
    char *name;
    int32_t timing;
    int32_t events;
    // 1 when the dictionary reports the trigger enabled, 2 when it reports anything else. The
    // dictionary callbacks set only these two, so 0 is left for a trigger created without a
    // status.
    uint32_t status;
    // Holds plain column names, copied strings that the trigger owns, and not dep_db_column nodes;
    // free_texts releases them.
    ca_list *columns;
    ca_list *observers;
    dep_session *session;
    char *display;
    // In order: column 8 of the definition row, the OLD name, the NEW name, and column 9 of the
    // row. An entry may be null, which deptrget hands out as an empty string.
    char *texts[4];
    uint32_t state;
};

// depcocreate sets exactly one of table and view. Both are null only while a column is being taken
// down, which tells depcodestroy that there is no list to take it out of.
struct dep_db_column {
    dep_db_table *table;
    dep_db_view *view;
    dep_owner *owner;
    char *name;
    char *type;
    ca_list *observers;
    dep_connection_object *db;
};

namespace {

// A plain bit means the list has been read and is not stale; its CHANGED partner means the latest
// read added or dropped something. The CHANGED bit is cleared when a read starts. Views use the
// two column bits in their own state.
enum : uint32_t { TA_COLUMNS = 0x01, TA_COLUMNS_CHANGED = 0x02, TA_TRIGGERS = 0x04, TA_TRIGGERS_CHANGED = 0x08 };
// Status and definition are read apart, since the status query is much smaller. The definition
// read brings the status with it and so sets both bits.
enum : uint32_t { TR_STATUS = 0x01, TR_DEFINITION = 0x02 };
enum : uint32_t { kDuplicateTable = 0x191F3001u, kDuplicateView = 0x191F5B01u, kDuplicateTrigger = 0x191F388Cu };

template <typename T> T *at(ca_context *c, ca_list *l, int32_t i) { return reinterpret_cast<T *>(calpitem(c, l, i)); }

// A nonzero result counts as an error for callers that check it: the destroy functions return it
// before they have freed anything, so an observer of event 1 can stop the removal.
uint32_t notify(ca_context *c, ca_list *observers, const void *subject, uint32_t event)
{
    return caoblnotify(c, observers, reinterpret_cast<uintptr_t>(subject), event);
}

// The sorted place of `name` among nodes with a name field; -1 when one of that name is there.
template <typename T> int32_t name_place(ca_context *c, ca_list *l, const char *name, T **found)
{
    // The list must already be sorted by depowcompnames, or the halving misses names.
    int32_t low = 0, high = calpnitems(c, l) - 1;
    *found = nullptr;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        T *n = at<T>(c, l, mid);
        const int32_t order = depowcompnames(n->name, name);
        if (order == 0) {
            *found = n;
            // On a match the result is the index of that node, so callers must test *found and not
            // the number returned.
            return mid;
        }
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    // Without a match low is where the name belongs. For D among A, C, E: mid 1 is C, so low
    // becomes 2; mid 2 is E, so high becomes 1; the loop ends and 2 is returned, between C and E.
    return low;
}

// Keeps at most 30 characters of the owner's name and 255 of the whole. A null owner gives a text
// that starts with the dot.
std::string qualified(const dep_owner *o, const char *name)
{
    char owner[31];
    std::snprintf(owner, sizeof owner, "%s", o ? o->name : "");
    char text[256];
    std::snprintf(text, sizeof text, "%s.%s", owner, name);
    return text;
}

// Empties the list but keeps it, so it can be filled again.
void free_texts(ca_context *c, ca_list *l)
{
    for (int32_t i = calpnitems(c, l) - 1; i >= 0; --i)
        dep_free(c, reinterpret_cast<void *>(calpitem(c, l, i)));
    calpclear(c, l);
}

void drop_columns(ca_context *c, ca_list *columns)
{
    // A null list is accepted, because a half-built table or view is also taken down through here.
    for (int32_t i = columns ? calpnitems(c, columns) - 1 : -1; i >= 0; --i) {
        auto *col = at<dep_db_column>(c, columns, i);
        // The column leaves the list and loses its parent pointers before it is destroyed, so
        // depcodestroy does not search the list again.
        calpdelete(c, columns, i);
        col->table = nullptr;
        col->view = nullptr;
        depcodestroy(c, col);
    }
}

// Reading a table's or view's columns: found by (name, type) or made, and columns the
// dictionary no longer lists dropped.
struct column_read {
    dep_db_table *table;
    dep_db_view *view;
    ca_list *columns;
    ca_list *fetched;
    uint32_t *state;
};

uint32_t found_column(ca_context *c, dep_session *, uintptr_t data, const char *name, const char *type)
{
    auto *r = reinterpret_cast<column_read *>(data);
    // The type is part of a column's identity. When ID changes from NUMBER(5) to NUMBER(10), no
    // match is found, a second node is made, and the old one is dropped after the read as
    // unlisted.
    dep_db_column *col = r->table ? depcotfind(c, r->table, name, type) : depcovfind(c, r->view, name, type);
    if (!col) {
        depco_request q{};
        // The mask tells depcocreate which type the untyped parent pointer has, so it must agree
        // with the pointer passed below.
        q.mask = r->table ? 0x1u : 0x800u;
        q.table = r->table;
        q.view = r->view;
        q.owner = r->table ? r->table->owner : r->view->owner;
        q.name = const_cast<char *>(name);
        q.type = const_cast<char *>(type);
        if (!(col = depcocreate(c, r->table ? static_cast<void *>(r->table) : static_cast<void *>(r->view), &q)))
            return caxercode(c);
        *r->state |= TA_COLUMNS_CHANGED;
    }
    // Old and new columns alike are recorded here, since the step after the read drops whatever is
    // missing from this list.
    return calpinsert(c, r->fetched, -2, reinterpret_cast<uintptr_t>(col)) ? caxercode(c) : 0;
}

uint32_t read_columns(ca_context *c, column_read r, dep_owner *owner, const char *name)
{
    calpclear(c, r.fetched);
    // The cast hides the callback's real parameters from the compiler. They must match what the
    // reader passes for this entry number, so change the two together.
    if (uint32_t e = dedde4run(c, owner->db->session, 13, reinterpret_cast<dedde_callback>(found_column),
                               reinterpret_cast<uintptr_t>(&r), owner->name, name))
        return e;
    // Each listed column is by now in both lists, so the held list is longer only if it has
    // columns that were not listed. Equal counts mean there is nothing to drop, and the set is not
    // built.
    if (calpnitems(c, r.columns) > calpnitems(c, r.fetched)) {
        std::unordered_set<uintptr_t> listed;
        for (int32_t k = 0; k < calpnitems(c, r.fetched); ++k)
            listed.insert(calpitem(c, r.fetched, k));
        // Runs from the end because depcodestroy takes the column out of this same list; the
        // indexes still to visit stay valid.
        for (int32_t j = calpnitems(c, r.columns) - 1; j >= 0; --j)
            if (!listed.count(calpitem(c, r.columns, j)))
                if (uint32_t e = depcodestroy(c, at<dep_db_column>(c, r.columns, j)))
                    return e;
        *r.state |= TA_COLUMNS_CHANGED;
    }
    calpclear(c, r.fetched);
    return 0;
}

uint32_t found_table(ca_context *c, dep_session *, uintptr_t data, const char *name)
{
    auto *o = reinterpret_cast<dep_owner *>(data);
    dep_db_table *t = nullptr;
    // Searches the list directly and ignores the place returned; deptacreate works out the place
    // again for a new name.
    name_place(c, o->tables, name, &t);
    if (!t) {
        depta_request q{};
        q.mask = 0x2;
        q.name = const_cast<char *>(name);
        if (!(t = deptacreate(c, o, &q)))
            return caxercode(c);
        o->state |= DEPOW_TABLES_CHANGED;
    }
    return calpinsert(c, o->fetched, -2, reinterpret_cast<uintptr_t>(t)) ? caxercode(c) : 0;
}

uint32_t found_view(ca_context *c, dep_session *, uintptr_t data, const char *name)
{
    auto *o = reinterpret_cast<dep_owner *>(data);
    dep_db_view *v = nullptr;
    name_place(c, o->views, name, &v);
    if (!v) {
        depvw_request q{};
        q.mask = 0x2;
        q.name = const_cast<char *>(name);
        if (!(v = depvwcreate(c, o, &q)))
            return caxercode(c);
        o->state |= DEPOW_VIEWS_CHANGED;
    }
    return calpinsert(c, o->fetched, -2, reinterpret_cast<uintptr_t>(v)) ? caxercode(c) : 0;
}

// The names the dictionary gave this read; everything else of `list` goes.
template <typename T, typename Destroy>
uint32_t drop_unlisted(ca_context *c, dep_owner *o, ca_list *list, uint32_t changed_bit, Destroy destroy)
{
    // Added nodes are already in the list, so a swap shows up too. With A, B, C held and A, C, D
    // listed, the callback has added D: 4 held against 3 fetched, and B goes.
    if (calpnitems(c, list) > calpnitems(c, o->fetched)) {
        std::unordered_set<uintptr_t> listed;
        for (int32_t k = 0; k < calpnitems(c, o->fetched); ++k)
            listed.insert(calpitem(c, o->fetched, k));
        for (int32_t j = calpnitems(c, list) - 1; j >= 0; --j) {
            T *n = at<T>(c, list, j);
            if (listed.count(reinterpret_cast<uintptr_t>(n)))
                continue;
            if (uint32_t e = destroy(n))
                return e;
            // The destroy functions of tables and views leave the owner's list alone, so the entry
            // is removed here. The node is already freed, and its pointer serves only as a value
            // to search for.
            calpfdelete(c, list, reinterpret_cast<uintptr_t>(n));
        }
        o->state |= changed_bit;
    }
    calpclear(c, o->fetched);
    return 0;
}

// A trigger goes with its owner.
uint32_t trigger_owner_event(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t)
{
    // The key is the trigger itself, as registered in deptrcreate. The registration also covers
    // events 2 and 4, which are ignored here.
    return (events & 0x1) ? deptrdestroy(c, reinterpret_cast<dep_db_trigger *>(key)) : 0;
}

// The row callback of a table's trigger read.
struct trigger_read {
    dep_db_table *table;
};

uint32_t found_trigger(ca_context *c, dep_session *, uintptr_t data, const char *owner, const char *name,
                       int32_t timing, int32_t events, const char *, const char *, int32_t enabled)
{
    auto *t = reinterpret_cast<dep_db_table *>(data);
    dep_db_trigger *tr = deptrfind(c, t, owner, name);
    deptr_request q{};
    // For a trigger already held only the status is refreshed. Its timing, events and texts wait
    // for deptrssync, which reads them again once the trigger has been invalidated.
    q.mask = 0x10;
    q.status = enabled ? 1 : 2;
    if (tr) {
        if (deptrset(c, tr, &q))
            return caxercode(c);
    } else {
        dep_owner *o = t->db ? depowfind(c, t->db, owner) : nullptr;
        if (!o)
            return 0;  // an owner the database picture does not hold: the row is skipped
        // Name, timing, status, owner and events. The owner must be given, because deptrcreate
        // otherwise assumes the table's owner.
        q.mask = 0x02 | 0x08 | 0x10 | 0x20 | 0x40;
        q.owner = o;
        q.name = const_cast<char *>(name);
        q.timing = timing;
        q.events = events;
        if (!(tr = deptrcreate(c, t, &q)))
            return caxercode(c);
        t->state |= TA_TRIGGERS_CHANGED;
    }
    return calpinsert(c, t->fetched, -2, reinterpret_cast<uintptr_t>(tr)) ? caxercode(c) : 0;
}

// "REFERENCING NEW AS n OLD AS o": the word after "NEW AS" or "OLD AS".
std::string referencing_name(const char *names, const char *which)
{
    std::string text = names ? names : "";
    const std::string key = std::string(which) + " AS ";
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        // The key must start a word, so a longer word that merely ends in NEW or OLD is passed
        // over.
        if (at == 0 || text[at - 1] == ' ') {
            // In "REFERENCING NEW AS n OLD AS o" the key "NEW AS " is found at 12, from is 19 and
            // to is 20, giving "n". For OLD no space follows, so the rest of the text is taken,
            // "o".
            size_t from = at + key.size(), to = text.find(' ', from);
            return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
        }
        at += key.size();
    }
    return std::string();
}

uint32_t set_text(ca_context *c, char *&slot, const char *value)
{
    // The copy is made before the old text is freed, so a failed allocation leaves the slot as it
    // was. A null value empties the slot.
    char *copy = value ? dep_strdup(c, value) : nullptr;
    if (value && !copy)
        return caxercode(c);
    dep_free(c, slot);
    slot = copy;
    return 0;
}

}  // namespace

// ---- The owner's tables and views

int32_t deptacompnames(const char *a, const char *b) { return depowcompnames(a, b); }
int32_t depvwcompnames(const char *a, const char *b) { return depowcompnames(a, b); }

// Marks the table list, and through deptainvalidate each table's columns and triggers, as stale.
// Nothing is read or freed here: the nodes stay, and the next depowtsync decides which of them go.
uint32_t depowtbinvalidate(ca_context *c, dep_owner *o)
{
    o->state &= ~DEPOW_TABLES_READ;
    for (int32_t i = calpnitems(c, o->tables) - 1; i >= 0; --i)
        if (uint32_t e = deptainvalidate(c, at<dep_db_table>(c, o->tables, i)))
            return e;
    return notify(c, o->observers, o, 8);
}

uint32_t depowvwinvalidate(ca_context *c, dep_owner *o)
{
    o->state &= ~DEPOW_VIEWS_READ;
    return notify(c, o->observers, o, 1024);
}

uint32_t depowtsync(ca_context *c, dep_owner *o)
{
    if (o->state & DEPOW_TABLES_READ)
        return 0;
    // The read bit is set before the query, so a call that comes back in while rows arrive, for
    // instance from an observer told of a new table, returns at once and does not start a second
    // read.
    o->state = (o->state | DEPOW_TABLES_READ) & ~DEPOW_TABLES_CHANGED;
    // A read that failed may have left nodes in this list, and the views' read uses it as well, so
    // it is emptied before the first row.
    calpclear(c, o->fetched);
    if (uint32_t e = dedde5run(c, o->db->session, 11, reinterpret_cast<dedde_callback>(found_table),
                               reinterpret_cast<uintptr_t>(o), o->name))
        return e;
    if (uint32_t e = drop_unlisted<dep_db_table>(c, o, o->tables, DEPOW_TABLES_CHANGED,
                                                 [&](dep_db_table *t) { return deptadestroy(c, t); }))
        return e;
    // The bit was set by found_table for an added table or by drop_unlisted for a dropped one. A
    // read that finds the same names tells nobody.
    return (o->state & DEPOW_TABLES_CHANGED) ? notify(c, o->observers, o, 512) : 0;
}

uint32_t depowvsync(ca_context *c, dep_owner *o)
{
    if (o->state & DEPOW_VIEWS_READ)
        return 0;
    // Same order as in depowtsync: mark as read, clear the shared list, query, drop, and notify
    // only on a change.
    o->state = (o->state | DEPOW_VIEWS_READ) & ~DEPOW_VIEWS_CHANGED;
    calpclear(c, o->fetched);
    if (uint32_t e = dedde5run(c, o->db->session, 20, reinterpret_cast<dedde_callback>(found_view),
                               reinterpret_cast<uintptr_t>(o), o->name))
        return e;
    if (uint32_t e = drop_unlisted<dep_db_view>(c, o, o->views, DEPOW_VIEWS_CHANGED,
                                                [&](dep_db_view *v) { return depvwdestroy(c, v); }))
        return e;
    return (o->state & DEPOW_VIEWS_CHANGED) ? notify(c, o->observers, o, 4096) : 0;
}

void dep_owner_drop_tables(ca_context *c, dep_owner *o)
{
    // Either list may be null. Each entry is removed before its node is destroyed, because
    // deptadestroy and depvwdestroy do not touch the owner's lists.
    for (ca_list *l : {o->tables, o->views})
        for (int32_t i = l ? calpnitems(c, l) - 1 : -1; i >= 0; --i) {
            const uintptr_t n = calpitem(c, l, i);
            calpdelete(c, l, i);
            if (l == o->tables)
                deptadestroy(c, reinterpret_cast<dep_db_table *>(n));
            else
                depvwdestroy(c, reinterpret_cast<dep_db_view *>(n));
        }
}

// ---- Tables

dep_db_table *deptacreate(ca_context *c, dep_owner *o, depta_request *r)
{
    // Without the name bit or a name, the table is created under the empty name, which can be
    // taken only once per owner like any other.
    const char *name = r && (r->mask & 0x2) && r->name ? r->name : "";
    dep_db_table *same = nullptr;
    const int32_t place = name_place(c, o->tables, name, &same);
    if (same) {
        caxer1push(c, kDuplicateTable, name);
        return nullptr;
    }
    auto *t = static_cast<dep_db_table *>(dep_alloc(c, sizeof(dep_db_table)));
    if (!t)
        return nullptr;
    t->owner = o;
    t->db = o->db;
    for (ca_list **l : {&t->observers, &t->triggers, &t->columns, &t->fetched})
        *l = calpcreate(c, 0, nullptr);
    t->name = dep_strdup(c, name);
    // The insert comes last in the chain, so on every failure the table is not yet in the owner's
    // list and deptadestroy can free it without leaving an entry behind.
    if (!t->observers || !t->triggers || !t->columns || !t->fetched || !t->name ||
        calpinsert(c, o->tables, place, reinterpret_cast<uintptr_t>(t))) {
        deptadestroy(c, t);
        return nullptr;
    }
    // Sent after the insert, so an observer that looks the table up by name finds it. The subject
    // is the new table, not the owner.
    notify(c, o->observers, t, 64);
    return t;
}

uint32_t deptaset(ca_context *, dep_db_table *, depta_request *) { return 0; }

uint32_t deptaget(ca_context *c, dep_db_table *t, depta_request *r)
{
    const uint32_t m = r->mask;
    if (m & 0x01)
        r->owner = t->owner;
    dep_text_out(c, m & 0x6, 0x2, 0x4, r->name, r->name_length, t->name);
    // Asking for the columns or triggers may run a dictionary read. The caller gets the table's
    // own list, not a copy, and a later read can change it. If the read fails, the fields filled
    // in before it stay filled.
    if (m & 0x08) {
        if (uint32_t e = deptacsync(c, t))
            return e;
        r->columns = t->columns;
    }
    if (m & 0x10) {
        if (uint32_t e = deptatsync(c, t))
            return e;
        r->triggers = t->triggers;
    }
    if (m & 0x20)
        r->observers = t->observers;
    if (m & 0x40)
        r->database = t->db;
    // The temporary string lives until the end of the full expression, so its characters are valid
    // for the whole call but must not be kept after it.
    if (m & 0x180)
        dep_text_out(c, m & 0x180, 0x80, 0x100, r->qualified, r->qualified_length, qualified(t->owner, t->name).c_str());
    return 0;
}

// The caller takes the table out of the owner's list. Triggers and columns go while their lists
// still exist, then the lists, then the observer list, and the table itself last.
uint32_t deptadestroy(ca_context *c, dep_db_table *t)
{
    if (!t)
        return 0;
    if (t->observers)
        if (uint32_t e = notify(c, t->observers, t, 1))
            return e;
    // Each trigger removes itself from this list in deptrdestroy, so the loop runs from the end
    // and deletes no entry itself.
    for (int32_t i = t->triggers ? calpnitems(c, t->triggers) - 1 : -1; i >= 0; --i)
        deptrdestroy(c, at<dep_db_trigger>(c, t->triggers, i));
    drop_columns(c, t->columns);
    for (ca_list *l : {t->triggers, t->columns, t->fetched})
        if (l)
            calpdestroy(c, l);
    if (t->observers)
        caobldestroy(c, t->observers);
    dep_free(c, t->name);
    dep_free(c, t);
    return 0;
}

uint32_t deptatginvalidate(ca_context *c, dep_db_table *t)
{
    t->state &= ~TA_TRIGGERS;
    // The triggers are marked too, since their status and definition carry read bits of their own.
    for (int32_t i = calpnitems(c, t->triggers) - 1; i >= 0; --i)
        if (uint32_t e = deptrinvalidate(c, at<dep_db_trigger>(c, t->triggers, i)))
            return e;
    return notify(c, t->observers, t, 2);
}

uint32_t deptaclinvalidate(ca_context *c, dep_db_table *t)
{
    t->state &= ~TA_COLUMNS;
    return notify(c, t->observers, t, 4);
}

uint32_t deptainvalidate(ca_context *c, dep_db_table *t)
{
    if (uint32_t e = deptatginvalidate(c, t))
        return e;
    return deptaclinvalidate(c, t);
}

uint32_t deptacsync(ca_context *c, dep_db_table *t)
{
    if (t->state & TA_COLUMNS)
        return 0;
    t->state = (t->state | TA_COLUMNS) & ~TA_COLUMNS_CHANGED;
    // Exactly one of the first two members is set; found_column uses it to tell a table's column
    // from a view's.
    if (uint32_t e = read_columns(c, {t, nullptr, t->columns, t->fetched, &t->state}, t->owner, t->name))
        return e;
    return (t->state & TA_COLUMNS_CHANGED) ? notify(c, t->observers, t, 64) : 0;
}

uint32_t deptatsync(ca_context *c, dep_db_table *t)
{
    if (t->state & TA_TRIGGERS)
        return 0;
    // Set before the query for the same reason as in depowtsync: observers hear of new triggers
    // while rows are still arriving.
    t->state = (t->state | TA_TRIGGERS) & ~TA_TRIGGERS_CHANGED;
    calpclear(c, t->fetched);
    char owner[31];
    std::snprintf(owner, sizeof owner, "%s", t->owner->name);
    if (uint32_t e = dedde4run(c, t->owner->db->session, 9, reinterpret_cast<dedde_callback>(found_trigger),
                               reinterpret_cast<uintptr_t>(t), t->name, owner))
        return e;
    if (calpnitems(c, t->triggers) > calpnitems(c, t->fetched)) {
        std::unordered_set<uintptr_t> listed;
        for (int32_t k = 0; k < calpnitems(c, t->fetched); ++k)
            listed.insert(calpitem(c, t->fetched, k));
        for (int32_t j = calpnitems(c, t->triggers) - 1; j >= 0; --j) {
            auto *tr = at<dep_db_trigger>(c, t->triggers, j);
            // A trigger with status 0 did not come from the dictionary, so its absence there
            // proves nothing and it stays. deptrdestroy takes the others out of the list itself,
            // so there is no delete here.
            if (!listed.count(reinterpret_cast<uintptr_t>(tr)) && tr->status != 0)
                if (uint32_t e = deptrdestroy(c, tr))
                    return e;
        }
        t->state |= TA_TRIGGERS_CHANGED;
    }
    calpclear(c, t->fetched);
    return (t->state & TA_TRIGGERS_CHANGED) ? notify(c, t->observers, t, 32) : 0;
}

dep_db_table *deptafind(ca_context *c, dep_owner *o, const char *name)
{
    // Reads the table list first if it is stale. Null can therefore mean no owner, a failed read
    // or no such table.
    if (!o || depowtsync(c, o))
        return nullptr;
    dep_db_table *t = nullptr;
    name_place(c, o->tables, name ? name : "", &t);
    return t;
}

// ---- Views

dep_db_view *depvwcreate(ca_context *c, dep_owner *o, depvw_request *r)
{
    const char *name = r && (r->mask & 0x2) && r->name ? r->name : "";
    dep_db_view *same = nullptr;
    const int32_t place = name_place(c, o->views, name, &same);
    if (same) {
        caxer1push(c, kDuplicateView, name);
        return nullptr;
    }
    auto *v = static_cast<dep_db_view *>(dep_alloc(c, sizeof(dep_db_view)));
    if (!v)
        return nullptr;
    v->owner = o;
    v->db = o->db;
    for (ca_list **l : {&v->observers, &v->columns, &v->fetched})
        *l = calpcreate(c, 0, nullptr);
    v->name = dep_strdup(c, name);
    // As with tables, the insert is the last step that can fail, so the view taken down below is
    // not in the owner's list.
    if (!v->observers || !v->columns || !v->fetched || !v->name ||
        calpinsert(c, o->views, place, reinterpret_cast<uintptr_t>(v))) {
        depvwdestroy(c, v);
        return nullptr;
    }
    notify(c, o->observers, v, 2048);
    return v;
}

uint32_t depvwset(ca_context *, dep_db_view *, depvw_request *) { return 0; }

uint32_t depvwget(ca_context *c, dep_db_view *v, depvw_request *r)
{
    const uint32_t m = r->mask;
    if (m & 0x01)
        r->owner = v->owner;
    dep_text_out(c, m & 0x6, 0x2, 0x4, r->name, r->name_length, v->name);
    if (m & 0x08) {
        if (uint32_t e = depvwcsync(c, v))
            return e;
        r->columns = v->columns;
    }
    if (m & 0x10)
        r->observers = v->observers;
    if (m & 0x20)
        r->database = v->db;
    if (m & 0xC0)
        dep_text_out(c, m & 0xC0, 0x40, 0x80, r->qualified, r->qualified_length, qualified(v->owner, v->name).c_str());
    return 0;
}

// Follows deptadestroy without the trigger step; here too the caller removes the view from the
// owner's list.
uint32_t depvwdestroy(ca_context *c, dep_db_view *v)
{
    if (!v)
        return 0;
    if (v->observers)
        if (uint32_t e = notify(c, v->observers, v, 1))
            return e;
    drop_columns(c, v->columns);
    for (ca_list *l : {v->columns, v->fetched})
        if (l)
            calpdestroy(c, l);
    if (v->observers)
        caobldestroy(c, v->observers);
    dep_free(c, v->name);
    dep_free(c, v);
    return 0;
}

uint32_t depvwclinvalidate(ca_context *c, dep_db_view *v)
{
    v->state &= ~TA_COLUMNS;
    return notify(c, v->observers, v, 2);
}

uint32_t depvwinvalidate(ca_context *c, dep_db_view *v) { return depvwclinvalidate(c, v); }

uint32_t depvwcsync(ca_context *c, dep_db_view *v)
{
    if (v->state & TA_COLUMNS)
        return 0;
    v->state = (v->state | TA_COLUMNS) & ~TA_COLUMNS_CHANGED;
    if (uint32_t e = read_columns(c, {nullptr, v, v->columns, v->fetched, &v->state}, v->owner, v->name))
        return e;
    return (v->state & TA_COLUMNS_CHANGED) ? notify(c, v->observers, v, 8) : 0;
}

dep_db_view *depvwfind(ca_context *c, dep_owner *o, const char *name)
{
    // Like deptafind, this may query the dictionary, and null does not tell a failed read from an
    // unknown name.
    if (!o || depowvsync(c, o))
        return nullptr;
    dep_db_view *v = nullptr;
    name_place(c, o->views, name ? name : "", &v);
    return v;
}

// ---- Triggers

int32_t deptrcompnames(const char *owner_a, const char *name_a, const char *owner_b, const char *name_b)
{
    // The owner decides first and the name only breaks ties, so triggers of one owner stand
    // together in a table's list.
    const int32_t owners = depowcompnames(owner_a, owner_b);
    return owners ? owners : depowcompnames(name_a, name_b);
}

dep_db_trigger *deptrcreate(ca_context *c, dep_db_table *t, deptr_request *r)
{
    // A trigger may belong to another owner than its table; without the owner bit it gets the
    // table's.
    dep_owner *o = (r->mask & 0x20) && r->owner ? r->owner : t->owner;
    const char *name = (r->mask & 0x02) && r->name ? r->name : "";
    int32_t place = 0;
    // Looks for the first trigger that sorts after the new one, which is the insert position. An
    // equal owner and name on the way is refused as a duplicate.
    for (; place < calpnitems(c, t->triggers); ++place) {
        auto *other = at<dep_db_trigger>(c, t->triggers, place);
        const int32_t order = deptrcompnames(other->owner->name, other->name, o->name, name);
        if (order == 0) {
            caxer1push(c, kDuplicateTrigger, name);
            return nullptr;
        }
        if (order > 0)
            break;
    }
    // status, state, the texts and the display are not set in this function unless the request
    // gives them, so they depend on dep_alloc returning zeroed memory.
    auto *tr = static_cast<dep_db_trigger *>(dep_alloc(c, sizeof(dep_db_trigger)));
    if (!tr)
        return nullptr;
    tr->table = t;
    tr->owner = o;
    tr->timing = 1;
    tr->session = t->db ? t->db->session : nullptr;
    tr->observers = calpcreate(c, 0, nullptr);
    tr->columns = calpcreate(c, 0, nullptr);
    tr->name = dep_strdup(c, name);
    bool ok = tr->observers && tr->columns && tr->name;
    if (ok) {
        // A copy of the request without the name bit: the name is already stored, and the caller's
        // request stays unchanged.
        deptr_request rest = *r;
        rest.mask &= ~0x02u;
        ok = deptrset(c, tr, &rest) == 0 && calpinsert(c, t->triggers, place, reinterpret_cast<uintptr_t>(tr)) == 0;
    }
    // Registers the trigger on its owner's observer list with itself as the key, so that
    // trigger_owner_event can destroy it and deptrdestroy can find the registration. If this
    // fails, the trigger is taken out of the table's list again.
    if (ok) {
        caob_attributes a{};
        a.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        a.event_mask = 1 | 2 | 4;
        a.callback = trigger_owner_event;
        a.key = reinterpret_cast<uintptr_t>(tr);
        ok = caobappend(c, o->observers, &a) == 0;
        if (!ok)
            calpfdelete(c, t->triggers, reinterpret_cast<uintptr_t>(tr));
    }
    if (!ok) {
        // With both pointers cleared, deptrdestroy skips the table's list and the owner's
        // observers, where this trigger is not entered.
        tr->table = nullptr;
        tr->owner = nullptr;
        deptrdestroy(c, tr);
        return nullptr;
    }
    notify(c, t->observers, tr, 8);
    return tr;
}

uint32_t deptrset(ca_context *c, dep_db_trigger *tr, deptr_request *r)
{
    const uint32_t m = r->mask;
    // The new status is stored before the observers are told, so they can read it from the
    // trigger. Setting the same status again tells nobody.
    if ((m & 0x10) && r->status != tr->status) {
        tr->status = r->status;
        if (uint32_t e = notify(c, tr->observers, tr, 4))
            return e;
    }
    if (m & 0x08)
        tr->timing = r->timing;
    if (m & 0x40)
        tr->events = r->events;
    if (m & 0x02)
        if (uint32_t e = set_text(c, tr->name, r->name ? r->name : ""))
            return e;
    // Each text has two neighbouring bits, which is why the values step by four. Setting looks at
    // the lower bit only; deptrget serves both.
    static const uint32_t text_bits[4] = {0x1000, 0x4000, 0x10000, 0x40000};
    for (int i = 0; i < 4; ++i)
        if (m & text_bits[i])
            if (uint32_t e = set_text(c, tr->texts[i], r->texts[i]))
                return e;
    return 0;
}

uint32_t deptrget(ca_context *c, dep_db_trigger *tr, deptr_request *r)
{
    const uint32_t m = r->mask;
    // These fields come from the definition query, which runs here only if the definition is
    // stale. Owner, table and name are known from creation and need no query.
    if (m & (0x08 | 0x40 | 0x1000 | 0x4000 | 0x10000 | 0x40000 | 0x100000))
        if (uint32_t e = deptrssync(c, tr))
            return e;
    if (m & 0x01)
        r->table = tr->table;
    if (m & 0x20)
        r->owner = tr->owner;
    dep_text_out(c, m & 0x6, 0x2, 0x4, r->name, r->name_length, tr->name);
    if (m & 0x08)
        r->timing = tr->timing;
    if (m & 0x40)
        r->events = tr->events;
    // Runs the status query only if needed; a definition read just above has already marked the
    // status as read.
    if (m & 0x10) {
        if (uint32_t e = deptrsync(c, tr))
            return e;
        r->status = tr->status;
    }
    if (m & 0x80)
        r->observers = tr->observers;
    static const uint32_t text_bits[4] = {0x1000, 0x4000, 0x10000, 0x40000};
    for (int i = 0; i < 4; ++i)
        if (m & (text_bits[i] | text_bits[i] << 1))
            dep_text_out(c, m & (text_bits[i] | text_bits[i] << 1), text_bits[i], text_bits[i] << 1, r->texts[i],
                         r->text_lengths[i], tr->texts[i] ? tr->texts[i] : "");
    if (m & 0x100000)
        r->columns = tr->columns;
    // Built from the values held at this point, since these two bits alone cause no read. They
    // come after the reads above, so fields asked for in the same request are fresh.
    if (m & 0x300) {
        // The owner is shown only when it differs from the table's, and a star marks any status
        // but 1. A disabled trigger LOG of owner OPS on another owner's table starts with
        // "OPS.LOG*", followed by timing and events in brackets.
        const bool foreign = tr->table && tr->owner != tr->table->owner;
        const std::string shown = foreign ? qualified(tr->owner, tr->name) : std::string(tr->name);
        char timing[128], events[128];
        deptrtname(c, tr->session, tr->timing, timing, sizeof timing);
        deptrename(c, tr->session, tr->events, events, sizeof events);
        const char *strings[] = {shown.c_str(), tr->status == 1 ? "" : "*", timing, events};
        char text[256];
        if (uint32_t e = dexstprintf(c, text, sizeof text, "%s%s (%s %s)", strings, 4, nullptr, 0))
            return e;
        if (uint32_t e = set_text(c, tr->display, text))
            return e;
        dep_text_out(c, m & 0x300, 0x100, 0x200, r->display, r->display_length, text);
    }
    if (m & 0xC00)
        dep_text_out(c, m & 0xC00, 0x400, 0x800, r->qualified, r->qualified_length,
                     qualified(tr->owner, tr->name).c_str());
    return 0;
}

uint32_t deptrdestroy(ca_context *c, dep_db_trigger *tr)
{
    if (!tr)
        return 0;
    if (tr->observers)
        if (uint32_t e = notify(c, tr->observers, tr, 1))
            return e;
    // The host handle goes before the memory does, or a handle would still lead to a freed
    // trigger.
    if (dep_session_context *cx = tr->session ? dep_cx(tr->session) : nullptr)
        if (const int32_t h = dep_host_handle_find(cx, DEP_HOST_DB_TRIGGER, tr))
            dep_host_handle_forget(cx, h);
    // Takes back the registration made in deptrcreate. If it stayed, the owner's next event would
    // call trigger_owner_event with a freed key.
    if (tr->owner && tr->owner->observers)
        caobremove(c, tr->owner->observers, reinterpret_cast<uintptr_t>(tr));
    if (tr->table && tr->table->triggers)
        calpfdelete(c, tr->table->triggers, reinterpret_cast<uintptr_t>(tr));
    if (tr->columns) {
        free_texts(c, tr->columns);
        calpdestroy(c, tr->columns);
    }
    if (tr->observers)
        caobldestroy(c, tr->observers);
    for (char *t : tr->texts)
        dep_free(c, t);
    dep_free(c, tr->display);
    dep_free(c, tr->name);
    dep_free(c, tr);
    return 0;
}

// The held values stay readable; only the bits are cleared, so the next deptrget that needs status
// or definition queries again.
uint32_t deptrinvalidate(ca_context *c, dep_db_trigger *tr)
{
    tr->state &= ~(TR_STATUS | TR_DEFINITION);
    return notify(c, tr->observers, tr, 2);
}

uint32_t deptrsync(ca_context *c, dep_db_trigger *tr)
{
    if (tr->state & TR_STATUS)
        return 0;
    tr->state |= TR_STATUS;
    // Both reads append the column names, so the old ones must go first or they would be listed
    // twice.
    free_texts(c, tr->columns);
    if (uint32_t e = deddetggetattr(c, tr->session, tr, 0x10)) {
        // The bit was set before the query to stop a nested call from starting another read. A
        // failure clears it, so the next request tries again.
        tr->state &= ~TR_STATUS;
        return e;
    }
    return 0;
}

uint32_t deptrssync(ca_context *c, dep_db_trigger *tr)
{
    if (tr->state & TR_DEFINITION)
        return 0;
    // The definition query delivers the status as well, so one read settles both bits.
    tr->state |= TR_DEFINITION | TR_STATUS;
    // A trigger with status 0 has no dictionary row to read, so its own values stand as the
    // definition.
    if (tr->status == 0)
        return 0;
    free_texts(c, tr->columns);
    // The selector combines the definition bits of deptrget: 0x08 and 0x40 for timing and events,
    // 0x1000, 0x4000, 0x10000 and 0x40000 for the texts, and 0x100000 for the columns.
    if (uint32_t e = deddetggetattr(c, tr->session, tr, 0x155048)) {
        tr->state &= ~(TR_DEFINITION | TR_STATUS);
        return e;
    }
    return notify(c, tr->observers, tr, 8);
}

dep_db_trigger *deptrfind(ca_context *c, dep_db_table *t, const char *owner, const char *name)
{
    // The owner's name is turned into its node first, so the loop can compare pointers. Only the
    // triggers already held are searched; no trigger read is started, which lets found_trigger
    // call this in the middle of one.
    dep_owner *o = t && t->db ? depowfind(c, t->db, owner ? owner : "") : nullptr;
    if (!o)
        return nullptr;
    for (int32_t i = 0; i < calpnitems(c, t->triggers); ++i) {
        auto *tr = at<dep_db_trigger>(c, t->triggers, i);
        if (tr->owner == o && depowcompnames(tr->name, name) == 0)
            return tr;
    }
    return nullptr;
}

uint32_t deptrtname(ca_context *c, dep_session *s, int32_t timing, char *out, uint32_t size)
{
    // Values other than 1, 2, 5 and 6 share the last code.
    const uint32_t code = timing == 1   ? 0x191F3881u
                          : timing == 2 ? 0x191F3882u
                          : timing == 5 ? 0x191F3883u
                          : timing == 6 ? 0x191F3884u
                                        : 0x191F3880u;
    const std::string text = s ? dep_message_text(c, s, code, 0) : std::string();
    // Without a session, or when the message is empty, the fixed text is used. The result is cut
    // to fit size and always ends with a null character, provided size is not 0.
    std::snprintf(out, size, "%s", text.empty() ? "deptrtname ERROR" : text.c_str());
    return 0;
}

uint32_t deptrename(ca_context *c, dep_session *s, int32_t events, char *out, uint32_t size)
{
    // Indexed by the events value, not in the order of the codes: 3 picks 0x191F3888 and 4 picks
    // 0x191F3887. Values outside 0 to 7 get the code of entry 0.
    static const uint32_t codes[8] = {0x191F3880u, 0x191F3885u, 0x191F3886u, 0x191F3888u,
                                      0x191F3887u, 0x191F3889u, 0x191F388Au, 0x191F388Bu};
    const uint32_t code = events >= 0 && events < 8 ? codes[events] : 0x191F3880u;
    const std::string text = s ? dep_message_text(c, s, code, 0) : std::string();
    std::snprintf(out, size, "%s", text.empty() ? "deptrename ERROR" : text.c_str());
    return 0;
}

// ---- The dictionary reader's trigger entries: 12 the definition (with the UPDATE OF
// columns), 17 the status (with them too).

namespace {

uint32_t read_trigger_columns(ca_context *c, dep_session *s, dep_db_trigger *tr, const char *owner, const char *table)
{
    auto append = [](ca_context *cc, dep_session *, uintptr_t data, const char *name) -> uint32_t {
        auto *t = reinterpret_cast<dep_db_trigger *>(data);
        char *copy = dep_strdup(cc, name);
        // The list takes over the copy once the insert succeeds; until then the copy is freed here
        // on failure.
        if (!copy || calpinsert(cc, t->columns, -2, reinterpret_cast<uintptr_t>(copy))) {
            dep_free(cc, copy);
            return caxercode(cc);
        }
        return 0;
    };
    return dep_dictionary_rows(c, s, dep_trigger_columns_statement, {owner, table, tr->name}, 1, 128, [&](const char *const *row) {
                                   return append(c, s, reinterpret_cast<uintptr_t>(tr), row[0] ? row[0] : "");
                               });
}

}  // namespace

uint32_t deddetggetattr(ca_context *c, dep_session *s, dep_db_trigger *tr, uint32_t selector)
{
    char owner[31], table[31], name[31];
    // The names used in the queries are cut to 30 characters. A missing owner or table gives an
    // empty string.
    std::snprintf(owner, sizeof owner, "%s", tr->owner ? tr->owner->name : "");
    std::snprintf(table, sizeof table, "%s", tr->table ? tr->table->name : "");
    std::snprintf(name, sizeof name, "%s", tr->name);
    // The definition is tested first and sets the status too, so a selector with bits of both
    // kinds runs only this query. 0x155048 from deptrssync comes here, 0x10 from deptrsync goes to
    // the branch below.
    if (selector & 0x155000) {
        if (uint32_t e = dep_dictionary_rows(
                c, s, dep_dictionary_statement(12), {owner, table, name}, 10, 32767, [&](const char *const *row) -> uint32_t {
                    const std::string old_name = referencing_name(row[7], "OLD");
                    const std::string new_name = referencing_name(row[7], "NEW");
                    deptr_request q{};
                    q.mask = 0x08 | 0x40 | 0x10 | 0x1000 | 0x4000 | 0x10000 | 0x40000;
                    q.timing = deddetconstant(c, row[2]);
                    q.events = deddegconstant(c, row[3]);
                    q.status = row[6] && std::strcmp(row[6], "ENABLED") == 0 ? 1 : 2;
                    // The row and the two local strings live only during this callback, which is
                    // enough because deptrset stores copies. A null column clears its text, while
                    // a missing OLD or NEW name is stored as an empty string.
                    q.texts[0] = const_cast<char *>(row[8]);
                    q.texts[1] = const_cast<char *>(old_name.c_str());
                    q.texts[2] = const_cast<char *>(new_name.c_str());
                    q.texts[3] = const_cast<char *>(row[9]);
                    return deptrset(c, tr, &q);
                }))
            return e;
        return read_trigger_columns(c, s, tr, owner, table);
    }
    if (selector & 0x10) {
        if (uint32_t e = dep_dictionary_rows(
                c, s, dep_dictionary_statement(17), {owner, table, name}, 1, 128, [&](const char *const *row) -> uint32_t {
                    deptr_request q{};
                    q.mask = 0x10;
                    q.status = row[0] && std::strcmp(row[0], "ENABLED") == 0 ? 1 : 2;
                    return deptrset(c, tr, &q);
                }))
            return e;
        return read_trigger_columns(c, s, tr, owner, table);
    }
    return 0;
}

// ---- Columns

int32_t depcocompnames(const char *name_a, const char *type_a, const char *name_b, const char *type_b)
{
    // Null counts as the empty string, and the result is always -1, 0 or 1. ID NUMBER against id
    // DATE: the names are equal without regard to case, so the types decide, and the answer is 1.
    const int names = strcasecmp(name_a ? name_a : "", name_b ? name_b : "");
    if (names)
        return names < 0 ? -1 : 1;
    const int types = strcasecmp(type_a ? type_a : "", type_b ? type_b : "");
    return types < 0 ? -1 : types > 0 ? 1 : 0;
}

dep_db_column *depcocreate(ca_context *c, void *parent, depco_request *r)
{
    // The bits say what the parent pointer really is; a wrong bit would treat a view as a table.
    // With neither bit the result is null and no error is pushed.
    dep_db_table *t = (r->mask & 0x1) ? static_cast<dep_db_table *>(parent) : nullptr;
    dep_db_view *v = !t && (r->mask & 0x800) ? static_cast<dep_db_view *>(parent) : nullptr;
    if (!t && !v)
        return nullptr;
    ca_list *columns = t ? t->columns : v->columns;
    auto *col = static_cast<dep_db_column *>(dep_alloc(c, sizeof(dep_db_column)));
    if (!col)
        return nullptr;
    col->table = t;
    col->view = v;
    col->owner = r->owner ? r->owner : t ? t->owner : v->owner;
    col->db = t ? t->db : v->db;
    col->name = dep_strdup(c, r->name ? r->name : "");
    col->type = dep_strdup(c, r->type ? r->type : "");
    col->observers = calpcreate(c, 0, nullptr);
    // Finds the first column that sorts after the new one. Equal columns are not refused, so the
    // new one would go behind them; found_column avoids this by searching first.
    int32_t place = 0;
    while (place < calpnitems(c, columns)) {
        auto *other = at<dep_db_column>(c, columns, place);
        // The copies are checked only after this loop, so a failed one is compared as an empty
        // string here.
        if (depcocompnames(other->name, other->type, col->name ? col->name : "", col->type ? col->type : "") > 0)
            break;
        ++place;
    }
    if (!col->name || !col->type || !col->observers || depcoset(c, col, r) ||
        calpinsert(c, columns, place, reinterpret_cast<uintptr_t>(col))) {
        // The column is in no list yet, so the parent pointers are cleared to keep depcodestroy
        // from searching one.
        col->table = nullptr;
        col->view = nullptr;
        depcodestroy(c, col);
        return nullptr;
    }
    // Only a table announces a single new column. A view's observers learn of it from event 8,
    // when depvwcsync finishes.
    if (t)
        notify(c, t->observers, col, 16);
    return col;
}

uint32_t depcoset(ca_context *, dep_db_column *, depco_request *) { return 0; }

uint32_t depcoget(ca_context *c, dep_db_column *col, depco_request *r)
{
    const uint32_t m = r->mask;
    dep_text_out(c, m & 0x6, 0x2, 0x4, r->name, r->name_length, col->name);
    dep_text_out(c, m & 0x600, 0x200, 0x400, r->type, r->type_length, col->type);
    if (m & 0x1)
        r->table = col->table;
    if (m & 0x800)
        r->view = col->view;
    if (m & 0x100)
        r->owner = col->owner;
    if (m & 0x8)
        r->observers = col->observers;
    if (m & 0x30) {
        // Name and type in the form "ID (NUMBER)", cut to 256 characters.
        char text[257];
        std::snprintf(text, sizeof text, "%s (%s)", col->name, col->type);
        dep_text_out(c, m & 0x30, 0x10, 0x20, r->label, r->label_length, text);
    }
    if (m & 0xC0)
        dep_text_out(c, m & 0xC0, 0x40, 0x80, r->qualified, r->qualified_length, qualified(col->owner, col->name).c_str());
    return 0;
}

uint32_t depcodestroy(ca_context *c, dep_db_column *col)
{
    if (!col)
        return 0;
    if (col->observers)
        if (uint32_t e = notify(c, col->observers, col, 1))
            return e;
    // Takes the column out of its parent's list, so callers that loop over that list must run from
    // the end or detach the column first, as drop_columns does.
    ca_list *columns = col->table ? col->table->columns : col->view ? col->view->columns : nullptr;
    if (columns)
        calpfdelete(c, columns, reinterpret_cast<uintptr_t>(col));
    if (col->observers)
        caobldestroy(c, col->observers);
    dep_free(c, col->name);
    dep_free(c, col->type);
    dep_free(c, col);
    return 0;
}

dep_db_column *depcotfind(ca_context *c, dep_db_table *t, const char *name, const char *type)
{
    // Searches only the columns already held and starts no read, so found_column can use it while
    // rows arrive. A null table gives null.
    for (int32_t i = 0; t && i < calpnitems(c, t->columns); ++i) {
        auto *col = at<dep_db_column>(c, t->columns, i);
        if (depcocompnames(col->name, col->type, name, type) == 0)
            return col;
    }
    return nullptr;
}

dep_db_column *depcovfind(ca_context *c, dep_db_view *v, const char *name, const char *type)
{
    // The same search over a view's columns, with the same rule that name and type must both
    // match.
    for (int32_t i = 0; v && i < calpnitems(c, v->columns); ++i) {
        auto *col = at<dep_db_column>(c, v->columns, i);
        if (depcocompnames(col->name, col->type, name, type) == 0)
            return col;
    }
    return nullptr;
}
