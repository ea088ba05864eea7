// The tool event handlers: how pointer events become calls of a mode's callbacks.
//
//   vgiesh  the standard handler: press = (constrain) init, show; motion with a button held =
//           hide, constrain, change, show; release = hide, hide all, constrain, change, finish,
//           then the command through the dispatcher and the row's release of its argument
//   vgieph  the click-by-click handler of the polygon tools: each click a vertex, motion moves
//           the rubber segment, the double click finishes; releases are ignored
//
// The feedback is drawn only in answer to the show, hide and hide-all events, which go to the
// document view: the document hands them to every pane that shows the layer, and each pane
// hands them back here, so the rubber band appears in all of them. Trackers come from the row
// of the gesture (the mode state record's first byte), the other callbacks from the row of
// the mode the event was given for.
#include <initializer_list>

#include "kolvane.h"
#include "vgi_editor.h"

namespace {

constexpr uint32_t press = 4122, release = 4123, motion = 4124;

ui_view *document_view(vg_context *ctx, const vg_tool_event *te) {
    if (!te->content_view)
        return nullptr;
    ui_view *layout = uivwgp(ctx->util.toolkit, te->content_view);
    const auto *record = layout ? static_cast<const vgi_layout_view *>(uivrgi(layout)) : nullptr;
    return record ? record->document_view : nullptr;
}

const vg_mode_row *row_of(vg_context *ctx, uint8_t mode) {
    return ctx->modes && mode < ctx->mode_count ? &ctx->modes[mode] : nullptr;
}

uint8_t gesture_mode(vg_context *ctx) { return *static_cast<const uint8_t *>(ctx->active_tool); }

void take_point(vg_tool_event *te, const ui_event *e) {
    te->view.x = int16_t(e->word[2]);
    te->view.y = int16_t(e->word[3]);
    te->converted = 0;
}

// Sends a feedback event for the whole view to the document view.
void feedback(vg_context *ctx, vg_object *layer, const vg_tool_event *te, uint32_t code) {
    ui_view *document = document_view(ctx, te);
    if (!document)
        return;
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(document);
    e.word[2] = reinterpret_cast<uintptr_t>(layer);
    e.word[3] = 0;
    e.word[4] = 0;
    e.word[5] = uintptr_t(uint16_t(-1));
    e.word[6] = uintptr_t(uint16_t(-1));
    uiedvw(ctx->util.toolkit, document, &e);
}

// A feedback event handed back by a pane: the gesture's tracker, drawn on the content view.
vg_status track(vg_context *ctx, vg_tool_event *te, const ui_event *e, uint32_t code) {
    if (!ctx->active_tool)
        return 0;
    const vg_mode_row *row = row_of(ctx, gesture_mode(ctx));
    if (!row)
        return 0;
    vg_mode_tracker tracker = code == VGI_EVENT_SHOW_TRACKER   ? row->show
                              : code == VGI_EVENT_HIDE_TRACKER ? row->hide
                              : code == VGI_EVENT_HIDE_ALL_TRACKERS ? row->hide_all
                                                               : row->redraw;
    if (code == VGI_EVENT_REDRAW_TRACKER)
        return tracker ? tracker(ctx, te) : 0;
    vg_status status = 0;
    const int began = te->content_view ? uivwdb(ctx->util.toolkit, te->content_view) : 9;
    if (began != 0) {
        vgetk(ctx->util.toolkit, &status);
        return status;
    }
    const int16_t width = int16_t(e->word[5]), height = int16_t(e->word[6]);
    if (!(width == -1 && height == -1)) {
        const int16_t clip[4] = {int16_t(e->word[3]), int16_t(e->word[4]), width, height};
        uigrsc(ctx->util.toolkit, clip);
    }
    if (tracker)
        status = tracker(ctx, te);
    uivwde(ctx->util.toolkit);
    return status;
}

bool stop(vg_status *status, vg_status s) {
    vgehfk(status, s);
    return vg_is_fatal(*status);
}

// Runs the command a finish named and gives its argument back through the row's release.
vg_status run_command(vg_context *ctx, vg_object *layer, const vg_tool_event *te, const vg_mode_row *row,
                      uint8_t command, void *argument, vg_status *status) {
    const vg_status ran = vgichd(ctx, layer, command, VGI_DO, argument, document_view(ctx, te));
    vgehfk(status, ran);
    if (vg_is_fatal(ran))
        return ran;
    if (row->release)
        vgehfk(status, row->release(ctx, argument));
    return 0;
}

bool extend_held(vg_context *ctx, uintptr_t modifiers) { return (uint32_t(modifiers) & ctx->extend_mask) != 0; }

} // namespace

