// Preference files: reading both files line by line through the SQL scanner (scan states
// carried across lines, so quoted texts and block comments may span lines), the statement
// parser that builds entries, lookups by binary search on sorted lists, and rewriting the
// user file from memory.
#include "ca_prefs.h"
#include "ca_sqltok.h"
#include "sosd/sca_env.h"
#include "sosd/sca_file.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

char *copy_text(ca_context *c, const char *text, size_t n)
{
    auto *out = static_cast<char *>(c->allocate(c, n + 1));
    if (out) {
        std::memcpy(out, text, n);
        out[n] = 0;
    }
    return out;
}

int compare_names(ca_context *c, const char *a, const char *b)
{
    size_t na = std::strlen(a), nb = std::strlen(b);
    std::string fa(na, 0), fb(nb, 0);
    esv_bytes_lower(fa.data(), a, na, c->langp, &c->global);
    esv_bytes_lower(fb.data(), b, nb, c->langp, &c->global);
    return fa < fb ? -1 : fa > fb ? 1 : 0;
}

int by_entry_name(ca_context *c, uintptr_t a, uintptr_t b, uintptr_t)
{
    return compare_names(c, reinterpret_cast<cap_entry *>(a)->name, reinterpret_cast<cap_entry *>(b)->name);
}

int by_value(ca_context *, uintptr_t a, uintptr_t b, uintptr_t)
{
    int r = std::strcmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void free_entry(ca_context *c, cap_entry *e)
{
    if (!e)
        return;
    for (int32_t i = 0; e->values && i < e->values->count; i++)
        c->free(c, reinterpret_cast<void *>(e->values->items[i]));
    if (e->values)
        calpdestroy(c, e->values);
    c->free(c, e->product);
    c->free(c, e->name);
    c->free(c, e);
}

struct Reader {
    cap_handle *h = nullptr;
    bool user = false;
    int state = 0;
    bool is_product = false;
    std::string first, name;
    cap_entry *entry = nullptr;  // being built
    char **last_value = nullptr;
    const char *line = nullptr;
    uint32_t piece_end = ~0u;
    bool continuing = false;
    bool syntax = false, oom = false;

    ca_context *c() { return h->context; }

    void drop()
    {
        free_entry(c(), entry);
        entry = nullptr;
        state = 0;
        is_product = false;
        first.clear();
        name.clear();
        last_value = nullptr;
    }

    bool start_entry()
    {
        entry = static_cast<cap_entry *>(c()->allocate(c(), sizeof(cap_entry)));
        if (!entry)
            return oom = true, false;
        return true;
    }

    bool add_value(const char *text, size_t n)
    {
        if (!entry && !start_entry())
            return false;
        if (!entry->values && !(entry->values = calpcreate(c(), 2, nullptr)))
            return oom = true, false;
        char *v = copy_text(c(), text, n);
        if (!v || calpinsert(c(), entry->values, -2, reinterpret_cast<uintptr_t>(v))) {
            c()->free(c(), v);
            return oom = true, false;
        }
        last_value = reinterpret_cast<char **>(&entry->values->items[entry->values->count - 1]);
        return true;
    }

    void store()
    {
        if (name.empty()) {
            syntax = true;
            return;
        }
        if (!entry && !start_entry())
            return;
        entry->name = copy_text(c(), name.c_str(), name.size());
        if (!is_product && !first.empty() && state_other)
            entry->product = copy_text(c(), first.c_str(), first.size());
        ca_list *target = is_product ? (user ? h->user_product : h->global_product)
                          : state_other ? (user ? h->others : nullptr)
                                        : (user ? h->user_general : h->global_general);
        cap_entry *done = entry;
        entry = nullptr;
        // The last value stays appendable by a piece that follows without a gap.
        if (!target) {
            free_entry(c(), done);
            last_value = nullptr;
        } else if (!done->name || calpinsert(c(), target, -2, reinterpret_cast<uintptr_t>(done))) {
            free_entry(c(), done);
            oom = true;
            last_value = nullptr;
        }
        state = 0;
        is_product = false;
        state_other = false;
        first.clear();
        name.clear();
    }
    bool state_other = false;

    // Answers the scanner: 3 drop and go on, 2 drop and stop the line.
    uint8_t token(const char *text, uint32_t length, uint32_t code)
    {
        if (code == 393 || code == 394 || code == 395 || code == 396 || code == 399 || code == 400)
            return 3;
        auto offset = static_cast<uint32_t>(text - line);
        bool open_quote = code == 398 || code == 402;
        bool quoted = open_quote || code == 397 || code == 401;
        bool is_value = !(code == 387 || code == 384 || code == 376 || code == 377 || code == 375);
        if (is_value) {
            char value[1025];
            uint32_t n = quoted ? cakongvalue(c(), text, length, code, value, 1024, 1)
                                : (length > 1024 ? 1024 : length);
            if (!quoted)
                std::memcpy(value, text, n);
            value[n] = 0;
            if (last_value && (continuing || offset == piece_end)) {
                size_t old = std::strlen(*last_value);
                auto *grown = static_cast<char *>(c()->reallocate(c(), *last_value, old + n + 1));
                if (!grown)
                    return oom = true, 2;
                std::memcpy(grown + old, value, n + 1);
                *last_value = grown;
                piece_end = offset + length;
                continuing = open_quote;
                return 3;
            }
            continuing = false;
            piece_end = offset + length;
            if (code == CAKA_IDENTIFIER && state == 0) {
                if (h->product && length == std::strlen(h->product) &&
                    compare_names(c(), std::string(text, length).c_str(), h->product) == 0)
                    is_product = true;
                else
                    first.assign(text, length);
                state = 1;
                last_value = nullptr;
                return 3;
            }
            if (code == CAKA_IDENTIFIER && state == 2) {
                name.assign(text, length);
                if (!is_product)
                    state_other = true;
                state = 3;
                return 3;
            }
            if (state == 4 || state == 5 || state == 6) {
                if (!add_value(value, n))
                    return 2;
                continuing = open_quote;
                if (state == 4)
                    store();
                else
                    state = 7;
                return oom ? 2 : 3;
            }
            syntax = true;
            return 2;
        }
        last_value = nullptr;
        if (state == 1 && code == 387)
            state = 2;
        else if (state == 1 && code == 384) {
            name = first;
            first.clear();
            state = 4;
        } else if (state == 3 && code == 384)
            state = 4;
        else if (state == 4 && code == 376)
            state = 5;
        else if ((state == 5 || state == 7) && code == 377)
            store();
        else if (state == 7 && code == 375)
            state = 6;
        else
            syntax = true;
        return syntax || oom ? 2 : 3;
    }
};

uint8_t reader_callback(uintptr_t argument, const char *text, uint32_t length, uint32_t code, uint32_t *)
{
    return reinterpret_cast<Reader *>(argument)->token(text, length, code);
}

uint16_t read_file(cap_handle *h, bool user)
{
    ca_context *c = h->context;
    char name[1024];
    scab_attributes open{SCAB_KIND_OPEN, 0, 0, 0};
    ca_buffered_file *file = nullptr;
    if (scapfn(name, sizeof name, user ? CAP_USER : CAP_GLOBAL) == 0)
        file = scabcreate(c, name, &open);
    if (!file) {
        caxerclear(c);
        return user ? CAP_USER_MISSING : CAP_GLOBAL_MISSING;
    }
    Reader r;
    r.h = h;
    r.user = user;
    char line[1024];
    uint32_t state = 0;
    int32_t number = 0, first_error = 0;
    while (scabsget(c, file, line, sizeof line) == 0) {
        number++;
        r.line = line;
        r.piece_end = ~0u;
        r.syntax = false;
        ca_token_stream *s = cakpcreate(c, line, 1, 1, reader_callback, reinterpret_cast<uintptr_t>(&r), state);
        state = s ? cakosgstate(c, s) : 0;
        cakpdestroy(c, s);
        if (r.oom)
            break;
        if (state > 5 || r.syntax)
            state = 0;
        if (r.syntax) {
            if (!first_error)
                first_error = number;
            r.drop();
            r.continuing = false;
        }
    }
    r.drop();
    scabdestroy(c, file);
    if (r.oom)
        return CAP_NOMEM;
    if (first_error) {
        (user ? h->user_error_line : h->global_error_line) = first_error;
        return user ? CAP_USER_SYNTAX : CAP_GLOBAL_SYNTAX;
    }
    return 0;
}

ca_list *find_list(cap_handle *h, uint16_t selector)
{
    bool user = selector & CAP_USER;
    if (!user && !(selector & CAP_GLOBAL))
        return nullptr;
    if (selector & CAP_PRODUCT)
        return user ? h->user_product : h->global_product;
    if (selector & CAP_GENERAL)
        return user ? h->user_general : h->global_general;
    return nullptr;
}

int32_t find_entry(cap_handle *h, ca_list *list, const char *name)
{
    cap_entry key{nullptr, const_cast<char *>(name), nullptr};
    int32_t at = 0;
    return calpsearch(h->context, list, reinterpret_cast<uintptr_t>(&key), by_entry_name, 0, 0, &at) ? at : -1;
}

// Whether a value must be written between double quotes to read back as one value.
bool needs_quotes(ca_context *c, const char *v)
{
    if (!c->langp || (c->langp->flags & ESV_LANG_SINGLE_BYTE)) {
        for (const char *p = v; *p; p++)
            if (std::strchr("=(),\"'-. \t\n\r\f\v", *p))
                return true;
        return false;
    }
    // In a multi-byte set the scanner also parts words at white space of more than one byte.
    esv_iter it{};
    esv_iter_init(v, static_cast<uint32_t>(std::strlen(v)), &it, c->langp, &c->global, 0);
    while (*it.position) {
        for (char special : std::string_view("=(),\"'-."))
            if (esv_iter_is(&it, static_cast<unsigned char>(special), &c->global))
                return true;
        if (esv_iter_is_space(&it, &c->global))
            return true;
        esv_iter_next(&it, &c->global);
    }
    return false;
}

void write_value(ca_context *c, std::string &out, const char *v)
{
    if (!needs_quotes(c, v)) {
        out += v;
        return;
    }
    out += '"';
    for (const char *p = v; *p; p++) {
        if (*p == '"')
            out += '"';
        out += *p;
    }
    out += '"';
}

void write_entry(ca_context *c, std::string &out, const char *prefix, cap_entry *e)
{
    if (prefix) {
        out += prefix;
        out += '.';
    }
    out += e->name;
    out += " = ";
    int32_t n = e->values ? e->values->count : 0;
    if (n == 0) {
        out += "()";
    } else if (n == 1) {
        write_value(c, out, reinterpret_cast<const char *>(e->values->items[0]));
    } else {
        out += "\n (";
        for (int32_t i = 0; i < n; i++) {
            if (i)
                out += ",\n  ";
            write_value(c, out, reinterpret_cast<const char *>(e->values->items[i]));
        }
        out += ')';
    }
    out += '\n';
}

}  // namespace

