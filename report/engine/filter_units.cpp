// Group filters that are program units, through the run's language environment: each such
// group's unit is compiled once the report's fields answer as bind variables, and run for
// every new record of the group as a data-model unit, in one execution context kept from the
// first record to the end of the run; its boolean keeps or drops the record.
//
// Entry points: qroenv_attach_filters, rggrp_run_filter_trigger.
#include "bridge.h"
#include "engine.h"

#include "run_model.h"

#include <algorithm>
#include <memory>

qro_report_filters::~qro_report_filters()
{
    // The units go while their session lives; after it ended they went with it.
    for (auto &[group, u] : units)
        if (rc && rc->bridge && rc->bridge->session) {
            qexec_free_trigger_record(rc, &u.run);
            if (u.owned)
                deppudestroy(rc->ca, u.unit);
        }
}

uint32_t qroenv_attach_filters(run_context *rc, rge_report *report, qro_report_filters *filters)
{
    qro_bridge *b = qro_bridge_of(rc);
    const rtm_definition *def = report->model ? report->model->def : nullptr;
    if (!b || !b->session || !def)
        return 0;
    filters->rc = rc;
    for (rge_group *g : report->groups) {
        if (g->filter_kind != 1)
            continue;
        const rtm_defobj *group = def->find(static_cast<uint32_t>(g->model->item_id));
        const rtm_defobj *source = group && group->filter_unit ? def->find(group->filter_unit) : nullptr;
        if (!source)
            continue;
        // The unit the model compiled for the group, else one compiled here.
        const rtm_model *m = report->model;
        auto ref = std::find_if(m->unit_refs.begin(), m->unit_refs.end(), [&](const auto &r) {
            return r->kind == 2 && r->code && r->unit == group->filter_unit && r->owner == g->model->name;
        });
        dep_progunit *unit = ref != m->unit_refs.end() ? static_cast<dep_progunit *>((*ref)->code) : nullptr;
        const bool owned = !unit;
        if (owned) {
            const qrounit_code_origin origin = qrounit_own_code_origin(def->definition_version, 1);
            if (uint32_t e = qrounit_compile_object_unit(rc, 2, g->model->name.c_str(), nullptr,
                                                         source->t("QROLFID_ST"), &source->code, origin, &unit))
                return e == 734 ? 1 : e;
        }
        qro_report_filters::unit &u = filters->units[g];
        u.unit = unit;
        u.owned = owned;
        u.name = source->name;
        // The columns it reads: those its compiled code refers to, else those its definition
        // keeps.
        if (!owned) {
            for (const rtm_column *c : (*ref)->reads)
                for (auto &f : report->fields)
                    if (f->column == c) {
                        u.columns.push_back(f.get());
                        break;
                    }
        } else {
            for (int32_t id : source->reads)
                for (auto &f : report->fields)
                    if (f->column && f->column->deref_id == id) {
                        u.columns.push_back(f.get());
                        break;
                    }
        }
        // The context the model made for the unit, else one made here.
        if (qro_formula_run *kept = owned ? nullptr : qroenv_unit_run(ref->get()); kept && kept->execution) {
            u.run = std::move(*kept);
            *kept = qro_formula_run{};
        } else if (uint32_t opened = qroenv_trigger_open(rc, &u.run)) {
            return opened;
        }
    }
    int32_t previous;
    return qroenv_switch_callbacks(rc, b->session, QRO_MODE_RUN, &previous);
}

int32_t rggrp_run_filter_trigger(run_context *rc, rge_report *, rge_group *group, rge_instance *instance,
                                 void *data, uint8_t *keep)
{
    *keep = 1;
    auto *filters = static_cast<qro_report_filters *>(data);
    auto at = filters->units.find(group);
    if (at == filters->units.end())
        return 0;
    qro_report_filters::unit &u = at->second;
    if (instance && !instance->filter_sources) {
        auto sources = std::make_unique<std::vector<rge_instance *>>();
        if (int32_t e = rgtrig_collect_sources(rc, u.columns, instance, sources.get()))
            return e;
        // Below a cross product a dimension's record is not the cell's to give.
        if (instance->cross_instance)
            for (rge_instance *&s : *sources)
                if (s && s->group->component >= 0)
                    s = nullptr;
        instance->filter_sources = sources.release();
    }
    // The row being filtered is in its own query's fields; a column of another query is read
    // on the record of the instance that supplies it.
    if (instance)
        for (size_t k = 0; k < instance->filter_sources->size(); ++k) {
            rge_instance *s = (*instance->filter_sources)[k];
            if (s && s->group->query != group->query && u.columns[k]->column->kind == RTM_COL_DATABASE)
                if (int32_t e = rgcors(rc, s))
                    return e;
        }
    qro_bridge *b = qro_bridge_of(rc);
    const int32_t previous = b->trigger_kind;
    b->trigger_kind = QRO_TRIGGERS_DATA;
    // The filter runs as its query's rows arrive: the summaries it reads stand where the walk
    // left them, and reading ahead for one would fetch in the middle of this fetch.
    rge_report *r = group->report;
    const uint8_t reads = r->unit_reads;
    r->unit_reads = RGU_RUNNING;
    const uint32_t e = qroenv_trigger_evaluate(rc, &u.run, u.unit, u.name.c_str(), keep);
    r->unit_reads = reads;
    b->trigger_kind = previous;
    return static_cast<int32_t>(e);
}
