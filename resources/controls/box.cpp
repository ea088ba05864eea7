// The box view class ("box"): a container that owns a tree of stacks and springs, sizes itself
// (or its window) to the natural size of its content under its layout policy, lays the content
// out again on every resize and mirrors it when its design direction differs from the view's
// reading direction.
//
// Entry points: ucbxsu, ucbxvc, ucbxc, ucbxs, ucbxg, ucbxf, ucbxu, ucbxgc, ucbxlo.
#include <cstdlib>
#include <new>
#include <vector>

#include "box_internal.h"

namespace {

// Bit in a view mask that goes along with a filled mask2; both places that use the reading order
// set or test it before they rely on mask2.
constexpr uint32_t kExtended = 0x80000000u;

// Gives null for a null view, so each entry point needs only one null test to turn away a view
// without a box.
ucbx_box *box_of(ui_view *view)
{
    return view ? static_cast<ucbx_box *>(uivrgi(view)) : nullptr;
}

void inner_size(ut_context *ctx, ui_view *view, int32_t *width, int32_t *height)
{
    ui_view_attrs size{};
    size.mask = UIVA_INNER_SIZE;
    uivwg(ctx, view, &size);
    *width = size.inner_width;
    *height = size.inner_height;
}

// Both lengths are cut to 16 bits, so callers must stay within 0 to 65535; 65536 would arrive as
// 0. A non-zero result means failure, and create_entry and ucbxlo depend on that status.
int32_t set_inner_size(ut_context *ctx, ui_view *view, int32_t width, int32_t height)
{
    ui_view_attrs size{};
    size.mask = UIVA_INNER_SIZE;
    size.inner_width = uint16_t(width);
    size.inner_height = uint16_t(height);
    return uivws(ctx, view, &size);
}

// Reads the order the view holds at this moment. set_entry therefore has to call it before uivrs
// applies a new one, or old and new would compare equal.
int32_t reading_direction(ut_context *ctx, ui_view *view)
{
    ui_view_attrs direction{};
    direction.mask = kExtended;
    direction.mask2 = UIVA2_READING_ORDER;
    uivwg(ctx, view, &direction);
    return direction.reading_order;
}

void apply_tolerance(ucbx_tolerance_state *state, const ucbx_tolerance &given)
{
    state->type = given.type;
    state->value = given.value;
}

// Type 0: more pixels apart than the value; type 1: more per cent of the present length.
bool exceeds(const ucbx_tolerance_state &t, int32_t natural, int32_t present)
{
    // The sign is dropped, so content that has shrunk counts as much as content that has grown.
    const int32_t difference = std::abs(natural - present);
    if (t.type == 0)
        return difference > int16_t(t.value);
    // The percentage is a whole number, rounded down, and must be strictly above the value:
    // natural 130 against present 100 gives 30, which exceeds 25 but not 30. With a present length
    // of zero there is nothing to divide by, so any difference counts.
    if (t.type == 1)
        return present > 0 ? uint32_t(t.value) < uint32_t(difference * 100 / present) : difference > 0;
    return false;
}

// Releases the stack tree and both arrays before the box that points to them. The destructor is
// called by hand because create_entry builds the box with placement new in memory from uiapcal;
// plain delete would not match that allocation. create_entry also comes here when the view could
// not be made, before a root has been built.
void free_box(ut_context *ctx, ucbx_box *box)
{
    ucbxtd(ctx, box->root);
    if (box->lengths)
        uiapcfr(ctx, box->lengths);
    if (box->elasticities)
        uiapcfr(ctx, box->elasticities);
    box->~ucbx_box();
    uiapcfr(ctx, box);
}

// Fields whose mask bit is clear keep their present setting. Content (0x01) and layout direction
// (0x80) are not handled here: content is left to the callers, and the direction is read only at
// creation.
void apply_policies(ucbx_box *box, const ucbx_attrs *attrs)
{
    if (attrs->mask & 0x02)
        box->flags = attrs->canresize ? box->flags | BOX_CANRESIZE : box->flags & ~BOX_CANRESIZE;
    if (attrs->mask & 0x04)
        box->flags = attrs->canremap ? box->flags | BOX_CANREMAP : box->flags & ~BOX_CANREMAP;
    if (attrs->mask & 0x08)
        box->lpolicy = attrs->lpolicy;
    if (attrs->mask & 0x10)
        box->rpolicy = attrs->rpolicy;
    if (attrs->mask & 0x20)
        apply_tolerance(&box->width_tolerance, attrs->lwtolerance);
    if (attrs->mask & 0x40)
        apply_tolerance(&box->height_tolerance, attrs->lhtolerance);
}

ui_view *create_entry(ut_context *ctx, ui_view_class *view_class, ui_view *parent, void *view_attrs, void *data,
                      int role)
{
    const auto *attrs = static_cast<const ui_view_attrs *>(view_attrs);
    const auto *box_attrs = static_cast<const ucbx_attrs *>(data);
    void *memory = uiapcal(ctx, sizeof(ucbx_box));
    if (!memory)
        return nullptr;
    auto *box = new (memory) ucbx_box;
    ui_view *view = uivrc(ctx, view_class, box, parent, attrs);
    // Without a view, no destroy event can reach the box, so it is freed directly. From here on
    // the failure paths destroy the view instead and leave the box to the destroy case of
    // event_entry; calling free_box as well would free it twice.
    if (!view) {
        free_box(ctx, box);
        return nullptr;
    }
    ucbx_description empty{};
    const ucbx_description *content = &empty;
    if (box_attrs && (box_attrs->mask & 0x01) && box_attrs->content) {
        const ucbx_description *given = box_attrs->content;
        // A description that states type 1 but brings no view is passed over, and the box starts
        // from the empty description instead. For example, mask 0x01 with type 1 is refused, while
        // mask 0x05 with type 1 and a non-null view is taken.
        if (!((given->mask & 0x01) && given->type == 1 && !((given->mask & 0x04) && given->view)))
            content = given;
    }
    box->root = ucbxtc(ctx, nullptr, 0, content);
    if (!box->root) {
        uivwd(ctx, view);
        return nullptr;
    }
    // The link from the root back to its view is set before any layout can run on the tree.
    box->root->box = view;
    if (box_attrs)
        apply_policies(box, box_attrs);
    // Direction 0 turns mirroring off altogether. Otherwise the box is mirrored when the two
    // directions differ, for instance 1 against a reading order of 2, and not when both are 1.
    box->layoutdirection = box_attrs && (box_attrs->mask & 0x80) ? box_attrs->layoutdirection : 1;
    if (box->layoutdirection && box->layoutdirection != reading_direction(ctx, view))
        box->flags |= BOX_MIRRORED;
    // Runs only for role 4 when neither mask bit 0x8 nor 0x10 was given. The request goes out with
    // zero lengths, which the size query case in event_entry answers with 100 by 100.
    if (!(attrs && (attrs->mask & (0x8 | 0x10))) && role == 4) {
        ui_size_request query{};
        if (uivwgr(ctx, view, &query) != 0 || set_inner_size(ctx, view, query.answer[2], query.answer[3]) != 0) {
            uivwd(ctx, view);
            return nullptr;
        }
    }
    return view;
}

int set_entry(ut_context *ctx, ui_view *view, void *instance, void *view_attrs)
{
    auto *box = static_cast<ucbx_box *>(instance);
    const auto *attrs = static_cast<const ui_view_attrs *>(view_attrs);
    bool layout_due = false;
    if (box && (attrs->mask & kExtended) && (attrs->mask2 & 0x2) &&
        attrs->reading_order != reading_direction(ctx, view)) {
        // Works out the mirroring under the new order and compares it with the flag, so a change
        // of order that leaves the mirroring as it was causes no new layout.
        const bool mirrored = box->layoutdirection && box->layoutdirection != attrs->reading_order;
        if (mirrored != bool(box->flags & BOX_MIRRORED)) {
            box->flags ^= BOX_MIRRORED;
            layout_due = true;
        }
        ui_view_attrs direction{};
        direction.mask = kExtended;
        direction.mask2 = UIVA2_READING_ORDER;
        direction.reading_order = attrs->reading_order;
        // The new order is handed to the direct children before the view takes it; the first child
        // that refuses ends the call with its status, and uivrs is not reached.
        for (ui_view *child = uivwgz(ctx, view); child; child = uivwga(ctx, child))
            if (int status = uivws(ctx, child, &direction))
                return status;
    }
    int status = uivrs(ctx, view, attrs);
    // Layout waits until uivrs has succeeded, so that it runs with the new attributes in place.
    if (status == 0 && layout_due)
        return ucbxlo(ctx, view);
    return status;
}

void resize(ut_context *ctx, ui_view *view, ucbx_box *box, int32_t width, int32_t height)
{
    ui_window *window = uivwgw(ctx, view);
    // The focus is noted before any child is unmapped, since unmapping can take it away; it is
    // given back after the children are mapped again.
    ui_view *focus = window ? uifso(ctx, window) : nullptr;
    // The flag is used up even when the resize policy then ends the call, so only the very first
    // resize event counts as first.
    const bool first = box->flags & BOX_FIRST_RESIZE;
    box->flags &= ~BOX_FIRST_RESIZE;
    if (box->rpolicy != 0)
        return;
    if (first && !uivwgp(ctx, view) && (box->flags & BOX_CANRESIZE))
        return;
    int32_t present_width = 0, present_height = 0;
    inner_size(ctx, view, &present_width, &present_height);
    // An event can lag behind the view. If it reports 200 by 100 while the view is already 300 by
    // 100, arranging for it would be wasted work.
    if (present_width != width || present_height != height)
        return;
    // ucbxlo puts off measuring under layout policy 1. The debt is paid before the tree is
    // arranged, and before the unchanged size test can end the call.
    if (box->flags & BOX_MEASURE_OWED) {
        ucbxzMeasure(ctx, box->root);
        box->flags &= ~BOX_MEASURE_OWED;
    }
    // ucbxlo records the size it is about to ask for, so the resize event that follows its own
    // request stops here and does not arrange the content a second time.
    if (width == box->laid_width && height == box->laid_height)
        return;
    box->laid_width = uint16_t(width);
    box->laid_height = uint16_t(height);
    const bool remap = (box->flags & (BOX_SHOWN | BOX_CANREMAP)) == (BOX_SHOWN | BOX_CANREMAP);
    std::vector<ui_view *> hidden;
    if (remap) {
        std::vector<ui_view *> children;
        for (ui_view *child = uivwgz(ctx, view); child; child = uivwga(ctx, child))
            children.push_back(child);
        // The children are collected first because the view's list is walked forwards only, while
        // unmapping goes from last to first. Only children that were asked to show and lack flag_b
        // are unmapped and remembered, so the later mapping cannot reveal one that was meant to
        // stay hidden.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            ui_view_attrs state{};
            state.mask = UIVA_SHOW_REQUESTED | UIVA_FLAG_B;
            uivwg(ctx, *it, &state);
            if (state.show_requested && !state.flag_b) {
                uivwun(ctx, *it);
                hidden.push_back(*it);
            }
        }
    }
    ucbxzArrange(ctx, box->root, 0, 0, width, height, 0);
    if (remap) {
        for (ui_view *child : hidden)
            uivwmp(ctx, child);
        if (focus)
            uifst(ctx, focus);
    }
}

