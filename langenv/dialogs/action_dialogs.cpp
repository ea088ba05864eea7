// The breakpoint dialog "deubk" and the debug trigger dialog "deutr": one dialog per debug
// action edited, and reused hidden dialogs for new ones. A dialog follows its action while it
// shows it (enabled and disabled mirrored in its check box, deleted: closed). OK deletes the
// action edited with the delete command, then runs the break or trigger command built from the
// fields; the creation of the new action closes the dialog, so a command that fails leaves it
// open with the interpreter's errors. A dialog's observers leave with its window.
//
// Entry points: deubkload, deubkfind, deubkinstantiate, deubkopen, deubksyscontext, deubkset,
// deubkget, deubkdestroy, deubkshow, deubkaccept, deubkcancel, deubkhide, deubkeventproc,
// deubkobserve, and the same operations deutr* of the trigger dialog.
#include <cstring>

#include "dei.h"
#include "dialogs_internal.h"

namespace {

// Where the two dialogs differ.
struct shape {
    deud::family family;
    uint32_t number, enabled, unit, line, body, ok, cancel, help;  // subviews
    uint32_t popup;        // the trigger's place pop-up (0: none)
    // Labels that set_place enables and disables together with the fields they belong to.
    uint32_t unit_label, line_label;
    // In accept, delete_keyword carries the number of the edited action into the delete command.
    // The id in command then selects the break or trigger command, where body_keyword carries the
    // Quarro code.
    uint32_t delete_keyword, command, body_keyword;
    // Error codes that accept both pushes and returns when the unit or line field is empty or the
    // code is not a complete statement.
    uint32_t no_unit, no_line, incomplete;
    bool refill_when_shown;  // the breakpoint dialog fills itself again when raised
};

// The state of one dialog window. A null action means that the dialog describes a new action; if
// the window is hidden as well, match offers it for reuse.
struct action_dialog {
    // Must stay the first member: dialog, load and match cast a deud::base pointer straight to
    // action_dialog.
    deud::base base;
    const shape *form;
    // Not owned. bind sets it together with the observer, and observe clears it when the action is
    // deleted, so it does not outlive the action.
    dea_action *action;
    // The text view found by deud::text_view_of for the body subview; the code is read from and
    // written to this view, not the subview.
    ui_view *body;
    // Owned copy of the number label's text as it was when the window was loaded. fill puts it
    // back when no action is bound, since the label may still show the number of an earlier one.
    char *default_number;
    int32_t place;  // the trigger's pop-up index
};

// Declared ahead because kTrigger stores its address, while its definition needs events and
// kTrigger.
int deutreventproc(ut_context *t, ui_event *event, void *data);

// The initializers are positional, so their order must follow the fields of shape. The 0 after the
// four button and body numbers 8 to 11 is popup: this dialog has no place to choose and works as
// place 0 throughout.
const shape kBreakpoint{{"deubk", nullptr, DEUBK_MODULE, 12, DEUBK_ERR_NOMEM, sizeof(action_dialog), deubkeventproc},
                        1, 2, 4, 6, 8, 9, 10, 11, 0, 3, 5,
                        0x1910AB08u, DEUBK_BREAK_COMMAND, 0x1910AB31u,
                        DEUBK_ERR_NO_UNIT, DEUBK_ERR_NO_LINE, DEUBK_ERR_INCOMPLETE, true};
// Here popup is subview 4, which shifts the later views: the unit field is 6 instead of 4 and the
// line field 8 instead of 6.
const shape kTrigger{{"deutr", nullptr, DEUTR_MODULE, 14, DEUTR_ERR_NOMEM, sizeof(action_dialog), deutreventproc},
                     1, 2, 6, 8, 10, 11, 12, 13, 4, 5, 7,
                     0x1910AB31u, DEUTR_TRIGGER_COMMAND, 0x1910AB41u,
                     DEUTR_ERR_NO_UNIT, DEUTR_ERR_NO_LINE, DEUTR_ERR_INCOMPLETE, false};

action_dialog *dialog(ut_context *t, ui_window *w, const shape &s)
{
    return reinterpret_cast<action_dialog *>(deud::of(t, w, s.family.module));
}

ui_view *sub(action_dialog *d, uint32_t i) { return deud::sub(&d->base, i); }

uint32_t observe(ca_context *c, uintptr_t key, uint32_t kind, uintptr_t action, uintptr_t client);

// Gives the list on which one action reports its own changes, or null if there is no action or the
// request fails.
ca_list *observers_of(ca_context *c, dea_action *a)
{
    deaac_request r{};
    r.mask = 0x10;
    return a && deaacget(c, a, &r) == 0 ? r.observers : nullptr;
}

// Goes from the session to its debugger and from there to the list on which new actions are
// reported. This list differs from that of a single action: accept uses it, bind does not. Null if
// the session has no debugger.
ca_list *action_list_observers(deu_context *ui)
{
    depcx_request s{};
    s.mask0 = 1u << 11;
    if (depcxget(ui->session, &s) != 0 || !s.debugger)
        return nullptr;
    deacx_request r{};
    r.mask = 0x8;
    return deacxget(ui->context, static_cast<dea_context *>(s.debugger), &r) == 0 ? r.observers : nullptr;
}

// Binds the dialog to an action (or to none), its observer moved with it.
uint32_t bind(action_dialog *d, dea_action *a)
{
    ca_context *c = d->base.common.ui->context;
    // The old observer goes first. It is found by its key, the window, so the same window must be
    // used for adding and removing.
    if (d->action)
        if (ca_list *l = observers_of(c, d->action))
            caobremove(c, l, reinterpret_cast<uintptr_t>(d->base.window));
    // Cleared before the new observer is added: if that fails, the dialog is left bound to nothing
    // rather than to an action whose deletion it would not hear of.
    d->action = nullptr;
    if (a) {
        ca_list *l = observers_of(c, a);
        if (!l)
            return caxercode(c);
        caob_attributes o{};
        o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        // Deleted, enabled and disabled, in the order of the bits that observe tests. Creation,
        // bit 1, is observed on the debugger's list during accept instead.
        o.event_mask = 2 | 4 | 8;
        o.callback = observe;
        o.key = reinterpret_cast<uintptr_t>(d->base.window);
        o.client = reinterpret_cast<uintptr_t>(d);
        if (uint32_t status = caobappend(c, l, &o))
            return status;
    }
    d->action = a;
    return 0;
}

// Leaves the action bound, so a dialog hidden this way is still found for its action; cancel is
// the one that unbinds first.
uint32_t hide(ut_context *t, action_dialog *d) { return deud::hide(t, &d->base); }

// Called for two lists: that of the bound action (kinds 2, 4 and 8) and, while accept runs its
// command, that of the debugger (kind 1). The client is the dialog itself, so it must be
// unregistered before the dialog goes away.
uint32_t observe(ca_context *c, uintptr_t, uint32_t kind, uintptr_t action, uintptr_t client)
{
    auto *d = reinterpret_cast<action_dialog *>(client);
    ut_context *t = d->base.common.ui->toolkit;
    // A hidden dialog gets no updates to its views, because show fills it from the action again
    // before it appears.
    const bool shown = (d->base.common.flags & DEUWN_SHOWN) != 0;
    auto *a = reinterpret_cast<dea_action *>(action);
    uint32_t status = 0;
    if ((kind & 2) && a == d->action) {
        // The action's observer list goes with it: nothing to remove from any more.
        d->action = nullptr;
        if (shown)
            status = hide(t, d);
    } else if ((kind & 4) && a == d->action && shown) {
        status = deud::set_checked(c, t, sub(d, d->form->enabled), true);
    } else if ((kind & 8) && a == d->action && shown) {
        // Creation counts only for a dialog without an action, the state in which accept runs its
        // command; hiding it here is how a successful OK closes the dialog.
        status = deud::set_checked(c, t, sub(d, d->form->enabled), false);
    } else if ((kind & 1) && !d->action && shown) {
        status = hide(t, d);
    }
    // A failed status is passed on only if the context holds no errors; if it does, those errors
    // tell the story and 0 is returned.
    return status && !caxernerrors(c) ? status : 0;
}

// Index 0 is a place given by unit and line; the other indexes need neither, so both fields are
// blanked and disabled with their labels. Going back to 0 enables them again but does not bring
// back the old text.
uint32_t set_place(ut_context *t, action_dialog *d, int32_t index)
{
    ca_context *c = d->base.common.ui->context;
    d->place = index;
    const bool at = index == 0;
    if (!at) {
        if (uint32_t s = deud::set_field(c, t, sub(d, d->form->unit), ""))
            return s;
        if (uint32_t s = deud::set_field(c, t, sub(d, d->form->line), ""))
            return s;
    }
    for (uint32_t v : {d->form->unit, d->form->unit_label, d->form->line, d->form->line_label})
        if (uint32_t s = deud::enable(c, t, sub(d, v), at))
            return s;
    return 0;
}

// Sets the pop-up and then applies the choice itself, so that the fields agree with the pop-up
// without waiting for an event from it. Without a pop-up only set_place runs.
uint32_t choose_place(ut_context *t, action_dialog *d, int32_t index)
{
    if (ui_view *p = d->form->popup ? sub(d, d->form->popup) : nullptr) {
        ui_poplist_attrs a{};
        a.mask = 0x2;
        a.valueindex = index;
        if (int status = uipls(t, p, &a))
            return deud::toolkit_failed(d->base.common.ui->context, status);
    }
    return set_place(t, d, index);
}

// Collects all values first, from the bound action or from defaults for a new one, and then writes
// them to the views. It overwrites whatever was typed and stops at the first view that fails.
uint32_t fill(ut_context *t, action_dialog *d)
{
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    const shape &f = *d->form;
    std::string number, unit, line, body;
    bool enabled = true;
    int32_t place = 0;
    if (dea_action *a = d->action) {
        deaac_request r{};
        r.mask = 0x8 | 0x20;
        deaacget(c, a, &r);
        number = std::to_string(r.number);
        enabled = r.enabled != 0;
        if (f.popup) {
            deatr_request tr{};
            tr.mask = 0x1 | 0x2;
            deatrget(c, a, &tr);
            // Maps the trigger's location kind to the pop-up index: kind 2 gives 0 (unit and
            // line), kind 1 gives 1, and every other kind gives 2. accept turns the index back
            // into keywords.
            place = tr.location_kind == 2 ? 0 : tr.location_kind == 1 ? 1 : 2;
            if (place == 0) {
                unit = deud::unit_name(c, tr.unit);
                line = std::to_string(tr.line);
            }
            if (tr.text) {
                body = tr.text;
                // The text came back as a copy for the caller, so it is released once the string
                // holds it.
                deu::release(c, const_cast<char *>(tr.text));
            }
        } else {
            deabp_request bp{};
            bp.mask = 0x1 | 0x2;
            deabpget(c, a, &bp);
            unit = deud::unit_name(c, bp.unit);
            // A breakpoint without a line shows an empty field, not "0"; accept then asks for a
            // line instead of sending 0.
            line = bp.line ? std::to_string(bp.line) : std::string();
        }
    } else {
        number = d->default_number ? d->default_number : "";
        dep_progunit *u = nullptr;
        int32_t at = 0;
        // A new action is offered at the place where the program has stopped. If it has not
        // stopped in a known unit, both fields stay empty.
        if (deud::stopped_place(ui, &u, &at) && u) {
            unit = deud::unit_name(c, u);
            line = std::to_string(at);
        }
    }
    if (uint32_t s = deud::set_label(c, t, sub(d, f.number), number))
        return s;
    // Must come before the fields are written, since a place other than 0 blanks them and place 0
    // enables them.
    if (uint32_t s = choose_place(t, d, place))
        return s;
    if (uint32_t s = deud::set_field(c, t, sub(d, f.unit), unit))
        return s;
    if (uint32_t s = deud::set_field(c, t, sub(d, f.line), line))
        return s;
    if (uint32_t s = deud::set_edit_text(c, t, d->body, body))
        return s;
    return deud::set_checked(c, t, sub(d, f.enabled), enabled);
}

// Quarro code goes on the command line as one line: its line ends become blanks.
std::string one_line(std::string text)
{
    // Each line end character is replaced by one blank, so the length stays the same: "a\r\nb"
    // becomes "a", two blanks and "b".
    for (char &ch : text)
        if (ch == '\n' || ch == '\r')
            ch = ' ';
    return text;
}

// Works in two commands. An edited action is deleted first, then the fields are checked and the
// new command is built, measured and run. The dialog is not closed here but by observe, when the
// debugger reports the new action.
uint32_t accept(ut_context *t, action_dialog *d)
{
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    const shape &f = *d->form;
    if (dea_action *old = d->action) {
        deaac_request r{};
        r.mask = 0x8;
        deaacget(c, old, &r);
        const std::string number = std::to_string(r.number);
        std::string line;
        if (uint32_t s = deud::command(ui, DEUD_DELETE_COMMAND, {{f.delete_keyword, number.c_str(), false}}, 256,
                                       &line, false))
            return s;
        // Unbound before the delete command runs; otherwise the deletion would reach observe and
        // hide the dialog before the new action is made. It also leaves the dialog without an
        // action, which observe requires for a creation to close it.
        bind(d, nullptr);
        if (uint32_t s = deucxinterpret(ui, line.c_str()))
            return s;
    }
    std::vector<deud::argument> args;
    // Declared outside the branch because args keeps pointers into them until the last command has
    // been built.
    std::string unit, line;
    // The index kept by set_place matters only where there is a pop-up; a breakpoint needs a unit
    // and a line.
    const int32_t place = f.popup ? d->place : 0;
    if (place == 0) {
        unit = deud::field(t, sub(d, f.unit), 80);
        if (unit.empty()) {
            caxerpush(c, f.no_unit, 0, nullptr);
            return f.no_unit;
        }
        line = deud::field(t, sub(d, f.line), 80);
        if (line.empty()) {
            caxerpush(c, f.no_line, 0, nullptr);
            return f.no_line;
        }
        args.push_back({0x1910AB25u, unit.c_str(), false});
        args.push_back({0x1910AB17u, line.c_str(), false});
    } else {
        args.push_back({place == 1 ? 0x1910AB3Fu : 0x1910AB40u, nullptr, false});
    }
    // The state of the check box is sent in both cases, with one keyword for enabled and another
    // for disabled.
    args.push_back({deud::checked(t, sub(d, f.enabled)) ? 0x1910AB3Du : 0x1910AB3Eu, nullptr, false});
    const std::string body = one_line(deud::edit_text(t, d->body));
    size_t room = 256;
    if (!body.empty()) {
        // The code is optional, but if given it must be a complete statement; it is checked here
        // so that an unfinished one does not reach the interpreter.
        int32_t complete = 0, blank = 0;
        if (uint32_t s = deipriscomplete(c, body.c_str(), &complete, &blank))
            return s;
        if (!complete) {
            caxerpush(c, f.incomplete, 0, nullptr);
            return f.incomplete;
        }
        // Measured without the body first, so that a long body gets the room it needs.
        std::string measured;
        // A placeholder for the measuring pass: the keyword without its value. It is popped
        // afterwards, so the final list holds the keyword once, with the code.
        args.push_back({f.body_keyword, nullptr, true});
        if (uint32_t s = deud::command(ui, f.command, args, 256, &measured, false))
            return s;
        args.pop_back();
        // The default of 256 is only ever raised. With 60 characters measured and a body of 100,
        // 162 are needed and 256 stays; with a body of 400, room becomes 462.
        if (measured.size() + body.size() + 2 > room)
            room = measured.size() + body.size() + 2;
        args.push_back({f.body_keyword, body.c_str(), true});
    }
    std::string command;
    if (uint32_t s = deud::command(ui, f.command, args, room, &command, false))
        return s;
    // Fetched before the command runs: without the list the dialog could not learn of the new
    // action, so nothing is run.
    ca_list *created = action_list_observers(ui);
    if (!created)
        return caxercode(c);
    caob_attributes o{};
    o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    // Creation only. The observer exists just for the length of this command, so actions created
    // elsewhere at other times do not close the dialog.
    o.event_mask = 1;
    o.callback = observe;
    o.key = reinterpret_cast<uintptr_t>(d->base.window);
    o.client = reinterpret_cast<uintptr_t>(d);
    if (uint32_t s = caobappend(c, created, &o))
        return s;
    const uint32_t status = deucxinterpret(ui, command.c_str());
    // Removed whether or not the command succeeded, and before its status is returned; a second OK
    // would otherwise register the window twice.
    caobremove(c, created, reinterpret_cast<uintptr_t>(d->base.window));
    return status;
}

// Builds a new window: frame, body view, default number, then the request. A failure on the way
// discards the frame and gives null.
ui_window *load(deu_context *ui, deubk_request *r, const shape &f)
{
    ca_context *c = ui->context;
    if (!c)
        return nullptr;
    deud::base *b = deud::load(ui, f.family, false);
    if (!b)
        return nullptr;
    auto *d = reinterpret_cast<action_dialog *>(b);
    ut_context *t = ui->toolkit;
    d->form = &f;
    d->body = deud::text_view_of(t, sub(d, f.body));
    // The number label is read before fill first writes to it, as its loaded text serves as the
    // number of a new action.
    if (ui_view *number = sub(d, f.number)) {
        ui_label_attrs a{};
        a.mask = 0x2;
        if (int status = uilbg(t, number, &a)) {
            deud::toolkit_failed(c, status);
            deud::discard(ui, b);
            return nullptr;
        }
        d->default_number = deu::copy_text(c, a.label.text ? a.label.text : "",
                                           a.label.text && a.label.length > 0 ? size_t(a.label.length) : 0);
        uilbf(t, &a);
    }
    deubk_request none{};
    if (!r)
        r = &none;
    // A request that names no action is made to say so. The flag is set in the caller's own
    // request, not in a copy.
    if (!(r->mask & 0x1)) {
        r->mask |= 0x1;
        r->action = nullptr;
    }
    if (f.popup ? deutrset(t, b->window, r) != 0 : deubkset(t, b->window, r) != 0) {
        deu::release(c, d->default_number);
        deud::discard(ui, b);
        return nullptr;
    }
    return deud::finish(ui, f.family, b) ? b->window : nullptr;
}

// What match needs to judge a window: the action sought, or null for a free dialog, and the module
// that tells the two kinds of dialog apart.
struct match_key {
    dea_action *action;
    uint32_t module;
    ut_context *t;
};

uint32_t match(ca_context *, ui_window *w, uintptr_t argument)
{
    auto *k = reinterpret_cast<match_key *>(argument);
    auto *d = reinterpret_cast<action_dialog *>(deud::of(k->t, w, k->module));
    if (!d)
        return 0;
    // A dialog bound to the action matches whether shown or hidden. With no action, only a hidden
    // and unbound dialog does, so a new action that someone is still describing is left alone.
    if (k->action)
        return d->action == k->action;
    return !d->action && !(d->base.common.flags & DEUWN_SHOWN);
}

ui_window *find(deu_context *ui, dea_action *a, const shape &f)
{
    match_key k{a, f.family.module, ui->toolkit};
    return deucxwfind(ui, f.family.name, match, reinterpret_cast<uintptr_t>(&k));
}

// Three steps: the dialog already bound to the action, then a free hidden one, then a new window.
// This keeps at most one dialog per action reached this way.
ui_window *instantiate(deu_context *ui, deubk_request *r, const shape &f)
{
    // A dialog found for its action is returned as it is; the other fields of the request are not
    // applied to it.
    if (r && (r->mask & 0x1) && r->action)
        if (ui_window *w = find(ui, r->action, f))
            return w;
    if (ui_window *w = find(ui, nullptr, f)) {
        if (r && (f.popup ? deutrset(ui->toolkit, w, r) : deubkset(ui->toolkit, w, r)) != 0)
            return nullptr;
        return deucxwinit(ui, w, f.family.module, 0) == 0 ? w : nullptr;
    }
    return load(ui, r, f);
}

// Applies the fields whose mask bits are set. Binding comes first and can fail, in which case the
// chained callback and the client stay unchanged.
uint32_t set(ut_context *t, ui_window *w, const deubk_request *r, const shape &f)
{
    action_dialog *d = dialog(t, w, f);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (r->mask & 0x1)
        if (uint32_t s = bind(d, r->action))
            return s;
    if (r->mask & 0x2) {
        d->base.common.chained = r->chained;
        d->base.common.chained_data = r->chained_data;
    }
    if (r->mask & 0x4)
        d->base.common.client = r->client;
    return 0;
}

uint32_t get(ut_context *t, ui_window *w, deubk_request *r, const shape &f)
{
    action_dialog *d = dialog(t, w, f);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (r->mask & 0x1)
        r->action = d->action;
    if (r->mask & 0x2) {
        r->chained = d->base.common.chained;
        r->chained_data = d->base.common.chained_data;
    }
    if (r->mask & 0x4)
        r->client = d->base.common.client;
    // This bit and the next can be asked for but not set: set ignores them.
    if (r->mask & 0x8)
        r->ui = d->base.common.ui;
    if (r->mask & 0x10)
        r->shown = (d->base.common.flags & DEUWN_SHOWN) ? 1 : 0;
    return 0;
}

uint32_t show(ut_context *t, ui_window *w, const shape &f)
{
    action_dialog *d = dialog(t, w, f);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    // A window already on screen is raised. The breakpoint dialog then reads its values anew,
    // which replaces unsaved input; the trigger dialog keeps what was typed.
    if (d->base.common.flags & DEUWN_SHOWN) {
        if (uint32_t s = deud::raise(t, &d->base))
            return s;
        return f.refill_when_shown ? fill(t, d) : 0;
    }
    // Filled before it is shown, so that the window does not appear with the values of its last
    // use.
    if (uint32_t s = fill(t, d))
        return s;
    return deud::show(t, &d->base);
}

uint32_t cancel(ut_context *t, ui_window *w, const shape &f)
{
    action_dialog *d = dialog(t, w, f);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    // Unbinding makes the hidden dialog free, so that instantiate can take it for any other
    // action.
    bind(d, nullptr);
    return hide(t, d);
}

// The shared event handler. It deals with the buttons and the pop-up in own and leaves the frame's
// behaviour to deud::frame_events, which also gets the functions for cancelling and for the end of
// the window.
int events(ut_context *t, ui_event *event, void *data, const shape &f)
{
    auto *d = static_cast<action_dialog *>(data);
    if (!d || !d->base.common.ui->context)
        return 0;
    deud::base *b = &d->base;
    deu_context *ui = b->common.ui;
    const auto own = [&](ui_event *, ui_view *view) -> std::optional<int> {
        switch (event->word[0]) {
        case UIEV_BUTTON_PRESSED:
            if (view == sub(d, f.ok))
                accept(t, d);
            else if (view == sub(d, f.cancel))
                cancel(t, b->window, f);
            else if (view == sub(d, f.help))
                deucxhelp(ui, b->window);
            break;
        // The view is tested against the pop-up because other views may send the same event; word
        // 2 carries the chosen index.
        case UIEV_POPLIST_VALUE:
            if (f.popup && view && view == sub(d, f.popup))
                set_place(t, d, int32_t(intptr_t(event->word[2])));
            break;
        default:
            break;
        }
        // No result of its own: the event goes back to frame_events.
        return std::nullopt;
    };
    const auto ending = [&] {
        // No notification of the action may reach a window that is gone.
        bind(d, nullptr);
        // Released and cleared together; fill reads a null number as an empty text.
        deu::release(ui->context, d->default_number);
        d->default_number = nullptr;
    };
    return deud::frame_events(t, event, b, own, [&] { cancel(t, b->window, f); }, ending);
}

int deutreventproc(ut_context *t, ui_event *event, void *data) { return events(t, event, data, kTrigger); }

}  // namespace

