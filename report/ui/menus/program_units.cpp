// A report's program-unit objects and their language units, as the program-unit editor
// needs them: the unit an object refers to, a new unit object hung from its owner with its
// live unit in the module's namespace, and a unit's place in a sorted unit list.
//
// The session observer keeps the module's sorted unit lists and the units' declarations in
// step with what the language environment does to the units.
//
// Entry points: fe_get_object_unit, pu_create_unit_object, pu_destroy_unit, pu_list_position,
// pu_unit_observer, pu_compile_observer, pu_open_session.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bridge.h"
#include "definition.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

template <class T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

using unit_list = std::vector<qrounit_unit_lists::entry>;

// What a compile started at event 8192 needs at its end, in the run's memory: a compile that
// never ends (its session goes first) leaves it to the run.
struct compile_watch {
    run_context *rc;
    dep_progunit *unit;
    char message[512];  // empty: the declaration was generated
    int32_t saved_mode;
    defhandle *saved_module;  // the module the session's host record named before the compile
};

defhandle *object_of(run_context *rc, dep_progunit *unit)
{
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x80;
    uintptr_t value = 0;
    int32_t found = 0;
    if (deppuget(rc->ca, unit, &r) || !r.properties ||
        dexprget(rc->ca, r.properties, QRO_KEY_UNIT_OBJECT, &value, &found) || !found)
        return nullptr;
    return reinterpret_cast<defhandle *>(value);
}

// The module whose namespace holds the unit: a namespace's host word names it.
defhandle *module_of(run_context *rc, dep_progunit *unit)
{
    qro_bridge *b = rc->bridge;
    std::vector<dep_namespace *> spaces = b->namespaces;
    if (b->default_namespace)
        spaces.push_back(b->default_namespace);
    for (dep_namespace *ns : spaces) {
        depns_request q{};
        q.mask = 0x20 | 0x100;
        if (depnsget(rc->ca, ns, &q))
            continue;
        for (int32_t i = 0; q.units && i < calpnitems(rc->ca, q.units); ++i)
            if (reinterpret_cast<dep_progunit *>(calpitem(rc->ca, q.units, i)) == unit)
                return reinterpret_cast<defhandle *>(q.host_word);
    }
    return nullptr;
}

// The module whose lists hold the unit (a unit on its way out may have left its namespace).
defhandle *listing_module(qro_bridge *b, dep_progunit *unit)
{
    for (auto &[module, lists] : b->unit_lists)
        if (pu_list_position(nullptr, lists.all, unit) >= 0 || pu_list_position(nullptr, lists.own, unit) >= 0)
            return module;
    return nullptr;
}

void insert_sorted(run_context *rc, unit_list &list, const qrounit_unit_lists::entry &e)
{
    auto at = std::upper_bound(list.begin(), list.end(), e, [rc](const auto &a, const auto &b) {
        return defobj_compare_texts(rc, a.text.c_str(), b.text.c_str()) < 0;
    });
    list.insert(at, e);
}

void remove_from(unit_list &list, dep_progunit *unit)
{
    const int32_t at = pu_list_position(nullptr, list, unit);
    if (at >= 0)
        list.erase(list.begin() + at);
}

// The trigger kind of a unit's object; 0 for a free-standing unit or one without an object.
int32_t trigger_kind(run_context *rc, defhandle *object)
{
    auto *u = object ? lock<defobj_text>(rc, object) : nullptr;
    if (!u)
        return 0;
    const int32_t kind = u->type;
    defmem_unlock(rc, object);
    return kind;
}

// Only the designer's windows listen, and only while its shell exists.
void tell(run_context *rc, int32_t event, int32_t layout, void *first, void *second, uint32_t mask = 0)
{
    shell_record *shell = rc->ui_shell;
    if (rc->program_type != 1 || !shell || !shell->listeners)
        return;
    pu_unit_event argument{first, second};
    if (layout == 0)
        shell_listeners_fire(rc, shell->listeners, event, &argument);
    else if (layout == 1)
        shell_listeners_fire_arg(rc, shell->listeners, event, &argument, mask);
    else
        shell_listeners_fire_b(rc, shell->listeners, event, &argument);
}

