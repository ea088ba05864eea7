// The engine's run-time report built over the run-time model: one data cache thread per
// query holding the query's record columns (and copies of the parent columns it links on),
// keyed by the query's sort keys level by level; one cache field per non-parameter column;
// the run-time queries and groups as run-time objects; group and query instances.
#include <algorithm>
#include <cstring>
#include <functional>

#include "engine.h"

uint32_t rge_field_width(const rtm_column *column)
{
    return std::max<uint32_t>({column->width, column->buffer_size, 22u});
}

namespace {

uint8_t cache_type(uint8_t value_type)
{
    switch (value_type) {
    case 2: return CADC_NUMBER;
    case 12: return CADC_DATE;
    default: return CADC_CHAR;
    }
}

// Sizes a cache field's buffer and binds it for the cache.
void bind_field(rge_cache_field &f, const rtm_column *c)
{
    const uint32_t width = rge_field_width(c);
    f.buffer.assign(width + 1, 0);
    f.binding.type = cache_type(c->value_type);
    f.binding.name = c->name.c_str();
    f.binding.max_length = width;
    f.binding.value = f.buffer.data();
    f.binding.indicator = -1;
}

// The cache field operator of a summary's or formula's computation kind.
uint8_t operator_of(const rtm_model &model, const rtm_column *c)
{
    if (c->computation < 0 || (!rge_is_summary(c) && c->kind != RTM_COL_FORMULA))
        return RGO_COPY;
    return model.computations[static_cast<size_t>(c->computation)].kind;
}

// The cross-product query whose dimension this query's first group is, among those made so far.
rge_query *cross_query_of(rge_report *r, const rtm_query *mq)
{
    const rtm_group *g = mq->first_group;
    if (mq->kind != RTO_QUERY || !g || !g->cross || g->parent != g->cross || !g->cross->query ||
        g->cross->query->kind != RTO_CROSS_QUERY)
        return nullptr;
    for (rge_query *q : r->queries)
        if (q->model == g->cross->query)
            return q;
    return nullptr;
}

int32_t make(rge_report *r, uint16_t type, ru_object **out)
{
    if (int32_t e = ruonew(r->rc, &r->registry, type, 1, -1, out))
        return e;
    return 0;
}

}  // namespace

rge_group *rge_find_group(rge_report *report, const char *name)
{
    for (rge_group *g : report->groups)
        if (g->model->name == name)
            return g;
    return nullptr;
}

rge_cache_field *rge_find_field(rge_report *report, const char *name)
{
    const char *dot = std::strchr(name, '.');
    const std::string group = dot ? std::string(name, dot) : std::string();
    const char *column = dot ? dot + 1 : name;
    for (auto &f : report->fields)
        if (strcasecmp(f->column->name.c_str(), column) == 0 &&
            (!dot || (f->column->group && f->column->group->name == group)))
            return f.get();
    return nullptr;
}

int32_t rge_report_create(run_context *rc, rtm_model *model, const char *folder, std::unique_ptr<rge_report> &out)
{
    const std::string data = std::string(folder) + "/data", index = std::string(folder) + "/index";
    return rge_report_create(rc, model, data.c_str(), index.c_str(), out);
}

