// What every item event procedure shares. A procedure never runs engine work: it queues a
// trigger frame, a "mouse" step or a deferred built-in call in the engine context, sets the
// pending input to "run the queued work" and asks the toolkit to leave its loop, so that the
// engine runs what was queued once the loop hands back. While the services context keeps the
// loop running (a modal loop of the runtime's own), the work is queued and waits.
//
// Invariants:
//  1. The pending focus view is set only by iw_request_focus and cleared by that view's focus
//     event, so a focus arrival the engine caused is never taken for the operator's.
//  2. IW_FORCING_FOCUS is set only around a call of a give-focus method.
//  3. A refused cursor move leaves the focus on the current item and beeps once.
#include <cstdio>
#include <cstring>

#include "ic.h"
#include "icvbaf.h"
#include "iffix.h"
#include "ifkzqn.h"
#include "item_types.h"
#include "iq.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "item_events.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"

namespace {

constexpr int32_t kWhenMouseDown = 80, kWhenMouseUp = 93, kWhenMouseClick = 106, kWhenMouseDoubleClick = 107,
                  kWhenMouseEnter = 116, kWhenMouseLeave = 117, kWhenMouseMove = 118, kKeyPrint = 35;
// The deferred built-in call a queued item action is.
constexpr int32_t kDeferredAction = -81;
// Trigger flag: fires in enter-query mode too.
constexpr uint32_t kFiresInQuery = 0x8;

ut_context *toolkit(pifgc c) { return c->common ? c->common->application : nullptr; }
// iw_key_event uses this to decide whether it has to translate keys itself.
bool character_mode(pifgc c)
{
    return c->common && (c->common->platform_kind == ICPL_CHARACTER || c->common->platform_kind == ICPL_BLOCK);
}
// Asks the current run, not an item's block as iwit_query_mode does.
bool query_mode(pifgc c) { return c->current_run && c->current_run->query_state; }

ifbk *first_block(const iffm *form) { return form ? form->blocks : nullptr; }

// The window of an item's canvas (none for a canvas in no window).
iwwn *item_window(pifgc c, const iffi_item *item)
{
    iwvch *canvas = item ? iwwn_item_canvas(c, item) : nullptr;
    return canvas && !(canvas->flags & IWVC_IN_ROOT) ? canvas->iwvc_wnd : nullptr;
}

bool modal(const iwwn *w) { return w && (w->iwwn_flg & IWWN_KIND_BIT); }

// Record numbers start at 1, so 0 can mean that the record was not found. Records are matched by
// address: the one at index 0 gives 1.
int32_t record_number_of(ifbk *block, const void *record)
{
    if (!block || !block->runtime || !record) return 0;
    // The query record is the one row a block in enter-query mode shows.
    if (block->runtime->query_mode && record == &block->runtime->query_record) return 1;
    const auto &records = block->runtime->records;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i] == record) return int32_t(i + 1);
    return 0;
}

// A code frame of engine steps (the engine picks the enter-query key map in enter-query mode).
ifmc *new_step_frame(pifgc c, uint16_t extra)
{
    // The extra flags are added to those the new frame already carries. Null is passed on for the
    // caller to report.
    ifmc *f = ifdff_new_code_frame(c, nullptr, 1);
    if (f) f->flags = uint16_t(f->flags | extra);
    return f;
}

}  // namespace

bool iw_item_mouse_navigates(const iffi_item *item) { return item && !(item->iffi_flg & IW_ITEM_NO_MOUSE_NAVIGATE); }

// Tells which mouse events are worth handing on, as bits: having any one of the four button
// triggers sets IW_MOUSE_BUTTONS. Enter-query mode is not considered here; iw_item_trigger applies
// that rule.
int32_t iw_mouse_interest(pifgc c, iffi_item *item)
{
    if (!item) return 0;
    ifbk *block = iffix_item_block(c, item);
    const auto has = [&](int32_t kind) { return ifzmac_find_trigger(c, kind, block, item) != nullptr; };
    int32_t flags = 0;
    if (has(kWhenMouseDown) || has(kWhenMouseUp) || has(kWhenMouseClick) || has(kWhenMouseDoubleClick))
        flags |= IW_MOUSE_BUTTONS;
    if (has(kWhenMouseMove)) flags |= IW_MOUSE_MOVES;
    if (has(kWhenMouseEnter) || has(kWhenMouseLeave)) flags |= IW_MOUSE_ENTERS;
    return flags;
}

// Finds where the cursor is, or where it would start. Without a current item in the run, the first
// block with a navigable item supplies the item and its current record. The record can be null
// even when the answer is true.
bool iw_current_place(pifgc c, iffi_item **item, const void **record)
{
    ifxc *run = c->current_run;
    *item = run ? run->item : nullptr;
    *record = run ? run->record : nullptr;
    if (*item) return true;
    for (ifbk *b = first_block(c->ifgc_cfm); b;) {
        if (iffi_item *i = iffrf_first_navigable_item(c, b)) {
            *item = i;
            *record = b->runtime ? b->runtime->current : nullptr;
            return true;
        }
        // The blocks may form a ring, so coming back to the first block ends the search just as a
        // null link does.
        b = b->next == c->ifgc_cfm->blocks ? nullptr : b->next;
    }
    return false;
}