// A formula answers with its column's type, every other trigger with boolean.
std::string declared_type(run_context *rc, defhandle *module, defhandle *object, int32_t kind, std::string *owner)
{
    static const int32_t kTypeNames[] = {10450, 10452, 10451, 10453, 10456, 10454, 10458, 10459, 10457, 10455};
    auto *u = lock<defobj_text>(rc, object);
    const uint32_t owner_id = u->object_id;
    defmem_unlock(rc, object);
    std::string type = "boolean";
    if (defhandle *o = owner_id ? defobj_find_by_id(rc, module, owner_id) : nullptr) {
        auto *h = lock<defobj_header>(rc, o);
        *owner = defmem_text(rc, h->name);
        if (kind == DEFPU_COLUMN_FORMULA && h->kind == DEFK_COLUMN) {
            const uint8_t data_type = reinterpret_cast<defobj_column *>(h)->data_type;
            char text[32] = "";
            if (data_type < sizeof kTypeNames / sizeof kTypeNames[0])
                msg_get_text(rc, kTypeNames[data_type], text, sizeof text);
            type = text;
        }
        defmem_unlock(rc, o);
    }
    return type;
}

// The unit's declaration for its trigger kind: a generated wrapper made again for the type,
// or the return type written into the unit's own function header. Empty, or the message of a
// declaration that cannot be made.
std::string generate_declaration(run_context *rc, defhandle *module, defhandle *object, dep_progunit *unit,
                                 int32_t kind)
{
    std::string owner;
    const std::string type = declared_type(rc, module, object, kind, &owner);
    deppu_request r{};
    r.mask1 = 0x80000000u | 0x1 | 0x100 | 0x400;
    r.mask2 = 0x400;
    if (deppuget(rc->ca, unit, &r))
        return std::string();
    std::string head(r.head_text ? r.head_text : "", r.head_text ? r.head_length : 0);
    std::string body(r.main_text ? r.main_text : "", r.main_text ? r.main_length : 0);
    std::string tail(r.tail_text ? r.tail_text : "", r.tail_text ? r.tail_length : 0);
    const bool read_only = r.host_flag != 0;
    for (char *t : {r.head_text, r.main_text, r.tail_text})
        depcxtfree(rc->ca, 0, t);
    if (read_only)
        return std::string();
    std::string new_head = head, new_body = body, new_tail = tail;
    if (qrounit_takes_wrapper(kind) && !head.empty()) {
        qrounit_wrapper w;
        if (qrounit_build_wrapper(rc, kind, owner.c_str(), type.c_str(), body.c_str(), &w, unit) == 0) {
            new_head = w.header;
            new_tail = w.tail;
        }
    } else if (!qrounit_retype_header(rc, &new_body, type.c_str())) {
        char text[512];
        int32_t size = sizeof text;
        err_set_message_arg(rc, 0, type.c_str(), 1);
        err_format_message(rc, K25_FUNCTION_MUST_RETURN, nullptr, 1, text, &size);
        return text;
    }
    if (new_head == head && new_body == body && new_tail == tail)
        return std::string();
    deppu_request w{};
    w.mask1 = 0x1 | 0x2 | 0x100 | 0x200 | 0x400 | 0x800;
    w.main_text = new_body.data();
    w.main_length = static_cast<uint32_t>(new_body.size());
    w.head_text = new_head.data();
    w.head_length = static_cast<uint32_t>(new_head.size());
    w.tail_text = new_tail.data();
    w.tail_length = static_cast<uint32_t>(new_tail.size());
    deppuset(rc->ca, unit, &w);
    return std::string();
}

