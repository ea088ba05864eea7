// Multimedia column references: a select item VIR_IR.get_ref(table, column, row) gives a
// reference text from which the report's media code reads a long value of another table by
// row identifier. Recognition and the check query run while a statement is rewritten; the
// fetch descriptor is made from the reference text a row delivers.
//
// Entry points: rosref, rosrftst, rosmmdbs, rosmmdbf.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "qm_internal.h"

using namespace qm;

namespace {

// Finds get_ref calls in a parsed select list, checks each against the database, and later turns a
// delivered reference text into a descriptor for a media fetch. Walk carries the session, context
// and memory that the tree lookups need. rosref appends one ros_mmref per call to the caller's
// list, rosrftst finds one there by column name, and free_references releases them all. For a
// fetched row, rosmmdbs fills a descriptor and opens a cursor if none is given; rosmmdbf releases
// what the descriptor holds and closes the cursor on request.
struct Walk {
    ros_session *session;
    ca_context *context;
    ro_memory *memory;
    roa_node *child_of_kind(roa_node *node, uint32_t kind) const
    {
        // A null node gives null, so lookups can be nested, as rosref does for an item that may
        // have no alias.
        for (uint32_t i = 0; node && i < node->count; i++)
            if (node->children[i] && node->children[i]->kind == kind)
                return node->children[i];
        return nullptr;
    }
    roa_node *first(roa_node *node, uint32_t kind) const
    {
        roa_node *found = nullptr;
        roafnd(session, context, memory, node, kind, &found);
        return found;
    }
    // Source text of a node's leftmost leaf.
    std::string leaf_text(roa_node *node) const
    {
        roa_node *leaf = nullptr;
        roalml(session, context, memory, node, &leaf);
        const char *text = nullptr;
        uint32_t length = 0;
        // An unreadable leaf gives an empty text, which matches neither name in reference_call.
        if (!leaf || leaf->kind != ROA_K_LEAF ||
            cakonget(context, leaf->stream, leaf->token, nullptr, nullptr, &length, &text))
            return {};
        return std::string(text, length);
    }
};

bool equal_nocase(ca_context *context, const std::string &a, const char *b)
{
    size_t n = std::strlen(b);
    // The size test comes first because the comparison reads n bytes of both texts.
    return a.size() == n && esv_bytes_compare_nocase(a.data(), b, n, context->langp, &context->global) == 0;
}

std::string without_quotes(const char *text)
{
    std::string out;
    for (const char *p = text; *p; p++)
        if (*p != '\'' && *p != '"')
            out += *p;
    return out;
}

void free_reference(ca_context *context, ro_memory *memory, ros_mmref *r)
{
    release(context, memory, r->column);
    release(context, memory, r->table);
    release(context, memory, r->column_arg);
    release(context, memory, r->row);
    release(context, memory, r);
}

// The call node of a select item when it is VIR_IR.get_ref(...), else null.
roa_node *reference_call(const Walk &w, roa_node *item)
{
    roa_node *name = w.first(item, ROA_K_OPLSF);
    if (!name)
        return nullptr;
    roa_node *qualifier = w.child_of_kind(name, ROA_K_SCHPKG);
    roa_node *function = w.child_of_kind(name, ROA_K_SIMPID);
    if (!qualifier || qualifier->count != 2 || !function)
        return nullptr;
    if (!equal_nocase(w.context, w.leaf_text(qualifier), "VIR_IR") ||
        !equal_nocase(w.context, w.leaf_text(function), "get_ref"))
        return nullptr;
    // The parent is returned because qm_mmref_describe looks for the argument list among the
    // direct children of the call node, beside the name.
    return name->parent;
}

// The argument expressions of a call's argument list, in order.
std::vector<roa_node *> arguments(const Walk &w, roa_node *list)
{
    std::vector<roa_node *> out;
    // The list is nested, not flat: for (a, b, c) the first node holds a and a tail node, which
    // holds b and a tail node with c. The walk ends at the node without a tail.
    for (roa_node *n = list; n;) {
        if (roa_node *e = w.child_of_kind(n, ROA_K_EX))
            out.push_back(e);
        n = w.child_of_kind(n, ROA_K_EXE);
    }
    return out;
}

// Checks a reference against the database: its row argument must give a row identifier of
// the table; the referenced column's external type becomes the reference type.
uint32_t qm_mmref_describe(ros_session *session, ca_context *context, ro_memory *memory, upi_logon_area *logon,
                           int32_t server_kind, const Walk &w, roa_node *call, ros_mmref *r, ros_description *d)
{
    roa_node *list = w.child_of_kind(call, ROA_K_EXL);
    if (!list)
        return fail(context, ROS_MSG_MM_ARGS);
    std::vector<roa_node *> args = arguments(w, list);
    if (args.size() != 3)
        return fail(context, ROS_MSG_MM_COUNT);
    char **fields[3] = {&r->table, &r->column_arg, &r->row};
    for (int i = 0; i < 3; i++)
        if (uint32_t rc = roaglf(session, context, memory, args[size_t(i)], fields[i]))
            return rc;
    // get_ref('EMP', 'PHOTO', ROWID) gives "SELECT PHOTO, ROWID FROM EMP". The table and column
    // arrive as quoted literals and must become identifiers; the row argument is an expression and
    // goes in unchanged.
    std::string text = "SELECT " + without_quotes(r->column_arg) + ", " + r->row + " FROM " + without_quotes(r->table);

    ros_time_record timing{};
    timing.word1 = static_cast<uint32_t>(d->timing);
    int32_t cursor = 0, position = 0;
    uint32_t rc = ropars(session, context, memory, text.c_str(), logon, &cursor, &position, &timing, server_kind);
    // Added before rc is tested, so a failed parse still counts in the description's times.
    d->times[ROS_T_OPEN] += timing.times[ROS_T_OPEN];
    d->times[ROS_T_PARSE] += timing.times[ROS_T_PARSE];
    if (rc)
        return rc;
    char name[65];
    int width = 0, name_length = 65;
    int16_t type = 0;
    Stopwatch watch(d->timing != 0);
    // The row argument, select item 2, is described first: unless it is a row identifier the
    // reference is refused, and the type of item 1 is not needed. No row is fetched for the check.
    int db = upidsc(logon, cursor, 2, &width, &type, name, &name_length, nullptr, nullptr, nullptr, nullptr);
    add_time(d, ROS_T_DESCRIBE, watch);
    if (!db && type == UPI_ROWID) {
        // The length is passed by address and may have been changed by the first describe, so it
        // is set back to the buffer size.
        name_length = 65;
        Stopwatch again(d->timing != 0);
        db = upidsc(logon, cursor, 1, &width, &type, name, &name_length, nullptr, nullptr, nullptr, nullptr);
        add_time(d, ROS_T_DESCRIBE, again);
        Stopwatch closing(d->timing != 0);
        // Closed before db is tested, so a failed second describe does not leave the cursor open.
        upicls(logon, cursor);
        add_time(d, ROS_T_CLOSE, closing);
        if (db)
            return database_error(session, context, db, logon, text.c_str());
        r->type = static_cast<uint8_t>(type);
        return 0;
    }
    upicls(logon, cursor);
    if (db)
        return database_error(session, context, db, logon, text.c_str());
    if (!r->row)
        return fail(context, RO_ERR_MISSING);
    caxer1push(context, ROS_MSG_MM_ROWID, r->row);
    return ROS_MSG_MM_ROWID;
}

// A name from a reference text goes into the media code's SQL as an identifier, so only
// identifier characters (and dots between schema, table and column) are let through.
bool plain_identifier(const std::string &name)
{
    if (name.empty())
        return false;
    // "SCOTT.EMP" passes; a blank, a quote or an empty name is refused. The loop variable is
    // unsigned because isalnum is undefined for negative values other than EOF.
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '.'))
            return false;
    return true;
}

}  // namespace

