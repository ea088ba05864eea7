// The editor class table and the parameter-form field class (ymbff), with the small
// services around it: names for new layout objects, the kind and class translations, the
// text record of ymbly objects and the OLE objects of a page.
//
// Every field method that touches the definition ends alike (finish): the definition is
// marked changed, the module marked modified, the object's rectangle copied into X, Y, WD,
// HT, and the listener told where the method says. A field method never hands a failure back
// to the graphics system: the run's pending error is shown and cleared and the method
// answers 0, so that one bad definition does not stop an editing gesture half way.
#include <algorithm>
#include <cstring>
#include <string>

#include "ca_context.h"
#include "definition.h"
#include "editor_classes.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "layout_graphics.h"
#include "page_cache.h"
#include "run_context.h"

namespace {

// A failure has both top bits set: 0xC0000005 counts as one, 0x80000005 does not.
bool failed(vg_status s)
{
    return s >= 0xC0000000u;
}

// The cast holds only for a context that is the first member of a ymbff_editor; a bare vg_context
// passed here would be read beyond its end.
ymbff_editor *editor_of(vg_context *ctx)
{
    return reinterpret_cast<ymbff_editor *>(ctx);
}

// Taken from the graphics system's own table, not the editor's. The field methods build on these
// calls, and going through the editor's field row would lead them back into themselves.
const vg_class &rectangle()
{
    return hfkast[VG_CLASS_RECTANGLE];
}

// A failure shown once and forgotten: the field methods answer the graphics system 0.
vg_status swallow(run_context *rc, vg_status graphics)
{
    // A graphics failure is first turned into the run's pending error, so both sorts are shown by
    // the same path. Callers pass 0 when the error, if there is one, is already pending.
    if (failed(graphics))
        err_set_pending(rc, 8, graphics);
    if (rc->pending_flags & ERR_PENDING_SET) {
        err_report_pending(rc);
        // Cleared only after the report, which needs the pending error; left set, it would be
        // shown again by the next field method that calls swallow.
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
        err_free_saved_stack(rc, &rc->saved_error);
        caxerclear(rc->ca);
    }
    return 0;
}

// A negative event means the listener is not told. An object whose user word stands for no
// definition is left alone, with nothing marked.
void finish(ymbff_editor *e, vg_object *o, int32_t event)
{
    run_context *rc = e->rc;
    defhandle *def = ymbff_definition(e, o);
    if (!def)
        return;
    auto *d = static_cast<defobj_header *>(defmem_lock(rc, def));
    if (!d) {
        swallow(rc, 0);
        return;
    }
    d->state |= DEFS_CHANGED;
    if (rc->current_module)
        defobj_mark_modified(rc, rc->current_module);
    // The editor's module can differ from the run's current one; the test keeps the same module
    // from being marked twice.
    if (e->module && e->module != rc->current_module)
        defobj_mark_modified(rc, e->module);
    // The rectangle is written straight into the locked definition, so the unlock has to follow
    // it. The listener is called after the unlock and receives the handle, not the pointer. If the
    // rectangle can't be read, the definition stays marked as changed but the listener hears
    // nothing.
    vg_status s = disp_get_object_rect(rc, &e->graphics, d, o);
    defmem_unlock(rc, def);
    if (failed(s)) {
        swallow(rc, s);
        return;
    }
    if (event >= 0 && e->listener)
        e->listener(rc, event, def, GOB_EDITOR_CLASS_YMBFF, e->document);
}

// A new field definition in the module's parameter form, with its own user word.
uint32_t new_field(ymbff_editor *e)
{
    // Tool type 11 with list kind 5 makes a field named with the "PF_" prefix. User words start at
    // 1, which leaves 0 free to report failure.
    defhandle *def = shell_default_object_name(e->rc, 11, 5);
    return def ? ymbff_user_word(e, def) : 0;
}

// The font field names are written in at a zoom power: 8 points of the sans face at zoom 0,
// doubled for each power up.
ui_font *name_font(ut_context *toolkit, int16_t zoom_power)
{
    // Sizes are in hundredths of a point. Power 2 gives 3200 and power -3 gives 100, the floor set
    // below; power -5 would give 25 and is raised to 100. Shifts stop at 8, so the largest size is
    // 204800, well inside 32 bits.
    int64_t size = 800;
    size = zoom_power >= 0 ? size << std::min<int16_t>(zoom_power, 8) : size >> std::min<int16_t>(-zoom_power, 8);
    static const char face[] = "Liberation Sans";
    ui_font_request want{};
    want.mask = 0x2 | 0x4;
    want.face = ui_string{const_cast<char *>(face), int32_t(sizeof face - 1), 0};
    want.size = int32_t(std::max<int64_t>(size, 100));
    return uifnlk(toolkit, &want);
}

// The parent goes into the low byte and the id into the next: parent 1 with id 8 gives 0x0801.
uint32_t parent_and_id(uint8_t parent, uint8_t id)
{
    return parent | (uint32_t(id) << 8);
}

// The rows are copies, so clearing calls here leaves the graphics system's table intact. The plain
// classes are copied first; rows 11 to 17 are then each assigned whole from a parent row before
// their own changes are made.
struct editor_table {
    vg_class rows[GOB_EDITOR_CLASS_COUNT];
    editor_table()
    {
        for (int r = 0; r < VG_CLASS_COUNT; ++r)
            rows[r] = hfkast[r];
        // The shapes of an editor display are made, moved and drawn by the display itself; the
        // table keeps only their attribute, hit-test and bookkeeping calls.
        for (int r = VG_CLASS_ARC; r <= VG_CLASS_TEXT; ++r) {
            vg_class &c = rows[r];
            c.cr = nullptr;
            c.st = nullptr;
            c.cn = nullptr;
            c.de = nullptr;
            c.dr = nullptr;
            c.mv = nullptr;
            c.sc = nullptr;
            c.ro = nullptr;
            c.bb = nullptr;
        }
        vg_class &ff = rows[GOB_EDITOR_CLASS_YMBFF];
        // The copy must come before the field's methods, or it would overwrite them. Calls not
        // replaced, such as `gt` and `hl`, remain the rectangle's.
        ff = rectangle();
        pform_field_class_methods(&ff);
        ff.ro = nullptr;
        ff.name = "ymbff";
        ff.parent_and_id = parent_and_id(1, 8);

        vg_class &oval = rows[12];
        oval = hfkast[VG_CLASS_OVAL];
        oval.cr = nullptr;
        oval.cn = nullptr;
        oval.de = nullptr;
        oval.dr = nullptr;
        oval.mv = nullptr;
        oval.sc = nullptr;
        oval.bb = nullptr;
        oval.parent_and_id = parent_and_id(1, 6);
        for (int r = 13; r <= 16; ++r) {
            vg_class &c = rows[r];
            c = rectangle();
            c.name = "ymbff";
            c.cr = nullptr;
            c.cn = nullptr;
            c.de = nullptr;
            c.dr = nullptr;
            c.bb = nullptr;
            // Rows 14 to 16 keep the rectangle's own move and scale, which don't go through finish
            // and so leave the definition's X, Y, WD and HT as they were.
            if (r == 13) {
                c.hl = nullptr;
                c.mv = nullptr;
                c.sc = nullptr;
                c.pi = nullptr;
                c.pn = nullptr;
            }
            c.parent_and_id = parent_and_id(1, 8);
        }
        vg_class &p = rows[17];
        p = hfkast[VG_CLASS_POLYGON];
        p.name = "ymbff";
        p.cr = nullptr;
        p.cn = nullptr;
        p.de = nullptr;
        p.dr = nullptr;
        p.hl = nullptr;
        p.pi = nullptr;
        p.pn = nullptr;
        p.bb = nullptr;
        p.mv = nullptr;
        p.sc = nullptr;
        p.ro = nullptr;
        p.cf = nullptr;
        p.cs = nullptr;
        p.parent_and_id = parent_and_id(1, 7);
    }
};

// Built on the first call and shared by every editor afterwards. Callers get pointers into it and
// must not free them.
const editor_table &table()
{
    static const editor_table t;
    return t;
}

}  // namespace

