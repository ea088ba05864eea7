// The document commands: save (a module never saved is saved as), save as into a file, the
// question asked before the current document's other windows close, the unsaved-changes
// question, revert, and closing the current document.
#include <cstring>
#include <strings.h>
#include <string>

#include "definition.h"
#include "definition_store.h"
#include "libraries.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "kolvane_dialogs.h"
#include "k25_messages.h"

namespace {

// A pending error counts here whether or not it has been shown; the shown mark is a separate bit.
bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

// Reports an error only while it is set and not marked shown, so the commands can end with this
// call on success and failure alike without repeating a message the user has seen.
void show_pending(run_context *rc)
{
    if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}

// The run context holds the toolkit context untyped in store_context, hence the cast.
ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

// Null both when the run has no shell and when the shell has no current document, so callers test
// one pointer for both.
shell_document_record *current_document(run_context *rc)
{
    return rc->ui_shell ? rc->ui_shell->current : nullptr;
}

// Values copied out of a module's record, so that callers can choose a case without holding the
// lock. The zero defaults are what a null module gives, and type 0 matches none of the cases
// below.
struct module_facts {
    int32_t type = 0;
    int32_t store_kind = 0;
    uint32_t modid = 0;
    bool changed = false;
};

module_facts facts_of(run_context *rc, defhandle *module)
{
    module_facts f;
    if (!module)
        return f;
    // The record pointer is used only between lock and unlock; every field needed is copied before
    // the unlock.
    const auto *m = static_cast<const defobj_module *>(defmem_lock(rc, module));
    f.type = m->module_type;
    f.store_kind = m->store_kind;
    f.modid = m->modid;
    f.changed = (m->h.flags & DEFF_CHANGED) != 0;
    defmem_unlock(rc, module);
    return f;
}

// The windows of a report that close with it without a question: its editors, its
// previewers and its parameter form.
bool closes_without_asking(int32_t kind)
{
    // Kind 105 lies in the gap between the two ranges, so a window of that kind does lead to the
    // question, while 104 and 106 do not.
    return (kind >= 100 && kind <= 104) || kind == 106 || kind == 107 || kind == 154 || kind == 155;
}

// Shows an alert with the document's name as its one argument and gives back the number of the
// answer. The callers take 1 as yes, 2 as no and 4 as cancel; a button passed as 0 is one the
// question does not offer. The display name is owned here and freed only after the alert has used
// it.
int32_t ask(run_context *rc, shell_document_record *document, int32_t message, int32_t yes, int32_t no,
            int32_t cancel, int32_t default_button)
{
    char *name = fe_object_display_name(rc, document);
    const char *arguments[1] = {name ? name : ""};
    const int32_t answer = fe_alert(rc, 2, message, nullptr, yes, no, cancel, default_button, 1, arguments);
    rmem_free(rc, name);
    return answer;
}

// The module opened from its store (1 the database: kinds in *type; 2 a file) as a document.
int32_t open_module_document(run_context *rc, int32_t store_kind, const char *name, int32_t type)
{
    // The request only borrows the name, which has to stay valid until the completion returns.
    const doc_open_request request{name, type};
    doc_open_completion(rc, &request, store_kind, nullptr);
    // The chooser closes whether or not the module opened: a failure was reported.
    return 1;
}

// The file chooser's callback. A missing or empty name gives 0 and opens nothing. A file name says
// nothing of the kind, so type 0 goes in and fe_open_module is given the chance to fill in the
// real one.
int32_t open_file_chosen(run_context *rc, const dlg_chosen_name *chosen, int32_t, void *)
{
    if (!chosen || !chosen->name || !*chosen->name)
        return 0;
    return open_module_document(rc, 2, chosen->name, 0);
}

// The database chooser's callback; here the record's mask goes along as the module type to open.
int32_t open_database_chosen(run_context *rc, const dlg_name_record *record, int32_t, void *)
{
    if (!record || !record->name || !*record->name)
        return 0;
    return open_module_document(rc, 1, record->name, record->mask);
}

// Unlike the two open callbacks, this one hands the result of the work itself back to the chooser.
int32_t run_only_file_chosen(run_context *rc, const dlg_chosen_name *chosen, int32_t, void *)
{
    if (!chosen || !chosen->name || !*chosen->name)
        return 0;
    const int32_t done = fe_generate_runonly_file(rc, chosen->name, nullptr, nullptr);
    show_pending(rc);
    return done;
}

int32_t save_as_database_chosen(run_context *rc, const dlg_name_record *record, int32_t, void *)
{
    return dlg_db_save_as(rc, record, 1);
}

// Wraps the chosen file name in a record so that both choosers end in dlg_db_save_as. A missing
// name becomes an empty one, which that method turns away before it writes.
int32_t save_as_file_chosen(run_context *rc, const dlg_chosen_name *chosen, int32_t, void *)
{
    dlg_name_record record{chosen && chosen->name ? chosen->name : "", 2};
    return dlg_db_save_as(rc, &record, 2);
}

// The module a revert reopens once its document is gone.
struct revert_request {
    run_context *rc;
    // Null until doc_revert has created the timer; the timer in turn carries this request as its
    // user data.
    ui_timer *timer;
    int32_t store_kind;
    int32_t type;
    uint32_t modid;
    // The name and the file are copies, because the document and module they come from are closed
    // before the timer runs.
    std::string name;
    std::string file;
};

// Second half of doc_revert: reopens the module from its store and puts it in a new document. It
// owns the request and deletes it at the end, whether or not the reopening worked. Events other
// than the timer's leave the request alone.
int revert_timer(ut_context *tk, ui_event *event, void *data)
{
    auto *request = static_cast<revert_request *>(data);
    if (!request || event->word[0] != UIEV_TIMER)
        return 0;
    run_context *rc = request->rc;
    // The timer is dealt with before anything is reopened, as its user data is the request deleted
    // below.
    uitmca(tk, request->timer);
    uitmd(tk, request->timer);
    // Errors left from before are dropped, so that what is shown at the end comes from the
    // reopening.
    rc->pending_flags = 0;
    // A database module is found by its name, a module in a file, binary or text, by the path
    // doc_revert composed.
    const char *where = request->store_kind == 1 ? request->name.c_str() : request->file.c_str();
    if (defhandle *module = defmod_open(rc, request->store_kind, where, request->modid, request->type)) {
        shell_document_record *document =
            request->type == 1 || request->type == 5
                ? doc_create_report_document(rc, module, request->name.c_str(), 0)
                : doc_create_module_document(rc, module, request->name.c_str());
        // The create methods leave the module open when they fail, so whoever opened it must close
        // it.
        if (!document)
            defmod_close(rc, module);
    }
    show_pending(rc);
    rc->pending_flags = 0;
    delete request;
    return 0;
}

}  // namespace

