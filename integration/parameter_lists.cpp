// Parameter lists: named, numbered lists of (key, type, value) that one tool hands another.
// A registry keeps the lists sorted by number; keys and names are copied and compared under
// the context's language settings. Operations that copy several blocks free what they made
// when a later step fails, so no half-built parameter or list is left behind.
//
// Entry points: the registry (nnpmlli ... nnpmlld), lists (nnpmlcr, nnpmlde, nnpmla, nnpmle),
// parameters (nnpmcr ... nnpmsv) and the command line (nnpmpcl).
#include <cstring>
#include <string>

#include "ca_cmdline.h"
#include "ca_context.h"
#include "ca_list.h"
#include "jorvane.h"
#include "liz.h"

namespace {

char *copy_text(ca_context *c, const void *bytes, uint32_t length) {
    auto *out = static_cast<char *>(c->allocate(c, size_t(length) + 1));
    if (!out) return nullptr;
    if (length) std::memcpy(out, bytes, length);
    out[length] = 0;
    return out;
}

bool same_text(ca_context *c, const char *a, uint32_t a_length, const char *b, uint32_t b_length) {
    if (a_length != b_length) return false;
    int outcome = 1;
    return lizmcmp(c->langp, &c->global, a, a_length, LIZ_FORM_C, b, b_length, LIZ_FORM_C, LIZ_MODE_EXACT, &outcome) == 0 &&
           outcome == 0;
}

int by_number(ca_context *, uintptr_t a, uintptr_t b, uintptr_t) {
    uint32_t x = reinterpret_cast<const nnpm_list *>(a)->number, y = reinterpret_cast<const nnpm_list *>(b)->number;
    return x < y ? -1 : x > y ? 1 : 0;
}

nnpm_list *list_at(ca_list *registry, int32_t i) { return reinterpret_cast<nnpm_list *>(registry->items[i]); }

uint32_t add_sorted(ca_context *c, ca_list *registry, nnpm_list *list) {
    if (calpinsert(c, registry, -2, reinterpret_cast<uintptr_t>(list)) != 0) return NNPM_LIST_FAILED;
    return calpqsort(c, registry, &by_number, 0) == 0 ? 0u : uint32_t(NNPM_LIST_FAILED);
}

// The parser's error kinds as the list codes.
uint32_t parser_code(uint32_t kind) {
    switch (kind) {
    case 50: return 0x6B5EC001;
    case 1: return 0x6B5EC002;
    case 2: return 0x6B5EC003;
    case 3: return 0x6B5EC004;
    case 4: return 0x6B5EC005;
    case 5: return 0x6B5EC006;
    case 6: return 0x6B5EC00F;
    case 7: return 0x6B5EC007;
    case 8: return 0x6B5EC008;
    default: return NNPM_NO_MEMORY;
    }
}

}  // namespace

uint32_t nnpmlli(ca_context *c, ca_list **registry) {
    *registry = calpcreate(c, 0, nullptr);
    return *registry ? 0u : uint32_t(NNPM_LIST_FAILED);
}

uint32_t nnpmlls(ca_context *c, ca_list *registry) {
    uint32_t r = 0;
    while (registry && registry->count > 0)
        if (nnpmlld(c, registry, list_at(registry, registry->count - 1)->number) != 0) {
            r = NNPM_LIST_FAILED;
            calpdelete(c, registry, -1);
        }
    if (registry && calpdestroy(c, registry) != 0) r = NNPM_LIST_FAILED;
    return r;
}

uint32_t nnpmlcr(ca_context *c, const char *name, uint32_t length, ca_list *parameters, uint32_t number,
                 nnpm_list **out) {
    if (!name || length == 0) return NNPM_EMPTY_NAME;
    auto *list = static_cast<nnpm_list *>(c->allocate(c, sizeof(nnpm_list)));
    char *copy = list ? copy_text(c, name, length) : nullptr;
    if (!list || !copy) {
        if (list) c->free(c, list);
        return NNPM_NO_MEMORY;
    }
    ca_list *own = parameters ? parameters : calpcreate(c, 0, nullptr);
    if (!own) {
        c->free(c, copy);
        c->free(c, list);
        return NNPM_LIST_FAILED;
    }
    *list = {copy, length, number, own, 0};
    *out = list;
    return 0;
}

