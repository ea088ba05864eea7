// The formatter's driver: the context, the sign-on, statements with their commit policy, the
// report of a failure and the end of the session, and the three entries that callers use.
//
// Invariants:
//  1. The format marks (last word of each file's VERSION record) move only after the final
//     commit of a call that succeeded; a call that fails leaves them where they were.
//  2. Every commit writes, in the same transaction, how far each file's rows have reached
//     (the collection's vur_format_mark row); in the data pass it first inserts every row
//     that waits in a batch, so that all rows of the records before that point are in.
//  3. A call that finds a vur_format_mark row beyond a file's mark formats only what lies
//     beyond the row's offsets; so a run killed after some commits, run again, leaves every
//     row exactly once. A row written by a final commit (complete) counts as the marks.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db.h"
#include "epcfc.h"

namespace {

// Runs one format call from opening the files to moving their format marks. epcfcdf_do_fmt opens
// the definition file, signs on, reads both marks, runs the definition pass, links the items, runs
// the data pass, makes the final commit and only then rewrites the version records. The passes
// send their statements through the helpers here, which share one cursor, one error style and the
// count that triggers interim commits. The context owns the tree, the names and the session
// memory, and the exits of the main sequence end in release, which frees it.
void set_rc(epcfc_context *ctx, int rc)
{
    if (!ctx->cda)
        return;
    const int16_t v = int16_t(rc);
    std::memcpy(ctx->cda + 12, &v, 2);
}

// Releases what the main sequence holds and gives back the list it was given.
epcstatus *release(epcfc_context *ctx, epcstatus *st)
{
    // Lets an exit free the context and return its status in one expression; ctx is gone
    // afterwards.
    epcfc_free_context(ctx);
    return st;
}

void sign_off(epcfc_context *ctx)
{
    // A cda that is still set means both cursors were opened, because the sign-on clears it when
    // opening fails. The pointers are cleared so that epcfc_free_context does not free them again.
    if (ctx->cda && ctx->lda) {
        upicls(ctx->lda, ctx->cursor);
        upicls(ctx->lda, ctx->mark_cursor);
    }
    if (ctx->lda)
        upilof(ctx->lda);
    std::free(ctx->cda);
    ctx->cda = nullptr;
    std::free(ctx->lda);
    ctx->lda = nullptr;
}

// The file's own name: a dot in a folder's name is no extension.
const char *base_name(const char *path)
{
    // For "a.b/run" this gives "run", so the caller sees no extension and adds one.
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

bool cancelled(epcfc_context *ctx, const char *stage)
{
    // Without a progress function nothing can be cancelled; with one, any result but 0 stops the
    // run.
    return ctx->progress && ctx->progress(stage, 0) != 0;
}

} // namespace

extern "C" {

// The output function gets the line with CR and LF in a buffer that lives only during the call;
// without one the line goes to stdout and is flushed at once.
void epcfc_print(epcfc_context *ctx, const char *line)
{
    if (ctx->output) {
        std::string s = std::string(line) + "\r\n";
        ctx->output(s.c_str());
    } else {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }
}

// Guards names that are put into statement text, where a bind value cannot stand. Null and empty
// names fail on the first character, bytes from 0x80 up are refused whatever the locale says, and
// 30 characters pass while 31 do not.
int32_t epcfc_plain_identifier(const char *name)
{
    if (!name || !std::isalpha(static_cast<unsigned char>(name[0])))
        return 0;
    size_t n = 0;
    for (; name[n]; ++n) {
        const unsigned char c = static_cast<unsigned char>(name[n]);
        if (!(std::isalnum(c) || c == '_' || c == '$' || c == '#') || c >= 0x80)
            return 0;
    }
    return n <= 30;
}

// Gives the same log entries and code as a statement that failed to parse, but the caller has not
// sent the text to the database.
epcstatus *epcfc_refuse_names(epcfc_context *ctx, const char *text)
{
    epcerrlog(350, int(ctx->collection_id));
    epcerrlog(309, text);
    return epcst_add(nullptr, 309);
}

// Step 309 yields the codes 309 and 239; any other step yields 308 and 239, with one more 239
// carrying the statement in front when rc is 1 and a text was given. Codes are logged and added to
// the list in the same order.
epcstatus *epcfc_db_error(epcfc_context *ctx, int32_t step, const char *text, int32_t rc)
{
    char message[501] = {};
    // The database's message is fetched first and stays empty when there is no session.
    if (ctx->lda)
        upigem(ctx->lda, message, sizeof message);
    epcerrlog(350, int(ctx->collection_id));
    epcstatus *st = nullptr;
    if (step == 309) {
        epcerrlog(309, text ? text : "");
        st = epcst_add(st, 309);
    } else {
        if (rc == 1 && text) {
            epcerrlog(239, text);
            st = epcst_add(st, 239);
        }
        epcerrlog(308);
        st = epcst_add(st, 308);
    }
    epcerrlog(239, message);
    return epcst_add(st, 239);
}

epcstatus *epcfcso_signon_quendal(const char *connect, const char *password, const char *database,
                                  epcfc_context *ctx)
{
    std::string full = connect ? connect : "";
    // A database name is joined with an '@' unless it brings its own; an empty one adds nothing,
    // which epcfcof_dwyrfmt relies on when the connect string already names the database.
    if (database && *database) {
        if (!std::strchr(database, '@'))
            full += "@";
        full += database;
    }
    if (full.size() > 255)
        full.resize(255);
    ctx->lda = static_cast<upi_logon_area *>(std::calloc(1, sizeof(upi_logon_area)));
    ctx->hda = static_cast<uint8_t *>(std::calloc(1, 256));
    if (!ctx->lda || !ctx->hda) {
        epcerrlog(233, "lda and hda", "epcfcso_signon_quendal");
        return epcst_add(nullptr, 233);
    }
    int rc = upilon(ctx->lda, full.c_str(), -1, password, -1, UPI_LOGON_EXISTING);
    if (rc != 0) {
        char message[501] = {};
        upigem(ctx->lda, message, sizeof message);
        // With lda cleared, the later epcfc_terminate neither rolls back nor logs off a session
        // that never began.
        std::free(ctx->lda);
        ctx->lda = nullptr;
        epcerrlog(308);
        epcerrlog(239, message);
        return epcst_add(epcst_add(nullptr, 308), 239);
    }
    upicof(ctx->lda);
    ctx->cda = static_cast<uint8_t *>(std::calloc(1, EPCFC_CDA_SIZE));
    if (!ctx->cda) {
        epcerrlog(233, "cda", "epcfcso_signon_quendal");
        return epcst_add(nullptr, 233);
    }
    rc = upiopn(ctx->lda, &ctx->cursor, 0);
    if (rc == 0)
        rc = upiopn(ctx->lda, &ctx->mark_cursor, 0);
    if (rc != 0) {
        // Clearing cda makes sign_off skip the cursors; lda stays, so the session is still logged
        // off.
        std::free(ctx->cda);
        ctx->cda = nullptr;
        char message[501] = {};
        upigem(ctx->lda, message, sizeof message);
        epcerrlog(308);
        epcerrlog(239, message);
        return epcst_add(epcst_add(nullptr, 308), 239);
    }
    // The user part ends at the first '@' (a database part may hold '/' in a path), and
    // at the first '/' within it.
    std::string user = connect ? connect : "";
    // "USER/PW@DB" is cut to "USER/PW" and then to "USER". A string without a user part leaves the
    // schema empty, which epcfcdf_do_fmt refuses right after the sign-on.
    user = user.substr(0, user.find('@'));
    user = user.substr(0, user.find('/'));
    std::snprintf(ctx->schema, 31, "%s", user.c_str());
    return nullptr;
}

// Parses, binds and runs one statement on the shared cursor; binds[0] goes to bind 1. The first
// failing step ends the call, and only a statement that ran counts towards the commit interval.
epcstatus *epcfc_exec_stmt_binds(const char *text, const epcfc_bind *binds, int32_t count, epcfc_context *ctx)
{
    int rc = upiosq(ctx->lda, ctx->cursor, text, -1, 2, 0);
    set_rc(ctx, rc);
    if (rc != 0)
        return epcfc_db_error(ctx, 309, text, rc);
    for (int32_t i = 0; i < count; ++i) {
        rc = upibnd(ctx->lda, ctx->cursor, i + 1, binds[i].value, binds[i].length, binds[i].type);
        if (rc != 0)
            return epcfc_db_error(ctx, 308, nullptr, rc);
    }
    rc = upiexe(ctx->lda, ctx->cursor);
    set_rc(ctx, rc);
    if (rc != 0)
        return epcfc_db_error(ctx, 308, text, rc);
    // The value before the increment is compared: with an interval of 2500, counted from 0, the
    // 2502nd statement commits. Unlike in event_rows.cpp, a failure of this commit is returned, as
    // 307.
    const int32_t taken = ctx->since_commit++;
    if (taken > ctx->commit_interval && !ctx->committing && !ctx->final_phase) {
        ctx->since_commit = 0;
        if (epcfc_commit(ctx, 0) != 0) {
            epcerrlog(350, int(ctx->collection_id));
            epcerrlog(307);
            return epcst_add(nullptr, 307);
        }
    }
    return nullptr;
}

// Any failure, be it no row, no table or a bind error, gives 0 without a log entry and leaves the
// three outputs untouched, so callers must set them beforehand.
int32_t epcfc_read_marks(epcfc_context *ctx, uint32_t *cdf_mark, uint32_t *dat_mark, int32_t *complete)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "Select cdf_mark, dat_mark, complete from %s.vur_format_mark where collection_id = :1", ctx->schema);
    int32_t values[3] = {};
    int rc = upiosq(ctx->lda, ctx->cursor, text, -1, 2, 0);
    if (rc == 0)
        rc = upibnd(ctx->lda, ctx->cursor, 1, &ctx->collection_id, 4, UPI_INTEGER);
    for (int i = 0; i < 3 && rc == 0; ++i)
        rc = upidfn(ctx->lda, ctx->cursor, i + 1, &values[i], 4, UPI_INTEGER);
    if (rc == 0)
        rc = upiexe(ctx->lda, ctx->cursor);
    if (rc == 0)
        rc = upifch(ctx->lda, ctx->cursor);
    if (rc != 0)
        return 0;
    *cdf_mark = uint32_t(values[0]);
    *dat_mark = uint32_t(values[1]);
    *complete = values[2];
    return 1;
}

