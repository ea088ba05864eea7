// The network global context and the name-value binding parser of the network layer stand-in.
// A binding is "(NAME=value)" or "(NAME=(CHILD=...)(CHILD=...))"; blanks around names and
// values are dropped. Parameter files are lines of "name = value", a value running on over
// lines while its parentheses are open.
#include "netlayer.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

struct nl_params {
    std::vector<std::pair<std::string, std::string>> entries;
};

struct nl_global {
    nl_params *parameters = nullptr;
    uint32_t options = 0;
    std::FILE *trace = nullptr;
    uint8_t trace_level = 0;
    std::vector<std::pair<int32_t, std::string>> facilities; // registered: number, name
    struct error {
        int32_t facility, code, argc, arg1, arg2;
    };
    std::vector<error> errors;
    std::vector<std::string> warnings;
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
    delete global->parameters;
    delete global;
}

const nl_params *nlstdgpt(const nl_global *global)
{
    return global ? global->parameters : nullptr;
}

void nlstdspt(nl_global *global, nl_params *table)
{
    if (!global)
        return;
    delete global->parameters;
    global->parameters = table;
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

void nlerrse(nl_global *global)
{
    if (global)
        global->errors.clear();
}

void nlerpop(nl_global *global)
{
    if (global && !global->errors.empty())
        global->errors.pop_back();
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
    // A binding's names and values are texts: a NUL inside one would cut it where it is read.
    if (std::memchr(text, '\0', length))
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

const char *nlnvgap(const nl_nv *binding, const char *path)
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

size_t nlnvnnv(const nl_nv *binding)
{
    return binding && binding->is_list ? binding->children.size() : 0;
}

const nl_nv *nlnvgin(const nl_nv *binding, size_t i)
{
    if (!binding || i == 0 || i > binding->children.size())
        return nullptr;
    return binding->children[i - 1].get();
}

nl_nv *nlnvfbp(nl_nv *binding, const char *path)
{
    if (!binding || !path)
        return nullptr;
    nl_nv *node = binding;
    std::string rest = path;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        nl_nv *next = nullptr;
        for (const auto &child : node->children)
            if (strcasecmp(child->name.c_str(), name.c_str()) == 0) {
                next = child.get();
                break;
            }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

const nl_nv *nlnvfbp(const nl_nv *binding, const char *path)
{
    return nlnvfbp(const_cast<nl_nv *>(binding), path);
}

bool nlnvisa(const nl_nv *binding)
{
    return binding && binding->is_list;
}

nl_nv *nlnvcpb(const nl_nv *binding)
{
    if (!binding)
        return nullptr;
    auto copy = std::unique_ptr<nl_nv>(new (std::nothrow) nl_nv);
    if (!copy)
        return nullptr;
    try {
        copy->name = binding->name;
        copy->value = binding->value;
        copy->is_list = binding->is_list;
        for (const auto &child : binding->children) {
            nl_nv *c = nlnvcpb(child.get());
            if (!c)
                return nullptr;
            copy->children.emplace_back(c);
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return copy.release();
}

nl_nv *nlnvcrl(const char *name)
{
    auto *b = new (std::nothrow) nl_nv;
    if (b) {
        b->name = name;
        b->is_list = true;
    }
    return b;
}

int32_t nlnvibb(nl_nv *parent, nl_nv *child)
{
    if (!parent || !child || (!parent->is_list && !parent->value.empty())) {
        delete child;
        return 1;
    }
    parent->is_list = true;
    parent->children.emplace_back(child);
    return 0;
}

int32_t nlnvdbp(nl_nv *binding, const char *path)
{
    if (!binding || !path)
        return 1;
    std::string where = path, last = path;
    nl_nv *parent = binding;
    if (const size_t slash = where.rfind('/'); slash != std::string::npos) {
        last = where.substr(slash + 1);
        parent = nlnvfbp(binding, where.substr(0, slash).c_str());
    }
    if (!parent)
        return 1;
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it)
        if (strcasecmp((*it)->name.c_str(), last.c_str()) == 0) {
            parent->children.erase(it);
            return 0;
        }
    return 1;
}

namespace {

void render(const nl_nv &binding, std::string *out)
{
    *out += '(';
    *out += binding.name;
    *out += '=';
    if (binding.is_list)
        for (const auto &child : binding.children)
            render(*child, out);
    else
        *out += binding.value;
    *out += ')';
}

} // namespace

int32_t nlnvcrs(const nl_nv *binding, char *buffer, size_t size, size_t *length)
{
    std::string text;
    if (binding)
        render(*binding, &text);
    if (text.size() + 1 > size)
        return 1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = text.size();
    return 0;
}

namespace {

constexpr size_t kMaxFile = 1 << 20;
constexpr size_t kMaxName = 255;

std::string trimmed(const std::string &text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

int32_t nlpaprs(const char *text, size_t length, nl_params **out)
{
    *out = nullptr;
    auto table = std::make_unique<nl_params>();
    bool errors = length > kMaxFile;
    if (errors)
        length = 0;
    std::string name, value;
    int depth = 0;
    bool open = false;
    auto finish = [&]() {
        const std::string n = trimmed(name), v = trimmed(value);
        // A NUL inside would cut the entry short for every reader of its terminated texts.
        if (n.empty() || n.size() > kMaxName || v.empty() || v.size() > kMaxText || depth != 0 ||
            n.find('\0') != std::string::npos || v.find('\0') != std::string::npos)
            errors = true;
        else
            table->entries.emplace_back(n, v);
        name.clear();
        value.clear();
        depth = 0;
        open = false;
    };
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && text[end] != '\n')
            ++end;
        const std::string line(text + at, end - at);
        at = end + 1;
        const std::string bare = trimmed(line);
        // A line at the margin that is no parenthesis starts an entry, even under an open value.
        if (open && !line.empty() && !std::isspace(static_cast<unsigned char>(line[0])) && line[0] != '(' &&
            line[0] != ')')
            finish();
        if (!open && (bare.empty() || bare[0] == '#'))
            continue;
        size_t from = 0;
        if (!open) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) {
                errors = true;
                continue;
            }
            name = line.substr(0, eq);
            from = eq + 1;
            open = true;
        } else {
            while (from < line.size() && std::isspace(static_cast<unsigned char>(line[from])))
                ++from;
        }
        for (size_t i = from; i < line.size(); ++i) {
            if (line[i] == '(')
                ++depth;
            else if (line[i] == ')')
                --depth;
            if (depth < 0)
                break;
            value += line[i];
        }
        if (depth <= 0)
            finish();
    }
    if (open)
        finish();
    *out = table.release();
    return errors ? 2 : 0;
}

int32_t nlpains(const char *path, nl_params **out)
{
    *out = nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 1;
    std::string text;
    char block[8192];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxFile)
            break;
    }
    if (in.bad())
        return 1;
    return nlpaprs(text.data(), text.size(), out);
}

