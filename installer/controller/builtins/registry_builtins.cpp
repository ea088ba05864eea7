// The registry built-ins: keys tested, read, listed, copied, written and deleted through the
// back end's registry, and keys and variables recorded in the current product's backup key.
// Entries: win32_key_exists, nt_system_root, win32_get_value, win32_enumerate_values,
// win32_enumerate_keys, win32_backup_keys, win32_copy_key, nt_set_value, win32_delete_value,
// nt_create_key, nt_delete_key, win32_register_key, win32_register_map_variable.
#include "builtin_support.h"

#include <cstring>

namespace {

using vantrel::Call;

bool on_win95()
{
    const char *name = yvsdgos();
    return name && yvtxsm(name, "win95", 6);
}

// The four roots by their full names only; an abbreviation such as HKLM is no root.
bool known_root(const std::string &root)
{
    for (const char *name : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS", "HKEY_CLASSES_ROOT"})
        if (yvtxsm(root.c_str(), name, 1024))
            return true;
    return false;
}

// 60 for an unknown root, checked before the back end is asked anything.
int32_t root_status(const std::string &root) { return known_root(root) ? 0 : 60; }

VANTREL_ENTRY(win32_key_exists)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string root = call.text(0), key = call.text(1);
    int32_t exists = 0;
    int32_t status = root_status(root);
    if (!status)
        status = yvsdtexr(nullptr, root.c_str(), key.c_str(), &exists);
    if (status)
        return call.fail(status, 1973, key);
    return call.boolean(exists != 0);
}

VANTREL_ENTRY(nt_system_root)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    char buffer[1024];
    if (int32_t status = yvsdtsr(buffer))
        return call.fail(status, 1970);
    for (char *c = buffer; *c; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - 'a' + 'A');
    return call.string(buffer);
}

VANTREL_ENTRY(win32_get_value)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string root = call.text(0), key = call.text(1), name = call.text(2), machine = call.text(3);
    std::string remote = machine.empty() ? "" : "\\\\" + machine;
    char buffer[1024 + 2] = {};
    int32_t kind = 0, expand = 0;
    uint16_t size = 0;
    int32_t status = root_status(root);
    if (!status)
        status = yvsdtgvr(remote.empty() ? nullptr : remote.c_str(), root.c_str(), key.c_str(), name.c_str(), buffer,
                          &kind, &size, &expand);
    if (status)
        return call.fail(status, 1971, name);
    if (kind == 1) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(buffer);
        return call.number_value(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    if (kind == 2) {
        std::vector<std::string> texts;
        for (size_t at = 0; at < size && buffer[at];) {
            size_t length = strnlen(buffer + at, size - at);
            texts.emplace_back(buffer + at, length);
            at += length + 1;
        }
        return call.strings(texts);
    }
    // Any other kind reads as text up to its first zero byte.
    return call.string(std::string(buffer, strnlen(buffer, sizeof buffer)));
}

yvvl enumerate(const Call &call, bool keys, uint32_t message)
{
    if (yvvl stop = call.stopped())
        return stop;
    std::string root = call.text(0), key = call.text(1);
    char **names = nullptr;
    uint16_t count = 0;
    int32_t status = root_status(root);
    if (!status)
        status = keys ? yvsdtekr(nullptr, root.c_str(), key.c_str(), &names, &count)
                      : yvsdtevr(nullptr, root.c_str(), key.c_str(), &names, &count);
    if (status)
        return call.fail(status, message, key);
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < count; ++i)
        texts.emplace_back(names[i] ? names[i] : "");
    yvtxfsa(names, count);
    return call.strings(texts);
}

VANTREL_ENTRY(win32_enumerate_values)
{
    VANTREL_CALL;
    return enumerate(call, false, 1981);
}

VANTREL_ENTRY(win32_enumerate_keys)
{
    VANTREL_CALL;
    return enumerate(call, true, 1982);
}

