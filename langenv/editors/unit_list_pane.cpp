// The unit list pane: a text list of the program units of the session's current namespace
// (or of a list its owner gives), sorted by name and kind, which follows the units through
// observers. A change only marks the pane and asks for one rebuild of the shown items; the
// request is queued to the pane's own view as the rebuild event itself (32773), since nothing
// would carry an event posted to the window (32772) on to the pane, and a pending flag that
// no rebuild clears would hide every later change.
//
// Entry points: deuplcreate, deuplinit, deuplsyscontext, deuplset, deuplget, deupldestroy,
// deuplupdate, deuplclear.
#include <cstring>
#include <vector>

#include "deue.h"
#include "editors_internal.h"

namespace {

// POSTED stands while a rebuild event is queued, and OBSERVING while the session's observer list
// holds an entry for this pane. The second lets deuplclear leave the session alone when the pane
// shows a list its owner gave.
enum : uint8_t { POSTED = 0x1, OBSERVING = 0x2 };

// One of these hangs on each pane's view as the user data of deupleventproc, from deuplinit until
// the destroy event releases it. deuvwextract hands the same memory back as a deuvw_descriptor, so
// check the leading fields against that type before moving them.
struct unit_list {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    uint8_t flags;
    // Kept in the order of deuplcompare. Once deuplshowitems has run, index i here is row i of the
    // list box, which is what lets deuplselected turn selected rows back into units.
    ca_list *units;
    deupl_filter_fn filter;
    uintptr_t filter_data;
    ui_view *view;
};

int deupleventproc(ut_context *t, ui_event *event, void *data);
uint32_t deuplsessnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);
uint32_t deuplunitnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);

uint32_t extract(ut_context *t, ui_view *view, unit_list **p, ca_context **c)
{
    deuvw_descriptor *d = nullptr;
    if (uint32_t status = deuvwextract(t, &view, &d, c))
        return status;
    *p = reinterpret_cast<unit_list *>(d);
    return 0;
}

// Null stands both for a failed query and for a session that gives no list; callers then skip the
// observer step instead of failing.
ca_list *session_observers(deu_context *ui)
{
    depcx_request r{};
    r.mask0 = 1u << 13;
    return depcxget(ui->session, &r) == 0 ? r.observers : nullptr;
}

struct name_kind {
    char name[32];
    uint32_t kind;
    bool ok;
};

name_kind name_of(ca_context *c, dep_progunit *u)
{
    name_kind n{};
    deppu_request r{};
    r.mask1 = 0xC000 | 0x10000;
    r.name = n.name;
    // The buffer is 32 zeroed bytes, so a name of up to 30 characters still ends in a null for
    // strcmp.
    r.name_length = 30;
    n.ok = deppuget(c, u, &r) == 0;
    // The failure lives on as ok == false only. Its error is popped, so that a mere comparison
    // leaves nothing on the caller's error stack.
    if (!n.ok)
        caxerpop(c);
    n.kind = r.kind;
    return n;
}

// Orders by the bytes of the name, then by kind: two units of the same name with kinds 7 and 9
// give -2, so kind 7 comes first. A unit whose name can't be read compares equal to everything.
int deuplcompare(ca_context *c, dep_progunit *a, dep_progunit *b)
{
    const name_kind x = name_of(c, a), y = name_of(c, b);
    if (!x.ok || !y.ok)
        return 0;
    if (int d = std::strcmp(x.name, y.name))
        return d;
    return static_cast<int>(x.kind) - static_cast<int>(y.kind);
}

