// The parameter form in a drawing window: the display's record and tables, its objects built
// from the form's all-objects list in display order, the change listener that keeps the
// form's lists in step with what the user draws and deletes, the adoption of drawn objects
// (command 29184), the stored view settings, the window's events and the display's tools.
//
// A graphic object's user word n stands for definition n - 1 of the field record's table;
// a field is class 11 (ymbff), whose methods make and keep its definition; a boilerplate is
// one of the drawing classes 3 to 9 and gets its definition when it is adopted.
#include <algorithm>
#include <cstring>
#include <new>

#include "report_editor.h"

#include "definition.h"
#include "dmd_dialogs.h"
#include "hfk_commands.h"
#include "kolvane_drawing.h"
#include "layout_editing.h"
#include "layout_graphics.h"
#include "objtree.h"
#include "ymbdlg.h"
#include "run_context.h"
#include "vgi_document.h"
#include "vgi_editor.h"
#include "vgi_menus.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

// "Parameter Form", the kind the window's title names.
constexpr int32_t kPformTitle = 10047;

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

bool failed(vg_status s) { return vg_is_fatal(s) != 0; }

bool pending(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

pform_editor *editor_of(vg_context *ctx) { return reinterpret_cast<pform_editor *>(ctx); }

vg_status graphics_failure(run_context *rc, vg_status s)
{
    if (failed(s) && !pending(rc))
        err_set_pending(rc, 8, s);
    return s;
}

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

bool listed(run_context *rc, ca_list *list, defhandle *d)
{
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        if (reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)) == d)
            return true;
    return false;
}

// Appends once: the field class's own creation already lists what it makes.
int32_t append_once(run_context *rc, ca_list *list, defhandle *d)
{
    if (!list || listed(rc, list, d))
        return 0;
    return calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(d));
}

void remove_from(run_context *rc, ca_list *list, defhandle *d)
{
    for (int32_t i = list ? calpnitems(rc->ca, list) - 1 : -1; i >= 0; --i)
        if (reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)) == d)
            calpdelete(rc->ca, list, i);
}

void listener_entry(run_context *rc, int32_t event, defhandle *definition, int32_t cls, void *document)
{
    if (pform_change_listener(rc, event, definition, cls, document))
        show_and_clear(rc);
}

// The graphics system's hit test of a shape (a field is a rectangle), with its edge and fill
// counting as drawn while it runs: a user picks a field or an unfilled box by clicking inside it.
vg_status shape_hit(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit,
                    bool inside)
{
    *hit = nullptr;
    const uint8_t cls = o->cls == GOB_EDITOR_CLASS_YMBFF ? uint8_t(VG_CLASS_RECTANGLE) : o->cls;
    const auto test = inside ? hfkast[cls].pi : hfkast[cls].pn;
    if (!test)
        return 0;
    auto *shape = reinterpret_cast<vg_shape *>(o);
    const uint8_t edge = shape->edge_pattern, fill = shape->fill_pattern;
    if (edge == 255)
        shape->edge_pattern = 0;
    if (fill == 255)
        shape->fill_pattern = 0;
    const vg_status s = test(ctx, o, p, t, hit);
    shape->edge_pattern = edge;
    shape->fill_pattern = fill;
    return s;
}

vg_status shape_point_in(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit)
{
    return shape_hit(ctx, o, p, t, hit, true);
}

vg_status shape_point_near(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit)
{
    return shape_hit(ctx, o, p, t, hit, false);
}

// The display's class table: the graphics system's classes, which draw, move and make the
// boilerplate shapes themselves, with the field class and its relatives of the editor table;
// the shapes and fields are picked inside as well as on their edges.
void fill_classes(pform_editor *e)
{
    const vg_class *editor = nullptr;
    uint8_t count = 0;
    disp_get_editor_table(e->field.rc, &editor, &count);
    for (int i = 0; i < GOB_EDITOR_CLASS_COUNT; ++i)
        e->classes[i] = i < count ? editor[i] : vg_class{};
    for (int i = 0; i < VG_CLASS_COUNT; ++i)
        e->classes[i] = hfkast[i];
    for (int i : {int(VG_CLASS_ARC), int(VG_CLASS_LINE), int(VG_CLASS_OVAL), int(VG_CLASS_POLYGON),
                  int(VG_CLASS_RECTANGLE), int(GOB_EDITOR_CLASS_YMBFF)}) {
        e->classes[i].pi = shape_point_in;
        e->classes[i].pn = shape_point_near;
    }
}

// The display's 39 tools: the graphics editor's modes, the field tool (a rectangle rubber band
// whose object becomes a parameter-form field) and a spare row that selects.
void fill_tools(pform_editor *e)
{
    for (int i = 0; i < VG_MODE_ROWS; ++i)
        e->tools[i] = hfkmls[i];
    // The palette offers the field tool in the symbol tool's place; the spare selection row
    // stays off the palette, which shows the graphics editor's selection tool.
    constexpr uint32_t slot_bits = 0xFF000000u;
    constexpr int symbol_tool = 34;
    e->tools[symbol_tool].flags |= slot_bits;
    e->tools[PFORM_TOOL_FIELD] = hfkmls[VG_MODE_RECTANGLE];
    e->tools[PFORM_TOOL_FIELD].finish = pform_field_tool_finish;
    e->tools[PFORM_TOOL_FIELD].icon = PFORM_FIELD_ICON;
    e->tools[PFORM_TOOL_FIELD].flags =
        (e->tools[PFORM_TOOL_FIELD].flags & ~slot_bits) | (uint32_t(PFORM_FIELD_SLOT) << 24);
    e->tools[PFORM_TOOL_COUNT - 1] = hfkmls[VG_MODE_OBJECT_SELECTION];
    e->tools[PFORM_TOOL_COUNT - 1].flags |= slot_bits;
    e->tools[VG_MODE_TEXT].finish = pform_text_tool_finish;
    // Row 35 is the selection's event hook: every press of the selection tools passes it first.
    e->tools[PFORM_TOOL_SELECT].handler = pform_select_tool_event;
}

