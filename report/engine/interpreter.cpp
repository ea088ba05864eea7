// The interpreter of the run's language environment: its context over the run's session and
// toolkit, its windows for runs and for the editor, the title the windows show and the run's
// answers to the environment's confirmation requests.
//
// Entry points: qroenv_create_interpreter, qroenv_load_interpreter, qroenv_interpreter_title,
// qroenv_confirm, qroenv_destroy_interpreter.
#include "bridge.h"

#include "definition.h"
#include "deu.h"
#include "k25_messages.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Requests the environment answers itself: the one confirmed without asking and the three
// name clashes of a unit being made or applied.
constexpr uint32_t kConfirmedRequest = 421414785u;
// Both bounds belong to the range, so 421460481, 421460482 and 421460483 are the clashes.
constexpr uint32_t kFirstClash = 421460481u, kLastClash = 421460483u;

// Hands the errors of the common area to the run and returns their code. A stack without a code
// gives 0x102ED601, because callers take 0 as success.
uint32_t failed_from_common_area(run_context *rc)
{
    const uint32_t code = caxercode(rc->ca);
    err_pending_from_common_area(rc);
    return code ? code : 0x102ED601u;
}

}  // namespace

// The environment passes back the run it was given as title_module_data. The title part is empty
// without a run or a current module, and a name longer than DEUCX_TITLE_PART - 1 bytes is cut.
void qroenv_interpreter_title(deu_context *, char *buffer, uintptr_t data)
{
    auto *rc = reinterpret_cast<run_context *>(data);
    const std::string name = rc && rc->current_module ? defmod_name_text(rc, rc->current_module) : std::string();
    std::snprintf(buffer, DEUCX_TITLE_PART, "%s", name.c_str());
}

// The return value tells whether the request could be handled, while the decision itself goes to
// *answer: 1 for yes, 0 for no. `data` must be the run, since it is used here without a null
// check.
uint32_t qroenv_confirm(ca_context *context, dep_session *session, uintptr_t data, uint32_t message, int32_t count,
                        const char *const *arguments, int32_t *answer)
{
    auto *rc = reinterpret_cast<run_context *>(data);
    if (message == kConfirmedRequest) {
        *answer = 1;
        return 0;
    }
    *answer = 0;
    // A clash is answered no without asking; only a run with caller_mode 1 also reports that the
    // unit is not compiled.
    if (message >= kFirstClash && message <= kLastClash) {
        if (rc->caller_mode == 1)
            err_report_message(rc, K25_PROGRAM_UNIT_IS_NOT_COMPILED, nullptr);
        return 0;
    }
    char *stored = nullptr;
    uint32_t length = 0;
    if (uint32_t e = depstfind(context, session, 2, message, &stored, &length)) {
        err_set_pending(rc, ERR_KIND_COMMON_CODED, e);
        return e;
    }
    char question[256];
    uint32_t e = 0;
    // Text without arguments is copied through "%s", so a percent sign in it is not read as a
    // format.
    if (count > 0 && arguments && arguments[0])
        e = dexstprintf(context, question, sizeof question, stored ? stored : "", arguments, count, nullptr, 0);
    else
        std::snprintf(question, sizeof question, "%s", stored ? stored : "");
    // The question is already in its own buffer, so the stored text is released here, ahead of
    // both the error return and the dialog.
    depcxtfree(context, 0, stored);
    if (e) {
        err_set_pending(rc, ERR_KIND_COMMON_CODED, e);
        return e;
    }
    qro_bridge *b = rc->bridge;
    // With no open interpreter or no alert to show, the answer stays 0 and the call still
    // succeeds.
    if (!b || !b->interpreter_open || !rc->dialogs || !rc->dialogs->alert)
        return 0;
    // Only a return of 1 from the alert counts as yes; any other value gives 0.
    const int32_t buttons[3] = {20100, 20101, 0};
    *answer = rc->dialogs->alert(rc, 2, question, buttons, 1) == 1 ? 1 : 0;
    return 0;
}

