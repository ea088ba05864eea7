// The block statements: the column selector's passes over a block's items, the fourteen
// statement templates built from them, binding and defining a selector's columns, and the
// runner that builds (or reuses), parses, binds, executes and fetches a block statement.
#include <algorithm>
#include <cstring>

#include "ifbkf.h"
#include "iffix.h"
#include "ca_sqltok.h"
#include "ict.h"
#include "ifksql.h"
#include "ifkzqn.h"
#include "irm.h"
#include "ifrff.h"
#include "ca_check.h"
#include "ifz.h"
#include "jorvane.h"
#include "sif.h"

namespace {

iffi_item *head(ifbk *block) { return block->items; }

// Items after the list head in order, then the head: ROWID (the head) is always last.
template <typename F> void each_item(ifbk *block, F f)
{
    iffi_item *h = head(block);
    if (!h) return;
    // The list is circular, so the walk ends on coming back to the head; a null link ends it too.
    // An f that answers false stops the whole walk, and the head is then not visited either.
    for (iffi_item *i = h->next; i && i != h; i = i->next)
        if (!i->excluded && !f(i)) return;
    if (!h->excluded) f(h);
}

// Reads the record that ifksql_build or the runner has put in statement_record, with iffi_fdn as
// the index into its values. Answers nullptr when there is no record or the index is out of range,
// and the callers here take that as unchanged or empty.
const iffr_value *value_of(ifbk *block, const iffi_item *item)
{
    ifrc_record *r = block->runtime->statement_record;
    if (!r || item->iffi_fdn < 0 || static_cast<size_t>(item->iffi_fdn) >= r->values.size()) return nullptr;
    return &r->values[item->iffi_fdn];
}

// IFKR_ALL_CHANGED filters each item by its changed mark; IFKR_MARKED_CHANGED filters just those
// flagged IFFI_CHANGED_ONLY. With neither applying, the item passes whatever its value. An item
// without a value in the record counts as unchanged once the filter applies.
bool changed_rule(ifkr *s, ifbk *block, iffi_item *i)
{
    if (((i->iffi_flg & IFFI_CHANGED_ONLY) && (s->ifkr_flg & IFKR_MARKED_CHANGED)) || (s->ifkr_flg & IFKR_ALL_CHANGED)) {
        const iffr_value *v = value_of(block, i);
        return v && (v->iffr_flg & IFFR_CHANGED);
    }
    return true;
}

bool not_written(const iffi_item *i) { return i->iffi_flg & (IFFI_NOT_WRITTEN_1 | IFFI_NOT_WRITTEN_2); }

// The columns of one pass: 1 the changed-column pass, 2 the key pass, 0 the plain pass.
std::vector<iffi_item *> pass(ifkr *s, ifbk *block, int32_t which, bool counting)
{
    std::vector<iffi_item *> out;
    const uint32_t f = s->ifkr_flg;
    each_item(block, [&](iffi_item *i) {
        if (which == 1) {
            if (!(f & IFKR_BASE) || !(i->iffi_flg & IFFI_BASE_TABLE)) return true;
            if ((f & IFKR_WRITTEN) && not_written(i)) return true;
            if ((i->iffi_flg & IFFI_ROWID) && (f & IFKR_ROWID)) return true;
            // The ROWID item never enters the changed-column pass, so it cannot turn up in a SET
            // list or an INSERT column list. It comes in through the key pass or the plain pass.
            if (i->iffi_flg & IFFI_ROWID) return true;
            if ((f & IFKR_PRIVILEGE) && (i->iffi_flg & IFFI_NO_UPDATE)) return true;
            if (block->runtime->key_mode == IFBK_NON_UPDATEABLE_PRIMARY_KEY && (i->iffi_flg & IFFI_PRIMARY_KEY))
                return true;
            if (changed_rule(s, block, i)) out.push_back(i);
        } else if (which == 2) {
            if ((f & IFKR_ROWID) && (i->iffi_flg & IFFI_ROWID)) {
                out.push_back(i);
            } else if ((f & IFKR_KEYS) && (i->iffi_flg & IFFI_PRIMARY_KEY) && !(i->iffi_flg & IFFI_ROWID)) {
                const iffr_value *v = value_of(block, i);
                const bool empty = !v || !v->present;
                // An empty key is treated differently by the two uses. While counting it is left
                // out and marks the selector as value dependent; otherwise it is kept, because
                // key_condition still has to write IS NULL for it.
                if (counting && empty)
                    s->ifkr_flg |= IFKR_VALUE_DEPENDENT;
                else
                    out.push_back(i);
            }
        } else {
            // Three independent ways in: base table columns other than ROWID, the ROWID when asked
            // for, and primary keys when asked for. An item that meets two of them is still added
            // once, and each_item puts ROWID at the end.
            const bool qualifies = ((f & IFKR_BASE) && (i->iffi_flg & IFFI_BASE_TABLE) && !(i->iffi_flg & IFFI_ROWID)) ||
                                   ((f & IFKR_ROWID) && (i->iffi_flg & IFFI_ROWID)) ||
                                   ((f & IFKR_KEYS) && (i->iffi_flg & IFFI_PRIMARY_KEY));
            if (!qualifies) return true;
            if ((f & IFKR_WRITTEN) && not_written(i)) return true;
            if (changed_rule(s, block, i)) out.push_back(i);
        }
        return true;
    });
    return out;
}

// Every column the selector binds, in pass order.
std::vector<iffi_item *> columns(ifkr *s, ifbk *block)
{
    // The changed columns come before the keys because an UPDATE's text has its SET list before
    // its WHERE. For "UPDATE T SET A=:1,B=:2 WHERE K=:3" the order is A, B, K. A column that is
    // both changed and a key appears twice, once for each placeholder.
    if (s->ifkr_flg & IFKR_CHANGED_PASS) {
        std::vector<iffi_item *> all = pass(s, block, 1, false);
        for (iffi_item *k : pass(s, block, 2, false)) all.push_back(k);
        return all;
    }
    return pass(s, block, (s->ifkr_flg & IFKR_KEY_PASS) ? 2 : 0, false);
}

// The range test comes first so that an unknown datatype answers false and does not index past the
// conversion table.
bool number_class(int32_t datatype)
{
    return datatype >= 0 && datatype < ICT_TYPE_COUNT && ict_conversion_table[datatype].type_class == ICT_CLASS_NUMBER;
}
bool date_class(int32_t datatype)
{
    return datatype >= 0 && datatype < ICT_TYPE_COUNT && ict_conversion_table[datatype].type_class == ICT_CLASS_DATE;
}

const char *item_mask(hicgc c, const iffi_item *item)
{
    return item->mask ? item->mask : ict_default_mask(c, item->datatype, ICT_MASK_DISPLAY);
}

} // namespace

const char *iffi_column_name(const iffi_item *item) { return item->column && *item->column ? item->column : item->name; }

