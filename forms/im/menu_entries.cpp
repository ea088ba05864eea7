// The entries of the loaded menu module as the forms language's menu built-ins reach them:
// found by menu and entry name (or by position in module order), their enabled, visible,
// checked and label states read and changed. In the pull-down and bar styles the state is the
// entry's toolkit item record and each change goes to the toolkit with a mask naming only what
// changed; in the full-screen style it is the entry of the numbered list.
//
// Entry points: imzlts_find_entry_node, imzlts_find_menu_entry, imzlts_menu_entry_at, the
// getters imzlts_entry_enabled/_visible/_check_state/_label, the setters imzlts_set_entry_*,
// imzlts_entry_radio_value, the by-name wrappers, imzlts_entry_flags_at, imzlts_context_flag22.
#include <cstring>
#include <new>
#include <strings.h>

#include "im.h"
#include "kolvane.h"

namespace {

// The nodes the lookups scan: the module's count of them, ended early by an empty name.
int32_t scanned(pimgc c) { return c && c->imgc_mdi && c->imgc_mdi->module ? c->imgc_mdi->node_count : 0; }
imen *node_at(pimgc c, int32_t i) { return &c->imgc_mdi->module->nodes[i]; }
bool built(const imme *menu) { return menu && menu->idy && (menu->idy->flags & 1); }
bool full_screen(pimgc c) { return c->imgc_flg & IMGC_FULLSCREEN; }

// The numbered-list entry of a node in the full-screen style, by its command number.
imfs_entry *list_entry(pimgc c, imen *n, imfs **record)
{
    imfs *r = n->menu && n->menu->idy ? n->menu->idy->mnu : nullptr;
    if (record) *record = r;
    if (!r || !r->imfs_ent) return nullptr;
    const int32_t command = IMAD_ENTRY_BASE + int32_t(n - c->imgc_mdi->module->nodes);
    for (int32_t i = 0; i < r->imfs_cnt; ++i)
        if (r->imfs_ent[i].command == command) return &r->imfs_ent[i];
    return nullptr;
}

// Hands one changed attribute of an item to the toolkit, the item's own mask kept.
void update(pimgc c, ui_menu_item_record *item, uint32_t changed)
{
    const uint32_t mask = item->mask;
    item->mask = changed | UIMIA_ID;
    imad_set_menu_item(c, item->id, item);
    item->mask = mask | changed;
}

bool shared(pimgc c) { return c->imgc_mdi->sharing == IMIN_SHAREABLE || c->imgc_mdi->sharing == IMIN_BORROWS; }

}  // namespace

// ---- lookup

int32_t imzlts_find_entry_node(pimgc c, const char *menu_name, const char *entry, imen **out, imme **menu)
{
    if (out) *out = nullptr;
    if (menu) *menu = nullptr;
    const int32_t position = entry ? imzlts_find_menu_entry(c, menu_name, entry) : 0;
    if (!position) return 0;
    imen *node = node_at(c, position - 1);
    if (out) *out = node;
    if (menu) *menu = node->menu;
    return 1;
}

int32_t imzlts_find_menu_entry(pimgc c, const char *menu_name, const char *entry)
{
    if (!menu_name) return 0;
    bool passed_built = false;
    for (int32_t i = 0, n = scanned(c); i < n; ++i) {
        imen *node = node_at(c, i);
        if (!node->name[0]) break;
        if (!built(node->menu)) {
            if (passed_built) break;
            continue;
        }
        passed_built = true;
        if (strcasecmp(node->menu->name, menu_name) == 0 && (!entry || strcasecmp(node->name, entry) == 0))
            return i + 1;
    }
    return 0;
}

int32_t imzlts_menu_entry_at(pimgc c, int32_t position, imen **out, imme **menu)
{
    if (position < 1 || position > scanned(c)) return 0;
    imen *node = node_at(c, position - 1);
    if (out) *out = node;
    if (menu) *menu = node->menu;
    return 1;
}

// ---- states

int32_t imzlts_entry_enabled(pimgc c, imen *n)
{
    if (!c || !n) return 0;
    if (full_screen(c)) {
        imfs_entry *e = list_entry(c, n, nullptr);
        return e ? e->enabled : 0;
    }
    return n->state.item ? n->state.item->enabled : 0;
}

