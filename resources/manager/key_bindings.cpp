// Key bindings: the standard key and modifier name tables, the parser that turns binding
// strings such as "CONTROL+X CONTROL+S" into key strokes, and the builders that hand stored
// bind tables (bind blobs and entry lists) to the utility layer's binding-table object.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kolvane.h"
#include "rem_internal.h"
#include "rem_keys.h"
#include "ut_memory.h"
#include "utt.h"

extern "C" {

const utt_name_code uttkskp[61] = {
    {"BACKSPACE", 6}, {"BACKTAB", 3},    {"COPY", 60},     {"CUT", 59},       {"DELETE", 17},
    {"DELRUBOUT", 5}, {"DOWNARROW", 11}, {"END", 13},      {"ENTER", 7},      {"ESCAPE", 4},
    {"F1", 18},       {"F10", 27},       {"F11", 28},      {"F12", 29},       {"F13", 30},
    {"F14", 31},      {"F15", 32},       {"F16", 33},      {"F17", 34},       {"F18", 35},
    {"F19", 36},      {"F2", 19},        {"F20", 37},      {"F21", 38},       {"F22", 39},
    {"F23", 40},      {"F24", 41},       {"F3", 20},       {"F4", 21},        {"F5", 22},
    {"F6", 23},       {"F7", 24},        {"F8", 25},       {"F9", 26},        {"HOME", 12},
    {"INSERT", 16},   {"KP0", 46},       {"KP1", 47},      {"KP2", 48},       {"KP3", 49},
    {"KP4", 50},      {"KP5", 51},       {"KP6", 52},      {"KP7", 53},       {"KP8", 54},
    {"KP9", 55},      {"KPDECIMAL", 56}, {"KPMINUS", 58},  {"KPSEPARATOR", 57}, {"LEFTARROW", 8},
    {"PAGEDOWN", 15}, {"PAGEUP", 14},    {"PASTE", 61},    {"PF1", 42},       {"PF2", 43},
    {"PF3", 44},      {"PF4", 45},       {"RETURN", 1},    {"RIGHTARROW", 9}, {"TAB", 2},
    {"UPARROW", 10},
};

const utt_name_code uttkmdp[28] = {
    {"ALT", 8},                {"CAPSLOCK", 2},           {"COMMAND", 16},           {"CONTROL", 4},
    {"HYPER", 64},             {"MODIFIER10", 1u << 9},   {"MODIFIER11", 1u << 10},  {"MODIFIER12", 1u << 11},
    {"MODIFIER13", 1u << 12},  {"MODIFIER14", 1u << 13},  {"MODIFIER15", 1u << 14},  {"MODIFIER16", 1u << 15},
    {"MODIFIER17", 1u << 16},  {"MODIFIER18", 1u << 17},  {"MODIFIER19", 1u << 18},  {"MODIFIER20", 1u << 19},
    {"MODIFIER21", 1u << 20},  {"MODIFIER22", 1u << 21},  {"MODIFIER23", 1u << 22},  {"MODIFIER24", 1u << 23},
    {"MODIFIER25", 1u << 24},  {"MODIFIER26", 1u << 25},  {"MODIFIER27", 1u << 26},  {"MODIFIER28", 1u << 27},
    {"MODIFIER8", 128},        {"MODIFIER9", 256},        {"SHIFT", 1},              {"SUPER", 32},
};

}  // extern "C"

