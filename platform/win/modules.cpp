// Module loading over the dynamic loader: module names map to shared-library file names, and a
// loaded check opens nothing new (the loader's no-load mode).
#include <dlfcn.h>

#include <cctype>
#include <string>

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
