// The shell's documents and window lists. Every window the user interface opens is entered
// in exactly one list, the shell's or its document's, so that windows can be found by kind and
// object, raised, retitled and closed together with their document. Searches walk the shell's
// list first, then the current document's.
#include <cstring>

#include "graphics_context.h"
#include "shell_internal.h"

namespace shell {

// Tracks open windows through two records each: one in the list of the shell or of a document, and
// one hung on the window as its callback data. Toolkit events arrive with the callback data, which
// leads to the window's close callback; that normally comes back through shell_close_window, which
// drops the list record and destroys the window. Closing a document drives the same path from its
// last window to its first, and only then frees the document. The current document, the active
// window and the deferred switch are shared state in the run's shell record, while errors stay
// pending in the run until they are shown.
void list_failed(run_context *rc)
{
    err_pending_from_common_area(rc);
    // When the common area supplied no error, one is set here, so a failed list operation still
    // leaves something pending to report.
    if (!pending(rc))
        err_set_pending(rc, 1, 1);
}

void toolkit_failed(run_context *rc, int status)
{
    // The first error wins: a toolkit status that follows from an earlier failure must not replace
    // it.
    if (!pending(rc))
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
}

void show_pending(run_context *rc)
{
    // An error already marked as shown is skipped, so this can be called after an operation
    // whether or not it failed.
    if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}

// Returns the address of the list pointer, so that shell_destroy_window can set it to null. The
// result is null without both document and shell, and the list it points to may be null as well,
// so callers test both.
ca_list **window_list(run_context *rc, shell_document_record *document)
{
    if (document)
        return &document->windows;
    return rc->ui_shell ? &rc->ui_shell->windows : nullptr;
}

shell_window_event_record *event_record_of(run_context *rc, ui_window *window)
{
    ui_window_attrs attrs{};
    attrs.mask = UIWA_CALLBACK;
    if (uiwng(toolkit(rc), window, &attrs) != 0)
        return nullptr;
    // The user data has the expected type only under one of these three callbacks. A window with a
    // different callback gives null instead of having foreign data cast.
    return attrs.callback == shell_window_event || attrs.callback == shell_window_close_event ||
                   attrs.callback == shell_interpreter_event
               ? static_cast<shell_window_event_record *>(attrs.user_data)
               : nullptr;
}

// The result borrows the text, which must outlive it, and must not be written through despite the
// cast. The length is in bytes without the NUL; null becomes an empty text.
ui_string text_string(const char *text)
{
    ui_string s{};
    s.text = const_cast<char *>(text ? text : "");
    s.length = static_cast<int32_t>(std::strlen(s.text));
    return s;
}

}  // namespace shell

using namespace shell;

namespace {

shell_window_record *record_at(run_context *rc, ca_list *list, int32_t i)
{
    return reinterpret_cast<shell_window_record *>(calpitem(rc->ca, list, i));
}

// Returns the first match by position. Windows of documents other than the current one are not
// found, even when they would match.
template <typename Match>
shell_window_record *search(run_context *rc, Match match)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return nullptr;
    ca_list *lists[2] = {shell->windows, shell->current ? shell->current->windows : nullptr};
    for (ca_list *list : lists) {
        const int32_t n = list ? calpnitems(rc->ca, list) : 0;
        for (int32_t i = 0; i < n; ++i)
            if (shell_window_record *r = record_at(rc, list, i); r && match(r))
                return r;
    }
    return nullptr;
}

// shell_destroy_window takes these kinds off the list itself and then sends them a close event;
// kinds 26, 151, 154 and 155 are let go in the same way but get no event.
bool is_editor_kind(int32_t kind)
{
    return (kind >= 17 && kind <= 21) || kind == 150 || kind == 153;
}

// Sends the event through the window's own callback, so a close begun by the program runs the same
// close callback as one that comes from the toolkit.
void send_close(run_context *rc, ui_window *window)
{
    ui_event event{};
    event.word[0] = UIEV_WIN_CLOSED;
    event.word[1] = reinterpret_cast<uintptr_t>(window);
    uiedwn(toolkit(rc), window, &event);
}

}  // namespace

