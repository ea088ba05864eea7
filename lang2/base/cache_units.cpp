// Units held in the host's library cache: the unit a handle's object holds (heap 0's data),
// and the load and edit entries a host calls when the cache asks it to build or let go of a
// handle's unit. A unit entered here is stored: the session reaches it through the cache.
//
// Entries: pk_cache_unit, pkilod, pkiedt.
#include "istrond.h"

#include "library_cache.h"

#include <cstring>

namespace {

// A copy of a text of the handle's name record on the session heap, where the unit lives.
char *session_copy(psi_engine_context *ectx, const char *text, uint32_t length, const char *tag)
{
    auto *copy = static_cast<char *>(kghalp(ectx->kctx, ectx->session_heap, length + 1, 1, nullptr, tag));
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

} // namespace

extern "C" {

pl_library_unit *pk_cache_unit(psi_engine_context *, kgl_handle *handle)
{
    const kgl_object *o = handle ? handle->object : nullptr;
    if (!o || !(o->flags & KGL_OBJ_EXS) || (o->flags & KGL_OBJ_NEX) || o->type == KGL_TYPE_NEXS || !o->blocks[0])
        return nullptr;
    return static_cast<pl_library_unit *>(o->blocks[0]->data);
}

int32_t pkilod(psi_engine_context *ectx, kgl_handle *handle, uint8_t kind, uint8_t, pl_library_unit *unit,
               pl_library_unit **out)
{
    kgl_object *o = handle ? handle->object : nullptr;
    if (!o || !o->blocks[0])
        return 0;
    if (!unit) {
        // A new unit is named by the handle; making it must not change the unit the engine
        // context is compiling.
        pl_library_unit *compiling = ectx->unit;
        unit = pkalu(ectx, nullptr);
        ectx->unit = compiling;
        if (const kgl_name_record *r = handle->name) {
            const char *texts = reinterpret_cast<const char *>(r + 1);
            unit->name = session_copy(ectx, texts, r->name_length, "PK: Library Name");
            unit->owner = r->owner_length ? session_copy(ectx, texts + r->name_length, r->owner_length, "PK: Owner Name")
                                          : nullptr;
        }
    } else {
        trel2d(ectx, unit);
    }
    unit->kind = kind;
    unit->object = o;
    unit->flags |= PK_UNIT_STORED;
    o->blocks[0]->data = unit;
    if (out)
        *out = unit;
    return 1;
}

int32_t pkiedt(psi_engine_context *, kgl_handle *handle)
{
    kgl_object *o = handle ? handle->object : nullptr;
    auto *unit = o && o->blocks[0] ? static_cast<pl_library_unit *>(o->blocks[0]->data) : nullptr;
    if (!unit)
        return 0;
    if (unit->object == o)
        unit->object = nullptr;
    o->blocks[0]->data = nullptr;
    return 1;
}

} // extern "C"
