// The debugger's commands: break sets a breakpoint, enable and disable switch debug actions
// (and the log), go runs the stopped run on, step arms the step action and runs on, reset
// ends stopped runs; and the place a command's keywords name in the source.
#include "dea.h"
#include "dei.h"
#include "model_internal.h"

#include "ca_object.h"

#include <string>
#include <vector>

namespace {

// Executes the debugger's commands on the session behind an interpreter instance. Most commands
// wrap their arguments in a dei_consumed, take out the keywords they know and end by giving the
// remainder to deikpextra. Commands that need a place in the source share deikpsrclocation, which
// turns keywords into a unit and a line. Going on, stepping and resetting work on the session's
// suspended runs, whose last entry is the most recent. Failures push one of these codes on the
// context's error stack and return nonzero.
enum : uint32_t {
    NO_UNIT_NAME = 0x1910A78Du,
    NO_SUCH_UNIT = 0x1910A785u,
    NO_SUCH_ACTION = 0x1910A786u,
    NOT_STOPPED = 0x1910A787u,
    NO_POSITION = 0x1910A788u,
    NO_SCOPE = 0x1910A789u,
    BREAK_FAILED = 0x19041881u,
    BREAK_SET = 0x19041882u,
    ENABLE_UNKNOWN = 0x19044681u,
    ENABLED = 0x19044682u,
    ENABLE_NOTHING = 0x19044682u,
    LOG_ENABLED = 0x19044683u,
    DISABLE_UNKNOWN = 0x19043901u,
    DISABLED = 0x19043902u,
    DISABLE_NOTHING = 0x19043902u,
    LOG_DISABLED = 0x19043903u,
    RESET_RANGE = 0x19051901u,
    RESET_NONE = 0x19051902u,
    RESET_SHOWN = 0x19051902u,
};


// Accepts a null parameter, so the result of a keyword lookup can be passed straight in. A missing
// value gives 0 with given false, and callers for whom 0 is a real value must look at given.
int32_t first_integer(ca_context *c, dei_kwparam *p, bool *given)
{
    *given = p && dei_count(c, p->values) > 0;
    return *given ? static_cast<int32_t>(reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, 0))->value) : 0;
}


// Switches the actions a line numbers on or off: the first that is missing stops the command.
uint32_t switch_actions(ca_context *c, dei_instance *in, dei_arglist *args, int32_t on)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    dei_kwparam *numbers = nullptr;
    if (deikpactionfnd(c, s, k.list, &numbers, 1))
        return 1;
    if (numbers) {
        // Each number is finished before the next is looked up. With numbers 1, 9, 2 and no action
        // 9, action 1 stays switched, 9 raises the error and 2 is never reached.
        for (int32_t i = 0; i < dei_count(c, numbers->values); ++i) {
            const auto n = static_cast<int32_t>(reinterpret_cast<dei_kwvalue *>(calpitem(c, numbers->values, i))->value);
            dea_action *a = deaacfind(c, dea_of(s), n);
            if (!a) {
                caxer1push(c, on ? ENABLE_UNKNOWN : DISABLE_UNKNOWN, std::to_string(n).c_str());
                return 1;
            }
            // The message comes before the change, so an action whose message could not be shown
            // keeps its state.
            if (dei_show(c, in, on ? ENABLED : DISABLED, {}, {n}))
                return 1;
            deaac_request r{};
            // The mask names the enabled field alone, so the zeros in the rest of the request do
            // not overwrite the action.
            r.mask = 0x20;
            r.enabled = on;
            if (deaacset(c, a, &r))
                return 1;
        }
    } else if (k.take(50)) {
        // Keyword 50 switches the log, and is looked at only when no action was named.
        deiin_request r{};
        r.mask = 0x100000;
        r.logging = on;
        if (deiinset(c, in, &r) || dei_show(c, in, on ? LOG_ENABLED : LOG_DISABLED, {}, {}))
            return 1;
    } else if (calpnitems(c, k.list) == 0) {
        // Only a command with no arguments at all ends here. Words that were not understood fall
        // through to deikpextra instead.
        caxer0push(c, on ? ENABLE_NOTHING : DISABLE_NOTHING);
        return 1;
    }
    return deikpextra(c, s, k.list);
}

} // namespace

