// Conversion of a report module in memory to character mode: the page and the parameter form
// measured in character cells, every position and size rescaled from the old page to the new
// one, graphics turned into boxes (when the layout allows it) or dropped, anchors recomputed,
// and the display tags given the texts of character mode.
//
// Entry points: conv_rescale_report, conv_rescale_box, conv_rescale_param_form,
// conv_set_tag_texts.
#include <string>
#include <utility>
#include <vector>

#include "definition.h"
#include "hasquel.h"
#include "k25_messages.h"

namespace {

// The marks bit of an object of the parameter form.
constexpr uint8_t kFormObject = 0x10;

// Any step that fails sets a pending error and returns normally, so the loops and phases below ask
// this before going on.
bool failed(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

// Memory and list failures become the pending error of the common area's stack.
void short_of_memory(run_context *rc)
{
    // An error code already on the stack is kept as the more exact cause. The out-of-memory code
    // is pushed just when the stack is empty, so that there is something to turn into the pending
    // error.
    if (caxercode(rc->ca) == 0)
        caxer0push(rc->ca, CAL_ERR_NOMEM);
    err_pending_from_common_area(rc);
}

defhandle *item(run_context *rc, ca_list *list, int32_t i)
{
    return reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
}

// The handles are copied out so that callers can delete from the list while they walk it; walking
// the list itself would skip entries as later ones move up. A null list gives an empty vector.
std::vector<defhandle *> items_of(run_context *rc, ca_list *list)
{
    std::vector<defhandle *> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(item(rc, list, i));
    return out;
}

void remove_from(run_context *rc, ca_list *list, defhandle *h)
{
    if (list)
        calpfdelete(rc->ca, list, reinterpret_cast<uintptr_t>(h));
}

// The value starts at 0, so a column the getter leaves untouched reads as zero, which the callers
// take as not set.
uint32_t stored(run_context *rc, defobj_header *o, const char *column)
{
    uint32_t v = 0;
    defobj_stored_int_get(rc, o, column, &v);
    return v;
}

void set_stored(run_context *rc, defobj_header *o, const char *column, uint32_t value)
{
    if (!defobj_stored_int_set(rc, o, column, value))
        short_of_memory(rc);
}

// The old text is freed before the new one is copied, so `text` must not point into the slot's own
// memory. A null `text` just clears the slot, and a failed copy leaves it null with the error
// pending.
void set_text(run_context *rc, defhandle **slot, const char *text)
{
    defmem_free_clear(rc, slot);
    if (text && !(*slot = defmem_strdup(rc, text)))
        short_of_memory(rc);
}

// The old page and the new one a conversion moves objects between.
struct extents {
    // Take these before the page or form size is overwritten, because the old size is kept nowhere
    // else.
    int32_t old_w, old_h, new_w, new_h;
};

// A value on the old extent moved to the new one by the graphics system's scaler; a failing
// scale becomes the pending error.
int32_t scale(run_context *rc, int32_t v, int32_t now, int32_t old)
{
    int32_t out = v;
    vg_status status = vgunsc(v, now, old, 0, &out);
    // On failure the unscaled value is returned and the caller carries on with it; the pending
    // error is the only sign, so it has to be checked with failed() later.
    if (status >= 0xC0000000u) {
        err_set_pending(rc, ERR_KIND_GRAPHICS, status);
        return v;
    }
    return out;
}

// The record pointers here are borrowed: the caller has locked the module, layout and form, keeps
// them locked while the converter is in use, and unlocks them itself.
struct converter {
    run_context *rc;
    defhandle *module;
    defobj_module *m;
    defobj_layout *layout;
    defobj_param_form *form;
    bool boxes;   // graphics may become boxes (RUN_FLAGS 0x0200)

    void box(defhandle *h, const extents &e) { conv_rescale_box(rc, module, h, e.old_w, e.old_h, e.new_w, e.new_h); }

    // Takes an object out of the layout's (or the form's) lists with every anchor that ends
    // at it, and detaches it.
    void remove(defhandle *h)
    {
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        if (!o)
            return;
        // What decides the lists is read while the record is locked, since the removals below work
        // on the handle alone.
        const uint8_t kind = o->kind;
        const uint32_t id = o->item_id;
        const bool in_form = o->marks & kFormObject;
        defmem_unlock(rc, h);
        // Form objects are recognised by their mark, so the mark must be set before this runs. No
        // anchors are searched for them, as the anchor list belongs to the layout.
        if (in_form) {
            remove_from(rc, form->lists[DEFFORM_BOILERPLATE], h);
            remove_from(rc, form->lists[DEFFORM_ALL], h);
        } else {
            for (defhandle *a : items_of(rc, layout->lists[DEFLAYOUT_ANCHORS])) {
                auto *anchor = static_cast<defobj_anchor *>(defmem_lock(rc, a));
                // An anchor needs both its ends, so a match on either the head or the tail takes
                // it out. Left in place, it would name an item id that is no longer in the layout.
                const bool ends_here = anchor && (anchor->head_id == id || stored(rc, &anchor->h, "TAIL_ID") == id);
                defmem_unlock(rc, a);
                if (ends_here) {
                    remove_from(rc, layout->lists[DEFLAYOUT_ANCHORS], a);
                    remove_from(rc, layout->lists[DEFLAYOUT_ALL], a);
                    defobj_attach(rc, module, a, 1);
                }
            }
            // Kinds other than graphics and button fall through to the boilerplate list, so this
            // must not be called for fields or frames.
            const int list = kind == DEFK_GRAPHICS ? DEFLAYOUT_GRAPHICS
                             : kind == DEFK_BUTTON ? DEFLAYOUT_BUTTONS
                                                   : DEFLAYOUT_BOILERPLATE;
            remove_from(rc, layout->lists[list], h);
            remove_from(rc, layout->lists[DEFLAYOUT_ALL], h);
        }
        defobj_attach(rc, module, h, 1);
    }

    // Boilerplate, last to first: text, lines, boxes and linked text stay; any other graphic
    // loses its linked file and drawing and becomes a box when the layout allows it, else it
    // goes.
    void boilerplate(ca_list *list, const extents &e)
    {
        const std::vector<defhandle *> all = items_of(rc, list);
        // The walk ends at the first pending error, which leaves the objects not yet reached as
        // they were.
        for (size_t i = all.size(); i-- > 0 && !failed(rc);) {
            defhandle *h = all[i];
            auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, h));
            if (!b)
                continue;
            // Type 52 is kept only with GRAPH_TYPE 1; with any other value it is treated like the
            // remaining graphics.
            const bool kept = b->type == 0 || b->type == 2 || b->type == 3 ||
                              (b->type == 52 && stored(rc, &b->h, "GRAPH_TYPE") == 1);
            if (!kept) {
                defmem_free_clear(rc, &b->linkedfile);
                defmem_free_clear(rc, &b->drawing);
                defmem_free_clear(rc, &b->embedded);
                // Lengths and ids are reset together with the handles freed above, so the record
                // does not describe data that is gone.
                b->drawing_len = b->embedded_len = 0;
                b->graph_lfid = b->ole_lfid = 0;
                if (!boxes) {
                    // Unlocked first because remove() locks the object again and takes it out of
                    // its lists; the pointer `b` must not be used after that.
                    defmem_unlock(rc, h);
                    remove(h);
                    continue;
                }
                b->type = 3;
            }
            defmem_unlock(rc, h);
            box(h, e);
            // Rescaling takes its own lock and changes the size, so the record is locked again
            // here to test the new width and height.
            b = static_cast<defobj_boilerplate *>(defmem_lock(rc, h));
            // A line has to stay one cell thick after scaling, so its shorter side is forced to 1.
            // A line of 20 by 2 becomes 20 by 1 and one of 1 by 5 stays upright; with equal sides
            // the height gives way and it turns horizontal.
            if (b->type == 2) {
                if (b->h.wd < b->h.ht)
                    b->h.wd = 1;
                else
                    b->h.ht = 1;
            }
            // The points are not rescaled, so they are dropped for kept objects as well, leaving
            // the rescaled position and size.
            defmem_free_clear(rc, &b->points);
            b->num_points = 0;
            for (const char *column : {"CLOSE", "ARCFILL", "ARROWSTYLE", "ROTANGLE"})
                set_stored(rc, &b->h, column, 0);
            // Boilerplate leaves here with a segment list even if it had none, empty when newly
            // made.
            if (!b->segments && !(b->segments = calpcreate(rc->ca, 0, nullptr)))
                short_of_memory(rc);
            defmem_unlock(rc, h);
        }
    }