uint32_t deupladd(ca_context *c, unit_list *p, dep_progunit *u)
{
    deppu_request r{};
    r.mask1 = 0x82080000u;
    r.mask2 = 0x600;
    if (deppuget(c, u, &r) != 0)
        return caxercode(c);
    // A unit turned away here or by the filter gets no observer either, so a later change to it
    // does not reach the pane.
    if (r.original || r.builtin || r.host_flag)
        return 0;
    if (p->filter && !p->filter(c, u, p->filter_data))
        return 0;
    // Binary search for the place in name order.
    int32_t lo = 0, hi = calpnitems(c, p->units);
    // Finds the first place after all entries that compare less or equal. With A, C, C in the list
    // and another equal C to add, lo and hi go 0,3 then 2,3 then 3,3, and the new unit lands at 3,
    // behind its equals.
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (deuplcompare(c, reinterpret_cast<dep_progunit *>(calpitem(c, p->units, mid)), u) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (calpinsert(c, p->units, lo, reinterpret_cast<uintptr_t>(u)) != 0)
        return caxercode(c);
    // The view is the key, and deuplremove passes the same key to take the entry off again. The
    // mask 0x1106 is exactly the sum of the bits deuplunitnotify tests: 0x1000, 0x100, 0x4 and
    // 0x2.
    caob_attributes a{CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT, 0x1106,
                      deuplunitnotify, reinterpret_cast<uintptr_t>(p->view), reinterpret_cast<uintptr_t>(p->view)};
    // A unit without an observer list is still shown; it just can't report its changes.
    return r.observers ? caobappend(c, r.observers, &a) : 0;
}

// Undoes deupladd: the observer goes first, then the list entry. The entry is looked up by the
// unit's pointer and not by its name, so this still finds a unit that has just been renamed.
void deuplremove(ca_context *c, unit_list *p, dep_progunit *u)
{
    deppu_request r{};
    r.mask1 = 0x80000;
    if (deppuget(c, u, &r) == 0 && r.observers)
        caobremove(c, r.observers, reinterpret_cast<uintptr_t>(p->view));
    calpfdelete(c, p->units, reinterpret_cast<uintptr_t>(u));
}

// A unit's label: its one-line description; false with the model's error.
bool deupllabel(ca_context *c, dep_progunit *u, std::string *out)
{
    char label[256] = {};
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x200000 | 0x400000;
    r.description = label;
    // One byte less than the zeroed buffer, which keeps a terminator behind the longest
    // description.
    r.description_length = sizeof label - 1;
    if (deppuget(c, u, &r) != 0)
        return false;
    *out = label;
    return true;
}

// A new list of the units at the list box's selected items, in their order; null with the
// error pushed.
ca_list *deuplselected(ca_context *c, ut_context *t, unit_list *p)
{
    ui_tlist_attrs a{};
    a.mask = 0x4;
    if (int status = uitlg(t, p->view, &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return nullptr;
    }
    // If the list can't be made, the loop's own test skips the copying, but control still reaches
    // uitlf before null is returned.
    ca_list *selected = calpcreate(c, 0, nullptr);
    for (int32_t k = 0; selected && k < a.selectioncnt; ++k)
        calpinsert(c, selected, calpnitems(c, selected), calpitem(c, p->units, a.selections[k]));
    uitlf(t, &a);
    return selected;
}

uint32_t deuplshowitems(ca_context *c, ut_context *t, unit_list *p)
{
    const int32_t n = calpnitems(c, p->units);
    // Both vectors get their full size before the loop. Each ui_string points into the characters
    // of its label, and growing the label vector later would move short strings and leave those
    // pointers dangling.
    std::vector<std::string> labels(size_t(n > 0 ? n : 0));
    std::vector<ui_string> items(labels.size());
    for (int32_t i = 0; i < n; ++i) {
        if (!deupllabel(c, reinterpret_cast<dep_progunit *>(calpitem(c, p->units, i)), &labels[size_t(i)]))
            return caxercode(c);
        items[size_t(i)] = ui_string{labels[size_t(i)].data(), static_cast<int32_t>(labels[size_t(i)].size()), 0};
    }
    return deutlupdate(c, t, p->view, items.data(), n);
}

uint32_t deuplpost(ca_context *c, ut_context *t, unit_list *p)
{
    // However many units change before the event is handled, one rebuild is queued; it reads the
    // list as it is by then, so the later changes are covered too.
    if (p->flags & POSTED)
        return 0;
    ui_event e{};
    e.word[0] = DEUPL_EV_REBUILD;
    e.word[1] = reinterpret_cast<uintptr_t>(p->view);
    if (int status = uieqvw(t, p->view, &e, sizeof e))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    // Set only after the event is really in the queue. Were it set earlier, a failed uieqvw would
    // block the requests that follow.
    p->flags |= POSTED;
    return 0;
}

// Turns an observer's client value, the view, back into the pane. Null when there is no toolkit or
// the view gives no descriptor; both observers then do nothing and report success.
unit_list *pane_of(ca_context *c, uintptr_t client)
{
    ut_context *t = deue::toolkit_of(c);
    unit_list *p = nullptr;
    ca_context *own = nullptr;
    return t && extract(t, reinterpret_cast<ui_view *>(client), &p, &own) == 0 ? p : nullptr;
}

// Bit 0x1 is the one event deuplupdate registers for, with the unit to add as its argument. A
// rebuild is posted even when deupladd turned the unit away.
uint32_t deuplsessnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    unit_list *p = pane_of(c, client);
    if (!p || !(events & 0x1) || !argument)
        return 0;
    if (uint32_t status = deupladd(c, p, reinterpret_cast<dep_progunit *>(argument)))
        return status;
    return deuplpost(c, deue::toolkit_of(c), p);
}

uint32_t deuplunitnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    unit_list *p = pane_of(c, client);
    auto *u = reinterpret_cast<dep_progunit *>(argument);
    if (!p || !u)
        return 0;
    if (events & 0x100) {
        deuplremove(c, p, u);
    } else if (events & (0x2 | 0x4 | 0x1000)) {
        // Taking the unit out and adding it again puts it at its new place in the order and asks
        // the filter afresh, so a changed unit may also leave the list here.
        deuplremove(c, p, u);
        if (uint32_t status = deupladd(c, p, u))
            return status;
    } else {
        return 0;
    }
    return deuplpost(c, deue::toolkit_of(c), p);
}