void doc_assign_instance_number(run_context *rc, shell_document_record *document)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || !document)
        return;
    // One past the highest copy of the same module still open, so that a copy reopened while
    // a later one is open never takes that one's number.
    document->instance = 1;
    const int32_t n = calpnitems(rc->ca, shell->documents);
    for (int32_t i = 0; i < n; ++i) {
        auto *other = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
        // With copies 1 and 3 open, the new one goes from 1 to 2 on meeting copy 1, then to 4 on
        // meeting copy 3. Met in the other order, 3 gives 4 at once and 1 changes nothing.
        if (other && other != document && other->name && document->name &&
            std::strcmp(other->name, document->name) == 0 && other->instance >= document->instance)
            document->instance = other->instance + 1;
    }
}

shell_document_record *shell_document_create(run_context *rc, defhandle *module, const char *name)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return nullptr;
    auto *doc = static_cast<shell_document_record *>(rmem_alloc(rc, sizeof(shell_document_record)));
    if (!doc)
        return nullptr;
    *doc = shell_document_record{};
    doc->rc = rc;
    doc->module = module;
    doc->name = rmem_strdup(rc, name ? name : "");
    doc->windows = calpcreate(rc->ca, 0, nullptr);
    doc_assign_instance_number(rc, doc);
    // Insertion is tried only once both name and list exist, and the shell's list holds the
    // document only if it returns 0. On any failure the record can therefore be freed here without
    // leaving a pointer to it in the list.
    if (!doc->name || !doc->windows || calpinsert(rc->ca, shell->documents, -2, reinterpret_cast<uintptr_t>(doc)) != 0) {
        list_failed(rc);
        if (doc->windows)
            calpdestroy(rc->ca, doc->windows);
        rmem_free(rc, doc->name);
        rmem_free(rc, doc);
        return nullptr;
    }
    // The start hook runs last, when the document is numbered and already in the shell's list, but
    // not yet made current here.
    if (shell->document_start)
        shell->document_start(rc, doc);
    return doc;
}

// The order matters: the close hook sees the document whole, the windows close while their
// callbacks can still use the record, and the shell's pointers to it are cleared before it is
// freed.
void shell_document_close(run_context *rc, shell_document_record *document)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || !document)
        return;
    if (shell->document_close)
        shell->document_close(rc, document);
    shell_destroy_window(rc, document);
    if (shell->current == document) {
        // A closed document is never left current, not even while a command defers switching:
        // the record is freed below, and the command's end makes its pending document current.
        const int32_t deferred = shell->switch_deferred;
        shell->switch_deferred = 0;
        shell_set_current_document(rc, nullptr);
        shell->switch_deferred = deferred;
    }
    // A document waiting for the end of a deferred command must be forgotten too, or that command
    // would make a freed record current.
    if (shell->pending_document == document)
        shell->pending_document = nullptr;
    calpfdelete(rc->ca, shell->documents, reinterpret_cast<uintptr_t>(document));
    if (document->previewers)
        calpdestroy(rc->ca, document->previewers);
    shell_listeners_destroy(rc, document->listeners);
    // The palette the document's displays shared goes with the document.
    if (document->palette)
        dmpal_release(rc, document->palette);
    rmem_free(rc, document->previewer_title);
    rmem_free(rc, document->name);
    rmem_free(rc, document);
}

void shell_set_current_document(run_context *rc, shell_document_record *document)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return;
    // Tested before the comparison with the current document, so while switching is deferred even
    // a request for the current one replaces an earlier pending document.
    if (shell->switch_deferred) {
        shell->pending_document = document;
        return;
    }
    if (shell->current == document)
        return;
    // The run holds the live module, module record and parts of the current document. They are
    // saved in the old record before the new one's are loaded, so that switching back restores
    // them.
    if (shell_document_record *old = shell->current) {
        old->module = rc->current_module;
        old->module_record = rc->current_module_record;
        std::memcpy(old->parts, rc->current_parts, sizeof old->parts);
    }
    shell->current = document;
    if (!document) {
        rc->current_module = nullptr;
        rc->current_module_record = nullptr;
        std::memset(rc->current_parts, 0, sizeof rc->current_parts);
        return;
    }
    rc->current_module = document->module;
    rc->current_module_record = document->module_record;
    std::memcpy(rc->current_parts, document->parts, sizeof rc->current_parts);
}