int32_t rge_report_create(run_context *rc, rtm_model *model, const char *data, const char *index,
                          std::unique_ptr<rge_report> &out)
{
    auto r = std::make_unique<rge_report>();
    r->rc = rc;
    r->model = model;

    for (rtm_column *c : model->columns) {
        if (c->kind == RTM_COL_USER_PARAM || c->kind == RTM_COL_SYSTEM_PARAM)
            continue;
        auto f = std::make_unique<rge_cache_field>();
        f->column = c;
        f->op = operator_of(*model, c);
        bind_field(*f, c);
        r->fields.push_back(std::move(f));
    }

    // Queries and their threads.
    const size_t nq = model->queries.size();
    std::vector<cadc_thread_descriptor> threads(nq);
    std::vector<std::vector<cadc_column *>> columns(nq);
    // Per query, one index of its thread per index of its key set: the records' own (index 0)
    // and, for a cross product over the query's groups, one per dimension.
    std::vector<std::vector<std::vector<cadcbva>>> keys(nq);
    std::vector<std::vector<cadc_index_descriptor>> indexes(nq);
    r->links.resize(nq);
    r->binds.resize(nq);
    r->key_fields.resize(nq);
    r->merged.resize(nq);
    r->index_depths.resize(nq);
    r->row_fields.resize(nq);
    for (size_t i = 0; i < nq; ++i) {
        rtm_query *mq = model->queries[i].get();
        for (auto &f : r->fields)
            if (f->column->kind == RTM_COL_DATABASE && f->column->group && f->column->group->query == mq &&
                f->column->select_position)
                r->row_fields[i].push_back(f.get());
        ru_object *o = nullptr;
        if (rge_query *owner = cross_query_of(r.get(), mq)) {
            // A dimension's query in a matrix over several queries is made as a component of
            // the matrix's query (made before it, with the cross-product group).
            ru_message create{};
            create.index = RUC_QUERY;
            ru_reply made{};
            if (int32_t e = ru_send(rc, owner, &create, 800, &made))
                return e;
            o = reinterpret_cast<ru_object *>(made.value);
        } else if (int32_t e = make(r.get(), mq->kind == RTO_CROSS_QUERY ? RUC_CROSS_QUERY : RUC_QUERY, &o)) {
            return e;
        }
        auto *q = static_cast<rge_query *>(o);
        q->report = r.get();
        q->model = mq;
        q->thread = static_cast<uint16_t>(i);
        r->queries.push_back(q);
        for (rtm_column *c : mq->keys.columns)
            if (rge_cache_field *f = rge_field_of_column(r.get(), c))
                columns[i].push_back(&f->binding);
        keys[i].resize(mq->keys.indexes.size());
        for (size_t xi = 0; xi < mq->keys.indexes.size(); ++xi) {
            const rtm_cache_index &x = mq->keys.indexes[xi];
            for (const rtm_sort_key &k : x.keys) {
                // A key merged by the cache orders the rows by their own column that a link
                // compares with the parent's; a constant key has a field of its own.
                rge_cache_field *f = rge_field_of_column(r.get(), k.link ? k.link : k.column);
                const bool constant_key = k.column->kind == RTM_COL_SYSTEM_PARAM || k.column->kind == RTM_COL_USER_PARAM;
                if (!f && constant_key) {
                    auto constant = std::make_unique<rge_cache_field>();
                    constant->column = k.column;
                    bind_field(*constant, k.column);
                    const uint32_t n = std::min<uint32_t>(k.column->value_length, constant->binding.max_length);
                    std::copy(k.column->value.begin(), k.column->value.begin() + n, constant->buffer.begin());
                    constant->binding.value_length = n;
                    constant->binding.indicator = k.column->value.empty() ? -1 : 0;
                    f = constant.get();
                    columns[i].push_back(&f->binding);
                    r->fields.push_back(std::move(constant));
                }
                if (!f)
                    return -1;
                if (k.link) {
                    if (rge_cache_field *parent = rge_field_of_column(r.get(), k.column))
                        r->merged[i].push_back({f, parent});
                } else if (!constant_key && (!k.column->group || k.column->group->query != mq)) {
                    // The parent's key value comes with each row into a column of this thread.
                    rge_cache_field *copy = nullptr;
                    for (auto &link : r->links[i])
                        if (link.parent == f)
                            copy = link.copy.get();
                    if (!copy) {
                        rge_report::link_copy link;
                        link.parent = f;
                        link.copy = std::make_unique<rge_cache_field>();
                        link.copy->column = k.column;
                        bind_field(*link.copy, k.column);
                        copy = link.copy.get();
                        columns[i].push_back(&copy->binding);
                        r->links[i].push_back(std::move(link));
                    }
                    f = copy;
                }
                if (xi == 0)
                    r->key_fields[i].emplace_back(k.level, f);
                cadcbva b{};
                b.column = &f->binding;
                b.order = k.code;
                b.zqntyp = f->binding.type;
                b.level = k.level;
                keys[i][xi].push_back(b);
            }
            r->index_depths[i].push_back(x.depth);
        }
        q->levels = r->index_depths[i].empty() ? 0 : r->index_depths[i][0];
        // A query without break keys keeps its records in fetch order, without an index.
        if (!q->levels)
            r->index_depths[i].clear();
        indexes[i].reserve(std::max<size_t>(r->index_depths[i].size(), 1));
        for (size_t xi = 0; xi < r->index_depths[i].size(); ++xi)
            indexes[i].push_back(cadc_index_descriptor{CADC_RANDOM, r->index_depths[i][xi],
                                                       static_cast<uint16_t>(keys[i][xi].size()),
                                                       keys[i][xi].data(), 0});
        threads[i] = cadc_thread_descriptor{static_cast<uint16_t>(columns[i].size()),
                                            static_cast<uint16_t>(indexes[i].size()), columns[i].data(),
                                            indexes[i].data()};
    }

    // Three threads after the queries' own: the per-record store, the result store and the
    // cross-product combinations, keyed by a word per dimension and the field.
    size_t dimensions = 0;
    for (auto &mg : model->groups)
        dimensions = std::max(dimensions, mg->dimensions.size());
    rge_blob_init(&r->records, static_cast<uint16_t>(nq), 3);
    rge_blob_init(&r->results, static_cast<uint16_t>(nq + 1), 4);
    rge_blob_init(&r->combinations, static_cast<uint16_t>(nq + 2),
                  static_cast<uint16_t>(std::min<size_t>(dimensions + 1, RGE_KEY_WORDS)));
    for (rge_blob_store *store : {&r->records, &r->results, &r->combinations})
        threads.push_back(cadc_thread_descriptor{store->words, 1, store->column_list, &store->index});

    ca_context *ca = rc->ca;
    r->pool = scafcreate(ca, 15);
    if (!r->pool)
        return static_cast<int32_t>(CAXNM_ERR_ALLOC);
    if (uint32_t e = cadcftcreate(ca, ca, r->pool, data, index, static_cast<uint16_t>(threads.size()),
                                  threads.data(), &r->cache)) {
        err_set_pending(rc, ERR_KIND_COMMON, e);
        out = std::move(r);
        return static_cast<int32_t>(e);
    }

    // Groups, in the model's order: parents before children.
    for (auto &mg : model->groups) {
        ru_object *o = nullptr;
        if (int32_t e = make(r.get(), mg->kind == RTO_CROSS_GROUP ? RUC_CROSS_GROUP : RUC_GROUP, &o))
            return e;
        auto *g = static_cast<rge_group *>(o);
        g->report = r.get();
        g->model = mg.get();
        g->component = -1;
        g->index = mg->level_indexes.empty() ? 0 : static_cast<int16_t>(mg->level_indexes[0]);
        g->level = static_cast<int16_t>(mg->level);
        g->lowest = mg->lowest;
        // The filter as stored: GLF_TYPE 1 a program unit, 2 the first N, 4 the last N records.
        if (const rtm_defobj *d = model->def ? model->def->find(static_cast<uint32_t>(mg->item_id)) : nullptr) {
            const int64_t type = d->n("GLF_TYPE");
            g->filter_kind = type == 1 ? 1 : type == 2 ? 2 : type == 4 ? 3 : 0;
            g->filter_n = g->filter_kind >= 2 ? static_cast<int32_t>(d->n("GLF_ARG")) : 0;
        }
        auto name = std::make_unique<rt_group>();
        name->name = mg->name.c_str();
        g->frame_name = name.get();
        r->group_names.push_back(std::move(name));
        for (rge_query *q : r->queries)
            if (q->model == mg->query)
                g->query = q;
        for (rge_group *p : r->groups) {
            if (p->model == mg->parent)
                g->parent_group = p;
            if (p->model == mg->cross)
                g->cross = p;
        }
        // The components of a cross product: its dimension groups directly below it.
        g->key_slot = -1;
        if (g->cross && g->parent_group == g->cross) {
            const auto &indexes = mg->query->keys.indexes;
            if (static_cast<size_t>(g->index) < indexes.size())
                for (const rtm_sort_key &k : indexes[static_cast<size_t>(g->index)].keys)
                    if (rge_cache_field *f = rge_field_of_column(r.get(), k.column))
                        r->dimension_keys[g].push_back(f);
        }
        // A dimension hangs on its cross product as a component only (810 below), not as a
        // child: the cross product's children are the groups of its cells, which take it as
        // their save group.
        const bool component = g->cross && g->parent_group == g->cross;
        if (g->parent_group && !component) {
            ru_message add{};
            add.object = g;
            ru_send(rc, g->parent_group, &add, 310);
        } else if (!g->parent_group) {
            r->top_groups.push_back(g);
        }
        r->groups.push_back(g);
    }
    // The components in order, each with the groups below it as members of its cross product.
    for (rge_group *g : r->groups)
        if (g->cross && g->parent_group == g->cross) {
            ru_message add{};
            add.object = g;
            if (int32_t e = ru_send(rc, g->cross, &add, 810))
                return e;
        }

    // Summaries: their source, their owner and the group whose move restarts them.
    for (auto &f : r->fields) {
        rtm_column *c = f->column;
        if (c->owner_class == RTM_OWNER_GROUP)
            for (rge_group *g : r->groups)
                if (g->model == c->group)
                    f->owner = g;
        // A formula over summaries takes their kind in the model, but it is still computed by
        // its unit, not accumulated from a source.
        if (!rge_is_summary(c) || (f->op == RGO_FORMULA && !rge_is_cross_summary(f.get())))
            continue;
        const rtm_computation &comp = model->computations[static_cast<size_t>(c->computation)];
        if (!comp.dependencies.empty())
            f->source = comp.dependencies[0];
        if (f->op == RGO_PERCENT && comp.dependencies.size() == 2)
            f->total = comp.dependencies[1];
        for (rge_group *g : r->groups)
            if (g->model->item_id == c->reset_id)
                f->reset = g;
        f->acc = rgacc_create(f->op, c->value_type);
        if (rge_is_cross_summary(f.get()))
            f->storage_kind = 2;
    }
    // Each group's lists of the fields its moves restart, accumulate and evaluate.
    auto add = [](std::vector<uint16_t> *&list, size_t k) {
        if (!list)
            list = new std::vector<uint16_t>;
        list->push_back(static_cast<uint16_t>(k));
    };
    for (size_t k = 0; k < r->fields.size(); ++k) {
        rge_cache_field *f = r->fields[k].get();
        if (f->op == RGO_FORMULA && f->owner)
            add(f->owner->evaluated, k);
        // A formula of the report itself is worked out when asked, from the report's values.
        else if (f->op == RGO_FORMULA && f->column->owner_class == RTM_OWNER_REPORT && !rge_is_cross_summary(f))
            f->value_state = 2;
        if (!rge_is_summary(f->column) || rge_is_cross_summary(f) || f->op == RGO_FORMULA)
            continue;
        if (f->reset)
            add(f->reset->resets, k);
        else
            r->report_restarts.push_back(static_cast<uint16_t>(k));
        // A percentage is worked out from its part and total when it is asked for.
        if (f->op == RGO_PERCENT || !f->source)
            continue;
        f->source_field = rge_field_of_column(r.get(), f->source);
        for (rge_group *g : r->groups)
            if (g->model == f->source->group)
                add(g->aggregated, k);
        // A report total over a group's records is complete only once they have all been read.
        // The report passes of a matrix read every record before formatting.
        if (!f->owner && !f->reset && f->column->kind == RTM_COL_SUMMARY && f->source->group &&
            !model->has_cross_products) {
            f->value_state = 2;
            r->settle_list.push_back(static_cast<uint16_t>(k));
        }
    }
    // The fields each formula reads, and among them the summaries made current before its unit
    // runs.
    for (auto &f : r->fields)
        if (f->op == RGO_FORMULA && f->column->computation >= 0)
            for (rtm_column *c : model->computations[static_cast<size_t>(f->column->computation)].dependencies)
                if (rge_cache_field *d = c ? rge_field_of_column(r.get(), c) : nullptr) {
                    f->reads.push_back(d);
                    if (rge_is_computed(d) || rge_is_report_formula(d))
                        f->summaries_read.push_back(d);
                }
    // The steps of each group's move: a formula reading a summary that the move accumulates is
    // evaluated once the summary has taken the record (and a formula over such a formula with
    // it), a summary of such a formula after it. The model has no cycles, so a round per field
    // settles them.
    for (rge_group *g : r->groups) {
        if (!g->evaluated || !g->aggregated)
            continue;
        auto fed_by_move = [g](uint16_t k) {
            return std::find(g->aggregated->begin(), g->aggregated->end(), k) != g->aggregated->end();
        };
        // A report formula is worked out when first read, from what it reads then: a formula
        // reading one comes after the move has fed those.
        std::function<bool(const rge_cache_field *)> reads_move = [&](const rge_cache_field *d) {
            if (fed_by_move(rge_field_index(r.get(), d)))
                return true;
            if (rge_is_report_formula(d))
                for (const rge_cache_field *s : d->summaries_read)
                    if (reads_move(s))
                        return true;
            return false;
        };
        bool changed = true;
        for (size_t round = 0; changed && round <= r->fields.size(); ++round) {
            changed = false;
            for (uint16_t k : *g->evaluated) {
                rge_cache_field *f = r->fields[k].get();
                uint8_t step = 0;
                for (rge_cache_field *d : f->reads) {
                    if (d->op == RGO_FORMULA && d->owner == g)
                        step = std::max(step, d->step);
                    else if (reads_move(d) && d->step < UINT8_MAX)
                        step = std::max<uint8_t>(step, static_cast<uint8_t>(d->step + 1));
                }
                changed |= step != f->step;
                f->step = step;
            }
            for (uint16_t k : *g->aggregated) {
                rge_cache_field *f = r->fields[k].get();
                const rge_cache_field *d = f->source_field;
                const uint8_t step = d && d->op == RGO_FORMULA && d->owner == g ? d->step : 0;
                changed |= step != f->step;
                f->step = step;
            }
        }
        for (uint16_t k : *g->evaluated)
            g->last_step = std::max(g->last_step, r->fields[k]->step);
    }
    // Every object learns which queries' rows go into the cache whole and which keep plain keys;
    // before that, the groups of a matrix's cells take their cross product as their save group.
    std::vector<uint16_t> events{1014, 1016};
    if (model->has_cross_products)
        events.insert(events.begin(), 553);
    for (uint16_t code : events) {
        const std::vector<ru_object *> live = r->registry.live;
        for (ru_object *o : live) {
            ru_message m{};
            if (int32_t e = ru_send(rc, o, &m, code))
                return e;
        }
    }
    // The model's page and report reset records: each result is kept when its page or the
    // report completes (a percentage of a page total reads the page's total so). Records under
    // a group's instances are deferred by whoever places the instance.
    for (const auto *list : {&model->page_resets, &model->report_resets})
        for (const rtm_reset_record &t : *list) {
            if (t.level != RGL_PAGE && t.level != RGL_REPORT)
                continue;
            if (rge_cache_field *f = rge_field_of_column(r.get(), model->computations[t.computation].column))
                if (int32_t e = rge_defer_field(r.get(), f, t.level, nullptr))
                    return e;
        }
    out = std::move(r);
    return 0;
}

