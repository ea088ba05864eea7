// Drop targets and the transfer of the dragged data. Each top-level window of the application
// takes drops through one platform drop target, which finds the view under the pointer and,
// among its targets, the one whose area holds it; the view hears of the pointer through the
// target-side events (4149 to 4154), scrolls while the pointer rests in its scroll zones (4148)
// and on a drop takes the data in pieces (4157). A right-button drop asks for the effect first.
//
// Entry points: uiddtc, uiddzct_CreateTarget, uiddts, uiddtg, uiddtf, uiddtd, uiddtsr, uiddtrq,
// uiddtrf, uiddtz1_SetIsOleContainer, uiddzEffectFromKeys (drag_drop.cpp), uiddzRegisterWindow,
// uiddzRevokeWindow.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "com_counted.h"
#include "drag_drop_internal.h"
#include "win_menu.h"

// One area of a view that takes drops. It begins with one reference, held by the view's target
// list until uiddtd gives it up; a drop in progress takes a second one, so the record outlives a
// uiddtd called from a handler. A null view marks a target that was destroyed in that way.
struct ui_dd_target {
    ui_dd_target(ut_context *c, ui_view *v) : context(c), view(v) {}
    ut_context *context;
    ui_view *view;
    uint32_t user_data = 0;
    std::vector<uint32_t> formats;
    // x, y, width and height in the view's scrolled coordinates; a width and height both of -1
    // stand for the whole view.
    int16_t area[4] = {0, 0, -1, -1};
    // 3 is copy and move together (1 | 2), so a link is refused until the creator sets its bit, 4.
    uint32_t effects = 3;
    int32_t feedback = 1;
    int32_t events = 0;
    int32_t enabled = 1;
    ui_surface *accepted_pixmap = nullptr, *refused_pixmap = nullptr;
    // an OLE container fetches the data itself through its callback
    int32_t ole_container = 0;
    ui_dd_container_fetch container_fetch = nullptr;
    void *container_data = nullptr;
    // the transfer
    std::vector<uint32_t> fetch;
    uint32_t fetch_effect = 0;
    std::string bytes;       // the data of the format being delivered
    // How much of bytes the view has taken: uiddtrf moves it forward and uiddzFetchData sets it
    // back to 0 for each format.
    size_t offset = 0;
    bool asked = false;      // the view answered 4154 with uiddtrq
    uint32_t references = 1;
};

