// A response value of any text read as data: a value or none comes back, and whatever the
// text asks for, nothing but the reading happens.
#include "pendrax_model.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void destroy_value(yvmmctx *context, void *value)
{
    if (yvvltp(value) == YVVL_LIST)
        yvlsds(context, value, 1, destroy_value);
    else
        yvvlds(context, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    static yvinsession session{};
    static yvpsparser *parser = nullptr;
    if (!parser) {
        session.context = yvmmst();
        if (yvininit(&session, nullptr) != 0)
            std::abort();
        parser = yvpsmk(session.context, session.record, yvingp(session.context, session.record), 0);
        std::atexit([] {
            yvpsds(session.context, parser);
            yvinds(session.context, session.record);
            yvmmds(session.context);
        });
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    yvvl value = yvrfpv(session.context, parser, yvingp(session.context, session.record), text.c_str());
    destroy_value(session.context, value);
    return 0;
}