// Tries the ways to name a place in a fixed order: a unit, an action, the stopped place, the
// current scope, and last the instance's own position. The first one present decides. Returns 0 or
// an error code, and removes what it used from the list, so callers pass their working list.
// Option 1 leaves the specification and body keywords unread, and option 4 keeps keyword 49 from
// counting as an action.
uint32_t deikpsrclocation(ca_context *c, dei_instance *in, ca_list *list, dep_progunit **unit, int32_t *line,
                          uint32_t options)
{
    dep_session *s = deiinqrocx(in);
    *unit = nullptr;
    *line = 0;
    dei_kwparam *p = nullptr;
    if (deikpfnd(c, s, list, dei_kw(23), &p, 1))
        return caxercode(c);
    bool given = false;
    const int32_t typed_line = first_integer(c, p, &given);
    auto result_line = [&](int32_t found) { *line = given ? typed_line : found; };
    if (deikpprogunitfnd(c, s, list, &p, 1))
        return caxercode(c);
    if (p) {
        // The body is the default, and under option 1 it is the only choice.
        int32_t specification = 0, body = 1;
        if (!(options & 1) && deikpspecbody(c, s, list, &specification, &body, 1))
            return caxercode(c);
        uint32_t kinds = 0;
        if (deikpputype(c, s, p, specification, body, &kinds))
            return caxercode(c);
        dep_symbol_name *name = dei_first_name(c, p);
        if (!name || name->count == 0) {
            caxer0push(c, NO_UNIT_NAME);
            return NO_UNIT_NAME;
        }
        // The leaf is a separate allocation, so every exit below has to free it.
        char *leaf = deisngname(c, 0x4 | 0x80, name);
        if (!leaf)
            return caxercode(c);
        // The parts before the leaf name the namespace.
        dep_symbol_name path = *name;
        // The copy shares its parts with name and differs only in the count: of three parts the
        // first two form the path and the third is the leaf. A plain name leaves a path of count
        // 0.
        path.count = name->count - 1;
        dep_namespace *ns = depnsfind(c, s, &path);
        *unit = ns ? depns05pufind(s, ns, leaf, kinds) : nullptr;
        if (!*unit) {
            // An unknown namespace and an unknown unit end in the same message. It quotes leaf, so
            // the push must come before the free.
            caxer2push(c, NO_SUCH_UNIT, depputname(c, s, kinds), leaf);
            dep_free(c, leaf);
            return NO_SUCH_UNIT;
        }
        dep_free(c, leaf);
        result_line(0);
        return 0;
    }
    if (deikpactionfnd(c, s, list, &p, 0))
        return caxercode(c);
    if (p && !((options & 4) && p->entry->keyword == dei_kw(49))) {
        // The entry is removed only once it is accepted as the place. Keyword 49 passed over under
        // option 4 therefore stays in the list for the command to deal with.
        calpfdelete(c, list, reinterpret_cast<uintptr_t>(p));
        bool any = false;
        const int32_t n = first_integer(c, p, &any);
        dea_action *a = deaacfind(c, dea_of(s), n);
        if (!a) {
            caxer1push(c, NO_SUCH_ACTION, std::to_string(n).c_str());
            return NO_SUCH_ACTION;
        }
        if (a->kind == 0) {
            *unit = a->unit;
            result_line(a->line);
        }
        return 0;
    }
    deiin_request r{};
    if (deikpfnd(c, s, list, dei_kw(54), &p, 1))
        return caxercode(c);
    if (p) {
        r.mask = 0x2000;
        deiinget(c, in, &r);
        // The unit is the sign of a stopped run: without one there is no stop line to give either.
        if (!r.stop_unit) {
            caxer0push(c, NOT_STOPPED);
            return NOT_STOPPED;
        }
        *unit = r.stop_unit;
        result_line(r.stop_line);
        return 0;
    }
    if (deikpfnd(c, s, list, dei_kw(53), &p, 1))
        return caxercode(c);
    if (p) {
        r.mask = 0x4000;
        deiinget(c, in, &r);
        if (!r.scope_unit) {
            caxer0push(c, NO_SCOPE);
            return NO_SCOPE;
        }
        *unit = r.scope_unit;
        result_line(r.scope_line);
        return 0;
    }
    // The outcome is not looked at, because keyword 43 only names the place that is used anyway
    // when nothing else was given.
    deikpfnd(c, s, list, dei_kw(43), &p, 1);
    r.mask = 0x800;
    if (deiinget(c, in, &r))
        return caxercode(c);
    if (!r.position_unit) {
        caxer0push(c, NO_POSITION);
        return NO_POSITION;
    }
    *unit = r.position_unit;
    result_line(r.position_line);
    return 0;
}

