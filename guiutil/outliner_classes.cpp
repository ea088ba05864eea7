// Node classes and the outliner's event dispatch: the class list of each outliner, the full
// dispatch (default class, node class or owner, default handling, bell), the node-only
// dispatch used by measuring and freeing, and the superclass broadcast.
//
// Entry points: vuskcc, vuskcd, vuskcg, vuskccf, vuskcfd, vuskcde, vuskcia, vuskcgs, vuskcgo,
// vuskese.
#include "outliner_internal.h"

#include <cstring>
#include <new>

namespace vusk {
namespace {

// Codes accepted here get the 0x20 flag in dispatch, and with it a selection array and the before
// and after broadcasts. 0x804B is a command, while 0x804C to 0x8063 are not.
bool command_code(uint32_t code)
{
    return (code >= 0x8002 && code <= 0x8004) || (code >= 0x802C && code <= 0x804B) || code > 0x8063;
}

// The default handling that this library carries out itself; the keyboard, mouse and edit
// defaults belong to the command layer, which answers nothing here.
void default_handling(ut_context *context, vusk_outliner *o, vusk_event *e)
{
    // Flag 0x1 means handled. A class, superclass or owner that sets it switches the default off.
    if (e->flags & 0x1)
        return;
    switch (e->code) {
    case VUSK_MEASURE:
        if (e->node)
            default_measure(context, o, e->node);
        e->flags |= 0x1;
        break;
    case VUSK_PAINT:
        default_paint(context, o, e);
        e->flags |= 0x1;
        break;
    case VUSK_LINK:
        default_link(context, o, e);
        e->flags |= 0x1;
        break;
    case 0x8057: case VUSK_SENSITIVITY:
    case 0x8005: case 0x8008: case 0x8009: case 0x800A: case 0x800B: case 0x800E:
    case 0x8010: case 0x8012: case 0x8019:
        // events that are notifications only: nobody need claim them
        e->flags |= 0x1;
        break;
    default:
        // command_default sets 0x1 itself for the codes it deals with. A code it doesn't know
        // stays unclaimed, which is what lets dispatch ring the bell.
        command_default(context, o, e);
        break;
    }
}

}  // namespace

void fill(vusk_outliner *o, vusk_event *e, uint32_t code, vusk_node *node, uint16_t flags)
{
    // Clearing the whole record makes answer, selection and parameters start at zero. Source and
    // modifiers are copied from the outliner, so a caller such as vuskeke has to set them there
    // before sending anything.
    std::memset(e, 0, sizeof *e);
    e->code = code;
    e->view = o->view;
    e->source = o->event_source;
    e->node = node;
    e->flags = flags;
    e->modifiers = o->modifiers;
}

// The owner's callback of the outliner view hears events without a node.
void to_owner(ut_context *context, vusk_outliner *o, vusk_event *e)
{
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    if (uivwg(context, o->view, &handler) != 0 || !handler.callback)
        return;
    // The owner gets the code, the view and a pointer to the event itself; by writing through that
    // pointer it hands back flags and an answer.
    ui_event carrier{};
    carrier.word[0] = e->code;
    carrier.word[1] = reinterpret_cast<uintptr_t>(o->view);
    carrier.word[2] = reinterpret_cast<uintptr_t>(e);
    handler.callback(context, &carrier, handler.user_data);
}

int owner_handled(ut_context *context, vusk_outliner *o, vusk_event *e)
{
    to_owner(context, o, e);
    return (e->flags & 0x1) != 0;
}

// The handler's return value is ignored here: whether the event was handled is read from its
// flags. A missing class or handler leaves the event unclaimed.
void to_class(ut_context *context, vusk_outliner *o, vusk_class *c, vusk_event *e)
{
    if (c && c->handler)
        c->handler(context, o->view, c, e, c->user_data);
}

// Makes this file's default handling available to vuskesv.
void run_default(ut_context *context, vusk_outliner *o, vusk_event *e) { default_handling(context, o, e); }

void send_after_command(ut_context *context, vusk_outliner *o, intptr_t code, vusk_node **selection)
{
    vusk_event after;
    fill(o, &after, VUSK_AFTER_COMMAND, nullptr, 0);
    after.selection = selection;
    after.param[0] = code;
    // A superclass that sets 0x2 ends the round for those after it. The default still follows,
    // unless one of them also set 0x1.
    for (vusk_superclass *s = o->superclass_list; s; s = s->next) {
        vusksde(context, o->view, s, &after);
        if (after.flags & 0x2)
            break;
    }
    default_handling(context, o, &after);
}

// Full route of one event: before broadcast for commands, default class, node class or owner,
// default handling, bell, after broadcast. Returns the final flags. Of these, 0x1 is handled, 0x4
// stops delivery to classes and owner, 0x10 marks an event sent from inside another command and
// 0x20 marks a command.
uint16_t dispatch(ut_context *context, vusk_outliner *o, uint32_t code, vusk_node *node, int32_t x, int32_t y,
                  intptr_t value, void *extra, uint16_t flags, int no_broadcast, int32_t *answer,
                  const intptr_t *params, int param_count)
{
    vusk_event e;
    fill(o, &e, code, node, flags);
    if (command_code(code))
        e.flags |= 0x20;
    // These questions start with the answer 1, so silence from the classes counts as consent.
    if (code == VUSK_MAY_SELECT || code == 0x8013 || code == 0x8014 || code == 0x8016)
        e.answer = 1;
    // Given params replace x, y, value and extra altogether; at most 13 are copied, the event's
    // limit.
    for (int i = 0; i < param_count && i < 13; ++i)
        e.param[i] = params[i];
    if (!params) {
        e.param[0] = x;
        e.param[1] = y;
        e.param[2] = value;
        e.param[3] = reinterpret_cast<intptr_t>(extra);
    }
    // Handlers may send commands of their own, so the outliner's selection array is saved and put
    // back around each one.
    vusk_node **saved = o->selection_array;
    const int32_t saved_count = o->selection_array_count, saved_index = o->selection_array_index;
    vusk_node **built = nullptr;
    uint16_t stop_bits = 0;
    if (e.flags & 0x20) {
        // An event inside a running command borrows the outer command's array; it builds,
        // announces and frees nothing.
        if (e.flags & 0x10) {
            e.selection = o->selection_array;
        } else {
            int32_t count = 0;
            built = selection_array(context, o, &count, code >= 0x8002 && code <= 0x8004, 1, (e.flags & 0x40) != 0);
            o->selection_array = built;
            o->selection_array_count = count;
            o->selection_array_index = 0;
            e.selection = built;
            if (!no_broadcast) {
                vusk_event before;
                fill(o, &before, VUSK_BEFORE_COMMAND, nullptr, 0);
                before.selection = built;
                before.param[0] = code;
                for (vusk_superclass *s = o->superclass_list; s; s = s->next) {
                    vusksde(context, o->view, s, &before);
                    if (before.flags & 0x2)
                        break;
                }
                default_handling(context, o, &before);
                // A superclass or the default can stop the command before it starts. For example,
                // command_default sets 0x4 for 0x802D when more than one node is selected, and the
                // classes then don't see it. These bits also silence the bell.
                stop_bits = before.flags & (0x4 | 0x8);
                e.flags |= stop_bits;
            }
        }
    }
    if (!(e.flags & 0x4)) {
        if (node) {
            vusk_class *dc = o->default_class;
            vusk_superclass *own = node->node_class ? node->node_class->superclass : nullptr;
            // The default class hears the event first, but only when its superclass differs from
            // that of the node's class; two classes without a superclass count as the same. The
            // node's class follows unless the event was claimed or stopped, or both share a
            // superclass and 0x8 is set.
            const bool same = dc && own == dc->superclass;
            if (dc && !same)
                to_class(context, o, dc, &e);
            if (!(same && (e.flags & 0x8)) && !(e.flags & (0x1 | 0x4)))
                to_class(context, o, node->node_class, &e);
        } else {
            to_owner(context, o, &e);
        }
    }
    const uint16_t claimed = e.flags;
    default_handling(context, o, &e);
    // The bell sounds when class, owner and default have all left the event unclaimed, except for
    // nested events and for commands stopped in advance.
    if (!(claimed & 0x1) && !(e.flags & 0x1) && !(e.flags & 0x10) && !stop_bits)
        uiwsbl(context);
    if (answer)
        *answer = e.answer;
    if (e.flags & 0x20 && !(flags & 0x10)) {
        // The after broadcast gets the array, so the array is freed only afterwards.
        if (!no_broadcast && !(o->update_state & US_DESTROYING))
            send_after_command(context, o, code, built);
        vuskfre(context, nullptr, built);
        o->selection_array = saved;
        o->selection_array_count = saved_count;
        o->selection_array_index = saved_index;
    }
    return e.flags;
}

// The short route for one node: no default class, selection array, broadcast or bell. A null node
// sends the event to the owner.
uint16_t node_dispatch(ut_context *context, vusk_outliner *o, uint32_t code, vusk_node *node, int in_command,
                       int32_t *answer, const intptr_t *params, int param_count)
{
    vusk_event e;
    fill(o, &e, code, node, in_command ? 0x10 : 0);
    for (int i = 0; i < param_count && i < 13; ++i)
        e.param[i] = params[i];
    // Measuring and placing events get pointers to the node's own bounds and items, not copies, so
    // what a handler writes there takes effect at once. These values replace any params passed for
    // the same slots.
    if (node && (code == VUSK_MEASURE || code == VUSK_PLACED)) {
        e.param[0] = reinterpret_cast<intptr_t>(&node->bounds);
        e.param[1] = node->item_count;
        e.param[2] = reinterpret_cast<intptr_t>(node->items);
        e.param[8] = node->level;
    }
    if (node)
        to_class(context, o, node->node_class, &e);
    else
        to_owner(context, o, &e);
    // Only these codes have a default here; others return unclaimed. The search in command_default
    // for a child that handles 0x8047 relies on that: the default claims any nested 0x8047, so the
    // first child would otherwise always seem to have taken it.
    if (!(e.flags & 0x1)) {
        if (code == VUSK_MEASURE && node)
            default_measure(context, o, node);
        else if (code == 0x8031 || code == 0x8032 || code == 0x8011)
            default_handling(context, o, &e);
    }
    if (answer)
        *answer = e.answer;
    return e.flags;
}

void broadcast(ut_context *context, vusk_outliner *o, uint32_t code, intptr_t value, intptr_t second, void *pointer)
{
    if (code == VUSK_SELECTION_CHANGED) {
        // The flag is cleared before the handlers run, so a change of selection made by one of
        // them can set it again and isn't lost.
        if (!o->selection_changed)
            return;
        o->selection_changed = 0;
    }
    vusk_event e;
    fill(o, &e, code, nullptr, 0);
    e.selection = o->selection_array;
    e.param[0] = value;
    e.param[1] = second;
    e.param[2] = reinterpret_cast<intptr_t>(pointer);
    for (vusk_superclass *s = o->superclass_list; s; s = s->next) {
        vusksde(context, o->view, s, &e);
        if (e.flags & 0x2)
            break;
    }
    default_handling(context, o, &e);
    if (code == VUSK_SELECTION_CHANGED)
        sensitivity(context, o, 0);
}

}  // namespace vusk

