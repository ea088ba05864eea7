// The interpreter window: the debugger and console of the environment. The source pane with
// the unit being debugged sits above the object navigator's outline and the console, split
// bars between them, and the window's menu carries the debugger's commands (go, reset, step),
// which it runs as interpreter command lines. It comes as "deuiw", modeless, and "deuiw_modal", which hosts run modally while a
// program stands at a debug stop (deuiwrun). The UI context writes the interpreter's messages
// into the active window's console and asks its source pane for the position of a breakpoint.
//
// Entry points: deuiwload, deuiwinstantiate, deuiwopen, deuiwsyscontext, deuiwset, deuiwget,
// deuiwdestroy, deuiwshow, deuiwhide, deuiwrun, deuiwfactive, deuiwmessage, deuiwiopen,
// deuiwiclose.
#include <cstring>
#include <string>

#include "ui_internal.h"
#include "dei.h"
#include "deud.h"
#include "deue.h"
#include "deo.h"
#include "kolvane_controls.h"
#include "model_internal.h"
#include "navigator_internal.h"
#include "rem_ui.h"

namespace {

// The error number goes to caxerpush and the text numbers go to deu::plain_text, so the value
// shared by DEUIW_ERR_NOMEM and DEUIW_TEXT_PROMPT does not clash. DEUIW_MODULE marks a descriptor
// as an iw and is tested before every cast to one.
enum : uint32_t {
    DEUIW_MODULE = 0x19288B00u,
    DEUIW_ERR_NOMEM = 0x19288B01u,
    DEUIW_TEXT_PROMPT = 0x19288B01u,
    DEUIW_TEXT_DEBUG_PROMPT = 0x19288B02u,
    DEUIW_TEXT_TITLE = 0x19288B03u,
};
// Bits of common.flags. MODAL is fixed at load. SHOWN and ACTIVE go up in deuiwshow and down in
// deuiwhide, but deuiwrun also drops ACTIVE while the program executes. RUNNING spans one call of
// deuiwrun. NAVIGATOR says whether the outline's area takes part in the layout.
enum : uint8_t { SHOWN = 0x1, MODAL = 0x2, RUNNING = 0x4, NAVIGATOR = 0x8, ACTIVE = 0x10 };
// These numbers arrive as the menu command id in deuiweventproc. The toolbar buttons for go,
// reset, the three steps and hide carry the same numbers, which is why deuiwprompt can enable both
// from one list.
enum : uint16_t {
    GO = 24625, RESET = 24626, STEP_DIALOG = 24627, BREAKPOINTS = 24629, TRIGGERS = 24630, LOG_WINDOW = 24641,
    EDIT_UNIT = 24665, NAVIGATOR_ITEM = 24672, SOURCE_ITEM = 24673, CONSOLE_ITEM = 24674, HIDE = 24693,
    STEP_INTO = 24694, STEP_OVER = 24695, STEP_OUT = 24696, WINDOW_HELP = 24704,
};
// Compared with event->word[0]. For this event word[2] holds the item's number and word[3] its
// check state.
constexpr uint32_t kMenuCommand = 8205;
// The outline's own menu commands, handed to it while the navigator is open.
constexpr uint16_t kOutlineFirst = 25600, kOutlineLast = 25708;
// Command numbers that run_line hands to deukdformatcmd, which turns them into the text of a
// command line.
constexpr uint32_t kGoCommand = 0x19046701u, kResetCommand = 0x19051901u, kStepCommand = 0x19052981u;
// Session event bits. With kSessionUnitChanged the notification's argument carries the unit to
// show, and a null unit empties the source pane.
constexpr uint32_t kSessionUnitChanged = 0x80000, kExecutionEnded = 0x8000;
constexpr uint32_t kSubviews = 10;
// Slots in common.subviews. Slots 0 to 4 belong to the toolbar and 5 to 9 to the content, so these
// values must match the order in which deuiwload loads the two groups.
enum { V_SOURCE = 5, V_SPLIT = 6, V_NAVIGATOR = 7, V_SPLIT2 = 8, V_CONSOLE = 9 };

// One per window, allocated in deuiwload and released by the destroy event or by
// destroy_failed_load. The descriptor has to stay the first member, because deuiwdescriptor casts
// a pointer to it into a pointer to the whole struct.
struct iw {
    deuwn_descriptor common;  // flags: SHOWN, MODAL, RUNNING, NAVIGATOR, ACTIVE
    ui_window *window;
    ui_view *command;
    // The text pane itself, not the scroller around it: sub(w, V_SOURCE) is the outer view that
    // layout code resizes, while this one takes units and marks. The same holds for command and
    // V_CONSOLE.
    ui_view *source;
    ca_list *spare;
    char *prompt;
    char *debug_prompt;
    // Null when the window has no navigator slot, so each use tests it first.
    ui_view *outline;
};

// Declared ahead because deuiwload registers it with the toolkit before its definition. The data
// pointer it receives is the iw.
int deuiweventproc(ut_context *t, ui_event *event, void *data);

// Where the outline sets the state of each of its commands: a command number (0: the
// outline's own) and two bytes, the toolbars and the menus the state goes to.
struct outline_command {
    uint16_t id;
    uint8_t targets, places;
};
// The row count must agree with command_count in deuiwload. Reading two rows: {0, 1, 0} keeps the
// outline's own number and sends the state to toolbars 1 and no menu, while {107, 0, 2} names
// command 107 and sends its state to menus 2 and no toolbar.
constexpr outline_command kOutlineCommands[26] = {
    {0, 2, 2},   {0, 2, 2},   {0, 2, 2},   {0, 2, 2},   {0, 2, 2},  {0, 2, 2},   {0, 1, 0},
    {0, 1, 0},   {0, 0, 2},   {0, 0, 2},   {0, 0, 1},   {0, 0, 1},  {0, 0, 1},   {0, 0, 1},
    {0, 0, 1},   {0, 0, 1},   {0, 0, 1},   {0, 0, 1},   {0, 0, 1},  {0, 0, 1},   {0, 0, 0},
    {0, 0, 2},   {107, 0, 2}, {108, 0, 2}, {102, 0, 2}, {103, 0, 2},
};
static_assert(sizeof(outline_command) == 4, "the outline reads its table as four-byte rows");

// Records a toolkit status on the context's error stack. The result is a status that callers can
// return directly, or ignore where the work should go on.
uint32_t toolkit_failed(ca_context *c, int status) { return deucxepush(c, DEUCX_ERR_TOOLKIT, status); }

// The entry point for turning a toolkit window into its iw. Callers get a nonzero status, and *w
// is left alone, when the window has no descriptor or belongs to another module.
uint32_t deuiwdescriptor(ut_context *t, ui_window *window, iw **w, ca_context **c)
{
    deuwn_descriptor *d = nullptr;
    if (uint32_t status = deuwnextract(t, &window, &d, c))
        return status;
    // Without this test the descriptor of some other kind of window would be cast to iw and its
    // memory read as panes and prompts.
    if (d->module != DEUIW_MODULE)
        return DEUCX_ERR_NO_SESSION;
    *w = reinterpret_cast<iw *>(d);
    return 0;
}

// Gives null both for a slot not loaded yet and for one the window does not have, so callers can
// treat the two alike. During a load the count is still growing.
ui_view *sub(iw *w, uint32_t i) { return i < w->common.subview_count ? w->common.subviews[i] : nullptr; }


dep_session *session_of(iw *w) { return w->common.ui->session; }

// The status of depcxget is not looked at: the request starts zeroed, so an interpreter that was
// not filled in reads as null, and callers test for that.
dei_instance *interpreter_of(dep_session *session)
{
    depcx_request r{};
    r.mask0 = 1u << 12;
    depcxget(session, &r);
    return static_cast<dei_instance *>(r.interpreter);
}

// Null when the session gives no observer list. observe_session and unobserve_session then do
// nothing.
ca_list *session_observers(dep_session *session)
{
    depcx_request r{};
    r.mask0 = 1u << 13;
    depcxget(session, &r);
    return r.observers;
}

// The number of runs standing at a debug stop: the session's suspended execution contexts.
int32_t debug_depth(ca_context *c, dep_session *session, ca_list **suspended = nullptr)
{
    depcx_request r{};
    r.mask0 = 1u << 6;
    if (depcxget(session, &r) || !r.suspended)
        return 0;
    // Written only when there is a list. On the early return the caller's pointer keeps its value,
    // so it should be set to null beforehand, as deuiwinterpnotify does.
    if (suspended)
        *suspended = r.suspended;
    return calpnitems(c, r.suspended);
}

// Formats the command into a line and gives it to the interpreter as text, so the menu items take
// the route of an interpreter command line. A line that does not format is not run, and its status
// is returned.
uint32_t run_line(iw *w, uint32_t command, const deukd_argument *arguments, uint32_t count)
{
    deu_context *ui = w->common.ui;
    char line[80];
    if (uint32_t status = deukdformatcmd(ui->context, ui, line, sizeof line, command, arguments, count))
        return status;
    return deucxinterpret(ui, line);
}

uint32_t deuiwgo(iw *w) { return run_line(w, kGoCommand, nullptr, 0); }
uint32_t deuiwreset(iw *w) { return run_line(w, kResetCommand, nullptr, 0); }
// The option is the step command's single argument; command() passes a different one for into,
// over and out.
uint32_t deuiwstep(iw *w, uint32_t option)
{
    const deukd_argument kind{option, nullptr, 0, 0};
    return run_line(w, kStepCommand, &kind, 1);
}

// The prompt the console shows: the debug prompt with the depth while a run stands at a
// debug stop, else the plain prompt; the debugger's menu items follow the same state.
uint32_t deuiwprompt(ca_context *c, deu_context *ui, ui_view *view, char *prompt)
{
    ut_context *t = ui->toolkit;
    ui_window *window = uivwgw(t, view);
    iw *w = nullptr;
    ca_context *own = nullptr;
    if (!window)
        return DEUCX_ERR_NO_SESSION;
    if (uint32_t status = deuiwdescriptor(t, window, &w, &own))
        return status;
    const int32_t depth = debug_depth(c, ui->session);
    if (depth > 0) {
        if (uint32_t status = dexstprintf(c, prompt, 61, w->debug_prompt ? w->debug_prompt : "", nullptr, 0, &depth, 1))
            return status;
    } else {
        std::strncpy(prompt, w->prompt ? w->prompt : "", 60);
        // strncpy writes no terminator when the source fills the count. A stored prompt of 63
        // characters is cut to 60 and ends here.
        prompt[60] = '\0';
    }
    // The interpreter is ready for a command: a run standing at a stop shows its unit with
    // the stop line marked, and a run that ended leaves no marker.
    if (depth > 0) {
        deiin_request stop{};
        stop.mask = 0x2000;
        dei_instance *in = interpreter_of(ui->session);
        deuis_request shown{};
        shown.mask = 0x1;
        // The unit is set only when it differs from the one in the pane, so repeated stops in the
        // same unit do not load its source again.
        if (in && deiinget(c, in, &stop) == 0 && stop.stop_unit && deuisget(t, w->source, &shown) == 0 &&
            shown.unit != stop.stop_unit) {
            deuiw_request show{};
            show.mask = 0x10000;
            show.unit = stop.stop_unit;
            deuiwset(t, window, &show);
        }
    }
    // Comes after the unit has been switched, so that the marker is worked out for the unit now in
    // the pane. With no run at a stop it clears an old marker.
    deuiscurlineupdate(t, w->source);
    // The debugger's items need a run to act on and so are enabled at depth 1 and above. HIDE goes
    // the other way: the window cannot be hidden from the menu while a run stands at a stop.
    for (uint16_t item : {GO, RESET, STEP_DIALOG, STEP_INTO, STEP_OVER, STEP_OUT})
        deumnenable(t, window, item, depth > 0);
    deumnenable(t, window, HIDE, depth == 0);
    if (ui_view *tools = sub(w, 0)) {
        ui_menu_item_record on{};
        on.mask = 0x100;
        // The toolbar follows the same state as the menu. STEP_DIALOG is absent from this list and
        // is handled in the menu alone.
        for (uint16_t item : {GO, RESET, STEP_INTO, STEP_OVER, STEP_OUT}) {
            on.enabled = depth > 0;
            uitbsi(t, tools, item, &on);
        }
        on.enabled = depth == 0;
        uitbsi(t, tools, HIDE, &on);
    }
    deiin_request log{};
    log.mask = 0x80000;
    if (dei_instance *in = interpreter_of(ui->session)) {
        if (uint32_t status = deiinget(c, in, &log))
            return status;
        // The log window can be opened only while the interpreter has a log.
        deumnenable(t, window, LOG_WINDOW, log.log != nullptr);
    }
    return 0;
}

uint32_t deuiwsettitle(ut_context *, iw *w)
{
    char title[80];
    deu::plain_text(w->common.ui, DEUIW_TEXT_TITLE, title, sizeof title);
    return deucxwsettitle(w->common.ui, w->window, nullptr, title, nullptr);
}

// Registered by observe_session with the iw as client. It must be removed before the iw is freed,
// which both deuiwhide and the destroy event see to.
uint32_t deuiwsessionnotify(ca_context *, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *w = reinterpret_cast<iw *>(client);
    ut_context *t = w->common.ui->toolkit;
    if (events & kExecutionEnded)
        deuiscurlineupdate(t, w->source);
    if (events & kSessionUnitChanged) {
        deuiw_request r{};
        r.mask = 0x10000;
        r.unit = reinterpret_cast<dep_progunit *>(argument);
        // Going through deuiwset rather than straight to the pane keeps the edit item's state in
        // step with the unit shown.
        deuiwset(t, w->window, &r);
    }
    return 0;
}

// Called when the window is shown. A session without an observer list counts as success. The iw's
// address serves as the key, so unobserve_session can find the entry again without storing
// anything.
uint32_t observe_session(iw *w)
{
    ca_list *list = session_observers(session_of(w));
    if (!list)
        return 0;
    caob_attributes o{};
    o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    // A window serving deuiwrun leaves out the end-of-execution event, since that call watches its
    // own run and updates the marker itself. The flag is read at this moment, so RUNNING has to be
    // set before the window is shown.
    o.event_mask = kSessionUnitChanged | ((w->common.flags & RUNNING) ? 0 : kExecutionEnded);
    o.callback = deuiwsessionnotify;
    o.key = reinterpret_cast<uintptr_t>(w);
    o.client = reinterpret_cast<uintptr_t>(w);
    return caobappend(w->common.ui->context, list, &o);
}

void unobserve_session(iw *w)
{
    if (ca_list *list = session_observers(session_of(w)))
        caobremove(w->common.ui->context, list, reinterpret_cast<uintptr_t>(w));
}

// The interpreter asks where a breakpoint without a position goes: the caret line of the
// active interpreter window's source pane.
uint32_t deuiwposition(ca_context *, dei_instance *, uintptr_t user, dep_progunit **unit, int32_t *line,
                       int32_t *third)
{
    // The user pointer is the UI context that deuiwload stored with the callback, not a window, so
    // the active window is looked up afresh at each call.
    auto *ui = reinterpret_cast<deu_context *>(user);
    ui_window *window = deuiwfactive(ui);
    // Every way out returns 0. When there is no active window or no source pane the three outputs
    // stay as the interpreter passed them, and they are written together only at the end.
    if (!window)
        return 0;
    deuiw_request r{};
    r.mask = 0x4;
    if (deuiwget(ui->toolkit, window, &r) || !r.source_pane)
        return 0;
    deuis_request s{};
    s.mask = 0x1 | 0x20;
    if (deuisget(ui->toolkit, r.source_pane, &s))
        return 0;
    *unit = s.unit;
    *line = s.line;
    *third = 0;
    return 0;
}

// Undoes a load at whatever point it stopped. The iw starts zeroed, so a null member means that
// step was not reached. A null w means its allocation failed and only the window itself has to go.
void destroy_failed_load(deu_context *ui, ui_window *window, iw *w)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    if (w) {
        if (w->spare)
            calpdestroy(c, w->spare);
        deu::release(c, w->prompt);
        deu::release(c, w->debug_prompt);
        // The handlers come off before the iw is freed and the window destroyed. Otherwise the
        // toolkit's destroy event would reach deuiweventproc with a pointer to freed memory.
        remuwse(t, window, 0, nullptr, nullptr);
        remuvse(t, uiwngc(t, window), 0, nullptr, nullptr);
        if (w->outline) {
            remuvse(t, sub(w, V_NAVIGATOR), 0, nullptr, nullptr);
            deo_forget(ui, w->outline);
        }
        // Comes after the outline's cleanup, which still reads the navigator slot through the
        // descriptor.
        deuwnfree(c, &w->common);
    }
    remuwdp(t, window);
    if (int status = uiwnd(t, window))
        toolkit_failed(c, status);
}

