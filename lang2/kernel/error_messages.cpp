// Error messages: message facilities over the language-support runtime's message files,
// rendering of the error stack as numbered message lines, the placeholder substitution of
// message patterns, formatting a message without recording it, and the two writers of the
// rendered stack.
//
// Entry points: kgefaa, kgefaf, kgebem, kgemev/kgemem0-8, kgemiv/kgemim0-7, kgedes, kgedsa,
// kge_substitute. Rendering uses only locals: the pattern area, the argument tables and a
// temporary message file for entries without facility.
#include "kernel_internal.h"

#include "core.h"
#include "langsupport.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr size_t kPatternArea = 512;

// The record and what follows it in its one allocation.
struct facility_storage {
    kg_message_facility record;
    ls_handle handle;
    ls_env *owned_env;     // the record's own environment, ended by kgefaf
};

// A language environment on the stack for rendering without the context's own.
struct local_env {
    alignas(std::max_align_t) unsigned char storage[512];
    ls_env *env = nullptr;
    explicit local_env(kg_context *ctx)
    {
        if (ctx->language_state) {
            env = static_cast<ls_env *>(ctx->language_state);
            owned = false;
            return;
        }
        char setting[128];
        if (ls_env_size() <= sizeof storage && ls_default_setting(setting, sizeof setting) == 0 &&
            ls_env_init(reinterpret_cast<ls_env *>(storage), setting) == 0) {
            env = reinterpret_cast<ls_env *>(storage);
            owned = true;
        }
    }
    ~local_env()
    {
        if (owned)
            ls_env_end(env);
    }
    local_env(const local_env &) = delete;
    local_env &operator=(const local_env &) = delete;
    bool owned = false;
};

size_t append(char *area, size_t used, size_t size, const char *text, size_t length)
{
    const size_t room = size - 1 - used;
    const size_t n = length < room ? length : room;
    std::memcpy(area + used, text, n);
    area[used + n] = 0;
    return used + n;
}

// The message pattern of code c: prefix, message text or the not-found text with the
// argument brackets. Its length; area holds it with a terminator.
size_t build_pattern(kg_context *ctx, kg_message_facility *f, int32_t code, int32_t argument_count,
                     const ls_handle *language, ls_env *env, char *area)
{
    const kg_service_vector *v = ctx->vector;
    ls_msgfile *temporary = nullptr;
    ls_msgfile *file = nullptr;
    if (f && ctx->default_facility) {
        file = static_cast<ls_msgfile *>(f->messages);
    } else if (language && env && v->default_product && v->default_facility) {
        int status;
        temporary = ls_msg_open(v->default_product, v->default_facility, language, env, &status, nullptr);
        if (temporary && ls_msg_load(temporary) != LS_MSG_OK) {
            ls_msg_close(temporary);
            temporary = nullptr;
        }
        file = temporary;
    }
    const char *facility = f ? f->name : (v->default_facility ? v->default_facility : "");
    int n = std::snprintf(area, kPatternArea, "%s-%05d: ", facility, code);
    size_t used = n < 0 ? 0 : (static_cast<size_t>(n) < kPatternArea ? static_cast<size_t>(n) : kPatternArea - 1);
    size_t length = 0;
    const char *text = file ? ls_msg_text(file, static_cast<uint32_t>(code), &length) : nullptr;
    if (!text && v->alternative_number) {
        const int32_t alternative = v->alternative_number(ctx, code);
        if (alternative)
            text = file ? ls_msg_text(file, static_cast<uint32_t>(alternative), &length) : nullptr;
    }
    if (text) {
        used = append(area, used, kPatternArea, text, length);
    } else {
        char missing[160];
        const size_t m = ls_msg_not_found_text(f ? f->product : v->default_product, facility,
                                               static_cast<uint32_t>(code), missing, sizeof missing);
        used = append(area, used, kPatternArea, missing, m);
        if (argument_count) {
            used = append(area, used, kPatternArea, "; arguments:", 12);
            for (int32_t i = 0; i < argument_count && i < 8; ++i)
                used = append(area, used, kPatternArea, " [%s]", 5);
        }
    }
    if (temporary)
        ls_msg_close(temporary);
    const char *newline = static_cast<const char *>(std::memchr(area, '\n', used));
    if (newline && newline == area + used - 1)
        area[--used] = 0;
    return used;
}

// The facility's language handle, or one built from the vector's default language.
const ls_handle *language_of(kg_context *ctx, kg_message_facility *f, ls_env *env, ls_handle &scratch)
{
    if (f)
        return static_cast<const ls_handle *>(f->language);
    const char *name = ctx->vector->default_language;
    if (!env || !name)
        return nullptr;
    return ls_handle_from_text(name, std::strlen(name), &scratch, env);
}

