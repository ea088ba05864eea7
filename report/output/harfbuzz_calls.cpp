// HarfBuzz's subsetting library loaded when a document first needs a machine font
// (harfbuzz_calls.h); its names are seen only through this handle.
#include "harfbuzz_calls.h"

#include <dlfcn.h>

const harfbuzz_calls *harfbuzz_loaded()
{
    static const harfbuzz_calls *const loaded = []() -> const harfbuzz_calls * {
        static harfbuzz_calls calls;
        // The subsetting library brings HarfBuzz itself, whose calls are found through it.
        void *library = dlopen("libharfbuzz-subset.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
#define OUT_HARFBUZZ_FIND(name)                                                                                        \
    if (!(calls.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name))))                                    \
        return nullptr;
        OUT_HARFBUZZ_CALLS(OUT_HARFBUZZ_FIND)
#undef OUT_HARFBUZZ_FIND
        return &calls;
    }();
    return loaded;
}
