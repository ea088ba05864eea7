// Dictionary queries of the database back end: catalog rows of the server's views (objects,
// source, triggers), server facts (user, database name, product, version), type information,
// and the tables, columns, stored procedures and procedure parameters that tools let users
// pick from. Results are plain structures made through the context's memory manager.
//
// The column, procedure and parameter queries keep their query descriptors in module-wide
// storage so that their cached statements are reused: they are not reentrant.
//
// Entry points: rosdgcat, rosdfcat, rosdinfo, rosdtype, rosdgtns/rosdftns, rosdgtcs/rosdftcs,
// rosdgprs/rosdfprs, rosdgpcs/rosdfpcs; ros::db::parse_parameters (the parameter list of a
// procedure's first source lines).
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db_backend.h"
#include "store_memory.h"

using namespace ros;

namespace {

// Queries the server's catalog views and repacks the rows as plain structures for the caller. The
// row structs give the memory layout of a fetched row, the field tables tie each column to a
// member's offset, and the descriptors join both with the view's name for fetch. The list calls
// copy every string out of the rows and then free the rows, so a result stands alone and goes back
// through its matching free call; rosdgcat instead hands out the rows themselves. Public queries
// first pass the handle through usable, and the parameter list is parsed from source text rather
// than read from a view.
struct ObjectRow {
    char *owner, *name;
    int32_t id;
    char type[16];
    char *created, *last_ddl, *timestamp;
    char status[8];
};
// One row is one line of source text. rosdgpcs joins the text members of several rows to rebuild a
// parameter list.
struct SourceRow {
    char *owner, *name;
    char type[16];
    int32_t line;
    char *text;
};
// Pointer members get a block of their own for each row, while the arrays lie inside the record.
// The arrays are a little longer than the widths in trigger_fields (20 against 17, 12 against 9),
// so a width may grow only up to the array's size.
struct TriggerRow {
    char *owner, *name;
    char type[20];
    char *event, *table_owner, *table, *referencing, *when_clause;
    char status[12];
    char *description;
};
struct TriggerColRow {
    char *owner, *name, *table_owner, *table, *column;
    char list[4];
    char *usage;
};
// The source of the table list in rosdgtns, which copies all four members.
struct CommentRow {
    char *owner, *table;
    char type[12];
    char *comments;
};
// Joins two views: all members but the last come from ALL_TAB_COLUMNS, the comments from
// ALL_COL_COMMENTS.
struct ColumnRow {
    char *owner, *table, *column;
    char type[12];
    int32_t length, precision, scale;
    char nullable;
    char *comments;
};
// Shared by the two single-column queries of rosdinfo, so one piece of code there can read either
// result.
struct TextRow {
    char *text;
};

// Takes the offset from the struct itself, so members can be reordered without touching the
// tables. The type must still match the member: a pointer type for char *, an array type for
// char[].
#define F(name, rec, member, type, width) {name, (int32_t)offsetof(rec, member), type, 0, width, 0, 0}
rosFldD object_fields[] = {
    F("OWNER", ObjectRow, owner, rosTYPE_TEXTP, 31), F("OBJECT_NAME", ObjectRow, name, rosTYPE_TEXTP, 31),
    F("OBJECT_ID", ObjectRow, id, rosTYPE_SB4, 4), F("OBJECT_TYPE", ObjectRow, type, rosTYPE_TEXTARR, 13),
    F("CREATED", ObjectRow, created, rosTYPE_DATEP, 16), F("LAST_DDL_TIME", ObjectRow, last_ddl, rosTYPE_DATEP, 16),
    F("TIMESTAMP", ObjectRow, timestamp, rosTYPE_TEXTP, 76), F("STATUS", ObjectRow, status, rosTYPE_TEXTARR, 8),
};
rosFldD source_fields[] = {
    F("OWNER", SourceRow, owner, rosTYPE_TEXTP, 31), F("NAME", SourceRow, name, rosTYPE_TEXTP, 31),
    F("TYPE", SourceRow, type, rosTYPE_TEXTARR, 13), F("LINE", SourceRow, line, rosTYPE_SB4, 4),
    F("TEXT", SourceRow, text, rosTYPE_TEXTP, 2001),
};
rosFldD trigger_fields[] = {
    F("OWNER", TriggerRow, owner, rosTYPE_TEXTP, 31), F("TRIGGER_NAME", TriggerRow, name, rosTYPE_TEXTP, 31),
    F("TRIGGER_TYPE", TriggerRow, type, rosTYPE_TEXTARR, 17),
    F("TRIGGERING_EVENT", TriggerRow, event, rosTYPE_TEXTP, 27),
    F("TABLE_OWNER", TriggerRow, table_owner, rosTYPE_TEXTP, 31), F("TABLE_NAME", TriggerRow, table, rosTYPE_TEXTP, 31),
    F("REFERENCING_NAMES", TriggerRow, referencing, rosTYPE_TEXTP, 88),
    F("WHEN_CLAUSE", TriggerRow, when_clause, rosTYPE_TEXTP, 2001), F("STATUS", TriggerRow, status, rosTYPE_TEXTARR, 9),
    F("DESCRIPTION", TriggerRow, description, rosTYPE_TEXTP, 2001),
};
rosFldD trigger_col_fields[] = {
    F("TRIGGER_OWNER", TriggerColRow, owner, rosTYPE_TEXTP, 31), F("TRIGGER_NAME", TriggerColRow, name, rosTYPE_TEXTP, 31),
    F("TABLE_OWNER", TriggerColRow, table_owner, rosTYPE_TEXTP, 31),
    F("TABLE_NAME", TriggerColRow, table, rosTYPE_TEXTP, 31), F("COLUMN_NAME", TriggerColRow, column, rosTYPE_TEXTP, 31),
    F("COLUMN_LIST", TriggerColRow, list, rosTYPE_TEXTARR, 4), F("COLUMN_USAGE", TriggerColRow, usage, rosTYPE_TEXTP, 18),
};
rosFldD comment_fields[] = {
    F("OWNER", CommentRow, owner, rosTYPE_TEXTP, 31), F("TABLE_NAME", CommentRow, table, rosTYPE_TEXTP, 31),
    F("TABLE_TYPE", CommentRow, type, rosTYPE_TEXTARR, 12), F("COMMENTS", CommentRow, comments, rosTYPE_TEXTP, 2001),
};
// The names carry their view because both views have OWNER, TABLE_NAME and COLUMN_NAME;
// unqualified, they would be ambiguous in the join.
rosFldD column_fields[] = {
    F("ALL_TAB_COLUMNS.OWNER", ColumnRow, owner, rosTYPE_TEXTP, 31),
    F("ALL_TAB_COLUMNS.TABLE_NAME", ColumnRow, table, rosTYPE_TEXTP, 31),
    F("ALL_TAB_COLUMNS.COLUMN_NAME", ColumnRow, column, rosTYPE_TEXTP, 31),
    F("ALL_TAB_COLUMNS.DATA_TYPE", ColumnRow, type, rosTYPE_TEXTARR, 10),
    F("ALL_TAB_COLUMNS.DATA_LENGTH", ColumnRow, length, rosTYPE_SB4, 4),
    F("ALL_TAB_COLUMNS.DATA_PRECISION", ColumnRow, precision, rosTYPE_SB4, 4),
    F("ALL_TAB_COLUMNS.DATA_SCALE", ColumnRow, scale, rosTYPE_SB4, 4),
    F("ALL_TAB_COLUMNS.NULLABLE", ColumnRow, nullable, rosTYPE_TEXTCHAR, 1),
    F("ALL_COL_COMMENTS.COMMENTS", ColumnRow, comments, rosTYPE_TEXTP, 2001),
};
rosFldD user_fields[] = {F("USERNAME", TextRow, text, rosTYPE_TEXTP, 31)};
rosFldD global_fields[] = {F("GLOBAL_NAME", TextRow, text, rosTYPE_TEXTP, 31)};
#undef F

// In each descriptor the number must equal the entries of its field table, here 8 for
// object_fields. Adding a column means changing the table, the struct and this count together.
rosStrcD object_bind = {"ALL_OBJECTS", 8, sizeof(ObjectRow), object_fields};
rosStrcD source_bind = {"ALL_SOURCE", 5, sizeof(SourceRow), source_fields};
rosStrcD trigger_bind = {"ALL_TRIGGERS", 10, sizeof(TriggerRow), trigger_fields};
rosStrcD trigger_col_bind = {"ALL_TRIGGER_COLS", 7, sizeof(TriggerColRow), trigger_col_fields};
rosStrcD comment_bind = {"ALL_TAB_COMMENTS", 4, sizeof(CommentRow), comment_fields};
// The table text names two views separated by ", ", the form that plain_name accepts for a list.
rosStrcD column_bind = {"ALL_TAB_COLUMNS, ALL_COL_COMMENTS", 9, sizeof(ColumnRow), column_fields};
rosStrcD user_bind = {"ALL_USERS", 1, sizeof(TextRow), user_fields};
rosStrcD global_bind = {"GLOBAL_NAME", 1, sizeof(TextRow), global_fields};

// Fetching and freeing both look the descriptor up here, so rows must be freed under the kind they
// were fetched with. An unknown kind gives null, which both callers answer with 0.
const rosStrcD *catalog_bind(int kind)
{
    switch (kind) {
    case 10: return &object_bind;
    case 11: return &source_bind;
    case 12: return &trigger_bind;
    case 13: return &trigger_col_bind;
    default: return nullptr;
    }
}

// 0 on another back end, -999 (or the given code) on another dialect, 1 to go on.
int32_t usable(const ros_store *st, int32_t other_dialect = rosUNSUPP)
{
    // A null handle is treated like another back end, so callers need no test of their own before
    // using st.
    if (!st || !db::is_database(st)) return 0;
    return db::native_dialect(st) ? 1 : other_dialect;
}

// A null text becomes an empty string, so a column without a value still gives the caller a block
// to read and free. The result is null only when memory runs out.
char *copy(ut_context *ctx, const char *text)
{
    if (!text) text = "";
    size_t n = std::strlen(text) + 1;
    char *c = static_cast<char *>(sys_alloc(ctx, n));
    if (c) std::memcpy(c, text, n);
    return c;
}

// Takes the pointer by reference so the caller's member is cleared with the block and cannot be
// freed twice.
void release(ut_context *ctx, char *&text)
{
    sys_free(ctx, text);
    text = nullptr;
}

int32_t fetch(ut_context *ctx, ros_store *st, const rosStrcD *bd, rosRArr **out, const rosQDesc *qd)
{
    // The descriptor's own name serves as the table text. The row count is the handle's array
    // size, which open sets to 1 unless the option gives another.
    return robaft(ctx, st, bd->sdnameP, out, bd, qd, (int)st->arraysize, 0, 0);
}

// The quote string serves as both the prefix and the suffix of a literal; an empty one marks types
// written without quotes, as NUMBER is.
struct TypeRow {
    int selector;
    const char *name;
    int16_t data_type;
    int32_t precision;
    const char *quote;
    const char *create;
    int16_t case_sensitive;
    int16_t searchable;
};
// The selectors must agree with the words in selector_of, so that a parameter's selector can be
// passed to rosdtype: "number" gives 21 there, and 21 finds NUMBER here.
const TypeRow server_types[] = {
    {13, "CHAR", 1, 255, "'", "MAX LENGTH", 1, 3},       {17, "FLOAT", 6, 15, "", "", 0, 3},
    {19, "LONG RAW", -4, -1, "'", "", 0, 0},             {20, "LONG", -1, -1, "'", "", 1, 0},
    {21, "NUMBER", 2, 38, "", "PRECISION,SCALE", 0, 3},  {25, "DATE", 11, 19, "'", "", 0, 3},
    {27, "RAW", -3, 255, "'", "MAX LENGTH", 0, 3},       {28, "VARCHAR2", 12, 2000, "'", "MAX LENGTH", 1, 3},
};

int32_t type_record(int selector, rosDTypeInfo *out)
{
    for (const TypeRow &t : server_types) {
        if (t.selector != selector) continue;
        // Cleared only after a match, so an unknown selector leaves the caller's record as it was,
        // and members not set below are zero.
        std::memset(out, 0, sizeof *out);
        std::snprintf(out->type_name, sizeof out->type_name, "%s", t.name);
        out->data_type = t.data_type;
        out->precision = t.precision;
        std::snprintf(out->literal_prefix, sizeof out->literal_prefix, "%s", t.quote);
        std::snprintf(out->literal_suffix, sizeof out->literal_suffix, "%s", t.quote);
        std::snprintf(out->create_params, sizeof out->create_params, "%s", t.create);
        out->nullable = 1;
        out->case_sensitive = t.case_sensitive;
        out->searchable = t.searchable;
        std::snprintf(out->local_type_name, sizeof out->local_type_name, "%s", t.name);
        return 1;
    }
    return rosUNSUPP;
}

// Module-wide predicates of the column, procedure and parameter queries.
rosQPred column_preds[1], proc_preds[2], source_preds[2];
// Owner and name are the two predicates the procedure and source queries may have, hence two slots
// each. The leading count is set anew before each of those queries, as a value from an earlier
// call would otherwise remain; the column query always has one.
rosQDesc column_qd = {1, 0, column_preds}, proc_qd = {1, 0, proc_preds}, source_qd = {1, 4, source_preds};

}  // namespace