extern "C" vg_status vgiesh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                            vg_object *pressed, vg_readout *readout) {
    const uint32_t code = uint32_t(event->word[0]);
    const vg_mode_row *row = row_of(ctx, mode);
    vg_status status = 0;
    uint8_t scratch[64];
    switch (code) {
    case press:
        if (!row)
            return 0;
        take_point(te, event);
        if ((row->flags & 0xFF) && row->constrain && stop(&status, row->constrain(ctx, layer, te)))
            return status;
        if (row->init && stop(&status, row->init(ctx, layer, te, mode, pressed, scratch, readout)))
            return status;
        feedback(ctx, layer, te, VGI_EVENT_SHOW_TRACKER);
        return status;
    case release: {
        if (!row)
            return 0;
        take_point(te, event);
        // The toolkit's release keeps the press's layout: mask, click count 0, modifiers, held.
        te->constrained = extend_held(ctx, event->word[6]);
        feedback(ctx, layer, te, VGI_EVENT_HIDE_TRACKER);
        feedback(ctx, layer, te, VGI_EVENT_HIDE_ALL_TRACKERS);
        vg_status last = 0;
        if (row->constrain && stop(&status, last = row->constrain(ctx, layer, te)))
            return status;
        if (row->change && stop(&status, last = row->change(ctx, layer, te, scratch, readout)))
            return status;
        uint8_t command = 0;
        void *argument = nullptr;
        if (!row->finish)
            return status;
        last = row->finish(ctx, layer, te, scratch, readout, &command, &argument);
        if (stop(&status, last) || last != 0)
            return status;
        run_command(ctx, layer, te, row, command, argument, &status);
        return status;
    }
    case motion:
        take_point(te, event);
        te->constrained = extend_held(ctx, event->word[4]);
        if (!row || !event->word[5] || !ctx->active_tool)
            return 0;
        feedback(ctx, layer, te, VGI_EVENT_HIDE_TRACKER);
        if (row->constrain && stop(&status, row->constrain(ctx, layer, te)))
            return status;
        if (row->change && stop(&status, row->change(ctx, layer, te, scratch, readout)))
            return status;
        feedback(ctx, layer, te, VGI_EVENT_SHOW_TRACKER);
        return status;
    case VGI_EVENT_SHOW_TRACKER:
    case VGI_EVENT_HIDE_TRACKER:
    case VGI_EVENT_HIDE_ALL_TRACKERS:
    case VGI_EVENT_REDRAW_TRACKER:
        return track(ctx, te, event, code);
    default:
        return 0;
    }
}

