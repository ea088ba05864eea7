// The program-unit editor window: a source pane over an edit copy of one program unit, the
// compile messages beneath it behind a split bar, the buttons, the status texts and a pop-up
// list of the namespace's units. Observers only mark what changed and queue one update of the
// content view (4110); the window refreshes once per update, however many changes came.
//
// Entry points: deupwload, deupwfind, deupwinstantiate, deupwopen, deupw1open, deupwsyscontext,
// deupwopenunit, deupwset, deupwget, deupwdestroy, deupwshow, and the operations deupwcompile, deupwsave,
// deupwtosave, deupwclose, deupwaccept, deupwcancel, deupwapply, deupwrvert, deupwnextmsg,
// deupwprevmsg, deupwcurrentmsg, deupwrefresh, deupwimport, deupwexport, deupwhstore,
// deupwhrestore, deupwnw, deupwdlete.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "deud.h"
#include "deue.h"
#include "editors_internal.h"
#include "rem_ui.h"

namespace {

// Bits of the editor's flags. MODIFIED and COMPILED mirror what the status labels say, so that
// deupwtextnotify touches the labels only on a change of state. REFRESH and LIST_REFRESH mean an
// update is already queued, and queue tests them for that.
enum : uint8_t {
    SHOWN = 0x01,
    MODAL = 0x02,
    MODIFIED = 0x04,
    COMPILED = 0x08,
    REFRESH = 0x10,
    UNIT_LIST = 0x20,
    LIST_REFRESH = 0x40,
};
// The window's menu command event (8205), its command number in the event's third word.
constexpr uint32_t UIEV_MENU_COMMAND = 8205;
// These are indexes into common.subviews and follow the loading order in deupwload: 0 to 13 from
// the toolbar, 14 to 16 from the content and 17 to 18 from the status bar. Changing a number here
// means changing that order and those counts too.
enum { V_COMPILE = 0, V_APPLY = 1, V_REVERT = 2, V_NEW = 3, V_DELETE = 4, V_CLOSE = 5, V_HELP = 6,
       V_LIST = 13, V_SOURCE = 14, V_SPLIT = 15, V_MESSAGES = 16, V_MODIFIED = 17, V_STATUS = 18 };
// Indexes both the editor's status array and kStatusNames, so the two orders must agree.
enum { T_MODIFIED, T_NOTMODIFIED, T_SUCCCOMPILED, T_NOTCOMPILED, T_ERRORCOMPILED };
// The sum of the three groups that deupwload loads: 14 + 3 + 2.
constexpr uint32_t kSubviews = 19;
constexpr const char *kStatusNames[5] = {"deupw_modified", "deupw_notmodified", "deupw_succcompiled",
                                         "deupw_notcompiled", "deupw_errorcompiled"};

// One window's state. deupwload allocates it as raw memory and zeroes it, so no constructor runs
// and a member that needs one, such as a std::string, cannot be added. The unit member holds the
// last unit of an edit chain, while the unit list holds first units; convert with first_of or
// last_of before comparing them.
struct editor {
    deuwn_descriptor common;
    ui_window *window;
    ui_view *source;
    ui_view *messages;
    char *status[5];
    dep_progunit *unit;
    dep_namespace *ns;
    char *title_format;
    ca_list *observers;
    ca_list *listed;  // the unit list pane's items (its own): a null entry for none
};

int deupweventproc(ut_context *t, ui_event *event, void *data);
int deupwbutton(ut_context *t, ui_event *event, void *data);
int deupwlistselect(ut_context *t, ui_event *event, void *data);
uint32_t deupwunitnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);
uint32_t deupwnsnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);
uint32_t deupwsessnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);
uint32_t deupwtextnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);
uint32_t deupwupdate(ut_context *t, editor *e);
uint32_t deupwtitle(ut_context *t, editor *e);
uint32_t deupwpickunit(ut_context *t, editor *e);

uint32_t extract(ut_context *t, ui_window *window, editor **e, ca_context **c)
{
    return deue::extract_editor(t, window, DEUPW_MODULE, e, c);
}

// An entry the window hands on to its source pane.
uint32_t to_source(ut_context *t, ui_window *window, uint32_t (*entry)(ut_context *, ui_view *))
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    return entry(t, e->source);
}

// Gives null for an index that was not loaded. The cast also turns a negative index into a large
// one, which fails the same test.
ui_view *sub(editor *e, int i)
{
    return uint32_t(i) < e->common.subview_count ? e->common.subviews[i] : nullptr;
}

using deue::enable;
using deue::show_label;
using deue::toolkit_failed;

// Sets the shares of the source pane and the message pane; 100 and 0 close the message pane, 60
// and 40 open it. A window without a usable bar is left alone and counts as success.
uint32_t split(ca_context *c, ut_context *t, editor *e, int16_t first, int16_t second)
{
    ui_view *bar = sub(e, V_SPLIT);
    if (!bar || !deuvwearg(t, bar))
        return 0;
    return deuslslide(c, t, bar, uint32_t(first), uint32_t(second));
}

// The unit's first unit of its edit chain, and its last.
dep_progunit *first_of(ca_context *c, dep_progunit *u) { return u ? deppuzero(c, u) : nullptr; }
// Both helpers accept null, so code for a window without a unit can call them freely.
dep_progunit *last_of(ca_context *c, dep_progunit *u) { return u ? deppulast(c, u) : nullptr; }

ca_list *unit_observers(ca_context *c, dep_progunit *u)
{
    deppu_request r{};
    r.mask1 = 0x80000;
    return deppuget(c, u, &r) == 0 ? r.observers : nullptr;
}

ca_list *ns_observers(ca_context *c, dep_namespace *ns)
{
    depns_request r{};
    r.mask = 0x8;
    return depnsget(c, ns, &r) == 0 ? r.observers : nullptr;
}

ca_list *session_observers(editor *e)
{
    depcx_request r{};
    r.mask0 = 1u << 13;
    return depcxget(e->common.ui->session, &r) == 0 ? r.observers : nullptr;
}

// Registers the editor under its own address as both key and client: the key lets unobserve find
// the entry without knowing the callback, and the client is what editor_of turns back into the
// editor.
uint32_t observe(ca_context *c, ca_list *list, uint32_t events, caob_callback_fn fn, editor *e)
{
    // A null list usually means that the getter just failed, so its error code is passed on.
    if (!list)
        return caxercode(c);
    caob_attributes a{CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT, events, fn,
                      reinterpret_cast<uintptr_t>(e), reinterpret_cast<uintptr_t>(e)};
    return caobappend(c, list, &a);
}

// Removes by key, so it takes off what this editor registered in that list. A null list is
// skipped, which lets teardown continue when a getter fails.
void unobserve(ca_context *c, ca_list *list, editor *e)
{
    if (list)
        caobremove(c, list, reinterpret_cast<uintptr_t>(e));
}

// Queues the one deferred update of the content view, unless one is already pending.
void queue(ut_context *t, editor *e)
{
    // Callers must call this before they set REFRESH or LIST_REFRESH. With the flag set first, the
    // test would find an update pending and none would be requested.
    if (!(e->common.flags & (REFRESH | LIST_REFRESH)))
        uivwup(t, uiwngc(t, e->window));
}

std::string name_of(ca_context *c, dep_progunit *u)
{
    char name[32] = {};
    if (u) {
        deppu_request r{};
        r.mask1 = 0xC000;
        r.name = name;
        r.name_length = 30;
        // A name that cannot be read becomes an empty string and its error is popped, so the title
        // or message being built still appears.
        if (deppuget(c, u, &r) != 0)
            caxerpop(c);
    }
    return name;
}

// The label of a listed unit: its one-line description; the null entry's text without one.
std::string unit_label(editor *e, ca_context *c, dep_progunit *u)
{
    char label[256] = {};
    // The null entry stands for a namespace with no listable unit; see deupwlistfill.
    if (!u) {
        deu::plain_text(e->common.ui, DEUOB_TEXT_NONE, label, sizeof label);
        return label;
    }
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x200000 | 0x400000;
    r.description = label;
    r.description_length = sizeof label - 1;
    if (deppuget(c, u, &r) != 0)
        caxerpop(c);
    return label;
}

