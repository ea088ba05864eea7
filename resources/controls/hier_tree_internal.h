// The hierarchical tree's instance and node records, shared by its class, its resource form
// and its tests.
#pragma once

#include "langsupport.h"
#include "quorvel_controls.h"

struct ucht_node {
    ucht_node *parent = nullptr;
    ucht_node *first = nullptr, *last = nullptr;
    ucht_node *next = nullptr, *previous = nullptr;
    int32_t row_top = 0;
    int32_t label_extent = 0;
    ui_string label{};
    ui_string name{};
    uint8_t type = 1;
    uint8_t state = 1;
};

struct ucht_tree {
    ucht_node *root = nullptr;
    ucht_node *current = nullptr;
    ucht_node **selection = nullptr;
    ui_view *horizontal_bar = nullptr, *vertical_bar = nullptr;
    int32_t offset_x = 0, offset_y = 0;
    int32_t content_height = 0, content_width = 0;
    ui_string separator{};
    ucht_icon_fn icon = nullptr;
    int16_t row_height = 0, baseline = 0, character_width = 0;
    uint32_t selection_count = 0;
    uint16_t indent = 3;
    uint8_t pathorder = 1, handlekeys = 1, iconindent = 1, selectstyle = 1, vanishscroll = 0;
    ui_view *view = nullptr;
    ls_env *env = nullptr;
    // Bumped whenever nodes are freed, so a walk that called out to the owner can tell that the
    // nodes it holds may be gone.
    uint32_t generation = 0;
};
