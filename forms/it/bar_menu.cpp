// The bar menu: a modal two-line menu window. Line 1 shows the items side by side, line 2 the
// current item's hint or, without one, its submenu. Keys, mnemonics, type-ahead and the mouse
// move along line 1; each confirmation goes to the owner's choice callback, which ends the
// menu with a result or lets it go on (with the items fetched again when it says so).
// Entry points: itlm_run_bar_menu, itlm_bar_menu_proc, itlm_bar_menu_select,
// itlm_bar_menu_mnemonic.
#include "it.h"

#include <algorithm>
#include <new>
#include <cctype>
#include <cstring>
#include <vector>

#include "ifkr_scan.h"
#include "kolvane.h"
#include "win.h"

namespace {

// A level reporting more items than this makes fetch fail with -9 before the vectors are sized;
// exactly 250 still passes.
constexpr int32_t kMaxItems = 250;

// Kept in step with the item vector of the same level: entry i belongs to item i. The candidate
// mark is separate from the item's enabled flag because type-ahead clears marks while the items
// themselves stay unchanged.
struct layout_entry {
    int16_t width;
    int32_t candidate;
};

}  // namespace

struct itlm_bar_menu {
    hicgc context;
    std::vector<itlm_bar_item> items, submenu;
    std::vector<layout_entry> layout, sublayout;
    int32_t enabled_count = 0, candidate_count = 0;
    int32_t current = 0, drawn_current = 0, first_shown = 0, last_shown = 0, walk = 0;
    void *owner;
    itlm_item_callback item_callback;
    itlm_choice_callback choice_callback;
    itlm_key_callback key_callback;
    int16_t x, y, width, available, height;
    int16_t char_width = 1, line_height = 1, ascent = 0, leading = 0;
    ui_font *font = nullptr;
    // 0 means the menu is still running, so no ending can be reported as 0.
    int32_t result = 0;
    ui_window *window = nullptr;
    ui_view *content = nullptr;
    ifkr_pattern *pattern = nullptr;
    int32_t typed = -1;
    // tracking lasts from button down to button up or loss of focus; on_item tells whether the
    // last pointer position was on an enabled item inside the view.
    int32_t tracking = 0, on_item = 0;
    int32_t events = 0;  // input events handled: headless, the menu is left once none come
    bool built = false;
};