ui_window *shell_find_window_by_number(run_context *rc, int32_t kind)
{
    shell_window_record *r = search(rc, [&](shell_window_record *w) { return w->kind == kind; });
    return r ? r->window : nullptr;
}

// The object is compared as a handle, not by name or content; a null object matches windows
// entered without one.
ui_window *shell_find_window(run_context *rc, int32_t kind, defhandle *object)
{
    shell_window_record *r =
        search(rc, [&](shell_window_record *w) { return w->kind == kind && w->object == object; });
    return r ? r->window : nullptr;
}

// Returns a document rather than a window: the first whose module is this handle, or null.
shell_document_record *shell_find_object_window(run_context *rc, defhandle *object)
{
    shell_record *shell = rc->ui_shell;
    const int32_t n = shell ? calpnitems(rc->ca, shell->documents) : 0;
    for (int32_t i = 0; i < n; ++i) {
        auto *doc = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
        if (doc && doc->module == object)
            return doc;
    }
    return nullptr;
}

// Looks in a single list, the shell's when document is null, and does not fall back to the other.
// The record stays the list's property.
shell_window_record *shell_find_window_record(run_context *rc, shell_document_record *document, ui_window *window)
{
    ca_list **list = window_list(rc, document);
    const int32_t n = list && *list ? calpnitems(rc->ca, *list) : 0;
    for (int32_t i = 0; i < n; ++i)
        if (shell_window_record *r = record_at(rc, *list, i); r && r->window == window)
            return r;
    return nullptr;
}

// Returns 1 only when the window was raised. A missing window gives 0 without an error, while a
// toolkit failure is reported here and also gives 0.
int32_t shell_raise_window(run_context *rc, int32_t kind)
{
    ui_window *window = shell_find_window_by_number(rc, kind);
    if (!window)
        return 0;
    if (const int status = uiwnra(toolkit(rc), window); status != 0) {
        toolkit_failed(rc, status);
        show_pending(rc);
        return 0;
    }
    return 1;
}

// Unlike shell_find_window, this looks only in the current document's list, so a match in the
// shell's own list is not raised.
int32_t shell_raise_object_window(run_context *rc, defhandle *object, int32_t kind)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || !shell->current)
        return 0;
    ca_list *list = shell->current->windows;
    const int32_t n = list ? calpnitems(rc->ca, list) : 0;
    for (int32_t i = 0; i < n; ++i) {
        shell_window_record *r = record_at(rc, list, i);
        if (r && r->kind == kind && r->object == object) {
            if (const int status = uiwnra(toolkit(rc), r->window); status != 0) {
                toolkit_failed(rc, status);
                show_pending(rc);
                return 0;
            }
            return 1;
        }
    }
    return 0;
}

// Frees the list record but leaves the window and its event record alone. Call it while the window
// still exists, since finding the document may need the window's callback data.
void shell_remove_window_record(run_context *rc, ui_window *window, shell_document_record *document)
{
    // A caller that names no document (a dialog closing itself) means the window's own: the
    // record must leave the list that holds it, or closing the document reaches for the window
    // after it is gone.
    if (!document && !shell_find_window_record(rc, nullptr, window))
        if (shell_window_event_record *e = window ? event_record_of(rc, window) : nullptr)
            document = e->document;
    ca_list **list = window_list(rc, document);
    shell_window_record *r = shell_find_window_record(rc, document, window);
    if (!r)
        return;
    calpfdelete(rc->ca, *list, reinterpret_cast<uintptr_t>(r));
    rmem_free(rc, r);
    if (rc->ui_shell && rc->ui_shell->active_window == window)
        rc->ui_shell->active_window = nullptr;
}

