// The wrapper's pass over a script: any text is read line by line, its units compiled and
// written wrapped or copied, without a fault.
#include "orvesk.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = [] {
        swr_program &p = swr_the_program();
        size_t count = 0;
        const swr_builtin *b = swr_builtins(&count);
        return swr_start(p, b, count) == 0 && swr_load_builtins(p, b, count);
    }();
    if (!started)
        return 0;
    swr_program &p = swr_the_program();
    p.input = fmemopen(const_cast<uint8_t *>(data), size, "r");
    char *written = nullptr;
    size_t written_size = 0;
    p.output = open_memstream(&written, &written_size);
    if (p.input && p.output)
        swr_wrap_file(p);
    if (p.input)
        std::fclose(p.input);
    if (p.output)
        std::fclose(p.output);
    std::free(written);
    p.input = p.output = nullptr;
    return 0;
}
