// The core library's context: set up once per common-area context with the language record
// and a fatal-error handler, which the library calls with the error number when it meets
// an error it cannot report through a result.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*core_fatal_fn)(void *core_context, int32_t error_number);

typedef struct core_context {
    const void *lang;
    core_fatal_fn fatal;
    void *handler_argument;
} core_context;

void core_context_init(core_context *context, const void *lang, core_fatal_fn handler,
                       void *handler_argument);

// Reports a fatal error through the handler; returns the error number to the caller of the
// failing operation once the handler is done.
int32_t core_fatal(core_context *context, int32_t error_number);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif
// Ends the process's use of the core library: its standard streams are flushed. 0, or -1
// when what was written could not be.
int lpmterm(int flags);
#ifdef __cplusplus
}
#endif
