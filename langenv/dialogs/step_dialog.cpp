// The step dialog "deust" (and "deust_modal"): runs a stopped run on by one step into, over or
// out of the current call, or to a unit and line, a count of times, as the step command the
// person could type. It is shown only while the session has a run, follows the latest run,
// and closes when that run ends.
//
// Entry points: deustload, deustfind, deustinstantiate, deustopen, deustsyscontext, deustset,
// deustget, deustdestroy, deustshow, deustapply, deustaccept, deustcancel.
#include "dialogs_internal.h"

namespace {

// These are the indexes of the step window's table, which name the views deustv1 and so on; table
// and values have to change together.
enum { V_INTO = 1, V_OVER = 2, V_OUT = 3, V_TO = 4, V_UNIT_LABEL = 5, V_UNIT = 6, V_LINE_LABEL = 7, V_LINE = 8,
       V_COUNT = 10, V_APPLY = 11, V_OK = 12, V_CANCEL = 13, V_HELP = 14 };

// base must stay the first member, because dialog() casts the shared code's base pointer to this
// type. watched is the run being observed, or null. kind is 0 for into, 1 over, 2 out and 3 to a
// place.
struct step_dialog {
    deud::base base;
    dep_execution *watched;
    int32_t kind;
};

int deusteventproc(ut_context *t, ui_event *event, void *data);

// The size passed is that of the whole step_dialog and not of its base, which leaves room for
// watched and kind.
const deud::family kFamily{"deust", "deust_modal", DEUST_MODULE, 15, DEUST_ERR_NOMEM, sizeof(step_dialog),
                           deusteventproc};

step_dialog *dialog(ut_context *t, ui_window *w)
{
    return reinterpret_cast<step_dialog *>(deud::of(t, w, DEUST_MODULE));
}

uint32_t run_ended(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client);

// Takes the dialog off the run's observer list, where the key is the dialog's address, the same
// value deustshow registers. With watched already null it returns at once, so the several closing
// paths can all call it.
void unwatch(step_dialog *d)
{
    if (!d->watched)
        return;
    depxc_request r{};
    r.mask = 0x800;
    ca_context *c = d->base.common.ui->context;
    if (depxcget(c, d->watched, &r) == 0 && r.observers)
        caobremove(c, r.observers, reinterpret_cast<uintptr_t>(d));
    d->watched = nullptr;
}

// The observer is removed before the window is hidden, so a hidden dialog is not called back by
// its old run; deustshow registers afresh.
uint32_t close_dialog(ut_context *t, step_dialog *d)
{
    unwatch(d);
    return deud::hide(t, &d->base);
}

// Both events close the dialog, but on destruction watched is cleared first, so unwatch does not
// ask a vanishing run for its list.
uint32_t run_ended(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *d = reinterpret_cast<step_dialog *>(client);
    if (!(events & (DEPXC_EVENT_ENDED | DEPXC_EVENT_DESTROYED)))
        return 0;
    if (events & DEPXC_EVENT_DESTROYED)
        d->watched = nullptr;  // its list goes with it
    if (uint32_t status = close_dialog(d->base.common.ui->toolkit, d))
        return caxernerrors(c) ? 0 : status;
    return 0;
}

// The location fields follow the step kind: only a step to a place has them.
uint32_t set_kind(ut_context *t, step_dialog *d, int32_t kind)
{
    ca_context *c = d->base.common.ui->context;
    // deustapply reads this field and not the radio buttons. Any kind but 3 also empties both
    // location fields, so an earlier unit does not come back when "To location" is chosen again.
    d->kind = kind;
    const bool place = kind == 3;
    if (!place) {
        if (uint32_t s = deud::set_field(c, t, deud::sub(&d->base, V_UNIT), ""))
            return s;
        if (uint32_t s = deud::set_field(c, t, deud::sub(&d->base, V_LINE), ""))
            return s;
    }
    for (int v : {V_UNIT, V_UNIT_LABEL, V_LINE, V_LINE_LABEL})
        if (uint32_t s = deud::enable(c, t, deud::sub(&d->base, uint32_t(v)), place))
            return s;
    return 0;
}

}  // namespace

// A null request, or one without the 0x10 bit, loads the modeless window. The request is applied
// before deud::finish, whose failure makes the result null.
ui_window *deustload(deu_context *ui, deust_request *r)
{
    const bool modal = r && (r->mask & 0x10) && r->modal;
    deud::base *b = deud::load(ui, kFamily, modal);
    if (!b)
        return nullptr;
    if (r)
        deustset(ui->toolkit, b->window, r);
    return deud::finish(ui, kFamily, b) ? b->window : nullptr;
}

ui_window *deustfind(deu_context *ui, int32_t modal) { return deud::find_named(ui, modal ? "deust_modal" : "deust"); }

// The modal and modeless windows are looked up under separate names, so a loaded one is reused
// only for a request of its own form.
ui_window *deustinstantiate(deu_context *ui, deust_request *r)
{
    ui_window *w = deustfind(ui, r && (r->mask & 0x10) && r->modal);
    if (!w)
        return deustload(ui, r);
    if ((r && deustset(ui->toolkit, w, r) != 0) || deucxwinit(ui, w, DEUST_MODULE, 0) != 0)
        return nullptr;
    return w;
}

// A returned window need not be visible: deustshow also answers 0 when no run is suspended, and
// leaves it hidden.
ui_window *deustopen(deu_context *ui, deust_request *r)
{
    ui_window *w = deustinstantiate(ui, r);
    return w && deustshow(ui->toolkit, w) == 0 ? w : nullptr;
}

ca_context *deustsyscontext(ut_context *t, ui_window *w)
{
    step_dialog *d = dialog(t, w);
    return d ? d->base.common.ui->context : nullptr;
}

