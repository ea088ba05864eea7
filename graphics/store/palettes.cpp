// A palette as VG_COLOR rows, one per colour in CELLID order: saved inside a drawing module or
// as a palette module of its own, read back with each name in the context's character set.
//
//   vgitsc, vgitlc, vgitdc      a module's palette rows
//   vgitsco, vgitlco, vgitdco   palette modules
#include <cstring>
#include <vector>

#include "hfk_objects.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "vgi_editor.h"
#include "vgit.h"

namespace {

const uint32_t failed = (uint32_t)VGIT_STORE_FAILED;

ut_context *tk(vg_context *ctx) { return ctx->util.toolkit; }

// A database store passes without a query, because vgittfd answers 1 for it at once. Only a file
// store is really asked whether the table exists, so the failure branches after this test are
// reached for file stores alone.
bool has_table(vg_context *ctx, const vgit_location *location)
{
    return vgittfd(tk(ctx), location, location->store, vgitcltb, vgitidx) >= 1;
}

// The toolkit colour of a row: the palette's colour model, except that a display of class
// below 3 cannot show model 3 and gets model 1.
ui_colour colour_of(const vgit_color_row &row, const vgit_palette &palette, uint16_t last)
{
    ui_colour c{};
    c.mask = 7;
    // Model 3 on a display of class 2 gives kind 1, while on class 3 it stays 3. Other models pass
    // through whatever the class, and the components are copied unconverted in both cases.
    c.kind = palette.colour_model == 3 && palette.display_class < 3 ? 1 : palette.colour_model;
    c.red = row.red;
    c.green = row.green;
    c.blue = row.blue;
    c.extra = last;
    return c;
}

}  // namespace

