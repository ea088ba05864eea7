// A form's runtime windows: their records read from the module's definitions, the toolkit
// windows built at load (a window of stored width 0 is 80 cells wide, of height 0 24 cells
// high), shown and hidden through the display queue that the engine flushes when it brings the
// screen in step, their current content canvas, title and geometry, and their release at
// unload. The canvases inside them are canvases.cpp's.
#include <cstring>
#include <new>

#include "ca_check.h"
#include "ic_units.h"
#include "icvbaf.h"
#include "ifz.h"
#include "ifzmac.h"
#include "it.h"
#include "iw.h"
#include "kolvane.h"
#include "win.h"

namespace {

iw_screen *screen_of(const iffm *form) { return form ? form->screen : nullptr; }

int32_t cells(int32_t count, int16_t cell) { return count * (cell > 0 ? cell : 1); }

// Whether a canvas of the window is a toolbar of its own (the main window has no toolbar parts).
bool needs_toolbars(const iw_screen *s, const iwwn *w)
{
    for (const iwvch &v : s->canvases)
        if (v.iwvc_wnd == w && !(v.flags & IWVC_IN_ROOT) &&
            (iwvc_view_has_flags(&v, IWVC_HORIZONTAL_TOOLBAR) || iwvc_view_has_flags(&v, IWVC_VERTICAL_TOOLBAR)))
            return true;
    return false;
}

bool is_main_window(pifgc c, const iwwn *w) { return w->window && w->window == c->common->main_window; }

// The window's events and its content view's reach the window record.
void attach_events(pifgc c, ui_window *window, iwwn *w)
{
    uiwnzSetCallback(window, w ? iwwneh_window_event : nullptr, w);
    ui_view_attrs events{};
    events.mask = UIVA_CALLBACK;
    events.callback = w ? iwwneh_content_event : nullptr;
    events.user_data = w;
    uivws(c->common->application, uiwnzContentView(window), &events);
}

}  // namespace

int16_t iw_scale(pifgc c, const iffm *form, int32_t value, int32_t vertical)
{
    const ic_coord_system system{form->instance.character_cells, form->instance.unit, form->instance.scale, 1, 1, 0,
                                 96, 96};
    hicgc common = c->common;
    return ic_scale_coord(common, &system, value, vertical ? common->cell_height : common->cell_width, 1, 96);
}

int32_t iw_unscale(pifgc c, const iffm *form, int16_t value, int32_t vertical)
{
    const ic_coord_system system{form->instance.character_cells, form->instance.unit, form->instance.scale, 1, 1, 0,
                                 96, 96};
    hicgc common = c->common;
    return ic_unscale_coord(common, &system, value, vertical ? common->cell_height : common->cell_width, 1, 96);
}

// ---- window records

const char *iwwnf_window_name(const iwwn *window) { return window->name; }
int32_t iwwn_window_flags_test(const iwwn *window, uint16_t mask) { return (window->flags & mask) ? 1 : 0; }
void iwwn_window_flags_set(iwwn *window, uint16_t mask) { window->flags |= mask; }
void iwwn_window_flags_clear(iwwn *window, uint16_t mask) { window->flags &= uint16_t(~mask); }
void iwwn_set_hide_on_exit(iwwn *window, int32_t on)
{
    if (on) window->flags |= IWWN_HIDE_ON_EXIT;
    else window->flags &= uint16_t(~IWWN_HIDE_ON_EXIT);
}
int32_t iwwn_hide_on_exit(const iwwn *window) { return iwwn_window_flags_test(window, IWWN_HIDE_ON_EXIT); }
void iwwnx_mark_window_changed(iwwn *window) { window->flags |= IWWN_CHANGED; }

int32_t iwwn_window_attr(const iwwn *window, int32_t kind) { return kind == IWWN_DIRECTION ? window->direction : 0; }

