// The record behind a region, shared with the device contexts that clip to one.
// Not for callers outside platform/win.
#pragma once

#include <vector>

#include "win_region.h"

struct win_region {
    struct rect {
        int left, top, right, bottom;
        bool operator==(const rect &) const = default;
    };
    // disjoint, in bands: sorted by top, then by left; the rectangles of one band share top
    // and bottom, and no two of them touch
    std::vector<rect> rects;
};

namespace win_internal {

// The banded rectangles of first OP second (second unused for WIN_RGN_COPY).
std::vector<win_region::rect> combine_rects(const std::vector<win_region::rect> &first,
                                            const std::vector<win_region::rect> &second, int mode);

}  // namespace win_internal
