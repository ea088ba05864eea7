// The stored program unit editor: the procedures, functions and packages the connected
// database keeps, chosen by owner and unit from two pop-up lists, their source in a text view
// and the database's compile messages under it. The window never talks to the database: it
// reads owners, units, source, status and messages from the program model's nodes, stores a
// unit by handing the interpreter "create or replace \n" and the text, and drops one with a
// command line. What it shows after a store is what the model reads back.
//
// Observers only mark what changed and queue one update of the content view (4110); while the
// text holds edits not stored, re-reads of the unit queue nothing, so edits are never
// overwritten (flag 0x20 lets the store's own re-read through).
//
// Entry points: deuswload, deuswfind, deuswinstantiate, deuswopen, deusw1open, deuswset,
// deuswget, deuswdestroy, deuswshow, deuswrefresh, deuswsave, deuswclose, deuswnew, deuswdrop,
// deuswpdrop, deusweventproc.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "deud.h"
#include "deue.h"
#include "editors_internal.h"
#include "rem_ui.h"

namespace {

// Bits of common.flags. REFRESHING covers a running deuswrefresh and QUEUED an update that has
// been asked for but not yet handled; either one stops queue_update. STORING is set just around
// the interpreter call that sends the unit's text.
enum : uint8_t {
    SHOWN = 0x01,
    MODAL = 0x02,
    MODIFIED = 0x04,
    REFRESHING = 0x08,
    QUEUED = 0x10,
    STORING = 0x20,
};
// These are positions in common.subviews and must match the loading order in deuswload: ten from
// the tool bar (0 to 9), three from the content view (10 to 12), two from the status bar (13 and
// 14). The buttons V_NEW to V_HELP must stay consecutive, because deuswload walks them as a range.
enum { V_NEW = 0, V_SAVE = 1, V_REVERT = 2, V_DROP = 3, V_CLOSE = 4, V_HELP = 5, V_OWNERS = 7, V_UNITS = 9,
       V_SOURCE = 10, V_SPLIT = 11, V_MESSAGES = 12, V_MODIFIED = 13, V_STATUS = 14 };
// Index into both kTextNames and stored_editor::texts, so the order here and the order of the
// names below must change together.
enum { T_MODIFIED, T_NOTMODIFIED, T_COMPILED, T_NOTCOMPILED, T_ERRORS };
constexpr uint32_t kSubviews = 15;
constexpr const char *kTextNames[5] = {"deusw_modified", "deusw_notmodified", "deusw_succcompiled",
                                       "deusw_notcompiled", "deusw_errorcompiled"};
constexpr uint32_t UIEV_MENU_COMMAND = 8205;
constexpr uint32_t kDropFormat = 0x19292B05u;

// The state of one editor window, reached through the window's data and passed as client data to
// callbacks and observers. A unit is attached through its owner, so a set unit goes with a set
// owner; deuswattachunit and deuswdetachowner keep this. deuswload clears it with memset, so the
// members must remain plain data.
struct stored_editor {
    deuwn_descriptor common;
    dep_stored_unit *unit;
    dep_owner *owner;
    // The client views inside V_SOURCE and V_MESSAGES, not the subviews themselves. messages stays
    // null when the window has no message pane.
    ui_view *source;
    ui_view *messages;
    // Owned here and released when the window is destroyed. An entry stays null if the label that
    // would show it is not in the window.
    char *texts[5];
    // Also the key under which the observers are removed, so it must still be set when they are
    // detached. Null means that the destroy event has already been handled.
    ui_window *window;
};

// The answer to "may the present unit be left?". With stay the caller must keep the unit attached
// and put back any list selection the user has changed.
enum class Leave { go_on, stay };

uint32_t deuswattachowner(ut_context *t, stored_editor *e, dep_owner *owner);
uint32_t deuswattachunit(ut_context *t, stored_editor *e, dep_stored_unit *unit);
void deuswdetachowner(ca_context *c, stored_editor *e);
void deuswdetachunit(ca_context *c, stored_editor *e);
Leave deuswconfirmleave(ut_context *t, stored_editor *e);

// The cast makes a negative index huge, so a single comparison covers both ends. Null is a normal
// result, since a window may lack some of the views.
ui_view *sub(stored_editor *e, int i)
{
    return uint32_t(i) < e->common.subview_count ? e->common.subviews[i] : nullptr;
}

using deue::connection_object;
using deue::enable;
using deue::observe;
using deue::owner_name;
using deue::plain;
using deue::show_label;
using deue::sql_name;
using deue::toolkit_failed;

uint32_t extract(ut_context *t, ui_window *window, stored_editor **e, ca_context **c)
{
    return deue::extract_editor(t, window, DEUSW_MODULE, e, c);
}

// The mask decides which fields count: 0x20 the text, 0x8 whether it can be edited. With mask 0x20
// the editable argument has no effect, so deuswloadsource can pass 0 without locking the view.
uint32_t set_source(ca_context *c, ut_context *t, ui_view *v, const char *text, int32_t editable, uint32_t mask)
{
    ui_tedit_attrs a{};
    a.mask = mask;
    a.value = ui_string{const_cast<char *>(text ? text : ""), -1, 0};
    a.editable = editable;
    if (int status = uites(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

// A null owner or a failed read counts as "not the user". Callers then put the owner in front of
// the unit's name, which also works for the user's own units.
bool owner_is_user(ca_context *c, dep_owner *o)
{
    depow_request r{};
    r.mask = 0x80;
    return o && depowget(c, o, &r) == 0 && r.is_user;
}

// Status 0 is treated as not stored yet: such a unit is removed from the model with no database
// command. 1 is shown as compiled and other values as compiled with errors.
uint32_t unit_status(ca_context *c, dep_stored_unit *u)
{
    depso_request r{};
    r.mask = 0x10;
    return depsoget(c, u, &r) == 0 ? r.status : 0;
}

// Null when the read fails. deuswattachowner then gives up with the pending error, while
// deuswdetachowner just skips the removal.
ca_list *owner_observers(ca_context *c, dep_owner *o)
{
    depow_request r{};
    r.mask = 0x20;
    return depowget(c, o, &r) == 0 ? r.observers : nullptr;
}

ca_list *unit_observers(ca_context *c, dep_stored_unit *u)
{
    depso_request r{};
    r.mask = 0x200;
    return depsoget(c, u, &r) == 0 ? r.observers : nullptr;
}

void queue_update(ut_context *t, stored_editor *e)
{
    // During a refresh nothing is queued, since the events raised by its own reads would otherwise
    // start another refresh, and so on. With QUEUED set, one waiting update serves several events.
    if (e->common.flags & (REFRESHING | QUEUED))
        return;
    uivwup(t, uiwngc(t, e->window));
    e->common.flags |= QUEUED;
}

// A unit's source lines as one text. The dictionary's lines may come without their line ends
// (the database keeps the text by line): each gets its own back, the last one only when the
// database kept it.
std::string joined(ca_context *c, ca_list *lines)
{
    std::string text;
    // A null list gives an empty text, as does a list with no lines.
    for (int32_t i = 0, n = lines ? calpnitems(c, lines) : 0; i < n; ++i) {
        const char *line = reinterpret_cast<const char *>(calpitem(c, lines, i));
        const size_t length = line ? std::strlen(line) : 0;
        text.append(line ? line : "", length);
        // The length test comes first so that an empty line never reads line[-1]. For example "a",
        // "" and "b\n" become "a\n\nb\n", while a last line "b" stays without a line end.
        if (i + 1 < n && (length == 0 || line[length - 1] != '\n'))
            text += '\n';
    }
    return text;
}

// ---- List pane callbacks

uint32_t deuswfillowners(ca_context *c, ca_list *items, uintptr_t data)
{
    return deue::fill_owners(c, reinterpret_cast<stored_editor *>(data)->common.ui, items);
}

char *deuswownerlabel(ca_context *c, ut_context *, ui_view *, uintptr_t item, uintptr_t)
{
    return deue::owner_label(c, item);
}

uint32_t deuswfillunits(ca_context *c, ca_list *items, uintptr_t data)
{
    auto *e = reinterpret_cast<stored_editor *>(data);
    ut_context *t = e->common.ui->toolkit;
    // The owner comes from the owner list's selection, not from e->owner. So deuswrefresh has to
    // bring the owner list up to date before it refreshes this one.
    uintptr_t owner = 0;
    if (sub(e, V_OWNERS) && deuobgselection(t, sub(e, V_OWNERS), &owner) == 0 && owner) {
        depow_request r{};
        r.mask = 0x4;
        if (uint32_t status = depowget(c, reinterpret_cast<dep_owner *>(owner), &r))
            return status;
        if (r.units)
            if (uint32_t status = calpconcat(c, items, r.units))
                return status;
    }
    // An empty list gets one null item, which deuswunitlabel shows as the "none" text,
    // compare_units can order and handle_unit_choice ignores.
    if (calpnitems(c, items) == 0)
        return calpinsert(c, items, 0, 0);
    return 0;
}

char *deuswunitlabel(ca_context *c, ut_context *, ui_view *, uintptr_t item, uintptr_t data)
{
    auto *e = reinterpret_cast<stored_editor *>(data);
    if (!item) {
        const std::string none = plain(e->common.ui, DEUOB_TEXT_NONE, 79);
        return deu::copy_text(c, none.c_str(), none.size());
    }
    // Cleared beforehand, and the length passed is one less than the buffer. A failed read
    // therefore gives an empty label, and a full one still ends in a zero.
    char label[128] = {};
    depso_request r{};
    r.mask = 0x400 | 0x800;
    r.display = label;
    r.display_length = sizeof label - 1;
    depsoget(c, reinterpret_cast<dep_stored_unit *>(item), &r);
    return deu::copy_text(c, label, std::strlen(label));
}

// The items are nodes of the program model, which owns them, so the list must not free them when
// it drops its rows.
uint32_t deuswkeepitem(ca_context *, uintptr_t, uintptr_t) { return 0; }

int compare_owners(ca_context *c, uintptr_t key, uintptr_t item, uintptr_t)
{
    return depowcompnames(owner_name(c, reinterpret_cast<dep_owner *>(key)).c_str(),
                          owner_name(c, reinterpret_cast<dep_owner *>(item)).c_str());
}

int compare_units(ca_context *, uintptr_t key, uintptr_t item, uintptr_t)
{
    // The null "none" item sorts before any unit and equals itself: (null, u) gives -1, (u, null)
    // gives 1 and (null, null) gives 0. depsocompnames is thus not called with null.
    if (!key || !item)
        return key == item ? 0 : key ? 1 : -1;
    return depsocompnames(reinterpret_cast<dep_stored_unit *>(key), reinterpret_cast<dep_stored_unit *>(item));
}

// ---- Observers

uint32_t deuswownerevent(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    // One call may carry several event bits. The re-read for 0x2 comes first so that what follows
    // works on current data.
    auto *e = reinterpret_cast<stored_editor *>(client);
    ut_context *t = deue::toolkit_of(c);
    if (!t)
        return 0;
    if (events & 0x2)
        depowssync(c, reinterpret_cast<dep_owner *>(argument));
    // On 0x1 the editor must let go of the owner. Detaching first also clears e->unit, so
    // deuswclose does not ask about unsaved edits to a unit that is going away with its owner.
    if (events & 0x1) {
        deuswdetachowner(c, e);
        deuswclose(t, e->window);
        return 0;
    }
    if (events & 0x80)
        queue_update(t, e);
    return 0;
}

uint32_t deuswunitevent(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *e = reinterpret_cast<stored_editor *>(client);
    ut_context *t = deue::toolkit_of(c);
    auto *u = reinterpret_cast<dep_stored_unit *>(argument);
    if (!t)
        return 0;
    // The unit, its source and its messages are read separately, so all three are brought up to
    // date here, before the bits below may queue a refresh that shows them.
    if (events & 0x2) {
        depsosync(c, u);
        depsossync(c, u);
        depsomsync(c, u);
    }
    // The row is deleted from the list while the pointer still identifies it, then the editor
    // forgets the unit. The queued refresh takes up whatever the unit list has selected next.
    if (events & 0x1) {
        if (sub(e, V_UNITS))
            deuob1delete(t, sub(e, V_UNITS), argument);
        deuswdetachunit(c, e);
        queue_update(t, e);
        return 0;
    }
    // MODIFIED is still set while the interpreter runs, as deuswsave clears it after success. With
    // flags 0x05 (shown and modified) nothing is queued; with 0x25, during a store, the update
    // goes through.
    if ((events & (0x4 | 0x8 | 0x10)) && ((e->common.flags & STORING) || !(e->common.flags & MODIFIED)))
        queue_update(t, e);
    return 0;
}

uint32_t deuswattachowner(ut_context *, stored_editor *e, dep_owner *owner)
{
    ca_context *c = e->common.ui->context;
    // Choosing the same owner again must do nothing, because detaching would also drop the
    // attached unit.
    if (owner == e->owner)
        return 0;
    deuswdetachowner(c, e);
    if (!owner)
        return 0;
    // The observer list is fetched before e->owner is set, so if that read fails the editor is
    // left with no owner rather than one it does not observe.
    ca_list *observers = owner_observers(c, owner);
    if (!observers)
        return caxercode(c);
    e->owner = owner;
    return observe(c, observers, 0x1 | 0x2 | 0x10 | 0x80, deuswownerevent, e);
}

void deuswdetachowner(ca_context *c, stored_editor *e)
{
    // The unit goes first, so that a unit is never left attached without its owner.
    deuswdetachunit(c, e);
    if (!e->owner)
        return;
    if (ca_list *observers = owner_observers(c, e->owner))
        caobremove(c, observers, reinterpret_cast<uintptr_t>(e->window));
    e->owner = nullptr;
}

uint32_t deuswattachunit(ut_context *t, stored_editor *e, dep_stored_unit *unit)
{
    ca_context *c = e->common.ui->context;
    if (unit == e->unit)
        return 0;
    // A null unit ends here with the old unit detached but the owner kept, which is the state of
    // an owner with nothing chosen.
    deuswdetachunit(c, e);
    if (!unit)
        return 0;
    depso_request r{};
    r.mask = 0x1 | 0x200;
    if (uint32_t status = depsoget(c, unit, &r))
        return status;
    // The unit brings its own owner with it. If that owner is already attached this changes
    // nothing; otherwise the editor moves to the new owner before the unit is recorded, because
    // deuswattachowner clears e->unit.
    if (uint32_t status = deuswattachowner(t, e, r.owner))
        return status;
    e->unit = unit;
    return observe(c, r.observers, 0x1 | 0x2 | 0x4 | 0x8 | 0x10, deuswunitevent, e);
}

void deuswdetachunit(ca_context *c, stored_editor *e)
{
    if (!e->unit)
        return;
    if (ca_list *observers = unit_observers(c, e->unit))
        caobremove(c, observers, reinterpret_cast<uintptr_t>(e->window));
    e->unit = nullptr;
}

// ---- The four refresh steps

uint32_t deuswloadsource(ut_context *t, stored_editor *e)
{
    // Replaces the text with the model's, or with nothing if no unit is attached, and clears
    // MODIFIED. Unsaved edits are lost here, so callers who want to keep them go through
    // deuswconfirmleave first; Revert relies on this loss.
    ca_context *c = e->common.ui->context;
    std::string text;
    if (e->unit) {
        depso_request r{};
        r.mask = 0x20;
        if (uint32_t status = depsoget(c, e->unit, &r))
            return status;
        text = joined(c, r.source);
    }
    e->common.flags &= uint8_t(~MODIFIED);
    return set_source(c, t, e->source, text.c_str(), 0, 0x20);
}

uint32_t deuswloadmessages(ut_context *t, stored_editor *e)
{
    // Turns each message's line and column into a caret position and keeps it in the message's
    // host_word, where deuswgotomessage finds it. The positions are worked out in the text the
    // view holds now, so the source must be set before this runs.
    ca_context *c = e->common.ui->context;
    ca_list *messages = nullptr;
    if (e->unit) {
        depso_request r{};
        r.mask = 0x40;
        if (uint32_t status = depsoget(c, e->unit, &r))
            return status;
        messages = r.messages;
        if (messages && calpnitems(c, messages) > 0) {
            std::string text;
            if (!deue::view_text(c, t, e->source, &text))
                return caxercode(c);
            for (int32_t i = 0, n = calpnitems(c, messages); i < n; ++i) {
                auto *m = reinterpret_cast<dep_message *>(calpitem(c, messages, i));
                depmg_request g{};
                g.mask = 0x4 | 0x8;
                depmgget(c, m, &g);
                depmg_request s{};
                s.mask = 0x40;
                // The caret counts characters, as the text view does.
                s.host_word = uintptr_t(deue::locate(deue::multibyte(t), text, g.line, g.column));
                depmgset(c, m, &s);
            }
        }
    }
    if (!e->messages)
        return 0;
    // Without a unit the list passed is null, so the pane does not go on holding the messages of
    // the unit shown before.
    deumg_request m{};
    m.mask = 0x2;
    m.messages = messages;
    return deumgset(t, e->messages, &m);
}

// The split bar's shares, kept by the bar and followed by the two panes.
uint32_t split(ca_context *c, ut_context *t, stored_editor *e, uint32_t first, uint32_t second)
{
    // The two shares are parts of 100: 100 and 0 close the message pane, 60 and 40 open it. The
    // values are stored in the bar first, and then the bar is slid to them.
    ui_view *bar = sub(e, V_SPLIT);
    if (!bar || !deuvwearg(t, bar))
        return 0;
    deusl_request shares{};
    shares.mask = 0x8;
    shares.first_extent = int16_t(first);
    shares.second_extent = int16_t(second);
    if (uint32_t status = deuslset(t, bar, &shares))
        return status;
    return deuslslide(c, t, bar, first, second);
}

uint32_t deuswshowstate(ut_context *t, stored_editor *e)
{
    ca_context *c = e->common.ui->context;
    const bool modified = e->common.flags & MODIFIED;
    // With nothing attached, the store, revert and drop buttons are disabled, both labels are
    // blank, the message pane is closed and the source is empty and read-only, as mask 0x8 now
    // counts.
    if (!e->unit) {
        for (int v : {V_SAVE, V_REVERT, V_DROP})
            if (uint32_t status = enable(c, t, sub(e, v), false))
                return status;
        if (uint32_t status = show_label(c, t, sub(e, V_MODIFIED), ""))
            return status;
        if (uint32_t status = show_label(c, t, sub(e, V_STATUS), ""))
            return status;
        if (uint32_t status = split(c, t, e, 100, 0))
            return status;
        return set_source(c, t, e->source, "", 0, 0x20 | 0x8);
    }
    if (uint32_t status = show_label(c, t, sub(e, V_MODIFIED), e->texts[modified ? T_MODIFIED : T_NOTMODIFIED]))
        return status;
    depso_request r{};
    r.mask = 0x10 | 0x40;
    if (uint32_t status = depsoget(c, e->unit, &r))
        return status;
    // 1 and 0 have texts of their own and other values fall to the errors text: status 2, for
    // example, shows T_ERRORS.
    const char *state = r.status == 1 ? e->texts[T_COMPILED] : r.status == 0 ? e->texts[T_NOTCOMPILED]
                                                                            : e->texts[T_ERRORS];
    if (uint32_t status = show_label(c, t, sub(e, V_STATUS), state))
        return status;
    ui_tedit_attrs editable{};
    editable.mask = 0x8;
    editable.editable = 1;
    if (int status = uites(t, e->source, &editable))
        return toolkit_failed(c, status);
    // The message pane is opened just when its share is 0. If the user has moved the bar to 70 and
    // 30, say, a later refresh with messages leaves it there.
    if (r.messages && calpnitems(c, r.messages) > 0) {
        deusl_request shares{};
        shares.mask = 0x8;
        if (sub(e, V_SPLIT) && deuvwearg(t, sub(e, V_SPLIT)) && deuslget(t, sub(e, V_SPLIT), &shares) == 0 &&
            shares.second_extent == 0) {
            if (uint32_t status = split(c, t, e, 60, 40))
                return status;
            // The caret stays in view in the smaller source view.
            ui_tedit_attrs caret{};
            // The caret position is read and written back unchanged; setting it is what makes the
            // view scroll to it.
            caret.mask = 0x4;
            if (uiteg(t, e->source, &caret) == 0)
                uites(t, e->source, &caret);
        }
    } else if (uint32_t status = split(c, t, e, 100, 0)) {
        return status;
    }
    if (uint32_t status = enable(c, t, sub(e, V_SAVE), true))
        return status;
    // Revert depends on there being edits, while Save stays enabled for an unmodified unit too, so
    // that it can be compiled again.
    if (uint32_t status = enable(c, t, sub(e, V_REVERT), modified))
        return status;
    return enable(c, t, sub(e, V_DROP), true);
}

// The title names the attached unit if there is one, otherwise the owner, otherwise nothing.
// has_argument separates the last case from a name that came back empty.
uint32_t deuswsettitle(ut_context *, stored_editor *e)
{
    deu_context *ui = e->common.ui;
    ca_context *c = ui->context;
    const std::string format = plain(ui, DEUSW_MODULE | 1, 79);
    std::string argument;
    bool has_argument = false;
    if (e->unit) {
        char qualified[80] = {};
        depso_request r{};
        r.mask = 0x1000 | 0x2000;
        r.qualified = qualified;
        r.qualified_length = sizeof qualified - 1;
        depsoget(c, e->unit, &r);
        argument = qualified;
        has_argument = true;
    } else if (e->owner) {
        argument = owner_name(c, e->owner).substr(0, 79);
        has_argument = true;
    }
    char title[DEUCX_TITLE_PART] = {};
    const char *strings[1] = {argument.c_str()};
    if (uint32_t status = dexstprintf(c, title, sizeof title, format.c_str(), strings, 1, nullptr, 0))
        return status;
    // Without an object the title is the format's words alone; the UI context's own format puts
    // the main title in front, as on every window of the environment.
    std::string shown = title;
    // If there is no name to follow, a title ending in ": " loses both characters, one on each
    // pass, and an empty title ends the loop.
    while (!has_argument && !shown.empty() && (shown.back() == ' ' || shown.back() == ':'))
        shown.pop_back();
    return deucxwsettitle(ui, e->window, nullptr, shown.c_str(), nullptr);
}

void deuswgotomessage(ca_context *c, uintptr_t data, ui_view *, dep_message *message)
{
    auto *e = reinterpret_cast<stored_editor *>(data);
    ut_context *t = e->common.ui->toolkit;
    depmg_request g{};
    // The position was stored by deuswloadmessages when the messages were last loaded. It is not
    // adjusted for edits made since, so after typing it refers to the text as it was then.
    g.mask = 0x40;
    depmgget(c, message, &g);
    ui_tedit_attrs caret{};
    caret.mask = 0x4;
    caret.cursorpos = int32_t(g.host_word);
    if (int status = uites(t, e->source, &caret)) {
        toolkit_failed(c, status);
        return;
    }
    uifst(t, e->source);
}

// Used by deuswfind. A window whose editor cannot be extracted does not match, and a null unit
// matches an editor that has none attached.
uint32_t deuswmatch(ca_context *c, ui_window *window, uintptr_t argument)
{
    ut_context *t = deue::toolkit_of(c);
    stored_editor *e = nullptr;
    ca_context *own = nullptr;
    if (!t || extract(t, window, &e, &own) != 0)
        return 0;
    return e->unit == reinterpret_cast<dep_stored_unit *>(argument) ? 1 : 0;
}

// Undoes a deuswload that stopped halfway. e is null if its allocation failed. The window's event
// handler holds e as its data, so it is taken off before e is freed, and the window itself goes
// last.
void destroy_failed_load(deu_context *ui, ui_window *window, stored_editor *e)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    if (e) {
        for (char *&s : e->texts)
            deu::release(c, s);
        remuwse(t, window, 0, nullptr, nullptr);
        deuwnfree(c, &e->common);
    }
    remuwdp(t, window);
    if (int status = uiwnd(t, window))
        toolkit_failed(c, status);
}

// The modal field counts when the request has bit 0x4 set; a null request means a normal window.
bool is_modal(const deusw_request *r) { return r && (r->mask & 0x4) && r->modal; }

// The same name loads the window, registers it and finds it again, so these places must all take
// it from here.
const char *window_name(bool modal) { return modal ? "deusw_modal" : "deusw"; }

uint32_t handle_owner_choice(ut_context *t, stored_editor *e)
{
    ca_context *c = e->common.ui->context;
    ui_view *owners = sub(e, V_OWNERS);
    uintptr_t chosen = 0;
    if (uint32_t status = deuobgselection(t, owners, &chosen))
        return status;
    if (reinterpret_cast<dep_owner *>(chosen) == e->owner)
        return 0;
    // If the user decides to stay, the list already shows the new owner, so its selection is put
    // back to the attached one.
    if (e->unit && deuswconfirmleave(t, e) == Leave::stay) {
        deuobsselection(t, owners, reinterpret_cast<uintptr_t>(e->owner), 0);
        return caxercode(c);
    }
    // Leaving may have run deuswrefresh, which selects the old owner in the list again. The choice
    // was saved in a local variable beforehand and is selected once more here.
    deuobsselection(t, owners, chosen, 0);
    // This also detaches the old unit, so the refresh below fills the unit list for the new owner
    // and attaches the unit selected there.
    if (uint32_t status = deuswattachowner(t, e, reinterpret_cast<dep_owner *>(chosen)))
        return status;
    if (uint32_t status = deuswrefresh(t, e->window))
        return status;
    if (uint32_t status = enable(c, t, sub(e, V_NEW), true))
        return status;
    if (sub(e, V_UNITS))
        uiplno(t, sub(e, V_UNITS));
    return 0;
}

uint32_t handle_unit_choice(ut_context *t, stored_editor *e)
{
    ca_context *c = e->common.ui->context;
    ui_view *units = sub(e, V_UNITS);
    uintptr_t chosen = 0;
    if (uint32_t status = deuobgselection(t, units, &chosen))
        return status;
    auto *unit = reinterpret_cast<dep_stored_unit *>(chosen);
    // A null choice is the "none" row of an empty list, and choosing the attached unit again
    // changes nothing; neither may ask about unsaved edits.
    if (!unit || unit == e->unit)
        return 0;
    if (e->unit) {
        if (deuswconfirmleave(t, e) == Leave::stay) {
            deuobsselection(t, units, reinterpret_cast<uintptr_t>(e->unit), 0);
            return caxercode(c);
        }
        // As with owners, leaving may have refreshed the list and moved its selection, so the new
        // choice is set again.
        deuobsselection(t, units, chosen, 0);
    }
    if (uint32_t status = deuswattachunit(t, e, unit))
        return status;
    deuobsselection(t, units, chosen, 0);
    if (uint32_t status = deuswrefresh(t, e->window))
        return status;
    return enable(c, t, sub(e, V_NEW), true);
}

// Decides whether the present unit can be given up and does what that takes: 1 stores the edits, 2
// discards them and any other answer stays. A failure along the way also means stay, so the unit
// remains attached.
Leave deuswconfirmleave(ut_context *t, stored_editor *e)
{
    deu_context *ui = e->common.ui;
    ca_context *c = ui->context;
    if (!(e->common.flags & MODIFIED)) {
        // Without edits a stored unit can simply be left. One with status 0 is destroyed, as
        // nothing was ever stored for it and it would otherwise remain in the model as an empty
        // entry.
        if (!e->unit || unit_status(c, e->unit) != 0)
            return Leave::go_on;
        return depsodestroy(c, e->unit) == 0 ? Leave::go_on : Leave::stay;
    }
    int32_t answer = 0;
    // With this setting on, no alert is shown and the edits are stored as if the user had answered
    // 1.
    if (ui->apply_without_asking) {
        answer = 1;
    } else {
        ui_alert *alert = deucxaload(ui, "deupw_unsaved");
        if (!alert)
            return Leave::stay;
        if (int status = uialru(t, alert, &answer)) {
            toolkit_failed(c, status);
            deucxaremove(ui, alert);
            return Leave::stay;
        }
        if (deucxaremove(ui, alert) != 0)
            return Leave::stay;
    }
    if (answer == 1) {
        const uint32_t status = deuswsave(t, e->window);
        // deuswsave has already told the user about the differing text, so its mark is cleared and
        // not reported again as an error. The editor still stays on the unit.
        if (status == DEUSW_MARK_NOT_STORED)
            caxerclear(c);
        return status == 0 ? Leave::go_on : Leave::stay;
    }
    if (answer == 2) {
        // Discarding edits to a unit that was never stored removes the unit itself; for a stored
        // one, a refresh brings back the model's text and clears MODIFIED.
        if (e->unit && unit_status(c, e->unit) == 0)
            return depsodestroy(c, e->unit) == 0 ? Leave::go_on : Leave::stay;
        return deuswrefresh(t, e->window) == 0 ? Leave::go_on : Leave::stay;
    }
    return Leave::stay;
}

// What the shared templates instantiate_editor, open_editor and open_one_editor need to know about
// this editor: its types, its module, and its functions under common names.
struct kind {
    using editor = stored_editor;
    using request = deusw_request;
    static constexpr uint32_t module = DEUSW_MODULE;
    // The mask bit that says a request names a unit; it is the same 0x1 that deuswset tests.
    static constexpr uint32_t names_object = 0x1;
    static bool modal(const request *r) { return is_modal(r); }
    // The leading :: is needed, since a plain window_name here would mean this member and the
    // function would call itself.
    static const char *window_name(bool modal) { return ::window_name(modal); }
    static auto *object(const request *r) { return r->unit; }
    static ui_window *find(deu_context *ui, decltype(request::unit) o, int32_t modal)
    {
        return deuswfind(ui, o, modal);
    }
    static ui_window *load(deu_context *ui, request *r) { return deuswload(ui, r); }
    static ui_window *instantiate(deu_context *ui, request *r) { return deuswinstantiate(ui, r); }
    static uint32_t set(ut_context *t, ui_window *w, const request *r) { return deuswset(t, w, r); }
    static uint32_t show(ut_context *t, ui_window *w) { return deuswshow(t, w); }
};

}  // namespace

int deusweventproc(ut_context *t, ui_event *event, void *data)
{
    auto *e = static_cast<stored_editor *>(data);
    // The handler that was there before runs first, for every event, including those this editor
    // does not deal with.
    if (e->common.chained)
        e->common.chained(t, event, reinterpret_cast<void *>(e->common.chained_data));
    deu_context *ui = e->common.ui;
    ca_context *c = ui->context;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case UIEV_TEDIT_CHANGED:
        // The first change after a load or a store does this work; later keystrokes find MODIFIED
        // set and cost nothing. Revert is enabled just for a unit that has been stored, as there
        // is otherwise no stored text to return to.
        if (!(e->common.flags & MODIFIED)) {
            e->common.flags |= MODIFIED;
            show_label(c, t, sub(e, V_MODIFIED), e->texts[T_MODIFIED]);
            if (e->unit && unit_status(c, e->unit) != 0)
                enable(c, t, sub(e, V_REVERT), true);
        }
        break;
    case UIEV_WIN_CLOSED:
    case DEU_EV_CLOSE:
        if (e->common.flags & SHOWN)
            deuswclose(t, e->window);
        break;
    case UIEV_WIN_DESTROY:
    case DEU_EV_DESTROY: {
        // A window can bring both destroy events, or one during the teardown itself; the null
        // window makes a repeat harmless.
        if (!e->window)
            break;
        // Must come before e->window is cleared, because the observers are removed under that
        // pointer.
        deuswdetachowner(c, e);
        for (char *&s : e->texts)
            deu::release(c, s);
        ui_window *window = e->window;
        e->window = nullptr;
        remuwse(t, window, 0, nullptr, nullptr);
        // e is freed here, so nothing after this line may use it, and the case returns at once.
        deuwnfree(c, &e->common);
        return 0;
    }
    case UIEV_WIN_ACTIVATED:
        deue::source_window_activated(ui, t, e->window, e->source);
        break;
    case UIEV_WIN_DEACTIVATED:
        deue::source_window_deactivated(t, e->window);
        break;
    case UIEV_MENU_COMMAND:
        // These two commands act on this editor's text; all others go to the common menu handler
        // along with the window.
        if (event->word[2] == 24656)
            deuteimport(ui, e->source);
        else if (event->word[2] == 24657)
            deuteexport(ui, e->source);
        else
            deumneventproc(c, ui, uint16_t(event->word[2]), e->window, 0);
        break;
    case UIEV_BUTTON_PRESSED:
        if (view == sub(e, V_CLOSE)) {
            deuswclose(t, e->window);
        } else if (view == sub(e, V_REVERT)) {
            deuswrefresh(t, e->window);
        } else if (view == sub(e, V_DROP)) {
            deuswdrop(t, e->window);
        } else if (view == sub(e, V_NEW)) {
            deuswnew(t, e->window);
        } else if (view == sub(e, V_HELP)) {
            deucxhelp(ui, e->window);
        } else if (deuswsave(t, e->window) == DEUSW_MARK_NOT_STORED) {
            caxerclear(c);
        }
        break;
    case DEU_EV_TITLES:
        if (e->common.flags & SHOWN)
            deuswsettitle(t, e);
        break;
    case UIEV_UPDATE:
        if (e->common.flags & SHOWN) {
            // The request is taken as done once the refresh succeeds. A hidden window skips the
            // refresh, since deuswshow makes one of its own before the window appears.
            if (deuswrefresh(t, e->window) == 0)
                e->common.flags &= uint8_t(~QUEUED);
        } else {
            e->common.flags &= uint8_t(~QUEUED);
        }
        break;
    case UIEV_POPLIST_VALUE:
        // view is tested for null because sub returns null for a list the window lacks, and the
        // two nulls would compare equal.
        if (view && view == sub(e, V_OWNERS))
            handle_owner_choice(t, e);
        else if (view && view == sub(e, V_UNITS))
            handle_unit_choice(t, e);
        break;
    default:
        return 0;
    }
    // The cases above ignore the status of most calls: the errors stay pending in the context and
    // are reported here together.
    deucxperrors(ui, 1);
    return 0;
}

ui_window *deuswload(deu_context *ui, deusw_request *r)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    const bool modal = is_modal(r);
    const char *name = window_name(modal);
    ui_window *window = deucxwload(ui, name);
    if (!window)
        return nullptr;
    // Import and Export are commands of the main menu that the active editor carries out.
    if (!modal)
        deu_editor_menu_bar(ui, window);
    auto *e = static_cast<stored_editor *>(deu::alloc(c, sizeof(stored_editor)));
    if (!e) {
        destroy_failed_load(ui, window, nullptr);
        return nullptr;
    }
    // destroy_failed_load releases whatever is in texts, so the entries must be null before
    // anything can fail.
    std::memset(e, 0, sizeof *e);
    e->common.ui = ui;
    e->common.module = DEUSW_MODULE;
    e->common.flags = modal ? MODAL : 0;
    e->window = window;
    // From here on every failure goes through this one path, which takes both the window and the
    // editor down.
    auto fail = [&]() -> ui_window * {
        destroy_failed_load(ui, window, e);
        return nullptr;
    };
    ui_view *tools = uiwnght(t, window), *content = uiwngc(t, window), *status_bar = uiwngst(t, window);
    // The order and the counts fix the meaning of the V_ indices. Where a window has no tool bar
    // or status bar, those views are looked for in the content view instead.
    if (deuwnloadsubviews(ui, tools ? tools : content, &e->common, 10) != 0 ||
        deuwnloadsubviews(ui, content, &e->common, 3) != 0 ||
        deuwnloadsubviews(ui, status_bar ? status_bar : content, &e->common, 2) != 0)
        return fail();
    // The source view is the one subview the editor cannot do without; the others are tested for
    // null where they are used.
    if (!sub(e, V_SOURCE))
        return fail();
    e->source = deue::client_view(t, sub(e, V_SOURCE));
    if (deuvwmonofont(c, t, e->source) != 0)
        return fail();
    if (ui_view *m = sub(e, V_MESSAGES)) {
        e->messages = deue::client_view(t, m);
        deumg_request mr{};
        mr.mask = 0x1;
        mr.select = deuswgotomessage;
        mr.selection_data = reinterpret_cast<uintptr_t>(e);
        if (deumginit(ui, e->messages, &mr) != 0)
            return fail();
    }
    if (ui_view *bar = sub(e, V_SPLIT)) {
        deusl_request s{};
        s.mask = 0x2 | 0x4 | 0x8;
        s.first = sub(e, V_SOURCE);
        s.second = sub(e, V_MESSAGES);
        s.first_extent = 60;
        s.second_extent = 40;
        // Without a message pane there is nothing to split, so the bar is left uninitialised.
        if (s.second && deuslinit(ui, bar, &s) != 0)
            return fail();
    }
    // The texts are loaded just for the labels that exist, so a window without these labels does
    // not need the text resources either.
    if (sub(e, V_MODIFIED))
        for (int k : {T_MODIFIED, T_NOTMODIFIED}) {
            uint32_t length = 0;
            if (deucxsload(ui, kTextNames[k], &e->texts[k], &length) != 0)
                return fail();
        }
    if (sub(e, V_STATUS))
        for (int k : {T_COMPILED, T_NOTCOMPILED, T_ERRORS}) {
            uint32_t length = 0;
            if (deucxsload(ui, kTextNames[k], &e->texts[k], &length) != 0)
                return fail();
        }
    if (int status = remuwse(t, window, 0, deusweventproc, e)) {
        toolkit_failed(c, status);
        return fail();
    }
    // The source is registered by its client view, as the change events come from there. Null
    // entries are skipped in the loop below.
    std::vector<ui_view *> handled = {content, sub(e, V_OWNERS), sub(e, V_UNITS), e->source};
    for (int i = V_NEW; i <= V_HELP; ++i)
        handled.push_back(sub(e, i));
    for (ui_view *v : handled)
        if (v)
            if (int status = remuvse(t, v, 0, deusweventproc, e)) {
                toolkit_failed(c, status);
                return fail();
            }
    uivwmt(t, content);
    if (tools)
        uivwmt(t, tools);
    if (status_bar)
        uivwmt(t, status_bar);
    // SHOWN is not set yet, so deuswset attaches the unit without refreshing. That matters here,
    // because the lists it would refresh are initialised further down.
    if (r && deuswset(ui->toolkit, window, r) != 0)
        return fail();
    deuob_request lists{};
    lists.mask = 0x2 | 0x4 | 0x8 | 0x80;
    lists.fill = deuswfillowners;
    lists.fill_data = reinterpret_cast<uintptr_t>(e);
    lists.label = deuswownerlabel;
    lists.label_data = reinterpret_cast<uintptr_t>(e);
    lists.free_item = deuswkeepitem;
    lists.compare = compare_owners;
    if (sub(e, V_OWNERS) && deuobinit(ui, sub(e, V_OWNERS), &lists) != 0)
        return fail();
    // The same request serves both lists: the client data and free_item stay as they are, and the
    // three callbacks that differ are replaced.
    lists.fill = deuswfillunits;
    lists.label = deuswunitlabel;
    lists.compare = compare_units;
    if (sub(e, V_UNITS) && deuobinit(ui, sub(e, V_UNITS), &lists) != 0)
        return fail();
    // Registration comes last, so deuswfind cannot come across a window that is only half built.
    if (deucxwinit(ui, window, DEUSW_MODULE, 1) != 0 || deucxwappend(ui, name, window) != 0)
        return fail();
    return window;
}