namespace ros::db {

int selector_of(const std::string &type)
{
    static const struct { const char *word; int selector; } words[] = {
        {"char", 13}, {"float", 17}, {"long raw", 19}, {"long", 20}, {"number", 21}, {"date", 25}, {"raw", 27},
        {"varchar2", 28},
    };
    // Compares whole words and minds the case, so neither "VARCHAR2" nor "varchar2(10)" is found.
    // "long raw" must arrive as one text with a single blank, which parse_parameters sees to.
    for (const auto &w : words)
        if (type == w.word) return w.selector;
    return 0;
}

// Takes the text between the first "(" and the next ")", cuts it at commas, and reads each piece
// as name, mode and type: the first word is the name, the last the type, and what lies between is
// the mode. For "p(a in number, b long raw)" it gives a, "in", "number", 21 and then b, no mode,
// "long raw", 19.
std::vector<Parameter> parse_parameters(const std::string &text)
{
    std::vector<Parameter> out;
    size_t open = text.find('(');
    if (open == std::string::npos) return out;
    // Without a closing parenthesis the rest of the text is taken as the list.
    size_t close = text.find(')', open);
    std::string list = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && !letter(list[at])) at++;
        if (at >= list.size()) break;
        // The skip above has passed blanks and line ends before the name. A trailing comma with no
        // letter after it adds no parameter.
        size_t comma = list.find(',', at);
        std::string p = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? list.size() : comma + 1;
        size_t colon = p.find(':');
        // Drops a default value: "a number := 1" becomes "a number " and loses its last blank in
        // the loop below. Without that trim the type would come out empty.
        if (colon != std::string::npos) p.resize(colon);
        while (!p.empty() && (p.back() == ' ' || p.back() == '\t' || p.back() == '\n' || p.back() == '\r')) p.pop_back();
        Parameter par;
        size_t first = p.find(' '), last = p.rfind(' ');
        // A lone word is a name without a type, so its selector is 0.
        if (first == std::string::npos) {
            par.name = p;
        } else {
            par.name = p.substr(0, first);
            par.type = p.substr(last + 1);
            size_t mode_end = last;
            // The type "long raw" has a blank inside, so the last word alone would give "raw". The
            // blank before "long" is required as well: in "along raw" the four letters match but
            // p[0] is "a", so the name stays "along" and the type "raw".
            if (par.type == "raw" && last >= 5 && p.compare(last - 4, 4, "long") == 0 &&
                (last == 4 || p[last - 5] == ' ')) {
                par.type = "long raw";
                mode_end = last - 4;
            }
            // For "a in number" first is 1 and last is 4, so two characters from position 2 give
            // "in". For "a number" both are 1 and no mode is set. Extra blanks between the words
            // end up in the mode and are trimmed below.
            if (mode_end > first + 1) par.mode = p.substr(first + 1, mode_end - first - 1);
            while (!par.mode.empty() && par.mode.back() == ' ') par.mode.pop_back();
            while (!par.mode.empty() && par.mode.front() == ' ') par.mode.erase(0, 1);
        }
        par.selector = selector_of(par.type);
        out.push_back(par);
    }
    return out;
}

}  // namespace ros::db

