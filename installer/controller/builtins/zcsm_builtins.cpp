// The client software manager and program-group record built-ins: groups recorded in the
// product's backup, a product marked shareable or its record removed, the groups a client
// installs in each download mode, and a product's record and settings brought from the host.
// Entries: win32_register_MQH_group, win32_register_MQH_icongroup, win32_register_ZCSM_group,
// win32_register_zcsm_product, win32_remove_zcsm_key, win32_zcsm_get_groups,
// win32_zcsm_copy_reg, win32_zcsm_instantiate_paths, win32_zcsm_copy_vars,
// win32_zcsm_remove_vars, win32_zcsm_remove_reg, win32_zcsm_create_icons, win32_home_backup,
// win32_home_restore.
#include "builtin_support.h"

namespace {

using vantrel::Call;

// The result points into text, which the caller keeps as a local, so it holds only while that
// local lives. Null means argument 1 was left out or isn't a STRING, and the two MQH entries pass
// that null on as "no text given".
const char *group_text(const Call &call, const std::string &text) { return call.is(1, YVVL_STRING) ? text.c_str() : nullptr; }

VANTREL_ENTRY(win32_register_MQH_group)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string text = call.text(1);
    int32_t status = yvbrrmg(call.session(), space, yvvlgd(context, arguments[0]), group_text(call, text));
    // A status of 0 gives a null value, the entry's plain success. Any other status is raised as
    // WRITE_ERROR with this entry's own message number.
    return status ? call.raise("WRITE_ERROR", 2711) : nullptr;
}

VANTREL_ENTRY(win32_register_MQH_icongroup)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string text = call.text(1);
    int32_t status = yvbrrmi(call.session(), space, yvvlgd(context, arguments[0]), group_text(call, text));
    return status ? call.raise("WRITE_ERROR", 2712) : nullptr;
}

// The download mode an atom names: 0 MINMODE, 1 MEDMODE, 2 MAXMODE, -1 another atom.
int32_t mode_of(const Call &call, int32_t index)
{
    // The order of these numbers matters to callers: the mode goes unchanged to yvbrrog and
    // yvcsmgog, and a negative result is what both callers test to refuse the atom.
    if (call.atom_is(index, "MINMODE"))
        return 0;
    if (call.atom_is(index, "MEDMODE"))
        return 1;
    if (call.atom_is(index, "MAXMODE"))
        return 2;
    return -1;
}

VANTREL_ENTRY(win32_register_ZCSM_group)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    bool has_text = call.is(1, YVVL_STRING);
    std::string text = call.text(1);
    // The text may be left out without leaving a gap, so the mode atom sits at 2 after a STRING
    // and at 1 without one. (group, MEDMODE) gives mode_at 1 and mode 1; (group, "text", MAXMODE)
    // gives mode_at 2 and mode 2; (group) alone keeps mode 0.
    int32_t mode_at = has_text ? 2 : 1, mode = 0;
    if (count > mode_at) {
        // The table declares the optional argument as t.any, so its type is checked here: a value
        // that isn't an atom raises 2714, and an atom that names no mode raises 2713.
        if (!call.is(mode_at, YVVL_ATOM))
            return call.raise("ARGUMENT_MISMATCH", 2714);
        if ((mode = mode_of(call, mode_at)) < 0)
            return call.raise("ARGUMENT_MISMATCH", 2713);
    }
    int32_t status =
        yvbrrog(call.session(), space, yvvlgd(context, arguments[0]), has_text ? text.c_str() : nullptr, mode);
    return status ? call.raise("WRITE_ERROR", 2712) : nullptr;
}

VANTREL_ENTRY(win32_register_zcsm_product)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return yvbrrop(call.session(), space) ? call.raise("WRITE_ERROR", 1891) : nullptr;
}

VANTREL_ENTRY(win32_remove_zcsm_key)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvbrrok(call.session(), space);
    return nullptr;
}

