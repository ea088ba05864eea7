// Saving a module into the definition tables and loading it back, through the resource
// object store: the database (rows keyed by owner and module id, only changed objects
// rewritten) and the binary definition file (a page-file record store holding one module,
// written whole).
//
// Entry points: defdb_save_module, defdb_load_module, defmod_memory_rows,
// defdb_report_store_error, defdb_assign_module_id, defmod_reset_marks.
//
// Design notes:
//  1. Each stored kind has a map from its columns to the fields of its object record; a
//     column the object does not hold is written as zero or no value. Header columns
//     (ITEMID, NAME, TAG, ...) are mapped for every table that has them.
//  2. Row records live in store memory (rosmal) and are released with rosmof after use,
//     whatever happened; the objects never point into store memory.
//  3. A long value that cannot be written fails its row, and a failed row fails the save:
//     nothing the module holds is ever dropped silently, and the module stays as it was so
//     the user can save again.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <strings.h>

#include "core.h"
#include "db.h"
#include "definition_store.h"
#include "graphics_context.h"
#include "libraries.h"
#include "k25_messages.h"

namespace {

constexpr uint32_t kStoreTableVersion = 115;
constexpr uint32_t kTcsVersion = 0x1000001;
constexpr const char *kProduct = "Dolbrin";
constexpr const char *kLongText = "TOOL_LTEXT";
constexpr const char *kLongBinary = "TOOL_LRAW";
constexpr const char *kColourTable = "VG_COLOR";
// More points than this go to a long binary value instead of the row's POINTS column.
constexpr uint32_t kPointsInRow = 30;
constexpr uint32_t kRunOnlyIdShift = 729;
constexpr size_t kLongPiece = 64000;

enum How { INT, TEXT, POINTS, TLONG, BLONG };

struct ColumnMap {
    const char *column;
    How how;
    size_t offset;  // of the object field (a handle for TEXT, POINTS and TLONG)
    size_t size;    // of an INT field
    size_t aux;     // POINTS: offset of the point count; TLONG, BLONG: offset of the 32-bit id
    size_t aux_size;
    size_t length;  // BLONG: offset of the 32-bit byte count
    // BLONG: the row's column that holds the byte count, when the table has one. A text
    // definition file keeps long binary values in whole words of four bytes, so a value
    // read back from one is as long as this column says, not as long as its words.
    const char *length_column;
};

#define M_INT(T, col, field) {col, INT, offsetof(T, field), sizeof(T::field), 0, 0, 0, nullptr}
#define M_TEXT(T, col, field) {col, TEXT, offsetof(T, field), 0, 0, 0, 0, nullptr}
#define M_POINTS(T, field, count) \
    {"POINTS", POINTS, offsetof(T, field), 0, offsetof(T, count), sizeof(T::count), 0, nullptr}
#define M_TLONG(T, col, field, id) {col, TLONG, offsetof(T, field), 0, offsetof(T, id), 4, 0, nullptr}
#define M_BLONG(T, col, field, len, id, len_col) \
    {col, BLONG, offsetof(T, field), 0, offsetof(T, id), 4, offsetof(T, len), len_col}

const std::vector<ColumnMap> kHeader = {
    M_INT(defobj_header, "ITEMID", item_id),      M_TEXT(defobj_header, "NAME", name),
    M_INT(defobj_header, "TAG", tag),             M_INT(defobj_header, "DISP_ORDER", disp_order),
    M_INT(defobj_header, "FORMATFLAG", format_flags), M_TEXT(defobj_header, "PRE_CODE", pre_code),
    M_TEXT(defobj_header, "POST_CODE", post_code), M_INT(defobj_header, "X", x),
    M_INT(defobj_header, "Y", y),                 M_INT(defobj_header, "WD", wd),
    M_INT(defobj_header, "HT", ht),               M_INT(defobj_header, "PAGE", page),
};

std::vector<ColumnMap> display_tag_map()
{
    std::vector<ColumnMap> m = {
        M_TEXT(defobj_display_tag, "CM_TEXT", cm_text), M_TEXT(defobj_display_tag, "CM_FILL", cm_fill),
        M_TEXT(defobj_display_tag, "CM_BORD", cm_bord), M_INT(defobj_display_tag, "PENWID", penwid),
        M_INT(defobj_display_tag, "ADD_FLAGS", add_flags),
    };
    // The twenty look attributes are the table's columns 7 to 26, in order.
    const rosStrcD *bd = defdb_table_descriptor(DEFK_DISPLAY_TAG);
    for (size_t i = 0; i < 20; ++i)
        m.push_back({bd->sdfldsP[6 + i].fdnameP, INT, offsetof(defobj_display_tag, attributes) + 2 * i, 2, 0, 0, 0, nullptr});
    return m;
}

const std::vector<ColumnMap> &kind_map(int32_t kind)
{
    static const std::vector<ColumnMap> maps[DEFK_COUNT] = {
        {},
        display_tag_map(),
        {M_TLONG(defobj_text, "CMTLFID_T", text, lfid), M_INT(defobj_text, "OBJECT_ID", object_id)},
        {M_BLONG(defobj_text, "QROLFID_EP", image, image_len, lfid_ep, nullptr), M_INT(defobj_text, "OBJECT_ID", object_id),
         M_INT(defobj_text, "TYPE", type), M_TLONG(defobj_text, "QROLFID_ST", text, lfid)},
        {M_TEXT(defobj_element, "ALIAS", alias), M_TEXT(defobj_element, "EXPR", expr),
         M_TEXT(defobj_element, "DESC_EXPR", desc_expr), M_INT(defobj_element, "SEL_ORDER", sel_order),
         M_INT(defobj_element, "QUERYID", query_id), M_INT(defobj_element, "RELOPLST", reloplst)},
        {M_TEXT(defobj_query, "EXT_QUERY", ext_query), M_TEXT(defobj_query, "NET_LOGON", net_logon),
         M_TEXT(defobj_query, "TEMP_TABLE", temp_table), M_TLONG(defobj_query, "QUERYLFID", query_text, querylfid)},
        {M_POINTS(defobj_group, points, num_points), M_INT(defobj_group, "DFLT_DIR", dflt_dir),
         M_INT(defobj_group, "PTAG", ptag), M_INT(defobj_group, "QUERY_ID", query_id),
         M_INT(defobj_group, "PARENT_ID", parent_id)},
        {M_INT(defobj_column, "GROUP_ID", group_id), M_INT(defobj_column, "SOURCE", source),
         M_TEXT(defobj_column, "PROD_ORDER", prod_order), M_TEXT(defobj_column, "NULL_VALUE", null_value),
         M_TEXT(defobj_column, "INPUT_MASK", input_mask), M_TEXT(defobj_column, "DFLT_LBL", dflt_lbl),
         M_INT(defobj_column, "DATA_TYPE", data_type), M_INT(defobj_column, "WIDTH", width),
         M_INT(defobj_column, "FLAGS", flags), M_INT(defobj_column, "DEREF_ID", deref_id),
         M_INT(defobj_column, "PARA_TYPE", para_type), M_INT(defobj_column, "PLOV_SLISTID", plov_slistid),
         M_INT(defobj_column, "PLOV_RTYPE", plov_rtype)},
        {M_POINTS(defobj_link, points, num_points)},
        {M_POINTS(defobj_boilerplate, points, num_points), M_TEXT(defobj_boilerplate, "LINKEDFILE", linkedfile),
         M_BLONG(defobj_boilerplate, "GRAPH_LFID", drawing, drawing_len, graph_lfid, "GRAPH_LEN"),
         M_BLONG(defobj_boilerplate, "OLE_LFID", embedded, embedded_len, ole_lfid, "OLE_LEN"),
         M_INT(defobj_boilerplate, "MIN_WIDOWS", min_widows),
         M_INT(defobj_boilerplate, "MIN_ORPHAN", min_orphan), M_INT(defobj_boilerplate, "MAX_LINES", max_lines),
         M_INT(defobj_boilerplate, "TEXT_WRAP", text_wrap), M_INT(defobj_boilerplate, "ALIGNMENT", alignment),
         M_INT(defobj_boilerplate, "TYPE", type)},
        {M_TEXT(defobj_text, "SEG_TEXT", text), M_INT(defobj_text, "SEG_ORDER", seg_order)},
        {M_TEXT(defobj_graphics, "ZB_DNAME", zb_dname), M_TEXT(defobj_graphics, "ZB_QNAME", zb_qname),
         M_INT(defobj_graphics, "ZB_SLOC", zb_sloc)},
        {M_TEXT(defobj_text, "ZB_COLNAME", text)},
        {M_INT(defobj_frame, "MIN_WIDOWS", min_widows), M_INT(defobj_frame, "MAX_LINES", max_lines),
         M_INT(defobj_frame, "DIRECTION", direction)},
        {M_INT(defobj_matrix, "DOWN_ID", down_id), M_INT(defobj_matrix, "ACROSS_ID", across_id)},
        {M_TEXT(defobj_field, "MASK", mask), M_TEXT(defobj_field, "NULL_VALUE", null_value),
         M_INT(defobj_field, "PGN_FLAGS", pgn_flags), M_INT(defobj_field, "PGN_START", pgn_start),
         M_INT(defobj_field, "PGN_INCR", pgn_incr), M_INT(defobj_field, "PGN_RESET", pgn_reset),
         M_INT(defobj_field, "TEXT_WRAP", text_wrap), M_INT(defobj_field, "MIN_WIDOWS", min_widows),
         M_INT(defobj_field, "MAX_LINES", max_lines)},
        {M_POINTS(defobj_anchor, points, num_points), M_INT(defobj_anchor, "HEAD_ID", head_id)},
        {M_INT(defobj_layout, "UNITS", units), M_INT(defobj_layout, "BODY_WID", body_wid),
         M_INT(defobj_layout, "BODY_HGT", body_hgt), M_INT(defobj_layout, "PAGE_WID", page_wid),
         M_INT(defobj_layout, "PAGE_HGT", page_hgt), M_INT(defobj_layout, "X_PANELS", x_panels),
         M_INT(defobj_layout, "Y_PANELS", y_panels), M_INT(defobj_layout, "MAXHEADERS", maxheaders),
         M_INT(defobj_layout, "MAXTRAILERS", maxtrailers), M_INT(defobj_layout, "MAXBODY_ACR", maxbody_acr),
         M_INT(defobj_layout, "MAXBODY_DWN", maxbody_dwn), M_TEXT(defobj_layout, "TITLE", title),
         M_TEXT(defobj_layout, "HINT", hint), M_TEXT(defobj_layout, "STATUS", status),
         M_INT(defobj_layout, "UITAG", uitag), M_INT(defobj_layout, "NEXTLISTID", nextlistid)},
        {},
        {M_INT(defobj_param_form, "UNITS", units), M_INT(defobj_param_form, "FORM_WID", form_wid),
         M_INT(defobj_param_form, "FORM_HGT", form_hgt), M_INT(defobj_param_form, "PAGE_TOT", page_tot),
         M_TEXT(defobj_param_form, "DFLT_TITLE", dflt_title), M_TEXT(defobj_param_form, "DFLT_HINT", dflt_hint),
         M_TEXT(defobj_param_form, "DFLT_STATUS", dflt_status), M_INT(defobj_param_form, "UITAG", uitag)},
        {},
        {},
        {},
        {M_TEXT(defobj_button, "SRCFILE", srcfile), M_TEXT(defobj_button, "LOOKSTR", lookstr),
         M_INT(defobj_button, "TYPE", type)},
    };
    return maps[kind];
}

// Kinds written after the module row and its three parts, in the writer's order.
const int32_t kListKinds[] = {DEFK_DISPLAY_TAG, DEFK_ELEMENT, DEFK_GROUP, DEFK_COLUMN, DEFK_LINK,
                              DEFK_TEXT_SEGMENT, DEFK_GRAPHICS, DEFK_COLUMN_MAP, DEFK_FRAME, DEFK_MATRIX,
                              DEFK_FIELD, DEFK_ANCHOR, DEFK_LAYOUT_GROUP, DEFK_BUTTON, DEFK_COMMENT,
                              DEFK_PROGRAM_UNIT, DEFK_QUERY, DEFK_BOILERPLATE};
// Side tables written beside the module row, in the writer's order.
const int32_t kSideTables[] = {DEFDB_ACCESS, DEFDB_LISTS, DEFDB_LIBRARY, DEFDB_BODY_LOCATION};

// The descriptor the writer uses for a kind: a binary file holds text segments without
// their texts (those go to the string table), the database keeps them in both. The store's
// script knows its string table only in an older layout without the group of a string, so
// a text definition file keeps each segment's text in its own row.
const rosStrcD *write_descriptor(int32_t kind, int32_t store_kind)
{
    // A record store keeps its own string table, with the text as a long binary value.
    if (kind == DEFK_STRINGS && store_kind != DEFDB_DATABASE) return &rosuisBind;
    if (kind == DEFK_TEXT_SEGMENT && store_kind == DEFDB_BINARY_FILE)
        return defdb_version_descriptor(kind, kStoreTableVersion, DEFDB_PROGRAM_VERSION);
    return defdb_table_descriptor(kind);
}

template <typename T>
T *lock(run_context *rc, defhandle *h)
{
    return h ? static_cast<T *>(defmem_lock(rc, h)) : nullptr;
}

std::vector<defhandle *> kind_objects(run_context *rc, defobj_module *m, int32_t kind);
void script_date(uint8_t date[7], bool to_kept);


uint32_t get_int(const uint8_t *p, size_t size)
{
    switch (size) {
    case 1: return p[0];
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

void put_int(uint8_t *p, size_t size, uint32_t value)
{
    switch (size) {
    case 1: p[0] = (uint8_t)value; break;
    case 2: { uint16_t v = (uint16_t)value; std::memcpy(p, &v, 2); break; }
    default: std::memcpy(p, &value, 4); break;
    }
}

// A field of a store row read back into an object field of `size` bytes: signed columns
// narrower than the field are widened with their sign.
uint32_t row_int_for(const rosStrcD *bd, const void *row, int32_t index, size_t size)
{
    uint32_t v = defrow_get_at(bd, row, index);
    if (size == 4 && bd->sdfldsP[index].fdtype == rosTYPE_SB2) v = (uint32_t)(int32_t)(int16_t)v;
    return v;
}

defhandle *&handle_at(void *object, size_t offset)
{
    return *reinterpret_cast<defhandle **>(static_cast<uint8_t *>(object) + offset);
}

// A table's fields by the first letter of their names (folded as strcasecmp folds it in the C
// locale, in one of 64 groups), so that a plan's many lookups each compare the few names of
// that group: the field defdb_column_index finds, or -1.
class FieldsByLetter {
public:
    explicit FieldsByLetter(const rosStrcD *bd) : bd_(bd), order_(bd->sdnflds)
    {
        for (uint16_t i = 0; i < bd->sdnflds; ++i)
            ++starts_[group(bd->sdfldsP[i].fdnameP) + 1];
        for (size_t g = 1; g < starts_.size(); ++g)
            starts_[g] += starts_[g - 1];
        std::array<uint16_t, kGroups + 1> next = starts_;
        for (uint16_t i = 0; i < bd->sdnflds; ++i)
            order_[next[group(bd->sdfldsP[i].fdnameP)]++] = i;
    }
    int32_t find(const char *column) const { return find(column, nullptr); }
    // The same, with each field named exactly `column` (compared as written, not folded)
    // marked in `held`.
    int32_t find(const char *column, std::vector<uint8_t> *held) const
    {
        const unsigned g = group(column);
        int32_t first = -1;
        for (uint16_t k = starts_[g]; k < starts_[g + 1]; ++k) {
            const char *name = bd_->sdfldsP[order_[k]].fdnameP;
            // The first two letters are compared before the whole names.
            if (fold(name[0]) != fold(column[0]) || (name[0] && fold(name[1]) != fold(column[1])) ||
                strcasecmp(name, column) != 0)
                continue;
            if (first < 0) first = order_[k];
            if (!held) return first;
            if (std::strcmp(name, column) == 0) (*held)[order_[k]] = 1;
        }
        return first;
    }

private:
    static constexpr unsigned kGroups = 64;
    static unsigned char fold(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
    }
    static unsigned group(const char *name) { return fold(name[0]) % kGroups; }
    const rosStrcD *bd_;
    std::vector<uint16_t> order_;  // field places, by group and then place
    std::array<uint16_t, kGroups + 1> starts_{};  // where each group's places start in order_
};

// Which fields of one kind's table go where, looked up once for all the table's rows: the
// fields the object does not hold, the field of each mapped column and of its length column,
// and those of the item id and of a boilerplate's points (-1 where the table has none).
struct RowPlan {
    std::vector<uint16_t> kept;
    std::vector<std::string_view> kept_names;  // the kept fields' names, the descriptor's own
    std::vector<uint8_t> kept_first;  // whether a kept field is the first its name finds
    size_t kept_bytes = 1;  // a row's stored-columns text without its texts' characters
    std::vector<int32_t> header, header_length, mine, mine_length;
    int32_t item_id, points, num_points, points_lfid;
    RowPlan(int32_t kind, const rosStrcD *bd) : RowPlan(kind, bd, FieldsByLetter(bd)) {}
    RowPlan(int32_t kind, const rosStrcD *bd, const FieldsByLetter &fields)
        : item_id(fields.find("ITEMID")), points(fields.find("POINTS")), num_points(fields.find("NUM_POINTS")),
          points_lfid(fields.find("POINTSLFID"))
    {
        const std::vector<ColumnMap> &map = kind_map(kind);
        // The columns filled from the object's own fields or by the writer itself (point counts
        // and their long value, the layout's table version) are marked as their names are
        // looked up; the object keeps the rest.
        std::vector<uint8_t> held(bd->sdnflds);
        for (const char *c : {"NUM_POINTS", "POINTSLFID", "INTERN_VER", "INTERN_VER2"}) fields.find(c, &held);
        header.reserve(kHeader.size());
        header_length.reserve(kHeader.size());
        for (const ColumnMap &m : kHeader) {
            header.push_back(fields.find(m.column, &held));
            header_length.push_back(m.length_column ? fields.find(m.length_column) : -1);
        }
        mine.reserve(map.size());
        mine_length.reserve(map.size());
        for (const ColumnMap &m : map) {
            mine.push_back(fields.find(m.column, &held));
            mine_length.push_back(m.length_column ? fields.find(m.length_column, &held) : -1);
        }
        kept.reserve(bd->sdnflds);
        kept_names.reserve(bd->sdnflds);
        kept_first.reserve(bd->sdnflds);
        for (uint16_t i = 0; i < bd->sdnflds; ++i)
            if (!held[i]) {
                kept.push_back(i);
                kept_names.emplace_back(bd->sdfldsP[i].fdnameP);
                kept_first.push_back(fields.find(bd->sdfldsP[i].fdnameP) == i);
                // A name, its closing zero, its kind and an integer's four bytes.
                kept_bytes += kept_names.back().size() + 6;
            }
    }
};

// The plan of a kind's table. The table descriptors are made once and kept for the process
// (the tables of each version, and with their further columns), so each plan is made once.
// The plans stay while the process ends: its exit gives their memory back at once, and taking
// them apart one by one was work for nothing at the end of every short run.
const RowPlan &row_plan(int32_t kind, const rosStrcD *bd)
{
    static std::mutex lock;
    static auto &plans = *new std::map<std::pair<int32_t, const rosStrcD *>, std::unique_ptr<const RowPlan>>;
    std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<const RowPlan> &plan = plans[{kind, bd}];
    if (!plan) plan = std::make_unique<const RowPlan>(kind, bd);
    return *plan;
}

// The row's columns the object does not hold, as the object keeps them (see stored_columns).
std::string stored_columns_text(const RowPlan &plan, const rosStrcD *bd, const void *row)
{
    std::string kept;
    kept.reserve(plan.kept_bytes);
    for (size_t k = 0; k < plan.kept.size(); ++k) {
        const uint16_t i = plan.kept[k];
        const rosFldD &f = bd->sdfldsP[i];
        // The name with its closing zero.
        const std::string_view name(plan.kept_names[k].data(), plan.kept_names[k].size() + 1);
        switch (f.fdtype) {
        case rosTYPE_UB1: case rosTYPE_UB2: case rosTYPE_UB4: case rosTYPE_SB2: case rosTYPE_SB4: case rosTYPE_LFID: {
            uint32_t v = defrow_get_at(bd, row, i);
            kept.append(name);
            kept.push_back('i');
            kept.append(reinterpret_cast<const char *>(&v), 4);
            break;
        }
        case rosTYPE_TEXTP: {
            auto *text = static_cast<const char *>(defrow_get_pointer_at(bd, row, i));
            kept.append(name);
            kept.push_back(text ? 't' : 'n');
            if (text) kept.append(text).push_back('\0');
            break;
        }
        default: break;
        }
    }
    if (!kept.empty()) kept.push_back('\0');
    return kept;
}

// Keeps a stored-columns text (empty: none) on the object.
bool keep_columns(run_context *rc, const std::string &kept, defobj_header *o)
{
    defmem_free_clear(rc, &o->stored_columns);
    if (kept.empty()) return true;
    o->stored_columns = defmem_alloc(rc, kept.size());
    if (!o->stored_columns) return false;
    std::memcpy(defmem_lock(rc, o->stored_columns), kept.data(), kept.size());
    defmem_unlock(rc, o->stored_columns);
    return true;
}

struct KeyRow {
    const char *owner;
    uint32_t modid;
    uint32_t item_id;
};

// The selection of the database store: owner and module id as bound values.
struct Selection {
    rosQPred preds[2];
    rosQDesc qd{0, 0, preds};
    Selection(ut_context *ctx, defdb_load_context *lc)
    {
        if (lc->store_kind != DEFDB_DATABASE) return;
        qd.qdnpreds = 2;
        rosqds(ctx, &qd, 1, "owner", 1, lc->owner.c_str(), rosTYPE_TEXTP, 9);
        rosqds(ctx, &qd, 2, "modid", 1, &lc->modid, rosTYPE_UB4, 0);
    }
};

struct Writer {
    run_context *rc;
    defdb_load_context *lc;
    ut_context *ctx;
    ros_store *st;
    // Rows made in memory instead of a store (defmod_memory_rows): the objects keep their
    // long-value ids, and nothing is written anywhere.
    defdb_memory_rows *memory = nullptr;
    // The fields of the kept columns restored last, by their place in the object's list.
    const rosStrcD *kept_bd = nullptr;
    std::vector<std::pair<std::string, int32_t>> kept_at{};

    bool keeps_ids() const { return memory || lc->keep_module_ids; }
    void *alloc(size_t bytes) { return memory ? memory->block(bytes) : rosmal(ctx, st, bytes); }
    void release(void *row, const rosStrcD *bd)
    {
        if (!memory) rosmof(ctx, st, row, bd);
    }

    int32_t write_message() const { return lc->store_kind == DEFDB_DATABASE ? 1052 : 1051; }
    // A run-only report stores the ids of its model and layout objects 729 higher.
    uint32_t stored_id(int32_t kind, uint32_t id) const
    {
        return lc->module_type == 5 && defkind_is_model_or_layout((uint32_t)kind) ? id + kRunOnlyIdShift : id;
    }
    void fail(int32_t message) { defdb_report_store_error(rc, ctx, st, message, 0, nullptr); }

    char *store_text(const char *text)
    {
        size_t n = std::strlen(text);
        char *copy = static_cast<char *>(alloc(n + 1));
        if (copy) std::memcpy(copy, text, n + 1);
        return copy;
    }

    // Writes a long value under the object's id (a fresh id when it has none); an empty
    // value deletes the old one and clears the id. False when the store refused.
    // `pieces`: a large value (a drawing, an embedded object) goes to the store in pieces of
    // kLongPiece bytes at their offsets, the last holding the rest.
    bool write_long(const char *table, const void *bytes, size_t n, uint32_t *id, bool pieces = false)
    {
        if (memory) {
            if (n == 0) {
                *id = 0;
                return true;
            }
            const auto *b = static_cast<const uint8_t *>(bytes);
            memory->longs.emplace_back(b, b + n);
            *id = (uint32_t)memory->longs.size();
            return true;
        }
        // An old value that is not there any more is no failure: it is written anew. Ids
        // that are replaced by fresh ones belong to another store, and deleting them here
        // would remove values this save has just written under the same numbers.
        if (*id && !lc->fresh_long_ids) roslds(ctx, st, table, (int)lc->modid, (int32_t)*id);
        if (n == 0) {
            *id = 0;
            return true;
        }
        if (*id == 0 || lc->fresh_long_ids) {
            int32_t got = roslid(ctx, st, table, nullptr);
            if (got <= 0) return false;
            *id = (uint32_t)got;
        }
        const size_t step = pieces ? kLongPiece : n;
        for (size_t at = 0; at < n; at += step) {
            const size_t piece = std::min(step, n - at);
            if (roslwr(ctx, st, table, (int)lc->modid, (int32_t)*id, (long)at, (long)piece,
                       static_cast<const uint8_t *>(bytes) + at, nullptr) != 1)
                return false;
        }
        return true;
    }

    // The columns kept from the object's stored row, as they were read. A long-value id
    // means nothing in another store, so a save into a new one leaves it out.
    bool restore_columns(const char *kept, const rosStrcD *bd, void *row, const RowPlan &plan)
    {
        bool ok = true;
        // The rows of one table keep the same columns in the same order as a rule: each
        // name is looked up only where it differs from the one the last row had there. A
        // row read through the descriptor it is written with keeps the plan's own columns.
        if (kept_bd != bd) {
            kept_bd = bd;
            kept_at.clear();
        }
        for (size_t n = 0; *kept; ++n) {
            const std::string_view column(kept);
            kept += column.size() + 1;
            char how = *kept++;
            int32_t at;
            if (n < plan.kept.size() && plan.kept_first[n] && plan.kept_names[n] == column)
                at = plan.kept[n];
            else {
                if (n >= kept_at.size()) kept_at.resize(n + 1);
                if (kept_at[n].first != column) kept_at[n] = {std::string(column), defdb_column_index(bd, column.data())};
                at = kept_at[n].second;
            }
            if (how == 'i') {
                uint32_t v;
                std::memcpy(&v, kept, 4);
                kept += 4;
                bool foreign = lc->store_kind != DEFDB_DATABASE || lc->fresh_long_ids;
                if (at >= 0 && !(bd->sdfldsP[at].fdtype == rosTYPE_LFID && foreign)) defrow_set_at(bd, row, at, v);
            } else if (how == 't') {
                if (at >= 0 && bd->sdfldsP[at].fdtype == rosTYPE_TEXTP) {
                    char *copy = store_text(kept);
                    if (!copy) ok = false;
                    defrow_set_pointer_at(bd, row, at, copy);
                }
                kept += std::strlen(kept) + 1;
            }
        }
        return ok;
    }

    // One object as a row record in store memory; null after a failure (reported). plan is
    // row_plan of the kind and descriptor.
    void *defdb_object_to_row(int32_t kind, defhandle *object, const rosStrcD *bd, const RowPlan &plan)
    {
        void *row = alloc(bd->sdnbytes);
        if (!row) {
            fail(write_message());
            return nullptr;
        }
        std::memset(row, 0, bd->sdnbytes);
        auto *o = static_cast<uint8_t *>(defobj_lock_parts(rc, object));
        bool ok = true;
        auto one = [&](const ColumnMap &m, int32_t at, int32_t length_at) {
            if (at < 0 && m.how != POINTS) return;
            defhandle *h = m.how == INT ? nullptr : handle_at(o, m.offset);
            const char *text = h ? static_cast<const char *>(h->mapped) : nullptr;
            switch (m.how) {
            case INT: defrow_set_at(bd, row, at, get_int(o + m.offset, m.size)); break;
            case TEXT:
                if (text) {
                    char *copy = store_text(text);
                    if (!copy) ok = false;
                    defrow_set_pointer_at(bd, row, at, copy);
                }
                break;
            case TLONG: {
                // A run-only report keeps no unit's source: its stored code is all it runs.
                if (kind == DEFK_PROGRAM_UNIT && lc->module_type == 5) text = nullptr;
                uint32_t id = get_int(o + m.aux, 4);
                ok = ok && write_long(kLongText, text, text ? std::strlen(text) : 0, &id);
                if (!keeps_ids()) put_int(o + m.aux, 4, id);
                defrow_set_at(bd, row, at, id);
                break;
            }
            case BLONG: {
                // A text definition file carries a unit's source only; the image is made
                // again from it when the file is opened. Rows in memory carry the unit's
                // stored code as the module holds it, so that a run takes the code compiled.
                if (lc->store_kind == DEFDB_TEXT_FILE && kind == DEFK_PROGRAM_UNIT && !memory) break;
                uint32_t id = get_int(o + m.aux, 4);
                const uint32_t length = h ? get_int(o + m.length, 4) : 0;
                ok = ok && write_long(kLongBinary, h ? h->mapped : nullptr, length, &id, kind == DEFK_BOILERPLATE);
                if (!keeps_ids()) put_int(o + m.aux, 4, id);
                defrow_set_at(bd, row, at, id);
                if (m.length_column) defrow_set_at(bd, row, length_at, id ? length : 0);
                break;
            }
            case POINTS: {
                uint32_t count = h ? get_int(o + m.aux, m.aux_size) : 0;
                std::vector<uint8_t> bytes =
                    defdb_points_to_store(h ? static_cast<const int32_t *>(h->mapped) : nullptr, count);
                if (kind == DEFK_BOILERPLATE) {
                    // Many points go to a long value; the row then holds none.
                    auto *b = reinterpret_cast<defobj_boilerplate *>(o);
                    uint32_t own = b->pointslfid;
                    uint32_t &id = keeps_ids() ? own : b->pointslfid;
                    if (count > kPointsInRow) {
                        ok = ok && write_long(kLongBinary, bytes.data(), bytes.size(), &id);
                        defrow_set_at(bd, row, plan.points_lfid, id);
                        break;
                    }
                    ok = ok && write_long(kLongBinary, nullptr, 0, &id);
                }
                if (bytes.empty()) break;
                void *copy = alloc(bytes.size());
                if (!copy) { ok = false; break; }
                std::memcpy(copy, bytes.data(), bytes.size());
                defrow_set_pointer_at(bd, row, plan.points, copy);
                defrow_set_at(bd, row, plan.num_points, (uint32_t)bytes.size());
                break;
            }
            }
        };
        auto *header = reinterpret_cast<defobj_header *>(o);
        if (header->stored_columns)
            ok = restore_columns(static_cast<const char *>(header->stored_columns->mapped), bd, row, plan);
        size_t n = 0;
        for (const ColumnMap &m : kHeader) {
            one(m, plan.header[n], plan.header_length[n]);
            ++n;
        }
        n = 0;
        for (const ColumnMap &m : kind_map(kind)) {
            one(m, plan.mine[n], plan.mine_length[n]);
            ++n;
        }
        if (plan.item_id >= 0)
            defrow_set_at(bd, row, plan.item_id, stored_id(kind, reinterpret_cast<defobj_header *>(o)->item_id));
        if (kind == DEFK_LAYOUT) {
            defrow_set(bd, row, "INTERN_VER", kStoreTableVersion);
            defrow_set(bd, row, "INTERN_VER2", lc->charset);
        }
        defobj_unlock_parts(rc, object);
        if (!ok) {
            fail(write_message());
            release(row, bd);
            return nullptr;
        }
        return row;
    }

    // Inserts the rows of the objects; every built row is released afterwards.
    bool defdb_insert_rows(int32_t kind, const std::vector<defhandle *> &objects)
    {
        if (objects.empty()) return true;
        const rosStrcD *bd = write_descriptor(kind, lc->store_kind);
        std::vector<void *> rows;
        bool ok = true;
        const RowPlan &plan = row_plan(kind, bd);
        for (defhandle *o : objects) {
            void *row = defdb_object_to_row(kind, o, bd, plan);
            if (!row) { ok = false; break; }
            rows.push_back(row);
        }
        if (ok) ok = insert_rows(kind, bd, rows);
        for (void *row : rows) release(row, bd);
        return ok;
    }

    bool insert_rows(int32_t code, const rosStrcD *bd, std::vector<void *> &rows)
    {
        if (memory) {
            for (void *row : rows) memory->rows.push_back({code, bd, row});
            return true;
        }
        // A refused table lock fails the save: the rows were not written, and a save that
        // said otherwise would lose them when the module is closed.
        if (lc->store_kind == DEFDB_DATABASE && !defdb_lock_tables(rc, code)) return false;
        std::vector<uint8_t> array(sizeof(long) + rows.size() * sizeof(void *));
        auto *arr = reinterpret_cast<rosRArr *>(array.data());
        arr->count = (long)rows.size();
        for (size_t i = 0; i < rows.size(); ++i) arr->recP[i] = rows[i];
        int32_t r = 1;
        if (lc->store_kind == DEFDB_TEXT_FILE) {
            for (void *row : rows)
                if (r == 1) r = rosgdf(ctx, lc->script, row, bd, bd->sdnameP);
        } else if (lc->store_kind == DEFDB_DATABASE && std::strcmp(bd->sdnameP, "TOOL_MODULE") != 0) {
            rosQPred preds[3];
            rosQDesc fixed{0, 0, preds};
            int n = 0;
            std::vector<uint8_t> product;
            if (std::strcmp(bd->sdnameP, "TOOL_ACCESS") == 0) {
                product = varchar(kProduct);
                fixed.qdnpreds = 3;
                rosqds(ctx, &fixed, ++n, "product", 1, product.data(), rosTYPE_VARCHARP, 9);
            } else {
                fixed.qdnpreds = 2;
            }
            rosqds(ctx, &fixed, ++n, "modid", 1, &lc->modid, rosTYPE_UB4, 9);
            rosqds(ctx, &fixed, ++n, "owner", 1, lc->owner.c_str(), rosTYPE_TEXTP, 0);
            r = rosinf(ctx, st, bd->sdnameP, arr, bd, &fixed);
        } else {
            r = rosins(ctx, st, bd->sdnameP, arr, bd);
        }
        if (r != 1) fail(write_message());
        return r == 1;
    }

    static std::vector<uint8_t> varchar(const char *text)
    {
        size_t n = text ? std::strlen(text) : 0;
        std::vector<uint8_t> v(2 + n);
        v[0] = (uint8_t)n;
        v[1] = (uint8_t)(n >> 8);
        if (n) std::memcpy(v.data() + 2, text, n);
        return v;
    }

    // Deletes the rows of the objects by their item ids (database only), with their long
    // values first.
    bool defdb_delete_rows(int32_t kind, const std::vector<defhandle *> &objects)
    {
        if (objects.empty() || lc->new_module) return true;
        const rosStrcD *bd = defdb_table_descriptor(kind);
        std::vector<uint32_t> ids;
        for (defhandle *h : objects) {
            auto *o = static_cast<uint8_t *>(defmem_lock(rc, h));
            ids.push_back(stored_id(kind, reinterpret_cast<defobj_header *>(o)->item_id));
            for (const ColumnMap &m : kind_map(kind)) {
                if (m.how != TLONG && m.how != BLONG) continue;
                uint32_t id = get_int(o + m.aux, 4);
                if (id) roslds(ctx, st, m.how == TLONG ? kLongText : kLongBinary, (int)lc->modid, (int32_t)id);
            }
            if (kind == DEFK_BOILERPLATE) {
                auto *b = reinterpret_cast<defobj_boilerplate *>(o);
                if (b->pointslfid) roslds(ctx, st, kLongBinary, (int)lc->modid, (int32_t)b->pointslfid);
            }
            defmem_unlock(rc, h);
        }
        // The store binds each predicate of a delete from the field of the same name in the
        // record, so every record carries the owner and module id beside its item id.
        std::vector<KeyRow> keys;
        for (uint32_t id : ids) keys.push_back({lc->owner.c_str(), lc->modid, id});
        rosFldD fields[] = {{"OWNER", offsetof(KeyRow, owner), rosTYPE_TEXTP, 0, 0, 0, 0},
                            {"MODID", offsetof(KeyRow, modid), rosTYPE_UB4, 0, 0, 0, 0},
                            {"ITEMID", offsetof(KeyRow, item_id), rosTYPE_UB4, 0, 0, 0, 0}};
        rosStrcD kd{bd->sdnameP, 3, sizeof(KeyRow), fields};
        std::vector<uint8_t> array(sizeof(long) + keys.size() * sizeof(void *));
        auto *arr = reinterpret_cast<rosRArr *>(array.data());
        arr->count = (long)keys.size();
        for (size_t i = 0; i < keys.size(); ++i) arr->recP[i] = &keys[i];
        rosQPred preds[3];
        rosQDesc sel{3, 0, preds};
        rosqds(ctx, &sel, 1, "OWNER", 1, nullptr, rosTYPE_TEXTP, 9);
        rosqds(ctx, &sel, 2, "MODID", 1, nullptr, rosTYPE_UB4, 9);
        rosqds(ctx, &sel, 3, "ITEMID", 1, nullptr, rosTYPE_UB4, 0);
        int32_t r = rosdel(ctx, st, bd->sdnameP, arr, &kd, &sel);
        if (r != 1) fail(1052);
        return r == 1;
    }

    // Deletes rows of a table by owner, module id and, when `key` is given, one more key
    // column per value (database only).
    // `optional`: a table the installation may lack, whose absence leaves nothing to delete.
    bool delete_keyed(const char *table, const char *key, const std::vector<uint32_t> &values, bool optional = false)
    {
        struct Key {
            const char *owner;
            uint32_t modid;
            uint32_t value;
        };
        if (lc->new_module) return true;
        std::vector<Key> keys;
        if (key)
            for (uint32_t v : values) keys.push_back({lc->owner.c_str(), lc->modid, v});
        else
            keys.push_back({lc->owner.c_str(), lc->modid, 0});
        if (keys.empty()) return true;
        rosFldD fields[] = {{"OWNER", offsetof(Key, owner), rosTYPE_TEXTP, 0, 0, 0, 0},
                            {"MODID", offsetof(Key, modid), rosTYPE_UB4, 0, 0, 0, 0},
                            {key ? key : "", offsetof(Key, value), rosTYPE_UB4, 0, 0, 0, 0}};
        const int n = key ? 3 : 2;
        rosStrcD kd{table, (uint16_t)n, sizeof(Key), fields};
        std::vector<uint8_t> array(sizeof(long) + keys.size() * sizeof(void *));
        auto *arr = reinterpret_cast<rosRArr *>(array.data());
        arr->count = (long)keys.size();
        for (size_t i = 0; i < keys.size(); ++i) arr->recP[i] = &keys[i];
        rosQPred preds[3];
        rosQDesc sel{(uint8_t)n, 0, preds};
        rosqds(ctx, &sel, 1, "OWNER", 1, nullptr, rosTYPE_TEXTP, 9);
        rosqds(ctx, &sel, 2, "MODID", 1, nullptr, rosTYPE_UB4, key ? 9 : 0);
        if (key) rosqds(ctx, &sel, 3, key, 1, nullptr, rosTYPE_UB4, 0);
        int32_t r = rosdel(ctx, st, table, arr, &kd, &sel);
        int32_t status = 0, detail = 0;
        if (r != 1 && optional && roserr(ctx, st, &status, &detail, nullptr, 0) == 1 && detail == UPI_NO_SUCH_TABLE)
            return true;
        if (r != 1) fail(1052);
        return r == 1;
    }

    // Rows of a side table or the string table built by `fill` into store memory, inserted
    // and released.
    template <typename Fill>
    bool insert_built(int32_t code, size_t count, Fill fill)
    {
        const rosStrcD *bd = write_descriptor(code, lc->store_kind);
        std::vector<void *> rows;
        bool ok = true;
        for (size_t i = 0; ok && i < count; ++i) {
            void *row = alloc(bd->sdnbytes);
            if (!row) { ok = false; break; }
            std::memset(row, 0, bd->sdnbytes);
            rows.push_back(row);
            ok = fill(bd, row, i);
        }
        if (!ok) fail(write_message());
        if (ok && !rows.empty()) ok = insert_rows(code, bd, rows);
        for (void *row : rows) release(row, bd);
        return ok;
    }

    // A list of text handles as rows of a one-text side table; in the database the
    // module's old rows go first.
    bool write_texts(int32_t code, ca_list *texts)
    {
        const rosStrcD *bd = defdb_table_descriptor(code);
        if (lc->store_kind == DEFDB_DATABASE && !delete_keyed(bd->sdnameP, nullptr, {})) return false;
        size_t n = texts ? (size_t)calpnitems(rc->ca, texts) : 0;
        return insert_built(code, n, [&](const rosStrcD *d, void *row, size_t i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, texts, (int32_t)i));
            char *copy = store_text(static_cast<const char *>(defmem_lock(rc, h)));
            defmem_unlock(rc, h);
            defrow_set_pointer(d, row, d->sdfldsP[0].fdnameP, copy);
            return copy != nullptr;
        });
    }

    // The lists of values of user parameters (static lists) and of select-list elements, one
    // row per value with its position from 0; in the database the old rows go first.
    bool write_lists(defobj_module *m)
    {
        struct Value {
            uint32_t list;
            uint32_t position;
            std::string text;
        };
        std::vector<Value> values;
        auto collect = [&](uint32_t list, ca_list *texts) {
            for (int32_t i = 0; list && texts && i < calpnitems(rc->ca, texts); ++i) {
                auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, texts, i));
                values.push_back({list, (uint32_t)i, static_cast<const char *>(defmem_lock(rc, h))});
                defmem_unlock(rc, h);
            }
        };
        for (defhandle *h : kind_objects(rc, m, DEFK_COLUMN)) {
            auto *c = lock<defobj_column>(rc, h);
            if (c->source == 3 && !(c->h.state & DEFS_DETACHED)) collect(c->plov_slistid, c->values);
            defmem_unlock(rc, h);
        }
        for (defhandle *h : kind_objects(rc, m, DEFK_ELEMENT)) {
            auto *e = lock<defobj_element>(rc, h);
            if (!(e->h.state & DEFS_DETACHED)) collect(e->reloplst, e->values);
            defmem_unlock(rc, h);
        }
        if (lc->store_kind == DEFDB_DATABASE &&
            !delete_keyed(defdb_table_descriptor(DEFDB_LISTS)->sdnameP, nullptr, {}))
            return false;
        return insert_built(DEFDB_LISTS, values.size(), [&](const rosStrcD *d, void *row, size_t i) {
            defrow_set(d, row, "LISTID", values[i].list);
            defrow_set(d, row, "POSITION", values[i].position);
            char *copy = store_text(values[i].text.c_str());
            defrow_set_pointer(d, row, "CTYPE", copy);
            return copy != nullptr;
        });
    }

    // The panel origins of the layout, one row per panel with its order from 0.
    bool write_body_locations(defhandle *layout)
    {
        auto *l = lock<defobj_layout>(rc, layout);
        size_t n = l && l->panel_origins ? (size_t)(l->x_panels * l->y_panels) : 0;
        std::vector<int32_t> xy(2 * n);
        if (n) std::memcpy(xy.data(), defmem_lock(rc, l->panel_origins), 8 * n), defmem_unlock(rc, l->panel_origins);
        if (l) defmem_unlock(rc, layout);
        if (lc->store_kind == DEFDB_DATABASE &&
            !delete_keyed(defdb_table_descriptor(DEFDB_BODY_LOCATION)->sdnameP, nullptr, {}))
            return false;
        return insert_built(DEFDB_BODY_LOCATION, n, [&](const rosStrcD *d, void *row, size_t i) {
            defrow_set(d, row, "START_X", (uint32_t)xy[2 * i]);
            defrow_set(d, row, "START_Y", (uint32_t)xy[2 * i + 1]);
            defrow_set(d, row, "LOC_ORDER", (uint32_t)i);
            return true;
        });
    }

    // The texts of text segments as string-table rows: group the segment's ITEMID (its
    // boilerplate), string its SEG_ORDER, the text with its NUL.
    bool write_strings(const std::vector<defhandle *> &segments)
    {
        return insert_built(DEFK_STRINGS, segments.size(), [&](const rosStrcD *d, void *row, size_t i) {
            auto *t = lock<defobj_text>(rc, segments[i]);
            const char *text = t->text ? static_cast<const char *>(defmem_lock(rc, t->text)) : "";
            size_t n = std::strlen(text) + 1;
            void *copy = rosmal(ctx, st, n);
            if (copy) std::memcpy(copy, text, n);
            defrow_set(d, row, "groupid", t->h.item_id);
            defrow_set(d, row, "stringid", t->seg_order);
            defrow_set(d, row, "cs", lc->charset);
            defrow_set(d, row, "len", (uint32_t)n);
            defrow_set_pointer(d, row, "str", copy);
            if (t->text) defmem_unlock(rc, t->text);
            defmem_unlock(rc, segments[i]);
            return copy != nullptr;
        });
    }

    // Text segments have no id of their own: their rows (and their strings) are keyed by
    // their boilerplate, and a delete by that key removes every segment of it. So when any
    // segment of a boilerplate changed, all of that boilerplate's segments are written
    // again; rewriting only the changed one would lose its unchanged siblings.
    bool write_segments(const std::vector<defhandle *> &segments)
    {
        std::vector<uint32_t> touched;
        std::vector<defhandle *> gone, fresh;
        for (defhandle *h : segments) {
            auto *o = lock<defobj_header>(rc, h);
            uint32_t id = o->item_id;
            uint8_t s = o->state;
            defmem_unlock(rc, h);
            bool changed = lc->store_kind != DEFDB_DATABASE || (s & (DEFS_CREATED | DEFS_CHANGED | DEFS_DETACHED));
            if (changed && std::find(touched.begin(), touched.end(), id) == touched.end()) {
                touched.push_back(id);
                gone.push_back(h);
            }
        }
        for (defhandle *h : segments) {
            auto *o = lock<defobj_header>(rc, h);
            bool live = !(o->state & DEFS_DETACHED);
            uint32_t id = o->item_id;
            defmem_unlock(rc, h);
            if (live && std::find(touched.begin(), touched.end(), id) != touched.end()) fresh.push_back(h);
        }
        if (lc->store_kind == DEFDB_DATABASE &&
            !(defdb_delete_rows(DEFK_TEXT_SEGMENT, gone) && delete_keyed("ROSSTRINGS", "GROUPID", touched)))
            return false;
        return defdb_insert_rows(DEFK_TEXT_SEGMENT, fresh) && (lc->store_kind == DEFDB_TEXT_FILE || write_strings(fresh));
    }

    // The objects of one kind: in the database only what changed, in a file all of them.
    bool defdb_write_kind(int32_t kind, const std::vector<defhandle *> &objects)
    {
        if (kind == DEFK_TEXT_SEGMENT) return write_segments(objects);
        std::vector<defhandle *> gone, fresh;
        for (defhandle *h : objects) {
            auto *o = lock<defobj_header>(rc, h);
            uint8_t s = o->state;
            defmem_unlock(rc, h);
            if (lc->store_kind != DEFDB_DATABASE) {
                if (!(s & DEFS_DETACHED)) fresh.push_back(h);
                continue;
            }
            if (s & (DEFS_CHANGED | DEFS_DETACHED)) gone.push_back(h);
            if ((s & (DEFS_CREATED | DEFS_CHANGED)) && !(s & DEFS_DETACHED)) fresh.push_back(h);
        }
        return defdb_delete_rows(kind, gone) && defdb_insert_rows(kind, fresh);
    }

    // The parts every save rewrites whole: in the database the old row goes first.
    bool rewrite(int32_t kind, defhandle *object)
    {
        if (!object) return true;
        if (lc->store_kind == DEFDB_DATABASE && !defdb_delete_rows(kind, {object})) return false;
        return defdb_insert_rows(kind, {object});
    }

    bool module_row(defhandle *module)
    {
        const rosStrcD *bd = defdb_table_descriptor(DEFK_MODULE);
        auto *m = lock<defobj_module>(rc, module);
        std::vector<std::vector<uint8_t>> texts;
        auto text_of = [&](defhandle *h) { return h ? static_cast<const char *>(defmem_lock(rc, h)) : ""; };
        auto done = [&](defhandle *h) { if (h) defmem_unlock(rc, h); };
        static const char *const kTypes[] = {"", "REPORT", "QUERY", "", "LIBRARY", "RUNONLY"};
        std::vector<uint8_t> row(bd->sdnbytes);
        auto put_text = [&](const char *column, const char *value) {
            texts.push_back(varchar(value));
            defrow_set_pointer(bd, row.data(), column, texts.back().data());
        };
        texts.reserve(8);
        // A run-only report names no product, people, role or dates. In the database it keeps
        // its owner all the same: every row of a stored module carries it, and the module row is
        // found, replaced and listed by owner and module id like the rest.
        const bool run_only = m->module_type == 5;
        const bool keeps_owner = lc->store_kind == DEFDB_DATABASE;
        put_text("PRODUCT", run_only ? "" : kProduct);
        put_text("MODTYPE", m->module_type >= 1 && m->module_type <= 5 ? kTypes[m->module_type] : "");
        for (auto [column, h] : {std::pair<const char *, defhandle *>{"OWNER", m->owner}, {"MODNAME", m->h.name},
                                 {"CREATOR", m->creator}, {"MODIFIER", m->modifier},
                                 {"COPYRIGHT", m->copyright}, {"REQ_ROLE", m->req_role}}) {
            bool kept = !run_only || std::strcmp(column, "MODNAME") == 0 || std::strcmp(column, "COPYRIGHT") == 0 ||
                        (keeps_owner && std::strcmp(column, "OWNER") == 0);
            put_text(column, kept ? text_of(h) : "");
            done(h);
        }
        defrow_set(bd, row.data(), "MODID", m->modid);
        defrow_set(bd, row.data(), "TCS_VER", kTcsVersion);
        defrow_set(bd, row.data(), "NEXT_ITEMID", m->next_itemid);
        defrow_set(bd, row.data(), "CREATE_VER", m->create_ver);
        defrow_set(bd, row.data(), "MOD_VER", m->mod_ver);
        if (!run_only) {
            uint8_t created[7], modified[7];
            std::memcpy(created, m->create_date, 7);
            std::memcpy(modified, m->mod_date, 7);
            if (lc->store_kind == DEFDB_TEXT_FILE) {
                script_date(created, false);
                script_date(modified, false);
            }
            std::memcpy(row.data() + bd->sdfldsP[defdb_column_index(bd, "CREATE_DATE")].fdoffs, created, 7);
            std::memcpy(row.data() + bd->sdfldsP[defdb_column_index(bd, "MOD_DATE")].fdoffs, modified, 7);
        }
        defmem_unlock(rc, module);
        bool ok = true;
        if (lc->store_kind == DEFDB_DATABASE && !lc->new_module) {
            // The module row is found by its own OWNER and MODID columns.
            struct ModuleKey {
                const uint8_t *owner;
                uint32_t modid;
            };
            std::vector<uint8_t> owner = varchar(lc->owner.c_str());
            ModuleKey key{owner.data(), lc->modid};
            rosFldD fields[] = {{"OWNER", offsetof(ModuleKey, owner), rosTYPE_VARCHARP, 0, 0, 0, 0},
                                {"MODID", offsetof(ModuleKey, modid), rosTYPE_UB4, 0, 0, 0, 0}};
            rosStrcD kd{bd->sdnameP, 2, sizeof(ModuleKey), fields};
            rosQPred preds[2];
            rosQDesc sel{2, 0, preds};
            rosqds(ctx, &sel, 1, "OWNER", 1, nullptr, rosTYPE_VARCHARP, 9);
            rosqds(ctx, &sel, 2, "MODID", 1, nullptr, rosTYPE_UB4, 0);
            std::vector<uint8_t> array(sizeof(long) + sizeof(void *));
            auto *arr = reinterpret_cast<rosRArr *>(array.data());
            arr->count = 1;
            arr->recP[0] = &key;
            if (rosdel(ctx, st, bd->sdnameP, arr, &kd, &sel) != 1) {
                fail(1052);
                return false;
            }
        }
        std::vector<void *> rows = {row.data()};
        ok = insert_rows(DEFK_MODULE, bd, rows);
        return ok;
    }
};