namespace {

bool character_mode(hicgc c) { return c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK; }

// The list callbacks given to ifkr_list_search_step, declared ahead because build passes them on.
// The list argument is the menu itself.
bool next_candidate(void *list, const char **text, size_t *length, const uint32_t *pattern, int32_t position,
                    int32_t whole);
void reset_list(void *list);
void drop_candidate(void *list);

void finish(itlm_bar_menu *m, int32_t result)
{
    // The first result wins: a later failure or the headless exit cannot replace it. The window is
    // only hidden here, because this can run inside the window's own event callback;
    // itlm_run_bar_menu destroys it after its loop.
    if (m->result) return;
    m->result = result;
    if (m->window) uiwnhi(m->context->application, m->window);
    if (m->context->application) uiwsqu(m->context->application);
}

int16_t text_width(itlm_bar_menu *m, const char *text, int32_t length, bool *failed)
{
    // Without a font one byte counts as one unit, which matches the default char_width of 1. On
    // failure *failed is set but on success it is not cleared, so one flag can cover several
    // measurements and must start out false.
    if (character_mode(m->context) || !m->font) return int16_t(length);
    ui_extent extent{};
    if (uitxme(m->context->application, text, length, m->font, 0, 0, -1, &extent) != 0) *failed = true;
    return extent.width;
}

// Fetches a level's items: 0, or the negative code of a failure.
int32_t fetch(itlm_bar_menu *m, int32_t level, std::vector<itlm_bar_item> &items, std::vector<layout_entry> &layout,
              int32_t *current)
{
    const int32_t count = m->item_callback(m->owner, nullptr, level);
    if (level == 0 && count <= 0) return -4;
    if (count < 0) return -4;
    if (count > kMaxItems) return -9;
    items.assign(size_t(count), itlm_bar_item{});
    layout.assign(size_t(count), layout_entry{});
    if (count == 0) return 0;
    const int32_t chosen = m->item_callback(m->owner, items.data(), level);
    if (current) *current = chosen;
    for (int32_t i = 0; i < count; ++i) {
        itlm_bar_item &item = items[size_t(i)];
        // An item of kind 4 is forced to disabled, so stepping, pointing and type-ahead all pass
        // over it. It is not drawn either, and its width stays 0.
        if (item.kind == 4) item.enabled = 0;
        if (item.kind != 4) {
            // mnemonic is an offset into the text. One equal to the length is accepted: nothing is
            // underlined then and the type-ahead sees an empty text for the item.
            if (item.mnemonic < 0 || item.mnemonic > item.length) return -10;
            bool failed = false;
            layout[size_t(i)].width = text_width(m, item.text, item.length, &failed);
            if (failed) return -5;
        }
        layout[size_t(i)].candidate = item.enabled ? 1 : 0;
    }
    return 0;
}

// Takes a 0-based index. draw_items, item_at and compute_first_shown all go by this answer, so
// what is drawn, what is hit and what is scrolled stay the same set.
bool shown_item(const itlm_bar_menu *m, int32_t i)
{
    const itlm_bar_item &item = m->items[size_t(i)];
    if (item.kind == 4) return false;
    if (m->typed > 0) return item.enabled && m->layout[size_t(i)].candidate;
    return true;
}

int16_t gap(const itlm_bar_menu *m) { return int16_t(2 * m->char_width); }

// Goes left from the current item for as long as the widths and gaps fit. With 30 available, a gap
// of 2 and items 10 wide, current 4 gives sums 12, 24 and 36; the third is too much, so item 3
// comes first.
void compute_first_shown(itlm_bar_menu *m)
{
    int32_t sum = 0, first = m->current;
    for (int32_t i = m->current; i >= 1; --i) {
        if (!shown_item(m, i - 1)) continue;
        sum += m->layout[size_t(i - 1)].width + gap(m);
        // The current item is accepted even when it alone is too wide, otherwise it could never be
        // brought into view.
        if (sum > m->available && i != m->current) break;
        first = i;
    }
    m->first_shown = first;
}

void draw_items(itlm_bar_menu *m, const std::vector<itlm_bar_item> &items, const std::vector<layout_entry> &layout,
                int32_t first, int16_t baseline, bool line1)
{
    ut_context *tk = m->context->application;
    int16_t x = gap(m);
    const int16_t g = 1, h = int16_t(std::max<int>(m->leading / 2, g));
    const int16_t underline = int16_t(baseline + g + g / 2);
    for (int32_t i = first; i <= int32_t(items.size()); ++i) {
        const itlm_bar_item &item = items[size_t(i - 1)];
        if (item.kind == 4 || (line1 && !shown_item(m, i - 1))) continue;
        const int16_t w = layout[size_t(i - 1)].width;
        // x began one gap in, so the right limit is shifted by the same gap. The first item is
        // drawn whatever its width.
        if (i != first && x + w > m->available + gap(m)) break;
        uiotxs(tk, item.text, item.length, x, baseline);
        // A disabled item is drawn normally and then covered with the gray70 pattern. Pattern and
        // mode are put back afterwards, since the following items draw with the same context.
        if (!item.enabled) {
            uigrst(tk, 32);
            ui_string grey{const_cast<char *>("gray70"), -1, 0};
            uigrsp(tk, &grey);
            const ui_rect box{x, int16_t(baseline - m->ascent), w, m->line_height};
            uiofrt(tk, &box);
            ui_string solid{const_cast<char *>("solid"), -1, 0};
            uigrsp(tk, &solid);
            uigrst(tk, 1);
        } else if (item.mnemonic < item.length) {
            // While typing, the underline marks the character expected next: with the mnemonic at
            // 0 and two characters typed it sits under the character at offset 2.
            const int32_t at = line1 && m->typed > 0 ? item.mnemonic + m->typed : item.mnemonic;
            if (at < item.length) {
                bool failed = false;
                // Measuring the text up to and including the character gives its exact span in a
                // proportional font: prefixes of 12 and 20 put the line from x + 12 to x + 19.
                const int16_t from = text_width(m, item.text, at, &failed);
                const int16_t to = text_width(m, item.text, at + 1, &failed);
                uiolin(tk, int16_t(x + from), underline, int16_t(x + to - 1), underline);
            }
        }
        if (line1 && i == m->current) {
            const int16_t q = int16_t(m->char_width / 4);
            const int16_t top = int16_t(baseline - m->ascent - h);
            const ui_rect box{int16_t(x - q), top, int16_t(w + 2 * q), int16_t(h + g + (underline - top))};
            uigrst(tk, 64);
            uiofrt(tk, &box);
            uigrst(tk, 1);
        }
        // Records the last item really drawn. item_at, the ">" mark and the scrolling test in
        // itlm_bar_menu_select depend on it.
        if (line1) m->last_shown = i;
        x = int16_t(x + w + gap(m));
    }
}

void draw(itlm_bar_menu *m)
{
    ut_context *tk = m->context->application;
    const int16_t y1 = int16_t(m->line_height / 2 + m->ascent);
    const int16_t y2 = int16_t(y1 + m->line_height * 3 / 2);
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    uivwg(tk, m->content, &a);
    uigrsf(tk, uigrgb(tk));
    const ui_rect all{0, 0, a.width, a.height};
    uiofrt(tk, &all);
    uigrsf(tk, 0);
    if (m->font) uigrsn(tk, m->font);
    // Has to come before draw_items, which indexes the vector with first - 1 and so cannot start
    // from 0.
    if (m->first_shown == 0) compute_first_shown(m);
    draw_items(m, m->items, m->layout, m->first_shown, y1, true);
    const itlm_bar_item &current = m->items[size_t(m->current - 1)];
    if (current.hint) uiotxs(tk, current.hint, current.hint_length, gap(m), y2);
    else if (!m->submenu.empty()) draw_items(m, m->submenu, m->sublayout, 1, y2, false);
    // The marks lie in the margins outside the items. With char_width 8 and 400 available, ">"
    // goes to 24 + 400 - 4 = 420 in a view 432 wide.
    if (m->first_shown > 1) uiotxs(tk, "<", 1, int16_t(m->char_width / 2), y1);
    if (m->last_shown < int32_t(m->items.size()))
        uiotxs(tk, ">", 1, int16_t(3 * m->char_width + m->available - m->char_width / 2), y1);
    m->drawn_current = m->current;
}

// Only asks for a repaint; draw itself runs when itlm_bar_menu_proc receives the expose event.
void redraw(itlm_bar_menu *m)
{
    if (!m->content) return;
    uivwad(m->context->application, m->content, nullptr);
}

void reset_candidates(itlm_bar_menu *m)
{
    // candidate_count must equal the number of marks set here, so enabled_count has to be up to
    // date before this is called; build counts first for that reason.
    for (size_t i = 0; i < m->items.size(); ++i) m->layout[i].candidate = m->items[i].enabled ? 1 : 0;
    m->candidate_count = m->enabled_count;
    m->walk = 0;
}

// Builds the menu: 0, or the negative code of a failure.
int32_t build(itlm_bar_menu *m, bool fetch_level1)
{
    if (fetch_level1) {
        int32_t current = 0;
        if (const int32_t status = fetch(m, 0, m->items, m->layout, &current)) return status;
        m->first_shown = 0;
        m->enabled_count = 0;
        for (const itlm_bar_item &item : m->items) m->enabled_count += item.enabled ? 1 : 0;
        reset_candidates(m);
        // The owner must name an existing, enabled item as the current one. A returned 0, for
        // instance, ends in -3.
        if (current < 1 || current > int32_t(m->items.size()) || !m->items[size_t(current - 1)].enabled) return -3;
        m->current = current;
        m->typed = -1;
        // A fresh start of the type-ahead: every enabled item is a candidate again.
        const int32_t status =
            ifkr_list_search_step(m->pattern, 0, &m->typed, next_candidate, reset_list, drop_candidate, m);
        if (status == 3) return -14;
        if (status == 7) return -6;
        // The search step may have moved walk or dropped marks through the callbacks, so the full
        // candidate set is restored once more.
        reset_candidates(m);
        m->typed = -1;
    }
    m->submenu.clear();
    m->sublayout.clear();
    if (!m->items[size_t(m->current - 1)].hint)
        if (const int32_t status = fetch(m, m->current, m->submenu, m->sublayout, nullptr)) return status;
    if (m->built) redraw(m);
    m->built = true;
    return 0;
}

void confirm(itlm_bar_menu *m, int32_t item)
{
    if (m->result) return;
    const int32_t answer = m->choice_callback(m->owner, item);
    if (answer == -1) return;
    if (answer == 0 || answer == -7) {
        if (const int32_t status = build(m, true)) finish(m, status);
        return;
    }
    finish(m, answer);
}

bool next_candidate(void *list, const char **text, size_t *length, const uint32_t *pattern, int32_t position,
                    int32_t whole)
{
    auto *m = static_cast<itlm_bar_menu *>(list);
    while (m->walk < int32_t(m->items.size())) {
        // walk moves on before the item is examined, so walk - 1 is the item just handed out;
        // drop_candidate relies on that.
        const int32_t i = m->walk++;
        if (!m->layout[size_t(i)].candidate) continue;
        const itlm_bar_item &item = m->items[size_t(i)];
        const char *tail = item.text + item.mnemonic;
        const int32_t n = item.length - item.mnemonic;
        // Without whole only the character at position is compared, with it the characters before
        // position: for position 2 that is offset 2, or offsets 0 and 1. Case is ignored, and a
        // text too short for the offset does not match.
        bool matches = true;
        if (pattern)
            for (int32_t k = whole ? 0 : position; k <= position - (whole ? 1 : 0) && matches; ++k)
                matches = k < n && std::toupper(static_cast<unsigned char>(tail[k])) ==
                                       std::toupper(int(pattern[k] & 0xFF));
        if (!matches) {
            m->layout[size_t(i)].candidate = 0;
            --m->candidate_count;
            continue;
        }
        *text = tail;
        *length = size_t(n);
        return true;
    }
    // The end of the list rewinds it, so the next pass starts at the first item again.
    m->walk = 0;
    return false;
}

void reset_list(void *list) { reset_candidates(static_cast<itlm_bar_menu *>(list)); }

void drop_candidate(void *list)
{
    auto *m = static_cast<itlm_bar_menu *>(list);
    // Drops the item next_candidate returned last. Testing its mark first keeps candidate_count
    // from being lowered twice for one item.
    if (m->walk > 0 && m->layout[size_t(m->walk - 1)].candidate) {
        m->layout[size_t(m->walk - 1)].candidate = 0;
        --m->candidate_count;
    }
}

void step_item(itlm_bar_menu *m, int32_t direction)
{
    const int32_t n = int32_t(m->items.size());
    int32_t i = m->current;
    // Wraps at both ends and takes at most n steps. If no other item is enabled, the walk comes
    // back to the current one and nothing is selected.
    for (int32_t k = 0; k < n; ++k) {
        i = i + direction;
        if (i < 1) i = n;
        if (i > n) i = 1;
        if (m->items[size_t(i - 1)].enabled) break;
    }
    if (i != m->current) itlm_bar_menu_select(m, i);
}

int32_t item_at(itlm_bar_menu *m, int32_t px)
{
    // Repeats the x positions of draw_items, so the two must change together. The gap after an
    // item belongs to it: with a gap of 2 and widths of 10, item 1 covers 2 to 13 and item 2
    // covers 14 to 25.
    int16_t x = gap(m);
    for (int32_t i = std::max(m->first_shown, 1); i <= m->last_shown; ++i) {
        if (!shown_item(m, i - 1)) continue;
        const int16_t w = m->layout[size_t(i - 1)].width;
        if (px >= x && px < x + w + gap(m)) return i;
        x = int16_t(x + w + gap(m));
    }
    return 0;
}

void pointer(itlm_bar_menu *m, const ui_event *event)
{
    // One word carries both coordinates, x in the low 16 bits and y in the high 16. The casts
    // restore the sign, so 0xFFFE becomes -2 and a point left of the view hits no item.
    const int32_t px = int16_t(event->word[2] & 0xFFFF), py = int16_t((event->word[2] >> 16) & 0xFFFF);
    const int32_t i = item_at(m, px);
    m->on_item = i && m->items[size_t(i - 1)].enabled && py >= 0 && py < m->height;
    if (m->on_item && i != m->current) itlm_bar_menu_select(m, i);
}

}  // namespace

