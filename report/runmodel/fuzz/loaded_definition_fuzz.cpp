// Fuzz target: a text definition file of arbitrary content loaded as a module (its rows
// linked and their references checked), its definition view read back from the store it was
// imported into, and the run-time model built from that view, as the runner builds one for a
// report it loaded. Nothing may crash, hang or leak, and no value read from the definition
// may size memory beyond what the definition holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "definition_view.h"
#include "fuzz_scratch.h"
#include "run_model.h"

// In loaded_definition_load.cpp, apart from the query manager's header.
bool load_definition(run_context *rc, const std::string &script, const std::string &folder, rtm_definition &def);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    FuzzScratch dir(true);
    const std::string script = dir.file("in.rex");
    std::FILE *f = std::fopen(script.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    run_context *rc = run_context_create(1);
    if (!rc)
        return 0;
    rtm_definition def;
    if (load_definition(rc, script, dir.path(), def)) {
        std::unique_ptr<rtm_model> model;
        rtm_build_settings settings;
        settings.bitmap = size & 1;
        rtm_build_runtime_model(rc, def, settings, model);
    }
    run_context_destroy(rc);
    return 0;
}