// A null request, or one whose mask does not include the modal field, means modeless.
bool is_modal(const deuiw_request *r) { return r && (r->mask & 0x100000) && r->modal; }

void check(ut_context *t, ui_window *window, uint16_t item, int32_t on) { deumnstate(t, window, item, on); }

// A missing view, or one whose size cannot be read, counts as 0, so deuiwiopen and deuiwiclose can
// do their sums without special cases.
int32_t height_of(ut_context *t, ui_view *v)
{
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    return v && uivwg(t, v, &a) == 0 ? a.height : 0;
}

// A window laid out by hand stacks its shown panes and bars top to bottom after the
// navigator opens or closes, as a box would; a box lays them out itself.
void stack(ut_context *t, iw *w)
{
    ui_view *bar = sub(w, V_SPLIT);
    if (bar && deubxgetbox(t, bar))
        return;
    const bool navigator = (w->common.flags & NAVIGATOR) != 0;
    // With the navigator closed, a source pane 200 high, a bar 5 high and a console, the tops come
    // out at 0, 200 and 205. Hidden panes and views that do not report a size add nothing to y.
    int32_t y = 0;
    for (uint32_t i : {uint32_t(V_SOURCE), uint32_t(V_SPLIT), uint32_t(V_NAVIGATOR), uint32_t(V_SPLIT2),
                       uint32_t(V_CONSOLE)}) {
        ui_view *v = sub(w, i);
        if (!v || (!navigator && (i == V_NAVIGATOR || i == V_SPLIT2)))
            continue;
        ui_view_attrs at{};
        at.mask = UIVA_POSITION | UIVA_SIZE;
        if (uivwg(t, v, &at) != 0)
            continue;
        // The mask is narrowed to the position before writing, so the height just read is used for
        // the sum but not set again. The x read from the view goes back unchanged.
        at.mask = UIVA_POSITION;
        at.y = int16_t(y);
        uivws(t, v, &at);
        y += at.height;
    }
}

