// The network global context and the name-value binding parser of the network layer stand-in.
// A binding is "(NAME=value)" or "(NAME=(CHILD=...)(CHILD=...))"; blanks around names and
// values are dropped.
#include "netlayer.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

struct nl_global {
    uint32_t options = 0;
    struct error {
        int32_t facility, code, argc, arg1, arg2;
    };
    std::vector<error> errors;
    void *slots[NL_SLOT_COUNT] = {};
    void (*release[NL_SLOT_COUNT])(void *) = {};
};

struct nl_nv {
    std::string name;
    std::string value;
    std::vector<std::unique_ptr<nl_nv>> children;
    bool is_list = false;
};

int32_t nlstdgg(nl_global **out, uint32_t options)
{
    *out = new (std::nothrow) nl_global;
    if (!*out)
        return 1;
    (*out)->options = options;
    return 0;
}

void nlstdstp(nl_global *global)
{
    if (!global)
        return;
    for (int i = 0; i < NL_SLOT_COUNT; ++i)
        if (global->slots[i] && global->release[i])
            global->release[i](global->slots[i]);
    delete global;
}

void *nl_slot_get(nl_global *global, int slot)
{
    return global && slot >= 0 && slot < NL_SLOT_COUNT ? global->slots[slot] : nullptr;
}

void nl_slot_set(nl_global *global, int slot, void *value, void (*release)(void *))
{
    if (!global || slot < 0 || slot >= NL_SLOT_COUNT)
        return;
    global->slots[slot] = value;
    global->release[slot] = release;
}

int32_t nlerrec(nl_global *global, int32_t facility, int32_t code, int32_t argc, int32_t arg1, int32_t arg2)
{
    if (global) {
        if (global->errors.size() == 16)
            global->errors.erase(global->errors.begin());
        global->errors.push_back({facility, code, argc, arg1, arg2});
    }
    return code;
}

void nlerlast(const nl_global *global, int32_t *facility, int32_t *code)
{
    *facility = 0;
    *code = 0;
    if (global && !global->errors.empty()) {
        *facility = global->errors.back().facility;
        *code = global->errors.back().code;
    }
}

void nlerrst(nl_global *global)
{
    if (global)
        global->errors.clear();
}

namespace {

constexpr size_t kMaxText = 4096;
constexpr int kMaxDepth = 16;

struct parser {
    const char *at;
    const char *end;

    void blanks()
    {
        while (at < end && std::isspace(static_cast<unsigned char>(*at)))
            ++at;
    }
    static std::string trim(const char *from, const char *to)
    {
        while (from < to && std::isspace(static_cast<unsigned char>(*from)))
            ++from;
        while (to > from && std::isspace(static_cast<unsigned char>(to[-1])))
            --to;
        return std::string(from, to);
    }

    // One "(NAME=...)" at `at`.
    std::unique_ptr<nl_nv> binding(int depth)
    {
        if (depth > kMaxDepth)
            return nullptr;
        blanks();
        if (at >= end || *at != '(')
            return nullptr;
        ++at;
        const char *name = at;
        while (at < end && *at != '=' && *at != '(' && *at != ')')
            ++at;
        if (at >= end || *at != '=')
            return nullptr;
        auto node = std::make_unique<nl_nv>();
        node->name = trim(name, at);
        if (node->name.empty())
            return nullptr;
        ++at;
        blanks();
        if (at < end && *at == '(') {
            node->is_list = true;
            while (at < end && *at == '(') {
                auto child = binding(depth + 1);
                if (!child)
                    return nullptr;
                node->children.push_back(std::move(child));
                blanks();
            }
        } else {
            const char *value = at;
            while (at < end && *at != ')' && *at != '(')
                ++at;
            node->value = trim(value, at);
        }
        if (at >= end || *at != ')')
            return nullptr;
        ++at;
        return node;
    }
};

} // namespace

int32_t nlnvcrb(const char *text, size_t length, nl_nv **out)
{
    *out = nullptr;
    if (!text || length == 0 || length > kMaxText)
        return 1;
    parser p{text, text + length};
    auto node = p.binding(0);
    p.blanks();
    if (!node || p.at != p.end)
        return 1;
    *out = node.release();
    return 0;
}

void nlnvdeb(nl_nv *binding)
{
    delete binding;
}

const char *nlnvgtn(const nl_nv *binding)
{
    return binding ? binding->name.c_str() : nullptr;
}

const char *nlnvgsv(const nl_nv *binding, const char *path)
{
    if (!binding || !path)
        return nullptr;
    const nl_nv *node = binding;
    std::string rest = path;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        const nl_nv *next = nullptr;
        for (const auto &child : node->children)
            if (strcasecmp(child->name.c_str(), name.c_str()) == 0) {
                next = child.get();
                break;
            }
        if (!next)
            return nullptr;
        node = next;
    }
    return node->is_list ? nullptr : node->value.c_str();
}