int event_entry(ut_context *ctx, ui_view *view, void *instance, ui_event *event)
{
    auto *box = static_cast<ucbx_box *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    if (!box)
        return uivrce(ctx, view, event);
    switch (code) {
    case UIEV_SIZE_QUERY:
        // The answer is filled in before the event is passed on. The default of 100 applies only
        // when both lengths are zero; a request of 0 by 40 is answered as 0 by 40.
        if (auto *query = reinterpret_cast<ui_size_request *>(event->word[2])) {
            const bool none = query->width == 0 && query->height == 0;
            query->answer[0] = query->answer[2] = none ? 100 : query->width;
            query->answer[1] = query->answer[3] = none ? 100 : query->height;
        }
        return uivrce(ctx, view, event);
    case UIEV_SHOWN:
        box->flags |= BOX_SHOWN;
        return uivrce(ctx, view, event);
    case UIEV_HIDDEN:
        box->flags &= ~BOX_SHOWN;
        return uivrce(ctx, view, event);
    case UIEV_RESIZE:
        // Width sits in the low 16 bits and height in the next 16: 0x00C80140 gives 320 by 200.
        resize(ctx, view, box, int32_t(event->word[2] & 0xFFFF), int32_t((event->word[2] >> 16) & 0xFFFF));
        return uivrce(ctx, view, event);
    case UIEV_FOCUS_IN: case UIEV_FOCUS_OUT: case UIEV_KEY:
    case UIEV_BUTTON_DOWN: case UIEV_BUTTON_UP: case UIEV_MOTION:
        return uivrcep(ctx, view, event, 0);
    // The event is passed on while the box still exists, and its status is saved because the box
    // must not be touched after free_box.
    case UIEV_DESTROY: {
        int status = uivrce(ctx, view, event);
        free_box(ctx, box);
        return status;
    }
    default:
        return uivrce(ctx, view, event);
    }
}

}  // namespace