// The unit list pane's label callback: an allocated copy, which the pane frees.
char *deupwlistlabel(ca_context *c, ut_context *, ui_view *, uintptr_t item, uintptr_t data)
{
    // The data argument is the editor, registered as label_data in deupwload. The copy includes
    // the terminator, hence size + 1.
    const std::string label = unit_label(reinterpret_cast<editor *>(data), c, reinterpret_cast<dep_progunit *>(item));
    auto *copy = static_cast<char *>(deu::alloc(c, label.size() + 1));
    if (copy)
        std::memcpy(copy, label.c_str(), label.size() + 1);
    return copy;
}

// The items are the program model's units: the list never owns them.
uint32_t deupwlistfree(ca_context *, uintptr_t, uintptr_t) { return 0; }

// Units by name in the language's order, then by kind; a unit whose name cannot be read
// compares equal.
int deupwlistcompare(ca_context *c, uintptr_t key, uintptr_t item, uintptr_t)
{
    auto *a = reinterpret_cast<dep_progunit *>(key);
    auto *b = reinterpret_cast<dep_progunit *>(item);
    // The null entry sorts before any unit: a null key against a unit gives -1, a unit against
    // null gives 1.
    if (!a || !b)
        return a == b ? 0 : a ? 1 : -1;
    deppu_request x{}, y{};
    char na[32] = {}, nb[32] = {};
    x.mask1 = y.mask1 = 0xC000 | 0x10000;
    x.name = na;
    y.name = nb;
    x.name_length = y.name_length = 30;
    if (deppuget(c, a, &x) != 0 || deppuget(c, b, &y) != 0) {
        caxerpop(c);
        return 0;
    }
    // The language comparison decides first, and kind breaks a tie, so that a specification and a
    // body of one name get a fixed order as long as their kinds differ.
    if (int d = deuobcompare(c, reinterpret_cast<uintptr_t>(na), reinterpret_cast<uintptr_t>(nb), 0))
        return d;
    return int(x.kind) - int(y.kind);
}

// The unit list pane's fill callback: the listable units of the window's namespace in name
// order; a namespace without one gives the one null entry.
uint32_t deupwlistfill(ca_context *c, ca_list *items, uintptr_t data)
{
    auto *e = reinterpret_cast<editor *>(data);
    // A window without a namespace skips straight to the null entry.
    if (e->ns) {
        depns_request n{};
        n.mask = 0x20 | 0x400;
        if (depnsget(c, e->ns, &n) != 0)
            return caxercode(c);
        for (int32_t i = 0, k = n.units ? calpnitems(c, n.units) : 0; i < k; ++i) {
            auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, n.units, i));
            if (!u)
                break;
            deppu_request r{};
            r.mask1 = 0x82000000u;
            r.mask2 = 0x600;
            if (deppuget(c, u, &r) != 0)
                return caxercode(c);
            // Leaves out units that have an original or carry the builtin or host flag.
            // deupwsessnotify applies the same three tests before it asks for a list refresh, so a
            // change here belongs there as well.
            if (r.original || r.builtin || r.host_flag)
                continue;
            int32_t at = 0;
            // Only the position is wanted, so the search result is ignored. Inserting each unit at
            // its place keeps the list sorted while it grows, with no sort afterwards.
            calpsearch(c, items, reinterpret_cast<uintptr_t>(u), deupwlistcompare, 0, 0, &at);
            if (calpinsert(c, items, at, reinterpret_cast<uintptr_t>(u)) != 0)
                return caxercode(c);
        }
    }
    // The list is never left empty, so deupwpickunit finds the null entry and can put the window
    // into its state without a unit.
    if (calpnitems(c, items) == 0 && calpinsert(c, items, 0, 0) != 0)
        return caxercode(c);
    return 0;
}

// Rebuilds the unit list from the namespace and shows the window's own unit in it.
uint32_t rebuild_list(ut_context *t, editor *e)
{
    ui_view *list = sub(e, V_LIST);
    if (uint32_t status = deuobrefresh(t, list))
        return status;
    // The refill loses the selection's meaning, so the window's unit is selected again. The list
    // holds first units, hence first_of; without a unit this selects the null entry.
    return deuobsselection(t, list, reinterpret_cast<uintptr_t>(first_of(e->common.ui->context, e->unit)), 0);
}

// Tells whether another visible window edits u, which must be the first unit of its chain because
// the other window's unit is reduced to its first before the comparison. Only windows registered
// as "deupw" are walked, so modal ones do not count.
bool shown_elsewhere(deu_context *ui, editor *self, dep_progunit *u)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    for (int32_t pos = -1;;) {
        // The walk starts with mode 0 while pos is negative and goes on with mode 1 from the
        // position the last call left.
        ui_window *w = deucxwtraverse(ui, "deupw", pos < 0 ? 0 : 1, &pos);
        if (!w)
            return false;
        editor *other = nullptr;
        ca_context *oc = nullptr;
        // A window whose editor cannot be extracted is passed over, as is the asking window
        // itself.
        if (extract(t, w, &other, &oc) != 0 || other == self)
            continue;
        if ((other->common.flags & SHOWN) && other->unit && first_of(c, other->unit) == u)
            return true;
    }
}

// The same walk as shown_elsewhere, but it returns the window so that the caller can raise it.
ui_window *window_showing(deu_context *ui, editor *self, dep_progunit *u)
{
    ca_context *c = ui->context;
    for (int32_t pos = -1;;) {
        ui_window *w = deucxwtraverse(ui, "deupw", pos < 0 ? 0 : 1, &pos);
        if (!w)
            return nullptr;
        editor *other = nullptr;
        ca_context *oc = nullptr;
        if (extract(ui->toolkit, w, &other, &oc) != 0 || other == self)
            continue;
        if ((other->common.flags & SHOWN) && other->unit && first_of(c, other->unit) == u)
            return w;
    }
}

// Puts a unit, or none, into the window and brings everything that depends on it into line: source
// pane, observers, messages, namespace, list, labels, title and placement. It registers on the new
// unit without leaving an old one, so callers release the old unit first through deupwcancel.
uint32_t set_unit(ut_context *t, editor *e, dep_progunit *unit)
{
    ca_context *c = e->common.ui->context;
    if (unit) {
        deupf_request p{};
        p.mask = 0x1;
        p.unit = unit;
        if (uint32_t status = deupfset(t, e->source, &p))
            return status;
        // Read after deupfset, because the pane works on an edit copy and the last unit of the
        // chain is the one the window must follow.
        e->unit = last_of(c, unit);
        if (uint32_t status = observe(c, unit_observers(c, e->unit), 0x906, deupwunitnotify, e))
            return status;
        if (e->messages) {
            // deubpset takes a list of units, so a temporary list with this single unit is built
            // and destroyed again right after the call, before its status is looked at.
            ca_list *one = calpcreate(c, 0, nullptr);
            if (!one)
                return caxercode(c);
            calpinsert(c, one, 0, reinterpret_cast<uintptr_t>(e->unit));
            deubp_request m{};
            m.mask = 0x4;
            m.units = one;
            const uint32_t status = deubpset(t, e->messages, &m);
            calpdestroy(c, one);
            if (status)
                return status;
        }
        deppu_request r{};
        r.mask1 = 0x80000000u;
        r.mask2 = 0x800000;
        if (deppuget(c, e->unit, &r) != 0)
            return caxercode(c);
        // The observer moves only when the namespace really changes. Without this test, opening a
        // second unit of the same namespace would register the window twice.
        if (r.target_namespace != e->ns) {
            if (e->ns)
                unobserve(c, ns_observers(c, e->ns), e);
            if (r.target_namespace) {
                if (uint32_t status = observe(c, ns_observers(c, r.target_namespace), 0x4, deupwnsnotify, e))
                    return status;
            }
            e->ns = r.target_namespace;
        }
    } else {
        // The namespace is kept, so the list can still offer its other units.
        e->unit = nullptr;
    }
    if (e->common.flags & UNIT_LIST) {
        if (uint32_t status = rebuild_list(t, e))
            return status;
    }
    if (uint32_t status = deupwupdate(t, e))
        return status;
    if (uint32_t status = deupwtitle(t, e))
        return status;
    // Comes after deupwtitle on purpose: a title kept in the unit's placement record replaces the
    // one just built.
    if (uint32_t status = deupwhrestore(t, e->window))
        return status;
    // Tells the window's own observers, with event 1, that the unit changed; deupwclose sends
    // event 2 on the same list.
    return caoblnotify(c, e->observers, reinterpret_cast<uintptr_t>(e->window), 1);
}

