// Commit processing: every block of the form posts its deleted, updated and inserted records
// under a savepoint between PRE-COMMIT and POST-MERROW-COMMIT; a failure rolls back to the
// savepoint and remembers the failing record; then the database commit ends the transaction.
#include <algorithm>
#include <cstring>

#include "iccd.h"
#include "ifbkf.h"
#include "ifkzqn.h"
#include "ifz.h"

namespace {

// Form-level triggers are the first block's.
int32_t fire_form(pifgc c, int32_t kind)
{
    iffm *form = c->ifgc_cfm;
    if (!form || !form->blocks || !form->blocks->runtime) return -1;
    return ifbk_fire(c, form->blocks, kind);
}

template <typename F> void each_block(pifgc c, F f)
{
    iffm *form = c->ifgc_cfm;
    if (!form) return;
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next)
        if (b->runtime && !f(b)) return;
}

// The record's values as posted become its database image, and the record stands as stored
// within the transaction: a later change gives it a status again, so that it posts again.
void posted(ifrc_record *record)
{
    if (!(record->flags & IFRC_POSTED)) {
        record->status_before_post = record->status;
        record->image_before_post.reset();
        if ((record->flags & IFRC_HAS_IMAGE) && !record->image.empty())
            record->image_before_post = std::make_unique<std::vector<iffr_value>>(record->image);
        record->flags |= IFRC_POSTED;
    }
    record->status = 0;
    record->image = record->values;
    record->flags |= IFRC_HAS_IMAGE | IFRC_FROM_DATABASE;
}

// Savepoints are taken while the current form's savepoint mode (which form code may switch
// off) is on.
bool savepoints_on(pifgc c, const ifkcom_state *s)
{
    if (!s) return false;
    if (c->current_run) return c->current_run->savepoint_mode != IFXC_SAVEPOINTS_OFF;
    return s->savepoint_mode == IFXC_SAVEPOINTS_ON;
}

// An UPDATE or DELETE that found no row by its record's row id or key wrote nothing: the row
// was deleted, or (where a row's id is its address) moved by another session's write, after
// the record was fetched or locked. The post fails on that record, as a lock that finds the
// row gone fails.
int32_t no_row_written(pifgc c, ifbk *block, ifrc_record *record)
{
    ifzmsg_issue(c, 59);
    ifbk_set_failure_position(c, record, nullptr, block->runtime->current_number);
    ifbk_record_failure(c);
    return 1;
}

// A rollback takes back the row locks taken since the point it goes back to: all of them with
// the whole transaction, else those taken while savepoint FM_<savepoint> stood (on every form
// of the session). Their records lock their rows again, comparing them with what they were
// fetched with, before they are written: another session may have changed a row meanwhile.
void drop_rolled_back_locks(pifgc c, iffm *form, int32_t savepoint)
{
    auto drop = [savepoint](iffm *f) {
        for (ifbk *b = f ? f->blocks : nullptr; b; b = b->next == f->blocks ? nullptr : b->next) {
            if (!b->runtime) continue;
            for (const std::vector<ifrc_record *> *list : {&b->runtime->records, &b->runtime->deletes})
                for (ifrc_record *r : *list)
                    if (r->lock_savepoint >= savepoint) r->flags &= ~IFRC_LOCKED;
        }
    };
    drop(form);
    for (ifzof_entry *e = c->open_forms; e; e = e->next)
        if (e->form != form && e->connection == c->common->connection) drop(e->form);
}

} // namespace

int32_t ifzenq_issue_savepoint(pifgc c)
{
    ifkcom_state *s = ifkcom_form_state(c);
    if (!savepoints_on(c, s)) return 0;
    ++c->savepoints;
    const int32_t trigger = fire_form(c, 58);
    if (trigger >= 0) return trigger;
    char name[32];
    std::snprintf(name, sizeof name, "FM_%d", int(c->savepoints));
    int32_t result = 0;
    const int32_t status = ickds_savepoint(c->common, name, &result);
    if (status) ifzmsg_issue(c, 125);
    return status;
}

void ifzenq_enter_savepoint(pifgc c)
{
    ifkcom_state *s = ifkcom_form_state(c);
    if (savepoints_on(c, s)) ++c->savepoints;
}