// Gives 1 when the caller may go on and 0 when it must stop. Only a report (type 1) with at least
// one window outside the closes_without_asking set brings up the question; no document, or another
// type, goes on at once.
int32_t doc_confirm_editors_open(run_context *rc)
{
    shell_document_record *document = current_document(rc);
    if (!document || facts_of(rc, document->module).type != 1)
        return 1;
    bool others = false;
    // Ends at the first window that needs the question. A document without a window list makes no
    // pass at all, and null entries are skipped.
    for (int32_t i = 0; document->windows && i < calpnitems(rc->ca, document->windows) && !others; ++i) {
        const auto *w = reinterpret_cast<const shell_window_record *>(calpitem(rc->ca, document->windows, i));
        others = w && !closes_without_asking(w->kind);
    }
    if (!others)
        return 1;
    // Only Yes goes on: Cancel, and an alert that could not be shown, keep everything open.
    return ask(rc, document, 20125, 20100, 10307, 0, 2) == 1 ? 1 : 0;
}

// Gives 1 when the caller may leave the current document and 0 when it must stay. Three steps can
// stop it: the question about other windows, the settling of open editors, and the save question
// with the save that may follow.
int32_t shell_confirm_save_changes(run_context *rc, int32_t message)
{
    shell_document_record *document = current_document(rc);
    // Only program type 1 asks; in any other program there is nothing to confirm.
    if (!document || rc->program_type != 1)
        return 1;
    if (!doc_confirm_editors_open(rc) || !pue_settle_document_editors(rc, document))
        return 0;
    // Read only after the editors are settled, so that a change made by settling them is seen in
    // the changed mark.
    const module_facts f = facts_of(rc, document->module);
    bool changed = false;
    // For a report the changed mark alone is not enough: its windows are checked too. A type not
    // named in this chain counts as unchanged and brings no question.
    if (f.type == 1)
        changed = f.changed || !shell_check_windows_saved(rc);
    else if (f.type == 2)
        changed = f.changed;
    else if (f.type == 4)
        changed = true;
    if (!changed)
        return 1;
    const int32_t answer = ask(rc, document, message, 20100, 20101, 10307, 1);
    // Cancel (4) keeps the caller from going on; No (2) lets it go on with the changes unsaved.
    if (answer == 4)
        return 0;
    if (answer == 2)
        return 1;
    // The save's own result decides, so a save that fails, or that the user gives up in the
    // chooser, also keeps the document open.
    return doc_save(rc);
}