// The order matters: waiting rows first, then the marks row, then the commit, so the marks cannot
// become durable without the rows they speak for. Any failure skips the commit itself and returns
// its code.
int32_t epcfc_commit(epcfc_context *ctx, int32_t complete)
{
    // The inserts below reach count_rows, and a nested call from there must do nothing.
    if (ctx->committing)
        return 0;
    ctx->committing = 1;
    int rc = 0;
    if (ctx->in_data_pass)
        for (epcfc_facility *f = ctx->tree->facilities; f && rc == 0; f = f->next)
            for (epcfc_event *e = f->events; e && rc == 0; e = e->next) {
                if (e->rows_filled == 0)
                    continue;
                epcstatus *st = e->eve->type == FDF_EVE ? epcfc_insert_duration_rows(e, ctx)
                                                        : epcfc_insert_point_rows(e, ctx);
                // The insert clears the count only on success; it is cleared here as well, so a
                // failed batch is not tried again by a later commit.
                e->rows_filled = 0;
                rc = epcst_take(st);
            }
    // Before the collection has an id there is no row to keep marks for, and the commit goes ahead
    // without one.
    if (rc == 0 && ctx->collection_id > 0) {
        char text[200];
        const int32_t values[4] = {int32_t(ctx->cdf_progress), int32_t(ctx->dat_progress), complete,
                                   ctx->collection_id};
        // The update runs first, and the insert follows only when the update touched no row. A
        // collection's first commit therefore takes both passes and later ones stop after the
        // first. The collection id is bound as number 4 in both texts.
        for (int pass = 0; pass < 2 && rc == 0; ++pass) {
            if (pass == 0)
                std::snprintf(text, sizeof text,
                              "Update %s.vur_format_mark set cdf_mark = :1, dat_mark = :2, complete = :3 "
                              "where collection_id = :4", ctx->schema);
            else
                std::snprintf(text, sizeof text, "Insert into %s.vur_format_mark values (:4, :1, :2, :3)",
                              ctx->schema);
            rc = upiosq(ctx->lda, ctx->mark_cursor, text, -1, 2, 0);
            for (int i = 0; i < 4 && rc == 0; ++i)
                rc = upibnd(ctx->lda, ctx->mark_cursor, i + 1, &values[i], 4, UPI_INTEGER);
            if (rc == 0)
                rc = upiexe(ctx->lda, ctx->mark_cursor);
            if (rc == 0 && ctx->lda->rows_processed > 0)
                break;
        }
    }
    if (rc == 0)
        rc = upicom(ctx->lda);
    // Reset on failure too; left at 1, it would turn every later commit of this context into a
    // silent success.
    ctx->committing = 0;
    return rc;
}

