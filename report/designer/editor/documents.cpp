// Report documents and their editor windows: the parameter form display committed into the
// definition (display order, pages, the view state), the form's view sized to the form, a run
// started from an editor, and closing one document or all of them with the save question.
// Also the designer program's editor maker (306 to 308) and its own commands (New, Close,
// Close All, Run, and the commit before a save), which the shell record is given.
#include <algorithm>
#include <new>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "report_editor.h"

#include "bridge.h"
#include "definition.h"
#include "definition_store.h"
#include "datamodel.h"
#include "dep.h"
#include "libraries.h"
#include "layout_editing.h"
#include "kolvane_drawing.h"
#include "layout_editor.h"
#include "paramform.h"
#include "run_context.h"
#include "runctl.h"
#include "runtime_preview.h"
#include "vgi_document.h"
#include "win.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"

#include "designer_commands.h"
#include "k25_messages.h"

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

bool failed(vg_status s) { return vg_is_fatal(s) != 0; }

bool pending(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

void show_and_clear(run_context *rc)
{
    if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    rc->pending_kind = 0;
    rc->pending_code = 0;
}

defhandle *form_of(run_context *rc, defhandle *module)
{
    auto *m = module ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr;
    defhandle *form = m ? m->param_form : nullptr;
    if (m)
        defmem_unlock(rc, module);
    return form;
}

uint32_t common_failure(run_context *rc)
{
    err_pending_from_common_area(rc);
    return rc->pending_code ? rc->pending_code : 1;
}

struct commit_walk {
    run_context *rc;
    pform_editor *editor;
    defhandle *module;
    ca_list *all, *fields, *groups;
    int32_t page_height;
    uint32_t status;
};

int32_t index_in(run_context *rc, ca_list *list, defhandle *d)
{
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        if (reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)) == d)
            return i;
    return -1;
}

// One object of the display, then, for a group, its members: the pre-order walk that is the
// form's display order.
void commit_object(commit_walk &w, vg_object *o, bool root)
{
    if (w.status || (o->flags & VG_FLAG_HIDDEN))
        return;
    run_context *rc = w.rc;
    vg_context *ctx = &w.editor->field.graphics;
    defhandle *d = ymbff_definition(&w.editor->field, o);
    if (o->cls == VG_CLASS_GROUP && !root) {
        if (d) {
            defobj_attach(rc, w.module, d, 0);
        } else {
            defobj_create(rc, w.module, DEFK_LAYOUT_GROUP, &d);
            if (!d) {
                w.status = rc->pending_code ? rc->pending_code : 1;
                return;
            }
            o->application_handle = ymbff_user_word(&w.editor->field, d);
        }
        if (calpinsert(rc->ca, w.groups, -2, reinterpret_cast<uintptr_t>(d)) != 0) {
            w.status = common_failure(rc);
            return;
        }
    }
    if (d && !root) {
        auto *h = static_cast<defobj_header *>(defobj_lock_parts(rc, d));
        if (!h) {
            w.status = rc->pending_code ? rc->pending_code : 1;
            return;
        }
        h->state |= DEFS_CHANGED;
        vg_status s = 0;
        if (o->cls == VG_CLASS_GROUP)
            s = gob_read_group_members(rc, ctx, h, o);
        else if (o->cls >= VG_CLASS_ARC && o->cls <= VG_CLASS_TEXT)
            s = disp_read_back_by_class(rc, ctx, o->cls, h, o);
        else if (o->cls == GOB_EDITOR_CLASS_YMBFF)
            s = disp_get_object_rect(rc, ctx, h, o);
        h->format_flags |= DEF_IN_PARAM_FORM;
        defobj_unlock_parts(rc, d);
        if (rc->current_module)
            defobj_mark_modified(rc, rc->current_module);
        if (failed(s)) {
            if (!pending(rc))
                err_set_pending(rc, 8, s);
            w.status = s;
            return;
        }
        if (uint32_t e = layout_compute_object_page(rc, w.page_height, d)) {
            w.status = e;
            return;
        }
        if (calpinsert(rc->ca, w.all, -2, reinterpret_cast<uintptr_t>(d)) != 0) {
            w.status = common_failure(rc);
            return;
        }
        if (const int32_t at = index_in(rc, w.fields, d); at >= 0) {
            calpdelete(rc->ca, w.fields, at);
            if (calpinsert(rc->ca, w.fields, -2, reinterpret_cast<uintptr_t>(d)) != 0) {
                w.status = common_failure(rc);
                return;
            }
        }
    }
    if (o->cls == VG_CLASS_GROUP) {
        auto *g = reinterpret_cast<vg_group *>(o);
        for (int32_t i = 0; i < g->count && !w.status; ++i)
            commit_object(w, g->members[i], false);
    }
}

