// The m-code interpreter: one loop that decodes and executes the instructions of a checked
// unit for one invocation context, with the registers, frames and stacks it builds, until the
// run ends, fails or is aborted. Every address m-code holds is an offset into the context's
// memory, and every access is checked against it, so crafted m-code cannot reach host memory.
#include "mcode.h"
#include "internal_errors.h"
#include "builtins.h"
#include "decoded_code.h"

#include "debugger.h"
#include "remote.h"

#include "core.h"
#include "kernel_services.h"
#include "instantiation.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A handler takes an exception: the barrier keeps the kernel's recorded-error depth and
// message position of that moment and, when it is not the chain's head yet, the error-frame
// depth, and becomes the head.
void take_barrier(kg_context *k, kg_handler_barrier *b)
{
    kg_error_part &e = k->error;
    b->count = e.count;
    b->next_free = e.next_free;
    if (e.innermost_barrier == b)
        return;
    if (kgebav(k, b))
        e.innermost_barrier = b->previous;
    b->frame_depth = e.frame_depth;
    b->previous = e.innermost_barrier;
    e.innermost_barrier = b;
}

// The chain's head goes back to what it was before the barrier, when the barrier is on it.
void drop_barrier(kg_context *k, kg_handler_barrier *b)
{
    if (kgebav(k, b))
        k->error.innermost_barrier = b->previous;
}

} // namespace

namespace {

enum { FRAME_WORDS = 19, COUNTDOWN = 1000, CALL_PENDING = 16 };

// How the loop is left besides an ordinary instruction end.
enum exit_way { KEEP_GOING, END_OF_RUN, UNHANDLED, UNWIND };

struct machine {
    pei_context *ictx = nullptr;
    psi_engine_context *ectx = nullptr;
    uint8_t *mem = nullptr;
    uint32_t size = 0;
    uint32_t writable = 0;   // the memory's first writable byte, which no run moves
    uint32_t *reg = nullptr;
    uint32_t page = 0;
    uint32_t pos = 0;    // next byte to decode
    uint8_t cond = 0;
    exit_way way = KEEP_GOING;
    bool debugger = false;    // a debugger is attached: events are reported through slot 24
    uint32_t asked_event = 0; // an event an instruction asks for before it runs again

    [[noreturn]] void fault() { pppjmp(ectx, INTERNAL_RUNTIME_ADDRESS, 0, 0); __builtin_unreachable(); }

    [[gnu::always_inline]] uint8_t *rd(uint32_t a, uint32_t n)
    {
        // The first 16 bytes are never a value's; a + n in 64 bits cannot wrap.
        if (a < 16 || static_cast<uint64_t>(a) + n > size) [[unlikely]]
            return outside(a, n);
        return mem + a;
    }
    // A package's cells live in its kernel object, beyond the memory.
    [[gnu::noinline]] uint8_t *outside(uint32_t a, uint32_t n)
    {
        uint8_t *p = pmc_state_at(&ictx->memory, a, n);
        if (!p)
            fault();
        return p;
    }
    [[gnu::always_inline]] uint8_t *wr(uint32_t a, uint32_t n)
    {
        if (a < writable)
            fault();
        return rd(a, n);
    }
    [[gnu::always_inline]] uint32_t ld(uint32_t a) { uint32_t v; std::memcpy(&v, rd(a, 4), 4); return v; }
    [[gnu::always_inline]] void st(uint32_t a, uint32_t v) { std::memcpy(wr(a, 4), &v, 4); }
    [[gnu::always_inline]] int16_t ind(uint32_t a) { int16_t v; std::memcpy(&v, rd(a, 2), 2); return v; }
    [[gnu::always_inline]] void set_ind(uint32_t a, int16_t v) { std::memcpy(wr(a, 2), &v, 2); }
    [[gnu::always_inline]] uint16_t len(uint32_t a) { uint16_t v; std::memcpy(&v, rd(a + 2, 2), 2); return v; }
    [[gnu::always_inline]] int32_t ival(uint32_t a) { int32_t v; std::memcpy(&v, rd(a + 4, 4), 4); return v; }
    void set_int(uint32_t a, int32_t v)
    {
        set_ind(a, 0);
        std::memcpy(wr(a + 4, 4), &v, 4);
    }
    void set_null(uint32_t a) { set_ind(a, -1); }

    // Operand decoding: the code was checked, so operands never run past their page.
    uint8_t byte() { return mem[pos++]; }
    uint16_t half() { uint16_t v = static_cast<uint16_t>(mem[pos] | mem[pos + 1] << 8); pos += 2; return v; }
    uint32_t full() { uint32_t v; std::memcpy(&v, mem + pos, 4); pos += 4; return v; }
    [[gnu::always_inline]] uint32_t addr()
    {
        uint32_t loc = reg[byte()] + full();
        uint8_t flag = byte();
        while (flag) {
            loc = ld(loc);
            if (!(flag & 2))
                break;
            loc += full();
            flag = byte();
        }
        return loc;
    }
    // A code-address operand: only its displacement is read.
    int32_t disp()
    {
        pos += 1;
        const int32_t d = static_cast<int32_t>(full());
        pos += 1;
        return d;
    }
    uint32_t page_entry(uint32_t p, int w) { return ld(ictx->memory.page_table + 24 * p + 4 * w); }
    uint32_t code_offset(uint32_t at) { return at - page_entry(page, 0) + page_entry(page, 2); }
    void jump(uint32_t from, int32_t d)
    {
        // A page entry's words 0 (its memory address) and 2 (its code offset), read at once.
        auto entry = [&](uint32_t p, uint32_t &base, uint32_t &start) {
            const uint8_t *e = rd(ictx->memory.page_table + 24 * p, 12);
            std::memcpy(&base, e, 4);
            std::memcpy(&start, e + 8, 4);
        };
        uint32_t base, start;
        entry(page, base, start);
        const uint32_t target = from - base + start + static_cast<uint32_t>(d);
        // A target on the running page needs no second look at the page table.
        if (target / PMC_PAGE_SIZE != page) {
            page = target / PMC_PAGE_SIZE;
            if (page >= ictx->memory.page_count)
                fault();
            entry(page, base, start);
        }
        pos = base + (target - start);
    }

    // Stacks: the register holds the stack's top. Reserves n bytes (rounded to 4), in the next
    // segment when the top's has too little room; 0 when the stack is full, which the caller
    // raises as a storage error.
    //
    // Frames and result cells come and go on the two stacks at nearly every call and string
    // operation: a push or cut that stays inside the segment the last one left the stack's top
    // in is done here, without a walk of the segment chain. The segment's start and end are the
    // stack code's, checked when they were learnt, and hold while no segment was given back
    // since (one cut again at the same place may be another size); the top is still in that
    // segment when it lies between them and the word below it names the segment.
    struct stack_segment {
        uint32_t start = 0, end = 0;
        uint32_t given_back = 0;   // the memory's count of segments given back, when learnt
        bool base = false;         // the stack's base segment: a cut may reach its first byte
    } stack_segments[2];   // of SP and of TP
    stack_segment *segment_cache(int r)
    {
        return r == PMC_SP ? &stack_segments[0] : r == PMC_TP ? &stack_segments[1] : nullptr;
    }
    bool in_segment(const stack_segment &c, uint32_t top)
    {
        return c.start && c.given_back == ictx->memory.segments_given_back &&
               top >= c.start + PMC_SEGMENT_HEADER && top <= c.end && ld(top - 4) == c.start;
    }
    void learn_segment(stack_segment *c, int r)
    {
        if (!c)
            return;
        c->start = pmc_stack_segment(ictx, reg[r], &c->end);
        c->given_back = ictx->memory.segments_given_back;
        c->base = ld(c->start + 4 * PMC_SEGMENT_PREVIOUS) == 0;
    }
    uint32_t reserve(int r, uint32_t n)
    {
        stack_segment *c = segment_cache(r);
        const uint32_t top = reg[r];
        const uint64_t rounded = (static_cast<uint64_t>(n) + 3) & ~3ull;
        if (c && in_segment(*c, top) && top + rounded + 4 <= c->end) {
            const uint32_t after = top + static_cast<uint32_t>(rounded);
            st(after, c->start);
            reg[r] = after + 4;
            st(c->start + 4 * PMC_SEGMENT_TOP, after + 4);
            return top;
        }
        const uint32_t block = pmc_stack_push(ictx, &reg[r], n);
        if (block)
            learn_segment(c, r);
        return block;
    }
    void cut_back(int r, uint32_t to)
    {
        stack_segment *c = segment_cache(r);
        const uint32_t top = reg[r];
        // A cut to an extension segment's first byte goes on to the segment before it.
        if (c && to >= c->start + PMC_SEGMENT_HEADER + (c->base ? 0 : 1) && to <= top && in_segment(*c, top)) {
            reg[r] = to;
            st(c->start + 4 * PMC_SEGMENT_TOP, to);
            return;
        }
        pmc_stack_cut(ictx, &reg[r], to);
        learn_segment(c, r);
    }

    // Raising: the pending error of the context and of the frame, then the search for a
    // handler through the frames' exception tables.
    void raise(uint32_t n)
    {
        ictx->pending_error = n;
        ictx->exception_unit = 0;
        ictx->exception_id = 0;
        if (reg[PMC_ST]) {
            st(reg[PMC_ST] + 13 * 4, n);
            st(reg[PMC_ST] + 14 * 4, 0);
        }
        dispatch();
    }
    // A user-defined exception: number `id` of the unit in session slot `unit`.
    void raise_user(uint16_t unit, uint16_t id)
    {
        ictx->pending_error = 0;
        ictx->exception_unit = unit;
        ictx->exception_id = id;
        if (reg[PMC_ST]) {
            st(reg[PMC_ST] + 13 * 4, 6510);
            st(reg[PMC_ST] + 14 * 4, static_cast<uint32_t>(unit) | static_cast<uint32_t>(id) << 16);
        }
        dispatch();
    }
    // An error a host routine reported: a recorded user-defined exception is raised again as
    // itself, anything else as the number.
    void raise_reported(uint32_t n);
    void dispatch();
    // Records the pending exception and walks the frames to a handler: 9 when one took it
    // (the registers and page then address it), 3 when none did.
    int search();
    // 0 when a handler of the current frame took the exception, 3 when the outermost frame was
    // left, 9 when the search goes on in the caller.
    int frame_step();
    void record_error();
    std::string unit_name() const;
    uint32_t source_line(uint32_t at);
    pl_library_unit *dependency(uint16_t k);
    pl_library_unit *running_unit() const { return ictx->memory.running_unit ? ictx->memory.running_unit : ictx->unit; }
    // Another instantiation's view after registers were reloaded from a frame record.
    uint32_t view = 0;
    void follow_dl1();
    void call_entry(uint32_t handle, uint16_t entry);
    void bind_package(uint16_t w, uint8_t b);
    void bind_specification(uint16_t w);
    int16_t scope(uint32_t record) { return static_cast<int16_t>(ld(record + 8) & 0xffff); }
    // The descriptor's table `which` (0 exceptions, 1 lines): its count, and its address.
    uint32_t table(int which, uint32_t &at)
    {
        const uint32_t ds = ictx->memory.descriptor;
        if (ictx->memory.starts - ds < PMC_DESCRIPTOR_HEADER || ld(ds) != PMC_DESCRIPTOR_VERSION)
            return 0;
        at = ds + ld(ds + (which ? 24 : 16));
        return ld(ds + (which ? 20 : 12)) & 0xffff;
    }

    // The message cache: the error number and text the host last gave for a failed SQL call.
    uint32_t cached_error = 0;
    std::string cached_text;

    // A character result cell of n bytes on the temporary stack; 0 when it does not fit.
    uint32_t text_cell(uint32_t n)
    {
        const uint32_t cell = reserve(PMC_TP, n + 6);
        if (!cell) {
            raise(6500);
            return 0;
        }
        set_ind(cell, 0);
        const uint16_t l = static_cast<uint16_t>(n);
        std::memcpy(wr(cell + 2, 2), &l, 2);
        return cell;
    }
    // A character result cell holding n bytes of text; 0 when it does not fit.
    uint32_t text_result(const void *text, uint32_t n)
    {
        const uint32_t cell = text_cell(n);
        if (cell)
            std::memcpy(wr(cell + 4, n), text, n);
        return cell;
    }
    uint32_t null_cell()
    {
        const uint32_t cell = reserve(PMC_TP, 8);
        if (!cell) {
            raise(6500);
            return 0;
        }
        std::memset(wr(cell, 8), 0, 8);
        set_null(cell);
        return cell;
    }

    void compare(int c, uint32_t from, int32_t on_null, bool null)
    {
        if (null) {
            cond = PMC_NULL;
            jump(from, on_null);
        } else {
            cond = c < 0 ? PMC_LESS : c == 0 ? PMC_EQUAL : PMC_GREATER;
        }
    }

    [[gnu::always_inline]] bool branch_taken(int opcode) const { return taken(opcode, cond); }
    [[gnu::always_inline]] static bool taken(int opcode, uint8_t cond)
    {
        switch (opcode) {
        case PMC_BRNCH: return true;
        case PMC_BRNUL: return cond == PMC_NULL;
        case PMC_BRZER: return cond == PMC_EQUAL;
        case PMC_BRNEG: return cond == PMC_LESS;
        case PMC_BRNE: return cond == PMC_LESS || cond == PMC_GREATER;
        case PMC_BRLE: return cond == PMC_LESS || cond == PMC_EQUAL;
        case PMC_BRGT: return cond == PMC_GREATER;
        default: return cond == PMC_GREATER || cond == PMC_EQUAL;
        }
    }

