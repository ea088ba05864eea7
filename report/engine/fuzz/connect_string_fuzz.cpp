// Fuzz target: splitting a connect string into user, password and database, and joining the
// parts back, over any text that fits the 256-byte buffers callers pass.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(1);
    if (!rc || size > 255)
        return 0;
    char text[256] = {}, user[256], password[256], database[256];
    std::memcpy(text, data, size);
    logon_split_connect_string(rc, text, user, password, database, 1);
    if (std::strlen(user) + std::strlen(password) + std::strlen(database) > std::strlen(text))
        __builtin_trap();
    char joined[256];
    logon_split_connect_string(rc, joined, user, password, database, 0);
    return 0;
}
