// The new program unit dialog "deunp": a name and a kind (procedure, function, package
// specification or body) become a program unit whose source is the kind's skeleton, with the
// caret placed where its body starts. It runs modally and hands back the unit it made, or
// says it was cancelled; the caller opens the unit in an editor.
//
// Entry points: deunpload, deunpfind, deunpinstantiate, deunpset, deunpget, deunpdestroy,
// deunprun, deunpaccept, deunpcancel, deunpeventproc, deunphide.
#include <cstring>

#include "dialogs_internal.h"

namespace {

// Indexes of the views this code reaches through deud::sub. The family declares ten views, so
// indexes 0 and 2 exist but are not touched here.
enum { V_NAME = 1, V_PROCEDURE = 3, V_FUNCTION = 4, V_SPEC = 5, V_BODY = 6, V_OK = 7, V_CANCEL = 8, V_HELP = 9 };
// Both bits live in base.common.flags beside DEUWN_SHOWN, so they are set and cleared by mask and
// the byte is never assigned as a whole.
enum : uint8_t { CANCELLED = 0x4, STORED = 0x8 };
constexpr size_t kNameRoom = 30;

// base must stay the first member: deud::of returns the base and dialog() casts that pointer to
// this type. result is null until an accept succeeds, and after a stored run it holds a
// dep_stored_unit under a cast. A null ns means the session's current namespace, a null owner the
// connected user.
struct new_unit_dialog {
    deud::base base;
    dep_progunit *result;
    dep_namespace *ns;
    dep_owner *owner;
};

const deud::family kFamily{"deunp", nullptr, DEUNP_MODULE, 10, DEUNP_ERR_NOMEM, sizeof(new_unit_dialog),
                           deunpeventproc};

// Ties a radio view to the unit's kind code, the number of its skeleton text and the line of the
// formatted skeleton where the caret goes.
struct kind_row {
    uint32_t radio, kind, skeleton;
    int32_t caret_line;
};
// The kind codes are bit sets that do not overlap, and together they make 0xFC, the mask passed to
// the lookups and to deppucreate. The clash tests rely on specification 0x04 and body 0x08 joining
// to 0x0C, a value no other pair of rows gives.
const kind_row kKinds[] = {{V_PROCEDURE, 0xC0, 0x1928D781u, 3},
                           {V_FUNCTION, 0x30, 0x1928D782u, 3},
                           {V_SPEC, 0x04, 0x1928D783u, 2},
                           {V_BODY, 0x08, 0x1928D784u, 2}};

new_unit_dialog *dialog(ut_context *t, ui_window *w)
{
    return reinterpret_cast<new_unit_dialog *>(deud::of(t, w, DEUNP_MODULE));
}

// A missing view or a failed query counts as not selected.
bool radio_on(ut_context *t, ui_view *v)
{
    ui_radio_attrs a{};
    a.mask = 0x2;
    return v && uirdg(t, v, &a) == 0 && a.value == 1;
}

// A missing view is no error, so a run goes on without that radio button.
uint32_t set_radio(ca_context *c, ut_context *t, ui_view *v, bool on)
{
    if (!v)
        return 0;
    ui_radio_attrs a{};
    a.mask = 0x2;
    a.value = on ? 1 : 0;
    if (int status = uirds(t, v, &a))
        return deud::toolkit_failed(c, status);
    return 0;
}

void focus_name(ut_context *t, new_unit_dialog *d)
{
    if (ui_view *v = deud::sub(&d->base, V_NAME))
        uifst(t, v);
}

// Whether the namespace already holds a unit the new one would clash with: any unit of the
// name, except a package specification beside its body. Unquoted names are folded to upper
// case, as the compiler folds the skeleton's name.
bool clashes(deu_context *ui, new_unit_dialog *d, std::string name, uint32_t kind)
{
    ca_context *c = ui->context;
    for (char &ch : name)
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
    depcx_request s{};
    s.mask0 = DEPCX_MASK1_PRESENT;
    s.mask1 = 1u << 1;
    depcxget(ui->session, &s);
    // A namespace set on the dialog wins over the session's current one.
    ca_list *found = depns03pumtch(ui->session, d->ns ? d->ns : s.current_namespace, name.c_str(), 0xFC);
    bool clash = false;
    for (int32_t i = 0; found && i < calpnitems(c, found) && !clash; ++i) {
        deppu_request k{};
        k.mask1 = 0x10000;
        // Only a specification beside a body passes: 0x04 | 0x08 is 0x0C. Two specifications give
        // 0x04 and a procedure beside a body gives 0xC8, and both clash. The loop stops at the
        // first clash.
        if (deppuget(c, reinterpret_cast<dep_progunit *>(calpitem(c, found, i)), &k) == 0)
            clash = (k.kind | kind) != 0x0C;
    }
    // The list belongs to this function once the lookup returns it; a null list means nothing
    // matched.
    if (found)
        calpdestroy(c, found);
    return clash;
}

}  // namespace