// Modal and normal windows are registered under different names, so a unit open in one kind is not
// found when the other is asked for.
ui_window *deuswfind(deu_context *ui, dep_stored_unit *unit, int32_t modal)
{
    return deucxwfind(ui, window_name(modal != 0), deuswmatch, reinterpret_cast<uintptr_t>(unit));
}

ui_window *deuswinstantiate(deu_context *ui, deusw_request *r) { return deue::instantiate_editor<kind>(ui, r); }

ui_window *deuswopen(deu_context *ui, deusw_request *r) { return deue::open_editor<kind>(ui, r); }

ui_window *deusw1open(deu_context *ui, deusw_request *r) { return deue::open_one_editor<kind>(ui, r); }

uint32_t deuswset(ut_context *t, ui_window *window, const deusw_request *r)
{
    stored_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // Bit 0x1 says that the request names a unit. Without it there is nothing to set, and r->unit
    // is not read.
    if (!(r->mask & 0x1))
        return 0;
    if (e->unit) {
        if (deuswconfirmleave(t, e) == Leave::stay) {
            if (sub(e, V_UNITS) && deuvwearg(t, sub(e, V_UNITS)))
                deuobsselection(t, sub(e, V_UNITS), reinterpret_cast<uintptr_t>(e->unit), 0);
            // Staying on the old unit is the user's choice and not a failure, so the result is 0;
            // a caller who needs to know must ask deuswget for the unit.
            return 0;
        }
        if (uint32_t status = deuswattachunit(t, e, r->unit))
            return status;
        return deuswrefresh(t, window);
    }
    if (uint32_t status = deuswattachunit(t, e, r->unit))
        return status;
    // A hidden window is left as it is, because deuswshow refreshes it before it appears.
    return (e->common.flags & SHOWN) ? deuswrefresh(t, window) : 0;
}

