// The session's debug actions: numbered breakpoints and the one step action, the line hook the
// runtime calls before each line while one of them is enabled, which suspends the run with
// the actions that apply, and what each action says and does when the run has stopped.
#include "dea.h"
#include "dei.h"
#include "model_internal.h"

#include "ca_object.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Three values have two names each: BAD_BREAKPOINT and BREAKPOINT_REACHED, NO_DEPTH and
// STEP_REACHED, BAD_TRIGGER and TRIGGER_NAME. The first of each pair is pushed as an error; the
// second picks a message text. They can't be told apart by value.
enum : uint32_t {
    BAD_ACTION = 0x19000101u,
    BAD_BREAKPOINT = 0x19001781u,
    BREAKPOINT_REACHED = 0x19001781u,
    NO_SESSION = 0x19002B82u,
    NO_DEPTH = 0x19012981u,
    STEP_REACHED = 0x19012981u,
    BAD_TRIGGER = 0x19013881u,
    TRIGGER_NAME = 0x19013881u,
    TRIGGER_REACHED = 0x19013882u,
    TRIGGER_SUSPENDED = 0x19002B83u,
    EXCEPTION_LEFT = 0x191F7102u,
};

constexpr uint32_t kUnitGone = 0x100;

// A unit an action stops in, or its own hidden unit, goes: the action goes with it (the
// hidden unit, when it is the one going, is not destroyed twice).
uint32_t unit_gone(ca_context *c, uintptr_t key, uint32_t, uintptr_t subject, uintptr_t)
{
    auto *a = reinterpret_cast<dea_action *>(key);
    if (a->hidden && reinterpret_cast<uintptr_t>(a->hidden) == subject) {
        // Done by hand because deaacdestroy takes this observer off only while the hidden pointer
        // is still set, and the next line clears it.
        caobremove(c, a->hidden->fields.observers, key);
        a->hidden = nullptr;
    }
    return deaacdestroy(c, a);
}

// The action is the observer key, so unit_gone gets it back directly and deaacdestroy can remove
// the entry by it. A null unit, or one without observers, is passed over. This one serves the
// hidden unit, watch_unit the unit the action stops in.
void watch(ca_context *c, dea_action *a, dep_progunit *unit)
{
    caob_attributes w{};
    w.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    w.event_mask = kUnitGone;
    w.callback = unit_gone;
    w.key = reinterpret_cast<uintptr_t>(a);
    if (unit && unit->fields.observers)
        caobappend(c, unit->fields.observers, &w);
}

void watch_unit(ca_context *c, dea_action *a)
{
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    watch.event_mask = kUnitGone;
    watch.callback = unit_gone;
    watch.key = reinterpret_cast<uintptr_t>(a);
    if (a->unit && a->unit->fields.observers)
        caobappend(c, a->unit->fields.observers, &watch);
}

// The call depth of the session's current run, or -1 with the error pushed.
int32_t current_depth(ca_context *c, dep_session *s)
{
    auto *e = static_cast<dep_execution *>(dep_cx(s)->current_execution);
    depxc_request r{};
    r.mask = 0x40;
    // No run, a failed query and a run without a frame all end in the same error. The
    // short-circuit keeps depxcget from being called with a null run.
    if (!e || depxcget(c, e, &r) || !r.frame) {
        caxer0push(c, NO_DEPTH);
        return -1;
    }
    depfr_request f{};
    f.mask = 0x8;
    if (depfrget(c, e, r.frame, &f))
        return -1;
    return f.depth;
}

