// Statement rewriting: a report narrows and orders its queries without touching the text
// the author wrote. The substituted text is parsed into a tree, copied clause by clause as
// written, and the parameter conditions of each query branch are merged into its WHERE,
// START WITH and HAVING clauses and the added ordering in front of its ORDER BY.
//
// Entry points: roswhr (condition texts), ymosins (condition lists and the executed text),
// ymosasm (clause assembly), rostkprs and qm_tokenize (tokenizer set-up and tree parse),
// ymosk1comm and ymosk2nocomm (token callbacks), qm_branch_select_items and
// qm_compound_select_items (the select lists of a compound statement's branches), ymosuhreal (text growth), rosndord (the
// ORDER BY builder of the report's sort keys).
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "qm_internal.h"

using namespace qm;

namespace {

// The tokens and tree of one statement text, parsed once in the process and then only read:
// every statement of that text assembles its executed text from them with its own conditions
// and ordering. A tree that the assembly cuts (a set operation) is not kept; nor is a text
// that fails to parse, so its errors come from each statement's own parse as before.
struct SharedParse {
    std::string text;  // what the tokens were made from; they may point into it
    ca_token_stream *tokens = nullptr;
    roa_node *tree = nullptr;  // null: parsed by each statement
    std::mutex reading;        // a token read moves the stream's cursor
    SharedParse() = default;
    SharedParse(const SharedParse &) = delete;
    SharedParse &operator=(const SharedParse &) = delete;
    ~SharedParse();
};

// Frees kept parses: a default context. Only a statement whose context makes and frees its
// blocks and handles as this one does keeps its parse, so that the parse may outlive it.
ca_context *keeper()
{
    // A local static is initialised once even when several threads arrive together. If caxcreate
    // gives null, it stays null for the rest of the process, so both users of this function test
    // the result.
    static ca_context *context = caxcreate(nullptr);
    return context;
}

// The memory record of kept parses: their blocks are the C library's, as the default
// context's are.
void free_kept(void *block)
{
    std::free(block);
}
void *resize_kept(void *block, size_t size)
{
    return std::realloc(block, size);
}
// Kept trees are built and freed through this one record, whatever memory record the statement
// brought along, so a tree can be freed after the statement's own record is gone.
ro_memory kept_memory{free_kept, resize_kept};

// Compares the allocation, lock and dereference hooks one by one with the keeper's. One differing
// hook is enough to make the statement parse for itself and leave the store alone.
bool keeps_parse(const ca_context *c)
{
    const ca_context *k = keeper();
    return k && c->allocate == k->allocate && c->free == k->free && c->reallocate == k->reallocate &&
           c->ralloc == k->ralloc && c->rfree == k->rfree && c->rrealloc == k->rrealloc && c->lock == k->lock &&
           c->unlock == k->unlock && c->beginderef == k->beginderef && c->endderef == k->endderef;
}

SharedParse::~SharedParse()
{
    if (ca_context *c = keeper()) {
        // The tree goes before the tokens because its leaves point into them. The error state is
        // cleared afterwards, as the keeper context is shared by all kept parses and must not
        // carry an error from one to the next.
        if (tree)
            roafre(nullptr, c, &kept_memory, tree);
        if (tokens)
            cakpdestroy(c, tokens);
        caxerclear(c);
    }
}

using ParseKey = std::tuple<std::string, int32_t, uint32_t, uint32_t>;

// The kept parses by text, dialect and character set, the oldest going first past the limit.
struct ParseStore {
    static constexpr size_t kLimit = 64;
    std::mutex lock;
    std::map<ParseKey, std::shared_ptr<SharedParse>> parses;
    // Keys in the order they were stored. A hit does not move its key, so the entry that leaves is
    // the one stored longest ago, not the one used least. Both containers are guarded by lock and
    // hold the same keys.
    std::list<ParseKey> order;
};

ParseStore &parse_store()
{
    // Kept to the end of the process: trees in use by a statement are never freed under it.
    static ParseStore *store = new ParseStore;
    return *store;
}

// Searches the whole subtree depth first, so a set operation inside a nested query counts as well
// as one at the top.
bool has_set_operation(const roa_node *node)
{
    if (!node)
        return false;
    if (node->kind == ROA_K_S5)
        return true;
    for (uint32_t i = 0; i < node->count; ++i)
        if (has_set_operation(node->children[i]))
            return true;
    return false;
}

constexpr uint32_t kStateStopped = 26;
constexpr uint32_t kComma = 375;
constexpr uint32_t kAsc = 11;
constexpr uint32_t kDesc = 29;

// A growing output text over ymosuhreal; the first failure sticks.
class Output {
public:
    // An initial size of 0 becomes 1, which leaves room for the terminator of an empty text. When
    // the allocation fails, the error is remembered, the appends do nothing and write_ stays null,
    // so error() must be asked before take().
    Output(ros_session *session, ca_context *context, ro_memory *memory, uint32_t initial)
        : session_(session), context_(context), memory_(memory)
    {
        buffer_ = static_cast<char *>(allocate(context, initial ? initial : 1));
        if (!buffer_)
            error_ = RO_ERR_NOMEM;
        else
            capacity_ = initial ? initial : 1, write_ = buffer_;
    }
    ~Output() { release(context_, memory_, buffer_); }
    // A null text counts as length 0 and adds nothing, so the text of a node that was not found
    // can be streamed without a test.
    Output &operator<<(const char *text) { return append(text, text ? std::strlen(text) : 0); }
    // The bytes must not lie in this object's own buffer, because growing may move it before they
    // are copied.
    Output &append(const char *text, size_t length)
    {
        if (error_ || !length)
            return *this;
        uint32_t used = static_cast<uint32_t>(write_ - buffer_);
        // One byte more for the terminator: with 10 bytes used and 5 to add, 16 are needed.
        uint32_t needed = used + static_cast<uint32_t>(length) + 1;
        // Growth may move the block, so buffer_, capacity_ and write_ are updated together by the
        // call, and write_ is read only after it.
        if ((error_ = ymosuhreal(session_, context_, memory_, &buffer_, needed, &capacity_, &write_)))
            return *this;
        std::memcpy(write_, text, length);
        write_ += length;
        *write_ = '\0';
        return *this;
    }
    uint32_t error() const { return error_; }
    // Hands the text over to the caller.
    char *take()
    {
        char *text = buffer_;
        *write_ = '\0';
        // The destructor no longer has the text, which is now the caller's to release. write_ and
        // capacity_ still describe it, so nothing may be appended after this.
        buffer_ = nullptr;
        return text;
    }
private:
    ros_session *session_;
    ca_context *context_;
    ro_memory *memory_;
    char *buffer_ = nullptr;
    uint32_t capacity_ = 0;
    char *write_ = nullptr;
    uint32_t error_ = 0;
};

// A text from the tree, released when it goes out of scope.
struct TreeText {
    ca_context *context;
    ro_memory *memory;
    char *text = nullptr;
    ~TreeText() { release(context, memory, text); }
};

struct Walk {
    ros_session *session;
    ca_context *context;
    ro_memory *memory;