// Turns the slot's row, counted from 0, into a record number counted from 1: with a first shown
// record of 5, row 2 is record 7. The item's own window takes precedence over the block's, as in
// iwit_row_count.
int32_t iw_slot_record_number(pifgc c, const iw_slot &slot)
{
    ifbk *block = iffix_item_block(c, slot.item);
    const ifbk_window *w = slot.item->window ? slot.item->window : block ? &block->window : nullptr;
    int32_t first = w && w->first > 0 ? w->first : 0;
    // Without a window position the block's top record serves, and record 1 when that is not set
    // either.
    if (!first && block && block->runtime) first = block->runtime->top_record > 0 ? block->runtime->top_record : 1;
    return slot.row + (first > 0 ? first : 1);
}

// Marks queued work as pending and asks the toolkit loop to end. Whatever is to run should be
// queued before this call.
void iw_leave_loop(pifgc c)
{
    c->pending_kind = IFGC_ACTION_OPERATOR;
    c->pending_code = -3;
    // The pending input stays set here, so the work is still noticed once the loop ends for
    // another reason.
    if (c->common && (c->common->icgc_flg & IW_KEEP_LOOP)) return;
    if (ut_context *tk = toolkit(c)) uiwsqu(tk);
}

// Sets the mark that makes the next iw_sync_focus leave the focus alone. It lives on the form's
// screen and is dropped silently when there is none.
void iw_keep_focus(pifgc c, bool on)
{
    if (iffm *form = c->ifgc_cfm; form && form->screen) form->screen->keep_focus = on;
}

bool iw_keeps_focus(pifgc c) { return c->ifgc_cfm && c->ifgc_cfm->screen && c->ifgc_cfm->screen->keep_focus; }

// Moves the focus on the engine's behalf. The pending mark must be set before the toolkit call,
// because the focus event compares its view with it.
void iw_request_focus(pifgc c, const iw_slot *, ui_view *view)
{
    ut_context *tk = toolkit(c);
    if (!tk || !view) return;
    ui_window *w = uivwgw(tk, view);
    // A view that already has the focus is left alone, unless iw_focus_current_item is forcing the
    // move.
    if (w && uifso(tk, w) == view && !(c->ifgc_flg & IW_FORCING_FOCUS)) return;
    c->pending_focus_view = view;
    uifst(tk, view);
}

// Answering true uses up the mark, so a second call for the same arrival answers false. Call it
// once per focus event and keep the result.
bool iw_engine_caused_focus(pifgc c, ui_view *view)
{
    if (!c->pending_focus_view || c->pending_focus_view != view) return false;
    c->pending_focus_view = nullptr;
    return true;
}

bool iw_operator_focus(pifgc c, const iw_slot &slot)
{
    // This test comes first because it also clears the mark, which must happen even while a
    // recording is being replayed.
    if (iw_engine_caused_focus(c, slot.view)) return false;
    // Focus events come through the toolkit's queue: one for a view that has lost the focus
    // again since is an old move of the engine's, and while a recording is replayed the real
    // focus moves are none of the operator's.
    if (c->ifgc_flg & IFGC_PLAYING) return false;
    return iw_view_focused(c, slot);
}

// Hands the focus to the current item through its type's take_focus method, after renewing the
// item hint. The record may be on no displayed row, in which case the method gets row -1.
void iw_focus_current_item(pifgc c)
{
    iffi_item *item = nullptr;
    const void *record = nullptr;
    if (!iw_current_place(c, &item, &record)) return;
    const iffix_item_type *type = iffix_item_type_of(c, item);
    ifzsys_hint_invalidate(c, nullptr);
    ifzsys_show_item_hint(c, item);
    // The flag makes iw_request_focus go through even for a view the toolkit already reports as
    // focused. It is cleared again straight after the method.
    c->ifgc_flg |= IW_FORCING_FOCUS;
    if (type && type->take_focus) {
        auto *node = const_cast<ifrc_record *>(static_cast<const ifrc_record *>(record));
        type->take_focus(c, node, item, iwit_record_row(c, item, node));
    }
    c->ifgc_flg &= ~IW_FORCING_FOCUS;
}

// Restores the focus in three steps: the window, its content view, then the item. An item whose
// canvas is in no window gets the last step only.
void iw_return_focus(pifgc c)
{
    iffi_item *item = nullptr;
    const void *record = nullptr;
    if (!iw_current_place(c, &item, &record)) return;
    // The window system gave the keyboard to the modal window that just went: the form's window
    // takes it again, and its content lets it go on to the item.
    if (ut_context *tk = toolkit(c))
        if (iwwn *w = item_window(c, item); w && w->window) {
            uiwnra(tk, w->window);
            if (ui_view *content = uiwngc(tk, w->window)) uifst(tk, content);
        }
    iw_focus_current_item(c);
}

