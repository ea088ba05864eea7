// Runtime sessions and execution records: opening and closing a session, creating,
// preparing, running, stopping, aborting and destroying execution records, and the bind
// and define item queries of the host's database callbacks.
//
// Entry points: psiinv, psitrm, psitrp, psirst, ppitrm, psivsn, the ppi accessors, the pei entries
// (each arms the internal-error exit around its pep procedure), pepcbr, pssbig, pssdig,
// pssadk. The interpreter itself is interpreter.cpp; exceptions are exceptions.cpp.
#include "runtime_internal.h"

#include "langsupport.h"

#include <cstdlib>
#include <new>
#include <cstring>

qrm_space *qrm_space_create();
void qrm_space_destroy(qrm_space *);

// The scratch words of a record: the small-literal temporary of the operand decoder.
// Frames and values take their blocks in larger pieces than the engine's 1000 bytes: every
// block is a region of the machine space, and fewer of them keep deep recursion in reach.
enum : uint32_t { SCRATCH_SIZE = 16, FRAME_BLOCK_SIZE = 16384, VALUE_BLOCK_SIZE = 4096, SLOT_BLOCK_SIZE = 4096 };

int32_t psiinv(runtime_session *s, session_globals *g, unit_table *t, const system_operations_table *ops,
               void *host, uint32_t version, const psi_extras *extras)
{
    char setting[128];
    if (ls_default_setting(setting, sizeof setting) != 0)
        std::strcpy(setting, "AMERICAN_AMERICA.US7ASCII");
    std::memset(s, 0, sizeof *s);
    std::memset(g, 0, sizeof *g);
    std::memset(t, 0, sizeof *t);
    s->globals = g;
    s->units = t;
    s->host = host;
    g->ops = ops;
    g->alloc_tag = 2;
    auto *state = new qrt_session_state{};
    state->space = qrm_space_create();
    g->cursor_ring = state;
    state->generation = qrm_generation(s);
    state->slot_heap = qrm_heap_create(s, SLOT_BLOCK_SIZE);
    return qro_guarded(s, int32_t{0}, [&] {
        qrosci(s);
        qropci(s);
        if (version != 0)
            s->interface_version = version;
        const char *prefix = nullptr;
        if (extras && s->interface_version > PSI_VERSION_BUILTIN_ROWS) {
            g->builtin_rows = extras->builtin_rows;
            g->builtin_count = extras->builtin_count;
            if (s->interface_version > PSI_VERSION_LANGUAGE) {
                s->language = extras->language;
                prefix = extras->message_prefix;
            }
        }
        auto *env = static_cast<ls_env *>(std::malloc(ls_env_size()));
        if (env && ls_env_init(env, setting) == 0) {
            s->language_env = env;
        } else {
            std::free(env);
        }
        if (!s->language && s->language_env) {
            // The session made this handle itself, so its end frees it again.
            auto *handle = static_cast<ls_handle *>(pmpalc(s, sizeof(ls_handle), 2));
            *handle = *ls_env_default_handle(s->language_env);
            s->language = handle;
            state->own_language = 1;
        }
        t->facility = prefix && *prefix ? prefix : "QRO";
        const char *options = ops->option(s, host);
        if (options && std::strchr(options, 'S')) {
            // The host supplies STANDARD itself: the session unit is made without a load,
            // so the unit loader sees a table that cannot load anything for the moment.
            system_operations_table no_loading = *ops;
            no_loading.load_unit = nullptr;
            no_loading.old_load_unit = nullptr;
            // The host's own table and rows come back however the set-up ends.
            struct restore {
                session_globals *g;
                const system_operations_table *ops;
                const qro_builtin_row *rows;
                int32_t count;
                ~restore()
                {
                    g->ops = ops;
                    g->builtin_rows = rows;
                    g->builtin_count = count;
                }
            } saved{g, ops, g->builtin_rows, g->builtin_count};
            g->ops = &no_loading;
            g->builtin_rows = nullptr;
            g->builtin_count = 0;
            qroins(s);
            g->alloc_tag = 2;
        } else {
            qroins(s);
        }
        return 0;
    });
}

int32_t psitrm(runtime_session *s)
{
    return qro_guarded(s, int32_t{0}, [&] {
        qro_free_units(s);
        pcm_free_instances(s);
        return 0;
    });
}