// Called by the runtime before each line of a run while an action is enabled.
void line_hook(ca_context *c, dep_session *s, dep_progunit *unit, int32_t line)
{
    dep_session_context *cx = dep_cx(s);
    auto *e = static_cast<dep_execution *>(cx->current_execution);
    // Trigger code and other private runs never stop.
    if (!e || (e->flags & 0x01))
        return;
    auto *ac = static_cast<dea_context *>(cx->debugger);
    ca_list *hits = nullptr;
    // The list is made at the first hit, so a line where nothing applies costs no allocation and
    // does not suspend the run.
    auto hit = [&](dea_action *a) {
        if (!hits && !(hits = calpcreate(c, 0, nullptr)))
            return;
        calpinsert(c, hits, -2, reinterpret_cast<uintptr_t>(a));
    };
    // The step action is on this list too, but its kind 5 matches neither test; it is tried once,
    // after the loop. That matters because deasttest counts down as it tests.
    for (int32_t i = 0; i < calpnitems(c, ac->actions); ++i) {
        auto *a = reinterpret_cast<dea_action *>(calpitem(c, ac->actions, i));
        if ((a->kind == 0 && deabptest(c, a, unit, line)) || (a->kind == 1 && deatrtest(c, a, unit, line)))
            hit(a);
    }
    if (deasttest(c, ac->step, unit, line))
        hit(ac->step);
    // The list passes to deacxsuspend, which either keeps it in the run or destroys it.
    if (hits)
        deacxsuspend(c, ac, hits);
}

// Writes the kind into the caller's request, so callers need not set bit 0x4. If deaacinit fails
// it has already undone its own steps, and only the memory is left to free. The fields deaacinit
// doesn't set, such as text and hidden, count on dep_alloc giving zeroed memory.
dea_action *new_action(ca_context *c, deaac_request *common, int32_t kind)
{
    auto *a = static_cast<dea_action *>(dep_alloc(c, sizeof(dea_action)));
    if (!a)
        return nullptr;
    common->mask |= 0x4;
    common->kind = kind;
    if (deaacinit(c, a, common)) {
        dep_free(c, a);
        return nullptr;
    }
    return a;
}

} // namespace

// No name buffer is passed, so the name comes back in memory that is freed here after copying. The
// result is cut to limit bytes: a name of 40 with limit 30 keeps its first 30. A null unit or a
// failed query gives an empty string.
std::string dea_unit_name(ca_context *c, dep_progunit *unit, size_t limit)
{
    deppu_request r{};
    r.mask1 = 0x4000;
    if (!unit || deppuget(c, unit, &r) || !r.name)
        return {};
    std::string name(r.name);
    dep_free(c, r.name);
    return name.substr(0, limit);
}

dea_context *dea_of(dep_session *session) { return static_cast<dea_context *>(dep_cx(session)->debugger); }

void *deacxcreate(ca_context *c, int32_t mask, dep_session *session)
{
    if (!(mask & 0x4) || !session) {
        caxer0push(c, NO_SESSION);
        return nullptr;
    }
    auto *ac = static_cast<dea_context *>(dep_alloc(c, sizeof(dea_context)));
    if (!ac)
        return nullptr;
    // Set before anything below can fail, since deacxdestroy uses the session to take the line
    // hook away.
    ac->session = session;
    if (!(ac->actions = calpcreate(c, 0, nullptr)) || !(ac->observers = calpcreate(c, 0, nullptr))) {
        deacxdestroy(c, ac);
        return nullptr;
    }
    deaac_request common{};
    common.mask = 0x1 | 0x20;
    common.context = ac;
    // Given explicitly with bit 0x20, as deaacinit would otherwise enable the action, and an
    // enabled step asks for the hook at every line.
    common.enabled = 0;
    deast_request step{};
    // The list of actions has to exist by now, because deaacinit adds the step to it like any
    // other action. That also runs deacxupdate while ac->step is still null, which is why it tests
    // the pointer.
    if (!(ac->step = deastcreate(c, &common, &step))) {
        deacxdestroy(c, ac);
        return nullptr;
    }
    return ac;
}

