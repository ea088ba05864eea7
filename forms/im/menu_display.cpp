// What the toolkit shows of a menu module: each entry checked against the user's roles, the
// toolkit's menu item records made for the pull-down and bar styles (a menu bar whose items
// open the submenus they name), the numbered full-screen lists, and the seam by which a
// form's window takes its menu bar (imad_attach_menu_bar).
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <new>
#include <strings.h>

#include "ifgc.h"
#include "im.h"
#include "it.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "virtual_keys.h"

namespace {

// Makes an enabled item with its own copy of the label. If only the copy cannot be allocated, the
// item is still returned with a null text. A label length of -1 marks the text as ending at its
// NUL. The menu node that receives the item owns it, and free_item releases it.
ui_menu_item_record *new_item(const char *label, uint16_t id)
{
    auto *item = new (std::nothrow) ui_menu_item_record{};
    if (!item) return nullptr;
    item->mask = UIMIA_TYPE | UIMIA_ID | UIMIA_LABEL | UIMIA_ENABLED;
    item->id = id;
    const size_t n = std::strlen(label);
    item->label.text = new (std::nothrow) char[n + 1];
    if (item->label.text) std::memcpy(item->label.text, label, n + 1);
    item->label.length = -1;
    item->enabled = 1;
    return item;
}

void free_item(ui_menu_item_record *item)
{
    if (!item) return;
    delete[] item->label.text;
    // Only the array of pointers goes here. The submenu's items themselves belong to the nodes of
    // that submenu and are freed with them.
    delete[] item->submenu.items;
    delete item;
}

// Ends the walk along a menu's entries: the next links can run on into another menu's nodes, so a
// node counts only while it names this menu and has a name itself.
bool in_menu(const imen *n, const imme *menu) { return n && n->menu == menu && n->name[0]; }

// Builds the text shown for a full-screen entry. Entry 3 "Print" gives "  3. Print" in plain form,
// and " [X]   3. Print" as a checked kind 1 entry in a list with marks. Kind 2 uses round
// brackets, and other kinds get four blanks so that the numbers line up. Separators (kind 3) have
// no label. The old label is freed first, so the field must be null or valid.
void set_label(imfs_entry &e, int32_t plain)
{
    delete[] e.label;
    e.label = nullptr;
    if (e.kind == 3) return;
    char buffer[160];
    if (plain) {
        std::snprintf(buffer, sizeof buffer, "%3d. %s", e.number, e.text ? e.text : "");
    } else {
        char mark[5] = "    ";
        if (e.kind == 1) std::memcpy(mark, e.checked ? " [X]" : " [ ]", 5);
        if (e.kind == 2) std::memcpy(mark, e.checked ? " (o)" : " ( )", 5);
        std::snprintf(buffer, sizeof buffer, "%s %3d. %s", mark, e.number, e.text ? e.text : "");
    }
    const size_t n = std::strlen(buffer);
    // When this allocation fails the label stays null, and imtofs_item_text then shows an empty
    // line.
    e.label = new (std::nothrow) char[n + 1];
    if (e.label) std::memcpy(e.label, buffer, n + 1);
}

// One kind 1 or kind 2 entry is enough to give the whole list the mark column. Hidden entries
// count too, so the layout does not change when such an entry is hidden.
bool has_marks(const imfs *r)
{
    for (int32_t i = 0; i < r->imfs_cnt; ++i)
        if (r->imfs_ent[i].kind == 1 || r->imfs_ent[i].kind == 2) return true;
    return false;
}

// Numbers the visible entries again, 1-based over the non-separators.
void renumber(imfs *r)
{
    const int32_t plain = has_marks(r) ? 0 : 1;
    int32_t number = 0;
    for (int32_t i = 0; i < r->imfs_cnt; ++i) {
        imfs_entry &e = r->imfs_ent[i];
        // Hidden entries keep their old number and label until they are shown again and this runs
        // once more.
        if (e.kind == 3 || e.hidden) continue;
        e.number = ++number;
        set_label(e, plain);
    }
}

// Positions are 1-based over the visible entries, separators included.
imfs_entry *visible_at(imfs *r, int32_t position)
{
    int32_t k = 0;
    for (int32_t i = 0; i < r->imfs_cnt; ++i) {
        if (r->imfs_ent[i].hidden) continue;
        if (++k == position) return &r->imfs_ent[i];
    }
    return nullptr;
}

}  // namespace

// Walks the entry's roles and the user's roles side by side, like the merge of two sorted lists,
// so both must be in the same case-blind name order or matches are missed. Without role security
// every entry is allowed with all three privileges. With it, an entry that lists no roles is
// refused. The privileges are only added to here, never cleared.
int32_t imad_role_allows(pimgc c, imen *node)
{
    imin *m = c->imgc_mdi;
    imapp *app = c->imgc_cap;
    if (m && !m->role_security) {
        if (app) std::fill(app->privilege, app->privilege + 3, uint8_t(1));
        return 1;
    }
    bool allowed = false;
    size_t i = 0;
    imrole *role = c->imgc_rol;
    while (i < node->roles.size() && role) {
        const int order = strcasecmp(imad_role_name(c, m, node->roles[i]), role->name);
        if (order == 0) {
            allowed = true;
            if (app)
                for (int b = 0; b < 3; ++b)
                    if (role->flags & (1u << b)) app->privilege[b] = 1;
            // Going on after the first match serves only to collect privileges from further roles,
            // so the walk stops once there is no record to collect them in or all three are set.
            if (!app || (app->privilege[0] && app->privilege[1] && app->privilege[2])) break;
            ++i;
            role = role->next;
        } else if (order < 0) {
            ++i;
        } else {
            role = role->next;
        }
    }
    return allowed ? 1 : 0;
}

// Decides whether an entry is shown and makes its toolkit item. An entry refused by role is left
// out unless it is flagged to be shown unprivileged; then it gets a disabled item. In the
// full-screen style no item is made and the result says whether the entry is allowed; otherwise 1
// means that node->state.item holds a new item.
int32_t imad_make_item(pimgc c, imen *node, int32_t position, const char *label, int32_t group_start,
                       int32_t skip_role_check)
{
    const int32_t allowed = skip_role_check ? 1 : imad_role_allows(c, node);
    if (allowed)
        node->state.word |= IMEN_ALLOWED;
    else
        node->state.word &= ~IMEN_ALLOWED;
    if (!allowed && !(node->state.word & IMEN_SHOWN_UNPRIVILEGED)) return 0;
    if (c->imgc_flg & IMGC_FULLSCREEN) {
        node->state.word = allowed ? (node->state.word | IMEN_ENABLED) : (node->state.word & ~IMEN_ENABLED);
        node->state.word |= IMEN_FULLSCREEN_BUILT;
        return allowed;
    }
    if (!node->menu || !node->menu->idy) return 0;
    // The menus can be built more than once, so the node's earlier item is released before it is
    // replaced.
    free_item(node->state.item);
    // The id is the node's position on top of a base, so a chosen item can be traced back to its
    // node. It must fit in 16 bits, because new_item takes a uint16_t.
    int32_t id = IMAD_ENTRY_BASE + position;
    if (node->kind() == 4) {
        static const int32_t special[] = {32771, 32772, 32773, 32774, 32784, 32769, 32770, 32779, 32783};
        // Dropping the low three bits of the kind word leaves an index into the table: a word of
        // 20 gives 2 and so the id 32773. An index above 8 gives id 0. Outside the pull-down style
        // the entry keeps its ordinary id.
        const uint32_t index = node->kind_word >> 3;
        if (c->imgc_flg & IMGC_PULLDOWN) id = index <= 8 ? special[index] : 0;
    }
    ui_menu_item_record *item = new_item(label ? label : node->label, uint16_t(id));
    if (!item) return 0;
    if (node->kind() == 1 || node->kind() == 2) {
        item->mask |= UIMIA_STATE;
        item->type = node->kind();
        // The first entry of a radio group starts switched on, so each group begins with one
        // choice made. Check entries start switched off.
        item->state = node->kind() == 2 ? group_start : 0;
        node->checked = item->state;
    }
    if (node->kind() == 2 && group_start) {
        item->mask |= UIMIA_STARTGROUP;
        item->startgroup = 1;
    }
    if (node->kind() == 3) item->type = 3;
    // Accepts only values in the Unicode range, which ends at 0x10FFFF; an entry with another
    // value simply gets no mnemonic.
    if (node->access_key > 0 && node->access_key < 0x110000) {
        item->mask |= UIMIA_MNEMONIC;
        item->mnemonic = node->access_key;
    }
    item->enabled = allowed && node->enabled;
    node->state.item = item;
    return 1;
}