VANTREL_ENTRY(win32_zcsm_get_groups)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    int32_t mode = mode_of(call, 1);
    // An unknown mode is refused before the host is asked for anything.
    if (mode < 0)
        return call.raise("ARGUMENT_MISMATCH", 1961);
    std::string product = call.text(0), host = call.text(2);
    // The host's name gets two leading backslashes, so "alpha" becomes "\\alpha". An empty host is
    // passed on as a null machine rather than as bare backslashes.
    std::string machine = host.empty() ? "" : "\\\\" + host;
    char **groups = nullptr;
    uint16_t found = 0;
    if (int32_t status =
            yvcsmgog(machine.empty() ? nullptr : machine.c_str(), product.c_str(), mode, &groups, &found))
        return call.fail(status, 1884, product);
    // The names are copied before yvtxfsa takes the array back. Null and empty entries are
    // dropped, so the result can be shorter than found, while the array is still handed back with
    // its full count.
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < found; ++i)
        if (groups[i] && *groups[i])
            texts.emplace_back(groups[i]);
    yvtxfsa(groups, found);
    return call.strings(texts);
}

// Shared body of the entries whose operation takes nothing but a product name. The status goes to
// call.fail even when it is 0, so call.fail is what tells success from failure, with the product
// as the detail of the message.
yvvl product_operation(const Call &call, int32_t (*operation)(const char *), uint32_t message)
{
    if (yvvl stop = call.stopped())
        return stop;
    std::string product = call.text(0);
    return call.fail(operation(product.c_str()), message, product);
}

VANTREL_ENTRY(win32_zcsm_copy_reg)
{
    VANTREL_CALL;
    return product_operation(call, yvcsmcpr, 1885);
}

VANTREL_ENTRY(win32_zcsm_remove_reg)
{
    VANTREL_CALL;
    return product_operation(call, yvcsmmpr, 1889);
}

VANTREL_ENTRY(win32_zcsm_remove_vars)
{
    VANTREL_CALL;
    return product_operation(call, yvcsmmv, 1890);
}

VANTREL_ENTRY(win32_zcsm_copy_vars)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string product = call.text(0);
    // yvcsmrv also needs the context, so this entry can't pass through product_operation, whose
    // function pointer takes the name alone.
    return call.fail(yvcsmrv(context, product.c_str()), 1886, product);
}

// Names the product's map variables lack are looked up in the environment and the registry.
int32_t outside_lookup(const char *name, char *out, uint16_t size) { return yvsdtr7(name, out, size); }

VANTREL_ENTRY(win32_zcsm_instantiate_paths)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string product = call.text(0);
    yvnsspace *variables = yvbrmn(call.session(), product.c_str(), "");
    std::vector<std::string> paths;
    for (void *cell = yvvlgd(context, arguments[1]); !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
        yvvl element = yvlsca(context, cell);
        // An element that isn't a STRING is treated as empty text instead of being skipped, so the
        // result has one path for each list element, in the same order.
        const char *text = yvvltp(element) == YVVL_STRING ? yvsgrd(context, yvvlgd(context, element)) : "";
        char path[261] = {};
        // yvistt takes the address of the namespace pointer. Giving it a copy keeps variables
        // unchanged for the next element and for the release after the loop.
        yvnsspace *scope = variables;
        // A text that can't be instantiated becomes an empty path, and the loop goes on. The limit
        // of 260 leaves the last byte of the 261-byte buffer for the terminator.
        if (yvistt(context, &scope, text ? text : "", path, 260, 0, outside_lookup, "M", "K"))
            path[0] = '\0';
        paths.emplace_back(path);
    }
    // The namespace was made for this call, so it is released here with its names and values,
    // after the last path has been copied into paths.
    if (variables)
        yvnsds(context, variables, [](yvmmctx *c, void *n) { yvsgds(c, n); },
               [](yvmmctx *c, void *v) { yvvlds(c, v); });
    return call.strings(paths);
}

