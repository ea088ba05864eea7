// The program unit dialog: one program unit's name, second text, prefix and suffix texts, unit
// flag, wrapper switch and declared type beside its source in a source pane, with Compile, Edit,
// OK and Cancel. The dialog shows the last copy of the unit's edit chain; the chain's first
// unit holds the attributes that belong to the unit as a whole. OK and Cancel end the pane's
// copy, and the copy's destruction is what unbinds and hides the dialog, which is then kept
// for the next unit.
//
// Entry points: deupuload, deupufind, deupuinstantiate, deupuopen, deupuset, deupuget,
// deupudestroy, deupusave, deupuaccept, deupucancel, deupucompile, deupuedit, deupusource.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "deue.h"
#include "editors_internal.h"
#include "rem_ui.h"

namespace {

// Keeps one record for each dialog window, reached from a window through extract and from events
// as the callback's data. load_unit fills the controls from a unit and registers deupuunitnotify
// on the copy shown; that notification later empties the dialog, and match_unit then finds it as
// free for the next unit. Typing in a text field only sets a bit in common.flags, and deupusave
// turns the set bits into writes. Accept, compile and edit all save first, while cancel does not.
// deupusource is the hook deupusave puts on the chain's first unit to generate a heading and an
// ending around the source.
enum : uint8_t { SHOWN = 0x01, NAME = 0x04, SECOND = 0x08, PREFIX = 0x10, SUFFIX = 0x20 };
// The four text bits together are 0x3C. SHOWN shares the same byte and is left out, so that
// clearing the edits does not mark the window as closed.
constexpr uint8_t kChanged = NAME | SECOND | PREFIX | SUFFIX;
enum { V_NAME = 1, V_SECOND = 3, V_PREFIX = 5, V_SUFFIX = 7, V_FLAG = 8, V_WRAP = 9, V_TYPE = 10, V_SOURCE = 12,
       V_COMPILE = 13, V_EDIT = 14, V_OK = 15, V_CANCEL = 16 };
// One more than the highest index, V_CANCEL = 16, so that each V_ constant fits the subview table.
constexpr uint32_t kSubviews = 17;
constexpr uint32_t kTextChanged = 4201;
constexpr uint32_t kUnitDestroyed = 0x100;

// The type pop-up's items and the type masks they stand for; index 0 is any type.
constexpr uint32_t kTypeMasks[6] = {DEP_KIND_ANY, DEP_KIND_PROCEDURE_BODY, DEP_KIND_FUNCTION_BODY,
                                    DEP_KIND_PACKAGE_SPEC, DEP_KIND_PACKAGE_BODY, DEP_KIND_BLOCK};

struct dialog {
    // This must stay the first member: extract turns a pointer to the descriptor into a pointer to
    // the dialog.
    deuwn_descriptor common;
    ui_window *window;
    dep_progunit *unit;  // the last copy of the chain, observed for its end
};

// Both callbacks are declared here because load_unit and deupuload register them before their
// definitions.
int deupueventproc(ut_context *t, ui_event *event, void *data);
uint32_t deupuunitnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);

uint32_t extract(ut_context *t, ui_window *window, dialog **d, ca_context **c)
{
    deuwn_descriptor *w = nullptr;
    if (uint32_t status = deuwnextract(t, &window, &w, c))
        return status;
    // The descriptor may belong to another kind of window; the module number is what makes the
    // cast below valid.
    if (w->module != DEUPU_MODULE)
        return DEUCX_ERR_NO_SESSION;
    *d = reinterpret_cast<dialog *>(w);
    return 0;
}

// The unsigned comparison also turns away a negative index. A null result means the window lacks
// that control, and callers skip the control or treat it as switched off.
ui_view *sub(dialog *d, int i) { return uint32_t(i) < d->common.subview_count ? d->common.subviews[i] : nullptr; }

uint32_t toolkit_failed(ca_context *c, int status) { return deucxepush(c, DEUCX_ERR_TOOLKIT, status); }

