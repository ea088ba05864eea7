// The bar menu of the application-menu key: when no menu bar is installed, APLMENU typed in a
// menu window runs the runtime's bar menu over the module's menus, from the menu the stack
// started from. Its owner callbacks give the items of a level (the current menu's entries, or
// the submenu of one of them), take a choice (an entry with a submenu descends into it, any
// other is the menu's answer; 0 goes up one level) and turn keys into the bar menu's codes
// through the menu windows' key bindings (group 4). The chosen entry is then dispatched as
// its item number.
#include <cassert>
#include <cctype>
#include <cstring>
#include <vector>

#include "ic.h"
#include "ifmi.h"
#include "im.h"
#include "it.h"
#include "kolvane.h"

namespace {

// The usable entry nodes of a menu element, in order.
std::vector<imen *> entries_of(imme *menu)
{
    std::vector<imen *> out;
    for (imen *node = menu ? menu->first : nullptr; node && node->menu == menu && node->name[0]; node = node->next)
        out.push_back(node);
    return out;
}

imme *level_menu(pimgc c, int32_t level)
{
    if (level == 0) return c->imgc_tmu;
    const std::vector<imen *> nodes = entries_of(c->imgc_tmu);
    if (level > int32_t(nodes.size())) return nullptr;
    return nodes[size_t(level - 1)]->submenu;
}

int32_t node_enabled(pimgc c, imen *node)
{
    if (!node->enabled || node->kind() == 3) return 0;
    if (!imad_role_allows(c, node)) return 0;
    return node->state.item ? imzlts_entry_enabled(c, node) : 1;
}

}  // namespace

int32_t imlc_bar_menu_items(void *owner, itlm_bar_item *items, int32_t level)
{
    auto *c = static_cast<pimgc>(owner);
    if (!c || level < 0) return 1;
    imme *menu = level_menu(c, level);
    if (!menu) return 1;
    const std::vector<imen *> nodes = entries_of(menu);
    if (!items) return int32_t(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        imen *node = nodes[i];
        itlm_bar_item &item = items[i];
        item.enabled = uint8_t(node_enabled(c, node));
        const int kind = node->kind();
        item.kind = uint8_t(kind == 1 ? 2 : kind == 2 ? 1 : kind == 3 ? 4 : 3);
        item.text = node->label;
        item.length = int32_t(std::strlen(node->label));
        item.hint = node->submenu ? nullptr : node->long_label;
        item.hint_length = node->submenu ? 0 : int32_t(std::strlen(node->long_label));
        // The access key's letter in the label marks the mnemonic; none: the first letter.
        item.mnemonic = 0;
        for (int32_t k = 0; node->access_key && k < item.length; ++k)
            if (std::toupper(uint8_t(node->label[k])) == std::toupper(node->access_key & 0xFF)) {
                item.mnemonic = k;
                break;
            }
    }
    return level == 0 ? c->imgc_fst[c->imgc_fsp] : 0;
}

int32_t imlc_bar_menu_choice(void *owner, int32_t n)
{
    auto *c = static_cast<pimgc>(owner);
    if (!c) return -1;
    if (n > 0) {
        const std::vector<imen *> nodes = entries_of(c->imgc_tmu);
        if (n > int32_t(nodes.size())) return -1;
        c->imgc_fst[c->imgc_fsp] = n;
        imme *submenu = nodes[size_t(n - 1)]->submenu;
        if (!submenu) return n;
        // A tenth level is refused, as on the menu bar.
        if (c->imgc_dep + 1 > IMAD_MAX_DEPTH || c->imgc_fsp + 1 >= int32_t(std::size(c->imgc_fst))) {
            imad_set_message(c, 202);
            imad_show_message(c, c->imgc_msg);
            return -1;
        }
        c->imgc_stk[++c->imgc_dep] = submenu;
        c->imgc_cmu = submenu;
        c->imgc_fst[++c->imgc_fsp] = 1;
        c->imgc_tmu = submenu;
        return -7;
    }
    if (c->imgc_dep < 2) return -1;
    c->imgc_cmu = c->imgc_stk[--c->imgc_dep];
    if (c->imgc_fsp > 0) --c->imgc_fsp;
    c->imgc_tmu = c->imgc_cmu;
    return 0;
}