// The icon action of windows_create_icons with the product's map variables (their parent the
// calling namespace) as the namespace the items' texts are instantiated in.
VANTREL_ENTRY(win32_zcsm_create_icons)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    // Arguments from 2 on are an optional STRING filter and then at most two BOOLEANs. (product,
    // group, "F", TRUE) gives the filter "F" and flags {1, 0}; (product, group, FALSE, TRUE) gives
    // no filter and flags {0, 1}.
    int32_t at = 2;
    void *filter = nullptr;
    if (call.is(2, YVVL_STRING))
        filter = yvvlgd(context, arguments[at++]);
    int32_t flags[2] = {0, 0};
    for (int32_t i = 0; at < count; ++at, ++i) {
        // A third flag, or a value that isn't BOOLEAN, is refused before any icon work starts.
        if (i > 1 || !call.is(at, YVVL_BOOLEAN))
            return call.raise("ARGUMENT_MISMATCH", 2005);
        flags[i] = call.truth(at) ? 1 : 0;
    }
    std::string product = call.text(0);
    yvnsspace *variables = yvbrmnn(call.session(), product.c_str(), space);
    // Without map variables for the product, the texts are instantiated in the calling namespace
    // itself.
    yvimgci(context, call.record(), variables ? variables : space, yvvlgd(context, arguments[1]), filter, flags[0],
            flags[1]);
    // The test is on variables, not on the namespace that was used: after the fallback that was
    // the caller's own, which must outlive this call.
    if (variables)
        yvnsds(context, variables, [](yvmmctx *c, void *n) { yvsgds(c, n); },
               [](yvmmctx *c, void *v) { yvvlds(c, v); });
    return nullptr;
}

// A home switched away or back: the products handled before a failure stay as they were left.
VANTREL_ENTRY(win32_home_backup)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string home = call.text(0);
    return yvbrhb(call.session(), home.c_str()) ? call.raise("WRITE_ERROR", 2718) : nullptr;
}

VANTREL_ENTRY(win32_home_restore)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string home = call.text(0);
    return yvbrhr(call.session(), home.c_str()) ? call.raise("WRITE_ERROR", 2719) : nullptr;
}

}  // namespace

namespace vantrel {

// The types listed after t.optional belong to arguments that may be left out. Where such a type is
// t.any the entry checks the argument itself, so a change to the accepted arguments has to be made
// both here and in the entry.
void add_zcsm_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "win32_register_MQH_group", win32_register_MQH_group, {t.group, t.optional, t.any});
    add(context, table, "win32_register_MQH_icongroup", win32_register_MQH_icongroup, {t.group, t.optional, t.any});
    add(context, table, "win32_register_ZCSM_group", win32_register_ZCSM_group, {t.group, t.optional, t.any});
    add(context, table, "win32_register_zcsm_product", win32_register_zcsm_product, {});
    add(context, table, "win32_remove_zcsm_key", win32_remove_zcsm_key, {});
    add(context, table, "win32_zcsm_get_groups", win32_zcsm_get_groups, {t.string, t.atom, t.optional, t.string});
    add(context, table, "win32_zcsm_copy_reg", win32_zcsm_copy_reg, {t.string});
    add(context, table, "win32_zcsm_instantiate_paths", win32_zcsm_instantiate_paths, {t.string, t.list});
    add(context, table, "win32_zcsm_copy_vars", win32_zcsm_copy_vars, {t.string});
    add(context, table, "win32_zcsm_remove_vars", win32_zcsm_remove_vars, {t.string});
    add(context, table, "win32_zcsm_remove_reg", win32_zcsm_remove_reg, {t.string});
    add(context, table, "win32_zcsm_create_icons", win32_zcsm_create_icons, {t.string, t.group, t.optional, t.any});
    add(context, table, "win32_home_backup", win32_home_backup, {t.string});
    add(context, table, "win32_home_restore", win32_home_restore, {t.string});
}

}  // namespace vantrel
