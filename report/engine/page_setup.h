// Page setup of a character-cell report for a bitmap run (page_setup.cpp). Sizes are in
// ten-thousandths of the unit (DEFUNIT_INCH, DEFUNIT_CM, DEFUNIT_POINT).
#pragma once

#include <string>

#include "definition.h"

// The page size a unit gives a page of `columns` x `lines` character cells.
void layout_default_page_size(int32_t unit, int32_t columns, int32_t lines, int32_t *width, int32_t *height);
void layout_default_form_size(int32_t unit, int32_t *width, int32_t *height);
// 1 when the run picks a printer: `printer` the named one, or empty for the default. The
// screen (destination 22051) and programs that do not print pick none.
int layout_destination_printer(int32_t program_type, int32_t destination_type, const char *name,
                               std::string *printer);
// Sets the layout's unit and page size (defaults for sizes of 0 or less), rescales its body,
// panels and objects with the page (the objects of the layout's lists, as loaded), gives the
// four page settings that are 0 the value 10, and sets the parameter form's unit and size,
// its objects rescaled with it. The module's display tags (none without a module) take the
// looks of a bitmap page (layout_reset_display_tags).
uint32_t layout_apply_page_setup(run_context *rc, defobj_layout *layout, defobj_param_form *form, int32_t unit,
                                 int32_t columns, int32_t lines, int32_t page_width, int32_t page_height,
                                 int32_t form_width, int32_t form_height, defobj_module *module = nullptr);
// Every display tag of the module for a bitmap page: plain lines and fills, no pen, standard
// dash, cap and join styles; a character fill (message 11970) becomes a solid fill and, with
// RUN_FLAGS 0x400, a character border (11980) a line of width 113. A tag named "bitmap"
// (22041) loses its name, one without a name is named "character" (22042), so that each
// keeps its kind once the layout is out of cells. Each tag is marked changed.
uint32_t layout_reset_display_tags(run_context *rc, defobj_module *module, uint32_t run_flags);
