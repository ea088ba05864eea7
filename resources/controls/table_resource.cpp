// The table in resource files: fit columns, the columns with their titles, widths in the
// current unit, alignment and editability, and every cell in row order, under "attrs".
#include <algorithm>

#include "quorvel_controls.h"
#include "rem_ui_internal.h"
#include "resource_text.h"

namespace {

// A list under attrs made anew, so that a save over an older object leaves no stale items.
rem_node *new_list(ut_context *ctx, rem_node *attrs, const char *key)
{
    if (remnfd(ctx, attrs, key))
        remndy(ctx, attrs, key);
    return remncl(ctx, attrs, key);
}

int32_t read_columns(ut_context *ctx, rem_node *attrs, uctb_attrs *a)
{
    uint16_t count = 0;
    if (remnguw(ctx, attrs, "numcols", &count) != 0)
        return 0;
    if (count) {
        a->columns = static_cast<uctb_column *>(uiapcal(ctx, count * sizeof(uctb_column)));
        if (!a->columns)
            return 13;
    }
    a->mask |= 0x1;
    rem_node *list = remnfd(ctx, attrs, "columns");
    for (rem_node *e = list ? remnfd(ctx, list, "@first") : nullptr; e && a->column_count < count;
         e = remnfd(ctx, e, "@next")) {
        uctb_column &d = a->columns[a->column_count++];
        d.mask = 0;
        if (remnfd(ctx, e, "name")) {
            if (!uczReadText(ctx, e, "name", &d.title))
                break;
            d.mask |= 0x2;
        }
        int16_t width = 0;
        if (remgngd(ctx, e, "width", &width) == 0) {
            d.width = uint16_t(width);
            d.mask |= 0x1;
        }
        uint16_t alignment = 0;
        if (remnguw(ctx, e, "alignment", &alignment) == 0) {
            d.alignment = alignment;
            d.mask |= 0x4;
        }
        if (remngbo(ctx, e, "editable", &d.editable) == 0)
            d.mask |= 0x8;
    }
    return 0;
}

int32_t read_cells(ut_context *ctx, rem_node *attrs, uctb_attrs *a)
{
    uint16_t rows = 0;
    if (remnguw(ctx, attrs, "numrows", &rows) != 0)
        return 0;
    a->mask |= 0x2;
    rem_node *list = remnfd(ctx, attrs, "cells");
    // Every cell is saved, empty ones too, so a file of ours has a whole row of items per row;
    // a count beyond the items a file holds would only make empty rows, and is not believed.
    uint32_t items = 0;
    for (rem_node *e = list ? remnfd(ctx, list, "@first") : nullptr; e && items < uint32_t(rows) * a->column_count;
         e = remnfd(ctx, e, "@next"))
        ++items;
    if (a->column_count)
        rows = uint16_t(std::min<uint32_t>(rows, (items + a->column_count - 1) / a->column_count));
    a->row_count = rows;
    if (!rows)
        return 0;
    a->cells = uctballc(ctx, rows, a->column_count);
    if (!a->cells) {
        a->row_count = 0;
        return 13;
    }
    rem_node *e = list ? remnfd(ctx, list, "@first") : nullptr;
    for (uint32_t r = 0; r < rows && e; ++r)
        for (uint32_t c = 0; c < a->column_count && e; ++c, e = remnfd(ctx, e, "@next"))
            if (remnfd(ctx, e, "value") && !uczReadText(ctx, e, "value", &a->cells[r][c])) {
                // a text that cannot be filled ends its row: the next row starts at its first item
                for (++c; c < a->column_count && e; ++c)
                    e = remnfd(ctx, e, "@next");
                break;
            }
    return 0;
}

}  // namespace

extern "C" {

int32_t uctbrsa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    const auto *a = static_cast<const uctb_attrs *>(record);
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs)
        return 1;
    const uint32_t m = a->mask;
    if ((m & 0x4) && !remnsbo(ctx, attrs, "fitcols", a->fitcols))
        return 1;
    if (m & 0x1) {
        if (!remnsuw(ctx, attrs, "numcols", a->column_count))
            return 1;
        rem_node *list = new_list(ctx, attrs, "columns");
        if (!list)
            return 1;
        for (uint32_t c = 0; c < a->column_count; ++c) {
            const uctb_column &d = a->columns[c];
            rem_node *item = remnct(ctx, list, "@tail");
            if (!item)
                return 1;
            if ((d.mask & 0x2) && !uczWriteText(ctx, item, "name", d.title))
                return 1;
            if ((d.mask & 0x1) && !remgnsh(ctx, item, "width", int16_t(d.width)))
                return 1;
            if ((d.mask & 0x8) && !remnsbo(ctx, item, "editable", d.editable))
                return 1;
            if ((d.mask & 0x4) && !remnsuw(ctx, item, "alignment", d.alignment))
                return 1;
        }
    }
    if (m & 0x2) {
        // more rows than the unsigned word holds fail the save rather than store a count the
        // cells do not match
        if (!remnsuw(ctx, attrs, "numrows", a->row_count))
            return 1;
        rem_node *list = new_list(ctx, attrs, "cells");
        if (!list)
            return 1;
        for (uint32_t r = 0; r < a->row_count; ++r)
            for (uint32_t c = 0; c < a->column_count; ++c) {
                rem_node *item = remnct(ctx, list, "@tail");
                if (!item || !uczWriteText(ctx, item, "value", a->cells[r][c]))
                    return 1;
            }
    }
    return 0;
}

int32_t uctbrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    if (int32_t r = remugsv(ctx, view, start, path))
        return r;
    uctb_attrs a{};
    a.mask = 0x7;
    if (uctbg(ctx, view, &a) != 0)
        return 1;
    const int32_t status = uctbrsa(ctx, nullptr, &a, start, path);
    uctbf(ctx, &a);
    return status;
}

// A record whose arrays cannot be allocated is freed again and the load fails with 13.
int32_t uctbrla(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<uctb_attrs *>(record);
    rem_node *obj = remnfd(ctx, start, path);
    rem_node *attrs = obj ? remnfd(ctx, obj, "attrs") : nullptr;
    if (!attrs)
        return 1;
    *a = uctb_attrs{};
    if (remngbo(ctx, attrs, "fitcols", &a->fitcols) == 0)
        a->mask |= 0x4;
    int32_t status = read_columns(ctx, attrs, a);
    if (status == 0)
        status = read_cells(ctx, attrs, a);
    if (status) {
        uctbf(ctx, a);
        *a = uctb_attrs{};
    }
    return status;
}

int32_t uctbrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    return uczLoadView<uctb_attrs>(ctx, view, parent, start, path, uctbrla, uctbc, uctbf);
}

int32_t uctbreg(ut_context *ctx)
{
    rem_class_registration reg{};
    reg.mask = 0x77;
    reg.save_view = uctbrsv;
    reg.save_attrs = uctbrsa;
    reg.load_view = uctbrlv;
    reg.load_attrs = uctbrla;
    reg.size = int32_t(sizeof(uctb_attrs));
    reg.free_attrs = uctbf;
    return uczRegisterClass(ctx, uctbvc(ctx), reg);
}

}  // extern "C"
