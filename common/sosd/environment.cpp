// Environment lookup into context memory and the names of the preference files: the
// directory comes from the configuration variable CA_GPREFS or CA_UPREFS, and the file is
// the base name with the product extension in that directory.
#include "sosd/sca_env.h"
#include "core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds a file name from a directory, a base name and an extension, as the database call
// interface's file-name builder does: 0 and the name in the buffer, or 1 when it does not fit.
int build_file_name(const char *directory, const char *base, const char *extension, char *buffer,
                    size_t size)
{
    size_t n = std::strlen(directory);
    const char *separator = n && directory[n - 1] != '/' && directory[n - 1] != '\\' ? "/" : "";
    int written = std::snprintf(buffer, size, "%s%s%s.%s", directory, separator, base, extension);
    return written < 0 || static_cast<size_t>(written) >= size ? 1 : 0;
}

} // namespace

extern "C" {

char *sca_gev(ca_context *context, const char *name)
{
    const char *value = name && *name ? std::getenv(name) : nullptr;
    if (!value)
        value = "";
    size_t n = std::strlen(value);
    auto *copy = static_cast<char *>(context->allocate(context, n + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, value, n + 1);
    return copy;
}

int scapfn(char *buffer, size_t size, uint32_t selector)
{
    const bool global = selector == 0x1000;
    const char *variable = global ? "CA_GPREFS" : "CA_UPREFS";
    const char *base = global ? "cagprefs" : "cauprefs";
    char value[512];
    int status = 1;
    int length = core_config_get(&status, variable, 9, value, 511);
    if (status != 0 || length < 0)
        return 1;
    value[length] = '\0';
    return build_file_name(value, base, "zqn", buffer, size);
}

void scapsi(void)
{
}
}
