// %name% expansion over any text and small limits: the output never passes the limit.
#include "pendrax.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void destroy(yvmmctx *context, void *value) { yvvlds(context, value); }
void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
int32_t lookup(const char *name, char *out, uint16_t size)
{
    if (std::strlen(name) % 2)
        return 1;
    std::strncpy(out, name, size);
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    uint32_t limit = data[0] * 9u;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));
    yvmmctx *context = yvmmst();
    yvnsspace *space = yvnsmk(context, nullptr, 57);
    yvnsbn(context, space, yvvrmk(context, space, "a"), yvnmmk(context, 20000000));
    yvnsbn(context, space, yvvrmk(context, space, "s"), yvsgmk(context, text.c_str()));
    auto *output = static_cast<char *>(std::malloc(limit + 1));
    if (yvistt(context, &space, text.c_str(), output, limit, 1, lookup, "M", "K") == 0 && std::strlen(output) > limit)
        std::abort();
    std::free(output);
    yvnsds(context, space, destroy_name, destroy);
    yvmmds(context);
    return 0;
}