ui_window *deubkload(deu_context *ui, deubk_request *r) { return load(ui, r, kBreakpoint); }
ui_window *deubkfind(deu_context *ui, dea_action *a) { return find(ui, a, kBreakpoint); }
ui_window *deubkinstantiate(deu_context *ui, deubk_request *r) { return instantiate(ui, r, kBreakpoint); }
ui_window *deubkopen(deu_context *ui, deubk_request *r)
{
    ui_window *w = deubkinstantiate(ui, r);
    // Null also when the window exists but could not be shown.
    return w && deubkshow(ui->toolkit, w) == 0 ? w : nullptr;
}
ca_context *deubksyscontext(ut_context *t, ui_window *w)
{
    action_dialog *d = dialog(t, w, kBreakpoint);
    return d ? d->base.common.ui->context : nullptr;
}
uint32_t deubkset(ut_context *t, ui_window *w, const deubk_request *r) { return set(t, w, r, kBreakpoint); }
uint32_t deubkget(ut_context *t, ui_window *w, deubk_request *r) { return get(t, w, r, kBreakpoint); }
// Does no cleanup of its own; the observer and the default number are dealt with by the ending
// function in events.
uint32_t deubkdestroy(ut_context *t, ui_window *w)
{
    action_dialog *d = dialog(t, w, kBreakpoint);
    return d ? deucxwremove(d->base.common.ui, w) : DEUCX_ERR_NO_SESSION;
}
uint32_t deubkshow(ut_context *t, ui_window *w) { return show(t, w, kBreakpoint); }
uint32_t deubkaccept(ut_context *t, ui_window *w)
{
    action_dialog *d = dialog(t, w, kBreakpoint);
    return d ? accept(t, d) : DEUCX_ERR_NO_SESSION;
}
uint32_t deubkcancel(ut_context *t, ui_window *w) { return cancel(t, w, kBreakpoint); }
// Unlike deubkcancel this keeps the action bound, so deubkfind still finds the dialog for it.
uint32_t deubkhide(ut_context *t, ui_window *w)
{
    action_dialog *d = dialog(t, w, kBreakpoint);
    return d ? hide(t, d) : DEUCX_ERR_NO_SESSION;
}
int deubkeventproc(ut_context *t, ui_event *event, void *data) { return events(t, event, data, kBreakpoint); }
// Gives access to the shared observer; data must be the dialog, as bind registers it. The dialog's
// own form supplies the check box.
uint32_t deubkobserve(ca_context *c, uintptr_t key, uint32_t kind, uintptr_t action, uintptr_t data)
{
    return observe(c, key, kind, action, data);
}