void navigator_follow(ut_context *, zom_event *event, void *data)
{
    if (event)
        nav_param_form_selection_listener(int32_t(event->kind), static_cast<pform_editor *>(data)->field.rc);
}

// The display's command manager: one observed node that the dispatcher notifies after each
// command changing the selection or the set of objects, which the selection observer hears.
constexpr uint8_t kSelectionRows[] = {1, 3, 4, 5, 7, 8, 10, 11, 12, 14, 15, 19, 21, 23, 26};

int32_t start_command_manager(pform_editor *e)
{
    vg_context *ctx = &e->field.graphics;
    ut_context *tk = ctx->util.toolkit;
    if (zomst(tk, nullptr) != 0)
        return 2;
    e->observers_started = 1;
    zom_class_definition node{};
    node.mask = 0x10;
    node.object_size = 8;
    e->node_class = zomclr(tk, &node);
    e->selection_node = e->node_class ? zomnew(tk, e->node_class, nullptr, nullptr, nullptr) : nullptr;
    e->observer = e->selection_node ? zomocr(tk) : nullptr;
    void *array = nullptr;
    if (!e->observer || vg_is_fatal(vg_alloc(ctx, &array, sizeof(void *) * ctx->command_count)))
        return 2;
    auto **rows = static_cast<void **>(array);
    std::fill(rows, rows + ctx->command_count, nullptr);
    for (uint8_t row : kSelectionRows)
        if (row < ctx->command_count)
            rows[row] = e->selection_node;
    ctx->command_observers = rows;
    if (zomobs(tk, e->selection_node, 0, e->observer, pform_selection_observer, e) != 0)
        return 2;
    // The object navigator follows the form's selection through a listener of its own.
    e->navigator_observer = zomocr(tk);
    if (!e->navigator_observer ||
        zomobs(tk, e->selection_node, 0, e->navigator_observer, navigator_follow, e) != 0)
        return 2;
    // The view's own list, which the graphics document keeps for the tools to notify.
    auto *doc = e->view ? static_cast<vgi_document *>(uivrgi(e->view)) : nullptr;
    if (!doc)
        return 0;
    e->view_node = zomnew(tk, e->node_class, nullptr, nullptr, nullptr);
    if (!e->view_node || zomobs(tk, e->view_node, 0, e->observer, pform_view_observer, e) != 0)
        return 2;
    doc->pane_observers = e->view_node;
    return 0;
}

void end_command_manager(pform_editor *e)
{
    vg_context *ctx = &e->field.graphics;
    ut_context *tk = ctx->util.toolkit;
    if (ctx->command_observers)
        std::fill(ctx->command_observers, ctx->command_observers + ctx->command_count, nullptr);
    if (e->view_node) {
        auto *doc = e->view ? static_cast<vgi_document *>(uivrgi(e->view)) : nullptr;
        if (doc && doc->pane_observers == e->view_node)
            doc->pane_observers = nullptr;
    }
    if (e->observer) {
        if (e->selection_node)
            zomuob(tk, e->selection_node, 0, e->observer);
        if (e->view_node)
            zomuob(tk, e->view_node, 0, e->observer);
        zomods(tk, e->observer);
        e->observer = nullptr;
    }
    if (e->navigator_observer) {
        if (e->selection_node)
            zomuob(tk, e->selection_node, 0, e->navigator_observer);
        zomods(tk, e->navigator_observer);
        e->navigator_observer = nullptr;
    }
    if (e->view_node) {
        zomdsp(tk, e->view_node);
        e->view_node = nullptr;
    }
    if (e->selection_node) {
        zomdsp(tk, e->selection_node);
        e->selection_node = nullptr;
    }
    if (e->observers_started) {
        zomsh(tk);
        e->observers_started = 0;
    }
}

void release(pform_editor *e)
{
    if (!e)
        return;
    vg_context *ctx = &e->field.graphics;
    // The display goes, the definitions stay: its objects no longer stand for any.
    e->field.listener = nullptr;
    e->field.document = nullptr;
    e->field.definitions.clear();
    if (e->drawing)
        vg_destroy(ctx, e->drawing);
    e->drawing = e->root = nullptr;
    vgcfoh(ctx);
    end_command_manager(e);
    vgdmsh(ctx);
    ymbff_editor_release(&e->field);
    delete e;
}

int32_t group_members_to_take(run_context *rc, defhandle *d)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
    uint32_t n = 0;
    if (h) {
        defobj_stored_int_get(rc, h, "NCHILDREN", &n);
        defmem_unlock(rc, d);
    }
    return int32_t(n);
}

uint32_t stored(run_context *rc, defobj_header *h, const char *column)
{
    uint32_t v = 0;
    defobj_stored_int_get(rc, h, column, &v);
    return v;
}

bool document_open(run_context *rc, shell_document_record *document)
{
    ca_list *documents = rc->ui_shell ? rc->ui_shell->documents : nullptr;
    for (int32_t i = 0; documents && i < calpnitems(rc->ca, documents); ++i)
        if (reinterpret_cast<shell_document_record *>(calpitem(rc->ca, documents, i)) == document)
            return true;
    return false;
}

// The keeper: a bare view after the graphics view in the window's content, whose end frees
// the record once every view that draws through it is gone.
int keeper_event(ut_context *, ui_view *, void *instance, ui_event *event)
{
    if (event->word[0] == UIEV_DESTROY)
        release(static_cast<pform_editor *>(instance));
    return 0;
}

