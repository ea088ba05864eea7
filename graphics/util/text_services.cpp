// The text services that depend on the context's character set: comparing by the runtime's
// rules, conversion into the context's set, upper-case mapping, the separator and number
// scanners that cut items out of a text, and the splitting and composing of owner.name.
// Texts are walked with the language-support runtime's character scans, so separators and dots
// are recognised only as whole single-byte characters.
//
//   vguscq, vguscmp        comparisons
//   vgusce, vgus2up, vgusscl  conversion, case, character-set marking
//   vgusss, vgussn         scanners (the caller's cursor moves only on success)
//   vgusex, vgusco         qualified names
#include <cstring>

#include "context_helpers.h"
#include "hasquel.h"
#include "langsupport.h"

namespace {

constexpr vg_status missing_text = 0xFFFFFFFFu;

using namespace hasquel_internal;

const ls_handle *handle_of(graphics_context *ctx) { return ctx->language; }

bool is_space(graphics_context *ctx, const ls_scan &c) {
    return (ls_char_class(ls_scan_code(&c), handle_of(ctx), ctx->language_env) & LS_CLASS_SPACE) != 0;
}

bool at_end(const ls_scan &c) { return c.position >= c.size; }

// A separator is matched only as a whole single-byte character: in the runtime's codes a
// character of more bytes never equals a byte.
bool at(const ls_scan &c, uint8_t separator) { return !at_end(c) && ls_scan_code(&c) == separator; }

// Skips the start separator: a blank skips white space, another byte everything up to and past
// its first occurrence. The statuses for a failed step and for a missing separator.
vg_status skip_start(graphics_context *ctx, ls_scan *c, uint8_t start, vg_status step_failed) {
    if (start == ' ') {
        while (!at_end(*c) && is_space(ctx, *c))
            if (ls_scan_step(c) == 0)
                return step_failed;
    } else if (start != 0) {
        while (!at(*c, start)) {
            if (at_end(*c))
                return VG_NO_SEPARATOR;
            if (ls_scan_step(c) == 0)
                return step_failed;
        }
        if (ls_scan_step(c) == 0)
            return step_failed;
    }
    return 0;
}

// Copies the current character when it fits, and steps the source either way.
void copy_or_skip(ls_scan *out, ls_scan *in) {
    if (ls_scan_copy_char(out, in) == 0)
        ls_scan_step(in);
}

} // namespace

int32_t vgu_character_reserve(graphics_context *ctx) {
    if (!ctx->language || ls_is_single_byte(ctx->language, ctx->language_env))
        return 1;
    return 4;
}

int vguscq(graphics_context *ctx, const vg_string *a, const vg_string *b) {
    if (!a->text || !b->text)
        return !a->text && !b->text;
    const int32_t n = vgusln(ctx, a);
    if (n != vgusln(ctx, b))
        return 0;
    if (n == 0)
        return 1;
    return ls_compare_texts(a->text, static_cast<size_t>(n), b->text, static_cast<size_t>(n), handle_of(ctx),
                            ctx->language_env) == 0;
}

