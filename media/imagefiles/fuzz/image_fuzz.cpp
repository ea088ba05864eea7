// Fuzz target for one image-file reader, chosen at build time by FUZZ_FORMAT (its format
// code): the input is the file, held in a memory segment; the reader identifies it, makes a
// source and the whole image is copied into a sink that keeps nothing. Large images are
// copied too, so that the readers' growth paths run; only an image whose rows alone would
// take more than a quarter of the fuzzer's 2 GiB memory limit is left uncopied.
#include "mm_image.h"

#include <cstring>

namespace {

int start_sink(const ui_image_point *, ui_image_format *format, void *)
{
    format->mask &= UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_TABLE;
    return 0;
}
int keep_all(void *, ui_image_format *) { return 0; }
int take_table(const ui_image_format *source, void *, ui_image_format *format)
{
    if (!format->colour_table && source->colour_table) {
        format->colour_table = source->colour_table;
        format->mask |= UI_IMF_TABLE;
    }
    return 0;
}
int write_row(uint8_t *, void *) { return 0; }
int end_sink(void *) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    ut_context *cx = utcnc();
    ui_image_layer_start layer{};
    if (!cx || uiimlst(cx, &layer) != 0 || mmoist(cx, nullptr) != 0)
        __builtin_trap();
    mmmm_segment *segment = mmmmsa(cx, uint32_t(size), nullptr);
    if (size)
        mmmmss(cx, segment, data, 0, uint32_t(size));
    mmoi_read_request request{};
    request.mask = MMOI_RQ_VALID | MMOI_RQ_CODE | MMOI_RQ_IMAGE;
    request.storage.kind = MMRP_SEGMENT;
    request.storage.u.segment = segment;
    std::memcpy(request.code, FUZZ_FORMAT, 4);
    request.image = size ? data[size - 1] % 3 : 0;
    char code[5];
    mmoisid(cx, &request, code);
    if (ui_image_source *source = mmoisc(cx, &request)) {
        ui_image_source_desc d{};
        d.mask = UI_IMS_SIZE;
        if (uiimsg(cx, source, &d) == 0 && int64_t(d.width) * d.height * 4 <= (int64_t(512) << 20)) {
            ui_image_sink_desc k{};
            k.mask = UI_IMK_START | UI_IMK_WRITE_ROW | UI_IMK_END | UI_IMK_RESTRICT | UI_IMK_NEGOTIATE;
            k.start = start_sink;
            k.write_row = write_row;
            k.end = end_sink;
            k.restrict_request = keep_all;
            k.negotiate = take_table;
            ui_image_sink *sink = uiimkc(cx, &k);
            uiimcp(cx, sink, source, nullptr, nullptr, nullptr);
            mmoi_property_record p{};
            p.mask = MMOI_PR_COMMENT | MMOI_PR_RESOLUTION;
            if (mmoistg(cx, source, &p) == 0)
                mmoitf(cx, &p);
            uiimkd(cx, sink);
        }
        uiimsd(cx, source);
    }
    mmmmsf(cx, segment);
    mmoisd(cx);
    uiimlsh(cx);
    utcnd(cx);
    return 0;
}