int32_t psitrp(runtime_session *s)
{
    qrt_session_state *state = qrt_state(s);
    if (state && state->own_language && s->language)
        pmpfre(s, const_cast<ls_handle *>(s->language), sizeof(ls_handle), 2);
    s->language = nullptr;
    if (s->language_env) {
        ls_env_end(s->language_env);
        std::free(s->language_env);
        s->language_env = nullptr;
    }
    pcm_close_messages(s);
    if (state) {
        std::free(state->cursors);
        qrm_heap_destroy(s, state->slot_heap);
        qrm_space_destroy(state->space);
        delete state;
        s->globals->cursor_ring = nullptr;
    }
    return 0;
}

int32_t psirst(runtime_session *s)
{
    if (peiclr(s))
        return 1;
    session_globals *g = s->globals;
    // A unit's statement cursors live in its state's heap, which goes below.
    for (int32_t i = 0; i < g->instance_count; ++i)
        if (package_instance *p = g->instances[i]; p && p->unit && peircu(s, p->unit))
            return 1;
    return qro_guarded(s, int32_t{1}, [&] {
        pcm_reset_instances(s);
        // The cursor cache's ring lay in the session heap that went: the next record makes
        // both again, as the session's first record does.
        qrt_session_state *state = qrt_state(s);
        state->cursor_ring = nullptr;
        // Package data areas and slot storage were taken from the slot heap for the session's
        // life; with no record live, none of it is reachable any more.
        qrm_heap_destroy(s, state->slot_heap);
        state->slot_heap = qrm_heap_create(s, SLOT_BLOCK_SIZE);
        state->live_temporaries.clear();
        state->spare_temporaries.clear();
        s->failure = s->status = s->check = 0;
        return 0;
    });
}

// Closes the database cursors that the statement cursors of a unit and of its children keep.
static void close_unit_cursors(runtime_session *s, library_unit *u, uint32_t connection)
{
    for (; u; u = u->next_sibling) {
        for (auto *c = static_cast<statement_cursor *>(u->open_cursors); c; c = c->next_in_unit) {
            cursor_cache_entry *e = c->current;
            if (!e)
                continue;
            s->globals->ops->close_cursor(s, s->host, connection, e->database_cursor);
            e->state = CURSOR_CLOSED;
            e->open = 0;
        }
        close_unit_cursors(s, u->first_child, connection);
    }
}

// Closes the database cursors that one unit's statement cursors hold, current and spare; each
// entry opens a new one when its statement runs again (on whatever connection is then given).
int32_t peiclu(runtime_session *s, library_unit *u)
{
    return qro_guarded(s, int32_t{1}, [&] {
        const system_operations_table *ops = s->globals->ops;
        uint32_t connection = ops->current_connection ? ops->current_connection(s, s->host) : 0;
        auto close = [&](cursor_cache_entry *e) {
            for (; e; e = e->stack_next) {
                if (e->database_cursor && ops->close_cursor)
                    ops->close_cursor(s, s->host, connection, e->database_cursor);
                e->database_cursor = 0;
                e->open = 0;
                if (e->state > CURSOR_NO_CURSOR)
                    e->state = CURSOR_NO_CURSOR;
            }
        };
        for (auto *c = static_cast<statement_cursor *>(u->open_cursors); c; c = c->next_in_unit) {
            close(c->current);
            close(c->spares);
        }
        return 0;
    });
}

int32_t peiclr(runtime_session *s)
{
    return qro_guarded(s, int32_t{1}, [&] {
        const system_operations_table *ops = s->globals->ops;
        qrt_session_state *state = qrt_state(s);
        if (state && ops->close_cursor)
            cuh_close_ring(s, static_cast<cursor_cache_entry *>(state->cursor_ring),
                           ops->current_connection ? ops->current_connection(s, s->host) : 0);
        return 0;
    });
}

int32_t ppitrm(runtime_session *s)
{
    return qro_guarded(s, int32_t{0}, [&] {
        if (library_unit *root = plproo(s))
            close_unit_cursors(s, root, s->globals->ops->current_connection(s, s->host));
        return 0;
    });
}

const char *psivsn(void *word, uint32_t *version, uint32_t *second) { return qrover(word, version, second); }

session_globals *ppiepc(runtime_session *s) { return s->globals; }

unit_table *ppiesc(runtime_session *s) { return s->units; }

