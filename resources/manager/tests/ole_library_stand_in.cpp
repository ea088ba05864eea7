// The OLE container library as the add-on hook and OLE serializer tests need it: a view class
// and a create entry that show they were reached, and no attribute or property entries. With
// a toolkit application running the class is a real toolkit class "OleContainer", and a
// creation given a generic record makes a container: a view of that class under the parent,
// or, without a parent, a token the tests count.
#include <cstdint>

#include "kolvane.h"

extern "C" {

struct ole_stand_in_class {
    const char *name;
};

__attribute__((visibility("default"))) ui_view_class *uidcvc(ut_context *ctx)
{
    static ole_stand_in_class plain{"OleContainer"};
    static ui_view_class *real = nullptr;
    if (!ctx || !ctx->slot[UT_SLOT_APPLICATION]) return reinterpret_cast<ui_view_class *>(&plain);
    ui_string name{const_cast<char *>("OleContainer"), 12, 0};
    if (!real || !uivcfd(ctx, &name)) {
        ui_class_attrs attrs{};
        attrs.mask = 0x1;
        attrs.name = name;
        real = uivcc(ctx, &attrs);
    }
    return real;
}

// Without a generic record it answers with the first creation argument, so a test sees the
// arguments went through.
__attribute__((visibility("default"))) ui_view *uidcc(ut_context *ctx, ui_view *a, const ui_view_attrs *b,
                                                      const struct uidc_attrs *)
{
    static int tokens[16];
    static int used = 0;
    if (!b) return a;
    if (!a) return reinterpret_cast<ui_view *>(&tokens[used++ % 16]);
    return uivwc(ctx, uidcvc(ctx), a, b, nullptr);
}
}