uint32_t nnpmlfn(ca_context *c, ca_list *registry, const char *name, uint32_t length, nnpm_list **out) {
    if (!name || length == 0) return NNPM_EMPTY_NAME;
    for (int32_t i = 0; registry && i < registry->count; ++i)
        if (same_text(c, list_at(registry, i)->name, list_at(registry, i)->name_length, name, length)) {
            *out = list_at(registry, i);
            return 0;
        }
    return NNPM_NO_LIST;
}

uint32_t nnpmllc(ca_context *c, ca_list *registry, const char *name, uint32_t length, ca_list *parameters,
                 uint32_t number) {
    nnpm_list *found = nullptr;
    if (length && nnpmlfn(c, registry, name, length, &found) == 0) return NNPM_DUPLICATE_NAME;
    nnpm_list *list = nullptr;
    if (uint32_t r = nnpmlcr(c, name, length, parameters, number, &list)) return r;
    if (uint32_t r = add_sorted(c, registry, list)) {
        nnpmlde(c, list);
        return r;
    }
    return 0;
}

uint32_t nnpmlla(ca_context *c, ca_list *registry, nnpm_list *list) {
    if (!list) return NNPM_LIST_FAILED;
    nnpm_list *found = nullptr;
    if (nnpmlfn(c, registry, list->name, list->name_length, &found) == 0) return NNPM_DUPLICATE_NAME;
    return add_sorted(c, registry, list);
}

uint32_t nnpmlcp(ca_context *c, const nnpm_list *list, const char *name, uint32_t length, nnpm_list **out) {
    nnpm_list *copy = nullptr;
    if (uint32_t r = nnpmlcr(c, name, length, nullptr, list->number, &copy)) return r;
    for (int32_t i = 0; i < list->parameters->count; ++i) {
        auto *p = reinterpret_cast<nnpm_parameter *>(list->parameters->items[i]);
        nnpm_parameter *q = nullptr;
        if (nnpmcr(c, p->key, p->key_length, p->type, p->value, p->value ? p->value_length : 0, &q) != 0 ||
            (!p->value && (c->free(c, q->value), q->value = nullptr, false)) ||
            calpinsert(c, copy->parameters, -2, reinterpret_cast<uintptr_t>(q)) != 0) {
            if (q) nnpmds(c, q);
            nnpmlde(c, copy);
            return NNPM_NO_MEMORY;
        }
    }
    *out = copy;
    return 0;
}

uint32_t nnpmlfi(ca_context *c, ca_list *registry, uint32_t number, nnpm_list **out, int32_t *position) {
    nnpm_list key{};
    key.number = number;
    int32_t at = -1;
    if (!registry || registry->count == 0 ||
        !calpsearch(c, registry, reinterpret_cast<uintptr_t>(&key), &by_number, 0, 0, &at) || at < 0)
        return NNPM_NO_LIST;
    if (out) *out = list_at(registry, at);
    if (position) *position = at;
    return 0;
}

uint32_t nnpmlld(ca_context *c, ca_list *registry, uint32_t number) {
    nnpm_list *list = nullptr;
    int32_t at = 0;
    if (uint32_t r = nnpmlfi(c, registry, number, &list, &at)) return r;
    calpdelete(c, registry, at);
    return nnpmlde(c, list);
}

uint32_t nnpmlde(ca_context *c, nnpm_list *list) {
    if (!list) return NNPM_LIST_FAILED;
    c->free(c, list->name);
    uint32_t r = 0;
    if (list->parameters) {
        for (int32_t i = list->parameters->count - 1; i >= 0; --i)
            nnpmds(c, reinterpret_cast<nnpm_parameter *>(list->parameters->items[i]));
        if (calpdestroy(c, list->parameters) != 0) r = NNPM_LIST_FAILED;
    }
    c->free(c, list);
    return r;
}

uint32_t nnpmla(ca_context *c, ca_list *registry, uint32_t number, nnpm_parameter *parameter) {
    nnpm_list *list = nullptr;
    if (uint32_t r = nnpmlfi(c, registry, number, &list, nullptr)) return r;
    if (!list->parameters || !parameter) return NNPM_LIST_FAILED;
    nnpm_parameter *found = nullptr;
    if (nnpmfn(c, list->parameters, parameter->key, parameter->key_length, &found) == 0) return NNPM_DUPLICATE_KEY;
    return calpinsert(c, list->parameters, -2, reinterpret_cast<uintptr_t>(parameter)) == 0 ? 0u : uint32_t(NNPM_LIST_FAILED);
}