uint16_t capopen(ca_context *context, const char *product, cap_handle **handle)
{
    auto *h = static_cast<cap_handle *>(context->allocate(context, sizeof(cap_handle)));
    *handle = h;
    if (!h)
        return CAP_NOMEM;
    h->context = context;
    h->product = product;
    h->own = h;
    for (ca_list **l : {&h->user_product, &h->user_general, &h->global_product, &h->global_general, &h->others})
        if (!(*l = calpcreate(context, 4, nullptr)))
            return CAP_NOMEM;
    uint16_t status = read_file(h, true);
    if (!(status & CAP_NOMEM))
        status |= read_file(h, false);
    for (ca_list *l : {h->user_product, h->user_general, h->global_product, h->global_general})
        calpqsort(context, l, by_entry_name, 0);
    return status;
}

int32_t caperrlin(cap_handle *h, uint16_t status)
{
    if (status & (CAP_USER_SYNTAX | CAP_USER))
        return h->user_error_line;
    if (status & (CAP_GLOBAL_SYNTAX | CAP_GLOBAL))
        return h->global_error_line;
    return 0;
}

uint16_t capget(cap_handle *h, const char *name, uint16_t selector, ca_list *result, ca_list **out)
{
    ca_context *c = h->context;
    bool made = false;
    if (!result) {
        result = calpcreate(c, 4, nullptr);
        made = true;
        if (!result)
            return CAP_NOMEM;
    }
    uint16_t kinds = selector & (CAP_PRODUCT | CAP_GENERAL);
    uint16_t files = selector & (CAP_USER | CAP_GLOBAL);
    bool both_kinds = !kinds || kinds == (CAP_PRODUCT | CAP_GENERAL);
    bool both_files = !files || files == (CAP_USER | CAP_GLOBAL);
    uint16_t status = 0;
    auto look = [&](bool user) {
        ca_list *product = user ? h->user_product : h->global_product;
        ca_list *general = user ? h->user_general : h->global_general;
        uint16_t file_bit = user ? CAP_USER : CAP_GLOBAL;
        bool found = false;
        auto take = [&](ca_list *list, uint16_t kind_bit) {
            int32_t at = find_entry(h, list, name);
            if (at < 0)
                return;
            found = true;
            status |= file_bit | kind_bit;
            auto *e = reinterpret_cast<cap_entry *>(list->items[at]);
            if (!e->values)
                return;
            if (selector & CAP_UNSORTED) {
                calpconcat(c, result, e->values);
            } else if (ca_list *sorted = calpcpy(c, e->values)) {
                // A sorted copy, so that the stored order (which capwrite keeps) stays.
                calpqsort(c, sorted, by_value, 0);
                calpmerge(c, result, sorted, by_value, 0);
                calpdestroy(c, sorted);
            }
        };
        if (both_kinds || (kinds & CAP_PRODUCT))
            take(product, CAP_PRODUCT);
        if ((kinds & CAP_GENERAL) && !both_kinds)
            take(general, CAP_GENERAL);
        else if (both_kinds && !found)
            take(general, CAP_GENERAL);
        return found;
    };
    bool in_user = false;
    if (both_files || (files & CAP_USER))
        in_user = look(true);
    if ((files & CAP_GLOBAL && !both_files) || (both_files && !in_user))
        look(false);
    if (!(status & (CAP_USER | CAP_GLOBAL)))
        status = CAP_NOT_FOUND;
    if (made && status == CAP_NOT_FOUND) {
        calpdestroy(c, result);
        result = nullptr;
    }
    if (out)
        *out = result;
    return status;
}

