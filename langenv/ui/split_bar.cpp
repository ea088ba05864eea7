// The grip between two panes of a window: the user drags it, a solid bar follows the pointer,
// and at the release the two new extents go to the owner's resize callback, which resizes
// the panes. deuslslide re-apportions the panes in a ratio.
//
// Entry points: deuslinit, deuslset, deuslget, deuslsyscontext, deusldestroy, deuslslide.
#include "ui_internal.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "quorvel_controls.h"

namespace {

// Turns the press, move and release events of a grip view into a split between two panes.
// deuslinit attaches a bar record to the view and installs bar_event; this comes first, because
// the later calls find the record through the view. During a drag only a feedback view moves. The
// release turns the pointer's position into two extents, stores them and hands them to the resize
// callback, so the panes change size only if that callback does it. deuslslide takes another path:
// it sizes the pane views itself and neither updates the stored extents nor calls the callback.
enum : uint32_t { DEUSL_ERR_NOMEM = 0x19292581u };

// State of one grip, held as the view's callback data. bar_of obtains it by casting a
// deuvw_descriptor pointer, so the leading fields must keep matching that layout.
struct bar {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    // Nonzero splits along x, with panes side by side; zero splits along y, with panes stacked.
    uint32_t orientation;
    ui_view *first, *second;
    int16_t first_extent, second_extent;
    deusl_resize_fn resize;
    uintptr_t resize_data;
    // Limits of the split along the axis, in the parent's coordinates; drag_start measures them
    // afresh for each drag.
    int16_t minimum, maximum;
    int16_t thickness;
    // Where the pointer went down, in the parent's coordinates; drag_move shifts the feedback view
    // by the distance from here.
    int16_t start;
    uint32_t dragging;
    // Created by the first drag and kept for later ones, hidden in between; bar_event destroys it
    // along with the bar.
    ui_view *feedback;
};

bar *bar_of(ut_context *t, ui_view *view, ca_context **c)
{
    deuvw_descriptor *d = nullptr;
    return deuvwextract(t, &view, &d, c) == 0 ? reinterpret_cast<bar *>(d) : nullptr;
}

// Position and size of a view in its parent.
bool geometry(ca_context *c, ut_context *t, ui_view *view, ui_view_attrs *a)
{
    *a = ui_view_attrs{};
    a->mask = UIVA_POSITION | UIVA_SIZE;
    if (int status = uivwg(t, view, a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return false;
    }
    return true;
}

int16_t axis(const bar *b, const ui_view_attrs &a) { return b->orientation ? a.x : a.y; }
int16_t extent(const bar *b, const ui_view_attrs &a) { return b->orientation ? a.width : a.height; }
// The low 16 bits are read as signed, because a pointer that has left the grip on the near side
// has a negative offset: 0xFFFB becomes -5, not 65531.
int16_t event_axis(const bar *b, const ui_event *e)
{
    return static_cast<int16_t>(static_cast<uint16_t>(b->orientation ? e->word[2] : e->word[3]));
}

bool set_cursor(ca_context *c, ut_context *t, ui_view *view, const char *name)
{
    ui_window_attrs a{};
    a.mask = UIWA_CURSOR;
    a.cursor_name = ui_string{const_cast<char *>(name), -1, 0};
    if (int status = uiwns(t, uivwgw(t, view), &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return false;
    }
    return true;
}

// Measures everything the drag needs, then shows the feedback view. Each failure returns before
// dragging is set, so the moves and the release that follow are ignored.
void drag_start(ca_context *c, ut_context *t, ui_view *grip, bar *b, const ui_event *e)
{
    ui_view_attrs g, first, second;
    if (!b->first || !b->second || !geometry(c, t, grip, &g) || !geometry(c, t, b->first, &first) ||
        !geometry(c, t, b->second, &second))
        return;
    // The event's position is relative to the grip, so the grip's own position is added: a grip at
    // 100 pressed at offset 3 gives 103.
    b->start = static_cast<int16_t>(axis(b, g) + event_axis(b, e));
    // The limits run from the near edge of the first pane to the far edge of the second. They are
    // compared with positions built from the grip, so all three views must share one parent.
    b->minimum = axis(b, first);
    b->maximum = static_cast<int16_t>(axis(b, second) + extent(b, second));
    // A feedback view left from an earlier drag is only moved back over the grip, which may have
    // been moved or resized since.
    if (b->feedback) {
        ui_view_attrs place{};
        place.mask = UIVA_POSITION | UIVA_SIZE;
        place.x = g.x;
        place.y = g.y;
        place.width = g.width;
        place.height = g.height;
        if (int status = uivws(t, b->feedback, &place)) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, status);
            return;
        }
    } else {
        ui_view_attrs like{};
        like.mask = UIVA_PARENT | UIVA_POSITION | UIVA_SIZE | UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_BORDERED |
                    UIVA_BORDER_WIDTH | UIVA_BORDER_STYLE | UIVA_CREATION_WORD;
        if (int status = uivwg(t, grip, &like)) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, status);
            return;
        }
        // The parent goes to uidnc as its own argument, so it is dropped from the copied
        // attributes.
        like.mask = (like.mask & ~UIVA_PARENT) | UIVA_PATTERN;
        uivwf(t, &like);
        like.pattern = ui_string{const_cast<char *>("solid"), -1, 0};
        ui_drawn_attrs drawn{};
        b->feedback = uidnc(t, uivwgp(t, grip), &like, &drawn);
        if (!b->feedback) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, 1);
            return;
        }
    }
    uivwmp(t, b->feedback);
    b->dragging = 1;
}

