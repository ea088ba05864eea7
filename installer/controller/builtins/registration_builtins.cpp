// The product and registration built-ins: the products the interpreter knows and their fields;
// registrations listed, made, looked up and compared by version; registration lists written to
// files; products registered and unregistered, and the references between registrations, each
// change written to the registration file of its mode at once.
#include "controller_builtins.h"

#include <cstring>
#include <string>
#include <vector>

namespace vantrel {

namespace {

std::string text_of(yvmmctx *context, void *string)
{
    const char *text = string && string != reinterpret_cast<void *>(1) ? yvsgrd(context, string) : nullptr;
    return text ? text : "";
}

void *datum(const Call &call, int32_t index) { return yvvlgd(call.context, call.argument(index)); }

// ---- Products ----

VANTREL_ENTRY(all_products)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinrecord *record = call.record();
    std::vector<yvvl> found;
    yvnsrs(context, record->product);
    while (void *value = yvnsyd(context, record->product, 1)) {
        if (yvvltp(value) != YVVL_PRODUCT)
            continue;
        yvvl taken = value;
        if (space == record->global) {
            void *copy = yvpdcp(context, space, value);
            taken = copy ? call.anchor(yvvlmp(context, copy)) : value;
        }
        found.insert(found.begin(), taken);
    }
    return call.list(found);
}

VANTREL_ENTRY(all_child_products)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinrecord *record = call.record();
    void *name = yvvrmk(context, record->product, text_of(context, yvpdgn(context, datum(call, 0))).c_str());
    std::vector<yvvl> found;
    yvnsrs(context, record->product);
    while (void *value = yvnsyd(context, record->product, 1))
        if (yvvltp(value) == YVVL_PRODUCT && yvpdgp(context, value) == name)
            found.insert(found.begin(), value);
    return call.list(found);
}

yvvl product_text(const Call &call, void *(*field)(yvmmctx *, void *))
{
    if (yvvl stop = call.stopped())
        return stop;
    return call.string(text_of(call.context, field(call.context, datum(call, 0))));
}

VANTREL_ENTRY(product_name)
{
    VANTREL_CALL;
    return product_text(call, yvpdgn);
}

VANTREL_ENTRY(product_filename)
{
    VANTREL_CALL;
    return product_text(call, yvpdgf);
}

// The second name of the same built-in.
VANTREL_ENTRY(product_file_name)
{
    return product_filename(context, parser, space, stream, line, nullptr, count, arguments);
}

VANTREL_ENTRY(product_interface_label)
{
    VANTREL_CALL;
    return product_text(call, yvpdgi);
}

VANTREL_ENTRY(product_version)
{
    VANTREL_CALL;
    return product_text(call, yvpdgv);
}

VANTREL_ENTRY(product_location)
{
    VANTREL_CALL;
    return product_text(call, yvpdgl);
}

uint32_t number_in(yvmmctx *context, void *number)
{
    const uint32_t *read = number ? yvnmrd(context, number) : nullptr;
    return read ? *read : 0;
}

VANTREL_ENTRY(product_number)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.number_value(number_in(context, yvpdid(context, datum(call, 0))));
}

VANTREL_ENTRY(product_parent)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvnsspace *products = call.record()->product;
    std::string parent = text_of(context, yvpdgp(context, datum(call, 0)));
    yvvl found = parent.empty() ? nullptr : yvnslu(context, products, yvvrmk(context, products, parent.c_str()));
    if (yvvltp(found) != YVVL_PRODUCT)
        return call.raise("PARENT_NOT_FOUND", 1710);
    return call.anchor(found);
}

// ---- Registrations ----

uint32_t interpreter_mode(const Call &call)
{
    yvinrecord *record = call.record();
    return record && record->mode ? number_in(call.context, yvvlgd(call.context, record->mode)) : 0;
}

yvnsspace *mode_space(const Call &call, uint32_t registration_mode)
{
    yvinrecord *record = call.record();
    switch (registration_mode) {
    case 0: return record->local_mode;
    case 1: return record->shared_mode;
    case 2: return record->configuration_mode;
    default: return nullptr;
    }
}

