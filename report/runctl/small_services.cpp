// Small services of the output drivers and the data engine: which destinations are devices,
// a file's size, and the current date in the database's seven-byte form.
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "runctl.h"

int32_t run_dest_is_device(run_context *, int32_t destination)
{
    return destination == 22052 || destination == 22053 || destination == 22055 || destination == 22059;
}

void util_file_size(run_context *, const char *file_name, uint64_t *size)
{
    struct stat st{};
    *size = file_name && stat(file_name, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

int32_t util_get_sysdate(run_context *rc, unsigned char **date)
{
    *date = static_cast<unsigned char *>(rmem_alloc(rc, 8));
    if (!*date)
        return -1;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (!localtime_r(&now, &tm))
        return 0;  // the date stays zero
    const int year = tm.tm_year + 1900;
    unsigned char *d = *date;
    d[0] = static_cast<unsigned char>(year / 100 + 100);
    d[1] = static_cast<unsigned char>(year % 100 + 100);
    d[2] = static_cast<unsigned char>(tm.tm_mon + 1);
    d[3] = static_cast<unsigned char>(tm.tm_mday);
    d[4] = static_cast<unsigned char>(tm.tm_hour + 1);
    d[5] = static_cast<unsigned char>(tm.tm_min + 1);
    d[6] = static_cast<unsigned char>(tm.tm_sec + 1);
    return 0;
}
