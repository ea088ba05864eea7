// The status line and block scroll bars. Entry points: iftbf_request_status_update,
// iftbf_update_status_line, iftbf_attach_console, iftbf_detach_console, iftbf_show_console_window,
// iftbf_update_scroll_bars, iftbf_scroll_bar_off, iftbf_scroll_bar_on, iftbf_relocate_ring.
//
// Indicators are recomputed only for the bits asked for since the last update. Headless the
// console is the engine context's status line text, which the window system would draw.
#include "iftbf_status.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ifkprg_scroll.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "ifdff.h"
#include "ifzmac.h"
#include "iq.h"
#include <algorithm>

// Turns engine state into the 80-character status line and the values of block scroll bars.
// Requests gather bits in the pending-display word, and the next update rewrites just the fields
// those bits name, then clears the word; without an attached console the bits are dropped. A
// toolkit scroll takes the opposite path: the event becomes command text, parsed into a new code
// frame instead of moving records here. The ring routine stands apart and shares none of this
// state.
const iftbf_field iftbf_bitmapped_layout[8] = {{0, 19, 0},  {20, 3, 0}, {24, 11, 2}, {54, 15, 2},
                                               {70, 7, 0},  {39, 5, 0}, {44, 5, 0},  {49, 5, 0}};
// Both tables share one index order, which the update relies on: 0 record, 1 scroll, 2 query, 3
// list, 4 insert, 5 to 7 menu. Index order is not screen order: field 5 stands left of field 3 in
// both.
const iftbf_field iftbf_character_layout[8] = {{0, 13, 0},  {18, 3, 0}, {34, 11, 0}, {64, 6, 0},
                                               {70, 9, 0},  {49, 5, 0}, {54, 5, 0},  {59, 5, 0}};

namespace {

bool character_mode(pifgc c)
{
    return c->common->platform_kind == ICPL_CHARACTER || c->common->platform_kind == ICPL_BLOCK;
}

const iftbf_field *layout(pifgc c) { return character_mode(c) ? iftbf_character_layout : iftbf_bitmapped_layout; }

// Puts a text into a field of the line, padded with blanks to the field's width.
void set_field(pifgc c, int32_t field, const char *text)
{
    const iftbf_field &f = layout(c)[field];
    char *line = c->status_line;
    const size_t n = std::strlen(text);
    // A longer text is cut and a shorter one padded, so nothing of the previous text stays. The
    // stop at column 80 keeps the terminator at index 80 intact.
    for (int32_t i = 0; i < f.width && f.column + i < 80; ++i) line[f.column + i] = size_t(i) < n ? text[i] : ' ';
    itcn_set_record_field(c->common, field, text, int32_t(n));
}

// A message's format cut to 30 characters.
std::string format_of(pifgc c, uint32_t number)
{
    char text[256];
    const char *t = ifgc_message_text(c, number, text, sizeof text, nullptr);
    // The cut applies to the format before any number is filled in, so the finished text can be
    // longer than 30. A message that is not found gives an empty string.
    return std::string(t ? t : "").substr(0, 30);
}

// True while the block's query is open, when the loaded records may not be all of them. A missing
// block or runtime counts as false, so callers need no check of their own.
bool can_fetch(const ifbk *block) { return block && block->runtime && (block->runtime->persistent & IFBK_QUERY_OPEN); }

}  // namespace

int32_t iftbf_request_status_update(pifgc c, uint32_t mask)
{
    c->pending_display |= mask;
    return 0;
}