int32_t ppiisd(runtime_session *s, const system_operations_table *ops)
{
    if (!s->globals->ops)
        return 1;
    s->globals->ops = ops;
    return 0;
}

int32_t ppiicc(runtime_session *s, void *host)
{
    if (!s->globals->ops)
        return 1;
    s->host = host;
    return 0;
}

void *ppiecc(runtime_session *s) { return s->host; }

// ---- Execution records

execution_record *pepacs(runtime_session *s)
{
    const system_operations_table *ops = s->globals->ops;
    auto *er = static_cast<execution_record *>(ops->allocate(s, s->host, sizeof(execution_record), 0, 2));
    if (!er)
        return nullptr;
    std::memset(er, 0, sizeof *er);
    er->session = s;
    return er;
}

execution_record *peiacs(runtime_session *s)
{
    return qro_guarded(s, static_cast<execution_record *>(nullptr), [&] { return pepacs(s); });
}

// First use of a record: its database block, heaps, handler table and report record, and on
// the session's first record the session heap and the cursor ring.
static void first_use(runtime_session *s, execution_record *er)
{
    const system_operations_table *ops = s->globals->ops;
    auto *database = static_cast<uint32_t *>(ops->allocate(s, s->host, 8, 0, 2));
    if (!database) {
        pcmsg2(s, QRO_MSG_NO_MEMORY, 4, 0, 0, 0, "");
        throw qro_abort{};
    }
    er->database = database;
    database[0] = ops->current_connection(s, s->host);
    database[1] = 0;
    er->frames = qrm_heap_create(s, FRAME_BLOCK_SIZE);
    er->values = qrm_heap_create(s, VALUE_BLOCK_SIZE);
    qrt_session_state *state = qrt_state(s);
    er->cursor_ring = &state->cursor_ring;
    if (!s->globals->session_heap) {
        s->globals->session_heap = phpcre(s, 1000, 1000);
        cuh_ring_create(er, s->globals->session_heap, ops->cursor_cache_size(s, s->host));
    }
    er->sequence = QRO_USER_EXCEPTION_BASE;
    er->handlers = peh_create(s);
    er->report = static_cast<report_record *>(pmpalc(s, sizeof(report_record), 2));
    std::memset(er->report, 0, sizeof *er->report);
    er->date_language = &numdate::evd_english();
    void *scratch = pmpalc(s, SCRATCH_SIZE, 2);
    std::memset(scratch, 0, SCRATCH_SIZE);
    // A full address space ends the run here: the area goes back first, as nothing holds it yet.
    try {
        er->scratch = qrm_map(s, scratch, SCRATCH_SIZE, er, true);
    } catch (const qro_abort &) {
        pmpfre(s, scratch, SCRATCH_SIZE, 2);
        throw;
    }
}

// What a finished run leaves in a record's registers besides its addresses, cleared for the
// next: a record made ready and one re-armed in place must start alike.
static void clear_run_state(execution_record *er)
{
    er->pending = 0;
    // Field by field: a re-armed record makes this clearing before every run, and a bytewise
    // clearing costs a store per four bytes.
    report_record *r = er->report;
    r->level = r->call_line = r->exception = r->raise_line = 0;
    r->call_unit = r->name = r->raise_unit = nullptr;
    r->suppress = 0;
    er->current_cursor = nullptr;
    er->package_data = 0;
    er->state = PEI_FINISHED;
    er->exit_target = er->exit_address = 0;
    er->exit_count = 0;
    er->condition = 0;
    er->elaborate_first = nullptr;
}

// A record made ready for a new run: empty of frames, handlers and marks (checked), or set up
// on its first use.
static void prepare_record(runtime_session *s, execution_record *er, library_unit *u)
{
    if (!u || u->state != UNIT_LOADED)
        pppjmp(s, 54901);
    if (!er)
        pppjmp(s, 54902);
    if (er->frames) {
        if (!er->handlers)
            pppjmp(s, 54905);
        // The table counts its handlers: every one is registered and removed through it.
        if (er->handlers->used != 0)
            pppjmp(s, 54906);
        if (qrm_has_mark(er->values))
            pppjmp(s, 54907);
        if (qrm_has_mark(er->frames))
            pppjmp(s, 54908);
        er->ip = er->block = er->sp = er->frame = er->args = 0;
        er->instance = nullptr;
        clear_run_state(er);
    } else {
        first_use(s, er);
    }
    s->failure = s->status = s->check = 0;
}