    // Graphics documents and buttons become box boilerplate in their place (their name, item
    // id, position and display tag), or go when the layout allows no boxes.
    void replace_by_boxes(int list_index, int32_t kind)
    {
        // Must run after boilerplate(): the boxes made here join the boilerplate list already
        // rescaled, and a later pass over that list would scale them a second time.
        ca_list *list = layout->lists[list_index];
        const std::vector<defhandle *> all = items_of(rc, list);
        for (size_t i = all.size(); i-- > 0 && !failed(rc);) {
            defhandle *h = all[i];
            if (!boxes) {
                remove(h);
                continue;
            }
            // What hangs from the object goes with it: a document's column maps, a button's
            // action.
            auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
            // Read under the lock and detached now, while the old object still exists; it is freed
            // at the end of the loop body.
            ca_list *maps = kind == DEFK_GRAPHICS ? reinterpret_cast<defobj_graphics *>(o)->maps : nullptr;
            defhandle *action = kind == DEFK_BUTTON ? reinterpret_cast<defobj_button *>(o)->action : nullptr;
            defmem_unlock(rc, h);
            defobj_attach_list(rc, module, maps, 1);
            if (maps)
                calpclear(rc->ca, maps);
            if (action)
                defobj_attach(rc, module, action, 1);
            defhandle *made = defmem_alloc(rc, defkind_record_size(DEFK_BOILERPLATE));
            ca_list *segments = calpcreate(rc->ca, 0, nullptr);
            // Both allocations are settled before the header is copied, so a failure here cannot
            // leave the name or trigger shared between two records.
            if (!made || !segments) {
                defmem_free(rc, made);
                if (segments)
                    calpdestroy(rc->ca, segments);
                short_of_memory(rc);
                return;
            }
            o = static_cast<defobj_header *>(defmem_lock(rc, h));
            auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, made));
            // The whole header is copied, which keeps the item id, so anchors that refer to the
            // object by id now refer to the box. Fields that must differ are overwritten just
            // below.
            b->h = *o;
            b->h.kind = DEFK_BOILERPLATE;
            b->h.state = DEFS_CREATED | DEFS_CHANGED;
            // The copied handle still belongs to the old object; keeping it would give two records
            // the same stored columns.
            b->h.stored_columns = nullptr;
            b->type = 3;
            b->min_widows = 1;
            b->min_orphan = 0;
            b->max_lines = -1;
            b->alignment = 0;
            b->text_wrap = 1;
            b->segments = segments;
            // The box takes over the name, its list entry and the comment and trigger.
            o->name = o->name_entry = o->comment = o->format_trigger = o->pre_code = o->post_code = nullptr;
            defhandle *entry = b->h.name_entry;
            defmem_unlock(rc, made);
            defmem_unlock(rc, h);
            // The name entry still points to the old object and is turned to the box, otherwise a
            // lookup by name would reach a freed record. An object without an entry skips this.
            if (auto *e = entry ? static_cast<deflist_entry *>(defmem_lock(rc, entry)) : nullptr) {
                e->object = made;
                defmem_unlock(rc, entry);
            }
            // The old object was not rescaled before, so the copied position is still in the old
            // unit and is scaled exactly once, here.
            box(made, extents_page);
            // The handle is replaced in place in the two lists of all objects, so the box keeps
            // the order its predecessor had there.
            for (ca_list *l : {m->all_objects, layout->lists[DEFLAYOUT_ALL]})
                for (int32_t k = 0; l && k < calpnitems(rc->ca, l); ++k)
                    if (item(rc, l, k) == h)
                        calpreplace(rc->ca, l, k, reinterpret_cast<uintptr_t>(made));
            // The kind lists cannot be patched in place, because the box is of another kind: the
            // old handle leaves one list and the new one enters another.
            remove_from(rc, m->kind_lists[kind], h);
            if (calpinsert(rc->ca, layout->lists[DEFLAYOUT_BOILERPLATE], -2, reinterpret_cast<uintptr_t>(made)) != 0 ||
                calpinsert(rc->ca, m->kind_lists[DEFK_BOILERPLATE], -2, reinterpret_cast<uintptr_t>(made)) != 0)
                short_of_memory(rc);
            // Freed last, when its name, comment and triggers have been cleared from it and belong
            // to the box. The layout's own list still holds the handle until it is cleared after
            // the loop.
            defobj_free(rc, h);
        }
        calpclear(rc->ca, list);
    }

    // Layout groups leave the lists of all objects and are detached.
    void drop_groups(ca_list *groups)
    {
        for (defhandle *g : items_of(rc, groups)) {
            auto *o = static_cast<defobj_header *>(defmem_lock(rc, g));
            // The same routine serves layout and form groups; the mark picks which list of all
            // objects the group is taken from.
            const bool in_form = o && (o->marks & kFormObject);
            defmem_unlock(rc, g);
            remove_from(rc, m->all_objects, g);
            remove_from(rc, in_form ? form->lists[DEFFORM_ALL] : layout->lists[DEFLAYOUT_ALL], g);
            defobj_attach(rc, module, g, 1);
        }
        if (groups)
            calpclear(rc->ca, groups);
    }

    // Read by replace_by_boxes() alone, so it must be set before that call. The form conversion
    // leaves it zero, as it does not make that call.
    extents extents_page{};
};

