// The one-group sales report the layout editor's tests lay out: a query over `sales` with the
// columns ITEM, QTY and C_TOTAL, labelled Item, Quantity and Total, and an empty layout in inches.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "definition.h"
#include "definition_store.h"

// A report of one query over `sales` with one group of three columns, its layout in inches
// and empty, written as a text definition file.
inline void write_sales_report(run_context *rc, const std::string &path)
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
    defhandle *q = make(DEFK_QUERY, "Q_SALES");
    auto *qr = static_cast<defobj_query *>(defmem_lock(rc, q));
    qr->query_text = defmem_strdup(rc, "select ITEM, QTY, C_TOTAL from sales order by item");
    const uint32_t query = qr->h.item_id;
    defmem_unlock(rc, q);
    defhandle *g = make(DEFK_GROUP, "G_SALES");
    auto *gr = static_cast<defobj_group *>(defmem_lock(rc, g));
    gr->query_id = query;
    gr->dflt_dir = 0x8001;
    const uint32_t group = gr->h.item_id;
    defmem_unlock(rc, g);
    struct column {
        const char *name, *label;
        uint8_t type;
        uint32_t width, dflt_wid;
    };
    uint16_t order = 1;
    for (const column &c : {column{"ITEM", "Item", 0, 12, 120000}, column{"QTY", "Quantity", 1, 6, 60000},
                            column{"C_TOTAL", "Total", 1, 9, 90000}}) {
        defhandle *e = make(DEFK_ELEMENT, nullptr);
        auto *el = static_cast<defobj_element *>(defmem_lock(rc, e));
        el->expr = defmem_strdup(rc, c.name);
        el->sel_order = order++;
        el->query_id = query;
        const uint32_t element = el->h.item_id;
        defmem_unlock(rc, e);
        defhandle *h = make(DEFK_COLUMN, c.name);
        auto *co = static_cast<defobj_column *>(defmem_lock(rc, h));
        co->group_id = group;
        co->data_type = c.type;
        co->width = c.width;
        co->dflt_lbl = defmem_strdup(rc, c.label);
        co->h.disp_order = static_cast<uint16_t>(co->h.item_id);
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