bool mode_of(const Call &call, void *registration, uint32_t &mode)
{
    void *number = yvrdgim(call.context, registration);
    if (!number)
        return false;
    mode = number_in(call.context, number);
    return mode <= 2;
}

yvnsspace *interpreter_space(const Call &call)
{
    return yvincm(call.context, call.record(), nullptr);
}

yvvl registration_value(const Call &call, void *registration) { return yvvlmr(call.context, registration); }

std::vector<yvvl> registrations_in(const Call &call, yvnsspace *from)
{
    std::vector<yvvl> found;
    if (!from)
        return found;
    yvnsrs(call.context, from);
    while (void *value = yvnsyd(call.context, from, 1))
        if (yvvltp(value) == YVVL_REGISTRY)
            if (void *copy = yvrdcp(call.context, call.space, value))
                found.insert(found.begin(), call.anchor(registration_value(call, copy)));
    return found;
}

void destroy_registrations(yvmmctx *context, yvnsspace *space)
{
    yvnsds(
        context, space, [](yvmmctx *c, void *v) { yvsgds(c, v); },
        [](yvmmctx *c, void *v) {
            if (yvvlir(c, v))
                yvrdds(c, v);
            else
                yvvlds(c, v);
        });
}

VANTREL_ENTRY(all_registrations)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if ((count == 1 && !call.is(0, YVVL_ATOM)) || (count == 2 && !(call.is(0, YVVL_STRING) && call.is(1, YVVL_ATOM))))
        return call.raise("TYPE_MISMATCH", 1703);
    yvinrecord *record = call.record();
    if (count == 1)
        return call.list(registrations_in(call, yvincm(context, record, yvvlgd(context, call.argument(0)))));
    if (count != 2)
        return call.list(registrations_in(call, interpreter_space(call)));
    // A named file: read into a scratch namespace with the mode the atom names.
    char mode_name[1024] = "";
    if (const char *atom = yvsgrd(context, datum(call, 1)))
        yvtxcp(mode_name, atom, sizeof mode_name - 1);
    const char *bare = mode_name[0] == '\'' ? mode_name + 1 : mode_name;
    uint32_t number = yvtxsm(bare, "configuration", 20) ? 2 : yvtxsm(bare, "shared", 20) ? 1 : 0;
    yvnsspace *scratch = yvnsmk(context, nullptr, 57);
    std::vector<char> path(call.text(0).begin(), call.text(0).end());
    path.resize(call.text(0).size() + 1, '\0');
    yvsdpt(path.data());
    char drive[260] = "", directory[260] = "", name[260] = "", extension[260] = "";
    yvsdup(path.data(), drive, directory, name, extension);
    yvsytable *symbols = yvstmk(context, 7);
    yvlxlexer *lexer =
        scratch ? yvlxmk(context, record->atoms, nullptr, scratch, 0, 1, drive, directory, name, extension) : nullptr;
    void *mode = yvnmmk(context, number);
    int32_t read = lexer ? yvpsre(context, lexer, mode) : 0;
    yvnmds(context, mode);
    if (lexer)
        yvlxds(context, lexer);
    yvstds(context, symbols, nullptr, nullptr);
    if (read != 1) {
        if (scratch)
            destroy_registrations(context, scratch);
        return call.raise("LEXICAL_ERROR", 1735);
    }
    yvvl result = call.list(registrations_in(call, scratch));
    destroy_registrations(context, scratch);
    return result;
}

VANTREL_ENTRY(all_child_registrations)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    uint32_t mode = 0;
    yvnsspace *from = mode_of(call, datum(call, 0), mode) ? mode_space(call, mode) : nullptr;
    if (!from)
        return call.raise("ARGUMENT_MISMATCH", 1708);
    void *name = yvvrmk(context, from, text_of(context, yvrdgn(context, datum(call, 0))).c_str());
    std::vector<yvvl> found;
    yvnsrs(context, from);
    while (void *value = yvnsyd(context, from, 1))
        if (yvvltp(value) == YVVL_REGISTRY && yvrdgp(context, value) == name)
            if (void *copy = yvrdcp(context, space, value))
                found.insert(found.begin(), call.anchor(registration_value(call, copy)));
    return call.list(found);
}