// Works on the run's current module, not on the shell's current document as the other save
// commands do. Without a module or a name it gives 0, otherwise the result of fe_save_module
// unchanged.
int32_t doc_save_current(run_context *rc, const dlg_name_record *record)
{
    if (!rc->current_module || !record || !record->name)
        return 0;
    shell_busy_set(rc);
    const int32_t result = fe_save_module(rc, record, nullptr, nullptr);
    shell_busy_clear(rc);
    show_pending(rc);
    return result;
}

// Saves the current document's module under a new name and renames the document to match. Mode 2
// means a file and any other mode the database. The chooser callbacks above call it once the user
// has picked a name.
int32_t dlg_db_save_as(run_context *rc, const dlg_name_record *record, int32_t mode)
{
    shell_document_record *document = current_document(rc);
    if (!document || !document->module || !record || !record->name || !*record->name)
        return 1;
    // A report given a text definition's name (".rex") is written as text, the form the
    // runner and the designer's command line read under that name; any other file name takes
    // the binary module.
    const size_t length = std::strlen(record->name);
    // With "a.rex" the length is 5 and the last four characters match in either case, so a report
    // is written as text. The bare name ".rex" has length 4 and fails the length test, which also
    // keeps the offset from going below the start of the name.
    const bool text = mode == 2 && facts_of(rc, document->module).type == 1 && length > 4 &&
                      strcasecmp(record->name + length - 4, ".rex") == 0;
    // Mode 2 gives store kind 3 for text and 2 for binary; otherwise the kind is 1, the database.
    const int32_t store_kind = mode == 2 ? (text ? 3 : 2) : 1;
    if (store_kind == 1 && !doc_module_store(rc))
        return 1;
    // The question knows only database (1) and file (2), so text goes in as 2 here while
    // defmod_save below gets the 3. An answer of 1 ends without saving, 0 shows the pending error,
    // and any other answer goes on to the save.
    const int32_t answer = fe_save_as_file(rc, text ? 2 : store_kind, record->name, nullptr, nullptr);
    if (answer == 0) {
        show_pending(rc);
        return 1;
    }
    if (answer == 1)
        return 0;
    shell_busy_set(rc);
    // Edits still held in the editors must reach the module before it is written, or the saved
    // module would lack them.
    menu_commit_editor_edits(nullptr);
    const int32_t saved = defmod_save(rc, document->module, store_kind, record->name);
    if (saved) {
        // The document is named after the module it now is.
        const std::string name = defmod_name_text(rc, document->module);
        // The new name is duplicated before the old one is freed, so a failed allocation leaves
        // the document with its old name instead of none.
        if (char *copy = rmem_strdup(rc, name.c_str())) {
            rmem_free(rc, document->name);
            document->name = copy;
        }
        // The instance number and the titles are brought up to date after the name has changed,
        // and only when the save succeeded.
        doc_assign_instance_number(rc, document);
        shell_refresh_titles(rc, document);
    }
    shell_busy_clear(rc);
    show_pending(rc);
    return saved ? 1 : 0;
}

