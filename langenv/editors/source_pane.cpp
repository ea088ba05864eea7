// The source pane: a text edit that edits one program unit through an edit copy of it. The
// text lives in the view while the user types and goes into the copy only when the program
// model is about to read the unit (unit event 1); the view is reloaded whenever the model
// changes the copy (event 2). Two flags keep the two directions apart: storing (the model's
// change event that our own store causes is ours) and reloading (the model's read that our own
// reload causes asks for no store).
//
// Entry points: deupfcreate, deupfinit, deupfsyscontext, deupfset, deupfget, deupfdestroy,
// deupfcompile, deupfaccept, deupfapply, deupfcancel, deupfrvert, deupfsave, deupfrefresh,
// deupfshow, deupfimport, deupfexport.
#include <cstring>

#include "deue.h"
#include "editors_internal.h"

namespace {

// CHANGED means the view holds text the copy has not received yet: the change event sets it and
// deupfsave clears it after a successful store. The three flags are separate bits and can be set
// together, for example 0x3 while changed text is being stored.
enum : uint8_t { CHANGED = 0x1, STORING = 0x2, RELOADING = 0x4 };

// One pane per view, allocated in deupfinit and released by the destroy case of deupfeventproc.
// extract casts the view's descriptor to this type, so a change to the leading fields must keep
// that cast valid.
struct source_pane {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    uint8_t flags;
    // The copy opened by edit_unit, not the unit the caller passed in. It is null until a unit is
    // set and again once the copy has ended, so each use tests it first.
    dep_progunit *unit;
    dep_progunit *child;  // a newer copy made from the unit, observed for its end
    // The pane's own list, handed out by deupfget under mask 0x100 and notified when the text
    // first becomes changed. It is separate from the lists of the program units.
    ca_list *observers;
};

int deupfeventproc(ut_context *t, ui_event *event, void *data);
uint32_t deupfunitnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);
uint32_t deupfchildnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);

// The outputs are set only on success, so callers return on a nonzero status before touching p or
// c. The cast is right only for views set up by deupfinit.
uint32_t extract(ut_context *t, ui_view *view, source_pane **p, ca_context **c)
{
    deuvw_descriptor *d = nullptr;
    if (uint32_t status = deuvwextract(t, &view, &d, c))
        return status;
    *p = reinterpret_cast<source_pane *>(d);
    return 0;
}

// Null means that the request failed or that it gave no list. observe reports this as an error,
// while unobserve treats it as nothing to remove.
ca_list *observers_of(ca_context *c, dep_progunit *unit)
{
    deppu_request r{};
    r.mask1 = 0x80000;
    return deppuget(c, unit, &r) == 0 ? r.observers : nullptr;
}

bool read_only(ca_context *c, dep_progunit *unit)
{
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x80000;
    return deppuget(c, unit, &r) == 0 && r.host_flag2;
}

