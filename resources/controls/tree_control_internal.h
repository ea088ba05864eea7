// The tree diagram's node and instance records, shared by its class, its resource form and its
// tests.
#pragma once

#include "quorvel_controls.h"

struct uctr_node {
    uctr_node *next = nullptr, *previous = nullptr, *parent = nullptr;
    uctr_node *first = nullptr, *last = nullptr;
    uint8_t depth = 0;
    uintptr_t data = 0;
    ui_rect area{};
    ui_rect box{};
    int32_t expanded = 1;
};

struct uctr_tree {
    uint8_t direction = 2, rootalign = 1;
    int32_t inverted = 0;
    uint8_t displaylevel = 255;
    uctr_node *root = nullptr, *top = nullptr, *selected = nullptr;
    int32_t hlrecursive = 0;
    uctr_size_fn size = nullptr;
    uctr_draw_node_fn draw_node = nullptr;
    uctr_draw_line_fn draw_line = nullptr;
    uctr_free_fn free_data = nullptr;
    int16_t hgap = 10, vgap = 20;
    int16_t left = 10, top_margin = 10, right = 10, bottom = 10;
    int32_t xordrag = 1;
    int16_t hstep = 5, vstep = 5;
    int32_t clicks = 0;
    int16_t diagram_width = 0, diagram_height = 0;
    uctr_node *pressed_node = nullptr;
    int32_t pressed = 0, outline_shown = 0;
    uint32_t pressed_button = 0;
    int16_t press_x = 0, press_y = 0, grab_x = 0, grab_y = 0, current_x = 0, current_y = 0;
    uctr_node *fading = nullptr;   // waits for the idle event to lose its highlight
    ui_view *vertical_bar = nullptr, *horizontal_bar = nullptr;
    ui_view *view = nullptr;
    // Bumped whenever nodes are freed, so a drawing walk that called out to the owner can tell
    // that the nodes it holds may be gone.
    uint32_t generation = 0;
};