uint32_t decbrexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    // A breakpoint starts enabled unless keyword 62 asks otherwise. If both keywords are given, 61
    // wins and 62 is not taken, so it is left for deikpextra.
    const bool enabled = k.take(61) || !k.take(62);
    dep_progunit *unit = nullptr;
    int32_t line = 0;
    // Of the options in 7, 1 puts the breakpoint in the unit's body and 4 keeps keyword 49 from
    // being read as an action's place.
    if (deikpsrclocation(c, in, k.list, &unit, &line, 7))
        return 1;
    deaac_request common{};
    // Only the context and the enabled state are handed over. The number is not, and is read back
    // from the new action for the message.
    common.mask = 0x1 | 0x20;
    common.context = dea_of(s);
    common.enabled = enabled ? 1 : 0;
    deabp_request where{};
    where.mask = 0x3;
    where.unit = unit;
    where.line = line;
    dea_action *a = deabpcreate(c, &common, &where);
    if (!a) {
        caxer0push(c, BREAK_FAILED);
        return 1;
    }
    const std::string name = dea_unit_name(c, unit, 29);
    // The breakpoint exists by now: a failed message or leftover words make the command fail, but
    // do not take the breakpoint away.
    if (dei_show(c, in, BREAK_SET, {name.c_str()}, {a->number, line}))
        return 1;
    return deikpextra(c, s, k.list);
}

uint32_t decenexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    return switch_actions(c, in, args, 1);
}

uint32_t decdsexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    return switch_actions(c, in, args, 0);
}

uint32_t decgoexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    // No keyword belongs to this command, so the arguments are checked as they came, and before
    // the run goes on, because a resumed run cannot be taken back.
    if (deikpextra(c, s, args->parameters))
        return 1;
    // Ending (0) and stopping again (1) are both success for the command.
    return dea_resume(c, s) == 2 ? 1 : 0;
}

// Called by the run that a step resumed. The key is the step action and the argument is the run.
// It removes itself from the run's observers first, so a later stop of the same run does not reach
// it again, and then switches the step off if something else ended the wait.
uint32_t decstobserve(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t)
{
    auto *step = reinterpret_cast<dea_action *>(key);
    auto *e = reinterpret_cast<dep_execution *>(argument);
    // Once: the step's run has ended or stopped.
    depxc_request q{};
    q.mask = 0x800;
    if (depxcget(c, e, &q) == 0 && q.observers)
        caobremove(c, q.observers, key);
    // A run that ended, or stopped for actions that were not the step, leaves no step armed.
    bool overtaken = (events & DEPXC_EVENT_ENDED) != 0;
    // Hits holding only breakpoint 2 mean the step was overtaken, while hits holding both the step
    // and breakpoint 2 do not. A stop without a hit list is not judged here.
    if (!overtaken && (events & DEPXC_EVENT_STOPPED) && e->hits)
        overtaken = !calpismember(c, e->hits, key);
    if (!overtaken)
        return 0;
    deaac_request off{};
    off.mask = 0x20;
    return deaacset(c, step, &off);
}

// Reads the kind of step, arms the step action, puts an observer on the run about to go on and
// resumes it. The order matters: arming needs the stopped run's depth, and the observer must be in
// place before the run can stop or end. Every failure after arming switches the step off again.
uint32_t decstexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dea_context *ac = dea_of(s);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    deast_request r{};
    r.mask = 0x4 | 0x8;
    r.count = 1;
    // The position in this table is the step_kind stored in the action, so the order must match
    // the kinds listed in dea_action. The first keyword found wins, and with none the kind stays
    // 0, line by line.
    static const uint32_t kinds[] = {68, 69, 70, 48};
    for (int32_t kind = 0; kind < 4; ++kind)
        if (k.take(kinds[kind])) {
            r.step_kind = kind;
            break;
        }
    if (r.step_kind == 3) {
        // Option 4 is not set, unlike for a breakpoint, so keyword 49 can name an action's place
        // as the target.
        if (deikpsrclocation(c, in, k.list, &r.unit, &r.line, 3))
            return 1;
        r.mask |= 0x1 | 0x2;
    }
    bool given = false;
    const int32_t count = first_integer(c, k.take(58), &given);
    if (given)
        r.count = count;
    deaac_request on{};
    on.mask = 0x20;
    on.enabled = 1;
    auto disarm = [&] {
        deaac_request off{};
        off.mask = 0x20;
        deaacset(c, ac->step, &off);
    };
    // The depth of a step over or out of a call is the stopped run's: it is counted while the
    // run is the session's current one.
    dep_session_context *cx = dep_cx(s);
    void *was = cx->current_execution;
    if (calpnitems(c, cx->suspended) > 0)
        cx->current_execution = reinterpret_cast<void *>(calplast(c, cx->suspended));
    const bool armed = deaacset(c, ac->step, &on) == 0 && deastset(c, ac->step, &r) == 0;
    // The session's own current run is put back before the outcome is tested, so the failure exit
    // restores it as well.
    cx->current_execution = was;
    if (!armed) {
        // Enabling may have worked and only the step's details failed, so the action is switched
        // off in either case.
        disarm();
        return 1;
    }
    // The run the step goes on with tells its observer how it ended or stopped.
    if (calpnitems(c, cx->suspended) > 0) {
        // This is the run dea_resume picks up, the most recent one, so the observer sits on the
        // run that really goes on.
        auto *e = reinterpret_cast<dep_execution *>(calplast(c, cx->suspended));
        depxc_request q{};
        q.mask = 0x800;
        caob_attributes w{};
        w.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
        w.event_mask = DEPXC_EVENT_STOPPED | DEPXC_EVENT_ENDED;
        w.callback = decstobserve;
        w.key = reinterpret_cast<uintptr_t>(ac->step);
        // Without the observer a stop for another reason could leave the step armed, so the
        // command gives up before resuming.
        if (depxcget(c, e, &q) || !q.observers || caobappend(c, q.observers, &w)) {
            disarm();
            return 1;
        }
    }
    // The observer may already have switched the step off during this call; doing it again below
    // only writes the same 0. With no suspended run the result is 2 and the command fails.
    const uint32_t ran = dea_resume(c, s);
    // A run that ended, failed or stopped for another reason leaves no step armed.
    if (ran != 1 || ac->reason != ac->step)
        disarm();
    return ran == 2 ? 1 : 0;
}