// Moves the feedback view alone. The grip stays put until the release, so its position remains a
// fixed base for every event of the drag.
void drag_move(ca_context *c, ut_context *t, ui_view *grip, bar *b, const ui_event *e)
{
    ui_view_attrs g;
    if (!geometry(c, t, grip, &g))
        return;
    const int position = axis(b, g) + event_axis(b, e);
    // Outside the limits the feedback view stays at its last valid place; drag_end clamps instead.
    if (position <= b->minimum || position >= b->maximum)
        return;
    ui_view_attrs move{};
    move.mask = UIVA_POSITION;
    move.x = g.x;
    move.y = g.y;
    // With the grip at 100 and start at 103, a pointer at 123 puts the feedback view at 100 + 20 =
    // 120, which keeps the pointer at the same spot within the bar.
    const int16_t to = static_cast<int16_t>(axis(b, g) + (position - b->start));
    (b->orientation ? move.x : move.y) = to;
    if (int status = uivws(t, b->feedback, &move))
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
}

void drag_end(ca_context *c, ut_context *t, ui_view *grip, bar *b, const ui_event *e)
{
    b->dragging = 0;
    ui_view_attrs g;
    if (!geometry(c, t, grip, &g))
        return;
    int position = axis(b, g) + event_axis(b, e);
    // A release beyond the limits still counts and gives one pane everything: with limits 0 and
    // 400, a release at 450 becomes 400 and yields extents 400 and 0.
    position = position < b->minimum ? b->minimum : position > b->maximum ? b->maximum : position;
    uivwun(t, b->feedback);
    // The extents are measured from the pointer and always add up to maximum - minimum, so the
    // grip's thickness is not taken off: with limits 0 and 400, a release at 150 yields 150 and
    // 250.
    b->first_extent = static_cast<int16_t>(position - b->minimum);
    b->second_extent = static_cast<int16_t>(b->maximum - position);
    if (b->resize)
        b->resize(c, b->resize_data, grip, b->first_extent, b->second_extent);
}

