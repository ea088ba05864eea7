// The event procedures of a form's windows, their content views and canvases, and the mouse
// events of items and canvases: window events become the form's WHEN-WINDOW-... triggers, run
// before the next key is read; mouse events become WHEN-MOUSE-... triggers found at item,
// block and form level, with presses and releases told apart from clicks (a release outside
// the pressed view, or over a view above it, completes no click) and repeated moves dropped.
// While a play file is read, real window and mouse events fire nothing: the play file's own
// events do.
#include <cstdio>
#include <cstring>

#include "icvbaf.h"
#include "iffix.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "item_events.h"
#include "item_types.h"
#include "iq.h"
#include "iw.h"
#include "kolvane.h"

namespace {

// The queued work runs once the toolkit's loop hands back to the engine. While one of the
// runtime's modal windows (an alert, the logon dialog) is up the loop is that window's own, and
// ending it would take the window down unanswered: the work waits for the engine's next turn.
void hand_back(pifgc c, ut_context *toolkit)
{
    if (toolkit && !(c->common->icgc_flg & ICGC_MODAL_UP)) uiwsqu(toolkit);
}

// A window event goes to the event recording (1 activated, 2 deactivated, 3 closed,
// 4 resized with the window's new size in form units), or with only the state log on to the
// log: the operator's, and while a play file is read only the play file's own.
void record_window_event(pifgc c, iwwn *w, int32_t number, int32_t action, bool replayed)
{
    if ((c->ifgc_flg & IFGC_PLAYING) && !replayed) return;
    if (c->ifgc_flg & IFGC_RECORDING) {
        int32_t width = 0, height = 0;
        if (action == 4) {
            width = w->width, height = w->height;
            ui_window_attrs a{};
            a.mask = UIWA_SIZE;
            if (w->window && uiwng(c->common->application, w->window, &a) == 0) {
                width = iw_unscale(c, w->iwwn_par, a.width, 0);
                height = iw_unscale(c, w->iwwn_par, a.height, 1);
            }
        }
        iqfint_record_event3(c, w->iwwn_par, number, action, width, height);
    } else if (c->ifgc_flg & IFGC_STATE_LOG) {
        iq_write_state_log(c, nullptr);
    }
}

// The current form's current item takes the keyboard focus again (its widget for the current
// record, its canvas's window raised), as after an event of another form's window that the
// current form does not let through.
void keep_current_focus(pifgc c, ifxc *run)
{
    iffi_item *item = run ? run->item : nullptr;
    ifbk *block = run ? run->block : nullptr;
    if (!item || !block || !block->runtime || !block->runtime->current) return;
    ifrc_record *record = block->runtime->current;
    const iffix_item_type *type = iffix_item_type_of(c, item);
    const int32_t row = iwit_record_row(c, item, record);
    if (type && type->take_focus && row >= 0) type->take_focus(c, record, item, row);
    iffm *form = run->form;
    if (!form || !form->screen) return;
    for (iwvch &v : form->screen->canvases)
        if (item->canvas && v.name && std::strcmp(v.name, item->canvas) == 0 && v.iwvc_wnd &&
            v.iwvc_wnd->window && !(v.flags & IWVC_IN_ROOT)) {
            uiwnra(c->common->application, v.iwvc_wnd->window);
            break;
        }
}

// Whether an event of a window of another open form than the current one is taken: not while
// either form keeps others out (IFXC_CALLING), not while the current form takes query criteria
// (its item keeps the focus), and only for a form related to the current one that the current
// form lets take over.
bool takes_cross_form_event(pifgc c, ifxc *own, ifxc *now)
{
    if ((own->flags & IFXC_CALLING) || (now->flags & IFXC_CALLING))
        return false;
    if (now->query_state) {
        keep_current_focus(c, now);
        return false;
    }
    const bool related = ifpfu_forms_related(c, own, now) != 0;
    if ((now->flags & IFXC_AMONG_FORMS) && related)
        return false;
    if (now->flags2 & IFXC2_CALLED_RETURNED)
        return false;
    return related;
}

// Trigger kinds of the mouse.
enum : int32_t {
    WHEN_MOUSE_DOWN = 80, WHEN_MOUSE_UP = 93, WHEN_MOUSE_CLICK = 106, WHEN_MOUSE_DOUBLECLICK = 107,
    WHEN_MOUSE_ENTER = 116, WHEN_MOUSE_LEAVE = 117, WHEN_MOUSE_MOVE = 118,
};

int32_t window_number(const iwwn *w)
{
    const iw_screen *s = w->iwwn_par ? w->iwwn_par->screen : nullptr;
    return s ? int32_t(w - s->windows.data()) + 1 : 0;
}

// The trigger of a kind for an item, its block, else its form (none for no trigger).
const ifzmac_trigger_entry *find_mouse_trigger(pifgc c, const iffi_item *item, const iffm *form, int32_t kind)
{
    const int32_t query = c->current_run ? c->current_run->query_state : 0;
    if (item)
        if (const ifzmac_trigger_entry *t = iffm_find_trigger_entry(c, item->triggers, item->trigger_count, kind, query))
            return t;
    if (const ifbk *block = item ? iffix_item_block(c, item) : nullptr)
        if (const ifzmac_trigger_entry *t = iffm_find_trigger_entry(c, block->triggers, block->trigger_count, kind, query))
            return t;
    return form ? iffm_find_trigger_entry(c, form->triggers, form->trigger_count, kind, query) : nullptr;
}

bool contains(const ui_view_attrs &a, int32_t x, int32_t y)
{
    return x >= a.x && y >= a.y && x <= a.x + a.width && y <= a.y + a.height;
}

// Whether a visible child of the view holds the point (view coordinates), tried top first.
bool over_child(ut_context *tk, ui_view *view, int32_t x, int32_t y)
{
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child)) {
        ui_view_attrs a{};
        a.mask = UIVA_POSITION | UIVA_SIZE | UIVA_SHOWN;
        if (uivwg(tk, child, &a) == 0 && a.shown && contains(a, x, y)) return true;
    }
    return false;
}

