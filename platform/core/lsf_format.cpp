// The core library's "lsf" formatting component: texts built from a format and typed value
// pairs, as the tracing library formats its messages and report lines. Each directive is
// handed to snprintf with the value converted from its type code, so flags and widths keep
// the C library's meaning; %.2M prints a byte array in hexadecimal.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core.h"

// Builds a bounded text by walking the format once: plain runs are copied, and each directive
// takes a type code and an address from the argument list. The value is read through that address,
// printed into a small piece by snprintf and appended through a cursor that cuts what does not
// fit. A type code of 0 ends the list. A directive that cannot be served ends the text there,
// keeping what was already written. No state passes from one call to the next.
struct core_lsf {
    int unused;
};

namespace {

// Keeps used below size and the text terminated after each append. With size 8 and 5 used, a
// 4-character append has room for 2, leaving used at 7 and the terminator in the last byte.
struct Cursor {
    char *out;
    size_t size;
    size_t used = 0;
    void put(const char *text, size_t length)
    {
        if (size == 0 || used + 1 >= size)
            return;
        const size_t room = size - 1 - used;
        const size_t n = length < room ? length : room;
        std::memcpy(out + used, text, n);
        used += n;
        out[used] = '\0';
    }
};

// Widens the value at the address to 64 bits, or returns false for a type that is not an integer,
// which makes the caller stop.
bool integer_value(int type, const void *address, long long *value, bool *is_unsigned)
{
    *is_unsigned = false;
    switch (type) {
    case CORE_LSF_INT8: *value = *static_cast<const signed char *>(address); return true;
    case CORE_LSF_INT16: *value = *static_cast<const int16_t *>(address); return true;
    case CORE_LSF_UINT32:
        *value = *static_cast<const uint32_t *>(address);
        *is_unsigned = true;
        return true;
    case CORE_LSF_INT32: *value = *static_cast<const int32_t *>(address); return true;
    // Read as unsigned, so a byte such as 0xE9 gives 233 and not a negative number.
    case CORE_LSF_CHAR: *value = *static_cast<const unsigned char *>(address); return true;
    case CORE_LSF_INT64: *value = *static_cast<const int64_t *>(address); return true;
    default: return false;
    }
}

} // namespace

extern "C" core_lsf *core_lsf_create(void)
{
    return new (std::nothrow) core_lsf{0};
}

extern "C" void core_lsf_end(core_lsf *context)
{
    delete context;
}

extern "C" size_t core_lsf_format(core_lsf *, char *out, size_t size, const char *format, ...)
{
    Cursor cursor{out, size};
    if (size > 0)
        out[0] = '\0';
    if (!format || !out)
        return 0;
    va_list args;
    va_start(args, format);
    bool pairs_left = true;
    const char *p = format;
    while (*p) {
        if (*p != '%') {
            const char *next = std::strchr(p, '%');
            const size_t n = next ? size_t(next - p) : std::strlen(p);
            cursor.put(p, n);
            p += n;
            continue;
        }
        // A doubled percent sign takes nothing from the argument list.
        if (p[1] == '%') {
            cursor.put("%", 1);
            p += 2;
            continue;
        }
        // One directive: flags, width and precision up to its conversion letter.
        const char *start = p++;
        while (*p && std::strchr("#0- +'", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        const char conversion = *p;
        if (!conversion)
            break;
        ++p;
        // Type and address are taken before the conversion letter is looked at, so each directive
        // must have its pair, in the order of the format.
        int type = pairs_left ? va_arg(args, int) : 0;
        if (type == 0) {
            pairs_left = false;
            break;
        }
        const void *address = va_arg(args, const void *);
        if (!address)
            break;
        char spec[32];
        // Everything but the letter: "%-5d" gives the 3 characters "%-5", to which the cases below
        // add their own ending. The check keeps 4 bytes free, enough for the longest ending, "lld"
        // with its terminator.
        const size_t spec_length = size_t(p - start) - 1;
        if (spec_length + 4 >= sizeof spec)
            break;
        std::memcpy(spec, start, spec_length);
        char piece[512];
        int n = -1;
        long long value = 0;
        bool is_unsigned = false;
        switch (conversion) {
        case 'd':
        case 'i':
            // A break here would leave only the switch, so the cases jump to the shared va_end
            // instead.
            if (!integer_value(type, address, &value, &is_unsigned))
                goto stop;
            // The value is already widened, so one length modifier suits each integer type, and an
            // unsigned 4294967295 prints as itself under %d.
            std::memcpy(spec + spec_length, "lld", 4);
            n = std::snprintf(piece, sizeof piece, spec, value);
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (!integer_value(type, address, &value, &is_unsigned))
                goto stop;
            spec[spec_length] = 'l';
            spec[spec_length + 1] = 'l';
            spec[spec_length + 2] = conversion;
            spec[spec_length + 3] = '\0';
            // A signed 32-bit value shows its 32-bit pattern, as the C library would.
            if (!is_unsigned && type != CORE_LSF_INT64)
                value = (long long)(uint32_t)value;
            n = std::snprintf(piece, sizeof piece, spec, (unsigned long long)value);
            break;
        case 'c':
            if (!integer_value(type, address, &value, &is_unsigned))
                goto stop;
            std::memcpy(spec + spec_length, "c", 2);
            n = std::snprintf(piece, sizeof piece, spec, int(value));
            break;
        case 's':
            if (type != CORE_LSF_TEXT)
                goto stop;
            // The text itself may be longer than a piece: widths aside, copy it straight.
            if (spec_length == 1) {
                const char *text = static_cast<const char *>(address);
                cursor.put(text, std::strlen(text));
                continue;
            }
            std::memcpy(spec + spec_length, "s", 2);
            n = std::snprintf(piece, sizeof piece, spec, static_cast<const char *>(address));
            break;
        case 'f':
        case 'e':
        case 'g':
            if (type != CORE_LSF_DOUBLE)
                goto stop;
            spec[spec_length] = conversion;
            spec[spec_length + 1] = '\0';
            n = std::snprintf(piece, sizeof piece, spec, *static_cast<const double *>(address));
            break;
        case 'M': {
            if (type != CORE_LSF_BYTES)
                goto stop;
            // This directive takes a third argument, the address of the byte count. The bytes go
            // straight to the cursor, so the piece's size does not limit them: 0x0A 0xFF gives
            // "0AFF". Any precision is read over but has no effect.
            const uint32_t *count = va_arg(args, const uint32_t *);
            if (!count)
                goto stop;
            const unsigned char *bytes = static_cast<const unsigned char *>(address);
            static const char digits[] = "0123456789ABCDEF";
            for (uint32_t i = 0; i < *count; ++i) {
                const char pair[2] = {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
                cursor.put(pair, 2);
            }
            continue;
        }
        default:
            goto stop;
        }
        if (n < 0)
            break;
        // snprintf returns the length it wanted, which for a wide field can exceed the piece, so
        // the copy is held to what the piece contains.
        cursor.put(piece, size_t(n) < sizeof piece ? size_t(n) : sizeof piece - 1);
    }
stop:
    va_end(args);
    // The characters kept, without the terminator. Unlike snprintf's result, it does not show how
    // long an uncut text would have been.
    return cursor.used;
}