// Prepares a selector whose flags the caller has already set, and counts its columns. Answers 0,
// or 2015 when the changed-column pass finds nothing, or 2007 when an empty key makes the
// statement's text depend on the record's values. The bitmap may be null and is filled for
// changed-column selectors only.
int32_t ifkr_start(pifgc, ifkr *s, ifbk *block, uint8_t *bitmap)
{
    s->source = block;
    s->current = nullptr;
    s->position = 0;
    // The counting passes set this flag themselves, so a mark left by an earlier start has to go
    // first, or the selector would answer 2007 for a record whose keys are all filled.
    s->ifkr_flg &= ~IFKR_VALUE_DEPENDENT;
    s->ifkr_flg |= IFKR_COUNTING;
    int32_t count = 0;
    if (s->ifkr_flg & IFKR_CHANGED_PASS) {
        std::vector<iffi_item *> changed = pass(s, block, 1, true);
        if (bitmap) {
            // One bit for each item by its iffi_fdn. Ten items take (10 + 7) / 8 = 2 bytes, and
            // the item with iffi_fdn 9 sets bit 1 of byte 1. The caller's buffer must hold that
            // many bytes.
            std::memset(bitmap, 0, (static_cast<size_t>(block->runtime->item_count) + 7) / 8);
            for (iffi_item *i : changed) bitmap[i->iffi_fdn / 8] |= static_cast<uint8_t>(1u << (i->iffi_fdn % 8));
        }
        // Left before count is set and before the key pass runs: with no column to write there is
        // no statement to build, and the keys do not matter.
        if (changed.empty()) {
            s->ifkr_flg &= ~IFKR_COUNTING;
            return 2015;
        }
        count = static_cast<int32_t>(changed.size());
        count += static_cast<int32_t>(pass(s, block, 2, true).size());
    } else {
        count = static_cast<int32_t>(pass(s, block, (s->ifkr_flg & IFKR_KEY_PASS) ? 2 : 0, true).size());
    }
    s->count = count;
    s->ifkr_flg &= ~IFKR_COUNTING;
    s->ifkr_flg |= IFKR_STARTING;
    return (s->ifkr_flg & IFKR_VALUE_DEPENDENT) ? 2007 : 0;
}

// Works the whole column list out again on each call and takes the entry at position. The
// selector's flags and the record's changed marks must therefore stay as they are between calls,
// or an item could be skipped or repeated. nullptr marks the end.
iffi_item *ifkr_next(pifgc, ifkr *s)
{
    ifbk *block = static_cast<ifbk *>(s->source);
    std::vector<iffi_item *> all = columns(s, block);
    if (s->position >= static_cast<int32_t>(all.size())) return s->current = nullptr;
    return s->current = all[static_cast<size_t>(s->position++)];
}

void ifksql_select_columns(pifgc c, ifkr *s, ifbk *block)
{
    *s = ifkr{};
    s->ifkr_flg = IFKR_ITEMS | IFKR_BASE;
    // ROWID is fetched only for a block in unique key mode that does not stand on a view. As the
    // list head it becomes the last column selected.
    if (block->runtime->key_mode == IFBK_UNIQUE_KEY && !block->runtime->view) s->ifkr_flg |= IFKR_ROWID;
    ifkr_start(c, s, block, nullptr);
}

// Sets up the selector for the template of the given number in kTemplates, so the cases here and
// the rows there must be changed together. Any earlier content of s is overwritten, and the answer
// is that of ifkr_start: 0, 2007 or 2015.
int32_t ifksql_dml_columns(pifgc c, ifbk *block, int32_t number, ifkr *s, uint8_t *bitmap)
{
    const ifbk_runtime &rt = *block->runtime;
    const bool unique = rt.key_mode == IFBK_UNIQUE_KEY;
    uint32_t bits = (rt.update_changed_columns ? IFKR_ALL_CHANGED : 0) | (rt.changed_only ? IFKR_MARKED_CHANGED : 0);
    uint32_t f = IFKR_ITEMS;
    switch (number) {
    // In unique key mode template 0 needs both the keys and ROWID: the keys find rows with the
    // same key, and the ROWID condition leaves the record's own row out, as in "K=:1 AND ROWID
    // !=:2". Template 1 compares the keys alone.
    case 0: f |= IFKR_KEY_PASS | IFKR_KEYS | (unique ? IFKR_ROWID : 0); break;
    case 1: f |= IFKR_KEY_PASS | IFKR_KEYS; break;
    // The row is found by ROWID in unique key mode. In the other modes it is found by primary key,
    // taken from the record's image when it has one.
    case 8: case 9: f |= IFKR_KEY_PASS | (unique ? IFKR_ROWID : (IFKR_KEYS | IFKR_IMAGE_KEYS)); break;
    // No key flag is set, so the key pass that follows the changed pass adds nothing and the binds
    // are just the inserted values. IFKR_MARKED_CHANGED is set whatever the block says, so items
    // flagged IFFI_CHANGED_ONLY are left out while unchanged.
    case 10: f |= bits | IFKR_MARKED_CHANGED | IFKR_CHANGED_PASS | IFKR_BASE | IFKR_WRITTEN; break;
    case 11:
        f |= bits | IFKR_MARKED_CHANGED | IFKR_CHANGED_PASS | IFKR_BASE | IFKR_WRITTEN |
             (rt.column_security ? IFKR_PRIVILEGE : 0) |
             (unique ? IFKR_ROWID : (IFKR_KEYS | IFKR_IMAGE_KEYS | IFKR_IMAGE_VALUES));
        break;
    case 12:
        f |= IFKR_KEY_PASS | IFKR_MARKED_CHANGED |
             (unique ? IFKR_ROWID : (IFKR_KEYS | IFKR_IMAGE_KEYS | IFKR_IMAGE_VALUES));
        break;
    default: f |= IFKR_BASE; break;
    }
    *s = ifkr{};
    s->ifkr_flg = f;
    return ifkr_start(c, s, block, bitmap);
}

// ---- templates

