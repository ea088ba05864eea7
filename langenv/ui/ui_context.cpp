// The UI context: the root of the environment's user interface on one session. It starts the
// toolkit services the windows need, owns the resource file "bm" they are loaded from, holds
// the host's callbacks and settings, and runs interpreter command lines for the dialogs.
//
// Entry points: deucxcreate, deucxset, deucxget, deucxdestroy, deucxwload, deucxfload,
// deucxaload, deucxmload, deucxsload, deucxcload, deucxinterpret, deucxquit, deucxolninit,
// deu_main_menu_bar, deu_editor_menu_bar.
#include <cstring>
#include <limits>
#include <string>

#include "dei.h"
#include "help.h"
#include "deo.h"
#include "deud.h"
#include "model_internal.h"
#include "quorvel_controls.h"
#include "rem.h"
#include "rem_ui.h"
#include "ui_internal.h"
#include "ut_quark.h"

namespace {

// Bits of the context's started field. start_services sets each one right after its service comes
// up, so a start that fails part way leaves a record that stop_services can work from.
enum : uint8_t {
    STARTED_QUARKS = 0x1,
    STARTED_MANAGER = 0x2,
    STARTED_UTILITIES = 0x4,
    STARTED_BOX = 0x8,
};

// Copies a text under cau_ntset's rules into an owned field.
uint32_t set_text(ca_context *c, char **field, const char *text, uint32_t length, bool bounded)
{
    // cau_ntset takes the length by address, so it gets a local copy and the caller's value stays
    // as it was.
    uint32_t n = length;
    return cau_ntset(c, text, &n, bounded ? 1 : 0, field);
}

// Without a text pointer (the bound bit alone) only the length is asked for.
uint32_t get_text(ca_context *c, const char *field, char **text, uint32_t *length, bool bounded)
{
    // A null field counts as length 0; a field holding "abc" gives 3.
    if (!text) {
        *length = field ? static_cast<uint32_t>(std::strlen(field)) : 0;
        return 0;
    }
    return cau_ntget(c, text, length, bounded ? 1 : 0, field);
}

// The session's callbacks, forwarded to this UI context so that the program model's own
// questions, error reports and messages reach the user interface.
uint32_t forward_confirm(ca_context *, dep_session *, uintptr_t data, uint32_t message, int32_t count,
                         const char *const *arguments, int32_t *answer)
{
    // data is the UI context that session_callbacks stored beside this function, so the forwards
    // must be taken off the session before that context is freed.
    return deucxconfirm(reinterpret_cast<deu_context *>(data), message, count, arguments, answer);
}

uint32_t forward_perrors(ca_context *, dep_session *, uintptr_t data, int clear)
{
    return deucxperrors(reinterpret_cast<deu_context *>(data), clear);
}

uint32_t forward_message(ca_context *, dep_session *, uintptr_t data, const char *text)
{
    return deucxmessage(reinterpret_cast<deu_context *>(data), text);
}

// A connection enables the windows' commands that need one, a disconnection disables them:
// the navigator's and the active interpreter window's.
uint32_t session_notify(ca_context *, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    // client is the context that session_observer registered.
    auto *ui = reinterpret_cast<deu_context *>(client);
    if (!(events & (0x200 | 0x400)))
        return 0;
    // The connect bit decides: 0x200 gives 1, 0x400 gives 0, and an event carrying both counts as
    // a connection.
    const int32_t on = (events & 0x200) ? 1 : 0;
    ut_context *t = ui->toolkit;
    // Both windows are looked up again at each event and either may be absent. The interpreter
    // window gets three of the five command ids switched for the navigator.
    if (ui_window *navigator = deuowfind(ui))
        for (uint16_t id : {25706, 25639, 24662, 24643, 24644})
            deumnenable(t, navigator, id, on);
    if (ui_window *interpreter = deuiwfactive(ui))
        for (uint16_t id : {24662, 24643, 24644})
            deumnenable(t, interpreter, id, on);
    return 0;
}

// Puts this context on the session's observer list or takes it off. A null session, a failed query
// or a session without a list is passed over silently, since the function has no result to report
// with.
void session_observer(deu_context *ui, dep_session *session, bool install)
{
    depcx_request r{};
    r.mask0 = 1u << 13;
    if (!session || depcxget(session, &r) != 0 || !r.observers)
        return;
    // The context's address is the entry's key. Removing it before the append means that
    // installing twice on one session, as deucxset does when given the same session again, leaves
    // one entry and not two notifications per event.
    caobremove(ui->context, r.observers, reinterpret_cast<uintptr_t>(ui));
    if (!install)
        return;
    caob_attributes o{};
    o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    o.event_mask = 0x200 | 0x400;
    o.callback = session_notify;
    o.key = reinterpret_cast<uintptr_t>(ui);
    o.client = reinterpret_cast<uintptr_t>(ui);
    caobappend(ui->context, r.observers, &o);
}

// The interpreter's line listing: the active interpreter window shows the unit in its source
// pane with the caret on the line; without one the line is printed as the interpreter does.
uint32_t show_line(ca_context *c, dei_instance *in, uintptr_t user, dei_arglist *args, dep_progunit *unit,
                   int32_t line)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ui_window *window = ui ? deuiwfactive(ui) : nullptr;
    // Without a context, an active window or a unit to show, the work goes to deiinlist, the same
    // function that interpreter_callbacks puts back on removal.
    if (!window || !unit)
        return deiinlist(c, in, user, args, unit, line);
    ut_context *t = ui->toolkit;
    deuiw_request show{};
    // One request serves two calls: deuiwset takes the unit from it, then deuiwget fills it in
    // again, and source_pane is read from it after that. Either call failing ends the listing with
    // its status and leaves the caret alone.
    show.mask = 0x10000 | 0x4;
    show.unit = unit;
    if (uint32_t status = deuiwset(t, window, &show))
        return status;
    if (uint32_t status = deuiwget(t, window, &show))
        return status;
    deuiscurlineupdate(t, show.source_pane);
    deuis_request caret{};
    caret.mask = 0x20;
    caret.line = line;
    caret.column = 0;
    return deuisset(t, show.source_pane, &caret);
}