// Brings the controls into line with the unit's present state and sets MODIFIED and COMPILED to
// match. It reads everything afresh from the unit, so it can be called at any time, directly from
// set_unit or later from deferred_update.
uint32_t deupwupdate(ut_context *t, editor *e)
{
    ca_context *c = e->common.ui->context;
    uint32_t status = 0;
    // Keeps the first failure and lets the remaining steps run, so one control that cannot be set
    // does not leave the others showing an old state.
    auto step = [&](uint32_t s) {
        if (!status)
            status = s;
    };
    if (!e->unit) {
        for (int v : {V_APPLY, V_REVERT, V_COMPILE})
            step(enable(c, t, sub(e, v), false));
        if (e->common.flags & UNIT_LIST)
            step(enable(c, t, sub(e, V_DELETE), false));
        step(show_label(c, t, sub(e, V_MODIFIED), ""));
        step(show_label(c, t, sub(e, V_STATUS), ""));
        // Without a unit there can be no messages, so the whole area goes to the source pane.
        step(split(c, t, e, 100, 0));
        ui_tedit_attrs a{};
        a.mask = 0x20 | 0x08;
        a.value = ui_string{const_cast<char *>(""), -1, 0};
        a.editable = 0;
        if (int failed = uites(t, e->source, &a))
            step(toolkit_failed(c, failed));
        if (e->common.flags & UNIT_LIST)
            step(rebuild_list(t, e));
        step(deupwtitle(t, e));
        // deupwtosave reads MODIFIED, so clearing it here keeps an empty window from asking
        // whether to save.
        e->common.flags &= uint8_t(~(MODIFIED | COMPILED));
        return status;
    }
    if (e->common.flags & UNIT_LIST)
        step(enable(c, t, sub(e, V_DELETE), true));
    deppu_request r{};
    r.mask1 = 0x1 | 0x20 | 0x100000 | 0x200000 | 0x80000000u;
    r.mask2 = 0x10 | 0x80000;
    if (deppuget(c, e->unit, &r) != 0)
        return caxercode(c);
    const bool read_only = r.host_flag2 != 0;
    const bool modified = r.modified != 0;
    // Worked out now because r.messages may not be used after deppufreerequest below.
    const bool has_messages = r.messages && calpnitems(c, r.messages) > 0;
    {
        ui_tedit_attrs a{};
        a.mask = 0x08;
        a.editable = read_only ? 0 : 1;
        if (int failed = uites(t, e->source, &a))
            step(toolkit_failed(c, failed));
    }
    // The status texts exist only when their label views do, so an entry can be null and is then
    // taken as empty.
    std::string shown = e->status[modified ? T_MODIFIED : T_NOTMODIFIED] ? e->status[modified ? T_MODIFIED : T_NOTMODIFIED] : "";
    if (read_only) {
        char format[80] = {}, out[129] = {};
        deu::plain_text(e->common.ui, DEUPW_ERR_NO_UNIT, format, sizeof format);
        const char *args[] = {shown.c_str()};
        if (dexstprintf(c, out, sizeof out, format, args, 1, nullptr, 0) != 0)
            caxerpop(c);
        // For a read-only unit the status text is placed inside a longer message. If the
        // formatting fails, its error is popped and whatever out holds is shown.
        shown = out;
    }
    step(show_label(c, t, sub(e, V_MODIFIED), shown.c_str()));
    step(enable(c, t, sub(e, V_APPLY), modified));
    step(enable(c, t, sub(e, V_REVERT), modified));
    if (modified)
        e->common.flags |= MODIFIED;
    else
        e->common.flags &= uint8_t(~MODIFIED);
    // Code takes precedence: a unit with code is shown as compiled whatever compiled_flag says.
    // Without code, the flag set means a compilation with errors, and the flag clear means not
    // compiled.
    int which = T_NOTCOMPILED;
    if (r.has_code)
        which = T_SUCCCOMPILED;
    else if (r.compiled_flag)
        which = T_ERRORCOMPILED;
    step(show_label(c, t, sub(e, V_STATUS), e->status[which]));
    if (which == T_SUCCCOMPILED)
        e->common.flags |= COMPILED;
    else
        e->common.flags &= uint8_t(~COMPILED);
    // The unit's source length (attribute 0x2) is its text's length without the terminator.
    step(enable(c, t, sub(e, V_COMPILE), r.main_length > 0 && !read_only));
    // Releases what the request fetched; the fields used after this point were copied into locals
    // beforehand.
    deppufreerequest(c, &r);
    if (has_messages) {
        // The pane opens when it has no room on the screen; the bar's shares are only what a
        // drag last left, and stand at their first values in a window never split.
        ui_view *bar = sub(e, V_SPLIT);
        ui_view_attrs pane{};
        pane.mask = UIVA_SIZE;
        // Opens the pane only at height 0, so a split that the user has dragged to another place
        // is left as it is.
        if (bar && deuvwearg(t, bar) && e->messages && uivwg(t, e->messages, &pane) == 0 && pane.height == 0) {
            step(split(c, t, e, 60, 40));
            ui_tedit_attrs a{};
            a.mask = 0x04;
            // Writes the cursor position back unchanged after the source pane has shrunk, so the
            // pane handles the position again at its new size. A failure here is ignored.
            if (uiteg(t, e->source, &a) == 0)
                uites(t, e->source, &a);
        }
    } else {
        step(split(c, t, e, 100, 0));
    }
    return status;
}

uint32_t deupwtitle(ut_context *, editor *e)
{
    ca_context *c = e->common.ui->context;
    // A window without a unit gets an empty name in its title.
    const std::string name = name_of(c, e->unit);
    char text[80] = {};
    deu::plain_text(e->common.ui, DEUPW_ERR_NOMEM, text, sizeof text);
    return deucxwsettitle(e->common.ui, e->window, e->title_format, text, name.c_str());
}

// Gives the window the first listed unit that no other visible window edits, or the null entry if
// that comes first. If every unit is taken, the window closes and DEUPW_ERR_CLOSED is pushed, so
// the caller knows that it has no window to work on. That code is a signal, which drop_closed
// removes.
uint32_t deupwpickunit(ut_context *t, editor *e)
{
    ca_context *c = e->common.ui->context;
    for (int32_t i = 0, n = e->listed ? calpnitems(c, e->listed) : 0; i < n; ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, e->listed, i));
        if (!u || !shown_elsewhere(e->common.ui, e, u))
            return set_unit(t, e, u);
    }
    if (deupwclose(t, e->window) == 0) {
        caxerpush(c, DEUPW_ERR_CLOSED, 0, nullptr);
        return DEUPW_ERR_CLOSED;
    }
    return caxercode(c);
}

void drop_closed(ca_context *c)
{
    // Pops the error only when it is the closing signal; a real failure stays on the stack to be
    // reported.
    if (caxernerrors(c) > 0 && caxercode(c) == DEUPW_ERR_CLOSED)
        caxerpop(c);
}

// ---- observers -------------------------------------------------------------------------------

editor *editor_of(uintptr_t client) { return reinterpret_cast<editor *>(client); }

// Runs while the program model is changing, so it mostly records what to redo and leaves the work
// to deferred_update. The title is the exception and is rebuilt at once.
uint32_t deupwunitnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    editor *e = editor_of(client);
    ut_context *t = e->common.ui->toolkit;
    if (events & 0x100) {
        // Event 0x100 ends the unit, so the pointer is dropped at once and not looked at again.
        // With a unit list, LIST_REFRESH makes deferred_update pick another unit for the window.
        e->unit = nullptr;
        queue(t, e);
        e->common.flags |= REFRESH;
        if (e->common.flags & UNIT_LIST)
            e->common.flags |= LIST_REFRESH;
        return 0;
    }
    if (events & (0x2 | 0x4 | 0x800)) {
        // The order matters: queue looks at the flags, so it comes before the flag is set.
        queue(t, e);
        e->common.flags |= REFRESH;
    }
    if (events & 0x800) {
        if (uint32_t status = deupwtitle(t, e))
            return status;
        if (e->common.flags & UNIT_LIST) {
            // REFRESH was set just above, as 0x800 is in both tests, so this call requests nothing
            // more. One update then serves both flags.
            queue(t, e);
            e->common.flags |= LIST_REFRESH;
        }
    }
    (void)c;
    return 0;
}

