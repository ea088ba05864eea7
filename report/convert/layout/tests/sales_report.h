// The reports the layout editor's tests lay out: one query over `sales` with the columns ITEM,
// QTY and C_TOTAL labelled Item, Quantity and Total in one group, or a department report whose
// break group G_DEPT (DNAME) holds the employees' group G_EMP (ENAME, SAL); each with an empty
// layout in inches.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "definition.h"
#include "definition_store.h"

struct report_column {
    const char *name, *label;
    uint8_t type;
    uint32_t width, dflt_wid;
    int32_t group;  // index into the report's groups
};

// A report of one query over `table` with the groups (name and parent index, -1 for none, all
// printed down) and columns given, its layout in inches and empty, written as a text
// definition file.
inline void write_layout_report(run_context *rc, const std::string &path, const char *table,
                                const std::vector<std::pair<const char *, int32_t>> &groups,
                                const std::vector<report_column> &columns)
{
    defhandle *module = defmod_new(rc, "SALES", 1, DEFUNIT_INCH);
    auto make = [&](int32_t kind, const char *name) {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        if (name) {
            static_cast<defobj_header *>(defmem_lock(rc, h))->name = defmem_strdup(rc, name);
            defmem_unlock(rc, h);
        }
        return h;
    };
    std::string select = "select";
    for (size_t i = 0; i < columns.size(); ++i)
        select += std::string(i ? ", " : " ") + columns[i].name;
    select += std::string(" from ") + table + " order by " + columns[0].name;
    defhandle *q = make(DEFK_QUERY, "Q_SALES");
    auto *qr = static_cast<defobj_query *>(defmem_lock(rc, q));
    qr->query_text = defmem_strdup(rc, select.c_str());
    const uint32_t query = qr->h.item_id;
    defmem_unlock(rc, q);
    std::vector<uint32_t> group_ids;
    for (auto [name, parent] : groups) {
        defhandle *g = make(DEFK_GROUP, name);
        auto *gr = static_cast<defobj_group *>(defmem_lock(rc, g));
        gr->query_id = query;
        gr->parent_id = parent < 0 ? 0 : group_ids[size_t(parent)];
        gr->dflt_dir = 0x8001;
        group_ids.push_back(gr->h.item_id);
        defmem_unlock(rc, g);
    }
    uint16_t order = 1;
    for (const report_column &c : columns) {
        defhandle *e = make(DEFK_ELEMENT, nullptr);
        auto *el = static_cast<defobj_element *>(defmem_lock(rc, e));
        el->expr = defmem_strdup(rc, c.name);
        el->sel_order = order++;
        el->query_id = query;
        const uint32_t element = el->h.item_id;
        defmem_unlock(rc, e);
        defhandle *h = make(DEFK_COLUMN, c.name);
        auto *co = static_cast<defobj_column *>(defmem_lock(rc, h));
        co->group_id = group_ids[size_t(c.group)];
        co->data_type = c.type;
        co->width = c.width;
        co->dflt_lbl = defmem_strdup(rc, c.label);
        co->h.disp_order = static_cast<uint16_t>(co->h.item_id);
        // A group that holds another breaks on its columns.
        for (auto [name, parent] : groups)
            if (parent == c.group)
                co->flags |= 1;
        for (auto [name, value] : std::initializer_list<std::pair<const char *, uint32_t>>{
                 {"SOURCE_ID", element}, {"FILE_TYPE", 1}, {"DFLT_WID", c.dflt_wid}, {"DFLT_HGT", 10000},
                 {"PRECISION", c.type == 1 ? 7u : 0u}, {"SCALE", c.type == 1 ? 2u : 0u}})
            defobj_stored_int_set(rc, &co->h, name, value);
        defmem_unlock(rc, h);
    }
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    l->units = DEFUNIT_INCH;
    l->page_wid = 8192 * 17 / 2;
    l->page_hgt = 8192 * 11;
    l->body_wid = 8192 * 15 / 2;
    l->body_hgt = 8192 * 10;
    l->x_panels = l->y_panels = 1;
    defobj_stored_int_set(rc, &l->h, "CHAR_WID", 80);
    defobj_stored_int_set(rc, &l->h, "CHAR_HGT", 66);
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);
    defmod_save(rc, module, DEFDB_TEXT_FILE, path.c_str());
    defmod_free(rc, module);
}

inline void write_sales_report(run_context *rc, const std::string &path)
{
    write_layout_report(rc, path, "sales", {{"G_SALES", -1}},
                        {{"ITEM", "Item", 0, 12, 120000, 0}, {"QTY", "Quantity", 1, 6, 60000, 0},
                         {"C_TOTAL", "Total", 1, 9, 90000, 0}});
}

// Departments with their employees: DNAME breaks, ENAME and SAL repeat inside it.
inline void write_department_report(run_context *rc, const std::string &path)
{
    write_layout_report(rc, path, "emp", {{"G_DEPT", -1}, {"G_EMP", 0}},
                        {{"DNAME", "Dname", 0, 12, 120000, 0}, {"ENAME", "Ename", 0, 10, 100000, 1},
                         {"SAL", "Sal", 1, 9, 90000, 1}});
}
