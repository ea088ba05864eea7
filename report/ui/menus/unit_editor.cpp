// The report's program units in the language environment's program-unit editor window. The
// runner adopts every editor window the environment makes in its language context: a host
// record on the window drives four pop-lists that choose the unit to edit (what to list, the
// kind of object, the object, its trigger) and takes the window's Apply, New, Delete and Close.
// The adopted window is window 150 of its module's document.
//
// Entry points: pue_language_ui, pue_release_language_ui, pu_editor_open_for_object,
// dlg_program_unit_editor, pue_editor_notification, pue_find_editor_for_unit,
// pue_settle_document_editors, pue_close_window, pue_selector_changed, pue_unit_for_selection,
// pue_create_unit, pue_object_category, sel_program_units; shell_show_interpreter (the language environment's
// interpreter window, window 155 of the shell).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bridge.h"
#include "ca_list.h"
#include "definition.h"
#include "deu.h"
#include "deue.h"
#include "kolvane_controls.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "k25_messages.h"

struct pue_host {
    run_context *rc = nullptr;
    defhandle *module = nullptr;
    ui_window *window = nullptr;
    ui_view *selector[4] = {};
    ui_view *button[4] = {};    // Apply, New, Delete, Close
    int32_t state = 0;          // 0 idle, 1 new unit requested, 2 applying, 4 selecting
    int32_t index[4] = {-1, -1, -1, -1};
    bool showing = false;
    uint8_t source_mode = 0;    // 0 report units, 1 library module, 2 unit of a library
    dep_progunit *unit = nullptr;
    std::vector<defhandle *> objects;  // level 2, after its placeholder
    std::vector<std::string> object_names;  // their names as the list shows them
    bool has_objects = false;
    shell_listener_registry *names_followed = nullptr;  // the renames of the report's objects
    std::vector<qrounit_unit_lists::entry> units;  // level 3 when it lists units
    bool has_units = false;
    dep_namespace *ns = nullptr;
    bool made_default = false;     // the unit shown is a trigger the runner made with its default source
    bool default_touched = false;  // and it was edited since
    bool default_unsaved = false;  // the report had no unsaved change when that trigger was made
    std::vector<std::string> texts;
    ui_event_callback saved_callback[4] = {};  // the buttons' own procedures, given back at detach
    void *saved_data[4] = {};
    shell_document_record *document = nullptr;
};

