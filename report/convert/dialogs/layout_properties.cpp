// The property pages of a layout object: each item bound to a numbered property, read when
// the page opens and, when OK or Apply is pressed, every item checked first and only then
// every property written back, with the notices the layout and the data model listen for.
//
// Entry points: lh_object_dialog_open, lh_object_dialog_apply.
//
// An empty widow item stands for 1 and an empty records-per-page item for no limit (-1), as
// the page shows them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dmd_dialogs.h"

#include "converter.h"
#include "definition.h"
#include "run_context.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbsh.h"

namespace {

template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

bool failed(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

std::string trimmed(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The page of each layout class: its resource, title message and the property of each item.
struct page {
    int32_t first_class, last_class;
    const char *resource;
    int32_t title;
    std::vector<int32_t> properties;
};
const std::vector<page> &pages()
{
    static const std::vector<page> table{
        {11, 11, "ymbwlm", 22325, {0, 11, 12, 13, 14, 15, 16, 17, 18}},
        {12, 12, "ymbwlr", 22326, {0, 301, 302, 303, 304, 23, 300, 305, 11, 12, 13, 14, 15, 16, 17, 18}},
        {13, 13, "ymbwlf", 22327, {0, 23, 402, 400, 401, 11, 12, 13, 14, 15, 16, 17, 18}},
        {17, 17, "ymbwle", 22328, {0, 500, 23, 502, 11, 12, 13, 14, 15, 16, 17, 18}},
        {18, 18, "ymbwlh", 22336, {0, 700, 701, 702, 11, 12, 13, 14, 15, 16, 17, 18}},
        {19, 19, "ymbwly", 22337, {0, 800, 801, 802, 805, 803, 804, 806, 807, 13, 14, 15, 16, 17, 18}},
        {3, 9, "ymbwlb", 22328, {0, 23, 11, 12, 13, 14, 15, 16, 17, 18}},
        {20, 20, "ymbwlb", 22328, {0, 23, 11, 12, 13, 14, 15, 16, 17, 18}},
    };
    return table;
}

bool is_text(int32_t p)
{
    static const int32_t texts[] = {0, 23, 302, 303, 304, 401, 500, 700, 701, 803, 807};
    return std::find(std::begin(texts), std::end(texts), p) != std::end(texts);
}
bool is_stored_text(int32_t p) { return p == 0 || p == 401 || p == 500 || p == 700 || p == 701 || p == 803 || p == 807; }
bool is_sixteen_bit(int32_t p) { return p == 23 || p == 301 || p == 304; }
bool is_list_id(int32_t p) { return p == 300 || p == 400 || p == 702 || p == 805; }

// The largest spacing of the layout's units, in ten-thousandths of the unit.
int32_t max_spacing(int32_t units)
{
    static const int32_t maximum[] = {4194304, 5120000, 13128205, 0, 368640000};
    return units >= 0 && units <= 4 ? maximum[units] : 0;
}

int32_t layout_units(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    defhandle *layout = m ? m->layout : nullptr;
    defmem_unlock(rc, module);
    if (!layout)
        return 1;
    const int32_t units = lock<defobj_layout>(rc, layout)->units;
    defmem_unlock(rc, layout);
    return units;
}

// An object of the module that is still there: not detached, deleted or temporary.
bool exists(run_context *rc, defhandle *module, uint32_t id)
{
    defhandle *object = defobj_find_by_id(rc, module, id);
    if (!object)
        return false;
    auto *h = lock<defobj_header>(rc, object);
    const bool alive = h && !(h->state & (DEFS_DETACHED | DEFS_EXCLUDED));
    defmem_unlock(rc, object);
    return alive;
}

void refuse(run_context *rc, lh_object_dialog_data *data, size_t item, uint32_t message)
{
    data->focus_item = static_cast<int32_t>(item);
    if (message && !failed(rc))
        err_set_pending(rc, ERR_KIND_REPORT, message);
}

}  // namespace

int32_t lh_object_dialog_open(run_context *rc, defhandle *definition, int32_t layout_class, lh_object_dialog_data *data)
{
    *data = lh_object_dialog_data{};
    data->definition = definition;
    data->layout_class = layout_class;
    const page *chosen = nullptr;
    for (const page &p : pages())
        if (layout_class >= p.first_class && layout_class <= p.last_class)
            chosen = &p;
    if (!chosen || !definition || !rc->current_module)
        return 0;
    data->resource = chosen->resource;
    data->title = chosen->title;
    data->units = layout_units(rc, rc->current_module);
    data->decimals = data->units == 3 ? 0 : 4;
    for (int32_t p : chosen->properties) {
        lh_property_item item;
        item.property = p;
        if (is_stored_text(p)) {
            char *text = nullptr;
            if (!dlg_get_object_property(rc, definition, p, &text))
                return 0;
            item.text = text ? text : "";
            rmem_free(rc, text);
        } else if (is_sixteen_bit(p)) {
            int16_t value = 0;
            if (!dlg_get_object_property(rc, definition, p, &value))
                return 0;
            item.value = value;
        } else {
            int32_t value = 0;
            if (!dlg_get_object_property(rc, definition, p, &value))
                return 0;
            item.value = value;
        }
        char number[32] = "";
        if (p == 23 && item.value != 1)
            std::snprintf(number, sizeof number, "%d", item.value);
        if (p == 304 && item.value != -1)
            std::snprintf(number, sizeof number, "%d", item.value);
        if (p == 302 || p == 303)
            util_format_fixed_decimal(number, static_cast<uint32_t>(item.value), data->decimals);
        if (p == 23 || p == 302 || p == 303 || p == 304)
            item.text = number;
        data->items.push_back(item);
    }
    return 1;
}

int32_t lh_object_dialog_apply(run_context *rc, lh_object_dialog_data *data)
{
    defhandle *module = rc->current_module;
    defhandle *object = data->definition;
    if (!module || !object)
        return 0;
    data->focus_item = -1;
    uint16_t widows = 1;
    int32_t records = -1, spacing_y = 0, spacing_x = 0;
    const int32_t button_source = [&] {
        for (const lh_property_item &i : data->items)
            if (i.property >= 800 && i.property <= 802 && i.value)
                return i.property;
        return 0;
    }();
    // First pass: every item checked; nothing is written before all pass.
    for (size_t n = 0; n < data->items.size(); ++n) {
        lh_property_item &item = data->items[n];
        const int32_t p = item.property;
        if (is_list_id(p) && p != 702) {
            // A chosen object must still be there; a built-in source (below 100) always is.
            const bool needed = p != 805 || button_source == 800;
            const bool found = item.value != 0 && (item.value < 100 || exists(rc, module, static_cast<uint32_t>(item.value)));
            if (needed && !found) {
                refuse(rc, data, n, p == 400 ? 640 : p == 300 ? 650 : 660);
                return 0;
            }
            continue;
        }
        if (!is_text(p))
            continue;
        item.text = trimmed(item.text);
        const char *text = item.text.c_str();
        switch (p) {
        case 0: {
            int32_t message = 0;
            if (!defname_is_valid(rc, text, data->title, &message)) {
                refuse(rc, data, n, static_cast<uint32_t>(message));
                return 0;
            }
            ca_list *names = defobj_get_child_list(rc, module, 4);
            if (names && !conv_search_object_list(rc, names, object, text, 10554)) {
                refuse(rc, data, n, 0);
                return 0;
            }
            break;
        }
        case 23:
            if (*text && !fe_parse_ushort_in_range(rc, text, &widows, 1, 32767)) {
                refuse(rc, data, n, 0);
                return 0;
            }
            break;
        case 302:
        case 303:
            if (!fe_parse_measure_in_range(rc, text, p == 302 ? &spacing_y : &spacing_x, data->decimals, 0,
                                           max_spacing(data->units))) {
                refuse(rc, data, n, 0);
                return 0;
            }
            break;
        case 304: {
            uint16_t limit = 0;
            if (*text && !fe_parse_ushort_in_range(rc, text, &limit, 1, 32767)) {
                refuse(rc, data, n, 0);
                return 0;
            }
            records = *text ? limit : -1;
            break;
        }
        case 803:
            if (button_source == 801 && !*text) {
                refuse(rc, data, n, 661);
                return 0;
            }
            break;
        }
    }
    // A graphics document that reads a query needs its group and a column passed to it; one
    // that reads none has no use for either, and drops a group with nothing passed.
    if (data->column_map) {
        bool passed = false;
        for (const lh_column_map_row &row : data->column_map->rows)
            passed = passed || (!row.deleted && row.passed1);
        size_t query = data->items.size(), group = data->items.size();
        for (size_t n = 0; n < data->items.size(); ++n) {
            if (data->items[n].property == 701)
                query = n;
            if (data->items[n].property == 702)
                group = n;
        }
        if (query < data->items.size() && group < data->items.size()) {
            lh_property_item &chosen = data->items[group];
            const bool has_group = chosen.value != 0 && exists(rc, module, static_cast<uint32_t>(chosen.value));
            if (!trimmed(data->items[query].text).empty()) {
                if (!has_group) {
                    refuse(rc, data, group, 650);
                    return 0;
                }
                if (!passed) {
                    refuse(rc, data, query, 3105);
                    return 0;
                }
            } else if (chosen.value != 0 || passed) {
                err_set_pending(rc, ERR_KIND_REPORT, 3106);
                err_report_pending(rc);
                rc->pending_flags = 0;
                if (!passed)
                    chosen.value = 0;
            }
        }
    }
    // Second pass: the values written in page order.
    data->layout_affected = false;
    for (const lh_property_item &item : data->items) {
        const int32_t p = item.property;
        intptr_t value = item.value;
        if (p < 0)
            continue;
        if (is_stored_text(p))
            value = reinterpret_cast<intptr_t>(item.text.c_str());
        else if (p == 23)
            value = widows;
        else if (p == 302)
            value = spacing_y;
        else if (p == 303)
            value = spacing_x;
        else if (p == 304)
            value = records;
        if (p == 13 && !data->print_on_changed)
            continue;
        if (p == 11 || p == 12 || p == 301) {
            int32_t old = 0;
            if (p == 301) {
                int16_t old16 = 0;
                dlg_get_object_property(rc, object, p, &old16);
                old = old16;
            } else {
                dlg_get_object_property(rc, object, p, &old);
            }
            // A change between shrinking and not shrinking moves what follows.
            if (p == 301 ? old != item.value : ((old == 0 || old == 2) != (item.value == 0 || item.value == 2)))
                data->layout_affected = true;
        }
        if (!dlg_set_object_property(rc, object, p, value))
            return 0;
    }
    // A graphics document's columns passed to its chart, as the grid shows them.
    if (data->column_map && !lh_column_map_store(rc, data->column_map))
        return 0;
    // The report's and the data model's listeners hear of the change; the whole layout when
    // the change moves other objects.
    if (rc->ui_shell && rc->ui_shell->listeners) {
        shell_listeners_fire(rc, rc->ui_shell->listeners, lock<defobj_header>(rc, object)->kind, object);
        defmem_unlock(rc, object);
        if (data->layout_affected)
            shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_LAYOUT, nullptr);
    }
    return failed(rc) ? 0 : 1;
}
