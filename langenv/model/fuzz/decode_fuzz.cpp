// Fuzz target of the encoded program units: the bytes are a document's copy of an encoded
// unit, read by header, by items and decoded into a namespace of one session. Every read
// must stay within the bytes given, whatever lengths they claim.
#include "../tests/model_fixture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ModelSession model;
    ca_context *c = model.context;
    depep_header header{};
    header.mask = 0xFF;
    if (depepnget(c, data, size, &header) == 0)
        depcxtfree(c, 0, header.main_text);
    dep_encoding record;
    if (depepndget(c, data, size, &record) == 0)
        depepddestroy(c, &record);
    if (dep_progunit *unit = depepn00decode(c, model.session, nullptr, data, size, 0, 0, nullptr))
        deppudestroy(c, unit);
    caxerclear(c);
    return 0;
}