void nlpatrm(nl_params *table)
{
    delete table;
}

int32_t nlpagsp(const nl_params *table, const char *name, size_t length, const char **value)
{
    *value = nullptr;
    if (!table || !name)
        return 408;
    for (const auto &entry : table->entries)
        if (entry.first.size() == length && strncasecmp(entry.first.c_str(), name, length) == 0) {
            *value = entry.second.c_str();
            return 0;
        }
    return 408;
}

int32_t nlpaent(const nl_params *table, size_t index, const char **name, const char **value)
{
    if (!table || index >= table->entries.size())
        return 408;
    *name = table->entries[index].first.c_str();
    *value = table->entries[index].second.c_str();
    return 0;
}

// ---- error stack: raised, internal and fatal errors, warnings, facilities ----
//
// A raise records the error and hands its code back; the caller returns it to whoever handles
// it, so no error unwinds through a caller's frames.

int32_t nlersec(nl_global *global, int32_t facility, int32_t code, int32_t argc, int32_t arg1, int32_t arg2)
{
    return nlerrec(global, facility, code, argc, arg1, arg2);
}

int32_t nlersic(nl_global *global, int32_t facility, int32_t code, int32_t argc, int32_t arg1, int32_t arg2)
{
    return nlerrec(global, facility, code, argc, arg1, arg2);
}

