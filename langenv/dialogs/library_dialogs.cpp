// The dialogs and operations on libraries that run library commands: the library command
// requests (attach, open, save as; deuadcommand), the database object name dialog "deudd"
// that asks for a stored library's name (and a new name), the database library operations
// (delete, rename, grant and revoke; deudl*) with the list sources the dialogs show, and the
// access list dialog "deuac" that collects additions and removals of names and hands them on
// only at OK.
//
// Entry points: deuadcommand; deuddload, deuddfind, deuddinstantiate, deuddrun,
// deuddsyscontext, deuddset, deuddget, deudddestroy, deuddeventproc, deuddhide, deuddfill,
// deuddaccept; deudlremove, deudlrname, deudlgrant, deudllist, deudlownlist, deudlalist,
// deudlaccess, deudlconnected, deuficlone, deullclone; deuacload, deuacfind,
// deuacinstantiate, deuacopen, deuacsyscontext, deuacset, deuacget, deuacdestroy, deuacshow,
// deuacaccept, deuaccancel, deuaceventproc, deuacadd, deuacremove, deuacclose.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "dialogs_internal.h"

namespace {

// Turns requests and dialog input about libraries into command lines and runs them. deuadcommand
// builds its line straight from a request, while the deudl operations first make sure of a
// connection, then ask for a name through ask_name, which opens, runs and reads the name dialog.
// Granting goes on to the access dialog, with deudlalist supplying the current names and
// deudlaccess running one command per change. That dialog keeps a sorted copy of the names in its
// list view and a record of changes, and both must stay in step with the view until OK or Cancel
// clears them.
uint32_t busy(deu_context *ui, int on)
{
    if (int status = uiwsbs(ui->toolkit, on))
        return deud::toolkit_failed(ui->context, status);
    return 0;
}

// Copies a text the caller owns and releases the original, so the result outlives it. Null gives
// an empty string.
std::string taken(ca_context *c, char *text)
{
    std::string s = text ? text : "";
    deu::release(c, text);
    return s;
}

// Stores the reported library through the caller's result pointer; a later report overwrites an
// earlier one.
uint32_t library_reported(ca_context *, uintptr_t, uint32_t, uintptr_t argument, uintptr_t client)
{
    *reinterpret_cast<void **>(client) = reinterpret_cast<void *>(argument);
    return 0;
}

}  // namespace

// ---- Library command requests

uint32_t deuadcommand(deu_context *ui, const deuad_request *r, void **result)
{
    // Without a context there is no error stack to push on, so the code is just returned.
    ca_context *c = ui->context;
    if (!c)
        return DEUAD_ERR_NO_CONTEXT;
    if (!(r->mask & 0x1)) {
        caxerpush(c, DEUAD_ERR_NO_NAME, 0, nullptr);
        return DEUAD_ERR_NO_NAME;
    }
    depcx_request s{};
    s.mask0 = (1u << 12) | (1u << 13);
    if (uint32_t e = depcxget(ui->session, &s))
        return e;
    // Any operation other than 0 and 2 is treated as open.
    const uint32_t command = r->operation == 0 ? DEUAD_ATTACH_COMMAND
                             : r->operation == 2 ? DEUAD_SAVE_COMMAND
                                                 : DEUAD_OPEN_COMMAND;
    // args keeps pointers into these strings, so they live at function level and must not change
    // once pushed, until deud::command has built the line.
    std::string old_name, path, position;
    std::vector<deud::argument> args;
    // Save as names two things: the library's present name, read from the library itself, and
    // r->name as the new one. The other operations pass r->name in the first role.
    if (r->operation == 2) {
        depol_request q{};
        q.mask = 0x20;
        if (uint32_t e = depolget(c, r->library, &q))
            return e;
        old_name = q.name ? q.name : "";
        args.push_back({0x1910AB16u, old_name.c_str(), false});
        args.push_back({0x1910AB61u, r->name, false});
    } else {
        args.push_back({0x1910AB16u, r->name, false});
    }
    if (r->mask & 0x2)
        args.push_back({r->in_database ? 0x1910AB0Fu : 0x1910AB49u, nullptr, false});
    if (r->mask & 0x10) {
        depns_request n{};
        n.mask = 0x800;
        if (uint32_t e = depnsget(c, r->ns, &n))
            return e;
        path = taken(c, n.path);
        args.push_back({0x1910AB5Du, path.c_str(), false});
    }
    if (r->mask & 0x4) {
        // With a neighbour library given, the keyword carries that library's name; otherwise the
        // position is a bare keyword. In both cases position picks between the two keywords of the
        // pair.
        if ((r->mask & 0x40) && r->position_library) {
            char room[256] = {};
            depal_request a{};
            a.mask = 0x40 | 0x100;
            a.name = room;
            // One byte less than the buffer is offered, so the zero set at the start still ends a
            // name that fills all 255.
            a.name_length = sizeof room - 1;
            if (uint32_t e = depalget(c, r->position_library, &a))
                return e;
            position = room;
            args.push_back({r->position ? 0x1910AB03u : 0x1910AB05u, position.c_str(), false});
        } else {
            args.push_back({r->position ? 0x1910AB69u : 0x1910AB68u, nullptr, false});
        }
    }
    std::string line;
    if (uint32_t e = deud::command(ui, command, args, 256, &line, false))
        return e;
    // A caller that passes no result gets no observer. When one is registered but no library is
    // reported, *result keeps the value the caller gave it.
    const bool watching = result && s.observers;
    if (watching) {
        caob_attributes o{};
        o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        o.event_mask = r->operation == 0 ? 0x4 : 0x10000;
        o.callback = library_reported;
        // The request's address is the key that takes the observer out again at the end.
        o.key = reinterpret_cast<uintptr_t>(r);
        o.client = reinterpret_cast<uintptr_t>(result);
        if (uint32_t e = caobappend(c, s.observers, &o))
            return e;
    }
    // If the busy state cannot be set, the command is skipped, but control still reaches the
    // removal of the observer below.
    uint32_t status = busy(ui, -1);
    if (!status) {
        deucxinterpret(ui, line.c_str());
        status = busy(ui, 0);
    }
    if (watching)
        caobremove(c, s.observers, reinterpret_cast<uintptr_t>(r));
    // The status covers the busy switching, not the outcome of the command; a caller learns of the
    // library through result.
    return status;
}

