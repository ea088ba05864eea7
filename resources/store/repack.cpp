// Page-file repack (rosrpk): copies a page file into a new, compact one. Records go in key
// order with splits at the end of each page, long fields are read and written afresh so their
// pages become contiguous, and the extension chain is copied page by page.
#include "record_layer.h"

using namespace ros;

namespace ros {
int32_t x_append(ut_context *ctx, roi_store *ps, int32_t previous, int32_t *newpage, const void *data, long length);
}

extern "C" int32_t rosrpk(ut_context *ctx, const char *source, const char *target)
{
    roiini(ctx, 1);
    roi_store *src = roiopn(ctx, nullptr, source, "TS", "TV", 0, "rxn", "d", nullptr, nullptr, nullptr, nullptr);
    if (!src) {
        roitrm(ctx);
        return 0;
    }
    // On failure both files are closed again, so the context can be ended.
    roi_store *dst = nullptr;
    auto fail = [&](int32_t code) {
        if (dst) roicls(ctx, dst);
        roicls(ctx, src);
        roitrm(ctx);
        return code;
    };
    int32_t r = roicre(ctx, target, "TS", "TV", 0, src->kind == 'r' ? 1 : 2, 1, 0, 0, 0, nullptr);
    if (r != 1) return fail(r);
    dst = roiopn(ctx, nullptr, target, "TS", "TV", 0, "wxn", "d", nullptr, nullptr, nullptr, nullptr);
    if (!dst) return fail(0);
    if (src->kind == 'r') {
        rorfin(ctx, src);
        rorfin(ctx, dst);
    }
    roipks(ctx, dst);
    roifst(ctx, src);

    // The extension chain, unless the source's anchor was never written.
    uint8_t page[PAGE];
    if (read_page(ctx, src, 2 * PAGE, 'x', page, PAGE) == 1 && page[12] == 'x' && g32(page) != -2) {
        uint16_t count = gu16(page + 8), unused = gu16(page + 10);
        int32_t next = g32(page + 4), prev = 0, made;
        bool ok = x_append(ctx, dst, 0, &made, page + 16, FREESPACE) == 1;
        for (int i = 1; ok && i < count && next >= 2 * PAGE; i++) {
            prev = made;
            if (read_page(ctx, src, next, 'x', page, PAGE) != 1 || page[12] != 'x') break;
            next = g32(page + 4);
            ok = x_append(ctx, dst, prev, &made, page + 16, FREESPACE) == 1;
        }
        if (read_page(ctx, dst, 2 * PAGE, 'x', page, 16) == 1) {
            su16(page + 8, count);
            su16(page + 10, unused);
            write_page(ctx, dst, 2 * PAGE, 'x', page, 16, false);
        }
    }

    int32_t cursor = roicopn(ctx, src, nullptr);
    alignas(4) uint8_t entry[MAXENTRY];
    std::vector<uint8_t> piece(16320);
    for (;;) {
        r = roinxt(ctx, src, entry);
        if (r != 1) break;
        roicssv(ctx, src, cursor);
        if (src->kind == 'R' || entry[6] != 5) {
            r = roiins(ctx, dst, entry);
        } else {
            int32_t number = (int32_t)rorgrf(ctx, entry + 6, 0);
            long len = rorlen(ctx, src, number);
            r = 1;
            if (len < 0)
                tracef("rosrpk: Int.Error:lfidval=%ld, len=%ld\n", (long)number, len);
            for (long off = 0; len > 0 && off < len && r == 1; off += (long)piece.size()) {
                long c = std::min<long>((long)piece.size(), len - off);
                r = rorlrd(ctx, src, number, off, c, piece.data());
                if (r == 1) r = rorlwr(ctx, dst, number, off, c, piece.data());
            }
        }
        roicrst(ctx, src, cursor);
        if (r != 1) {
            src->dump(ctx, entry + 6);
            return fail(r);
        }
    }
    if (r != rosEND) return fail(r);
    s32(dst->header + HDR_NEXTOBJ, g32(src->header + HDR_NEXTOBJ));
    s32(dst->header + HDR_NEXTCLASS, g32(src->header + HDR_NEXTCLASS));
    dst->header[HDR_SHADOW] = src->header[HDR_SHADOW];
    std::memcpy(dst->header + HDR_NUMBER, src->header + HDR_NUMBER, 4);
    r = roicmt(ctx, dst);
    roicdst(ctx, src, cursor);
    roicls(ctx, src);
    int32_t c = roicls(ctx, dst);
    roitrm(ctx);
    return r == 1 ? c : r;
}
