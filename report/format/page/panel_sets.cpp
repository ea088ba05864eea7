// Panel object sets: the placed objects of a page region gathered per physical panel and
// layer, recycled from page to page and copied for a page held until its late values are
// known; and the emission of a character page's body and margin sets into its cells.
//
// Entry points: panel_set_create, panel_set_fill, panel_set_add_instance, panel_set_copy,
// panel_set_free, panelset_lock, panelset_unlock, page_emit_panels, page_emit_panels_tiled.
//
// A set's panel list holds one list per panel; each holds that panel's layer records. While
// locked, the set keeps the panel list's items and a table of every panel's layer records, so
// emission walks plain arrays.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ca_context.h"
#include "ca_list.h"
#include "hfk_objects.h"
#include "page.h"
#include "run_context.h"

namespace {

enum { PANEL_GRAPHICS_FAILURE = 1800 };

uint32_t no_memory(run_context *rc)
{
    caxer0push(rc->ca, CAXNM_ERR_ALLOC);
    return CAXNM_ERR_ALLOC;
}

int32_t panel_count(const panel_set *set)
{
    return int32_t(set->across) * int32_t(set->down);
}

panel_layer *layer_at(run_context *rc, const panel_set *set, int32_t panel, uint16_t layer)
{
    auto *layers = reinterpret_cast<ca_list *>(calpitem(rc->ca, set->panels, panel));
    return layers ? reinterpret_cast<panel_layer *>(calpitem(rc->ca, layers, layer)) : nullptr;
}

void free_layer(run_context *rc, panel_layer *layer)
{
    rtarr_free(rc, &layer->entries);
    rtarr_free(rc, &layer->graphics);
    rmem_free(rc, layer);
}

uint32_t new_layer(run_context *rc, int32_t bitmap, panel_layer **out)
{
    *out = nullptr;
    auto *layer = static_cast<panel_layer *>(rmem_alloc(rc, sizeof(panel_layer)));
    if (!layer)
        return no_memory(rc);
    std::memset(layer, 0, sizeof *layer);
    if (rtarr_init(rc, &layer->entries, sizeof(panel_entry)) ||
        (bitmap && rtarr_init(rc, &layer->graphics, sizeof(vg_object *)))) {
        free_layer(rc, layer);
        return CAXNM_ERR_ALLOC;
    }
    *out = layer;
    return 0;
}

// Gives every panel its layer records up to `layers`, emptying the ones a recycled set kept.
uint32_t ready_panels(run_context *rc, panel_set *set, uint16_t layers, int32_t panels)
{
    for (int32_t p = 0; p < panels; ++p) {
        auto *list = p < calpnitems(rc->ca, set->panels)
                         ? reinterpret_cast<ca_list *>(calpitem(rc->ca, set->panels, p))
                         : nullptr;
        if (!list) {
            if (!(list = calpcreate(rc->ca, 0, nullptr)))
                return no_memory(rc);
            if (calpinsert(rc->ca, set->panels, -2, reinterpret_cast<uintptr_t>(list))) {
                calpdestroy(rc->ca, list);
                return no_memory(rc);
            }
        }
        for (uint16_t l = 0; l < layers; ++l) {
            if (l < calpnitems(rc->ca, list)) {
                auto *layer = reinterpret_cast<panel_layer *>(calpitem(rc->ca, list, l));
                layer->entries.count = 0;
                layer->graphics.count = 0;
                continue;
            }
            panel_layer *layer = nullptr;
            if (uint32_t e = new_layer(rc, set->bitmap, &layer))
                return e;
            if (calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(layer))) {
                free_layer(rc, layer);
                return no_memory(rc);
            }
        }
    }
    return 0;
}

uint32_t append(run_context *rc, panel_set *set, int32_t panel, uint16_t layer, const panel_entry &entry,
                vg_object *graphic)
{
    panel_layer *l = layer_at(rc, set, panel, layer);
    if (!l)
        return no_memory(rc);
    return set->bitmap ? rtarr_insert(rc, &l->graphics, -1, &graphic) : rtarr_insert(rc, &l->entries, -1, &entry);
}

uint32_t cancel_check(run_context *rc)
{
    if (rc->cancel_check)
        if (int32_t code = rc->cancel_check(rc)) {
            caxer0push(rc->ca, uint32_t(code));
            return uint32_t(code);
        }
    return 0;
}

} // namespace

