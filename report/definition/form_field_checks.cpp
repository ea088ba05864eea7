// The check of a module's parameter-form fields before the form is shown: every live field
// shows a live parameter (a system parameter's id below 100 always does), and no two live
// fields show the same one. The caller reports the message the check answers.
#include <string>
#include <vector>

#include "definition.h"

namespace {

// An object detached, deleted or being removed is not live.
bool live(const defobj_header *o) { return o && !(o->state & (0x04 | 0x08 | 0x10)); }

struct field_view {
    defhandle *handle;
    std::string name;
    uint32_t source = 0;
    bool live = false;
};

std::vector<field_view> form_fields(run_context *rc, defhandle *module)
{
    std::vector<field_view> out;
    auto *m = module ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr;
    defhandle *form_h = m ? m->param_form : nullptr;
    if (m)
        defmem_unlock(rc, module);
    auto *form = form_h ? static_cast<defobj_param_form *>(defmem_lock(rc, form_h)) : nullptr;
    if (!form)
        return out;
    ca_list *list = form->lists[DEFFORM_FIELDS];
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
        auto *o = h ? static_cast<defobj_header *>(defmem_lock(rc, h)) : nullptr;
        if (!o)
            continue;
        field_view f{h, defmem_text(rc, o->name), 0, live(o)};
        defobj_stored_int_get(rc, o, "SOURCE_ID", &f.source);
        defmem_unlock(rc, h);
        out.push_back(std::move(f));
    }
    defmem_unlock(rc, form_h);
    return out;
}

int32_t check_field(run_context *rc, defhandle *module, const std::vector<field_view> &fields, const field_view &f)
{
    bool found = f.source != 0 && f.source < 100;
    if (f.source >= 100)
        if (defhandle *p = defobj_find_by_id(rc, module, f.source)) {
            auto *o = static_cast<defobj_header *>(defmem_lock(rc, p));
            found = live(o);
            if (o)
                defmem_unlock(rc, p);
        }
    if (!found) {
        err_set_message_arg(rc, 0, f.name.c_str(), 1);
        return 773;
    }
    for (const field_view &other : fields)
        if (other.handle != f.handle && other.live && other.source == f.source) {
            err_set_message_arg(rc, 0, f.name.c_str(), 1);
            err_set_message_arg(rc, 1, other.name.c_str(), 1);
            return 772;
        }
    return 0;
}

}  // namespace

int32_t pform_check_field_source(run_context *rc, defhandle *module, defhandle *field, const char *name,
                                 uint32_t source)
{
    const std::vector<field_view> fields = form_fields(rc, module);
    return check_field(rc, module, fields, field_view{field, name ? name : "", source, true});
}

int32_t pform_validate_fields(run_context *rc, defhandle *module)
{
    const std::vector<field_view> fields = form_fields(rc, module);
    for (const field_view &f : fields)
        if (f.live)
            if (int32_t r = check_field(rc, module, fields, f))
                return r;
    return 0;
}