int32_t iwwn_window_geometry(pifgc c, iwwn *window, int32_t kind)
{
    switch (kind) {
    case IWWN_X_POS:
    case IWWN_Y_POS:
        // Read back from the toolkit unless the stored values are newer.
        if (window->window && !(window->flags & IWWN_CHANGED)) {
            ui_window_attrs a{};
            a.mask = UIWA_POSITION;
            if (uiwng(c->common->application, window->window, &a) == 0) {
                window->x = iw_unscale(c, window->iwwn_par, a.x, 0);
                window->y = iw_unscale(c, window->iwwn_par, a.y, 1);
            }
        }
        return kind == IWWN_X_POS ? window->x : window->y;
    case IWWN_WIDTH: return window->width;
    case IWWN_HEIGHT: return window->height;
    case IWWN_TITLE_LENGTH:
        return int32_t(std::strlen(window->changed_title ? window->changed_title : window->title ? window->title : ""));
    case IWWN_DIRECTION: return iwwn_window_attr(window, IWWN_DIRECTION);
    default: return 0;
    }
}

int32_t iwwnx_set_window_title(pifgc c, iwwn *window, const char *text, size_t length)
{
    auto *copy = static_cast<char *>(icgc_alloc(c->common, length + 1));
    if (!copy) return 7;
    if (text && length) std::memcpy(copy, text, length);
    copy[text ? length : 0] = '\0';
    icgc_free(c->common, window->changed_title);
    window->changed_title = copy;
    window->flags |= IWWN_TITLE_CHANGED;
    if (window->window) {
        ui_window_attrs a{};
        itbt_window_set(c->common, window->window, &a, copy, 0, 1);
    }
    return 0;
}

int32_t iwwnx_set_window_value(pifgc c, iwwn *window, int32_t direction)
{
    window->direction = direction;
    if (window->window) {
        // The toolkit's reading order: 0 the platform's, 1 left to right, 2 right to left.
        ui_window_attrs a{};
        a.mask = UIWA_MASK2;
        a.mask2 = UIWA2_READING_ORDER;
        a.reading_order = uint32_t(direction == 2 ? 2 : direction == 1 ? 1 : 0);
        uiwns(c->common->application, window->window, &a);
    }
    return 0;
}

void iwwnx_set_window_flag40(iwwn *root, int32_t on)
{
    root->flags |= IWWN_CONTENT_WAITS;
    if (on) root->flags |= IWWN_ENTERED_ALONE;
    else root->flags &= uint16_t(~IWWN_ENTERED_ALONE);
}

iwwn *iwwnx_find_window_view(const iffm *form, int32_t kind)
{
    iw_screen *s = screen_of(form);
    if (!s) return nullptr;
    const uint32_t mask = kind == 14 ? uint32_t(IWWN_KIND_14) : uint32_t(IWWN_ROOT);
    for (iwwn &w : s->windows)
        if (w.iwwn_flg & mask) return &w;
    return nullptr;
}

int32_t iwwnx_create_window(pifgc c, iwwn *root)
{
    IFZ_CHECK(root->iwwn_flg & IWWN_ROOT, "iwwnx");
    hicgc common = c->common;
    ut_context *tk = common->application;
    auto *main = static_cast<ui_window *>(common->main_window);
    if (!tk || !main) return 1;
    root->flags &= uint16_t(~IWWN_CHANGED);
    const iffm *form = root->iwwn_par;
    ui_window_attrs a{};
    a.mask = UIWA_POSITION | UIWA_SIZE;
    a.x = int16_t(iw_scale(c, form, root->x, 0));
    a.y = int16_t(iw_scale(c, form, root->y, 1));
    int32_t width = cells(80, common->cell_width), height = cells(24, common->cell_height);
    if (root->width) width = iw_scale(c, form, root->width, 0);
    if (root->height) height = iw_scale(c, form, root->height, 1);
    a.width = int16_t(width);
    a.height = int16_t(height);
    char runtime_title[256];
    const char *title = root->changed_title ? root->changed_title : root->title;
    if (!title || !*title) title = icgc_message_text(common, 226, runtime_title, sizeof runtime_title, nullptr);
    if (root->flags & IWWN_MAXIMISED) {
        // A maximised window takes no position or size of its own.
        a.mask = UIWA_MASK2;
        a.mask2 = UIWA2_MAXIMISED;
        a.maximised = 1;
    }
    itbt_window_set(common, main, &a, title && *title ? title : " ", 0, 1);
    iwwnie_activate_window(c, root);
    return 0;
}

