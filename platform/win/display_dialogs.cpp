// Pop-up menus, message boxes and list dialogs as windows on the display: drawn by the window
// system itself (owner-drawn entries by their owner) and tracked in a loop of their own by keys
// and mouse, reporting as the scripted paths do (WIN_MENUSELECT while moving, the picked
// command, the button's answer, the line picked). Headless, and whenever a pick, an answer or
// a text was scripted, they never run.
#include "display.h"
#include "win.h"
#include "win_dc.h"
#include "win_font.h"
#include "win_menu.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Row heights in pixels. entry_height also spaces the lines of list dialogs and prompts, so
// changing it moves the drawing and the hit tests of those as well.
constexpr int entry_height = 18, separator_height = 8, text_left = 20;
// A pull-down's accelerator column: the room between it and the labels, and its right margin.
constexpr int accelerator_gap = 24, accelerator_right = 12;

// Built on first use and then shared by everything drawn or measured here; nothing here frees it.
// It can be null if the font could not be created, which draw_text checks for.
win_font *ui_font()
{
    static win_font *font = [] {
        win_logfont lf{};
        win_system_font(WIN_FONT_MESSAGE, &lf);
        return win_font_create(&lf, 96);
    }();
    return font;
}

// The shown characters of a UTF-8 text: "&&" is one ampersand, a single "&" marks the next
// character as the mnemonic and is not shown; `marked` gets the first marked character's
// place among the codes, -1 for none.
std::vector<uint32_t> codes_of(const std::string &text, int *marked = nullptr)
{
    std::vector<uint32_t> codes;
    bool mark = false;
    if (marked)
        *marked = -1;
    // Decodes one character per turn. The lead byte gives the number of continuation bytes and the
    // mask for its own bits: C3 A9 has extra 1, C3 & 1F is 3, and (3 << 6) | 29 gives E9. The
    // inner loop stops at the end of the text, so a sequence cut short is not read past it.
    for (size_t i = 0; i < text.size();) {
        auto b = uint8_t(text[i]);
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        uint32_t c = extra ? b & (0x3F >> extra) : b;
        for (int k = 1; k <= extra && i + size_t(k) < text.size(); ++k)
            c = (c << 6) | (uint8_t(text[i + size_t(k)]) & 0x3F);
        i += size_t(extra) + 1;
        // The first ampersand is held back and only sets `mark`. A second one directly after it
        // fails this test and is pushed as a plain ampersand, and an ampersand at the very end is
        // dropped. The marked character is pushed right after its place is noted, so `marked` is
        // always below the number of codes.
        if (c == '&' && !mark) {
            mark = true;
            continue;
        }
        if (mark && c != '&' && marked && *marked < 0)
            *marked = int(codes.size());
        mark = false;
        codes.push_back(c);
    }
    return codes;
}

// Measures on a throwaway 1 by 1 surface, since layout needs widths before any window exists to
// draw on. Gives 0 if the surface cannot be made.
int text_width(const std::vector<uint32_t> &codes)
{
    std::vector<uint16_t> units(codes.begin(), codes.end());
    win_dc *dc = win_dc_create(1, 1);
    int width = 0, height = 0;
    if (dc) {
        win_dc_select_font(dc, ui_font());
        win_dc_text_extent_w(dc, units.data(), units.size(), &width, &height);
        win_dc_destroy(dc);
    }
    return width;
}

// The text on the baseline y from x; with `underlined` its mnemonic's character is
// underlined as the system marks it.
void draw_text(win_dc *dc, int x, int y, const std::string &text, uint32_t colour, bool underlined = false)
{
    int marked = -1;
    std::vector<uint32_t> codes = codes_of(text, &marked);
    win_dc_set_text_colour(dc, colour);
    win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
    win_font *font = ui_font();
    if (!font)
        return;
    win_dc_text_out(dc, font, x, y, codes.data(), codes.size(), 0);
    if (!underlined || marked < 0)
        return;
    win_textmetric metrics{};
    win_font_metrics(font, &metrics);
    // The underline runs from the width of the text before the mnemonic to the width including it.
    // For "E&xit" the codes are E, x, i, t with marked 1, so it spans from the end of "E" to the
    // end of "Ex". With marked 0 nothing precedes it and no measuring is needed.
    const int left = x + (marked ? win_font_extent(font, codes.data(), size_t(marked)) : 0);
    const int right = x + win_font_extent(font, codes.data(), size_t(marked) + 1);
    // Below the baseline by the font's descent less a pixel, clear of the letter's foot.
    const int below = y + std::max(1, metrics.descent - 1);
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, colour);
    win_dc_move_to(dc, left, below);
    win_dc_line_to(dc, right, below);
}

// An entry's text is its label, then after a tab the accelerator's text.
std::pair<std::string, std::string> label_and_accelerator(const char *text)
{
    // "Save\tCtrl+S" gives "Save" and "Ctrl+S". A null text, or one without a tab, gives an empty
    // accelerator, which callers take as having none.
    std::string all = text ? text : "";
    size_t tab = all.find('\t');
    if (tab == std::string::npos)
        return {all, ""};
    return {all.substr(0, tab), all.substr(tab + 1)};
}

// Runs the thread's loop for a modal window until `done` says so; WIN_QUIT ends it and is put
// back for the program's own loop.
template <typename Done>
void modal_loop(Done done)
{
    win_msg msg;
    // `done` is asked before each wait, so a window that finished while being created or shown
    // does not block here. The condition must become true through a dispatched message, because
    // nothing else wakes the loop.
    while (!done()) {
        if (!win_wait(&msg)) {
            // Posting the quit again also ends nested loops one after another: each enclosing
            // modal_loop receives it, posts it once more and returns, until the program's own loop
            // gets it with the same exit code.
            win_post_quit(int(msg.wparam));
            return;
        }
        win_dispatch(&msg);
    }
}