vg_status vguscmp(graphics_context *ctx, const vg_string *a, const vg_string *b, int32_t *order) {
    *order = 0;
    vg_status status = 0;
    // A counted text is compared as the terminated copy the runtime's comparison needs.
    char *copies[2] = {nullptr, nullptr};
    const char *texts[2] = {a->text, b->text};
    const vg_string *records[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        if (records[i]->length == -1 || !records[i]->text)
            continue;
        vgehfk(&status, allocate(ctx, &copies[i], static_cast<size_t>(records[i]->length) + 1));
        if (vg_is_fatal(status)) {
            release(ctx, copies[0]);
            return status;
        }
        if (copies[i]) {
            std::memcpy(copies[i], records[i]->text, static_cast<size_t>(records[i]->length));
            copies[i][records[i]->length] = '\0';
        }
        texts[i] = copies[i];
    }
    if (!texts[0] || !texts[1]) {
        *order = texts[0] ? -1 : texts[1] ? 1 : 0;
    } else {
        const int c = ls_compare_texts(texts[0], std::strlen(texts[0]), texts[1], std::strlen(texts[1]),
                                       handle_of(ctx), ctx->language_env);
        *order = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    release(ctx, copies[0]);
    release(ctx, copies[1]);
    return status;
}

vg_status vgusce(graphics_context *ctx, vg_string *destination, vg_string *source) {
    if (source->length == 0 || !source->text)
        return vgusu2u(ctx, source, destination);
    destination->charset = ctx->charset;
    const size_t n = source->length == -1 ? std::strlen(source->text) + 1 : static_cast<size_t>(source->length);
    const uint16_t from = static_cast<uint16_t>(source->charset);
    vg_status status = 0;
    char *text = nullptr;
    if (ctx->convert_charsets && from != 0 && from != ctx->charset && ctx->language) {
        vgehfk(&status, allocate(ctx, &text, 2 * n + 1));
        if (!text)
            return status;
        const ls_handle *source_handle = ls_handle_of_charset(from, ctx->language_env);
        const size_t converted =
            source_handle ? ls_convert(text, ctx->language, 2 * n, source->text, source_handle, n, ctx->language_env) : 0;
        if (converted == 0)
            vgehfk(&status, VG_CONVERSION_FAILED);
        text[converted] = '\0';
        void *shrunk = text;
        if (ctx->reallocate) {
            const vg_status s = ctx->reallocate(ctx->user_data, &shrunk, text, converted + 1);
            vgehfk(&status, s);
            if (vg_is_fatal(s)) {
                release(ctx, text);
                release(ctx, source->text);
                source->text = nullptr;
                destination->text = nullptr;
                return status;
            }
        }
        destination->text = static_cast<char *>(shrunk);
        destination->length = static_cast<int32_t>(converted);
    } else {
        vgehfk(&status, allocate(ctx, &text, n + 1));
        if (!text)
            return status;
        std::memcpy(text, source->text, n);
        text[n] = '\0';
        destination->text = text;
        destination->length = static_cast<int32_t>(n);
    }
    release(ctx, source->text);
    source->text = nullptr;
    return status;
}

vg_status vgus2up(graphics_context *ctx, vg_string *s) {
    if (!s->text || vgusln(ctx, s) == 0)
        return 0;
    const size_t n = static_cast<size_t>(vgusln(ctx, s));
    const size_t size = static_cast<size_t>(vgu_character_reserve(ctx)) * (n + 1);
    char *upper = nullptr;
    vg_status status = allocate(ctx, &upper, size);
    if (!upper)
        return status;
    ls_scan in{}, out{};
    ls_scan_read(&in, s->text, n, handle_of(ctx), ctx->language_env);
    ls_scan_write(&out, upper, size - 1, handle_of(ctx), ctx->language_env);
    while (!at_end(in)) {
        const uint32_t code = ls_to_upper(ls_scan_code(&in), handle_of(ctx), ctx->language_env);
        if (ls_scan_put_code(&out, code) == 0)
            ls_scan_copy_char(&out, &in);
        else
            ls_scan_step(&in);
    }
    upper[ls_scan_position(&out)] = '\0';
    release(ctx, s->text);
    status = vgust2u(ctx, upper, s);
    release(ctx, upper);
    return status;
}

vg_status vgusscl(graphics_context *ctx, vg_string *s) {
    s->charset = ctx->charset;
    s->length = static_cast<int32_t>(std::strlen(s->text));
    return 0;
}

vg_status vgusss(graphics_context *ctx, char *buffer, int32_t size, ls_scan *cursor, uint8_t start, uint8_t end) {
    if (!buffer || !cursor)
        return VG_NOTHING_SCANNED;
    const int32_t limit = size - vgu_character_reserve(ctx);
    ls_scan c = *cursor;
    if (vg_status s = skip_start(ctx, &c, start, VG_NOTHING_SCANNED))
        return s;
    if (limit <= 0)
        return VG_NOTHING_SCANNED;
    ls_scan out{};
    ls_scan_write(&out, buffer, static_cast<size_t>(limit), handle_of(ctx), ctx->language_env);
    if (end != 0) {
        // Characters beyond the limit are stepped over, so the cursor ends on the separator.
        while (!at_end(c) && !at(c, end))
            copy_or_skip(&out, &c);
    } else {
        while (!at_end(c) && !is_space(ctx, c))
            if (ls_scan_copy_char(&out, &c) == 0)
                break;
    }
    const size_t copied = ls_scan_position(&out);
    if (copied == 0)
        return VG_NOTHING_SCANNED;
    buffer[copied] = '\0';
    *cursor = c;
    return 0;
}

vg_status vgussn(graphics_context *ctx, int32_t *number, ls_scan *cursor, uint8_t start) {
    ls_scan c = *cursor;
    if (vg_status s = skip_start(ctx, &c, start, VG_NO_NUMBER))
        return s;
    // A signed decimal number at the cursor, read from at most 65535 bytes.
    const size_t available = c.size - c.position < 65535 ? c.size - c.position : 65535;
    const char *p = reinterpret_cast<const char *>(c.bytes + c.position);
    size_t i = 0;
    const bool negative = i < available && p[i] == '-';
    if (i < available && (p[i] == '-' || p[i] == '+'))
        ++i;
    const size_t first_digit = i;
    int64_t value = 0;
    bool overflow = false;
    while (i < available && p[i] >= '0' && p[i] <= '9') {
        value = value * 10 + (p[i] - '0');
        overflow = overflow || value > int64_t{INT32_MAX} + 1;
        if (overflow)
            value = 0;
        ++i;
    }
    if (negative)
        value = -value;
    overflow = overflow || value > INT32_MAX;
    *number = overflow ? 0 : static_cast<int32_t>(value);
    if (i == first_digit || overflow)
        return VG_NO_NUMBER;
    ls_scan_advance(&c, i);
    *cursor = c;
    return 0;
}

vg_status vgusex(graphics_context *ctx, char **name, char **owner, const char *qualified) {
    *name = *owner = nullptr;
    if (!qualified)
        return missing_text;
    const size_t length = std::strlen(qualified);
    const size_t size = length + static_cast<size_t>(vgu_character_reserve(ctx));
    vg_status status = allocate(ctx, owner, size);
    if (!*owner)
        return status;
    (*owner)[0] = '\0';
    status = allocate(ctx, name, size);
    if (!*name)
        return status;
    (*name)[0] = '\0';
    ls_scan c{};
    ls_scan_read(&c, qualified, length, handle_of(ctx), ctx->language_env);
    if ((status = vgusss(ctx, *owner, static_cast<int32_t>(size), &c, 0, '.')))
        return status;
    if (at(c, '.'))
        ls_scan_step(&c);
    if (!at_end(c)) {
        const size_t rest = c.size - c.position;
        std::memcpy(*name, qualified + c.position, rest);
        (*name)[rest] = '\0';
    } else {
        char *scanned = *owner;
        *owner = *name;
        *name = scanned;
    }
    return 0;
}

vg_status vgusco(graphics_context *ctx, const char *name, char *owner, char **qualified) {
    *qualified = nullptr;
    if (!name)
        return missing_text;
    char *connected = nullptr;
    if (!owner) {
        if (!ctx->connected_user || !ctx->connected_user->text)
            return VG_NO_USER_NAME;
        if (vg_status s = vgusu2t(ctx, ctx->connected_user, &connected))
            return s;
        owner = connected;
    }
    // The runtime maps the owner in place, a caller's owner too.
    const size_t owner_length = std::strlen(owner);
    for (size_t i = 0; i < owner_length;) {
        uint32_t code = 0;
        const size_t n = ls_decode_char(&code, owner + i, owner_length - i, handle_of(ctx), ctx->language_env);
        if (n == 0)
            break;
        char mapped[8];
        const size_t written = ls_encode_char(ls_to_upper(code, handle_of(ctx), ctx->language_env), mapped,
                                              sizeof mapped, handle_of(ctx), ctx->language_env);
        if (written == n + 1)
            std::memcpy(owner + i, mapped, n);
        i += n;
    }
    const int32_t r = vgu_character_reserve(ctx);
    const size_t name_length = std::strlen(name);
    const size_t size = name_length + owner_length + 2 + static_cast<size_t>(r);
    vg_status status = allocate(ctx, qualified, size);
    if (*qualified) {
        const char *parts[3] = {owner, ".", name};
        vguspr(ctx, *qualified, static_cast<int32_t>(name_length + owner_length + 2 * static_cast<size_t>(r)),
               "%s%s%s", parts, 3, nullptr, 0);
    }
    release(ctx, connected);
    return status;
}
