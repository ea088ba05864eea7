// Arbitrary flat unit files: the part reader must read each record into a block of the size
// its words give only when the file holds it, and stop with an internal error otherwise. An
// input whose first byte is odd goes, without that byte, through the whole loader of the
// user-side SQL interface instead: the file of unit FUZZ, its name record checked, its records
// joined and read as a unit image, which ends loaded, refused (0) or in an internal error.
#include "sql_texts.h"
#include "user_sql.h"

#include "../../base/fuzz/fuzz_engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The directory the loader finds its files in ($EXD), made once for the run.
const std::string &loader_directory()
{
    static const std::string dir = [] {
        char name[] = "/tmp/unit_file_fuzz.XXXXXX";
        const char *made = mkdtemp(name);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const bool loader = size && (data[0] & 1);
    const std::string path = loader_directory() + "FUZZ.exs";
    FILE *file = loader ? std::fopen(path.c_str(), "wb") : tmpfile();
    if (!file)
        return 0;
    const uint8_t *bytes = loader ? data + 1 : data;
    const size_t length = loader ? size - 1 : size;
    if (length && std::fwrite(bytes, 1, length, file) != length) {
        std::fclose(file);
        return 0;
    }
    fuzz_engine engine;
    psi_engine_context &ectx = engine.ectx;
    if (loader) {
        std::fclose(file);
        setenv("EXD", loader_directory().c_str(), 1);
        kge_protected(&engine.host->ctx, [&] {
            hepcas(&ectx);
            pl_library_unit *unit = pkalu(&ectx, nullptr);
            unit->name = const_cast<char *>("FUZZ");
            const psu_load_request request{1, 1u << PK_SET_DIANA};
            psuldx(&ectx, 0, unit, &request);
        }, [](int) {});
        kgeres(&engine.host->ctx);
        std::remove(path.c_str());
        return 0;
    }
    std::rewind(file);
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
