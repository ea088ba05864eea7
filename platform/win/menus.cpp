// Menus of the headless window system: entries in order, pull-downs owning their menus. The
// bars of windows and the choosing of commands are in window_system.cpp, beside the windows.
#include "win_menu.h"
#include "win.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

struct entry {
    uint32_t flags;
    uint32_t id;
    win_menu *popup;
    std::string text;
    uintptr_t data = 0;
};

std::atomic<size_t> g_menus{0};

}  // namespace

struct win_menu {
    std::vector<entry> entries;
};

extern "C" {

win_menu *win_menu_create(void)
{
    ++g_menus;
    return new win_menu;
}

int win_menu_destroy(win_menu *menu)
{
    if (!menu)
        return 1;
    for (entry &e : menu->entries)
        win_menu_destroy(e.popup);
    delete menu;
    --g_menus;
    return 0;
}

int win_menu_insert(win_menu *menu, int position, uint32_t flags, uint32_t id, win_menu *popup,
                    const char *text)
{
    if (!menu || ((flags & WIN_MF_POPUP) && !popup))
        return 1;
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

int win_menu_render(win_menu *menu, win_window *owner, win_dc *dc, int selected)
{
    if (!menu || !owner || !dc)
        return 0;
    constexpr int kPlainHeight = 18;
    std::vector<win_measure_item> sizes(menu->entries.size());
    int width = 0;
    for (size_t i = 0; i < menu->entries.size(); ++i) {
        const entry &e = menu->entries[i];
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
    e.flags = e.popup ? flags | WIN_MF_POPUP : flags & ~uint32_t(WIN_MF_POPUP);
    return 0;
}

intptr_t win_menu_select(win_window *window, win_menu *menu, int position)
{
    if (!menu)
        return win_send(window, WIN_MENUSELECT, 0xFFFF0000u, 0);
    if (position < 0 || size_t(position) >= menu->entries.size())
        return 0;
    const entry &e = menu->entries[size_t(position)];
    uint32_t item = e.popup ? uint32_t(position) : e.id;
    return win_send(window, WIN_MENUSELECT, uintptr_t((e.flags & 0xFFFF) << 16 | (item & 0xFFFF)),
                    reinterpret_cast<intptr_t>(menu));
}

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

}  // extern "C"