namespace {

vg_status polygon_event(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                        vg_object *pressed, vg_readout *readout) {
    const uint32_t code = uint32_t(event->word[0]);
    const vg_mode_row *row = row_of(ctx, mode);
    vg_status status = 0;
    uint8_t scratch[64];
    auto state = [ctx] { return static_cast<vg_polygon_state *>(ctx->active_tool); };
    switch (code) {
    case press: {
        if (!row)
            return 0;
        take_point(te, event);
        te->drawing = vg_point{0, 0};
        te->constrained = extend_held(ctx, event->word[6]);
        const uintptr_t clicks = event->word[5];
        if (!ctx->active_tool) {
            if ((row->flags & 0xFF) && row->constrain && stop(&status, row->constrain(ctx, layer, te)))
                return status;
            if (row->init && stop(&status, row->init(ctx, layer, te, mode, pressed, scratch, readout)))
                return status;
            if (!state())
                return status;
            state()->closing = 0;
            state()->point_added = 0;
            feedback(ctx, layer, te, VGI_EVENT_SHOW_TRACKER);
        }
        if (clicks > 1) {
            state()->closing = 1;
            feedback(ctx, layer, te, VGI_EVENT_HIDE_ALL_TRACKERS);
        } else {
            feedback(ctx, layer, te, VGI_EVENT_HIDE_TRACKER);
        }
        if (!state())
            return status;
        state()->point_added = 1;
        if (row->constrain && stop(&status, row->constrain(ctx, layer, te)))
            return status;
        vg_status changed = 0;
        if (row->change && stop(&status, changed = row->change(ctx, layer, te, scratch, readout)))
            return status;
        if (clicks <= 1) {
            feedback(ctx, layer, te, VGI_EVENT_SHOW_TRACKER);
            return status;
        }
        uint8_t command = 0;
        void *argument = nullptr;
        if (!row->finish || stop(&status, row->finish(ctx, layer, te, scratch, readout, &command, &argument)))
            return status;
        const vg_status ran = vgichd(ctx, layer, command, VGI_DO, argument, document_view(ctx, te));
        vgehfk(&status, ran);
        if (vg_is_fatal(ran)) {
            // The command could not take the record: it is given back unused.
            if (row->release)
                row->release(ctx, argument);
            return status;
        }
        if (row->release)
            vgehfk(&status, row->release(ctx, argument));
        return status;
    }
    case motion:
        take_point(te, event);
        te->drawing = vg_point{0, 0};
        te->constrained = extend_held(ctx, event->word[4]);
        if (!row || !ctx->active_tool || state()->closing)
            return 0;
        feedback(ctx, layer, te, VGI_EVENT_HIDE_TRACKER);
        state()->point_added = 0;
        if (row->constrain && stop(&status, row->constrain(ctx, layer, te)))
            return status;
        if (row->change && stop(&status, row->change(ctx, layer, te, scratch, readout)))
            return status;
        feedback(ctx, layer, te, VGI_EVENT_SHOW_TRACKER);
        return status;
    case VGI_EVENT_SHOW_TRACKER:
    case VGI_EVENT_HIDE_TRACKER:
    case VGI_EVENT_HIDE_ALL_TRACKERS:
    case VGI_EVENT_REDRAW_TRACKER:
        return track(ctx, te, event, code);
    default:
        return 0;
    }
}

} // namespace

extern "C" vg_status vgieph(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                            vg_object *pressed, vg_readout *readout) {
    const vg_status status = polygon_event(ctx, layer, te, event, mode, pressed, readout);
    if (vg_is_fatal(status) && ctx->active_tool) {
        vgtpcl(ctx, static_cast<vg_polygon_state *>(ctx->active_tool));
    }
    return status;
}

// ---- Selection and rotation modes ------------------------------------------------------------------
namespace {

constexpr vg_status selection_elsewhere = 0x5FFF00CDu; // the selection lies on another level

vg_status run_select(vg_context *ctx, vg_object *layer, const vg_tool_event *te, uint8_t command, vg_object *o,
                     int32_t level) {
    vg_point_argument a{o, level};
    return vgichd(ctx, layer, command, VGI_DO, &a, document_view(ctx, te));
}

vg_status mode_handler(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                       vg_object *pressed, vg_readout *readout) {
    const vg_mode_row *row = row_of(ctx, mode);
    return row && row->handler ? row->handler(ctx, layer, te, event, mode, pressed, readout) : 0;
}

// The gesture's own handler; a rotation's feedback and gesture run under the standard handler.
vg_status to_gesture(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_readout *readout,
                     int rotate) {
    const uint8_t m = gesture_mode(ctx);
    if (rotate && m == VG_MODE_OBJECT_ROTATION)
        return vgiesh(ctx, layer, te, event, m, nullptr, readout);
    return mode_handler(ctx, layer, te, event, m, nullptr, readout);
}

// The hit of a press: the handle test of the layer's class first, then the inside and near tests.
vg_status press_hit(vg_context *ctx, vg_object *layer, const vg_point &p, const vg_tolerance &t, int reshape,
                    vg_object **hit, bool *handle) {
    *hit = nullptr;
    *handle = false;
    const vg_class *c = vg_class_of(ctx, layer);
    if (!c)
        return 0;
    vg_status status = 0;
    if (c->ch) {
        vgehfk(&status, c->ch(ctx, layer, &p, &t, reshape, hit));
        if (vg_is_fatal(status))
            return status;
        *handle = *hit != nullptr;
    }
    for (auto slot : {c->pi, c->pn}) {
        if (*hit || !slot)
            continue;
        const vg_status s = slot(ctx, layer, &p, &t, hit);
        if (uint16_t(s) != 101)
            vgehfk(&status, s);
        if (vg_is_fatal(status))
            return status;
    }
    return status;
}

vg_status selection_event(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_readout *readout,
                          int rotate, int group) {
    switch (uint32_t(event->word[0])) {
    case press:
        return vgieumd(ctx, layer, te, event, nullptr, readout, rotate, group, 0);
    case release:
        return vgieumu(ctx, layer, te, event, nullptr, readout, rotate, group);
    case motion:
        return vgieumm(ctx, layer, te, event, nullptr, readout, rotate);
    case VGI_EVENT_SHOW_TRACKER:
    case VGI_EVENT_HIDE_TRACKER:
    case VGI_EVENT_HIDE_ALL_TRACKERS:
    case VGI_EVENT_REDRAW_TRACKER:
        return vgiesh(ctx, layer, te, event, 0, nullptr, readout);
    default:
        return 0;
    }
}

} // namespace

