// The ODBC adapter: whether a connection is an ODBC one, and the adapter library's entry that
// gives a stored unit's source text. The library is looked for on each lookup until it is
// found; once found it stays loaded and its entry is kept for the process.
//
// Entry points: sdeodconnection, sdeodadapter.
#include "sde.h"

#include "db.h"

#include <dlfcn.h>
#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex adapter_lock;
std::atomic<sdeod_find_fn> adapter_entry{nullptr};

} // namespace

int32_t sdeodconnection(const upi_logon_area *connection, const char *connect_text)
{
    char text[4096] = "";
    if (connect_text)
        std::strncpy(text, connect_text, sizeof text - 1);
    else if (connection && (upilgn(connection) & 0xFF))
        upicst(connection, text, sizeof text);
    // A connection's text leads with its user: the database part follows the "@".
    const char *database = text;
    if (!connect_text)
        if (const char *at = std::strchr(text, '@'))
            database = at + 1;
    return strncasecmp(database, "ODBC", 4) == 0 ? 1 : 0;
}

sdeod_find_fn sdeodadapter(void)
{
    if (sdeod_find_fn found = adapter_entry.load())
        return found;
    std::lock_guard<std::mutex> hold(adapter_lock);
    if (sdeod_find_fn found = adapter_entry.load())
        return found;
    const char *setting = std::getenv("QUENDAL_ODBC_ADAPTER");
    const char *library = setting && *setting ? setting : SDEOD_ADAPTER_LIBRARY;
    void *module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    auto entry = reinterpret_cast<sdeod_find_fn>(dlsym(module, "ubofpufind"));
    if (!entry) {
        dlclose(module);
        return nullptr;
    }
    adapter_entry.store(entry);
    return entry;
}