uint32_t deupwnsnotify(ca_context *, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    editor *e = editor_of(client);
    if (!(events & 0x4))
        return 0;
    ut_context *t = e->common.ui->toolkit;
    // The unit is released without a question about unsaved text, because its namespace will not
    // be there to save it to. That also clears e->unit, so deupwclose below does not ask either.
    if (e->unit)
        deupwcancel(t, e->window);
    // The namespace is going: nothing of it may be observed or listed any more.
    e->ns = nullptr;
    return deupwclose(t, e->window);
}

// Watches the session for units that come, go or change, and asks for a list refresh when one of
// them belongs in this window's list. deupwshow registers it and deupwclose removes it, in windows
// with a unit list only.
uint32_t deupwsessnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    editor *e = editor_of(client);
    auto *u = reinterpret_cast<dep_progunit *>(argument);
    if (!(events & 0x71) || !u)
        return 0;
    deppu_request r{};
    r.mask1 = 0x82000000u;
    r.mask2 = 0x800000 | 0x200 | 0x400;
    if (deppuget(c, u, &r) != 0) {
        // A unit that cannot be read is ignored, and its error popped, since nobody asked for this
        // query.
        caxerpop(c);
        return 0;
    }
    if (r.target_namespace == e->ns && !r.original && !r.builtin && !r.host_flag) {
        queue(e->common.ui->toolkit, e);
        e->common.flags |= LIST_REFRESH;
    }
    return 0;
}

// Called for changes of the source pane's text, possibly at each keystroke, so it does the work
// only on the first change after a clean state. Typing ten characters sets the modified label
// once, because the flags stop the other nine.
uint32_t deupwtextnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    editor *e = editor_of(client);
    ut_context *t = e->common.ui->toolkit;
    if (!(events & 0x1))
        return 0;
    if (!(e->common.flags & MODIFIED)) {
        show_label(c, t, sub(e, V_MODIFIED), e->status[T_MODIFIED]);
        for (int v : {V_APPLY, V_REVERT, V_COMPILE})
            enable(c, t, sub(e, v), true);
        e->common.flags |= MODIFIED;
    }
    if (e->common.flags & COMPILED) {
        // The code no longer matches the text, so the status falls back to not compiled until
        // deupwupdate reads the unit again.
        show_label(c, t, sub(e, V_STATUS), e->status[T_NOTCOMPILED]);
        e->common.flags &= uint8_t(~COMPILED);
    }
    return 0;
}

void deupwmsgshow(ca_context *c, uintptr_t data, ui_view *, dep_progunit *, dep_message *message)
{
    ut_context *t = deue::toolkit_of(c);
    // Here data is the source pane, handed over as selection_data in deupwload: choosing a message
    // moves the source to its place.
    if (t && message)
        deupfshow(t, reinterpret_cast<ui_view *>(data), message);
}

// ---- events ----------------------------------------------------------------------------------

void deferred_update(ut_context *t, editor *e)
{
    ca_context *c = e->common.ui->context;
    // The list goes first, because picking another unit changes what the refresh below has to
    // show.
    if ((e->common.flags & SHOWN) && (e->common.flags & LIST_REFRESH)) {
        if (rebuild_list(t, e) != 0)
            return;
        // Runs when the unit was destroyed. deupwcancel sets REFRESH alone, so a cancelled window
        // stays empty. If every other unit is taken the window has closed itself: the signal is
        // dropped and both flags are cleared.
        if (!e->unit && deupwpickunit(t, e) != 0) {
            drop_closed(c);
            e->common.flags &= uint8_t(~(REFRESH | LIST_REFRESH));
            return;
        }
    }
    if ((e->common.flags & SHOWN) && (e->common.flags & REFRESH)) {
        if (deupwupdate(t, e) != 0)
            return;
    }
    // Cleared only at the end, so observers that fire during the refresh find an update pending
    // and do not queue another.
    e->common.flags &= uint8_t(~(REFRESH | LIST_REFRESH));
}

int deupweventproc(ut_context *t, ui_event *event, void *data)
{
    auto *e = static_cast<editor *>(data);
    // The chained handler sees each event first, and its result does not stop the editor's own
    // handling.
    if (e->common.chained)
        e->common.chained(t, event, reinterpret_cast<void *>(e->common.chained_data));
    deu_context *ui = e->common.ui;
    ca_context *c = ui->context;
    switch (event->word[0]) {
    case UIEV_WIN_KEY: {
        int32_t handled = 0;
        const int32_t command = deucxkmatch(ui, reinterpret_cast<const ut_key *>(event->word[2]), &handled);
        switch (command) {
        case 1: deupwaccept(t, e->window); break;
        case 2: deupwcancel(t, e->window); break;
        case 3: deupwcompile(t, e->window); break;
        case 4: deupwapply(t, e->window); break;
        case 5: deupwrvert(t, e->window); break;
        // Moving past the last or first message, or any other failure, only sounds the bell here.
        case 7: if (deupwprevmsg(t, e->window) != 0) uiwsbl(t); break;
        case 8: if (deupwnextmsg(t, e->window) != 0) uiwsbl(t); break;
        default: break;
        }
        break;
    }
    case UIEV_WIN_CLOSED:
    case DEU_EV_CLOSE:
        // The test keeps a window that is already closed from running the close sequence again.
        if (e->common.flags & SHOWN)
            deupwclose(t, e->window);
        break;
    case UIEV_WIN_DESTROY:
    case DEU_EV_DESTROY: {
        // The same handler serves the window and its content view, so a nested or second destroy
        // event is possible; a null window marks a teardown already under way.
        if (!e->window)
            break;
        // The editor is removed from each list before it is freed, since a later notice would
        // otherwise reach freed memory.
        if (e->unit)
            unobserve(c, unit_observers(c, e->unit), e);
        if (e->ns)
            unobserve(c, ns_observers(c, e->ns), e);
        unobserve(c, session_observers(e), e);
        for (char *&s : e->status)
            deu::release(c, s);
        deu::release(c, e->title_format);
        caobldestroy(c, e->observers);
        ui_window *window = e->window;
        // The handlers are taken off both the window and its content view before the editor is
        // freed, because both were given its address. Nothing may touch e after deuwnfree, hence
        // the direct return.
        e->window = nullptr;
        remuwse(t, window, 0, nullptr, nullptr);
        remuvse(t, uiwngc(t, window), 0, nullptr, nullptr);
        deuwnfree(c, &e->common);
        return 0;
    }
    case UIEV_UPDATE:
        deferred_update(t, e);
        break;
    case UIEV_WIN_ACTIVATED:
        deue::source_window_activated(ui, t, e->window, e->source);
        break;
    case UIEV_WIN_DEACTIVATED:
        deue::source_window_deactivated(t, e->window);
        break;
    case UIEV_WIN_SHOWN:
        // deupwshow sets SHOWN before it shows the window, so this branch serves a window that was
        // shown by some other path.
        if (!(e->common.flags & SHOWN)) {
            e->common.flags |= SHOWN;
            deucxwopen(ui, e->window);
            uifst(t, e->source);
        }
        break;
    case DEU_EV_TITLES:
        if (e->common.flags & SHOWN)
            deupwtitle(t, e);
        break;
    case UIEV_MENU_COMMAND:
        // Import and export work on the source pane; the search commands open the search
        // dialog on it, in the current unit (24658) or through the namespace (24659).
        if (event->word[2] == 24656) {
            deupwimport(t, e->window);
        } else if (event->word[2] == 24657) {
            deupwexport(t, e->window);
        } else if (event->word[2] == 24658 || event->word[2] == 24659) {
            deucx_request f{};
            f.mask = 0x40000;
            f.current_field = e->source;
            // The search works on the current field, so the source pane must be made current
            // before the dialog opens. Command 24659 sets all_units, 24658 leaves it off.
            deucxset(ui, &f);
            deusr_request r{};
            r.mask = 0x40;
            r.all_units = event->word[2] == 24659;
            deusropen(ui, &r);
        }
        deucxperrors(ui, 1);
        break;
    default:
        break;
    }
    return 0;
}

