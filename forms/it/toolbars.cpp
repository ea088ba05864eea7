// The toolbar view class "MerrowToolbarClass" that hosts a form's toolbar canvas in a
// window's vertical or horizontal toolbar area, the stack that keeps the caller's toolbars
// while a called form runs, and the alert built from a form's message table.
// Entry points: ittb_register_toolbar_class, ittb_register_toolbar_control,
// ittb_window_toolbar_request, itcn_bind_view_item, itcn_view_item, ittb_set_toolbar_callbacks,
// ittb_set_window_toolbar_callbacks, ittb_set_toolbar_mode, ittb_push_toolbars,
// ittb_pop_toolbars, ittb_run_alert_record.
//
// A toolbar shows its current content; a toolbar without one (none and size 0) shows the
// first saved content of its stack that has one, so a called form without a toolbar keeps
// its caller's in view. A replaced content's view stays "pending" and is hidden at the next
// layout unless it is the one shown again.
#include "it.h"

#include <cstring>
#include <new>
#include <string>

#include "ifgc.h"
#include "ca_check.h"
#include "ifz.h"
#include "iq.h"
#include "kolvane.h"
#include "rem_ui.h"

namespace {

// Keeps one record for each toolbar view and decides from it which content view is in sight and
// how thick the bar is. Callers hand in a view, instance_of finds its record, and new content goes
// through bind to lay_out, which resizes, maps and unmaps in one pass. Pushing moves the current
// content onto a stack in the record and popping binds it again, so the two have to be paired. The
// class must be registered before a window asks for such toolbars. The alert at the end stands
// apart: it reads its texts by number, then replays, shows or defaults the answer.
constexpr const char *kClassName = "MerrowToolbarClass";

enum : uint8_t {
    // Set while lay_out has the toolbar mapped, so that it is not mapped again at each layout.
    SHOWN = 0x01,
    // Set during the release callback, so that a bind made from inside it returns at once.
    RELEASING = 0x02,
    // While this is set, bind still records the content but leaves out the layout.
    SUSPENDED = 0x04,
    HIDDEN = 0x08,
    // Either this or HORIZONTAL is set at creation; it decides whether size is a width or a
    // height.
    VERTICAL = 0x10,
    HORIZONTAL = 0x20,
};

}  // namespace

// A saved content with its size. The node belongs to the toolbar's stack but the content does not:
// neither pop nor destroy calls the release callback for it.
struct ittbn {
    ittbn *next;
    void *content;
    int16_t size;
};

struct tbar {
    void *content = nullptr;
    ittbn *ittb_fnd = nullptr;
    // Without this callback the content pointer is itself taken as the view.
    ittb_resolve_fn resolve = nullptr;
    ittb_release_fn release = nullptr;
    void *callback_data = nullptr;
    ui_view *pending_unmap = nullptr;
    int16_t size = 0;
    uint8_t flags = 0;
    ui_view *view = nullptr;
};