namespace {

// What the steps of one template share. The steps run left to right and each appends to the
// current statement, so anything one step changes here is seen by the next.
struct build_state {
    pifgc c;
    ifkr *select;
    ifkr *keys;
    ifbk *block;
    ifrc_record *record;
    // The number of the next placeholder, starting at 1. It runs on across steps, which is why the
    // WHERE of an UPDATE with two SET columns begins at :3.
    int32_t bind;
};
using step_fn = int32_t (*)(build_state &, const char *);

void number_placeholder(build_state &b)
{
    char text[16];
    std::snprintf(text, sizeof text, ":%d", int(b.bind++));
    ifksql_append(b.c, text);
}

int32_t literal(build_state &b, const char *text) { return ifksql_append(b.c, text), 0; }
int32_t table(build_state &b, const char *) { return ifksql_append(b.c, b.block->runtime->table), 0; }
// The blank after the closing mark separates the hint from the column list. A missing or empty
// hint writes nothing, as the SELECT before it already ends in a blank.
int32_t hint(build_state &b, const char *)
{
    const char *h = b.block->runtime->hint;
    if (h && *h) {
        ifksql_append(b.c, "/*+ ");
        ifksql_append(b.c, h);
        ifksql_append(b.c, " */ ");
    }
    return 0;
}
int32_t select_list(build_state &b, const char *)
{
    // The same columns() order is used by ifkzqn_define_selector, so the nth name written here is
    // the nth buffer defined. Changing the order in one place alone would put values into the
    // wrong items.
    for (iffi_item *i : columns(b.select, b.block)) {
        ifksql_append(b.c, iffi_column_name(i));
        ifksql_append_char(b.c, ',');
    }
    ifksql_truncate(b.c, 1);
    return 0;
}
// Uses the changed-column pass alone, so the keys are left to key_condition. The loop leaves a
// comma after the last column, and the truncate takes it off: "A=:1,B=:2," becomes "A=:1,B=:2".
int32_t set_list(build_state &b, const char *)
{
    for (iffi_item *i : pass(b.keys, b.block, 1, false)) {
        ifksql_append(b.c, iffi_column_name(i));
        ifksql_append_char(b.c, '=');
        number_placeholder(b);
        ifksql_append_char(b.c, ',');
    }
    ifksql_truncate(b.c, 1);
    return 0;
}
// Writes the key pass as conditions joined by AND. The exclusion text, when given, replaces the
// ROWID column name and its equals sign, so "ROWID !=" gives "ROWID !=:2"; with nullptr the row is
// looked for by "ROWID=:1".
int32_t key_condition(build_state &b, const char *exclusion)
{
    for (iffi_item *i : pass(b.keys, b.block, 2, false)) {
        if ((i->iffi_flg & IFFI_ROWID) && exclusion) {
            ifksql_append(b.c, exclusion);
            number_placeholder(b);
        } else {
            ifksql_append(b.c, iffi_column_name(i));
            // The image is the record's other set of values. Reading keys from it lets a key
            // column have one value in the SET list and another in the WHERE. ifkzqn_bind_selector
            // makes the same choice and must go on doing so.
            const bool image = (b.keys->ifkr_flg & (IFKR_IMAGE_KEYS | IFKR_IMAGE_VALUES)) && b.record &&
                               (b.record->flags & IFRC_HAS_IMAGE);
            const std::vector<iffr_value> *values = b.record ? (image ? &b.record->image : &b.record->values.get()) : nullptr;
            const bool empty = !values || static_cast<size_t>(i->iffi_fdn) >= values->size() || !(*values)[i->iffi_fdn].present;
            // An equals sign never matches a null, so an empty key is written as IS NULL. It takes
            // no placeholder, and ifkzqn_bind_selector skips the same key; if the two tests
            // differed, each later value would be bound one place off. An empty ROWID still gets
            // its placeholder.
            if (empty && !(i->iffi_flg & IFFI_ROWID)) {
                ifksql_append(b.c, " IS NULL");
            } else {
                ifksql_append_char(b.c, '=');
                number_placeholder(b);
            }
        }
        ifksql_append(b.c, " AND ");
    }
    // Takes off the last " AND ", which is 5 characters: "K1=:1 AND K2 IS NULL AND " becomes
    // "K1=:1 AND K2 IS NULL".
    ifksql_truncate(b.c, 5);
    return 0;
}
int32_t insert_columns(build_state &b, const char *)
{
    for (iffi_item *i : pass(b.keys, b.block, 1, false)) {
        ifksql_append(b.c, iffi_column_name(i));
        ifksql_append_char(b.c, ',');
    }
    ifksql_truncate(b.c, 1);
    return 0;
}
// The placeholders carry the column names here and not numbers, so bind is not advanced. The pass
// is the one insert_columns runs, which keeps names and values paired and in the order the values
// are bound.
int32_t insert_values(build_state &b, const char *)
{
    for (iffi_item *i : pass(b.keys, b.block, 1, false)) {
        ifksql_append_char(b.c, ':');
        ifksql_append(b.c, iffi_column_name(i));
        ifksql_append_char(b.c, ',');
    }
    ifksql_truncate(b.c, 1);
    return 0;
}
// One column is enough to name the table whose rows FOR UPDATE OF locks. The first base table
// column that is neither ROWID nor marked as not written is taken, and answering false ends the
// walk there.
int32_t first_writable(build_state &b, const char *)
{
    iffi_item *found = nullptr;
    each_item(b.block, [&](iffi_item *i) {
        if ((i->iffi_flg & IFFI_BASE_TABLE) && !(i->iffi_flg & IFFI_ROWID) && !not_written(i)) {
            found = i;
            return false;
        }
        return true;
    });
    if (found) ifksql_append(b.c, iffi_column_name(found));
    return 0;
}
// Only whether the argument is null matters, not its text: the COUNT(*) template passes one and so
// gets a false last argument, the row queries pass nullptr and get true. The placeholder counter
// goes by address so that the numbering carries on.
int32_t query_where(build_state &b, const char *unordered)
{
    return ifksql_step_query_where(b.c, b.block, b.record, &b.bind, unordered == nullptr);
}

// One piece of a statement: the routine that appends it and the argument it is given. A null
// routine ends a template, so unused places in the arrays need no filling.
struct step {
    step_fn routine;
    const char *argument;
};
struct template_row {
    step plain[14];
    step alternative[14];
    // Capability bits of the database that select the alternative steps; one bit in common is
    // enough. With 0 the plain steps are used whatever the database reports.
    uint8_t mask;
};

#define LIT(t) {literal, t}
// The index is the template number. 0 and 1 look for rows with a key, 2 and 6 query, 3 counts, 4
// and 5 query and lock, 8 and 9 lock by key, 10 inserts, 11 updates and 12 deletes. 7 and 13 have
// no steps. 5 and 8 end in NOWAIT, while 4 and 9 wait for the lock.
const template_row kTemplates[14] = {
    {{LIT("SELECT /*+ first_rows */ 0 FROM "), {table, nullptr}, LIT(" WHERE "), {key_condition, "ROWID !="}},
     {LIT("SELECT 0 FROM "), {table, nullptr}, LIT(" WHERE "), {key_condition, "ROWID !="}}, 0x20},
    {{LIT("SELECT /*+ first_rows */ 0 FROM "), {table, nullptr}, LIT(" WHERE "), {key_condition, nullptr}},
     {LIT("SELECT 0 FROM "), {table, nullptr}, LIT(" WHERE "), {key_condition, nullptr}}, 0x20},
    {{LIT("SELECT "), {hint, nullptr}, {select_list, nullptr}, LIT(" FROM "), {table, nullptr}, {query_where, nullptr}},
     {}, 0},
    {{LIT("SELECT COUNT(*) FROM "), {table, nullptr}, {query_where, "unordered"}}, {}, 0},
    {{LIT("SELECT "), {hint, nullptr}, {select_list, nullptr}, LIT(" FROM "), {table, nullptr}, {query_where, nullptr},
      LIT(" FOR UPDATE OF "), {first_writable, nullptr}},
     {}, 0},
    {{LIT("SELECT "), {hint, nullptr}, {select_list, nullptr}, LIT(" FROM "), {table, nullptr}, {query_where, nullptr},
      LIT(" FOR UPDATE OF "), {first_writable, nullptr}, LIT(" NOWAIT")},
     {}, 0},
    {{LIT("SELECT "), {hint, nullptr}, {select_list, nullptr}, LIT(" FROM "), {table, nullptr}, {query_where, nullptr}},
     {}, 0},
    {{}, {}, 0},
    {{LIT("SELECT "), {hint, nullptr}, {select_list, nullptr}, LIT(" FROM "), {table, nullptr}, LIT(" WHERE "),
      {key_condition, nullptr}, LIT(" FOR UPDATE OF "), {first_writable, nullptr}, LIT(" NOWAIT")},
     {}, 0},
    {{LIT("SELECT "), {hint, nullptr}, {select_list, nullptr}, LIT(" FROM "), {table, nullptr}, LIT(" WHERE "),
      {key_condition, nullptr}, LIT(" FOR UPDATE OF "), {first_writable, nullptr}},
     {}, 0},
    {{LIT("INSERT INTO "), {table, nullptr}, LIT("("), {insert_columns, nullptr}, LIT(") VALUES ("),
      {insert_values, nullptr}, LIT(")")},
     {}, 0},
    {{LIT("UPDATE "), {table, nullptr}, LIT(" SET "), {set_list, nullptr}, LIT(" WHERE "), {key_condition, nullptr}},
     {}, 0},
    {{LIT("DELETE FROM "), {table, nullptr}, LIT(" WHERE "), {key_condition, nullptr}}, {}, 0},
    {{}, {}, 0},
};
#undef LIT

} // namespace