epcstatus *epcfc_exec_stmt(const char *text, epcfc_context *ctx)
{
    return epcfc_exec_stmt_binds(text, nullptr, 0, ctx);
}

// A result of 0 has two meanings that only *st tells apart: null means the query found no row,
// anything else is a failure already logged.
int32_t epcfc_query_int(epcfc_context *ctx, const char *text, const epcfc_bind *binds, int32_t count,
                        int32_t *value, epcstatus **st)
{
    *st = nullptr;
    int rc = upiosq(ctx->lda, ctx->cursor, text, -1, 2, 0);
    if (rc != 0) {
        *st = epcfc_db_error(ctx, 309, text, rc);
        return 0;
    }
    for (int32_t i = 0; i < count && rc == 0; ++i)
        rc = upibnd(ctx->lda, ctx->cursor, i + 1, binds[i].value, binds[i].length, binds[i].type);
    int16_t indicator = 0;
    if (rc == 0)
        rc = upidfn(ctx->lda, ctx->cursor, 1, value, 4, UPI_INTEGER, &indicator);
    if (rc == 0)
        rc = upiexe(ctx->lda, ctx->cursor);
    if (rc == 0)
        rc = upifch(ctx->lda, ctx->cursor);
    set_rc(ctx, rc);
    // No row is an answer, not an error, so it must be tested before the general failure.
    if (rc == UPI_NO_DATA)
        return 0;
    if (rc != 0) {
        *st = epcfc_db_error(ctx, 308, nullptr, rc);
        return 0;
    }
    return 1;
}