void deacxdestroy(ca_context *c, void *context)
{
    auto *ac = static_cast<dea_context *>(context);
    if (!ac)
        return;
    // The list is taken away first, so that no action takes itself out of a list being walked.
    ca_list *actions = ac->actions;
    ac->actions = nullptr;
    // Only the pointer is dropped; the step action is on the list as well and is freed by the loop
    // below.
    ac->step = nullptr;
    for (int32_t i = 0; i < dei_count(c, actions); ++i) {
        // The session's units are gone by now, with their observers.
        auto *a = reinterpret_cast<dea_action *>(calpitem(c, actions, i));
        if (a->observers)
            caobldestroy(c, a->observers);
        dep_free(c, a);
    }
    if (actions)
        calpdestroy(c, actions);
    if (ac->observers)
        caobldestroy(c, ac->observers);
    // The request is zeroed, so bit 22 sets a null line hook. The hook reads this context through
    // the session and must not be called once it is freed.
    depcx_request r{};
    r.mask0 = 1u << 22;
    depcxset(ac->session, &r);
    depcx_request ops{};
    ops.mask0 = 1u << 1;
    // The system operations are touched only if they still point at this context's line map, and
    // before the map is freed below.
    if (depcxget(ac->session, &ops) == 0 && ops.sysops && ops.sysops->statement_lines == ac->lines) {
        ops.sysops->statement_lines = nullptr;
        ops.sysops->statement_line_count = 0;
    }
    dep_free(c, ac->lines);
    dep_free(c, ac);
}

uint32_t deacxget(ca_context *, dea_context *ac, deacx_request *r)
{
    if (r->mask & 0x1)
        r->actions = ac->actions;
    if (r->mask & 0x2)
        r->step = ac->step;
    if (r->mask & 0x4)
        r->session = ac->session;
    if (r->mask & 0x8)
        r->observers = ac->observers;
    return 0;
}

// Takes one more than the largest number in use: 1, 2 and 5 give 6. Gaps aren't filled, but the
// top number can come back: once 5 is destroyed, the next is 3. The step has number 0, so the
// first ordinary action gets 1.
int32_t deacxidgen(ca_context *c, dea_context *ac)
{
    int32_t largest = 0;
    for (int32_t i = 0; i < dei_count(c, ac->actions); ++i)
        largest = std::max(largest, reinterpret_cast<dea_action *>(calpitem(c, ac->actions, i))->number);
    return largest + 1;
}

// Works out afresh, from all enabled actions, whether the runtime needs the hook and at which
// lines. It has to run after every change to the list, to an enabled flag or to a line.
uint32_t deacxupdate(ca_context *c, dea_context *ac)
{
    // deacxdestroy takes the list away while the context is being torn down; there is nothing to
    // work out then.
    if (!ac->actions)
        return 0;
    // A step, or a trigger before every line, needs every line; breakpoints and triggers at a
    // line need theirs only, so that a run keeps to its fast path between them.
    bool wanted = ac->step && ac->step->enabled, every_line = wanted;
    int32_t last = -1;
    for (int32_t i = 0; i < calpnitems(c, ac->actions); ++i) {
        auto *a = reinterpret_cast<dea_action *>(calpitem(c, ac->actions, i));
        // The step, of kind 5, is skipped here because it was counted above through ac->step.
        if (!a->enabled || (a->kind != 0 && a->kind != 1))
            continue;
        wanted = true;
        if (a->kind == 1 && a->location_kind == 0)
            every_line = true;
        else if (a->kind == 0 || a->location_kind == 2)
            last = std::max(last, a->line);
    }
    uint8_t *lines = nullptr;
    if (wanted && !every_line) {
        // One bit for each line from 0 to last: last 17 gives 17 / 8 + 1 = 3 bytes. When no action
        // names a line, last is -1 and a single zero byte is still allocated, so the map is not
        // null.
        const size_t bytes = static_cast<size_t>(last < 0 ? 0 : last) / 8 + 1;
        if (!(lines = static_cast<uint8_t *>(dep_alloc(c, bytes))))
            return caxercode(c);
        std::memset(lines, 0, bytes);
        for (int32_t i = 0; i < calpnitems(c, ac->actions); ++i) {
            auto *a = reinterpret_cast<dea_action *>(calpitem(c, ac->actions, i));
            if (a->enabled && a->line >= 0 && (a->kind == 0 || (a->kind == 1 && a->location_kind == 2)))
                lines[a->line >> 3] |= static_cast<uint8_t>(1u << (a->line & 7));
        }
    }
    depcx_request r{};
    r.mask0 = 1u << 22;
    // With no action enabled the hook is removed altogether, and the run goes on without calling
    // it.
    r.line_hook = wanted ? line_hook : nullptr;
    depcx_request ops{};
    ops.mask0 = 1u << 1;
    const uint32_t status = depcxset(ac->session, &r);
    if (status || depcxget(ac->session, &ops) || !ops.sysops) {
        // The new map was not handed over yet, so it is freed here and the former one stays in
        // use.
        dep_free(c, lines);
        return status ? status : caxercode(c);
    }
    // The new map is put in place before the old one is freed, so the system operations don't
    // point at freed memory in between. The count is last + 1, since lines are numbered from 0 in
    // the map.
    ops.sysops->statement_lines = lines;
    ops.sysops->statement_line_count = lines ? static_cast<uint32_t>(last + 1) : 0;
    dep_free(c, ac->lines);
    ac->lines = lines;
    return 0;
}