uint16_t capset(cap_handle *h, const char *name, ca_list *values, uint16_t selector)
{
    ca_context *c = h->context;
    for (uint16_t kind : {CAP_PRODUCT, CAP_GENERAL}) {
        if (!(selector & kind))
            continue;
        ca_list *list = kind == CAP_PRODUCT ? h->user_product : h->user_general;
        int32_t at = find_entry(h, list, name);
        cap_entry *e;
        if (at >= 0) {
            e = reinterpret_cast<cap_entry *>(list->items[at]);
            for (int32_t i = 0; e->values && i < e->values->count; i++)
                c->free(c, reinterpret_cast<void *>(e->values->items[i]));
            if (e->values)
                calpclear(c, e->values);
        } else {
            e = static_cast<cap_entry *>(c->allocate(c, sizeof(cap_entry)));
            if (!e || !(e->name = copy_text(c, name, std::strlen(name))) || calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(e))) {
                free_entry(c, e);
                return CAP_NOMEM;
            }
            calpqsort(c, list, by_entry_name, 0);
        }
        if (!e->values && !(e->values = calpcreate(c, 2, nullptr)))
            return CAP_NOMEM;
        // Each list takes its own copies, so setting both kinds leaves no text owned twice.
        for (int32_t i = 0; values && i < values->count; i++) {
            const char *v = reinterpret_cast<const char *>(values->items[i]);
            char *copy = copy_text(c, v, std::strlen(v));
            if (!copy || calpinsert(c, e->values, -2, reinterpret_cast<uintptr_t>(copy))) {
                c->free(c, copy);
                return CAP_NOMEM;
            }
        }
    }
    if (values) {
        for (int32_t i = 0; i < values->count; i++)
            c->free(c, reinterpret_cast<void *>(values->items[i]));
        calpclear(c, values);
    }
    return 0;
}

