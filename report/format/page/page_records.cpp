// The page buffer calls of the output drivers that character-mode formatting stands on:
// block sizes, creation and destruction of a page buffer, and the page's ordered list of
// printer codes. The drivers own page records; these keep to what the formatter needs.
#include <algorithm>
#include <cstring>

#include "ca_context.h"
#include "graphics_classes.h"
#include "hfk_objects.h"
#include "images.h"
#include "page.h"
#include "run_context.h"

bool page_buffer_block_sizes(run_context *, int32_t width, int32_t height, int32_t wide, uint32_t *block_count,
                             uint32_t *rows_per_block, uint32_t *block_bytes)
{
    if (width < 0 || height < 0)
        return false;
    uint32_t row = static_cast<uint32_t>(width + 1) * (wide ? 2 : 1);
    uint32_t most = PAGE_BLOCK_LIMIT / row;
    if (most == 0)
        return false;
    if (height == 0) {
        *rows_per_block = most;
        *block_count = 0;
        *block_bytes = most * row;
        return true;
    }
    // The lines are spread evenly over the fewest blocks that hold them.
    const uint32_t lines = static_cast<uint32_t>(height);
    *block_count = (lines - 1) / most + 1;
    *rows_per_block = (lines - 1) / *block_count + 1;
    *block_bytes = *rows_per_block * row;
    return true;
}

