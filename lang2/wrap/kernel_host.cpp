// The wrapper as the kernel's host: the service block with its memory callbacks, the start
// of the kernel with its heaps and error facility, and the process, session, call and
// transaction objects the kernel keeps its resources under. The program has one of each.
#include "orvesk.h"

#include "kernel_services.h"
#include "library_cache.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Lets the kernel run inside one ordinary process. swrsfb fills the service block with the
// callbacks defined here, swrkin ties that block to the program's context and builds the heaps,
// the error facility and the state objects, and swrkend takes them down again. The kernel hands
// its context to the callbacks, and those that need the program's state get it from there through
// of(). The state objects form a tree: the process is the root, the session and the call hang
// under it, and the transaction hangs under the session. swrsfb has to come before swrkin, which
// needs both its block and the heap callback table it fills.
swr_program the_program;

// The context's address is taken as the program's own, so kctx has to stay the first member of
// swr_program; a member put before it would shift what the callbacks here read and write.
swr_program &of(kg_context *ctx) { return *reinterpret_cast<swr_program *>(ctx); }

// ---- Output of the kernel: its messages and dumps go to standard error, as the program's
// own failures do.
void kernel_print(kg_context *, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}

// The length is given, so the text needs no terminator.
void kernel_write(kg_context *, const char *text, size_t length) { std::fwrite(text, 1, length, stderr); }

void kernel_flush(kg_context *) { std::fflush(stderr); }

// An event's level is the user's setting EVENT_n (skgupec): 0 when unset.
int32_t kernel_event(kg_context *, int32_t event) { return skgupec(nullptr, event); }

[[noreturn]] void kernel_terminate(kg_context *)
{
    // _Exit runs no exit handlers or destructors, so buffered output is flushed by hand first, or
    // the last messages could be lost.
    std::fflush(nullptr);
    std::_Exit(4);
}

// One process, one thread: a latch is always free.
int latch_get(kg_context *, void *, int, void *, void *) { return 1; }
void latch_free(kg_context *, void *) {}

int page_protect(kg_context *, void *address, size_t length, int mode)
{
    // Mode 1 closes the pages to all access and mode 2 leaves them readable; other values make
    // them readable and writable again.
    const int prot = mode == 1 ? PROT_NONE : mode == 2 ? PROT_READ : PROT_READ | PROT_WRITE;
    return mprotect(address, length, prot);
}

// The nearest ancestor of a state object that is the process.
void *owner_process(kg_context *ctx, void *owner)
{
    // The process is recognised by its address, not by its type number. A null owner, or a chain
    // that ends elsewhere, gives null.
    for (auto *o = static_cast<kgss_object *>(owner); o; o = o->owner)
        if (o == &of(ctx).process)
            return o;
    return nullptr;
}

// ---- Extents: the first pair from the system, the second counted against the quota.
void system_allocate(kg_context *ctx, kg_heap *, uint32_t wanted, uint32_t minimum, uint32_t *size_out,
                     void **extent_out, uint32_t, void *, const char *)
{
    // The wanted size is tried first and the minimum once after it. With wanted 4096 and minimum
    // 1024 the caller gets 4096, 1024, or size 0 with a null extent, so it must go by size_out and
    // not by what it asked for.
    void *block = std::malloc(wanted);
    uint32_t got = wanted;
    if (!block && minimum < wanted) {
        block = std::malloc(minimum);
        got = minimum;
    }
    if (!block) {
        *size_out = 0;
        *extent_out = nullptr;
        return;
    }
    if (reinterpret_cast<uintptr_t>(block) % 4 != 0)
        kgesic1(ctx, nullptr, 100, 0, static_cast<int32_t>(reinterpret_cast<uintptr_t>(block)));
    *size_out = got;
    *extent_out = block;
}

void system_free(kg_context *, kg_heap *, void *extent, uint32_t) { std::free(extent); }