// Returns 0 when there are no applications or memory runs out. Outside the full-screen style it
// returns 1 without building anything, since only that style needs a numbered list.
int32_t imad_build_application_display(pimgc c)
{
    c->imgc_state = 2;
    if (!c->imgc_apr || c->imgc_apr->count <= 0) return 0;
    if (!(c->imgc_flg & IMGC_FULLSCREEN)) return 1;
    // The application list as a numbered list: one enabled entry per application.
    if (!c->imgc_alm) {
        c->imgc_alm = new (std::nothrow) imme{};
        if (!c->imgc_alm) return 0;
        std::snprintf(c->imgc_alm->name, sizeof c->imgc_alm->name, "%s", "apl$");
    }
    if (!c->imgc_alm->idy) c->imgc_alm->idy = new (std::nothrow) imme_display{};
    if (!c->imgc_alm->idy) return 0;
    imtofs_free_record(c, c->imgc_alm->idy->mnu);
    // Cleared at once, so that a failure below does not leave a pointer to the freed record.
    c->imgc_alm->idy->mnu = nullptr;
    imfs *r = nullptr;
    if (imtofs_new_record(c, &r) != 0) return 0;
    r->imfs_ent = new (std::nothrow) imfs_entry[size_t(c->imgc_apr->count)]{};
    if (!r->imfs_ent) {
        delete r;
        return 0;
    }
    r->imfs_mem = c->imgc_icc;
    r->imfs_chg = 1;
    int32_t i = 0, widest = 0;
    // Bounded by the list and by the count, because the array was sized from the count and the
    // list could be longer.
    for (imapl_entry *e = c->imgc_apr->first; e && i < c->imgc_apr->count; e = e->next, ++i) {
        imtofs_make_entry(c, e->label.c_str(), IMAD_ENTRY_BASE + i, 1, i, i + 1, r->imfs_ent, 0, 1, 0, i);
        widest = std::max(widest, int32_t(e->label.size()));
    }
    // Taken from the entries really made. imtofs_free_record and the position look-ups rely on
    // this number.
    r->imfs_cnt = i;
    r->imfs_fst = r->imfs_cur = i ? 1 : 0;
    r->imfs_lst = i;
    // The plain prefix "%3d. " takes five columns, and the sixth is a spare one at the edge: a
    // widest label of 20 gives a width of 26.
    r->imfs_wid = widest + 6;
    c->imgc_alm->idy->mnu = r;
    c->imgc_alm->idy->flags |= 1;
    return 1;
}

// Builds the display of every menu in the current module and returns 1 when the starting menu can
// be used. The starting menu is the one named in imgc_smn, else the one named like the module,
// else the first. A first pass makes the items of each menu and a second links the submenus. Every
// menu element must already have a display record, as it is used without a check.
int32_t imad_build_menus(pimgc c)
{
    imin *m = c->imgc_mdi;
    if (!m || m->menu_count == 0) return 0;
    imme *start = nullptr;
    if (c->imgc_smn[0]) start = imad_find_menu_by_name(c, nullptr, c->imgc_smn, 0);
    if (!start && m->name.size()) start = imad_find_menu_by_name(c, nullptr, m->name.c_str(), 0);
    if (!start) start = &m->element_store[0];
    c->imgc_tmu = start;
    bool some_allowed = false, kind_in_start = false, warning = false;
    for (int32_t k = 0; k < m->menu_count && m->element_store[size_t(k)].name[0]; ++k) {
        imme *e = &m->element_store[size_t(k)];
        e->idy->flags |= 1;
        // Only the pointers are dropped. The items belong to the nodes, and imad_make_item
        // replaces them there one by one.
        e->idy->items.clear();
        std::string group;
        for (imen *n = e->first; in_menu(n, e); n = n->next) {
            if (e == start && (c->imgc_flg & IMGC_PULLDOWN) && n->kind() >= 1 && n->kind() <= 3) kind_in_start = true;
            // In the bar style such an entry in another menu is worth a warning.
            if (e != start && (c->imgc_flg & IMGC_BAR) && n->kind() >= 1 && n->kind() <= 3) warning = true;
            // A radio entry starts a group when its group name differs, ignoring case, from that
            // of the radio entry before it in this menu: groups A, A, B give 1, 0, 1.
            const int32_t starts = n->kind() == 2 && strcasecmp(group.c_str(), n->group.c_str()) != 0 ? 1 : 0;
            if (n->kind() == 2) group = n->group;
            const int32_t position = int32_t(n - m->node_store.data());
            if (imad_make_item(c, n, position, nullptr, starts, 0) && !(c->imgc_flg & IMGC_FULLSCREEN))
                e->idy->items.push_back(n->state.item);
            if (n->state.word & IMEN_ALLOWED) some_allowed = true;
        }
        e->idy->count = int32_t(e->idy->items.size());
        if (c->imgc_flg & IMGC_FULLSCREEN) {
            // The former full-screen record is freed before a new one is built, so a rebuild does
            // not lose it. The new one may be null when no entry is to be shown.
            imtofs_free_record(c, e->idy->mnu);
            e->idy->mnu = imtofs_build_record(c, e);
        }
    }
    // Cascades: an entry that names a submenu opens its items.
    if (c->imgc_flg & IMGC_PULLDOWN)
        for (imen &n : m->node_store) {
            if (!n.state.item || !n.submenu || !n.submenu->idy || n.submenu->idy->items.empty()) continue;
            ui_menu_item_record *item = n.state.item;
            // The array is a private copy of the submenu's item pointers, owned by this item; the
            // copy from an earlier build goes first.
            delete[] item->submenu.items;
            const size_t count = n.submenu->idy->items.size();
            item->submenu.items = new (std::nothrow) ui_menu_item_record *[count];
            if (!item->submenu.items) continue;
            std::copy(n.submenu->idy->items.begin(), n.submenu->idy->items.end(), item->submenu.items);
            item->submenu.nitems = int32_t(count);
            item->mask |= UIMIA_SUBMENU;
        }
    c->imgc_bgm = imad_find_menu_by_name(c, nullptr, "BGM", 0);
    // Check, radio and separator entries are refused in the starting menu of the pull-down style,
    // where that menu serves as the bar. The build then fails with message 262.
    if (kind_in_start) {
        imad_set_message(c, 262);
        imad_show_message(c, c->imgc_msg);
        return 0;
    }
    bool start_enabled = false;
    for (imen *n = start->first; in_menu(n, start); n = n->next)
        if ((n->state.word & IMEN_ALLOWED) && n->enabled) start_enabled = true;
    // Success takes more than one allowed entry somewhere in the module: the starting menu itself
    // must have an entry that is both allowed and enabled, or the user would face a menu with
    // nothing to choose.
    if (some_allowed && start_enabled) {
        if (!warning) return 1;
        int32_t answer = 0;
        ittb_run_alert_record(c->imgc_icc, c->imgc_mfl, 2, 151, 149, 150, 0, 1, &answer, 0);
        // Answer 2 gives the menu up; any other answer, including an unchanged 0, goes on.
        return answer == 2 ? 0 : 1;
    }
    imad_set_message(c, 247);
    imad_show_message(c, c->imgc_msg);
    return 0;
}

