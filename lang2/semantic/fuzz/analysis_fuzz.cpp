// Source text from anywhere through the compile interface: the parse, and for a clean parse
// the semantic analysis of its tree. Whatever the text, the compile ends in its result and its
// messages: no kernel error may escape, and an analysed unit's stored result is -1 or -101.
#include "semantic.h"

#include "../../base/fuzz/fuzz_engine.h"

#include <cstdlib>
#include <cstring>

namespace {

intptr_t ignore_message(psi_engine_context *, uint32_t, ...) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[1] = ignore_message;
    fuzz_engine engine(callbacks);
    kg_test_host *host = engine.host.get();
    psi_engine_context &ectx = engine.ectx;
    pl_library_unit *unit = nullptr;
    const int made = kge_protected(&host->ctx, [&] {
        unit = pkalu(&ectx, nullptr);
        pkamh2(&ectx, unit, 1u << PK_SET_DIANA, 0, 0);
    }, [](int) {});
    kgeres(&host->ctx);
    if (made != 0)
        std::abort();
    if (ectx.call_heap)
        hepcac(&ectx, 0);
    const int32_t compiled = pcicmp(&ectx, unit, reinterpret_cast<const char *>(data), static_cast<uint32_t>(size));
    if (compiled == 0) {
        int16_t result = 0;
        std::memcpy(&result, pkdlrf(&ectx, unit, PK_SET_DIANA, PL_SEMRC)->data, sizeof result);
        if (result != -1)
            std::abort();
    }
    if (ectx.call_heap)
        std::abort();
    return 0;
}