extern "C" {

// Looks the class up by name before creating it, so repeated calls return the class already
// registered. Null means creation failed, and both callers test for it.
ui_view_class *ucbxvc(ut_context *ctx)
{
    ui_string name{const_cast<char *>("box"), -1, 0};
    if (ui_view_class *known = uivcfd(ctx, &name))
        return known;
    ui_class_attrs attrs{};
    attrs.mask = 0x14D;
    attrs.name = name;
    attrs.create = create_entry;
    attrs.set = set_entry;
    attrs.event = event_entry;
    attrs.child_capacity = 2;
    return uivcc(ctx, &attrs);
}

// Registers the class ahead of time and reports 0 or 1. Calling it is optional, since ucbxc
// fetches the class itself.
int32_t ucbxsu(ut_context *ctx)
{
    return ucbxvc(ctx) ? 0 : 1;
}

ui_view *ucbxc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucbx_attrs *attrs)
{
    ui_view_class *view_class = ucbxvc(ctx);
    if (!view_class)
        return nullptr;
    // The box attributes travel as the creation data that create_entry receives. The cast only
    // fits the parameter type, as create_entry reads them through a const pointer.
    return uivwc(ctx, view_class, parent, view_attrs, const_cast<ucbx_attrs *>(attrs));
}

// Expects non-null attributes. Policies are set before new content is handed over, and a change of
// policy alone starts no layout here; it takes effect at the next layout or resize. The layout
// direction bit is ignored.
int32_t ucbxs(ut_context *ctx, ui_view *view, const ucbx_attrs *attrs)
{
    ucbx_box *box = box_of(view);
    if (!box)
        return 1;
    apply_policies(box, attrs);
    if ((attrs->mask & 0x01) && attrs->content)
        return ucbxts(ctx, box->root, attrs->content);
    return 0;
}

