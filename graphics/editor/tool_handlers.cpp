// The tool event handlers: how pointer events become calls of a mode's callbacks.
//
//   vgiesh  the standard handler: press = (constrain) init, show; motion with a button held =
//           hide, constrain, change, show; release = hide, hide all, constrain, change, finish,
//           then the command through the dispatcher and the row's release of its argument
//   vgieph  the click-by-click handler of the polygon tools: each click a vertex, motion moves
//           the rubber segment, the double click finishes; releases are ignored
//   vgieuso the right-button click of the selection modes, ending in the host's context menu
//   vgiexh, vgieyh, vgiezh  text reshape, symbols, magnify
//
// The feedback is drawn only in answer to the show, hide and hide-all events, which go to the
// document view: the document hands them to every pane that shows the layer, and each pane
// hands them back here, so the rubber band appears in all of them. Trackers come from the row
// of the gesture (the mode state record's first byte), the other callbacks from the row of
// the mode the event was given for.
#include <initializer_list>

#include "hfk_text.h"
#include "kolvane.h"
#include "vgi_document.h"
#include "vgi_editor.h"

namespace {

// These codes are matched against word 0 of an event. Words 2 and 3 carry the position. A press or
// release has its modifiers in word 6 and its click count in word 5; a motion has its modifiers in
// word 4 and the held button in word 5, so the handlers read a different word for each.
constexpr uint32_t press = 4122, release = 4123, motion = 4124;

// Goes from the content view to its layout view and takes the document view from that view's
// record. The result is null when the event has no content view, layout view or record, and
// feedback() then sends nothing.
ui_view *document_view(vg_context *ctx, const vg_tool_event *te) {
    if (!te->content_view)
        return nullptr;
    ui_view *layout = uivwgp(ctx->util.toolkit, te->content_view);
    const auto *record = layout ? static_cast<const vgi_layout_view *>(uivrgi(layout)) : nullptr;
    return record ? record->document_view : nullptr;
}

// Null when there is no mode table or the number lies past its end: with a mode_count of 40, modes
// 0 to 39 have a row and 40 has none. Callers test the result before they use a callback.
const vg_mode_row *row_of(vg_context *ctx, uint8_t mode) {
    return ctx->modes && mode < ctx->mode_count ? &ctx->modes[mode] : nullptr;
}

// Reads the first byte of whatever state structure is active, so each such structure must begin
// with its mode number. There is no null test here: callers make sure first that a gesture is
// active.
uint8_t gesture_mode(vg_context *ctx) { return *static_cast<const uint8_t *>(ctx->active_tool); }

// The words are unsigned, so the cast to 16 bits brings back positions left of or above the view:
// 0xFFFB becomes -5. Clearing `converted` marks the drawing point left by an earlier event as no
// longer matching the view point.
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
    // Both sizes go out as 0xFFFF, which track() reads back as -1 by -1, its sign for the whole
    // view without a clip.
    e.word[5] = uintptr_t(uint16_t(-1));
    e.word[6] = uintptr_t(uint16_t(-1));
    uiedvw(ctx->util.toolkit, document, &e);
}

// A polygon drawn click by click holds the document between its first click and its double
// click: the document's observers hear code 5 at both ends, so that they can take the commands
// that would cut into the gesture away and give them back.
void notify_polygon_gesture(vg_context *ctx, const vg_tool_event *te) {
    ui_view *view = document_view(ctx, te);
    auto *doc = view ? static_cast<vgi_document *>(uivrgi(view)) : nullptr;
    if (!doc || !doc->pane_observers)
        return;
    zom_event note{};
    note.kind = 5;
    zomntf(ctx->util.toolkit, doc->pane_observers, 5, &note);
}