int32_t queue_trigger(pifgc c, int32_t kind, iffi_item *item, int32_t window)
{
    ifxc *run = c->current_run;
    if (!run) return 0;
    auto *e = static_cast<ifztma_event *>(ifzmsg_calloc(c, sizeof(ifztma_event)));
    if (!e) return ifzmsg_issue(c, 61), 0;
    e->code = kind;
    e->trigger_kind = kind;
    e->item = item;
    e->window = window;
    ifztma_event **at = &run->pending_events;
    while (*at) at = &(*at)->next;
    *at = e;
    return 1;
}

// The engine is sent over to another open form: the step that goes to it (by its number)
// follows the current form's queued steps.
void push_go_form(pifgc c, ifxc *now, const ifxc *other)
{
    if (!now->frames) return;
    ifmi *cursor = now->frames->hifmi_head;
    while (cursor && cursor->next) cursor = cursor->next;
    if (iftm_push_number(c, &cursor, IFMI_GO_FORM, int16_t(other->form_identifier)) && !now->frames->position)
        now->frames->position = now->frames->hifmi_head;
}

}  // namespace

void iwutme_click_state(pifgc c, const ui_event *event, iffi_item *, iwvch *canvas, iw_mouse *m)
{
    ut_context *tk = c->common->application;
    const uintptr_t kind = event->word[0];
    if (kind == UIEV_BUTTON_DOWN) {
        m->pressed = 1;
        m->pressed_button = int32_t(event->word[4]);
        m->clicks = int32_t(event->word[5]);
        return;
    }
    if (kind != UIEV_BUTTON_UP) return;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    if (!m->pressed || int32_t(event->word[4]) != m->pressed_button || !view) {
        m->pressed = 0;
        return;
    }
    // The release completes the click only inside the released view's rectangle (edges
    // included), over none of a canvas's item widgets and under no sibling above the view.
    const int32_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE;
    if (uivwg(tk, view, &a) != 0 || x < 0 || y < 0 || x > a.width || y > a.height) {
        m->pressed = 0;
        return;
    }
    if (canvas && over_child(tk, view, x, y)) {
        m->pressed = 0;
        return;
    }
    const int32_t px = x + a.x, py = y + a.y;
    // The toolkit stacks a parent's children from the bottom up: those after the view lie above it.
    for (ui_view *sibling = uivwga(tk, view); sibling; sibling = uivwga(tk, sibling)) {
        ui_view_attrs s{};
        s.mask = UIVA_POSITION | UIVA_SIZE | UIVA_SHOWN;
        if (uivwg(tk, sibling, &s) == 0 && s.shown && contains(s, px, py)) {
            m->pressed = 0;
            return;
        }
    }
}