// Points the interpreter's listing at show_line, or back at deiinlist with a user value of 0, so
// that after removal the interpreter no longer holds this context's address. A session without an
// interpreter is left alone.
void interpreter_callbacks(deu_context *ui, dep_session *session, bool install)
{
    depcx_request s{};
    s.mask0 = 1u << 12;
    if (!session || depcxget(session, &s) != 0 || !s.interpreter)
        return;
    deiin_request r{};
    // Bit 0x400 is added on removal alone, where the zeroed request supplies the empty value. An
    // install leaves the bit out, so it does not disturb a position callback that a window has
    // already given.
    r.mask = 0x100 | 0x200;
    r.list = install ? show_line : deiinlist;
    r.user = install ? reinterpret_cast<uintptr_t>(ui) : 0;
    // The position callback an interpreter window gave holds this UI context as well.
    if (!install)
        r.mask |= 0x400;
    deiinset(ui->context, static_cast<dei_instance *>(s.interpreter), &r);
}

// The one place where the context is tied to a session or untied from it. deucxset, the failure
// path of deucxcreate and deucxdestroy all come through here, so a new kind of callback added here
// is removed in each of those cases too.
void session_callbacks(deu_context *ui, dep_session *session, bool install)
{
    session_observer(ui, session, install);
    interpreter_callbacks(ui, session, install);
    depcx_request r{};
    // The mask is the same both ways. On removal the fields keep the nulls of the initializer, so
    // depcxset overwrites the forwards with nulls.
    r.mask0 = (1u << 18) | (1u << 19) | (1u << 24) | (1u << 25);
    if (install) {
        r.confirm = forward_confirm;
        r.confirm_data = reinterpret_cast<uintptr_t>(ui);
        r.perrors = forward_perrors;
        r.perrors_data = reinterpret_cast<uintptr_t>(ui);
        r.message = forward_message;
        r.message_data = reinterpret_cast<uintptr_t>(ui);
    }
    depcxset(session, &r);
}

