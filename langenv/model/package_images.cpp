// The built-in packages' images that elverash holds: the units the package writer compiled at
// build time (lang/stdpkg), each exported under its own name (sdebios, the TEXT_IO
// specification, ...) and reached here by the hidden second name each image file gives it, so
// that a program defining a symbol of an export's name leaves the session's loads alone.
//
// Entry point: dep_package_image.
#include "model_internal.h"

#include <cstring>

#ifdef ELVERASH_PACKAGE_IMAGES
extern "C" {
extern const void *const sdebtss_own[8], *const sdebdds_own[8], *const sdebens_own[8], *const sdebffs_own[8],
    *const sdebffb_own[8], *const sdebios_own[8], *const sdebiob_own[8], *const sdeblis_own[8],
    *const sdebols_own[8], *const sdebsts_own[8], *const sdebstb_own[8], *const sdebtes_own[8],
    *const sdebteb_own[8], *const sdebtns_own[8], *const sdebtrs_own[8], *const sdebtrb_own[8],
    *const sdebdbs_own[8];
}

namespace {

struct package_image {
    const char *name;
    const void *const *specification;
    const void *const *body;  // null for a package of interface subprograms only
};

// ZQN_PROF and ZQN_DE are compiled from their sources still: joining the session's library,
// their body images' symbol tables name nodes beyond the trees the images bring (the runtime
// reports the image as damaged), so a session does not take them.
const package_image kImages[] = {
    {"TOOL_ENV", sdebens_own, nullptr},      {"TOOL_ERR", sdebtes_own, sdebteb_own},
    {"TEXT_IO", sdebios_own, sdebiob_own},   {"LIST", sdeblis_own, nullptr},
    {"ZQN_NLS", sdebtns_own, nullptr},       {"ZQN_FFI", sdebffs_own, sdebffb_own},
    {"DDE", sdebdds_own, nullptr},           {"TOOL_SQL", sdebtss_own, nullptr},
    {"TOOL_RES", sdebtrs_own, sdebtrb_own},
    {"DEBUG", sdebdbs_own, nullptr},         {"STPROC", sdebsts_own, sdebstb_own},
    {"OLE2", sdebols_own, nullptr},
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
