// Fuzz target: an encoded program-unit record as a store delivers it, decoded with every
// part and the breakpoints requested.
#include <cstddef>
#include <cstdint>

#include "program_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    static ca_context *context = caxcreate(nullptr);
    static const uint8_t image[4] = {1, 2, 3, 4};
    static const depbu_descriptor standard = {0x1 | 0x4 | 0x8, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, image, 0, 0, 0};
    static dep_session *session = [] {
        depcx_request request{};
        request.mask0 |= 0x4;
        request.builtins = &standard;
        request.builtin_count = 1;
        return depcxcreate(context, &request);
    }();
    dep_progunit *unit = qrounit_create_unit(context, session, nullptr, nullptr, data, size,
                                             QROUNIT_ALL_PARTS | 0x80000000u, 2);
    if (unit)
        deppudestroy(context, unit);
    caxerclear(context);
    return 0;
}
