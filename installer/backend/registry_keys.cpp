// The registry as the installer's scripts see it: roots by name, values of three simple kinds,
// key trees copied and deleted, reads from another machine's store, and registry list files.
#include "hollvard.h"
#include "hollvard_internal.h"

#include "registry.h"
#include "shell.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kValueRoom = 1024;
constexpr size_t kNameRoom = 1025;
constexpr const char *kKeyClass = "Application Global Data";

// This thread's registry calls go to `machine` while the guard lives (none: this machine).
class MachineGuard {
public:
    explicit MachineGuard(const char *machine) : remote_(machine && *machine)
    {
        if (remote_)
            ok_ = sys_registry_select_machine(machine) == SYS_REGISTRY_OK;
    }
    ~MachineGuard()
    {
        if (remote_)
            sys_registry_select_machine(nullptr);
    }
    MachineGuard(const MachineGuard &) = delete;
    MachineGuard &operator=(const MachineGuard &) = delete;
    bool ok() const { return ok_; }

private:
    bool remote_;
    bool ok_ = true;
};

// One value as it was read: its kind as stored and its bytes.
struct Value {
    std::string name;
    uint32_t kind;
    std::string data;
};

// A vector may hold the type it is a member of; a pair may not.
struct Tree {
    std::vector<Value> values;
    std::vector<std::string> key_names;
    std::vector<Tree> keys;
};

int32_t names_of(int root, const std::string &path, int sub_keys, std::vector<std::string> &names)
{
    names.clear();
    char name[kNameRoom];
    for (uint32_t index = 0;; ++index) {
        int result = sys_registry_enumerate(root, path.c_str(), sub_keys, index, name, sizeof name);
        if (result == SYS_REGISTRY_NO_MORE_ITEMS)
            return YVSD_OK;
        if (result != SYS_REGISTRY_OK)
            return hollvard_registry_status(result);
        names.emplace_back(name);
    }
}

int32_t read_value(int root, const std::string &path, const std::string &name, Value &value)
{
    uint32_t kind = 0;
    uint32_t size = kValueRoom;
    char data[kValueRoom];
    int result = sys_registry_query(root, path.c_str(), name.c_str(), &kind, data, &size);
    if (result != SYS_REGISTRY_OK)
        return hollvard_registry_status(result);
    value = Value{name, kind, std::string(data, size)};
    return YVSD_OK;
}

// Reads a whole tree before anything is written, so that a copy that cannot be read changes nothing.
int32_t read_tree(int root, const std::string &path, Tree &tree, int depth = 0)
{
    if (depth > 512)
        return YVSD_FAILED;
    std::vector<std::string> names;
    if (int32_t status = names_of(root, path, 0, names))
        return status;
    for (const std::string &name : names) {
        Value value;
        if (int32_t status = read_value(root, path, name, value))
            return status;
        tree.values.push_back(value);
    }
    if (int32_t status = names_of(root, path, 1, names))
        return status;
    for (const std::string &name : names) {
        tree.key_names.push_back(name);
        tree.keys.emplace_back();
        if (int32_t status = read_tree(root, path + "\\" + name, tree.keys.back(), depth + 1))
            return status;
    }
    return YVSD_OK;
}

int32_t write_tree(int root, const std::string &path, const Tree &tree)
{
    int result = sys_registry_open_key(root, path.c_str(), 1, kKeyClass, nullptr);
    if (result != SYS_REGISTRY_OK)
        return hollvard_registry_status(result);
    for (const Value &v : tree.values) {
        result = sys_registry_set(root, path.c_str(), v.name.c_str(), v.kind, v.data.data(), uint32_t(v.data.size()));
        if (result != SYS_REGISTRY_OK)
            return hollvard_registry_status(result);
    }
    for (size_t i = 0; i < tree.keys.size(); ++i)
        if (int32_t status = write_tree(root, path + "\\" + tree.key_names[i], tree.keys[i]))
            return status;
    return YVSD_OK;
}

