// The object list pane: a pop-up list whose rows are objects its owner supplies. The owner
// fills a sorted list through its fill callback; row i always shows item i, labelled by the
// owner's label callback (or the item itself as a text), and the user's choice comes back as
// the object. The owner hears the choice through the pop-up list's own value event, which
// reaches it as the pane's chained callback.
//
// Entry points: deuobinit, deuobsyscontext, deuobset, deuobget, deuobdestroy, deuobrefresh,
// deuobclear, deuobgselection, deuobsselection, deuobiselect, deuobgnext, deuobgprev,
// deuob1insert, deuob1delete, deuobcompare.
#include "ui_internal.h"
#include "kolvane_controls.h"

#include <cstring>
#include <vector>

namespace {

// One pane is allocated by deuobinit and stays attached to its view until deuobeventproc frees it.
// Each callback is kept beside the data word handed back to it, and deuobset replaces the two
// together, so a callback never runs with another's data.
struct pane {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    ca_list *items;
    deuob_fill_fn fill;
    uintptr_t fill_data;
    deuob_label_fn label;
    uintptr_t label_data;
    // Null means the items are blocks from the context's own allocator, which deuobempty then
    // gives to deu::release. An owner whose items come from elsewhere has to set this before the
    // first refresh or clear.
    deuob_free_fn free_item;
    uintptr_t free_data;
    // Null selects deuobcompare, which reads items as texts; items that are not texts need an
    // order of their own.
    deuob_compare_fn compare;
    uintptr_t compare_argument;
};

// Gets from the view both the pane and the context that the list calls and error pushes need. The
// cast takes the descriptor's address as the start of a pane, so the view must be one that
// deuobinit has set up.
uint32_t extract(ut_context *t, ui_view *view, pane **p, ca_context **c)
{
    deuvw_descriptor *d = nullptr;
    if (uint32_t status = deuvwextract(t, &view, &d, c))
        return status;
    *p = reinterpret_cast<pane *>(d);
    return 0;
}

// Binary search with the pane's order: found or not, and the row of the item or the row at
// which it would be inserted.
bool find(ca_context *c, pane *p, uintptr_t item, int32_t *row)
{
    ca_compare_fn order = p->compare ? p->compare : deuobcompare;
    return calpsearch(c, p->items, item, order, p->compare_argument, 0, row) != 0;
}

// The label of one item: the owner's (to be freed) or the item itself as a text.
const char *label_of(ca_context *c, ut_context *t, ui_view *view, pane *p, uintptr_t item)
{
    if (p->label)
        return p->label(c, t, view, item, p->label_data);
    return reinterpret_cast<const char *>(item);
}

// Without a label callback the label is the item itself, still held by the list, so only a
// callback's label may be released.
void drop_label(ca_context *c, pane *p, const char *label)
{
    if (p->label && label)
        deu::release(c, const_cast<char *>(label));
}

// Disposes of each item before the list is cleared, since afterwards the objects could no longer
// be reached. A null item is skipped only on the default path; a free callback gets it like any
// other.
uint32_t deuobempty(ca_context *c, pane *p)
{
    for (int32_t i = 0, n = calpnitems(c, p->items); i < n; ++i) {
        const uintptr_t item = calpitem(c, p->items, i);
        if (p->free_item) {
            if (uint32_t status = p->free_item(c, item, p->free_data))
                return status;
        } else if (item) {
            deu::release(c, reinterpret_cast<void *>(item));
        }
    }
    return calpclear(c, p->items);
}

// Replaces all rows of the pop-up list with labels made afresh from the items. It does not touch
// the items, so callers change the list first and call this last.
uint32_t deuobrebuild(ca_context *c, ut_context *t, ui_view *view, pane *p)
{
    const int32_t n = calpnitems(c, p->items);
    std::vector<ui_string> rows;
    std::vector<const char *> labels;
    try {
        // Reserving both vectors here keeps the push_backs below from allocating, so running out
        // of memory can only happen before the first label exists and has to be released.
        rows.reserve(size_t(n));
        labels.reserve(size_t(n));
    } catch (const std::bad_alloc &) {
        caxerpush(c, DEUOB_ERR_NOMEM, 0, nullptr);
        return DEUOB_ERR_NOMEM;
    }
    for (int32_t i = 0; i < n; ++i) {
        const char *label = label_of(c, t, view, p, calpitem(c, p->items, i));
        labels.push_back(label);
        // An item without a label still gets a row, with an empty text; leaving it out would shift
        // the rows after it away from their items.
        rows.push_back(ui_string{const_cast<char *>(label ? label : ""), -1, 0});
    }
    ui_poplist_attrs a{};
    a.mask = 0x1;
    a.itemcnt = n;
    a.items = rows.data();
    const int status = uipls(t, view, &a);
    // The rows only point into the labels, so these must last until uipls returns. They are
    // dropped before the status is looked at, so that a failed call releases them too.
    for (const char *label : labels)
        drop_label(c, p, label);
    if (status)
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

// The selected row, -1 for none; false when the toolkit fails (pushed).
bool selected_row(ca_context *c, ut_context *t, ui_view *view, int32_t *row)
{
    ui_poplist_attrs a{};
    a.mask = 0x2;
    if (int status = uiplg(t, view, &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return false;
    }
    *row = a.valueindex;
    return true;
}

int deuobeventproc(ut_context *t, ui_event *event, void *data)
{
    auto *p = static_cast<pane *>(data);
    // Kept in a local because the pane may be released below, while deucxperrors still needs the
    // environment afterwards.
    deu_context *ui = p->ui;
    // The owner's callback runs before any teardown, so even on the last event it can still use
    // the pane and its items.
    if (p->chained)
        p->chained(t, event, reinterpret_cast<void *>(p->chained_data));
    if (event->word[0] == 4098 || event->word[0] == DEU_EV_FINAL) {
        // The owner's objects stay with the owner: only the list that held them goes.
        ca_context *c = ui->context;
        calpdestroy(c, p->items);
        deu::release(c, p);
    }
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace

// Compares one byte more than the shorter text, so its terminator takes part. For "ab" and "abc"
// that is three bytes, and the zero meets the "c"; with two bytes the texts would count as equal
// and the second could not be inserted. A null text compares as an empty one.
int deuobcompare(ca_context *c, uintptr_t key, uintptr_t item, uintptr_t)
{
    const char *a = reinterpret_cast<const char *>(key);
    const char *b = reinterpret_cast<const char *>(item);
    a = a ? a : "";
    b = b ? b : "";
    const size_t la = std::strlen(a), lb = std::strlen(b);
    return esv_bytes_compare(a, b, (la < lb ? la : lb) + 1, c->langp, &c->global);
}

uint32_t deuobinit(deu_context *ui, ui_view *view, const deuob_request *request)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    auto *p = static_cast<pane *>(deu::alloc(c, sizeof(pane)));
    if (!p) {
        caxerpush(c, DEUOB_ERR_NOMEM, 0, nullptr);
        return DEUOB_ERR_NOMEM;
    }
    *p = pane{};
    p->ui = ui;
    if (!(p->items = calpcreate(c, 0, nullptr))) {
        deu::release(c, p);
        return caxercode(c);
    }
    ui_view_attrs present{};
    present.mask = UIVA_CALLBACK;
    if (int status = uivwg(t, view, &present)) {
        calpdestroy(c, p->items);
        deu::release(c, p);
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    }
    // The callback already on the view becomes the chained one, unless the request brings its own,
    // which deuobset stores further down.
    if (!(request && (request->mask & 0x10))) {
        p->chained = present.callback;
        p->chained_data = reinterpret_cast<uintptr_t>(present.user_data);
    }
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    handler.callback = deuobeventproc;
    handler.user_data = p;
    if (int status = uivws(t, view, &handler)) {
        calpdestroy(c, p->items);
        deu::release(c, p);
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    }
    if (request) {
        // Has to follow the uivws above, because deuobset finds the pane through the view. If it
        // fails, the view gets its earlier callback back before the pane is released, so no event
        // can reach freed memory.
        if (uint32_t status = deuobset(t, view, request)) {
            uivws(t, view, &present);
            calpdestroy(c, p->items);
            deu::release(c, p);
            return status;
        }
    }
    return 0;
}

ca_context *deuobsyscontext(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    return extract(t, view, &p, &c) == 0 ? c : nullptr;
}

// Copies only the groups whose mask bit is set and leaves the items and rows alone. A new label
// shows on existing rows at the next rebuild, but a new compare is used by the very next search,
// so it must agree with the order the items already stand in.
uint32_t deuobset(ut_context *t, ui_view *view, const deuob_request *r)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (r->mask & 0x20)
        p->client = r->client;
    if (r->mask & 0x10) {
        p->chained = r->chained;
        p->chained_data = r->chained_data;
    }
    if (r->mask & 0x2) {
        p->fill = r->fill;
        p->fill_data = r->fill_data;
    }
    if (r->mask & 0x4) {
        p->label = r->label;
        p->label_data = r->label_data;
    }
    if (r->mask & 0x8) {
        p->free_item = r->free_item;
        p->free_data = r->free_data;
    }
    if (r->mask & 0x80) {
        p->compare = r->compare;
        p->compare_argument = r->compare_argument;
    }
    return 0;
}

uint32_t deuobget(ut_context *t, ui_view *view, deuob_request *r)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (r->mask & 0x1)
        r->items = p->items;
    if (r->mask & 0x2) {
        r->fill = p->fill;
        r->fill_data = p->fill_data;
    }
    if (r->mask & 0x4) {
        r->label = p->label;
        r->label_data = p->label_data;
    }
    if (r->mask & 0x8) {
        r->free_item = p->free_item;
        r->free_data = p->free_data;
    }
    if (r->mask & 0x10) {
        r->chained = p->chained;
        r->chained_data = p->chained_data;
    }
    if (r->mask & 0x20)
        r->client = p->client;
    if (r->mask & 0x40)
        r->ui = p->ui;
    if (r->mask & 0x80) {
        r->compare = p->compare;
        r->compare_argument = p->compare_argument;
    }
    return 0;
}

uint32_t deuobdestroy(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    // Nothing of the pane is released here; that is left to deuobeventproc.
    return deuvwdestroy(c, t, view);
}

uint32_t deuobrefresh(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    // The old items go first, so the fill callback always starts from an empty list. With no fill
    // set, a refresh does the same as deuobclear.
    if (uint32_t status = deuobempty(c, p))
        return status;
    if (p->fill)
        if (uint32_t status = p->fill(c, p->items, p->fill_data))
            return status;
    return deuobrebuild(c, t, view, p);
}

uint32_t deuobclear(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (uint32_t status = deuobempty(c, p))
        return status;
    return deuobrebuild(c, t, view, p);
}

// An empty list and a list with no selection both succeed with 0 in item, so the status alone does
// not tell that something is selected.
uint32_t deuobgselection(ut_context *t, ui_view *view, uintptr_t *item)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    *item = 0;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    const int32_t n = calpnitems(c, p->items);
    if (n == 0)
        return 0;
    int32_t row = -1;
    if (!selected_row(c, t, view, &row))
        return caxercode(c);
    if (row >= 0 && row < n)
        *item = calpitem(c, p->items, row);
    return 0;
}