// Shows a menu in the current style and returns 1, or reports a message and returns 0 when no
// entry can be chosen. Separators do not count as choices. In the full-screen style without a
// toolkit it still returns 1: the window is made later, when imad_attach_menu_bar brings the
// toolkit.
int32_t imad_show_menu(pimgc c, imme *menu, int32_t set_title)
{
    if (!menu) return 0;
    bool enabled = false;
    for (imen *n = menu->first; in_menu(n, menu); n = n->next)
        if ((n->state.word & IMEN_ALLOWED) && n->enabled && n->kind() != 3) enabled = true;
    if (!enabled) {
        const bool starting = c->imgc_smn[0] ? strcasecmp(menu->name, c->imgc_smn) == 0
                                             : c->imgc_mdi && strcasecmp(menu->name, c->imgc_mdi->name.c_str()) == 0;
        // Message 247 is used for the starting menu and 260 for another one. The starting menu is
        // recognised by the same names that imad_build_menus tries first.
        imad_set_message(c, starting ? 247 : 260, menu->name);
        imad_show_message(c, c->imgc_msg);
        return 0;
    }
    if (c->imgc_flg & IMGC_FULLSCREEN) {
        if (c->toolkit && menu->idy && menu->idy->mnu) {
            const imcm *commands = menu->commands;
            const std::string title = commands && !commands->title.empty() ? commands->title : std::string(menu->name);
            imtofs_build_window(c, menu->idy->mnu, title.c_str(), commands ? commands->subtitle.c_str() : "",
                                commands ? commands->bottom.c_str() : "");
        }
        imad_set_window_title(c);
        return 1;
    }
    if (c->imgc_flg & IMGC_NO_BAR) return 1;
    if (imad_set_menu_bar(c, menu) != 0) return 0;
    if (set_title && c->toolkit && menu->commands && !menu->commands->title.empty())
        imad_set_main_title(c, c->imgc_icc, menu->commands->title.c_str());
    imad_update_display(c);
    return 1;
}

namespace {
int32_t install_bar(pimgc c, imme *bar_menu);
}  // namespace

// Returns 0 both when the bar is installed and when there is nothing to do, such as updates
// switched off or a menu without a display record. Any other value is an error from install_bar.
int32_t imad_set_menu_bar(pimgc c, imme *menu)
{
    if (c->imgc_flg & IMGC_NO_UPDATE) return 0;
    if (!menu || !menu->idy) return 0;
    // The bar of the pull-down style is the starting menu, whatever level is current.
    imme *bar_menu = (c->imgc_flg & IMGC_PULLDOWN) && c->imgc_tmu ? c->imgc_tmu : menu;
    imad_menu_view *view = imad_find_menu_view(c, c->imgc_mdi);
    if (view && view->shared) {
        // Instances of a shared module show one bar: it is installed again only when it is
        // not the one shown, and the marks of the view shown before give way to this view's.
        imad_shared_module *shared = view->shared;
        const std::vector<ui_menu_item_record *> &items = bar_menu->idy->items;
        // Compares the item pointers in order, not the labels. It also requires that the bar was
        // handed out since the last attach, because imad_attach_menu_bar clears imgc_lmb.
        const bool same = c->bar && c->imgc_lmb == c->bar && c->bar->nitems == int32_t(items.size()) &&
                          std::equal(items.begin(), items.end(), c->bar->items);
        const int32_t result = same ? 0 : install_bar(c, bar_menu);
        if (shared->dirty) {
            // The overrides handed over stand for the view shown before, so the switch starts from
            // them. They are freed only after the switch has read them, and clearing the flag
            // keeps them from being used twice.
            imsm_switch_overrides(c, shared->handed_over, view->overrides);
            imsm_free_overrides(c, &shared->handed_over);
            shared->dirty = 0;
        } else if (shared->shown != view) {
            // On the first showing there is no earlier view, and the switch starts from no
            // overrides.
            imsm_switch_overrides(c, shared->shown ? shared->shown->overrides : nullptr, view->overrides);
        }
        shared->shown = view;
        return result;
    }
    return install_bar(c, bar_menu);
}

namespace {

// Fills the context's single bar record with the menu's items and gives it to the toolkit. The
// record is reused, so its address stays the same from menu to menu. The array belongs to the bar,
// the items to their nodes. Without a toolkit the bar is only kept, and imad_attach_menu_bar
// installs it later. Returns 7 when the record cannot be allocated.
int32_t install_bar(pimgc c, imme *bar_menu)
{
    if (!c->bar) c->bar = new (std::nothrow) ui_menu_description{};
    if (!c->bar) return 7;
    delete[] c->bar->items;
    const size_t count = bar_menu->idy->items.size();
    c->bar->items = count ? new (std::nothrow) ui_menu_item_record *[count] : nullptr;
    // Follows the array, not the wanted count, so a failed allocation gives an empty bar instead
    // of a count without items.
    c->bar->nitems = c->bar->items ? int32_t(count) : 0;
    if (c->bar->items) std::copy(bar_menu->idy->items.begin(), bar_menu->idy->items.end(), c->bar->items);
    if (c->imgc_lmb == c->bar && !c->toolkit) return 0;
    c->imgc_lmb = c->bar;
    if (!c->toolkit) return 0;
    // A form's own window takes the bar if one was attached; otherwise the bar goes to the toolkit
    // as a whole.
    return c->bar_window ? uiwnsm(c->toolkit, c->bar_window, c->bar) : uiwssm(c->toolkit, c->bar);
}

}  // namespace

int32_t imad_attach_menu_bar(pimgc c, ut_context *toolkit, ui_window *window)
{
    if (!c) return 0;
    c->toolkit = toolkit;
    c->bar_window = window;
    // Forgetting the last bar makes the next imad_set_menu_bar install it again; otherwise the
    // comparison for shared modules would find the same items and leave the new window without a
    // bar.
    c->imgc_lmb = nullptr;
    imme *menu = c->imgc_tmu ? c->imgc_tmu : c->imgc_cmu;
    // The full-screen style has no bar: the menu entered before there was a toolkit gets its
    // numbered window now.
    if (c->imgc_flg & IMGC_FULLSCREEN) {
        if (toolkit && c->imgc_cmu && !c->imgc_win) imad_show_menu(c, c->imgc_cmu, 0);
        return 0;
    }
    return menu ? imad_set_menu_bar(c, menu) : 0;
}

// Takes down the window, the application list, the bar and the items, in that order. The context
// itself stays usable, as the pointers of what was freed here are cleared.
void imad_free_display(pimgc c)
{
    imtofs_destroy_window(c);
    if (c->imgc_alm) {
        if (c->imgc_alm->idy) imtofs_free_record(c, c->imgc_alm->idy->mnu);
        delete c->imgc_alm->idy;
        delete c->imgc_alm;
        c->imgc_alm = nullptr;
    }
    if (c->bar) {
        if (c->toolkit && c->imgc_lmb == c->bar) {
            const ui_menu_description none{};
            // The toolkit gets an empty bar before the records are freed, so that the window no
            // longer shows items that are about to go.
            c->bar_window ? uiwnsm(c->toolkit, c->bar_window, &none) : uiwssm(c->toolkit, &none);
        }
        delete[] c->bar->items;
        delete c->bar;
        c->bar = nullptr;
        c->imgc_lmb = nullptr;
    }
    // The menus of a shared instance stay with the instances that show them.
    if (c->imgc_mdi && !imad_find_shared_module(c, c->imgc_mdi)) imad_free_module_display(c, c->imgc_mdi);
}

// Gives up one instance of a module. Its view goes first; then, if others still use the shared
// module, only a borrower's own records are freed. The last user takes down the bar and frees the
// menus, including the owner's if the owner is another instance than this one.
void imad_release_instance(pimgc c, imin *m)
{
    if (!m) return;
    // Looked up before the view is unlinked and deleted below, while the instance is still tied to
    // its shared record.
    imad_shared_module *shared = imad_find_shared_module(c, m);
    if (imad_menu_view *view = imad_find_menu_view(c, m)) {
        imad_unlink_menu_view(c, view);
        delete view;
    }
    if (shared && shared->refs > 0) {
        // Another instance still shows these menus and their bar: only a borrower's own
        // records go; the owner stays with the shared record.
        if (m != shared->owner) imzlts_free_module(m);
        return;
    }
    // Read out first, because the next call frees the shared record that holds it.
    imin *owner = shared ? shared->owner : nullptr;
    imad_free_shared_module(c, shared);
    imin *current = c->imgc_mdi;
    // With no current module, imad_free_display takes down only the window, the list and the bar.
    // The items are freed further down, for the right instance; afterwards the current module is
    // put back.
    c->imgc_mdi = nullptr;
    imad_free_display(c);
    c->imgc_mdi = current;
    if (owner && owner != m && owner != current) {
        imad_free_module_display(c, owner);
        imzlts_free_module(owner);
    }
    imad_free_module_display(c, m);
    imzlts_free_module(m);
}

