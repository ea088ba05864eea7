// Page setup of a report defined in character cells before it runs on a bitmap device: the
// page and parameter-form sizes in a real unit (inch, centimetre or point, in ten-thousandths
// of the unit), their conversion into layout units, the layout's page, body and panels
// rescaled with them, every layout and form object moved onto the new page, the display
// tags given the looks of a bitmap page, and the choice of the destination printer.
#include "page_setup.h"

#include <cstring>
#include <string>

#include "kolvane.h"
#include "kolvane_dialogs.h"
#include "kolvane_drawing.h"
#include "ut_context.h"
#include "k25_messages.h"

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

namespace {

// Display-tag attributes in their store table's order after ADD_FLAGS.
enum { TAG_TEXTFORE = 1, TAG_LINEPAT = 3, TAG_LINEFORE = 4, TAG_LINEBACK = 5, TAG_FILLPAT = 6, TAG_FILLFORE = 7,
       TAG_FILLBACK = 8, TAG_KERNING = 16, TAG_DASHSTYLE = 17, TAG_CAPSTYLE = 18, TAG_JOINSTYLE = 19 };

// Whether a tag's character attribute name, blanks trimmed, is the message's text.
bool names(run_context *rc, defhandle *text, int32_t message)
{
    bool present = false;
    std::string name = defmem_text(rc, text, &present);
    if (!present)
        return false;
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    return defobj_compare_texts(rc, name.c_str(), msg_text(rc, message)) == 0;
}

}  // namespace

uint32_t layout_reset_display_tags(run_context *rc, defobj_module *module, uint32_t run_flags)
{
    ca_list *tags = module ? module->kind_lists[DEFK_DISPLAY_TAG] : nullptr;
    for (int32_t i = 0; tags && i < calpnitems(rc->ca, tags); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, tags, i));
        auto *t = static_cast<defobj_display_tag *>(defmem_lock(rc, h));
        if (!t)
            continue;
        uint16_t *a = t->attributes;
        a[TAG_TEXTFORE] = 0;
        a[TAG_LINEPAT] = 255;
        a[TAG_LINEFORE] = 0;
        a[TAG_LINEBACK] = 1;
        a[TAG_FILLPAT] = 255;
        a[TAG_FILLFORE] = 0;
        a[TAG_FILLBACK] = 1;
        a[TAG_KERNING] = 1;
        a[TAG_DASHSTYLE] = 0;
        a[TAG_CAPSTYLE] = 0;
        a[TAG_JOINSTYLE] = 32;
        t->penwid = 0;
        t->add_flags = 0;
        // A character border or fill that the cells showed is drawn on the bitmap page too:
        // the border where the layout draws character borders (RUN_FLAGS 0x400).
        if ((run_flags & 0x400) && names(rc, t->cm_bord, 11980))
            t->penwid = 113;
        if (names(rc, t->cm_fill, 11970))
            a[TAG_FILLPAT] = 0;
        // Out of cells a tag without an attribute name would no longer be of character kind:
        // it is named "character", and the name that said "no attributes" goes.
        bool present = false;
        defmem_text(rc, t->cm_text, &present);
        if (present && names(rc, t->cm_text, 22041)) {
            defmem_free(rc, t->cm_text);
            t->cm_text = nullptr;
        } else if (!present) {
            t->cm_text = defmem_strdup(rc, msg_text(rc, K25_CHARACTER_22042));
            if (!t->cm_text) {
                defmem_unlock(rc, h);
                err_set_pending(rc, ERR_KIND_COMMON, 0x102ED601);
                return 0x102ED601;
            }
        }
        t->h.state |= DEFS_CHANGED;
        defmem_unlock(rc, h);
    }
    return 0;
}