// The end point of an anchor on its object's edge: edges 1 and 2 left and right (percent down
// the edge), 3 and 4 top and bottom (percent along it), in millionths.
void edge_point(run_context *rc, defhandle *module, uint32_t id, uint32_t edge, uint32_t pct, int32_t *x, int32_t *y)
{
    defhandle *h = defobj_find_by_id(rc, module, id);
    auto *o = h ? static_cast<defobj_header *>(defmem_lock(rc, h)) : nullptr;
    // With no such object the outputs stay as the caller set them.
    if (!o)
        return;
    // Widened to 64 bits because an extent times a million overflows 32. Adding 500000 rounds to
    // the nearest cell. For x 10, width 21 and 500000 millionths along the top, (20 * 500000 +
    // 500000) / 1000000 is 10, so x becomes 20; a full 1000000 gives 30, the last cell inside the
    // object.
    const int64_t p = pct;
    if (edge == 3 || edge == 4) {
        *x = static_cast<int32_t>(o->x + ((int64_t{o->wd} - 1) * p + 500000) / 1000000);
        *y = edge == 3 ? o->y : o->y + o->ht - 1;
    } else {
        *y = static_cast<int32_t>(o->y + ((int64_t{o->ht} - 1) * p + 500000) / 1000000);
        *x = edge == 1 ? o->x : o->x + o->wd - 1;
    }
    defmem_unlock(rc, h);
}

}  // namespace