// The module's parts that have live objects: a report with nothing in its model or layout.
bool has_live_object(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return false;
    bool live = false;
    for (int32_t k = 0; k < DEFK_COUNT && !live; ++k) {
        if (k == DEFK_MODULE || k == DEFK_LAYOUT || k == DEFK_DATA_MODEL || k == DEFK_PARAM_FORM ||
            k == DEFK_DISPLAY_TAG || k == DEFK_COLUMN)
            continue;
        ca_list *list = m->kind_lists[k];
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list) && !live; ++i) {
            auto *d = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
            live = h && !(h->state & DEFS_EXCLUDED) && !(h->state & DEFS_DETACHED);
            if (h)
                defmem_unlock(rc, d);
        }
    }
    defmem_unlock(rc, module);
    return live;
}

}  // namespace

uint32_t layout_compute_object_page(run_context *rc, int32_t page_height, defhandle *definition)
{
    auto *h = definition ? static_cast<defobj_header *>(defobj_lock_parts(rc, definition)) : nullptr;
    if (!h)
        return definition ? (rc->pending_code ? rc->pending_code : 1) : 0;
    bool known = false;
    int32_t y = 0;
    if (h->kind == DEFK_FIELD) {
        known = true;
        y = h->y;
    } else if (h->kind == DEFK_BOILERPLATE) {
        auto *b = reinterpret_cast<defobj_boilerplate *>(h);
        if (b->type == 1 || b->type == 2) {
            // A line or polygon is where its first point is.
            auto *points = b->points ? static_cast<int32_t *>(defmem_lock(rc, b->points)) : nullptr;
            if (points) {
                known = b->num_points > 0;
                y = points[1];
                defmem_unlock(rc, b->points);
            }
        } else if (b->type == 0 || (b->type >= 3 && b->type <= 6) || b->type == 51) {
            known = true;
            y = h->y;
        }
    }
    if (known && page_height > 0)
        h->page = uint16_t(y / page_height + 1);
    defobj_unlock_parts(rc, definition);
    return 0;
}

uint32_t editor_commit_layout_changes(run_context *rc, shell_document_record *document)
{
    pform_editor *e = pform_editor_of(document);
    if (!e)
        return 0;
    vg_context *ctx = &e->field.graphics;
    defhandle *form_h = form_of(rc, document->module);
    if (!form_h)
        return 0;
    editor_store_view_state(rc, ctx, form_h, e->window);
    defobj_mark_modified(rc, document->module);
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, form_h));
    if (!form)
        return rc->pending_code ? rc->pending_code : 1;
    form->h.state |= DEFS_CHANGED;
    commit_walk w{rc, e, document->module, form->lists[DEFFORM_ALL], form->lists[DEFFORM_FIELDS],
                  form->lists[DEFFORM_LAYOUT_GROUPS], form->form_hgt, 0};
    defmem_unlock(rc, form_h);
    if (rc->current_module)
        defobj_mark_modified(rc, rc->current_module);
    if (!w.all || !w.groups)
        return 0;
    // The lists are made again from the display: all objects and groups in display order.
    while (calpnitems(rc->ca, w.all) > 0)
        calpdelete(rc->ca, w.all, calpnitems(rc->ca, w.all) - 1);
    defobj_attach_list(rc, document->module, w.groups, 1);
    while (calpnitems(rc->ca, w.groups) > 0)
        calpdelete(rc->ca, w.groups, calpnitems(rc->ca, w.groups) - 1);
    if (e->root)
        commit_object(w, e->root, true);
    if (w.status) {
        show_and_clear(rc);
        return w.status;
    }
    // The stored order is DISP_ORDER: the objects are numbered as the display holds them, so
    // that the saved form reads back in this order.
    deflist_compact(rc, w.all);
    e->changed = 0;
    return 0;
}