void rge_report_destroy(rge_report *report)
{
    if (!report)
        return;
    run_context *rc = report->rc;
    std::vector<ru_object *> instances;
    instances.swap(report->instances);
    for (auto it = instances.rbegin(); it != instances.rend(); ++it) {
        ru_message destroy{};
        ru_send(rc, *it, &destroy, 30);
    }
    for (auto it = report->groups.rbegin(); it != report->groups.rend(); ++it) {
        rge_group *g = *it;
        ru_message destroy{};
        ru_send(rc, g, &destroy, 30);
    }
    for (rge_query *q : report->queries) {
        ru_message destroy{};
        ru_send(rc, q, &destroy, 30);
    }
    rgstk_destroy(report);
    for (rge_blob_store *store : {&report->records, &report->results, &report->combinations})
        if (store->cursor) {
            cadcffrcurs(report->cache, store->cursor);
            store->cursor = nullptr;
        }
    for (auto &f : report->fields) {
        ruvadestroy(f->value_array);
        f->value_array = nullptr;
    }
    if (report->cache)
        cadcfdestroy(report->cache);
    report->cache = nullptr;
    if (report->pool)
        scafdestroy(rc->ca, report->pool);
    report->pool = nullptr;
    report->groups.clear();
    report->queries.clear();
}