int deupwbutton(ut_context *t, ui_event *event, void *data)
{
    auto *e = static_cast<editor *>(data);
    if (event->word[0] != UIEV_BUTTON_PRESSED)
        return 0;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    ui_window *w = e->window;
    // Buttons are told apart by their view. An absent button is null in the table and so does not
    // match the view of a real press.
    if (view == sub(e, V_COMPILE)) {
        deupwcompile(t, w);
    } else if (view == sub(e, V_APPLY)) {
        deupwapply(t, w);
    } else if (view == sub(e, V_REVERT)) {
        deupwrvert(t, w);
    } else if (view == sub(e, V_NEW)) {
        deupwnw(t, w);
    } else if (view == sub(e, V_DELETE)) {
        deupwdlete(t, w);
    } else if (view == sub(e, V_CLOSE)) {
        deupwclose(t, w);
    } else if (view == sub(e, V_HELP)) {
        deucxhelp(e->common.ui, w);
    } else {
        return 0;
    }
    // Operations leave their errors on the stack; they are shown here, once, after the button's
    // work is done. An unknown view returned earlier and reports nothing.
    deucxperrors(e->common.ui, 1);
    return 0;
}

void select_own(ut_context *t, editor *e)
{
    ca_context *c = e->common.ui->context;
    // Puts the list back on the unit the window still edits, after a choice that was not carried
    // out.
    deuobsselection(t, sub(e, V_LIST), reinterpret_cast<uintptr_t>(first_of(c, e->unit)), 0);
}

// Changes the window to the unit chosen in the list. The old unit is asked about and released
// before the new one is set, and until then any refusal leaves the window on its old unit.
int deupwlistselect(ut_context *t, ui_event *event, void *data)
{
    auto *e = static_cast<editor *>(data);
    if (event->word[0] != UIEV_POPLIST_VALUE)
        return 0;
    deu_context *ui = e->common.ui;
    ca_context *c = ui->context;
    uintptr_t item = 0;
    if (deuobgselection(t, sub(e, V_LIST), &item) != 0) {
        deucxperrors(ui, 1);
        return 0;
    }
    auto *chosen = reinterpret_cast<dep_progunit *>(item);
    // The list gives a first unit and the editor holds a last one, so last_of is needed to see
    // that the choice is the unit already open.
    if (chosen && last_of(c, chosen) == e->unit)
        return 0;
    // A unit is edited in one visible window at a time: the other window is raised and a message
    // names the unit. The null entry cannot be open elsewhere and skips the search.
    if (ui_window *other = chosen ? window_showing(ui, e, chosen) : nullptr) {
        caxer1push(c, DEUPW_ERR_EDITED, name_of(c, chosen).c_str());
        uiwnra(t, other);
        select_own(t, e);
        deucxperrors(ui, 1);
        return 0;
    }
    if (e->unit) {
        // Any nonzero answer stops the change, including 3, which means the user chose to go on
        // editing.
        if (deupwtosave(t, e->window) != 0) {
            select_own(t, e);
            deucxperrors(ui, 1);
            return 0;
        }
        if (deupwcancel(t, e->window) != 0) {
            deucxperrors(ui, 1);
            return 0;
        }
    }
    deupw_request r{};
    r.mask = 0x80;
    r.set_unit = chosen ? last_of(c, chosen) : nullptr;
    if (deupwset(t, e->window, &r) != 0)
        deucxperrors(ui, 1);
    return 0;
}

void destroy_failed_load(deu_context *ui, ui_window *window, editor *e)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    // The editor is null when its own allocation failed; then only the window has to go. Otherwise
    // the handlers come off and the memory is released before uiwnd, so destroying the window
    // cannot call deupweventproc with a freed editor.
    if (e) {
        if (e->observers)
            caobldestroy(c, e->observers);
        for (char *&s : e->status)
            deu::release(c, s);
        remuwse(t, window, 0, nullptr, nullptr);
        deuwnfree(c, &e->common);
    }
    remuwdp(t, window);
    if (int status = uiwnd(t, window))
        toolkit_failed(c, status);
}

bool is_modal(const deupw_request *r) { return r && (r->mask & 0x100000) && r->modal; }

uint32_t deupwmatch(ca_context *c, ui_window *window, uintptr_t argument)
{
    ut_context *t = deue::toolkit_of(c);
    editor *e = nullptr;
    ca_context *own = nullptr;
    if (!t || extract(t, window, &e, &own) != 0)
        return 0;
    auto *u = reinterpret_cast<dep_progunit *>(argument);
    // A null unit looks for a window without one, which is how deupwinstantiate finds an empty
    // window to use again.
    if (!u)
        return e->unit == nullptr;
    return e->unit && e->unit == last_of(c, u);
}

// Adapts this editor's functions to the shared template deue::open_editor, which deupwopen uses.
struct kind {
    using request = deupw_request;
    static ui_window *instantiate(deu_context *ui, request *r) { return deupwinstantiate(ui, r); }
    static uint32_t show(ut_context *t, ui_window *w) { return deupwshow(t, w); }
};

}  // namespace

// Builds a new window, hidden, in a fixed order: subviews, panes, status texts, handlers,
// attributes and last the unit list. After the editor exists each failure goes through fail, which
// destroys the window and returns null with the error left on the stack.
ui_window *deupwload(deu_context *ui, deupw_request *r)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    const bool modal = is_modal(r);
    const char *name = modal ? "deupw_modal" : "deupw";
    ui_window *window = deucxwload(ui, name);
    if (!window)
        return nullptr;
    // Import and Export are commands of the main menu that the active editor carries out.
    if (!modal)
        deu_editor_menu_bar(ui, window);
    auto *e = static_cast<editor *>(deu::alloc(c, sizeof(editor)));
    if (!e) {
        caxerpush(c, DEUPW_ERR_NOMEM, 0, nullptr);
        destroy_failed_load(ui, window, nullptr);
        return nullptr;
    }
    // Zeroing comes before any step that can fail, because destroy_failed_load tests and releases
    // the pointers in it.
    std::memset(e, 0, sizeof *e);
    e->common.ui = ui;
    e->common.module = DEUPW_MODULE;
    e->common.flags = modal ? MODAL : 0;
    e->window = window;
    e->observers = calpcreate(c, 0, nullptr);
    auto fail = [&]() -> ui_window * {
        destroy_failed_load(ui, window, e);
        return nullptr;
    };
    if (!e->observers)
        return fail();
    // Fourteen subviews below the toolbar, three below the content, two below the status bar;
    // a window without one of those parts has none of its subviews.
    ui_view *tools = uiwnght(t, window);
    // Without a toolbar the 14 loads are still made, on the content view, so that V_SOURCE stays
    // at index 14; the entries are then set to null. The status bar's two are treated in the same
    // way.
    if (deuwnloadsubviews(ui, tools ? tools : uiwngc(t, window), &e->common, 14) != 0)
        return fail();
    if (!tools)
        for (uint32_t i = 0; i < 14; ++i)
            e->common.subviews[i] = nullptr;
    if (deuwnloadsubviews(ui, uiwngc(t, window), &e->common, 3) != 0)
        return fail();
    ui_view *status_bar = uiwngst(t, window);
    if (deuwnloadsubviews(ui, status_bar ? status_bar : uiwngc(t, window), &e->common, 2) != 0)
        return fail();
    if (!status_bar)
        e->common.subviews[V_MODIFIED] = e->common.subviews[V_STATUS] = nullptr;
    if (deusuwnsuppress(ui, DEUPW_MODULE, e->common.subviews, kSubviews) != 0)
        return fail();
    e->source = sub(e, V_SOURCE);
    // The source pane is the one subview an editor cannot do without; the message pane, the bar
    // and the buttons may be absent.
    if (!e->source || deupfinit(ui, e->source, nullptr) != 0)
        return fail();
    deupf_request pr{};
    pr.mask = 0x100;
    if (deupfget(t, e->source, &pr) != 0 || observe(c, pr.observers, 0x1, deupwtextnotify, e) != 0)
        return fail();
    if (ui_view *m = sub(e, V_MESSAGES)) {
        deubp_request b{};
        b.mask = 0x1 | 0x2;
        // The source pane travels as the selection data, which deupwmsgshow receives when a
        // message is chosen.
        b.selection_data = reinterpret_cast<uintptr_t>(e->source);
        b.select = deupwmsgshow;
        if (deubpinit(ui, m, &b) != 0)
            return fail();
        e->messages = m;
    }
    if (ui_view *bar = sub(e, V_SPLIT)) {
        deusl_request s{};
        s.mask = 0x2 | 0x4 | 0x8;
        s.first = e->source;
        s.second = e->messages;
        s.first_extent = 60;
        s.second_extent = 40;
        // The bar needs both panes, so it is set up only when there is a message pane. The shares
        // of 60 and 40 are those deupwupdate uses when it opens the pane for messages.
        if (e->messages && deuslinit(ui, bar, &s) != 0)
            return fail();
    }
    if (sub(e, V_MODIFIED)) {
        for (int k : {T_MODIFIED, T_NOTMODIFIED}) {
            uint32_t length = 0;
            // Loaded only when the label exists; otherwise the entries stay null, which show_label
            // and deupwupdate accept.
            if (deucxsload(ui, kStatusNames[k], &e->status[k], &length) != 0)
                return fail();
        }
    }
    if (sub(e, V_STATUS)) {
        for (int k : {T_SUCCCOMPILED, T_NOTCOMPILED, T_ERRORCOMPILED}) {
            uint32_t length = 0;
            if (deucxsload(ui, kStatusNames[k], &e->status[k], &length) != 0)
                return fail();
        }
    }
    if (int status = remuwse(t, window, 0, deupweventproc, e)) {
        toolkit_failed(c, status);
        return fail();
    }
    // The content view needs the handler too, since queue asks for updates of that view and not of
    // the window.
    if (int status = remuvse(t, uiwngc(t, window), 0, deupweventproc, e)) {
        toolkit_failed(c, status);
        return fail();
    }
    for (int i = V_COMPILE; i <= V_HELP; ++i) {
        if (ui_view *b = sub(e, i)) {
            ui_view_attrs a{};
            a.mask = UIVA_CALLBACK;
            a.callback = deupwbutton;
            a.user_data = e;
            if (int status = uivws(t, b, &a)) {
                toolkit_failed(c, status);
                return fail();
            }
        }
    }
    // The toolbar and the status bar hold subviews as well: their trees are mapped with the
    // content's.
    uivwmt(t, uiwngc(t, window));
    if (tools)
        uivwmt(t, tools);
    if (status_bar)
        uivwmt(t, status_bar);
    deupw_request none{};
    deupw_request first = r ? *r : none;
    // The unit is held back from this first call and set after deucxwinit. By then the title
    // format and the other attributes are in place, and set_unit can build the title from them.
    first.mask &= ~0x80u;
    if (deupwset(t, window, &first) != 0 || deucxwinit(ui, window, DEUPW_MODULE, 1) != 0)
        return fail();
    if (r && (r->mask & 0x80)) {
        deupw_request unit_only = *r;
        unit_only.mask = 0x80;
        if (deupwset(t, window, &unit_only) != 0)
            return fail();
    }
    if (ui_view *list = sub(e, V_LIST)) {
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        if (int status = uivwg(t, list, &a)) {
            toolkit_failed(c, status);
            return fail();
        }
        // A list that already has a callback belongs to other code, so it is left alone and
        // UNIT_LIST stays off.
        if (!a.callback) {
            deuob_request pane{};
            pane.mask = 0x9E;
            pane.fill = deupwlistfill;
            pane.label = deupwlistlabel;
            pane.free_item = deupwlistfree;
            pane.chained = deupwlistselect;
            // All four callbacks get the editor as their data.
            pane.fill_data = pane.label_data = pane.free_data = pane.chained_data = reinterpret_cast<uintptr_t>(e);
            pane.compare = deupwlistcompare;
            if (deuobinit(ui, list, &pane) != 0)
                return fail();
            deuob_request items{};
            items.mask = 0x1;
            deuobget(t, list, &items);
            e->listed = items.items;
            // Set only after the pane is ready, because with this flag on, set_unit and
            // deupwupdate rebuild the list.
            e->common.flags |= UNIT_LIST;
            if (!(e->common.flags & (REFRESH | LIST_REFRESH))) {
                uivwup(t, uiwngc(t, window));
                e->common.flags |= LIST_REFRESH;
            }
        }
    }
    // The window joins the named windows last, so a search does not find one that is half built.
    if (deucxwappend(ui, name, window) != 0)
        return fail();
    return window;
}

