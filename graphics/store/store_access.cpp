// Module access helpers of the drawing store: the version number the library stamps on what it
// stores, the next module id of a database store, and the counted texts of header rows.
#include <cstring>

#include "hasquel.h"
#include "vgit.h"

extern "C" {

int32_t vgit_version_number(int16_t major, int16_t minor, int16_t release, int16_t port, int16_t patch)
{
    if (major <= 2 && minor <= 1)
        return (major * 100 + minor) * 100 + release;
    const auto bits = [](int16_t v) { return (uint32_t)(uint16_t)v; };
    return (int32_t)(bits(major) << 24 | bits(minor) << 20 | bits(release) << 12 | bits(port) << 8 | bits(patch));
}

int32_t vgitgver(void)
{
    const char *name;
    int16_t major, minor, release, port, patch;
    vgvq(&name, &major, &minor, &release, &port, &patch);
    return vgit_version_number(major, minor, release, port, patch);
}

int32_t vgitnm(ut_context *ctx, const vgit_location *location)
{
    rosQDesc everything{0, 0, nullptr};
    rosRArr *ids = nullptr;
    if (rosfet(ctx, location->store, vgitmdid.sdnameP, &ids, &vgitmdid, &everything) != 1)
        return -1;
    const int32_t id = ids->count == 1 ? *static_cast<const int32_t *>(ids->recP[0]) : -1;
    vgitfe(ctx, location->store, ids, &vgitmdid);
    return id;
}

// A name, owner or notice longer than a header column holds is refused rather than cut: a cut
// name would save the drawing under a different module than the one asked for.
int32_t vgitt2v(ut_context *, uint8_t *counted, const char *text)
{
    const size_t n = text ? std::strlen(text) : 0;
    const uint16_t length = n > VGIT_TEXT_MAX ? 0 : (uint16_t)n;
    std::memcpy(counted, &length, 2);
    if (length)
        std::memcpy(counted + 2, text, length);
    counted[2 + length] = 0;
    return n > VGIT_TEXT_MAX ? VGIT_STORE_FAILED : 0;
}

}  // extern "C"
