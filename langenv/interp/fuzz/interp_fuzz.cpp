// Fuzz target of the interpreter: each input is a command file, its lines given one by one to
// the interpreter of a session connected to a SQLite database of its own (a line continues the
// statement the one before left open), so statements, queries, blocks and commands run for
// real; the commands that name files to read or write, or a database to connect to, are disabled.
#include "../../model/tests/model_fixture.h"
#include "db.h"
#include "../dei.h"
#include "fuzz_scratch.h"
#include "model_internal.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 14))
        return 0;
    FuzzScratch scratch;
    upi_logon_area lda{};
    const std::string connect = "scott/tiger@sqlite:" + scratch.path() + "/fuzz.db";
    if (upilon(&lda, connect.c_str(), -1, "", 0, 0))
        return 0;
    {
        depcx_request r{};
        r.mask0 = (1u << 10) | (1u << 26);
        r.connection = &lda;
        r.host_lookup = 1;
        ModelSession model(&r, true);
        void *interpreter = dep_cx(model.session)->interpreter;
        // No question waits for an answer, and commands that read or write files the input
        // names, or connect where it says, stay out of the run.
        depsusuppress(model.session, 0, DEPSU_ANY_CODE);
        deiin_request table{};
        table.mask = 0x8;
        deiinget(model.context, static_cast<dei_instance *>(interpreter), &table);
        for (uint32_t word : {0x19048681u, 0x1904B301u, 0x19044B81u, 0x19046201u, 0x1904B701u, 0x19040981u,
                              0x19042881u, 0x1904E781u, 0x19052001u, 0x19042701u}) {
            deicd_request off{};
            off.mask = 0x4000;
            off.disabled = const_cast<char *>("not in the fuzz run");
            deicdset(model.context, deictlookup(model.context, model.session, table.table, word), &off);
        }
        std::istringstream lines(std::string(reinterpret_cast<const char *>(data), size));
        uint32_t result = 0;
        for (std::string line; std::getline(lines, line);) {
            result = deiininterpret(model.context, interpreter, line.c_str(), result == 2 ? 0 : 1);
            caxerclear(model.context);
        }
    }
    upilof(&lda);
    return 0;
}