namespace {

// Tests the class before the cast, since the instance of a view of another class is not a tbar.
// Null stands alike for no view, no registered class and a view of another class.
tbar *instance_of(ui_view *toolbar)
{
    if (!toolbar) return nullptr;
    ut_context *tk = uivwgcn(toolbar);
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    ui_view_class *cls = tk ? uivcfd(tk, &name) : nullptr;
    if (!cls || uivwgc(tk, toolbar) != cls) return nullptr;
    return static_cast<tbar *>(uivrgi(toolbar));
}

ui_view *view_of(const tbar *t, void *content)
{
    if (!content) return nullptr;
    return t->resolve ? t->resolve(t->callback_data, content) : static_cast<ui_view *>(content);
}

// What the toolbar shows: its content, else the first saved one with a content or a size.
void shown_content(const tbar *t, void **content, int16_t *size)
{
    *content = t->content;
    *size = t->size;
    // Either value is enough, so a content with size 0 still counts and stops the search. With
    // nothing current and the saved entries {none, 0} and {X, 30}, the second one is shown.
    if (*content || *size) return;
    for (const ittbn *n = t->ittb_fnd; n; n = n->next)
        if (n->content || n->size) {
            *content = n->content;
            *size = n->size;
            return;
        }
}

// A failed query counts as left to right.
bool right_to_left(ui_view *toolbar)
{
    ut_context *tk = uivwgcn(toolbar);
    ui_window *window = tk ? uivwgw(tk, toolbar) : nullptr;
    if (!window) return false;
    ui_window_attrs a{};
    a.mask = UIWA_MASK2;
    a.mask2 = UIWA2_READING_ORDER;
    return uiwng(tk, window, &a) == 0 && a.reading_order == 2;
}

// The content's view across the toolbar: as wide as a horizontal one, as high as a vertical one.
void stretch(tbar *t, ui_view *content_view)
{
    ut_context *tk = uivwgcn(t->view);
    if (!tk || !content_view) return;
    ui_view_attrs bar{};
    bar.mask = UIVA_SIZE;
    uivwg(tk, t->view, &bar);
    ui_view_attrs now{};
    now.mask = UIVA_POSITION | UIVA_SIZE;
    uivwg(tk, content_view, &now);
    ui_view_attrs set{};
    set.mask = UIVA_POSITION | UIVA_SIZE;
    set.x = now.x, set.y = now.y;
    set.width = now.width, set.height = now.height;
    if (t->flags & HORIZONTAL) {
        set.width = bar.width;
        // The width is already the bar's, so this comes to 0, as in 600 - 600; in a left to right
        // window the view keeps its own x.
        if (right_to_left(t->view)) set.x = int16_t(bar.width - set.width);
    } else {
        set.height = bar.height;
    }
    uivws(tk, content_view, &set);
}

void lay_out(tbar *t)
{
    ut_context *tk = uivwgcn(t->view);
    if (!tk) return;
    void *content = nullptr;
    int16_t size = 0;
    shown_content(t, &content, &size);
    ui_view *content_view = view_of(t, content);
    // A content with size 0 leaves the bar's extent and mapping as they are, and so does HIDDEN.
    if (!(t->flags & HIDDEN) && !(content && size == 0)) {
        if (size) {
            ui_view_attrs extent{};
            extent.mask = UIVA_SIZE;
            uivwg(tk, t->view, &extent);
            // Only the thickness changes: a size of 40 makes a vertical bar 40 wide and keeps the
            // height just read.
            if (t->flags & VERTICAL) extent.width = size;
            else extent.height = size;
            uivws(tk, t->view, &extent);
            if (!(t->flags & SHOWN)) {
                uivwmp(tk, t->view);
                t->flags |= SHOWN;
            }
            // Has to follow the resizing of the bar, since stretch reads the bar's size back.
            stretch(t, content_view);
        } else if (!content) {
            uivwun(tk, t->view);
            t->flags &= uint8_t(~SHOWN);
        }
    }
    if (content_view && !(t->flags & HIDDEN)) uivwmp(tk, content_view);
    // The new view is mapped before the old one goes, and a view that was replaced and then chosen
    // again stays mapped.
    if (t->pending_unmap && t->pending_unmap != content_view) uivwun(tk, t->pending_unmap);
    t->pending_unmap = nullptr;
    if (ui_window *window = uivwgw(tk, t->view)) uiwnzAdjustApiSize(tk, window);
}

void bind(tbar *t, void *content, int16_t size)
{
    // Only the contents are compared, so binding the same content with another size returns here
    // and changes nothing.
    if ((t->flags & RELEASING) || content == t->content) return;
    if (t->content) {
        // Resolved before the release, after which the content may no longer lead to a view.
        ui_view *old = view_of(t, t->content);
        // Binding null only takes the content away; the release callback runs when another content
        // replaces the old one.
        if (content && t->release) {
            t->flags |= RELEASING;
            t->release(t->callback_data, t->content);
            t->flags &= uint8_t(~RELEASING);
        }
        // The first replaced view is kept. If A gives way to B and then to C while the layout is
        // suspended, A is the one a layout has mapped, so A and not B must be unmapped.
        if (!t->pending_unmap) t->pending_unmap = old;
    }
    t->content = content;
    t->size = size;
    if (!(t->flags & SUSPENDED)) lay_out(t);
}

// The data may be null, as when load_toolbar makes the view; the callbacks then stay unset until
// ittb_set_toolbar_callbacks. Role 8 gives a vertical bar and any other role a horizontal one.
ui_view *toolbar_create(ut_context *tk, ui_view_class *cls, ui_view *parent, void *attrs, void *data, int role)
{
    auto *t = new (std::nothrow) tbar{};
    if (!t) return nullptr;
    if (const auto *pair = static_cast<const ittb_callback_pair *>(data)) {
        t->resolve = pair->resolve;
        t->release = pair->release;
        t->callback_data = pair->data;
    }
    t->flags = role == 8 ? VERTICAL : HORIZONTAL;
    t->view = uivrc(tk, cls, t, parent, static_cast<const ui_view_attrs *>(attrs));
    if (!t->view) {
        delete t;
        return nullptr;
    }
    return t->view;
}

int toolbar_event(ut_context *tk, ui_view *view, void *instance, ui_event *event)
{
    auto *t = static_cast<tbar *>(instance);
    if (!t) return uiezCallVWInstance(tk, event, view);
    switch (uint32_t(event->word[0])) {
    case UIEV_DESTROY: {
        // The default handling runs while the record still exists; only then are the stack and the
        // record freed.
        const int result = uiezCallVWInstance(tk, event, view);
        while (ittbn *n = t->ittb_fnd) {
            t->ittb_fnd = n->next;
            delete n;
        }
        delete t;
        return result;
    }
    case UIEV_RESIZE: {
        void *content = nullptr;
        int16_t size = 0;
        // Asks for the shown content and not for t->content, since a saved one may be in sight.
        shown_content(t, &content, &size);
        stretch(t, view_of(t, content));
        return uiezCallVWInstance(tk, event, view);
    }
    default: return uiezCallVWInstance(tk, event, view);
    }
}

// A toolbar from a resource: the generic view attributes, then a view of the class.
int32_t load_toolbar(ut_context *tk, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    if (!view) return 1;
    *view = nullptr;
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    ui_view_class *cls = uivcfd(tk, &name);
    if (!cls || !parent) return 1;
    ui_palette *palette = uiwngp(tk, uivwgw(tk, parent));
    rem_generic_attrs generic{};
    if (const int32_t status = remugla(tk, palette, &generic, start, path)) return status;
    *view = uivwc(tk, cls, parent, &generic.view, nullptr);
    if (*view && generic.mapped == 1) uivwmp(tk, *view);
    remugfr(tk, &generic.view);
    return *view ? 0 : 1;
}

// The toolbars that mode, push and pop act on: the window's two and, where all form windows
// share the root's (MSWINDOWS32, MACINTOSH), the root's two as well.
int toolbars_of(hicgc c, ui_window *window, tbar *out[4])
{
    // Two windows with two bars each fill at most the four places of the array.
    int n = 0;
    ut_context *tk = c->application;
    if (!tk) return 0;
    const auto add = [&](ui_window *w) {
        for (ui_view *v : {uiwngvt(tk, w), uiwnght(tk, w)})
            if (tbar *t = instance_of(v)) out[n++] = t;
    };
    if (window) add(window);
    ui_window *root = nullptr;
    // The root is left out when it is the window itself, or its bars would be pushed or popped
    // twice in one call.
    if ((c->platform_kind == ICPL_WINDOWS || c->platform_kind == ICPL_MAC) && uiwsgr(tk, &root) == 0 && root &&
        root != window)
        add(root);
    return n;
}

}  // namespace

