// Link-name parsing over arbitrary text, as the names of a program being resolved give it.
// Input: the first byte picks whether an output buffer is given; the rest is the text.
#include "library_cache.h"

#include <cstring>
#include <vector>

namespace {

size_t local_name(kg_context *, char *buffer)
{
    std::memcpy(buffer, "SITE.DOMAIN", 11);
    return 11;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static kg_service_vector vector{};
    vector.lc_local_name = local_name;
    vector.lc_name_parse_messages[0] = 2012;
    vector.lc_name_parse_messages[1] = 2013;
    vector.default_internal_code = 600;
    vector.default_fatal_code = 603;
    kg_context ctx{};
    kgl_process_state state{};
    ctx.vector = &vector;
    ctx.kgl_process_state = &state;
    kgefpi(&ctx);
    const auto *text = reinterpret_cast<const char *>(data + 1);
    const auto length = static_cast<uint32_t>(size - 1);
    // The canonical form is never longer than the text and the local domain.
    std::vector<char> out(length + KGL_LOCAL_NAME_SIZE);
    uint32_t out_length = 0, consumed = 0;
    kge_protected(
        &ctx, [&] { kglpdn(&ctx, text, length, (data[0] & 1) ? out.data() : nullptr, &out_length, &consumed); },
        [&](int) { kgeces(&ctx); });
    return 0;
}
