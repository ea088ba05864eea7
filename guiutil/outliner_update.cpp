// The outliner's helpers beside its record: the update-state word that batches node changes
// into one refresh, the command-sensitivity pass over menus, toolbars and the pop-up menu,
// rectangle and 16-bit scroll-offset helpers and the library's version.
//
// Entry points: vuskuss, vuskugs, vuskusm, vuskugw, vuskurc, vuskuru, vuskurx, vuskurn,
// vuskuco, vuskugv, vuskump.
#include "outliner_internal.h"

#include <algorithm>

// Batches node changes into one refresh and works out which commands suit the present selection.
// vuskuss sets and clears bits of the record's update_state, and clearing the last batching bit
// runs end_batch, which refreshes. sensitivity gathers capability bits from the selection, passes
// their address along in a VUSK_SENSITIVITY dispatch, then tests one bit for each command entry
// and enables or disables its items through set_item. The remaining functions stand alone: they
// convert and combine rectangles and split a scroll position into a 32-bit base and a 16-bit
// offset.
extern "C" const uint16_t vuskump[23] = {15, 16, 17, 18, 19, 20, 23, 24, 25, 26, 27, 28,
                                         29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 45};

namespace vusk {
namespace {

// A batch stays open while one of these is set; vuskuss calls end_batch only when all four are
// clear.
constexpr uint32_t kBatchBits = 0x1 | 0x4 | 0x20 | 0x80;
// The batching bits are not in this set, so reset drops an open batch without refreshing.
constexpr uint32_t kKeptOnReset = 0x8 | 0x100 | 0x200 | 0x400 | 0x800 | 0x2000;

void reset(vusk_outliner *o)
{
    o->update_state &= kKeptOnReset;
    o->pending_node = nullptr;
    o->pending_selection_mode = 0;
}

// One command-table entry as the caller lays it out.
struct command_entry {
    uint16_t id;
    // targets selects toolbar1 (0x1) and toolbar2 (0x2); places selects the uiwssi call (0x1), the
    // outliner's window (0x2) and the pop-up menu (0x4).
    uint8_t targets, places;
};

void set_item(ut_context *context, vusk_outliner *o, const command_entry &entry, uint16_t id, bool on,
              bool active, int forced)
{
    ui_menu_item_record item{};
    item.mask = 0x100;
    item.enabled = on ? 1 : 0;
    // Holds the result of the latest call made. The pop-up is updated only if no call was made or
    // the latest one returned zero or less, so the order of the calls matters.
    int last = -1;
    if ((entry.targets & 0x1) && o->toolbar1)
        last = uitbsi(context, o->toolbar1, id, &item);
    if ((entry.targets & 0x2) && o->toolbar2)
        last = uitbsi(context, o->toolbar2, id, &item);
    if ((entry.places & 0x1) && (active || forced))
        last = uiwssi(context, id, &item);
    if ((entry.places & 0x2) && o->window)
        last = uiwnsi(context, o->window, id, &item);
    if ((entry.places & 0x4) && o->popup && last <= 0)
        uipusi(context, static_cast<ui_popup *>(o->popup), id, &item);
}

}  // namespace

void sensitivity(ut_context *context, vusk_outliner *o, int forced)
{
    // These bits suppress the whole pass, even a forced one.
    if (o->update_state & (0x800 | 0x1000 | 0x4000))
        return;
    const bool active = o->window && uiwsga(context) != 0;
    uint32_t S = 0;
    bool seen_200 = false, all_a = true;
    int32_t selected = 0;
    for (vusk_node *n = o->selection_head; n; n = n->next_selected) {
        ++selected;
        vusk_node *c = n->first_child;
        // c ends as the first child without state 0x2, or null. Its bits count for the parent only
        // if the parent lacks 0x4000.
        while (c && (c->state & 0x2))
            c = c->next;
        const bool counts = c && !(n->state & 0x4000);
        const bool a = (n->state & 0x1000) || (counts && (c->state & 0x1000));
        if (c || (n->state & 0x10)) {
            const uint8_t box = vuskngs(context, o->view, n);
            S |= box == 1 ? 0x8 : box == 2 ? 0x4 : 0;
            S |= 0x30;
        }
        // 0x1 and 0x2000 are taken back by a second node with 0x200, or by a node without it that
        // follows the first.
        if (n->state & 0x200) {
            if (!seen_200)
                S |= 0x1 | (a ? 0x2000 : 0);
            else
                S &= ~(0x1u | 0x2000u);
            seen_200 = true;
        } else if (seen_200) {
            S &= ~(0x1u | 0x2000u);
        }
        const bool t400 = (n->state & 0x400) || (counts && (c->state & 0x400));
        if (t400)
            S |= 0x2 | (a ? 0x1000 : 0);
        if ((n->state & 0x800) || (counts && (c->state & 0x800)))
            S |= 0x200000;
        if (a) {
            if (n->state & 0x200)
                S |= 0x4000;
            // Both bits hold only while each node so far has a; the first one without it clears
            // them for good, as all_a never becomes true again.
            if (all_a)
                S |= 0x800 | (t400 ? 0x400 : 0);
        } else {
            all_a = false;
            S &= ~(0x800u | 0x400u);
        }
    }
    if (selected == 1)
        S |= 0x100;
    if (o->current_pane < o->pane_count && o->pane_top_node[o->current_pane])
        S |= 0x200;
    int32_t count = 0;
    if (vusk_node **grouped = selection_array(context, o, &count, 0, 0, 1)) {
        for (int32_t i = 0; i < count; ++i) {
            vusk_node *n = grouped[i];
            // Passes over a node only if it is unselected, carries 0x4000 and has a selected
            // parent.
            if (n->selected || !n->parent || !n->parent->selected || !(n->state & 0x4000)) {
                if (n->state & 0x2000) S |= 0x48000;
                if (n->state & 0x800) S |= 0x580000;
                S |= 0x30000;
            }
        }
        vuskfre(context, nullptr, grouped);
    }
    if (o->clipboard)
        S |= 0xc0;
    int32_t answer = 0;
    dispatch(context, o, VUSK_SENSITIVITY, nullptr, 0, 0, 0, &S, 0, 0, &answer);
    const auto *table = static_cast<const command_entry *>(o->commands);
    static const uint16_t standard[5] = {0x8003, 0x8004, 0x8006, 0x8005, 0x7009};
    bool own_ids = false;
    int shift = 0;
    for (uint16_t n = 0; table && n < o->command_count; ++n) {
        const command_entry &entry = table[n];
        uint16_t id;
        // Entries 10 to 14 have fixed ids. The others start on the vuskump table, so entry 0 with
        // mbase 1000 gets 1015, until an entry has an id of 70 or more or the table runs out; from
        // there on they use their own ids plus mbase.
        if (n >= 10 && n <= 14) {
            id = standard[n - 10];
        } else if (!own_ids && entry.id < 70 && n < 23) {
            id = uint16_t(vuskump[n] + o->mbase);
        } else {
            // A switch to own ids within the first 23 entries moves the tested bit up by one for
            // the rest: if entry 5 switches, it tests bit 6.
            if (!own_ids && n < 23)
                shift = 1;
            own_ids = true;
            id = uint16_t(entry.id + o->mbase);
        }
        // Shifting a 32-bit value by 32 or more is undefined, so entries beyond bit 31 get no bit
        // and end up disabled.
        const uint32_t bit = n + shift < 32 ? (1u << (n + shift)) : 0;
        set_item(context, o, entry, id, (S & bit) != 0, active, forced);
    }
}

// With a pending node, the node is refreshed into place if visible and selected if so asked before
// the closing refresh; without one, a resize is marked first.
void end_batch(ut_context *context, vusk_outliner *o)
{
    o->update_state &= ~US_DEFER;
    if (vusk_node *pending = o->pending_node) {
        if (is_visible(o, pending))
            refresh(context, o, 0);
        if (o->pending_selection_mode == 1)
            vuskns(context, o->view, pending, 1, 1);
    } else {
        o->resize_pending = 1;
    }
    refresh(context, o, 0);
}

// Closes a deferral that no batching bit holds open; otherwise clearing that bit in vuskuss ends
// it later.
void end_command_batch(ut_context *context, vusk_outliner *o)
{
    if (deferred(o) && !(o->update_state & kBatchBits))
        end_batch(context, o);
}

}  // namespace vusk

