// Linked-file boilerplate: the outside file whose contents a boilerplate of TYPE 52 shows, found
// along the report's search path and read for the editor (a text file's text, a CGM metafile's
// pictures fitted into the box), with the class methods of linked files, fields and buttons.
//
// A report is outside input: whoever wrote it chose the file names of its linked files. A name
// may therefore reach only files under the report's own folder or a folder of the reports'
// search path; an absolute name or one climbing out with ".." that lands anywhere else is
// treated as a file that is not there (message 119), so that opening a report reads nothing of
// the user's that the report was not given.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <algorithm>

#include "ca_element.h"
#include "cgm.h"
#include "class_slots.h"
#include "definition.h"
#include "definition_store.h"
#include "editor_classes.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "layout_editor.h"
#include "layout_graphics.h"
#include "run_context.h"
#include "vgi_editor.h"
#include "k25_messages.h"

namespace {

// The file kinds a linked file of each GRAPH_TYPE is searched with.
uint32_t kinds_of_graph_type(uint32_t graph_type)
{
    static const uint32_t kinds[] = {0, 0, 0x400, 0x800, 0x2000, 0x4000, 0x1000, 0x8000, 0x10000, 0x20000, 0x3F000};
    return (graph_type < sizeof kinds / sizeof kinds[0] ? kinds[graph_type] : 0x3F000) | PATH_FILES | PATH_BARE;
}

std::string real(const std::string &path)
{
    char buffer[PATH_MAX];
    return !path.empty() && realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool under(const std::string &file, const std::string &folder)
{
    if (folder.empty() || file.size() <= folder.size() || file.compare(0, folder.size(), folder) != 0)
        return false;
    return folder.back() == '/' || file[folder.size()] == '/';
}

std::string report_folder(run_context *rc, defhandle *module)
{
    auto *m = module ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr;
    std::string folder;
    if (m && m->store_descriptor) {
        auto *d = static_cast<defstore_descriptor *>(defmem_lock(rc, m->store_descriptor));
        folder = d && d->directory ? defmem_text(rc, d->directory) : std::string();
        defmem_unlock(rc, m->store_descriptor);
    }
    if (m)
        defmem_unlock(rc, module);
    return folder.empty() ? std::string(".") : folder;
}

// The editor's look colours as toolkit colours, for a metafile's colours to be mapped onto.
std::vector<ui_colour> look_colours()
{
    static const uint16_t rgb[16][3] = {
        {0, 0, 0},          {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0},      {0, 0xFFFF, 0},
        {0, 0, 0xFFFF},     {0xFFFF, 0xFFFF, 0},      {0, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0xFFFF},
        {0x8000, 0x8000, 0x8000}, {0x8000, 0, 0},     {0, 0x8000, 0},      {0, 0, 0x8000},
        {0x8000, 0x8000, 0}, {0, 0x8000, 0x8000},     {0x8000, 0, 0x8000}, {0x4000, 0x4000, 0x4000},
    };
    std::vector<ui_colour> out(16);
    for (int i = 0; i < 16; ++i) {
        out[size_t(i)].mask = 0x2;
        out[size_t(i)].red = rgb[i][0];
        out[size_t(i)].green = rgb[i][1];
        out[size_t(i)].blue = rgb[i][2];
    }
    return out;
}

// A CGM metafile's pictures as one group of the context, their colours mapped onto the
// editor's looks: 0, or 0x80000000 (message 606) when the file gives no picture.
uint32_t load_metafile(run_context *rc, vg_context *ctx, const std::string &full, vg_object **content)
{
    vg_object **layers = nullptr;
    int32_t count = 0;
    vgb_colour *colours = nullptr;
    uint16_t colour_count = 0;
    const int32_t extent[2] = {0x7FFF, 0x7FFF};
    const vg_status read = vgbi(ctx, full.c_str(), extent, &layers, &count, &colours, &colour_count);
    vg_object *group = nullptr;
    if (!vg_is_fatal(read) && count > 0 && !vg_is_fatal(gob_create_base_object(ctx, 0, VG_CLASS_GROUP, &group)) &&
        group && !vg_is_fatal(vgogsa(ctx, group, layers, count, -1))) {
        count = 0;
        std::vector<ui_colour> source(colour_count);
        for (uint16_t i = 0; i < colour_count; ++i) {
            source[i].mask = 0x2;
            source[i].red = colours[i].red;
            source[i].green = colours[i].green;
            source[i].blue = colours[i].blue;
        }
        const std::vector<ui_colour> target = look_colours();
        uint16_t *map = nullptr;
        if (colour_count && !vg_is_fatal(vgi_colour_index_map(ctx, target.data(), uint16_t(target.size()),
                                                                 source.data(), colour_count, &map)) && map) {
            vgogmp(ctx, group, map, 1);
            vg_free(ctx, map);
        }
        *content = group;
    } else if (group) {
        vg_destroy(ctx, group);
    }
    for (int32_t i = 0; i < count; ++i)
        vg_destroy(ctx, layers[i]);
    if (layers)
        vg_free(ctx, layers);
    if (colours)
        vg_free(ctx, colours);
    if (*content)
        return 0;
    err_set_message_arg(rc, 0, full.c_str(), 1);
    err_report_message(rc, K25_NOTHING_COULD_BE_READ_FROM_FILE, nullptr);
    return 0x80000000u;
}

// A graphics failure of a class method: recorded (kind 8), shown and cleared, so that the
// library goes on.
vg_status shown(run_context *rc, vg_status s)
{
    if (!rc)
        return 0;
    if (vg_is_fatal(s) && !(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, 8, s);
    if (rc->pending_flags & ERR_PENDING_SET) {
        err_report_pending(rc);
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
        err_free_saved_stack(rc, &rc->saved_error);
    }
    return 0;
}

lay_link_content *content_of(vg_context *ctx, const vg_object *o)
{
    lay_editor *e = lay_editor_of(ctx);
    return e ? &e->link_contents[o] : nullptr;
}

void drop_content(vg_context *ctx, lay_link_content *c)
{
    if (c && c->content) {
        vg_destroy(ctx, c->content);
        c->content = nullptr;
    }
}

}  // namespace

uint32_t lh_image_display_word(const vg_context *ctx)
{
    return uint32_t((ctx->default_render_mode & 3) << 1) | uint32_t(ctx->default_dither & 1);
}

int32_t lh_file_link_find(run_context *rc, defhandle *module, const char *name, uint32_t graph_type, std::string *full)
{
    full->clear();
    if (!name || !*name)
        return 0;
    const std::string folder = report_folder(rc, module);
    std::vector<std::string> allowed{real(folder)};
    ca_list *list = rc->search_paths ? rc->search_paths[PATH_REPORTS] : nullptr;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        if (auto *element = reinterpret_cast<ca_element *>(calpitem(rc->ca, list, i));
            element && element->kind == CAELD_DIRECTORY && element->text)
            allowed.push_back(real(element->text));
    // The report's own folder first, then the search path.
    std::string found;
    const std::string beside = name[0] == '/' ? std::string(name) : folder + "/" + name;
    if (!real(beside).empty()) {
        found = real(beside);
    } else {
        char path[1024];
        uint32_t size = sizeof path;
        if (path_find_file(rc, list, name, kinds_of_graph_type(graph_type), path, &size) != 0)
            found = real(path);
    }
    if (found.empty())
        return 0;
    for (const std::string &dir : allowed)
        if (under(found, dir)) {
            *full = found;
            return 1;
        }
    return 0;
}

uint32_t lh_file_link_load(run_context *rc, defhandle *module, defhandle *definition, const char *name,
                           uint32_t graph_type, int32_t report_missing, defhandle **text, vg_context *ctx,
                           vg_object **content)
{
    *text = nullptr;
    if (content)
        *content = nullptr;
    std::string full;
    if (!lh_file_link_find(rc, module, name, graph_type, &full)) {
        if (report_missing) {
            auto *h = definition ? static_cast<defobj_header *>(defmem_lock(rc, definition)) : nullptr;
            const std::string object = h ? defmem_text(rc, h->name) : std::string();
            if (h)
                defmem_unlock(rc, definition);
            err_set_message_arg(rc, 0, object.c_str(), 1);
            err_set_message_arg(rc, 1, name ? name : "", 1);
            err_report_message(rc, K25_BOILERPLATE_CANNOT_FIND_ITS_LINKED_FILE, nullptr);
        }
        return 0x80000000u;
    }
    if (graph_type == 2 && ctx && content)
        return load_metafile(rc, ctx, full, content);
    // The editor shows a text file's contents and a metafile's pictures; an image's contents
    // are the runner's to draw.
    if (graph_type != 1)
        return 0;
    uint32_t length = 0;
    if (deffile_read_text(rc, full.c_str(), text, &length) != 0 || !*text) {
        *text = nullptr;
        rc->pending_flags = 0;
        err_set_message_arg(rc, 0, full.c_str(), 1);
        err_report_message(rc, K25_NOTHING_COULD_BE_READ_FROM_FILE, nullptr);
        return 0x80000000u;
    }
    return 0;
}

vg_status lh_file_link_reload(vg_context *ctx, vg_object *o, int32_t report_missing)
{
    lay_editor *e = lay_editor_of(ctx);
    defhandle *d = e ? lay_definition_of(e, o) : nullptr;
    if (!d)
        return 0;
    run_context *rc = e->rc;
    lay_link_content *c = content_of(ctx, o);
    drop_content(ctx, c);
    auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, d));
    if (!b)
        return 0;
    const std::string name = b->linkedfile ? defmem_text(rc, b->linkedfile) : std::string();
    uint32_t graph_type = 1;
    defobj_stored_int_get(rc, &b->h, "GRAPH_TYPE", &graph_type);
    defmem_unlock(rc, d);
    defhandle *text = nullptr;
    vg_object *content = nullptr;
    // Objects made from the file are plain graphics: they get no definitions.
    const uint8_t suppress = e->suppress;
    e->suppress = 1;
    const uint32_t status =
        lh_file_link_load(rc, e->module, d, name.c_str(), graph_type, report_missing, &text, ctx, &content);
    e->suppress = suppress;
    e->link_texts.erase(d);
    if (status == 0 && text) {
        e->link_texts[d] = defmem_text(rc, text);
        defmem_free(rc, text);
    } else if (status == 0) {
        e->link_texts[d] = std::string();
    }
    c->content = content;
    // A file found and read shows; a picture the runner draws counts as shown too.
    c->flag = status == 0 ? 1 : 0;
    if (content)
        return shown(rc, lh_file_link_fit_content(ctx, o));
    return 0;
}