void shell_release_window(run_context *rc, ui_window *window, shell_document_record *document)
{
    if (!window)
        return;
    // The list record goes first, because finding its list may need the event record that is freed
    // below.
    shell_remove_window_record(rc, window, document);
    if (shell_window_event_record *e = event_record_of(rc, window)) {
        // The callback is taken off before its record is freed, so that later events of the
        // surviving window cannot reach freed memory.
        uiwnzSetCallback(window, nullptr, nullptr);
        rmem_free(rc, e);
    }
}

void shell_close_window(run_context *rc, ui_window *window, shell_document_record *document, int32_t)
{
    // The views a window's resource made are the window's own, so destroying the window
    // destroys them whether or not the caller asked to detach them first.
    shell_remove_window_record(rc, window, document);
    // Status 9 passes without an error. Other failures are shown here, because the function
    // returns nothing to its caller.
    if (const int status = uiwnd(toolkit(rc), window); status != 0 && status != 9) {
        toolkit_failed(rc, status);
        show_pending(rc);
    }
}

void shell_destroy_window(run_context *rc, shell_document_record *document)
{
    ca_list **list = window_list(rc, document);
    if (!list || !*list)
        return;
    // The count is read afresh on each round because close callbacks change the list. Windows
    // entered as 17, 104, 7, 13 close as 13, 7, 104, 17.
    while (calpnitems(rc->ca, *list) > 0) {
        const int32_t before = calpnitems(rc->ca, *list);
        shell_window_record *r = record_at(rc, *list, before - 1);
        // Window and kind are copied out now, since the record may be freed by the close callback
        // before they are last used.
        ui_window *window = r->window;
        const int32_t kind = r->kind;
        if (rc->ui_shell && rc->ui_shell->active_window == window)
            rc->ui_shell->active_window = nullptr;
        if (is_editor_kind(kind) || kind == 26 || kind == 154 || kind == 155 || kind == 151) {
            // Editors and interpreter windows belong to the language environment, which
            // closes them on the close event; the list only lets go of them.
            calpdelete(rc->ca, *list, before - 1);
            rmem_free(rc, r);
            if (is_editor_kind(kind)) {
                // The plain close handler replaces the full one for the teardown, so events sent
                // from here on no longer switch the document, set the active window or run menu
                // commands.
                if (shell_window_event_record *e = event_record_of(rc, window))
                    uiwnzSetCallback(window, shell_window_close_event, e);
                send_close(rc, window);
            }
        } else if (kind >= 100 && kind <= 102) {
            // These kinds are destroyed directly, without running their close callback.
            shell_close_window(rc, window, document, 0);
        } else if (kind == 105) {
            // With no document named, shell_remove_window_record looks in the shell's list first
            // and then in that of the document in the event record.
            shell_close_window(rc, window, nullptr, 0);
        } else {
            // The window's close callback removes its record from the list.
            if (shell_window_event_record *e = event_record_of(rc, window))
                uiwnzSetCallback(window, shell_window_close_event, e);
            send_close(rc, window);
        }
        // A window whose close callback left its record behind is let go of here, so that the
        // loop always ends.
        if (calpnitems(rc->ca, *list) == before && record_at(rc, *list, before - 1) == r) {
            calpdelete(rc->ca, *list, before - 1);
            rmem_free(rc, r);
            uiwnd(toolkit(rc), window);
        }
    }
    // A null list marks the teardown as done: searches then find nothing and a second call returns
    // at once.
    calpdestroy(rc->ca, *list);
    *list = nullptr;
}

// Does nothing unless the shell has a title hook, which makes the titles; a null document
// refreshes the shell's own windows.
void shell_refresh_titles(run_context *rc, shell_document_record *document)
{
    ca_list **list = window_list(rc, document);
    shell_record *shell = rc->ui_shell;
    const int32_t n = list && *list ? calpnitems(rc->ca, *list) : 0;
    for (int32_t i = 0; i < n && shell && shell->window_title; ++i)
        if (shell_window_record *r = record_at(rc, *list, i))
            shell->window_title(rc, document, r, 0);
}