void conv_rescale_box(run_context *rc, defhandle *module, defhandle *object, int32_t old_w, int32_t old_h,
                      int32_t new_w, int32_t new_h)
{
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, object));
    if (!o)
        return;
    const int32_t x = scale(rc, o->x, new_w, old_w), y = scale(rc, o->y, new_h, old_h);
    // The far edge is scaled and the start subtracted, rather than scaling the size, so objects
    // that touched still touch after rounding. From a page 800 wide to one of 80, x 100 and width
    // 200 give 10 and 30 - 10 = 20.
    const int32_t wd = scale(rc, o->x + o->wd, new_w, old_w) - x;
    const int32_t ht = scale(rc, o->y + o->ht, new_h, old_h) - y;
    o->x = x;
    o->y = y;
    // An object whose two edges land in the same cell would vanish, so it keeps at least one cell.
    o->wd = wd > 0 ? wd : 1;
    o->ht = ht > 0 ? ht : 1;
    o->state |= DEFS_CHANGED;
    defmem_unlock(rc, object);
    defobj_mark_modified(rc, module);
}

void layout_compute_anchor_points(run_context *rc, defhandle *module, defhandle *anchor)
{
    auto *a = static_cast<defobj_anchor *>(defmem_lock(rc, anchor));
    if (!a)
        return;
    // Zero is the end point used when an end's object cannot be found.
    int32_t hx = 0, hy = 0, tx = 0, ty = 0;
    const uint32_t head = a->head_id, tail = stored(rc, &a->h, "TAIL_ID");
    const uint32_t head_edge = stored(rc, &a->h, "HEAD_EDGE"), tail_edge = stored(rc, &a->h, "TAIL_EDGE");
    const uint32_t head_pct = stored(rc, &a->h, "HEAD_PCT"), tail_pct = stored(rc, &a->h, "TAIL_PCT");
    defmem_unlock(rc, anchor);
    edge_point(rc, module, head, head_edge, head_pct, &hx, &hy);
    edge_point(rc, module, tail, tail_edge, tail_pct, &tx, &ty);
    a = static_cast<defobj_anchor *>(defmem_lock(rc, anchor));
    // One head point and one tail point, each an x and a y. The record changes only if the memory
    // was obtained.
    defhandle *points = a->points ? defmem_realloc(rc, a->points, 4 * sizeof(int32_t))
                                  : defmem_alloc(rc, 4 * sizeof(int32_t));
    if (points) {
        a->points = points;
        a->num_points = 2;
        auto *p = static_cast<int32_t *>(defmem_lock(rc, points));
        p[0] = hx;
        p[1] = hy;
        p[2] = tx;
        p[3] = ty;
        defmem_unlock(rc, points);
        a->h.state |= DEFS_CHANGED;
    }
    defmem_unlock(rc, anchor);
}