// A module's dates are kept as the database keeps them (century and year plus 100, hour,
// minute and second plus 1); the store's script text shows its dates as plain numbers
// (century, year, month, day, hour, minute, second), so a text definition file takes the
// plain form and gives the kept form back. Zero bytes (no date) stay zero.
void script_date(uint8_t date[7], bool to_kept)
{
    if (std::all_of(date, date + 7, [](uint8_t b) { return b == 0; })) return;
    const int step = to_kept ? 1 : -1;
    date[0] = (uint8_t)(date[0] + 100 * step);
    date[1] = (uint8_t)(date[1] + 100 * step);
    for (int i = 4; i < 7; ++i) date[i] = (uint8_t)(date[i] + step);
}

std::vector<defhandle *> kind_objects(run_context *rc, defobj_module *m, int32_t kind)
{
    std::vector<defhandle *> out;
    ca_list *list = m->kind_lists[kind];
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    return out;
}

}  // namespace

std::string defdb_upgrade_number_mask(const char *mask)
{
    std::string out;
    bool quoted = false, sign = false;
    for (const char *p = mask; *p; ++p) {
        char c = *p;
        if (quoted) {
            out += c;
            if (c == '\\' && p[1]) out += *++p;
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '9') c = 'N';
        else if (c == 'B') c = 'K';
        else if (c == 'S') c = '9';
        else if (c == '(' || c == ')' || c == '+' || c == '-') sign = true;
        out += c;
    }
    if (!sign) out += 'Y';
    return out;
}

