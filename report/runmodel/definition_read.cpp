// The definition view of a stored module, read from the definition tables through the store:
// every row of the module becomes an object with its integer and text columns by name, long
// texts read whole, and the lists the run walks are rebuilt from the rows' ids: a query's
// elements by select order and its groups from the top down, a group's columns, the members
// of each cross product, the report-level columns, the layout's lists by display order, and
// the program units under the objects they belong to.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "definition_store.h"
#include "definition_view.h"
#include "run_context.h"

namespace {

bool integer(uint32_t type)
{
    return type == rosTYPE_SB2 || type == rosTYPE_SB4 || type == rosTYPE_UB1 || type == rosTYPE_UB2 || type == rosTYPE_UB4;
}

// How the view takes a table's columns, worked out once for each table the process reads:
// the integer columns' names in the order of their names (`by_name`, made when the program was
// compiled), shared by every row's values and pointing at the descriptor's own names, which
// stand for the process, with where a row holds each; the text columns in the same order, so
// that each row's map is filled in its own order, each column appended at the end; and the
// columns the run reads apart from the maps.
struct TableColumns {
    enum Role : uint8_t { NONE, POINTS_VALUE, CODE, POINTS_BLOCK };
    // Where a row holds an integer column's value, and its type.
    struct NumPlace {
        int32_t offset;
        uint32_t type;
    };
    std::shared_ptr<const rtm_columns<int64_t>::row_names> names;
    std::vector<NumPlace> num_places;   // where each of names is held
    std::vector<uint16_t> text_fields;  // text and long text fields
    std::vector<uint16_t> other_fields; // the fields read apart from the integers, in field order
    std::vector<Role> roles;            // by field
    int32_t num_points = -1;            // the point block's length column