void conv_rescale_param_form(run_context *rc, defhandle *module, int32_t form_wid, int32_t form_hgt)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *form = m ? static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form)) : nullptr;
    if (form) {
        // A size that is not positive means the stored character size is used. If either stored
        // value is zero, both are replaced by the default of 80 by 24, so a half-set pair is not
        // mixed with a default.
        if (form_wid <= 0 || form_hgt <= 0) {
            if (!stored(rc, &form->h, "CHAR_WID") || !stored(rc, &form->h, "CHAR_HGT")) {
                set_stored(rc, &form->h, "CHAR_WID", 80);
                set_stored(rc, &form->h, "CHAR_HGT", 24);
            }
            form_wid = static_cast<int32_t>(stored(rc, &form->h, "CHAR_WID"));
            form_hgt = static_cast<int32_t>(stored(rc, &form->h, "CHAR_HGT"));
        }
        form->units = DEFUNIT_CHAR;
        for (int list : {DEFFORM_FIELDS, DEFFORM_BOILERPLATE})
            for (defhandle *h : items_of(rc, form->lists[list])) {
                auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
                if (!o)
                    continue;
                // Set before the boilerplate pass, since remove() uses the mark to choose the
                // form's lists over the layout's.
                o->marks |= kFormObject;
                // form pages count from 1; one of page 0 has no page to leave
                if (o->page > 0)
                    o->page = static_cast<uint16_t>(o->page - 1);
                // Vertical positions run on through the form's pages, so the height of the pages
                // before is taken off. With a height of 1000, page 2 becomes 1 and y 1300 becomes
                // 300. This needs the old form height, so it comes before the new one is stored.
                o->y -= form->form_hgt * o->page;
                defmem_unlock(rc, h);
            }
        converter c{rc, module, m, static_cast<defobj_layout *>(defmem_lock(rc, m->layout)), form,
                    false, {}};
        if (c.layout) {
            // The form has no such flag read for it: the layout's RUN_FLAGS decide for both
            // whether graphics become boxes.
            c.boxes = stored(rc, &c.layout->h, "RUN_FLAGS") & 0x200;
            c.drop_groups(form->lists[DEFFORM_LAYOUT_GROUPS]);
            // Captured before the two assignments below replace the old form size.
            const extents e{form->form_wid, form->form_hgt, form_wid, form_hgt};
            form->form_wid = form_wid;
            form->form_hgt = form_hgt;
            for (defhandle *h : items_of(rc, form->lists[DEFFORM_FIELDS]))
                c.box(h, e);
            c.boilerplate(form->lists[DEFFORM_BOILERPLATE], e);
            defmem_unlock(rc, m->layout);
        }
        form->h.state |= DEFS_CHANGED;
        defmem_unlock(rc, m->param_form);
    }
    if (m)
        defmem_unlock(rc, module);
}