void defdb_repair_row(int32_t kind, const rosStrcD *bd, void *row, uint32_t v)
{
    auto get = [&](const char *c) { return defrow_get(bd, row, c); };
    auto set = [&](const char *c, uint32_t x) { defrow_set(bd, row, c, x); };
    if (kind == DEFK_COLUMN) {
        uint32_t source = get("SOURCE"), type = get("DATA_TYPE");
        if (v < 6 && source == 4 && type == 4) {
            set("DATA_TYPE", 0);
            if (get("WIDTH") > 0xFFFF) set("WIDTH", 0xFFFF);
        }
        if (v < 6 && source == 1 && !(get("FLAGS") & 0x10) && get("OPERATOR") == 0) {
            set("FLAGS", (get("FLAGS") | 0x10) & ~0x08u);
            if (get("DATA_TYPE") != 1 && get("DATA_TYPE") != 2) set("DATA_TYPE", 0);
        }
        if (v < 6 && (get("DATA_TYPE") == 4 || get("DATA_TYPE") == 6)) set("FLAGS", get("FLAGS") & ~0x01u);
        if (v <= 9 && source == 4) set("FLAGS", get("FLAGS") | 0x10);
        if (v <= 14 && get("ODATA_TYPE") == 0) {
            static const uint32_t kStoredTypes[7] = {96, 2, 12, 1, 8, 23, 24};
            uint32_t t = get("DATA_TYPE");
            set("ODATA_TYPE", t <= 6 ? kStoredTypes[t] : 1);
        }
        if (v < 110) {
            set("REFDTYPE", 0);
            set("FLAGS", get("FLAGS") & ~0x100u);
        }
        if (v < 100 && get("FILE_TYPE") == 0) set("FILE_TYPE", 1);
        if (v < 102) {
            set("DFLT_WID", get("DFLT_WID") * 10000);
            set("DFLT_HGT", 10000);
        }
    }
    if (kind == DEFK_BOILERPLATE && v < 100 && get("GRAPH_TYPE") == 0) set("GRAPH_TYPE", 1);
}