using namespace vusk;

extern "C" {

void vuskuss(ut_context *context, ui_view *view, uint32_t bit, int on)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return;
    // Bit 0, or another bit while US_FROZEN is set, does nothing but reset; US_FROZEN itself
    // resets and then goes on to be set or cleared.
    if (bit == 0 || bit == US_FROZEN || (o->update_state & US_FROZEN)) {
        reset(o);
        if (bit != US_FROZEN)
            return;
    }
    const bool is_set = (o->update_state & bit) != 0;
    // Calls do not nest: a bit set twice is cleared by one call.
    if (is_set == (on != 0))
        return;
    if (bit == US_SUSPENDED) {
        if (on) {
            // Resuming puts the saved word back whole, batching bits included, so bits changed
            // during the suspension are lost.
            o->saved_update_state = o->update_state;
            o->update_state = (o->update_state & ~kBatchBits) | US_SUSPENDED;
        } else {
            o->update_state = o->saved_update_state;
        }
        return;
    }
    if (on)
        o->update_state |= bit;
    else
        o->update_state &= ~bit;
    if (bit == 0x8 || bit == 0x40 || bit >= 0x100)
        return;
    // 0x2 opens a batch like the four batching bits but does not hold it open: clearing the last
    // of the four ends the batch even if 0x2 is still set.
    if (!(bit & (kBatchBits | 0x2)))
        return;
    if (!on && bit == 0x4 && !(o->update_state & 0x100))
        uivwad(context, o->view, nullptr);
    if (on) {
        o->pending_node = nullptr;
        o->pending_selection_mode = 1;
        o->update_state |= US_DEFER;
        return;
    }
    if (o->update_state & kBatchBits)
        return;
    end_batch(context, o);
}