int32_t imzlts_bar_menu_key(void *owner, const ui_event *event)
{
    auto *c = static_cast<pimgc>(owner);
    const hicgc services = c ? c->imgc_icc : nullptr;
    if (!services || !event || !ittb_keymap_search(services, 4)) return ITLM_BAR_MNEMONIC;
    const ut_key key = ittb_event_key(event->word);
    int32_t bound = 0;
    const int32_t found = ittb_keymap_lookup(services, 4, &key, &bound);
    if (found != ITTB_KEY_BOUND) {
        switch (found) {
        case ITTB_KEY_PREFIX: return ITLM_BAR_PREFIX;
        case ITTB_KEY_UNBOUND: return ITLM_BAR_MNEMONIC;
        case ITTB_KEY_NO_MEMORY: return ITLM_BAR_NO_MEMORY;
        case ITTB_KEY_NO_TABLE: return ITLM_BAR_NO_KEY_TABLE;
        default: assert(!"imzlts: no such key lookup result"); return ITLM_BAR_MNEMONIC;
        }
    }
    switch (bound) {
    case IFMI_NEXT_ITEM: case IFMI_PREVIOUS_ITEM: case IFMI_DELETE_CHARACTER: case IFMI_HELP: case IFMI_REDISPLAY:
        return bound;
    case IFMI_MOVE_LEFT: return ITLM_BAR_PREVIOUS;
    case IFMI_MOVE_RIGHT: return ITLM_BAR_NEXT;
    case IFMI_UP: return ITLM_BAR_LEAVE;
    case IFMI_DOWN: case 26: case IFMI_RETURN_NEXT_ITEM: case IFMI_COMMIT: case ITTB_FN_ACCEPT: return ITTB_FN_ACCEPT;
    case IFMI_DELETE_BACKWARD: return ITLM_BAR_RESET_TYPED;
    case IFMI_REFRESH_MENU: case IFMI_EXIT: case ITTB_FN_CANCEL: case ITTB_FN_EXIT: case ITTB_FN_REDISPLAY:
    case IMSM_APLMENU:
        return ITTB_FN_EXIT;
    case ITTB_FN_KEY_LIST:
        ittb_key_list_window(services, 4, 0, imad_filter_key_list, c, 0);
        return ITLM_BAR_KEY_LIST;
    default:
        // A function the bar menu has no use for is typed as a letter would be.
        return ITLM_BAR_MNEMONIC;
    }
}

int32_t imlc_run_bar_menu(pimgc c)
{
    if (!c || !c->imgc_mdi || !c->imgc_icc) return 0;
    imme *start = c->imgc_pmu ? c->imgc_pmu : c->imgc_stk[1] ? c->imgc_stk[1] : c->imgc_tmu;
    if (!start) return 0;
    c->imgc_dep = 1;
    c->imgc_stk[1] = start;
    c->imgc_cmu = start;
    c->imgc_tmu = start;
    c->imgc_fsp = 0;
    c->imgc_fst[0] = 1;
    const std::string title = c->imgc_mdi->menus ? c->imgc_mdi->menus->title : std::string();
    const hicgc services = c->imgc_icc;
    const int16_t cell_width = int16_t(services->cell_width > 0 ? services->cell_width : 8);
    const int16_t cell_height = int16_t(services->cell_height > 0 ? services->cell_height : 16);
    const int32_t n = itlm_run_bar_menu(services, title.c_str(), int32_t(title.size()), imlc_bar_menu_items,
                                        imlc_bar_menu_choice, imzlts_bar_menu_key, c, int16_t(2 * cell_width),
                                        int16_t(2 * cell_height), int16_t(76 * cell_width));
    if (n <= 0) return 0;
    const std::vector<imen *> nodes = entries_of(c->imgc_tmu);
    if (n > int32_t(nodes.size()) || !c->imgc_mdi->module) return 0;
    // The entry's item number: its position among the module's nodes past the first id.
    imad_dispatch_code(c, IMAD_ENTRY_BASE + int32_t(nodes[size_t(n - 1)] - c->imgc_mdi->module->nodes));
    return 1;
}