void defdb_report_store_error(run_context *rc, ut_context *ctx, ros_store *st, int32_t number, int32_t status,
                              const char *extra)
{
    if (number == 0) number = 1070;
    int32_t store_status = 1, native = 0;
    char native_text[512] = "";
    if (st) roserr(ctx, st, &store_status, &native, native_text, sizeof native_text);
    if (status == 0 && store_status != 1) status = store_status;
    std::string text;
    if (status == -300) {
        text = native_text;
    } else {
        static const int32_t kStatusMessages[][2] = {
            {-100, 1071}, {-101, 1072}, {-102, 1073}, {-103, 1074}, {-104, 1075}, {-105, 1076}, {-106, 1077},
            {-200, 1078}, {-201, 1080}, {-205, 1081}, {-207, 1082}, {-210, 1085}, {-211, 1083}, {-212, 1086},
            {-213, 1087}, {-214, 1088}, {-215, 1089}, {-216, 1090}, {-217, 1091}, {-218, 1092}, {-221, 1084},
            {-401, 1093}, {-402, 1094}, {-403, 1095}, {-999, 1079},
        };
        char lead[32];
        std::snprintf(lead, sizeof lead, "KVX-%04d: ", 1070);
        text = lead;
        text += msg_text(rc, K25_OBJECT_STORE_ERROR);
        for (auto &e : kStatusMessages)
            if (e[0] == status) text += std::string(" - ") + msg_text(rc, e[1]);
        // A file error says what the file's record layer found.
        char detail[128] = "";
        if (status == -200 && native < 0 && rosetx(ctx, native, detail, sizeof detail) == 1 && *detail)
            text += std::string(" (") + detail + ")";
    }
    if (extra) {
        if (text.empty() || text.back() != '\n') text += "\n";
        text += extra;
    }
    // A file that cannot be opened is named by its message in argument 0, which the caller set
    // to the file's name; the store's account goes on the lines below it.
    const run_message_args *args = err_message_args(rc);
    const bool names_file =
        number == K25_REPORT_OR_FILE_COULD_NOT_BE && args && args->slots[0] && *args->slots[0];
    if (!names_file) err_set_message_arg(rc, 0, text.c_str(), 1);
    err_report_message(rc, number, names_file ? text.c_str() : nullptr);
    err_set_pending(rc, ERR_KIND_REPORT, (uint32_t)number);
    // Said here with the store's account: a caller that shows what is pending would say it
    // again with no argument.
    rc->pending_flags |= ERR_PENDING_SHOWN;
}