// The machine address of an entry of a unit's code. A host runs one entry of one unit again
// and again on a record (a formula per row), so the code's region is looked up once and kept
// while no region has gone away: a unit freed and another built where its code lay replaces
// the old region, which moves the generation, and any other unit, code or entry misses.
static qaddr entry_ip(execution_record *er, library_unit *u, const entry_record *e)
{
    auto &p = er->prepared;
    const uint32_t *generation = qrt_state(er->session)->generation;
    if (p.unit != u || p.entry != e || p.code != u->code.data || p.length != u->code.length ||
        p.offset != e->offset || p.generation != *generation) {
        const qaddr ip = qrt_code_base(er, u) + e->offset;
        p = {u, e, u->code.data, u->code.length, e->offset, *generation, ip, nullptr};
    }
    return p.ip;
}

int32_t pepics(runtime_session *s, execution_record *er, library_unit *u, int32_t entry)
{
    prepare_record(s, er, u);
    if (u->body_slot)
        u = qro_unit(s, u->body_slot);
    if (!u)
        pppjmp(s, 54901);
    package_instance *p = pcmgmo(s, u->slot);
    if (!p)
        p = pcmamo(s, u->slot);
    er->instance = p;
    if (entry >= 0 && entry < u->entry_count && u->entries[entry]) {
        entry_record *e = u->entries[entry];
        if (e->offset >= static_cast<uint32_t>(u->code.length))
            pppjmp(s, QRT_CHECK_CODE_END);
        e->address = u->code.data + e->offset;
        er->ip = entry_ip(er, u, e);
        er->prepared.instance = p;
        er->args = 0;
        return 0;
    }
    er->pending = QRO_PROGRAM_ERROR;
    return 3;
}

int32_t peiics(runtime_session *s, execution_record *er, library_unit *u, int32_t entry)
{
    return qro_guarded(s, int32_t{1}, [&] { return pepics(s, er, u, entry); });
}

// A record that ran an entry of a function or procedure to its end holds no frame, handler
// or mark, and while the unit keeps its code and no region went away, the entry's machine
// address is the one kept in `prepared` (entry_ip): the preparation would only reset the
// registers and find the same instance and address again. Those checks are made here, and
// anything else (a first use, a missing instance, another entry, a moved region) is left
// untouched for peiics, which may allocate or end in an internal check.
//
// The unit's instance is the one the record was last prepared or re-armed on while that one
// is still live for the unit's slot: a slot has at most one live instance (every caller of
// pcmamo asks pcmgmo first), and the session's instance records stay allocated until the
// session ends (their table entries are reset and reused), so that instance is the one pcmgmo
// would find. A unit run through its body and an instance to look up are re_arm<true>'s,
// which peiire's own (re_arm<false>) hands them to, so that the common re-arming makes no call.
template <bool look_up>
static int32_t re_arm(runtime_session *s, execution_record *er, library_unit *u, int32_t entry)
{
    if (!u || u->state != UNIT_LOADED || !er || !er->frames || !er->handlers || er->handlers->used != 0 ||
        qrm_has_mark(er->values) || qrm_has_mark(er->frames))
        return 1;
    library_unit *const given = u;
    // The code that runs is the body's, as pepics finds it.
    if (u->body_slot) {
        if constexpr (!look_up)
            return re_arm<true>(s, er, given, entry);
        if (!(u = qro_unit(s, u->body_slot)))
            return 1;
    }
    if (entry < 0 || entry >= u->entry_count || !u->entries[entry])
        return 1;
    entry_record *e = u->entries[entry];
    auto &p = er->prepared;
    if (p.unit != u || p.entry != e || p.code != u->code.data || p.length != u->code.length ||
        p.offset != e->offset || p.generation != *qrt_state(s)->generation ||
        e->offset >= static_cast<uint32_t>(u->code.length))
        return 1;
    package_instance *instance = p.instance;
    if (!instance || !instance->unit || instance->unit->slot != u->slot) {
        if constexpr (!look_up)
            return re_arm<true>(s, er, given, entry);
        p.instance = instance = pcmgmo(s, u->slot);
    }
    if (!instance)
        return 1;
    s->failure = s->status = s->check = 0;
    er->ip = p.ip;
    er->block = er->sp = er->frame = er->args = 0;
    er->instance = instance;
    clear_run_state(er);
    e->address = u->code.data + e->offset;
    return 0;
}