bool is_win95()
{
    char kind[16];
    uint32_t major = 0, minor = 0;
    return sys_system_version(kind, sizeof kind, &major, &minor) == 0 && std::strcmp(kind, "win95") == 0;
}

int32_t key_status(int result)
{
    return result == SYS_REGISTRY_OK ? YVSD_OK : YVSD_FAILED;
}

char **array_of(const std::vector<std::string> &names, size_t block)
{
    char **array = hollvard_pointer_array(names.size());
    if (!array)
        return nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
        array[i] = static_cast<char *>(yvsdgm(uint32_t(block ? block : names[i].size() + 1)));
        if (!array[i]) {
            yvtxfsa(array, int32_t(i));
            return nullptr;
        }
        std::memcpy(array[i], names[i].c_str(), names[i].size() + 1);
    }
    return array;
}

int32_t enumerate(const char *machine, const char *root_name, const char *subkey, int sub_keys, char ***names,
                  uint16_t *count)
{
    *names = nullptr;
    *count = 0;
    int root = hollvard_registry_root(root_name);
    if (root < 0)
        return YVSD_BAD_PARAMETER;
    std::vector<std::string> found;
    {
        MachineGuard guard(machine);
        if (!guard.ok())
            return YVSD_FAILED;
        if (int32_t status = names_of(root, subkey ? subkey : "", sub_keys, found))
            return status;
    }
    if (found.empty())
        return YVSD_OK;
    if (found.size() > 65535)
        return YVSD_FAILED;
    *names = array_of(found, sub_keys ? kNameRoom : 0);
    if (!*names)
        return YVSD_NO_MEMORY;
    *count = uint16_t(found.size());
    return YVSD_OK;
}

}  // namespace

int32_t hollvard_registry_status(int result)
{
    switch (result) {
    case SYS_REGISTRY_OK: return YVSD_OK;
    case SYS_REGISTRY_NOT_FOUND: return YVSD_PATH_NOT_FOUND;
    default: return YVSD_FAILED;
    }
}

int hollvard_registry_root(const char *name)
{
    static const struct {
        const char *name;
        int root;
    } roots[] = {{"HKEY_LOCAL_MACHINE", SYS_HKEY_LOCAL_MACHINE},
                 {"HKEY_CURRENT_USER", SYS_HKEY_CURRENT_USER},
                 {"HKEY_USERS", SYS_HKEY_USERS},
                 {"HKEY_CLASSES_ROOT", SYS_HKEY_CLASSES_ROOT}};
    for (const auto &r : roots)
        if (name && yvtxsm(name, r.name, 65535))
            return r.root;
    return -1;
}

int32_t hollvard_copy_tree(const char *machine, int source_root, const std::string &source, int target_root,
                           const std::string &target)
{
    Tree tree;
    {
        MachineGuard guard(machine);
        if (!guard.ok())
            return YVSD_FAILED;
        if (int32_t status = read_tree(source_root, source, tree))
            return status;
    }
    int32_t status = yvsdtdkr(hollvard_root_name(target_root), target.c_str());
    if (status != YVSD_OK && status != YVSD_PATH_NOT_FOUND)
        return status;
    return write_tree(target_root, target, tree);
}

const char *hollvard_root_name(int root)
{
    switch (root) {
    case SYS_HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case SYS_HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case SYS_HKEY_USERS: return "HKEY_USERS";
    default: return "HKEY_CLASSES_ROOT";
    }
}