// Brings the toolkit's focus in line with the run's current item. Unlike iw_focus_current_item, it
// does not set IW_FORCING_FOCUS and does nothing when the run has no current item.
void iw_sync_focus(pifgc c)
{
    iffm *form = c->ifgc_cfm;
    ifxc *run = c->current_run;
    if (!form || !form->screen || !run || !run->item || !toolkit(c)) return;
    // The synchronisation right after the operator put the focus somewhere leaves it there.
    if (form->screen->keep_focus) {
        // The mark works once: this call uses it up, and the next one moves the focus again.
        form->screen->keep_focus = false;
        return;
    }
    auto *record = const_cast<ifrc_record *>(static_cast<const ifrc_record *>(run->record));
    const int32_t row = iwit_record_row(c, run->item, record);
    const iffix_item_type *type = iffix_item_type_of(c, run->item);
    // A current record that is scrolled out of view has no widget to focus, so the focus stays
    // where it is.
    if (row < 0 || !type || !type->take_focus) return;
    // The caret's row is brought into view first.
    if (type->row_widget)
        if (ui_view *widget = type->row_widget(c, record, run->item, row)) iwwnie_scroll_to_item(c, run->item, widget);
    type->take_focus(c, record, run->item, row);
}

// Asks for a cursor move to the clicked item and record. It returns 1 when the move is refused or
// no frame can be made, and 0 when it was queued or there is nothing to do. The cursor itself has
// not moved when this returns.
int32_t iw_mouse_navigate(pifgc c, iffi_item *item, int32_t record, const iw_slot *, int32_t leave_loop)
{
    iffi_item *current = nullptr;
    const void *current_record = nullptr;
    if (!item || !iw_current_place(c, &current, &current_record)) return 0;
    ifbk *block = iffix_item_block(c, item);
    ifbk *current_block = iffix_item_block(c, current);
    const int32_t current_number = record_number_of(current_block, current_record);
    // A click on the item and record that are already current needs no move, and leaves any
    // message on display.
    if (item == current && record == current_number) return 0;
    iwwn *target_window = item_window(c, item), *current_window = item_window(c, current);
    itcn_clear_message(c->common);
    const int32_t limit = c->ifgc_cfm ? c->ifgc_cfm->mouse_limit : 0;
    const bool other_block = block != current_block;
    // Limit 1 refuses each move, limit 2 and enter-query mode refuse leaving the current record,
    // and limit 3 refuses leaving the block. With limit 2 and record 3 current, a click in record
    // 4 of the same block is refused. A modal current window also refuses a move to another
    // window.
    bool refused = limit == 1 || ((limit == 2 || query_mode(c)) && (other_block || record != current_number)) ||
                   (limit == 3 && other_block) || (modal(current_window) && current_window != target_window);
    // A click into a different window that is modal is turned down without a beep: the focus just
    // goes back to the current item.
    if (!refused && modal(target_window) && target_window != current_window) {
        iw_focus_current_item(c);
        return 1;
    }
    if (!refused) {
        char step[256];
        // The move is written as a step in text form, such as "mouse EMP.ENAME 3;", and parsed
        // into the new frame.
        std::snprintf(step, sizeof step, "mouse %s.%s %d;", block && block->name ? block->name : "",
                      item->name ? item->name : "", record);
        ifmc *frame = new_step_frame(c, 0);
        if (!frame) return ifzmsg_issue(c, 61), 1;
        ifmi *cursor = frame->hifmi_head;
        const char *text = step;
        ifkint_parse_steps(c, &cursor, &text);
        // Parsing works through its own cursor, so the frame's position is set to the head for
        // execution to begin at the first step.
        frame->position = frame->hifmi_head;
        // A caller that passes 0 has to call iw_leave_loop itself once it has queued the rest of
        // its work.
        if (leave_loop) iw_leave_loop(c);
        return 0;
    }
    iw_focus_current_item(c);
    if (ut_context *tk = toolkit(c)) {
        uiwsbl(tk);
        // When the refused click was in another window, that window may have come to the front, so
        // the current item's window is activated again.
        if (current_window && current_window != target_window && current_window->window) {
            uiwnra(tk, current_window->window);
            if (ui_view *content = uiwngc(tk, current_window->window)) uifst(tk, content);
        }
    }
    return 1;
}

// Finds the trigger that would fire for the item. In enter-query mode a trigger without the
// matching flag counts as absent, so callers need no check of their own.
const ifzmac_trigger_entry *iw_item_trigger(pifgc c, iffi_item *item, int32_t kind)
{
    const ifzmac_trigger_entry *t = ifzmac_find_trigger(c, kind, iffix_item_block(c, item), item);
    if (t && query_mode(c) && !(t->definition_flags & kFiresInQuery)) return nullptr;
    return t;
}

// Queues a trigger frame for an item that need not be the current one. Null means there was no
// run, no trigger or no frame.
ifmc *iw_fire_item_trigger(pifgc c, iffi_item *item, const ifzmac_trigger_entry *trigger, int32_t mode, int32_t flag)
{
    ifxc *run = c->current_run;
    if (!run || !trigger) return nullptr;
    iffi_item *saved_item = run->item;
    ifbk *saved_block = run->block;
    // The run points at the item while the frame is being made, and is put back below whether or
    // not that worked, so the operator's place does not change.
    run->item = item;
    run->block = iffix_item_block(c, item);
    ifmc *frame = ifdff_new_trigger_frame(c, trigger, mode, flag);
    if (frame) {
        frame->item = item;
        frame->block = run->block;
    }
    run->item = saved_item;
    run->block = saved_block;
    return frame;
}

