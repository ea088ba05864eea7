// The fitting rule of pictures: a picture of cw x ch placed in a frame of W x H, by the
// object's horizontal and vertical sizing kinds (0 expand, 1 contract, 2 fixed, 3 variable),
// gives the picture's size and may grow or shrink the frame.
#include <algorithm>

#include "page.h"

uint32_t pic_fit_rule(run_context *, int32_t horizontal, int32_t vertical, int32_t cw, int32_t ch, int32_t *frame_w,
                      int32_t *frame_h, int32_t *out_w, int32_t *out_h)
{
    int64_t W = *frame_w, H = *frame_h;
    // Products of the frame with the ratio pair must stay within 31 bits.
    int64_t rw = cw, rh = ch;
    while (W * rh > INT32_MAX && rh > 1) {
        rw = std::max<int64_t>(rw / 2, 1);
        rh /= 2;
    }
    while (H * rw > INT32_MAX && rw > 1) {
        rw /= 2;
        rh = std::max<int64_t>(rh / 2, 1);
    }
    bool wide = W * rh >= H * rw;
    auto by_height = [&](int64_t h) { return rw * h / rh; };
    auto by_width = [&](int64_t w) { return rh * w / rw; };
    int64_t ow = 0, oh = 0;
    switch (vertical * 4 + horizontal) {
    case 0:  // expand, expand
        H = std::max<int64_t>(H, ch);
        W = std::max<int64_t>(W, cw);
        if (rh * W < rw * H) {
            oh = H;
            ow = W = by_height(H);
        } else {
            oh = H = by_width(W);
            ow = W;
        }
        break;
    case 1:  // vertical expand, horizontal contract
    case 2:  // vertical expand, horizontal fixed
        ow = W;
        oh = by_width(W);
        H = std::max(H, oh);
        break;
    case 3:
        oh = H = std::max<int64_t>(H, ch);
        ow = W = by_height(H);
        break;
    case 4:
        oh = H;
        ow = by_height(H);
        W = std::max(W, ow);
        break;
    case 5:
        if (wide) {
            oh = H;
            ow = W = by_height(H);
        } else {
            ow = W;
            oh = H = by_width(W);
        }
        break;
    case 6:
        ow = W;
        oh = by_width(W);
        H = std::min(H, oh);
        break;
    case 7:
        oh = H = std::min<int64_t>(H, ch);
        ow = W = by_height(H);
        break;
    case 8:
        oh = H;
        ow = by_height(H);
        W = std::max(W, ow);
        break;
    case 9:
        oh = H;
        ow = by_height(H);
        W = std::min(W, ow);
        break;
    case 10:
        if (wide) {
            oh = H;
            ow = by_height(H);
        } else {
            ow = W;
            oh = by_width(W);
        }
        break;
    case 11:
        oh = H;
        ow = W = by_height(H);
        break;
    case 12:
        ow = W = std::max<int64_t>(W, cw);
        oh = H = by_width(W);
        break;
    case 13:
        ow = W = std::min<int64_t>(W, cw);
        oh = H = by_width(W);
        break;
    case 14:
        ow = W;
        oh = H = by_width(W);
        break;
    default:
        ow = W = cw;
        oh = H = ch;
        break;
    }
    *frame_w = static_cast<int32_t>(W);
    *frame_h = static_cast<int32_t>(H);
    *out_w = static_cast<int32_t>(ow);
    *out_h = static_cast<int32_t>(oh);
    return 0;
}