namespace {

// Halving search over a table sorted by name in byte order; 0 when the name is not there.
uint32_t search(const utt_name_code *table, int count, const std::string &name)
{
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(name.c_str(), table[mid].name);
        if (c == 0) return table[mid].code;
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return 0;
}

// The device's key code of a key name, or 0: the toolkit names the keys until terminal
// definitions are loaded.
uint32_t key_by_name(ut_context *ctx, const std::string &name)
{
    ui_string s{const_cast<char *>(name.c_str()), static_cast<int32_t>(name.size()), 1};
    uint32_t code = 0;
    return uikycfn(ctx, &s, &code) == 0 ? code : 0;
}

uint32_t key_by_standard_code(ut_context *ctx, uint32_t standard) { return uikycfs(ctx, standard); }

bool separator(char c) { return c == ' ' || c == '+'; }

// The next token from `at`, quotes kept; false at the end of the text.
bool next_token(const std::string &text, size_t &at, std::string &token)
{
    while (at < text.size() && separator(text[at])) ++at;
    if (at >= text.size()) return false;
    token.clear();
    char quote = 0;
    while (at < text.size() && (quote || !separator(text[at]))) {
        char c = text[at++];
        if (quote && c == quote) quote = 0;
        else if (!quote && (c == '"' || c == '\'' || c == '`')) quote = c;
        token += c;
    }
    return true;
}

int count_strokes(const std::string &text)
{
    int count = 0;
    bool joined = false;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '+') {
            joined = true;
            ++i;
        } else if (text[i] == ' ') {
            ++i;
        } else {
            if (!joined || count == 0) ++count;
            joined = false;
            while (i < text.size() && !separator(text[i])) ++i;
        }
    }
    return count;
}

int32_t fail(rem_parse_error *error, const std::string &token)
{
    if (error) {
        error->flag = 1;
        std::strncpy(error->token, token.c_str(), sizeof error->token - 1);
        error->token[sizeof error->token - 1] = 0;
    }
    return 2001;
}

}  // namespace

int32_t rem_parse_binding(ut_context *ctx, const ut_tkstring *text, ut_binding *entry, rem_parse_error *error)
{
    if (error) *error = rem_parse_error{};
    std::string t;
    if (text && text->text)
        t.assign(text->text, text->length < 0 ? std::strlen(text->text) : static_cast<size_t>(text->length));
    int count = count_strokes(t);
    if (count == 0) {
        if (error) error->token[0] = 0;
        return 2000;
    }
    std::vector<ut_key> strokes;
    size_t at = 0;
    std::string token;
    // Quoted stretches may swallow what the count took for separate words, so strokes are
    // gathered first and checked against the count after.
    while (at < t.size()) {
        ut_key k{{0, 0, 0, static_cast<uint32_t>(text->charset)}};
        bool ended = false, any = false;
        while (!ended && next_token(t, at, token)) {
            any = true;
            if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
                uint32_t code = key_by_name(ctx, token.substr(1, token.size() - 2));
                if (!code) return fail(error, token);
                k.word[0] = code;
                ended = true;
            } else if (token.size() == 3 && token.front() == '\'' && token.back() == '\'') {
                k.word[1] = static_cast<unsigned char>(token[1]);
                ended = true;
            } else {
                std::string upper = token;
                for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (uint32_t bit = search(uttkmdp, 28, upper)) {
                    k.word[2] |= bit;
                    continue;
                }
                if (uint32_t standard = search(uttkskp, 61, upper)) {
                    uint32_t code = key_by_standard_code(ctx, standard);
                    if (!code) return fail(error, token);
                    k.word[0] = code;
                    ended = true;
                } else if (uint32_t code = key_by_name(ctx, token)) {
                    if (token.size() == 1 && static_cast<unsigned char>(token[0]) == code) k.word[1] = code;
                    else k.word[0] = code;
                    ended = true;
                } else if (token.size() == 1) {
                    k.word[1] = static_cast<unsigned char>(token[0]);
                    ended = true;
                } else {
                    return fail(error, token);
                }
            }
        }
        if (!any) break;
        strokes.push_back(k);
        if (static_cast<int>(strokes.size()) > count) return fail(error, token);
    }
    auto *keys = static_cast<ut_key *>(sutmmal(ctx, sizeof(ut_key) * strokes.size()));
    if (!keys) return 1;
    std::memcpy(keys, strokes.data(), sizeof(ut_key) * strokes.size());
    entry->keys = keys;
    entry->count = static_cast<int32_t>(strokes.size());
    return 0;
}