uint32_t panel_set_create(run_context *rc, int32_t bitmap, vg_context *graphics, const panel_instance_calls *calls,
                          uint16_t layers, uint16_t across, uint16_t down, int32_t panel_width,
                          int32_t panel_height, panel_set **inout)
{
    panel_set *set = *inout;
    if (!set) {
        set = static_cast<panel_set *>(rmem_alloc(rc, sizeof(panel_set)));
        if (!set)
            return no_memory(rc);
        std::memset(set, 0, sizeof *set);
        set->bitmap = bitmap;
        if (!(set->panels = calpcreate(rc->ca, 0, nullptr))) {
            rmem_free(rc, set);
            return no_memory(rc);
        }
    }
    set->graphics = graphics;
    set->calls = calls;
    if (uint32_t e = ready_panels(rc, set, layers, int32_t(across) * int32_t(down))) {
        panel_set_free(rc, set, 0);
        *inout = nullptr;
        return e;
    }
    set->layer_count = layers;
    set->across = across;
    set->down = down;
    set->panel_width = panel_width;
    set->panel_height = panel_height;
    set->total_width = panel_width * across;
    set->total_height = panel_height * down;
    *inout = set;
    return 0;
}

uint32_t panel_set_add_instance(run_context *rc, panel_set *set, uint16_t layer, const void *object,
                                void *instance, vg_object *graphic, int32_t x, int32_t y, int32_t width,
                                int32_t height)
{
    if (layer >= set->layer_count || (set->bitmap && !graphic))
        return 0;
    const panel_entry entry{object, instance, x, y, 0};
    uint32_t result = 0;
    if (panel_count(set) == 1) {
        result = append(rc, set, 0, layer, entry, graphic);
    } else {
        // Every panel the object's rectangle touches, clamped to the last column and row.
        auto cell = [](int32_t at, int32_t size, uint16_t count) {
            const int32_t n = size > 0 ? std::max(at, 0) / size : 0;
            return std::min<int32_t>(n, count - 1);
        };
        const int32_t c0 = cell(x, set->panel_width, set->across);
        const int32_t c1 = cell(x + std::max(width, 1) - 1, set->panel_width, set->across);
        const int32_t r0 = cell(y, set->panel_height, set->down);
        const int32_t r1 = cell(y + std::max(height, 1) - 1, set->panel_height, set->down);
        bool first = true;
        for (int32_t r = r0; r <= r1 && !result; ++r)
            for (int32_t c = c0; c <= c1 && !result; ++c) {
                vg_object *own = graphic;
                if (set->bitmap && !first &&
                    (vg_is_fatal(vg_copy(set->graphics, graphic, set->graphics, &own)) || !own)) {
                    caxer0push(rc->ca, PANEL_GRAPHICS_FAILURE);
                    return PANEL_GRAPHICS_FAILURE;
                }
                if ((result = append(rc, set, r * set->across + c, layer, entry, own)) && own != graphic)
                    vg_destroy(set->graphics, own);
                first = false;
            }
    }
    return result ? result : cancel_check(rc);
}

namespace {

uint32_t add_one(run_context *rc, panel_set *set, const lout_instance *o, int32_t x, int32_t y, panel_make_fn make,
                 void *user)
{
    vg_object *graphic = nullptr;
    if (set->bitmap && make)
        if (uint32_t e = make(rc, o, x, y, user, &graphic))
            return e;
    return panel_set_add_instance(rc, set, o->layer, o->object, o->instance, graphic, x, y, o->width, o->height);
}

uint32_t fill_chain(run_context *rc, panel_set *set, lout_instance *first, int32_t x, int32_t y, panel_make_fn make,
                    void *user)
{
    for (lout_instance *o = first; o; o = o->next)
        if (uint32_t e = panel_set_fill(rc, set, o, x, y, make, user))
            return e;
    return 0;
}

} // namespace