    roa_node *first(roa_node *node, uint32_t kind) const
    {
        // Stays null unless roafnd sets it. Null is the one sign of "not found" that the callers
        // get, and they test for it.
        roa_node *found = nullptr;
        roafnd(session, context, memory, node, kind, &found);
        return found;
    }
    roa_node *rightmost(roa_node *node, uint32_t kind) const
    {
        roa_node *found = nullptr;
        roafndl(session, context, memory, node, kind, &found);
        return found;
    }
    // Looks at direct children only, unlike the two searches above, and the first match wins. A
    // null node gives null, so lookups can be nested without testing each step.
    roa_node *child_of_kind(roa_node *node, uint32_t kind) const
    {
        for (uint32_t i = 0; node && i < node->count; i++)
            if (node->children[i] && node->children[i]->kind == kind)
                return node->children[i];
        return nullptr;
    }
    uint32_t text(roa_node *node, TreeText &out) const
    {
        // Set ahead of the call because the destructor of TreeText releases through these two,
        // also when roaglf fails.
        out.context = context;
        out.memory = memory;
        return roaglf(session, context, memory, node, &out.text);
    }
};

// The text at a branch's zero-based number. A missing list and a branch past its end both give
// null, which the callers turn into RO_ERR_MISSING.
const char *branch_item(ca_context *context, ca_list *list, uint32_t branch)
{
    if (!list || static_cast<int32_t>(branch) >= calpnitems(context, list))
        return nullptr;
    return reinterpret_cast<const char *>(calpitem(context, list, static_cast<int32_t>(branch)));
}

bool flagged(const ros_condition &c, uint32_t clause)
{
    // Any clause value other than WHERE and START WITH is answered from the HAVING flag.
    return clause == ROS_CLAUSE_WHERE ? c.where : clause == ROS_CLAUSE_START_WITH ? c.start_with : c.having;
}

// Prefix and infix of a condition by its operator; false for operators without text.
bool operator_text(uint16_t op, const char **prefix, const char **infix)
{
    // The parameter stands on the left, so ROS_OP_GT means that the parameter is greater than the
    // column. The prefix opens a parenthesis that roswhr closes: LIKE with parameter P and column
    // ENAME becomes "( :P LIKE ENAME) ". For an operator without text, both outputs are left
    // unset.
    switch (op) {
    case ROS_OP_GT: *prefix = "( :", *infix = " > "; return true;
    case ROS_OP_LT: *prefix = "( :", *infix = " < "; return true;
    case ROS_OP_EQ: *prefix = "( :", *infix = " = "; return true;
    case ROS_OP_LIKE: *prefix = "( :", *infix = " LIKE "; return true;
    case ROS_OP_NOT_GT: *prefix = "NOT( :", *infix = " > "; return true;
    case ROS_OP_NOT_LT: *prefix = "NOT( :", *infix = " < "; return true;
    case ROS_OP_NOT_EQ: *prefix = "NOT( :", *infix = " = "; return true;
    case ROS_OP_NOT_LIKE: *prefix = "NOT( :", *infix = " LIKE "; return true;
    default: return false;
    }
}

// Length of a head text without the blanks that end it: the assembly adds its own.
size_t head_length(const char *head)
{
    // Only blanks and tabs are dropped, and a line break stops the loop. "SELECT a  " gives 8. A
    // text of nothing but blanks gives 0.
    size_t n = std::strlen(head);
    while (n && (head[n - 1] == ' ' || head[n - 1] == '\t'))
        n--;
    return n;
}

// Declared ahead because assemble and assemble_query call each other: a parenthesised query goes
// back through assemble, so it may hold a set operation or an ORDER BY of its own.
uint32_t assemble(ros_session *session, ca_context *context, ro_memory *memory, ros_description *d,
                  roa_node *node, bool top, uint32_t branch, uint16_t column_count, ros_column **columns,
                  uint32_t column_flags, Output &out);

// The clauses of one query block (steps 3 to 6), or its parenthesised inner query.
uint32_t assemble_query(ros_session *session, ca_context *context, ro_memory *memory, ros_description *d,
                        roa_node *q, uint32_t branch, uint16_t column_count, ros_column **columns,
                        uint32_t column_flags, Output &out)
{
    Walk w{session, context, memory};
    // A query as the second child marks a parenthesised block. It keeps the branch number, so the
    // conditions are merged inside the parentheses, and the early return keeps them from being
    // added again outside. With top false, the added ordering stays out of the parentheses too.
    if (q->count >= 2 && q->children[1] && q->children[1]->kind == ROA_K_S) {
        Output inner(session, context, memory, 64);
        if (uint32_t rc = assemble(session, context, memory, d, q->children[1], false, branch, column_count,
                                   columns, column_flags, inner))
            return rc;
        if (inner.error())
            return inner.error();
        out << "( ";
        char *text = inner.take();
        out << text << " )";
        release(context, memory, text);
        return out.error();
    }

    // Without a ROA_K_S2 part the block has no clauses of its own, and the text of the whole block
    // serves as the head.
    roa_node *p = w.child_of_kind(q, ROA_K_S2);
    TreeText head{context, memory};
    uint32_t rc = p ? roagbnlf(session, context, memory, q, p, &head.text) : w.text(q, head);
    if (rc)
        return rc;
    if (!head.text)
        return fail(context, RO_ERR_NONODE);
    // The head's own trailing blanks are cut, then one is added. Each clause below starts with its
    // own blank, so no two texts run together.
    out.append(head.text, head_length(head.text)) << " ";

    roa_node *where = p ? w.first(p, ROA_K_WHE) : nullptr;
    // A null list means that no condition is flagged for this clause, and the author's clause is
    // copied as it stands. The same test steers START WITH and HAVING below.
    if (!d->where) {
        if (where) {
            TreeText t;
            if ((rc = w.text(where, t)))
                return rc;
            out << " " << t.text;
        }
    } else {
        const char *item = branch_item(context, d->where, branch);
        // Once a list exists, each branch must have a text in it. A statement with more branches
        // than the conditions have columns fails here instead of running one branch unfiltered.
        if (!item)
            return fail(context, RO_ERR_MISSING);
        if (!where) {
            out << " WHERE " << item;
        } else {
            TreeText t;
            if ((rc = w.text(w.child_of_kind(where, ROA_K_CN), t)))
                return rc;
            // The parentheses keep the author's condition whole. "a = 1 OR b = 2" with "( :P = c)
            // " gives "WHERE ( a = 1 OR b = 2 ) AND ( :P = c) "; without them AND would bind to "b
            // = 2" alone, and rows with a = 1 would get past the added condition.
            out << " WHERE ( " << t.text << " ) AND " << item;
        }
    }

    // CONNECT BY and START WITH. A clause taken over whole gets a blank before it, so that
    // it never runs into the text before it.
    if (!d->start_with) {
        if (roa_node *connect = w.rightmost(p, ROA_K_OCBY)) {
            TreeText t;
            if ((rc = w.text(connect, t)))
                return rc;
            out << " " << t.text;
        }
    } else {
        const char *item = branch_item(context, d->start_with, branch);
        if (!item)
            return fail(context, RO_ERR_MISSING);
        roa_node *connect = w.rightmost(q, ROA_K_OCBY);
        // START WITH is a child of the CONNECT BY node in this tree, wherever the author wrote it,
        // so it is looked up from there.
        roa_node *start = connect ? w.child_of_kind(connect, ROA_K_OSTW) : nullptr;
        if (!connect) {
            out << " START WITH " << item;
        } else if (!start) {
            TreeText t;
            if ((rc = w.text(connect, t)))
                return rc;
            out << " " << t.text << " START WITH " << item;
        } else {
            TreeText c, s;
            if ((rc = w.text(w.child_of_kind(connect, ROA_K_CN), c)) || (rc = w.text(w.child_of_kind(start, ROA_K_CN), s)))
                return rc;
            // The CONNECT BY node contains the old START WITH, so copying the node whole would
            // leave two of them. The clause is rebuilt from the two condition texts instead, with
            // CONNECT BY first.
            out << " CONNECT BY " << c.text << " START WITH " << "( " << s.text << " ) AND " << item;
        }
    }

    // GROUP BY and HAVING.
    if (!d->having) {
        if (roa_node *group = w.rightmost(p, ROA_K_GBY)) {
            TreeText t;
            if ((rc = w.text(group, t)))
                return rc;
            out << " " << t.text;
        }
    } else {
        const char *item = branch_item(context, d->having, branch);
        if (!item)
            return fail(context, RO_ERR_MISSING);
        roa_node *group = w.rightmost(q, ROA_K_GBY);
        // HAVING is a child of the GROUP BY node, so the three cases follow the pattern of START
        // WITH: no group, a group without HAVING, and both.
        roa_node *having = group ? w.child_of_kind(group, ROA_K_HAV) : nullptr;
        if (!group) {
            out << " HAVING " << item;
        } else if (!having) {
            TreeText t;
            if ((rc = w.text(group, t)))
                return rc;
            out << " " << t.text << " HAVING " << item;
        } else {
            TreeText e, h;
            if ((rc = w.text(w.child_of_kind(group, ROA_K_EXL), e)) || (rc = w.text(w.child_of_kind(having, ROA_K_CN), h)))
                return rc;
            // Rebuilt from the expression list and the condition, because the text of the group
            // node would bring the old HAVING with it. The parentheses protect an OR in it, as for
            // WHERE.
            out << " GROUP BY " << e.text << " HAVING ( " << h.text << " ) AND " << item;
        }
    }
    // The appends above are not checked one by one: the first failure sticks in the output and
    // comes out here.
    return out.error();
}

// Writes one query with its set operations and then its ORDER BY. The tree is changed on the way
// when it holds a set operation, so such a tree can be assembled only once.
uint32_t assemble(ros_session *session, ca_context *context, ro_memory *memory, ros_description *d,
                  roa_node *node, bool top, uint32_t branch, uint16_t column_count, ros_column **columns,
                  uint32_t column_flags, Output &out)
{
    Walk w{session, context, memory};
    roa_node *q = w.first(node, ROA_K_S);
    if (!q)
        return fail(context, RO_ERR_NONODE);
    uint32_t rc;
    roa_node *last = q->count ? q->children[q->count - 1] : nullptr;
    if (last && last->kind == ROA_K_S5) {
        // Set operation: the tail is cut off, the left part keeps this branch and the query
        // after the operator takes the next one.
        TreeText op;
        // Read while the operator is still in the tree: its node belongs to the part that is cut
        // off next and freed below.
        if ((rc = w.text(w.child_of_kind(last, ROA_K_ROP), op)))
            return rc;
        roa_node *tail = nullptr;
        // The cut is what ends the recursion on q. With the tail still in place, the call on q
        // below would meet the same set operation again without end.
        if ((rc = roactnd(session, context, memory, q, ROA_K_S5, &tail)))
            return rc;
        roa_node *right = w.first(tail, ROA_K_S);
        Output left_text(session, context, memory, 64), right_text(session, context, memory, 64);
        rc = assemble(session, context, memory, d, q, false, branch, column_count, columns, column_flags, left_text);
        // Branch numbers grow to the right. When the right query itself ends in a set operation it
        // is split in turn, so A UNION B MINUS C, chained that way, takes the condition texts 0, 1
        // and 2.
        if (!rc && right)
            rc = assemble(session, context, memory, d, right, false, branch + 1, column_count, columns,
                          column_flags, right_text);
        // The right query is part of the tail, so the tail lives until both sides are assembled.
        // It is freed before any result is tested, so the error returns below have nothing of it
        // left to free.
        roafre(session, context, memory, tail);
        if (rc)
            return rc;
        if (!right)
            return fail(context, RO_ERR_NONODE);
        if ((rc = left_text.error()) || (rc = right_text.error()))
            return rc;
        char *l = left_text.take(), *r = right_text.take();
        out << l << " " << op.text << " " << r;
        release(context, memory, l);
        release(context, memory, r);
    } else if ((rc = assemble_query(session, context, memory, d, q, branch, column_count, columns, column_flags, out))) {
        return rc;
    }

    roa_node *order = w.rightmost(node, ROA_K_OBY);
    // The added ordering belongs to the outermost call alone. Operands and parenthesised queries
    // come with top false and just get their own ORDER BY copied.
    if (!d->order_by || !top) {
        if (order) {
            TreeText t;
            if ((rc = w.text(order, t)))
                return rc;
            out << " " << t.text;
        }
    } else if (!order) {
        // The words ORDER BY are written here, so d->order_by must hold the sort keys alone.
        out << " ORDER BY " << d->order_by;
    } else {
        TreeText t;
        if ((rc = w.text(w.child_of_kind(order, ROA_K_EPL), t)))
            return rc;
        // The added keys come first and decide the order; the author's keys now only separate rows
        // that are equal in them. Only the key list of the old clause is copied, so the words
        // ORDER BY appear once.
        out << " ORDER BY " << d->order_by << " , " << t.text;
    }
    return out.error();
}

// Frees the texts before the list, which holds them as plain pointers. The caller's pointer is set
// to null, so a description can go through insert_conditions again and the assembly sees no stale
// list.
void free_list_texts(ca_context *context, ro_memory *memory, ca_list **list)
{
    if (!*list)
        return;
    for (int32_t i = 0; i < calpnitems(context, *list); i++)
        release(context, memory, reinterpret_cast<void *>(calpitem(context, *list, i)));
    calpdestroy(context, *list);
    *list = nullptr;
}

// One ORDER BY item of rosndord.
struct OrderItem {
    // The key as it goes into the ORDER BY.
    std::string text;
    // The form used to find duplicates. If column 2 is named ENAME, the key "2" has the text "2"
    // and resolves to "ENAME", so it matches a key that names the column.
    std::string resolved;
    int kind = 0;  // 0 empty, 1 a select-list position, 2 an expression
};

// Drops blanks inside the text as well as around it, so "a + b" and "a+b" compare equal. What
// counts as a blank is decided by the context's language.
std::string without_blanks(ca_context *context, const std::string &text)
{
    std::string out;
    for (char c : text)
        if (!esv_char_is_space(static_cast<unsigned char>(c), context->langp, &context->global))
            out += c;
    return out;
}

std::string resolve_position(ca_context *context, const ros_description *d, const std::string &number)
{
    // strtol stops at the first character that is not part of the number, so a key that already
    // carries its direction, "2 DESC ", still reads as 2.
    long position = std::strtol(number.c_str(), nullptr, 10);
    // Positions count from 1: "2" takes columns[1]. With three columns, "5" is out of range and
    // comes back unchanged, as does a position whose column has no name.
    if (position >= 1 && position <= d->select_count && d->columns && d->columns[position - 1] &&
        d->columns[position - 1]->name)
        return without_blanks(context, d->columns[position - 1]->name);
    return number;
}

// The tree of a tokenized statement; the tokens stay the caller's (the tree's leaves point
// into them). 1 when the text holds no statement.
uint32_t parse_tokens(ros_session *session, ca_context *context, ro_memory *memory, ca_token_stream *tokens,
                      int32_t dialect, roa_node **tree)
{
    *tree = nullptr;
    if (uint32_t rc = roaslt(session, context, memory, tokens, static_cast<uint32_t>(dialect), tree))
        return rc;
    return *tree ? 0 : 1;
}

// The items of one query block's select list, each as its expression's text (a starred
// item as written).
uint32_t select_items(const Walk &w, roa_node *q, uint32_t branch, qm_select_item_fn item, void *user)
{
    roa_node *list = w.child_of_kind(w.child_of_kind(q, ROA_K_SL), ROA_K_SL2);
    roa_node *rest = w.child_of_kind(list, ROA_K_SL3);
    uint16_t position = 0;
    // The items form a chain, not an array: the first hangs below ROA_K_SL3 and each further one
    // below a ROA_K_SER of the link before it.
    for (; rest; rest = w.child_of_kind(rest, ROA_K_SER)) {
        roa_node *e = w.child_of_kind(rest, ROA_K_SE);
        if (!e)
            break;
        roa_node *named = w.child_of_kind(e, ROA_K_CLE);
        // The expression is below the ROA_K_CLE child when the item has one, else directly below
        // the item. An item without an expression is handed over whole.
        roa_node *expression = w.child_of_kind(named ? named : e, ROA_K_EX);
        TreeText t;
        if (uint32_t rc = w.text(expression ? expression : e, t))
            return rc;
        // Positions start at 1. The text is released at the end of this pass, so the callback must
        // copy what it wants to keep.
        item(user, branch, ++position, t.text);
    }
    // A list that has no chain of items is still reported, whole, as item 1.
    if (!position && list) {
        TreeText t;
        if (uint32_t rc = w.text(list, t))
            return rc;
        item(user, branch, 1, t.text);
    }
    return 0;
}

// A query and the queries its set operators join to it, numbered as assemble numbers them.
uint32_t branch_items(const Walk &w, roa_node *q, uint32_t branch, qm_select_item_fn item, void *user)
{
    // The same test for parentheses as in assemble_query. The two must agree, or the item numbers
    // would no longer match the branches that the conditions go to.
    const bool inner = q->count >= 2 && q->children[1] && q->children[1]->kind == ROA_K_S;
    if (uint32_t rc = inner ? branch_items(w, q->children[1], branch, item, user)
                            : select_items(w, q, branch, item, user))
        return rc;
    roa_node *last = q->count ? q->children[q->count - 1] : nullptr;
    // Follows the set operation in place where assemble cuts it off, so the tree is unchanged
    // after the walk.
    roa_node *right = last && last->kind == ROA_K_S5 ? w.child_of_kind(last, ROA_K_S) : nullptr;
    return right ? branch_items(w, right, branch + 1, item, user) : 0;
}

}  // namespace