// Asks where and under which name to save. The writing itself happens inside the chooser, whose
// callback leads to dlg_db_save_as; this method prepares the module beforehand and finishes up
// afterwards.
int32_t doc_save_as(run_context *rc)
{
    shell_document_record *document = current_document(rc);
    if (!document || !document->module)
        return 0;
    const module_facts f = facts_of(rc, document->module);
    if (f.type == 4)
        return 1;
    // What is typed in an open unit editor and not applied belongs to what is saved; a
    // cancelled question about it cancels the save.
    if (!pue_settle_document_editors(rc, document))
        return 0;
    // The preferences say where modules go: the database, a file, or ask each time.
    const uint32_t flags = prefs_of_run(rc)->flags;
    // Without either bit the location is 0, the database. With 0x400 alone it is 1, a file, and
    // nothing is asked. With 0x800 it starts at 1 and the location dialog may change it.
    int32_t location = (flags & 0x800) || (flags & 0x400) ? 1 : 0;
    // The same bits doc_open uses: a module of type 2 gets 4, a report gets 2.
    int32_t mask = f.type == 2 ? 4 : f.type == 4 ? 8 : 2;
    if ((flags & 0x800) && !dlg_choose_module_location(rc, &location, &mask, 10311))
        return 0;
    int32_t saved = 0;
    if (!location) {
        // Only a module that already has a store proposes its name; one never saved passes null to
        // the chooser.
        const std::string name = f.store_kind ? defmod_name_text(rc, document->module) : std::string();
        saved = dlg_select_db_module(rc, 10311, mask, save_as_database_chosen, nullptr,
                                     name.empty() ? nullptr : name.c_str());
    } else {
        saved = dlg_run_file_dialog(rc, 10311, DLG_KIND_ALL | static_cast<uint32_t>(mask), save_as_file_chosen,
                                    nullptr, nullptr);
    }
    if (saved == 1 && facts_of(rc, document->module).store_kind != 0) {
        shell_listeners_fire(rc, document->listeners, 20, document->module);
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, document->module));
        m->h.flags &= static_cast<uint8_t>(~DEFF_CHANGED);
        defmem_unlock(rc, document->module);
        return 1;
    }
    show_pending(rc);
    return 0;
}

// Writes the module back to the place it came from and gives the result of that write, or 0 for a
// null module. doc_save calls it only for modules that have a store.
int32_t deffile_open_module(run_context *rc, defhandle *module)
{
    // The module's record names its store (file or database) and the place in it.
    return module ? defmod_write_store(rc, module) : 0;
}

// Gives 1 when the module was written, or when it is of type 4, which is not written here; 0 when
// there is no document or the save failed or was given up.
int32_t doc_save(run_context *rc)
{
    shell_document_record *document = current_document(rc);
    if (!document || !document->module)
        return 0;
    const module_facts f = facts_of(rc, document->module);
    if (f.type == 4)
        return 1;
    // A module that was never saved has no place to go back to: the user names one.
    if (f.store_kind == 0)
        return doc_save_as(rc);
    // Comes after the branch to doc_save_as because that method settles the editors itself; asking
    // here first would do it twice.
    if (!pue_settle_document_editors(rc, document))
        return 0;
    shell_busy_set(rc);
    menu_commit_editor_edits(nullptr);
    const int32_t result = deffile_open_module(rc, document->module);
    shell_busy_clear(rc);
    show_pending(rc);
    return result ? 1 : 0;
}

// Closes the current document and then its module, and leaves the shell without a current
// document. It asks nothing: callers put their questions first.
void shell_close_document(run_context *rc)
{
    shell_document_record *document = current_document(rc);
    if (!document)
        return;
    // Fetched first, because the document is not to be read once shell_document_close has run.
    defhandle *module = document->module;
    shell_document_close(rc, document);
    if (module) {
        // Cleared before the module is closed, so the run does not keep a handle to a closed
        // module.
        if (rc->current_module == module)
            rc->current_module = nullptr;
        defmod_close(rc, module);
    }
    shell_set_current_document(rc, nullptr);
}