extern "C" vg_status vgieumd(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *,
                             vg_readout *readout, int rotate, int group, int prefer_selected) {
    take_point(te, event);
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 1);
    if (vg_is_fatal(status))
        return status;
    if (const vg_mode_row *hook = row_of(ctx, 35); hook && hook->handler)
        if (stop(&status, hook->handler(ctx, layer, te, event, 35, nullptr, readout)))
            return status;
    vg_object *hit = nullptr;
    bool on_handle = false;
    if (stop(&status, press_hit(ctx, layer, p, te->tolerance, 0, &hit, &on_handle)))
        return status;
    const bool extend = extend_held(ctx, event->word[6]);
    const int32_t level = group ? 3 : -1;
    if (!hit) {
        const uint8_t marquee = extend ? (group ? VG_MODE_MARQUEE_ADD_GROUPS : VG_MODE_MARQUEE_ADD)
                                       : (group ? VG_MODE_MARQUEE_GROUPS : VG_MODE_MARQUEE);
        vgehfk(&status, mode_handler(ctx, layer, te, event, marquee, nullptr, readout));
        return status;
    }
    vg_object *selected = nullptr;
    for (vg_object *o = hit; o && o != layer; o = o->parent)
        if (o->flags & VG_FLAG_SELECTED) {
            selected = o;
            break;
        }
    if (prefer_selected && selected)
        hit = selected;
    if (selected) {
        if (on_handle) {
            if (rotate)
                vgehfk(&status, vgiesh(ctx, layer, te, event, VG_MODE_OBJECT_ROTATION, selected, readout));
            else
                vgehfk(&status, mode_handler(ctx, layer, te, event, VG_MODE_SCALE, nullptr, readout));
            return status;
        }
        if (extend) {
            vgehfk(&status, run_select(ctx, layer, te, 10, selected, level));
            return status;
        }
        if (status != selection_elsewhere && event->word[5] < 2) {
            if (stop(&status, mode_handler(ctx, layer, te, event, VG_MODE_MOVE, nullptr, readout)))
                return status;
            if (auto *s = static_cast<vg_move_state *>(ctx->active_tool)) {
                vgi_press_record *r = nullptr;
                void *block = nullptr;
                const vg_status a = vg_alloc(ctx, &block, sizeof *r);
                vgehfk(&status, a);
                if (block) {
                    r = static_cast<vgi_press_record *>(block);
                    *r = vgi_press_record{hit, 0};
                    s->press = r;
                }
            }
        }
        return status;
    }
    const vg_status chosen = run_select(ctx, layer, te, extend ? 10 : 11, hit, level);
    if (chosen == VG_NOTHING_QUALIFIES) {
        const uint8_t marquee = extend ? (group ? VG_MODE_MARQUEE_ADD_GROUPS : VG_MODE_MARQUEE_ADD)
                                       : (group ? VG_MODE_MARQUEE_GROUPS : VG_MODE_MARQUEE);
        vgehfk(&status, mode_handler(ctx, layer, te, event, marquee, nullptr, readout));
        return status;
    }
    if (stop(&status, chosen))
        return status;
    if (!extend && status != selection_elsewhere)
        vgehfk(&status, mode_handler(ctx, layer, te, event, VG_MODE_MOVE, nullptr, readout));
    return status;
}