void conv_set_tag_texts(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return;
    const std::string plain = msg_text(rc, K25_CHARACTER_22042);
    for (defhandle *h : items_of(rc, m->kind_lists[DEFK_DISPLAY_TAG])) {
        auto *t = static_cast<defobj_display_tag *>(defmem_lock(rc, h));
        if (!t)
            continue;
        // A tag without a text gets one, a tag whose text equals the message in `plain` loses it,
        // and any other text is left as it is.
        bool present = false;
        const std::string text = defmem_text(rc, t->cm_text, &present);
        if (!present) {
            set_text(rc, &t->cm_text, msg_text(rc, K25_BITMAP));
            t->h.marks |= 0x02;
        } else if (defobj_compare_texts(rc, text.c_str(), plain.c_str()) == 0) {
            defmem_free_clear(rc, &t->cm_text);
            t->h.marks |= 0x02;
        }
        defmem_unlock(rc, h);
        // A tag that cannot take its text is said at once; the conversion goes on.
        if (failed(rc)) {
            err_report_pending(rc);
            // The pending state, the saved stack and the common area's codes are cleared together.
            // A leftover flag would report the same failure for the next tag, and a leftover code
            // would be taken as the cause of a later one.
            rc->pending_kind = ERR_KIND_NONE;
            rc->pending_flags = 0;
            err_free_saved_stack(rc, &rc->saved_error);
            caxerclear(rc->ca);
        }
    }
    defmem_unlock(rc, module);
}