// ---- The database object name dialog

namespace {

enum { DD_LIST = 0, DD_OK = 1, DD_CANCEL = 2, DD_HELP = 3, DD_NAME = 5, DD_NEW = 7, DD_FILL = 8 };
constexpr size_t kNameRoom = 30;
// Indexed by mode: 0 select, 1 rename, 2 remove, 3 grant. Each form is a separate window, and a
// form may lack some of the views named above.
const char *const kNameForms[] = {"deudd_select", "deudd_rename", "deudd_remove", "deudd_grant"};

// base must stay the first field: name_of and the event procedure cast between a pointer to it and
// a pointer to the whole record.
struct name_dialog {
    deud::base base;
    int32_t mode;
    // Supplies the list's entries; when null, deuddfill does nothing and the fill button is
    // ignored.
    deudd_list_fn source;
    void *source_data;
    // Called by OK with the chosen name; a nonzero return keeps the dialog open.
    deudd_accept_fn accept;
    void *accept_data;
    int32_t fill_on_show;
    // 1 unless OK went through; deuddaccept is the one place that sets it to 0.
    int32_t cancelled;
};

name_dialog *name_of(ut_context *t, ui_window *w) { return reinterpret_cast<name_dialog *>(deud::of(t, w, DEUDD_MODULE)); }

// A mode outside 0 to 3 falls back to the select form, so mode 7 gives "deudd_select".
const char *form_name(int32_t mode) { return kNameForms[mode >= 0 && mode < 4 ? mode : 0]; }

// Returns the first selected entry, or an empty string when there is no list, no selection or a
// failed read. uitlf runs on the attributes whether or not the read worked.
std::string selected_entry(ut_context *t, ui_view *list)
{
    std::string s;
    if (!list)
        return s;
    ui_tlist_attrs a{};
    a.mask = 0x4;
    if (uitlg(t, list, &a) == 0 && a.selectioncnt > 0) {
        ui_string item{};
        if (uitlgi(t, list, a.selections[0], &item) == 0 && item.text)
            s.assign(item.text, item.length < 0 ? std::strlen(item.text) : size_t(item.length));
    }
    uitlf(t, &a);
    return s;
}

// A form with a name field answers from the field, even when it is empty; a form without one
// answers from the list selection, cut to the same 30 bytes.
std::string chosen_name(ut_context *t, name_dialog *d)
{
    if (ui_view *v = deud::sub(&d->base, DD_NAME))
        return deud::field(t, v, kNameRoom);
    std::string s = selected_entry(t, deud::sub(&d->base, DD_LIST));
    return s.substr(0, kNameRoom);
}

// Replaces the list's whole contents; a form without a list counts as success. The items point
// into names, with -1 marking NUL-ended text, so names must outlive the uitls call.
uint32_t set_items(ca_context *c, ut_context *t, ui_view *list, const std::vector<std::string> &names)
{
    if (!list)
        return 0;
    std::vector<ui_string> items;
    items.reserve(names.size());
    for (const std::string &n : names)
        items.push_back(ui_string{const_cast<char *>(n.c_str()), -1, 0});
    ui_tlist_attrs a{};
    a.mask = 0x2;
    a.itemcnt = int32_t(items.size());
    a.items = items.data();
    if (int status = uitls(t, list, &a))
        return deud::toolkit_failed(c, status);
    return 0;
}

// A list source's texts taken over: the list and its texts are freed.
std::vector<std::string> take_list(ca_context *c, ca_list *list)
{
    std::vector<std::string> out;
    // A null list gives an empty result, and a null item becomes an empty string, so positions
    // match those of the source.
    for (int32_t i = 0; list && i < calpnitems(c, list); ++i) {
        auto *text = reinterpret_cast<char *>(calpitem(c, list, i));
        out.emplace_back(text ? text : "");
        deu::release(c, text);
    }
    if (list)
        calpdestroy(c, list);
    return out;
}

}  // namespace

uint32_t deuddfill(ut_context *t, ui_window *w)
{
    name_dialog *d = name_of(t, w);
    if (!d || !d->source)
        return 0;
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    ca_list *list = d->source(c, ui, d->source_data);
    // Null from the source means failure and returns the context's error code; a source with
    // nothing to show must return an empty list instead.
    if (!list)
        return caxercode(c);
    return set_items(c, t, deud::sub(&d->base, DD_LIST), take_list(c, list));
}

