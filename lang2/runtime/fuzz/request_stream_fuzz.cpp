// The serving side's reader of a remote request: arbitrary bytes as the request stream, taken
// as the arguments of an entry whose signature holds every kind of argument (texts, a fixed
// text, a number, an integer, a date, a cursor variable, an index table, a group), then the
// OUT values written back. Whatever the bytes, the values land only in their own cells.
#include "remote.h"
#include "mcode_assembler.h"

#include "../../base/fuzz/fuzz_engine.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    fuzz_engine engine;
    psi_engine_context *ectx = &engine.ectx;
    kg_context *k = ectx->kctx;
    std::string error;
    pl_library_unit *unit = nullptr;
    pei_context *ictx = nullptr;
    kge_protected(k, [&] {
        unit = mcasm::assemble(ectx, "main:\nENTER 64, 0\nRET\n.entry main\n", error);
        ictx = percrc(ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    }, [&](int) {});
    kgeres(k);
    if (!ictx)
        std::abort();
    const uint32_t io = PRI_IN | PRI_OUT;
    const std::vector<uint32_t> words = {
        0, 15, 11,
        PRI_WORD(PRI_CHAR, 24, io), PRI_WORD(PRI_FIXED, 14, io), PRI_WORD(PRI_NUMBER, 28, io),
        PRI_WORD(PRI_INTEGER, 8, io), PRI_WORD(PRI_DATE, 12, io), PRI_WORD(PRI_CURSOR, 8, PRI_IN),
        PRI_WORD(PRI_TABLE, 28, io), PRI_WORD(PRI_INTEGER, 8, 0), PRI_WORD(PRI_GROUP, 2, io),
        PRI_WORD(PRI_INTEGER, 8, io), PRI_WORD(PRI_RAW, 12, io), PRI_WORD(PRI_NONE, 0, io)};
    std::vector<uint8_t> input(data, data + size);
    kptr_stream stream{input.data(), input.size(), input.size(), 0, 0, 0, nullptr, nullptr};
    std::vector<uint8_t> reply(64 * 1024);
    kge_protected(k, [&] {
        const uint32_t vector = pmc_reserve(ictx, 4 + 4 * 12);
        for (uint32_t i = 0; i + 3 < words.size(); ++i) {
            const uint32_t bytes = ((words[3 + i] >> 4) & 0xfffff) + 4;
            const uint32_t cell = pmc_reserve(ictx, bytes);
            std::memset(pmc_at(ictx, cell, bytes), 0, bytes);
            std::memcpy(pmc_at(ictx, vector + 4 + 4 * i, 4), &cell, 4);
        }
        per_remote_state s;
        per_init_remote_state(&s);
        s.ectx = ectx;
        s.ictx = ictx;
        s.stream = &stream;
        s.signature = words.data();
        s.signature_flags = 1;
        s.protocol_level = 2;
        s.argument_vector = vector;
        if (per_take_arguments(&s) == 0) {
            kptr_stream back{reply.data(), reply.size(), 0, 0, 0, 0, nullptr, nullptr};
            s.stream = &back;
            per_return_arguments(&s);
        }
    }, [&](int) {});
    kgeres(k);
    kge_protected(k, [&] { peidcs(ectx, ictx); }, [&](int) {});
    kgeres(k);
    return 0;
}