namespace dd {

namespace {

// The mask bits accepted on creation, on a later change, and on a change while the pointer is over
// the target. Creation leaves out 0x1, the view, which comes as an argument. A change also leaves
// out 0x20, so the feedback kind is fixed once made. The last set further drops 0x10, 0x40 and
// 0x100: the area, the enabled state and the refused pixmap hold still under the pointer.
constexpr uint32_t kTargetBits = 0x7FE, kSetBits = 0x7DE, kCurrentBits = 0x68E;
constexpr int kMostFormats = 20;

void release_target(ui_dd_target *target)
{
    if (--target->references == 0)
        delete target;
}

// Copies the fields named in the mask and leaves the others at their earlier values. The mask is
// not checked here; uiddtc and uiddts do that first. The formats are copied, so the caller's array
// may go afterwards, and a negative count gives an empty list.
void set_fields(ui_dd_target *t, const ui_dd_target_desc *d)
{
    uint32_t mask = d->mask;
    if (mask & 0x2)
        t->user_data = d->user_data;
    if (mask & 0x4)
        t->formats.assign(d->formats, d->formats + std::max(d->format_count, 0));
    if (mask & 0x8)
        t->effects = d->effects;
    if (mask & 0x10) {
        t->area[0] = d->x;
        t->area[1] = d->y;
        t->area[2] = d->width;
        t->area[3] = d->height;
    }
    if (mask & 0x20)
        t->feedback = d->feedback;
    if (mask & 0x40)
        t->enabled = d->enabled;
    if (mask & 0x80)
        t->accepted_pixmap = d->accepted_pixmap;
    if (mask & 0x100)
        t->refused_pixmap = d->refused_pixmap;
    if (mask & 0x200)
        t->events = d->events;
}

// The view under a screen point and the point in its coordinates; null for a window that is
// not the toolkit's.
ui_view *view_at(int sx, int sy, int *vx, int *vy)
{
    win_window *window = win_window_from_point(sx, sy);
    ui_view *view = nullptr;
    // The window under the pointer may be a plain platform child inside a view, so the search
    // climbs until a window carries a view.
    for (; window && !(view = uizutvg_ViewGetProp(window)); window = win_parent(window)) {
    }
    if (!view)
        return nullptr;
    int x = sx, y = sy;
    win_screen_to_client(window, &x, &y);
    // a windowless child drawn in this window's view takes the point when it lies in it
    for (bool deeper = true; deeper;) {
        // Each hit makes the child the new view and searches again among its own children, so the
        // loop ends at the deepest windowless view.
        deeper = false;
        // Searched from the last child back: where siblings overlap, the later one in the list
        // takes the point.
        for (ui_view *child = view->last_child; child; child = child->previous_sibling) {
            if (!(child->flags & VW_WINDOWLESS) || !(child->flags & VW_SHOWN))
                continue;
            int cx = x + view->origin_x - child->x, cy = y + view->origin_y - child->y;
            if (cx >= 0 && cy >= 0 && cx < child->width && cy < child->height) {
                x = cx - view->origin_x;
                y = cy - view->origin_y;
                view = child;
                deeper = true;
                break;
            }
        }
    }
    *vx = x - view->origin_x;
    *vy = y - view->origin_y;
    return view;
}

// Finds the first enabled target whose area holds the point. uiddtc appends, so the list is in
// order of creation, and a whole-view target made early hides the smaller ones made after it. A
// view being destroyed has no targets for this search.
ui_dd_target *target_in(ui_view *view, int x, int y)
{
    if (!view || !view->dnd || (view->flags & VW_DESTROYING))
        return nullptr;
    for (ui_dd_target *t : view->dnd->targets) {
        if (!t->enabled)
            continue;
        if (t->area[2] == -1 && t->area[3] == -1)
            return t;
        // The right and bottom edges lie outside: an area with x 10 and width 5 holds 10 to 14.
        if (x >= t->area[0] && y >= t->area[1] && x < t->area[0] + t->area[2] && y < t->area[1] + t->area[3])
            return t;
    }
    return nullptr;
}

// True when one offered format is in the target's list. Other programs offer text as CF_TEXT, so
// that also matches a target which lists just the toolkit's own text format.
bool accepts(ut_context *context, const ui_dd_target *t, const std::vector<uint32_t> &formats)
{
    uint32_t text = text_format(context);
    bool takes_text = std::find(t->formats.begin(), t->formats.end(), text) != t->formats.end();
    for (uint32_t f : formats)
        if (std::find(t->formats.begin(), t->formats.end(), f) != t->formats.end() || (f == CF_TEXT && takes_text))
            return true;
    return false;
}

int send_target(ut_context *context, ui_view *view, ui_event *event)
{
    return send(context, view, view->dnd ? view->dnd->target_route : 1, event);
}

// The window a view is drawn in: its own, or for a windowless view its nearest ancestor's.
win_window *drawn_in(ui_view *view)
{
    for (; view; view = view->parent)
        if (view->system)
            return view->system;
    return nullptr;
}

}  // namespace

// A target's feedback: drawn on entering (kinds 2 to 4 only when the data is accepted, kind 1
// either pixmap), taken away on leaving by repainting its area at once.
void uiddzDropFeedback(ut_context *context, ui_dd_target *t, bool entering, bool accepted)
{
    ui_view *view = t ? t->view : nullptr;
    // Runs on leaving as well: a refused target of kind 2 to 4 drew nothing on entering and so has
    // nothing to repaint. The caller must therefore pass the same accepted value both times.
    if (!view || t->feedback == 0 || (t->feedback != 1 && !accepted))
        return;
    ui_rect area{t->area[0], t->area[1], t->area[2], t->area[3]};
    if (t->area[2] == -1 && t->area[3] == -1) {
        // A whole-view area begins at minus the scroll origin and leaves out the border on both
        // sides: a width of 100 with a border of 2 gives 96.
        int border = (view->flags & VW_BORDERED) ? 2 * view->border_width : 0;
        area = {int16_t(-view->origin_x), int16_t(-view->origin_y), int16_t(view->width - border),
                int16_t(view->height - border)};
    }
    if (!entering) {
        uivwzInvalidate(context, view, &area);
        // The paint message is sent directly and not left to the queue, so the feedback is gone
        // before the drag goes on.
        if (win_window *window = drawn_in(view))
            win_send(window, WIN_PAINT, 0, 0);
        return;
    }
    // a windowless view draws in its parent, clipped to its own rectangle
    ui_view *surface = view;
    if (!view->system && view->parent) {
        surface = view->parent;
        area.x = int16_t(area.x + view->x + 2);
        area.y = int16_t(area.y + view->y + 2);
    }
    // When drawing cannot begin there is nothing to end, so the return skips uivwde.
    if (uivwdb(context, surface) != 0)
        return;
    ui_gc_attrs gc{};
    gc.mask = UIGCA_FOREGROUND;
    gc.foreground = uiwsfc(context, 0, 0, 0);
    if (surface != view) {
        gc.mask |= UIGCA_CLIP;
        gc.clip_x = view->x;
        gc.clip_y = view->y;
        gc.clip_width = view->width;
        gc.clip_height = view->height;
    }
    switch (t->feedback) {
    case 1:
        if (ui_surface *pixmap = accepted ? t->accepted_pixmap : t->refused_pixmap) {
            // This replaces the clip to a windowless view set above: the pixmap is cut at the
            // target's area.
            gc.mask |= UIGCA_CLIP;
            gc.clip_x = area.x;
            gc.clip_y = area.y;
            gc.clip_width = area.width;
            gc.clip_height = area.height;
            uigrs(context, &gc);
            ui_point corner{area.x, area.y};
            uiopm(context, pixmap, nullptr, &corner);
        }
        break;
    case 2: {
        gc.mask |= UIGCA_MODE;
        gc.mode = 64;
        uigrs(context, &gc);
        ui_rect inner{area.x, area.y, int16_t(area.width - 1), int16_t(area.height - 1)};
        uiort(context, &inner);
        break;
    }
    case 3: case 4: {
        uigrs(context, &gc);
        ui_frame frame{};
        frame.mask = 0x1 | 0x2 | 0x4 | 0x8;
        frame.x = area.x;
        frame.y = area.y;
        frame.width = area.width;
        frame.height = area.height;
        frame.line_width = 2;
        frame.style = t->feedback == 3 ? 4 : 3;
        uiofr(context, &frame);
        break;
    }
    default:
        break;
    }
    uivwde(context);
}

namespace {

// Ends the pointer's stay on the current target: tells the view, takes the feedback away and
// clears the accepted flag. Without a current target it does nothing, so callers need not check.
void leave_target(ut_context *context, dd_state *s)
{
    ui_dd_target *t = s->current_target;
    if (!t)
        return;
    // Cleared before the event goes out, so that a handler which leads back here finds no target
    // and causes no second leave event.
    s->current_target = nullptr;
    if (t->view && t->events && takes_target_events(s, t->view)) {
        ui_event leave{};
        leave.word[0] = UIEV_DD_LEAVE;
        leave.word[1] = reinterpret_cast<uintptr_t>(t->view);
        leave.word[2] = reinterpret_cast<uintptr_t>(t);
        send_target(context, t->view, &leave);
    }
    // Flag 0x1 still holds what was decided on entering; it must be read here before the next line
    // clears it.
    uiddzDropFeedback(context, t, false, s->flags & 0x1);
    s->flags &= ~0x1u;
}

// Ends the pointer's stay in the current view. The unregister event goes out just for a view that
// track sent a register event, so the two come in pairs.
void unregister_view(ut_context *context, dd_state *s, int x, int y)
{
    ui_view *v = s->current_view;
    s->current_view = nullptr;
    if (!v || !v->dnd)
        return;
    if (v->dnd->registered) {
        v->dnd->registered = false;
        ui_event e{};
        e.word[0] = UIEV_DD_UNREGISTER;
        e.word[1] = reinterpret_cast<uintptr_t>(v);
        e.word[2] = uint16_t(x);
        e.word[3] = uint16_t(y);
        send_target(context, v, &e);
    }
    // Forgetting the zones makes the pointer wait the full delay again when it comes back.
    for (scroll_zone &z : v->dnd->zones)
        z.inside = z.scrolled = false;
}

// Sends 4148 while the pointer rests in a scroll zone long enough: true when it did.
bool uiddzAutoScroll(ut_context *context, dd_state *s, ui_view *view, int x, int y)
{
    if (!view || !view->dnd || !takes_target_events(s, view))
        return false;
    // Adding the scroll origin turns scrolled coordinates into a place inside the visible view:
    // with an origin of -30, x 40 lies 10 from the left edge. The zones are measured from the
    // visible edges.
    int px = x + view->origin_x, py = y + view->origin_y;
    int dx = 0, dy = 0;
    uint32_t now = win_clock();
    // Zone 0 scrolls sideways and zone 1 up and down, as uiddtsr files them. In a corner both may
    // fall due together and then share one event.
    for (int i = 0; i < 2; ++i) {
        scroll_zone &z = view->dnd->zones[i];
        if (!z.set)
            continue;
        bool vertical = i == 1;
        int position = vertical ? py : px, extent = vertical ? view->height : view->width;
        // With an extent of 200 and an inset of 10, positions 0 to 9 give -1, 190 to 199 give 1
        // and the rest 0. Where the two bands overlap the near edge wins, and an inset of 0 makes
        // no zone at all.
        int direction = position >= 0 && position < z.inset ? -1 : position < extent && position >= extent - z.inset ? 1 : 0;
        if (!direction) {
            z.inside = z.scrolled = false;
            continue;
        }
        if (!z.inside) {
            z.inside = true;
            z.entered = now;
        }
        // The first scroll waits for the delay counted from entering the zone, later ones for the
        // interval counted from the last scroll. The unsigned subtraction stays right when the
        // clock wraps round to 0.
        uint32_t since = z.scrolled ? z.last : z.entered;
        uint32_t wait = z.scrolled ? z.interval : z.delay;
        if (now - since < wait)
            continue;
        z.scrolled = true;
        z.last = now;
        (vertical ? dy : dx) = direction * z.step;
    }
    if (!dx && !dy)
        return false;
    ui_event e{};
    e.word[0] = UIEV_DD_SCROLL;
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    // The step travels as a signed 16-bit value in the low half of the word: -1 arrives as 0xFFFF,
    // and the view must read it back as int16_t.
    e.word[2] = uint16_t(int16_t(dx));
    e.word[3] = uint16_t(int16_t(dy));
    e.word[4] = uint16_t(x);
    e.word[5] = uint16_t(y);
    send_target(context, view, &e);
    return true;
}

// The platform drop target of one top-level window.
class window_target final : public com_counted<IDropTarget> {
public:
    // The count begins at 0, so the creator must take a reference before handing the object to the
    // platform; uiddzRegisterWindow does.
    explicit window_target(ut_context *context) : com_counted(0), context_(context) {}

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IDropTarget))
            return E_NOINTERFACE;
        *out = static_cast<IDropTarget *>(this);
        AddRef();
        return S_OK;
    }

    // Collects the formats on offer once for the whole drag, then treats entering as the first
    // move. At most 20 are kept; a later one is unknown to the targets and to the view.
    HRESULT DragEnter(IDataObject *data, uint32_t keys, POINTL point, uint32_t *effect) override
    {
        // Kept for Drop: by then the button has been let go and is missing from the keys passed
        // in, so this is how a right-button drag is told from a left one.
        keys_ = keys;
        formats_.clear();
        IEnumFORMATETC *formats = nullptr;
        if (data && data->EnumFormatEtc(DATADIR_GET, &formats) == S_OK) {
            FORMATETC f{};
            while (int(formats_.size()) < kMostFormats && formats->Next(1, &f, nullptr) == S_OK)
                formats_.push_back(f.cfFormat);
            formats->Release();
        }
        return DragOver(keys, point, effect);
    }

    // On entry effect holds what the source allows, on return what would happen here. A source
    // that allows copy and move over a target that takes just copy can end with copy or nothing,
    // whichever keys are down.
    HRESULT DragOver(uint32_t keys, POINTL point, uint32_t *effect) override
    {
        uint32_t allowed = *effect;
        bool scrolled = false;
        // The current target is read after track has run, since track may have changed it. A drag
        // with no formats is refused without looking for a view.
        if (!formats_.empty() && track(point, keys, allowed, &scrolled))
            *effect = uiddzEffectFromKeys(keys, allowed & (state(context_) && state(context_)->current_target
                                                              ? state(context_)->current_target->effects
                                                              : 0));
        else
            *effect = 0;
        // Added to a refusal too: a view may scroll while the pointer is over a place that takes
        // no drop.
        if (scrolled)
            *effect |= DROPEFFECT_SCROLL;
        return S_OK;
    }

    // The drag left the window or was cancelled: the target is left before its view is
    // unregistered, the same order as in track and Drop.
    HRESULT DragLeave() override
    {
        if (dd_state *s = state(context_)) {
            leave_target(context_, s);
            unregister_view(context_, s, 0, 0);
        }
        formats_.clear();
        return S_OK;
    }

    HRESULT Drop(IDataObject *data, uint32_t keys, POINTL point, uint32_t *effect) override;