int32_t imzlts_entry_visible(pimgc c, imen *n)
{
    if (!c || !n) return 1;
    if (full_screen(c)) {
        imfs_entry *e = list_entry(c, n, nullptr);
        return e ? imtofs_entry_visible(e) : 1;
    }
    return n->state.item ? !n->state.item->hidden : 1;
}

int32_t imzlts_entry_check_state(pimgc c, imen *n)
{
    if (!n || (n->kind() != 1 && n->kind() != 2)) return 1;
    if (!c) return 0;
    if (full_screen(c)) {
        imfs_entry *e = list_entry(c, n, nullptr);
        return e ? imtofs_entry_state(c, e) : 0;
    }
    return n->state.item ? n->state.item->state : 0;
}

const char *imzlts_entry_label(pimgc c, imen *n)
{
    if (!c || !n || full_screen(c) || !n->state.item) return nullptr;
    return n->state.item->label.text;
}

int32_t imzlts_set_entry_enabled(pimgc c, imen *n, int32_t value)
{
    if (!c || !n) return 0;
    value = value ? 1 : 0;
    if (full_screen(c)) {
        imfs *r = nullptr;
        imfs_entry *e = list_entry(c, n, &r);
        if (!e) return 0;
        // An entry the user's roles refuse stays refused.
        n->enabled = value;
        imtofs_set_enabled(c, e, value && (n->state.word & IMEN_ENABLED), r);
        return 1;
    }
    ui_menu_item_record *item = n->state.item;
    if (!item) return 0;
    n->enabled = value;
    const int32_t shown = value && (n->state.word & IMEN_ALLOWED) ? 1 : 0;
    if (item->enabled == shown) return 1;
    item->enabled = shown;
    update(c, item, 0x100);
    return 1;
}

int32_t imzlts_set_entry_visible(pimgc c, imen *n, int32_t value)
{
    if (!c || !n) return 0;
    value = value ? 1 : 0;
    if (full_screen(c)) {
        imfs *r = nullptr;
        imfs_entry *e = list_entry(c, n, &r);
        if (!e) return 0;
        n->hidden = !value;
        imtofs_set_hidden(c, e, value, r);
        return 1;
    }
    ui_menu_item_record *item = n->state.item;
    if (!item) return 0;
    n->hidden = !value;
    if (item->hidden == !value) return 1;
    item->hidden = !value;
    update(c, item, 0x80);
    return 1;
}

int32_t imzlts_set_entry_checked(pimgc c, imen *n, int32_t value)
{
    if (!c || !n) return 0;
    value = value ? 1 : 0;
    if (n->kind() != 1 && n->kind() != 2) return 1;
    if (full_screen(c)) {
        imfs *r = nullptr;
        imfs_entry *e = list_entry(c, n, &r);
        if (!e) return 0;
        if (n->kind() == 1) {
            imtofs_mark(c, e, value);
        } else if (value && !e->checked) {
            imtofs_toggle(c, r, int32_t(e - r->imfs_ent));
        }
        return 1;
    }
    ui_menu_item_record *item = n->state.item;
    if (!item) return 0;
    if (n->kind() == 1) {
        n->checked = value;
        if (item->state == value) return 1;
        item->state = value;
        update(c, item, 0x200);
        return 1;
    }
    if (!value) return 1;
    // The radio group: back to its first entry, then on to the one that is chosen, never
    // leaving the entry's menu.
    imen *start = n;
    while (!(start->state.item && start->state.item->startgroup) && start->prev && start->prev->menu == n->menu &&
           start->prev->kind() == 2)
        start = start->prev;
    imen *chosen = nullptr;
    for (imen *g = start; g && g->menu == n->menu && g->kind() == 2 && g->name[0]; g = g->next) {
        if (g != start && g->state.item && g->state.item->startgroup) break;
        if (g->state.item && g->state.item->state) {
            chosen = g;
            break;
        }
    }
    if (chosen == n) return 1;
    if (chosen) {
        chosen->checked = 0;
        chosen->state.item->state = 0;
        update(c, chosen->state.item, 0x200);
    }
    n->checked = 1;
    item->state = 1;
    update(c, item, 0x200);
    return 1;
}

