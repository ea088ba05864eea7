// The compile cursor: compiles the units of an open library, a namespace or a list one step at
// a time, for a host that shows its progress (a percentage and the step's text); and the
// observer calls of the common area under the program model's names.
//
// Entry points: deplccreate, deplcget, deplcresume, deplcdestroy; depobcreate, depobget,
// depobset, depobdestroy, depobnotify, depoblnotify, depobldestroy, depobappend, depobremove,
// depobfind.
//
// Without the compile-only flag the cursor first invalidates every unit (units the host keeps
// of its own are put aside in a session that has them, and destroyed at the end of that pass),
// then compiles those without code.
#include "model_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

// Between calls the cursor stands one step ahead: current and step describe the work the next
// deplcresume will do, and done counts the steps behind it. The lists units and deferred belong to
// the cursor; library, ns and given are kept only to be handed back by deplcget.
struct dep_compile_cursor {
    dep_session *session;
    dep_open_library *library;
    ca_list *units;  // the copy walked
    int32_t count;
    int32_t total, done, next;
    int32_t mode;    // 0 the invalidate pass, 1 the compile pass
    char step[128];
    dep_progunit *current;
    dep_namespace *ns;
    ca_list *given;
    ca_list *deferred;
};

namespace {

enum : uint32_t { kCompileStep = 0x191EB101u, kInvalidateStep = 0x191EB102u };

// Chooses the unit for the next step and writes its text, moving to the compile pass when the
// invalidate pass has run through the copy. Once done reaches total it returns at once, so step
// keeps the text of the last step.
void prepare(ca_context *c, dep_compile_cursor *k)
{
    if (k->done >= k->total)
        return;
    if (k->next >= k->count) {
        // With no unit left to compile, current stays on the last one. Total is not lowered when
        // host units drop out: of 3 units with one put aside, total stays 6 and the sixth step
        // meets the last unit again, passing over it if it has code.
        if (k->mode == 1)
            return;
        dep_session_context *cx = dep_cx(k->session);
        if (cx->flags & DEPCX_HOST_UNITS) {
            for (int32_t i = 0; i < calpnitems(c, k->deferred); ++i) {
                auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, k->deferred, i));
                // The unit leaves the copy before it is destroyed, so the compile pass cannot
                // reach a freed unit.
                calpfdelete(c, k->units, reinterpret_cast<uintptr_t>(u));
                deppudestroy(c, u);
            }
            k->count = calpnitems(c, k->units);
            calpdestroy(c, k->deferred);
            k->deferred = nullptr;
        }
        k->mode = 1;
        k->next = 0;
        // If every unit was put aside, current points at a destroyed unit; setting done to total
        // keeps deplcresume from touching it.
        if (k->count == 0) {
            k->done = k->total;
            return;
        }
    }
    k->current = reinterpret_cast<dep_progunit *>(calpitem(c, k->units, k->next++));
    k->step[0] = '\0';
    // A unit that already has code still counts as a step, but with an empty text.
    if (k->mode == 1 && k->current->fields.compiled)
        return;
    const char *format = dep_text(dep_cx(k->session), k->mode == 1 ? kCompileStep : kInvalidateStep);
    const std::string name = std::string(dep_unit_name(c, k->current)).substr(0, 30);
    const char *kind = depputname(c, k->session, dep_unit_kind(k->current));
    const char *texts[] = {kind ? kind : "", name.c_str()};
    const std::string text = format ? dep_format(format, texts, 2, nullptr, 0) : std::string(texts[0]) + " " + name;
    std::snprintf(k->step, sizeof k->step, "%s", text.c_str());
}

}  // namespace

// The first source bit found wins, in the order library (0x1), namespace (0x10), list (0x20); a
// request with none of them gets null.
dep_compile_cursor *deplccreate(ca_context *c, dep_session *s, deplc_request *r)
{
    ca_list *source = nullptr;
    dep_namespace *ns = nullptr;
    if (r->mask & 0x1) {
        depol_request q{};
        q.mask = 0x1;
        if (depolget(c, r->library, &q))
            return nullptr;
        ns = q.ns;
    } else if (r->mask & 0x10) {
        ns = r->ns;
    } else if (r->mask & 0x20) {
        source = r->units;
    } else {
        return nullptr;
    }
    if (ns) {
        depns_request q{};
        q.mask = 0x20;
        if (depnsget(c, ns, &q))
            return nullptr;
        source = q.units;
    }
    auto *k = static_cast<dep_compile_cursor *>(dep_alloc(c, sizeof(dep_compile_cursor)));
    if (!k)
        return nullptr;
    k->session = s;
    k->library = (r->mask & 0x1) ? r->library : nullptr;
    k->ns = ns;
    k->given = (r->mask & 0x20) ? r->units : nullptr;
    // The end of the invalidate pass deletes from this list, so a copy keeps the source list as it
    // was.
    k->units = source ? calpcpy(c, source) : calpcreate(c, 0, nullptr);
    k->deferred = calpcreate(c, 10, nullptr);
    if (!k->units || !k->deferred) {
        deplcdestroy(c, k);
        return nullptr;
    }
    k->count = calpnitems(c, k->units);
    const bool compile_only = (r->mask & 0x40) && r->compile_only;
    // Four units make 8 steps with both passes, or 4 with compile-only.
    k->total = compile_only ? k->count : 2 * k->count;
    k->mode = compile_only ? 1 : 0;
    // The first step is prepared here, so deplcget has a text to show before any deplcresume.
    prepare(c, k);
    return k;
}