void ifzenq_leave_savepoint(pifgc c)
{
    ifkcom_state *s = ifkcom_form_state(c);
    if (savepoints_on(c, s) && c->savepoints > 0) --c->savepoints;
}

int32_t iftbf_rollback(pifgc c, iffm *form, int32_t full)
{
    ifkcom_state *s = ifkcom_form_state(c);
    ifkzqn_cache *cache = ifkzqn_cursor_cache(c);
    const bool to_savepoint = !full && c->savepoints > 0 && savepoints_on(c, s);
    // While the whole transaction goes, no savepoint is the one gone back to: the savepoint
    // name that ON-ROLLBACK and the rest of the rollback read is empty until it ends.
    struct full_mark {
        pifgc c;
        ~full_mark() { c->ifgc_flg &= ~uint32_t(IFGC_FULL_ROLLBACK); }
    } mark{c};
    if (to_savepoint)
        c->ifgc_flg &= ~uint32_t(IFGC_FULL_ROLLBACK);
    else
        c->ifgc_flg |= IFGC_FULL_ROLLBACK;
    const int32_t trigger = fire_form(c, 57);
    if (trigger >= 0) return trigger;
    if (!ifkzqn_connected(c)) return 0;
    const uint8_t capabilities = ickds_db_capabilities(c->common);
    char name[32];
    std::snprintf(name, sizeof name, "FM_%d", int(c->savepoints));
    int32_t result = 0;
    int32_t status = ickds_rollback(c->common, to_savepoint ? name : nullptr, &result);
    // A savepoint the database does not know (an ON-SAVEPOINT trigger that took none, or one
    // the session lost) cannot be gone back to, and the database may already hold the
    // transaction as failed: the whole transaction is rolled back and the operator told, so
    // that no earlier post is believed to stand.
    uint32_t whole = to_savepoint && (capabilities & ICKDS_NO_SAVEPOINTS) ? 660 : 0;
    if (status != 0 && to_savepoint && result == 1086) {
        status = ickds_rollback(c->common, nullptr, &result);
        whole = 661;
    }
    if (status != 0) {
        if (s) s->marks |= IFKCOM_ROLLBACK_FAILED;
        ifzmsg_issue(c, 49);
        return 1;
    }
    drop_rolled_back_locks(c, form ? form : c->ifgc_cfm, to_savepoint && !whole ? c->savepoints : 0);
    if (whole) {
        char format[256];
        if (const char *text = ifgc_message_text(c, whole, format, sizeof format, nullptr)) {
            char shown[300];
            ics_bounded_sprintf(c->common, shown, sizeof shown, text, name);
            ifzmsg_show_text(c, shown, 1);
        }
        // Rows posted since the commit are gone with the transaction: their records go back
        // to the lists they were posted from.
        ifkcom_repair_records(c, form ? form : c->ifgc_cfm);
        c->savepoints = 0;
        full = 1;
    }
    if (cache && cache->close_at_commit) {
        icgc_bump_generation(c->common);
        ifkzqn_close_cursors(c, 3, 0);
    }
    if ((full || !to_savepoint) && cache) cache->transaction = 0;
    return 0;
}

int32_t ifkcom_changes_pending(pifgc c, ifbk *block)
{
    ifkcom_state *s = ifkcom_form_state(c);
    if (s && (s->marks & (IFKCOM_NO_COMMIT | IFKCOM_QUERY_ONLY))) return 0;
    if (block) return block->runtime && block->runtime->changed > 0;
    bool any = false;
    each_block(c, [&](ifbk *b) {
        any = b->runtime->changed > 0 || !b->runtime->deletes.empty();
        return !any;
    });
    return any || (s && (s->marks & IFKCOM_POSTED));
}

void ifkcom_note_failed_record(pifgc c, iffm *, ifbk *block, ifrc_record *entry)
{
    ifkcom_state *s = ifkcom_form_state(c);
    if (!s) return;
    ifrc_record *record = entry ? entry : block->runtime->current;
    const auto &records = block->runtime->records;
    const auto at = std::find(records.begin(), records.end(), record);
    s->failed_block = block;
    s->failed_record = record;
    s->failed_position = at == records.end() ? 0 : static_cast<int32_t>(at - records.begin()) + 1;
    block->runtime->current = record;
}