uint32_t set_editable(ca_context *c, ut_context *t, ui_view *view, bool on)
{
    ui_tedit_attrs a{};
    a.mask = 0x08;
    a.editable = on ? 1 : 0;
    if (int status = uites(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

// The view serves both as the key, by which unobserve finds the entry again, and as the client
// value, from which the callback recovers its pane.
uint32_t observe(ca_context *c, dep_progunit *unit, uint32_t events, caob_callback_fn fn, ui_view *view)
{
    caob_attributes a{CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT, events, fn,
                      reinterpret_cast<uintptr_t>(view), reinterpret_cast<uintptr_t>(view)};
    ca_list *list = observers_of(c, unit);
    return list ? caobappend(c, list, &a) : caxercode(c);
}

void unobserve(ca_context *c, dep_progunit *unit, ui_view *view)
{
    if (ca_list *list = observers_of(c, unit))
        caobremove(c, list, reinterpret_cast<uintptr_t>(view));
}

uint32_t deupfgoto(ca_context *c, ut_context *t, ui_view *view, int32_t line, int32_t column)
{
    std::string text;
    if (!deue::view_text(c, t, view, &text))
        return caxercode(c);
    ui_tedit_attrs a{};
    a.mask = 0x04;
    a.cursorpos = deue::locate(deue::multibyte(t), text, line, column);
    if (int status = uites(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

uint32_t deupfcaretpos(ca_context *c, ut_context *t, ui_view *view, int32_t *line, int32_t *column)
{
    std::string text;
    if (!deue::view_text(c, t, view, &text))
        return caxercode(c);
    ui_tedit_attrs a{};
    a.mask = 0x04;
    if (int status = uiteg(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    *line = 1;
    *column = 1;
    const bool utf8 = deue::multibyte(t);
    // The toolkit's caret position is turned into a byte offset first, because the loop below
    // walks bytes and next_char steps over a whole multibyte character at once.
    const size_t end = deue::byte_offset(utf8, text, a.cursorpos);
    for (size_t k = 0; k < end; k = deue::next_char(utf8, text, k)) {
        if (text[k] == '\n') {
            ++*line;
            *column = 1;
        } else {
            ++*column;
        }
    }
    return 0;
}

// A pane takes one unit at a time; a second one is refused until the first copy has ended and
// p->unit is null again.
uint32_t edit_unit(ca_context *c, ut_context *t, ui_view *view, source_pane *p, dep_progunit *unit)
{
    if (p->unit) {
        caxerpush(c, DEUPF_ERR_HAS_COPY, 0, nullptr);
        return DEUPF_ERR_HAS_COPY;
    }
    dep_progunit *copy = deppuopen(c, unit);
    if (!copy)
        return caxercode(c);
    // The mask 0x10B is 0x100, 0x8, 0x2 and 0x1 together, the four events deupfunitnotify tests.
    // If observing fails the copy is cancelled, since no pane would hold it.
    if (uint32_t status = observe(c, copy, 0x10B, deupfunitnotify, view)) {
        deppucancel(c, copy);
        return status;
    }
    // The unit must be in place before deupfrefresh, which reads its text from p->unit. Clearing
    // the flags also drops a CHANGED left by typing into a pane that had no unit.
    p->unit = copy;
    p->flags = 0;
    return deupfrefresh(t, view);
}

}  // namespace

ui_view *deupfcreate(deu_context *ui, ui_view *parent, const ui_view_attrs *view_attrs, const ui_tedit_attrs *attrs,
                     deupf_request *request)
{
    return deu::pane_view(ui, uitec(ui->toolkit, parent, view_attrs, attrs), deupfinit, request);
}

uint32_t deupfinit(deu_context *ui, ui_view *view, deupf_request *request)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    auto *p = static_cast<source_pane *>(deu::alloc(c, sizeof(source_pane)));
    if (!p) {
        caxerpush(c, DEUPF_ERR_NOMEM, 0, nullptr);
        return DEUPF_ERR_NOMEM;
    }
    // Zeroing gives null unit, child and chained pointers and no flags, which the event handler
    // relies on from its first event.
    std::memset(p, 0, sizeof *p);
    p->ui = ui;
    p->observers = calpcreate(c, 0, nullptr);
    // Undoes the setup on failures before the view holds the pane. The list may be null here, as
    // this also serves the case where creating it failed.
    auto fail = [&] {
        if (p->observers)
            caobldestroy(c, p->observers);
        deu::release(c, p);
        return caxercode(c);
    };
    if (!p->observers)
        return fail();
    const uint32_t mask = request ? request->mask : 0;
    // Unless the caller supplies a callback to chain, the one already on the view is kept and
    // called ahead of the pane's own handling. It has to be read before the handler below replaces
    // it.
    if (!(mask & 0x04)) {
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        if (int status = uivwg(t, view, &a)) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, status);
            return fail();
        }
        p->chained = a.callback;
        p->chained_data = reinterpret_cast<uintptr_t>(a.user_data);
    }
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    handler.callback = deupfeventproc;
    handler.user_data = p;
    // Once this succeeds the view refers to the pane, and the destroy event frees it. That is why
    // a failing deupfset further down returns its status without calling fail.
    if (int status = uivws(t, view, &handler)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return fail();
    }
    if (deuvwmonofont(c, t, view) != 0)
        caxerpop(c);  // a proportional face still shows the text
    if (request) {
        if (uint32_t status = deupfset(t, view, request))
            return status;
    }
    return 0;
}

ca_context *deupfsyscontext(ut_context *t, ui_view *view)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    return extract(t, view, &p, &c) == 0 ? c : nullptr;
}

// The steps run in a fixed order and stop at the first failure, leaving earlier ones in effect.
// The caret move comes last because loading a unit puts the caret at position 0: with mask 0x41
// the unit is loaded first and then the line and column are applied.
uint32_t deupfset(ut_context *t, ui_view *view, const deupf_request *r)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (r->mask & 0x08)
        p->client = r->client;
    if (r->mask & 0x01) {
        if (uint32_t status = edit_unit(c, t, view, p, r->unit))
            return status;
    }
    if (r->mask & 0x04) {
        p->chained = r->chained;
        p->chained_data = r->chained_data;
    }
    if (r->mask & 0x40)
        return deupfgoto(c, t, view, r->line, r->column);
    return 0;
}

uint32_t deupfget(ut_context *t, ui_view *view, deupf_request *r)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    // The unit passed to deupfset is not kept, only the copy made from it, so asking for it is an
    // error. Mask 0x02 returns the copy.
    if (r->mask & 0x01) {
        caxerpush(c, DEUPF_ERR_GET_UNIT, 0, nullptr);
        return DEUPF_ERR_GET_UNIT;
    }
    auto no_unit = [&] {
        caxerpush(c, DEUPF_ERR_NO_UNIT, 0, nullptr);
        return DEUPF_ERR_NO_UNIT;
    };
    if (r->mask & 0x08)
        r->client = p->client;
    if (r->mask & 0x02)
        r->unit = p->unit;
    if (r->mask & 0x04) {
        r->chained = p->chained;
        r->chained_data = p->chained_data;
    }
    if (r->mask & 0x20)
        r->ui = p->ui;
    if (r->mask & 0x10) {
        if (!p->unit)
            return no_unit();
        deppu_request u{};
        u.mask1 = 0x80;
        if (deppuget(c, p->unit, &u) != 0)
            return caxercode(c);
        r->session = u.session;
    }
    if (r->mask & 0x40) {
        if (uint32_t status = deupfcaretpos(c, t, view, &r->line, &r->column))
            return status;
    }
    if (r->mask & 0x80) {
        if (!p->unit)
            return no_unit();
        int32_t modified = 0;
        if (deppummodified(c, p->unit, 0, &modified) != 0)
            return caxercode(c);
        r->modified = modified ? 1 : 0;
    }
    if (r->mask & 0x100)
        r->observers = p->observers;
    return 0;
}

// Only checks that the view has a pane and destroys the view; the copy, observers and memory are
// dealt with in the destroy case of deupfeventproc.
uint32_t deupfdestroy(ut_context *t, ui_view *view)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    return deuvwdestroy(c, t, view);
}

