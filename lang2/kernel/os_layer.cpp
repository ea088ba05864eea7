// The kernel's OS layer for its hosts: memory from the C library, standard output, the
// numeric event settings read from EVENT_<n> in the environment, and the page size.
#include "kernel_services.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" {

void *skgualo(void *, size_t size)
{
    return std::malloc(size);
}

void skgufre(void *, void *block)
{
    std::free(block);
}

void skguwrf(void *, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
}

void skguout(void *, const char *data, size_t length)
{
    std::fwrite(data, 1, length, stdout);
}

void skgufls(void *)
{
    std::fflush(stdout);
}

int32_t skgupec(void *, int32_t event)
{
    char name[32];
    std::snprintf(name, sizeof name, "EVENT_%d", static_cast<int>(event));
    const char *value = std::getenv(name);
    if (!value || !*value)
        return 0;
    // A setting that is not a number, or out of range, counts as unset.
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(value, &end, 10);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX)
        return 0;
    return static_cast<int32_t>(v);
}

uint32_t skgupsz(void)
{
    return static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
}

void skguprt(uint32_t *record)
{
    *record = 0;
}

} // extern "C"