using namespace vusk;

extern "C" {

// Null attrs give a blank class. The name pointer is kept as it is, so the text must live as long
// as the class.
vusk_class *vuskcc(ut_context *context, ui_view *view, const vusk_class_attrs *attrs)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return nullptr;
    auto *c = static_cast<vusk_class *>(uiapcal(context, sizeof(vusk_class)));
    if (!c)
        return nullptr;
    std::memset(c, 0, sizeof *c);
    if (attrs) {
        const uint32_t m = attrs->mask;
        if (m & 0x1) c->name = attrs->name;
        if (m & 0x2) c->label = attrs->label;
        if (m & 0x4) c->superclass = attrs->superclass;
        if (m & 0x8) c->user_data = attrs->user_data;
        if (m & 0x10) c->init = attrs->init;
        if (m & 0x20) c->handler = attrs->handler;
        if (m & 0x40) c->destroy = attrs->destroy;
    }
    c->owner = view;
    // New classes go to the head of the list, so of two with the same name vuskcfd finds the later
    // one.
    c->next = o->class_list;
    if (o->class_list)
        o->class_list->previous = c;
    o->class_list = c;
    return c;
}

// Unlike the freeing of the whole outliner, a refusal counts here: a nonzero result from the
// callback is returned and the class stays registered. No node may still carry the class, since
// nodes hold a plain pointer and are not searched.
int vuskcd(ut_context *context, ui_view *view, vusk_class *c)
{
    vusk_outliner *o = record_of(context, view);
    if (!c || !o)
        return 1;
    if (c->destroy)
        if (int refused = c->destroy(context, view, c, c->user_data))
            return refused;
    // Without a previous entry the class is the head, so the list itself has to move on.
    if (c->previous)
        c->previous->next = c->next;
    else
        o->class_list = c->next;
    if (c->next)
        c->next->previous = c->previous;
    if (o->default_class == c)
        o->default_class = nullptr;
    uiapcfr(context, c);
    return 0;
}