ui_view *make_keeper(ut_context *tk, ui_view *content, pform_editor *e)
{
    const ui_string name{const_cast<char *>("ymbpfkeep"), -1, 0};
    ui_view_class *cls = uivcfd(tk, &name);
    if (!cls) {
        ui_class_attrs a{};
        a.mask = UIVCA_NAME | UIVCA_EVENT;
        a.name = name;
        a.event = keeper_event;
        cls = uivcc(tk, &a);
    }
    ui_view_attrs va{};
    va.mask = UIVA_SIZE;
    return cls && content ? uivrc(tk, cls, e, content, &va) : nullptr;
}

// The graphics view covers the window's content, whatever size the user gives the window.
void fit_view(ut_context *tk, ui_view *content, ui_view *view)
{
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    if (!content || !view || uivwg(tk, content, &size) != 0)
        return;
    ui_view_attrs place{};
    place.mask = UIVA_POSITION | UIVA_SIZE;
    place.width = size.width;
    place.height = size.height;
    uivws(tk, view, &place);
}

int content_event(ut_context *tk, ui_event *event, void *data)
{
    auto *e = static_cast<pform_editor *>(data);
    if (event->word[0] == UIEV_RESIZE && e->view)
        fit_view(tk, reinterpret_cast<ui_view *>(event->word[1]), e->view);
    return 0;
}

// The graphics editor's document view somewhere below the window's content.
ui_view *find_document_view(ut_context *tk, ui_view *view, ui_view_class *cls)
{
    for (ui_view *child = view ? uivwgz(tk, view) : nullptr; child; child = uivwga(tk, child)) {
        if (uivwgc(tk, child) == cls)
            return child;
        if (ui_view *below = find_document_view(tk, child, cls))
            return below;
    }
    return nullptr;
}

// The window goes: the document forgets its display, the observers are given up, and the
// record goes once the window's last view is freed.
void window_gone(pform_editor *e)
{
    run_context *rc = e->field.rc;
    shell_document_record *document = e->document;
    // The window may go after its document: only a document still open is told.
    if (document && !document_open(rc, document))
        document = nullptr;
    if (document && document->editor_words[2] == e) {
        document->editor_words[2] = nullptr;
        document->editor_state[2] = nullptr;
    }
    end_command_manager(e);
    // The graphics view frees its record through the display's memory after this event:
    // the record goes with the keeper view, the last of the window's views freed.
    e->closing = 1;
    if (!e->keeper)
        release(e);
}

// The window entry's record, with the shell's own callback of the window, which hears the
// window's destruction too.
struct display_window {
    vg_context *graphics;
    zom_observer *observer;
    ui_event_callback shell_callback;
    void *shell_data;
};

void forget_display(run_context *rc, pform_editor *e)
{
    ca_list *list = rc->ui_shell ? rc->ui_shell->displays : nullptr;
    for (int32_t i = list ? calpnitems(rc->ca, list) - 2 : -1; i >= 0; i -= 2)
        if (reinterpret_cast<pform_editor *>(calpitem(rc->ca, list, i)) == e) {
            calpdelete(rc->ca, list, i + 1);
            calpdelete(rc->ca, list, i);
        }
}

int display_window_entry(ut_context *tk, ui_event *event, void *data)
{
    auto *w = static_cast<display_window *>(data);
    pform_editor *e = editor_of(w->graphics);
    if (event->word[0] != UIEV_WIN_DESTROY)
        return pform_display_event_handler(tk, event, e);
    run_context *rc = e->field.rc;
    uiwnzSetCallback(e->window, nullptr, nullptr);
    forget_display(rc, e);
    if (w->shell_callback)
        w->shell_callback(tk, event, w->shell_data);
    // The document's list no longer names the window.
    if (e->document && document_open(rc, e->document))
        shell_remove_window_record(rc, e->window, e->document);
    e->window_entry = nullptr;
    delete w;
    window_gone(e);
    return 1;
}

}  // namespace

pform_editor *pform_editor_of(shell_document_record *document)
{
    return document ? static_cast<pform_editor *>(document->editor_words[2]) : nullptr;
}

defhandle *pform_definition_of(pform_editor *e, const vg_object *o)
{
    return e ? ymbff_definition(&e->field, o) : nullptr;
}

namespace {

defhandle *form_definition_of(const dlg_drawing_display *display, const vg_object *object)
{
    return pform_definition_of(static_cast<pform_editor *>(display->host), object);
}

void form_object_changed(const dlg_drawing_display *display, vg_object *)
{
    auto *e = static_cast<pform_editor *>(display->host);
    if (e->view)
        uivwad(toolkit(display->rc), e->view, nullptr);
}

}  // namespace

int32_t pform_drawing_display(run_context *rc, ui_window *window, dlg_drawing_display *display)
{
    shell_record *shell = rc ? rc->ui_shell : nullptr;
    for (int32_t i = 0; shell && window && i < calpnitems(rc->ca, shell->documents); ++i) {
        auto *document = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
        pform_editor *e = pform_editor_of(document);
        if (!e || e->window != window)
            continue;
        display->rc = rc;
        display->graphics = &e->field.graphics;
        display->root = e->root;
        display->document = document;
        display->definition_of = form_definition_of;
        display->object_changed = form_object_changed;
        display->host = e;
        return 1;
    }
    return 0;
}

void pform_select_tool(pform_editor *e, int32_t tool)
{
    if (!e || !e->view || tool < 0 || tool >= PFORM_TOOL_COUNT)
        return;
    if (auto *doc = static_cast<vgi_document *>(uivrgi(e->view)))
        doc->current_mode = uint32_t(tool);
}

