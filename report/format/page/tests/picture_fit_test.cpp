// The fitting rule of pictures in their frames, by sizing kinds across and down.
#include <gtest/gtest.h>

#include "page.h"

// Every row runs the rule once: picture size, frame size, then the drawn size and the frame left
// afterwards. A 200 x 100 picture in a 100 x 100 frame is halved to 100 x 50; a fixed frame stays,
// a contracting one shrinks to 100 x 50, and an expanding one grows to 200 x 100 with the picture
// unscaled.
TEST(PictureFit, SizingKindsFitAPictureAndMoveTheFrame)
{
    struct Case {
        int32_t horizontal, vertical, cw, ch, w, h;
        int32_t ow, oh, new_w, new_h;
    } cases[] = {
        {PIC_FIXED, PIC_FIXED, 200, 100, 100, 100, 100, 50, 100, 100},
        {PIC_FIXED, PIC_FIXED, 100, 200, 100, 100, 50, 100, 100, 100},
        {PIC_EXPAND, PIC_EXPAND, 200, 100, 100, 100, 200, 100, 200, 100},
        {PIC_CONTRACT, PIC_CONTRACT, 200, 100, 100, 100, 100, 50, 100, 50},
        {PIC_VARIABLE, PIC_VARIABLE, 30, 40, 100, 100, 30, 40, 30, 40},
        {PIC_FIXED, PIC_CONTRACT, 200, 100, 100, 100, 100, 50, 100, 50},
        {PIC_EXPAND, PIC_FIXED, 200, 100, 100, 100, 200, 100, 200, 100},
        {PIC_CONTRACT, PIC_VARIABLE, 300, 100, 150, 80, 150, 50, 150, 50},
    };
    for (const Case &c : cases) {
        // w and h go in as the frame's size and come back as its new size.
        int32_t w = c.w, h = c.h, ow = 0, oh = 0;
        ASSERT_EQ(pic_fit_rule(nullptr, c.horizontal, c.vertical, c.cw, c.ch, &w, &h, &ow, &oh), 0u);
        EXPECT_EQ(ow, c.ow) << c.horizontal << "/" << c.vertical << " " << c.cw << "x" << c.ch;
        EXPECT_EQ(oh, c.oh) << c.horizontal << "/" << c.vertical << " " << c.cw << "x" << c.ch;
        EXPECT_EQ(w, c.new_w) << c.horizontal << "/" << c.vertical << " " << c.cw << "x" << c.ch;
        EXPECT_EQ(h, c.new_h) << c.horizontal << "/" << c.vertical << " " << c.cw << "x" << c.ch;
    }
}

TEST(PictureFit, HugeFramesKeepTheirProductsWithin31Bits)
{
    // Multiplied directly, 2000000000 x 20000 is far beyond 32 bits. Both shapes are 2:1, so the
    // picture must fill the frame exactly.
    int32_t w = 2000000000, h = 1000000000, ow = 0, oh = 0;
    ASSERT_EQ(pic_fit_rule(nullptr, PIC_FIXED, PIC_FIXED, 40000, 20000, &w, &h, &ow, &oh), 0u);
    EXPECT_EQ(oh, 1000000000);
    EXPECT_EQ(ow, 2000000000);
}