    TableColumns(const rosStrcD *bd, const uint16_t *by_name) : roles(bd->sdnflds, NONE)
    {
        std::vector<std::string_view> num_names;
        num_names.reserve(bd->sdnflds);
        num_places.reserve(bd->sdnflds);
        text_fields.reserve(bd->sdnflds);
        other_fields.reserve(bd->sdnflds);
        for (uint16_t f : std::span<const uint16_t>(by_name, bd->sdnflds)) {
            const rosFldD &fd = bd->sdfldsP[f];
            if (integer(fd.fdtype)) {
                const std::string_view name(fd.fdnameP);
                const NumPlace place{fd.fdoffs, fd.fdtype};
                // A name given twice holds the later field's value, as a map assigned in turn would.
                if (!num_names.empty() && num_names.back() == name)
                    num_places.back() = place;
                else {
                    num_names.push_back(name);
                    num_places.push_back(place);
                }
            } else if (fd.fdtype == rosTYPE_TEXTP || fd.fdtype == rosTYPE_TFID)
                text_fields.push_back(f);
        }
        names = std::make_shared<const rtm_columns<int64_t>::row_names>(std::move(num_names));
        for (uint16_t f = 0; f < bd->sdnflds; ++f) {
            const rosFldD &fd = bd->sdfldsP[f];
            if (fd.fdtype == rosTYPE_LFID && !std::strcmp(fd.fdnameP, "POINTSLFID"))
                roles[f] = POINTS_VALUE;
            else if (fd.fdtype == rosTYPE_LFID && (!std::strcmp(fd.fdnameP, "QROLFID_EP") ||
                                                   !std::strcmp(fd.fdnameP, "GRAPH_LFID") ||
                                                   !std::strcmp(fd.fdnameP, "OLE_LFID")))
                roles[f] = CODE;
            else if (fd.fdtype == rosTYPE_BINARYP && !std::strcmp(fd.fdnameP, "POINTS"))
                roles[f] = POINTS_BLOCK;
            if (fd.fdtype == rosTYPE_TEXTP || fd.fdtype == rosTYPE_TFID || roles[f] != NONE)
                other_fields.push_back(f);
        }
        num_points = defdb_column_index(bd, "NUM_POINTS");
    }
};

// An integer column's value in a row, widened by its type as the store keeps it.
int64_t integer_at(const uint8_t *row, TableColumns::NumPlace place)
{
    const uint8_t *p = row + place.offset;
    switch (place.type) {
    case rosTYPE_UB1:
        return p[0];
    case rosTYPE_UB2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case rosTYPE_SB2: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case rosTYPE_SB4: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// The built-in table descriptors stand for the process, and so do their columns as the view
// takes them, kept while the process ends (its exit frees them at once, not one by one).
const TableColumns &table_columns(const rosStrcD *bd, const uint16_t *by_name)
{
    static std::mutex lock;
    static auto &tables = *new std::map<const rosStrcD *, std::unique_ptr<const TableColumns>>;
    std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<const TableColumns> &table = tables[bd];
    if (!table)
        table = std::make_unique<const TableColumns>(bd, by_name);
    return *table;
}

struct Reader {
    run_context *rc;
    ut_context *ctx;
    ros_store *st;
    const char *owner;
    uint32_t modid;
    rtm_definition &def;
    // The module's rows made in memory, read instead of the store's.
    const defdb_memory_rows *memory = nullptr;
    std::vector<uint8_t> code;  // the last row's stored code of a program unit

    bool long_binary(uint32_t id, std::vector<uint8_t> &out)
    {
        if (memory) {
            const std::vector<uint8_t> *v = memory->long_value(id);
            if (v)
                out = *v;
            return v != nullptr;
        }
        const long n = roslen(ctx, st, "TOOL_LRAW", static_cast<int>(modid), static_cast<int32_t>(id));
        if (n < 0)
            return false;
        out.assign(static_cast<size_t>(n), 0);
        return !n || roslrd(ctx, st, "TOOL_LRAW", static_cast<int>(modid), static_cast<int32_t>(id), 0, n,
                            out.data(), nullptr) == 1;
    }

    // The store's own text tells what went wrong, with the table read.
    int32_t fail(const char *table)
    {
        defdb_report_store_error(rc, ctx, st, 1058, 0, table);
        return 1058;
    }

    bool long_text(uint32_t id, std::string &out)
    {
        if (memory) {
            const std::vector<uint8_t> *v = memory->long_value(id);
            if (v)
                out.assign(v->begin(), std::find(v->begin(), v->end(), uint8_t(0)));
            return v != nullptr;
        }
        const long n = roslen(ctx, st, "TOOL_LTEXT", static_cast<int>(modid), static_cast<int32_t>(id));
        if (n < 0)
            return false;
        std::vector<char> bytes(static_cast<size_t>(n) + 1, 0);
        if (n && roslrd(ctx, st, "TOOL_LTEXT", static_cast<int>(modid), static_cast<int32_t>(id), 0, n, bytes.data(),
                        nullptr) != 1)
            return false;
        out.assign(bytes.data());
        return true;
    }

    // Every row of the module's table `code`, each handed to `take` as name -> value maps.
    template <typename Take>
    int32_t rows(int32_t code, Take take)
    {
        const rosStrcD *bd = defdb_table_descriptor(code);
        const uint16_t *by_name = defdb_table_name_order(code);
        if (memory) {
            std::vector<const void *> records;
            for (const defdb_memory_rows::row &r : memory->rows)
                if (r.bd == bd)
                    records.push_back(r.record);
            return convert(bd, by_name, records.data(), static_cast<long>(records.size()), take);
        }
        rosQPred preds[2];
        // A record store made from a definition file holds one module, with no owner column:
        // every row of the table is the module's.
        rosQDesc qd{0, 0, preds};
        if (owner) {
            qd.qdnpreds = 2;
            rosqds(ctx, &qd, 1, "owner", 1, owner, rosTYPE_TEXTP, 9);
            rosqds(ctx, &qd, 2, "modid", 1, &modid, rosTYPE_UB4, 0);
        }
        rosRArr *arr = nullptr;
        const int32_t got = rosfet(ctx, st, bd->sdnameP, &arr, bd, &qd);
        // The store answers 0 or "not found" for a table without rows of the module.
        if (got == 0 || got == -101)
            return 0;
        if (got != 1) {
            if (arr)
                rosmaf(ctx, st, arr, bd);
            return fail(bd->sdnameP);
        }
        const int32_t result =
            arr ? convert(bd, by_name, const_cast<const void *const *>(arr->recP), arr->count, take) : 0;
        if (arr)
            rosmaf(ctx, st, arr, bd);
        return result;
    }

    // Each row handed to `take` as name -> value maps, the columns taken as the table's
    // columns (table_columns) lay them out.
    template <typename Take>
    int32_t convert(const rosStrcD *bd, const uint16_t *by_name, const void *const *records, long count, Take take)
    {
        const TableColumns &columns = table_columns(bd, by_name);
        int32_t result = 0;
        std::vector<std::string> texts(bd->sdnflds);
        std::vector<uint8_t> is_text(bd->sdnflds);
        for (long i = 0; i < count && !result; ++i) {
            rtm_columns<std::string>::map_type text;
            std::vector<int32_t> points;
            const void *row = records[i];
            for (uint16_t f : columns.other_fields) {
                const rosFldD &fd = bd->sdfldsP[f];
                is_text[f] = 0;
                switch (fd.fdtype) {
                case rosTYPE_TEXTP:
                    if (auto *t = static_cast<const char *>(defrow_get_pointer_at(bd, row, f))) {
                        texts[f] = t;
                        is_text[f] = 1;
                    }
                    break;
                case rosTYPE_TFID: {
                    const uint32_t id = defrow_get_at(bd, row, f);
                    if (id && !long_text(id, texts[f]))
                        result = fail("TOOL_LTEXT");
                    else if (id)
                        is_text[f] = 1;
                    break;
                }
                case rosTYPE_LFID:
                    // A boilerplate of many points keeps them in a long value, not in its row.
                    if (columns.roles[f] == TableColumns::POINTS_VALUE) {
                        const uint32_t id = defrow_get_at(bd, row, f);
                        std::vector<uint8_t> bytes;
                        if (id && !long_binary(id, bytes))
                            result = fail("TOOL_LRAW");
                        else if (id)
                            points = defdb_points_from_store(bytes.data(), static_cast<uint32_t>(bytes.size()));
                        break;
                    }
                    // A program unit's stored code, a boilerplate's image and its embedded
                    // object; other long binaries are not the run's. A row has one of them.
                    if (columns.roles[f] == TableColumns::CODE) {
                        const uint32_t id = defrow_get_at(bd, row, f);
                        if (id) {
                            code.clear();
                            if (!long_binary(id, code))
                                result = fail("TOOL_LRAW");
                        }
                    }
                    break;
                case rosTYPE_BINARYP:
                    // The row's point block: its length column holds the bytes the words fill.
                    if (columns.roles[f] == TableColumns::POINTS_BLOCK)
                        if (auto *p = static_cast<const uint8_t *>(defrow_get_pointer_at(bd, row, f)))
                            points = defdb_points_from_store(p, defrow_get_at(bd, row, columns.num_points));
                    break;
                default:
                    break;
                }
            }
            if (result)
                break;
            for (uint16_t f : columns.text_fields)
                if (is_text[f])
                    text.emplace_hint(text.end(), bd->sdfldsP[f].fdnameP, std::string())->second = std::move(texts[f]);
            std::vector<int64_t> values(columns.num_places.size());
            for (size_t at = 0; at < columns.num_places.size(); ++at)
                values[at] = integer_at(static_cast<const uint8_t *>(row), columns.num_places[at]);
            rtm_columns<int64_t> num(columns.names, std::move(values));
            take(num, text, points);
        }
        return result;
    }
};

// Kinds whose rows carry their own item id, with the list each goes into.
struct KindList {
    int32_t kind;
    std::vector<uint32_t> rtm_definition::*list;
};

}  // namespace

namespace {

int32_t read_rows(Reader &r)
{
    rtm_definition &def = r.def;
    const KindList kinds[] = {
        {DEFK_QUERY, &rtm_definition::queries},     {DEFK_ELEMENT, nullptr},
        {DEFK_GROUP, nullptr},                      {DEFK_COLUMN, nullptr},
        {DEFK_LINK, &rtm_definition::links},        {DEFK_FRAME, &rtm_definition::frames},
        {DEFK_FIELD, &rtm_definition::fields},      {DEFK_BOILERPLATE, &rtm_definition::boilerplate},
        {DEFK_MATRIX, &rtm_definition::matrices},   {DEFK_GRAPHICS, &rtm_definition::graphics},
        {DEFK_BUTTON, &rtm_definition::buttons},    {DEFK_ANCHOR, &rtm_definition::anchors},
        {DEFK_PROGRAM_UNIT, nullptr},
    };
    for (const KindList &k : kinds) {
        int32_t result = r.rows(k.kind, [&](auto &num, auto &text, auto &points) {
            const uint32_t id = static_cast<uint32_t>(num["ITEMID"]);
            const auto name = text.find("NAME");
            rtm_defobj &o = def.add(k.kind, id, name != text.end() ? name->second.c_str() : "");
            o.num = std::move(num);
            o.text = std::move(text);
            o.points = std::move(points);
            if (k.kind == DEFK_PROGRAM_UNIT)
                o.code = std::move(r.code);
            else if (k.kind == DEFK_BOILERPLATE && (o.n("TYPE") == 51 || o.n("TYPE") == 53))
                o.image = std::move(r.code);
            r.code.clear();
            if (k.kind == DEFK_QUERY && o.text.count("QUERYLFID"))
                o.text["QUERY_TEXT"] = o.text["QUERYLFID"];
        });
        if (result)
            return result;
    }
    int32_t tags = r.rows(DEFK_DISPLAY_TAG, [&](auto &num, auto &text, auto &) {
        rtm_defobj &t = def.tags[static_cast<uint32_t>(num["ITEMID"])];
        t.kind = DEFK_DISPLAY_TAG;
        t.item_id = static_cast<uint32_t>(num["ITEMID"]);
        t.num = std::move(num);
        t.text = std::move(text);
    });
    if (tags)
        return tags;
    // Parts that share their owner's item id.
    uint32_t next = def.objects.empty() ? 1 : def.objects.rbegin()->first + 1;
    const uint32_t first_part = next;
    for (int32_t kind : {DEFK_TEXT_SEGMENT, DEFK_COLUMN_MAP}) {
        int32_t result = r.rows(kind, [&](auto &num, auto &text, auto &) {
            rtm_defobj &o = def.add(kind, next++);
            o.num = std::move(num);
            o.text = std::move(text);
        });
        if (result)
            return result;
    }
    int32_t result = r.rows(DEFK_LAYOUT, [&](auto &num, auto &, auto &) {
        rtm_layout_view &l = def.layout;
        l.units = static_cast<int32_t>(num["UNITS"]);
        l.page_wid = static_cast<int32_t>(num["PAGE_WID"]);
        l.page_hgt = static_cast<int32_t>(num["PAGE_HGT"]);
        l.body_wid = static_cast<int32_t>(num["BODY_WID"]);
        l.body_hgt = static_cast<int32_t>(num["BODY_HGT"]);
        l.print_wid = static_cast<int32_t>(num["PRINT_WID"]);
        l.print_hgt = static_cast<int32_t>(num["PRINT_HGT"]);
        l.char_wid = static_cast<int32_t>(num["CHAR_WID"]);
        l.char_hgt = static_cast<int32_t>(num["CHAR_HGT"]);
        l.x_panels = static_cast<int32_t>(num["X_PANELS"]);
        l.y_panels = static_cast<int32_t>(num["Y_PANELS"]);
        l.headers = static_cast<uint16_t>(num["HEADERS"]);
        l.trailers = static_cast<uint16_t>(num["TRAILERS"]);
        l.orient = static_cast<int32_t>(num["ORIENT"]);
        l.bidi_dir = static_cast<int32_t>(num["BIDI_DIR"]);
        def.definition_version = static_cast<uint32_t>(num["INTERN_VER"]);
    });

    if (!result)
        result = r.rows(DEFK_DATA_MODEL, [&](auto &num, auto &, auto &) {
            def.decurref_id = static_cast<uint32_t>(num["DECURREF_ID"]);
        });
    std::vector<std::pair<int64_t, std::pair<int32_t, int32_t>>> origins;
    if (!result)
        result = r.rows(DEFDB_BODY_LOCATION, [&](auto &num, auto &, auto &) {
            origins.push_back({num["LOC_ORDER"], {static_cast<int32_t>(num["START_X"]), static_cast<int32_t>(num["START_Y"])}});
        });
    if (result)
        return result;
    std::sort(origins.begin(), origins.end());
    for (const auto &o : origins)
        def.layout.panel_origins.push_back(o.second);
    if (def.layout.panel_origins.empty())
        def.layout.panel_origins.push_back({0, 0});

    // Lists rebuilt from the rows' ids, in item-id order unless an order column says more:
    // each id's order value is looked up once, and ids of equal values keep their order.
    std::vector<std::pair<int64_t, uint32_t>> keyed;
    auto sort_by = [&](std::vector<uint32_t> &ids, const rtm_column_name &column) {
        keyed.clear();
        for (uint32_t id : ids)
            keyed.push_back({def.find(id)->n(column), id});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = keyed[i].second;
    };
    for (auto &[id, o] : def.objects) {
        // Fields and boilerplate of the parameter form (FORMATFLAG bit 0x10) are the form's,
        // never laid out on the report's pages.
        const bool form_object = (o.kind == DEFK_FIELD || o.kind == DEFK_BOILERPLATE) && (o.n("FORMATFLAG") & 0x10);
        if (form_object && id < first_part)
            (o.kind == DEFK_FIELD ? def.form.fields : def.form.boilerplate).push_back(id);
        for (const KindList &k : kinds)
            if (k.kind == o.kind && k.list && id < first_part && !form_object)
                (def.*k.list).push_back(id);
        if (o.kind == DEFK_ELEMENT)
            if (rtm_defobj *q = def.find(static_cast<uint32_t>(o.n("QUERYID"))))
                q->parts.push_back(id);
        if (o.kind == DEFK_COLUMN) {
            rtm_defobj *g = def.find(static_cast<uint32_t>(o.n("GROUP_ID")));
            if (g && g->kind == DEFK_GROUP)
                g->parts.push_back(id);
            else
                def.report_columns.push_back(id);
        }
        if (o.kind == DEFK_GROUP) {
            if (o.n("CROSS_PROD"))
                def.xprod_groups.push_back(id);
            if (rtm_defobj *x = def.find(static_cast<uint32_t>(o.n("PRODUCT_ID"))))
                x->groups.push_back(id);
        }
        if (o.kind == DEFK_TEXT_SEGMENT || o.kind == DEFK_COLUMN_MAP)
            if (rtm_defobj *owner_object = def.find(static_cast<uint32_t>(o.n("ITEMID"))))
                owner_object->parts.push_back(id);
        // A unit of no object is a report trigger by its type, else one of the module's own.
        if (o.kind == DEFK_PROGRAM_UNIT && o.n("OBJECT_ID") == 0) {
            if (o.n("TYPE") >= 7 && o.n("TYPE") <= 11)
                def.triggers[static_cast<size_t>(o.n("TYPE") - 7)] = id;
            else
                def.module_units.push_back(id);
        }
        if (o.kind == DEFK_PROGRAM_UNIT)
            if (rtm_defobj *owner_object = def.find(static_cast<uint32_t>(o.n("OBJECT_ID")))) {
                const int64_t type = o.n("TYPE");
                if (owner_object->kind == DEFK_GROUP && type == 2)
                    owner_object->filter_unit = id;
                else if (owner_object->kind == DEFK_COLUMN)
                    owner_object->formula_unit = id;
                else if (type == 5)
                    owner_object->format_trigger = id;
                else if (owner_object->kind == DEFK_BUTTON)
                    owner_object->action_unit = id;
            }
    }
    for (auto &[id, o] : def.objects) {
        if (o.kind == DEFK_QUERY) {
            sort_by(o.parts, "SEL_ORDER");
            // The query's groups from the top down: each after its parent.
            std::vector<uint32_t> chain;
            for (uint32_t parent = 0;;) {
                uint32_t found = 0;
                for (auto &[gid, g] : def.objects)
                    if (g.kind == DEFK_GROUP && g.n("QUERY_ID") == id && static_cast<uint32_t>(g.n("PARENT_ID")) == parent &&
                        std::find(chain.begin(), chain.end(), gid) == chain.end()) {
                        found = gid;
                        break;
                    }
                if (!found)
                    break;
                chain.push_back(found);
                parent = found;
            }
            o.groups = chain;
        }
        if (o.kind == DEFK_GROUP)
            sort_by(o.parts, "DISP_ORDER");
        if (o.kind == DEFK_BOILERPLATE)
            sort_by(o.parts, "SEG_ORDER");
    }
    for (std::vector<uint32_t> *list : {&def.frames, &def.fields, &def.boilerplate, &def.matrices, &def.graphics,
                                        &def.buttons, &def.anchors, &def.report_columns})
        sort_by(*list, "DISP_ORDER");
    for (const auto *list : {&def.frames, &def.fields, &def.boilerplate, &def.matrices, &def.graphics, &def.buttons})
        def.layout_objects.insert(def.layout_objects.end(), list->begin(), list->end());
    sort_by(def.layout_objects, "DISP_ORDER");
    // The matrix table keeps no geometry: a matrix covers its across frame's columns and its
    // down frame's rows.
    for (uint32_t id : def.matrices) {
        rtm_defobj &m = def.objects.at(id);
        const rtm_defobj *across = def.find(static_cast<uint32_t>(m.n("ACROSS_ID")));
        const rtm_defobj *down = def.find(static_cast<uint32_t>(m.n("DOWN_ID")));
        if (across && down && !m.num.count("WD")) {
            m.num["X"] = across->n("X");
            m.num["WD"] = across->n("WD");
            m.num["Y"] = down->n("Y");
            m.num["HT"] = down->n("HT");
        }
    }
    return 0;
}

}  // namespace

int32_t rtm_definition_read(run_context *rc, ut_context *ctx, ros_store *st, const char *owner, uint32_t modid,
                            rtm_definition &def)
{
    Reader r{rc, ctx, st, owner, modid, def, nullptr, {}};
    return read_rows(r);
}

int32_t rtm_definition_read_module(run_context *rc, defhandle *module, rtm_definition &def)
{
    defdb_memory_rows rows;
    if (!defmod_memory_rows(rc, module, &rows))
        return 1058;
    Reader r{rc, nullptr, nullptr, nullptr, 0, def, &rows, {}};
    return read_rows(r);
}
