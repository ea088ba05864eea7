// The object classes of this machine as the registry's class root holds them: each read whole
// when asked for, so that a class a server's installer registers while a program runs is
// known at its next object; registration files put them there.
#include "ole_classes.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "profile_text.h"
#include "registry.h"

namespace {

HRESULT hr(uint32_t code)
{
    return static_cast<HRESULT>(code);
}

std::string text_value(const std::string &key, const char *name)
{
    uint32_t kind = 0, size = 0;
    if (sys_registry_query(SYS_HKEY_CLASSES_ROOT, key.c_str(), name, &kind, nullptr, &size) != SYS_REGISTRY_OK ||
        (kind != SYS_REG_SZ && kind != SYS_REG_EXPAND_SZ) || size == 0)
        return "";
    std::string value(size, '\0');
    if (sys_registry_query(SYS_HKEY_CLASSES_ROOT, key.c_str(), name, &kind, value.data(), &size) != SYS_REGISTRY_OK)
        return "";
    value.resize(std::strlen(value.c_str()));
    return value;
}

bool key_exists(const std::string &key)
{
    return sys_registry_open_key(SYS_HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, nullptr) == SYS_REGISTRY_OK;
}

std::vector<std::string> comma_list(const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(',', start);
        std::string part = win_internal::trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!part.empty())
            out.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// The quoted text at p (escapes \\ and \"), p left after its closing quote.
bool quoted(const char *&p, std::string *out)
{
    if (*p != '"')
        return false;
    out->clear();
    for (++p; *p && *p != '"'; ++p) {
        if (*p == '\\' && (p[1] == '\\' || p[1] == '"'))
            ++p;
        *out += *p;
    }
    if (*p != '"')
        return false;
    ++p;
    return true;
}

bool root_of(const std::string &key, int *root, std::string *path)
{
    static const struct {
        const char *name;
        int root;
    } roots[] = {{"HKEY_CLASSES_ROOT", SYS_HKEY_CLASSES_ROOT},
                 {"HKEY_CURRENT_USER", SYS_HKEY_CURRENT_USER},
                 {"HKEY_LOCAL_MACHINE", SYS_HKEY_LOCAL_MACHINE},
                 {"HKEY_USERS", SYS_HKEY_USERS}};
    for (const auto &r : roots) {
        const size_t n = std::strlen(r.name);
        if (key.size() >= n && win_internal::same_name(key.substr(0, n), r.name) && (key.size() == n || key[n] == '\\')) {
            *root = r.root;
            *path = key.size() > n ? key.substr(n + 1) : "";
            return true;
        }
    }
    return false;
}

// Removes a key with every key below it.
void remove_tree(int root, const std::string &path)
{
    char name[512];
    while (sys_registry_enumerate(root, path.c_str(), 1, 0, name, sizeof name) == SYS_REGISTRY_OK)
        remove_tree(root, path + "\\" + name);
    while (sys_registry_enumerate(root, path.c_str(), 0, 0, name, sizeof name) == SYS_REGISTRY_OK)
        if (sys_registry_delete_value(root, path.c_str(), name) != SYS_REGISTRY_OK)
            break;
    sys_registry_delete_key(root, path.c_str());
}

}  // namespace