vg_status lh_file_link_fit_content(vg_context *ctx, vg_object *o)
{
    lay_editor *e = lay_editor_of(ctx);
    auto it = e ? e->link_contents.find(o) : decltype(e->link_contents.end()){};
    vg_object *content = e && it != e->link_contents.end() ? it->second.content : nullptr;
    if (!content)
        return 0;
    const vg_rect box = o->geometric;
    const int32_t b = reinterpret_cast<const vg_shape *>(o)->line_width;
    vg_boxes(ctx, content, 3);
    const vg_rect g = content->geometric, extent = content->drawn;
    // The target: the box less the line width and the room the content's own edges take.
    const vg_point corner{box.x + b / 2, box.y + b / 2};
    int32_t tw = box.width - b - (extent.width - g.width), th = box.height - b - (extent.height - g.height);
    vg_status s = 0;
    if (g.width > 0 && g.height > 0 && tw > 0 && th > 0) {
        // The proportions kept in 32 bits: both sides halved until the products fit.
        int32_t gw = g.width, gh = g.height;
        while (gh > 0 && 0x7FFFFFFF / gh < tw) {
            gw /= 2;
            gh /= 2;
        }
        while (gw > 0 && 0x7FFFFFFF / gw < th) {
            gw /= 2;
            gh /= 2;
        }
        if (gw > 0 && gh > 0) {
            if (int64_t(tw) * gh < int64_t(th) * gw)
                th = int32_t(int64_t(tw) * gh / gw);
            else
                tw = int32_t(int64_t(th) * gw / gh);
        }
        content->flags = uint8_t((content->flags & ~VG_FLAG_HIDDEN) | VG_FLAG_SELECTED);
        const vg_point fixed{g.x, g.y}, from{g.x + g.width, g.y + g.height}, to{g.x + tw, g.y + th};
        vgehfk(&s, vg_scale(ctx, content, &fixed, &from, &to));
    }
    const vg_point delta{corner.x - extent.x, corner.y - extent.y};
    vgehfk(&s, vg_move(ctx, content, &delta));
    vgehfk(&s, vg_boxes(ctx, content, 3));
    return s;
}

