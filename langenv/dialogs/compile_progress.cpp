// The compile progress window "deuic": a compile job's units compiled one at a time, one per
// update event of the window's content view, which the toolkit delivers when its loop is idle,
// so the interface never blocks. It shows the unit being compiled, a percentage gauge and the
// messages as they arrive, and offers Pause, Resume, Stop, Close and Go to messages. The
// interpreter is kept quiet while it runs, so that the messages show only here.
//
// Entry points: deuicload, deuicfind, deuicinstantiate, deuicopen, deuicsyscontext, deuicset,
// deuicget, deuicdestroy, deuicshow, deuiccompile, deuichide, deuiceventproc, deuicnotify,
// deuicmsgselect, and the default callbacks deuicstatus, deuicstep, deuicend.
#include <cstring>

#include "dei.h"
#include "deue.h"
#include "dialogs_internal.h"

namespace {

// Numbers of the subviews in the window's resource; they must match it.
enum { V_STATUS = 0, V_GAUGE = 1, V_MESSAGES = 7, V_PAUSE = 8, V_RESUME = 9, V_CLOSE = 10, V_STOP = 11,
       V_GOTO = 12, V_HELP = 13 };
// These bits share base.common.flags with DEUWN_SHOWN and must not overlap the frame's own bits.
// deuichide clears all five (together 0x7C) and leaves the rest alone.
enum : uint8_t { PAUSED = 0x4, MESSAGES = 0x8, FINISHED = 0x10, QUIETED = 0x20, NEW_LIST = 0x40 };

// The state of the window for one job after another. base must stay the first member, since
// window_of casts from it.
struct progress_window {
    deud::base base;
    // Not released by the window itself: deuichide hands it to the end callback, whose default
    // destroys it, and then forgets it.
    dep_compile_cursor *job;
    // Not null: deuicset puts the default in place of a null. The step and end callbacks may be
    // null and are tested before use.
    deuic_status_fn status;
    deuic_step_fn step;
    deuic_end_fn end;
    // Owned copies, replaced through store_text and released when the window ends.
    char *title_format;
    char *title_object;
    ui_view *pane;
    // The unit of the latest message, kept so that a run of messages from one unit needs no search
    // of the list.
    dep_progunit *last;
    // The units that have messages, each held once and in the order of their first message.
    ca_list *units;
};

const deud::family kFamily{"deuic", nullptr, DEUIC_MODULE, 14, DEUIC_ERR_NOMEM, sizeof(progress_window),
                           deuiceventproc};

progress_window *window_of(ut_context *t, ui_window *w)
{
    return reinterpret_cast<progress_window *>(deud::of(t, w, DEUIC_MODULE));
}

ui_view *sub(progress_window *d, uint32_t i) { return deud::sub(&d->base, i); }

// Gives the session's interpreter and, if asked, its observer list. On failure the list pointer is
// not written, so callers set it to null beforehand and test it afterwards.
dei_instance *interpreter(deu_context *ui, ca_list **observers)
{
    depcx_request s{};
    s.mask0 = (1u << 12) | (1u << 13);
    if (!ui->session || depcxget(ui->session, &s) != 0)
        return nullptr;
    if (observers)
        *observers = s.observers;
    return static_cast<dei_instance *>(s.interpreter);
}

// Enables the first group, then disables the second, and stops at the first failure, which can
// leave the rest of the buttons as they were.
uint32_t sensitive(progress_window *d, std::initializer_list<uint32_t> on, std::initializer_list<uint32_t> off)
{
    ca_context *c = d->base.common.ui->context;
    ut_context *t = d->base.common.ui->toolkit;
    for (uint32_t v : on)
        if (uint32_t s = deud::enable(c, t, sub(d, v), true))
            return s;
    for (uint32_t v : off)
        if (uint32_t s = deud::enable(c, t, sub(d, v), false))
            return s;
    return 0;
}

void focus(progress_window *d, uint32_t v)
{
    if (ui_view *view = sub(d, v))
        uifst(d->base.common.ui->toolkit, view);
}

std::string plain(deu_context *ui, uint32_t id, uint32_t room)
{
    std::string text(room + 1, '\0');
    deu::plain_text(ui, id, text.data(), room + 1);
    // The buffer is cut back to the text before its terminator. With room 79 it has 80 characters,
    // and a text of 4 leaves a string of 4; without this the trailing nulls would count as text.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The motor of the window: the request comes back as UIEV_UPDATE on the content view,
// deuiceventproc answers it with deuiccompile, and that asks again. Whoever does not ask stops the
// job from advancing.
void ask_update(ut_context *t, progress_window *d) { uivwup(t, uiwngc(t, d->base.window)); }

// The old text is released and the field cleared before the copy, so a failed copy leaves null and
// not a dangling pointer. A null text just clears the field.
uint32_t store_text(ca_context *c, char **field, const char *text, uint32_t length, bool bounded)
{
    deu::release(c, *field);
    *field = nullptr;
    if (!text)
        return 0;
    uint32_t n = length;
    return cau_ntset(c, text, &n, bounded ? 1 : 0, field);
}

// Fits deuicmsgselect to the pane's callback type, which has no return value; the status is
// dropped.
void select_row(ca_context *c, uintptr_t data, ui_view *pane, dep_progunit *unit, dep_message *message)
{
    deuicmsgselect(c, data, pane, unit, message);
}

}  // namespace

// Default status callback: asks the job for its percentage and has the name of the current step
// written straight into the caller's buffer. The percentage is left alone on failure.
uint32_t deuicstatus(deu_context *ui, ui_window *, dep_compile_cursor *job, int32_t *percentage, char *text,
                     uint32_t room)
{
    deplc_request r{};
    r.mask = 0x2 | 0x4 | 0x8;
    r.step = text;
    r.step_length = room;
    if (uint32_t s = deplcget(ui->context, job, &r))
        return s;
    *percentage = r.percentage;
    return 0;
}

uint32_t deuicstep(deu_context *ui, ui_window *, dep_compile_cursor *job) { return deplcresume(ui->context, job); }

// Default end callback: destroys the job whatever the reason. Without a job there is nothing to
// do, and that counts as success.
uint32_t deuicend(deu_context *ui, ui_window *, dep_compile_cursor *job, int32_t)
{
    return job ? deplcdestroy(ui->context, job) : 0;
}

// Observer of the interpreter's messages, active from deuicshow to deuichide. It only records what
// arrived; the pane gets a changed list in the next deuiccompile.
uint32_t deuicnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *d = reinterpret_cast<progress_window *>(client);
    auto *unit = reinterpret_cast<dep_progunit *>(argument);
    if (events & 0x2000)
        d->last = nullptr;
    if ((events & 0x4000) && unit) {
        // Messages from units A, A, B, A leave the list A, B: the second A is caught by last, the
        // fourth is found by the search.
        if (unit != d->last) {
            d->last = unit;
            if (calpfind(c, d->units, argument) < 0) {
                if (uint32_t s = calpinsert(c, d->units, calpnitems(c, d->units), argument))
                    return s;
                d->base.common.flags |= NEW_LIST;
            }
        }
        // The first message of a run enables Go to messages; the flag spares the later ones the
        // work and also chooses the closing text and the reason given to the end callback.
        if (!(d->base.common.flags & MESSAGES)) {
            d->base.common.flags |= MESSAGES;
            sensitive(d, {V_GOTO}, {});
        }
    }
    return 0;
}