// Takes over the list of hits on both paths: it is destroyed when there is no run, and otherwise
// belongs to the run.
uint32_t deacxsuspend(ca_context *c, dea_context *ac, ca_list *hits)
{
    dep_session_context *cx = dep_cx(ac->session);
    auto *e = static_cast<dep_execution *>(cx->current_execution);
    if (!e) {
        calpdestroy(c, hits);
        caxer0push(c, DEPCX_ERR_NO_EXECUTION);
        return DEPCX_ERR_NO_EXECUTION;
    }
    // The run takes the actions that apply to its line; the interpreter decides, once the run
    // has stopped, whether it stays stopped.
    if (e->hits)
        calpdestroy(c, e->hits);
    e->hits = hits;
    return depcxsuspend(ac->session, 0);
}

uint32_t dea_resume(ca_context *, dep_session *session)
{
    // The most recent run goes on; stopped again, it is back on the list.
    return depcxrsume(session);
}

// Runs the enabled triggers of location kind 1, which deatrtest does not pick at any line. Their
// wish to stop is not passed on, and the first one that returns an error keeps the later ones from
// running.
uint32_t deacxenter(ca_context *c, dea_context *ac)
{
    for (int32_t i = 0; i < dei_count(c, ac->actions); ++i) {
        auto *a = reinterpret_cast<dea_action *>(calpitem(c, ac->actions, i));
        int32_t stop = 0;
        if (a->kind == 1 && a->enabled && a->location_kind == 1)
            if (const uint32_t status = deatrexecute(c, a, &stop))
                return status;
    }
    return 0;
}

// Runs a unit to its end in an execution of its own. The exception number is filled in only when
// the run ends by an exception with no error on the stack; in the other cases it stays 0.
uint32_t deacxruntrig(ca_context *c, dea_context *ac, dep_progunit *unit, int32_t *exception)
{
    *exception = 0;
    dep_session *s = ac->session;
    dep_execution *e = depxccreate(c, s, nullptr);
    if (!e)
        return caxercode(c);
    uint32_t result = depxcinit(c, e, unit);
    if (!result) {
        // Marked before the first depxcrun. The line hook leaves private runs alone; without this
        // a trigger before every line would set itself off from its own code.
        depxcprivate(e);
        bool suspended = false;
        uint32_t ran = depxcrun(c, e);
        // A result of 1 means the run was suspended. It is run on until it ends, so that it can be
        // destroyed, and is then reported as suspended even if it finished well.
        while (ran == 1) {
            suspended = true;
            ran = depxcrun(c, e);
        }
        if (suspended) {
            caxer0push(c, TRIGGER_SUSPENDED);
            result = TRIGGER_SUSPENDED;
        } else if (ran == 2) {
            // The count of errors tells an error from a bare exception, so it must hold the
            // trigger's own errors only. deatrexecute sees to that by saving the caller's stack
            // first.
            result = caxernerrors(c) ? caxercode(c) : EXCEPTION_LEFT;
            if (result == EXCEPTION_LEFT) {
                depxc_request r{};
                r.mask = 0x2;
                if (depxcget(c, e, &r) == 0)
                    *exception = r.exception;
            }
        }
    }
    // Reached whether the start, the run or neither failed, so the execution does not outlive this
    // call.
    depxcdestroy(c, e);
    return result;
}