ui_window *deuddload(deu_context *ui, deudd_request *r)
{
    if (!ui->context)
        return nullptr;
    deudd_request none{};
    if (!r)
        r = &none;
    // The default mode is written back into the caller's request, so that deuddset below stores
    // the same mode the form was chosen by.
    if (!(r->mask & 0x1)) {
        r->mask |= 0x1;
        r->mode = 0;
    }
    // Built on each call rather than kept as a constant because the form's name depends on the
    // mode.
    const deud::family f{form_name(r->mode), nullptr, DEUDD_MODULE, 9, DEUDD_ERR_NOMEM, sizeof(name_dialog),
                         deuddeventproc};
    deud::base *b = deud::load(ui, f, false);
    if (!b)
        return nullptr;
    // The settings go in before deud::finish; if they fail, the half-made window is discarded.
    if (deuddset(ui->toolkit, b->window, r) != 0) {
        deud::discard(ui, b);
        return nullptr;
    }
    return deud::finish(ui, f, b) ? b->window : nullptr;
}

ui_window *deuddfind(deu_context *ui, int32_t mode) { return deud::find_named(ui, form_name(mode)); }

// Finds or loads the form for the mode and fills in defaults by writing them into the caller's
// request.
ui_window *deuddinstantiate(deu_context *ui, deudd_request *r)
{
    deudd_request none{};
    if (!r)
        r = &none;
    if (!(r->mask & 0x80)) {
        r->mask |= 0x80;
        r->fill_on_show = int32_t(ui->dbobject_option);
    }
    ui_window *w = deuddfind(ui, (r->mask & 0x1) ? r->mode : 0);
    if (!w)
        return deuddload(ui, r);
    // A reused window still holds the name from its last run, so a request without one is turned
    // into a request for an empty name.
    if (!(r->mask & 0x2)) {
        r->mask |= 0x2;
        r->name = nullptr;
    }
    if (deuddset(ui->toolkit, w, r) != 0 || deucxwinit(ui, w, DEUDD_MODULE, 0) != 0)
        return nullptr;
    return w;
}

// Runs the dialog to its end and reports through *cancelled whether OK accepted a name. The name
// itself is read afterwards with deuddget.
uint32_t deuddrun(ut_context *t, ui_window *w, int32_t *cancelled)
{
    name_dialog *d = name_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    // When the list is not to be filled now, entries left from an earlier run are deselected and
    // removed; the fill button can still load them later.
    if (!d->fill_on_show || !d->source) {
        if (ui_view *list = deud::sub(&d->base, DD_LIST))
            uitlda(t, list), set_items(c, t, list, {});
    } else if (uint32_t s = deuddfill(t, w)) {
        return s;
    }
    if (uint32_t s = deud::set_field(c, t, deud::sub(&d->base, DD_NEW), ""))
        return s;
    // Set before the window appears, so every way out other than a successful OK counts as
    // cancelled.
    d->cancelled = 1;
    if (uint32_t s = deud::show(t, &d->base))
        return s;
    uiwnru(t, w);
    if (cancelled)
        *cancelled = d->cancelled;
    // ask_name reads the fields from this window after the call, so the record must still exist
    // once it returns.
    return deucxwclose(ui, w);
}

ca_context *deuddsyscontext(ut_context *t, ui_window *w)
{
    name_dialog *d = name_of(t, w);
    return d ? d->base.common.ui->context : nullptr;
}

// Applies the parts whose mask bits are set. If the name field cannot be set, the mode has already
// changed and the parts after it have not.
uint32_t deuddset(ut_context *t, ui_window *w, const deudd_request *r)
{
    name_dialog *d = name_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    ca_context *c = d->base.common.ui->context;
    if (r->mask & 0x1)
        d->mode = r->mode;
    if (r->mask & 0x2) {
        std::string name = r->name ? r->name : "";
        // Cut by bytes to the same limit the field is read with.
        if (name.size() > kNameRoom)
            name.resize(kNameRoom);
        if (uint32_t s = deud::set_field(c, t, deud::sub(&d->base, DD_NAME), name))
            return s;
    }
    if (r->mask & 0x20) {
        d->source = r->source;
        d->source_data = r->source_data;
    }
    if (r->mask & 0x40) {
        d->accept = r->accept;
        d->accept_data = r->accept_data;
    }
    if (r->mask & 0x80)
        d->fill_on_show = r->fill_on_show;
    if (r->mask & 0x100) {
        d->base.common.chained = r->chained;
        d->base.common.chained_data = r->chained_data;
    }
    if (r->mask & 0x200)
        d->base.common.client = r->client;
    return 0;
}

uint32_t deuddget(ut_context *t, ui_window *w, deudd_request *r)
{
    name_dialog *d = name_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    ca_context *c = d->base.common.ui->context;
    if (r->mask & 0x1)
        r->mode = d->mode;
    // 0x2 asks for the text, with 0x4 saying whether name_room describes a buffer of the caller.
    // 0x4 alone reports just the length, without the terminator: a name of 5 bytes gives 5.
    if (r->mask & (0x2 | 0x4)) {
        const std::string name = chosen_name(t, d);
        if (r->mask & 0x2) {
            if (uint32_t s = cau_ntget(c, &r->name, &r->name_room, (r->mask & 0x4) != 0, name.c_str()))
                return s;
        } else {
            r->name_room = uint32_t(name.size());
        }
    }
    // In a form without a new name field the request's new name is left untouched.
    if ((r->mask & (0x8 | 0x10)) && deud::sub(&d->base, DD_NEW)) {
        const std::string name = deud::field(t, deud::sub(&d->base, DD_NEW), kNameRoom);
        if (r->mask & 0x8) {
            if (uint32_t s = cau_ntget(c, &r->new_name, &r->new_name_room, (r->mask & 0x10) != 0, name.c_str()))
                return s;
        } else {
            r->new_name_room = uint32_t(name.size());
        }
    }
    if (r->mask & 0x20) {
        r->source = d->source;
        r->source_data = d->source_data;
    }
    if (r->mask & 0x40) {
        r->accept = d->accept;
        r->accept_data = d->accept_data;
    }
    if (r->mask & 0x80)
        r->fill_on_show = d->fill_on_show;
    if (r->mask & 0x100) {
        r->chained = d->base.common.chained;
        r->chained_data = d->base.common.chained_data;
    }
    if (r->mask & 0x200)
        r->client = d->base.common.client;
    if (r->mask & 0x400)
        r->ui = d->base.common.ui;
    if (r->mask & 0x800)
        r->shown = (d->base.common.flags & DEUWN_SHOWN) ? 1 : 0;
    return 0;
}