ui_window *deuicload(deu_context *ui, deuic_request *r)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    deud::base *b = deud::load(ui, kFamily, false);
    if (!b)
        return nullptr;
    auto *d = reinterpret_cast<progress_window *>(b);
    // Undoes what was built so far; units may still be null here.
    auto fail = [&]() -> ui_window * {
        if (d->units)
            calpdestroy(c, d->units);
        deud::discard(ui, b);
        return nullptr;
    };
    // If the subview is a container of the uisxvc class, the message pane is the view inside it.
    if (ui_view *v = sub(d, V_MESSAGES))
        d->pane = uivwgc(t, v) == uisxvc(t) ? uisxgc(t, v) : v;
    if (!(d->units = calpcreate(c, 0, nullptr)))
        return fail();
    // Defaults go in before the request is applied, so that the request can replace them.
    d->status = deuicstatus;
    d->step = deuicstep;
    d->end = deuicend;
    if (d->pane) {
        deubp_request p{};
        p.mask = 0x1 | 0x2;
        // The window's state is the callback's data, so that a picked row finds its way from
        // select_row to this window.
        p.selection_data = reinterpret_cast<uintptr_t>(d);
        p.select = select_row;
        if (deubpinit(ui, d->pane, &p) != 0)
            return fail();
    }
    if (ui_view *gauge = sub(d, V_GAUGE)) {
        deupg_request g{};
        if (deupginit(ui, gauge, &g) != 0)
            return fail();
    }
    if (r && deuicset(t, b->window, r) != 0)
        return fail();
    return deud::finish(ui, kFamily, b) ? b->window : nullptr;
}

