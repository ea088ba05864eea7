// Connections that an XA resource manager registers with the runtime (precomp.h): runtime
// contexts, each a list of named logon areas with the session the resource manager made
// current on them, and the callback block through which the runtime finds the calling
// thread's context.
#include <mutex>
#include <string>
#include <vector>

#include "precomp.h"

struct precomp_runtime {
    struct Entry {
        upi_logon_area *lda;
        std::string name;
        int32_t cursors;
        const void *session;
    };
    std::vector<Entry> connections;
};

namespace {

std::mutex g_lock;
precomp_context_routine g_routine = nullptr;
precomp_runtime g_process;

precomp_runtime &context_of(precomp_runtime *runtime) { return runtime != nullptr ? *runtime : g_process; }

}  // namespace

extern "C" {

int32_t sqlxrcb(int32_t number, void *const *block)
{
    if (number != 0 || block == nullptr)
        return 1;
    std::lock_guard<std::mutex> held(g_lock);
    g_routine = reinterpret_cast<precomp_context_routine>(block[0]);
    return 0;
}

precomp_runtime *precomp_runtime_new(void) { return new precomp_runtime; }

void precomp_runtime_free(precomp_runtime *runtime) { delete runtime; }

int32_t sqlxrc(precomp_runtime *runtime, upi_logon_area *lda, const char *name, int32_t cursors)
{
    std::lock_guard<std::mutex> held(g_lock);
    precomp_runtime &rt = context_of(runtime);
    std::string n = name != nullptr ? name : "";
    for (const auto &e : rt.connections)
        if (e.lda == lda || (!n.empty() && e.name == n))
            return 1000;
    rt.connections.push_back({lda, n, cursors, nullptr});
    return 0;
}

int32_t sqlfcn(precomp_runtime *runtime, upi_logon_area *lda, int32_t)
{
    std::lock_guard<std::mutex> held(g_lock);
    precomp_runtime &rt = context_of(runtime);
    for (auto it = rt.connections.begin(); it != rt.connections.end(); ++it)
        if (it->lda == lda) {
            rt.connections.erase(it);
            return 0;
        }
    return 1012;
}

void precomp_runtime_session(precomp_runtime *runtime, upi_logon_area *lda, const void *session)
{
    std::lock_guard<std::mutex> held(g_lock);
    for (auto &e : context_of(runtime).connections)
        if (e.lda == lda)
            e.session = session;
}

void precomp_runtime_session_dropped(precomp_runtime *runtime, const void *session)
{
    std::lock_guard<std::mutex> held(g_lock);
    for (auto &e : context_of(runtime).connections)
        if (e.session == session)
            e.session = nullptr;
}

void precomp_runtime_release_cursors(precomp_runtime *, const void *)
{
    // The runtime keeps no cursors of its own across statements: each statement's cursor is
    // closed when its step is cleaned up, so there is nothing held for a session.
}

const void *precomp_runtime_current_session(precomp_runtime *runtime, upi_logon_area *lda)
{
    std::lock_guard<std::mutex> held(g_lock);
    for (const auto &e : context_of(runtime).connections)
        if (e.lda == lda)
            return e.session;
    return nullptr;
}

upi_logon_area *precomp_named_connection(const char *name)
{
    precomp_context_routine routine;
    {
        std::lock_guard<std::mutex> held(g_lock);
        routine = g_routine;
    }
    // The routine belongs to the resource manager: call it outside the lock. Without one
    // the connections are the process's.
    auto *runtime = routine != nullptr ? static_cast<precomp_runtime *>(routine()) : nullptr;
    std::lock_guard<std::mutex> held(g_lock);
    precomp_runtime &rt = context_of(runtime);
    for (const auto &e : rt.connections)
        if (name == nullptr || e.name == name)
            return e.lda;
    return nullptr;
}

}  // extern "C"