// Every editor open on the document stores its working copy into the definition before the
// shell writes it: the layout's graphic objects and view state, the data model's diagram and
// the parameter form. With only_changed an editor that changed nothing is left alone, since a
// store marks the report changed, which would ask about a report with nothing to save.
uint32_t editor_commit_open_editors(run_context *rc, shell_document_record *document, bool only_changed)
{
    if (!document)
        return 0;
    uint32_t status = 0;
    if (auto *layout = static_cast<lay_editor *>(document->editor_words[1]);
        layout && layout->display && (!only_changed || layout->display->graphics.changed)) {
        if (void *error = lay_store_layout_in_definition(rc, document, 1)) {
            status = uint32_t(reinterpret_cast<uintptr_t>(error));
            show_and_clear(rc);
        }
    }
    auto *model = static_cast<dme_state *>(document->editor_words[0]);
    // The store lets go of what the data model's last command took out, so the command can no
    // longer be undone or redone.
    if (model)
        dme_commit_command(model);
    if (model && (!only_changed || model->changed))
        if (const int32_t s = dme_store_diagram(model); s != 0) {
            status = status ? status : uint32_t(s);
            show_and_clear(rc);
        }
    if (const pform_editor *e = pform_editor_of(document); e && (!only_changed || e->changed))
        if (const uint32_t s = editor_commit_layout_changes(rc, document); s != 0)
            status = status ? status : s;
    return status;
}

int32_t disp_show_layout_view(run_context *rc, shell_document_record *document, int32_t first)
{
    pform_editor *e = pform_editor_of(document);
    defhandle *form_h = form_of(rc, document ? document->module : nullptr);
    auto *form = e && form_h ? static_cast<defobj_param_form *>(defmem_lock(rc, form_h)) : nullptr;
    if (!form)
        return 0;
    if (form->page_tot == 0)
        form->page_tot = 1;
    uint32_t cw = 0, ch = 0;
    defobj_stored_int_get(rc, &form->h, "CHAR_WID", &cw);
    defobj_stored_int_get(rc, &form->h, "CHAR_HGT", &ch);
    if (cw == 0 && ch == 0) {
        defobj_stored_int_set(rc, &form->h, "CHAR_WID", 80);
        defobj_stored_int_set(rc, &form->h, "CHAR_HGT", 24);
        ch = 24;
    }
    e->char_height = int32_t(ch);
    const int32_t width = form->form_wid, height = form->form_hgt, pages = form->page_tot;
    defmem_unlock(rc, form_h);
    if (!first && width == e->form_size[0] && height == e->form_size[1] && pages == e->shown_pages)
        return 0;
    if (!first && height != e->form_size[1])
        err_report_message(rc, K25_HEIGHT_OF_PARAMETER_FORM_HAS_CHANGED, nullptr);
    if (e->view && width > 0 && height > 0) {
        vgi_document_attrs da{};
        da.mask = VGI_DA_DRAWING_SIZE | VGI_DA_PAGE_SIZE;
        da.drawing_size[0] = uint32_t(width);
        da.drawing_size[2] = uint32_t(height) * uint32_t(pages);
        da.drawing_size[1] = da.drawing_size[3] = 1;
        da.page_size[0] = uint32_t(width);
        da.page_size[2] = uint32_t(height);
        da.page_size[1] = da.page_size[3] = 1;
        vgids(toolkit(rc), e->view, &da);
    }
    e->form_size[0] = width;
    e->form_size[1] = height;
    e->shown_pages = pages;
    return 0;
}