int vuskcg(ut_context *, ui_view *, vusk_class *c, vusk_class_attrs *attrs)
{
    if (!c || !attrs)
        return 1;
    const uint32_t m = attrs->mask;
    if (m & 0x1) attrs->name = c->name;
    if (m & 0x2) attrs->label = c->label;
    if (m & 0x4) attrs->superclass = c->superclass;
    if (m & 0x8) attrs->user_data = c->user_data;
    if (m & 0x10) attrs->init = c->init;
    if (m & 0x20) attrs->handler = c->handler;
    if (m & 0x40) attrs->destroy = c->destroy;
    return 0;
}

void vuskccf(ut_context *, vusk_class_attrs *) {}

vusk_class *vuskcfd(ut_context *context, ui_view *view, const char *name)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !name)
        return nullptr;
    for (vusk_class *c = o->class_list; c; c = c->next)
        if (c->name && std::strcmp(c->name, name) == 0)
            return c;
    return nullptr;
}

// Hands the event to this one class, with no default handling or broadcast. A missing handler
// gives 0, which a caller can't tell from a handler that returned 0.
int vuskcde(ut_context *context, ui_view *view, vusk_class *c, vusk_event *event)
{
    if (!view || !c || !event || !c->handler)
        return 0;
    return c->handler(context, view, c, event, c->user_data);
}