// Takes down what start_services brought up, also after a partial start. The resource file is
// closed first, then utilities, manager and quarks go in the reverse of their starting order.
// Clearing resources and started lets a second call find nothing to do.
void stop_services(deu_context *ui)
{
    ut_context *t = ui->toolkit;
    if (ui->resources) {
        deprfdestroy(ui->context, ui->resources);
        ui->resources = nullptr;
    }
    if (ui->started & STARTED_UTILITIES)
        remusd(t);
    if (ui->started & STARTED_MANAGER)
        remsd(t);
    if (ui->started & STARTED_QUARKS)
        utqksh(t);
    ui->started = 0;
}

// calpcreate makes all three lists, yet each has a destroy function of its own, so they must not
// be swapped. The null tests matter because deucxcreate can fail before some or all of them exist.
void destroy_lists(deu_context *ui)
{
    ca_context *c = ui->context;
    if (ui->windows)
        calpdestroy(c, ui->windows);
    if (ui->observers)
        caobldestroy(c, ui->observers);
    if (ui->suppressions)
        deusuldestroy(c, ui->suppressions);
    ui->windows = ui->observers = ui->suppressions = nullptr;
}

// Returns false at the first failure and cleans up nothing itself; the caller must run
// stop_services. If remusu fails, for example, started holds 0x1 | 0x2 = 0x3, so the manager and
// the quarks are stopped and the utilities are not.
bool start_services(deu_context *ui)
{
    ut_context *t = ui->toolkit;
    ca_context *c = ui->context;
    if (utqkst(t, nullptr) != 0)
        return false;
    ui->started |= STARTED_QUARKS;
    rem_startup start{};
    if (remsu(t, &start) != 0)
        return false;
    ui->started |= STARTED_MANAGER;
    // Static storage keeps the name valid after this function returns, whatever the resource file
    // does with the pointer.
    static const char name[] = "bm";
    deprf_request file{};
    file.mask = 0x04;
    file.file_name = const_cast<char *>(name);
    if (!(ui->resources = deprfcreate(c, &file)))
        return false;
    deprf_request root{};
    root.mask = 0x40;
    if (deprfget(c, ui->resources, &root) != 0)
        return false;
    // The loaders look up their resources below this root node, so it has to be known before the
    // first load.
    ui->tree = root.root;
    if (remusu(t) != 0)
        return false;
    ui->started |= STARTED_UTILITIES;
    if (remucsi(t) != 0 || ucbxsu(t) != 0 || ucbxreg(t) != 0)
        return false;
    ui->started |= STARTED_BOX;
    return true;
}

// Loads resource `name` of a kind below the resource tree; the node, or null with the reason
// pushed.
rem_node *resource(deu_context *ui, const char *name, const char *kind)
{
    // On success the subtree stays attached to the resource tree, and the caller must drop it with
    // deprfdsubtree on each way out. On null there is nothing to drop, which is why the loaders
    // return at once.
    rem_node *node = nullptr;
    if (deprfsubtree(ui->context, ui->resources, name, kind, &node, 1) != 0)
        return nullptr;
    return node;
}

// The fixed name under which a loaded resource is found, whatever the resource itself is called.
// Because the name is shared, each loader drops its subtree before it returns.
constexpr const char *kSubtree = "DEPRFSUBTREE";

}  // namespace