namespace {

// The output of a run from the editor: the module as it is in memory, which the output run
// reads with its units. The request comes first, so that the run's pending output leads back
// to the whole record; it lives until the run is dispatched or given up (with the runtime
// form open, until the form's Run or Cancel).
struct editor_run {
    run_output_request request{};
    const run_output_request *outer = nullptr;
};

editor_run *pending_editor_run(run_context *rc, editor_run *run)
{
    return rc->pending_output == &run->request ? run : nullptr;
}

void end_editor_run(run_context *rc, editor_run *run)
{
    if (pending_editor_run(rc, run))
        rc->pending_output = run->outer;
    delete run;
}

// The runtime form's Run and Cancel, which end the editor's run record too.
void editor_run_dispatch(run_context *rc, void *form)
{
    auto *run = reinterpret_cast<editor_run *>(const_cast<run_output_request *>(rc->pending_output));
    run_dispatch_interactive(rc, form);
    if (run)
        end_editor_run(rc, run);
}

void editor_run_finish(run_context *rc)
{
    auto *run = reinterpret_cast<editor_run *>(const_cast<run_output_request *>(rc->pending_output));
    run_interactive_finish(rc);
    if (run)
        end_editor_run(rc, run);
}

}  // namespace

namespace {

// The interpreter in which the run's units can be debugged: the run's one interpreter, the one
// Tools > Interpreter shows, and its window for runs, made before the first run from an editor.
// A failure is shown and the report still runs, without it.
void load_run_interpreter(run_context *rc)
{
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || !rc->store_context || b->interpreter_windows[1])
        return;
    if (!pue_language_ui(rc)) {
        show_and_clear(rc);
        return;
    }
    if (qroenv_load_interpreter(rc, 1) != 0)
        show_and_clear(rc);
}

}  // namespace

void editor_run_report_command(run_context *rc, void *)
{
    shell_record *shell = rc->ui_shell;
    shell_document_record *document = shell ? shell->current : nullptr;
    if (!document || !document->module)
        return;
    if (layout_scan_body_objects(rc, document->module)) {
        load_run_interpreter(rc);
    } else {
        if (!has_live_object(rc, document->module)) {
            err_report_message(rc, K25_THERE_IS_NOTHING_TO_RUN_REPORT, nullptr);
            return;
        }
        // Something to run, but no layout to run it through: asked first.
        if (fe_alert(rc, 2, 20135, nullptr, 20100, 20101, 0, 1, 0, nullptr) != 1)
            return;
    }
    if (shell_raise_window(rc, 103)) {
        err_report_message(rc, K25_PARAMETER_FORM_OF_RUN_IS_OPEN, nullptr);
        return;
    }
    if (shell_raise_window(rc, 104)) {
        err_report_message(rc, K25_PREVIEWER_OF_REPORT_IS_OPEN_CLOSE, nullptr);
        return;
    }
    // The run takes what the editors changed; an editor that changed nothing is not stored,
    // since the store would mark the report changed and Exit would ask to save it.
    shell_busy_set(rc);
    editor_commit_open_editors(rc, document, true);
    shell_busy_clear(rc);
    rc->current_module = document->module;
    // The run's output request: the report as the editors left it, to the screen unless the
    // command line named a destination.
    auto *run = new (std::nothrow) editor_run;
    if (!run) {
        err_set_pending(rc, 1, 0x102ED601u);
        show_and_clear(rc);
        return;
    }
    const int32_t destination = rc->options && rc->options->destype ? rc->options->destype : 22051;
    run->request.module = document->module;
    run->request.destype = destination;
    run->request.desname = rc->options ? rc->options->desname : nullptr;
    run->request.desformat = rc->options ? rc->options->desformat : nullptr;
    run->request.orientation = 22043;
    run->request.mode = 22043;
    run->request.copies = 1;
    // Its definition and units are the report's own, so that a breakpoint set in them stops
    // the run.
    run->request.module_units = 1;
    run->outer = rc->pending_output;
    rc->pending_output = &run->request;
    run_interactive(rc, nullptr, destination);
    // With the runtime form open the run goes on from its Run button.
    pform_record *form = static_cast<pform_record *>(document->parameter_form);
    if (form && pending_editor_run(rc, run) && (rc->run_record & RUN_RECORD_RUNNING)) {
        form->dispatch = editor_run_dispatch;
        form->finish = editor_run_finish;
    } else {
        end_editor_run(rc, run);
    }
    show_and_clear(rc);
}

