// Menus: descriptions (trees of masked item records) built into menus of levels and items,
// command ids through the application's id table, stock texts, mnemonics and accelerators of
// the standard kinds, the labels the platform shows, the pull-downs' platform menus, the
// application's menu bar on the root window (with the standard File, Window and Help
// pull-downs), exported item records, item changes and the commands menus carry out.
//
// Entry points: uimnf, uimnif, uimniu; uiwsgm, uiwssm, uiwsgi, uiwssi, uiwsmno; internal
// uimnzInitSystem, uimnzShutdown, uimnzNewMenuRecord, uimnzDestroyMenuTree,
// uimnzBuildMenuBar, uimnzReleaseMenuBar, uimnzAttachMenuBar, uimnzFindOwnerItem,
// uimneMswMoreWndDlgProc, uimnzCreateItem, uimnzCreateItemList, uimnzCopyAttrSet,
// uimnzFindItemById, uimnzSyncMenu, uimnzHandleCommand, uimnzKeyCommand; owner-drawn items:
// uimnzItemFont, uimnzPaintLabel (measuring), uimnzPaintItem, uimnzGrayStringCallback,
// uimnzMenuChar.
//
// Invariants:
//  1. Every command item (not a pull-down) holds one slot of the application's id table while
//     it lives; its command id names that slot, so a command finds its item in one step.
//  2. A pull-down's platform menu belongs to its item; a bar holds pull-downs without owning
//     them, except the standard Window and Help pull-downs and a "&File" pull-down made for
//     it, which go with the bar.
//  3. The bar shows what the menu says: every change of a shown menu builds its platform
//     menus and its bar again.
#include "gui_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "win_controls.h"
#include "win_dialogs.h"
#include "win_font.h"
#include "win_mdi.h"
#include "win_menu.h"
#include "kolvane_misc.h"

namespace {

// State flags of an item.
enum : uint32_t {
    // The values of MI_ENABLED and MI_CHECKED are relied on as bit positions: uimnzHighlightWords
    // shifts the state right by 1 and by 9 to read them. Moving either flag means changing those
    // shifts too.
    MI_ENABLED = 0x2, MI_OWN_FONT = 0x8, MI_HIDDEN = 0x10, MI_MADE = 0x20, MI_OWNER_DRAWN = 0x80,
    MI_GROUP_START = 0x100, MI_CHECKED = 0x200, MI_PULL_DOWN = 0x400, MI_TEAROFF = 0x800,
    MI_CHECK_BITMAPS = 0x1000, MI_TOP_LEVEL = 0x2000,
};

enum : uint16_t {
    // The kinds run without a gap from KIND_HELP to KIND_LAST, and a kind's distance from
    // KIND_HELP is its row in kStock: KIND_COPY is 0x8004 - 0x8001 = row 3. A number inserted here
    // needs its row at the same place.
    KIND_HELP = 0x8001, KIND_ABOUT = 0x8002, KIND_CUT = 0x8003, KIND_COPY = 0x8004, KIND_PASTE = 0x8005,
    KIND_CLEAR = 0x8006, KIND_FONT_FIRST = 0x8007, KIND_FONT_LAST = 0x800A, KIND_EXIT = 0x800B,
    KIND_PRINT_SETUP = 0x800C, KIND_PAGE_SETUP = 0x800D, KIND_WINDOW = 0x800F, KIND_LAST = 0x8010,
};

// These values are those of a record's type field, which build_item stores as it comes. A record
// without the type bit makes a command item.
enum { TYPE_COMMAND = 0, TYPE_CHECK = 1, TYPE_RADIO = 2, TYPE_SEPARATOR = 3 };

// The standard kinds: stock text number, mnemonic, accelerator (key code, character,
// modifiers) and command group.
struct stock_row {
    uint32_t text;
    char mnemonic;
    uint32_t code, character, modifiers;
    // The group becomes bits 12 to 14 of the item's command id, where uimnzHandleCommand reads it
    // to choose what the command does.
    uint16_t group;
};
constexpr stock_row kStock[16] = {
    {7, 'H', 0, 0, 0, 3},   {8, 'A', 0, 0, 0, 0},    {9, 't', 0, 'X', 0x4, 1}, {10, 'C', 0, 'C', 0x4, 1},
    {11, 'P', 0, 'V', 0x4, 5}, {12, 'e', 0x2E, 0, 0, 1}, {21, 'F', 0, 0, 0, 2}, {21, 'F', 0, 0, 0, 2},
    {21, 'F', 0, 0, 0, 2},  {21, 'F', 0, 0, 0, 2},   {13, 'x', 0, 0, 0, 6},    {14, 'r', 0, 0, 0, 3},
    {15, 't', 0, 0, 0, 3},  {16, 'P', 0, 0, 0, 3},   {17, 'W', 0, 0, 0, 7},    {18, 'U', 0, 'Z', 0x4, 3},
};

bool is_kind(uint16_t id) { return id >= KIND_HELP && id <= KIND_LAST; }
bool is_font_kind(uint16_t id) { return id >= KIND_FONT_FIRST && id <= KIND_FONT_LAST; }

uint16_t group_of(uint16_t id)
{
    // Ids outside the standard kinds share group 3 with Help, the two set-up kinds and 0x8010. In
    // uimnzHandleCommand that is the default case, which reports the item's own id to the program.
    return is_kind(id) ? kStock[id - KIND_HELP].group : 3;
}

struct menu_level;

struct menu_item {
    // The record bits the item was made or later changed with. Measuring and painting read it to
    // decide whether an icon, a label or an accelerator takes part, so uimnzSyncMenu adds the bits
    // of a change.
    uint32_t mask;
    int32_t type;
    uint16_t id;
    ui_font_request *font;
    ui_string accelerator_text;
    // The composed text handed to the platform, with its ampersands and the accelerator's name. It
    // is derived from label, mnemonic and accelerator_text, so a change to one of these calls for
    // compose_shown again.
    ui_string shown;
    ui_string label;
    // An index into label, not into shown, where the added ampersands move the characters along.
    // uimnzPaintItem underlines the character at this place.
    int32_t mnemonic_position;
    ui_string icon;
    uint32_t mnemonic;
    ui_key accelerator;
    ui_string help;
    // Set by build_level once the item is complete; it is null while build_item is still working
    // on it.
    menu_level *level;
    // Says whether the last build gave the item an entry of its own in a platform menu. It starts
    // as 1, and fill_level settles it again at each build.
    int32_t shown_flag;
    int32_t ole_group;
    uint32_t state;
    // Owned by the item and meaningful while MI_PULL_DOWN is set; an item holds either a level
    // here or a slot of the id table.
    menu_level *submenu;
    uint16_t command;
    win_menu *system;   // a pull-down's platform menu
    // Joins the items of the whole menu across its levels, so that accelerators and font kinds are
    // searched without descending the tree.
    menu_item *next;
    // owner-drawn items: measured once (0 not yet), cleared when the label or icon changes
    int16_t label_width, label_height, accelerator_width, accelerator_height;
    int16_t icon_width, icon_height, height, width;
    bool icon_measured;
};

struct menu_level {
    // The number of items finished so far, not the number asked for: build_level raises it after
    // storing an item, so free_level can take down a level that was built in part.
    int32_t count;
    int32_t position;
    menu_item **items;
    // The pull-down item this level hangs from, null for the top level. Following owner and then
    // the owner's level climbs from an item to the bar.
    menu_item *owner;
    // Set on the top level of a window's menu. Lower levels are built with null, and a command
    // climbs the owners to find its window.
    ui_window *window;
    // One check or radio item is enough to set it; the other items of the level then leave room
    // for the mark as well.
    int32_t check_column;
    int16_t accelerator_column;     // owner-drawn items: where accelerator texts start
    int16_t tallest, widest;        // their largest measured size (widest 0: not measured)
};

}  // namespace

// A built menu (`ui menu`).
struct ui_menu {
    menu_item *standard[8];   // 0x8007, 0x8008, 0x800A, 0x8009, 0x8002, 0x8001, 0x800B, 0x800F
    // Passed on to alloc_command_id, where it sets bit 0x8000 of the command ids. Commands of the
    // application menu are told from those of window and pop-up menus by that bit.
    int32_t application;
    int32_t no_auto_mnemonic;
    menu_item *first, *last;
    menu_level *top;
    // Counts the bars that have the Exit item in this menu's first pull-down. The entry is
    // inserted when the count leaves 0 and removed when it is back at 0, so an old and a new bar
    // can stand at the same time and share one entry.
    int32_t file_borrows;
};

namespace gui {

// What a bar was made with beyond the menus' own pull-downs: the standard pull-downs that go
// with it and the pull-down that carries the Exit item for it.
struct bar_parts {
    win_menu *bar;
    win_menu *window_pull_down;
    win_menu *help_pull_down;
    win_menu *file_pull_down;  // a "&File" pull-down made for the Exit item
    ui_menu *exit_borrower;    // the menu whose first pull-down took the Exit item
    win_menu *exit_pull_down;  // and that pull-down
};

// The application's menu system: the id table, the application menu, its replacement state,
// the bar on display and what was made for each bar still standing.
struct menu_system {
    menu_item **id_items;
    // For a free slot, the number of the next free one, with -1 at the end. The value kept for a
    // slot in use has no meaning.
    int16_t *id_next;
    int32_t id_free;
    int32_t id_capacity;
    int32_t id_used;
    ui_menu *application;
    // Set while uiwssm exchanges the application menu. refresh_window_list and
    // menu_window_activated do nothing meanwhile, so they cannot put up a bar from a menu that may
    // still be withdrawn.
    int32_t replacing;
    ui_menu *previous;
    win_menu *bar;             // the bar on the root window, or null
    win_window *bar_window;    // the system window the bar is set on (a document's in
                               // single-document mode)
    bar_parts bars[4];         // the bars built and not yet released
    ui_window *listed[9];      // the documents of the bar's window list, in its order
    ui_menu *shown;            // the menu the bar on the root window was built from
    // the marks of owner-drawn items: monochrome bitmaps (no radio-off one from version 4)
    win_dc *arrow, *check, *radio_on, *radio_off;
    uint8_t arrow_width, arrow_height, check_width, check_height, radio_width, radio_height;
    int16_t check_column_width;
};

}  // namespace gui