ui_window *deuicfind(deu_context *ui) { return deud::find_named(ui, "deuic"); }

// There is one window of this name: the existing one is reused for the next job, and a new one is
// loaded only if there is none.
ui_window *deuicinstantiate(deu_context *ui, deuic_request *r)
{
    ui_window *w = deuicfind(ui);
    if (!w)
        return deuicload(ui, r);
    progress_window *d = window_of(ui->toolkit, w);
    if (!d)
        return nullptr;
    // A window used before starts as a fresh one: only what the request gives is kept.
    ca_context *c = ui->context;
    d->base.common.client = 0;
    d->base.common.chained = nullptr;
    d->base.common.chained_data = 0;
    d->job = nullptr;
    d->status = deuicstatus;
    d->step = deuicstep;
    d->end = deuicend;
    // Titles that the request brings are not cleared here, because deuicset releases the old text
    // when it stores the new one.
    if (!r || !(r->mask & 0x100))
        store_text(c, &d->title_format, nullptr, 0, false);
    if (!r || !(r->mask & 0x400))
        store_text(c, &d->title_object, nullptr, 0, false);
    if ((r && deuicset(ui->toolkit, w, r) != 0) || deucxwinit(ui, w, DEUIC_MODULE, 0) != 0)
        return nullptr;
    return w;
}

ui_window *deuicopen(deu_context *ui, deuic_request *r)
{
    ui_window *w = deuicinstantiate(ui, r);
    return w && deuicshow(ui->toolkit, w) == 0 ? w : nullptr;
}

ca_context *deuicsyscontext(ut_context *t, ui_window *w)
{
    progress_window *d = window_of(t, w);
    return d ? d->base.common.ui->context : nullptr;
}

// Applies the fields whose mask bits are set, in order; if a title cannot be stored, the fields
// before it have already changed.
uint32_t deuicset(ut_context *t, ui_window *w, const deuic_request *r)
{
    progress_window *d = window_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    ca_context *c = d->base.common.ui->context;
    if (r->mask & 0x1) {
        d->base.common.chained = r->chained;
        d->base.common.chained_data = r->chained_data;
    }
    if (r->mask & 0x2)
        d->base.common.client = r->client;
    if (r->mask & 0x10)
        d->job = r->job;
    if (r->mask & 0x20)
        d->status = r->status ? r->status : deuicstatus;
    // Null is accepted here: deuiccompile then compiles nothing itself and just keeps asking for
    // updates, so the status callback must see progress made elsewhere.
    if (r->mask & 0x40)
        d->step = r->step;
    if (r->mask & 0x80)
        d->end = r->end;
    // Bit 0x200 says that the given length counts; 0x800 does the same for the title object below.
    if (r->mask & 0x100)
        if (uint32_t s = store_text(c, &d->title_format, r->title_format, r->title_format_length, r->mask & 0x200))
            return s;
    if (r->mask & 0x400)
        if (uint32_t s = store_text(c, &d->title_object, r->title_object, r->title_object_length, r->mask & 0x800))
            return s;
    return 0;
}

