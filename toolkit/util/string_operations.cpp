// String contexts and the toolkit-string operations made through them. Every text this
// module makes has a NUL behind its last byte that its length does not count.
#include "ut_string.h"

#include "memory_layout.h"
#include "ut_memory.h"

#include <array>
#include <cstring>

// The allocator functions and their context form one set: a text must be freed through the same
// set that made it. `reallocate` may be null, in which case the operations allocate, copy and free
// instead.
struct ut_string_context {
    ut_context *context;
    void *allocator_context;
    ut_alloc_fn allocate;
    ut_realloc_fn reallocate;
    ut_free_fn free;
    ut_string_compare_fn compare;
    void *compare_context;
    int32_t charset;
    // True gives an empty string a one-byte text holding just the NUL; false gives it a null text.
    bool allocate_empty;
};

namespace {

constexpr int32_t DEFAULT_CHARSET = 1;

// A negative length means the text ends at its NUL. A null text counts as empty whatever length
// comes with it, so a stale length does no harm.
size_t length_of(const char *text, int32_t length)
{
    if (!text)
        return 0;
    return length < 0 ? std::strlen(text) : static_cast<size_t>(length);
}

size_t length_of(const ut_tkstring &s)
{
    return length_of(s.text, s.length);
}

int32_t charset_of(const ut_string_context *sc, int32_t charset)
{
    return charset ? charset : sc->charset;
}

// Orders by unsigned byte value, then by length: "ab" against "abc" agrees over 2 bytes and the
// shorter gives -1. No language rules are applied.
int32_t default_compare(void *compare_context, const ut_tkstring *a, const ut_tkstring *b)
{
    auto *sc = static_cast<const ut_string_context *>(compare_context);
    if (!a || !b)
        return UTST_NOT_COMPARABLE;
    int32_t ia = charset_of(sc, a->charset), ib = charset_of(sc, b->charset);
    // Bytes are comparable when one set contains the other, in whichever direction.
    if (ia != ib && !utcsiss(sc->context, ia, ib) && !utcsiss(sc->context, ib, ia))
        return UTST_NOT_COMPARABLE;
    size_t na = length_of(*a), nb = length_of(*b);
    size_t n = na < nb ? na : nb;
    // With no common bytes `memcmp` is skipped, as either text may then be null.
    int order = n ? std::memcmp(a->text, b->text, n) : 0;
    if (order)
        return order < 0 ? -1 : 1;
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// A string context with every default, for calls given none.
struct Defaults {
    // `compare_context` points back at this very record, so a copy would still refer to the
    // original; that is why copying is deleted. The record lives only for the call that declares
    // it, so its address must not be kept.
    ut_string_context record;
    explicit Defaults(ut_context *context)
        : record{context, context, quistal::mm::allocate_callback, quistal::mm::reallocate_callback,
                 quistal::mm::free_callback, default_compare, &record,
                 DEFAULT_CHARSET, true}
    {
    }
    Defaults(const Defaults &) = delete;
};

ut_string_context *or_defaults(ut_string_context *strings, Defaults &defaults)
{
    return strings ? strings : &defaults.record;
}

// A new text holding `n` bytes and a NUL, or null for an empty one when empty strings get
// no memory. False when memory runs out.
bool copy_text(ut_string_context *sc, const char *text, size_t n, char **out)
{
    *out = nullptr;
    if (n == 0 && !sc->allocate_empty)
        return true;
    // Lengths are stored as `int32_t`, so anything larger is refused as if memory had run out.
    if (n > INT32_MAX)
        return false;
    auto *p = static_cast<char *>(sc->allocate(sc->allocator_context, n + 1));
    if (!p)
        return false;
    // An empty source may have a null text, which must not reach `memcpy` even with a size of 0.
    if (n)
        std::memcpy(p, text, n);
    p[n] = '\0';
    *out = p;
    return true;
}

// A fixed permutation of the byte values for the 8-bit hash, shuffled once at compile time.
constexpr std::array<uint8_t, 256> make_permutation()
{
    // Starts from the identity and swaps downward, so each value from 0 to 255 stays present
    // exactly once. Two different bytes therefore never map to the same value.
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = static_cast<uint8_t>(i);
    uint32_t seed = 0x2545F491u;
    for (int i = 255; i > 0; --i) {
        // The unsigned product wraps modulo 2^32 by definition, which keeps this valid at compile
        // time. The low bits of such a generator repeat quickly, and the shift below leaves them
        // out.
        seed = seed * 1664525u + 1013904223u;
        int j = static_cast<int>((seed >> 8) % uint32_t(i + 1));
        uint8_t swap = t[size_t(i)];
        t[size_t(i)] = t[size_t(j)];
        t[size_t(j)] = swap;
    }
    return t;
}

constexpr std::array<uint8_t, 256> PERMUTATION = make_permutation();

uint32_t hash8(const char *text, size_t n)
{
    uint32_t value = 0;
    // Runs from the last byte to the first; testing before the decrement ends the loop at 0
    // without wrapping. For "ab" it looks up 98, combines that result with 97 and looks up again.
    // An empty text gives 0.
    for (size_t i = n; i-- > 0;)
        value = PERMUTATION[(value ^ static_cast<unsigned char>(text[i])) & 0xFF];
    return value;
}

}  // namespace

extern "C" ut_string_context *utstcnc(ut_context *context, const ut_string_context_desc *descriptor)
{
    // Each context holds one use of the memory manager, released by `utstcnd`, or here if the
    // record cannot be had.
    if (sutmmst(context) != 0)
        return nullptr;
    // The record itself comes from the memory manager even when the descriptor supplies an
    // allocator, which serves the texts only.
    auto *sc = static_cast<ut_string_context *>(sutmmal(context, sizeof(ut_string_context)));
    if (!sc) {
        sutmmsh(context);
        return nullptr;
    }
    *sc = ut_string_context{context, context, quistal::mm::allocate_callback, quistal::mm::reallocate_callback,
                 quistal::mm::free_callback, default_compare,
                            sc, DEFAULT_CHARSET, true};
    if (descriptor) {
        uint32_t f = descriptor->flags;
        // The allocator is taken as a whole or not at all: with `allocate` or `free` missing, the
        // defaults stay. A null `reallocate` is accepted.
        if ((f & UTST_DESC_ALLOCATOR) && descriptor->allocate && descriptor->free) {
            sc->allocator_context = descriptor->allocator_context;
            sc->allocate = descriptor->allocate;
            sc->reallocate = descriptor->reallocate;
            sc->free = descriptor->free;
        }
        // The function and its context are replaced together, because `default_compare` casts its
        // context to a string context.
        if ((f & UTST_DESC_COMPARE) && descriptor->compare) {
            sc->compare = descriptor->compare;
            sc->compare_context = descriptor->compare_context;
        }
        if ((f & UTST_DESC_CHARSET) && descriptor->charset)
            sc->charset = descriptor->charset;
        if (f & UTST_DESC_ALLOCATE_EMPTY)
            sc->allocate_empty = descriptor->allocate_empty != 0;
    }
    return sc;
}

extern "C" int utstcnd(ut_context *context, ut_string_context *strings)
{
    // A null context took no use of the memory manager, so none is given back.
    if (!strings)
        return 0;
    sutmmfr(context, strings);
    sutmmsh(context);
    return 0;
}

// Overwrites `destination` without freeing what it held, so it suits fresh or already released
// records; `utstrep` is the one that reuses an existing text.
extern "C" int utstdup(ut_context *context, ut_string_context *strings, ut_tkstring *destination,
                       ut_tkstring *source)
{
    Defaults defaults(context);
    strings = or_defaults(strings, defaults);
    if (!destination || !source)
        return UTST_BAD_ARGUMENT;
    size_t n = length_of(*source);
    int32_t charset = charset_of(strings, source->charset);
    // Copying a record onto itself allocates nothing and only makes its length and charset
    // explicit: length -1 on "abc" becomes 3.
    if (destination == source) {
        destination->length = static_cast<int32_t>(n);
        destination->charset = charset;
        return 0;
    }
    char *text;
    if (!copy_text(strings, source->text, n, &text)) {
        *destination = ut_tkstring{nullptr, 0, charset};
        return UTST_OUT_OF_MEMORY;
    }
    *destination = ut_tkstring{text, static_cast<int32_t>(n), charset};
    return 0;
}

extern "C" int utstrep(ut_context *context, ut_string_context *strings, ut_tkstring *destination,
                       const ut_tkstring *source)
{
    Defaults defaults(context);
    strings = or_defaults(strings, defaults);
    if (!destination || !source)
        return UTST_BAD_ARGUMENT;
    if (destination == source)
        return UTST_SAME_RECORD;
    size_t n = length_of(*source);
    destination->charset = charset_of(strings, source->charset);
    // Under this setting an empty string owns no memory, so the old text is freed rather than
    // shortened.
    if (n == 0 && !strings->allocate_empty) {
        if (destination->text)
            strings->free(strings->allocator_context, destination->text);
        destination->text = nullptr;
        destination->length = 0;
        return 0;
    }
    if (n > INT32_MAX)
        return UTST_OUT_OF_MEMORY;
    // An existing text is resized only if its length differs. With equal lengths the memory
    // already has room for the bytes and the NUL, and is reused as it is.
    char *text = destination->text;
    if (!text) {
        text = static_cast<char *>(strings->allocate(strings->allocator_context, n + 1));
        if (!text) {
            destination->length = 0;
            return UTST_OUT_OF_MEMORY;
        }
    } else if (length_of(*destination) != n) {
        if (strings->reallocate) {
            // If this fails, `destination` still points at its old text with its old length, as
            // neither has been assigned yet.
            text = static_cast<char *>(strings->reallocate(strings->allocator_context, text, n + 1));
            if (!text)
                return UTST_OUT_OF_MEMORY;
        } else {
            strings->free(strings->allocator_context, text);
            // The old text is already gone, so the record is emptied before the allocation that
            // may fail.
            destination->text = nullptr;
            destination->length = 0;
            text = static_cast<char *>(strings->allocate(strings->allocator_context, n + 1));
            if (!text)
                return UTST_OUT_OF_MEMORY;
        }
    }
    // `memmove` allows the two texts to overlap, which is possible when the existing memory is
    // reused.
    if (n)
        std::memmove(text, source->text, n);
    text[n] = '\0';
    destination->text = text;
    destination->length = static_cast<int32_t>(n);
    return 0;
}

extern "C" int utstcat(ut_context *context, ut_string_context *strings, ut_tkstring *destination,
                       const ut_tkstring *source)
{
    Defaults defaults(context);
    strings = or_defaults(strings, defaults);
    if (!destination || !source)
        return UTST_BAD_ARGUMENT;
    if (destination == source)
        return UTST_SAME_RECORD;
    size_t n = length_of(*source);
    // Appending nothing changes nothing, not even the charset.
    if (n == 0)
        return 0;
    size_t old = length_of(*destination);
    // The limit applies to the sum: both parts may fit an `int32_t` while their total does not.
    if (old + n > INT32_MAX)
        return UTST_OUT_OF_MEMORY;
    char *text;
    if (!destination->text) {
        text = static_cast<char *>(strings->allocate(strings->allocator_context, n + 1));
        if (!text)
            return UTST_OUT_OF_MEMORY;
    } else if (strings->reallocate) {
        // Assigned to a local first, so that a failure leaves `destination` owning its old text.
        text = static_cast<char *>(
            strings->reallocate(strings->allocator_context, destination->text, old + n + 1));
        if (!text)
            return UTST_OUT_OF_MEMORY;
    } else {
        // The new text is obtained before the old one is freed, so here too a failure leaves
        // `destination` intact.
        text = static_cast<char *>(strings->allocate(strings->allocator_context, old + n + 1));
        if (!text)
            return UTST_OUT_OF_MEMORY;
        std::memcpy(text, destination->text, old);
        strings->free(strings->allocator_context, destination->text);
    }
    // "ab" and "cde" take 6 bytes: the copy starts at offset 2, the NUL goes to 5, and the length
    // becomes 5.
    std::memcpy(text + old, source->text, n);
    text[old + n] = '\0';
    destination->text = text;
    destination->length = static_cast<int32_t>(old + n);
    // The joined text takes the source's charset; no bytes are converted.
    destination->charset = charset_of(strings, source->charset);
    return 0;
}

extern "C" int32_t utstcmp(ut_context *context, ut_string_context *strings, const ut_tkstring *a,
                           const ut_tkstring *b)
{
    Defaults defaults(context);
    strings = or_defaults(strings, defaults);
    return strings->compare(strings->compare_context, a, b);
}

// Either output may be null, so passing no `out_text` just measures the text.
extern "C" int utstdtt(ut_context *context, ut_string_context *strings, char **out_text,
                       int32_t *out_length, const char *text, int32_t length)
{
    Defaults defaults(context);
    strings = or_defaults(strings, defaults);
    size_t n = length_of(text, length);
    if (n > INT32_MAX)
        return UTST_OUT_OF_MEMORY;
    // Written before the copy is attempted, so it holds the full length even if the copy then
    // fails.
    if (out_length)
        *out_length = static_cast<int32_t>(n);
    if (out_text && !copy_text(strings, text, n, out_text))
        return UTST_OUT_OF_MEMORY;
    return 0;
}

extern "C" int utstdts(ut_context *context, ut_string_context *strings, ut_tkstring *destination,
                       const char *text, int32_t length)
{
    Defaults defaults(context);
    strings = or_defaults(strings, defaults);
    if (!destination)
        return UTST_BAD_ARGUMENT;
    destination->charset = strings->charset;
    // The resolved context is passed on, so both functions work with the same settings.
    int status = utstdtt(context, strings, &destination->text, &destination->length, text, length);
    // Undoes the length that `utstdtt` may have stored before running out of memory.
    if (status != 0)
        destination->length = 0;
    return status;
}

// Frees the text but leaves the record's fields alone; a record that lives on must be reset by its
// owner.
extern "C" void utstfre(ut_context *context, ut_string_context *strings, ut_tkstring *string)
{
    Defaults defaults(context);
    strings = or_defaults(strings, defaults);
    if (string && string->text)
        strings->free(strings->allocator_context, string->text);
}

extern "C" void utsttfr(ut_context *context, ut_string_context *strings, char *text)
{
    Defaults defaults(context);
    strings = or_defaults(strings, defaults);
    if (text)
        strings->free(strings->allocator_context, text);
}

// Ignores both contexts and the charset, so the value depends on the bytes alone. The quark table
// relies on this to find a string again under a related charset.
extern "C" uint32_t utstha(ut_context *, ut_string_context *, const ut_tkstring *string)
{
    return string ? hash8(string->text, length_of(*string)) : 0;
}

extern "C" uint32_t utsthr(ut_context *context, ut_string_context *strings, const ut_tkstring *string,
                           uint32_t range)
{
    if (!string || range == 0 || !string->text)
        return 0;
    size_t n = length_of(*string);
    // Eight bits are enough to reach every value of a range below 256; from 256 up the polynomial
    // is used.
    if (range < 256)
        return utstha(context, strings, string) % range;
    uint64_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        // Reducing as it goes keeps `value` below `range`, so the next product fits easily in 64
        // bits. For "ab" in range 1000: 97, then 97 * 23 + 98 = 2329, reduced to 329.
        value = value * 23 + static_cast<unsigned char>(string->text[i]);
        if (value >= range)
            value %= range;
    }
    return static_cast<uint32_t>(value);
}
