// The data-model editor window of a report document (Data Model, 306): the diagram of the
// document's module in the resource window "ymbm", whose drawn view "diagram" paints it on
// every exposure. The window is the document's editor of kind 101; its state lives in the
// document's first editor slot until the window goes.
#include <new>

#include "datamodel.h"

#include "definition.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

int diagram_event(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dme_state *>(data);
    if (event->word[0] != UIEV_EXPOSE)
        return 0;
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(tk, state->view, &size);
    uigrsf(tk, state->pixels[1]);
    const ui_rect all{0, 0, size.width, size.height};
    uiofrt(tk, &all);
    dme_draw_diagram(state);
    return 1;
}

void editor_closed(run_context *rc, void *data)
{
    auto *state = static_cast<dme_state *>(data);
    if (state->document && state->document->editor_state[0] == state->window)
        state->document->editor_state[0] = nullptr;
    if (state->document && state->document->editor_words[0] == state)
        state->document->editor_words[0] = nullptr;
    dme_close_editor(rc, state);
}

}  // namespace

void dme_close_editor(run_context *, dme_state *state)
{
    if (!state)
        return;
    for (auto &o : state->objects) {
        switch (o->cls) {
        case DME_QUERY: delete static_cast<dme_query_record *>(o->record); break;
        case DME_GROUP: delete static_cast<dme_group_record *>(o->record); break;
        case DME_COLUMN:
        case DME_PARAMETER: delete static_cast<dme_column_record *>(o->record); break;
        case DME_LINK: delete static_cast<dme_link_record *>(o->record); break;
        default: break;
        }
    }
    delete state;
}

int32_t dme_open_editor(run_context *rc, shell_document_record *document)
{
    ut_context *tk = toolkit(rc);
    if (!document || !document->module || !tk)
        return 0;
    auto *state = new (std::nothrow) dme_state;
    if (!state) {
        err_set_pending(rc, ERR_KIND_COMMON, 0);
        return 1;
    }
    state->rc = rc;
    state->module = document->module;
    state->document = document;
    ui_window *window = shell_load_resource_window(rc, "ymbm");
    const ui_string name{const_cast<char *>("diagram"), -1, 0};
    ui_view *view = window ? uivwfn(tk, uiwnzContentView(window), &name) : nullptr;
    if (!window || !view) {
        if (window)
            uiwnd(tk, window);
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, ERR_KIND_RESOURCE, 1);
        dme_close_editor(rc, state);
        return static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1);
    }
    state->window = window;
    state->view = view;
    state->pixels[0] = uiwsfc(tk, 0, 0, 0);
    state->pixels[1] = uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF);
    dmd_set_default_fonts(rc, state, 0);
    if (int32_t status = dme_build_diagram(state)) {
        uiwnd(tk, window);
        dme_close_editor(rc, state);
        return status;
    }
    item_view_set_event_proc(rc, view, diagram_event, state);
    defhandle *data_model = nullptr;
    if (auto *m = static_cast<defobj_module *>(defmem_lock(rc, document->module))) {
        data_model = m->data_model;
        defmem_unlock(rc, document->module);
    }
    if (int32_t status = shell_open_window(rc, window, 101, document, data_model, 0, editor_closed, state, nullptr, nullptr)) {
        uiwnd(tk, window);
        dme_close_editor(rc, state);
        return status;
    }
    document->editor_state[0] = window;
    document->editor_words[0] = state;
    uiwnsh(tk, window);
    return 0;
}

int32_t dme_editor_opener(run_context *rc, shell_document_record *document, int32_t command)
{
    if (command != 306)
        return 0;
    return dme_open_editor(rc, document) == 0 ? 1 : 0;
}