uint32_t pform_change_listener(run_context *rc, int32_t event, defhandle *definition, int32_t cls, void *document)
{
    auto *doc = static_cast<shell_document_record *>(document);
    pform_editor *e = pform_editor_of(doc);
    if (e)
        e->changed = 1;
    defhandle *form_h = form_of(rc, doc ? doc->module : rc->current_module);
    auto *form = form_h ? static_cast<defobj_param_form *>(defmem_lock(rc, form_h)) : nullptr;
    if (!form)
        return 0;
    form->h.state |= DEFS_CHANGED;
    defmem_unlock(rc, form_h);
    if (rc->current_module)
        defobj_mark_modified(rc, rc->current_module);
    if (event < 0 || event == YMBFF_MOVED || !definition)
        return 0;
    const bool boilerplate = cls >= VG_CLASS_ARC && cls <= VG_CLASS_TEXT;
    const bool field = cls == GOB_EDITOR_CLASS_YMBFF;
    if (!boilerplate && !field)
        return 0;
    form = static_cast<defobj_param_form *>(defmem_lock(rc, form_h));
    ca_list *own = form->lists[boilerplate ? DEFFORM_BOILERPLATE : DEFFORM_FIELDS];
    ca_list *all = form->lists[DEFFORM_ALL];
    defmem_unlock(rc, form_h);
    int32_t status = 0;
    if (event == 0 || event == 1) {
        if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, definition))) {
            h->format_flags |= DEF_IN_PARAM_FORM;
            defmem_unlock(rc, definition);
        }
        status = append_once(rc, own, definition);
        if (status == 0)
            status = append_once(rc, all, definition);
    } else if (event == YMBFF_REMOVED) {
        remove_from(rc, own, definition);
        remove_from(rc, all, definition);
    }
    if (status != 0) {
        err_pending_from_common_area(rc);
        return rc->pending_code ? rc->pending_code : 1;
    }
    return 0;
}

vg_status gob_insert_by_display_order(vg_context *ctx, vg_object *group, vg_object *const *objects, int32_t count,
                                      int32_t take, int32_t *index)
{
    pform_editor *e = editor_of(ctx);
    run_context *rc = e->field.rc;
    vg_status s = 0;
    for (int32_t taken = 0; *index < count && taken < take; ++taken) {
        vg_object *o = objects[(*index)++];
        s = vgogsa(ctx, group, &o, 1, 0);
        if (failed(s))
            return s;
        if (o->cls == VG_CLASS_GROUP) {
            const int32_t members = group_members_to_take(rc, ymbff_definition(&e->field, o));
            s = gob_insert_by_display_order(ctx, o, objects, count, members, index);
            if (failed(s))
                return s;
        }
    }
    const vg_class &c = ctx->util.classes[group->cls];
    return c.bb ? c.bb(ctx, group, 3) : 0;
}

int32_t pform_build_display_objects(run_context *rc, vg_context *ctx, vg_object *root, ca_list *objects)
{
    const int32_t count = objects ? calpnitems(rc->ca, objects) : 0;
    if (count == 0)
        return 0;
    pform_editor *e = editor_of(ctx);
    std::vector<vg_object *> built;
    vg_status status = 0;
    for (int32_t i = 0; i < count && !failed(status); ++i) {
        auto *d = reinterpret_cast<defhandle *>(calpitem(rc->ca, objects, i));
        auto *h = static_cast<defobj_header *>(defobj_lock_parts(rc, d));
        if (!h) {
            status = 1;
            break;
        }
        int32_t cls = -1;
        if (h->kind == DEFK_BOILERPLATE)
            cls = disp_kind_graphics_class(nullptr, reinterpret_cast<defobj_boilerplate *>(h)->type);
        else if (h->kind == DEFK_FIELD)
            cls = GOB_EDITOR_CLASS_YMBFF;
        else if (h->kind == DEFK_LAYOUT_GROUP)
            cls = VG_CLASS_GROUP;
        if (cls <= 0 || (h->kind == DEFK_BOILERPLATE && cls < VG_CLASS_ARC)) {
            defobj_unlock_parts(rc, d);
            continue;
        }
        const uint32_t word = ymbff_user_word(&e->field, d);
        vg_object *o = nullptr;
        status = graphics_failure(rc, gob_create_base_object(ctx, word, uint8_t(cls), &o));
        if (!failed(status) && o) {
            if (cls == GOB_EDITOR_CLASS_YMBFF)
                status = disp_set_object_rect(rc, ctx, h, o);
            else if (cls != VG_CLASS_GROUP)
                status = disp_apply_by_class(rc, ctx, cls, o, h);
        }
        defobj_unlock_parts(rc, d);
        if (!o)
            break;
        if (failed(status)) {
            vg_destroy(ctx, o);
            break;
        }
        const vg_class &c = ctx->util.classes[o->cls];
        if (c.bb)
            c.bb(ctx, o, 3);
        built.push_back(o);
    }
    if (failed(status) || pending(rc)) {
        for (vg_object *o : built)
            vg_destroy(ctx, o);
        graphics_failure(rc, status);
        return int32_t(rc->pending_code ? rc->pending_code : 1);
    }
    // Objects a layout group did not take go back to the enclosing group.
    int32_t index = 0;
    while (index < int32_t(built.size())) {
        const int32_t before = index;
        status = gob_insert_by_display_order(ctx, root, built.data(), int32_t(built.size()), 1 << 30, &index);
        if (failed(status) || index == before)
            break;
    }
    for (int32_t i = index; i < int32_t(built.size()); ++i)
        vg_destroy(ctx, built[size_t(i)]);
    if (failed(status)) {
        graphics_failure(rc, status);
        return int32_t(rc->pending_code ? rc->pending_code : 1);
    }
    return 0;
}