// The outline's place follows the navigator area's size.
void fit_outline(ut_context *t, iw *w)
{
    ui_view *area = sub(w, V_NAVIGATOR);
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    if (!w->outline || !area || uivwg(t, area, &size) != 0)
        return;
    if (int status = uivws(t, w->outline, &size))
        toolkit_failed(w->common.ui->context, status);
}

// The lowest shown pane reaches down to the content's bottom edge: the resource lays the panes
// out for the whole window, so that the window's menu bar and toolbar, and a later change of
// the window's size, would leave the console's last lines below the edge, where nobody sees
// them. The console then shows its caret, at the end of what was printed, in its new height.
void fit_panes(ut_context *t, iw *w)
{
    ui_view *content = uiwngc(t, w->window);
    ui_view_attrs inner{};
    inner.mask = UIVA_INNER_SIZE;
    if (!content || uivwg(t, content, &inner) != 0 || inner.inner_height <= 0)
        return;
    // Ordered from the bottom up. The first pane that exists and has a height is fitted and the
    // loop ends, so the panes above it keep their sizes.
    for (uint32_t i : {uint32_t(V_CONSOLE), uint32_t(V_NAVIGATOR), uint32_t(V_SOURCE)}) {
        ui_view *pane = sub(w, i);
        ui_view_attrs at{};
        at.mask = UIVA_POSITION | UIVA_SIZE;
        if (!pane || uivwg(t, pane, &at) != 0 || at.height <= 0)
            continue;
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        size.width = static_cast<int16_t>(inner.inner_width > 0 ? inner.inner_width : at.width);
        // With an inner height of 400 and the pane's top at 250, the pane becomes 150 high. A top
        // at 410 would give -10, and the lower limit of 1 keeps the height positive.
        size.height = static_cast<int16_t>(std::max<int32_t>(1, inner.inner_height - at.y));
        if (size.height != at.height || size.width != at.width)
            if (int status = uivws(t, pane, &size))
                toolkit_failed(w->common.ui->context, status);
        // The outline does not follow its area by itself, so it is refitted here at once.
        if (i == V_NAVIGATOR)
            fit_outline(t, w);
        break;
    }
    if (w->command) {
        ui_tedit_attrs caret{};
        // The caret is read and set back to the same place; setting it is what brings it into
        // view.
        caret.mask = 0x4;
        if (uiteg(t, w->command, &caret) == 0)
            uites(t, w->command, &caret);
    }
}

// A drag of a split bar ended: the panes take the new shares. The navigator closes when its
// share goes to nothing, and the View menu's checks follow what is shown.
void deuiwslidenotify(ca_context *c, uintptr_t data, ui_view *grip, int16_t first, int16_t second)
{
    auto *w = reinterpret_cast<iw *>(data);
    ut_context *t = w->common.ui->toolkit;
    if (deuslslide(c, t, grip, uint32_t(first > 0 ? first : 0), uint32_t(second > 0 ? second : 0)) != 0)
        return;
    const bool navigator = (w->common.flags & NAVIGATOR) != 0;
    const bool v6 = grip == sub(w, V_SPLIT);
    // The navigator is the second pane of the upper bar and the first pane of the lower one.
    // Shares of 100 and 0 on the upper bar, or 0 and 100 on the lower, therefore both close it.
    if (navigator && ((v6 && second == 0) || (!v6 && first == 0)))
        deuiwiclose(t, w->window);
    if (!v6)
        return;
    check(t, w->window, SOURCE_ITEM, first != 0);
    // This is the state from before a close above. While the navigator was open, the pane below
    // the upper bar was the navigator, so its share says nothing about the console.
    if (navigator)
        return;
    check(t, w->window, CONSOLE_ITEM, second != 0);
}

}  // namespace

