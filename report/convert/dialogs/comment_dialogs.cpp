// Two small design windows: the comment of a definition object (or of the report) in "ymbwcm",
// kept as a text object of the module, and the printer codes a layout object sends before and
// after itself (properties 20 and 21) in "ymbwlc". One window per object of each kind: asking
// again raises it. OK and Apply store, Cancel closes.
//
// The same texts are pages of the tabbed property windows: the comment in item 99 of the data
// model's object dialogs or item 30 of a layout object's, the printer codes in items 20 and 21.
//
// Entry points: dmd_open_comment_dialog, dmd_sheet_comment_setup, dmd_sheet_comment_apply,
// dmd_comment_page_create, dmd_comment_page_apply, dmd_comment_page_close, dmd_comment_record_free,
// dmd_open_property_pair_dialog, dmd_property_pair_page_create, dmd_property_pair_page_apply,
// dmd_property_pair_page_free.
#include <new>
#include <string>

#include "dmd_dialogs.h"

#include "converter.h"
#include "definition.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "run_context.h"
#include "ymbdlg.h"
#include "ymbsh.h"

struct dmd_comment_record {
    defhandle *object = nullptr;   // none: the report's own comment
    dmd_comment_shown shown;       // the graphic object that shows it, when there is one
    ui_view *refresh = nullptr;    // the view that shows the object, repainted after a change
};

struct dmd_property_pair_record {
    defhandle *object = nullptr;
    int32_t properties[2] = {20, 21};
    int32_t count = 2;
    int32_t first_item = 0;   // the window's items 0 and 1, a page's 20 and 21
};

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

enum { ITEM_CANCEL = 100, ITEM_OK = 101, ITEM_APPLY = 102 };

ui_view *item(dlg_state *state, int32_t number)
{
    return dmd_item_named(toolkit(state->rc), state->content, std::to_string(number).c_str());
}

std::string trimmed(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The header whose comment word holds the comment: the object's, or the module record's.
defobj_header *comment_owner(run_context *rc, defhandle *object)
{
    defhandle *h = object ? object : rc->current_module;
    return h ? static_cast<defobj_header *>(defmem_lock(rc, h)) : nullptr;
}
uint32_t state_of(run_context *rc, defhandle *object)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
    const uint32_t state = h ? h->state : uint32_t(DEFS_DETACHED);
    if (h)
        defmem_unlock(rc, object);
    return state;
}
void release_owner(run_context *rc, defhandle *object)
{
    if (defhandle *h = object ? object : rc->current_module)
        defmem_unlock(rc, h);
}

// A window of the kind for the object, with the common handler and OK 101, Apply 102,
// Cancel 100; none with the failure pending.
dlg_state *open_window(run_context *rc, const char *resource, int32_t kind, defhandle *object, void *data,
                       dlg_accept_handler_fn accept, dlg_release_handler_fn release, void (*fill)(dlg_state *))
{
    ut_context *tk = toolkit(rc);
    dlg_state *state = dlg_state_create(rc);
    if (!state) {
        release(nullptr);
        return nullptr;
    }
    state->data = data;
    state->accept_handler = accept;
    state->release_handler = release;
    state->ok_item = ITEM_OK;
    state->apply_item = ITEM_APPLY;
    state->cancel_item = ITEM_CANCEL;
    state->window = shell_load_resource_window(rc, resource);
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    if (!state->content) {
        if (state->window)
            uiwnd(tk, state->window);
        release(state);
        rmem_free(rc, state);
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, ERR_KIND_RESOURCE, 1);
        return nullptr;
    }
    fill(state);
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    dlg_track_item_changes(tk, state->content, item(state, ITEM_OK), item(state, ITEM_APPLY), item(state, ITEM_CANCEL));
    uivwmt(tk, state->content);
    if (ui_view *first = item(state, 0))
        uiezFocusView(tk, first);
    if (shell_run_dialog(rc, state->window, kind, nullptr, object, 0, dlg_detach_item_listeners, state, nullptr,
                         nullptr) != 0) {
        uiwnd(tk, state->window);
        release(state);
        rmem_free(rc, state);
        return nullptr;
    }
    return state;
}

void settle(run_context *rc)
{
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
}