int32_t nlerric(nl_global *global, int32_t facility, int32_t code, int32_t value)
{
    return nlerrec(global, facility, code, 1, value, 0);
}

int32_t nlerfic(nl_global *global, int32_t facility, int32_t code)
{
    nldtr1(global, "nlerfic", NLDT_ERROR, 0, "fatal internal error %d of facility %d\n", code, facility);
    return nlerrec(global, facility, code, 0, 0, 0);
}

int32_t nlerasi(nl_global *global, int32_t facility, int32_t code, size_t size)
{
    return nlerrec(global, facility, code, 1, static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size), 0);
}

int32_t nlergmfi(const nl_global *global)
{
    int32_t facility = 0, code = 0;
    nlerlast(global, &facility, &code);
    return facility;
}

int32_t nlerlpe(nl_global *global, const nl_param_error *record)
{
    if (!record || record->count == 0)
        return 0;
    for (size_t i = 0; i < record->count; ++i)
        nlerrec(global, record->entries[i].facility, record->entries[i].code, 0, 0, 0);
    return record->entries[record->count - 1].code;
}

void nlerpestk(nl_global *global)
{
    std::FILE *out = nldtshget(global);
    if (!out)
        return;
    for (size_t i = global->errors.size(); i-- > 0;) {
        const nl_global::error &e = global->errors[i];
        nldsfprintf(out, "%s: %d of facility %d", i + 1 == global->errors.size() ? "error" : "  then", e.code,
                    e.facility);
        for (int32_t a = 0; a < e.argc && a < 2; ++a)
            nldsfprintf(out, " %d", a == 0 ? e.arg1 : e.arg2);
        nldsfprintf(out, "\n");
    }
    nldsflush(out);
}

int32_t nlershow(nl_global *global, int32_t facility, int32_t message, int32_t argc, int32_t arg1, int32_t arg2)
{
    nldtr1(global, "nlershow", NLDT_NOTICE, 0, "warning %d of facility %d\n", message, facility);
    return nlerrec(global, facility, message, argc, arg1, arg2);
}

int32_t nlemfireg(nl_global *global, int32_t facility, const char *product, const char *name)
{
    if (!global || !product || !name || std::strcmp(product, "NETWORK") != 0 || facility <= 0)
        return 1;
    for (const auto &f : global->facilities)
        if (f.first == facility)
            return f.second == name ? 0 : 1;
    try {
        global->facilities.emplace_back(facility, name);
    } catch (const std::bad_alloc &) {
        return 1;
    }
    return 0;
}

const char *nl_facility_name(const nl_global *global, int32_t facility)
{
    if (global)
        for (const auto &f : global->facilities)
            if (f.first == facility)
                return f.second.c_str();
    return nullptr;
}

// ---- tracing ----

void nldtset(nl_global *global, std::FILE *stream, uint8_t level)
{
    if (!global)
        return;
    global->trace = stream;
    global->trace_level = level;
}

uint8_t nldtlevel(const nl_global *global)
{
    return global && global->trace ? global->trace_level : 0;
}

std::FILE *nldtshget(const nl_global *global)
{
    return global && global->trace_level > 0 ? global->trace : nullptr;
}

void nldsfprintf(std::FILE *stream, const char *format, ...)
{
    if (!stream)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
}

void nldsflush(std::FILE *stream)
{
    if (stream)
        std::fflush(stream);
}

void nldtr1(nl_global *global, const char *function, int kind, int component, const char *format, ...)
{
    std::FILE *out = nldtshget(global);
    if (!out)
        return;
    const int level = kind == NLDT_ENTRY || kind == NLDT_EXIT ? NLDT_DETAIL : kind;
    if (level > global->trace_level)
        return;
    if (component)
        std::fprintf(out, "%s[%d]: ", function, component);
    else
        std::fprintf(out, "%s: ", function);
    if (kind == NLDT_ENTRY) {
        std::fputs("entry\n", out);
    } else if (kind == NLDT_EXIT) {
        std::fputs("exit\n", out);
    } else if (format) {
        va_list args;
        va_start(args, format);
        std::vfprintf(out, format, args);
        va_end(args);
    }
    std::fflush(out);
}

