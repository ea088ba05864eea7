// Menus of the headless window system: a menu is a list of entries (commands with an id,
// pull-downs holding a menu of their own, separators), each with a text and state bits; a
// top-level window shows one menu as its bar. Nothing is drawn: a test chooses a command
// with win_menu_choose, which posts WIN_COMMAND as the platform does when the user picks it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct win_window win_window;
typedef struct win_menu win_menu;

// Entry state bits, the platform's own values.
enum {
    WIN_MF_GRAYED = 0x1,
    WIN_MF_CHECKED = 0x8,
    WIN_MF_POPUP = 0x10,
    WIN_MF_OWNERDRAW = 0x100,
    WIN_MF_USECHECKBITMAPS = 0x200,
    WIN_MF_SEPARATOR = 0x800,
    WIN_MFT_RIGHTORDER = 0x2000,
};

win_menu *win_menu_create(void);
// Destroys the menu and every pull-down it holds. 0, or 1 for no menu.
int win_menu_destroy(win_menu *menu);
// Puts an entry at a place (-1 or past the end: at the end): a pull-down with WIN_MF_POPUP and
// its menu (which the entry then holds), a separator with WIN_MF_SEPARATOR, else a command
// with its id. The text is copied. 0, or 1 for no menu or a pull-down without a menu.
int win_menu_insert(win_menu *menu, int position, uint32_t flags, uint32_t id, win_menu *popup,
                    const char *text);
// Takes an entry off; a pull-down's menu survives (remove) or is destroyed with it (delete).
// 0, or 1 when there is no such place.
int win_menu_remove(win_menu *menu, int position);
int win_menu_delete(win_menu *menu, int position);
int win_menu_count(const win_menu *menu);
// What an entry holds: 1, or 0 when there is no such place (outputs may be null).
int win_menu_entry(const win_menu *menu, int position, uint32_t *flags, uint32_t *id,
                   win_menu **popup, const char **text);
// Sets or clears WIN_MF_GRAYED of an entry by place; sets or clears WIN_MF_CHECKED of the first
// command with the id, pull-downs searched too. 0, or 1 when there is none.
int win_menu_enable(win_menu *menu, int position, int enable);
int win_menu_check(win_menu *menu, uint32_t id, int check);
// Sets an entry's flags by place (a pull-down keeps WIN_MF_POPUP). 0, or 1 when there is none.
int win_menu_set_flags(win_menu *menu, int position, uint32_t flags);
// The window's system menu, made on first request and the window's until it is destroyed:
// Restore, Move, Size, Minimize, Maximize, a separator and Close, and for a child window (a
// document in a document client) a separator and Next after them. Null for no window.
enum { WIN_SC_SIZE = 0xF000, WIN_SC_MOVE = 0xF010, WIN_SC_MINIMIZE = 0xF020, WIN_SC_MAXIMIZE = 0xF030,
       WIN_SC_NEXTWINDOW = 0xF040, WIN_SC_CLOSE = 0xF060, WIN_SC_RESTORE = 0xF120 };
win_menu *win_get_system_menu(win_window *window);
// Menus alive in the process, so that tests can see none is lost.
size_t win_menu_live(void);

// Owner-drawn entries (WIN_MF_OWNERDRAW) carry a word of their owner's; their owner window
// measures them (WIN_MEASUREITEM) and draws them (WIN_DRAWITEM), lparam the record below.
enum { WIN_DRAWITEM = 0x002B, WIN_MEASUREITEM = 0x002C, WIN_ODT_MENU = 1 };
enum { WIN_ODS_SELECTED = 0x1, WIN_ODS_GRAYED = 0x2, WIN_ODS_DISABLED = 0x4, WIN_ODS_CHECKED = 0x8 };
typedef struct win_dc win_dc;
typedef struct win_measure_item {
    uint32_t type;        // WIN_ODT_MENU
    uint32_t id;
    int width, height;    // the owner's answer
    uintptr_t data;
} win_measure_item;
typedef struct win_draw_item {
    uint32_t type;        // WIN_ODT_MENU
    uint32_t id;
    uint32_t state;       // WIN_ODS_*
    win_menu *menu;
    win_dc *dc;
    int left, top, right, bottom;   // the entry's place on the device context, right and bottom excluded
    uintptr_t data;
} win_draw_item;
// Sets the owner's word of an entry. 0, or 1 when there is no such place.
int win_menu_set_data(win_menu *menu, int position, uintptr_t data);
// Shows the menu on a device context as its pull-down would stand: entries one under the
// other from the top, as wide as the widest; owner-drawn entries are measured and drawn by
// the owner, the entry at the selected place (-1: none) as selected, and every other entry is
// a line of 18 pixels left blank. The number of owner-drawn entries drawn.
int win_menu_render(win_menu *menu, win_window *owner, win_dc *dc, int selected);