void disp_get_editor_table(run_context *, const vg_class **classes, uint8_t *count)
{
    *classes = table().rows;
    *count = GOB_EDITOR_CLASS_COUNT;
}

void ymbff_editor_init(ymbff_editor *e, ut_context *toolkit, run_context *rc, defhandle *module)
{
    // The context is readied first and then given the editor's class table and language.
    // `listener` and `document` are not set here, so the caller has to give them values, null
    // included, before a field method runs.
    vg_context_over_toolkit(&e->graphics, toolkit);
    disp_get_editor_table(rc, &e->graphics.util.classes, &e->graphics.class_count);
    // Names the graphics system reads through the editor (a drawing file's module and owner)
    // are scanned in the run's language.
    if (rc && rc->ca && rc->ca->langp) {
        e->graphics.util.language = &rc->ca->langp->handle;
        e->graphics.util.language_env = rc->ca->global.env;
    }
    e->rc = rc;
    e->module = module;
    e->zoom_power = 0;
    e->name_font = nullptr;
}

void ymbff_editor_release(ymbff_editor *e)
{
    vgulvg(&e->graphics);
}

uint32_t ymbff_user_word(ymbff_editor *e, defhandle *definition)
{
    // A known definition gets its earlier word back, so one definition has one word. Words are
    // positions plus one: the third definition added is 3. Entries must not be removed or
    // reordered, since the objects' words would then stand for other definitions.
    for (size_t i = 0; i < e->definitions.size(); ++i)
        if (e->definitions[i] == definition)
            return uint32_t(i + 1);
    e->definitions.push_back(definition);
    return uint32_t(e->definitions.size());
}

