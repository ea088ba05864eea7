// Fuzz target of the navigator's clipboard: the bytes are what another process left on the
// clipboard under "vusk_object"; they are read item by item (deoclread) and pasted into a
// namespace of one session. Nothing may be read or allocated beyond what the bytes hold,
// whatever their tag, count and length words claim.
#include "deo.h"
#include "kolvane_drawing.h"
#include "model_internal.h"
#include "../../model/tests/model_fixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct host {
    ut_context *toolkit = nullptr;
    ModelSession *model = nullptr;
    deu_context *ui = nullptr;
    host()
    {
        setenv("WIN_DISPLAY", "headless", 1);
        toolkit = utcnc();
        ssuiapst(0x400000, 0, 1);
        uiapst(toolkit, nullptr);
        uiwsst(toolkit, nullptr);
        model = new ModelSession(nullptr, true);
        model->context->rem_context = toolkit;
        deucx_request r{};
        r.mask = 0x1;
        r.session = model->session;
        ui = deucxcreate(model->context, &r);
    }
};

void put(ut_context *t, const uint8_t *data, size_t size)
{
    ui_string given{const_cast<char *>("vusk_object"), 11, 0}, name{nullptr, 0, 0};
    ui_string type{const_cast<char *>("VUSK"), 4, 0};
    uizutStringImport(t, &name, &given);
    name.length = 11;
    if (uiclrg(t, &name, &type, 8) == 0 && uiclop(t, nullptr) == 0) {
        uiclcr(t);
        if (uiclwb(t, &name, static_cast<int32_t>(size)) == 0) {
            uiclwo(t, data, static_cast<int32_t>(size));
            uiclwe(t);
        }
        uiclcl(t);
    }
    uizutStringFreeInternal(t, &name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static host h;
    if (!h.ui || size > (1u << 20))
        return 0;
    ca_context *c = h.model->context;
    ut_context *t = h.toolkit;
    put(t, data, size);
    int32_t total = 0, count = 0;
    if (deoclopen(c, t, 0, &total, &count, DEOPU_KIND) == 0) {
        for (int32_t i = 0; i < count; ++i) {
            uint8_t *bytes = nullptr;
            int32_t length = 0;
            if (deoclread(c, t, &bytes, &length) != 0 || !bytes) {
                break;
            }
            c->free(c, bytes);
        }
        deoclclose(c, t, 0);
    }
    caxerclear(c);
    dep_namespace *ns = dep_cx(h.model->session)->current;
    const int32_t before = calpnitems(c, ns->units);
    deopupaste(c, h.ui, ns);
    // What the paste made goes again, so that every input meets the same namespace.
    while (calpnitems(c, ns->units) > before)
        deppudestroy(c, reinterpret_cast<dep_progunit *>(calpitem(c, ns->units, calpnitems(c, ns->units) - 1)));
    caxerclear(c);
    return 0;
}