int32_t peiire(runtime_session *s, execution_record *er, library_unit *u, int32_t entry)
{
    return re_arm<false>(s, er, u, entry);
}

int32_t peiicp(runtime_session *s, execution_record *er, library_unit *u)
{
    return qro_guarded(s, int32_t{1}, [&] {
        prepare_record(s, er, u);
        // A body's state goes with its specification's: the specification is elaborated first.
        library_unit *package = u;
        if (u->kind == UNIT_BODY && u->spec_slot && u->spec_slot != u->slot)
            if (library_unit *spec = qro_unit(s, u->spec_slot))
                package = spec;
        package_instance *p = pcm_module(s, package);
        er->instance = p;
        er->ip = 0;
        er->elaborate_first = p->data ? nullptr : p;
        return 0;
    });
}

int32_t peiimo(execution_record *er, package_instance *module)
{
    if (!er || !er->frames || !module)
        return 1;
    er->elaborate_first = module->data ? nullptr : module;
    return 0;
}

int32_t pepicl(runtime_session *s, execution_record *er, library_unit *u) { return pepics(s, er, u, 1); }

int32_t peiicl(runtime_session *s, execution_record *er, library_unit *u)
{
    return qro_guarded(s, int32_t{1}, [&] { return pepics(s, er, u, 1); });
}

// The pieces a host maps for a call belong to a key of their own beside the record's
// scratch words, so that taking them back leaves the record's own regions alone.
static const void *call_memory_owner(execution_record *er) { return reinterpret_cast<const char *>(er) + 1; }

uint32_t peiamp(execution_record *er, void *base, uint32_t length)
{
    runtime_session *s = er->session;
    return qro_guarded(s, uint32_t{0}, [&] { return qrm_map(s, base, length, call_memory_owner(er), true); });
}

int32_t peisav(execution_record *er, uint32_t address)
{
    if (!er->frames)
        return 1;
    er->sp = address;
    return 0;
}

void peiaum(execution_record *er)
{
    runtime_session *s = er->session;
    qro_guarded(s, 0, [&] {
        qrm_unmap_owner(s, call_memory_owner(er));
        return 0;
    });
}

int32_t peprrc(runtime_session *s, execution_record *er)
{
    if (!er || !er->frames)
        pppjmp(s, 54902);
    return qrt_interpret(er, 0);
}

int32_t peirrc(runtime_session *s, execution_record *er)
{
    return qro_guarded(s, int32_t{1}, [&] { return peprrc(s, er); });
}

int32_t peisef(runtime_session *s, execution_record *er)
{
    return qro_guarded(s, int32_t{1}, [&] {
        if (!er)
            pppjmp(s, 54902);
        er->state = PEI_STOPPED;
        return 0;
    });
}

static int32_t abort_run(execution_record *er)
{
    if (er->state != PEI_STOPPED)
        return 0;
    er->pending = QRO_EXCEPTION_ABORT;
    er->report->suppress = 1;
    int32_t state = qrt_interpret(er, 0);
    er->report->suppress = 0;
    return state;
}

int32_t peiabo(runtime_session *s, execution_record *er)
{
    return qro_guarded(s, int32_t{1}, [&] {
        if (!er)
            pppjmp(s, 54902);
        return abort_run(er);
    });
}

static void destroy(runtime_session *s, execution_record *er)
{
    const system_operations_table *ops = s->globals->ops;
    qrt_forget_machine(er);
    if (er->scratch)
        pmpfre(s, qrm_at(er, er->scratch, SCRATCH_SIZE), SCRATCH_SIZE, 2);
    qrm_unmap_owner(s, er);
    qrm_heap_destroy(s, er->frames);
    qrm_heap_destroy(s, er->values);
    if (er->report)
        pmpfre(s, er->report, sizeof(report_record), 2);
    peh_destroy(s, er->handlers);
    if (er->database)
        ops->free(s, s->host, er->database, 8, 0, 2);
    ops->free(s, s->host, er, sizeof(execution_record), 0, 2);
}

int32_t peidcs(runtime_session *s, execution_record *er)
{
    return qro_guarded(s, int32_t{1}, [&] {
        if (er)
            destroy(s, er);
        return 0;
    });
}