ui_window *deupwfind(deu_context *ui, int32_t modal, dep_progunit *unit)
{
    return deucxwfind(ui, modal ? "deupw_modal" : "deupw", deupwmatch, reinterpret_cast<uintptr_t>(unit));
}

ui_window *deupwinstantiate(deu_context *ui, deupw_request *r)
{
    ca_context *c = ui->context;
    const int32_t modal = is_modal(r) ? 1 : 0;
    if (r && (r->mask & 0x80) && r->set_unit) {
        if (ui_window *w = deupwfind(ui, modal, r->set_unit))
            return w;
    }
    ui_window *w = deupwfind(ui, modal, nullptr);
    if (!w)
        return deupwload(ui, r);
    if (deucxwinit(ui, w, DEUPW_MODULE, 0) != 0 || (r && deupwset(ui->toolkit, w, r) != 0)) {
        // If setting the attributes ended with the window closing itself, the caller gets null
        // without an error; any other failure stays on the stack.
        drop_closed(c);
        return nullptr;
    }
    return w;
}

ui_window *deupwopen(deu_context *ui, deupw_request *r) { return deue::open_editor<kind>(ui, r); }

// Opens a unit in a shared window instead of a new one. It prefers the window that already holds
// the unit, then the first "deupw" window, and loads one only if there is none. The shared
// window's old unit is asked about and released before the request is applied.
ui_window *deupw1open(deu_context *ui, deupw_request *r)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    const int32_t modal = is_modal(r) ? 1 : 0;
    ui_window *w = nullptr;
    if (r && (r->mask & 0x80) && r->set_unit)
        w = deupwfind(ui, modal, r->set_unit);
    if (!w) {
        int32_t pos = 0;
        w = deucxwtraverse(ui, "deupw", 0, &pos);
        if (!w) {
            w = deupwload(ui, r);
            if (!w)
                return nullptr;
        } else {
            editor *e = nullptr;
            ca_context *own = nullptr;
            if (extract(t, w, &e, &own) != 0)
                return nullptr;
            if ((e->common.flags & SHOWN) && e->unit) {
                if (deupwtosave(t, w) != 0)
                    return nullptr;
                if (deupwcancel(t, w) != 0)
                    return nullptr;
            } else if (!(e->common.flags & SHOWN)) {
                if (deucxwinit(ui, w, DEUPW_MODULE, 0) != 0)
                    return nullptr;
            }
            if (r && deupwset(t, w, r) != 0) {
                drop_closed(c);
                return nullptr;
            }
        }
    }
    return deupwshow(t, w) == 0 ? w : nullptr;
}

uint32_t deupwopenunit(deu_context *ui, dep_progunit *unit, int32_t new_window)
{
    ca_context *c = ui->context;
    deupw_request r{};
    r.mask = 0x80;
    r.set_unit = unit;
    if (new_window ? deupwopen(ui, &r) : deupw1open(ui, &r))
        return 0;
    // A user who cancelled the shared window's question leaves nothing to report.
    return caxernerrors(c) ? caxercode(c) : 0;
}

ca_context *deupwsyscontext(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    return extract(t, window, &e, &c) == 0 ? c : nullptr;
}

// Applies the attributes named in the mask, in the order below. The unit comes first and the
// namespace last, so a request with both gets its namespace from the unit.
uint32_t deupwset(ut_context *t, ui_window *window, const deupw_request *r)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    if (r->mask & 0x80) {
        if (uint32_t status = set_unit(t, e, r->set_unit))
            return status;
    }
    if (r->mask & 0x400)
        e->common.client = r->client;
    if (r->mask & 0x200) {
        e->common.chained = r->chained;
        e->common.chained_data = r->chained_data;
    }
    if ((r->mask & 0x200000) && e->messages) {
        deubp_request b{};
        b.mask = 0x20;
        b.highlight = r->highlight;
        if (uint32_t status = deubpset(t, e->messages, &b))
            return status;
    }
    if (r->mask & 0x400000) {
        // The old format is released and the pointer cleared before the copy, so a failed
        // allocation leaves no pointer to freed memory. A null format in the request just removes
        // the present one.
        deu::release(c, e->title_format);
        e->title_format = nullptr;
        if (r->title_format) {
            const size_t n = (r->mask & 0x800000) ? r->title_length : std::strlen(r->title_format);
            e->title_format = deu::copy_text(c, r->title_format, n);
            if (!e->title_format)
                return caxercode(c);
        }
    }
    if (r->mask & 0x2000000) {
        // A unit fixes the window's namespace, so the request is passed over while there is one.
        if (e->unit)
            return caxernerrors(c) ? caxercode(c) : 0;
        if (r->ns != e->ns) {
            if (e->ns)
                unobserve(c, ns_observers(c, e->ns), e);
            if (r->ns) {
                if (uint32_t status = observe(c, ns_observers(c, r->ns), 0x4, deupwnsnotify, e))
                    return status;
            }
            e->ns = r->ns;
            if (e->common.flags & UNIT_LIST) {
                if (uint32_t status = rebuild_list(t, e))
                    return status;
                // With a list the window goes on to the first free unit of the new namespace, and
                // closes if there is none; without a list it is shown empty.
                return deupwpickunit(t, e);
            }
            return set_unit(t, e, nullptr);
        }
    }
    return 0;
}