// Builds a new window and registers it under its name, but does not show it. Every failure after
// the window exists destroys what was built and returns null. A null request is accepted and gives
// a modeless window.
ui_window *deuiwload(deu_context *ui, deuiw_request *r)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    const bool modal = is_modal(r);
    const char *name = modal ? "deuiw_modal" : "deuiw";
    // The toolbar finds its buttons' icons when the window is made from its resource.
    deuiw_register_tool_icons();
    ui_window *window = deucxwload(ui, name);
    if (!window)
        return nullptr;
    auto *w = static_cast<iw *>(deu::alloc(c, sizeof(iw)));
    if (!w) {
        caxerpush(c, DEUIW_ERR_NOMEM, 0, nullptr);
        destroy_failed_load(ui, window, nullptr);
        return nullptr;
    }
    // The cleanup relies on unset pointers being null, so this must come before the first step
    // that can fail.
    std::memset(w, 0, sizeof *w);
    w->common.ui = ui;
    w->common.module = DEUIW_MODULE;
    w->common.flags = modal ? MODAL : 0;
    w->window = window;
    w->spare = calpcreate(c, 0, nullptr);
    auto fail = [&]() -> ui_window * {
        destroy_failed_load(ui, window, w);
        return nullptr;
    };
    char text[64];
    deu::plain_text(ui, DEUIW_TEXT_PROMPT, text, sizeof text);
    // Copied because the text buffer is reused for the second prompt and ends with this call.
    w->prompt = deu::copy_text(c, text, std::strlen(text));
    deu::plain_text(ui, DEUIW_TEXT_DEBUG_PROMPT, text, sizeof text);
    w->debug_prompt = deu::copy_text(c, text, std::strlen(text));
    if (!w->spare || !w->prompt || !w->debug_prompt)
        return fail();
    // Five subviews under the toolbar, five under the content; a window without a toolbar has
    // none of the first five.
    ui_view *tools = uiwnght(t, window), *content = uiwngc(t, window);
    // Without a toolbar the content stands in to fill slots 0 to 4, which are then set to null.
    // The second load thus begins at slot 5 in both cases, and V_SOURCE to V_CONSOLE keep their
    // meaning.
    if (deuwnloadsubviews(ui, tools ? tools : content, &w->common, 5) != 0)
        return fail();
    if (!tools)
        for (uint32_t i = 0; i < 5; ++i)
            w->common.subviews[i] = nullptr;
    if (deuwnloadsubviews(ui, content, &w->common, 5) != 0 ||
        deusuwnsuppress(ui, DEUIW_MODULE, w->common.subviews, kSubviews) != 0)
        return fail();
    // Read from the slot after the suppress call has had its turn. The flag must be right before
    // deuiwiclose below, which returns at once when it is not set.
    if (sub(w, V_NAVIGATOR))
        w->common.flags |= NAVIGATOR;
    // A scroller's content view is the pane; a pane laid out alone is its own.
    auto inner = [&](ui_view *v) {
        return v && uivwgc(t, v) == uisxvc(t) ? uisxgc(t, v) : v;
    };
    w->source = inner(sub(w, V_SOURCE));
    w->command = inner(sub(w, V_CONSOLE));
    // Both panes are required. The rest of the code uses w->source and w->command without testing
    // them.
    if (!w->source || !w->command)
        return fail();
    deuis_request none{};
    if (deuisinit(ui, w->source, &none) != 0)
        return fail();
    deuip_request console{};
    console.mask = 0x10;
    console.prompt_callback = deuiwprompt;
    if (deuipinit(ui, w->command, &console) != 0)
        return fail();
    if (ui_view *bar = sub(w, V_SPLIT)) {
        deusl_request s{};
        s.mask = 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
        s.first = sub(w, V_SOURCE);
        // The upper bar divides the source from whatever lies below it. deuiwiopen and deuiwiclose
        // later swap this neighbour between the navigator and the console.
        s.second = sub(w, V_NAVIGATOR) ? sub(w, V_NAVIGATOR) : sub(w, V_CONSOLE);
        s.first_extent = 50;
        s.second_extent = 50;
        s.resize = deuiwslidenotify;
        s.resize_data = reinterpret_cast<uintptr_t>(w);
        if (deuslinit(ui, bar, &s) != 0)
            return fail();
    }
    // The lower bar separates the navigator from the console and has no work without a navigator.
    if (ui_view *bar = sub(w, V_SPLIT2); bar && sub(w, V_NAVIGATOR)) {
        deusl_request s{};
        s.mask = 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
        s.first = sub(w, V_NAVIGATOR);
        s.second = sub(w, V_CONSOLE);
        s.first_extent = 50;
        s.second_extent = 50;
        s.resize = deuiwslidenotify;
        s.resize_data = reinterpret_cast<uintptr_t>(w);
        if (deuslinit(ui, bar, &s) != 0)
            return fail();
    }
    if (int status = remuwse(t, window, 0, deuiweventproc, w)) {
        toolkit_failed(c, status);
        return fail();
    }
    if (int status = remuvse(t, content, 0, deuiweventproc, w)) {
        toolkit_failed(c, status);
        return fail();
    }
    if (ui_view *area = sub(w, V_NAVIGATOR)) {
        // The outline is created over the full area: the size comes from the area, and the
        // position is reset to 0, 0 because it is relative to the area and not to the content.
        ui_view_attrs base{};
        base.mask = UIVA_SIZE;
        uivwg(t, area, &base);
        base.mask = UIVA_POSITION | UIVA_SIZE;
        base.x = base.y = 0;
        vusk_attrs o{};
        o.mask = 0x1 | 0x40 | 0x200 | 0x4000 | 0x8000 | 0x40000 | 0x800000;
        o.direction = 4;
        o.xordrag = 2;
        o.splitmode = 1;
        o.ascend = 1;
        // Command numbers in this range are passed on to the outline by deuiweventproc, so the two
        // limits must stay the same in both places.
        o.mbase = kOutlineFirst;
        o.mlast = kOutlineLast;
        o.search_field = sub(w, 1);
        o.toolbar2 = sub(w, 3);
        o.toolbar1 = sub(w, 4);
        // The request's field is not const, hence the cast. The table has static storage, so the
        // pointer remains valid for as long as the outline does.
        o.commands = const_cast<outline_command *>(kOutlineCommands);
        o.command_count = 26;
        w->outline = vuskc(t, area, &base, &o);
        if (!w->outline) {
            toolkit_failed(c, 1);
            return fail();
        }
        vuskuss(t, w->outline, 0x2000, 1);
        if (int status = remuvse(t, area, 0, deuiweventproc, w)) {
            toolkit_failed(c, status);
            return fail();
        }
    }
    uivwmt(t, content);
    if (tools)
        uivwmt(t, tools);
    // Modeless windows start with the navigator closed. The split bars and the outline exist by
    // now, so closing can shift their neighbours and share out the height.
    if (!modal)
        deuiwiclose(t, window);
    ui_menu_description bar{};
    // The number of errors already on the stack. If the menu does not load, the window does
    // without it, and only the errors added by that attempt are popped; earlier ones stay for the
    // caller.
    const int32_t depth = caxernerrors(c);
    if (deucxmload(ui, "deuiw_menu", &bar) == 0) {
        if (int status = uiwnsm(t, window, &bar))
            toolkit_failed(c, status);
        remumfr(t, &bar);
        // The menu comes after the layout: its navigator item follows what the load left.
        check(t, window, NAVIGATOR_ITEM, (w->common.flags & NAVIGATOR) != 0);
        deumnenable(t, window, 24675, (w->common.flags & NAVIGATOR) != 0);
    } else {
        while (caxernerrors(c) > depth)
            caxerpop(c);
    }
    // Placed after the menu is attached, because the menu bar takes height away from the content.
    fit_panes(t, w);
    // Breakpoints set without a position go to the caret of the active window's source pane.
    if (dei_instance *in = interpreter_of(ui->session)) {
        deiin_request p{};
        p.mask = 0x400 | 0x200;
        deiinget(c, in, &p);
        // An existing position callback is kept. Since the callback works from the UI context, the
        // one installed by the first window serves later windows as well.
        if (!p.position) {
            p.position = deuiwposition;
            p.user = reinterpret_cast<uintptr_t>(ui);
            deiinset(c, in, &p);
        }
    }
    deuiw_request empty{};
    // deuiwset reads the mask without a null test, so an empty request replaces a null one. The
    // window joins the named list last, so a traversal does not come across one that is half
    // built.
    if (deuiwset(t, window, r ? r : &empty) != 0 || deucxwinit(ui, window, DEUIW_MODULE, 1) != 0 ||
        deucxwappend(ui, name, window) != 0)
        return fail();
    return window;
}