void unit_created(run_context *rc, defhandle *module, dep_progunit *unit, qrounit_unit_lists &lists)
{
    defhandle *object = object_of(rc, unit);
    const qrounit_unit_lists::entry e{qrounit_get_header_text(rc, unit), unit};
    if (pu_list_position(rc, lists.all, unit) < 0)
        insert_sorted(rc, lists.all, e);
    if (trigger_kind(rc, object) == 0 && pu_list_position(rc, lists.own, unit) < 0)
        insert_sorted(rc, lists.own, e);
    if (object)
        tell(rc, 3, 0, module, object);
    tell(rc, 162, 0, unit, module);
}

void unit_destroyed(run_context *rc, defhandle *module, dep_progunit *unit, qrounit_unit_lists &lists)
{
    remove_from(lists.all, unit);
    remove_from(lists.own, unit);
    tell(rc, 162, 2, unit, module);
    if (defhandle *object = object_of(rc, unit))
        tell(rc, 3, 2, module, object);
}

// A unit's new header text moves its record to its new place.
void unit_changed(run_context *rc, defhandle *module, dep_progunit *unit, qrounit_unit_lists &lists)
{
    const int32_t at = pu_list_position(rc, lists.all, unit);
    if (at < 0)
        return;
    const std::string text = qrounit_get_header_text(rc, unit);
    if (defobj_compare_texts(rc, lists.all[at].text.c_str(), text.c_str()) == 0)
        return;
    const bool own = pu_list_position(rc, lists.own, unit) >= 0;
    remove_from(lists.all, unit);
    remove_from(lists.own, unit);
    const qrounit_unit_lists::entry e{text, unit};
    insert_sorted(rc, lists.all, e);
    if (own)
        insert_sorted(rc, lists.own, e);
    if (defhandle *object = object_of(rc, unit))
        qrounit_store_source_in_object(rc, object, module);
    tell(rc, 162, 1, unit, module, 1);
}

void compiling(run_context *rc, dep_progunit *unit)
{
    // The editor compiles its open copy of the unit, which names no object: the object is the
    // base unit's, the first of the copy's chain.
    defhandle *object = object_of(rc, unit);
    if (!object)
        if (dep_progunit *base = deppuzero(rc->ca, unit); base && base != unit)
            object = object_of(rc, base);
    defhandle *module = object ? module_of(rc, unit) : nullptr;
    if (object && !module)
        module = rc->current_module;
    const int32_t kind = trigger_kind(rc, object);
    if (!module || kind == 0 || kind == DEFPU_BUTTON_ACTION)
        return;
    qro_bridge *b = rc->bridge;
    auto *watch = static_cast<compile_watch *>(rmem_alloc(rc, sizeof(compile_watch)));
    if (!watch)
        return;
    const std::string message = generate_declaration(rc, module, object, unit, kind);
    qro_host_record *host = qroenv_host_record(b->session);
    *watch = compile_watch{rc, unit, {}, 0, host ? host->module : nullptr};
    std::snprintf(watch->message, sizeof watch->message, "%s", message.c_str());
    defobj_mark_modified(rc, object);
    defobj_mark_modified(rc, module);
    qroenv_switch_callbacks(rc, b->session, QRO_MODE_DESIGN, &watch->saved_mode);
    // The design set finds the unit's bind references (:salary) among the module's columns
    // through the host record's module, which names the report only while its unit compiles.
    qroenv_bind_module(rc, b->session, nullptr, nullptr, module);
    depcx_request r{};
    r.mask0 = 1u << 13;
    caob_attributes observer{};
    observer.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    observer.event_mask = 64;
    observer.callback = pu_compile_observer;
    observer.key = reinterpret_cast<uintptr_t>(watch);
    observer.client = reinterpret_cast<uintptr_t>(watch);
    if (depcxget(b->session, &r) || !r.observers || caobappend(rc->ca, r.observers, &observer)) {
        int32_t ignored;
        qroenv_switch_callbacks(rc, b->session, watch->saved_mode, &ignored);
        qroenv_bind_module(rc, b->session, nullptr, nullptr, watch->saved_module);
        rmem_free(rc, watch);
    }
}

}  // namespace