int vuskcia(ut_context *context, ui_view *view, vusk_class *c, vusk_node *node, void *argument,
            vusk_node_attrs *attrs)
{
    if (!c || !view || !attrs || !c->init)
        return 1;
    const int status = c->init(context, view, c, node, argument, c->user_data, attrs);
    // The class is stamped on after a successful init, so it replaces any class init put there. On
    // failure attrs stay as init left them.
    if (status == 0) {
        attrs->mask |= 0x20;
        attrs->node_class = c;
    }
    return status;
}

vusk_superclass *vuskcgs(ut_context *, ui_view *, vusk_class *c) { return c ? c->superclass : nullptr; }

ui_view *vuskcgo(ut_context *, vusk_class *c) { return c ? c->owner : nullptr; }

// Returning 0 says the event was sent, not that it was handled; that is bit 0x1 of out[0]. out may
// be null, otherwise it needs room for two values.
int vuskese(ut_context *context, ui_view *view, vusk_node *node, uint32_t code, int32_t x, int32_t y,
            intptr_t value, void *extra, uint16_t flags, int32_t *out)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return 1;
    int32_t answer = 0;
    const uint16_t final_flags = dispatch(context, o, code, node, x, y, value, extra, flags, 0, &answer);
    if (out) {
        out[0] = final_flags;
        out[1] = answer;
    }
    return 0;
}

}  // extern "C"