int32_t peisex(runtime_session *s, execution_record *er, int32_t exception)
{
    return qro_guarded(s, int32_t{1}, [&] {
        if (!er)
            pppjmp(s, 54902);
        er->pending = exception;
        return exception;
    });
}

int32_t qro_mark_plain_entry(runtime_session *s, void (*entry)(void *call, uint32_t arguments))
{
    if (!s || !s->globals || !qrt_state(s) || !entry)
        return 1;
    auto &marked = qrt_state(s)->plain_entries;
    for (auto *e : marked)
        if (e == entry)
            return 0;
    try {
        marked.push_back(entry);
    } catch (const std::bad_alloc &) {
        return 1;
    }
    return 0;
}

int32_t peigex(runtime_session *s, execution_record *er)
{
    return qro_guarded(s, int32_t{-QRO_PROGRAM_ERROR}, [&] {
        if (!er)
            pppjmp(s, 54902);
        return er->pending;
    });
}

int32_t peilin(runtime_session *, execution_record *er, int32_t *unit)
{
    *unit = 0;
    if (!er)
        return 0;
    if (er->instance && er->instance->unit)
        *unit = er->instance->unit->slot;
    return er->report ? er->report->call_line : 0;
}

const char *peigxn(void *, int32_t exception)
{
    static const struct {
        int32_t number;
        const char *name;
    } names[] = {
#define QRO_EXCEPTION(name, number) {number, #name},
#define QRO_EXCEPTION_NUMBER(name, number) {number, #name},
#include "qro_exceptions.def"
#undef QRO_EXCEPTION_NUMBER
#undef QRO_EXCEPTION
    };
    int64_t n = exception < 0 ? -static_cast<int64_t>(exception) : exception;
    for (const auto &row : names)
        if (row.number == n)
            return row.name;
    return nullptr;
}

// Closes the statement cursors of a unit and of every unit below it.
static void close_statement_cursors(runtime_session *s, execution_record *er, library_unit *u)
{
    if (package_instance *p = pcmgmo(s, u->slot))
        for (auto *c = static_cast<statement_cursor *>(u->open_cursors); c; c = c->next_in_unit)
            cuhclo(er, c, s, &p->heap);
    for (library_unit *child = u->first_child; child; child = child->next_sibling)
        close_statement_cursors(s, er, child);
}

int32_t peicoc(runtime_session *s, execution_record *er, library_unit *u)
{
    return qro_guarded(s, int32_t{0}, [&] {
        if (er && u)
            close_statement_cursors(s, er, u);
        return 0;
    });
}

int32_t peicfr(void *, execution_record *er)
{
    if (!er)
        return 0;
    runtime_session *s = er->session;
    return qro_guarded(s, int32_t{0}, [&] { return cuh_close_cached(er); });
}

runtime_session *peigpc(execution_record *er) { return er->session; }

uint32_t peicfm(execution_record *er, int32_t *line)
{
    *line = er && er->report ? er->report->call_line : 0;
    return er && er->frames ? er->frame : 0;
}

int32_t peifrm(execution_record *er, uint32_t frame, pei_frame *out)
{
    *out = pei_frame{};
    if (!er || !er->frames || !frame)
        return 1;
    runtime_session *s = er->session;
    return qro_guarded(s, int32_t{1}, [&] {
        // Only the frames of the run's own chain are read: any other address is refused
        // before it is touched.
        qaddr at = er->frame;
        for (uint32_t guard = 0; at && at != frame && guard < 1u << 20; ++guard)
            at = static_cast<qaddr>(qrm_get32(er, at + FRAME_CALLER));
        if (at != frame)
            return 1;
        int32_t words[FRAME_SIZE / 4];
        std::memcpy(words, qrm_read(er, frame, FRAME_SIZE), FRAME_SIZE);
        out->caller = static_cast<uint32_t>(words[FRAME_CALLER / 4]);
        out->caller_line = words[FRAME_LINE / 4];
        out->arguments = static_cast<uint32_t>(words[FRAME_ARGS / 4]);
        const auto handle = static_cast<uint32_t>(words[FRAME_INSTANCE / 4]);
        session_globals *g = s->globals;
        if (handle > 0 && handle <= static_cast<uint32_t>(g->instance_count) && g->instances[handle - 1])
            out->unit = g->instances[handle - 1]->unit;
        return 0;
    });
}