    void set_number_bytes(uint32_t a, const uint8_t *bytes, size_t n)
    {
        uint8_t *cell = wr(a, 4 + static_cast<uint32_t>(n));
        const uint16_t l = static_cast<uint16_t>(n);
        std::memset(cell, 0, 2);
        std::memcpy(cell + 2, &l, 2);
        std::memmove(cell + 4, bytes, n);
    }
    void set_number(uint32_t a, int32_t v)
    {
        uint8_t bytes[CORE_NUMBER_SIZE];
        size_t n = 0;
        core_number_from_int32(v, bytes, &n);
        set_number_bytes(a, bytes, n);
    }
    // A number operand's bytes, copied out so that a result may overwrite its operand: 0 when
    // it is null, 1 when present, -1 when its length is no number's (6502 raised). A length
    // word of 0 means the first number byte holds the length.
    int number(uint32_t a, uint8_t *bytes, uint32_t &n)
    {
        if (ind(a))
            return 0;
        n = len(a);
        uint32_t at = a + 4;
        if (n == 0) {
            n = *rd(at, 1);
            ++at;
        }
        if (n == 0 || n >= CORE_NUMBER_SIZE) {
            raise(6502);
            return -1;
        }
        std::memcpy(bytes, rd(at, n), n);
        return 1;
    }
    void number_op(uint32_t at, int opcode);
    // A date slot holds the indicator and the core library's internal date; its external form
    // (an X slot, and what the calendar arithmetic takes) is the database's seven bytes. 0 when
    // null, 1 present, -1 when the bytes are no date (6502 raised).
    int date(uint32_t a, uint8_t external[7])
    {
        if (ind(a))
            return 0;
        const uint8_t *d = rd(a + 2, 8);
        int16_t year;
        std::memcpy(&year, d, 2);
        numdate::evd_make(external, year, d[2], d[3], d[4], d[5], d[6]);
        if (!numdate::evd_is_valid(external)) {
            raise(6502);
            return -1;
        }
        return 1;
    }
    void set_date(uint32_t a, const uint8_t external[7])
    {
        uint8_t internal[8];
        core_date_to_internal(external, internal);
        set_ind(a, 0);
        std::memcpy(wr(a + 2, 8), internal, 8);
    }
    // A format operand compiled: false when it is null or empty (the result is then null), or
    // when it does not compile (raised).
    bool date_format(uint32_t f, uint8_t compiled[CORE_DATE_MASK_SIZE], bool &raised)
    {
        raised = false;
        if (ind(f) || len(f) == 0)
            return false;
        const uint16_t n = len(f) & 0xff;
        const int error = core_date_mask_compile(reinterpret_cast<const char *>(rd(f + 4, n)), n, compiled);
        if (error) {
            raise(error > 1000 ? static_cast<uint32_t>(error) : 1821u);
            raised = true;
            return false;
        }
        return true;
    }
    void date_op(uint32_t at, int opcode);
    void label_op(int opcode);
    void error_message(uint32_t n, uint32_t c);
    // Cursors.
    // A kernel's cursor is valid while its object's entry is there, not cached, on this number.
    bool cursor_valid(uint32_t record)
    {
        if (!record || !ld(record + PMC_CURSOR_INSTANTIATION) || !ictx->cursors)
            return false;
        const uint32_t n = ld(record + PMC_CURSOR_NUMBER);
        if (n < 1 || n > PMC_CURSORS || !ictx->cursors->entries[n - 1].open)
            return false;
        const auto &e = ictx->cursors->entries[n - 1];
        if (!e.object)
            return true;
        const kgi_cursor_table *t = e.object->cursors;
        const kgi_cursor *c = t && e.kernel_number >= 1 && e.kernel_number < t->next ? t->entries[e.kernel_number - 1]
                                                                                     : nullptr;
        return c && !(c->flags & KGI_CURSOR_LRU) && c->value == n &&
               ld(record + PMC_CURSOR_KERNEL_NUMBER) == e.kernel_number;
    }
    kgi_object *cursor_object(uint32_t record, bool package);
    uint16_t half_at(uint32_t a) { uint16_t v; std::memcpy(&v, rd(a, 2), 2); return v; }
    // CFND and CRWC, whose cursor is a record the caller has read and tells open or not: the
    // found flags as the condition (a jump when the cursor found nothing yet), or the row count.
    template <class Open>
    void found_or_rows(uint32_t at, int opcode, uint32_t record, Open open)
    {
        uint32_t target = 0;
        int32_t p = 0;
        if (opcode == PMC_CFND)
            p = disp();
        else
            target = addr();
        if (!open(record)) {
            raise(1001);
            return;
        }
        if (opcode == PMC_CRWC) {
            set_int(target, static_cast<int32_t>(ld(record + PMC_CURSOR_ROWS)));
            return;
        }
        const uint16_t flags = half_at(record + PMC_CURSOR_FLAGS);
        if (flags & 4) {
            cond = PMC_EQUAL;
        } else if (flags & 2) {
            cond = PMC_GREATER;
        } else {
            cond = PMC_NULL;
            jump(at, p);
        }
    }
    void set_half(uint32_t a, uint16_t v) { std::memcpy(wr(a, 2), &v, 2); }
    void open_cursor(uint32_t record, uint32_t q, bool single);
    // Ref cursors: a cursor record with flag 0x40, usable while the host has a cursor open for
    // it and its cursor instantiation is built.
    bool is_ref(uint32_t record) { return record && (half_at(record + PMC_CURSOR_FLAGS) & 0x40); }
    bool ref_usable(uint32_t record) { return ld(record + PMC_CURSOR_NUMBER) && ld(record + PMC_CURSOR_INSTANTIATION); }
    bool usable(uint32_t record) { return is_ref(record) ? ref_usable(record) : cursor_valid(record); }
    // An address operand's register and displacement, read ahead of decoding it.
    void peek_operand(uint8_t &r, uint32_t &d) { r = mem[pos]; std::memcpy(&d, mem + pos + 1, 4); }
    bool open_ref_cursor(uint32_t record, uint32_t q, uint32_t a4);
    int type_match(uint32_t variable, uint32_t q);
    void ref_cursor_op(uint32_t at, int opcode);
    void cursor_variable_op(uint32_t at, int opcode);
    void close_kernel_cursor(uint32_t n);
    int32_t host_cursor_call(uint32_t record);
    int32_t ref_host_call(uint32_t record, psi_host_callback execute);
    void keep_host_message(uint32_t error);
    void cursor_op(uint32_t at, int opcode);
    // The host's status block after a cursor call: the rows it counted, the row's ROWID.
    uint32_t host_rows() const
    {
        uint32_t rows = 0;
        if (const auto *status = static_cast<const uint8_t *>(ictx->host_call_data))
            std::memcpy(&rows, status, 4);
        return rows;
    }
    void copy_host_rowid(uint32_t record)
    {
        if (const auto *status = static_cast<const uint8_t *>(ictx->host_call_data))
            std::memcpy(wr(record + PMC_CURSOR_ROWID, 16), status + 20, 16);
    }
    bool fetch_starts(uint32_t at, int32_t p, uint32_t record, uint16_t flags);
    void fetched_status(uint32_t at, int32_t p, uint32_t record, uint16_t flags, int32_t result);
    void executed_status(uint32_t record, uint16_t x, uint16_t flags, uint32_t rows, int32_t result, uint32_t kernel,
                         bool single);
    void host_value(int opcode);
    // The host's answer for a pending fetched value: false when it is null or empty.
    bool fetched(uint32_t &n)
    {
        if (!ictx->host_value_pending)
            fault();
        ictx->host_value_pending = 0;
        const auto &v = ictx->host_value;
        n = v.returned_length ? *v.returned_length : v.length;
        return !(v.indicator && *v.indicator) && n != 0 && v.data;
    }
    void release_frame(uint32_t record);
    // The frame record whose locals hold `a`, 0 when no frame does (a package variable).
    uint32_t owning_frame(uint32_t a)
    {
        for (uint32_t record = reg[PMC_ST]; record;) {
            const uint32_t fp = record == reg[PMC_ST] ? reg[PMC_FP] : ld(record + 3 * 4);
            if (a >= fp && a < record)
                return record;
            record = ld(record + 4);
        }
        return 0;
    }
    void index_table_op(int opcode);
    // The routine vectors of the units this run called built-ins of: a registration is never
    // taken back, so a vector found stays the unit's for the run.
    struct known_vector {
        pl_library_unit *unit;
        void *const *vector;
    };
    known_vector vectors[4] = {};
    pmc_builtin builtin(uint16_t unit, uint16_t routine)
    {
        psi_process_record *p = ectx->process;
        if (!p || routine == 0)
            return nullptr;
        pl_library_unit *u = dependency(unit);
        void *const *vector = nullptr;
        for (const known_vector &k : vectors)
            if (k.unit == u && u)
                vector = k.vector;
        if (!vector) {
            psi_interface_lookup found;
            if (psiicdlookup(ectx, u, &found) < 0)
                return nullptr;
            const psi_interface_routine *table = found.source ? p->interfaces1 : p->interfaces2;
            const uint32_t count = found.source ? p->interface_count1 : p->interface_count2;
            if (static_cast<uint32_t>(found.index) >= count || !table[found.index].routine)
                return nullptr;
            // The entry's routine is the unit's routine vector, counted from 1; a null ends it.
            vector = static_cast<void *const *>(table[found.index].routine);
            std::memmove(vectors + 1, vectors, sizeof vectors - sizeof vectors[0]);
            vectors[0] = {u, vector};
        }
        for (uint16_t i = 0; i + 1 < routine; ++i)
            if (!vector[i])
                return nullptr;
        return reinterpret_cast<pmc_builtin>(vector[routine - 1]);
    }
    void integer_op(int opcode);
    void character_to_integer(uint32_t c, uint32_t i);
    void enter(int32_t locals, int16_t level);
    void move_text(int opcode, uint32_t c1, uint32_t maximum, bool pad, uint32_t c2);
    void concatenate(uint32_t c1, uint32_t c2, uint32_t c3);
    void remote_call(uint32_t at, uint32_t descriptor);
    void ret();
    void illegal();
    void step(uint32_t at, int opcode);
    bool host_option(char letter) const
    {
        psi_host_callback options = slot(0);
        const char *letters = options ? reinterpret_cast<const char *>(options(ectx, ectx->host_handle)) : nullptr;
        return letters && std::strchr(letters, letter);
    }
    psi_host_callback slot(int n) const
    {
        psi_process_record *p = ectx->process;
        return p && p->callbacks ? p->callbacks[n] : nullptr;
    }
};

// Integer arithmetic on 32-bit values; false when the result overflows (1426) or divides by
// zero (1476, reported through *error).
bool integer_result(int opcode, int32_t a, int32_t b, int32_t &r, uint32_t &error)
{
    const int64_t ab = b < 0 ? -static_cast<int64_t>(b) : b;
    switch (opcode) {
    case PMC_ADDI:
    case PMC_SUBI: {
        const int64_t v = opcode == PMC_ADDI ? static_cast<int64_t>(a) + b : static_cast<int64_t>(a) - b;
        if (v > INT32_MAX || v <= INT32_MIN) {
            error = 1426;
            return false;
        }
        r = static_cast<int32_t>(v);
        return true;
    }
    case PMC_MULI: {
        const int64_t v = static_cast<int64_t>(a) * b;
        if (v > INT32_MAX || v < -INT32_MAX) {
            error = 1426;
            return false;
        }
        r = static_cast<int32_t>(v);
        return true;
    }
    case PMC_REMI:
    case PMC_MODI: {
        if (b == 0) {
            error = 1476;
            return false;
        }
        int64_t x = a;
        if (opcode == PMC_REMI) {
            // Remainder takes the dividend's sign.
            r = static_cast<int32_t>(x % ab);
            return true;
        }
        // Modulus takes the divisor's sign.
        int64_t m = x % b;
        if (m != 0 && ((m < 0) != (b < 0)))
            m += b;
        r = static_cast<int32_t>(m);
        return true;
    }
    case PMC_EXPI: {
        if (b < 0) {
            error = 6502;
            return false;
        }
        uint32_t base = static_cast<uint32_t>(a), result = 1;
        for (uint32_t e = static_cast<uint32_t>(b); e; e >>= 1) {
            if (e & 1)
                result *= base;
            base *= base;
        }
        r = static_cast<int32_t>(result);
        return true;
    }
    default:
        r = a ^ b;
        return true;
    }
}

// Rounds a number to d significant decimal digits, half away from zero: the store of a binary
// precision. A value of at most d digits is left as it is.
void round_significant(const uint8_t *bytes, uint32_t n, int d, uint8_t *out, size_t &out_length)
{
    uint8_t v[numdate::EVN_VALUE_SIZE];
    v[0] = static_cast<uint8_t>(n);
    std::memcpy(v + 1, bytes, n);
    char digits[48];
    int e = 0;
    bool negative = false;
    const int k = numdate::evn_to_decimal(v, digits, &e, &negative);
    if (d < 1 || k <= d) {
        std::memcpy(out, bytes, n);
        out_length = n;
        return;
    }
    // The kept digits, carried up when the first one dropped is 5 or more.
    std::string kept(digits, static_cast<size_t>(d));
    if (digits[d] >= '5') {
        int i = d - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9')
            kept[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            ++e;
        } else {
            ++kept[static_cast<size_t>(i)];
        }
    }
    const std::string text = std::string(negative ? "-" : "") + "0." + kept + "E" + std::to_string(e);
    size_t consumed = 0;
    core_text_to_number(text.data(), text.size(), out, &out_length, &consumed);
}

void machine::number_op(uint32_t at, int opcode)
{
    uint8_t a[CORE_NUMBER_SIZE], b[CORE_NUMBER_SIZE], r[CORE_NUMBER_SIZE];
    uint32_t na = 0, nb = 0;
    size_t nr = 0;
    switch (opcode) {
    case PMC_MOVN: {
        const uint32_t n1 = addr();
        int32_t p = ival(addr());
        const int32_t s = ival(addr());
        const uint32_t n2 = addr();
        const int present = number(n1, a, na);
        if (present <= 0) {
            if (present == 0)
                set_null(n2);
            return;
        }
        if (s != -127 && p != 0) {
            uint8_t v[numdate::EVN_VALUE_SIZE];
            v[0] = static_cast<uint8_t>(na);
            std::memcpy(v + 1, a, na);
            numdate::evn_storage stored;
            if (p < 1 || p > 127 || s < -84 || s > 127 ||
                numdate::evnsto(v, numdate::evn_constraint(p, s), &stored, false, true) != numdate::EVN_OK) {
                raise(6502);
                return;
            }
            set_number_bytes(n2, stored.value + 1, stored.value[0]);
            return;
        }
        if (p == 0)
            p = s;
        round_significant(a, na, static_cast<int>(p * 0.30103 + 1.0), r, nr);
        set_number_bytes(n2, r, nr);
        return;
    }
    case PMC_CMP3N: {
        const uint32_t n1 = addr();
        const uint32_t n2 = addr();
        const int32_t d = disp();
        const int p1 = number(n1, a, na);
        if (p1 < 0)
            return;
        const int p2 = number(n2, b, nb);
        if (p2 < 0)
            return;
        const bool null = p1 == 0 || p2 == 0;
        compare(null ? 0 : core_number_compare(a, na, b, nb), at, d, null);
        return;
    }
    case PMC_CVTCN: {
        const uint32_t c = addr();
        const uint32_t n = addr();
        if (ind(c) || len(c) == 0) {
            set_null(n);
            return;
        }
        const uint16_t length = len(c);
        const char *text = reinterpret_cast<const char *>(rd(c + 4, length));
        size_t consumed = 0;
        if (core_text_to_number(text, length, r, &nr, &consumed) != CORE_OK) {
            raise(6502);
            return;
        }
        while (consumed < length && text[consumed] == ' ')
            ++consumed;
        if (consumed < length) {
            raise(6502);
            return;
        }
        set_number_bytes(n, r, nr);
        return;
    }
    case PMC_CVTNI: {
        const uint32_t n = addr();
        const uint32_t i = addr();
        const int present = number(n, a, na);
        if (present <= 0) {
            if (present == 0)
                set_null(i);
            return;
        }
        // A fraction is rounded to whole units first; what is left must fit 32 bits.
        int32_t v = 0;
        if (core_number_round(a, na, r, &nr) != CORE_OK || core_number_to_int(r, nr, &v, 4, 1) != 0) {
            raise(1426);
            return;
        }
        set_int(i, v);
        return;
    }
    case PMC_CVTIN: {
        const uint32_t i = addr();
        const uint32_t n = addr();
        if (ind(i))
            set_null(n);
        else
            set_number(n, ival(i));
        return;
    }
    case PMC_CVTNFC: {
        const uint32_t n = addr();
        const uint32_t f = addr();
        const uint32_t c = addr();
        const int present = number(n, a, na);
        if (present < 0)
            return;
        uint32_t cell;
        if (present == 0) {
            cell = null_cell();
        } else if (ind(f) || len(f) == 0) {
            char field[100];
            const int k = core_number_to_text(a, na, field);
            cell = text_result(field + 100 - k, static_cast<uint32_t>(k));
        } else {
            core_number_mask mask;
            char out[255];
            const uint16_t fl = len(f);
            int k = 0;
            if (core_number_mask_compile(reinterpret_cast<const char *>(rd(f + 4, fl)), fl, &mask) != 0 ||
                (k = core_number_mask_to_text(&mask, a, na, out, sizeof out)) <= 0) {
                raise(6502);
                return;
            }
            cell = text_result(out, static_cast<uint32_t>(k));
        }
        if (cell)
            st(c, cell);
        return;
    }
    case PMC_NEGN: {
        const uint32_t n1 = addr();
        const uint32_t n2 = addr();
        const int present = number(n1, a, na);
        if (present <= 0) {
            if (present == 0)
                set_null(n2);
            return;
        }
        uint8_t v[numdate::EVN_VALUE_SIZE];
        v[0] = static_cast<uint8_t>(na);
        std::memcpy(v + 1, a, na);
        numdate::evnneg(v);
        set_number_bytes(n2, v + 1, v[0]);
        return;
    }
    default: {   // ADDN, SUBN, MULN, DIVN
        const uint32_t n1 = addr();
        const uint32_t n2 = addr();
        const uint32_t n3 = addr();
        const int p1 = number(n1, a, na);
        if (p1 < 0)
            return;
        const int p2 = number(n2, b, nb);
        if (p2 < 0)
            return;
        if (p1 == 0 || p2 == 0) {
            set_null(n3);
            return;
        }
        int status;
        switch (opcode) {
        case PMC_ADDN: status = core_number_add(a, na, b, nb, r, &nr); break;
        case PMC_SUBN: status = core_number_subtract(a, na, b, nb, r, &nr); break;
        case PMC_MULN: status = core_number_multiply(a, na, b, nb, r, &nr); break;
        default:
            if (nb == 1 && b[0] == 0x80) {
                raise(1476);
                return;
            }
            status = core_number_divide(a, na, b, nb, r, &nr);
            break;
        }
        if (status != CORE_OK) {
            raise(static_cast<uint32_t>(status));
            return;
        }
        set_number_bytes(n3, r, nr);
        return;
    }
    }
}

void machine::label_op(int opcode)
{
    const uint32_t source = addr();
    const uint32_t f = opcode == PMC_CVTCFL || opcode == PMC_CVTLFC ? addr() : 0;
    const uint32_t target = addr();
    const bool to_text = opcode == PMC_CVTLC || opcode == PMC_CVTLFC;
    uint32_t cell;
    if (ind(source) || len(source) == 0 || (f && (ind(f) || len(f) == 0))) {
        cell = null_cell();
    } else {
        auto *labels = static_cast<lmz_context *>(ictx->label_context);
        // Opened at the first conversion of the session, and again after a context that
        // closed it.
        if (!labels || !labels->initialised) {
            if (!szlgul(labels)) {
                raise(12470);
                return;
            }
            if (!lmzini(labels, pmc_label_allocate, pmc_label_release, ictx)) {
                raise(labels->error);
                return;
            }
        }
        // The context that opened the label context may be gone: this one lends its memory.
        uint8_t format[LMZ_FORMAT_SIZE];
        if (!lmzstme(labels, pmc_label_allocate, pmc_label_release, ictx) ||
            (f && !lmzpsf(labels, reinterpret_cast<const char *>(rd(f + 4, len(f))), len(f), format))) {
            raise(labels->error);
            return;
        }
        const uint16_t n = len(source);
        if (to_text) {
            // A label is its 20 stored bytes; any other length is no label.
            if (n != LMZ_LABEL_SIZE) {
                raise(6502);
                return;
            }
            char text[255];
            uint32_t length = 0;
            if (!lmzfmt(labels, rd(source + 4, n), f ? format : nullptr, text, sizeof text, &length)) {
                raise(labels->error);
                return;
            }
            cell = text_result(text, length);
        } else {
            uint8_t label[LMZ_LABEL_SIZE];
            if (!lmzprs(labels, reinterpret_cast<const char *>(rd(source + 4, n)), n, f ? format : nullptr, label)) {
                raise(labels->error);
                return;
            }
            cell = text_result(label, sizeof label);
        }
    }
    if (cell)
        st(target, cell);
}

void machine::date_op(uint32_t at, int opcode)
{
    using namespace numdate;
    uint8_t d1[EVD_DATE_SIZE], d2[EVD_DATE_SIZE], out[EVD_DATE_SIZE];
    uint8_t compiled[CORE_DATE_MASK_SIZE];
    bool raised = false;
    switch (opcode) {
    case PMC_CMP3D: {
        const uint32_t a = addr();
        const uint32_t b = addr();
        const int32_t d = disp();
        const int p1 = date(a, d1);
        if (p1 < 0)
            return;
        const int p2 = date(b, d2);
        if (p2 < 0)
            return;
        const bool null = p1 == 0 || p2 == 0;
        compare(null ? 0 : evdcmp(d1, d2), at, d, null);
        return;
    }
    case PMC_CVTCD:
    case PMC_CVTCFD: {
        const uint32_t c = addr();
        const uint32_t f = opcode == PMC_CVTCFD ? addr() : 0;
        const uint32_t d = addr();
        const bool formatted = f && date_format(f, compiled, raised);
        if (raised)
            return;
        if (ind(c) || len(c) == 0 || (f && !formatted)) {
            set_null(d);
            return;
        }
        const uint16_t n = len(c);
        const int error = core_text_to_date(reinterpret_cast<const char *>(rd(c + 4, n)), n,
                                            formatted ? compiled : nullptr, out);
        if (error) {
            raise(static_cast<uint32_t>(error));
            return;
        }
        set_date(d, out);
        return;
    }
    case PMC_CVTDC:
    case PMC_CVTDFC: {
        const uint32_t d = addr();
        const uint32_t f = opcode == PMC_CVTDFC ? addr() : 0;
        const uint32_t c = addr();
        const bool formatted = f && date_format(f, compiled, raised);
        if (raised)
            return;
        const int present = date(d, d1);
        if (present < 0)
            return;
        uint32_t cell;
        if (present == 0 || (f && !formatted)) {
            cell = null_cell();
        } else {
            uint8_t internal[8];
            char text[255];
            core_date_to_internal(d1, internal);
            const int n = core_internal_date_to_text(internal, formatted ? compiled : nullptr, text, sizeof text);
            if (n <= 0) {
                raise(6502);
                return;
            }
            cell = text_result(text, static_cast<uint32_t>(n));
        }
        if (cell)
            st(c, cell);
        return;
    }
    case PMC_CVTIE: {
        const uint32_t d = addr();
        const uint32_t x = addr();
        const int present = date(d, d1);
        if (present < 0)
            return;
        if (present == 0) {
            set_null(x);
            return;
        }
        set_ind(x, 0);
        std::memcpy(wr(x + 2, EVD_DATE_SIZE), d1, EVD_DATE_SIZE);
        return;
    }
    case PMC_CVTEI: {
        const uint32_t x = addr();
        const uint32_t d = addr();
        if (ind(x)) {
            set_null(d);
            return;
        }
        std::memcpy(d1, rd(x + 2, EVD_DATE_SIZE), EVD_DATE_SIZE);
        if (!evd_is_valid(d1)) {
            raise(6502);
            return;
        }
        set_date(d, d1);
        return;
    }
    case PMC_RNDD: case PMC_TRND: case PMC_LSTD:
    case PMC_RNDDC: case PMC_TRNDC: case PMC_NXTD: {
        const uint32_t a = addr();
        const bool with_text = opcode == PMC_RNDDC || opcode == PMC_TRNDC || opcode == PMC_NXTD;
        const uint32_t c = with_text ? addr() : 0;
        const uint32_t r = addr();
        const int present = date(a, d1);
        if (present < 0)
            return;
        // A null date, or a null weekday for the next day, gives null.
        if (present == 0 || (opcode == PMC_NXTD && (ind(c) || len(c) == 0))) {
            set_null(r);
            return;
        }
        // A rounding unit that is null is the day.
        const bool unit_given = c && !ind(c) && len(c) != 0;
        const char *unit = unit_given ? reinterpret_cast<const char *>(rd(c + 4, len(c))) : "DD";
        const size_t unit_length = unit_given ? len(c) : 2;
        int error = 0;
        switch (opcode) {
        case PMC_LSTD: evdlsd(out, d1); break;
        case PMC_NXTD: error = evdnxd(out, d1, unit, unit_length, evd_english()); break;
        case PMC_RNDD: case PMC_RNDDC: error = evdrnf(out, d1, unit, unit_length, evd_english()); break;
        default: error = evdtrf(out, d1, unit, unit_length, evd_english()); break;
        }
        if (error) {
            raise(static_cast<uint32_t>(error));
            return;
        }
        set_date(r, out);
        return;
    }
    case PMC_ADDDN: case PMC_SUBDN: case PMC_ADDMDN: {
        const uint32_t a = addr();
        const uint32_t n = addr();
        const uint32_t r = addr();
        uint8_t bytes[CORE_NUMBER_SIZE];
        uint32_t nb = 0;
        const int present = date(a, d1);
        if (present < 0)
            return;
        const int counted = number(n, bytes, nb);
        if (counted < 0)
            return;
        if (present == 0 || counted == 0) {
            set_null(r);
            return;
        }
        uint8_t v[EVN_VALUE_SIZE];
        v[0] = static_cast<uint8_t>(nb);
        std::memcpy(v + 1, bytes, nb);
        int error;
        if (opcode == PMC_ADDMDN) {
            // Whole months, the fraction dropped; a count no calendar holds is out of range.
            uint8_t limit[EVN_VALUE_SIZE], magnitude[EVN_VALUE_SIZE];
            evn_from_int64(1000000, limit);
            std::memcpy(magnitude, v, nb + 1u);
            if (evn_is_negative(magnitude))
                evnneg(magnitude);
            error = evn_is_infinity(v) || evncmp(magnitude, limit) > 0
                        ? static_cast<int>(EVD_JULIAN_OUT_OF_RANGE)
                        : evdadm(out, d1, evn_to_integer_truncated(v));
        } else {
            evd_interval interval;
            error = evdspt(v, &interval);
            if (!error)
                error = evdadd(out, d1, opcode == PMC_SUBDN ? evdngi(interval) : interval);
        }
        if (error) {
            raise(static_cast<uint32_t>(error));
            return;
        }
        set_date(r, out);
        return;
    }
    default: {   // SUBDD, MBTD
        const uint32_t a = addr();
        const uint32_t b = addr();
        const uint32_t n = addr();
        const int p1 = date(a, d1);
        if (p1 < 0)
            return;
        const int p2 = date(b, d2);
        if (p2 < 0)
            return;
        if (p1 == 0 || p2 == 0) {
            set_null(n);
            return;
        }
        uint8_t v[EVN_VALUE_SIZE];
        if (opcode == PMC_SUBDD)
            evddif(v, d1, d2);
        else
            evdmbw(v, d1, d2);
        set_number_bytes(n, v + 1, v[0]);
        return;
    }
    }
}

void machine::character_to_integer(uint32_t c, uint32_t i)
{
    if (ind(c) != 0 || len(c) == 0) {
        set_null(i);
        return;
    }
    const uint16_t n = len(c);
    const uint8_t *t = rd(c + 4, n);
    uint32_t k = 0;
    while (k < n && t[k] == ' ')
        ++k;
    bool negative = false;
    if (k < n && t[k] == '-') {
        negative = true;
        ++k;
    }
    uint64_t value = 0;
    bool digit = false;
    for (; k < n && t[k] >= '0' && t[k] <= '9'; ++k) {
        digit = true;
        if (value < (1ull << 40))
            value = value * 10 + (t[k] - '0');
    }
    while (k < n && t[k] == ' ')
        ++k;
    if (k < n || !digit) {
        raise(6502);
        return;
    }
    if (value >= 2147483648ull) {
        raise(1426);
        return;
    }
    set_int(i, negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value));
}