uint32_t deuobsselection(ut_context *t, ui_view *view, uintptr_t item, int32_t notify)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    int32_t row = 0;
    // A failed search leaves the insertion row behind. With "b" and "d" in the list, looking for
    // "c" gives row 1, which would select "d"; the reset selects the first row instead, as a zero
    // item does.
    if (item && !find(c, p, item, &row))
        row = 0;
    ui_poplist_attrs a{};
    a.mask = 0x2;
    a.valueindex = row;
    if (int status = uipls(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    if (notify)
        if (int status = uiplno(t, view))
            return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

// Answers 0 for a failure as well as for an item that is not selected. With no selection the row
// is -1, which no found position can equal.
int32_t deuobiselect(ut_context *t, ui_view *view, uintptr_t item)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (!item || extract(t, view, &p, &c) != 0)
        return 0;
    int32_t row = -1, at = 0;
    if (!selected_row(c, t, view, &row))
        return 0;
    return find(c, p, item, &at) && at == row ? 1 : 0;
}

uint32_t deuobgnext(ut_context *t, ui_view *view, uintptr_t *item)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    *item = 0;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (calpnitems(c, p->items) == 0)
        return 0;
    int32_t row = -1;
    if (!selected_row(c, t, view, &row))
        return caxercode(c);
    // With nothing selected the next item is the first one. In a list of three with row 2
    // selected, next is 3, both bounds fail and item stays 0.
    const int32_t next = row < 0 ? 0 : row + 1;
    if (next < uiplgc(t, view) && next < calpnitems(c, p->items))
        *item = calpitem(c, p->items, next);
    return 0;
}

