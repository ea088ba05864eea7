// Drawing modules: the object tree's long field and the save, load and delete of a drawing.
//
//   vgitst   flattens a tree into a pool and writes it as the long field of a VG_DRAWING row
//   vgitlt   reads that long field back into a pool and builds the tree from it
//   vgitmst, vgitmlt, vgitmdt   a module's content: tree, palette, fonts, images and strings
//   vgitsvg, vgitlvg, vgitdvg   the module operations: lookup, content, commit, close
#include <cstring>

#include "hfk_objects.h"
#include "kolvane.h"
#include "vgit.h"

namespace {

constexpr uint32_t block_size = 64000;
const uint32_t failed = (uint32_t)VGIT_STORE_FAILED;

// A pool context for a tree's stored form: the pool keeps its first four bytes from every
// record, four more make the root's record start at byte 8 of the long field.
vg_status open_pool(vg_context *ctx, vg_context *derived, vgu_pool *pool)
{
    vg_status status = vg_pool_context(ctx, derived, pool, block_size);
    void *pad = nullptr;
    if (status == 0)
        status = vg_alloc(derived, &pad, 4);
    return status;
}

// The runs' texts of a tree being flattened or built go through the context's string table,
// whatever text pool the host keeps, for as long as this lives.
class string_table_in_use {
public:
    explicit string_table_in_use(vg_context *ctx) : ctx(ctx), saved(ctx->text_pool)
    {
        ctx->text_pool = vg_string_table_pool(ctx);
    }
    ~string_table_in_use() { ctx->text_pool = saved; }
    string_table_in_use(const string_table_in_use &) = delete;
    string_table_in_use &operator=(const string_table_in_use &) = delete;

private:
    vg_context *ctx;
    vg_text_pool saved;
};

// A loaded palette: with install set it becomes the context's named palette (names, the module's
// name and colours) and the document is remapped to it; with install clear the context keeps
// its palette, the tree is remapped into it, and the loaded names and colours are dropped.
vg_status install_palette(vg_context *ctx, vgit_palette &loaded, int install, const vg_string *module_name,
                          vg_object *root, vg_object *document)
{
    vg_status status = 0;
    vg_named_palette *own = ctx->named_palette;
    if (install && own) {
        vg_string name{};
        if (module_name)
            vgehfk(&status, vgusu2u(&ctx->util, module_name, &name));
        vgit_free_palette(ctx, own);
        own->names = loaded.names;
        own->values = loaded.values;
        own->count = loaded.count;
        own->name = name;
        loaded.names = nullptr;
        loaded.values = nullptr;
        if (ctx->editor.map_colours)
            vgehfk(&status, ctx->editor.map_colours(ctx, own->values, own->count, root, document, 1));
        return status;
    }
    if (ctx->editor.map_colours)
        vgehfk(&status, ctx->editor.map_colours(ctx, loaded.values, loaded.count, root, document, 0));
    loaded.name = {nullptr, 0, 0};
    vgit_free_palette(ctx, &loaded);
    return status;
}

// Each image object of a loaded tree counts one use of its entry in the image table.
vg_status count_image_uses(vg_context *ctx, vg_object *root)
{
    vgu_selection_cell *list = nullptr;
    vg_status status = vgutat(&ctx->util, root, &list, nullptr, nullptr, 0);
    vg_image_table *table = ctx->images;
    while (list) {
        vgu_selection_cell *next = list->next;
        const auto *o = static_cast<const vg_object *>(list->object);
        if (o && o->cls == VG_CLASS_IMAGE && table) {
            const uint16_t index = reinterpret_cast<const vg_image_object *>(o)->index;
            if (index < table->count && table->entries[index])
                ++table->entries[index]->references;
        }
        vg_free(ctx, list);
        list = next;
    }
    return status;
}

}  // namespace