void shell_move_editor_window(run_context *rc, ui_window *window, shell_document_record *from,
                              shell_document_record *to)
{
    if (from == to)
        return;
    shell_window_record *r = shell_find_window_record(rc, from, window);
    ca_list **source = window_list(rc, from);
    ca_list **target = window_list(rc, to);
    // Checked before anything is removed, so a missing record or target list leaves the window
    // where it was.
    if (!r || !source || !target || !*target)
        return;
    calpfdelete(rc->ca, *source, reinterpret_cast<uintptr_t>(r));
    if (calpinsert(rc->ca, *target, -2, reinterpret_cast<uintptr_t>(r)) != 0) {
        list_failed(rc);
        show_pending(rc);
        return;
    }
    // The event record must follow the list, as activation makes its document current and removal
    // uses it to find the list. The close callback's own data is not changed, so a document kept
    // there is the caller's to update.
    if (shell_window_event_record *e = event_record_of(rc, window))
        e->document = to;
}

// A window without an event record or a user callback is passed over silently.
void shell_window_user_call(run_context *rc, ui_window *window, intptr_t a, intptr_t b, intptr_t c)
{
    shell_window_event_record *e = event_record_of(rc, window);
    if (e && e->user_call)
        e->user_call(rc, e->user_object, a, b, c);
}

int shell_window_close_event(ut_context *, ui_event *event, void *data)
{
    auto *e = static_cast<shell_window_event_record *>(data);
    if (!e)
        return 0;
    // The destroy event ends the event record's life. The close callback may bring that about by
    // destroying the window, so nothing reads the record after it returns.
    if (event->word[0] == UIEV_WIN_DESTROY)
        rmem_free(e->rc, e);
    else if (event->word[0] == UIEV_WIN_CLOSED && e->close)
        e->close(e->rc, e->close_data);
    return 0;
}

int shell_window_event(ut_context *, ui_event *event, void *data)
{
    auto *e = static_cast<shell_window_event_record *>(data);
    if (!e)
        return 0;
    // Kept apart from the event record, which the close callback may cause to be freed, because
    // show_pending still needs the run at the end.
    run_context *rc = e->rc;
    auto *window = reinterpret_cast<ui_window *>(event->word[1]);
    switch (event->word[0]) {
    case UIEV_WIN_ACTIVATED:
        // Activation makes the window's document current, or pending while switching is deferred.
        // A window of the shell itself leaves the current document as it is, and so does mere
        // creation, which enters at the next case.
        if (e->document)
            shell_set_current_document(rc, e->document);
        [[fallthrough]];
    case UIEV_WIN_CREATED:
        // Kind 35 never becomes the active window here, though activating it still switches to its
        // document.
        if (e->kind != 35 && rc->ui_shell)
            rc->ui_shell->active_window = window;
        break;
    case UIEV_WIN_CLOSED:
        if (e->close)
            e->close(rc, e->close_data);
        break;
    case UIEV_WIN_DESTROY:
        // The shell must not keep pointing to a window that is going away, even if its list record
        // was left behind.
        if (rc->ui_shell && rc->ui_shell->active_window == window)
            rc->ui_shell->active_window = nullptr;
        rmem_free(rc, e);
        return 0;
    case 8205:
        if (rc->ui_shell && rc->ui_shell->menu_command)
            rc->ui_shell->menu_command(rc, static_cast<int32_t>(event->word[2]), window);
        break;
    default:
        break;
    }
    // Errors left pending by the callbacks are shown here, since the 0 returned tells the toolkit
    // nothing of them.
    show_pending(rc);
    return 0;
}

// Showing the window clears the busy state and hiding it sets it again. A close event does nothing
// here; the close callback runs only once shell_window_close_event has been put in place.
int shell_interpreter_event(ut_context *, ui_event *event, void *data)
{
    auto *e = static_cast<shell_window_event_record *>(data);
    if (!e)
        return 0;
    if (event->word[0] == UIEV_WIN_DESTROY)
        rmem_free(e->rc, e);
    else if (event->word[0] == UIEV_WIN_SHOWN)
        shell_busy_clear(e->rc);
    else if (event->word[0] == UIEV_WIN_HIDDEN)
        shell_busy_set(e->rc);
    return 0;
}