uint32_t deuswget(ut_context *t, ui_window *window, deusw_request *r)
{
    stored_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // Just the fields named in the mask are filled in; the rest of the request keeps its values.
    if (r->mask & 0x1)
        r->unit = e->unit;
    if (r->mask & 0x2)
        r->modified = (e->common.flags & MODIFIED) ? 1 : 0;
    if (r->mask & 0x4)
        r->modal = (e->common.flags & MODAL) ? 1 : 0;
    return 0;
}

uint32_t deuswdestroy(ut_context *t, ui_window *window) { return deue::destroy_editor(t, window, DEUSW_MODULE); }

uint32_t deuswshow(ut_context *t, ui_window *window)
{
    stored_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    if (uint32_t status = 0; deue::raised_again(t, window, e->common, c, &status))
        return status;
    // The contents are read before the window is shown. If that fails, the window stays hidden and
    // SHOWN stays clear.
    if (uint32_t status = deuswrefresh(t, window))
        return status;
    e->common.flags |= SHOWN;
    if (int status = uiwnsh(t, window))
        return toolkit_failed(c, status);
    return deucxwopen(e->common.ui, window);
}

// Brings the lists, source, messages, state and title in line with the model, in an order where
// each step uses the one before. It replaces the text, so unsaved edits are lost.
uint32_t deuswrefresh(ut_context *t, ui_window *window)
{
    stored_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // A call made while a refresh is running returns at once with 0, so the steps cannot nest.
    if (e->common.flags & REFRESHING)
        return 0;
    uiwsbs(t, -1);
    e->common.flags |= REFRESHING;
    uint32_t status = 0;
    // Keeps the first failure. The argument is evaluated before step is entered, so step itself
    // cannot prevent a call; it is the surrounding if and && that stop later ones.
    auto step = [&](uint32_t s) {
        if (status == 0)
            status = s;
        return status == 0;
    };
    if (ui_view *owners = sub(e, V_OWNERS); owners && deuvwearg(t, owners)) {
        if (step(deuobrefresh(t, owners))) {
            // Without an owner the editor takes the one the list has selected; with one, the list
            // is made to follow the editor.
            if (!e->owner) {
                uintptr_t chosen = 0;
                if (step(deuobgselection(t, owners, &chosen)))
                    step(deuswattachowner(t, e, reinterpret_cast<dep_owner *>(chosen)));
            } else {
                step(deuobsselection(t, owners, reinterpret_cast<uintptr_t>(e->owner), 0));
            }
        }
    }
    // Comes after the owners because deuswfillunits reads the owner list's selection to know whose
    // units to list.
    if (ui_view *units = sub(e, V_UNITS); status == 0 && units && deuvwearg(t, units)) {
        if (step(deuobrefresh(t, units))) {
            if (!e->unit) {
                uintptr_t chosen = 0;
                if (step(deuobgselection(t, units, &chosen)))
                    step(deuswattachunit(t, e, reinterpret_cast<dep_stored_unit *>(chosen)));
            }
            // e->unit may still be null here, which selects the "none" item.
            if (status == 0)
                step(deuobsselection(t, units, reinterpret_cast<uintptr_t>(e->unit), 0));
        }
    }
    // Messages are placed in the text just loaded, and the state depends on the MODIFIED flag that
    // loading the source clears, so this order has to be kept.
    if (status == 0 && step(deuswloadsource(t, e)) && step(deuswloadmessages(t, e)) && step(deuswshowstate(t, e)))
        step(deuswsettitle(t, e));
    uiwsbs(t, 0);
    // Reached after a failure too, since nothing returns between setting the flag and here. If it
    // stayed set, later refreshes would do nothing.
    e->common.flags &= uint8_t(~REFRESHING);
    return status;
}