ui_view_class *ittb_register_toolbar_class(hicgc c)
{
    ut_context *tk = c->application;
    if (!tk) return nullptr;
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    // The result is null also when the class is registered already, so null alone does not mean
    // failure; toolbar_class then keeps its value.
    if (uivcfd(tk, &name)) return nullptr;
    ui_class_attrs a{};
    a.mask = UIVCA_NAME | UIVCA_CREATE | UIVCA_EVENT;
    a.name = name;
    a.create = toolbar_create;
    a.event = toolbar_event;
    ui_view_class *made = uivcc(tk, &a);
    if (made) c->toolbar_class = made;
    return made;
}

int32_t ittb_register_toolbar_control(hicgc c)
{
    ut_context *tk = c->application;
    if (!tk) return 1;
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    rem_class_registration r{};
    r.mask = REMCR_LOAD_VIEW;
    r.load_view = load_toolbar;
    return remucss(tk, &name, &r) != 0 ? 1 : 0;
}

// The requests hold the address of the pair, so it must live until the window is created and
// toolbar_create has copied its fields. With neither bar asked for, both attrs and pair are left
// untouched.
void ittb_window_toolbar_request(hicgc c, ui_window_attrs *attrs, ittb_callback_pair *pair, ittb_resolve_fn resolve,
                                 ittb_release_fn release, void *data, uint32_t bars)
{
    if (!(bars & (ITTB_BAR_VERTICAL | ITTB_BAR_HORIZONTAL))) return;
    pair->resolve = resolve;
    pair->release = release;
    pair->data = data;
    // Static because the requests keep its address after the return.
    static ui_view_attrs empty{};
    attrs->mask |= UIWA_MASK2;
    attrs->mask2 |= UIWA2_VERTICAL_TOOLBAR_KIND | UIWA2_HORIZONTAL_TOOLBAR_KIND;
    // Both kinds are set even if one bar is asked for: with the vertical bar alone they are 2 and
    // 1.
    attrs->vertical_toolbar_kind = (bars & ITTB_BAR_VERTICAL) ? 2 : 1;
    attrs->horizontal_toolbar_kind = (bars & ITTB_BAR_HORIZONTAL) ? 2 : 1;
    auto *cls = static_cast<ui_view_class *>(c->toolbar_class);
    if (bars & ITTB_BAR_VERTICAL) {
        attrs->mask2 |= UIWA2_VERTICAL_TOOLBAR;
        attrs->vertical_toolbar = ui_view_class_request{cls, &empty, pair};
    }
    if (bars & ITTB_BAR_HORIZONTAL) {
        attrs->mask2 |= UIWA2_HORIZONTAL_TOOLBAR;
        attrs->horizontal_toolbar = ui_view_class_request{cls, &empty, pair};
    }
}