uint32_t defdb_assign_module_id(run_context *rc, ut_context *ctx, ros_store *st, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    if (!m) return 0;
    uint32_t id = m->modid;
    if (id == 0) {
        id = dep_next_module_id(ctx, st);
        if (id == 0) defdb_report_store_error(rc, ctx, st, 1053, 0, nullptr);
        m->modid = id;
    }
    defmem_unlock(rc, module);
    return id;
}

void defmod_renumber_segments(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    std::vector<defhandle *> boilerplate = kind_objects(rc, m, DEFK_BOILERPLATE);
    defmem_unlock(rc, module);
    for (defhandle *b : boilerplate) {
        auto *bp = lock<defobj_boilerplate>(rc, b);
        uint32_t id = bp->h.item_id;
        bool text = bp->type == 0;
        ca_list *segments = bp->segments;
        defmem_unlock(rc, b);
        for (int32_t i = 0; segments && i < calpnitems(rc->ca, segments); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, segments, i));
            auto *t = lock<defobj_text>(rc, h);
            bool changed = t->h.item_id != id || (text && t->seg_order != (uint16_t)i);
            t->h.item_id = id;
            if (text) t->seg_order = (uint16_t)i;
            defmem_unlock(rc, h);
            if (changed) defobj_mark_modified(rc, h);
        }
    }
}

void dm_renumber_group_columns(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    std::vector<defhandle *> groups = kind_objects(rc, m, DEFK_GROUP);
    defmem_unlock(rc, module);
    for (defhandle *g : groups) {
        ca_list *columns = lock<defobj_group>(rc, g)->columns;
        defmem_unlock(rc, g);
        for (int32_t i = 0; columns && i < calpnitems(rc->ca, columns); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, i));
            auto *c = lock<defobj_header>(rc, h);
            const bool changed = c->disp_order != (uint16_t)i;
            c->disp_order = (uint16_t)i;
            defmem_unlock(rc, h);
            if (changed) defobj_mark_modified(rc, h);
        }
    }
}

namespace {

void remove_from(run_context *rc, ca_list *list, defhandle *h)
{
    int32_t at = list ? calpfind(rc->ca, list, (uintptr_t)h) : -1;
    if (at >= 0) calpdelete(rc->ca, list, at);
}

// A group about to be freed leaves the cross-product lists that name it.
void forget_cross_product_member(run_context *rc, defobj_module *m, defhandle *group)
{
    if (m->data_model) {
        remove_from(rc, lock<defobj_data_model>(rc, m->data_model)->lists[4], group);
        defmem_unlock(rc, m->data_model);
    }
    ca_list *groups = m->kind_lists[DEFK_GROUP];
    for (int32_t i = 0; groups && i < calpnitems(rc->ca, groups); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, groups, i));
        if (h == group) continue;
        remove_from(rc, lock<defobj_group>(rc, h)->members, group);
        defmem_unlock(rc, h);
    }
}

}  // namespace

void defmod_reset_marks(run_context *rc, defhandle *module, uint8_t mark)
{
    auto *m = lock<defobj_module>(rc, module);
    for (int32_t k = 1; k < DEFK_COUNT; ++k) {
        ca_list *list = m->kind_lists[k];
        for (int32_t i = list ? calpnitems(rc->ca, list) - 1 : -1; i >= 0; --i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            auto *o = lock<defobj_header>(rc, h);
            bool gone = o->state & DEFS_DETACHED;
            o->state = mark;
            defmem_unlock(rc, h);
            if (gone) {
                calpdelete(rc->ca, list, i);
                if (k == DEFK_GROUP) forget_cross_product_member(rc, m, h);
                if (m->all_objects) {
                    int32_t at = calpfind(rc->ca, m->all_objects, (uintptr_t)h);
                    if (at >= 0) calpdelete(rc->ca, m->all_objects, at);
                }
                defobj_free(rc, h);
            }
        }
    }
    for (defhandle *part : {m->data_model, m->layout, m->param_form}) {
        if (!part) continue;
        lock<defobj_header>(rc, part)->state = mark;
        defmem_unlock(rc, part);
    }
    defmem_unlock(rc, module);
}

int32_t defdb_save_module(run_context *rc, defdb_load_context *lc, defhandle *module)
{
    Writer w{rc, lc, lc->ctx, lc->st};
    auto *m = lock<defobj_module>(rc, module);
    if (!m) return 0;
    lc->modid = m->modid;
    lc->module_type = m->module_type;
    if (m->owner) lc->owner = static_cast<const char *>(defmem_lock(rc, m->owner)), defmem_unlock(rc, m->owner);
    m->create_ver = m->create_ver ? m->create_ver : DEFDB_PROGRAM_VERSION;
    m->mod_ver = DEFDB_PROGRAM_VERSION;
    core_current_date_value(m->mod_date);
    if (!m->create_date[0]) std::memcpy(m->create_date, m->mod_date, 7);
    bool ok = true;
    // Every table a file holds, each in the version the writer uses.
    std::vector<const rosStrcD *> file_tables;
    for (int32_t code : {(int32_t)DEFK_MODULE, (int32_t)DEFK_LAYOUT, (int32_t)DEFK_DATA_MODEL,
                         (int32_t)DEFK_PARAM_FORM})
        file_tables.push_back(defdb_table_descriptor(code));
    for (int32_t kind : kListKinds) file_tables.push_back(write_descriptor(kind, lc->store_kind));
    for (int32_t code : kSideTables)
        if (code != DEFDB_ACCESS || m->module_type != 5) file_tables.push_back(defdb_table_descriptor(code));
    if (lc->store_kind == DEFDB_BINARY_FILE) {
        for (const rosStrcD *bd : file_tables) ok = ok && rostcr(lc->ctx, lc->st, bd->sdnameP, "", bd) > 0;
        if (!ok) w.fail(1051);
        if (ok && (m->module_type == 1 || m->module_type == 5)) ok = dmpal_create_tables(rc, lc, module) != 0;
        // The page file's pack mode starts once the tables are registered: registering
        // commits, and a commit inside pack mode fails.
        rospks(lc->ctx, lc->st);
    }
    if (lc->store_kind == DEFDB_TEXT_FILE) {
        for (const rosStrcD *bd : file_tables) ok = ok && rosgds(lc->ctx, lc->script, bd->sdnameP, bd, nullptr) > 0;
        if (!ok) w.fail(1051);
    }
    dm_renumber_group_columns(rc, module);
    deftag_store_ids(rc, module);
    defmod_renumber_segments(rc, module);
    ok = ok && w.module_row(module);
    if (ok && m->module_type != 5) {
        std::string user = defdb_connect_user(rc);
        std::string owner = m->owner ? static_cast<const char *>(defmem_lock(rc, m->owner)) : "";
        if (m->owner) defmem_unlock(rc, m->owner);
        // Grants are the owner's to give: another user's save leaves them as they are.
        if (lc->store_kind == DEFDB_DATABASE && !user.empty() && defobj_compare_texts(rc, user.c_str(), owner.c_str()) != 0)
            err_report_message(rc, K25_ONLY_OWNER_OF_MODULE_CAN_CHANGE, nullptr);
        else
            ok = w.write_texts(DEFDB_ACCESS, m->grantees);
    }
    if (ok && (m->module_type == 1 || m->module_type == 5)) ok = w.write_lists(m);
    ok = ok && w.write_texts(DEFDB_LIBRARY, m->library_names);
    ok = ok && w.rewrite(DEFK_LAYOUT, m->layout) && w.write_body_locations(m->layout) &&
         w.rewrite(DEFK_DATA_MODEL, m->data_model) && w.rewrite(DEFK_PARAM_FORM, m->param_form);
    if (ok && (m->module_type == 1 || m->module_type == 5)) ok = dmpal_save(rc, lc, module) != 0;
    // A store that keeps compiled code gets every unit compiled first, so that whoever opens
    // it runs the code stored and compiles nothing; a run-only report keeps nothing else. Each
    // live unit's source goes into its object: every unit's for a text file, which keeps
    // source only, and elsewhere the source of the objects that keep one. Its compiled code
    // goes into the object's stored code (not for a text file). A unit that cannot be
    // compiled, read or encoded keeps what it had: its failure does not decide the save.
    const qrolib_environment *env = rc->libraries;
    if (ok && env && env->compile_units && lc->store_kind != DEFDB_TEXT_FILE && env->compile_units(rc) != 0)
        caxerclear(rc->ca);
    if (ok && env) {
        for (defhandle *h : kind_objects(rc, m, DEFK_PROGRAM_UNIT)) {
            auto *u = lock<defobj_text>(rc, h);
            const bool live = u->live && !(u->h.state & DEFS_DETACHED);
            const bool has_text = u->text != nullptr;
            defmem_unlock(rc, h);
            if (!live) continue;
            if (env->unit_source_to_object && (lc->store_kind == DEFDB_TEXT_FILE || has_text) &&
                env->unit_source_to_object(rc, h) != 0)
                caxerclear(rc->ca);
            if (lc->store_kind != DEFDB_TEXT_FILE && env->unit_to_object && env->unit_to_object(rc, h) != 0)
                caxerclear(rc->ca);
        }
    }
    for (int32_t kind : kListKinds) {
        if (!ok) break;
        ok = w.defdb_write_kind(kind, kind_objects(rc, m, kind));
    }
    if (lc->store_kind == DEFDB_BINARY_FILE) rospkc(lc->ctx, lc->st);
    deftag_resort(rc, module);
    defmem_unlock(rc, module);
    return ok ? 1 : 0;
}