// Queues a deferred built-in call with the arguments item name, record number, number and optional
// text. It does not leave the loop; the caller does that with iw_leave_loop.
int32_t iw_queue_item_action(pifgc c, iffi_item *item, int32_t record, int32_t number, int32_t with_text,
                             const char *text)
{
    ifmc *frame = new_step_frame(c, IFMC_ABANDON);
    if (!frame) return ifzmsg_issue(c, 61);
    ifbk *block = iffix_item_block(c, item);
    char name[256];
    std::snprintf(name, sizeof name, "%s.%s", block && block->name ? block->name : "", item->name ? item->name : "");
    ifma *chain = ifma_new_text_arg(c, name, std::strlen(name));
    ifma *last = chain;
    // Appends to the chain through last. If an argument cannot be made, the whole chain is freed
    // and both pointers become null, which turns the later calls into no-ops and leads to message
    // 61 below.
    const auto add = [&](ifma *node) {
        if (!last) return;
        if (!node) {
            ifma_free_args(c, chain);
            chain = last = nullptr;
            return;
        }
        last->ifma_nxt = node;
        last = node;
    };
    add(ifma_new_number_arg(c, record));
    add(ifma_new_int_arg(c, number));
    // With with_text set, a null text still goes in as an empty argument, so the called function
    // sees four arguments and not three.
    if (with_text) add(ifma_new_text_arg(c, text ? text : "", text ? std::strlen(text) : 0));
    if (!chain) return ifzmsg_issue(c, 61);
    ifmi *cursor = frame->hifmi_head;
    const int32_t status = iftm_push_entry(c, &cursor, kDeferredAction, chain);
    frame->position = frame->hifmi_head;
    return status;
}

// Lets the engine translate a key. Outside character and block mode it does nothing unless
// all_platforms is set.
void iw_key_event(pifgc c, ui_event *event, iffi_item *item, int32_t all_platforms)
{
    if (!all_platforms && !character_mode(c)) return;
    const int32_t take = ifrg_translate_key(c, event, 1);
    // For code 27 the answer word is set to 0 and the rest is skipped: the loop is not left and
    // the message line stays.
    if (c->pending_code == 27) {
        event->word[7] = 0;
        return;
    }
    // The translation answers whether the toolkit still has the key; a key that became an
    // engine function must reach the engine too, or a widget that takes its own keys (an OLE
    // container) would hold every function key of the form in the toolkit's loop.
    const bool queued = c->pending_kind == IFGC_ACTION_OPERATOR && c->pending_code > 0;
    if (take || queued)
        if (ut_context *tk = toolkit(c)) uiwsqu(tk);
    // Printing without a key trigger keeps the message on display; any other key clears it.
    const bool print_without_trigger =
        c->pending_code == IFMI_PRINT && !ifzmac_find_trigger(c, kKeyPrint, item ? iffix_item_block(c, item) : nullptr, item);
    if (!print_without_trigger) itcn_clear_message(c->common);
}

// Passes a character event to the key translation as a key event. Words 1 to 6 are copied to a
// local event, so the caller's event keeps its own code, and only the answer in word 7 is written
// back.
void iw_character_event(pifgc c, ui_event *event, iffi_item *item, int32_t leave, int32_t answer_one)
{
    ui_event key{};
    key.word[0] = UIEV_KEY;
    for (int i = 1; i < 7; ++i) key.word[i] = event->word[i];
    itcn_clear_message(c->common);
    const int32_t take = ifrg_translate_key(c, &key, 1);
    if (take && leave)
        if (ut_context *tk = toolkit(c)) uiwsqu(tk);
    (void)item;
    event->word[7] = answer_one ? 1 : key.word[7];
}

void iw_item_mouse(pifgc c, const iw_slot &slot, const ui_event *event)
{
    iwutme_mouse_event(c, slot.item, iwwn_item_canvas(c, slot.item), event, slot.row);
}

// Posts an event to the view itself, so that the follow-up runs after the present event has been
// dealt with. iw_button_press_event receives it.
void iw_post_follow_up(pifgc c, const iw_slot &slot)
{
    ut_context *tk = toolkit(c);
    if (!tk || !slot.view) return;
    ui_event e{};
    e.word[0] = IW_FOLLOW_UP;
    e.word[1] = reinterpret_cast<uintptr_t>(slot.view);
    // The size passed covers two words, the event code and the view.
    uieqvwd(tk, slot.view, &e, 2 * sizeof(uintptr_t));
}

// Completes a click: an item that takes mouse navigation becomes the target of a move, and any
// other hands the focus back to the current item.
void iw_follow_up(pifgc c, const iw_slot &slot)
{
    if (iw_item_mouse_navigates(slot.item)) {
        iw_mouse_navigate(c, slot.item, iw_slot_record_number(c, slot), &slot, 1);
        return;
    }
    iw_focus_current_item(c);
}