vg_status pform_adopt_new_objects(vg_context *ctx, vg_object *selection, ui_view *view)
{
    pform_editor *e = editor_of(ctx);
    run_context *rc = e->field.rc;
    // What the user imports joins the form first, selected, and is adopted with the rest.
    disp_image_import_on(rc, ctx, selection, view);
    vg_object **array = nullptr;
    int32_t count = 0;
    vg_status s = gob_collect_subtree_objects(rc, ctx, selection, 1, &array, &count);
    if (failed(s))
        return graphics_failure(rc, s);
    for (int32_t i = 0; i < count && !failed(s); ++i) {
        vg_object *o = array[i];
        if (o->cls == VG_CLASS_GROUP || ymbff_definition(&e->field, o))
            continue;
        const int32_t cls = o->cls;
        if (!(cls >= VG_CLASS_ARC && cls <= VG_CLASS_TEXT) && cls != GOB_EDITOR_CLASS_YMBFF)
            continue;
        defhandle *d = shell_default_object_name(rc, cls, 5);
        if (!d)
            break;
        o->application_handle = ymbff_user_word(&e->field, d);
        if (e->document && e->document->module)
            defobj_mark_modified(rc, e->document->module);
        auto *h = static_cast<defobj_header *>(defobj_lock_parts(rc, d));
        if (!h)
            break;
        h->state |= DEFS_CHANGED;
        if (cls == GOB_EDITOR_CLASS_YMBFF) {
            s = disp_get_object_rect(rc, ctx, h, o);
        } else {
            auto *b = reinterpret_cast<defobj_boilerplate *>(h);
            // An arc whose ends meet is a whole ellipse drawn as an arc: its own type.
            const auto *arc = reinterpret_cast<const vg_arc_object *>(o);
            b->type = cls == VG_CLASS_ARC && arc->start == arc->end ? 6 : uint8_t(shell_object_kind_code(rc, cls));
            s = disp_read_back_by_class(rc, ctx, cls, h, o);
        }
        defobj_unlock_parts(rc, d);
        if (rc->current_module)
            defobj_mark_modified(rc, rc->current_module);
        if (!failed(s))
            listener_entry(rc, 0, d, cls, e->document);
    }
    rmem_free(rc, array);
    return graphics_failure(rc, s);
}

int32_t pform_apply_view_settings(run_context *rc, vg_context *ctx, defhandle *definition, ui_window *window)
{
    auto *h = definition ? static_cast<defobj_header *>(defmem_lock(rc, definition)) : nullptr;
    if (!h)
        return 0;
    const int32_t x = int32_t(stored(rc, h, "WINDOW_X")), y = int32_t(stored(rc, h, "WINDOW_Y"));
    const int32_t wd = int32_t(stored(rc, h, "WINDOW_WD")), ht = int32_t(stored(rc, h, "WINDOW_HT"));
    const bool look = h->kind == DEFK_LAYOUT || h->kind == DEFK_PARAM_FORM;
    const int32_t rx = int32_t(stored(rc, h, "RRECTCNR_WD")), ry = int32_t(stored(rc, h, "RRECTCNR_HT"));
    const uint32_t arrow = stored(rc, h, "ARROWSTYLE");
    defmem_unlock(rc, definition);
    if (wd <= 0 || ht <= 0)
        return 0;
    if (look) {
        if (rx > 0)
            ctx->default_oval_rx = rx;
        if (ry > 0)
            ctx->default_oval_ry = ry;
        ctx->default_arrowhead = uint8_t(arrow);
    }
    if (!window)
        return 0;
    ui_window_attrs a{};
    a.mask = UIWA_POSITION | UIWA_SIZE;
    a.x = int16_t(x);
    a.y = int16_t(y);
    a.width = int16_t(wd);
    a.height = int16_t(ht);
    if (const int status = uiwns(toolkit(rc), window, &a); status != 0) {
        err_set_pending(rc, 2, uint32_t(status));
        return 2;
    }
    return 0;
}

void gob_raise_object_window(vg_context *ctx, vg_object *o)
{
    pform_editor *e = editor_of(ctx);
    defhandle *d = o && o->cls != VG_CLASS_GROUP ? ymbff_definition(&e->field, o) : nullptr;
    // An object's own window is brought forward when one is open for it; a field without one
    // gets its property page, where its parameter is chosen.
    if (d && shell_find_object_window(e->field.rc, d))
        shell_raise_object_window(e->field.rc, d, 0);
    else if (d && o->cls == GOB_EDITOR_CLASS_YMBFF)
        lh_dialog_form_field(e->field.rc, d);
}

vg_status pform_field_tool_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                  vg_readout *readout, uint8_t *command, void **argument)
{
    const vg_status s = vgtrfn(ctx, layer, te, scratch, readout, command, argument);
    if (failed(s) || !*argument)
        return s;
    // The rectangle is made as a parameter-form field, whose class gives it its definition.
    auto *r = static_cast<vgor_record *>(*argument);
    r->header.base.mask |= 0x80;
    r->header.base.cls = GOB_EDITOR_CLASS_YMBFF;
    return s;
}

vg_status pform_text_tool_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                 vg_readout *readout, uint8_t *command, void **argument)
{
    pform_editor *e = editor_of(ctx);
    if (!e->view)
        return VG_NO_GESTURE;
    e->double_click = 0;
    return hfkmls[VG_MODE_TEXT].finish(ctx, layer, te, scratch, readout, command, argument);
}

