// Printing a file, as the character-mode output file needs it until run control offers it:
// the call is noted (the file's contents with it) and the file deleted when asked. Weak, so
// that run control's definition takes its place once there is one.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "page.h"
#include "run_context.h"

namespace {

std::string last_call;

std::string contents(const char *file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

const char *run_service_last_call(void)
{
    return last_call.c_str();
}

__attribute__((weak)) uint32_t rsvc_print_file(run_context *, const char *file, const char *printer, void *,
                                               int32_t copies, int32_t delete_file)
{
    std::ifstream probe(file);
    if (!probe)
        return 1848;
    last_call = std::string("print ") + (printer ? printer : "") + " " + std::to_string(copies) + "\n" +
                contents(file);
    if (delete_file)
        std::remove(file);
    return 0;
}
