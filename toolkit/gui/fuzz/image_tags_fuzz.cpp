// Image-tags blocks as the clipboard hands them over: decoded, encoded again and freed.
#include <cstddef>
#include <cstdint>

#include "kolvane.h"
#include "ui_image.h"
#include "ut_context.h"

// Decodes the input into tags and, if that succeeds, encodes them into a block released with
// uiapcfr before uiimzFreeTags frees the tags, even when encoding fails; one static context, built
// on the first accepted input, serves later runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    static ut_context *context = [] {
        ut_context *c = utcnc();
        ssuiapst(0x400000, 0, 1);
        uiapst(c, nullptr);
        return c;
    }();
    ui_image_tags tags{};
    if (uiimzDecodeTags(context, &tags, data, size) == 0) {
        uint8_t *block = nullptr;
        size_t length = 0;
        if (uiimzEncodeTags(context, &tags, &block, &length) == 0)
            uiapcfr(context, block);
        uiimzFreeTags(context, &tags);
    }
    return 0;
}