void machine::enter(int32_t locals, int16_t level)
{
    if (locals < 4)
        fault();
    const uint32_t block = reserve(PMC_SP, static_cast<uint32_t>(locals) + FRAME_WORDS * 4);
    if (!block) {
        raise(6500);
        return;
    }
    const uint32_t record = block + ((static_cast<uint32_t>(locals) + 3) & ~3u);
    // The record is checked once and its words written through that check.
    uint8_t *r = wr(record, FRAME_WORDS * 4);
    std::memset(r, 0, FRAME_WORDS * 4);
    auto put = [r](uint32_t word, uint32_t v) { std::memcpy(r + 4 * word, &v, 4); };
    const uint32_t previous = reg[PMC_ST];
    put(1, previous);
    if (previous)
        std::memcpy(r + 13 * 4, rd(previous + 13 * 4, 8), 8);
    const uint32_t display = reg[PMC_DPF] + static_cast<uint32_t>(static_cast<int32_t>(level) * 4);
    put(0, ld(display));
    put(2, static_cast<uint32_t>(static_cast<int32_t>(level)));
    st(block, reg[PMC_AP]);
    st(display, block);
    reg[PMC_FP] = block;
    reg[PMC_ST] = record;
    if (!previous)
        ++ictx->active_calls;
    put(18, ictx->version);
    ictx->state &= static_cast<uint16_t>(~CALL_PENDING);
    // Stepping into a call: the callee's first line is the next stop.
    if (debugger && previous && (ictx->flags & PBB_STEP_INTO))
        pbb_frame_step(ictx, 0, record);
}

void machine::ret()
{
    const uint32_t record = reg[PMC_ST];
    if (!record)
        fault();
    // Both frame records are checked once and their words read through that check.
    auto word = [](const uint8_t *r, int w) {
        uint32_t v;
        std::memcpy(&v, r + 4 * w, 4);
        return v;
    };
    const uint8_t *r = rd(record, FRAME_WORDS * 4);
    const int32_t level = static_cast<int32_t>(word(r, 2));
    const uint32_t previous = word(r, 1);
    const bool stepping = debugger && (word(r, PMC_FRAME_STEP_FLAGS / 4) & 1);
    st(reg[PMC_DPF] + static_cast<uint32_t>(level * 4), word(r, 0));
    if (!previous) {
        way = END_OF_RUN;
        return;
    }
    // Most frames hold no index table, ref cursor or kernel cursor: nothing to release then.
    if (ictx->index_tables || word(r, 17) || (ictx->cursors && word(r, 12)))
        release_frame(record);
    cut_back(PMC_SP, reg[PMC_FP]);
    const uint8_t *saved = rd(previous, FRAME_WORDS * 4);
    std::memcpy(reg, saved + 3 * 4, 8 * 4);
    follow_dl1();
    page = word(saved, 11);
    ictx->version = word(saved, 18);
    pos = reg[PMC_PC];
    // The return address lies in writable memory: it must still be an instruction of the page.
    if (page >= ictx->memory.page_count)
        fault();
    // The page entry's address (word 0), code offset (word 2) and length (word 3), read at once.
    const uint8_t *e = rd(ictx->memory.page_table + 24 * page, 16);
    uint32_t base, start, length;
    std::memcpy(&base, e, 4);
    std::memcpy(&start, e + 8, 4);
    std::memcpy(&length, e + 12, 4);
    if (pos < base || pos - base >= length || !mem[ictx->memory.starts + (pos - base + start)])
        fault();
    if (stepping) {
        // Stepping out of a frame stops at the caller's next line.
        st(previous + PMC_FRAME_STEP_FLAGS, ld(previous + PMC_FRAME_STEP_FLAGS) | 1);
        reg[PMC_PC] = pos;
        pbb_set_step_window(ictx, reg, page);
    }
}

// RCAL: the call goes to the host's remote-execution routine through the marshalling; the
// arguments are the cells whose addresses the frame's call vector holds. A run that serves a
// debugger-driven call reports event 18 first and makes the call when RCAL runs again. With
// remote debugging (a debugger, the host's slot 26 and bit 1 of the session's debugger flags)
// the call keeps the context's debugger remote-call record; in its driven modes the
// instruction runs again after each of the debugger's answers until the wait ends.
void machine::remote_call(uint32_t at, uint32_t descriptor)
{
    psi_host_callback remote_debug = slot(PRI_REMOTE_DEBUG_SLOT);
    const bool remote_debugging = debugger && remote_debug && ectx->session && (ectx->session->debug_flags & 2);
    if ((ictx->flags & PBB_REMOTE_SERVING) && !ictx->in_remote_call) {
        ictx->in_remote_call = 1;
        if (debugger && !ictx->pending_error) {
            asked_event = PBB_EVENT_REMOTE;
            pos = at;
            return;
        }
    }
    per_remote_state own;
    per_remote_state *record = &own;
    per_init_remote_state(&own);
    if (remote_debugging) {
        if (!ictx->debug_remote_record) {
            auto *r = static_cast<per_remote_state *>(
                kghalf(ectx->kctx, ectx->session_heap, sizeof(per_remote_state), 1, nullptr, "PEDRPC"));
            per_init_remote_state(r);
            r->remote_debug_mode = PRI_MODE_NORMAL;
            ictx->debug_remote_record = r;
        }
        record = static_cast<per_remote_state *>(ictx->debug_remote_record);
    }
    const bool driven = record->remote_debug_mode >= PRI_MODE_DRIVEN;
    // The descriptor: its 20-byte head and names, then its signature words.
    const uint8_t *head = rd(descriptor, 24);
    uint32_t names = 0;
    for (int i = 0; i < 4; ++i)
        names += static_cast<uint32_t>(head[8 + 2 * i] | head[9 + 2 * i] << 8);
    const uint32_t signature = descriptor + ((names + 3) & ~3u) + 24;
    const uint32_t words = ld(signature + 4);
    if (words > 0x10000)
        fault();
    const uint8_t *whole = rd(descriptor, signature - descriptor + 4 * words);
    if (!driven || !ictx->debug_waiting) {
        ictx->in_remote_call = 1;
        reg[PMC_PC] = pos;
        std::memcpy(ictx->registers, reg, sizeof ictx->registers);
        ictx->registers[PMC_AP] = reg[PMC_FP];
        ictx->page = page;
        if (!driven || !record->ictx)
            ictx->debug_call_depth = ictx->debug_call_depth ? 2 : 1;
    }
    uint32_t pairs[20] = {};
    record->ref_cursors = pairs;
    record->ref_capacity = 10;
    record->ref_count = 0;
    record->ref_allocated = 0;
    int32_t error = 0;
    if (!driven) {
        ictx->debug_waiting = 1;
        error = prirpc(ictx, whole, record);
        if (error == PRI_INTERRUPTED && record->remote_debug_mode == PRI_MODE_NORMAL)
            error = 0;
    } else {
        if (!record->ictx) {
            // The first pass: the debugger waits from here.
            record->ictx = ictx;
            ictx->debug_waiting = 1;
        }
        if (ictx->debug_waiting) {
            pri_remote_wait block{};
            block.request = PRI_REMOTE_DEBUG_REQUEST;
            block.ictx = ictx;
            block.flags = ictx->flags;
            uint32_t event;
            if (remote_debug(ectx, ectx->host_handle, &block)) {
                event = PBB_EVENT_REMOTE_ANSWER;
                ictx->debug_waiting = 0;
            } else {
                event = block.event;
                ictx->debug_waiting = block.still_waiting;
            }
            if (!ictx->debug_waiting && event == PBB_EVENT_END && (ictx->flags & PBB_REPORT_EXCEPTIONS) && reg[PMC_ST])
                st(reg[PMC_ST] + PMC_FRAME_STEP_FLAGS, ld(reg[PMC_ST] + PMC_FRAME_STEP_FLAGS) | 5);
            // The instruction is examined again after each answer.
            pri_release_ref_vector(record);
            if (event)
                asked_event = event;
            reg[PMC_PC] = pos = at;
            return;
        }
        if (record->remote_debug_mode == PRI_MODE_DRIVEN) {
            record->descriptor = nullptr;
            do
                error = prirpc(ictx, whole, record);
            while (error == PRI_INTERRUPTED);
        }
    }
    pri_release_ref_vector(record);
    if (remote_debugging) {
        record->remote_debug_mode = PRI_MODE_NORMAL;
        record->ictx = nullptr;
        ictx->in_remote_call = 0;
        const uint32_t frame = reg[PMC_ST];
        const uint32_t step = frame ? ld(frame + PMC_FRAME_STEP_FLAGS) : 0;
        if (ictx->flags & PBB_STEP_INTO) {
            if (frame)
                st(frame + PMC_FRAME_STEP_FLAGS, step | 5);
        } else if (step & 4) {
            ictx->flags |= PBB_STEP_INTO;
            st(frame + PMC_FRAME_STEP_FLAGS, step & ~4u);
        } else if ((step & 1) && ictx->step_count-- <= 1) {
            reg[PMC_PC] = pos;
            pbb_set_step_window(ictx, reg, page);
        }
    }
    ictx->debug_waiting = 0;
    reg[PMC_TP] = ictx->registers[PMC_TP];
    ictx->in_remote_call = 0;
    ictx->debug_call_depth = 0;
    // The error is the instruction's own: the handlers that cover the RCAL take it.
    if (error) {
        reg[PMC_PC] = at;
        raise(static_cast<uint32_t>(error));
    }
}

void machine::illegal()
{
    static const char text[] = "interpreter cannot interpret pcode";
    kgerec1(ectx->kctx, nullptr, 6544, 1, static_cast<int>(sizeof text - 1), text);
    ictx->state = PEI_FAILED;
    way = UNWIND;
}

std::string machine::unit_name() const
{
    const pl_library_unit *u = running_unit();
    std::string text;
    if (!u)
        return text;
    if (u->owner && *u->owner)
        text = std::string(u->owner) + ".";
    if (u->name)
        text += u->name;
    if (u->link && *u->link)
        text += std::string("@") + u->link;
    return text;
}

pl_library_unit *machine::dependency(uint16_t k)
{
    // Dependency 0 is the unit itself.
    return k == 0 ? running_unit() : pl_don(ectx, running_unit(), k, 5);
}

void machine::follow_dl1()
{
    if (reg[PMC_DL1] == ictx->memory.dl1)
        return;
    const uint32_t handle = pmc_instantiation_of(ictx, reg[PMC_DL1]);
    if (!handle)
        fault();
    pmc_switch_instantiation(ictx, handle);
    ++view;
}

// A call of entry `entry` of instantiation `handle`, PC already past the calling instruction:
// the registers go into the current frame record and the target's tables into the
// registers; an entry the target does not have leaves everything as it was.
void machine::call_entry(uint32_t handle, uint16_t entry)
{
    if (!reg[PMC_ST])
        fault();
    const uint32_t before = ictx->memory.running;
    pmc_switch_instantiation(ictx, handle);
    const uint32_t offset = pfrxca(ictx, ictx->memory.running_unit, reg, page, entry);
    ictx->state |= CALL_PENDING;
    if (!offset) {
        pmc_switch_instantiation(ictx, before);
        return;
    }
    ++view;
    page = offset / PMC_PAGE_SIZE;
    if (page >= ictx->memory.page_count)
        fault();
    pos = page_entry(page, 0) + (offset - page_entry(page, 2));
}

// INSTS w: DL0 word w gets the package-variable table of dependency w's specification, whose
// initialisation runs at its first binding and returns after the INSTS.
void machine::bind_specification(uint16_t w)
{
    if (w == 0 || w >= PMC_DEPENDENCY_WORDS)
        fault();
    const uint32_t word = reg[PMC_DL0] + 4u * w;
    if (ld(word))
        return;
    pl_library_unit *spec = dependency(w);
    const pmc_memory &m = ictx->memory;
    uint32_t handle = 0;
    for (uint32_t i = 0; spec && i < m.instantiation_count && !handle; ++i)
        if (m.instantiations[i].unit == spec)
            handle = i + 1;
    if (!handle || pmc_instantiate(ictx, spec, 0, handle, pmc_instantiation_of(ictx, reg[PMC_DL1]), w - 1) != 0) {
        raise(6508);
        return;
    }
    pmc_instantiation &n = ictx->memory.instantiations[handle - 1];
    st(word, ld(n.dl0));
    if (n.initialised)
        return;
    n.initialised = 1;
    call_entry(handle, 1);
}

// INSTB w, b: DL1 word w gets the instantiation of dependency w's package body (of the
// specification itself with b = 2, or when the package has no body), whose initialisation
// runs at its first binding and returns after the INSTB.
void machine::bind_package(uint16_t w, uint8_t b)
{
    if (w == 0 || w >= PMC_DEPENDENCY_WORDS)
        fault();
    const uint32_t word = reg[PMC_DL1] + 4u * w;
    if (ld(word) && b == 0)
        return;
    pl_library_unit *spec = dependency(w);
    const pmc_memory &m = ictx->memory;
    uint32_t body = 0, own = 0;
    for (uint32_t i = 0; spec && i < m.instantiation_count; ++i) {
        if (m.instantiations[i].unit->specification == spec && !body)
            body = i + 1;
        if (m.instantiations[i].unit == spec && !own)
            own = i + 1;
    }
    // The kernel instantiates the package and, unless b is 2, its body (quietly none with b 0).
    const int kernel = spec ? pmc_instantiate(ictx, spec, b == 2 ? 0 : b == 0 ? 3 : 1, b == 2 ? own : body,
                                              pmc_instantiation_of(ictx, reg[PMC_DL1]), static_cast<uint16_t>(w - 1))
                            : 1;
    if (!spec || (kernel != 0 && kernel != 9)) {
        raise(6508);
        return;
    }
    const uint32_t handle = b == 2 || !body ? own : body;
    if (!handle) {
        // A package without a body and without state of its own has nothing to bind.
        if (b == 0 && !body)
            return;
        raise(6508);
        return;
    }
    st(word, handle);
    pmc_instantiation &n = ictx->memory.instantiations[handle - 1];
    if (n.initialised || b == 2)
        return;
    n.initialised = 1;
    call_entry(handle, 1);
}

uint32_t machine::source_line(uint32_t at)
{
    uint32_t lines_at = 0;
    const uint32_t n = table(1, lines_at);
    if (n == 0)
        return 0;
    const uint32_t offset = code_offset(at);
    uint32_t e = n - 1;
    while (e > 0 && ld(lines_at + 8 * e) > offset)
        --e;
    return ld(lines_at + 8 * e + 4) & 0xffff;
}