private:
    ~window_target() = default;
    bool track(POINTL point, uint32_t keys, uint32_t allowed, bool *scrolled);

    ut_context *context_;
    uint32_t keys_ = 0;
    std::vector<uint32_t> formats_;
};

// Brings the shared drag state up to the pointer's new place and says whether a drop there would
// be accepted. The order is fixed: leave the old target, unregister the old view, register the new
// one, scroll, then enter or move over the target.
bool window_target::track(POINTL point, uint32_t keys, uint32_t allowed, bool *scrolled)
{
    dd_state *s = state(context_);
    if (!s)
        return false;
    uint32_t chosen = uiddzEffectFromKeys(keys, allowed);
    int x = 0, y = 0;
    ui_view *view = view_at(point.x, point.y, &x, &y);
    ui_dd_target *target = target_in(view, x, y);
    if (target != s->current_target)
        leave_target(context_, s);
    if (view != s->current_view) {
        unregister_view(context_, s, x, y);
        // A view without targets is told that a drag has arrived, so that it can make them now
        // with uiddtc; hence the second search after the event.
        if (view && view->dnd && view->dnd->targets.empty()) {
            ui_event e{};
            e.word[0] = UIEV_DD_REGISTER;
            e.word[1] = reinterpret_cast<uintptr_t>(view);
            e.word[2] = uint16_t(x);
            e.word[3] = uint16_t(y);
            // Set before the event, so that unregister_view will send the matching one.
            view->dnd->registered = true;
            send_target(context_, view, &e);
            if (chosen && view->dnd)
                target = target_in(view, x, y);
        }
        s->current_view = view;
    }
    // after the registration, which is where a view makes its scroll zones
    *scrolled = uiddzAutoScroll(context_, s, view, x, y);
    if (!target) {
        s->current_target = nullptr;
        return false;
    }
    // The first verdict needs both an effect that source, target and keys agree on and a format in
    // common. It goes to the view in word 9, and the handler may overrule it either way.
    uint32_t accept = (uiddzEffectFromKeys(keys, allowed & target->effects) != 0) && accepts(context_, target, formats_);
    bool entering = target != s->current_target;
    if (target->events && takes_target_events(s, view)) {
        ui_event e{};
        e.word[0] = entering ? UIEV_DD_ENTER : UIEV_DD_OVER;
        e.word[1] = reinterpret_cast<uintptr_t>(view);
        e.word[2] = reinterpret_cast<uintptr_t>(target);
        e.word[3] = uiddzEffectFromKeys(keys, allowed & target->effects);
        // The list belongs to this object and is emptied when the drag ends; a handler that wants
        // it later must copy it.
        e.word[4] = reinterpret_cast<uintptr_t>(formats_.data());
        e.word[5] = formats_.size();
        e.word[6] = allowed;
        e.word[7] = uint16_t(x);
        e.word[8] = uint16_t(y);
        e.word[9] = accept;
        send_target(context_, view, &e);
        accept = e.word[9] != 0;
    }
    if (entering) {
        // The verdict on entering is kept for leave_target, which needs it to take away what was
        // drawn. Later moves may change the answer to the source but neither this flag nor the
        // feedback.
        s->flags = accept ? s->flags | 0x1 : s->flags & ~0x1u;
        uiddzDropFeedback(context_, target, true, accept);
    }
    s->current_target = target;
    return accept;
}