uint32_t decrsexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    bool given = false;
    int32_t keep = first_integer(c, k.take(67), &given);
    ca_list *runs = dep_cx(s)->suspended;
    const int32_t n = calpnitems(c, runs);
    if (n == 0) {
        caxer0push(c, RESET_NONE);
        return 1;
    }
    // A negative number counts from the newest run. With five suspended, -2 becomes 3, so the two
    // newest go. With no number keep is 0 and all of them go, 5 resets none, and 6 or -6 is out of
    // range.
    if (keep < 0)
        keep += n;
    if (keep < 0 || keep > n) {
        caxer0push(c, RESET_RANGE);
        return 1;
    }
    if (dei_show(c, in, RESET_SHOWN, {}, {keep}))
        return 1;
    // Runs go newest first, and each is taken off the list before it is reset, so the list does
    // not hold a run being torn down. If a reset fails, the older runs stay suspended.
    for (int32_t i = n; i > keep; --i) {
        auto *e = reinterpret_cast<dep_execution *>(calplast(c, runs));
        calpdelete(c, runs, calpnitems(c, runs) - 1);
        if (depxcreset(c, e))
            return 1;
    }
    return deikpextra(c, s, k.list);
}

// Runs a named unit on a fresh run of its own: finds the unit, checks that it has compiled code,
// then creates, initialises and starts the run. Each step has its own error, so the message tells
// how far it got.
uint32_t decxcexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    enum : uint32_t { RUN_NO_UNIT = 0x19057101u, RUN_NO_CODE = 0x19057102u, RUN_NO_INIT = 0x19057103u,
                      RUN_NO_CONTEXT = 0x19057104u };
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    dei_kwparam *p = nullptr;
    if (deikpprogunitfnd(c, s, k.list, &p, 1))
        return 1;
    uint32_t kinds = 0;
    dep_symbol_name *name = p ? dei_first_name(c, p) : nullptr;
    char *leaf = name && name->count ? deisngname(c, 0x4 | 0x80, name) : nullptr;
    // A missing unit keyword, a missing name and an unresolved kind share one message. The test of
    // leaf comes first because without a parameter there is none to hand to deikpputype.
    if (!leaf || deikpputype(c, s, p, 1, 1, &kinds)) {
        dep_free(c, leaf);
        caxer0push(c, RUN_NO_UNIT);
        return 1;
    }
    // The lookup goes by the last part of the name alone; no namespace path is passed, unlike in
    // deikpsrclocation.
    dep_progunit *unit = deppufind(s, leaf, kinds);
    dep_free(c, leaf);
    if (!unit) {
        caxer0push(c, RUN_NO_UNIT);
        return 1;
    }
    deppu_request code{};
    code.mask1 = 0x10;
    if (deppuget(c, unit, &code) || !code.compiled) {
        caxer0push(c, RUN_NO_CODE);
        return 1;
    }
    depxc_request r{};
    r.mask = 0x400;
    // The run disposes of itself when it is done, so nothing here destroys it after depxcrun. Only
    // a run that could not be initialised is destroyed by hand.
    r.destroy_when_done = 1;
    dep_execution *e = depxccreate(c, s, &r);
    if (!e) {
        caxer0push(c, RUN_NO_CONTEXT);
        return 1;
    }
    if (depxcinit(c, e, unit)) {
        depxcdestroy(c, e);
        caxer0push(c, RUN_NO_INIT);
        return 1;
    }
    if (depxcrun(c, e) == 2)
        return 1;
    return deikpextra(c, s, k.list);
}

