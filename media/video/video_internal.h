// The frame image's wrapper: what a frame taken out of a video owns until the toolkit
// destroys its image (the BMP file's segment and the image library's image of it).
#pragma once

#include "mm_video.h"

namespace mmvideo {

struct FrameImage {
    char code[5];
    ut_context *ctx;
    mmmm_segment *segment;
    ui_image_source *inner;
};

} // namespace mmvideo