vg_status lh_file_link_set(vg_context *ctx, vg_object *o, void *record, uint8_t level)
{
    lay_link_content *c = content_of(ctx, o);
    auto *t = static_cast<vgot_record *>(record);
    if (c && level == VG_CLASS_TEXT && (t->mask & 0x1) && !t->lines) {
        // A face without a size becomes the font handle, a size without a face the size.
        const bool face = (t->font_change.mask & 0x2) && t->font_change.face.text;
        const bool size = (t->font_change.mask & 0x4) && t->font_change.size != -1;
        if (face && !size) {
            uint16_t handle = 0;
            if (!vg_is_fatal(vgfntf(ctx, &t->font_change, &handle)))
                c->font = handle;
        } else if (size && !face) {
            c->size = uint8_t(t->font_change.size);
        }
    }
    vg_status s = vgotst(ctx, o, record, level);
    if (vg_is_fatal(s) || !c)
        return s;
    if (level == VG_CLASS_HEADER && (static_cast<vgoh_record *>(record)->mask & 0x1))
        vgehfk(&s, lh_file_link_fit_content(ctx, o));
    if (level == VG_CLASS_IMAGE) {
        vgoi_record image{};
        image.mask = 0x30;
        image.render_mode = uint16_t(ctx->default_render_mode);
        image.dither = ctx->default_dither;
        if (c->flag && c->content && c->content->cls == VG_CLASS_IMAGE)
            vgehfk(&s, vgoist(ctx, c->content, &image, VG_CLASS_IMAGE));
        c->display = lh_image_display_word(ctx);
    } else {
        c->display = 0;
    }
    return s;
}

