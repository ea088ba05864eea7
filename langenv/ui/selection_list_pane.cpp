// The selection list pane: a toolkit list view showing the column names of one database
// table, from which the user picks several (the trigger editor's UPDATE OF columns). The pane
// owns a copy of each name in list order; a refresh rereads them from the table and changes
// only the rows that differ (deutlupdate), so a selection survives a refresh that changes
// nothing.
//
// Entry points: deucoinit, deucoset, deucoget, deucorefresh, deucoclear, deucogselection,
// deucosselection.
#include "ui_internal.h"
#include "deue.h"
#include "kolvane_controls.h"

#include <cstring>
#include <vector>

namespace {

// One of these hangs on the view as the user data of deucoeventproc, and the entry points reach it
// again through extract. It lives from deucoinit until the view's destroy or final event.
struct pane {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    dep_db_table *table;
    // Item i is a char pointer stored as an integer and stands for row i of the view, so a
    // selected row index serves directly as an index here.
    ca_list *names;
};

uint32_t extract(ut_context *t, ui_view *view, pane **p, ca_context **c)
{
    deuvw_descriptor *d = nullptr;
    if (uint32_t status = deuvwextract(t, &view, &d, c))
        return status;
    *p = reinterpret_cast<pane *>(d);
    return 0;
}

// Releases the strings and empties the list but keeps the list itself, so that a refresh can fill
// it again.
void free_names(ca_context *c, pane *p)
{
    for (int32_t i = 0, n = calpnitems(c, p->names); i < n; ++i)
        deu::release(c, reinterpret_cast<void *>(calpitem(c, p->names, i)));
    calpclear(c, p->names);
}

int deucoeventproc(ut_context *t, ui_event *event, void *data)
{
    auto *p = static_cast<pane *>(data);
    // Taken out of the pane now because p may be released below, while the error report at the end
    // still needs it.
    deu_context *ui = p->ui;
    if (p->chained)
        p->chained(t, event, reinterpret_cast<void *>(p->chained_data));
    if (event->word[0] == UIEV_DESTROY || event->word[0] == DEU_EV_FINAL) {
        // The list is needed to find the strings and the pane to find the list, hence this order
        // of release.
        ca_context *c = ui->context;
        free_names(c, p);
        calpdestroy(c, p->names);
        deu::release(c, p);
    }
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace

uint32_t deucoinit(deu_context *ui, ui_view *view, const deuco_request *request)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    auto *p = static_cast<pane *>(deu::alloc(c, sizeof(pane)));
    if (!p) {
        caxerpush(c, DEUCO_ERR_NOMEM, 0, nullptr);
        return DEUCO_ERR_NOMEM;
    }
    *p = pane{};
    p->ui = ui;
    if (!(p->names = calpcreate(c, 0, nullptr))) {
        deu::release(c, p);
        return caxercode(c);
    }
    auto fail = [&](uint32_t status) {
        calpdestroy(c, p->names);
        deu::release(c, p);
        return status;
    };
    ui_view_attrs present{};
    present.mask = UIVA_CALLBACK;
    if (int status = uivwg(t, view, &present))
        return fail(deucxepush(c, DEUCX_ERR_TOOLKIT, status));
    // Bit 0x2 means the request brings its own chained callback, which deucoset stores further
    // down; the one found on the view is then not chained.
    if (!(request && (request->mask & 0x2))) {
        p->chained = present.callback;
        p->chained_data = reinterpret_cast<uintptr_t>(present.user_data);
    }
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    handler.callback = deucoeventproc;
    handler.user_data = p;
    if (int status = uivws(t, view, &handler))
        return fail(deucxepush(c, DEUCX_ERR_TOOLKIT, status));
    if (request) {
        // deucoset finds the pane through the view, so this has to come after the handler is
        // installed. On failure the old callback goes back before the pane is released, or the
        // view would be left calling deucoeventproc with a dangling pointer.
        if (uint32_t status = deucoset(t, view, request)) {
            uivws(t, view, &present);
            return fail(status);
        }
    }
    return 0;
}

// A newly set table changes no names or rows by itself; deucorefresh must follow. After a null
// table that refresh leaves the list empty.
uint32_t deucoset(ut_context *t, ui_view *view, const deuco_request *r)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (r->mask & 0x40)
        p->table = r->table;
    if (r->mask & 0x2) {
        p->chained = r->chained;
        p->chained_data = r->chained_data;
    }
    if (r->mask & 0x4)
        p->client = r->client;
    return 0;
}