extern "C" {

// Frees what the palette owns, not the struct itself, and leaves colour_model and display_class as
// they were. The count must still match the filled names, since it bounds how many texts are
// released; clearing the fields afterwards keeps freed pointers from being used again.
void vgit_free_palette(vg_context *ctx, vgit_palette *palette)
{
    for (uint16_t i = 0; palette->names && i < palette->count; ++i)
        vg_free(ctx, palette->names[i].text);
    vg_free(ctx, palette->names);
    vg_free(ctx, palette->values);
    vg_free(ctx, palette->name.text);
    palette->names = nullptr;
    palette->values = nullptr;
    palette->name = {nullptr, 0, 0};
    palette->count = 0;
}

uint32_t vgitdc(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid)
{
    if (!has_table(ctx, location))
        return failed;
    rosQPred preds[3];
    rosQDesc query{0, 0, preds};
    if (vgit_item_query(tk(ctx), location, &query, owner, &modid, &itemid) != 0)
        return failed;
    // The record names the rows to delete by owner, module and item; its other fields stay zero.
    // It only borrows the owner text, which must stay valid until the delete returns.
    vgit_color_row key{};
    key.owner = const_cast<uint8_t *>(owner);
    key.modid = modid;
    key.itemid = itemid;
    // Laid out like the store's record list, a count followed by row addresses, with room for
    // exactly one row.
    struct {
        long count;
        void *rec[1];
    } list{1, {&key}};
    // A store file answers a delete that finds no rows with -101: nothing was left to remove.
    const int32_t deleted = vgitdel(tk(ctx), location, location->store, vgitcltb, reinterpret_cast<rosRArr *>(&list),
                                    vgitcbd, vgitcbf, &query, vgitidx);
    return deleted == 1 || deleted == -101 ? 0 : failed;
}

// Stores the palette under owner, module and item. The size check comes before everything else, so
// a refused palette leaves the stored rows as they were.
uint32_t vgitsc(vg_context *ctx, const vgit_location *location, const vgit_palette *palette, const uint8_t *owner,
                int32_t modid, int32_t itemid)
{
    // A palette holds at most 256 colours: a longer one is refused here rather than cut when it
    // is read back.
    if (palette->count > VGIT_PALETTE_MAX)
        return failed;
    if (!has_table(ctx, location) &&
        vgittcr(tk(ctx), location, location->store, vgitcltb, vgitcltb[0], vgitcbd, vgitcbf) != 0)
        return failed;
    vg_status status = 0;
    // Old rows must go before new ones are inserted: saving 10 colours over 16 would otherwise
    // leave CELLID 10 to 15 behind. File stores and locations with script_flag set skip this step.
    if (location->kind == VGIT_DATABASE_STORE && !location->script_flag)
        vgehfk(&status, vgitdc(ctx, location, owner, modid, itemid));
    // An empty palette ends here with success, so in a database its save amounts to removing the
    // earlier rows.
    if (vg_is_fatal(status) || palette->count == 0)
        return status;
    vgit_color_row *rows = nullptr;
    vgehfk(&status, vgittc(ctx, palette, &rows, palette->count, owner, modid, itemid));
    if (!rows)
        return status;
    // For 3 colours this makes 5 slots: the count, three row addresses and one spare null.
    std::vector<void *> list(size_t(palette->count) + 2);
    list[0] = nullptr;
    for (uint16_t i = 0; i < palette->count; ++i)
        list[i + 1] = &rows[i];
    // The store takes a record list: its count in the first word, the row addresses after it.
    auto *records = reinterpret_cast<rosRArr *>(list.data());
    records->count = long(palette->count);
    vgehfk(&status, (uint32_t)vgitins(tk(ctx), location, location->store, vgitcltb, records, vgitcbd, vgitcbf));
    // Only the block of rows is freed. The texts its rows point to still belong to the palette.
    vg_free(ctx, rows);
    return status;
}

// Builds the rows in a single block that the caller frees with vg_free. Owner and name texts are
// borrowed, so the palette and the owner must outlive the rows. A null palette or a zero count
// gives 0 with a null result, and a count above the palette's own is lowered to it.
uint32_t vgittc(vg_context *ctx, const vgit_palette *palette, vgit_color_row **out, uint16_t count,
                const uint8_t *owner, int32_t modid, int32_t itemid)
{
    *out = nullptr;
    if (!palette || count == 0)
        return 0;
    if (count > palette->count)
        count = palette->count;
    void *block = nullptr;
    const vg_status status = vg_alloc(ctx, &block, sizeof(vgit_color_row) * count);
    if (!block)
        return status;
    auto *rows = static_cast<vgit_color_row *>(block);
    for (uint16_t i = 0; i < count; ++i) {
        const vg_string &name = palette->names[i];
        const ui_colour &c = palette->values[i];
        // A length of -1 marks NUL-terminated text and is measured here, so "Red" is stored with
        // length 3. A null text is stored with length 0 whatever its length field says.
        const int32_t length = name.length == -1 && name.text ? int32_t(std::strlen(name.text)) : name.length;
        rows[i] = {const_cast<uint8_t *>(owner),
                   modid,
                   itemid,
                   i,
                   reinterpret_cast<uint8_t *>(name.text),
                   uint16_t(name.charset),
                   uint16_t(name.text ? length : 0),
                   c.red,
                   c.green,
                   c.blue};
    }
    *out = rows;
    return status;
}

// Answers an absent palette and a failed load alike. A caller that must tell them apart uses
// vgit_palette_rows and its none flag.
uint32_t vgitlc(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, vgit_palette *palette)
{
    int none = 0;
    const uint32_t status = vgit_palette_rows(ctx, location, owner, modid, itemid, palette, &none);
    return none ? failed : status;
}

uint32_t vgit_palette_rows(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                           int32_t itemid, vgit_palette *palette, int *none)
{
    // The old pointers are dropped here without being freed, so the caller must still hold them
    // elsewhere, as vgitlco does. The colour model and display class are input and stay untouched
    // for colour_of.
    palette->values = nullptr;
    palette->names = nullptr;
    palette->count = 0;
    *none = 0;
    if (!has_table(ctx, location)) {
        *none = location->kind != VGIT_DATABASE_STORE;
        return failed;
    }
    rosQPred preds[3];
    rosQDesc query{0, 0, preds};
    if (vgit_item_query(tk(ctx), location, &query, owner, &modid, &itemid) != 0)
        return failed;
    // CELLID follows the conditions' columns: the fourth of a database row, the second of a file
    // row.
    rosqos(tk(ctx), &query, location->kind == VGIT_DATABASE_STORE ? 4 : 2);
    rosRArr *rows = nullptr;
    const int32_t found =
        vgitfet(tk(ctx), location, location->store, vgitcltb, &rows, vgitcbd, vgitcbf, &query, vgitidx);
    // The row list is looked at only when the fetch answered 1; any other answer counts as zero
    // rows and takes the failure path below.
    const long count = found == 1 && rows ? rows->count : 0;
    *none = found == -101 || (found == 1 && count == 0);
    // Saves refuse a palette over 256 colours, so more rows are not a palette this store wrote.
    if (count < 1 || count > VGIT_PALETTE_MAX) {
        if (rows)
            vgitfr(tk(ctx), location, location->store, rows, vgitcbd, vgitcbf, vgitidx);
        return failed;
    }
    void *values = nullptr, *names = nullptr;
    vg_status status = vg_alloc(ctx, &values, sizeof(ui_colour) * size_t(count));
    if (status == 0)
        status = vg_alloc(ctx, &names, sizeof(vg_string) * size_t(count));
    // Either allocation may have failed, so both blocks and the fetched rows are released
    // together. A null block with status 0 is still reported, as VG_POOL_NO_MEMORY.
    if (status != 0 || !values || !names) {
        vg_free(ctx, values);
        vg_free(ctx, names);
        vgitfr(tk(ctx), location, location->store, rows, vgitcbd, vgitcbf, vgitidx);
        return status ? status : VG_POOL_NO_MEMORY;
    }
    // From here the palette owns both blocks, so after an error in the loop the caller cleans up
    // with vgit_free_palette.
    palette->values = static_cast<ui_colour *>(values);
    palette->names = static_cast<vg_string *>(names);
    std::memset(names, 0, sizeof(vg_string) * size_t(count));
    // Version 20007 names are read as NUL-terminated text: the stored NAME_LENGTH is ignored and
    // -1 is used instead, both for the conversion and in the loaded name.
    const bool terminated = location->stored_graphics_version == 20007;
    for (long i = 0; i < count && !vg_is_fatal(status); ++i) {
        const auto &row = *static_cast<const vgit_color_row *>(rows->recP[i]);
        palette->values[i] = colour_of(row, *palette, 16383);
        const vg_string stored{reinterpret_cast<char *>(row.color_name),
                               terminated ? -1 : int32_t(row.name_length), row.name_set};
        vg_string copy{};
        vgehfk(&status, vgusu2u(&ctx->util, &stored, &copy));
        if (!vg_is_fatal(status))
            vgehfk(&status, vgusce(&ctx->util, &palette->names[i], &copy));
        if (terminated)
            palette->names[i].length = -1;
        // The count rises even when this row's name failed, so freeing the palette also covers
        // that last entry.
        ++palette->count;
    }
    // The fetched rows can go only now, because each stored name in the loop points into them.
    vgitfr(tk(ctx), location, location->store, rows, vgitcbd, vgitcbf, vgitidx);
    return status;
}

// A palette module keeps its rows under item 0. If vgitgid yields no module id and owner, its code
// is returned and nothing is written.
uint32_t vgitsco(vg_context *ctx, vgit_location *location, const vg_string *name, const vgit_palette *palette)
{
    uint8_t owner[260];
    int32_t modid = 0;
    const uint32_t found = vgitgid(&ctx->util, location, VGIT_SAVE, name->text, "vg ", "color", &modid, owner);
    if (found != 0)
        return found;
    return vgit_finish(ctx, location, vgitsc(ctx, location, palette, owner, modid, 0));
}

uint32_t vgitlco(vg_context *ctx, vgit_location *location, const vg_string *name, vgit_palette *palette)
{
    uint8_t owner[260];
    int32_t modid = 0;
    const uint32_t found = vgitgid(&ctx->util, location, VGIT_OPEN, name->text, "vg ", "color", &modid, owner);
    if (found != 0)
        return found;
    // Loading goes into a copy, which carries the colour model and display class along, so a
    // failed load leaves the caller's palette intact.
    vgit_palette loaded = *palette;
    vg_status status = vgitlc(ctx, location, owner, modid, 0, &loaded);
    if (!vg_is_fatal(status)) {
        vg_string named{};
        // The name is converted before the old palette is freed, so a caller may pass the
        // palette's own name.
        vgehfk(&status, vgusu2u(&ctx->util, name, &named));
        // The loaded colours and names take the place of the palette's own.
        vgit_free_palette(ctx, palette);
        *palette = loaded;
        palette->name = named;
    } else {
        // The copy still points at the caller's name text. Without this reset the cleanup would
        // free a name the caller's palette keeps using.
        loaded.name = {nullptr, 0, 0};
        vgit_free_palette(ctx, &loaded);
    }
    // The store is closed whether or not the load worked, and the pointer is then cleared so that
    // the location no longer refers to it.
    if (roscls(tk(ctx), location->store) != 1)
        vgehfk(&status, failed);
    location->store = nullptr;
    return status;
}

uint32_t vgitdco(vg_context *ctx, vgit_location *location, const vg_string *name)
{
    uint8_t owner[260];
    int32_t modid = 0;
    const uint32_t found = vgitgid(&ctx->util, location, VGIT_DELETE, name->text, "vg ", "color", &modid, owner);
    if (found != 0)
        return found;
    return vgit_finish(ctx, location, vgitdc(ctx, location, owner, modid, 0));
}

// Matches the rows' colours against the context's colour table and lets the root object's class
// apply the resulting index map. The rows are only read; the temporary colours and the map are
// freed before returning.
uint32_t vgitpc(vg_context *ctx, const vgit_color_row *rows, uint16_t count, vg_object *root)
{
    void *block = nullptr;
    vg_status status = count ? vg_alloc(ctx, &block, size_t(count) * sizeof(ui_colour)) : 0;
    if (count && !block)
        return status ? status : vg_status(VG_POOL_NO_MEMORY);
    auto *values = static_cast<ui_colour *>(block);
    for (uint16_t i = 0; i < count; ++i) {
        values[i] = ui_colour{};
        values[i].mask = 7;
        values[i].red = rows[i].red;
        values[i].green = rows[i].green;
        values[i].blue = rows[i].blue;
        values[i].extra = 0xFFFF;
    }
    uint16_t *map = nullptr;
    vgehfk(&status, vgi_colour_index_map(ctx, ctx->colours.table, ctx->colours.count, values, count, &map));
    if (!vg_is_fatal(status) && root) {
        // An object without a class, or a class without an mp function, is passed over without an
        // error.
        const vg_class *c = vg_class_of(ctx, root);
        if (c && c->mp)
            vgehfk(&status, c->mp(ctx, root, map, 1));
    }
    vg_free(ctx, values);
    vg_free(ctx, map);
    return status;
}

}  // extern "C"