extern "C" {

// Commits a save or delete that went well, rolls back one that did not (a commit that fails
// too), and closes the store.
uint32_t vgit_finish(vg_context *ctx, vgit_location *location, uint32_t status)
{
    ut_context *tk = ctx->util.toolkit;
    if (status == 0 && roscmt(tk, location->store) != 1)
        status = failed;
    if (status != 0)
        rosrol(tk, location->store);
    if (roscls(tk, location->store) != 1)
        status = failed;
    location->store = nullptr;
    return status;
}

uint32_t vgit_tree_from_field(vg_context *ctx, vg_context *derived, uint32_t length, vg_object **root)
{
    *root = nullptr;
    vgu_pool *pool = derived->pool;
    // A field that ends before the root's record holds no tree.
    if (!pool || length <= 8)
        return VG_BAD_STORED_RECORD;
    // Only the bytes the field filled count as used in its last block; the rest of that block
    // was never read from the store and is cleared, so that a field cut short cannot lend a
    // record bytes it does not hold.
    const uint32_t in_last = length - (length - 1) / pool->block_size * pool->block_size;
    pool->bytes_left = pool->block_size - in_last;
    std::memset(pool->current->data + in_last, 0, pool->bytes_left);
    string_table_in_use strings(ctx);
    return vg_load(derived, pool->first->data + 8, ctx, root, 2);
}

uint32_t vgitst(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, vg_object *root)
{
    graphics_context *g = &ctx->util;
    ut_context *tk = g->toolkit;
    if (vgittfd(tk, location, location->store, vgitvgtb, vgitidx) < 1 &&
        vgittcr(tk, location, location->store, vgitvgtb, vgitvgtb[0], vgitvbd, vgitvbf) != 0)
        return failed;
    vg_status status = 0;
    if (location->kind == VGIT_DATABASE_STORE && !location->script_flag)
        vgehfk(&status, vgitdt(g, location, owner, modid, itemid));
    if (vg_is_fatal(status))
        return status;
    vg_context derived{};
    vgu_pool pool{};
    vgehfk(&status, open_pool(ctx, &derived, &pool));
    uint8_t *stored = nullptr;
    if (!vg_is_fatal(status)) {
        string_table_in_use strings(ctx);
        vgehfk(&status, vg_store(ctx, root, &derived, &stored, 1));
    }
    if (!vg_is_fatal(status) && ctx->save_hook)
        vgehfk(&status, ctx->save_hook(ctx, root, &derived, stored));
    // The loader finds the root at byte 8: a tree whose root record went elsewhere cannot be
    // read back, so it is not written.
    if (!vg_is_fatal(status) && (!stored || stored != pool.first->data + 8))
        vgehfk(&status, VG_BAD_STORED_RECORD);
    if (!vg_is_fatal(status)) {
        const int32_t longid = roslid(tk, location->store, "ROSLFDESC", nullptr);
        if (longid < 0)
            vgehfk(&status, failed);
        else if (vgitpl(g, modid, location, longid, pool.first, block_size, pool.block_size - pool.bytes_left) != 0)
            vgehfk(&status, failed);
        else {
            vgit_drawing_row row{const_cast<uint8_t *>(owner), modid, itemid, longid};
            struct {
                long count;
                void *rec[1];
            } list{1, {&row}};
            vgehfk(&status, (uint32_t)vgitins(tk, location, location->store, vgitvgtb,
                                              reinterpret_cast<rosRArr *>(&list), vgitvbd, vgitvbf));
        }
    }
    vg_pool_release(&derived);
    return status;
}

uint32_t vgitlt(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, vg_object **root)
{
    *root = nullptr;
    graphics_context *g = &ctx->util;
    ut_context *tk = g->toolkit;
    if (vgittfd(tk, location, location->store, vgitvgtb, vgitidx) < 1)
        return failed;
    rosQPred preds[3];
    rosQDesc query{0, 0, preds};
    rosRArr *rows = nullptr;
    const int32_t found = vgit_fetch_drawings(tk, location, owner, modid, itemid, &query, &rows);
    if (found != 1 || !rows || rows->count != 1) {
        if (rows)
            vgitfr(tk, location, location->store, rows, vgitvbd, vgitvbf, vgitidx);
        return failed;
    }
    const int32_t longid = static_cast<const vgit_drawing_row *>(rows->recP[0])->longid;
    vgitfr(tk, location, location->store, rows, vgitvbd, vgitvbf, vgitidx);
    vg_context derived{};
    vgu_pool pool{};
    vg_status status = open_pool(ctx, &derived, &pool);
    uint32_t length = 0;
    if (!vg_is_fatal(status)) {
        const uint32_t read = vgitrl(&derived.util, modid, location, longid, pool.first, block_size, &length);
        if (read != 0)
            status = read;
    }
    if (!vg_is_fatal(status))
        vgehfk(&status, vgit_tree_from_field(ctx, &derived, length, root));
    if (!vg_is_fatal(status) && *root && ctx->load_hook)
        vgehfk(&status, ctx->load_hook(&derived, pool.first->data + 8, ctx, *root));
    vg_pool_release(&derived);
    return status;
}

uint32_t vgitmst(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, vg_object *root, uint8_t flags, int delete_strings_first, uint16_t compression)
{
    vg_status status = vgitst(ctx, location, owner, modid, itemid, root);
    if (!vg_is_fatal(status) && (flags & VGIT_CONTENT_PALETTE) && ctx->named_palette)
        vgehfk(&status, vgitsc(ctx, location, ctx->named_palette, owner, modid, itemid));
    if (!vg_is_fatal(status) && (flags & VGIT_CONTENT_FONTS))
        vgehfk(&status, vgitsf(ctx, location, owner, modid, itemid));
    if (!vg_is_fatal(status) && (flags & VGIT_CONTENT_IMAGES))
        vgehfk(&status, vgitsai(ctx, location, owner, modid, itemid, compression));
    if (!vg_is_fatal(status) && (flags & VGIT_CONTENT_STRINGS))
        vgehfk(&status, vgitse(ctx, location, owner, modid, itemid, delete_strings_first));
    // The texts flattening collected live only until they are written.
    vgtxde(ctx);
    return status;
}

uint32_t vgitmlt(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, int install_palette_flag, vg_object **root, vg_object *document, uint8_t flags,
                 const vg_string *module_name)
{
    *root = nullptr;
    uint16_t *map = nullptr;
    uint16_t images = 0;
    vg_status status = 0;
    if (flags & VGIT_CONTENT_STRINGS)
        status = vgitle(ctx, location, owner, modid, itemid);
    // The tree's runs name the fonts by their places in the module's own table: it is read into
    // a table of its own, stands in for the context's while the tree is built, and is merged
    // into the context's afterwards, the runs renumbered.
    vg_font_table fonts{};
    if (!vg_is_fatal(status) && (flags & VGIT_CONTENT_FONTS))
        vgehfk(&status, vgitlf(ctx, location, owner, modid, itemid, &fonts));
    if (!vg_is_fatal(status) && (flags & VGIT_CONTENT_IMAGES))
        vgehfk(&status, vgitlai(ctx, location, owner, modid, itemid, &map, &images));
    vg_font_table *const own = ctx->fonts;
    if (fonts.count)
        ctx->fonts = &fonts;
    if (!vg_is_fatal(status))
        vgehfk(&status, vgitlt(ctx, location, owner, modid, itemid, root));
    if (!vg_is_fatal(status) && *root && fonts.count) {
        const vg_class *c = vg_class_of(ctx, *root);
        if (c && c->ce)
            vgehfk(&status, c->ce(ctx, *root));
        for (uint16_t i = 0; i < fonts.count && !vg_is_fatal(status); ++i) {
            vg_font_entry &e = fonts.entries[i];
            ui_font_request q{};
            q.mask = 0x400;
            if (e.font && uifng(ctx->util.toolkit, static_cast<ui_font *>(e.font), &q) == 0)
                e.description.charset = q.charset;
        }
    }
    ctx->fonts = own;
    if (!vg_is_fatal(status) && *root && fonts.count) {
        uint16_t *font_map = nullptr;
        vgehfk(&status, vgfnmp(ctx, &fonts, *root, &font_map));
        vg_free(ctx, font_map);
    }
    vgit_free_fonts(ctx, &fonts);
    // The strings live only while the tree is built.
    vgtxde(ctx);
    if (!vg_is_fatal(status) && *root && (flags & VGIT_CONTENT_PALETTE)) {
        vgit_palette loaded{};
        int none = 0;
        const uint32_t read = vgit_palette_rows(ctx, location, owner, modid, itemid, &loaded, &none);
        // A drawing saved from a context that kept no palette has no palette rows.
        if (!none) {
            vgehfk(&status, read);
            if (!vg_is_fatal(status))
                vgehfk(&status, install_palette(ctx, loaded, install_palette_flag, module_name, *root, document));
            else
                vgit_free_palette(ctx, &loaded);
        }
    }
    // The tree names images by their stored ids: give it the indexes they have now, then count
    // their uses anew.
    if (!vg_is_fatal(status) && *root && images > 0) {
        const vg_class *c = vg_class_of(ctx, *root);
        if (c && c->mp)
            vgehfk(&status, c->mp(ctx, *root, map, 3));
    }
    vg_free(ctx, map);
    if (!vg_is_fatal(status) && *root && (flags & VGIT_CONTENT_IMAGES))
        vgehfk(&status, count_image_uses(ctx, *root));
    return status;
}

uint32_t vgitmdt(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                 int32_t itemid, uint8_t flags)
{
    ut_context *tk = ctx->util.toolkit;
    vg_status status = 0;
    if (flags & VGIT_CONTENT_STRINGS)
        status = vgitde(ctx, location, owner, modid, itemid);
    if (!vg_is_fatal(status))
        vgehfk(&status, vgitdt(&ctx->util, location, owner, modid, itemid));
    // A store file makes a table with the first row of its kind: a module that never had
    // fonts, a palette or images has no rows of them to remove.
    if (!vg_is_fatal(status) && (flags & VGIT_CONTENT_FONTS) &&
        vgittfd(tk, location, location->store, vgitfotb, vgitidx) >= 1)
        vgehfk(&status, vgitdf(ctx, location, owner, modid, itemid));
    if (!vg_is_fatal(status) && (flags & VGIT_CONTENT_PALETTE) &&
        vgittfd(tk, location, location->store, vgitcltb, vgitidx) >= 1)
        vgehfk(&status, vgitdc(ctx, location, owner, modid, itemid));
    if (!vg_is_fatal(status) && (flags & VGIT_CONTENT_IMAGES) &&
        vgittfd(tk, location, location->store, vgitimtb, vgitidx) >= 1)
        vgehfk(&status, vgitdai(ctx, location, owner, modid, itemid));
    return status;
}

uint32_t vgitsvg(vg_context *ctx, vgit_location *location, const vg_string *name, vg_object *root)
{
    uint8_t owner[260];
    int32_t modid = 0;
    const uint32_t found = vgitgid(&ctx->util, location, VGIT_SAVE, name->text, "vg ", "drawing", &modid, owner);
    if (found != 0)
        return found;
    return vgit_finish(ctx, location, vgitmst(ctx, location, owner, modid, 0, root, VGIT_CONTENT_ALL, 1, 0));
}

uint32_t vgitlvg(vg_context *ctx, vgit_location *location, const vg_string *name, int install_palette,
                 vg_object *document, vg_object **root)
{
    *root = nullptr;
    uint8_t owner[260];
    int32_t modid = 0;
    // A failed lookup leaves the store open, so that the caller can read the store's error.
    const uint32_t found = vgitgid(&ctx->util, location, VGIT_OPEN, name->text, "vg ", "drawing", &modid, owner);
    if (found != 0)
        return found;
    uint32_t status =
        vgitmlt(ctx, location, owner, modid, 0, install_palette, root, document, VGIT_CONTENT_ALL, name);
    if (roscls(ctx->util.toolkit, location->store) != 1)
        vgehfk(&status, failed);
    location->store = nullptr;
    return status;
}

uint32_t vgitdvg(vg_context *ctx, vgit_location *location, const vg_string *name)
{
    uint8_t owner[260];
    int32_t modid = 0;
    const uint32_t found = vgitgid(&ctx->util, location, VGIT_DELETE, name->text, "vg ", "drawing", &modid, owner);
    if (found != 0)
        return found;
    return vgit_finish(ctx, location, vgitmdt(ctx, location, owner, modid, 0, VGIT_CONTENT_ALL));
}

}  // extern "C"
