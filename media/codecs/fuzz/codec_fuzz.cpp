// Fuzz target for one decoder of the codec manager, chosen at build time by FUZZ_CODEC.
// Input: width (the first two bytes, little-endian, plus 1, so up to the 65,536 pixels of the
// widest rows the formats carry), height (third byte, plus 1), a flag byte (pixel kind choice
// and piece size for the progressive codecs), then the coded stream. Heights stay small so
// that a run is fast; JPEG frames above a million pixels are skipped.
#include "mm_codec.h"

#include <cstring>
#include <vector>

namespace {

uint32_t kind_for(uint16_t codec, uint8_t flags)
{
    switch (codec) {
    case MMCM_PBIT: {
        static const uint32_t kinds[] = {MM_KIND_BILEVEL, MM_KIND_GREY8, MM_KIND_PIXEL16, MM_KIND_RGB24};
        return kinds[flags & 3];
    }
    case MMCM_SRLE: {
        static const uint32_t kinds[] = {MM_KIND_BILEVEL, MM_KIND_GREY8, MM_KIND_PALETTE8, MM_KIND_RGB24};
        return kinds[flags & 3];
    }
    case MMCM_BRLE:
        return flags & 1 ? MM_KIND_PALETTE4 : MM_KIND_PALETTE8;
    case MMCM_LZWN:
    case MMCM_LZWH:
        return flags & 1 ? MM_KIND_RGB24 : MM_KIND_GREY8;
    case MMCM_GIFC:
        return MM_KIND_PALETTE8;
    case MMCM_HFG3:
    case MMCM_FXG3:
    case MMCM_FXG4:
        return MM_KIND_BILEVEL;
    case MMCM_JPEG:
        return MM_KIND_RGB24;
    case MMCM_MSAD: {
        static const uint32_t kinds[] = {MM_KIND_SOUND8_MONO, MM_KIND_SOUND8_STEREO, MM_KIND_SOUND16_MONO,
                                         MM_KIND_SOUND16_STEREO};
        return kinds[flags & 3];
    }
    default:
        return MM_KIND_SOUND8_MONO;
    }
}

bool jpeg_too_large(const uint8_t *p, size_t n)
{
    for (size_t i = 0; i + 8 < n; ++i)
        if (p[i] == 0xFF && p[i + 1] == 0xC0) {
            uint32_t h = uint32_t(p[i + 5]) << 8 | p[i + 6], w = uint32_t(p[i + 7]) << 8 | p[i + 8];
            if (uint64_t(w) * h > (1u << 20))
                return true;
        }
    return false;
}

// The MS ADPCM format record the destination must start with: the standard seven
// coefficient pairs, one or two channels, a block size from the flags.
std::vector<uint8_t> ms_format(uint8_t flags)
{
    uint16_t channels = (flags & 4) ? 2 : 1;
    uint16_t block = uint16_t(64u << ((flags >> 3) & 3));
    uint16_t samples = uint16_t((block - 7 * channels) * 2 / channels + 2);
    static const int16_t pairs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    std::vector<uint8_t> r;
    auto put16 = [&](uint32_t v) { r.insert(r.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    put16(50);
    put16(2);
    put16(channels);
    put16(8000);
    put16(0);
    put16(4000);
    put16(0);
    put16(block);
    put16(4);
    put16(32);
    put16(samples);
    put16(7);
    for (auto &p : pairs) {
        put16(uint16_t(p[0]));
        put16(uint16_t(p[1]));
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > (1u << 14))
        return 0;
    const uint16_t codec = FUZZ_CODEC;
    uint8_t flags = data[3];
    if (codec == MMCM_JPEG && jpeg_too_large(data + 4, size - 4))
        return 0;
    ut_context *ctx = utcnc();
    if (mmcmst(ctx, nullptr) != MM_OK) {
        utcnd(ctx);
        return 0;
    }
    mmcm_codec_request r{};
    r.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE | MMCM_REQ_RANGE;
    r.kind = kind_for(codec, flags);
    r.width = 1 + (data[0] | uint32_t(data[1]) << 8);
    r.height = 1 + data[2];
    r.source_offset = 4;
    r.source_length = uint32_t(size - 4);
    r.source = mmmmsa(ctx, uint32_t(size), nullptr);
    mmmmss(ctx, r.source, data, 0, uint32_t(size));
    mmmm_segment *dest = mmmmsa(ctx, 0, nullptr);
    if (codec == MMCM_MSAD) {
        std::vector<uint8_t> f = ms_format(flags);
        mmmmsr(ctx, dest, uint32_t(f.size()));
        mmmmss(ctx, dest, f.data(), 0, uint32_t(f.size()));
    }
    uint32_t position = 0;
    mmcm_codec_attributes a{};
    mmcmcag(ctx, codec, &a);
    if (a.progressive && (flags & 0x80)) {
        void *state = nullptr;
        uint32_t piece = 1 + (flags & 0x3F) * 7;
        for (int i = 0; i < 64; ++i)
            if (mmcmpdp(ctx, &state, codec, &r, dest, &position, piece) != MM_OK || !state)
                break;
        mmcmpdp(ctx, &state, codec, &r, dest, &position, 0);
    } else {
        mmcmdp(ctx, codec, &r, dest, &position);
    }
    mmmmsf(ctx, dest);
    mmmmsf(ctx, r.source);
    mmcmsd(ctx);
    utcnd(ctx);
    return 0;
}