defhandle *ymbff_definition(ymbff_editor *e, const vg_object *o)
{
    const uint32_t n = o ? o->application_handle : 0;
    // Word 0, a word beyond the table and a null object all give null, which callers take to mean
    // an object without a definition.
    return n >= 1 && n <= e->definitions.size() ? e->definitions[n - 1] : nullptr;
}

void pform_field_class_methods(vg_class *row)
{
    // Only these eight calls are written, so the row must already hold its parent's calls for the
    // rest.
    row->cr = ymbff_create;
    row->st = ymbff_set;
    row->cn = ymbff_convert;
    row->de = ymbff_destroy;
    row->dr = ymbff_draw;
    row->mv = ymbff_move;
    row->sc = ymbff_scale;
    row->bb = ymbff_bounds;
}

vg_status ymbff_create(vg_context *ctx, vg_object **out, void *record)
{
    *out = nullptr;
    ymbff_editor *e = editor_of(ctx);
    auto *r = static_cast<vgor_record *>(record);
    // The definition is made before the object because its word has to be in the record by the
    // time the object is created; finish later finds the definition through that word. On failure
    // the answer is still 0, so callers must look at `*out` to learn whether there is a field.
    const uint32_t word = new_field(e);
    if (!word)
        return swallow(e->rc, 0);
    r->header.base.mask |= 0x40;
    r->header.base.application = word;
    // The field's look is fixed: the caller's mask bits stay as they were set.
    r->header.line_width = 113;
    r->header.angle = 0;
    r->header.edge_colour = 0;
    r->header.edge_background = 1;
    r->header.edge_pattern = 1;
    r->header.fill_colour = 0;
    r->header.fill_background = 1;
    r->header.fill_pattern = 255;
    r->header.dash = 0;
    r->header.cap = 0;
    r->header.join = 32;
    r->header.transfer = 0;
    // A box without size becomes 16384 by 2165, which at 8192 units an inch is 2 inches by about a
    // quarter. When only one side is 0, that side becomes 10 and the other is kept: 500 by 0 turns
    // into 500 by 10.
    if (r->box.width == 0 && r->box.height == 0) {
        r->box.width = 16384;
        r->box.height = 2165;
    } else if (r->box.width == 0) {
        r->box.width = 10;
    } else if (r->box.height == 0) {
        r->box.height = 10;
    }
    // The shared part is created first, then the rectangle's own set call fills in the box. Using
    // that call in place of ymbff_set lets finish run once, with the created event.
    vg_status s = vgobcr(ctx, out, record);
    if (!failed(s) && *out)
        s = rectangle().st(ctx, *out, record, VG_CLASS_RECTANGLE);
    // A half-made object is destroyed and `*out` cleared again, so the caller isn't left with a
    // pointer to it.
    if (failed(s)) {
        if (*out)
            vgobde(ctx, *out);
        *out = nullptr;
        return swallow(e->rc, s);
    }
    finish(e, *out, YMBFF_CREATED);
    return 0;
}