// Session object routines, and the dumps the kernel asks for.
void session_free(kg_context *ctx, kgss_object *object, int)
{
    // The session is a member of the program object, so no memory is released here; its user heap
    // is freed by drop_sessions before this routine runs.
    kgssrm(ctx, object);
    object->flags &= static_cast<uint8_t>(~KGSS_LINKED);
}
void session_dump(kg_context *ctx, kgss_object *object, int level)
{
    kgssdc(ctx, object, level);
    // Valid only while the state member stands at the start of swr_session. The call and
    // transaction routines make the same assumption about their own structures.
    auto *s = reinterpret_cast<swr_session *>(object);
    // The name is printed by its stored length because it is kept without a terminator.
    kernel_print(ctx, "%*ssession: session=%lx id=%lu name=%.*s\n", level * 2, "",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s)), static_cast<unsigned long>(s->id),
                 static_cast<int>(s->user_name_length), s->user_name);
}
void process_dump(kg_context *ctx, kgss_object *object, int level)
{
    kgssdc(ctx, object, level);
    kernel_print(ctx, "%*sprocess: process=%lx\n", level * 2, "",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
}
void call_free(kg_context *ctx, kgss_object *object, int)
{
    swr_program &p = of(ctx);
    auto *c = reinterpret_cast<swr_call *>(object);
    kgssrm(ctx, object);
    // The heap's descriptor lies inside the call object, so the heap has to be released before
    // that object is cleared and used again.
    if (c->heap)
        kghfrh(ctx, c->heap);
    c->heap = nullptr;
    // With the flag cleared, a later delete_object does not ask the kernel about this object
    // again.
    object->flags &= static_cast<uint8_t>(~KGSS_LINKED);
    // The enclosing call becomes current again. For the top call previous is null, so current_call
    // ends up null and make_top_call may build a new one.
    p.state.current_call = c->previous;
}
void call_dump(kg_context *ctx, kgss_object *object, int level)
{
    kgssdc(ctx, object, level);
    auto *c = reinterpret_cast<swr_call *>(object);
    kernel_print(ctx, "%*scall: call=%lx previous=%lx\n", level * 2, "",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(c)),
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(c->previous)));
}
// swrkin and swrkend delete the transaction with kind 2, which skips the library cache step below.
// As with calls, the previous transaction then becomes the current one.
void transaction_free(kg_context *ctx, kgss_object *object, int kind)
{
    swr_program &p = of(ctx);
    auto *t = reinterpret_cast<swr_transaction *>(object);
    kgssrm(ctx, object);
    // Deletion kind 1 also ends what the library cache keeps for the transaction.
    if (kind == 1)
        kglfls(ctx);
    object->flags &= static_cast<uint8_t>(~KGSS_LINKED);
    p.state.current_transaction = t->previous;
}
void transaction_dump(kg_context *ctx, kgss_object *object, int level)
{
    kgssdc(ctx, object, level);
    auto *t = reinterpret_cast<swr_transaction *>(object);
    kernel_print(ctx, "%*stransaction: transaction=%lx previous=%lx\n", level * 2, "",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(t)),
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(t->previous)));
}

// Position decides the meaning: entry 0 is the free routine, which delete_object calls as a
// kgss_free_fn, and entry 1 is the dump. The casts hide the signatures from the compiler, so a
// changed parameter list would not be noticed here.
const kgss_routine session_routines[] = {reinterpret_cast<kgss_routine>(session_free),
                                         reinterpret_cast<kgss_routine>(session_dump), nullptr};
// The process is the root and is never deleted.
void process_free(kg_context *, kgss_object *, int) {}
const kgss_routine process_routines[] = {reinterpret_cast<kgss_routine>(process_free),
                                         reinterpret_cast<kgss_routine>(process_dump), nullptr};
const kgss_routine call_routines[] = {reinterpret_cast<kgss_routine>(call_free),
                                      reinterpret_cast<kgss_routine>(call_dump), nullptr};
const kgss_routine transaction_routines[] = {reinterpret_cast<kgss_routine>(transaction_free),
                                             reinterpret_cast<kgss_routine>(transaction_dump), nullptr};
