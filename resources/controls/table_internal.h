// The table's instance and column records, shared by its class, its resource form and its
// tests.
#pragma once

#include "quorvel_controls.h"

struct uctb_column_state {
    ui_string title{};
    int16_t width = 0;          // as laid out
    ui_view *label = nullptr;
    uint32_t alignment = 1;
    int32_t editable = 1;
    uint16_t given = 0;         // as the owner last gave it; 0 the default width
    ui_view *field = nullptr;
    int32_t changed = 0;        // the user changed the field since the last commit
};

struct uctb_table {
    uint32_t column_count = 0, row_count = 0;
    uctb_column_state *columns = nullptr;
    ui_string **rows = nullptr;     // row_capacity rows of column_count cells
    int32_t fitcols = 1;
    ui_string *edit_row = nullptr;
    int32_t current_row = 0;
    int32_t first_editable = -1;
    int32_t current_column = -1;
    int32_t all_editable = 1;
    ui_view *view = nullptr, *area = nullptr;
    int16_t row_height = 0;
    uint32_t row_capacity = 0;
    int16_t area_width = 0, area_height = 0;
    int32_t top_row = 0, visible_rows = 0;
    ui_view *vertical_bar = nullptr, *horizontal_bar = nullptr;
    int32_t alignment_supported = 0;
    int16_t line_height = 0, ascent = 0, widest = 0;
    int16_t vgrid = 1, hgrid = 1, hmargin = 3, vmargin = 1, field_offset = 0;
    int32_t separator_style = 0;
    int32_t background = 0, foreground = 0;
    ui_font *font = nullptr, *title_font = nullptr, *cell_font = nullptr;
};