vg_status lh_file_link_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return LAY_HIDDEN;
    lay_editor *e = lay_editor_of(ctx);
    defhandle *d = e ? lay_definition_of(e, o) : nullptr;
    if (!d)
        return 0;
    const auto it = e->link_contents.find(o);
    const lay_link_content *c = it == e->link_contents.end() ? nullptr : &it->second;
    // A linked file shows its text, then its pictures; one that gave nothing a cross over its box.
    vg_status s = 0;
    const auto shown_text = e->link_texts.find(d);
    if (shown_text != e->link_texts.end() && !shown_text->second.empty())
        s = lh_draw_text(e->rc, ctx, o, &o->geometric, shown_text->second.c_str(), 0, 1, e->name_font, 0, t);
    if (!c || !c->flag) {
        const vg_rect b = o->geometric;
        vgehfk(&s, vguiln(&ctx->util, b.x, b.y, b.x + b.width, b.y + b.height, t));
        vgehfk(&s, vguiln(&ctx->util, b.x + b.width, b.y, b.x, b.y + b.height, t));
    }
    if (c && c->content)
        vgehfk(&s, vg_draw(ctx, c->content, area, t));
    return s;
}

vg_status lh_file_link_bounds(vg_context *ctx, vg_object *o, int32_t)
{
    // The box is the object's extent; a text content's edge reaches half its line width out.
    o->drawn = o->geometric;
    lay_editor *e = lay_editor_of(ctx);
    const auto it = e ? e->link_contents.find(o) : decltype(e->link_contents.end()){};
    if (e && it != e->link_contents.end() && it->second.content && it->second.content->cls == VG_CLASS_TEXT) {
        const int32_t b = reinterpret_cast<const vg_shape *>(it->second.content)->line_width;
        o->drawn.x -= b / 2;
        o->drawn.y -= b / 2;
        o->drawn.width += b;
        o->drawn.height += b;
    }
    return 0;
}

vg_status lh_file_link_move(vg_context *ctx, vg_object *o, const vg_point *delta)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return LAY_HIDDEN;
    o->geometric.x += delta->x;
    o->geometric.y += delta->y;
    o->drawn = o->geometric;
    vg_status s = vgudfi(&ctx->util, o, 1);
    lay_editor *e = lay_editor_of(ctx);
    const auto it = e ? e->link_contents.find(o) : decltype(e->link_contents.end()){};
    if (e && it != e->link_contents.end() && it->second.content) {
        vgehfk(&s, vg_move(ctx, it->second.content, delta));
        vgehfk(&s, vg_boxes(ctx, it->second.content, 3));
    }
    return s;
}

vg_status lh_file_link_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *, const vg_point *to)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return LAY_HIDDEN;
    // The box keeps the fixed corner and takes the new one; the content is fitted into it.
    const int32_t x1 = std::min(fixed->x, to->x), x2 = std::max(fixed->x, to->x);
    const int32_t y1 = std::min(fixed->y, to->y), y2 = std::max(fixed->y, to->y);
    o->geometric = {x1, y1, x2 - x1, y2 - y1};
    o->drawn = o->geometric;
    vg_status s = vgudfi(&ctx->util, o, 2);
    vgehfk(&s, lh_file_link_fit_content(ctx, o));
    return s;
}