defhandle *fe_get_object_unit(run_context *rc, defhandle *object, int32_t *kind)
{
    *kind = 0;
    auto *o = object ? lock<defobj_header>(rc, object) : nullptr;
    if (!o)
        return nullptr;
    defhandle *unit = nullptr;
    switch (o->kind) {
    case DEFK_GROUP:
        unit = reinterpret_cast<defobj_group *>(o)->units[1];
        *kind = 2;
        break;
    case DEFK_COLUMN: {
        auto *c = reinterpret_cast<defobj_column *>(o);
        unit = c->formula;
        *kind = c->source == 2 || c->source == 3 ? DEFPU_COLUMN_CODE : DEFPU_COLUMN_FORMULA;
        break;
    }
    case DEFK_BOILERPLATE: case DEFK_GRAPHICS: case DEFK_FRAME: case DEFK_FIELD:
        unit = o->format_trigger;
        *kind = DEFPU_FORMAT_TRIGGER;
        break;
    case DEFK_BUTTON:
        if (o->format_trigger) {
            unit = o->format_trigger;
            *kind = DEFPU_FORMAT_TRIGGER;
        } else {
            unit = reinterpret_cast<defobj_button *>(o)->action;
            *kind = DEFPU_BUTTON_ACTION;
        }
        break;
    default: break;
    }
    defmem_unlock(rc, object);
    return unit;
}

uint32_t pu_create_unit_object(run_context *rc, int32_t trigger_kind, uint32_t owner_id, defhandle **out)
{
    *out = nullptr;
    defhandle *module = rc->current_module;
    qro_bridge *b = qro_bridge_of(rc);
    if (!module || !b || pu_open_session(rc) != 0) {
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, ERR_KIND_COMMON_CODED, caxercode(rc->ca));
        return 1;
    }
    defhandle *object = nullptr;
    defobj_create(rc, module, DEFK_PROGRAM_UNIT, &object);
    if (!object)
        return 1;
    auto *u = lock<defobj_text>(rc, object);
    u->type = static_cast<uint8_t>(trigger_kind);
    u->object_id = owner_id;
    u->h.state |= DEFS_CHANGED;
    defmem_unlock(rc, object);
    // The owner refers to its unit from the slot of the trigger kind.
    if (defhandle *owner = owner_id ? defobj_find_by_id(rc, module, owner_id) : nullptr) {
        auto *o = lock<defobj_header>(rc, owner);
        switch (trigger_kind) {
        case 1: case 2: case 3: reinterpret_cast<defobj_group *>(o)->units[trigger_kind - 1] = object; break;
        case DEFPU_COLUMN_FORMULA: case DEFPU_COLUMN_CODE: reinterpret_cast<defobj_column *>(o)->formula = object; break;
        case DEFPU_FORMAT_TRIGGER: o->format_trigger = object; break;
        case DEFPU_FRAME: reinterpret_cast<defobj_frame *>(o)->unit = object; break;
        case DEFPU_BUTTON_ACTION: reinterpret_cast<defobj_button *>(o)->action = object; break;
        default: break;
        }
        o->state |= DEFS_CHANGED;
        defmem_unlock(rc, owner);
    }
    if (trigger_kind == 0) {
        auto *m = lock<defobj_module>(rc, module);
        calpinsert(rc->ca, m->units, -2, reinterpret_cast<uintptr_t>(object));
        defmem_unlock(rc, module);
    }
    if (uint32_t e = qrounit_create_from_object(rc, module, object)) {
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, ERR_KIND_COMMON_CODED, e);
        return e;
    }
    // The object is named as its unit is.
    qrounit_store_source_in_object(rc, object, module);
    defobj_mark_modified(rc, module);
    defobj_mark_modified(rc, object);
    *out = object;
    return 0;
}