// Flag bit 0: the type owns others; bit 1: the kernel is asked before one is deleted.
const kgss_type state_types[] = {
    {1, session_routines, "session"},      {3, process_routines, "process"},
    {3, call_routines, "call"},            {3, transaction_routines, "transaction"},
    {0, kgllko, "library object lock"},    {0, kglpno, "library object pin"},
    {0, kglllo, "library object load lock"},
};
// An object's type number is its row in state_types. The TYPE_ constants name rows 0 to 3, and
// swrkin gives the kernel 4, 5 and 6 for the lock, pin and load lock rows. Moving a row means
// changing those numbers, and adding one means raising the count of 7.
const kgss_type_table state_table{state_types, 7};
enum : uint8_t { TYPE_SESSION = 0, TYPE_PROCESS = 1, TYPE_CALL = 2, TYPE_TRANSACTION = 3 };

// ---- The library cache. One process holds every latch there is, so a latch is always
// granted and no wait is ever needed.
int lc_child_get(kg_context *, void *, int, int32_t, uint32_t) { return 1; }
int lc_parent_get(kg_context *, void *, const char *, int, uint32_t) { return 1; }
void lc_parent_free(kg_context *, void *, const char *) {}
void lc_init_latch(kg_context *, void *, void *) {}
void lc_wait(kg_context *, uint32_t, uint32_t, kgl_handle *, void *, uint32_t) {}
void lc_post(kg_context *, void *, uint32_t) {}

// The kernel's load of an object's heaps, as the host's load callback takes it.
void lc_load_heaps(kg_context *ctx, kgl_handle *handle, const kgl_load_request *request)
{
    using load_fn = int32_t (*)(kg_context *, kgl_handle *, const swr_lock_request *);
    // The callback is looked up in the program's operations at each load, so they must be set
    // before the first one. swrsfb enters this routine only if the operations passed to it have a
    // load callback, which is why the pointer is not tested here.
    const auto load = reinterpret_cast<load_fn>(of(ctx).operations->callbacks[SWR_OP_LOAD]);
    // The kernel pins in share or exclusive mode, and every pin that finds a heap missing
    // has it built: the load's mode is the building one.
    const swr_lock_request lock{request->flags, 3};
    // The request is a local variable, so the callback must not keep its address after returning.
    load(ctx, handle, &lock);
}

kg_lru_area shared_lru;
kg_heap_callback heap_table[12];
// The offsets count 4 bytes per table slot, whatever the size of an entry in memory: 28 / 4 is
// slot 7, where the system pair starts, and 36 / 4 is slot 9, where the quota pair starts. swrkin
// passes the same 28 and 36 to make_heap to choose a heap's pair, so moving a slot means changing
// all of these.
kg_heap_callback_record heap_record{heap_table, 28, 36};

// The free lists the program's heaps keep, by chunk size.
const uint32_t bucket_sizes[16] = {0, 16, 32, 48, 64, 96, 128, 192, 256, 512, 1024, 2048, 4096, 8192, 16384, 65536};

// A heap without a parent names its extent pair in routine, while a heap with a parent passes
// KGH_ROUTINE_NONE. The bucket count says how many leading entries of bucket_sizes apply and may
// not exceed 16: the call heap's 8 stops at 192, and the others' 16 goes up to 65536.
void make_heap(kg_context *ctx, kg_heap *heap, uint32_t extent, kg_heap *parent, int16_t routine, uint32_t buckets,
               const char *name)
{
    uint32_t kinds[16];
    for (uint32_t &k : kinds)
        k = KGH_KIND_FREEABLE;
    kghini(ctx, heap, extent, parent, routine, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, buckets, bucket_sizes, kinds, 0,
           name);
}

kg_heap *heap_at(unsigned char *storage) { return reinterpret_cast<kg_heap *>(storage); }

// ---- The state objects.
void make_process(swr_program &p)
{
    // The root has no owner to be added under, so its links are set by hand. Both rings point at
    // themselves, which is how an empty circular list looks; zeroed links would not be a valid
    // ring.
    std::memset(&p.process, 0, sizeof p.process);
    p.process.type = TYPE_PROCESS;
    p.process.flags = KGSS_LINKED;
    p.process.children.next = p.process.children.previous = &p.process.children;
    p.process.link.next = p.process.link.previous = &p.process.link;
    p.state.process = &p.process;
}