void iftbf_update_status_line(pifgc c)
{
    if (!c->console_attached) {
        // Dropping the requests loses nothing, since attaching a console asks for every field
        // again.
        c->pending_display = 0;
        return;
    }
    const uint32_t pending = c->pending_display;
    const ifxc *run = c->current_run;
    const ifbk *block = run ? run->start_block : nullptr;
    char text[128];
    if (pending & IFTBF_RECORD) {
        const ifbk_runtime *rt = block ? block->runtime : nullptr;
        if (character_mode(c)) {
            // Character mode shows the fetched count; the flag turns from blank to '*' once no
            // query is open, or when there is no block.
            std::snprintf(text, sizeof text, format_of(c, 2205).c_str(), block && can_fetch(block) ? ' ' : '*',
                          rt ? rt->fetched : 0);
        } else if (block && !can_fetch(block)) {
            // A total is shown only after the query has closed, because until then the number of
            // loaded records can still grow.
            std::snprintf(text, sizeof text, format_of(c, 2216).c_str(), run->record_number,
                          rt ? int32_t(rt->records.size()) : 0);
        } else {
            std::snprintf(text, sizeof text, format_of(c, 2217).c_str(), block && rt ? rt->current_number : 0);
        }
        set_field(c, 0, text);
    }
    if ((pending & IFTBF_SCROLL) && character_mode(c)) {
        const ifbk_runtime *rt = block ? block->runtime : nullptr;
        const int32_t first = block ? block->window.first : 0;
        // With first 3 and 5 rows the last visible record is 7, so 10 loaded records give "^ v".
        // An open query also counts as more below, even when the last loaded record is in view.
        const int32_t last = block ? first + block->window.count - 1 : 0;
        const bool up = block && first >= 2;
        const bool down = block && rt && (last < int32_t(rt->records.size()) || can_fetch(block));
        set_field(c, 1, up && down ? "^ v" : down ? "  v" : up ? "^  " : "");
    }
    if (pending & IFTBF_QUERY)
        set_field(c, 2, run && (run->query_state & 1) ? format_of(c, character_mode(c) ? 2200 : 2214).c_str() : "");
    // Bit i selects both field 5 + i and message 2207 + i: bit 1 lights field 6 with message 2208.
    if (pending & IFTBF_MENU)
        for (int32_t i = 0; i < 3; ++i)
            set_field(c, 5 + i, (c->indicators & (1u << i)) ? format_of(c, uint32_t(2207 + i)).c_str() : "");
    if (pending & IFTBF_LIST)
        set_field(c, 3,
                  (c->indicators & IFGC_INDICATE_LIST) ? format_of(c, character_mode(c) ? 2206 : 2215).c_str() : "");
    if (pending & IFTBF_INSERT) {
        // Only platforms whose window system keeps an insert mode show it.
        const int32_t kind = c->common->platform_kind;
        // Blanked first, so the field stays empty on other platforms and when the attribute call
        // fails.
        set_field(c, 4, "");
        ui_ws_attrs attrs{};
        attrs.mask = 0x80;
        if ((kind == 1 || kind == 5) && c->common->application && uiwsg(c->common->application, &attrs) == 0) {
            const bool insert = attrs.flag80 != 0;
            set_field(c, 4, format_of(c, insert ? (kind == 5 ? 2202 : 2212) : (kind == 5 ? 2203 : 2213)).c_str());
        }
    }
    c->pending_display = 0;
    itcn_refresh(c->common);
}

int32_t iftbf_attach_console(pifgc c, iffm *form)
{
    if (!form) return 1;
    std::memset(c->status_line, ' ', 80);
    c->status_line[80] = '\0';
    c->console_attached = 1;
    // On a screen the form's level of the main window's console shows the line.
    if (c->common->application && c->common->main_window && !form->console_level) {
        // The caller's console must be saved before the push, because afterwards the same pointer
        // is read as the form's new level. If the push fails the level stays null, and detaching
        // then does nothing.
        form->console_caller = static_cast<itcnpch *>(c->common->console_record);
        if (iwvc_push_console_level(c->common, nullptr, 8, layout(c)) == 0)
            form->console_level = static_cast<itcnpch *>(c->common->console_record);
    }
    iftbf_request_status_update(c, IFTBF_ALL);
    return 0;
}

void iftbf_detach_console(pifgc c, iffm *form)
{
    if (!form->console_level) return;
    // The form's level is made current before the pop so that the pop meets that level, even if
    // another console was set meanwhile.
    itcn_set_console(c->common, form->console_level);
    itcn_pop_console(c->common);
    itcn_set_console(c->common, form->console_caller);
    // Clearing both lets a later attach push a new level and makes a second detach harmless.
    form->console_level = form->console_caller = nullptr;
}