// Handles the events that button-like items share. An answer of -1 means that the event is not one
// of these and the caller must deal with it; 0 and 1 are final answers for the toolkit.
int iw_button_common_event(pifgc c, const iw_slot &slot, ui_event *event)
{
    switch (uint32_t(event->word[0])) {
    case UIEV_FOCUS_PATH_IN:
        // Only an arrival the operator caused protects the focus from the next synchronisation; a
        // move made by the engine needs no protection.
        if (iw_operator_focus(c, slot)) iw_keep_focus(c, true);
        ifzsys_hint_invalidate(c, nullptr);
        ifzsys_show_item_hint(c, slot.item);
        return 1;
    case UIEV_FOCUS_PATH_OUT: iw_keep_focus(c, false); return 1;
    case UIEV_KEY: iw_key_event(c, event, slot.item, 0); return 0;
    case 4117: iw_character_event(c, event, slot.item, 1, 0); return 1;
    case UIEV_FOCUS_IN:
    case UIEV_FOCUS_OUT:
    case UIEV_MOTION: iw_item_mouse(c, slot, event); return 0;
    default: return -1;
    }
}

// Follows a press through two bits of the caller's state. With pressed 1 and follow_up 2, the
// state goes from 0 to 1 on button down, to 2 on release, and back to 0 when the posted follow-up
// arrives. An answer of -1 leaves the event to the caller.
int iw_button_press_event(pifgc c, const iw_slot &slot, ui_event *event, uint8_t &state, uint8_t pressed,
                          uint8_t follow_up)
{
    const uint32_t code = uint32_t(event->word[0]);
    const auto interest = [&] { return iw_mouse_interest(c, slot.item); };
    switch (code) {
    case UIEV_BUTTON_DOWN:
        state |= pressed;
        if (interest() & IW_MOUSE_BUTTONS) iw_item_mouse(c, slot, event);
        return 0;
    case UIEV_BUTTON_UP:
    case UIEV_CAPTURE_END:
        // A release and the end of the mouse capture can both follow one press. Whichever comes
        // first clears the pressed bit, so the follow-up is posted once.
        if (state & pressed) {
            iw_keep_focus(c, false);
            state = uint8_t((state & ~pressed) | follow_up);
            iw_post_follow_up(c, slot);
        }
        if (code == UIEV_BUTTON_UP && (interest() & IW_MOUSE_BUTTONS)) iw_item_mouse(c, slot, event);
        if (code == UIEV_CAPTURE_END) c->ifgc_flg &= ~IW_MOUSE_HELD;
        return 0;
    case IW_FOLLOW_UP:
        // A follow-up whose bit is no longer set is swallowed without moving the cursor.
        if (state & follow_up) {
            state &= uint8_t(~follow_up);
            iw_follow_up(c, slot);
        }
        return 1;
    default: return -1;
    }
}

// Aborts the process unless a recording is being replayed; source names the caller in the message.
void iw_assert_replay(pifgc c, const char *source)
{
    if (c->ifgc_flg & IFGC_PLAYING) return;
    std::fprintf(stderr, "%s: assertion failed: ((((pifgc)->ifgc_flg)&((((ifgcf)0x01000000)))) != 0)\n", source);
    std::abort();
}

// Must run before a record's value is changed, and a nonzero status means that the change could
// not begin. The record must not be null.
int32_t iw_begin_change(pifgc c, iffi_item *item, ifrc_record *record)
{
    ifbk *block = iffix_item_block(c, item);
    // The query record holds search conditions and not a database row, so there is nothing to
    // lock.
    if (!block || !block->runtime || record == &block->runtime->query_record) return 0;
    // A record read from the database is locked and marked before its first change.
    if ((record->flags & IFRC_LOCKED) || !(record->flags & IFRC_FROM_DATABASE)) return 0;
    return ifkupd_begin_change(c, block, record, item, 1, 1, 1);
}

bool iw_view_focused(pifgc c, const iw_slot &slot)
{
    ut_context *tk = toolkit(c);
    ui_window *w = tk && slot.view ? uivwgw(tk, slot.view) : nullptr;
    return w && uifso(tk, w) == slot.view;
}

// An item on no canvas is not windowless: only a canvas flagged as lying in the root counts.
bool iw_windowless(pifgc c, const iffi_item *item)
{
    iwvch *canvas = iwwn_item_canvas(c, item);
    return canvas && (canvas->flags & IWVC_IN_ROOT);
}

// Both item and record must match, so the same item in another row is not current.
bool iw_is_current(pifgc c, const iffi_item *item, const void *record)
{
    iffi_item *current = nullptr;
    const void *current_record = nullptr;
    return iw_current_place(c, &current, &current_record) && current == item && current_record == record;
}

// Notes a click only while a recording is being made, and stores the record number and not the
// row, so that it does not depend on scrolling.
void iw_record_click(pifgc c, const iw_slot &slot, const char *text)
{
    if (!(c->ifgc_flg & IFGC_RECORDING) || !c->ifgc_cfm) return;
    iqfint_record_event(c, c->ifgc_cfm, iffix_item_block(c, slot.item), slot.item, iw_slot_record_number(c, slot),
                        text);
}

