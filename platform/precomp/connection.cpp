// The precompiler runtime's current connection: one logon area for the process, on which the
// precompiled CONNECT and logoff statements act (precomp.h).
#include "precomp.h"

#include <cstring>

namespace {

upi_logon_area g_connection;

}  // namespace

extern "C" {

int32_t precomp_connect(const char *text, uint16_t length)
{
    if (upilgn(&g_connection) & 0xFF)
        upilof(&g_connection);
    std::memset(&g_connection, 0, sizeof g_connection);
    int rc = upilon(&g_connection, text, length, "", 0, 0);
    return rc ? -rc : 0;
}

int32_t precomp_connect_user(const char *user, uint16_t user_length, const char *password,
                             uint16_t password_length)
{
    if (upilgn(&g_connection) & 0xFF)
        upilof(&g_connection);
    std::memset(&g_connection, 0, sizeof g_connection);
    int rc = upilon(&g_connection, user, user_length, password, password_length, 0);
    return rc ? -rc : 0;
}

int32_t precomp_logoff(void)
{
    int rc = upilof(&g_connection);
    return rc ? -rc : 0;
}

upi_logon_area *precomp_current_connection(void)
{
    // Under a transaction monitor the thread's connection is the one its resource manager
    // registered.
    if (upi_logon_area *registered = precomp_named_connection(nullptr))
        return registered;
    return &g_connection;
}

upi_logon_area *sqlghp(int32_t, int32_t) { return precomp_current_connection(); }

}  // extern "C"