uint32_t page_buffer_create(run_context *rc, int32_t width, int32_t height, int32_t section_kind, int32_t wide,
                            ca_virtual_memory *vm, const chr_settings *settings, page_buffer **out)
{
    *out = nullptr;
    uint32_t count = 0, rows = 0, bytes = 0;
    if (!page_buffer_block_sizes(rc, width, height, wide, &count, &rows, &bytes) || count == 0) {
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    auto *page = static_cast<page_buffer *>(rmem_alloc(rc, sizeof(page_buffer)));
    if (!page) {
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    page->width = width;
    page->height = height;
    page->section_kind = section_kind;
    page->wide = wide;
    page->rows_per_block = rows;
    page->block_count = count;
    page->text_store.block_size = bytes;
    page->attribute_store.block_size = wide ? bytes / 2 : bytes;
    page->text_blocks = static_cast<unsigned char **>(rmem_alloc(rc, count * sizeof(unsigned char *)));
    page->attribute_blocks = static_cast<unsigned char **>(rmem_alloc(rc, count * sizeof(unsigned char *)));
    if (!page->text_blocks || !page->attribute_blocks) {
        rmem_free(rc, page->text_blocks);
        rmem_free(rc, page->attribute_blocks);
        rmem_free(rc, page);
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    if (uint32_t status = page_marks_create(rc, page)) {
        rmem_free(rc, page->text_blocks);
        rmem_free(rc, page->attribute_blocks);
        rmem_free(rc, page);
        return status;
    }
    page->first_column = 0;
    page->end_column = width;
    page->first_row = 0;
    page->end_row = height;
    page->vm = vm;
    page->settings = settings;
    *out = page;
    return 0;
}

void page_destroy(run_context *rc, page_buffer *page)
{
    if (!page)
        return;
    page_release_buffers(rc, page);
    rmem_free(rc, page->text_blocks);
    rmem_free(rc, page->attribute_blocks);
    page_marks_free(rc, page);
    rmem_free(rc, page);
}

uint32_t page_marks_create(run_context *rc, page_buffer *page)
{
    page->code_count = 0;
    page->codes = static_cast<page_code *>(rmem_alloc(rc, sizeof(page_code)));
    if (!page->codes) {
        page->code_capacity = 0;
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    page->code_capacity = 1;
    return 0;
}

void page_marks_free(run_context *rc, page_buffer *page)
{
    rmem_free(rc, page->codes);
    page->codes = nullptr;
    page->code_count = page->code_capacity = 0;
}

// A cell's codes lie side by side in the list: those before and inside an object sort at
// its column, those after it at the next column, ahead of that column's own.
int32_t page_find_first_mark(run_context *, const page_buffer *page, int32_t line, int32_t column, int32_t *order,
                             uint16_t *code)
{
    for (uint32_t i = 0; i < page->code_count && page->codes[i].row <= line; ++i) {
        const page_code &c = page->codes[i];
        if (c.row == line && c.column == column) {
            *order = c.kind;
            *code = c.number;
            return int32_t(i);
        }
    }
    return -1;
}

void page_find_next_mark(run_context *, const page_buffer *page, int32_t line, int32_t column, int32_t *index,
                         int32_t *order, uint16_t *code)
{
    const uint32_t next = uint32_t(*index + 1);
    if (*index < 0 || next >= page->code_count || page->codes[next].row != line || page->codes[next].column != column) {
        *index = -1;
        return;
    }
    *index = int32_t(next);
    *order = page->codes[next].kind;
    *code = page->codes[next].number;
}

namespace {

// Order of the list: row, then column (a code of kind 0 counts one column further), then kind.
bool before(const page_code &a, const page_code &b)
{
    if (a.row != b.row)
        return a.row < b.row;
    int32_t ca = a.column + (a.kind == 0), cb = b.column + (b.kind == 0);
    if (ca != cb)
        return ca < cb;
    return a.kind < b.kind;
}

}  // namespace

uint32_t page_insert_sorted(run_context *rc, page_buffer *page, uint16_t code, int32_t row, int32_t column,
                            int32_t kind)
{
    if (page->code_count == page->code_capacity) {
        uint32_t capacity = page->code_capacity ? page->code_capacity * 2 : 16;
        auto *codes = static_cast<page_code *>(
            page->codes ? rmem_realloc(rc, page->codes, capacity * sizeof(page_code))
                        : rmem_alloc(rc, capacity * sizeof(page_code)));
        if (!codes) {
            caxer0push(rc->ca, CAXNM_ERR_ALLOC);
            return CAXNM_ERR_ALLOC;
        }
        page->codes = codes;
        page->code_capacity = capacity;
    }
    page_code entry{row, column, kind, code};
    uint32_t at = page->code_count;
    while (at > 0 && before(entry, page->codes[at - 1]))
        --at;
    std::memmove(page->codes + at + 1, page->codes + at, (page->code_count - at) * sizeof(page_code));
    page->codes[at] = entry;
    ++page->code_count;
    if (page_current() == page && row >= 0 && row < page->height && column >= 0 && column <= page->width)
        page_attribute_row(page, row)[column] |= 0x10;
    return 0;
}

// ---- Page records ----------------------------------------------------------------------

namespace {

enum { PAGE_GRAPHICS_FAILURE = 1800 };

bool failed(vg_status status)
{
    return vg_is_fatal(status);
}

uint32_t graphics_failure(run_context *rc)
{
    caxer0push(rc->ca, PAGE_GRAPHICS_FAILURE);
    return PAGE_GRAPHICS_FAILURE;
}

// An empty group with stale bounds, whose first member is a rectangle over `box` with neither
// edge nor fill, so that nothing of it is drawn.
vg_status panel_group(vg_context *ctx, const vg_rect &box, vg_object **out)
{
    *out = nullptr;
    vgog_record g{};
    g.base.mask = 0x80 | 0x800 | 0x1000;
    g.base.cls = VG_CLASS_GROUP;
    g.base.flag[3] = g.base.flag[4] = 1;
    vg_object *group = nullptr;
    vg_status status = vg_create(ctx, &group, &g);
    if (failed(status) || !group)
        return failed(status) ? status : 0xDFFF06A5u;
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = VG_CLASS_RECTANGLE;
    r.header.mask = 0x1 | 0x10 | 0x80;
    r.header.line_width = 0;
    r.header.edge_pattern = 255;
    r.header.fill_pattern = 255;
    r.mask = 0x1;
    r.box = box;
    vg_object *cover = nullptr;
    status = vg_create(ctx, &cover, &r);
    if (!failed(status) && cover)
        status = vgogsa(ctx, group, &cover, 1, 0);
    else if (!failed(status))
        status = 0xDFFF06A5u;
    if (failed(status)) {
        if (cover && !reinterpret_cast<vg_group *>(group)->count)
            vg_destroy(ctx, cover);
        vg_destroy(ctx, group);
        return status;
    }
    *out = group;
    return status;
}

struct image_walk {
    run_context *rc;
    page_record *page;
    bool full;
    // What the class lattice said of each class met: a page's objects are thousands of a few
    // classes, and each asked the lattice twice. An answer holds for an object of the same class
    // and portable class while the walk lasts, the class table not changing under it.
    struct answer {
        bool known;
        uint8_t portable;
        bool image, group;
    };
    answer classes[256];
};

bool page_is_image_object(vg_context *ctx, const vg_object *o)
{
    return o->portable == VG_CLASS_IMAGE || vglsup(ctx, VG_CLASS_IMAGE, o->cls);
}

// Adds the image's id to the page's list unless it is there; false when the list cannot grow.
bool page_note_image_id(run_context *rc, page_record *p, const vg_object *o)
{
    const uint16_t id = reinterpret_cast<const vg_image_object *>(o)->index;
    for (uint32_t i = 0; i < p->image_count; ++i)
        if (p->image_ids[i] == id)
            return true;
    if (p->image_count == p->image_capacity) {
        const uint32_t room = p->image_capacity ? p->image_capacity * 2 : 8;
        auto *grown = static_cast<uint16_t *>(rmem_realloc(rc, p->image_ids, room * sizeof(uint16_t)));
        if (!grown)
            return false;
        p->image_ids = grown;
        p->image_capacity = room;
    }
    p->image_ids[p->image_count++] = id;
    return true;
}

void note_images(vg_context *ctx, vg_object *o, image_walk &walk)
{
    if (walk.full)
        return;
    image_walk::answer &a = walk.classes[o->cls];
    if (!a.known || a.portable != o->portable)
        a = {true, o->portable, page_is_image_object(ctx, o),
             o->portable == VG_CLASS_GROUP || vglsup(ctx, VG_CLASS_GROUP, o->cls) != 0};
    if (a.image) {
        walk.full = !page_note_image_id(walk.rc, walk.page, o);
        return;
    }
    if (a.group) {
        auto *g = reinterpret_cast<vg_group *>(o);
        for (int32_t i = 0; i < g->count; ++i)
            note_images(ctx, g->members[i], walk);
    }
}

}  // namespace

uint32_t page_create(run_context *rc, vg_context *ctx, page_cache *cache, uint8_t kind, uint16_t across,
                            uint16_t down, uint32_t panel_width, uint32_t panel_height, page_record **out)
{
    *out = nullptr;
    auto *page = static_cast<page_record *>(rmem_alloc(rc, sizeof(page_record)));
    const uint32_t count = uint32_t(across) * down;
    if (!page) {
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    std::memset(page, 0, sizeof *page);
    page->kind = kind;
    page->across = across;
    page->down = down;
    page->panel_width = panel_width;
    page->panel_height = panel_height;
    page->needs_bounds = 1;
    page->groups.panels = static_cast<vg_object **>(rmem_alloc(rc, (count ? count : 1) * sizeof(vg_object *)));
    if (!page->groups.panels) {
        rmem_free(rc, page);
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    std::memset(page->groups.panels, 0, (count ? count : 1) * sizeof(vg_object *));
    page->groups.panel_count = int32_t(count);
    for (uint16_t row = 0; row < down; ++row)
        for (uint16_t column = 0; column < across; ++column) {
            const vg_rect box{int32_t(column * panel_width), int32_t(row * panel_height), int32_t(panel_width),
                              int32_t(panel_height)};
            if (failed(panel_group(ctx, box, &page->groups.panels[row * across + column]))) {
                page_free_objects(rc, ctx, nullptr, page);
                return graphics_failure(rc);
            }
        }
    if (cache)
        if (uint32_t status = page_mark_resident(cache, &page->groups)) {
            page_free_objects(rc, ctx, cache, page);
            return status;
        }
    *out = page;
    return 0;
}

uint32_t page_add_buffer_objects(run_context *rc, vg_context *ctx, panel_set *body, page_record *page)
{
    if (!body)
        return 0;
    page->needs_bounds = 1;
    if (uint32_t e = panelset_lock(rc, body))
        return e;
    uint32_t result = 0;
    const int32_t panels = std::min<int32_t>(int32_t(body->across) * body->down, page->groups.panel_count);
    for (int32_t p = 0; p < panels && !result; ++p) {
        vgog_record g{};
        g.base.mask = 0x80 | 0x800 | 0x1000;
        g.base.cls = VG_CLASS_GROUP;
        g.base.flag[3] = g.base.flag[4] = 1;
        vg_object *group = nullptr;
        if (failed(vg_create(ctx, &group, &g)) || !group) {
            result = graphics_failure(rc);
            break;
        }
        for (uint16_t l = 0; l < body->layer_count && !result; ++l) {
            const panel_layer *layer = panelset_layer(body, p, l);
            if (layer && layer->graphics.count > 0 &&
                failed(vgogsa(ctx, group, reinterpret_cast<vg_object *const *>(layer->graphics.data),
                              layer->graphics.count, 0)))
                result = graphics_failure(rc);
        }
        if (!result && failed(vgogsa(ctx, page->groups.panels[p], &group, 1, 0)))
            result = graphics_failure(rc);
        if (result)
            vg_destroy(ctx, group);
    }
    panelset_unlock(rc, body);
    return result;
}

uint32_t page_add_buffer_objects_offset(run_context *rc, vg_context *ctx, panel_set *margin, page_record *page,
                                        const page_layout_panels *layout)
{
    if (!margin)
        return 0;
    page->needs_bounds = 1;
    if (uint32_t e = panelset_lock(rc, margin))
        return e;
    uint32_t result = 0;
    for (int32_t i = 0; i < margin->down && !result; ++i)
        for (int32_t j = 0; j < margin->across && !result; ++j) {
            const int32_t p = i * margin->across + j;
            if (p >= page->groups.panel_count)
                break;
            const vg_point by{(layout->origins ? layout->origins[p][0] : 0) + j * (layout->panel_width - margin->panel_width),
                              (layout->origins ? layout->origins[p][1] : 0) + i * (layout->panel_height - margin->panel_height)};
            for (uint16_t l = 0; l < margin->layer_count && !result; ++l) {
                const panel_layer *layer = panelset_layer(margin, p, l);
                if (!layer)
                    continue;
                auto *objects = reinterpret_cast<vg_object *const *>(layer->graphics.data);
                for (int16_t k = 0; k < layer->graphics.count && !result; ++k)
                    if ((by.x || by.y) && failed(vg_move(ctx, objects[k], &by)))
                        result = graphics_failure(rc);
                if (!result && layer->graphics.count > 0 &&
                    failed(vgogsa(ctx, page->groups.panels[p], objects, layer->graphics.count, 0)))
                    result = graphics_failure(rc);
            }
        }
    panelset_unlock(rc, margin);
    return result;
}

uint32_t page_add_instance_objects(run_context *rc, vg_context *ctx, panel_set *set, page_record *page, int32_t mode,
                                   const page_layout_panels *layout, page_entry_graphic_fn make, void *user)
{
    if (!set)
        return 0;
    page->needs_bounds = 1;
    if (uint32_t e = panelset_lock(rc, set))
        return e;
    // A panel group holds its covering rectangle first, then the margin's objects, then the
    // group of the body's: beneath the margin is just after the rectangle, among the margin's
    // objects just before the body's group, above everything at the end.
    const int32_t position = mode == 0 ? 2 : mode == 1 ? -1 : 0;
    uint32_t result = 0;
    for (int32_t i = 0; i < set->down && !result; ++i)
        for (int32_t j = 0; j < set->across && !result; ++j) {
            const int32_t p = i * set->across + j;
            if (p >= page->groups.panel_count)
                break;
            int32_t dx = 0, dy = 0;
            if (mode == 1) {
                dx = (layout->origins ? layout->origins[p][0] : 0) + j * (layout->panel_width - set->panel_width);
                dy = (layout->origins ? layout->origins[p][1] : 0) + i * (layout->panel_height - set->panel_height);
            }
            int32_t placed = 0;
            for (uint16_t l = 0; l < set->layer_count && !result; ++l) {
                const panel_layer *layer = panelset_layer(set, p, l);
                if (!layer)
                    continue;
                const auto *entries = reinterpret_cast<const panel_entry *>(layer->entries.data);
                for (int16_t k = 0; k < layer->entries.count && !result; ++k) {
                    if (!entries[k].instance)
                        continue;
                    vg_object *o = nullptr;
                    if ((result = make(rc, &entries[k], entries[k].x + dx, entries[k].y + dy, user, &o)) != 0 || !o)
                        continue;
                    // Beneath the margin, each next one goes above the ones before it.
                    const int32_t at = position > 0 ? position + placed : position;
                    if (failed(vgogsa(ctx, page->groups.panels[p], &o, 1, at))) {
                        vg_destroy(ctx, o);
                        result = graphics_failure(rc);
                    }
                    ++placed;
                }
            }
        }
    panelset_unlock(rc, set);
    return result;
}

void page_free_objects(run_context *rc, vg_context *ctx, page_cache *cache, page_record *page)
{
    if (!page)
        return;
    if (cache) {
        fmt_page *groups = &page->groups;
        page_flush_pages(cache, &groups, 1, 1, 1);
    }
    for (int32_t i = 0; page->groups.panels && i < page->groups.panel_count; ++i)
        if (page->groups.panels[i])
            vg_destroy(ctx, page->groups.panels[i]);
    rmem_free(rc, page->groups.panels);
    rmem_free(rc, page->image_ids);
    rmem_free(rc, page->before_escape);
    rmem_free(rc, page->after_escape);
    rmem_free(rc, page);
    page_release_image_names(rc, reinterpret_cast<fmt_page_context *>(ctx)->image_names, ctx);
}

uint32_t page_record_set_escape(run_context *rc, page_record *page, int32_t which, const char *text, uint8_t kind)
{
    if (!kind)
        return 0;
    char *copy = rmem_strdup(rc, text ? text : "");
    if (!copy) {
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    char *&slot = which ? page->after_escape : page->before_escape;
    rmem_free(rc, slot);
    slot = copy;
    (which ? page->after_kind : page->before_kind) = kind;
    return 0;
}

uint32_t page_walk_graphics_objects(run_context *rc, vg_context *ctx, page_record *page)
{
    page->image_count = 0;
    image_walk walk{rc, page, false, {}};
    for (int32_t i = 0; i < page->groups.panel_count; ++i)
        if (page->groups.panels[i])
            note_images(ctx, page->groups.panels[i], walk);
    return 0;
}