// Walks the run's frames from the current one to the first: 1 when one of them (or the
// instance the run is in) runs the unit's code.
int32_t peiref(runtime_session *s, execution_record *er, library_unit *u)
{
    return qro_guarded(s, int32_t{0}, [&] {
        if (!er || !u || !er->frames)
            return 0;
        auto runs = [&](const package_instance *pi) { return pi && pi->unit == u; };
        if (runs(er->instance))
            return 1;
        session_globals *g = s->globals;
        int32_t guard = 0;
        for (qaddr b = er->frame; b && guard < 1 << 20; ++guard) {
            uint32_t words[2];
            std::memcpy(words, qrm_read(er, b + FRAME_INSTANCE, 4), 4);
            std::memcpy(words + 1, qrm_read(er, b + FRAME_CALLER, 4), 4);
            if (words[0] > 0 && words[0] <= static_cast<uint32_t>(g->instance_count) &&
                runs(g->instances[words[0] - 1]))
                return 1;
            b = words[1];
        }
        return 0;
    });
}

namespace {

// An interface call's few words: copies of a known size, which cost a fraction of a call to
// the general copy, as every interface call reads its arguments and writes its results so.
void copy_words(void *to, const void *from, uint32_t count)
{
    switch (count) {
    case 1: std::memcpy(to, from, 4); break;
    case 2: std::memcpy(to, from, 8); break;
    case 3: std::memcpy(to, from, 12); break;
    case 4: std::memcpy(to, from, 16); break;
    default: std::memcpy(to, from, 4 * size_t{count}); break;
    }
}

}  // namespace

int32_t peiarg(execution_record *er, uint32_t address, uint32_t count, uint32_t *cells)
{
    return qro_guarded(er->session, int32_t{1}, [&] {
        if (count)
            copy_words(cells, qrm_read(er, address, 4 * count), count);
        return 0;
    });
}

int32_t peiapt(execution_record *er, uint32_t address, uint32_t count, const uint32_t *cells)
{
    return qro_guarded(er->session, int32_t{1}, [&] {
        if (count)
            copy_words(qrm_at(er, address, 4 * count), cells, count);
        return 0;
    });
}

const uint8_t *peiavb(execution_record *er, uint32_t address, int32_t number)
{
    static const uint8_t null_block[4] = {0xFF, 0xFF, 0, 0};
    if (!address)
        return null_block;
    return qro_guarded(er->session, static_cast<const uint8_t *>(nullptr), [&] {
        // The header and the value both lie in the header's region: found once, and each
        // bound checked against it, as every interface call reads its blocks this way.
        const uint32_t header = number ? 3 : 4;
        const space_region &r = qrm_region_of(er, address);
        const uint64_t offset = address - (r.first << QRM_OFFSET_BITS);
        if (offset + header > r.length)
            pppjmp(er->session, QRT_CHECK_BAD_ADDRESS);
        const uint8_t *block = r.base + offset;
        int16_t indicator;
        std::memcpy(&indicator, block, 2);
        if (indicator != 0)
            return block;
        uint16_t characters;
        std::memcpy(&characters, block + 2, 2);
        const uint32_t length = number ? block[2] : characters;
        if (offset + header + length > r.length)
            pppjmp(er->session, QRT_CHECK_BAD_ADDRESS);
        return block;
    });
}

const uint8_t *peiavs(execution_record *er, uint32_t index, int32_t number)
{
    if (!er->call_vector)
        return nullptr;
    return qro_guarded(er->session, static_cast<const uint8_t *>(nullptr), [&] {
        const qaddr slot = er->call_vector + 4 * index;
        if (qrm_get32(er, slot) == -1)
            return peiavb(er, 0, number);
        return peiavb(er, static_cast<uint32_t>(qrm_get32(er, slot + SLOT_STORAGE)), number);
    });
}

int32_t peiats(execution_record *er, uint32_t index, int32_t null_flag, uint32_t length, const uint8_t *characters)
{
    if (!er->call_vector)
        return 1;
    if (length > 0xFFFF)
        return QRO_VALUE_ERROR;
    return qro_guarded(er->session, int32_t{1}, [&] {
        return evcstu(er, static_cast<int16_t>(null_flag ? -1 : 0), static_cast<uint16_t>(length), characters,
                      er->call_vector + 4 * index);
    });
}