void itlm_bar_menu_select(itlm_bar_menu *m, int32_t item)
{
    m->current = item;
    if (item < m->first_shown || item > m->last_shown) m->first_shown = 0;
    if (const int32_t status = build(m, false)) finish(m, status);
}

void itlm_bar_menu_mnemonic(itlm_bar_menu *m, uint32_t character)
{
    if (m->typed < 0) m->typed = 0;
    const int32_t status =
        ifkr_list_search_step(m->pattern, character, &m->typed, next_candidate, reset_list, drop_candidate, m);
    if (status == 8002) return;
    if (status == 3) return finish(m, -14);
    if (status == 7) return finish(m, -6);
    if (status != 0) return;
    // The typed character may have ruled out the current item; the first remaining candidate then
    // takes its place.
    if (!m->layout[size_t(m->current - 1)].candidate) {
        for (size_t i = 0; i < m->items.size(); ++i)
            if (m->layout[i].candidate) {
                itlm_bar_menu_select(m, int32_t(i) + 1);
                break;
            }
    }
    // A single remaining candidate is confirmed at once, without an accept key. By now it is the
    // current item, either from before or through the loop above.
    if (m->candidate_count == 1) return confirm(m, m->current);
    redraw(m);
}

int itlm_bar_menu_proc(ut_context *tk, ui_event *event, void *data)
{
    auto *m = static_cast<itlm_bar_menu *>(data);
    const int32_t code = int32_t(event->word[0]);
    // The headless loop in itlm_run_bar_menu compares this count before and after a flush to see
    // whether any input was left.
    if (code == UIEV_KEY || code == UIEV_KEY + 1 || (code >= UIEV_BUTTON_DOWN && code <= UIEV_MOTION)) ++m->events;
    switch (code) {
    case UIEV_EXPOSE:
        draw(m);
        return 1;
    case UIEV_KEY:
    case UIEV_KEY + 1: {
        itcn_clear_message(m->context);
        switch (m->key_callback(m->owner, event)) {
        case ITTB_FN_ACCEPT: confirm(m, m->current); break;
        case ITTB_FN_CANCEL:
        case ITTB_FN_EXIT: finish(m, -8); break;
        case ITLM_BAR_MNEMONIC: itlm_bar_menu_mnemonic(m, uint32_t(event->word[4])); break;
        case ITLM_BAR_PREVIOUS: step_item(m, -1); break;
        case ITLM_BAR_NEXT: step_item(m, 1); break;
        // Item number 0 tells the owner that the menu is being left without a choice; its answer
        // is treated like any other.
        case ITLM_BAR_LEAVE: confirm(m, 0); break;
        case ITLM_BAR_RESET_TYPED: {
            const int32_t status = ifkr_list_search_step(m->pattern, 0, &m->typed, next_candidate, reset_list,
                                                         drop_candidate, m);
            if (status == 0) redraw(m);
            else if (status == 3) finish(m, -14);
            else if (status == 7) finish(m, -6);
            break;
        }
        case ITLM_BAR_NO_MEMORY: finish(m, -6); break;
        case ITLM_BAR_NO_KEY_TABLE: finish(m, -13); break;
        default: break;
        }
        return 1;
    }
    case UIEV_BUTTON_DOWN:
        m->tracking = 1;
        pointer(m, event);
        return 1;
    case UIEV_MOTION:
        if (m->tracking) pointer(m, event);
        return 1;
    case UIEV_BUTTON_UP:
        // Pressing and dragging only select; the release confirms, and only if the last tracked
        // position was on an enabled item. Dragging off the items before releasing therefore
        // cancels.
        if (m->tracking && m->on_item) confirm(m, m->current);
        m->tracking = 0;
        return 1;
    case UIEV_FOCUS_OUT:
        // A release that arrives after the focus was lost must not confirm anything.
        m->tracking = 0;
        return 0;
    case UIEV_RESIZE: {
        ui_view_attrs a{};
        a.mask = UIVA_SIZE;
        uivwg(tk, m->content, &a);
        // Two character widths are kept free on each side, the same reckoning as in
        // itlm_run_bar_menu.
        m->available = int16_t(a.width - 4 * m->char_width);
        m->height = a.height;
        m->first_shown = 0;
        redraw(m);
        return 0;
    }
    default:
        return 0;
    }
}