void machine::record_error()
{
    kg_context *k = ectx->kctx;
    const uint32_t n = ictx->pending_error;
    const std::string name = unit_name();
    if (n == 6509) {
        kgerec0(k, nullptr, 6509);
    } else if (n == 6544) {
        static const char text[] = "interpreter cannot interpret pcode";
        kgerec3(k, nullptr, 6544, 1, 0, "", 1, static_cast<int>(sizeof text - 1), text, 1,
                static_cast<int>(name.size()), name.c_str());
    } else if (n == 6512 || n == 6508) {
        kgerbc0(k, nullptr, static_cast<int32_t>(n));
    } else if (n != 0 && n == cached_error && !cached_text.empty()) {
        // The database's error goes with the text the host gave for it, the one SQLERRM gives.
        kgerem(k, nullptr, static_cast<int32_t>(n), cached_text.data(), static_cast<int>(cached_text.size()));
    } else if (n != 0 && n < 32768) {
        kgerec0(k, nullptr, static_cast<int32_t>(n));
    } else if (n >= 32768) {
        kgerec1(k, nullptr, 6515, 0, static_cast<int32_t>(n));
    } else {
        kgerec3(k, nullptr, 6510, 1, static_cast<int>(name.size()), name.c_str(), 0,
                static_cast<int32_t>(ictx->exception_unit), 0, static_cast<int32_t>(ictx->exception_id));
    }
}

int machine::frame_step()
{
    const uint32_t record = reg[PMC_ST];
    const uint32_t offset = code_offset(reg[PMC_PC]);
    uint32_t handlers_at = 0;
    const uint32_t handlers = table(0, handlers_at);
    int64_t handler = -1;
    uint16_t a = 0, c = 0;
    for (uint32_t h = 0; h < handlers && handler < 0; ++h) {
        const uint32_t e = handlers_at + 20 * h;
        if (offset < ld(e + 8) || offset > ld(e + 12))
            continue;
        a = static_cast<uint16_t>(ld(e) & 0xffff);
        const uint16_t b = static_cast<uint16_t>(ld(e) >> 16);
        c = static_cast<uint16_t>(ld(e + 4) & 0xffff);
        bool takes;
        if (a == 0 && c < 3)
            takes = true;
        else if (a == 0)
            takes = ictx->pending_error == 0 && ictx->exception_id == c &&
                    ictx->exception_unit == trel2d(ectx, dependency(b));
        else
            takes = ictx->pending_error == (b ? static_cast<uint32_t>(b) * 65536 + c : c ? c : a);
        if (takes)
            handler = ld(e + 16);
    }
    if (scope(record) >= 0 && (handler < 0 || (a == 0 && c == 2))) {
        const std::string name = "\"" + unit_name() + "\", ";
        kgerbc2(ectx->kctx, nullptr, 6512, 1, static_cast<int>(name.size()), name.c_str(), 0,
                static_cast<int32_t>(source_line(reg[PMC_PC])));
    }
    if (handler >= 0) {
        page = static_cast<uint32_t>(handler) / PMC_PAGE_SIZE;
        pos = page_entry(page, 0) + (static_cast<uint32_t>(handler) - page_entry(page, 2));
        // The trace of the frames passed goes with the exception that a handler took.
        kg_context *k = ectx->kctx;
        while (kgegbc(k) == 6512)
            kgedbc(k);
        take_barrier(k, &ictx->error_barrier);
        ictx->error_recorded = 0;
        ictx->pending_error = 0;
        ictx->exception_unit = 0;
        ictx->exception_id = 0;
        ictx->version = ld(record + 18 * 4);
        return 0;
    }
    const int32_t level = scope(record);
    st(reg[PMC_DPF] + static_cast<uint32_t>(level * 4), ld(record));
    release_frame(record);
    const uint32_t previous = ld(record + 4);
    if (!previous)
        return 3;
    st(previous + 13 * 4, ld(record + 13 * 4));
    st(previous + 14 * 4, ld(record + 14 * 4));
    cut_back(PMC_SP, reg[PMC_FP]);
    for (int r = 0; r < 8; ++r)
        reg[r] = ld(previous + (3 + r) * 4);
    follow_dl1();
    page = ld(previous + 11 * 4);
    if (page >= ictx->memory.page_count)
        fault();
    ictx->version = ld(previous + 18 * 4);
    // Inside the call instruction, whose handlers cover it.
    reg[PMC_PC] -= 1;
    return 9;
}

void machine::dispatch()
{
    ictx->host_value_pending = 0;
    if (ictx->opening_cursor)
        close_kernel_cursor(ictx->opening_cursor);
    if (!reg[PMC_ST]) {
        way = UNHANDLED;
        return;
    }
    if (search() == 3)
        way = UNHANDLED;
}

int machine::search()
{
    if (!reg[PMC_ST])
        return 3;
    if (!ictx->error_recorded && scope(reg[PMC_ST]) >= 0)
        record_error();
    for (;;) {
        const int r = frame_step();
        if (r == 0)
            return 9;
        if (r == 3)
            return 3;
    }
}

void machine::raise_reported(uint32_t n)
{
    kg_context *k = ectx->kctx;
    int text = 0;
    uint32_t unit = 0, id = 0;
    const char *p = nullptr;
    if (kgegec(k, 1) == 6510 && kgegen(k, 1) >= 3 && kgegep(k, 1, 2, &text, &unit, &p) && !text &&
        kgegep(k, 1, 3, &text, &id, &p) && !text) {
        ictx->error_recorded = 1;
        raise_user(static_cast<uint16_t>(unit), static_cast<uint16_t>(id));
        return;
    }
    raise(n);
}

void machine::release_frame(uint32_t record)
{
    if (ictx->index_tables)
        pmc_itab_release(ictx, record);
    if (ld(record + 17 * 4))
        pmc_release_ref_cursors(ictx, record, ictx->pending_error || ld(record + 13 * 4) == 6510);
    if (!ictx->cursors || !ld(record + 12 * 4))
        return;
    for (uint32_t n = 1; n <= PMC_CURSORS; ++n)
        if (ictx->cursors->entries[n - 1].open && ictx->cursors->entries[n - 1].frame == record)
            close_kernel_cursor(n);
    st(record + 12 * 4, 0);
}

void machine::close_kernel_cursor(uint32_t n)
{
    auto &e = ictx->cursors->entries[n - 1];
    if (!e.open)
        return;
    e.open = 0;
    if (ictx->opening_cursor == n)
        ictx->opening_cursor = 0;
    // The kernel's cursor goes to its object's cache; the object's close routine closes the host's.
    if (e.object) {
        pmc_kernel_close(ictx, e.object, e.kernel_number, e.frame);
        return;
    }
    if (psi_host_callback close = slot(29))
        close(ectx, ectx->host_handle, ictx->call_handle, n, ictx->unit, nullptr);
}

// Whose kernel cursor a cursor record opens: a package cursor's is the instantiation object of
// the package whose variable it is, so that it lasts as the package's state does; any other's
// the running unit's. Null without a library cache, or for a package the kernel does not hold.
kgi_object *machine::cursor_object(uint32_t record, bool package)
{
    pmc_memory &m = ictx->memory;
    if (package) {
        if (record & PMC_STATE_ADDRESSES) {
            const uint32_t i = (record & ~PMC_STATE_ADDRESSES) >> PMC_STATE_SHIFT;
            return i < m.instantiation_count ? m.instantiations[i].kernel_object : nullptr;
        }
        for (uint32_t i = 0; i < m.instantiation_count; ++i)
            if (record >= m.instantiations[i].variables &&
                record - m.instantiations[i].variables < m.instantiations[i].variables_size)
                return m.instantiations[i].kernel_object;
        // Not in a package the kernel holds: the engine's own cursor, held by the engine.
        return nullptr;
    }
    const uint32_t running = pmc_instantiation_of(ictx, reg[PMC_DL1]);
    return running >= 1 && running <= m.instantiation_count ? m.instantiations[running - 1].kernel_object : nullptr;
}

void machine::open_cursor(uint32_t record, uint32_t q, bool single)
{
    if (!ictx->cursors)
        ictx->cursors = static_cast<pmc_cursor_table *>(
            kghalf(ectx->kctx, ectx->session_heap, sizeof(pmc_cursor_table), 1, nullptr, "m-code cursors"));
    // A cursor whose record is a package's variable, in no frame's storage, is no frame's: it
    // stays open from call to call until it is closed or the run ends, or with a library cache
    // for the session, the kernel's persistent cursor of the package's object.
    const uint32_t frame = owning_frame(record) ? reg[PMC_ST] : 0;
    kgi_object *object = cursor_object(record, !frame);
    uint32_t n = 1, number = 0;
    if (object) {
        // The record's earlier cursor in this object is opened again, out of the object's cache.
        const uint32_t before = ld(record + PMC_CURSOR_KERNEL_NUMBER);
        if (object->cursors && before >= 1 && before < object->cursors->next &&
            object->cursors->entries[before - 1] && (object->cursors->entries[before - 1]->flags & KGI_CURSOR_LRU) &&
            object->cursors->entries[before - 1]->value == ld(record + PMC_CURSOR_NUMBER))
            number = before;
        if (const int32_t error = pmc_kernel_open(ictx, object, &number, &n, !frame, frame)) {
            raise(static_cast<uint32_t>(error));
            return;
        }
    } else {
        // Numbers the session's kernel cursors hold are not this run's to give.
        const uint32_t taken = ectx->session ? ectx->session->host_cursors : 0;
        while (n <= PMC_CURSORS && (ictx->cursors->entries[n - 1].open || (taken & 1u << (n - 1))))
            ++n;
        if (n > PMC_CURSORS) {
            raise(1000);
            return;
        }
    }
    auto &e = ictx->cursors->entries[n - 1];
    e.open = 1;
    e.held = e.defines_given = 0;
    e.frame = frame;
    e.object = object;
    e.kernel_number = number;
    e.binds = e.defines = 0;
    if (e.frame)
        st(reg[PMC_ST] + 12 * 4, 1);
    const uint32_t binds = ld(q), defines = ld(q + 4);
    std::memset(wr(record, PMC_CURSOR_RECORD), 0, PMC_CURSOR_RECORD);
    st(record + PMC_CURSOR_INSTANTIATION, q);
    st(record + PMC_CURSOR_HEADER, reg[PMC_DS] + ld(q + 24));
    st(record + PMC_CURSOR_NUMBER, n);
    st(record + PMC_CURSOR_KERNEL_NUMBER, object ? number : n);
    // A new kernel cursor has its statement still to parse.
    st(record + PMC_CURSOR_KERNEL_WORD, 1);
    st(record + PMC_CURSOR_SINGLE, single ? 1 : 0);
    uint16_t state = 33;
    if (defines)
        state |= 16;
    if (binds)
        state |= 8;
    set_half(record + PMC_CURSOR_STATE, state);
    if (single)
        ictx->opening_cursor = n;
}

void machine::keep_host_message(uint32_t error)
{
    cached_error = error;
    cached_text.clear();
    if (ictx->host_call_data) {
        std::memcpy(static_cast<uint8_t *>(ictx->host_call_data) + 4, &error, 4);
        if (psi_host_callback message = slot(2)) {
            char buffer[512] = {};
            const intptr_t got = message(ectx, ectx->host_handle, ictx->call_handle, buffer, 512);
            if (got > 0)
                cached_text.assign(buffer, static_cast<size_t>(got - 1 < 512 ? got - 1 : 512));
        }
    }
}

// Hands the cursor to the host with its columns in host memory; the host's answer.
int32_t machine::host_cursor_call(uint32_t record)
{
    psi_host_callback execute = slot(30);
    if (!execute)
        return 6509;
    if (is_ref(record))
        return ref_host_call(record, execute);
    const uint32_t n = ld(record + PMC_CURSOR_NUMBER);
    auto &e = ictx->cursors->entries[n - 1];
    const uint32_t header = ld(record + PMC_CURSOR_HEADER);
    pmc_host_cursor view{};
    view.cursor = n;
    view.state = half_at(record + PMC_CURSOR_STATE);
    // A fetch tells the host of the defines only while it lacks their places.
    if (view.state & 64) {
        if (e.defines_given)
            view.state = static_cast<uint16_t>(view.state & ~16);
        else
            view.state |= 16;
        e.defines_given = 1;
    } else {
        e.defines_given = 0;
    }
    // The text's place counts from the code descriptor holding the header, whichever unit runs
    // now; a header in none is a kept cursor's copy, which counts it from itself.
    uint32_t base = header;
    for (uint32_t i = 0; i < ictx->memory.instantiation_count; ++i)
        if (header >= ictx->memory.instantiations[i].descriptor && header < ictx->memory.instantiations[i].starts)
            base = ictx->memory.instantiations[i].descriptor;
    view.text_length = ld(header + 12);
    view.text = reinterpret_cast<const char *>(rd(base + ld(header + 16), view.text_length));
    pmc_host_column binds[PMC_COLUMNS], defines[PMC_COLUMNS];
    for (uint16_t i = 0; i < e.binds; ++i) {
        const pmc_column_slot &b = e.bind[i];
        const bool null = b.slot && ind(b.slot) == -1;
        binds[i].type = b.type;
        binds[i].indicator = b.slot ? reinterpret_cast<int16_t *>(rd(b.slot, 2)) : nullptr;
        // A date (type 12) is bound from an external slot: its seven bytes follow the indicator.
        binds[i].length = !b.slot || null ? 0 : b.type == 3 ? 4 : b.type == 12 ? 7 : len(b.slot);
        binds[i].value = b.slot ? rd(b.slot + (b.type == 12 ? 2 : 4), binds[i].length) : nullptr;
        binds[i].returned_length = nullptr;
    }
    for (uint16_t i = 0; i < e.defines; ++i) {
        const pmc_column_slot &d = e.define[i];
        defines[i] = {d.type, nullptr, 0, nullptr, nullptr};
        if (!d.slot)
            continue;
        const uint32_t value_at = d.type == 12 ? d.slot + 2 : d.slot + 4;
        defines[i].length = d.length;
        defines[i].value = wr(value_at, d.length);
        defines[i].indicator = reinterpret_cast<int16_t *>(wr(d.slot, 2));
        defines[i].returned_length = d.type == 12 ? nullptr : reinterpret_cast<uint16_t *>(wr(d.slot + 2, 2));
    }
    view.bind_count = e.binds;
    view.define_count = e.defines;
    view.binds = binds;
    view.defines = defines;
    return static_cast<int32_t>(execute(ectx, ectx->host_handle, ictx->call_handle, &view, ictx->unit));
}

// A fetch's head, for a cursor and a ref cursor alike: one whose last fetch found no row
// (flags & 4) goes on to p with the condition EQUAL at once (false); else the record's state
// marks the fetch.
bool machine::fetch_starts(uint32_t at, int32_t p, uint32_t record, uint16_t flags)
{
    if (flags & 4) {
        cond = PMC_EQUAL;
        jump(at, p);
        return false;
    }
    set_half(record + PMC_CURSOR_STATE, static_cast<uint16_t>(half_at(record + PMC_CURSOR_STATE) | 64));
    return true;
}

// A fetch's tail, for a cursor and a ref cursor alike: the record's state, row count and
// flags from the host's status, the condition code, and on to p when no row came.
void machine::fetched_status(uint32_t at, int32_t p, uint32_t record, uint16_t flags, int32_t result)
{
    set_half(record + PMC_CURSOR_STATE, 64);
    const uint32_t rows = host_rows();
    st(record + PMC_CURSOR_ROWS, rows);
    flags = static_cast<uint16_t>((flags & ~6) | (rows && result != 1403 ? 2 : 4));
    set_half(record + PMC_CURSOR_FLAGS, flags);
    cond = PMC_GREATER;
    if (result == 1403) {
        kgeres(ectx->kctx);
        ictx->pending_error = 0;
        ictx->exception_unit = ictx->exception_id = 0;
        cond = PMC_EQUAL;
        jump(at, p);
        return;
    }
    if (result) {
        raise_reported(static_cast<uint32_t>(result));
        return;
    }
    copy_host_rowid(record);
}

// An execute's tail, for a cursor and a ref cursor alike: the host's row count and the
// record's state and flags (`flags`, open) stored, the rows' ROWID copied when the statement
// asked for it (x & 64), and a single-row cursor's kernel cursor closed; on an error the
// flags lose their open bit, the kernel cursor (`kernel`, 0 for a ref cursor's) is closed and
// the error raised with the host's message kept over the raise.
void machine::executed_status(uint32_t record, uint16_t x, uint16_t flags, uint32_t rows, int32_t result,
                              uint32_t kernel, bool single)
{
    st(record + PMC_CURSOR_ROWS, rows);
    set_half(record + PMC_CURSOR_STATE, 0);
    if (result == 0) {
        set_half(record + PMC_CURSOR_FLAGS, flags);
        if (single)
            close_kernel_cursor(kernel);
        if (x & 64)
            copy_host_rowid(record);
        return;
    }
    keep_host_message(static_cast<uint32_t>(result));
    const uint32_t kept_error = cached_error;
    const std::string kept_text = cached_text;
    if (kernel)
        close_kernel_cursor(kernel);
    set_half(record + PMC_CURSOR_FLAGS, static_cast<uint16_t>(flags & ~1));
    raise_reported(static_cast<uint32_t>(result));
    cached_error = kept_error;
    cached_text = kept_text;
}