namespace {

// Carried through deplvtraverse to show_item: the run and frame to read values from, and the group
// to leave out. A skip_group of 0 leaves out the variables and shows parameters, 1 does the
// reverse.
struct shown_items {
    dep_execution *e;
    void *frame;
    uint32_t skip_group;  // 2: none skipped
};

// A skipped item returns 0 just like a printed one, so only a failed print is passed back as an
// error.
uint32_t show_item(ca_context *c, dep_session *, deplv_variable *v, void *data)
{
    auto *k = static_cast<shown_items *>(data);
    // One level deep: a record's components stay under it; parameters and variables are the
    // two groups of what is declared.
    if (v->record || (k->skip_group != 2 && static_cast<uint32_t>(v->parameter != 0) == k->skip_group))
        return 0;
    return deplvprint(c, k->e, v, k->frame, 0, nullptr);
}

} // namespace

namespace {

// A unit's one-line description, as listings show it.
std::string unit_description(ca_context *c, dep_progunit *u)
{
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x200000;
    if (deppuget(c, u, &r) || !r.description)
        return dea_unit_name(c, u, 255);
    // The text comes with its length and is copied by it, and the copy is made before the original
    // is freed.
    std::string out(r.description, r.description_length);
    dep_free(c, r.description);
    return out.substr(0, 255);
}

// The heading of a unit listing by its plural kind keyword and the specification and body
// choice.
uint32_t unit_heading(uint32_t keyword, int32_t specification, int32_t body)
{
    // Each row gives a keyword's headings for both, specifications only and bodies only. Keyword
    // 29 with only the specification gives 0x19052384; with neither choice set the bodies heading
    // is used.
    static const struct {
        uint32_t n, both, specifications, bodies;
    } headings[] = {
        {29, 0x19052382u, 0x19052384u, 0x19052383u}, {47, 0x19052385u, 0x19052387u, 0x19052386u},
        {36, 0x19052388u, 0x1905238Au, 0x19052389u}, {19, 0x1905238Bu, 0x1905238Du, 0x1905238Cu},
        {38, 0x1905238Eu, 0x19052390u, 0x1905238Fu},
    };
    for (const auto &h : headings)
        if (keyword == dei_kw(h.n))
            return specification && body ? h.both : specification ? h.specifications : h.bodies;
    return 0x1905238Eu;
}

} // namespace