// Reuses a loaded window of the same kind when one is free, and otherwise loads another.
ui_window *deuiwinstantiate(deu_context *ui, deuiw_request *r)
{
    const char *name = is_modal(r) ? "deuiw_modal" : "deuiw";
    ut_context *t = ui->toolkit;
    int32_t position = 0;
    for (ui_window *w = deucxwtraverse(ui, name, 0, &position); w; w = deucxwtraverse(ui, name, 1, &position)) {
        iw *d = nullptr;
        ca_context *c = nullptr;
        if (deuiwdescriptor(t, w, &d, &c) != 0)
            continue;
        // A modal window is free unless a run is using it, even if it is still shown. A modeless
        // one is free only while hidden, so asking for a second modeless window with the first on
        // screen loads a new one.
        const bool free = (d->common.flags & MODAL) ? !(d->common.flags & RUNNING) : !(d->common.flags & SHOWN);
        if (!free)
            continue;
        // When a free window refuses the request the call fails with null; it does not go on to
        // the next window or to a load.
        if ((r && deuiwset(t, w, r) != 0) || deucxwinit(ui, w, DEUIW_MODULE, 0) != 0)
            return nullptr;
        return w;
    }
    return deuiwload(ui, r);
}

// Gets a window, shows it and, for a modal one, stays inside the modal event loop until that ends.
// A modal window may therefore already be hidden again when it is returned.
ui_window *deuiwopen(deu_context *ui, deuiw_request *r)
{
    if (!ui->context)
        return nullptr;
    ui_window *window = deuiwinstantiate(ui, r);
    if (!window)
        return nullptr;
    ut_context *t = ui->toolkit;
    iw *w = nullptr;
    ca_context *c = nullptr;
    if (deuiwdescriptor(t, window, &w, &c) != 0 || deuiwshow(t, window) != 0)
        return nullptr;
    if (w->common.flags & MODAL) {
        if (int status = uiwnru(t, window)) {
            toolkit_failed(c, status);
            return nullptr;
        }
    }
    return window;
}

ca_context *deuiwsyscontext(ut_context *t, ui_window *window)
{
    iw *w = nullptr;
    ca_context *c = nullptr;
    return deuiwdescriptor(t, window, &w, &c) == 0 ? c : nullptr;
}

// Applies the fields whose mask bits are set. The request must not be null. The unit goes first,
// so if the source pane rejects it, the client, the chained handler and the flags are still as
// they were.
uint32_t deuiwset(ut_context *t, ui_window *window, const deuiw_request *r)
{
    iw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuiwdescriptor(t, window, &w, &c))
        return status;
    if (r->mask & 0x10000) {
        deuis_request s{};
        s.mask = 0x1;
        s.unit = r->unit;
        if (uint32_t status = deuisset(t, w->source, &s))
            return status;
        deumnenable(t, window, EDIT_UNIT, r->unit != nullptr);
    }
    if (r->mask & 0x20000)
        w->common.client = r->client;
    if (r->mask & 0x40000) {
        w->common.chained = r->chained;
        w->common.chained_data = r->chained_data;
    }
    // These two bits can only raise their flag. Lowering is left to deuiwrun for RUNNING, and to
    // deuiwrun and deuiwhide for ACTIVE.
    if (r->mask & 0x400000)
        w->common.flags |= RUNNING;
    if (r->mask & 0x800000)
        w->common.flags |= ACTIVE;
    return 0;
}

// Fills in the fields asked for and leaves the others untouched. Asking for the unit can fail in
// the source pane, and the view fields before it are already written by then.
uint32_t deuiwget(ut_context *t, ui_window *window, deuiw_request *r)
{
    iw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuiwdescriptor(t, window, &w, &c))
        return status;
    const uint32_t m = r->mask;
    if (m & 0x1)
        r->command_pane = w->command;
    if (m & 0x2)
        r->v9 = sub(w, V_CONSOLE);
    if (m & 0x4)
        r->source_pane = w->source;
    if (m & 0x8)
        r->v5 = sub(w, V_SOURCE);
    if (m & 0x10)
        r->v6 = sub(w, V_SPLIT);
    if (m & 0x20)
        r->outline = w->outline;
    if (m & 0x10000) {
        deuis_request s{};
        s.mask = 0x1;
        if (uint32_t status = deuisget(t, w->source, &s))
            return status;
        r->unit = s.unit;
    }
    if (m & 0x20000)
        r->client = w->common.client;
    if (m & 0x40000) {
        r->chained = w->common.chained;
        r->chained_data = w->common.chained_data;
    }
    if (m & 0x80000)
        r->ui = w->common.ui;
    if (m & 0x100000)
        r->modal = (w->common.flags & MODAL) ? 1 : 0;
    if (m & 0x200000)
        r->shown = (w->common.flags & SHOWN) ? 1 : 0;
    if (m & 0x400000)
        r->running = (w->common.flags & RUNNING) ? 1 : 0;
    if (m & 0x800000)
        r->active = (w->common.flags & ACTIVE) ? 1 : 0;
    return 0;
}

// Hides first, so observers and outline nodes are let go while the window is still whole, then
// removes it. The UI context is fetched beforehand because the iw may not be used once the window
// is removed. A nonzero status from the hide leaves the window in place.
uint32_t deuiwdestroy(ut_context *t, ui_window *window)
{
    iw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuiwdescriptor(t, window, &w, &c))
        return status;
    deu_context *ui = w->common.ui;
    if (uint32_t status = deuiwhide(t, window))
        return status;
    return deucxwremove(ui, window);
}