// The default delete of the block's current record and the default insert of a record:
// their statements, after the block's own checks.
int32_t ifkint_default_delete(pifgc c, ifbk *block)
{
    ifbk_runtime &rt = *block->runtime;
    if (!(rt.idy & IFBK_HAS_TABLE)) return ifzmsg_issue(c, 219, "ON-DELETE"), 1;
    if (!ifkzqn_connected(c)) return ifzmsg_issue(c, 342), 1;
    int32_t rows = 0;
    const int32_t status = ifkzqn_run_block_statement(c, &rt.cursors[IFBK_DELETE_CURSOR], block, 12, rt.current, &rows,
                                                      1, nullptr, nullptr, IFKZ_KIND_DELETE);
    if (status) ifzmsg_issue(c, 41);
    else if (rows == 0) return no_row_written(c, block, rt.current);
    return status;
}

namespace {

// The slot of the block's ROWID item when its rows are found again by row id (unique-key
// mode), else -1.
int32_t rowid_slot(ifbk *block)
{
    ifbk_runtime &rt = *block->runtime;
    iffi_item *rowid = block->items;
    if (rt.key_mode != IFBK_UNIQUE_KEY || rt.view || !rowid || !(rowid->iffi_flg & IFFI_ROWID)) return -1;
    return rowid->iffi_fdn;
}

// A row inserted in unique-key mode is found again by its row id, so the record takes the one
// the database gave the new row; so it does after an update on a database whose rows move
// when they are written. A record already holding that id is left alone.
void take_written_rowid(pifgc c, ifbk *block, ifrc_record *record, int32_t cursor)
{
    const int32_t slot = rowid_slot(block);
    ifkzqn_record *r = block->runtime->cursors[cursor].record;
    std::string text;
    if (slot < 0 || !r || iccd_last_rowid(c->common, &r->database, &text) != 0) return;
    std::vector<iffr_value> &values = record->values.get();
    if (size_t(slot) >= values.size()) return;
    iffr_value &v = values[size_t(slot)];
    if (v.present && v.text == text) return;
    v.text = text;
    v.present = true;
}

// A rollback that undoes an update puts the row back where the record's database image saw
// it: the record takes that row id again, so that its next lock and update find the row.
void rowid_from_image(ifbk *block, ifrc_record *record)
{
    const int32_t slot = rowid_slot(block);
    if (slot < 0 || !(record->flags & IFRC_HAS_IMAGE) || size_t(slot) >= record->image.size() ||
        size_t(slot) >= record->values.size())
        return;
    record->values[size_t(slot)] = record->image[size_t(slot)];
}

int32_t insert_statement(pifgc c, ifbk *block, ifrc_record *record)
{
    ifbk_runtime &rt = *block->runtime;
    if (!(rt.idy & IFBK_HAS_TABLE)) return ifzmsg_issue(c, 219, "ON-INSERT"), 1;
    if (!ifkzqn_connected(c)) return ifzmsg_issue(c, 342), 1;
    int32_t rows = 0;
    const int32_t status = ifkzqn_run_block_statement(c, &rt.cursors[IFBK_INSERT_CURSOR], block, 10, record, &rows, 1,
                                                      nullptr, nullptr, IFKZ_KIND_INSERT);
    if (status == 2015) return 0;
    if (status) ifzmsg_issue(c, 39);
    else take_written_rowid(c, block, record, IFBK_INSERT_CURSOR);
    return status;
}

}  // namespace

int32_t ifkint_default_insert(pifgc c, ifbk *block, const ifzmac_trigger_entry *, ifrc_record *record)
{
    if ((block->runtime->idy & IFBK_CHECKS_KEY) && ifkcu_check_unique(c, block, record, 0)) return 1;
    return insert_statement(c, block, record);
}

int32_t ifkint_delete_records(pifgc c, ifbk *block, int32_t *count)
{
    ifbk_runtime &rt = *block->runtime;
    for (ifrc_record *record : rt.deletes) {
        rt.current = record;
        if (!(record->flags & IFRC_LOCKED) && ifrc_lock_record(c, block, record, 1) != 0) return 1;
        if (ifbk_fire(c, block, 79) > 0) return 1;
        int32_t status = ifbk_fire(c, block, 48);
        if (status < 0) status = ifkint_default_delete(c, block);
        if (status) return status;
        ++*count;
        if (ifbk_fire(c, block, 65) > 0) return 1;
    }
    return 0;
}