int32_t peiatn(execution_record *er, uint32_t index, const uint8_t *number)
{
    if (!er->call_vector)
        return 1;
    if (number && (number[0] < 1 || number[0] > 21))
        return QRO_VALUE_ERROR;
    return qro_guarded(er->session, int32_t{1}, [&] {
        return evnstu(er, number ? number[0] : 0, number ? number + 1 : nullptr, er->call_vector + 4 * index,
                      static_cast<int16_t>(number ? 0 : -1), 1);
    });
}

int32_t peisvc(execution_record *er, uint32_t slot, int32_t null_flag, uint32_t length, const uint8_t *characters)
{
    uint32_t cells[2];
    if (!slot || peiarg(er, slot, 2, cells) != 0 || peiapt(er, slot, 2, cells) != 0)
        return 1;
    if (length > 0xFFFF)
        return QRO_VALUE_ERROR;
    return qro_guarded(er->session, int32_t{1}, [&] {
        return evcstu(er, static_cast<int16_t>(null_flag ? -1 : 0), static_cast<uint16_t>(length), characters, slot);
    });
}

int32_t peisvn(execution_record *er, uint32_t slot, const uint8_t *number)
{
    uint32_t cells[2];
    if (!slot || peiarg(er, slot, 2, cells) != 0 || peiapt(er, slot, 2, cells) != 0)
        return 1;
    if (number && (number[0] < 1 || number[0] > 21))
        return QRO_VALUE_ERROR;
    return qro_guarded(er->session, int32_t{1}, [&] {
        return evnstu(er, number ? number[0] : 0, number ? number + 1 : nullptr, slot,
                      static_cast<int16_t>(number ? 0 : -1), 1);
    });
}

int32_t pepcbr(execution_record *er, uint8_t *state, int32_t *exception)
{
    switch (*state) {
    case PEI_FINISHED:
        *exception = 0;
        return 0;
    case PEI_STOPPED:
        *state = static_cast<uint8_t>(abort_run(er));
        [[fallthrough]];
    case PEI_UNHANDLED:
        *exception = er->pending;
        destroy(er->session, er);
        return 1;
    default:
        pppjmp(er->session, 54903);
    }
}

// ---- Bind and define item queries

static const cursor_item *find_item(runtime_session *s, statement_cursor *c, int32_t item, bool defines)
{
    cursor_cache_entry *e = c ? c->current : nullptr;
    if (!e)
        pppjmp(s, 60101);
    const cursor_item_list *list = defines ? e->defines : e->binds;
    if (!list)
        pppjmp(s, 60102);
    if (item > list->count + 1)
        pppjmp(s, 60103);
    for (int32_t i = list->count - 1; i >= 0; --i)
        if (list->items[i].position == item)
            return &list->items[i];
    pppjmp(s, 60104);
}

int32_t pssbig(runtime_session *s, void *, statement_cursor *c, int32_t item, int32_t *datatype, int32_t *kind,
               int32_t *value_word, void **buffer, int32_t *length, int16_t **indicator)
{
    const cursor_item *it = find_item(s, c, item, false);
    *datatype = it->datatype;
    if (it->value) {
        *kind = 2;
        *value_word = 0;
        *buffer = it->value;
        *length = it->length;
        *indicator = it->indicator;
    } else {
        *kind = 1;
        *value_word = it->length;
    }
    return 0;
}

int32_t pssdig(runtime_session *s, void *, statement_cursor *c, int32_t item, int32_t *datatype, int32_t *kind,
               int32_t *value_word, void **buffer, int32_t *length, int16_t **indicator,
               uint16_t **return_length, int32_t *zero1, int32_t *zero2)
{
    auto *it = const_cast<cursor_item *>(find_item(s, c, item, true));
    *datatype = it->datatype;
    if (it->value) {
        *kind = 2;
        *value_word = 0;
        *buffer = it->value;
        *length = it->length;
        *indicator = it->indicator;
        *return_length = &it->returned_length;
        *zero1 = 0;
        *zero2 = 0;
    } else {
        *kind = 1;
        *value_word = it->length;
    }
    return 0;
}

library_unit *pssadk(runtime_session *s, library_unit *parent, int32_t slot)
{
    library_unit *u = qro_unit(s, slot);
    return u ? plpaia(s, parent, u) : nullptr;
}
