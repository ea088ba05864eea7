// Lexical references of a query text expanded before the query is described or parsed:
// every "&name" outside quotes and comments becomes the value text of the column or
// parameter of that name, and comments go. The names met are listed for the caller.
//
// A name that is no column or parameter of the report is reported and expands to nothing,
// so that a mistyped reference is seen instead of silently changing the query.
#include <cstring>
#include <string>

#include "converter.h"
#include "definition.h"
#include "k25_messages.h"

namespace {

enum class state { normal, block_comment, line_comment };

// Abandons an expansion: the names listed so far go with their list.
char *abandon(run_context *rc, ca_list **names)
{
    if (names && *names) {
        for (int32_t i = 0; i < calpnitems(rc->ca, *names); ++i)
            defmem_free(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, *names, i)));
        calpdestroy(rc->ca, *names);
        *names = nullptr;
    }
    return nullptr;
}

// The name between two positions of the text, as a new handle at the end of the list.
bool dflt_add_reference_name(run_context *rc, ca_list **names, const char *start, const char *end)
{
    if (!*names)
        *names = calpcreate(rc->ca, 0, nullptr);
    defhandle *h = *names ? defmem_strdup(rc, std::string(start, end).c_str()) : nullptr;
    if (!h)
        return false;
    if (calpinsert(rc->ca, *names, -2, reinterpret_cast<uintptr_t>(h)) != 0) {
        defmem_free(rc, h);
        return false;
    }
    return true;
}

bool name_character(run_context *rc, const char *p)
{
    return *p == '_' || *p == '$' || conv_char_is_letter(rc, p) || conv_char_is_digit(rc, p);
}

// A text, or the character at the input's position, at the end of the output; the output
// grows as it needs.
void dflt_append_text(std::string &out, const char *text, size_t length) { out.append(text, length); }

} // namespace

defhandle *dflt_parameter_value(run_context *rc, defhandle *module, const char *name)
{
    defhandle *object = defobj_find_by_name(rc, module, DEFK_COLUMN, name);
    if (!object)
        return nullptr;
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, object));
    if (!c)
        return nullptr;
    if (!c->null_value)
        c->null_value = defmem_strdup(rc, "");
    defhandle *value = c->null_value;
    defmem_unlock(rc, object);
    return value;
}

char *dflt_expand_lexical_references(run_context *rc, defhandle *module, const char *text, ca_list **names)
{
    if (!text || !*text)
        return nullptr;
    std::string out;
    out.reserve(2 * std::strlen(text) + 1);
    state s = state::normal;
    char quote = 0;
    const char *p = text;
    while (*p) {
        const size_t n = conv_char_length(rc, p);
        if (s == state::block_comment) {
            if (p[0] == '*' && p[1] == '/') {
                s = state::normal;
                p += 2;
            } else {
                p += n;
            }
            continue;
        }
        if (s == state::line_comment) {
            if (*p != '\n') {
                p += n;
                continue;
            }
            s = state::normal;
        }
        if (quote) {
            if (*p == quote)
                quote = 0;
            dflt_append_text(out, p, n);
            p += n;
            continue;
        }
        if (*p == '\'' || *p == '"') {
            quote = *p;
            dflt_append_text(out, p++, 1);
        } else if (p[0] == '/' && p[1] == '*') {
            s = state::block_comment;
            p += 2;
        } else if (p[0] == '-' && p[1] == '-') {
            s = state::line_comment;
            p += 2;
        } else if (*p == '&') {
            const char *start = ++p;
            while (*p && name_character(rc, p))
                p += conv_char_length(rc, p);
            if (p == start)
                continue;
            const std::string name(start, p);
            if (!dflt_add_reference_name(rc, names, start, p))
                return abandon(rc, names);
            int32_t reason = 0;
            if (!defname_is_valid(rc, name.c_str(), 0, &reason)) {
                err_set_message_arg(rc, 0, name.c_str(), 1);
                err_report_message(
                    rc, K25_LEXICAL_REFERENCE_IS_NOT_VALID_NAME,
                    reason == DEFNAME_TOO_LONG
                        ? std::string(msg_text(rc, K25_NAME_MUST_NOT_BE_LONGER_THAN)).substr(0, 80).c_str()
                        : nullptr);
                return abandon(rc, names);
            }
            defhandle *value = module ? dflt_parameter_value(rc, module, name.c_str()) : nullptr;
            if (!value) {
                err_set_message_arg(rc, 0, name.c_str(), 1);
                err_report_message(rc, K25_LEXICAL_REFERENCE_NAMES_NO_COLUMN_OR, nullptr);
                continue;
            }
            if (const char *v = static_cast<const char *>(defmem_lock(rc, value)))
                dflt_append_text(out, v, std::strlen(v));
            defmem_unlock(rc, value);
        } else {
            dflt_append_text(out, p, n);
            p += n;
        }
    }
    if (s == state::block_comment)
        return abandon(rc, names);
    auto *result = static_cast<char *>(rc->ca->allocate(rc->ca, out.size() + 1));
    if (!result)
        return abandon(rc, names);
    std::memcpy(result, out.c_str(), out.size() + 1);
    return result;
}