void conv_rescale_report(run_context *rc, defhandle *module, int32_t page_wid, int32_t page_hgt, int32_t form_wid,
                         int32_t form_hgt)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return;
    auto *layout = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form));
    if (!layout || !form) {
        if (layout)
            defmem_unlock(rc, m->layout);
        if (form)
            defmem_unlock(rc, m->param_form);
        defmem_unlock(rc, module);
        return;
    }
    // The layout and form stay locked until the end of the phases, where they are released even
    // after a failure.
    converter c{rc, module, m, layout, form, (stored(rc, &layout->h, "RUN_FLAGS") & 0x200) != 0, {}};
    defobj_mark_modified(rc, module);
    layout->h.state |= DEFS_CHANGED;
    form->h.state |= DEFS_CHANGED;

    // Columns: all rewritten; the first system parameter's bitmap initial value becomes the
    // character-mode one.
    const std::string bitmap_initial = msg_text(rc, K25_PREVIEW);
    for (defhandle *h : items_of(rc, m->kind_lists[DEFK_COLUMN])) {
        auto *col = static_cast<defobj_column *>(defmem_lock(rc, h));
        if (!col)
            continue;
        col->h.state |= DEFS_CHANGED;
        bool present = false;
        const std::string initial = defmem_text(rc, col->null_value, &present);
        // Only a value equal to the standard text is exchanged, so an initial value of the user's
        // own survives. `initial` is a copy, so set_text may free the stored one.
        if (col->h.item_id == 99 && present && defobj_compare_texts(rc, initial.c_str(), bitmap_initial.c_str()) == 0)
            set_text(rc, &col->null_value, msg_text(rc, K25_SCREEN));
        defmem_unlock(rc, h);
    }

    if (page_wid <= 0 || page_hgt <= 0) {
        // As with the form, one missing stored value resets both, here to 80 by 66.
        if (!stored(rc, &layout->h, "CHAR_WID") || !stored(rc, &layout->h, "CHAR_HGT")) {
            set_stored(rc, &layout->h, "CHAR_WID", 80);
            set_stored(rc, &layout->h, "CHAR_HGT", 66);
        }
        page_wid = static_cast<int32_t>(stored(rc, &layout->h, "CHAR_WID"));
        page_hgt = static_cast<int32_t>(stored(rc, &layout->h, "CHAR_HGT"));
    }
    // Must be taken before the layout's page size is replaced below, and is shared with the box
    // replacement through the converter.
    const extents e{layout->page_wid, layout->page_hgt, page_wid, page_hgt};
    c.extents_page = e;
    layout->page_wid = page_wid;
    layout->page_hgt = page_hgt;
    set_stored(rc, &layout->h, "PRINT_WID", static_cast<uint32_t>(page_wid));
    set_stored(rc, &layout->h, "PRINT_HGT", static_cast<uint32_t>(page_hgt));

    if (auto *origins = layout->panel_origins ? static_cast<int32_t *>(defmem_lock(rc, layout->panel_origins)) : nullptr) {
        // The first panel's old origin is saved because the body's far edge is found from it. With
        // origin 100, body width 600 and a page going from 800 to 80, the origin becomes 10 and
        // the width 70 - 10 = 60.
        const int32_t x = origins[0], y = origins[1];
        origins[0] = scale(rc, x, e.new_w, e.old_w);
        origins[1] = scale(rc, y, e.new_h, e.old_h);
        layout->body_wid = scale(rc, x + layout->body_wid, e.new_w, e.old_w) - origins[0];
        layout->body_hgt = scale(rc, y + layout->body_hgt, e.new_h, e.old_h) - origins[1];
        // Origins are stored as x and y pairs, panel by panel; panel 0 is already scaled, so the
        // loop starts at 1.
        for (int32_t i = 1; i < layout->x_panels * layout->y_panels; ++i) {
            origins[2 * i] = scale(rc, origins[2 * i], e.new_w, e.old_w);
            origins[2 * i + 1] = scale(rc, origins[2 * i + 1], e.new_h, e.old_h);
        }
        defmem_unlock(rc, layout->panel_origins);
    }

    // Frames keep their spacing, given in the old unit, as cells.
    for (defhandle *h : items_of(rc, layout->lists[DEFLAYOUT_FRAMES])) {
        c.box(h, e);
        auto *f = static_cast<defobj_frame *>(defmem_lock(rc, h));
        // Spacing is touched only on frames with a direction, and a spacing of zero is left alone.
        // BETWEEN_X follows the page width and BETWEEN_Y its height.
        if (f && f->direction)
            for (auto [column, across] : {std::pair{"BETWEEN_Y", false}, std::pair{"BETWEEN_X", true}})
                if (uint32_t v = stored(rc, &f->h, column)) {
                    const int32_t internal = defunit_to_internal(layout->units, v, 4);
                    set_stored(rc, &f->h, column,
                               static_cast<uint32_t>(across ? scale(rc, internal, e.new_w, e.old_w)
                                                            : scale(rc, internal, e.new_h, e.old_h)));
                }
        defmem_unlock(rc, h);
    }
    // Changed only after the frames, because their spacing above is converted from the unit still
    // recorded here.
    layout->units = DEFUNIT_CHAR;
    for (int list : {DEFLAYOUT_FIELDS, DEFLAYOUT_MATRICES})
        for (defhandle *h : items_of(rc, layout->lists[list]))
            c.box(h, e);
    for (defhandle *h : items_of(rc, layout->lists[DEFLAYOUT_ANCHORS])) {
        auto *a = static_cast<defobj_anchor *>(defmem_lock(rc, h));
        if (!a)
            continue;
        // Percentages become the millionths edge_point() expects, 50 turning into 500000, so this
        // must come before the points are computed and must happen once.
        for (const char *column : {"HEAD_PCT", "TAIL_PCT"})
            set_stored(rc, &a->h, column, stored(rc, &a->h, column) * 10000);
        defmem_unlock(rc, h);
        layout_compute_anchor_points(rc, module, h);
    }
    // From here on the steps delete and replace objects, so a pending error skips them while the
    // unlocks below still run.
    if (!failed(rc))
        c.boilerplate(layout->lists[DEFLAYOUT_BOILERPLATE], e);
    if (!failed(rc))
        c.replace_by_boxes(DEFLAYOUT_GRAPHICS, DEFK_GRAPHICS);
    if (!failed(rc))
        c.replace_by_boxes(DEFLAYOUT_BUTTONS, DEFK_BUTTON);
    if (!failed(rc))
        c.drop_groups(layout->lists[DEFLAYOUT_LAYOUT_GROUPS]);
    defmem_unlock(rc, m->param_form);
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);
    // Called after the unlocks because it locks the module, form and layout for itself.
    if (!failed(rc))
        conv_rescale_param_form(rc, module, form_wid, form_hgt);
    if (!failed(rc))
        conv_set_tag_texts(rc, module);
}