extern "C" {

// Records a token of code 0 and answers 1 for any other code. The record gets a pointer into the
// scanned text, not a copy, so that text must outlive it. A zero record is allowed: nothing is
// stored and the answer is still 0.
uint8_t ymosk1comm(uintptr_t record, const char *text, uint32_t length, uint32_t code, uint32_t *)
{
    if (code != 0)
        return 1;
    if (record) {
        auto *r = reinterpret_cast<ros_token_record *>(record);
        r->text = text;
        r->length = length;
        r->word4 = 0;
    }
    return 0;
}

// Gives both kinds of comment an answer of their own, 3, before ymosk1comm would answer 1 for
// them. All other tokens are treated as there.
uint8_t ymosk2nocomm(uintptr_t record, const char *text, uint32_t length, uint32_t code, uint32_t *cell)
{
    if (code == CAKA_COMMENT || code == CAKA_LINE_COMMENT)
        return 3;
    return ymosk1comm(record, text, length, code, cell);
}

// On success the caller owns the stream and must destroy it. The tokens may point into the text,
// so the text has to stay in place for as long as the stream is used. On failure *tokens is null.
uint32_t qm_tokenize(ca_context *context, const char *text, int32_t dialect, ca_token_stream **tokens)
{
    *tokens = nullptr;
    bool kept = false;
    ca_token_stream *stream = kept_scan(context, text, dialect, &kept);
    if (kept) {
        // The text has a kept scan but no stream could be made from it. That is reported as an
        // error, with RO_ERR_NOMEM when the context holds no code, and the text is not scanned
        // anew.
        if (!stream) {
            uint32_t code = caxercode(context);
            return code ? code : fail(context, RO_ERR_NOMEM);
        }
        // A kept scan holds no hint: the hint pass would leave it as it is.
        *tokens = stream;
        return 0;
    }
    caka_request request{};
    request.mask = 0x17E;
    request.text = text;
    request.callback = ymosk2nocomm;
    // Only dialects 1 and 2 are passed on; any other value is scanned as 0.
    request.dialect = dialect == 1 || dialect == 2 ? static_cast<uint32_t>(dialect) : 0;
    stream = cakacreate(context, &request);
    if (!stream) {
        uint32_t code = caxercode(context);
        return code ? code : fail(context, RO_ERR_NOMEM);
    }
    if (cakosgstate(context, stream) == kStateStopped) {
        cakpdestroy(context, stream);
        return 2;
    }
    // Called ahead of the hint passes, so keep_scan is given the stream as the scan left it.
    keep_scan(context, text, dialect, stream);
    uint32_t rc = cakphint(context, stream);
    // The second pass runs only if the first returned 0. A code from either one destroys the
    // stream and becomes the result.
    if (!rc)
        rc = cakphint(context, stream);
    if (rc) {
        cakpdestroy(context, stream);
        return rc;
    }
    *tokens = stream;
    return 0;
}

uint32_t ymosuhreal(ros_session *, ca_context *context, ro_memory *memory, char **buffer, uint32_t needed,
                    uint32_t *capacity, char **write)
{
    if (*capacity >= needed)
        return 0;
    // The write position is saved as an offset because the resize may move the block, which would
    // leave the old pointer dangling.
    ptrdiff_t offset = *write - *buffer;
    // Asks for 100 bytes more than needed, so that a run of short appends does not resize each
    // time: a need of 80 at capacity 64 gives 180. Without a resize function the growth fails. The
    // caller's three values change only on success.
    void *grown = memory && memory->resize ? memory->resize(*buffer, needed + 100u) : nullptr;
    if (!grown)
        return fail(context, RO_ERR_GROW);
    *buffer = static_cast<char *>(grown);
    *capacity = needed + 100u;
    *write = *buffer + offset;
    return 0;
}

uint32_t roswhr(ros_session *session, ca_context *context, ro_memory *memory, const ros_condition *conditions,
                uint16_t count, uint16_t *length, uint32_t clause, uint32_t branch, char **text)
{
    *text = nullptr;
    *length = 0;
    // 100 bytes for each condition is a first estimate, not a limit; the output grows when the
    // names are longer.
    Output out(session, context, memory, count * 100u);
    if (out.error())
        return out.error();
    uint32_t flagged_count = 0;
    // Counted beforehand so that the second loop can tell the last flagged condition, which gets
    // no AND after it.
    for (uint16_t i = 0; i < count; i++)
        flagged_count += flagged(conditions[i], clause);
    uint32_t seen = 0;
    for (uint16_t i = 0; i < count; i++) {
        const ros_condition &c = conditions[i];
        if (!flagged(c, clause))
            continue;
        seen++;
        // One condition can name a different column in each branch of a compound statement, so the
        // column is picked by branch while the parameter stays the same.
        const char *column = branch_item(context, c.columns, branch);
        if (!column || !c.parameter)
            return fail(context, RO_ERR_MISSING);
        const char *prefix, *infix;
        if (!operator_text(c.op, &prefix, &infix))
            continue;
        // Parameter P1 greater than sal, followed by P2 equal to deptno, gives "( :P1 > sal) AND (
        // :P2 = deptno) ".
        out << prefix << c.parameter << infix << column << (seen == flagged_count ? ") " : ") AND ");
    }
    if (out.error())
        return out.error();
    char *result = out.take();
    // The length is reported in 16 bits: a text of more than 65535 bytes reports 65535, though the
    // text itself is complete. An empty text is released and comes back as null with length 0,
    // which is not an error.
    size_t n = std::strlen(result);
    if (n == 0) {
        release(context, memory, result);
        return 0;
    }
    *length = static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n);
    *text = result;
    return 0;
}