// Appends a template's text to the current statement, which the caller must have begun and must
// pop. The keys selector must already be set up for the same number. Answers 2 for a number
// outside 0 to 13 or for an empty text, or the status of the step that failed.
int32_t ifksql_build(pifgc c, int32_t number, ifkr *select, ifkr *keys, ifbk *block, ifrc_record *record)
{
    if (number < 0 || number >= 14) return 2;
    const template_row &row = kTemplates[number];
    const step *steps = (ickds_db_capabilities(c->common) & row.mask) ? row.alternative : row.plain;
    ifrc_record *saved = block->runtime->statement_record;
    // The passes read values through statement_record and not through the build state, so the
    // record has to be put there while the steps run. A null record leaves the block's own in use
    // for both.
    if (record) block->runtime->statement_record = record;
    build_state b{c, select, keys, block, record ? record : saved, 1};
    int32_t status = 0;
    for (int i = 0; i < 14 && steps[i].routine && status == 0; ++i) status = steps[i].routine(b, steps[i].argument);
    // Put back before the status is tested, so that a failed step does not leave the block
    // pointing at the record of this build.
    block->runtime->statement_record = saved;
    if (status) return status;
    const char *text = nullptr;
    ifksql_end_statement(c, &text);
    if (!text || !*text) {
        ifzmsg_issue(c, 7);
        return 2;
    }
    return 0;
}

// ---- binding and defining

