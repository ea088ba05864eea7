// Fuzz target: a value typed into a parameter-form field, checked and stored as the run button
// does it. The first byte picks the parameter (a system one such as COPIES or DESNAME, or a
// user parameter of a type and width); a zero byte, when there is one, ends an input mask that
// comes before the value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "definition.h"
#include "paramform.h"
#include "run_context.h"

namespace {

struct fuzz_run {
    run_context *rc = nullptr;
    defhandle *module = nullptr;
    defhandle *user = nullptr;  // one user parameter, retyped for each input
    fuzz_run()
    {
        rc = run_context_create(1);
        if (!rc)
            return;
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        module = defmod_new(rc, "FUZZ", 1);
        rc->current_module = module;
        if (module)
            defobj_create(rc, module, DEFK_COLUMN, &user);
        if (auto *c = user ? static_cast<defobj_column *>(defmem_lock(rc, user)) : nullptr) {
            c->source = 3;
            c->h.name = defmem_strdup(rc, "P_FUZZ");
            defmem_unlock(rc, user);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz_run run;
    run_context *rc = run.rc;
    if (!rc || !run.user || size == 0 || size > 512)
        return 0;
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t end = rest.find('\0');
    const std::string mask = end == std::string::npos ? "" : rest.substr(0, end);
    const std::string value = end == std::string::npos ? rest : rest.substr(end + 1);
    defhandle *parameter = nullptr;
    if (data[0] & 0x80) {
        // COPIES (96) and DESNAME (98) are system parameters of every new report.
        parameter = defobj_find_by_id(rc, run.module, (data[0] & 1) ? 96 : 98);
    } else {
        parameter = run.user;
        if (auto *c = static_cast<defobj_column *>(defmem_lock(rc, parameter))) {
            c->data_type = uint8_t(data[0] % 3);
            c->width = data[0] / 3 % 16;
            defmem_free_clear(rc, &c->input_mask);
            c->input_mask = mask.empty() ? nullptr : defmem_strdup(rc, mask.c_str());
            defmem_unlock(rc, parameter);
        }
    }
    pform_convert_field_value(rc, parameter, value.c_str());
    rc->pending_flags = 0;
    return 0;
}