namespace {

constexpr uint32_t kSelectorViews[4] = {8, 10, 11, 13};
constexpr uint32_t kButtonViews[4] = {1, 3, 4, 5};

ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

void show_pending(run_context *rc)
{
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
}

// A failure of the language environment: its code carries its facility.
void environment_failed(run_context *rc)
{
    if (!(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, ERR_KIND_COMMON_CODED, caxercode(rc->ca));
}

// The environment's own errors are told as its windows tell them.
void tell_environment_errors(run_context *rc)
{
    if (rc->bridge && rc->bridge->interpreter)
        deucxperrors(rc->bridge->interpreter, 1);
}

// ---- The text table

constexpr int32_t kTextMessages[49] = {
    11100, 11110, 11111,                                                        // level 0
    11100, 11120, 11121, 11122, 11123, 11124, 11125, 11126, 11127, 11128, 11129,  // level 1
    11101, 11140, 11141, 11142, 11143, 11144,                                   // report triggers
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                            // 20-30 unused
    11101, 11150, 11151, 11152, 11153,                                          // single entries
    11101, 11153, 11154,                                                        // buttons
    10450, 10451, 10452, 10453, 10454, 10455, 10456, 10457, 10458, 10459};      // return types

void make_texts(pue_host *h)
{
    h->texts.assign(49, std::string());
    for (int32_t i = 0; i < 49; ++i)
        if (kTextMessages[i])
            if (const char *t = msg_text(h->rc, kTextMessages[i]))
                h->texts[i] = t;
}

// The level-3 entries of a category: the texts and their count.
std::vector<std::string> level3_texts(const pue_host *h, int32_t category)
{
    auto slots = [&](int32_t first, int32_t count) {
        return std::vector<std::string>(h->texts.begin() + first, h->texts.begin() + first + count);
    };
    switch (category) {
    case 1: return slots(14, 6);
    case 2: return {h->texts[32]};
    case 3: return {h->texts[33]};
    case 4: return {h->texts[34]};
    case 5: case 6: case 7: case 8: case 9: return {h->texts[35]};
    case 10: return slots(36, 3);
    default: return {h->texts[31]};
    }
}

// ---- The selectors

void fill(pue_host *h, int32_t level, const std::vector<std::string> &texts, int32_t select)
{
    if (!h->selector[level])
        return;
    std::vector<ui_string> items;
    for (const std::string &t : texts)
        items.push_back(ui_string{const_cast<char *>(t.c_str()), -1, 0});
    // A drop-down list cannot be told to show nothing: without a selection the host alone
    // remembers -1, and the list stays disabled.
    ui_poplist_attrs a{};
    a.mask = select >= 0 ? 0x1 | 0x2 : 0x1;
    a.itemcnt = static_cast<int32_t>(items.size());
    a.items = items.data();
    a.valueindex = select;
    uipls(toolkit(h->rc), h->selector[level], &a);
    h->index[level] = select;
}

void select(pue_host *h, int32_t level, int32_t index)
{
    h->index[level] = index;
    if (!h->selector[level] || index < 0)
        return;
    ui_poplist_attrs a{};
    a.mask = UIPLA_VALUEINDEX;
    a.valueindex = index;
    uipls(toolkit(h->rc), h->selector[level], &a);
}

int32_t selected(pue_host *h, int32_t level)
{
    if (!h->selector[level])
        return h->index[level];
    ui_poplist_attrs a{};
    a.mask = UIPLA_VALUEINDEX;
    if (uiplg(toolkit(h->rc), h->selector[level], &a) != 0)
        return -1;
    return a.valueindex;
}

void enable(pue_host *h, int32_t level, bool on)
{
    if (!on)
        select(h, level, -1);
    if (h->selector[level])
        item_set_enabled(toolkit(h->rc), h->selector[level], on ? 1 : 0);
}

void restore(pue_host *h, int32_t level, int32_t index)
{
    if (index != -1 && h->selector[level])
        item_set_enabled(toolkit(h->rc), h->selector[level], 1);
    select(h, level, index);
}

// ---- Definition objects

template <class T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

std::string name_of(run_context *rc, defhandle *object)
{
    auto *o = lock<defobj_header>(rc, object);
    std::string name = o && o->name ? defmem_text(rc, o->name) : std::string();
    defmem_unlock(rc, object);
    return name;
}

int32_t kind_of(run_context *rc, defhandle *object)
{
    auto *o = lock<defobj_header>(rc, object);
    const int32_t kind = o ? o->kind : 0;
    defmem_unlock(rc, object);
    return kind;
}

constexpr int32_t kCategoryKind[11] = {0, 0, DEFK_GROUP, DEFK_COLUMN, DEFK_COLUMN, DEFK_FRAME, DEFK_FRAME,
                                       DEFK_FIELD, DEFK_BOILERPLATE, DEFK_GRAPHICS, DEFK_BUTTON};

// Whether an object of the category's kind belongs to it.
bool passes(run_context *rc, defhandle *object, int32_t category)
{
    auto *o = lock<defobj_header>(rc, object);
    if (!o)
        return false;
    bool ok = true;
    switch (category) {
    case 3: {
        auto *c = reinterpret_cast<defobj_column *>(o);
        ok = c->source == 1 ? (c->flags & 0x10) != 0 : !(c->source == 0 || c->source == 2 || c->source == 3);
        break;
    }
    case 4: {
        auto *c = reinterpret_cast<defobj_column *>(o);
        ok = c->source == 2 || c->source == 3;
        break;
    }
    case 5: ok = reinterpret_cast<defobj_frame *>(o)->direction == 0; break;
    case 6: ok = reinterpret_cast<defobj_frame *>(o)->direction != 0; break;
    case 7: case 8: ok = !(o->format_flags & 0x10); break;
    default: break;
    }
    defmem_unlock(rc, object);
    return ok;
}

// The objects of a category (every category 2 to 10 for 0), sorted by name.
std::vector<defhandle *> collect(run_context *rc, defhandle *module, int32_t category)
{
    std::vector<defhandle *> out;
    auto *m = lock<defobj_module>(rc, module);
    if (!m)
        return out;
    for (int32_t c = category ? category : 2; c <= (category ? category : 10); ++c) {
        std::vector<defhandle *> of;
        ca_list *list = m->kind_lists[kCategoryKind[c]];
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            auto *o = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            auto *header = lock<defobj_header>(rc, o);
            const bool live = header && !(header->state & (DEFS_DETACHED | 0x08 | 0x10));
            defmem_unlock(rc, o);
            if (live && passes(rc, o, c) && std::find(out.begin(), out.end(), o) == out.end())
                of.push_back(o);
        }
        out.insert(out.end(), of.begin(), of.end());
    }
    defmem_unlock(rc, module);
    std::stable_sort(out.begin(), out.end(),
                     [&](defhandle *a, defhandle *b) { return name_of(rc, a) < name_of(rc, b); });
    return out;
}

void fill_objects(pue_host *h, int32_t category, int32_t select_index)
{
    h->objects = collect(h->rc, h->module, category);
    h->has_objects = true;
    h->object_names.clear();
    std::vector<std::string> texts{h->texts[31]};
    for (defhandle *o : h->objects) {
        h->object_names.push_back(name_of(h->rc, o));
        texts.push_back(h->object_names.back());
    }
    fill(h, 2, texts, select_index);
}

// A change of one of the report's objects (a column renamed in its dialog among them): when a
// listed object's name is no longer the one the list shows, the list is made again in its
// order of names, the object chosen still chosen.
void follow_object_names(run_context *, void *data, int32_t, void *)
{
    auto *h = static_cast<pue_host *>(data);
    if (!h || !h->has_objects || h->state != 0)
        return;
    bool renamed = false;
    for (size_t i = 0; i < h->objects.size() && !renamed; ++i)
        renamed = i >= h->object_names.size() || name_of(h->rc, h->objects[i]) != h->object_names[i];
    if (!renamed)
        return;
    const int32_t at = h->index[2];
    defhandle *chosen = at > 0 && at <= static_cast<int32_t>(h->objects.size()) ? h->objects[size_t(at - 1)] : nullptr;
    fill_objects(h, h->index[1] > 0 ? h->index[1] : 0, at >= 0 ? 0 : -1);
    const auto found = std::find(h->objects.begin(), h->objects.end(), chosen);
    if (chosen && found != h->objects.end())
        select(h, 2, static_cast<int32_t>(found - h->objects.begin()) + 1);
}

// The program-unit object of the owner's slot for a new-unit code, and the slot itself.
defhandle **slot_of(run_context *rc, defhandle *module, defhandle *object, int32_t code, void **locked)
{
    *locked = nullptr;
    if (code >= DEFPU_REPORT_FIRST && code <= DEFPU_REPORT_LAST) {
        auto *m = lock<defobj_module>(rc, module);
        *locked = module;
        return &m->triggers[code - DEFPU_REPORT_FIRST];
    }
    if (!object)
        return nullptr;
    auto *o = lock<defobj_header>(rc, object);
    *locked = object;
    switch (code) {
    case 1: case 2: case 3: return &reinterpret_cast<defobj_group *>(o)->units[code - 1];
    case 4: case 12: return &reinterpret_cast<defobj_column *>(o)->formula;
    case 5: return &o->format_trigger;
    case 6: return &reinterpret_cast<defobj_frame *>(o)->unit;
    case 13: return &reinterpret_cast<defobj_button *>(o)->action;
    default: defmem_unlock(rc, object); *locked = nullptr; return nullptr;
    }
}

defhandle *slot_unit(run_context *rc, defhandle *module, defhandle *object, int32_t code)
{
    void *locked = nullptr;
    defhandle **slot = slot_of(rc, module, object, code, &locked);
    defhandle *unit = slot ? *slot : nullptr;
    if (locked)
        defmem_unlock(rc, static_cast<defhandle *>(locked));
    return unit;
}

dep_progunit *live_of(run_context *rc, defhandle *module, defhandle *unit_object)
{
    if (!unit_object)
        return nullptr;
    auto *u = lock<defobj_text>(rc, unit_object);
    uintptr_t live = u ? u->live : 0;
    defmem_unlock(rc, unit_object);
    if (!live && qrounit_create_from_object(rc, module, unit_object) == 0) {
        u = lock<defobj_text>(rc, unit_object);
        live = u ? u->live : 0;
        defmem_unlock(rc, unit_object);
    }
    return reinterpret_cast<dep_progunit *>(live);
}

defhandle *owning_object(run_context *rc, dep_progunit *unit)
{
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x80;
    uintptr_t value = 0;
    int32_t found = 0;
    if (!unit || deppuget(rc->ca, unit, &r) || !r.properties ||
        dexprget(rc->ca, r.properties, QRO_KEY_UNIT_OBJECT, &value, &found) || !found)
        return nullptr;
    return reinterpret_cast<defhandle *>(value);
}

shell_document_record *document_of(run_context *rc, defhandle *module)
{
    shell_record *shell = rc->ui_shell;
    for (int32_t i = 0; shell && module && i < calpnitems(rc->ca, shell->documents); ++i) {
        auto *d = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
        if (d->module == module)
            return d;
    }
    return nullptr;
}

// The module whose objects hold the unit: the document module that lists the object.
defhandle *module_of_object(run_context *rc, defhandle *object)
{
    shell_record *shell = rc->ui_shell;
    for (int32_t i = 0; shell && object && i < calpnitems(rc->ca, shell->documents); ++i) {
        auto *d = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
        auto *m = d->module ? lock<defobj_module>(rc, d->module) : nullptr;
        bool holds = false;
        for (int32_t k = 0; m && k < calpnitems(rc->ca, m->all_objects) && !holds; ++k)
            holds = reinterpret_cast<defhandle *>(calpitem(rc->ca, m->all_objects, k)) == object;
        if (m)
            defmem_unlock(rc, d->module);
        if (holds)
            return d->module;
    }
    return nullptr;
}

// ---- The editor window

pue_host *host_of(ut_context *t, ui_window *window)
{
    deupw_request r{};
    r.mask = 0x400;
    return window && deupwget(t, window, &r) == 0 ? reinterpret_cast<pue_host *>(r.client) : nullptr;
}

// The editor works on the latest open copy of a unit; the runner knows its base unit.
dep_progunit *base_unit(run_context *rc, dep_progunit *unit)
{
    return unit ? deppuzero(rc->ca, unit) : nullptr;
}

dep_progunit *editor_unit(pue_host *h)
{
    deupw_request r{};
    r.mask = 0x100;
    return deupwget(toolkit(h->rc), h->window, &r) == 0 ? base_unit(h->rc, r.unit) : nullptr;
}

// The editor given a unit to show.
void give_unit(pue_host *h, dep_progunit *unit)
{
    deupw_request r{};
    r.mask = 0x80;
    r.set_unit = unit;
    if (deupwset(toolkit(h->rc), h->window, &r) != 0)
        environment_failed(h->rc);
    h->unit = unit;
    h->showing = unit != nullptr;
    h->made_default = false;
}

// Whether another adopted editor window of the module shows the unit.
bool shown_elsewhere(pue_host *h, dep_progunit *unit)
{
    ui_window *other = pue_find_editor_for_unit(h->rc, h->module, unit);
    return other && other != h->window;
}

// Whether the unit shown holds an edit: what a person typed lives in the editor's text pane
// until the program model reads the unit, so it is stored into the edit copy first, which
// the copy's modified flag then counts.
bool editor_modified(pue_host *h)
{
    ut_context *t = toolkit(h->rc);
    deupw_request r{};
    r.mask = 0x80000;
    return h->showing && deupwsave(t, h->window) == 0 && deupwget(t, h->window, &r) == 0 && r.modified;
}

bool untouched_default(pue_host *h)
{
    return h->made_default && !h->default_touched && h->index[0] == 2 && !editor_modified(h);
}

// An untouched default trigger leaves the editor: its pending edits are dropped, and the host
// shows no unit any more, so that the close that follows does not drop it a second time (the
// pane, holding no unit then, would refuse with an error).
void drop_untouched_default(pue_host *h)
{
    if (!h->showing || !untouched_default(h))
        return;
    deupwcancel(toolkit(h->rc), h->window);
    h->showing = false;
}

// The formula's text keeps the wrapper its body needs now.
void store_source(pue_host *h)
{
    if (defhandle *object = owning_object(h->rc, h->unit))
        qrounit_store_source_in_object(h->rc, object, h->module);
}

// The editor's pending edit applied as the Apply button applies it, asking first unless the
// environment applies without asking: 0 when the caller may go on, 3 when the user cancelled.
uint32_t settle(pue_host *h)
{
    const bool modified = editor_modified(h);
    const uint32_t settled = deupwtosave(toolkit(h->rc), h->window);
    if (settled == 0 && modified && h->showing)
        store_source(h);
    return settled;
}

uint32_t unit_changed(ca_context *, uintptr_t, uint32_t event, uintptr_t unit, uintptr_t client)
{
    auto *h = reinterpret_cast<pue_host *>(client);
    // An edit applied into the unit shown (its text written back from the edit copy) is a
    // change of the report, compiled or not, which the report's save then writes.
    if ((event & 32) && h->unit && reinterpret_cast<dep_progunit *>(unit) == h->unit && h->module)
        if (defhandle *object = owning_object(h->rc, h->unit)) {
            defobj_mark_modified(h->rc, object);
            defobj_mark_modified(h->rc, h->module);
        }
    if (h->index[0] == 2 && h->unit && reinterpret_cast<dep_progunit *>(unit) == h->unit) {
        h->default_touched = true;
        // The trigger made on opening becomes a change of the report once it is edited.
        if (h->made_default && h->default_unsaved && h->module) {
            defobj_mark_modified(h->rc, h->module);
            h->default_unsaved = false;
        }
    }
    return 0;
}

// The session's observers, which hear of every unit whose text changes.
ca_list *session_observers(run_context *rc)
{
    depcx_request r{};
    r.mask0 = 1u << 13;
    qro_bridge *b = rc->bridge;
    return b && b->session && depcxget(b->session, &r) == 0 ? r.observers : nullptr;
}

int selector_event(ut_context *, ui_event *event, void *data)
{
    auto *h = static_cast<pue_host *>(data);
    if (event->word[0] != UIEV_POPLIST_VALUE)
        return 0;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    for (int32_t level = 0; level < 4; ++level)
        if (view == h->selector[level]) {
            pue_selector_changed(h, level, 0);
            show_pending(h->rc);
        }
    return 0;
}

int button_event(ut_context *t, ui_event *event, void *data)
{
    auto *h = static_cast<pue_host *>(data);
    if (event->word[0] != UIEV_BUTTON_PRESSED)
        return 0;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    ui_window *w = h->window;
    if (view == h->button[0]) {
        if (h->showing) {
            h->state = 2;
            deupwapply(t, w);
            store_source(h);
            h->state = 0;
        }
    } else if (view == h->button[1]) {
        h->state = 1;
        deupwnw(t, w);
        if (h->state == 1)
            h->state = 0;
    } else if (view == h->button[2]) {
        if (h->showing)
            deupwdlete(t, w);
    } else if (view == h->button[3]) {
        drop_untouched_default(h);
        // Closing detaches the host: nothing of it is used after.
        run_context *rc = h->rc;
        deupwclose(t, w);
        tell_environment_errors(rc);
        show_pending(rc);
        return 0;
    } else {
        return 0;
    }
    // The environment's own errors are told as its windows tell them.
    tell_environment_errors(h->rc);
    show_pending(h->rc);
    return 0;
}

void set_view_callback(ut_context *t, ui_view *view, ui_event_callback callback, void *data)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    a.callback = callback;
    a.user_data = data;
    uivws(t, view, &a);
}