// Runs the menu to its end and returns the owner's answer or a negative code. The menu record
// lives only during this call, while title, owner and callbacks stay the caller's.
int32_t itlm_run_bar_menu(hicgc c, const char *title, int32_t title_length, itlm_item_callback items,
                          itlm_choice_callback choice, itlm_key_callback keys, void *owner, int16_t x, int16_t y,
                          int16_t width)
{
    ut_context *tk = c->application;
    if (!tk) return -2;
    auto *m = new (std::nothrow) itlm_bar_menu{};
    if (!m) return -6;
    m->context = c;
    m->owner = owner;
    m->item_callback = items;
    m->choice_callback = choice;
    m->key_callback = keys;
    m->x = x, m->y = y, m->width = width;
    m->available = int16_t(width - 4 * (character_mode(c) ? 1 : 0));
    if (!character_mode(c))
        if (ui_surface *screen = uiwsgs(tk)) m->font = uisfga(tk, screen, 0);
    if (m->font) {
        ui_font_metrics fm{};
        fm.mask = 0xFFF;
        if (uifngm(tk, m->font, &fm) == 0) {
            m->char_width = fm.average_width;
            m->line_height = fm.height;
            m->ascent = fm.ascent;
            m->leading = fm.external_leading;
        }
    }
    m->available = int16_t(width - 4 * m->char_width);
    char message[8];
    // Eight bytes are enough, as only the returned count matters: anything but 0 means there is a
    // message text to clear before the menu appears.
    if (itcn_message_text(c, message, sizeof message)) {
        itcn_clear_message(c);
        itcn_refresh(c);
    }
    m->pattern = ifkr_new_pattern();
    if (!m->pattern) {
        delete m;
        return -6;
    }
    const int16_t height = character_mode(c) ? 2 : int16_t(4 * m->line_height);
    m->height = height;
    ui_window_attrs w{};
    w.mask = UIWA_POSITION | UIWA_SIZE | (title ? uint32_t(UIWA_TITLE) : 0u);
    w.x = x, w.y = y, w.width = width, w.height = height;
    if (title) w.title = ui_string{const_cast<char *>(title), title_length, 0};
    m->window = uiwnc(tk, &w);
    if (m->window) {
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_FOCUSABLE | UIVA_MASK2;
        a.callback = itlm_bar_menu_proc;
        a.user_data = m;
        a.x = 0, a.y = 0, a.width = width, a.height = height;
        a.focusable = 1;
        a.mask2 = UIVA2_MAPPED;
        a.mapped = 1;
        m->content = uivwc(tk, uidnvc(), uiwnzTopView(m->window), &a, nullptr);
    }
    int32_t result = 0;
    if (!m->window || !m->content) {
        result = -2;
    } else {
        uiwnsh(tk, m->window);
        uifst(tk, m->content);
        if (const int32_t status = build(m, true)) {
            result = status;
        } else {
            redraw(m);
            // The previous state of the flag is remembered, so a menu run inside another modal
            // question does not clear the outer one's mark.
            const bool was_up = (c->icgc_flg & ICGC_MODAL_UP) != 0;
            c->icgc_flg |= ICGC_MODAL_UP;
            // On a display the loop waits for the person there; headless it hands on what is
            // queued, and when that runs out the menu is left.
            while (!m->result) {
                const int32_t seen = m->events;
                const int status = win_on_display() ? uiwsru(tk) : ittl_flush_events(c);
                if (status != 0) finish(m, -12);
                else if (!m->result && !win_on_display() && m->events == seen) finish(m, -8);
            }
            if (!was_up) c->icgc_flg &= ~ICGC_MODAL_UP;
            result = m->result;
        }
    }
    // Events still queued for the window reach nobody once it goes.
    if (m->content) {
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        uivws(tk, m->content, &a);
    }
    if (m->window) uiwnd(tk, m->window);
    ifkr_free_pattern(m->pattern);
    // The view's user data points at this record, so it is freed only after the callback is
    // detached and the window destroyed.
    delete m;
    return result;
}