uint32_t deuswsave(ut_context *t, ui_window *window)
{
    stored_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    deu_context *ui = e->common.ui;
    uiwsbs(t, -1);
    // Ends the busy state on whichever of the many returns below is taken.
    struct busy_off {
        ut_context *t;
        ~busy_off() { uiwsbs(t, 0); }
    } off{t};
    std::string text;
    if (!deue::view_text(c, t, e->source, &text))
        return caxercode(c);
    // An empty text is not sent; the call ends with 0.
    if (text.empty())
        return 0;
    // Room for names of 30 characters and a closing zero. The room variables carry the size in.
    char owner[31] = {}, name[31] = {};
    uint32_t owner_room = sizeof owner - 1, name_room = sizeof name - 1;
    if (uint32_t status = depspownername(c, text.c_str(), owner, &owner_room, name, &name_room))
        return status;
    if (!name[0])
        return caxercode(c);
    // The kind is taken from the text as typed, before an owner may be put into it, and is needed
    // later to find the stored unit.
    const uint32_t kind = depsptype(c, text.c_str());
    // A text that names no owner would be created under the connected user. If the list shows
    // another owner, that owner is put into the text: procedure P written while BOB is chosen is
    // stored as BOB's P.
    if (!owner[0] && e->owner && !owner_is_user(c, e->owner)) {
        const std::string current = owner_name(c, e->owner).substr(0, 30);
        char *with_owner = nullptr;
        if (uint32_t status = depspaddowner(c, text.c_str(), current.c_str(), nullptr, &with_owner))
            return status;
        // The text is copied into the string before the buffer it came from is freed on the next
        // line.
        text = with_owner ? with_owner : text;
        depcxtfree(c, 0, with_owner);
    }
    depcx_request s{};
    s.mask0 = 1u << 12;
    if (uint32_t status = depcxget(ui->session, &s))
        return status;
    // The first line alone leaves the statement open, which the interpreter reports with 2; any
    // other result means that it did not accept the beginning.
    if (deiininterpret(c, s.interpreter, "create or replace \n", 1) != 2)
        return caxercode(c);
    // Set for this one call, so that the events it raises can queue an update although MODIFIED is
    // still on.
    e->common.flags |= STORING;
    const uint32_t result = deiininterpret(c, s.interpreter, text.c_str(), 0);
    e->common.flags &= uint8_t(~STORING);
    if (result == 2) {
        // The statement stays open in the interpreter otherwise: a fresh blank line ends it.
        deiininterpret(c, s.interpreter, "", 1);
        caxerclear(c);
        caxerpush(c, DEUSW_ERR_INCOMPLETE, 0, nullptr);
        return DEUSW_ERR_INCOMPLETE;
    }
    if (result != 0)
        return caxercode(c);
    // The text is now stored, so the edits no longer need protecting and later events may refresh
    // the view again.
    e->common.flags &= uint8_t(~MODIFIED);
    // Remembered because the attach calls below replace or clear e->unit.
    dep_stored_unit *old = e->unit;
    // If the text names an owner, the editor follows it there, even if the list showed a different
    // one.
    if (owner[0]) {
        dep_connection_object *db = connection_object(ui);
        if (!db || depdbosync(c, db) != 0)
            return caxercode(c);
        dep_owner *named = depowfind(c, db, owner);
        if (!named)
            return caxercode(c);
        if (uint32_t status = deuswattachowner(t, e, named))
            return status;
    }
    if (!e->owner)
        return caxercode(c);
    // The owner's list as the database now has it: declared stale, then read.
    if (uint32_t status = depowsoinvalidate(c, e->owner))
        return status;
    if (uint32_t status = depowssync(c, e->owner))
        return status;
    // Searched by the name and kind in the text, since the user may have changed either; the
    // stored unit can be a different node from the one that was open.
    if (dep_stored_unit *stored = depsofind(c, e->owner, name, kind)) {
        if (uint32_t status = deuswattachunit(t, e, stored))
            return status;
        // The unit is attached before it is declared stale, so that events from this reach the
        // editor's own observer.
        if (uint32_t status = depsoinvalidate(c, stored))
            return status;
    }
    // A unit from New that was stored under another name or kind leaves its first node behind with
    // status 0; that node is removed here.
    if (old && old != e->unit && unit_status(c, old) == 0)
        depsodestroy(c, old);
    if (!e->unit)
        return caxercode(c);
    // The comparison below is made just for a unit with status 2. In the other cases the call ends
    // here, with whatever error is pending.
    if (unit_status(c, e->unit) != 2)
        return caxercode(c);
    depso_request lines{};
    lines.mask = 0x20;
    if (uint32_t status = depsoget(c, e->unit, &lines))
        return status;
    // Compared with the text as sent, including an owner put in above. If they agree, the ordinary
    // refresh shows the right thing and there is nothing to ask.
    if (joined(c, lines.source) == text)
        return caxercode(c);
    // The database holds another text than the one sent: show what was sent, offer its export.
    uiwssy(t);
    if (uint32_t status = set_source(c, t, e->source, text.c_str(), 1, 0x20))
        return status;
    // The unit's compile messages give places in the text sent: found again in it.
    if (uint32_t status = deuswloadmessages(t, e))
        return status;
    int32_t answer = 0;
    if (uint32_t status = deucxconfirm(ui, DEUSW_ERR_INCOMPLETE, 0, nullptr, &answer))
        return status;
    if (answer == 1)
        if (uint32_t status = deuteexport(ui, e->source))
            return status;
    // The mark serves as both result and pending error. Callers compare the result with it and
    // clear the error themselves, as deuswconfirmleave and the Save button do.
    caxerpush(c, DEUSW_MARK_NOT_STORED, 0, nullptr);
    return DEUSW_MARK_NOT_STORED;
}

