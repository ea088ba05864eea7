// The link-up of a module just read from a store: the rows refer to each other only by item
// id, and these passes turn those ids into the object graph the rest of the report works
// on (columns in their groups, groups in their queries as a parent chain, elements in their
// queries, text segments in their boilerplate, column maps in their graphics documents,
// layout objects in the lists of the layout or the parameter form, program units in their
// owners' slots, comments on their objects).
//
// Entry point: defdb_link_module.
//
// Each pass walks one list and applies one rule. A row that names an object the module does
// not hold fails the load before the passes run (references). The lists the passes fill only
// reference objects: every object stays owned by its module's kind list.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "definition_store.h"
#include "libraries.h"

namespace {

template <typename T>
T *lock(run_context *rc, defhandle *h)
{
    return h ? static_cast<T *>(defmem_lock(rc, h)) : nullptr;
}

std::vector<defhandle *> items(run_context *rc, ca_list *list)
{
    const int32_t n = list ? calpnitems(rc->ca, list) : 0;
    std::vector<defhandle *> out;
    out.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i)
        out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    return out;
}

struct Linker {
    run_context *rc;
    defhandle *module;
    defobj_module *m;
    uint32_t version;
    bool ok = true;

    void append(ca_list *list, defhandle *h)
    {
        if (ok && (!list || calpinsert(rc->ca, list, -2, (uintptr_t)h) != 0)) {
            ok = false;
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        }
    }

    // Replaces a list's items by the same items in a stable order of `key`.
    template <typename Key>
    void sort(ca_list *list, Key key)
    {
        if (!list) return;
        // Each item's key is taken once, not locked again for every comparison.
        using K = decltype(key(nullptr));
        std::vector<std::pair<K, defhandle *>> v;
        for (defhandle *h : items(rc, list)) v.push_back({key(h), h});
        auto before = [](const std::pair<K, defhandle *> &a, const std::pair<K, defhandle *> &b) {
            return a.first < b.first;
        };
        // Items already in order leave the list as it stands.
        if (std::is_sorted(v.begin(), v.end(), before)) return;
        std::stable_sort(v.begin(), v.end(), before);
        calpclear(rc->ca, list);
        for (const auto &[k, h] : v) append(list, h);
    }

    uint32_t item_id(defhandle *h)
    {
        uint32_t id = lock<defobj_header>(rc, h)->item_id;
        defmem_unlock(rc, h);
        return id;
    }
    uint16_t disp_order(defhandle *h)
    {
        uint16_t d = lock<defobj_header>(rc, h)->disp_order;
        defmem_unlock(rc, h);
        return d;
    }
    defhandle *find(uint32_t id, int32_t kind)
    {
        defhandle *h = defobj_find_by_id(rc, module, id);
        if (!h) return nullptr;
        bool right = lock<defobj_header>(rc, h)->kind == kind;
        defmem_unlock(rc, h);
        return right ? h : nullptr;
    }