// The caller selects fields through the mask, and the others are left untouched. Content is not
// reported even when bit 0x01 is set; the live tree is available from ucbxgc.
int32_t ucbxg(ut_context *, ui_view *view, ucbx_attrs *attrs)
{
    ucbx_box *box = box_of(view);
    if (!box)
        return 1;
    if (attrs->mask & 0x02) attrs->canresize = (box->flags & BOX_CANRESIZE) ? 1 : 0;
    if (attrs->mask & 0x04) attrs->canremap = (box->flags & BOX_CANREMAP) ? 1 : 0;
    if (attrs->mask & 0x08) attrs->lpolicy = box->lpolicy;
    if (attrs->mask & 0x10) attrs->rpolicy = box->rpolicy;
    if (attrs->mask & 0x20) attrs->lwtolerance = ucbx_tolerance{box->width_tolerance.type, box->width_tolerance.value};
    if (attrs->mask & 0x40) attrs->lhtolerance = ucbx_tolerance{box->height_tolerance.type, box->height_tolerance.value};
    if (attrs->mask & 0x80) attrs->layoutdirection = box->layoutdirection;
    return 0;
}

// Releases only the content held by the record, not the record. Clearing the pointer makes a
// second call on the same record do nothing.
void ucbxf(ut_context *ctx, void *record)
{
    auto *attrs = static_cast<ucbx_attrs *>(record);
    if ((attrs->mask & 0x01) && attrs->content) {
        ucbxtf(ctx, attrs->content);
        uiapcfr(ctx, attrs->content);
        attrs->content = nullptr;
    }
}

uint32_t ucbxu(ut_context *, void *)
{
    return 0;
}

// The stack returned still belongs to the box and is gone once the view is destroyed, so callers
// must not free it.
ucbx_stack *ucbxgc(ut_context *, ui_view *view)
{
    ucbx_box *box = box_of(view);
    return box ? box->root : nullptr;
}