void iwwnie_activate_window(pifgc c, iwwn *root)
{
    hicgc common = c->common;
    auto *main = static_cast<ui_window *>(common->main_window);
    if (!main || !common->application) return;
    if (root) IFZ_CHECK((root->iwwn_flg & IWWN_ROOT) && root->window == main, "iwwnie");
    common->main_window_root = root;
    attach_events(c, main, root);
}

// ---- building at load

int32_t iwwnf_load_window(pifgc c, iffm *form, int32_t *took_main)
{
    if (took_main) *took_main = 0;
    iw_screen *s = screen_of(form);
    if (!s || s->windows.empty()) return 2;
    hicgc common = c->common;
    ut_context *tk = common->application;
    // The main window is shared when it is a window of its own beside the application's root
    // (the windows of a display): the root window then takes it over, with its menu bar and
    // status line, instead of a window of its own.
    ui_window *application_root = nullptr;
    if (tk) uiwsgr(tk, &application_root);
    auto *main = static_cast<ui_window *>(common->main_window);
    for (iwwn &w : s->windows) {
        if (w.iwwn_flg & IWWN_REMOVE_ON_EXIT) w.flags |= IWWN_HIDE_ON_EXIT;
        if ((w.iwwn_flg & IWWN_ROOT) && main && main != application_root && !needs_toolbars(s, &w)) {
            w.window = main;
            w.flags |= IWWN_CHANGED;
            if (took_main) *took_main = 1;
            s->window_views.push_back(uiwnzContentView(main));
            continue;
        }
        ui_window_attrs a{};
        a.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE | UIWA_RESIZABLE | UIWA_CLOSABLE | UIWA_MOVABLE | UIWA_MINIMISABLE |
                 UIWA_MAXIMISABLE;
        a.kind = 2;
        a.resizable = a.closable = a.movable = a.minimisable = a.maximisable = 1;
        // Position: the stored one, for a root window only when it keeps it.
        if (!(w.iwwn_flg & IWWN_ROOT) || (w.iwwn_flg & IWWN_KEEPS_POSITION)) {
            a.mask |= UIWA_POSITION;
            a.x = iw_scale(c, form, w.x, 0);
            a.y = iw_scale(c, form, w.y, 1);
        }
        // Size: the stored one; a zero side, or no stored size, is 80 by 24 cells.
        int32_t width = cells(80, common->cell_width), height = cells(24, common->cell_height);
        if (w.iwwn_flg & IWWN_HAS_SIZE) {
            if (w.width) width = iw_scale(c, form, w.width, 0);
            if (w.height) height = iw_scale(c, form, w.height, 1);
        }
        a.width = int16_t(width);
        a.height = int16_t(height);
        // Title: the changed one, the defined one, else the window's name (the root window's
        // is the runtime's title).
        char root_title[256];
        const char *title = w.changed_title ? w.changed_title : w.title;
        if (!title || !*title)
            title = (w.iwwn_flg & IWWN_ROOT) ? icgc_message_text(common, 226, root_title, sizeof root_title, nullptr)
                                             : w.name;
        a.title = ui_string{const_cast<char *>(title ? title : ""), -1, 0};
        // The toolbar parts the window's canvases need: toolbars of the runtime's class, which
        // keep a caller's toolbar in view while a called form without one runs.
        uint32_t bars = 0;
        for (const iwvch &v : s->canvases) {
            if (v.iwvc_wnd != &w || (v.flags & IWVC_IN_ROOT)) continue;
            if (iwvc_view_has_flags(&v, IWVC_HORIZONTAL_TOOLBAR)) bars |= ITTB_BAR_HORIZONTAL;
            else if (iwvc_view_has_flags(&v, IWVC_VERTICAL_TOOLBAR)) bars |= ITTB_BAR_VERTICAL;
        }
        ittb_callback_pair pair{};
        if (common->toolbar_class) ittb_window_toolbar_request(common, &a, &pair, nullptr, nullptr, nullptr, bars);
        for (const iwvch &v : s->canvases) {
            if (common->toolbar_class || v.iwvc_wnd != &w || (v.flags & IWVC_IN_ROOT)) continue;
            if (iwvc_view_has_flags(&v, IWVC_HORIZONTAL_TOOLBAR)) {
                a.mask |= UIWA_MASK2;
                a.mask2 |= UIWA2_HORIZONTAL_TOOLBAR_KIND | UIWA2_HORIZONTAL_TOOLBAR;
                a.horizontal_toolbar_kind = 2;
                a.horizontal_toolbar.view_class = uidnvc();
            } else if (iwvc_view_has_flags(&v, IWVC_VERTICAL_TOOLBAR)) {
                a.mask |= UIWA_MASK2;
                a.mask2 |= UIWA2_VERTICAL_TOOLBAR_KIND | UIWA2_VERTICAL_TOOLBAR;
                a.vertical_toolbar_kind = 2;
                a.vertical_toolbar.view_class = uidnvc();
            }
        }
        w.window = uiwnc(tk, &a);
        if (!w.window) return 1;
        attach_events(c, w.window, &w);
        s->window_views.push_back(uiwnzContentView(w.window));
    }
    form->window_views = s->window_views.data();
    form->window_view_count = int32_t(s->window_views.size());
    return 0;
}