std::string ole_guid_text(const GUID &g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

int32_t ole_guid_parse(const char *text, GUID *out)
{
    *out = GUID{};
    if (!text || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}')
        return 0;
    static const int groups[] = {8, 4, 4, 4, 12};
    uint8_t bytes[16];
    int at = 1, b = 0;
    for (int g = 0; g < 5; ++g) {
        for (int i = 0; i < groups[g]; i += 2, at += 2) {
            unsigned v = 0;
            for (int k = 0; k < 2; ++k) {
                const char c = text[at + k];
                if (!std::isxdigit(uint8_t(c)))
                    return 0;
                v = v * 16 + unsigned(std::isdigit(uint8_t(c)) ? c - '0' : std::tolower(uint8_t(c)) - 'a' + 10);
            }
            bytes[b++] = uint8_t(v);
        }
        if (g < 4 && text[at++] != '-')
            return 0;
    }
    out->Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    out->Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    out->Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(out->Data4, bytes + 8, 8);
    return 1;
}

int32_t ole_register_file(const char *path)
{
    std::ifstream in(path ? path : "");
    if (!in)
        return -1;
    std::string line;
    int32_t number = 0;
    int root = -1;
    std::string key;
    bool header = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string t = win_internal::trim(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (!header) {
            if (t != "REGEDIT4" && t != "Windows Registry Editor Version 5.00")
                return number;
            header = true;
            continue;
        }
        if (t[0] == '[') {
            if (t.back() != ']')
                return number;
            std::string name = t.substr(1, t.size() - 2);
            const bool remove = !name.empty() && name[0] == '-';
            if (remove)
                name.erase(0, 1);
            if (!root_of(name, &root, &key) || key.empty())
                return number;
            if (remove) {
                remove_tree(root, key);
                root = -1;
            } else if (sys_registry_open_key(root, key.c_str(), 1, nullptr, nullptr) != SYS_REGISTRY_OK) {
                return number;
            }
            continue;
        }
        if (root < 0)
            return number;
        const char *p = t.c_str();
        std::string name;
        if (*p == '@')
            ++p;
        else if (!quoted(p, &name))
            return number;
        while (*p == ' ')
            ++p;
        if (*p++ != '=')
            return number;
        while (*p == ' ')
            ++p;
        int result = SYS_REGISTRY_FAILED;
        if (*p == '"') {
            std::string value;
            if (!quoted(p, &value))
                return number;
            result = sys_registry_set(root, key.c_str(), name.c_str(), SYS_REG_SZ, value.c_str(),
                                      uint32_t(value.size() + 1));
        } else if (std::strncmp(p, "dword:", 6) == 0) {
            char *end = nullptr;
            const uint32_t word = uint32_t(std::strtoul(p + 6, &end, 16));
            if (!end || *end)
                return number;
            result = sys_registry_set(root, key.c_str(), name.c_str(), SYS_REG_DWORD, &word, sizeof word);
        } else if (std::strncmp(p, "hex:", 4) == 0) {
            std::vector<uint8_t> bytes;
            for (const std::string &b : comma_list(p + 4)) {
                char *end = nullptr;
                const unsigned long v = std::strtoul(b.c_str(), &end, 16);
                if (!end || *end || v > 0xFF)
                    return number;
                bytes.push_back(uint8_t(v));
            }
            result = sys_registry_set(root, key.c_str(), name.c_str(), SYS_REG_BINARY, bytes.data(),
                                      uint32_t(bytes.size()));
        } else if (*p == '-') {
            result = sys_registry_delete_value(root, key.c_str(), name.c_str());
            if (result == SYS_REGISTRY_NOT_FOUND)
                result = SYS_REGISTRY_OK;
        }
        if (result != SYS_REGISTRY_OK)
            return number;
    }
    return header ? 0 : number + 1;
}

int32_t ole_class_find(const CLSID &clsid, ole_class *out)
{
    *out = ole_class{};
    const std::string key = "CLSID\\" + ole_guid_text(clsid);
    if (!key_exists(key))
        return 0;
    out->clsid = clsid;
    out->user_type = text_value(key, "");
    out->short_type = text_value(key + "\\AuxUserType\\2", "");
    out->prog_id = text_value(key + "\\ProgID", "");
    out->server = text_value(key + "\\LocalServer32", "");
    out->read_write = comma_list(text_value(key + "\\Conversion\\Readwritable\\Main", ""));
    out->readable = comma_list(text_value(key + "\\Conversion\\Readable\\Main", ""));
    // A ProgID's own key names the class too when the class key gives no type.
    if (out->user_type.empty() && !out->prog_id.empty())
        out->user_type = text_value(out->prog_id, "");
    char name[64];
    const std::string verbs = key + "\\Verb";
    for (uint32_t i = 0; sys_registry_enumerate(SYS_HKEY_CLASSES_ROOT, verbs.c_str(), 1, i, name, sizeof name) ==
                         SYS_REGISTRY_OK;
         ++i) {
        char *end = nullptr;
        const long number = std::strtol(name, &end, 10);
        if (!end || *end || end == name)
            continue;
        const std::vector<std::string> parts = comma_list(text_value(verbs + "\\" + name, ""));
        if (parts.empty())
            continue;
        ole_class_verb v{int32_t(number), parts[0], 0, 0};
        if (parts.size() > 1)
            v.menu_flags = uint32_t(std::strtoul(parts[1].c_str(), nullptr, 10));
        if (parts.size() > 2)
            v.attributes = uint32_t(std::strtoul(parts[2].c_str(), nullptr, 10));
        auto at = out->verbs.begin();
        while (at != out->verbs.end() && at->number < v.number)
            ++at;
        out->verbs.insert(at, v);
    }
    return 1;
}

int32_t ole_class_count(void)
{
    char name[64];
    int32_t n = 0;
    while (sys_registry_enumerate(SYS_HKEY_CLASSES_ROOT, "CLSID", 1, uint32_t(n), name, sizeof name) == SYS_REGISTRY_OK)
        ++n;
    return n;
}

int32_t ole_class_at(int32_t index, ole_class *out)
{
    *out = ole_class{};
    char name[64];
    GUID clsid{};
    if (index < 0 ||
        sys_registry_enumerate(SYS_HKEY_CLASSES_ROOT, "CLSID", 1, uint32_t(index), name, sizeof name) !=
            SYS_REGISTRY_OK ||
        !ole_guid_parse(name, &clsid))
        return 0;
    return ole_class_find(clsid, out);
}

int32_t ole_class_converts_from(const ole_class &to, const ole_class *from, const CLSID &from_clsid,
                                const char *format, int32_t which)
{
    const std::string id = ole_guid_text(from_clsid);
    for (const std::string &entry : which == 1 ? to.read_write : to.readable)
        if (win_internal::same_name(entry, id) || (from && !from->prog_id.empty() && win_internal::same_name(entry, from->prog_id)) ||
            (format && *format && win_internal::same_name(entry, format)))
            return 1;
    return 0;
}

HRESULT CoTreatAsClass(const CLSID &old_clsid, const CLSID &new_clsid)
{
    const std::string key = "CLSID\\" + ole_guid_text(old_clsid);
    if (!key_exists(key))
        return REGDB_E_CLASSNOTREG;
    int result = 0;
    if (new_clsid == GUID{} || new_clsid == old_clsid) {
        result = sys_registry_delete_key(SYS_HKEY_CLASSES_ROOT, (key + "\\TreatAs").c_str());
        if (result == SYS_REGISTRY_NOT_FOUND)
            result = SYS_REGISTRY_OK;
    } else {
        const std::string text = ole_guid_text(new_clsid);
        result = sys_registry_set(SYS_HKEY_CLASSES_ROOT, (key + "\\TreatAs").c_str(), "", SYS_REG_SZ, text.c_str(),
                                  uint32_t(text.size() + 1));
    }
    return result == SYS_REGISTRY_OK ? 0 : hr(OLE_REGDB_E_WRITEREGDB);
}

HRESULT CoGetTreatAsClass(const CLSID &old_clsid, CLSID *out)
{
    *out = old_clsid;
    GUID treat{};
    if (!ole_guid_parse(text_value("CLSID\\" + ole_guid_text(old_clsid) + "\\TreatAs", "").c_str(), &treat) ||
        treat == GUID{})
        return 1;
    *out = treat;
    return 0;
}