int32_t ifkcom_post_updates(pifgc c, ifbk *block, int32_t *count)
{
    ifbk_runtime &rt = *block->runtime;
    ifkcom_state *s = ifkcom_form_state(c);
    const bool default_sql = rt.idy & IFBK_HAS_TABLE;
    for (ifrc_record *record : rt.updates) {
        if (s) s->failed_record = record;
        rt.current = record;
        if (!(record->flags & IFRC_LOCKED) && ifrc_lock_record(c, block, record, 1) != 0) return 1;
        if (ifbk_fire(c, block, 89) > 0) return 1;
        if ((rt.idy & IFBK_CHECKS_KEY) && !(record->flags & IFRC_KEY_CHECKED) && ifkcu_check_unique(c, block, record, 1))
            return 1;
        int32_t status = ifbk_fire(c, block, 61);
        bool nothing = false;
        if (status < 0) {
            if (!default_sql) return ifzmsg_issue(c, 219, "ON-UPDATE"), 1;
            if (!ifkzqn_connected(c)) return ifzmsg_issue(c, 342), 1;
            int32_t rows = 0;
            status = ifkzqn_run_block_statement(c, &rt.cursors[IFBK_UPDATE_CURSOR], block, 11, record, &rows, 1, nullptr,
                                                nullptr, IFKZ_KIND_UPDATE);
            nothing = status == 2015;
            if (status && !nothing) {
                ifzmsg_issue(c, 40);
                return status;
            }
            if (!status && rows == 0) return no_row_written(c, block, record);
            if (!nothing) take_written_rowid(c, block, record, IFBK_UPDATE_CURSOR);
        } else if (status) {
            return status;
        }
        if (!nothing) ++*count;
        if (ifbk_fire(c, block, 76) > 0) return 1;
    }
    return 0;
}

int32_t ifkint_insert_records(pifgc c, ifbk *block, int32_t *count)
{
    ifbk_runtime &rt = *block->runtime;
    ifkcom_state *s = ifkcom_form_state(c);
    for (ifrc_record *record : rt.inserts) {
        if (s) s->failed_record = record;
        rt.current = record;
        if (ifbk_fire(c, block, 82) > 0) return 1;
        if ((rt.idy & IFBK_CHECKS_KEY) && ifkcu_check_unique(c, block, record, 0)) return 1;
        int32_t status = ifbk_fire(c, block, 51);
        if (status < 0) status = insert_statement(c, block, record);
        if (status) return status;
        ++*count;
        if (ifbk_fire(c, block, 69) > 0) return 1;
    }
    return 0;
}