int32_t iwwnf_free_windows(pifgc c, iffm *form, int32_t)
{
    iw_screen *s = screen_of(form);
    if (!s || s->windows.empty()) return 2;
    ut_context *tk = c->common->application;
    for (iwwn &w : s->windows) {
        if (w.window && tk && is_main_window(c, &w)) {
            // The main window stays for the runtime (it is destroyed at shut-down); it only
            // gives up this form's activation. The form's canvas views in it go now, while the
            // items their widgets report to are still there.
            if (c->common->main_window_root == &w) iwwnie_activate_window(c, nullptr);
            uiezDispatchViewDestroys(tk);
        } else if (w.window && tk) {
            uiwnzSetCallback(w.window, nullptr, nullptr);
            uiwnzCloseWindow(tk, w.window);
        }
        w.window = nullptr;
        icgc_free(c->common, w.changed_title);
        w.changed_title = nullptr;
    }
    s->display_queue.clear();
    form->window_views = nullptr;
    form->window_view_count = 0;
    return 0;
}

// ---- showing and hiding

void iwwnx_show_window(pifgc c, iwwn *w, int32_t from_program)
{
    iw_screen *s = screen_of(w->iwwn_par);
    if (!s) return;
    if (!(w->flags & IWWN_SHOWN)) {
        // A root window in the main window gives it its size and title before its canvases
        // are fitted to it.
        if (is_main_window(c, w) && (w->flags & IWWN_CHANGED)) iwwnx_create_window(c, w);
        w->flags |= IWWN_SHOWN;
        w->flags &= uint16_t(~IWWN_CONTENT_WAITS);
        // The canvases that waited for this window come with it.
        for (iwvch &v : s->canvases)
            if (v.iwvc_wnd == w && (v.flags & IWVC_DEFERRED) && !(v.flags & IWVC_DISPLAYED) && !(v.flags & IWVC_IN_ROOT)) {
                v.flags &= uint16_t(~IWVC_DEFERRED);
                iwwn_show_view(c, &v, 0);
            }
        if (!w->current) iwwnx_show_current_view(c, w);
        s->display_queue.push_back(w);
        return;
    }
    if (from_program && !(w->flags & IWWN_MINIMISED)) {
        if (w->flags & IWWN_ON_SCREEN) {
            if (w->window) uiwnra(c->common->application, w->window);
            return;
        }
        for (auto it = s->display_queue.begin(); it != s->display_queue.end(); ++it)
            if (*it == w) {
                s->display_queue.erase(it);
                break;
            }
        s->display_queue.push_back(w);
    }
}