void *interpreter_mode_number(const Call &call) { return yvnmmk(call.context, interpreter_mode(call)); }

VANTREL_ENTRY(make_registry)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *name = yvvrmk(context, space, call.text(0).c_str());
    std::string parent_name = count > 7 ? text_of(context, yvrdgn(context, datum(call, 7))) : "win32";
    void *parent = yvvrmk(context, space, parent_name.c_str());
    void *references = yvlsmk(context);
    void *mode = interpreter_mode_number(call);
    void *made = yvrdmk(context, name, yvnmcp(context, datum(call, 1)), parent, yvsgcp(context, datum(call, 2)),
                        yvsgcp(context, datum(call, 3)), yvsgcp(context, datum(call, 4)),
                        yvnmcp(context, datum(call, 5)), yvdamk(context), references, yvvlmb(context, 1),
                        yvvlmb(context, 1), yvsgcp(context, datum(call, 6)), 0, mode);
    yvnmds(context, mode);
    if (!made)
        return yvvlmf(context);
    // The registration owns its references list and the cells of it.
    yvvl value = call.anchor(registration_value(call, made));
    yvlsad(context, value, references);
    return value;
}

// The registration of a name in the namespace the atom (or the interpreter's mode) chooses.
yvvl lookup_registration(const Call &call, bool &bad_mode)
{
    bad_mode = false;
    if (call.count > 1 && !call.is(1, YVVL_ATOM)) {
        bad_mode = true;
        return nullptr;
    }
    yvnsspace *from = yvincm(call.context, call.record(), call.count > 1 ? datum(call, 1) : nullptr);
    if (!from)
        return nullptr;
    yvvl found = yvnslu(call.context, from, yvvrmk(call.context, from, call.text(0).c_str()));
    return yvvltp(found) == YVVL_REGISTRY ? found : nullptr;
}

VANTREL_ENTRY(registration)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    bool bad_mode = false;
    yvvl found = lookup_registration(call, bad_mode);
    if (bad_mode)
        return call.raise("TYPE_MISMATCH", 1701);
    if (!found)
        return call.raise("UNREGISTERED_PRODUCT", 1709);
    void *copy = yvrdcp(context, space, found);
    return copy ? call.anchor(registration_value(call, copy)) : yvvlmf(context);
}

VANTREL_ENTRY(registered)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    bool bad_mode = false;
    yvvl found = lookup_registration(call, bad_mode);
    if (bad_mode)
        return call.raise("TYPE_MISMATCH", 1701);
    return call.boolean(found != nullptr);
}

yvvl registry_text(const Call &call, void *(*field)(yvmmctx *, void *))
{
    if (yvvl stop = call.stopped())
        return stop;
    return call.string(text_of(call.context, field(call.context, datum(call, 0))));
}

VANTREL_ENTRY(registry_name)
{
    VANTREL_CALL;
    return registry_text(call, yvrdgn);
}
VANTREL_ENTRY(registry_filename)
{
    VANTREL_CALL;
    return registry_text(call, yvrdgf);
}
VANTREL_ENTRY(registry_interface_label)
{
    VANTREL_CALL;
    return registry_text(call, yvrdgi);
}
VANTREL_ENTRY(registry_version)
{
    VANTREL_CALL;
    return registry_text(call, yvrdgv);
}
VANTREL_ENTRY(registry_comment)
{
    VANTREL_CALL;
    return registry_text(call, yvrdgc);
}

VANTREL_ENTRY(registry_number)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.number_value(number_in(context, yvrdgid(context, datum(call, 0))));
}

VANTREL_ENTRY(registry_installation_mode)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    uint32_t mode = 0;
    if (!mode_of(call, datum(call, 0), mode))
        return call.raise("ARGUMENT_MISMATCH", 1708);
    return call.string(mode == 0 ? "local" : mode == 1 ? "shared" : "configuration");
}

