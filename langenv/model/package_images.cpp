// The built-in packages' images that elverash holds: the units the package writer compiled at
// build time (lang/stdpkg), each exported under its own name (sdebios, the TEXT_IO
// specification, ...; dep.h declares them).
//
// Entry point: dep_package_image.
#include "model_internal.h"

#include <cstring>

#ifdef ELVERASH_PACKAGE_IMAGES
namespace {

struct package_image {
    const char *name;
    const void *const *specification;
    const void *const *body;  // null for a package of interface subprograms only
};

const package_image kImages[] = {
    {"TOOL_ENV", sdebens, nullptr}, {"TOOL_ERR", sdebtes, sdebteb}, {"TEXT_IO", sdebios, sdebiob},
    {"LIST", sdeblis, nullptr},     {"ZQN_NLS", sdebtns, nullptr},  {"ZQN_FFI", sdebffs, sdebffb},
    {"DDE", sdebdds, nullptr},      {"TOOL_SQL", sdebtss, nullptr}, {"TOOL_RES", sdebtrs, sdebtrb},
    {"DEBUG", sdebdbs, nullptr},    {"STPROC", sdebsts, sdebstb},   {"OLE2", sdebols, nullptr},
    {"ZQN_PROF", sdebops, sdebopb}, {"ZQN_DE", sdebdes, sdebdeb},
};

} // namespace

const unit_descriptor *dep_package_image(const char *name, bool body)
{
    for (const package_image &p : kImages)
        if (std::strcmp(p.name, name) == 0)
            return reinterpret_cast<const unit_descriptor *>(body ? p.body : p.specification);
    return nullptr;
}
#else
const unit_descriptor *dep_package_image(const char *, bool) { return nullptr; }
#endif