// Whether a program unit of the module is running in the run's language session, or stopped
// in the middle of its run on the session's stack of suspended runs.
static bool module_unit_executing(run_context *rc, defhandle *module)
{
    dep_session *session = rc->libraries && rc->libraries->session ? rc->libraries->session(rc) : nullptr;
    if (!session || !module)
        return false;
    depcx_request q{};
    q.mask0 = (1u << 6) | (1u << 7);
    if (depcxget(session, &q) != 0)
        return false;
    std::vector<dep_execution *> runs;
    if (q.current_execution)
        runs.push_back(static_cast<dep_execution *>(q.current_execution));
    for (int32_t i = 0; q.suspended && i < calpnitems(rc->ca, q.suspended); ++i)
        runs.push_back(reinterpret_cast<dep_execution *>(calpitem(rc->ca, q.suspended, i)));
    std::vector<uintptr_t> units;
    for (dep_execution *e : runs) {
        depxc_request x{};
        x.mask = 0x10;
        if (depxcget(rc->ca, e, &x) == 0 && x.unit)
            units.push_back(reinterpret_cast<uintptr_t>(x.unit));
    }
    if (units.empty())
        return false;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return false;
    ca_list *list = m->kind_lists[DEFK_PROGRAM_UNIT];
    bool found = false;
    for (int32_t i = 0; list && !found && i < calpnitems(rc->ca, list); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
        if (auto *u = static_cast<defobj_text *>(defmem_lock(rc, h))) {
            found = u->live && std::find(units.begin(), units.end(), u->live) != units.end();
            defmem_unlock(rc, h);
        }
    }
    defmem_unlock(rc, module);
    return found;
}

int32_t doc_close_report(run_context *rc, int32_t ask)
{
    shell_record *shell = rc->ui_shell;
    shell_document_record *document = shell ? shell->current : nullptr;
    if (!document)
        return 1;
    // A report whose code is running (or stopped in the debugger) stays open.
    if (rc->program_type == 1 && module_unit_executing(rc, document->module)) {
        err_report_message(rc, K25_REPORT_CANNOT_BE_CLOSED_WHILE_ONE, nullptr);
        return 0;
    }
    int32_t type = 1;
    if (auto *m = static_cast<defobj_module *>(defmem_lock(rc, document->module))) {
        type = m->module_type;
        defmem_unlock(rc, document->module);
    }
    if (type == 1) {
        // What the editors changed goes into the definition before the question about saving
        // it. A form only looked at is not committed: the commit marks the report changed,
        // which would ask about a report that has nothing to save.
        editor_commit_open_editors(rc, document, true);
        if (!shell_check_windows_saved(rc))
            return 0;
        if (ask && !shell_confirm_save_changes(rc, 20102))
            return 0;
    }
    const bool was_busy = (shell->state_words[8] & 1) != 0;
    if (!was_busy)
        shell_busy_set(rc);
    defhandle *module = document->module;
    shell_document_close(rc, document);
    if (rc->program_type == 1 && shell->listeners)
        shell_listeners_fire(rc, shell->listeners, type == 2 ? 27 : type == 4 ? 28 : 26, module);
    if (rc->current_module == module)
        rc->current_module = nullptr;
    if (type != 4)
        defmod_close(rc, module);
    if (!was_busy)
        shell_busy_clear(rc);
    return 1;
}

