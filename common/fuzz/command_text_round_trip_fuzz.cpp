// Fuzz target: values of arbitrary bytes joined into one command text as keyword values and
// parsed back; each must come back as exactly the value it was, alone under its keyword.
#include "ca_cmdline.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Texts the join reads as the user's own quoting or list (a wholly quoted text, a text in
// parentheses) are taken as that syntax by design, and "?" or "-?" asks for help; every other
// value is literal.
bool literal(const std::string &v)
{
    if (v == "?" || v == "-?")
        return false;
    if (v.size() >= 2 && v[0] == '(' && v.back() == ')')
        return false;
    if (v.size() >= 2 && (v[0] == '\'' || v[0] == '"') && v.back() == v[0])
        return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // The input is split at its NUL bytes into at most eight values.
    std::vector<std::string> values(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            if (values.size() == 8)
                break;
            values.emplace_back();
        } else {
            values.back() += static_cast<char>(data[i]);
        }
    }
    std::vector<std::string> args;
    for (size_t i = 0; i < values.size(); i++)
        if (literal(values[i]))
            args.push_back("p" + std::to_string(i) + "=" + values[i]);
    std::vector<const char *> argv{"prog"};
    for (const std::string &a : args)
        argv.push_back(a.c_str());

    ca_context *c = caxcreate(nullptr);
    ca_list *list = calpcreate(c, 8, nullptr);
    char *line = caclmo(c, static_cast<int>(argv.size()), argv.data());
    if (!line)
        abort();
    ca_parse_error *error = caclps(c, line, list, 1);
    if (error)
        abort();
    for (size_t i = 0; i < values.size(); i++) {
        if (!literal(values[i]))
            continue;
        ca_list *got = caclgv(c, list, ("p" + std::to_string(i)).c_str());
        if (!got || got->count != 1 || values[i] != reinterpret_cast<const char *>(got->items[0]))
            abort();
    }
    for (int32_t i = 0; i < list->count; i++) {
        auto *o = reinterpret_cast<ca_option *>(list->items[i]);
        for (int32_t k = 0; o->values && k < o->values->count; k++)
            c->free(c, reinterpret_cast<void *>(o->values->items[k]));
        if (o->values)
            calpdestroy(c, o->values);
        c->free(c, o->name);
        c->free(c, o);
    }
    c->free(c, line);
    calpdestroy(c, list);
    caxdestroy(c);
    return 0;
}