int32_t ifkcom_post_and_commit(pifgc c, int32_t commit)
{
    ifkcom_state *s = ifkcom_form_state(c);
    if (!s) return 7;
    if (s->marks & IFKCOM_ROLLBACK_FAILED) return ifzmsg_issue(c, 49), 2;
    if (s->marks & IFKCOM_QUERY_ONLY) return ifzmsg_issue(c, 68), 2;
    if ((s->marks & IFKCOM_NO_COMMIT) && commit) return ifzmsg_issue(c, 80), 2;
    int32_t count = 0;
    const bool pending = ifkcom_changes_pending(c, nullptr);
    if (pending) {
        if (!s->no_savepoint)
            if (int32_t st = ifzenq_issue_savepoint(c)) return st;
        if (fire_form(c, 78) > 0) {
            ifzenq_leave_savepoint(c);
            return 1;
        }
        s->failed_block = nullptr;
        s->failed_record = nullptr;
        int32_t status = 0;
        ifbk *failing = nullptr;
        each_block(c, [&](ifbk *b) {
            ifbk_runtime &rt = *b->runtime;
            if ((rt.idy & IFBK_CONTROL) || (rt.changed == 0 && rt.deletes.empty())) return true;
            ifrc_record *current = rt.current;
            s->failed_record = nullptr;
            if (!rt.deletes.empty()) status = ifkint_delete_records(c, b, &count);
            if (!status) status = ifkcom_post_updates(c, b, &count);
            if (!status) status = ifkint_insert_records(c, b, &count);
            if (status) {
                failing = b;
                return false;
            }
            rt.marks &= ~(0x80000u | 0x100000u);
            rt.current = current;
            return true;
        });
        if (!status && fire_form(c, 68) > 0) status = 1;
        if (status) {
            if (failing) ifkcom_note_failed_record(c, c->ifgc_cfm, failing, s->failed_record);
            if (status == 6) ifzmsg_issue(c, 52);
            iftbf_rollback(c, c->ifgc_cfm, 0);
            // The records this post updated wait in their lists to be posted again.
            each_block(c, [&](ifbk *b) {
                for (ifrc_record *r : b->runtime->updates) rowid_from_image(b, r);
                return true;
            });
            ifzenq_leave_savepoint(c);
            return status;
        }
    }
    if (commit) {
        const int32_t on_commit = fire_form(c, 46);
        if (on_commit > 0) {
            iftbf_rollback(c, c->ifgc_cfm, 0);
            ifzenq_leave_savepoint(c);
            return on_commit;
        }
        const int32_t status = ifkcom_database_commit(c, on_commit < 0, c->ifgc_cfm);
        if (status) return status;
        if (s->marks & (IFKCOM_POSTED | IFKCOM_POSTED_PENDING)) {
            s->marks &= ~(IFKCOM_POSTED | IFKCOM_POSTED_PENDING);
            ifzmsg_issue(c, count ? 104 : 105, count);
        } else {
            ifzmsg_issue(c, count ? 43 : 45, count);
        }
    } else {
        if (count) {
            s->marks |= IFKCOM_POSTED;
            ifzmsg_issue(c, 81, count);
        } else {
            ifzmsg_issue(c, 82);
        }
        // Posted records keep their place in the lists until the commit, as posted.
        each_block(c, [&](ifbk *b) {
            ifbk_runtime &rt = *b->runtime;
            for (ifrc_record *r : rt.updates) posted(r);
            for (ifrc_record *r : rt.inserts) posted(r);
            rt.updates.clear();
            rt.inserts.clear();
            for (ifrc_record *r : rt.deletes) delete r;
            rt.deletes.clear();
            rt.changed = 0;
            return true;
        });
    }
    s->posted = count;
    ifzenq_leave_savepoint(c);
    return 0;
}

int32_t ifkcom_database_commit(pifgc c, int32_t commit, iffm *)
{
    ifkzqn_cache *cache = ifkzqn_cursor_cache(c);
    if (commit && ifkzqn_connected(c)) {
        const int raw = upicom(c->common->connection);
        if (cache) cache->transaction = 0;
        if (raw != 0) {
            const int32_t status = iccd_map_db_error(c->common, raw);
            // The database refused the transaction at its end (a deferred rule): nothing was
            // saved, and the operator reads the database's own reason on the message line, its
            // first line there and the whole of it as the last database error (Display_error).
            ifkzqn_note_database_error(c);
            char whole[sizeof c->last_error], refusal[sizeof c->last_error];
            std::snprintf(whole, sizeof whole, "%s", c->last_error);
            std::snprintf(refusal, sizeof refusal, "%s", whole);
            if (char *line = std::strchr(refusal, '\n')) *line = '\0';
            // The rows this commit updated are back where the records' database images saw
            // them (those posted before it are put back with their lists below).
            each_block(c, [&](ifbk *b) {
                for (ifrc_record *r : b->runtime->updates) rowid_from_image(b, r);
                return true;
            });
            if (iftbf_rollback(c, c->ifgc_cfm, 1) == 0) ifkcom_repair_records(c, c->ifgc_cfm);
            ifzmsg_issue(c, 86, refusal);
            std::snprintf(c->last_error, sizeof c->last_error, "%s", whole);
            return status;
        }
        fire_form(c, 64);
        c->savepoints = 0;
    }
    if (cache && cache->close_at_commit) {
        icgc_bump_generation(c->common);
        ifkzqn_close_cursors(c, 3, 0);
    }
    // The records lose their statuses, locks and database images: those written now stand as
    // stored. A record nothing was written for (the blank new record, a control block's) has no
    // row to lock: it stays new.
    each_block(c, [&](ifbk *b) {
        ifbk_runtime &rt = *b->runtime;
        for (ifrc_record *r : rt.records) {
            if (r->status != 0) r->flags |= IFRC_FROM_DATABASE;
            r->status = 0;
            r->flags &= ~(IFRC_LOCKED | IFRC_HAS_IMAGE | IFRC_CHANGED | IFRC_POSTED);
            r->image_before_post.reset();
            r->image.clear();
            for (iffr_value &v : r->values) v.iffr_flg &= static_cast<uint8_t>(~0x2);
        }
        for (ifrc_record *r : rt.deletes) delete r;
        rt.deletes.clear();
        rt.updates.clear();
        rt.inserts.clear();
        rt.changed = 0;
        rt.marks &= ~(IFBK_HAS_INSERTS | IFBK_HAS_UPDATES);
        return true;
    });
    // The other forms on this session: what they posted is now committed and their locks are
    // gone with the transaction. Changes they have not posted yet stay in their lists, with
    // the images to compare with when they lock again: the commit did not write them.
    iffm *current = c->ifgc_cfm;
    for (ifzof_entry *e = c->open_forms; e; e = e->next) {
        if (e->form == current || e->connection != c->common->connection) continue;
        c->ifgc_cfm = e->form;
        each_block(c, [&](ifbk *b) {
            for (ifrc_record *r : b->runtime->records) {
                r->flags &= ~(IFRC_LOCKED | IFRC_POSTED);
                r->image_before_post.reset();
                if (r->status != 0) continue;
                r->flags &= ~(IFRC_HAS_IMAGE | IFRC_CHANGED);
                r->image.clear();
            }
            return true;
        });
    }
    c->ifgc_cfm = current;
    return 0;
}