// Returns 1 whether or not the view was a toolbar, so the result says nothing about success.
int32_t itcn_bind_view_item(ui_view *toolbar, void *content, int16_t size)
{
    if (tbar *t = instance_of(toolbar)) bind(t, content, size);
    return 1;
}

void *itcn_view_item(ui_view *toolbar)
{
    const tbar *t = instance_of(toolbar);
    return t ? t->content : nullptr;
}

// Copies the three fields, so the pair need not outlive the call. Returns 1 for a null pair or a
// view that is not a toolbar.
int32_t ittb_set_toolbar_callbacks(ui_view *toolbar, const ittb_callback_pair *pair)
{
    tbar *t = instance_of(toolbar);
    if (!t || !pair) return 1;
    t->resolve = pair->resolve;
    t->release = pair->release;
    t->callback_data = pair->data;
    return 0;
}

// A missing bar is passed over, as the setter's result is not looked at. The value returned is the
// current content of the horizontal bar, or null.
void *ittb_set_window_toolbar_callbacks(hicgc c, ui_window *window, const ittb_callback_pair *pair)
{
    ut_context *tk = c->application;
    if (!tk || !window) return nullptr;
    ittb_set_toolbar_callbacks(uiwngvt(tk, window), pair);
    ui_view *horizontal = uiwnght(tk, window);
    ittb_set_toolbar_callbacks(horizontal, pair);
    return itcn_view_item(horizontal);
}

// Mode 1 holds the layout back, 2 hides, and any other value resumes, laying out just the bars
// that were held or hidden. Several binds made between mode 1 and the resuming call thus cost one
// layout.
int32_t ittb_set_toolbar_mode(hicgc c, ui_window *window, int32_t mode)
{
    tbar *bars[4];
    const int n = toolbars_of(c, window, bars);
    for (int i = 0; i < n; ++i) {
        tbar *t = bars[i];
        if (mode == 1) {
            t->flags |= SUSPENDED;
        } else if (mode == 2) {
            // Hidden toolbars are laid out once, also when the layout was suspended.
            t->flags |= HIDDEN;
            t->flags &= uint8_t(~SUSPENDED);
            lay_out(t);
        } else if (t->flags & (SUSPENDED | HIDDEN)) {
            t->flags &= uint8_t(~(SUSPENDED | HIDDEN));
            lay_out(t);
        }
    }
    return 0;
}

// Neither lays out nor releases: the current content becomes the top saved one, and shown_content
// still finds it as long as the called form sets none.
int32_t ittb_push_toolbars(hicgc c, ui_window *window)
{
    tbar *bars[4];
    const int n = toolbars_of(c, window, bars);
    for (int i = 0; i < n; ++i) {
        tbar *t = bars[i];
        auto *node = new (std::nothrow) ittbn{t->ittb_fnd, t->content, t->size};
        if (!node) continue;
        t->ittb_fnd = node;
        t->content = nullptr;
        t->size = 0;
    }
    return 0;
}

