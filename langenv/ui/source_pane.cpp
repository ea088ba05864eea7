// The interpreter window's source pane: the source of one program unit, each line behind a
// seven-character gutter holding its number (or the mark of a breakpoint or line trigger set on
// it) and the "=>" of the line where execution stands. A double click on a line sets a
// breakpoint there, or deletes the debug action already there, by running the interpreter's
// command. The pane keeps itself current by observing the unit and the session's debug actions.
//
// Entry points: deuiscreate, deuisinit, deuissyscontext, deuisset, deuisget, deuisdestroy,
// deuisrefresh, deuiscurlineupdate.
#include <cstdio>
#include <cstring>
#include <string>

#include "ui_internal.h"
#include "dea.h"
#include "kolvane_controls.h"

namespace {

enum : uint32_t { DEUIS_ERR_NOMEM = 0x19288901u, DEUIS_ERR_NO_UNIT = 0x19288902u };
// The UNIT_ bits are for deuisunitnotify and the ACTION_ bits for deuisactionnotify. Both groups
// use the value 2, so a mask of one must not be registered on an observer list of the other.
enum : uint32_t { UNIT_SOURCE_CHANGED = 0x2, UNIT_DESTROYED = 0x100, ACTION_CREATED = 1, ACTION_DESTROYED = 2 };
constexpr int kGutter = 7;
constexpr uint32_t kDeleteAction = 0x19043581u, kActionOption = 0x1910AB01u;
constexpr uint32_t kBreak = 0x19041881u, kBreakHere = 0x1910AB2Bu;

struct pane {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    dep_progunit *unit;
    // The line, counted from 1, where deuismarkline last put the arrow, or 0 for none. It is reset
    // when the text is rebuilt, since the new text has no arrow.
    int32_t marked;
    ui_view *view;  // the pane itself, for the observers
    ui_popup *popup;  // the last pop-up menu made
};

uint32_t extract(ut_context *t, ui_view *view, pane **p, ca_context **c)
{
    deuvw_descriptor *d = nullptr;
    if (uint32_t status = deuvwextract(t, &view, &d, c))
        return status;
    *p = reinterpret_cast<pane *>(d);
    return 0;
}

bool text_of(ca_context *c, ut_context *t, ui_view *view, std::string *out)
{
    ui_tedit_attrs a{};
    a.mask = 0x20;
    if (int status = uiteg(t, view, &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return false;
    }
    // Copied so that the toolkit's buffer can be given back at once. A pane with no text yields an
    // empty string and still counts as success.
    out->assign(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
    uitef(t, &a);
    return true;
}

// A number right-aligned and blank-padded in `width` columns.
std::string deuisformatnum(int32_t n, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%*d", width, int(n));
    return text;
}

// The character offset of line n (from 1), or -1 when the text ends first.
long deuislineoffset(const std::string &text, int32_t line)
{
    if (line < 1)
        return -1;
    long passed = 0;
    for (size_t i = 0; i < text.size() && passed < line - 1; ++i)
        if (text[i] == '\n' && ++passed == line - 1)
            return i + 1 < text.size() ? long(i + 1) : -1;
    return line == 1 && !text.empty() ? 0 : -1;
}

int32_t deuiscountlines(const char *source)
{
    int32_t lines = 0;
    size_t i = 0, n = std::strlen(source);
    for (; i < n; ++i)
        if (source[i] == '\n')
            ++lines;
    // A last line without a newline still counts: "a\nb" gives 2, the same as "a\nb\n", and an
    // empty source gives 0.
    if (n && source[n - 1] != '\n')
        ++lines;
    return lines;
}

void deuiscaretpos(ca_context *c, ut_context *t, ui_view *view, int32_t *line, int32_t *column)
{
    *line = 1;
    *column = 0;
    ui_tedit_attrs a{};
    a.mask = 0x20 | 0x4;
    if (int status = uiteg(t, view, &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return;
    }
    int32_t l = 1, col = 1;
    for (int32_t i = 0; a.value.text && i < a.cursorpos && i < a.value.length; ++i) {
        if (a.value.text[i] == '\n') {
            ++l;
            col = 1;
        } else {
            ++col;
        }
    }
    uitef(t, &a);
    *line = l;
    *column = col >= kGutter + 1 ? col - kGutter : 0;
}

// Overwrites the start of a line's gutter with `mark`; an empty pane or a line beyond the text
// changes nothing.
bool deuisputgutter(ca_context *c, ut_context *t, ui_view *view, int32_t line, const std::string &mark, int at = 0)
{
    std::string text;
    if (!text_of(c, t, view, &text))
        return false;
    const long start = deuislineoffset(text, line);
    if (start < 0)
        return true;
    ui_string s{const_cast<char *>(mark.c_str()), int32_t(mark.size()), 0};
    // The range replaced is as long as the mark, so the text keeps its length and line offsets
    // taken before the call stay right. `at` is the place within the gutter: 0 for the number, 5
    // for the arrow.
    if (int status = uitere(t, view, int32_t(start + at), int32_t(start + at + long(mark.size())), &s)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return false;
    }
    return true;
}

// The unit and line an action marks in the pane's unit, or line 0 when it marks none there:
// a breakpoint of the unit, or a trigger tied to a line of it.
int32_t action_line(ca_context *c, dea_action *action, dep_progunit *unit, int32_t *kind, int32_t *number)
{
    deaac_request a{};
    a.mask = 0x4 | 0x8;
    if (deaacget(c, action, &a))
        return 0;
    if (kind)
        *kind = a.kind;
    if (number)
        *number = a.number;
    if (a.kind == 0) {
        deabp_request b{};
        b.mask = 0x1 | 0x2;
        if (deabpget(c, action, &b) || b.unit != unit)
            return 0;
        return b.line;
    }
    if (a.kind == 1) {
        deatr_request r{};
        r.mask = 0x1;
        if (deatrget(c, action, &r) || r.location_kind != 2 || r.unit != unit)
            return 0;
        return r.line;
    }
    return 0;
}

bool deuisdrawmark(ca_context *c, ut_context *t, ui_view *view, dea_action *action, dep_progunit *unit, bool draw)
{
    int32_t kind = 0, number = 0;
    const int32_t line = action_line(c, action, unit, &kind, &number);
    if (line <= 0)
        return true;
    const std::string mark = draw ? std::string(kind == 0 ? "B(" : "T(") + deuisformatnum(number, 2) + ")"
                                  : deuisformatnum(line, 5);
    return deuisputgutter(c, t, view, line, mark);
}

// Goes from the unit to its session and on to that session's debug context. When a step fails the
// result is null and the out lists are left untouched, so callers set them to null beforehand.
dea_context *actions_of(ca_context *c, dep_progunit *unit, ca_list **actions, ca_list **observers)
{
    deppu_request u{};
    u.mask1 = 0x80;
    if (deppuget(c, unit, &u) || !u.session)
        return nullptr;
    dea_context *dc = dea_of(u.session);
    if (!dc)
        return nullptr;
    deacx_request r{};
    r.mask = 0x1 | 0x8;
    if (deacxget(c, dc, &r))
        return nullptr;
    if (actions)
        *actions = r.actions;
    if (observers)
        *observers = r.observers;
    return dc;
}

uint32_t deuisactionnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);

void deuiswatchaction(ca_context *c, pane *p, dea_action *action, bool attach)
{
    ui_view *view = p->view;
    deaac_request a{};
    a.mask = 0x10;
    if (deaacget(c, action, &a) || !a.observers)
        return;
    // The view's address is the key, so several panes can observe one action and each removes just
    // its own entry. The client is the pane itself, which therefore has to detach before it is
    // released.
    if (attach) {
        caob_attributes o{};
        o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        o.event_mask = ACTION_DESTROYED;
        o.callback = deuisactionnotify;
        o.key = reinterpret_cast<uintptr_t>(view);
        o.client = reinterpret_cast<uintptr_t>(p);
        caobappend(c, a.observers, &o);
    } else {
        caobremove(c, a.observers, reinterpret_cast<uintptr_t>(view));
    }
}

// Observes on two levels: the debug context's list reports new actions, and each action that marks
// a line of the unit reports its own destruction. The unit is a parameter because show_unit
// attaches before it stores the new unit in the pane.
void deuiswatchactions(ca_context *c, pane *p, dep_progunit *unit, bool attach)
{
    ui_view *view = p->view;
    ca_list *actions = nullptr, *observers = nullptr;
    if (!actions_of(c, unit, &actions, &observers))
        return;
    if (observers) {
        if (attach) {
            caob_attributes o{};
            o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
            o.event_mask = ACTION_CREATED;
            o.callback = deuisactionnotify;
            o.key = reinterpret_cast<uintptr_t>(view);
            o.client = reinterpret_cast<uintptr_t>(p);
            caobappend(c, observers, &o);
        } else {
            caobremove(c, observers, reinterpret_cast<uintptr_t>(view));
        }
    }
    for (int32_t i = 0, n = actions ? calpnitems(c, actions) : 0; i < n; ++i) {
        auto *action = reinterpret_cast<dea_action *>(calpitem(c, actions, i));
        if (action_line(c, action, unit, nullptr, nullptr) > 0)
            deuiswatchaction(c, p, action, attach);
    }
}

uint32_t deuisactionnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *p = reinterpret_cast<pane *>(client);
    auto *action = reinterpret_cast<dea_action *>(argument);
    ut_context *t = p->ui->toolkit;
    ui_view *view = p->view;
    if (!p->unit)
        return 0;
    if (events & ACTION_DESTROYED) {
        // The line is read from the action itself, so this relies on the notice coming while the
        // action can still be queried.
        const int32_t line = action_line(c, action, p->unit, nullptr, nullptr);
        if (line <= 0)
            return 0;
        deuisdrawmark(c, t, view, action, p->unit, false);
        // A line with two actions keeps showing the one that remains.
        ca_list *actions = nullptr;
        actions_of(c, p->unit, &actions, nullptr);
        for (int32_t i = 0, n = actions ? calpnitems(c, actions) : 0; i < n; ++i) {
            auto *other = reinterpret_cast<dea_action *>(calpitem(c, actions, i));
            if (other != action && action_line(c, other, p->unit, nullptr, nullptr) == line)
                deuisdrawmark(c, t, view, other, p->unit, true);
        }
    }
    if (events & ACTION_CREATED) {
        deuisdrawmark(c, t, view, action, p->unit, true);
        // An action created after deuiswatchactions ran is not yet observed, so the watch for its
        // destruction starts here; one that marks no line of this unit is left alone.
        if (action_line(c, action, p->unit, nullptr, nullptr) > 0)
            deuiswatchaction(c, p, action, true);
    }
    return 0;
}

uint32_t deuisunitnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *p = reinterpret_cast<pane *>(client);
    ut_context *t = p->ui->toolkit;
    ui_view *view = p->view;
    // Destruction is tested first, as rereading the source would then be pointless. Setting a null
    // unit detaches the observers and empties the text.
    if (events & UNIT_DESTROYED) {
        deuis_request none{};
        none.mask = 0x1;
        deuisset(t, view, &none);
    } else if (events & UNIT_SOURCE_CHANGED) {
        deuisrefresh(t, view);
    }
    (void)c;
    return 0;
}

uint32_t deuismarkline(ut_context *t, ui_view *view, pane *p, ca_context *c, const int32_t *line,
                       const int32_t *column)
{
    int32_t current = 0;
    if (p->unit) {
        // Errors pushed while looking for the current line are dropped. A failed step, or
        // execution standing in another unit, leaves current at 0, which means no arrow in this
        // pane.
        caxersavestack(c);
        depcx_request s{};
        s.mask0 = DEPCX_MASK1_PRESENT;
        s.mask1 = 1u << 6;
        if (depcxget(p->ui->session, &s) == 0 && s.stack_scope) {
            depms_request m{};
            m.mask = 0x08;
            m.index = -2;
            if (depmsget(c, static_cast<dep_stack_scope *>(s.stack_scope), &m) == 0 && m.exec && m.frame) {
                depfr_request f{};
                f.mask = 0x2 | 0x4;
                if (depfrget(c, m.exec, m.frame, &f) == 0 && f.unit == p->unit)
                    current = f.line;
            }
        }
        caxerrestorestack(c);
    }
    std::string text;
    if (!text_of(c, t, view, &text))
        return caxercode(c);
    long caret = -1;
    if (!text.empty()) {
        // The old arrow is erased before the new one is drawn. When both are on the same line, the
        // other order would wipe out the arrow just drawn.
        if (p->marked && deuislineoffset(text, p->marked) >= 0 && !deuisputgutter(c, t, view, p->marked, "  ", 5))
            return caxercode(c);
        if (current && deuislineoffset(text, current) >= 0 && !deuisputgutter(c, t, view, current, "=>", 5))
            return caxercode(c);
        p->marked = current;
        if (line) {
            // The copy of the text predates the arrow writes, but those replace two characters by
            // two, so its offsets still hold.
            const long start = deuislineoffset(text, *line);
            if (start >= 0)
                caret = start + kGutter + (column ? *column : 0);
        }
    } else {
        p->marked = 0;
    }
    if (line && caret >= 0) {
        ui_tedit_attrs a{};
        a.mask = 0x4;
        a.cursorpos = int32_t(caret);
        if (int status = uites(t, view, &a))
            return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    }
    return 0;
}

uint32_t show_unit(ut_context *t, ui_view *view, pane *p, ca_context *c, dep_progunit *unit)
{
    // Setting the unit already shown does nothing, not even reread its source; deuisrefresh is the
    // call for that.
    if (unit == p->unit)
        return 0;
    if (p->unit) {
        deppu_request u{};
        u.mask1 = 0x80000;
        if (uint32_t status = deppuget(c, p->unit, &u))
            return status;
        if (u.observers)
            caobremove(c, u.observers, reinterpret_cast<uintptr_t>(view));
        deuiswatchactions(c, p, p->unit, false);
        p->marked = 0;
    }
    if (unit) {
        deppu_request u{};
        u.mask1 = 0x80000;
        if (uint32_t status = deppuget(c, unit, &u))
            return status;
        if (u.observers) {
            caob_attributes o{};
            o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
            o.event_mask = UNIT_SOURCE_CHANGED | UNIT_DESTROYED;
            o.callback = deuisunitnotify;
            o.key = reinterpret_cast<uintptr_t>(view);
            o.client = reinterpret_cast<uintptr_t>(p);
            caobappend(c, u.observers, &o);
        }
        deuiswatchactions(c, p, unit, true);
    }
    p->unit = unit;
    return deuisrefresh(t, view);
}

// The action on a line, searched from the last created to the first.
dea_action *deuisfindaction(ca_context *c, dep_progunit *unit, int32_t line)
{
    ca_list *actions = nullptr;
    actions_of(c, unit, &actions, nullptr);
    // deuisrefresh draws marks in list order, so with two actions on a line the last one's mark
    // shows, and searching backwards finds that same action. The line passed must be at least 1:
    // action_line gives 0 for actions that mark nothing here, and 0 would match them.
    for (int32_t i = actions ? calpnitems(c, actions) - 1 : -1; i >= 0; --i) {
        auto *action = reinterpret_cast<dea_action *>(calpitem(c, actions, i));
        if (action_line(c, action, unit, nullptr, nullptr) == line)
            return action;
    }
    return nullptr;
}

int deuiseventproc(ut_context *t, ui_event *event, void *data)
{
    auto *p = static_cast<pane *>(data);
    if (p->chained)
        p->chained(t, event, reinterpret_cast<void *>(p->chained_data));
    deu_context *ui = p->ui;
    ca_context *c = ui->context;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case UIEV_BUTTON_DOWN:
        if (event->word[5] == 2 && p->unit) {
            int32_t line = 0, column = 0;
            // The line is taken from the caret, not from the pointer's coordinates in the event.
            deuiscaretpos(c, t, view, &line, &column);
            char command[256];
            uint32_t status = 0;
            if (dea_action *action = deuisfindaction(c, p->unit, line)) {
                deaac_request a{};
                a.mask = 0x8;
                deaacget(c, action, &a);
                char number[16];
                std::snprintf(number, sizeof number, "%d", int(a.number));
                const char *values[] = {number};
                const deukd_argument arg{kActionOption, values, 1, 0};
                status = deukdformatcmd(c, ui, command, sizeof command, kDeleteAction, &arg, 1);
            } else {
                const deukd_argument arg{kBreakHere, nullptr, 0, 0};
                status = deukdformatcmd(c, ui, command, sizeof command, kBreak, &arg, 1);
            }
            // Nothing is drawn here. When the command creates or destroys an action,
            // deuisactionnotify changes the gutter.
            if (status == 0)
                deucxinterpret(ui, command);
        }
        break;
    case UIEV_CONTEXT_CLICK: {
        ui_menu_item_record edit{};
        edit.mask = 0x100;
        edit.enabled = p->unit ? 1 : 0;
        const std::pair<uint16_t, const ui_menu_item_record *> item{24665, &edit};
        deu::popup_menu(t, ui, view, "deuis", &item, event, &p->popup);
        break;
    }
    case 4137:
        // The pop-up's commands are the window's.
        if (ui_window *window = uivwgw(t, view))
            uiwnmno(t, window, static_cast<uint16_t>(event->word[2]));
        break;
    case 4098:
    case DEU_EV_FINAL:
        // The observers hold p as their client, so they must be detached before it is released.
        // This case then returns by itself, because p is no longer valid.
        if (p->unit)
            show_unit(t, view, p, c, nullptr);
        if (p->popup)
            uipud(t, p->popup);
        deu::release(c, p);
        deucxperrors(ui, 1);
        return 0;
    default:
        break;
    }
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace

ui_view *deuiscreate(deu_context *ui, ui_view *parent, const ui_view_attrs *view_attrs,
                     const ui_tedit_attrs *attrs, deuis_request *request)
{
    if (!ui->context)
        return nullptr;
    return deu::pane_view(ui, uitec(ui->toolkit, parent, view_attrs, attrs), deuisinit, request);
}

uint32_t deuisinit(deu_context *ui, ui_view *view, deuis_request *request)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    auto *p = static_cast<pane *>(deu::alloc(c, sizeof(pane)));
    if (!p) {
        caxerpush(c, DEUIS_ERR_NOMEM, 0, nullptr);
        return DEUIS_ERR_NOMEM;
    }
    // Zero is a meaningful start for these fields: no unit, no arrow, no pop-up, no chained
    // callback. The code tests for each of these before using it.
    std::memset(p, 0, sizeof *p);
    p->ui = ui;
    p->view = view;
    deuis_request none{};
    const deuis_request &r = request ? *request : none;
    // Without bit 0x2 the callback already on the view is kept as the chained one, so it goes on
    // seeing events ahead of the pane. With the bit, deuisset stores the request's callback
    // instead.
    if (!(r.mask & 0x2)) {
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        if (int status = uivwg(t, view, &a)) {
            deu::release(c, p);
            return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        }
        p->chained = a.callback;
        p->chained_data = reinterpret_cast<uintptr_t>(a.user_data);
    }
    // The pane hears the pointer's presses: a double click sets or deletes a breakpoint.
    ui_view_attrs handler{};
    handler.mask = UIVA_EVENT_MASK;
    // Reads the current event mask, so that adding bit 0x1 below keeps the events already asked
    // for.
    uivwg(t, view, &handler);
    handler.mask = UIVA_CALLBACK | UIVA_MODE | UIVA_EVENT_MASK;
    handler.event_mask |= 0x1;
    // In event mode 2 the text edit passes on the presses it takes itself, the double click
    // (a word selection to the control) among them.
    handler.mode = 2;
    handler.callback = deuiseventproc;
    handler.user_data = p;
    if (int status = uivws(t, view, &handler)) {
        deu::release(c, p);
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    }
    // The gutter lines up only in a fixed-width font. deuisset finds the pane through the view, so
    // the handler must be installed by now.
    if (deuvwmonofont(c, t, view) != 0 || deuisset(t, view, &r) != 0) {
        // deuisset may have attached the unit's observers before a later step failed. They hold p,
        // and so does the view's handler, so both are undone before the pane is released.
        if (p->unit)
            show_unit(t, view, p, c, nullptr);
        ui_view_attrs back{};
        back.mask = UIVA_CALLBACK;
        back.callback = p->chained;
        back.user_data = reinterpret_cast<void *>(p->chained_data);
        uivws(t, view, &back);
        deu::release(c, p);
        return caxercode(c);
    }
    return 0;
}