// On success the caller owns both results and must free the tree before the tokens, since its
// leaves point into them. On failure no tokens are left to free.
uint32_t rostkprs(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                  int32_t dialect, ca_token_stream **tokens, roa_node **tree)
{
    *tree = nullptr;
    if (uint32_t rc = qm_tokenize(context, text, dialect, tokens))
        return rc;
    if (uint32_t rc = parse_tokens(session, context, memory, *tokens, dialect, tree)) {
        cakpdestroy(context, *tokens);
        *tokens = nullptr;
        return rc;
    }
    return 0;
}

}  // extern "C"

namespace {

// A statement of more than one query block joins them by a set operator, so a statement whose
// words name none has one block. Any word spelled as an operator counts, whatever it is there.
bool spells_set_operator(const char *word, uint32_t length)
{
    static const char *const kOperators[] = {"UNION", "INTERSECT", "MINUS", "EXCEPT"};
    for (const char *op : kOperators)
        if (length == std::strlen(op) && strncasecmp(word, op, length) == 0)
            return true;
    return false;
}

bool names_set_operator(ca_context *context, const ca_token_stream *tokens)
{
    const int32_t n = calpnitems(context, tokens->tokens);
    for (int32_t i = 0; i < n; ++i) {
        const auto *t = reinterpret_cast<const ca_token *>(calpitem(context, tokens->tokens, i));
        if (spells_set_operator(tokens->text + t->offset, t->length))
            return true;
    }
    return false;
}

// names_set_operator of a text's kept scan, read where it is kept: 1 or 0, -1 when the text
// has no kept scan.
int kept_scan_names_set_operator(ca_context *context, const char *text, int32_t dialect)
{
    struct Look {
        const char *text;
        bool found = false;
    } look{text};
    // The lambda captures nothing, so it can be passed as a plain callback, and its state travels
    // through the user pointer. found is overwritten for each word, so the callback answers false
    // at the first match to keep a later word from resetting it.
    auto word = [](void *user, uint32_t, uint32_t offset, uint32_t length) {
        auto &l = *static_cast<Look *>(user);
        l.found = spells_set_operator(l.text + offset, length);
        return !l.found;
    };
    if (!qm::read_kept_tokens(context, text, dialect, word, &look))
        return -1;
    return look.found ? 1 : 0;
}

// Splits the text with the properties, joins the pieces into the substituted text, parses that and
// reports the select items of each branch. With compound_only, a statement whose words name no set
// operator returns 0 without a single callback.
uint32_t statement_select_items(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                                ca_property_list *properties, int32_t dialect, qm_select_item_fn item, void *user,
                                bool compound_only)
{
    ca_list *pieces = nullptr;
    if (uint32_t rc = rosglx(session, context, memory, text, properties, &pieces))
        return rc;
    char *substituted = nullptr;
    uint32_t rc = roselx(session, context, memory, pieces, &substituted);
    // The pieces are freed whether or not roselx succeeded; from here on only the substituted text
    // is needed.
    rofrlx(session, context, memory, pieces);
    ca_token_stream *tokens = nullptr;
    roa_node *tree = nullptr;
    if (!rc && !substituted)
        rc = 1;
    if (!rc && compound_only) {
        // The tokens tell a statement of one block without the parse, which costs far more.
        int compound = kept_scan_names_set_operator(context, substituted, dialect);
        // The text is scanned here only when it has no kept scan, shown by -1. These tokens serve
        // the word test alone, because rostkprs below makes its own.
        if (compound < 0 && !(rc = qm_tokenize(context, substituted, dialect, &tokens))) {
            compound = names_set_operator(context, tokens);
            cakpdestroy(context, tokens);
            tokens = nullptr;
        }
        // A wrong yes costs only time: a column called Minus leads to the full parse, which then
        // reports the single block as branch 0.
        if (!rc && !compound) {
            // As a parse that found one block leaves it.
            caxerclear(context);
            // This return goes past the release at the end of the function, so the text is
            // released here.
            release(context, memory, substituted);
            return 0;
        }
    }
    if (!rc && !(rc = rostkprs(session, context, memory, substituted, dialect, &tokens, &tree))) {
        Walk w{session, context, memory};
        roa_node *q = w.first(tree, ROA_K_S);
        rc = q ? branch_items(w, q, 0, item, user) : 1;
        // Tree before tokens, because the leaves of the tree point into them.
        roafre(session, context, memory, tree);
        cakpdestroy(context, tokens);
    }
    release(context, memory, substituted);
    return rc;
}

}  // namespace