namespace {

struct Entries {
    ut_context *ctx;
    std::vector<ut_binding> list;
    std::vector<char *> texts;
    ~Entries()
    {
        for (ut_binding &b : list) sutmmfr(ctx, b.keys);
        for (char *t : texts) remcfr(ctx, t);
    }
    ut_binding_table *make()
    {
        std::vector<ut_binding *> ptrs;
        for (ut_binding &b : list) ptrs.push_back(&b);
        ut_binding_desc d{1, ptrs.data(), static_cast<int32_t>(ptrs.size())};
        return utbntc(ctx, &d);
    }
};

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// One string block at `at`: false when the blob ends inside it; `present` false when its two
// lengths differ.
bool string_block(const uint8_t *blob, size_t size, size_t &at, std::string &text, int32_t &charset, bool &present)
{
    if (size - at < 8) return false;
    uint32_t n = be32(blob + at);
    charset = static_cast<int32_t>(be32(blob + at + 4));
    at += 8;
    if (size - at < 4 || n > size - at - 4) return false;
    text.assign(reinterpret_cast<const char *>(blob + at), n);
    at += n;
    present = be32(blob + at) == n;
    at += 4;
    return true;
}

}  // namespace

ut_binding_table *rem_bind_blob_table(ut_context *ctx, const uint8_t *blob, size_t size)
{
    if (!blob || size < 4) return nullptr;
    uint32_t count = be32(blob);
    if (count == 0) return nullptr;
    Entries e{ctx, {}, {}};
    size_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 2) return nullptr;
        ut_binding b{};
        uint32_t action = uint32_t(blob[at]) << 8 | blob[at + 1];
        at += 2;
        if (action != 65535) {
            b.flags |= 4;
            b.action = static_cast<int32_t>(action);
        }
        std::string binding, description;
        int32_t bcs, dcs;
        bool bpresent, dpresent;
        if (!string_block(blob, size, at, binding, bcs, bpresent)) return nullptr;
        if (!string_block(blob, size, at, description, dcs, dpresent)) return nullptr;
        if (bpresent) {
            ut_tkstring t{binding.data(), static_cast<int32_t>(binding.size()), bcs};
            if (rem_parse_binding(ctx, &t, &b, nullptr) == 0) b.flags |= 1;
        }
        if (dpresent) {
            auto *d = static_cast<char *>(remcal(ctx, description.size() + 1));
            if (d) {
                std::memcpy(d, description.data(), description.size());
                d[description.size()] = 0;
                e.texts.push_back(d);
                b.description = ut_tkstring{d, static_cast<int32_t>(description.size()), dcs};
                b.flags |= 2;
            }
        }
        e.list.push_back(b);
    }
    return e.make();
}

ut_binding_table *rem_entry_list_table(ut_context *ctx, rem_node *list)
{
    Entries e{ctx, {}, {}};
    for (rem_node *item = remnfd(ctx, list, "@first"); item; item = item->next) {
        uint16_t action;
        if (remngu2(ctx, item, "action", &action) != 0) continue;
        ut_tkstring binding;
        if (remngcs(ctx, item, "binding", &binding) != 0) continue;
        if (remnty(ctx, item, "binding") == REM_CSTRING) binding.charset = 0;
        e.texts.push_back(binding.text);
        ut_binding b{};
        if (rem_parse_binding(ctx, &binding, &b, nullptr) != 0) continue;
        b.flags = 1 | 4;
        b.action = action;
        ut_tkstring description;
        if (remngsg(ctx, item, "description", &description) == 0) {
            e.texts.push_back(description.text);
            b.description = description;
            b.flags |= 2;
        }
        e.list.push_back(b);
    }
    return e.make();
}