uint32_t deudddestroy(ut_context *t, ui_window *w)
{
    name_dialog *d = name_of(t, w);
    return d ? deucxwremove(d->base.common.ui, w) : DEUCX_ERR_NO_SESSION;
}

uint32_t deuddhide(ut_context *t, ui_window *w)
{
    name_dialog *d = name_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    // The flag is cleared first, so the dialog counts as not shown even when hiding the window
    // fails.
    d->base.common.flags &= uint8_t(~DEUWN_SHOWN);
    if (int status = uiwnhi(t, w))
        return deud::toolkit_failed(d->base.common.ui->context, status);
    return 0;
}

uint32_t deuddaccept(ut_context *t, ui_window *w)
{
    name_dialog *d = name_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    const std::string name = chosen_name(t, d);
    if (name.empty()) {
        caxerpush(c, DEUDD_ERR_NO_NAME, 0, nullptr);
        return DEUDD_ERR_NO_NAME;
    }
    // A new name is demanded only in a form that has the field for it.
    if (ui_view *v = deud::sub(&d->base, DD_NEW); v && deud::field(t, v, kNameRoom).empty()) {
        caxerpush(c, DEUDD_ERR_NO_NEW_NAME, 0, nullptr);
        return DEUDD_ERR_NO_NEW_NAME;
    }
    // When the callback refuses, the dialog stays open for another try. An error on the stack
    // takes the place of the callback's own code.
    if (d->accept)
        if (uint32_t s = d->accept(c, ui, name.c_str(), d->accept_data))
            return caxernerrors(c) ? caxercode(c) : s;
    if (uint32_t s = deuddhide(t, w))
        return s;
    // Comes last, so a failed hide still leaves the run marked as cancelled.
    d->cancelled = 0;
    return 0;
}

int deuddeventproc(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<name_dialog *>(data);
    if (!d)
        return 0;
    deud::base *b = &d->base;
    deu_context *ui = b->common.ui;
    ca_context *c = ui->context;
    // Sorts the buttons and list events and leaves each result unset, so the shared frame handling
    // decides what is returned.
    const auto own = [&](ui_event *, ui_view *view) -> std::optional<int> {
        switch (event->word[0]) {
        case UIEV_BUTTON_PRESSED:
            if (view == deud::sub(b, DD_FILL) && d->source)
                deuddfill(t, b->window);
            else if (view == deud::sub(b, DD_OK))
                deuddaccept(t, b->window);
            else if (view == deud::sub(b, DD_CANCEL)) {
                d->cancelled = 1;
                deuddhide(t, b->window);
            } else if (view == deud::sub(b, DD_HELP))
                deucxhelp(ui, b->window);
            break;
        case UIEV_TLIST_SELECTION:
            if (view && view == deud::sub(b, DD_LIST)) {
                const std::string s = selected_entry(t, view);
                ui_tlist_attrs a{};
                a.mask = 0x4;
                // Asked separately because selected_entry returns an empty string both for no
                // selection and for an empty entry. Losing the selection leaves the name field as
                // the user typed it.
                const bool any = uitlg(t, view, &a) == 0 && a.selectioncnt > 0;
                uitlf(t, &a);
                if (any)
                    deud::set_field(c, t, deud::sub(b, DD_NAME), s);
            }
            break;
        // Activating an entry works like choosing it and pressing OK. The entry comes from the
        // index in the event, not from the selection.
        case UIEV_TLIST_ACTIVATED:
            if (view && view == deud::sub(b, DD_LIST)) {
                ui_string item{};
                std::string s;
                if (uitlgi(t, view, int32_t(intptr_t(event->word[2])), &item) == 0 && item.text)
                    s.assign(item.text, item.length < 0 ? std::strlen(item.text) : size_t(item.length));
                deud::set_field(c, t, deud::sub(b, DD_NAME), s);
                deuddaccept(t, b->window);
            }
            break;
        default:
            break;
        }
        return std::nullopt;
    };
    // Closing the window by its frame is treated as Cancel.
    const auto closing = [&] {
        d->cancelled = 1;
        deuddhide(t, b->window);
    };
    return deud::frame_events(t, event, b, own, closing, deud::nothing_more);
}

// ---- Database library operations

int32_t deudlconnected(deu_context *ui)
{
    // Both the session and its connection must be present; this runs again after the connect
    // callback, because a 0 from the callback alone does not prove a connection.
    auto connected = [ui]() {
        depcx_request s{};
        s.mask0 = 1u << 10;
        return ui->session && depcxget(ui->session, &s) == 0 && s.connection != nullptr;
    };
    if (connected())
        return 1;
    if (ui->connect && ui->connect(ui, ui->connect_data) == 0 && connected())
        return 1;
    return 0;
}

ca_list *deudllist(ca_context *c, deu_context *ui, void *)
{
    depli_request r{};
    return deplilist(c, ui->session, &r);
}

