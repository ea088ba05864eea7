// The user-side SQL interface: each routine takes the engine context and the host handle,
// then the call handle, and passes what it needs to the database call interface, answering
// its status unchanged. The call handle is a 32-bit number, so it names the host's logon area
// in the process's table; beside each logon the table keeps the host status record the
// machine reads and the database cursor of each cursor the engine names.
#include "user_sql.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>

namespace {

// Whether the statement's text holds the placeholder (":b3", not the start of ":b31"), its
// letters in either case.
bool has_placeholder(const char *text, uint32_t length, const char *name)
{
    const size_t n = std::strlen(name);
    for (size_t at = 0; at + n <= length; ++at) {
        size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(text[at + k])) == name[k])
            ++k;
        if (k == n && (at + n == length || !std::isalnum(static_cast<unsigned char>(text[at + n]))))
            return true;
    }
    return false;
}

enum { LOGONS = 8, CURSORS = 64, OPENED_KEYS = 0x10000 };

struct cursor_entry {
    uint32_t key;               // the engine's cursor number; 0 for a free entry
    int cursor;                 // the database's
    uint8_t defined;
};

struct logon_entry {
    upi_logon_area *lda;
    uint32_t status[16];        // rows processed, error, row identifier
    cursor_entry cursors[CURSORS];
    uint32_t next_key;
};

struct logon_table {
    logon_entry entries[LOGONS];
};

logon_entry *entry_of(psi_engine_context *ectx, uint32_t handle)
{
    auto *t = ectx->process ? static_cast<logon_table *>(ectx->process->user_logons) : nullptr;
    if (!t || handle == 0 || handle > LOGONS || !t->entries[handle - 1].lda)
        return nullptr;
    return &t->entries[handle - 1];
}

cursor_entry *find(logon_entry *e, uint32_t key)
{
    for (cursor_entry &c : e->cursors)
        if (c.key == key)
            return &c;
    return nullptr;
}

// The database cursor of an engine cursor, opened at its first use.
cursor_entry *cursor_of(logon_entry *e, uint32_t key, int &status)
{
    status = 0;
    if (cursor_entry *c = find(e, key))
        return c;
    cursor_entry *free_entry = find(e, 0);
    if (!free_entry) {
        status = UPI_MAX_CURSORS;
        return nullptr;
    }
    int cursor = 0;
    if ((status = upiopn(e->lda, &cursor, 0)) != 0)
        return nullptr;
    *free_entry = {key, cursor, 0};
    return free_entry;
}

int close_entry(logon_entry *e, cursor_entry *c)
{
    const int r = upicls(e->lda, c->cursor);
    *c = cursor_entry{};
    return r;
}

intptr_t not_logged_on() { return 3114; }

// The logon of a call handle and the database cursor of an engine cursor on it; null with the
// status to answer when the handle names no logon or the cursor cannot be opened.
cursor_entry *logon_cursor(psi_engine_context *ectx, uint32_t handle, uint32_t key, logon_entry *&e, int &status)
{
    e = entry_of(ectx, handle);
    status = 0;
    if (!e) {
        status = static_cast<int>(not_logged_on());
        return nullptr;
    }
    return cursor_of(e, key, status);
}

} // namespace