int32_t ifkzqn_bind_selector(pifgc c, ifkzqn_node *node, ifkr *s)
{
    ifkzqn_record *r = node->record;
    ifbk *block = static_cast<ifbk *>(s->source);
    if (!r || !block) return 1;
    struct value {
        const char *data;
        size_t length;
        bool present;
        int16_t type;
    };
    std::vector<value> values;
    hicgc common = c->common;
    // A value written into a number or date column must read as one: bound as text it would
    // be stored as text by a database that takes any value into any column.
    const bool writes = !(s->ifkr_flg & IFKR_QUERY_BINDS);
    // Remembers just the first value that cannot be read. The gathering goes on, and the error is
    // raised once, after the loop, before any bind column is allocated.
    int32_t unreadable = -1;
    const char *unreadable_mask = nullptr;
    auto keep = [&](const std::string &text, int32_t datatype, bool present, const char *mask) {
        // A missing value needs no conversion: it goes as a null of text type whatever its
        // column's datatype, and the indicator set further down is what makes it null.
        if (!present) {
            values.push_back({nullptr, 0, false, UPI_VARCHAR2});
            return;
        }
        if (date_class(datatype)) {
            uint8_t internal[8];
            uint8_t stored[8];
            std::string bytes;
            // The mask is the one the text was written with. A text that does not fit it falls
            // through to the end of this routine, where a write is marked unreadable and a query
            // binds the text as it is.
            if (icts_text_to_date(common, text.data(), text.size(), mask, internal) == 0) {
                icts_date_to_external(common, datatype, internal, stored, 0);
                size_t n = 7;
                // The stored form is a local array that is gone when this call returns, while the
                // bind is read at execute. The descriptor therefore takes the address the cursor
                // gives back; the length is the 7 bytes of a database date.
                const char *kept = ifkzqn_cursor_keep_text(c, node, reinterpret_cast<const char *>(stored), &n);
                values.push_back({kept, 7, true, UPI_DATE});
                return;
            }
        }
        if (number_class(datatype)) {
            // Numbers travel in the database's own form, so that they compare as numbers.
            uint8_t stored[64] = {0};
            const int32_t length = ict_call_parse(common, datatype, text.data(), static_cast<long>(text.size()), stored,
                                                  sizeof stored, mask, ICT_MODE_DISPLAY);
            // A length of zero or less means the text was not read as a number, and one above
            // UPI_NUMBER_SIZE would not fit the type. Both go on to the test for unreadable
            // values.
            if (length > 0 && length <= UPI_NUMBER_SIZE) {
                size_t n = static_cast<size_t>(length);
                const char *kept = ifkzqn_cursor_keep_text(c, node, reinterpret_cast<const char *>(stored), &n);
                values.push_back({kept, n, true, UPI_NUMBER});
                return;
            }
        }
        if (writes && (date_class(datatype) || number_class(datatype)) && unreadable < 0) {
            // Read once more through the datatype, for the reason that is reported.
            unreadable = datatype;
            unreadable_mask = mask;
            uint8_t stored[64] = {0};
            ict_call_parse(common, datatype, text.data(), static_cast<long>(text.size()), stored, sizeof stored, mask,
                           ICT_MODE_DISPLAY);
        }
        size_t n = text.size();
        const char *kept = ifkzqn_cursor_keep_text(c, node, text.data(), &n);
        // Pictures, drawings and embedded objects are bytes: bound as text they would lose
        // every byte from the first zero on, and a server refuses them in a binary column.
        const bool binary = datatype == ICT_IMAGE || datatype == ICT_GRAPHICS || datatype == ICT_OLE;
        values.push_back({kept, n, true, static_cast<int16_t>(binary ? UPI_LONG_RAW : UPI_VARCHAR2)});
    };
    if (s->ifkr_flg & IFKR_QUERY_BINDS) {
        // The DEFAULT_WHERE's references first, then the criteria in the order of their
        // placeholders.
        for (auto *ref = reinterpret_cast<ifrff_reference *>(ifbk_block_part(c, block, IFBK_PART_WHERE_REFERENCES));
             ref; ref = ref->instance->next) {
            const uint16_t kind = ref->instance->ifrf_flg;
            if (kind & (IFRF_GLOBAL | IFRF_SYSTEM)) {
                // A variable's value is the one it has now, not the one it had when the
                // DEFAULT_WHERE was analysed.
                const std::string name = std::string((kind & IFRF_GLOBAL) ? "GLOBAL." : "SYSTEM.") +
                                         static_cast<const char *>(ref->target);
                char *value = nullptr;
                size_t length = 0;
                const bool found = ifzprs_resolve_reference(c, name.c_str(), name.size(), &value, &length) == 0 && value;
                keep(found ? std::string(value, length) : std::string(), ICT_CHAR, found && length > 0, nullptr);
                continue;
            }
            // A parameter may have changed since the reference was made, so its value and length
            // are fetched again here, before the reference's text is read.
            if ((kind & IFRF_PARAMETER) && ref->instance->parameter) {
                ref->instance->value = nnpmgv(ref->instance->parameter);
                ref->instance->value_length = nnpmgvl(ref->instance->parameter);
            }
            const char *value = ifrff_reference_text(c, ref, 9);
            const intptr_t length = ifrff_item_length_attr(c, ref, 10);
            const auto *item = static_cast<const iffi_item *>(ifrff_reference_target(c, ref, 1));
            keep(value ? std::string(value, static_cast<size_t>(length)) : std::string(), ref->datatype,
                 value && length > 0, item ? item_mask(common, item) : nullptr);
        }
        std::vector<const ifbk_bind_slot *> slots;
        for (const ifbk_bind_slot &slot : block->runtime->binds)
            if (slot.used && slot.count) slots.push_back(&slot);
        // The slots stand in runtime->binds in no order this code can rely on, while values are
        // bound by position. A slot with first 2 and count 3 goes before one with first 5,
        // wherever they stand in the array.
        std::sort(slots.begin(), slots.end(),
                  [](const ifbk_bind_slot *a, const ifbk_bind_slot *b) { return a->first < b->first; });
        // A slot with several values takes that many placeholders in a row. Dates in slots are
        // read with one fixed mask and not the item's own, so whatever fills a slot must write
        // them in that form.
        for (const ifbk_bind_slot *slot : slots)
            for (int32_t k = 0; k < slot->count; ++k)
                keep(slot->values[k], slot->datatype, true, date_class(slot->datatype) ? "YYYYMMDDHH24MISS" : nullptr);
    } else {
        ifrc_record *rec = block->runtime->statement_record;
        const std::vector<iffi_item *> all = columns(s, block);
        const std::vector<iffi_item *> changed =
            (s->ifkr_flg & IFKR_CHANGED_PASS) ? pass(s, block, 1, false) : std::vector<iffi_item *>{};
        for (size_t k = 0; k < all.size(); ++k) {
            iffi_item *i = all[k];
            // columns() lists the changed columns first, so the size of the changed pass divides
            // the two groups. With 2 changed columns and 1 key, entries 0 and 1 are values to
            // write and entry 2 is a key.
            const bool key = k >= changed.size();
            const bool image = key && (s->ifkr_flg & (IFKR_IMAGE_KEYS | IFKR_IMAGE_VALUES)) && rec &&
                               (rec->flags & IFRC_HAS_IMAGE);
            const std::vector<iffr_value> *vs = rec ? (image ? &rec->image : &rec->values.get()) : nullptr;
            const iffr_value *v = vs && static_cast<size_t>(i->iffi_fdn) < vs->size() ? &(*vs)[i->iffi_fdn] : nullptr;
            // An empty key column is written as IS NULL and takes no placeholder.
            if (key && (!v || !v->present) && !(i->iffi_flg & IFFI_ROWID)) continue;
            keep(v ? v->text : std::string(), i->datatype, v && v->present, item_mask(common, i));
        }
    }
    if (unreadable >= 0) return ifzmsg_format_error(c, unreadable, unreadable_mask), 1;
    if (values.empty()) {
        // With nothing to bind the pending mark is cleared here, and the cursor is left without
        // allocated bind columns.
        r->pending &= static_cast<uint16_t>(~IFKZ_BIND);
        return 0;
    }
    upi_column_descriptor *d = nullptr;
    if (int32_t status = ifkzqn_cursor_alloc_columns(c, node, &d, static_cast<int32_t>(values.size()), 1)) return status;
    r->bind_count = static_cast<int16_t>(values.size());
    // Nulls still need an address in their descriptor. This byte is static because the descriptors
    // are used after this call has returned.
    static const char kEmpty[1] = {0};
    for (size_t k = 0; k < values.size(); ++k) {
        r->bind_indicators[k] = values[k].present ? 0 : -1;
        r->bind_lengths[k] = static_cast<uint16_t>(values[k].length);
        d[k] = upi_column_descriptor{const_cast<char *>(values[k].present ? values[k].data : kEmpty),
                                     static_cast<int32_t>(values[k].present ? values[k].length : 0), values[k].type,
                                     &r->bind_indicators[k], &r->bind_lengths[k], nullptr};
    }
    ifkzqn_cursor_set_state(c, node, 1);
    return 0;
}

int32_t ifkzqn_define_selector(pifgc c, ifkzqn_node *node, ifkr *s, int32_t force)
{
    ifkzqn_record *r = node->record;
    ifbk *block = static_cast<ifbk *>(s->source);
    if (!r || !block) return 1;
    // Columns defined for a statement stay good until it is parsed again, so without a pending
    // parse there is nothing to do. The runner passes force after preparing a lock statement.
    if (!(r->pending & IFKZ_PARSE) && !force) return 0;
    ifbk_runtime &rt = *block->runtime;
    const std::vector<iffi_item *> all = columns(s, block);
    // s->count was taken by ifkr_start, and the list is worked out again here. A difference means
    // that flags or items changed in between, and the buffers would no longer match the select
    // list.
    IFZ_CHECK(static_cast<int32_t>(all.size()) == s->count, "if/iff/ifkzqn");
    upi_column_descriptor *d = nullptr;
    if (int32_t status = ifkzqn_cursor_alloc_columns(c, node, &d, static_cast<int32_t>(all.size()), 0)) return status;
    const size_t rows = static_cast<size_t>(rt.array_size > 0 ? rt.array_size : 1);
    // The buffers are kept by iffi_fdn and not by place in the select list, so the copy routines
    // find an item's data directly. Items that are not selected leave an empty slot, which those
    // routines pass over.
    const size_t slots = static_cast<size_t>(rt.item_count);
    if (rt.values.size() < slots) {
        rt.values.resize(slots);
        rt.indicators.resize(slots);
        rt.lengths.resize(slots);
    }
    for (size_t k = 0; k < all.size(); ++k) {
        iffi_item *i = all[k];
        const bool date = date_class(i->datatype);
        const int32_t width = date ? 7 : static_cast<int32_t>(iffix_item_column_length(c, i));
        const size_t slot = static_cast<size_t>(i->iffi_fdn);
        // One block holds the column for all the rows, width bytes apart: with 10 rows of width 30
        // it is 300 bytes and row 3 begins at byte 90. The descriptors keep the addresses of these
        // vectors, so they must not be resized between define and fetch.
        rt.values[slot].assign(rows * static_cast<size_t>(width), 0);
        rt.indicators[slot].assign(rows, 0);
        rt.lengths[slot].assign(rows, 0);
        d[k] = upi_column_descriptor{rt.values[slot].data(), width, static_cast<int16_t>(date ? UPI_DATE : UPI_STRING),
                                     rt.indicators[slot].data(), rt.lengths[slot].data(), nullptr};
    }
    ifkzqn_cursor_set_state(c, node, 0);
    return 0;
}