// The drop menu: the effects both sides allow, the keys' one the default. The effect chosen,
// 0 for none or Cancel.
uint32_t uiddzDropMenu(ut_context *context, dd_state *s, ui_dd_target *target, uint32_t allowed, uint32_t keys)
{
    ui_application *app = gui::application(context);
    // With a source allowing copy and move (3) and a target taking copy and link (5) this is 1,
    // and the menu shows just Copy and Cancel.
    uint32_t both = allowed & target->effects;
    win_menu *menu = win_menu_create();
    if (!menu)
        return 0;
    const struct { uint32_t effect, message, item; } entries[] = {
        {DROPEFFECT_MOVE, 142, 1}, {DROPEFFECT_COPY, 143, 2}, {DROPEFFECT_LINK, 144, 3}};
    int items = 0;
    // The mouse buttons are masked out so that the modifier keys alone pick the default entry.
    uint32_t preferred = uiddzEffectFromKeys(keys & ~(MK_LBUTTON | MK_RBUTTON), both);
    for (const auto &e : entries) {
        if (!(both & e.effect))
            continue;
        const char *text = uizlmgt(app, e.message);
        if (!text) {
            win_menu_destroy(menu);
            return 0;
        }
        win_menu_insert(menu, -1, 0, e.item, nullptr, text);
        if (e.effect == preferred)
            win_menu_set_default(menu, e.item);
        ++items;
    }
    if (items == 0) {
        win_menu_destroy(menu);
        return 0;
    }
    std::string cancel = uizlmgt(app, 3) ? uizlmgt(app, 3) : "Cancel";
    // The mnemonic marks are taken out, so Cancel shows as plain text.
    cancel.erase(std::remove(cancel.begin(), cancel.end(), '&'), cancel.end());
    win_menu_insert(menu, -1, WIN_MF_SEPARATOR, 0, nullptr, nullptr);
    win_menu_insert(menu, -1, 0, 4, nullptr, cancel.c_str());
    // A windowless view cannot own a menu, so its top-level window does.
    win_window *owner = target->view->system ? target->view->system : target->view->window->system;
    s->flags |= 0x4;
    // Reset first: closing the menu without a pick leaves 0, which ends as no effect, just as
    // Cancel with its item 4 does.
    s->menu_choice = 0;
    win_menu_track_popup(menu, WIN_TPM_RIGHTBUTTON, s->drop_x, s->drop_y, owner);
    // the pick comes back as a command to the owner, which the view hears as 4137
    win_msg msg{};
    // The command is taken off the queue here, before the normal loop can see it. Commands for
    // other windows met on the way are passed on, and the search stops at the first one for the
    // owner.
    while (win_peek(&msg, WIN_COMMAND, WIN_COMMAND, 1)) {
        if (msg.window != owner) {
            win_dispatch(&msg);
            continue;
        }
        ui_event chosen{};
        chosen.word[0] = UIEV_DD_MENU;
        chosen.word[1] = reinterpret_cast<uintptr_t>(target->view);
        chosen.word[2] = msg.wparam & 0xFFFF;
        s->menu_choice = int32_t(chosen.word[2]);
        send_target(context, target->view, &chosen);
        break;
    }
    s->flags &= ~0x4u;
    win_menu_destroy(menu);
    switch (s->menu_choice) {
    case 1: return DROPEFFECT_MOVE;
    case 2: return DROPEFFECT_COPY;
    case 3: return DROPEFFECT_LINK;
    default: return 0;
    }
}