// ---- Pop-up menus --------------------------------------------------------------------------

struct popup_state {
    // One menu window's tracking state. It lives on the stack of track_popup_on_display, and
    // popup_proc changes it while that call runs its loop; setting `done` is what ends the loop.
    win_menu *menu;
    win_window *owner;
    std::vector<int> tops;   // each entry's top row, and the bottom at the end
    // The place of the highlighted entry, -1 for none.
    int selected = -1;
    bool done = false;
    // The picked command's id. It stays 0 when the menu is dismissed, so 0 means no pick to pick()
    // and to the caller.
    uint32_t chosen = 0;
    // The mnemonics are underlined once the keyboard is used in the menu (or opened it), as
    // the system hides them from a person who works with the mouse.
    bool cues = false;
};
thread_local popup_state *g_popup = nullptr;   // the one being tracked on this thread's loop
// Set by menu_opens_from_keyboard and used up by the next menu tracked, so it affects one opening
// only.
thread_local bool g_keyboard_opens = false;     // the next menu tracked opens from the keyboard
thread_local popup_state *g_outermost = nullptr;  // the menu its cascades opened from
// While this is set, each menu of a cascade chain closes in turn as its pick() returns. It is
// cleared when the next outermost menu opens.
thread_local bool g_leaving_for_bar = false;      // an arrow asked for another entry of the bar

// `flags` starts at 0, so a place for which the lookup fills in nothing would count as selectable.
// Callers therefore have to keep `place` in range themselves.
bool selectable(const popup_state &p, int place)
{
    uint32_t flags = 0;
    win_menu_entry(p.menu, place, &flags, nullptr, nullptr, nullptr);
    return !(flags & (WIN_MF_SEPARATOR | WIN_MF_GRAYED));
}

void select_entry(popup_state &p, win_window *window, int place)
{
    // Selecting the same place again does nothing, so moving the mouse within one entry neither
    // repaints the menu nor reports to the owner again.
    if (place == p.selected)
        return;
    p.selected = place;
    // Clearing the selection with -1 repaints but reports nothing to the owner.
    if (place >= 0)
        win_menu_select(p.owner, p.menu, place);
    win_invalidate(window);
}

void move_selection(popup_state &p, win_window *window, int step)
{
    int count = win_menu_count(p.menu);
    int place = p.selected;
    // At most one full round is made, so a menu with nothing selectable leaves the selection as it
    // was, and an empty one never reaches the division by count.
    for (int tries = 0; tries < count; ++tries) {
        // With no selection, Down starts at the first entry and Up at the last. Otherwise the
        // place wraps: adding count before the remainder keeps it from going negative, so with 5
        // entries, Up from 0 gives (0 - 1 + 5) % 5 = 4.
        place = place < 0 ? (step > 0 ? 0 : count - 1) : (place + step + count) % count;
        if (selectable(p, place)) {
            select_entry(p, window, place);
            return;
        }
    }
}

// The selected entry taken: a command ends the tracking with its id; a cascade opens beside
// its entry and ends the tracking with what is picked in it, or leaves this menu open when it
// is left without a pick.
void pick(popup_state &p, win_window *window)
{
    uint32_t flags = 0, id = 0;
    win_menu *sub = nullptr;
    // Taking nothing, a separator or a grayed entry closes the menu with `chosen` still 0.
    if (p.selected < 0 || !selectable(p, p.selected) || !win_menu_entry(p.menu, p.selected, &flags, &id, &sub, nullptr)) {
        p.done = true;
        return;
    }
    if (!sub) {
        p.chosen = id;
        p.done = true;
        return;
    }
    int left = 0, top = 0, width = 0, height = 0;
    win_get_rect(window, &left, &top, &width, &height);
    popup_state *self = g_popup;
    // Runs the cascade's own loop inside this one and returns when that cascade closes. It is
    // placed level with its entry and overlaps this window's right edge by 4 pixels.
    const uint32_t chosen = win_internal::track_popup_on_display(sub, left + width - 4, top + p.tops[size_t(p.selected)], p.owner);
    g_popup = self;
    // A command picked deeper down is passed outwards as this menu's own result. A move to another
    // entry of the bar closes this menu too, but with 0 chosen.
    if (chosen || g_leaving_for_bar) {
        p.chosen = chosen;
        p.done = true;
        return;
    }
    // The cascade took the capture for itself and released it on closing. Without taking it back,
    // this menu would no longer hear of presses outside its window and could not be dismissed by
    // them. The check is needed because this window may have gone while the cascade's loop ran.
    if (win_is_window(window)) {
        win_activate(window);
        win_set_focus(window);
        win_set_capture(window);
    }
}

// Tells whether the selected entry opens a cascade, which decides what the Right arrow does. `sub`
// is tested last because the lookup before it fills it in.
bool holds_cascade(const popup_state &p)
{
    win_menu *sub = nullptr;
    return p.selected >= 0 && selectable(p, p.selected) && win_menu_entry(p.menu, p.selected, nullptr, nullptr, &sub, nullptr) && sub;
}

// Each entry owns the rows from its top up to, but not including, the next top. With tops 2, 20,
// 28, 46, y 19 is entry 0 and y 20 is entry 1, while y 1 and y 46 lie in the border and give -1. A
// separator's place is returned as well, so callers test selectable() separately.
int entry_at(const popup_state &p, int y)
{
    for (size_t i = 0; i + 1 < p.tops.size(); ++i)
        if (y >= p.tops[i] && y < p.tops[i + 1])
            return int(i);
    return -1;
}

