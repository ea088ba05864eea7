// Reads a byte stream from a file of the input and walks it as CGM elements: each header's
// class and id pick getters to run over the parameters at precisions that earlier elements
// set, as the reader does, so stream loading, seeks and every getter meet arbitrary data.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "cgm.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 200000)
        return 0;
    FuzzScratch scratch;
    const std::string path = scratch.file("in.cgm");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    graphics_context ctx{};
    ctx.allocate = [](void *, void **out, size_t n) -> uint32_t {
        *out = std::malloc(n ? n : 1);
        return 0;
    };
    ctx.release = [](void *, void *b) { std::free(b); };
    vgub_stream *s = nullptr;
    if (vgubop(&ctx, &s, path.c_str(), 1) != 0)
        return 0;
    vgb_encoding e;
    vgb_encoding_defaults(&e);
    for (int elements = 0; elements < 10000; ++elements) {
        uint16_t header = 0;
        if (vgubgu2(s, &header) != 0)
            break;
        const int32_t start = s->position;
        uint32_t length = header & 31;
        if (length == 31) {
            uint16_t long_form = 0;
            if (vgubgu2(s, &long_form) != 0)
                break;
            length = long_form & 0x7FFF;
        }
        length = (length + 1) & ~1u;
        const int cls = (header >> 12) & 15, id = (header >> 5) & 127;
        double v = 0;
        int32_t i = 0;
        uint32_t u = 0;
        vgb_colour colour{};
        char *text = nullptr;
        switch ((cls * 7 + id) % 8) {
        case 0: vgbgrp(s, &e, &e.real_form, &e.real_whole_width, &e.real_fraction_width); break;
        case 1: vgbgr(s, e.real_form, e.real_whole_width, e.real_fraction_width, &v); break;
        case 2:
            if (vgbgi(s, e.integer_precision, &i) == 0 && (i == 8 || i == 16 || i == 24 || i == 32))
                e.integer_precision = static_cast<uint8_t>(i / 8);
            break;
        case 3: vgbgstr(s, &text, &u); break;
        case 4: vgbgco(s, &e, &colour); break;
        case 5: vgbgvdc(s, &e, id & 1, &v); break;
        case 6: vgbgu(s, e.colour_precision, &u); break;
        default: e.vdc_type ^= 1; break;
        }
        std::free(text);
        // Whatever the getters took, the next element starts after this one's length.
        const int32_t used = s->position - start;
        if (used < static_cast<int32_t>(length) && vgubsk(s, static_cast<int32_t>(length) - used) != 0)
            break;
        vgubal(s);
    }
    vgubcl(s);
    return 0;
}
