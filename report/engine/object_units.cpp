// Live units of a module's program-unit objects: the definition model's hooks that give an
// attached object its unit in the run's session (from its stored code or its source inside the
// generated wrapper), encode the unit back into the object's stored code, and destroy it.
//
// Entry points: qrounit_create_from_object, qrounit_encode_to_object, qrounit_destroy,
// qrounit_object_hooks.
#include "bridge.h"

#include "definition.h"
#include "definition_store.h"
#include "libraries.h"

#include <cstring>

namespace {

// A formula's return type by its column's data type (messages of the type names).
std::string column_type_name(run_context *rc, uint8_t data_type)
{
    static const uint32_t kTypeNames[] = {10450, 10452, 10451, 10453, 10456, 10454, 10458, 10459, 10457, 10455};
    char text[32] = "";
    if (data_type < sizeof kTypeNames / sizeof kTypeNames[0])
        msg_get_text(rc, kTypeNames[data_type], text, sizeof text);
    return text;
}

uint32_t failed(run_context *rc, uint32_t code)
{
    if (!(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, ERR_KIND_COMMON, code);
    return code;
}

// The unit of an object without usable stored code: its source inside the wrapper its kind
// and owner call for.
dep_progunit *unit_from_source(run_context *rc, defhandle *module, uint32_t owner_id, int32_t kind,
                               const std::string &body)
{
    qro_bridge *b = rc->bridge;
    std::string owner, type_name;
    if (defhandle *o = owner_id ? defobj_find_by_id(rc, module, owner_id) : nullptr) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, o));
        defhandle *name = h->name;
        const uint8_t data_type = h->kind == DEFK_COLUMN ? reinterpret_cast<defobj_column *>(h)->data_type : 0;
        defmem_unlock(rc, o);
        owner = defmem_text(rc, name);
        type_name = column_type_name(rc, data_type);
    }
    qrounit_wrapper w;
    if (qrounit_build_wrapper(rc, kind, owner.c_str(), type_name.c_str(), body.c_str(), &w))
        return nullptr;
    std::string source = w.header + body + w.tail;
    deppu_request r{};
    r.mask1 = 0x1;
    r.main_text = source.data();
    r.main_length = static_cast<uint32_t>(source.size());
    if (dep_namespace *ns = b->current_namespace) {
        r.mask2 = 0x800000;
        r.target_namespace = ns;
    }
    return deppucreate(rc->ca, b->session, &r);
}

uint32_t from_object(run_context *rc, defhandle *module, defhandle *object)
{
    return qrounit_create_from_object(rc, module, object);
}
uint32_t to_object(run_context *rc, defhandle *object) { return qrounit_encode_to_object(rc, object); }

const qrolib_environment kObjectUnits = {nullptr, nullptr, nullptr, nullptr, from_object, to_object, qrounit_destroy};

} // namespace

const qrolib_environment *qrounit_object_hooks() { return &kObjectUnits; }

qrounit_code_origin qrounit_own_code_origin(uint32_t definition_version, int32_t module_type)
{
    return {DEFDB_PROGRAM_VERSION, definition_version, module_type};
}

uint32_t qrounit_create_from_object(run_context *rc, defhandle *module, defhandle *object)
{
    qro_bridge *b = rc->bridge;
    auto *m = b && b->session ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr;
    if (!m)
        return 0;
    // A module made in memory is this system's own, as current as it gets.
    qrounit_code_origin origin = qrounit_own_code_origin(m->definition_version ? m->definition_version : 0xFFu,
                                                         m->module_type);
    if (m->mod_ver)
        origin.version_word = m->mod_ver;
    defmem_unlock(rc, module);
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, object));
    if (!u)
        return 0;
    // The caller attaches the object: its detached bit may still be set.
    const bool attached = !u->live;
    std::vector<uint8_t> code;
    if (attached && u->image && u->image_len) {
        const auto *bytes = static_cast<const uint8_t *>(defmem_lock(rc, u->image));
        code.assign(bytes, bytes + u->image_len);
        defmem_unlock(rc, u->image);
    }
    defhandle *text = u->text;
    const uint32_t owner_id = u->object_id;
    const int32_t kind = u->type;
    defmem_unlock(rc, object);
    if (!attached)
        return 0;
    dep_progunit *unit = nullptr;
    bool rebuilt = false;
    if (!code.empty())
        if (uint32_t e = qrounit_unit_for_session(rc, code.data(), code.size(), origin, &unit, &rebuilt))
            return failed(rc, e);
    if (!unit && !(unit = unit_from_source(rc, module, owner_id, kind, defmem_text(rc, text))))
        return failed(rc, caxercode(rc->ca));
    b->object_units.insert(unit);
    u = static_cast<defobj_text *>(defmem_lock(rc, object));
    u->live = reinterpret_cast<uintptr_t>(unit);
    defmem_unlock(rc, object);
    return 0;
}

uint32_t qrounit_encode_to_object(run_context *rc, defhandle *object)
{
    qro_bridge *b = rc->bridge;
    auto *u = b ? static_cast<defobj_text *>(defmem_lock(rc, object)) : nullptr;
    if (!u)
        return 0;
    auto *unit = reinterpret_cast<dep_progunit *>(u->live);
    defmem_unlock(rc, object);
    if (!unit || !b->object_units.count(unit))
        return 0;
    int32_t module_type = 1;
    if (auto *m = rc->current_module ? static_cast<defobj_module *>(defmem_lock(rc, rc->current_module)) : nullptr) {
        module_type = m->module_type;
        defmem_unlock(rc, rc->current_module);
    }
    std::vector<uint8_t> code;
    if (uint32_t e = qrounit_encode_unit(rc, unit, module_type, &code))
        return e;
    defhandle *image = defmem_alloc(rc, code.size() + 1);
    if (!image)
        return caxercode(rc->ca);
    auto *bytes = static_cast<uint8_t *>(defmem_lock(rc, image));
    std::memcpy(bytes, code.data(), code.size());
    bytes[code.size()] = 0;
    defmem_unlock(rc, image);
    u = static_cast<defobj_text *>(defmem_lock(rc, object));
    if (u->image)
        defmem_free(rc, u->image);
    u->image = image;
    u->image_len = static_cast<uint32_t>(code.size());
    defmem_unlock(rc, object);
    return 0;
}

void qrounit_destroy(run_context *rc, uintptr_t live)
{
    auto *unit = reinterpret_cast<dep_progunit *>(live);
    qro_bridge *b = rc->bridge;
    if (b && b->session && b->object_units.erase(unit))
        deppudestroy(rc->ca, unit);
}