// Fetches each format the view asked for and hands it over in pieces: true on success.
bool uiddzFetchData(ut_context *context, dd_state *s, ui_dd_target *t, IDataObject *data, uint32_t effect)
{
    uint32_t text = text_format(context);
    bool ok = true;
    for (size_t i = 0; i < t->fetch.size(); ++i) {
        uint32_t format = t->fetch[i];
        // The toolkit's text format is known to this application alone, so the source is asked for
        // CF_TEXT in its place, as global memory.
        FORMATETC asked{uint16_t(format == text ? uint32_t(CF_TEXT) : format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (t->ole_container) {
            // the container takes the object through its callback; its view gets one word
            bool link = format == win_register_format("Link Source");
            asked.tymed = link ? TYMED_ISTREAM : TYMED_ISTORAGE;
            if (!t->container_fetch || t->container_fetch(t->container_data, data, &asked, link ? 1 : 0) != 0) {
                // A format that cannot be had is passed over and the next one tried; the fetch as
                // a whole fails on this account just when it is the last in the list.
                if (i + 1 == t->fetch.size())
                    ok = false;
                continue;
            }
            t->bytes.assign(4, '\0');
        } else if (STGMEDIUM medium{}; data->GetData(&asked, &medium) != S_OK) {
            if (i + 1 == t->fetch.size())
                ok = false;
            continue;
        } else {
        const char *bytes = static_cast<const char *>(win_global_lock(medium.hGlobal));
        // This is the size of the memory block, which the platform may round up: for formats other
        // than CF_TEXT the view can receive bytes past the end of the real data.
        size_t size = win_global_size(medium.hGlobal);
        if (format == CF_TEXT) {
            // the toolkit's own text has single line feeds
            size_t end = 0;
            // Text ends at its first zero byte, or at the end of the block when there is none. The
            // bytes "a\r\nb" are handed over as "a\nb".
            while (end < size && bytes[end])
                ++end;
            t->bytes.clear();
            for (size_t k = 0; k < end; ++k)
                if (bytes[k] != '\r')
                    t->bytes += bytes[k];
        } else {
            t->bytes.assign(bytes ? bytes : "", bytes ? size : 0);
        }
        // The bytes are copied by now, so the medium can go before the view asks for its first
        // piece.
        win_global_unlock(medium.hGlobal);
        win_release_stg_medium(&medium);
        }
        t->offset = 0;
        // Opens uiddtrf for this target; outside the delivery that call answers 9.
        s->receiving = t;
        int result = 2;
        // Word 8 goes out as 2, and a handler that leaves it gets another event while data
        // remains. For 10 bytes taken 4 at a time, word 6 reads 10, 6 and 2, and then the loop
        // ends. Empty data still gives one event, with sizes of 0. The view is checked each time
        // because a handler may destroy the target.
        while (result == 2 && t->view) {
            ui_event e{};
            e.word[0] = UIEV_DD_DATA;
            e.word[1] = reinterpret_cast<uintptr_t>(t->view);
            e.word[2] = reinterpret_cast<uintptr_t>(t);
            e.word[3] = format;
            e.word[4] = effect;
            e.word[5] = t->bytes.size();
            e.word[6] = t->bytes.size() - t->offset;
            e.word[8] = 2;
            send_target(context, t->view, &e);
            result = int(e.word[8]);
            if (result == 2 && t->offset >= t->bytes.size())
                break;
        }
        s->receiving = nullptr;
        t->bytes.clear();
        // An answer of 1 breaks off the whole transfer: the remaining formats are not fetched and
        // the drop reports no effect.
        if (result == 1 || !t->view) {
            ok = false;
            break;
        }
    }
    return ok;
}

// Finds the target afresh from the drop point, lets the view ask for the data, and tells the
// source which effect took place. On each path with a drag state the target is left, the view
// unregistered and the state emptied, so the next drag starts clean.
HRESULT window_target::Drop(IDataObject *data, uint32_t keys, POINTL point, uint32_t *effect)
{
    dd_state *s = state(context_);
    // Read before the next line overwrites it: the same variable carries the allowed effects in
    // and the result out.
    uint32_t allowed = *effect;
    *effect = 0;
    if (!s) {
        formats_.clear();
        return S_FALSE;
    }
    int x = 0, y = 0;
    ui_view *view = view_at(point.x, point.y, &x, &y);
    ui_dd_target *t = target_in(view, x, y);
    HRESULT answer = S_FALSE;
    if (t && accepts(context_, t, formats_)) {
        // The menu and the events below run the application's code, which may call uiddtd on this
        // target. The extra reference keeps the record valid until release_target, and t->view is
        // looked at again after each such step.
        ++t->references;
        data->AddRef();
        // The menu opens at this screen position.
        win_get_cursor_pos(&s->drop_x, &s->drop_y);
        uint32_t chosen = uiddzEffectFromKeys(keys, allowed & t->effects);
        if (!(keys_ & MK_LBUTTON) && (keys_ & MK_RBUTTON))
            chosen = uiddzDropMenu(context_, s, t, allowed, keys);
        uint32_t taken = 0;
        if (chosen && t->view) {
            // What an earlier drop asked for must not count: after the event, asked tells whether
            // uiddtrq was called during this one.
            t->fetch.clear();
            t->asked = false;
            ui_event e{};
            e.word[0] = UIEV_DD_DROP;
            e.word[1] = reinterpret_cast<uintptr_t>(view);
            e.word[2] = reinterpret_cast<uintptr_t>(t);
            e.word[3] = chosen;
            e.word[4] = reinterpret_cast<uintptr_t>(formats_.data());
            e.word[5] = formats_.size();
            e.word[6] = allowed;
            e.word[7] = uint16_t(x);
            e.word[8] = uint16_t(y);
            e.word[9] = 2;
            send_target(context_, view, &e);
            // The data is fetched when the view left word 9 at 2 and asked for it. The effect
            // reported is the one given to uiddtrq, cut down to copy, move and link, and not the
            // one chosen above. It matters to the source, which commonly deletes its original
            // after a move.
            if (e.word[9] == 2 && t->asked && t->view && uiddzFetchData(context_, s, t, data, t->fetch_effect))
                taken = t->fetch_effect & 7;
        }
        data->Release();
        leave_target(context_, s);
        unregister_view(context_, s, x, y);
        // Given up after leave_target, which may still need the record for the leave event and the
        // feedback.
        release_target(t);
        *effect = taken;
        answer = taken ? S_OK : S_FALSE;
    } else {
        leave_target(context_, s);
        unregister_view(context_, s, x, y);
    }
    s->current_view = nullptr;
    s->current_target = nullptr;
    formats_.clear();
    return answer;
}

}  // namespace

}  // namespace dd

