// The check of a parameter form's fields before the form is shown: every live field shows a
// live parameter, and no two live fields show the same one.
#include "definition_view.h"
#include "run_context.h"

namespace {

bool live(const rtm_defobj *o) { return o && !(o->state & RTM_STATE_REMOVED); }

}  // namespace

int32_t pform_check_field_source(run_context *rc, const rtm_definition &def, const rtm_defobj &f)
{
    const int64_t source = f.n("SOURCE_ID");
    // Ids below 100 are the system parameters, which always exist.
    if (source == 0 || (source >= 100 && !live(def.find(static_cast<uint32_t>(source))))) {
        err_set_message_arg(rc, 0, f.name.c_str(), 1);
        return 773;
    }
    for (uint32_t other : def.form.fields) {
        const rtm_defobj *o = def.find(other);
        if (other != f.item_id && live(o) && o->n("SOURCE_ID") == source) {
            err_set_message_arg(rc, 0, f.name.c_str(), 1);
            err_set_message_arg(rc, 1, o->name.c_str(), 1);
            return 772;
        }
    }
    return 0;
}

int32_t pform_validate_fields(run_context *rc, const rtm_definition &def)
{
    for (uint32_t id : def.form.fields)
        if (const rtm_defobj *f = def.find(id); live(f))
            if (int32_t r = pform_check_field_source(rc, def, *f))
                return r;
    return 0;
}