// Rolls back before signing off, so only work since the last commit is lost; rows of interim
// commits stay, with the marks row that lets a later run go on after them.
void epcfc_terminate(epcfc_context *ctx)
{
    if (ctx->lda)
        upirol(ctx->lda);
    sign_off(ctx);
    epcfc_print(ctx, "Formatting terminated due to above error.  See VUR_ERROR.LOG");
}

void epcfc_report_status(epcstatus *st, epcfc_context *ctx)
{
    // Each code with the arguments the error log wrote it with: a statement's text, a name.
    for (int i = 0; st && i < 5 && st->code[i] != 0; ++i)
        epcfc_print(ctx, epcerrlog_text(st->code[i]));
    epcfc_terminate(ctx);
}

// Frees what the tree owns, reading each next pointer before its node goes. An event item's
// in_place points into a record and its facility and item pointers refer to other nodes, so none
// of them is freed here.
void epcfc_free_tree(epcfc_tree *tree)
{
    for (epcfc_facility *f = tree->facilities; f;) {
        for (epcfc_event *e = f->events; e;) {
            for (epcfc_event_item *ei = e->items; ei;) {
                epcfc_event_item *next = ei->next;
                std::free(ei->eite);
                std::free(ei->values);
                std::free(ei->lengths);
                std::free(ei);
                ei = next;
            }
            for (epcfc_start_handle *h = e->starts; h;) {
                epcfc_start_handle *next = h->next;
                // A handle may have no data, and the record can only be reached through it, so the
                // record goes first.
                if (h->data)
                    std::free(h->data->record);
                std::free(h->data);
                std::free(h);
                h = next;
            }
            for (epcfc_queued_end *q = e->ends; q;) {
                epcfc_queued_end *next = q->next;
                std::free(q->record);
                std::free(q);
                q = next;
            }
            epcfc_event *next = e->next;
            std::free(e->eve);
            std::free(e->start_dates);
            std::free(e->start_nanos);
            std::free(e->end_dates);
            std::free(e->end_nanos);
            std::free(e->epids);
            std::free(e->insert_text);
            std::free(e);
            e = next;
        }
        for (epcfc_item *i = f->items; i;) {
            epcfc_item *next = i->next;
            std::free(i->item);
            std::free(i);
            i = next;
        }
        epcfc_facility *next = f->next;
        // The message file is closed while the facility that holds its handle still exists.
        epcmsb_close(&f->msb);
        std::free(f->fac);
        std::free(f->item_flags);
        std::free(f);
        f = next;
    }
    std::free(tree->col);
    std::free(tree);
}