void ifkcom_repair_records(pifgc c, iffm *form)
{
    iffm *current = c->ifgc_cfm;
    c->ifgc_cfm = form;
    // What was posted is gone with the transaction: the next commit posts it as its own.
    if (ifkcom_state *s = ifkcom_form_state(c)) s->marks &= ~(IFKCOM_POSTED | IFKCOM_POSTED_PENDING);
    each_block(c, [&](ifbk *b) {
        ifbk_runtime &rt = *b->runtime;
        for (ifrc_record *r : rt.records) {
            if (!(r->flags & IFRC_POSTED)) continue;
            r->flags &= ~(IFRC_POSTED | IFRC_LOCKED);
            // A change after the post already put the record in a list: it goes back to the
            // list its first status names.
            const bool listed = r->status != 0;
            rt.updates.erase(std::remove(rt.updates.begin(), rt.updates.end(), r), rt.updates.end());
            r->status = r->status_before_post;
            if (r->status == 1) {
                r->flags &= ~(IFRC_FROM_DATABASE | IFRC_HAS_IMAGE);
                r->image.clear();
                ifrc_list_insert(rt, rt.inserts, r);
                rt.marks |= IFBK_HAS_INSERTS;
            } else if (r->status == 5) {
                if (r->image_before_post)
                    r->image = std::move(*r->image_before_post);
                else
                    r->image.clear();
                if (r->image.empty()) r->flags &= ~IFRC_HAS_IMAGE;
                rowid_from_image(b, r);
                ifrc_list_insert(rt, rt.updates, r);
                rt.marks |= IFBK_HAS_UPDATES;
            }
            r->image_before_post.reset();
            if (r->status != 0 && !listed) ++rt.changed;
        }
        return true;
    });
    c->ifgc_cfm = current;
}

int32_t ifkcom_rollback_forms(pifgc c, ifzof_entry *first, ifzof_entry *last)
{
    if (iftbf_rollback(c, c->ifgc_cfm, 1) != 0) {
        itcn_clear_busy(c->common);
        return 1;
    }
    iffm *current = c->ifgc_cfm;
    ifkcom_repair_records(c, current);
    for (ifzof_entry *e = first; e; e = e == last ? nullptr : e->next) {
        if (e->form == current || e->connection != c->common->connection) continue;
        c->ifgc_cfm = e->form;
        ifkcom_repair_records(c, e->form);
    }
    c->ifgc_cfm = current;
    return 0;
}