void iwutme_event_context(pifgc, iffi_item *item, iwvch *canvas, const ui_event *event, int32_t row, iw_mouse *m)
{
    m->item = item;
    m->canvas = item ? nullptr : canvas;
    m->record = 0;
    m->offset = 0;
    if (item) {
        const ifbk_window *w = item->window ? item->window : item->iffi_own ? &item->iffi_own->window : nullptr;
        m->record = row + (w ? w->first : 0) + 1;
        m->offset = row + 1;
    }
    const uintptr_t kind = event->word[0];
    m->x = int16_t(event->word[2]);
    m->y = int16_t(event->word[3]);
    if (kind == UIEV_BUTTON_DOWN) {
        m->button = int32_t(event->word[4]);
        m->shift = int32_t(event->word[6]);
    } else if (kind == UIEV_BUTTON_UP) {
        m->button = int32_t(event->word[4]);
        m->shift = int32_t(event->word[5]);
    } else if (kind == UIEV_MOTION) {
        m->button = int32_t(event->word[5]);
        m->shift = int32_t(event->word[4]);
    } else {
        m->button = m->shift = m->x = m->y = 0;
    }
}

int32_t iwutme_mouse_event(pifgc c, iffi_item *item, iwvch *canvas, const ui_event *event, int32_t row)
{
    iffm *form = canvas && canvas->iwvc_wnd ? canvas->iwvc_wnd->iwwn_par : c->ifgc_cfm;
    if (!form || !form->screen) return 0;
    iw_mouse &m = form->screen->mouse;
    const uintptr_t kind = event->word[0];
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    // Real events fire nothing while a play file is read.
    if (c->ifgc_flg & IFGC_PLAYING) return 0;
    // While the current form or the event's form is restricted only a release comes through.
    ifxc *own = form->runtime ? form->runtime->run : nullptr;
    ifxc *now = c->current_run;
    if (kind != UIEV_BUTTON_UP &&
        ((now && (now->flags2 & IFXC2_RESTRICTED)) || (own && (own->flags2 & IFXC2_RESTRICTED))))
        return 0;
    // The event of a related open form's canvas or item is that form's: its triggers are queued
    // for it, and the engine goes over to it.
    const bool cross = own && now && own != now && form != c->ifgc_cfm && ifpfu_forms_related(c, own, now);
    if (find_mouse_trigger(c, item, form, WHEN_MOUSE_CLICK) || find_mouse_trigger(c, item, form, WHEN_MOUSE_DOUBLECLICK))
        iwutme_click_state(c, event, item, canvas, &m);
    if (kind == UIEV_MOTION) {
        const int16_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
        if (m.move_view == view && m.move_x == x && m.move_y == y) return 0;
        m.move_view = view;
        m.move_x = x;
        m.move_y = y;
    }
    int32_t trigger = 0;
    switch (kind) {
    case UIEV_FOCUS_IN:
        if (m.entered == view) return 0;
        m.entered = view;
        m.left = nullptr;
        trigger = WHEN_MOUSE_ENTER;
        break;
    case UIEV_FOCUS_OUT:
        if (m.left == view) return 0;
        m.left = view;
        m.entered = nullptr;
        trigger = WHEN_MOUSE_LEAVE;
        break;
    case UIEV_BUTTON_DOWN: trigger = WHEN_MOUSE_DOWN; break;
    case UIEV_BUTTON_UP: trigger = WHEN_MOUSE_UP; break;
    case UIEV_MOTION: trigger = WHEN_MOUSE_MOVE; break;
    default: return 0;
    }
    const int32_t window = canvas && canvas->iwvc_wnd ? window_number(canvas->iwvc_wnd) : 0;
    int32_t queued = 0;
    if (cross) {
        c->current_run = own;
        c->ifgc_cfm = form;
    }
    if (kind == UIEV_BUTTON_UP && m.pressed) {
        m.pressed = 0;
        const int32_t click = m.clicks == 2 ? WHEN_MOUSE_DOUBLECLICK : WHEN_MOUSE_CLICK;
        if (find_mouse_trigger(c, item, form, click)) {
            iwutme_event_context(c, item, canvas, event, row, &m);
            queued = queue_trigger(c, click, item, window);
        }
    }
    if (find_mouse_trigger(c, item, form, trigger)) {
        if (!queued) iwutme_event_context(c, item, canvas, event, row, &m);
        queued |= queue_trigger(c, trigger, item, window);
    }
    if (cross) {
        c->current_run = now;
        c->ifgc_cfm = now->form;
        if (queued) push_go_form(c, now, own);
    }
    if (!queued) return 0;
    // The engine runs the queued triggers once the toolkit's loop hands back.
    hand_back(c, c->common->application);
    return 1;
}