uint32_t deustset(ut_context *t, ui_window *w, const deust_request *r)
{
    step_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deud::set_common(&d->base, r);
    return 0;
}

uint32_t deustget(ut_context *t, ui_window *w, deust_request *r)
{
    step_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deud::get_common(&d->base, r);
    return 0;
}

uint32_t deustdestroy(ut_context *t, ui_window *w)
{
    step_dialog *d = dialog(t, w);
    return d ? deucxwremove(d->base.common.ui, w) : DEUCX_ERR_NO_SESSION;
}

uint32_t deustshow(ut_context *t, ui_window *w)
{
    step_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    // Raising alone keeps what was typed and avoids registering a second observer under the same
    // key.
    if (d->base.common.flags & DEUWN_SHOWN)
        return deud::raise(t, &d->base);
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    depcx_request s{};
    s.mask0 = 1u << 6;
    if (depcxget(ui->session, &s) != 0 || !s.suspended || calpnitems(c, s.suspended) == 0)
        return 0;
    // The latest run is the last item: with three suspended, index 2. A count of 0, which would
    // give -1, has been turned away above.
    auto *run = reinterpret_cast<dep_execution *>(calpitem(c, s.suspended, calpnitems(c, s.suspended) - 1));
    depxc_request x{};
    x.mask = 0x800;
    if (depxcget(c, run, &x) != 0 || !x.observers)
        return caxercode(c);
    caob_attributes a{};
    a.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    a.event_mask = DEPXC_EVENT_ENDED | DEPXC_EVENT_DESTROYED;
    a.callback = run_ended;
    // The address serves twice: as the key it lets unwatch remove this entry, as the client it
    // brings run_ended back to the dialog.
    a.key = reinterpret_cast<uintptr_t>(d);
    a.client = reinterpret_cast<uintptr_t>(d);
    if (uint32_t status = caobappend(c, x.observers, &a))
        return status;
    d->watched = run;
    if (ui_view *into = deud::sub(&d->base, V_INTO)) {
        ui_radio_attrs r{};
        r.mask = 0x2;
        r.value = 1;
        if (int status = uirds(t, into, &r))
            return deud::toolkit_failed(c, status);
        uirdno(t, into);
    }
    // Sets the kind directly, so it is Into whether or not changing the radio button raises an
    // event.
    if (uint32_t status = set_kind(t, d, 0))
        return status;
    if (uint32_t status = deud::set_field(c, t, deud::sub(&d->base, V_COUNT), "1"))
        return status;
    return deud::show(t, &d->base);
}

uint32_t deustapply(ut_context *t, ui_window *w)
{
    step_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    const std::string count = deud::field(t, deud::sub(&d->base, V_COUNT), 15);
    // Declared outside the switch because args keeps their c_str() pointers, which must stay valid
    // until deud::command has returned.
    std::string unit, line;
    std::vector<deud::argument> args;
    switch (d->kind) {
    case 0: args.push_back({0x1910AB44u, nullptr, false}); break;
    case 1: args.push_back({0x1910AB45u, nullptr, false}); break;
    case 2: args.push_back({0x1910AB46u, nullptr, false}); break;
    default:
        unit = deud::field(t, deud::sub(&d->base, V_UNIT), 30);
        line = deud::field(t, deud::sub(&d->base, V_LINE), 15);
        args.push_back({0x1910AB30u, nullptr, false});
        args.push_back({0x1910AB25u, unit.c_str(), false});
        args.push_back({0x1910AB17u, line.c_str(), false});
        break;
    }
    // An empty count is left out of the command instead of being sent as an empty value.
    if (!count.empty())
        args.push_back({0x1910AB3Au, count.c_str(), false});
    return deud::command(d->base.common.ui, DEUST_STEP_COMMAND, args, 256);
}

uint32_t deustaccept(ut_context *t, ui_window *w)
{
    step_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    // A failed command returns here, so the dialog stays open with its entries.
    if (uint32_t status = deustapply(t, w))
        return status;
    return close_dialog(t, d);
}

uint32_t deustcancel(ut_context *t, ui_window *w)
{
    step_dialog *d = dialog(t, w);
    return d ? close_dialog(t, d) : DEUCX_ERR_NO_SESSION;
}

namespace {

int deusteventproc(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<step_dialog *>(data);
    if (!d)
        return 0;
    deud::base *b = &d->base;
    deu_context *ui = b->common.ui;
    const auto own = [&](ui_event *, ui_view *view) -> std::optional<int> {
        switch (event->word[0]) {
        case UIEV_BUTTON_PRESSED:
            if (view == deud::sub(b, V_OK))
                deustaccept(t, b->window);
            else if (view == deud::sub(b, V_APPLY))
                deustapply(t, b->window);
            else if (view == deud::sub(b, V_CANCEL))
                deustcancel(t, b->window);
            else if (view == deud::sub(b, V_HELP))
                deucxhelp(ui, b->window);
            break;
        case UIEV_RADIO_CHECKED:
            // View V_INTO + k stands for kind k, so "To location", view 4, gives 3. The null test
            // keeps an event without a view from matching a control that deud::sub did not find.
            for (int32_t k = 0; k < 4; ++k)
                if (view && view == deud::sub(b, uint32_t(V_INTO + k)))
                    set_kind(t, d, k);
            break;
        default:
            break;
        }
        return std::nullopt;
    };
    const auto ending = [&] {
        // The run must not call back into a window that is gone.
        unwatch(d);
    };
    // The callable after own goes through deustcancel, so that path drops the observer just as the
    // Cancel button does.
    return deud::frame_events(t, event, b, own, [&] { deustcancel(t, b->window); }, ending);
}

}  // namespace
