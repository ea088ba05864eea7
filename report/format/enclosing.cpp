// What placement shares around objects that enclose others: group-state holders, which keep the
// column state of the records driving a repeating frame so that an object formatted again on
// the next page starts from the same record, and the merging of placement condition words.
//
//   grpstate_hold / grpstate_restore / grpstate_share / grpstate_release
//   condword_merge_parent / condword_merge_siblings
#include "format.h"
#include "format_internal.h"

uint32_t grpstate_hold(run_context *rc, fmt_records *records, fmt_group_state **out)
{
    *out = static_cast<fmt_group_state *>(fmt_alloc(rc, sizeof(fmt_group_state)));
    if (!*out)
        return FMT_ERR_ALLOC;
    (*out)->count = 1;
    (*out)->records = records;
    if (records && records->save && records->restore) {
        (*out)->saved = records->save(rc, records->user);
        (*out)->has_saved = 1;
    }
    return 0;
}

uint32_t grpstate_restore(run_context *rc, fmt_group_state *holder, int32_t keep)
{
    if (!holder || !holder->has_saved)
        return 0;
    fmt_records *records = holder->records;
    records->restore(rc, records->user, holder->saved);
    if (!keep) {
        if (records->release)
            records->release(rc, records->user, holder->saved);
        holder->has_saved = 0;
    }
    return 0;
}

fmt_group_state *grpstate_share(run_context *, fmt_group_state *holder)
{
    if (holder)
        ++holder->count;
    return holder;
}

void grpstate_release(run_context *rc, fmt_group_state **holder)
{
    fmt_group_state *h = *holder;
    *holder = nullptr;
    if (!h || --h->count > 0)
        return;
    if (h->has_saved && h->records->release)
        h->records->release(rc, h->records->user, h->saved);
    fmt_free(rc, h);
}

uint16_t condword_merge_parent(run_context *, uint16_t a, uint16_t b)
{
    uint16_t low;
    if ((a | b) & 2)
        low = 2;
    else if (a & 4)
        low = b & 7;
    else if (b & 4)
        low = a & 7;
    else
        low = 1;
    uint16_t high;
    if ((a | b) & 0x10)
        high = 0x10;
    else if (a & 0x20)
        high = b & 0x38;
    else if (b & 0x20)
        high = a & 0x38;
    else
        high = 8;
    return static_cast<uint16_t>(low | high);
}

uint16_t condword_merge_siblings(run_context *, uint16_t a, uint16_t b)
{
    const uint16_t either = a | b;
    const uint16_t low = either & 1 ? 1 : either & 2 ? 2 : 4;
    const uint16_t high = either & 8 ? 8 : either & 0x10 ? 0x10 : 0x20;
    return static_cast<uint16_t>(low | high);
}
