// The output writers' draw entries as the formatter sees them until the output drivers are
// built: each notes its call and succeeds. They are weak, so the drivers' own entries take
// their place when both are linked.
#include <string>

#include "graphics_classes.h"

namespace {

std::string calls;

vg_status note(const char *entry, vg_context *ctx, vg_object *o)
{
    const vg_class *c = ctx->util.classes ? &ctx->util.classes[o->cls] : nullptr;
    calls += std::string(entry) + " " + (c && c->name ? c->name : "?") + "\n";
    return 0;
}

}  // namespace

#define FMT_WRITER_SEAM(name)                                                                               \
    __attribute__((weak)) vg_status name(vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *) \
    {                                                                                                       \
        return note(#name, ctx, o);                                                                         \
    }
FMT_WRITER_ENTRIES(FMT_WRITER_SEAM)

const char *fmt_writer_calls(void)
{
    return calls.c_str();
}

void fmt_writer_calls_clear(void)
{
    calls.clear();
}