// For a window already on screen this only raises it. Otherwise it clears the console, starts
// observing the session, fills the outline, and then shows the window and tells the UI's
// observers.
uint32_t deuiwshow(ut_context *t, ui_window *window)
{
    iw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuiwdescriptor(t, window, &w, &c))
        return status;
    if (w->common.flags & SHOWN) {
        if (int status = uiwnra(t, window))
            return toolkit_failed(c, status);
        return 0;
    }
    deu_context *ui = w->common.ui;
    deucxwmove(ui, window, 0);
    w->common.flags |= ACTIVE;
    if (uint32_t status = deuipclear(t, w->command))
        return status;
    if (uint32_t status = observe_session(w))
        return status;
    // deuiwhide takes the root away, so the outline is filled again on the first show and on each
    // show after a hide.
    if (w->outline && !vuskgr(t, w->outline)) {
        if (!deoscclasscreate(ui, w->outline))
            return caxernerrors(c) ? caxercode(c) : DEUCX_ERR_TOOLKIT;
        deo_argument none{};
        // Bit 0x2 is set just for the creation of the root and dropped before the result is
        // tested, so a failed creation does not leave it set.
        vuskuss(t, w->outline, 0x2, 1);
        vusk_node *root = deocxcreate(ui, w->outline, nullptr, 0, &none);
        vuskuss(t, w->outline, 0x2, 0);
        if (!root)
            return caxernerrors(c) ? caxercode(c) : DEUCX_ERR_TOOLKIT;
        vusk_attrs r{};
        r.mask = 0x10;
        r.root = root;
        if (int status = vusks(t, w->outline, &r)) {
            // The outline did not take the root, so it still belongs to this call and has to be
            // destroyed here.
            vusknd(t, w->outline, root);
            return toolkit_failed(c, status);
        }
        vuskrf(t, w->outline, 1);
    }
    deuiwsettitle(t, w);
    if (int status = uiwnsh(t, window))
        return toolkit_failed(c, status);
    // Set once the toolkit has really shown the window. Observers are notified after this, so one
    // that asks deuiwget sees the window as shown.
    w->common.flags |= SHOWN;
    if (uint32_t status = deucxwopen(ui, window))
        return status;
    caoblnotify(c, ui->observers, reinterpret_cast<uintptr_t>(window), DEUCX_OB_IW_SHOWN);
    uifst(t, w->command);
    return 0;
}

// Does nothing and returns 0 for a window that is not shown, which lets deuiwdestroy call it
// unconditionally. The window stays loaded and can be reused by deuiwinstantiate.
uint32_t deuiwhide(ut_context *t, ui_window *window)
{
    iw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuiwdescriptor(t, window, &w, &c))
        return status;
    if (!(w->common.flags & SHOWN))
        return 0;
    deu_context *ui = w->common.ui;
    // Dropped first, so that deuiwfactive stops choosing this window while it is being taken down.
    w->common.flags &= uint8_t(~ACTIVE);
    // The zeroed request carries a null unit: the source pane gives up its unit, and a later show
    // starts empty.
    deuis_request none{};
    none.mask = 0x1;
    deuisset(t, w->source, &none);
    unobserve_session(w);
    // The outline's nodes stand for the session's objects as they were: the next show reads
    // them again.
    if (vusk_node *root = w->outline ? vuskgr(t, w->outline) : nullptr) {
        vusk_attrs r{};
        r.mask = 0x10;
        // The outline is given a null root before the old nodes are destroyed, so it does not
        // point at a freed tree in between.
        vusks(t, w->outline, &r);
        vusknd(t, w->outline, root);
    }
    // A toolkit failure is recorded but does not stop the hide. The flag still drops and observers
    // are still told, and the error comes back through the final status.
    if (int status = uiwnhi(t, window))
        toolkit_failed(c, status);
    w->common.flags &= uint8_t(~SHOWN);
    deucxwclose(ui, window);
    caoblnotify(c, ui->observers, reinterpret_cast<uintptr_t>(window), DEUCX_OB_IW_HIDDEN);
    return caxercode(c);
}

namespace {

// Lives on the stack of deuiwrun and serves as client and key of both its observers. Its address
// differs for each nested run, so removing one run's observers leaves the others.
struct run_watch {
    iw *w;
    dep_execution *exec;
};

// Hears the interpreter's events during deuiwrun. Nested runs each have such an observer, and
// comparing the last suspended execution with its own keeps the outer ones quiet.
uint32_t deuiwinterpnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *watch = reinterpret_cast<run_watch *>(client);
    iw *w = watch->w;
    ut_context *t = w->common.ui->toolkit;
    ca_list *suspended = nullptr;
    debug_depth(c, session_of(w), &suspended);
    // Only the innermost run's window answers.
    if (!suspended || calplast(c, suspended) != reinterpret_cast<uintptr_t>(watch->exec))
        return 0;
    if (events & 1) {
        // After a resume the window is hidden in the toolkit while SHOWN is still set, so showing
        // it again is enough. Without SHOWN the full deuiwshow is needed, with its observers and
        // outline.
        if (w->common.flags & SHOWN) {
            if (int status = uiwnsh(t, w->window))
                toolkit_failed(c, status);
            w->common.flags |= ACTIVE;
        } else {
            deuiwshow(t, w->window);
        }
        deuiscurlineupdate(t, w->source);
    }
    if (events & 2)
        deuipemitprompt(t, w->command);
    return 0;
}

// An ended run gets the full deuiwhide. A resume hides the window only in the toolkit and keeps
// SHOWN, the console's text and the outline for the next stop.
uint32_t deuiwrunnotify(ca_context *, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *watch = reinterpret_cast<run_watch *>(client);
    ut_context *t = watch->w->common.ui->toolkit;
    if (events & DEPXC_EVENT_ENDED)
        deuiwhide(t, watch->w->window);
    if (events & DEPXC_EVENT_RESUME)
        uiwnhi(t, watch->w->window);
    return 0;
}

// Null when the session has no interpreter. deuiwrun then goes on without watching interpreter
// events.
ca_list *interpreter_observers(ca_context *c, dep_session *session)
{
    dei_instance *in = interpreter_of(session);
    if (!in)
        return nullptr;
    deiin_request r{};
    r.mask = 0x8000;
    deiinget(c, in, &r);
    return r.observers;
}

// While the window runs modally a resume typed in it only ends the modal run: the run goes
// on at this level, so program runs never nest inside the window's event loop.
void defer_resume(dep_execution *exec, bool on)
{
    if (on)
        exec->flags |= 0x10;
    else
        exec->flags &= uint8_t(~0x10);
}

}  // namespace