// Makes a top-level window take drops. The window property marks one that is already registered,
// so a second call does nothing.
void uiddzRegisterWindow(ut_context *context, win_window *window)
{
    if (!dd::state(context) || !window || win_get_prop(window, "uidd_tgt"))
        return;
    auto *target = new (std::nothrow) dd::window_target(context);
    if (!target)
        return;
    // Held during the set-up: if registration fails, the Release below frees the object. On
    // success the platform's own reference and the external lock keep it alive, and this one is
    // given back at the end.
    target->AddRef();
    if (win_register_drag_drop(window, target) != S_OK) {
        target->Release();
        return;
    }
    win_lock_object_external(target, 1, 1);
    win_set_prop(window, "uidd_tgt", static_cast<IDropTarget *>(target));
    target->Release();
}

// Undoes uiddzRegisterWindow and does nothing for a window that was not registered.
void uiddzRevokeWindow(ut_context *, win_window *window)
{
    auto *target = static_cast<IDropTarget *>(window ? win_get_prop(window, "uidd_tgt") : nullptr);
    if (!target)
        return;
    win_revoke_drag_drop(window);
    // The lock goes after the revocation: until then it keeps the object alive for this call, as
    // the property holds a bare pointer and no reference.
    win_lock_object_external(target, 0, 1);
    win_remove_prop(window, "uidd_tgt");
}