// Gives null when the unit cannot be read; load_unit then returns the context's error code.
ca_list *observers_of(ca_context *c, dep_progunit *u)
{
    deppu_request r{};
    r.mask1 = 0x80000;
    return deppuget(c, u, &r) == 0 ? r.observers : nullptr;
}

// The dialog's address is the key it was registered under in load_unit, so other observers of the
// same unit stay. Without a unit this does nothing, which lets it be called on any dialog, loaded
// or not.
void unobserve(ca_context *c, dialog *d)
{
    if (!d->unit)
        return;
    if (ca_list *list = observers_of(c, d->unit))
        caobremove(c, list, reinterpret_cast<uintptr_t>(d));
    d->unit = nullptr;
}

// A missing control counts as success. Null text is shown as an empty string of length 0, whatever
// length came with it.
uint32_t put_field(ca_context *c, ut_context *t, ui_view *v, const char *text, uint32_t length)
{
    if (!v)
        return 0;
    ui_field_attrs a{};
    a.mask = 0x20;
    a.value = ui_string{const_cast<char *>(text ? text : ""), text ? int32_t(length) : 0, 0};
    if (int status = uifis(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

// The field's text; false with the toolkit's failure pushed.
bool get_field(ca_context *c, ut_context *t, ui_view *v, std::string *out)
{
    out->clear();
    ui_field_attrs a{};
    a.mask = 0x20;
    if (int status = uifig(t, v, &a)) {
        toolkit_failed(c, status);
        return false;
    }
    // A negative length means the text ends at its NUL. The text is copied into the string before
    // the attributes are handed to uifif.
    if (a.value.text)
        out->assign(a.value.text, a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length));
    uifif(t, &a);
    return true;
}

uint32_t put_check(ca_context *c, ut_context *t, ui_view *v, bool on)
{
    if (!v)
        return 0;
    ui_checkbox_attrs a{};
    a.mask = 0x2;
    a.value = on ? 1 : 0;
    if (int status = uicbs(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

// A missing checkbox or a failed read both count as off.
bool checked(ut_context *t, ui_view *v)
{
    ui_checkbox_attrs a{};
    a.mask = 0x2;
    return v && uicbg(t, v, &a) == 0 && a.value == 1;
}

// The search starts at 1 because 0 is also the answer for a mask that matches no item, such as one
// that combines two kinds.
int32_t type_index(uint32_t mask)
{
    for (int32_t i = 1; i < 6; ++i)
        if (kTypeMasks[i] == mask)
            return i;
    return 0;
}

// An index outside 1 to 5, for example -1, gives DEP_KIND_ANY, so the table is never read out of
// bounds.
uint32_t type_mask(int32_t index) { return index >= 1 && index < 6 ? kTypeMasks[index] : DEP_KIND_ANY; }

// Loads a unit's chain into the dialog: the pane edits the chain's last unit, the fields show
// its attributes and the dialog watches for that copy's end.
uint32_t load_unit(ut_context *t, dialog *d, dep_progunit *u)
{
    ca_context *c = d->common.ui->context;
    // The old registration goes first, since d->unit is the only way to reach it and is about to
    // be replaced.
    unobserve(c, d);
    dep_progunit *last = deppulast(c, u);
    if (ui_view *pane = sub(d, V_SOURCE)) {
        deupf_request p{};
        p.mask = 0x1;
        p.unit = last;
        if (uint32_t status = deupfset(t, pane, &p))
            return status;
    }
    // The pane works on a copy of its own: that copy is the unit the dialog shows.
    dep_progunit *shown = deppulast(c, last);
    // Registration comes before d->unit is set: a set d->unit therefore means that there is an
    // observer for unobserve to remove.
    ca_list *list = observers_of(c, shown);
    if (!list)
        return caxercode(c);
    caob_attributes a{CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT, kUnitDestroyed,
                      deupuunitnotify, reinterpret_cast<uintptr_t>(d), reinterpret_cast<uintptr_t>(d)};
    if (uint32_t status = caobappend(c, list, &a))
        return status;
    d->unit = shown;
    // The name, second text, flags and type mask are the unit's as a whole, kept by the chain's
    // first unit (which is where saving writes them); prefix and suffix are the copy's own.
    deppu_request own{};
    // The two bits ask for the prefix text (0x100) and the suffix text (0x400).
    own.mask1 = 0x100 | 0x400;
    if (deppuget(c, shown, &own) != 0)
        return caxercode(c);
    deppu_request r{};
    r.mask1 = 0x80000000u | 0x1000;
    r.mask2 = 0x20 | 0x100 | 0x80000 | 0x100000;
    // The first request already holds texts at this point, so this exit has to free it as well.
    if (deppuget(c, deppuzero(c, shown), &r) != 0) {
        deppufreerequest(c, &own);
        return caxercode(c);
    }
    uint32_t status = put_field(c, t, sub(d, V_NAME), r.default_name, r.default_name_length);
    if (!status)
        status = put_field(c, t, sub(d, V_SECOND), r.chain_text, r.chain_length);
    if (!status)
        status = put_field(c, t, sub(d, V_PREFIX), own.head_text, own.head_length);
    if (!status)
        status = put_field(c, t, sub(d, V_SUFFIX), own.tail_text, own.tail_length);
    deppufreerequest(c, &own);
    if (!status)
        status = put_check(c, t, sub(d, V_FLAG), r.host_flag2 != 0);
    if (!status)
        status = put_check(c, t, sub(d, V_WRAP), r.wrapper_hook != nullptr);
    // Copied out because the request is freed before the type pop-up is set.
    const uint32_t allowed = r.allowed_kinds;
    deppufreerequest(c, &r);
    if (status)
        return status;
    if (ui_view *type = sub(d, V_TYPE)) {
        ui_poplist_attrs p{};
        p.mask = 0x2;
        p.valueindex = type_index(allowed);
        if (int failed = uipls(t, type, &p))
            return toolkit_failed(c, failed);
    }
    // Cleared after the fields are filled, so that marks left from the previous unit, or raised by
    // the filling itself, do not count as edits to save.
    d->common.flags &= uint8_t(~kChanged);
    return 0;
}

// A text field's text into the program model, the change flag cleared once it is stored.
uint32_t save_text(ut_context *t, dialog *d, int view, uint8_t flag, dep_progunit *into, bool first_mask,
                   uint32_t bit)
{
    ca_context *c = d->common.ui->context;
    ui_view *v = sub(d, view);
    // An untouched field is not written, so the stored text stays as it is.
    if (!v || !(d->common.flags & flag))
        return 0;
    std::string text;
    if (!get_field(c, t, v, &text))
        return caxercode(c);
    deppu_request r{};
    // The bit goes into one of two masks, and a request that uses mask2 also carries 0x80000000 in
    // mask1. The name, for example, is saved with mask1 = 0x80000000 and mask2 = 0x20. The switch
    // below looks at the bit alone, so the bits passed in must differ even across the two masks.
    r.mask1 = first_mask ? bit : 0x80000000u;
    r.mask2 = first_mask ? 0 : bit;
    // The request borrows the string's buffer, which must live until deppuset returns.
    char *p = text.data();
    const uint32_t n = uint32_t(text.size());
    switch (bit) {
    case 0x20: r.default_name = p; r.default_name_length = n; break;
    case 0x1000: r.chain_text = p; r.chain_length = n; break;
    case 0x100: r.head_text = p; r.head_length = n; break;
    default: r.tail_text = p; r.tail_length = n; break;
    }
    // On failure the change flag stays set, so the next save tries this field again.
    if (deppuset(c, into, &r) != 0)
        return caxercode(c);
    d->common.flags &= uint8_t(~flag);
    return 0;
}

// Used after a save with the wrapper on: the fields are replaced by the prefix and suffix the unit
// now holds. Whatever was typed into them is dropped and their change bits are cleared, so it is
// not written later.
uint32_t refill(ut_context *t, dialog *d, dep_progunit *s)
{
    ca_context *c = d->common.ui->context;
    deppu_request r{};
    r.mask1 = 0x100 | 0x400;
    if (deppuget(c, s, &r) != 0)
        return caxercode(c);
    uint32_t status = put_field(c, t, sub(d, V_PREFIX), r.head_text, r.head_length);
    if (!status)
        status = put_field(c, t, sub(d, V_SUFFIX), r.tail_text, r.tail_length);
    deppufreerequest(c, &r);
    d->common.flags &= uint8_t(~(PREFIX | SUFFIX));
    return status;
}

// Nonzero means a match. A null argument matches a dialog that shows no unit, which is how
// deupuinstantiate finds one to reuse. Otherwise the last unit of the argument's chain is
// compared, so any unit of a chain finds the dialog that shows its last copy.
uint32_t match_unit(ca_context *c, ui_window *window, uintptr_t argument)
{
    ut_context *t = deue::toolkit_of(c);
    dialog *d = nullptr;
    ca_context *own = nullptr;
    if (!t || extract(t, window, &d, &own) != 0)
        return 0;
    auto *u = reinterpret_cast<dep_progunit *>(argument);
    if (!u)
        return d->unit == nullptr;
    return d->unit && d->unit == deppulast(c, u);
}

// Undoes a load at whatever step it stopped; d is null when the record could not be allocated.
// Observer and both event handlers are removed before the record is freed, so that ending the
// window cannot call deupueventproc with a freed record.
void destroy_failed_load(deu_context *ui, ui_window *window, dialog *d)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    if (d) {
        unobserve(c, d);
        remuwse(t, window, 0, nullptr, nullptr);
        remuvse(t, uiwngc(t, window), 1, nullptr, nullptr);
        deuwnfree(c, &d->common);
    }
    remuwdp(t, window);
    if (int status = uiwnd(t, window))
        toolkit_failed(c, status);
}

}  // namespace

ui_window *deupuload(deu_context *ui, deupu_request *r)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    ui_window *window = deucxwload(ui, "deupu");
    if (!window)
        return nullptr;
    auto *d = static_cast<dialog *>(deu::alloc(c, sizeof(dialog)));
    if (!d) {
        caxerpush(c, DEUPU_ERR_NOMEM, 0, nullptr);
        destroy_failed_load(ui, window, nullptr);
        return nullptr;
    }
    // Zeroing makes the dialog start with no unit, no chained callback, no subviews and not shown,
    // so the failure path can run from any later step.
    std::memset(d, 0, sizeof *d);
    d->common.ui = ui;
    d->common.module = DEUPU_MODULE;
    d->window = window;
    auto fail = [&]() -> ui_window * {
        destroy_failed_load(ui, window, d);
        return nullptr;
    };
    if (int status = remuwse(t, window, 0, deupueventproc, d)) {
        deucxepush(c, DEUCX_ERR_HANDLER, status);
        return fail();
    }
    // The content view hears its subviews' events too: the buttons' presses, the fields' edits.
    if (int status = remuvse(t, uiwngc(t, window), 1, deupueventproc, d)) {
        deucxepush(c, DEUCX_ERR_HANDLER, status);
        return fail();
    }
    if (deuwnloadsubviews(ui, uiwngc(t, window), &d->common, kSubviews) != 0)
        return fail();
    // The pane has to be initialised before deupuset below, because load_unit hands it the unit.
    if (ui_view *pane = sub(d, V_SOURCE)) {
        if (deupfinit(ui, pane, nullptr) != 0)
            return fail();
    }
    uivwmt(t, uiwngc(t, window));
    // The window joins the "deupu" list last, so deupufind cannot return a dialog whose loading
    // failed earlier.
    if ((r && deupuset(t, window, r) != 0) || deucxwinit(ui, window, DEUPU_MODULE, 1) != 0 ||
        deucxwappend(ui, "deupu", window) != 0)
        return fail();
    return window;
}

// Any unit of a chain will do, and null asks for a dialog that shows nothing; match_unit decides.
ui_window *deupufind(deu_context *ui, dep_progunit *unit)
{
    return deucxwfind(ui, "deupu", match_unit, reinterpret_cast<uintptr_t>(unit));
}

// Tries three things in order: a dialog that already shows the unit, then an idle one, then a
// newly loaded one. The first is returned as it stands, without loading the unit again, so edits
// in progress are kept. Without a unit in the request the first step is skipped.
ui_window *deupuinstantiate(deu_context *ui, deupu_request *r)
{
    if (r && (r->mask & 0x01) && r->unit) {
        if (ui_window *w = deupufind(ui, r->unit))
            return w;
    }
    ui_window *w = deupufind(ui, nullptr);
    if (!w)
        return deupuload(ui, r);
    if ((r && deupuset(ui->toolkit, w, r) != 0) || deucxwinit(ui, w, DEUPU_MODULE, 0) != 0)
        return nullptr;
    return w;
}

ui_window *deupuopen(deu_context *ui, deupu_request *r)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    ui_window *w = deupuinstantiate(ui, r);
    if (!w)
        return nullptr;
    dialog *d = nullptr;
    ca_context *own = nullptr;
    if (extract(t, w, &d, &own) != 0)
        return nullptr;
    // The window-shown event completes the opening (the shown flag, the UI context's list).
    if (int status = (d->common.flags & SHOWN) ? uiwnra(t, w) : uiwnsh(t, w)) {
        toolkit_failed(c, status);
        return nullptr;
    }
    return w;
}

uint32_t deupuset(ut_context *t, ui_window *window, const deupu_request *r)
{
    dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    // The callback and client are stored before the unit is loaded, so they stay in place even
    // when load_unit fails.
    if (r->mask & 0x02) {
        d->common.chained = r->chained;
        d->common.chained_data = r->chained_data;
    }
    if (r->mask & 0x04)
        d->common.client = r->client;
    if ((r->mask & 0x01) && r->unit)
        return load_unit(t, d, r->unit);
    return 0;
}

uint32_t deupuget(ut_context *t, ui_window *window, deupu_request *r)
{
    dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    // This is the copy the dialog works on, not the unit that was passed to deupuset; it is null
    // while the dialog is idle.
    if (r->mask & 0x01)
        r->unit = d->unit;
    if (r->mask & 0x02) {
        r->chained = d->common.chained;
        r->chained_data = d->common.chained_data;
    }
    if (r->mask & 0x04)
        r->client = d->common.client;
    if (r->mask & 0x08)
        r->ui = d->common.ui;
    if (r->mask & 0x10)
        r->shown = (d->common.flags & SHOWN) ? 1 : 0;
    return 0;
}

uint32_t deupudestroy(ut_context *t, ui_window *window)
{
    dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    return deucxwremove(d->common.ui, window);
}

// The order matters: the wrapper hook and the allowed type go to the first unit before the pane
// stores the source, because storing the source is what derives the prefix and suffix. Those two
// are handled afterwards. An error returns at once, and the steps already done stay stored.
uint32_t deupusave(ut_context *t, ui_window *window)
{
    dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    if (!d->unit) {
        caxerpush(c, DEUPF_ERR_NO_UNIT, 0, nullptr);
        return DEUPF_ERR_NO_UNIT;
    }
    dep_progunit *s = d->unit;
    dep_progunit *first = deppuzero(c, s);
    const bool wrap = checked(t, sub(d, V_WRAP));
    // Without the switch in the window, the unit's hook is left as it is.
    if (sub(d, V_WRAP)) {
        // The old hook is read before it is overwritten; the comparison below needs it to tell a
        // switch just turned on from one that was on already.
        deppu_request was{};
        was.mask1 = 0x80000000u;
        was.mask2 = 0x100;
        if (deppuget(c, first, &was) != 0)
            return caxercode(c);
        deppu_request r{};
        r.mask1 = 0x80000000u;
        r.mask2 = 0x100;
        r.wrapper_hook = wrap ? deupusource : nullptr;
        if (deppuset(c, first, &r) != 0)
            return caxercode(c);
        // The prefix and suffix are derived when the source is stored: a switch turned on
        // over an unchanged source stores that source again, so that the unit assembles with
        // its generated heading from now on.
        if (wrap && !was.wrapper_hook) {
            deppu_request text{};
            text.mask1 = 0x1;
            if (deppuget(c, s, &text) != 0)
                return caxercode(c);
            deppu_request again{};
            again.mask1 = 0x1;
            // A unit without source is stored as an empty string, not as a null pointer.
            again.main_text = text.main_text ? text.main_text : const_cast<char *>("");
            again.main_length = text.main_text ? text.main_length : 0;
            // The second request borrows the text of the first, so that one is freed only after
            // the store, and the status is kept meanwhile.
            const uint32_t status = deppuset(c, s, &again);
            deppufreerequest(c, &text);
            if (status != 0)
                return caxercode(c);
        }
    }
    if (ui_view *type = sub(d, V_TYPE)) {
        ui_poplist_attrs p{};
        p.mask = 0x2;
        if (int status = uiplg(t, type, &p))
            return toolkit_failed(c, status);
        deppu_request r{};
        r.mask1 = 0x80000000u;
        r.mask2 = 0x100000;
        r.allowed_kinds = type_mask(p.valueindex);
        if (deppuset(c, first, &r) != 0)
            return caxercode(c);
    }
    if (ui_view *pane = sub(d, V_SOURCE)) {
        if (uint32_t status = deupfsave(t, pane))
            return status;
    }
    // Name and second text go to the chain's first unit, the same place load_unit reads them from;
    // prefix and suffix below go to the copy s.
    if (uint32_t status = save_text(t, d, V_NAME, NAME, first, false, 0x20))
        return status;
    if (uint32_t status = save_text(t, d, V_SECOND, SECOND, first, true, 0x1000))
        return status;
    // With the wrapper on, prefix and suffix belong to the generated heading and are only read
    // back. With it off, the texts typed in the fields are saved.
    if (wrap) {
        if (uint32_t status = refill(t, d, s))
            return status;
    } else {
        if (uint32_t status = save_text(t, d, V_PREFIX, PREFIX, s, true, 0x100))
            return status;
        if (uint32_t status = save_text(t, d, V_SUFFIX, SUFFIX, s, true, 0x400))
            return status;
    }
    if (ui_view *flag = sub(d, V_FLAG)) {
        deppu_request r{};
        r.mask1 = 0x80000000u;
        r.mask2 = 0x80000;
        r.host_flag2 = checked(t, flag) ? 1 : 0;
        if (deppuset(c, first, &r) != 0)
            return caxercode(c);
    }
    return 0;
}

// A failed save returns before the pane accepts, so the copy lives on and the dialog stays open
// with its edits. Once deupfaccept has ended the copy, deupuunitnotify has set d->unit to null.
uint32_t deupuaccept(ut_context *t, ui_window *window)
{
    dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    if (uint32_t status = deupusave(t, window))
        return status;
    ui_view *pane = sub(d, V_SOURCE);
    return pane ? deupfaccept(t, pane) : 0;
}

uint32_t deupucancel(ut_context *t, ui_window *window)
{
    dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    ui_view *pane = sub(d, V_SOURCE);
    // With no unit there is nothing to cancel, and 0 is returned.
    return pane && d->unit ? deupfcancel(t, pane) : 0;
}

// Returns 2 when the window is not this dialog, the save fails or there is no pane; otherwise the
// result is the pane's. compile_or_edit goes on to the editor for any nonzero value.
uint32_t deupucompile(ut_context *t, ui_window *window)
{
    dialog *d = nullptr;
    ca_context *c = nullptr;
    if (extract(t, window, &d, &c) != 0)
        return 2;
    if (deupusave(t, window) != 0)
        return 2;
    ui_view *pane = sub(d, V_SOURCE);
    return pane ? deupfcompile(t, pane) : 2;
}

uint32_t deupuedit(ut_context *t, ui_window *window)
{
    dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    if (uint32_t status = deupusave(t, window))
        return status;
    deupw_request r{};
    r.mask = 0x80;
    // The save above fails when the dialog has no unit, so d->unit is not null here.
    r.set_unit = d->unit;
    return deupwopen(d->common.ui, &r) ? 0 : caxercode(c);
}

namespace {

// Whether the text's first word, after blanks and comments, is DECLARE.
bool opens_with_declare(const char *s)
{
    for (;;) {
        while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')
            ++s;
        if (s[0] == '-' && s[1] == '-') {
            while (*s && *s != '\n')
                ++s;
        } else if (s[0] == '/' && s[1] == '*') {
            const char *end = std::strstr(s + 2, "*/");
            // An unclosed comment swallows the rest of the text, so no word follows.
            if (!end)
                return false;
            s = end + 2;
        } else {
            break;
        }
    }
    static const char word[] = "DECLARE";
    // The end of a short text differs from the expected letter and stops the loop, so s[7] is read
    // only after seven matching letters.
    for (int i = 0; i < 7; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != word[i])
            return false;
    const unsigned char after = static_cast<unsigned char>(s[7]);
    // The word must end here: "declare x" counts, while "DECLARED" and "declare_x" are longer
    // identifiers.
    return !(std::isalnum(after) || after == '_' || after == '$' || after == '#');
}

}  // namespace

// Called with the unit's source to give the texts that surround it. Both results start as null,
// and any type other than a block or unknown returns 0 with them still null: such a source gets no
// heading. On success the allocated strings pass to the caller; a failed allocation leaves both
// null.
uint32_t deupusource(ca_context *c, dep_progunit *unit, const char *source, char **prefix, char **suffix)
{
    *prefix = nullptr;
    *suffix = nullptr;
    uint32_t type = depsptype(c, source ? source : "");
    if (type != DEP_KIND_BLOCK && type != DEP_KIND_UNKNOWN)
        return 0;
    // A function's declarations follow IS without the word DECLARE: a block that opens with it
    // would never compile behind the bare heading, so it becomes the body's one statement,
    // a nested block, as a statement list would.
    if (type == DEP_KIND_BLOCK && opens_with_declare(source))
        type = DEP_KIND_UNKNOWN;
    // The unit's own name (its chain's first unit holds it) first; a unit without one goes by
    // the name derived from its text.
    char name[31] = {};
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x20;
    if (deppuget(c, deppuzero(c, unit), &r) != 0)
        return caxercode(c);
    // The buffer takes 30 characters and the NUL; a longer name is cut by snprintf.
    if (r.default_name && r.default_name_length)
        std::snprintf(name, sizeof name, "%.*s", int(r.default_name_length), r.default_name);
    deppufreerequest(c, &r);
    if (!name[0]) {
        deppu_request n{};
        n.mask1 = 0xC000;
        n.name = name;
        n.name_length = 30;
        if (deppuget(c, unit, &n) != 0)
            return caxercode(c);
    }
    // The longer heading has 31 fixed characters and a name of at most 30, 61 in all, so 110 is
    // enough with the NUL; " END;" needs 6 of its 10.
    char *head = static_cast<char *>(deu::alloc(c, 110));
    char *tail = type == DEP_KIND_UNKNOWN ? static_cast<char *>(deu::alloc(c, 10)) : nullptr;
    // For a block a null tail is intended, so it counts as a failure only for the unknown type.
    if (!head || (type == DEP_KIND_UNKNOWN && !tail)) {
        deu::release(c, head);
        deu::release(c, tail);
        caxerpush(c, DEUPU_ERR_NOMEM, 0, nullptr);
        return DEUPU_ERR_NOMEM;
    }
    // A block brings its own BEGIN and END, so it needs only the heading and its suffix stays
    // null. For a unit named F, the source "NULL;" of unknown type becomes "FUNCTION F RETURN CHAR
    // IS BEGIN NULL; END;".
    if (type == DEP_KIND_BLOCK) {
        std::snprintf(head, 110, "FUNCTION %s RETURN CHAR IS ", name);
    } else {
        std::snprintf(head, 110, "FUNCTION %s RETURN CHAR IS BEGIN ", name);
        std::snprintf(tail, 10, " END;");
    }
    *prefix = head;
    *suffix = tail;
    return 0;
}

namespace {

uint32_t deupuunitnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *d = reinterpret_cast<dialog *>(client);
    if (!(events & kUnitDestroyed))
        return 0;
    ut_context *t = d->common.ui->toolkit;
    // The copy's observer list goes with it: nothing is to be taken off it.
    d->unit = nullptr;
    // The flag is remembered and cleared before the window is hidden: a close event that arrives
    // from here on finds SHOWN off and does not cancel again.
    const bool shown = d->common.flags & SHOWN;
    d->common.flags &= uint8_t(~SHOWN);
    if (int status = uiwnhi(t, d->window))
        return toolkit_failed(c, status);
    // Only a dialog that was shown is reported closed, matching the deucxwopen call of the shown
    // event. The window and the record remain for reuse.
    return shown ? deucxwclose(d->common.ui, d->window) : 0;
}

// Compile, and on to the full editor when the unit did not compile.
void compile_or_edit(ut_context *t, ui_window *w)
{
    if (deupucompile(t, w) != 0)
        deupuedit(t, w);
}

// Serves the window and its content view with the same record, so the cases below mix window
// events with those of the subviews. The results of the commands are not looked at here.
int deupueventproc(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<dialog *>(data);
    if (d->common.chained)
        d->common.chained(t, event, reinterpret_cast<void *>(d->common.chained_data));
    deu_context *ui = d->common.ui;
    ca_context *c = ui->context;
    ui_window *w = d->window;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case UIEV_WIN_KEY: {
        int32_t handled = 0;
        switch (deucxkmatch(ui, reinterpret_cast<const ut_key *>(event->word[2]), &handled)) {
        case 1: deupuaccept(t, w); break;
        case 2: deupucancel(t, w); break;
        case 3: compile_or_edit(t, w); break;
        default: break;
        }
        break;
    }
    case UIEV_WIN_CLOSED:
    case DEU_EV_CLOSE:
        // Closing the window counts as Cancel. The hiding itself follows from the end of the copy,
        // in deupuunitnotify.
        if (d->common.flags & SHOWN)
            deupucancel(t, w);
        break;
    case UIEV_WIN_SHOWN:
        // A repeated shown event is ignored, so deucxwopen runs once for each opening.
        if (!(d->common.flags & SHOWN)) {
            d->common.flags |= SHOWN;
            deucxwopen(ui, w);
        }
        break;
    case UIEV_BUTTON_PRESSED:
        if (view == sub(d, V_OK))
            deupuaccept(t, w);
        else if (view == sub(d, V_CANCEL))
            deupucancel(t, w);
        else if (view == sub(d, V_COMPILE))
            compile_or_edit(t, w);
        else if (view == sub(d, V_EDIT))
            deupuedit(t, w);
        break;
    // Only the four text fields are tracked. The type pop-up and the two checkboxes need no mark,
    // because deupusave reads and stores them each time.
    case kTextChanged:
        if (view == sub(d, V_NAME))
            d->common.flags |= NAME;
        else if (view == sub(d, V_SECOND))
            d->common.flags |= SECOND;
        else if (view == sub(d, V_PREFIX))
            d->common.flags |= PREFIX;
        else if (view == sub(d, V_SUFFIX))
            d->common.flags |= SUFFIX;
        break;
    case UIEV_WIN_DESTROY:
    case DEU_EV_DESTROY: {
        // Nothing may reach a dialog that is gone: its registration on the unit goes with it.
        if (!d->window)
            return 0;
        unobserve(c, d);
        // The locals w, c and ui carry on from here: the field is cleared, and the record is
        // handed to deuwnfree before the last call.
        d->window = nullptr;
        remuwse(t, w, 0, nullptr, nullptr);
        remuvse(t, uiwngc(t, w), 1, nullptr, nullptr);
        deuwnfree(c, &d->common);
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
