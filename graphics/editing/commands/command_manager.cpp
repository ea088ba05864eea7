// The command manager's side of a context's tear-down: the observer node per command that the
// dispatcher notifies is given up with the context.
#include "commands_internal.h"

extern "C" vg_context *vgdmsh(vg_context *ctx) {
    if (ctx->command_observers) {
        vg_free(ctx, ctx->command_observers);
        ctx->command_observers = nullptr;
    }
    return ctx;
}
