// Product definitions: "productdef" resources naming a product's component family and its
// bind-table lists, bind tables, logical attribute lists and logical attributes.
#include <cstring>

#include "rem_internal.h"
#include "utt.h"

namespace {

// The order is fixed: entry i is read when mask bit 4 << i is set and fills lists[i], so mask 0x10
// (i = 2) reads "lalists" into lists[2].
const char *const list_keys[4] = {"btlists", "bindtables", "lalists", "logicalattrs"};

// Keeps at most 32 characters and adds a terminator, so an 80-byte listing description is cut. The
// caller owns the block; null means the allocation failed.
char *copy_cut(ut_context *ctx, const char *text)
{
    size_t len = strnlen(text, 32);
    auto *p = static_cast<char *>(remcal(ctx, len + 1));
    if (p) {
        std::memcpy(p, text, len);
        p[len] = 0;
    }
    return p;
}

void free_record(ut_context *ctx, utt_productdef &r)
{
    remcfr(ctx, r.description);
    remcfr(ctx, r.family);
    for (utt_name_list &l : r.lists) {
        for (int32_t i = 0; i < l.count; ++i) remcfr(ctx, l.names[i]);
        remcfr(ctx, l.names);
    }
    r = utt_productdef{};
}

// The names of one list; an item that cannot be read empties the list.
void read_names(ut_context *ctx, rem_node *list, utt_name_list &out)
{
    int16_t n = remnnc(ctx, list, nullptr);
    if (n <= 0) return;
    out.names = static_cast<char **>(remcal(ctx, sizeof(char *) * n));
    if (!out.names) return;
    for (rem_node *item = remnfd(ctx, list, "@first"); item; item = remnfd(ctx, item, "@next")) {
        int32_t len;
        char *text = nullptr;
        if (remngch(ctx, item, nullptr, &len, &text) != 0 || !text) {
            // out.count covers just the names stored so far: a failure on the third item frees
            // two. The reset then keeps free_record from freeing them again.
            for (int32_t i = 0; i < out.count; ++i) remcfr(ctx, out.names[i]);
            remcfr(ctx, out.names);
            out = utt_name_list{0, nullptr};
            return;
        }
        out.names[out.count++] = text;
    }
}

bool read_one(ut_context *ctx, rem_resource_file *file, rem_node *scratch, const rem_listing &l, utt_productdef &r)
{
    if (remrgc(ctx, file, l.name, l.type, scratch, "productdef") != 0) return false;
    rem_node *top = remnfd(ctx, scratch, "productdef");
    if (r.mask & 1) {
        r.description = copy_cut(ctx, l.description);
        if (!r.description) return false;
    }
    // A family that cannot be read leaves the field null and the record is still kept, whereas a
    // failed description copy drops the record.
    if (r.mask & 2) {
        int32_t len;
        char *family = nullptr;
        if (remngch(ctx, top, "family", &len, &family) == 0 && family) {
            r.family = copy_cut(ctx, family);
            remcfr(ctx, family);
        }
    }
    for (int i = 0; i < 4; ++i)
        if (r.mask & (4u << i)) read_names(ctx, remnfd(ctx, top, list_keys[i]), r.lists[i]);
    return true;
}

}  // namespace

int32_t uttpdg(ut_context *ctx, rem_resource_file *file, uint32_t mask, int32_t *count, utt_productdef **array)
{
    *count = 0;
    *array = nullptr;
    int32_t n = remrno(ctx, file);
    rem_node *scratch = utt_scratch(ctx);
    if (n == 0 || !scratch) return 1;
    for (int32_t i = 0; i < n; ++i) {
        rem_listing l;
        if (remrlh(ctx, file, i, &l, 1) != 1 || std::strncmp(l.type, "productdef", 32) != 0) continue;
        // The count advances only after a successful read, so a failed record's slot is reused by
        // the next match. The array can therefore be non-null while the count is 0.
        auto *grown = static_cast<utt_productdef *>(remcrl(ctx, *array, sizeof(utt_productdef) * (*count + 1)));
        if (!grown) return 1;
        *array = grown;
        utt_productdef &r = grown[*count];
        // Grown memory is not cleared, and both read_names and free_record depend on null pointers
        // and zero counts.
        r = utt_productdef{};
        r.mask = mask;
        std::memcpy(r.name, l.name, 32);
        if (read_one(ctx, file, scratch, l, r)) ++*count;
        else free_record(ctx, r);
        // The scratch node is shared by all passes, so this tree goes before the next resource is
        // read, even after a failure.
        remndy(ctx, scratch, "productdef");
    }
    return 0;
}

// Record contents go first, since they are reached through the array. The caller's pointer is
// stale afterwards.
int32_t uttpdf(ut_context *ctx, int32_t count, utt_productdef *array)
{
    for (int32_t i = count - 1; i >= 0; --i) free_record(ctx, array[i]);
    remcfr(ctx, array);
    return 0;
}
