// A report's program-unit objects and their language units, as the program-unit editor
// needs them: the unit an object refers to, a new unit object hung from its owner with its
// live unit in the module's namespace, and a unit's place in a sorted unit list.
//
// Entry points: fe_get_object_unit, pu_create_unit_object, pu_destroy_unit, pu_list_position.
#include "bridge.h"
#include "definition.h"
#include "ymbmenu.h"

namespace {

template <class T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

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
    if (!module || !b || (!b->session && qroenv_init_runtime(rc) != 0) || !b->session) {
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
