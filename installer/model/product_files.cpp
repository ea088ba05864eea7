// Product files through the yvdxp* operations: the rows read by the product-row reader into a
// chain of named products, edited by name and written back as the product table. A save writes
// only what nobody changed on disk since (1007, message 2689), and never a file whose reading
// stopped at a row the reader refused (1007, message 2688): the rows after it would be lost.
#include "distribution_files.h"
#include "model_internal.h"

#include <memory>

using namespace pendrax_model;

namespace {

struct Node {
    std::string name;
    void *product;
};

bool ends_with_instver(const std::string &name)
{
    return name.size() >= 7 && same_name(name.substr(name.size() - 7), "instver");
}

}  // namespace

struct yvdxphandle : TableFile {
    std::vector<Node> chain;

    using TableFile::TableFile;
    ~yvdxphandle()
    {
        for (Node &node : chain)
            yvpdds(context, node.product);
    }
    // The last product of that name, as the getters, setters and the insert look.
    Node *last(const char *name)
    {
        Node *found = nullptr;
        if (name)
            for (Node &node : chain)
                if (same_name(node.name, name))
                    found = &node;
        return found;
    }
};

namespace {

// The product a getter or setter reaches, or the failure it reports.
int32_t reach(yvdxphandle *handle, const char *name, void **product, char **message)
{
    Node *node = handle ? handle->last(name) : nullptr;
    if (!node) {
        say(message, 2644);
        return 1005;
    }
    *product = node->product;
    return 0;
}

int32_t hand_text(void *string, yvmmctx *context, uint32_t missing, char **text, char **message)
{
    *text = nullptr;
    const char *value = text_of(context, string);
    if (!value) {
        say(message, missing);
        return 1004;
    }
    if (!(*text = handed_copy(value))) {
        say(message, 2641);
        return 1008;
    }
    return 0;
}

int32_t hand_number(void *number, yvmmctx *context, uint32_t missing, char **text, char **message)
{
    *text = nullptr;
    if (none(number) || !yvnmrd(context, number)) {
        say(message, missing);
        return 1009;
    }
    if (!(*text = handed_copy(std::to_string(*yvnmrd(context, number))))) {
        say(message, 2641);
        return 1008;
    }
    return 0;
}

int32_t hand_flag(uint32_t flag, char **text, char **message)
{
    if (!(*text = handed_copy(flag ? "TRUE" : "FALSE"))) {
        say(message, 2641);
        return 1008;
    }
    return 0;
}

bool says_true(const char *text)
{
    return text && same_name(text, "TRUE");
}

// A number from the caller's decimal text; none when it is not one.
void *parsed_number(yvmmctx *context, const char *text)
{
    return text ? yvnmps(context, text) : nullptr;
}

}  // namespace

extern "C" {

yvdxphandle *yvdxpl(const char *path, char **message)
{
    yvmmctx *context = module_context();
    if (!context || !path) {
        say(message, 2630);
        return nullptr;
    }
    return guarded<yvdxphandle *>(message, nullptr, [&]() -> yvdxphandle * {
        auto handle = std::make_unique<yvdxphandle>(context, local_path(path));
        if (!handle->open()) {
            say(message, 2630);
            return nullptr;
        }
        if (!file_time(handle->path, &handle->time)) {
            say(message, 2640);
            return nullptr;
        }
        handle->read_rows([&] { return yvpspd(context, handle->lexer); }, [&](void *product) {
            try {
                handle->chain.push_back({variable_text(context, yvpdgn(context, product)), product});
            } catch (...) {
                yvpdds(context, product);
                throw;
            }
        });
        return handle.release();
    });
}

int32_t yvdxps(yvdxphandle *handle, char **message)
{
    if (!handle) {
        say(message, 2639);
        return 1002;
    }
    if (!handle->changed)
        return 0;
    if (handle->unread_rows) {
        say(message, 2688);
        return 1007;
    }
    yvmmctx *context = handle->context;
    FileTime now;
    if (!file_time(handle->path, &now)) {
        say(message, 2639);
        return 1001;
    }
    if (!(now == handle->time)) {
        say(message, 2689);
        return 1007;
    }
    uint16_t widths[YVPD_COLUMNS], cells[YVPD_COLUMNS];
    yvpdcl(context, widths);
    for (const Node &node : handle->chain) {
        yvpdwl(context, node.product, cells, 1, 0);
        for (int column = 0; column < YVPD_COLUMNS; ++column)
            widths[column] = std::max(widths[column], cells[column]);
    }
    int32_t status = handle->rewrite([&](yvflstream *stream) {
        int32_t failed = yvpdcw(context, stream, widths);
        if (!failed)
            failed = yvflpn(stream);
        for (size_t i = 0; !failed && i < handle->chain.size(); ++i) {
            failed = yvpdwr(context, stream, handle->chain[i].product, widths, 1, 0);
            if (!failed)
                failed = yvflpn(stream);
        }
        return failed;
    });
    if (status) {
        say(message, 2690);
        return status;
    }
    if (!file_time(handle->path, &handle->time)) {
        say(message, 2640);
        return 1001;
    }
    return 0;
}

int32_t yvdxpr(yvdxphandle *handle)
{
    delete handle;
    return 0;
}

int32_t yvdxpln(yvdxphandle *handle, char ***names, uint16_t *count, char **message)
{
    if (!handle) {
        say(message, 2639);
        return 1002;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        std::vector<std::string> listed;
        for (const Node &node : handle->chain)
            if (!ends_with_instver(node.name))
                listed.push_back(node.name);
        if (!handed_array(listed, names)) {
            say(message, 2641);
            return 1008;
        }
        *count = uint16_t(listed.size());
        return 0;
    });
}