// Tries the listings in turn: units, actions, libraries, local items, the stack. Each returns
// after its own listing, except that of the stored units, which goes on to the later tests. With
// nothing recognised, the remaining words go to deikpextra.
uint32_t decshexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    enum : uint32_t {
        UNIT_LINE = 0x19052391u,
        ALL_ACTIONS = 0x19052392u,
        BREAKPOINTS = 0x19052393u,
        BREAKPOINT_LINE = 0x19052394u,
        ATTACHED_HEADING = 0x19052395u,
        LIBRARY_LINE = 0x19052396u,
        TRIGGERS = 0x1905239Au,
        TRIGGER_LINE = 0x1905239Bu,
        TRIGGER_EACH_LINE = 0x1905239Cu,
        TRIGGER_ON_ENTRY = 0x1905239Du,
        STORED_UNITS = 0x190523A4u,
        STORED_LINE = 0x190523ADu,
        OPEN_HEADING = 0x190523B1u,
    };
    enum : uint32_t { ALL_ITEMS = 0x19052397u, PARAMETERS = 0x19052398u, LOCALS = 0x19052399u };
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    dei_kwparam *kind = nullptr;
    if (deikpprogunitfnd(c, s, k.list, &kind, 1 | 2))
        return 1;
    if (kind) {
        if (k.take(90)) {
            // The database's stored units, every owner's, as the data dictionary lists them.
            if (dei_show(c, in, STORED_UNITS, {}, {}))
                return 1;
            // Captures nothing, so that it can become a plain function pointer; the instance
            // travels in data instead. The pointer is cast to the callback type, so the compiler
            // does not check this signature against it.
            auto listed = [](ca_context *cc, dep_session *ss, uintptr_t data, const char *owner, const char *name,
                             uint32_t unit_kind, int32_t) -> uint32_t {
                const char *kind_name = depputname(cc, ss, unit_kind);
                return dei_show(cc, reinterpret_cast<dei_instance *>(data), STORED_LINE,
                                {kind_name ? kind_name : "", owner, name}, {});
            };
            if (dedderun(c, s, 1, reinterpret_cast<dedde_callback>(+listed), reinterpret_cast<uintptr_t>(in)))
                return 1;
        } else {
            const bool builtin = k.take(78) != nullptr;
            // User units are listed unless only keyword 78 was given: no keyword shows user units,
            // 78 alone the built-in ones, and 75 with 78 both.
            const bool user = k.take(75) != nullptr || !builtin;
            int32_t specification = 0, body = 0;
            uint32_t kinds = 0;
            if (deikpspecbody(c, s, k.list, &specification, &body, 1) ||
                deikpputype(c, s, kind, specification, body, &kinds))
                return 1;
            if (dei_show(c, in, unit_heading(kind->entry->keyword, specification, body), {}, {}))
                return 1;
            dep_namespace *ns = dep_cx(s)->current;
            // Without a current namespace the loop does not run and only the heading appears.
            for (int32_t i = 0; ns && i < dei_count(c, ns->units); ++i) {
                auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, ns->units, i));
                deppu_request r{};
                r.mask1 = 0x10000 | 0x80000000u;
                r.mask2 = 0x200;
                if (deppuget(c, u, &r))
                    return 1;
                // kinds is a set of bits, so one listing can take in both the specification and
                // the body of a kind.
                if (!(r.kind & kinds) || !(r.builtin ? builtin : user))
                    continue;
                if (dei_show(c, in, UNIT_LINE, {unit_description(c, u).c_str()}, {}))
                    return 1;
            }
            return deikpextra(c, s, k.list);
        }
    }
    dei_kwparam *actions = nullptr;
    if (deikpactionfnd(c, s, k.list, &actions, 1 | 2))
        return 1;
    if (actions) {
        const uint32_t w = actions->entry->keyword;
        // Each plural lists its own kind (BREAKPOINTS, TRIGGERS), ACTIONS lists both.
        const bool breakpoints = w != dei_kw(9), triggers = w != dei_kw(2);
        if (dei_show(c, in, w == dei_kw(66) ? ALL_ACTIONS : w == dei_kw(2) ? BREAKPOINTS : TRIGGERS, {}, {}))
            return 1;
        dea_context *ac = dea_of(s);
        for (int32_t i = 0; i < dei_count(c, ac->actions); ++i) {
            auto *a = reinterpret_cast<dea_action *>(calpitem(c, ac->actions, i));
            // Actions without a place, such as a trigger for every line, have no unit, and its
            // kind must not be asked for.
            const std::string kn = a->unit ? std::string(depputname(c, s, dep_unit_kind(a->unit))) : std::string();
            const std::string un = dea_unit_name(c, a->unit, 30);
            // Stays 0 for an action that matches no branch. That is how the step action, which is
            // in the same list with kind 5, is passed over.
            uint32_t status = 0;
            if (a->kind == 0 && breakpoints)
                status = dei_show(c, in, BREAKPOINT_LINE, {kn.c_str(), un.c_str()}, {a->number, a->line});
            else if (a->kind == 1 && triggers)
                status = a->location_kind == 0   ? dei_show(c, in, TRIGGER_EACH_LINE, {}, {a->number})
                         : a->location_kind == 1 ? dei_show(c, in, TRIGGER_ON_ENTRY, {}, {a->number})
                                                 : dei_show(c, in, TRIGGER_LINE, {kn.c_str(), un.c_str()}, {a->number, a->line});
            if (status)
                return 1;
        }
        return deikpextra(c, s, k.list);
    }
    if (k.take(21)) {
        dep_namespace *ns = dep_cx(s)->current;
        if (dei_show(c, in, ATTACHED_HEADING, {}, {}))
            return 1;
        for (int32_t i = 0; ns && i < dei_count(c, ns->attached); ++i) {
            depal_request r{};
            r.mask = 0x40;
            if (depalget(c, reinterpret_cast<dep_attached *>(calpitem(c, ns->attached, i)), &r))
                return 1;
            // This name is the caller's to free, unlike the open libraries' below, so it is copied
            // first.
            std::string name = r.name ? r.name : "";
            dep_free(c, r.name);
            if (name.size() > 29)
                name.resize(29);
            if (dei_show(c, in, LIBRARY_LINE, {name.c_str()}, {}))
                return 1;
        }
        if (dei_show(c, in, OPEN_HEADING, {}, {}))
            return 1;
        for (int32_t i = 0; ns && i < dei_count(c, ns->open_libraries); ++i) {
            depol_request r{};
            r.mask = 0x20;
            if (depolget(c, reinterpret_cast<dep_open_library *>(calpitem(c, ns->open_libraries, i)), &r))
                return 1;
            // The name is the library's namespace's own, lent, not a copy.
            const std::string name = r.name ? r.name : "";
            if (dei_show(c, in, LIBRARY_LINE, {name.c_str()}, {}))
                return 1;
        }
        return deikpextra(c, s, k.list);
    }
    dei_kwparam *items = nullptr;
    if (deikplocalfnd(c, s, k.list, &items, 1 | 2))
        return 1;
    if (items) {
        const uint32_t n = items->entry->keyword;
        uint32_t tree = 0, line = 0;
        shown_items walk{};
        // Found before the heading is shown, so that without a current place the command fails
        // with no heading printed.
        if (deplvcurlocation(c, s, &tree, &walk.e, &walk.frame, &line))
            return 1;
        walk.skip_group = n == dei_kw(31) ? 0 : n == dei_kw(52) ? 1 : 2;
        if (dei_show(c, in, n == dei_kw(31) ? PARAMETERS : n == dei_kw(52) ? LOCALS : ALL_ITEMS, {}, {}) ||
            deplvtraverse(c, s, tree, line, 1, show_item, &walk))
            return 1;
        return deikpextra(c, s, k.list);
    }
    // Keyword 45 is tried first and selects -2, keyword 53 selects -1. If both are given, 53 stays
    // in the list for deikpextra.
    dei_kwparam *stack = k.take(45);
    if (!stack)
        stack = k.take(53);
    if (stack) {
        const bool newest_first = k.take(95) != nullptr;
        if (decshstack(c, in, stack->entry->keyword == dei_kw(45) ? -2 : -1, newest_first))
            return 1;
        return deikpextra(c, s, k.list);
    }
    return deikpextra(c, s, k.list);
}

