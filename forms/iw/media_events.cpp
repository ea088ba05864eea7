// The event procedures of the media and embedded item types: charts, user areas, image items,
// custom controls and OLE containers. Each takes its row's slot as the view's user datum, as
// the other item types do, and turns focus, keys, characters, pointer events and the widgets'
// own reports into queued engine work (trigger frames, "mouse" steps, stored values) before the
// toolkit's loop is left. Drawing stays with the item types' own row procedures, which hand
// every other event on to these.
#include <cstdio>
#include <cstring>
#include <string>

#include "ifgc.h"
#include "iffix.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "item_events.h"
#include "item_types.h"
#include "iq.h"
#include "iw.h"
#include "jorvane.h"
#include "kolvane.h"
#include "media_items.h"

namespace {

constexpr int32_t kWhenImageActivated = 96, kWhenImagePressed = 97, kWhenCustomItemEvent = 66;

iw_slot *slot_of(void *data)
{
    auto *slot = static_cast<iw_slot *>(data);
    return slot && slot->engine && slot->item ? slot : nullptr;
}

// Focus, pointer and capture events as every media type handles them; true when handled.
bool common_event(pifgc c, iw_slot &slot, const ui_event *event)
{
    switch (uint32_t(event->word[0])) {
    case UIEV_FOCUS_PATH_IN: iw_engine_caused_focus(c, slot.view); return true;
    case UIEV_FOCUS_PATH_OUT: iw_keep_focus(c, false); return true;
    case UIEV_FOCUS_IN:
    case UIEV_FOCUS_OUT:
    case UIEV_BUTTON_DOWN:
    case UIEV_BUTTON_UP:
    case UIEV_MOTION: iw_item_mouse(c, slot, event); return true;
    case UIEV_CAPTURE_END: c->ifgc_flg &= ~IW_MOUSE_HELD; return true;
    default: return false;
    }
}

ifrc_record *slot_record(pifgc c, const iw_slot &slot) { return iwit_row_record(c, slot.item, slot.row); }

}  // namespace

// ---- charts

int iw_chart_event(ut_context *, ui_event *event, void *data)
{
    iw_slot *slot = slot_of(data);
    if (!slot || event->word[0] == UIEV_DESTROY) return 0;
    common_event(slot->engine, *slot, event);
    return 0;
}

// ---- user areas

int iw_user_area_event(ut_context *, ui_event *event, void *data)
{
    iw_slot *slot = slot_of(data);
    if (!slot || event->word[0] == UIEV_DESTROY) return 0;
    pifgc c = slot->engine;
    switch (uint32_t(event->word[0])) {
    case UIEV_FOCUS_PATH_IN:
        if (iw_engine_caused_focus(c, slot->view)) return 1;
        // The operator put the focus into the area: the cursor follows it there.
        if (c->common && (c->common->icgc_flg & IW_KEEP_LOOP)) return 1;
        iw_mouse_navigate(c, slot->item, iw_slot_record_number(c, *slot), slot, 1);
        return 1;
    case UIEV_KEY: iw_key_event(c, event, slot->item, 0); return 0;
    case 4117: iw_character_event(c, event, slot->item, 1, 1); return 1;
    default: common_event(c, *slot, event); return 0;
    }
}

// ---- image items