uint32_t deaacinit(ca_context *c, dea_action *a, deaac_request *r)
{
    // Both bits are needed: a mask of 0x21 leaves 0x1 after the test and is refused. new_action
    // adds 0x4 itself, so its callers have to supply the context.
    if ((r->mask & 0x5) != 0x5 || !r->context) {
        caxer0push(c, BAD_ACTION);
        return BAD_ACTION;
    }
    a->context = r->context;
    a->kind = r->kind;
    a->enabled = (r->mask & 0x20) ? r->enabled : 1;
    // Taken before the action joins the list, so that its own number field plays no part in the
    // search.
    a->number = deacxidgen(c, r->context);
    if (!(a->observers = calpcreate(c, 0, nullptr)))
        return caxercode(c);
    if (calpinsert(c, r->context->actions, -2, reinterpret_cast<uintptr_t>(a))) {
        caobldestroy(c, a->observers);
        return caxercode(c);
    }
    // On failure the list entry and the observers are taken back in turn, and the caller is left
    // with plain memory to free.
    if (const uint32_t status = deacxupdate(c, r->context)) {
        calpfdelete(c, r->context->actions, reinterpret_cast<uintptr_t>(a));
        caobldestroy(c, a->observers);
        return status;
    }
    return 0;
}

uint32_t deaacget(ca_context *, dea_action *a, deaac_request *r)
{
    if (r->mask & 0x1)
        r->context = a->context;
    if (r->mask & 0x4)
        r->kind = a->kind;
    if (r->mask & 0x8)
        r->number = a->number;
    if (r->mask & 0x10)
        r->observers = a->observers;
    if (r->mask & 0x20)
        r->enabled = a->enabled;
    return 0;
}

uint32_t deaacset(ca_context *c, dea_action *a, deaac_request *r)
{
    // Only the enabled flag can be changed; the other bits of the request are ignored.
    if (!(r->mask & 0x20))
        return 0;
    a->enabled = r->enabled ? 1 : 0;
    if (const uint32_t status = deacxupdate(c, a->context))
        return status;
    // Sent after the runtime has the new lines. Observers get 4 when the action is now enabled and
    // 8 when it is disabled, even if it was so before.
    return caoblnotify(c, a->observers, reinterpret_cast<uintptr_t>(a), a->enabled ? 4 : 8);
}

uint32_t deaacdestroy(ca_context *c, dea_action *a)
{
    if (!a)
        return 0;
    // Kept aside because the action is freed before deacxupdate needs its context.
    dea_context *ac = a->context;
    // Observers are told first, with event 2, while the action and its units can still be read.
    caoblnotify(c, a->observers, reinterpret_cast<uintptr_t>(a), 2);
    if (ac->actions)
        calpfdelete(c, ac->actions, reinterpret_cast<uintptr_t>(a));
    if (ac->reason == a)
        ac->reason = nullptr;
    if (a->unit && a->unit->fields.observers)
        caobremove(c, a->unit->fields.observers, reinterpret_cast<uintptr_t>(a));
    // The pointer is cleared and the observer taken off before the unit is destroyed. Otherwise
    // the unit's going would call unit_gone for this same action and destroy it a second time.
    if (dep_progunit *hidden = a->hidden) {
        a->hidden = nullptr;
        if (hidden->fields.observers)
            caobremove(c, hidden->fields.observers, reinterpret_cast<uintptr_t>(a));
        deppudestroy(c, hidden);
    }
    dep_free(c, a->text);
    caobldestroy(c, a->observers);
    dep_free(c, a);
    // Comes last, when the action is off the list, so that its line drops out of the map, and the
    // hook too if no other action needs it.
    return deacxupdate(c, ac);
}

dea_action *deaacfind(ca_context *c, dea_context *ac, int32_t number)
{
    for (int32_t i = 0; i < dei_count(c, ac->actions); ++i) {
        auto *a = reinterpret_cast<dea_action *>(calpitem(c, ac->actions, i));
        // The step is not to be found by number; it is reached through the context only.
        if (a->number == number && a->kind != 5)
            return a;
    }
    return nullptr;
}