uint32_t deupwget(ut_context *t, ui_window *window, deupw_request *r)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // Mask 0x80 can only be set. The window's unit is read with 0x100, which gives the last unit
    // of its chain and not the one passed to deupwset.
    if (r->mask & 0x80) {
        caxerpush(c, DEUPW_ERR_GET_UNIT, 0, nullptr);
        return DEUPW_ERR_GET_UNIT;
    }
    const uint32_t m = r->mask;
    if (m & 0x1) r->source_pane = e->source;
    if (m & 0x4) r->v14 = sub(e, V_SOURCE);
    if (m & 0x8) r->message_pane = e->messages;
    if (m & 0x20) r->v16 = sub(e, V_MESSAGES);
    if (m & 0x40) r->split_bar = sub(e, V_SPLIT);
    if (m & 0x2000) r->compile_button = sub(e, V_COMPILE);
    if (m & 0x4000) r->apply_button = sub(e, V_APPLY);
    if (m & 0x8000) r->revert_button = sub(e, V_REVERT);
    if (m & 0x100) r->unit = e->unit;
    if (m & 0x200) {
        r->chained = e->common.chained;
        r->chained_data = e->common.chained_data;
    }
    if (m & 0x400) r->client = e->common.client;
    if (m & 0x40000) r->shown = (e->common.flags & SHOWN) ? 1 : 0;
    if (m & 0x1000) r->ui = e->common.ui;
    if ((m & 0x200000) && e->messages) {
        deubp_request b{};
        b.mask = 0x20;
        if (uint32_t status = deubpget(t, e->messages, &b))
            return status;
        r->highlight = b.highlight;
    }
    if (m & 0x800) {
        // The session is read from the unit, so asking for it in an empty window is an error.
        if (!e->unit) {
            caxerpush(c, DEUPW_ERR_NO_UNIT, 0, nullptr);
            return DEUPW_ERR_NO_UNIT;
        }
        deppu_request u{};
        u.mask1 = 0x80;
        if (deppuget(c, e->unit, &u) != 0)
            return caxercode(c);
        r->session = u.session;
    }
    if (m & 0x80000) {
        deupf_request p{};
        p.mask = 0x80;
        if (uint32_t status = deupfget(t, e->source, &p))
            return status;
        r->modified = p.modified;
    }
    if (m & 0x100000) r->modal = (e->common.flags & MODAL) ? 1 : 0;
    if (m & 0x400000) {
        const char *f = e->title_format ? e->title_format : "";
        // With a length and a buffer the format is copied into the caller's memory, cut to fit and
        // terminated. Otherwise the caller receives an allocated copy.
        if ((m & 0x800000) && r->title_format) {
            std::snprintf(r->title_format, r->title_length, "%s", f);
        } else {
            r->title_format = deu::copy_text(c, f, std::strlen(f));
            if (!r->title_format)
                return caxercode(c);
        }
    } else if (m & 0x800000) {
        // The length excludes the terminator, so a format of 6 characters needs a buffer of 7.
        r->title_length = e->title_format ? uint32_t(std::strlen(e->title_format)) : 0;
    }
    if (m & 0x1000000) r->observers = e->observers;
    if (m & 0x2000000) r->ns = e->ns;
    return 0;
}

uint32_t deupwdestroy(ut_context *t, ui_window *window) { return deue::destroy_editor(t, window, DEUPW_MODULE); }

uint32_t deupwshow(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // A window that is already shown is finished here, so the session observer below is not
    // registered a second time.
    if (uint32_t status = 0; deue::raised_again(t, window, e->common, c, &status))
        return status;
    if (e->common.flags & UNIT_LIST) {
        if (uint32_t status = observe(c, session_observers(e), 0x71, deupwsessnotify, e))
            return status;
    }
    // Set before the window is shown, so the shown event does not run deucxwopen again.
    e->common.flags |= SHOWN;
    if (int status = uiwnsh(t, window))
        return toolkit_failed(c, status);
    if (uint32_t status = deucxwopen(e->common.ui, window))
        return status;
    // An update asked for while the window was hidden is asked for again now that it shows.
    if (e->common.flags & (REFRESH | LIST_REFRESH))
        uivwup(t, uiwngc(t, window));
    uifst(t, e->source);
    return 0;
}

// ---- operations ------------------------------------------------------------------------------

uint32_t deupwcompile(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (extract(t, window, &e, &c) != 0)
        return 2;
    uiwsbs(t, -1);
    // Automatic apply follows only a compilation that returned 0. The busy state is switched off
    // on both paths, as there is no return in between.
    uint32_t result = deupfcompile(t, e->source);
    if (result == 0 && e->common.ui->apply_after_compile)
        result = deupfapply(t, e->source);
    uiwsbs(t, 0);
    return result;
}

uint32_t deupwsave(ut_context *t, ui_window *window) { return to_source(t, window, deupfsave); }

// Asks about unsaved changes and carries out the answer. It returns 0 when the caller may go on, 2
// on failure and 3 when the user wants neither to apply nor to revert; a failed apply returns its
// own status. Callers must stop on any nonzero value.
uint32_t deupwtosave(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (extract(t, window, &e, &c) != 0)
        return 2;
    if (!(e->common.flags & MODIFIED))
        return 0;
    deu_context *ui = e->common.ui;
    if (ui->apply_without_asking)
        return deupfapply(t, e->source);
    ui_alert *alert = deucxaload(ui, "deupw_unsaved");
    if (!alert)
        return 2;
    int32_t answer = 0;
    if (int status = uialru(t, alert, &answer)) {
        toolkit_failed(c, status);
        deucxaremove(ui, alert);
        return 2;
    }
    // The alert is removed before the answer is acted on, so each later return leaves none behind.
    if (deucxaremove(ui, alert) != 0)
        return 2;
    if (answer == 1)
        return deupfapply(t, e->source);
    if (answer == 2)
        return deupfrvert(t, e->source) == 0 ? 0 : 2;
    return 3;
}

// Hides the window and releases what it edits, but keeps the editor for later use by
// deupwinstantiate or deupw1open. The question about changes comes first, so the user can still
// refuse before anything is undone.
uint32_t deupwclose(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (extract(t, window, &e, &c) != 0)
        return 2;
    if (e->unit) {
        if (uint32_t answer = deupwtosave(t, window))
            return answer;
        if (deupwcancel(t, window) != 0)
            return 2;
    }
    if (e->ns) {
        unobserve(c, ns_observers(c, e->ns), e);
        e->ns = nullptr;
    }
    if (e->common.flags & UNIT_LIST)
        unobserve(c, session_observers(e), e);
    // deupwcancel has just set REFRESH for the empty window; a window about to be hidden does not
    // need that update.
    e->common.flags &= uint8_t(~(REFRESH | LIST_REFRESH));
    if (caoblnotify(c, e->observers, reinterpret_cast<uintptr_t>(window), 2) != 0)
        return 2;
    if (int status = uiwnhi(t, window)) {
        toolkit_failed(c, status);
        return 2;
    }
    e->common.flags &= uint8_t(~SHOWN);
    deucx_request r{};
    r.mask = 0x40000;
    r.current_field = nullptr;
    // The source pane must not remain the current field once its window is hidden.
    deucxset(e->common.ui, &r);
    return deucxwclose(e->common.ui, window) == 0 ? 0 : 2;
}

uint32_t deupwaccept(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (extract(t, window, &e, &c) != 0)
        return 2;
    // The placement is stored first, while e->unit still leads to the record it belongs to.
    if (deupwhstore(t, window) != 0)
        return 2;
    return deupfaccept(t, e->source);
}