extern "C" {

void psuift(psi_host_callback *table)
{
    std::memset(table, 0, 52 * sizeof *table);
    auto put = [&](int slot, auto routine) { table[slot] = reinterpret_cast<psi_host_callback>(reinterpret_cast<void *>(routine)); };
    put(0, psudbf);
    put(1, psumsg);
    put(2, psugml);
    put(20, psusta);
    put(28, psuopn);
    put(29, psucls);
    put(30, psunal);
    put(31, psuexe);
    put(32, psufcn);
    put(34, psuosq);
    put(35, psufch);
    put(36, psuexf);
    put(37, psucan);
    put(40, psugbc);
}

uint32_t psu_register_logon(psi_engine_context *ectx, upi_logon_area *lda)
{
    psi_process_record *p = ectx->process;
    if (!p || !lda)
        return 0;
    if (!p->user_logons)
        p->user_logons = kghalf(ectx->kctx, p->heap, sizeof(logon_table), 1, nullptr, "PSU logons");
    auto *t = static_cast<logon_table *>(p->user_logons);
    for (uint32_t i = 0; i < LOGONS; ++i)
        if (t->entries[i].lda == lda || !t->entries[i].lda) {
            t->entries[i].lda = lda;
            return i + 1;
        }
    return 0;
}

void psu_release_logons(kg_context *ctx, psi_process_record *process)
{
    auto *t = static_cast<logon_table *>(process->user_logons);
    for (logon_entry &e : t->entries)
        for (cursor_entry &c : e.cursors)
            if (c.key && e.lda)
                close_entry(&e, &c);
    kghfrf(ctx, process->heap, t, "PSU logons");
    process->user_logons = nullptr;
}

intptr_t psudbf(psi_engine_context *, uint32_t) { return reinterpret_cast<intptr_t>("P}PUP{P["); }

intptr_t psumsg(psi_engine_context *, uint32_t, int32_t a, int32_t b, int32_t c, int32_t d, const char *text)
{
    std::printf("PSU(%d,%d,%d,%d): %s\n", a, b, c, d, text ? text : "");
    return 0;
}

// The database's message for the logon's last error; its length plus one, as the machine
// reads it.
intptr_t psugml(psi_engine_context *ectx, uint32_t, uint32_t lda, char *buffer, int32_t size)
{
    logon_entry *e = entry_of(ectx, lda);
    return e ? upigem(e->lda, buffer, size) + 1 : 0;
}

intptr_t psusta(psi_engine_context *ectx, uint32_t, uint32_t lda)
{
    logon_entry *e = entry_of(ectx, lda);
    return e ? reinterpret_cast<intptr_t>(e->status) : 0;
}

intptr_t psuopn(psi_engine_context *ectx, uint32_t, uint32_t lda, uint32_t *cursor)
{
    logon_entry *e = entry_of(ectx, lda);
    if (!e)
        return not_logged_on();
    // Cursors the engine's code opens itself are named above the machine's kernel cursors.
    const uint32_t key = OPENED_KEYS + ++e->next_key;
    int status = 0;
    if (!cursor_of(e, key, status))
        return status;
    *cursor = key;
    return 0;
}

intptr_t psucls(psi_engine_context *ectx, uint32_t, uint32_t lda, uint32_t cursor, pl_library_unit *, const void *)
{
    logon_entry *e = entry_of(ectx, lda);
    if (!e)
        return not_logged_on();
    cursor_entry *c = find(e, cursor);
    return c && cursor ? close_entry(e, c) : 0;
}

intptr_t psuosq(psi_engine_context *ectx, uint32_t, uint32_t lda, uint32_t cursor, const char *text, uint32_t length)
{
    logon_entry *e;
    int status;
    cursor_entry *c = logon_cursor(ectx, lda, cursor, e, status);
    return c ? upiosq(e->lda, c->cursor, text, static_cast<int>(length)) : status;
}

intptr_t psunal(psi_engine_context *ectx, uint32_t, uint32_t lda, const pmc_host_cursor *s, pl_library_unit *)
{
    logon_entry *e;
    int r;
    cursor_entry *c = logon_cursor(ectx, lda, s->cursor, e, r);
    if (!c)
        return r;
    if (!(s->state & 0x40)) {
        // Parse, bind every position and execute.
        r = upiosq(e->lda, c->cursor, s->text, static_cast<int>(s->text_length));
        c->defined = 0;
        for (uint32_t i = 0; r == 0 && i < s->bind_count; ++i) {
            const pmc_host_column &b = s->binds[i];
            // The generator's placeholders are ":bN", N the bind's position; a value used again
            // keeps its first number, so a position the machine was given nothing for has no
            // placeholder, and the others are bound by their names.
            if (!b.value && !b.indicator)
                continue;
            char name[16];
            std::snprintf(name, sizeof name, ":b%u", i + 1);
            r = has_placeholder(s->text, s->text_length, name)
                    ? upibrv(e->lda, c->cursor, name, -1, b.value, static_cast<int>(b.length), b.type, b.indicator)
                    : upibnd(e->lda, c->cursor, static_cast<int>(i + 1), b.value, static_cast<int>(b.length), b.type,
                             b.indicator);
        }
        if (r == 0)
            r = upiexe(e->lda, c->cursor);
    } else {
        // Define the columns once, then fetch a row.
        for (uint32_t i = 0; r == 0 && !c->defined && i < s->define_count; ++i) {
            const pmc_host_column &d = s->defines[i];
            if (d.value)
                r = upidfn(e->lda, c->cursor, static_cast<int>(i + 1), d.value, static_cast<int>(d.length), d.type,
                           d.indicator, nullptr, -1, d.returned_length);
        }
        c->defined = 1;
        if (r == 0)
            r = upifch(e->lda, c->cursor);
    }
    e->status[0] = static_cast<uint32_t>(e->lda->rows_processed);
    return r;
}

intptr_t psuexe(psi_engine_context *ectx, uint32_t, uint32_t lda, uint32_t cursor, const pmc_host_cursor *s,
                uint32_t count)
{
    logon_entry *e;
    int r;
    cursor_entry *c = logon_cursor(ectx, lda, cursor, e, r);
    if (!c)
        return r;
    // Positions from the last down to the first.
    for (uint32_t i = count < s->bind_count ? count : s->bind_count; r == 0 && i > 0; --i) {
        const pmc_host_column &b = s->binds[i - 1];
        const int length = b.type == UPI_DATE && b.length == 0 ? 7 : static_cast<int>(b.length);
        r = upibnd(e->lda, c->cursor, static_cast<int>(i), b.value, length, b.type, b.indicator);
    }
    return r ? r : upiexe(e->lda, c->cursor);
}

intptr_t psufcn(psi_engine_context *ectx, uint32_t, uint32_t lda, uint32_t cursor, uint32_t rows,
                const pmc_host_cursor *s, uint32_t count)
{
    logon_entry *e;
    int r;
    cursor_entry *c = logon_cursor(ectx, lda, cursor, e, r);
    if (!c)
        return r;
    for (uint32_t i = 1; r == 0 && i <= count && i <= s->define_count; ++i) {
        const pmc_host_column &d = s->defines[i - 1];
        r = upidfn(e->lda, c->cursor, static_cast<int>(i), d.value, static_cast<int>(d.length), d.type, d.indicator,
                   nullptr, -1, d.returned_length);
    }
    return r ? r : upifcn(e->lda, c->cursor, static_cast<int>(rows));
}

// A statement record's cursor is its word 3.
intptr_t psuexf(psi_engine_context *ectx, uint32_t, uint32_t lda, const uint32_t *record)
{
    logon_entry *e;
    int r;
    cursor_entry *c = logon_cursor(ectx, lda, record[3], e, r);
    return c ? upiexe(e->lda, c->cursor) : r;
}

intptr_t psufch(psi_engine_context *ectx, uint32_t, uint32_t lda, const uint32_t *record)
{
    logon_entry *e;
    int r;
    cursor_entry *c = logon_cursor(ectx, lda, record[3], e, r);
    return c ? upifch(e->lda, c->cursor) : r;
}

// Cancels the cursor's query: the cursor is closed at the database and opens again at its
// next use.
intptr_t psucan(psi_engine_context *ectx, uint32_t, uint32_t lda, uint32_t cursor)
{
    logon_entry *e = entry_of(ectx, lda);
    if (!e)
        return not_logged_on();
    cursor_entry *c = find(e, cursor);
    return c && cursor ? close_entry(e, c) : 0;
}

intptr_t psugbc(psi_engine_context *, uint32_t, uint32_t bind, int32_t *type, int32_t *size, uint8_t *byte,
                int32_t *count)
{
    std::printf("PSU Error: bind var %d coerced to binary integer.\n", static_cast<int>(bind));
    *type = 3;
    *size = 4;
    *byte = 0;
    *count = 1;
    return 0;
}

intptr_t psualc(psi_engine_context *, uint32_t, uint32_t size) { return reinterpret_cast<intptr_t>(std::malloc(size)); }

intptr_t psufre(psi_engine_context *, uint32_t, void *block)
{
    std::free(block);
    return 0;
}

intptr_t psurlc(psi_engine_context *, uint32_t, void *block, uint32_t, uint32_t size)
{
    return reinterpret_cast<intptr_t>(std::realloc(block, size));
}

intptr_t psunoc(psi_engine_context *, uint32_t) { return 10; }

} // extern "C"