int32_t yvdxpi(yvdxphandle *handle, const char *name, const char *number, const char *file_name, const char *version,
               const char *interface_label, const char *location, const char *size, char **message)
{
    if (!handle) {
        say(message, 2639);
        return 1002;
    }
    if (!name || handle->last(name)) {
        say(message, 2643);
        return 1004;
    }
    yvmmctx *context = handle->context;
    void *id = parsed_number(context, number);
    if (!id) {
        say(message, 2632);
        return 1009;
    }
    void *bytes = parsed_number(context, size);
    if (!bytes) {
        yvnmds(context, id);
        say(message, 2635);
        return 1009;
    }
    void *product = yvpdmk(context, yvvrmk(context, handle->names, name), id, yvvrmk(context, handle->names, "root"),
                           yvsgmk(context, file_name ? file_name : ""), yvsgmk(context, version ? version : ""),
                           yvsgmk(context, interface_label ? interface_label : ""),
                           yvsgmk(context, location ? location : ""), bytes, 0, 0, 0, yvsgmk(context, ""),
                           yvspmk(context, yvsgmk(context, "")));
    if (!product) {
        say(message, 2641);
        return 1008;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        try {
            handle->chain.push_back({name, product});
        } catch (...) {
            yvpdds(context, product);
            throw;
        }
        handle->changed = 1;
        return 0;
    });
}

int32_t yvdxpd(yvdxphandle *handle, const char *name, char **message)
{
    if (!handle) {
        say(message, 2641);
        return 1002;
    }
    for (size_t i = 0; name && i < handle->chain.size(); ++i)
        if (same_name(handle->chain[i].name, name)) {
            yvpdds(handle->context, handle->chain[i].product);
            handle->chain.erase(handle->chain.begin() + long(i));
            handle->changed = 1;
            return 0;
        }
    say(message, 2644);
    return 1005;
}

int32_t yvdxpgi(yvdxphandle *handle, const char *name, char **text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    return hand_number(yvpdid(handle->context, product), handle->context, 2632, text, message);
}

int32_t yvdxpsi(yvdxphandle *handle, const char *name, const char *text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    void *number = parsed_number(handle->context, text);
    if (!number) {
        say(message, 2632);
        return 1009;
    }
    void *old = yvpdid(handle->context, product);
    yvpdsi(handle->context, product, number);
    yvnmds(handle->context, old);
    handle->changed = 1;
    return 0;
}

int32_t yvdxpgs(yvdxphandle *handle, const char *name, char **text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    return hand_number(yvpdgz(handle->context, product), handle->context, 2635, text, message);
}

int32_t yvdxpss(yvdxphandle *handle, const char *name, const char *text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    void *number = parsed_number(handle->context, text);
    if (!number) {
        say(message, 2635);
        return 1009;
    }
    yvpdsz(handle->context, product, number);
    handle->changed = 1;
    return 0;
}

int32_t yvdxpgp(yvdxphandle *handle, const char *name, char **text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    void *parent = yvpdgp(handle->context, product);
    *text = nullptr;
    if (none(parent)) {
        say(message, 2633);
        return 1004;
    }
    return hand_text(yvvr2s(handle->context, parent), handle->context, 2633, text, message);
}

int32_t yvdxpsp(yvdxphandle *handle, const char *name, const char *text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    void *parent = yvvrmk(handle->context, handle->names, text ? text : "");
    if (!parent) {
        say(message, 2641);
        return 1008;
    }
    yvpdsp(handle->context, product, parent);
    handle->changed = 1;
    return 0;
}

