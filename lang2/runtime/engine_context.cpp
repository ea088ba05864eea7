// Set-up and tear-down of the engine: the instance, session and process records that stand
// behind every engine context, and the engine context itself. Kernel errors raised here are
// caught in each operation's own frame, cleared, and answered with 0: none reaches the host.
#include "istrond.h"
#include "builtins.h"
#include "user_sql.h"

#include "langsupport.h"
#include "kernel_services.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// The session heap's buffers for trusted functions, as the label context's routines see them
// once no invocation context is left to lend its own.
struct session_buffers {
    kg_context *ctx;
    kg_heap *heap;
    // Static, with the buffers passed as an untyped self, so that psitru can hand both routines to
    // lmzstme as plain function pointers. The heap and the tag must be the same in allocate and
    // release.
    static void *allocate(void *self, uint32_t size)
    {
        auto *b = static_cast<session_buffers *>(self);
        return kghalf(b->ctx, b->heap, size, 1, nullptr, "QUARRO perm. buff for Trusted functions");
    }
    static void release(void *self, void *memory)
    {
        auto *b = static_cast<session_buffers *>(self);
        kghfrf(b->ctx, b->heap, memory, "QUARRO perm. buff for Trusted functions");
    }
};

constexpr const char default_language_text[] = "AMERICAN_AMERICA.US7ASCII";
// Bits 0 to 2 belong to the host's answers to queries 1 to 3, set in psiini, so these two flags
// take the next bits, 8 and 16.
constexpr uint32_t capability_always = 1u << 3;
constexpr uint32_t capability_query5 = 1u << 4;
constexpr uint32_t empty_stack_offset = 20;

// Runs body with kernel errors caught and answers whether it finished without one. An early return
// inside body counts as finishing, so a body that can refuse its work must report that through a
// captured variable, as psiinp does.
template <class Body>
bool guarded(kg_context *ctx, Body &&body)
{
    if (kge_protected(ctx, body, [](int) {}) == 0)
        return true;
    kgeres(ctx); // after the handler's barrier is gone, so that the caught error goes too
    return false;
}

void *record_from(kg_context *ctx, kg_heap *heap, uint32_t size, const char *tag)
{
    return kghalp(ctx, heap, size, 1, nullptr, tag);
}

// Answers null when there is no process record or no callback table, as after a registration below
// version 2. Callers take null to mean that the host cannot be asked.
psi_host_callback host_slot(const psi_engine_context *ectx, int slot)
{
    const psi_host_callback *table = ectx->process ? ectx->process->callbacks : nullptr;
    return table ? table[slot] : nullptr;
}

// Frees a shared stack's segment and descriptor; true when the stack was not empty.
bool release_stack(kg_context *ctx, kg_heap *heap, psi_stack_descriptor *&stack, const char *tag)
{
    if (!stack)
        return false;
    // Worked out before the frees, because both fields live in the descriptor. With first_segment
    // at 0x1000 the stack counts as empty only while top is 0x1014.
    const bool leak = stack->top != stack->first_segment + empty_stack_offset;
    if (stack->top) {
        // The segment goes first, since its address is read from the descriptor that is freed
        // next.
        kghfrf(ctx, heap, stack->first_segment, tag);
        kghfrf(ctx, heap, stack, tag);
        stack = nullptr;
    }
    return leak;
}

// Frees the heap's contents, then its descriptor. The caller's pointer is cleared last, so a later
// teardown finds null and skips the heap, while an error on the way leaves the pointer set.
void release_heap(kg_context *ctx, kg_heap *&desc, kg_heap *parent, int kind)
{
    kghfrh(ctx, desc);
    hep_free_desc(ctx, desc, parent, kind);
    desc = nullptr;
}

} // namespace

