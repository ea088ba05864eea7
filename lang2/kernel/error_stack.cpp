// The error stack of a kg context: recording errors with their arguments, signalling,
// internal and fatal errors, unwinding to the innermost protected region, reset, deletion
// and the queries.
//
// Invariants:
//  1. count <= 32; entries[0..count) are the recorded errors, oldest first.
//  2. The argument data of the entries lie in the argument buffer in entry order, oldest
//     lowest, without gaps; next_free is the end of the newest data.
//  3. Frames form a chain from innermost_frame with frame_depth links; barriers form a chain
//     from innermost_barrier, each keeping the count, depth and next_free of its start.
//  4. Signalling never removes entries; only kgeres, kgermsg, kgeces, kgedec and kgedbc do.
//
// Unwinding (kgepop) is a forced unwind of the stack from the signalling call up to the
// function that owns the innermost frame, so destructors of every frame in between run,
// then a return into the frame's saved context. Nothing a catch clause names can see it.
#include "kernel_internal.h"

#include "core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unwind.h>

namespace kg {

void print(kg_context *ctx, const char *format, ...)
{
    if (!ctx->vector || !ctx->vector->print)
        return;
    char line[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    ctx->vector->print(ctx, "%s", line);
}

void nested_dump(kg_context *ctx, const char *limit_text)
{
    kg_error_part &e = ctx->error;
    if (e.nested_dump_count >= KGE_NESTED_DUMP_LIMIT) {
        print(ctx, "%s", limit_text);
    } else {
        ++e.nested_dump_count;
        if (ctx->vector && ctx->vector->dump)
            ctx->vector->dump(ctx, 3);
    }
    e.nested_dump_count = 0;
}

size_t unsigned_digits(uint32_t value, char out[10])
{
    char reversed[10];
    size_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    for (size_t i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

void collect_arguments(const kg_error_entry &entry, entry_arguments &out)
{
    out.count = 0;
    if (entry.kind != KGE_KIND_CODE || !entry.u.e.arguments)
        return;
    const char *p = entry.u.e.arguments;
    for (int32_t i = 0; i < entry.u.e.argument_count && out.count < 8; ++i) {
        uint32_t length;
        std::memcpy(&length, p + 1, 4);
        out.text[out.count] = p + 5;
        out.length[out.count] = length;
        ++out.count;
        p += 5 + length;
    }
}

} // namespace kg

using kg::print;

namespace {

// Where an entry's arguments come from: a whole-message text, or an internal number and
// the caller's N argument groups.
struct argument_source {
    const char *whole = nullptr;
    int whole_length = 0;
    bool has_internal = false;
    uint32_t internal_number = 0;
    int n = 0;
    va_list *args = nullptr;
};

struct one_argument {
    char tag;
    const char *bytes;
    size_t length;
    char digits[10];
};

// Writes the arguments at out within room bytes. Returns false when building stopped
// because 5 bytes or fewer were left for an argument; else the count and size written.
bool build_arguments(const argument_source &src, char *out, size_t room, int32_t &count, size_t &size)
{
    count = 0;
    size = 0;
    auto put = [&](one_argument &a) {
        if (room < a.length + 5) {
            if (room <= 5)
                return false;
            size_t keep = room - 5;
            if (a.tag == 1)
                a.bytes += a.length - keep; // a number keeps its low-order digits
            a.length = keep;
        }
        out[size] = a.tag;
        uint32_t length = static_cast<uint32_t>(a.length);
        std::memcpy(out + size + 1, &length, 4);
        if (a.length)
            std::memcpy(out + size + 5, a.bytes, a.length);
        size += 5 + a.length;
        room -= 5 + a.length;
        ++count;
        return true;
    };
    if (src.whole) {
        one_argument a{2, src.whole, src.whole_length > 0 ? static_cast<size_t>(src.whole_length) : 0, {}};
        return put(a);
    }
    if (src.has_internal) {
        one_argument a{1, nullptr, 0, {}};
        a.length = kg::unsigned_digits(src.internal_number, a.digits);
        a.bytes = a.digits;
        if (!put(a))
            return false;
    }
    for (int i = 0; i < src.n; ++i) {
        one_argument a{};
        if (va_arg(*src.args, int) == 0) {
            a.tag = 1;
            a.length = kg::unsigned_digits(static_cast<uint32_t>(va_arg(*src.args, int32_t)), a.digits);
            a.bytes = a.digits;
        } else {
            a.tag = 2;
            int length = va_arg(*src.args, int);
            a.bytes = va_arg(*src.args, const char *);
            a.length = length > 0 && a.bytes ? static_cast<size_t>(length) : 0;
        }
        if (!put(a))
            return false;
    }
    return true;
}

bool wants_arguments(const argument_source &src)
{
    return src.whole || src.n != 0 || src.has_internal;
}

size_t free_space(const kg_error_part &e)
{
    return static_cast<size_t>(e.end - e.next_free);
}

void event_check(kg_context *ctx, int32_t code)
{
    if (kg::events_on(ctx))
        ctx->vector->event_level(ctx, code);
}

void record(kg_context *ctx, kg_message_facility *f, int32_t code, const argument_source &src)
{
    kg_error_part &e = ctx->error;
    if (e.count == KGE_MAX_ERRORS)
        return;
    kg_error_entry &entry = e.entries[e.count++];
    std::memset(&entry, 0, sizeof entry);
    if (wants_arguments(src)) {
        int32_t count;
        size_t size;
        if (build_arguments(src, e.next_free, free_space(e), count, size)) {
            entry.u.e.argument_count = count;
            entry.u.e.argument_size = static_cast<int32_t>(size);
            entry.u.e.arguments = e.next_free;
            e.next_free += size;
        }
    }
    entry.kind = KGE_KIND_CODE;
    entry.facility = f;
    entry.u.e.code = code;
    if (src.whole)
        entry.flags |= KGE_FLAG_WHOLE_TEXT;
    if (e.mark_request & 0x80000000u) {
        entry.flags |= KGE_FLAG_MARKED;
        e.mark_request = 0;
    }
}

int32_t barrier_count(const kg_error_part &e)
{
    return e.innermost_barrier ? e.innermost_barrier->count : 0;
}

constexpr size_t kBelowScratch = 256;

void record_below(kg_context *ctx, kg_message_facility *f, int32_t code, const argument_source &src)
{
    kg_error_part &e = ctx->error;
    if (e.count == KGE_MAX_ERRORS)
        return;
    const int32_t b = barrier_count(e);
    int32_t lowest_with_data = -1;
    for (int32_t i = b; i < e.count; ++i)
        if (e.entries[i].kind == KGE_KIND_CODE && e.entries[i].u.e.arguments) {
            lowest_with_data = i;
            break;
        }
    std::memmove(&e.entries[b + 1], &e.entries[b], static_cast<size_t>(e.count - b) * sizeof(kg_error_entry));
    ++e.count;
    kg_error_entry &entry = e.entries[b];
    std::memset(&entry, 0, sizeof entry);
    if (wants_arguments(src)) {
        int32_t count;
        size_t size;
        if (lowest_with_data < 0) {
            if (build_arguments(src, e.next_free, free_space(e), count, size)) {
                entry.u.e.argument_count = count;
                entry.u.e.argument_size = static_cast<int32_t>(size);
                entry.u.e.arguments = e.next_free;
                e.next_free += size;
            }
        } else {
            char scratch[kBelowScratch];
            size_t room = free_space(e) < kBelowScratch ? free_space(e) : kBelowScratch;
            if (build_arguments(src, scratch, room, count, size) && size) {
                char *gap = e.entries[lowest_with_data + 1].u.e.arguments;
                core_copy_bytes(gap + size, gap, static_cast<size_t>(e.next_free - gap));
                core_copy_bytes(gap, scratch, size);
                for (int32_t i = b + 1; i < e.count; ++i)
                    if (e.entries[i].kind == KGE_KIND_CODE && e.entries[i].u.e.arguments)
                        e.entries[i].u.e.arguments += size;
                entry.u.e.argument_count = count;
                entry.u.e.argument_size = static_cast<int32_t>(size);
                entry.u.e.arguments = gap;
                e.next_free += size;
            }
        }
    }
    entry.kind = KGE_KIND_CODE;
    entry.facility = f;
    entry.u.e.code = code;
    if (src.whole)
        entry.flags |= KGE_FLAG_WHOLE_TEXT;
}

// The errors reachable by n: inside a handler, those since the barrier that encloses the
// innermost one.
bool in_range(const kg_error_part &e, int32_t n)
{
    const kg_handler_barrier *outer = e.innermost_barrier ? e.innermost_barrier->previous : nullptr;
    const int32_t floor = outer ? outer->count : 0;
    return n >= 1 && n <= e.count - floor;
}

void delete_at(kg_error_part &e, int32_t index)
{
    kg_error_entry &entry = e.entries[index];
    const size_t size = entry.kind == KGE_KIND_CODE && entry.u.e.arguments ? static_cast<size_t>(entry.u.e.argument_size) : 0;
    if (e.innermost_barrier && e.innermost_barrier->count > index) {
        e.innermost_barrier->count -= 1;
        e.innermost_barrier->next_free -= size;
    }
    if (size) {
        char *data = entry.u.e.arguments;
        core_copy_bytes(data, data + size, static_cast<size_t>(e.next_free - (data + size)));
        e.next_free -= size;
        for (int32_t i = index + 1; i < e.count; ++i)
            if (e.entries[i].kind == KGE_KIND_CODE && e.entries[i].u.e.arguments)
                e.entries[i].u.e.arguments -= size;
    }
    std::memmove(&e.entries[index], &e.entries[index + 1],
                 static_cast<size_t>(e.count - index - 1) * sizeof(kg_error_entry));
    e.count -= 1;
}

int get_argument(const kg_error_entry &entry, int32_t a, int *is_text, uint32_t *value, const char **pointer)
{
    if (entry.kind != KGE_KIND_CODE || a < 1 || a > entry.u.e.argument_count || !entry.u.e.arguments)
        return 0;
    const char *p = entry.u.e.arguments;
    for (int32_t i = 1;; ++i) {
        uint32_t length;
        std::memcpy(&length, p + 1, 4);
        if (i == a) {
            if (p[0] == 2) {
                *is_text = 1;
                *value = length;
                *pointer = p + 5;
            } else {
                uint32_t v = 0;
                for (uint32_t k = 0; k < length; ++k)
                    v = v * 10 + static_cast<uint32_t>(p[5 + k] - '0');
                *is_text = 0;
                *value = v;
            }
            return 1;
        }
        p += 5 + length;
    }
}

// ---- Unwinding

constexpr _Unwind_Exception_Class kUnwindClass = 0x4b47455057494e44ull; // "KGEPWIND"

struct unwind_record {
    _Unwind_Exception exception;
    kg_context *ctx;
};
static_assert(sizeof(unwind_record) <= sizeof(kg_error_frame::unwind_storage));

[[noreturn]] void jump_into(kg_error_frame *frame)
{
    longjmp(frame->context, frame->code ? frame->code : 1);
}

_Unwind_Reason_Code stop_at_frame(int, _Unwind_Action actions, _Unwind_Exception_Class, _Unwind_Exception *,
                                  _Unwind_Context *context, void *parameter)
{
    auto *frame = static_cast<kg_error_frame *>(parameter);
    // The frame is a local of the function that opened the region: the first unwound
    // function whose call frame lies above it is that function, whose state longjmp restores.
    if ((actions & _UA_END_OF_STACK) || _Unwind_GetCFA(context) > reinterpret_cast<uintptr_t>(frame))
        jump_into(frame);
    return _URC_NO_REASON;
}

// Runs only when a catch clause on the way swallowed the unwinding: the error would be
// lost and the caller's frames left half unwound, so the process ends as for a lost frame.
void unwinding_swallowed(_Unwind_Reason_Code, _Unwind_Exception *exception)
{
    auto *record = reinterpret_cast<unwind_record *>(exception);
    print(record->ctx, "kgepop: an error unwinding to its frame was caught and not passed on\n");
    if (record->ctx->vector && record->ctx->vector->terminate)
        record->ctx->vector->terminate(record->ctx);
    std::abort();
}

[[noreturn]] void unwind_to(kg_context *ctx, kg_error_frame *frame)
{
    auto *record = new (frame->unwind_storage) unwind_record{};
    record->exception.exception_class = kUnwindClass;
    record->exception.exception_cleanup = unwinding_swallowed;
    record->ctx = ctx;
    _Unwind_ForcedUnwind(&record->exception, stop_at_frame, frame);
    // Without unwind information on the way there is nothing to run: restore the frame.
    jump_into(frame);
}

} // namespace

// ---- Entry points

extern "C" {

void kgefpi(kg_context *ctx)
{
    kg_error_part &e = ctx->error;
    e.innermost_frame = nullptr;
    e.innermost_barrier = nullptr;
    e.count = 0;
    e.next_free = e.argument_buffer;
    e.end = e.argument_buffer + KGE_ARGUMENT_BUFFER;
    e.frame_depth = 0;
    e.nested_dump_count = 0;
}

void kgerev(kg_context *ctx, kg_message_facility *f, int32_t code, int n, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    argument_source src;
    src.n = n;
    src.args = &copy;
    record(ctx, f, code, src);
    va_end(copy);
    event_check(ctx, code);
}

void kgerec0(kg_context *ctx, kg_message_facility *f, int32_t code)
{
    record(ctx, f, code, argument_source{});
    event_check(ctx, code);
}

#define KG_FAMILY_MEMBER(name, list, n)                                        \
    void name(kg_context *ctx, kg_message_facility *f, int32_t code, ...)      \
    {                                                                          \
        va_list ap;                                                            \
        va_start(ap, code);                                                    \
        list(ctx, f, code, n, ap);                                             \
        va_end(ap);                                                            \
    }

KG_FAMILY_MEMBER(kgerec1, kgerev, 1)
KG_FAMILY_MEMBER(kgerec2, kgerev, 2)
KG_FAMILY_MEMBER(kgerec3, kgerev, 3)
KG_FAMILY_MEMBER(kgerec4, kgerev, 4)
KG_FAMILY_MEMBER(kgerec5, kgerev, 5)
KG_FAMILY_MEMBER(kgerec6, kgerev, 6)
KG_FAMILY_MEMBER(kgerec7, kgerev, 7)
KG_FAMILY_MEMBER(kgerec8, kgerev, 8)

void kgerem(kg_context *ctx, kg_message_facility *f, int32_t code, const char *text, int length)
{
    argument_source src;
    src.whole = text ? text : "";
    src.whole_length = text ? length : 0;
    record(ctx, f, code, src);
    event_check(ctx, code);
}

void kgerbv(kg_context *ctx, kg_message_facility *f, int32_t code, int n, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    argument_source src;
    src.n = n;
    src.args = &copy;
    record_below(ctx, f, code, src);
    va_end(copy);
    event_check(ctx, code);
}

void kgerbc0(kg_context *ctx, kg_message_facility *f, int32_t code)
{
    record_below(ctx, f, code, argument_source{});
    event_check(ctx, code);
}

KG_FAMILY_MEMBER(kgerbc1, kgerbv, 1)
KG_FAMILY_MEMBER(kgerbc2, kgerbv, 2)
KG_FAMILY_MEMBER(kgerbc3, kgerbv, 3)
KG_FAMILY_MEMBER(kgerbc4, kgerbv, 4)
KG_FAMILY_MEMBER(kgerbc5, kgerbv, 5)
KG_FAMILY_MEMBER(kgerbc6, kgerbv, 6)
KG_FAMILY_MEMBER(kgerbc7, kgerbv, 7)
KG_FAMILY_MEMBER(kgerbc8, kgerbv, 8)

void kgerbm(kg_context *ctx, kg_message_facility *f, int32_t code, const char *text, int length)
{
    argument_source src;
    src.whole = text ? text : "";
    src.whole_length = text ? length : 0;
    record_below(ctx, f, code, src);
    event_check(ctx, code);
}

void kgersc(kg_context *ctx, const kg_system_error_record *r)
{
    kg_error_part &e = ctx->error;
    if (e.count == KGE_MAX_ERRORS)
        return;
    kg_error_entry &entry = e.entries[e.count++];
    std::memset(&entry, 0, sizeof entry);
    entry.kind = KGE_KIND_SYSTEM;
    entry.u.system = *r;
}

namespace {
struct translate_target {
    kg_context *ctx;
    kg_message_facility *f;
};
int record_translated(void *user, uint32_t code, int)
{
    auto *t = static_cast<translate_target *>(user);
    kgerec0(t->ctx, t->f, static_cast<int32_t>(code));
    return 1;
}
int signal_translated(void *user, uint32_t code, int)
{
    auto *t = static_cast<translate_target *>(user);
    kgesec0(t->ctx, t->f, static_cast<int32_t>(code));
}
} // namespace

int kgecrs(kg_context *ctx, kg_message_facility *f, const kg_system_error_record *r)
{
    if (r->code == 0)
        return 0;
    kgersc(ctx, r);
    translate_target t{ctx, f};
    kg_os_error_translate(r, record_translated, &t);
    return 1;
}

void kgecss(kg_context *ctx, kg_message_facility *f, const kg_system_error_record *r)
{
    if (r->code == 0)
        return;
    kgersc(ctx, r);
    translate_target t{ctx, f};
    kg_os_error_translate(r, signal_translated, &t);
}

void kgesev(kg_context *ctx, kg_message_facility *f, int32_t code, int n, va_list args)
{
    kgerev(ctx, f, code, n, args);
    kgepop(ctx, f, code);
}

void kgesec0(kg_context *ctx, kg_message_facility *f, int32_t code)
{
    kgerec0(ctx, f, code);
    kgepop(ctx, f, code);
}

#define KG_SIGNAL_MEMBER(name, n)                                              \
    void name(kg_context *ctx, kg_message_facility *f, int32_t code, ...)      \
    {                                                                          \
        va_list ap;                                                            \
        va_start(ap, code);                                                    \
        kgesev(ctx, f, code, n, ap);                                           \
    }

KG_SIGNAL_MEMBER(kgesec1, 1)
KG_SIGNAL_MEMBER(kgesec2, 2)
KG_SIGNAL_MEMBER(kgesec3, 3)
KG_SIGNAL_MEMBER(kgesec4, 4)
KG_SIGNAL_MEMBER(kgesec5, 5)
KG_SIGNAL_MEMBER(kgesec6, 6)
KG_SIGNAL_MEMBER(kgesec7, 7)
KG_SIGNAL_MEMBER(kgesec8, 8)

void kgesem(kg_context *ctx, kg_message_facility *f, int32_t code, const char *text, int length)
{
    kgerem(ctx, f, code, text, length);
    kgepop(ctx, f, code);
}

} // extern "C"

namespace {
void internal_error(kg_context *ctx, kg_message_facility *f, int32_t number, int n, va_list *args)
{
    argument_source src;
    src.has_internal = true;
    src.internal_number = static_cast<uint32_t>(number);
    src.n = n;
    src.args = args;
    const int32_t code = kg::internal_code(ctx, f);
    record(ctx, f, code, src);
    event_check(ctx, code);
    kg::nested_dump(ctx, "\nkgeriv: reach the maximum nested dump count\n\n");
}
} // namespace

extern "C" {

void kgeriv(kg_context *ctx, kg_message_facility *f, int32_t number, int n, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    internal_error(ctx, f, number, n, &copy);
    va_end(copy);
}

void kgeric0(kg_context *ctx, kg_message_facility *f, int32_t number)
{
    internal_error(ctx, f, number, 0, nullptr);
}

KG_FAMILY_MEMBER(kgeric1, kgeriv, 1)
KG_FAMILY_MEMBER(kgeric2, kgeriv, 2)
KG_FAMILY_MEMBER(kgeric3, kgeriv, 3)
KG_FAMILY_MEMBER(kgeric4, kgeriv, 4)
KG_FAMILY_MEMBER(kgeric5, kgeriv, 5)
KG_FAMILY_MEMBER(kgeric6, kgeriv, 6)
KG_FAMILY_MEMBER(kgeric7, kgeriv, 7)

void kgesiv(kg_context *ctx, kg_message_facility *f, int32_t number, int n, va_list args)
{
    if (kg::event_level(ctx, 30000 + number) == 999)
        return;
    kgeriv(ctx, f, number, n, args);
    kgepop(ctx, f, kg::internal_code(ctx, f));
}

void kgesic0(kg_context *ctx, kg_message_facility *f, int32_t number)
{
    if (kg::event_level(ctx, 30000 + number) == 999)
        return;
    kgeric0(ctx, f, number);
    kgepop(ctx, f, kg::internal_code(ctx, f));
}

KG_FAMILY_MEMBER(kgesic1, kgesiv, 1)
KG_FAMILY_MEMBER(kgesic2, kgesiv, 2)
KG_FAMILY_MEMBER(kgesic3, kgesiv, 3)
KG_FAMILY_MEMBER(kgesic4, kgesiv, 4)
KG_FAMILY_MEMBER(kgesic5, kgesiv, 5)
KG_FAMILY_MEMBER(kgesic6, kgesiv, 6)
KG_FAMILY_MEMBER(kgesic7, kgesiv, 7)

void kgeasi(kg_context *ctx, kg_message_facility *f, int32_t number, int kind, int n, ...)
{
    switch (kind) {
    case 1:
        kgefic(ctx, f, number);
    case 2:
    case 3: {
        if (kg::event_level(ctx, 30000 + number) == 999)
            return;
        va_list ap;
        va_start(ap, n);
        kgeriv(ctx, f, number, n, ap);
        va_end(ap);
        if (kind == 2)
            kgepop(ctx, f, kg::internal_code(ctx, f));
        return;
    }
    case 4:
        event_check(ctx, static_cast<int32_t>(ctx->vector->default_internal_code));
        return;
    default:
        kgefic(ctx, ctx->default_facility, KGE_ERR_BAD_KIND);
    }
}

void kgefic(kg_context *ctx, kg_message_facility *f, int32_t number)
{
    if (number != 0)
        kgeric0(ctx, f, number);
    kgefec(ctx, f, 0);
}

void kgefec(kg_context *ctx, kg_message_facility *f, int32_t code)
{
    if (code != 0)
        record(ctx, f, code, argument_source{});
    const int32_t fatal = kg::fatal_code(ctx, f);
    record(ctx, f, fatal, argument_source{});
    print(ctx, "kgefec: fatal error %d\n", code);
    kg::nested_dump(ctx, "\nkgefec: reach the maximum nested dump count\n\n");
    kg_error_part &e = ctx->error;
    while (e.innermost_frame && !(e.innermost_frame->flags & KGE_FRAME_CATCHES_FATAL) &&
           e.innermost_frame->previous) {
        e.innermost_frame = e.innermost_frame->previous;
        e.frame_depth -= 1;
    }
    kgepop(ctx, f, fatal);
}

void kgepop(kg_context *ctx, kg_message_facility *f, int32_t code)
{
    kg_error_part &e = ctx->error;
    if (!e.innermost_frame) {
        print(ctx, "kgepop: no error frame to pop to for error %d\n", code);
        kg::nested_dump(ctx, "\nkgepop: reach the maximum nested dump count\n\n");
        e.nested_dump_count = 0;
        if (ctx->vector && ctx->vector->terminate)
            ctx->vector->terminate(ctx);
        std::abort();
    }
    if (ctx->vector && ctx->vector->unwind_hook)
        ctx->vector->unwind_hook(ctx, e.frame_depth);
    while (e.innermost_barrier && e.innermost_barrier->frame_depth == e.frame_depth)
        e.innermost_barrier = e.innermost_barrier->previous;
    kg_error_frame *frame = e.innermost_frame;
    e.innermost_frame = frame->previous;
    e.frame_depth -= 1;
    frame->facility = f;
    frame->code = code;
    unwind_to(ctx, frame);
}

void kgerse(kg_context *ctx)
{
    kg_error_part &e = ctx->error;
    if (e.count == 0) {
        kgesic0(ctx, ctx->default_facility, KGE_ERR_RESIGNAL_EMPTY);
        kgepop(ctx, ctx->default_facility, kg::internal_code(ctx, ctx->default_facility));
    }
    const kg_error_entry &newest = e.entries[e.count - 1];
    kgepop(ctx, newest.facility,
           newest.kind == KGE_KIND_CODE ? newest.u.e.code : static_cast<int32_t>(newest.u.system.code));
}

void kgermsg(kg_context *ctx)
{
    kg_error_part &e = ctx->error;
    if (e.innermost_barrier) {
        e.count = e.innermost_barrier->count;
        e.next_free = e.innermost_barrier->next_free;
    } else {
        e.count = 0;
        e.next_free = e.argument_buffer;
    }
}

void kgeres(kg_context *ctx)
{
    kg_error_part &e = ctx->error;
    if (e.count > 0 && (e.entries[e.count - 1].flags & KGE_FLAG_MARKED))
        kgesic1(ctx, ctx->default_facility, KGE_ERR_RESET_MARKED, 0, e.entries[e.count - 1].u.e.code);
    kgermsg(ctx);
}

void kgeces(kg_context *ctx)
{
    kg_error_part &e = ctx->error;
    e.innermost_barrier = nullptr;
    e.count = 0;
    e.next_free = e.argument_buffer;
}

void kgedec(kg_context *ctx, int32_t n)
{
    kg_error_part &e = ctx->error;
    if (in_range(e, n))
        delete_at(e, e.count - n);
}

void kgedbc(kg_context *ctx)
{
    kg_error_part &e = ctx->error;
    const int32_t b = barrier_count(e);
    if (b < e.count)
        delete_at(e, b);
}

int32_t kgegec(kg_context *ctx, int32_t n)
{
    const kg_error_part &e = ctx->error;
    if (!in_range(e, n))
        return 0;
    const kg_error_entry &entry = e.entries[e.count - n];
    return entry.kind == KGE_KIND_CODE ? entry.u.e.code : static_cast<int32_t>(entry.u.system.code);
}

kg_message_facility *kgegef(kg_context *ctx, int32_t n)
{
    const kg_error_part &e = ctx->error;
    return in_range(e, n) ? e.entries[e.count - n].facility : nullptr;
}

int32_t kgegen(kg_context *ctx, int32_t n)
{
    const kg_error_part &e = ctx->error;
    if (!in_range(e, n) || e.entries[e.count - n].kind != KGE_KIND_CODE)
        return 0;
    return e.entries[e.count - n].u.e.argument_count;
}

int kgegep(kg_context *ctx, int32_t n, int32_t a, int *is_text, uint32_t *value, const char **pointer)
{
    const kg_error_part &e = ctx->error;
    return in_range(e, n) ? get_argument(e.entries[e.count - n], a, is_text, value, pointer) : 0;
}

int32_t kgegbc(kg_context *ctx)
{
    const kg_error_part &e = ctx->error;
    const int32_t b = barrier_count(e);
    if (b >= e.count)
        return 0;
    const kg_error_entry &entry = e.entries[b];
    return entry.kind == KGE_KIND_CODE ? entry.u.e.code : static_cast<int32_t>(entry.u.system.code);
}

kg_message_facility *kgegbf(kg_context *ctx)
{
    const kg_error_part &e = ctx->error;
    const int32_t b = barrier_count(e);
    return b < e.count ? e.entries[b].facility : nullptr;
}

int32_t kgegbn(kg_context *ctx)
{
    const kg_error_part &e = ctx->error;
    const int32_t b = barrier_count(e);
    return b < e.count && e.entries[b].kind == KGE_KIND_CODE ? e.entries[b].u.e.argument_count : 0;
}

int kgegbp(kg_context *ctx, int32_t a, int *is_text, uint32_t *value, const char **pointer)
{
    const kg_error_part &e = ctx->error;
    const int32_t b = barrier_count(e);
    return b < e.count ? get_argument(e.entries[b], a, is_text, value, pointer) : 0;
}

int kgebav(kg_context *ctx, const kg_handler_barrier *barrier)
{
    for (const kg_handler_barrier *b = ctx->error.innermost_barrier; b; b = b->previous)
        if (b == barrier)
            return 1;
    return 0;
}

void kgespo(kg_context *ctx)
{
    if (ctx->error.innermost_frame)
        ctx->error.innermost_frame->flags |= KGE_FRAME_OWNER_MARK;
}

int kgefrp(kg_context *ctx)
{
    return ctx->error.innermost_frame && (ctx->error.innermost_frame->flags & KGE_FRAME_OWNER_MARK) ? 1 : 0;
}

void kge_enter_frame(kg_context *ctx, kg_error_frame *frame)
{
    kg_error_part &e = ctx->error;
    frame->previous = e.innermost_frame;
    e.frame_depth += 1;
    e.innermost_frame = frame;
}

void kge_leave_frame(kg_context *ctx, kg_error_frame *frame)
{
    kg_error_part &e = ctx->error;
    const bool was_innermost = e.innermost_frame == frame;
    e.innermost_frame = frame->previous;
    e.frame_depth -= 1;
    if (!was_innermost)
        kgesic0(ctx, ctx->default_facility, KGE_ERR_FRAME_ORDER);
}

void kge_push_barrier(kg_context *ctx, kg_handler_barrier *barrier)
{
    kg_error_part &e = ctx->error;
    barrier->previous = e.innermost_barrier;
    barrier->count = e.count;
    barrier->frame_depth = e.frame_depth;
    barrier->next_free = e.next_free;
    e.innermost_barrier = barrier;
}

void kge_pop_barrier(kg_context *ctx, kg_handler_barrier *barrier)
{
    ctx->error.innermost_barrier = barrier->previous;
}

} // extern "C"