vg_status pform_select_tool_event(vg_context *ctx, vg_object *, vg_tool_event *te, ui_event *event, uint8_t,
                                  vg_object *, vg_readout *)
{
    pform_editor *e = editor_of(ctx);
    e->double_click = 0;
    if (event && event->word[0] == UIEV_BUTTON_DOWN && (event->word[5] & 0xFF) == 2) {
        e->double_click = 1;
        vg_point p{};
        if (!failed(vg_tool_point(te, &p, 0))) {
            // The topmost object under the point whose box holds it.
            auto *g = reinterpret_cast<vg_group *>(e->root);
            for (int32_t i = g ? g->count - 1 : -1; i >= 0; --i) {
                const vg_rect &r = g->members[i]->geometric;
                if (p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height) {
                    gob_raise_object_window(ctx, g->members[i]);
                    break;
                }
            }
        }
    }
    return 0;
}

namespace {

// The selection tool's right-button click, which has selected what it hit, reaches the
// window's handler as the context-menu event at the form's view.
int32_t context_menu_event(ut_context *tk, ui_event *event, void *data)
{
    return event ? pform_display_event_handler(tk, event, data) : 0;
}

}  // namespace

int pform_display_event_handler(ut_context *, ui_event *event, void *data)
{
    auto *e = static_cast<pform_editor *>(data);
    if (!e)
        return 0;
    run_context *rc = e->field.rc;
    shell_document_record *document = e->document;
    switch (event->word[0]) {
    case UIEV_WIN_ACTIVATED:
        if (rc->ui_shell && document) {
            shell_set_current_document(rc, document);
            rc->ui_shell->active_window = e->window;
        }
        return 0;
    case UIEV_WIN_CLOSED:
        if (shell_check_windows_saved(rc)) {
            shell_record *shell = rc->ui_shell;
            shell_document_record *before = shell ? shell->current : nullptr;
            if (shell)
                shell->current = document;
            menu_toggle_editor_window(rc, 308, 2);
            if (shell)
                shell->current = before;
        }
        return 1;
    case 4137:
    case 8205: {
        const int32_t command = int32_t(event->word[2] & 0xFFFF);
        if (command > int32_t(VGI_MODE_BUTTON_BASE) && command < int32_t(VGI_MODE_BUTTON_BASE) + PFORM_TOOL_COUNT) {
            // A tool palette button: its tool becomes the display's, as the palette shows it.
            ui_event select{};
            select.word[0] = VGI_EVENT_SELECT_MODE;
            select.word[1] = reinterpret_cast<uintptr_t>(e->view);
            select.word[2] = uintptr_t(command - int32_t(VGI_MODE_BUTTON_BASE));
            uiedvw(toolkit(rc), e->view, &select);
            return 1;
        }
        if (command == 29184) {
            pform_adopt_new_objects(&e->field.graphics, e->root, e->view);
            show_and_clear(rc);
            return 1;
        }
        if (command == 29186) {
            disp_image_import_view_on(rc, &e->field.graphics, e->view, nullptr);
            return 1;
        }
        if (command == 29188) {
            // Page outlines (class 15) are the editor's own marks, never exported.
            disp_image_export_on(rc, &e->field.graphics, e->root, e->window, 100);
            return 1;
        }
        if (command == 28682) {
            // Select All is the display's own: every object of the form selected.
            vgimeh(toolkit(rc), event, &e->field.graphics);
            return 1;
        }
        if (command == 29190) {
            rc->pending_flags = 0;
            err_report_message(rc, K25_IMAGE_OF_THIS_VIEW_CANNOT_BE, nullptr);
            return 1;
        }
        if (rc->ui_shell && rc->ui_shell->menu_command)
            rc->ui_shell->menu_command(rc, command, e->window);
        return 1;
    }
    case UIEV_WIN_DESTROY:
        // A window that failed before its display was registered.
        window_gone(e);
        return 1;
    case VGI_EVENT_CONTEXT_MENU: {
        auto *view = reinterpret_cast<ui_view *>(event->word[1]);
        const disp_view_event shown{view ? view : e->view, int16_t(event->word[2]), int16_t(event->word[3]), 0,
                                    reinterpret_cast<void *>(event->word[8])};
        disp_view_event_handler(rc, &shown, nullptr);
        return 1;
    }
    default:
        return 0;
    }
}