uint32_t deuobgprev(ut_context *t, ui_view *view, uintptr_t *item)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    *item = 0;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (calpnitems(c, p->items) == 0)
        return 0;
    int32_t row = -1;
    if (!selected_row(c, t, view, &row))
        return caxercode(c);
    // Row 0 and no selection both leave item at 0; there is no wrapping round to the last row.
    if (row >= 1 && row - 1 < calpnitems(c, p->items))
        *item = calpitem(c, p->items, row - 1);
    return 0;
}

uint32_t deuob1insert(ut_context *t, ui_view *view, uintptr_t item)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    int32_t row = 0;
    // An item equal to one already present is not stored, yet the call succeeds. Otherwise the
    // search has set row to the sorted position, which serves both list and pop-up: "b" put
    // between "a" and "c" goes in at row 1 in each.
    if (find(c, p, item, &row))
        return 0;
    if (calpinsert(c, p->items, row, item) != 0)
        return caxercode(c);
    const char *label = label_of(c, t, view, p, item);
    ui_string text{const_cast<char *>(label ? label : ""), -1, 0};
    const int status = uiplin(t, view, row, &text);
    drop_label(c, p, label);
    if (status)
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

// Removes the item that compares equal, which need not be the same object. The free callback is
// not called, so the object itself is left to the caller; an absent item counts as success.
uint32_t deuob1delete(ut_context *t, ui_view *view, uintptr_t item)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    int32_t row = 0;
    if (!find(c, p, item, &row))
        return 0;
    if (calpdelete(c, p->items, row) != 0)
        return caxercode(c);
    if (int status = uipldl(t, view, row, 1))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}