vg_status ymbff_set(vg_context *ctx, vg_object *o, void *record, uint8_t record_class)
{
    ymbff_editor *e = editor_of(ctx);
    auto *r = static_cast<vgor_record *>(record);
    // A field keeps its look whatever the record's shared part says.
    const uint32_t shared = r->header.mask;
    // With an empty mask the rectangle's set call takes nothing from the shared part. The record
    // is the caller's, so the mask is put back before the status is looked at, on failure as well.
    r->header.mask = 0;
    vg_status s = rectangle().st(ctx, o, record, record_class);
    r->header.mask = shared;
    if (failed(s))
        return swallow(e->rc, s);
    // The new rectangle is copied into the definition, but the listener isn't told of it.
    finish(e, o, -1);
    return 0;
}

vg_status ymbff_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t mode)
{
    // The editor is taken from the destination, because that is where the new field and its
    // definition belong; the source may be a context of another kind.
    ymbff_editor *e = editor_of(dst);
    vg_status s = rectangle().cn(src, o, dst, result, mode);
    // Only modes 3 and 5 yield a new field object. In the other modes, or with no result, a status
    // that is not a failure goes back unchanged.
    if (failed(s) || !*result || (mode != 3 && mode != 5))
        return failed(s) ? swallow(e->rc, s) : s;
    // A copy or a field read from a stream is a field of its own: it gets a new definition.
    auto *copy = static_cast<vg_object *>(*result);
    const uint32_t word = new_field(e);
    if (!word)
        return swallow(e->rc, 0);
    // Replaces whatever word came with the copy, so that two objects don't share a definition and
    // editing one doesn't alter the other's rectangle. The stale flags go with this change to the
    // object.
    copy->application_handle = word;
    copy->flags |= VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE;
    e->duplicates.push_back(e->definitions[word - 1]);
    finish(e, copy, YMBFF_CREATED);
    return 0;
}

vg_status ymbff_destroy(vg_context *ctx, vg_object *o)
{
    ymbff_editor *e = editor_of(ctx);
    run_context *rc = e->rc;
    // The definition is reached through the object's user word, so everything done to it comes
    // before the object is destroyed below. An object without a definition goes straight to that
    // last step.
    if (defhandle *def = ymbff_definition(e, o)) {
        // The listener hears of the removal while the definition is still attached.
        if (e->listener)
            e->listener(rc, YMBFF_REMOVED, def, GOB_EDITOR_CLASS_YMBFF, e->document);
        defobj_attach(rc, e->module, def, 1);
        defobj_mark_modified(rc, e->module);
    }
    vg_status s = rectangle().de(ctx, o);
    return failed(s) ? swallow(rc, s) : 0;
}