// The backup and restore of keys are kept in the product's backup key by the other built-ins;
// these two remain for the scripts that still call them.
VANTREL_ENTRY(win32_backup_keys)
{
    (void)context, (void)parser, (void)space, (void)stream, (void)line, (void)count, (void)arguments;
    return nullptr;
}

VANTREL_ENTRY(win32_copy_key)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string source_root = call.text(0), source_key = call.text(1), target_root = call.text(2),
                target_key = call.text(3);
    int32_t status = root_status(source_root);
    if (!status)
        status = root_status(target_root);
    if (!status)
        status = yvsdtck(target_root.c_str(), target_key.c_str());
    if (!status)
        status = yvsdtcky(nullptr, source_root.c_str(), source_key.c_str(), target_root.c_str(), target_key.c_str());
    return status ? call.fail(status, 1983, source_key) : nullptr;
}

VANTREL_ENTRY(nt_set_value)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    for (int32_t mode = 4; mode < count && mode < 6; ++mode)
        if (!call.is(mode, YVVL_ATOM))
            return call.raise("TYPE_MISMATCH", 1701);
    bool keep = false, expand = false;
    if (call.atom_is(4, "NODELETE"))
        keep = true;
    else if (call.atom_is(4, "EXPAND")) {
        expand = true;
        keep = call.atom_is(5, "NODELETE");
    }
    std::string root = call.text(0), key = call.text(1), name = call.text(2);
    int32_t status = root_status(root);
    if (!status) {
        yvvl value = call.argument(3);
        switch (yvvltp(value)) {
        case YVVL_STRING: {
            std::string text = call.text(3);
            if (text.empty() && !keep)
                status = yvsdtdv(root.c_str(), key.c_str(), name.c_str());
            else if (text.size() + 1 > 65535)
                status = 4;
            else
                status = yvsdtsv(root.c_str(), key.c_str(), name.c_str(), text.c_str(), 0,
                                 uint16_t(text.size() + 1), expand && !on_win95());
            break;
        }
        case YVVL_NUMBER:
        case YVVL_VOLUMEMAP: {
            uint32_t number = *yvnmrd(context, yvvlgd(context, value));
            unsigned char bytes[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16),
                                      uint8_t(number >> 24)};
            status = yvsdtsv(root.c_str(), key.c_str(), name.c_str(), bytes, 1, 4, 0);
            break;
        }
        case YVVL_LIST: {
            std::string data;
            for (void *cell = yvvlgd(context, value); cell && !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
                yvvl element = yvlsca(context, cell);
                if (yvvltp(element) != YVVL_STRING)
                    return call.raise("TYPE_MISMATCH", 1701);
                data += yvsgrd(context, yvvlgd(context, element));
                data += '\0';
            }
            data += '\0';
            if (data.size() > 65535)
                status = 4;
            else
                status = yvsdtsv(root.c_str(), key.c_str(), name.c_str(), data.data(), 2, uint16_t(data.size()), 0);
            break;
        }
        default:
            return call.raise("TYPE_MISMATCH", 1701);
        }
    }
    return status ? call.fail(status, 1972, name) : nullptr;
}

VANTREL_ENTRY(win32_delete_value)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string root = call.text(0), key = call.text(1), name = call.text(2);
    int32_t status = root_status(root);
    if (!status)
        status = yvsdtdv(root.c_str(), key.c_str(), name.c_str());
    return status ? call.fail(status, 1987, name) : nullptr;
}

VANTREL_ENTRY(nt_create_key)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string root = call.text(0), key = call.text(1);
    int32_t status = root_status(root);
    if (!status)
        status = yvsdtck(root.c_str(), key.c_str());
    return status ? call.fail(status, 1973, key) : nullptr;
}