// The window's bar (null: none); the old one is given back, not destroyed. Setting a bar on
// a window that is not a live top-level window fails with 1.
int win_set_menu(win_window *window, win_menu *menu, win_menu **old);
win_menu *win_get_menu(win_window *window);
// Redraws the bar: headless, it only counts, so that tests can see a change was shown.
int win_draw_menu_bar(win_window *window);
int win_menu_bar_draws(win_window *window);
// The user chooses the command with the id from the window's bar: WIN_COMMAND (id in the low
// 16 bits of wparam, lparam 0) is posted to the window. 1, or 0 when the bar holds no enabled
// command with that id under enabled pull-downs.
int win_menu_choose(win_window *window, uint32_t id);
// The user moves onto an entry of a menu the window shows: WIN_MENUSELECT is sent to it, wparam
// the entry's id (a pull-down's place) in the low 16 bits and its flags in the high 16, lparam
// the menu. A null menu is the menu closing: flags 0xFFFF, lparam 0. The window's answer, or 0
// when there is no such entry.
enum { WIN_MENUSELECT = 0x011F };
intptr_t win_menu_select(win_window *window, win_menu *menu, int position);

// The user types a character in an open menu of the window: an entry that is no owner-drawn one
// and whose text marks the character with "&" (case aside) answers WIN_MNC_EXECUTE in the high
// 16 bits and its place in the low ones; otherwise the window is sent WIN_MENUCHAR (wparam the
// character in the low 16 bits and WIN_MF_SYSMENU or WIN_MF_POPUP in the high ones, lparam the
// menu), whose answer this is. 0 closes nothing and chooses nothing.
enum { WIN_MENUCHAR = 0x0120, WIN_MNC_EXECUTE = 2, WIN_MF_SYSMENU = 0x2000 };
intptr_t win_menu_type(win_window *window, win_menu *menu, uint32_t character, int system_menu);

// The system's bitmaps of the menus: 32739 the pull-down arrow, 32760 the check mark, 32759 the
// check boxes (a grid of 4 columns by 3 rows of 13-pixel cells: row 1 holds the radio marks,
// column 0 empty, column 1 chosen). Monochrome: black marks on white. A new device context the
// caller destroys, or null for another number.
enum { WIN_OBM_MNARROW = 32739, WIN_OBM_CHECK = 32760, WIN_OBM_CHECKBOXES = 32759 };
win_dc *win_load_system_bitmap(int number);
// The menu bullet of the frame controls: a black disc filling the rectangle.
void win_draw_menu_bullet(win_dc *dc, int left, int top, int right, int bottom);
// Grey text as the system draws it: the output procedure draws on a white work context of
// width by height at its origin, in black; every pixel it changed is put on dc at (x, y) in
// the colour given. 1, or 0 when the procedure answered 0 or no work context could be made.
typedef int (*win_gray_output)(win_dc *work, uintptr_t data, int count);
int win_gray_string(win_dc *dc, uint32_t colour, win_gray_output output, uintptr_t data, int count, int x, int y,
                    int width, int height);

// A free-standing menu shown at a screen point for its owner window, until the user picks or
// dismisses it. Headless, the pick is scripted: the command set by win_menu_script_popup
// (once; 0 dismisses) is posted to the owner as WIN_COMMAND when the menu holds it enabled.
// 1, or 0 (refused) for no menu, an empty one or an owner that is no window.
enum { WIN_TPM_LEFTBUTTON = 0x0, WIN_TPM_RIGHTBUTTON = 0x2 };
int win_menu_track_popup(win_menu *menu, uint32_t flags, int x, int y, win_window *owner);
void win_menu_script_popup(uint32_t id);
// The default entry of a menu (shown bold), by command id: 1, or 0 for no menu; the id, or
// 0xFFFFFFFF when none is set.
int win_menu_set_default(win_menu *menu, uint32_t id);
uint32_t win_menu_default(const win_menu *menu);
// The menu, flags, screen point and owner of the last pop-up tracked; the number tracked so far.
int win_menu_last_popup(win_menu **menu, uint32_t *flags, int *x, int *y, win_window **owner);

#ifdef __cplusplus
}
#endif