uint32_t deupfsave(ut_context *t, ui_view *view)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    // With nothing typed, or in a call nested inside a store or reload, this succeeds without
    // storing. The test precedes the unit check, so an unchanged pane with no unit is no error
    // either.
    if (!(p->flags & CHANGED) || (p->flags & (STORING | RELOADING)))
        return 0;
    if (!p->unit) {
        caxerpush(c, DEUPF_ERR_NO_UNIT, 0, nullptr);
        return DEUPF_ERR_NO_UNIT;
    }
    p->flags |= STORING;
    std::string text;
    uint32_t status = 0;
    if (!deue::view_text(c, t, view, &text)) {
        status = caxercode(c);
    } else {
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = text.data();
        r.main_length = static_cast<uint32_t>(text.size());
        status = deppuset(c, p->unit, &r);
        // CHANGED goes only when the store worked, so a failed one is tried again at the next
        // save. Clearing it also lets the next edit notify the pane's observers again.
        if (status == 0)
            p->flags &= static_cast<uint8_t>(~CHANGED);
        else
            status = caxercode(c);
    }
    // Reached on success and failure alike. If STORING stayed set, every later save and refresh
    // would return 0 without doing anything.
    p->flags &= static_cast<uint8_t>(~STORING);
    return status;
}

uint32_t deupfrefresh(ut_context *t, ui_view *view)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (p->flags & (STORING | RELOADING))
        return 0;
    if (!p->unit) {
        caxerpush(c, DEUPF_ERR_NO_UNIT, 0, nullptr);
        return DEUPF_ERR_NO_UNIT;
    }
    p->flags |= RELOADING;
    deppu_request r{};
    // These masks combine those used elsewhere here: 0x1 for the text, 0x4000000 for open_copy,
    // and 0x80000000 with 0x80000 for the read-only flag.
    r.mask1 = 0x84000001u;
    r.mask2 = 0x80000;
    uint32_t status = 0;
    if (deppuget(c, p->unit, &r) != 0) {
        status = caxercode(c);
    } else {
        ui_tedit_attrs a{};
        a.mask = 0x20 | 0x04;
        a.value = ui_string{r.main_text ? r.main_text : const_cast<char *>(""), -1, 0};
        a.cursorpos = 0;
        // While a newer copy exists, the editable attribute is left out of the request, so a
        // reload does not unlock a view that deupfunitnotify has locked.
        if (!r.open_copy) {
            a.mask |= 0x08;
            a.editable = r.host_flag2 ? 0 : 1;
        }
        if (int failed = uites(t, view, &a))
            status = deucxepush(c, DEUCX_ERR_TOOLKIT, failed);
    }
    // Freed only after uites, because the value given to the view points at the text held by the
    // request.
    deppufreerequest(c, &r);
    p->flags &= static_cast<uint8_t>(~RELOADING);
    return status;
}