namespace {

// How one fetched column goes into the records: worked out once for a fetch's rows.
struct fetch_column {
    iffi_item *item;
    size_t slot;
    // The distance from one row's value to the next in the fetch buffer. It must be the width
    // ifkzqn_define_selector used, or rows after the first are read from the wrong place.
    size_t width;
    bool date, trim;
    const char *mask;
    // A date column's mask, compiled once for the rows of a fetch.
    bool compiled_ok = false;
    uint8_t compiled[255] = {};
};

std::vector<fetch_column> fetch_plan(pifgc c, ifkr *s, ifbk *block)
{
    ifbk_runtime &rt = *block->runtime;
    std::vector<fetch_column> plan;
    for (iffi_item *i : columns(s, block)) {
        const size_t slot = static_cast<size_t>(i->iffi_fdn);
        // A column without a buffer was not defined for this cursor. It gets no entry in the plan,
        // so the copy leaves the item alone.
        if (slot >= rt.values.size() || rt.values[slot].empty()) continue;
        const bool date = date_class(i->datatype);
        plan.push_back({i, slot, date ? 7 : iffix_item_column_length(c, i), date,
                        i->datatype == ICT_ALPHA || i->datatype == ICT_CHAR, item_mask(c->common, i)});
        fetch_column &f = plan.back();
        // A mask that does not compile is not an error here: compiled_ok stays false, and
        // lay_out_row then gives the column's dates an empty text.
        if (date) f.compiled_ok = icts_compile_date_mask(c->common, f.mask, i->datatype, f.compiled) == 0;
    }
    return plan;
}

// Copies a fetched row straight into the image of a record the block's record buffer holds:
// each value is written once, in the buffer's layout, from the fetch buffers.
int32_t copy_row_to_image(pifgc c, const std::vector<fetch_column> &plan, int32_t row, irm_group *group,
                          unsigned char *image, ifbk *block)
{
    ifbk_runtime &rt = *block->runtime;
    for (const fetch_column &f : plan) {
        // The buffer's group may have fewer columns than the block has items. A slot beyond them
        // has no place in the image and is skipped.
        if (f.slot >= group->columns) continue;
        const uint16_t column = static_cast<uint16_t>(f.slot);
        const int16_t indicator = rt.indicators[f.slot][row];
        const char *at = rt.values[f.slot].data() + static_cast<size_t>(row) * f.width;
        bool stored;
        if (indicator < 0) {
            iffr_value null;
            null.iffr_flg = 0x14;
            stored = ifrc_put_value(group, image, column, null);
        } else if (f.date) {
            uint8_t internal[8];
            icts_stored_to_date(c->common, f.item->datatype, at, internal);
            char text[128];
            if (icts_date_to_text(c->common, text, sizeof text, f.mask, internal, f.item->datatype) != 0) text[0] = '\0';
            stored = ifrc_put_text(group, image, column, 0x4, text, strlen(text));
        } else {
            // The indicator is negative for a null, 0 for a whole value and positive for one that
            // was cut to fit. A cut value is reported with the item's name and still stored.
            if (indicator > 0) ifzmsg_issue(c, 121, f.item->name);
            size_t n = rt.lengths[f.slot][row];
            // The returned length is used when it is plausible; 0 or more than the width falls
            // back on looking for the terminator, never past this row's part of the buffer.
            if (n == 0 || n > f.width) n = strnlen(at, f.width);
            // ALPHA and CHAR values lose their trailing blanks, so "AB  " is stored with length 2
            // and a value of blanks alone becomes empty. Other datatypes keep theirs.
            if (f.trim)
                while (n > 0 && at[n - 1] == ' ') --n;
            stored = ifrc_put_text(group, image, column, 0x4, at, n);
        }
        if (!stored) return ifzmsg_issue(c, 61), 7;
    }
    return 0;
}

} // namespace

// Copies one row from the fetch buffers into a record. A record with an image in the block's
// record buffer is written there; otherwise its values vector is filled, and made large enough for
// all items first. Both ways keep the same marks, date masks and trimming.
int32_t ifkzqn_copy_row(pifgc c, ifkr *s, int32_t row, ifrc_record *record, ifbk *block)
{
    ifbk_runtime &rt = *block->runtime;
    unsigned char *image = nullptr;
    if (irm_group *group = ifrc_buffer_image(record, &image))
        return copy_row_to_image(c, fetch_plan(c, s, block), row, group, image, block);
    if (record->values.size() < static_cast<size_t>(rt.item_count)) record->values.resize(rt.item_count);
    for (iffi_item *i : columns(s, block)) {
        const size_t slot = static_cast<size_t>(i->iffi_fdn);
        if (slot >= rt.values.size() || rt.values[slot].empty()) continue;
        iffr_value &v = record->values[slot];
        const int16_t indicator = rt.indicators[slot][row];
        // A fetched value is valid; a null one is marked so for items updateable only when null.
        v.iffr_flg = 0x4;
        if (indicator < 0) {
            v.iffr_flg |= 0x10;
            v.present = false;
            v.text.clear();
            continue;
        }
        const bool date = date_class(i->datatype);
        // Must agree with the width used when the column was defined, since the row's address is
        // worked out from it.
        const size_t width = date ? 7 : iffix_item_column_length(c, i);
        const char *at = rt.values[slot].data() + static_cast<size_t>(row) * width;
        if (date) {
            uint8_t internal[8];
            icts_stored_to_date(c->common, i->datatype, at, internal);
            char text[128];
            if (icts_date_to_text(c->common, text, sizeof text, item_mask(c->common, i), internal, i->datatype) != 0)
                text[0] = '\0';
            v.text = text;
        } else {
            if (indicator > 0) ifzmsg_issue(c, 121, i->name);
            size_t n = rt.lengths[slot][row];
            if (n == 0 || n > width) n = strnlen(at, width);
            v.text.assign(at, n);
            if (i->datatype == ICT_ALPHA || i->datatype == ICT_CHAR)
                while (!v.text.empty() && v.text.back() == ' ') v.text.pop_back();
        }
        v.present = true;
    }
    return 0;
}

