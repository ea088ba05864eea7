// The database trigger editor: the triggers the connected database holds on its tables,
// chosen by owner, table and trigger from three pop-up lists, with their timing, events,
// update columns, correlation names, row condition and body in the window's controls. The
// window stores nothing itself: Apply assembles one trigger definition from the controls, in
// the words of the environment's texts, and hands it to the interpreter; Drop runs a drop
// command line; what the window shows afterwards is what the program model reads back.
//
// Entry points: deutgload, deutgfind, deutginstantiate, deutgopen, deutg1open, deutgset,
// deutgget, deutgdestroy, deutgshow, deutgrefresh, deutgaccept, deutgclose, deutgnew,
// deutgdrop, deutgpdrop, deutgexport, deutgeventproc, deutgbuildstmt.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dei.h"
#include "deud.h"
#include "deue.h"
#include "editors_internal.h"
#include "rem_ui.h"
#include "sosd/sca_file.h"

namespace {

// Bits of common.flags, which is cleared with a uint8_t mask throughout, so a new state has to fit
// in the one bit left, 0x80.
enum : uint8_t {
    SHOWN = 0x01,
    MODAL = 0x02,
    // Set by deutgmarkmodified, cleared by a refresh or an Apply that succeeds. While it is set,
    // deutgconfirmleave asks before the trigger is left.
    MODIFIED = 0x04,
    // Set for the length of deutgrefresh. It stops a nested refresh, keeps model events from
    // queuing another one, and tells the event handler that a changed field was set by the program
    // and not by the user.
    REFRESHING = 0x08,
    // An update event is already on its way, so a burst of model events leads to one refresh.
    QUEUED = 0x10,
    // The connection is ending: the question about unsaved changes uses its own alert, and
    // deutgclose goes on whatever the answer is.
    SESSION_ENDED = 0x20,
    // The close came in as a window event. deutgclose then hides the window even when
    // deutgconfirmleave says stay.
    CLOSE_ASKED = 0x40,
};
// Positions in common.subviews. Some loops run over these numbers directly: 16 to 21 are the
// row-level fields with their neighbours, 6 to 22 the controls that depend on a trigger.
// Renumbering a view means changing the loops in check_box_changed and deutgrefresh as well.
enum { V_OWNERS = 1, V_TABLES = 3, V_TRIGGERS = 5, V_BEFORE = 7, V_AFTER = 8, V_INSERT = 10, V_DELETE = 11,
       V_UPDATE = 12, V_COLUMNS_LABEL = 13, V_COLUMNS = 14, V_EACH_ROW = 15, V_OLD = 17, V_NEW_NAME = 19,
       V_WHEN = 21, V_CURRENT = 22, V_BODY = 23, V_NEW = 24, V_APPLY = 25, V_REVERT = 26, V_DROP = 27,
       V_CLOSE = 28, V_HELP = 29 };
// One more than the highest position, V_HELP at 29, because positions count from 0.
constexpr uint32_t kSubviews = 30;
constexpr uint32_t UIEV_MENU_COMMAND = 8205;
// Used both to register deutgsessionevent and to test the event inside it, so the two cannot drift
// apart.
constexpr uint32_t kSessionEnds = 0x400;

// The state of one window. Owner, table and trigger form a chain: attaching a trigger attaches its
// table, attaching a table attaches its owner, and detaching one level first detaches those below
// it. Each attached object is observed until it is detached. The struct is allocated raw and
// cleared with memset, so its members must remain plain data. Teardown passes only the address of
// common, the first member, to deuwnfree.
struct trigger_editor {
    deuwn_descriptor common;
    dep_db_trigger *trigger;
    // A copy this editor owns, released by drop_typed_name. When it is set, deutgbuildstmt takes
    // the trigger's name from it and not from the model.
    char *typed_name;
    dep_db_table *table;
    dep_owner *owner;
    // Owner of the trigger itself, which may differ from the owner of its table. It is set and
    // cleared together with trigger, and deutgaccept looks up the stored trigger under it.
    dep_owner *trigger_owner;
    // The client view inside V_BODY, or null when the window has no such view; code that uses it
    // has to allow for null.
    ui_view *body;
    // Also the key under which unobserve removes this editor from observer lists, so it must stay
    // set until everything is detached.
    ui_window *window;
};

// Whether the trigger shown may be given up for another one or for a closed window.
enum class Leave { go_on, stay };

uint32_t deutgattachowner(trigger_editor *e, dep_owner *owner);
uint32_t deutgattachtable(trigger_editor *e, dep_db_table *table);
uint32_t deutgattachtrigger(trigger_editor *e, dep_db_trigger *trigger);
void deutgdetachowner(ca_context *c, trigger_editor *e);
void deutgdetachtable(ca_context *c, trigger_editor *e);
void deutgdetachtrigger(ca_context *c, trigger_editor *e);
Leave deutgconfirmleave(ut_context *t, trigger_editor *e);

// Returns null for a position beyond the views that were loaded. The cast turns a negative
// position into a large one, which fails the same test. The helpers that set or read controls
// accept the null and do nothing, so a window resource may lack a control.
ui_view *sub(trigger_editor *e, int i)
{
    return uint32_t(i) < e->common.subview_count ? e->common.subviews[i] : nullptr;
}

using deue::connection_object;
using deue::enable;
using deue::observe;
using deue::owner_name;
using deue::plain;
using deue::sql_name;
using deue::toolkit_failed;

// The editor and context are usable only after a status of 0; callers return any other status
// unchanged.
uint32_t extract(ut_context *t, ui_window *window, trigger_editor **e, ca_context **c)
{
    return deue::extract_editor(t, window, DEUTG_MODULE, e, c);
}

// A missing box, a failed read and any value other than 1 all count as not checked.
bool checked(ut_context *t, ui_view *v)
{
    if (!v)
        return false;
    ui_checkbox_attrs a{};
    a.mask = 0x2;
    return uicbg(t, v, &a) == 0 && a.value == 1;
}

bool radio_on(ut_context *t, ui_view *v)
{
    if (!v)
        return false;
    ui_radio_attrs a{};
    a.mask = 0x2;
    return uirdg(t, v, &a) == 0 && a.value != 0;
}

// A missing view is no error: the setters return 0 for it, so a refresh carries on with the
// controls that exist.
uint32_t check(ca_context *c, ut_context *t, ui_view *v, bool on)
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

uint32_t set_radio(ca_context *c, ut_context *t, ui_view *v, bool on)
{
    if (!v)
        return 0;
    ui_radio_attrs a{};
    a.mask = 0x2;
    a.value = on ? 1 : 0;
    if (int status = uirds(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

uint32_t set_field(ca_context *c, ut_context *t, ui_view *v, const char *text)
{
    if (!v)
        return 0;
    ui_field_attrs a{};
    a.mask = 0x20;
    // A null text becomes an empty one, so a trigger without this part clears what the previous
    // trigger left in the field.
    a.value = ui_string{const_cast<char *>(text ? text : ""), -1, 0};
    if (int status = uifis(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

// A field's text, at most `room` bytes.
std::string field_text(ut_context *t, ui_view *v, size_t room)
{
    if (!v)
        return {};
    ui_field_attrs a{};
    a.mask = 0x20;
    if (uifig(t, v, &a) != 0)
        return {};
    // The value is copied here because uifif releases it two lines on. A negative length means the
    // text ends at its NUL.
    std::string s(a.value.text ? a.value.text : "",
                  a.value.text ? (a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length)) : 0);
    uifif(t, &a);
    return s.substr(0, room);
}

uint32_t set_body(ca_context *c, ut_context *t, ui_view *v, const char *text)
{
    if (!v)
        return 0;
    ui_tedit_attrs a{};
    a.mask = 0x20;
    a.value = ui_string{const_cast<char *>(text ? text : ""), -1, 0};
    if (int status = uites(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

// Returns the code it pushed, so a caller can report an error and leave in one statement.
uint32_t push(ca_context *c, uint32_t code)
{
    caxerpush(c, code, 0, nullptr);
    return code;
}

std::string table_name(ca_context *c, dep_db_table *table)
{
    char name[128] = {};
    if (table) {
        depta_request r{};
        r.mask = 0x2 | 0x4;
        r.name = name;
        // One byte less than the zeroed buffer, so the name keeps a terminating NUL. A null table
        // skips the read and gives an empty name.
        r.name_length = sizeof name - 1;
        deptaget(c, table, &r);
    }
    return name;
}

std::string trigger_name(ca_context *c, dep_db_trigger *tr)
{
    char name[128] = {};
    if (tr) {
        deptr_request r{};
        r.mask = 0x2 | 0x4;
        r.name = name;
        r.name_length = sizeof name - 1;
        deptrget(c, tr, &r);
    }
    return name;
}

// Status 0 belongs to a trigger that exists only in the program model and not yet in the database.
// A null trigger and a failed read give 0 too, so callers test the pointer first.
uint32_t trigger_status(ca_context *c, dep_db_trigger *tr)
{
    deptr_request r{};
    r.mask = 0x10;
    return tr && deptrget(c, tr, &r) == 0 ? r.status : 0;
}

// The table's trigger of that owner and name, its triggers read first (again, with `reread`:
// after a statement of this window changed them).
uint32_t find_trigger(ca_context *c, dep_db_table *table, const char *owner, const char *name, bool reread,
                      dep_db_trigger **found)
{
    *found = nullptr;
    if (reread)
        if (uint32_t status = deptatginvalidate(c, table))
            return status;
    // The request is made for its effect, not its result: the triggers have to be read before
    // deptrfind can look among them.
    depta_request r{};
    r.mask = 0x10;
    if (uint32_t status = deptaget(c, table, &r))
        return status;
    *found = deptrfind(c, table, owner, name);
    // A trigger that is not there is no failure: the status is 0 and *found is null, which
    // deutgnewname takes as a free name.
    return 0;
}

// A name for a new trigger: the pattern's name with the session's next number that the
// connected user has no trigger of on the table. The session's numbers run from 1 to 1000 and
// start again, so after a full round every name of the pattern is taken and asking again would
// never end: the search stops there with a message.
uint32_t deutgnewname(trigger_editor *e, const char *user, char *name, uint32_t room)
{
    deu_context *ui = e->common.ui;
    ca_context *c = ui->context;
    const std::string pattern = plain(ui, DEUTG_TEXT_NEW_NAME, 32);
    for (int tries = 0; tries < 1000; ++tries) {
        const int32_t number = depcxidgen(ui->session);
        if (uint32_t status = dexstprintf(c, name, room, pattern.c_str(), nullptr, 0, &number, 1))
            return status;
        dep_db_trigger *taken = nullptr;
        // No reread, since nothing in this loop changes the table's triggers and up to 1000 names
        // may be tried.
        if (uint32_t status = find_trigger(c, e->table, user, name, false, &taken))
            return status;
        if (!taken)
            return 0;
    }
    return push(c, DEUTG_ERR_NO_FREE_NAME);
}

// Removal goes by the window pointer, so this has to run before the destroy event sets e->window
// to null. A null list, from an object that gave none, is skipped.
void unobserve(ca_context *c, ca_list *list, trigger_editor *e)
{
    if (list)
        caobremove(c, list, reinterpret_cast<uintptr_t>(e->window));
}

// Null for a null owner or a failed read. Detaching tolerates that through unobserve, while
// deutgattachowner treats it as an error.
ca_list *owner_observers(ca_context *c, dep_owner *o)
{
    depow_request r{};
    r.mask = 0x20;
    return o && depowget(c, o, &r) == 0 ? r.observers : nullptr;
}

ca_list *table_observers(ca_context *c, dep_db_table *table)
{
    depta_request r{};
    r.mask = 0x20;
    return table && deptaget(c, table, &r) == 0 ? r.observers : nullptr;
}

ca_list *trigger_observers(ca_context *c, dep_db_trigger *tr)
{
    deptr_request r{};
    r.mask = 0x80;
    return tr && deptrget(c, tr, &r) == 0 ? r.observers : nullptr;
}

ca_list *session_observers(deu_context *ui)
{
    depcx_request r{};
    r.mask0 = 1u << 13;
    return depcxget(ui->session, &r) == 0 ? r.observers : nullptr;
}

// Asks for a refresh through an update event on the content view and returns at once, so an
// observer does no redrawing while the model is still reporting its change.
void queue_update(ut_context *t, trigger_editor *e)
{
    if (e->common.flags & (REFRESHING | QUEUED))
        return;
    uivwup(t, uiwngc(t, e->window));
    e->common.flags |= QUEUED;
}

// Clearing the pointer matters as much as the release: a null typed_name sends deutgbuildstmt back
// to the name in the model.
void drop_typed_name(trigger_editor *e)
{
    deu::release(e->common.ui->context, e->typed_name);
    e->typed_name = nullptr;
}

// ---- List pane callbacks

uint32_t deutgfillowners(ca_context *c, ca_list *items, uintptr_t data)
{
    return deue::fill_owners(c, reinterpret_cast<trigger_editor *>(data)->common.ui, items);
}

char *deutgownerlabel(ca_context *c, ut_context *, ui_view *, uintptr_t item, uintptr_t)
{
    return deue::owner_label(c, item);
}

uint32_t deutgfilltables(ca_context *c, ca_list *items, uintptr_t data)
{
    auto *e = reinterpret_cast<trigger_editor *>(data);
    ut_context *t = e->common.ui->toolkit;
    uintptr_t owner = 0;
    // The owner comes from the owner list's selection and not from e->owner, so the owner list
    // must be filled and selected before this one is refreshed.
    if (sub(e, V_OWNERS) && deuobgselection(t, sub(e, V_OWNERS), &owner) == 0 && owner) {
        depow_request r{};
        r.mask = 0x10;
        if (uint32_t status = depowget(c, reinterpret_cast<dep_owner *>(owner), &r))
            return status;
        if (r.tables)
            if (uint32_t status = calpconcat(c, items, r.tables))
                return status;
    }
    // An empty list gets one row with item 0. deutgtablelabel shows it as the "none" text, and a
    // selection of it reads back as no table.
    return calpnitems(c, items) == 0 ? calpinsert(c, items, 0, 0) : 0;
}

char *deutgtablelabel(ca_context *c, ut_context *, ui_view *, uintptr_t item, uintptr_t data)
{
    auto *e = reinterpret_cast<trigger_editor *>(data);
    const std::string label =
        item ? table_name(c, reinterpret_cast<dep_db_table *>(item)) : plain(e->common.ui, DEUOB_TEXT_NONE, 79);
    return deu::copy_text(c, label.c_str(), label.size());
}

uint32_t deutgfilltriggers(ca_context *c, ca_list *items, uintptr_t data)
{
    auto *e = reinterpret_cast<trigger_editor *>(data);
    ut_context *t = e->common.ui->toolkit;
    uintptr_t table = 0;
    // Depends on the table list's selection in the same way, which makes the triggers the last
    // list to refresh. With no triggers, one row with item 0 is added here as well.
    if (sub(e, V_TABLES) && deuobgselection(t, sub(e, V_TABLES), &table) == 0 && table) {
        depta_request r{};
        r.mask = 0x10;
        if (uint32_t status = deptaget(c, reinterpret_cast<dep_db_table *>(table), &r))
            return status;
        if (r.triggers)
            if (uint32_t status = calpconcat(c, items, r.triggers))
                return status;
    }
    return calpnitems(c, items) == 0 ? calpinsert(c, items, 0, 0) : 0;
}

char *deutgtriggerlabel(ca_context *c, ut_context *, ui_view *, uintptr_t item, uintptr_t data)
{
    auto *e = reinterpret_cast<trigger_editor *>(data);
    if (!item) {
        const std::string none = plain(e->common.ui, DEUOB_TEXT_NONE, 79);
        return deu::copy_text(c, none.c_str(), none.size());
    }
    auto *tr = reinterpret_cast<dep_db_trigger *>(item);
    deptr_request r{};
    r.mask = 0x20;
    deptrget(c, tr, &r);
    // A trigger belonging to the owner shown goes by its simple name. One that another owner has
    // on the same table is shown qualified, so that equal names can be told apart.
    if (r.owner == e->owner) {
        const std::string name = trigger_name(c, tr);
        return deu::copy_text(c, name.c_str(), name.size());
    }
    char qualified[263] = {};
    r.mask = 0x400 | 0x800;
    r.qualified = qualified;
    r.qualified_length = sizeof qualified - 1;
    deptrget(c, tr, &r);
    return deu::copy_text(c, qualified, std::strlen(qualified));
}

// The rows are objects of the program model, which the lists only point at, so removing a row
// frees nothing.
uint32_t keep_item(ca_context *, uintptr_t, uintptr_t) { return 0; }

int compare_owners(ca_context *c, uintptr_t key, uintptr_t item, uintptr_t)
{
    return depowcompnames(owner_name(c, reinterpret_cast<dep_owner *>(key)).c_str(),
                          owner_name(c, reinterpret_cast<dep_owner *>(item)).c_str());
}

int compare_tables(ca_context *c, uintptr_t key, uintptr_t item, uintptr_t)
{
    // Item 0, the "none" row, has no name to compare. It equals only itself and sorts before every
    // table.
    if (!key || !item)
        return key == item ? 0 : key ? 1 : -1;
    return deptacompnames(table_name(c, reinterpret_cast<dep_db_table *>(key)).c_str(),
                          table_name(c, reinterpret_cast<dep_db_table *>(item)).c_str());
}

int compare_triggers(ca_context *c, uintptr_t key, uintptr_t item, uintptr_t)
{
    if (!key || !item)
        return key == item ? 0 : key ? 1 : -1;
    // Owner and name are both compared, since a table can carry triggers of the same name from
    // different owners.
    auto owner_of = [c](uintptr_t tr) {
        deptr_request r{};
        r.mask = 0x20;
        deptrget(c, reinterpret_cast<dep_db_trigger *>(tr), &r);
        return owner_name(c, r.owner);
    };
    return deptrcompnames(owner_of(key).c_str(), trigger_name(c, reinterpret_cast<dep_db_trigger *>(key)).c_str(),
                          owner_of(item).c_str(), trigger_name(c, reinterpret_cast<dep_db_trigger *>(item)).c_str());
}

// ---- Observers

uint32_t deutgownerevent(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *e = reinterpret_cast<trigger_editor *>(client);
    ut_context *t = deue::toolkit_of(c);
    if (!t)
        return 0;
    // The node is brought up to date before anything below reads it; the refresh itself waits for
    // the queued update.
    if (events & 0x8)
        depowtsync(c, reinterpret_cast<dep_owner *>(argument));
    if (events & 0x1) {
        // Lets the user apply unsaved changes while the owner is still attached, because
        // deutgdetachowner then clears the table and trigger as well.
        if (e->trigger)
            deutgconfirmleave(t, e);
        // The owner node is going away, whatever the answer.
        deutgdetachowner(c, e);
    }
    if (events & (0x1 | 0x200))
        queue_update(t, e);
    return 0;
}

uint32_t deutgtableevent(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *e = reinterpret_cast<trigger_editor *>(client);
    ut_context *t = deue::toolkit_of(c);
    if (!t)
        return 0;
    if (events & 0x2)
        deptatsync(c, reinterpret_cast<dep_db_table *>(argument));
    // The table is going away. Its row has to leave the list too, since the row's item is the
    // pointer to it; detaching then drops the trigger with the table.
    if (events & 0x1) {
        if (sub(e, V_TABLES))
            deuob1delete(t, sub(e, V_TABLES), argument);
        deutgdetachtable(c, e);
    }
    if (events & (0x1 | 0x20))
        queue_update(t, e);
    return 0;
}

uint32_t deutgtriggerevent(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *e = reinterpret_cast<trigger_editor *>(client);
    ut_context *t = deue::toolkit_of(c);
    if (!t)
        return 0;
    if (events & 0x2)
        deptrsync(c, reinterpret_cast<dep_db_trigger *>(argument));
    // Once the trigger is detached, the queued refresh finds none attached and takes up the one
    // the list selects, so the window moves on to another trigger or to the empty state.
    if (events & 0x1) {
        if (sub(e, V_TRIGGERS))
            deuob1delete(t, sub(e, V_TRIGGERS), argument);
        deutgdetachtrigger(c, e);
    }
    if (events & (0x1 | 0x4))
        queue_update(t, e);
    return 0;
}

uint32_t deutgsessionevent(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *e = reinterpret_cast<trigger_editor *>(client);
    ut_context *t = deue::toolkit_of(c);
    if (!t || !(events & kSessionEnds))
        return 0;
    // Set before the close, because deutgconfirmleave picks its alert by this flag and deutgclose
    // uses it to go on even if the answer is to stay.
    e->common.flags |= SESSION_ENDED;
    deutgclose(t, e->window);
    return 0;
}

uint32_t deutgattachowner(trigger_editor *e, dep_owner *owner)
{
    ca_context *c = e->common.ui->context;
    // Attaching the owner already attached must change nothing: going on would detach the table
    // and trigger below it.
    if (owner == e->owner)
        return 0;
    deutgdetachowner(c, e);
    if (!owner)
        return 0;
    // Fetched before e->owner is set, so a failure leaves no owner attached, not one that is
    // unobserved.
    ca_list *observers = owner_observers(c, owner);
    if (!observers)
        return caxercode(c);
    e->owner = owner;
    return observe(c, observers, 0x1 | 0x8 | 0x40 | 0x200, deutgownerevent, e);
}

// Works from the bottom up: the table, and through it the trigger, goes first, even when no owner
// is attached.
void deutgdetachowner(ca_context *c, trigger_editor *e)
{
    deutgdetachtable(c, e);
    if (!e->owner)
        return;
    unobserve(c, owner_observers(c, e->owner), e);
    e->owner = nullptr;
}

uint32_t deutgattachtable(trigger_editor *e, dep_db_table *table)
{
    ca_context *c = e->common.ui->context;
    if (table == e->table)
        return 0;
    deutgdetachtable(c, e);
    // A null table only detaches the old one. The owner stays, as the "none" row of the table list
    // needs.
    if (!table)
        return 0;
    depta_request r{};
    r.mask = 0x1 | 0x20;
    if (uint32_t status = deptaget(c, table, &r))
        return status;
    // The table's own owner is attached before e->table is set. A different owner makes
    // deutgattachowner detach the current table, which would clear the new pointer if the order
    // were reversed. It also lets deutgset be given a table alone.
    if (uint32_t status = deutgattachowner(e, r.owner))
        return status;
    e->table = table;
    return observe(c, r.observers, 0x1 | 0x2 | 0x8 | 0x20, deutgtableevent, e);
}

void deutgdetachtable(ca_context *c, trigger_editor *e)
{
    deutgdetachtrigger(c, e);
    if (!e->table)
        return;
    unobserve(c, table_observers(c, e->table), e);
    e->table = nullptr;
}

uint32_t deutgattachtrigger(trigger_editor *e, dep_db_trigger *trigger)
{
    ca_context *c = e->common.ui->context;
    if (trigger == e->trigger)
        return 0;
    deutgdetachtrigger(c, e);
    if (!trigger)
        return 0;
    deptr_request r{};
    r.mask = 0x1 | 0x20 | 0x80;
    if (uint32_t status = deptrget(c, trigger, &r))
        return status;
    // Comes before the two assignments for the same reason: a change of table detaches the
    // trigger. For a trigger on another owner's table, this one call replaces the whole chain.
    if (uint32_t status = deutgattachtable(e, r.table))
        return status;
    e->trigger = trigger;
    e->trigger_owner = r.owner;
    return observe(c, r.observers, 0x1 | 0x2 | 0x4, deutgtriggerevent, e);
}

void deutgdetachtrigger(ca_context *c, trigger_editor *e)
{
    if (!e->trigger)
        return;
    unobserve(c, trigger_observers(c, e->trigger), e);
    e->trigger = nullptr;
    e->trigger_owner = nullptr;
}

// Turning Revert on goes with the flag, because from here on there is something to go back from;
// deutgrefresh turns both off again.
void deutgmarkmodified(ca_context *c, ut_context *t, trigger_editor *e)
{
    e->common.flags |= MODIFIED;
    enable(c, t, sub(e, V_REVERT), true);
}

// The events text of the statement for the event bits 1 (insert), 2 (update), 4 (delete).
const char *events_text(int32_t events)
{
    // Indexed by the event bits themselves: insert and delete are 1 + 4 = 5, which gives INSERT OR
    // DELETE. The order of the entries must follow the bit values.
    static const char *const texts[8] = {"", "INSERT", "UPDATE", "INSERT OR UPDATE", "DELETE", "INSERT OR DELETE",
                                         "DELETE OR UPDATE", "INSERT OR DELETE OR UPDATE"};
    return texts[events & 7];
}

Leave deutgconfirmleave(ut_context *t, trigger_editor *e)
{
    deu_context *ui = e->common.ui;
    ca_context *c = ui->context;
    if (!(e->common.flags & MODIFIED)) {
        // Nothing is unsaved. A stored trigger can simply be left, but a new one with status 0
        // exists only in the model and is destroyed, so an untouched new trigger disappears
        // without a question.
        if (!e->trigger || trigger_status(c, e->trigger) != 0)
            return Leave::go_on;
        return deptrdestroy(c, e->trigger) == 0 ? Leave::go_on : Leave::stay;
    }
    // If the alert cannot be loaded or run, the answer is stay, so that changes are not lost for
    // want of a question.
    ui_alert *alert = deucxaload(ui, (e->common.flags & SESSION_ENDED) ? "deutg_disconnect" : "deutg_unsaved");
    if (!alert)
        return Leave::stay;
    int32_t answer = 0;
    if (int status = uialru(t, alert, &answer)) {
        toolkit_failed(c, status);
        deucxaremove(ui, alert);
        return Leave::stay;
    }
    if (deucxaremove(ui, alert) != 0)
        return Leave::stay;
    // Answer 1 applies the changes first. A failed Apply keeps the user on the trigger, with the
    // controls as they are.
    if (answer == 1)
        return deutgaccept(t, e->window) == 0 ? Leave::go_on : Leave::stay;
    // Answer 2 discards. With the session ended there is nothing to restore; a new trigger is
    // destroyed; for a stored one the refresh puts the model's values back into the controls and
    // clears MODIFIED.
    if (answer == 2) {
        if (e->common.flags & SESSION_ENDED)
            return Leave::go_on;
        if (e->trigger && trigger_status(c, e->trigger) == 0)
            return deptrdestroy(c, e->trigger) == 0 ? Leave::go_on : Leave::stay;
        return deutgrefresh(t, e->window) == 0 ? Leave::go_on : Leave::stay;
    }
    return Leave::stay;
}

// Returns 0 without selecting when the list is missing or deuvwearg gives 0 for it.
uint32_t select_in(ut_context *t, ui_view *list, uintptr_t item)
{
    return list && deuvwearg(t, list) ? deuobsselection(t, list, item, 0) : 0;
}

uint32_t handle_choice(ut_context *t, trigger_editor *e, ui_view *view)
{
    ca_context *c = e->common.ui->context;
    uintptr_t chosen = 0;
    if (uint32_t status = deuobgselection(t, view, &chosen))
        return status;
    if (view == sub(e, V_OWNERS) || view == sub(e, V_TABLES)) {
        const bool owners = view == sub(e, V_OWNERS);
        const uintptr_t current = owners ? reinterpret_cast<uintptr_t>(e->owner) : reinterpret_cast<uintptr_t>(e->table);
        // A value event also arrives for a choice that is already current; leaving here keeps it
        // from asking about unsaved changes or refreshing again.
        if (chosen == current)
            return 0;
        if (e->trigger) {
            // The list already shows the new choice, so when the user stays it is set back to the
            // object still attached.
            if (deutgconfirmleave(t, e) == Leave::stay)
                return select_in(t, view, current);
            // Leaving may have refreshed the window, which selects the old object again, so the
            // user's choice is put back before it is attached.
            select_in(t, view, chosen);
        }
        const uint32_t status = owners ? deutgattachowner(e, reinterpret_cast<dep_owner *>(chosen))
                                       : deutgattachtable(e, reinterpret_cast<dep_db_table *>(chosen));
        if (status)
            return status;
        // The object is attached by now, so the refresh fills the lists below it and takes up
        // their selected rows as table and trigger.
        if (uint32_t s = deutgrefresh(t, e->window))
            return s;
        if (uint32_t s = enable(c, t, sub(e, V_NEW), e->table != nullptr))
            return s;
        if (ui_view *next = sub(e, owners ? V_TABLES : V_TRIGGERS))
            uiplno(t, next);
        return 0;
    }
    auto *tr = reinterpret_cast<dep_db_trigger *>(chosen);
    // Item 0 is the "none" row and stands for no trigger; choosing it leaves the window as it is.
    if (!tr || tr == e->trigger)
        return 0;
    if (e->trigger) {
        if (deutgconfirmleave(t, e) == Leave::stay)
            return select_in(t, view, reinterpret_cast<uintptr_t>(e->trigger));
        select_in(t, view, chosen);
    } else {
        // With no trigger attached there is nothing to confirm, but a name typed earlier would
        // otherwise be used for the trigger now chosen.
        drop_typed_name(e);
    }
    if (uint32_t status = deutgattachtrigger(e, tr))
        return status;
    select_in(t, view, chosen);
    if (uint32_t status = deutgrefresh(t, e->window))
        return status;
    return enable(c, t, sub(e, V_NEW), true);
}

// The check boxes' dependents: FOR EACH ROW the row-level fields, UPDATE the column list.
uint32_t check_box_changed(ut_context *t, trigger_editor *e, ui_view *view)
{
    ca_context *c = e->common.ui->context;
    // Timing and events as the model has them. A box marks the editor modified only when it
    // differs from these, so the notifications deutgrefresh sends after setting the boxes leave it
    // unmodified. The handler calls this only with a trigger attached.
    deptr_request r{};
    r.mask = 0x8 | 0x40;
    if (uint32_t status = deptrget(c, e->trigger, &r))
        return status;
    const bool on = checked(t, view);
    if (view == sub(e, V_EACH_ROW)) {
        // Covers the name and condition fields together with the unnamed views numbered between
        // them.
        for (int v = 16; v <= 21; ++v)
            if (uint32_t status = enable(c, t, sub(e, v), on))
                return status;
        if (on != ((r.timing & 0x4) != 0))
            deutgmarkmodified(c, t, e);
    } else if (view == sub(e, V_UPDATE)) {
        if (on) {
            enable(c, t, sub(e, V_COLUMNS_LABEL), true);
            enable(c, t, sub(e, V_COLUMNS), true);
            if (ui_view *columns = sub(e, V_COLUMNS)) {
                // Three steps in a fixed order: the list is told its table, its rows are read, and
                // only then can the trigger's own columns be selected among them.
                deuco_request set{};
                set.mask = 0x40;
                set.table = e->table;
                if (uint32_t status = deucoset(t, columns, &set))
                    return status;
                if (uint32_t status = deucorefresh(t, columns))
                    return status;
                deptr_request cols{};
                cols.mask = 0x100000;
                if (uint32_t status = deptrget(c, e->trigger, &cols))
                    return status;
                if (uint32_t status = deucosselection(t, columns, cols.columns))
                    return status;
            }
            if (!(r.events & 0x2))
                deutgmarkmodified(c, t, e);
        } else {
            // A null array of wanted items empties the column list, so no selection is left behind
            // when UPDATE is off.
            if (ui_view *columns = sub(e, V_COLUMNS))
                if (uint32_t status = deutlupdate(c, t, columns, nullptr, 0))
                    return status;
            enable(c, t, sub(e, V_COLUMNS_LABEL), false);
            enable(c, t, sub(e, V_COLUMNS), false);
            if (r.events & 0x2)
                deutgmarkmodified(c, t, e);
        }
    } else if (view == sub(e, V_INSERT)) {
        if (on != ((r.events & 0x1) != 0))
            deutgmarkmodified(c, t, e);
    } else if (view == sub(e, V_DELETE)) {
        if (on != ((r.events & 0x4) != 0))
            deutgmarkmodified(c, t, e);
    }
    return 0;
}

// Says whether a window shows the given trigger. A null argument matches an editor that has none,
// so deutgfind can also look for an empty window. A window that yields no editor does not match.
uint32_t deutgmatch(ca_context *c, ui_window *window, uintptr_t argument)
{
    ut_context *t = deue::toolkit_of(c);
    trigger_editor *e = nullptr;
    ca_context *own = nullptr;
    if (!t || extract(t, window, &e, &own) != 0)
        return 0;
    return e->trigger == reinterpret_cast<dep_db_trigger *>(argument) ? 1 : 0;
}

void destroy_failed_load(deu_context *ui, ui_window *window, trigger_editor *e)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    // The editor is null when loading failed before it was allocated. Otherwise the handler comes
    // off before the editor is freed, because uiwnd below would let a destroy event reach it with
    // the freed pointer.
    if (e) {
        remuwse(t, window, 0, nullptr, nullptr);
        deuwnfree(c, &e->common);
    }
    remuwdp(t, window);
    if (int status = uiwnd(t, window))
        toolkit_failed(c, status);
}

// The modal field counts only with its mask bit set; a null request means an ordinary window.
bool is_modal(const deutg_request *r) { return r && (r->mask & 0x40) && r->modal; }

// The same name loads the resource, registers the window and finds it again, so modal and ordinary
// editors are looked up separately.
const char *window_name(bool modal) { return modal ? "deutg_modal" : "deutg"; }

// Gives the shared templates behind deutginstantiate, deutgopen and deutg1open this editor's types
// and functions. The static members only forward; names_object is the request mask bit that says a
// trigger is given.
struct kind {
    using editor = trigger_editor;
    using request = deutg_request;
    static constexpr uint32_t module = DEUTG_MODULE;
    static constexpr uint32_t names_object = 0x1;
    static bool modal(const request *r) { return is_modal(r); }
    // The leading :: is needed, since the member of the same name hides the function.
    static const char *window_name(bool modal) { return ::window_name(modal); }
    static auto *object(const request *r) { return r->trigger; }
    static ui_window *find(deu_context *ui, decltype(request::trigger) o, int32_t modal)
    {
        return deutgfind(ui, o, modal);
    }
    static ui_window *load(deu_context *ui, request *r) { return deutgload(ui, r); }
    static ui_window *instantiate(deu_context *ui, request *r) { return deutginstantiate(ui, r); }
    static uint32_t set(ut_context *t, ui_window *w, const request *r) { return deutgset(t, w, r); }
    static uint32_t show(ut_context *t, ui_window *w) { return deutgshow(t, w); }
};

}  // namespace

// Reads the controls, checks them in turn and formats one statement; the first check that fails
// pushes its message and ends the work. Nothing in the model or the database is changed, so export
// can use it as well as Apply. Both results are copies that the caller releases. simple_name may
// be null; when given, it receives the bare name under which deutgaccept looks for the stored
// trigger.
uint32_t deutgbuildstmt(ut_context *t, ui_window *window, char **statement, char **simple_name)
{
    trigger_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    deu_context *ui = e->common.ui;
    *statement = nullptr;
    if (simple_name)
        *simple_name = nullptr;
    if (!e->trigger)
        return push(c, DEUTG_ERR_NO_TRIGGER);
    std::string carried, simple;
    // A typed name goes into the statement exactly as typed, perhaps with an owner in front. It is
    // parsed as well, to get the last part on its own. If the parse fails, the simple name stays
    // empty and the check below reports a missing name.
    if (e->typed_name) {
        carried = e->typed_name;
        depcx_request s{};
        s.mask0 = 1u << 12;
        depcxget(ui->session, &s);
        dei_cursor cursor = dei_cursor_on(carried.c_str());
        dep_symbol_name *parsed = nullptr;
        if (deiprsname(c, static_cast<dei_instance *>(s.interpreter), &cursor, &parsed, '.', 0) == 0 && parsed) {
            deisn_request n{};
            n.mask = 0x4 | 0x80;
            if (deisnget(c, parsed, &n) == 0 && n.leaf)
                simple = n.leaf;
            // The leaf is released here, after its text was copied into simple.
            depcxtfree(c, 0, n.leaf);
            deisnfree(c, parsed);
        }
        // Errors of a failed parse are removed, so that the message about the name is the one the
        // user gets.
        caxerclear(c);
    } else {
        simple = trigger_name(c, e->trigger);
        carried = sql_name(c, simple).substr(0, 32);
    }
    // The text of the "none" row is no name either, even though it is not empty.
    if (simple.empty() || simple == plain(ui, DEUOB_TEXT_NONE, 79))
        return push(c, DEUTG_ERR_NO_NAME);
    if (!e->table)
        return push(c, DEUTG_ERR_NO_TABLE);
    char table[80] = {};
    depta_request tq{};
    tq.mask = 0x80 | 0x100;
    tq.qualified = table;
    tq.qualified_length = sizeof table - 1;
    if (uint32_t status = deptaget(c, e->table, &tq))
        return status;
    const bool before = radio_on(t, sub(e, V_BEFORE));
    // The bits are the model's own: 1 insert, 2 update, 4 delete. Insert with update gives 3,
    // which events_text turns into INSERT OR UPDATE.
    const int32_t events = (checked(t, sub(e, V_INSERT)) ? 0x1 : 0) | (checked(t, sub(e, V_DELETE)) ? 0x4 : 0) |
                           (checked(t, sub(e, V_UPDATE)) ? 0x2 : 0);
    if (!events)
        return push(c, DEUTG_ERR_NO_EVENT);
    const bool each_row = checked(t, sub(e, V_EACH_ROW));
    std::string when, old_name, new_name;
    // The row-level fields can still hold text while they are disabled, so they are read only for
    // a row trigger and otherwise left out of the statement.
    if (each_row) {
        when = field_text(t, sub(e, V_WHEN), 2001);
        old_name = field_text(t, sub(e, V_OLD), 128);
        new_name = field_text(t, sub(e, V_NEW_NAME), 128);
    }
    std::string body;
    if (e->body && !deue::view_text(c, t, e->body, &body))
        return caxercode(c);
    int32_t complete = 0, blank = 0;
    // An empty or unfinished body is refused here, before the interpreter sees it. The
    // completeness test may leave errors of its own, which are cleared in favour of the one
    // message.
    if (body.empty() || deipriscomplete(c, body.c_str(), &complete, &blank) != 0 || !complete) {
        caxerclear(c);
        return push(c, DEUTG_ERR_NO_BODY);
    }
    ca_list *selected = nullptr;
    if ((events & 0x2) && sub(e, V_COLUMNS) && deuvwearg(t, sub(e, V_COLUMNS)))
        if (uint32_t status = deucogselection(t, sub(e, V_COLUMNS), &selected))
            return status;
    std::vector<const char *> columns;
    size_t column_bytes = 0;
    // The vector holds pointers into the selected list's items, not copies, so that list must live
    // until the statement has been formatted.
    for (int32_t i = 0, n = selected ? calpnitems(c, selected) : 0; i < n; ++i) {
        columns.push_back(reinterpret_cast<const char *>(calpitem(c, selected, i)));
        column_bytes += std::strlen(columns.back());
    }
    const std::string condition = "(" + when + ")";
    const char *name_value[1] = {carried.c_str()};
    const char *events_value[1] = {events_text(events)};
    const char *table_value[1] = {table};
    const char *new_value[1] = {new_name.c_str()};
    const char *old_value[1] = {old_name.c_str()};
    const char *when_value[1] = {condition.c_str()};
    const char *body_value[1] = {body.c_str()};
    std::vector<deukd_argument> args;
    // The arguments are added in the order in which their clauses stand in the statement.
    args.push_back({DEUTG_WORD_NAME, name_value, 1, 0});
    args.push_back({before ? DEUTG_WORD_BEFORE : DEUTG_WORD_AFTER, events_value, 1, 1});
    // With no column selected the clause is left out, and the update event is written without a
    // column list.
    if (!columns.empty())
        args.push_back({DEUTG_WORD_COLUMNS, columns.data(), uint32_t(columns.size()), 0});
    args.push_back({DEUTG_WORD_ON, table_value, 1, 0});
    if (each_row) {
        // The introducing word is written only if at least one of the two names follows it.
        if (!old_name.empty() || !new_name.empty()) {
            args.push_back({DEUTG_WORD_REFERENCING, nullptr, 0, 0});
            if (!new_name.empty())
                args.push_back({DEUTG_WORD_NEW, new_value, 1, 0});
            if (!old_name.empty())
                args.push_back({DEUTG_WORD_OLD, old_value, 1, 0});
        }
        args.push_back({DEUTG_WORD_EACH_ROW, nullptr, 0, 0});
        if (!when.empty())
            args.push_back({DEUTG_WORD_WHEN, when_value, 1, 1});
    }
    args.push_back({DEUTG_WORD_BODY, body_value, 1, 1 | 2});
    // The texts that can grow are counted, and 1024 bytes are added for the words and names. A row
    // trigger with a body of 300 bytes, a condition of 20 and column names of 12 gets 300 + 20 +
    // 12 + 1024 = 1356.
    const size_t room = body.size() + (each_row ? (sub(e, V_WHEN) ? when.size() : 2001) : 0) + column_bytes + 1024;
    std::vector<char> buffer(room);
    const uint32_t status =
        deukdformatcmd(c, ui, buffer.data(), uint32_t(room), DEUTG_WORD_HEAD, args.data(), uint32_t(args.size()));
    // Released before the status is looked at, so a formatting failure does not leave the list
    // behind.
    if (selected)
        calpdestroy(c, selected);
    if (status)
        return status;
    // The formatter's command marker "." goes; the statement ends in its line feed.
    const char *text = buffer.data() + 1;
    if (!(*statement = deu::copy_text(c, text, std::strlen(text))))
        return caxercode(c);
    // If the second copy fails the first is given back, so the caller gets both results or
    // neither.
    if (simple_name && !(*simple_name = deu::copy_text(c, simple.c_str(), simple.size()))) {
        deu::release(c, *statement);
        *statement = nullptr;
        return caxercode(c);
    }
    return 0;
}

int deutgeventproc(ut_context *t, ui_event *event, void *data)
{
    auto *e = static_cast<trigger_editor *>(data);
    // A handler installed through deutgset sees the event before the editor acts on it.
    if (e->common.chained)
        e->common.chained(t, event, reinterpret_cast<void *>(e->common.chained_data));
    deu_context *ui = e->common.ui;
    ca_context *c = ui->context;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    const uint32_t code = uint32_t(event->word[0]);
    // Events that concern the controls of the trigger shown. The test below turns them away when
    // there is none, and the cases further down rely on that when they read e->trigger.
    const bool control_change = code == UIEV_CHECKBOX_CHANGED || code == UIEV_RADIO_CHECKED ||
                                code == UIEV_FIELD_CHANGED || code == UIEV_TEDIT_CHANGED ||
                                code == UIEV_TLIST_SELECTION || code == UIEV_POPLIST_USER_ITEM;
    if (control_change && !e->trigger) {
        // The controls of a trigger changed while none is shown (a refresh setting them).
        if (!(e->common.flags & REFRESHING))
            push(c, DEUTG_ERR_NO_TRIGGER);
        deucxperrors(ui, 1);
        return 0;
    }
    switch (code) {
    case UIEV_UPDATE:
        if (e->common.flags & SHOWN) {
            if (deutgrefresh(t, e->window) == 0)
                e->common.flags &= uint8_t(~QUEUED);
        } else {
            // A hidden window skips the refresh, since deutgshow reads everything again before the
            // window appears.
            e->common.flags &= uint8_t(~QUEUED);
        }
        break;
    case UIEV_BUTTON_PRESSED:
        // Apply has no test of its own: it is what remains after the other buttons.
        if (view == sub(e, V_NEW))
            deutgnew(t, e->window);
        else if (view == sub(e, V_REVERT))
            deutgrefresh(t, e->window);
        else if (view == sub(e, V_CLOSE))
            deutgclose(t, e->window);
        else if (view == sub(e, V_DROP))
            deutgdrop(t, e->window);
        else if (view == sub(e, V_HELP))
            deucxhelp(ui, e->window);
        else
            deutgaccept(t, e->window);
        break;
    case UIEV_CHECKBOX_CHANGED:
        check_box_changed(t, e, view);
        break;
    case UIEV_RADIO_CHECKED: {
        deptr_request r{};
        r.mask = 0x8;
        if (deptrget(c, e->trigger, &r) == 0) {
            // Each button is compared with the timing bit it stands for, 1 for before and 2 for
            // after, so going back to the stored choice does not mark a change.
            if (view == sub(e, V_BEFORE) && radio_on(t, view) != ((r.timing & 0x1) != 0))
                deutgmarkmodified(c, t, e);
            if (view == sub(e, V_AFTER) && radio_on(t, view) != ((r.timing & 0x2) != 0))
                deutgmarkmodified(c, t, e);
        }
        break;
    }
    case UIEV_FIELD_CHANGED:
    case UIEV_TEDIT_CHANGED:
        // Changes made while REFRESHING is set come from deutgrefresh filling the fields, not from
        // the user.
        if (!(e->common.flags & MODIFIED) && !(e->common.flags & REFRESHING))
            deutgmarkmodified(c, t, e);
        break;
    case UIEV_TLIST_SELECTION:
        if (!(e->common.flags & (MODIFIED | REFRESHING)) && sub(e, V_COLUMNS)) {
            ca_list *selected = nullptr;
            if (deucogselection(t, sub(e, V_COLUMNS), &selected) == 0 && selected) {
                deptr_request r{};
                r.mask = 0x100000;
                if (deptrget(c, e->trigger, &r) == 0 &&
                    calpnitems(c, selected) != (r.columns ? calpnitems(c, r.columns) : 0))
                    deutgmarkmodified(c, t, e);
                calpdestroy(c, selected);
            }
        }
        break;
    case UIEV_POPLIST_VALUE:
        if (view && (view == sub(e, V_OWNERS) || view == sub(e, V_TABLES) || view == sub(e, V_TRIGGERS)))
            handle_choice(t, e, view);
        break;
    case UIEV_POPLIST_USER_ITEM:
        if (view == sub(e, V_TRIGGERS)) {
            if (!(e->common.flags & MODIFIED))
                deutgmarkmodified(c, t, e);
            ui_poplist_attrs a{};
            a.mask = 0x10;
            if (uiplg(t, view, &a) == 0) {
                drop_typed_name(e);
                const char *typed = a.useritem.text ? a.useritem.text : "";
                const size_t length = a.useritem.length < 0 ? std::strlen(typed) : size_t(a.useritem.length);
                // Copied before uiplf releases the attributes. The previous typed name was
                // released just above, so at most one is held.
                e->typed_name = deu::copy_text(c, typed, length);
                uiplf(t, &a);
            }
        }
        break;
    case UIEV_WIN_DESTROY:
    case DEU_EV_DESTROY: {
        if (!e->window)
            break;
        // The order matters. Detaching and unobserving need e->window as their key, so it is
        // cleared after them; the handler comes off before deuwnfree, so that no later event is
        // delivered with this editor.
        deutgdetachowner(c, e);
        unobserve(c, session_observers(ui), e);
        drop_typed_name(e);
        ui_window *window = e->window;
        e->window = nullptr;
        remuwse(t, window, 0, nullptr, nullptr);
        deuwnfree(c, &e->common);
        return 0;
    }
    case UIEV_WIN_ACTIVATED:
        // Command 24657 is the export that this handler carries out below. Its menu item follows
        // the active window, enabled only while a trigger is shown, and is turned off again on
        // deactivation.
        deumnenable(t, e->window, 24657, e->trigger ? 1 : 0);
        break;
    case UIEV_WIN_DEACTIVATED:
        deumnenable(t, e->window, 24657, 0);
        break;
    case UIEV_WIN_CLOSED:
    case DEU_EV_CLOSE:
        // A close event for a window that is already hidden is ignored, since deutgclose has done
        // its work by then.
        if (e->common.flags & SHOWN) {
            e->common.flags |= CLOSE_ASKED;
            deutgclose(t, e->window);
        }
        break;
    case UIEV_MENU_COMMAND:
        if (event->word[2] == 24657)
            deutgexport(t, e->window);
        else
            deumneventproc(c, ui, uint16_t(event->word[2]), e->window, 0);
        break;
    default:
        return 0;
    }
    // The cases above mostly ignore the status of what they call; whatever errors those calls
    // pushed are shown to the user here.
    deucxperrors(ui, 1);
    return 0;
}

ui_window *deutgload(deu_context *ui, deutg_request *r)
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
    // The resource's title follows the main title, as the titles the other editors compute do.
    ui_window_attrs titled{};
    titled.mask = UIWA_TITLE;
    if (uiwng(t, window, &titled) == 0) {
        const char *text = titled.title.text ? titled.title.text : "";
        // Copied before uiwnf releases the attributes, and needed afterwards for setting the full
        // title.
        const std::string title(text, titled.title.length >= 0 ? size_t(titled.title.length) : std::strlen(text));
        uiwnf(t, &titled);
        if (deucxwsettitle(ui, window, nullptr, title.c_str(), nullptr) != 0) {
            destroy_failed_load(ui, window, nullptr);
            return nullptr;
        }
    }
    auto *e = static_cast<trigger_editor *>(deu::alloc(c, sizeof(trigger_editor)));
    if (!e) {
        push(c, DEUTG_ERR_NOMEM);
        destroy_failed_load(ui, window, nullptr);
        return nullptr;
    }
    // The rest of the file relies on the zeros: null pointers mean nothing is attached, and no
    // flag is set until the next lines.
    std::memset(e, 0, sizeof *e);
    e->common.ui = ui;
    e->common.module = DEUTG_MODULE;
    e->common.flags = modal ? MODAL : 0;
    e->window = window;
    // Works on a copy, so the caller's request stays unchanged. If it names no trigger, the bit is
    // added with a null one.
    deutg_request first = r ? *r : deutg_request{};
    if (!(first.mask & 0x1)) {
        first.mask |= 0x1;
        first.trigger = nullptr;
    }
    // For failures after the editor exists; it passes e along, so the handler is removed and the
    // editor freed with the window.
    auto fail = [&]() -> ui_window * {
        destroy_failed_load(ui, window, e);
        return nullptr;
    };
    ui_view *content = uiwngc(t, window);
    if (deuwnloadsubviews(ui, content, &e->common, kSubviews) != 0)
        return fail();
    // The body is source, read and written in columns as the other editors' source is.
    if (ui_view *body = sub(e, V_BODY)) {
        e->body = deue::client_view(t, body);
        if (e->body && deuvwmonofont(c, t, e->body) != 0)
            return fail();
    }
    if (int status = remuwse(t, window, 0, deutgeventproc, e)) {
        toolkit_failed(c, status);
        return fail();
    }
    // The content and every view in it report to the window's handler; the lists, the body and
    // the buttons once more by themselves.
    if (int status = remuvse(t, content, 1, deutgeventproc, e)) {
        toolkit_failed(c, status);
        return fail();
    }
    for (ui_view *v : {sub(e, V_OWNERS), sub(e, V_TABLES), sub(e, V_TRIGGERS), e->body, sub(e, V_NEW),
                       sub(e, V_APPLY), sub(e, V_REVERT), sub(e, V_DROP), sub(e, V_CLOSE)})
        if (v)
            if (int status = remuvse(t, v, 0, deutgeventproc, e)) {
                toolkit_failed(c, status);
                return fail();
            }
    uivwmt(t, content);
    // The window is not SHOWN and has no trigger yet, so this only attaches what the request
    // names. A refresh would need the lists, which are set up below.
    if (deutgset(t, window, &first) != 0)
        return fail();
    // One request serves all three lists: the editor is the data of each fill and label function,
    // and only the three functions change in the loop.
    deuob_request lists{};
    lists.mask = 0x2 | 0x4 | 0x8 | 0x80;
    lists.fill_data = lists.label_data = reinterpret_cast<uintptr_t>(e);
    lists.free_item = keep_item;
    struct { int view; deuob_fill_fn fill; deuob_label_fn label; deuob_compare_fn compare; } panes[] = {
        {V_OWNERS, deutgfillowners, deutgownerlabel, compare_owners},
        {V_TABLES, deutgfilltables, deutgtablelabel, compare_tables},
        {V_TRIGGERS, deutgfilltriggers, deutgtriggerlabel, compare_triggers},
    };
    for (const auto &p : panes) {
        lists.fill = p.fill;
        lists.label = p.label;
        lists.compare = p.compare;
        if (sub(e, p.view) && deuobinit(ui, sub(e, p.view), &lists) != 0)
            return fail();
    }
    deuco_request none{};
    if (sub(e, V_COLUMNS) && deucoinit(ui, sub(e, V_COLUMNS), &none) != 0)
        return fail();
    // Registering the window by name is the last step, so deutgfind cannot come upon one that is
    // still being set up.
    if (deucxwinit(ui, window, DEUTG_MODULE, 1) != 0 || deucxwappend(ui, name, window) != 0)
        return fail();
    return window;
}

ui_window *deutgfind(deu_context *ui, dep_db_trigger *trigger, int32_t modal)
{
    return deucxwfind(ui, window_name(modal != 0), deutgmatch, reinterpret_cast<uintptr_t>(trigger));
}

ui_window *deutginstantiate(deu_context *ui, deutg_request *r) { return deue::instantiate_editor<kind>(ui, r); }

ui_window *deutgopen(deu_context *ui, deutg_request *r) { return deue::open_editor<kind>(ui, r); }

ui_window *deutg1open(deu_context *ui, deutg_request *r) { return deue::open_one_editor<kind>(ui, r); }

uint32_t deutgset(ut_context *t, ui_window *window, const deutg_request *r)
{
    trigger_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // The table comes before the trigger. Attaching a different table detaches the trigger, so the
    // other order could lose the one just attached.
    if (r->mask & 0x2)
        if (uint32_t status = deutgattachtable(e, r->table))
            return status;
    if (r->mask & 0x1) {
        if (e->trigger) {
            if (deutgconfirmleave(t, e) == Leave::go_on) {
                if (uint32_t status = deutgattachtrigger(e, r->trigger))
                    return status;
                if (uint32_t status = deutgrefresh(t, window))
                    return status;
            } else {
                // The user chose to stay, so the list goes back to the trigger still shown, and a
                // typed name is written into its edit field again. This is not an error and the
                // status remains 0.
                select_in(t, sub(e, V_TRIGGERS), reinterpret_cast<uintptr_t>(e->trigger));
                if (e->typed_name && sub(e, V_TRIGGERS)) {
                    ui_poplist_attrs a{};
                    a.mask = 0x10;
                    a.useritem = ui_string{e->typed_name, -1, 0};
                    uipls(t, sub(e, V_TRIGGERS), &a);
                }
            }
        } else {
            if (uint32_t status = deutgattachtrigger(e, r->trigger))
                return status;
            // Before the first deutgshow there is nothing to update, because showing refreshes
            // anyway.
            if (e->common.flags & SHOWN)
                if (uint32_t status = deutgrefresh(t, window))
                    return status;
        }
    }
    if (r->mask & 0x8)
        e->common.client = r->client;
    if (r->mask & 0x4) {
        e->common.chained = r->chained;
        e->common.chained_data = r->chained_data;
    }
    return 0;
}

// Fills only the fields whose mask bits are set. Trigger and table are the model's own objects,
// not copies, and are null when nothing is attached.
uint32_t deutgget(ut_context *t, ui_window *window, deutg_request *r)
{
    trigger_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    if (r->mask & 0x1)
        r->trigger = e->trigger;
    if (r->mask & 0x2)
        r->table = e->table;
    if (r->mask & 0x4) {
        r->chained = e->common.chained;
        r->chained_data = e->common.chained_data;
    }
    if (r->mask & 0x8)
        r->client = e->common.client;
    if (r->mask & 0x10)
        r->ui = e->common.ui;
    if (r->mask & 0x20)
        r->shown = (e->common.flags & SHOWN) ? 1 : 0;
    if (r->mask & 0x40)
        r->modal = (e->common.flags & MODAL) ? 1 : 0;
    if (r->mask & 0x80)
        r->modified = (e->common.flags & MODIFIED) ? 1 : 0;
    return 0;
}

uint32_t deutgdestroy(ut_context *t, ui_window *window) { return deue::destroy_editor(t, window, DEUTG_MODULE); }

uint32_t deutgshow(ut_context *t, ui_window *window)
{
    trigger_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // When raised_again reports the window as already dealt with, its status is the result and the
    // refresh below is skipped, so changes in the controls are kept.
    if (uint32_t status = 0; deue::raised_again(t, window, e->common, c, &status))
        return status;
    if (uint32_t status = deutgrefresh(t, window))
        return status;
    // Set before the window appears, because the handler drops update and close events while this
    // flag is off.
    e->common.flags |= SHOWN;
    if (int status = uiwnsh(t, window))
        return toolkit_failed(c, status);
    if (uint32_t status = deucxwopen(e->common.ui, window))
        return status;
    // The session is observed only while the window is shown; deutgclose removes this again.
    return observe(c, session_observers(e->common.ui), kSessionEnds, deutgsessionevent, e);
}

// Reads everything from the model back into the window: lists first, then the controls, then what
// is enabled. Unsaved changes in the controls are overwritten, which is also how Revert works. If
// nothing is attached, the lists' own selections are taken up as owner, table and trigger. There
// is no return between setting REFRESHING and clearing it at the end, and a new early exit would
// have to clear it too.
uint32_t deutgrefresh(ut_context *t, ui_window *window)
{
    trigger_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // Filling the controls can raise events that lead back here; the nested call ends at once with
    // success.
    if (e->common.flags & REFRESHING)
        return 0;
    uiwsbs(t, -1);
    e->common.flags |= REFRESHING;
    uint32_t status = 0;
    // Keeps the first failure. The argument is evaluated before the call, so step(f()) still runs
    // f after an earlier failure; work that must not run then needs its own test of status.
    auto step = [&](uint32_t s) {
        if (status == 0)
            status = s;
        return status == 0;
    };
    // Refreshes one list. If an object is already attached it is selected again among the new
    // rows; if not, the row the list has selected is attached.
    auto list = [&](int v, uintptr_t current, auto attach) {
        ui_view *view = sub(e, v);
        if (status || !view || !deuvwearg(t, view))
            return;
        if (!step(deuobrefresh(t, view)))
            return;
        if (!current) {
            uintptr_t chosen = 0;
            if (step(deuobgselection(t, view, &chosen)))
                step(attach(chosen));
        } else {
            step(deuobsselection(t, view, current, 0));
        }
    };
    // Owners, then tables, then triggers, because each list is filled from the selection in the
    // one before it.
    list(V_OWNERS, reinterpret_cast<uintptr_t>(e->owner),
         [&](uintptr_t o) { return deutgattachowner(e, reinterpret_cast<dep_owner *>(o)); });
    list(V_TABLES, reinterpret_cast<uintptr_t>(e->table),
         [&](uintptr_t tb) { return deutgattachtable(e, reinterpret_cast<dep_db_table *>(tb)); });
    ui_poplist_attrs style{};
    style.mask = 0x4;
    // Only a list with an edit field takes a typed name.
    if (status == 0 && sub(e, V_TRIGGERS) && uiplg(t, sub(e, V_TRIGGERS), &style) == 0 && style.style == 1) {
        ui_poplist_attrs a{};
        a.mask = 0x8;
        // A name can be typed only for a new trigger; one stored in the database keeps the name it
        // has there.
        a.editable = e->trigger && trigger_status(c, e->trigger) == 0 ? 1 : 0;
        if (int s = uipls(t, sub(e, V_TRIGGERS), &a))
            step(toolkit_failed(c, s));
    }
    if (ui_view *triggers = sub(e, V_TRIGGERS); status == 0 && triggers && deuvwearg(t, triggers)) {
        if (step(deuobrefresh(t, triggers))) {
            if (!e->trigger) {
                // The list's edit field keeps the empty text it had as the value over the new
                // rows, so none is selected; the selection below would show the first row, and
                // that row is the trigger taken up.
                uintptr_t chosen = 0;
                if (step(deuobgselection(t, triggers, &chosen)) && !chosen)
                    if (step(deuobsselection(t, triggers, 0, 0)))
                        step(deuobgselection(t, triggers, &chosen));
                // The "none" row gives 0 here, and attaching a null trigger leaves the editor
                // without one.
                if (status == 0)
                    step(deutgattachtrigger(e, reinterpret_cast<dep_db_trigger *>(chosen)));
            }
            if (status == 0)
                step(deuobsselection(t, triggers, reinterpret_cast<uintptr_t>(e->trigger), 0));
        }
    }
    if (status == 0) {
        deptr_request r{};
        if (e->trigger) {
            // The controls are about to show the model's values, so a name typed for the earlier
            // state no longer applies.
            drop_typed_name(e);
            r.mask = 0x8 | 0x40 | 0x1000 | 0x4000 | 0x10000 | 0x40000;
            step(deptrget(c, e->trigger, &r));
        } else {
            // With no trigger the request stays zero apart from this, so the radio buttons show
            // BEFORE, the boxes are off and the texts are empty.
            r.timing = 1;
        }
        if (status == 0) {
            step(set_radio(c, t, sub(e, V_BEFORE), !e->trigger || (r.timing & 0x1)));
            step(set_radio(c, t, sub(e, V_AFTER), e->trigger && (r.timing & 0x2)));
            step(check(c, t, sub(e, V_INSERT), r.events & 0x1));
            step(check(c, t, sub(e, V_DELETE), r.events & 0x4));
            step(check(c, t, sub(e, V_UPDATE), r.events & 0x2));
            step(check(c, t, sub(e, V_EACH_ROW), r.timing & 0x4));
            // The texts come in the order condition, old name, new name, body. A part the trigger
            // lacks is null and clears its field.
            step(set_field(c, t, sub(e, V_WHEN), r.texts[0]));
            step(set_field(c, t, sub(e, V_OLD), r.texts[1]));
            step(set_field(c, t, sub(e, V_NEW_NAME), r.texts[2]));
            step(set_body(c, t, e->body, r.texts[3]));
        }
        // Runs even if a step above failed, since some texts may have been read by then; the
        // request started out zeroed.
        for (char *text : r.texts)
            depcxtfree(c, 0, text);
    }
    if (status == 0) {
        const bool current = e->trigger != nullptr;
        // Leaves out 13, 14 and 16 to 21, whose state depends on the UPDATE and FOR EACH ROW boxes
        // and not just on there being a trigger.
        for (int v = 6; v <= 22; ++v)
            if (v != V_COLUMNS_LABEL && v != V_COLUMNS && (v < 16 || v > 21))
                step(enable(c, t, sub(e, v), current));
        if (e->body)
            step(enable(c, t, e->body, current));
        // With no trigger, no check-box notification is sent below, so the dependent views are
        // turned off directly.
        if (!current)
            for (int v : {int(V_COLUMNS_LABEL), int(V_COLUMNS), 16, 17, 18, 19, 20, 21})
                step(enable(c, t, sub(e, v), false));
        step(enable(c, t, sub(e, V_NEW), e->table != nullptr));
        step(enable(c, t, sub(e, V_APPLY), current));
        step(enable(c, t, sub(e, V_DROP), current));
        // The controls now equal the model, so there is nothing to revert.
        step(enable(c, t, sub(e, V_REVERT), false));
        deumnenable(t, window, 24657, current ? 1 : 0);
        // The dependents of UPDATE and FOR EACH ROW follow through the check-box events.
        if (current) {
            // This happens while the boxes already hold the model's values, so check_box_changed
            // sets up the dependents without marking a change.
            for (int v : {V_UPDATE, V_EACH_ROW})
                if (ui_view *box = sub(e, v))
                    uicbno(t, box);
        }
    }
    uiwsbs(t, 0);
    e->common.flags &= uint8_t(~REFRESHING);
    // A refresh that failed keeps the flag, so the user is still asked before leaving the trigger.
    if (status == 0)
        e->common.flags &= uint8_t(~MODIFIED);
    return status;
}

// Has the interpreter run the statement, then moves the window from the object it was editing to
// the one the model reads back from the database. A statement that fails leaves MODIFIED and the
// controls as they were, so the user can correct them and apply again.
uint32_t deutgaccept(ut_context *t, ui_window *window)
{
    trigger_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    deu_context *ui = e->common.ui;
    uiwsbs(t, -1);
    char *statement = nullptr, *simple = nullptr;
    uint32_t status = deutgbuildstmt(t, window, &statement, &simple);
    if (status == 0) {
        depcx_request s{};
        s.mask0 = 1u << 12;
        status = depcxget(ui->session, &s);
        if (status == 0 && deiininterpret(c, s.interpreter, statement, 1) != 0) {
            // An incomplete statement leaves nothing of its own on the stack: the interpreter
            // is told the statement ended.
            deiininterpret(c, s.interpreter, "", 1);
            // If the error stack is empty the status becomes 1, so that a failed statement does
            // not go on to the lookup below.
            status = caxercode(c) ? caxercode(c) : 1;
        }
    }
    if (status == 0) {
        e->common.flags &= uint8_t(~MODIFIED);
        // Both are remembered first: attaching the stored trigger replaces e->trigger and
        // e->trigger_owner.
        dep_db_trigger *old = e->trigger;
        const std::string owner = owner_name(c, e->trigger_owner);
        dep_db_trigger *stored = nullptr;
        // The statement has changed the table's triggers, so they are read again. The lookup uses
        // the bare name, since the statement may have carried it quoted or qualified.
        status = find_trigger(c, e->table, owner.c_str(), simple, true, &stored);
        if (status == 0 && stored)
            status = deutgattachtrigger(e, stored);
        // When a stored trigger was altered the object can be the same as before, and its old
        // properties have to be read anew.
        if (status == 0 && e->trigger)
            status = deptrinvalidate(c, e->trigger);
        // For a new trigger, the database's version has taken its place, and the one that existed
        // only in the model is destroyed.
        if (status == 0 && old && old != e->trigger && trigger_status(c, old) == 0)
            status = deptrdestroy(c, old);
        drop_typed_name(e);
    }
    // Reached on every path after the build; both pointers start as null, so a failed build has
    // nothing to give back.
    deu::release(c, statement);
    deu::release(c, simple);
    uiwsbs(t, 0);
    return status ? caxercode(c) : 0;
}

// Creates a trigger in the program model only; the database hears of it at Apply. The editor is
// not marked modified, so leaving the new trigger untouched drops it again without a question.
uint32_t deutgnew(ut_context *t, ui_window *window)
{
    trigger_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    deu_context *ui = e->common.ui;
    if (!e->table)
        return 0;
    if (e->trigger && deutgconfirmleave(t, e) == Leave::stay)
        return caxercode(c);
    const std::string body = plain(ui, DEUTG_TEXT_NEW_BODY, 4000);
    dep_connection_object *db = connection_object(ui);
    if (!db)
        return caxercode(c);
    char user[263] = {};
    depdb_request dr{};
    dr.mask = 0x1 | 0x2;
    dr.user = user;
    dr.user_length = sizeof user - 1;
    if (uint32_t status = depdbget(c, db, &dr))
        return status;
    char name[64] = {};
    if (uint32_t status = deutgnewname(e, user, name, sizeof name))
        return status;
    // The new trigger belongs to the connected user, even when the table has another owner.
    dep_owner *owner = depowfind(c, db, user);
    if (!owner)
        return caxercode(c);
    deptr_request r{};
    r.mask = 0x1 | 0x2 | 0x20 | 0x40000;
    r.table = e->table;
    r.owner = owner;
    r.name = name;
    r.texts[3] = const_cast<char *>(body.c_str());
    // The object gets a table, owner, name and body; the refresh below then reads its remaining
    // values back into the controls.
    dep_db_trigger *made = deptrcreate(c, e->table, &r);
    if (!made)
        return caxercode(c);
    if (uint32_t status = deutgattachtrigger(e, made))
        return status;
    return deutgrefresh(t, window);
}

uint32_t deutgdrop(ut_context *t, ui_window *window)
{
    trigger_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    return e->trigger ? deutgpdrop(e->common.ui, e->trigger) : 0;
}

// Asks first, then either discards the trigger from the model or drops it in the database. It
// needs no window, so it can be called for a trigger that no editor shows.
uint32_t deutgpdrop(deu_context *ui, dep_db_trigger *trigger)
{
    ca_context *c = ui->context;
    char name[128] = {};
    deptr_request r{};
    r.mask = 0x1 | 0x2 | 0x4 | 0x10 | 0x20;
    r.name = name;
    r.name_length = sizeof name - 1;
    if (uint32_t status = deptrget(c, trigger, &r))
        return status;
    depow_request o{};
    o.mask = 0x80;
    if (uint32_t status = depowget(c, r.owner, &o))
        return status;
    std::string qualified;
    // The connected user's own trigger goes by its bare name. For plain names, trigger T1 of
    // another owner A becomes A.T1, and one's own stays T1. The question to the user shows the
    // simple name in both cases.
    if (!o.is_user)
        qualified = sql_name(c, owner_name(c, r.owner)) + ".";
    qualified = (qualified + sql_name(c, name)).substr(0, 261);
    const char *arguments[1] = {name};
    int32_t answer = 0;
    if (uint32_t status = deucxconfirm(ui, DEUTG_MODULE | 1, 1, arguments, &answer))
        return status;
    if (answer != 1)
        return 0;
    // A trigger that was not stored has nothing to drop in the database, so no command is run for
    // it.
    if (r.status == 0)
        return deptrdestroy(c, trigger);
    const std::string format = plain(ui, DEUTG_TEXT_DROP, 79);
    const char *strings[1] = {qualified.c_str()};
    char line[256] = {};
    if (uint32_t status = dexstprintf(c, line, sizeof line, format.c_str(), strings, 1, nullptr, 0))
        return status;
    return deucxinterpret(ui, line);
}

// Writes the statement as the controls have it now, including changes not yet applied. The same
// checks as for Apply come first, so an incomplete trigger does not get as far as the file dialog.
uint32_t deutgexport(ut_context *t, ui_window *window)
{
    trigger_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    deu_context *ui = e->common.ui;
    char *statement = nullptr;
    if (uint32_t status = deutgbuildstmt(t, window, &statement, nullptr))
        return status;
    if (!statement)
        return 0;
    std::string path;
    uint32_t status = deue::choose_file(ui, "deute_export", 2, &path);
    // An empty path means the user cancelled, which counts as success; the statement is released
    // either way.
    if (status == 0 && !path.empty())
        status = deutgexportfile(ui, statement, path.c_str());
    deu::release(c, statement);
    return status;
}

uint32_t deutgexportfile(deu_context *ui, const char *statement, const char *file_name)
{
    ca_context *c = ui->context;
    char name[512] = {};
    uint32_t length = sizeof name - 1;
    if (uint32_t status = scabatype(c, file_name, "qrd", name, &length))
        return status;
    // Opening for reading shows whether the file exists before the write below empties it. The
    // question is left out when uifdqc returns nonzero.
    if (std::FILE *probe = std::fopen(name, "r")) {
        std::fclose(probe);
        if (!uifdqc(ui->toolkit)) {
            const char *arguments[1] = {name};
            int32_t answer = 0;
            if (uint32_t status = deucxconfirm(ui, DEUTE_ERR_NOMEM, 1, arguments, &answer))
                return status;
            // Declining leaves the existing file as it is and is not an error.
            if (answer == 0)
                return 0;
        }
    }
    std::FILE *out = std::fopen(name, "w");
    if (!out) {
        caxer1push(c, DEUTE_ERR_OPEN, name);
        return DEUTE_ERR_OPEN;
    }
    const size_t size = std::strlen(statement);
    const bool written = std::fwrite(statement, 1, size, out) == size;
    // The close is checked as well, because buffered bytes may fail to reach the disk only then.
    // It stands first in the condition so that the file is closed even after a short write.
    if (std::fclose(out) != 0 || !written) {
        caxer1push(c, DEUTE_ERR_OPEN, name);
        return DEUTE_ERR_OPEN;
    }
    return 0;
}

// Hides the window and lets go of the model; the editor itself lives on until the destroy event,
// and a later deutgshow fills it again.
uint32_t deutgclose(ut_context *t, ui_window *window)
{
    trigger_editor *e = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &e, &c))
        return status;
    // The question is asked for any trigger, but staying is honoured only for a close that neither
    // the session's end nor a window event started.
    if (e->trigger && deutgconfirmleave(t, e) == Leave::stay && !(e->common.flags & (SESSION_ENDED | CLOSE_ASKED)))
        return caxercode(c);
    // A hidden window observes nothing, so model events no longer reach this editor; detaching the
    // owner takes the table and trigger along.
    deutgdetachowner(c, e);
    unobserve(c, session_observers(e->common.ui), e);
    e->common.flags &= uint8_t(~SHOWN);
    if (int status = uiwnhi(t, window))
        return toolkit_failed(c, status);
    return deucxwclose(e->common.ui, window);
}
