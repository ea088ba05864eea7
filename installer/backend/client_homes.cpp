// Homes and client installations: the registry key of the host's home, the host home's
// registry replicated on a client with its home paths rewritten (and removed again), the
// client's drives to the host's shares, and the program groups each client mode brings.
#include "hollvard.h"
#include "hollvard_internal.h"

#include "registry.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *kMachine = "HKEY_LOCAL_MACHINE";
constexpr const char *kMakerKey = "SOFTWARE\\QUENDAL";

int32_t maker_value(const char *name, std::string &out)
{
    char buffer[1024];
    if (int32_t status = yvsdtr(name, nullptr, nullptr, buffer, sizeof buffer, 0))
        return status;
    out = buffer;
    return YVSD_OK;
}

std::string local_backup_key(const char *backup)
{
    return std::string(kMakerKey) + "\\Backup\\" + (backup ? backup : "");
}

bool component_end(char c)
{
    return c == '\0' || c == '\\' || c == '/' || c == ';' || c == ',' || c == '"' || c == ' ';
}

// Replaces the host path where it stands as whole path components (ignoring case), so that
// 'd:\home1' does not match inside 'd:\home10'.
std::string rewrite(const std::string &text, const std::string &from, const std::string &to)
{
    if (from.empty())
        return text;
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        bool starts = (i == 0 || component_end(text[i - 1]) || text[i - 1] == '=') &&
                      text.size() - i >= from.size() && yvtxsm(text.c_str() + i, from.c_str(), uint16_t(from.size())) &&
                      component_end(text.c_str()[i + from.size()]);
        if (starts) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

int32_t rewrite_value(const std::string &key, const std::string &name, const std::string &from, const std::string &to)
{
    char buffer[1024];
    int32_t kind = 0, expand = 0;
    uint16_t size = 0;
    if (int32_t status = yvsdtgvr(nullptr, kMachine, key.c_str(), name.c_str(), buffer, &kind, &size, &expand))
        return status;
    if (kind != 0 || expand)
        return YVSD_OK;
    std::string text = rewrite(buffer, from, to);
    if (text == buffer)
        return YVSD_OK;
    if (text.size() >= 1024)
        return YVSD_FAILED;
    return yvsdtsv(kMachine, key.c_str(), name.c_str(), text.c_str(), 0, uint16_t(text.size() + 1), 0);
}

int32_t rewrite_tree(const std::string &key, const std::string &from, const std::string &to, int depth = 0)
{
    if (depth > 512)
        return YVSD_FAILED;
    char **names = nullptr;
    uint16_t count = 0;
    if (int32_t status = yvsdtevr(nullptr, kMachine, key.c_str(), &names, &count))
        return status;
    int32_t status = YVSD_OK;
    for (uint16_t i = 0; i < count && status == YVSD_OK; ++i)
        status = rewrite_value(key, names[i], from, to);
    yvtxfsa(names, count);
    if (status)
        return status;
    if ((status = yvsdtekr(nullptr, kMachine, key.c_str(), &names, &count)))
        return status;
    for (uint16_t i = 0; i < count && status == YVSD_OK; ++i)
        status = rewrite_tree(key + "\\" + names[i], from, to, depth + 1);
    yvtxfsa(names, count);
    return status;
}

// The groups of one list as a vector.
std::vector<std::string> group_list(const char *machine, const char *backup, int32_t type)
{
    char **groups = nullptr;
    uint16_t count = 0;
    yvcsmgog(machine, backup, type, &groups, &count);
    std::vector<std::string> out(groups, groups + count);
    yvtxfsa(groups, count);
    return out;
}

}  // namespace

