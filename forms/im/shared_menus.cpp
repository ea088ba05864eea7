// Shared menu modules, the menu views of the instances that show them, and the item-state
// overrides each view keeps: a shareable module loaded again in the same menu runtime shows
// the menus (and the menu bar) of the instance already loaded, and what one instance changed
// of check and radio marks is taken back when another instance's view is shown.
//
// Entry points: imad_new_shared_module, imad_free_shared_module(s), imad_find_shared_module,
// imad_find_shared_by_name; imad_new_menu_view, imad_unlink_menu_view, imad_free_menu_views,
// imad_find_menu_view; imsm_add_override, imsm_get_override, imsm_remove_override,
// imsm_free_overrides, imsm_apply_override, imsm_apply_override_diff, imsm_switch_overrides.
//
// Invariants:
//  1. A shared record's reference count is the number of views linked to it; the owning
//     instance lives as long as the record does (imad_release_instance frees it with the
//     record).
//  2. A view's overrides are kept in ascending id order, so that two lists can be walked
//     together when the shown view changes.
//  3. The record's `shown` view is null or a linked view: a view unlinked while shown hands
//     its overrides to the record (dirty), and the next view shown takes them back.
#include <cstring>
#include <new>
#include <strings.h>

#include "im.h"
#include "kolvane.h"

namespace {

template <typename T>
void unlink(T *&head, T *record)
{
    if (record->prev)
        record->prev->next = record->next;
    else if (head == record)
        head = record->next;
    if (record->next) record->next->prev = record->prev;
    record->next = record->prev = nullptr;
}

imsm_override *find_override(imad_menu_view *view, uint16_t id)
{
    for (imsm_override *o = view ? view->overrides : nullptr; o && o->id <= id; o = o->next)
        if (o->id == id) return o;
    return nullptr;
}

ui_menu_item_record *item_of(imsm_override *o) { return o && o->node ? o->node->state.item : nullptr; }

void set_label(ui_menu_item_record *item, const char *text)
{
    const size_t n = std::strlen(text);
    auto *copy = new (std::nothrow) char[n + 1];
    if (!copy) return;
    std::memcpy(copy, text, n + 1);
    delete[] item->label.text;
    item->label.text = copy;
    item->label.length = -1;
}

// Hands the changed attributes of an item to the toolkit, the item's own mask kept.
void update(pimgc c, ui_menu_item_record *item, uint32_t changed)
{
    if (!changed) return;
    const uint32_t mask = item->mask;
    item->mask = changed | UIMIA_ID;
    imad_set_menu_item(c, item->id, item);
    item->mask = mask;
}

// The module's own state of one attribute, taken back when the override no longer applies.
void restore_label(imsm_override *o, ui_menu_item_record *item)
{
    set_label(item, o->node->label);
    item->mnemonic = o->node->access_key;
}

}  // namespace

// ---- shared records

imad_shared_module *imad_new_shared_module(pimgc c, imin *module)
{
    auto *s = new (std::nothrow) imad_shared_module{};
    if (!s) return nullptr;
    s->owner = module;
    if (!imad_new_menu_view(c, s)) {
        delete s;
        return nullptr;
    }
    c->imgc_mvl->module = module;
    s->next = c->imgc_shr;
    if (c->imgc_shr) c->imgc_shr->prev = s;
    c->imgc_shr = s;
    return s;
}

void imad_free_shared_module(pimgc c, imad_shared_module *s)
{
    if (!s) return;
    unlink(c->imgc_shr, s);
    imsm_free_overrides(c, &s->handed_over);
    for (imad_menu_view *v = c->imgc_mvl; v; v = v->next)
        if (v->shared == s) v->shared = nullptr;
    delete s;
}

void imad_free_shared_modules(pimgc c)
{
    while (imad_shared_module *s = c->imgc_shr) {
        imin *owner = s->owner;
        imad_free_shared_module(c, s);
        if (owner && owner != c->imgc_mdi) {
            imad_free_module_display(c, owner);
            imzlts_free_module(owner);
        }
    }
}

