// Menus of the headless window system: entries in order, pull-downs owning their menus. The
// bars of windows and the choosing of commands are in window_system.cpp, beside the windows.
#include "win_menu.h"
#include "win.h"
#include "win_dc.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

namespace {

// Keeps menus as vectors of entries and turns drawing, selecting and typing in them into messages
// to a window. An entry with a pull-down owns that menu, so destroying a menu takes its whole tree
// with it, and a menu may hang under one entry only. Entries are addressed by position, except in
// win_menu_check, which searches the tree by id. Most of the changing calls return 0 for success
// and 1 for failure, while win_menu_set_default and win_menu_entry return 1 for success. The last
// functions draw the small menu pictures and greyed text onto drawing contexts.
struct entry {
    uint32_t flags;
    uint32_t id;
    win_menu *popup;
    std::string text;
    uintptr_t data = 0;
};

// Counts menus created and not yet destroyed, pull-downs included; win_menu_live reports it.
std::atomic<size_t> g_menus{0};

}  // namespace

struct win_menu {
    std::vector<entry> entries;
    // All ones stands for no default item, which is also what win_menu_default answers for a null
    // menu.
    uint32_t default_item = 0xFFFFFFFFu;
};

extern "C" {

int win_menu_set_default(win_menu *menu, uint32_t id)
{
    if (!menu)
        return 0;
    menu->default_item = id;
    return 1;
}

uint32_t win_menu_default(const win_menu *menu)
{
    return menu ? menu->default_item : 0xFFFFFFFFu;
}

win_menu *win_menu_create(void)
{
    ++g_menus;
    return new win_menu;
}

int win_menu_destroy(win_menu *menu)
{
    if (!menu)
        return 1;
    // Entries without a pull-down pass null here, which returns at once.
    for (entry &e : menu->entries)
        win_menu_destroy(e.popup);
    delete menu;
    --g_menus;
    return 0;
}

// A negative position or one past the end appends. On failure the popup still belongs to the
// caller; on success the entry owns it. A popup passed without WIN_MF_POPUP is ignored and stays
// the caller's.
int win_menu_insert(win_menu *menu, int position, uint32_t flags, uint32_t id, win_menu *popup,
                    const char *text)
{
    if (!menu || ((flags & WIN_MF_POPUP) && !popup))
        return 1;
    // Pull-downs and separators are stored with id 0, and separators with empty text.
    entry e{flags, (flags & (WIN_MF_POPUP | WIN_MF_SEPARATOR)) ? 0 : id,
            (flags & WIN_MF_POPUP) ? popup : nullptr, text && !(flags & WIN_MF_SEPARATOR) ? text : ""};
    if (position < 0 || size_t(position) >= menu->entries.size())
        menu->entries.push_back(std::move(e));
    else
        menu->entries.insert(menu->entries.begin() + position, std::move(e));
    return 0;
}

int win_menu_set_data(win_menu *menu, int position, uintptr_t data)
{
    if (!menu || position < 0 || size_t(position) >= menu->entries.size())
        return 1;
    menu->entries[size_t(position)].data = data;
    return 0;
}

// Goes over the entries twice, because the common width is known only after the last one has been
// measured. Only owner-drawn entries are painted and counted in the result; the others just take
// up their height.
int win_menu_render(win_menu *menu, win_window *owner, win_dc *dc, int selected)
{
    if (!menu || !owner || !dc)
        return 0;
    constexpr int kPlainHeight = 18;
    std::vector<win_measure_item> sizes(menu->entries.size());
    int width = 0;
    for (size_t i = 0; i < menu->entries.size(); ++i) {
        const entry &e = menu->entries[i];
        // These are the sizes an entry keeps if it is not owner-drawn or the owner leaves the
        // structure alone. The owner writes its answer straight into sizes[i].
        sizes[i] = win_measure_item{WIN_ODT_MENU, e.id, 0, kPlainHeight, e.data};
        if (e.flags & WIN_MF_OWNERDRAW)
            win_send(owner, WIN_MEASUREITEM, 0, reinterpret_cast<intptr_t>(&sizes[i]));
        width = std::max(width, sizes[i].width);
    }
    int drawn = 0, top = 0;
    for (size_t i = 0; i < menu->entries.size(); ++i) {
        const entry &e = menu->entries[i];
        if (e.flags & WIN_MF_OWNERDRAW) {
            uint32_t state = (int(i) == selected ? WIN_ODS_SELECTED : 0) |
                             ((e.flags & WIN_MF_GRAYED) ? WIN_ODS_GRAYED : 0) |
                             ((e.flags & WIN_MF_CHECKED) ? WIN_ODS_CHECKED : 0);
            win_draw_item item{WIN_ODT_MENU, e.id, state, menu, dc, 0, top, width, top + sizes[i].height, e.data};
            win_send(owner, WIN_DRAWITEM, 0, reinterpret_cast<intptr_t>(&item));
            ++drawn;
        }
        top += sizes[i].height;
    }
    return drawn;
}

// Takes the entry out without destroying its pull-down, which passes back to the caller.
// win_menu_delete destroys it first.
int win_menu_remove(win_menu *menu, int position)
{
    if (!menu || position < 0 || size_t(position) >= menu->entries.size())
        return 1;
    menu->entries.erase(menu->entries.begin() + position);
    return 0;
}

int win_menu_delete(win_menu *menu, int position)
{
    if (!menu || position < 0 || size_t(position) >= menu->entries.size())
        return 1;
    win_menu_destroy(menu->entries[size_t(position)].popup);
    return win_menu_remove(menu, position);
}

int win_menu_count(const win_menu *menu)
{
    return menu ? int(menu->entries.size()) : 0;
}

// Returns 1 when the entry exists, and null outputs are skipped. The text and the popup still
// belong to the menu; the text pointer holds only until the menu's entries next change.
int win_menu_entry(const win_menu *menu, int position, uint32_t *flags, uint32_t *id, win_menu **popup,
                   const char **text)
{
    if (!menu || position < 0 || size_t(position) >= menu->entries.size())
        return 0;
    const entry &e = menu->entries[size_t(position)];
    if (flags)
        *flags = e.flags;
    if (id)
        *id = e.id;
    if (popup)
        *popup = e.popup;
    if (text)
        *text = e.text.c_str();
    return 1;
}

int win_menu_enable(win_menu *menu, int position, int enable)
{
    if (!menu || position < 0 || size_t(position) >= menu->entries.size())
        return 1;
    uint32_t &flags = menu->entries[size_t(position)].flags;
    flags = enable ? flags & ~uint32_t(WIN_MF_GRAYED) : flags | WIN_MF_GRAYED;
    return 0;
}

int win_menu_set_flags(win_menu *menu, int position, uint32_t flags)
{
    if (!menu || position < 0 || size_t(position) >= menu->entries.size())
        return 1;
    entry &e = menu->entries[size_t(position)];
    // WIN_MF_POPUP follows the stored pointer and not the caller's flags, so the flag and the
    // pull-down cannot disagree.
    e.flags = e.popup ? flags | WIN_MF_POPUP : flags & ~uint32_t(WIN_MF_POPUP);
    return 0;
}

intptr_t win_menu_select(win_window *window, win_menu *menu, int position)
{
    // A null menu reports that the menu has closed, with all flag bits set and no menu handle.
    if (!menu)
        return win_send(window, WIN_MENUSELECT, 0xFFFF0000u, 0);
    if (position < 0 || size_t(position) >= menu->entries.size())
        return 0;
    const entry &e = menu->entries[size_t(position)];
    // A pull-down has no id of its own, so its position is sent. An entry with id 0x1234 and flags
    // f gives f << 16 | 0x1234.
    uint32_t item = e.popup ? uint32_t(position) : e.id;
    return win_send(window, WIN_MENUSELECT, uintptr_t((e.flags & 0xFFFF) << 16 | (item & 0xFFFF)),
                    reinterpret_cast<intptr_t>(menu));
}

// Searches depth first and stops at the first match, so of two entries with the same id only the
// earlier changes. Returns 1 if none has it.
int win_menu_check(win_menu *menu, uint32_t id, int check)
{
    if (!menu)
        return 1;
    for (entry &e : menu->entries) {
        if (e.popup) {
            if (win_menu_check(e.popup, id, check) == 0)
                return 0;
        } else if (!(e.flags & WIN_MF_SEPARATOR) && e.id == id) {
            e.flags = check ? e.flags | WIN_MF_CHECKED : e.flags & ~uint32_t(WIN_MF_CHECKED);
            return 0;
        }
    }
    return 1;
}

size_t win_menu_live(void)
{
    return g_menus;
}

// Finds the entry whose mnemonic is the typed character and answers with its position in the low
// word. If there is none, the window is asked through WIN_MENUCHAR and its answer is passed on.
intptr_t win_menu_type(win_window *window, win_menu *menu, uint32_t character, int system_menu)
{
    if (!menu)
        return 0;
    // Folds case for ASCII only; other codes must match exactly.
    auto fold = [](uint32_t c) { return c < 0x80 ? uint32_t(std::tolower(int(c))) : c; };
    for (size_t i = 0; i < menu->entries.size(); ++i) {
        const entry &e = menu->entries[i];
        if (e.flags & (WIN_MF_OWNERDRAW | WIN_MF_SEPARATOR))
            continue;
        // Stops one short of the end, so a trailing "&" is never read as a mnemonic. In "Save &As"
        // the "&" at 5 makes "A" the mnemonic.
        for (size_t k = 0; k + 1 < e.text.size(); ++k) {
            if (e.text[k] != '&')
                continue;
            if (e.text[k + 1] == '&') {
                // A doubled "&" is a literal one: both are stepped over, so "R&&D" has no
                // mnemonic.
                ++k;
                continue;
            }
            if (fold(uint8_t(e.text[k + 1])) == fold(character))
                return intptr_t((uint32_t(WIN_MNC_EXECUTE) << 16) | uint32_t(i));
            // Only the first single "&" counts; later ones in the same text are not tried.
            break;
        }
    }
    uint32_t kind = system_menu ? uint32_t(WIN_MF_SYSMENU) : uint32_t(WIN_MF_POPUP);
    return win_send(window, WIN_MENUCHAR, uintptr_t((kind << 16) | (character & 0xFFFF)), reinterpret_cast<intptr_t>(menu));
}

// Draws the picture anew on each call and hands the context to the caller. Null means an unknown
// number or a context that could not be made. The check-box sheet is 4 by 3 cells, 52 by 39
// pixels; the others are one cell.
win_dc *win_load_system_bitmap(int number)
{
    constexpr int cell = 13;
    int width = number == WIN_OBM_CHECKBOXES ? 4 * cell : cell, height = number == WIN_OBM_CHECKBOXES ? 3 * cell : cell;
    if (number != WIN_OBM_MNARROW && number != WIN_OBM_CHECK && number != WIN_OBM_CHECKBOXES)
        return nullptr;
    win_dc *dc = win_dc_create(width, height);
    if (!dc)
        return nullptr;
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, 0x00FFFFFF);
    win_dc_rectangle(dc, 0, 0, width + 1, height + 1);
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0);
    win_dc_set_brush_solid(dc, 0);
    if (number == WIN_OBM_MNARROW) {
        const int arrow[] = {4, 2, 8, 6, 4, 10};
        win_dc_polygon(dc, arrow, 3);
    } else if (number == WIN_OBM_CHECK) {
        // Three copies of the stroke, each a row lower, make the tick three pixels thick.
        for (int d = 0; d < 3; ++d) {
            win_dc_move_to(dc, 3, 5 + d);
            win_dc_line_to(dc, 5, 7 + d);
            win_dc_line_to(dc, 10, 2 + d);
        }
    } else {
        // the radio cells of row 1: an empty ring, and a ring with its dot
        for (int column = 0; column < 2; ++column) {
            int left = column * cell, top = cell;
            win_dc_set_brush_solid(dc, 0x00FFFFFF);
            win_dc_ellipse(dc, left + 1, top + 1, left + 12, top + 12);
            if (column == 1) {
                win_dc_set_brush_solid(dc, 0);
                win_dc_ellipse(dc, left + 4, top + 4, left + 9, top + 9);
            }
        }
    }
    return dc;
}