namespace {

// One value in the buffer's layout at `at`: 16 bytes of header (marks, present, the text's
// length), the text and a zero byte; answers the end.
unsigned char *put_value(unsigned char *at, uint8_t marks, bool present, const char *text, size_t n)
{
    // Clearing the whole header first means the bytes not set below are zero, and a null value is
    // simply a header with present 0 and length 0.
    std::memset(at, 0, 16);
    at[1] = marks;
    at[2] = present ? 1 : 0;
    // The length is stored lowest byte first, so 300 is written as 0x2C, 0x01, 0, 0.
    at[8] = uint8_t(n);
    at[9] = uint8_t(n >> 8);
    at[10] = uint8_t(n >> 16);
    at[11] = uint8_t(n >> 24);
    if (n) std::memcpy(at + 16, text, n);
    at[16 + n] = 0;
    // A value takes 16 + n + 1 bytes, so "ABC" takes 20. row_room uses the same sum and has to
    // follow any change made here.
    return at + 16 + n + 1;
}

// The most bytes a fetched row's values take in the buffer's layout.
size_t row_room(const std::vector<fetch_column> &plan)
{
    size_t room = 0;
    // 128 is the size of the text buffer a date is written into by lay_out_row. A date and a
    // column of width 30 give 145 + 47 = 192 bytes. Too small a sum here would let put_value write
    // past the end.
    for (const fetch_column &f : plan) room += 16 + (f.date ? 128 : f.width) + 1;
    return room;
}

// A fetched row's values, laid out one after another in `bytes` (room for row_room) with each
// column's length and address in `values`; false when a value cannot be read.
bool lay_out_row(pifgc c, const std::vector<fetch_column> &plan, int32_t row, ifbk *block, unsigned char *bytes,
                 irm_value *values, size_t columns)
{
    ifbk_runtime &rt = *block->runtime;
    // Columns that were not fetched keep length 0 and a null address, so the store can tell them
    // from a fetched null, which has a header of its own.
    for (size_t k = 0; k < columns; ++k) values[k] = {0, nullptr};
    unsigned char *at = bytes;
    for (const fetch_column &f : plan) {
        if (f.slot >= columns) continue;
        unsigned char *start = at;
        const int16_t indicator = rt.indicators[f.slot][row];
        const char *value = rt.values[f.slot].data() + static_cast<size_t>(row) * f.width;
        if (indicator < 0) {
            at = put_value(at, 0x14, false, nullptr, 0);
        } else if (f.date) {
            uint8_t internal[8];
            icts_stored_to_date(c->common, f.item->datatype, value, internal);
            char text[128];
            if (!f.compiled_ok || icts_compiled_date_to_text(c->common, text, sizeof text, f.compiled, internal) != 0)
                text[0] = '\0';
            at = put_value(at, 0x4, true, text, strlen(text));
        } else {
            if (indicator > 0) ifzmsg_issue(c, 121, f.item->name);
            size_t n = rt.lengths[f.slot][row];
            if (n == 0 || n > f.width) n = strnlen(value, f.width);
            if (f.trim)
                while (n > 0 && value[n - 1] == ' ') --n;
            at = put_value(at, 0x4, true, value, n);
        }
        // The length takes in the header and the closing zero. The address points into bytes,
        // which the next row overwrites, so a row must be stored before the next is laid out.
        values[f.slot] = {uint32_t(at - start), start};
    }
    return true;
}

} // namespace

// Copies the first count rows of the fetch buffers, row n into records[n]. The quick way lays a
// row out and stores it whole; a row that cannot go that way is copied on its own. Rows copied
// before a failing one stay copied.
int32_t ifkzqn_copy_rows(pifgc c, ifkr *s, int32_t count, ifrc_record *const *records, ifbk *block)
{
    const std::vector<fetch_column> plan = fetch_plan(c, s, block);
    // One row's bytes at a time, reused for every row: the record takes them in one store.
    const size_t columns = block->runtime->record_class ? block->runtime->record_class->columns : 0;
    std::vector<unsigned char> bytes(row_room(plan));
    std::vector<irm_value> values(columns);
    for (int32_t row = 0; row < count; ++row) {
        unsigned char *image = nullptr;
        bool stored = false;
        if (columns && lay_out_row(c, plan, row, block, bytes.data(), values.data(), columns))
            stored = ifrc_buffer_store(records[row], values.data());
        if (stored) continue;
        // The store was not made, so the row is written into the record's image value by value, or
        // by ifkzqn_copy_row into a record that has no image.
        irm_group *group = ifrc_buffer_image(records[row], &image);
        const int32_t status = group ? copy_row_to_image(c, plan, row, group, image, block)
                                     : ifkzqn_copy_row(c, s, row, records[row], block);
        if (status) return status;
    }
    return 0;
}

// ---- the runner