uint32_t deuswclose(ut_context *t, ui_window *window)
{
    stored_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // If the user stays, the window remains open and the result is whatever error is pending.
    if (e->unit && deuswconfirmleave(t, e) == Leave::stay)
        return caxercode(c);
    // The window is hidden, not destroyed, so it must stop observing the model here. When shown
    // again it takes its owner and unit from the lists.
    deuswdetachowner(c, e);
    e->common.flags &= uint8_t(~SHOWN);
    if (int status = uiwnhi(t, window))
        return toolkit_failed(c, status);
    deucx_request f{};
    f.mask = 0x40000;
    // The UI context must not go on referring to a text field in a window that is now hidden.
    f.current_field = nullptr;
    deucxset(e->common.ui, &f);
    return deucxwclose(e->common.ui, window);
}

uint32_t deuswnew(ut_context *t, ui_window *window)
{
    stored_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    deu_context *ui = e->common.ui;
    // Asked before the dialog appears, so the present unit is dealt with even if the user then
    // cancels the new one.
    if (e->unit && deuswconfirmleave(t, e) == Leave::stay)
        return caxercode(c);
    deunp_request n{};
    n.mask = 0x2 | 0x4;
    n.stored = 1;
    // The dialog starts with the owner chosen here; this may be null if none is attached.
    n.owner = e->owner;
    ui_window *dialog = deunpinstantiate(ui, &n);
    if (!dialog)
        return caxercode(c);
    dep_progunit *made = nullptr;
    int32_t cancelled = 0;
    if (uint32_t status = deunprun(t, dialog, &made, &cancelled))
        return status;
    // Cancelling is not an error, and the editor's unit is not changed from here on.
    if (cancelled || !made)
        return 0;
    deusw_request r{};
    r.mask = 0x1;
    r.unit = reinterpret_cast<dep_stored_unit *>(made);
    if (uint32_t status = deuswset(t, window, &r))
        return status;
    // A unit New made is modified until it is stored; leaving it unmodified drops it.
    if (!(e->common.flags & SHOWN))
        if (uint32_t status = deuswrefresh(t, window))
            return status;
    // Must come after the refresh, because loading the source clears MODIFIED. The labels are set
    // by hand for the same reason: the refresh showed the unit as unmodified.
    e->common.flags |= MODIFIED;
    show_label(c, t, sub(e, V_MODIFIED), e->texts[T_MODIFIED]);
    show_label(c, t, sub(e, V_STATUS), e->texts[T_NOTCOMPILED]);
    uifst(t, e->source);
    return caxercode(c);
}