namespace {

using gui::bar_parts;
using gui::menu_system;

menu_system *system_of(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? app->menus : nullptr;
}

// The numbers returned are the places in ui_menu::standard, which compose_bar reads by number: 4
// for About, 5 for Help, 6 for Exit, 7 for Window. The array and this switch have to keep the same
// order.
int standard_slot(uint16_t id)
{
    switch (id) {
    case 0x8007: return 0;
    case 0x8008: return 1;
    case 0x800A: return 2;
    case 0x8009: return 3;
    case KIND_ABOUT: return 4;
    case KIND_HELP: return 5;
    case KIND_EXIT: return 6;
    case KIND_WINDOW: return 7;
    default: return -1;
    }
}

// ---- The id table ------------------------------------------------------------------------

int alloc_command_id(ut_context *context, menu_system *menus, menu_item *item, int application)
{
    if (menus->id_free < 0) {
        if (menus->id_capacity & 0x8000)
            return 1;
        int32_t capacity = menus->id_capacity + 128;
        auto *items = static_cast<menu_item **>(gui::allocate(context, sizeof(menu_item *) * size_t(capacity)));
        auto *next = static_cast<int16_t *>(gui::allocate(context, sizeof(int16_t) * size_t(capacity)));
        // Both new arrays must exist before the old ones are let go, so a failed allocation leaves
        // the table as it was.
        if (!items || !next) {
            gui::release(context, items);
            gui::release(context, next);
            return 12;
        }
        for (int32_t i = 0; i < capacity; ++i) {
            items[i] = i < menus->id_capacity ? menus->id_items[i] : nullptr;
            // Old places keep their links and the new ones are chained to each other. Growing from
            // 0 to 128 gives next[0] = 1 up to next[127] = -1; growing from 128 to 256 starts at
            // next[128] = 129. The free list is empty at this point, so the first new place
            // becomes its head.
            next[i] = i < menus->id_capacity ? menus->id_next[i] : int16_t(i + 1 < capacity ? i + 1 : -1);
        }
        gui::release(context, menus->id_items);
        gui::release(context, menus->id_next);
        menus->id_items = items;
        menus->id_next = next;
        menus->id_free = menus->id_capacity;
        menus->id_capacity = capacity;
    }
    int32_t slot = menus->id_free;
    menus->id_free = menus->id_next[slot];
    menus->id_items[slot] = item;
    ++menus->id_used;
    // The slot takes the low 12 bits, the group bits 12 to 14, and the application flag bit 15.
    // Slot 5 of an ordinary item gives 0x3005 in a window's menu and 0xB005 in the application
    // menu. The item's id must be set by now, since the group comes from it.
    item->command = uint16_t((slot & 0xFFF) | (group_of(item->id) << 12) | (application ? 0x8000 : 0));
    return 0;
}

void free_command_id(menu_system *menus, menu_item *item)
{
    int32_t slot = item->command & 0xFFF;
    // The slot is released just when it still names this item. An item that holds no slot has
    // command 0, which would otherwise give away slot 0 from under another item.
    if (!menus || slot >= menus->id_capacity || menus->id_items[slot] != item)
        return;
    menus->id_items[slot] = nullptr;
    menus->id_next[slot] = int16_t(menus->id_free);
    menus->id_free = slot;
    --menus->id_used;
}

// ---- Labels --------------------------------------------------------------------------------

uint32_t other_case(uint32_t c)
{
    // Only ASCII letters have another case here. Other values come back unchanged, which also
    // keeps them out of the character functions.
    if (c < 0x80 && std::isupper(int(c)))
        return uint32_t(std::tolower(int(c)));
    if (c < 0x80 && std::islower(int(c)))
        return uint32_t(std::toupper(int(c)));
    return c;
}

// The place of the first character of the text equal to c, exactly, else in the other case;
// -1 when none.
int find_mnemonic(const std::string &text, uint32_t c)
{
    size_t at = text.find(char(c));
    // For the label "Cut", 't' is found at 2 at once; 'T' is not there as written and is found at
    // 2 by its other case. An exact match wins even when the other case stands earlier in the
    // text.
    if (at == std::string::npos && other_case(c) != c)
        at = text.find(char(other_case(c)));
    return at == std::string::npos ? -1 : int(at);
}

std::string text_of(const ui_string &s)
{
    if (!s.text)
        return {};
    // A negative length marks a text that ends at its null character; otherwise exactly length
    // bytes are taken. A null text reads as empty, so a caller that must tell missing from empty
    // looks at the text pointer itself.
    return s.length < 0 ? std::string(s.text) : std::string(s.text, size_t(s.length));
}

int set_text(ut_context *context, ui_string *slot, const std::string &text)
{
    ui_string source{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    ui_string copy{};
    // The copy is made before the old text is freed, so a failure leaves the slot with its former
    // text.
    if (uizutStringImport(context, &copy, &source) != 0)
        return 12;
    uizutStringFreeInternal(context, slot);
    *slot = copy;
    return 0;
}

// The label the platform shows: "&" doubled, an "&" before the mnemonic, the accelerator's
// name after a tab; an empty label shows as a blank.
int compose_shown(ut_context *context, menu_item *item, int automatic)
{
    std::string label = text_of(item->label);
    std::string shown;
    item->mnemonic_position = 0;
    // Without a mnemonic, automatic marking takes the first character: "Open" shows as "&Open". A
    // result of -1 puts no mark in.
    int at = item->mnemonic ? find_mnemonic(label, item->mnemonic) : (automatic && !label.empty() ? 0 : -1);
    for (size_t i = 0; i < label.size(); ++i) {
        if (int(i) == at) {
            shown += '&';
            item->mnemonic_position = int32_t(i);
        }
        // With mnemonic 't' the label "Cut" becomes "Cu&t"; "R&D" with mnemonic 'D' becomes
        // "R&&D", its own ampersand doubled behind the mark.
        shown += label[i];
        if (label[i] == '&')
            shown += '&';
    }
    if (item->label.text && label.empty())
        shown = " ";
    std::string accelerator = text_of(item->accelerator_text);
    // With a label the accelerator's name follows a tab; an item whose label is missing altogether
    // shows the name alone.
    if (!accelerator.empty())
        shown = item->label.text ? shown + "\t" + accelerator : accelerator;
    return set_text(context, &item->shown, shown);
}

// Label, mnemonic and accelerator: the record's, else the stock ones of a standard kind.
int resolve_label(ut_context *context, ui_menu *menu, menu_item *item, const ui_menu_item_record *record)
{
    uint32_t mnemonic = 0;
    ui_key accelerator{};
    std::string label;
    bool has_label = false;
    // The stock values go in first and the record's fields replace them one by one, so a standard
    // kind may be given its own label and keep the stock accelerator.
    if (is_kind(item->id)) {
        const stock_row &row = kStock[item->id - KIND_HELP];
        has_label = gui::stock_text(context, item->id, &label);
        mnemonic = uint8_t(row.mnemonic);
        accelerator = ui_key{row.code, row.character, row.modifiers, 0};
    }
    if (record->mask & 0x8) {
        label = text_of(record->label);
        // A label bit with a null text takes the stock label away and leaves the item without one,
        // which is different from a label that is present but empty.
        has_label = record->label.text != nullptr;
    }
    if (record->mask & 0x20)
        mnemonic = uint32_t(record->mnemonic);
    if (record->mask & 0x40)
        accelerator = record->accelerator;
    if (has_label && set_text(context, &item->label, label) != 0)
        return 12;
    if (mnemonic && !menu->no_auto_mnemonic) {
        // The character stored is the one found in the label, not the one asked for: 'T' for "Cut"
        // is kept as 't'. When the label does not contain it the first byte stands in, so 'x' for
        // "Quit" gives 'Q'.
        int at = find_mnemonic(label, mnemonic);
        item->mnemonic = at >= 0 ? uint8_t(label[size_t(at)]) : (label.empty() ? 0 : uint8_t(label[0]));
    }
    // Kept in upper case because find_accelerator raises the typed character before it compares; a
    // lower-case letter stored here would not be matched.
    if (accelerator.character < 0x80)
        accelerator.character = uint32_t(std::toupper(int(accelerator.character)));
    // Modifier 0x10 is turned into 0x4 and the other bits stay: 0x11 loses 0x10, gains 0x4 and
    // becomes 0x5.
    if (accelerator.modifiers & 0x10)
        accelerator.modifiers = (accelerator.modifiers & ~uint32_t(0x14)) | 0x4;
    item->accelerator = accelerator;
    if (accelerator.code || accelerator.character) {
        ui_string name{};
        // A key whose name cannot be had still works as an accelerator; its name is just missing
        // from the shown text. The name is client memory and is freed after the copy, whether or
        // not the copy succeeded.
        if (uikytn(context, &accelerator, &name) == 0) {
            int status = set_text(context, &item->accelerator_text, text_of(name));
            uizutStringFreeClient(context, &name);
            if (status != 0)
                return status;
        }
    }
    // Comes last because the composed text is made from the label, the mnemonic and the
    // accelerator's name settled above.
    return compose_shown(context, item, !menu->no_auto_mnemonic);
}

// ---- Building and freeing ----------------------------------------------------------------------

void free_level(ut_context *context, menu_level *level);

void free_item(ut_context *context, menu_item *item)
{
    win_menu_destroy(item->system);
    gui::release(context, item->font);
    uizutStringFreeInternal(context, &item->accelerator_text);
    uizutStringFreeInternal(context, &item->shown);
    uizutStringFreeInternal(context, &item->label);
    uizutStringFreeInternal(context, &item->icon);
    uizutStringFreeInternal(context, &item->help);
    // A pull-down gives up its level and a command item its table slot; the state flag decides
    // which. The flag therefore has to be right before this function is called on an item built in
    // part.
    if (item->state & MI_PULL_DOWN)
        free_level(context, item->submenu);
    else
        free_command_id(system_of(context), item);
    gui::release(context, item);
}

void free_level(ut_context *context, menu_level *level)
{
    if (!level)
        return;
    // Just the first count places are visited, so a level whose building stopped half way frees
    // the items it had got.
    for (int32_t i = 0; i < level->count; ++i)
        if (level->items[i])
            free_item(context, level->items[i]);
    gui::release(context, level->items);
    gui::release(context, level);
}

menu_level *build_level(ut_context *context, ui_menu *menu, const ui_menu_description *description,
                        ui_window *window, menu_item *owner, int *status);

menu_item *build_item(ut_context *context, ui_menu *menu, const ui_menu_item_record *record, int *status)
{
    auto *item = static_cast<menu_item *>(gui::allocate(context, sizeof(menu_item)));
    if (!item) {
        *status = 12;
        return nullptr;
    }
    // Clearing the item lets the error paths below hand it to free_item before its texts and font
    // have been filled in.
    std::memset(item, 0, sizeof *item);
    item->mask = record->mask;
    item->type = (record->mask & 0x1) ? record->type : TYPE_COMMAND;
    // Must stand before the call to alloc_command_id, which takes the command's group from the id.
    item->id = (record->mask & 0x2) ? record->id : 0;
    item->shown_flag = 1;
    // The submenu bit alone does not make a pull-down. With no items, or a null array, the record
    // gives an ordinary command item, which takes a slot of the id table.
    if ((record->mask & 0x1000) && record->submenu.nitems > 0 && record->submenu.items) {
        item->submenu = build_level(context, menu, &record->submenu, nullptr, item, status);
        // Up to here the item owns neither a level nor a slot, so releasing its memory is enough.
        // The failures further down go through free_item, which gives back the level or slot as
        // well.
        if (!item->submenu) {
            gui::release(context, item);
            return nullptr;
        }
        item->state |= MI_PULL_DOWN;
    } else if ((*status = alloc_command_id(context, system_of(context), item, menu->application)) != 0) {
        gui::release(context, item);
        return nullptr;
    }
    if ((record->mask & 0x4) && record->font) {
        item->font = static_cast<ui_font_request *>(gui::allocate(context, sizeof(ui_font_request)));
        if (!item->font) {
            free_item(context, item);
            *status = 12;
            return nullptr;
        }
        *item->font = *record->font;
        // An item with its own font is drawn by the library, as is one with an icon: the
        // platform's entry gets the owner-draw flag from entry_flags.
        item->state |= MI_OWN_FONT | MI_OWNER_DRAWN;
    }
    if ((*status = resolve_label(context, menu, item, record)) != 0 ||
        ((record->mask & 0x10) && (*status = uizutStringImport(context, &item->icon, &record->icon)) != 0) ||
        ((record->mask & 0x4000) && (*status = uizutStringImport(context, &item->help, &record->help)) != 0)) {
        free_item(context, item);
        return nullptr;
    }
    if (record->mask & 0x10)
        item->state |= MI_OWNER_DRAWN;
    int slot = standard_slot(item->id);
    // The first item of a kind to be built keeps the place; a second one of the same kind is an
    // item like others and gives the standard pull-downs nothing.
    if (slot >= 0 && !menu->standard[slot])
        menu->standard[slot] = item;
    if ((record->mask & 0x80) && record->hidden == 1)
        item->state |= MI_HIDDEN;
    // An item is enabled unless its record says otherwise: a missing bit means enabled, while
    // hidden, checked, group start and the 0x800 field take effect only when their bit is set and
    // the value is 1.
    if (!(record->mask & 0x100) || record->enabled != 0)
        item->state |= MI_ENABLED;
    if ((record->mask & 0x200) && record->state == 1)
        item->state |= MI_CHECKED;
    if ((record->mask & 0x400) && record->startgroup == 1)
        item->state |= MI_GROUP_START;
    if ((record->mask & 0x800) && record->tearoff == 1)
        item->state |= MI_TEAROFF;
    if (record->mask & 0x2000)
        item->ole_group = record->oleclientgroup;
    if (menu->last)
        menu->last->next = item;
    else
        menu->first = item;
    menu->last = item;
    *status = 0;
    return item;
}

menu_level *build_level(ut_context *context, ui_menu *menu, const ui_menu_description *description,
                        ui_window *window, menu_item *owner, int *status)
{
    auto *level = static_cast<menu_level *>(gui::allocate(context, sizeof(menu_level)));
    int32_t count = description->nitems & 0xFFFF;
    // At least one place is allocated, so an empty description does not ask for zero bytes and a
    // null answer means failure.
    auto *items = static_cast<menu_item **>(gui::allocate(context, sizeof(menu_item *) * size_t(count ? count : 1)));
    if (!level || !items) {
        gui::release(context, level);
        gui::release(context, items);
        *status = 12;
        return nullptr;
    }
    std::memset(level, 0, sizeof *level);
    std::memset(items, 0, sizeof(menu_item *) * size_t(count ? count : 1));
    level->items = items;
    level->window = window;
    level->owner = owner;
    for (int32_t i = 0; i < count; ++i) {
        // A null record ends the build with 17. The items before it are freed with the level,
        // because count has been raised for them.
        const ui_menu_item_record *record = description->items[i];
        menu_item *item = record ? build_item(context, menu, record, status) : nullptr;
        if (!item) {
            if (!record)
                *status = 17;
            free_level(context, level);
            return nullptr;
        }
        // Set after build_item returns, so code called while an item is being built must not rely
        // on its level.
        item->level = level;
        if (item->type == TYPE_CHECK || item->type == TYPE_RADIO)
            level->check_column = 1;
        items[i] = item;
        level->count = i + 1;
    }
    *status = 0;
    return level;
}

// The menu's order of items is rebuilt from its levels after a level was replaced.
void chain_items(ui_menu *menu, menu_level *level)
{
    for (int32_t i = 0; i < level->count; ++i) {
        menu_item *item = level->items[i];
        // The old link is cleared before the item is appended, or the last item could go on
        // pointing into the former chain. The caller empties first and last beforehand.
        item->next = nullptr;
        if (menu->last)
            menu->last->next = item;
        else
            menu->first = item;
        menu->last = item;
        if (item->state & MI_PULL_DOWN)
            chain_items(menu, item->submenu);
    }
}

void note_standard(ui_menu *menu, menu_level *level)
{
    for (int32_t i = 0; i < level->count; ++i) {
        menu_item *item = level->items[i];
        int slot = standard_slot(item->id);
        // Fills empty places only, as build_item does. The caller clears the places first;
        // otherwise an item freed with a replaced level could keep its place.
        if (slot >= 0 && !menu->standard[slot])
            menu->standard[slot] = item;
        if (item->state & MI_PULL_DOWN)
            note_standard(menu, item->submenu);
    }
}

// ---- Platform menus ------------------------------------------------------------------------

uint32_t entry_flags(const menu_item *item)
{
    uint32_t flags = 0;
    if (!(item->state & MI_ENABLED))
        flags |= WIN_MF_GRAYED;
    // The checked state counts for check and radio items alone, though a record may set it on
    // another type.
    if ((item->type == TYPE_CHECK || item->type == TYPE_RADIO) && (item->state & MI_CHECKED))
        flags |= WIN_MF_CHECKED;
    if (item->type == TYPE_RADIO)
        flags |= WIN_MF_USECHECKBITMAPS;
    if (item->state & MI_OWNER_DRAWN)
        flags |= WIN_MF_OWNERDRAW;
    return flags;
}

bool font_shown_before(const ui_menu *menu, uint16_t id)
{
    // The font kinds share one entry, and the lowest number present wins: 0x8008 gets none while a
    // visible 0x8007 is in the menu. An item not yet reached still has shown_flag 1 from its
    // making, so the lower kind wins even when it stands further down.
    for (uint16_t k = KIND_FONT_FIRST; k < id; ++k)
        for (const menu_item *item = menu->first; item; item = item->next)
            if (item->id == k && item->shown_flag && !(item->state & MI_HIDDEN))
                return true;
    return false;
}

bool any_font_enabled(const ui_menu *menu)
{
    // The one font entry stands for the whole group, so it is available as soon as one font item
    // of the menu is enabled, not necessarily the one that is shown.
    for (const menu_item *item = menu->first; item; item = item->next)
        if (is_font_kind(item->id) && (item->state & MI_ENABLED))
            return true;
    return false;
}

// Fills a pull-down's platform menu from its level, by the entry rules: hidden items and the
// kinds that live in the standard pull-downs get none, separators never double or end a
// level, one font kind per menu, Exit only as the first pull-down's last item, the print or
// page set-up item by the platform's version; a pull-down without entries is left out.
int fill_level(ut_context *context, ui_menu *menu, menu_level *level, win_menu *into, bool first_pull_down)
{
    int entries = 0;
    bool last_separator = false;
    int version = win_system_metric(WIN_METRIC_VERSION);
    for (int32_t i = 0; i < level->count; ++i) {
        menu_item *item = level->items[i];
        // Cleared before the tests, so that each rule below can skip the item with a plain
        // continue and leave it marked as not shown.
        item->shown_flag = 0;
        if (item->state & MI_HIDDEN)
            continue;
        // Help, About and Window items are placed by compose_bar in the standard pull-downs
        // instead.
        if (item->id == KIND_HELP || item->id == KIND_ABOUT || item->id == KIND_WINDOW)
            continue;
        if (is_font_kind(item->id) && font_shown_before(menu, item->id))
            continue;
        // An Exit item left out here is not lost: compose_bar finds it unshown and adds it to the
        // bar's first pull-down or to a File one.
        if (item->id == KIND_EXIT && !(first_pull_down && i == level->count - 1))
            continue;
        // The two set-up kinds exclude each other: at version 818 or below the print set-up item
        // may show, above it the page set-up item. A menu can therefore list both and get one
        // entry.
        if ((item->id == KIND_PRINT_SETUP && version > 818) || (item->id == KIND_PAGE_SETUP && version <= 818))
            continue;
        if (item->type == TYPE_SEPARATOR) {
            // Tested against what was really inserted. With Open, separator, a hidden item,
            // separator and Close, the second separator is dropped because nothing came between
            // the two.
            if (entries == 0 || last_separator)
                continue;
            win_menu_insert(into, -1, WIN_MF_SEPARATOR, 0, nullptr, nullptr);
            item->shown_flag = 1;
            last_separator = true;
            ++entries;
            continue;
        }
        uint32_t flags = entry_flags(item);
        if (is_font_kind(item->id))
            flags = any_font_enabled(menu) ? flags & ~uint32_t(WIN_MF_GRAYED) : flags | WIN_MF_GRAYED;
        if (item->state & MI_PULL_DOWN) {
            win_menu *sub = win_menu_create();
            if (!sub)
                return 1;
            // Lower levels are filled with the flag false, so an Exit item inside a nested
            // pull-down is left out wherever it stands.
            if (int status = fill_level(context, menu, item->submenu, sub, false); status != 0) {
                win_menu_destroy(sub);
                return status;
            }
            // A submenu whose items were all skipped would open empty. It is destroyed and its
            // item stays marked as not shown.
            if (win_menu_count(sub) == 0) {
                win_menu_destroy(sub);
                continue;
            }
            // Read before the insertion, when the count equals the place the new entry is about to
            // take.
            item->submenu->position = win_menu_count(into);
            win_menu_insert(into, -1, flags | WIN_MF_POPUP, 0, sub, uizutStringText(context, &item->shown));
        } else {
            if (item->type == TYPE_RADIO)
                item->state |= MI_CHECK_BITMAPS;
            // The command id goes to the platform as the entry's id and comes back through
            // uimnzHandleCommand, whose low 12 bits lead straight to this item.
            win_menu_insert(into, -1, flags, item->command, nullptr, uizutStringText(context, &item->shown));
        }
        // An owner-drawn entry names its item, which measures and paints it.
        if (item->state & MI_OWNER_DRAWN)
            win_menu_set_data(into, win_menu_count(into) - 1, reinterpret_cast<uintptr_t>(item));
        item->shown_flag = 1;
        last_separator = false;
        ++entries;
    }
    // Items after the last separator may all have been skipped, so its being last is known only
    // here. The entry is removed and the nearest shown separator from the end loses its flag,
    // which keeps the model in step with the platform menu.
    if (last_separator) {
        int last = win_menu_count(into) - 1;
        win_menu_remove(into, last);
        for (int32_t i = level->count - 1; i >= 0; --i)
            if (level->items[i]->type == TYPE_SEPARATOR && level->items[i]->shown_flag) {
                level->items[i]->shown_flag = 0;
                break;
            }
    }
    return 0;
}

// Makes the platform menus of the top level's pull-downs (their old ones destroyed).
int make_system_menus(ut_context *context, ui_menu *menu)
{
    // Stays true until one pull-down has been filled. The first pull-down may thus stand behind
    // plain command items and still be the place where a last Exit item shows.
    bool first = true;
    for (int32_t i = 0; i < menu->top->count; ++i) {
        menu_item *item = menu->top->items[i];
        item->state |= MI_TOP_LEVEL;
        if (item->id == KIND_HELP || item->id == KIND_ABOUT || item->id == KIND_EXIT || item->id == KIND_WINDOW) {
            if (item->id == KIND_EXIT)
                item->shown_flag = 0;
            continue;
        }
        // compose_bar takes only items with this flag. The standard kinds skipped above do not get
        // it and reach the bar by their own pull-downs.
        item->state |= MI_MADE;
        if (!(item->state & MI_PULL_DOWN))
            continue;
        // The pointer is emptied while the old menu goes, so a failed creation below leaves null
        // rather than a destroyed menu. A bar that still holds the old pull-downs has to be taken
        // down first, as uimnzSyncMenu and uiwnsi do.
        win_menu_destroy(std::exchange(item->system, nullptr));
        item->system = win_menu_create();
        if (!item->system)
            return 1;
        if (int status = fill_level(context, menu, item->submenu, item->system, first); status != 0)
            return status;
        first = false;
    }
    return 0;
}

// A top-level pull-down whose items are all Help, About or Window items is the source of a
// standard pull-down, not a place of its own.
bool standard_only(const menu_item *item)
{
    if (!(item->state & MI_PULL_DOWN))
        return false;
    // A top-level pull-down holding just an About item is left out of the bar; About then appears
    // under the standard Help pull-down. One ordinary item among them is enough to give the
    // pull-down its own place.
    for (int32_t i = 0; i < item->submenu->count; ++i) {
        uint16_t id = item->submenu->items[i]->id;
        if (id != KIND_HELP && id != KIND_ABOUT && id != KIND_WINDOW)
            return false;
    }
    return true;
}

bool in_bar(const menu_item *item)
{
    return !(item->state & MI_HIDDEN) && item->id != KIND_HELP && item->id != KIND_ABOUT &&
           item->id != KIND_EXIT && item->id != KIND_WINDOW && !standard_only(item);
}

std::string bar_text(ut_context *context, const menu_item *item)
{
    std::string text = uizutStringText(context, &item->shown);
    size_t tab = text.find('\t');
    // In the bar a blank takes the place of the tab before the accelerator's name: "Open\tF3"
    // reads "Open F3".
    if (tab != std::string::npos)
        text[tab] = ' ';
    return text;
}

// A standard pull-down's title: the item's shown label, else the stock text with "&" before
// its mnemonic.
std::string standard_title(ut_context *context, const menu_item *item, uint16_t kind)
{
    if (item)
        return bar_text(context, item);
    const stock_row &row = kStock[kind - KIND_HELP];
    const char *stock = uizlmgt(gui::application(context), row.text);
    std::string text = stock ? stock : "";
    int at = find_mnemonic(text, uint8_t(row.mnemonic));
    if (at >= 0)
        text.insert(size_t(at), "&");
    return text;
}

bool exit_in_pull_down(const ui_menu *menu)
{
    const menu_item *exit = menu->standard[6];
    // Depends on fill_level having run, since shown_flag says whether the Exit item really got its
    // entry. An Exit item on the top level has none in a pull-down and answers false.
    return exit && exit->level != menu->top && exit->shown_flag;
}

// The record of a bar still standing; of a free place for the null bar.
bar_parts *parts_of(menu_system *menus, const win_menu *bar)
{
    for (bar_parts &parts : menus->bars)
        if (parts.bar == bar)
            return &parts;
    return nullptr;
}

// Takes the bar on display down, with the menu it was built from.
void release_shown(ut_context *context, menu_system *menus)
{
    win_menu *bar = std::exchange(menus->bar, nullptr);
    bar_parts *parts = bar ? parts_of(menus, bar) : nullptr;
    if (!parts)
        return;
    // The menu recorded as shown must still be the one the bar was built from; it decides whose
    // borrow of the Exit entry is given back. Callers change the shown menu after this call. The
    // bar's window is not touched here.
    bool window_menu = menus->shown && menus->shown != menus->application;
    uimnzReleaseMenuBar(context, menus->application, window_menu ? menus->shown : nullptr, bar, !window_menu,
                        parts->window_pull_down != nullptr);
}

void append_level_entries(ut_context *context, ui_menu *menu, const menu_item *source, win_menu *into)
{
    // A standard item that is a plain command has no entries to give, so the pull-down made for it
    // starts empty.
    if (!source || !(source->state & MI_PULL_DOWN))
        return;
    fill_level(context, menu, source->submenu, into, false);
}

// The window list: a separator, then the first nine shown documents in the window list's
// order, numbered, the active one checked, and More Windows when there are more.
void append_window_list(ut_context *context, menu_system *menus, win_menu *pull_down)
{
    ui_application *app = gui::application(context);
    std::fill(std::begin(menus->listed), std::end(menus->listed), nullptr);
    int separator = win_menu_count(pull_down);
    // The separator goes in before it is known whether a document follows; its place is remembered
    // so that it can be taken out when none was listed.
    win_menu_insert(pull_down, -1, WIN_MF_SEPARATOR, 0, nullptr, nullptr);
    int n = 0;
    for (ui_window *window = app->windows; window; window = window->next) {
        if (window->kind != WK_DOCUMENT || !(window->flags & WN_SHOWN) || (window->flags & WN_DESTROYING))
            continue;
        // Reached at the tenth document that passes the test. The nine before it have ids 0x7005
        // to 0x700D, and More Windows takes 0x700E.
        if (n == 9) {
            win_menu_insert(pull_down, -1, 0, 0x700E, nullptr, uizlmgt(app, 20));
            break;
        }
        char text[80];
        // The title is cut at 63 bytes; with the mark, the number, the full stop, the blank and
        // the final null that makes 68, which fits the 80 bytes.
        std::snprintf(text, sizeof text, "&%d. %.63s", n + 1, win_get_text(window->system));
        win_menu_insert(pull_down, -1, window == app->active ? WIN_MF_CHECKED : 0, uint32_t(0x7005 + n), nullptr,
                        text);
        menus->listed[n++] = window;
    }
    if (n == 0)
        win_menu_remove(pull_down, separator);
}

// Composes a bar from one menu (multiple-document mode): its shown top-level items, the
// Window pull-down unless it is refused, the Help pull-down, the Exit item in the first
// pull-down or a File one. What it makes goes into the parts as it is made.
int compose_bar(ut_context *context, bar_parts *parts, ui_menu *menu, bool no_window)
{
    ui_application *app = gui::application(context);
    menu_system *menus = app->menus;
    win_menu *bar = win_menu_create();
    if (!bar)
        return 1;
    // Recorded at once, so that the caller can release an unfinished bar when a later step fails.
    parts->bar = bar;
    bool any_top = false;
    for (int32_t i = 0; i < menu->top->count; ++i) {
        menu_item *item = menu->top->items[i];
        // An item may have been made and still have no place here: in_bar turns away hidden items
        // and pull-downs that only feed the standard ones.
        if (!(item->state & MI_MADE) || !in_bar(item))
            continue;
        any_top = true;
        uint32_t flags = (item->state & MI_ENABLED) ? 0 : WIN_MF_GRAYED;
        if (item->state & MI_PULL_DOWN)
            win_menu_insert(bar, -1, flags | WIN_MF_POPUP, 0, item->system, bar_text(context, item).c_str());
        else
            win_menu_insert(bar, -1, flags, item->command, nullptr, bar_text(context, item).c_str());
    }
    menu_item *window_item = menu->standard[7];
    bool mdi = !(app->state & gui::AP_SINGLE_DOCUMENT);
    // A visible Window item brings the pull-down in either mode. Without such an item it appears
    // in multiple-document mode when the bar has something else in it. A hidden Window item or
    // no_window suppresses it in both cases.
    if ((window_item || (mdi && any_top)) && !(window_item && (window_item->state & MI_HIDDEN)) && !no_window) {
        win_menu *pull_down = win_menu_create();
        if (!pull_down)
            return 1;
        append_level_entries(context, menu, window_item, pull_down);
        if (win_menu_count(pull_down) > 0)
            win_menu_insert(pull_down, -1, WIN_MF_SEPARATOR, 0, nullptr, nullptr);
        if (mdi) {
            win_menu_insert(pull_down, -1, 0, 0x7001, nullptr, uizlmgt(app, 4));
            // Style 2 offers both directions as two commands. The other styles offer a single one,
            // 0x7002, whose direction window_command chooses when it is carried out.
            if (app->tile_style == 2) {
                win_menu_insert(pull_down, -1, 0, 0x7003, nullptr, uizlmgt(app, 45));
                win_menu_insert(pull_down, -1, 0, 0x7004, nullptr, uizlmgt(app, 46));
            } else {
                win_menu_insert(pull_down, -1, 0, 0x7002, nullptr, uizlmgt(app, 5));
            }
            win_menu_insert(pull_down, -1, 0, 0x7000, nullptr, uizlmgt(app, 6));
        }
        append_window_list(context, menus, pull_down);
        // Entered in the parts once complete, and then put into the bar; uimnzReleaseMenuBar
        // compares with this pointer to know which pull-downs go with the bar.
        parts->window_pull_down = pull_down;
        win_menu_insert(bar, -1, WIN_MF_POPUP, 0, pull_down, standard_title(context, window_item, KIND_WINDOW).c_str());
    }
    menu_item *help = menu->standard[5], *about = menu->standard[4];
    // Either item brings the pull-down: About alone is enough, and Help then takes its title from
    // the stock text.
    if (help || about) {
        win_menu *pull_down = win_menu_create();
        if (!pull_down)
            return 1;
        append_level_entries(context, menu, help, pull_down);
        if (about && !(about->state & MI_HIDDEN)) {
            if (win_menu_count(pull_down) > 0)
                win_menu_insert(pull_down, -1, WIN_MF_SEPARATOR, 0, nullptr, nullptr);
            win_menu_insert(pull_down, -1, entry_flags(about), about->command, nullptr,
                            uizutStringText(context, &about->shown));
        }
        // Hiding the Help item removes the whole pull-down, the About entry included. It is
        // destroyed before it is recorded or inserted, so the bar holds no trace of it.
        if (help && (help->state & MI_HIDDEN)) {
            win_menu_destroy(pull_down);
        } else {
            parts->help_pull_down = pull_down;
            win_menu_insert(bar, -1, WIN_MF_POPUP, 0, pull_down, standard_title(context, help, KIND_HELP).c_str());
        }
    }
    menu_item *exit = menu->standard[6];
    if (exit && !(exit->state & MI_HIDDEN) && !exit_in_pull_down(menu)) {
        win_menu *first = nullptr;
        uint32_t flags = 0;
        // Looks at what the bar really begins with. The answer stays null when that is a plain
        // command, and a standard pull-down does not count either; in both cases a File pull-down
        // is made.
        win_menu_entry(bar, 0, &flags, nullptr, &first, nullptr);
        bool borrowed = first && first != parts->window_pull_down && first != parts->help_pull_down;
        if (borrowed) {
            // The first pull-down belongs to the menu, not to the bar, and may be in the old bar
            // while the new one is composed. Going from 0 to 1 inserts the separator and Exit;
            // going from 1 to 2 just counts.
            if (menu->file_borrows++ == 0) {
                win_menu_insert(first, -1, WIN_MF_SEPARATOR, 0, nullptr, nullptr);
                win_menu_insert(first, -1, entry_flags(exit), exit->command, nullptr,
                                uizutStringText(context, &exit->shown));
            }
            parts->exit_borrower = menu;
            parts->exit_pull_down = first;
        } else {
            win_menu *file = win_menu_create();
            if (!file)
                return 1;
            win_menu_insert(file, -1, entry_flags(exit), exit->command, nullptr, uizutStringText(context, &exit->shown));
            parts->file_pull_down = file;
            // Put at place 0, in front of the items already there.
            win_menu_insert(bar, 0, WIN_MF_POPUP, 0, file, uizlmgt(app, 22));
        }
        exit->shown_flag = 1;
    }
    return 0;
}

}  // namespace

namespace gui {

bool stock_text(ut_context *context, uint16_t kind, std::string *text)
{
    if (!is_kind(kind))
        return false;
    uint32_t number = kStock[kind - KIND_HELP].text;
    ui_application *app = application(context);
    const char *stock = uizlmgt(app, number);
    if (!stock)
        return false;
    // The About text names the application where it says "%s"; the text is read from a
    // message file, so it is not used as a format.
    *text = stock;
    if (size_t at = text->find("%s"); number == 8 && at != std::string::npos)
        text->replace(at, 2, text_of(app->name));
    return true;
}

}  // namespace gui

namespace {

menu_item *find_item(menu_level *level, uint16_t id)
{
    if (!level)
        return nullptr;
    for (int32_t i = 0; i < level->count; ++i) {
        menu_item *item = level->items[i];
        // Depth first in the order of the items, a pull-down being compared before its contents.
        // Where two items have the same id the first one met is the answer.
        if (item->id == id)
            return item;
        if (item->state & MI_PULL_DOWN)
            if (menu_item *inner = find_item(item->submenu, id))
                return inner;
    }
    return nullptr;
}

// The command item a platform id stands for.
menu_item *find_command_item(menu_level *level, uint16_t command)
{
    if (!level)
        return nullptr;
    for (int32_t i = 0; i < level->count; ++i) {
        menu_item *item = level->items[i];
        // A pull-down's command field is not looked at: an item that uimnzSyncMenu turned into a
        // pull-down keeps its old number there, while the slot may belong to another item by now.
        if (!(item->state & MI_PULL_DOWN) && item->command == command)
            return item;
        if (item->state & MI_PULL_DOWN)
            if (menu_item *inner = find_command_item(item->submenu, command))
                return inner;
    }
    return nullptr;
}

ui_event menu_event(uint32_t code, void *target)
{
    ui_event event{};
    event.word[0] = code;
    event.word[1] = reinterpret_cast<uintptr_t>(target);
    return event;
}

// Delivers a menu command's event by its code's range.
void deliver(ut_context *context, ui_event *event)
{
    // The high part of the code names the kind of target: 0x100F belongs to 0x1000 and goes to a
    // view, 0x200D to 0x2000 and goes to a window, and small codes such as 3, 5 or 7 go to the
    // program. A null view or window drops the event.
    switch (event->word[0] & 0x7F00) {
    case 0x1000:
        if (auto *view = reinterpret_cast<ui_view *>(event->word[1]))
            gui::uiezDispatchEvent(context, view, event);
        break;
    case 0x2000:
        if (auto *window = reinterpret_cast<ui_window *>(event->word[1]))
            gui::dispatch_window_event(context, window, event);
        break;
    default:
        uiedws(context, event);
        break;
    }
}

// A radio item's group in its level: back over hidden and radio items to one that starts a
// group (which belongs to it) or past a shown item that is no radio item (which does not);
// forward over hidden items and radio items that start no group.
void check_radio(menu_item *chosen)
{
    menu_level *level = chosen->level;
    int32_t at = 0;
    // The search has no bound, so the item must be one of its own level.
    while (level->items[at] != chosen)
        ++at;
    int32_t first = at;
    // For radio items A (which starts a group) and B, a separator and a radio item C, choosing B
    // goes back to A and stops, and forward stops at the separator. A and B are cleared, B is
    // checked, and C keeps its mark.
    while (first > 0 && !(level->items[first]->state & MI_GROUP_START)) {
        menu_item *previous = level->items[first - 1];
        if (!(previous->state & MI_HIDDEN) && previous->type != TYPE_RADIO)
            break;
        --first;
    }
    int32_t last = at;
    while (last + 1 < level->count) {
        menu_item *next = level->items[last + 1];
        if (!((next->state & MI_HIDDEN) || (next->type == TYPE_RADIO && !(next->state & MI_GROUP_START))))
            break;
        ++last;
    }
    for (int32_t i = first; i <= last; ++i)
        if (level->items[i]->type == TYPE_RADIO)
            level->items[i]->state &= ~MI_CHECKED;
    chosen->state |= MI_CHECKED;
}

}  // namespace

extern "C" {

void uimnif(ut_context *context, ui_menu_item_record *record)
{
    if (!record)
        return;
    // The mask decides what is freed, so a bit must not be set for a field that was not filled.
    // uimnzCreateItem takes the bit away from a field it failed to copy. The record itself stays
    // with the caller.
    if (record->mask & 0x1000)
        uimnf(context, &record->submenu);
    if (record->mask & 0x8)
        uizutStringFreeClient(context, &record->label);
    if (record->mask & 0x10)
        uizutStringFreeClient(context, &record->icon);
    if (record->mask & 0x4) {
        uiapcfr(context, record->font);
        record->font = nullptr;
    }
    if (record->mask & 0x4000)
        uizutStringFreeClient(context, &record->help);
}

void uimnf(ut_context *context, ui_menu_description *description)
{
    if (!description)
        return;
    // Works in turn with uimnif, which comes back here for submenus. A description may be half
    // filled as long as nitems covers just the finished records, which is how uimnzCreateItemList
    // keeps it. It ends empty, so freeing it twice finds nothing.
    for (int32_t i = 0; description->items && i < (description->nitems & 0xFFFF); ++i) {
        uimnif(context, description->items[i]);
        uiapcfr(context, description->items[i]);
    }
    uiapcfr(context, description->items);
    description->nitems = 0;
    description->items = nullptr;
}

void uimniu(ut_context *, ui_menu_item_record *record)
{
    if (record)
        record->mask &= ~uint32_t(0x800);
}

// The radio marks: from version 4 a bullet drawn on a white bitmap of the check mark's size
// (no mark for an unchecked item), before it the radio cells of the system's check boxes.
bool make_radio_marks(menu_system *menus)
{
    int width = win_dc_width(menus->check), height = win_dc_height(menus->check);
    if (win_system_metric(WIN_METRIC_VERSION) >= 4 * 256) {
        menus->radio_on = win_dc_create(width, height);
        if (!menus->radio_on)
            return false;
        win_dc_set_pen(menus->radio_on, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(menus->radio_on, 0x00FFFFFF);
        // With no border drawn, the far corner is given one beyond the bitmap so that the white
        // reaches its last column and row.
        win_dc_rectangle(menus->radio_on, 0, 0, width + 1, height + 1);
        win_draw_menu_bullet(menus->radio_on, 0, 0, width, height);
        return true;
    }
    win_dc *boxes = win_load_system_bitmap(WIN_OBM_CHECKBOXES);
    if (!boxes)
        return false;
    // The system's bitmap holds four columns and three rows of boxes. The radio cells are the
    // first two of the second row: unchecked at the left, checked beside it.
    int cell_width = win_dc_width(boxes) / 4, cell_height = win_dc_height(boxes) / 3;
    menus->radio_on = win_dc_create(cell_width, cell_height);
    menus->radio_off = win_dc_create(cell_width, cell_height);
    if (menus->radio_on && menus->radio_off) {
        win_dc_blt(menus->radio_on, 0, 0, cell_width, cell_height, boxes, cell_width, cell_height, WIN_R2_COPYPEN);
        win_dc_blt(menus->radio_off, 0, 0, cell_width, cell_height, boxes, 0, cell_height, WIN_R2_COPYPEN);
    }
    // The source bitmap goes whether or not both cells were made. A single cell left by a failure
    // is kept in the menu system, where uimnzShutdown destroys it.
    win_dc_destroy(boxes);
    return menus->radio_on && menus->radio_off;
}

int uimnzInitSystem(ui_application *application)
{
    uimnzShutdown(application);   // what a failed start left
    auto *menus = static_cast<menu_system *>(gui::allocate(application->context, sizeof(menu_system)));
    if (!menus)
        return 12;
    std::memset(menus, 0, sizeof *menus);
    // -1 says that no slot is free, which makes the first item grow the table. The zero left by
    // memset would name slot 0 of a table that does not exist yet.
    menus->id_free = -1;
    // Hooked to the application before the bitmaps are loaded, since uimnzShutdown finds there
    // what a failed start has to give back.
    application->menus = menus;
    application->empty_menu = win_menu_create();
    menus->check = application->empty_menu ? win_load_system_bitmap(WIN_OBM_CHECK) : nullptr;
    menus->arrow = menus->check ? win_load_system_bitmap(WIN_OBM_MNARROW) : nullptr;
    if (!menus->arrow || !make_radio_marks(menus)) {
        uimnzShutdown(application);
        return 1;
    }
    menus->arrow_width = uint8_t(win_dc_width(menus->arrow));
    menus->arrow_height = uint8_t(win_dc_height(menus->arrow));
    menus->check_width = uint8_t(win_dc_width(menus->check));
    menus->check_height = uint8_t(win_dc_height(menus->check));
    menus->radio_width = uint8_t(win_dc_width(menus->radio_on));
    menus->radio_height = uint8_t(win_dc_height(menus->radio_on));
    // A multiple of 8 that leaves 12 to 19 beyond the wider mark: for a mark of 13, (13 + 19) / 8
    // * 8 = 32, and for one of 14, 33 / 8 * 8 = 32 as well.
    menus->check_column_width = int16_t((std::max(menus->check_width, menus->radio_width) + 19) / 8 * 8);
    return 0;
}

void uimnzShutdown(ui_application *application)
{
    menu_system *menus = application->menus;
    if (!menus)
        return;
    ut_context *context = application->context;
    if (application->root)
        win_set_menu(application->root->system, nullptr, nullptr);
    // The bar goes before the menu tree, because it holds the tree's pull-downs and releasing it
    // may still change the first of them.
    release_shown(context, menus);
    uimnzDestroyMenuTree(context, menus->application);
    for (win_dc *bitmap : {menus->arrow, menus->check, menus->radio_on, menus->radio_off})
        win_dc_destroy(bitmap);
    if (application->empty_menu) {
        // The client outlives the menu system at shut-down: it must stop writing its list.
        if (application->mdi_client && win_is_window(application->mdi_client))
            win_send(application->mdi_client, WIN_MDISETWINDOWMENU, 0, 0);
        win_menu_destroy(application->empty_menu);
    }
    application->empty_menu = nullptr;
    // The table outlasts the menu tree: free_item gives back slots in it while the tree is taken
    // down.
    gui::release(context, menus->id_items);
    gui::release(context, menus->id_next);
    gui::release(context, menus);
    application->menus = nullptr;
}

int uimnzNewMenuRecord(ut_context *context, const ui_menu_description *description, ui_window *window,
                       ui_menu **result, int application, int no_auto_mnemonic)
{
    if (!result)
        return 17;
    *result = nullptr;
    if (!system_of(context))
        return 9;
    // No items is a valid request: the status is 0 and the result stays null. uiwssm and uiwnsm
    // use this to take a menu away.
    if (!description || (description->nitems & 0xFFFF) == 0)
        return 0;
    // Separators, check and radio items and font items cannot stand in a bar.
    for (int32_t i = 0; i < (description->nitems & 0xFFFF); ++i) {
        const ui_menu_item_record *record = description->items ? description->items[i] : nullptr;
        if (!record)
            return 17;
        if (((record->mask & 0x1) && record->type != 0) ||
            ((record->mask & 0x2) && is_font_kind(record->id)))
            return 4118;
    }
    auto *menu = static_cast<ui_menu *>(gui::allocate(context, sizeof(ui_menu)));
    if (!menu)
        return 12;
    std::memset(menu, 0, sizeof *menu);
    menu->application = application;
    menu->no_auto_mnemonic = no_auto_mnemonic;
    int status = 0;
    menu->top = build_level(context, menu, description, window, nullptr, &status);
    // Both steps can leave a tree built in part, and destroying it frees the items that exist
    // along with their command slots.
    if (!menu->top || (status = make_system_menus(context, menu)) != 0) {
        uimnzDestroyMenuTree(context, menu);
        return status ? status : 12;
    }
    *result = menu;
    return 0;
}

int uimnzDestroyMenuTree(ut_context *context, ui_menu *menu)
{
    if (!menu)
        return 0;
    // Platform menus of the items go with the tree, so a bar that shows this menu has to be
    // released or replaced first.
    free_level(context, menu->top);
    gui::release(context, menu);
    return 0;
}

int uimnzBuildMenuBar(ut_context *context, ui_menu *window_menu, win_menu **bar, win_menu **window_pull_down,
                      int merge, int no_window, int application)
{
    menu_system *menus = system_of(context);
    if (bar)
        *bar = nullptr;
    if (window_pull_down)
        *window_pull_down = nullptr;
    if (!menus || !bar)
        return 9;
    // A bar shows one menu: the window's own, else the application's when it is merged in.
    ui_menu *menu = window_menu ? window_menu : (application && merge) ? menus->application : nullptr;
    // Success without a bar. uimnzAttachMenuBar then sets null on the window, which takes the menu
    // off it.
    if (!menu)
        return 0;
    // Looks for a place whose bar is null. At most four bars stand at a time; with none free the
    // call fails before anything is made.
    bar_parts *parts = parts_of(menus, nullptr);
    if (!parts)
        return 1;
    // A bar that fails half way is released by the ordinary path, which also gives back a borrow
    // of the Exit entry. When not even the bar was created, clearing the place is enough.
    if (int status = compose_bar(context, parts, menu, no_window != 0); status != 0) {
        if (parts->bar)
            uimnzReleaseMenuBar(context, menus->application, window_menu, parts->bar, merge && application,
                                parts->window_pull_down != nullptr);
        *parts = bar_parts{};
        return status;
    }
    *bar = parts->bar;
    // In single-document mode the pull-down is kept in the parts but not reported to the caller.
    if (window_pull_down && !(gui::application(context)->state & gui::AP_SINGLE_DOCUMENT))
        *window_pull_down = parts->window_pull_down;
    return 0;
}

void uimnzReleaseMenuBar(ut_context *context, ui_menu *application, ui_menu *window_menu, win_menu *bar, int merged,
                         int window_pull_down)
{
    menu_system *menus = system_of(context);
    bar_parts *parts = menus && bar ? parts_of(menus, bar) : nullptr;
    if (!parts)
        return;
    // The application menu's borrow counts only when the bar took that menu in.
    ui_menu *borrower = window_menu ? window_menu : merged ? application : nullptr;
    if (parts->exit_borrower && parts->exit_borrower == borrower) {
        if (--borrower->file_borrows == 0) {
            int count = win_menu_count(parts->exit_pull_down);
            // The Exit entry goes first and then the separator in front of it. With five entries,
            // places 4 and 3 are removed. This counts on the two still being the last of the
            // pull-down.
            win_menu_remove(parts->exit_pull_down, count - 1);
            win_menu_remove(parts->exit_pull_down, count - 2);
        }
    }
    // The pull-downs of items stay with their items; the standard ones go with the bar.
    while (win_menu_count(bar) > 0) {
        win_menu *popup = nullptr;
        win_menu_entry(bar, 0, nullptr, nullptr, &popup, nullptr);
        // Two ways of emptying the bar: deleting an entry destroys its pull-down as well, removing
        // it just detaches the pull-down. The items' own menus must survive, since the same menu
        // may be in another bar or go up again.
        if (popup && (popup == parts->help_pull_down || popup == parts->file_pull_down ||
                      (window_pull_down && popup == parts->window_pull_down)))
            win_menu_delete(bar, 0);
        else
            win_menu_remove(bar, 0);
    }
    win_menu_destroy(bar);
    *parts = bar_parts{};
}

int uimnzAttachMenuBar(ut_context *context, ui_window *window, ui_menu *window_menu, int application)
{
    ui_application *app = gui::application(context);
    menu_system *menus = system_of(context);
    if (!app || !menus)
        return 9;
    // The frame of a multiple-document application shows the bar; in single-document mode
    // bars belong to document windows: a document's own menu shows on that document.
    const bool single = app->state & gui::AP_SINGLE_DOCUMENT;
    // A null frame ends the call with success: in single-document mode there is nothing to show
    // unless a window comes with a menu of its own.
    ui_window *frame = single ? (window_menu && window ? window : nullptr) : app->root;
    if (!frame || !frame->system)
        return 0;
    bool no_window = window && window->modality == 2;
    // The bar on display goes only once the new one is up; a first pull-down that carries
    // the Exit item keeps it while either bar borrows it.
    win_menu *bar = nullptr, *window_pull_down = nullptr;
    if (int status = uimnzBuildMenuBar(context, window_menu, &bar, &window_pull_down, 1, no_window, application);
        status != 0)
        return status;
    // When the window refuses the new bar, only that bar is released. The old one is still in
    // place, and so are the fields that describe it.
    if (win_set_menu(frame->system, bar, nullptr) != 0) {
        bar_parts *parts = parts_of(menus, bar);
        uimnzReleaseMenuBar(context, menus->application, window_menu, bar, application,
                            parts && parts->window_pull_down);
        return 1;
    }
    win_draw_menu_bar(frame->system);
    // Another document's bar is taken off its window before it is released.
    if (menus->bar && menus->bar_window && menus->bar_window != frame->system) {
        win_set_menu(menus->bar_window, nullptr, nullptr);
        win_draw_menu_bar(menus->bar_window);
    }
    // While the application menu is replaced, the old bar borrowed from the one going.
    ui_menu *current_application = menus->application;
    if (menus->replacing)
        menus->application = menus->previous;
    // Runs after the new bar is on its window and before the fields are changed, because it reads
    // the old bar and its menu from them.
    release_shown(context, menus);
    menus->application = current_application;
    menus->bar = bar;
    menus->bar_window = frame->system;
    // Must name the menu the bar was composed from, by the same choice as in uimnzBuildMenuBar;
    // the next release goes by it.
    menus->shown = window_menu ? window_menu : application ? menus->application : nullptr;
    return 0;
}

int uimnzCreateItem(ut_context *context, const void *item_in, ui_menu_item_record **result, uint32_t mask)
{
    auto *item = static_cast<const menu_item *>(item_in);
    if (!result || !item)
        return 17;
    auto *record = static_cast<ui_menu_item_record *>(uiapcal(context, sizeof(ui_menu_item_record)));
    if (!record)
        return 13;
    std::memset(record, 0, sizeof *record);
    // The mask starts as what was asked for and loses the bits the item has nothing for, so the
    // caller can read from it what came back. Bit 0x800 is not reported at all.
    record->mask = mask & ~uint32_t(0x800);
    if (!(item->state & MI_PULL_DOWN))
        record->mask &= ~uint32_t(0x1000);
    if (!item->font)
        record->mask &= ~uint32_t(0x4);
    // Fields the item does not have are not reported.
    if (!item->accelerator.code && !item->accelerator.character)
        record->mask &= ~uint32_t(0x40);
    if (!item->label.text)
        record->mask &= ~uint32_t(0x8);
    if (!item->icon.text)
        record->mask &= ~uint32_t(0x10);
    if (!item->help.text)
        record->mask &= ~uint32_t(0x4000);
    if (!item->mnemonic)
        record->mask &= ~uint32_t(0x20);
    // The group number has no value that means missing, so the bits the item was made or changed
    // with decide.
    if (!(item->mask & 0x2000))
        record->mask &= ~uint32_t(0x2000);
    int status = 0;
    if ((record->mask & 0x1000) && (status = uimnzCreateItemList(context, item->submenu, &record->submenu)) != 0)
        record->mask &= ~uint32_t(0x1000);
    if (status == 0 && (record->mask & 0x4)) {
        record->font = static_cast<ui_font_request *>(uiapcal(context, sizeof(ui_font_request)));
        if (record->font)
            *record->font = *item->font;
        else
            record->mask &= ~uint32_t(0x4), status = 13;
    }
    auto export_string = [&](uint32_t bit, ui_string *out, const ui_string &in) {
        // After a first failure the remaining texts are skipped. Taking the bit of the failed text
        // away keeps uimnif from freeing a field that was not filled.
        if (status == 0 && (record->mask & bit) && (status = uizutStringExport(context, out, &in)) != 0) {
            record->mask &= ~bit;
            status = 13;
        }
    };
    export_string(0x8, &record->label, item->label);
    export_string(0x10, &record->icon, item->icon);
    export_string(0x4000, &record->help, item->help);
    // A record is handed out whole or not at all: the parts already copied are freed, then the
    // record, and the caller sees 13 for whichever step failed.
    if (status != 0) {
        uimnif(context, record);
        uiapcfr(context, record);
        return 13;
    }
    // These fields are filled whatever the mask says; reading them is up to the mask, as
    // uimnzCopyAttrSet does.
    record->type = item->type;
    record->id = item->id;
    record->mnemonic = int32_t(item->mnemonic);
    record->accelerator = item->accelerator;
    record->hidden = (item->state & MI_HIDDEN) ? 1 : 0;
    record->enabled = (item->state & MI_ENABLED) ? 1 : 0;
    record->state = (item->state & MI_CHECKED) ? 1 : 0;
    record->startgroup = (item->state & MI_GROUP_START) ? 1 : 0;
    record->oleclientgroup = item->ole_group;
    *result = record;
    return 0;
}

int uimnzCreateItemList(ut_context *context, const void *level_in, ui_menu_description *description)
{
    auto *level = static_cast<const menu_level *>(level_in);
    if (!description)
        return 17;
    description->nitems = 0;
    description->items = nullptr;
    if (!level || level->count == 0)
        return 0;
    auto *items = static_cast<ui_menu_item_record **>(uiapcal(context, sizeof(void *) * size_t(level->count)));
    if (!items)
        return 13;
    description->items = items;
    for (int32_t i = 0; i < level->count; ++i) {
        if (int status = uimnzCreateItem(context, level->items[i], &items[i], 0x7FFF); status != 0) {
            uimnf(context, description);
            return status;
        }
        // Raised item by item, so that uimnf, on a failure further on, frees the finished records
        // and does not look at places still unset.
        description->nitems = i + 1;
    }
    return 0;
}

void uimnzCopyAttrSet(ut_context *, ui_menu_item_record *destination, const ui_menu_item_record *source)
{
    // The destination's mask rules, not the source's. Font, texts and submenu are copied as
    // pointers, so both records refer to the same memory afterwards, and one of them has to be
    // dropped without freeing its contents.
    uint32_t mask = destination->mask;
    if (mask & 0x1) destination->type = source->type;
    if (mask & 0x2) destination->id = source->id;
    if (mask & 0x4) destination->font = source->font;
    if (mask & 0x8) destination->label = source->label;
    if (mask & 0x10) destination->icon = source->icon;
    if (mask & 0x20) destination->mnemonic = source->mnemonic;
    if (mask & 0x40) destination->accelerator = source->accelerator;
    if (mask & 0x80) destination->hidden = source->hidden;
    if (mask & 0x100) destination->enabled = source->enabled;
    if (mask & 0x200) destination->state = source->state;
    if (mask & 0x400) destination->startgroup = source->startgroup;
    if (mask & 0x1000) destination->submenu = source->submenu;
    if (mask & 0x2000) destination->oleclientgroup = source->oleclientgroup;
    if (mask & 0x4000) destination->help = source->help;
}

int uimnzFindItemById(const void *level, uint16_t id, void **result)
{
    menu_item *item = find_item(static_cast<menu_level *>(const_cast<void *>(level)), id);
    if (result)
        *result = item;
    return item ? 0 : 1;
}

void *uimnzFindOwnerItem(const void *level_in, const win_menu *system)
{
    auto *level = static_cast<const menu_level *>(level_in);
    // Pull-downs without a platform menu hold null there, so a null search would match the first
    // of them; it is refused instead.
    if (!level || !system)
        return nullptr;
    for (int32_t i = 0; i < level->count; ++i) {
        menu_item *item = level->items[i];
        if (!(item->state & MI_PULL_DOWN))
            continue;
        if (item->system == system)
            return item;
        if (void *inner = uimnzFindOwnerItem(item->submenu, system))
            return inner;
    }
    return nullptr;
}

int uimnzSyncMenu(ut_context *context, ui_menu *menu, uint16_t id, const ui_menu_item_record *record)
{
    menu_system *menus = system_of(context);
    if (!menu || !record || !menus)
        return 1;
    menu_item *item = find_item(menu->top, id);
    if (!item)
        return 1;
    uint32_t mask = record->mask;
    if (mask & 0x1000) {
        if (record->submenu.nitems > 0 && record->submenu.items) {
            int status = 0;
            // The new level is built while the old one still stands, because the item keeps its
            // old contents when building fails.
            menu_level *level = build_level(context, menu, &record->submenu, item->level->window, item, &status);
            if (!level)
                return status;
            if (item->state & MI_PULL_DOWN)
                free_level(context, item->submenu);
            else
                free_command_id(menus, item);
            item->submenu = level;
            item->state |= MI_PULL_DOWN;
        } else if (item->state & MI_PULL_DOWN) {
            // An item losing its submenu becomes a command and needs a slot; it is got first, so
            // that a full table or lack of memory leaves the pull-down as it was.
            if (int status = alloc_command_id(context, menus, item, menu->application); status != 0)
                return status;
            free_level(context, item->submenu);
            item->submenu = nullptr;
            item->state &= ~MI_PULL_DOWN;
            win_menu_destroy(std::exchange(item->system, nullptr));
        }
        // Both the chain and the standard places may point to items freed with the old level, so
        // they are emptied and filled again from the tree.
        menu->first = menu->last = nullptr;
        chain_items(menu, menu->top);
        for (menu_item *&slot : menu->standard)
            slot = nullptr;
        note_standard(menu, menu->top);
    }
    if ((mask & 0x8) && set_text(context, &item->label, text_of(record->label)) != 0)
        return 12;
    if ((mask & 0x10) && set_text(context, &item->icon, text_of(record->icon)) != 0)
        return 12;
    if ((mask & 0x4000) && set_text(context, &item->help, text_of(record->help)) != 0)
        return 12;
    if ((mask & (0x8 | 0x10)) && item->level) {
        // an owner-drawn level is measured again from the changed item
        item->label_width = item->label_height = item->icon_width = item->icon_height = 0;
        item->width = item->height = 0;
        item->icon_measured = false;
        item->level->widest = item->level->tallest = 0;
    }
    if (mask & 0x20) {
        std::string label = text_of(item->label);
        // Looked up in the label as it is now, after a new label was stored above; a record that
        // brings both gets the mnemonic of its new text.
        int at = find_mnemonic(label, uint32_t(record->mnemonic));
        item->mnemonic = at >= 0 ? uint8_t(label[size_t(at)]) : (label.empty() ? 0 : uint8_t(label[0]));
    }
    if ((mask & (0x8 | 0x20)) && compose_shown(context, item, !menu->no_auto_mnemonic) != 0)
        return 12;
    auto set_flag = [&](uint32_t bit, uint32_t flag, int32_t value) {
        // Fields whose bit is missing keep their state. Enabled and checked take any value but 0
        // as true, whereas hidden is set by 1 alone and cleared by other values.
        if (mask & bit)
            item->state = value ? item->state | flag : item->state & ~flag;
    };
    set_flag(0x100, MI_ENABLED, record->enabled);
    set_flag(0x200, MI_CHECKED, record->state);
    set_flag(0x80, MI_HIDDEN, record->hidden == 1);
    if (mask & 0x2000)
        item->ole_group = record->oleclientgroup;
    // The item now counts as having these fields, which is what measuring and painting ask. Bit
    // 0x800 is left out, as it is in exported records.
    item->mask |= mask & 0x7FFF & ~uint32_t(0x800);
    // The menu's platform menus are made again from the changed model, and the bar with them
    // when this menu is the one on display.
    if (menu == menus->application && menus->bar) {
        ui_application *app = gui::application(context);
        // In single-document mode the bar on display may be a document's own, on the
        // document's window: it comes off that window and goes up there again, never left
        // holding the menus released under it.
        ui_menu *shown = menus->shown;
        win_window *on = menus->bar_window;
        const bool own = (app->state & gui::AP_SINGLE_DOCUMENT) && shown && shown != menus->application && on;
        // The order is fixed: the bar comes off the window, then it is released, and only then are
        // the pull-downs it held made again.
        win_set_menu(own ? on : app->root->system, nullptr, nullptr);
        release_shown(context, menus);
        if (own) {
            menus->bar_window = nullptr;
            menus->shown = nullptr;
        }
        if (int status = make_system_menus(context, menu); status != 0)
            return status;
        if (own) {
            // The bar's place is known as a system window; the property leads back to the
            // library's window. Where it names none, the bar is not put up again.
            ui_window *document = uizutGetParamProp(on);
            return document ? uimnzAttachMenuBar(context, document, shown, 1) : 0;
        }
        return uimnzAttachMenuBar(context, nullptr, nullptr, 1);
    }
    // A menu that is not on display has just its pull-downs made again. For a window's menu that
    // is in the bar, uiwnsi has taken the bar down before calling and puts it up afterwards.
    return make_system_menus(context, menu);
}

}  // extern "C"

namespace {

// The Window pull-down's fixed commands: arrangement by the frame's client, a document of the
// window list brought to the top, the More Windows dialog.
int window_command(ut_context *context, ui_application *app, uint32_t command)
{
    win_window *client = app->mdi_client;
    switch (command) {
    case 0x7000:
        win_send(client, WIN_MDIICONARRANGE, 0, 0);
        return 1;
    case 0x7001:
        win_send(client, WIN_MDICASCADE, 0, 0);
        return 1;
    case 0x7002:
        win_send(client, WIN_MDITILE, app->tile_style == 0 ? WIN_MDITILE_HORIZONTAL : WIN_MDITILE_VERTICAL, 0);
        return 1;
    case 0x7003:
        win_send(client, WIN_MDITILE, WIN_MDITILE_HORIZONTAL, 0);
        return 1;
    case 0x7004:
        win_send(client, WIN_MDITILE, WIN_MDITILE_VERTICAL, 0);
        return 1;
    case 0x700E:
        uimneMswMoreWndDlgProc(context);
        return 1;
    default:
        break;
    }
    // Other numbers of this group are taken as handled and do nothing.
    if (command < 0x7005 || command > 0x700D)
        return 1;
    uint32_t wanted = command - 0x7005, n = 0;
    for (ui_window *window = app->windows; window; window = window->next) {
        // The same test and the same order as in append_window_list, on which the numbers rest:
        // 0x7007 - 0x7005 = 2 means the third document that passes. The two loops have to change
        // together.
        if (window->kind != WK_DOCUMENT || !(window->flags & WN_SHOWN) || (window->flags & WN_DESTROYING))
            continue;
        if (n++ == wanted) {
            uiwnra(context, window);
            return 1;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

int uimnzHandleCommand(ut_context *context, uint32_t command)
{
    ui_application *app = gui::application(context);
    menu_system *menus = system_of(context);
    // Numbers from 0xF000 up are left to the caller.
    if (!app || !menus || command >= 0xF000)
        return 0;
    // Bit 15 is masked off: 0xB005 gives group 3 and slot 5, the same as 0x3005. The application
    // bit is read again further down.
    uint32_t group = (command >> 12) & 7;
    if (group == 7)
        return window_command(context, app, command);
    uint32_t slot = command & 0xFFF;
    menu_item *item = slot < uint32_t(menus->id_capacity) ? menus->id_items[slot] : nullptr;
    // A command whose item has gone finds an empty slot and is answered as not handled.
    if (!item)
        return 0;
    ui_event event{};
    ui_window *active = app->active;
    switch (group) {
    case 0:
        event = menu_event(3, nullptr);
        break;
    case 1: {
        // Cut, Copy and Clear go to the focus view, or to the view holding the window's
        // selection when the focus lies inside it (a pane of a document that holds the
        // selection for its panes). A cut or copy may fill the clipboard, which a paste view
        // can take again.
        ui_view *target = active ? active->focus : nullptr;
        for (ui_view *up = target ? target->parent : nullptr; up && active->selection_owner; up = up->parent)
            if (up == active->selection_owner)
                target = up;
        if (target) {
            event = menu_event(item->id == KIND_CUT ? 0x100F : item->id == KIND_COPY ? 0x1010 : 0x1012, target);
            deliver(context, &event);
        }
        if (active && active->paste_target && !(active->flags & WN_DESTROYING))
            uimnzClipboardState(context, active, 0x88);
        return 1;
    }
    case 5:
        // With no view to paste into, the command is used up without an event.
        if (!active || !active->paste_target)
            return 1;
        event = menu_event(0x1011, active->paste_target);
        break;
    case 2:
        return 1;   // the font chooser is not here: no font was chosen
    case 6:
        event = menu_event(5, nullptr);
        break;
    case 4:
        return 1;
    default:
        // Ids from 0x8000 up belong to the standard kinds, which do not change their marks here.
        if (item->id < 0x8000) {
            if (item->type == TYPE_CHECK) {
                item->state ^= MI_CHECKED;
            } else if (item->type == TYPE_RADIO) {
                // Choosing the radio item that is already checked changes nothing and sends no
                // event.
                if (item->state & MI_CHECKED)
                    return 1;
                check_radio(item);
            }
            if (item->type == TYPE_CHECK || item->type == TYPE_RADIO) {
                // The marks change in the level's own platform menu (a bar's top level: the bar).
                win_menu *shown = item->level->owner ? item->level->owner->system : menus->bar;
                for (int32_t i = 0; i < item->level->count; ++i) {
                    menu_item *each = item->level->items[i];
                    // Entries the platform was not given are passed over. The whole level is gone
                    // through because check_radio may have cleared a mark elsewhere in the group.
                    if (each->shown_flag && !(each->state & MI_PULL_DOWN))
                        win_menu_check(shown, each->command, (each->state & MI_CHECKED) ? 1 : 0);
                }
            }
        }
        // A pull-down of a window's bar is built without the window: the top level of its
        // chain names it.
        ui_window *owner = nullptr;
        for (menu_level *level = item->level; level && !owner; level = level->owner ? level->owner->level : nullptr)
            owner = level->window;
        if (command & 0x8000) {
            event = menu_event(7, nullptr);
        } else if (owner) {
            event = menu_event(0x200D, owner);
        } else {
            // An item of a pop-up menu: to the view it is showing for, with its value.
            if (!app->current_popup)
                return 1;
            event = menu_event(UIEV_POPUP_CHOSEN, gui::popup_view(app->current_popup));
            event.word[4] = uintptr_t(intptr_t(gui::popup_value(app->current_popup)));
        }
        event.word[2] = item->id;
        // Read after the change above, so the event carries the new state: a check item that was
        // off arrives with 1.
        event.word[3] = (item->state & MI_CHECKED) ? 1 : 0;
        break;
    }
    deliver(context, &event);
    return 1;
}

}  // extern "C"

namespace {

// The item of a menu whose accelerator the key is: the same key code and upper-cased
// character, and the same modifiers but for Caps Lock.
menu_item *find_accelerator(ui_menu *menu, const ui_key *key)
{
    // A typed 'x' is raised to 'X' and matches the stock Cut key, stored as 'X' with modifiers
    // 0x4. Key code and character must both agree, so a character key that arrives with a code of
    // its own does not match an accelerator without one.
    uint32_t wanted = key->character < 0x80 ? uint32_t(std::toupper(int(key->character))) : key->character;
    for (menu_item *item = menu ? menu->first : nullptr; item; item = item->next) {
        const ui_key &a = item->accelerator;
        if ((a.code || a.character) && a.code == key->code && a.character == wanted &&
            (a.modifiers & ~uint32_t(UIKY_CAPS)) == (key->modifiers & ~uint32_t(UIKY_CAPS)))
            return item;
    }
    return nullptr;
}

// The root window's bar view of role 9 when it is a toolbar.
ui_view *root_toolbar(ui_view *view, ui_view_class *toolbar_class)
{
    // Depth first: a child is tested before its own children, and the first match ends the search.
    for (ui_view *child = view ? view->first_child : nullptr; child; child = child->next_sibling) {
        if (child->role == 9 && child->view_class == toolbar_class)
            return child;
        if (ui_view *inner = root_toolbar(child, toolbar_class))
            return inner;
    }
    return nullptr;
}

}  // namespace

namespace gui {

void enable_edit_item(ut_context *context, uint16_t kind, bool enabled)
{
    ui_application *app = application(context);
    ui_menu_item_record record{};
    record.mask = UIMIA_ENABLED;
    record.enabled = enabled ? 1 : 0;
    // Goes through the general item change, so the pull-downs and the shown bar are made again.
    // The toolbar is updated separately and does not depend on the menu having such an item.
    uiwssi(context, kind, &record);
    if (app->root && app->toolbar_tips)
        if (ui_view *toolbar = root_toolbar(app->root->top, uitbvc(context)))
            uitbsi(context, toolbar, kind, &record);
}

}  // namespace gui

extern "C" {

void uimnzClipboardState(ut_context *context, ui_window *window, uint32_t flags)
{
    ui_application *app = gui::application(context);
    if (!app || !window || gui::active_window(app) != window)
        return;
    // The bits come in pairs: 0x80 asks for Paste to be set and 0x08 gives its value; 0x40 and
    // 0x04 do the same for Cut, Copy and Clear. The 0x88 sent after a cut enables Paste if the
    // clipboard holds data, and 0x80 alone disables it.
    if (flags & 0x80)
        gui::enable_edit_item(context, KIND_PASTE, (flags & 0x08) && gui::clipboard_holds_data(context));
    if (flags & 0x40)
        for (uint16_t kind : {KIND_CUT, KIND_COPY, KIND_CLEAR})
            gui::enable_edit_item(context, kind, flags & 0x04);
}

int uimnzKeyCommand(ut_context *context, const ui_key *key)
{
    ui_application *app = gui::application(context);
    if (!app || !key)
        return 2;
    // The answers are 2 for a key not taken here, 4 for one left to the platform, 1 for one
    // swallowed, and 3 for one that was acted on.
    bool shift = key->modifiers & UIKY_SHIFT, control = key->modifiers & UIKY_CONTROL,
         alt = key->modifiers & UIKY_ALT;
    bool mdi = !(app->state & gui::AP_SINGLE_DOCUMENT);
    // The platform's own Alt keys: the system menu, task switching, typed character codes.
    if (alt && !control &&
        (key->character == ' ' || key->code == 27 || key->code == 9 || (key->code >= 0x60 && key->code <= 0x69) ||
         (mdi && key->character == '-')))
        return 4;
    // Closing and stepping through windows: F4 and Control+F6.
    ui_window *active = app->active;
    if (key->code == 0x73 && active) {
        bool closes = (active->flags & WN_CLOSABLE) != 0;
        if (active->kind == WK_DOCUMENT && mdi) {
            if (control && !alt) {
                // Posted, so that the window closes after the key has been dealt with. A window
                // that may not be closed still uses up the key.
                if (closes)
                    win_post(active->system, WIN_CLOSE, 0, 0);
                return 1;
            }
            // In multiple-document mode Alt closes the frame and Control the document. In
            // single-document mode, and for dialogs and tool windows, Alt closes the active window
            // itself.
            if (alt && !control) {
                if (app->root && (app->root->flags & WN_CLOSABLE))
                    win_post(app->root->system, WIN_CLOSE, 0, 0);
                return 1;
            }
        } else if ((active->kind == WK_DOCUMENT || active->kind == WK_DIALOG ||
                    active->kind == WK_TOOL) && alt && !control) {
            if (closes)
                win_post(active->system, WIN_CLOSE, 0, 0);
            return 1;
        }
    }
    if (key->code == 0x75 && mdi && control && !alt && active && active->kind == WK_DOCUMENT) {
        // A modal document keeps the user where he is; the key is swallowed without moving on.
        if (!(active->flags & WN_MODAL))
            uiwnzCycleWindow(context, active->system);
        return 1;
    }
    if (key->code == 112 && !shift && !control && !alt) {
        // Turns help on and off by turns; uizutSetHelpCursor shows the help cursor while it is on.
        app->help_key = !app->help_key;
        return 3;
    }
    // Insert switches the typing mode between inserting and overwriting.
    if (key->code == 0x2D && !shift && !control && !alt) {
        app->state ^= gui::AP_FLAG_20000;
        ui_event toggled{};
        toggled.word[0] = UIEV_WS_TOGGLE;
        toggled.word[2] = app->state & gui::AP_FLAG_20000;
        uiezEnqueueDerived(context, &toggled);
        return 3;
    }
    // Accelerators of the active window's own menu, then of the application menu: a
    // pull-down's is swallowed, so is a disabled or hidden item's, except that Delete then
    // reaches the focus view, and so is one of a window that is disabled.
    menu_system *menus = system_of(context);
    // A window being destroyed no longer offers its menu, and the key falls to the application
    // menu.
    ui_menu *window_menu = active && !(active->flags & WN_DESTROYING) ? active->menu : nullptr;
    if (!menus || (!window_menu && !menus->application))
        return 2;
    menu_item *found = find_accelerator(window_menu, key);
    const bool of_window = found != nullptr;
    if (!found)
        found = find_accelerator(menus->application, key);
    if (!found)
        return 2;
    if (found->state & MI_PULL_DOWN)
        return 1;
    // Climbs from the item through the pull-downs that contain it: an enabled item below a
    // disabled or hidden pull-down does not run.
    for (const menu_item *item = found; item; item = item->level->owner)
        if (!(item->state & MI_ENABLED) || (item->state & MI_HIDDEN))
            return key->code == 0x2E ? 2 : 1;
    if (of_window && active->system && !win_is_enabled(active->system))
        return 1;
    uimnzHandleCommand(context, found->command);
    return 3;
}

// ---- The application menu bar of the window system ---------------------------------------------

}  // extern "C"

extern "C" {

// The More Windows dialog: every shown document as its title and, out of sight after a tab,
// its identity (the system window's handle); the active one selected. The platform's list
// dialog holds the list box, OK and Cancel and answers with the line chosen; its identity is
// looked up among the documents, never taken for a window as it stands.
void uimneMswMoreWndDlgProc(ut_context *context)
{
    ui_application *app = gui::application(context);
    std::vector<std::string> lines;
    int selected = -1;
    for (ui_window *window = app->windows; window; window = window->next) {
        if (window->kind != WK_DOCUMENT || !(window->flags & WN_SHOWN) || (window->flags & WN_DESTROYING))
            continue;
        char line[100];
        // The title takes at most 63 bytes, which leaves room for the tab and the number in the
        // 100 bytes.
        std::snprintf(line, sizeof line, "%.63s\t%ld", win_get_text(window->system),
                      long(reinterpret_cast<intptr_t>(window->system)));
        if (window == app->active)
            selected = int(lines.size());
        lines.emplace_back(line);
    }
    std::vector<const char *> texts;
    for (const std::string &line : lines)
        texts.push_back(line.c_str());
    win_window *owner = (app->state & gui::AP_SINGLE_DOCUMENT) ? win_get_active() : app->root ? app->root->system : nullptr;
    std::string caption = uizlmgt(app, 43) ? uizlmgt(app, 43) : "";
    int chosen = win_list_dialog(owner, caption.c_str(), texts.data(), int(texts.size()), selected);
    if (chosen < 0)
        return;
    const std::string &line = lines[size_t(chosen)];
    // Searched from the end because a title may contain a tab itself; the number stands behind the
    // last one. A document closed while the dialog was open matches none and nothing happens.
    long identity = std::strtol(line.c_str() + line.rfind('\t') + 1, nullptr, 10);
    for (ui_window *window = app->windows; window; window = window->next)
        if (window->kind == WK_DOCUMENT && long(reinterpret_cast<intptr_t>(window->system)) == identity) {
            uiwnra(context, window);
            return;
        }
}

}  // extern "C"

namespace gui {

win_menu *menu_first_pull_down(ui_menu *menu, const void **level)
{
    menu_item *first = menu && menu->top && menu->top->count > 0 ? menu->top->items[0] : nullptr;
    bool pull_down = first && (first->state & MI_PULL_DOWN);
    // The level is null when the menu has no items or begins with a plain command, so the caller
    // need not test for a pull-down again.
    if (level)
        *level = pull_down ? first->submenu : nullptr;
    return pull_down ? first->system : nullptr;
}

int menu_describe(ut_context *context, ui_menu *menu, ui_menu_description *description)
{
    if (!description)
        return 17;
    if (!menu) {
        description->nitems = 0;
        description->items = nullptr;
        return 0;
    }
    return uimnzCreateItemList(context, menu->top, description);
}

int menu_get_item(ut_context *context, ui_menu *menu, uint16_t id, ui_menu_item_record *record)
{
    if (!record)
        return 17;
    if (!menu)
        return 1;
    void *item = nullptr;
    if (uimnzFindItemById(menu->top, id, &item) != 0)
        return 1;
    ui_menu_item_record *made = nullptr;
    if (int status = uimnzCreateItem(context, item, &made, record->mask); status != 0)
        return status;
    // The label comes back as it reads, its "&&" as the one "&" it shows.
    if ((made->mask & 0x8) && made->label.text)
        uizutUndoAmpersands(context, &made->label, &made->label);
    // The caller's mask comes back saying which of the asked fields the item has.
    record->mask = made->mask;
    uimnzCopyAttrSet(context, record, made);
    // Just the shell is freed: its texts, font and submenu now belong to the caller's record and
    // are given back with uimnif.
    uiapcfr(context, made);
    return 0;
}

int menu_run_item(ut_context *context, ui_menu *menu, uint16_t id)
{
    if (!menu)
        return 17;
    menu_item *item = find_item(menu->top, id);
    if (!item)
        return 17;
    // The item's own flags alone count here, not those of the pull-downs around it, which
    // uimnzKeyCommand looks at as well.
    if (!(item->state & MI_ENABLED) || (item->state & MI_HIDDEN))
        return 18;
    if (item->state & MI_PULL_DOWN)
        return 1;
    return uimnzHandleCommand(context, item->command) ? 0 : 1;
}

bool carries_menu_bar(const ui_application *app, const ui_window *window)
{
    // Documents carry a menu bar in both modes, dialogs in single-document mode only. uiwnsm
    // ignores a menu for other windows.
    return window && (window->kind == WK_DOCUMENT ||
                      (window->kind == WK_DIALOG && app && (app->state & gui::AP_SINGLE_DOCUMENT)));
}

// The frame's bar shows the active document's own menu, else the application's.
ui_menu *bar_menu(ut_context *context)
{
    ui_application *app = gui::application(context);
    menu_system *menus = system_of(context);
    ui_window *active = app ? app->active : nullptr;
    // A document that is going down no longer counts, so the bar falls back to the application
    // menu.
    if (active && active->kind == WK_DOCUMENT && active->menu && !(active->flags & WN_DESTROYING))
        return active->menu;
    return menus ? menus->application : nullptr;
}

void refresh_window_list(ut_context *context)
{
    menu_system *menus = system_of(context);
    // The window list is part of the bar's Window pull-down, so bringing it up to date means
    // composing the bar again.
    if (menus && menus->bar && !menus->replacing)
        if (ui_menu *menu = bar_menu(context))
            uimnzAttachMenuBar(context, nullptr, menu == menus->application ? nullptr : menu, 1);
}

void menu_window_activated(ut_context *context)
{
    ui_application *app = gui::application(context);
    menu_system *menus = system_of(context);
    if (!app || !menus || menus->replacing)
        return;
    // In single-document mode a document's own bar is on its own window, and one bar shows at
    // a time: the document made active takes its bar back from the one that had it.
    if (app->state & gui::AP_SINGLE_DOCUMENT) {
        ui_window *active = app->active;
        if (carries_menu_bar(app, active) && active->menu && !(active->flags & WN_DESTROYING) &&
            active->menu != menus->shown)
            uimnzAttachMenuBar(context, active, active->menu, 1);
        return;
    }
    ui_menu *menu = bar_menu(context);
    // Compared first, because moving between documents without menus of their own would otherwise
    // rebuild the same bar each time.
    if (menu && menu != menus->shown)
        uimnzAttachMenuBar(context, nullptr, menu == menus->application ? nullptr : menu, 1);
}

void menu_window_freed(ut_context *context, ui_window *window)
{
    menu_system *menus = system_of(context);
    if (!window->menu)
        return;
    // Three steps in this order: off the window, released, then forgotten. The tree is destroyed
    // further down, when no bar holds its pull-downs.
    if (menus && menus->shown == window->menu && menus->bar_window && menus->bar_window == window->system) {
        // A document's own bar in single-document mode goes with the document.
        win_set_menu(menus->bar_window, nullptr, nullptr);
        release_shown(context, menus);
        menus->bar_window = nullptr;
        menus->shown = nullptr;
    } else if (menus && menus->shown == window->menu) {
        if (menus->application)
            uimnzAttachMenuBar(context, nullptr, nullptr, 1);
        else
            menus->shown = nullptr;
    }
    uimnzDestroyMenuTree(context, window->menu);
    window->menu = nullptr;
}

}  // namespace gui

extern "C" {

int uimnzInstallMenuBars(ut_context *context)
{
    menu_system *menus = system_of(context);
    if (!menus || !menus->application)
        return 0;
    return uimnzAttachMenuBar(context, nullptr, nullptr, 1);
}

int uiwsgm(ut_context *context, ui_menu_description *description)
{
    menu_system *menus = system_of(context);
    return gui::menu_describe(context, menus ? menus->application : nullptr, description);
}

int uiwssm(ut_context *context, const ui_menu_description *description)
{
    menu_system *menus = system_of(context);
    if (!menus)
        return 9;
    ui_menu *fresh = nullptr;
    // The old menu is kept aside until the new one is on display. uimnzAttachMenuBar needs it too,
    // to release the old bar in its name while replacing is set.
    menus->previous = menus->application;
    menus->replacing = 1;
    int status = uimnzNewMenuRecord(context, description, nullptr, &fresh, 1, 0);
    if (status == 0) {
        menus->application = fresh;
        status = uimnzAttachMenuBar(context, nullptr, nullptr, 1);
    }
    // On success the old tree goes, its bar being down by then. On failure the old menu is put
    // back as current before the new one is destroyed, so the application is not left pointing at
    // freed items.
    if (status == 0) {
        uimnzDestroyMenuTree(context, menus->previous);
    } else {
        menus->application = menus->previous;
        uimnzDestroyMenuTree(context, fresh);
    }
    menus->previous = nullptr;
    menus->replacing = 0;
    return status;
}

int uiwsgi(ut_context *context, uint16_t id, ui_menu_item_record *record)
{
    menu_system *menus = system_of(context);
    return gui::menu_get_item(context, menus ? menus->application : nullptr, id, record);
}

int uiwssi(ut_context *context, uint16_t id, const ui_menu_item_record *record)
{
    menu_system *menus = system_of(context);
    if (!menus || !menus->application)
        return 1;
    return uimnzSyncMenu(context, menus->application, id, record);
}

int uimnzItemValues(ut_context *context, uint16_t id, win_menu *pull_down, ui_event *event)
{
    menu_system *menus = system_of(context);
    if (!menus || !menus->application)
        return 0;
    // A pull-down is known by its platform menu and a command by its id; when both are given the
    // platform menu decides.
    auto *item = static_cast<menu_item *>(pull_down ? uimnzFindOwnerItem(menus->application->top, pull_down)
                                                    : find_command_item(menus->application->top, id));
    if (!item)
        return 0;
    event->word[2] = item->id;
    // Points at the item's own text, so it holds only until the item is changed or freed.
    event->word[3] = reinterpret_cast<uintptr_t>(item->help.text);
    event->word[4] = (item->state & MI_ENABLED) ? 1 : 0;
    event->word[5] = (item->state & MI_CHECKED) ? 1 : 0;
    return 1;
}

int uimnzHighlightedItem(ut_context *context, uint16_t id, win_menu *pull_down, ui_menu **owner, void **found)
{
    menu_system *menus = system_of(context);
    if (!menus)
        return 0;
    // The bar on display first, then the application's own menu.
    int answer = 0;
    for (ui_menu *menu : {menus->shown, menus->application}) {
        ++answer;
        if (!menu || !menu->top)
            continue;
        auto *item = static_cast<menu_item *>(pull_down ? uimnzFindOwnerItem(menu->top, pull_down)
                                                        : find_command_item(menu->top, id));
        if (item) {
            *owner = menu;
            *found = item;
            // 2 means the application menu, even when that is the menu on display and was met in
            // the first turn; 1 means a window's menu.
            return menu == menus->application ? 2 : answer;
        }
    }
    return 0;
}

void uimnzHighlightWords(const void *found, uintptr_t *words)
{
    const auto *item = static_cast<const menu_item *>(found);
    words[0] = item->id;
    words[1] = reinterpret_cast<uintptr_t>(item->help.text);
    words[2] = (item->state & MI_ENABLED) ? 1 : 0;
    words[3] = (item->state & MI_CHECKED) ? 1 : 0;
    // Reads MI_CHECKED (0x200) and, in the next word, MI_ENABLED (0x2) by their bit positions.
    words[4] = (item->state >> 9) & 1;
    words[5] = (item->state >> 1) & 1;
    words[6] = 1;
}

int uiwsmno(ut_context *context, uint16_t id)
{
    menu_system *menus = system_of(context);
    return gui::menu_run_item(context, menus ? menus->application : nullptr, id);
}

int uiwngm(ut_context *context, ui_window *window, ui_menu_description *description)
{
    if (!window)
        return 17;
    return gui::menu_describe(context, window->menu, description);
}

int uiwnsm(ut_context *context, ui_window *window, const ui_menu_description *description)
{
    ui_application *app = gui::application(context);
    menu_system *menus = system_of(context);
    if (!app || !window)
        return 17;
    if (!menus)
        return 9;
    // Windows that carry no bar accept the call without effect and report success.
    if (!gui::carries_menu_bar(app, window))
        return 0;
    ui_menu *fresh = nullptr;
    if (int status = uimnzNewMenuRecord(context, description, window, &fresh, 0, 0); status != 0)
        return status;
    // Only the menu on display is replaced on the screen; another document's shows when it
    // is activated.
    ui_menu *old = window->menu;
    bool shown = (app->state & gui::AP_SINGLE_DOCUMENT) || (old && menus->shown == old);
    if (shown) {
        if (int status = uimnzAttachMenuBar(context, window, fresh, 1); status != 0) {
            uimnzDestroyMenuTree(context, fresh);
            return status;
        }
    }
    // Stored after the new bar is up. When attaching fails, the window still has its old menu and
    // just the new tree is destroyed.
    window->menu = fresh;
    uimnzDestroyMenuTree(context, old);
    return 0;
}

int uiwngi(ut_context *context, ui_window *window, uint16_t id, ui_menu_item_record *record)
{
    if (!window)
        return 17;
    return gui::menu_get_item(context, window->menu, id, record);
}

int uiwnsi(ut_context *context, ui_window *window, uint16_t id, const ui_menu_item_record *record)
{
    if (!window || !window->menu)
        return 1;
    // The change makes the menu's pull-downs again: a bar showing this window's menu holds the
    // old ones, so it comes down first and goes up again with the new ones.
    menu_system *menus = system_of(context);
    const bool on_bar = menus && menus->bar && menus->bar_window && menus->shown == window->menu &&
                        window->menu != menus->application;
    if (on_bar) {
        win_set_menu(menus->bar_window, nullptr, nullptr);
        release_shown(context, menus);
    }
    int status = uimnzSyncMenu(context, window->menu, id, record);
    // The bar goes up again even when the change failed, since it was taken down above. The first
    // failure is the one reported.
    if (on_bar) {
        if (int attached = uimnzAttachMenuBar(context, window, window->menu, 1); attached != 0 && status == 0)
            status = attached;
    }
    return status;
}

int uiwnmno(ut_context *context, ui_window *window, uint16_t id)
{
    return gui::menu_run_item(context, window ? window->menu : nullptr, id);
}

}  // extern "C"

namespace {

// A text of the session character set as the code points the fonts draw.
std::vector<uint32_t> codes_of(ut_context *context, const ui_string &text)
{
    size_t count = 0;
    const char *bytes = uizutStringText(context, &text);
    const uint32_t *decoded = bytes ? gui::decode_text(context, bytes, -1, &count) : nullptr;
    // Copied into a vector of its own, so a label's codes can be kept while the accelerator's are
    // decoded. A text that cannot be decoded gives no codes and draws nothing.
    return decoded ? std::vector<uint32_t>(decoded, decoded + count) : std::vector<uint32_t>();
}

int16_t extent_of(win_font *font, const std::vector<uint32_t> &codes)
{
    return codes.empty() ? 0 : int16_t(win_font_extent(font, codes.data(), codes.size()));
}

int16_t line_height(win_font *font)
{
    win_textmetric metrics{};
    win_font_metrics(font, &metrics);
    return int16_t(metrics.height);
}

int round_to_eight(int w)
{
    // The next multiple of 8 that leaves a gap of at least 4: 20 gives 31 / 8 * 8 = 24, and 21
    // gives 32 / 8 * 8 = 32.
    return (w + 11) / 8 * 8;
}

bool has_text(const menu_item *item)
{
    return item->mask & (0x8 | 0x40);
}

// Measures one item of a level by the owner-drawn steps; false when its font cannot be had.
bool measure_item(ui_application *app, const menu_system *menus, menu_level *level, menu_item *item)
{
    ut_context *context = app->context;
    // Starts with the margin of 8 that uimnzPaintItem leaves before the first part.
    int w = 8, h = 0;
    if ((item->mask & 0x10) && !item->icon_measured) {
        ui_icon_entry *entry = nullptr;
        uint32_t size = 0;
        if (uiiczFindNamed(context, &item->icon, 3, &entry) == 0 && entry)
            size = (entry->kinds & 0x2) && entry->bitmap ? entry->bitmap_size : entry->icon_size;
        // One word holds both measures, the width in the low half and the height in the high one:
        // 0x00100018 is 24 wide and 16 high. An icon that was not found counts as 0 by 0.
        item->icon_width = int16_t(size & 0xFFFF);
        item->icon_height = int16_t(size >> 16);
        // A flag of its own, because 0 by 0 is also the result for a missing icon, which would
        // otherwise be looked up at each measuring.
        item->icon_measured = true;
    }
    bool kind_label = (item->mask & 0x2) && item->id >= 0x8000;
    if ((has_text(item) || kind_label) && item->label_width == 0 && item->label_height == 0) {
        win_font *font = nullptr;
        int created = 0;
        if (uimnzItemFont(app, item, &font, nullptr, &created) != 0)
            return false;
        item->label_width = extent_of(font, codes_of(context, item->label));
        item->label_height = line_height(font);
        std::vector<uint32_t> accelerator = codes_of(context, item->accelerator_text);
        item->accelerator_width = extent_of(font, accelerator);
        item->accelerator_height = accelerator.empty() ? 0 : line_height(font);
        // The platform's menu font was made for this call, while the library's fonts are shared
        // and stay.
        if (created)
            win_font_destroy(font);
    }
    if (item->type == TYPE_CHECK) {
        w = menus->check_column_width + 8;
        h = menus->check_height;
    } else if (level->check_column) {
        w = menus->check_column_width + 8;
    }
    if (item->type == TYPE_RADIO) {
        w += menus->check_column_width;
        h = std::max(h, int(menus->radio_height));
    } else if (level->check_column && item->type != TYPE_CHECK) {
        w += menus->check_column_width;
    }
    if (item->mask & 0x10) {
        w += item->icon_width;
        h = std::max(h, int(item->icon_height));
        if (has_text(item))
            w = round_to_eight(w);
    }
    if ((item->mask & 0x8) || kind_label) {
        w += item->label_width;
        h = std::max(h, int(item->label_height));
    }
    if (has_text(item))
        w = round_to_eight(w);
    if (item->mask & 0x40) {
        // The column moves outwards only. With the column at 48, a label ending at 40 puts its
        // accelerator at 48; one ending at 64 moves the column to 64 for the level, and painting
        // uses the final value.
        if (w < level->accelerator_column)
            w = level->accelerator_column;
        else
            level->accelerator_column = int16_t(w);
        w += item->accelerator_width;
        h = std::max(h, int(item->accelerator_height));
    }
    item->height = int16_t(h);
    item->width = int16_t(w);
    level->tallest = std::max(level->tallest, item->height);
    level->widest = std::max(level->widest, item->width);
    return true;
}

// Copies a monochrome mark in the item's colours (black the text, white the background).
void draw_mark(win_dc *dc, const win_dc *mark, int x, int y, uint32_t ink, uint32_t paper)
{
    win_dc_set_text_colour(dc, ink);
    win_dc_set_bk_colour(dc, paper);
    win_dc_blt_mask(dc, x, y, win_dc_width(mark), win_dc_height(mark), mark, 0, 0, 0x00CC0020);
}

// A disabled item's text: the grey of disabled text with its white relief, or through the
// system's grey string before version 4.
struct gray_text {
    // The record and its codes live in draw_text and are borrowed for the length of the
    // win_gray_string call, which hands their address to the callback.
    win_font *font;
    const std::vector<uint32_t> *codes;
    int ascent;
};

void draw_text(win_dc *dc, win_font *font, const std::vector<uint32_t> &codes, int x, int top, bool enabled,
               uint32_t ink)
{
    if (codes.empty())
        return;
    win_textmetric metrics{};
    win_font_metrics(font, &metrics);
    if (enabled) {
        win_dc_set_text_colour(dc, ink);
        // The text is placed by its baseline, so the ascent is added to the top of the line.
        win_dc_text_out(dc, font, x, top + metrics.ascent, codes.data(), codes.size(), 0);
        return;
    }
    if (win_system_metric(WIN_METRIC_VERSION) < 4 * 256) {
        gray_text text{font, &codes, metrics.ascent};
        win_gray_string(dc, WIN_COLOUR_GREY_TEXT, uimnzGrayStringCallback, reinterpret_cast<uintptr_t>(&text),
                        int(codes.size()), x, top, win_font_extent(font, codes.data(), codes.size()) + 1,
                        metrics.height);
        return;
    }
    // The highlight, one unit to the right and down, must come first: the shadow drawn next covers
    // it and leaves just its edge visible.
    win_dc_set_text_colour(dc, WIN_COLOUR_BUTTON_HIGHLIGHT);
    win_dc_text_out(dc, font, x + 1, top + 1 + metrics.ascent, codes.data(), codes.size(), 0);
    win_dc_set_text_colour(dc, WIN_COLOUR_BUTTON_SHADOW);
    win_dc_text_out(dc, font, x, top + metrics.ascent, codes.data(), codes.size(), 0);
}

// The items of the level a platform menu shows (the bar: the top level), in a menu tree.
menu_level *level_shown_by(ui_menu *menu, const win_menu *system)
{
    if (!menu || !menu->top)
        return nullptr;
    if (auto *owner = static_cast<menu_item *>(uimnzFindOwnerItem(menu->top, system)))
        return owner->submenu;
    return menu->top;
}

}  // namespace

extern "C" {

int uimnzItemFont(ui_application *app, const void *item_in, win_font **font, ui_font **record, int *created)
{
    const auto *item = static_cast<const menu_item *>(item_in);
    *font = nullptr;
    *created = 0;
    ut_context *context = app->context;
    // The item's own font comes first and fails rather than falling back. The created flag stays
    // 0, since the font belongs to the library.
    if (item->font) {
        ui_font *own = uifnlk(context, item->font);
        if (!own || !own->native)
            return 1;
        *font = own->native;
        if (record)
            *record = own;
        return 0;
    }
    // A caller that asks for the font record gets the library's default font even on later
    // versions, because the platform's menu font has no such record.
    if (win_system_metric(WIN_METRIC_VERSION) < 4 * 256 || record) {
        ui_font *fallback = gui::default_font(context);
        if (!fallback || !fallback->native)
            return 1;
        *font = fallback->native;
        if (record)
            *record = fallback;
        return 0;
    }
    // the platform's menu font of the non-client metrics
    win_logfont logfont{};
    if (win_system_font(WIN_FONT_MENU, &logfont) != 0 || !(*font = win_font_create(&logfont, 96)))
        return 1;
    *created = 1;
    return 0;
}

int uimnzGrayStringCallback(win_dc *work, uintptr_t data, int count)
{
    // The data word is the address of the record in draw_text. Text goes out in colour 0 on a
    // transparent ground, and the answer 1 reports it as drawn.
    const auto *text = reinterpret_cast<const gray_text *>(data);
    if (!text || count <= 0)
        return 0;
    win_dc_set_bk_mode(work, WIN_TRANSPARENT);
    win_dc_set_text_colour(work, 0);
    win_dc_text_out(work, text->font, 0, text->ascent, text->codes->data(), size_t(count), 0);
    return 1;
}

intptr_t uimnzMenuChar(ui_application *app, uintptr_t wparam, intptr_t lparam)
{
    if (!app || ((wparam >> 16) & WIN_MF_SYSMENU))
        return 0;
    menu_system *menus = app->menus;
    const auto *system = reinterpret_cast<const win_menu *>(lparam);
    uint32_t typed = uint32_t(wparam & 0xFFFF);
    auto fold = [](uint32_t c) { return c < 0x80 ? uint32_t(std::toupper(int(c))) : c; };
    ui_window *active = gui::active_window(app);
    ui_menu *candidates[2] = {menus ? menus->application : nullptr, active ? active->menu : nullptr};
    for (ui_menu *menu : candidates) {
        menu_level *level = level_shown_by(menu, system);
        if (!level)
            continue;
        int place = 0;
        for (int32_t i = 0; i < level->count; ++i) {
            const menu_item *item = level->items[i];
            // Places count just the entries the platform has: with Open, a hidden item and Close,
            // the last is place 1. Counting a hidden item would choose the wrong entry.
            if (!item->shown_flag || (item->state & MI_HIDDEN))
                continue;
            if (item->mnemonic && fold(item->mnemonic) == fold(typed))
                return intptr_t((uint32_t(WIN_MNC_EXECUTE) << 16) | uint32_t(place));
            ++place;
        }
    }
    return 0;
}

int uimnzSetItemType(win_menu *menu, int right_to_left)
{
    uint32_t flags = 0;
    if (!win_menu_entry(menu, 0, &flags, nullptr, nullptr, nullptr))
        return 0;
    // The other flags of the entry are read first and written back unchanged. An empty menu has no
    // first entry and answers 0.
    flags = right_to_left ? flags | WIN_MFT_RIGHTORDER : flags & ~uint32_t(WIN_MFT_RIGHTORDER);
    return win_menu_set_flags(menu, 0, flags) == 0;
}

int uimnzPaintLabel(ui_application *app, win_measure_item *measure)
{
    auto *item = measure ? reinterpret_cast<menu_item *>(measure->data) : nullptr;
    if (!app || !measure || measure->type != WIN_ODT_MENU || !app->menus)
        return 1;
    if (!item) {
        measure->width = measure->height = 0;
        return 0;
    }
    menu_level *level = item->level;
    // The first item asked about has the whole level measured, so that the accelerator column is
    // known before a size is handed out. Later requests find their numbers ready until a changed
    // label or icon clears them.
    if (level && level->widest == 0)
        for (int32_t i = 0; i < level->count; ++i)
            if (menu_item *each = level->items[i]; each->width == 0 && each->height == 0 &&
                                                   !measure_item(app, app->menus, level, each))
                return 1;
    measure->width = item->width;
    measure->height = item->height;
    return 0;
}

int uimnzPaintItem(ui_application *app, win_draw_item *draw, int32_t reading_order)
{
    auto *item = draw ? reinterpret_cast<const menu_item *>(draw->data) : nullptr;
    if (!app || !draw || draw->type != WIN_ODT_MENU || !draw->dc || !app->menus)
        return 1;
    if (!item)
        return 0;
    ut_context *context = app->context;
    const menu_system *menus = app->menus;
    const menu_level *level = item->level;
    win_dc *dc = draw->dc;
    // the platform's state of the entry: chosen, greyed, checked
    const bool selected = draw->state & WIN_ODS_SELECTED;
    // The item and the platform must both allow it; either one can make the entry draw as
    // disabled.
    const bool enabled = (item->state & MI_ENABLED) && !(draw->state & (WIN_ODS_GRAYED | WIN_ODS_DISABLED));
    const bool checked = draw->state & WIN_ODS_CHECKED;
    const bool rtl = reading_order == 2;
    const int left = draw->left, top = draw->top, right = draw->right, height = item->height;
    uint32_t paper = selected ? WIN_COLOUR_HIGHLIGHT : WIN_COLOUR_FACE;
    uint32_t ink = selected ? WIN_COLOUR_HIGHLIGHT_TEXT : WIN_COLOUR_TEXT;
    int clip[4];
    // The old clipping is kept and set again on both ways out below, including the one where the
    // font cannot be had.
    win_dc_clip_box(dc, &clip[0], &clip[1], &clip[2], &clip[3]);
    win_dc_set_clip(dc, left, top, right, draw->bottom);
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, paper);
    win_dc_rectangle(dc, left, top, right + 1, top + height + 1);
    auto mark_at = [&](const win_dc *mark) {
        int w = win_dc_width(mark), h = win_dc_height(mark);
        // In right-to-left order the same margin of 8 is measured from the right edge.
        int x = rtl ? right - w - 8 : left + 8;
        if (enabled)
            draw_mark(dc, mark, x, top + (height - h) / 2, ink, paper);
        else
            draw_mark(dc, mark, x, top + (height - h) / 2, WIN_COLOUR_GREY_TEXT, paper);
    };
    // The distance already used from the leading edge, left or right by the reading order. Mark,
    // icon and text add to it in turn.
    int x = 8;
    if (item->type == TYPE_CHECK) {
        if (checked)
            mark_at(menus->check);
        x = menus->check_column_width + 8;
    } else if (item->type == TYPE_RADIO) {
        if (checked)
            mark_at(menus->radio_on);
        else if (menus->radio_off)
            mark_at(menus->radio_off);
        x = menus->check_column_width + 8;
    } else if (level && level->check_column) {
        x = menus->check_column_width + 8;
    }
    if ((item->mask & 0x10) && item->icon_width > 0) {
        int icon_x = rtl ? right - item->icon_width - x : left + x;
        int icon_y = top + (height - item->icon_height) / 2;
        ui_icon_entry *entry = nullptr;
        if (enabled)
            uiiczDrawNamed(context, dc, &item->icon, icon_x, icon_y);
        else if (uiiczFindNamed(context, &item->icon, 2, &entry) == 0 && entry && entry->bitmap)
            draw_mark(dc, entry->bitmap, icon_x, icon_y, WIN_COLOUR_GREY_TEXT, paper);
        x += item->icon_width;
        if (has_text(item))
            x = round_to_eight(x);
    }
    bool kind_label = (item->mask & 0x2) && item->id >= 0x8000;
    if (has_text(item) || kind_label) {
        win_font *font = nullptr;
        int created = 0;
        if (uimnzItemFont(app, item, &font, nullptr, &created) != 0) {
            win_dc_set_clip(dc, clip[0], clip[1], clip[2], clip[3]);
            return 1;
        }
        win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
        int line = item->label_height ? item->label_height : item->accelerator_height;
        int text_top = top + (height - line) / 2;
        std::vector<uint32_t> label = codes_of(context, item->label);
        int label_x = rtl ? right - x - item->label_width : left + x;
        draw_text(dc, font, label, label_x, text_top, enabled, ink);
        if (item->mnemonic && item->mnemonic_position < int32_t(label.size())) {
            // The underline runs from the width of the text before the mnemonic to that width plus
            // the character's own, one unit below the baseline.
            std::vector<uint32_t> before(label.begin(), label.begin() + item->mnemonic_position);
            int from = label_x + extent_of(font, before);
            int to = from + extent_of(font, {label[size_t(item->mnemonic_position)]});
            win_textmetric metrics{};
            win_font_metrics(font, &metrics);
            int y = text_top + metrics.ascent + 1;
            win_dc_set_pen(dc, WIN_PS_SOLID, 1, enabled ? ink : uint32_t(WIN_COLOUR_GREY_TEXT));
            win_dc_move_to(dc, from, y);
            win_dc_line_to(dc, to, y);
        }
        if (item->mask & 0x40) {
            // The column mirrored: in an entry from 0 to 200, with the column at 100 and a text 30
            // wide, the text begins at 200 - 0 - 30 - 100 = 70 and ends at 100, as far from the
            // right edge as it otherwise is from the left.
            int column = rtl ? right - left - item->accelerator_width - level->accelerator_column
                             : level->accelerator_column;
            draw_text(dc, font, codes_of(context, item->accelerator_text), left + column, text_top, enabled, ink);
        }
        if (created)
            win_font_destroy(font);
    }
    win_dc_set_clip(dc, clip[0], clip[1], clip[2], clip[3]);
    return 0;
}

}  // extern "C"