void machine::cursor_op(uint32_t at, int opcode)
{
    cached_error = 0;
    cached_text.clear();
    if (opcode != PMC_INSTC2 && opcode != PMC_INSTC3 && opcode != PMC_CLRC && opcode != PMC_CSFND &&
        opcode != PMC_CSRWC) {
        // The record the instruction names: directly for the column, execute and fetch
        // instructions, through the slot for the others.
        const uint32_t save = pos;
        const uint32_t a = addr();
        const bool through_slot = opcode == PMC_CLOSC || opcode == PMC_COPN || opcode == PMC_CFND || opcode == PMC_CRWC;
        const uint32_t record = through_slot ? ld(a) : a;
        pos = save;
        if (is_ref(record)) {
            ref_cursor_op(at, opcode);
            return;
        }
    }
    switch (opcode) {
    case PMC_INSTC2:
    case PMC_INSTC3: {
        uint32_t record = addr();
        const uint32_t q = addr();
        uint8_t r3;
        uint32_t d3;
        peek_operand(r3, d3);
        const uint32_t a3 = addr();
        const uint32_t a4 = addr();
        if (opcode == PMC_INSTC2 && (!record || is_ref(record))) {
            if (!record) {
                record = peircalc(ictx, reg, r3, d3);
                st(a3, record);
            }
            open_ref_cursor(record, q, a4);
            return;
        }
        if (cursor_valid(record)) {
            raise(6511);
            return;
        }
        open_cursor(record, q, opcode == PMC_INSTC2);
        if (way != KEEP_GOING || ictx->pending_error)
            return;
        st(a3, record);
        st(a4, 0);
        return;
    }
    case PMC_BINDC:
    case PMC_DEFNC: {
        const uint32_t record = addr();
        uint32_t b = byte();
        if (b == 255 && ictx->version >= 2)
            b = half();
        const uint16_t w = half();
        const uint32_t a2 = addr();
        const uint32_t i = opcode == PMC_DEFNC ? addr() : 0;
        if (!cursor_valid(record)) {
            raise(1001);
            return;
        }
        if (b >= PMC_COLUMNS) {
            raise(6500);
            return;
        }
        auto &e = ictx->cursors->entries[ld(record + PMC_CURSOR_NUMBER) - 1];
        uint16_t state = half_at(record + PMC_CURSOR_STATE);
        if (opcode == PMC_BINDC) {
            e.bind[b] = {w, a2, 0};
            if (b + 1u > e.binds)
                e.binds = static_cast<uint16_t>(b + 1);
            set_half(record + PMC_CURSOR_STATE, state | 8);
            return;
        }
        uint32_t length = 0;
        if (w == 1 || w == 23 || w == 96 || w == 106) {
            const int32_t m = ind(i) ? 0 : ival(i);
            if (m < 0 || m > 0xffff) {
                raise(6502);
                return;
            }
            length = static_cast<uint32_t>(m);
        } else if (w == 2) {
            length = CORE_NUMBER_SIZE;
        } else if (w == 3) {
            length = 4;
        } else if (w == 12) {
            length = 7;
        }
        const pmc_column_slot place{w, length || w == 3 ? a2 : 0, length};
        if (place.type != e.define[b].type || place.slot != e.define[b].slot || place.length != e.define[b].length)
            e.defines_given = 0;
        e.define[b] = place;
        if (b + 1u > e.defines)
            e.defines = static_cast<uint16_t>(b + 1);
        set_half(record + PMC_CURSOR_STATE, state | 16);
        return;
    }
    case PMC_EXECC: {
        const uint32_t record = addr();
        const uint16_t x = half();
        if (!cursor_valid(record)) {
            raise(1001);
            return;
        }
        set_half(record + PMC_CURSOR_STATE, static_cast<uint16_t>(half_at(record + PMC_CURSOR_STATE) | x));
        const int32_t result = host_cursor_call(record);
        if (result == 0 || result == 1 || result == 1403)
            st(record + PMC_CURSOR_KERNEL_WORD, 0);
        const bool single = ld(record + PMC_CURSOR_SINGLE) != 0;
        uint16_t flags = half_at(record + PMC_CURSOR_FLAGS);
        const uint32_t rows = host_rows();
        if (single) {
            flags = static_cast<uint16_t>((flags & ~6) | (rows ? 2 : 4));
            ictx->implicit_cursor = record;
        } else {
            flags |= 1;
        }
        executed_status(record, x, flags, rows, result, ld(record + PMC_CURSOR_NUMBER), single);
        return;
    }
    case PMC_FTCHC: {
        const uint32_t record = addr();
        const int32_t p = disp();
        if (!cursor_valid(record)) {
            raise(1001);
            return;
        }
        const uint16_t flags = half_at(record + PMC_CURSOR_FLAGS);
        if (!fetch_starts(at, p, record, flags))
            return;
        const int32_t result = host_cursor_call(record);
        if (result == 0 || result == 1403)
            st(record + PMC_CURSOR_KERNEL_WORD, 0);
        fetched_status(at, p, record, flags, result);
        return;
    }
    case PMC_CLOSC: {
        const uint32_t a = addr();
        const bool f = byte() != 0;
        const uint32_t record = ld(a);
        if (!record) {
            if (!f)
                raise(1001);
            return;
        }
        const bool valid = cursor_valid(record);
        if (!valid && !f) {
            raise(1001);
            return;
        }
        if (valid)
            close_kernel_cursor(ld(record + PMC_CURSOR_NUMBER));
        set_half(record + PMC_CURSOR_FLAGS, 0);
        set_half(record + PMC_CURSOR_STATE, 32);
        return;
    }
    case PMC_CLRC:
        st(addr(), 0);
        return;
    case PMC_COPN: {
        const uint32_t record = ld(addr());
        cond = record && cursor_valid(record) ? PMC_GREATER : PMC_EQUAL;
        return;
    }
    case PMC_CFND:
    case PMC_CRWC: {
        const uint32_t record = ld(addr());
        found_or_rows(at, opcode, record, [this](uint32_t r) { return cursor_valid(r); });
        return;
    }
    case PMC_CSFND: {
        const int32_t p = disp();
        const uint32_t record = ictx->implicit_cursor;
        if (!record) {
            cond = PMC_NULL;
            jump(at, p);
            return;
        }
        cond = half_at(record + PMC_CURSOR_FLAGS) & 4 ? PMC_EQUAL : PMC_GREATER;
        return;
    }
    default: {   // CSRWC
        const uint32_t i = addr();
        if (!ictx->implicit_cursor)
            set_null(i);
        else
            set_int(i, static_cast<int32_t>(ld(ictx->implicit_cursor + PMC_CURSOR_ROWS)));
        return;
    }
    }
}

// Opens a cursor variable for its statement: a host cursor when it has none (slot 28), its
// cursor instantiation rebuilt in the call heap for the statement's binds and defines.
bool machine::open_ref_cursor(uint32_t record, uint32_t q, uint32_t a4)
{
    if (!ld(record + PMC_CURSOR_NUMBER)) {
        psi_host_callback open = slot(28);
        uint32_t number = 0;
        const intptr_t error = open ? open(ectx, ectx->host_handle, ictx->call_handle, &number, ictx->unit, nullptr)
                                    : 6509;
        if (error || !number) {
            raise_reported(error ? static_cast<uint32_t>(error) : 1001);
            return false;
        }
        st(record + PMC_CURSOR_NUMBER, number);
        st(record + PMC_CURSOR_KERNEL_NUMBER, number);
    }
    pfrcrf(ictx, record);
    pfrsar(ictx, reg, record, q, PMC_REFCUR_CALL_HEAP);
    uint16_t state = 33;
    if (ld(q + 4))
        state |= 16;
    if (ld(q))
        state |= 8;
    set_half(record + PMC_CURSOR_STATE, state);
    set_half(record + PMC_CURSOR_FLAGS, static_cast<uint16_t>(half_at(record + PMC_CURSOR_FLAGS) & (0x20 | 0x40 | 0x100 | 0x200)));
    st(record + PMC_CURSOR_ROWS, 0);
    st(a4, ld(record + PMC_CURSOR_BUFFERS));
    return true;
}

// The host sees a ref cursor through its own descriptors: the statement of its header copy,
// the binds' values as they stand now, the defines' places.
int32_t machine::ref_host_call(uint32_t record, psi_host_callback execute)
{
    const uint32_t block = ld(record + PMC_CURSOR_INSTANTIATION);
    const uint32_t header = ld(record + PMC_CURSOR_HEADER);
    const uint32_t nb = ld(block), nd = ld(block + 4);
    if (nb > PMC_COLUMNS || nd > PMC_COLUMNS)
        return 1001;
    pmc_host_cursor view{};
    view.cursor = ld(record + PMC_CURSOR_NUMBER);
    view.state = half_at(record + PMC_CURSOR_STATE);
    view.text_length = ld(header + 12);
    // The header's copy counts its text's place from itself: the opener's text, whichever unit
    // fetches.
    view.text = reinterpret_cast<const char *>(rd(header + ld(header + 16), view.text_length));
    pmc_host_column binds[PMC_COLUMNS] = {}, defines[PMC_COLUMNS] = {};
    const uint32_t bd = ld(record + PMC_CURSOR_BINDS), dd = ld(record + PMC_CURSOR_DEFINES);
    for (uint32_t i = 0; i < nb; ++i) {
        const uint32_t d = bd + 20 * i;
        const uint32_t cell = ld(d + 12);
        binds[i].type = half_at(d);
        if (!cell)
            continue;
        const bool null = ind(cell) == -1;
        binds[i].indicator = reinterpret_cast<int16_t *>(rd(cell, 2));
        binds[i].length = null ? 0 : binds[i].type == 3 ? 4 : len(cell);
        binds[i].value = rd(cell + 4, binds[i].length);
    }
    for (uint32_t i = 0; i < nd; ++i) {
        const uint32_t d = dd + 20 * i;
        defines[i].type = half_at(d);
        const uint32_t value = ld(d + 8), indicator = ld(d + 12), returned = ld(d + 16);
        if (!value || defines[i].type == 0 || defines[i].type == 0xffff)
            continue;
        defines[i].length = ld(d + 4);
        defines[i].value = wr(value, defines[i].length);
        defines[i].indicator = indicator ? reinterpret_cast<int16_t *>(wr(indicator, 2)) : nullptr;
        defines[i].returned_length = returned ? reinterpret_cast<uint16_t *>(wr(returned, 2)) : nullptr;
    }
    view.bind_count = nb;
    view.define_count = nd;
    view.binds = binds;
    view.defines = defines;
    return static_cast<int32_t>(execute(ectx, ectx->host_handle, ictx->call_handle, &view, ictx->unit));
}

// A cursor variable's row against cursor descriptor q: -1 another column count, 1 every
// column matches, 0 some do not (their define descriptors get type 0xffff).
int machine::type_match(uint32_t variable, uint32_t q)
{
    const uint32_t block = ld(variable + PMC_CURSOR_INSTANTIATION);
    const uint32_t d = ld(block + 4);
    if (d != ld(q + 4))
        return -1;
    if (d == 0)
        return 1;
    if (d > PMC_COLUMNS)
        return -1;
    const uint32_t mine = block + ld(block + 20);
    const uint32_t theirs = ld(q + 20) ? reg[PMC_DS] + ld(q + 20) : 0;
    int result = 1;
    for (uint32_t i = 0; i < d; ++i) {
        const uint16_t t1 = half_at(mine + 12 * i + 8);
        const uint32_t length = ld(mine + 12 * i + 4);
        const uint16_t t2 = theirs ? half_at(theirs + 12 * i + 8) : 0;
        const bool match = t1 == t2 ? !(length == 4 && t1 != 0) : (t1 == 1 && t2 == 96) || (t1 == 96 && t2 == 1);
        if (!match) {
            set_half(ld(variable + PMC_CURSOR_DEFINES) + 20 * i, 0xffff);
            result = 0;
        }
    }
    return result;
}

void machine::ref_cursor_op(uint32_t at, int opcode)
{
    auto is_open = [&](uint32_t record) { return (half_at(record + PMC_CURSOR_FLAGS) & 1) != 0; };
    switch (opcode) {
    case PMC_BINDC:
    case PMC_DEFNC: {
        const uint32_t record = addr();
        uint32_t b = byte();
        if (b == 255 && ictx->version >= 2)
            b = half();
        const uint16_t w = half();
        const uint32_t a2 = addr();
        const uint32_t i = opcode == PMC_DEFNC ? addr() : 0;
        const uint32_t block = ld(record + PMC_CURSOR_INSTANTIATION);
        if (opcode == PMC_DEFNC && !ref_usable(record)) {
            raise(1001);
            return;
        }
        if (!block || b >= ld(block + (opcode == PMC_BINDC ? 0 : 4))) {
            raise(1001);
            return;
        }
        const uint32_t d = ld(record + (opcode == PMC_BINDC ? PMC_CURSOR_BINDS : PMC_CURSOR_DEFINES)) + 20 * b;
        std::memset(wr(d, 20), 0, 20);
        set_half(d, w);
        set_half(d + 2, 1);
        const uint16_t state = half_at(record + PMC_CURSOR_STATE);
        if (opcode == PMC_BINDC) {
            st(d + 4, ind(a2) == -1 ? 0 : len(a2));
            st(d + 8, a2 + 4);
            st(d + 12, a2);
            st(d + 16, a2 + 2);
            set_half(record + PMC_CURSOR_STATE, state | 8);
            return;
        }
        set_half(record + PMC_CURSOR_STATE, state | 16);
        if (w == 1 || w == 23 || w == 96 || w == 106 || w == 2) {
            uint32_t length = CORE_NUMBER_SIZE;
            if (w != 2) {
                const int32_t m = ind(i) ? 0 : ival(i);
                if (m < 0 || m > 0xffff) {
                    raise(6502);
                    return;
                }
                length = static_cast<uint32_t>(m);
            }
            st(d + 4, length);
            st(d + 8, a2 + 4);
            st(d + 12, a2);
            st(d + 16, a2 + 2);
        } else if (w == 3) {
            // A binary integer is taken into its slot as the static cursors take it.
            st(d + 4, 4);
            st(d + 8, a2 + 4);
            st(d + 12, a2);
        } else if (w == 12) {
            st(d + 4, 7);
            st(d + 8, a2 + 2);
            st(d + 12, a2);
        }
        return;
    }
    case PMC_EXECC: {
        const uint32_t record = addr();
        const uint16_t x = half();
        if (!ref_usable(record)) {
            raise(1001);
            return;
        }
        set_half(record + PMC_CURSOR_STATE, static_cast<uint16_t>(half_at(record + PMC_CURSOR_STATE) | x));
        psi_host_callback execute = slot(30);
        const int32_t result = execute ? ref_host_call(record, execute) : 6509;
        const uint32_t rows = host_rows();
        const uint16_t flags = static_cast<uint16_t>(half_at(record + PMC_CURSOR_FLAGS) | 1);
        executed_status(record, x, flags, rows, result, 0, false);
        return;
    }
    case PMC_FTCHC: {
        const uint32_t record = addr();
        const int32_t p = disp();
        if (!ref_usable(record)) {
            raise(1001);
            return;
        }
        const uint16_t flags = half_at(record + PMC_CURSOR_FLAGS);
        if (!fetch_starts(at, p, record, flags))
            return;
        psi_host_callback execute = slot(30);
        const int32_t result = execute ? ref_host_call(record, execute) : 6509;
        fetched_status(at, p, record, flags, result);
        return;
    }
    case PMC_CLOSC: {
        const uint32_t record = ld(addr());
        byte();
        const uint32_t number = ld(record + PMC_CURSOR_NUMBER);
        if (!number) {
            raise(1001);
            return;
        }
        set_half(record + PMC_CURSOR_FLAGS, static_cast<uint16_t>(half_at(record + PMC_CURSOR_FLAGS) & ~(1 | 2 | 4 | 0x80)));
        pfrcrf(ictx, record);
        psi_host_callback close = slot(29);
        const intptr_t error = close ? close(ectx, ectx->host_handle, ictx->call_handle, number, ictx->unit, nullptr) : 0;
        if (error) {
            raise_reported(static_cast<uint32_t>(error));
            return;
        }
        set_half(record + PMC_CURSOR_STATE, 0);
        st(record + PMC_CURSOR_NUMBER, 0);
        st(record + PMC_CURSOR_KERNEL_NUMBER, 0);
        return;
    }
    case PMC_COPN: {
        const uint32_t record = ld(addr());
        cond = is_open(record) ? PMC_GREATER : PMC_EQUAL;
        return;
    }
    default: {   // CFND, CRWC
        const uint32_t record = ld(addr());
        found_or_rows(at, opcode, record, is_open);
        return;
    }
    }
}

// The cursor-variable instructions: assignment, the row-type check before a fetch, and the
// host's cursor variables.
void machine::cursor_variable_op(uint32_t at, int opcode)
{
    switch (opcode) {
    case PMC_MOVCR: {
        const uint32_t a1 = addr();
        const uint32_t q = addr();
        const uint8_t b = byte();
        uint8_t r2;
        uint32_t d2;
        peek_operand(r2, d2);
        const uint32_t a2 = addr();
        if (!a1) {
            raise(1001);
            return;
        }
        const uint32_t source = ld(a1);
        if (!source) {
            st(a2, 0);
            return;
        }
        if (!is_ref(source)) {
            raise(1001);
            return;
        }
        if (b && ld(source + PMC_CURSOR_INSTANTIATION) && type_match(source, q) != 1) {
            raise(6504);
            return;
        }
        if (half_at(source + PMC_CURSOR_FLAGS) & 0x100)
            peircmov(ictx, reg, r2, d2, source);
        st(a2, source);
        return;
    }
    case PMC_PRFTC: {
        const uint32_t a1 = addr();
        const uint32_t q = addr();
        const uint32_t a2 = addr();
        const int32_t p = disp();
        const uint32_t source = ld(a1);
        if (!is_ref(source) || !ld(source + PMC_CURSOR_INSTANTIATION)) {
            raise(1001);
            return;
        }
        const int m = type_match(source, q);
        if (m < 0) {
            raise(6504);
            return;
        }
        if (m == 0)
            return;
        const uint32_t vector = ld(source + PMC_CURSOR_BUFFERS);
        if (!vector) {
            raise(1001);
            return;
        }
        st(a2, vector);
        jump(at, p);
        return;
    }
    case PMC_GBCR: {
        const uint16_t w = half();
        const uint32_t a1 = addr();
        const uint32_t a2 = addr();
        psi_host_callback fetch = slot(41);
        if (!fetch || !reg[PMC_ST])
            fault();
        std::memset(wr(a1, PMC_REFCUR_OWNER_FRAME), 0, PMC_REFCUR_OWNER_FRAME);
        void *data = nullptr, *length = nullptr, *indicator = nullptr, *spare1 = nullptr, *spare2 = nullptr;
        uint32_t word = 0;
        const intptr_t error = fetch(ectx, ectx->host_handle, static_cast<uint32_t>(w), &data, &length, &indicator,
                                     &spare1, &spare2, &word);
        if (error) {
            raise_reported(static_cast<uint32_t>(error));
            return;
        }
        uint32_t number = 0;
        if (data)
            std::memcpy(&number, data, 4);
        uint16_t flags = 0x40;
        if (!number)
            flags |= 0x20;
        st(a1 + PMC_CURSOR_NUMBER, number);
        st(a1 + PMC_CURSOR_KERNEL_NUMBER, number);
        set_half(a1 + PMC_CURSOR_FLAGS, flags);
        const uint32_t cell = pmc_block_take(ictx, 8);
        if (!cell) {
            raise(6500);
            return;
        }
        st(cell, a1);
        st(cell + 4, ld(reg[PMC_ST] + 17 * 4));
        st(reg[PMC_ST] + 17 * 4, cell);
        st(a1 + PMC_REFCUR_OWNER_FRAME, reg[PMC_ST]);
        st(a2, a1);
        return;
    }
    default: {   // SBCR
        const uint32_t record = ld(addr());
        auto &v = ictx->host_value;
        static const int16_t present = 0;
        v.indicator = const_cast<int16_t *>(&present);
        v.returned_length = nullptr;
        v.length = 4;
        if (record) {
            v.data = rd(record + PMC_CURSOR_NUMBER, 4);
        } else {
            std::memset(ictx->host_scratch, 0, 4);
            v.data = ictx->host_scratch;
        }
        ictx->host_value_pending = 1;
        return;
    }
    }
}

void machine::error_message(uint32_t n, uint32_t c)
{
    uint32_t cell = 0;
    if (ind(n)) {
        cell = null_cell();
    } else {
        int32_t code = 0;
        const uint16_t nl = len(n);
        if (nl == 0 || nl > CORE_NUMBER_SIZE || core_number_to_int(rd(n + 4, nl), nl, &code, 4, 1) != 0) {
            raise(6502);
            return;
        }
        std::string text;
        const int64_t e = code == 100 ? 1403 : -static_cast<int64_t>(code);
        if (code == 1) {
            text = "User-Defined Exception";
        } else if (e == 0) {
            text = "ZQN-0000: normal, successful completion";
        } else if (e > 0 && e < 32768) {
            if (ictx->host_call_data) {
                uint32_t w = static_cast<uint32_t>(e);
                std::memcpy(static_cast<uint8_t *>(ictx->host_call_data) + 4, &w, 4);
            }
            if (cached_error == e) {
                text = cached_text;
            } else if (psi_host_callback message = slot(2)) {
                char buffer[512] = {};
                const intptr_t got = message(ectx, ectx->host_handle, ictx->call_handle, buffer, 512);
                if (got > 0)
                    text.assign(buffer, static_cast<size_t>(got - 1 < 512 ? got - 1 : 512));
            }
        } else {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, " %ld: non-QUENDAL exception ", static_cast<long>(e));
            text = buffer;
        }
        cell = text.empty() ? null_cell() : text_cell(static_cast<uint32_t>(text.size()));
        if (cell && !text.empty())
            std::memcpy(wr(cell + 4, static_cast<uint32_t>(text.size())), text.data(), text.size());
    }
    if (!cell)
        return;
    cached_error = 0;
    cached_text.clear();
    st(c, cell);
}