rge_report::~rge_report() { rge_report_destroy(this); }

namespace {

// A new query instance of the group's query walking the group's cache index.
int32_t new_query_instance(rge_report *report, rge_group *group, rge_query_instance **out)
{
    ru_message create{};
    create.index = -1;
    ru_reply made{};
    if (int32_t e = ru_send(report->rc, group->query, &create, 420, &made))
        return e;
    auto *q = reinterpret_cast<rge_query_instance *>(made.value);
    rge_query_instance_walks(report, group, q);
    *out = q;
    return 0;
}

int32_t make_instance(rge_report *report, rge_group *group, rge_instance *parent, rge_instance **out)
{
    ru_message create{};
    create.index = -1;
    ru_reply made{};
    if (int32_t e = ru_send(report->rc, group, &create, 420, &made))
        return e;
    auto *i = reinterpret_cast<rge_instance *>(made.value);
    i->parent_instance = parent;
    if (parent) {
        ru_message add{};
        add.object = i;
        ru_send(report->rc, parent, &add, 310);
        i->cross_instance = parent->type == RUC_CROSS_INSTANCE ? parent : parent->cross_instance;
    }
    // A cross product over its enclosing group's query walks its cells on a cursor of its
    // own: each combination searches the cells afresh, which would move the enclosing
    // group's cursor back.
    if (parent && parent->group->query == group->query && group->type != RUC_CROSS_GROUP) {
        i->query_instance = parent->query_instance;
    } else if (int32_t e = new_query_instance(report, group, &i->query_instance)) {
        return e;
    }
    ru_message bind{};
    bind.object = i->query_instance;
    if (int32_t e = ru_send(report->rc, i, &bind, 690))
        return e;
    // An instance of a matrix's cells remembers the cross-product instance it lies in.
    ru_message enclose{};
    if (int32_t e = ru_send(report->rc, i, &enclose, 554))
        return e;
    *out = i;
    return 0;
}

}  // namespace