// A feedback event handed back by a pane: the gesture's tracker, drawn on the content view.
vg_status track(vg_context *ctx, vg_tool_event *te, const ui_event *e, uint32_t code) {
    // Feedback can arrive when no gesture is active; there is no state to draw from then, and the
    // event is dropped without an error.
    if (!ctx->active_tool)
        return 0;
    const vg_mode_row *row = row_of(ctx, gesture_mode(ctx));
    if (!row)
        return 0;
    vg_mode_tracker tracker = code == VGI_EVENT_SHOW_TRACKER   ? row->show
                              : code == VGI_EVENT_HIDE_TRACKER ? row->hide
                              : code == VGI_EVENT_HIDE_ALL_TRACKERS ? row->hide_all
                                                               : row->redraw;
    // A redraw calls its tracker directly. Only show, hide and hide-all open the content view for
    // drawing and set a clip.
    if (code == VGI_EVENT_REDRAW_TRACKER)
        return tracker ? tracker(ctx, te) : 0;
    vg_status status = 0;
    // A missing content view counts as a failed begin through the non-zero 9. Either way the
    // function leaves before uivwde, so that call is made only after a begin that succeeded.
    const int began = te->content_view ? uivwdb(ctx->util.toolkit, te->content_view) : 9;
    if (began != 0) {
        vgetk(ctx->util.toolkit, &status);
        return status;
    }
    const int16_t width = int16_t(e->word[5]), height = int16_t(e->word[6]);
    // The clip is x, y, width and height from words 3 to 6. Words of 10, 20, 300 and 200 limit the
    // drawing to that box, while -1 by -1 leaves it unlimited.
    if (!(width == -1 && height == -1)) {
        const int16_t clip[4] = {int16_t(e->word[3]), int16_t(e->word[4]), width, height};
        uigrsc(ctx->util.toolkit, clip);
    }
    if (tracker)
        status = tracker(ctx, te);
    // Reached with or without a tracker for the event, since the drawing begun above has to be
    // ended in both cases.
    uivwde(ctx->util.toolkit);
    return status;
}

// Merges `s` into the running status and then tests the running status, not `s` alone. Callers
// leave at once on true and go on after a lesser status, which stays recorded for the final
// return.
bool stop(vg_status *status, vg_status s) {
    vgehfk(status, s);
    return vg_is_fatal(*status);
}

// Runs the command a finish named and gives its argument back through the row's release.
vg_status run_command(vg_context *ctx, vg_object *layer, const vg_tool_event *te, const vg_mode_row *row,
                      uint8_t command, void *argument, vg_status *status) {
    // The argument goes to the row's release only after the command has returned, because the
    // command still works from it.
    const vg_status ran = vgichd(ctx, layer, command, VGI_DO, argument, document_view(ctx, te));
    vgehfk(status, ran);
    if (vg_is_fatal(ran))
        return ran;
    if (row->release)
        vgehfk(status, row->release(ctx, argument));
    return 0;
}

// One common bit is enough: a mask of 0x3 with modifiers 0x6 leaves 0x2 and counts as held. The
// same test constrains a drawing gesture, extends a selection and picks the magnifier's direction.
bool extend_held(vg_context *ctx, uintptr_t modifiers) { return (uint32_t(modifiers) & ctx->extend_mask) != 0; }

} // namespace