uint32_t deaaccnotify(ca_context *c, dea_action *a)
{
    // The action is whole now, its line too: the runtime's lines follow.
    if (const uint32_t status = deacxupdate(c, a->context))
        return status;
    // Event 1 goes to the observers of the context, while the later events 2, 4 and 8 go to those
    // of the action itself.
    return caoblnotify(c, a->context->observers, reinterpret_cast<uintptr_t>(a), 1);
}

// ---- Breakpoints

dea_action *deabpcreate(ca_context *c, deaac_request *common, deabp_request *r)
{
    // Bits 0x1 and 0x2, the unit and the line, must both be given.
    if ((r->mask & 0x3) != 0x3 || !r->unit) {
        caxer0push(c, BAD_BREAKPOINT);
        return nullptr;
    }
    // A line the unit cannot stop at takes no number.
    if (deppuverifyline(c, r->unit, static_cast<uint32_t>(r->line)))
        return nullptr;
    dea_action *a = new_action(c, common, 0);
    if (!a)
        return nullptr;
    a->unit = r->unit;
    a->line = r->line;
    // Has to follow the setting of a->unit, which it reads. From here on the breakpoint goes when
    // its unit goes.
    watch_unit(c, a);
    deaaccnotify(c, a);
    return a;
}

uint32_t deabpget(ca_context *, dea_action *a, deabp_request *r)
{
    if (r->mask & 0x1)
        r->unit = a->unit;
    if (r->mask & 0x2)
        r->line = a->line;
    return 0;
}

int32_t deabptest(ca_context *, dea_action *a, dep_progunit *unit, int32_t line)
{
    // Units are compared by pointer, so a unit of the same name in another namespace does not
    // match.
    return a->enabled && a->unit == unit && a->line == line ? 1 : 0;
}

uint32_t deabpenter(ca_context *c, dea_action *a)
{
    dep_session *s = a->context->session;
    const std::string name = dea_unit_name(c, a->unit, 30);
    const char *texts[1] = {name.c_str()};
    const int32_t numbers[2] = {a->number, a->line};
    return deiinprintf(c, static_cast<dei_instance *>(dep_cx(s)->interpreter), BREAKPOINT_REACHED, texts, 1,
                       numbers, 2);
}

// ---- The step action

dea_action *deastcreate(ca_context *c, deaac_request *common, deast_request *r)
{
    dea_action *a = new_action(c, common, 5);
    if (!a)
        return nullptr;
    // Replaces the number deaacinit gave, which keeps the step out of the user's numbering. With
    // an empty request the rest falls back to kind 0 and a count of 1.
    a->number = 0;
    a->unit = (r->mask & 0x1) ? r->unit : nullptr;
    a->line = (r->mask & 0x2) ? r->line : 0;
    a->step_kind = (r->mask & 0x4) ? r->step_kind : 0;
    a->count = (r->mask & 0x8) ? r->count : 1;
    return a;
}

uint32_t deastget(ca_context *, dea_action *a, deast_request *r)
{
    if (r->mask & 0x1)
        r->unit = a->unit;
    if (r->mask & 0x2)
        r->line = a->line;
    if (r->mask & 0x4)
        r->step_kind = a->step_kind;
    if (r->mask & 0x8)
        r->count = a->count;
    return 0;
}

// The kind must be handled before the count, because for kind 2 the count is worked into the depth
// recorded here. Passing a new count for kind 2 without bit 0x4 would start from the depth left by
// the last call.
uint32_t deastset(ca_context *c, dea_action *a, deast_request *r)
{
    dep_session *s = a->context->session;
    if (r->mask & 0x1)
        a->unit = r->unit;
    if (r->mask & 0x2)
        a->line = r->line;
    if (r->mask & 0x4) {
        a->step_kind = r->step_kind;
        if (a->step_kind == 1 || a->step_kind == 2) {
            const int32_t depth = current_depth(c, s);
            if (depth < 0)
                return caxercode(c);
            a->depth = depth;
        }
    }
    if (r->mask & 0x8) {
        a->count = r->count;
        if (a->step_kind == 2) {
            // Kind 2 stops once the depth is below a->depth. From depth 5 a count of 1 keeps 5 and
            // stops at 4, and a count of 3 gives 3 and stops at 2. A count of 6 is more than there
            // is to leave and gives 0, which no depth is below, so the step does not stop.
            a->depth = a->count > a->depth ? 0 : a->depth - (a->count - 1);
            a->count = 1;
        }
    }
    return 0;
}