// Closes the current document and has its module opened again from the store. It gives 0 only when
// there is no document or the question about other windows stops it; declining the revert question
// gives 1, as does a timer that cannot be started.
int32_t doc_revert(run_context *rc, int32_t ask_first)
{
    shell_document_record *document = current_document(rc);
    if (!document || !doc_confirm_editors_open(rc))
        return 0;
    if (ask_first && ask(rc, document, 20107, 20100, 10307, 0, 1) != 1)
        return 1;
    const module_facts f = facts_of(rc, document->module);
    // Everything the reopening needs is copied now, since shell_close_document below ends both the
    // document and its module. A document without a name gives an empty string.
    auto *request = new revert_request{rc, nullptr, f.store_kind, f.type, f.modid, document->name ? document->name : "",
                                       ""};
    if (f.store_kind == 2 || f.store_kind == 3) {
        const auto *m = static_cast<const defobj_module *>(defmem_lock(rc, document->module));
        defhandle *descriptor = m->store_descriptor;
        defmem_unlock(rc, document->module);
        // The composed path is copied into the request and freed here; without a descriptor the
        // path stays empty.
        if (char *file = descriptor ? deffile_compose_name(rc, descriptor) : nullptr) {
            request->file = file;
            rmem_free(rc, file);
        }
    }
    shell_busy_set(rc);
    shell_close_document(rc);
    shell_busy_clear(rc);
    // A module never saved has nothing to go back to: it starts again empty.
    if (f.store_kind == 0) {
        delete request;
        // These are the two types doc_new accepts; any other type leaves the shell with no current
        // document.
        if (f.type == 1 || f.type == 2)
            doc_new(rc, f.type);
        return 1;
    }
    // The module is reopened in revert_timer, called by the toolkit after this method has
    // returned, so on return no document is current yet.
    ui_timer_attrs attrs{};
    attrs.mask = UITMA_CALLBACK;
    attrs.callback = revert_timer;
    attrs.user_data = request;
    request->timer = uitmc(toolkit(rc), &attrs);
    // Once the timer is started the request belongs to revert_timer. If creating or starting it
    // fails, the timer and the request are released here instead and an error is shown.
    if (!request->timer || uitmsc(toolkit(rc), request->timer, 500) != 0) {
        if (request->timer)
            uitmd(toolkit(rc), request->timer);
        delete request;
        err_set_pending(rc, 2, 1);
        show_pending(rc);
    }
    return 1;
}

// Puts an open module into a new document, makes that current, and compiles its units if they are
// marked stale. A null result leaves the module open: the caller still owns it and must close it.
shell_document_record *doc_create_report_document(run_context *rc, defhandle *module, const char *name,
                                                  int32_t skip_start)
{
    if (!rc->ui_shell || !module)
        return nullptr;
    shell_document_record *document = shell_document_create(rc, module, name);
    if (!document) {
        show_pending(rc);
        return nullptr;
    }
    // doc_new passes 1 for a fresh report, while the opening and reverting paths pass 0.
    document->skip_start = skip_start;
    shell_set_current_document(rc, document);
    // Units whose compiled code may be out of date are compiled now; when they fail the mark
    // stays, so that a run-only report is not run with them.
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    // The mark is copied out so that the record is not held locked while the units compile.
    const bool stale = (m->stale_state & 0x02) != 0;
    defmem_unlock(rc, module);
    if (stale) {
        const bool failed = rc->dialogs && rc->dialogs->compile_units ? rc->dialogs->compile_units(rc, module) > 0
                                                                     : false;
        if (failed) {
            // Whatever error the compilation left pending is dropped in favour of the one message
            // about the report's units.
            rc->pending_flags = 0;
            err_report_message(rc, K25_PROGRAM_UNITS_OF_REPORT_HAVE_COMPILATION, nullptr);
        } else {
            // Locked again because the pointer from the first lock must not be used after its
            // unlock; only the 0x02 bit is cleared and the other stale bits stay.
            m = static_cast<defobj_module *>(defmem_lock(rc, module));
            m->stale_state &= static_cast<uint8_t>(~0x02);
            defmem_unlock(rc, module);
        }
    }
    return document;
}

// The counterpart for modules that are not reports, without the compile step. Here too a null
// result leaves the module for the caller to close.
shell_document_record *doc_create_module_document(run_context *rc, defhandle *module, const char *name)
{
    if (!rc->ui_shell || !module)
        return nullptr;
    shell_document_record *document = shell_document_create(rc, module, name);
    if (document)
        shell_set_current_document(rc, document);
    else
        show_pending(rc);
    return document;
}

// Tests the same 0x02 bit that doc_create_report_document clears, so after a failed compilation
// this still gives 1. No document or no module gives 0.
int32_t doc_units_need_compiling(run_context *rc, shell_document_record *document)
{
    if (!document || !document->module)
        return 0;
    const auto *m = static_cast<const defobj_module *>(defmem_lock(rc, document->module));
    const int32_t stale = (m->stale_state & 0x02) ? 1 : 0;
    defmem_unlock(rc, document->module);
    return stale;
}