void iwwnx_hide_window(pifgc c, iwwn *w)
{
    iw_screen *s = screen_of(w->iwwn_par);
    if (!s || !(w->flags & IWWN_SHOWN)) return;
    w->flags &= uint16_t(~(IWWN_SHOWN | IWWN_ON_SCREEN));
    for (iwvch &v : s->canvases)
        if (v.iwvc_wnd == w && (v.flags & IWVC_DISPLAYED) && !(v.flags & IWVC_IN_ROOT)) {
            iwwn_hide_view(c, &v);
            v.flags |= IWVC_DEFERRED;
        }
    w->current = nullptr;
    for (auto it = s->display_queue.begin(); it != s->display_queue.end(); ++it)
        if (*it == w) {
            s->display_queue.erase(it);
            break;
        }
    if (w->window) uiwnhi(c->common->application, w->window);
}

void iwwnx_show_pending_windows(pifgc c)
{
    iw_screen *s = screen_of(c->ifgc_cfm);
    ut_context *tk = c->common->application;
    if (!s || !tk || s->display_queue.empty()) return;
    std::vector<iwwn *> queue;
    queue.swap(s->display_queue);
    // Documents inside the main window's frame need it on the screen first; on a display they
    // are windows of their own.
    if (c->common->main_window && !win_on_display()) uiwnsh(tk, static_cast<ui_window *>(c->common->main_window));
    for (iwwn *w : queue) {
        if (!w->window || !(w->flags & IWWN_SHOWN)) continue;
        // The main window is set up again as it comes on the screen: its status line came
        // after the window was sized, and the window grows to hold it beside the content.
        if (is_main_window(c, w)) iwwnx_create_window(c, w);
        uiwnsh(tk, w->window);
        w->flags |= IWWN_ON_SCREEN;
    }
}

void iwwnx_show_current_view(pifgc c, iwwn *w)
{
    if (((w->flags & IWWN_SHOWN) && (w->flags & IWWN_CONTENT_WAITS)) || (w->flags & IWWN_KEPT_HIDDEN) || w->current)
        return;
    iwvch *canvas = w->primary;
    if (!canvas) return;
    w->current = canvas;
    iwwn_show_view(c, canvas, 0);
}

void iwwnx_hide_current_view(pifgc c, iwwn *w)
{
    if (!w->current) return;
    iwvch *canvas = w->current;
    w->current = nullptr;
    iwwn_hide_view(c, canvas);
}

void iweil_view_activate(pifgc c, iwwn *w, iwvch *canvas)
{
    if (w->flags & IWWN_HIDDEN_WITH_FORM) return;
    if ((w->flags & IWWN_ON_SCREEN) || (w->iwwn_flg & IWWN_ROOT)) {
        if (canvas && canvas == w->current) {
            w->primary = canvas;
            return;
        }
        if (!(w->flags & IWWN_SHOWN)) {
            w->primary = canvas;
            return;
        }
        iwvch *previous = w->current;
        if (previous) iwwnx_hide_current_view(c, w);
        w->primary = canvas;
        if (canvas) {
            w->current = canvas;
            iwwn_show_view(c, canvas, 0);
            if (!(canvas->flags & IWVC_NOT_RAISED)) iwwn_raise_view(c, canvas, nullptr, 1);
        }
        return;
    }
    w->primary = canvas;
}

// ---- a form hidden while another runs over it

void iweil_hide_form_windows(pifgc c, iffm *form)
{
    iw_screen *s = screen_of(form);
    if (!s) return;
    for (iwwn &w : s->windows) {
        if (!(w.flags & IWWN_SHOWN)) continue;
        w.flags |= IWWN_HIDDEN_WITH_FORM;
        if (w.iwwn_flg & IWWN_ROOT) {
            // The root window keeps its toolkit window for the form that follows: it only loses
            // its canvas, and remembers whether it was maximised.
            if (w.window && win_is_maximised(uiwnzSystemWindow(w.window))) w.flags |= IWWN_MAXIMISED;
            w.flags |= IWWN_KEPT_HIDDEN;
            iwwnx_hide_current_view(c, &w);
        } else {
            iwwnx_hide_window(c, &w);
        }
    }
    iwwn_hide_form_views(c, form);
}

