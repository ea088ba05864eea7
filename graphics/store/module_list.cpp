// A store's module list, renaming a database module, a store's error text and string records
// from counted texts.
//
//   vgitgl   the modules of one product and type, sorted by owner and name
//   vgitupn  renames a database module
//   vgitsre  shows the store's last error text through the editor
//   vgitv2u  a string record from a counted text
#include <cstring>

#include "core.h"
#include "hfk_objects.h"
#include "vgit.h"

namespace {

// Passed as the last argument of rosqds: each condition that has another after it gets AND, the
// final one gets LAST. Dropping or adding a condition therefore also means moving LAST.
enum { AND = 9, LAST = 0 };

// A counted text as a string record that points into it (no copy).
vg_string view(const uint8_t *counted)
{
    // The text starts after the two-byte count. A null counted text gives a null pointer with
    // length 0. The record is valid just as long as the row it points into.
    return vg_string{counted ? const_cast<char *>(reinterpret_cast<const char *>(counted) + 2) : nullptr,
                     static_cast<int32_t>(vgit_counted_length(counted)), 0};
}

// Carries the graphics context through the untyped context argument of core_sort, because vguscmp
// needs it.
struct sort_context {
    graphics_context *ctx;
};

// The sorted elements are row pointers, so a and b point to pointers and are dereferenced once
// more to reach the rows. The module name decides only between rows whose owners compare equal.
int by_owner_and_name(void *context, const void *a, const void *b)
{
    graphics_context *ctx = static_cast<sort_context *>(context)->ctx;
    const auto *x = *static_cast<vgit_module_row *const *>(a);
    const auto *y = *static_cast<vgit_module_row *const *>(b);
    int32_t order = 0;
    vg_string xo = view(x->owner), yo = view(y->owner);
    vguscmp(ctx, &xo, &yo, &order);
    if (order != 0)
        return order;
    vg_string xn = view(x->modname), yn = view(y->modname);
    vguscmp(ctx, &xn, &yn, &order);
    return order;
}

}  // namespace