VANTREL_ENTRY(registry_parent)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    uint32_t mode = 0;
    yvnsspace *from = mode_of(call, datum(call, 0), mode) ? mode_space(call, mode) : nullptr;
    std::string parent = text_of(context, yvrdgp(context, datum(call, 0)));
    yvvl found = from && !parent.empty() ? yvnslu(context, from, yvvrmk(context, from, parent.c_str())) : nullptr;
    if (yvvltp(found) != YVVL_REGISTRY)
        return call.raise("PARENT_NOT_FOUND", 1710);
    void *copy = yvrdcp(context, space, found);
    return copy ? call.anchor(registration_value(call, copy)) : yvvlmf(context);
}

VANTREL_ENTRY(registry_references)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::vector<yvvl> copies;
    for (void *cell = yvrdge(context, datum(call, 0)); cell && !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
        yvvl element = yvlsca(context, cell);
        void *copy = yvvltp(element) == YVVL_REGISTRY ? yvrdcp(context, space, element) : nullptr;
        copies.push_back(copy ? call.anchor(registration_value(call, copy)) : yvvlcp(context, space, element));
    }
    return call.list(copies);
}

// The version comparison of the back end, over all or `places` components.
yvvl compare_versions(const Call &call, int which, uint32_t message)
{
    yvmmctx *context = call.context;
    if (yvvl stop = call.stopped())
        return stop;
    std::string first;
    switch (call.type(0)) {
    case YVVL_REGISTRY: first = text_of(context, yvrdgv(context, datum(call, 0))); break;
    case YVVL_PRODUCT: first = text_of(context, yvpdgv(context, datum(call, 0))); break;
    case YVVL_STRING: first = call.text(0); break;
    default: return call.raise("TYPE_MISMATCH", message);
    }
    int32_t places = call.count > 2 ? int32_t(call.number(2)) : -1;
    std::string second = call.text(1);
    int32_t answer = which == 0   ? yvtxvl(first.c_str(), second.c_str(), places)
                     : which == 1 ? yvtxvg(first.c_str(), second.c_str(), places)
                                  : yvtxvs(first.c_str(), second.c_str(), places);
    return call.boolean(answer != 0);
}

VANTREL_ENTRY(earlier_version)
{
    VANTREL_CALL;
    return compare_versions(call, 0, 1711);
}
VANTREL_ENTRY(later_version)
{
    VANTREL_CALL;
    return compare_versions(call, 1, 1712);
}
VANTREL_ENTRY(same_version)
{
    VANTREL_CALL;
    return compare_versions(call, 2, 1713);
}

int32_t open_for_writing(const Call &call, void *name, yvflstream **file)
{
    char drive[1100] = "", directory[1100] = "", base[1100] = "", extension[1100] = "";
    if (int32_t status = yvsiup(call.context, call.space, name, "", "", drive, directory, base, extension, nullptr))
        return status;
    return yvflow(file, drive, directory, base, extension);
}

VANTREL_ENTRY(write_registry)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *list = datum(call, 0);
    if (!list || yvlsmt(context, list))
        return call.raise("EMPTY_REGISTRY", 1714);
    uint16_t widths[YVRD_COLUMNS] = {};
    for (void *cell = list; !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
        yvvl element = yvlsca(context, cell);
        if (yvvltp(element) != YVVL_REGISTRY)
            return call.raise("TYPE_MISMATCH", 1715);
        uint16_t own[YVRD_COLUMNS] = {};
        yvrdwl(context, element, own, 1);
        for (size_t i = 0; i < YVRD_COLUMNS; ++i)
            widths[i] = own[i] > widths[i] ? own[i] : widths[i];
    }
    yvflstream *file = nullptr;
    int32_t status = open_for_writing(call, datum(call, 1), &file);
    for (void *cell = list; status == 0 && !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
        status = yvrdwr(context, file, yvlsca(context, cell), widths, 1);
        if (status == 0)
            status = yvflpn(file);
    }
    if (file) {
        int32_t closed = yvflcl(file);
        status = status ? status : closed;
    }
    return status ? call.fail(status, 1730, call.text(1)) : nullptr;
}

