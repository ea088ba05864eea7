// The program unit a design dialog edits through the language environment's editor window: a
// layout object's format trigger or a button's action. The reference names the object, the
// unit kind and the unit itself; opening the editor for it shows the unit, or makes the unit
// of that kind for the object when it has none yet, and the reference then names what the
// editor left.
//
// Entry points: dmd_alloc_unit_ref, dmd_free_unit_ref, dmd_free_record_on_close, dmd_open_unit_editor,
// dlg_program_unit_list.
#include <new>

#include "dmd_dialogs.h"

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