void imad_free_module_display(pimgc c, imin *m)
{
    // A borrower's menus are another instance's; a stored 0x808080 alone borrows nothing.
    if (!m || (m->module && m->module->nodes != m->node_store.data())) return;
    // The nodes own the items, so they are freed here once each; the menus below only drop their
    // lists of pointers to them.
    for (imen &n : m->node_store) {
        free_item(n.state.item);
        n.state.item = nullptr;
    }
    for (imme &e : m->element_store)
        if (e.idy) {
            e.idy->items.clear();
            // Clears the built mark, so imad_all_menus_built answers 0 until the menus are built
            // again.
            e.idy->flags &= uint16_t(~1u);
            imtofs_free_record(c, e.idy->mnu);
            e.idy->mnu = nullptr;
        }
}

// ---- full-screen records

int32_t imtofs_entry_size() { return 36; }
// Like the entry size above, a fixed number and not the sizeof of the C++ type, so it must not be
// used to allocate a record.
int32_t imtofs_record_size() { return 48; }

int32_t imtofs_new_record(pimgc, imfs **out)
{
    *out = new (std::nothrow) imfs{};
    // 0 means success and 7 that memory ran out, the same code install_bar uses.
    return *out ? 0 : 7;
}

// Fills one slot of an array that the caller has allocated and zeroed. The slot must be fresh: an
// old text would be lost, and the old label pointer is passed to delete[]. The count parameter is
// the number of non-separators before this entry, so the first one gets number 1. Returns null
// when the text cannot be allocated.
imfs_entry *imtofs_make_entry(pimgc, const char *text, int32_t command, int32_t enabled, int32_t index, int32_t item,
                              imfs_entry *entries, int32_t kind, int32_t plain, int32_t group_start, int32_t count)
{
    imfs_entry &e = entries[index];
    // Kind 4 entries look like ordinary ones in a list, so they are stored as kind 0.
    e.kind = kind == 4 ? 0 : kind;
    e.command = command;
    e.item = item;
    e.number = count + 1;
    e.group_start = group_start;
    e.enabled = e.kind == 3 ? 0 : enabled;
    // The first entry of a radio group starts checked, in line with the items of the other styles.
    e.checked = e.kind == 2 && group_start ? 1 : 0;
    const size_t n = text ? std::strlen(text) : 0;
    e.text = new (std::nothrow) char[n + 1];
    if (!e.text) return nullptr;
    if (n) std::memcpy(e.text, text, n);
    e.text[n] = 0;
    set_label(e, plain);
    return &e;
}

// Builds the numbered list of one menu from the entries that imad_make_item has already marked as
// allowed or shown unprivileged, so it must run after them. For Open, a separator and Quit, the
// numbers are 1 and 2, while the first and last enabled positions are 1 and 3, because positions
// count separators. Returns null when no entry is to be shown or memory runs out.
imfs *imtofs_build_record(pimgc c, imme *menu)
{
    std::vector<imen *> shown;
    for (imen *n = menu->first; in_menu(n, menu); n = n->next)
        if (n->state.word & (IMEN_SHOWN_UNPRIVILEGED | IMEN_ALLOWED)) shown.push_back(n);
    if (shown.empty()) return nullptr;
    imfs *r = nullptr;
    if (imtofs_new_record(c, &r) != 0) return nullptr;
    r->imfs_ent = new (std::nothrow) imfs_entry[shown.size()]{};
    if (!r->imfs_ent) {
        delete r;
        return nullptr;
    }
    r->imfs_cnt = int32_t(shown.size());
    r->imfs_mem = c->imgc_icc;
    r->imfs_chg = 1;
    bool marks = false;
    // Found out before any label is made, because one check or radio entry gives every label of
    // the list the wider form.
    for (imen *n : shown) marks = marks || n->kind() == 1 || n->kind() == 2;
    int32_t count = 0, widest = 0;
    std::string group;
    for (size_t i = 0; i < shown.size(); ++i) {
        imen *n = shown[i];
        const int32_t starts = n->kind() == 2 && strcasecmp(group.c_str(), n->group.c_str()) != 0 ? 1 : 0;
        if (n->kind() == 2) group = n->group;
        const int32_t enabled = (n->state.word & IMEN_ALLOWED) && n->kind() != 3 && n->enabled ? 1 : 0;
        const char *text = n->long_label[0] ? n->long_label : n->label;
        // Measured from the module record's nodes, which for a borrower are another instance's,
        // and not from its own node store.
        const int32_t position = int32_t(n - c->imgc_mdi->module->nodes);
        imtofs_make_entry(c, text, IMAD_ENTRY_BASE + position, enabled, int32_t(i), n->number, r->imfs_ent, n->kind(),
                          marks ? 0 : 1, starts, count);
        if (n->kind() == 3)
            ++r->imfs_sep;
        else
            ++count;
        if (enabled) {
            // Zero means that no enabled entry has been met yet, which works because positions
            // start at 1. The first enabled entry also becomes the current one.
            if (!r->imfs_fst) r->imfs_fst = r->imfs_cur = int32_t(i) + 1;
            r->imfs_lst = int32_t(i) + 1;
        }
        widest = std::max(widest, int32_t(std::strlen(text)));
    }
    // The mark and the blank after it take five more columns: a widest text of 20 gives 26 without
    // marks and 31 with them.
    r->imfs_wid = widest + 6 + (marks ? 5 : 0);
    return r;
}

// Frees the strings of the first imfs_cnt entries, so that count must match the entries really
// filled in. A null record is accepted.
void imtofs_free_record(pimgc, imfs *r)
{
    if (!r) return;
    for (int32_t i = 0; i < r->imfs_cnt; ++i) {
        delete[] r->imfs_ent[i].label;
        delete[] r->imfs_ent[i].text;
    }
    delete[] r->imfs_ent;
    delete r;
}

void imtofs_set_hidden(pimgc, imfs_entry *e, int32_t show, imfs *r)
{
    const int32_t hidden = show ? 0 : 1;
    // A call that changes nothing must stop here, or the hidden counts below would be raised or
    // lowered twice for one entry.
    if (e->hidden == hidden) return;
    e->hidden = hidden;
    r->imfs_hid += hidden ? 1 : -1;
    if (e->kind == 3) r->imfs_hsp += hidden ? 1 : -1;
    // The later entries move up or down by one, so their numbers and labels are made again.
    renumber(r);
}

void imtofs_set_enabled(pimgc, imfs_entry *e, int32_t on, imfs *)
{
    // A separator stays disabled whatever is asked, so that the cursor can never stop on it.
    if (e->kind != 3) e->enabled = on ? 1 : 0;
}

int32_t imtofs_item_count(imfs *r) { return r ? r->imfs_cnt - r->imfs_hid : 0; }