vg_status ymbff_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    ymbff_editor *e = editor_of(ctx);
    vg_status s = rectangle().dr(ctx, o, area, view);
    if (failed(s))
        return swallow(e->rc, s);
    // The low 16 bits are taken as a signed power, so 0xFFFF means -1; without a view the power is
    // 0.
    const int16_t zoom = view ? int16_t(view->scale_exponent & 0xFFFF) : 0;
    // The font is made on the first draw of a field that has a definition, and again only when the
    // zoom power changes. Fields drawn at the same zoom share it through the editor.
    if (ymbff_definition(e, o) && (!e->name_font || e->zoom_power != zoom)) {
        e->name_font = name_font(ctx->util.toolkit, zoom);
        e->zoom_power = zoom;
    }
    return 0;
}

vg_status ymbff_move(vg_context *ctx, vg_object *o, const vg_point *offset)
{
    ymbff_editor *e = editor_of(ctx);
    vg_status s = rectangle().mv(ctx, o, offset);
    if (failed(s))
        return swallow(e->rc, s);
    // Runs after the move succeeded, so the definition receives the new position before the
    // listener hears of it.
    finish(e, o, YMBFF_MOVED);
    return 0;
}

vg_status ymbff_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from, const vg_point *to)
{
    ymbff_editor *e = editor_of(ctx);
    vg_status s = rectangle().sc(ctx, o, fixed, from, to);
    if (failed(s))
        return swallow(e->rc, s);
    // Scaling updates the definition's rectangle without an event for the listener.
    finish(e, o, -1);
    return 0;
}

vg_status ymbff_bounds(vg_context *ctx, vg_object *o, int32_t mode)
{
    return rectangle().bb(ctx, o, mode);
}

vg_status gob_text_fit_state(vg_context *, vgot_record *r, int32_t shared_only)
{
    vgoh_record &h = r->header;
    // The fill has to be examined before its pattern is cleared further down. Pattern 255 turns
    // the background to 1; pattern 1 with a colour given makes that colour the background; other
    // patterns leave the background as it was.
    if (h.mask & 0x80) {
        if (h.fill_pattern == 255) {
            h.fill_background = 1;
            h.mask |= 0x40;
        } else if (h.fill_pattern == 1 && (h.mask & 0x20)) {
            h.fill_background = h.fill_colour;
            h.mask |= 0x40;
        }
    }
    h.line_width = 0;
    h.edge_colour = 1;
    h.edge_background = 0;
    h.edge_pattern = 0;
    h.fill_pattern = 0;
    // These bits bring the settings above into force, while 0x20 is dropped so that the former
    // fill colour isn't taken as the text's. It returns below if the text has a colour of its own.
    h.mask |= 0x1 | 0x4 | 0x8 | 0x10 | 0x80;
    h.mask &= ~0x20u;
    if (shared_only)
        return 0;
    r->spacing_mode = 0;
    r->custom_spacing = 0;
    r->halign = 0;
    r->valign = 8;
    r->justification = 16;
    r->placement = 64;
    r->wrap = 1;
    r->rewrap = 0;
    r->scale_wrap = 1;
    r->scale_fonts = 0;
    r->mask |= 0x4 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x400 | 0x800 | 0x1000 | 0x2000;
    if (r->mask & 0x1) {
        // The first run of the first line decides the colour when there is one; otherwise the
        // record's colour is used unless it is -1. A record without runs and with colour 12 gets
        // fill colour 12; with -1 the fill colour stays unset.
        const bool has_runs = r->lines && r->line_count && r->lines[0].count && r->lines[0].runs;
        if (!has_runs && r->colour != -1) {
            h.fill_colour = uint8_t(r->colour);
            h.mask |= 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80;
        } else if (has_runs) {
            h.fill_colour = r->lines[0].runs[0].colour;
            h.mask |= 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80;
        }
    }
    return 0;
}

