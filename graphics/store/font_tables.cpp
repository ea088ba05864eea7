// A drawing's font table as VG_FONT rows: saved from the context's table, read back into a new
// table with a toolkit font found for each used entry, and removed.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "hfk_objects.h"
#include "kolvane.h"
#include "vgit.h"

namespace {

const uint32_t failed = (uint32_t)VGIT_STORE_FAILED;

struct list_free {
    void operator()(rosRArr *list) const { std::free(list); }
};
using row_list = std::unique_ptr<rosRArr, list_free>;

// A record list for the store's insert and delete: the count, then the row addresses.
row_list list_of(const std::vector<void *> &rows)
{
    auto *list = static_cast<rosRArr *>(std::malloc(sizeof(rosRArr) + rows.size() * sizeof(void *)));
    if (list) {
        list->count = long(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            list->recP[i] = rows[i];
    }
    return row_list(list);
}

int32_t text_length(const vg_string &s)
{
    return s.length == -1 && s.text ? int32_t(std::strlen(s.text)) : s.length;
}

// The toolkit font for a description: by alias, then by best match.
void *find_font(ut_context *tk, const vg_font_description &d)
{
    ui_font_request r;
    vg_font_request(&d, &r);
    void *font = uifnmlk(tk, &r, nullptr);
    return font ? font : uifnlk(tk, &r);
}

// One entry from a row; a name that cannot be copied leaves the entry without it. In place, the
// entry points at the row's name and its font is looked up only by alias and best match.
vg_status fill_entry(vg_context *ctx, const vgit_font_row &row, vg_font_entry *e, bool in_place = false)
{
    std::memset(e, 0, sizeof *e);
    // The entry is used as often as when it was saved, so that a merge counts those uses.
    e->uses = int32_t(row.count);
    vg_font_description &d = e->description;
    d.mask = 0x7ff;
    d.size = row.font_size;
    d.words[0] = row.style;
    d.words[1] = row.weight;
    d.words[2] = row.width ? row.width : 5;
    d.words[3] = row.imagetext;
    d.words[4] = row.kerning;
    d.substitute = d.synthesize = 1;
    d.charset = row.char_set;
    if (!row.name || row.count == 0) {
        d.mask &= ~0x2u;
        d.face = {nullptr, 0, ctx->util.charset};
        return 0;
    }
    const int32_t length = row.name_len == 0xFFFF ? int32_t(std::strlen(reinterpret_cast<char *>(row.name)))
                                                  : int32_t(row.name_len);
    if (in_place) {
        d.face = {reinterpret_cast<char *>(row.name), length, row.name_set};
        d.word1 = uint32_t(reinterpret_cast<uintptr_t>(ctx->current_surface));
        e->font = find_font(ctx->util.toolkit, d);
        return 0;
    }
    void *copy = nullptr;
    vg_status status = vg_alloc(ctx, &copy, size_t(length) + 1);
    if (status != 0 || !copy) {
        d.mask &= ~0x2u;
        return status ? status : VG_POOL_NO_MEMORY;
    }
    std::memcpy(copy, row.name, size_t(length));
    static_cast<char *>(copy)[length] = 0;
    d.face = {static_cast<char *>(copy), length, row.name_set};
    e->font = find_font(ctx->util.toolkit, d);
    if (!e->font && ctx->util.charset && d.face.charset != ctx->util.charset) {
        // The face name is not known in its own character set: try it in the context's.
        vg_string converted{nullptr, 0, ctx->util.charset};
        status = vgusce(&ctx->util, &converted, &d.face);
        if (status == 0 && converted.text) {
            vg_free(ctx, d.face.text);
            d.face = converted;
            d.charset = ctx->util.charset;
            e->font = find_font(ctx->util.toolkit, d);
        }
        d.charset = row.char_set;
    }
    return status;
}

}  // namespace

extern "C" {

void vgit_free_fonts(vg_context *ctx, vg_font_table *fonts)
{
    for (uint16_t i = 0; i < fonts->count; ++i)
        if (fonts->entries[i].description.mask & 0x2)
            vg_free(ctx, fonts->entries[i].description.face.text);
    vg_free(ctx, fonts->entries);
    *fonts = {};
}

uint32_t vgitdf(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid)
{
    ut_context *tk = ctx->util.toolkit;
    if (vgittfd(tk, location, location->store, vgitfotb, vgitidx) < 1)
        return failed;
    rosQPred preds[3];
    rosQDesc query{0, 0, preds};
    if (vgit_item_query(tk, location, &query, owner, &modid, &itemid) != 0)
        return failed;
    vgit_font_row key{};
    key.owner = const_cast<uint8_t *>(owner);
    key.modid = modid;
    key.itemid = itemid;
    row_list list = list_of({&key});
    // A store file answers a delete that finds no rows with -101: nothing was left to remove.
    const int32_t deleted =
        list ? vgitdel(tk, location, location->store, vgitfotb, list.get(), vgitfbd, vgitfbf, &query, vgitidx) : 0;
    return deleted == 1 || deleted == -101 ? 0 : failed;
}

uint32_t vgitsf(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid)
{
    ut_context *tk = ctx->util.toolkit;
    if (vgittfd(tk, location, location->store, vgitfotb, vgitidx) < 1 &&
        vgittcr(tk, location, location->store, vgitfotb, vgitfotb[0], vgitfbd, vgitfbf) != 0) {
        vgiterr(ctx, "vgitsf : rostcr()", location->store);
        return failed;
    }
    vg_status status = 0;
    if (location->kind == VGIT_DATABASE_STORE && !location->script_flag)
        vgehfk(&status, vgitdf(ctx, location, owner, modid, itemid));
    const vg_font_table *table = ctx->fonts;
    if (vg_is_fatal(status) || !table || table->count == 0)
        return status;
    vgit_font_row *rows = nullptr;
    vgehfk(&status, vgittf(ctx, &rows, owner, modid, itemid));
    if (!rows)
        return status;
    std::vector<void *> addresses;
    for (uint16_t i = 0; i < table->count; ++i)
        addresses.push_back(&rows[i]);
    row_list list = list_of(addresses);
    vgehfk(&status, list ? (uint32_t)vgitins(tk, location, location->store, vgitfotb, list.get(), vgitfbd, vgitfbf)
                         : VG_POOL_NO_MEMORY);
    vg_free(ctx, rows);
    return status;
}

uint32_t vgittf(vg_context *ctx, vgit_font_row **out, const uint8_t *owner, int32_t modid, int32_t itemid)
{
    *out = nullptr;
    const vg_font_table *table = ctx->fonts;
    if (!table || table->count == 0)
        return 0;
    void *block = nullptr;
    const vg_status status = vg_alloc(ctx, &block, sizeof(vgit_font_row) * table->count);
    if (!block)
        return status;
    auto *rows = static_cast<vgit_font_row *>(block);
    for (uint16_t i = 0; i < table->count; ++i) {
        const vg_font_entry &e = table->entries[i];
        const vg_font_description &d = e.description;
        const bool named = (d.mask & 0x2) && d.face.text;
        rows[i] = {const_cast<uint8_t *>(owner),
                   modid,
                   itemid,
                   i,
                   uint32_t(e.uses),
                   named ? reinterpret_cast<uint8_t *>(d.face.text) : nullptr,
                   uint16_t(d.face.charset),
                   uint16_t(named ? text_length(d.face) : 0),
                   uint16_t(d.size),
                   uint16_t(d.words[0]),
                   uint16_t(d.words[1]),
                   uint16_t(d.words[2]),
                   uint8_t(d.words[3]),
                   uint8_t(d.words[4]),
                   uint16_t(d.charset)};
    }
    *out = rows;
    return status;
}

uint32_t vgitlf(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid, vg_font_table *fonts)
{
    *fonts = {};
    ut_context *tk = ctx->util.toolkit;
    if (vgittfd(tk, location, location->store, vgitfotb, vgitidx) < 1)
        return failed;
    rosQPred preds[3];
    rosQDesc query{0, 0, preds};
    if (vgit_item_query(tk, location, &query, owner, &modid, &itemid) != 0)
        return failed;
    // FONTID follows the conditions' columns: the fourth column of a database row, the second
    // of a file row.
    rosqos(tk, &query, location->kind == VGIT_DATABASE_STORE ? 4 : 2);
    rosRArr *rows = nullptr;
    const int32_t found = vgitfet(tk, location, location->store, vgitfotb, &rows, vgitfbd, vgitfbf, &query, vgitidx);
    if (found == -101 || (found == 1 && (!rows || rows->count == 0))) {
        if (rows)
            vgitfr(tk, location, location->store, rows, vgitfbd, vgitfbf, vgitidx);
        return 0;
    }
    if (found != 1)
        return failed;
    vg_status status = 0;
    void *entries = nullptr;
    if (rows->count > 0xFFFF)
        status = failed;
    else
        status = vg_alloc(ctx, &entries, sizeof(vg_font_entry) * size_t(rows->count));
    if (status == 0 && entries) {
        fonts->entries = static_cast<vg_font_entry *>(entries);
        for (long i = 0; i < rows->count; ++i) {
            const vg_status s = fill_entry(ctx, *static_cast<const vgit_font_row *>(rows->recP[i]), &fonts->entries[i]);
            ++fonts->count;
            vgehfk(&status, s);
            if (vg_is_fatal(status))
                break;
        }
    }
    vgitfr(tk, location, location->store, rows, vgitfbd, vgitfbf, vgitidx);
    return status;
}

uint32_t vgitpf(vg_context *ctx, const vgit_font_row *rows, uint16_t count, vg_object *root)
{
    if (count == 0)
        return 0;
    void *block = nullptr;
    vg_status status = vg_alloc(ctx, &block, size_t(count) * sizeof(vg_font_entry));
    if (!block)
        return status ? status : vg_status(VG_POOL_NO_MEMORY);
    vg_font_table stored{static_cast<vg_font_entry *>(block), count, 0};
    for (uint16_t i = 0; i < count; ++i)
        vgehfk(&status, fill_entry(ctx, rows[i], &stored.entries[i], true));
    uint16_t *map = nullptr;
    vgehfk(&status, vgfnmp(ctx, &stored, root, &map));
    vg_free(ctx, map);
    // The names were the rows'; the merge kept copies of what it took.
    vg_free(ctx, block);
    return status;
}

}  // extern "C"