// The registration file of a file number (1 local, 2 configuration, 4 shared) rewritten from its
// namespace: 0 or the back end's code.
int32_t write_registrations(const Call &call, uint32_t number)
{
    yvmmctx *context = call.context;
    yvinrecord *record = call.record();
    std::string directory, name;
    yvnsspace *from = nullptr;
    const char *os = yvsdgos() ? yvsdgos() : "nt";
    switch (number) {
    case 0:
    case 1:
        directory = text_of(context, record->home) + "\\zqninst";
        name = os;
        from = record->local_mode;
        break;
    case 2: {
        char clients[1024] = "";
        yvsagccd(clients);
        directory = clients;
        yvvl user = yvnslu(context, record->global, yvvrmk(context, record->global, "current_username"));
        name = yvvltp(user) == YVVL_STRING ? text_of(context, yvvlgd(context, user)) : "";
        from = record->configuration_mode;
        break;
    }
    case 4:
        directory = text_of(context, record->shared_home) + "\\zqninst";
        name = os;
        from = record->shared_mode;
        break;
    default:
        // A bootstrap or unknown mode has no registration file: nothing is written.
        return 0;
    }
    std::vector<char> normal(directory.begin(), directory.end());
    normal.resize(directory.size() + 2, '\0');
    yvsdpt(normal.data());
    uint16_t widths[13] = {}, maximum[13] = {};
    auto select = [](yvmmctx *c, yvvl value) -> int32_t { return yvvlir(c, value); };
    auto order = [](yvmmctx *c, yvvl first, yvvl second) -> int32_t { return yvrdgr(c, first, second); };
    yvnswl(context, from, 13, widths, maximum, 1, select, order,
           [](yvmmctx *c, yvvl value, uint16_t *w, uint32_t flags) { yvrdwl(c, value, w, flags); });
    yvflstream *file = nullptr;
    int32_t status = yvflow(&file, "", normal.data(), name.c_str(), "rgs");
    if (status != 0)
        return status;
    status = yvnswr(context, file, from, maximum, 1, select, order,
                    [](yvmmctx *c, yvflstream *s, yvvl value, uint16_t *w, uint32_t flags) {
                        return yvrdwr(c, s, value, w, flags);
                    });
    int32_t closed = yvflcl(file);
    return status ? status : closed;
}

uint32_t file_number_of_mode(uint32_t registration_mode)
{
    return registration_mode == 0 ? 1 : registration_mode == 1 ? 4 : registration_mode == 2 ? 2 : 99;
}

bool has_member(yvmmctx *context, void *list, yvvl item)
{
    for (void *cell = list; cell && !yvlsmt(context, cell); cell = yvlscd(context, cell))
        if (yvvlsm(context, yvlsca(context, cell), item))
            return true;
    return false;
}