uint32_t panel_set_fill(run_context *rc, panel_set *set, lout_instance *o, int32_t x, int32_t y, panel_make_fn make,
                        void *user)
{
    x += o->x;
    y += o->y;
    if (!o->nothing_placed) {
        uint32_t e = 0;
        switch (o->kind) {
        case 0:
            // Rows are added once each; the frame itself is drawn by its rows.
            for (lout_instance *chain : o->rows)
                for (lout_instance *row = chain; row && !e; row = row->next) {
                    if (row->added)
                        continue;
                    const int32_t rx = x + row->x, ry = y + row->y;
                    e = fill_chain(rc, set, row->body, rx, ry, make, user);
                    if (!e) {
                        lout_instance entry = *row;
                        entry.object = o->object;
                        entry.layer = o->layer;
                        e = add_one(rc, set, &entry, rx, ry, make, user);
                    }
                    row->added = 1;
                }
            break;
        case 1:
        case 2:
            e = fill_chain(rc, set, o->body, x, y, make, user);
            if (!e)
                e = add_one(rc, set, o, x, y, make, user);
            break;
        default:
            e = add_one(rc, set, o, x, y, make, user);
            break;
        }
        if (e)
            return e;
        if (o->kind != 0)
            o->nothing_placed = 1;
    }
    if (uint32_t e = fill_chain(rc, set, o->first_chain, x, y, make, user))
        return e;
    return fill_chain(rc, set, o->second_chain, x, y, make, user);
}

uint32_t panel_set_copy(run_context *rc, const panel_set *set, panel_set **out)
{
    *out = nullptr;
    const int32_t panels = panel_count(set);
    // The layers that, in some panel, start with an instance not yet refreshed.
    std::vector<uint16_t> layers;
    for (uint16_t l = 0; l < set->layer_count; ++l)
        for (int32_t p = 0; p < panels; ++p) {
            const panel_layer *layer = layer_at(rc, set, p, l);
            if (layer && layer->entries.count > 0 &&
                !reinterpret_cast<const panel_entry *>(layer->entries.data)->refreshed) {
                layers.push_back(l);
                break;
            }
        }
    if (layers.empty())
        return 0;
    panel_set *copy = nullptr;
    if (uint32_t e = panel_set_create(rc, set->bitmap, set->graphics, set->calls, uint16_t(layers.size()), set->across,
                                      set->down, set->panel_width, set->panel_height, &copy))
        return e;
    for (int32_t p = 0; p < panels; ++p)
        for (size_t k = 0; k < layers.size(); ++k) {
            const panel_layer *from = layer_at(rc, set, p, layers[k]);
            panel_layer *to = layer_at(rc, copy, p, uint16_t(k));
            for (int16_t i = 0; from && i < from->entries.count; ++i) {
                panel_entry entry = reinterpret_cast<const panel_entry *>(from->entries.data)[i];
                void *instance = nullptr;
                if (entry.instance && set->calls && set->calls->copy) {
                    if (uint32_t e = set->calls->copy(rc, entry.instance, &instance)) {
                        panel_set_free(rc, copy, 1);
                        return e;
                    }
                }
                entry.instance = instance;
                entry.refreshed = 1;
                if (uint32_t e = rtarr_insert(rc, &to->entries, -1, &entry)) {
                    if (instance && set->calls->release)
                        set->calls->release(rc, instance);
                    panel_set_free(rc, copy, 1);
                    return e;
                }
            }
        }
    *out = copy;
    return 0;
}

void panel_set_free(run_context *rc, panel_set *set, int32_t release)
{
    if (!set)
        return;
    panelset_unlock(rc, set);
    for (int32_t p = 0; p < calpnitems(rc->ca, set->panels); ++p) {
        auto *layers = reinterpret_cast<ca_list *>(calpitem(rc->ca, set->panels, p));
        for (int32_t l = 0; layers && l < calpnitems(rc->ca, layers); ++l) {
            auto *layer = reinterpret_cast<panel_layer *>(calpitem(rc->ca, layers, l));
            if (release && set->calls && set->calls->release)
                for (int16_t i = 0; i < layer->entries.count; ++i)
                    if (void *instance = reinterpret_cast<panel_entry *>(layer->entries.data)[i].instance)
                        set->calls->release(rc, instance);
            free_layer(rc, layer);
        }
        if (layers)
            calpdestroy(rc->ca, layers);
    }
    calpdestroy(rc->ca, set->panels);
    rmem_free(rc, set->locked_layers);
    rmem_free(rc, set);
}