void *defdb_memory_rows::block(size_t bytes)
{
    std::unique_ptr<uint8_t[]> b(new (std::nothrow) uint8_t[bytes ? bytes : 1]());
    if (!b) return nullptr;
    blocks.push_back(std::move(b));
    return blocks.back().get();
}

int32_t defmod_memory_rows(run_context *rc, defhandle *module, defdb_memory_rows *out)
{
    // The rows are those of a save into a new text definition file: every live object, long
    // values by fresh ids of their own, a unit's source, and its stored code as loaded.
    defdb_load_context lc;
    lc.store_kind = DEFDB_TEXT_FILE;
    lc.fresh_long_ids = 1;
    lc.new_module = 1;
    Writer w{rc, &lc, nullptr, nullptr};
    w.memory = out;
    auto *m = lock<defobj_module>(rc, module);
    if (!m) return 0;
    lc.modid = m->modid;
    // A run-only report's stores keep its model and layout ids shifted; rows in memory are no
    // store's and keep every id as the module has it, as their reader takes them.
    lc.module_type = m->module_type == 5 ? 1 : m->module_type;
    dm_renumber_group_columns(rc, module);
    deftag_store_ids(rc, module);
    defmod_renumber_segments(rc, module);
    bool ok = w.rewrite(DEFK_LAYOUT, m->layout) && w.write_body_locations(m->layout) &&
              w.rewrite(DEFK_DATA_MODEL, m->data_model) && w.rewrite(DEFK_PARAM_FORM, m->param_form);
    // A unit's source as its editor left it, as a save takes it.
    const qrolib_environment *env = rc->libraries;
    if (ok && env && env->unit_source_to_object)
        for (defhandle *h : kind_objects(rc, m, DEFK_PROGRAM_UNIT)) {
            auto *u = lock<defobj_text>(rc, h);
            const bool live = u->live && !(u->h.state & DEFS_DETACHED);
            defmem_unlock(rc, h);
            if (live && env->unit_source_to_object(rc, h) != 0) caxerclear(rc->ca);
        }
    for (int32_t kind : kListKinds) {
        if (!ok) break;
        ok = w.defdb_write_kind(kind, kind_objects(rc, m, kind));
    }
    deftag_resort(rc, module);
    defmem_unlock(rc, module);
    return ok ? 1 : 0;
}

namespace {

struct Reader {
    run_context *rc;
    defdb_load_context *lc;
    ut_context *ctx;
    ros_store *st;

    int32_t read_message() const { return lc->store_kind == DEFDB_DATABASE ? 1058 : 1059; }
    // Where a read failed: the file or module and the table.
    std::string place(const char *table) const
    {
        return (lc->source.empty() ? std::string() : lc->source + ": ") + "table " + table;
    }

    // The copies of kept rows this load was given, freed with the reader.
    std::vector<std::unique_ptr<std::max_align_t[]>> copies{};

    // Every row of one table of the module; false after a failure (reported). Rows given
    // from a kept store's rows leave *arr null: they are the reader's.
    bool fetch(const rosStrcD *bd, std::vector<void *> &rows, rosRArr **arr, const rosQDesc *sel = nullptr)
    {
        Selection mine(ctx, lc);
        const rosQDesc *qd = sel ? sel : &mine.qd;
        *arr = nullptr;
        const defdb_kept_rows *from = lc->kept_rows ? lc->kept_rows : lc->keeping_rows;
        if (!from || qd->qdnpreds != 0) return read(bd, rows, arr, qd);
        auto found = from->tables.find(bd);
        if (found == from->tables.end() && lc->keeping_rows) {
            rosRArr *read_rows = nullptr;
            std::vector<void *> ignored;
            if (!read(bd, ignored, &read_rows, qd)) {
                if (read_rows) rosmaf(ctx, st, read_rows, bd);
                return false;
            }
            // A table read as having no row keeps no array.
            if (read_rows && ignored.empty()) {
                rosmaf(ctx, st, read_rows, bd);
                read_rows = nullptr;
            }
            found = lc->keeping_rows->tables.emplace(bd, read_rows).first;
        }
        if (found == from->tables.end()) return read(bd, rows, arr, qd);
        const rosRArr *kept = found->second;
        if (!kept || kept->count <= 0) return true;
        // Each row is copied whole: the load repairs rows in place, while their texts stay
        // the kept ones, which it only reads.
        const size_t unit = sizeof(std::max_align_t);
        const size_t stride = ((bd->sdnbytes ? bd->sdnbytes : 1) + unit - 1) / unit;
        auto block = std::make_unique<std::max_align_t[]>(stride * (size_t)kept->count);
        for (long i = 0; i < kept->count; ++i) {
            std::max_align_t *row = block.get() + stride * (size_t)i;
            std::memcpy(row, kept->recP[i], bd->sdnbytes);
            rows.push_back(row);
        }
        copies.push_back(std::move(block));
        return true;
    }

    bool read(const rosStrcD *bd, std::vector<void *> &rows, rosRArr **arr, const rosQDesc *qd)
    {
        int32_t r = rosfet(ctx, st, bd->sdnameP, arr, bd, qd);
        if (r == 0 || r == -101) return true;
        // A module table that the store cannot read with this column list holds no row of it.
        if (r == -106 && std::strcmp(bd->sdnameP, "TOOL_MODULE") == 0) return true;
        if (r != 1) {
            lc->error = 1;
            defdb_report_store_error(rc, ctx, st, read_message(), 0, place(bd->sdnameP).c_str());
            return false;
        }
        for (long i = 0; *arr && i < (*arr)->count; ++i) rows.push_back((*arr)->recP[i]);
        return true;
    }