uint16_t capremove(cap_handle *h, const char *name, uint16_t selector)
{
    ca_list *list = find_list(h, selector);
    if (!list)
        return 1;
    int32_t at = find_entry(h, list, name);
    if (at >= 0) {
        free_entry(h->context, reinterpret_cast<cap_entry *>(list->items[at]));
        calpdelete(h->context, list, at);
    }
    return 0;
}

uint16_t capwrite(cap_handle *h)
{
    ca_context *c = h->context;
    char name[1024];
    scab_attributes open{SCAB_KIND_OPEN, SCAB_MODE_CREATE | SCAB_MODE_TRUNCATE | SCAB_MODE_WRITE, 0, 0};
    ca_buffered_file *file = nullptr;
    if (scapfn(name, sizeof name, CAP_USER) == 0)
        file = scabcreate(c, name, &open);
    if (!file) {
        caxerclear(c);
        return CAP_USER_MISSING;
    }
    std::string out;
    for (int32_t i = 0; i < h->user_general->count; i++)
        write_entry(c, out, nullptr, reinterpret_cast<cap_entry *>(h->user_general->items[i]));
    for (int32_t i = 0; i < h->user_product->count; i++)
        write_entry(c, out, h->product, reinterpret_cast<cap_entry *>(h->user_product->items[i]));
    for (int32_t i = 0; i < h->others->count; i++) {
        auto *e = reinterpret_cast<cap_entry *>(h->others->items[i]);
        write_entry(c, out, e->product, e);
    }
    scabsput(c, file, out.c_str());
    scabdestroy(c, file);
    scapsi();
    return 0;
}

uint16_t capclose(cap_handle *h)
{
    if (!h)
        return 0;
    ca_context *c = h->context;
    for (ca_list *l : {h->user_product, h->user_general, h->global_product, h->global_general, h->others}) {
        if (!l)
            continue;
        for (int32_t i = l->count; i-- > 0;)
            free_entry(c, reinterpret_cast<cap_entry *>(l->items[i]));
        calpdestroy(c, l);
    }
    c->free(c, h);
    return 0;
}