size_t char_length(const char *p, size_t n, const ls_handle *language, ls_env *env)
{
    if (!language || !env || ls_is_single_byte(language, env))
        return 1;
    const size_t b = ls_bytes_of_chars(p, n, 1, language, env);
    return b ? b : 1;
}

// Arguments of a format call: the internal number first when given, then the caller's.
struct call_arguments {
    const char *text[9];
    size_t length[9];
    char digits[9][10];
    size_t count = 0;
};

void read_arguments(call_arguments &out, bool has_internal, uint32_t internal, int n, va_list *args)
{
    if (has_internal) {
        out.length[0] = kg::unsigned_digits(internal, out.digits[0]);
        out.text[0] = out.digits[0];
        out.count = 1;
    }
    for (int i = 0; i < n; ++i) {
        const int type = va_arg(*args, int);
        size_t at = out.count < 9 ? out.count : 8;
        if (type == 0) {
            const uint32_t v = static_cast<uint32_t>(va_arg(*args, int32_t));
            out.length[at] = kg::unsigned_digits(v, out.digits[at]);
            out.text[at] = out.digits[at];
        } else {
            const int length = va_arg(*args, int);
            const char *p = va_arg(*args, const char *);
            out.text[at] = p ? p : "";
            out.length[at] = p && length > 0 ? static_cast<size_t>(length) : 0;
        }
        if (out.count < 9)
            ++out.count;
    }
}

size_t format_message(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code,
                      bool internal, uint32_t number, int n, va_list *args)
{
    local_env env(ctx);
    ls_handle scratch;
    const ls_handle *language = language_of(ctx, f, env.env, scratch);
    call_arguments a;
    read_arguments(a, internal, number, n, args);
    char pattern[kPatternArea];
    const size_t plen = build_pattern(ctx, f, code, static_cast<int32_t>(a.count), language, env.env, pattern);
    size_t result = kge_substitute(pattern, plen, a.text, a.length, a.count, buffer, length, language, env.env);
    if (length) {
        if (result >= length)
            result = length - 1;
        buffer[result] = 0;
    }
    return result;
}

void close_tree(kg_message_facility *node)
{
    if (!node)
        return;
    close_tree(node->left);
    close_tree(node->right);
    ls_msg_close(static_cast<ls_msgfile *>(node->messages));
    node->messages = nullptr;
    auto *storage = reinterpret_cast<facility_storage *>(node);
    if (storage->owned_env) {
        ls_env_end(storage->owned_env);
        storage->owned_env = nullptr;
    }
}

} // namespace

