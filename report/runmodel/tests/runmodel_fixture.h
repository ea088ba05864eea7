// Test support of the run-time model: a run context that collects its messages, and a small
// builder of definition views (a query with its elements, groups and columns, links and
// layout objects) with the stored column names the run reads.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definition.h"
#include "run_context.h"
#include "run_model.h"

struct ModelRun {
    run_context *rc = run_context_create(1);
    ModelRun() { rc->message_list = calpcreate(rc->ca, 0, nullptr); }
    ~ModelRun() { run_context_destroy(rc); }
    // Every message the run has shown, one a line.
    std::string messages() const
    {
        std::string out;
        for (int32_t i = 0; i < calpnitems(rc->ca, rc->message_list); ++i)
            out += std::string(reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i))) + "\n";
        return out;
    }
    // The pending error as the run shows it.
    std::string shown()
    {
        if (!(rc->pending_flags & ERR_PENDING_SET))
            return "";
        err_report_pending(rc);
        rc->pending_flags = 0;
        const int32_t n = calpnitems(rc->ca, rc->message_list);
        return n ? reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, n - 1)) : "";
    }
};

struct DefBuilder {
    rtm_definition def;
    uint32_t next = 100;

    DefBuilder()
    {
        rtm_layout_view &l = def.layout;
        l.units = DEFUNIT_INCH;
        l.page_wid = 8 * 8192;
        l.page_hgt = 11 * 8192;
        l.body_wid = 7 * 8192;
        l.body_hgt = 10 * 8192;
        l.print_wid = l.page_wid;
        l.print_hgt = l.page_hgt;
        l.panel_origins = {{0, 0}};
        // The data model's next reference id, above every id a column holds.
        def.decurref_id = 1000;
    }
    rtm_defobj &obj(int32_t kind, const std::string &name)
    {
        rtm_defobj &o = def.add(kind, next++, name.c_str());
        return o;
    }
    // A query with one element per select item ("EXPR" and SEL_ORDER from 1).
    rtm_defobj &query(const std::string &name, const std::string &text, const std::vector<std::string> &items)
    {
        rtm_defobj &q = obj(DEFK_QUERY, name);
        q.text["QUERY_TEXT"] = text;
        def.queries.push_back(q.item_id);
        int order = 1;
        for (const std::string &item : items) {
            rtm_defobj &e = obj(DEFK_ELEMENT, item);
            e.num["QUERYID"] = q.item_id;
            e.num["SEL_ORDER"] = order++;
            e.text["EXPR"] = item;
            def.find(q.item_id)->parts.push_back(e.item_id);
        }
        return *def.find(q.item_id);
    }
    uint32_t element(const rtm_defobj &q, const std::string &expr)
    {
        for (uint32_t e : q.parts)
            if (def.find(e)->text["EXPR"] == expr)
                return e;
        return 0;
    }
    rtm_defobj &group(rtm_defobj &q, const std::string &name, int32_t x = 0, int32_t y = 0)
    {
        const uint32_t qid = q.item_id;
        rtm_defobj &g = obj(DEFK_GROUP, name);
        g.num["QUERY_ID"] = qid;
        g.num["X"] = x;
        g.num["Y"] = y;
        rtm_defobj &query = *def.find(qid);
        if (!query.groups.empty())
            g.num["PARENT_ID"] = query.groups.back();
        query.groups.push_back(g.item_id);
        return g;
    }
    rtm_defobj &cross_group(const std::string &name)
    {
        rtm_defobj &g = obj(DEFK_GROUP, name);
        g.num["CROSS_PROD"] = 1;
        def.xprod_groups.push_back(g.item_id);
        return g;
    }
    // A database column of a group reading the query's select item `expr`.
    rtm_defobj &db_column(rtm_defobj &g, const std::string &expr, int data_type = 1, int width = 10, bool brk = false)
    {
        const uint32_t gid = g.item_id;
        const rtm_defobj &q = *def.find(static_cast<uint32_t>(g.n("QUERY_ID")));
        const uint32_t e = element(q, expr);
        rtm_defobj &c = obj(DEFK_COLUMN, expr);
        c.num = {{"GROUP_ID", gid}, {"SOURCE", 0}, {"SOURCE_ID", e}, {"DATA_TYPE", data_type}, {"WIDTH", width},
                 {"FLAGS", brk ? 1 : 0}, {"FILE_TYPE", 1}};
        def.find(gid)->parts.push_back(c.item_id);
        return *def.find(c.item_id);
    }
    // A summary (SOURCE 1) of `source` in group `g` (or at the report level with g null).
    rtm_defobj &summary(rtm_defobj *g, const std::string &name, uint32_t source, int op, int reset, int data_type = 1)
    {
        const uint32_t gid = g ? g->item_id : 1;
        rtm_defobj &c = obj(DEFK_COLUMN, name);
        c.num = {{"GROUP_ID", gid}, {"SOURCE", 1}, {"SOURCE_ID", source}, {"OPERATOR", op}, {"RESET_ID", reset},
                 {"DATA_TYPE", data_type}, {"WIDTH", 10}, {"FILE_TYPE", 1}};
        if (g)
            def.find(gid)->parts.push_back(c.item_id);
        else
            def.report_columns.push_back(c.item_id);
        return *def.find(c.item_id);
    }
    // A program unit of a unit type; reads and assigns are reference ids (DEREF_ID).
    rtm_defobj &unit(const std::string &name, int type, std::vector<int32_t> reads = {}, std::vector<int32_t> assigns = {})
    {
        rtm_defobj &u = obj(DEFK_PROGRAM_UNIT, name);
        u.num["TYPE"] = type;
        u.reads = reads;
        u.assigns = assigns;
        return u;
    }
    // A formula column computed by a program unit (SOURCE 1, FLAGS 0x10).
    rtm_defobj &formula(rtm_defobj *g, const std::string &name, uint32_t unit_id, int32_t deref)
    {
        const uint32_t gid = g ? g->item_id : 1;
        rtm_defobj &c = obj(DEFK_COLUMN, name);
        c.num = {{"GROUP_ID", gid}, {"SOURCE", 1}, {"FLAGS", 0x10}, {"DATA_TYPE", 1}, {"WIDTH", 10},
                 {"FILE_TYPE", 1}, {"DEREF_ID", deref}};
        c.formula_unit = unit_id;
        if (g)
            def.find(gid)->parts.push_back(c.item_id);
        else
            def.report_columns.push_back(c.item_id);
        return *def.find(c.item_id);
    }
    rtm_defobj &link(const rtm_defobj &parent, const rtm_defobj &pcol, const rtm_defobj &child, const rtm_defobj &ccol,
                     int op = 0x02, int clause = 0x01)
    {
        rtm_defobj &l = obj(DEFK_LINK, "");
        l.num = {{"PARENT_ID", parent.item_id}, {"P_COLUMN", pcol.item_id}, {"CHILD_ID", child.item_id},
                 {"C_COLUMN", ccol.item_id}, {"OPERATOR", op}, {"CLAUSE", clause}};
        def.links.push_back(l.item_id);
        return l;
    }
    // A layout object of a kind with its box, put into the layout list of its kind.
    rtm_defobj &layout(int32_t kind, const std::string &name, int32_t x, int32_t y, int32_t wd, int32_t ht)
    {
        rtm_defobj &o = obj(kind, name);
        o.num = {{"X", x}, {"Y", y}, {"WD", wd}, {"HT", ht}};
        std::vector<uint32_t> *list = kind == DEFK_FRAME        ? &def.frames
                                      : kind == DEFK_FIELD      ? &def.fields
                                      : kind == DEFK_BOILERPLATE ? &def.boilerplate
                                      : kind == DEFK_MATRIX     ? &def.matrices
                                      : kind == DEFK_GRAPHICS   ? &def.graphics
                                      : kind == DEFK_BUTTON     ? &def.buttons
                                                                : &def.anchors;
        list->push_back(o.item_id);
        if (kind != DEFK_ANCHOR) {
            def.layout_objects.push_back(o.item_id);
            o.num["DISP_ORDER"] = static_cast<int64_t>(def.layout_objects.size());
        }
        return o;
    }
    // A one-query report: EMP rows in G_EMP.
    void emp_report()
    {
        rtm_defobj &q = query("Q_EMP", "select deptno, ename, sal from emp", {"deptno", "ename", "sal"});
        rtm_defobj &g = group(q, "G_EMP");
        db_column(g, "deptno");
        db_column(g, "ename", 0, 10);
        db_column(g, "sal");
    }
};