extern "C" {

uint32_t qm_branch_select_items(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                                ca_property_list *properties, int32_t dialect, qm_select_item_fn item, void *user)
{
    return statement_select_items(session, context, memory, text, properties, dialect, item, user, false);
}

uint32_t qm_compound_select_items(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                                  ca_property_list *properties, int32_t dialect, qm_select_item_fn item, void *user)
{
    return statement_select_items(session, context, memory, text, properties, dialect, item, user, true);
}

uint32_t ymosasm(ros_session *session, ca_context *context, ro_memory *memory, ros_description *d,
                 roa_node *node, uint8_t top, uint32_t branch, uint16_t column_count, ros_column **columns,
                 uint32_t column_flags, char **text)
{
    *text = nullptr;
    // The substituted text itself is used just for the size estimate below; the words of the
    // result come from the tree.
    if (!d->substituted)
        return fail(context, RO_ERR_NONODE);
    // Twice the statement plus 2, so 202 bytes for a text of 100. Many statements then fit without
    // growing, and longer conditions make the output grow.
    Output out(session, context, memory, static_cast<uint32_t>(2 * std::strlen(d->substituted) + 2));
    if (out.error())
        return out.error();
    if (uint32_t rc = assemble(session, context, memory, d, node, top != 0, branch, column_count, columns,
                               column_flags, out))
        return rc;
    if (out.error())
        return out.error();
    *text = out.take();
    return 0;
}

}  // extern "C"

namespace {

// The kept parse of the description's substituted text, made now when there is none; null
// with the parse's code in *rc when the text does not parse. An entry without a tree means
// the statement parses the text itself.
std::shared_ptr<SharedParse> shared_parse(ros_session *session, ca_context *context, ros_description *d,
                                          uint32_t *rc)
{
    *rc = 0;
    const esv_lang *lang = context->langp ? context->langp : &context->lang;
    // The character set and language flags are part of the key, so a parse made under one language
    // setting is not handed to a statement that runs under another.
    ParseKey key{d->substituted, d->dialect, lang->charset_id, lang->flags};
    ParseStore &store = parse_store();
    {
        // The lock covers the lookup only. Parsing happens outside it, so a long statement does
        // not hold up the others; the price is that two threads may parse the same text at once.
        std::lock_guard<std::mutex> hold(store.lock);
        auto found = store.parses.find(key);
        if (found != store.parses.end())
            return found->second;
    }
    auto made = std::make_shared<SharedParse>();
    // The copy is made before the scan, and the scan runs over the copy. The tokens then point
    // into memory that lives as long as they do, not into the description's text.
    made->text = d->substituted;
    if ((*rc = rostkprs(session, context, &kept_memory, made->text.c_str(), d->dialect, &made->tokens, &made->tree)))
        return nullptr;
    // The entry is stored even without its tree. It tells later statements of this text at once
    // that they must parse for themselves, without repeating this attempt.
    if (has_set_operation(made->tree)) {
        roafre(session, context, &kept_memory, made->tree);
        cakpdestroy(context, made->tokens);
        made->tree = nullptr;
        made->tokens = nullptr;
    }
    std::lock_guard<std::mutex> hold(store.lock);
    auto [at, fresh] = store.parses.emplace(key, made);
    // Another thread stored the same text in the meantime. Its parse is used and this one is freed
    // with made. The key is not added to order again, which keeps order and parses in step.
    if (!fresh)
        return at->second;
    store.order.push_back(key);
    // With the limit of 64, the 65th entry pushes out the first. A statement still working with
    // the erased parse holds its own shared pointer, so the parse is freed only when that
    // statement is done.
    if (store.order.size() > ParseStore::kLimit) {
        store.parses.erase(store.order.front());
        store.order.pop_front();
    }
    return made;
}

}  // namespace

