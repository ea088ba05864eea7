// Module loading over the dynamic loader: module names map to shared-library file names, and a
// loaded check opens nothing new (the loader's no-load mode).
#include <dlfcn.h>

#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "win_module.h"

namespace {

std::string library_file(const char *name)
{
    std::string base = name ? name : "";
    if (base.size() > 4) {
        std::string tail = base.substr(base.size() - 4);
        for (char &c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".dll") base.resize(base.size() - 4);
    }
    for (char &c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "lib" + base + ".so";
}

std::string folded(const char *text)
{
    std::string out = text ? text : "";
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The text resources of module instances, by instance, type and name.
using text_key = std::tuple<uint32_t, std::string, std::string>;
std::mutex g_texts_lock;
std::map<text_key, std::string> &texts()
{
    static std::map<text_key, std::string> table;
    return table;
}

}  // namespace

int win_module_loaded(const char *name)
{
    if (!name || !*name) return 0;
    void *h = dlopen(library_file(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return 0;
    dlclose(h);
    return 1;
}

win_module *win_module_load(const char *name)
{
    if (!name || !*name) return nullptr;
    return static_cast<win_module *>(dlopen(library_file(name).c_str(), RTLD_NOW | RTLD_LOCAL));
}

void *win_module_entry(win_module *module, const char *entry)
{
    return module && entry ? dlsym(module, entry) : nullptr;
}

void win_module_free(win_module *module)
{
    if (module) dlclose(module);
}

void win_module_add_text(uint32_t instance, const char *type, const char *name, const char *text)
{
    std::lock_guard<std::mutex> hold(g_texts_lock);
    texts()[text_key{instance, folded(type), folded(name)}] = text ? text : "";
}

const char *win_module_text(uint32_t instance, const char *type, const char *name)
{
    std::lock_guard<std::mutex> hold(g_texts_lock);
    auto found = texts().find(text_key{instance, folded(type), folded(name)});
    return found == texts().end() ? nullptr : found->second.c_str();
}

void win_module_add_data(uint32_t instance, const char *type, const char *name, const void *bytes, size_t size)
{
    std::lock_guard<std::mutex> hold(g_texts_lock);
    texts()[text_key{instance, folded(type), folded(name)}] =
        bytes ? std::string(static_cast<const char *>(bytes), size) : std::string();
}

const void *win_module_data(uint32_t instance, const char *type, const char *name, size_t *size)
{
    std::lock_guard<std::mutex> hold(g_texts_lock);
    auto found = texts().find(text_key{instance, folded(type), folded(name)});
    if (found == texts().end()) return nullptr;
    if (size) *size = found->second.size();
    return found->second.data();
}

void win_module_clear_texts(uint32_t instance)
{
    std::lock_guard<std::mutex> hold(g_texts_lock);
    std::erase_if(texts(), [instance](const auto &entry) { return std::get<0>(entry.first) == instance; });
}