// The unit before the pane's copy: cancelling the copies behind it drops the pane's copy and
// every later one, and leaves earlier copies of the chain to their own editors.
dep_progunit *before(ca_context *c, dep_progunit *unit)
{
    deppu_request r{};
    r.mask1 = 0x2000000;
    return deppuget(c, unit, &r) == 0 ? r.original : nullptr;
}

// Runs a program model operation on the pane's unit with the typed text stored first, so that
// an operation that reads the copy without asking its observers still sees what was typed.
template <typename Op> uint32_t on_unit(ut_context *t, ui_view *view, uint32_t none, Op op)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    if (extract(t, view, &p, &c) != 0)
        return none == 2 ? 2u : static_cast<uint32_t>(DEUCX_ERR_NO_SESSION);
    if (!p->unit) {
        caxerpush(c, DEUPF_ERR_NO_UNIT, 0, nullptr);
        return none == 2 ? 2u : static_cast<uint32_t>(DEUPF_ERR_NO_UNIT);
    }
    // If the typed text cannot be stored, the operation is not run, so it never works on a copy
    // that lacks the latest edits.
    if (deupfsave(t, view) != 0)
        return none == 2 ? 2u : caxercode(c);
    return op(c, p->unit);
}

// Passing 2 as none makes each failure before the compile return 2 in place of an error code. With
// no unit this returns 2, while deupfrvert, which passes 0, returns DEUPF_ERR_NO_UNIT; both push
// the error.
uint32_t deupfcompile(ut_context *t, ui_view *view)
{
    return on_unit(t, view, 2, [](ca_context *c, dep_progunit *u) { return deppucompile(c, u); });
}

uint32_t deupfapply(ut_context *t, ui_view *view)
{
    return on_unit(t, view, 2, [](ca_context *c, dep_progunit *u) { return deppuapply(c, u); });
}

uint32_t deupfaccept(ut_context *t, ui_view *view)
{
    return on_unit(t, view, 2, [](ca_context *c, dep_progunit *u) { return deppumaccept(c, u, 0); });
}

uint32_t deupfrvert(ut_context *t, ui_view *view)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    return on_unit(t, view, 0, [&](ca_context *cc, dep_progunit *u) {
        if (uint32_t status = deppurevert(cc, u))
            return status;
        // A copy that equalled its original already changes nothing in the model: the view
        // still shows the original's text again.
        return extract(t, view, &p, &c) == 0 && p->unit ? deupfrefresh(t, view) : 0u;
    });
}

// Does not go through on_unit, since storing text that is about to be discarded serves no purpose.
// p->unit is not cleared here but by event 0x100 in deupfunitnotify.
uint32_t deupfcancel(ut_context *t, ui_view *view)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (!p->unit) {
        caxerpush(c, DEUPF_ERR_NO_UNIT, 0, nullptr);
        return DEUPF_ERR_NO_UNIT;
    }
    dep_progunit *original = before(c, p->unit);
    return original ? deppumcancel(c, original, 0) : deppucancel(c, p->unit);
}

// The position comes from the message and is applied to the text now in the view, which may have
// been edited since the message was made. The caret is placed before the focus moves.
uint32_t deupfshow(ut_context *t, ui_view *view, dep_message *message)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (!p->unit) {
        caxerpush(c, DEUPF_ERR_NO_UNIT, 0, nullptr);
        return DEUPF_ERR_NO_UNIT;
    }
    depmg_request m{};
    m.mask = 0x4 | 0x8;
    if (depmgget(c, message, &m) != 0)
        return caxercode(c);
    if (uint32_t status = deupfgoto(c, t, view, m.line, m.column))
        return status;
    if (int status = uifst(t, view))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

uint32_t deupfimport(ut_context *t, ui_view *view)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    return deuteimport(p->ui, view);
}