void iweil_show_remembered_windows(pifgc c, iffm *form)
{
    iw_screen *s = screen_of(form);
    if (!s) return;
    for (iwwn &w : s->windows) {
        if (!(w.flags & IWWN_HIDDEN_WITH_FORM)) continue;
        w.flags &= uint16_t(~IWWN_HIDDEN_WITH_FORM);
        if (w.iwwn_flg & IWWN_ROOT) {
            w.flags &= uint16_t(~IWWN_KEPT_HIDDEN);
            iwwnx_mark_window_changed(&w);
            s->display_queue.push_back(&w);
            iwwnx_show_current_view(c, &w);
        } else {
            iwwnx_show_window(c, &w, 0);
        }
    }
    iwwn_show_form_views(c, form);
}

// ---- forms handing the shared root window to one another

void iwwn_switch_form_windows(pifgc c, iffm *old_form, iffm *new_form)
{
    if (old_form == new_form) return;
    iwwn *old_root = old_form ? iwwnx_find_window_view(old_form, 13) : nullptr;
    // Without a root window of its own the old form leaves the one that last owned the window.
    if (!old_root) old_root = static_cast<iwwn *>(c->common->main_window_root);
    iwwn *new_root = new_form ? iwwnx_find_window_view(new_form, 13) : nullptr;
    // The new form's root-window state comes back: its remembered canvases and its content.
    if (new_root && (new_root->flags & IWWN_SHOWN)) {
        iwwn_show_form_views(c, new_form);
        if (!new_root->current) iwwnx_show_current_view(c, new_root);
    }
    const bool shared = old_root && new_root && old_root != new_root && old_root->window &&
                        old_root->window == new_root->window;
    if (shared) {
        // The window shows one form's content: the old form's is hidden and remembered.
        if (old_root->current) iwwnx_hide_current_view(c, old_root);
        if (old_root->iwwn_par) iwwn_hide_form_views(c, old_root->iwwn_par);
        old_root->x = iwwn_window_geometry(c, old_root, IWWN_X_POS);
        old_root->y = iwwn_window_geometry(c, old_root, IWWN_Y_POS);
        iwwnx_mark_window_changed(new_root);
        if (is_main_window(c, new_root)) iwwnx_create_window(c, new_root);
    } else if (!new_root && old_root && is_main_window(c, old_root) && old_root->iwwn_par == old_form) {
        iwwn_hide_form_views(c, old_form);
    }
}

void iwwnie_scroll_to_item(pifgc c, iffi_item *item, ui_view *widget)
{
    ut_context *tk = c->common->application;
    iwvch *v = iwwn_item_canvas(c, item);
    if (!tk || !v || !widget || !v->iwvc_wnd || !v->iwvc_wnd->window) return;
    if (iwvc_view_has_flags(v, IWVC_VERTICAL_TOOLBAR) || iwvc_view_has_flags(v, IWVC_HORIZONTAL_TOOLBAR)) return;
    const iffm *form = v->iwvc_wnd->iwwn_par;
    ui_view_attrs r{};
    r.mask = UIVA_POSITION | UIVA_SIZE;
    if (uivwg(tk, widget, &r) != 0) return;
    // The part of the canvas on view: the window's content for a content canvas, the canvas's
    // own view for a stacked one.
    int32_t shown_width = 0, shown_height = 0;
    if (iwvc_view_has_flags(v, IWVC_CONTENT)) {
        ui_window_attrs w{};
        w.mask = UIWA_SIZE;
        if (uiwng(tk, v->iwvc_wnd->window, &w) != 0) return;
        shown_width = w.width;
        shown_height = w.height;
    } else {
        shown_width = iw_scale(c, form, v->view_width, 0);
        shown_height = iw_scale(c, form, v->view_height, 1);
    }
    const auto bring = [](int32_t at, int32_t extent, int32_t shown, int32_t offset) {
        if (shown <= 0) return offset;
        if (at < offset) return at;
        if (at + extent > offset + shown) return at + extent - shown > 0 ? at + extent - shown : 0;
        return offset;
    };
    const int32_t x = bring(r.x, r.width, shown_width, iw_scale(c, form, v->x_on_canvas, 0));
    const int32_t y = bring(r.y, r.height, shown_height, iw_scale(c, form, v->y_on_canvas, 1));
    if (x == iw_scale(c, form, v->x_on_canvas, 0) && y == iw_scale(c, form, v->y_on_canvas, 1)) return;
    iwwn_set_position_on_canvas(c, v, iw_unscale(c, form, int16_t(x), 0), iw_unscale(c, form, int16_t(y), 1));
    if (v->iwvc_wnd->iwwn_flg & IWWN_ROOT) itcn_request_full_redraw(c->common);
}