// The three selectors the environment's window does not hold, made above its source pane.
void make_missing_selectors(pue_host *h)
{
    ut_context *t = toolkit(h->rc);
    ui_window *w = h->window;
    deuwn_request r{};
    r.mask = 0x40 | 0x80;
    if (deuwnget(t, w, &r) != 0 || !r.subviews || r.subview_count < 14)
        return;
    if (r.subviews[8] && r.subviews[10] && r.subviews[11])
        return;
    ui_view *content = uiwngc(t, w);
    ui_view *source = r.subviews[14];
    if (!content)
        return;
    constexpr int16_t kRow = 30;
    ui_view_attrs place{};
    place.mask = UIVA_POSITION | UIVA_SIZE;
    if (source && uivwg(t, source, &place) == 0) {
        ui_view_attrs moved = place;
        moved.mask = UIVA_POSITION | UIVA_SIZE;
        moved.y = static_cast<int16_t>(place.y + kRow);
        moved.height = static_cast<int16_t>(place.height > kRow ? place.height - kRow : place.height);
        uivws(t, source, &moved);
    }
    const int16_t width = place.width > 0 ? place.width : 640;
    const int16_t each = static_cast<int16_t>((width - 16) / 3);
    const uint32_t slots[3] = {8, 10, 11};
    for (int32_t i = 0; i < 3; ++i) {
        if (r.subviews[slots[i]])
            continue;
        ui_view_attrs a{};
        a.mask = UIVA_POSITION | UIVA_SIZE;
        a.x = static_cast<int16_t>(4 + i * (each + 4));
        a.y = 2;
        a.width = each;
        a.height = 26;
        ui_poplist_attrs p{};
        r.subviews[slots[i]] = uiplc(t, content, &a, &p);
    }
    uivwmt(t, content);
}