    // The ids by which the passes below put an object into its owner must name an owner of
    // the definition: a column without its group, a group or an element without its query, a
    // text segment without its boilerplate, a column map without its document or a matrix
    // without its frames would drop out of the report unseen. Such a row means the
    // definition lost objects (a file cut short, a damaged row), and the module is not
    // loaded: the first such id is reported (message 1068) with the row and column naming it.
    // (A group whose parent is missing, a unit whose owner is missing, stay in the module.)
    bool references()
    {
        auto check = [&](defhandle *h, int32_t kind, const char *column, uint32_t id, int32_t wanted) {
            // Id 0 names nothing: an object kept apart (a cross product's group has no query).
            if (id == 0 || find(id, wanted)) return true;
            const uint32_t own = item_id(h);
            const std::string name = defmem_text(rc, lock<defobj_header>(rc, h)->name);
            defmem_unlock(rc, h);
            const rosStrcD *bd = defdb_table_descriptor(kind);
            err_set_message_arg(rc, 1, bd ? bd->sdnameP : "", 1);
            err_set_message_arg_num(rc, 2, static_cast<int32_t>(own));
            err_set_message_arg(rc, 3, name.c_str(), 1);
            err_set_message_arg(rc, 4, column, 1);
            err_set_message_arg_num(rc, 5, static_cast<int32_t>(id));
            err_set_pending(rc, ERR_KIND_REPORT, 1068);
            return false;
        };
        for (defhandle *h : items(rc, m->kind_lists[DEFK_COLUMN])) {
            const uint32_t group = lock<defobj_column>(rc, h)->group_id;
            defmem_unlock(rc, h);
            // Group 0 and 1 are the report's own columns.
            if (group > 1 && !check(h, DEFK_COLUMN, "GROUP_ID", group, DEFK_GROUP)) return false;
        }
        for (defhandle *h : items(rc, m->kind_lists[DEFK_GROUP])) {
            const uint32_t query = lock<defobj_group>(rc, h)->query_id;
            defmem_unlock(rc, h);
            if (!check(h, DEFK_GROUP, "QUERY_ID", query, DEFK_QUERY)) return false;
        }
        for (defhandle *h : items(rc, m->kind_lists[DEFK_ELEMENT])) {
            const uint32_t query = lock<defobj_element>(rc, h)->query_id;
            defmem_unlock(rc, h);
            if (!check(h, DEFK_ELEMENT, "QUERYID", query, DEFK_QUERY)) return false;
        }
        for (defhandle *h : items(rc, m->kind_lists[DEFK_TEXT_SEGMENT]))
            if (!check(h, DEFK_TEXT_SEGMENT, "ITEMID", item_id(h), DEFK_BOILERPLATE)) return false;
        for (defhandle *h : items(rc, m->kind_lists[DEFK_COLUMN_MAP]))
            if (!check(h, DEFK_COLUMN_MAP, "ITEMID", item_id(h), DEFK_GRAPHICS)) return false;
        for (defhandle *h : items(rc, m->kind_lists[DEFK_MATRIX])) {
            auto *x = lock<defobj_matrix>(rc, h);
            const uint32_t down = x->down_id, across = x->across_id;
            defmem_unlock(rc, h);
            if (!check(h, DEFK_MATRIX, "DOWN_ID", down, DEFK_FRAME) ||
                !check(h, DEFK_MATRIX, "ACROSS_ID", across, DEFK_FRAME))
                return false;
        }
        return true;
    }

    // Every list a pass fills is created empty first when the object has none yet.
    void make_lists()
    {
        auto make = [&](ca_list *&list) {
            if (!list) list = calpcreate(rc->ca, 0, nullptr);
            if (!list && ok) {
                ok = false;
                err_set_pending(rc, ERR_KIND_COMMON, 0);
            }
        };
        auto *dm = lock<defobj_data_model>(rc, m->data_model);
        if (dm) make(dm->lists[3]), make(dm->lists[4]), defmem_unlock(rc, m->data_model);
        make(m->units);
        for (int32_t kind : {DEFK_QUERY, DEFK_GROUP, DEFK_BOILERPLATE, DEFK_GRAPHICS})
            for (defhandle *h : items(rc, m->kind_lists[kind])) {
                auto *o = lock<defobj_header>(rc, h);
                if (kind == DEFK_QUERY) {
                    make(reinterpret_cast<defobj_query *>(o)->elements);
                    make(reinterpret_cast<defobj_query *>(o)->groups);
                }
                if (kind == DEFK_GROUP) {
                    make(reinterpret_cast<defobj_group *>(o)->columns);
                    make(reinterpret_cast<defobj_group *>(o)->members);
                }
                if (kind == DEFK_BOILERPLATE) make(reinterpret_cast<defobj_boilerplate *>(o)->segments);
                if (kind == DEFK_GRAPHICS) make(reinterpret_cast<defobj_graphics *>(o)->maps);
                defmem_unlock(rc, h);
            }
    }

    void columns()
    {
        // A query or library module may have no data model: its columns hang from nothing.
        auto *dm = lock<defobj_data_model>(rc, m->data_model);
        ca_list *report_level = dm ? dm->lists[3] : nullptr;
        if (dm) defmem_unlock(rc, m->data_model);
        for (defhandle *c : items(rc, m->kind_lists[DEFK_COLUMN])) {
            auto *co = lock<defobj_column>(rc, c);
            if (co->group_id == 0) co->group_id = 1;
            uint32_t group = co->group_id;
            defmem_unlock(rc, c);
            if (group == 1) {
                if (report_level) append(report_level, c);
            } else if (defhandle *g = find(group, DEFK_GROUP)) {
                append(lock<defobj_group>(rc, g)->columns, c);
                defmem_unlock(rc, g);
            }
        }
        sort(report_level, [&](defhandle *h) { return disp_order(h); });
    }