// ---- parameters: list values, numbers, booleans ----

namespace {

// The values of a list parameter: "(a, b)", "a,b" or a single word; blanks separate too.
std::vector<std::string> split_list(const char *text)
{
    std::vector<std::string> out;
    std::string word;
    for (const char *p = text;; ++p) {
        const char c = *p;
        if (!c || c == ',' || c == '(' || c == ')' || std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                out.push_back(word);
            word.clear();
            if (!c)
                break;
        } else {
            word += c;
        }
    }
    return out;
}

void note(nl_param_error *record, int32_t code)
{
    if (!record)
        return;
    if (record->count == 5) {
        for (size_t i = 1; i < 5; ++i)
            record->entries[i - 1] = record->entries[i];
        --record->count;
    }
    record->entries[record->count++] = {code, NL_PARAMETER_FACILITY, 1};
}

} // namespace

int32_t nlpagvc(const nl_params *table, const char *name, size_t length, size_t *count)
{
    *count = 0;
    const char *value = nullptr;
    if (int32_t e = nlpagsp(table, name, length, &value))
        return e;
    *count = split_list(value).size();
    return 0;
}

int32_t nlpagsp(const nl_params *table, const char *name, size_t length, size_t number, std::string *value)
{
    value->clear();
    const char *whole = nullptr;
    if (int32_t e = nlpagsp(table, name, length, &whole))
        return e;
    if (number == 0) {
        *value = whole;
        return 0;
    }
    const std::vector<std::string> values = split_list(whole);
    if (number > values.size())
        return 408;
    *value = values[number - 1];
    return 0;
}

int32_t nlpagup(nl_param_error *record, const nl_params *table, const char *name, size_t length, uint32_t *value)
{
    *value = 0;
    const char *text = nullptr;
    if (int32_t e = nlpagsp(table, name, length, &text)) {
        note(record, e);
        return e;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (end == text || *end || errno != 0 || *text == '-' || n > UINT32_MAX) {
        note(record, NL_NOT_A_NUMBER);
        return NL_NOT_A_NUMBER;
    }
    *value = static_cast<uint32_t>(n);
    return 0;
}

int32_t nlpagbp(nl_param_error *record, const nl_params *table, const char *name, size_t length, bool *value)
{
    *value = false;
    const char *text = nullptr;
    if (int32_t e = nlpagsp(table, name, length, &text)) {
        note(record, e);
        return e;
    }
    static const char *const yes[] = {"on", "yes", "true", "1"};
    static const char *const no[] = {"off", "no", "false", "0"};
    for (const char *w : yes)
        if (strcasecmp(text, w) == 0) {
            *value = true;
            return 0;
        }
    for (const char *w : no)
        if (strcasecmp(text, w) == 0)
            return 0;
    note(record, NL_NOT_A_BOOLEAN);
    return NL_NOT_A_BOOLEAN;
}

uint32_t snlpcgpid()
{
    return static_cast<uint32_t>(getpid());
}

// ---- bindings: atomic texts, insertion by path, replaced values ----

const char *nlnvgta(const nl_nv *binding)
{
    return binding && !binding->is_list ? binding->value.c_str() : nullptr;
}

int32_t nlnvibp(nl_nv *binding, const char *path, nl_nv *child)
{
    nl_nv *parent = path && *path ? nlnvfbp(binding, path) : binding;
    if (!parent) {
        nlnvdeb(child);
        return 1;
    }
    return nlnvibb(parent, child);
}

int32_t nlnvuvb(nl_nv *binding, const char *value)
{
    if (!binding || !value || binding->is_list)
        return 1;
    try {
        binding->value = value;
    } catch (const std::bad_alloc &) {
        return 1;
    }
    return 0;
}