void make_top_session(swr_program &p)
{
    if (p.state.top_session)
        return;
    // The process must exist first, since the session is added with it as owner.
    if (!p.state.process)
        make_process(p);
    kg_context *ctx = &p.kctx;
    std::memset(&p.session, 0, sizeof p.session);
    kgssad(ctx, TYPE_SESSION, &p.session.state, &p.process);
    // Recorded before the heap is made, so that drop_sessions finds the session and removes it if
    // a later step fails.
    p.state.top_session = &p.session;
    p.state.session_count = 1;
    p.session.flags |= 1;
    // The user area: the user heap under the process heap.
    std::memset(p.user_heap, 0, sizeof p.user_heap);
    make_heap(ctx, heap_at(p.user_heap), 4096, heap_at(p.process_heap), KGH_ROUTINE_NONE, 16, "top-most UGA");
    // Set only once the heap exists, because drop_sessions takes a non-null value as the sign that
    // there is a user heap to free.
    p.instantiation.session_heap = heap_at(p.user_heap);
    kgisin(ctx, 0, &p.session.instantiations);
    kglssi(ctx, p.session.library_cache);
}

void make_top_call(swr_program &p)
{
    // An existing call is kept, so calling this twice does not clear a call in use.
    if (p.state.current_call)
        return;
    if (!p.state.process)
        make_process(p);
    kg_context *ctx = &p.kctx;
    std::memset(&p.call, 0, sizeof p.call);
    kgssad(ctx, TYPE_CALL, &p.call.state, &p.process);
    p.call.previous = static_cast<swr_call *>(p.state.current_call);
    p.state.current_call = &p.call;
    p.call.heap = reinterpret_cast<kg_heap *>(p.call.heap_storage);
    make_heap(ctx, p.call.heap, 1024, heap_at(p.process_heap), KGH_ROUTINE_NONE, 8, "top-most CGA");
}

void make_top_transaction(swr_program &p)
{
    if (p.state.current_transaction)
        return;
    kg_context *ctx = &p.kctx;
    std::memset(&p.transaction, 0, sizeof p.transaction);
    // The owner is the session, not the process, so make_top_session has to run before this.
    kgssad(ctx, TYPE_TRANSACTION, &p.transaction.state, &p.session.state);
    p.transaction.previous = static_cast<swr_transaction *>(p.state.current_transaction);
    p.state.current_transaction = &p.transaction;
}

// Deletes through the type's routine, asking the kernel first when the type says so.
void delete_object(kg_context *ctx, kgss_object *object, int kind)
{
    const kgss_type &type = state_types[object->type];
    // The kernel is asked only for a type with bit 1 set and an object still linked, and its
    // refusal leaves the object in place. Sessions have flags 1, so they are freed without asking.
    if ((type.flags & 2) && (object->flags & KGSS_LINKED) && !kgssdh(ctx, object, kind))
        return;
    if (type.routines && type.routines[0])
        reinterpret_cast<kgss_free_fn>(type.routines[0])(ctx, object, kind);
}

void drop_sessions(swr_program &p)
{
    kg_context *ctx = &p.kctx;
    // The tests let this work on a session that was only partly built, and on none at all. The
    // user heap goes while its parent, the process heap, still stands.
    if (p.instantiation.session_heap)
        kghfrh(ctx, heap_at(p.user_heap));
    p.instantiation.session_heap = nullptr;
    if (p.state.top_session) {
        kglssr(ctx, p.session.library_cache);
        delete_object(ctx, &p.session.state, 0);
    }
    p.state.top_session = nullptr;
}

} // namespace

swr_program &swr_the_program() { return the_program; }

// The quota counts a 4-byte size word in front of each extent, as the kernel's accounting
// of the shared heap expects; the extent itself starts 16 bytes in, where the kernel's
// records may lie aligned.
constexpr uint32_t kQuotaHeader = 16;