int deupleventproc(ut_context *t, ui_event *event, void *data)
{
    auto *p = static_cast<unit_list *>(data);
    // The earlier handler sees each event first, the destroy event included, while the pane's
    // record still exists.
    if (p->chained)
        p->chained(t, event, reinterpret_cast<void *>(p->chained_data));
    // Both are copied out of the record because the destroy case still needs them after p has been
    // released.
    deu_context *ui = p->ui;
    ca_context *c = ui->context;
    switch (event->word[0]) {
    case DEUPL_EV_REBUILD:
        if (deuplshowitems(c, t, p) == 0)
            p->flags &= static_cast<uint8_t>(~POSTED);
        break;
    case UIEV_DESTROY:
    case DEU_EV_FINAL: {
        // The order matters. Clearing needs the list and takes off the observers that name this
        // view; only then can the list go. The callback is reset before the record is released, so
        // that no further event arrives with a pointer to freed memory.
        deuplclear(t, p->view);
        calpdestroy(c, p->units);
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        uivws(t, p->view, &a);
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

ui_view *deuplcreate(deu_context *ui, ui_view *parent, const ui_view_attrs *view_attrs, const ui_tlist_attrs *attrs,
                     deupl_request *request)
{
    return deu::pane_view(ui, uitlc(ui->toolkit, parent, view_attrs, attrs), deuplinit, request);
}

uint32_t deuplinit(deu_context *ui, ui_view *view, deupl_request *request)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    auto *p = static_cast<unit_list *>(deu::alloc(c, sizeof(unit_list)));
    if (!p) {
        caxerpush(c, DEUPL_ERR_NOMEM, 0, nullptr);
        return DEUPL_ERR_NOMEM;
    }
    std::memset(p, 0, sizeof *p);
    p->ui = ui;
    p->view = view;
    p->units = calpcreate(c, 0, nullptr);
    // Serves the failures up to the installing of the handler, while nothing but this function
    // knows p. It returns the code of the error already pushed.
    auto fail = [&] {
        if (p->units)
            calpdestroy(c, p->units);
        deu::release(c, p);
        return caxercode(c);
    };
    if (!p->units)
        return fail();
    // Without a handler from the caller, the view's present one is read and chained. This has to
    // come before the uivws below, which replaces it.
    if (!(request && (request->mask & 0x08))) {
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
    handler.callback = deupleventproc;
    handler.user_data = p;
    if (int status = uivws(t, view, &handler)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return fail();
    }
    // The view holds p by now and the destroy event releases it, so a failure of deuplset is
    // returned without going through fail.
    return request ? deuplset(t, view, request) : 0;
}

ca_context *deuplsyscontext(ut_context *t, ui_view *view)
{
    unit_list *p = nullptr;
    ca_context *c = nullptr;
    return extract(t, view, &p, &c) == 0 ? c : nullptr;
}

uint32_t deuplset(ut_context *t, ui_view *view, const deupl_request *r)
{
    unit_list *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (r->mask & 0x10)
        p->client = r->client;
    if (r->mask & 0x08) {
        p->chained = r->chained;
        p->chained_data = r->chained_data;
    }
    // The new filter is asked only when units are added or changed. Units already listed stay
    // until deuplupdate fills the list again.
    if (r->mask & 0x04) {
        p->filter = r->filter;
        p->filter_data = r->filter_data;
    }
    return 0;
}

uint32_t deuplget(ut_context *t, ui_view *view, deupl_request *r)
{
    unit_list *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    // This is the pane's own list, not a copy: it changes with the units and is destroyed with the
    // pane.
    if (r->mask & 0x01)
        r->units = p->units;
    // A new list is made at each request and the pane keeps no pointer to it, so the caller has to
    // destroy it.
    if (r->mask & 0x02) {
        if (!(r->selected = deuplselected(c, t, p)))
            return caxercode(c);
    }
    if (r->mask & 0x08) {
        r->chained = p->chained;
        r->chained_data = p->chained_data;
    }
    if (r->mask & 0x04) {
        r->filter = p->filter;
        r->filter_data = p->filter_data;
    }
    if (r->mask & 0x10)
        r->client = p->client;
    if (r->mask & 0x20)
        r->ui = p->ui;
    return 0;
}

// The record isn't released here; deupleventproc does that when the destroy event comes.
uint32_t deupldestroy(ut_context *t, ui_view *view)
{
    unit_list *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    return deuvwdestroy(c, t, view);
}

// Empties the pane's list and stops following the units and the session. The rows in the list box
// stay as they are until the next deuplshowitems.
uint32_t deuplclear(ut_context *t, ui_view *view)
{
    unit_list *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (p->flags & OBSERVING) {
        if (ca_list *list = session_observers(p->ui))
            caobremove(c, list, reinterpret_cast<uintptr_t>(view));
        p->flags &= static_cast<uint8_t>(~OBSERVING);
    }
    while (calpnitems(c, p->units) > 0) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, p->units, 0));
        // A null item is taken as an error. Going on would leave the count unchanged and the loop
        // without an end.
        if (!u)
            return caxercode(c);
        deuplremove(c, p, u);
    }
    return 0;
}