extern "C" {

int32_t yvcsmbor(const char *home, char *key, int32_t flag)
{
    std::string path = std::string(flag ? "SOFTWARE" : kMakerKey) + "\\QUENDAL_HOMES\\" + (home ? home : "");
    if (path.size() >= 260)
        return YVSD_FAILED;
    std::strcpy(key, path.c_str());
    return YVSD_OK;
}

int32_t yvcsmgrm(char *host, char *backup)
{
    host[0] = backup[0] = '\0';
    std::string shared;
    if (int32_t status = maker_value("SHARED_QUENDAL_HOME", shared))
        return status;
    std::string settings = hollvard_compose(shared.c_str(), "zqninst", "ZCSM", "ini");
    if (int32_t status = yvsdtr("HOST_MACHINE", settings.c_str(), "Quendal", host, 260, 0))
        return status;
    return yvsdtr("BACKUP", settings.c_str(), "Quendal", backup, 260, 0);
}

int32_t yvcsmrmr(char *key, int32_t *is_default)
{
    key[0] = '\0';
    *is_default = 0;
    char host[260], backup[260];
    if (int32_t status = yvcsmgrm(host, backup))
        return status;
    char home_key[260];
    yvcsmbor(backup, home_key, 0);
    char home[1024], main_home[1024];
    if (yvsdtgsv(host, kMachine, home_key, "QUENDAL_HOME", home) != YVSD_OK) {
        yvcsmbor(backup, home_key, 1);
        if (int32_t status = yvsdtgsv(host, kMachine, home_key, "QUENDAL_HOME", home))
            return status;
    }
    if (yvsdtgsv(host, kMachine, kMakerKey, "QUENDAL_HOME", main_home) == YVSD_OK &&
        yvtxsm(main_home, home, 260)) {
        std::strcpy(key, kMakerKey);
        *is_default = 1;
        return YVSD_OK;
    }
    std::strcpy(key, home_key);
    return YVSD_OK;
}

int32_t yvcsmioc(void)
{
    std::string shared, home;
    if (maker_value("SHARED_QUENDAL_HOME", shared) != YVSD_OK || maker_value("QUENDAL_HOME", home) != YVSD_OK)
        return 0;
    return yvtxsm(shared.c_str(), home.c_str(), 65535) ? 0 : 1;
}

int32_t yvcsmcpr(const char *backup)
{
    char host[260], host_backup[260], key[260];
    int32_t is_default = 0;
    if (int32_t status = yvcsmgrm(host, host_backup))
        return status;
    if (int32_t status = yvcsmrmr(key, &is_default))
        return status;
    return yvsdtcky(host, kMachine, (std::string(key) + "\\Backup\\" + (backup ? backup : "")).c_str(), kMachine,
                    local_backup_key(backup).c_str());
}

int32_t yvcsmmpr(const char *backup)
{
    return yvsdtdkr(kMachine, local_backup_key(backup).c_str());
}

int32_t yvcsmrv(void *context, const char *backup)
{
    char host[260], host_backup[260], key[260];
    int32_t is_default = 0;
    if (int32_t status = yvcsmgrm(host, host_backup))
        return status;
    if (int32_t status = yvcsmrmr(key, &is_default))
        return status;
    if (is_default)
        yvbrpbr(context, host, backup);
    char host_home[1024];
    std::string shared, home;
    if (int32_t status = yvsdtgsv(host, kMachine, key, "QUENDAL_HOME", host_home))
        return status;
    if (int32_t status = maker_value("SHARED_QUENDAL_HOME", shared))
        return status;
    if (int32_t status = maker_value("QUENDAL_HOME", home))
        return status;
    std::string base = local_backup_key(backup) + "\\Registry Backup";
    for (const char *sub : {"", "\\Quendal locations"})
        if (int32_t status = yvsdtck(kMachine, (base + sub).c_str()))
            return status;
    int32_t status = YVSD_OK;
    hollvard_each_location(base + "\\Quendal locations", [&](const std::string &, const HollvardLocation *where) {
        if (!where)
            return true;
        std::string path = std::string(key) + (where->subkey.empty() ? "" : "\\" + where->subkey);
        const std::string &replacement = where->replicate == "0" ? shared : home;
        if (where->whole_key) {
            status = hollvard_copy_tree(host, SYS_HKEY_LOCAL_MACHINE, path, SYS_HKEY_LOCAL_MACHINE, path);
            if (status == YVSD_OK)
                status = rewrite_tree(path, host_home, replacement);
        } else {
            char buffer[1024];
            int32_t kind = 0, expand = 0;
            uint16_t size = 0;
            status = yvsdtgvr(host, kMachine, path.c_str(), where->value.c_str(), buffer, &kind, &size, &expand);
            if (status == YVSD_OK) {
                std::string text = kind == 0 ? rewrite(buffer, host_home, replacement) : std::string(buffer, size);
                if (kind == 0 && text.size() >= 1024)
                    status = YVSD_FAILED;
                else
                    status = yvsdtsv(kMachine, path.c_str(), where->value.c_str(), text.data(), kind,
                                     kind == 0 ? uint16_t(text.size() + 1) : size, expand);
            }
        }
        return status == YVSD_OK;
    });
    if (status)
        return status;
    std::string values = base + "\\Outside values";
    hollvard_each_location(base + "\\Outside locations", [&](const std::string &name, const HollvardLocation *where) {
        if (!where) {
            status = YVSD_END;
            return false;
        }
        const std::string &replacement = where->replicate == "0" ? shared : home;
        status = where->whole_key ? rewrite_tree(values + "\\" + name, host_home, replacement)
                                  : rewrite_value(values, name, host_home, replacement);
        return status == YVSD_OK;
    });
    if (status)
        return status;
    return yvbrprr(context, backup);
}

int32_t yvcsmmv(const char *backup)
{
    std::string base = local_backup_key(backup) + "\\Registry Backup";
    int32_t status = YVSD_OK;
    hollvard_each_location(base + "\\Quendal locations", [&](const std::string &, const HollvardLocation *where) {
        if (!where)
            return true;
        std::string path = std::string(kMakerKey) + (where->subkey.empty() ? "" : "\\" + where->subkey);
        status = where->whole_key ? yvsdtdkr(kMachine, path.c_str())
                                  : yvsdtdv(kMachine, path.c_str(), where->value.c_str());
        return status == YVSD_OK;
    });
    if (status)
        return status;
    hollvard_each_location(base + "\\Outside locations", [&](const std::string &, const HollvardLocation *where) {
        if (!where) {
            status = YVSD_END;
            return false;
        }
        status = where->whole_key ? yvsdtdkr(where->root.c_str(), where->subkey.c_str())
                                  : yvsdtdv(where->root.c_str(), where->subkey.c_str(), where->value.c_str());
        return status == YVSD_OK;
    });
    return status;
}

int32_t yvcsmgog(const char *machine, const char *backup, int32_t type, char ***groups, uint16_t *count)
{
    *groups = nullptr;
    *count = 0;
    std::string key;
    if (!machine || !*machine) {
        key = local_backup_key(backup);
    } else {
        char home_key[260];
        int32_t is_default = 0;
        if (yvcsmrmr(home_key, &is_default) != YVSD_OK)
            return YVSD_OK;
        key = std::string(home_key) + "\\Backup\\" + (backup ? backup : "");
    }
    key += "\\ZCSM Groups";
    const char *value = type == 0 ? "Run From Server" : type == 1 ? "EXEs DLLs Download" : type == 2 ? "Full Download" : "";
    char text[1024];
    if (yvsdtgsv(machine, kMachine, key.c_str(), value, text) != YVSD_OK)
        return YVSD_OK;
    yvtxsa(text, ',', count, groups, 1);
    return YVSD_OK;
}

int32_t yvsdwgrg(const char *backup, char **groups, const char *mode)
{
    *groups = nullptr;
    std::vector<std::string> all = group_list(nullptr, backup, 0);
    auto add = [&](int32_t type) {
        for (const std::string &g : group_list(nullptr, backup, type)) {
            bool present = false;
            for (const std::string &have : all)
                present = present || yvtxsm(have.c_str(), g.c_str(), 65535);
            if (!present)
                all.push_back(g);
        }
    };
    bool download = mode && yvtxsm(mode, "download", 65535);
    if (download || (mode && yvtxsm(mode, "local", 65535)))
        add(1);
    if (download)
        add(2);
    std::string joined;
    for (const std::string &g : all)
        joined += (joined.empty() ? "" : ",") + g;
    *groups = yvtxds(joined.c_str());
    return *groups ? YVSD_OK : YVSD_NO_MEMORY;
}

int32_t yvcsmcdm(void)
{
    std::string host_machine;
    if (maker_value("HOST_MACHINE", host_machine) != YVSD_OK)
        return YVSD_NOT_FOUND;
    char host[260], backup[260], key[260];
    int32_t is_default = 0;
    if (int32_t status = yvcsmgrm(host, backup))
        return status;
    if (int32_t status = yvcsmrmr(key, &is_default))
        return status;
    char share[1024];
    if (int32_t status = yvsdtgsv(host, kMachine, key, "CLIENTS_DIR_SHARE", share))
        return status;
    char root[4] = "";
    if (int32_t status = yvsdtnac(host, share, root))
        return status;
    return yvsdmy("CLIENTS_DIR", root, "$Quendal", nullptr, 0);
}

int32_t yvcsmhdm(void)
{
    std::string shared, host, share;
    if (maker_value("SHARED_QUENDAL_HOME", shared) != YVSD_OK)
        return YVSD_NOT_FOUND;
    int32_t exists = 0;
    if (yvsdex(shared.c_str(), &exists) == YVSD_OK && exists)
        return YVSD_OK;
    if (maker_value("HOST_MACHINE", host) != YVSD_OK || maker_value("QUENDAL_HOME_SHARE", share) != YVSD_OK ||
        shared.size() < 3)
        return YVSD_NOT_FOUND;
    char root[4] = {shared[0], ':', '\\', '\0'};
    if (int32_t status = yvsdtnac(host.c_str(), share.c_str(), root))
        return status;
    std::string reached = std::string(root) + shared.substr(3);
    return yvsdmy("SHARED_QUENDAL_HOME", reached.c_str(), "$Quendal", nullptr, 0);
}

}  // extern "C"