extern "C" {

int32_t yvsdtgvr(const char *machine, const char *root_name, const char *subkey, const char *name, char *buffer,
                 int32_t *kind, uint16_t *size, int32_t *expand)
{
    buffer[0] = '\0';
    *size = 0;
    *expand = 0;
    *kind = 0;
    int root = hollvard_registry_root(root_name);
    if (root < 0)
        return YVSD_BAD_PARAMETER;
    Value value;
    {
        MachineGuard guard(machine);
        if (!guard.ok())
            return YVSD_FAILED;
        if (int32_t status = read_value(root, subkey ? subkey : "", name ? name : "", value))
            return status;
    }
    bool text = value.kind != SYS_REG_DWORD && value.kind != SYS_REG_MULTI_SZ;
    // A text keeps a terminator behind its bytes, in the same 1,024 bytes.
    size_t bytes = value.data.size();
    if (text && bytes == kValueRoom && value.data.back() != '\0')
        return YVSD_FAILED;
    std::memcpy(buffer, value.data.data(), bytes);
    if (text)
        buffer[bytes < kValueRoom ? bytes : kValueRoom - 1] = '\0';
    *size = uint16_t(bytes);
    *kind = value.kind == SYS_REG_DWORD ? 1 : value.kind == SYS_REG_MULTI_SZ ? 2 : 0;
    *expand = value.kind == SYS_REG_EXPAND_SZ ? 1 : 0;
    return YVSD_OK;
}

int32_t yvsdtgsv(const char *machine, const char *root, const char *subkey, const char *name, char *buffer)
{
    int32_t kind = 0, expand = 0;
    uint16_t size = 0;
    return yvsdtgvr(machine, root, subkey, name, buffer, &kind, &size, &expand);
}

int32_t yvsdtsv(const char *root_name, const char *subkey, const char *name, const void *data, int32_t kind,
                uint16_t size, int32_t expand)
{
    int root = hollvard_registry_root(root_name);
    if (root < 0)
        return YVSD_BAD_PARAMETER;
    int result = sys_registry_open_key(root, subkey ? subkey : "", 1, kKeyClass, nullptr);
    if (result != SYS_REGISTRY_OK)
        return hollvard_registry_status(result);
    const char *value_name = name ? name : "";
    switch (kind) {
    case 0: {
        const char *text = static_cast<const char *>(data ? data : "");
        uint32_t type = expand && !(is_win95() && *value_name) ? SYS_REG_EXPAND_SZ : SYS_REG_SZ;
        result = sys_registry_set(root, subkey, value_name, type, text, uint32_t(std::strlen(text) + 1));
        break;
    }
    case 1: result = sys_registry_set(root, subkey, value_name, SYS_REG_DWORD, data, size); break;
    case 2: result = sys_registry_set(root, subkey, value_name, SYS_REG_MULTI_SZ, data, size); break;
    default: return YVSD_OK;
    }
    return hollvard_registry_status(result);
}

int32_t yvsdtssv(const char *root, const char *subkey, const char *name, const char *text)
{
    return yvsdtsv(root, subkey, name, text, 0, uint16_t(yvtxln(text) + 1), 0);
}

int32_t yvsdtdv(const char *root_name, const char *subkey, const char *name)
{
    int root = hollvard_registry_root(root_name);
    if (root < 0)
        return YVSD_BAD_PARAMETER;
    return hollvard_registry_status(sys_registry_delete_value(root, subkey, name ? name : ""));
}

int32_t yvsdtexr(const char *machine, const char *root_name, const char *subkey, int32_t *exists)
{
    *exists = 0;
    int root = hollvard_registry_root(root_name);
    if (root < 0)
        return YVSD_BAD_PARAMETER;
    MachineGuard guard(machine);
    if (!guard.ok())
        return YVSD_FAILED;
    int result = sys_registry_open_key(root, subkey ? subkey : "", 0, nullptr, nullptr);
    if (result == SYS_REGISTRY_OK)
        *exists = 1;
    return result == SYS_REGISTRY_OK || result == SYS_REGISTRY_NOT_FOUND ? YVSD_OK : hollvard_registry_status(result);
}

int32_t yvsdtck(const char *root_name, const char *subkey)
{
    int root = hollvard_registry_root(root_name);
    if (root < 0)
        return YVSD_BAD_PARAMETER;
    return key_status(sys_registry_open_key(root, subkey ? subkey : "", 1, kKeyClass, nullptr));
}

int32_t yvsdtdk(const char *root_name, const char *subkey)
{
    int root = hollvard_registry_root(root_name);
    if (root < 0)
        return YVSD_BAD_PARAMETER;
    int result = sys_registry_delete_key(root, subkey ? subkey : "");
    return result == SYS_REGISTRY_NOT_FOUND ? YVSD_PATH_NOT_FOUND : key_status(result);
}

int32_t yvsdtdkr(const char *root_name, const char *subkey)
{
    int root = hollvard_registry_root(root_name);
    if (root < 0)
        return YVSD_BAD_PARAMETER;
    std::string path = subkey ? subkey : "";
    std::vector<std::string> names;
    if (int32_t status = names_of(root, path, 1, names))
        return status;
    for (const std::string &name : names)
        if (int32_t status = yvsdtdkr(root_name, (path + "\\" + name).c_str()))
            return status;
    return yvsdtdk(root_name, subkey);
}

int32_t yvsdtevr(const char *machine, const char *root, const char *subkey, char ***names, uint16_t *count)
{
    return enumerate(machine, root, subkey, 0, names, count);
}

int32_t yvsdtekr(const char *machine, const char *root, const char *subkey, char ***names, uint16_t *count)
{
    return enumerate(machine, root, subkey, 1, names, count);
}

int32_t yvsdtcky(const char *machine, const char *source_root, const char *source_subkey, const char *target_root,
                 const char *target_subkey)
{
    int from = hollvard_registry_root(source_root);
    int to = hollvard_registry_root(target_root);
    if (from < 0 || to < 0)
        return YVSD_BAD_PARAMETER;
    return hollvard_copy_tree(machine, from, source_subkey ? source_subkey : "", to, target_subkey ? target_subkey : "");
}

int32_t yvsdtrl(const char *path)
{
    char **keys = nullptr, **values = nullptr;
    uint16_t count = 0;
    // A file whose last line stays open still gives the pairs read before it: they are freed.
    if (yvsdgb(path, "=", &keys, &values, &count) != YVSD_OK) {
        yvtxfsa(keys, count);
        yvtxfsa(values, count);
        return YVSD_OK;
    }
    for (uint16_t i = 0; i < count; ++i) {
        std::string key = keys[i];
        size_t slash = key.find('\\');
        if (slash == std::string::npos)
            continue;
        yvsdtssv(key.substr(0, slash).c_str(), key.substr(slash + 1).c_str(), "", values[i]);
    }
    yvtxfsa(keys, count);
    yvtxfsa(values, count);
    return YVSD_OK;
}

int32_t yvsdtul(const char *path)
{
    char **keys = nullptr, **values = nullptr;
    uint16_t count = 0;
    // A file whose last line stays open still gives the pairs read before it: they are freed.
    if (yvsdgb(path, "=", &keys, &values, &count) != YVSD_OK) {
        yvtxfsa(keys, count);
        yvtxfsa(values, count);
        return YVSD_OK;
    }
    for (uint16_t i = count; i-- > 0;) {
        std::string key = keys[i];
        size_t slash = key.find('\\');
        if (slash != std::string::npos)
            yvsdtdk(key.substr(0, slash).c_str(), key.substr(slash + 1).c_str());
    }
    yvtxfsa(keys, count);
    yvtxfsa(values, count);
    return YVSD_OK;
}

int32_t yvsdtsr(char *buffer)
{
    buffer[0] = '\0';
    char kind[16];
    uint32_t major = 0, minor = 0;
    if (sys_system_version(kind, sizeof kind, &major, &minor) != 0)
        return YVSD_FAILED;
    if (std::strcmp(kind, "nt") == 0) {
        const char *root = std::getenv("SYSTEMROOT");
        if (!root || std::strlen(root) > 256)
            return YVSD_FAILED;
        std::strcpy(buffer, root);
        return YVSD_OK;
    }
    if (std::strcmp(kind, "win95") == 0)
        return yvsdtgsv(nullptr, "HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SYSTEMROOT",
                        buffer);
    return YVSD_FAILED;
}

}  // extern "C"