int32_t rge_instance_create(rge_report *report, rge_group *group, rge_instance *parent, rge_instance **out)
{
    if (int32_t e = make_instance(report, group, parent, out))
        return e;
    if (group->type != RUC_CROSS_GROUP)
        return 0;
    // Each component walks its own cache index, for the distinct keys of its dimension.
    rge_instance *x = *out;
    std::vector<rge_instance *> &dimensions = report->dimensions[x];
    for (rge_group *component : report->components[group]) {
        ru_message create{};
        create.index = -1;
        ru_reply made{};
        if (int32_t e = ru_send(report->rc, component, &create, 420, &made))
            return e;
        auto *d = reinterpret_cast<rge_instance *>(made.value);
        d->parent_instance = parent;
        d->cross_instance = x;
        // A dimension of its own query walks the instance its query made with the cross
        // product's; the dimensions of the cross product's own query walk one each.
        rge_query_instance *with_cross = nullptr;
        for (rge_query_instance *c : report->component_instances[x->query_instance])
            if (c->query == component->query)
                with_cross = c;
        if (with_cross) {
            d->query_instance = with_cross;
            rge_query_instance_walks(report, component, with_cross);
        } else if (int32_t e = new_query_instance(report, component, &d->query_instance)) {
            return e;
        }
        ru_message bind{};
        bind.object = d->query_instance;
        if (int32_t e = ru_send(report->rc, d, &bind, 690))
            return e;
        dimensions.push_back(d);
    }
    return 0;
}

void rge_query_instance_walks(rge_report *report, rge_group *group, rge_query_instance *q)
{
    const std::vector<uint16_t> &depths = report->index_depths[group->query->thread];
    q->index = static_cast<size_t>(group->index) < depths.size() ? group->index : 0;
    const uint16_t depth = depths.empty() ? 0 : depths[static_cast<size_t>(q->index)];
    q->record_level = static_cast<uint8_t>(depth ? depth - 1 : 0);
    // Its cursor records were opened for the index its query made it on: one part state for
    // each part of the index it walks.
    if (q->part_states)
        q->part_states->resize(static_cast<size_t>(rdqi_part_count(q)), 2);
}

rge_instance *rge_dimension_instance(rge_report *report, rge_instance *cross, size_t d)
{
    auto found = report->dimensions.find(cross);
    return found != report->dimensions.end() && d < found->second.size() ? found->second[d] : nullptr;
}
