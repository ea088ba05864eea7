// Remote procedure services of logon areas: the service a host attached to each, kept beside
// the areas (whose layout is fixed) in a table of the process's.
#include "db.h"

#include <map>
#include <mutex>

namespace {

std::mutex guard;
std::map<const upi_logon_area *, upi_remote_service> &services()
{
    static std::map<const upi_logon_area *, upi_remote_service> table;
    return table;
}

bool logged_on(const upi_logon_area *lda) { return lda && (lda->flags & UPI_LOGON_LOGGED_ON) && lda->connection; }

// The logon's service, copied out so that a call runs without the table's lock.
bool service_of(const upi_logon_area *lda, upi_remote_service &out)
{
    std::lock_guard<std::mutex> lock(guard);
    auto it = services().find(lda);
    if (it == services().end())
        return false;
    out = it->second;
    return true;
}

} // namespace

int upi_attach_remote_service(upi_logon_area *lda, const upi_remote_service *service)
{
    std::lock_guard<std::mutex> lock(guard);
    if (!service) {
        services().erase(lda);
        return UPI_OK;
    }
    if (!logged_on(lda))
        return UPI_NOT_LOGGED_ON;
    services()[lda] = *service;
    return UPI_OK;
}

int upirpt(upi_logon_area *lda)
{
    upi_remote_service s;
    return logged_on(lda) && service_of(lda, s) && s.debugging ? s.debugging(s.context) : 0;
}

int upirps(upi_logon_area *lda)
{
    upi_remote_service s;
    return logged_on(lda) && service_of(lda, s) && s.pending ? s.pending(s.context) : 0;
}

int upirpf(upi_logon_area *lda)
{
    upi_remote_service s;
    if (!logged_on(lda))
        return UPI_NOT_LOGGED_ON;
    if (service_of(lda, s) && s.resume)
        s.resume(s.context);
    return UPI_OK;
}

int upirpc(upi_logon_area *lda, const uintptr_t words[15])
{
    if (!logged_on(lda))
        return UPI_NOT_LOGGED_ON;
    upi_remote_service s;
    if (!service_of(lda, s) || !s.call)
        return UPI_NOT_SUPPORTED;
    return s.call(s.context, words);
}

int upiall(const uintptr_t *, void *(*)(size_t), uintptr_t, void **block)
{
    if (block)
        *block = nullptr;
    return UPI_NOT_SUPPORTED;
}