uint32_t deupwcancel(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    if (deupwhstore(t, window) != 0)
        return caxercode(c);
    // Done before deupfcancel, since the observer list is reached through the unit, and so that
    // the pane's work on the unit does not call back into this window.
    if (e->unit)
        unobserve(c, unit_observers(c, e->unit), e);
    const uint32_t status = deupfcancel(t, e->source);
    if (status == 0 && e->unit) {
        // The window stays open without a unit; the queued update empties its labels and source
        // pane. The namespace is kept.
        e->unit = nullptr;
        queue(t, e);
        e->common.flags |= REFRESH;
    }
    return status;
}

uint32_t deupwapply(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (extract(t, window, &e, &c) != 0)
        return 2;
    return deupfapply(t, e->source);
}

uint32_t deupwrvert(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    return deupfrvert(t, e->source) == 0 ? 0 : caxercode(c);
}

#define DEUPW_MESSAGE_OPERATION(name, pane_op)                      \
    uint32_t name(ut_context *t, ui_window *window)                 \
    {                                                               \
        editor *e = nullptr;                                        \
        ca_context *c = nullptr;                                    \
        if (uint32_t status = extract(t, window, &e, &c))           \
            return status;                                          \
        return e->messages ? pane_op(t, e->messages) : 0u;          \
    }
// Each of the three passes the call to the message pane and returns 0 when the window has none.
DEUPW_MESSAGE_OPERATION(deupwnextmsg, deubpnextmsg)
DEUPW_MESSAGE_OPERATION(deupwprevmsg, deubpprevmsg)
DEUPW_MESSAGE_OPERATION(deupwcurrentmsg, deubpcurrentmsg)
#undef DEUPW_MESSAGE_OPERATION

uint32_t deupwrefresh(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    if (uint32_t status = deupfrefresh(t, e->source))
        return status;
    return e->messages ? deubprefresh(t, e->messages) : 0;
}

uint32_t deupwimport(ut_context *t, ui_window *window) { return to_source(t, window, deupfimport); }

uint32_t deupwexport(ut_context *t, ui_window *window) { return to_source(t, window, deupfexport); }

namespace {

dep_placement *placement_of(ca_context *c, editor *e)
{
    // The record is taken from the first unit of the chain and not from the edit copy, so it
    // outlives the editing.
    dep_progunit *base = first_of(c, e->unit);
    if (!base)
        return nullptr;
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x4;
    return deppuget(c, base, &r) == 0 ? r.placement : nullptr;
}

// The smallest 32-bit integer marks a stored field without a value; deupwhrestore tests for it.
constexpr int32_t kUnset = int32_t(0x80000000u);

}  // namespace

// Writes the window's place, cursor and split into the unit's placement record. Success without a
// record or a unit is normal, which lets deupwcancel call it in any state.
uint32_t deupwhstore(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    dep_placement *p = e->unit ? placement_of(c, e) : nullptr;
    if (!p)
        return 0;
    depui_request kept{};
    if (depuiget(c, p, &kept) != 0)
        return caxercode(c);
    // Only the fields the record's creator asked it to keep are stored, never the title.
    depui_request r{};
    ui_window_attrs w{};
    w.mask = UIWA_POSITION | UIWA_SIZE;
    if (int status = uiwng(t, window, &w))
        return toolkit_failed(c, status);
    if (kept.present & 0x8) {
        r.mask |= 0x8;
        r.first[0] = w.x;
        r.first[1] = w.y;
    }
    if (kept.present & 0x10) {
        r.mask |= 0x10;
        r.second[0] = w.width;
        r.second[1] = w.height;
    }
    if (kept.present & 0x20) {
        ui_tedit_attrs a{};
        a.mask = 0x04;
        if (int status = uiteg(t, e->source, &a))
            return toolkit_failed(c, status);
        r.mask |= 0x20;
        r.values[0] = a.cursorpos;
    }
    if (kept.present & 0x40) {
        ui_view *bar = sub(e, V_SPLIT);
        deusl_request s{};
        s.mask = 0x8;
        if (bar && deuvwearg(t, bar) && deuslget(t, bar, &s) == 0) {
            const int32_t total = s.first_extent + s.second_extent;
            r.mask |= 0x40;
            // The split is kept as the first pane's percentage, so it does not depend on the
            // window's size: extents 45 and 30 give 4500 / 75 = 60. Two zero extents give 100, a
            // closed message pane.
            r.values[1] = total > 0 ? s.first_extent * 100 / total : 100;
        }
    }
    return r.mask ? depuiset(c, p, &r) : 0;
}

// The reverse of deupwhstore, called at the end of set_unit. Fields that are absent or unset leave
// the window as it is, except an unset cursor, which goes to position 0.
uint32_t deupwhrestore(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    dep_placement *p = e->unit ? placement_of(c, e) : nullptr;
    if (!p)
        return 0;
    char title[256] = {};
    depui_request r{};
    r.mask = 0x2 | 0x8 | 0x10 | 0x20 | 0x40;
    r.text = title;
    // One byte less than the zeroed buffer, so the title stays terminated.
    r.text_length = sizeof title - 1;
    if (depuiget(c, p, &r) != 0)
        return caxercode(c);
    const uint32_t f = r.present;
    if ((f & 0x2) && title[0]) {
        ui_window_attrs w{};
        w.mask = UIWA_TITLE;
        w.title = ui_string{title, -1, 0};
        if (int failed = uiwns(t, window, &w))
            return toolkit_failed(c, failed);
    }
    if ((f & 0x8) && r.first[0] != kUnset && r.first[1] != kUnset) {
        ui_window_attrs w{};
        w.mask = UIWA_POSITION;
        w.x = int16_t(r.first[0]);
        w.y = int16_t(r.first[1]);
        if (int failed = uiwns(t, window, &w))
            return toolkit_failed(c, failed);
    }
    if ((f & 0x10) && r.second[0] != kUnset && r.second[1] != kUnset) {
        ui_window_attrs w{};
        w.mask = UIWA_SIZE;
        w.width = int16_t(r.second[0]);
        w.height = int16_t(r.second[1]);
        if (int failed = uiwns(t, window, &w))
            return toolkit_failed(c, failed);
    }
    if (f & 0x20) {
        ui_tedit_attrs a{};
        a.mask = 0x04;
        a.cursorpos = r.values[0] == kUnset ? 0 : r.values[0];
        if (int failed = uites(t, e->source, &a))
            return toolkit_failed(c, failed);
    }
    // A stored 60 gives shares of 60 and 40. The range test also turns away kUnset, which is
    // negative.
    if ((f & 0x40) && r.values[1] >= 0 && r.values[1] <= 100) {
        if (uint32_t failed = split(c, t, e, int16_t(r.values[1]), int16_t(100 - r.values[1])))
            return failed;
    }
    return 0;
}

// The present unit is asked about first but released only after the dialog has made a new one, so
// cancelling the dialog leaves it open in the window.
uint32_t deupwnw(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    if (e->unit) {
        // A refusal by the user leaves no error and returns 0; a real failure returns its code.
        if (deupwtosave(t, window) != 0)
            return caxernerrors(c) ? caxercode(c) : 0;
    }
    // The new program unit dialog of the window's namespace makes the unit.
    deunp_request r{};
    r.mask = 0x1;
    r.ns = e->ns;
    ui_window *dialog = deunpinstantiate(e->common.ui, &r);
    if (!dialog)
        return caxernerrors(c) ? caxercode(c) : DEUPW_ERR_NOMEM;
    dep_progunit *created = nullptr;
    int32_t cancelled = 0;
    if (uint32_t status = deunprun(t, dialog, &created, &cancelled))
        return status;
    if (cancelled || !created)
        return 0;
    if (e->unit) {
        if (uint32_t status = deupwcancel(t, window))
            return status;
    }
    deupw_request s{};
    s.mask = 0x80;
    s.set_unit = created;
    if (uint32_t status = deupwset(t, window, &s))
        return status;
    uifst(t, e->source);
    return 0;
}

uint32_t deupwdlete(ut_context *t, ui_window *window)
{
    editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    int32_t answer = 0;
    if (uint32_t status = deucxconfirm(e->common.ui, DEUPW_ERR_NOMEM, 0, nullptr, &answer))
        return status;
    // The unit is tested after the question, so one that went away while it was on the screen is
    // not destroyed.
    if (answer != 1 || !e->unit)
        return 0;
    // Destroys the first unit of the chain and leaves the editor's pointer alone; clearing it is
    // the task of deupwunitnotify on event 0x100.
    return deppudestroy(c, first_of(c, e->unit));
}