// Registers the window as window 150 of the host module's document, the editor's own event
// procedure kept first with the shell's chained behind it.
void register_window(pue_host *h)
{
    run_context *rc = h->rc;
    ut_context *t = toolkit(rc);
    shell_document_record *document = document_of(rc, h->module);
    if (!document || (h->document == document && shell_find_window_record(rc, document, h->window)))
        return;
    if (h->document && h->document != document && shell_find_window_record(rc, h->document, h->window)) {
        shell_move_editor_window(rc, h->window, h->document, document);
        deupw_request chained{};
        chained.mask = 0x200;
        if (deupwget(t, h->window, &chained) == 0 && chained.chained == shell_window_event && chained.chained_data)
            reinterpret_cast<shell_window_event_record *>(chained.chained_data)->document = document;
        h->document = document;
        return;
    }
    ui_window_attrs before{};
    before.mask = UIWA_CALLBACK;
    uiwng(t, h->window, &before);
    if (shell_open_window(rc, h->window, 150, document, nullptr, 0, pue_close_window, h, nullptr, nullptr) != 0)
        return;
    ui_window_attrs shell_side{};
    shell_side.mask = UIWA_CALLBACK;
    uiwng(t, h->window, &shell_side);
    if (shell_side.callback != before.callback) {
        uiwns(t, h->window, &before);
        deupw_request chain{};
        chain.mask = 0x200;
        chain.chained = shell_side.callback;
        chain.chained_data = reinterpret_cast<uintptr_t>(shell_side.user_data);
        deupwset(t, h->window, &chain);
    }
    h->document = document;
}

void detach(pue_host *h)
{
    run_context *rc = h->rc;
    ut_context *t = toolkit(rc);
    deupw_request r{};
    r.mask = 0x1000000;
    if (deupwget(t, h->window, &r) == 0 && r.observers)
        caobremove(rc->ca, r.observers, reinterpret_cast<uintptr_t>(h));
    if (ca_list *session = session_observers(rc))
        caobremove(rc->ca, session, reinterpret_cast<uintptr_t>(h));
    for (int32_t i = 0; i < 4; ++i) {
        if (h->selector[i])
            set_view_callback(t, h->selector[i], nullptr, nullptr);
        if (h->button[i])
            set_view_callback(t, h->button[i], h->saved_callback[i], h->saved_data[i]);
    }
    if (h->names_followed)
        shell_listeners_remove(rc, rc->ui_shell ? rc->ui_shell->listeners : nullptr, h->names_followed);
    if (h->document)
        shell_remove_window_record(rc, h->window, h->document);
    // The shell's event record rides behind the editor's own procedure: it goes with the host.
    deupw_request chained{};
    chained.mask = 0x200;
    if (deupwget(t, h->window, &chained) == 0 && chained.chained == shell_window_event && chained.chained_data)
        rmem_free(rc, reinterpret_cast<void *>(chained.chained_data));
    deupw_request clear{};
    clear.mask = 0x400 | 0x200;
    deupwset(t, h->window, &clear);
    delete h;
}

void select_unit_in_list(pue_host *h, dep_progunit *unit)
{
    int32_t at = 0;
    for (size_t i = 0; i < h->units.size(); ++i)
        if (h->units[i].unit == unit) {
            at = static_cast<int32_t>(i);
            break;
        }
    select(h, 3, at);
}