void *doc_close_all_reports(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return nullptr;
    // Nothing closes while a report runs.
    if (shell_find_window_by_number(rc, 16))
        return nullptr;
    // Each document is made current in turn for its question, even inside a menu command,
    // which otherwise defers switching to its end; a refusing document stays the current one.
    const int32_t deferred = shell->switch_deferred;
    shell->switch_deferred = 0;
    while (calpnitems(rc->ca, shell->documents) > 0) {
        auto *document = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, 0));
        shell_set_current_document(rc, document);
        if (!doc_close_report(rc, 1)) {
            show_and_clear(rc);
            shell->switch_deferred = deferred;
            shell->pending_document = document;
            return nullptr;
        }
    }
    shell_set_current_document(rc, nullptr);
    shell->switch_deferred = deferred;
    shell->pending_document = nullptr;
    shell_destroy_window(rc, nullptr);
    const int status = uiwsqu(toolkit(rc));
    if (status != 0) {
        err_set_pending(rc, 2, uint32_t(status));
        show_and_clear(rc);
    }
    return reinterpret_cast<void *>(uintptr_t(1));
}

int32_t editor_open_parameter_form(run_context *rc, shell_document_record *document)
{
    defhandle *form_h = form_of(rc, document->module);
    auto *form = form_h ? static_cast<defobj_param_form *>(defmem_lock(rc, form_h)) : nullptr;
    const bool empty = form && (!form->lists[DEFFORM_ALL] || calpnitems(rc->ca, form->lists[DEFFORM_ALL]) == 0);
    if (form)
        defmem_unlock(rc, form_h);
    if (empty && rc->current_module == document->module) {
        // A report without a form of its own gets the default one, laid out as the run
        // would show it, before it is drawn.
        uint8_t flags = 0, state = 0;
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, document->module));
        ca_list *columns = m ? m->kind_lists[DEFK_COLUMN] : nullptr;
        if (m) {
            flags = m->h.flags;
            state = m->h.state;
            defmem_unlock(rc, document->module);
        }
        ca_list *parameters = calpcreate(rc->ca, 0, nullptr);
        for (int32_t i = 0; parameters && columns && i < calpnitems(rc->ca, columns); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, i));
            auto *c = static_cast<defobj_column *>(defmem_lock(rc, h));
            const bool take = c && (c->source == 2 || c->source == 3) && !(c->flags & 0x80) &&
                              !(c->h.state & DEFS_DETACHED);
            if (c)
                defmem_unlock(rc, h);
            if (take)
                calpinsert(rc->ca, parameters, -2, reinterpret_cast<uintptr_t>(h));
        }
        vg_context measure{};
        vg_context_over_toolkit(&measure, toolkit(rc));
        measure.dpi_x = measure.dpi_y = 96;
        pform_display display{};
        pform_display_init(&display, &measure, pform_default_form_font(rc, toolkit(rc)));
        ca_list *generated =
            parameters ? pform_generate_default_form(rc, &display, parameters, nullptr, 1, 1) : nullptr;
        if (parameters)
            calpdestroy(rc->ca, parameters);
        if (generated)
            calpdestroy(rc->ca, generated);
        vgulvg(&measure);
        if ((m = static_cast<defobj_module *>(defmem_lock(rc, document->module)))) {
            m->h.flags = flags;
            m->h.state = state;
            defmem_unlock(rc, document->module);
        }
        show_and_clear(rc);
    }
    return pform_open_editor_display(rc, document);
}