// The 18-character text of a row identifier: the word at 8, the halves at 12 and 4, in hex.
void rowid_text(const uint8_t *id, char out[19])
{
    uint32_t w;
    uint16_t a, b;
    std::memcpy(&w, id + 8, 4);
    std::memcpy(&a, id + 12, 2);
    std::memcpy(&b, id + 4, 2);
    std::snprintf(out, 19, "%08X.%04X.%04X", w, a, b);
}

bool rowid_bytes(const uint8_t *t, uint32_t n, uint8_t id[16])
{
    if (n != 18 || t[8] != '.' || t[13] != '.')
        return false;
    uint32_t field[3] = {0, 0, 0};
    const int starts[3] = {0, 9, 14}, widths[3] = {8, 4, 4};
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < widths[f]; ++k) {
            const uint8_t h = t[starts[f] + k];
            int v;
            if (h >= '0' && h <= '9')
                v = h - '0';
            else if ((h | 0x20) >= 'a' && (h | 0x20) <= 'f')
                v = (h | 0x20) - 'a' + 10;
            else
                return false;
            field[f] = field[f] << 4 | static_cast<uint32_t>(v);
        }
    std::memset(id, 0, 16);
    const uint16_t a = static_cast<uint16_t>(field[1]), b = static_cast<uint16_t>(field[2]);
    std::memcpy(id + 8, &field[0], 4);
    std::memcpy(id + 12, &a, 2);
    std::memcpy(id + 4, &b, 2);
    return true;
}

void machine::host_value(int opcode)
{
    auto &v = ictx->host_value;
    switch (opcode) {
    case PMC_SBAC:
    case PMC_SBAN:
    case PMC_SBAI:
    case PMC_SBAD:
    case PMC_SBAO: {
        const uint32_t c = addr();
        // The host only reads what it is handed to store, so constants may be handed too.
        v.indicator = reinterpret_cast<int16_t *>(rd(c, 2));
        v.returned_length = nullptr;
        if (opcode == PMC_SBAD) {
            // A date goes in its seven external bytes.
            v.data = ictx->host_scratch;
            v.length = 0;
            if (!ind(c)) {
                if (date(c, ictx->host_scratch) < 0)
                    return;
                v.length = numdate::EVD_DATE_SIZE;
            }
        } else if (opcode == PMC_SBAI) {
            v.data = rd(c + 4, 4);
            v.length = 4;
        } else if (opcode == PMC_SBAO) {
            v.data = ictx->host_scratch;
            v.length = 0;
            if (!ind(c)) {
                if (!rowid_bytes(rd(c + 4, len(c)), len(c), ictx->host_scratch)) {
                    raise(1410);
                    return;
                }
                v.length = 16;
            }
        } else {
            v.length = ind(c) ? 0 : len(c);
            v.data = rd(c + 4, v.length);
        }
        ictx->host_value_pending = 1;
        return;
    }
    case PMC_SBAS: {
        const uint16_t w = half();
        psi_host_callback store = slot(42);
        if (!ictx->host_value_pending || !store)
            fault();
        ictx->host_value_pending = 0;
        const intptr_t error = store(ectx, ectx->host_handle, static_cast<uint32_t>(w), v.data, v.length, v.indicator);
        if (error)
            raise_reported(static_cast<uint32_t>(error));
        return;
    }
    case PMC_GBAX:
    case PMC_SBAX: {
        const uint16_t w = half();
        const uint32_t i = addr();
        if (ind(i)) {
            raise(6502);
            return;
        }
        pmc_host_element ref{};
        uint32_t error;
        if (opcode == PMC_GBAX) {
            error = pfritgbax(ictx, w, ival(i), &ref);
            if (!error) {
                v.data = static_cast<uint8_t *>(ref.data);
                v.length = 0;
                v.indicator = static_cast<int16_t *>(ref.indicator);
                v.returned_length = static_cast<uint16_t *>(ref.length_address);
                ictx->host_value_pending = 1;
            }
        } else {
            if (!ictx->host_value_pending)
                fault();
            ictx->host_value_pending = 0;
            ref.data = v.data;
            ref.length = v.length;
            ref.indicator = v.indicator;
            error = pfritsbax(ictx, w, ival(i), &ref);
        }
        if (error)
            raise_reported(error);
        return;
    }
    case PMC_GBAS:
    case PMC_GBAL: {
        const uint16_t w = half();
        const uint32_t a = opcode == PMC_GBAL ? addr() : 0;
        psi_host_callback fetch = slot(41);
        if (!fetch)
            fault();
        void *data = nullptr, *length = nullptr, *indicator = nullptr, *spare1 = nullptr, *spare2 = nullptr;
        uint32_t word = 0;
        const intptr_t error = fetch(ectx, ectx->host_handle, static_cast<uint32_t>(w), &data, &length, &indicator,
                                     &spare1, &spare2, &word);
        if (error) {
            raise_reported(static_cast<uint32_t>(error));
            return;
        }
        if (opcode == PMC_GBAL) {
            set_int(a, static_cast<int32_t>(word));
            return;
        }
        v.data = static_cast<uint8_t *>(data);
        v.length = 0;
        v.returned_length = static_cast<uint16_t *>(length);
        v.indicator = static_cast<int16_t *>(indicator);
        ictx->host_value_pending = 1;
        return;
    }
    case PMC_GBAC: {
        const uint32_t i = addr();
        const uint32_t c = addr();
        uint32_t n = 0;
        if (!fetched(n)) {
            set_null(c);
            return;
        }
        if (ind(i) || n > static_cast<uint32_t>(ival(i))) {
            raise(6502);
            return;
        }
        uint8_t *d = wr(c, 4 + n);
        std::memset(d, 0, 2);
        const uint16_t l = static_cast<uint16_t>(n);
        std::memcpy(d + 2, &l, 2);
        std::memcpy(d + 4, v.data, n);
        return;
    }
    case PMC_GBAN: {
        const uint32_t c = addr();
        uint32_t n = 0;
        if (!fetched(n)) {
            set_null(c);
            return;
        }
        if (n > CORE_NUMBER_SIZE) {
            raise(6502);
            return;
        }
        uint8_t *d = wr(c, 4 + n);
        std::memset(d, 0, 2);
        const uint16_t l = static_cast<uint16_t>(n);
        std::memcpy(d + 2, &l, 2);
        std::memcpy(d + 4, v.data, n);
        return;
    }
    case PMC_GBAI: {
        const uint32_t i = addr();
        uint32_t n = 0;
        if (!fetched(n)) {
            set_null(i);
            return;
        }
        if (n < 4) {
            raise(6502);
            return;
        }
        int32_t value;
        std::memcpy(&value, v.data, 4);
        set_int(i, value);
        return;
    }
    case PMC_GBAD: {
        // The host's date in its seven external bytes.
        const uint32_t d = addr();
        uint32_t n = 0;
        if (!fetched(n)) {
            set_null(d);
            return;
        }
        uint8_t external[numdate::EVD_DATE_SIZE];
        if (n != numdate::EVD_DATE_SIZE) {
            raise(6502);
            return;
        }
        std::memcpy(external, v.data, numdate::EVD_DATE_SIZE);
        if (!numdate::evd_is_valid(external)) {
            raise(6502);
            return;
        }
        set_date(d, external);
        return;
    }
    default: {   // GBAO
        const uint32_t c = addr();
        uint32_t n = 0;
        if (!fetched(n)) {
            set_null(c);
            return;
        }
        if (n != 16) {
            raise(6502);
            return;
        }
        char text[19];
        rowid_text(v.data, text);
        uint8_t *d = wr(c, 4 + 18);
        std::memset(d, 0, 2);
        const uint16_t l = 18;
        std::memcpy(d + 2, &l, 2);
        std::memcpy(d + 4, text, 18);
        return;
    }
    }
}

void machine::index_table_op(int opcode)
{
    switch (opcode) {
    case PMC_CRTX: {
        const uint32_t a1 = addr();
        const uint32_t i = addr();
        const uint32_t a2 = addr();
        const uint32_t a3 = addr();
        const int32_t size = ind(i) ? -1 : ival(i);
        const uint32_t signature = a2 != a3 && a2 && a2 % 4 == 0 && ld(a2) == 0x6f0ee685u ? a2 : 0;
        if (size < 0 || size > 0xffff) {
            raise(6502);
            return;
        }
        wr(a1, PMC_INDEX_VARIABLE);
        if (const uint32_t error = pfritc(ictx, ld(a1 + 20), a1, static_cast<uint32_t>(size), signature)) {
            raise(error);
            return;
        }
        pmc_itab_owner(ictx, a1, owning_frame(a1));
        return;
    }
    case PMC_DRPX:
        pfritd(ictx, addr());
        return;
    case PMC_GETX:
    case PMC_PUTX: {
        const uint32_t a1 = addr();
        const uint32_t i = addr();
        const uint32_t a2 = addr();
        if (ind(i)) {
            raise(6502);
            return;
        }
        const uint32_t block = opcode == PMC_GETX ? pmc_itab_get(ictx, a1, ival(i)) : pmc_itab_put(ictx, a1, ival(i));
        if (!block) {
            raise(opcode == PMC_GETX ? 1403 : 6500);
            return;
        }
        st(a2, block);
        return;
    }
    case PMC_GETFX:
    case PMC_SETFX: {
        const uint16_t w1 = half();
        const uint32_t a = addr();
        const uint16_t w2 = half();
        const uint32_t i = opcode == PMC_GETFX ? addr() : 0;
        wr(a, PMC_INDEX_VARIABLE);
        uint32_t error;
        if (opcode == PMC_GETFX) {
            const int32_t maximum = ind(i) ? 0 : ival(i);
            if (maximum < 0 || maximum > 0xffff) {
                raise(6502);
                return;
            }
            error = pfritg(ictx, ld(a + 20), w1, a, w2, static_cast<uint32_t>(maximum));
            pmc_itab_owner(ictx, a, owning_frame(a));
        } else {
            error = pfritp(ictx, w1, a, w2);
        }
        if (error)
            raise(error);
        return;
    }
    default: {   // MOVX
        const uint32_t a1 = addr();
        const uint32_t a2 = addr();
        wr(a2, PMC_INDEX_VARIABLE);
        if (const uint32_t error = pfritm(ictx, a1, a2)) {
            raise(error);
            return;
        }
        pmc_itab_owner(ictx, a2, owning_frame(a2));
        return;
    }
    }
}

// MOVC and MOVRAW: the text of cell c1 into cell c2, of at most the integer at `maximum`
// characters, padded with blanks to it when `pad` is set.
void machine::move_text(int opcode, uint32_t c1, uint32_t maximum, bool pad, uint32_t c2)
{
    const uint32_t m = static_cast<uint32_t>(ival(maximum)) & 0xffff;
    const int16_t i1 = ind(c1);
    if (i1 == -1) {
        set_null(c2);
        return;
    }
    if (i1 != 0 && opcode == PMC_MOVC) {
        raise(6502);
        return;
    }
    uint16_t n = len(c1);
    if (n > m) {
        // Under the host's option letter Z a text whose trailing blanks alone do not fit is
        // cut to the maximum.
        const uint8_t *t = rd(c1 + 4, n);
        uint32_t significant = n;
        while (significant > 0 && t[significant - 1] == ' ')
            --significant;
        if (opcode != PMC_MOVC || significant > m || !host_option('Z')) {
            raise(6502);
            return;
        }
        n = static_cast<uint16_t>(m);
    }
    const uint32_t out = pad && n < m ? m : n;
    uint8_t *d = wr(c2, 4 + out);
    std::memmove(d + 4, rd(c1 + 4, n), n);
    std::memset(d + 4 + n, ' ', out - n);
    std::memcpy(d, &i1, 2);
    const uint16_t l = static_cast<uint16_t>(out);
    std::memcpy(d + 2, &l, 2);
}

// CONC3: the texts of cells c1 and c2 into a new cell on the temporary stack, whose address goes
// into c3; a null or empty pair gives a null cell.
void machine::concatenate(uint32_t c1, uint32_t c2, uint32_t c3)
{
    const uint32_t n1 = ind(c1) ? 0 : len(c1), n2 = ind(c2) ? 0 : len(c2);
    uint32_t cell;
    if (n1 + n2 == 0) {
        cell = null_cell();
    } else {
        if (n1 + n2 > 0xffff) {
            raise(6502);
            return;
        }
        cell = text_cell(n1 + n2);
        if (!cell)
            return;
        uint8_t *out = wr(cell + 4, n1 + n2);
        std::memmove(out, rd(c1 + 4, n1), n1);
        std::memmove(out + n1, rd(c2 + 4, n2), n2);
    }
    if (cell)
        st(c3, cell);
}