// Level 3 filled with a copy of the module's unit list (all units, or its own program units).
void fill_units(pue_host *h, bool all)
{
    run_context *rc = h->rc;
    h->units.clear();
    h->has_units = true;
    // Every unit object of the module has its live unit in the namespace before it is listed.
    std::vector<defhandle *> own;
    if (auto *m = lock<defobj_module>(rc, h->module)) {
        ca_list *list = m->kind_lists[DEFK_PROGRAM_UNIT];
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
            own.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
        defmem_unlock(rc, h->module);
    }
    for (defhandle *o : own)
        live_of(rc, h->module, o);
    if (qro_bridge *b = rc->bridge) {
        if (qrounit_build_unit_lists(rc, h->module, h->ns ? h->ns : b->current_namespace ? b->current_namespace : b->default_namespace) == 0) {
            auto found = b->unit_lists.find(h->module);
            if (found != b->unit_lists.end())
                for (const auto &e : all ? found->second.all : found->second.own)
                    if (std::find(own.begin(), own.end(), owning_object(rc, e.unit)) != own.end())
                        h->units.push_back(e);
        }
    }
    std::vector<std::string> texts;
    for (const auto &e : h->units)
        texts.push_back(e.text);
    if (texts.empty())
        texts.push_back(h->texts[31]);
    fill(h, 3, texts, 0);
}

void pue_select_object_trigger(pue_host *h, defhandle *object, int32_t code)
{
    run_context *rc = h->rc;
    h->has_units = false;
    h->has_objects = false;
    h->objects.clear();
    h->units.clear();
    const int32_t level0 = code == 0 ? 1 : (code >= 1 && code <= 13 ? 2 : 0);
    select(h, 0, level0);
    pue_selector_changed(h, 0, 1);
    if (code == 0) {
        select_unit_in_list(h, h->unit);
        return;
    }
    if (code < 1 || code > 13)
        return;
    int32_t level1 = 0;
    if (code >= DEFPU_REPORT_FIRST && code <= DEFPU_REPORT_LAST)
        level1 = 1;
    else if (code == 2)
        level1 = 2;
    else if (code == 4)
        level1 = 3;
    else if (code == 12)
        level1 = 4;
    else if (code == 13)
        level1 = 10;
    else if (code == 5 && object)
        level1 = pue_object_category(rc, object);
    select(h, 1, level1);
    pue_selector_changed(h, 1, 1);
    if (level1 != 1) {
        const auto at = std::find(h->objects.begin(), h->objects.end(), object);
        const int32_t index = at == h->objects.end() ? 0 : static_cast<int32_t>(at - h->objects.begin()) + 1;
        select(h, 2, index);
        pue_selector_changed(h, 2, 1);
    }
    if (level1 == 1)
        select(h, 3, code - 6);
    else if (level1 == 10)
        select(h, 3, code == 13 ? 2 : 1);
}

}  // namespace

int32_t pue_object_category(run_context *rc, defhandle *object)
{
    switch (kind_of(rc, object)) {
    case DEFK_GROUP: return 2;
    case DEFK_COLUMN: return passes(rc, object, 3) ? 3 : passes(rc, object, 4) ? 4 : 0;
    case DEFK_BOILERPLATE: return passes(rc, object, 8) ? 8 : 0;
    case DEFK_GRAPHICS: return 9;
    case DEFK_FRAME: return passes(rc, object, 5) ? 5 : 6;
    case DEFK_FIELD: return passes(rc, object, 7) ? 7 : 0;
    case DEFK_BUTTON: return 10;
    default: return 8;
    }
}

dep_progunit *pue_create_unit(pue_host *h, int32_t code, int32_t trigger_index, defhandle *object)
{
    run_context *rc = h->rc;
    (void)trigger_index;
    if (!h->module) {
        err_report_message(rc, K25_THERE_IS_NO_REPORT_WHOSE_PROGRAM, nullptr);
        return nullptr;
    }
    defhandle *current = rc->current_module;
    rc->current_module = h->module;
    uint32_t owner_id = 0;
    std::string owner, type_name = "boolean";
    if (object) {
        auto *o = lock<defobj_header>(rc, object);
        owner_id = o->item_id;
        defmem_unlock(rc, object);
        owner = name_of(rc, object);
        if (code == DEFPU_COLUMN_FORMULA) {
            auto *c = lock<defobj_column>(rc, object);
            const int32_t type = c->data_type;
            const bool database = c->source == 0;
            defmem_unlock(rc, object);
            static const int32_t kDatabaseTypes[10] = {10452, 10451, 10450, 10453, 10456,
                                                       10454, 10459, 10458, 10457, 10455};
            int32_t message = 10450;
            if (database && type >= 1 && type <= 10)
                message = kDatabaseTypes[type - 1];
            else if (type == 1)
                message = 10452;
            else if (type == 2)
                message = 10451;
            type_name = h->texts[39 + (message - 10450)];
        }
    }
    // Opening the editor on an object's missing trigger makes the unit, but nothing the person
    // did changed the report: a report unchanged before stays so until the unit is edited.
    bool was_changed = true;
    if (auto *m = lock<defobj_module>(rc, h->module)) {
        was_changed = (m->h.flags & DEFF_CHANGED) != 0;
        defmem_unlock(rc, h->module);
    }
    defhandle *unit_object = nullptr;
    dep_progunit *unit = nullptr;
    if (pu_create_unit_object(rc, code, owner_id, &unit_object) == 0 && unit_object) {
        if (code >= DEFPU_REPORT_FIRST && code <= DEFPU_REPORT_LAST) {
            auto *m = lock<defobj_module>(rc, h->module);
            m->triggers[code - DEFPU_REPORT_FIRST] = unit_object;
            defmem_unlock(rc, h->module);
        }
        unit = live_of(rc, h->module, unit_object);
    }
    rc->current_module = current;
    if (!unit) {
        show_pending(rc);
        return nullptr;
    }
    std::string source;
    const int32_t caret = qrounit_make_default_source(rc, &source, code, owner.c_str(), type_name.c_str());
    if (!source.empty()) {
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = source.data();
        r.main_length = static_cast<uint32_t>(source.size());
        if (deppuset(rc->ca, unit, &r) != 0)
            environment_failed(rc);
        // A whole unit as its text needs no generated wrapper around it.
        qrounit_store_source_in_object(rc, unit_object, h->module);
    }
    give_unit(h, unit);
    if (!source.empty()) {
        deupw_request pane{};
        pane.mask = 0x1;
        if (deupwget(toolkit(rc), h->window, &pane) == 0 && pane.source_pane) {
            ui_tedit_attrs a{};
            a.mask = UITEA_CURSORPOS;
            a.cursorpos = caret;
            uites(toolkit(rc), pane.source_pane, &a);
        }
    }
    h->made_default = true;
    h->default_touched = false;
    h->default_unsaved = !was_changed;
    if (!was_changed)
        if (auto *m = lock<defobj_module>(rc, h->module)) {
            m->h.flags &= static_cast<uint8_t>(~DEFF_CHANGED);
            defmem_unlock(rc, h->module);
        }
    return unit;
}