int iwvceh_canvas_event(ut_context *toolkit, ui_event *event, void *data)
{
    auto *canvas = static_cast<iwvch *>(data);
    pifgc c = canvas && canvas->iwvc_wnd && canvas->iwvc_wnd->iwwn_par && canvas->iwvc_wnd->iwwn_par->screen
                  ? canvas->iwvc_wnd->iwwn_par->screen->engine
                  : nullptr;
    if (!c) return 0;
    switch (event->word[0]) {
    case UIEV_BUTTON_DOWN:
    case UIEV_BUTTON_UP:
    case UIEV_MOTION:
        iwutme_mouse_event(c, nullptr, canvas, event, 0);
        return 0;
    case UIEV_EXPOSE:
        iw_draw_canvas_graphics(c, canvas, event);
        return ifrg_view_event_callback(toolkit, event, c);
    default:
        // Keys and commands go the engine's way.
        return ifrg_view_event_callback(toolkit, event, c);
    }
}

int iwwneh_window_event(ut_context *toolkit, ui_event *event, void *data)
{
    auto *w = static_cast<iwwn *>(data);
    pifgc c = w && w->iwwn_par && w->iwwn_par->screen ? w->iwwn_par->screen->engine : nullptr;
    if (!c) return 0;
    const bool playing = (c->ifgc_flg & IFGC_PLAYING) != 0;
    const int32_t number = window_number(w);
    const uintptr_t code = event->word[0];
    // A window of another open form: what the operator does there reaches that form only when
    // the current form lets it; its triggers are then that form's, and the engine goes over to
    // it once they are queued.
    iffm *own_form = w->iwwn_par;
    ifxc *own = own_form->runtime ? own_form->runtime->run : nullptr;
    ifxc *now = c->current_run;
    const bool operator_event = code == UIEV_WIN_MINIMISED || code == UIEV_WIN_RESTORED ||
                                code == UIEV_WIN_ACTIVATED || code == IW_REPLAY_WINDOW_ACTIVATE ||
                                code == UIEV_WIN_DEACTIVATED || code == IW_REPLAY_WINDOW_DEACTIVATE ||
                                code == UIEV_WIN_CLOSED || code == IW_REPLAY_WINDOW_CLOSE;
    const bool cross = operator_event && c->ifgc_cfm && own_form != c->ifgc_cfm && own && now && own != now;
    if (cross && !takes_cross_form_event(c, own, now)) return 1;
    bool queued = false;
    const auto note = [&](int32_t trigger_code) {
        if (cross) {
            c->current_run = own;
            c->ifgc_cfm = own_form;
        }
        queued = ifztma_note_window_event(c, trigger_code, number) == 0;
        if (cross) {
            c->current_run = now;
            c->ifgc_cfm = now->form;
        }
        hand_back(c, toolkit);
    };
    // After the other form's trigger was queued the engine switches to that form, whose
    // pending events then run.
    const auto go_over = [&] {
        if (!cross) return;
        if (!queued) {
            c->pending_kind = IFGC_ACTION_OPERATOR;
            c->pending_code = -3;
        }
        push_go_form(c, now, own);
        hand_back(c, toolkit);
    };
    switch (code) {
    case UIEV_WIN_MINIMISED: w->flags |= IWWN_MINIMISED; return 1;
    case UIEV_WIN_RESTORED: w->flags &= uint16_t(~IWWN_MINIMISED); return 1;
    case UIEV_WIN_ACTIVATED:
    case IW_REPLAY_WINDOW_ACTIVATE:
        // While a play file is read the play file's activation is the one that counts.
        if (playing && code != IW_REPLAY_WINDOW_ACTIVATE) return 1;
        if (w->iwwn_par->screen->current_window == w && !cross) return 1;
        w->iwwn_par->screen->current_window = w;
        record_window_event(c, w, number, 1, code == IW_REPLAY_WINDOW_ACTIVATE);
        note(UIEV_WIN_ACTIVATED);
        go_over();
        return 1;
    case UIEV_WIN_DEACTIVATED:
    case IW_REPLAY_WINDOW_DEACTIVATE:
        if (playing && code != IW_REPLAY_WINDOW_DEACTIVATE) return 1;
        record_window_event(c, w, number, 2, code == IW_REPLAY_WINDOW_DEACTIVATE);
        note(UIEV_WIN_DEACTIVATED);
        if (queued) go_over();
        return 1;
    case UIEV_WIN_CLOSED:
    case IW_REPLAY_WINDOW_CLOSE:
        // A close request always queues its trigger.
        record_window_event(c, w, number, 3, code == IW_REPLAY_WINDOW_CLOSE);
        itcn_clear_message(c->common);
        note(UIEV_WIN_CLOSED);
        if (queued) go_over();
        return 1;
    case UIEV_WIN_SHOWN:
        if (w->flags & IWWN_SHOWN) w->flags |= IWWN_ON_SCREEN;
        if (w->primary && w->current != w->primary) iweil_view_activate(c, w, w->primary);
        return 1;
    case UIEV_WIN_HIDDEN: w->flags &= uint16_t(~IWWN_ON_SCREEN); return 1;
    default: return ifrg_view_event_callback(toolkit, event, c);
    }
}