// Returns a new copy of the line at a visible position, which the caller frees with delete[]. A
// separator becomes a row of dashes as wide as the list. The result is null for a position out of
// range, a kind other than 1 or a failed allocation.
char *imtofs_item_text(hicgc, imfs *r, int32_t n, int32_t kind, int32_t *flag)
{
    if (flag) *flag = 0;
    if (!r || kind != 1 || n <= 0 || n > imtofs_item_count(r)) return nullptr;
    imfs_entry *e = visible_at(r, n);
    const std::string text = e->kind == 3 ? std::string(size_t(r->imfs_wid), '-') : std::string(e->label ? e->label : "");
    auto *copy = new (std::nothrow) char[text.size() + 1];
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int32_t imtofs_current_number(pimgc, imfs *r)
{
    imfs_entry *e = r ? visible_at(r, r->imfs_cur) : nullptr;
    return e ? e->number : 0;
}

// Moves the current entry to the next enabled one, up for code 6 and down for any other, going
// round at the ends: in a list of 4, down from 4 tries 1 first. At most one full round is made, so
// a list whose other entries are all disabled leaves the cursor where it is.
void imtofs_move(pimgc, imfs *r, int32_t code)
{
    const int32_t count = imtofs_item_count(r);
    // The count is 0 for a null record, so the calls above and here stand a null r. A first
    // position of 0 means the list was built without an enabled entry.
    if (!r || count == 0 || !r->imfs_fst) return;
    const int32_t step = code == 6 ? -1 : 1;
    for (int32_t tries = 0, p = r->imfs_cur; tries < count; ++tries) {
        p += step;
        if (p < 1) p = count;
        if (p > count) p = 1;
        imfs_entry *e = visible_at(r, p);
        if (e && e->enabled) {
            r->imfs_cur = p;
            return;
        }
    }
}

// Puts the text in the field of the SO parameter and makes that parameter the current one before
// imma_accept runs. A null text counts as empty, and a long one is cut to the field's size.
int32_t imtofs_accept_text(pimgc c, imfs *, const char *text)
{
    std::snprintf(c->imgc_so, sizeof c->imgc_so, "%s", text ? text : "");
    c->imgc_cif = c->imgc_prm[IMPRM_SO];
    return imma_accept(c);
}

// The visible lines in order, with the title in front if one is given. The last line is the prompt
// with the current number, even for a null record; the window builders rely on this and remove it
// with pop_back.
std::vector<std::string> imtofs_lines(pimgc c, imfs *r, const char *title)
{
    std::vector<std::string> lines;
    if (title) lines.emplace_back(title);
    for (int32_t n = 1; r && n <= imtofs_item_count(r); ++n) {
        char *text = imtofs_item_text(c->imgc_icc, r, n, 1, nullptr);
        lines.emplace_back(text ? text : "");
        delete[] text;
    }
    char prompt[120];
    std::snprintf(prompt, sizeof prompt, "%s %d", imad_message_text(c, 113), imtofs_current_number(c, r));
    lines.emplace_back(prompt);
    return lines;
}

// ---- windows and titles

ui_window *imad_main_window(pimgc c)
{
    ui_window *root = nullptr;
    if (c->toolkit) uiwsgr(c->toolkit, &root);
    // Null when there is no toolkit or when the toolkit gave no window.
    return root;
}

void imad_show_window(pimgc c, ui_window *window)
{
    if (c->toolkit && window) uiwnsh(c->toolkit, window);
}

void imad_hide_window(pimgc c, ui_window *window)
{
    if (c->toolkit && window) uiwnhi(c->toolkit, window);
}

void imad_set_title_text(pimgc c, hicgc, ui_window *window, const char *text)
{
    if (!c->toolkit || !window) return;
    char title[80];
    // The precision keeps the title within its buffer: 76 characters, two blanks and the final NUL
    // make 79 of the 80 bytes.
    std::snprintf(title, sizeof title, " %.76s ", text ? text : "");
    ui_window_attrs attrs{};
    attrs.mask = UIWA_TITLE;
    attrs.title.text = title;
    attrs.title.length = -1;
    uiwns(c->toolkit, window, &attrs);
}

void imad_set_title_text2(pimgc c, hicgc services, ui_window *window, const char *text)
{
    imad_set_title_text(c, services, window, text);
}

void imad_set_main_title(pimgc c, hicgc services, const char *text)
{
    const char *title = text;
    // Without a text of its own, the title of the current menu is used; if that has none either,
    // the title becomes blank.
    if (!title && c->imgc_cmu && c->imgc_cmu->commands) title = c->imgc_cmu->commands->title.c_str();
    imad_set_title_text(c, services, c->bar_window ? c->bar_window : imad_main_window(c), title);
}

// Despite its name this sets no title: in the full-screen style it shows the menu's window, and in
// the other styles it does nothing.
void imad_set_window_title(pimgc c)
{
    if (!(c->imgc_flg & IMGC_FULLSCREEN)) return;
    ui_window *window = c->bar_window ? c->bar_window : c->imgc_win;
    imad_show_window(c, window);
    if (c->toolkit && window) uiwnra(c->toolkit, window);
}

void imad_sync_display(pimgc c)
{
    if (c->toolkit) uiwssy(c->toolkit);
}

int32_t imad_quit_event_loop(pimgc c) { return c->toolkit ? uiwsqu(c->toolkit) : 0; }

// ---- menus shown and closed

int32_t imad_build_menus2(pimgc c) { return imad_build_menus(c); }
int32_t imad_install_menu_bar(pimgc c, imme *menu) { return imad_set_menu_bar(c, menu); }

// Returns 0 when the menu has a display record afterwards, 1 for a null menu and 7 when memory
// runs out. An existing record is kept.
int32_t imad_new_display_record(pimgc, imme *menu)
{
    if (!menu) return 1;
    if (!menu->idy) menu->idy = new (std::nothrow) imme_display{};
    return menu->idy ? 0 : 7;
}

// The full-screen style is answered with 1 unseen, because its entries are not toolkit items and
// the list would be empty. Separators (type 3) do not count.
int32_t imad_has_enabled_item(pimgc c, imme_display *display)
{
    if (c->imgc_flg & IMGC_FULLSCREEN) return 1;
    if (!display) return 0;
    for (ui_menu_item_record *item : display->items)
        if (item && item->enabled && item->type != 3) return 1;
    return 0;
}

int32_t imad_set_menu_item(pimgc c, int32_t number, ui_menu_item_record *item)
{
    if (!c->toolkit || !item) return 0;
    return c->bar_window ? uiwnsi(c->toolkit, c->bar_window, uint16_t(number), item)
                         : uiwssi(c->toolkit, uint16_t(number), item);
}

// Only empties the list; the item records stay with their nodes, and imad_free_module_display
// frees them.
void imad_free_item_tree(pimgc, imme_display *display)
{
    if (!display) return;
    display->items.clear();
    display->count = 0;
}

void *imad_close_menus(pimgc c)
{
    // Looked up before the display is freed. The shared record is returned only while other users
    // of it remain, which tells the caller that the menus themselves still exist.
    imad_shared_module *shared = imad_find_shared_module(c, c->imgc_mdi);
    imad_free_display(c);
    return shared && shared->refs > 0 ? shared : nullptr;
}

void *imad_close_menus2(pimgc c) { return imad_close_menus(c); }

imme *imad_enter_menu_by_name(pimgc c, const char *name)
{
    imme *menu = imad_find_menu_by_name(c, nullptr, name, 1);
    if (!menu) {
        // The message is only prepared in imgc_msg; showing it is left to the caller.
        imad_set_message(c, 260, name ? name : "");
        return nullptr;
    }
    return imad_enter_menu(c, menu) ? menu : nullptr;
}

// ---- full-screen records by attribute code

void *imtofs_get_pointer(pimgc, imfs *r, int32_t code)
{
    switch (code) {
    case IMFS_ATTR_ENT: return r->imfs_ent;
    case IMFS_ATTR_MEM: return r->imfs_mem;
    case IMFS_ATTR_XTR: return r->imfs_xtr;
    default: assert(!"imtofs: no such pointer attribute"); return nullptr;
    }
}

// The old pointer is not freed. A new entry array must come from new[] and have at least imfs_cnt
// entries, because imtofs_free_record walks that many and deletes the array.
void imtofs_set_pointer(pimgc, imfs *r, int32_t code, void *value)
{
    switch (code) {
    case IMFS_ATTR_ENT: r->imfs_ent = static_cast<imfs_entry *>(value); break;
    case IMFS_ATTR_MEM: r->imfs_mem = static_cast<hicgc>(value); break;
    case IMFS_ATTR_XTR: r->imfs_xtr = value; break;
    default: assert(!"imtofs: no such pointer attribute");
    }
}

int32_t imtofs_get_int(pimgc, imfs *r, int32_t code)
{
    switch (code) {
    case IMFS_ATTR_CNT: return r->imfs_cnt;
    case IMFS_ATTR_CUR: return r->imfs_cur;
    case IMFS_ATTR_FST: return r->imfs_fst;
    case IMFS_ATTR_WID: return r->imfs_wid;
    case IMFS_ATTR_CHG: return r->imfs_chg;
    case IMFS_ATTR_LST: return r->imfs_lst;
    case IMFS_ATTR_SEP: return r->imfs_sep;
    default: assert(!"imtofs: no such integer attribute"); return 0;
    }
}

// Stores the value as it is. The count and the positions are not checked against the entries, so a
// caller that changes the count must keep it within the array.
void imtofs_set_int(pimgc, imfs *r, int32_t code, int32_t value)
{
    switch (code) {
    case IMFS_ATTR_CNT: r->imfs_cnt = value; break;
    case IMFS_ATTR_CUR: r->imfs_cur = value; break;
    case IMFS_ATTR_FST: r->imfs_fst = value; break;
    case IMFS_ATTR_WID: r->imfs_wid = value; break;
    case IMFS_ATTR_CHG: r->imfs_chg = value; break;
    case IMFS_ATTR_LST: r->imfs_lst = value; break;
    case IMFS_ATTR_SEP: r->imfs_sep = value; break;
    default: assert(!"imtofs: no such integer attribute");
    }
}

int32_t imtofs_free_label(pimgc, imfs_entry *entries, int32_t index)
{
    delete[] entries[index].label;
    // Cleared so that imtofs_free_record or a later relabelling does not free the same label
    // again.
    entries[index].label = nullptr;
    return 0;
}

// Changes one mark and its label and leaves other entries alone; imtofs_toggle is the one that
// keeps a radio group to a single choice.
void imtofs_mark(pimgc, imfs_entry *e, int32_t on)
{
    if (e->kind != 1 && e->kind != 2) return;
    e->checked = on ? 1 : 0;
    set_label(*e, 0);
}

// The index counts from 0 over all entries, hidden ones included, unlike the visible positions
// used elsewhere. A check entry flips. A radio entry is switched on and the rest of its group off,
// and choosing one that is already on changes nothing.
void imtofs_toggle(pimgc c, imfs *r, int32_t index)
{
    if (!r || index < 0 || index >= r->imfs_cnt) return;
    imfs_entry *entries = r->imfs_ent;
    imfs_entry &e = entries[index];
    if (e.kind == 1) imtofs_mark(c, &e, !e.checked);
    if (e.kind != 2 || e.checked) return;
    // The radio group runs from its start entry to the next start or the next other kind.
    int32_t first = index;
    while (first > 0 && !entries[first].group_start && entries[first - 1].kind == 2) --first;
    // With radio entries at 2, 3 and 4, a new group starting at 5, and 2 checked, choosing 4 walks
    // back to 2, clears it, stops before 5 and then marks 4. The test i == first is needed because
    // the start entry itself carries the group_start mark that ends the loop.
    for (int32_t i = first; i < r->imfs_cnt && (i == first || (entries[i].kind == 2 && !entries[i].group_start)); ++i)
        if (entries[i].checked) imtofs_mark(c, &entries[i], 0);
    imtofs_mark(c, &e, 1);
}

// An entry that cannot be checked reports 1.
int32_t imtofs_entry_state(pimgc, imfs_entry *e) { return e->kind == 1 || e->kind == 2 ? e->checked : 1; }
int32_t imtofs_entry_visible(imfs_entry *e) { return e->hidden ? 0 : 1; }
int32_t imtofs_item_value(hicgc, imfs *r, int32_t n)
{
    imfs_entry *e = r ? visible_at(r, n) : nullptr;
    return e ? e->enabled : 0;
}

// ---- the full-screen window

namespace {

int window_key(pimgc c, ui_event *event);

// The keys of the choice field laid out in the main window, whose window events are not the
// menu's: those the field does not take go as the menu window's keys do.
int choice_field_event(ut_context *, ui_event *event, void *user)
{
    auto *c = static_cast<pimgc>(user);
    if (!c || event->word[0] != UIEV_KEY) return 0;
    // A field's key event carries its details one word further on than a window's key event, so
    // they are moved down by one in a copy. That lets window_key serve both, and the original
    // event stays as it was except for the taken mark.
    ui_event key = *event;
    key.word[0] = UIEV_WIN_KEY;
    key.word[2] = event->word[3];
    key.word[3] = event->word[4];
    key.word[4] = event->word[5];
    key.word[5] = event->word[6];
    key.word[6] = 0;
    const int taken = window_key(c, &key);
    // Marks the original event as taken, since window_key saw only the copy.
    if (taken) event->word[7] = 1;
    return taken;
}

// c->place counts from 1, and 0 means none. An index is kept instead of a pointer because the
// vector may move its elements when a place is added.
imtofs_place *current_place(pimgc c) { return c->place && c->place <= c->places.size() ? &c->places[c->place - 1] : nullptr; }

imtofs_place *place_of(pimgc c, const iwwn *window)
{
    for (imtofs_place &p : c->places)
        if (p.form_window == window) return &p;
    return nullptr;
}

void destroy_place_views(pimgc c, imtofs_place &p)
{
    // Views in the menu's own window go together with that window, so there is nothing to remove
    // one by one.
    if (p.own) return;
    for (ui_view *line : p.lines)
        if (c->toolkit) uivwd(c->toolkit, line);
    p.lines.clear();
    for (ui_view *&view : p.views) {
        if (!view) continue;
        if (c->toolkit) uivwd(c->toolkit, view);
        // The context holds second pointers to some of these views. They are cleared here, or
        // later updates would use a destroyed view.
        if (view == c->choice_field) c->choice_field = nullptr;
        if (view == c->subtitle_view) c->subtitle_view = nullptr;
        if (view == c->bottom_view) c->bottom_view = nullptr;
        view = nullptr;
    }
    // The window belongs to the application and stays; the menu only stops regarding it as its
    // own.
    if (c->imgc_win == p.menu_window) c->imgc_win = nullptr;
}

// Makes a label 18 pixels high that is visible at once, and returns the view or null. The text is
// only lent for the length of the call.
ui_view *label_at(ut_context *tk, ui_view *content, const std::string &text, int16_t x, int16_t y, int16_t width)
{
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.x = x;
    v.y = y;
    v.width = width;
    v.height = 18;
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    ui_label_attrs a{};
    a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
    a.alignment = 1;
    a.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    return uilbc(tk, content, &v, &a);
}

}  // namespace

// Reads what was typed and passes it on as the choice. Without a field or a toolkit, or when the
// value cannot be read, it returns 0 and accepts nothing.
int32_t imtofs_accept_choice(pimgc c, imfs *r, ui_view *choice, ui_view *)
{
    if (!choice || !c->toolkit) return 0;
    ui_field_attrs f{};
    f.mask = UIFIA_VALUE;
    if (uifig(c->toolkit, choice, &f) != 0) return 0;
    // A negative length means the text ends at its NUL, otherwise the given length counts. A null
    // text is taken as empty.
    const size_t length = !f.value.text ? 0 : f.value.length >= 0 ? size_t(f.value.length) : std::strlen(f.value.text);
    std::string typed(f.value.text ? f.value.text : "", length);
    // The value is released only after it has been copied into typed.
    uifif(c->toolkit, &f);
    while (!typed.empty() && typed.back() == ' ') typed.pop_back();
    return imtofs_accept_text(c, r, typed.c_str());
}

void imad_drop_window(pimgc c, ui_window *window, ui_view *const *views, size_t count)
{
    if (!c->toolkit || !window) return;
    // The window is destroyed when its destroy event comes, perhaps after the context is
    // gone: from here on its events do not reach the context.
    for (size_t i = 0; i < count; ++i) {
        if (!views[i]) continue;
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        // The attributes are zeroed and only the callback bit is set, so this replaces the view's
        // callback with none.
        uivws(c->toolkit, views[i], &a);
    }
    // The callback is taken away before the window is destroyed, because imma_window_event would
    // otherwise receive a context pointer that may no longer be valid.
    uiwnzSetCallback(window, nullptr, nullptr);
    uiwnzEndModal(c->toolkit, window);
    uiwnd(c->toolkit, window);
}

// Can be called again at any time while the window is shown. It relies on imgc_win and the
// own-window flag, so imtofs_build_window sets both before calling it.
void imtofs_set_titles(pimgc c, const char *title, const char *subtitle, const char *bottom)
{
    if (!c || !c->toolkit || !c->imgc_win) return;
    // Only the menu runtime's own window carries the full-screen menu's title.
    if (c->imgc_flg & IMGC_OWN_WINDOW) {
        ui_window_attrs w{};
        w.mask = UIWA_TITLE;
        const std::string window_title = title ? title : "";
        w.title = ui_string{const_cast<char *>(window_title.c_str()), -1, 0};
        uiwns(c->toolkit, c->imgc_win, &w);
    }
    // A missing text clears its label, which then does not show.
    const std::pair<ui_view *, const char *> labels[] = {{c->subtitle_view, subtitle}, {c->bottom_view, bottom}};
    for (const auto &[view, text] : labels) {
        if (!view) continue;
        ui_label_attrs a{};
        itbt_label_set(c->imgc_icc, view, &a, text ? text : "", 0, 1);
        text && *text ? uivwmp(c->toolkit, view) : uivwun(c->toolkit, view);
    }
    imad_update_display(c);
}

void imtofs_destroy_window(pimgc c)
{
    // The list laid out in the main window goes, the window stays.
    if (imtofs_place *p = current_place(c); p && !p->own && c->imgc_win == p->menu_window)
        destroy_place_views(c, *p);
    else
        imad_drop_window(c, c->imgc_win, nullptr, 0);
    c->imgc_win = nullptr;
    // These views went with the window or the list, so every pointer to them is cleared whichever
    // way was taken.
    c->choice_field = nullptr;
    c->where_view = nullptr;
    c->subtitle_view = nullptr;
    c->bottom_view = nullptr;
    c->imgc_flg &= ~IMGC_OWN_WINDOW;
}

// ---- the form windows' full-screen places

namespace {

// The full-screen views laid out in the main window, in cells of the services context: the
// subtitle and the bottom text centred, a blank line 67 columns wide under the subtitle, the
// prompt and its ten-column choice field above the bottom text, the numbered entries centred
// between.
int32_t lay_out_in(pimgc c, imtofs_place &p, imfs *r)
{
    ut_context *tk = c->toolkit;
    ui_view *content = uiwnzContentView(p.menu_window);
    if (!content) return 7;
    const hicgc services = c->imgc_icc;
    const int16_t cw = services && services->cell_width > 0 ? services->cell_width : 8;
    const int16_t ch = services && services->cell_height > 0 ? services->cell_height : 16;
    ui_window_attrs w{};
    w.mask = UIWA_SIZE;
    uiwng(tk, p.menu_window, &w);
    // Smaller windows are treated as 80 by 24 cells, so the layout does not collapse but may reach
    // past the edge. A window of 800 by 480 pixels with cells of 8 by 16 has 100 columns and 30
    // rows.
    const int32_t columns = std::max(80, w.width / cw), rows = std::max(24, w.height / ch);
    const auto at = [&](int32_t column, int32_t row, int32_t width) {
        return std::array<int16_t, 3>{int16_t(column * cw), int16_t(row * ch), int16_t(width * cw)};
    };
    std::vector<std::string> lines = imtofs_lines(c, r, nullptr);
    // Removes the prompt line, which gets a label of its own beside the choice field.
    lines.pop_back();
    const std::string prompt = imad_message_text(c, 113);
    const int32_t list_width = r->imfs_wid + 2;
    // For 100 columns and 30 rows the subtitle starts at column 17, the prompt at column 33 and
    // the field at column 53; prompt and field are in row 25 and the bottom text in row 27.
    const auto subtitle = at(columns / 2 - 33, 1, 67), blank = at((columns - 67) / 2, 3, 67),
               bottom = at(columns / 2 - 33, rows - 3, 67), prompt_at = at(columns / 2 - 17, rows - 5, int32_t(prompt.size())),
               choice = at(columns / 2 + 3, rows - 5, 10), list = at((columns - list_width) / 2, 5, list_width);
    p.views[0] = label_at(tk, content, "", subtitle[0], subtitle[1], subtitle[2]);
    p.views[1] = label_at(tk, content, "", blank[0], blank[1], blank[2]);
    p.views[2] = label_at(tk, content, "", bottom[0], bottom[1], bottom[2]);
    p.views[3] = label_at(tk, content, prompt, prompt_at[0], prompt_at[1], prompt_at[2]);
    char number[16];
    std::snprintf(number, sizeof number, "%d", imtofs_current_number(c, r));
    ui_view_attrs v{};
    v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.callback = choice_field_event;
    v.user_data = c;
    v.x = choice[0];
    v.y = choice[1];
    v.width = choice[2];
    v.height = int16_t(ch + 4);
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    ui_field_attrs f{};
    f.mask = UIFIA_EDITABLE | UIFIA_MAXLEN | UIFIA_VALUE;
    f.editable = 1;
    f.maxlen = 40;
    f.value = ui_string{number, -1, 0};
    p.views[4] = uific(tk, content, &v, &f);
    // The entry list: its first line the list's view, the others kept with it.
    for (size_t i = 0; i < lines.size() && int32_t(i) < rows - 12; ++i) {
        ui_view *line = label_at(tk, content, lines[i], list[0], int16_t(list[1] + int32_t(i) * ch), list[2]);
        if (i == 0) p.views[5] = line;
        else if (line) p.lines.push_back(line);
    }
    c->choice_field = p.views[4];
    c->subtitle_view = p.views[0];
    c->bottom_view = p.views[2];
    c->where_view = nullptr;
    c->imgc_win = p.menu_window;
    for (ui_view *view : p.views)
        if (!view) return 7;
    return 0;
}

}  // namespace

// Sets no title: it finds or adds the place of a form window, makes it the current one and decides
// where its full-screen list will appear. On Motif with a main window the list goes there;
// otherwise the menu runtime uses its own window.
void imtofs_set_menu_window_title(pifgc form, const iwwn *window)
{
    auto *c = form ? static_cast<pimgc>(form->menu) : nullptr;
    if (!c || !window) return;
    imtofs_place *p = place_of(c, window);
    if (!p) {
        c->places.push_back({});
        p = &c->places.back();
        p->form_window = window;
    }
    // Worked out after the push_back, which may have moved the whole vector.
    c->place = size_t(p - c->places.data()) + 1;
    ui_window *main = c->toolkit ? imad_main_window(c) : nullptr;
    if (c->imgc_icc && c->imgc_icc->platform_kind == ICPL_MOTIF && main) {
        p->menu_window = main;
        p->own = false;
        c->imgc_flg &= ~IMGC_OWN_WINDOW;
        return;
    }
    // Elsewhere the menu runtime's own window (made when the menu is shown) holds the list.
    p->menu_window = (c->imgc_flg & IMGC_OWN_WINDOW) ? c->imgc_win : nullptr;
    p->own = true;
    c->imgc_flg |= IMGC_OWN_WINDOW;
    p->first_view = window->window ? uiwnzContentView(window->window) : nullptr;
}

void imtofs_destroy_views(pifgc form, const iwwn *window)
{
    auto *c = form ? static_cast<pimgc>(form->menu) : nullptr;
    if (imtofs_place *p = c ? place_of(c, window) : nullptr) destroy_place_views(c, *p);
}

// Shows a numbered list and puts the cursor in its choice field. Returns 0 on success or when
// there is no toolkit, 1 for a null record, and 7 or another code when the window cannot be made.
int32_t imtofs_build_window(pimgc c, imfs *r, const char *title, const char *subtitle, const char *bottom)
{
    if (!r) return 1;
    if (!c->toolkit) return 0;
    // A form window whose menus go in the application's main window shows the list there.
    if (imtofs_place *p = current_place(c); p && !p->own && p->menu_window) {
        // The place is reused for each menu, so the views of the list shown before are removed
        // first.
        destroy_place_views(c, *p);
        const int32_t status = lay_out_in(c, *p, r);
        if (status != 0) return status;
        imtofs_set_titles(c, title, subtitle, bottom);
        if (c->choice_field) uifst(c->toolkit, c->choice_field);
        return 0;
    }
    imtofs_destroy_window(c);
    std::vector<std::string> lines = imtofs_lines(c, r, nullptr);
    const std::string prompt = lines.back();
    lines.pop_back();
    ui_window_attrs a{};
    a.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE;
    a.kind = 5;
    a.width = 480;
    // Ten lines give a height of 384 pixels. The list then ends at 228, where the bottom text
    // starts, with the prompt at 252 and the where line at 282.
    a.height = int16_t(24 * (int(lines.size()) + 6));
    const std::string window_title = title ? title : "";
    a.title = ui_string{const_cast<char *>(window_title.c_str()), -1, 0};
    ui_window *w = uiwnc(c->toolkit, &a);
    ui_view *content = w ? uiwnzContentView(w) : nullptr;
    if (!content) return 7;
    int16_t y = 4;
    c->subtitle_view = label_at(c->toolkit, content, "", 40, y, 400);
    y = 28;
    for (const std::string &line : lines) {
        label_at(c->toolkit, content, line, 40, y, 400);
        y = int16_t(y + 20);
    }
    c->bottom_view = label_at(c->toolkit, content, "", 40, y, 400);
    y = int16_t(y + 24);
    const std::string prompt_text = imad_message_text(c, 113);
    label_at(c->toolkit, content, prompt_text, 40, y, 200);
    char number[16];
    std::snprintf(number, sizeof number, "%d", imtofs_current_number(c, r));
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.x = 250;
    v.y = y;
    v.width = 80;
    v.height = 22;
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    ui_field_attrs f{};
    f.mask = UIFIA_EDITABLE | UIFIA_MAXLEN | UIFIA_VALUE;
    f.editable = 1;
    f.maxlen = 40;
    f.value = ui_string{number, -1, 0};
    c->choice_field = uific(c->toolkit, content, &v, &f);
    // The where line under the prompt, shown while WHERE is on.
    c->where_view = label_at(c->toolkit, content, imma_where_text(c), 40, int16_t(y + 30), 420);
    // From here on the window's events carry the context pointer, which is why imad_drop_window
    // removes the callback before the window goes.
    uiwnzSetCallback(w, imma_window_event, c);
    // The window and its flag must be set before the titles, because imtofs_set_titles does
    // nothing without imgc_win and sets the window title only for the menu's own window.
    c->imgc_win = w;
    c->imgc_flg |= IMGC_OWN_WINDOW;
    imtofs_set_titles(c, title, subtitle, bottom);
    imma_where_line(c);
    uiwnsh(c->toolkit, w);
    if (c->choice_field) uifst(c->toolkit, c->choice_field);
    return 0;
}

// ---- the where line

std::string imma_where_text(pimgc c)
{
    // The arrow says that earlier levels have moved out of view on the left, which happens from
    // depth 7 on, since seven columns hold depths 0 to 6.
    std::string text = c->imgc_dep >= 7 ? "<- " : "   ";
    text += "|        |        |        |        |        |        |        |";
    // The menus of the stack, the last seven at most, one per column of nine.
    size_t column = 4;
    // At depth 2 the slots 0, 1 and 2 are written at offsets 4, 13 and 22. At depth 8 the slots 2
    // to 8 are shown. The limit on the slot keeps the loop within the stack.
    for (int32_t slot = std::max(c->imgc_dep, 6) - 6; slot <= c->imgc_dep && slot <= IMAD_MAX_DEPTH + 1;
         ++slot, column += 9) {
        const imme *menu = slot >= 0 ? c->imgc_stk[slot] : nullptr;
        // Level 0 without a menu stands for the application list and is shown as "apl$"; another
        // empty level stays blank.
        const char *name = menu ? menu->name : slot == 0 ? "apl$" : "";
        // At most six characters of a name are written, so the eight-column cell keeps space
        // before the next bar.
        for (size_t k = 0; k < 6 && name[k] && column + k < text.size(); ++k) text[column + k] = name[k];
    }
    return text;
}

// Brings the where line up to date, or hides it while the flag is off. Without a toolkit, a where
// view or the full-screen style there is nothing to do, so callers need not check.
void imma_where_line(pimgc c)
{
    if (!c->toolkit || !c->where_view || !(c->imgc_flg & IMGC_FULLSCREEN)) return;
    if (!(c->imgc_flg & IMGC_WHERE)) {
        uivwun(c->toolkit, c->where_view);
        return;
    }
    const std::string text = imma_where_text(c);
    ui_label_attrs a{};
    itbt_label_set(c->imgc_icc, c->where_view, &a, text.c_str(), int32_t(text.size()), 0);
    uivwmp(c->toolkit, c->where_view);
}

// ---- the menu window's events

namespace {

// A key no view of the menu's window took: 1 when the menu uses it.
int window_key(pimgc c, ui_event *event)
{
    // Return takes the choice field's text as the choice.
    if (event->word[2] == WIN_VK_RETURN && c->choice_field) {
        imme *menu = c->imgc_cmu;
        // Set only while the typed text is being accepted, so that code called from there can tell
        // a typed choice from another one.
        c->choice_typed = true;
        imtofs_accept_choice(c, menu && menu->idy ? menu->idy->mnu : nullptr, c->choice_field, nullptr);
        c->choice_typed = false;
        return 1;
    }
    // Other keys are the menu's functions as the key bindings of its windows name them.
    int32_t code = 0, used = 0;
    // Translates the key into a function code and says through used whether the key was consumed
    // even if no code came out.
    imma_dialog_key_event(c, event, &code, 4, &used);
    // Codes 6 and 7 count as used even when the list has no other enabled entry, so the key does
    // not travel on.
    if (code == 6 || code == 7) {
        // Up and down the list: the choice field shows the new current entry's number.
        imme *menu = c->imgc_cmu;
        imfs *record = menu && menu->idy ? menu->idy->mnu : nullptr;
        imtofs_move(c, record, code);
        if (record && c->choice_field && c->toolkit) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", imtofs_current_number(c, record));
            ui_field_attrs f{};
            f.mask = UIFIA_VALUE;
            f.value = ui_string{number, -1, 0};
            uifis(c->toolkit, c->choice_field, &f);
            record->imfs_chg = 1;
        }
        return 1;
    }
    // If the code is not carried out, the answer falls back to what the key translation said.
    if (code && imte_run_window_code(c, code, event)) return 1;
    return used;
}

}  // namespace

// Word 6 of a window key event is the mark that the key was taken. It is set only when the key was
// used; the same value is returned so the call can end a handler.
int imma_window_key_taken(ui_event *event, int taken)
{
    if (taken) event->word[6] = 1;
    return taken;
}

// The callback of the menu runtime's own window, with the context as user data. It returns 1 for
// events the menu used and 0 for those it leaves to the toolkit.
int imma_window_event(ut_context *, ui_event *event, void *user)
{
    auto *c = static_cast<pimgc>(user);
    if (!c) return 0;
    switch (event->word[0]) {
    case UIEV_WIN_CLOSED:
        // Closing the menu's window leaves the menu, as EXIT does.
        return imte_run_window_code(c, 1002, event);
    case UIEV_WIN_MENU_ITEM:
        // Item ids are 16 bits wide, so only the low half of the word is the code.
        imad_dispatch_code(c, int32_t(event->word[2] & 0xFFFF));
        return 1;
    case UIEV_WIN_KEY:
        // A key the menu uses goes no further: handed on to the window system it would reach
        // the program the menu runs beside (a form's engine) as that program's own key stroke.
        return imma_window_key_taken(event, window_key(c, event));
    default:
        return 0;
    }
}