int bar_event(ut_context *t, ui_event *event, void *data)
{
    auto *b = static_cast<bar *>(data);
    // The chained callback sees every event first, while the bar still exists.
    if (b->chained)
        b->chained(t, event, reinterpret_cast<void *>(b->chained_data));
    // Copied out of the bar because the final events release it, and ui is still needed for
    // deucxperrors after the switch.
    deu_context *ui = b->ui;
    ca_context *c = ui->context;
    auto *grip = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case 4125: {
        ui_view_attrs inner{};
        inner.mask = UIVA_INNER_SIZE;
        if (int status = uivwg(t, grip, &inner)) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, status);
            break;
        }
        // The band covers only the far end of the grip: with orientation 0, an inner size of 200
        // by 12 and a thickness of 16, it is 16 wide, starts at x = 184 and takes the full height.
        const ui_rect band = b->orientation == 0
                                 ? ui_rect{static_cast<int16_t>(inner.inner_width - b->thickness), 0, b->thickness,
                                           static_cast<int16_t>(inner.inner_height)}
                                 : ui_rect{0, static_cast<int16_t>(inner.inner_height - b->thickness),
                                           static_cast<int16_t>(inner.inner_width), b->thickness};
        // The band is the split box at the end of the panes' scroll-bar column, so it wears a
        // scroll bar's face and raised edge; in the drawn view's own black it stood out as a
        // solid mark beside the panes' text.
        const int32_t face = uiwnfc(t, uivwgw(t, grip), 0xC0C0, 0xC0C0, 0xC0C0);
        if (face < 0) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, 1);
            break;
        }
        // The drawing colour belongs to the toolkit's current state, so it is saved here and put
        // back after the frame.
        const int32_t ink = uigrgf(t);
        uigrsf(t, face);
        uiofrt(t, &band);
        ui_frame edge{};
        edge.mask = 0x1 | 0x2 | 0x4 | 0x8;
        edge.x = band.x;
        edge.y = band.y;
        edge.width = band.width;
        edge.height = band.height;
        edge.line_width = 1;
        edge.style = 3;
        uiofr(t, &edge);
        uigrsf(t, ink);
        break;
    }
    case 4108:
        set_cursor(c, t, grip, "crosshair");
        break;
    case 4109:
        set_cursor(c, t, grip, "default");
        break;
    case 4122:
        if (set_cursor(c, t, grip, "crosshair"))
            drag_start(c, t, grip, b, event);
        break;
    case 4124:
        if (b->dragging)
            drag_move(c, t, grip, b, event);
        break;
    case 4123:
        if (b->dragging)
            drag_end(c, t, grip, b, event);
        break;
    case 4098:
    case DEU_EV_FINAL:
        // The feedback view is a separate view under the grip's parent, and the bar holds the
        // pointer to it, so it is destroyed before the bar is released.
        if (b->feedback)
            uivwd(t, b->feedback);
        deu::release(c, b);
        break;
    default:
        break;
    }
    // The helpers only push their errors, and the callback returns 0 whatever happened, so they
    // are reported here once per event.
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace

// Fills defaults into the caller's own request, mask included, and then applies it through
// deuslset. The view's previous callback is not looked up; a caller that wants it to keep
// receiving events passes it with mask 0x80.
uint32_t deuslinit(deu_context *ui, ui_view *view, deusl_request *request)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    auto *b = static_cast<bar *>(deu::alloc(c, sizeof(bar)));
    if (!b) {
        caxerpush(c, DEUSL_ERR_NOMEM, 0, nullptr);
        return DEUSL_ERR_NOMEM;
    }
    *b = bar{};
    b->ui = ui;
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    handler.callback = bar_event;
    handler.user_data = b;
    if (int status = uivws(t, view, &handler)) {
        deu::release(c, b);
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    }
    if (!(request->mask & 0x1))
        request->orientation = 0;
    if (!(request->mask & 0x8)) {
        request->first_extent = 50;
        request->second_extent = 50;
    }
    // The default thickness is the fourth value of the toolkit's query, the horizontal one for a
    // nonzero orientation and the vertical one otherwise, so orientation must be settled before
    // this step.
    if (!(request->mask & 0x200)) {
        int32_t a = 0, bb = 0, cc = 0, size = 0, e = 0;
        if (request->orientation)
            uiwnqh(t, &a, &bb, &cc, &size, &e);
        else
            uiwnqv(t, &a, &bb, &cc, &size, &e);
        request->thickness = static_cast<int16_t>(size);
    }
    request->mask |= 0x1 | 0x8 | 0x200;
    if (uint32_t status = deuslset(t, view, request)) {
        // The callback is taken off the view before the bar is released; otherwise the next event
        // would reach freed memory.
        ui_view_attrs none{};
        none.mask = UIVA_CALLBACK;
        uivws(t, view, &none);
        deu::release(c, b);
        return status;
    }
    return 0;
}

// Changes only the fields whose mask bits are set, in the order below. Mask 0x100 has no effect
// here, as the ui pointer can only be read.
uint32_t deuslset(ut_context *t, ui_view *view, const deusl_request *r)
{
    ca_context *c = nullptr;
    bar *b = bar_of(t, view, &c);
    if (!b)
        return DEUCX_ERR_NO_SESSION;
    if (r->mask & 0x1)
        b->orientation = r->orientation;
    if (r->mask & 0x2)
        b->first = r->first;
    if (r->mask & 0x4)
        b->second = r->second;
    // This runs before mask 0x10 is applied, so new extents go to the callback of an earlier
    // request. At deuslinit there is none yet, and the extents are just stored.
    if (r->mask & 0x8) {
        b->first_extent = r->first_extent;
        b->second_extent = r->second_extent;
        if (b->resize)
            b->resize(c, b->resize_data, view, b->first_extent, b->second_extent);
    }
    if (r->mask & 0x10)
        b->resize = r->resize;
    if (r->mask & 0x20)
        b->resize_data = r->resize_data;
    if (r->mask & 0x40)
        b->client = r->client;
    if (r->mask & 0x80) {
        b->chained = r->chained;
        b->chained_data = r->chained_data;
    }
    if (r->mask & 0x200)
        b->thickness = r->thickness;
    return 0;
}