extern "C" {

// Makes a target and appends it to the view's list, which owns it until uiddtd. The answers are 1
// for no description, 3 for a mask bit not allowed here, 9 for a view without drag-and-drop data
// and 12 for no memory; out is null after each of them.
int uiddtc(ut_context *context, ui_view *view, const ui_dd_target_desc *d, ui_dd_target **out)
{
    if (out)
        *out = nullptr;
    if (!d)
        return 1;
    if (d->mask & ~dd::kTargetBits)
        return 3;
    if (!view || !view->dnd)
        return 9;
    auto *target = new (std::nothrow) ui_dd_target(context, view);
    if (!target)
        return 12;
    dd::set_fields(target, d);
    try {
        view->dnd->targets.push_back(target);
    } catch (const std::bad_alloc &) {
        // The list could not grow, so nothing else refers to the target and it is freed here.
        dd::release_target(target);
        return 12;
    }
    if (out)
        *out = target;
    return 0;
}

// The short form: area, effects and enabled state are not in the mask, so the target covers the
// whole view, takes copy and move and is enabled at once. Its view hears the target events.
ui_dd_target *uiddzct_CreateTarget(ut_context *context, ui_view *view, const uint32_t *formats, int32_t count,
                                   int32_t feedback)
{
    ui_dd_target_desc d{};
    d.mask = 0x2 | 0x4 | 0x20 | 0x200;
    d.user_data = 0;
    d.format_count = count;
    // The cast is harmless: set_fields just reads the array and copies it.
    d.formats = const_cast<uint32_t *>(formats);
    d.feedback = feedback;
    d.events = 1;
    ui_dd_target *made = nullptr;
    if (uiddtc(context, view, &d, &made) != 0)
        return nullptr;
    return made;
}

// Changes an existing target. It answers 4 for a bit that cannot change after creation, and 9 when
// the pointer is over the target and the change would upset the feedback or the search; in both
// cases no field has been touched.
int uiddts(ut_context *context, ui_dd_target *target, const ui_dd_target_desc *d)
{
    if (!d || !target)
        return 1;
    if (d->mask & ~dd::kSetBits)
        return 4;
    dd_state *s = dd::state(context);
    if (s && s->current_target == target && (d->mask & ~dd::kCurrentBits))
        return 9;
    dd::set_fields(target, d);
    return 0;
}

// Fills in the fields that the caller marked in the mask, 0x1 for the view included. The format
// list is a fresh copy that the caller gives back with uiddtf.
int uiddtg(ut_context *context, ui_dd_target *t, ui_dd_target_desc *r)
{
    if (!r || !t)
        return 1;
    if (r->mask > 0x7FF)
        return 5;
    if (r->mask & 0x1)
        r->view = t->view;
    if (r->mask & 0x2)
        r->user_data = t->user_data;
    if (r->mask & 0x4) {
        r->format_count = int32_t(t->formats.size());
        // Room for at least one entry is asked for, so an empty list still gives an allocation to
        // check and to free. On failure the fields before this one are already filled in.
        r->formats = static_cast<uint32_t *>(uiapcal(context, sizeof(uint32_t) * std::max<size_t>(t->formats.size(), 1)));
        if (!r->formats)
            return 13;
        std::copy(t->formats.begin(), t->formats.end(), r->formats);
    }
    if (r->mask & 0x8)
        r->effects = t->effects;
    if (r->mask & 0x10) {
        r->x = t->area[0];
        r->y = t->area[1];
        r->width = t->area[2];
        r->height = t->area[3];
    }
    if (r->mask & 0x20)
        r->feedback = t->feedback;
    if (r->mask & 0x40)
        r->enabled = t->enabled;
    if (r->mask & 0x80)
        r->accepted_pixmap = t->accepted_pixmap;
    if (r->mask & 0x100)
        r->refused_pixmap = t->refused_pixmap;
    if (r->mask & 0x200)
        r->events = t->events;
    return 0;
}

// The mask tells whether uiddtg allocated a list, so the caller must hand back the description
// with its mask unchanged.
int uiddtf(ut_context *context, ui_dd_target_desc *r)
{
    if (!r)
        return 1;
    if (r->mask & 0x4) {
        uiapcfr(context, r->formats);
        r->formats = nullptr;
    }
    return 0;
}

// Takes the target out of every place that points to it, then gives up the list's reference. No
// leave event is sent. Called from a handler during a drop, it frees nothing yet: Drop holds its
// own reference, sees the null view and stops.
int uiddtd(ut_context *context, ui_dd_target *target)
{
    if (!target)
        return 1;
    if (target->view && target->view->dnd) {
        auto &list = target->view->dnd->targets;
        list.erase(std::remove(list.begin(), list.end(), target), list.end());
    }
    if (dd_state *s = dd::state(context)) {
        if (s->current_target == target)
            s->current_target = nullptr;
        // From here on uiddtrf refuses this target, even inside the data event that is running.
        if (s->receiving == target)
            s->receiving = nullptr;
    }
    target->view = nullptr;
    dd::release_target(target);
    return 0;
}

// From then on uiddzFetchData gives the data object to the callback, which must answer 0 for
// success, and the view receives four zero bytes in place of the data. Any flag but 1 turns this
// off.
void uiddtz1_SetIsOleContainer(ui_dd_target *target, int32_t flag, ui_dd_container_fetch callback, void *data)
{
    if (!target)
        return;
    target->ole_container = flag == 1;
    target->container_fetch = callback;
    target->container_data = data;
}

// Sets one of the view's two scroll zones: orientation 2 is the vertical one, any other value the
// horizontal one.
int uiddtsr(ut_context *, ui_view *view, const ui_dd_scroll_zone *zone)
{
    if (!view || !view->dnd)
        return 2;
    if (!zone)
        return 1;
    int16_t orientation = (zone->mask & 0x1) ? zone->orientation : 0;
    dd::scroll_zone &z = view->dnd->zones[orientation == 2 ? 1 : 0];
    // The zone is replaced as a whole: a field missing from the mask gets its default and not its
    // earlier value, and any waiting time starts again. Without an inset the zone is 0 wide and
    // does not scroll.
    z = dd::scroll_zone{};
    z.orientation = orientation;
    z.inset = (zone->mask & 0x2) ? zone->inset : 0;
    z.delay = (zone->mask & 0x4) ? zone->delay : uint32_t(win_profile_int("windows", "DragScrollDelay", 50));
    z.interval = (zone->mask & 0x8) ? zone->interval : uint32_t(win_profile_int("windows", "DragScrollInterval", 50));
    z.step = (zone->mask & 0x10) ? zone->step : 1;
    z.set = true;
    return 0;
}

// Called by the view while it handles the drop event: it notes the formats wanted and the effect
// to report, and the fetch itself follows when the handler has returned. A count of 0 is valid:
// nothing is delivered and the drop still reports the effect.
int uiddtrq(ut_context *context, ui_dd_target *target, const uint32_t *formats, int32_t count, uint32_t effect,
            uint32_t, uint32_t)
{
    if (!target || (count > 0 && !formats))
        return 1;
    try {
        target->fetch.assign(formats, formats + std::max(count, 0));
    } catch (const std::bad_alloc &) {
        return 12;
    }
    target->fetch_effect = effect;
    target->asked = true;
    (void)context;
    return 0;
}

// Hands over the next piece of the format being delivered and may be called several times in one
// data event. It returns no count: the caller works out the length from word 6 of the event, the
// bytes still left.
int uiddtrf(ut_context *context, ui_dd_target *target, void *buffer, uint32_t length)
{
    dd_state *s = dd::state(context);
    if (!s || !target || s->receiving != target)
        return 9;
    size_t n = std::min<size_t>(length, target->bytes.size() - target->offset);
    // Without a buffer the bytes are skipped, as the offset moves on all the same.
    if (n && buffer)
        std::memcpy(buffer, target->bytes.data() + target->offset, n);
    target->offset += n;
    return 0;
}

}  // extern "C"
