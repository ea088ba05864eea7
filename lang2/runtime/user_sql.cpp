// The user-side SQL interface: each routine takes the engine context and the host handle,
// then the call handle, and passes what it needs to the database call interface, answering
// its status unchanged. The call handle is a 32-bit number, so it names the host's logon area
// in the process's table; beside each logon the table keeps the host status record the
// machine reads and the database cursor of each cursor the engine names.
#include "user_sql.h"
#include "internal_errors.h"

#include "sql_texts.h"

#include "library_cache.h"
#include "host_slots.h"
#include "semantic.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <memory>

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

// The cursor hand-over: a statement that moved from its previous cursor to its current one
// takes the previous cursor's database cursor along (one already on the current cursor is
// closed first), and its previous cursor is then the current one.
int hand_over(logon_entry *e, pmc_host_cursor *s)
{
    if (!s || !(s->cursor_flags & 0x40) || s->cursor == s->previous_cursor)
        return 0;
    int r = 0;
    if (cursor_entry *from = s->previous_cursor ? find(e, s->previous_cursor) : nullptr) {
        if (cursor_entry *there = s->cursor ? find(e, s->cursor) : nullptr)
            r = close_entry(e, there);
        if (r != 0)
            return r;
        from->key = s->cursor;
        if (!s->cursor)
            r = close_entry(e, from);
        if (r != 0)
            return r;
    }
    s->previous_cursor = s->cursor;
    return 0;
}

// The bind-describing slot is called through its own type (ph2_describe_bind_fn): psugbc
// answers its type, size, flag byte and count words, and leaves precision and scale alone.
intptr_t describe_bind_slot(psi_engine_context *ectx, uint32_t host, uint32_t bind, uint32_t *type, uint32_t *size,
                            uint8_t *byte, uint32_t *count, int32_t *, int32_t *)
{
    int32_t t = 0, n = 0, c = 0;
    const intptr_t r = psugbc(ectx, host, bind, &t, &n, byte, &c);
    *type = static_cast<uint32_t>(t);
    *size = static_cast<uint32_t>(n);
    *count = static_cast<uint32_t>(c);
    return r;
}

} // namespace