void machine::step(uint32_t at, int opcode)
{
    switch (opcode) {
    case PMC_BREAK:
        pppjmp(ectx, INTERNAL_RUNTIME_BREAK, 0, 0);
        return;
    case PMC_GRWM:
    case PMC_GRWC: {
        const int r = byte();
        const uint32_t i = addr();
        const uint32_t a = addr();
        const int32_t n = ival(i);
        if (n < 0 || n > 0xffff)
            fault();
        const uint32_t block = reserve(r, static_cast<uint32_t>(n) + (opcode == PMC_GRWC ? 6 : 0));
        if (!block) {
            raise(6500);
            return;
        }
        if (opcode == PMC_GRWM) {
            std::memset(wr(block, static_cast<uint32_t>(n)), 0, static_cast<uint32_t>(n));
        } else {
            const uint16_t l = static_cast<uint16_t>(n);
            std::memcpy(wr(block + 2, 2), &l, 2);
        }
        st(a, block);
        return;
    }
    case PMC_RLSM: {
        const int r = byte();
        cut_back(r, addr());
        return;
    }
    case PMC_BRNCH: case PMC_BRNUL: case PMC_BRZER: case PMC_BRNEG:
    case PMC_BRNE: case PMC_BRLE: case PMC_BRGT: case PMC_BRGE: {
        const int32_t d = disp();
        if (branch_taken(opcode))
            jump(at, d);
        return;
    }
    case PMC_MOVM: {
        const uint32_t from = addr();
        const int32_t n = ival(addr());
        const uint32_t to = addr();
        if (n < 0)
            fault();
        std::memmove(wr(to, static_cast<uint32_t>(n)), rd(from, static_cast<uint32_t>(n)), static_cast<uint32_t>(n));
        return;
    }
    case PMC_MOVC:
    case PMC_MOVRAW: {
        const uint32_t c1 = addr();
        const uint32_t maximum = addr();
        const bool pad = opcode == PMC_MOVC && byte() != 0;
        move_text(opcode, c1, maximum, pad, addr());
        return;
    }
    case PMC_MOVI:
    case PMC_MOVD: {
        const uint32_t n = opcode == PMC_MOVI ? 8 : 10;
        const uint32_t from = addr();
        const uint32_t to = addr();
        std::memmove(wr(to, n), rd(from, n), n);
        return;
    }
    case PMC_MOVCT: {
        const uint32_t c1 = addr();
        const uint32_t c2 = addr();
        const uint32_t n = ind(c1) ? 6 : len(c1) + 6u;
        const uint32_t block = reserve(PMC_TP, n);
        if (!block) {
            raise(6500);
            return;
        }
        std::memmove(wr(block, n), rd(c1, n), n);
        st(c2, block);
        return;
    }
    case PMC_MOVA: {
        const uint32_t a1 = addr();
        st(addr(), a1);
        return;
    }
    case PMC_TSTN:
    case PMC_TSTC: {
        const uint32_t a = addr();
        const bool f = byte() != 0;
        const int32_t d = disp();
        const bool null = ind(a) != 0 || (opcode == PMC_TSTC && len(a) == 0);
        cond = null ? PMC_NULL : PMC_GREATER;
        if (null != f)
            jump(at, d);
        return;
    }
    case PMC_TSTB: {
        const uint32_t b = addr();
        const int32_t d = disp();
        if (ind(b)) {
            cond = PMC_NULL;
            jump(at, d);
        } else {
            cond = ival(b) == 0 ? PMC_EQUAL : PMC_GREATER;
        }
        return;
    }
    case PMC_CMP4C: {
        const uint32_t c1 = addr();
        const uint32_t c2 = addr();
        const uint8_t padc = byte();
        const int32_t d = disp();
        const bool null = ind(c1) || ind(c2) || len(c1) == 0 || len(c2) == 0;
        int c = 0;
        if (!null) {
            const uint16_t n1 = len(c1), n2 = len(c2);
            const uint8_t *t1 = rd(c1 + 4, n1), *t2 = rd(c2 + 4, n2);
            const uint16_t k = n1 < n2 ? n1 : n2;
            c = std::memcmp(t1, t2, k);
            if (c == 0) {
                const uint8_t *longer = n1 > n2 ? t1 : t2;
                const uint16_t ln = n1 > n2 ? n1 : n2;
                for (uint16_t j = k; j < ln && c == 0; ++j)
                    c = static_cast<int>(longer[j]) - static_cast<int>(padc);
                if (n2 > n1)
                    c = -c;
            }
        }
        compare(c, at, d, null);
        return;
    }
    case PMC_CMP3I: {
        const uint32_t i1 = addr();
        const uint32_t i2 = addr();
        const int32_t d = disp();
        const bool null = ind(i1) || ind(i2);
        const int32_t a = null ? 0 : ival(i1), b = null ? 0 : ival(i2);
        compare(a < b ? -1 : a > b ? 1 : 0, at, d, null);
        return;
    }
    case PMC_RCAL:
        remote_call(at, addr());
        return;
    case PMC_ENTER:
    case PMC_ENTHF: {
        const int32_t locals = static_cast<int32_t>(full());
        const uint8_t level = byte();
        enter(locals, opcode == PMC_ENTER ? static_cast<int16_t>(level) : static_cast<int16_t>(-1));
        return;
    }
    case PMC_RET:
        ret();
        return;
    case PMC_CALL: {
        const int32_t d = disp();
        const uint32_t record = reg[PMC_ST];
        if (!record)
            fault();
        reg[PMC_PC] = pos;
        // The eight registers and the page, words 3 to 11 of the record, checked as one block.
        uint8_t *saved = wr(record + 3 * 4, 9 * 4);
        std::memcpy(saved, reg, 8 * 4);
        std::memcpy(saved + 8 * 4, &page, 4);
        reg[PMC_AP] = reg[PMC_FP];
        ictx->state |= CALL_PENDING;
        jump(at, d);
        return;
    }
    case PMC_VCAL: {
        // The label built-ins: b2 labels in the vector at FP + 4, the result's slot behind them.
        const uint8_t selector = byte(), count = byte();
        uint8_t *args = rd(reg[PMC_FP] + 4, 4u * (count + 1u));
        if (selector > 1) {
            raise(6508);
            return;
        }
        ictx->registers[PMC_TP] = reg[PMC_TP];
        ictx->page = page;
        (selector ? pesglb : peslub)(ictx, static_cast<uint16_t>(count + 1), reinterpret_cast<uint32_t *>(args));
        reg[PMC_TP] = ictx->registers[PMC_TP];
        if (ictx->pending_error) {
            ictx->resume_skip = 0;
            ictx->state = PEI_READY;
            raise_reported(ictx->pending_error);
            return;
        }
        if ((ictx->state & ~CALL_PENDING) != PEI_READY)
            way = UNWIND;
        return;
    }
    case PMC_XCAL: {
        const uint16_t w1 = half(), w2 = half();
        reg[PMC_PC] = pos;
        if (w1 == 0 || w1 >= PMC_DEPENDENCY_WORDS)
            fault();
        const uint32_t handle = ld(reg[PMC_DL1] + 4u * w1);
        if (!handle) {
            ictx->state |= CALL_PENDING;
            raise(6508);
            return;
        }
        call_entry(handle, w2);
        return;
    }
    case PMC_INSTS: {
        const uint16_t w = half();
        reg[PMC_PC] = pos;
        bind_specification(w);
        return;
    }
    case PMC_INSTB: {
        const uint16_t w = half();
        const uint8_t b = byte();
        reg[PMC_PC] = pos;
        bind_package(w, b);
        return;
    }
    case PMC_ICAL: {
        const uint16_t w1 = half(), w2 = half(), w3 = half(), w4 = half();
        const uint32_t argv = reg[PMC_FP] + 4;
        uint8_t *args = rd(argv, 4u * w4);
        ictx->registers[PMC_TP] = reg[PMC_TP];
        ictx->page = page;
        if (w2 != 0) {
            // A built-in of a unit's interface table: the running unit's, or a dependency's.
            pmc_builtin routine = builtin(w1, w3);
            if (!routine) {
                raise(6509);
                return;
            }
            routine(ictx, w4, reinterpret_cast<uint32_t *>(args));
        } else {
            psi_host_callback host = slot(10);
            if (!host) {
                raise(6509);
                return;
            }
            using interface_call = intptr_t (*)(pei_context *, uint32_t, uint32_t, uint8_t *);
            if (reinterpret_cast<interface_call>(host)(ictx, w3, w4, args)) {
                reg[PMC_TP] = ictx->registers[PMC_TP];
                raise(6509);
                return;
            }
        }
        reg[PMC_TP] = ictx->registers[PMC_TP];
        if (ictx->pending_error) {
            ictx->resume_skip = 0;
            ictx->state = PEI_READY;
            raise_reported(ictx->pending_error);
            return;
        }
        if ((ictx->state & ~CALL_PENDING) != PEI_READY)
            way = UNWIND;
        return;
    }
    case PMC_CVTCI: {
        const uint32_t c = addr();
        character_to_integer(c, addr());
        return;
    }
    case PMC_CVTIC: {
        const uint32_t i = addr();
        const uint32_t c = addr();
        uint32_t cell;
        if (ind(i)) {
            cell = null_cell();
        } else {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%d", ival(i));
            cell = text_result(text, static_cast<uint32_t>(n));
        }
        if (cell)
            st(c, cell);
        return;
    }
    case PMC_CVTHR: {
        const uint32_t c = addr();
        const uint32_t a = addr();
        uint32_t cell;
        if (ind(c) || len(c) == 0) {
            cell = null_cell();
        } else {
            const uint16_t n = len(c);
            const uint8_t *t = rd(c + 4, n);
            uint8_t halves[2] = {0, 0};
            for (uint16_t k = 0; k < n; ++k) {
                const uint8_t h = t[k];
                if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) {
                    raise(6502);
                    return;
                }
            }
            cell = text_cell((n + 1u) / 2);
            if (!cell)
                return;
            uint8_t *out = wr(cell + 4, (n + 1u) / 2);
            uint32_t k = 0, o = 0;
            auto value = [](uint8_t h) { return static_cast<uint8_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10); };
            if (n % 2) {
                out[o++] = value(t[0]);
                k = 1;
            }
            for (; k < n; k += 2) {
                halves[0] = value(t[k]);
                halves[1] = value(t[k + 1]);
                out[o++] = static_cast<uint8_t>(halves[0] << 4 | halves[1]);
            }
        }
        if (cell)
            st(a, cell);
        return;
    }
    case PMC_CVTRH: {
        const uint32_t a = addr();
        const uint32_t c = addr();
        uint32_t cell;
        if (ind(a) || len(a) == 0) {
            cell = null_cell();
        } else {
            static const char digits[] = "0123456789ABCDEF";
            const uint16_t n = len(a);
            if (2u * n > 0xffff) {
                raise(6502);
                return;
            }
            cell = text_cell(2u * n);
            if (!cell)
                return;
            const uint8_t *t = rd(a + 4, n);
            uint8_t *out = wr(cell + 4, 2u * n);
            for (uint16_t k = 0; k < n; ++k) {
                out[2 * k] = static_cast<uint8_t>(digits[t[k] >> 4]);
                out[2 * k + 1] = static_cast<uint8_t>(digits[t[k] & 15]);
            }
        }
        if (cell)
            st(c, cell);
        return;
    }
    case PMC_CONC3: {
        const uint32_t c1 = addr();
        const uint32_t c2 = addr();
        concatenate(c1, c2, addr());
        return;
    }
    case PMC_NEGI:
    case PMC_ABSI: {
        const uint32_t i1 = addr();
        const uint32_t i2 = addr();
        if (ind(i1)) {
            set_null(i2);
            return;
        }
        const int32_t v = ival(i1);
        if (v == INT32_MIN) {
            raise(1426);
            return;
        }
        set_int(i2, opcode == PMC_NEGI || v < 0 ? -v : v);
        return;
    }
    case PMC_ADDI: case PMC_SUBI: case PMC_MULI: case PMC_REMI:
    case PMC_MODI: case PMC_EXPI: case PMC_XORI: {
        const uint32_t i1 = addr();
        const uint32_t i2 = addr();
        const uint32_t i3 = addr();
        if (ind(i1) || ind(i2)) {
            set_null(i3);
            return;
        }
        int32_t r = 0;
        uint32_t error = 0;
        if (integer_result(opcode, ival(i1), ival(i2), r, error))
            set_int(i3, r);
        else
            raise(error);
        return;
    }
    case PMC_RASIX: {
        uint32_t n = half();
        if (n == 0)
            n = full();
        raise(n);
        return;
    }
    case PMC_RASUX: {
        const uint16_t w1 = half(), w2 = half();
        raise_user(trel2d(ectx, dependency(w1)), w2);
        return;
    }
    case PMC_RASRX: {
        const uint32_t record = reg[PMC_ST];
        if (!record)
            fault();
        ictx->error_recorded = 1;
        drop_barrier(ectx->kctx, &ictx->error_barrier);
        const uint32_t e = ld(record + 13 * 4);
        const uint32_t which = ld(record + 14 * 4);
        ictx->pending_error = e == 6510 ? 0 : e;
        ictx->exception_unit = e == 6510 ? static_cast<uint16_t>(which & 0xffff) : 0;
        ictx->exception_id = e == 6510 ? static_cast<uint16_t>(which >> 16) : 0;
        dispatch();
        return;
    }
    case PMC_CLREX:
        if (!reg[PMC_ST])
            fault();
        drop_barrier(ectx->kctx, &ictx->error_barrier);
        kgeres(ectx->kctx);
        st(reg[PMC_ST] + 13 * 4, 0);
        return;
    case PMC_EXCOD: {
        const uint32_t n = addr();
        if (!reg[PMC_ST])
            fault();
        const uint32_t e = ld(reg[PMC_ST] + 13 * 4);
        set_number(n, e == 6510 ? 1 : e == 1403 ? 100 : -static_cast<int32_t>(e));
        return;
    }
    case PMC_CRTX: case PMC_DRPX: case PMC_GETX: case PMC_PUTX: case PMC_MOVX: case PMC_GETFX: case PMC_SETFX:
        index_table_op(opcode);
        return;
    case PMC_CLRC: case PMC_INSTC2: case PMC_INSTC3: case PMC_CLOSC: case PMC_EXECC: case PMC_FTCHC:
    case PMC_BINDC: case PMC_DEFNC: case PMC_COPN: case PMC_CFND: case PMC_CSFND: case PMC_CRWC:
    case PMC_CSRWC:
        cursor_op(at, opcode);
        return;
    case PMC_MOVCR: case PMC_PRFTC: case PMC_GBCR: case PMC_SBCR:
        cursor_variable_op(at, opcode);
        return;
    case PMC_SBAC: case PMC_SBAN: case PMC_SBAI: case PMC_SBAD: case PMC_SBAO: case PMC_SBAS:
    case PMC_GBAS: case PMC_GBAL: case PMC_GBAC: case PMC_GBAN: case PMC_GBAI: case PMC_GBAD: case PMC_GBAO:
    case PMC_GBAX: case PMC_SBAX:
        host_value(opcode);
        return;
    case PMC_EXMSG: {
        const uint32_t n = addr();
        error_message(n, addr());
        return;
    }
    case PMC_CMP3D: case PMC_CVTCD: case PMC_CVTCFD: case PMC_CVTDC: case PMC_CVTDFC: case PMC_CVTIE:
    case PMC_CVTEI: case PMC_RNDD: case PMC_RNDDC: case PMC_TRND: case PMC_TRNDC: case PMC_LSTD:
    case PMC_ADDDN: case PMC_SUBDN: case PMC_SUBDD: case PMC_ADDMDN: case PMC_MBTD: case PMC_NXTD:
        date_op(at, opcode);
        return;
    case PMC_MOVN: case PMC_CMP3N: case PMC_CVTCN: case PMC_CVTNI: case PMC_CVTNFC: case PMC_CVTIN:
    case PMC_NEGN: case PMC_ADDN: case PMC_SUBN: case PMC_MULN: case PMC_DIVN:
        number_op(at, opcode);
        return;
    case PMC_CVTLC: case PMC_CVTCL: case PMC_CVTCFL: case PMC_CVTLFC:
        label_op(opcode);
        return;
    default:
        illegal();
        return;
    }
}

// An instruction run in full from its bytes, as the main loop runs it: PC at the instruction,
// a breakpoint byte a debugger left standing for the stored instruction.
void full_step(machine &m, uint32_t at)
{
    m.reg[PMC_PC] = at;
    m.pos = at + 1;
    uint8_t opcode = m.mem[at];
    if (opcode == PMC_BREAKPOINT)
        opcode = static_cast<uint8_t>(pbb_original_byte(m.ictx, m.code_offset(at)));
    m.step(at, opcode);
}

// A record that runs out of the decoded loop, PC and position set: the texts with the record's
// operands, without the step's decoding (an operand's pointer is loaded as the step loads it,
// in operand order), anything else as the step runs it. Kept out of the loop, whose registers
// stay with its own handlers.
[[gnu::noinline]] void run_record(machine &m, const pmc_decoded_op &op, uint32_t at)
{
    auto operand = [&](int i) {
        const uint32_t a = m.reg[op.reg[i]] + op.displacement[i];
        return (op.deref >> i) & 1 ? m.ld(a) : a;
    };
    switch (op.kind) {
    case PMC_DK_CONC3: {
        m.pos = at + op.length;
        const uint32_t c1 = operand(0), c2 = operand(1);
        m.concatenate(c1, c2, operand(2));
        return;
    }
    case PMC_DK_MOVC: {
        m.pos = at + op.length;
        const uint32_t c1 = operand(0), maximum = operand(1);
        m.move_text(op.opcode, c1, maximum, op.extra != 0, operand(2));
        return;
    }
    case PMC_DK_RLSM:
        m.pos = at + op.length;
        m.cut_back(op.extra, operand(0));
        return;
    default:
        m.step(at, op.opcode);
        return;
    }
}

// The decoded loop: runs the running view's decoded records (decoded_code.h) from one
// instruction on. The integer moves, adds, compares and branches of plain operands and the
// calls run from their records, with the machine's state in locals, frames and texts from
// their records through the machine's own routines; any other instruction,
// and one of those whose values are null, overflow or lie outside their bounds, runs in full
// through step(), which then raises or faults as it must. Every instruction is counted for the
// interrupt check as the main loop counts it, and the loop returns to it when the check is
// due, when the run ends or fails, or when control leaves the view's code (a call into another
// instantiation, or a position that is no instruction start, which the full step refuses).
// PCs stay the m-code's own: a record knows its code offset, and the view's code lies in one
// run of memory from `base`.
struct decoded_loop {
    uint32_t view = 0xffffffff;   // the machine's view the records belong to
    pmc_decoded_code *code = nullptr;
    uint32_t base = 0;
    uint32_t ds = 0;              // the view's descriptor, whose constants the records hold
    // What each instantiation's view gave when it was first looked up in this run, so that
    // the calls and returns that switch views between packages look again at no page table.
    struct known_view {
        bool looked = false;
        pmc_decoded_code *code = nullptr;
        uint32_t base = 0, ds = 0;
    } known[PMC_INSTANTIATIONS];

    // The running view's records: none when its pages do not lie end to end below the
    // memory's writable part (pfrins lays them so, where m-code cannot write).
    pmc_decoded_code *records(machine &m)
    {
        if (m.view == view)
            return code;
        view = m.view;
        const pmc_memory &mm = m.ictx->memory;
        if (mm.running == 0 || mm.running > mm.instantiation_count) {
            code = nullptr;
            return code;
        }
        known_view &k = known[mm.running - 1];
        if (!k.looked) {
            k.looked = true;
            k.code = look_up(m, k.base);
            k.ds = mm.descriptor;
        }
        code = k.code;
        base = k.base;
        ds = k.ds;
        return code;
    }

    static pmc_decoded_code *look_up(machine &m, uint32_t &base)
    {
        const pmc_memory &mm = m.ictx->memory;
        if (m.size < 64 || mm.writable > m.size - 8)
            return nullptr;
        // The records are the unit's code as it stands; the memory holds the code the view was
        // instantiated from, which a unit made again since no longer has.
        pmc_decoded_code *d = pmc_decoded(m.ectx, m.running_unit());
        if (!d || mm.instantiations[mm.running - 1].code_source != d->code ||
            mm.page_count != (d->code_size + PMC_PAGE_SIZE - 1) / PMC_PAGE_SIZE)
            return nullptr;
        uint32_t first = 0;
        for (uint32_t p = 0; p < mm.page_count; ++p) {
            const uint8_t *e = pmc_at(m.ictx, mm.page_table + 24 * p, 16);
            if (!e)
                return nullptr;
            uint32_t at, start, length;
            std::memcpy(&at, e, 4);
            std::memcpy(&start, e + 8, 4);
            std::memcpy(&length, e + 12, 4);
            if (p == 0)
                first = at;
            const uint32_t rest = d->code_size - p * PMC_PAGE_SIZE;
            if (at != first + p * PMC_PAGE_SIZE || start != p * PMC_PAGE_SIZE ||
                length != (rest < uint32_t{PMC_PAGE_SIZE} ? rest : uint32_t{PMC_PAGE_SIZE}))
                return nullptr;
        }
        if (first < 16 || static_cast<uint64_t>(first) + d->code_size > mm.writable)
            return nullptr;
        base = first;
        return d;
    }

