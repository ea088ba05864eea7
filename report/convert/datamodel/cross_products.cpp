// Command 34: the box of a new data-model object drawn with a tool, and for a cross-product
// group the membership rules: it takes the groups that lie wholly inside its rectangle, and is
// refused when there are none or when one of them is a cross product or a member of one.
#include <algorithm>

#include "datamodel.h"

#include "definition.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

// Gives an existing definition its diagram box and, when its CROSS_PROD is nonzero, first gathers
// its member groups and enters it in the data model's lists[4]. The do fills a
// dme_cross_product_record, undo and redo work from it, and commit empties it. Undo and redo reuse
// the same definition and box, switching the list entry, the module attachment, the box's removed
// flag and the members' PRODUCT_ID together. A PRODUCT_ID of 0 means that a group is free to be
// taken in, which the do tests.
template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

int32_t pending_code(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

void fire(run_context *rc, int32_t event, void *argument)
{
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, event, argument);
}

ca_list *cross_product_list(run_context *rc, defhandle *module)
{
    defhandle *dm = lock<defobj_module>(rc, module)->data_model;
    defmem_unlock(rc, module);
    ca_list *list = dm ? lock<defobj_data_model>(rc, dm)->lists[4] : nullptr;
    if (dm)
        defmem_unlock(rc, dm);
    return list;
}

// Stamps every member of the cross product with one value: 0 on undo, the cross product's own id
// on redo. A null member list leaves the loop without a pass.
void set_members_product(dme_state *state, defhandle *cross, uint32_t product)
{
    run_context *rc = state->rc;
    ca_list *members = lock<defobj_group>(rc, cross)->members;
    defmem_unlock(rc, cross);
    for (int32_t i = 0; members && i < calpnitems(rc->ca, members); ++i) {
        auto *m = reinterpret_cast<defhandle *>(calpitem(rc->ca, members, i));
        defobj_stored_int_set(rc, lock<defobj_header>(rc, m), "PRODUCT_ID", product);
        defmem_unlock(rc, m);
    }
}

}  // namespace

// The record is cleared first, so after a null definition, a refusal or a failed box its
// definition and box are null. Undo and redo then change no objects and only fire event 18.
int32_t dme_cmd_create_cross_product_do(dme_state *state, const dme_create_request *request,
                                        dme_cross_product_record *record)
{
    run_context *rc = state->rc;
    *record = dme_cross_product_record{};
    defhandle *definition = request->definition;
    if (!definition)
        return 0;
    const bool cross = dme_stored(rc, definition, "CROSS_PROD") != 0;
    if (cross) {
        record->cross_product = 1;
        const std::vector<defhandle *> inside = dme_collect_groups_in_rect(state, request->rect);
        // One unsuitable group refuses the whole rectangle: with two groups inside whose
        // PRODUCT_ID values are 0 and 7, the second makes refused true. The empty test is needed
        // because any_of over no groups is false.
        const bool refused = inside.empty() || std::any_of(inside.begin(), inside.end(), [&](defhandle *g) {
                                 return dme_stored(rc, g, "CROSS_PROD") != 0 || dme_stored(rc, g, "PRODUCT_ID") != 0;
                             });
        if (refused) {
            // Nothing is made, and the definition the tool made leaves the module again.
            defobj_attach(rc, state->module, definition, 1);
            fire(rc, 6, definition);
            // A refusal is not an error, so the caller recognises it by the null box in the
            // record.
            return 0;
        }
        auto *g = lock<defobj_group>(rc, definition);
        // A member list already on the definition is kept and added to; only a missing one is
        // created.
        if (!g->members)
            g->members = calpcreate(rc->ca, 0, nullptr);
        ca_list *members = g->members;
        defmem_unlock(rc, definition);
        for (defhandle *m : inside)
            calpinsert(rc->ca, members, -2, reinterpret_cast<uintptr_t>(m));
        calpinsert(rc->ca, cross_product_list(rc, state->module), -2, reinterpret_cast<uintptr_t>(definition));
    }
    dme_object *box = nullptr;
    if (int32_t status = dme_add_diagram_object(state, request, &box))
        return status;
    // Filled in only once the box exists, because undo and redo take a non-null definition as the
    // sign that there is something to switch.
    record->definition = definition;
    record->box = box;
    fire(rc, 6, definition);
    fire(rc, 18, nullptr);
    state->changed = 1;
    return pending_code(rc);
}

// Leaves state->changed alone; the editor's command_undo sets it.
int32_t dme_cmd_create_cross_product_undo(dme_state *state, dme_cross_product_record *record)
{
    run_context *rc = state->rc;
    record->state = 1;
    if (record->definition) {
        if (record->cross_product) {
            calpfdelete(rc->ca, cross_product_list(rc, state->module), reinterpret_cast<uintptr_t>(record->definition));
            // Frees the groups for another cross product, since the do refuses any with a nonzero
            // PRODUCT_ID. The member list itself stays, which lets redo find the same groups.
            set_members_product(state, record->definition, 0);
        }
        defobj_attach(rc, state->module, record->definition, 1);
        // The box stays in the diagram and is only flagged, so redo can show it again by clearing
        // the flag.
        if (record->box && record->box->cls == DME_GROUP)
            static_cast<dme_group_record *>(record->box->record)->removed = 1;
        fire(rc, 6, record->definition);
    }
    fire(rc, 18, nullptr);
    return pending_code(rc);
}

int32_t dme_cmd_create_cross_product_redo(dme_state *state, dme_cross_product_record *record)
{
    run_context *rc = state->rc;
    record->state = 2;
    if (record->definition) {
        defobj_attach(rc, state->module, record->definition, 0);
        if (record->box && record->box->cls == DME_GROUP)
            static_cast<dme_group_record *>(record->box->record)->removed = 0;
        if (record->cross_product) {
            calpinsert(rc->ca, cross_product_list(rc, state->module), -2, reinterpret_cast<uintptr_t>(record->definition));
            // The id is read again from the definition: if it is 12, each member gets PRODUCT_ID
            // 12.
            set_members_product(state, record->definition, dme_item_id(rc, record->definition));
        }
        fire(rc, 6, record->definition);
    }
    fire(rc, 18, nullptr);
    return pending_code(rc);
}

// Drops only the record's pointers; the definition and its box stay as the last step left them.
int32_t dme_cmd_create_cross_product_commit(dme_state *, dme_cross_product_record *record)
{
    *record = dme_cross_product_record{};
    return 0;
}