ca_context *deuissyscontext(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    return extract(t, view, &p, &c) == 0 ? c : nullptr;
}

uint32_t deuisset(ut_context *t, ui_view *view, const deuis_request *r)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (r->mask & 0x4)
        p->client = r->client;
    // The unit is set before the line is marked, so with both bits given the line is looked up in
    // the new unit's text. A null unit empties the pane.
    if (r->mask & 0x1)
        if (uint32_t status = show_unit(t, view, p, c, r->unit))
            return status;
    if (r->mask & 0x2) {
        p->chained = r->chained;
        p->chained_data = r->chained_data;
    }
    if (r->mask & 0x20)
        return deuismarkline(t, view, p, c, &r->line, &r->column);
    return 0;
}

uint32_t deuisget(ut_context *t, ui_view *view, deuis_request *r)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (r->mask & 0x1)
        r->unit = p->unit;
    if (r->mask & 0x2) {
        r->chained = p->chained;
        r->chained_data = p->chained_data;
    }
    if (r->mask & 0x4)
        r->client = p->client;
    // Asking for the session while no unit is shown is an error that returns before the later
    // fields are filled; r->session is null in that case.
    if (r->mask & 0x8) {
        r->session = nullptr;
        if (!p->unit) {
            caxer0push(c, DEUIS_ERR_NO_UNIT);
            return DEUIS_ERR_NO_UNIT;
        }
        deppu_request u{};
        u.mask1 = 0x80;
        if (uint32_t status = deppuget(c, p->unit, &u))
            return status;
        r->session = u.session;
    }
    if (r->mask & 0x10)
        r->ui = p->ui;
    if (r->mask & 0x20)
        deuiscaretpos(c, t, view, &r->line, &r->column);
    // deuiscaretpos returns nothing and reports a failure by pushing an error, so the context's
    // error code is the result here.
    return caxercode(c);
}

