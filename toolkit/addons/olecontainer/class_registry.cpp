// The registry of OLE classes: the programmatic identifiers that have a class identifier, and
// what is registered for one of them (type names, whether it is insertable, its verbs, whether
// its server program exists), read from the class root of the machine's registry.
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "olecontainer_internal.h"
#include "registry.h"

namespace {

// Raised when a key or value that the answer depends on is missing. Null arguments give 1 and a
// failed allocation 12 instead.
constexpr int registry_failed = 108;

// A key's value as text; false when it cannot be read.
bool value_of(const std::string &path, const char *name, std::string &out)
{
    // The buffer is zeroed and one byte longer than the size offered, so the text stays
    // terminated. strnlen then cuts at the first zero byte, whether or not the returned size
    // counts a terminator. On failure out keeps its old value.
    char buffer[257] = {};
    uint32_t size = 256, kind = 0;
    if (sys_registry_query(SYS_HKEY_CLASSES_ROOT, path.c_str(), name, &kind, buffer, &size) != SYS_REGISTRY_OK)
        return false;
    out.assign(buffer, strnlen(buffer, size));
    return true;
}

bool key_exists(const std::string &path)
{
    // An empty path asks about the class root itself.
    return sys_registry_open_key(SYS_HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, nullptr) == SYS_REGISTRY_OK;
}

int export_text(ut_context *context, const std::string &text, ui_string &out)
{
    // The length is passed explicitly, and from only borrows the characters of text for the
    // duration of the call.
    ui_string from{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    return uizutStringExport(context, &out, &from);
}

// A server program exists when its file opens to read; a value with arguments after the
// program names no file.
bool server_exists(const std::string &value)
{
    if (value.empty() || value.find(' ') != std::string::npos) return false;
    const int fd = ::open(value.c_str(), O_RDONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace

extern "C" {

// Lists the top-level keys that have a readable CLSID. count and out are written only on success;
// with no match the count is 0 and the list is still an allocated block. On an error the strings
// exported so far are freed before the list that holds them.
int uidcdce(ut_context *context, int32_t *count, ui_string **out)
{
    if (!count || !out) return 1;
    if (!key_exists("")) return kestrum_raise(registry_failed);
    int32_t capacity = 10, used = 0;
    auto *list = static_cast<ui_string *>(uiapcal(context, sizeof(ui_string) * capacity));
    if (!list) return 12;
    char name[256];
    for (uint32_t i = 0; sys_registry_enumerate(SYS_HKEY_CLASSES_ROOT, "", 1, i, name, sizeof name) == SYS_REGISTRY_OK;
         ++i) {
        std::string clsid;
        // Keys without a CLSID are skipped: i moves on but used does not, so the list has no gaps.
        if (!value_of(std::string(name) + "\\CLSID", nullptr, clsid)) continue;
        // Grows by ten when full: the eleventh identifier finds used at 10 and raises the capacity
        // to 20. The result goes into grown first, so that list still points to the old block if
        // the call fails.
        if (used == capacity) {
            capacity += 10;
            auto *grown = static_cast<ui_string *>(uiapcrl(context, list, sizeof(ui_string) * capacity));
            if (!grown) {
                for (int32_t k = 0; k < used; ++k) uizutStringFreeClient(context, &list[k]);
                uiapcfr(context, list);
                return 12;
            }
            list = grown;
        }
        if (int s = export_text(context, name, list[used]); s) {
            for (int32_t k = 0; k < used; ++k) uizutStringFreeClient(context, &list[k]);
            uiapcfr(context, list);
            return s;
        }
        ++used;
    }
    *count = used;
    *out = list;
    return 0;
}

// Answers only the parts asked for in info->mask. The identifier's own key is tried first, then
// the key under Clsid for what is left. Results collect in locals, so a failed registry lookup
// returns before info is changed.
int uidcdcg(ut_context *context, const ui_string *identifier, uidc_class_info *info)
{
    if (!identifier || !info) return 1;
    ui_string imported{};
    if (int s = uizutStringImport(context, &imported, identifier); s) return s;
    const std::string key = imported.text ? imported.text : "";
    uizutStringFreeInternal(context, &imported);
    if (key.empty() || !key_exists(key)) return kestrum_raise(registry_failed);
    const uint32_t wanted = info->mask;
    uint32_t found = 0;
    std::string user_type, short_name, application;
    int32_t insertable = 0, server = 0;
    std::vector<uidc_class_verb> verbs;
    std::vector<std::string> verb_names;
    if ((wanted & 0x1) && value_of(key, nullptr, user_type)) found |= 0x1;
    if (wanted & 0x8) {
        std::string ignored;
        // NotInsertable wins when both keys exist. With neither, bit 0x8 stays unfound, which
        // sends the call on to the class key, and the answer remains 0.
        if (key_exists(key + "\\NotInsertable")) {
            insertable = 0;
            found |= 0x8;
        } else if (key_exists(key + "\\Insertable")) {
            insertable = 1;
            found |= 0x8;
        }
    }
    std::string server_value;
    if ((wanted & 0x20) && value_of(key + "\\protocol\\StdFileEditing\\server", nullptr, server_value)) {
        // Bit 0x20 counts as found even when the program's file does not exist; the answer is then
        // 0 and the class key's servers are not consulted.
        server = server_exists(server_value);
        found |= 0x20;
    }
    // Bits 0x2, 0x4 and 0x10 are never set in found above, so asking for one of them always needs
    // a valid CLSID. A mask of 0x9 with a type name and an Insertable key is complete here and
    // needs none.
    if ((wanted & found) != wanted) {
        std::string clsid;
        if (!value_of(key + "\\CLSID", nullptr, clsid)) return kestrum_raise(registry_failed);
        const std::string class_key = "Clsid\\" + clsid;
        if (!key_exists(class_key)) return kestrum_raise(registry_failed);
        if ((wanted & 0x1) && !(found & 0x1) && value_of(class_key, nullptr, user_type)) found |= 0x1;
        if ((wanted & 0x20) && !(found & 0x20)) {
            // LocalServer is preferred to InprocServer. With neither, the whole call fails, even
            // if other parts were found.
            if (!value_of(class_key + "\\LocalServer", nullptr, server_value) &&
                !value_of(class_key + "\\InprocServer", nullptr, server_value))
                return kestrum_raise(registry_failed);
            server = server_exists(server_value);
        }
        // A missing short or application name is no error: the string stays empty and is exported
        // so.
        if (wanted & 0x2) value_of(class_key + "\\AuxUserType\\2", nullptr, short_name);
        if (wanted & 0x4) value_of(class_key + "\\AuxUserType\\3", nullptr, application);
        if (wanted & 0x10) {
            char sub[64];
            const std::string verb_key = class_key + "\\verb";
            bool whole = true;
            for (uint32_t i = 0; sys_registry_enumerate(SYS_HKEY_CLASSES_ROOT, verb_key.c_str(), 1, i, sub, sizeof sub) ==
                                 SYS_REGISTRY_OK;
                 ++i) {
                std::string value;
                if (!value_of(verb_key + "\\" + sub, nullptr, value)) {
                    whole = false;
                    break;
                }
                // A verb's value reads as name, flags, attributes. "&Edit,0,2" gives the name
                // "Edit" and attributes 2; bit 0x1 is clear, so the last field becomes 1, while
                // attributes 3 would make it 0. Without a second comma the attributes are 0.
                const size_t first = value.find(','), second = first == std::string::npos ? first : value.find(',', first + 1);
                std::string name;
                for (char ch : value.substr(0, first))
                    if (ch != '&') name += ch;
                const long attributes = second == std::string::npos ? 0 : std::strtol(value.c_str() + second + 1, nullptr, 10);
                // The verb's number is its subkey's name. The mask 7 includes bit 0x2, which
                // uidcdcf tests before it frees the name.
                verbs.push_back({7, int32_t(std::strtol(sub, nullptr, 10)), {}, (attributes & 0x1) ? 0 : 1});
                verb_names.push_back(name);
            }
            // One unreadable verb discards them all, so the caller gets a complete list or an
            // empty one.
            if (!whole) {
                verbs.clear();
                verb_names.clear();
            }
        }
    }
    if (wanted & 0x1)
        if (int s = export_text(context, user_type, info->user_type); s) return s;
    if (wanted & 0x2)
        if (int s = export_text(context, short_name, info->short_name); s) return s;
    if (wanted & 0x4)
        if (int s = export_text(context, application, info->application); s) return s;
    if (wanted & 0x8) info->insertable = insertable;
    if (wanted & 0x10) {
        info->verbcnt = int32_t(verbs.size());
        info->verbarr = nullptr;
        if (!verbs.empty()) {
            info->verbarr = static_cast<uidc_class_verb *>(uiapcal(context, sizeof(uidc_class_verb) * verbs.size()));
            if (!info->verbarr) return 12;
            for (size_t i = 0; i < verbs.size(); ++i) {
                info->verbarr[i] = verbs[i];
                // verbs and verb_names run in parallel: entry i is copied with an empty name, then
                // given its exported text.
                if (int s = export_text(context, verb_names[i], info->verbarr[i].name); s) return s;
            }
        }
    }
    if (wanted & 0x20) info->server_exists = server;
    return 0;
}

// Goes by info->mask, so the mask must still be the one uidcdcg was given. A null info is
// accepted.
int uidcdcf(ut_context *context, uidc_class_info *info)
{
    if (!info) return 0;
    if (info->mask & 0x1) uizutStringFreeClient(context, &info->user_type);
    if (info->mask & 0x2) uizutStringFreeClient(context, &info->short_name);
    if (info->mask & 0x4) uizutStringFreeClient(context, &info->application);
    if ((info->mask & 0x10) && info->verbarr)
        for (int32_t i = 0; i < info->verbcnt; ++i)
            if (info->verbarr[i].mask & 0x2) uizutStringFreeClient(context, &info->verbarr[i].name);
    return 0;
}

} // extern "C"