// With a null list the pane takes the units of the current namespace and follows the session for
// new ones. With a given list new units don't join, though each listed unit that has observers is
// still watched.
uint32_t deuplupdate(ut_context *t, ui_view *view, ca_list *given)
{
    unit_list *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    // Clearing first keeps units and observers from being entered twice. It also means that the
    // given list must not be the pane's own from deuplget, which would be empty before it is read.
    if (uint32_t status = deuplclear(t, view))
        return status;
    ca_list *units = given;
    if (!units) {
        depcx_request s{};
        s.mask0 = DEPCX_MASK1_PRESENT;
        s.mask1 = 1u << 1;
        if (depcxget(p->ui->session, &s) != 0)
            return caxercode(c);
        // Zeroed, so without a current namespace the unit list stays null and the pane is filled
        // with nothing, which is no error.
        depns_request n{};
        n.mask = 0x20;
        if (s.current_namespace && depnsget(c, s.current_namespace, &n) != 0)
            return caxercode(c);
        units = n.units;
        if (ca_list *list = session_observers(p->ui)) {
            caob_attributes a{CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT, 0x1,
                              deuplsessnotify, reinterpret_cast<uintptr_t>(view), reinterpret_cast<uintptr_t>(view)};
            if (caobappend(c, list, &a) != 0)
                return caxercode(c);
            p->flags |= OBSERVING;
        }
    }
    uint32_t status = 0;
    for (int32_t i = 0, n = units ? calpnitems(c, units) : 0; i < n && !status; ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, units, i));
        status = u ? deupladd(c, p, u) : DEUPL_ERR_NOMEM;
    }
    if (!status)
        status = deuplshowitems(c, t, p);
    // The units added so far lose their observers and their places again, so a failed fill does
    // not leave part of a list behind.
    if (status) {
        while (calpnitems(c, p->units) > 0)
            deuplremove(c, p, reinterpret_cast<dep_progunit *>(calpitem(c, p->units, 0)));
        if (ca_list *list = session_observers(p->ui))
            caobremove(c, list, reinterpret_cast<uintptr_t>(view));
        return caxercode(c);
    }
    return 0;
}