// `mode` picks the row for press, motion and release only. The four feedback events go to track(),
// which finds its row through the active gesture, so callers may pass any mode with them.
extern "C" vg_status vgiesh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                            vg_object *pressed, vg_readout *readout) {
    const uint32_t code = uint32_t(event->word[0]);
    const vg_mode_row *row = row_of(ctx, mode);
    vg_status status = 0;
    // This buffer lasts for a single event. Whatever a gesture has to remember from press to
    // release belongs in the state behind ctx->active_tool.
    uint8_t scratch[64];
    switch (code) {
    case press:
        if (!row)
            return 0;
        take_point(te, event);
        // The press is constrained only when the low byte of the row's flags is set, whereas
        // motion and release constrain whenever the row has the callback.
        if ((row->flags & 0xFF) && row->constrain && stop(&status, row->constrain(ctx, layer, te)))
            return status;
        if (row->init && stop(&status, row->init(ctx, layer, te, mode, pressed, scratch, readout)))
            return status;
        // The show has to follow init: it comes back through the panes to track(), which draws
        // nothing until ctx->active_tool is set.
        feedback(ctx, layer, te, VGI_EVENT_SHOW_TRACKER);
        return status;
    case release: {
        if (!row)
            return 0;
        take_point(te, event);
        // The toolkit's release keeps the press's layout: mask, click count 0, modifiers, held.
        te->constrained = extend_held(ctx, event->word[6]);
        // The feedback is taken down before `change` runs, while the gesture's state still
        // describes what was drawn. Once the state has moved on, the old outline could no longer
        // be found from it.
        feedback(ctx, layer, te, VGI_EVENT_HIDE_TRACKER);
        feedback(ctx, layer, te, VGI_EVENT_HIDE_ALL_TRACKERS);
        vg_status last = 0;
        if (row->constrain && stop(&status, last = row->constrain(ctx, layer, te)))
            return status;
        if (row->change && stop(&status, last = row->change(ctx, layer, te, scratch, readout)))
            return status;
        uint8_t command = 0;
        void *argument = nullptr;
        // Without a finish callback the gesture ends here and no command is run.
        if (!row->finish)
            return status;
        last = row->finish(ctx, layer, te, scratch, readout, &command, &argument);
        // Stricter than the other steps: a status that is not zero, even one that is not fatal,
        // means finish has named no command to run, so the dispatcher is left out.
        if (stop(&status, last) || last != 0)
            return status;
        run_command(ctx, layer, te, row, command, argument, &status);
        return status;
    }
    case motion:
        take_point(te, event);
        te->constrained = extend_held(ctx, event->word[4]);
        // The point and the constrained flag are already stored at this place, so `te` follows the
        // pointer even when no button is held (word 5 is 0) or no gesture is active and nothing
        // else happens.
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

// The state outlives the single event and steers `change` by two flags: point_added is 1 for a
// click and 0 for a motion, closing is 1 from the double click on. The first click runs init,
// show, hide, constrain, change, show; a later single click the same from hide on; the double
// click runs hide all, constrain, change, finish and the command.
vg_status polygon_event(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                        vg_object *pressed, vg_readout *readout) {
    const uint32_t code = uint32_t(event->word[0]);
    const vg_mode_row *row = row_of(ctx, mode);
    vg_status status = 0;
    uint8_t scratch[64];
    // Looks the state up afresh at each use, because init, finish and the other callbacks can set
    // or clear ctx->active_tool between two uses.
    auto state = [ctx] { return static_cast<vg_polygon_state *>(ctx->active_tool); };
    switch (code) {
    case press: {
        if (!row)
            return 0;
        take_point(te, event);
        te->drawing = vg_point{0, 0};
        te->constrained = extend_held(ctx, event->word[6]);
        const uintptr_t clicks = event->word[5];
        // Only the first click starts a gesture. It then falls through to the code for every
        // click, so the same press that made the state also gives the polygon its first point.
        if (!ctx->active_tool) {
            if ((row->flags & 0xFF) && row->constrain && stop(&status, row->constrain(ctx, layer, te)))
                return status;
            if (row->init && stop(&status, row->init(ctx, layer, te, mode, pressed, scratch, readout)))
                return status;
            // If init left no state there is no gesture to run. Returning before the notice below
            // keeps observers from hearing of a beginning that has no end.
            if (!state())
                return status;
            state()->closing = 0;
            state()->point_added = 0;
            notify_polygon_gesture(ctx, te);
            feedback(ctx, layer, te, VGI_EVENT_SHOW_TRACKER);
        }
        // Word 5 counts the clicks: 1 keeps the gesture open, 2 or more closes it. The flag is set
        // before hide-all goes out, so the trackers already see the gesture as closing.
        if (clicks > 1) {
            state()->closing = 1;
            feedback(ctx, layer, te, VGI_EVENT_HIDE_ALL_TRACKERS);
        } else {
            feedback(ctx, layer, te, VGI_EVENT_HIDE_TRACKER);
        }
        if (!state())
            return status;
        // Tells `change` that this point is a click to keep, not a position of the moving segment.
        state()->point_added = 1;
        if (row->constrain && stop(&status, row->constrain(ctx, layer, te)))
            return status;
        vg_status changed = 0;
        if (row->change && stop(&status, changed = row->change(ctx, layer, te, scratch, readout)))
            return status;
        // A single click stops here with the rubber band shown again and the state kept for the
        // next event. Only a double click goes on to finish.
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
        // The second notice comes after the command and the release of its argument, so observers
        // hear of the end when the polygon's own command is done.
        notify_polygon_gesture(ctx, te);
        return status;
    }
    case motion:
        take_point(te, event);
        te->drawing = vg_point{0, 0};
        te->constrained = extend_held(ctx, event->word[4]);
        // Motion does nothing before the first click or once closing is set, so a pointer that
        // moves during the double click cannot shift the finished shape.
        if (!row || !ctx->active_tool || state()->closing)
            return 0;
        feedback(ctx, layer, te, VGI_EVENT_HIDE_TRACKER);
        // Marks the point as passing: `change` then moves the open segment and the next motion may
        // replace it.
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

// The steps of polygon_event return from the middle of a gesture on a fatal status. Those exits
// meet here, where a state that is still active is handed to vgtpcl; when finish has already
// cleared it, nothing is left to do.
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

// `level` is 3 for the handlers that work on groups and -1 for the others. Callers use command 10
// when the extend modifier is held and 11 to select the object alone.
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
    // The gesture may run under another mode than the one the event came with, so its own number
    // picks the row. When `rotate` is set, an object rotation skips the row's handler and goes to
    // the standard one, just as its press did.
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
    // The inside test runs before the near test, and a hit skips whatever tests remain. An object
    // under the pointer therefore wins over one that is merely close, and a handle wins over both.
    for (auto slot : {c->pi, c->pn}) {
        if (*hit || !slot)
            continue;
        const vg_status s = slot(ctx, layer, &p, &t, hit);
        // A status whose low 16 bits are 101 is kept out of the running status and the next test
        // still gets its turn.
        if (uint16_t(s) != 101)
            vgehfk(&status, s);
        if (vg_is_fatal(status))
            return status;
    }
    return status;
}

// Shared by the four selection modes, which differ only in `rotate` (what a handle starts) and
// `group` (the level selected on). A context click goes to vgieuso whatever the two flags are.
vg_status selection_event(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_readout *readout,
                          int rotate, int group) {
    switch (uint32_t(event->word[0])) {
    case press:
        return vgieumd(ctx, layer, te, event, nullptr, readout, rotate, group, 0);
    case release:
        return vgieumu(ctx, layer, te, event, nullptr, readout, rotate, group);
    case motion:
        return vgieumm(ctx, layer, te, event, nullptr, readout, rotate);
    case UIEV_CONTEXT_CLICK:
        return vgieuso(ctx, layer, te, event, nullptr, readout);
    case VGI_EVENT_SHOW_TRACKER:
    case VGI_EVENT_HIDE_TRACKER:
    case VGI_EVENT_HIDE_ALL_TRACKERS:
    case VGI_EVENT_REDRAW_TRACKER:
        // Mode 0 is only a filler here, since track() takes its row from the active gesture.
        return vgiesh(ctx, layer, te, event, 0, nullptr, readout);
    default:
        return 0;
    }
}

} // namespace

// Decides what a press starts. No hit starts a marquee; a handle of a selected object starts
// scaling or rotation; a selected object starts a move, or runs command 10 with the extend
// modifier; an unselected one is selected first and, without the modifier, moved by the same
// press.
extern "C" vg_status vgieumd(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *,
                             vg_readout *readout, int rotate, int group, int prefer_selected) {
    take_point(te, event);
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 1);
    if (vg_is_fatal(status))
        return status;
    // The handler of row 35, where there is one, sees the press before the hit test, and a fatal
    // status from it ends the press.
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
        // Two choices make four marquee modes: extend adds to the selection, `group` works on
        // groups. The marquee's handler receives this same press, so its gesture starts at the
        // pressed point.
        const uint8_t marquee = extend ? (group ? VG_MODE_MARQUEE_ADD_GROUPS : VG_MODE_MARQUEE_ADD)
                                       : (group ? VG_MODE_MARQUEE_GROUPS : VG_MODE_MARQUEE);
        vgehfk(&status, mode_handler(ctx, layer, te, event, marquee, nullptr, readout));
        return status;
    }
    vg_object *selected = nullptr;
    // Climbs from the hit towards the layer and stops at the nearest selected object. Pressing a
    // line inside a selected group gives the group as `selected` while `hit` stays the line.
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
        // The second press of a double click starts no move, nor does a press after the status
        // that the selection lies on another level.
        if (status != selection_elsewhere && event->word[5] < 2) {
            if (stop(&status, mode_handler(ctx, layer, te, event, VG_MODE_MOVE, nullptr, readout)))
                return status;
            if (auto *s = static_cast<vg_move_state *>(ctx->active_tool)) {
                // The record remembers what was pressed until the release: vgieumm sets its
                // `moved`, vgieumu reads and frees it. If the allocation fails the move goes on
                // without one, and the release then leaves the selection as it is.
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
    // When the object under the pointer does not qualify for selection, the press is treated as
    // one on empty space and starts the marquee.
    if (chosen == VG_NOTHING_QUALIFIES) {
        const uint8_t marquee = extend ? (group ? VG_MODE_MARQUEE_ADD_GROUPS : VG_MODE_MARQUEE_ADD)
                                       : (group ? VG_MODE_MARQUEE_GROUPS : VG_MODE_MARQUEE);
        vgehfk(&status, mode_handler(ctx, layer, te, event, marquee, nullptr, readout));
        return status;
    }
    if (stop(&status, chosen))
        return status;
    // A newly selected object can be dragged at once with the same press. No press record is
    // attached on this path, because the object is already selected alone and the release has
    // nothing to change.
    if (!extend && status != selection_elsewhere)
        vgehfk(&status, mode_handler(ctx, layer, te, event, VG_MODE_MOVE, nullptr, readout));
    return status;
}

extern "C" vg_status vgieumm(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *,
                             vg_readout *readout, int rotate) {
    if (!ctx->active_tool)
        return 0;
    // The first motion of a move marks the press as a drag, however short the distance, which
    // stops vgieumu from reselecting at the release.
    if (gesture_mode(ctx) == VG_MODE_MOVE)
        if (auto *r = static_cast<vgi_press_record *>(static_cast<vg_move_state *>(ctx->active_tool)->press))
            r->moved = 1;
    return to_gesture(ctx, layer, te, event, readout, rotate);
}

// Ends the gesture and then settles what a plain click meant. With a selected group and a press on
// a line in it, the record holds the line and `moved` 0, so a release without motion runs command
// 11 on the line; after a drag the selection is kept.
extern "C" vg_status vgieumu(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *,
                             vg_readout *readout, int rotate, int group) {
    if (!ctx->active_tool)
        return 0;
    // Starts as true so that a gesture without a press record, such as a marquee or a scaling,
    // does not count as a click.
    bool moved = true;
    vg_object *pressed = nullptr;
    if (gesture_mode(ctx) == VG_MODE_MOVE) {
        auto *s = static_cast<vg_move_state *>(ctx->active_tool);
        if (auto *r = static_cast<vgi_press_record *>(s->press)) {
            moved = r->moved;
            pressed = r->pressed;
            // The record is copied out and freed before the gesture's handler runs, because that
            // handler may end the gesture and take the state that points to the record with it.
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

// Plain selection of single objects: handles scale and the level is -1.
extern "C" vg_status vgielh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t,
                            vg_object *, vg_readout *readout) {
    return selection_event(ctx, layer, te, event, readout, 0, 0);
}

extern "C" vg_status vgiegh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t,
                            vg_object *, vg_readout *readout) {
    return selection_event(ctx, layer, te, event, readout, 0, 1);
}

// Handles rotate here where vgielh scales; vgierh does the same on the level of groups.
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
        // A gesture that spans several presses keeps them to itself: with one active, the press
        // skips the hit test and the selection.
        if (ctx->active_tool)
            return to_gesture(ctx, layer, te, event, readout, 0);
        vg_object *hit = nullptr;
        bool on_handle = false;
        if (stop(&status, press_hit(ctx, layer, p, te->tolerance, 1, &hit, &on_handle)))
            return status;
        if (!hit) {
            // A press on empty space runs command 12 with a rectangle of no size at the point: a
            // press at 300, 200 gives 300, 200, 0, 0.
            vg_rect_argument a{{p.x, p.y, 0, 0}, -1};
            vgehfk(&status, vgichd(ctx, layer, 12, VGI_DO, &a, document_view(ctx, te)));
            return status;
        }
        // A press on the body of an object only selects it; reshaping needs a press on one of its
        // handles.
        if (!on_handle) {
            vgehfk(&status, run_select(ctx, layer, te, 11, hit, -1));
            return status;
        }
        int32_t selected = 0;
        vgehfk(&status, vgutsc(&ctx->util, layer, &selected, 0));
        // Reshaping works on a single object, so with two or more selected the press returns a
        // status that says so and starts nothing.
        if (selected > 1) {
            vgehfk(&status, VG_SEVERAL_SELECTED);
            return status;
        }
        // An object whose bits do not allow reshaping ends the press quietly, unlike a class
        // without a reshape handler, which is reported below.
        if (!(uint32_t(hit->user_number) & VG_ALLOW_RESHAPE))
            return status;
        uint8_t reshape = 0;
        // Looks the handler up by the object's class and also yields the mode number, which has to
        // be passed on so that the handler works under its own mode and not the edit mode.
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
        // Other events go to the active gesture. The edit mode itself is excluded because its row
        // could lead straight back to this handler and the call would not end.
        return ctx->active_tool && gesture_mode(ctx) != VG_MODE_EDIT ? to_gesture(ctx, layer, te, event, readout, 0) : 0;
    }
}

// ---- Menu click, text reshape, symbols and magnify ------------------------------------------

namespace {

// The pane an event's content view belongs to.
vgi_layout_view *pane_of(vg_context *ctx, const vg_tool_event *te) {
    ui_view *layout = te->content_view ? uivwgp(ctx->util.toolkit, te->content_view) : nullptr;
    return layout ? static_cast<vgi_layout_view *>(uivrgi(layout)) : nullptr;
}

// All the conditions must hold: a right layout value of 2, a mirror of kind 2 and its lowest flag
// bit set. Otherwise positions are used as they arrive.
bool mirrored(const vg_context *ctx) {
    return ctx->direction && ctx->direction->layout == 2 && ctx->util.mirror && ctx->util.mirror->kind == 2 &&
           (ctx->util.mirror->flags & 1);
}

constexpr uint8_t kSymbolTool = 34;

// The text reshape gesture: the text pressed on and where.
struct text_press_state {
    // Must stay the first member: gesture_mode() reads the first byte of the active state.
    uint8_t mode;
    vg_object *text;
    vg_point press;
};

} // namespace

// Plays a whole click for the selection, a press and a release built here, and then tells the
// host. The press goes in with `group` and `prefer_selected` set, so a click on a selected object
// keeps the selection.
extern "C" vg_status vgieuso(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *,
                             vg_readout *readout) {
    // Leaves when a button other than the clicked one is held too: a mask of 4 with 5 held leaves
    // 1 and the click is ignored, while 4 with 4 held leaves 0.
    if (event->word[7] & ~event->word[4])
        return 0;
    ut_context *tk = ctx->util.toolkit;
    ui_view *document = document_view(ctx, te);
    const uintptr_t x = event->word[2];
    vg_view_transform mirrored_transform{};
    const vg_view_transform *kept = te->transform;
    if (mirrored(ctx)) {
        // With a mirror 800 wide, a click at 100 becomes 700. The transform is changed in a local
        // copy, so the one that `te` came with keeps its own origin.
        event->word[2] = uint16_t(ctx->util.mirror->width - int16_t(x));
        const auto *doc = document ? static_cast<const vgi_document *>(uivrgi(document)) : nullptr;
        const auto *current = doc && doc->current_pane ? static_cast<const vgi_layout_view *>(uivrgi(doc->current_pane))
                                                       : nullptr;
        if (kept && current) {
            mirrored_transform = *kept;
            mirrored_transform.x_origin = -current->base_x;
            te->transform = &mirrored_transform;
        }
    }
    // Each exit up to the end of the played click must pass through here: `te` may point at the
    // local copy of the transform, which is gone once the function returns.
    auto finish = [&](vg_status status) {
        event->word[2] = x;
        te->transform = kept;
        return status;
    };
    // Word 6, the modifiers, stays 0, so a held extend key does not turn the context click into an
    // extension of the selection.
    ui_event click{};
    click.word[0] = press;
    click.word[1] = event->word[1];
    click.word[2] = event->word[2];
    click.word[3] = event->word[3];
    click.word[4] = event->word[4];
    click.word[5] = 1;
    click.word[7] = event->word[4];
    // Any status other than 0, fatal or not, ends the click here and no menu is opened.
    if (const vg_status s = vgieumd(ctx, layer, te, &click, nullptr, readout, 0, 1, 1))
        return finish(s);
    // A move the press started ends here without moving: its press record goes first.
    if (ctx->active_tool && gesture_mode(ctx) == VG_MODE_MOVE) {
        // The record is removed here rather than by vgieumu, which would see a press without
        // motion and select the pressed object alone, losing a selection of several objects.
        auto *s = static_cast<vg_move_state *>(ctx->active_tool);
        vg_free(ctx, s->press);
        s->press = nullptr;
    }
    ui_event up = click;
    up.word[0] = release;
    up.word[5] = 0;
    up.word[7] = 0;
    const uint8_t mode = ctx->active_tool ? gesture_mode(ctx) : 0;
    if (const vg_mode_row *row = row_of(ctx, mode); row && row->handler)
        if (const vg_status s = row->handler(ctx, layer, te, &up, mode, nullptr, readout))
            return finish(s);
    // Puts the event and the transform back before the menu event is copied from the event, so the
    // host gets the unmirrored position.
    finish(0);
    // The host's context menu hears of the click at the document, with the first selected object.
    ui_event menu = *event;
    menu.word[0] = VGI_EVENT_CONTEXT_MENU;
    menu.word[1] = reinterpret_cast<uintptr_t>(document);
    if (document && te->content_view) {
        // The position is converted from the content view to the screen and from there to the
        // document view, because the menu event names the document as its view.
        const ui_point at{int16_t(x), int16_t(event->word[3])};
        ui_point screen{}, local{};
        uivwtd(tk, te->content_view, &at, &screen);
        uivwfd(tk, document, &screen, &local);
        menu.word[2] = uint16_t(local.x);
        menu.word[3] = uint16_t(local.y);
    }
    void *first = nullptr;
    if (const vg_status s = vgutfs(&ctx->util, layer, &first, 1); vg_is_fatal(s))
        return s;
    menu.word[8] = reinterpret_cast<uintptr_t>(first);
    if (ctx->context_menu_hook)
        ctx->context_menu_hook(tk, &menu, ctx->context_menu_data);
    return 0;
}

extern "C" vg_status vgiexh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                            vg_object *, vg_readout *) {
    switch (uint32_t(event->word[0])) {
    case press: {
        take_point(te, event);
        vg_point p{};
        vg_status status = vg_tool_point(te, &p, 1);
        if (vg_is_fatal(status))
            return status;
        void *first = nullptr;
        if (stop(&status, vgutfs(&ctx->util, layer, &first, 1)))
            return status;
        void *block = nullptr;
        if (stop(&status, vg_alloc(ctx, &block, sizeof(text_press_state))) || !block)
            return status;
        auto *s = static_cast<text_press_state *>(block);
        *s = text_press_state{mode, static_cast<vg_object *>(first), p};
        // The old state is freed only after the new block has been obtained, so a failed
        // allocation leaves the earlier gesture as it was.
        if (ctx->active_tool)
            vg_free(ctx, ctx->active_tool);
        ctx->active_tool = s;
        return status;
    }
    case release: {
        // The mode is compared before the cast: another gesture's state has a different layout and
        // must not be read as this one.
        if (!ctx->active_tool || gesture_mode(ctx) != mode)
            return 0;
        const auto *s = static_cast<const text_press_state *>(ctx->active_tool);
        const vg_rect box{s->press.x, s->press.y, 0, 0};
        uint8_t row = 0;
        void *argument = nullptr;
        // The text tool takes the gesture over: its own state replaces this one.
        return vgttei(ctx, layer, te, s->text, &box, &row, &argument);
    }
    default:
        return 0;
    }
}