ui_window *deunpload(deu_context *ui, deunp_request *r)
{
    deud::base *b = deud::load(ui, kFamily, false);
    if (!b)
        return nullptr;
    // The request is applied before the window is finished, so a failure here discards a window
    // that was never handed out.
    if (r && deunpset(ui->toolkit, b->window, r) != 0) {
        deud::discard(ui, b);
        return nullptr;
    }
    return deud::finish(ui, kFamily, b) ? b->window : nullptr;
}

ui_window *deunpfind(deu_context *ui) { return deud::find_named(ui, "deunp"); }

// Returns the existing window when there is one. Fields the request leaves out are then reset and
// all three mask bits set, so that the namespace, owner or stored choice of an earlier run does
// not carry over. This writes into the caller's request.
ui_window *deunpinstantiate(deu_context *ui, deunp_request *r)
{
    ui_window *w = deunpfind(ui);
    if (!w)
        return deunpload(ui, r);
    deunp_request none{};
    if (!r)
        r = &none;
    if (!(r->mask & 0x1))
        r->ns = nullptr;
    if (!(r->mask & 0x2))
        r->stored = 0;
    if (!(r->mask & 0x4))
        r->owner = nullptr;
    r->mask |= 0x7;
    if (deunpset(ui->toolkit, w, r) != 0 || deucxwinit(ui, w, DEUNP_MODULE, 0) != 0)
        return nullptr;
    return w;
}

uint32_t deunpset(ut_context *t, ui_window *w, const deunp_request *r)
{
    new_unit_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (r->mask & 0x1)
        d->ns = r->ns;
    // Changes the STORED bit alone; the shown and cancelled states in the same byte survive.
    if (r->mask & 0x2)
        d->base.common.flags = uint8_t(r->stored ? d->base.common.flags | STORED : d->base.common.flags & ~STORED);
    if (r->mask & 0x4)
        d->owner = r->owner;
    return 0;
}

uint32_t deunpget(ut_context *t, ui_window *w, deunp_request *r)
{
    new_unit_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (r->mask & 0x1)
        r->ns = d->ns;
    if (r->mask & 0x2)
        r->stored = (d->base.common.flags & STORED) ? 1 : 0;
    if (r->mask & 0x4)
        r->owner = d->owner;
    return 0;
}

uint32_t deunpdestroy(ut_context *t, ui_window *w)
{
    new_unit_dialog *d = dialog(t, w);
    return d ? deucxwremove(d->base.common.ui, w) : DEUCX_ERR_NO_SESSION;
}

// Accept and cancel both end here. Hiding a window that is not shown succeeds and does nothing.
uint32_t deunphide(ut_context *t, ui_window *w)
{
    new_unit_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (!(d->base.common.flags & DEUWN_SHOWN))
        return 0;
    d->base.common.flags &= uint8_t(~DEUWN_SHOWN);
    if (int status = uiwnhi(t, w))
        return deud::toolkit_failed(d->base.common.ui->context, status);
    return 0;
}

// The flag is set before the window hides, because deunprun reads it as soon as its modal loop
// returns.
uint32_t deunpcancel(ut_context *t, ui_window *w)
{
    new_unit_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    d->base.common.flags |= CANCELLED;
    return deunphide(t, w);
}