namespace {

defhandle *layout_definition_of(const dlg_drawing_display *display, const vg_object *object)
{
    return lay_definition_of(static_cast<lay_editor *>(display->host), object);
}

// The layout view shows the changed object again; without an object the layout's settings
// changed, and the editor takes them first.
void layout_object_changed(const dlg_drawing_display *display, vg_object *object)
{
    auto *editor = static_cast<lay_editor *>(display->host);
    if (!object)
        lay_apply_layout_settings(&editor->display->graphics, 0);
    if (editor->view)
        uivwad(toolkit(display->rc), editor->view, nullptr);
}

bool holds(vg_object *group, const vg_object *object)
{
    if (!group || group->cls != VG_CLASS_GROUP)
        return group == object;
    auto *g = reinterpret_cast<vg_group *>(group);
    for (int32_t i = 0; i < g->count; ++i)
        if (g->members[i] == object || holds(g->members[i], object))
            return true;
    return false;
}

// The graphic object of a definition, its region made the layout's current one.
vg_object *layout_object_of(const dlg_drawing_display *display, defhandle *definition)
{
    auto *editor = static_cast<lay_editor *>(display->host);
    vg_object *object = lay_find_object_of_definition(editor, definition);
    if (!object)
        return nullptr;
    for (int32_t region = 0; region < 4; ++region) {
        if (region == editor->region || !holds(editor->groups[region], object))
            continue;
        auto *l = static_cast<defobj_layout *>(defmem_lock(display->rc, editor->layout));
        uint32_t settings = 0;
        defobj_stored_int_get(display->rc, &l->h, "SETTINGS", &settings);
        defobj_stored_int_set(display->rc, &l->h, "SETTINGS", (settings & ~0xFu) | (1u << region));
        defmem_unlock(display->rc, editor->layout);
        lay_apply_layout_settings(&editor->display->graphics, 0);
        break;
    }
    return object;
}

void clear_selection(vg_object *o)
{
    if (!o)
        return;
    o->flags &= uint8_t(~VG_FLAG_SELECTED);
    if (o->cls == VG_CLASS_GROUP) {
        auto *g = reinterpret_cast<vg_group *>(o);
        for (int32_t i = 0; i < g->count; ++i)
            clear_selection(g->members[i]);
    }
}

void layout_select(const dlg_drawing_display *display, vg_object *object)
{
    auto *editor = static_cast<lay_editor *>(display->host);
    clear_selection(editor->root);
    object->flags |= VG_FLAG_SELECTED;
    if (editor->view)
        uivwad(toolkit(display->rc), editor->view, nullptr);
    if (editor->window)
        uiwnra(toolkit(display->rc), editor->window);
}

// The display of a window for the selection commands and dialogs: a parameter form window's
// own; else the layout editor of that window, else the current document's (a command from
// the main window's menu).
int32_t layout_drawing_display(run_context *rc, ui_window *window, dlg_drawing_display *display)
{
    if (pform_drawing_display(rc, window, display))
        return 1;
    shell_record *shell = rc->ui_shell;
    lay_editor *chosen = nullptr;
    shell_document_record *owner = nullptr;
    for (int32_t i = 0; shell && i < calpnitems(rc->ca, shell->documents); ++i) {
        auto *document = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
        auto *editor = static_cast<lay_editor *>(document->editor_words[1]);
        if (editor && editor->display && (editor->window == window || (!chosen && document == shell->current))) {
            chosen = editor;
            owner = document;
        }
    }
    if (!chosen)
        return 0;
    display->rc = rc;
    display->graphics = &chosen->display->graphics;
    display->root = chosen->root;
    display->document = owner;
    // The fields' graphics keep their looks while hidden fields are shown (SETTINGS bit 16).
    display->options = uint8_t((chosen->settings >> 16) & 1);
    display->definition_of = layout_definition_of;
    display->object_changed = layout_object_changed;
    display->object_of = layout_object_of;
    display->select = layout_select;
    display->host = chosen;
    return 1;
}

// A document closing: its parameter form display is no longer the document's (the window the
// shell destroys next takes the display with it), so nothing takes the display's record for a
// display of the shell's own.
void designer_document_close(run_context *, shell_document_record *document)
{
    if (pform_editor *e = pform_editor_of(document)) {
        e->document = nullptr;
        document->editor_words[2] = nullptr;
        document->editor_state[2] = nullptr;
    }
}

}  // namespace

