// Fuzz target: the formatter's decoding of definition records into its tree and of data
// records into row values, without a database. The input is a count of definition records
// (one byte), the definition records in their file form, then length-prefixed data records.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "epcfc.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 16))
        return 0;
    FuzzScratch scratch(true);  // the error log is written where the input runs
    epcfc_context ctx = {};
    ctx.tree = static_cast<epcfc_tree *>(std::calloc(1, sizeof(epcfc_tree)));
    size_t at = 1;
    for (int n = 0; n < data[0] && at < size; ++n) {
        size_t used = 0;
        void *rec = epccdf_decode(data + at, size - at, &used);
        if (!rec)
            break;
        at += used;
        int32_t kept = 0;
        epcstatus *st = epcfc_tree_record(rec, &ctx, &kept);
        if (!kept)
            std::free(rec);
        if (st) {
            epcst_free(st);
            break;
        }
    }
    epcstatus *linked = epcfc_link_items(&ctx);
    if (!linked) {
        while (at + 4 <= size) {
            uint32_t n;
            std::memcpy(&n, data + at, 4);
            at += 4;
            if (n > size - at)
                break;
            const uint8_t *record = data + at;
            at += n;
            if (n < 36)
                continue;
            int32_t kind, fac, eve;
            std::memcpy(&kind, record, 4);
            std::memcpy(&fac, record + 20, 4);
            std::memcpy(&eve, record + 24, 4);
            epcfc_facility *f = epcfc_find_facility(&ctx, fac);
            epcfc_event *e = f ? f->events : nullptr;
            while (e && e->eve->eve_num != eve)
                e = e->next;
            if (!e)
                continue;
            ctx.item_offset = kind == 30 ? 32 : 36;
            for (epcfc_event_item *ei = e->items; ei; ei = ei->next) {
                if (!ei->collected || (kind == 28) != (ei->eite->type == FDF_EITE_END))
                    continue;
                epcst_free(epcfc_get_item_value(ei, record, int32_t(n), &ctx, 0));
            }
        }
    }
    epcst_free(linked);
    epcfc_free_tree(ctx.tree);
    return 0;
}