uint32_t decshstack(ca_context *c, dei_instance *in, int32_t selector, bool newest_first)
{
    enum : uint32_t { FRAME_AT_LINE = 0x190523AFu, FRAME = 0x190523B0u };
    dep_session_context *cx = dep_cx(deiinqrocx(in));
    auto *scope = static_cast<dep_stack_scope *>(cx->stack_scope);
    if (calpnitems(c, cx->suspended) == 0) {
        caxer0push(c, NOT_STOPPED);
        return 1;
    }
    depms_request last{};
    last.mask = 0x8;
    // The negative selector goes in as the index, and the same field comes back holding the number
    // of the last frame to list.
    last.index = selector;
    if (depmsget(c, scope, &last))
        return 1;
    const int32_t n = last.index;
    // The bound is inclusive, so n = 3 lists four frames: 0 to 3, or 3 down to 0 with
    // newest_first. The number shown is the frame's own index in both orders.
    for (int32_t step = 0; step <= n; ++step) {
        depms_request r{};
        r.mask = 0x8;
        r.index = newest_first ? n - step : step;
        if (depmsget(c, scope, &r))
            return 1;
        depfr_request f{};
        f.mask = 0x2 | 0x4;
        if (depfrget(c, r.exec, r.frame, &f))
            return 1;
        // A frame without a unit is left out but keeps its index, so the numbers shown can have
        // gaps.
        if (!f.unit)
            continue;
        std::string description = unit_description(c, f.unit);
        if (description.size() > 79)
            description.resize(79);
        if (dei_show(c, in, f.line ? FRAME_AT_LINE : FRAME, {description.c_str()}, {r.index, f.line}))
            return 1;
    }
    return 0;
}

uint32_t dectrexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    enum : uint32_t {
        NO_CODE = 0x19053881u,
        NOT_MADE = 0x19053882u,
        AT_LINE = 0x19053882u,
        EVERY_LINE = 0x19053883u,
        EVERY_ENTRY = 0x19053884u,
    };
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    deaac_request common{};
    common.mask = 0x1 | 0x20;
    common.context = dea_of(s);
    common.enabled = 1;
    if (!k.take(61) && k.take(62))
        common.enabled = 0;
    deatr_request r{};
    r.mask = 0x1 | 0x2;
    uint32_t message = AT_LINE;
    // Keyword 63 is tested before 64, and a place is looked for only when neither is there, so the
    // other two kinds leave unit and line empty.
    if (k.take(63)) {
        r.location_kind = 1;
        message = EVERY_ENTRY;
    } else if (k.take(64)) {
        r.location_kind = 0;
        message = EVERY_LINE;
    } else {
        r.location_kind = 2;
        if (deikpsrclocation(c, in, k.list, &r.unit, &r.line, 3))
            return 1;
    }
    dei_kwparam *code = k.take(65);
    auto *value = code && dei_count(c, code->values) > 0
                      ? reinterpret_cast<dei_kwvalue *>(calpitem(c, code->values, 0))
                      : nullptr;
    // Only a value of kind 2 holds a text pointer, so the kind is checked before the cast. The
    // text is borrowed from the argument, and with 0x4 absent from the mask its length is not
    // limited by the request.
    r.text = value && value->kind == 2 ? reinterpret_cast<const char *>(value->value) : nullptr;
    if (!r.text || !*r.text) {
        caxer0push(c, NO_CODE);
        return 1;
    }
    dea_action *a = deatrcreate(c, &common, &r);
    if (!a) {
        caxer0push(c, NOT_MADE);
        return 1;
    }
    const std::string name = r.location_kind == 2 ? dea_unit_name(c, r.unit, 30) : std::string();
    if (dei_show(c, in, message, {name.c_str()}, {a->number, r.location_kind == 2 ? r.line : 0}))
        return 1;
    return deikpextra(c, s, k.list);
}