std::string comment_text(run_context *rc, const dmd_comment_record *r)
{
    std::string text;
    if (defobj_header *h = comment_owner(rc, r->object)) {
        if (defhandle *comment = h->comment) {
            auto *t = static_cast<defobj_text *>(defmem_lock(rc, comment));
            text = t && t->text ? defmem_text(rc, t->text) : std::string();
            defmem_unlock(rc, comment);
        }
        release_owner(rc, r->object);
    }
    return text;
}

// The comment text item of a page: 99 or 30, wherever it stands among the page's views.
ui_view *page_item(run_context *rc, ui_view *page, int32_t number)
{
    return page ? dmd_item_named(toolkit(rc), page, std::to_string(number).c_str()) : nullptr;
}

dmd_comment_record *comment_record(run_context *rc, defhandle *object, const dmd_comment_shown &shown, ui_view *refresh,
                                   ui_view *page, int32_t number)
{
    if (!object && !rc->current_module)
        return nullptr;
    auto *record = new (std::nothrow) dmd_comment_record;
    if (!record) {
        err_set_pending(rc, ERR_KIND_COMMON, 1);
        return nullptr;
    }
    record->object = object;
    record->shown = shown;
    record->refresh = refresh;
    if (ui_view *text = page_item(rc, page, number))
        item_text_set(rc, text, comment_text(rc, record).c_str());
    return record;
}

// Stores the item's trimmed text as the record's comment; an empty text lets the comment go.
int32_t apply_comment(run_context *rc, ui_view *text_item, dmd_comment_record *record)
{
    // A page without the comment item, or without its record, has nothing to store: the
    // comment stays as it is.
    if (!record || !text_item)
        return 1;
    char *typed = item_text_get(rc, text_item);
    const std::string text = trimmed(typed ? typed : "");
    fe_free_string(rc, &typed);
    defobj_header *h = comment_owner(rc, record->object);
    if (!h)
        return 0;
    const uint32_t value = record->object ? h->item_id : 0;
    const std::string before = comment_text(rc, record);
    h->comment = conv_set_text_object(rc, text.c_str(), h->comment, value);
    release_owner(rc, record->object);
    // A page applied with its text unchanged leaves the report as it was.
    if (before != text) {
        if (record->object)
            defobj_mark_modified(rc, record->object);
        else if (rc->current_module)
            defobj_mark_modified(rc, rc->current_module);
    }
    if (record->refresh)
        uivwad(toolkit(rc), record->refresh, nullptr);
    // The rulers of the window that shows the object hear where it lies. An object taken out of
    // the layout since the dialog opened is shown nowhere.
    if (record->shown.object && record->object && !(state_of(rc, record->object) & DEFS_DETACHED))
        gob_update_view_item(record->shown.graphics, record->shown.object, record->shown.window);
    return (rc->pending_flags & ERR_PENDING_SET) ? 0 : 1;
}

void comment_fill(dlg_state *state)
{
    auto *r = static_cast<dmd_comment_record *>(state->data);
    item_text_set(state->rc, item(state, 0), comment_text(state->rc, r).c_str());
}

int32_t comment_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    const int32_t ok = apply_comment(rc, item(state, 0), static_cast<dmd_comment_record *>(state->data));
    settle(rc);
    return ok;
}

void comment_release(dlg_state *state)
{
    if (state)
        dmd_comment_page_close(state->rc, state);
}

void pair_fill(dlg_state *state)
{
    run_context *rc = state->rc;
    auto *r = static_cast<dmd_property_pair_record *>(state->data);
    for (int32_t i = 0; i < r->count; ++i) {
        char *text = nullptr;
        dlg_get_object_property(rc, r->object, r->properties[i], &text);
        item_field_set_text(rc, item(state, r->first_item + i), text ? text : "");
        rmem_free(rc, text);
    }
}

int32_t pair_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    const int32_t ok = dmd_property_pair_page_apply(rc, state->content, static_cast<dmd_property_pair_record *>(state->data));
    settle(rc);
    return ok;
}

void pair_release(dlg_state *state)
{
    if (!state)
        return;
    dmd_property_pair_page_free(state->rc, static_cast<dmd_property_pair_record *>(state->data));
    state->data = nullptr;
}

}  // namespace