uint32_t vuskugs(ut_context *context, ui_view *view)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return 0;
    // An open editor is reported as 0x40 without being stored in the word.
    return o->update_state | (o->editing ? 0x40u : 0u);
}

void vuskusm(ut_context *context, ui_view *view, int forced)
{
    if (vusk_outliner *o = record_of(context, view))
        sensitivity(context, o, forced);
}

vusk_node *vuskugw(ut_context *, ui_view *, vusk_node *node) { return surviving_neighbour(node); }

// Narrows to 16 bits, so the offsets must bring the position into range: x 40000 with offset
// -39000 gives 1000. Unlike in vuskuru, offsets may not be null.
void vuskurc(ui_rect *out, const vusk_rect *rect, const int32_t *offsets)
{
    out->x = int16_t(rect->x + offsets[0]);
    out->y = int16_t(rect->y + offsets[1]);
    out->width = int16_t(rect->width);
    out->height = int16_t(rect->height);
}

void vuskuru(vusk_rect *out, const ui_rect *rect, const int32_t *offsets)
{
    out->x = rect->x - (offsets ? offsets[0] : 0);
    out->y = rect->y - (offsets ? offsets[1] : 0);
    out->width = rect->width;
    out->height = rect->height;
}

void vuskurx(vusk_rect *out, const vusk_rect *a, const vusk_rect *b, int mode)
{
    // The intersection is not clamped: spans 0 to 10 and 20 to 25 give width -10, so a negative
    // size means no overlap.
    if (mode == 0) {
        const int32_t x = std::max(a->x, b->x), y = std::max(a->y, b->y);
        const int32_t right = std::min(a->x + a->width, b->x + b->width);
        const int32_t bottom = std::min(a->y + a->height, b->y + b->height);
        *out = vusk_rect{x, y, right - x, bottom - y};
        return;
    }
    // Other modes test the vertical spans only and leave x and y of out untouched. The +1 lets a
    // touching b count: a from 0 to 10 meets b starting at 10.
    if (a->y + a->height + 1 > b->y && b->y + b->height > a->y) {
        out->width = a->width;
        out->height = a->height;
    } else {
        out->width = out->height = 0;
    }
}

void vuskurn(vusk_rect *out, const vusk_rect *a, const vusk_rect *b)
{
    const int32_t x = std::min(a->x, b->x), y = std::min(a->y, b->y);
    const int32_t right = std::max(a->x + a->width, b->x + b->width);
    const int32_t bottom = std::max(a->y + a->height, b->y + b->height);
    *out = vusk_rect{x, y, right - x, bottom - y};
}

int vuskuco(int32_t *base, int16_t *offset, int32_t V, int32_t T, int32_t L)
{
    const int32_t B = *base, O = *offset;
    // Normally base plus offset becomes T. If the content would end above the view's bottom while
    // scrolled, its end is put there instead: V 100, L 300, T -250, base 0 and offset -150 give
    // -200, which is V - L.
    const int32_t candidate = (T + L - V < 0 && B + O < 0) ? V - L - B : T - B;
    if (candidate >= -32767 && candidate <= 0 && V + B - T >= -32767 && V + B - T <= 32766) {
        *offset = int16_t(candidate);
        return 0;
    }
    *offset = int16_t(-5 * V);
    *base = std::min(T, 0) + 5 * V;
    // A new base sits five V away from the position: V 100 and T -40000 give offset -500 and base
    // -39500. Near the start that would be positive, so T -300 gives base 0 and offset -300. The
    // result 1 tells the caller that the base was recomputed.
    if (*base > 0) {
        *base = 0;
        *offset = int16_t(std::min(T, 0));
    }
    return 1;
}

void vuskugv(const char **title, int32_t numbers[6])
{
    static const int32_t version[6] = {1, 2, 4, 0, 0, 0};
    if (title)
        *title = "Quendal Tools GUI Utilities";
    if (numbers)
        std::copy(version, version + 6, numbers);
}

}  // extern "C"