extern "C" vg_status vgieyh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                            vg_object *, vg_readout *) {
    if (uint32_t(event->word[0]) != press)
        return 0;
    ui_view *document = document_view(ctx, te);
    if (mode != kSymbolTool) {
        // A symbol pressed in the edit mode: back to selection unless the tool is locked.
        const auto *doc = document ? static_cast<const vgi_document *>(uivrgi(document)) : nullptr;
        // A tool_lock of 0 or 1 sends the document the event that the command is done; from 2 on
        // the event is left out and the tool stays.
        if (doc && doc->tool_lock < 2) {
            ui_event done{};
            done.word[0] = VGI_EVENT_COMMAND_DONE;
            done.word[1] = reinterpret_cast<uintptr_t>(document);
            uiedvw(ctx->util.toolkit, document, &done);
        }
        return 0;
    }
    vg_status status = 0;
    const vg_mode_row *row = row_of(ctx, mode);
    if (row && (row->flags & 0x1)) {
        // The press clamped to the page and snapped.
        take_point(te, event);
        vg_snap_request snap{};
        snap.transform = te->transform;
        snap.view = te->view;
        snap.drawing = te->drawing;
        snap.drawing_valid = te->converted;
        snap.x_step_numerator = te->x_step_numerator;
        snap.x_step_denominator = te->x_step_denominator;
        snap.y_step_numerator = te->y_step_numerator;
        snap.y_step_denominator = te->y_step_denominator;
        snap.area_width = te->page_width;
        snap.area_height = te->page_height;
        if (stop(&status, vgucsn(&snap)))
            return status;
        // The snapped point goes back into `te` with its validity flag, so that vg_tool_point
        // below works from the snapped position and not from the raw press.
        te->view = snap.view;
        te->drawing = snap.drawing;
        te->converted = snap.drawing_valid;
    }
    vg_point p{};
    if (stop(&status, vg_tool_point(te, &p, 1)))
        return status;
    const uint8_t *a = ctx->default_attributes;
    // The record starts zeroed and takes its edge colours and pattern from the first three default
    // attributes, its symbol and size from the context. It lives on the stack, so no release
    // follows the command.
    vgos_record r{};
    r.header.base.mask = 0x80 | 0x200;
    r.header.base.cls = VG_CLASS_SYMBOL;
    r.header.base.flag[1] = 1;
    r.header.mask = 0x4 | 0x8 | 0x10;
    r.header.edge_colour = a[0];
    r.header.edge_background = a[1];
    r.header.edge_pattern = a[2];
    r.mask = 0x1 | 0x2 | 0x4;
    r.anchor = p;
    r.index = ctx->current_symbol;
    r.size_code = ctx->default_symbol_size;
    vgehfk(&status, vgichd(ctx, layer, 19, VGI_DO, &r, document));
    return status;
}