int32_t iftbf_show_console_window(pifgc c, iffm *form, int32_t show)
{
    if (!form) return 1;
    c->console_shown = show ? 1 : 0;
    return 0;
}

int32_t iftbf_scroll_block(pifgc c, ui_event *event, ifkprg_scroll_bar *bar)
{
    ifbk *block = bar ? bar->block : nullptr;
    ifbk_runtime *rt = block ? block->runtime : nullptr;
    if (!rt || !event) return 0;
    const int32_t p = int32_t(int16_t(event->word[5])), v = int32_t(int16_t(event->word[6])), kind = int32_t(event->word[7]);
    const int32_t n = int32_t(rt->records.size());
    int32_t current = 0;
    // Finds the current record's one-based place; it stays 0 if the record is not in the list.
    for (int32_t k = 0; k < n && !current; ++k)
        if (rt->records[size_t(k)] == rt->current) current = k + 1;
    // Must be taken before the bar's position is overwritten below.
    const bool same = p == bar->position;
    // The top and target records, the command, and the scroll as the event file names it
    // (direction 1 TO, 2 UP, 3 DOWN; unit -2 PAGE, -1 ONE, -3 TOP, -4 BOTTOM, else the record).
    int32_t top = 0, target = 0, direction = 0, unit = 0;
    const char *command = nullptr;
    switch (kind) {
    case UISB_PAGE_FORWARD:
        // Positions count from 0 and records from 1. With p 10 and v 5 the window is 11 to 15:
        // paging forward moves current 7 to 11 but leaves 13 alone.
        top = p + 1, target = std::max(current, p + 1), command = "scrdown", direction = 2, unit = -2;
        break;
    case UISB_PAGE_BACK:
        top = p + 1, target = std::min(current, p + v), command = "scrup", direction = 3, unit = -2;
        break;
    case UISB_LINE_FORWARD:
        // If the bar did not move, the target is the last record of the window rather than its
        // first.
        top = p + 1, target = same ? p + v : std::max(current, p + 1), command = "scrdown", direction = 2, unit = -1;
        break;
    case UISB_LINE_BACK:
        top = p + 1, target = same ? 1 : std::min(current, p + v), command = "scrup", direction = 3, unit = -1;
        break;
    case UISB_TO_MINIMUM:
        top = 1, target = 1, command = v < current ? "mouse" : "scrup", direction = 1, unit = -3;
        break;
    case UISB_TO_MAXIMUM:
        // With 20 records and v 5 the last window starts at 16, so current 12 lies outside it and
        // "mouse" goes straight to record 20.
        top = n - v + 1, target = n, command = current < n - v + 1 ? "mouse" : "scrdown", direction = 1, unit = -4;
        break;
    case UISB_RELEASED:
        // A moved thumb pulls the current record into the window: for 11 to 15, current 7 becomes
        // 11 and 18 becomes 15.
        top = p + 1, target = same ? p + 1 : std::clamp(current, p + 1, p + v);
        command = p > bar->position ? "scrdown" : "scrup", direction = 1, unit = p + 1;
        break;
    default: return 0;
    }
    bar->position = p;
    // Recording comes before the checks below, so a scroll that leads to no command is still
    // recorded.
    if (c->recorder && (c->ifgc_flg & IFGC_RECORDING)) iqfint_record_scroll(c, direction, unit);
    iffi_item *item = iffrf_first_navigable_item(c, block);
    // The command text has to name an item, and an empty block gives target 0 on a jump to the
    // end; both stop here.
    if (!item || target < 1) return 0;
    char text[256];
    if (std::strcmp(command, "mouse") == 0)
        std::snprintf(text, sizeof text, "mouse %s.%s %ld;", block->name ? block->name : "", item->name ? item->name : "",
                      long(target));
    else
        std::snprintf(text, sizeof text, "%s %s.%s %ld %ld;", command, block->name ? block->name : "",
                      item->name ? item->name : "", long(top < 1 ? 1 : top), long(target));
    ifmc *frame = ifdff_new_code_frame(c, nullptr, 1);
    if (!frame) return ifzmsg_issue(c, 61), 0;
    ifmi *cursor = frame->hifmi_head;
    const char *at = text;
    ifkint_parse_steps(c, &cursor, &at);
    // The frame starts at its first step, whatever the parser did with the cursor.
    frame->position = frame->hifmi_head;
    return 1;
}

