// Registry locations outside the maker's key that a home owns, listed per backup name: saved
// into the backup, deleted, and written back. Client installations reuse the walk over entries.
#include "hollvard.h"
#include "hollvard_internal.h"

#include "registry.h"

#include <string>

namespace {

constexpr const char *kMachine = "HKEY_LOCAL_MACHINE";

std::string backup_key(const char *backup)
{
    return std::string("SOFTWARE\\QUENDAL\\Backup\\") + (backup ? backup : "") + "\\Registry Backup";
}

int32_t ensure_keys(const std::string &base, bool with_values)
{
    for (const char *sub : {"", "\\Outside locations", "\\Outside values"}) {
        if (!with_values && std::string(sub) == "\\Outside values")
            continue;
        if (int32_t status = yvsdtck(kMachine, (base + sub).c_str()))
            return status;
    }
    return YVSD_OK;
}

int32_t save_entry(const char *machine, const std::string &values_key, const std::string &name,
                   const HollvardLocation &where)
{
    if (where.whole_key) {
        int root = hollvard_registry_root(where.root.c_str());
        if (root < 0)
            return YVSD_BAD_PARAMETER;
        return hollvard_copy_tree(machine, root, where.subkey, SYS_HKEY_LOCAL_MACHINE, values_key + "\\" + name);
    }
    char buffer[1024];
    int32_t kind = 0, expand = 0;
    uint16_t size = 0;
    if (int32_t status = yvsdtgvr(machine, where.root.c_str(), where.subkey.c_str(), where.value.c_str(), buffer,
                                  &kind, &size, &expand))
        return status;
    return yvsdtsv(kMachine, values_key.c_str(), name.c_str(), buffer, kind, size, expand);
}

int32_t restore_entry(const std::string &values_key, const std::string &name, const HollvardLocation &where)
{
    if (where.whole_key) {
        int root = hollvard_registry_root(where.root.c_str());
        if (root < 0)
            return YVSD_BAD_PARAMETER;
        // Without a saved copy (22) the live tree stays as it is.
        return hollvard_copy_tree(nullptr, SYS_HKEY_LOCAL_MACHINE, values_key + "\\" + name, root, where.subkey);
    }
    char buffer[1024];
    int32_t kind = 0, expand = 0;
    uint16_t size = 0;
    if (int32_t status = yvsdtgvr(nullptr, kMachine, values_key.c_str(), name.c_str(), buffer, &kind, &size, &expand))
        return status;
    return yvsdtsv(where.root.c_str(), where.subkey.c_str(), where.value.c_str(), buffer, kind, size, expand);
}

enum class Action { save, remove, restore };

int32_t walk(const char *machine, const char *backup, Action action)
{
    std::string base = backup_key(backup);
    if (int32_t status = ensure_keys(base, action != Action::remove))
        return status;
    std::string locations = base + "\\Outside locations";
    std::string values = base + "\\Outside values";
    int32_t last = YVSD_OK;
    hollvard_each_location(locations, [&](const std::string &name, const HollvardLocation *where) {
        if (!where)
            return true;
        switch (action) {
        case Action::save: last = save_entry(machine, values, name, *where); break;
        case Action::restore: last = restore_entry(values, name, *where); break;
        case Action::remove:
            last = where->whole_key ? yvsdtdkr(where->root.c_str(), where->subkey.c_str())
                                    : yvsdtdv(where->root.c_str(), where->subkey.c_str(), where->value.c_str());
            break;
        }
        return true;
    });
    return last;
}

}  // namespace

int32_t hollvard_each_location(const std::string &key,
                               const std::function<bool(const std::string &, const HollvardLocation *)> &visit)
{
    char **names = nullptr;
    uint16_t count = 0;
    if (int32_t status = yvsdtevr(nullptr, kMachine, key.c_str(), &names, &count))
        return status;
    int32_t result = YVSD_OK;
    for (uint16_t i = 0; i < count; ++i) {
        char entry[1024];
        if (yvsdtgsv(nullptr, kMachine, key.c_str(), names[i], entry) != YVSD_OK)
            continue;
        char **fields = nullptr;
        uint16_t field_count = 0;
        yvtxsa(entry, ',', &field_count, &fields, 0);
        bool go_on;
        if (field_count == 5) {
            HollvardLocation where{fields[0], fields[1], fields[2], yvtxsm(fields[3], "0", 2) != 0,
                                   fields[4]};
            go_on = visit(names[i], &where);
        } else {
            go_on = visit(names[i], nullptr);
        }
        yvtxfsa(fields, field_count);
        if (!go_on) {
            result = YVSD_END;
            break;
        }
    }
    yvtxfsa(names, count);
    return result;
}

extern "C" {

int32_t yvbrpbr(void *, const char *machine, const char *backup)
{
    return walk(machine, backup, Action::save);
}

int32_t yvbrpdr(void *, const char *backup)
{
    return walk(nullptr, backup, Action::remove);
}

int32_t yvbrprr(void *, const char *backup)
{
    return walk(nullptr, backup, Action::restore);
}

}  // extern "C"