namespace {

vg_status keep_ole(graphics_context *, void *object, void *, int *accept)
{
    *accept = static_cast<vg_object *>(object)->cls == 20;
    return 0;
}

// `tail` points to the link to be filled next: the caller's list head at first, then the last
// node's `next`. Appending therefore keeps the order found and needs no special case for an empty
// list.
struct ole_collection {
    vg_context *ctx;
    vg_object_node **tail;
};

vg_status append_ole(graphics_context *, void *object, void *data, void *, int *stop)
{
    auto *c = static_cast<ole_collection *>(data);
    *stop = 0;
    vg_object_node *node = nullptr;
    if (vg_alloc(c->ctx, reinterpret_cast<void **>(&node), sizeof *node) != 0 || !node)
        return VG_POOL_NO_MEMORY;
    // The node is ended before it is linked in, so the list is complete after every append and can
    // be walked and freed if a later step fails.
    node->next = nullptr;
    node->object = static_cast<vg_object *>(object);
    *c->tail = node;
    c->tail = &node->next;
    return 0;
}

}  // namespace

vg_status gob_collect_ole_objects(vg_context *ctx, const fmt_page *page, vg_object_node **list)
{
    *list = nullptr;
    ole_collection c{ctx, list};
    // At most four panels are looked at, and a null page or one without panels gives an empty
    // list.
    const int32_t panels = page && page->panels ? std::min(page->panel_count, 4) : 0;
    for (int32_t i = 0; i < panels; ++i) {
        if (!page->panels[i])
            continue;
        vg_status s = vgutef(&ctx->util, page->panels[i], keep_ole, append_ole, nullptr, &c, nullptr, 0);
        if (failed(s)) {
            // A failure in any panel discards what the earlier ones collected. Only the nodes are
            // freed; the graphic objects belong to the page.
            while (vg_object_node *n = *list) {
                *list = n->next;
                vg_free(ctx, n);
            }
            return s;
        }
    }
    return 0;
}

defhandle *pform_create_named_object(run_context *rc, int32_t kind, const char *prefix, int32_t list_kind)
{
    defhandle *module = rc->current_module;
    // Any list kind other than 4 uses the module's name list 5.
    ca_list *names = module ? defobj_get_child_list(rc, module, list_kind == 4 ? 4 : 5) : nullptr;
    if (!names)
        return nullptr;
    // Starts as null because the result of defobj_create is not looked at; the handle alone tells
    // whether an object was made.
    defhandle *object = nullptr;
    defobj_create(rc, module, kind, &object);
    if (!object)
        return nullptr;
    // The name comes after the object, so when no name can be added the new object has to be taken
    // back before null is returned.
    defhandle *entry = defobj_add_list_name(rc, names, prefix);
    if (!entry) {
        defobj_attach(rc, module, object, 1);
        return nullptr;
    }
    defobj_move_attachment(rc, entry, object);
    if (list_kind != 4) {
        // An object made outside a layout belongs to the parameter form: in its lists, marked.
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        // The form's handle is copied out while the module is locked, and the module is released
        // before the form is locked.
        defhandle *form = m ? m->param_form : nullptr;
        if (m)
            defmem_unlock(rc, module);
        auto *f = form ? static_cast<defobj_param_form *>(defmem_lock(rc, form)) : nullptr;
        if (f) {
            // Only fields and boilerplate have a list of their own here; an object of another kind
            // goes into the form's list of all objects alone.
            ca_list *own = kind == DEFK_FIELD ? f->lists[DEFFORM_FIELDS]
                           : kind == DEFK_BOILERPLATE ? f->lists[DEFFORM_BOILERPLATE]
                                                      : nullptr;
            if (own)
                calpinsert(rc->ca, own, -2, reinterpret_cast<uintptr_t>(object));
            if (f->lists[DEFFORM_ALL])
                calpinsert(rc->ca, f->lists[DEFFORM_ALL], -2, reinterpret_cast<uintptr_t>(object));
            defmem_unlock(rc, form);
        }
        // The mark doesn't depend on the form: it is set even when the module has none or the form
        // couldn't be locked.
        if (auto *o = static_cast<defobj_header *>(defmem_lock(rc, object))) {
            o->format_flags |= DEF_IN_PARAM_FORM;
            defmem_unlock(rc, object);
        }
    }
    return object;
}