uint32_t deplcget(ca_context *, dep_compile_cursor *k, deplc_request *r)
{
    // The division drops the fraction, so 1 step of 3 gives 33; a cursor without units reads 100.
    if (r->mask & 0x2)
        r->percentage = k->total ? k->done * 100 / k->total : 100;
    const uint32_t length = static_cast<uint32_t>(std::strlen(k->step));
    if ((r->mask & 0xC) == 0xC) {
        if (r->step && r->step_length)
            std::snprintf(r->step, r->step_length, "%s", k->step);
    } else if (r->mask & 0x8) {
        r->step_length = length;
    } else if (r->mask & 0x4) {
        // This is the cursor's own buffer: the next deplcresume may overwrite it and deplcdestroy
        // frees it.
        r->step = k->step;
        r->step_length = length;
    }
    if (r->mask & 0x1)
        r->library = k->library;
    if (r->mask & 0x10)
        r->ns = k->ns;
    if (r->mask & 0x20)
        r->units = k->given;
    return 0;
}

uint32_t deplcresume(ca_context *c, dep_compile_cursor *k)
{
    if (k->done >= k->total)
        return 0;
    dep_session_context *cx = dep_cx(k->session);
    dep_progunit *u = k->current;
    uint32_t failed = 0;
    if (k->mode == 1) {
        if (!u->fields.compiled) {
            // The interpreter switch is off only while the unit compiles and is put back whether
            // or not that succeeds.
            const uint32_t saved = cx->interpreter_switch;
            cx->interpreter_switch = 0;
            // Only a result of 2 is a failure; if no error code was pushed, 2 itself is returned
            // so that the failure is not read as success.
            if (deppucompile(c, u) == 2)
                failed = caxercode(c) ? caxercode(c) : 2;
            cx->interpreter_switch = saved;
        }
    } else if ((cx->flags & DEPCX_HOST_UNITS) && u->fields.host_flag) {
        // Host units are only collected here, because the copy is still being walked; prepare
        // destroys them.
        if (calpinsert(c, k->deferred, -2, reinterpret_cast<uintptr_t>(u)))
            failed = caxercode(c);
    } else if (deppuinvalidate(c, u, 0, 0)) {
        failed = caxercode(c);
    }
    if (failed) {
        // A failure ends the cursor: later calls of deplcresume return 0 and the percentage reads
        // 100, so the host must heed this return value.
        k->done = k->total;
        return failed;
    }
    ++k->done;
    prepare(c, k);
    return 0;
}

uint32_t deplcdestroy(ca_context *c, dep_compile_cursor *k)
{
    if (!k)
        return 0;
    if (k->units)
        calpdestroy(c, k->units);
    if (k->deferred)
        calpdestroy(c, k->deferred);
    dep_free(c, k);
    return 0;
}

ca_observer *depobcreate(ca_context *c, const caob_attributes *a) { return caobcreate(c, a); }
uint32_t depobget(ca_context *c, ca_observer *o, caob_attributes *a) { return caobget(c, o, a); }
uint32_t depobset(ca_context *c, ca_observer *o, const caob_attributes *a) { return caobset(c, o, a); }
uint32_t depobdestroy(ca_context *c, ca_observer *o) { return caobdestroy(c, o); }
uint32_t depobnotify(ca_context *c, ca_observer *o, uintptr_t argument, uint32_t events)
{
    return caobnotify(c, o, argument, events);
}
uint32_t depoblnotify(ca_context *c, ca_list *l, uintptr_t argument, uint32_t events)
{
    return caoblnotify(c, l, argument, events);
}
uint32_t depobldestroy(ca_context *c, ca_list *l) { return caobldestroy(c, l); }
uint32_t depobappend(ca_context *c, ca_list *l, const caob_attributes *a) { return caobappend(c, l, a); }
uint32_t depobremove(ca_context *c, ca_list *l, uintptr_t key) { return caobremove(c, l, key); }
uint32_t depobfind(ca_context *c, ca_list *l, const caob_attributes *a, ca_observer **o) { return caobfind(c, l, a, o); }
