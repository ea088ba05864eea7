// The network services of the stand-in that name-server streams wait and fail through: the
// event set of a client's connections, the error record a failed call leaves, and the host
// database's answer for a well-known server name.
#include <netdb.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "netlayer.h"
#include "nri.h"

struct ns_global {
    nl_global *global = nullptr;
    std::vector<int> events;
};

int32_t nsgblini(nl_global *global, ns_global **out)
{
    *out = new (std::nothrow) ns_global;
    if (!*out)
        return 12200;
    (*out)->global = global;
    return 0;
}

void nsgbltrm(ns_global *services)
{
    delete services;
}

int32_t nsevreg(ns_global *services, const int *fds, size_t count)
{
    if (!services)
        return 12560;
    try {
        for (size_t i = 0; i < count; ++i)
            if (fds[i] >= 0 && std::find(services->events.begin(), services->events.end(), fds[i]) ==
                                   services->events.end())
                services->events.push_back(fds[i]);
    } catch (const std::bad_alloc &) {
        return 12200;
    }
    return 0;
}

int nsevwtsg(ns_global *services, int fd, int timeout_ms, uint8_t *event, nri_result *result)
{
    *event = 0;
    if (!services || std::find(services->events.begin(), services->events.end(), fd) == services->events.end()) {
        result->ns_error = 12560;
        return -1;
    }
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, timeout_ms);
    if (n < 0) {
        result->ns_error = 12560;
        return -1;
    }
    *event = n > 0 ? 1 : 0;
    return 0;
}

void nserr2pe(const nri_result &result, nl_param_error *record)
{
    *record = nl_param_error{};
    if (result.ns_error != 0)
        record->entries[record->count++] = {result.ns_error, 4, 1};
    if (result.error != 0)
        record->entries[record->count++] = {result.error, 4, 1};
}

int32_t nsmhwk(const char *protocol, const char *name, std::string *host)
{
    host->clear();
    if (strcasecmp(protocol, "tcp") != 0 || !name || !*name)
        return 12545;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return 12545;
    freeaddrinfo(found);
    *host = name;
    return 0;
}
