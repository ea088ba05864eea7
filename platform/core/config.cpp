// Configuration variables and the platform query of the core-library stand-in.
// Configuration variables live in the process environment; the name is given with a
// length and need not be NUL-terminated.
#include "core.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int core_config_get(int *status, const char *name, size_t name_length, char *buffer,
                               size_t buffer_size)
{
    if (status)
        *status = 1;
    if (!name || name_length == 0)
        return CORE_CONFIG_MISSING;
    const std::string key(name, strnlen(name, name_length));
    const char *value = std::getenv(key.c_str());
    if (!value)
        return CORE_CONFIG_MISSING;
    const size_t length = std::strlen(value);
    if (length > buffer_size || (length > 0 && !buffer))
        return CORE_CONFIG_TOO_SHORT;
    std::memcpy(buffer, value, length);
    if (status)
        *status = 0;
    return static_cast<int>(length);
}

extern "C" int core_platform_kind(void)
{
    return CORE_PLATFORM_NT;
}

extern "C" size_t core_version_text(char *buffer, size_t size)
{
    return core_copy_text(buffer, size, "Core Library Release 3.5.2.0.0 - Production");
}