namespace qm {

void free_references(ca_context *context, ro_memory *memory, ca_list *references)
{
    if (!references)
        return;
    for (int32_t i = 0; i < calpnitems(context, references); i++)
        free_reference(context, memory, reinterpret_cast<ros_mmref *>(calpitem(context, references, i)));
    calpdestroy(context, references);
}

}  // namespace qm

extern "C" {

uint32_t rosref(ros_session *session, ca_context *context, ro_memory *memory, upi_logon_area *logon,
                int32_t server_kind, roa_node *tree, ca_list *references, ros_description *d, const char *)
{
    Walk w{session, context, memory};
    roa_node *select_list = w.first(tree, ROA_K_SL);
    if (!select_list)
        return 0;
    roa_node *items = w.first(select_list, ROA_K_SL3);
    for (roa_node *chain = items; chain;) {
        roa_node *item = w.child_of_kind(chain, ROA_K_SE);
        // The chain moves on before either continue below, so an item that is skipped cannot hold
        // the loop on the same node.
        chain = w.child_of_kind(chain, ROA_K_SER);
        if (!item)
            continue;
        roa_node *call = reference_call(w, item);
        if (!call)
            continue;
        roa_node *expression_item = w.child_of_kind(item, ROA_K_CLE);
        roa_node *alias = w.child_of_kind(w.child_of_kind(expression_item, ROA_K_CLA), ROA_K_ALI);
        roa_node *expression = w.child_of_kind(expression_item, ROA_K_EX);
        // The block is zero-filled, so after an early failure free_reference finds null in the
        // fields not yet set.
        auto *r = static_cast<ros_mmref *>(allocate(context, sizeof(ros_mmref)));
        if (!r)
            return RO_ERR_NOMEM;
        // The alias, or without one the text of the expression, becomes the name that rosrftst
        // later compares.
        uint32_t rc = alias ? roaolf(session, context, memory, alias, nullptr, 1, 0, &r->column)
                            : roaolf(session, context, memory, expression, nullptr, 0, 0, &r->column);
        if (!rc)
            rc = qm_mmref_describe(session, context, memory, logon, server_kind, w, call, r, d);
        // Inserted last: until then the reference belongs to this function, which frees it on
        // failure. References from earlier items stay in the caller's list even when a later item
        // fails.
        if (!rc)
            rc = calpinsert(context, references, -2, reinterpret_cast<uintptr_t>(r));
        if (rc) {
            free_reference(context, memory, r);
            return rc;
        }
    }
    return 0;
}

// No match is not an error: the result is 0 with *reference null, as for a null list. The
// comparison is case-sensitive, and of two references with the same column name the first is
// returned.
uint32_t rosrftst(ros_session *, ca_context *context, ro_memory *, const char *name, ca_list *references,
                  ros_mmref **reference)
{
    *reference = nullptr;
    if (!references)
        return 0;
    for (int32_t i = 0; i < calpnitems(context, references); i++) {
        auto *r = reinterpret_cast<ros_mmref *>(calpitem(context, references, i));
        if (!r || !r->column || !name)
            return fail(context, RO_ERR_MISSING);
        if (std::strcmp(r->column, name) == 0) {
            *reference = r;
            return 0;
        }
    }
    return 0;
}

// The descriptor's two text pointers are written only after the reference text is accepted. They
// must come in as null if rosmmdbf is to run after an earlier failure, and its close flag needs a
// call that got as far as setting the cursor.
uint32_t rosmmdbs(ros_session *session, ca_context *context, void *, ros_mm_descriptor *descriptor,
                  const ros_column *column, int32_t *cursor)
{
    descriptor->kind = 8;
    descriptor->logon = rolgxghp(session);
    descriptor->fifth_word = 24;
    if (!column || !column->value || column->indicator != 0)
        return fail(context, RO_ERR_MISSING);
    std::string value(column->value_length, '\0');
    uint32_t length = column->value_length;
    if (uint32_t rc = roscvget(nullptr, context, nullptr, column, value.data(), &length, 0))
        return rc;
    value.resize(strnlen(value.data(), length));

    // For "get_ref:EMP:PHOTO:AAAB" the colons are at 7, 11 and 17, giving table EMP, column PHOTO
    // and row AAAB; further colons would stay in the row. A missing colon is passed on as npos,
    // since npos + 1 would wrap to 0 and search from the start again.
    size_t first = value.find(':');
    size_t second = first == std::string::npos ? first : value.find(':', first + 1);
    size_t third = second == std::string::npos ? second : value.find(':', second + 1);
    if (third == std::string::npos || value.compare(0, first, "get_ref") != 0 || first != 7)
        return fail(context, ROS_MSG_MM_TEXT);
    std::string table = value.substr(first + 1, second - first - 1);
    std::string name = value.substr(second + 1, third - second - 1);
    std::string row = value.substr(third + 1);
    // A name as long as its field is refused too, because the copies below include the NUL.
    if (table.size() >= sizeof descriptor->second_name || name.size() >= sizeof descriptor->first_name ||
        !plain_identifier(table) || !plain_identifier(name))
        return fail(context, ROS_MSG_MM_TEXT);
    std::memcpy(descriptor->second_name, table.c_str(), table.size() + 1);
    std::memcpy(descriptor->first_name, name.c_str(), name.size() + 1);
    // The row identifier is not held to plain_identifier: it is kept apart from the SQL, where the
    // where clause names a bind in its place.
    descriptor->row_identifier = copy_text(context, row.c_str(), static_cast<long>(row.size()));
    descriptor->where_text = copy_text(context, "where rowid = :" ROS_MM_ROW_BIND);
    if (!descriptor->row_identifier || !descriptor->where_text)
        return RO_ERR_NOMEM;
    // -1 stands for no cursor yet. The opened one is handed back through *cursor, so the caller
    // can pass it in again for the next row; if opening fails, *cursor stays -1.
    if (*cursor == -1) {
        int opened = 0;
        if (int rc = upiopn(descriptor->logon, &opened, -1))
            return database_error(session, context, rc, descriptor->logon, "");
        *cursor = opened;
    }
    descriptor->cursor = *cursor;
    descriptor->words[0] = descriptor->words[1] = 0;
    return 0;
}

// With close zero the cursor stays open for another rosmmdbs call. After a close the caller has to
// set its own cursor variable back to -1, since only the descriptor is known here.
void rosmmdbf(void *, ro_memory *memory, void *, ros_mm_descriptor *descriptor, int close)
{
    if (memory && memory->free) {
        if (descriptor->where_text)
            memory->free(descriptor->where_text);
        if (descriptor->row_identifier)
            memory->free(descriptor->row_identifier);
    }
    // Nulled so that a second call does not free the same blocks again.
    descriptor->where_text = nullptr;
    descriptor->row_identifier = nullptr;
    if (close)
        upicls(descriptor->logon, descriptor->cursor);
}

}  // extern "C"