uint32_t panelset_lock(run_context *rc, panel_set *set)
{
    if (set->locked_panels)
        return 0;
    const int32_t panels = calpnitems(rc->ca, set->panels);
    if (panels > set->locked_capacity) {
        auto *table = static_cast<uintptr_t **>(rmem_realloc(rc, set->locked_layers, size_t(panels) * sizeof(uintptr_t *)));
        if (!table)
            return no_memory(rc);
        set->locked_layers = table;
        set->locked_capacity = panels;
    }
    calplock(rc->ca, set->panels);
    set->locked_panels = set->panels->locked_items;
    for (int32_t p = 0; p < panels; ++p) {
        auto *layers = reinterpret_cast<ca_list *>(set->locked_panels[p]);
        calplock(rc->ca, layers);
        set->locked_layers[p] = layers->locked_items;
    }
    return 0;
}

void panelset_unlock(run_context *rc, panel_set *set)
{
    if (!set->locked_panels)
        return;
    for (int32_t p = 0; p < calpnitems(rc->ca, set->panels); ++p) {
        calpunlock(rc->ca, reinterpret_cast<ca_list *>(set->locked_panels[p]));
        set->locked_layers[p] = nullptr;
    }
    calpunlock(rc->ca, set->panels);
    set->locked_panels = nullptr;
}

panel_layer *panelset_layer(const panel_set *set, int32_t panel, uint16_t layer)
{
    if (!set->locked_panels || panel < 0 || panel >= panel_count(set) || layer >= set->layer_count)
        return nullptr;
    return reinterpret_cast<panel_layer *>(set->locked_layers[panel][layer]);
}

namespace {

// The page's painting window, in cells of the whole page.
void set_window(page_buffer *page, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    page->first_column = std::max(x0, 0);
    page->first_row = std::max(y0, 0);
    page->end_column = std::min(x1, page->width);
    page->end_row = std::min(y1, page->height);
}

} // namespace

uint32_t page_emit_panels(run_context *rc, const panel_set *body, page_buffer *page, page_emit_fn emit, void *user)
{
    if (!body)
        return 0;
    auto *set = const_cast<panel_set *>(body);
    set_window(page, 0, 0, set->total_width, set->total_height);
    uint32_t result = panelset_lock(rc, set);
    // Layers outermost: every panel's lower layer is painted before any panel's next one.
    for (uint16_t l = 0; l < set->layer_count && !result; ++l)
        for (int32_t p = 0; p < panel_count(set) && !result; ++p) {
            const panel_layer *layer = panelset_layer(set, p, l);
            for (int16_t i = 0; layer && i < layer->entries.count && !result; ++i) {
                const panel_entry &e = reinterpret_cast<const panel_entry *>(layer->entries.data)[i];
                if (e.instance)
                    result = emit(rc, page, &e, e.x, e.y, user);
            }
        }
    panelset_unlock(rc, set);
    set_window(page, 0, 0, page->width, page->height);
    return result;
}

uint32_t page_emit_panels_tiled(run_context *rc, const panel_set *margin, page_buffer *page,
                                const page_layout_panels *layout, page_emit_fn emit, void *user)
{
    if (!margin)
        return 0;
    auto *set = const_cast<panel_set *>(margin);
    uint32_t result = panelset_lock(rc, set);
    for (int32_t i = 0; i < set->down && !result; ++i)
        for (int32_t j = 0; j < set->across && !result; ++j) {
            const int32_t p = i * set->across + j;
            const int32_t ox = layout->origins ? layout->origins[p][0] : 0;
            const int32_t oy = layout->origins ? layout->origins[p][1] : 0;
            const int32_t x0 = ox + j * layout->panel_width, y0 = oy + i * layout->panel_height;
            set_window(page, x0, y0, x0 + set->panel_width, y0 + set->panel_height);
            // The margin's own coordinates run across its panels: panel p's objects are
            // brought to its corner and placed on the page's panel p.
            const int32_t dx = x0 - j * set->panel_width, dy = y0 - i * set->panel_height;
            for (uint16_t l = 0; l < set->layer_count && !result; ++l) {
                const panel_layer *layer = panelset_layer(set, p, l);
                for (int16_t k = 0; layer && k < layer->entries.count && !result; ++k) {
                    const panel_entry &e = reinterpret_cast<const panel_entry *>(layer->entries.data)[k];
                    if (e.instance)
                        result = emit(rc, page, &e, e.x + dx, e.y + dy, user);
                }
            }
        }
    panelset_unlock(rc, set);
    set_window(page, 0, 0, page->width, page->height);
    return result;
}
