// Fuzz target of one sound format reader (FUZZ_FORMAT names it): the input is held in a
// memory segment, opened as that format, its text read and every frame read in small runs.
#include "mm_sound.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    ut_context *ctx = utcnc();
    if (!ctx || mmosst(ctx, nullptr) != 0)
        return 0;
    mmmm_segment *segment = mmmmsa(ctx, uint32_t(size), nullptr);
    if (segment && size)
        mmmmss(ctx, segment, data, 0, uint32_t(size));
    mmos_sound_attributes request{};
    request.mask = MMOS_ATTR_STREAM | MMOS_ATTR_CODE;
    request.stream.kind = MMRP_SEGMENT;
    request.stream.u.segment = segment;
    for (int i = 0; i < 5; ++i)
        request.code[i] = FUZZ_FORMAT[i];
    if (mmos_sound *sound = segment ? mmosoc(ctx, &request) : nullptr) {
        mmos_extra_attributes extra{};
        extra.mask = MMOS_EXTRA_TEXT | MMOS_EXTRA_SIZE;
        if (mmosotg(ctx, sound, &extra) == 0)
            mmosotf(ctx, sound, &extra);
        mmos_format_record format{};
        if (mmosost(ctx, sound, &format, 0, MMOS_READ) == 0) {
            std::vector<uint8_t> buffer(4 * 256);
            while (mmosoft(ctx, sound, 256, buffer.data()) == 0) {
            }
            mmosoft(ctx, sound, 1, buffer.data());
            mmosofs(ctx, sound);
        }
        mmosod(ctx, sound);
    }
    if (segment)
        mmmmsf(ctx, segment);
    mmossd(ctx);
    utcnd(ctx);
    return 0;
}
