// Graphics string records and the byte-level text services over them: measuring, the null
// test, equality, copies into and out of records, and the small formatter that builds
// messages and qualified names.
//
// Texts are handled here in single-byte character sets, where the character reserve (the
// room kept free at the end of an output buffer for a closing shift byte) is one byte.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hasquel.h"

namespace {

constexpr int32_t character_reserve = 1;

// The block has n + 1 bytes, so the copy is terminated even where the source is not. The caller
// owns it and gives it back through ctx->release; on failure *out is null.
vg_status copy_bytes(graphics_context *ctx, const char *text, size_t n, char **out) {
    void *block = nullptr;
    const vg_status status = ctx->allocate(ctx->user_data, &block, n + 1);
    *out = nullptr;
    if (status != 0 || !block)
        return status != 0 ? status : static_cast<vg_status>(0xDFFF06A5u);
    std::memcpy(block, text, n);
    static_cast<char *>(block)[n] = '\0';
    *out = static_cast<char *>(block);
    return 0;
}

} // namespace

// A length of -1 marks a terminated text that has to be measured; any other length is returned as
// it stands, so such a text needs no terminator.
int32_t vgusln(graphics_context *, const vg_string *s) {
    if (s->length != -1)
        return s->length;
    return s->text ? static_cast<int32_t>(std::strlen(s->text)) : 0;
}

int vgusnl(graphics_context *ctx, const vg_string *s) {
    return !s || !s->text || vgusln(ctx, s) == 0;
}

// A null text equals only another null text, not an empty one. Lengths go through vgusln, so "ab"
// with length -1 equals "ab" with length 2; charsets are not compared.
int vguseq(graphics_context *ctx, const vg_string *a, const vg_string *b) {
    if (!a->text || !b->text)
        return !a->text && !b->text;
    const int32_t n = vgusln(ctx, a);
    if (n != vgusln(ctx, b))
        return 0;
    return n == 0 || std::memcmp(a->text, b->text, static_cast<size_t>(n)) == 0;
}

// An old text in destination is overwritten, not released; vgusrp is the form for a record that
// already owns one. A length of -1 is carried over and still holds, because the copy is
// terminated.
vg_status vgusu2u(graphics_context *ctx, const vg_string *source, vg_string *destination) {
    destination->charset = source->charset;
    destination->length = source->length;
    destination->text = nullptr;
    if (!source->text)
        return 0;
    return copy_bytes(ctx, source->text, static_cast<size_t>(vgusln(ctx, source)), &destination->text);
}

vg_status vgusrp(graphics_context *ctx, const vg_string *source, vg_string *destination) {
    // The old text goes before the source is read, so the two records must not share one.
    if (destination->text)
        ctx->release(ctx->user_data, destination->text);
    return vgusu2u(ctx, source, destination);
}

vg_status vgust2u(graphics_context *ctx, const char *text, vg_string *destination) {
    *destination = {nullptr, 0, 0};
    if (!text)
        return 0;
    const size_t n = std::strlen(text);
    const vg_status status = copy_bytes(ctx, text, n, &destination->text);
    if (status == 0)
        destination->length = static_cast<int32_t>(n);
    return status;
}

// Null and empty records give a null *out with status 0, so a caller has to test the pointer as
// well as the status.
vg_status vgusu2t(graphics_context *ctx, const vg_string *s, char **out) {
    *out = nullptr;
    if (vgusnl(ctx, s))
        return 0;
    return copy_bytes(ctx, s->text, static_cast<size_t>(vgusln(ctx, s)), out);
}

// %s takes the next string and any other letter the next integer in decimal, so "%d%d" with 2 and
// 1 gives "21". Output that does not fit is cut without a status.
vg_status vguspr(graphics_context *, char *buffer, int32_t size, const char *format, const char *const *strings,
                 int32_t string_count, const int32_t *integers, int32_t integer_count) {
    // A buffer without room for its terminator gets nothing at all.
    if (size <= 0)
        return 0;
    const size_t limit = size > character_reserve ? static_cast<size_t>(size - character_reserve) : 0;
    size_t used = 0;
    int32_t next_string = 0, next_integer = 0;
    // The cut to limit - used keeps used from passing limit, which leaves room for the terminator.
    auto append = [&](const char *text, size_t n) {
        n = std::min(n, limit - used);
        std::memcpy(buffer + used, text, n);
        used += n;
    };
    const char *f = format;
    while (*f && used < limit) {
        if (*f != '%') {
            append(f++, 1);
            continue;
        }
        if (!*++f)
            break;
        const char conversion = *f;
        if (conversion == 's') {
            if (next_string < string_count) {
                const char *text = strings ? strings[next_string] : nullptr;
                // A null string writes nothing but still uses up its place, so later strings stay
                // in step.
                ++next_string;
                if (text)
                    append(text, std::strlen(text));
            } else {
                append(f, 1);
            }
        } else if (next_integer < integer_count) {
            char number[16];
            const int n = std::snprintf(number, sizeof number, "%d", static_cast<int>(integers[next_integer++]));
            append(number, static_cast<size_t>(n));
        } else {
            append(f, 1);
        }
        ++f;
    }
    buffer[used] = '\0';
    return 0;
}