intptr_t popup_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // A cascade's menu and the one it opened from each draw and track their own entries.
    auto *own = static_cast<popup_state *>(win_get_prop(window, "#menu state"));
    // Messages sent while the window is being created arrive before its property is set. g_popup
    // already points to the new menu's state by then, so they still find it.
    popup_state *p = own ? own : g_popup;
    if (!p)
        return win_default_proc(window, message, wparam, lparam);
    // The coordinates are relative to the window and signed, because with the mouse captured they
    // also arrive for points left of or above it: a low word of FFFB is x = -5. Read as unsigned,
    // such a point would seem far to the right.
    int x = int16_t(lparam & 0xFFFF), y = int16_t((lparam >> 16) & 0xFFFF);
    int left, top, width, height;
    win_get_rect(window, &left, &top, &width, &height);
    // This runs ahead of the key handling, so the first key underlines the mnemonics even if it
    // does nothing else in the menu.
    if ((message == WIN_KEYDOWN || message == WIN_SYSKEYDOWN) && !p->cues) {
        p->cues = true;
        win_invalidate(window);
    }
    switch (message) {
    case WIN_PAINT: {
        win_paint paint;
        if (win_dc *dc = win_begin_paint(window, &paint)) {
            win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x808080);
            win_dc_set_brush_solid(dc, 0xF0F0F0);
            win_dc_rectangle(dc, 0, 0, width, height);
            // owner-drawn entries by their owner; the others' text and state here
            win_menu_render(p->menu, p->owner, dc, p->selected);
            for (int i = 0; i + 1 < int(p->tops.size()); ++i) {
                uint32_t flags = 0;
                const char *text = nullptr;
                win_menu_entry(p->menu, i, &flags, nullptr, nullptr, &text);
                if (flags & WIN_MF_OWNERDRAW)
                    continue;
                if (flags & WIN_MF_SEPARATOR) {
                    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0xA0A0A0);
                    win_dc_move_to(dc, 2, p->tops[size_t(i)] + separator_height / 2);
                    win_dc_line_to(dc, width - 2, p->tops[size_t(i)] + separator_height / 2);
                    continue;
                }
                bool selected = i == p->selected;
                win_dc_set_pen(dc, WIN_PS_NULL, 1, 0);
                win_dc_set_brush_solid(dc, selected ? 0x6A240A : 0xF0F0F0);
                win_dc_rectangle(dc, 1, p->tops[size_t(i)], width - 1, p->tops[size_t(i) + 1]);
                uint32_t colour = (flags & WIN_MF_GRAYED) ? 0x808080 : selected ? 0xFFFFFF : 0x000000;
                if (flags & WIN_MF_CHECKED) {
                    const int t = p->tops[size_t(i)];
                    win_dc_set_pen(dc, WIN_PS_SOLID, 2, colour);
                    win_dc_move_to(dc, 6, t + 9);
                    win_dc_line_to(dc, 9, t + 12);
                    win_dc_line_to(dc, 14, t + 5);
                }
                win_menu *sub = nullptr;
                win_menu_entry(p->menu, i, nullptr, nullptr, &sub, nullptr);
                if (sub) {
                    // A cascade's entry shows its arrow at the right.
                    const int t = p->tops[size_t(i)], at = width - 12;
                    win_dc_set_pen(dc, WIN_PS_SOLID, 1, colour);
                    // Four vertical lines of 8, 6, 4 and 2 pixels, each one pixel further right,
                    // make a triangle pointing right.
                    for (int k = 0; k < 4; ++k) {
                        win_dc_move_to(dc, at + k, t + 5 + k);
                        win_dc_line_to(dc, at + k, t + 13 - k);
                    }
                }
                // The accelerator stands right-aligned in its column at the pull-down's right.
                const auto [label, accelerator] = label_and_accelerator(text);
                draw_text(dc, text_left, p->tops[size_t(i)] + 13, label, colour, p->cues);
                if (!accelerator.empty())
                    draw_text(dc, width - accelerator_right - text_width(codes_of(accelerator)),
                              p->tops[size_t(i)] + 13, accelerator, colour);
            }
            win_end_paint(window, &paint);
        }
        return 0;
    }
    // System keys are handled like plain ones, so pressing Alt alone reaches the test below that
    // closes the menu.
    case WIN_KEYDOWN:
    case WIN_SYSKEYDOWN:
        if (wparam == WIN_VK_DOWN || wparam == WIN_VK_UP)
            move_selection(*p, window, wparam == WIN_VK_DOWN ? 1 : -1);
        else if (wparam == WIN_VK_RETURN || (wparam == WIN_VK_RIGHT && holds_cascade(*p)))
            pick(*p, window);
        else if (wparam == WIN_VK_LEFT && p != g_outermost)
            p->done = true;
        else if (wparam == WIN_VK_RIGHT || wparam == WIN_VK_LEFT) {
            // beside a command, the arrows go on along the bar the menus opened from
            if (win_internal::step_beside_pull_down(wparam == WIN_VK_RIGHT ? 1 : -1))
                p->done = g_leaving_for_bar = true;
        }
        else if (wparam == WIN_VK_ESCAPE || wparam == WIN_VK_ALT)
            p->done = true;
        return 0;
    case WIN_CHAR:
    case WIN_SYSCHAR: {
        // A mnemonic picks its entry; one no plain entry holds is the owner's to find among
        // the entries it draws.
        const intptr_t answer = win_menu_type(p->owner, p->menu, uint32_t(wparam), 0);
        // The answer carries the entry's place in its low 16 bits and the action in the bits
        // above. The range is checked before selectable() because the owner may have supplied the
        // place.
        const int place = int(answer & 0xFFFF);
        if ((answer >> 16) == WIN_MNC_EXECUTE && place < win_menu_count(p->menu) && selectable(*p, place)) {
            select_entry(*p, window, place);
            pick(*p, window);
        }
        return 0;
    }
    case WIN_MOUSEMOVE:
        if (x >= 0 && x < width) {
            int place = entry_at(*p, y);
            // Over a separator, a grayed entry or the border the previous selection stays, as it
            // does when the mouse leaves the menu.
            if (place >= 0 && selectable(*p, place))
                select_entry(*p, window, place);
        }
        return 0;
    case WIN_LBUTTONUP:
    case WIN_RBUTTONUP:
        // A release outside the menu is ignored, so letting go of the button elsewhere after
        // opening the menu does not close it.
        if (x >= 0 && x < width && y >= 0 && y < height) {
            // Here the selection may become a separator, a grayed entry or -1. pick() then finds
            // nothing to take and closes the menu without a command.
            select_entry(*p, window, entry_at(*p, y));
            pick(*p, window);
        }
        return 0;
    case WIN_LBUTTONDOWN:
    case WIN_RBUTTONDOWN:
        // a press outside the menu dismisses it; one on another entry of the bar opens that
        if (x < 0 || x >= width || y < 0 || y >= height) {
            p->done = true;
            if (p == g_outermost)
                win_internal::press_beside_pull_down(left + x, top + y);
        }
        return 0;
    case WIN_CLOSE:
        p->done = true;
        return 0;
    default:
        return win_default_proc(window, message, wparam, lparam);
    }
}