uint32_t nnpmle(ca_context *c, ca_list *registry, uint32_t number, const char *key, uint32_t length) {
    nnpm_list *list = nullptr;
    if (uint32_t r = nnpmlfi(c, registry, number, &list, nullptr)) return r;
    if (!key || length == 0) return NNPM_EMPTY_KEY;
    nnpm_parameter *found = nullptr;
    if (uint32_t r = nnpmfn(c, list->parameters, key, length, &found)) return r;
    calpfdelete(c, list->parameters, reinterpret_cast<uintptr_t>(found));
    return nnpmds(c, found);
}

const char *nnpmlm(const nnpm_list *list) { return list ? list->name : nullptr; }
uint32_t nnpmll(const nnpm_list *list) { return list ? list->name_length : 0; }
uint32_t nnpmln(const nnpm_list *list) { return list ? list->number : 0; }
ca_list *nnpmlp(const nnpm_list *list) { return list ? list->parameters : nullptr; }
uint32_t nnpmlb(const nnpm_list *list) { return list ? list->flags : 0; }

uint32_t nnpmcr(ca_context *c, const char *key, uint32_t length, uint32_t type, const void *value,
                uint32_t value_length, nnpm_parameter **out) {
    if (!key || length == 0) return NNPM_EMPTY_KEY;
    if ((type & 0xFF) == 0 || (type & 0xFF) > 6) return NNPM_BAD_TYPE;
    auto *p = static_cast<nnpm_parameter *>(c->allocate(c, sizeof(nnpm_parameter)));
    char *k = p ? copy_text(c, key, length) : nullptr;
    char *v = k ? copy_text(c, value ? value : "", value ? value_length : 0) : nullptr;
    if (!v) {
        if (k) c->free(c, k);
        if (p) c->free(c, p);
        return NNPM_NO_MEMORY;
    }
    *p = {k, length, v, value ? value_length : 0, static_cast<uint8_t>(type)};
    *out = p;
    return 0;
}

uint32_t nnpmds(ca_context *c, nnpm_parameter *p) {
    if (!p) return NNPM_LIST_FAILED;
    c->free(c, p->key);
    if (p->value) c->free(c, p->value);
    c->free(c, p);
    return 0;
}

uint32_t nnpmfn(ca_context *c, ca_list *parameters, const char *key, uint32_t length, nnpm_parameter **out) {
    *out = nullptr;
    for (int32_t i = 0; parameters && i < parameters->count; ++i) {
        auto *p = reinterpret_cast<nnpm_parameter *>(parameters->items[i]);
        if (same_text(c, p->key, p->key_length, key, length)) {
            *out = p;
            return 0;
        }
    }
    return NNPM_NO_PARAMETER;
}

const char *nnpmgk(const nnpm_parameter *p) { return p ? p->key : nullptr; }
uint32_t nnpmgt(const nnpm_parameter *p) { return p ? p->type : 0; }
const char *nnpmgv(const nnpm_parameter *p) { return p ? p->value : nullptr; }
uint32_t nnpmgvl(const nnpm_parameter *p) { return p ? p->value_length : 0; }

uint32_t nnpmst(ca_context *, nnpm_parameter *p, uint32_t type) {
    if (!p) return NNPM_LIST_FAILED;
    p->type = static_cast<uint8_t>(type);
    return 0;
}

uint32_t nnpmsv(ca_context *c, nnpm_parameter *p, const void *bytes, uint32_t length) {
    if (!p) return NNPM_LIST_FAILED;
    char *v = copy_text(c, bytes ? bytes : "", bytes ? length : 0);
    if (!v) return NNPM_NO_MEMORY;
    if (p->value) c->free(c, p->value);
    p->value = v;
    p->value_length = bytes ? length : 0;
    return 0;
}