int iwwneh_content_event(ut_context *toolkit, ui_event *event, void *data)
{
    auto *w = static_cast<iwwn *>(data);
    pifgc c = w && w->iwwn_par && w->iwwn_par->screen ? w->iwwn_par->screen->engine : nullptr;
    if (!c) return 0;
    if (event->word[0] == UIEV_RESIZE || event->word[0] == IW_REPLAY_WINDOW_RESIZE) {
        // A real resize fires nothing while a play file is read; the play file's does.
        if ((c->ifgc_flg & IFGC_PLAYING) && event->word[0] != IW_REPLAY_WINDOW_RESIZE) return 1;
        // The window system's sizing of a window not yet on the screen is no resize of the
        // operator's.
        if (event->word[0] == UIEV_RESIZE) {
            if (!(w->flags & IWWN_ON_SCREEN)) return 1;
            // Nor is a window's being given the size it already has; a new size is the
            // window's from now on.
            ui_window_attrs a{};
            a.mask = UIWA_SIZE;
            if (w->window && uiwng(toolkit, w->window, &a) == 0) {
                const int32_t width = iw_unscale(c, w->iwwn_par, a.width, 0);
                const int32_t height = iw_unscale(c, w->iwwn_par, a.height, 1);
                if (width == w->width && height == w->height) return 1;
                w->width = width;
                w->height = height;
            }
        }
        record_window_event(c, w, window_number(w), 4, event->word[0] == IW_REPLAY_WINDOW_RESIZE);
        ifztma_note_window_event(c, UIEV_RESIZE, window_number(w));
        hand_back(c, toolkit);
        return 1;
    }
    return ifrg_view_event_callback(toolkit, event, c);
}