// ---- the form's screen as a whole

int32_t iw_build_form_screen(pifgc c, iffm *form)
{
    auto *s = new (std::nothrow) iw_screen;
    if (!s) return 7;
    form->screen = s;
    s->engine = c;
    s->windows.resize(size_t(form->window_count));
    for (int32_t i = 0; i < form->window_count; ++i) {
        const iffm_window &d = form->window_definitions[i];
        iwwn &w = s->windows[size_t(i)];
        w = iwwn{};
        w.next = i + 1 < form->window_count ? &s->windows[size_t(i) + 1] : nullptr;
        w.iwwn_par = form;
        w.name = d.name;
        w.title = d.title;
        w.iwwn_flg = d.flags;
        w.x = d.x;
        w.y = d.y;
        w.width = d.width;
        w.height = d.height;
    }
    s->canvases.resize(size_t(form->canvas_count));
    for (int32_t i = 0; form->canvases && i < form->canvas_count; ++i) {
        iffm_canvas &d = form->canvases[i];
        iwvch &v = s->canvases[size_t(i)];
        v.definition = &d;
        v.next = i + 1 < form->canvas_count ? &s->canvases[size_t(i) + 1] : nullptr;
        v.name = d.name;
        v.iwvc_wnd = d.window >= 1 && d.window <= form->window_count ? &s->windows[size_t(d.window) - 1] : nullptr;
        v.display_x = d.display_x;
        v.display_y = d.display_y;
        v.view_width = d.view_width;
        v.view_height = d.view_height;
        v.canvas_width = d.width;
        v.canvas_height = d.height;
        v.flags = uint16_t(d.flags & ~uint32_t(IWVC_DISPLAYED | IWVC_WIDGETS | IWVC_DEFERRED | IWVC_REMEMBERED));
        for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next)
            for (iffi_item *item = b->items; item; item = item->next == b->items ? nullptr : item->next)
                if (item->canvas && std::strcmp(item->canvas, d.name) == 0) v.items.push_back(item);
    }
    int32_t took_main = 0;
    if (const int32_t status = iwwnf_load_window(c, form, &took_main); status == 1) return 1;
    if (iwvcf_load_view(c, form) != 0) return 1;
    iwvcf_place_views(c, form);
    // Every window that has a canvas to show comes on the screen with the form.
    for (iwwn &w : s->windows)
        if (w.primary || w.stack_head) iwwnx_show_window(c, &w, 0);
    s->built = true;
    return 0;
}

void iw_free_form_screen(pifgc c, iffm *form)
{
    iw_screen *s = screen_of(form);
    if (!s) return;
    iwvcf_free_views(c, form);
    iwwnf_free_windows(c, form, 0);
    delete s;
    form->screen = nullptr;
}

// ---- moving and resizing

void iwwn_keep_move_on_screen(int32_t character, int32_t screen, int32_t extent, int32_t *position)
{
    if (character) {
        if (*position + extent > screen) *position = screen - extent - 1;
        if (*position < 0) *position = 1;
        return;
    }
    if (*position >= screen) *position = screen - 1;
    if (*position + extent < 0) *position = 1 - extent;
}