defhandle *shell_default_object_name(run_context *rc, int32_t tool_type, int32_t list_kind)
{
    const bool layout = list_kind == 4;
    // Only boilerplate and fields have a prefix that depends on the list kind: tool type 5 gives
    // "B_" in a layout and "PB_" elsewhere, while a query is "Q_" in both.
    if (tool_type >= 3 && tool_type <= 9)
        return pform_create_named_object(rc, DEFK_BOILERPLATE, layout ? "B_" : "PB_", list_kind);
    switch (tool_type) {
    case 11: return pform_create_named_object(rc, DEFK_FIELD, layout ? "F_" : "PF_", list_kind);
    case 12: return pform_create_named_object(rc, DEFK_QUERY, "Q_", list_kind);
    case 13: return pform_create_named_object(rc, DEFK_GROUP, "G_", list_kind);
    case 14: return pform_create_named_object(rc, DEFK_COLUMN, "C_", list_kind);
    case 17: return pform_create_named_object(rc, DEFK_LINK, "L_", list_kind);
    default: return nullptr;
    }
}

uint32_t shell_object_kind_code(run_context *, int32_t tool_type)
{
    // The result feeds disp_kind_graphics_class: tool type 5 gives kind 2, a line, and type 4
    // gives 51, an image. Types of 9 and above give 0, which is the text kind, while types below 3
    // give a value that matches no kind.
    switch (tool_type) {
    case 3: return 5;
    case 4: return 51;
    case 5: return 2;
    case 6: return 4;
    case 7: return 1;
    case 8: return 3;
    default: return tool_type < 3 ? 0xFFFFFF00u : 0;
    }
}

int32_t disp_kind_graphics_class(void *, int32_t kind_code)
{
    switch (kind_code) {
    case 0: return VG_CLASS_TEXT;
    case 1: return VG_CLASS_POLYGON;
    case 2: return VG_CLASS_LINE;
    case 3: return VG_CLASS_RECTANGLE;
    case 4: return VG_CLASS_OVAL;
    case 5:
    case 6: return VG_CLASS_ARC;
    case 51: return VG_CLASS_IMAGE;
    default: return 0;
    }
}

vg_status disp_set_object_rect(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    // The look matches the one ymbff_create gives a field. The rectangle's set call is used
    // directly because ymbff_set would blank the shared mask, dropping this look, and would run
    // finish, marking the definition and module as changed.
    vgor_record r{};
    r.header.mask = 0xFFF;
    r.header.line_width = 113;
    r.header.edge_background = 1;
    r.header.edge_pattern = 1;
    r.header.fill_background = 1;
    r.header.fill_pattern = 255;
    r.header.join = 32;
    r.mask = 0x1;
    r.box = {d->x, d->y, d->wd, d->ht};
    vg_status s = rectangle().st(ctx, o, &r, VG_CLASS_RECTANGLE);
    // The error is shown here and the status is still returned, so callers need not report it
    // again.
    if (failed(s)) {
        err_set_pending(rc, 8, s);
        err_report_pending(rc);
    }
    return s;
}

vg_status disp_get_object_rect(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vgor_record r{};
    // Asks for the box alone. `d` must be locked by the caller, as finish does, since the result
    // is written through it.
    r.mask = 0x1;
    vg_status s = rectangle().gt(ctx, o, &r, VG_CLASS_RECTANGLE);
    if (failed(s)) {
        // On failure the definition keeps its old rectangle, and the error is left pending for the
        // caller to show; finish does so through swallow.
        err_set_pending(rc, 8, s);
        return s;
    }
    d->x = r.box.x;
    d->y = r.box.y;
    d->wd = r.box.width;
    d->ht = r.box.height;
    return 0;
}