    void groups_and_elements()
    {
        auto *dm = lock<defobj_data_model>(rc, m->data_model);
        ca_list *cross_products = dm ? dm->lists[4] : nullptr;
        if (dm) defmem_unlock(rc, m->data_model);
        for (defhandle *g : items(rc, m->kind_lists[DEFK_GROUP])) {
            auto *gr = lock<defobj_group>(rc, g);
            uint32_t query = gr->query_id;
            ca_list *cols = gr->columns;
            // The object model keeps a group's cross-product settings among its stored
            // columns; the links are what the model needs of them.
            uint32_t product = 0, cross = 0;
            defobj_stored_int_get(rc, &gr->h, "PRODUCT_ID", &product);
            defobj_stored_int_get(rc, &gr->h, "CROSS_PROD", &cross);
            defmem_unlock(rc, g);
            if (defhandle *p = product ? find(product, DEFK_GROUP) : nullptr) {
                append(lock<defobj_group>(rc, p)->members, g);
                defmem_unlock(rc, p);
            }
            if (cross && cross_products) append(cross_products, g);
            if (defhandle *q = find(query, DEFK_QUERY)) {
                append(lock<defobj_query>(rc, q)->groups, g);
                defmem_unlock(rc, q);
            }
            sort(cols, [&](defhandle *h) { return disp_order(h); });
        }
        // A query kept in an external source takes that source's text as it is now; one
        // that cannot be had keeps the text it was stored with.
        for (defhandle *q : rc->reading_source_module ? std::vector<defhandle *>{} : items(rc, m->kind_lists[DEFK_QUERY])) {
            const std::string ext = defmem_text(rc, lock<defobj_query>(rc, q)->ext_query);
            defmem_unlock(rc, q);
            defhandle *text = ext.empty() ? nullptr : deffile_read_external_source(rc, ext.c_str());
            if (!text) continue;
            auto *query = lock<defobj_query>(rc, q);
            defmem_free_clear(rc, &query->query_text);
            query->query_text = text;
            defmem_unlock(rc, q);
        }
        for (defhandle *e : items(rc, m->kind_lists[DEFK_ELEMENT])) {
            uint32_t query = lock<defobj_element>(rc, e)->query_id;
            defmem_unlock(rc, e);
            if (defhandle *q = find(query, DEFK_QUERY)) {
                append(lock<defobj_query>(rc, q)->elements, e);
                defmem_unlock(rc, q);
            }
        }
        // Each query's groups become a chain from the top group down; groups outside the
        // chain (a parent that is not there) stay in front in their old order.
        for (defhandle *q : items(rc, m->kind_lists[DEFK_QUERY])) {
            ca_list *groups = lock<defobj_query>(rc, q)->groups;
            defmem_unlock(rc, q);
            std::vector<defhandle *> rest = items(rc, groups), chain;
            uint32_t parent = 0;
            for (;;) {
                auto next = std::find_if(rest.begin(), rest.end(), [&](defhandle *g) {
                    uint32_t p = lock<defobj_group>(rc, g)->parent_id;
                    defmem_unlock(rc, g);
                    return p == parent;
                });
                if (next == rest.end()) break;
                parent = item_id(*next);
                chain.push_back(*next);
                rest.erase(next);
            }
            if (!groups) continue;
            calpclear(rc->ca, groups);
            for (defhandle *g : rest) append(groups, g);
            for (defhandle *g : chain) append(groups, g);
        }
    }

    // Segments to their boilerplate (a text boilerplate keeps them by SEG_ORDER), column
    // maps to their graphics documents.
    void segments_and_maps()
    {
        for (defhandle *s : items(rc, m->kind_lists[DEFK_TEXT_SEGMENT])) {
            if (defhandle *b = find(item_id(s), DEFK_BOILERPLATE)) {
                append(lock<defobj_boilerplate>(rc, b)->segments, s);
                defmem_unlock(rc, b);
            }
        }
        for (defhandle *b : items(rc, m->kind_lists[DEFK_BOILERPLATE])) {
            auto *bp = lock<defobj_boilerplate>(rc, b);
            ca_list *segments = bp->segments;
            bool text = bp->type == 0;
            defmem_unlock(rc, b);
            if (!text) {
                if (segments) calpclear(rc->ca, segments);
                continue;
            }
            sort(segments, [&](defhandle *h) {
                uint16_t order = lock<defobj_text>(rc, h)->seg_order;
                defmem_unlock(rc, h);
                return order;
            });
        }
        for (defhandle *c : items(rc, m->kind_lists[DEFK_COLUMN_MAP])) {
            if (defhandle *g = find(item_id(c), DEFK_GRAPHICS)) {
                append(lock<defobj_graphics>(rc, g)->maps, c);
                defmem_unlock(rc, g);
            }
        }
    }