// Opens a module by name and shows it in a new document. It gives 1 on success; on failure it
// gives 0, having closed whatever it had opened.
int32_t doc_open_completion(run_context *rc, const doc_open_request *request, int32_t source_kind, void *)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || !request || !request->name || !*request->name)
        return 0;
    // Remembered so that a failed opening can hand the shell back to the document that was
    // current.
    shell_document_record *before = shell->current;
    if (source_kind == 1 && !doc_module_store(rc)) {
        show_pending(rc);
        return 0;
    }
    shell_busy_set(rc);
    defhandle *module = nullptr;
    // Starts as the kind asked for and is passed by address, so the choice of document and of
    // event below follows what fe_open_module leaves in it.
    int32_t type = request->mask;
    // A success that yields no module is treated as a failure too.
    if (!fe_open_module(rc, source_kind, request->name, &module, &type) || !module) {
        show_pending(rc);
        shell_busy_clear(rc);
        return 0;
    }
    // The document takes its name from the opened module, not from the name in the request.
    const std::string module_name = defmod_name_text(rc, module);
    shell_document_record *document = type == 1 || type == 5
                                          ? doc_create_report_document(rc, module, module_name.c_str(), 0)
                                          : doc_create_module_document(rc, module, module_name.c_str());
    if (!document) {
        defmod_close(rc, module);
        show_pending(rc);
        // The earlier document comes back only if the failure left none current.
        if (!shell->current && before)
            shell_set_current_document(rc, before);
        shell_busy_clear(rc);
        return 0;
    }
    // Listeners hear of the new document as event 26 for a report (type 1 or 5) and 27 for any
    // other module.
    if (shell->listeners)
        shell_listeners_fire(rc, shell->listeners, type == 1 || type == 5 ? 26 : 27, module);
    show_pending(rc);
    shell_busy_clear(rc);
    return 1;
}

// Creates an empty module of type 1 or 2 in a document of its own; any other type gives null
// before anything is created.
shell_document_record *doc_new(run_context *rc, int32_t module_type)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || (module_type != 1 && module_type != 2))
        return nullptr;
    // An error of the step before that was shown already does not stop the new module.
    if (rc->pending_flags & ERR_PENDING_SHOWN)
        rc->pending_flags = 0;
    // The message text lives only until the next message is read.
    const char *text = msg_text(rc, K25_UNTITLED);
    const std::string name = text && *text ? text : "untitled";
    // A unit of 0 in the preferences counts as not set and becomes 1.
    const int32_t units = prefs_of_run(rc)->unit ? prefs_of_run(rc)->unit : 1;
    defhandle *module = defmod_new(rc, name.c_str(), module_type, units);
    if (!module) {
        show_pending(rc);
        return nullptr;
    }
    shell_document_record *document = module_type == 1 ? doc_create_report_document(rc, module, name.c_str(), 1)
                                                       : doc_create_module_document(rc, module, name.c_str());
    if (!document) {
        defmod_close(rc, module);
        show_pending(rc);
        shell->pending_document = nullptr;
        return nullptr;
    }
    if (shell->listeners)
        shell_listeners_fire(rc, shell->listeners, module_type == 1 ? 26 : 27, module);
    return document;
}

// Only runs the choosers; the opening is done by their callbacks, open_database_chosen and
// open_file_chosen, through doc_open_completion.
void doc_open(run_context *rc)
{
    if (!rc->ui_shell)
        return;
    const uint32_t flags = prefs_of_run(rc)->flags;
    int32_t location = (flags & 0x800) || (flags & 0x400) ? 1 : 0;
    // The kinds the preferences list: all, reports, external queries.
    int32_t mask = (flags & 0x200) ? 1 : 0;
    mask |= (flags & 0x20) ? 2 : 0;
    mask |= (flags & 0x40) ? 4 : 0;
    if (!mask)
        mask = 1;
    // Runs only when the preferences say to ask; it may change both the location and the mask, and
    // giving it up ends the command.
    if ((flags & 0x800) && !dlg_choose_module_location(rc, &location, &mask, 10310))
        return;
    if (!location) {
        dlg_select_db_module(rc, 10310, mask, open_database_chosen, nullptr, nullptr);
        show_pending(rc);
        return;
    }
    dlg_run_file_dialog(rc, 10310, static_cast<uint32_t>(mask), open_file_chosen, nullptr, nullptr);
    show_pending(rc);
}

// Applies to reports only. Edits held in the editors are committed before the chooser appears, as
// its callback generates the file straight from there.
void doc_generate_run_only(run_context *rc)
{
    shell_document_record *document = current_document(rc);
    if (!document || facts_of(rc, document->module).type != 1)
        return;
    menu_commit_editor_edits(nullptr);
    dlg_run_file_dialog(rc, 10324, DLG_KIND_ALL, run_only_file_chosen, nullptr, nullptr);
    show_pending(rc);
}
