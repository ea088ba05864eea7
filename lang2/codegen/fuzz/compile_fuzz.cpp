// Source text from anywhere through the whole compile, code generation included, in a session
// that holds STANDARD; a unit that got m-code must pass the machine's load check and load into
// an invocation context. Whatever the text, the compile ends in its result and its messages.
#include "codegen.h"
#include "semantic.h"
#include "host_slots.h"
#include "front.h"
#include "mcode.h"

#include "../../base/fuzz/fuzz_engine.h"

#include <string>

namespace {

intptr_t ignore_message(psi_engine_context *, uint32_t, ...) { return 0; }

// The host's description of each bind, by its position: a cursor variable, a host array of
// VARCHAR2(10) texts, a NUMBER, in turn, so that every kind of host variable reaches the
// generator.
intptr_t describe_bind(psi_engine_context *, uint32_t, uint32_t position, uint32_t *type, uint32_t *length,
                       uint8_t *flags, uint32_t *capacity, int32_t *precision, int32_t *scale)
{
    *type = position % 3 == 1 ? 102 : position % 3 == 2 ? 1 : 2;
    *length = position % 3 == 1 ? 4 : position % 3 == 2 ? 10 : 22;
    *flags = 0;
    *capacity = position % 3 == 2 ? 5 : 0;
    *precision = *scale = 0;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[1] = ignore_message;
    callbacks[40] = reinterpret_cast<psi_host_callback>(ph2_describe_bind_fn{&describe_bind});
    fuzz_engine engine(callbacks);
    psi_engine_context &ectx = engine.ectx;
    if (ectx.call_heap)
        hepcac(&ectx, 0);
    const std::string &standard = fuzz_source_file(std::string(PH2_STDPKG_DIR) + "/standard.qro");
    if (pcicmp(&ectx, fuzz_new_unit(ectx, "STANDARD"), standard.data(), static_cast<uint32_t>(standard.size())) != 0)
        std::abort();
    // A stored table, so that embedded SQL over it gets through the analysis to the generator.
    static const std::string table = "create table t (a number, c number, q varchar2(30), d date);";
    pl_library_unit *t = fuzz_new_unit(ectx, "T");
    t->kind = 9;
    if (pcicmp(&ectx, t, table.data(), static_cast<uint32_t>(table.size())) != 0)
        std::abort();
    pl_library_unit *unit = fuzz_new_unit(ectx, nullptr);
    const int32_t compiled = pcicmp(&ectx, unit, reinterpret_cast<const char *>(data), static_cast<uint32_t>(size));
    if (ectx.call_heap)
        std::abort();
    if (compiled == 0 && pmc_part(&ectx, unit, PMC_PART_CODE)) {
        if (pmc_check(&ectx, unit, nullptr) != 0)
            std::abort();
        // A block's or subprogram's entry is 2; a package specification may have only its own.
        const pl_part_ref *count = pmc_part(&ectx, unit, PMC_PART_ENTRY_COUNT);
        const uint16_t entry = count && count->size >= 4 && static_cast<const uint8_t *>(count->data)[0] >= 2 ? 2 : 1;
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, entry, PEI_KIND_INDEPENDENT, 0);
        if (!ictx)
            std::abort();
        peidcs(&ectx, ictx);
    }
    return 0;
}
