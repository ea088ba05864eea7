// Page setup of a report defined in character cells before it runs on a bitmap device: the
// page and parameter-form sizes in a real unit (inch, centimetre or point, in ten-thousandths
// of the unit), their conversion into layout units, the layout's page, body and panels
// rescaled with them, every layout and form object moved onto the new page, and the choice
// of the destination printer.
#include "page_setup.h"

#include <cstring>

void layout_default_page_size(int32_t unit, int32_t columns, int32_t lines, int32_t *width, int32_t *height)
{
    switch (unit) {
    case DEFUNIT_CM:
        *width = columns * 2625;
        *height = lines * 4500;
        break;
    case DEFUNIT_POINT:
        *width = columns * 65000;
        *height = static_cast<int32_t>(static_cast<int64_t>(lines) * 6720000 / 66);
        break;
    default:
        *width = columns * 85000 / 80;
        *height = lines * 110000 / 66;
        break;
    }
}

void layout_default_form_size(int32_t unit, int32_t *width, int32_t *height)
{
    *width = *height = unit == DEFUNIT_CM ? 100000 : unit == DEFUNIT_POINT ? 3000000 : 40000;
}

int layout_destination_printer(int32_t program_type, int32_t destination_type, const char *name,
                               std::string *printer)
{
    printer->clear();
    const bool prints = program_type == 2 || program_type == 5 || program_type == 6 || program_type == 7 ||
                        program_type == 11;
    if (!prints || destination_type == 22051)
        return 0;
    if (destination_type == 22053 && name && *name)
        *printer = name;
    return 1;
}

uint32_t layout_apply_page_setup(run_context *rc, defobj_layout *layout, defobj_param_form *form, int32_t unit,
                                 int32_t columns, int32_t lines, int32_t page_width, int32_t page_height,
                                 int32_t form_width, int32_t form_height)
{
    if (unit == 0)
        unit = DEFUNIT_INCH;
    if (page_width <= 0 || page_height <= 0)
        layout_default_page_size(unit, columns, lines, &page_width, &page_height);
    const int32_t old_width = layout->page_wid, old_height = layout->page_hgt;
    layout->units = static_cast<uint8_t>(unit);
    layout->page_wid = defunit_to_internal(unit, static_cast<uint32_t>(page_width), 4);
    layout->page_hgt = defunit_to_internal(unit, static_cast<uint32_t>(page_height), 4);
    layout->body_wid = layout_scale_length(layout->body_wid, layout->page_wid, old_width);
    layout->body_hgt = layout_scale_length(layout->body_hgt, layout->page_hgt, old_height);
    if (auto *origins = layout->panel_origins ? static_cast<int32_t *>(defmem_lock(rc, layout->panel_origins)) : nullptr) {
        for (int32_t i = 0; i < layout->x_panels * layout->y_panels; ++i) {
            origins[2 * i] = layout_scale_length(origins[2 * i], layout->page_wid, old_width);
            origins[2 * i + 1] = layout_scale_length(origins[2 * i + 1], layout->page_hgt, old_height);
        }
        defmem_unlock(rc, layout->panel_origins);
    }
    layout_convert_object_units(rc, layout->lists[DEFLAYOUT_ALL], unit, layout->page_wid, old_width, layout->page_hgt,
                                old_height);
    // The character page it came from, and the printed page the page-size option measures
    // against.
    defobj_stored_int_set(rc, &layout->h, "CHAR_WID", static_cast<uint32_t>(columns));
    defobj_stored_int_set(rc, &layout->h, "CHAR_HGT", static_cast<uint32_t>(lines));
    defobj_stored_int_set(rc, &layout->h, "PRINT_WID", static_cast<uint32_t>(layout->page_wid));
    defobj_stored_int_set(rc, &layout->h, "PRINT_HGT", static_cast<uint32_t>(layout->page_hgt));
    layout->h.state |= DEFS_CHANGED;
    for (uint16_t *setting : {&layout->maxheaders, &layout->maxtrailers, &layout->maxbody_acr, &layout->maxbody_dwn})
        if (*setting == 0)
            *setting = 10;
    if (form) {
        if (form_width <= 0 || form_height <= 0)
            layout_default_form_size(unit, &form_width, &form_height);
        const int32_t old_form_width = form->form_wid, old_form_height = form->form_hgt;
        form->units = static_cast<uint8_t>(unit);
        form->form_wid = defunit_to_internal(unit, static_cast<uint32_t>(form_width), 4);
        form->form_hgt = defunit_to_internal(unit, static_cast<uint32_t>(form_height), 4);
        layout_convert_object_units(rc, form->lists[DEFFORM_ALL], unit, form->form_wid, old_form_width, form->form_hgt,
                                    old_form_height);
        form->h.state |= DEFS_CHANGED;
    }
    return 0;
}