uint32_t deuicget(ut_context *t, ui_window *w, deuic_request *r)
{
    progress_window *d = window_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    ca_context *c = d->base.common.ui->context;
    if (r->mask & 0x1) {
        r->chained = d->base.common.chained;
        r->chained_data = d->base.common.chained_data;
    }
    if (r->mask & 0x2)
        r->client = d->base.common.client;
    if (r->mask & 0x4)
        r->ui = d->base.common.ui;
    if (r->mask & 0x8)
        r->shown = (d->base.common.flags & DEUWN_SHOWN) ? 1 : 0;
    if (r->mask & 0x10)
        r->job = d->job;
    if (r->mask & 0x20)
        r->status = d->status;
    if (r->mask & 0x40)
        r->step = d->step;
    if (r->mask & 0x80)
        r->end = d->end;
    // Bit 0x100 asks for the text, with its length if 0x200 is set too. Bit 0x200 alone gives just
    // the length, without fetching a text. A missing title reads as an empty one; the title object
    // follows the same pattern.
    if (r->mask & 0x100) {
        if (uint32_t s = cau_ntget(c, &r->title_format, &r->title_format_length, (r->mask & 0x200) != 0,
                                   d->title_format ? d->title_format : ""))
            return s;
    } else if (r->mask & 0x200) {
        r->title_format_length = d->title_format ? uint32_t(std::strlen(d->title_format)) : 0;
    }
    if (r->mask & 0x400) {
        if (uint32_t s = cau_ntget(c, &r->title_object, &r->title_object_length, (r->mask & 0x800) != 0,
                                   d->title_object ? d->title_object : ""))
            return s;
    } else if (r->mask & 0x800) {
        r->title_object_length = d->title_object ? uint32_t(std::strlen(d->title_object)) : 0;
    }
    if (r->mask & 0x1000)
        r->pane = d->pane;
    if (r->mask & 0x2000)
        r->status_view = sub(d, V_STATUS);
    // The window's own list, which deuichide empties.
    if (r->mask & 0x4000)
        r->units = d->units;
    return 0;
}

uint32_t deuicdestroy(ut_context *t, ui_window *w)
{
    progress_window *d = window_of(t, w);
    return d ? deucxwremove(d->base.common.ui, w) : DEUCX_ERR_NO_SESSION;
}

// Prepares a run and sets it going: observer, quiet interpreter, title, buttons, window, then the
// first update request. A window already shown is only raised, so the run in progress is not
// started twice.
uint32_t deuicshow(ut_context *t, ui_window *w)
{
    progress_window *d = window_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (d->base.common.flags & DEUWN_SHOWN)
        return deud::raise(t, &d->base);
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    ca_list *observers = nullptr;
    dei_instance *in = interpreter(ui, &observers);
    if (!observers)
        return caxercode(c);
    caob_attributes o{};
    o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    o.event_mask = 0x2000 | 0x4000;
    o.callback = deuicnotify;
    // The window is the key under which deuichide and the ending function remove the observer.
    o.key = reinterpret_cast<uintptr_t>(w);
    o.client = reinterpret_cast<uintptr_t>(d);
    if (uint32_t s = caobappend(c, observers, &o))
        return s;
    if (in) {
        deiin_request q{};
        q.mask = 0x40000;
        deiinget(c, in, &q);
        // Only an interpreter that was not quiet is changed, and QUIETED remembers it; one that
        // was quiet before stays quiet after the run.
        if (!q.quiet) {
            q.quiet = 1;
            deiinset(c, in, &q);
            d->base.common.flags |= QUIETED;
        }
    }
    const std::string fallback = plain(ui, DEUIC_TEXT_TITLE, 79);
    // The default title is passed only when no title format was set.
    if (uint32_t s = deucxwsettitle(ui, w, d->title_format, d->title_format ? nullptr : fallback.c_str(),
                                    d->title_object))
        return s;
    if (uint32_t s = sensitive(d, {V_PAUSE, V_STOP}, {V_RESUME, V_CLOSE, V_GOTO}))
        return s;
    if (uint32_t s = deud::show(t, &d->base))
        return s;
    focus(d, V_PAUSE);
    // Asked for after the window is shown, since the update handler does nothing while DEUWN_SHOWN
    // is off.
    ask_update(t, d);
    uiwnru(t, w);
    return 0;
}