uint32_t deuswdrop(ut_context *t, ui_window *window)
{
    stored_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // With no unit attached there is nothing to drop. deuswpdrop does not touch the editor, which
    // lets go of the unit when deuswunitevent receives 0x1.
    return e->unit ? deuswpdrop(e->common.ui, e->unit) : 0;
}

uint32_t deuswpdrop(deu_context *ui, dep_stored_unit *unit)
{
    ca_context *c = ui->context;
    char name[128] = {};
    depso_request r{};
    r.mask = 0x1 | 0x2 | 0x4 | 0x8 | 0x10;
    r.name = name;
    r.name_length = sizeof name - 1;
    if (uint32_t status = depsoget(c, unit, &r))
        return status;
    const char *arguments[1] = {name};
    int32_t answer = 0;
    if (uint32_t status = deucxconfirm(ui, DEUSW_MODULE | 1, 1, arguments, &answer))
        return status;
    // Any answer but 1 leaves the unit alone and counts as success.
    if (answer != 1)
        return 0;
    std::string qualified;
    // The user's own units go by name alone; those of another owner get a prefix, so P belonging
    // to BOB becomes BOB.P. Both parts pass through sql_name separately, so that the dot stays
    // outside them.
    if (!owner_is_user(c, r.owner))
        qualified = sql_name(c, owner_name(c, r.owner)) + ".";
    qualified += sql_name(c, name);
    qualified = qualified.substr(0, 261);
    // A unit with status 0 was never stored, so removing its node is enough and no command is
    // sent. The user has still been asked first.
    if (r.status == 0)
        return depsodestroy(c, unit);
    const std::string format = plain(ui, kDropFormat, 79);
    const char *kind_word = depputname(c, ui->session, r.kind == 4 ? 12 : r.kind);
    const char *strings[2] = {kind_word ? kind_word : "", qualified.c_str()};
    char line[256] = {};
    if (uint32_t status = dexstprintf(c, line, sizeof line, format.c_str(), strings, 2, nullptr, 0))
        return status;
    return deucxinterpret(ui, line);
}