int32_t ifkzqn_run_block_statement(pifgc c, ifkzqn_node *cursor, ifbk *block, int32_t number, ifrc_record *record,
                                   int32_t *rows, int32_t report, ifrc_record *compare, void *, uint16_t kind)
{
    ifbk_runtime &rt = *block->runtime;
    ifrc_record *saved = rt.statement_record;
    // The selectors read the record through the block, so it is put there for the whole run. Each
    // way out of this routine has to put the saved one back.
    rt.statement_record = record;
    // These are declared ahead of the first goto, because a jump to the label may not pass an
    // initialisation in the same scope. The later locals stand in a block of their own for the
    // same reason.
    int32_t status = 0;
    int32_t error = 0;
    int32_t processed = 0;
    bool built = false;
    ifkr key_selector{};
    ifkzqn_record *r = nullptr;
    if ((status = ifkzqn_open_cursor(c, cursor, kind == IFKZ_KIND_LOCK ? 0 : IFKZ_NOT_PLAIN, &status)) != 0)
        goto failed;
    r = cursor->record;
    {
        bool stale = false;
        int32_t selection = 0;
        const size_t bitmap_size = (static_cast<size_t>(rt.item_count) + 7) / 8;
        // When unchanged columns are left out, the text depends on which columns changed, so the
        // template number alone does not tell whether the cursor's statement still fits. The
        // bitmap records that choice.
        if ((kind == IFKZ_KIND_UPDATE || kind == IFKZ_KIND_INSERT) && (rt.update_changed_columns || rt.changed_only)) {
            std::vector<uint8_t> bitmap(bitmap_size + 1, 0);
            selection = ifksql_dml_columns(c, block, number, &key_selector, bitmap.data());
            // No column to write is not a failure: the caller gets 2015 and 0 rows and nothing is
            // reported. No statement has been begun yet, so there is none to pop.
            if (selection == 2015) {
                rt.statement_record = saved;
                if (rows) *rows = 0;
                return 2015;
            }
            // Compares the columns with those of the cursor's last statement. Two updates in a row
            // that change A and B share one text; a third that changes only A needs a new one. A
            // missing bitmap, as after a failed allocation, counts as different.
            if (!r->changed_columns || r->changed_size != static_cast<int32_t>(bitmap_size) ||
                std::memcmp(r->changed_columns, bitmap.data(), bitmap_size) != 0) {
                sif_free(r->changed_columns);
                r->changed_columns = static_cast<uint8_t *>(sif_alloc(bitmap_size + 1));
                if (r->changed_columns) std::memcpy(r->changed_columns, bitmap.data(), bitmap_size);
                r->changed_size = static_cast<int32_t>(bitmap_size);
                stale = true;
            }
        } else {
            selection = ifksql_dml_columns(c, block, number, &key_selector, nullptr);
        }
        // The parsed statement is used again only if its text would come out the same: same
        // template, same changed columns, no empty key now, and a last prepare that succeeded.
        // Otherwise the text is built and prepared afresh.
        const bool reuse = selection != 2007 && !stale && r->ifkzqn_template == number &&
                           (r->state & IFKZ_TEMPLATE_CURRENT) && r->text;
        if (!reuse) {
            if (kind == IFKZ_KIND_LOCK) {
                r->select = ifkr{};
                r->select.ifkr_flg = IFKR_ITEMS | IFKR_BASE | (rt.changed_only ? IFKR_MARKED_CHANGED : 0);
                ifkr_start(c, &r->select, block, nullptr);
            }
            ifksql_dml_columns(c, block, number, &key_selector, nullptr);
            if (ifksql_begin_statement(c, 2048, 1024) != 0 ||
                ifksql_build(c, number, &r->select, &key_selector, block, record) != 0) {
                status = 2;
                built = true;
                goto failed;
            }
            built = true;
            const char *text = nullptr;
            // ifksql_build has already ended the statement; this call just fetches the address of
            // its text. The text lives in the statement buffer, so the pop waits until the run is
            // over.
            ifksql_end_statement(c, &text);
            // An empty key was written as IS NULL, which fits this record and not one whose key is
            // filled. The template number is set to -1 so that the next run does not take the text
            // for its own.
            if (selection == 2007) {
                r->ifkzqn_template = -1;
                r->state &= static_cast<uint16_t>(~IFKZ_TEMPLATE_CURRENT);
            } else {
                r->ifkzqn_template = number;
            }
            if ((status = ifkzqn_prepare_statement(c, cursor, text, 0, kind, IFKZ_MODE_OWNED, 0)) != 0) goto failed;
            if (selection != 2007) r->state |= IFKZ_TEMPLATE_CURRENT;
            // The define is forced because the select list was rebuilt with the text. A reused
            // lock statement keeps the buffers of its earlier define.
            if (kind == IFKZ_KIND_LOCK && (status = ifkzqn_define_selector(c, cursor, &r->select, 1)) != 0) goto failed;
        }
        // The selector is worked out for each run, even when the text is reused, and kept in the
        // cursor's record. The binding below takes its block and flags from this copy.
        r->keys = key_selector;
        if ((status = ifkzqn_bind_selector(c, cursor, &r->keys)) != 0) goto failed;
        if (kind == IFKZ_KIND_QUERY || kind == IFKZ_KIND_LOCK) {
            r->pending |= IFKZ_EXECUTE;
            status = ifkzqn_cursor_execute(c, cursor, 1, &error, &processed, 1);
            // These kinds look for a single row. Executing without error but without a row becomes
            // ICCD_NO_MORE_ROWS, which goes back by the ordinary exit: it is an answer for the
            // caller and not reported as an error.
            if (status == 0 && processed != 1) status = ICCD_NO_MORE_ROWS;
            if (status != 0 && status != ICCD_NO_MORE_ROWS) goto failed;
            // The locked row is copied from row 0 into compare, so that the caller can set its
            // values against those of the record. Without compare the row is only locked.
            if (status == 0 && kind == IFKZ_KIND_LOCK && compare) ifkzqn_copy_row(c, &r->select, 0, compare, block);
        } else {
            r->pending |= IFKZ_EXECUTE;
            if ((status = ifkzqn_cursor_execute(c, cursor, 1, &error, &processed, 0)) != 0) goto failed;
        }
    }
    if (built) ifksql_pop_statement(c);
    if (rows) *rows = processed;
    rt.statement_record = saved;
    return status;
failed:
    rt.statement_record = saved;
    // A lock that fails is reported only when the row is held by someone else; for its other
    // failures the caller has just the status. The other kinds report each failure that reaches
    // this label.
    if (report && (kind != IFKZ_KIND_LOCK || status == ICCD_BUSY)) {
        ifkzqn_note_database_error(c);
        // r is still null when the cursor could not be opened. Clearing the current mark makes the
        // next run build and prepare again, and not reuse a statement that has just failed.
        if (r) {
            r->state &= static_cast<uint16_t>(~IFKZ_TEMPLATE_CURRENT);
            r->last_error = error;
        }
    }
    if (built) ifksql_pop_statement(c);
    if (rows) *rows = processed;
    return status;
}

// ---- one condition

namespace {

// Answers 1 whatever the token is, as ifksql_one_condition has to see comments and hints to refuse
// them.
uint8_t keep_every_token(uintptr_t, const char *, uint32_t, uint32_t, uint32_t *) { return 1; }

} // namespace

// Answers 1 when the text can stand as a condition inside a larger statement without ending it or
// reaching beyond its own part, else 0. It looks at tokens only: names and the grammar of the
// condition are not checked. A scan that cannot be started answers 0.
int32_t ifksql_one_condition(pifgc c, const char *text, size_t length)
{
    // The scanner works on a terminated copy; a NUL inside the text is refused outright.
    if (std::memchr(text, '\0', length)) return 0;
    std::string copy(text, length);
    ca_context *ca = c->common->common_area;
    ca_token_stream *stream = cakpcreate(ca, copy.c_str(), 0, 0, keep_every_token, 0, 0);
    if (!stream) return 0;
    int32_t depth = 0;
    bool sound = true;
    const int32_t count = cakosgnumtokens(ca, stream);
    for (int32_t i = 0; i < count && sound; ++i) {
        switch (cakongtype(ca, stream, i)) {
        case 376: ++depth; break;
        // A 377 with no 376 open takes depth to -1 and refuses the text at once, even if a later
        // 376 would bring the sum back to 0. Such a text would close a level opened by the
        // statement around it.
        case 377: sound = --depth >= 0; break;
        // Each of these would act beyond the condition: a semicolon ends the statement, and an
        // open string or a line comment would swallow whatever text is appended after it. Closed
        // comments and hints are refused as well.
        case 386:  // ;
        case CAKA_COMMENT: case CAKA_COMMENT_OPEN: case CAKA_LINE_COMMENT: case CAKA_LINE_COMMENT_OPEN:
        case CAKA_STRING_OPEN: case CAKA_LABEL_OPEN: case CAKA_QUOTED_OPEN: case CAKA_HINT: case CAKA_HINT_LINE:
            sound = false;
            break;
        default: break;
        }
    }
    // The loop stops through its condition and not by returning, so the stream is destroyed on
    // refusal too.
    cakpdestroy(ca, stream);
    // A depth above 0 means a level was left open and would take in the text that follows, so it
    // is refused like the other cases.
    return sound && depth == 0;
}