extern "C" {

size_t kge_substitute(const char *pattern, size_t plen, const char *const *arguments, const size_t *lengths,
                      size_t count, char *out, size_t limit, const void *language_handle, void *language_state)
{
    const auto *language = static_cast<const ls_handle *>(language_handle);
    auto *env = static_cast<ls_env *>(language_state);
    const bool measure = limit == 0;
    size_t pos = 0;
    bool full = false;
    // Writes whole characters while they fit; false once the output is used up.
    auto emit = [&](const char *p, size_t n) {
        if (measure) {
            pos += n;
            return true;
        }
        size_t i = 0;
        while (i < n) {
            const size_t c = char_length(p + i, n - i, language, env);
            if (pos + c > limit) {
                full = true;
                return false;
            }
            std::memcpy(out + pos, p + i, c);
            pos += c;
            i += c;
        }
        if (pos == limit)
            full = true;
        return !full;
    };
    auto argument = [&](size_t index) {
        return index < count ? emit(arguments[index], lengths[index]) : true;
    };
    size_t next_argument = 0;
    size_t i = 0;
    while (i < plen && !full) {
        const char c = pattern[i];
        if (c == '%') {
            if (i + 1 == plen) {
                emit("%", 1);
                break;
            }
            const char d = pattern[i + 1];
            if (d == 's' || d == 'S') {
                argument(next_argument++);
                i += 2;
            } else if (d >= '0' && d <= '9' && i + 3 < plen + 0 && pattern[i + 2] == '!' &&
                       (pattern[i + 3] == 's' || pattern[i + 3] == 'S')) {
                argument(static_cast<size_t>(d - '0'));
                i += 4;
            } else if (d == '%') {
                emit("%", 1);
                i += 2;
            } else {
                emit("%", 1);
                i += 1;
            }
        } else if (c == '\\') {
            if (i + 1 == plen) {
                emit("\\", 1);
                break;
            }
            const char d = pattern[i + 1];
            const char e = (d == 'n' || d == 'N') ? '\n' : (d == 't' || d == 'T') ? '\t' : d == '0' ? '\0' : d;
            emit(&e, 1);
            i += 2;
        } else {
            const size_t n = char_length(pattern + i, plen - i, language, env);
            emit(pattern + i, n);
            i += n;
        }
    }
    return pos;
}

kg_message_facility *kgefaa(kg_context *ctx, const char *product, const char *facility, uint32_t, uint32_t,
                            const char *language, uint32_t, size_t cache_size, int32_t internal_code,
                            int32_t fatal_code)
{
    kg_message_facility **link = &ctx->error.facility_root;
    while (*link) {
        kg_message_facility *node = *link;
        int c = core_text_compare(facility, node->name);
        if (c == 0)
            c = core_text_compare(language, node->language_name);
        if (c == 0)
            return node;
        link = c < 0 ? &node->left : &node->right;
    }
    // The record keeps its own language environment when the context has none, since its
    // open message file goes on using it.
    const bool own_env = ctx->language_state == nullptr;
    const size_t env_size = own_env ? ls_env_size() : 0;
    const size_t product_length = std::strlen(product) + 1;
    const size_t facility_length = std::strlen(facility) + 1;
    const size_t language_length = std::strlen(language) + 1;
    const size_t fixed = (sizeof(facility_storage) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const size_t total = fixed + ((env_size + 7) & ~size_t{7}) + cache_size + product_length + facility_length +
                         language_length;
    auto *base = static_cast<char *>(kghalp(ctx, ctx->top_heap, static_cast<uint32_t>(total), 1, nullptr, "kgefa"));
    auto *storage = reinterpret_cast<facility_storage *>(base);
    char *after = base + fixed;
    ls_env *env = static_cast<ls_env *>(ctx->language_state);
    storage->owned_env = nullptr;
    if (own_env) {
        char setting[128];
        env = reinterpret_cast<ls_env *>(after);
        if (ls_default_setting(setting, sizeof setting) != 0 || ls_env_init(env, setting) != 0)
            env = nullptr;
        storage->owned_env = env;
        after += (env_size + 7) & ~size_t{7};
    }
    // The stand-in keeps a whole file in memory, so the cache room stays unused.
    after += cache_size;
    char *names = after;
    std::memcpy(names, product, product_length);
    std::memcpy(names + product_length, facility, facility_length);
    std::memcpy(names + product_length + facility_length, language, language_length);
    kg_message_facility &r = storage->record;
    r.product = names;
    r.name = names + product_length;
    r.language_name = names + product_length + facility_length;
    r.language = env ? ls_handle_from_text(language, language_length - 1, &storage->handle, env) : nullptr;
    r.messages = nullptr;
    if (r.language) {
        int status;
        ls_msgfile *file = ls_msg_open(product, facility, &storage->handle, env, &status, nullptr);
        if (file)
            ls_msg_load(file);
        r.messages = file;
    }
    r.internal_code = internal_code;
    r.fatal_code = fatal_code;
    r.left = r.right = nullptr;
    *link = &r;
    return &r;
}

void kgefaf(kg_context *ctx)
{
    close_tree(ctx->error.facility_root);
    ctx->error.facility_root = nullptr;
    for (int32_t i = 0; i < ctx->error.count; ++i)
        ctx->error.entries[i].facility = nullptr;
}

size_t kgebem(kg_context *ctx, int all, char *buffer, size_t length)
{
    if (length == 0)
        return 0;
    local_env env(ctx);
    size_t room = length - 1;
    char *out = buffer;
    const kg_error_part &e = ctx->error;
    for (int32_t i = 1; i <= e.count && room; ++i) {
        const kg_error_entry &entry = e.entries[e.count - i];
        size_t written = 0;
        if (entry.kind == KGE_KIND_CODE && (entry.flags & KGE_FLAG_WHOLE_TEXT)) {
            kg::entry_arguments a;
            kg::collect_arguments(entry, a);
            if (a.count) {
                written = a.length[0] < room ? a.length[0] : room;
                std::memcpy(out, a.text[0], written);
            }
        } else if (entry.kind == KGE_KIND_CODE) {
            ls_handle scratch;
            const ls_handle *language = language_of(ctx, entry.facility, env.env, scratch);
            char pattern[kPatternArea];
            const size_t plen = build_pattern(ctx, entry.facility, entry.u.e.code, entry.u.e.argument_count, language,
                                              env.env, pattern);
            kg::entry_arguments a;
            kg::collect_arguments(entry, a);
            int32_t count = static_cast<int32_t>(a.count);
            size_t hooked = ctx->vector->message_hook
                                ? ctx->vector->message_hook(ctx, out, room, entry.u.e.code, &count, a.text, a.length)
                                : 0;
            written = hooked ? (hooked < room ? hooked : room)
                             : kge_substitute(pattern, plen, a.text, a.length, a.count, out, room, language, env.env);
        } else {
            written = core_os_error_text(entry.u.system.code, entry.u.system.os_error, entry.u.system.additional, out,
                                         room + 1);
        }
        room -= written;
        out += written;
        if (written == 0 || out[-1] != '\n') {
            if (room) {
                *out++ = '\n';
                --room;
            } else {
                out[-1] = '\n';
            }
        }
        if (!all)
            break;
    }
    *out = 0;
    return static_cast<size_t>(out - buffer);
}

size_t kgemev(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, int n,
              va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const size_t result = format_message(ctx, buffer, length, f, code, false, 0, n, &copy);
    va_end(copy);
    return result;
}

size_t kgemiv(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number, int n,
              va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const size_t result =
        format_message(ctx, buffer, length, f, kg::internal_code(ctx, f), true, static_cast<uint32_t>(number), n, &copy);
    va_end(copy);
    return result;
}

size_t kgemem0(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code)
{
    return format_message(ctx, buffer, length, f, code, false, 0, 0, nullptr);
}

size_t kgemim0(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number)
{
    return format_message(ctx, buffer, length, f, kg::internal_code(ctx, f), true, static_cast<uint32_t>(number), 0,
                          nullptr);
}

#define KG_FORMAT_MEMBER(name, list, n)                                                                  \
    size_t name(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, ...) \
    {                                                                                                    \
        va_list ap;                                                                                      \
        va_start(ap, code);                                                                              \
        const size_t result = list(ctx, buffer, length, f, code, n, ap);                                 \
        va_end(ap);                                                                                      \
        return result;                                                                                   \
    }

KG_FORMAT_MEMBER(kgemem1, kgemev, 1)
KG_FORMAT_MEMBER(kgemem2, kgemev, 2)
KG_FORMAT_MEMBER(kgemem3, kgemev, 3)
KG_FORMAT_MEMBER(kgemem4, kgemev, 4)
KG_FORMAT_MEMBER(kgemem5, kgemev, 5)
KG_FORMAT_MEMBER(kgemem6, kgemev, 6)
KG_FORMAT_MEMBER(kgemem7, kgemev, 7)
KG_FORMAT_MEMBER(kgemem8, kgemev, 8)
KG_FORMAT_MEMBER(kgemim1, kgemiv, 1)
KG_FORMAT_MEMBER(kgemim2, kgemiv, 2)
KG_FORMAT_MEMBER(kgemim3, kgemiv, 3)
KG_FORMAT_MEMBER(kgemim4, kgemiv, 4)
KG_FORMAT_MEMBER(kgemim5, kgemiv, 5)
KG_FORMAT_MEMBER(kgemim6, kgemiv, 6)
KG_FORMAT_MEMBER(kgemim7, kgemiv, 7)

void kgedes(kg_context *ctx)
{
    constexpr size_t kHeader = 273;
    constexpr size_t kPrefix = 15;
    char area[kHeader + 1024];
    char *text = area + kHeader;
    const size_t n = kgebem(ctx, 1, text, 1024);
    const kg_service_vector *v = ctx->vector;
    if (v->write_error_log)
        v->write_error_log(ctx, text, n);
    if (v->flush)
        v->flush(ctx);
    if (!v->write_trace)
        return;
    if (!v->trace_file_name) {
        v->write_trace(ctx, text, n);
        return;
    }
    char name[kHeader - kPrefix];
    size_t length = v->trace_file_name(ctx, name);
    if (length > 256)
        length = 256;
    std::memcpy(area, "Errors in file ", kPrefix);
    std::memcpy(area + kPrefix, name, length);
    area[kPrefix + length] = ':';
    area[kPrefix + length + 1] = '\n';
    const size_t header = kPrefix + length + 2;
    core_copy_bytes(area + header, text, n);
    v->write_trace(ctx, area, header + n);
}

void kgedsa(kg_context *ctx)
{
    char area[1280];
    const size_t n = kgebem(ctx, 1, area, sizeof area);
    if (ctx->vector->write_trace)
        ctx->vector->write_trace(ctx, area, n);
}

} // extern "C"