uint32_t pu_destroy_unit(run_context *rc, defhandle *object)
{
    auto *u = object ? lock<defobj_text>(rc, object) : nullptr;
    if (!u)
        return 0;
    const uintptr_t live = u->live;
    u->live = 0;
    defmem_unlock(rc, object);
    if (live)
        qrounit_destroy(rc, live);
    return 0;
}

int32_t pu_list_position(run_context *, const std::vector<qrounit_unit_lists::entry> &list, dep_progunit *unit)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].unit == unit)
            return static_cast<int32_t>(i);
    return -1;
}

uint32_t pu_unit_observer(ca_context *, uintptr_t, uint32_t event, uintptr_t subject, uintptr_t client)
{
    auto *rc = reinterpret_cast<run_context *>(client);
    auto *unit = reinterpret_cast<dep_progunit *>(subject);
    qro_bridge *b = rc ? rc->bridge : nullptr;
    if (!b || !b->session || !unit)
        return 0;
    // Declarations are the designer's: a runtime program compiles what the report holds.
    if (event & 8192) {
        if (rc->program_type == 1 && !b->run_compiling)
            compiling(rc, unit);
        return 0;
    }
    // An open copy stands in for its base unit only while it is edited.
    deppu_request r{};
    r.mask1 = 0x2000000;
    if (deppuget(rc->ca, unit, &r) || r.original)
        return 0;
    defhandle *module = event & 1 ? module_of(rc, unit) : listing_module(b, unit);
    // A module opened without a namespace of its own keeps its units in the session's shared one.
    if (!module && (event & 1))
        module = rc->current_module;
    auto lists = module ? b->unit_lists.find(module) : b->unit_lists.end();
    // Lists exist while the program-unit dialogs show the module; units of attached libraries
    // are the library's, not the module's.
    if (lists == b->unit_lists.end() || qrounit_is_library_unit(rc, unit, nullptr))
        return 0;
    if (event & 1)
        unit_created(rc, module, unit, lists->second);
    else if (event & 16)
        unit_destroyed(rc, module, unit, lists->second);
    else if (event & (32 | 64))
        unit_changed(rc, module, unit, lists->second);
    return 0;
}

uint32_t pu_compile_observer(ca_context *, uintptr_t, uint32_t, uintptr_t subject, uintptr_t record)
{
    auto *watch = reinterpret_cast<compile_watch *>(record);
    // Another unit's compile (a dependant's, say) is not the one this waits for.
    if (reinterpret_cast<dep_progunit *>(subject) != watch->unit)
        return 0;
    run_context *rc = watch->rc;
    // A unit that had code is invalidated at the compile's start, which tells the same event:
    // the compile has ended once the unit counts as compiled again.
    deppu_request state{};
    state.mask1 = 0x200000;
    if (deppuget(rc->ca, watch->unit, &state) == 0 && !state.compiled_flag)
        return 0;
    qro_bridge *b = rc->bridge;
    depcx_request r{};
    r.mask0 = 1u << 13;
    if (depcxget(b->session, &r) == 0 && r.observers)
        caobremove(rc->ca, r.observers, record);
    if (watch->message[0]) {
        deppuinvalidate(rc->ca, watch->unit, 0, 0);
        depmg_request m{};
        m.mask = 0x1 | 0x10;
        m.number = 48;
        m.text = watch->message;
        deppumessage(rc->ca, watch->unit, &m);
    }
    int32_t ignored;
    qroenv_switch_callbacks(rc, b->session, watch->saved_mode, &ignored);
    qroenv_bind_module(rc, b->session, nullptr, nullptr, watch->saved_module);
    rmem_free(rc, watch);
    return 0;
}

uint32_t pu_open_session(run_context *rc)
{
    // A report's run ends its session; the next one the dialogs make hears the units again.
    if (uint32_t e = qroenv_set_unit_editor_observer(rc, pu_unit_observer))
        return e;
    if (!rc->bridge->session)
        if (uint32_t e = qroenv_init_runtime(rc))
            return e;
    return rc->bridge->session ? 0 : 1;
}