// Runs what iw_queue_item_action queued, through the type's do_function. An answer of 1 means that
// the type has no such function or there is no record.
int32_t iw_apply_item_action(pifgc c, iffi_item *item, ifrc_record *record, int32_t number, const char *text)
{
    // The item type's own deferred-change function: the item's name, the record, the number
    // and the text, as the runtime function's arguments.
    const iffix_item_type *type = iffix_item_type_of(c, item);
    if (!type || !type->do_function || !record) return 1;
    char number_text[16];
    std::snprintf(number_text, sizeof number_text, "%d", int(number));
    // The record's place in the list is left empty because the record itself is passed alongside.
    // The count is 3 without a text, so the null in the fourth place is not counted.
    const char *arguments[4] = {item->name, "", number_text, text};
    return type->do_function(c, record, item, iwit_record_row(c, item, record), kDeferredAction, arguments,
                             text ? 4 : 3);
}

// ---- display items

int iw_display_item_event(ut_context *, ui_event *event, void *data)
{
    // Display items do not take part in navigation by mouse: their events serve the focus mark,
    // the mouse triggers and the held-button flag.
    auto *slot = static_cast<iw_slot *>(data);
    if (!slot || !slot->engine || !slot->item) return 0;
    pifgc c = slot->engine;
    const uint32_t code = uint32_t(event->word[0]);
    // A view destroyed with its form: the item and its triggers may already be gone.
    if (code == UIEV_DESTROY) return 0;
    // Triggers are looked up on demand, after the destroy check above, because a lookup needs the
    // item and its block.
    const auto interest = [&] { return iw_mouse_interest(c, slot->item); };
    switch (code) {
    // Called for its side effect: the mark is used up on arrival and cannot be matched with a
    // later event.
    case UIEV_FOCUS_PATH_IN: iw_engine_caused_focus(c, slot->view); return 1;
    case UIEV_FOCUS_IN:
    case UIEV_FOCUS_OUT:
        if (interest() & IW_MOUSE_ENTERS) iw_item_mouse(c, *slot, event);
        return 1;
    case UIEV_BUTTON_DOWN:
    case UIEV_BUTTON_UP:
        if (interest() & IW_MOUSE_BUTTONS) iw_item_mouse(c, *slot, event);
        return 1;
    case UIEV_MOTION:
        if (interest() & IW_MOUSE_MOVES) iw_item_mouse(c, *slot, event);
        return 1;
    case UIEV_CAPTURE_END: c->ifgc_flg &= ~IW_MOUSE_HELD; return 1;
    default: return 0;
    }
}

// ---- item display services

const char *iwed_pattern_name(int32_t pattern) { return icvbaf_pattern_name(pattern); }

// Maps an item type to its place in the table of class defaults. The kind separates two widgets of
// one type, for example a list drawn as a text list (nonzero) or as a pop list (0). Types without
// a widget class give -1, which must be checked before indexing.
int32_t iweigv_class_index(int32_t type, int32_t kind)
{
    switch (type) {
    case IFFI_CHART_ITEM: return IWEIGV_CLASS_CHART;  // a drawn view
    case IFFI_CHECKBOX: return IWEIGV_CLASS_CHECK_BOX;
    case IFFI_DISPLAY_ITEM: return IWEIGV_CLASS_DISPLAY_ITEM;
    case IFFI_TEXT_ITEM: return kind ? IWEIGV_CLASS_TEXT_EDIT : IWEIGV_CLASS_TEXT_FIELD;
    case IFFI_IMAGE: return IWEIGV_CLASS_IMAGE;
    case IFFI_OLE_CONTAINER: return IWEIGV_CLASS_OLE_CONTAINER;
    case IFFI_BUTTON: return kind ? IWEIGV_CLASS_ICON_BUTTON : IWEIGV_CLASS_PUSH_BUTTON;  // an iconic button is drawn
    case IFFI_LIST: return kind ? IWEIGV_CLASS_TEXT_LIST : IWEIGV_CLASS_POP_LIST;
    case IFFI_RADIO_GROUP: return IWEIGV_CLASS_RADIO_BUTTON;
    case IFFI_USER_AREA: return IWEIGV_CLASS_USER_AREA;
    case IFFI_CUSTOM_CONTROL: return IWEIGV_CLASS_CUSTOM_CONTROL;
    default: return -1;
    }
}

