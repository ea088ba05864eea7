// The bind-table generator: walks a "componentfamily" tree and a "bindings" tree of one
// terminal from the top down to a component, lets each lower level override the actions and
// bindings above it, and writes the resulting bind table (or bind-table list) as resources.
// Errors are kept as text in the caller's error record, in the product's message texts.
//
// Entry points: uttgen (generate and write), uttgbi (build one table as an entry list),
// uttgepr (show the error), uttumsg (one message text), uttubsn (a "bindings" resource name).
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "kolvane.h"
#include "rem_internal.h"
#include "rem_keys.h"
#include "ut_memory.h"
#include "utt.h"
#include "win.h"

namespace {

struct Message {
    int32_t error;
    const char *key;
    const char *text;
};

const Message messages[] = {
    {1000, "yqgbindnocommon", "Missing \"common\" entry in component \"%s\".\n"},
    {1001, "yqgcfnocommon", "Missing \"common\" entry in component %s.\n"},
    {1002, "yqgcfnocomp", "Component \"%s\" not found\n in \"%s\" componentfamily resource.\n"},
    {1003, "yqgcfmismatch",
     "Component \"%s\" does not match with \ncorresponding component \"%s\" \nin \"%s\" componentfamily resource.\n"},
    {1004, "yqgcfleaf", "Non-leaf component \"%s\" is a leaf\nin \"%s\" componentfamily resource.\n"},
    {1005, "yqgbindloadaction", "Error while loading action name for entry %s\nin \"%s\" component.\n"},
    {1006, "yqgbindloadbinding", "Error while loading binding string for entry %s\nin \"%s\" component.\n"},
    {1007, "yqgbindaction", "Failed to find action \"%s\"\nfor an entry in \"%s\"\nin \"%s\" componentfamily resource.\n"},
    {1008, "yqgbinddef", "Error while parsing the binding string\n\"%s\"\nof an entry in component \"%s\".\n"},
    {1009, "yqgcfloadaction", "Error while loading action name for entry %s\nin \"%s\" component.\n"},
    {1010, "yqgcfloadcode", "Error while loading action code for entry %s\nin \"%s\" component.\n"},
    {1011, "yqgbindnocomp", "Component \"%s\" not found.\n"},
    {1012, "yqgnametoolong", "Resource Name %s too long.\n"},
};
const Message unknown_message{0, "yqgunknown", "Unknown error!!\n"};
const Message token_message{1008, "yqgbinddeftoken", "Failed to parse token \"%s\".\n"};
const Message no_token_message{1008, "yqgbinddefnotoken", "No key tokens in the binding.\n"};
const Message component_header{0, "yqgcompdesc", "Resource Name: %s Type: componentfamily.\n"};
const Message bindings_header{0, "yqgbinddesc", "Resource Name: %s-%s Type: bindings.\n"};

// Message-box style: stop icon, task-modal, OK only.
constexpr uint32_t stop_box = 0x10 | 0x2000;

// Short codes of the device classes, by class number, naming the message resource file.
const char *const class_codes[9] = {nullptr, "motif", "mac", "msw", "pm", "cm", "bm", "x", "ol"};

// Fills the "%s" places of a message text with the arguments in order. The text may come
// from a resource file, so it is never handed to a formatting routine: any other "%" stays
// as it is and places beyond the arguments stay empty.
std::string fill(const std::string &text, const std::vector<std::string> &args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            if (next < args.size()) out += args[next];
            ++next;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string message_text(ut_context *ctx, const Message &m)
{
    ut_tkstring t{};
    uttumsg(ctx, nullptr, m.key, &t, m.text);
    std::string s = t.text ? std::string(t.text, static_cast<size_t>(t.length)) : std::string(m.text);
    remcfr(ctx, t.text);
    return s;
}

struct Action {
    std::string name;
    uint16_t code;
    std::string description;
    int32_t description_charset;
    bool has_description;
};

// Actions by code and by name. A code defined again drops the earlier action's name, and a
// name defined again drops the earlier action's code, so each action is known both ways.
struct Actions {
    std::map<uint16_t, Action> by_code;
    std::map<std::string, uint16_t> by_name;

    void define(const Action &a)
    {
        auto c = by_code.find(a.code);
        if (c != by_code.end()) {
            by_name.erase(c->second.name);
            by_code.erase(c);
        }
        auto n = by_name.find(a.name);
        if (n != by_name.end()) {
            by_code.erase(n->second);
            by_name.erase(n);
        }
        by_code[a.code] = a;
        by_name[a.name] = a.code;
    }
    const Action *find(const std::string &name) const
    {
        auto n = by_name.find(name);
        return n == by_name.end() ? nullptr : &by_code.at(n->second);
    }
};

bool same_stroke(const ut_key &a, const ut_key &b)
{
    return a.word[0] == b.word[0] && a.word[1] == b.word[1] && a.word[2] == b.word[2];
}

// A node of the key trie: the path from the root spells a key sequence; a node holds at most
// one binding, and no binding's sequence is a prefix of another's.
struct TrieNode {
    ut_key stroke{};
    bool bound = false;
    uint16_t code = 0;
    std::string binding;
    std::string description;
    int32_t description_charset = 0;
    bool has_description = false;
    std::list<TrieNode> children;
};

void trie_insert(TrieNode &root, const std::vector<ut_key> &strokes, const Action &a, const std::string &binding)
{
    TrieNode *at = &root;
    for (const ut_key &k : strokes) {
        if (at != &root) at->bound = false;  // a shorter sequence that prefixes the new one
        TrieNode *child = nullptr;
        for (TrieNode &c : at->children)
            if (same_stroke(c.stroke, k)) child = &c;
        if (!child) {
            at->children.emplace_front();
            child = &at->children.front();
            child->stroke = k;
        }
        at = child;
    }
    at->children.clear();  // longer sequences that the new one prefixes
    at->bound = true;
    at->code = a.code;
    at->binding = binding;
    at->description = a.description;
    at->description_charset = a.description_charset;
    at->has_description = a.has_description;
}

void collect(const TrieNode &n, std::vector<const TrieNode *> &out)
{
    if (n.bound) out.push_back(&n);
    for (const TrieNode &c : n.children) collect(c, out);
}

struct Built {
    TrieNode trie;
    Actions actions;
};

void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void put_block(std::vector<uint8_t> &b, bool present, const std::string &text, int32_t charset)
{
    uint32_t n = present ? static_cast<uint32_t>(text.size()) : 0;
    put32(b, n);
    put32(b, static_cast<uint32_t>(charset));
    b.insert(b.end(), text.begin(), text.begin() + n);
    // An absent string is a block whose trailing length differs from its leading one.
    put32(b, present ? n : ~n);
}

// The bind blob of a trie: a count, then per binding its code and two string blocks.
std::vector<uint8_t> bind_blob(const TrieNode &trie)
{
    std::vector<const TrieNode *> nodes;
    collect(trie, nodes);
    std::vector<uint8_t> b;
    put32(b, static_cast<uint32_t>(nodes.size()));
    for (const TrieNode *n : nodes) {
        b.push_back(static_cast<uint8_t>(n->code >> 8));
        b.push_back(static_cast<uint8_t>(n->code));
        put_block(b, true, n->binding, 0);
        put_block(b, n->has_description, n->description, n->description_charset);
    }
    return b;
}

struct Generator {
    utt_gen_request *req;
    utt_gen_error *error;
    ut_context *ctx;

    int32_t report(int32_t number, const std::vector<std::string> &args, const rem_parse_error *parse = nullptr,
                   int32_t parse_status = 0)
    {
        const Message *m = &unknown_message;
        for (const Message &c : messages)
            if (c.error == number) m = &c;
        bool family_header = number == 1001 || number == 1009 || number == 1010;
        std::string text =
            family_header ? fill(message_text(ctx, component_header), {req->family})
                          : fill(message_text(ctx, bindings_header), {req->terminal, req->family});
        text += fill(message_text(ctx, *m), args);
        if (number == 1008) {
            if (parse_status == 2000) text += message_text(ctx, no_token_message);
            else text += fill(message_text(ctx, token_message), {parse ? parse->token : ""});
        }
        if (error) {
            auto *copy = static_cast<char *>(remcal(ctx, text.size() + 1));
            if (copy) {
                std::memcpy(copy, text.c_str(), text.size() + 1);
                remcfr(ctx, error->text);
                error->text = copy;
            }
            error->flag = 1;
        }
        return number;
    }

    static std::string name_of(const rem_node *n, const char *top_name, bool top)
    {
        return top ? std::string(top_name) : std::string(n->name ? n->name : "");
    }

    // Reads one level's actions and bindings into the trie and tables.
    int32_t level(Built &b, rem_node *bind, bool bind_top, rem_node *fam, bool fam_top)
    {
        std::string bname = name_of(bind, req->family, bind_top);
        rem_node *entries = bind;
        if (bind->kind == REM_PLAIN) {
            entries = remnfd(ctx, bind, "common");
            if (!entries) return report(1000, {bname});
        }
        if (!fam) return report(1002, {bname, req->family});
        std::string fname = name_of(fam, req->family, fam_top);
        if (fname != bname) return report(1003, {bname, fname, req->family});
        rem_node *actions = fam;
        if (fam->kind == REM_PLAIN) {
            actions = remnfd(ctx, fam, "common");
            if (!actions) return report(1001, {fname});
        } else if (bind->kind == REM_PLAIN) {
            return report(1004, {bname, req->family});
        }
        int number = 0;
        for (rem_node *item = actions->first; item; item = item->next) {
            std::string n = std::to_string(++number);
            if (item->kind != REM_PLAIN) return REM_FAILED;
            Action a{};
            char *name = nullptr;
            int32_t len = 0;
            if (remngch(ctx, item, "action", &len, &name) != 0) return report(1009, {n, fname});
            a.name = name;
            remcfr(ctx, name);
            if (remngu2(ctx, item, "code", &a.code) != 0) return report(1010, {n, fname});
            ut_tkstring d{};
            if (remnfd(ctx, item, "description") && remngsg(ctx, item, "description", &d) == 0) {
                a.description.assign(d.text, static_cast<size_t>(d.length));
                a.description_charset = d.charset;
                a.has_description = true;
                remcfr(ctx, d.text);
            }
            b.actions.define(a);
        }
        number = 0;
        for (rem_node *item = entries->first; item; item = item->next) {
            std::string n = std::to_string(++number);
            char *name = nullptr;
            int32_t len = 0;
            if (item->kind != REM_PLAIN || remngch(ctx, item, "action", &len, &name) != 0)
                return report(1005, {n, bname});
            std::string action(name);
            remcfr(ctx, name);
            int32_t kind = remnty(ctx, item, "binding");
            ut_tkstring binding{};
            if ((kind != REM_CSTRING && kind != REM_TKSTRING) || remngcs(ctx, item, "binding", &binding) != 0)
                return report(1006, {n, bname});
            std::string text(binding.text, static_cast<size_t>(binding.length));
            if (kind == REM_CSTRING) binding.charset = 0;
            const Action *a = b.actions.find(action);
            if (!a) {
                remcfr(ctx, binding.text);
                return report(1007, {action, bname, req->family});
            }
            ut_binding parsed{};
            rem_parse_error perr{};
            int32_t s = rem_parse_binding(ctx, &binding, &parsed, &perr);
            remcfr(ctx, binding.text);
            if (s == 1) return REM_FAILED;
            if (s != 0) return report(1008, {text, bname}, &perr, s);
            std::vector<ut_key> strokes(parsed.keys, parsed.keys + parsed.count);
            sutmmfr(ctx, parsed.keys);
            trie_insert(b.trie, strokes, *a, text);
        }
        return 0;
    }

    // The trie as the entry list `path` below `node`.
    int32_t write_list(const TrieNode &trie, rem_node *node, const char *path)
    {
        rem_node *list = remnfd(ctx, node, path);
        if (!list) list = remncl(ctx, node, path);
        if (!list) return REM_FAILED;
        std::vector<const TrieNode *> nodes;
        collect(trie, nodes);
        for (const TrieNode *n : nodes) {
            rem_node *item = remnct(ctx, list, "@head");
            if (!item || !remnsu2(ctx, item, "action", n->code) || !remnsc(ctx, item, "binding", n->binding.c_str()))
                return REM_FAILED;
            if (n->has_description &&
                !remnss(ctx, item, "description", n->description.c_str(), static_cast<int32_t>(n->description.size()),
                        n->description_charset))
                return REM_FAILED;
        }
        return 0;
    }

    int32_t write_resource(const char *component, const char *type, const char *path)
    {
        std::string name = std::string(req->terminal) + "-" + req->family + "-" + component;
        name = name.substr(0, 31);
        int32_t s = remrcr(ctx, req->file, name.c_str(), type);
        if (s != 0 && s != REM_RESOURCE_EXISTS) return REM_FAILED;
        char description[80];
        std::snprintf(description, sizeof description, "Generated for %s component in %s componentfamily on %s",
                      component, req->family, req->terminal);
        if (remrsd(ctx, req->file, name.c_str(), type, description) != 0) return REM_FAILED;
        if (remrsc(ctx, req->file, name.c_str(), type, req->output, path) != 0) return REM_FAILED;
        return 0;
    }

    // Writes one leaf's table: its own "bindtable" resource, or an item of the "btlist".
    int32_t emit(const Built &b, const char *component)
    {
        remndy(ctx, req->output, "bindtable");
        remndy(ctx, req->output, "bindblob");
        if (write_list(b.trie, req->output, "bindtable") != 0) return REM_FAILED;
        std::vector<uint8_t> blob = bind_blob(b.trie);
        bool blobbed = remnsb(ctx, req->output, "bindblob", static_cast<int32_t>(blob.size()), blob.data()) != nullptr;
        if (!req->list_flag) return write_resource(component, "bindtable", blobbed ? "bindblob" : "bindtable");
        rem_node *list = remnfd(ctx, req->output, "btlist");
        if (!list) list = remncl(ctx, req->output, "btlist");
        rem_node *item = list ? remnct(ctx, list, "@tail") : nullptr;
        if (!item || !remnsc(ctx, item, "name", component)) return REM_FAILED;
        int32_t s = blobbed ? remnmv(ctx, item, "bindblob", req->output, "bindblob")
                            : remnmv(ctx, item, "bindings", req->output, "bindtable");
        return s == 0 ? 0 : REM_FAILED;
    }
};

// The nodes from the top down to `n`.
std::vector<rem_node *> path_to(rem_node *top, rem_node *n)
{
    std::vector<rem_node *> p;
    for (rem_node *at = n; at; at = at == top ? nullptr : at->parent) p.insert(p.begin(), at);
    return p;
}

// Every list below `n` at any depth that is not a "common", with the nodes on the way.
void leaves(rem_node *n, std::vector<rem_node *> &way, std::vector<std::vector<rem_node *>> &out)
{
    for (rem_node *c = n->first; c; c = c->next) {
        if (!c->name || std::strcmp(c->name, "common") == 0) continue;
        way.push_back(c);
        if (c->kind == REM_LIST) out.push_back(way);
        else if (c->kind == REM_PLAIN) leaves(c, way, out);
        way.pop_back();
    }
}

bool valid(const utt_gen_request *r)
{
    return r && r->context && r->terminal && r->family && r->component && r->output && r->family_tree &&
           r->bindings_tree;
}

// Walks from the top down to the component; `bind_path` and `fam_path` are filled.
int32_t walk_to_component(Generator &g, Built &b, std::vector<rem_node *> &bind_path, std::vector<rem_node *> &fam_path)
{
    utt_gen_request *r = g.req;
    bool top_is_component = std::strcmp(r->component, r->family) == 0;
    rem_node *bind = rem_search_child(r->bindings_tree, r->component);
    if (!bind) {
        if (!top_is_component) return g.report(1011, {r->component});
        bind = r->bindings_tree;
    }
    rem_node *fam = rem_search_child(r->family_tree, r->component);
    if (!fam) {
        if (!top_is_component) return g.report(1002, {r->component, r->family});
        fam = r->family_tree;
    }
    bind_path = path_to(r->bindings_tree, bind);
    fam_path = path_to(r->family_tree, fam);
    for (size_t i = 0; i < bind_path.size(); ++i) {
        rem_node *f = i < fam_path.size() ? fam_path[i] : nullptr;
        if (int32_t s = g.level(b, bind_path[i], i == 0, f, i == 0)) return s;
    }
    return 0;
}

}  // namespace

int32_t uttgen(utt_gen_request *request, utt_gen_error *error)
{
    if (!valid(request)) return REM_FAILED;
    Generator g{request, error, request->context};
    Built b;
    std::vector<rem_node *> bind_path, fam_path;
    if (int32_t s = walk_to_component(g, b, bind_path, fam_path)) return s;
    rem_node *component = bind_path.back();
    ut_context *ctx = request->context;
    remndy(ctx, request->output, "btlist");
    if (component->kind != REM_PLAIN) {
        if (int32_t s = g.emit(b, request->component)) return s;
    } else {
        std::vector<rem_node *> way;
        std::vector<std::vector<rem_node *>> found;
        leaves(component, way, found);
        rem_node *fam_component = fam_path.back();
        for (const std::vector<rem_node *> &leaf : found) {
            Built copy = b;
            rem_node *f = fam_component;
            for (rem_node *n : leaf) {
                f = f && f->kind == REM_PLAIN ? remnfd(ctx, f, n->name) : nullptr;
                if (!f) return REM_FAILED;
                if (int32_t s = g.level(copy, n, false, f, false)) return s;
            }
            if (int32_t s = g.emit(copy, leaf.back()->name)) return s;
        }
    }
    if (request->list_flag) return g.write_resource(request->component, "btlist", "btlist");
    return 0;
}

int32_t uttgbi(utt_gen_request *request, utt_gen_error *error, rem_node *node, const char *path)
{
    if (!valid(request) || !node) return REM_FAILED;
    Generator g{request, error, request->context};
    Built b;
    std::vector<rem_node *> bind_path, fam_path;
    if (int32_t s = walk_to_component(g, b, bind_path, fam_path)) return s;
    return g.write_list(b.trie, node, path);
}

void uttgepr(const utt_gen_error *error)
{
    if (!error || !error->flag || !error->text) return;
    std::string shown;
    const char *line = error->text;
    while (*line) {
        const char *end = std::strchr(line, '\n');
        size_t n = end ? static_cast<size_t>(end - line) : std::strlen(line);
        shown += "   ***   ";
        shown.append(line, n);
        shown += '\n';
        line += n + (end ? 1 : 0);
    }
    if (shown.size() > 511) shown.resize(511);
    win_message_box(nullptr, shown.c_str(), "UTT Error", stop_box);
}

int32_t uttumsg(ut_context *ctx, rem_resource_file *file, const char *key, ut_tkstring *text, const char *default_text)
{
    rem_resource_file *opened = nullptr;
    if (!file) {
        int32_t cls = utt_device_class(ctx);
        if (cls < 1 || cls > 8) cls = uiapqp();
        char name[32];
        std::snprintf(name, sizeof name, "yq_%s.res", cls >= 1 && cls <= 8 ? class_codes[cls] : "");
        char found[512] = {};
        sl_result result{};
        sl_search search{};
        if (slfindinit(&result, &search) == 1) {
            search.prefix = "QDL_";
            search.product = "ZM22";
            std::string sub = std::string("yq/") + name;
            if (slfindfile(&result, &search, 0, sub.c_str(), 0, 0, found, sizeof found) <= 0) found[0] = 0;
            slfinddispose(&search);
        }
        rem_file_request q{0x03, found[0] ? found : name, 0, nullptr, nullptr, 0};
        opened = file = remfop(ctx, &q);
    }
    int32_t result = 1;
    text->text = nullptr;
    text->length = 0;
    if (file && key) {
        rem_node *n = remncr(ctx);
        if (n && remrgc(ctx, file, key, "string", n, "m") == 0 && remngsg(ctx, n, "m.string", text) == 0) {
            if (text->length > 0) result = 0;
            else {
                remcfr(ctx, text->text);
                text->text = nullptr;
            }
        }
        if (n) remndy(ctx, n, nullptr);
    }
    if (opened) remfcl(ctx, opened);
    if (result != 0) {
        const char *d = default_text ? default_text : "";
        size_t len = std::strlen(d);
        text->text = static_cast<char *>(remcal(ctx, len + 1));
        if (text->text) std::memcpy(text->text, d, len + 1);
        text->length = text->text ? static_cast<int32_t>(len) : 0;
        text->charset = 1;
    }
    return result;
}

char *uttubsn(ut_context *ctx, const char *first, const char *second, char *buffer)
{
    std::string name = std::string(first ? first : "") + "-" + (second ? second : "");
    name = name.substr(0, 31);
    if (!buffer) buffer = static_cast<char *>(remcal(ctx, 32));
    if (buffer) std::memcpy(buffer, name.c_str(), name.size() + 1);
    return buffer;
}