void iwwn_keep_size_on_screen(int32_t character, int32_t screen, int32_t *position, int32_t *size)
{
    if (*size < 0) *size = 0;
    if (*size > screen) {
        *size = screen;
        if (character) *position = 0;
    } else if (*position + *size > screen) {
        *position = screen - *size;
    } else if (*position + *size <= 0) {
        *size = 1 - *position;
    }
}

namespace {

// The window's place and size in screen units: the stored ones when they are newer than the
// toolkit's.
void current_rect(pifgc c, iwwn *w, int32_t *x, int32_t *y, int32_t *width, int32_t *height)
{
    const iffm *form = w->iwwn_par;
    *x = iw_scale(c, form, w->x, 0);
    *y = iw_scale(c, form, w->y, 1);
    *width = iw_scale(c, form, w->width, 0);
    *height = iw_scale(c, form, w->height, 1);
    if ((w->flags & IWWN_CHANGED) || !w->window) return;
    ui_window_attrs a{};
    a.mask = UIWA_POSITION | UIWA_SIZE;
    if (uiwng(c->common->application, w->window, &a) != 0) return;
    *x = a.x, *y = a.y, *width = a.width, *height = a.height;
}

bool kept_on_screen(pifgc c, const iwwn *w)
{
    return c->common->platform_kind != ICPL_WINDOWS || (w->iwwn_flg & IWWN_ROOT);
}

}  // namespace

int32_t iwwnx_set_window_geometry(pifgc c, iwwn *w, int32_t form_x, int32_t form_y)
{
    int32_t x = iw_scale(c, w->iwwn_par, form_x, 0), y = iw_scale(c, w->iwwn_par, form_y, 1);
    int32_t cx, cy, width, height;
    current_rect(c, w, &cx, &cy, &width, &height);
    if (kept_on_screen(c, w)) {
        const int32_t character = w->iwwn_par->instance.character_platform;
        iwwn_keep_move_on_screen(character, c->common->display_metrics[0], width, &x);
        iwwn_keep_move_on_screen(character, c->common->display_metrics[1], height, &y);
    }
    if (w->window && !(w->flags & IWWN_CHANGED)) {
        ui_window_attrs a{};
        a.mask = UIWA_POSITION;
        a.x = int16_t(x);
        a.y = int16_t(y);
        uiwns(c->common->application, w->window, &a);
    }
    w->x = iw_unscale(c, w->iwwn_par, int16_t(x), 0);
    w->y = iw_unscale(c, w->iwwn_par, int16_t(y), 1);
    return 0;
}

int32_t iwwnx_set_window_size(pifgc c, iwwn *w, int32_t form_width, int32_t form_height)
{
    int32_t width = iw_scale(c, w->iwwn_par, form_width, 0), height = iw_scale(c, w->iwwn_par, form_height, 1);
    int32_t x, y, cw, ch;
    current_rect(c, w, &x, &y, &cw, &ch);
    const int32_t ox = x, oy = y;
    if (kept_on_screen(c, w)) {
        const int32_t character = w->iwwn_par->instance.character_platform;
        iwwn_keep_size_on_screen(character, c->common->display_metrics[0], &x, &width);
        iwwn_keep_size_on_screen(character, c->common->display_metrics[1], &y, &height);
    }
    if (w->window && !(w->flags & IWWN_CHANGED)) {
        ui_window_attrs a{};
        a.mask = UIWA_SIZE | ((x != ox || y != oy) ? uint32_t(UIWA_POSITION) : 0u);
        a.x = int16_t(x);
        a.y = int16_t(y);
        a.width = int16_t(width);
        a.height = int16_t(height);
        uiwns(c->common->application, w->window, &a);
    }
    if (x != ox || y != oy) {
        w->x = iw_unscale(c, w->iwwn_par, int16_t(x), 0);
        w->y = iw_unscale(c, w->iwwn_par, int16_t(y), 1);
    }
    w->width = iw_unscale(c, w->iwwn_par, int16_t(width), 0);
    w->height = iw_unscale(c, w->iwwn_par, int16_t(height), 1);
    return 0;
}