extern "C" {

// Leaves the opened store in location on every return after a successful open, so closing it is up
// to the caller. On success the caller also owns the rows, which are released with vgitfe and
// vgitm0db as in the failure path below. Unless all_owners is set, the owner text is changed to
// upper case in place.
uint32_t vgitgl(graphics_context *ctx, ros_options *request, vgit_location *location, rosRArr **list,
                const char *const *table_names, const uint8_t *product, const uint8_t *modtype, uint8_t *owner,
                int all_owners)
{
    const vg_status failed = (vg_status)VGIT_STORE_FAILED;
    ut_context *tk = ctx->toolkit;
    *list = nullptr;
    location->store = nullptr;
    if (vg_status status = vgitos(ctx, location, request, VGIT_OPEN))
        return status;
    if (!location->store)
        return failed;
    // A store without the module table has no modules yet: success with a null list, not an error.
    if (vgittfd(tk, location, location->store, table_names, vgitidx) < 1)
        return 0;
    rosQPred preds[3];
    // With all_owners the query has two conditions and MODTYPE ends it; otherwise OWNER follows as
    // the third. Count, AND/LAST and the third rosqds call must change together.
    rosQDesc query{static_cast<uint8_t>(all_owners ? 2 : 3), 0, preds};
    if (!all_owners && vgit_upper_owner(ctx, owner) != 0)
        return failed;
    if (rosqds(tk, &query, 1, "PRODUCT", 1, product, rosTYPE_VARCHARP, AND) != 1 ||
        rosqds(tk, &query, 2, "MODTYPE", 1, modtype, rosTYPE_VARCHARP, all_owners ? LAST : AND) != 1 ||
        (!all_owners && rosqds(tk, &query, 3, "OWNER", 1, owner, rosTYPE_VARCHARP, LAST) != 1))
        return failed;
    rosRArr *rows = nullptr;
    const int32_t found = rosfet(tk, location->store, table_names[vgitidx(location)], &rows, &vgitm0db, &query);
    // -101 means that no row matched, so the list stays null and the status is 0.
    if (found == -101)
        return 0;
    if (found != 1) {
        if (rows)
            vgitfe(tk, location->store, rows, &vgitm0db);
        return failed;
    }
    if (rows && rows->count > 1) {
        sort_context sc{ctx};
        core_sort(rows->recP, static_cast<size_t>(rows->count), sizeof(void *), by_owner_and_name, &sc);
    }
    *list = rows;
    return 0;
}

// Finds the row, swaps the new name into it, updates and commits. The store is closed and
// location->store set to null on each path after a successful open, so the caller has nothing to
// close.
uint32_t vgitupn(vg_context *vctx, vgit_location *location, const uint8_t *product, const uint8_t *modtype,
                 const uint8_t *modname, const uint8_t *owner, const uint8_t *new_name)
{
    graphics_context *ctx = &vctx->util;
    const vg_status failed = (vg_status)VGIT_STORE_FAILED;
    ut_context *tk = ctx->toolkit;
    if (location->kind != VGIT_DATABASE_STORE)
        return failed;
    ros_options request{};
    location->store = nullptr;
    if (vg_status status = vgitos(ctx, location, &request, VGIT_SAVE))
        return status;
    if (!location->store)
        return failed;
    // The row must also have NEXT_ITEMID 0, the value that vgitgid gives to the headers it
    // creates.
    const int32_t next = 0;
    rosQPred preds[5];
    rosQDesc query{5, 0, preds};
    rosRArr *rows = nullptr;
    const bool queried = rosqds(tk, &query, 1, "PRODUCT", 1, product, rosTYPE_VARCHARP, AND) == 1 &&
                         rosqds(tk, &query, 2, "MODTYPE", 1, modtype, rosTYPE_VARCHARP, AND) == 1 &&
                         rosqds(tk, &query, 3, "MODNAME", 1, modname, rosTYPE_VARCHARP, AND) == 1 &&
                         rosqds(tk, &query, 4, "OWNER", 1, owner, rosTYPE_VARCHARP, AND) == 1 &&
                         rosqds(tk, &query, 5, "NEXT_ITEMID", 1, &next, rosTYPE_SB4, LAST) == 1;
    const int32_t found = queried ? rosfet(tk, location->store, "TOOL_MODULE", &rows, &vgitm0db, &query) : 0;
    if (found != 1 || !rows || rows->count < 1) {
        if (rows)
            vgitfe(tk, location->store, rows, &vgitm0db);
        // The error text is read from the store, so it has to be shown before roscls.
        vgitsre(vctx, location->store);
        roscls(tk, location->store);
        location->store = nullptr;
        return failed;
    }
    auto *row = static_cast<vgit_module_row *>(rows->recP[0]);
    // The fetched name pointer is kept and put back after the update: vgitfe must release the text
    // the fetch supplied, not the caller's new_name.
    uint8_t *const read_name = row->modname;
    row->modname = const_cast<uint8_t *>(new_name);
    // Stands in for a row list of one: a long count followed directly by the row pointer.
    struct {
        long count;
        void *row;
    } one{1, row};
    const bool updated = rosupd(tk, location->store, "TOOL_MODULE", &one, &vgitm0db, &query) == 1;
    row->modname = read_name;
    vgitfe(tk, location->store, rows, &vgitm0db);
    if (!updated || roscmt(tk, location->store) != 1) {
        vgitsre(vctx, location->store);
        rosrol(tk, location->store);
        roscls(tk, location->store);
        location->store = nullptr;
        return failed;
    }
    roscls(tk, location->store);
    location->store = nullptr;
    return 0;
}

void vgitsre(vg_context *ctx, ros_store *store)
{
    // Status 1 stands for no error, so starting with it means that nothing is shown unless roserr
    // reports something else. The buffer is zeroed and one byte longer than the size passed on,
    // which keeps the text terminated.
    int32_t status = 1, detail = 0;
    char text[257] = {};
    if (!store || roserr(ctx->util.toolkit, store, &status, &detail, text, sizeof text - 1) != 1)
        return;
    if (status != 1 && text[0] && ctx->editor.alert_text)
        ctx->editor.alert_text(ctx, text);
}

vg_status vgitv2u(graphics_context *ctx, const uint8_t *counted, vg_string *destination)
{
    // The old text goes first and the record is emptied before allocating, so a failed allocation
    // leaves an empty record rather than a dangling pointer. For the same reason the counted text
    // must not lie inside the old text.
    if (destination->text)
        ctx->release(ctx->user_data, destination->text);
    *destination = vg_string{nullptr, 0, 0};
    const uint16_t n = vgit_counted_length(counted);
    void *block = nullptr;
    // The sum is made in size_t, so a count of 65535 asks for 65536 bytes instead of wrapping to
    // 0. A null or empty source still gets a one-byte block holding the closing zero.
    vg_status status = ctx->allocate(ctx->user_data, &block, size_t(n) + 1);
    if (status != 0 || !block)
        return status ? status : (vg_status)VGIT_STORE_FAILED;
    auto *text = static_cast<char *>(block);
    if (n)
        std::memcpy(text, counted + 2, n);
    text[n] = 0;
    destination->text = text;
    destination->length = n;
    return 0;
}

void vgiterr(vg_context *, const char *, ros_store *) {}

void vgiter1(void) {}

}  // extern "C"
