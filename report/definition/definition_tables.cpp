// The definition tables of a stored module: one built-in descriptor per table (the column
// list, the store type of each column and the row record it fills), the byte form of point
// arrays in those tables, and the detection of which generation of the tables a database
// holds.
//
// Entry points: defdb_table_descriptor, defdb_table_name_order, defdb_catalogue_descriptor,
// defdb_column_index, defrow_* accessors, defdb_points_to_store, defdb_points_from_store,
// defdb_has_column, defdb_detect_table_versions.
//
// Row records are laid out here rather than in the object structs: each column takes the
// next offset aligned to its own size, so a row record is what the store reads and writes
// and the objects stay free to hold handles. The built-in descriptors, older versions too, are
// laid out when the program is compiled; a table with further columns is laid out the first
// time a run asks for it. None changes afterwards.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "definition_store.h"

namespace {

struct TableText {
    const char *name;
    const char *columns;  // "NAME TYPE" entries; BINARY names its length column
};

// Newest version of every table, in column order.
constexpr TableText kTables[] = {
    {"GUQ2_DISPLAY_TAG",
     "ITEMID UB4, CM_TEXT TEXT, CM_FILL TEXT, CM_BORD TEXT, PENWID SB4, ADD_FLAGS UB4, TEXTPAT UB2, TEXTFORE UB2, TEXTBACK UB2, LINEPAT UB2, LINEFORE UB2, LINEBACK UB2, FILLPAT UB2, FILLFORE UB2, FILLBACK UB2, FONTFACE UB2, FONTSIZE UB2, FONTSTYLE UB2, FONTWEIGHT UB2, CHARSET UB2, CHARWIDTH UB2, BASELINE UB2, KERNING UB2, DASHSTYLE UB2, CAPSTYLE UB2, JOINSTYLE UB2"},
    {"TOOL_COMMENT",
     "ITEMID UB4, OBJECT_ID UB4, CMTLFID_T TLONG"},
    {"TOOL_QUARRO",
     "ITEMID UB4, NAME TEXT, QROLFID_EP BLONG, OBJECT_ID UB4, TYPE UB1, QROLFID_ST TLONG"},
    {"GUQ2_ELEMENT",
     "ITEMID UB4, ALIAS TEXT, EXPR TEXT, DESC_EXPR TEXT, SEL_ORDER UB2, DATA_TYPE UB2, WIDTH UB4, SCALE SB2, PRECISION SB2, QUERYID UB4, ODATA_TYPE UB2, RELOPLST UB4"},
    {"GUQ2_QUERY",
     "ITEMID UB4, NAME TEXT, TAG UB4, DISP_ORDER UB2, QUERYLFID TLONG, NET_LOGON TEXT, EXT_QUERY TEXT, TEMP_TABLE TEXT, TEMP_FLAGS UB1, EXEC_FREQ UB1, MAX_ROWS UB4, X SB4, Y SB4, WD SB4, HT SB4"},
    {"GUQ2_GROUP",
     "ITEMID UB4, NAME TEXT, TAG UB4, DISP_ORDER UB2, PTAG UB4, QUERY_ID UB4, PARENT_ID UB4, QLF_TYPE UB1, QLF_ARG UB2, QLF_COLUMN UB4, GLF_TYPE UB1, GLF_ARG UB2, GLF_COLUMN UB4, RLF_TYPE UB1, RLF_ARG UB2, RLF_COLUMN UB4, CROSS_PROD UB1, PRODUCT_ID UB4, NUM_POINTS UB4, POINTS BINARY NUM_POINTS, X SB4, Y SB4, WD SB4, HT SB4, DFLT_DIR UB2"},
    {"GUQ2_COLUMN",
     "ITEMID UB4, NAME TEXT, TAG UB4, DISP_ORDER UB2, GROUP_ID UB4, SOURCE UB2, SOURCE_ID UB4, COMPUTE_ID UB4, PROD_ORDER TEXT, RESET_ID UB4, NULL_VALUE TEXT, INPUT_MASK TEXT, OPERATOR UB1, DATA_TYPE UB1, FILE_TYPE UB1, WIDTH UB4, FLAGS UB2, PRECISION SB2, SCALE SB2, X SB4, Y SB4, WD SB4, HT SB4, DFLT_LBL TEXT, DFLT_WID UB4, DEREF_ID UB4, ODATA_TYPE UB2, DFLT_HGT UB4, PARA_TYPE UB2, PLOV_RTYPE UB1, PLOV_SLISTID UB4, PLOV_SELECT TEXT, PLOV_COL TEXT, REFDTYPE UB1"},
    {"GUQ2_LINK",
     "ITEMID UB4, TAG UB4, DISP_ORDER UB2, PARENT_ID UB4, P_COLUMN UB4, CHILD_ID UB4, C_COLUMN UB4, CLAUSE UB1, OPERATOR UB1, NUM_POINTS UB4, POINTS BINARY NUM_POINTS"},
    {"GUQ2_BOILERPLATE",
     "ITEMID UB4, NAME TEXT, TAG UB4, DISP_ORDER UB2, FORMATFLAG UB4, PRE_CODE TEXT, POST_CODE TEXT, X SB4, Y SB4, WD SB4, HT SB4, PAGE UB2, TYPE UB1, NUM_POINTS UB4, POINTS BINARY NUM_POINTS, GRAPH_TYPE UB2, GRAPH_LFID BLONG, GRAPH_LEN SB4, CLOSE UB1, MIN_WIDOWS SB2, MIN_ORPHAN SB2, MAX_LINES SB2, TEXT_WRAP UB1, ALIGNMENT UB1, ARCFILL UB1, ARROWSTYLE UB1, ROTANGLE SB2, SPACING SB4, LINKEDFILE TEXT, POINTSLFID BLONG, OLE_LFID BLONG, OLE_LEN SB4, BIDI_DIR UB4"},
    {"GUQ2_TEXT_SEGMENT",
     "ITEMID UB4, SEG_TEXT TEXT, SEG_ORDER UB2, TAG UB4"},
    {"GUQ2_ZB_DOCUMENT",
     "ITEMID UB4, NAME TEXT, TAG UB4, DISP_ORDER UB2, FORMATFLAG UB4, PRE_CODE TEXT, POST_CODE TEXT, X SB4, Y SB4, WD SB4, HT SB4, PAGE UB2, ZB_DNAME TEXT, ZB_QNAME TEXT, ZB_SLOC UB2, GROUP_ID UB4"},
    {"GUQ2_ZBD_COLUMN_MAP",
     "ITEMID UB4, GUQ_COLID UB4, ZB_COLTYPE UB2, ZB_COLNAME TEXT"},
    {"GUQ2_FRAME",
     "ITEMID UB4, NAME TEXT, TAG UB4, DISP_ORDER UB2, FORMATFLAG UB4, PRE_CODE TEXT, POST_CODE TEXT, X SB4, Y SB4, WD SB4, HT SB4, PAGE UB2, GROUP_ID UB4, CONTINUED UB4, DIRECTION UB2, MIN_WIDOWS SB2, MIN_ORPHAN SB2, MAX_LINES SB2, BETWEEN_X SB4, BETWEEN_Y SB4, RESERVED SB4, BIDI_DIR UB4"},
    {"GUQ2_MATRIX",
     "ITEMID UB4, NAME TEXT, TAG UB4, DISP_ORDER UB2, PAGE UB2, DOWN_ID UB4, ACROSS_ID UB4, GROUP_ID UB4"},
    {"GUQ2_FIELD",
     "ITEMID UB4, NAME TEXT, TAG UB4, DISP_ORDER UB2, FORMATFLAG UB4, PRE_CODE TEXT, POST_CODE TEXT, X SB4, Y SB4, WD SB4, HT SB4, PAGE UB2, PGN_FLAGS UB1, PGN_START UB2, PGN_INCR UB2, PGN_RESET UB4, SOURCE_ID UB4, CONTINUED UB4, ALIGNMENT UB1, TEXT_WRAP UB1, MIN_WIDOWS SB2, MIN_ORPHAN SB2, MAX_LINES SB2, MASK TEXT, NULL_VALUE TEXT, SPACING SB4, BIDI_DIR UB4"},
    {"GUQ2_ANCHOR",
     "ITEMID UB4, TAG UB4, DISP_ORDER UB2, HEAD_ID UB4, HEAD_EDGE UB1, HEAD_PCT UB4, TAIL_ID UB4, TAIL_EDGE UB1, TAIL_PCT UB4, NUM_POINTS UB4, POINTS BINARY NUM_POINTS, COLLAPSE UB2"},
    {"GUQ2_LAYOUT",
     "ITEMID UB4, SETTINGS UB4, ZOOMPOWER SB2, UNITS UB1, ORIENT UB1, UNITS_WID SB4, UNITS_HGT SB4, CHAR_WID SB4, CHAR_HGT SB4, BODY_WID SB4, BODY_HGT SB4, PAGE_WID SB4, PAGE_HGT SB4, PRINT_WID SB4, PRINT_HGT SB4, X_PANELS SB4, Y_PANELS SB4, HEADERS UB2, TRAILERS UB2, WINDOW_X SB4, WINDOW_Y SB4, WINDOW_WD SB4, WINDOW_HT SB4, RUN_FLAGS UB2, TITLE TEXT, HINT TEXT, STATUS TEXT, MAXHEADERS UB2, MAXTRAILERS UB2, MAXBODY_ACR UB2, MAXBODY_DWN UB2, INTERN_VER UB1, INTERN_VER2 UB2, APPLSTATE UB4, UIFLAGS UB4, GRIDINTC SB4, GRIDSNPC SB4, HALIGN UB1, VALIGN UB1, RRECTCNR_WD SB4, RRECTCNR_HT SB4, SPACING SB4, JUSTIFIC UB1, ARROWSTYLE UB1, UITAG UB4, NEXTLISTID UB4, IDROLESLIST UB4, BIDI_DIR UB4"},
    {"GUQ2_DATA_MODEL",
     "ITEMID UB4, SETTINGS UB4, ZOOMPOWER SB2, WINDOW_X SB4, WINDOW_Y SB4, WINDOW_WD SB4, WINDOW_HT SB4, DFLT_TYPE UB2, UIFLAGS UB4, GRIDINTC SB4, GRIDSNPC SB4, HALIGN UB1, VALIGN UB1, DECURREF_ID SB4"},
    {"GUQ2_PARAM_FORM",
     "ITEMID UB4, SETTINGS UB4, ZOOMPOWER SB2, UNITS UB1, UNITS_WID SB4, UNITS_HGT SB4, FORM_WID SB4, FORM_HGT SB4, CHAR_WID SB4, CHAR_HGT SB4, WINDOW_X SB4, WINDOW_Y SB4, WINDOW_WD SB4, WINDOW_HT SB4, UIFLAGS UB4, GRIDINTC SB4, GRIDSNPC SB4, HALIGN UB1, VALIGN UB1, RRECTCNR_WD SB4, RRECTCNR_HT SB4, SPACING SB4, JUSTIFIC UB1, ARROWSTYLE UB1, UITAG UB4, PAGE_TOT UB2, DFLT_TITLE TEXT, DFLT_HINT TEXT, DFLT_STATUS TEXT"},
    {"TOOL_MODULE",
     "PRODUCT VARCHAR, MODTYPE VARCHAR, OWNER VARCHAR, MODNAME VARCHAR, MODID UB4, TCS_VER UB4, NEXT_ITEMID UB4, CREATOR VARCHAR, CREATE_DATE ZQNDATE, CREATE_VER UB4, MODIFIER VARCHAR, MOD_DATE ZQNDATE, MOD_VER UB4, COPYRIGHT VARCHAR, REQ_ROLE VARCHAR, HFK_VER UB4, DE_VER UB4, ROS_VER UB4"},
    {"GUQ2_LAYOUT_GROUP",
     "ITEMID UB4, DISP_ORDER UB2, FORMATFLAG UB4, NCHILDREN UB4"},
    {"GUQ2_BUTTON",
     "ITEMID UB4, NAME TEXT, TAG UB4, DISP_ORDER UB2, FORMATFLAG UB4, PRE_CODE TEXT, POST_CODE TEXT, X SB4, Y SB4, WD SB4, HT SB4, PAGE UB2, TYPE UB1, SOURCE UB4, SRCFILE TEXT, ICONIC UB1, LOOKSTR TEXT, BIDI_DIR UB4"},
    {"ROSSTRINGS",
     "groupid UB4, stringid UB4, lfid UB4, cs UB2, len UB2, str BINARY len"},
    {"GUQ2_BODY_LOCATION",
     "START_X SB4, START_Y SB4, LOC_ORDER UB2"},
    {"TOOL_ACCESS",
     "GRANTEE TEXT"},
    {"TOOL_LIBRARY",
     "LIBNAME TEXT"},
    {"GUQ2_LISTS",
     "LISTID UB4, POSITION UB4, TYPE UB2, CTYPE TEXT"},
    {"GUQ2_MODULE",
     "MODNAME TEXT, MODTYPE UB2, GENERIC UB2, MODID UB4, OWNER TEXT"},
};
constexpr int kCatalogueIndex = 27;

struct TypeName {
    std::string_view name;
    uint32_t code;
    uint32_t size;
};
constexpr TypeName kTypes[] = {
    {"UB1", rosTYPE_UB1, 1}, {"UB2", rosTYPE_UB2, 2}, {"UB4", rosTYPE_UB4, 4},
    {"SB2", rosTYPE_SB2, 2}, {"SB4", rosTYPE_SB4, 4}, {"TEXT", rosTYPE_TEXTP, sizeof(void *)},
    {"BINARY", rosTYPE_BINARYP, sizeof(void *)}, {"VARCHAR", rosTYPE_VARCHARP, sizeof(void *)},
    {"BLONG", rosTYPE_LFID, 4}, {"TLONG", rosTYPE_TFID, 4}, {"ZQNDATE", rosTYPE_ZQNDATE, 7},
};

// An older version of a table: the newest version's columns without `drop`, with `sb2`
// columns signed 16-bit, and (when given) the whole column order of `order`.
struct OlderVersion {
    int32_t kind;
    const char *tag;
    const char *drop;
    const char *sb2;
    const char *order;
};

constexpr OlderVersion kOlder[] = {
    {DEFK_DISPLAY_TAG, "25", "ADD_FLAGS", "", nullptr},
    {DEFK_ELEMENT, "11", "RELOPLST", "", nullptr},
    {DEFK_ELEMENT, "10", "ODATA_TYPE RELOPLST", "", nullptr},
    {DEFK_GROUP, "sb2", "", "QLF_ARG GLF_ARG RLF_ARG", nullptr},
    {DEFK_COLUMN, "34b", "", "", "ITEMID NAME TAG DISP_ORDER GROUP_ID SOURCE SOURCE_ID COMPUTE_ID PROD_ORDER RESET_ID "
     "NULL_VALUE INPUT_MASK OPERATOR DATA_TYPE FILE_TYPE WIDTH FLAGS PRECISION SCALE X Y WD HT DFLT_LBL DFLT_WID "
     "DFLT_HGT DEREF_ID ODATA_TYPE PARA_TYPE PLOV_RTYPE PLOV_SLISTID PLOV_SELECT PLOV_COL REFDTYPE"},
    {DEFK_COLUMN, "33", "REFDTYPE", "", "34b"},
    {DEFK_COLUMN, "28", "PARA_TYPE PLOV_RTYPE PLOV_SLISTID PLOV_SELECT PLOV_COL REFDTYPE", "", "34b"},
    {DEFK_COLUMN, "27", "DFLT_HGT PARA_TYPE PLOV_RTYPE PLOV_SLISTID PLOV_SELECT PLOV_COL REFDTYPE", "", "34b"},
    {DEFK_COLUMN, "26", "DFLT_HGT ODATA_TYPE PARA_TYPE PLOV_RTYPE PLOV_SLISTID PLOV_SELECT PLOV_COL REFDTYPE", "", "34b"},
    {DEFK_COLUMN, "25", "DFLT_HGT DEREF_ID ODATA_TYPE PARA_TYPE PLOV_RTYPE PLOV_SLISTID PLOV_SELECT PLOV_COL REFDTYPE",
     "", "34b"},
    {DEFK_BOILERPLATE, "32", "BIDI_DIR", "", nullptr},
    {DEFK_BOILERPLATE, "30", "BIDI_DIR OLE_LFID OLE_LEN", "", nullptr},
    {DEFK_TEXT_SEGMENT, "3", "SEG_TEXT", "", nullptr},
    {DEFK_FRAME, "old", "BIDI_DIR", "", nullptr},
    {DEFK_FIELD, "old", "BIDI_DIR", "", nullptr},
    {DEFK_BUTTON, "old", "BIDI_DIR", "", nullptr},
    {DEFK_LAYOUT, "47", "BIDI_DIR", "", nullptr},
    {DEFK_LAYOUT, "45", "BIDI_DIR NEXTLISTID IDROLESLIST", "", nullptr},
    {DEFK_LAYOUT, "42", "BIDI_DIR NEXTLISTID IDROLESLIST INTERN_VER INTERN_VER2 APPLSTATE", "", nullptr},
    {DEFK_DATA_MODEL, "13", "DECURREF_ID", "", nullptr},
    {DEFK_PARAM_FORM, "25", "PAGE_TOT DFLT_TITLE DFLT_HINT DFLT_STATUS", "", nullptr},
    {DEFDB_LISTS, "3", "POSITION", "", nullptr},
    {DEFK_MODULE, "tcs", "", "", "TCS_VER PRODUCT MODTYPE OWNER MODNAME MODID NEXT_ITEMID CREATOR CREATE_DATE "
     "CREATE_VER MODIFIER MOD_DATE MOD_VER COPYRIGHT REQ_ROLE HFK_VER DE_VER ROS_VER"},
    {DEFK_MODULE, "trial", "PRODUCT MODTYPE OWNER MODNAME MODID NEXT_ITEMID CREATOR CREATE_DATE CREATE_VER MODIFIER "
     "MOD_DATE MOD_VER COPYRIGHT REQ_ROLE HFK_VER DE_VER ROS_VER", "", "tcs"},
};

// Whether the name is one of the words (one blank apart), read in place.
constexpr bool listed(const char *words, std::string_view name)
{
    for (std::string_view rest = words ? words : ""; !rest.empty();) {
        const size_t end = std::min(rest.find(' '), rest.size());
        if (end && rest.substr(0, end) == name) return true;
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
}

// Kinds 1 to 21 sit at index kind - 1, the button at 21 and the strings at 22; side tables
// 100 to 103 follow them.
constexpr int index_of(int32_t code)
{
    if (code >= 1 && code <= 21) return code - 1;
    if (code == DEFK_BUTTON) return 21;
    if (code == DEFK_STRINGS) return 22;
    if (code >= DEFDB_BODY_LOCATION && code <= DEFDB_LISTS) return 23 + (code - DEFDB_BODY_LOCATION);
    return -1;
}

// Calls `take` with each piece of a text between separators, its blanks trimmed, empty pieces
// left out. The pieces are views into the text.
template <typename Take> constexpr void for_each_piece(std::string_view text, char by, const Take &take)
{
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(by, at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(at, end - at);
        size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
        if (a != std::string_view::npos) take(part.substr(a, b - a + 1));
        at = end + 1;
    }
}

// One column entry of a table's text: its name, its type and a binary's length column (a
// word the entry lacks is empty).
struct Entry {
    std::string_view name, type, length;
};

constexpr Entry entry_of(std::string_view entry)
{
    std::string_view words[3]{};
    size_t n = 0;
    for (size_t at = 0; n < 3 && at < entry.size();) {
        at = entry.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        size_t end = std::min(entry.find(' ', at), entry.size());
        words[n++] = entry.substr(at, end - at);
        at = end;
    }
    return {words[0], words[1], words[2]};
}

// The fields of a record holding the entries in order, each handed to `put` with its place
// (its name left to the caller); the record's size. Each column takes the next offset aligned
// to its own size, and a binary's length column is the last of its name.
template <typename Put> constexpr uint32_t lay_out(const Entry *entries, size_t count, const Put &put)
{
    uint32_t offset = 0, widest = 1;
    for (size_t i = 0; i < count; ++i) {
        const TypeName *type = nullptr;
        for (const TypeName &k : kTypes)
            if (entries[i].type == k.name) {
                type = &k;
                break;
            }
        uint32_t align = type->code == rosTYPE_ZQNDATE ? 1 : type->size;
        offset = (offset + align - 1) / align * align;
        rosFldD f{};
        f.fdoffs = (int32_t)offset;
        f.fdtype = type->code;
        if (type->code == rosTYPE_ZQNDATE) f.fdmaxl = 7;
        if (type->code == rosTYPE_BINARYP)
            for (size_t j = 0; j < count; ++j)
                if (entries[j].name == entries[i].length) f.fdmaxl = (uint32_t)j;
        put(i, f);
        offset += type->size;
        if (align > widest) widest = align;
    }
    return (offset + widest - 1) / widest * widest;
}

// The built-in descriptors: every table's newest version (by index_of), then each older
// version of kOlder in its order.
constexpr size_t kNewestCount = sizeof kTables / sizeof kTables[0];
constexpr size_t kOlderCount = sizeof kOlder / sizeof kOlder[0];
constexpr size_t kDescriptorCount = kNewestCount + kOlderCount;
constexpr size_t kMostColumns = 64;  // of one table: a table of more does not compile

// The column entries of built-in descriptor `d`, each handed to `take`. An older version's
// are the newest version's without its dropped columns, its `sb2` columns signed 16-bit, in
// its order (an order given by tag being the order of that older version of the same kind).
template <typename Take> constexpr void entries_of(size_t d, const Take &take)
{
    if (d < kNewestCount) {
        for_each_piece(kTables[d].columns, ',', [&](std::string_view e) { take(entry_of(e)); });
        return;
    }
    const size_t i = d - kNewestCount;
    const OlderVersion &v = kOlder[i];
    Entry columns[kMostColumns]{};
    size_t count = 0;
    for_each_piece(kTables[index_of(v.kind)].columns, ',', [&](std::string_view e) { columns[count++] = entry_of(e); });
    const char *o = v.order;
    for (size_t k = 0; o && k < i; ++k)
        if (kOlder[k].kind == v.kind && std::string_view(kOlder[k].tag) == o) o = kOlder[k].order;
    auto add = [&](std::string_view name) {
        if (listed(v.drop, name)) return;
        for (size_t c = 0; c < count; ++c)
            if (columns[c].name == name) take(listed(v.sb2, name) ? Entry{name, "SB2", {}} : columns[c]);
    };
    if (o) for_each_piece(o, ' ', add);
    else for (size_t c = 0; c < count; ++c) add(columns[c].name);
}

constexpr size_t field_count()
{
    size_t n = 0;
    for (size_t d = 0; d < kDescriptorCount; ++d) entries_of(d, [&](const Entry &) { ++n; });
    return n;
}
constexpr size_t kFieldCount = field_count();

// Every descriptor's entries in turn, with where each descriptor's entries start.
struct Entries {
    Entry entries[kFieldCount]{};
    size_t first[kDescriptorCount + 1]{};
    size_t name_bytes = 0;  // the names with a closing zero each
};
constexpr Entries all_entries()
{
    Entries all{};
    size_t n = 0;
    for (size_t d = 0; d < kDescriptorCount; ++d) {
        all.first[d] = n;
        entries_of(d, [&](const Entry &e) {
            all.entries[n++] = e;
            all.name_bytes += e.name.size() + 1;
        });
    }
    all.first[kDescriptorCount] = n;
    return all;
}
constexpr Entries kEntries = all_entries();

// The column names, each closed by a zero, and the fields laid out, pointing at them.
struct Names {
    char bytes[kEntries.name_bytes]{};
};
constexpr Names names()
{
    Names out{};
    size_t at = 0;
    for (const Entry &e : kEntries.entries) {
        for (char c : e.name) out.bytes[at++] = c;
        out.bytes[at++] = 0;
    }
    return out;
}
constexpr Names kNames = names();

struct Fields {
    rosFldD fields[kFieldCount]{};
    uint32_t bytes[kDescriptorCount]{};
};
constexpr Fields laid_out()
{
    Fields out{};
    size_t name_at = 0;
    for (size_t d = 0; d < kDescriptorCount; ++d) {
        const size_t first = kEntries.first[d];
        out.bytes[d] = lay_out(kEntries.entries + first, kEntries.first[d + 1] - first,
                               [&](size_t i, const rosFldD &f) { out.fields[first + i] = f; });
    }
    for (size_t i = 0; i < kFieldCount; ++i) {
        out.fields[i].fdnameP = kNames.bytes + name_at;
        name_at += kEntries.entries[i].name.size() + 1;
    }
    return out;
}

// Laid out when the program is compiled, and held in writable memory all the same: a
// descriptor hands the store its fields through a pointer that is not const.
constexpr Fields kLaidOut = laid_out();
constinit Fields gFields = kLaidOut;

constexpr std::array<rosStrcD, kDescriptorCount> descriptors()
{
    std::array<rosStrcD, kDescriptorCount> out{};
    for (size_t d = 0; d < kDescriptorCount; ++d) {
        const size_t first = kEntries.first[d];
        out[d].sdnameP = kTables[d < kNewestCount ? d : (size_t)index_of(kOlder[d - kNewestCount].kind)].name;
        out[d].sdnflds = (uint16_t)(kEntries.first[d + 1] - first);
        out[d].sdnbytes = kLaidOut.bytes[d];
        out[d].sdfldsP = gFields.fields + first;
    }
    return out;
}
constinit std::array<rosStrcD, kDescriptorCount> gDescriptors = descriptors();

// Each newest descriptor's field places in the order of their names, a name given twice in
// field order: readers that hold a row's columns by name fill them in this order.
struct NameOrder {
    uint16_t places[kFieldCount]{};
};
constexpr NameOrder name_order()
{
    NameOrder out{};
    for (size_t d = 0; d < kNewestCount; ++d) {
        const size_t first = kEntries.first[d], count = kEntries.first[d + 1] - first;
        uint16_t *places = out.places + first;
        // An insertion sort: stable, and over the few columns of one table.
        for (size_t i = 0; i < count; ++i) {
            size_t at = i;
            for (; at > 0 && kEntries.entries[first + i].name < kEntries.entries[first + places[at - 1]].name; --at)
                places[at] = places[at - 1];
            places[at] = (uint16_t)i;
        }
    }
    return out;
}
constexpr NameOrder kNameOrder = name_order();

// A descriptor laid out when the program runs (a table with further columns).
struct Built {
    std::vector<std::string> names;  // owns the column names the descriptor points at
    std::vector<rosFldD> fields;
    rosStrcD descriptor{};
};

// The descriptor of a table's column text, in one pass over its entries.
void build(const TableText &t, Built &b)
{
    std::vector<Entry> entries;
    for_each_piece(t.columns, ',', [&](std::string_view e) { entries.push_back(entry_of(e)); });
    // The fields point at the names, so the names have their room first.
    b.names.reserve(entries.size());
    b.fields.resize(entries.size());
    b.descriptor.sdnbytes = lay_out(entries.data(), entries.size(), [&](size_t i, const rosFldD &f) {
        b.fields[i] = f;
        b.fields[i].fdnameP = b.names.emplace_back(entries[i].name).c_str();
    });
    b.descriptor.sdnameP = t.name;
    b.descriptor.sdnflds = (uint16_t)b.fields.size();
    b.descriptor.sdfldsP = b.fields.data();
}

}  // namespace

const rosStrcD *defdb_table_descriptor(int32_t code)
{
    int i = index_of(code);
    if (i < 0) return nullptr;
    return &gDescriptors[(size_t)i];
}

const uint16_t *defdb_table_name_order(int32_t code)
{
    int i = index_of(code);
    if (i < 0) return nullptr;
    return kNameOrder.places + kEntries.first[(size_t)i];
}

namespace {

// Further columns of six tables, read after the table's own when the run asks for them.
const std::pair<int32_t, const char *> kExtended[] = {
    {DEFK_COLUMN, "DFWDUN UB1, DFFLG UB4, DFDISPORD UB2, MTTRDIR UB1"},
    {DEFK_BOILERPLATE, "BRLVL UB2, BRLVL2 UB2, RESETLVL UB2, RESETLVL2 UB2, COMPUTLVL UB2, COMPUTLVL2 UB2, REGION UB1, "
                       "CNDCL UB4, CNDTY UB2, CNDV1 TEXT, CNDV2 TEXT, CNDPR UB1, CNDTG UB4, ASSOCFLD UB4"},
    {DEFK_FRAME, "BRLVL UB2, CNDCL UB4, CNDTY UB2, CNDV1 TEXT, CNDV2 TEXT, CNDPR UB1, CNDTG UB4, MXLBX UB2, MXLBD UB2"},
    {DEFK_FIELD, "BRLVL UB2, BRLVL2 UB2, RESETLVL UB2, RESETLVL2 UB2, COMPUTLVL UB2, COMPUTLVL2 UB2, REGION UB1, "
                 "CNDCL UB4, CNDTY UB2, CNDV1 TEXT, CNDV2 TEXT, CNDPR UB1, CNDTG UB4, FMSKCM TEXT, PGNFM UB2, ASSOCFLD UB4"},
    {DEFK_LAYOUT, "CURTYP UB2, SHDTA UB1"},
    {DEFK_DATA_MODEL, "DFTOLST UB1, DFFLG UB4, DFDTMSK TEXT, DFTMMSK TEXT, DFRTMSK TEXT, DFSPFD UB4, DFSPFDU UB1, "
                      "DFSTDPG UB1, DFCUSWD UB4, DFCUSHT UB4, DFDTG UB1, DFMLTTP UB1, DFMLAST UB2, DFMLCW UB4, DFMLCH UB4, "
                      "DFMLCLX UB4, NDFTOTALS UB4, DFTOTALS BINARY NDFTOTALS, NDFCTOTALS UB4, DFCTOTALS BINARY NDFCTOTALS, "
                      "DFCLABELS TEXT, DFTLFID BLONG, DFCTLFID BLONG, DFMLCU UB1, DFMLLD UB1, DFMLTXT TEXT"},
};

}  // namespace

const rosStrcD *defdb_extended_descriptor(int32_t kind, const rosStrcD *table, int32_t extended_columns)
{
    const char *extra = nullptr;
    for (const auto &[k, columns] : kExtended)
        if (k == kind) extra = columns;
    if (!extended_columns || !extra || !table)
        return table;
    static std::mutex guard;
    static std::map<const rosStrcD *, Built> combined;
    std::lock_guard<std::mutex> hold(guard);
    auto found = combined.find(table);
    if (found != combined.end())
        return &found->second.descriptor;
    // The table's columns as they are, then the further ones laid out after its record, so
    // that the row record grows to hold them.
    std::string text;
    for (uint16_t i = 0; i < table->sdnflds; ++i) {
        const rosFldD &f = table->sdfldsP[i];
        std::string_view type = "UB4";
        for (const TypeName &t : kTypes)
            if (t.code == f.fdtype) type = t.name;
        text.append(i ? ", " : "").append(f.fdnameP).append(" ").append(type);
        if (f.fdtype == rosTYPE_BINARYP)
            text += std::string(" ") + table->sdfldsP[f.fdmaxl].fdnameP;
    }
    text += std::string(", ") + extra;
    Built &b = combined[table];
    const TableText t{table->sdnameP, text.c_str()};
    build(t, b);
    return &b.descriptor;
}

namespace {

const rosStrcD *older(int32_t kind, const char *tag)
{
    for (size_t i = 0; i < kOlderCount; ++i)
        if (kOlder[i].kind == kind && std::strcmp(kOlder[i].tag, tag) == 0) return &gDescriptors[kNewestCount + i];
    return nullptr;
}

}  // namespace

const rosStrcD *defdb_version_descriptor(int32_t kind, uint32_t v, uint32_t mod_ver)
{
    switch (kind) {
    case DEFK_DISPLAY_TAG: return v < 12 ? older(kind, "25") : defdb_table_descriptor(kind);
    case DEFK_ELEMENT: return v < 14 ? older(kind, "10") : v < 113 ? older(kind, "11") : defdb_table_descriptor(kind);
    case DEFK_GROUP: return v < 10 ? older(kind, "sb2") : defdb_table_descriptor(kind);
    case DEFK_COLUMN:
        return v <= 6 ? older(kind, "25") : v <= 13 ? older(kind, "26") : v <= 101 ? older(kind, "27")
             : v <= 102 ? older(kind, "28") : v < 110 ? older(kind, "33") : v < 114 ? older(kind, "34b")
             : defdb_table_descriptor(kind);
    case DEFK_BOILERPLATE:
        return v < 101 ? older(kind, "30") : v <= 111 ? older(kind, "32") : defdb_table_descriptor(kind);
    case DEFK_TEXT_SEGMENT: return v < 2 ? defdb_table_descriptor(kind) : older(kind, "3");
    case DEFK_FRAME: case DEFK_FIELD:
        return v <= 111 ? older(kind, "old") : defdb_table_descriptor(kind);
    case DEFK_BUTTON: return v < 100 ? nullptr : v <= 111 ? older(kind, "old") : defdb_table_descriptor(kind);
    case DEFK_LAYOUT:
        if (mod_ver >= 0x02000000 && mod_ver <= 0x02005000) return older(kind, "42");
        return v <= 102 ? older(kind, "45") : v <= 111 ? older(kind, "47") : defdb_table_descriptor(kind);
    case DEFDB_LISTS: return v <= 102 ? nullptr : v < 113 ? older(kind, "3") : defdb_table_descriptor(kind);
    case DEFK_DATA_MODEL: return v > 6 ? defdb_table_descriptor(kind) : older(kind, "13");
    case DEFK_PARAM_FORM: return v > 2 ? defdb_table_descriptor(kind) : older(kind, "25");
    case DEFK_STRINGS: return v >= 2 ? defdb_table_descriptor(kind) : nullptr;
    default: return defdb_table_descriptor(kind);
    }
}

const rosStrcD *defdb_module_descriptor(int32_t order)
{
    return order == DEFDB_MODULE_TCS_FIRST ? older(DEFK_MODULE, "tcs")
         : order == DEFDB_MODULE_TRIAL ? older(DEFK_MODULE, "trial") : defdb_table_descriptor(DEFK_MODULE);
}

const rosStrcD *defdb_catalogue_descriptor()
{
    return &gDescriptors[kCatalogueIndex];
}

int32_t defdb_column_index(const rosStrcD *bd, const char *column)
{
    // Every row read or written looks its columns up here: the first letters are compared
    // (folded as strcasecmp folds them in the C locale) before the whole names.
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const char first = fold(column[0]);
    for (int32_t i = 0; i < bd->sdnflds; ++i)
        if (fold(bd->sdfldsP[i].fdnameP[0]) == first && strcasecmp(bd->sdfldsP[i].fdnameP, column) == 0)
            return i;
    return -1;
}

uint32_t defrow_get_at(const rosStrcD *bd, const void *row, int32_t index)
{
    if (index < 0) return 0;
    const uint8_t *p = static_cast<const uint8_t *>(row) + bd->sdfldsP[index].fdoffs;
    switch (bd->sdfldsP[index].fdtype) {
    case rosTYPE_UB1: return p[0];
    case rosTYPE_UB2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case rosTYPE_SB2: { int16_t v; std::memcpy(&v, p, 2); return (uint32_t)(int32_t)v; }
    default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

uint32_t defrow_get(const rosStrcD *bd, const void *row, const char *column)
{
    return defrow_get_at(bd, row, defdb_column_index(bd, column));
}

void defrow_set_at(const rosStrcD *bd, void *row, int32_t index, uint32_t value)
{
    if (index < 0) return;
    uint8_t *p = static_cast<uint8_t *>(row) + bd->sdfldsP[index].fdoffs;
    switch (bd->sdfldsP[index].fdtype) {
    case rosTYPE_UB1: p[0] = (uint8_t)value; break;
    case rosTYPE_UB2: case rosTYPE_SB2: { uint16_t v = (uint16_t)value; std::memcpy(p, &v, 2); break; }
    default: std::memcpy(p, &value, 4); break;
    }
}

void defrow_set(const rosStrcD *bd, void *row, const char *column, uint32_t value)
{
    defrow_set_at(bd, row, defdb_column_index(bd, column), value);
}

void *defrow_get_pointer_at(const rosStrcD *bd, const void *row, int32_t index)
{
    void *v = nullptr;
    if (index >= 0) std::memcpy(&v, static_cast<const uint8_t *>(row) + bd->sdfldsP[index].fdoffs, sizeof v);
    return v;
}

void *defrow_get_pointer(const rosStrcD *bd, const void *row, const char *column)
{
    return defrow_get_pointer_at(bd, row, defdb_column_index(bd, column));
}

void defrow_set_pointer_at(const rosStrcD *bd, void *row, int32_t index, const void *value)
{
    if (index >= 0) std::memcpy(static_cast<uint8_t *>(row) + bd->sdfldsP[index].fdoffs, &value, sizeof value);
}

void defrow_set_pointer(const rosStrcD *bd, void *row, const char *column, const void *value)
{
    defrow_set_pointer_at(bd, row, defdb_column_index(bd, column), value);
}

std::vector<uint8_t> defdb_points_to_store(const int32_t *points, uint32_t count)
{
    std::vector<uint8_t> out((size_t)count * 8);
    for (size_t i = 0; i < (size_t)count * 2; ++i) {
        uint32_t v = (uint32_t)points[i];
        out[i * 4] = (uint8_t)(v >> 24);
        out[i * 4 + 1] = (uint8_t)(v >> 16);
        out[i * 4 + 2] = (uint8_t)(v >> 8);
        out[i * 4 + 3] = (uint8_t)v;
    }
    return out;
}

std::vector<int32_t> defdb_points_from_store(const uint8_t *bytes, uint32_t length)
{
    // A stored length that is not a whole number of points loses the broken tail.
    std::vector<int32_t> out((size_t)(length / 8) * 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t *b = bytes + i * 4;
        out[i] = (int32_t)((uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]);
    }
    return out;
}

int32_t defdb_has_column(run_context *rc, const rosDColumnList *list, const char *column)
{
    for (uint16_t i = 0; list && i < list->count; ++i)
        if (list->entries[i].name && defobj_compare_texts(rc, list->entries[i].name, column) == 0) return 1;
    return 0;
}

namespace {

void store_failure(run_context *rc, int32_t status)
{
    if (rc->pending_flags & ERR_PENDING_SET) return;
    err_set_pending(rc, ERR_KIND_STORE, (uint32_t)status);
    err_report_pending(rc);
}

// 1 found, 0 not found, or the store's failure status.
int32_t table_exists(ut_context *ctx, ros_store *st, const char *name)
{
    rosDTableList *list = nullptr;
    int32_t r = rosdgtns(ctx, st, &list, nullptr, nullptr, name);
    bool found = r == 1 && list && list->count > 0;
    rosdftns(ctx, &list);
    if (r == 1 || r == -101) return found ? 1 : 0;
    return r == 0 ? -1 : r;
}

}  // namespace

int16_t defdb_detect_table_versions(run_context *rc, ut_context *ctx, ros_store *st)
{
    int32_t r = table_exists(ctx, st, "GUQ2_MODULE");
    if (r == 0) return 1;
    if (r != 1) { store_failure(rc, r); return 0; }
    r = table_exists(ctx, st, "GUQ2_LISTS");
    if (r == 1) return 5;
    if (r != 0) { store_failure(rc, r); return 0; }
    for (const char *table : {"GUQ2_COLUMN", "GUQ2_DISPLAY_TAG"}) {
        rosDColumnList *cols = nullptr;
        r = rosdgtcs(ctx, st, table, &cols);
        bool missing = r == -101 || (r == 1 && (!cols || cols->count == 0));
        if (missing) {
            rosdftcs(ctx, &cols);
            err_set_pending(rc, ERR_KIND_REPORT, 830);
            return 0;
        }
        if (r != 1) { rosdftcs(ctx, &cols); store_failure(rc, r); return 0; }
        bool has = defdb_has_column(rc, cols, table[5] == 'C' ? "ODATA_TYPE" : "ADD_FLAGS");
        rosdftcs(ctx, &cols);
        if (has) return table[5] == 'C' ? 4 : 3;
    }
    return 2;
}
