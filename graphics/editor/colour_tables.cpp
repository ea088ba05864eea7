// Colour tables: a table realised in the toolkit's colour map, installed into the context with
// the colours of a kept tree remapped onto it, or objects that arrive with a table of their own
// remapped onto the context's; the toolkit colours of descriptions; freeing the tables; the
// colour dialog's overview grid.
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "vgi_dialogs.h"
#include "vgi_editor.h"

namespace {

// Colour indices in objects are bytes: a map covers all of them, entries past the source
// table's end (colours it does not define) going to 0, so no index read from a drawing can
// reach past the map.
constexpr uint16_t map_span = 256;

auto *palette_of(vg_context *ctx) { return static_cast<ui_palette *>(ctx->colours.colour_map); }

} // namespace

extern "C" vg_status vgi_colour_index_map(vg_context *ctx, const ui_colour *target, uint16_t target_count,
                                          const ui_colour *source, uint16_t source_count, uint16_t **out) {
    *out = nullptr;
    uint16_t *map = nullptr;
    vg_status status = vgioca(ctx, target, target_count, source, source_count, &map);
    if (vg_is_fatal(status))
        return status;
    const uint16_t span = source_count > map_span ? source_count : map_span;
    void *block = nullptr;
    vgehfk(&status, vg_alloc(ctx, &block, size_t(span) * sizeof(uint16_t)));
    if (!block) {
        vg_free(ctx, map);
        return status;
    }
    auto *padded = static_cast<uint16_t *>(block);
    for (uint16_t i = 0; i < span; ++i)
        padded[i] = map && i < source_count ? map[i] : 0;
    vg_free(ctx, map);
    *out = padded;
    return status;
}

namespace {

vg_status remap(vg_context *ctx, vg_object *objects, const uint16_t *map) {
    if (!objects)
        return 0;
    const vg_class *c = vg_class_of(ctx, objects);
    return c && c->mp ? c->mp(ctx, objects, map, 1) : 0;
}

} // namespace

extern "C" {

vg_status vgiocr(vg_context *ctx, const ui_colour *table, uint16_t count, ui_colour **current, int realise) {
    vg_colour_fields &f = ctx->colours;
    *current = f.table;
    if (!realise)
        return 0;
    vg_status status = 0;
    for (uint16_t i = 0; i < f.realised && i < count; ++i) {
        if (!table[i].mask)
            continue;
        ui_colour change = table[i];
        change.mask = 10;
        change.index = f.indexes[i];
        if (uicoch(ctx->util.toolkit, palette_of(ctx), &change) != 0)
            vgetk(ctx->util.toolkit, &status);
    }
    if (f.realised >= count)
        return status;
    void *block = f.indexes;
    const vg_status grown = block ? vg_realloc(ctx, &block, size_t(count) * sizeof(int32_t))
                                  : vg_alloc(ctx, &block, size_t(count) * sizeof(int32_t));
    vgehfk(&status, grown);
    if (vg_is_fatal(grown) || !block)
        return status;
    f.indexes = static_cast<int32_t *>(block);
    for (uint16_t i = f.realised; i < count; ++i) {
        f.indexes[i] = 0;
        ui_colour add = table[i];
        add.mask = 3;
        int32_t index = 0;
        if (uicoad(ctx->util.toolkit, palette_of(ctx), &add, &index) == 0)
            f.indexes[i] = index;
    }
    return status;
}

vg_status vgiocm(vg_context *ctx, ui_colour *table, uint16_t count, vg_object *imported, vg_object *kept,
                 int install) {
    vg_colour_fields &f = ctx->colours;
    uint16_t *map = nullptr;
    vg_status status = 0;
    if (!install) {
        vgehfk(&status, vgi_colour_index_map(ctx, f.table, f.count, table, count, &map));
        if (vg_is_fatal(status))
            return status;
        vgehfk(&status, remap(ctx, imported, map));
        vg_free(ctx, map);
        return status;
    }
    ui_colour *old = nullptr;
    vgehfk(&status, vgiocr(ctx, table, count, &old, 1));
    if (vg_is_fatal(status))
        return status;
    // Positions past the old table's own end are undefined colours, however many are realised.
    const uint16_t old_count = old ? (f.count < f.realised ? f.count : f.realised) : 0;
    vgehfk(&status, vgi_colour_index_map(ctx, table, count, old, old_count, &map));
    if (vg_is_fatal(status))
        return status;
    vgehfk(&status, remap(ctx, kept, map));
    vg_free(ctx, old);
    if (count > f.realised && f.indexes)
        f.realised = count;
    f.table = table;
    f.count = count;
    vg_free(ctx, map);
    return status;
}

vg_status vgiocc(vg_context *ctx, uint16_t count, const ui_colour *descriptions, int32_t **indexes) {
    *indexes = nullptr;
    void *block = nullptr;
    if (const vg_status s = vg_alloc(ctx, &block, size_t(count) * sizeof(int32_t)); !block)
        return s ? s : vg_status(VG_POOL_NO_MEMORY);
    auto *out = static_cast<int32_t *>(block);
    *indexes = out;
    for (uint16_t i = 0; i < count; ++i) {
        out[i] = 0;
        if (uicoad(ctx->util.toolkit, palette_of(ctx), &descriptions[i], &out[i]) != 0) {
            vg_status status = 0;
            vgetk(ctx->util.toolkit, &status);
            return status;
        }
    }
    return 0;
}

vg_status vgiodc(vg_context *ctx, char **names, uint16_t count) {
    if (names) {
        for (uint16_t i = 0; i < count; ++i)
            vg_free(ctx, names[i]);
        vg_free(ctx, names);
    }
    return 0;
}

vg_colour_fields *vgiode(vg_context *ctx) {
    vg_colour_fields &f = ctx->colours;
    // The names follow the table; after a shorter table they may be fewer than realised.
    vgiodc(ctx, f.names, f.count < f.realised ? f.count : f.realised);
    f.names = nullptr;
    vg_free(ctx, f.indexes);
    f.indexes = nullptr;
    vg_free(ctx, f.table);
    f.table = nullptr;
    f.count = 0;
    vg_free(ctx, f.name.text);
    f.name = vg_string{};
    f.realised = 0;
    return &f;
}

void vgiodm(void) {}

} // extern "C"

// The colour dialog's overview: 6 rows of 38 cells, each realised colour in its own cell and
// toolkit colour 2 in the rest, every cell outlined in the view's foreground. The view's event
// data is the dialog's record, through which the grid finds its graphics context; the caller
// has begun drawing in the view.
extern "C" vg_status vgiood(ut_context *tk, ui_view *view) {
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK | UIVA_FOREGROUND;
    if (!view || uivwg(tk, view, &a) != 0 || !a.user_data)
        return VGI_TOOLKIT_REFUSED;
    const auto *dialog = static_cast<const vgi_dialog *>(a.user_data);
    const vg_context *ctx = vgu_object_context(dialog->ctx);
    constexpr int16_t columns = 38, rows = 6, cell = 10;
    for (int16_t n = 0; n < columns * rows; ++n) {
        const ui_rect r{int16_t((n % columns) * cell), int16_t((n / columns) * cell), cell, cell};
        uigrsf(tk, n < ctx->colours.realised && ctx->colours.indexes ? ctx->colours.indexes[n] : 2);
        uiofrt(tk, &r);
        uigrsf(tk, int32_t(a.foreground));
        uiort(tk, &r);
    }
    return 0;
}