int32_t iwwn_replay_window_event(pifgc c, iffm *form, int32_t number, int32_t action, int32_t width, int32_t height)
{
    iw_screen *s = form ? form->screen : nullptr;
    ut_context *toolkit = c->common->application;
    if (!s || !toolkit || number < 1 || size_t(number) > s->windows.size() || action < 1 || action > 4) return 1;
    iwwn *w = &s->windows[size_t(number - 1)];
    if (!w->window) return 1;
    ui_event e{};
    if (action < 4) {
        // Activation, deactivation and a close request reach the window as the operator's do.
        e.word[0] = uintptr_t(IW_REPLAY_WINDOW_RESIZE + action);
        uiedwn(toolkit, w->window, &e);
        return 0;
    }
    // The window takes the recorded size, and its content view hears of the new size.
    iwwnx_set_window_size(c, w, width, height);
    ui_view *content = uiwnzContentView(w->window);
    e.word[0] = IW_REPLAY_WINDOW_RESIZE;
    e.word[1] = reinterpret_cast<uintptr_t>(content);
    e.word[2] = uint32_t(uint16_t(iw_scale(c, form, width, 0))) | uint32_t(uint16_t(iw_scale(c, form, height, 1))) << 16;
    uiedvw(toolkit, content, &e);
    return 0;
}

bool iw_system_variable(pifgc c, int32_t number, std::string *out)
{
    out->clear();
    ifxc *run = c->current_run;
    iffm *form = run ? run->form : c->ifgc_cfm;
    iw_screen *s = form ? form->screen : nullptr;
    const auto name30 = [&](const char *text) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.30s", text ? text : "");
        *out = buffer;
    };
    if (number == IFZSYS_EVENT_WINDOW) {
        // The window of the window event whose trigger runs.
        for (const ifmc *f = run ? run->frames : nullptr; f; f = f->below)
            if (f->window > 0) {
                if (s && size_t(f->window) <= s->windows.size()) name30(s->windows[size_t(f->window - 1)].name);
                return true;
            }
        return true;
    }
    if (number < IFZSYS_MOUSE_BUTTON_PRESSED || number > IFZSYS_MOUSE_FORM) return false;
    if (!s) return true;
    const iw_mouse &m = s->mouse;
    switch (number) {
    case IFZSYS_MOUSE_BUTTON_PRESSED:
        for (int32_t bit = 0; bit < 5; ++bit)
            if (m.button & (1 << bit)) {
                *out = std::to_string(bit + 1);
                break;
            }
        return true;
    case IFZSYS_MOUSE_BUTTON_SHIFT_STATE: {
        ut_context *tk = c->common->application;
        ui_string text{};
        if (tk && m.shift && uikymtn(tk, uint32_t(m.shift), &text) == 0) {
            if (text.text) out->assign(text.text, text.length < 0 ? std::strlen(text.text) : size_t(text.length));
            if (out->size() > 31) out->resize(31);
            uizutStringFreeClient(tk, &text);
        }
        return true;
    }
    case IFZSYS_MOUSE_ITEM:
        if (m.item) {
            const ifbk *block = iffix_item_block(c, m.item);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.30s.%.30s", block && block->name ? block->name : "",
                          m.item->name ? m.item->name : "");
            *out = buffer;
        }
        return true;
    case IFZSYS_MOUSE_CANVAS:
        if (m.canvas) name30(m.canvas->name);
        return true;
    case IFZSYS_MOUSE_X_POS:
    case IFZSYS_MOUSE_Y_POS:
        if (m.item || m.canvas)
            *out = std::to_string(
                iw_unscale(c, form, int16_t(number == IFZSYS_MOUSE_X_POS ? m.x : m.y), number == IFZSYS_MOUSE_Y_POS));
        return true;
    case IFZSYS_MOUSE_RECORD:
        if (m.item) *out = std::to_string(m.record);
        return true;
    case IFZSYS_MOUSE_RECORD_OFFSET:
        if (m.item) *out = std::to_string(m.offset);
        return true;
    case IFZSYS_MOUSE_FORM: {
        const iffm *owner = m.item ? form : m.canvas && m.canvas->iwvc_wnd ? m.canvas->iwvc_wnd->iwwn_par : nullptr;
        if (owner) name30(owner->name);
        return true;
    }
    default: return true;
    }
}