dep_progunit *pue_unit_for_selection(pue_host *h, int32_t trigger_index)
{
    run_context *rc = h->rc;
    const int32_t category = h->index[1] > 0 ? h->index[1]
                             : (h->index[2] > 0 && h->index[2] <= static_cast<int32_t>(h->objects.size()))
                                 ? pue_object_category(rc, h->objects[h->index[2] - 1])
                                 : 0;
    defhandle *object = h->index[2] > 0 && h->index[2] <= static_cast<int32_t>(h->objects.size())
                            ? h->objects[h->index[2] - 1]
                            : nullptr;
    int32_t code = 0;
    if (category == 1) {
        if (trigger_index < 1 || trigger_index > 5)
            return nullptr;
        code = DEFPU_REPORT_FIRST + trigger_index - 1;
        object = nullptr;
    } else {
        switch (category) {
        case 2: code = 2; break;
        case 3: code = 4; break;
        case 4: code = 12; break;
        case 10: code = trigger_index == 2 ? 13 : 5; break;
        case 0: return nullptr;
        default: code = 5; break;
        }
        if (!object || trigger_index < 1)
            return nullptr;
    }
    if (defhandle *unit = slot_unit(rc, h->module, object, code))
        return live_of(rc, h->module, unit);
    return pue_create_unit(h, code, trigger_index, object);
}

void pue_selector_changed(pue_host *h, int32_t level, int32_t programmatic)
{
    run_context *rc = h->rc;
    ut_context *t = toolkit(rc);
    if (!h->module) {
        err_report_message(rc, K25_THERE_IS_NO_REPORT_WHOSE_PROGRAM, nullptr);
        return;
    }
    // Each change starts as a command does: errors of earlier steps were reported there.
    if (!programmatic) {
        caxerclear(rc->ca);
        rc->pending_flags = 0;
    }
    const int32_t previous = h->index[level];
    const int32_t index = programmatic ? h->index[level] : selected(h, level);
    h->state = 4;
    if (!programmatic && h->showing) {
        if (!untouched_default(h) && settle(h) == 3) {
            restore(h, level, previous);
            h->state = 0;
            return;
        }
        h->showing = false;
        h->unit = nullptr;
        deupwcancel(t, h->window);
    }
    h->index[level] = index;
    if (level != 3) {
        h->has_units = false;
        h->units.clear();
    }
    if (level < 2) {
        h->has_objects = false;
        h->objects.clear();
    }
    dep_progunit *chosen = nullptr;
    if (level == 0 && (index == 0 || index == 1)) {
        enable(h, 1, false);
        enable(h, 2, false);
        enable(h, 3, true);
        fill_units(h, index == 0);
        if (!h->units.empty()) {
            size_t at = 0;
            if (!programmatic) {
                while (at < h->units.size() && shown_elsewhere(h, h->units[at].unit))
                    ++at;
                if (at == h->units.size()) {
                    restore(h, 0, previous);
                    h->state = 0;
                    return;
                }
            }
            select(h, 3, static_cast<int32_t>(at));
            chosen = h->units[at].unit;
        }
    } else if (level == 0 && index == 2) {
        enable(h, 1, true);
        enable(h, 2, true);
        enable(h, 3, false);
        select(h, 1, 0);
        if (!programmatic)
            fill_objects(h, 0, 0);
    } else if (level == 1) {
        if (index == 1) {
            enable(h, 2, false);
            enable(h, 3, true);
            fill(h, 3, level3_texts(h, 1), 0);
        } else {
            enable(h, 2, true);
            enable(h, 3, false);
            fill_objects(h, index > 0 ? index : 0, 0);
        }
    } else if (level == 2) {
        if (index <= 0) {
            enable(h, 3, false);
        } else {
            enable(h, 3, true);
            defhandle *object = index <= static_cast<int32_t>(h->objects.size()) ? h->objects[index - 1] : nullptr;
            const int32_t category = h->index[1] > 0 ? h->index[1] : object ? pue_object_category(rc, object) : 0;
            const std::vector<std::string> texts = level3_texts(h, category);
            fill(h, 3, texts, 0);
            if (texts.size() == 1 && !programmatic) {
                dep_progunit *unit = pue_unit_for_selection(h, 1);
                if (unit && shown_elsewhere(h, unit)) {
                    restore(h, 2, previous);
                    h->state = 0;
                    return;
                }
                if (unit && !h->showing)
                    chosen = unit;
            }
        }
    } else if (level == 3) {
        dep_progunit *unit = nullptr;
        if (h->has_units) {
            if (index >= 0 && index < static_cast<int32_t>(h->units.size()))
                unit = h->units[index].unit;
        } else {
            unit = pue_unit_for_selection(h, index);
        }
        if (unit && shown_elsewhere(h, unit)) {
            restore(h, 3, previous);
            h->state = 0;
            return;
        }
        if (unit && !h->showing)
            chosen = unit;
    }
    if (chosen && !programmatic)
        give_unit(h, chosen);
    h->state = 0;
}

uint32_t pue_editor_notification(ca_context *, uintptr_t, uint32_t type, uintptr_t argument, uintptr_t client)
{
    auto *h = reinterpret_cast<pue_host *>(client);
    auto *window = reinterpret_cast<ui_window *>(argument);
    if (!h || window != h->window)
        return 0;
    run_context *rc = h->rc;
    if (type == 2) {
        pue_close_window(rc, h);
        return 0;
    }
    if (type != 1)
        return 0;
    deupw_request r{};
    r.mask = 0x100 | 0x2000000;
    if (deupwget(toolkit(rc), window, &r) != 0)
        return 0;
    h->ns = r.ns;
    dep_progunit *unit = base_unit(rc, r.unit);
    defhandle *object = owning_object(rc, unit);
    if (h->state == 0 || h->state == 1) {
        defhandle *module = object ? module_of_object(rc, object) : nullptr;
        if (!module && !h->module)
            module = rc->current_module;
        if (module && module != h->module)
            h->module = module;
        if (h->module) {
            register_window(h);
            if (h->document && rc->ui_shell && rc->ui_shell->current != h->document)
                shell_set_current_document(rc, h->document);
        }
    }
    h->unit = unit;
    h->showing = unit != nullptr;
    h->default_touched = false;
    int32_t module_type = 1;
    if (auto *m = h->module ? lock<defobj_module>(rc, h->module) : nullptr) {
        module_type = m->module_type;
        defmem_unlock(rc, h->module);
    }
    if (module_type == 4) {
        h->source_mode = 1;
        fill_units(h, true);
        if (unit)
            select_unit_in_list(h, unit);
        return 0;
    }
    h->source_mode = 0;
    if (h->state == 0 || h->state == 1) {
        if (object) {
            auto *u = lock<defobj_text>(rc, object);
            const int32_t code = u->type;
            const uint32_t owner_id = u->object_id;
            defmem_unlock(rc, object);
            defhandle *owner = owner_id && h->module ? defobj_find_by_id(rc, h->module, owner_id) : nullptr;
            pue_select_object_trigger(h, owner, code);
        } else {
            select(h, 0, 0);
            select(h, 3, 0);
        }
    } else if (h->state == 2 && h->has_units) {
        select_unit_in_list(h, unit);
    }
    return 0;
}