// Differs from deudllist by setting the owner bit with a null owner; deudlgrant uses this one as
// the source for its name dialog.
ca_list *deudlownlist(ca_context *c, deu_context *ui, void *)
{
    depli_request r{};
    r.mask = 0x400;
    r.owner = nullptr;
    return deplilist(c, ui->session, &r);
}

ca_list *deudlalist(ca_context *c, deu_context *ui, const char *library, void *)
{
    // The library tables hold a name as SQL folds it, and so do the commands this module runs:
    // a name typed as one plain word is looked up in upper case, any other as it is written.
    std::string folded = library ? library : "";
    // my_lib is looked up as MY_LIB, while "My Lib" stays as written because of its space. The
    // casts to unsigned char are needed because the ctype functions are undefined for negative
    // char values.
    const bool plain = !folded.empty() && std::all_of(folded.begin(), folded.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' || ch == '#';
    });
    if (plain)
        for (char &ch : folded)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return depliglist(c, ui->session, folded.c_str());
}

// Has the form of the access dialog's apply callback: each call runs one command for one user, a
// grant when grant is nonzero and a revoke otherwise.
uint32_t deudlaccess(ca_context *, deu_context *ui, const char *library, const char *user, int32_t grant, void *)
{
    return deud::command(ui, grant ? DEUDL_GRANT_COMMAND : DEUDL_REVOKE_COMMAND,
                         {{0x1910AB16u, library, false}, {0x1910AB4Bu, user, false}}, 256);
}

namespace {

// Asks for a stored library's name (and new name) in the form of the mode: false when
// cancelled or failed (the error on the stack).
bool ask_name(deu_context *ui, int32_t mode, deudd_list_fn source, const char *initial, std::string *name,
              std::string *new_name, uint32_t *status)
{
    *status = 0;
    // A false return with *status at 0 means the user cancelled; callers hand that 0 on, so
    // cancelling is not an error.
    deudd_request r{};
    // Without an initial name the 0x2 bit stays off, and deuddinstantiate then empties the field
    // of a reused window.
    r.mask = 0x1 | 0x20 | (initial ? 0x2u : 0u);
    r.mode = mode;
    r.source = source;
    r.name = const_cast<char *>(initial);
    ui_window *w = deuddinstantiate(ui, &r);
    if (!w) {
        *status = caxercode(ui->context);
        return false;
    }
    int32_t cancelled = 1;
    if ((*status = deuddrun(ui->toolkit, w, &cancelled)) != 0 || cancelled)
        return false;
    // 30 bytes plus the terminator, matching the limit the dialog cuts names to.
    char room[kNameRoom + 1] = {}, second[kNameRoom + 1] = {};
    deudd_request g{};
    // The new name is requested only when the caller has somewhere to put it.
    g.mask = 0x2 | 0x4 | (new_name ? 0x18u : 0u);
    g.name = room;
    g.name_room = sizeof room;
    g.new_name = second;
    g.new_name_room = sizeof second;
    if ((*status = deuddget(ui->toolkit, w, &g)) != 0)
        return false;
    *name = room;
    if (new_name)
        *new_name = second;
    return true;
}

}  // namespace

uint32_t deudlremove(deu_context *ui, const char *initial)
{
    // No connection gives 0 unless an error is on the stack, so a user who declines to connect
    // sees no failure.
    if (!deudlconnected(ui))
        return caxernerrors(ui->context) ? caxercode(ui->context) : 0;
    std::string name;
    uint32_t status = 0;
    if (!ask_name(ui, 2, deudllist, initial, &name, nullptr, &status))
        return status;
    return deud::command(ui, DEUD_DELETE_COMMAND, {{0x1910AB16u, name.c_str(), false}}, 256);
}

uint32_t deudlrname(deu_context *ui, const char *initial)
{
    if (!deudlconnected(ui))
        return caxernerrors(ui->context) ? caxercode(ui->context) : 0;
    std::string name, new_name;
    uint32_t status = 0;
    // Mode 1 brings the form with the new name field, and deuddaccept has already refused an empty
    // new name by the time this returns true.
    if (!ask_name(ui, 1, deudllist, initial, &name, &new_name, &status))
        return status;
    return deud::command(ui, DEUDL_RENAME_COMMAND,
                         {{0x1910AB16u, name.c_str(), false}, {0x1910AB30u, new_name.c_str(), false}}, 256);
}

uint32_t deudlgrant(deu_context *ui, const char *initial)
{
    if (!deudlconnected(ui))
        return caxernerrors(ui->context) ? caxercode(ui->context) : 0;
    std::string name;
    uint32_t status = 0;
    if (!ask_name(ui, 3, deudlownlist, initial, &name, nullptr, &status))
        return status;
    deuac_request r{};
    // Bit 0x2 is left out, so the subject's length is not used as a limit. name may go away after
    // deuacopen, because deuacset copies the subject into the dialog's own string.
    r.mask = 0x1 | 0x4 | 0x8;
    r.subject = const_cast<char *>(name.c_str());
    r.subject_length = uint32_t(name.size());
    r.list = deudlalist;
    r.apply = deudlaccess;
    // Returns as soon as the access dialog is open; the grants and revokes run later, when its OK
    // is pressed.
    return deuacopen(ui, &r) ? 0 : caxercode(ui->context);
}