int32_t ittb_pop_toolbars(hicgc c, ui_window *window)
{
    tbar *bars[4];
    const int n = toolbars_of(c, window, bars);
    for (int i = 0; i < n; ++i) {
        tbar *t = bars[i];
        ittbn *node = t->ittb_fnd;
        IFZ_CHECK(node != nullptr, "forms/it/ittb");
        if (!node) continue;
        ut_context *tk = c->application;
        // Empties the pending slot so that the called form's view can take it below.
        if (t->pending_unmap) {
            uivwun(tk, t->pending_unmap);
            t->pending_unmap = nullptr;
        }
        // Unlinked before the layout, which should see only the entries that are still saved.
        t->ittb_fnd = node->next;
        // The called form's content, if it set one, makes way for the caller's.
        if (t->content && t->content != node->content && !t->pending_unmap) t->pending_unmap = view_of(t, t->content);
        // With the content cleared, bind does not release what the called form had set. Say A was
        // saved and B is current: B becomes pending, A is bound and shown, and the layout unmaps
        // B.
        t->content = nullptr;
        bind(t, node->content, node->size);
        // For an empty entry bind returned early, because null equals the null just set, so the
        // layout is run here.
        if (!node->content && !node->size && !(t->flags & SUSPENDED)) lay_out(t);
        delete node;
    }
    return 0;
}

int32_t ittb_run_alert_record(hicgc c, ic_msgfile *table, int32_t kind, int32_t text, int32_t button1, int32_t button2,
                              int32_t button3, int32_t default_button, int32_t *answer, uint32_t)
{
    *answer = 0;
    // Id 0 or a missing message table gives an empty string.
    const auto read = [&](int32_t id) {
        char buffer[122] = "";
        if (id && table) ic_msgfile_text(c, table, uint32_t(id), buffer, sizeof buffer, nullptr);
        return std::string(buffer);
    };
    const int32_t ids[3] = {button1, button2, button3};
    const std::string message = read(text);
    // Holds the texts that the entries of present point into, so it has to last until record_alert
    // at the end.
    std::string labels[3];
    for (int32_t i = 0; i < 3; ++i) labels[i] = read(ids[i]);
    char title[123] = "";
    icgc_message_text(c, 223, title, sizeof title, nullptr);
    // The title and the labels are shown in the display's character set, as the message is.
    ui_alert_attrs a{};
    a.mask = UIALA_ICON | UIALA_BUTTONS | UIALA_TITLE;
    a.icon = kind;
    itbt_text_arg(c, &a.title, title, 0, 1);
    ui_string *slots[3] = {&a.yes_label, &a.no_label, &a.cancel_label};
    const char *present[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        // Id 0 means that there is no such button: its entry in present stays null and its bits
        // stay clear.
        if (!ids[i]) continue;
        itbt_text_arg(c, slots[i], labels[i].c_str(), 0, 1);
        present[i] = labels[i].c_str();
        // For i of 0, 1 and 2 this sets 0x10, 0x20 and 0x40, beside 1, 2 and 4 in buttons. An
        // alert with its first and third buttons has buttons 5.
        a.mask |= 0x10u << i;
        a.buttons |= 1 << i;
    }
    if (default_button) {
        a.mask |= UIALA_DEFAULTBUTTON;
        a.default_button = default_button;
    }
    // The toolkit's buttons 1, 2 and 4 are the alert's first, second and third.
    const auto button_of = [](int32_t pressed) { return pressed == 4 ? 3 : pressed; };
    // Remembered so that an alert run while the flag was already up leaves it up at the end.
    const bool was_up = (c->icgc_flg & ICGC_MODAL_UP) != 0;
    c->icgc_flg |= ICGC_MODAL_UP;
    ifgc *engine = c->engine;
    // In playback the answer comes from the recorder and no alert is created.
    const bool played = engine && engine->recorder && (engine->ifgc_flg & IFGC_PLAYING);
    if (played) {
        *answer = button_of(engine->recorder->replay_alert(engine, present));
    } else if (c->application) {
        // If the alert cannot be made or run, *answer stays 0, which is none of the three buttons.
        if (ui_alert *alert = itbt_alert_create(c, &a, message.c_str(), 0, 1)) {
            int32_t pressed = 0;
            if (uialru(c->application, alert, &pressed) == 0) *answer = button_of(pressed);
            uiald(c->application, alert);
        }
    } else {
        *answer = default_button ? default_button : 1;
    }
    // Freed only once the alert is done, with the same test of the ids as when the texts were
    // made.
    itbt_free_text_arg(c, &a.title, title);
    for (int32_t i = 0; i < 3; ++i)
        if (ids[i]) itbt_free_text_arg(c, slots[i], labels[i].c_str());
    // The label is recorded and not the number; an answer outside 1 to 3, such as 0, records null.
    if (engine && engine->recorder && (engine->ifgc_flg & (IFGC_RECORDING | IFGC_STATE_LOG)))
        engine->recorder->record_alert(engine, *answer >= 1 && *answer <= 3 ? present[*answer - 1] : nullptr);
    if (!was_up) c->icgc_flg &= ~ICGC_MODAL_UP;
    return 0;
}