    // A matrix takes its rows from its down frame and its columns from its across frame.
    // Definitions of store table version 110 and below also get the frames' print roles
    // set and their old direction bit cleared.
    void matrices()
    {
        for (defhandle *x : items(rc, m->kind_lists[DEFK_MATRIX])) {
            auto *mx = lock<defobj_matrix>(rc, x);
            defhandle *down = find(mx->down_id, DEFK_FRAME), *across = find(mx->across_id, DEFK_FRAME);
            for (auto [frame, role] : {std::pair<defhandle *, uint32_t>{down, 4}, {across, 1}}) {
                if (!frame) continue;
                auto *f = lock<defobj_frame>(rc, frame);
                if (role == 4) mx->h.y = f->h.y, mx->h.ht = f->h.ht;
                else mx->h.x = f->h.x, mx->h.wd = f->h.wd;
                if (version <= 110) {
                    f->h.format_flags = (f->h.format_flags & ~0xFu) | role;
                    f->direction &= (uint16_t)~0x1000;
                }
                defmem_unlock(rc, frame);
            }
            defmem_unlock(rc, x);
        }
    }

    // A field of a definition older than store table version 4 that shows a number column
    // has its mask in the old number notation, as the column's input mask had: the same
    // upgrade applies.
    void upgrade_field_mask(defhandle *field)
    {
        auto *fl = lock<defobj_field>(rc, field);
        uint32_t source = 0;
        defhandle *column = fl->mask && defobj_stored_int_get(rc, &fl->h, "SOURCE_ID", &source) ? find(source, DEFK_COLUMN)
                                                                                              : nullptr;
        const bool number = column && lock<defobj_column>(rc, column)->data_type == 1;
        if (column) defmem_unlock(rc, column);
        if (number) {
            std::string upgraded = defdb_upgrade_number_mask(static_cast<const char *>(defmem_lock(rc, fl->mask)));
            defmem_unlock(rc, fl->mask);
            defhandle *text = defmem_strdup(rc, upgraded.c_str());
            if (text) {
                defmem_free_clear(rc, &fl->mask);
                fl->mask = text;
            } else if (ok) {
                ok = false;
                err_set_pending(rc, ERR_KIND_COMMON, 0);
            }
        }
        defmem_unlock(rc, field);
    }

    // The layout's lists: one per named layout kind, the anchors and layout groups, and the
    // list of all layout objects in display order. Boilerplate, fields and layout groups
    // with format flag 0x10 belong to the parameter form instead, in lists of the same
    // shape; definitions of store table version 2 and below get the form's page count
    // raised to the last page such an object is on.
    void layout_and_form_lists()
    {
        auto *l = lock<defobj_layout>(rc, m->layout);
        auto *f = lock<defobj_param_form>(rc, m->param_form);
        struct Slot {
            int32_t kind, layout, form;
        };
        static const Slot kSlots[] = {{DEFK_BOILERPLATE, DEFLAYOUT_BOILERPLATE, DEFFORM_BOILERPLATE},
                                      {DEFK_GRAPHICS, DEFLAYOUT_GRAPHICS, -1},
                                      {DEFK_FRAME, DEFLAYOUT_FRAMES, -1},
                                      {DEFK_MATRIX, DEFLAYOUT_MATRICES, -1},
                                      {DEFK_FIELD, DEFLAYOUT_FIELDS, DEFFORM_FIELDS},
                                      {DEFK_BUTTON, DEFLAYOUT_BUTTONS, -1},
                                      {DEFK_ANCHOR, DEFLAYOUT_ANCHORS, -1},
                                      {DEFK_LAYOUT_GROUP, DEFLAYOUT_LAYOUT_GROUPS, DEFFORM_LAYOUT_GROUPS}};
        auto make = [&](ca_list *&list) {
            if (!list) list = calpcreate(rc->ca, 0, nullptr);
            if (!list && ok) {
                ok = false;
                err_set_pending(rc, ERR_KIND_COMMON, 0);
            }
        };
        if (l)
            for (ca_list *&list : l->lists) make(list);
        if (f)
            for (ca_list *&list : f->lists) make(list);
        for (const Slot &slot : kSlots) {
            for (defhandle *h : items(rc, m->kind_lists[slot.kind])) {
                if (!ok) break;
                auto *o = lock<defobj_header>(rc, h);
                const bool on_form = slot.form >= 0 && (o->format_flags & 0x10);
                const uint16_t page = o->page;
                defmem_unlock(rc, h);
                if (on_form && f) {
                    append(f->lists[slot.form], h);
                    append(f->lists[DEFFORM_ALL], h);
                    if (version < 3 && page + 1 > f->page_tot) f->page_tot = (uint16_t)(page + 1);
                } else if (!on_form && l) {
                    append(l->lists[slot.layout], h);
                    append(l->lists[DEFLAYOUT_ALL], h);
                    if (slot.kind == DEFK_FIELD && version < 4) upgrade_field_mask(h);
                }
            }
        }
        if (l) sort(l->lists[DEFLAYOUT_ALL], [&](defhandle *h) { return disp_order(h); });
        if (f) sort(f->lists[DEFFORM_ALL], [&](defhandle *h) { return disp_order(h); });
        if (l) defmem_unlock(rc, m->layout);
        if (f) defmem_unlock(rc, m->param_form);
    }