// ---- Message boxes -------------------------------------------------------------------------

struct box_state {
    // One message box's contents and answer, kept on the stack of message_box_on_display. Its loop
    // runs until `chosen` is not 0, so no button may have 0 as its answer.
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, int>> buttons;   // text, answer
    int chosen = 0;
    // The top row of the buttons, worked out with the window's height and used for both drawing
    // and clicks.
    int button_top = 0;
};
thread_local box_state *g_box = nullptr;
constexpr int button_width = 80, button_height = 24, button_gap = 10;

// Centres the row of buttons in the window. Two buttons in a width of 260 take 2 * 80 + 10 = 170,
// so they start at 45 and 135. Painting and hit testing both use this, which keeps clicks on what
// is drawn. It is called only from loops over the buttons, so the list is not empty.
int button_left(const box_state &b, int width, size_t i)
{
    int total = int(b.buttons.size()) * button_width + int(b.buttons.size() - 1) * button_gap;
    return (width - total) / 2 + int(i) * (button_width + button_gap);
}

intptr_t box_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    box_state *b = g_box;
    if (!b)
        return win_default_proc(window, message, wparam, lparam);
    int left, top, width, height;
    win_get_rect(window, &left, &top, &width, &height);
    switch (message) {
    case WIN_PAINT: {
        win_paint paint;
        if (win_dc *dc = win_begin_paint(window, &paint)) {
            win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x808080);
            win_dc_set_brush_solid(dc, 0xF0F0F0);
            win_dc_rectangle(dc, 0, 0, width, height);
            for (size_t i = 0; i < b->lines.size(); ++i)
                draw_text(dc, 16, 28 + int(i) * 16, b->lines[i], 0x000000);
            for (size_t i = 0; i < b->buttons.size(); ++i) {
                int x = button_left(*b, width, i);
                // The first button gets the thicker frame because it is the one Return presses.
                win_dc_set_pen(dc, WIN_PS_SOLID, i == 0 ? 2 : 1, 0x404040);
                win_dc_set_brush_solid(dc, 0xE1E1E1);
                win_dc_rectangle(dc, x, b->button_top, x + button_width, b->button_top + button_height);
                int text = text_width(codes_of(b->buttons[i].first));
                draw_text(dc, x + (button_width - text) / 2, b->button_top + 16, b->buttons[i].first, 0x000000);
            }
            win_end_paint(window, &paint);
        }
        return 0;
    }
    case WIN_KEYDOWN:
        // Return presses the first (default) button; Escape answers as a box without Cancel does
        if (wparam == WIN_VK_RETURN)
            b->chosen = b->buttons.front().second;
        else if (wparam == WIN_VK_ESCAPE && b->buttons.size() == 1)
            b->chosen = b->buttons.front().second;
        return 0;
    case WIN_CHAR:
        // A typed letter presses the button whose text begins with it, in either case, so "y" and
        // "Y" both answer Yes.
        for (const auto &[text, answer] : b->buttons)
            if (std::tolower(uint8_t(text[0])) == std::tolower(int(wparam)))
                b->chosen = answer;
        return 0;
    case WIN_LBUTTONUP: {
        int x = int16_t(lparam & 0xFFFF), y = int16_t((lparam >> 16) & 0xFFFF);
        for (size_t i = 0; i < b->buttons.size(); ++i) {
            int bx = button_left(*b, width, i);
            if (x >= bx && x < bx + button_width && y >= b->button_top && y < b->button_top + button_height)
                b->chosen = b->buttons[i].second;
        }
        return 0;
    }
    case WIN_CLOSE:
        // Closing the window counts as the answer only when there is a single button. With Yes and
        // No nothing is set and the box stays open, since neither can be assumed.
        if (b->buttons.size() == 1)
            b->chosen = b->buttons.front().second;
        return 0;
    default:
        return win_default_proc(window, message, wparam, lparam);
    }
}

// ---- List dialogs ----------------------------------------------------------------------------

struct list_state {
    // One list dialog's contents and result. `answer` counts only once `done` is set, and -1
    // stands both for Cancel and for no line selected.
    std::string caption;
    std::vector<std::string> lines;
    int selected = -1;
    bool done = false;
    int answer = -1;
};
thread_local list_state *g_list = nullptr;
constexpr int list_top = 34;