// Resets the fields and the last outcome, shows the window, runs it modally and then reads what
// accept or cancel left in the dialog. When the window is already shown it is only raised and
// neither output is written, so callers set both beforehand, as deumneventproc does.
uint32_t deunprun(ut_context *t, ui_window *w, dep_progunit **unit, int32_t *cancelled)
{
    new_unit_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    if (d->base.common.flags & DEUWN_SHOWN)
        return deud::raise(t, &d->base);
    if (uint32_t s = deud::set_field(c, t, deud::sub(&d->base, V_NAME), ""))
        return s;
    // Each run starts with the procedure kind chosen, whatever the last run left selected.
    for (const kind_row &k : kKinds)
        if (uint32_t s = set_radio(c, t, deud::sub(&d->base, k.radio), k.radio == V_PROCEDURE))
            return s;
    // The window is reused between runs, so a result or cancellation left from the previous one
    // would be reported again.
    d->base.common.flags &= uint8_t(~CANCELLED);
    d->result = nullptr;
    if (int status = uiwnsh(t, w))
        return deud::toolkit_failed(c, status);
    d->base.common.flags |= DEUWN_SHOWN;
    focus_name(t, d);
    if (uint32_t s = deucxwopen(ui, w))
        return s;
    // Accept and cancel run from deunpeventproc during this call; the flags and result are read
    // only after it returns.
    uiwnru(t, w);
    if (cancelled)
        *cancelled = (d->base.common.flags & CANCELLED) ? 1 : 0;
    if (unit)
        *unit = d->result;
    return deucxwclose(ui, w);
}

namespace {

// A new stored program unit of the database's owner: named as its generated source names it,
// clashing with a unit of that name unless the two are a package's specification and body,
// and holding the source as its one line until it is stored.
uint32_t accept_stored(ut_context *t, ui_window *w, new_unit_dialog *d, const std::string &typed,
                       const std::string &source, uint32_t kind_code)
{
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    dep_owner *owner = d->owner;
    // Without an owner set on the dialog, the unit goes to the user of the session's connection.
    if (!owner) {
        depcx_request s{};
        s.mask0 = DEPCX_MASK1_PRESENT | (1u << 10);
        s.mask1 = 1u << 8;
        if (uint32_t e = depcxget(ui->session, &s))
            return e;
        auto *objects = static_cast<dep_connection_object *>(s.connection_object);
        if (!s.connection || !objects)
            return 0;
        char user[31] = {};
        depdb_request db{};
        // The owners are read first, as asking for them reads them.
        db.mask = 0x1 | 0x2 | 0x8;
        db.user = user;
        // One less than the zeroed array's size, so the last byte stays a terminator.
        db.user_length = sizeof user - 1;
        if (uint32_t e = depdbget(c, objects, &db))
            return e;
        if (!(owner = depowfind(c, objects, user)))
            return 0;
    }
    char buffer[32] = {};
    uint32_t capacity = 31;
    // The name comes from the source text and not from the field. With no kind selected the source
    // is empty, so the accept ends with the error below.
    const char *named = source.empty() ? nullptr : depspname(c, source.c_str(), buffer, &capacity);
    if (!named || !*named) {
        caxerpush(c, DEUNP_ERR_NO_SOURCE_NAME, 0, nullptr);
        focus_name(t, d);
        return DEUNP_ERR_NO_SOURCE_NAME;
    }
    const std::string name = named;
    (void)typed;
    if (dep_stored_unit *old = depsofind(c, owner, name.c_str(), 0xFC)) {
        depso_request k{};
        k.mask = 0x8;
        if (uint32_t e = depsoget(c, old, &k))
            return e;
        // The same pairing rule as in clashes: only 0x04 with 0x08 gives 0x0C and is let through.
        if ((k.kind | kind_code) != 0x0C) {
            caxer1push(c, DEUNP_ERR_EXISTS, name.c_str());
            focus_name(t, d);
            return DEUNP_ERR_EXISTS;
        }
    }
    depso_request r{};
    r.mask = 0x2 | 0x8;
    r.name = const_cast<char *>(name.c_str());
    r.name_length = uint32_t(name.size());
    r.kind = kind_code;
    dep_stored_unit *unit = depsocreate(c, owner, &r);
    if (!unit)
        return caxercode(c) ? caxercode(c) : DEUNP_ERR_NOMEM;
    depso_request lines{};
    lines.mask = 0x20;
    if (uint32_t e = depsoget(c, unit, &lines))
        return e;
    // The list of lines outlives this call while source is the caller's local string, so the list
    // gets a copy of its own.
    char *copy = lines.source ? deu::copy_text(c, source.c_str(), source.size()) : nullptr;
    if (!copy)
        return caxercode(c) ? caxercode(c) : DEUNP_ERR_NOMEM;
    // Inserting at the current count appends the text after the last line.
    if (uint32_t e = calpinsert(c, lines.source, calpnitems(c, lines.source), reinterpret_cast<uintptr_t>(copy)))
        return e;
    // The run hands back what it made; a stored run's caller asked for a stored unit.
    d->result = reinterpret_cast<dep_progunit *>(unit);
    return deunphide(t, w);
}

}  // namespace