    // The objects of every row of one kind's table, in the store's order (a new list), or
    // null after a failure (reported; the objects made so far are freed).
    ca_list *defdb_read_kind_rows(int32_t kind, const rosStrcD *bd)
    {
        bd = defdb_extended_descriptor(kind, bd, rc->extended_columns);
        // Rows given from kept rows come with the objects the first load made from them; the
        // first load keeps an image of each object it makes beside the rows it keeps.
        const std::vector<defdb_kept_rows::object_image> *images = nullptr;
        if (lc->kept_rows) {
            auto found = lc->kept_rows->objects.find({kind, bd});
            if (found != lc->kept_rows->objects.end()) images = &found->second;
        }
        std::vector<void *> rows;
        rosRArr *arr = nullptr;
        ca_list *objects = images || fetch(bd, rows, &arr) ? calpcreate(rc->ca, 0, nullptr) : nullptr;
        bool ok = objects != nullptr;
        std::vector<defdb_kept_rows::object_image> *keeping = nullptr;
        if (!images && !arr && lc->keeping_rows && lc->keeping_rows->tables.count(bd)) {
            keeping = &lc->keeping_rows->objects[{kind, bd}];
            keeping->clear();
        }
        const RowPlan *plan = images ? nullptr : &row_plan(kind, bd);
        const size_t count = images ? images->size() : rows.size();
        for (size_t r = 0; r < count; ++r) {
            if (!ok) break;
            defhandle *object = nullptr;
            if (images) {
                object = object_from_image((*images)[r]);
                ok = object != nullptr;
            } else {
                object = defmem_alloc(rc, defkind_record_size((uint32_t)kind));
                std::vector<std::pair<size_t, size_t>> made;
                ok = object && defdb_row_to_object(kind, bd, rows[r], object, *plan, keeping ? &made : nullptr);
                if (ok && keeping) keeping->push_back(image_of(object, kind, made));
            }
            if (!object) break;
            if (kind == DEFK_COMMENT && !static_cast<defobj_text *>(defmem_lock(rc, object))->lfid) {
                // A comment without its text is dropped, with a word to the user.
                defmem_unlock(rc, object);
                err_report_message(rc, K25_COMMENT_OF_MODULE_HAS_NO_TEXT, nullptr);
                defobj_free(rc, object);
                continue;
            }
            if (kind == DEFK_COMMENT) defmem_unlock(rc, object);
            if (calpinsert(rc->ca, objects, -2, (uintptr_t)object) != 0) {
                defobj_free(rc, object);
                ok = false;
            }
        }
        if (arr) rosmaf(lc->ctx, lc->st, arr, bd);
        if (!ok && objects) {
            for (int32_t i = 0; i < calpnitems(rc->ca, objects); ++i)
                defobj_free(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, objects, i)));
            calpdestroy(rc->ca, objects);
            objects = nullptr;
        }
        return objects;
    }

    // The image of an object just made from its row: the record and the handles the row gave
    // it (`made`: each one's place in the record and its size).
    defdb_kept_rows::object_image image_of(defhandle *object, int32_t kind,
                                           const std::vector<std::pair<size_t, size_t>> &made)
    {
        defdb_kept_rows::object_image image;
        auto *o = static_cast<const uint8_t *>(defmem_lock(rc, object));
        image.record.assign(o, o + defkind_record_size((uint32_t)kind));
        for (auto [offset, size] : made) {
            defhandle *h = handle_at(const_cast<uint8_t *>(o), offset);
            if (!h) continue;
            auto *bytes = static_cast<const uint8_t *>(defmem_lock(rc, h));
            image.handles.push_back({offset, std::vector<uint8_t>(bytes, bytes + size)});
            defmem_unlock(rc, h);
        }
        defmem_unlock(rc, object);
        return image;
    }

    // An object made anew from its image, its handles its own; null when memory ran out
    // (reported).
    defhandle *object_from_image(const defdb_kept_rows::object_image &image)
    {
        defhandle *object = defmem_alloc(rc, image.record.size());
        if (!object) return nullptr;
        auto *o = static_cast<uint8_t *>(defmem_lock(rc, object));
        std::memcpy(o, image.record.data(), image.record.size());
        // The record's handles are the first load's: none is freed or kept here.
        for (const auto &h : image.handles) handle_at(o, h.first) = nullptr;
        bool ok = true;
        for (const auto &[offset, bytes] : image.handles) {
            defhandle *h = defmem_alloc(rc, bytes.size());
            if (!h) {
                ok = false;
                break;
            }
            std::memcpy(defmem_lock(rc, h), bytes.data(), bytes.size());
            defmem_unlock(rc, h);
            handle_at(o, offset) = h;
        }
        defmem_unlock(rc, object);
        if (ok) return object;
        defobj_free(rc, object);
        return nullptr;
    }

    // A long value's bytes and a closing zero. A kept store's values are read once: the
    // first load keeps them beside the rows for the later loads.
    bool read_long(const char *table, uint32_t id, std::vector<uint8_t> &out)
    {
        const defdb_kept_rows::long_key key{table, lc->modid, id};
        if (lc->kept_rows) {
            auto found = lc->kept_rows->long_values.find(key);
            if (found != lc->kept_rows->long_values.end()) {
                out = found->second;
                return true;
            }
        }
        long n = roslen(ctx, st, table, (int)lc->modid, (int32_t)id);
        if (n < 0) return false;
        out.assign((size_t)n + 1, 0);
        if (n != 0 && roslrd(ctx, st, table, (int)lc->modid, (int32_t)id, 0, n, out.data(), nullptr) != 1) return false;
        if (lc->keeping_rows) lc->keeping_rows->long_values[key] = out;
        return true;
    }

    // Fills an object record from a row; false when a long value cannot be read. `made`
    // (when given) is told each handle the row gives the object: its place and size.
    bool defdb_row_to_object(int32_t kind, const rosStrcD *bd, void *row, defhandle *object, const RowPlan &plan,
                             std::vector<std::pair<size_t, size_t>> *made = nullptr)
    {
        defdb_repair_row(kind, bd, row, lc->version);
        auto *o = static_cast<uint8_t *>(defmem_lock(rc, object));
        // A handle replaced at the same place is told once, at its last size.
        auto tell = [&](size_t offset, size_t size) {
            if (!made) return;
            for (auto &m : *made)
                if (m.first == offset) {
                    m.second = size;
                    return;
                }
            made->push_back({offset, size});
        };
        const std::string text = stored_columns_text(plan, bd, row);
        bool ok = keep_columns(rc, text, reinterpret_cast<defobj_header *>(o));
        if (ok && !text.empty()) tell(offsetof(defobj_header, stored_columns), text.size());
        auto one = [&](const ColumnMap &m, int32_t at, int32_t length_at) {
            if (at < 0 && m.how != POINTS) return;
            switch (m.how) {
            case INT: put_int(o + m.offset, m.size, row_int_for(bd, row, at, m.size)); break;
            case TEXT: {
                auto *text = static_cast<const char *>(defrow_get_pointer_at(bd, row, at));
                defhandle *&h = handle_at(o, m.offset);
                defmem_free_clear(rc, &h);
                if (text) h = defmem_strdup(rc, text);
                if (h) tell(m.offset, std::strlen(text) + 1);
                break;
            }
            case TLONG: {
                uint32_t id = defrow_get_at(bd, row, at);
                put_int(o + m.aux, 4, id);
                if (!id) break;
                std::vector<uint8_t> bytes;
                if (!read_long(kLongText, id, bytes)) { ok = false; break; }
                const char *chars = reinterpret_cast<const char *>(bytes.data());
                handle_at(o, m.offset) = defmem_strdup(rc, chars);
                if (handle_at(o, m.offset)) tell(m.offset, std::strlen(chars) + 1);
                break;
            }
            case BLONG: {
                const bool image = kind == DEFK_PROGRAM_UNIT;
                uint32_t id = lc->store_kind == DEFDB_TEXT_FILE && image ? 0 : defrow_get_at(bd, row, at);
                put_int(o + m.aux, 4, id);
                if (!id) break;
                std::vector<uint8_t> bytes;
                if (!read_long(kLongBinary, id, bytes)) { ok = false; break; }
                uint32_t length = (uint32_t)(bytes.size() - 1);
                if (length_at >= 0) {
                    const uint32_t stated = defrow_get_at(bd, row, length_at);
                    if (stated > 0 && stated < length) length = stated;
                }
                defhandle *h = defmem_alloc(rc, (size_t)length + 1);
                if (!h) { ok = false; break; }
                auto *kept = static_cast<uint8_t *>(defmem_lock(rc, h));
                std::memcpy(kept, bytes.data(), length);
                kept[length] = 0;
                defmem_unlock(rc, h);
                handle_at(o, m.offset) = h;
                tell(m.offset, (size_t)length + 1);
                put_int(o + m.length, 4, length);
                break;
            }
            case POINTS: {
                std::vector<uint8_t> bytes;
                uint32_t lfid = kind == DEFK_BOILERPLATE ? defrow_get(bd, row, "POINTSLFID") : 0;
                if (lfid) {
                    reinterpret_cast<defobj_boilerplate *>(o)->pointslfid = lfid;
                    if (!read_long(kLongBinary, lfid, bytes)) { ok = false; break; }
                    bytes.pop_back();
                } else if (auto *p = static_cast<const uint8_t *>(defrow_get_pointer(bd, row, "POINTS"))) {
                    bytes.assign(p, p + defrow_get(bd, row, "NUM_POINTS"));
                }
                std::vector<int32_t> points = defdb_points_from_store(bytes.data(), (uint32_t)bytes.size());
                put_int(o + m.aux, m.aux_size, (uint32_t)(points.size() / 2));
                if (points.empty()) break;
                defhandle *h = defmem_alloc(rc, points.size() * 4);
                if (!h) { ok = false; break; }
                std::memcpy(defmem_lock(rc, h), points.data(), points.size() * 4);
                defmem_unlock(rc, h);
                handle_at(o, m.offset) = h;
                tell(m.offset, points.size() * 4);
                break;
            }
            }
        };
        for (size_t i = 0; i < kHeader.size(); ++i) one(kHeader[i], plan.header[i], plan.header_length[i]);
        const std::vector<ColumnMap> &mine = kind_map(kind);
        for (size_t i = 0; i < mine.size(); ++i) one(mine[i], plan.mine[i], plan.mine_length[i]);
        reinterpret_cast<defobj_header *>(o)->kind = (uint8_t)kind;
        reinterpret_cast<defobj_header *>(o)->state = 0;
        if (lc->module_type == 5 && defkind_is_model_or_layout((uint32_t)kind))
            reinterpret_cast<defobj_header *>(o)->item_id -= kRunOnlyIdShift;
        if (kind == DEFK_COLUMN && lc->version < 4 && defrow_get(bd, row, "DATA_TYPE") == 1) {
            defhandle *&mask = reinterpret_cast<defobj_column *>(o)->input_mask;
            if (mask) {
                std::string upgraded = defdb_upgrade_number_mask(static_cast<const char *>(defmem_lock(rc, mask)));
                defmem_unlock(rc, mask);
                defmem_free_clear(rc, &mask);
                mask = defmem_strdup(rc, upgraded.c_str());
                if (mask) tell(offsetof(defobj_column, input_mask), upgraded.size() + 1);
            }
        }
        defmem_unlock(rc, object);
        if (!ok) {
            lc->error = 1;
            defdb_report_store_error(rc, ctx, st, read_message(), 0, nullptr);
        }
        return ok;
    }

    // The rows of a one-text side table as new text handles appended to `out`.
    bool read_texts(int32_t code, ca_list *out)
    {
        const rosStrcD *bd = defdb_table_descriptor(code);
        std::vector<void *> rows;
        rosRArr *arr = nullptr;
        if (!fetch(bd, rows, &arr)) return false;
        bool ok = true;
        for (void *row : rows) {
            auto *text = static_cast<const char *>(defrow_get_pointer(bd, row, bd->sdfldsP[0].fdnameP));
            defhandle *h = defmem_strdup(rc, text ? text : "");
            if (!h || calpinsert(rc->ca, out, -2, (uintptr_t)h) != 0) {
                defmem_free(rc, h);
                ok = false;
                break;
            }
        }
        if (arr) rosmaf(ctx, st, arr, bd);
        return ok;
    }

    // The lists of values of user parameters and select-list elements from GUQ2_LISTS (read
    // from store table version 103 on; ordered by POSITION from 113 on). A list id that
    // names no list is cleared.
    bool read_lists(defobj_module *m, uint32_t mod_ver)
    {
        const rosStrcD *bd = defdb_version_descriptor(DEFDB_LISTS, lc->version, mod_ver);
        if (!bd) return true;
        std::vector<void *> rows;
        rosRArr *arr = nullptr;
        if (!fetch(bd, rows, &arr)) return false;
        struct Value {
            uint32_t list, position;
            std::string text;
        };
        std::vector<Value> values;
        bool positioned = defdb_column_index(bd, "POSITION") >= 0;
        for (void *row : rows) {
            auto *text = static_cast<const char *>(defrow_get_pointer(bd, row, "CTYPE"));
            values.push_back({defrow_get(bd, row, "LISTID"), positioned ? defrow_get(bd, row, "POSITION") : 0,
                              text ? text : ""});
        }
        if (arr) rosmaf(ctx, st, arr, bd);
        if (lc->version > 112)
            std::stable_sort(values.begin(), values.end(),
                             [](const Value &a, const Value &b) { return a.position < b.position; });
        bool ok = true;
        auto give = [&](uint32_t &list, ca_list *&out) {
            if (!list) return;
            for (const Value &v : values) {
                if (v.list != list) continue;
                if (!out) out = calpcreate(rc->ca, 0, nullptr);
                defhandle *h = defmem_strdup(rc, v.text.c_str());
                if (!out || !h || calpinsert(rc->ca, out, -2, (uintptr_t)h) != 0) {
                    defmem_free(rc, h);
                    ok = false;
                    return;
                }
            }
            if (!out) list = 0;
        };
        for (int32_t i = 0; ok && m->kind_lists[DEFK_COLUMN] && i < calpnitems(rc->ca, m->kind_lists[DEFK_COLUMN]); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, m->kind_lists[DEFK_COLUMN], i));
            auto *c = lock<defobj_column>(rc, h);
            if (c->source == 3) give(c->plov_slistid, c->values);
            defmem_unlock(rc, h);
        }
        for (int32_t i = 0; ok && lc->version > 112 && m->kind_lists[DEFK_ELEMENT] &&
                            i < calpnitems(rc->ca, m->kind_lists[DEFK_ELEMENT]); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, m->kind_lists[DEFK_ELEMENT], i));
            auto *e = lock<defobj_element>(rc, h);
            give(e->reloplst, e->values);
            defmem_unlock(rc, h);
        }
        if (!ok) err_set_pending(rc, ERR_KIND_COMMON, 0);
        return ok;
    }

    // The panel-origin table of the layout, one entry per stored row at its LOC_ORDER.
    bool read_body_locations(defhandle *layout)
    {
        const rosStrcD *bd = defdb_table_descriptor(DEFDB_BODY_LOCATION);
        std::vector<void *> rows;
        rosRArr *arr = nullptr;
        if (!layout || !fetch(bd, rows, &arr)) return layout == nullptr;
        bool ok = true;
        if (!rows.empty()) {
            auto *l = lock<defobj_layout>(rc, layout);
            // The table has a place for every panel and every row: an order beyond both
            // would write outside it, so such a row is passed over.
            size_t places = std::max(rows.size(), (size_t)std::max(0, l->x_panels * l->y_panels));
            defhandle *table = defmem_alloc(rc, 8 * places);
            ok = table != nullptr;
            if (ok) {
                auto *xy = static_cast<int32_t *>(defmem_lock(rc, table));
                for (void *row : rows) {
                    uint32_t at = defrow_get(bd, row, "LOC_ORDER");
                    if (at >= places) continue;
                    xy[2 * at] = (int32_t)defrow_get(bd, row, "START_X");
                    xy[2 * at + 1] = (int32_t)defrow_get(bd, row, "START_Y");
                }
                defmem_unlock(rc, table);
                defmem_free_clear(rc, &l->panel_origins);
                l->panel_origins = table;
            }
            defmem_unlock(rc, layout);
        }
        if (arr) rosmaf(ctx, st, arr, bd);
        return ok;
    }

    // The texts of the text segments from the string table: a row belongs to the first
    // segment of its boilerplate (groupid) with its order (stringid). A segment left without
    // a text gets an empty one and a word to the user.
    bool read_strings(ca_list *segments)
    {
        const rosStrcD *bd = write_descriptor(DEFK_STRINGS, lc->store_kind);
        std::vector<void *> rows;
        rosRArr *arr = nullptr;
        if (!fetch(bd, rows, &arr)) return false;
        int32_t n = segments ? calpnitems(rc->ca, segments) : 0;
        bool ok = true;
        for (void *row : rows) {
            uint32_t group = defrow_get(bd, row, "groupid"), order = defrow_get(bd, row, "stringid");
            uint32_t len = defrow_get(bd, row, "len");
            auto *bytes = static_cast<const char *>(defrow_get_pointer(bd, row, "str"));
            for (int32_t i = 0; ok && i < n; ++i) {
                auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, segments, i));
                auto *t = lock<defobj_text>(rc, h);
                bool match = !t->text && t->h.item_id == group && t->seg_order == order;
                if (match) {
                    std::string text(bytes ? bytes : "", bytes ? len : 0);
                    t->text = defmem_strdup(rc, text.c_str());
                    ok = t->text != nullptr;
                }
                defmem_unlock(rc, h);
                if (match) break;
            }
        }
        if (arr) rosmaf(ctx, st, arr, bd);
        for (int32_t i = 0; ok && i < n; ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, segments, i));
            auto *t = lock<defobj_text>(rc, h);
            if (!t->text) {
                t->text = defmem_strdup(rc, "");
                ok = t->text != nullptr;
                err_report_message(rc, K25_TEXT_SEGMENT_OF_MODULE_HAS_NO, nullptr);
            }
            defmem_unlock(rc, h);
        }
        return ok;
    }

    std::string varchar_text(const rosStrcD *bd, const void *row, const char *column)
    {
        auto *v = static_cast<const uint8_t *>(defrow_get_pointer(bd, row, column));
        if (!v) return "";
        return std::string(reinterpret_cast<const char *>(v + 2), (size_t)(v[0] | v[1] << 8));
    }
};

}  // namespace

