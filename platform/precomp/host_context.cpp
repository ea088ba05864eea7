// SQL contexts of called code: the open contexts as a stack, the newest current (precomp.h).
#include "precomp.h"

#include <new>

struct sql_context {
    sql_host_callbacks callbacks;
    void *data;
    sql_context *previous;
};

namespace {

sql_context *g_current = nullptr;

}  // namespace

extern "C" {

sql_context *sqlcin(const sql_host_callbacks *callbacks, void *data)
{
    if (!callbacks || !callbacks->get_values || !callbacks->put_values || !callbacks->alloc ||
        !callbacks->realloc || !callbacks->free)
        return nullptr;
    auto *context = static_cast<sql_context *>(callbacks->alloc(data, sizeof(sql_context)));
    if (!context)
        return nullptr;
    new (context) sql_context{*callbacks, data, g_current};
    g_current = context;
    return context;
}

void sqlccl(sql_context *context)
{
    if (!context)
        return;
    // Contexts close newest first; one closed out of turn leaves the chain without it.
    for (sql_context **at = &g_current; *at; at = &(*at)->previous)
        if (*at == context) {
            *at = context->previous;
            break;
        }
    context->callbacks.free(context->data, context);
}

int32_t precomp_get_host_values(sql_host_request *requests)
{
    return g_current ? g_current->callbacks.get_values(g_current->data, requests) : -1;
}

int32_t precomp_put_host_values(sql_host_request *requests)
{
    return g_current ? g_current->callbacks.put_values(g_current->data, requests) : -1;
}

void precomp_free_host_value(char *value)
{
    if (g_current && value)
        g_current->callbacks.free(g_current->data, value);
}

}  // extern "C"
