// The core library's context set-up and its fatal-error path.
#include "core_context.h"

#include <cstdio>

extern "C" {

void core_context_init(core_context *context, const void *lang, core_fatal_fn handler,
                       void *handler_argument)
{
    context->lang = lang;
    context->fatal = handler;
    context->handler_argument = handler_argument;
}

int32_t core_fatal(core_context *context, int32_t error_number)
{
    if (context->fatal)
        context->fatal(context, error_number);
    return error_number;
}
}

extern "C" int lpmterm(int)
{
    return std::fflush(stdout) == 0 && std::fflush(stderr) == 0 ? 0 : -1;
}