// Does one round: reads the status, brings pane and gauge up to date, then either ends the run or
// compiles one step and asks for the next round. The errors of a round are reported by
// deucxperrors before it returns.
uint32_t deuiccompile(ut_context *t, ui_window *w)
{
    progress_window *d = window_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    uint8_t &flags = d->base.common.flags;
    // Returning without an update request is what halts the job. An update that was already on its
    // way when Pause was pressed also ends here.
    if ((flags & PAUSED) || (flags & FINISHED))
        return 0;
    if (!d->job)
        return deucxperrors(ui, 1);
    int32_t percentage = 0;
    char text[256] = {};
    // Read before the step, so the label names what is about to be compiled and not what is done.
    if (d->status(ui, w, d->job, &percentage, text, sizeof text) != 0)
        return deucxperrors(ui, 1);
    if ((flags & NEW_LIST) && d->pane) {
        deubp_request p{};
        p.mask = 0x4;
        p.units = d->units;
        if (deubpset(t, d->pane, &p) != 0 || deubplast(t, d->pane) != 0)
            return deucxperrors(ui, 1);
        // Cleared only after the pane took the list; if that failed, the next round would try
        // again.
        flags &= uint8_t(~NEW_LIST);
    }
    if (ui_view *gauge = sub(d, V_GAUGE)) {
        deupg_request g{};
        g.mask = 0x2;
        // Values over 100 are cut: 104 shows as 100 and ends the run below like 100 itself.
        g.percentage = percentage > 100 ? 100 : percentage;
        deupgset(t, gauge, &g);
    }
    if (percentage >= 100) {
        const std::string done = plain(ui, (flags & MESSAGES) ? DEUIC_TEXT_DONE_MESSAGES : DEUIC_TEXT_DONE, 255);
        // From here on deuiccompile returns at once, closing needs no confirmation, and the end
        // callback hears that the job ran through.
        flags |= FINISHED;
        deud::set_label(c, t, sub(d, V_STATUS), done);
        sensitive(d, {V_CLOSE}, {V_PAUSE, V_RESUME, V_STOP});
        focus(d, (flags & MESSAGES) ? V_GOTO : V_CLOSE);
        return deucxperrors(ui, 1);
    }
    // The label is set before the step, as no event of this window is handled while a unit
    // compiles.
    deud::set_label(c, t, sub(d, V_STATUS), text);
    uiwssy(t);
    // A step that fails asks for no further update, so the job stands still and the window stays
    // open with its errors reported.
    if (!d->step || d->step(ui, w, d->job) == 0)
        ask_update(t, d);
    return deucxperrors(ui, 1);
}

// Ends the run, finished or not, and puts the window back into the state deuicshow expects. Stop,
// Close and a picked message all end here.
uint32_t deuichide(ut_context *t, ui_window *w)
{
    progress_window *d = window_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    uint8_t &flags = d->base.common.flags;
    if (!(flags & DEUWN_SHOWN))
        return 0;
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    if (d->end) {
        // 0 means finished without messages, 1 finished with messages, 2 stopped early. Worked out
        // before the flags are cleared below.
        const int32_t reason = (flags & FINISHED) ? ((flags & MESSAGES) ? 1 : 0) : 2;
        // If the end callback fails, the window stays open with job, observer and flags untouched,
        // so hiding can be tried again.
        if (uint32_t s = d->end(ui, w, d->job, reason))
            return s;
    }
    ca_list *observers = nullptr;
    dei_instance *in = interpreter(ui, &observers);
    if (observers)
        caobremove(c, observers, reinterpret_cast<uintptr_t>(w));
    // Undoes only the quieting that deuicshow did itself.
    if ((flags & QUIETED) && in) {
        deiin_request q{};
        q.mask = 0x40000;
        q.quiet = 0;
        deiinset(c, in, &q);
    }
    flags &= uint8_t(~(QUIETED | PAUSED | MESSAGES | FINISHED | NEW_LIST));
    deud::set_label(c, t, sub(d, V_STATUS), "");
    // The end callback may have destroyed the job, so the pointer must not be kept for the next
    // run.
    d->job = nullptr;
    d->last = nullptr;
    calpclear(c, d->units);
    if (d->pane) {
        deubp_request p{};
        p.mask = 0x4;
        p.units = nullptr;
        deubpset(t, d->pane, &p);
    }
    return deud::hide(t, &d->base);
}