extern "C" vg_status vgieumm(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *,
                             vg_readout *readout, int rotate) {
    if (!ctx->active_tool)
        return 0;
    if (gesture_mode(ctx) == VG_MODE_MOVE)
        if (auto *r = static_cast<vgi_press_record *>(static_cast<vg_move_state *>(ctx->active_tool)->press))
            r->moved = 1;
    return to_gesture(ctx, layer, te, event, readout, rotate);
}

extern "C" vg_status vgieumu(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *,
                             vg_readout *readout, int rotate, int group) {
    if (!ctx->active_tool)
        return 0;
    bool moved = true;
    vg_object *pressed = nullptr;
    if (gesture_mode(ctx) == VG_MODE_MOVE) {
        auto *s = static_cast<vg_move_state *>(ctx->active_tool);
        if (auto *r = static_cast<vgi_press_record *>(s->press)) {
            moved = r->moved;
            pressed = r->pressed;
            vg_free(ctx, r);
            s->press = nullptr;
        }
    }
    vg_status status = to_gesture(ctx, layer, te, event, readout, rotate);
    if (vg_is_fatal(status))
        return status;
    // A click on a selected object without dragging selects it alone.
    if (!moved && pressed)
        vgehfk(&status, run_select(ctx, layer, te, 11, pressed, group ? 3 : -1));
    return status;
}

extern "C" vg_status vgielh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t,
                            vg_object *, vg_readout *readout) {
    return selection_event(ctx, layer, te, event, readout, 0, 0);
}

extern "C" vg_status vgiegh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t,
                            vg_object *, vg_readout *readout) {
    return selection_event(ctx, layer, te, event, readout, 0, 1);
}

extern "C" vg_status vgieoh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t,
                            vg_object *, vg_readout *readout) {
    return selection_event(ctx, layer, te, event, readout, 1, 0);
}

extern "C" vg_status vgierh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t,
                            vg_object *, vg_readout *readout) {
    return selection_event(ctx, layer, te, event, readout, 1, 1);
}

// ---- Edit mode -------------------------------------------------------------------------------------
extern "C" vg_status vgieeh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                            vg_object *, vg_readout *readout) {
    const uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case press: {
        take_point(te, event);
        vg_point p{};
        vg_status status = vg_tool_point(te, &p, 1);
        if (vg_is_fatal(status))
            return status;
        if (ctx->active_tool)
            return to_gesture(ctx, layer, te, event, readout, 0);
        vg_object *hit = nullptr;
        bool on_handle = false;
        if (stop(&status, press_hit(ctx, layer, p, te->tolerance, 1, &hit, &on_handle)))
            return status;
        if (!hit) {
            vg_rect_argument a{{p.x, p.y, 0, 0}, -1};
            vgehfk(&status, vgichd(ctx, layer, 12, VGI_DO, &a, document_view(ctx, te)));
            return status;
        }
        if (!on_handle) {
            vgehfk(&status, run_select(ctx, layer, te, 11, hit, -1));
            return status;
        }
        int32_t selected = 0;
        vgehfk(&status, vgutsc(&ctx->util, layer, &selected, 0));
        if (selected > 1) {
            vgehfk(&status, VG_SEVERAL_SELECTED);
            return status;
        }
        if (!(uint32_t(hit->user_number) & VG_ALLOW_RESHAPE))
            return status;
        uint8_t reshape = 0;
        const vg_mode_row *row = vg_reshape_row(ctx, hit->cls, &reshape);
        if (!row || !row->handler) {
            vgehfk(&status, VG_NO_RESHAPE_HANDLER);
            return status;
        }
        vgehfk(&status, row->handler(ctx, layer, te, event, reshape, nullptr, readout));
        return status;
    }
    case release:
    case motion:
        return ctx->active_tool ? to_gesture(ctx, layer, te, event, readout, 0) : 0;
    case VGI_EVENT_SHOW_TRACKER:
    case VGI_EVENT_HIDE_TRACKER:
    case VGI_EVENT_HIDE_ALL_TRACKERS:
    case VGI_EVENT_REDRAW_TRACKER:
        return vgiesh(ctx, layer, te, event, mode, nullptr, readout);
    default:
        return ctx->active_tool && gesture_mode(ctx) != VG_MODE_EDIT ? to_gesture(ctx, layer, te, event, readout, 0) : 0;
    }
}