imad_shared_module *imad_find_shared_module(pimgc c, imin *module)
{
    if (!module) return nullptr;
    if (module->sharing == IMIN_SHAREABLE) {
        for (imad_shared_module *s = c->imgc_shr; s; s = s->next)
            if (s->owner == module) return s;
        return nullptr;
    }
    if (module->sharing == IMIN_BORROWS) {
        imad_menu_view *v = imad_find_menu_view(c, module);
        return v ? v->shared : nullptr;
    }
    return nullptr;
}

imad_shared_module *imad_find_shared_by_name(pimgc c, const char *name)
{
    if (!name || !*name) return nullptr;
    for (imad_shared_module *s = c->imgc_shr; s; s = s->next)
        if (strcasecmp(s->name, name) == 0) return s;
    return nullptr;
}

// ---- views

imad_menu_view *imad_new_menu_view(pimgc c, imad_shared_module *s)
{
    auto *v = new (std::nothrow) imad_menu_view{};
    if (!v) return nullptr;
    v->module = c->imgc_mdi;
    v->shared = s;
    v->next = c->imgc_mvl;
    if (c->imgc_mvl) c->imgc_mvl->prev = v;
    c->imgc_mvl = v;
    if (s) ++s->refs;
    return v;
}

int32_t imad_unlink_menu_view(pimgc c, imad_menu_view *v)
{
    if (!v) return 0;
    unlink(c->imgc_mvl, v);
    imad_shared_module *s = v->shared;
    if (!s) {
        imsm_free_overrides(c, &v->overrides);
        return 1;
    }
    --s->refs;
    const bool shown = s->shown == v;
    if (shown) s->shown = nullptr;
    if (v->module == s->owner && s->refs > 0) {
        if (shown) {
            // The bar still shows this view's marks: the next view shown takes them back.
            imsm_free_overrides(c, &s->handed_over);
            s->handed_over = v->overrides;
            v->overrides = nullptr;
            s->dirty = 1;
        } else {
            imsm_free_overrides(c, &v->overrides);
        }
        return 0;
    }
    if (shown && s->refs > 0) {
        imsm_free_overrides(c, &s->handed_over);
        s->handed_over = v->overrides;
        v->overrides = nullptr;
        s->dirty = 1;
    }
    imsm_free_overrides(c, &v->overrides);
    return 1;
}

void imad_free_menu_views(pimgc c)
{
    while (imad_menu_view *v = c->imgc_mvl) {
        unlink(c->imgc_mvl, v);
        if (v->shared) --v->shared->refs;
        imsm_free_overrides(c, &v->overrides);
        delete v;
    }
}

imad_menu_view *imad_find_menu_view(pimgc c, imin *module)
{
    if (!module || (module->sharing != IMIN_SHAREABLE && module->sharing != IMIN_BORROWS)) return nullptr;
    for (imad_menu_view *v = c->imgc_mvl; v; v = v->next)
        if (v->module == module) return v;
    return nullptr;
}

// ---- overrides

imsm_override *imsm_add_override(pimgc c, imad_menu_view *view, uint16_t id, imsm_override *hint)
{
    if (!view) return nullptr;
    auto *o = new (std::nothrow) imsm_override{};
    if (!o) return nullptr;
    o->id = id;
    if (imin *m = c->imgc_mdi; m && m->module && m->module->nodes)
        for (int32_t i = 0; i < m->node_count; ++i) {
            imen &n = m->module->nodes[i];
            if (n.state.item && n.state.item->id == id) {
                o->node = &n;
                break;
            }
        }
    imsm_override *after = hint && hint->id <= id ? hint : nullptr;
    imsm_override *at = after ? after->next : view->overrides;
    while (at && at->id <= id) {
        after = at;
        at = at->next;
    }
    o->prev = after;
    o->next = at;
    if (after)
        after->next = o;
    else
        view->overrides = o;
    if (at) at->prev = o;
    return o;
}

imsm_override *imsm_get_override(pimgc c, imad_menu_view *view, uint16_t id)
{
    if (imsm_override *o = find_override(view, id)) return o;
    return imsm_add_override(c, view, id, nullptr);
}