uint32_t decliexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    deiin_request r{};
    r.mask = 0x1 | 0x100 | 0x200;
    if (deiinget(c, in, &r))
        return 1;
    dei_consumed k(c, r.session, args);
    if (!k.list)
        return 1;
    dep_progunit *unit = nullptr;
    int32_t line = 0;
    // With no options set, the specification and body keywords are read here, and keyword 49 can
    // stand for an action.
    if (deikpsrclocation(c, in, k.list, &unit, &line, 0))
        return 1;
    // The listing itself is done by the function registered with the instance. Without one the
    // command still resolves the place and reports its errors, but shows nothing.
    if (r.list && r.list(c, in, r.user, args, unit, line))
        return 1;
    return deikpextra(c, r.session, k.list);
}

uint32_t decetexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    enum : uint32_t {
        SCOPE_WHAT = 0x19044981u,
        SCOPE_NO_NS = 0x19044982u,
        SCOPE_NS = 0x19044982u,
        SCOPE_UNIT_NAME = 0x19044984u,
        LIST_WORD = 0x1904B401u,
    };
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    if (dei_kwparam *p = k.take(93)) {
        dep_symbol_name *n = dei_first_name(c, p);
        if (!n) {
            caxer0push(c, SCOPE_WHAT);
            return 1;
        }
        // Errors raised while the name is resolved are popped back to this count, so only the
        // message below is seen and older errors stay. With 2 before and 4 after, two are popped.
        const int32_t before = caxernerrors(c);
        dep_namespace *ns = deisn2ns(c, s, n);
        while (caxernerrors(c) > before)
            caxerpop(c);
        if (!ns) {
            char *text = deisngname(c, 0x10, n);
            caxer1push(c, SCOPE_NO_NS, text ? text : "");
            dep_free(c, text);
            return 1;
        }
        // A namespace without a name is shown as "/". It is already current when the message is
        // shown, so a failed message does not undo the change.
        if (depnscurrent(c, ns) || dei_show(c, in, SCOPE_NS, {ns->name ? ns->name : "/"}, {}))
            return 1;
        return deikpextra(c, s, k.list);
    }
    dei_kwparam *scope = k.take(53);
    if (!scope) {
        caxer0push(c, SCOPE_WHAT);
        return 1;
    }
    // mode and count tell depmsscope how to move. A number with keyword 57 gives mode 0 and is
    // passed as the count; otherwise the keywords choose modes 1 to 4, and count stays 1 unless
    // keyword 58 gives another.
    int32_t mode = 1, count = 1;
    std::string unit;
    bool given = false;
    const int32_t frame = first_integer(c, k.take(57), &given);
    if (given) {
        mode = 0;
        count = frame;
    } else if (k.take(59)) {
        mode = 3;
    } else if (k.take(60)) {
        mode = 4;
    } else {
        mode = k.take(56) ? 2 : 1;
        // Taken and ignored: mode 1 is the default already, and the keyword must not be left over
        // for deikpextra.
        k.take(55);
        const int32_t n = first_integer(c, k.take(58), &given);
        if (given)
            count = n;
        dei_kwparam *kind = nullptr;
        if (deikpprogunitfnd(c, s, k.list, &kind, 1))
            return 1;
        if (kind) {
            dep_symbol_name *name = dei_first_name(c, kind);
            char *leaf = name ? deisngname(c, 0x4 | 0x80, name) : nullptr;
            if (!leaf) {
                caxer0push(c, SCOPE_UNIT_NAME);
                return 1;
            }
            unit = leaf;
            dep_free(c, leaf);
        }
    }
    // A null unit name stands for no restriction by unit, so an empty string is not passed on.
    if (depmsscope(c, static_cast<dep_stack_scope *>(dep_cx(s)->stack_scope), mode, count,
                   unit.empty() ? nullptr : unit.c_str(), 0))
        return 1;
    // The scope has already moved here; leftover words make the command fail and skip the listing,
    // but do not move it back.
    if (const uint32_t left = deikpextra(c, s, k.list))
        return left;
    // The new place is shown as the list command shows it.
    deikw_request w{};
    w.mask = 0x2;
    std::string word;
    if (deikwget(c, s, scope->entry, &w) == 0 && w.text) {
        word = w.text;
        dep_free(c, w.text);
    }
    // Builds a command line from the list command's word and the word of the scope keyword just
    // used. Interpreting it reaches decliexecute, whose place lookup then reads the scope set
    // above.
    const std::string line = "." + dep_message_text(c, s, LIST_WORD, 30) + " " + word;
    return deiininterpret(c, in, line.c_str(), 1) == 1 ? 1 : 0;
}