// Fills only the fields the mask asks for and leaves the rest of the request as it was.
uint32_t deuslget(ut_context *t, ui_view *view, deusl_request *r)
{
    ca_context *c = nullptr;
    bar *b = bar_of(t, view, &c);
    if (!b)
        return DEUCX_ERR_NO_SESSION;
    if (r->mask & 0x1)
        r->orientation = b->orientation;
    if (r->mask & 0x2)
        r->first = b->first;
    if (r->mask & 0x4)
        r->second = b->second;
    if (r->mask & 0x8) {
        r->first_extent = b->first_extent;
        r->second_extent = b->second_extent;
    }
    if (r->mask & 0x10)
        r->resize = b->resize;
    if (r->mask & 0x20)
        r->resize_data = b->resize_data;
    if (r->mask & 0x40)
        r->client = b->client;
    if (r->mask & 0x80) {
        r->chained = b->chained;
        r->chained_data = b->chained_data;
    }
    if (r->mask & 0x100)
        r->ui = b->ui;
    if (r->mask & 0x200)
        r->thickness = b->thickness;
    return 0;
}

ca_context *deuslsyscontext(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    return bar_of(t, view, &c) ? c : nullptr;
}

// Does not release the bar itself; bar_event does that when the view's final event arrives.
uint32_t deusldestroy(ut_context *t, ui_view *view)
{
    ca_context *c = deuslsyscontext(t, view);
    if (!c)
        return DEUCX_ERR_NO_SESSION;
    return deuvwdestroy(c, t, view);
}

uint32_t deuslslide(ca_context *c, ut_context *t, ui_view *view, uint32_t first_share, uint32_t second_share)
{
    deusl_request r{};
    r.mask = 0x1 | 0x2 | 0x4;
    if (uint32_t status = deuslget(t, view, &r))
        return status;
    // Without both panes, or with two zero shares, which would divide by zero, nothing changes and
    // the call succeeds.
    if (!r.first || !r.second || first_share + second_share == 0)
        return 0;
    ui_view_attrs first{}, second{};
    first.mask = second.mask = UIVA_SIZE;
    if (int status = uivwg(t, r.first, &first))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    if (int status = uivwg(t, r.second, &second))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    const bool across = r.orientation != 0;
    const int total = across ? first.width + second.width : first.height + second.height;
    // The product is taken in 64 bits, and the quotient is cut down. The second pane gets the
    // remainder, so no unit is lost: a total of 301 shared 1 to 2 gives 100 and 201.
    const int new_first = static_cast<int>(static_cast<int64_t>(total) * first_share / (first_share + second_share));
    const int new_second = total - new_first;
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    // The extent across the split axis is the second pane's for both.
    if (across) {
        size.height = second.height;
        size.width = static_cast<int16_t>(new_first);
    } else {
        size.width = second.width;
        size.height = static_cast<int16_t>(new_first);
    }
    if (int status = uivws(t, r.first, &size))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    (across ? size.width : size.height) = static_cast<int16_t>(new_second);
    if (int status = uivws(t, r.second, &size))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    // A box places its panes again; in a window laid out by hand the grip and the second pane
    // move along the axis to stand right after the first pane's new extent, or the second
    // pane would grow past the window and the grip stay where the drag left nothing.
    if (ui_view *box = deubxgetbox(t, view)) {
        if (int32_t status = ucbxlo(t, box))
            return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return 0;
    }
    ui_view_attrs at{}, grip{};
    at.mask = UIVA_POSITION;
    grip.mask = UIVA_POSITION | UIVA_SIZE;
    if (int status = uivwg(t, r.first, &at))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    if (int status = uivwg(t, view, &grip))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    // With the first pane at 10 and 100 long, a grip 6 thick goes to 110 and the second pane to
    // 116. Across the axis each keeps its own coordinate.
    ui_view_attrs place{};
    place.mask = UIVA_POSITION;
    place.x = across ? static_cast<int16_t>(at.x + new_first) : grip.x;
    place.y = across ? grip.y : static_cast<int16_t>(at.y + new_first);
    if (int status = uivws(t, view, &place))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    ui_view_attrs after{};
    after.mask = UIVA_POSITION;
    if (int status = uivwg(t, r.second, &after))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    (across ? after.x : after.y) = static_cast<int16_t>((across ? place.x + grip.width : place.y + grip.height));
    if (int status = uivws(t, r.second, &after))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}