VANTREL_ENTRY(register_builtin)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvvl thing = call.argument(0);
    bool product = yvvltp(thing) == YVVL_PRODUCT;
    if (!product && yvvltp(thing) != YVVL_REGISTRY)
        return call.raise("TYPE_MISMATCH", 1716);
    yvnsspace *target = interpreter_space(call);
    if (!target)
        return call.fail(29, 1731);
    std::string name_text = text_of(context, product ? yvpdgn(context, thing) : yvrdgn(context, thing));
    void *name = yvvrmk(context, target, name_text.c_str());
    yvvl existing = yvnslu(context, target, name);
    bool replacing = yvvltp(existing) == YVVL_REGISTRY;
    void *comment = count > 1               ? yvsgcp(context, datum(call, 1))
                    : !product              ? yvsgcp(context, yvrdgc(context, thing))
                    : replacing             ? yvsgcp(context, yvrdgc(context, existing))
                                            : yvsgmk(context, "");
    void *references = yvlsmk(context);
    if (replacing)
        for (void *cell = yvrdge(context, existing); cell && !yvlsmt(context, cell); cell = yvlscd(context, cell))
            yvlsad(context, yvlsca(context, cell), references);
    bool visible = true;
    yvvl invisible = yvnslu(context, space, yvvrmk(context, space, "permit_invisible_registrations"));
    if (yvvltp(invisible) == YVVL_BOOLEAN && yvblit(context, uintptr_t(yvvlgd(context, invisible)))) {
        void *selection = product ? yvpdgu(context, thing) : yvrdgu(context, thing);
        visible = selection && yvupgv(selection);
    }
    auto field = [&](void *(*p)(yvmmctx *, void *), void *(*r)(yvmmctx *, void *)) {
        return product ? p(context, thing) : r(context, thing);
    };
    std::string parent = text_of(context, field(yvpdgp, yvrdgp));
    void *mode = interpreter_mode_number(call);
    void *made = yvrdmk(context, name, yvnmcp(context, field(yvpdid, yvrdgid)),
                        yvvrmk(context, target, parent.empty() ? "win32" : parent.c_str()),
                        yvsgcp(context, field(yvpdgf, yvrdgf)), yvsgcp(context, field(yvpdgv, yvrdgv)),
                        yvsgcp(context, field(yvpdgi, yvrdgi)), yvnmcp(context, field(yvpdgz, yvrdgz)),
                        yvdamk(context), references, yvvlmb(context, visible), yvvlmb(context, replacing), comment,
                        product ? 0 : yvrdgx(context, thing), mode);
    yvnmds(context, mode);
    if (!made)
        return yvvlmf(context);
    if (replacing)
        yvnsub(context, target, name);
    yvnsbn(context, target, name, registration_value(call, made));
    if (int32_t status = write_registrations(call, interpreter_mode(call)))
        return call.fail(status, 1731);
    return nullptr;
}

VANTREL_ENTRY(unregister)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!call.is(0, YVVL_REGISTRY))
        return call.raise("TYPE_MISMATCH", 1717);
    std::string name = text_of(context, yvrdgn(context, datum(call, 0)));
    yvbrmp(name.c_str());
    if (yvnsspace *target = interpreter_space(call))
        yvnsub(context, target, yvvrmk(context, target, name.c_str()));
    if (int32_t status = write_registrations(call, interpreter_mode(call)))
        return call.fail(status, 1732);
    return nullptr;
}

yvvl stored_in(const Call &call, yvnsspace *from, const std::string &name)
{
    if (!from)
        return nullptr;
    yvvl found = yvnslu(call.context, from, yvvrmk(call.context, from, name.c_str()));
    return yvvltp(found) == YVVL_REGISTRY ? found : nullptr;
}

// Appends the registration to the references (owned by their registration) unless they hold it:
// true when it was appended.
bool reference_once(const Call &call, void *list, yvvl item)
{
    if (!list || has_member(call.context, list, item))
        return false;
    return yvlsad(call.context, item, list) != nullptr;
}

VANTREL_ENTRY(reference)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinrecord *record = call.record();
    yvvl referenced = call.argument(0);
    yvnsspace *holder = nullptr;
    yvvl stored = nullptr;
    uint32_t number = interpreter_mode(call);
    auto second_name = [&]() {
        yvvl second = call.argument(1);
        return text_of(context, yvvltp(second) == YVVL_PRODUCT    ? yvpdgn(context, second)
                                : yvvltp(second) == YVVL_REGISTRY ? yvrdgn(context, second)
                                                                  : yvvlgd(context, second));
    };
    if (yvvltp(referenced) == YVVL_PRODUCT) {
        std::string name = text_of(context, yvpdgn(context, referenced));
        holder = interpreter_space(call);
        stored = stored_in(call, holder, name);
        if (!stored && (number == 1 || number == 2)) {
            holder = number == 1 ? record->configuration_mode : record->shared_mode;
            number = number == 1 ? 2 : 4;
            stored = stored_in(call, holder, name);
        }
    } else if (yvvltp(referenced) == YVVL_REGISTRY) {
        uint32_t mode = 0;
        holder = mode_of(call, referenced, mode) ? mode_space(call, mode) : nullptr;
        number = file_number_of_mode(mode);
        stored = stored_in(call, holder, text_of(context, yvrdgn(context, referenced)));
    } else {
        return call.raise("TYPE_MISMATCH", 1718);
    }
    if (!stored)
        return call.raise("UNREGISTERED_PRODUCT", 1709);
    yvvl referencing = stored;
    if (count > 1) {
        referencing = stored_in(call, interpreter_space(call), second_name());
        if (!referencing)
            return call.raise("UNREGISTERED_PRODUCT", 1709);
    }
    if (yvvltp(referenced) == YVVL_REGISTRY)
        reference_once(call, yvrdge(context, referenced), referencing);
    if (reference_once(call, yvrdge(context, stored), referencing))
        if (int32_t status = write_registrations(call, number))
            return call.fail(status, 1733);
    return nullptr;
}