int iwimeh_image_event(ut_context *tk, ui_event *event, void *data)
{
    iw_slot *slot = slot_of(data);
    if (!slot || event->word[0] == UIEV_DESTROY) return 0;
    pifgc c = slot->engine;
    uint32_t code = uint32_t(event->word[0]);
    int32_t count = int32_t(event->word[5]);
    switch (code) {
    case UIEV_FOCUS_PATH_IN:
        iw_engine_caused_focus(c, slot->view);
        if (tk && slot->view) uitgta(tk, slot->view), uiseta(tk, slot->view);
        return 1;
    case UIEV_FOCUS_PATH_OUT:
        if (tk && slot->view) {
            if (ui_window *w = uivwgw(tk, slot->view)) uitgre(tk, w);
            uiserl(tk, slot->view);
        }
        iw_keep_focus(c, false);
        return 1;
    case UIEV_KEY: iw_key_event(c, event, slot->item, 0); return 0;
    case UIEV_FOCUS_IN:
    case UIEV_FOCUS_OUT:
    case UIEV_BUTTON_UP:
    case UIEV_MOTION: iw_item_mouse(c, *slot, event); return 0;
    case UIEV_CAPTURE_END: c->ifgc_flg &= ~IW_MOUSE_HELD; return 0;
    case IWIM_IMAGE_CHANGED:
        itcn_clear_message(c->common);
        // A change the item cannot take is dropped by the viewer.
        if (iwim_image_changed(c, slot->item, slot->row) != 0) event->word[6] = 0;
        return 1;
    case IW_REPLAY_ACTIVATE:
    case IW_REPLAY_SECOND:
        iw_assert_replay(c, "forms/iw/iwimeh");
        if (!slot->view) return 1;
        count = code == IW_REPLAY_ACTIVATE ? 1 : 2;
        code = UIEV_BUTTON_DOWN;
        break;
    case UIEV_BUTTON_DOWN: break;
    default: return 0;
    }
    // A press: WHEN-IMAGE-PRESSED for a single click, WHEN-IMAGE-ACTIVATED for a double one.
    if (count <= 0) return 0;
    itcn_clear_message(c->common);
    if ((c->ifgc_flg & IFGC_RECORDING) && c->ifgc_cfm) {
        ifbk *block = iffix_item_block(c, slot->item);
        const int32_t record = iw_slot_record_number(c, *slot);
        if (count == 1) iqfint_record_event(c, c->ifgc_cfm, block, slot->item, record, nullptr);
        else iqfint_record_event2(c, c->ifgc_cfm, block, slot->item, record, nullptr);
    }
    if (const ifzmac_trigger_entry *t =
            iw_item_trigger(c, slot->item, count == 1 ? kWhenImagePressed : kWhenImageActivated)) {
        if (!iw_fire_item_trigger(c, slot->item, t, 0, 0)) {
            ifzmsg_issue(c, 61);
            return 1;
        }
    }
    ui_event press = *event;
    press.word[0] = UIEV_BUTTON_DOWN;
    press.word[5] = uintptr_t(count);
    const int32_t moved = iw_mouse_navigate(c, slot->item, iw_slot_record_number(c, *slot), slot, 0);
    const int32_t mouse = iwutme_mouse_event(c, slot->item, iwwn_item_canvas(c, slot->item), &press, slot->row);
    if (moved == 0 && mouse == 0) iw_leave_loop(c);
    return 1;
}

// ---- custom controls

int32_t iw_custom_control_changed(pifgc c, iw_slot *slot, const char *text)
{
    if (!slot || !slot->item) return 0;
    iffi_item *item = slot->item;
    ifrc_record *record = slot_record(c, *slot);
    const std::string last = iwvb_row_last_value(item, slot->row);
    if (!record) {
        iwvb_show_row_value(c, item, slot->row, last);
        return 0;
    }
    if (!iffix_item_changeable(c, record, item)) {
        ifzmsg_issue(c, 1);
        iwvb_show_row_value(c, item, slot->row, last);
        return 0;
    }
    if (iw_begin_change(c, item, record) != 0) {
        iwvb_show_row_value(c, item, slot->row, last);
        return 0;
    }
    const std::string value = text ? text : "";
    if (iw_item_mouse_navigates(item) && !iw_is_current(c, item, record)) {
        // The control shows its old value until the cursor is there and the change is made.
        iwvb_show_row_value(c, item, slot->row, last);
        if (iw_queue_item_action(c, item, iw_slot_record_number(c, *slot), 0, 1, value.c_str()) == 0 &&
            iw_mouse_navigate(c, item, iw_slot_record_number(c, *slot), slot, 0) != 0 && c->ifgc_cfm &&
            c->ifgc_cfm->screen)
            c->ifgc_cfm->screen->keep_focus = false;
    } else {
        iwvb_take_control_value(c, item, slot->row, value.data(), value.size());
        iwvb_show_row_value(c, item, slot->row, value);
        if (c->common) c->common->icgc_flg &= ~ICGC_CUSTOM_EVENT;
        if (const iffix_item_type *type = iffix_item_type_of(c, item); type && type->commit_edit)
            type->commit_edit(c, record, item, slot->row);
        iw_focus_current_item(c);
    }
    iw_leave_loop(c);
    return 1;
}