    // Runs from `at`, which the main loop has counted; afterwards m.pos (with m.page and m.cond)
    // is where the main loop goes on, not yet counted, unless m.way ends the run.
    void run(machine &m, uint32_t at, int &countdown)
    {
        pmc_decoded_code *const d = records(m);
        uint32_t k;
        // The records hold the view's constants: they run while DS is the view's descriptor.
        if (!d || m.reg[PMC_DS] != ds || at - base >= d->code_size || (k = d->index[at - base]) == PMC_NO_RECORD) {
            full_step(m, at);
            return;
        }
#if defined(__GNUC__)
        // Direct threading: each record holds its handler's address.
        static const void *const handlers[PMC_DK_KINDS] = {
            &&full, &&addi, &&subi, &&addi_constant, &&subi_constant, &&movi, &&mova, &&cmp3i, &&cmp3i_branch,
            &&cmp3i_constant, &&cmp3i_constant_branch, &&branch, &&call, &&full, &&full, &&full, &&full, &&full,
            &&leave};
        if (!d->threaded) {
            for (uint32_t i = 0; i <= d->count; ++i)
                d->ops[i].handler = handlers[d->ops[i].kind];
            d->threaded = 1;
        }
#define DISPATCH() goto *op->handler
#else
#define DISPATCH() goto dispatch
#endif
        // The instruction at p next, when the interrupt check is not due before it.
#define NEXT(p)                                                                                                         \
    do {                                                                                                               \
        op = (p);                                                                                                      \
        if (left <= 1)                                                                                                 \
            goto due;                                                                                                  \
        --left;                                                                                                        \
        DISPATCH();                                                                                                    \
    } while (0)

        uint8_t *const mem = m.mem;
        uint32_t *const reg = m.reg;
        const pmc_decoded_op *const ops = d->ops;
        const uint32_t writable = m.writable;
        // The bounds as single unsigned compares: an integer slot is readable when its address
        // less 16 is at most read_span, writable when its address less `writable` is at most
        // write_span (records() made sure the memory is large enough for these).
        const uint32_t read_span = m.size - 24, write_span = m.size - 8 - writable;
        uint8_t cond = m.cond;
        int left = countdown;
        const pmc_decoded_op *op = ops + k;
        DISPATCH();

#if !defined(__GNUC__)
    dispatch:
        switch (op->kind) {
        case PMC_DK_ADDI: goto addi;
        case PMC_DK_SUBI: goto subi;
        case PMC_DK_ADDI_CONSTANT: goto addi_constant;
        case PMC_DK_SUBI_CONSTANT: goto subi_constant;
        case PMC_DK_MOVI: goto movi;
        case PMC_DK_MOVA: goto mova;
        case PMC_DK_CMP3I: goto cmp3i;
        case PMC_DK_CMP3I_BRANCH: goto cmp3i_branch;
        case PMC_DK_CMP3I_CONSTANT: goto cmp3i_constant;
        case PMC_DK_CMP3I_CONSTANT_BRANCH: goto cmp3i_constant_branch;
        case PMC_DK_BRANCH: goto branch;
        case PMC_DK_CALL: goto call;
        case PMC_DK_LEAVE: goto leave;
        default: goto full;
        }
#endif

        // An integer operand's 8 bytes (indicator, length, value) from its plain address, or,
        // for a constant the record holds, its value; a slot outside its bounds or a null runs
        // the full instruction.
#define INTEGER(i, into)                                                                                               \
    do {                                                                                                               \
        const uint32_t at_ = reg[op->reg[i]] + op->displacement[i];                                                    \
        if (at_ - 16u > read_span)                                                                                     \
            goto full;                                                                                                 \
        uint64_t v_;                                                                                                   \
        std::memcpy(&v_, mem + at_, 8);                                                                                \
        if (static_cast<uint16_t>(v_) != 0)                                                                            \
            goto full;                                                                                                 \
        into = static_cast<int32_t>(v_ >> 32);                                                                         \
    } while (0)
#define CONSTANT(i, into) into = static_cast<int32_t>(op->displacement[i])
        // ADDI and SUBI also count -2147483648 as an overflow: the full instruction raises.
#define ARITHMETIC(second, overflows)                                                                                  \
    do {                                                                                                               \
        const uint32_t c = reg[op->reg[2]] + op->displacement[2];                                                      \
        if (c - writable > write_span)                                                                                 \
            goto full;                                                                                                 \
        int32_t x, y, r;                                                                                               \
        INTEGER(0, x);                                                                                                 \
        second(1, y);                                                                                                  \
        if (overflows(x, y, &r) || r == INT32_MIN)                                                                     \
            goto full;                                                                                                 \
        std::memset(mem + c, 0, 2);                                                                                    \
        std::memcpy(mem + c + 4, &r, 4);                                                                               \
        NEXT(op + 1);                                                                                                  \
    } while (0)
        // A compare is mostly followed by its branch: taken here, without a second dispatch,
        // the branch counted as an instruction of its own.
#define COMPARE(second, fused)                                                                                         \
    do {                                                                                                               \
        int32_t x, y;                                                                                                  \
        INTEGER(0, x);                                                                                                 \
        second(1, y);                                                                                                  \
        cond = x < y ? PMC_LESS : x == y ? PMC_EQUAL : PMC_GREATER;                                                    \
        if (!(fused) || left <= 2)                                                                                     \
            NEXT(op + 1);                                                                                              \
        --left;                                                                                                        \
        NEXT((op->taken >> cond) & 1 ? ops + op[1].target : op + 2);                                                   \
    } while (0)

    addi:
        ARITHMETIC(INTEGER, __builtin_add_overflow);
    subi:
        ARITHMETIC(INTEGER, __builtin_sub_overflow);
    addi_constant:
        ARITHMETIC(CONSTANT, __builtin_add_overflow);
    subi_constant:
        ARITHMETIC(CONSTANT, __builtin_sub_overflow);
    cmp3i:
        COMPARE(INTEGER, false);
    cmp3i_branch:
        COMPARE(INTEGER, true);
    cmp3i_constant:
        COMPARE(CONSTANT, false);
    cmp3i_constant_branch:
        COMPARE(CONSTANT, true);
    movi: {
        const uint32_t a = reg[op->reg[0]] + op->displacement[0], b = reg[op->reg[1]] + op->displacement[1];
        if (a - 16u > read_span || b - writable > write_span)
            goto full;
        std::memmove(mem + b, mem + a, 8);
        NEXT(op + 1);
    }
    mova: {
        // An argument's address into its slot: the set-up of every built-in call.
        const uint32_t a = reg[op->reg[0]] + op->displacement[0], b = reg[op->reg[1]] + op->displacement[1];
        if (b - writable > write_span)
            goto full;
        std::memcpy(mem + b, &a, 4);
        NEXT(op + 1);
    }
    branch:
        NEXT((op->taken >> cond) & 1 ? ops + op->target : op + 1);
    call: {
        // The eight registers, PC past the call, and the page go to words 3 to 11 of the
        // current frame record; AP := FP; the callee's ENTER is the target.
        const uint32_t record = reg[PMC_ST], saved = record + 3 * 4;
        if (!record || saved < writable || static_cast<uint64_t>(saved) + 9 * 4 > m.size)
            goto full;
        reg[PMC_PC] = base + op->offset + op->length;
        const uint32_t page = op->offset / PMC_PAGE_SIZE;
        std::memcpy(mem + saved, reg, 8 * 4);
        std::memcpy(mem + saved + 8 * 4, &page, 4);
        reg[PMC_AP] = reg[PMC_FP];
        m.ictx->state |= CALL_PENDING;
        NEXT(ops + op->target);
    }
    full: {
        const uint32_t at_full = base + op->offset;
        reg[PMC_PC] = at_full;
        m.pos = at_full + 1;
        m.page = op->offset / PMC_PAGE_SIZE;
        m.cond = cond;
        // Frames are made and left straight from the loop, with the record's operands.
        if (op->kind == PMC_DK_ENTER) {
            m.pos = at_full + op->length;
            m.enter(static_cast<int32_t>(op->displacement[0]), static_cast<int16_t>(op->reg[0]));
        } else if (op->kind == PMC_DK_RET) {
            m.pos = at_full + op->length;
            m.ret();
        } else {
            run_record(m, *op, at_full);
        }
        cond = m.cond;
        if (m.way != KEEP_GOING || m.view != view || reg[PMC_DS] != ds)
            goto left_view;
        const uint32_t o = m.pos - base;
        uint32_t j;
        if (o >= d->code_size || (j = d->index[o]) == PMC_NO_RECORD)
            goto left_view;
        NEXT(ops + j);
    }
    leave:
        // Past the last record: the bytes after the code run in full, as the main loop would.
        m.cond = cond;
        full_step(m, base + op->offset);
        countdown = left;
        return;
    due:
        m.pos = base + op->offset;
        m.page = op->offset / PMC_PAGE_SIZE;
    left_view:
        m.cond = cond;
        countdown = left;
#undef COMPARE
#undef ARITHMETIC
#undef CONSTANT
#undef INTEGER
#undef NEXT
#undef DISPATCH
    }
};

bool is_call(uint8_t opcode)
{
    return opcode == PMC_CALL || opcode == PMC_XCAL || opcode == PMC_RCAL || opcode == PMC_ICAL ||
           opcode == PMC_INSTS || opcode == PMC_INSTB;
}

// The reporting step: a break request turns the event into a break; the debugger callback
// gets every event but the interpreter's own event 1; afterwards the frames' step flags are
// cleared and, while the debugger steps by lines, the current frame steps from this line.
void report(machine &m, psi_host_callback callback, uint32_t event)
{
    pei_context *ictx = m.ictx;
    if (ictx->debug_state == 0)
        pbzchk(m.ectx, ictx);
    if (ictx->debug_state != 1)
        return;
    ictx->page = m.page;
    if (ictx->flags & PBB_BREAK) {
        ictx->flags &= ~static_cast<uint32_t>(PBB_BREAK | 0x30 | PBB_STEP_INTO);
        event = (ictx->flags & PBB_BREAK_AS_20) ? PBB_EVENT_BREAK_20 : PBB_EVENT_BREAK;
    }
    if (event != PBB_EVENT_ENTER && callback(m.ectx, m.ectx->host_handle, ictx, event))
        ictx->requests |= 2;
    if (event == PBB_EVENT_END)
        return;
    for (uint32_t record = m.reg[PMC_ST]; record; record = m.ld(record + PMC_FRAME_PREVIOUS))
        m.st(record + PMC_FRAME_STEP_FLAGS, m.ld(record + PMC_FRAME_STEP_FLAGS) & ~5u);
    if ((ictx->flags & PBB_STEP_LINES) && !(ictx->requests & 2) && m.reg[PMC_ST]) {
        m.st(m.reg[PMC_ST] + PMC_FRAME_STEP_FLAGS, m.ld(m.reg[PMC_ST] + PMC_FRAME_STEP_FLAGS) | 1);
        pbb_set_step_window(ictx, m.reg, m.page);
    }
}

// Releases every frame from ST outward, cutting the frame stack back to the first one.
void release_frames(machine &m)
{
    while (m.reg[PMC_ST]) {
        const uint32_t record = m.reg[PMC_ST];
        const int32_t level = static_cast<int32_t>(m.ld(record + 8));
        m.st(m.reg[PMC_DPF] + static_cast<uint32_t>(level * 4), m.ld(record));
        m.reg[PMC_SP] = m.reg[PMC_FP];
        m.release_frame(record);
        const uint32_t previous = m.ld(record + 4);
        if (previous) {
            for (int r = 0; r < 8; ++r)
                m.reg[r] = m.ld(previous + (3 + r) * 4);
            m.follow_dl1();
        } else {
            m.reg[PMC_ST] = 0;
        }
    }
}

} // namespace

extern "C" {

void pmc_close_cursors(pei_context *ictx)
{
    if (!ictx->cursors)
        return;
    psi_engine_context *ectx = ictx->ectx;
    psi_host_callback close = ectx->process && ectx->process->callbacks ? ectx->process->callbacks[29] : nullptr;
    for (uint32_t n = 1; n <= PMC_CURSORS; ++n) {
        if (!ictx->cursors->entries[n - 1].open || ictx->cursors->entries[n - 1].held)
            continue;
        ictx->cursors->entries[n - 1].open = 0;
        if (kgi_object *object = ictx->cursors->entries[n - 1].object) {
            pmc_kernel_close(ictx, object, ictx->cursors->entries[n - 1].kernel_number,
                             ictx->cursors->entries[n - 1].frame);
            continue;
        }
        if (close)
            close(ectx, ectx->host_handle, ictx->call_handle, n, ictx->unit, nullptr);
    }
    ictx->opening_cursor = 0;
    ictx->implicit_cursor = 0;
}

namespace {

// A machine over the context's memory and a register block, for the frame queries.
void attach(machine &m, pei_context *ictx, uint32_t *regs, uint32_t page)
{
    m.ictx = ictx;
    m.ectx = ictx->ectx;
    m.mem = ictx->memory.bytes;
    m.size = ictx->memory.size;
    m.writable = ictx->memory.writable;
    m.reg = regs;
    m.page = page;
    m.pos = regs[PMC_PC];
}

} // namespace

uint32_t pfrexc(pei_context *ictx, uint32_t *regs, uint32_t *page)
{
    machine m;
    attach(m, ictx, regs, *page);
    const int r = m.search();
    if (r == 9)
        regs[PMC_PC] = m.pos;
    *page = m.page;
    return static_cast<uint32_t>(r);
}

uint32_t pfrust(pei_context *ictx, uint32_t record, uint32_t *regs)
{
    machine m;
    attach(m, ictx, regs, ictx->page);
    m.release_frame(record);
    return m.ld(record + 4);
}

uint32_t pfrfln(pei_context *ictx, const uint32_t *regs, uint32_t page)
{
    if (!ictx->memory.bytes || page >= ictx->memory.page_count)
        return 0;
    uint32_t copy[PMC_REGISTERS];
    std::memcpy(copy, regs, sizeof copy);
    machine m;
    attach(m, ictx, copy, page);
    return m.source_line(regs[PMC_PC]);
}

pl_library_unit *pfrgnc(pei_context *ictx, int32_t n)
{
    psi_engine_context *ectx = ictx->ectx;
    if (n == 0)
        pppjmp(ectx, INTERNAL_RUNTIME_NO_ARGUMENTS, 0, 0);
    const uint32_t *regs = ictx->live_registers ? ictx->live_registers : ictx->registers;
    uint32_t frames = 0;
    for (uint32_t record = regs[PMC_ST]; record && frames < 1u << 20; ++frames) {
        const uint8_t *p = pmc_at(ictx, record + 4, 4);
        if (!p)
            break;
        std::memcpy(&record, p, 4);
    }
    if (n < 0)
        n += static_cast<int32_t>(frames) + 1;
    if (n <= 0 || static_cast<uint32_t>(n) > frames)
        return nullptr;
    // Frame 1 runs in the running instantiation; frame k in the one its caller's record saved.
    uint32_t dl1 = regs[PMC_DL1];
    uint32_t record = regs[PMC_ST];
    for (int32_t k = 1; k < n && record; ++k) {
        const uint8_t *p = pmc_at(ictx, record + 4, 4);
        if (!p)
            return nullptr;
        std::memcpy(&record, p, 4);
        const uint8_t *saved = record ? pmc_at(ictx, record + (3 + PMC_DL1) * 4, 4) : nullptr;
        if (saved)
            std::memcpy(&dl1, saved, 4);
    }
    const uint32_t handle = pmc_instantiation_of(ictx, dl1);
    return handle ? ictx->memory.instantiations[handle - 1].unit : ictx->unit;
}

uint32_t pmc_reserve(pei_context *ictx, uint32_t n)
{
    return pmc_stack_push(ictx, &ictx->registers[PMC_TP], n);
}

uint8_t *pmc_at(pei_context *ictx, uint32_t address, uint32_t length)
{
    const pmc_memory &m = ictx->memory;
    if (!m.bytes)
        return nullptr;
    if (address < 16 || address > m.size || length > m.size - address)
        return pmc_state_at(&m, address, length);
    return m.bytes + address;
}

uint8_t *pmc_state_at(const pmc_memory *m, uint32_t address, uint32_t length)
{
    if (!(address & PMC_STATE_ADDRESSES))
        return nullptr;
    const uint32_t index = (address & ~PMC_STATE_ADDRESSES) >> PMC_STATE_SHIFT;
    const uint32_t offset = address & ((1u << PMC_STATE_SHIFT) - 1);
    if (index >= m->instantiation_count)
        return nullptr;
    const pmc_instantiation &n = m->instantiations[index];
    if (!n.state_cells || offset > n.variables_size || length > n.variables_size - offset)
        return nullptr;
    return n.state_cells + offset;
}

uint32_t pmc_run(pei_context *ictx)
{
    machine m;
    m.ictx = ictx;
    m.ectx = ictx->ectx;
    m.mem = ictx->memory.bytes;
    m.size = ictx->memory.size;
    m.writable = ictx->memory.writable;
    uint32_t regs[PMC_REGISTERS];
    std::memcpy(regs, ictx->registers, sizeof regs);
    m.reg = regs;
    m.page = ictx->page;
    m.pos = regs[PMC_PC];
    m.cond = ictx->saved_flags;
    ictx->live_registers = regs;
    ictx->live_page = &m.page;
    // The host's callbacks of this run may ask which statement runs (peigcd).
    m.ectx->invocation = ictx;
    psi_host_callback interrupt = m.slot(22);
    psi_host_callback debugger = m.slot(24);
    m.debugger = debugger && (ictx->kind == PEI_KIND_INDEPENDENT ||
                              (m.ectx->session && m.ectx->session->session_mode == 2));
    if (m.debugger)
        pbb_run_started(ictx);
    kg_context *kctx = m.ectx->kctx;
    int countdown = COUNTDOWN;
    decoded_loop decoded;

    const int code = kge_protected(kctx, [&] {
        uint32_t pending = 0;
        bool delivered = false;
        for (;;) {
            if (--countdown == 0) {
                countdown = COUNTDOWN;
                if (!(ictx->state & CALL_PENDING) && interrupt) {
                    char scratch[64] = {};
                    if (interrupt(m.ectx, m.ectx->host_handle, scratch)) {
                        if (m.debugger) {
                            pending = PBB_EVENT_INTERRUPT;
                        } else {
                            ictx->state = PEI_ABORTED;
                            kgerse(kctx);
                        }
                    }
                }
            }
            uint32_t at = m.pos;
            if (!m.debugger) {
                // Without a debugger the decoded records run, until the interrupt check is due
                // or control leaves the running view's code.
                decoded.run(m, at, countdown);
                if (m.way != KEEP_GOING)
                    return;
                continue;
            }
            regs[PMC_PC] = at;
            uint8_t opcode = m.mem[at];
            if (ictx->flags & PBB_ABORT) {
                ictx->state = PEI_ABORTED;
                kgerec0(kctx, nullptr, 6543);
                m.way = UNWIND;
                return;
            }
            if (const uint32_t record = regs[PMC_ST]; record && !pending && !delivered) {
                const uint32_t flags = m.ld(record + PMC_FRAME_STEP_FLAGS);
                if ((flags & 4) && is_call(opcode)) {
                    pending = PBB_EVENT_CALL;
                } else if ((flags & 1) && opcode != PMC_ENTER && opcode != PMC_ENTHF && opcode != PMC_BREAKPOINT) {
                    const uint32_t offset = m.code_offset(at);
                    if ((offset < ictx->step_start || offset >= ictx->step_end) && --ictx->step_count <= 0) {
                        if (flags & 4) {
                            pending = PBB_EVENT_CALL;
                        } else if (flags & 2) {
                            pending = PBB_EVENT_STEP_ONCE;
                            m.st(record + PMC_FRAME_STEP_FLAGS, flags & ~2u);
                        } else {
                            pending = PBB_EVENT_LINE;
                        }
                    }
                }
            }
            if (opcode == PMC_BREAKPOINT && !delivered && !pending)
                pending = PBB_EVENT_BREAKPOINT;
            if (pending && opcode != PMC_ENTER && opcode != PMC_ENTHF) {
                const uint32_t event = pending;
                pending = 0;
                delivered = true;
                report(m, debugger, event);
                if (event == PBB_EVENT_INTERRUPT && !(ictx->flags & 0x100)) {
                    ictx->state = PEI_ABORTED;
                    m.way = UNWIND;
                    return;
                }
                // The debugger may have moved the run or patched its code: decode again.
                m.pos = regs[PMC_PC];
                continue;
            }
            delivered = false;
            m.pos = at + 1;
            if (opcode == PMC_BREAKPOINT)
                opcode = static_cast<uint8_t>(pbb_original_byte(ictx, m.code_offset(at)));
            m.step(at, opcode);
            if (m.asked_event) {
                const uint32_t event = m.asked_event;
                m.asked_event = 0;
                report(m, debugger, event);
                delivered = true;
                m.pos = regs[PMC_PC];
                continue;
            }
            if (m.way == END_OF_RUN || m.way == UNHANDLED) {
                report(m, debugger, PBB_EVENT_END);
                return;
            }
            if (m.way != KEEP_GOING)
                return;
            if ((opcode == PMC_ENTER || opcode == PMC_ENTHF) && regs[PMC_ST] && !m.ld(regs[PMC_ST] + PMC_FRAME_PREVIOUS)) {
                // A run's first frame: the debugger gets the run before its first instruction.
                report(m, debugger, PBB_EVENT_ENTER);
                delivered = true;
            }
        }
    }, [&](int) {});

    // However the run stops, its handler's barrier leaves the kernel's chain.
    drop_barrier(kctx, &ictx->error_barrier);
    if (code) {
        std::memcpy(ictx->registers, regs, sizeof regs);
        ictx->page = m.page;
        ictx->live_registers = nullptr;
        ictx->live_page = nullptr;
        // The run leaves the debugged list however it ends: a context destroyed after an error
        // must not stay on it.
        if (m.debugger)
            pbb_run_ended(ictx);
        kgerse(kctx);
    }
    if (m.way == END_OF_RUN)
        ictx->state = PEI_FINISHED;
    else if (m.way == UNHANDLED)
        ictx->state = PEI_UNHANDLED;
    release_frames(m);
    ictx->live_registers = nullptr;
    ictx->live_page = nullptr;
    if (ictx->active_calls)
        --ictx->active_calls;
    if (m.debugger)
        pbb_run_ended(ictx);
    regs[PMC_ST] = 0;
    // The stacks stand at their bases again, and what they grew into goes back to the area.
    for (const int r : {PMC_SP, PMC_TP}) {
        regs[r] = pfrsrs(ictx, regs[r]);
        pfrsfm(ictx, regs[r]);
    }
    ictx->flags |= 1;
    std::memcpy(ictx->registers, regs, sizeof regs);
    ictx->page = m.page;
    return ictx->state & ~CALL_PENDING;
}

} // extern "C"