uint32_t deuisdestroy(ut_context *t, ui_view *view)
{
    ca_context *c = deuissyscontext(t, view);
    if (!c)
        return DEUCX_ERR_NO_SESSION;
    // The pane's memory is not released here: deuiseventproc does that when the view's final event
    // reaches it.
    return deuvwdestroy(c, t, view);
}

uint32_t deuisrefresh(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    std::string built;
    if (p->unit) {
        int32_t owned = 0;
        // `owned` tells whether this function has to release the text once the numbered copy is
        // built.
        char *source = deppugsource(c, p->unit, &owned);
        if (source && *source) {
            const int32_t lines = deuiscountlines(source);
            // Eight for each line is one more than the gutter normally adds, so the string need
            // not grow while it is built.
            built.reserve(std::strlen(source) + size_t(lines) * 8 + 1);
            int32_t number = 1;
            for (const char *at = source; *at;) {
                const char *end = std::strchr(at, '\n');
                // The newline stays with its line; a last line without one runs to the end of the
                // text. "BEGIN\nEND;" becomes "    1  BEGIN\n    2  END;".
                const size_t n = end ? size_t(end - at + 1) : std::strlen(at);
                built += deuisformatnum(number++, 5);
                built += "  ";
                built.append(at, n);
                at += n;
            }
        }
        if (source && owned)
            deu::release(c, source);
    }
    ui_tedit_attrs a{};
    a.mask = 0x20;
    a.value = ui_string{const_cast<char *>(built.c_str()), int32_t(built.size()), 0};
    if (int status = uites(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    // The new text has no arrow, and none appears until deuismarkline runs again, for instance
    // through deuiscurlineupdate.
    p->marked = 0;
    if (p->unit) {
        ca_list *actions = nullptr;
        actions_of(c, p->unit, &actions, nullptr);
        for (int32_t i = 0, n = actions ? calpnitems(c, actions) : 0; i < n; ++i)
            if (!deuisdrawmark(c, t, view, reinterpret_cast<dea_action *>(calpitem(c, actions, i)), p->unit, true))
                return caxercode(c);
    }
    return 0;
}

// With no line given the arrow moves but the caret stays put, unlike a deuisset with bit 0x20.
uint32_t deuiscurlineupdate(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    return deuismarkline(t, view, p, c, nullptr, nullptr);
}
