// The program unit a design dialog edits through the language environment's editor window: a
// layout object's format trigger or a button's action. The reference names the object, the
// unit kind and the unit itself; opening the editor for it shows the unit, or makes the unit
// of that kind for the object when it has none yet, and the reference then names what the
// editor left.
//
// Entry points: dmd_alloc_unit_ref, dmd_free_unit_ref, dmd_free_record_on_close, dmd_open_unit_editor,
// dlg_program_unit_list, dmd_check_program_units.
#include <new>

#include "dmd_dialogs.h"

#include "bridge.h"
#include "definition.h"
#include "run_context.h"
#include "ymbmenu.h"

dmd_unit_ref *dmd_alloc_unit_ref(run_context *rc)
{
    auto *ref = new (std::nothrow) dmd_unit_ref;
    if (ref)
        ref->rc = rc;
    return ref;
}

void dmd_free_unit_ref(dmd_unit_ref *ref) { delete ref; }

int32_t dmd_free_record_on_close(run_context *, dmd_unit_ref *record)
{
    dmd_free_unit_ref(record);
    return 0;
}

ui_window *dlg_program_unit_list(run_context *rc, defhandle **unit, int32_t kind, defhandle *owner)
{
    if (!rc || !unit)
        return nullptr;
    ui_window *window = nullptr;
    // A unit that exists is shown as it is; otherwise the editor makes one of the kind for the
    // owner, with its default text.
    pu_editor_open_for_object(rc, unit, *unit ? 0 : kind, 1, owner, &window);
    return window;
}

int32_t dmd_open_unit_editor(run_context *rc, dmd_unit_ref *ref)
{
    if (!ref)
        return 0;
    ref->window = dlg_program_unit_list(rc, &ref->unit, ref->kind, ref->owner);
    return 0;
}

int32_t dmd_check_program_units(run_context *rc, dmd_unit_ref *ref)
{
    if (!ref || !ref->owner || !ref->unit)
        return 1;
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, ref->unit));
    if (!u)
        return 0;
    auto *live = reinterpret_cast<dep_progunit *>(u->live);
    defmem_unlock(rc, ref->unit);
    // A unit with no life in the language environment (no session to compile in) has nothing
    // to be typed against.
    if (!live)
        return 1;
    deppu_request r{};
    r.mask1 = 0x80000000u | 0x1;
    if (deppuget(rc->ca, live, &r) != 0) {
        err_set_pending(rc, ERR_KIND_COMMON_CODED, caxercode(rc->ca));
        return 0;
    }
    const bool empty = !r.main_text || r.main_length == 0;
    depcxtfree(rc->ca, 0, r.main_text);
    if (empty)
        return 1;
    const uint8_t data_type = static_cast<uint8_t>(ref->data_type);
    if (qrounit_add_typed_parameter(rc, live, ref->owner, ref->data_type >= 0 ? &data_type : nullptr, 0))
        return 1;
    return dmd_open_unit_editor(rc, ref);
}