namespace {

// Makes a second field or label under the same parent from the attributes of v. Once uivwg has
// succeeded, each way out passes through uivwf, and the field or label attributes are likewise
// freed right after the copy is made. The result is null when a read or the creation fails.
ui_view *clone_view(ca_context *c, ut_context *t, ui_view *v, bool field)
{
    ui_view_attrs va{};
    // Bit 0x2 is held back from the attributes read, so the copy does not take that one over from
    // the original.
    va.mask = 0x1C1FFF17u & ~0x2u;
    if (int status = uivwg(t, v, &va)) {
        deud::toolkit_failed(c, status);
        return nullptr;
    }
    ui_view *made = nullptr;
    if (field) {
        ui_field_attrs fa{};
        fa.mask = 0xF9B;
        if (int status = uifig(t, v, &fa)) {
            deud::toolkit_failed(c, status);
            uivwf(t, &va);
            return nullptr;
        }
        made = uific(t, va.parent, &va, &fa);
        uifif(t, &fa);
    } else {
        ui_label_attrs la{};
        la.mask = 0x5;
        if (int status = uilbg(t, v, &la)) {
            deud::toolkit_failed(c, status);
            uivwf(t, &va);
            return nullptr;
        }
        made = uilbc(t, va.parent, &va, &la);
        uilbf(t, &la);
    }
    uivwf(t, &va);
    return made;
}

}  // namespace

ui_view *deuficlone(ca_context *c, ut_context *t, ui_view *field) { return clone_view(c, t, field, true); }
ui_view *deullclone(ca_context *c, ut_context *t, ui_view *label) { return clone_view(c, t, label, false); }

// ---- The access list dialog

namespace {

enum { AC_LIST = 0, AC_NAME = 2, AC_ADD = 3, AC_REMOVE = 4, AC_OK = 5, AC_CANCEL = 6, AC_HELP = 7 };

// One pending step: added is true for a grant still to be made and false for a removal.
struct change {
    std::string name;
    bool added;
};

// base must come first for the casts, as in name_dialog. The containers are held by pointer
// because nothing here runs a constructor for the record: deuacload creates them, and the ending
// step of deuaceventproc deletes them.
struct access_dialog {
    deud::base base;
    deuac_list_fn list;
    void *list_data;
    deuac_apply_fn apply;
    void *apply_data;
    // Sorted, and in the same order as the list view, so an index in the view is an index here.
    std::vector<std::string> *current;
    // Steps since the dialog was shown, in the order they were made; deuacaccept applies them in
    // that order.
    std::vector<change> *changes;
    std::string *subject;
};

const deud::family kAccess{"deuac", nullptr, DEUAC_MODULE, 8, DEUAC_ERR_NOMEM, sizeof(access_dialog), deuaceventproc};

access_dialog *access_of(ut_context *t, ui_window *w)
{
    return reinterpret_cast<access_dialog *>(deud::of(t, w, DEUAC_MODULE));
}

}  // namespace

ui_window *deuacload(deu_context *ui, deuac_request *r)
{
    ca_context *c = ui->context;
    // The dialog makes no sense without a subject, which names the library in its title and in
    // each apply call.
    if (!r || !(r->mask & 0x1)) {
        caxerpush(c, DEUAC_ERR_NO_SUBJECT, 0, nullptr);
        return nullptr;
    }
    deud::base *b = deud::load(ui, kAccess, false);
    if (!b)
        return nullptr;
    auto *d = reinterpret_cast<access_dialog *>(b);
    d->current = new (std::nothrow) std::vector<std::string>;
    d->changes = new (std::nothrow) std::vector<change>;
    d->subject = new (std::nothrow) std::string;
    // The containers are tested before deuacset is reached, because it writes through d->subject.
    if (!d->current || !d->changes || !d->subject || deuacset(ui->toolkit, b->window, r) != 0) {
        if (!d->current || !d->changes || !d->subject)
            caxerpush(c, DEUAC_ERR_NOMEM, 0, nullptr);
        delete d->current;
        delete d->changes;
        delete d->subject;
        deud::discard(ui, b);
        return nullptr;
    }
    return deud::finish(ui, kAccess, b) ? b->window : nullptr;
}

ui_window *deuacfind(deu_context *ui) { return deud::find_named(ui, "deuac"); }

// Requires a subject for a reused window as well, so that the one from an earlier library is never
// carried over.
ui_window *deuacinstantiate(deu_context *ui, deuac_request *r)
{
    if (!r || !(r->mask & 0x1)) {
        caxerpush(ui->context, DEUAC_ERR_NO_SUBJECT, 0, nullptr);
        return nullptr;
    }
    ui_window *w = deuacfind(ui);
    if (!w)
        return deuacload(ui, r);
    if (deuacset(ui->toolkit, w, r) != 0 || deucxwinit(ui, w, DEUAC_MODULE, 0) != 0)
        return nullptr;
    return w;
}

ui_window *deuacopen(deu_context *ui, deuac_request *r)
{
    ui_window *w = deuacinstantiate(ui, r);
    return w && deuacshow(ui->toolkit, w) == 0 ? w : nullptr;
}

ca_context *deuacsyscontext(ut_context *t, ui_window *w)
{
    access_dialog *d = access_of(t, w);
    return d ? d->base.common.ui->context : nullptr;
}