// The trigger operations pass their request to the same functions as the breakpoint ones, so both
// request types must keep the same mask bits and fields.
ui_window *deutrload(deu_context *ui, deutr_request *r) { return load(ui, r, kTrigger); }
ui_window *deutrfind(deu_context *ui, dea_action *a) { return find(ui, a, kTrigger); }
ui_window *deutrinstantiate(deu_context *ui, deutr_request *r) { return instantiate(ui, r, kTrigger); }
ui_window *deutropen(deu_context *ui, deutr_request *r)
{
    ui_window *w = deutrinstantiate(ui, r);
    return w && deutrshow(ui->toolkit, w) == 0 ? w : nullptr;
}
ca_context *deutrsyscontext(ut_context *t, ui_window *w)
{
    action_dialog *d = dialog(t, w, kTrigger);
    return d ? d->base.common.ui->context : nullptr;
}
uint32_t deutrset(ut_context *t, ui_window *w, const deutr_request *r) { return set(t, w, r, kTrigger); }
uint32_t deutrget(ut_context *t, ui_window *w, deutr_request *r) { return get(t, w, r, kTrigger); }
uint32_t deutrdestroy(ut_context *t, ui_window *w)
{
    action_dialog *d = dialog(t, w, kTrigger);
    return d ? deucxwremove(d->base.common.ui, w) : DEUCX_ERR_NO_SESSION;
}
uint32_t deutrshow(ut_context *t, ui_window *w) { return show(t, w, kTrigger); }
// Returns the status of the commands, which the OK button's event does not pass on.
uint32_t deutraccept(ut_context *t, ui_window *w)
{
    action_dialog *d = dialog(t, w, kTrigger);
    return d ? accept(t, d) : DEUCX_ERR_NO_SESSION;
}
uint32_t deutrcancel(ut_context *t, ui_window *w) { return cancel(t, w, kTrigger); }