uint32_t deupfexport(ut_context *t, ui_view *view)
{
    source_pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    return deuteexport(p->ui, view);
}

namespace {

// Several events can arrive in one call, so the order of the tests matters: typed text is stored
// before an end event drops the unit, and the end event returns before a reload could use it.
uint32_t deupfunitnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *view = reinterpret_cast<ui_view *>(client);
    ut_context *t = deue::toolkit_of(c);
    source_pane *p = nullptr;
    ca_context *own = nullptr;
    if (!t || extract(t, view, &p, &own) != 0 || !p->unit)
        return 0;
    if (events & 0x8) {
        // Only the newest copy of a chain is editable.
        if (uint32_t status = set_editable(c, t, view, false))
            return status;
        deppu_request r{};
        r.mask1 = 0x4000000;
        if (deppuget(c, p->unit, &r) != 0)
            return caxercode(c);
        // The newer copy is observed for its end only, so that deupfchildnotify can unlock this
        // view when that copy goes.
        p->child = r.open_copy;
        if (p->child) {
            if (uint32_t status = observe(c, p->child, 0x100, deupfchildnotify, view))
                return status;
        }
    }
    if (events & 0x1) {
        if (uint32_t status = deupfsave(t, view))
            return status;
    }
    if (events & 0x100) {
        p->unit = nullptr;
        return 0;
    }
    // A change caused by deupfsave is skipped because the view already shows that text; a reload
    // would also throw the caret back to the start.
    if ((events & 0x2) && !(p->flags & STORING))
        return deupfrefresh(t, view);
    return 0;
}

// When the newer copy ends, this pane's copy is the newest again and becomes editable, unless its
// unit is read-only or has itself ended.
uint32_t deupfchildnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *view = reinterpret_cast<ui_view *>(client);
    ut_context *t = deue::toolkit_of(c);
    source_pane *p = nullptr;
    ca_context *own = nullptr;
    if (!t || !(events & 0x100) || extract(t, view, &p, &own) != 0)
        return 0;
    p->child = nullptr;
    if (p->unit && !read_only(c, p->unit))
        return set_editable(c, t, view, true);
    return 0;
}

int deupfeventproc(ut_context *t, ui_event *event, void *data)
{
    // The pane comes from the handler's user data. The chained callback runs first, while the pane
    // still exists in the destroy case.
    auto *p = static_cast<source_pane *>(data);
    if (p->chained)
        p->chained(t, event, reinterpret_cast<void *>(p->chained_data));
    // Copied out of the pane because the destroy case still needs them after p has been released.
    deu_context *ui = p->ui;
    ca_context *c = ui->context;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case 4202:
        // Only the first edit after a store notifies: typing three letters in a row gives one
        // notification. Text put in by deupfrefresh does not count as an edit.
        if (!(p->flags & CHANGED) && !(p->flags & RELOADING)) {
            p->flags |= CHANGED;
            caoblnotify(c, p->observers, reinterpret_cast<uintptr_t>(view), 1);
        }
        break;
    case UIEV_FOCUS_PATH_IN: {
        deucx_request r{};
        r.mask = 0x40000;
        r.current_field = view;
        deucxset(ui, &r);
        break;
    }
    case UIEV_FOCUS_PATH_OUT: {
        deucx_request r{};
        r.mask = 0x40000;
        r.current_field = nullptr;
        deucxset(ui, &r);
        break;
    }
    case UIEV_DESTROY:
    case DEU_EV_FINAL: {
        // The view may go while it edits: the edit is dropped unapplied.
        if (p->unit) {
            dep_progunit *unit = p->unit;
            // Observation stops and p->unit is cleared before the cancel, so that ending the copy
            // does not call back into a view that is being torn down.
            unobserve(c, unit, view);
            p->unit = nullptr;
            if (p->child)
                unobserve(c, p->child, view);
            if (dep_progunit *original = before(c, unit))
                deppumcancel(c, original, 0);
            else
                deppucancel(c, unit);
        }
        // The shared context must not keep pointing at a view that is going away.
        if (ui->current_field == view)
            ui->current_field = nullptr;
        caobldestroy(c, p->observers);
        // A request with a null callback takes the handler off the view before the pane is
        // released, so a later event cannot arrive with a freed pointer.
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        uivws(t, view, &a);
        deu::release(c, p);
        deucxperrors(ui, 1);
        return 0;
    }
    default:
        break;
    }
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace
