// Buttons on a page: what a button's output instance keeps for the previewer to carry out
// its action when it is pressed, and the button's graphic object (class ymbly).
#pragma once

#include <stdint.h>

#include "hfk_objects.h"
#include "layout_graphics.h"

struct run_context;

// Action kinds and source forms of a button.
enum { BUTTON_ACTION_TRIGGER = 4, BUTTON_SOURCE_FILE_NAME = 0, BUTTON_SOURCE_VALUE = 2 };
enum { BUTTON_PART_SIZE = 528, BUTTON_LONGEST_FILE_NAME = 512, BUTTON_FILE_NAME_TOO_LONG = 1819 };
// The most columns a program unit's part names.
enum { BUTTON_MOST_UNIT_COLUMNS = (BUTTON_PART_SIZE - 10) / 4 };

// The button part of an output instance: the action kind and source form (16-bit each, in
// this order) then the source: a file name; for a column source the column's item id
// (32-bit), its value type and 1 when its value names a file rather than holding the medium;
// for a program unit the unit's item id (32-bit), the count of the columns it reads (16-bit)
// and each column's item id (32-bit). Every word in the byte order of the machine, as the
// page's objects keep it. The values the action takes from the button's record travel with
// the button's object on the page (fmt_button_values).
struct button_output {
    uint8_t part[BUTTON_PART_SIZE];
    int32_t iconic;
    const char *label;  // the label text, or the icon's name
    void *label_font;   // toolkit font
};

// Stores a file-name source: its bytes go into the part after the action kind and source
// form 0. A name longer than 512 bytes pushes 1819 (arguments: the name, 512).
uint32_t button_store_file_name(run_context *rc, button_output *out, uint16_t action, const char *name,
                                uint32_t length);

// Stores a column source: the column's item id, value type and whether the value names a file.
void button_store_column(button_output *out, uint16_t action, int32_t column, uint8_t value_type, uint8_t names_file);
// Stores a program unit: its item id and the item ids of the columns it reads, as many as the
// part holds.
void button_store_unit(button_output *out, uint32_t unit, const int32_t *columns, uint16_t count);

// The button's graphic object at `box`: its label split into lines with the label font, the
// look of the object, hidden text for an iconic button, and the button part copied into the
// object. A graphics failure pushes 1800.
uint32_t button_build_object(run_context *rc, const button_output *button, const gob_look *look, const vg_rect *box,
                             vg_object **out, vg_context *ctx);