namespace {

// A canvas in the root counts as having no attribute of its own, whatever its definition says. An
// empty attribute name counts as none.
bool has_own_attribute(const iwvch *canvas)
{
    const bool windowless = canvas->flags & IWVC_IN_ROOT;
    return !windowless && canvas->definition && canvas->definition->attribute && *canvas->definition->attribute;
}

// A throw-away widget of the class, 10 by 10, labelled.
ui_view *class_widget(ut_context *tk, ui_view *parent, int32_t index)
{
    // The caller owns the widget and must destroy it, as iweigv_class_defaults does after reading
    // its attributes.
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE;
    v.width = v.height = 10;
    ui_string label{const_cast<char *>("X"), 1, 0};
    switch (index) {
    case IWEIGV_CLASS_CHECK_BOX: {
        ui_checkbox_attrs a{};
        a.mask = 0x1, a.label = label;
        return uicbc(tk, parent, &v, &a);
    }
    case IWEIGV_CLASS_TEXT_FIELD: {
        ui_field_attrs a{};
        return uific(tk, parent, &v, &a);
    }
    case IWEIGV_CLASS_PUSH_BUTTON: {
        ui_pushb_attrs a{};
        a.mask = 0x1, a.label = label;
        return uipbc(tk, parent, &v, &a);
    }
    case IWEIGV_CLASS_POP_LIST: {
        ui_poplist_attrs a{};
        return uiplc(tk, parent, &v, &a);
    }
    case IWEIGV_CLASS_RADIO_BUTTON: {
        ui_radio_attrs a{};
        a.mask = 0x1, a.label = label;
        return uirdc(tk, parent, &v, &a);
    }
    case IWEIGV_CLASS_TEXT_EDIT: {
        ui_tedit_attrs a{};
        return uitec(tk, parent, &v, &a);
    }
    case IWEIGV_CLASS_TEXT_LIST: {
        ui_tlist_attrs a{};
        return uitlc(tk, parent, &v, &a);
    }
    case IWEIGV_CLASS_OLE_CONTAINER: return nullptr;  // the container view is the OLE add-on's
    // Classes without a toolkit control of their own are measured on a plain drawn view.
    default: return uivwc(tk, uidnvc(), parent, &v, nullptr);
    }
}

}  // namespace

// Measures a widget class's default look once per form by creating a sample, reading its
// attributes and destroying it. It returns 0 when the defaults are known or not needed, and 1 when
// they could not be had.
int32_t iweigv_class_defaults(pifgc c, iwvch *canvas, int32_t type, int32_t kind)
{
    const int32_t index = iweigv_class_index(type, kind);
    if (index < 0 || !canvas) return 1;
    if (has_own_attribute(canvas)) return 0;
    iffm *form = canvas->iwvc_wnd ? canvas->iwvc_wnd->iwwn_par : c->ifgc_cfm;
    if (!form || !form->screen) return 1;
    iw_class_default &entry = form->screen->class_defaults[index];
    // A foreground of -1 marks an entry that has not been measured yet, so each later call for the
    // class ends here.
    if (entry.foreground != -1) return 0;
    ut_context *tk = toolkit(c);
    ui_view *parent = iwvc_draw_view(canvas);
    ui_view *view = tk && parent ? class_widget(tk, parent, index) : nullptr;
    if (!view) return 1;
    ui_view_attrs a{};
    a.mask = UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN | UIVA_FONT;
    if (uivwg(tk, view, &a) == 0) {
        entry.foreground = a.foreground;
        entry.background = a.background;
        // Text from the toolkit may carry a negative length, meaning that it ends at its null
        // byte. It is copied into the entry before uivwf releases the attributes.
        entry.pattern.assign(a.pattern.text ? a.pattern.text : "",
                             a.pattern.text ? (a.pattern.length < 0 ? std::strlen(a.pattern.text) : size_t(a.pattern.length)) : 0);
        entry.font = a.font;
        ui_font_request r{};
        r.mask = UIFNR_FACE | UIFNR_SIZE;
        // The font's face and size are extras: if they cannot be read, the entry still counts as
        // measured.
        if (a.font && uifng(tk, static_cast<ui_font *>(a.font), &r) == 0) {
            if (r.face.text) entry.font_name.assign(r.face.text, r.face.length < 0 ? std::strlen(r.face.text) : size_t(r.face.length));
            entry.font_size = r.size;
            uifnf(tk, &r);
        }
        uivwf(tk, &a);
    }
    uivwd(tk, view);
    // If the attributes could not be read, the foreground is still -1, so this call reports 1 and
    // the next one measures again.
    return entry.foreground == -1 ? 1 : 0;
}

// Fills in the class's default colours and font for a new widget. It returns 1 only for an unknown
// class or a missing canvas; if the defaults cannot be measured it returns 0 and leaves the
// attributes as they were.
int32_t iweigv_item_visual_attrs(pifgc c, iwvch *canvas, int32_t type, int32_t kind, ui_view_attrs *attrs)
{
    const int32_t index = iweigv_class_index(type, kind);
    if (index < 0 || !canvas) return 1;
    // A canvas's own attribute gives the widget its look when the item's attributes are applied.
    if (has_own_attribute(canvas)) return 0;
    iffm *form = canvas->iwvc_wnd ? canvas->iwvc_wnd->iwwn_par : c->ifgc_cfm;
    if (!form || !form->screen || iweigv_class_defaults(c, canvas, type, kind) != 0) return 0;
    const iw_class_default &entry = form->screen->class_defaults[index];
    attrs->mask |= UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_FONT;
    attrs->foreground = entry.foreground;
    attrs->background = entry.background;
    attrs->font = entry.font;
    // Without a measured font the font bit is taken out again, so the toolkit is not handed a null
    // font.
    if (!entry.font) attrs->mask &= ~UIVA_FONT;
    // A check box's own control paints its face until a visual attribute gives it colours:
    // the kind's defaults are its font.
    if (type == IFFI_CHECKBOX) attrs->mask &= ~uint32_t(UIVA_FOREGROUND | UIVA_BACKGROUND);
    return 0;
}