// A picked message goes on in the message window, which shows the same units and there the
// person reads it at its place; the compile window then closes.
uint32_t deuicmsgselect(ca_context *c, uintptr_t data, ui_view *, dep_progunit *unit, dep_message *message)
{
    auto *d = reinterpret_cast<progress_window *>(data);
    deu_context *ui = d->base.common.ui;
    // Leaving during a run would stop the job, so the person is asked first; any answer other than
    // 1 keeps the window as it is.
    if (!(d->base.common.flags & FINISHED)) {
        int32_t answer = 0;
        if (deucxconfirm(ui, DEUIC_CONFIRM_STOP, 0, nullptr, &answer) != 0 || answer != 1)
            return caxercode(c);
    }
    deubw_request r{};
    r.mask = 0x8008;
    r.units = d->units;
    r.second_title = d->title_object;
    r.second_length = d->title_object ? uint32_t(std::strlen(d->title_object)) : 0;
    ui_window *messages = deubwopen(ui, &r);
    if (!messages)
        return caxercode(c);
    if (uint32_t s = deubwmsgselect(ui->toolkit, messages, unit, message))
        return s;
    // Comes last because it empties the list of units passed to the message window above. If the
    // message could not be selected there, this window stays open.
    return deuichide(ui->toolkit, d->base.window);
}

namespace {

// Halts the job between two units: a unit being compiled is finished first. The current status
// text is worked into the paused text, and the next round after Resume overwrites it.
uint32_t pause(ut_context *t, progress_window *d)
{
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    d->base.common.flags |= PAUSED;
    const std::string format = plain(ui, DEUIC_TEXT_PAUSED, 79);
    const std::string now = deud::label(t, sub(d, V_STATUS));
    char line[256] = {};
    const char *args[] = {now.c_str()};
    dexstprintf(c, line, sizeof line, format.c_str(), args, 1, nullptr, 0);
    deud::set_label(c, t, sub(d, V_STATUS), line);
    sensitive(d, {V_RESUME}, {V_PAUSE});
    focus(d, V_RESUME);
    return 0;
}

uint32_t resume(ut_context *t, progress_window *d)
{
    sensitive(d, {V_PAUSE}, {V_RESUME});
    focus(d, V_PAUSE);
    // Must be cleared before deuiccompile, which would otherwise return at once and ask for no
    // update. The direct call restarts the chain of updates that the pause broke.
    d->base.common.flags &= uint8_t(~PAUSED);
    return deuiccompile(t, d->base.window);
}

}  // namespace

// Turns button presses into the operations above and each update of the content view into one
// compile round; the rest is left to deud::frame_events.
int deuiceventproc(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<progress_window *>(data);
    if (!d)
        return 0;
    deud::base *b = &d->base;
    deu_context *ui = b->common.ui;
    const auto own = [&](ui_event *, ui_view *view) -> std::optional<int> {
        switch (event->word[0]) {
        case UIEV_BUTTON_PRESSED:
            if (view == sub(d, V_HELP))
                deucxhelp(ui, b->window);
            else if (view == sub(d, V_CLOSE) || view == sub(d, V_STOP))
                deuichide(t, b->window);
            else if (view == sub(d, V_GOTO) && d->pane && calpnitems(ui->context, d->units) > 0)
                deubplocatemsg(t, d->pane, reinterpret_cast<dep_progunit *>(calpitem(ui->context, d->units, 0)), nullptr);
            else if (view == sub(d, V_PAUSE))
                pause(t, d);
            else if (view == sub(d, V_RESUME))
                resume(t, d);
            break;
        case UIEV_UPDATE:
            // Updates of other views are not rounds, and one that arrives after the window was
            // hidden must not go on compiling.
            if (view && view == uiwngc(t, b->window) && (b->common.flags & DEUWN_SHOWN))
                return int(deuiccompile(t, b->window));
            break;
        default:
            break;
        }
        return std::nullopt;
    };
    // Runs when the window goes away: the observer is removed first, since deuicnotify would
    // otherwise use the list and state released here.
    const auto ending = [&] {
        ca_context *c = ui->context;
        ca_list *observers = nullptr;
        interpreter(ui, &observers);
        if (observers)
            caobremove(c, observers, reinterpret_cast<uintptr_t>(b->window));
        deu::release(c, d->title_format);
        deu::release(c, d->title_object);
        if (d->units)
            calpdestroy(c, d->units);
        // Cleared so that the list cannot be destroyed a second time through this pointer.
        d->units = nullptr;
    };
    return deud::frame_events(t, event, b, own, [&] { deuichide(t, b->window); }, ending);
}