namespace deu {

// Returns a terminated copy that the caller owns, or null when memory runs out. The text needs no
// terminator of its own: three characters take four bytes, the last being the zero.
char *copy_text(ca_context *c, const char *text, size_t length)
{
    auto *out = static_cast<char *>(alloc(c, length + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

// Looks up a message text by id for callers that can do without it: failure gives false and an
// empty string. room must be at least 1, because out[0] is written at once and room - 1 would wrap
// round to a huge length at 0.
bool plain_text(deu_context *ui, uint32_t id, char *out, uint32_t room)
{
    out[0] = '\0';
    ca_context *c = ui->context;
    const int32_t before = caxernerrors(c);
    char *text = out;
    uint32_t length = room - 1;
    const bool found = ui->session && depstfind(c, ui->session, 0, id, &text, &length) == 0;
    // Errors pushed by the lookup are popped again, down to the earlier depth. With 2 errors
    // before and 3 after, one is popped and the caller's two stay.
    while (caxernerrors(c) > before)
        caxerpop(c);
    // A failed lookup may have written part of a text, so the buffer is emptied once more.
    if (!found)
        out[0] = '\0';
    return found;
}

}  // namespace deu

ca_context *deucxsyscontext(deu_context *ui) { return ui ? ui->context : nullptr; }
ut_context *deucxtoolkit(deu_context *ui) { return ui ? ui->toolkit : nullptr; }

// Builds a context for the session in the request, which is required; the toolkit may be left out.
// Returns null with the reason pushed on failure. The request can be changed: a toolkit found here
// is written into it together with its mask bit.
deu_context *deucxcreate(ca_context *c, deucx_request *request)
{
    if (!request || !(request->mask & 0x1)) {
        caxerpush(c, DEUCX_ERR_NO_SESSION, 0, nullptr);
        return nullptr;
    }
    auto *ui = static_cast<deu_context *>(deu::alloc(c, sizeof(deu_context)));
    if (!ui) {
        caxerpush(c, DEUCX_ERR_NOMEM, 0, nullptr);
        return nullptr;
    }
    // The cleanup below relies on this zeroing: unset pointers read as null and started as 0,
    // however early the start fails.
    std::memset(ui, 0, sizeof *ui);
    ui->context = c;
    // Without a toolkit in the request, the one attached to the system context is used. Nothing
    // has been started yet, so failure here needs no more than freeing the block.
    if (!(request->mask & 0x2)) {
        ca_context_attributes a{};
        a.mask = CAX_ATTR_REM_CONTEXT;
        if (caxget(c, &a) != 0 || !a.rem_context) {
            caxerpush(c, DEUCX_ERR_NO_TOOLKIT, 0, nullptr);
            deu::release(c, ui);
            return nullptr;
        }
        request->mask |= 0x2;
        request->toolkit = static_cast<ut_context *>(a.rem_context);
    }
    // Set ahead of deucxset because start_services already needs the toolkit.
    ui->toolkit = request->toolkit;
    bool ok = start_services(ui);
    if (ok) {
        ui->windows = calpcreate(c, 0, nullptr);
        ui->observers = calpcreate(c, 0, nullptr);
        ui->suppressions = calpcreate(c, 0, nullptr);
        if (!ui->windows || !ui->observers || !ui->suppressions) {
            caxerpush(c, DEUCX_ERR_LIST, 0, nullptr);
            ok = false;
        }
    }
    if (ok) {
        // The defaults go in before deucxset, so that values in the request override them. The
        // largest 32-bit number stands as the hidden limit until another is given.
        ui->hidden_limit = std::numeric_limits<uint32_t>::max();
        ui->dbobject_option = 1;
        ui->apply_after_compile = 1;
        ui->apply_without_asking = 1;
        ok = deucxset(ui, request) == 0;
    }
    if (!ok) {
        // deucxset stores the session before its text copies, the steps that can fail. The session
        // may therefore already hold forwards to this context, and they must come off before the
        // block is freed.
        if (ui->session)
            session_callbacks(ui, ui->session, false);
        destroy_lists(ui);
        stop_services(ui);
        // Pushed after the cleanup, on top of the more exact error that caused the failure.
        caxerpush(c, DEUCX_ERR_START, 0, nullptr);
        deu::release(c, ui->product);
        deu::release(c, ui->navigator_label);
        deu::release(c, ui);
        return nullptr;
    }
    return ui;
}

// Applies the fields whose mask bits are set and leaves the others alone. It is not all or
// nothing: the two text copies can fail, and then fields handled earlier keep their new values
// while later ones are not reached.
uint32_t deucxset(deu_context *ui, const deucx_request *r)
{
    ca_context *c = ui->context;
    const uint32_t m = r->mask;
    if (m & 0x1) {
        // A different old session loses its forwards first, or it would go on calling this
        // context. When the same session comes again they are simply installed once more.
        if (ui->session && ui->session != r->session)
            session_callbacks(ui, ui->session, false);
        session_callbacks(ui, r->session, true);
        ui->session = r->session;
    }
    if (m & 0x2)
        ui->toolkit = r->toolkit;
    if (m & 0x4)
        ui->host_data = r->host_data;
    if (m & 0x10)
        ui->window_init = r->window_init;
    if (m & 0x20)
        ui->confirm = r->confirm;
    if (m & 0x40)
        ui->confirm_data = r->confirm_data;
    if (m & 0x80) {
        ui->connect = r->connect;
        ui->connect_data = r->connect_data;
    }
    // key_state is built from key_table, so the two change together and the old state is destroyed
    // first. A null table leaves no state.
    if (m & 0x100) {
        ui->key_table = r->key_table;
        if (ui->key_state)
            utbnsd(ui->toolkit, ui->key_state);
        ui->key_state = r->key_table ? utbnsc(ui->toolkit, r->key_table) : nullptr;
    }
    if (m & 0x400)
        ui->library_location = r->library_location;
    if (m & 0x800) {
        ui->perrors = r->perrors;
        ui->perrors_data = r->perrors_data;
    }
    if (m & 0x1000) {
        ui->message = r->message;
        ui->message_data = r->message_data;
    }
    if (m & 0x2000)
        ui->dbobject_option = r->dbobject_option;
    if (m & 0x4000) {
        // The flags byte also holds DEUCX_HELP_STARTED, so this one bit is set or cleared without
        // touching the rest.
        if (r->errors_to_interpreter)
            ui->flags |= DEUCX_TO_INTERPRETER;
        else
            ui->flags &= static_cast<uint8_t>(~DEUCX_TO_INTERPRETER);
    }
    // Bit 0x8000 brings the text and 0x10000 says that its length is bounded; 0x10000 alone
    // changes nothing. The navigator label below uses 0x400000 and 0x800000 in the same way.
    if ((m & 0x8000) && set_text(c, &ui->product, r->product, r->product_length, (m & 0x10000) != 0))
        return caxercode(c);
    if (m & 0x20000) {
        ui->title_module = r->title_module;
        ui->title_module_data = r->title_module_data;
    }
    if (m & 0x40000)
        ui->current_field = r->current_field;
    if (m & 0x100000)
        ui->hidden_limit = r->hidden_limit;
    if ((m & 0x400000) &&
        set_text(c, &ui->navigator_label, r->navigator_label, r->navigator_label_length, (m & 0x800000) != 0))
        return caxercode(c);
    if (m & 0x1000000)
        ui->shared_dialog = r->shared_dialog;
    if (m & 0x2000000) {
        ui->command = r->command;
        ui->command_data = r->command_data;
    }
    if (m & 0x4000000) {
        ui->olninit = r->olninit;
        ui->olninit_data = r->olninit_data;
    }
    if (m & 0x8000000)
        ui->apply_after_compile = r->apply_after_compile;
    if (m & 0x10000000)
        ui->apply_without_asking = r->apply_without_asking;
    if (m & 0x20000000) {
        ui->title_product = r->title_product;
        ui->title_product_data = r->title_product_data;
    }
    return 0;
}

// The counterpart of deucxset, with the same mask bits. The window, observer and suppression lists
// can be read here but not set. They are handed out as the context's own pointers, so a caller
// must not destroy them.
uint32_t deucxget(deu_context *ui, deucx_request *r)
{
    ca_context *c = ui->context;
    const uint32_t m = r->mask;
    if (m & 0x1)
        r->session = ui->session;
    if (m & 0x2)
        r->toolkit = ui->toolkit;
    if (m & 0x4)
        r->host_data = ui->host_data;
    if (m & 0x8)
        r->windows = ui->windows;
    if (m & 0x10)
        r->window_init = ui->window_init;
    if (m & 0x20)
        r->confirm = ui->confirm;
    if (m & 0x40)
        r->confirm_data = ui->confirm_data;
    if (m & 0x80) {
        r->connect = ui->connect;
        r->connect_data = ui->connect_data;
    }
    if (m & 0x100)
        r->key_table = ui->key_table;
    if (m & 0x200)
        r->observers = ui->observers;
    if (m & 0x400)
        r->library_location = ui->library_location;
    if (m & 0x800) {
        r->perrors = ui->perrors;
        r->perrors_data = ui->perrors_data;
    }
    if (m & 0x1000) {
        r->message = ui->message;
        r->message_data = ui->message_data;
    }
    if (m & 0x2000)
        r->dbobject_option = ui->dbobject_option;
    if (m & 0x4000)
        r->errors_to_interpreter = (ui->flags & DEUCX_TO_INTERPRETER) ? 1 : 0;
    // Either bit is enough. With 0x10000 alone the text pointer is null and only the length comes
    // back: a product of "Demo" gives 4.
    if ((m & (0x8000 | 0x10000)) &&
        get_text(c, ui->product, (m & 0x8000) ? &r->product : nullptr, &r->product_length, (m & 0x10000) != 0))
        return caxercode(c);
    if (m & 0x20000) {
        r->title_module = ui->title_module;
        r->title_module_data = ui->title_module_data;
    }
    if (m & 0x40000)
        r->current_field = ui->current_field;
    if (m & 0x80000)
        r->suppressions = ui->suppressions;
    if (m & 0x100000)
        r->hidden_limit = ui->hidden_limit;
    if (m & 0x200000)
        r->zero = 0;
    if ((m & (0x400000 | 0x800000)) &&
        get_text(c, ui->navigator_label, (m & 0x400000) ? &r->navigator_label : nullptr, &r->navigator_label_length,
                 (m & 0x800000) != 0))
        return caxercode(c);
    if (m & 0x1000000)
        r->shared_dialog = ui->shared_dialog;
    if (m & 0x2000000) {
        r->command = ui->command;
        r->command_data = ui->command_data;
    }
    if (m & 0x4000000) {
        r->olninit = ui->olninit;
        r->olninit_data = ui->olninit_data;
    }
    if (m & 0x8000000)
        r->apply_after_compile = ui->apply_after_compile;
    if (m & 0x10000000)
        r->apply_without_asking = ui->apply_without_asking;
    if (m & 0x20000000) {
        r->title_product = ui->title_product;
        r->title_product_data = ui->title_product_data;
    }
    return 0;
}

// The order matters. The session's callbacks come off first, so that nothing calls into a context
// being torn down. The windows are closed while the lists and toolkit services still stand, and
// the block itself goes last. A null context is accepted.
uint32_t deucxdestroy(deu_context *ui)
{
    if (!ui)
        return 0;
    ca_context *c = ui->context;
    if (ui->session)
        session_callbacks(ui, ui->session, false);
    deucxwdestroy(ui);
    if (ui->flags & DEUCX_HELP_STARTED) {
        hemclose(ui->help);
        ui->flags &= uint8_t(~DEUCX_HELP_STARTED);
    }
    deuccdestroy(ui);
    if (ui->key_state)
        utbnsd(ui->toolkit, ui->key_state);
    destroy_lists(ui);
    stop_services(ui);
    deu::release(c, ui->product);
    deu::release(c, ui->navigator_label);
    deu::release(c, ui);
    return 0;
}

// ---- Resources

ui_window *deucxwload(deu_context *ui, const char *name)
{
    // The loaders share one pattern: attach the resource's subtree, build the object from it, drop
    // the subtree. Here a zero status with a null window counts as a failure too.
    ca_context *c = ui->context;
    if (!resource(ui, name, "window"))
        return nullptr;
    ui_window *window = nullptr;
    if (remuwld(ui->toolkit, &window, nullptr, ui->tree, kSubtree) != 0 || !window) {
        caxer1push(c, DEUCX_ERR_WINDOW, name);
        deprfdsubtree(c, ui->resources);
        return nullptr;
    }
    // The window is handed out only if the subtree could be dropped as well.
    return deprfdsubtree(c, ui->resources) == 0 ? window : nullptr;
}

// Builds the dialog in two steps, a description read from the resource and then the dialog made
// from it. The description is freed as soon as the dialog has been created.
ui_file_dialog *deucxfload(deu_context *ui, const char *name)
{
    ca_context *c = ui->context;
    if (!resource(ui, name, "filedlg"))
        return nullptr;
    ui_file_dialog_attrs description{};
    ui_file_dialog *dialog = nullptr;
    if (remufdl(ui->toolkit, &description, ui->tree, kSubtree) != 0) {
        caxer1push(c, DEUCX_ERR_FILEDLG, name);
    } else {
        dialog = uifdc(ui->toolkit, &description);
        remufdfr(ui->toolkit, &description);
        // The dialog is recorded under its name. If that fails it is destroyed here, since the
        // caller gets null and could not free it.
        if (dialog && deucxfappend(ui, name, dialog) != 0) {
            uifdd(ui->toolkit, dialog);
            dialog = nullptr;
        }
    }
    deprfdsubtree(c, ui->resources);
    return dialog;
}

ui_alert *deucxaload(deu_context *ui, const char *name)
{
    ca_context *c = ui->context;
    if (!resource(ui, name, "alert"))
        return nullptr;
    ui_alert_attrs description{};
    ui_alert *alert = nullptr;
    if (remuala(ui->toolkit, &description, ui->tree, kSubtree) != 0) {
        caxer1push(c, DEUCX_ERR_ALERT, name);
    } else {
        alert = uialc(ui->toolkit, &description);
        remuafr(ui->toolkit, &description);
        // As with file dialogs, an alert that cannot be recorded under its name is destroyed and
        // null is returned.
        if (alert && deucxaappend(ui, name, alert) != 0) {
            uiald(ui->toolkit, alert);
            alert = nullptr;
        }
    }
    deprfdsubtree(c, ui->resources);
    return alert;
}

// Fills the caller's menu description. After success the caller must free it with remumfr, as
// deu_main_menu_bar does.
uint32_t deucxmload(deu_context *ui, const char *name, ui_menu_description *menu)
{
    ca_context *c = ui->context;
    if (!resource(ui, name, "menu"))
        return caxercode(c);
    if (remuml(ui->toolkit, menu, ui->tree, kSubtree) != 0)
        caxer1push(c, DEUCX_ERR_WINDOW, name);
    deprfdsubtree(c, ui->resources);
    return caxercode(c);
}

// The menu bar is optional: if its resource cannot be loaded, the errors are popped back to the
// depth on entry and the window goes without. A toolkit failure while setting a loaded menu is
// pushed and stays for the caller to see.
void deu_main_menu_bar(deu_context *ui, ui_window *window)
{
    ca_context *c = ui->context;
    ui_menu_description bar{};
    const int32_t depth = caxernerrors(c);
    if (deucxmload(ui, "deumn", &bar) == 0) {
        if (int status = uiwnsm(ui->toolkit, window, &bar))
            deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        // The description is freed whether or not the window took the menu.
        remumfr(ui->toolkit, &bar);
    } else {
        while (caxernerrors(c) > depth)
            caxerpop(c);
    }
}

// The main menu goes to editor windows only when the session's DEPCX_HOST_LOOKUP flag is set;
// without a session nothing happens.
void deu_editor_menu_bar(deu_context *ui, ui_window *window)
{
    if (ui->session && (dep_cx(ui->session)->flags & DEPCX_HOST_LOOKUP))
        deu_main_menu_bar(ui, window);
}

uint32_t deucxsload(deu_context *ui, const char *name, char **text, uint32_t *length)
{
    return deprftext(ui->context, ui->resources, name, text, length, 0);
}

// Loads the subviews of a window resource into an existing parent view, without making the window
// itself. A resource with no subviews adds nothing.
uint32_t deucxcload(deu_context *ui, ui_view *parent, const char *name)
{
    ca_context *c = ui->context;
    if (!resource(ui, name, "window"))
        return caxercode(c);
    rem_node *views = remnfd(ui->toolkit, ui->tree, "DEPRFSUBTREE.content.subviews");
    for (rem_node *child = views ? remnfd(ui->toolkit, views, "@FIRST") : nullptr; child;
         child = remnfd(ui->toolkit, child, "@NEXT")) {
        ui_view *view = nullptr;
        // The first view that fails ends the walk. Views loaded before it are not removed from the
        // parent, and the subtree is still dropped below.
        if (remuvld(ui->toolkit, &view, parent, child, "") != 0) {
            caxer1push(c, DEUCX_ERR_WINDOW, name);
            break;
        }
    }
    deprfdsubtree(c, ui->resources);
    return caxercode(c);
}

// ---- Command lines

uint32_t deucxinterpret(deu_context *ui, const char *line)
{
    ca_context *c = ui->context;
    // With an interpreter window active the line is typed into its console, where it shows,
    // goes to the interpreter's log and runs as the user's own lines do; a line asked for
    // while the console runs one runs directly.
    if (ui_window *window = ui->toolkit ? deuiwfactive(ui) : nullptr) {
        deuiw_request w{};
        w.mask = 0x1;
        deuip_request busy{};
        busy.mask = 0x400;
        // The order of the tests counts: command_pane is valid only after deuiwget succeeds, and
        // the busy flag only after deuipget does. If either fails, the line takes the direct route
        // below.
        if (deuiwget(ui->toolkit, window, &w) == 0 && deuipget(ui->toolkit, w.command_pane, &busy) == 0 &&
            !busy.flag) {
            const size_t n = std::strlen(line);
            std::string typed(line);
            // The console gets a line that ends in a newline: "x;" becomes "x;\n", while a line
            // that has one is left as it is. Testing n first keeps line[n - 1] from reading before
            // an empty string.
            if (!n || line[n - 1] != '\n')
                typed += '\n';
            deuip_request submit{};
            submit.mask = 0x4;
            submit.command = const_cast<char *>(typed.c_str());
            // typed lives only until this return, so its text must not be needed after deuipset
            // comes back.
            return deuipset(ui->toolkit, w.command_pane, &submit);
        }
    }
    depcx_request session{};
    session.mask0 = 1u << 12;
    depcxget(ui->session, &session);
    auto *in = static_cast<dei_instance *>(session.interpreter);
    if (!in)
        return caxercode(c);
    deiin_request quiet{};
    quiet.mask = 0x40000;
    deiinget(c, in, &quiet);
    // The interpreter is made quiet for this one line. The old setting is remembered so that an
    // interpreter that was already quiet stays so afterwards.
    const bool was_quiet = quiet.quiet != 0;
    if (!was_quiet) {
        quiet.quiet = 1;
        deiinset(c, in, &quiet);
    }
    const uint32_t result = deiininterpret(c, in, line, 1);
    // Restored before the result is looked at, so the early returns below cannot leave the
    // interpreter quiet.
    if (!was_quiet) {
        quiet.quiet = 0;
        deiinset(c, in, &quiet);
    }
    if (result == 1)
        return caxercode(c);
    // Result 3 ends the user interface: the windows are closed first, and the toolkit is told to
    // quit only if that succeeded. Result 1 has returned the error code above, and other results
    // count as success.
    if (result == 3 && deucxwdestroy(ui) == 0) {
        if (int status = uiwsqu(ui->toolkit))
            return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    }
    return result == 3 ? caxercode(c) : 0;
}

// Quitting is run as an interpreter command line, so it takes the same route as other lines,
// through the console when a window is active. A command that cannot be formatted into the 80
// bytes returns its status and nothing is run.
uint32_t deucxquit(deu_context *ui)
{
    char line[80];
    if (uint32_t status = deukdformatcmd(ui->context, ui, line, sizeof line, DEUCX_QUIT_COMMAND, nullptr, 0))
        return status;
    return deucxinterpret(ui, line);
}

uint32_t deucxolninit(deu_context *ui, ui_view *view, void *node, void *node_data, void *first, void *second)
{
    // The host's callback is optional; without one the call succeeds and does nothing.
    if (!ui->olninit)
        return 0;
    return ui->olninit(ui, view, node, node_data, first, second, ui->olninit_data);
}
