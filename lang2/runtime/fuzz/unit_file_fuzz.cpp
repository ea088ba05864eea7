// Arbitrary flat unit files: the part reader must read each record into a block of the size
// its words give only when the file holds it, and stop with an internal error otherwise. The
// input is the file's bytes.
#include "sql_texts.h"

#include "../../base/fuzz/fuzz_engine.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    FILE *file = tmpfile();
    if (!file)
        return 0;
    if (size && std::fwrite(data, 1, size, file) != size) {
        std::fclose(file);
        return 0;
    }
    std::rewind(file);
    fuzz_engine engine;
    psi_engine_context &ectx = engine.ectx;
    kge_protected(&engine.host->ctx, [&] {
        hepcas(&ectx);
        for (int record = 0; record < 1000; ++record) {
            void *block = nullptr;
            pssupr(&ectx, file, &block);
        }
    }, [](int) {});
    kgeres(&engine.host->ctx);
    std::fclose(file);
    return 0;
}