// Frees memory only; closing the cursors and logging off is sign_off's work. A context that is
// null or only partly filled is accepted, since it was allocated zeroed.
void epcfc_free_context(epcfc_context *ctx)
{
    if (!ctx)
        return;
    if (ctx->tree)
        epcfc_free_tree(ctx->tree);
    std::free(ctx->cdf_name);
    std::free(ctx->schema);
    std::free(ctx->hda);
    std::free(ctx->cda);
    std::free(ctx->lda);
    std::free(ctx);
}

// Returns null on success, else a status list for the caller to consume. The definition file is
// opened before the sign-on, so a missing file costs no session.
epcstatus *epcfcdf_do_fmt(int32_t reformat, int32_t commit_interval, const char *cdf_name, const char *connect,
                          const char *password, const char *database, epcfc_progress_fn progress,
                          epcfc_output_fn output)
{
    auto *ctx = static_cast<epcfc_context *>(std::calloc(1, sizeof(epcfc_context)));
    if (!ctx) {
        epcerrlog(233, "gbl_ptr", "main");
        return epcst_add(nullptr, 233);
    }
    ctx->cdf_name = static_cast<char *>(std::calloc(1, 256));
    ctx->tree = static_cast<epcfc_tree *>(std::calloc(1, sizeof(epcfc_tree)));
    ctx->schema = static_cast<char *>(std::calloc(1, 31));
    ctx->commit_interval = -1;
    ctx->progress = progress;
    ctx->output = output;
    if (!ctx->cdf_name || !ctx->tree || !ctx->schema) {
        epcerrlog(233, "gbl_ptr fields", "main");
        return release(ctx, epcst_add(nullptr, 233));
    }
    std::snprintf(ctx->cdf_name, 256, "%s", cdf_name ? cdf_name : "");
    // "run" becomes "run.cdf", while "run.x" stays as it is. The count given to strncat is the
    // room left in the 256 bytes, so a name of 255 characters gets nothing appended.
    if (!std::strchr(base_name(ctx->cdf_name), '.'))
        std::strncat(ctx->cdf_name, ".cdf", 255 - std::strlen(ctx->cdf_name));
    // An interval of 0 or less, such as dwyrfmt passes without -commit, means 2500.
    ctx->commit_interval = commit_interval < 1 ? 2500 : commit_interval;
    ctx->reformat = reformat;

    sepcffile *cdf = nullptr;
    if (epccdfopen(ctx->cdf_name, &cdf) != 0 || !cdf) {
        epcerrlog(236, ctx->cdf_name);
        return release(ctx, epcst_add(nullptr, 236));
    }
    sepcffile *dat = nullptr;
    epccdf_version *cdf_version = nullptr;
    // May be called more than once: what it closes or frees is set to null.
    auto close_files = [&] {
        if (cdf)
            sepcffclose(cdf);
        if (dat)
            sepcffclose(dat);
        std::free(cdf_version);
        cdf = dat = nullptr;
        cdf_version = nullptr;
    };
    auto give_up = [&](epcstatus *st) {
        close_files();
        return release(ctx, st);
    };
    // Reports, which also rolls back and signs off, before the context is freed. Code 351 is
    // passed on without a report.
    auto fail_printed = [&](epcstatus *st) {
        if (epcst_first(st) != 351)
            epcfc_report_status(st, ctx);
        return give_up(st);
    };
    if (cancelled(ctx, "Connecting to database"))
        return give_up(epcst_add(nullptr, 349));
    if (epcstatus *st = epcfcso_signon_quendal(connect, password, database, ctx)) {
        epcfc_report_status(st, ctx);
        return give_up(st);
    }
    if (!epcfc_plain_identifier(ctx->schema)) {
        epcstatus *st = epcfc_refuse_names(ctx, ctx->schema);
        epcfc_report_status(st, ctx);
        return give_up(st);
    }
    if (cancelled(ctx, "Processing..."))
        return give_up(epcst_add(nullptr, 308));

    std::string dat_name = ctx->cdf_name;
    // The dot counts only inside the file's own name: "a.b/run.cdf" becomes "a.b/run.dat", and a
    // dot in the folder alone is not cut.
    const size_t dot = dat_name.rfind('.');
    if (dot != std::string::npos && dot >= size_t(base_name(ctx->cdf_name) - ctx->cdf_name))
        dat_name.resize(dot);
    dat_name += ".dat";
    dat = epcdcfopen(dat_name.c_str());
    if (!dat) {
        epcerrlog(235, dat_name.c_str());
        sign_off(ctx);
        return give_up(epcst_add(nullptr, 235));
    }
    epccdf_version *dat_version = epcverread(dat);
    if (!dat_version || dat_version == EPC_END) {
        sign_off(ctx);
        return give_up(epcst_add(nullptr, 314));
    }
    uint32_t dat_mark = uint32_t(dat_version->format_mark);
    std::free(dat_version);
    const uint32_t dat_size = uint32_t(sepcffsize(sepcffhandle(dat)));
    sepcffseek(cdf, 0, SEEK_SET);
    cdf_version = epcverread(cdf);
    if (!cdf_version || cdf_version == EPC_END) {
        // EPC_END is a marker and not an allocated record, so it must not reach the free in
        // close_files.
        cdf_version = nullptr;
        sign_off(ctx);
        return give_up(epcst_add(nullptr, 314));
    }
    uint32_t cdf_mark = uint32_t(cdf_version->format_mark);
    const uint32_t cdf_size = uint32_t(sepcffsize(sepcffhandle(cdf)));
    // A reformat ignores both stored marks. With both at 1 the definition rows are also inserted
    // below.
    if (reformat)
        cdf_mark = dat_mark = 1;
    // Ends with 344 only when neither file has grown past its mark; growth in one of them is
    // enough to run both passes.
    if (dat_size <= dat_mark && cdf_size <= cdf_mark) {
        sign_off(ctx);
        return give_up(epcst_add(nullptr, 344));
    }
    if (cancelled(ctx, "Processing CDF file:"))
        return give_up(epcst_add(nullptr, 350));
    if (epcstatus *st = epcfmtcdf(cdf, ctx, cdf_mark, cdf_size))
        return fail_printed(st);
    if (cancelled(ctx, "Processing..."))
        return give_up(epcst_add(nullptr, 308));
    // Comes after the definition pass, which fills the tree, and before the data pass reads any
    // event.
    if (epcstatus *st = epcfc_link_items(ctx))
        return fail_printed(st);
    if (cdf_mark == 1 && dat_mark == 1)
        if (epcstatus *st = epcfc_insert_definitions(ctx))
            return fail_printed(st);
    if (cancelled(ctx, "Processing data file:"))
        return give_up(epcst_add(nullptr, 350));
    // A run cut short may have committed rows past the file's mark (Invariant 2 above).
    ctx->dat_done = ctx->dat_done > dat_mark ? ctx->dat_done : dat_mark;
    // With a file mark of 1 and a dat_done of 5000, this is 5000 when the marks row came from a
    // final commit and stays 1 when it came from an interim one. Unpaired starts are written only
    // in the last phase, so an interim row cannot vouch for them.
    ctx->dat_mark = ctx->done_complete ? ctx->dat_done : dat_mark;
    // The pointer stays valid because dat_name is not changed again and lives until this function
    // returns.
    ctx->dat_name = dat_name.c_str();
    if (epcstatus *st = epcfmtdat(dat, ctx, dat_mark, dat_size))
        return fail_printed(st);
    // Both are set to the full sizes before the final commit, so the marks row agrees with the
    // marks written into the files below.
    ctx->cdf_progress = cdf_size;
    ctx->dat_progress = dat_size;
    if (epcfc_commit(ctx, 1) != 0) {
        epcerrlog(350, int(ctx->collection_id));
        epcerrlog(307);
        return fail_printed(epcst_add(nullptr, 307));
    }
    // The rows are already committed here. A cancel leaves the file marks alone, and the complete
    // marks row takes their place in the next run.
    if (ctx->progress && ctx->progress(nullptr, 0) != 0)
        return give_up(epcst_add(nullptr, 308));
    sign_off(ctx);
    // The mark is the size measured before the passes, not the present one, so records appended
    // meanwhile lie beyond it and are left for the next run.
    cdf_version->format_mark = int32_t(cdf_size);
    sepcffseek(cdf, 0, SEEK_SET);
    epcver_write(cdf, cdf_version);
    cdf_version->format_mark = int32_t(dat_size);
    sepcffseek(dat, 0, SEEK_SET);
    epcver_write(dat, cdf_version);
    close_files();
    epcfc_print(ctx, "Format into Quendal database complete ");
    return release(ctx, nullptr);
}

// Prepares the libraries and turns the status list into a single code, 0 for success. What the
// connect string holds wins: for "USER/PW@DB" the separate password is dropped and the database
// passed as empty.
int32_t epcfcof_dwyrfmt(int32_t reformat, int32_t commit_interval, const char *cdf_name, const char *connect,
                        const char *password, const char *database, epcfc_progress_fn progress,
                        epcfc_output_fn output)
{
    epclpinit();
    epclsfinit();
    vur__open_msb(0);
    const bool has_slash = connect && std::strchr(connect, '/');
    const bool has_at = connect && std::strchr(connect, '@');
    epcstatus *st = epcfcdf_do_fmt(reformat, commit_interval, cdf_name, connect, has_slash ? nullptr : password,
                                   has_at ? "" : database, progress, output);
    return epcst_take(st);
}

// Passes no callbacks, so nothing can cancel the run and its lines go to stdout. It initialises no
// library itself, returns the list unconverted, and needs a request that is not null.
epcstatus *epcsmdf_do_fmt(const epcsmfmtreq *request)
{
    return epcfcdf_do_fmt(request->reformat, request->commit_interval, request->cdf_name, request->connect,
                          request->password, request->database, nullptr, nullptr);
}

} // extern "C"