VANTREL_ENTRY(nt_delete_key)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    bool recursive = false;
    if (count > 2) {
        if (!call.is(2, YVVL_ATOM))
            return call.raise("TYPE_MISMATCH", 1701);
        if (!call.atom_is(2, "RECURSIVE"))
            return call.raise("TYPE_MISMATCH", 1703);
        recursive = true;
    }
    std::string root = call.text(0), key = call.text(1);
    int32_t status = root_status(root);
    if (!status)
        status = on_win95() || !recursive ? yvsdtdk(root.c_str(), key.c_str()) : yvsdtdkr(root.c_str(), key.c_str());
    return status ? call.fail(status, 1974, key) : nullptr;
}

VANTREL_ENTRY(win32_register_key)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string location = call.text(0), key = call.text(1);
    bool named = call.is(2, YVVL_STRING);
    std::string value = named ? call.text(2) : "";
    int32_t flag_at = named ? 3 : 2;
    bool replicate = call.atom_is(flag_at, "REPLICATE");
    int32_t status = yvbrrk(call.session(), space, location.c_str(), key.c_str(), named ? value.c_str() : nullptr,
                            replicate ? 1 : 0);
    return status ? call.raise("WRITE_ERROR", 2700) : nullptr;
}

VANTREL_ENTRY(win32_register_map_variable)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string name = call.text(0);
    yvvl value = yvnslu(context, space, yvvrmk(context, space, name.c_str()));
    if (yvvltp(value) != YVVL_STRING)
        return call.raise("UNBOUND_VARIABLE", 2720);
    const char *text = yvsgrd(context, yvvlgd(context, value));
    if (yvbrrvv(call.session(), space, name.c_str(), text ? text : ""))
        return call.raise("WRITE_ERROR", 2721);
    return nullptr;
}

// The second names of shared entries: each name has its own function object, one entry.
constexpr yvfn_entry win32_system_root = nt_system_root;
constexpr yvfn_entry nt_get_value = win32_get_value;
constexpr yvfn_entry win32_restore_keys = win32_backup_keys;
constexpr yvfn_entry win32_set_value = nt_set_value;
constexpr yvfn_entry win32_create_key = nt_create_key;
constexpr yvfn_entry win32_delete_key = nt_delete_key;

}  // namespace

namespace vantrel {

void add_registry_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "win32_key_exists", win32_key_exists, {t.string, t.string});
    add(context, table, "nt_system_root", nt_system_root, {});
    add(context, table, "win32_system_root", win32_system_root, {});
    add(context, table, "nt_get_value", nt_get_value, {t.string, t.string, t.string});
    add(context, table, "win32_get_value", win32_get_value, {t.string, t.string, t.string, t.optional, t.string});
    add(context, table, "win32_enumerate_values", win32_enumerate_values, {t.string, t.string});
    add(context, table, "win32_enumerate_keys", win32_enumerate_keys, {t.string, t.string});
    add(context, table, "win32_backup_keys", win32_backup_keys, {t.string, t.string, t.optional, t.boolean});
    add(context, table, "win32_restore_keys", win32_restore_keys, {t.optional, t.boolean});
    add(context, table, "win32_copy_key", win32_copy_key, {t.string, t.string, t.string, t.string});
    add(context, table, "nt_set_value", nt_set_value, {t.string, t.string, t.string, t.any, t.optional, t.atom});
    add(context, table, "win32_set_value", win32_set_value, {t.string, t.string, t.string, t.any, t.optional, t.atom});
    add(context, table, "win32_delete_value", win32_delete_value, {t.string, t.string, t.string});
    add(context, table, "nt_create_key", nt_create_key, {t.string, t.string});
    add(context, table, "win32_create_key", win32_create_key, {t.string, t.string});
    add(context, table, "nt_delete_key", nt_delete_key, {t.string, t.string, t.optional, t.atom});
    add(context, table, "win32_delete_key", win32_delete_key, {t.string, t.string, t.optional, t.atom});
    add(context, table, "win32_register_key", win32_register_key, {t.string, t.string, t.optional, t.any});
    add(context, table, "win32_register_map_variable", win32_register_map_variable, {t.string});
}

}  // namespace vantrel