// Builds the unit from the name and the selected kind. A missing or clashing name pushes an error,
// leaves the window open and puts the focus back on the name so the user can correct it; only
// success sets the result and hides the window.
uint32_t deunpaccept(ut_context *t, ui_window *w)
{
    new_unit_dialog *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    const std::string name = deud::field(t, deud::sub(&d->base, V_NAME), kNameRoom);
    if (name.empty()) {
        caxerpush(c, DEUNP_ERR_NO_NAME, 0, nullptr);
        focus_name(t, d);
        return DEUNP_ERR_NO_NAME;
    }
    const kind_row *kind = nullptr;
    // The first selected row in table order wins. With none selected kind stays null, the source
    // stays empty and the kind code becomes 0x01.
    for (const kind_row &k : kKinds)
        if (!kind && radio_on(t, deud::sub(&d->base, k.radio)))
            kind = &k;
    std::string source;
    int32_t caret = 0;
    if (kind) {
        char skeleton[256] = {};
        char *text = skeleton;
        uint32_t length = sizeof skeleton - 1;
        if (uint32_t s = depstfind(c, ui->session, 0, kind->skeleton, &text, &length))
            return s;
        char formatted[512] = {};
        const char *args[] = {name.c_str()};
        if (uint32_t s = dexstprintf(c, formatted, sizeof formatted, skeleton, args, 1, nullptr, 0))
            return s;
        source = formatted;
        // Located in the formatted text, because the inserted name shifts every position after it.
        caret = depmglocate(c, source.c_str(), kind->caret_line, 3);
    }
    // Branches off before the namespace check, since a stored unit is compared with the owner's
    // units instead.
    if (d->base.common.flags & STORED)
        return accept_stored(t, w, d, name, source, kind ? kind->kind : 0x01);
    const uint32_t kind_code = kind ? kind->kind : 0x01;
    if (kind && clashes(ui, d, name, kind_code)) {
        caxer1push(c, DEUNP_ERR_EXISTS, name.c_str());
        focus_name(t, d);
        return DEUNP_ERR_EXISTS;
    }
    dep_placement *placement = nullptr;
    // A caret of 0 means no position, and the unit is then created without a placement.
    if (caret) {
        depui_request p{};
        p.mask = 0x20;
        p.values[0] = caret;
        if (!(placement = depuicreate(c, &p)))
            return caxercode(c);
    }
    deppu_request r{};
    r.mask1 = 0x1 | 0x80000000u;
    r.main_text = const_cast<char *>(source.c_str());
    r.main_length = uint32_t(source.size());
    // An optional field's bit is set only when the field has a value: a placement without a
    // namespace gives 0x100004.
    r.mask2 = 0x100000 | (placement ? 0x4u : 0u) | (d->ns ? 0x800000u : 0u);
    r.allowed_kinds = 0xFC;
    r.placement = placement;
    r.target_namespace = d->ns;
    dep_progunit *u = deppucreate(c, ui->session, &r);
    if (!u)
        return caxercode(c) ? caxercode(c) : DEUNP_ERR_NOMEM;
    d->result = u;
    return deunphide(t, w);
}

// Button handlers' statuses are dropped here, and own returns no value, so frame_events decides
// the event's result. Its close handler is deunpcancel, which makes closing the window the same as
// pressing Cancel.
int deunpeventproc(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<new_unit_dialog *>(data);
    if (!d)
        return 0;
    deud::base *b = &d->base;
    deu_context *ui = b->common.ui;
    const auto own = [&](ui_event *, ui_view *view) -> std::optional<int> {
        switch (event->word[0]) {
        case UIEV_BUTTON_PRESSED:
            if (view == deud::sub(b, V_OK))
                deunpaccept(t, b->window);
            else if (view == deud::sub(b, V_CANCEL))
                deunpcancel(t, b->window);
            else if (view == deud::sub(b, V_HELP))
                deucxhelp(ui, b->window);
            break;
        default:
            break;
        }
        return std::nullopt;
    };
    return deud::frame_events(t, event, b, own, [&] { deunpcancel(t, b->window); }, deud::nothing_more);
}