void iftbf_update_scroll_bars(pifgc c, ifbk *block)
{
    ifkprg_scroll_bar *bar = block ? block->scroll_bar : nullptr;
    if (!bar) return;
    const ifbk_runtime *rt = block->runtime;
    const int32_t displayed = block->window.count > 0 ? block->window.count : 1;
    // An open query adds one windowful of room for records not yet fetched: 12 loaded with 5
    // displayed give 17, and 12 once it closes.
    const int32_t range = (rt ? int32_t(rt->records.size()) : 0) + (can_fetch(block) ? displayed : 0);
    const int32_t visible = displayed > range ? range : displayed;
    bar->minimum = 0;
    if (range > 0) {
        bar->maximum = range;
        bar->visible = visible;
        bar->position = block->window.first > 0 ? block->window.first - 1 : 0;
    } else {
        bar->maximum = 0;
        bar->visible = 1;
        bar->position = 0;
    }
    // The bar on the screen shows the same: one call sets its range, thumb and position.
    if (ut_context *tk = c && c->common ? c->common->application : nullptr; tk && bar->view) {
        ui_scrollbar_attrs a{};
        a.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE;
        a.minimum = int16_t(bar->minimum);
        a.maximum = int16_t(bar->maximum);
        a.thumbsize = int16_t(bar->visible);
        a.thumbvalue = int16_t(bar->position);
        uisbs(tk, static_cast<ui_view *>(bar->view), &a);
    }
}

int32_t iftbf_scroll_bar_off(pifgc, ifbk *block)
{
    ifkprg_scroll_bar *bar = block ? block->scroll_bar : nullptr;
    if (!bar || !bar->view) return 1;
    // Sets only the flag here; a bar without a view is refused with 1.
    bar->hidden = 1;
    return 0;
}

int32_t iftbf_scroll_bar_on(pifgc, ifbk *block)
{
    ifkprg_scroll_bar *bar = block ? block->scroll_bar : nullptr;
    if (!bar || !bar->view) return 1;
    bar->hidden = 0;
    return 0;
}

int32_t iftbf_relocate_ring(pifgc, iftbf_ring *ring)
{
    ring->count = 0;
    // Six words of 4 bytes are read from each record, so at least 24 bytes must resolve even if
    // the stated size is smaller.
    const uint32_t size = ring->record_size < 24 ? 24 : ring->record_size;
    // A link that names nothing ends the walk with success, so an empty first reference yields
    // count 0.
    for (uint32_t at = ring->first; !iffix_names_nothing(ring->image, at);) {
        if (ring->count >= ring->capacity) return 31;
        const unsigned char *record = iffix_resolve(ring->image, at, size);
        if (!record) return 31;
        // Catches a chain such as A, B, C, B, which never returns to the first record and would
        // otherwise run until the capacity is used up.
        for (int32_t i = 0; i < ring->count; ++i)
            if (ring->records[i].record == record) return 31;  // back to a record that is not the first
        iftbf_ring_record &out = ring->records[ring->count++];
        out.record = record;
        for (int32_t w = 0; w < 6; ++w) {
            const uint32_t reference = iffix_word(record + 4 * w);
            out.references[w] = iffix_names_nothing(ring->image, reference) ? nullptr
                                                                             : iffix_resolve(ring->image, reference, 1);
            // Null stands for both an empty word and a failed resolve; only the second is an
            // error. The count already includes this record, so on 31 the array is partly filled.
            if (!out.references[w] && !iffix_names_nothing(ring->image, reference)) return 31;
        }
        const uint32_t next = iffix_word(record);
        if (next == ring->first) break;
        at = next;
    }
    return 0;
}