int32_t deasttest(ca_context *, dea_action *a, dep_progunit *unit, int32_t line)
{
    if (!a || !a->enabled)
        return 0;
    bool yes;
    // For kinds 1 and 2 every line is a hit; whether the depth fits is decided in deastexecute.
    if (a->step_kind == 1 || a->step_kind == 2) {
        yes = true;
    } else {
        yes = a->step_kind == 0 || (a->unit == unit && a->line == line);
        // With a count of 3 the first two matching lines only lower it to 2 and 1, and the third
        // is the hit and leaves 0. At 0 every match counts as a hit.
        if (yes && a->count > 0) {
            yes = a->count == 1;
            --a->count;
        }
    }
    // Keeps the place of the hit, which deastenter prints later.
    if (yes) {
        a->unit = unit;
        a->line = line;
    }
    return yes ? 1 : 0;
}

uint32_t deastexecute(ca_context *c, dea_action *a, int32_t *stop)
{
    *stop = 0;
    bool yes = false;
    // Kinds 0 and 3 were settled by deasttest, count included, so a hit is enough.
    if (a->step_kind == 0 || a->step_kind == 3) {
        yes = true;
    } else if (a->step_kind == 1 || a->step_kind == 2) {
        const int32_t depth = current_depth(c, a->context->session);
        if (depth < 0)
            return caxercode(c);
        if (a->step_kind == 2) {
            // Kind 1 passes over lines in deeper calls. With depth 4 recorded and a count of 2, a
            // line at depth 6 is ignored, one at 4 lowers the count to 1, and the next at 4 or
            // less stops.
            yes = a->depth > depth;
        } else if (a->depth >= depth) {
            if (a->count > 1) {
                --a->count;
                // The remaining steps are measured from the present depth, so after a return to
                // depth 3 lines at 4 no longer count.
                a->depth = depth;
            } else {
                yes = true;
            }
        }
    }
    if (yes) {
        // A step serves once. Going through deaacset rather than clearing the flag also takes the
        // every-line hook away and tells the observers.
        deaac_request off{};
        off.mask = 0x20;
        off.enabled = 0;
        if (const uint32_t status = deaacset(c, a, &off))
            return status;
        *stop = 1;
    }
    return 0;
}

uint32_t deastenter(ca_context *c, dea_action *a)
{
    // Without a recorded place there is nothing to print, and that is not an error.
    if (!a->unit)
        return 0;
    dep_session *s = a->context->session;
    const std::string name = dea_unit_name(c, a->unit, 30);
    const char *texts[1] = {name.c_str()};
    const int32_t numbers[1] = {a->line};
    return deiinprintf(c, static_cast<dei_instance *>(dep_cx(s)->interpreter), STEP_REACHED, texts, 1, numbers, 1);
}

// ---- Debug triggers

