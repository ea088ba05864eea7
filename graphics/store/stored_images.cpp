// The images of a context's image table as VG_IMAGE rows, each image's TIFF bytes the long field
// its row names, written and read in pieces of at most 64,000 bytes; and image modules holding
// one image each.
//
//   vgitsai, vgitsi    save every used image, or one
//   vgitlai, vgitli    load every image of a module, or one, into the context's image table
//   vgitdai, vgitdi    remove images with their long fields
//   vgitiid, vgitilf   an image module's single image id; an image's long-field id
//   vgitsim, vgitlim, vgitdim   image modules
#include <algorithm>
#include <vector>

#include "hfk_objects.h"
#include "vgit.h"

namespace {

// The store layer's signed failure code in the unsigned form these functions return, so it can be
// returned directly or folded into a vg_status with vgehfk.
const uint32_t failed = (uint32_t)VGIT_STORE_FAILED;

ut_context *tk(vg_context *ctx) { return ctx->util.toolkit; }

// A lookup that fails reads the same as a missing table. What absence means is up to the caller:
// vgitsi creates the table, vgitlai reports no images, and the functions that need an existing row
// return failed.
bool has_table(vg_context *ctx, const vgit_location *location)
{
    return vgittfd(tk(ctx), location, location->store, vgitimtb, vgitidx) >= 1;
}

// Modules stored by graphics version 20006 keep their long fields in the older table.
const char *long_field_table(const vgit_location *location)
{
    return location->stored_graphics_version == 20006 ? "TOSLFDESC" : "ROSLFDESC";
}

// The conditions of one image: owner and module, ITEMID and IMAGEID. The values must outlive
// the query, which needs room for four predicates.
int32_t image_query(ut_context *t, const vgit_location *location, rosQDesc *query, const uint8_t *owner,
                    const int32_t *modid, const int32_t *itemid, const int32_t *imageid)
{
    // What follows each predicate: ITEMID is joined to the one after it, IMAGEID closes the list.
    enum { AND = 9, LAST = 0 };
    // The last argument is 1 because two more conditions are appended below; callers that use the
    // owner and module conditions alone pass 0.
    if (vgitsom(t, location, query, owner, modid, 1) != 0)
        return VGIT_STORE_FAILED;
    // The new predicates go behind those vgitsom has set, at positions counted from one. With two
    // already there, ITEMID becomes number 3, IMAGEID number 4 and the count 4, which fills a
    // four-element array exactly.
    const int at = query->qdnpreds;
    query->qdnpreds = uint8_t(at + 2);
    if (rosqds(t, query, at + 1, "ITEMID", 1, itemid, rosTYPE_SB4, AND) != 1 ||
        rosqds(t, query, at + 2, "IMAGEID", 1, imageid, rosTYPE_SB4, LAST) != 1)
        return VGIT_STORE_FAILED;
    return 0;
}

// The rows of one image: the store's code (1 found, -101 none) or VGIT_STORE_FAILED.
int32_t fetch_image(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                    int32_t itemid, int32_t imageid, rosRArr **rows)
{
    *rows = nullptr;
    // The query points into this array and at the by-value parameters, so all of them stay alive
    // until vgitfet has returned.
    rosQPred preds[4];
    rosQDesc query{0, 0, preds};
    if (image_query(tk(ctx), location, &query, owner, &modid, &itemid, &imageid) != 0)
        return VGIT_STORE_FAILED;
    return vgitfet(tk(ctx), location, location->store, vgitimtb, rows, vgitibdn, vgitibfn, &query, vgitidx);
}

void free_rows(vg_context *ctx, const vgit_location *location, rosRArr *rows)
{
    // A fetch that found nothing or failed may leave the pointer null, so callers can come here on
    // every path without testing it.
    if (rows)
        vgitfr(tk(ctx), location, location->store, rows, vgitibdn, vgitibfn, vgitidx);
}

// Gives 0 for a failed fetch as well as for an empty one, so callers must still check the fetch
// code before taking 0 to mean that there are no rows.
long row_count(int32_t found, const rosRArr *rows) { return found == 1 && rows ? rows->count : 0; }

// Frees a chain of pieces read from a long field.
struct pieces {
    vg_context *ctx;
    vg_image_piece *chain = nullptr;
    // Runs on early returns too, so a chain that is only partly built or partly written is
    // released without cleanup at each return. The context must be the one the pieces were
    // allocated from.
    ~pieces() { vg_image_pieces_free(ctx, chain); }
};

}  // namespace