void pue_close_window(run_context *rc, void *data)
{
    auto *h = static_cast<pue_host *>(data);
    if (!h)
        return;
    drop_untouched_default(h);
    // Closed from its title bar, the window is detached before the editor settles its own
    // edit: settled here, the applied edit still marks the report changed.
    if (h->showing && editor_unit(h) && settle(h) != 0)
        show_pending(rc);
    detach(h);
}

int32_t pue_settle_document_editors(run_context *rc, shell_document_record *document)
{
    ut_context *t = toolkit(rc);
    ca_list *windows = document ? document->windows : nullptr;
    for (int32_t i = 0; windows && i < calpnitems(rc->ca, windows); ++i) {
        auto *record = reinterpret_cast<shell_window_record *>(calpitem(rc->ca, windows, i));
        pue_host *h = record && record->kind == 150 ? host_of(t, record->window) : nullptr;
        // An untouched default trigger is no edit: its window's close drops it.
        if (!h || !h->showing || untouched_default(h))
            continue;
        const uint32_t settled = settle(h);
        if (settled == 0)
            continue;
        tell_environment_errors(rc);
        show_pending(rc);
        return 0;
    }
    return 1;
}

ui_window *pue_find_editor_for_unit(run_context *rc, defhandle *module, dep_progunit *unit)
{
    shell_document_record *document = document_of(rc, module);
    if (!document || !unit)
        return nullptr;
    ca_list *windows = document->windows;
    for (int32_t i = 0; windows && i < calpnitems(rc->ca, windows); ++i) {
        auto *record = reinterpret_cast<shell_window_record *>(calpitem(rc->ca, windows, i));
        if (record->kind != 150)
            continue;
        deupw_request r{};
        r.mask = 0x100;
        if (deupwget(toolkit(rc), record->window, &r) == 0 && base_unit(rc, r.unit) == base_unit(rc, unit))
            return record->window;
    }
    return nullptr;
}