dea_action *deatrcreate(ca_context *c, deaac_request *common, deatr_request *r)
{
    // Location and text must both be given. Location 0 is every line, 1 is what deacxenter runs,
    // and 2 is one line of a unit and so needs the unit.
    if ((r->mask & 0x3) != 0x3 || !r->text || r->location_kind < 0 || r->location_kind > 2 ||
        (r->location_kind == 2 && !r->unit)) {
        caxer0push(c, BAD_TRIGGER);
        return nullptr;
    }
    if (r->location_kind == 2 && deppuverifyline(c, r->unit, static_cast<uint32_t>(r->line)))
        return nullptr;
    const size_t length = (r->mask & 0x4) ? r->length : std::strlen(r->text);
    char *text = dep_strdup(c, std::string(r->text, length).c_str());
    if (!text)
        return nullptr;
    dea_action *a = new_action(c, common, 1);
    if (!a) {
        // The copy belongs to the action only after the assignment below; until then it has to be
        // freed here. Later failures leave it to deaacdestroy.
        dep_free(c, text);
        return nullptr;
    }
    a->text = text;
    a->location_kind = r->location_kind;
    // The hidden unit is named after the action's number, so that no two triggers clash.
    dep_session *s = common->context->session;
    const std::string format = dep_message_text(c, s, TRIGGER_NAME, 30);
    const int64_t number = a->number;
    std::string name = dep_format(format.c_str(), nullptr, 0, &number, 1);
    if (name.size() > 30)
        name.resize(30);
    deppu_request u{};
    u.mask1 = 0x1 | 0x4000;
    u.main_text = a->text;
    u.main_length = static_cast<uint32_t>(length);
    u.name = const_cast<char *>(name.c_str());
    u.name_length = static_cast<uint32_t>(name.size());
    a->hidden = deppucreate(c, s, &u);
    if (!a->hidden || deppucompile(c, a->hidden) != 0) {
        // The compiler's messages belong to the hidden unit, so they are printed before
        // deaacdestroy destroys it.
        if (a->hidden)
            deppuprintmsgs(c, a->hidden);
        deaacdestroy(c, a);
        // A caller that gets null must find an error on the stack, so one is pushed if compiling
        // left none.
        if (!caxernerrors(c))
            caxer0push(c, BAD_TRIGGER);
        return nullptr;
    }
    watch(c, a, a->hidden);
    if (r->location_kind == 2) {
        a->unit = r->unit;
        a->line = r->line;
        watch_unit(c, a);
    }
    deaaccnotify(c, a);
    return a;
}

uint32_t deatrget(ca_context *c, dea_action *a, deatr_request *r)
{
    if (r->mask & 0x1) {
        r->location_kind = a->location_kind;
        r->unit = a->unit;
        r->line = a->line;
    }
    // The text is a fresh copy for the caller to free, and its length comes with it. Bit 0x4 alone
    // gives the length without a copy.
    if (r->mask & 0x2) {
        r->text = a->text ? dep_strdup(c, a->text) : nullptr;
        r->length = a->text ? static_cast<uint32_t>(std::strlen(a->text)) : 0;
    } else if (r->mask & 0x4) {
        r->length = a->text ? static_cast<uint32_t>(std::strlen(a->text)) : 0;
    }
    return 0;
}

int32_t deatrtest(ca_context *, dea_action *a, dep_progunit *unit, int32_t line)
{
    if (!a->enabled)
        return 0;
    // Location 1 matches no line, so such a trigger runs through deacxenter alone.
    return a->location_kind == 0 || (a->location_kind == 2 && a->unit == unit && a->line == line) ? 1 : 0;
}

// Runs the trigger's hidden unit and asks for a stop only if it ended with the break exception.
// Any other failure is printed and the session's run goes on; it does not become this function's
// result.
uint32_t deatrexecute(ca_context *c, dea_action *a, int32_t *stop)
{
    *stop = 0;
    if (!a->hidden)
        return 0;
    // The trigger's own errors are the user's to read, not the stopped run's.
    if (caxersavestack(c))
        return caxercode(c);
    int32_t exception = 0;
    if (deacxruntrig(c, a->context, a->hidden, &exception)) {
        if (exception == kDeaBreakException)
            *stop = 1;
        else
            deperperrors(c, a->context->session, 1);
    }
    // Reached on every path after the save, so the saved errors come back whatever the trigger
    // did.
    return caxerrestorestack(c);
}

uint32_t deatrenter(ca_context *c, dea_action *a)
{
    dep_session *s = a->context->session;
    auto *in = static_cast<dei_instance *>(dep_cx(s)->interpreter);
    dep_progunit *unit = nullptr;
    int32_t line = 0;
    deiin_request r{};
    r.mask = 0x2000;
    if (deiinget(c, in, &r) == 0) {
        unit = r.stop_unit;
        line = r.stop_line;
    }
    const std::string name = dea_unit_name(c, unit, 30);
    const char *texts[1] = {name.c_str()};
    const int32_t numbers[2] = {a->number, line};
    return deiinprintf(c, in, TRIGGER_REACHED, texts, 1, numbers, 2);
}
