// Buttons on a page: the file-name, column or program-unit source kept in a button's output
// and the button's graphic object, a text of the formatter's class ymbly that carries the
// button part.
#include <cstdio>
#include <cstring>
#include <string>

#include "buttons.h"
#include "ca_context.h"
#include "graphics_classes.h"
#include "run_context.h"

namespace {

// Both top bits must be set for a failure, so a non-zero status such as 0x80000000 still counts as
// success.
bool failed(vg_status s)
{
    return s >= 0xC0000000u;
}

void put16(uint8_t *p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// Copied bytewise because the offsets in the part need not be aligned: a unit's first column id
// lies at 10, which is no multiple of 4.
void put32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

}  // namespace

// The length is tested before the part is touched, so a refused name leaves the output's earlier
// contents as they were.
uint32_t button_store_file_name(run_context *rc, button_output *out, uint16_t action, const char *name,
                                uint32_t length)
{
    if (length > BUTTON_LONGEST_FILE_NAME) {
        // The name comes with a length and may lack a terminator; the copy supplies the one that
        // c_str() needs.
        std::string value(name, length);
        char limit[12];
        std::snprintf(limit, sizeof limit, "%d", int(BUTTON_LONGEST_FILE_NAME));
        caxer2push(rc->ca, BUTTON_FILE_NAME_TOO_LONG, value.c_str(), limit);
        return BUTTON_FILE_NAME_TOO_LONG;
    }
    // The longest name ends at byte 4 + 512 = 516 of 528, so clearing first leaves at least 12
    // zero bytes behind it to terminate it.
    std::memset(out->part, 0, sizeof out->part);
    put16(out->part, action);
    put16(out->part + 2, BUTTON_SOURCE_FILE_NAME);
    std::memcpy(out->part + 4, name, length);
    return 0;
}

void button_store_column(button_output *out, uint16_t action, int32_t column, uint8_t value_type, uint8_t names_file)
{
    std::memset(out->part, 0, sizeof out->part);
    put16(out->part, action);
    put16(out->part + 2, BUTTON_SOURCE_VALUE);
    put32(out->part + 4, uint32_t(column));
    out->part[8] = value_type;
    out->part[9] = names_file ? 1 : 0;
}

void button_store_unit(button_output *out, uint32_t unit, const int32_t *columns, uint16_t count)
{
    std::memset(out->part, 0, sizeof out->part);
    // Columns beyond (528 - 10) / 4 = 129 are dropped without a message. The reduced count is the
    // one stored, so it matches the ids that follow, the last of which ends at byte 10 + 4 * 129 =
    // 526.
    if (count > BUTTON_MOST_UNIT_COLUMNS)
        count = BUTTON_MOST_UNIT_COLUMNS;
    put16(out->part, BUTTON_ACTION_TRIGGER);
    put16(out->part + 2, BUTTON_SOURCE_FILE_NAME);
    put32(out->part + 4, unit);
    put16(out->part + 8, count);
    for (uint16_t k = 0; k < count; ++k)
        put32(out->part + 10 + 4 * k, uint32_t(columns[k]));
}

uint32_t button_build_object(run_context *rc, const button_output *button, const gob_look *look, const vg_rect *box,
                             vg_object **out, vg_context *ctx)
{
    *out = nullptr;
    vgot_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = FMT_CLASS_YMBLY;
    r.header.mask = 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80;
    r.header.line_width = look->pen_width;
    r.header.edge_colour = look->line_fore;
    r.header.edge_background = look->line_back;
    r.header.edge_pattern = look->line_pattern;
    r.header.fill_colour = look->fill_fore;
    r.header.fill_background = look->fill_back;
    r.header.fill_pattern = look->fill_pattern;
    // Lines, anchor, line count, wrap box and hidden text; and the wrap flag with top
    // alignment, without which the text would take its label's size and stand on its anchor,
    // a box-height above the button.
    r.mask = 16907 | 0x100 | 0x20;
    r.wrap = 1;
    r.valign = 8;
    // An absent or empty label skips the split: the status stays 0, the record keeps no lines, and
    // the object is still created.
    vg_status s = 0;
    if (button->label && *button->label)
        s = vgottc(ctx, button->label, button->label_font, nullptr, 0, &r.lines, &r.line_count);
    r.anchor = {box->x, box->y};
    r.wrap_width = box->width;
    r.wrap_height = box->height;
    r.text_hidden = button->iconic ? 1 : 0;
    vg_object *o = nullptr;
    if (!failed(s))
        s = ctx->util.classes[FMT_CLASS_YMBLY].cr(ctx, &o, &r);
    // The split lines belong to this call and are released whether or not the object was created.
    if (r.lines)
        vgotcf(ctx, &r);
    if (failed(s) || !o) {
        // An object left by a failed creation is deleted here; the caller then finds null in *out.
        if (o) {
            caxersavestack(rc->ca);
            ctx->util.classes[FMT_CLASS_YMBLY].de(ctx, o);
            caxerrestorestack(rc->ca);
        }
        caxer0push(rc->ca, GOB_GRAPHICS_FAILURE);
        return GOB_GRAPHICS_FAILURE;
    }
    auto *y = reinterpret_cast<ymbly_object *>(o);
    // The record has no place for the button part, so it goes straight into the finished object.
    std::memcpy(y->block, button->part, sizeof y->block);
    y->flag = button->iconic ? 1 : 0;
    *out = o;
    return 0;
}