uint32_t dlg_program_unit_editor(run_context *rc, ui_window *window)
{
    ut_context *t = toolkit(rc);
    if (host_of(t, window))
        return 0;
    auto *h = new pue_host;
    h->rc = rc;
    h->window = window;
    make_texts(h);
    h->window = window;
    make_missing_selectors(h);
    for (int32_t i = 0; i < 4; ++i) {
        h->selector[i] = deuwngview(t, window, kSelectorViews[i]);
        h->button[i] = deuwngview(t, window, kButtonViews[i]);
        if (h->button[i]) {
            ui_view_attrs a{};
            a.mask = UIVA_CALLBACK;
            uivwg(t, h->button[i], &a);
            h->saved_callback[i] = a.callback;
            h->saved_data[i] = a.user_data;
        }
    }
    fill(h, 0, {h->texts[0], h->texts[1], h->texts[2]}, -1);
    fill(h, 1, std::vector<std::string>(h->texts.begin() + 3, h->texts.begin() + 14), -1);
    enable(h, 1, false);
    enable(h, 2, false);
    for (int32_t i = 0; i < 4; ++i) {
        if (h->selector[i])
            set_view_callback(t, h->selector[i], selector_event, h);
        if (h->button[i])
            set_view_callback(t, h->button[i], button_event, h);
    }
    deupw_request store{};
    store.mask = 0x400;
    store.client = reinterpret_cast<uintptr_t>(h);
    if (deupwset(t, window, &store) != 0) {
        environment_failed(rc);
        delete h;
        return 1;
    }
    deupw_request r{};
    r.mask = 0x2000000 | 0x1000000;
    if (deupwget(t, window, &r) == 0) {
        h->ns = r.ns;
        caob_attributes a{};
        a.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        a.event_mask = 1 | 2;
        a.callback = pue_editor_notification;
        a.key = reinterpret_cast<uintptr_t>(h);
        a.client = reinterpret_cast<uintptr_t>(h);
        if (r.observers && caobappend(rc->ca, r.observers, &a) != 0)
            environment_failed(rc);
        a.event_mask = 32 | 64;
        a.callback = unit_changed;
        if (ca_list *session = session_observers(rc))
            if (caobappend(rc->ca, session, &a) != 0)
                environment_failed(rc);
    }
    if (rc->current_module) {
        h->module = rc->current_module;
        register_window(h);
    }
    if (shell_listener_list *listeners = rc->ui_shell ? rc->ui_shell->listeners : nullptr) {
        h->names_followed = shell_listener_registry_create(rc);
        std::vector<int32_t> kinds;
        for (int32_t kind : kCategoryKind)
            if (kind && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                kinds.push_back(kind);
        for (int32_t kind : kinds)
            if (h->names_followed)
                shell_listeners_add_c(rc, listeners, h->names_followed, follow_object_names, h, kind);
    }
    return 0;
}

namespace {

// The language context's report of a window it made: editor windows are adopted.
uint32_t window_made(deu_context *ui, ui_window *window, uint32_t module, int32_t)
{
    if (module != DEUPW_MODULE)
        return 0;
    deucx_request r{};
    r.mask = 0x4;
    if (deucxget(ui, &r) != 0 || !r.host_data)
        return 0;
    auto *rc = reinterpret_cast<run_context *>(r.host_data);
    dlg_program_unit_editor(rc, window);
    return 0;
}

}  // namespace

deu_context *pue_language_ui(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return nullptr;
    qro_bridge *b = qro_bridge_of(rc);
    if (b && b->interpreter) {
        deucx_request made{};
        made.mask = 0x10;
        if (deucxget(b->interpreter, &made) == 0 && made.window_init == window_made)
            return b->interpreter;
    }
    if (!b || pu_open_session(rc) != 0) {
        show_pending(rc);
        return nullptr;
    }
    // The editors, the interpreter window and the report's runs share the run's one interpreter:
    // what its console prints, the breakpoints set there and the help asked for in any of its
    // windows stay with the session that the runs use.
    if (!b->interpreter) {
        depcx_request settings{};
        if (qroenv_create_interpreter(rc, &settings) != 0 || depcxset(b->session, &settings) != 0) {
            environment_failed(rc);
            qroenv_destroy_interpreter(rc);
            show_pending(rc);
            return nullptr;
        }
        // The designer's units are compiled with the size check of the interpreter on.
        if (rc->program_type == 1)
            rsvc_enable_compiler_sizecheck(rc);
    }
    // Its windows keep the interpreter's own main title (given when it was made), and the editor
    // windows it makes are adopted as the report's.
    deucx_request r{};
    r.mask = 0x10;
    r.window_init = window_made;
    if (deucxset(b->interpreter, &r) != 0) {
        environment_failed(rc);
        show_pending(rc);
        return nullptr;
    }
    return b->interpreter;
}

void pue_release_language_ui(run_context *rc)
{
    if (!rc->ui_shell)
        return;
    // The interpreter's windows go with the run's session, which the shell ends after this; the
    // shell forgets the one it listed.
    if (ui_window *interpreter = shell_find_window_by_number(rc, 155))
        shell_remove_window_record(rc, interpreter, nullptr);
}

ui_window *pu_editor_open_for_object(run_context *rc, defhandle **unit, int32_t code, int32_t trigger_index,
                                     defhandle *object, ui_window **window)
{
    *window = nullptr;
    deu_context *ui = pue_language_ui(rc);
    if (!ui)
        return nullptr;
    ut_context *t = toolkit(rc);
    deupw_request r{};
    dep_progunit *live = unit && *unit ? live_of(rc, rc->current_module, *unit) : nullptr;
    if (live) {
        r.mask = 0x80;
        r.set_unit = live;
    }
    // Opened from a modal dialog (a formula column's), the editor is the modal
    // variant: a plain editor window shown beneath the dialog would stay disabled, taking no
    // click and no key until the dialog closed.
    if (t && ssuiaptm_TopModal(t)) {
        r.mask |= 0x100000;
        r.modal = 1;
    }
    ui_window *w = deupw1open(ui, &r);
    if (!w) {
        environment_failed(rc);
        show_pending(rc);
        return nullptr;
    }
    *window = w;
    pue_host *h = host_of(t, w);
    if (live || !h)
        return w;
    if (code) {
        if (editor_unit(h)) {
            if (settle(h) == 3)
                return nullptr;
            deupwcancel(t, w);
        }
        h->module = rc->current_module;
        register_window(h);
        if (dep_progunit *made = pue_create_unit(h, code, trigger_index, object)) {
            if (unit)
                *unit = owning_object(rc, made);
            pue_select_object_trigger(h, object, code);
        }
        return w;
    }
    h->state = 1;
    deupwnw(t, w);
    h->state = 0;
    if (unit)
        *unit = owning_object(rc, editor_unit(h));
    return w;
}

void sel_program_units(run_context *rc, ui_window *window)
{
    dlg_drawing_display display{};
    display.rc = rc;
    if (!rc->ui_shell || !rc->ui_shell->drawing_display || !rc->ui_shell->drawing_display(rc, window, &display))
        return;
    std::vector<vg_object *> chosen;
    gob_collect_leaf_objects(display.root, chosen);
    if (chosen.size() >= 6) {
        char count[16];
        std::snprintf(count, sizeof count, "%zu", chosen.size());
        const char *arguments[1] = {count};
        if (fe_alert(rc, 2, 20110, nullptr, 20100, 0, 10307, 1, 1, arguments) != 1)
            return;
    }
    for (vg_object *graphic : chosen) {
        defhandle *object = display.definition_of ? display.definition_of(&display, graphic) : nullptr;
        if (!object)
            continue;
        int32_t kind = 0;
        defhandle *unit = fe_get_object_unit(rc, object, &kind);
        if (!kind)
            continue;
        ui_window *opened = nullptr;
        pu_editor_open_for_object(rc, &unit, unit ? 0 : kind, 1, object, &opened);
    }
    show_pending(rc);
}

void shell_show_interpreter(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return;
    shell_busy_clear(rc);
    deu_context *ui = pue_language_ui(rc);
    if (!ui)
        return;
    ut_context *t = toolkit(rc);
    // Commands typed there work on the current report's units, else on the run's own.
    qro_bridge *b = rc->bridge;
    dep_namespace *ns = b ? (b->current_namespace ? b->current_namespace : b->default_namespace) : nullptr;
    if (b && b->session && ns) {
        depcx_request current{};
        current.mask0 = DEPCX_MASK1_PRESENT;
        current.mask1 = 1u << 1;
        current.current_namespace = ns;
        if (depcxset(b->session, &current) != 0)
            environment_failed(rc);
    }
    // The run's interpreter window for the editor: the one its console, its breakpoints and its
    // stopped runs share with the report's runs.
    if (!b->interpreter_windows[0] && qroenv_load_interpreter(rc, 0) != 0) {
        environment_failed(rc);
        show_pending(rc);
        return;
    }
    ui_window *w = b->interpreter_windows[0];
    if (!shell_find_window_by_number(rc, 155)) {
        // The shell lists the window; its events stay the environment's own (it has no menu
        // bar and no owner, so the shell has nothing to do with them).
        ui_window_attrs before{};
        before.mask = UIWA_CALLBACK;
        uiwng(t, w, &before);
        if (shell_open_window(rc, w, 155, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr) == 0) {
            ui_window_attrs shell_side{};
            shell_side.mask = UIWA_CALLBACK;
            uiwng(t, w, &shell_side);
            if (shell_side.callback != before.callback) {
                uiwns(t, w, &before);
                if (shell_side.callback == shell_window_event)
                    rmem_free(rc, shell_side.user_data);
            }
        }
    }
    if (deuiwshow(t, w) != 0)
        environment_failed(rc);
    uiwnra(t, w);
    show_pending(rc);
}