void swr_quota_allocate(kg_context *ctx, kg_heap *, uint32_t wanted, uint32_t minimum, uint32_t *size_out,
                        void **extent_out, uint32_t, void *, const char *)
{
    swr_program &p = of(ctx);
    // Both sizes grow by the 4-byte size word before they are compared, so the quota is charged
    // for it as well.
    wanted += 4;
    minimum += 4;
    uint32_t ask = wanted;
    if (p.quota < static_cast<int64_t>(wanted))
        ask = minimum;
    // Neither size fits in the quota. Refusal is reported as size 1 with a null extent, unlike
    // system_allocate, which reports 0, so the extent is what tells success from failure.
    if (p.quota < static_cast<int64_t>(ask)) {
        *size_out = 1;
        *extent_out = nullptr;
        return;
    }
    // aligned_alloc wants a multiple of the alignment, hence the rounding up. For a wanted size of
    // 20, ask is 24 and (20 + 16 + 15) / 16 * 16 gives 48 bytes: 16 for the header and 32 for an
    // extent reported as 20.
    auto *block = static_cast<unsigned char *>(std::aligned_alloc(16, (ask - 4 + kQuotaHeader + 15) / 16 * 16));
    if (!block) {
        *size_out = 1;
        *extent_out = nullptr;
        return;
    }
    std::memcpy(block, &ask, 4);
    // Charged only after the block exists, so a failed allocation costs no quota. The header holds
    // the same figure, and swr_quota_free gives exactly that back.
    p.quota -= static_cast<int32_t>(ask);
    *size_out = ask - 4;
    *extent_out = block + kQuotaHeader;
}

void swr_quota_free(kg_context *ctx, kg_heap *, void *extent, uint32_t)
{
    // The extent must come from swr_quota_allocate, since the block is taken to start 16 bytes
    // before it. The size is read from that header, before the block is freed, and the size
    // argument is ignored.
    unsigned char *start = static_cast<unsigned char *>(extent) - kQuotaHeader;
    uint32_t size = 0;
    std::memcpy(&size, start, 4);
    std::free(start);
    of(ctx).quota += static_cast<int32_t>(size);
}

