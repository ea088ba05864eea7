// Fuzz target: a text definition file of arbitrary content imported and loaded as a module.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "definition_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    static ut_context *ctx = [] {
        ut_context *c = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        rosini(c, &o);
        return c;
    }();
    char dir[] = "/tmp/deffuzzXXXXXX";
    if (!mkdtemp(dir))
        return 0;
    std::string path = std::string(dir) + "/in.rex";
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        run_context *rc = run_context_create(1);
        defhandle *module = defmod_read_text_file(rc, ctx, path.c_str(), dir);
        defmod_free(rc, module);
        run_context_destroy(rc);
    }
    std::remove(path.c_str());
    rmdir(dir);
    return 0;
}