VANTREL_ENTRY(unreference)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    uint32_t mode = 0;
    yvnsspace *holder = mode_of(call, datum(call, 0), mode) ? mode_space(call, mode) : nullptr;
    yvvl stored = stored_in(call, holder, text_of(context, yvrdgn(context, datum(call, 0))));
    if (!stored)
        return call.raise("UNREGISTERED_PRODUCT", 1709);
    yvvl referencing = stored;
    if (count > 1) {
        uint32_t other_mode = 0;
        yvnsspace *other = mode_of(call, datum(call, 1), other_mode) ? mode_space(call, other_mode) : nullptr;
        referencing = stored_in(call, other, text_of(context, yvrdgn(context, datum(call, 1))));
        if (!referencing)
            return call.raise("UNREGISTERED_PRODUCT", 1709);
    }
    yvlsrm(context, referencing, yvrdge(context, stored), 0,
           [](yvmmctx *c, void *key, yvvl element) -> int32_t { return yvvlsm(c, static_cast<yvvl>(key), element); },
           nullptr);
    if (int32_t status = write_registrations(call, file_number_of_mode(mode)))
        return call.fail(status, 1734);
    return nullptr;
}

VANTREL_ENTRY(unreferenced)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *list = yvrdge(context, datum(call, 0));
    return call.boolean(!list || yvlsmt(context, list));
}

VANTREL_ENTRY(uniquely_self_referenced)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *list = yvrdge(context, datum(call, 0));
    if (!list || yvlsln(context, list) != 1)
        return call.boolean(false);
    uint32_t mode = 0;
    yvnsspace *from = mode_of(call, datum(call, 0), mode) ? mode_space(call, mode) : nullptr;
    if (!from)
        return call.raise("ARGUMENT_MISMATCH", 1708);
    yvvl stored = stored_in(call, from, text_of(context, yvrdgn(context, datum(call, 0))));
    return call.boolean(stored && has_member(context, list, stored));
}

}  // namespace

void product_entries(Entries &entries)
{
    entries["all_products"] = all_products;
    entries["all_child_products"] = all_child_products;
    entries["product_name"] = product_name;
    entries["product_number"] = product_number;
    entries["product_filename"] = product_filename;
    entries["product_file_name"] = product_file_name;
    entries["product_interface_label"] = product_interface_label;
    entries["product_version"] = product_version;
    entries["product_location"] = product_location;
    entries["product_parent"] = product_parent;
}

void registration_entries(Entries &entries)
{
    entries["all_registrations"] = all_registrations;
    entries["all_child_registrations"] = all_child_registrations;
    entries["make_registry"] = make_registry;
    entries["registration"] = registration;
    entries["registered"] = registered;
    entries["registry_name"] = registry_name;
    entries["registry_number"] = registry_number;
    entries["registry_filename"] = registry_filename;
    entries["registry_installation_mode"] = registry_installation_mode;
    entries["registry_parent"] = registry_parent;
    entries["registry_interface_label"] = registry_interface_label;
    entries["registry_version"] = registry_version;
    entries["registry_comment"] = registry_comment;
    entries["registry_references"] = registry_references;
    entries["earlier_version"] = earlier_version;
    entries["later_version"] = later_version;
    entries["same_version"] = same_version;
    entries["write_registry"] = write_registry;
    entries["register"] = register_builtin;
    entries["unregister"] = unregister;
    entries["reference"] = reference;
    entries["unreference"] = unreference;
    entries["unreferenced"] = unreferenced;
    entries["uniquely_self_referenced"] = uniquely_self_referenced;
}

}  // namespace vantrel