extern "C" {

kg_service_vector *swrsfb(void *allocation_context, swr_allocate_fn allocate, swr_free_fn,
                          const swr_host_operations *operations)
{
    // A null result means missing operations, a version other than 1, no allocate function, or a
    // failed allocation.
    if (!operations || operations->version != 1 || !allocate)
        return nullptr;
    auto *v = static_cast<kg_service_vector *>(allocate(allocation_context, sizeof(kg_service_vector)));
    if (!v)
        return nullptr;
    // Services not filled in below stay null.
    std::memset(v, 0, sizeof *v);
    v->print = kernel_print;
    v->write_error_log = kernel_write;
    v->write_trace = kernel_write;
    v->flush = kernel_flush;
    v->event_level = kernel_event;
    v->latch_get = latch_get;
    v->latch_free = latch_free;
    v->terminate = kernel_terminate;
    v->lc_owner_process = owner_process;
    v->list_repair_event = 10020;
    v->default_product = "narbolt";
    v->default_facility = "ZQN";
    v->default_language = "AMERICAN_AMERICA.US7ASCII";
    v->default_internal_code = ZQN_INTERNAL_ERROR;
    v->default_fatal_code = ZQN_FATAL_ERROR;
    v->out_of_memory_error = ZQN_OUT_OF_PROCESS_MEMORY;
    v->out_of_memory_object_error = ZQN_OUT_OF_SHARED_MEMORY;
    v->heap_check_event = 10235;
    v->lc_name_parse_messages[0] = ZQN_LINK_NAME_CHARACTER;
    v->lc_name_parse_messages[1] = ZQN_LINK_NAME_PART_MISSING;
    v->lc_deadlock_message = ZQN_DEADLOCK;
    v->lc_lock_timeout_message = ZQN_WAIT_TIMEOUT;
    v->lc_pin_timeout_message = ZQN_WAIT_TIMEOUT;
    v->lc_short_wait_timeout_message = ZQN_SHORT_WAIT_TIMEOUT;
    v->lc_cannot_load_message = ZQN_IN_USE_CANNOT_LOAD;
    for (int i = 0; i < 8; ++i)
        v->kgi_messages[i] = ZQN_INSTANTIATION_FIRST + i;
    // The kernel reaches into the host's structures by byte offset. offsetof keeps these fields
    // right when members are moved, as long as the structures are compiled together with this
    // code.
    v->kgi_session_list_field = offsetof(swr_session, instantiations);
    v->lc_get_child_latch = lc_child_get;
    v->lc_free_child_latch = latch_free;
    v->lc_get_parent_latch = lc_parent_get;
    v->lc_free_parent_latch = lc_parent_free;
    v->lc_init_latch = lc_init_latch;
    v->lc_latch_size = 8;
    v->lc_wait = lc_wait;
    v->lc_post = lc_post;
    v->lc_call_heap_field = offsetof(swr_call, heap);
    v->lc_session_field = offsetof(swr_session, id);
    // Specifications, procedures and functions in namespace 1, package bodies in 2.
    if (operations->callbacks[SWR_OP_LOAD])
        v->lc_load_routines[1] = v->lc_load_routines[2] = lc_load_heaps;
    // These three callbacks are entered without a test: one the host leaves null simply leaves its
    // slot null.
    v->lc_resolve_step = reinterpret_cast<kg_lc_resolve_fn>(operations->callbacks[SWR_OP_RESOLVE]);
    v->lc_access_check = reinterpret_cast<kg_lc_access_check_fn>(operations->callbacks[SWR_OP_SQL_TEXT]);
    v->lc_revalidate = reinterpret_cast<kg_lc_revalidate_fn>(operations->callbacks[SWR_OP_REVALIDATION]);
    v->lc_tree_request = swr_tree_request;
    v->lc_mcode_request = swr_mcode_request;
    v->unit_request = swr_unit_request;
    v->lc_dependency = swr_dependency;
    v->db_open = swr_db_open;
    v->db_parse = swr_db_parse;
    v->db_bind = swr_db_bind;
    v->db_define = swr_db_define;
    v->db_execute = swr_db_execute;
    v->db_fetch = swr_db_fetch;
    v->db_close = swr_db_close;
    v->db_long_piece = swr_db_long_piece;
    v->lc_load = swr_reload;
    // The heap callback table: the two extent pairs at byte offsets 28 and 36.
    heap_table[0].routine = reinterpret_cast<kg_routine>(kghckf);
    heap_table[1].routine = reinterpret_cast<kg_routine>(kghfex);
    heap_table[2].routine = reinterpret_cast<kg_routine>(kglhpd);
    heap_table[3].routine = reinterpret_cast<kg_routine>(kglhdd);
    heap_table[4].name = "KGL handles";
    heap_table[5].routine = reinterpret_cast<kg_routine>(kghxcb);
    heap_table[6].name = "fixed allocation";
    heap_table[7].routine = reinterpret_cast<kg_routine>(system_allocate);
    heap_table[8].routine = reinterpret_cast<kg_routine>(system_free);
    heap_table[9].routine = reinterpret_cast<kg_routine>(swr_quota_allocate);
    heap_table[10].routine = reinterpret_cast<kg_routine>(swr_quota_free);
    // The table and its record are static and shared by all blocks made here; only the block
    // itself comes from the caller's allocator.
    v->heap_callbacks = &heap_record;
    v->page_protect = page_protect;
    return v;
}

// Returns 1 when the kernel is up and 0 on failure, with the message in error_text if there is
// room for one. The block's address is kept in the context, so the block must live as long as the
// kernel is in use.
uint8_t swrkin(char *error_text, size_t room, const char *language, kg_service_vector *block)
{
    swr_program &p = the_program;
    kg_context *ctx = &p.kctx;
    // These pointers lead to the program's own members and are set before the first kernel call,
    // because the kernel finds its services and state through the context.
    ctx->vector = block;
    ctx->global = &p.global;
    ctx->event_word = &p.event_word;
    ctx->latching_enabled = &p.latching_enabled;
    ctx->clock_word = &p.clock;
    ctx->state_types = &state_table;
    ctx->process = &p;
    ctx->kgi_state = &p.instantiation;
    kgefpi(ctx);
    const int started = kge_protected(ctx, [&] {
        // Step 1: the process heap.
        kghinp(ctx, static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
        make_heap(ctx, heap_at(p.process_heap), 4096, nullptr, 28, 16, "top-most PGA");
        ctx->top_heap = heap_at(p.process_heap);
        // Step 2: the shared heap, its quota and the state-object types.
        kghing(ctx);
        make_heap(ctx, heap_at(p.shared_heap), 4096, nullptr, 36, 16, "top-most SGA");
        // The largest signed 32-bit value, so the shared heap's extents with their size words stay
        // just under 2 GB in total.
        p.quota = 2147483647;
        p.global.shared_heap = heap_at(p.shared_heap);
        p.global.kgl_lock_type = 4;
        p.global.kgl_pin_type = 5;
        p.global.kgl_load_type = 6;
        // The library cache in the shared heap: one child latch, the smallest directory.
        p.global.kgl_parent_latch = &p.parent_latch;
        p.global.kgl_load_latch = &p.load_latch;
        kghlru(ctx, heap_at(p.shared_heap), &shared_lru);
        kghxrsvfl(ctx, 8);
        kglsgi(ctx, 1, 1);
        kglpgi(ctx);
        // A null or empty language falls back to the block's default.
        p.errors = kgefaa(ctx, block->default_product, block->default_facility, 0, 0,
                          language && *language ? language : block->default_language, 0, 1024, 600, 603);
        ctx->default_facility = p.errors;
        // Step 3: the state variables the kernel reaches the owners through.
        p.state.process = p.state.top_session = p.state.current_call = p.state.current_transaction = nullptr;
        // The cells hold the addresses of the state variables, not their values, so the kernel
        // sees each later change, such as call_free making the previous call current. Cells 0 and
        // 1 both lead to the top session.
        ctx->owner_cells[0] = &p.state.top_session;
        ctx->owner_cells[1] = &p.state.top_session;
        ctx->owner_cells[2] = &p.state.current_call;
        ctx->owner_cells[3] = &p.state.current_transaction;
    }, [](int) {});
    if (started != 0) {
        if (error_text && room)
            kgebem(ctx, 1, error_text, room);
        kgeres(ctx);
        return 0;
    }
    make_process(p);
    // Each object is built under its own protection, with a handler that undoes that step alone.
    // The first failure skips the steps after it.
    int failed = kge_protected(ctx, [&] { make_top_session(p); }, [&](int) { drop_sessions(p); });
    if (!failed)
        failed = kge_protected(ctx, [&] { make_top_call(p); }, [&](int) {
            // Null here means the failure came before the call was recorded, so there is nothing
            // to delete.
            if (p.state.current_call)
                delete_object(ctx, &p.call.state, 0);
        });
    if (!failed)
        failed = kge_protected(ctx, [&] { make_top_transaction(p); }, [&](int) {
            if (p.state.current_transaction)
                delete_object(ctx, &p.transaction.state, 2);
        });
    if (failed) {
        if (error_text && room)
            kgebem(ctx, 1, error_text, room);
        kgeres(ctx);
        return 0;
    }
    return 1;
}

void swrkend(void)
{
    swr_program &p = the_program;
    kg_context *ctx = &p.kctx;
    // Owned objects go before their owners: the transaction hangs under the session, so it is
    // deleted before drop_sessions runs.
    if (p.state.current_transaction)
        delete_object(ctx, &p.transaction.state, 2);
    if (p.state.current_call)
        delete_object(ctx, &p.call.state, 0);
    drop_sessions(p);
    // The error facility is given up while the heaps still stand.
    if (p.errors)
        kgefaf(ctx);
    p.errors = nullptr;
    ctx->default_facility = nullptr;
    // The call and user heaps, which are children of the process heap, have been released by now,
    // so their parent can go.
    kghfrh(ctx, heap_at(p.process_heap));
    kghfrh(ctx, heap_at(p.shared_heap));
}

} // extern "C"