int32_t imzlts_set_entry_label(pimgc c, imen *n, const char *text, int32_t length)
{
    if (!c || !n) return 0;
    if (full_screen(c)) return 1;
    ui_menu_item_record *item = n->state.item;
    if (!item) return 0;
    if (!text || length < 0) length = 0;
    std::string label;
    int32_t key = 0;
    const std::string given(text ? text : "", size_t(length));
    if (shared(c) && given == n->label) {
        label = given;
        key = n->access_key;
    } else {
        // A single "&" marks the access key, the character after it; "&&" stands for one "&".
        for (size_t i = 0; i < given.size(); ++i) {
            if (given[i] == '&' && i + 1 < given.size()) {
                if (given[i + 1] == '&') {
                    label += '&';
                    ++i;
                    continue;
                }
                if (!key) key = static_cast<unsigned char>(given[i + 1]);
                continue;
            }
            label += given[i];
        }
    }
    if (item->label.text && label == item->label.text && (key == 0 || key == item->mnemonic)) return 1;
    auto *copy = new (std::nothrow) char[label.size() + 1];
    if (!copy) return 0;
    std::memcpy(copy, label.c_str(), label.size() + 1);
    delete[] item->label.text;
    item->label.text = copy;
    item->label.length = -1;
    if (!shared(c)) n->access_key = key;
    uint32_t changed = 0x8;
    if (key) {
        item->mnemonic = key;
        changed |= 0x20;
    }
    update(c, item, changed);
    return 1;
}

const char *imzlts_entry_radio_value(pimgc c, imen *n, const char *)
{
    if (!c || !n || n->kind() != 2) return nullptr;
    return imzlts_entry_check_state(c, n) ? n->name : nullptr;
}

// ---- by names

int32_t imzlts_set_entry_enabled_by_name(pimgc c, const char *menu_name, const char *entry, int32_t value)
{
    imen *n = nullptr;
    if (!imzlts_find_entry_node(c, menu_name, entry, &n, nullptr)) {
        if (c) {
            imad_set_message(c, 264, menu_name ? menu_name : "", entry ? entry : "");
            imad_show_message(c, c->imgc_msg);
        }
        return 0;
    }
    return imzlts_set_entry_enabled(c, n, value);
}

int32_t imzlts_menu_entry_off(pimgc c, const char *menu_name, const char *entry)
{
    return imzlts_set_entry_enabled_by_name(c, menu_name, entry, 0);
}

int32_t imzlts_menu_entry_on(pimgc c, const char *menu_name, const char *entry)
{
    return imzlts_set_entry_enabled_by_name(c, menu_name, entry, 1);
}

int32_t imzlts_entry_enabled_by_name(pimgc c, const char *menu_name, const char *entry)
{
    imen *n = nullptr;
    if (!imzlts_find_entry_node(c, menu_name, entry, &n, nullptr)) {
        if (c) {
            imad_set_message(c, 264, menu_name ? menu_name : "", entry ? entry : "");
            imad_show_message(c, c->imgc_msg);
        }
        return 0;
    }
    return imzlts_entry_enabled(c, n);
}

int32_t imzlts_entry_checked_by_name(pimgc c, const char *menu_name, const char *entry)
{
    imen *n = nullptr;
    return imzlts_find_entry_node(c, menu_name, entry, &n, nullptr) ? imzlts_entry_check_state(c, n) : 0;
}

int32_t imzlts_set_entry_checked_by_name(pimgc c, const char *menu_name, const char *entry, int32_t value)
{
    imen *n = nullptr;
    return imzlts_find_entry_node(c, menu_name, entry, &n, nullptr) ? imzlts_set_entry_checked(c, n, value) : 0;
}

int32_t imzlts_entry_flags_at(pimgc c, int32_t n)
{
    imme *menu = c ? c->imgc_tmu : nullptr;
    if (!menu || n < 1) return 1;
    int32_t i = 1;
    for (imen *node = menu->first; node && node->menu == menu && node->name[0]; node = node->next, ++i)
        if (i == n) return node->state.item ? node->state.item->id : 1;
    return 1;
}

int32_t imzlts_context_flag22(pimgc c) { return c && (c->imgc_flg & IMGC_LOADED) ? 1 : 0; }

int32_t imzlts_always_true() { return 1; }