vg_status lh_file_link_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind)
{
    // The file's text and pictures are never written: they are the file's, read again from it.
    const vg_status s = vgotcn(src, o, dst, result, kind);
    // Only the editor's own contexts lead to an editor: a write goes into the clipboard's pool
    // context, a read comes out of one.
    lay_editor *to = kind == 2 || kind == 3 || kind == 5 ? lay_editor_of(dst) : nullptr;
    lay_editor *from = kind == 1 || kind == 3 || kind == 4 ? lay_editor_of(src) : nullptr;
    run_context *rc = to ? to->rc : from ? from->rc : nullptr;
    // A conversion that made nothing stays the library's failure: it has no object to go on with.
    if (vg_is_fatal(s) || !*result)
        return s;
    auto *made = static_cast<vg_object *>(*result);
    if ((kind == 2 || kind == 5 || kind == 3) && to) {
        lay_link_content fresh{};
        if (kind == 3 && from) {
            const auto it = from->link_contents.find(o);
            if (it != from->link_contents.end()) {
                fresh.font = it->second.font;
                fresh.size = it->second.size;
                fresh.display = it->second.display;
            }
        }
        // A duplicate keeps the box (the text classes hold their box apart from the text); a
        // read takes the one its block carries.
        if (kind == 3) {
            made->geometric = o->geometric;
            made->drawn = o->geometric;
            made->flags &= uint8_t(~(VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE));
        }
        to->link_contents[made] = fresh;
        if (kind == 3 || kind == 5)
            lh_file_link_reload(dst, made, 0);
    }
    return shown(rc, 0);
}

vg_status lh_file_link_destroy(vg_context *ctx, vg_object *o)
{
    if (lay_editor *e = lay_editor_of(ctx)) {
        const auto it = e->link_contents.find(o);
        if (it != e->link_contents.end()) {
            drop_content(ctx, &it->second);
            e->link_contents.erase(it);
        }
    }
    return vgotde(ctx, o);
}

vg_status lh_field_set(vg_context *ctx, vg_object *o, void *record, uint8_t level)
{
    const vg_status s = vgotst(ctx, o, record, level);
    if (!vg_is_fatal(s))
        if (lay_editor *e = lay_editor_of(ctx))
            e->field_display[o] = level == VG_CLASS_IMAGE ? lh_image_display_word(ctx) : 0;
    return s;
}

vg_status lh_field_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind)
{
    const vg_status s = vgotcn(src, o, dst, result, kind);
    // Only the editor's own contexts lead to an editor: a write goes into the clipboard's pool
    // context, a read comes out of one.
    lay_editor *to = kind == 2 || kind == 3 || kind == 5 ? lay_editor_of(dst) : nullptr;
    lay_editor *from = kind == 1 || kind == 3 || kind == 4 ? lay_editor_of(src) : nullptr;
    run_context *rc = to ? to->rc : from ? from->rc : nullptr;
    // A conversion that made nothing stays the library's failure: it has no object to go on with.
    if (vg_is_fatal(s) || !*result)
        return s;
    if ((kind == 2 || kind == 3 || kind == 5) && to) {
        auto *made = static_cast<vg_object *>(*result);
        uint32_t display = 0;
        if (kind == 3 && from) {
            const auto it = from->field_display.find(o);
            display = it == from->field_display.end() ? 0 : it->second;
        }
        to->field_display[made] = display;
        if (kind == 3) {
            made->geometric = o->geometric;
            made->drawn = o->geometric;
            made->flags &= uint8_t(~(VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE));
        }
        // The option word's stale-text bit goes with the copy's own text.
        made->user_number &= ~0x20000;
    }
    return shown(rc, 0);
}

vg_status lh_field_destroy(vg_context *ctx, vg_object *o)
{
    if (lay_editor *e = lay_editor_of(ctx))
        e->field_display.erase(o);
    return vgotde(ctx, o);
}

vg_status lh_apply_object_attrs(vg_context *ctx, vg_object *o, void *record, uint8_t level)
{
    // The button keeps the runner's look: the record's part at its level put through the
    // runner's rule for button texts.
    uint8_t common = 0;
    vglcsu(ctx, &common, VG_CLASS_TEXT, level);
    vg_status s = 0;
    if (common == VG_CLASS_TEXT) {
        vgot_record copy = *static_cast<const vgot_record *>(record);
        gob_text_fit_state(ctx, &copy, 0);
        vgehfk(&s, vgotst(ctx, o, &copy, level));
    } else if (common == VG_CLASS_HEADER) {
        vgot_record copy{};
        copy.header = *static_cast<const vgoh_record *>(record);
        gob_text_fit_state(ctx, &copy, 1);
        vgehfk(&s, vgotst(ctx, o, &copy.header, level));
    } else {
        vgob_record copy = *static_cast<const vgob_record *>(record);
        vgehfk(&s, vgotst(ctx, o, &copy, level));
    }
    o->user_number &= ~0x20000;
    return s;
}