extern "C" vg_status vgiezh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t,
                            vg_object *, vg_readout *) {
    if (uint32_t(event->word[0]) != release)
        return 0;
    vgi_layout_view *lv = pane_of(ctx, te);
    if (!lv)
        return 0;
    int32_t x = int16_t(event->word[2]);
    const int32_t y = int16_t(event->word[3]);
    if (mirrored(ctx)) {
        // The mirror follows the pane: its zoomed page less twice its content base.
        auto *mirror = const_cast<vgu_mirror *>(ctx->util.mirror);
        // With a page 1000 wide and a base of 100 the mirror is 800 wide. A click at 150 becomes
        // 650, and adding the base gives 750, the mirror image of 250 on the whole page. The width
        // stays set in the shared mirror, which vgieuso reads as well.
        mirror->width = lv->page_width - 2 * lv->base_x;
        x = mirror->width - x;
    }
    vg_zoom_argument a{};
    a.view = lv->layout;
    a.focus_x = x + lv->base_x;
    a.focus_y = y + lv->base_y;
    // The middle of the visible part in the same page coordinates as the focus: a base of 100, an
    // origin of 20 and a content width of 601 give 100 + 20 + 300 = 420.
    a.centre_x = lv->base_x + lv->origin_x + (lv->content_width >> 1);
    a.centre_y = lv->base_y + lv->origin_y + (lv->content_height >> 1);
    // The extend modifier, in word 6 of a release, switches the click from command 27 to command
    // 28.
    const bool out = extend_held(ctx, event->word[6]);
    return vgichd(ctx, layer, out ? 28 : 27, VGI_DO, &a, document_view(ctx, te));
}