// Executes the program and, each time it halts at a debug stop, runs the window modally until the
// developer resumes or resets. The execution must outlive the call, since its flags are written
// after the run has ended. Returns 0, or the error code when the run or the window failed.
uint32_t deuiwrun(ut_context *t, ui_window *window, dep_execution *exec)
{
    iw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuiwdescriptor(t, window, &w, &c))
        return status;
    deu_context *ui = w->common.ui;
    run_watch watch{w, exec};
    // Set before anything else: it stops deuiwinstantiate from giving this window to another run,
    // makes close events leave it alone, and decides which events observe_session asks for.
    w->common.flags |= RUNNING;
    deucxwmove(ui, window, 0);
    ca_list *interp = interpreter_observers(c, ui->session);
    ca_list *runs = nullptr;
    uint32_t result = 0;
    bool failed = false;
    // Registered before the first depxcrun, so that events raised during that run are already
    // heard.
    if (interp) {
        caob_attributes o{};
        o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        o.event_mask = 1 | 2;
        o.callback = deuiwinterpnotify;
        o.key = reinterpret_cast<uintptr_t>(&watch);
        o.client = reinterpret_cast<uintptr_t>(&watch);
        failed = caobappend(c, interp, &o) != 0;
    }
    // If the observer could not be added, the program is not started and the value 2 takes the
    // error path.
    uint32_t run = failed ? 2 : depxcrun(c, exec);
    // A result of 1 means the run stands at a debug stop. A program that finishes without one
    // skips this block and the window is not shown by it.
    if (!failed && run == 1) {
        depxc_request g{};
        g.mask = 0x800;
        depxcget(c, exec, &g);
        runs = g.observers;
        if (runs) {
            caob_attributes o{};
            o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
            o.event_mask = DEPXC_EVENT_ENDED | DEPXC_EVENT_RESUME;
            o.callback = deuiwrunnotify;
            o.key = reinterpret_cast<uintptr_t>(&watch);
            o.client = reinterpret_cast<uintptr_t>(&watch);
            failed = caobappend(c, runs, &o) != 0;
        }
        while (!failed && run == 1) {
            // Must be on while the window's event loop runs and off again before depxcrun below,
            // which does the actual resuming.
            defer_resume(exec, true);
            if (!(w->common.flags & SHOWN))
                deuiwshow(t, window);
            deuiscurlineupdate(t, w->source);
            if (int status = uiwnru(t, window)) {
                toolkit_failed(c, status);
                failed = true;
                break;
            }
            depxc_request s{};
            s.mask = 0x200;
            depxcget(c, exec, &s);
            // A deferred resume leaves the execution suspended and is carried out below. In
            // another state there is nothing left to resume, so the loop ends. A program with two
            // stops goes round twice before the last depxcrun returns something other than 1.
            if (s.state != DEPXC_SUSPENDED)
                break;
            // While the program executes this window is not the active one. deuiwinterpnotify or
            // deuiwshow raises the flag again at the next stop.
            w->common.flags &= uint8_t(~ACTIVE);
            defer_resume(exec, false);
            run = depxcrun(c, exec);
        }
    }
    if (failed) {
        deuiwhide(t, window);
        result = caxercode(c);
    } else if (run == 2) {
        result = caxercode(c);
    }
    // Both observers hold the address of the local watch, so they must be removed on every path
    // before the call returns.
    if (interp)
        caobremove(c, interp, reinterpret_cast<uintptr_t>(&watch));
    if (runs)
        caobremove(c, runs, reinterpret_cast<uintptr_t>(&watch));
    w->common.flags &= uint8_t(~RUNNING);
    defer_resume(exec, false);
    deuiscurlineupdate(t, w->source);
    deuip_request asked{};
    asked.mask = 0x800;
    // A close request that came while a command was busy left this mark in the console. The window
    // is removed now, and the iw is not used after that.
    if (deuipget(t, w->command, &asked) == 0 && asked.flag)
        deucxwremove(ui, window);
    return result;
}

// Looks through the modal windows first, so a window serving a debug stop is preferred to an
// active modeless one. Returns the first match in list order, or null when no window is active.
ui_window *deuiwfactive(deu_context *ui)
{
    ut_context *t = ui->toolkit;
    for (const char *name : {"deuiw_modal", "deuiw"}) {
        int32_t position = 0;
        for (ui_window *w = deucxwtraverse(ui, name, 0, &position); w; w = deucxwtraverse(ui, name, 1, &position)) {
            iw *d = nullptr;
            ca_context *c = nullptr;
            if (deuiwdescriptor(t, w, &d, &c) == 0 && (d->common.flags & ACTIVE))
                return w;
        }
    }
    return nullptr;
}

uint32_t deuiwmessage(ut_context *t, ui_window *window, const char *text)
{
    iw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuiwdescriptor(t, window, &w, &c))
        return status;
    return deuipmessage(t, w->command, text);
}

// Half of the source's height and half of the console's go to the navigator, leaving the total as
// it was. Returns 0 without changes when the navigator is already open or the window has no slot
// for it.
uint32_t deuiwiopen(ut_context *t, ui_window *window)
{
    iw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuiwdescriptor(t, window, &w, &c))
        return status;
    ui_view *v5 = sub(w, V_SOURCE), *v7 = sub(w, V_NAVIGATOR), *v9 = sub(w, V_CONSOLE);
    if ((w->common.flags & NAVIGATOR) || !v7)
        return 0;
    // Both heights are read before the first resize. With 201 and 100 the source keeps 101, the
    // console keeps 50 and the navigator gets 100 + 50 = 150, which again adds up to 301.
    const int32_t h5 = height_of(t, v5), h9 = height_of(t, v9);
    auto resize = [&](ui_view *v, int32_t h) {
        ui_view_attrs a{};
        a.mask = UIVA_SIZE;
        // Reads the current size first so that the width is written back unchanged along with the
        // new height.
        uivwg(t, v, &a);
        a.height = int16_t(h);
        uivws(t, v, &a);
    };
    resize(v5, h5 - h5 / 2);
    resize(v9, h9 - h9 / 2);
    resize(v7, h5 / 2 + h9 / 2);
    // The upper bar now borders on the navigator, and a drag must resize that instead of the
    // console.
    if (ui_view *bar = sub(w, V_SPLIT)) {
        deusl_request s{};
        s.mask = 0x4;
        s.second = v7;
        deuslset(t, bar, &s);
    }
    deubxmapview(t, v7);
    if (ui_view *v8 = sub(w, V_SPLIT2))
        deubxmapview(t, v8);
    // Set before stack(), which leaves out the navigator and the lower bar while the flag is down.
    w->common.flags |= NAVIGATOR;
    stack(t, w);
    fit_outline(t, w);
    check(t, window, NAVIGATOR_ITEM, 1);
    deumnenable(t, window, 24675, 1);
    // Slots 1 to 4 include the outline's search field and its two toolbars, so they come and go
    // with the navigator. Slot 0 holds the debugger's buttons and stays.
    for (uint32_t i = 1; i <= 4; ++i)
        if (ui_view *v = sub(w, i))
            uivwmp(t, v);
    return 0;
}

// The reverse of deuiwiopen, called at load, from the View menu and when a drag leaves the
// navigator no room. Does nothing if the navigator is closed.
uint32_t deuiwiclose(ut_context *t, ui_window *window)
{
    iw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuiwdescriptor(t, window, &w, &c))
        return status;
    if (!(w->common.flags & NAVIGATOR))
        return 0;
    ui_view *v5 = sub(w, V_SOURCE), *v7 = sub(w, V_NAVIGATOR), *v9 = sub(w, V_CONSOLE);
    const int32_t h = height_of(t, v7);
    auto grow = [&](ui_view *v, int32_t by) {
        ui_view_attrs a{};
        a.mask = UIVA_SIZE;
        if (v && uivwg(t, v, &a) == 0) {
            a.height = int16_t(a.height + by);
            uivws(t, v, &a);
        }
    };
    // The console takes the odd remainder: a navigator 151 high gives 75 to the source and 76 to
    // the console.
    grow(v5, h / 2);
    grow(v9, h - h / 2);
    if (ui_view *bar = sub(w, V_SPLIT)) {
        deusl_request s{};
        s.mask = 0x4;
        s.second = v9;
        deuslset(t, bar, &s);
    }
    if (v7)
        deubxunmapview(t, v7);
    if (ui_view *v8 = sub(w, V_SPLIT2))
        deubxunmapview(t, v8);
    // Cleared before stack(), so that the console moves up directly below the upper bar.
    w->common.flags &= uint8_t(~NAVIGATOR);
    stack(t, w);
    check(t, window, NAVIGATOR_ITEM, 0);
    check(t, window, SOURCE_ITEM, 1);
    check(t, window, CONSOLE_ITEM, 1);
    deumnenable(t, window, 24675, 0);
    for (uint32_t i = 1; i <= 4; ++i)
        if (ui_view *v = sub(w, i))
            uivwun(t, v);
    return 0;
}

