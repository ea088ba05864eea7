// What the STANDARD handlers share: their argument cells read as texts and integers, the
// session's language handle and its flags, "PESBLT space" work buffers, result stores, and
// national-language parameter texts applied to a copy of the handle.
#pragma once

#include "builtins.h"

#include "langsupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace builtin {

enum : uint32_t { SINGLE_BYTE = 0x10, BYTE_SEMANTICS = 0x200 };
enum : uint32_t { VALUE_ERROR = 6502 };

inline uint32_t slot_address(pei_context *ictx, uint32_t *slots, uint32_t i)
{
    return static_cast<uint32_t>(reinterpret_cast<uint8_t *>(slots + i) - ictx->memory.bytes);
}

struct text {
    const uint8_t *p = nullptr;
    uint32_t n = 0;
    bool null = true;        // null or of length 0
    bool empty() const { return null; }
    const char *c() const { return reinterpret_cast<const char *>(p); }
};

inline text arg_text(pei_context *ictx, uint32_t *slots, uint32_t i)
{
    text t;
    const int32_t ind = pegich(ictx, slots[i], &t.p, &t.n);
    t.null = ind != 0 || t.n == 0 || !t.p;
    return t;
}

inline bool arg_int(pei_context *ictx, uint32_t *slots, uint32_t i, int32_t &v)
{
    v = 0;
    return pegisc(ictx, slots[i], &v) == 0;
}

// The handle the session's strings are in, and its flag word.
struct language {
    const ls_handle *h;
    ls_env *env;
    uint32_t flags;
    int width;           // the most bytes a character takes
    bool ascii;          // the ASCII characters at their codes
    bool single() const { return flags & SINGLE_BYTE; }
    bool bytes() const { return flags & BYTE_SEMANTICS; }
};

inline language language_of(pei_context *ictx, const ls_handle *own = nullptr)
{
    psi_engine_context *ectx = ictx->ectx;
    const ls_handle *h = own ? own : ictx->language ? ictx->language : ectx->language;
    if (!h && ectx->instance)
        h = ectx->instance->default_language;
    auto &known = ictx->builtin_language;
    static_assert(sizeof known.handle == sizeof(ls_handle));
    if (!h || !known.known || std::memcmp(known.handle, h, sizeof *h) != 0) {
        ls_env *env = ectx->language_env;
        known.flags = ls_properties(h, env);
        known.width = 1;
        if (!ls_is_single_byte(h, env)) {
            const int id = ls_charset_id(h);
            known.width = id == 832 ? 2 : id == 830 ? 3 : 4;
        }
        known.ascii_based = ls_is_ascii_based(h, env) != 0;
        known.known = h != nullptr;
        if (h)
            std::memcpy(known.handle, h, sizeof *h);
    }
    return language{h, ectx->language_env, known.flags, known.width, known.ascii_based != 0};
}

// A work buffer from the context's call heap, given back when it goes out of scope.
struct work {
    psi_engine_context *ectx;
    kg_heap *heap;
    uint8_t *p;
    work(pei_context *ictx, uint32_t size)
        : ectx(ictx->ectx), heap(ectx->call_heap ? ectx->call_heap : ectx->session_heap),
          p(static_cast<uint8_t *>(kghalf(ectx->kctx, heap, size ? size : 1, 0, nullptr, "PESBLT space")))
    {
    }
    ~work() { kghfrf(ectx->kctx, heap, p, "PESBLT space"); }
    work(const work &) = delete;
    work &operator=(const work &) = delete;
    char *c() { return reinterpret_cast<char *>(p); }
};

inline void store_null(pei_context *ictx, uint32_t *slots, uint16_t count)
{
    pisoch(ictx, slot_address(ictx, slots, count - 1u), nullptr, 0, -1);
}

inline void store_text(pei_context *ictx, uint32_t *slots, uint16_t count, const void *bytes, uint32_t n)
{
    pisoch(ictx, slot_address(ictx, slots, count - 1u), static_cast<const uint8_t *>(bytes), n, 0);
}

inline void store_int(pei_context *ictx, uint32_t *slots, uint16_t count, int32_t v, bool null = false)
{
    pisosc(ictx, slot_address(ictx, slots, count - 1u), v, null ? -1 : 0);
}

// A built-in called with fewer slots than it reads and writes records 6501.
inline bool enough(pei_context *ictx, uint16_t count, uint16_t need)
{
    if (count >= need)
        return true;
    peirai(ictx->ectx, ictx, 6501);
    return false;
}

// ---- National-language parameters: a copy of the session's handle with a parameter text
// applied, for parameter class 1 (NLS_LANGUAGE, NLS_SORT), 8 (NLS_DATE_LANGUAGE) or 22
// (NLS_NUMERIC_CHARACTERS). The language runtime knows one language with its own separators,
// so the texts it takes are those that name the session's own settings; any other fails.
// A null or empty text leaves `use` null: the session's handle is used.
inline bool nls_handle(pei_context *ictx, uint32_t *slots, uint32_t i, ls_handle &copy, const ls_handle *&use,
                       int parameter_class = 1)
{
    use = nullptr;
    const text params = arg_text(ictx, slots, i);
    if (params.null)
        return true;
    const language l = language_of(ictx);
    copy = *l.h;
    std::string p(params.c(), params.n);
    const size_t eq = p.find('=');
    if (eq == std::string::npos)
        return false;
    std::string key = p.substr(0, eq), value = p.substr(eq + 1);
    auto trim = [](std::string &x, bool upper) {
        while (!x.empty() && (x.back() == ' ' || x.back() == '\''))
            x.pop_back();
        while (!x.empty() && (x.front() == ' ' || x.front() == '\''))
            x.erase(0, 1);
        for (char &ch : x)
            if (upper && ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 32);
    };
    trim(key, true);
    trim(value, true);
    char name[64];
    const bool own_language = ls_language_name(l.h, name, sizeof name, l.env) && value == name;
    bool ok = false;
    if (parameter_class == 1)
        ok = (key == "NLS_LANGUAGE" && own_language) || (key == "NLS_SORT" && (value == "BINARY" || own_language));
    else if (parameter_class == 8)
        ok = key == "NLS_DATE_LANGUAGE" && own_language;
    else if (parameter_class == 22)
        ok = key == "NLS_NUMERIC_CHARACTERS" && value == ".,";
    if (ok)
        use = &copy;
    return ok;
}

} // namespace builtin