    // The slot of an owner that a program unit of `type` binds to; null when the owner
    // has no such slot.
    defhandle **unit_slot(defhandle *owner, uint8_t type)
    {
        auto *o = lock<defobj_header>(rc, owner);
        defhandle **slot = nullptr;
        if (type >= DEFPU_GROUP_FIRST && type <= DEFPU_GROUP_LAST && o->kind == DEFK_GROUP)
            slot = &reinterpret_cast<defobj_group *>(o)->units[type - DEFPU_GROUP_FIRST];
        else if ((type == DEFPU_COLUMN_FORMULA || type == DEFPU_COLUMN_CODE) && o->kind == DEFK_COLUMN)
            slot = &reinterpret_cast<defobj_column *>(o)->formula;
        else if (type == DEFPU_FORMAT_TRIGGER && defkind_has_format_code(o->kind))
            slot = &o->format_trigger;
        else if (type == DEFPU_FRAME && o->kind == DEFK_FRAME)
            slot = &reinterpret_cast<defobj_frame *>(o)->unit;
        else if (type == DEFPU_BUTTON_ACTION && o->kind == DEFK_BUTTON)
            slot = &reinterpret_cast<defobj_button *>(o)->action;
        // The owner stays locked while the caller fills the slot.
        if (!slot) defmem_unlock(rc, owner);
        return slot;
    }

    void program_units()
    {
        for (defhandle *u : items(rc, m->kind_lists[DEFK_PROGRAM_UNIT])) {
            auto *pu = lock<defobj_text>(rc, u);
            uint32_t owner_id = pu->object_id;
            uint8_t type = pu->type;
            defmem_unlock(rc, u);
            if (owner_id == 0 && type >= DEFPU_REPORT_FIRST && type <= DEFPU_REPORT_LAST) {
                m->triggers[type - DEFPU_REPORT_FIRST] = u;
                continue;
            }
            defhandle *owner = owner_id ? defobj_find_by_id(rc, module, owner_id) : nullptr;
            defhandle **slot = owner ? unit_slot(owner, type) : nullptr;
            if (slot) {
                *slot = u;
                defmem_unlock(rc, owner);
                continue;
            }
            // The module's own units: a unit of the module itself that is not a library
            // unit has no type; one whose owner is missing keeps its type.
            if (owner_id == 0 && type != DEFPU_LIBRARY_UNIT) {
                lock<defobj_text>(rc, u)->type = 0;
                defmem_unlock(rc, u);
            }
            append(m->units, u);
        }
        sort_units_by_name();
    }

    void sort_units_by_name()
    {
        std::vector<defhandle *> v = items(rc, m->units);
        auto name = [&](defhandle *h) -> std::string {
            defhandle *n = lock<defobj_header>(rc, h)->name;
            defmem_unlock(rc, h);
            if (!n) return std::string();
            std::string s = static_cast<const char *>(defmem_lock(rc, n));
            defmem_unlock(rc, n);
            return s;
        };
        // Each unit's name is taken once, not copied again for every comparison.
        std::vector<std::pair<std::string, defhandle *>> named;
        for (defhandle *h : v) named.push_back({name(h), h});
        auto before = [&](const std::pair<std::string, defhandle *> &a, const std::pair<std::string, defhandle *> &b) {
            const std::string &x = a.first, &y = b.first;
            // A unit without a name sorts last.
            if (x.empty() || y.empty()) return !x.empty() && y.empty();
            return defobj_compare_texts(rc, x.c_str(), y.c_str()) < 0;
        };
        if (!m->units || std::is_sorted(named.begin(), named.end(), before)) return;
        std::stable_sort(named.begin(), named.end(), before);
        for (size_t i = 0; i < v.size(); ++i) v[i] = named[i].second;
        calpclear(rc->ca, m->units);
        for (defhandle *h : v) append(m->units, h);
    }