int32_t pform_open_editor_display(run_context *rc, shell_document_record *document)
{
    ut_context *tk = toolkit(rc);
    if (!tk || !document || !document->module)
        return 0;
    if (pform_editor *open = pform_editor_of(document)) {
        uiwnra(tk, open->window);
        return 0;
    }
    defhandle *form_h = form_of(rc, document->module);
    if (!form_h) {
        err_set_pending(rc, 4, 3379);
        err_report_pending(rc);
        return 3379;
    }
    shell_busy_set(rc);
    auto *e = new (std::nothrow) pform_editor{};
    auto fail = [&](int32_t code) {
        shell_busy_clear(rc);
        if (!pending(rc))
            err_set_pending(rc, code ? 8 : 1, uint32_t(code));
        const int32_t status = int32_t(rc->pending_code ? rc->pending_code : 1);
        if (e && e->window) {
            // The document has no display from now on; what was made so far goes with the
            // window, whose destruction the display hears (the shell's part of an unregistered
            // window is taken back first).
            if (document->editor_words[2] == e) {
                document->editor_words[2] = nullptr;
                document->editor_state[2] = nullptr;
            }
            if (!e->window_entry) {
                shell_release_window(rc, e->window, document);
                uiwnzSetCallback(e->window, pform_display_event_handler, e);
            }
            // Without the keeper nothing holds the record until the graphics view is gone:
            // that view goes first, now.
            if (!e->keeper && e->view) {
                uivwd(tk, e->view);
                uiezDispatchViewDestroys(tk);
                e->view = nullptr;
            }
            uiwnd(tk, e->window);
        } else {
            if (document->editor_words[2] == e)
                document->editor_words[2] = nullptr;
            release(e);
        }
        err_report_pending(rc);
        return status;
    };
    if (!e) {
        shell_busy_clear(rc);
        err_set_pending(rc, 1, 0x102ED601u);
        err_report_pending(rc);
        return 1;
    }
    e->document = document;
    ymbff_editor_init(&e->field, tk, rc, document->module);
    vg_context *ctx = &e->field.graphics;
    fill_classes(e);
    fill_tools(e);
    ctx->util.classes = e->classes;
    ctx->class_count = GOB_EDITOR_CLASS_COUNT;
    ctx->commands = hfkcst;
    ctx->command_count = VG_COMMAND_ROWS;
    ctx->modes = e->tools;
    ctx->mode_count = PFORM_TOOL_COUNT;
    ctx->palette_slot_count = VG_PALETTE_SLOTS;
    ctx->extend_mask = 1;
    vgi_serve_editor_calls(ctx);
    ctx->context_menu_hook = context_menu_event;
    ctx->context_menu_data = e;
    e->field.listener = listener_entry;
    e->field.document = document;
    ctx->default_font = shell_lookup_resource_font(rc, "ymbf_pf_dflt", 0, nullptr);
    e->field.name_font = shell_lookup_resource_font(rc, "ymbf_pf_name", 0, nullptr);
    e->second_name_font = shell_lookup_resource_font(rc, "ymbf_lp_name", 0, nullptr);
    // A font that is missing leaves its message shown; the toolkit's default draws instead.
    show_and_clear(rc);
    static const uint16_t rgb[16][3] = {
        {0, 0, 0},          {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0},      {0, 0xFFFF, 0},
        {0, 0, 0xFFFF},     {0xFFFF, 0xFFFF, 0},      {0, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0xFFFF},
        {0x8000, 0x8000, 0x8000}, {0x8000, 0, 0},     {0, 0x8000, 0},      {0, 0, 0x8000},
        {0x8000, 0x8000, 0}, {0, 0x8000, 0x8000},     {0x8000, 0, 0x8000}, {0x4000, 0x4000, 0x4000},
    };
    for (int i = 0; i < 16; ++i)
        e->colours[i] = uiwsfc(tk, rgb[i][0], rgb[i][1], rgb[i][2]);
    ctx->util.colour_values = e->colours;
    ctx->util.colour_count = 16;
    static const char *const patterns[3] = {"transparent", "solid", nullptr};
    ctx->util.pattern_names = patterns;
    ctx->util.pattern_count = 2;
    document->editor_words[2] = e;
    vg_object *layer = nullptr;
    // The window hears the display only once it stands: a window the set-up makes and gives up
    // again takes nothing of the display with it.
    // The tool palette of the window finds the field tool's icon among the application's.
    if (pform_register_tool_icons() != 0) {
        err_set_pending(rc, 2, 12);
        return fail(12);
    }
    if (int32_t status = disp_setup_graphics_window_on(rc, ctx, nullptr, nullptr, PFORM_WINDOW, &e->window,
                                                       &e->drawing, &layer, form_h))
        return fail(status);
    uiwnzSetCallback(e->window, pform_display_event_handler, e);
    e->root = layer;
    e->view = find_document_view(tk, uiwnzContentView(e->window), vgidt(tk));
    e->keeper = make_keeper(tk, uiwnzContentView(e->window), e);
    if (!e->keeper) {
        err_set_pending(rc, 1, 0x102ED601u);
        return fail(1);
    }
    if (ui_view *content = uiwnzContentView(e->window)) {
        ui_view_attrs c{};
        c.mask = UIVA_CALLBACK;
        c.callback = content_event;
        c.user_data = e;
        uivws(tk, content, &c);
        fit_view(tk, content, e->view);
    }
    ui_window_attrs title{};
    // The window's first size, which a stored rectangle replaces.
    title.mask = UIWA_SIZE | UIWA_TITLE;
    title.width = 640;
    title.height = 480;
    static const char kTitle[] = "Parameter Form";
    title.title = ui_string{const_cast<char *>(kTitle), int32_t(sizeof kTitle - 1), 0};
    uiwns(tk, e->window, &title);
    fit_view(tk, uiwnzContentView(e->window), e->view);
    // The object view of the form: the document's one pane, in which the tools work.
    if (auto *doc = e->view ? static_cast<vgi_document *>(uivrgi(e->view)) : nullptr; doc && doc->drawing_area) {
        ui_view_attrs va{};
        va.mask = UIVA_POSITION | UIVA_SIZE;
        va.width = doc->drawing_area_rect[2];
        va.height = doc->drawing_area_rect[3];
        ui_view *pane = vgidvm(ctx, doc->drawing_area, e->view, &va, nullptr);
        if (!pane) {
            err_set_pending(rc, 4, 3379);
            return fail(3379);
        }
        doc->panes[0] = doc->current_pane = pane;
        doc->panes[1] = doc->panes[2] = doc->panes[3] = nullptr;
        doc->split_state = 0;
        // The document keeps its pane sized to its drawing area from now on; the pane takes
        // the area the window has now.
        doc->own_panes = 1;
        ui_event resized{};
        resized.word[0] = UIEV_RESIZE;
        resized.word[1] = reinterpret_cast<uintptr_t>(e->view);
        vgidie(tk, e->view, doc, &resized);
        vgidvd(tk, pane, 0, 0, doc->drawing_area_rect[2], doc->drawing_area_rect[3]);
    }
    if (e->view)
        uivwmp(tk, e->view);
    if (auto *doc = e->view ? static_cast<vgi_document *>(uivrgi(e->view)) : nullptr) {
        doc->current_mode = VG_MODE_OBJECT_SELECTION;
        doc->tool_lock = 1;
    }
    // Opening the display does not change the report.
    uint8_t module_flags = 0, module_state = 0;
    if (auto *m = static_cast<defobj_header *>(defmem_lock(rc, document->module))) {
        module_flags = m->flags;
        module_state = m->state;
        defmem_unlock(rc, document->module);
    }
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, form_h));
    ca_list *all = form ? form->lists[DEFFORM_ALL] : nullptr;
    if (form)
        defmem_unlock(rc, form_h);
    if (int32_t status = pform_build_display_objects(rc, ctx, e->root, all))
        return fail(status);
    // The window's kind is named in its title, which the shell makes again when the report is
    // renamed or saved.
    if (int32_t status = shell_open_window(rc, e->window, PFORM_WINDOW, document, nullptr, kPformTitle, nullptr,
                                           nullptr, nullptr, nullptr))
        return fail(status);
    if (int32_t status = disp_register_view_window(rc, e))
        return fail(status);
    // The editor window's own menu bar, whose commands act on its document.
    if (rc->ui_shell && rc->ui_shell->window_menu)
        rc->ui_shell->window_menu(rc, PFORM_WINDOW, e->window);
    if (int32_t status = pform_apply_view_settings(rc, ctx, form_h, e->window))
        return fail(status);
    if (int32_t status = disp_show_layout_view(rc, document, 1))
        return fail(status);
    if (auto *m = static_cast<defobj_header *>(defmem_lock(rc, document->module))) {
        m->flags = module_flags;
        m->state = module_state;
        defmem_unlock(rc, document->module);
    }
    e->changed = 0;
    if (const int status = uiwnsh(tk, e->window); status != 0) {
        err_set_pending(rc, 2, uint32_t(status));
        return fail(2);
    }
    document->editor_state[2] = e->window;
    // The command manager, and the selection observer on its list.
    if (start_command_manager(e) != 0) {
        err_set_pending(rc, 2, 12);
        return fail(2);
    }
    shell_busy_clear(rc);
    return 0;
}

