// The machine-wide facts about homes kept in the maker's registry key: the main and shared home,
// the list of homes, whether a home serves a client software manager, the company and
// administrator names, the clients directories, and the section names of an INI file.
// Entry points: yvsaoh, yvsasoh, yvsaaoh, yvsavsh, yvsalc, yvsasc, yvsalu, yvsasu, yvsals,
// yvsaghcd, yvsagccd.
//
// The 16-bit platform's profile files ("windows") are not read here: its homes give 22.
#include "pendrax_internal.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *kMachine = "HKEY_LOCAL_MACHINE";
constexpr const char *kMaker = "SOFTWARE\\QUENDAL";

bool registry_platform(const char *platform)
{
    if (!platform)
        return false;
    if (yvtxsm(platform, "win32", 65535))
        return true;
    const char *running = yvsdgos();
    return running && (yvtxsm(platform, "nt", 65535) || yvtxsm(platform, "win95", 65535)) &&
           yvtxsm(platform, running, 65535);
}

int32_t maker_value(const char *platform, const char *name, char *out)
{
    out[0] = '\0';
    if (!platform || yvtxsm(platform, "windows", 65535))
        return 22;
    char buffer[1025] = {};
    int32_t status = yvsdtgsv(nullptr, kMachine, kMaker, name, buffer);
    if (status == 0) {
        std::snprintf(out, 1024, "%.1023s", buffer);
    }
    return status;
}

char *block_copy(const std::string &text)
{
    char *copy = static_cast<char *>(yvsdgm(uint32_t(text.size() + 1)));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int32_t read_allocated(const char *key, const char *section, int32_t subkey, char **out)
{
    char buffer[1024] = {};
    int32_t status = yvsdtr(key, "$QUENDAL", section, buffer, sizeof buffer, subkey);
    if (status == 0 && out)
        *out = block_copy(buffer);
    return status;
}

}  // namespace

