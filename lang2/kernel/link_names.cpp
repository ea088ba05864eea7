// The library cache's work on name text: the check and canonical form of link names
// against the local site's dotted name, and the errors and messages that quote an
// object's name as owner, dot, name, at-sign and link.
#include "library_cache.h"

#include <cctype>
#include <cstring>

namespace {

bool name_character(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c == '#';
}

[[noreturn]] void error_a(kg_context *ctx, char c)
{
    kgesec1(ctx, nullptr, static_cast<int32_t>(ctx->vector->lc_name_parse_messages[0]), 1, 1, &c);
}

[[noreturn]] void error_b(kg_context *ctx)
{
    kgesec0(ctx, nullptr, static_cast<int32_t>(ctx->vector->lc_name_parse_messages[1]));
}

// Copies one name character, upper-casing a lower-case letter; without a buffer a lower-case
// letter is refused.
void put(kg_context *ctx, char *out, uint32_t &at, char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (std::islower(u)) {
        if (!out)
            error_a(ctx, c);
        out[at] = static_cast<char>(std::toupper(u));
    } else if (out) {
        out[at] = c;
    }
    ++at;
}

// The five name arguments: owner, ".", name, "@", link.
struct name_arguments {
    const char *text[5] = {"", "", "", "", ""};
    int length[5] = {};
};

name_arguments arguments_of(const kgl_handle *h)
{
    name_arguments a;
    const kgl_name_record *r = h ? h->name : nullptr;
    if (!r)
        return a;
    const char *t = reinterpret_cast<const char *>(r + 1);
    a.text[2] = t;
    a.length[2] = static_cast<int>(r->name_length);
    a.text[0] = t + r->name_length;
    a.length[0] = r->owner_length;
    a.text[4] = t + r->name_length + r->owner_length;
    a.length[4] = r->link_length;
    if (r->owner_length) {
        a.text[1] = ".";
        a.length[1] = 1;
    }
    if (r->link_length) {
        a.text[3] = "@";
        a.length[3] = 1;
    }
    return a;
}

} // namespace

extern "C" {

uint32_t kgl_local_name(kg_context *ctx, const char **text)
{
    auto *p = static_cast<kgl_process_state *>(ctx->kgl_process_state);
    if (p->local_length == 0 && ctx->vector->lc_local_name) {
        const size_t n = ctx->vector->lc_local_name(ctx, p->local_name);
        p->local_length = static_cast<uint32_t>(n < KGL_LOCAL_NAME_SIZE ? n : size_t{KGL_LOCAL_NAME_SIZE});
    }
    *text = p->local_name;
    return p->local_length;
}

void kglpdn(kg_context *ctx, const char *text, uint32_t length, char *out, uint32_t *out_length, uint32_t *consumed)
{
    uint32_t i = 0;
    uint32_t at = 0;
    bool several = false;
    bool component_start = true;
    for (; i < length && text[i] != '@'; ++i) {
        const char c = text[i];
        if (c == '.') {
            if (component_start)
                error_b(ctx);
            if (out)
                out[at] = c;
            ++at;
            several = true;
            component_start = true;
            continue;
        }
        if (!name_character(static_cast<unsigned char>(c)))
            error_a(ctx, c);
        put(ctx, out, at, c);
        component_start = false;
    }
    if (component_start || (i < length && i + 1 == length))
        error_b(ctx);
    const char *local = nullptr;
    const uint32_t local_length = kgl_local_name(ctx, &local);
    uint32_t domain = 0;
    if (!several) {
        if (!out || !out_length)
            error_b(ctx);
        const void *dot = local_length > 1 ? std::memchr(local + 1, '.', local_length - 1) : nullptr;
        if (dot) {
            domain = local_length - static_cast<uint32_t>(static_cast<const char *>(dot) - local);
            std::memcpy(out + at, dot, domain);
            at += domain;
        }
    }
    if (consumed)
        *consumed = i + domain;
    if (i < length) {
        if (out)
            out[at] = '@';
        ++at;
        for (++i; i < length; ++i) {
            if (!name_character(static_cast<unsigned char>(text[i])))
                error_a(ctx, text[i]);
            put(ctx, out, at, text[i]);
        }
    }
    if (out_length) {
        uint32_t total = length + domain;
        if (total == local_length && std::memcmp(out ? out : text, local, total) == 0)
            total = 0;
        *out_length = total;
    }
}

void kgl_signal_with_name(kg_context *ctx, const kgl_handle *handle, int32_t code)
{
    const name_arguments a = arguments_of(handle);
    kgesec5(ctx, nullptr, code, 1, a.length[0], a.text[0], 1, a.length[1], a.text[1], 1, a.length[2], a.text[2], 1,
            a.length[3], a.text[3], 1, a.length[4], a.text[4]);
}

size_t kgl_message_with_name(kg_context *ctx, const kgl_handle *handle, int32_t code, char *buffer, size_t size)
{
    const name_arguments a = arguments_of(handle);
    return kgemem5(ctx, buffer, size, nullptr, code, 1, a.length[0], a.text[0], 1, a.length[1], a.text[1], 1,
                   a.length[2], a.text[2], 1, a.length[3], a.text[3], 1, a.length[4], a.text[4]);
}

} // extern "C"