int32_t disp_register_view_window(run_context *rc, pform_editor *display)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || !display || !display->window)
        return 0;
    if (!shell->displays && !(shell->displays = calpcreate(rc->ca, 0, nullptr))) {
        err_pending_from_common_area(rc);
        return int32_t(rc->pending_code ? rc->pending_code : 1);
    }
    if (calpinsert(rc->ca, shell->displays, -2, reinterpret_cast<uintptr_t>(display)) != 0 ||
        calpinsert(rc->ca, shell->displays, -2, reinterpret_cast<uintptr_t>(&display->field.graphics)) != 0) {
        err_pending_from_common_area(rc);
        forget_display(rc, display);
        return int32_t(rc->pending_code ? rc->pending_code : 1);
    }
    auto *w = new (std::nothrow) display_window{&display->field.graphics, display->observer, nullptr, nullptr};
    if (!w) {
        forget_display(rc, display);
        err_set_pending(rc, 1, 0x102ED601u);
        return 1;
    }
    ui_window_attrs before{};
    before.mask = UIWA_CALLBACK;
    if (uiwng(static_cast<ut_context *>(rc->store_context), display->window, &before) == 0 &&
        before.callback != pform_display_event_handler) {
        w->shell_callback = before.callback;
        w->shell_data = before.user_data;
    }
    display->window_entry = w;
    uiwnzSetCallback(display->window, display_window_entry, w);
    return 0;
}

void pform_view_observer(ut_context *tk, zom_event *event, void *data)
{
    if (!event || event->kind != 5)
        return;
    auto *e = static_cast<pform_editor *>(data);
    run_context *rc = e->field.rc;
    shell_document_record *document = rc->ui_shell ? rc->ui_shell->current : nullptr;
    ui_window *window = document ? static_cast<ui_window *>(document->editor_state[2]) : nullptr;
    if (!window)
        return;
    // The form window is no document window of the toolkit, which gives it no bar of its own:
    // the bar it shows is the application's. A bar without the File menu has nothing to take
    // away.
    ui_menu_item_record item{};
    item.mask = UIMIA_ENABLED;
    const bool own = uiwngi(tk, window, 9, &item) == 0;
    if (!own && uiwsgi(tk, 9, &item) != 0)
        return;
    ui_menu_item_record flipped{};
    flipped.mask = UIMIA_ENABLED;
    flipped.enabled = item.enabled ? 0 : 1;
    uimnif(tk, &item);
    for (const uint16_t id : {uint16_t(9), uint16_t(10), uint16_t(32783), uint16_t(32769)})
        if (const int status = own ? uiwnsi(tk, window, id, &flipped) : uiwssi(tk, id, &flipped); status != 0) {
            err_set_pending(rc, 2, uint32_t(status));
            return;
        }
}

void pform_selection_observer(ut_context *, zom_event *event, void *data)
{
    if (!event || event->kind == 1 || event->kind == 2)
        return;
    auto *e = static_cast<pform_editor *>(data);
    run_context *rc = e->field.rc;
    if (!rc->ui_shell || !rc->ui_shell->current || !e->root)
        return;
    vg_object **array = nullptr;
    int32_t count = 0;
    if (vg_is_fatal(gob_collect_subtree_objects(rc, &e->field.graphics, e->root, 1, &array, &count)))
        return;
    bool leaf = false;
    for (int32_t i = 0; i < count && !leaf; ++i)
        leaf = array[i]->cls != VG_CLASS_GROUP;
    rmem_free(rc, array);
    // Properties (203) and the program units of the selection (910) want a selected object.
    ui_menu_item_record item{};
    item.mask = UIMIA_ENABLED;
    item.enabled = leaf ? 1 : 0;
    menu_set_item_everywhere(rc, 203, &item);
    menu_set_item_everywhere(rc, 910, &item);
}