// A new subject, list or apply function has no effect on a dialog already on screen until
// deuacshow next reads it; the apply function is an exception, since OK reads it at that moment.
uint32_t deuacset(ut_context *t, ui_window *w, deuac_request *r)
{
    access_dialog *d = access_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (r->mask & 0x1) {
        std::string s = r->subject ? r->subject : "";
        // With 0x2 set, subject "MYLIBRARY" and length 5 keep "MYLIB". The length actually kept is
        // written back to the request.
        if ((r->mask & 0x2) && s.size() > r->subject_length)
            s.resize(r->subject_length);
        *d->subject = s;
        r->subject_length = uint32_t(s.size());
    }
    if (r->mask & 0x4) {
        d->list = r->list;
        d->list_data = r->list_data;
    }
    if (r->mask & 0x8) {
        d->apply = r->apply;
        d->apply_data = r->apply_data;
    }
    if (r->mask & 0x10) {
        d->base.common.chained = r->chained;
        d->base.common.chained_data = r->chained_data;
    }
    if (r->mask & 0x20)
        d->base.common.client = r->client;
    return 0;
}

uint32_t deuacget(ut_context *t, ui_window *w, deuac_request *r)
{
    access_dialog *d = access_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    ca_context *c = d->base.common.ui->context;
    if (r->mask & 0x1) {
        if (uint32_t s = cau_ntget(c, &r->subject, &r->subject_length, (r->mask & 0x2) != 0, d->subject->c_str()))
            return s;
    } else if (r->mask & 0x2) {
        r->subject_length = uint32_t(d->subject->size());
    }
    if (r->mask & 0x4) {
        r->list = d->list;
        r->list_data = d->list_data;
    }
    if (r->mask & 0x8) {
        r->apply = d->apply;
        r->apply_data = d->apply_data;
    }
    if (r->mask & 0x10) {
        r->chained = d->base.common.chained;
        r->chained_data = d->base.common.chained_data;
    }
    if (r->mask & 0x20)
        r->client = d->base.common.client;
    if (r->mask & 0x40)
        r->ui = d->base.common.ui;
    if (r->mask & 0x80)
        r->shown = (d->base.common.flags & DEUWN_SHOWN) ? 1 : 0;
    return 0;
}

uint32_t deuacdestroy(ut_context *t, ui_window *w)
{
    access_dialog *d = access_of(t, w);
    return d ? deucxwremove(d->base.common.ui, w) : DEUCX_ERR_NO_SESSION;
}

uint32_t deuacshow(ut_context *t, ui_window *w)
{
    access_dialog *d = access_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    // A visible dialog is only raised: reading the names again would throw away the additions and
    // removals still pending.
    if (d->base.common.flags & DEUWN_SHOWN)
        return deud::raise(t, &d->base);
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    std::vector<std::string> names;
    if (d->list) {
        ca_list *list = d->list(c, ui, d->subject->c_str(), d->list_data);
        // A null list is a failure, unlike an empty one, and leaves the earlier contents as they
        // were.
        if (!list)
            return caxercode(c);
        names = take_list(c, list);
    }
    // deuacadd finds its insertion point by binary search, which needs this order, and the view
    // must be filled from the same sorted names.
    std::sort(names.begin(), names.end());
    *d->current = names;
    d->changes->clear();
    if (uint32_t s = set_items(c, t, deud::sub(&d->base, AC_LIST), names))
        return s;
    if (uint32_t s = deud::set_field(c, t, deud::sub(&d->base, AC_NAME), ""))
        return s;
    // Both buttons start disabled; typing a name enables Add and selecting an entry enables
    // Remove.
    deud::enable(c, t, deud::sub(&d->base, AC_ADD), false);
    deud::enable(c, t, deud::sub(&d->base, AC_REMOVE), false);
    char format[80] = {}, title[160] = {};
    // The title is a message text with the subject put in, so it is made again on each showing.
    deu::plain_text(ui, DEUAC_TEXT_TITLE, format, sizeof format);
    const char *args[] = {d->subject->c_str()};
    dexstprintf(c, title, sizeof title, format, args, 1, nullptr, 0);
    if (uint32_t s = deucxwsettitle(ui, w, nullptr, title, nullptr))
        return s;
    return deud::show(t, &d->base);
}

uint32_t deuacadd(ut_context *t, ui_window *w)
{
    access_dialog *d = access_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    ca_context *c = d->base.common.ui->context;
    const std::string name = deud::field(t, deud::sub(&d->base, AC_NAME), 30);
    if (name.empty()) {
        caxerpush(c, DEUAC_ERR_NO_NAME, 0, nullptr);
        return DEUAC_ERR_NO_NAME;
    }
    // Names are compared byte by byte, so the case of letters counts: "hr" is not found in a list
    // that holds "HR". The search gives both the duplicate test and the place to insert.
    auto at = std::lower_bound(d->current->begin(), d->current->end(), name);
    if (at != d->current->end() && *at == name) {
        caxer1push(c, DEUAC_ERR_THERE, name.c_str());
        return DEUAC_ERR_THERE;
    }
    const int32_t position = int32_t(at - d->current->begin());
    if (ui_view *list = deud::sub(&d->base, AC_LIST)) {
        ui_string s{const_cast<char *>(name.c_str()), -1, 0};
        // The view is changed first; if that fails, current and changes are still as they were and
        // match it.
        if (int status = uitlin(t, list, position, &s))
            return deud::toolkit_failed(c, status);
    }
    d->current->insert(at, name);
    // Adding back a name that was removed earlier records a second step, so OK runs the removal
    // and then the addition.
    d->changes->push_back({name, true});
    deud::set_field(c, t, deud::sub(&d->base, AC_NAME), "");
    return deud::enable(c, t, deud::sub(&d->base, AC_ADD), false);
}