int list_line_at(const list_state &l, int y)
{
    if (y < list_top)
        return -1;
    int line = (y - list_top) / entry_height;
    return line < int(l.lines.size()) ? line : -1;
}

void list_answer(list_state &l, int answer)
{
    l.answer = answer;
    l.done = true;
}

intptr_t list_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    list_state *l = g_list;
    if (!l)
        return win_default_proc(window, message, wparam, lparam);
    int left, top, width, height;
    win_get_rect(window, &left, &top, &width, &height);
    const int count = int(l->lines.size());
    switch (message) {
    case WIN_PAINT: {
        win_paint paint;
        if (win_dc *dc = win_begin_paint(window, &paint)) {
            win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x808080);
            win_dc_set_brush_solid(dc, 0xF0F0F0);
            win_dc_rectangle(dc, 0, 0, width, height);
            draw_text(dc, 16, 22, l->caption, 0x000000);
            for (int i = 0; i < count; ++i) {
                const int y = list_top + i * entry_height;
                if (i == l->selected) {
                    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
                    win_dc_set_brush_solid(dc, 0x6A2400);
                    win_dc_rectangle(dc, 8, y, width - 8, y + entry_height);
                }
                draw_text(dc, 16, y + 14, l->lines[size_t(i)], i == l->selected ? 0xFFFFFF : 0x000000);
            }
            win_end_paint(window, &paint);
        }
        return 0;
    }
    case WIN_KEYDOWN:
        // arrows move the selection, Return answers with it (OK), Escape is Cancel
        if ((wparam == WIN_VK_DOWN || wparam == WIN_VK_UP) && count > 0) {
            const int step = wparam == WIN_VK_DOWN ? 1 : -1;
            // From no selection, Down takes the first line and Up the last. After that the
            // selection stops at either end and does not wrap as it does in a menu.
            l->selected = l->selected < 0 ? (step > 0 ? 0 : count - 1) : std::clamp(l->selected + step, 0, count - 1);
            win_invalidate(window);
        } else if (wparam == WIN_VK_RETURN) {
            // With no line selected this answers -1, which the caller cannot tell from Escape.
            list_answer(*l, l->selected);
        } else if (wparam == WIN_VK_ESCAPE) {
            list_answer(*l, -1);
        }
        return 0;
    case WIN_LBUTTONDOWN:
    case WIN_LBUTTONDBLCLK: {
        const int line = list_line_at(*l, int16_t((lparam >> 16) & 0xFFFF));
        // A click on the caption or below the last line keeps the selection. A double click
        // selects the line and also answers with it, like Return.
        if (line >= 0) {
            l->selected = line;
            win_invalidate(window);
            if (message == WIN_LBUTTONDBLCLK)
                list_answer(*l, line);
        }
        return 0;
    }
    case WIN_CLOSE:
        list_answer(*l, -1);
        return 0;
    default:
        return win_default_proc(window, message, wparam, lparam);
    }
}

// ---- Prompts -------------------------------------------------------------------------------
// The common dialogs on a display: what they ask for, in the same words a scripted answer
// gives, typed on a line under the question.

struct prompt_state {
    // One prompt's text, buttons and result. It lives on the stack of prompt_on_display, which
    // copies `typed` back to its caller only if the prompt was not cancelled.
    std::vector<std::string> question;   // its lines
    std::string typed;
    bool selected = false;               // the text given is selected: a key typed replaces it
    bool done = false, cancelled = false;
    // the row of buttons under the entry (none for a plain prompt): text, id
    std::vector<std::pair<std::string, int>> buttons;
    // Borrowed from the caller for as long as the prompt runs; null for a plain prompt, so every
    // use tests it first.
    const win_internal::prompt_buttons *asked = nullptr;
    // The id of the button that ended the prompt. Return sets 1 as OK does, and Escape and closing
    // the window set 2 as Cancel does.
    int ended = 0;
};
thread_local prompt_state *g_prompt = nullptr;
constexpr int prompt_line_top = 12;