void win_draw_menu_bullet(win_dc *dc, int left, int top, int right, int bottom)
{
    if (!dc)
        return;
    // The dot is about half the smaller side: a box from 0 to 16 gives size 8, centre 8 and an
    // ellipse from 4 to 13. The context is left with the null pen and black brush set here.
    int size = std::min(right - left, bottom - top) / 2;
    int cx = (left + right) / 2, cy = (top + bottom) / 2;
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, 0);
    win_dc_ellipse(dc, cx - size / 2, cy - size / 2, cx + size / 2 + 1, cy + size / 2 + 1);
}

// Lets the callback draw on a white scratch context, then paints every pixel that is no longer
// white onto the target in the one colour. What the callback draws in pure white is therefore
// lost. Returns 0, with the target untouched, if the callback reports failure.
int win_gray_string(win_dc *dc, uint32_t colour, win_gray_output output, uintptr_t data, int count, int x, int y,
                    int width, int height)
{
    if (!dc || !output || width <= 0 || height <= 0)
        return 0;
    win_dc *work = win_dc_create(width, height);
    if (!work)
        return 0;
    win_dc_set_pen(work, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(work, 0x00FFFFFF);
    win_dc_rectangle(work, 0, 0, width + 1, height + 1);
    int drawn = output(work, data, count);
    if (drawn)
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                if (win_dc_get_pixel(work, column, row) != 0x00FFFFFFu)
                    win_dc_set_pixel(dc, x + column, y + row, colour);
    win_dc_destroy(work);
    return drawn ? 1 : 0;
}

}  // extern "C"