extern "C" {

void psuift(psi_host_callback *table)
{
    std::memset(table, 0, 52 * sizeof *table);
    table[0] = psi_slot_of<&psudbf>();
    table[1] = psi_slot_of<&psumsg>();
    table[2] = psi_slot_of<&psugml>();
    table[12] = psi_slot_of<&psuldx>();
    table[20] = psi_slot_of<&psusta>();
    table[23] = psi_slot_of<&psurpc>();
    table[28] = psi_slot_of<&psuopn>();
    table[29] = psi_slot_of<&psucls>();
    table[30] = psi_slot_of<&psunal>();
    table[31] = psi_slot_of<&psuexe>();
    table[32] = psi_slot_of<&psufcn>();
    table[34] = psi_slot_of<&psuosq>();
    table[35] = psi_slot_of<&psufch>();
    table[36] = psi_slot_of<&psuexf>();
    table[37] = psi_slot_of<&psucan>();
    table[40] = reinterpret_cast<psi_host_callback>(ph2_describe_bind_fn{&describe_bind_slot});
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

intptr_t psuldx(psi_engine_context *ectx, uint32_t host, pl_library_unit *unit, const psu_load_request *request)
{
    if (!unit || !request || (request->kind != 1 && request->kind != 2))
        return 0;
    const uint8_t type = request->kind == 1 ? 9 : 11;
    bam_buffer *image = bamnew(ectx, 255);
    const char *extension = type == 11 ? "exb" : "exs";
    FILE *opened = pssouf(ectx, nullptr, unit->name, extension, 0);
    if (!opened && type == 9) {
        extension = "exb";
        opened = pssouf(ectx, nullptr, unit->name, extension, 0);
    }
    if (!opened)
        return 0;
    // The file is closed however the read ends, a raised error among them.
    std::unique_ptr<FILE, int (*)(FILE *)> file(opened, std::fclose);
    psi_host_callback *slots = ectx->process ? ectx->process->callbacks : nullptr;
    const char *letters =
        slots && slots[0] ? reinterpret_cast<const char *>(slots[0](ectx, host)) : nullptr;
    if ((!letters || !std::strchr(letters, '9')) && slots && slots[1]) {
        char path[1000], text[1100];
        pssgfn(ectx, path, sizeof path, "", unit->name, extension);
        if (char *dot = std::strrchr(path, '.'))
            *dot = '\0';
        std::snprintf(text, sizeof text, "Read Flat File: name=%s, ext=%s\n", path, extension);
        slots[1](ectx, host, 0, 0, 0, 0, text);
    }
    if (unit->object && unit->object->handle)
        kglini(ectx->kctx, unit->object->handle, 5, 1, type, nullptr, 0);
    // The part records hold the unit's image in pieces; joined, the image reader reads it
    // and makes the unit's part sets as it goes.
    image->cursor = image->start;
    for (int c; (c = std::fgetc(file.get())) != EOF;) {
        std::ungetc(c, file.get());
        void *block = nullptr;
        const uint32_t count = pssupr(ectx, file.get(), &block);
        bamchk(ectx, image, count);
        std::memcpy(image->cursor, block, count);
        image->cursor += count;
        kghfrf(ectx->kctx, ectx->call_heap ? ectx->call_heap : ectx->session_heap, block, "PSSIMB: bam buffer");
    }
    pk_image_reader reader{image->start, image->cursor};
    pkrbf(ectx, &reader, pk_image_block, unit, request->set_flags, 0);
    return 1;
}

intptr_t psurpc(psi_engine_context *ectx, uint32_t host, uint32_t lda, const char *names, uint32_t names_length,
                uint32_t third_length, uint32_t third_position, const uint32_t *signature, uint32_t words,
                int32_t (*transfer)(uint32_t, per_remote_state *), per_remote_state *state, uint32_t *out_word,
                char *error_text, uint32_t *error_length, uint32_t level, uint32_t format, uint32_t *format_copy,
                uint32_t *carried_out)
{
    // The third text (the entry's name) lies in the name area after the names the driver
    // encoded, so its position is never 0 for a real call; what is refused is a third text
    // that runs outside the area.
    if (!names || uint64_t{third_position} + third_length > names_length)
        pppjmp(ectx, INTERNAL_RUNTIME_NAMES, 0, 0);
    logon_entry *e = entry_of(ectx, lda);
    if (!e)
        return not_logged_on();
    pei_context *ictx = state ? state->ictx : nullptr;
    if (ictx && ictx->debug_call_depth == 1 && ectx->session && (ectx->session->capability_flags & 2) &&
        upirpt(e->lda)) {
        // A debugger follows the call: the host's status record and message say so, and the
        // call counts as carried out without reaching the service.
        if (ictx->host_call_data) {
            const uint16_t status = 3127;
            std::memcpy(static_cast<uint8_t *>(ictx->host_call_data) + 4, &status, 2);
        }
        psi_host_callback *slots = ectx->process ? ectx->process->callbacks : nullptr;
        if (slots && slots[2])
            slots[2](ectx, host, lda, error_text, error_length ? *error_length : 0);
        if (carried_out)
            *carried_out = 1;
        return 3127;
    }
    if (state && state->connection_state == 2 && upirps(e->lda))
        upirpf(e->lda);
    const uintptr_t call[15] = {reinterpret_cast<uintptr_t>(names),
                                names_length,
                                third_length,
                                third_position,
                                reinterpret_cast<uintptr_t>(signature),
                                words,
                                reinterpret_cast<uintptr_t>(transfer),
                                reinterpret_cast<uintptr_t>(state),
                                reinterpret_cast<uintptr_t>(out_word),
                                reinterpret_cast<uintptr_t>(error_text),
                                reinterpret_cast<uintptr_t>(error_length),
                                level,
                                format,
                                reinterpret_cast<uintptr_t>(format_copy),
                                reinterpret_cast<uintptr_t>(carried_out)};
    return upirpc(e->lda, call);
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

intptr_t psucls(psi_engine_context *ectx, uint32_t, uint32_t lda, uint32_t cursor, pl_library_unit *,
                pmc_host_cursor *record)
{
    logon_entry *e = entry_of(ectx, lda);
    if (!e)
        return not_logged_on();
    if (const int r = hand_over(e, record))
        return r;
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

intptr_t psunal(psi_engine_context *ectx, uint32_t, uint32_t lda, pmc_host_cursor *s, pl_library_unit *)
{
    logon_entry *e = entry_of(ectx, lda);
    if (!e)
        return not_logged_on();
    int r = hand_over(e, s);
    if (r != 0)
        return r;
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
        // Define the columns once, and again when the machine gives them anew (state bit 4: their
        // places moved), then fetch a row.
        const bool define = !c->defined || (s->state & 16);
        for (uint32_t i = 0; r == 0 && define && i < s->define_count; ++i) {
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

void pssbig(psi_engine_context *ectx, uint32_t, const pmc_host_cursor *s, uint32_t position, uint16_t *type,
            uint8_t *kind, uint32_t *short_length, uint8_t **value, uint32_t *length, int16_t **indicator)
{
    if (!s->binds)
        pppjmp(ectx, INTERNAL_SQL_NO_BINDS, 0, 0);
    if (position < 1 || position > s->bind_count)
        pppjmp(ectx, INTERNAL_SQL_POSITION, 0, 0);
    const pmc_host_column &b = s->binds[position - 1];
    *type = b.type;
    if (b.value) {
        *kind = 2;
        *short_length = 0;
        *value = b.value;
        *length = b.length;
        *indicator = b.indicator;
    } else {
        *kind = 1;
        *short_length = b.length;
    }
}

void pssdig(psi_engine_context *ectx, uint32_t, const pmc_host_cursor *s, uint32_t position, uint16_t *type,
            uint8_t *kind, uint32_t *short_length, uint8_t **buffer, uint32_t *length, int16_t **indicator,
            uint16_t **returned_length, uint32_t *zero1, uint32_t *zero2)
{
    if (!s->defines)
        pppjmp(ectx, INTERNAL_SQL_NO_BINDS, 0, 0);
    if (position < 1 || position > s->define_count)
        pppjmp(ectx, INTERNAL_SQL_POSITION, 0, 0);
    const pmc_host_column &d = s->defines[position - 1];
    *type = d.type;
    *zero1 = 0;
    *zero2 = 0;
    if (d.value) {
        *kind = 2;
        *short_length = 0;
        *buffer = d.value;
        *length = d.length;
        *indicator = d.indicator;
        *returned_length = d.returned_length;
    } else {
        *kind = 1;
        *short_length = d.length;
    }
}

intptr_t psuexe(psi_engine_context *ectx, uint32_t, uint32_t lda, uint32_t cursor, const pmc_host_cursor *s,
                uint32_t count)
{
    logon_entry *e;
    int r;
    cursor_entry *c = logon_cursor(ectx, lda, cursor, e, r);
    if (!c)
        return r;
    // Positions from the last down to the first, each read through the statement's descriptors.
    for (uint32_t i = count < s->bind_count ? count : s->bind_count; r == 0 && i > 0; --i) {
        uint16_t type = 0;
        uint8_t kind = 0, *value = nullptr;
        uint32_t short_length = 0, length = 0;
        int16_t *indicator = nullptr;
        pssbig(ectx, 0, s, i, &type, &kind, &short_length, &value, &length, &indicator);
        if (kind == 1)
            length = short_length;
        const int bound = type == UPI_DATE && length == 0 ? 7 : static_cast<int>(length);
        r = upibnd(e->lda, c->cursor, static_cast<int>(i), value, bound, type, indicator);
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
        uint16_t type = 0, *returned = nullptr;
        uint8_t kind = 0, *buffer = nullptr;
        uint32_t short_length = 0, length = 0, zero1, zero2;
        int16_t *indicator = nullptr;
        pssdig(ectx, 0, s, i, &type, &kind, &short_length, &buffer, &length, &indicator, &returned, &zero1, &zero2);
        if (kind == 1)
            length = short_length;
        r = upidfn(e->lda, c->cursor, static_cast<int>(i), buffer, static_cast<int>(length), type, indicator, nullptr,
                   -1, returned);
    }
    return r ? r : upifcn(e->lda, c->cursor, static_cast<int>(rows));
}

intptr_t psuexf(psi_engine_context *ectx, uint32_t, uint32_t lda, pmc_host_cursor *record)
{
    logon_entry *e = entry_of(ectx, lda);
    if (!e)
        return not_logged_on();
    int r = hand_over(e, record);
    cursor_entry *c = r == 0 ? logon_cursor(ectx, lda, record->cursor, e, r) : nullptr;
    return c ? upiexe(e->lda, c->cursor) : r;
}

intptr_t psufch(psi_engine_context *ectx, uint32_t, uint32_t lda, pmc_host_cursor *record)
{
    logon_entry *e = entry_of(ectx, lda);
    if (!e)
        return not_logged_on();
    int r = hand_over(e, record);
    cursor_entry *c = r == 0 ? logon_cursor(ectx, lda, record->cursor, e, r) : nullptr;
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

intptr_t psuall(psi_engine_context *, uint32_t, uintptr_t, uintptr_t w4, uintptr_t w5, uintptr_t w6, uintptr_t w7,
                uintptr_t w8, uintptr_t w9, uintptr_t w10, uintptr_t w11, uintptr_t w12, uintptr_t w13)
{
    const uintptr_t words[15] = {w4, w5, static_cast<uint16_t>(w6), w7, w8, w13 ? w13 : 1, 0, w9, w10, w11, w12,
                                 0, 0, 0, 0};
    void *block = nullptr;
    const int r = upiall(words, std::malloc, 0, &block);
    std::free(block);
    return r;
}

intptr_t psudsc(psi_engine_context *ectx, uint32_t, uint32_t lda, uint32_t cursor, uint32_t position, int32_t *size,
                int16_t *type, char *name, int32_t *name_length, int32_t *display_size, int16_t *precision,
                int16_t *scale, int16_t *nulls_allowed, uintptr_t reserved1, uintptr_t reserved2)
{
    if (reserved1 || reserved2)
        return UPI_NOT_SUPPORTED;
    logon_entry *e;
    int r;
    cursor_entry *c = logon_cursor(ectx, lda, cursor, e, r);
    return c ? upidsc(e->lda, c->cursor, static_cast<int>(position), size, type, name, name_length, display_size,
                      precision, scale, nulls_allowed)
             : r;
}

} // extern "C"