    // Comments onto their objects; one whose object is missing is the module's own.
    void comments()
    {
        for (defhandle *c : items(rc, m->kind_lists[DEFK_COMMENT])) {
            uint32_t id = lock<defobj_text>(rc, c)->object_id;
            defmem_unlock(rc, c);
            defhandle *owner = id ? defobj_find_by_id(rc, module, id) : nullptr;
            if (owner && owner != c) {
                lock<defobj_header>(rc, owner)->comment = c;
                defmem_unlock(rc, owner);
            } else {
                m->h.comment = c;
            }
        }
    }

    // Objects that appear in the name lists get their entries.
    void name_entries()
    {
        for (int32_t kind = 1; ok && kind < DEFK_COUNT; ++kind) {
            if (!(defkind_has_format_code((uint32_t)kind) || kind == DEFK_QUERY || kind == DEFK_GROUP ||
                  kind == DEFK_COLUMN))
                continue;
            for (defhandle *h : items(rc, m->kind_lists[kind])) {
                auto *o = lock<defobj_header>(rc, h);
                if (!o->name_entry) o->name_entry = deflist_new_entry(rc, h, nullptr);
                ok = o->name_entry != nullptr;
                defmem_unlock(rc, h);
            }
        }
    }
};

}  // namespace

int32_t defdb_link_module(run_context *rc, defhandle *module, uint32_t version, const defdb_kept_rows *kept,
                          defdb_kept_rows *keeping)
{
    Linker l{rc, module, lock<defobj_module>(rc, module), version};
    if (!l.m) return 0;
    // Lookups by id need the list of all objects in id order.
    l.sort(l.m->all_objects, [&](defhandle *h) { return l.item_id(h); });
    // Rows kept from a load are the rows whose references that load found whole.
    l.ok = (kept && kept->references_checked) || l.references();
    if (l.ok) l.make_lists();
    if (l.ok) l.columns();
    if (l.ok) l.groups_and_elements();
    if (l.ok) l.segments_and_maps();
    if (l.ok) l.matrices();
    if (l.ok) l.layout_and_form_lists();
    if (l.ok && (l.m->module_type == 1 || l.m->module_type == 5) && l.m->library_names &&
        calpnitems(rc->ca, l.m->library_names) > 0) {
        // A library that cannot be attached is reported and the load goes on.
        defmem_unlock(rc, module);
        qrolib_attach_list(rc, module);
        rc->pending_flags = 0;
        defmem_lock(rc, module);
    }
    if (l.ok) l.program_units();
    // Each bound unit gets its live unit in the language environment, from its stored code or
    // its source, and its wrapper follows its owner's name; a failure of the environment is
    // the pending error and stops the load.
    const qrolib_environment *env = rc->libraries;
    if (l.ok && env && env->unit_from_object) {
        const std::vector<defhandle *> units = items(rc, l.m->kind_lists[DEFK_PROGRAM_UNIT]);
        defmem_unlock(rc, module);
        for (defhandle *u : units) {
            auto *pu = lock<defobj_text>(rc, u);
            const bool build = !pu->live && !(pu->h.state & DEFS_DETACHED);
            defmem_unlock(rc, u);
            if (build && (env->unit_from_object(rc, module, u) != 0 ||
                          (env->unit_source_in_object && env->unit_source_in_object(rc, u, module) != 0))) {
                l.ok = false;
                break;
            }
        }
        defmem_lock(rc, module);
    }
    if (l.ok) l.comments();
    if (l.ok) l.name_entries();
    int32_t type = l.m->module_type;
    defmem_unlock(rc, module);
    if (l.ok && (type == 1 || type == 5)) {
        defobj_sort_name_lists(rc, module, kept ? &kept->name_orders : nullptr,
                               keeping ? &keeping->name_orders : nullptr);
        defobj_rebuild_column_index(rc, module);
    }
    const bool linked = l.ok && !(rc->pending_flags & ERR_PENDING_SET);
    if (linked && keeping) keeping->references_checked = true;
    return linked ? 1 : 0;
}