namespace {

// The printer a printing run will print on: the toolkit's current one, switched to the
// printer the destination names. A named printer that cannot be selected is reported (713)
// and the run goes on with the current one. Null when the run picks no printer or the
// toolkit has none to give.
ui_surface *destination_printer(run_context *rc, ut_context *tk)
{
    const run_options *o = rc->options;
    std::string named;
    if (!layout_destination_printer(rc->program_type, o ? o->destype : 0, o ? o->desname : nullptr, &named))
        return nullptr;
    ui_surface *printer = uiprc(tk, nullptr);
    if (!printer || named.empty())
        return printer;
    ui_printer_attrs wanted{};
    wanted.mask = 0x0002;
    wanted.printer = ui_string{const_cast<char *>(named.c_str()), -1, 0};
    if (uiprs(tk, printer, &wanted)) {
        err_set_message_arg(rc, 0, named.c_str(), 1);
        err_set_message_arg(rc, 1, msg_text(rc, K25_DESNAME), 1);
        err_report_message(rc, K25_PRINTER_NAMED_BY_CANNOT_BE_SELECTED_713, nullptr);
    }
    return printer;
}

// The page as wide as the device's character cell makes the report's columns: the cell's
// width (device units of the device, the screen without a printer) in layout units (8192 an
// inch) times the columns; a batch run without a printer keeps its page. Told under RUNDEBUG
// and in the converter, when the width changed: as a message in batch, else in an alert. 0, or
// 1352 (pending) when the device has no font.
uint32_t fit_page_to_cell(run_context *rc, defobj_layout *layout, defobj_module *module, int32_t columns,
                          int32_t lines)
{
    auto *tk = static_cast<ut_context *>(rc->store_context);
    if (!tk || columns <= 0)
        return 0;
    // A run without its user interface is a batch run whatever its options say.
    const bool batch = (rc->options && rc->options->batch) || !rc->display;
    ui_surface *printer = destination_printer(rc, tk);
    if (batch && !printer)
        return 0;
    ui_font *cell = nullptr;
    int32_t width = 0;
    uint32_t e = layout_cell_font(rc, layout->page_wid, layout->page_hgt, columns, lines, printer, &cell, &width);
    ui_surface_info info{};
    info.mask = 0x40;
    if (!e && cell && width > 0 && uisfg(tk, printer, &info) == 0 && info.x_resolution > 0) {
        // The cell as finely as the printer measures it, times the columns, rounded once into
        // layout units: the cell in whole device units (7 points for 7.2 at 72 units an inch)
        // made the page too narrow for the report's columns.
        int64_t fine = uifnzAverageWidth(cell);
        if (fine <= 0)
            fine = static_cast<int64_t>(width) << 16;
        const int64_t across = fine * columns;
        const int64_t fitted =
            (across * 8192 + (static_cast<int64_t>(info.x_resolution) << 15)) / (static_cast<int64_t>(info.x_resolution) << 16);
        if (fitted > 0 && fitted != layout->page_wid) {
            layout->page_wid = static_cast<int32_t>(fitted);
            if (rc->program_type == 3 || (rc->options && rc->options->rundebug)) {
                bool present = false;
                const std::string name = module ? defmem_text(rc, module->h.name, &present) : std::string();
                err_set_message_arg(rc, 0, name.c_str(), 1);
                if (batch || !rc->dialogs || !rc->dialogs->alert) {
                    err_report_message(rc, K25_PAGE_WIDTH_OF_WAS_CHANGED_TO, nullptr);
                } else {
                    char text[513];
                    int32_t size = sizeof text;
                    err_format_message(rc, K25_PAGE_WIDTH_OF_WAS_CHANGED_TO, nullptr, 0, text, &size);
                    const int32_t buttons[3] = {10306, 0, 0};
                    rc->dialogs->alert(rc, 0, text, buttons, 1);
                }
            }
        }
    }
    if (printer)
        uiprd(tk, printer);
    return e;
}

}  // namespace

uint32_t layout_apply_page_setup(run_context *rc, defobj_layout *layout, defobj_param_form *form, int32_t unit,
                                 int32_t columns, int32_t lines, int32_t page_width, int32_t page_height,
                                 int32_t form_width, int32_t form_height, defobj_module *module)
{
    if (unit == 0)
        unit = DEFUNIT_INCH;
    if (page_width <= 0 || page_height <= 0)
        layout_default_page_size(unit, columns, lines, &page_width, &page_height);
    const int32_t old_width = layout->page_wid, old_height = layout->page_hgt;
    layout->units = static_cast<uint8_t>(unit);
    layout->page_wid = defunit_to_internal(unit, static_cast<uint32_t>(page_width), 4);
    layout->page_hgt = defunit_to_internal(unit, static_cast<uint32_t>(page_height), 4);
    if (uint32_t e = fit_page_to_cell(rc, layout, module, columns, lines))
        return e;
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
    uint32_t run_flags = 0;
    defobj_stored_int_get(rc, &layout->h, "RUN_FLAGS", &run_flags);
    if (uint32_t e = layout_reset_display_tags(rc, module, run_flags))
        return e;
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
