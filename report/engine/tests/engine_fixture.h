// Test support of the engine: a run context that collects its messages, the query manager's
// session the run-time model is built over, a builder of the definition views the engine's
// tests run (queries with their elements, groups, columns, summaries and links), the formula
// seam that computes CF_PAY, and values as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core.h"
#include "definition.h"
#include "engine.h"
#include "ut_context.h"
#include "query_session.h"

struct EngineRun {
    run_context *rc = run_context_create(1);
    EngineRun() { rc->message_list = calpcreate(rc->ca, 0, nullptr); }
    ~EngineRun() { run_context_destroy(rc); }
    // The pending error as the run shows it, or the newest error on the common-area stack.
    std::string shown()
    {
        if (rc->pending_flags & ERR_PENDING_SET) {
            err_report_pending(rc);
            rc->pending_flags = 0;
        }
        std::string out;
        for (int32_t i = 0; i < calpnitems(rc->ca, rc->message_list); ++i)
            out += std::string(reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i))) + "\n";
        for (int32_t i = 0; i < caxernerrors(rc->ca); i++) {
            ca_error_entry *e = caxerget(rc->ca, i);
            out += std::to_string(e->code);
            for (int32_t k = 0; k < e->nparams; k++)
                out += std::string("|") + e->params[k];
            out += "\n";
        }
        return out;
    }
};

struct Definition {
    rtm_definition def;
    uint32_t next = 100;

    Definition()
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
        def.decurref_id = 1000;
    }
    rtm_defobj &obj(int32_t kind, const std::string &name) { return def.add(kind, next++, name.c_str()); }
    rtm_defobj &query(const std::string &name, const std::string &text, const std::vector<std::string> &items)
    {
        rtm_defobj &q = obj(DEFK_QUERY, name);
        q.text["QUERY_TEXT"] = text;
        def.queries.push_back(q.item_id);
        const uint32_t qid = q.item_id;
        int order = 1;
        for (const std::string &item : items) {
            rtm_defobj &e = obj(DEFK_ELEMENT, item);
            e.num["QUERYID"] = qid;
            e.num["SEL_ORDER"] = order++;
            e.text["EXPR"] = item;
            def.find(qid)->parts.push_back(e.item_id);
        }
        return *def.find(qid);
    }
    rtm_defobj &group(rtm_defobj &q, const std::string &name)
    {
        const uint32_t qid = q.item_id;
        rtm_defobj &g = obj(DEFK_GROUP, name);
        g.num["QUERY_ID"] = qid;
        rtm_defobj &query = *def.find(qid);
        if (!query.groups.empty())
            g.num["PARENT_ID"] = query.groups.back();
        query.groups.push_back(g.item_id);
        return g;
    }
    // A database column (data type 1 number, 0 character) reading the select item `expr`.
    rtm_defobj &column(rtm_defobj &g, const std::string &expr, int data_type, int width, bool brk = false)
    {
        const uint32_t gid = g.item_id;
        const rtm_defobj &q = *def.find(static_cast<uint32_t>(g.n("QUERY_ID")));
        uint32_t element = 0;
        for (uint32_t e : q.parts)
            if (def.find(e)->text["EXPR"] == expr)
                element = e;
        rtm_defobj &c = obj(DEFK_COLUMN, expr);
        c.num = {{"GROUP_ID", gid}, {"SOURCE", 0}, {"SOURCE_ID", element}, {"DATA_TYPE", data_type},
                 {"WIDTH", width}, {"FLAGS", brk ? 1 : 0}, {"FILE_TYPE", 1}};
        def.find(gid)->parts.push_back(c.item_id);
        return *def.find(c.item_id);
    }
    // A summary of `source` owned by group `g` (the report with g null), restarting at `reset`
    // (a group's id, or 1 the report).
    rtm_defobj &summary(rtm_defobj *g, const std::string &name, uint32_t source, int op, uint32_t reset)
    {
        const uint32_t gid = g ? g->item_id : 1;
        rtm_defobj &c = obj(DEFK_COLUMN, name);
        c.num = {{"GROUP_ID", gid}, {"SOURCE", 1}, {"SOURCE_ID", source}, {"OPERATOR", op}, {"RESET_ID", reset},
                 {"DATA_TYPE", 1}, {"WIDTH", 40}, {"FILE_TYPE", 1}};
        if (g)
            def.find(gid)->parts.push_back(c.item_id);
        else
            def.report_columns.push_back(c.item_id);
        return *def.find(c.item_id);
    }
    // A formula program unit reading columns by their reference ids (DEREF_ID).
    rtm_defobj &unit(const std::string &name, std::vector<int32_t> reads)
    {
        rtm_defobj &u = obj(DEFK_PROGRAM_UNIT, name);
        u.num["TYPE"] = 4;
        u.reads = reads;
        return u;
    }
    // A formula column of group `g` (the report with g null) computed by a program unit.
    rtm_defobj &formula(rtm_defobj *g, const std::string &name, uint32_t unit_id, int32_t deref)
    {
        const uint32_t gid = g ? g->item_id : 1;
        rtm_defobj &c = obj(DEFK_COLUMN, name);
        c.num = {{"GROUP_ID", gid}, {"SOURCE", 1}, {"FLAGS", 0x10}, {"DATA_TYPE", 1}, {"WIDTH", 22},
                 {"FILE_TYPE", 1}, {"DEREF_ID", deref}};
        c.formula_unit = unit_id;
        if (g)
            def.find(gid)->parts.push_back(c.item_id);
        else
            def.report_columns.push_back(c.item_id);
        return *def.find(c.item_id);
    }
    rtm_defobj &formula(rtm_defobj &g, const std::string &name, uint32_t unit_id, int32_t deref)
    {
        return formula(&g, name, unit_id, deref);
    }
    void link(const rtm_defobj &parent, const rtm_defobj &pcol, const rtm_defobj &child, const rtm_defobj &ccol)
    {
        rtm_defobj &l = obj(DEFK_LINK, "");
        l.num = {{"PARENT_ID", parent.item_id}, {"P_COLUMN", pcol.item_id}, {"CHILD_ID", child.item_id},
                 {"C_COLUMN", ccol.item_id}, {"OPERATOR", 0x02}, {"CLAUSE", 0x01}};
        def.links.push_back(l.item_id);
    }
};

