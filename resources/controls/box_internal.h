// What the box's files share: the stack node, the box's instance record and the passes of the
// layout engine that the container drives.
#pragma once

#include "quorvel_controls.h"

struct ucbx_property;

// A resolved spring: lengths in pixels, 0xFFFF in a maximum standing for no limit.
struct ucbx_range {
    int32_t minimum = 0, natural = 0, maximum = 0xFFFF, elasticity = 0;
};

struct ucbx_stack {
    uint8_t type = 3;
    uint8_t dimension = 3;
    ui_view *view = nullptr;
    int32_t usebaseline = 0;
    uint16_t baseline = 0;
    ucbx_spring *springs = nullptr;         // eight slots, by direction
    ucbx_spring *child_springs = nullptr;
    ui_view *box = nullptr;
    ucbx_property *properties = nullptr;
    int16_t x = 0, y = 0, width = 0, height = 0;
    uint16_t cached[2] = {0xFFFF, 0xFFFF};   // natural width and height for value code -6
    ucbx_range measured[2];                   // x axis, y axis
    ucbx_stack *first = nullptr, *last = nullptr, *parent = nullptr, *next = nullptr, *previous = nullptr;
};

struct ucbx_tolerance_state {
    uint8_t type = 0;
    int32_t value = 0;
};

enum : uint16_t {
    BOX_CANRESIZE = 0x01, BOX_SHOWN = 0x02, BOX_CANREMAP = 0x04, BOX_FIRST_LAYOUT = 0x08,
    BOX_FIRST_RESIZE = 0x10, BOX_MEASURE_OWED = 0x20, BOX_MIRRORED = 0x40,
};

struct ucbx_box {
    ucbx_stack *root = nullptr;
    ucbx_length_fn *lengths = nullptr;           // codes -101 .. -200
    ucbx_elasticity_fn *elasticities = nullptr;  // codes -61 .. -120
    int32_t layoutdirection = 0;
    ucbx_tolerance_state width_tolerance, height_tolerance;
    uint16_t laid_width = 0, laid_height = 0;
    uint16_t flags = 0x1D;
    uint8_t lpolicy = 0, rpolicy = 0;
};

// The box record of a stack's tree, or null for a tree without a box.
ucbx_box *ucbxzBox(ucbx_stack *stack);
// The passes: natural sizes bottom-up; a stack arranged at an origin in a size (nested: the
// views of its leaves are left where they are); every view placed from the stored layout.
int32_t ucbxzMeasure(ut_context *ctx, ucbx_stack *stack);
int32_t ucbxzArrange(ut_context *ctx, ucbx_stack *stack, int32_t x0, int32_t y0, int32_t width, int32_t height,
                     int nested);
void ucbxzPosition(ut_context *ctx, ucbx_stack *stack, int32_t x0, int32_t y0);
// A spring of a stack resolved into a range; true when the stack or its parent holds one.
bool ucbxzResolve(ut_context *ctx, ucbx_stack *stack, int direction, ucbx_range *range);
// A view's outer size.
void ucbxzOuterSize(ut_context *ctx, ui_view *view, int16_t *width, int16_t *height);
