// A command file's text joined to a command text held in the common area's memory, for the
// programs that keep their run requests there (the web gateway).
#include <cstring>
#include <string>

#include "runctl.h"

int32_t rsc_read_output_file(run_context *rc, char **line, const char *file)
{
    if (!file || !*file)
        return 0;
    std::string text = *line ? *line : "";
    if (const int32_t e = rsc_append_command_file(rc, text, file))
        return e;
    auto *grown = static_cast<char *>(rc->ca->allocate(rc->ca, text.size() + 1));
    if (!grown)
        return 200;
    std::memcpy(grown, text.c_str(), text.size() + 1);
    if (*line)
        rc->ca->free(rc->ca, *line);
    *line = grown;
    return 0;
}