// Queues a window event for the form's trigger of the given kind. It returns 1 when something was
// queued and 0 when there is no trigger to fire; a kind outside the four listed aborts the
// process.
int32_t iwwnxo_queue_window_trigger(pifgc c, int32_t kind, int32_t window)
{
    iffm *form = c->ifgc_cfm;
    ifxc *run = c->current_run;
    if (!form || !run) return 0;
    int32_t code = 0;
    switch (kind) {
    case IFTK_WHEN_WINDOW_CLOSED: code = UIEV_WIN_CLOSED; break;
    case IFTK_WHEN_WINDOW_ACTIVATED: code = UIEV_WIN_ACTIVATED; break;
    case IFTK_WHEN_WINDOW_DEACTIVATED: code = UIEV_WIN_DEACTIVATED; break;
    case IFTK_WHEN_WINDOW_RESIZED: code = UIEV_RESIZE; break;
    default:
        std::fprintf(stderr, "iw/item_events: assertion failed: window trigger kind %d\n", int(kind));
        std::abort();
    }
    // On Windows the focus goes to the current item's first row before the trigger is looked up,
    // so this happens even when no trigger exists.
    if (c->common && c->common->platform_kind == ICPL_WINDOWS && run->item) {
        const iffix_item_type *type = iffix_item_type_of(c, run->item);
        if (type && type->row_widget)
            if (ui_view *view = type->row_widget(c, const_cast<ifrc_record *>(static_cast<const ifrc_record *>(run->record)),
                                                 run->item, 0))
                if (ut_context *tk = toolkit(c)) uifst(tk, view);
    }
    // Only the form's own triggers are searched, not those of a block or an item. The enter-query
    // rule is the one in iw_item_trigger.
    const ifzmac_trigger_entry *t = iffm_find_trigger_entry(c, form->triggers, form->trigger_count, kind, 0);
    if (t && query_mode(c) && !(t->definition_flags & kFiresInQuery)) t = nullptr;
    if (!t) return 0;
    auto *node = static_cast<ifztma_event *>(ifzmsg_calloc(c, sizeof(ifztma_event)));
    if (!node) return 0;
    node->code = code;
    node->window = window;
    // Events are added at the head, so the list runs from newest to oldest. The node belongs to
    // the run from here on.
    node->next = run->pending_events;
    run->pending_events = node;
    iw_leave_loop(c);
    run->trigger_window = window;
    return 1;
}

// Kinds 1 to 3 select records 0 to 2. The range is checked before the editor, so a wrong kind
// aborts even for a null editor.
const void *iwed_editor_part(const iwed_editor *editor, int32_t kind)
{
    if (kind < 1 || kind > 3) {
        std::fprintf(stderr, "iw/item_events: assertion failed: 0\n");
        std::abort();
    }
    return editor ? editor->records[kind - 1] : nullptr;
}

// Kinds continue the numbering of iwed_editor_part: 4 to 6 select texts 0 to 2. Kind 7 is accepted
// but has no text, so it gives null.
const char *iwed_editor_value(const iwed_editor *editor, int32_t kind)
{
    if (kind < 4 || kind > 7) {
        std::fprintf(stderr, "iw/item_events: assertion failed: 0\n");
        std::abort();
    }
    if (!editor || kind == 7) return nullptr;
    return editor->texts[kind - 4];
}

const int32_t *iwed_editor_geometry(const iwed_editor *editor) { return editor ? editor->geometry : nullptr; }

// Kinds 8 to 10 select numbers 0 to 2. A null editor reads as 0, which a caller cannot tell from a
// stored 0.
int32_t iwed_editor_number(const iwed_editor *editor, int32_t kind)
{
    if (kind < 8 || kind > 10) {
        std::fprintf(stderr, "iw/item_events: assertion failed: 0\n");
        std::abort();
    }
    return editor ? editor->numbers[kind - 8] : 0;
}

// True when at least one bit of the mask is set, not necessarily all of them.
bool iwed_editor_has_flag(const iwed_editor *editor, uint16_t mask) { return editor && (editor->flags & mask); }

// Empty text is reported as null. The default is used only when no value is present: a value that
// is present but empty gives null and does not fall back to the default.
const char *iwed_list_value_text(const iwed_value_text *entry)
{
    if (!entry) return nullptr;
    if (entry->present) return entry->text && *entry->text ? entry->text : nullptr;
    return entry->default_text && *entry->default_text ? entry->default_text : nullptr;
}

const char *iwed_item_default_text(const iwed_value_text *value) { return iwed_list_value_text(value); }

// Sizes an editor for a maximum text length. Up to 60 characters fit in one row, with at least one
// column. Longer texts get 60 columns and a row more than the full rows: 200 gives 200 / 60 + 1 =
// 4 rows, and 120 gives 3.
void iweieh_editor_size(int32_t maximum, int32_t *columns, int32_t *rows)
{
    if (maximum <= 60) {
        *columns = maximum > 0 ? maximum : 1;
        *rows = 1;
        return;
    }
    *columns = 60;
    *rows = maximum / 60 + 1;
    // Lengths of 300 and more end up at six rows; 400 would otherwise give 7.
    if (*rows > 6) *rows = 6;
}