int32_t ucbxlo(ut_context *ctx, ui_view *view)
{
    ucbx_box *box = box_of(view);
    if (!box)
        return 1;
    const bool first = box->flags & BOX_FIRST_LAYOUT;
    if (first) {
        box->flags &= ~BOX_FIRST_LAYOUT;
        // Under policy 1 the first layout only leaves a note that measuring is owed, and resize
        // settles it. Later calls under the same policy take the natural size path below.
        if (box->lpolicy == 1) {
            box->flags |= BOX_MEASURE_OWED;
            return 0;
        }
    }
    ucbxzMeasure(ctx, box->root);
    int32_t width = 0, height = 0;
    // Policy 7 first gives the view the inner size of its parent, then shares the path of policy
    // 6, which fits the content to the size the view has. Without a parent or leave to resize, the
    // call ends with 7.
    if (box->lpolicy == 7) {
        ui_view *parent = uivwgp(ctx, view);
        if (!(box->flags & BOX_CANRESIZE) || !parent)
            return 7;
        int32_t parent_width = 0, parent_height = 0;
        inner_size(ctx, parent, &parent_width, &parent_height);
        ui_view_attrs outer{};
        outer.mask = UIVA_SIZE;
        outer.width = int16_t(parent_width);
        outer.height = int16_t(parent_height);
        uivws(ctx, view, &outer);
    }
    if (box->lpolicy == 6 || box->lpolicy == 7) {
        // The inner size is read back after the request, so the content is arranged for what the
        // view really has.
        inner_size(ctx, view, &width, &height);
        box->laid_width = uint16_t(width);
        box->laid_height = uint16_t(height);
        ucbxzArrange(ctx, box->root, 0, 0, width, height, 0);
        return 0;
    }
    ucbx_range across, down;
    // Selector 5 yields the vertical range and 4 the horizontal one; swapping them would exchange
    // width and height.
    ucbxzResolve(ctx, box->root, 5, &down);
    ucbxzResolve(ctx, box->root, 4, &across);
    box->laid_width = uint16_t(across.natural);
    box->laid_height = uint16_t(down.natural);
    // The tolerances hold back only the first layout. Policy 2 resizes if either length is out of
    // tolerance, 3 looks at width, 4 at height, and 5 needs both. With type 0 tolerances of 10,
    // natural 120 by 50 against present 100 by 45 differs by 20 and 5, so policies 2 and 3 resize
    // while 4 and 5 do not.
    if (first && box->lpolicy >= 2 && box->lpolicy <= 5) {
        int32_t present_width = 0, present_height = 0;
        inner_size(ctx, view, &present_width, &present_height);
        const bool wide = exceeds(box->width_tolerance, across.natural, present_width);
        const bool high = exceeds(box->height_tolerance, down.natural, present_height);
        const bool resize = box->lpolicy == 2 ? wide || high
                            : box->lpolicy == 3 ? wide
                            : box->lpolicy == 4 ? high
                                                : wide && high;
        if (!resize)
            return 0;
    }
    int32_t status = 0;
    if (box->flags & BOX_CANRESIZE) {
        ui_view_attrs role{};
        role.mask = UIVA_ROLE;
        uivwg(ctx, view, &role);
        ui_window *window = uivwgw(ctx, view);
        // With role 1 the window is sized rather than the view. A maximised window, or one whose
        // state cannot be read, keeps its size and the status stays 0.
        if (role.role == 1 && window) {
            ui_window_attrs state{};
            state.mask = UIWA_MASK2;
            state.mask2 = UIWA2_MAXIMISED;
            if (uiwng(ctx, window, &state) == 0 && state.maximised == 0) {
                ui_window_attrs content{};
                content.mask = UIWA_SIZE;
                content.width = int16_t(across.natural);
                content.height = int16_t(down.natural);
                status = uiwns(ctx, window, &content);
            }
        } else {
            status = set_inner_size(ctx, view, across.natural, down.natural);
        }
    }
    // Content is placed at its natural lengths even when the box may not resize or the request
    // failed; the status still tells the caller about the failure.
    ucbxzPosition(ctx, box->root, 0, 0);
    return status;
}

}  // extern "C"