uint32_t qm::insert_conditions(ros_session *session, ca_context *context, ro_memory *memory,
                               upi_logon_area *logon, ros_description *d, uint16_t count,
                               const ros_condition *conditions, uint16_t column_count, ros_column **columns,
                               uint32_t column_flags, ca_list *references, ca_token_stream *tokens)
{
    // The lists of an earlier call are dropped first, so conditions from the last run cannot slip
    // into this one.
    free_list_texts(context, memory, &d->where);
    free_list_texts(context, memory, &d->start_with);
    free_list_texts(context, memory, &d->having);
    // With nothing to add, the text is executed as substituted, without a parse. d->executed gets
    // a copy of its own.
    if (!d->order_by && count == 0 && !conditions) {
        if (!d->substituted)
            return fail(context, RO_ERR_MISSING);
        d->executed = copy_text(context, d->substituted);
        return d->executed ? 0 : RO_ERR_NOMEM;
    }
    if (count > 0 && conditions) {
        // The first condition's column list sets the number of branches. A condition with fewer
        // columns makes roswhr fail with RO_ERR_MISSING.
        int32_t branches = conditions[0].columns ? calpnitems(context, conditions[0].columns) : 0;
        static const uint32_t clauses[3] = {ROS_CLAUSE_WHERE, ROS_CLAUSE_START_WITH, ROS_CLAUSE_HAVING};
        ca_list **lists[3] = {&d->where, &d->start_with, &d->having};
        for (int k = 0; k < 3; k++) {
            bool any = false;
            for (uint16_t i = 0; i < count; i++)
                any = any || flagged(conditions[i], clauses[k]);
            // A clause without a flagged condition keeps its null list, which is how the assembly
            // knows to copy the author's clause.
            if (!any)
                continue;
            if (!(*lists[k] = calpcreate(context, branches, nullptr)))
                return caxercode(context);
            for (int32_t b = 0; b < branches; b++) {
                char *text = nullptr;
                uint16_t length = 0;
                if (uint32_t rc = roswhr(session, context, memory, conditions, count, &length, clauses[k],
                                         static_cast<uint32_t>(b), &text))
                    return rc;
                // The texts are made in ascending branch order because branch_item looks them up
                // by that number. Once inserted, a text is released with the list; if the insert
                // fails, the list does not have it and it is released here.
                if (uint32_t rc = calpinsert(context, *lists[k], -2, reinterpret_cast<uintptr_t>(text))) {
                    release(context, memory, text);
                    return rc;
                }
            }
        }
    }
    ca_token_stream *own_tokens = nullptr;
    roa_node *tree = nullptr;
    std::shared_ptr<SharedParse> shared;
    // Declared after shared so that it is destroyed first: the mutex lies inside the shared parse
    // and must be unlocked before the last reference can free it.
    std::unique_lock<std::mutex> reading;
    if (d->substituted && keeps_parse(context)) {
        uint32_t rc = 0;
        if (!(shared = shared_parse(session, context, d, &rc)))
            return rc;
        if (shared->tree) {
            // Held until the function returns, because both ymosasm and rosref read from the
            // shared tokens through the tree.
            reading = std::unique_lock<std::mutex>(shared->reading);
            tree = shared->tree;
            // As the parse would, which clears the context's errors first.
            caxerclear(context);
        }
    }
    // Reached when there is no shared tree. Tokens given by the caller are parsed as they are and
    // stay the caller's; otherwise the text is scanned here and own_tokens must be destroyed
    // below.
    if (!tree && tokens) {
        if (uint32_t rc = parse_tokens(session, context, memory, tokens, d->dialect, &tree))
            return rc;
    } else if (!tree) {
        if (uint32_t rc = rostkprs(session, context, memory, d->substituted, d->dialect, &own_tokens, &tree))
            return rc;
    }
    char *text = nullptr;
    uint32_t rc = ymosasm(session, context, memory, d, tree, 1, 0, column_count, columns, column_flags, &text);
    if (!rc) {
        // The description has the text from here on, also when rosref fails afterwards.
        d->executed = text;
        if (references)
            rc = rosref(session, context, memory, logon, d->server_kind, tree, references, d, text);
    }
    // A shared tree stays with the store. When the shared entry has no tree, this compares with
    // null, so the tree made for this call is freed.
    if (tree != (shared ? shared->tree : nullptr))
        roafre(session, context, memory, tree);
    if (own_tokens)
        cakpdestroy(context, own_tokens);
    return rc;
}