namespace {

// Opens the unit shown in the source pane in an editor, modal if this window is modal. Without a
// unit nothing opens. If the editor yields no source pane it stays open with its caret where it
// was.
void edit_unit(ut_context *t, iw *w)
{
    deuis_request s{};
    s.mask = 0x1 | 0x20;
    if (deuisget(t, w->source, &s) != 0 || !s.unit)
        return;
    deupw_request r{};
    r.mask = 0x80 | 0x100000;
    r.set_unit = s.unit;
    r.modal = (w->common.flags & MODAL) ? 1 : 0;
    ui_window *editor = deupw1open(w->common.ui, &r);
    if (!editor)
        return;
    // The editor opens where the developer stood in the unit.
    deupw_request panes{};
    panes.mask = 0x1;
    if (deupwget(t, editor, &panes) != 0 || !panes.source_pane)
        return;
    deupf_request caret{};
    caret.mask = 0x40;
    caret.line = s.line;
    caret.column = s.column;
    deupfset(t, panes.source_pane, &caret);
}

// Carries out one menu or toolbar command. Statuses are not passed back: what failed is on the
// context's error stack, and deuiweventproc reports it after the command. The state matters for
// the View items, where nonzero means show.
void command(ut_context *t, iw *w, uint16_t id, int32_t state)
{
    deu_context *ui = w->common.ui;
    ca_context *c = ui->context;
    const int32_t modal = (w->common.flags & MODAL) ? 1 : 0;
    auto slide = [&](ui_view *bar, uint32_t first, uint32_t second) {
        if (bar)
            deuslslide(c, t, bar, first, second);
    };
    switch (id) {
    case GO: deuiwgo(w); break;
    case RESET: deuiwreset(w); break;
    case STEP_INTO: deuiwstep(w, 0x1910AB44u); break;
    case STEP_OVER: deuiwstep(w, 0x1910AB45u); break;
    case STEP_OUT: deuiwstep(w, 0x1910AB46u); break;
    case STEP_DIALOG: {
        deust_request r{};
        r.mask = 0x10;
        r.modal = modal;
        deustopen(ui, &r);
        break;
    }
    case BREAKPOINTS: {
        deubk_request r{};
        r.mask = 0x1;
        deubkopen(ui, &r);
        break;
    }
    case TRIGGERS: {
        deutr_request r{};
        r.mask = 0x1;
        deutropen(ui, &r);
        break;
    }
    case LOG_WINDOW: {
        deulw_request r{};
        r.mask = 0x10;
        r.modal = modal;
        deulwopen(ui, &r);
        break;
    }
    case EDIT_UNIT: edit_unit(t, w); break;
    case NAVIGATOR_ITEM:
        if (state)
            deuiwiopen(t, w->window);
        else
            deuiwiclose(t, w->window);
        break;
    // Showing gives both sides of the bar 50. Hiding the source gives it 0 and the pane below 100.
    case SOURCE_ITEM: slide(sub(w, V_SPLIT), state ? 50 : 0, state ? 50 : 100); break;
    case CONSOLE_ITEM:
        // The console lies below the lower bar while the navigator is open and below the upper bar
        // otherwise. It is the second pane in both cases, so hiding it is 100 to 0.
        slide((w->common.flags & NAVIGATOR) ? sub(w, V_SPLIT2) : sub(w, V_SPLIT), state ? 50 : 100, state ? 50 : 0);
        break;
    case HIDE: deuiwhide(t, w->window); break;
    case WINDOW_HELP: deucxhelp(ui, w->window); break;
    // Numbers not handled here go to the environment's shared menu handler, including outline
    // commands that arrive while the navigator is closed.
    default: deumneventproc(c, ui, id, w->window, state); break;
    }
}

// Handles events of the window, its content view and the navigator area, all registered with the
// same iw. Except after the destroy case, errors left on the stack by the handling are reported at
// the end.
int deuiweventproc(ut_context *t, ui_event *event, void *data)
{
    auto *w = static_cast<iw *>(data);
    // The chained handler sees each event first. For a destroy event that is its last chance,
    // since the iw is freed further down.
    if (w->common.chained)
        w->common.chained(t, event, reinterpret_cast<void *>(w->common.chained_data));
    deu_context *ui = w->common.ui;
    ca_context *c = ui->context;
    switch (event->word[0]) {
    case kMenuCommand: {
        const auto id = uint16_t(event->word[2]);
        // The outline takes its own range only while the navigator is open. For example, 25650
        // goes to the outline then, and to command() when the navigator is closed.
        if (id >= kOutlineFirst && id <= kOutlineLast && (w->common.flags & NAVIGATOR) && w->outline) {
            vuskemh(t, w->outline, id, nullptr, 0);
            break;
        }
        command(t, w, id, int32_t(event->word[3]));
        break;
    }
    case UIEV_WIN_ACTIVATED:
        if (w->outline)
            vuskusm(t, w->outline, 1);
        break;
    case UIEV_RESIZE:
        // The handler serves several views, so the event's view decides: a new size of the
        // navigator area refits the outline, and a new size of the content refits the lowest pane.
        if (reinterpret_cast<ui_view *>(event->word[1]) == sub(w, V_NAVIGATOR))
            fit_outline(t, w);
        else if (reinterpret_cast<ui_view *>(event->word[1]) == uiwngc(t, w->window))
            fit_panes(t, w);
        break;
    case UIEV_WIN_CLOSED:
    case DEU_EV_CLOSE: {
        // A window that serves deuiwrun is not closed from here, as that call still uses it and
        // the program waits at its stop.
        if (w->common.flags & RUNNING)
            break;
        deuip_request busy{};
        busy.mask = 0x400;
        deuipget(t, w->command, &busy);
        if (busy.flag) {
            // A system close request during a command removes the window once it is done.
            if (event->word[0] == DEU_EV_CLOSE) {
                // The mark is kept in the console pane, where deuiwrun also looks for it before
                // returning. A plain window close during a command sets no mark and does nothing.
                deuip_request later{};
                later.mask = 0x800;
                later.flag = 1;
                deuipset(t, w->command, &later);
            }
        } else if (w->common.flags & SHOWN) {
            deuiwhide(t, w->window);
        }
        break;
    }
    case UIEV_WIN_DESTROY:
    case DEU_EV_DESTROY: {
        // A null window means the teardown has already begun, so a further destroy event raised
        // during it does nothing.
        if (!w->window)
            break;
        unobserve_session(w);
        calpdestroy(c, w->spare);
        deu::release(c, w->prompt);
        deu::release(c, w->debug_prompt);
        // A local copy, because the member is cleared next and the calls that remove the handlers
        // still need the window.
        ui_window *window = w->window;
        w->window = nullptr;
        remuwse(t, window, 0, nullptr, nullptr);
        remuvse(t, uiwngc(t, window), 0, nullptr, nullptr);
        // The toolkit destroys the views later: the outline's nodes and classes go now, while
        // the UI context they hold is still there.
        if (w->outline) {
            remuvse(t, sub(w, V_NAVIGATOR), 0, nullptr, nullptr);
            deo_forget(ui, w->outline);
            w->outline = nullptr;
        }
        // The iw is gone after this, so the case returns directly instead of leaving the switch
        // for the common end.
        deuwnfree(c, &w->common);
        return 0;
    }
    case DEU_EV_TITLES:
        // A hidden window needs no new title now, since deuiwshow sets it again.
        if (w->common.flags & SHOWN)
            deuiwsettitle(t, w);
        break;
    default:
        break;
    }
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace
