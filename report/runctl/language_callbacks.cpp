// How the runtime answers the language environment: its window events (help, the main
// window hidden and shown again), the switch of callback modes while a unit's run is stopped
// and resumed, its yes/no questions, its request to open a unit's editor, the compiler's size
// check; and the shell's document windows of report modules as they open and close.
#include <cstdio>
#include <cstring>
#include <string>

#include "bridge.h"
#include "definition.h"
#include "dep.h"
#include "kolvane.h"
#include "runctl.h"

namespace {

constexpr uint32_t kYesNoQuestion = 0x19292b01u, kOpenEditor = 0x1928fb00u;

// Yields null both without a run and for a run that has no dialog services, so callers need only
// one test before using a service.
run_dialog_services *shell(run_context *rc) { return rc ? rc->dialogs : nullptr; }

}  // namespace

uint32_t qroenv_window_event(ca_context *, uintptr_t, uint32_t event, uintptr_t window, uintptr_t run)
{
    auto *rc = reinterpret_cast<run_context *>(run);
    // While one of the run's interpreter windows shows, the environment's questions are asked.
    if (qro_bridge *b = rc ? rc->bridge : nullptr; b && (event == 1 || event == 2))
        for (ui_window *w : b->interpreter_windows)
            if (w && window == reinterpret_cast<uintptr_t>(w))
                b->interpreter_open = event == 1 ? 1 : 0;
    run_dialog_services *s = shell(rc);
    // This return also covers a null run: shell() gives null for it, so rc can be dereferenced
    // freely below.
    if (!s)
        return 0;
    if (event == 8 && s->help_open)
        s->help_open(rc);
    ut_context *tk = static_cast<ut_context *>(rc->store_context);
    // Only the run's own main window counts here. Event 1 goes to uiwnhi and event 2 to uiwnsh,
    // and an event for another window falls through with no effect.
    if (s->main_window && window == reinterpret_cast<uintptr_t>(s->main_window) && tk) {
        if (event == 1)
            uiwnhi(tk, s->main_window);
        else if (event == 2)
            uiwnsh(tk, s->main_window);
    }
    return 0;
}

// Swaps the callback modes around a stop. The data argument is a heap record holding the run and
// two modes: event 2 installs mode_stopped, event 8 installs mode_resumed, and event 32 ends the
// record's life.
uint32_t qroenv_mode_event(ca_context *, uintptr_t, uint32_t event, uintptr_t execution, uintptr_t data)
{
    auto *record = reinterpret_cast<qroenv_mode_switch *>(data);
    run_context *rc = record->rc;
    // Handled before the module test, so the record is freed even when the run has no current
    // module. The run was copied out first because the free needs it.
    if (event == 32) {
        rmem_free(rc, record);
        return 0;
    }
    if (!rc->current_module)
        return 0;
    auto *exec = reinterpret_cast<dep_execution *>(execution);
    depxc_request info{};
    info.mask = 0x001 | 0x010;
    if (depxcget(rc->ca, exec, &info) != 0)
        return 0;
    int32_t previous = 0;
    if (event == 2) {
        // The mode is switched before the breakpoint is traced. The earlier mode comes back in
        // previous but is not used, as the resume takes its mode from the record.
        qroenv_switch_callbacks(rc, info.session, record->mode_stopped, &previous);
        if (trc_active(rc) && (rc->trace->options & TRC_OPT_BRK) && info.unit) {
            char *name = nullptr;
            deppugname(rc->ca, info.session, info.unit, &name);
            // The unit borrows the name's pointer, so the name may be freed only after the trace
            // entry is written. A missing name is traced as an empty string.
            const rt_program_unit unit{name ? name : "", 0};
            if (trc_write_breakpoint(rc, &unit) != 0 && !(rc->pending_flags & ERR_PENDING_SHOWN))
                err_report_pending(rc);
            depcxtfree(rc->ca, 0, name);
        }
    } else if (event == 8) {
        qroenv_switch_callbacks(rc, info.session, record->mode_resumed, &previous);
    }
    return 0;
}

uint32_t qroenv_confirm_callback(ca_context *context, uintptr_t, run_context *rc, uint32_t request, int32_t mode,
                                 const char *text, int32_t *answer)
{
    // Any other request is answered with 1 without asking the user.
    if (request != kYesNoQuestion) {
        *answer = 1;
        return 0;
    }
    // Nobody to ask: the answer stays as it was.
    if (!shell(rc) || !shell(rc)->main_window)
        return 0;
    char *stored = nullptr;
    uint32_t length = 0;
    dep_session *session = rc->bridge ? rc->bridge->session : nullptr;
    // A failed lookup leaves the answer untouched, and the error is both made pending on the run
    // and returned.
    if (uint32_t e = depstfind(context, session, 2, request, &stored, &length)) {
        err_set_pending(rc, ERR_KIND_COMMON_CODED, e);
        return e;
    }
    // Room for 80 characters and the terminator; snprintf cuts a longer question, so one of 95
    // characters keeps its first 80.
    char question[81];
    if (mode && text)
        std::snprintf(question, sizeof question, stored ? stored : "%s", text);
    else
        std::snprintf(question, sizeof question, "%s", stored ? stored : "");
    // The stored text can go now, since the question holds its own copy. Only an alert result of 1
    // gives the answer 1; every other result gives 0.
    depcxtfree(context, 0, stored);
    *answer = fe_alert(rc, 2, 0, question, 20100, 20101, 0, 1, 0, nullptr) == 1 ? 1 : 0;
    return 0;
}

void qroenv_open_editor_callback(void *, void *unit, uint32_t request, int32_t)
{
    // The arguments used here carry no run, so the current one is looked up, and shell() copes if
    // there is none.
    run_context *rc = run_current();
    if (request == kOpenEditor && shell(rc) && shell(rc)->program_unit_editor)
        shell(rc)->program_unit_editor(rc, unit);
}

int32_t rsvc_enable_compiler_sizecheck(run_context *rc)
{
    run_dialog_services *s = shell(rc);
    if (s && s->install_language_callbacks)
        s->install_language_callbacks(rc, qroenv_confirm_callback, qroenv_open_editor_callback);
    // Sent only for program type 1. The interpreter's result is ignored, and the function returns
    // 0 either way.
    if (rc->program_type == 1 && s && s->interpret)
        s->interpret(rc, nullptr, ".ENABLE COMPILER SIZECHECK");
    caxerclear(rc->ca);
    return 0;
}

// Builds the record for a module's window, makes it current and appends it to the run's list. The
// module stays locked for as long as the record lives; shell_close_object_windows undoes both.
shell_document *shell_open_document_window(run_context *rc, defhandle *module)
{
    run_dialog_services *s = shell(rc);
    auto *document = static_cast<shell_document *>(rmem_alloc(rc, sizeof(shell_document)));
    if (!document) {
        err_pending_from_common_area(rc);
        return nullptr;
    }
    *document = shell_document{};
    document->rc = rc;
    document->module = module;
    document->definition = defmem_lock(rc, module);
    // The shell can refuse the document with a nonzero result. This happens before the run's
    // pointers or list change, so releasing the lock and the record is enough to back out.
    if (s && s->set_current_document && s->set_current_document(rc, document) != 0) {
        defmem_unlock(rc, module);
        rmem_free(rc, document);
        return nullptr;
    }
    rc->current_document = document;
    run_set_current_module_parts(rc, module);
    document->windows = calpcreate(rc->ca, 0, nullptr);
    // The run's list is created with the first document and destroyed when the last one closes, so
    // a null list means that none are open.
    if (!rc->documents)
        rc->documents = calpcreate(rc->ca, 0, nullptr);
    document->window = s && s->window_for_document ? s->window_for_document(rc, document) : nullptr;
    // The item count serves as the insert position, which appends: with two documents listed, the
    // new one goes in at index 2.
    if (!document->windows || !rc->documents ||
        calpinsert(rc->ca, rc->documents, calpnitems(rc->ca, rc->documents), reinterpret_cast<uintptr_t>(document))) {
        err_pending_from_common_area(rc);
        return document;
    }
    if (document->window)
        calpinsert(rc->ca, document->windows, 0, reinterpret_cast<uintptr_t>(document->window));
    // Listeners are told last, when the document is already current and in the run's list.
    if (s && s->fire_listeners)
        s->fire_listeners(rc, 28, module);
    return document;
}

int32_t shell_close_object_windows(run_context *rc, defhandle *module)
{
    run_dialog_services *s = shell(rc);
    shell_document *document = nullptr;
    const int32_t count = rc->documents ? calpnitems(rc->ca, rc->documents) : 0;
    int32_t at = 0;
    // The loop increments once more after a match, so the found index is at - 1: a match at index
    // 2 leaves at as 3, and the delete below removes item 2.
    for (; at < count && !document; ++at) {
        auto *d = reinterpret_cast<shell_document *>(calpitem(rc->ca, rc->documents, at));
        if (d->module == module)
            document = d;
    }
    if (!document) {
        // The shell knows no window of the module (the toolkit's code of a missing object).
        err_set_pending(rc, ERR_KIND_TOOLKIT, 17);
        return 17;
    }
    if (document->window && s && s->destroy_window)
        s->destroy_window(rc, document->window);
    if (calpdelete(rc->ca, rc->documents, at - 1))
        err_pending_from_common_area(rc);
    // Both pointers are cleared before the record is freed, or the run would keep pointing at
    // released memory.
    if (rc->last_document == document)
        rc->last_document = nullptr;
    if (rc->current_document == document)
        rc->current_document = nullptr;
    calpdestroy(rc->ca, document->windows);
    // Balances the lock taken when the document was opened.
    defmem_unlock(rc, module);
    rmem_free(rc, document);
    if (calpnitems(rc->ca, rc->documents) == 0) {
        calpdestroy(rc->ca, rc->documents);
        rc->documents = nullptr;
    }
    return 0;
}