namespace {

// The four system parameters that definitions from older table versions may lack (92 to 89:
// ORIENTATION, BACKGROUND, MODE, PRINTJOB) are made on load. A definition stored at this
// system's own table version is taken as it is: its system parameters are the ones it was
// saved with, so a load and save gives back the same definition.
bool add_older_system_parameters(run_context *rc, defhandle *module, uint32_t version)
{
    struct Older {
        uint32_t id;
        uint16_t disp_order;
        int32_t at;
        int32_t initial;
    };
    static const Older kOlder[] = {
        {92, 0xFFF5, 2048, 22043}, {91, 0xFFF6, 4096, 20133}, {90, 0xFFF7, 6144, 22043}, {89, 0xFFF8, 8192, 20132}};
    auto *m = lock<defobj_module>(rc, module);
    const bool wanted = version < kStoreTableVersion && m->data_model && !(rc->program_type == 1 && rc->mode_value == 0);
    defmem_unlock(rc, module);
    if (!wanted) return true;
    // The list of all objects is not in id order yet: the column list is searched.
    auto present = [&](uint32_t id) {
        ca_list *columns = lock<defobj_module>(rc, module)->kind_lists[DEFK_COLUMN];
        defmem_unlock(rc, module);
        for (int32_t i = 0; i < calpnitems(rc->ca, columns); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, i));
            const bool same = lock<defobj_header>(rc, h)->item_id == id;
            defmem_unlock(rc, h);
            if (same) return true;
        }
        return false;
    };
    for (const Older &p : kOlder) {
        if (present(p.id)) continue;
        defhandle *h = defmod_new_system_parameter(rc, module, p.id);
        if (!h) return false;
        auto *c = lock<defobj_column>(rc, h);
        c->h.disp_order = p.disp_order;
        c->h.x = c->h.y = p.at;
        c->h.wd = 10649;
        c->h.ht = 3276;
        c->null_value = defmem_strdup(rc, msg_text(rc, p.initial));
        const bool ok = c->null_value != nullptr;
        defmem_unlock(rc, h);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

defdb_kept_rows::~defdb_kept_rows()
{
    for (const auto &[bd, rows] : tables)
        if (rows) rosmaf(ctx, st, rows, bd);
}

namespace {

// The handles a load makes come from an arena of its module's own: a run's module goes at its
// end, and giving back some hundred handles and blocks one by one cost as much as reading
// them. A load that makes no module gives its arena back; the arena of a module made goes
// with it (defmod_free).
struct load_arena {
    run_context *rc;
    defmem_arena *previous;
    defmem_arena *arena;
    explicit load_arena(run_context *r) : rc(r), previous(r->definition_arena), arena(defmem_arena_create())
    {
        rc->definition_arena = arena;
    }
    load_arena(const load_arena &) = delete;
    load_arena &operator=(const load_arena &) = delete;
    defmem_arena *adopt() { return std::exchange(arena, nullptr); }
    ~load_arena()
    {
        rc->definition_arena = previous;
        defmem_arena_destroy(arena);
    }
};

}  // namespace

defhandle *defdb_load_module(run_context *rc, defdb_load_context *lc, const char *name)
{
    load_arena arena(rc);
    Reader rd{rc, lc, lc->ctx, lc->st};
    if (lc->store_kind == DEFDB_DATABASE && name) {
        // The owner is the part before the first "."; the module id is looked up by the
        // caller (the catalogue), so here only the owner is taken from the name.
        if (const char *dot = std::strchr(name, '.')) {
            lc->owner.assign(name, (size_t)(dot - name));
            name = dot + 1;
        }
    }
    rosQPred preds[2];
    rosQDesc sel{0, 0, preds};
    std::vector<uint8_t> owner = Writer::varchar(lc->owner.c_str());
    if (lc->store_kind == DEFDB_DATABASE) {
        sel.qdnpreds = 2;
        rosqds(lc->ctx, &sel, 1, "OWNER", 1, owner.data(), rosTYPE_VARCHARP, 9);
        rosqds(lc->ctx, &sel, 2, "MODID", 1, &lc->modid, rosTYPE_UB4, 0);
    }
    // Older stores put TCS_VER first: a trial read of that column alone tells which order
    // the module row has.
    rosRArr *arr = nullptr;
    std::vector<void *> rows;
    const rosStrcD *trial = defdb_module_descriptor(DEFDB_MODULE_TRIAL);
    if (!rd.fetch(trial, rows, &arr, &sel)) return nullptr;
    bool tcs_first = !rows.empty() && defrow_get(trial, rows[0], "TCS_VER") != 0;
    if (arr) rosmaf(lc->ctx, lc->st, arr, trial);
    const rosStrcD *mbd = defdb_module_descriptor(tcs_first ? DEFDB_MODULE_TCS_FIRST : DEFDB_MODULE_PRODUCT_FIRST);
    rows.clear();
    arr = nullptr;
    if (!rd.fetch(mbd, rows, &arr, &sel)) return nullptr;
    void *mrow = rows.empty() ? nullptr : rows[0];
    if (!mrow || defrow_get(mbd, mrow, "TCS_VER") == 0) {
        if (arr) rosmaf(lc->ctx, lc->st, arr, mbd);
        err_report_message(rc, K25_OBJECT_STORE_ERROR, nullptr);
        err_set_pending(rc, ERR_KIND_REPORT, 1070);
        return nullptr;
    }
    std::string type = rd.varchar_text(mbd, mrow, "MODTYPE");
    int32_t module_type = type == "QUERY" ? 2 : type == "LIBRARY" ? 4 : type == "RUNONLY" ? 5 : type == "REPORT" ? 1 : 0;
    if (module_type == 0) {
        rosmaf(lc->ctx, lc->st, arr, mbd);
        err_report_message(rc, K25_MODULE_IS_OF_UNKNOWN_TYPE, nullptr);
        err_set_pending(rc, ERR_KIND_REPORT, 1099);
        return nullptr;
    }
    lc->module_type = module_type;
    std::string modname = rd.varchar_text(mbd, mrow, "MODNAME");
    defhandle *module = defmod_new_record(rc, modname.c_str(), module_type);
    if (!module) {
        rosmaf(lc->ctx, lc->st, arr, mbd);
        return nullptr;
    }
    auto *m = lock<defobj_module>(rc, module);
    m->arena = arena.adopt();
    m->h.state = 0;
    m->modid = defrow_get(mbd, mrow, "MODID");
    m->next_itemid = defrow_get(mbd, mrow, "NEXT_ITEMID");
    m->create_ver = defrow_get(mbd, mrow, "CREATE_VER");
    m->mod_ver = defrow_get(mbd, mrow, "MOD_VER");
    std::memcpy(m->create_date, static_cast<uint8_t *>(mrow) + mbd->sdfldsP[defdb_column_index(mbd, "CREATE_DATE")].fdoffs, 7);
    std::memcpy(m->mod_date, static_cast<uint8_t *>(mrow) + mbd->sdfldsP[defdb_column_index(mbd, "MOD_DATE")].fdoffs, 7);
    if (lc->store_kind == DEFDB_TEXT_FILE) {
        script_date(m->create_date, true);
        script_date(m->mod_date, true);
    }
    for (auto [column, slot] : {std::pair<const char *, defhandle **>{"OWNER", &m->owner}, {"CREATOR", &m->creator},
                                {"MODIFIER", &m->modifier}, {"COPYRIGHT", &m->copyright}, {"REQ_ROLE", &m->req_role}}) {
        std::string t = rd.varchar_text(mbd, mrow, column);
        *slot = defmem_strdup(rc, t.c_str());
    }
    rosmaf(lc->ctx, lc->st, arr, mbd);
    bool ok = true;
    // The layout row first, in the version its MOD_VER allows, for the store table version
    // and the character set of the stored texts.
    {
        const rosStrcD *bd = defdb_version_descriptor(DEFK_LAYOUT, 0, m->mod_ver);
        if (bd->sdnflds != 42) bd = defdb_version_descriptor(DEFK_LAYOUT, 102, m->mod_ver);
        std::vector<void *> lrow;
        arr = nullptr;
        ok = rd.fetch(bd, lrow, &arr);
        lc->version = ok && !lrow.empty() ? defrow_get(bd, lrow[0], "INTERN_VER") : 0;
        lc->charset = lc->version >= 11 && !lrow.empty() ? (uint16_t)defrow_get(bd, lrow[0], "INTERN_VER2") : 0;
        m->definition_version = lc->version;
        if (arr) rosmaf(lc->ctx, lc->st, arr, bd);
    }
    // A report's three parts: their rows fill the objects defmod_new_record made. A query or
    // library module has such a part only when a row of it was stored.
    for (auto [kind, part] : {std::pair<int32_t, defhandle *>{DEFK_LAYOUT, m->layout}, {DEFK_DATA_MODEL, m->data_model},
                              {DEFK_PARAM_FORM, m->param_form}}) {
        if (!ok) break;
        const rosStrcD *bd = defdb_version_descriptor(kind, lc->version, m->mod_ver);
        std::vector<void *> prow;
        arr = nullptr;
        ok = ok && rd.fetch(bd, prow, &arr);
        if (!ok) break;
        if (prow.empty() && (module_type == 1 || module_type == 5)) {
            err_report_message(rc, K25_MODULE_HAS_NO_LAYOUT_DATA_MODEL, nullptr);
            err_set_pending(rc, ERR_KIND_REPORT, 1067);
            ok = false;
        } else if (!prow.empty()) {
            if (!part) {
                // The part takes its stored item id; the module's next id stays as stored.
                const uint32_t next = m->next_itemid;
                defmem_unlock(rc, module);
                part = defmod_new_part(rc, module, kind);
                m = lock<defobj_module>(rc, module);
                m->next_itemid = next;
            }
            ok = part && rd.defdb_row_to_object(kind, bd, prow[0], part, row_plan(kind, bd));
        }
        if (arr) rosmaf(lc->ctx, lc->st, arr, bd);
    }
    // Grants (not kept in run-only reports), attached libraries and panel origins.
    if (ok && module_type != 5) ok = rd.read_texts(DEFDB_ACCESS, m->grantees);
    if (ok) ok = rd.read_texts(DEFDB_LIBRARY, m->library_names);
    if (ok) ok = rd.read_body_locations(m->layout);
    for (int32_t kind : kListKinds) {
        if (!ok) break;
        const rosStrcD *bd = defdb_version_descriptor(kind, lc->version, m->mod_ver);
        if (kind == DEFK_TEXT_SEGMENT && lc->store_kind == DEFDB_TEXT_FILE) bd = defdb_table_descriptor(kind);
        if (!bd) continue;
        ca_list *objects = rd.defdb_read_kind_rows(kind, bd);
        ok = objects != nullptr;
        for (int32_t i = 0; objects && i < calpnitems(rc->ca, objects); ++i) {
            const uintptr_t object = calpitem(rc->ca, objects, i);
            calpinsert(rc->ca, m->kind_lists[kind], -2, object);
            // Display tags, text segments and column maps have no item id of their own.
            if (kind != DEFK_DISPLAY_TAG && kind != DEFK_COLUMN_MAP && kind != DEFK_TEXT_SEGMENT)
                calpinsert(rc->ca, m->all_objects, -2, object);
            if (kind == DEFK_COLUMN) calpinsert(rc->ca, m->column_index, -2, object);
        }
        if (objects) calpdestroy(rc->ca, objects);
        if (ok && kind == DEFK_TEXT_SEGMENT && lc->version >= 2 && lc->store_kind != DEFDB_TEXT_FILE)
            ok = rd.read_strings(m->kind_lists[kind]);
    }
    if (ok && (module_type == 1 || module_type == 5)) ok = rd.read_lists(m, m->mod_ver);
    // Each embedded object goes into the module's object storage; one that cannot (OLE is
    // off, or its bytes are no compound file) stops the load.
    if (ok && rc->ole_calls && m->kind_lists[DEFK_BOILERPLATE])
        for (int32_t i = 0; ok && i < calpnitems(rc->ca, m->kind_lists[DEFK_BOILERPLATE]); ++i) {
            auto *object = reinterpret_cast<defhandle *>(calpitem(rc->ca, m->kind_lists[DEFK_BOILERPLATE], i));
            auto *b = lock<defobj_boilerplate>(rc, object);
            if (b && b->ole_lfid && b->embedded) {
                const void *bytes = defmem_lock(rc, b->embedded);
                const int32_t message = rc->ole_calls->object_from_store(rc, m, b->h.item_id, bytes, b->embedded_len);
                defmem_unlock(rc, b->embedded);
                if (message) {
                    err_set_pending(rc, ERR_KIND_COMMON, uint32_t(message));
                    ok = false;
                }
            }
            defmem_unlock(rc, object);
        }
    defmem_unlock(rc, module);
    if (!ok) {
        defmod_free(rc, module);
        return nullptr;
    }
    deftag_resolve_ids(rc, module);
    if (!add_older_system_parameters(rc, module, lc->version)) {
        defmod_free(rc, module);
        return nullptr;
    }
    // The link-up names the definition in what it refuses.
    err_set_message_arg(rc, 0, lc->source.c_str(), 1);
    if (!defdb_link_module(rc, module, lc->version, lc->kept_rows, lc->keeping_rows)) {
        defmod_free(rc, module);
        return nullptr;
    }
    // A module without palette rows simply has none.
    if (module_type == 1 || module_type == 5) dmpal_load(rc, lc, module);
    return module;
}

int32_t defdb_delete_module_rows_of(run_context *rc, const char *owner, uint32_t modid, int32_t table_code)
{
    auto *ctx = static_cast<ut_context *>(rc->store_context);
    auto *st = static_cast<ros_store *>(rc->store);
    if (!ctx || !st || !owner || modid == 0) return 0;
    const int32_t code = table_code == DEFDB_BODY_LOCATION || table_code == DEFDB_ACCESS || table_code == DEFDB_LISTS
                             ? table_code
                             : DEFDB_LIBRARY;
    defdb_load_context lc;
    lc.ctx = ctx;
    lc.st = st;
    lc.owner = owner;
    lc.modid = modid;
    Writer w{rc, &lc, ctx, st};
    if (defdb_lock_tables(rc, code) && w.delete_keyed(defdb_table_descriptor(code)->sdnameP, nullptr, {})) return 1;
    rosrol(ctx, st);
    defdb_relock_modules(rc);
    return 0;
}

// The user of the run's connect string in its stored case: upper case unless quoted.
std::string defdb_connect_user(run_context *rc)
{
    if (!rc->connect_string || !*rc->connect_string) return "";
    char user[256], password[256], database[256];
    util_split_userid(rc->connect_string, user, password, database, sizeof user);
    std::memset(password, 0, sizeof password);
    std::string u = user;
    if (!u.empty() && u[0] != '"')
        for (char &c : u) c = (char)std::toupper((unsigned char)c);
    return u;
}

int32_t defdb_delete_module_rows(run_context *rc, const char *owner, uint32_t modid, int32_t delete_module_row)
{
    auto *ctx = static_cast<ut_context *>(rc->store_context);
    auto *st = static_cast<ros_store *>(rc->store);
    if (!ctx || !st || !owner || modid == 0) return 0;
    defdb_load_context lc;
    lc.ctx = ctx;
    lc.st = st;
    lc.owner = owner;
    lc.modid = modid;
    Writer w{rc, &lc, ctx, st};
    std::vector<const char *> tables;
    for (int32_t k = 1; k < DEFK_COUNT; ++k)
        if (const rosStrcD *bd = defdb_table_descriptor(k)) tables.push_back(bd->sdnameP);
    for (int32_t code : {DEFDB_BODY_LOCATION, DEFDB_ACCESS, DEFDB_LISTS, DEFDB_LIBRARY})
        tables.push_back(defdb_table_descriptor(code)->sdnameP);
    tables.push_back("ROSSTRINGS");
    // The long values go with the rows that name them, also when the module is only cleared
    // to be written again: that write gives every long value a fresh id, so the old values
    // would be left behind with nothing naming them.
    tables.push_back(kLongText);
    tables.push_back(kLongBinary);
    // The module's colour palette lives in the graphics system's colour table, which a
    // database without drawings may not have: then there is no palette row to remove.
    tables.push_back(kColourTable);
    bool ok = true;
    for (const char *table : tables) {
        // The module row stays unless asked: a module being rewritten keeps its id and owner.
        if (!delete_module_row && std::strcmp(table, "TOOL_MODULE") == 0) continue;
        if (!w.delete_keyed(table, nullptr, {}, table == kColourTable)) {
            ok = false;
            break;
        }
    }
    int32_t r = ok ? roscmt(ctx, st) : rosrol(ctx, st);
    defdb_relock_modules(rc);
    if (ok && r != 1) {
        defdb_report_store_error(rc, ctx, st, 1052, r, nullptr);
        ok = false;
    }
    return ok ? 1 : 0;
}