// Removes all selected entries from the view and from current, and records what OK has to undo at
// the source.
uint32_t deuacremove(ut_context *t, ui_window *w)
{
    access_dialog *d = access_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    ca_context *c = d->base.common.ui->context;
    ui_view *list = deud::sub(&d->base, AC_LIST);
    if (!list)
        return 0;
    ui_tlist_attrs a{};
    a.mask = 0x4;
    if (int status = uitlg(t, list, &a))
        return deud::toolkit_failed(c, status);
    // Copied because uitlf is called on the attributes next; a negative count is taken as no
    // selection.
    std::vector<int32_t> chosen(a.selections, a.selections + std::max(0, a.selectioncnt));
    uitlf(t, &a);
    std::sort(chosen.begin(), chosen.end());
    // Goes from the highest index down, so that a deletion does not shift the ones still to come:
    // with 1 and 3 selected, 3 goes first and 1 still points at the right name.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        const int32_t at = *it;
        if (at < 0 || at >= int32_t(d->current->size()))
            continue;
        if (int status = uitldl(t, list, at, 1))
            return deud::toolkit_failed(c, status);
        // The name is copied before the erase, since it is needed below for the record of changes.
        const std::string name = (*d->current)[size_t(at)];
        d->current->erase(d->current->begin() + at);
        // An addition not yet applied and its removal cancel out.
        auto added = std::find_if(d->changes->begin(), d->changes->end(),
                                  [&](const change &k) { return k.added && k.name == name; });
        // Adding B and then removing it leaves no step for B at all, while removing a name that
        // came from the list source records a removal.
        if (added != d->changes->end())
            d->changes->erase(added);
        else
            d->changes->push_back({name, false});
    }
    return deud::enable(c, t, deud::sub(&d->base, AC_REMOVE), false);
}

uint32_t deuacclose(ut_context *t, ui_window *w)
{
    access_dialog *d = access_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    // Makes a second close harmless: a dialog that is not shown keeps its state and returns 0.
    if (!(d->base.common.flags & DEUWN_SHOWN))
        return 0;
    d->changes->clear();
    d->current->clear();
    return deud::hide(t, &d->base);
}

// Applies the pending steps one by one and closes the dialog after the last.
uint32_t deuacaccept(ut_context *t, ui_window *w)
{
    access_dialog *d = access_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    // With no apply function set, OK does nothing and the dialog stays open.
    if (!d->apply)
        return 0;
    deu_context *ui = d->base.common.ui;
    // The first failing step ends the loop and returns its code; the dialog stays open with its
    // names and changes as they were.
    for (const change &k : *d->changes)
        if (uint32_t s = d->apply(ui->context, ui, d->subject->c_str(), k.name.c_str(), k.added ? 1 : 0, d->apply_data))
            return s;
    return deuacclose(t, w);
}

uint32_t deuaccancel(ut_context *t, ui_window *w) { return deuacclose(t, w); }

int deuaceventproc(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<access_dialog *>(data);
    if (!d)
        return 0;
    deud::base *b = &d->base;
    deu_context *ui = b->common.ui;
    ca_context *c = ui->context;
    const auto own = [&](ui_event *, ui_view *view) -> std::optional<int> {
        switch (event->word[0]) {
        case UIEV_BUTTON_PRESSED:
            if (view == deud::sub(b, AC_ADD))
                deuacadd(t, b->window);
            else if (view == deud::sub(b, AC_REMOVE))
                deuacremove(t, b->window);
            else if (view == deud::sub(b, AC_OK))
                deuacaccept(t, b->window);
            else if (view == deud::sub(b, AC_CANCEL))
                deuaccancel(t, b->window);
            else if (view == deud::sub(b, AC_HELP))
                deucxhelp(ui, b->window);
            break;
        case UIEV_TLIST_SELECTION:
            if (view && view == deud::sub(b, AC_LIST)) {
                ui_tlist_attrs a{};
                a.mask = 0x4;
                const bool any = uitlg(t, view, &a) == 0 && a.selectioncnt > 0;
                uitlf(t, &a);
                // Selecting an entry empties the name field and turns Add off, so the dialog is
                // either adding a typed name or removing selected ones.
                if (any) {
                    deud::set_field(c, t, deud::sub(b, AC_NAME), "");
                    deud::enable(c, t, deud::sub(b, AC_ADD), false);
                }
                deud::enable(c, t, deud::sub(b, AC_REMOVE), any);
            }
            break;
        // deuacremove works on the list's selection, not on the index the event carries.
        case UIEV_TLIST_ACTIVATED:
            if (view && view == deud::sub(b, AC_LIST))
                deuacremove(t, b->window);
            break;
        // The reverse of selecting: typing enables Add, disables Remove and drops the selection.
        // Add is enabled even when the field has become empty, and deuacadd then reports the
        // missing name.
        case UIEV_FIELD_CHANGED:
            if (view && view == deud::sub(b, AC_NAME)) {
                deud::enable(c, t, deud::sub(b, AC_ADD), true);
                deud::enable(c, t, deud::sub(b, AC_REMOVE), false);
                if (ui_view *list = deud::sub(b, AC_LIST))
                    uitlda(t, list);
            }
            break;
        default:
            break;
        }
        return std::nullopt;
    };
    // Frees what deuacload created. The pointers are set to null so that running this again would
    // delete nothing twice.
    const auto ending = [&] {
        delete d->current;
        delete d->changes;
        delete d->subject;
        d->current = nullptr;
        d->changes = nullptr;
        d->subject = nullptr;
    };
    // Closing by the frame goes through Cancel and drops the pending changes, while the last
    // argument frees the containers.
    return deud::frame_events(t, event, b, own, [&] { deuaccancel(t, b->window); }, ending);
}