int iw_custom_control_event(ut_context *, ui_event *event, void *data)
{
    iw_slot *slot = slot_of(data);
    if (!slot || event->word[0] == UIEV_DESTROY) return 0;
    pifgc c = slot->engine;
    switch (uint32_t(event->word[0])) {
    case UIEV_KEY:
        // A key carrying a character is the control's own.
        if (event->word[5]) event->word[7] = 1;
        iw_key_event(c, event, slot->item, 1);
        return 0;
    case 4117: iw_character_event(c, event, slot->item, 0, 0); return 1;
    case IWVB_PROPERTY_CHANGED: {
        if (event->word[4] != 1 || iwvb_row_busy(slot->item, slot->row)) return 1;
        // A value the engine gives the control is not reported back as the operator's.
        if (iwvb_row_engine_sets(slot->item, slot->row)) return 1;
        iwvb_set_row_busy(slot->item, slot->row, true);
        itcn_clear_message(c->common);
        const std::string now = iwvb_control_property(c, slot->item, slot->row, iwvb_value_index(slot->item));
        if (now != iwvb_row_last_value(slot->item, slot->row)) {
            if (c->common) c->common->icgc_flg |= ICGC_CUSTOM_EVENT;
            iw_custom_control_changed(c, slot, now.c_str());
            if (c->common) c->common->icgc_flg &= ~ICGC_CUSTOM_EVENT;
        }
        iwvb_set_row_busy(slot->item, slot->row, false);
        return 1;
    }
    case IWVB_NAMED_EVENT: {
        if (!c->common || (c->common->icgc_flg & ICGC_CUSTOM_EVENT)) return 1;
        c->common->icgc_flg |= ICGC_CUSTOM_EVENT;
        // The event's arguments go into a parameter list of its own, numbered by the form's
        // count of custom-control events, which WHEN-CUSTOM-ITEM-EVENT reads by name.
        iffm *form = c->ifgc_cfm;
        const uint32_t number = form ? form->custom_events + 1 : 0;
        if (form) {
            char name[48];
            std::snprintf(name, sizeof name, "CUSTOM_ITEM_EVENT_LIST%u", number);
            ca_context *area = c->common->common_area;
            if (!form->parameter_lists && nnpmlli(area, &form->parameter_lists) == 0 && form->next_list_handle == 0)
                form->next_list_handle = 1;
            if (!form->parameter_lists ||
                nnpmllc(area, form->parameter_lists, name, uint32_t(std::strlen(name)), nullptr,
                        form->next_list_handle) != 0) {
                ifzmsg_issue(c, 188, name);
                c->common->icgc_flg &= ~ICGC_CUSTOM_EVENT;
                return 1;
            }
            ++form->next_list_handle;
            form->custom_events = number;
        }
        // The event waits at the head of the form's pending events, where the engine fires
        // WHEN-CUSTOM-ITEM-EVENT at the item for it.
        if (ifxc *run = c->current_run) {
            auto *pending = static_cast<ifztma_event *>(ifzmsg_calloc(c, sizeof(ifztma_event)));
            if (!pending) {
                ifzmsg_issue(c, 61);
            } else {
                pending->code = IWVB_NAMED_EVENT;
                pending->item = slot->item;
                pending->values[0] = int32_t(number);
                pending->next = run->pending_events;
                run->pending_events = pending;
                if (iw_item_trigger(c, slot->item, kWhenCustomItemEvent)) iw_leave_loop(c);
            }
        }
        c->common->icgc_flg &= ~ICGC_CUSTOM_EVENT;
        return 1;
    }
    default: common_event(c, *slot, event); return 0;
    }
}

// ---- OLE containers

int iw_ole_item_event(ut_context *tk, ui_event *event, void *data)
{
    iw_slot *slot = slot_of(data);
    if (!slot || event->word[0] == UIEV_DESTROY) return 0;
    pifgc c = slot->engine;
    switch (uint32_t(event->word[0])) {
    case UIEV_KEY: iw_key_event(c, event, slot->item, 1); return 0;
    case IWOL_TENANT_ARRIVED:
    case IWOL_TENANT_WENT:
    case IWOL_CHANGE_ENDED:
    case IWOL_INPLACE_CHANGE_ENDED:
        // A tenant put in, saved, closed or changed in place by the operator is the record's
        // new object; the form's own loading and committing report these as well.
        if (iwol_row_busy(slot->item, slot->row)) return 1;
        [[fallthrough]];
    case IWOL_TENANT_CHANGED:
    case IWOL_TENANT_SAVED: {
        // The change is taken after the tenant's own handling of it, once the event is back.
        ui_event e{};
        e.word[0] = IWOL_DEFERRED;
        e.word[1] = reinterpret_cast<uintptr_t>(slot->view);
        if (tk && slot->view) uieqvwd(tk, slot->view, &e, 2 * sizeof(uintptr_t));
        return 1;
    }
    case IWOL_MAY_CHANGE: {
        ifrc_record *record = slot_record(c, *slot);
        const bool may = record && iffix_item_changeable(c, record, slot->item) &&
                         iw_begin_change(c, slot->item, record) == 0;
        if (!may && record && !iffix_item_changeable(c, record, slot->item)) ifzmsg_issue(c, 1);
        // The container asks before it runs a verb and reads the answer through word 4.
        if (auto *allow = reinterpret_cast<uintptr_t *>(event->word[4])) *allow = may ? 1 : 0;
        return 1;
    }
    case IWOL_DEFERRED:
        if (iwol_object_changed(c, slot->item, slot->row) == 0) {
            if (ifrc_record *record = slot_record(c, *slot))
                if (const iffix_item_type *type = iffix_item_type_of(c, slot->item); type && type->commit_edit)
                    type->commit_edit(c, record, slot->item, slot->row);
        }
        return 1;
    default: common_event(c, *slot, event); return 0;
    }
}
