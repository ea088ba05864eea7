// Fuzz target of the interpreter: each input is a command file, its lines given one by one to
// the interpreter of a session connected to a SQLite database of its own (a line continues the
// statement the one before left open), so statements, queries and blocks run for real.
#include "../../model/tests/model_fixture.h"
#include "db.h"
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
        r.mask0 = 1u << 10;
        r.connection = &lda;
        ModelSession model(&r, true);
        void *interpreter = dep_cx(model.session)->interpreter;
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