void imsm_remove_override(pimgc, imad_menu_view *view, imsm_override *o)
{
    if (!view || !o) return;
    unlink(view->overrides, o);
    delete o;
}

void imsm_free_overrides(pimgc, imsm_override **list)
{
    while (imsm_override *o = *list) {
        *list = o->next;
        delete o;
    }
}

void imsm_apply_override(pimgc c, imsm_override *o, int32_t apply)
{
    ui_menu_item_record *item = item_of(o);
    if (!item) return;
    uint32_t changed = 0;
    auto value = [&](uint16_t on) { return (o->flags & on) ? apply : !apply; };
    if (o->flags & IMSM_CHECKED) {
        item->state = value(IMSM_CHECKED_ON);
        o->node->checked = item->state;
        changed |= 0x200;
    }
    if (o->flags & IMSM_VISIBLE) {
        item->hidden = !value(IMSM_VISIBLE_ON);
        changed |= 0x80;
    }
    if (o->flags & IMSM_ENABLED) {
        item->enabled = value(IMSM_ENABLED_ON);
        changed |= 0x100;
    }
    if (o->flags & IMSM_LABEL) {
        if (apply) {
            set_label(item, o->label);
            item->mnemonic = o->key ? o->key : o->node->access_key;
        } else {
            restore_label(o, item);
        }
        changed |= UIMIA_LABEL | UIMIA_MNEMONIC;
    }
    update(c, item, changed);
}

void imsm_apply_override_diff(pimgc c, imsm_override *old_record, imsm_override *new_record)
{
    ui_menu_item_record *item = item_of(new_record);
    if (!item) item = item_of(old_record);
    if (!item) return;
    imen *node = new_record->node ? new_record->node : old_record->node;
    uint32_t changed = 0;
    struct attribute {
        uint16_t carried, on;
        uint32_t mask;
    };
    static const attribute attributes[] = {{IMSM_CHECKED, IMSM_CHECKED_ON, 0x200},
                                           {IMSM_VISIBLE, IMSM_VISIBLE_ON, 0x80},
                                           {IMSM_ENABLED, IMSM_ENABLED_ON, 0x100}};
    for (const attribute &a : attributes) {
        const bool in_old = old_record->flags & a.carried, in_new = new_record->flags & a.carried;
        if (in_old == in_new) continue;
        const int32_t value = in_new ? ((new_record->flags & a.on) ? 1 : 0) : ((old_record->flags & a.on) ? 0 : 1);
        if (a.mask == 0x200) {
            item->state = value;
            node->checked = value;
        } else if (a.mask == 0x80) {
            item->hidden = !value;
        } else {
            item->enabled = value;
        }
        changed |= a.mask;
    }
    const bool label_old = old_record->flags & IMSM_LABEL, label_new = new_record->flags & IMSM_LABEL;
    if (label_new && (!label_old || std::strcmp(old_record->label, new_record->label) != 0 ||
                      old_record->key != new_record->key)) {
        set_label(item, new_record->label);
        item->mnemonic = new_record->key ? new_record->key : node->access_key;
        changed |= UIMIA_LABEL | UIMIA_MNEMONIC;
    } else if (label_old && !label_new) {
        set_label(item, node->label);
        item->mnemonic = node->access_key;
        changed |= UIMIA_LABEL | UIMIA_MNEMONIC;
    }
    update(c, item, changed);
}

void imsm_switch_overrides(pimgc c, imsm_override *old_list, imsm_override *new_list)
{
    while (old_list || new_list) {
        if (!new_list || (old_list && old_list->id < new_list->id)) {
            imsm_apply_override(c, old_list, 0);
            old_list = old_list->next;
        } else if (!old_list || new_list->id < old_list->id) {
            imsm_apply_override(c, new_list, 1);
            new_list = new_list->next;
        } else {
            imsm_apply_override_diff(c, old_list, new_list);
            old_list = old_list->next;
            new_list = new_list->next;
        }
    }
}