extern "C" {

// Writes the long field first and inserts the row last, so a failure on the way leaves no row
// naming an incomplete field. The image's index in the context's table becomes its stored IMAGEID.
uint32_t vgitsi(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, uint16_t index, uint16_t uses, uint16_t compression)
{
    if (!has_table(ctx, location) &&
        vgittcr(tk(ctx), location, location->store, vgitimtb, vgitimtb[0], vgitibdn, vgitibfn) != 0)
        return failed;
    const int32_t longid = roslid(tk(ctx), location->store, "ROSLFDESC", nullptr);
    if (longid < 0)
        return failed;
    pieces encoded{ctx};
    uint32_t length = 0;
    // An image that cannot be encoded is a failed save: the row would name no picture.
    if (vg_is_fatal(vgoipk(ctx, index, &encoded.chain, &length, compression)) || length == 0)
        return failed;
    long offset = 0;
    // The encoded length, not the block size, decides where the last piece ends. For 150,200 bytes
    // the writes are 64,000 at offset 0, 64,000 at 64,000 and 22,200 at 128,000.
    for (const vg_image_piece *p = encoded.chain; p && offset < long(length); p = p->next) {
        const long n = std::min<long>(VG_IMAGE_PIECE, long(length) - offset);
        if (!p->block ||
            roslwr(tk(ctx), location->store, "ROSLFDESC", modid, longid, offset, n, p->block, nullptr) != 1)
            return failed;
        offset += n;
    }
    // The loop also ends when the chain runs out. Fewer bytes than the encoder announced is a
    // failure, and no row is inserted.
    if (offset != long(length))
        return failed;
    // The row only borrows the owner for the duration of the insert; the cast is needed because
    // the row type has a non-const pointer.
    vgit_image_row row{const_cast<uint8_t *>(owner), modid, itemid, index, uses, longid};
    // A one-row array on the stack, passed as a rosRArr by the cast below. Its count and record
    // pointers must therefore keep the layout of that type.
    struct {
        long count;
        void *rec[1];
    } list{1, {&row}};
    return (uint32_t)vgitins(tk(ctx), location, location->store, vgitimtb, reinterpret_cast<rosRArr *>(&list),
                             vgitibdn, vgitibfn);
}

// An image that has no row counts as removed and gives 0. More than one matching row is refused
// before anything is deleted.
uint32_t vgitdi(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, int32_t imageid)
{
    if (!has_table(ctx, location))
        return failed;
    rosRArr *rows = nullptr;
    const int32_t found = fetch_image(ctx, location, owner, modid, itemid, imageid, &rows);
    const long count = row_count(found, rows);
    uint32_t status = 0;
    if (found != 1 && found != -101)
        status = failed;
    else if (count > 1)
        status = failed;
    else if (count == 1) {
        // The row is the only place here that tells which long field belongs to the image, so its
        // id is read before the row is deleted.
        const int32_t longid = static_cast<const vgit_image_row *>(rows->recP[0])->longid;
        rosQPred preds[4];
        rosQDesc query{0, 0, preds};
        // The order matters: if the long field cannot be deleted, evaluation stops and the row
        // naming it stays. The success codes differ, 1 for roslds and vgitdel but 0 for
        // image_query.
        if (roslds(tk(ctx), location->store, long_field_table(location), modid, longid) != 1 ||
            image_query(tk(ctx), location, &query, owner, &modid, &itemid, &imageid) != 0 ||
            vgitdel(tk(ctx), location, location->store, vgitimtb, rows, vgitibdn, vgitibfn, &query, vgitidx) != 1)
            status = failed;
    }
    free_rows(ctx, location, rows);
    return status;
}

uint32_t vgitdai(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid)
{
    if (!has_table(ctx, location))
        return failed;
    // Room for owner, module and item conditions.
    rosQPred preds[3];
    rosQDesc query{0, 0, preds};
    if (vgit_item_query(tk(ctx), location, &query, owner, &modid, &itemid) != 0)
        return failed;
    rosRArr *rows = nullptr;
    const int32_t found = vgitfet(tk(ctx), location, location->store, vgitimtb, &rows, vgitibdn, vgitibfn, &query,
                                  vgitidx);
    if (found != 1 && found != -101) {
        free_rows(ctx, location, rows);
        return failed;
    }
    vg_status status = 0;
    // The rows were fetched as a list beforehand, so deleting from the table inside the loop does
    // not disturb the iteration. A status that is not fatal lets the loop go on.
    for (long i = 0; i < row_count(found, rows) && !vg_is_fatal(status); ++i) {
        const auto *row = static_cast<const vgit_image_row *>(rows->recP[i]);
        // The item id comes from the row, not from the argument: vgitsim passes -1 here, while
        // vgitdi puts the id it is given straight into its condition.
        vgehfk(&status, vgitdi(ctx, location, owner, modid, row->itemid, row->imageid));
    }
    free_rows(ctx, location, rows);
    return status;
}

uint32_t vgitsai(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, uint16_t compression)
{
    // Old rows must go first, since a second row for the same image would make vgitdi and vgitli
    // refuse it. The table test comes last and keeps a first save, where no table exists yet, from
    // failing in vgitdai.
    if (location->kind == VGIT_DATABASE_STORE && !location->script_flag && has_table(ctx, location)) {
        const uint32_t removed = vgitdai(ctx, location, owner, modid, itemid);
        if (removed != 0)
            return removed;
    }
    vg_status status = 0;
    const vg_image_table *table = ctx->images;
    for (uint16_t i = 0; table && i < table->count && !vg_is_fatal(status); ++i) {
        const vg_image_entry *e = table->entries[i];
        // Skipped entries leave gaps in the stored ids: if only entries 1 and 4 are in use, the
        // rows have IMAGEID 1 and 4. vgitlai's map deals with such gaps.
        if (e && e->references)
            vgehfk(&status, vgitsi(ctx, location, owner, modid, itemid, i, e->references, compression));
    }
    return status;
}

uint32_t vgitiid(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t *imageid)
{
    *imageid = 0;
    if (!has_table(ctx, location))
        return failed;
    rosQPred preds[2];
    rosQDesc query{0, 0, preds};
    // Only owner and module are matched, because the image id is what is being looked for; two
    // predicates are enough.
    if (vgitsom(tk(ctx), location, &query, owner, &modid, 0) != 0)
        return failed;
    rosRArr *rows = nullptr;
    const int32_t found = vgitfet(tk(ctx), location, location->store, vgitimtb, &rows, vgitibdn, vgitibfn, &query,
                                  vgitidx);
    const long count = row_count(found, rows);
    uint32_t status = 0;
    // An image module holds a single image, so several rows are an error. No row is a success that
    // leaves the id at 0.
    if ((found != 1 && found != -101) || count > 1)
        status = failed;
    else if (count == 1)
        *imageid = static_cast<const vgit_image_row *>(rows->recP[0])->imageid;
    free_rows(ctx, location, rows);
    return status;
}

// An image without a row gives 0 in *longid with a success status; the caller has to test the id
// as well as the status.
uint32_t vgitilf(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, int32_t imageid, int32_t *longid)
{
    *longid = 0;
    if (!has_table(ctx, location))
        return failed;
    rosRArr *rows = nullptr;
    const int32_t found = fetch_image(ctx, location, owner, modid, itemid, imageid, &rows);
    const long count = row_count(found, rows);
    uint32_t status = 0;
    if ((found != 1 && found != -101) || count > 1)
        status = failed;
    else if (count == 1)
        *longid = static_cast<const vgit_image_row *>(rows->recP[0])->longid;
    free_rows(ctx, location, rows);
    return status;
}

// An image without a row is a success with *index 0. Otherwise the field is read into a chain of
// pieces, which the image reader decodes into a new table entry.
uint32_t vgitli(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, int32_t imageid, uint16_t *index)
{
    *index = 0;
    int32_t longid = 0;
    rosRArr *rows = nullptr;
    if (!has_table(ctx, location))
        return failed;
    const int32_t found = fetch_image(ctx, location, owner, modid, itemid, imageid, &rows);
    const long count = row_count(found, rows);
    if (count == 1)
        longid = static_cast<const vgit_image_row *>(rows->recP[0])->longid;
    // The long-field id has been copied out, so the rows can be released before the checks and
    // none of the returns below has to free them.
    free_rows(ctx, location, rows);
    if ((found != 1 && found != -101) || count > 1)
        return failed;
    if (count == 0)
        return 0;
    // An empty field cannot hold an image, and the upper bound keeps the length within the 32 bits
    // that vgoias takes.
    const long total = roslen(tk(ctx), location->store, "ROSLFDESC", modid, longid);
    if (total < 1 || total > long(UINT32_MAX))
        return failed;
    pieces read{ctx};
    // Points at the link to be filled next, so pieces are appended in field order.
    vg_image_piece **tail = &read.chain;
    for (long offset = 0; offset < total; offset += VG_IMAGE_PIECE) {
        const long n = std::min<long>(VG_IMAGE_PIECE, total - offset);
        void *node = nullptr, *block = nullptr;
        vg_status s = vg_alloc(ctx, &node, sizeof(vg_image_piece));
        if (s != 0 || !node)
            return s ? s : VG_POOL_NO_MEMORY;
        auto *piece = static_cast<vg_image_piece *>(node);
        *piece = {0, nullptr, nullptr};
        *tail = piece;
        // The node is linked before its block is allocated. If that allocation or the read fails,
        // the node is already in the chain and is freed with it.
        tail = &piece->next;
        s = vg_alloc(ctx, &block, size_t(n));
        if (s != 0 || !block)
            return s ? s : VG_POOL_NO_MEMORY;
        piece->block = static_cast<uint8_t *>(block);
        if (roslrd(tk(ctx), location->store, "ROSLFDESC", modid, longid, offset, n, block, nullptr) != 1)
            return failed;
    }
    // Bytes that do not decode as an image give the image reader's own error.
    return vgoias(ctx, index, read.chain, uint32_t(total));
}

// On return map[id] is the new table index of the image stored under that id. *count is the number
// of rows, not the length of the map: ids 2 and 7 give eight entries and a count of 2. The caller
// frees the map with vg_free.
uint32_t vgitlai(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, uint16_t **map, uint16_t *count)
{
    *map = nullptr;
    *count = 0;
    // A module saved without images may have no table at all, so this is an empty result and not
    // an error.
    if (!has_table(ctx, location))
        return 0;
    rosQPred preds[2];
    rosQDesc query{0, 0, preds};
    if (vgitsom(tk(ctx), location, &query, owner, &modid, 0) != 0)
        return failed;
    rosRArr *rows = nullptr;
    const int32_t found = vgitfet(tk(ctx), location, location->store, vgitimtb, &rows, vgitibdn, vgitibfn, &query,
                                  vgitidx);
    const long n = row_count(found, rows);
    if (found != 1 && found != -101) {
        free_rows(ctx, location, rows);
        return failed;
    }
    if (n == 0) {
        free_rows(ctx, location, rows);
        return 0;
    }
    // The map has an entry for every id up to the largest; an id is a 16-bit table index, so a
    // row naming one beyond that range cannot come from a save.
    long entries = n;
    for (long i = 0; i < n; ++i) {
        const int32_t id = static_cast<const vgit_image_row *>(rows->recP[i])->imageid;
        // A negative id would index in front of the map, and more than 0xFFFF rows would not fit
        // the 16-bit count. The largest accepted id, 0xFFFE, gives 65,535 entries.
        if (id < 0 || id > 0xFFFE || n > 0xFFFF) {
            free_rows(ctx, location, rows);
            return failed;
        }
        entries = std::max<long>(entries, long(id) + 1);
    }
    void *block = nullptr;
    vg_status status = vg_alloc(ctx, &block, sizeof(uint16_t) * size_t(entries));
    if (status != 0 || !block) {
        free_rows(ctx, location, rows);
        return status ? status : VG_POOL_NO_MEMORY;
    }
    auto *ids = static_cast<uint16_t *>(block);
    // Ids without a row keep 0, the same value vgitli gives for an image it does not find.
    std::fill(ids, ids + entries, uint16_t(0));
    for (long i = 0; i < n && !vg_is_fatal(status); ++i) {
        const auto *row = static_cast<const vgit_image_row *>(rows->recP[i]);
        vgehfk(&status, vgitli(ctx, location, owner, modid, itemid, row->imageid, &ids[row->imageid]));
    }
    // The rows supply the ids during the loop and are released only now. The map is handed over
    // even after a fatal load, so the caller must free it on that path too.
    free_rows(ctx, location, rows);
    *map = ids;
    *count = uint16_t(n);
    return status;
}

// Once vgitgid has succeeded, failures are carried in the status down to vgit_finish instead of
// returning early, so the open store is always passed on to be finished.
uint32_t vgitsim(vg_context *ctx, vgit_location *location, const vg_string *name, uint16_t index, uint16_t uses,
                 uint16_t compression)
{
    uint8_t owner[260];
    int32_t modid = 0;
    const uint32_t found = vgitgid(&ctx->util, location, VGIT_SAVE, name->text, "vg ", "image", &modid, owner);
    if (found != 0)
        return found;
    vg_status status = 0;
    // Clears by module and not by image id, because the image saved earlier may have had a
    // different table index. The new one is stored under item 0, where vgitlim and vgitdim look
    // for it.
    if (location->kind == VGIT_DATABASE_STORE && has_table(ctx, location))
        vgehfk(&status, vgitdai(ctx, location, owner, modid, -1));
    if (!vg_is_fatal(status))
        vgehfk(&status, vgitsi(ctx, location, owner, modid, 0, index, uses, compression));
    return vgit_finish(ctx, location, status);
}

uint32_t vgitlim(vg_context *ctx, vgit_location *location, const vg_string *name, uint16_t *index)
{
    *index = 0;
    uint8_t owner[260];
    int32_t modid = 0;
    const uint32_t found = vgitgid(&ctx->util, location, VGIT_OPEN, name->text, "vg ", "image", &modid, owner);
    if (found != 0)
        return found;
    int32_t imageid = 0;
    // The stored id is the table index from the time of the save, which the caller does not know,
    // so it is looked up first.
    vg_status status = vgitiid(ctx, location, owner, modid, &imageid);
    if (!vg_is_fatal(status))
        vgehfk(&status, vgitli(ctx, location, owner, modid, 0, imageid, index));
    // The store is closed even when the load failed, and a failed close is reported through the
    // status.
    if (roscls(tk(ctx), location->store) != 1)
        vgehfk(&status, failed);
    // Cleared whatever the close returned, so the location does not keep a pointer to a store that
    // was closed.
    location->store = nullptr;
    return status;
}

uint32_t vgitdim(vg_context *ctx, vgit_location *location, const vg_string *name)
{
    uint8_t owner[260];
    int32_t modid = 0;
    const uint32_t found = vgitgid(&ctx->util, location, VGIT_DELETE, name->text, "vg ", "image", &modid, owner);
    if (found != 0)
        return found;
    int32_t imageid = 0;
    vg_status status = vgitiid(ctx, location, owner, modid, &imageid);
    if (!vg_is_fatal(status))
        vgehfk(&status, vgitdi(ctx, location, owner, modid, 0, imageid));
    return vgit_finish(ctx, location, status);
}

}  // extern "C"