uint32_t deucoget(ut_context *t, ui_view *view, deuco_request *r)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (r->mask & 0x40)
        r->table = p->table;
    // This is the pane's own list, not a copy: deucorefresh and deucoclear release its strings, so
    // the caller must neither free it nor keep pointers from it across those calls.
    if (r->mask & 0x1)
        r->names = p->names;
    if (r->mask & 0x2) {
        r->chained = p->chained;
        r->chained_data = p->chained_data;
    }
    if (r->mask & 0x4)
        r->client = p->client;
    if (r->mask & 0x8)
        r->ui = p->ui;
    return 0;
}

uint32_t deucoclear(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    free_names(c, p);
    return 0;
}

uint32_t deucorefresh(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    free_names(c, p);
    if (p->table) {
        depta_request tr{};
        tr.mask = 0x8;
        if (uint32_t status = deptaget(c, p->table, &tr))
            return status;
        for (int32_t i = 0, n = calpnitems(c, tr.columns); i < n; ++i) {
            depco_request cr{};
            cr.mask = 0x2;
            if (uint32_t status = depcoget(c, reinterpret_cast<dep_db_column *>(calpitem(c, tr.columns, i)), &cr))
                return status;
            // Inserting at the current count appends, which keeps the table's column order. Until
            // the insertion succeeds free_names cannot reach the string, hence the separate
            // release on failure.
            if (uint32_t status = calpinsert(c, p->names, calpnitems(c, p->names), reinterpret_cast<uintptr_t>(cr.name))) {
                deu::release(c, cr.name);
                return status;
            }
        }
    }
    // Zero when no table is set, and the view is then updated to no rows. The items borrow the
    // pane's strings, so names must stay unchanged during the call.
    const int32_t n = calpnitems(c, p->names);
    std::vector<ui_string> items(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        items[size_t(i)] = ui_string{reinterpret_cast<char *>(calpitem(c, p->names, i)), -1, 0};
    return deutlupdate(c, t, view, items.data(), n);
}

// On success the caller gets a new list to destroy, without freeing its strings. A zero status
// with a null list means that nothing was selected.
uint32_t deucogselection(ut_context *t, ui_view *view, ca_list **selected)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    *selected = nullptr;
    ui_tlist_attrs a{};
    a.mask = 0x4;
    if (int status = uitlg(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    uint32_t status = 0;
    if (a.selectioncnt > 0) {
        ca_list *list = calpcreate(c, 0, nullptr);
        if (!list) {
            status = caxercode(c);
        } else {
            // The names themselves, not copies: the list is valid until the next refresh.
            for (int32_t i = 0; i < a.selectioncnt && status == 0; ++i) {
                const int32_t index = a.selections[i];
                // Rows and names can differ in number, as deucoclear empties the names without
                // touching the view. A selected row 3 with no names left is skipped instead of
                // being read past the end.
                if (index >= 0 && index < calpnitems(c, p->names))
                    status = calpinsert(c, list, calpnitems(c, list), calpitem(c, p->names, index));
            }
            if (status)
                calpdestroy(c, list);
            else
                *selected = list;
        }
    }
    // Pairs with the successful uitlg above, which is why later errors are kept in status instead
    // of returning at once.
    uitlf(t, &a);
    return status;
}

uint32_t deucosselection(ut_context *t, ui_view *view, ca_list *names)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    // The old selection is dropped first, so the given names replace it rather than add to it; a
    // null list just deselects.
    if (int status = uitlda(t, view))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    if (!names)
        return 0;
    for (int32_t i = 0, n = calpnitems(c, names); i < n; ++i) {
        int32_t row = 0;
        // The position found is also the row to select. The first name that is missing ends the
        // loop with success: for A, X, B with X absent, A is selected and B is not looked up.
        if (!calpsearch(c, p->names, calpitem(c, names, i), deuobcompare, 0, 0, &row))
            break;
        if (int status = uitlse(t, view, row))
            return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    }
    return 0;
}