namespace {

// The layout opens inside the main window: a main window shorter than the layout's tool
// palette (its bar, the palette's cells and the horizontal scroll bar) grows to show all of it.
void show_whole_palette(run_context *rc)
{
    ut_context *tk = toolkit(rc);
    ui_window *root = nullptr;
    if (!tk || uiwsgr(tk, &root) != 0 || !root)
        return;
    int32_t cells = 0;
    lay_palette_cells(&cells);
    const int32_t wanted = 20 + cells * LAY_PALETTE_CELL + 16;
    ui_window_attrs now{};
    now.mask = UIWA_SIZE;
    if (uiwng(tk, root, &now) != 0 || now.height >= wanted)
        return;
    ui_window_attrs grown{};
    grown.mask = UIWA_SIZE;
    grown.width = now.width;
    grown.height = int16_t(wanted);
    uiwns(tk, root, &grown);
}

}  // namespace

int32_t designer_editor_opener(run_context *rc, shell_document_record *document, int32_t command)
{
    rc->ui_shell->drawing_display = layout_drawing_display;
    rc->ui_shell->document_close = designer_document_close;
    if (command == 308)
        return editor_open_parameter_form(rc, document) == 0 && pform_editor_of(document) ? 1 : 0;
    // The main window grows first, so that the layout opens over the client area it then has.
    if (command == 307)
        show_whole_palette(rc);
    return lay_editor_opener(rc, document, command);
}

int32_t designer_command_handler(run_context *rc, int32_t command, void *argument)
{
    shell_record *shell = rc->ui_shell;
    switch (command) {
    case 150: {
        // A new report, named as the shell names untitled modules.
        char name[32];
        int32_t n = 1;
        for (bool taken = true; taken; ++n) {
            std::snprintf(name, sizeof name, "untitled%d", int(n));
            taken = false;
            for (int32_t i = 0; i < calpnitems(rc->ca, shell->documents) && !taken; ++i) {
                auto *d = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
                taken = d->name && std::strcmp(d->name, name) == 0;
            }
        }
        defhandle *module = defmod_new(rc, name, 1);
        if (!module) {
            show_and_clear(rc);
            return 1;
        }
        // The new document becomes current, and with it its module: the shell keeps the run's
        // current module in the document it leaves.
        if (!doc_create_report_document(rc, module, name, 0))
            defmod_close(rc, module);
        show_and_clear(rc);
        return 1;
    }
    case 102:
        doc_close_report(rc, 1);
        show_and_clear(rc);
        menu_offer_document_commands(rc);
        return 1;
    case 32779:
        // A refusal leaves documents open, whose commands stay offered.
        if (!doc_close_all_reports(rc))
            menu_offer_document_commands(rc);
        return 1;
    case 114:
        editor_run_report_command(rc, argument);
        return 1;
    case 32784:
    case 28711:
    case 28682:
    case 203: {
        // Undo, Redo, Select All and Properties of the data model in front (the layout takes
        // its own).
        const int32_t documents = calpnitems(rc->ca, shell->documents);
        for (int32_t i = 0; i < documents; ++i)
            if (auto *d = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
                d && argument && d->editor_state[0] == argument && d->editor_words[0]) {
                auto *editor = static_cast<dme_state *>(d->editor_words[0]);
                return command == 28682 || command == 203 ? dme_window_command(editor, command)
                                                          : dme_menu_command(editor, command);
            }
        return 0;
    }
    case 32780:
    case 32781:
        // The rulers show the printable area of the printer chosen.
        menu_runtime_command(rc, command, argument);
        if (disp_page_setup_from_printer(rc))
            show_and_clear(rc);
        return 1;
    case 103:
    case 104:
        // The shell saves what the editors have committed into the definition.
        editor_commit_open_editors(rc, shell->current, false);
        return 0;
    default:
        return 0;
    }
}