// The text fields: which getter reads them, which setter stores them, and whether the setter
// leaves the old string to its caller.
namespace {

struct TextField {
    void *(*get)(yvmmctx *, void *);
    void (*set)(yvmmctx *, void *, void *);
    bool old_is_ours;
    uint32_t missing;
};

const TextField kVersion{yvpdgv, yvpdsv, false, 2634};
const TextField kLabel{yvpdgi, yvpdsb, true, 2636};
const TextField kLocation{yvpdgl, yvpdsl, true, 2637};
const TextField kFileName{yvpdgf, yvpdsf, false, 2638};
const TextField kDescription{yvpdgc, yvpdsc, true, 2645};

int32_t get_text(yvdxphandle *handle, const char *name, const TextField &field, char **text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    return hand_text(field.get(handle->context, product), handle->context, field.missing, text, message);
}

int32_t set_text(yvdxphandle *handle, const char *name, const TextField &field, const char *text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    void *string = yvsgmk(handle->context, text ? text : "");
    if (!string) {
        say(message, 2641);
        return 1008;
    }
    void *old = field.get(handle->context, product);
    field.set(handle->context, product, string);
    if (field.old_is_ours && !none(old))
        yvsgds(handle->context, old);
    handle->changed = 1;
    return 0;
}

}  // namespace

int32_t yvdxpgv(yvdxphandle *h, const char *n, char **t, char **m) { return get_text(h, n, kVersion, t, m); }
int32_t yvdxpsv(yvdxphandle *h, const char *n, const char *t, char **m) { return set_text(h, n, kVersion, t, m); }
int32_t yvdxpgb(yvdxphandle *h, const char *n, char **t, char **m) { return get_text(h, n, kLabel, t, m); }
int32_t yvdxpsb(yvdxphandle *h, const char *n, const char *t, char **m) { return set_text(h, n, kLabel, t, m); }
int32_t yvdxpgl(yvdxphandle *h, const char *n, char **t, char **m) { return get_text(h, n, kLocation, t, m); }
int32_t yvdxpsl(yvdxphandle *h, const char *n, const char *t, char **m) { return set_text(h, n, kLocation, t, m); }
int32_t yvdxpgf(yvdxphandle *h, const char *n, char **t, char **m) { return get_text(h, n, kFileName, t, m); }
int32_t yvdxpsf(yvdxphandle *h, const char *n, const char *t, char **m) { return set_text(h, n, kFileName, t, m); }
int32_t yvdxpgc(yvdxphandle *h, const char *n, char **t, char **m) { return get_text(h, n, kDescription, t, m); }
int32_t yvdxpsc(yvdxphandle *h, const char *n, const char *t, char **m) { return set_text(h, n, kDescription, t, m); }

int32_t yvdxpgx(yvdxphandle *handle, const char *name, char **text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    void *system_product = yvpdgx(handle->context, product);
    *text = nullptr;
    if (none(system_product)) {
        say(message, 2645);
        return 1004;
    }
    return hand_text(yvspfgv(handle->context, system_product), handle->context, 2645, text, message);
}

int32_t yvdxpsx(yvdxphandle *handle, const char *name, const char *text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    void *volume = yvsgmk(handle->context, text ? text : "");
    void *system_product = volume ? yvspmk(handle->context, volume) : nullptr;
    if (!system_product) {
        yvsgds(handle->context, volume);
        say(message, 2641);
        return 1008;
    }
    void *old = yvpdgx(handle->context, product);
    yvpdsx(handle->context, product, system_product);
    if (!none(old))
        yvspds(handle->context, old);
    handle->changed = 1;
    return 0;
}

int32_t yvdxpgvs(yvdxphandle *handle, const char *name, char **text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    return hand_flag(yvpdgvs(handle->context, product), text, message);
}

int32_t yvdxpsvs(yvdxphandle *handle, const char *name, const char *text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    yvpdsvs(handle->context, product, says_true(text));
    handle->changed = 1;
    return 0;
}

int32_t yvdxpgsl(yvdxphandle *handle, const char *name, char **text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    return hand_flag(yvpdgsl(handle->context, product), text, message);
}

int32_t yvdxpssl(yvdxphandle *handle, const char *name, const char *text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    yvpdssl(handle->context, product, says_true(text));
    handle->changed = 1;
    return 0;
}

int32_t yvdxpgst(yvdxphandle *handle, const char *name, char **text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    return hand_flag(yvpdgst(handle->context, product), text, message);
}

int32_t yvdxpsst(yvdxphandle *handle, const char *name, const char *text, char **message)
{
    void *product;
    if (int32_t status = reach(handle, name, &product, message))
        return status;
    yvpdsst(handle->context, product, says_true(text));
    handle->changed = 1;
    return 0;
}

}  // extern "C"