// Writes the code in one to four bytes, the lead byte giving the length: E9 becomes C3 A9. Codes
// from 0x110000 up are outside Unicode and add nothing.
void append_utf8(std::string &text, uint32_t code)
{
    if (code < 0x80) {
        text += char(code);
    } else if (code < 0x800) {
        text += char(0xC0 | (code >> 6));
        text += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += char(0xE0 | (code >> 12));
        text += char(0x80 | ((code >> 6) & 0x3F));
        text += char(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        text += char(0xF0 | (code >> 18));
        text += char(0x80 | ((code >> 12) & 0x3F));
        text += char(0x80 | ((code >> 6) & 0x3F));
        text += char(0x80 | (code & 0x3F));
    }
}

void drop_last_character(std::string &text)
{
    // Continuation bytes (binary 10xxxxxx) go first, then the byte that leads them, so Backspace
    // removes a whole character: for C3 A9 the loop drops A9 and the step after it drops C3. An
    // empty text stays empty.
    while (!text.empty() && (uint8_t(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// The prompt's buttons share the message box's size and are centred as its are.
int prompt_button_left(const prompt_state &p, int width, size_t i)
{
    int total = int(p.buttons.size()) * button_width + int(p.buttons.size() - 1) * button_gap;
    return (width - total) / 2 + int(i) * (button_width + button_gap);
}

intptr_t prompt_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    prompt_state *p = g_prompt;
    if (!p)
        return win_default_proc(window, message, wparam, lparam);
    int left, top, width, height;
    win_get_rect(window, &left, &top, &width, &height);
    switch (message) {
    case WIN_PAINT: {
        win_paint paint;
        if (win_dc *dc = win_begin_paint(window, &paint)) {
            win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x808080);
            win_dc_set_brush_solid(dc, 0xF0F0F0);
            win_dc_rectangle(dc, 0, 0, width, height);
            // `y` is the baseline of the next line of text. After the question it marks the entry
            // line, and the white field and the highlight are placed relative to it, so a longer
            // question pushes them down.
            int y = prompt_line_top + 12;
            for (const std::string &line : p->question) {
                draw_text(dc, 16, y, line, 0x000000);
                y += entry_height;
            }
            win_dc_set_brush_solid(dc, 0xFFFFFF);
            win_dc_rectangle(dc, 12, y - 8, width - 12, y - 8 + entry_height + 4);
            if (p->selected) {
                win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
                win_dc_set_brush_solid(dc, 0x6A2400);
                win_dc_rectangle(dc, 14, y - 6, 18 + text_width(codes_of(p->typed)), y - 6 + entry_height);
            }
            // The bar at the end stands for the caret. It is left out while the text is selected,
            // as the highlight then shows the state.
            draw_text(dc, 16, y + 6, p->typed + (p->selected ? "" : "|"), p->selected ? 0xFFFFFF : 0x000000);
            for (size_t i = 0; i < p->buttons.size(); ++i) {
                // The buttons hang from the window's bottom edge, not from the text. The click
                // test below computes the same row, and the two have to stay alike.
                int x = prompt_button_left(*p, width, i), row = height - button_height - 12;
                win_dc_set_pen(dc, WIN_PS_SOLID, i == 0 ? 2 : 1, 0x404040);
                win_dc_set_brush_solid(dc, 0xE1E1E1);
                win_dc_rectangle(dc, x, row, x + button_width, row + button_height);
                int text = text_width(codes_of(p->buttons[i].first));
                draw_text(dc, x + (button_width - text) / 2, row + 16, p->buttons[i].first, 0x000000);
            }
            win_end_paint(window, &paint);
        }
        return 0;
    }
    case WIN_KEYDOWN:
        if (wparam == WIN_VK_RETURN) {
            p->done = true;
            p->ended = 1;
        } else if (wparam == WIN_VK_ESCAPE && !(p->asked && p->asked->no_cancel)) {
            p->done = p->cancelled = true;
            p->ended = 2;
        }
        return 0;
    case WIN_LBUTTONUP: {
        int x = int16_t(lparam & 0xFFFF), y = int16_t((lparam >> 16) & 0xFFFF), row = height - button_height - 12;
        for (size_t i = 0; i < p->buttons.size(); ++i) {
            int bx = prompt_button_left(*p, width, i);
            if (x < bx || x >= bx + button_width || y < row || y >= row + button_height)
                continue;
            int id = p->buttons[i].second;
            // Help calls the caller's function and leaves the prompt open. Every other button ends
            // it, and all but OK count as cancelled: Back gives 1001, so the caller learns from
            // `ended`, not from the returned false, that it was pressed.
            if (id == 1000) {
                if (p->asked && p->asked->help)
                    p->asked->help(p->asked->user);
            } else {
                p->done = true;
                p->cancelled = id != 1;
                p->ended = id;
            }
        }
        return 0;
    }
    case WIN_CHAR:
        // The exchange runs only for Backspace and printable characters, so the characters of
        // Return or Escape leave the selection alone. With "abc" selected, typing x clears the
        // text and the step below appends, giving "x"; Backspace just clears it. Because of the
        // `else`, Backspace does not also try to drop a character then.
        if ((wparam == 8 || (wparam >= 0x20 && wparam != 0x7F)) && std::exchange(p->selected, false))
            p->typed.clear();
        else if (wparam == 8)
            drop_last_character(p->typed);
        if (wparam >= 0x20 && wparam != 0x7F)
            append_utf8(p->typed, uint32_t(wparam));
        win_invalidate(window);
        return 0;
    case WIN_CLOSE:
        p->done = p->cancelled = true;
        p->ended = 2;
        return 0;
    default:
        return win_default_proc(window, message, wparam, lparam);
    }
}

// Climbs to the outermost window, since that is the one to disable so that none of the owner's
// siblings take input. A null window gives null.
win_window *top_level(win_window *window)
{
    while (window && win_parent(window))
        window = win_parent(window);
    return window;
}


// Shows a modal window of the class, centred on the screen, until `done` says so or the window
// is gone; the owner takes no input meanwhile and the window active before is active again.
template <typename Done>
void run_modal(win_window *owner, const char *class_name, const char *title, int width, int height, Done done)
{
    int x = (win_system_metric(WIN_METRIC_SCREEN_WIDTH) - width) / 2;
    int y = (win_system_metric(WIN_METRIC_SCREEN_HEIGHT) - height) / 2;
    win_window *window = win_create(class_name, title ? title : "", 0, x, y, width, height, nullptr);
    win_window *top = top_level(owner);
    // Remembers whether the owner was enabled. If an outer modal window has already disabled it,
    // this one must not enable it on closing, or the owner would take input while the outer one is
    // still open.
    bool owner_enabled = top && win_is_enabled(top);
    win_window *was_active = win_get_active();
    if (window) {
        if (owner_enabled)
            win_enable(top, 0);
        win_show(window, 1);
        win_activate(window);
        win_set_focus(window);
        // The window can also be destroyed from elsewhere while the loop runs. Without the second
        // test the loop would go on waiting for an answer that no window could give.
        modal_loop([&] { return done() || !win_is_window(window); });
        win_destroy(window);
        // The loop dispatches messages to the whole thread, so the owner may have been destroyed
        // meanwhile and is checked before it is touched again.
        if (owner_enabled && win_is_window(top))
            win_enable(top, 1);
    }
    if (win_is_window(was_active))
        win_activate(was_active);
}

// The left edge of each entry of a bar, and the right end of the last.
std::vector<int> strip_edges(win_menu *menu)
{
    // Each entry is as wide as its text plus 16, 8 on either side. Texts of 30 and 40 pixels give
    // the edges 4, 50 and 106, so there is always one edge more than there are entries.
    std::vector<int> edges{4};
    for (int i = 0; i < win_menu_count(menu); ++i) {
        const char *text = nullptr;
        win_menu_entry(menu, i, nullptr, nullptr, nullptr, &text);
        edges.push_back(edges.back() + text_width(codes_of(text ? text : "")) + 16);
    }
    return edges;
}

}  // namespace

namespace win_internal {

void menu_opens_from_keyboard()
{
    g_keyboard_opens = true;
}

void draw_menu_strip(win_menu *menu, win_dc *dc)
{
    const int width = win_dc_width(dc), height = win_dc_height(dc);
    win_dc_set_pen(dc, WIN_PS_NULL, 1, 0);
    win_dc_set_brush_solid(dc, 0xF0F0F0);
    win_dc_rectangle(dc, 0, 0, width + 1, height + 1);
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0xA0A0A0);
    win_dc_move_to(dc, 0, height - 1);
    win_dc_line_to(dc, width, height - 1);
    std::vector<int> edges = strip_edges(menu);
    for (int i = 0; i < win_menu_count(menu); ++i) {
        uint32_t flags = 0;
        const char *text = nullptr;
        win_menu_entry(menu, i, &flags, nullptr, nullptr, &text);
        // The 8 pixels are the left half of the padding strip_edges adds, so drawing and hit
        // testing agree on where an entry lies.
        draw_text(dc, edges[size_t(i)] + 8, height - 6, text ? text : "", (flags & WIN_MF_GRAYED) ? 0x808080 : 0x000000);
    }
}

int menu_strip_entry_left(win_menu *menu, int place)
{
    std::vector<int> edges = strip_edges(menu);
    // A place equal to the number of entries gives the right end of the bar; one beyond that, or a
    // negative one, gives 0.
    return place >= 0 && size_t(place) < edges.size() ? edges[size_t(place)] : 0;
}

int menu_strip_entry_at(win_menu *menu, int x, int *left)
{
    std::vector<int> edges = strip_edges(menu);
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        if (x >= edges[i] && x < edges[i + 1]) {
            *left = edges[i];
            return int(i);
        }
    }
    return -1;
}

uint32_t track_popup_on_display(win_menu *menu, int x, int y, win_window *owner)
{
    win_register_class("#menu", popup_proc);
    // Everything popup_proc needs is filled in before the window is created, since painting and
    // tracking start from this state.
    popup_state state{menu, owner, {}};
    // Rows start 2 pixels down, inside the frame. An entry, a separator and an entry give the tops
    // 2, 20 and 28 with the bottom at 46, and the window is made 48 high.
    int bottom = 2, labels = 0, accelerators = 0;
    for (int i = 0; i < win_menu_count(menu); ++i) {
        uint32_t flags = 0;
        const char *text = nullptr;
        win_menu_entry(menu, i, &flags, nullptr, nullptr, &text);
        state.tops.push_back(bottom);
        bottom += (flags & WIN_MF_SEPARATOR) ? separator_height : entry_height;
        const auto [label, accelerator] = label_and_accelerator(text);
        labels = std::max(labels, text_width(codes_of(label)));
        if (!accelerator.empty())
            accelerators = std::max(accelerators, text_width(codes_of(accelerator)));
    }
    state.tops.push_back(bottom);
    // The widest label, and the widest accelerator in a column of its own beside the labels.
    const int column = accelerators ? accelerator_gap + accelerators + accelerator_right : 24;
    const int width = std::max(120, text_left + labels + column);
    // A cascade opened from a menu that shows its mnemonics shows its own.
    state.cues = std::exchange(g_keyboard_opens, false) || (g_popup && g_popup->cues);
    popup_state *outer = std::exchange(g_popup, &state);
    popup_state *outermost = g_outermost;
    // No menu was being tracked, so this is the outermost one. It starts with the flag cleared, or
    // a leave left over from the previous menu would close it after its first cascade.
    if (!outer) {
        g_outermost = &state;
        g_leaving_for_bar = false;
    }
    win_window *window = win_create("#menu", "", 0, x, y, width, bottom + 2, nullptr);
    win_window *was_active = win_get_active();
    win_window *was_focus = win_get_focus();
    if (window) {
        // Ties the window to its own state, so that a parent repainted while its cascade is open
        // draws its own entries and not those of the cascade in g_popup.
        win_set_prop(window, "#menu state", &state);
        win_show(window, 1);
        win_activate(window);
        win_set_focus(window);
        win_set_capture(window);
        modal_loop([&] { return state.done || !win_is_window(window); });
        win_release_capture();
        win_destroy(window);
    }
    // The pointers are put back before returning because they refer to this call's local state,
    // which ends with it.
    g_popup = outer;
    g_outermost = outermost;
    // A cascade's menu goes on tracking: the selection is still its.
    if (!outer)
        win_menu_select(owner, nullptr, 0);
    // Either window may have been destroyed during the loop, so each is checked before it gets
    // activation or focus back.
    if (win_is_window(was_active))
        win_activate(was_active);
    if (win_is_window(was_focus))
        win_set_focus(was_focus);
    return state.chosen;
}

int message_box_on_display(win_window *owner, const char *text, const char *title, uint32_t style)
{
    win_register_class("#box", box_proc);
    box_state state;
    std::string all = text ? text : "";
    for (size_t start = 0;;) {
        size_t end = all.find('\n', start);
        // "a\nb" gives "a" and "b". A newline at the end gives a further empty line, and an empty
        // text gives one empty line, so the list is never empty.
        state.lines.push_back(all.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The low four bits of the style select the set of buttons. The first in the list is the
    // default one.
    if ((style & 0xF) == WIN_MB_YESNO)
        state.buttons = {{"Yes", WIN_IDYES}, {"No", WIN_IDNO}};
    else
        state.buttons = {{"OK", WIN_IDOK}};
    int width = 260;
    for (const std::string &line : state.lines)
        width = std::max(width, text_width(codes_of(line)) + 32);
    // The buttons follow the text: two lines have baselines 28 and 44, the buttons start at 60 and
    // the window is 60 + 24 + 16 = 100 high.
    state.button_top = 28 + int(state.lines.size()) * 16;
    const int height = state.button_top + button_height + 16;
    box_state *outer = std::exchange(g_box, &state);
    run_modal(owner, "#box", title, width, height, [&] { return state.chosen != 0; });
    g_box = outer;
    // `chosen` is still 0 if the window could not be created or the loop ended without an answer;
    // the first button's answer then stands in, so the result is always one of the box's own
    // answers.
    return state.chosen ? state.chosen : state.buttons.front().second;
}

// Declared ahead so that both shorter forms below can call it. They differ only in whether the row
// of buttons is shown.
bool prompt_on_display(win_window *owner, const char *caption, const char *question, std::string *typed,
                       const prompt_buttons &buttons, int *ended, bool with_buttons);

bool prompt_on_display(win_window *owner, const char *caption, const char *question, std::string *typed)
{
    int ended = 0;
    return prompt_on_display(owner, caption, question, typed, prompt_buttons{}, &ended, false);
}

bool prompt_on_display(win_window *owner, const char *caption, const char *question, std::string *typed,
                       const prompt_buttons &buttons, int *ended)
{
    return prompt_on_display(owner, caption, question, typed, buttons, ended, true);
}

bool prompt_on_display(win_window *owner, const char *caption, const char *question, std::string *typed,
                       const prompt_buttons &buttons, int *ended, bool with_buttons)
{
    win_register_class("#prompt", prompt_proc);
    prompt_state state;
    if (with_buttons) {
        // Set only for a prompt with buttons. For a plain one the buttons argument is a
        // default-made placeholder that is not looked at.
        state.asked = &buttons;
        // OK comes first so that it gets the default button's thicker frame. The ids are those
        // prompt_proc tests and reports through `ended`.
        state.buttons.push_back({"OK", 1});
        if (!buttons.no_cancel)
            state.buttons.push_back({"Cancel", 2});
        if (buttons.back)
            state.buttons.push_back({"< Back", 1001});
        if (buttons.help)
            state.buttons.push_back({"Help", 1000});
    }
    // `typed` is both input and output and must not be null: its text is offered selected, so the
    // first key typed replaces it.
    state.typed = *typed;
    state.selected = !typed->empty();
    int width = std::max(360, text_width(codes_of(caption ? caption : "")) + 48);
    // The second condition makes the loop run once even for an empty question, so there is always
    // a line above the field. Unlike in the message box, a newline at the end adds no empty line,
    // because the rest is then empty and the loop stops.
    for (std::string rest = question ? question : ""; !rest.empty() || state.question.empty();) {
        const size_t end = rest.find('\n');
        state.question.push_back(rest.substr(0, end));
        width = std::max(width, text_width(codes_of(state.question.back())) + 32);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    }
    // The one added to the question's lines is the entry field. A one-line question gives 12 + 2 *
    // 18 + 20 = 68, or 108 with a row of buttons, whose top prompt_proc then places at 72, below
    // the field.
    int height = prompt_line_top + int(state.question.size() + 1) * entry_height + 20;
    if (!state.buttons.empty()) {
        height += button_height + 16;
        // Four buttons need 4 * 90 + 32 = 392, more than the minimum width of 360.
        width = std::max(width, int(state.buttons.size()) * (button_width + button_gap) + 32);
    }
    prompt_state *outer = std::exchange(g_prompt, &state);
    run_modal(owner, "#prompt", caption, width, height, [&] { return state.done; });
    g_prompt = outer;
    *ended = state.done ? state.ended : 2;
    // On any ending but OK or Return the caller's text stays unchanged.
    if (!state.done || state.cancelled)
        return false;
    *typed = state.typed;
    return true;
}

int list_dialog_on_display(win_window *owner, const char *caption, const char *const *lines, int count, int selected)
{
    win_register_class("#list", list_proc);
    list_state state;
    state.caption = caption ? caption : "";
    for (int i = 0; i < count; ++i)
        state.lines.emplace_back(lines[i] ? lines[i] : "");
    // A place outside the list becomes no selection, so list_proc can rely on `selected` being -1
    // or a valid line.
    state.selected = selected >= 0 && selected < count ? selected : -1;
    int width = std::max(260, text_width(codes_of(state.caption)) + 32);
    for (const std::string &line : state.lines)
        width = std::max(width, text_width(codes_of(line)) + 32);
    // The window grows with the number of lines and does not scroll: 5 lines give 34 + 90 + 16 =
    // 140.
    const int height = list_top + count * entry_height + 16;
    list_state *outer = std::exchange(g_list, &state);
    run_modal(owner, "#list", state.caption.c_str(), width, height, [&] { return state.done; });
    g_list = outer;
    // If the window could not be created or the loop was ended by a quit, the result is the same
    // -1 as for Cancel.
    return state.done ? state.answer : -1;
}

}  // namespace win_internal