extern "C" {

int32_t yvsaoh(const char *platform, char *out) { return maker_value(platform, "QUENDAL_HOME", out); }

int32_t yvsasoh(const char *platform, char *out) { return maker_value(platform, "SHARED_QUENDAL_HOME", out); }

int32_t yvsaaoh(const char *platform, char ***homes, uint16_t *count)
{
    *homes = nullptr;
    *count = 0;
    if (!registry_platform(platform))
        return 22;
    std::string list_key = std::string(kMaker) + "\\QUENDAL_HOMES";
    char **keys = nullptr;
    uint16_t key_count = 0;
    if (int32_t status = yvsdtekr(nullptr, kMachine, list_key.c_str(), &keys, &key_count))
        return status;
    std::vector<std::string> listed;
    for (uint16_t i = 0; i < key_count; ++i) {
        char buffer[1025] = {};
        if (keys[i] && yvsdtgsv(nullptr, kMachine, (list_key + "\\" + keys[i]).c_str(), "QUENDAL_HOME", buffer) == 0)
            listed.push_back(buffer);
    }
    yvtxfsa(keys, key_count);
    char main_home[1025] = {};
    if (int32_t status = yvsdtgsv(nullptr, kMachine, kMaker, "QUENDAL_HOME", main_home))
        return status;
    std::vector<std::string> ordered{main_home};
    bool found = false;
    for (const std::string &home : listed) {
        if (yvtxsm(home.c_str(), main_home, 1024))
            found = true;
        else
            ordered.push_back(home);
    }
    if (!found)
        return 22;
    auto **array = static_cast<char **>(yvsdgm(uint32_t(sizeof(char *) * ordered.size())));
    if (!array)
        return 5;
    for (size_t i = 0; i < ordered.size(); ++i) {
        array[i] = block_copy(ordered[i]);
        if (!array[i]) {
            yvtxfsa(array, int32_t(i));
            return 5;
        }
    }
    *homes = array;
    *count = uint16_t(ordered.size());
    return 0;
}

int32_t yvsavsh(const char *home, const char *platform)
{
    char **homes = nullptr;
    uint16_t count = 0;
    if (!home || yvsaaoh(platform, &homes, &count) != 0)
        return 0;
    int32_t host = 0;
    for (uint16_t i = 0; i < count && !host; ++i) {
        if (!yvtxsm(homes[i], home, 1024))
            continue;
        char shared[1024];
        if (yvsasoh(platform, shared) == 0 && yvtxsm(shared, home, 260))
            host = 1;
    }
    yvtxfsa(homes, count);
    return host;
}

int32_t yvsalc(char **out) { return read_allocated("COMPANY_NAME", "", 0, out); }

int32_t yvsasc(const char *name) { return yvsdmy("COMPANY_NAME", name ? name : "", "$QUENDAL", "", 0); }

int32_t yvsalu(char **out) { return read_allocated("CLIENTNAME", "ZCSM", 1, out); }

int32_t yvsasu(const char *name) { return yvsdmy("CLIENTNAME", name ? name : "", "$QUENDAL", "ZCSM", 1); }

int32_t yvsals(const char *file, char ***names, uint16_t *count)
{
    *names = nullptr;
    *count = 0;
    std::vector<char> buffer;
    int32_t status = 4;
    for (uint32_t size = 1024; status == 4 && size <= 65535; size += 1024) {
        buffer.assign(size, '\0');
        status = yvsdfc(file, buffer.data(), uint16_t(size));
    }
    if (status == 20)
        return 0;
    if (status)
        return status;
    std::vector<const char *> found;
    for (const char *p = buffer.data(); *p; p += std::strlen(p) + 1)
        found.push_back(p);
    if (found.empty())
        return 0;
    auto **array = static_cast<char **>(yvsdgm(uint32_t(sizeof(char *) * found.size())));
    if (!array)
        return 5;
    for (size_t i = 0; i < found.size(); ++i) {
        array[i] = block_copy(found[i]);
        if (!array[i]) {
            yvtxfsa(array, int32_t(i));
            return 5;
        }
    }
    *names = array;
    *count = uint16_t(found.size());
    return 0;
}

int32_t yvsaghcd(const char *home, char *out)
{
    out[0] = '\0';
    std::string description = std::string(home ? home : "") + "\\zqninst\\ZCSM.INI";
    char host[1024] = {}, backup[1024] = {};
    yvsdtr("HOST_MACHINE", description.c_str(), "Quendal", host, sizeof host, 0);
    yvsdtr("BACKUP", description.c_str(), "Quendal", backup, sizeof backup, 0);
    std::string suffix = std::string("QUENDAL_HOMES\\") + backup;
    const char *machine = *host ? host : nullptr;
    char main_home[1025] = {}, backup_home[1025] = {};
    if (int32_t status = yvsdtgsv(machine, kMachine, kMaker, "QUENDAL_HOME", main_home))
        return status;
    if (int32_t status = yvsdtgsv(machine, kMachine, (std::string(kMaker) + "\\" + suffix).c_str(), "QUENDAL_HOME",
                                  backup_home))
        return status;
    if (std::strcmp(main_home, backup_home) == 0)
        suffix.clear();
    std::string key = suffix.empty() ? std::string(kMaker) : std::string(kMaker) + "\\" + suffix;
    char buffer[1025] = {};
    int32_t status = yvsdtgsv(machine, kMachine, key.c_str(), "CLIENTS_DIR", buffer);
    if (status == 0) {
        std::strncpy(out, buffer, 1023);
        out[1023] = '\0';
    }
    return status;
}

int32_t yvsagccd(char *out)
{
    out[0] = '\0';
    char buffer[1025] = {};
    int32_t status = yvsdtgsv(nullptr, kMachine, kMaker, "CLIENTS_DIR", buffer);
    if (status == 0) {
        std::strncpy(out, buffer, 1023);
        out[1023] = '\0';
    }
    return status;
}

}  // extern "C"