dlg_state *dmd_open_comment_dialog(run_context *rc, defhandle *object, const dmd_comment_shown &shown, ui_view *refresh)
{
    if (!toolkit(rc) || !rc->ui_shell || (!object && !rc->current_module))
        return nullptr;
    if (ui_window *open = shell_find_window(rc, 3, object)) {
        uiwnra(toolkit(rc), open);
        return nullptr;
    }
    auto *record = new (std::nothrow) dmd_comment_record;
    if (!record)
        return nullptr;
    record->object = object;
    record->shown = shown;
    record->refresh = refresh;
    dlg_state *state = open_window(rc, "ymbwcm", 3, object, record, comment_accept, comment_release, comment_fill);
    settle(rc);
    return state;
}

void dmd_sheet_comment_setup(run_context *rc, defhandle *object, ui_view *refresh, ui_view *page,
                             dmd_comment_record **slot)
{
    if (!slot)
        return;
    dmd_comment_record_free(*slot);
    *slot = comment_record(rc, object, {}, refresh, page, 99);
}

int32_t dmd_sheet_comment_apply(run_context *rc, ui_view *page, dmd_comment_record *record)
{
    return apply_comment(rc, page_item(rc, page, 99), record);
}

dmd_comment_record *dmd_comment_page_create(run_context *rc, defhandle *object, const dmd_comment_shown &shown,
                                            ui_view *refresh, ui_view *page)
{
    return comment_record(rc, object, shown, refresh, page, 30);
}

int32_t dmd_comment_page_apply(run_context *rc, ui_view *page, dmd_comment_record *record)
{
    return apply_comment(rc, page_item(rc, page, 30), record);
}

void dmd_comment_record_free(dmd_comment_record *record) { delete record; }

void dmd_comment_page_close(run_context *, dlg_state *state)
{
    delete static_cast<dmd_comment_record *>(state->data);
    state->data = nullptr;
}

dlg_state *dmd_open_property_pair_dialog(run_context *rc, defhandle *object)
{
    if (!toolkit(rc) || !rc->ui_shell || !object)
        return nullptr;
    if (ui_window *open = shell_find_window(rc, 6, object)) {
        uiwnra(toolkit(rc), open);
        return nullptr;
    }
    auto *record = new (std::nothrow) dmd_property_pair_record;
    if (!record)
        return nullptr;
    record->object = object;
    dlg_state *state = open_window(rc, "ymbwlc", 6, object, record, pair_accept, pair_release, pair_fill);
    settle(rc);
    return state;
}

dmd_property_pair_record *dmd_property_pair_page_create(run_context *rc, defhandle *object, ui_view *page)
{
    if (!object)
        return nullptr;
    auto *record = new (std::nothrow) dmd_property_pair_record;
    if (!record) {
        err_set_pending(rc, ERR_KIND_COMMON, 1);
        return nullptr;
    }
    record->object = object;
    record->first_item = 20;
    for (int32_t i = 0; i < record->count; ++i) {
        ui_view *field = page_item(rc, page, record->first_item + i);
        if (!field)
            continue;
        char *text = nullptr;
        dlg_get_object_property(rc, object, record->properties[i], &text);
        item_field_set_text(rc, field, text ? text : "");
        rmem_free(rc, text);
    }
    return record;
}

int32_t dmd_property_pair_page_apply(run_context *rc, ui_view *page, dmd_property_pair_record *record)
{
    if (!record)
        return 1;
    bool changed = false;
    for (int32_t i = 0; i < record->count; ++i) {
        ui_view *field = page_item(rc, page, record->first_item + i);
        if (!field)
            continue;
        char *typed = item_field_get_text(rc, field);
        const std::string text = trimmed(typed ? typed : "");
        fe_free_string(rc, &typed);
        char *stored = nullptr;
        dlg_get_object_property(rc, record->object, record->properties[i], &stored);
        const bool same = text == (stored ? stored : "");
        rmem_free(rc, stored);
        if (same)
            continue;
        if (!dlg_set_object_property(rc, record->object, record->properties[i], reinterpret_cast<intptr_t>(text.c_str())))
            return 0;
        changed = true;
    }
    if (changed)
        defobj_mark_modified(rc, record->object);
    return 1;
}

void dmd_property_pair_page_free(run_context *, dmd_property_pair_record *record) { delete record; }