namespace {

// The resource name of a family's component on the current terminal, cut to 31 characters.
std::string table_name(ut_context *ctx, const char *family, const char *component)
{
    std::string name = std::string(utt_terminal_name(ctx)) + "-" + (family ? family : "") + "-" +
                       (component ? component : "");
    return name.substr(0, 31);
}

// A table from a node holding a bind blob or an entry list.
ut_binding_table *table_of(ut_context *ctx, rem_node *node)
{
    if (remnty(ctx, node, nullptr) == REM_BINARY) {
        int32_t len = 0;
        void *blob = nullptr;
        if (remngb(ctx, node, nullptr, &len, &blob) != 0) return nullptr;
        ut_binding_table *t = rem_bind_blob_table(ctx, static_cast<uint8_t *>(blob), static_cast<size_t>(len));
        remcfr(ctx, blob);
        return t;
    }
    return rem_entry_list_table(ctx, node);
}

}  // namespace

int32_t uttbtl(ut_context *ctx, rem_resource_file *file, const char *family, const char *component,
               ut_binding_table **table)
{
    *table = nullptr;
    rem_node *scratch = utt_scratch(ctx);
    if (!scratch) return 1;
    std::string name = table_name(ctx, family, component);
    if (remrgc(ctx, file, name.c_str(), "bindtable", scratch, "bindtable") != 0) {
        remndy(ctx, scratch, "bindtable");
        return 1;
    }
    *table = table_of(ctx, remnfd(ctx, scratch, "bindtable"));
    remndy(ctx, scratch, "bindtable");
    return *table ? 0 : 1;
}

int32_t uttbtll(ut_context *ctx, rem_resource_file *file, const char *family, const char *component,
                utt_bind_list *list)
{
    *list = utt_bind_list{0, nullptr, nullptr};
    rem_node *scratch = utt_scratch(ctx);
    if (!scratch) return 1;
    std::string name = table_name(ctx, family, component);
    if (remrgc(ctx, file, name.c_str(), "btlist", scratch, "btlist") != 0) {
        remndy(ctx, scratch, "btlist");
        return 1;
    }
    rem_node *items = remnfd(ctx, scratch, "btlist");
    int16_t n = remnnc(ctx, items, nullptr);
    int32_t result = 0;
    if (n > 0) {
        list->names = static_cast<char **>(remcal(ctx, sizeof(char *) * n));
        list->tables = static_cast<ut_binding_table **>(remcal(ctx, sizeof(ut_binding_table *) * n));
        if (!list->names || !list->tables) result = 1;
        for (rem_node *item = remnfd(ctx, items, "@first"); item && result == 0; item = remnfd(ctx, item, "@next")) {
            int32_t len;
            char *text = nullptr;
            if (remngch(ctx, item, "name", &len, &text) != 0 || !text) {
                result = 1;
                break;
            }
            ut_binding_table *t = nullptr;
            if (rem_node *blob = remnfd(ctx, item, "bindblob")) t = table_of(ctx, blob);
            if (!t) {
                rem_node *bindings = remnfd(ctx, item, "bindings");
                t = bindings ? rem_entry_list_table(ctx, bindings) : nullptr;
            }
            if (!t) {
                remcfr(ctx, text);
                result = 1;
                break;
            }
            list->names[list->count] = text;
            list->tables[list->count++] = t;
        }
    }
    remndy(ctx, scratch, "btlist");
    if (result) uttbtlf(ctx, list);
    return result;
}

int32_t uttbtli(ut_context *, const utt_bind_list *list, const char *name, ut_binding_table **table)
{
    *table = nullptr;
    for (int32_t i = 0; list && name && i < list->count; ++i)
        if (std::strcmp(list->names[i], name) == 0) {
            *table = list->tables[i];
            return 0;
        }
    return 1;
}

int32_t uttbtlf(ut_context *ctx, utt_bind_list *list)
{
    for (int32_t i = 0; i < list->count; ++i) {
        utbntd(ctx, list->tables[i]);
        remcfr(ctx, list->names[i]);
    }
    remcfr(ctx, list->names);
    remcfr(ctx, list->tables);
    *list = utt_bind_list{0, nullptr, nullptr};
    return 0;
}