using QueryManager = rtm_query_session;

// A decimal text in the core library's default form, so that "1234.50" and "1234.5" agree.
inline std::string canonical(const std::string &text)
{
    if (text.empty() || text == "<null>")
        return "";
    uint8_t v[CORE_NUMBER_SIZE];
    size_t n = 0, used = 0;
    if (core_text_to_number(text.data(), text.size(), v, &n, &used))
        return "bad:" + text;
    char buffer[100];
    const int k = core_number_to_text(v, n, buffer);
    return std::string(buffer + 100 - k, static_cast<size_t>(k));
}

// The formula CF_PAY as the language environment would run it, salary + nvl(bonus, 0), over
// the columns named here. The language bridge that runs the formula's Quarro code is not in
// the engine yet; until it is, the run hands the engine this computation.
struct PayFormula {
    const char *salary, *bonus;
};
inline int32_t pay_formula(run_context *, rge_report *r, rge_cache_field *field, void *data)
{
    const auto *names = static_cast<const PayFormula *>(data);
    rge_cache_field *sal = rge_find_field(r, names->salary), *bonus = rge_find_field(r, names->bonus);
    if (field->column->name != "CF_PAY" || sal->binding.indicator != 0)
        return 0;
    uint8_t zero[CORE_NUMBER_SIZE];
    size_t zero_length = 0;
    core_number_from_int32(0, zero, &zero_length);
    const bool no_bonus = bonus->binding.indicator != 0;
    size_t n = 0;
    if (int e = core_number_add(sal->buffer.data(), sal->binding.value_length, no_bonus ? zero : bonus->buffer.data(),
                                no_bonus ? zero_length : bonus->binding.value_length, field->buffer.data(), &n))
        return e;
    field->binding.value_length = static_cast<uint32_t>(n);
    field->binding.indicator = 0;
    return 0;
}

// A column's value for the instance as text (the report's value with no instance).
inline std::string text(rge_report *r, const char *name, rge_instance *at)
{
    rge_cache_field *f = rge_find_field(r, name);
    EXPECT_NE(f, nullptr) << name;
    if (!f)
        return "?";
    std::vector<uint8_t> v;
    uint8_t null = 0;
    EXPECT_EQ(rgcol_get_value(r->rc, r, f, at, &v, &null), 0);
    return rge_value_text(f, v, null);
}