extern "C" {

uint32_t ymosins(ros_session *session, ca_context *context, ro_memory *memory, upi_logon_area *logon,
                 ros_description *d, uint16_t count, const ros_condition *conditions, uint16_t column_count,
                 ros_column **columns, uint32_t column_flags, ca_list *references)
{
    return insert_conditions(session, context, memory, logon, d, count, conditions, column_count, columns,
                             column_flags, references, nullptr);
}

// Collects the keys of the ordering text first and those of order_list after them, then drops each
// key that resolves to one already taken. The result starts with the words ORDER BY.
uint32_t rosndord(ros_session *session, ca_context *context, ro_memory *memory, ros_description *d,
                  const char *ordering, roa_node *order_list, char **text)
{
    *text = nullptr;
    std::vector<OrderItem> items;
    OrderItem current;
    auto finish_item = [&]() {
        current.resolved = current.kind == 1 ? resolve_position(context, d, current.text) : current.text;
        items.push_back(current);
        current = OrderItem{};
    };
    if (ordering && *ordering) {
        ca_token_stream *stream = cakpcreate(context, ordering, 0, 0, ymosk2nocomm, 0, 0);
        if (!stream) {
            uint32_t code = caxercode(context);
            return code ? code : fail(context, RO_ERR_NOMEM);
        }
        // Set after ASC or DESC, where only a comma may follow; anything else is reported as
        // ROS_MSG_ORDER. The direction has already closed the item, so that comma is just passed
        // over and adds no empty item.
        bool expect_comma = false;
        uint32_t rc = 0;
        int32_t count = cakosgnumtokens(context, stream);
        for (int32_t i = 0; i < count && !rc; i++) {
            uint32_t code = 0, length = 0;
            const char *token = nullptr;
            if ((rc = cakonget(context, stream, i, &code, nullptr, &length, &token)))
                break;
            if (expect_comma) {
                if (code != kComma)
                    rc = fail(context, ROS_MSG_ORDER);
                expect_comma = false;
                continue;
            }
            if (code == kComma) {
                finish_item();
            } else if (code == kAsc || code == kDesc) {
                current.text += " ";
                current.text.append(token, length);
                current.text += " ";
                finish_item();
                expect_comma = true;
            } else {
                // A key is a position only when a number is its sole token. "2" gets kind 1, but
                // in "2 + 1" the next token turns it into an expression, collected without blanks
                // as "2+1".
                current.kind = code == CAKA_NUMBER && current.kind == 0 && current.text.empty() ? 1 : 2;
                current.text.append(token, length);
            }
        }
        cakpdestroy(context, stream);
        if (rc)
            return rc;
        // The last key has no comma after it; without a direction it is still open here.
        if (!current.text.empty())
            finish_item();
    }

    Walk w{session, context, memory};
    // Each list node holds one entry and, as a child, the rest of the list.
    for (roa_node *list = order_list; list && list->kind == ROA_K_EPL;) {
        roa_node *entry = w.child_of_kind(list, ROA_K_EPA);
        if (!entry)
            break;
        roa_node *key = w.child_of_kind(entry, ROA_K_EP);
        roa_node *direction = w.child_of_kind(entry, ROA_K_ASD);
        OrderItem item;
        TreeText t;
        if (uint32_t rc = w.text(key, t))
            return rc;
        item.text = without_blanks(context, t.text ? t.text : "");
        bool position = key && w.child_of_kind(key, ROA_K_POS);
        item.kind = position ? 1 : 2;
        item.resolved = position ? resolve_position(context, d, item.text) : item.text;
        // The direction is added to the text only, not to the resolved form, so among the keys of
        // this list "ename DESC" counts as a repeat of "ename".
        if (direction) {
            TreeText k;
            if (uint32_t rc = w.text(direction, k))
                return rc;
            item.text += " ";
            item.text += k.text;
        }
        items.push_back(item);
        list = w.child_of_kind(list, ROA_K_EPL);
    }

    // Points into items, which must not grow from here on, since a reallocation would leave these
    // pointers dangling.
    std::vector<const OrderItem *> kept;
    for (const OrderItem &item : items) {
        bool duplicate = false;
        for (const OrderItem *k : kept) {
            // The comparison without case below gets one length for both texts, so texts of
            // different length have to be ruled out first.
            if (k->resolved.size() != item.resolved.size())
                continue;
            duplicate = d->case_sensitive
                            ? k->resolved == item.resolved
                            : esv_bytes_compare_nocase(k->resolved.data(), item.resolved.data(), item.resolved.size(),
                                                       context->langp, &context->global) == 0;
            if (duplicate)
                break;
        }
        // The first of several equal keys stays, so a key from the ordering text wins over the
        // same key in order_list and keeps its place and direction.
        if (!duplicate)
            kept.push_back(&item);
    }
    Output out(session, context, memory, 64);
    // The keys "2" and "sal DESC" give " ORDER BY  2 ,  sal DESC".
    out << " ORDER BY ";
    for (size_t i = 0; i < kept.size(); i++) {
        if (i)
            out << " , ";
        out << " ";
        out.append(kept[i]->text.data(), kept[i]->text.size());
    }
    if (out.error())
        return out.error();
    *text = out.take();
    return 0;
}

}  // extern "C"
