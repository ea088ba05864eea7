// What the controls' resource forms share: toolkit strings under a control's "attrs" node, the
// load of a control's view and the registration of its class with the resource manager.
#pragma once

#include "quorvel_controls.h"
#include "rem_ui_internal.h"

// Writes the text (an absent text as an empty one); false when the node cannot be made.
bool uczWriteText(ut_context *ctx, rem_node *attrs, const char *key, const ui_string &s);
// Reads the text into new memory of its length and a zero byte; false when it is absent.
bool uczReadText(ut_context *ctx, rem_node *attrs, const char *key, ui_string *out);

// Registers the control's class, named as the toolkit names it, with its resource entries.
int32_t uczRegisterClass(ut_context *ctx, ui_view_class *view_class, const rem_class_registration &registration);

// A control's view from its object node: the generic view attributes and the control's own
// (read by load_attrs into an Attrs record), given to the control's create entry; whatever
// happens, what was read is freed again (free_attrs). 0, the reader's failure, or 1 when the
// view was not made.
template <class Attrs, class Create>
int32_t uczLoadView(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path,
                    rem_load_attrs_fn load_attrs, Create create, rem_free_attrs_fn free_attrs)
{
    *view = nullptr;
    ui_palette *palette = uiwngp(ctx, parent ? uivwgw(ctx, parent) : nullptr);
    rem_generic_attrs generic{};
    if (int32_t r = remugla(ctx, palette, &generic, start, path))
        return r;
    Attrs a{};
    if (int32_t r = load_attrs(ctx, palette, &a, start, path)) {
        remugfr(ctx, &generic.view);
        return r;
    }
    *view = create(ctx, parent, &generic.view, &a);
    if (*view && generic.mapped == 1)
        uivwmp(ctx, *view);
    remugfr(ctx, &generic.view);
    free_attrs(ctx, &a);
    return *view ? 0 : 1;
}
