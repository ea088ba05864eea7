// Coordinate units of a form module (character cells or a real unit with a scale factor)
// converted to screen units, doubles and the graphics interchange unit of 1/8192 inch; and
// the small services of the ic layer beside them: allocation wrappers, positional bind
// numbering of statement texts, module file versions, the record-group chain's load helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ic.h"

struct icrg_group;

// Units of a coordinate system by kind (the unit table's rows); the ones without a name here are
// lengths the table converts (12 inches, metres, 7920 and 96 inches) or none.
enum : int32_t {
    IC_UNIT_PIXELS = 2,
    IC_UNIT_INCHES = 3,
    IC_UNIT_CENTIMETERS = 5,
    IC_UNIT_POINTS = 7,
    IC_UNIT_CHARACTER_CELLS = 10,
    IC_UNIT_INTERCHANGE = 11,  // 8192 to the inch
};

struct ic_coord_system {
    int32_t character_cells;
    int32_t unit;        // 0..11, an IC_UNIT_* kind among them
    int32_t scale;       // form units per unit; 0 counts as 1 where values are divided by it
    int32_t x_factor;
    int32_t y_factor;
    int32_t no_scaling;
    int16_t x_resolution;
    int16_t y_resolution;
};

struct ic_unit_row {
    int32_t numerator;
    int32_t denominator;
};
extern const ic_unit_row ic_unit_table[12];
// "CHARACTER_CELL", "PIXELS", "INCHES", "CENTIMETERS", "POINTS" or none.
const char *ic_coord_system_name(const ic_coord_system *system);

int32_t ic_coord_from_real(hicgc c, const ic_coord_system *system, double value);
double ic_units_to_real(hicgc c, const ic_coord_system *system, int32_t value);
int32_t ibfrun_digit_count(hicgc c, const ic_coord_system *system);
int16_t ic_scale_coord(hicgc c, const ic_coord_system *system, int32_t value, int32_t cell, int32_t factor,
                       int32_t resolution);
int32_t ic_unscale_coord(hicgc c, const ic_coord_system *system, int16_t value, int32_t cell, int32_t factor,
                         int32_t resolution);
int32_t ic_scale_coord_ratio(hicgc c, const ic_coord_system *system, int32_t value, int32_t cell, int32_t factor,
                             int32_t resolution);

void *ic_alloc_cleared(hicgc c, size_t size);
void *ic_alloc_zeroed(hicgc c, size_t size);
void ic_free_if_set(hicgc c, void *block);
size_t ic_bind_name(hicgc c, int32_t n, char *buffer);
// Rewrites a statement's bind references as ":1", ":2", ... in place. The text's buffer holds
// capacity bytes (numbers may be longer than the names they replace); 0, 7 when the result
// does not fit, 104 a bind without a valid name, 119 an unterminated literal (the text is
// then empty).
int32_t ic_number_binds(hicgc c, char *text, size_t length, size_t capacity);

int32_t ic_form_file_version();
int32_t ic_form_file_min_version();
int32_t ic_window_layout_version();
int32_t ic_value_127();
int32_t ic_threshold_141();

// A loaded chain of groups whose references are segment-relative, resolved through the
// module's segment table.
int32_t ic_relocate_object_chain(hicgc c, icrg_group *chain, void *const *segments);
int32_t ic_reset_object_chain(hicgc c, icrg_group *chain, void *const *segments);