uint32_t qroenv_create_interpreter(run_context *rc, depcx_request *settings)
{
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || !b->session || !rc->store_context) {
        caxer0push(rc->ca, 0x102ED601u);
        return failed_from_common_area(rc);
    }
    // A repeated call succeeds at once and leaves `settings` as it came.
    if (b->interpreter)
        return 0;
    const char *title = msg_text(rc, K25_QUARRO_INTERPRETER);
    deucx_request r{};
    r.mask = 0x1 | 0x2 | 0x4 | 0x8000 | 0x10000 | 0x20000;
    r.session = b->session;
    r.toolkit = static_cast<ut_context *>(rc->store_context);
    r.host_data = reinterpret_cast<uintptr_t>(rc);
    r.product = const_cast<char *>(title ? title : "");
    r.product_length = static_cast<uint32_t>(std::strlen(r.product));
    r.title_module = qroenv_interpreter_title;
    r.title_module_data = reinterpret_cast<uintptr_t>(rc);
    // The environment loads its windows through the resource manager of the run's toolkit.
    const bool lent = !rc->ca->rem_context;
    if (lent)
        rc->ca->rem_context = rc->store_context;
    b->interpreter = deucxcreate(rc->ca, &r);
    // The loan is taken back here because qroenv_destroy_interpreter returns early when there is
    // no interpreter.
    if (lent && !b->interpreter)
        rc->ca->rem_context = nullptr;
    if (!b->interpreter)
        return failed_from_common_area(rc);
    b->interpreter_lent = lent ? 1 : 0;
    // Run control hears the windows of this interpreter shown and hidden and their help asked
    // for (its help file is where the environment shows a topic).
    if (rc->interpreter_observer) {
        deucx_request observed{};
        observed.mask = 0x200;
        caob_attributes a{};
        a.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        a.event_mask = 1 | 2 | 8;
        a.callback = rc->interpreter_observer;
        a.key = a.client = reinterpret_cast<uintptr_t>(rc);
        // The lookup can succeed and still give no observer list; that counts as a failure too.
        if (deucxget(b->interpreter, &observed) != 0 || !observed.observers ||
            caobappend(rc->ca, observed.observers, &a) != 0) {
            // The code is fetched before the teardown, so errors raised while destroying cannot
            // replace it.
            const uint32_t code = failed_from_common_area(rc);
            qroenv_destroy_interpreter(rc);
            return code;
        }
    }
    // Reached only once the interpreter stands. The bits are added to those the caller has already
    // set.
    settings->mask0 |= (1u << 18) | (1u << 19);
    settings->confirm = qroenv_confirm;
    settings->confirm_data = reinterpret_cast<uintptr_t>(rc);
    return 0;
}

// Needs qroenv_create_interpreter first. Each call loads one window: a nonzero for_runs gives the
// modal one in slot 1, zero the editor's in slot 0.
uint32_t qroenv_load_interpreter(run_context *rc, int32_t for_runs)
{
    qro_bridge *b = rc->bridge;
    if (!b || !b->interpreter) {
        caxer0push(rc->ca, 0x102ED601u);
        return failed_from_common_area(rc);
    }
    deuiw_request r{};
    r.mask = 0x20000 | 0x100000;
    r.client = reinterpret_cast<uintptr_t>(rc);
    r.modal = for_runs ? 1 : 0;
    ui_window *window = deuiwload(b->interpreter, &r);
    if (!window)
        return failed_from_common_area(rc);
    b->interpreter_windows[for_runs ? 1 : 0] = window;
    return 0;
}

// Windows go before the context they were loaded from. Without an interpreter nothing happens, so
// a second call is harmless.
void qroenv_destroy_interpreter(run_context *rc)
{
    qro_bridge *b = rc->bridge;
    if (!b || !b->interpreter)
        return;
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    for (ui_window *&window : b->interpreter_windows) {
        if (window && toolkit)
            deuiwdestroy(toolkit, window);
        window = nullptr;
    }
    deucxdestroy(b->interpreter);
    b->interpreter = nullptr;
    // From here on qroenv_confirm answers no instead of opening a dialog.
    b->interpreter_open = 0;
    // Only a resource manager lent by qroenv_create_interpreter is withdrawn; one that was already
    // in the common area stays.
    if (b->interpreter_lent)
        rc->ca->rem_context = nullptr;
    b->interpreter_lent = 0;
}