extern "C" {

// The result is cleared before the other checks, so it is null whenever no query was run. An
// unknown kind, another back end and another dialect all give 0 here. Rows handed out must go back
// through rosdfcat with the same kind.
int32_t rosdgcat(ut_context *ctx, ros_store *st, int kind, rosRArr **result, const rosQDesc *qd)
{
    if (!result) return rosNULL;
    *result = nullptr;
    const rosStrcD *bd = catalog_bind(kind);
    if (!bd || usable(st) != 1) return 0;
    int32_t r = fetch(ctx, st, bd, result, qd);
    // Passes on the detail and text that the failed fetch left in the handle, under status rosUPI.
    if (r != 1) rosers(ctx, st, rosUPI, st->detail, st->text);
    return r;
}

// Goes by the descriptor of the kind, since the descriptor says which members are pointers with
// blocks of their own.
int32_t rosdfcat(ut_context *ctx, ros_store *st, int kind, rosRArr *result)
{
    const rosStrcD *bd = catalog_bind(kind);
    if (!bd || !st || !result) return 0;
    return rosmaf(ctx, st, result, bd);
}

// The selector what chooses the fact: 1 the user name, 2 the global name, 4 the first word of the
// server banner, 8 a version text built from the banner.
int32_t rosdinfo(ut_context *ctx, ros_store *st, int what, char *text, void *, int32_t *length)
{
    if (int32_t u = usable(st); u != 1) return u;
    if (!text) return rosNULL;
    std::string value;
    bool have = false;
    if (what == 1 || what == 2) {
        // Static like the descriptors below, so their addresses stay the same from call to call
        // and a cached statement can be found again.
        static rosQPred user_pred = {"USERNAME", 9, 0, rosTYPE_TEXTP, 5, "USER", 0};
        static rosQDesc user_qd = {1, 0, &user_pred};
        static rosQDesc global_qd = {0, 0, nullptr};
        const rosStrcD *bd = what == 1 ? &user_bind : &global_bind;
        rosRArr *rows = nullptr;
        if (fetch(ctx, st, bd, &rows, what == 1 ? &user_qd : &global_qd) == 1) {
            const char *t = static_cast<TextRow *>(rows->recP[0])->text;
            value = t ? t : "";
            // Keeps only the part before the first dot: "PROD.WORLD" becomes "PROD".
            if (what == 2 && value.find('.') != std::string::npos) value.resize(value.find('.'));
            have = true;
            rosmaf(ctx, st, rows, bd);
        }
    } else if (what == 4 || what == 8) {
        char banner[256] = "";
        upivsn(db::area(st), banner, sizeof banner);
        std::string b = banner;
        if (what == 4) {
            // A banner without a blank is taken whole, because find then gives npos.
            value = b.substr(0, b.find(' '));
            have = true;
        } else {
            // The version is the word around the first dot, from the blank before it to the dash
            // after it. From "Release 7.3.4-x" the word is "7.3.4", the major "7" is padded to
            // "07" and the minor "3" to "0003", so the value starts with "07.00.0003" and ends
            // with the word. If the dot, dash or blank is missing, no value is made.
            size_t dot = b.find('.');
            size_t dash = dot == std::string::npos ? std::string::npos : b.find('-', dot);
            size_t blank = dot == std::string::npos ? std::string::npos : b.rfind(' ', dot);
            if (dash != std::string::npos && blank != std::string::npos) {
                std::string word = b.substr(blank + 1, dash - blank - 1);
                // The first dot is sure to be in the word, since the word was cut around it; the
                // second may be missing, and the minor then runs to the end.
                size_t d1 = word.find('.'), d2 = word.find('.', d1 + 1);
                std::string major = word.substr(0, d1);
                std::string minor = word.substr(d1 + 1, d2 == std::string::npos ? std::string::npos : d2 - d1 - 1);
                while (major.size() < 2) major = "0" + major;
                while (minor.size() < 4) minor = "0" + minor;
                value = major + ".00." + minor + " QUENDAL " + word;
                have = true;
            }
        }
    }
    if (have) std::strcpy(text, value.c_str());
    if (length) *length = (int32_t)std::strlen(text);
    return 1;
}

int32_t rosdtype(ut_context *, ros_store *st, int selector, rosDTypeInfo *records)
{
    if (int32_t u = usable(st); u != 1) return u;
    if (!records) return rosNULL;
    // Selector 40 asks for all types, and records must then have room for eight. Any other value
    // fills just one record.
    if (selector != 40) return type_record(selector, records);
    int32_t n = 0;
    // The count moves on only after a match, so numbers without a type leave no gaps. All eight
    // selectors lie between 10 and 28, so the result is 8.
    for (int s = 10; s <= 28; s++)
        if (type_record(s, &records[n]) == 1) n++;
    return n;
}

int32_t rosdgtns(ut_context *ctx, ros_store *st, rosDTableList **list, void *, const char *owner, const char *table)
{
    if (!list) return rosNULL;
    *list = nullptr;
    if (int32_t u = usable(st); u != 1) return u;
    rosQPred p[2];
    // The count follows from the names given: none lists all tables, and both narrow the list to
    // one owner's table. Unused slots stay unset, which is harmless only because the count leaves
    // them out.
    rosQDesc qd{(uint8_t)((owner ? 1 : 0) + (table ? 1 : 0)), 0, p};
    // The last argument is 9 when another predicate follows and 0 on the final one; the procedure
    // and source queries keep to the same pattern.
    if (owner) rosqds(ctx, &qd, 1, "OWNER", 1, owner, rosTYPE_TEXTP, table ? 9 : 0);
    if (table) rosqds(ctx, &qd, owner ? 2 : 1, "TABLE_NAME", 1, table, rosTYPE_TEXTP, 0);
    rosRArr *rows = nullptr;
    int32_t r = fetch(ctx, st, &comment_bind, &rows, &qd);
    if (r != 1) return r;
    rosDTableList *l = static_cast<rosDTableList *>(sys_alloc(ctx, sizeof(rosDTableList)));
    rosDTable *e = static_cast<rosDTable *>(sys_alloc(ctx, sizeof(rosDTable) * (size_t)rows->count));
    if (!l || !e) {
        sys_free(ctx, l);
        sys_free(ctx, e);
        rosmaf(ctx, st, rows, &comment_bind);
        return 0;
    }
    l->count = (uint32_t)rows->count;
    l->entries = e;
    *list = l;
    for (long i = 0; i < rows->count; i++) {
        const CommentRow *c = static_cast<const CommentRow *>(rows->recP[i]);
        // The strings are copied because the rows are freed right after the loop. The qualifier is
        // an empty block, not null, so rosdftns can treat all five members alike.
        e[i] = rosDTable{copy(ctx, c->table), copy(ctx, c->owner), copy(ctx, ""), copy(ctx, c->type), copy(ctx, c->comments)};
    }
    rosmaf(ctx, st, rows, &comment_bind);
    return 1;
}

// An empty list counts as success, and the caller's pointer is cleared, so calling it twice does
// no harm. The free calls for procedures and parameters return 0 in that case.
int32_t rosdftns(ut_context *ctx, rosDTableList **list)
{
    if (!list || !*list) return 1;
    for (uint32_t i = 0; i < (*list)->count; i++) {
        rosDTable &e = (*list)->entries[i];
        for (char **t : {&e.name, &e.owner, &e.qualifier, &e.type, &e.comments}) release(ctx, *t);
    }
    sys_free(ctx, (*list)->entries);
    sys_free(ctx, *list);
    *list = nullptr;
    return 1;
}

int32_t rosdgtcs(ut_context *ctx, ros_store *st, const char *table, rosDColumnList **list)
{
    if (!list) return rosNULL;
    *list = nullptr;
    if (int32_t u = usable(st); u != 1) return u;
    if (!table) return rosNULL;
    // The name part of the predicate carries the whole join and ends in the column to compare, so
    // the single value given completes the last condition. Without the join conditions every
    // column would be paired with every comment.
    rosqds(ctx, &column_qd, 1,
           "ALL_TAB_COLUMNS.OWNER=ALL_COL_COMMENTS.OWNER AND                           "
           "ALL_TAB_COLUMNS.TABLE_NAME=ALL_COL_COMMENTS.TABLE_NAME AND                 "
           "ALL_TAB_COLUMNS.COLUMN_NAME=ALL_COL_COMMENTS.COLUMN_NAME AND               ALL_TAB_COLUMNS.TABLE_NAME",
           1, table, rosTYPE_TEXTARR, 0);
    rosRArr *rows = nullptr;
    int32_t r = fetch(ctx, st, &column_bind, &rows, &column_qd);
    if (r != 1) return r;
    rosDColumnList *l = static_cast<rosDColumnList *>(sys_alloc(ctx, sizeof(rosDColumnList)));
    rosDColumn *e = static_cast<rosDColumn *>(sys_alloc(ctx, sizeof(rosDColumn) * (size_t)rows->count));
    if (!l || !e) {
        sys_free(ctx, l);
        sys_free(ctx, e);
        rosmaf(ctx, st, rows, &column_bind);
        return 0;
    }
    // Reads row 0 without a test, so it relies on a fetch result of 1 meaning at least one row.
    // The list's owner comes from that row.
    const ColumnRow *first = static_cast<const ColumnRow *>(rows->recP[0]);
    *l = rosDColumnList{copy(ctx, table), copy(ctx, first->owner), (uint16_t)rows->count, e};
    *list = l;
    for (long i = 0; i < rows->count; i++) {
        const ColumnRow *c = static_cast<const ColumnRow *>(rows->recP[i]);
        e[i] = rosDColumn{copy(ctx, c->column), copy(ctx, c->type), (int16_t)c->precision, (int16_t)c->length,
                          (uint8_t)c->scale, c->nullable, {0, 0}, copy(ctx, c->comments)};
    }
    rosmaf(ctx, st, rows, &column_bind);
    return 1;
}

// The strings of each entry go before the entry array, and the array before the list, as each is
// reached through the next.
int32_t rosdftcs(ut_context *ctx, rosDColumnList **list)
{
    if (!list || !*list) return 1;
    rosDColumnList *l = *list;
    for (uint16_t i = 0; i < l->count; i++) {
        release(ctx, l->entries[i].name);
        release(ctx, l->entries[i].datatype);
        release(ctx, l->entries[i].comments);
    }
    release(ctx, l->table);
    release(ctx, l->owner);
    sys_free(ctx, l->entries);
    sys_free(ctx, l);
    *list = nullptr;
    return 1;
}

int32_t rosdgprs(ut_context *ctx, ros_store *st, void *, const char *owner, const char *name, int32_t *count,
                 rosDProc **array)
{
    if (!count || !array) return rosNULL;
    *count = 0;
    *array = nullptr;
    if (int32_t u = usable(st); u != 1) return u;
    // AND binds tighter than OR, so the parentheses are needed: without them the owner or name
    // would narrow the functions only, and every procedure would be listed.
    static const char kinds[] = "(OBJECT_TYPE='PROCEDURE' OR                       OBJECT_TYPE='FUNCTION') AND ";
    // Static strings, because the module-wide predicates are given their text and outlive the
    // call.
    static const std::string by_owner = std::string(kinds) + "OWNER", by_name = std::string(kinds) + "OBJECT_NAME";
    if (owner && name) {
        // With both names given, the first predicate carries the object kinds and the owner, and
        // the second only the name, since the kinds need stating once.
        proc_qd.qdnpreds = 2;
        rosqds(ctx, &proc_qd, 1, by_owner.c_str(), 1, owner, rosTYPE_TEXTP, 9);
        rosqds(ctx, &proc_qd, 2, "OBJECT_NAME", 1, name, rosTYPE_TEXTP, 0);
    } else if (owner) {
        proc_qd.qdnpreds = 1;
        rosqds(ctx, &proc_qd, 1, by_owner.c_str(), 1, owner, rosTYPE_TEXTP, 0);
    } else if (name) {
        proc_qd.qdnpreds = 1;
        rosqds(ctx, &proc_qd, 1, by_name.c_str(), 1, name, rosTYPE_TEXTP, 0);
    } else {
        proc_qd.qdnpreds = 1;
        // The value completes the second half of the OR. No parentheses are needed, as nothing
        // else is joined to this condition.
        rosqds(ctx, &proc_qd, 1, "OBJECT_TYPE='PROCEDURE' OR OBJECT_TYPE", 1, "FUNCTION", rosTYPE_TEXTP, 0);
    }
    rosRArr *rows = nullptr;
    // Any result other than 1 becomes 0 here, unlike the table and column lists, which pass the
    // fetch's own code on.
    if (fetch(ctx, st, &object_bind, &rows, &proc_qd) != 1) return 0;
    rosDProc *e = static_cast<rosDProc *>(sys_alloc(ctx, sizeof(rosDProc) * (size_t)rows->count));
    if (!e) {
        rosmaf(ctx, st, rows, &object_bind);
        return 0;
    }
    for (long i = 0; i < rows->count; i++) {
        const ObjectRow *o = static_cast<const ObjectRow *>(rows->recP[i]);
        // Qualifier and remarks have no source in the view and get empty blocks, so every member
        // can be read and freed in the same way.
        e[i] = rosDProc{copy(ctx, ""), copy(ctx, o->owner), copy(ctx, o->name), copy(ctx, o->type), copy(ctx, "")};
    }
    *count = (int32_t)rows->count;
    *array = e;
    rosmaf(ctx, st, rows, &object_bind);
    return 1;
}

// The array does not carry its length, so the caller must pass the count that rosdgprs gave; a
// smaller one would leave strings behind.
int32_t rosdfprs(ut_context *ctx, rosDProc **array, int32_t count)
{
    if (!array || !*array || count == 0) return 0;
    for (int32_t i = 0; i < count; i++) {
        rosDProc &p = (*array)[i];
        for (char **t : {&p.qualifier, &p.owner, &p.name, &p.type, &p.remarks}) release(ctx, *t);
    }
    sys_free(ctx, *array);
    *array = nullptr;
    return 1;
}

int32_t rosdgpcs(ut_context *ctx, ros_store *st, void *, const char *owner, const char *name, void *,
                 rosDParamList **list)
{
    if (!list) return rosNULL;
    *list = nullptr;
    // Another dialect gives 0 here instead of rosUNSUPP.
    if (int32_t u = usable(st, 0); u != 1) return u;
    if (!name) return 0;
    source_qd.qdnpreds = owner ? 2 : 1;
    if (owner) rosqds(ctx, &source_qd, 1, "OWNER", 1, owner, rosTYPE_TEXTP, 9);
    // The name always takes the last slot, so the predicate count doubles as its number: 1 alone,
    // 2 after an owner.
    rosqds(ctx, &source_qd, source_qd.qdnpreds, "NAME", 1, name, rosTYPE_TEXTP, 0);
    rosRArr *rows = nullptr;
    int32_t r = rosdgcat(ctx, st, 11, &rows, &source_qd);
    if (r != 1) return r;
    const SourceRow *first = static_cast<const SourceRow *>(rows->recP[0]);
    std::string text = first->text ? first->text : "";
    // Adds source lines only until the parameter list is closed, so a procedure's body is not
    // gathered. With "p(a in number," and then "b date)" it stops after the second line. It relies
    // on the rows arriving in line order.
    for (long i = 1; i < rows->count && text.find('(') != std::string::npos && text.find(')') == std::string::npos; i++) {
        const char *t = static_cast<const SourceRow *>(rows->recP[i])->text;
        text += t ? t : "";
    }
    std::vector<db::Parameter> params = db::parse_parameters(text);
    rosDParamList *l = static_cast<rosDParamList *>(sys_alloc(ctx, sizeof(rosDParamList)));
    // No parameters is a valid result with a null array, so the test below treats a null pointer
    // as failure only when there was something to allocate.
    rosDParam *p = params.empty() ? nullptr : static_cast<rosDParam *>(sys_alloc(ctx, sizeof(rosDParam) * params.size()));
    if (!l || (!params.empty() && !p)) {
        sys_free(ctx, l);
        sys_free(ctx, p);
        rosdfcat(ctx, st, 11, rows);
        return 0;
    }
    *l = rosDParamList{copy(ctx, ""), copy(ctx, first->owner), copy(ctx, first->name), (uint16_t)params.size(), p};
    for (size_t i = 0; i < params.size(); i++)
        p[i] = rosDParam{copy(ctx, params[i].name.c_str()), copy(ctx, params[i].mode.c_str()),
                         (uint16_t)params[i].selector, copy(ctx, params[i].type.c_str())};
    *list = l;
    // Freed only now, because first points into these rows and its owner and name are copied just
    // above.
    rosdfcat(ctx, st, 11, rows);
    return 1;
}

// Returns 0 when there is nothing to free. For a procedure without parameters the loop does not
// run and the array pointer is null.
int32_t rosdfpcs(ut_context *ctx, rosDParamList **list)
{
    if (!list || !*list) return 0;
    rosDParamList *l = *list;
    for (uint16_t i = 0; i < l->count; i++) {
        release(ctx, l->params[i].name);
        release(ctx, l->params[i].mode);
        release(ctx, l->params[i].type);
    }
    release(ctx, l->qualifier);
    release(ctx, l->owner);
    release(ctx, l->name);
    sys_free(ctx, l->params);
    sys_free(ctx, l);
    *list = nullptr;
    return 1;
}

}  // extern "C"