uint32_t nnpmpcl(ca_context *c, nnpm_command_request *q) {
    if (!(q->flags & 1) || !(q->flags & 2) || !q->line) return NNPM_LIST_FAILED;
    bool second_wanted = (q->flags & 4) != 0;
    ca_list *options = calpcreate(c, 0, nullptr);
    if (!options) return NNPM_LIST_FAILED;
    for (uint32_t i = 0; i < q->option_count; ++i) calpinsert(c, options, -2, reinterpret_cast<uintptr_t>(q->options[i]));
    std::string line(q->line, q->line_length);
    uint32_t result = 0;
    if (ca_parse_error *e = caclps(c, line.c_str(), options, second_wanted ? 1 : 0)) {
        result = parser_code(e->code);
        cacledestroy(c, e);
    }
    ca_list *first = nullptr, *second = nullptr;
    if (!result) {
        first = calpcreate(c, 0, nullptr);
        bool undeclared = false;
        for (int32_t i = 0; i < options->count; ++i)
            undeclared |= (reinterpret_cast<ca_option *>(options->items[i])->flags & CACL_ADDED) != 0;
        if (second_wanted && undeclared) second = calpcreate(c, 0, nullptr);
        if (!first || (second_wanted && undeclared && !second)) result = NNPM_LIST_FAILED;
    }
    for (int32_t i = 0; !result && i < options->count; ++i) {
        auto *o = reinterpret_cast<ca_option *>(options->items[i]);
        int32_t n = o->values ? o->values->count : 0;
        auto value = [&](int32_t k) { return reinterpret_cast<const char *>(o->values->items[k]); };
        nnpm_parameter *p = nullptr;
        if (std::strcmp(o->name, "QUENDAL_QUERIES") == 0) {
            // Data parameters come in (name, value) pairs; an unpaired last value is ignored.
            for (int32_t k = 0; !result && k + 1 < n; k += 2) {
                result = nnpmcr(c, value(k), static_cast<uint32_t>(std::strlen(value(k))), 6, value(k + 1),
                                static_cast<uint32_t>(std::strlen(value(k + 1))), &p);
                if (!result && calpinsert(c, first, -2, reinterpret_cast<uintptr_t>(p)) != 0) {
                    nnpmds(c, p);
                    result = NNPM_LIST_FAILED;
                }
            }
            continue;
        }
        bool to_second = (o->flags & CACL_UNKNOWN) != 0;
        if (to_second && !second) {
            result = NNPM_LIST_FAILED;
            break;
        }
        uint32_t type = (o->flags & 0x1001) ? 1 : (o->flags & 0x2) ? 3 : (o->flags & 0x10) ? 5 : 1;
        const char *v = n ? value(0) : nullptr;
        result = nnpmcr(c, o->name, static_cast<uint32_t>(std::strlen(o->name)), type, v,
                        v ? static_cast<uint32_t>(std::strlen(v)) : 0, &p);
        if (!result && !v) {
            c->free(c, p->value);
            p->value = nullptr;
        }
        if (!result && calpinsert(c, to_second ? second : first, -2, reinterpret_cast<uintptr_t>(p)) != 0) {
            nnpmds(c, p);
            result = NNPM_LIST_FAILED;
        }
    }
    // The parser's values and the options it added are ours to free.
    for (int32_t i = 0; i < options->count; ++i) {
        auto *o = reinterpret_cast<ca_option *>(options->items[i]);
        for (int32_t k = 0; o->values && k < o->values->count; ++k) c->free(c, reinterpret_cast<void *>(o->values->items[k]));
        if (o->values) calpdestroy(c, o->values);
        o->values = nullptr;
        if (o->flags & CACL_ADDED) {
            c->free(c, o->name);
            c->free(c, o);
        }
    }
    calpdestroy(c, options);
    nnpm_list *a = nullptr, *b = nullptr;
    if (!result) result = nnpmlcr(c, q->first_name, q->first_name_length, first, q->first_number, &a);
    if (!result && second) {
        result = nnpmlcr(c, q->second_name, q->second_name_length, second, q->second_number, &b);
        if (result) {
            a->parameters = nullptr;
        }
    }
    if (!result && (!q->first || (second && !q->second))) result = NNPM_LIST_FAILED;
    if (result) {
        auto drop = [&](ca_list *l) {
            for (int32_t i = 0; l && i < l->count; ++i) nnpmds(c, reinterpret_cast<nnpm_parameter *>(l->items[i]));
            if (l) calpdestroy(c, l);
        };
        if (a) {
            a->parameters = nullptr;
            nnpmlde(c, a);
        }
        if (b) {
            b->parameters = nullptr;
            nnpmlde(c, b);
        }
        drop(first);
        drop(second);
        return result;
    }
    a->flags = 1;
    *q->first = a;
    if (b) {
        b->flags = 1;
        *q->second = b;
    }
    return 0;
}
