// Merging of graphics status words: one accumulated status carries the first message and the
// worst severity seen, so a caller can go on through a loop and stop only on a fatal one.
#include "hasquel.h"

namespace {
constexpr vg_status severity_bits = 0xC0000000u;
constexpr vg_status warning = 0x40000000u;
constexpr vg_status error = 0x80000000u;
constexpr vg_status merged_bit = 0x20000000u;
}

void vgehfk(vg_status *accumulated, vg_status status) {
    if (status == 0)
        return;
    if (*accumulated == 0) {
        *accumulated = status;
        return;
    }
    if ((status & severity_bits) > (*accumulated & severity_bits))
        *accumulated = (*accumulated & ~severity_bits) | (status & severity_bits);
    *accumulated |= merged_bit;
}

int vg_is_fatal(vg_status status) { return (status & severity_bits) == severity_bits; }

// A warning is raised to an error; an error or fatal status only shows that it was merged.
int vgetk(ut_context *, vg_status *status) {
    if (*status == 0)
        *status = VG_TOOLKIT_FAILED;
    else if ((*status & severity_bits) == warning)
        *status = (*status & ~severity_bits) | error | merged_bit;
    else
        *status |= merged_bit;
    return vg_is_fatal(*status);
}