extern "C" {

// Builds the instance record and its heap. The record is linked to kinst and to the context's slot
// before the heap is made, so an error in between leaves a record that can still be reached;
// psitrs accepts one whose heap is null.
uint8_t psiins(psi_kernel_instance *kinst, kg_context *ctx, ls_env *env)
{
    psi_instance_record *rec = nullptr;
    const bool ok = guarded(ctx, [&] {
        rec = static_cast<psi_instance_record *>(record_from(ctx, kinst->heap, sizeof *rec, "plis struct"));
        kinst->engine = rec;
        psi_slots(ctx)->instance = kinst;
        kg_heap *heap = hep_alloc_desc(ctx, kinst->heap, HEP_KIND_INSTANCE);
        hep_init_desc(ctx, heap, kinst->heap, HEP_KIND_INSTANCE, 2048);
        rec->heap = heap;
        void *block = kghalf(ctx, heap, 284, 1, nullptr, "QRO Chunk");
        // The length excludes the terminating zero: the array has 26 bytes and 25 are passed.
        rec->default_language = ls_handle_from_text(default_language_text, sizeof default_language_text - 1,
                                                    static_cast<ls_handle *>(block), env);
        rec->message_prefix = static_cast<char *>(kghalf(ctx, heap, 4, 0, nullptr, "psiins: plisprd"));
        // Four bytes copy the three letters together with their terminating zero, filling the
        // allocation exactly.
        std::memcpy(rec->message_prefix, "QRO", 4);
    });
    return ok;
}

uint8_t psiins2(psi_kernel_instance *kinst, kg_context *ctx, uint32_t, ls_env *env)
{
    return psiins(kinst, ctx, env);
}

// Builds the session record in three guarded steps. Without the record and its first heap nothing
// else is possible and 0 is answered at once; a failure in a later step still lets the remaining
// ones run and only turns the final answer to 0.
uint8_t psiinu(psi_kernel_session *ksess, kg_context *ctx)
{
    psi_session_record *rec = nullptr;
    if (!guarded(ctx, [&] {
            rec = static_cast<psi_session_record *>(record_from(ctx, ksess->heap, sizeof *rec, "pliu struct"));
            ksess->engine = rec;
            psi_slots(ctx)->session = ksess;
            kg_heap *heap = hep_alloc_desc(ctx, ksess->heap, HEP_KIND_SESSION);
            hep_init_desc(ctx, heap, ksess->heap, HEP_KIND_SESSION, 2048);
            rec->heap = heap;
        }))
        return 0;
    const bool second = guarded(ctx, [&] {
        kg_heap *heap = hep_alloc_desc(ctx, ksess->heap, HEP_KIND_SESSION);
        hep_init_desc(ctx, heap, ksess->heap, HEP_KIND_SESSION, 2048);
        rec->heap2 = heap;
    });
    rec->setup_mark = 1;
    // Defaults, which psiiac may replace afterwards; calling it before psiinu would have no record
    // to write to.
    rec->concat_char = '|';
    rec->link_char = '@';
    const bool areas = guarded(ctx, [&] {
        // Both areas come from the first session heap and are not freed singly: they go with that
        // heap, and psitru then clears the two pointers.
        rec->date_area = kghalp(ctx, rec->heap, 64, 1, nullptr, "session date context");
        rec->label_area = kghalp(ctx, rec->heap, sizeof(lmz_context), 1, nullptr, "session mls context");
    });
    return second && areas;
}

// Registers the host's tables in the one process record, made at the first call and reused by
// later ones. The answer is 1 only when the registration was taken; a version above 2, a conflict
// with an earlier registration or a kernel error gives 0.
uint8_t psiinp(kg_context *ctx, const psi_registration *reg)
{
    if (reg->version > 2)
        return 0;
    void **slot = &psi_slots(ctx)->process;
    uint8_t result = 0;
    guarded(ctx, [&] {
        if (!*slot) {
            auto *rec =
                static_cast<psi_process_record *>(record_from(ctx, ctx->top_heap, sizeof(psi_process_record), "plip struct"));
            kg_heap *heap = hep_alloc_desc(ctx, nullptr, HEP_KIND_PROCESS);
            // The slot is filled only after the heap is ready, so a failure here leaves it empty
            // and the next call starts over.
            hep_init_desc(ctx, heap, nullptr, HEP_KIND_PROCESS, 2048);
            rec->heap = heap;
            *slot = rec;
        }
        auto *rec = static_cast<psi_process_record *>(*slot);
        if (reg->version >= 1) {
            rec->interfaces1 = reg->interfaces1;
            rec->interface_count1 = reg->interface_count1;
            rec->externals1 = reg->externals1;
            rec->external_count1 = reg->external_count1;
        }
        // A registration below version 2 carries no callbacks, and any from an earlier call are
        // dropped.
        if (reg->version < 2) {
            rec->callbacks = nullptr;
            result = 1;
            return;
        }
        const bool registered = rec->interfaces2 || rec->interface_count2 || rec->externals2 || rec->external_count2;
        // The second set of tables is fixed by the first caller that supplies it. A later call
        // must match it in all four fields; otherwise it leaves with result still 0 and the
        // callbacks unchanged.
        if (registered) {
            if (rec->interfaces2 != reg->interfaces2 || rec->interface_count2 != reg->interface_count2 ||
                rec->externals2 != reg->externals2 || rec->external_count2 != reg->external_count2)
                return;
        } else {
            rec->interfaces2 = reg->interfaces2;
            rec->interface_count2 = reg->interface_count2;
            rec->externals2 = reg->externals2;
            rec->external_count2 = reg->external_count2;
        }
        rec->callbacks = reg->callbacks;
        result = 1;
    });
    return result;
}

// Clears the engine context and fills it from the records found in the kernel's slots, so psiins,
// psiinu and psiinp have to come first. The host is then asked for its options and capabilities,
// which are kept in the session record and so are shared by every context of that session.
uint8_t psiini(psi_engine_context *ectx, kg_context *ctx, uint32_t option_word, uint32_t host_handle,
               ls_handle *language, ls_env *env)
{
    std::memset(ectx, 0, sizeof *ectx);
    ectx->kctx = ctx;
    ectx->host_handle = host_handle;
    ectx->language = language;
    ectx->language_env = env;
    uint8_t result = 0;
    guarded(ctx, [&] {
        const psi_kernel_slots *slots = psi_slots(ctx);
        ectx->process = static_cast<psi_process_record *>(slots->process);
        ectx->session = static_cast<psi_session_record *>(slots->session ? slots->session->engine : nullptr);
        ectx->instance = static_cast<psi_instance_record *>(slots->instance ? slots->instance->engine : nullptr);
        ectx->instance_heap = ectx->instance ? ectx->instance->heap : nullptr;
        ectx->session_heap = ectx->session ? ectx->session->heap : nullptr;
        ectx->host_option_word = option_word;
        psi_session_record *s = ectx->session;
        if (psi_host_callback options = host_slot(ectx, 0)) {
            const char *letters = reinterpret_cast<const char *>(options(ectx, ectx->host_handle));
            s->option_p = letters && std::strchr(letters, 'P') ? 1 : 0;
        }
        result = 1;
        psi_host_callback query = host_slot(ectx, 15);
        // Query code n sets bit n - 1, so code 3 gives 1 << 2, or 4. The bit is cleared when the
        // host says no or cannot be asked, so no answer from an earlier context lingers in the
        // session.
        for (uint32_t code = 1; code <= 3; ++code) {
            const uint32_t bit = 1u << (code - 1);
            if (query && query(ectx, ectx->host_handle, code))
                s->capability_flags |= bit;
            else
                s->capability_flags &= ~bit;
        }
        s->capability_flags |= capability_always;
        if (query) {
            // Query 5 is repeated for new contexts only until it yields a value other than 0. From
            // then on the flag keeps that value for the session, unless a context is set up
            // without a query callback, which resets both.
            if (!(s->capability_flags & capability_query5)) {
                s->capability_value = static_cast<uint32_t>(query(ectx, ectx->host_handle, 5u));
                if (s->capability_value)
                    s->capability_flags |= capability_query5;
            }
        } else {
            s->capability_value = 0;
            s->capability_flags &= ~capability_query5;
        }
    });
    ectx->host_flags = 0;
    if (ectx->session && !guarded(ctx, [&] { trel2d(ectx, nullptr); }))
        result = 0;
    return result;
}

void psiiac(psi_kernel_session *ksess, uint8_t concat_char, uint8_t link_char)
{
    auto *rec = static_cast<psi_session_record *>(ksess->engine);
    rec->concat_char = concat_char;
    rec->link_char = link_char;
}

uint8_t psiifd(psi_kernel_instance *kinst, const uint32_t *date)
{
    auto *rec = static_cast<psi_instance_record *>(kinst->engine);
    rec->fixed_date[0] = date[0];
    rec->fixed_date[1] = date[1];
    return 1;
}

// The sense is the reverse of the psi routines: 0 means the handle was changed, 1 that no
// callbacks are registered and the old handle stays. The handle is what host callbacks receive as
// their second argument.
int ppiicc(psi_engine_context *ectx, uint32_t host_handle)
{
    if (!ectx->process || !ectx->process->callbacks)
        return 1;
    ectx->host_handle = host_handle;
    return 0;
}

// Ends the instance. The slot is cleared only if it still names this instance, so another one set
// up since is not cut off. Only the record's heap is freed here; the record itself came from
// kinst->heap.
uint8_t psitrs(kg_context *ctx, psi_kernel_instance *kinst)
{
    auto *rec = static_cast<psi_instance_record *>(kinst->engine);
    if (psi_slots(ctx)->instance == kinst)
        psi_slots(ctx)->instance = nullptr;
    psi_slots_release(ctx);
    if (!rec || !rec->heap)
        return 1;
    return guarded(ctx, [&] { release_heap(ctx, rec->heap, kinst->heap, HEP_KIND_INSTANCE); });
}

// Ends the session in dependency order: open files, package states, the unit table, the label
// context, then the second heap and the first. An error answers 0 and leaves the remaining steps
// undone. Heaps already released are null, so a repeated call passes over them.
uint8_t psitru(kg_context *ctx, psi_kernel_session *ksess)
{
    auto *rec = static_cast<psi_session_record *>(ksess ? ksess->engine : nullptr);
    if (!ctx || !rec)
        return 0;
    if (psi_slots(ctx)->session == ksess)
        psi_slots(ctx)->session = nullptr;
    psi_slots_release(ctx);
    // Files a session left open are closed before its heaps go.
    if (!guarded(ctx, [&] { piftrm(ctx, rec); }))
        return 0;
    if (rec->units && rec->heap && rec->heap2) {
        if (!guarded(ctx, [&] {
                // Package states are released while the unit table is still in place, since the
                // next step frees it.
                pmc_release_package_states(ctx, rec);
                kghfrf(ctx, rec->heap, rec->units, "PL: QROXDO");
                rec->units = nullptr;
                rec->unit_capacity = rec->unit_count = 0;
                // The label context's work area came from the session heap through the
                // trusted-function buffers: it goes back there before the heaps are checked.
                auto *labels = static_cast<lmz_context *>(rec->label_area);
                if (labels && labels->open) {
                    session_buffers buffers{ctx, rec->heap};
                    lmzstme(labels, session_buffers::allocate, session_buffers::release, &buffers);
                    lmzcls(labels);
                }
                // A heap that still reports space in use is dumped as a diagnostic; this does not
                // stop the teardown or change the answer.
                for (kg_heap *heap : {rec->heap, rec->heap2})
                    if (kghnsp(ctx, heap))
                        kghdmp(ctx, heap, 0);
            }))
            return 0;
    }
    if (rec->heap2 && !guarded(ctx, [&] { release_heap(ctx, rec->heap2, ksess->heap, HEP_KIND_SESSION); }))
        return 0;
    if (!rec->heap)
        return 1;
    return guarded(ctx, [&] {
        release_heap(ctx, rec->heap, ksess->heap, HEP_KIND_SESSION);
        rec->date_area = rec->label_area = nullptr;
    });
}

// Ends the process record. The answer is 1 when there was nothing to do or when everything was
// released with both stacks empty. A stack left in use gives 0 even though its memory and the heap
// were freed.
uint8_t psitrp(kg_context *ctx)
{
    auto *rec = static_cast<psi_process_record *>(psi_slots(ctx)->process);
    if (!rec)
        return 1;
    if (rec->host_object) {
        rec->host_object->routines[0](rec->host_object);
        // Cleared so that a repeated teardown, after a failure further down, does not call the
        // host object again.
        rec->host_object = nullptr;
    }
    if (!rec->heap)
        return 1;
    if (rec->user_logons && !guarded(ctx, [&] { psu_release_logons(ctx, rec); }))
        return 0;
    bool leak = false;
    bool caught = !guarded(ctx, [&] {
        // The |= evaluates both calls whatever the first answers, so the second stack is released
        // even if the first was not empty. Both go before the kghnsp check, so their memory does
        // not count as left behind.
        leak |= release_stack(ctx, rec->heap, rec->sp_stack, "QUARRO SP Stack descriptor");
        leak |= release_stack(ctx, rec->heap, rec->tp_stack, "QUARRO TP Stack descriptor");
    });
    if (caught)
        return 0;
    caught = !guarded(ctx, [&] {
        if (kghnsp(ctx, rec->heap))
            kghdmp(ctx, rec->heap, 0);
        release_heap(ctx, rec->heap, nullptr, HEP_KIND_PROCESS);
    });
    // Reached even when freeing the heap raised an error: the slot is emptied in either case, and
    // the next psiinp builds a new record.
    rec->heap = nullptr;
    rec->sp_stack = rec->tp_stack = nullptr;
    psi_slots(ctx)->process = nullptr;
    psi_slots_release(ctx);
    return !caught && !leak;
}

int psitrm(void)
{
    return 1;
}

int ppitrm(void)
{
    return 0;
}

void psiist(void) {}

psi_engine_context *psi_clear_status(psi_engine_context *ectx)
{
    ectx->raise_suppressed = 0;
    return ectx;
}

// A missing context, kernel context or call area gives an empty string, so the result can be used
// as text without a null check.
const char *psi_call_area(psi_engine_context *ectx)
{
    const kg_call_area *area = ectx && ectx->kctx ? ectx->kctx->call_area : nullptr;
    return area ? area->name : "";
}

uint8_t psi_call_area_flag(psi_engine_context *ectx)
{
    const kg_call_area *area = ectx && ectx->kctx ? ectx->kctx->call_area : nullptr;
    // A length past the name's room would read beyond it.
    return area ? static_cast<uint8_t>(std::min<size_t>(area->length, sizeof area->name)) : 0;
}

// The standard type cache: the twelve predefined declarations of STANDARD by node number,
// in the order of the fixed texts 1 to 12.
int psi_fill_type_cache(psi_engine_context *ectx, int refill)
{
    // A host whose option letters include S does without the cache: the answer is 1 although
    // nothing was filled. Otherwise 0 is answered only when pk_find_standard does not find the
    // unit.
    if (psi_host_callback options = host_slot(ectx, 0)) {
        const char *letters = reinterpret_cast<const char *>(options(ectx, ectx->host_handle));
        if (letters && std::strchr(letters, 'S'))
            return 1;
    }
    if (ectx->instance && ectx->instance->type_cache && !refill)
        return 1;
    pl_library_unit *standard = nullptr;
    if (!pk_find_standard(ectx, &standard, nullptr, nullptr))
        return 0;
    psi_scope_table(ectx, standard, refill);
    return 1;
}

// Points the context at the unit's scope table and fills the instance's type cache from it. The
// scope table is set before the early return, because it belongs to this context while the cache
// is shared through the instance.
void psi_scope_table(psi_engine_context *ectx, pl_library_unit *unit, int refill)
{
    const pl_part_ref *ref = pkdlrf(ectx, unit, ectx->part_set_selector ? PK_SET_PPCODE : PK_SET_DIANA, PL_SHSH);
    ectx->scope_table = ref && ref->data ? *static_cast<hsh_table *const *>(ref->data) : nullptr;
    psi_instance_record *inst = ectx->instance;
    ph2_require_ptr(ectx, inst);
    if (inst->type_cache && !refill)
        return;
    // Allocated once from the instance heap; a refill overwrites the same twelve entries in place.
    if (!inst->type_cache)
        inst->type_cache =
            static_cast<uint16_t *>(kghalp(ectx->kctx, inst->heap, 12 * sizeof(uint16_t), 1, nullptr, "qroscm->plistch"));
    // The texts used start at index 1, so entry 0 comes from scmfst[1] and entry 11 from
    // scmfst[12]. A name that is not found stores 0, and node numbers are cut to 16 bits.
    for (int i = 0; i < 12; ++i)
        inst->type_cache[i] = static_cast<uint16_t>(psi_scope_first(ectx, scmfst[i + 1]) & 0xFFFF);
    // The specifications held for the entries are read again.
    if (ectx->type_specs_state == 2)
        ectx->type_specs_state = 1;
}

// Looks the name up in the context's current scope table, so psi_scope_table has to have set that
// first. When several nodes share the name the list's first one is answered; 0 means the name is
// absent.
uint32_t psi_scope_first(psi_engine_context *ectx, const char *name)
{
    const lis_cell *list = hsh_find_name(ectx, name, static_cast<const hsh_table *>(ectx->scope_table), 1, 1, nullptr);
    return list ? static_cast<uint32_t>(lisfst(ectx, list)) : 0;
}

} // extern "C"

extern "C" const char *qrover(void *, uint32_t *version, uint32_t *status)
{
    if (version)
        *version = 0x2303200;
    if (status)
        *status = 0;
    return "Quarro V2.3.3.2.0 - Production";
}

extern "C" const char *psivsn(void *unused, uint32_t *version, uint32_t *status)
{
    return qrover(unused, version, status);
}
