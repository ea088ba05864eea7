// The reduction actions of the second-generation grammar: each rule, named by its text, builds
// its piece of the unit's tree in the tree store, so that the analysis finds the node kinds and
// attributes it reads. Every node stands at the line and column of the token it starts with,
// and every child points back at its parent through A_UP.
#include "tree_builder.h"

#include "diana.h"
#include "held_attributes.h"
#include "lalr_tables.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <unordered_map>

// Turns each reduction of the parser into a piece of the tree. pxn_reduce finds the rule's action
// in a table bound once by rule text and runs it over the values of the rule's symbols; without an
// action the first value passes up. A value is a bare number whose meaning depends on its symbol:
// a token counted from 1, a node, a list cell counted from 1 or a small code, with 0 for nothing.
// Lists gather in the builder's cells until their owner stores them, and INTO lists wait in
// into_of for their query node.
extern const char *const pxn_rule_texts[];
// Rule numbers index both pxn_grammar.rules and pxn_rule_texts, and counts.rules is the bound the
// loops below use for either.
extern const ph1_grammar_tables pxn_grammar;

namespace {

// What an action sees of one reduction: the builder, and v, the values of the rule's symbols from
// the left, with words and punctuation counted too. Both belong to the caller. The methods are
// const because they change nothing in this struct, yet through the reference they do add nodes
// and cells to the builder.
struct B {
    pxn_builder &b;
    const uint32_t *v;

    psi_engine_context *e() const { return b.ectx; }

    // Token values count from 1 so that 0 can stand for a missing token: value 1 is b.tokens[0]. A
    // value past the last token gives null just as 0 does, so callers have one case to handle.
    const ph1_token *token(uint32_t value) const
    {
        return value && value <= b.tokens.size() ? &b.tokens[value - 1] : nullptr;
    }
    // A token holds an offset and a length, not its characters, so the text is cut out of the
    // lexer's buffer here, and that buffer must still hold the source. The result is a copy, empty
    // when there is no token.
    std::string text(uint32_t value) const
    {
        const ph1_token *t = token(value);
        return t ? std::string(b.lexer->buffer_start + t->offset, t->length) : std::string();
    }
    // Nodes are made and written through the builder's writer on the unit's tree parts: the
    // stores of pid_alloc_node, phd_set_line, pip_store_nd and pip_store_tx, inline.
    uint32_t node(uint32_t kind, uint16_t line = 0, uint16_t column = 0) const
    {
        // Without the unit's tree parts in the writer, the node comes from the engine's allocator.
        // That call takes a kind and a slot alone, so the line and column given here are not
        // passed on.
        if (!b.writer.parts)
            return pid_alloc_node(e(), &pl_diana, kind, b.slot);
        // The place is written together with the node, which is why the helpers below work out the
        // position first and make the node afterwards.
        return pl_writer_node(b.writer, kind, line, column);
    }
    static uint16_t clamped(int32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); }
    void place(uint32_t n, int32_t line, int32_t column) const
    {
        // Overwrites the place a node was made with. It serves the nodes that are made before the
        // token they should stand at is in reach: a type's constraint and a table expression.
        pl_writer_place(b.writer, n, clamped(line), clamped(column));
    }
    // A node standing at a token.
    uint32_t at_token(uint32_t kind, uint32_t token_value) const
    {
        const ph1_token *t = token(token_value);
        return t ? node(kind, clamped(t->line), clamped(t->column)) : node(kind);
    }
    // A node standing where another starts (a node never placed stands at line 0, column 0).
    uint32_t at_node(uint32_t kind, uint32_t other) const
    {
        // The other node is 0 for the sequence of an empty list, for example, which has no first
        // element to stand at.
        if (!other)
            return node(kind);
        uint16_t line = 0, column = 0;
        pl_writer_position(b.writer, other, line, column);
        return node(kind, line, column);
    }
    // Skipping a zero child is what lets the actions hand on optional parts unchecked: a missing
    // default, WHERE or result type simply leaves its attribute unset. The link down and the A_UP
    // link back are written together here, so no action in the table writes A_UP itself.
    [[gnu::always_inline]] void set(uint32_t parent, uint32_t attribute, uint32_t child) const
    {
        if (!child)
            return;
        pl_writer_link(b.writer, parent, attribute, child);
        pl_writer_link(b.writer, child, A_UP, parent);
    }
    void set_text(uint32_t n, uint32_t attribute, const std::string &text) const
    {
        pl_writer_text(b.writer, n, attribute, text.data(), text.size());
    }
    // The text must not be null, as strlen reads it. Callers that hold a symbol which may be null
    // turn it into an empty text first.
    void set_text(uint32_t n, uint32_t attribute, const char *text) const
    {
        pl_writer_text(b.writer, n, attribute, text, std::strlen(text));
    }
    // A token's text, as text() gives it, read where the statement buffer holds it.
    void set_token_text(uint32_t n, uint32_t attribute, uint32_t token_value) const
    {
        // Without a token the attribute is still written, as an empty text, which differs from
        // set, where a missing child leaves the attribute alone.
        const ph1_token *t = token(token_value);
        if (t)
            pl_writer_text(b.writer, n, attribute, b.lexer->buffer_start + t->offset, t->length);
        else
            pl_writer_text(b.writer, n, attribute, "", 0);
    }
    // A name node (DI_U_NAM, a defining identifier, ...) of a token's text.
    uint32_t named(uint32_t kind, uint32_t token_value) const
    {
        // A node comes back even for token 0, unplaced and with an empty text. Where a name is
        // optional the caller therefore has to test the token before calling, as the EXIT
        // statement does.
        const uint32_t n = at_token(kind, token_value);
        set_token_text(n, L_SYMREP, token_value);
        return n;
    }
    // A defining identifier for a name that may be dotted (owner.object): its last part.
    uint32_t defining(uint32_t kind, uint32_t name) const
    {
        // Names group from the left, so the outermost D_S_ED holds the last part and one step
        // reaches it however long the name is. For hr.pay the identifier gets the text and the
        // place of pay; hr is not linked under the declaration.
        uint32_t last = name;
        if (trekin(e(), name) == D_S_ED)
            last = ptg_nd(e(), &pl_diana, name, A_D_CHAR);
        // The identifier is a new node of the declaring kind. The name node that was parsed is
        // read for its place and text and stays as it was.
        const uint32_t n = at_node(kind, last);
        const char *symbol = ptg_tx(e(), &pl_diana, last, L_SYMREP);
        set_text(n, L_SYMREP, symbol ? symbol : "");
        return n;
    }

    // Lists are never changed once made: adding an element makes a new cell in front of the
    // old list, so a move that an error undoes leaves the lists it read as they were.
    uint32_t list(uint32_t first) const { return push(0, first); }
    // A list value is the number of its newest cell, counted from 1, and 0 is the empty list. With
    // no cells yet, push(0, a) stores {a, 0} and gives 1, then push(1, b) stores {b, 1} and gives
    // 2. An element of 0 returns the list unchanged, so absent parts drop out of lists and list(0)
    // is the empty list.
    uint32_t push(uint32_t list_value, uint32_t element) const
    {
        if (!element)
            return list_value;
        b.cells.push_back({element, list_value});
        return static_cast<uint32_t>(b.cells.size());
    }
    // The cells lead from the newest element to the oldest, so the walk reads b and then a for the
    // list a, b, and the reversal restores the written order. Elements may be nodes or token
    // values; the list does not tell which.
    std::vector<uint32_t> elements(uint32_t list_value) const
    {
        std::vector<uint32_t> out;
        for (uint32_t c = list_value; c; c = b.cells[c - 1].next)
            out.push_back(b.cells[c - 1].value);
        std::reverse(out.begin(), out.end());
        return out;
    }
    // Stores the list's elements as the node's AS_LIST, each pointing back at the node: straight
    // from the list's cells into the sequence part, newest (last) element first.
    void set_list(uint32_t n, uint32_t list_value) const
    {
        // The number of elements must be known before a sequence can be opened, so the list is
        // walked once to count and again to store. The same walk finds whether the list is plain:
        // every element has the writer's upper 16 bits and lower 16 bits below 0x8000. One element
        // that differs sends the whole list through set_items.
        uint32_t count = 0;
        bool plain = true;
        for (uint32_t c = list_value; c; c = b.cells[c - 1].next, ++count)
            plain = plain && (b.cells[c - 1].value & 0xFFFF0000u) == b.writer.high && (b.cells[c - 1].value & 0xFFFF) < 0x8000;
        store_list(n, list_value, count, plain);
    }
    // Expects count and plain to have been worked out from this very list, as set_list and
    // sequence do. Either path leaves the same result: AS_LIST on the node in written order, and
    // A_UP on each element.
    void store_list(uint32_t n, uint32_t list_value, uint32_t count, bool plain) const
    {
        pl_sequence_place at;
        // The order of the tests matters: a list that is not plain never opens a sequence. When
        // the writer declines to open one, no element has been put yet, so set_items can do the
        // whole work from the start.
        if (!plain || !pl_writer_sequence_open(b.writer, n, AS_LIST, count, at)) {
            set_items(n, elements(list_value));
            return;
        }
        // Places are filled from the back because the cells are read from the back. For a, b, c
        // the count is 3, and c goes to place 2, b to 1 and a to 0.
        uint32_t place = count;
        for (uint32_t c = list_value; c; c = b.cells[c - 1].next) {
            const uint32_t element = b.cells[c - 1].value;
            pl_writer_link(b.writer, element, A_UP, n);
            pl_writer_sequence_put(b.writer, at, --place, element);
        }
        // The sequence is closed after its last put, when exactly count elements are in it.
        pl_writer_sequence_close(b.writer, n, at);
    }
    // The way for lists the writer's sequence does not take. It uses the engine's store calls in
    // place of the writer, and sets A_UP from the last element to the first, as store_list does.
    void set_items(uint32_t n, const std::vector<uint32_t> &items) const
    {
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            pip_store_nd(e(), &pl_diana, *it, A_UP, n);
        pl_store_sequence(e(), n, AS_LIST, items);
    }
    // A sequence node (DS_*) of the list, standing at its first element.
    uint32_t sequence(uint32_t kind, uint32_t list_value) const
    {
        // One walk gathers everything store_list needs and the place as well. Since the cells run
        // from newest to oldest, the value left in first at the end is the first element as
        // written. An empty list leaves it 0, which gives an unplaced node with an AS_LIST of no
        // elements.
        uint32_t count = 0, first = 0;
        bool plain = true;
        for (uint32_t c = list_value; c; c = b.cells[c - 1].next, ++count) {
            first = b.cells[c - 1].value;
            plain = plain && (first & 0xFFFF0000u) == b.writer.high && (first & 0xFFFF) < 0x8000;
        }
        const uint32_t n = at_node(kind, first);
        store_list(n, list_value, count, plain);
        return n;
    }
    // A list of used names of a list of identifier tokens.
    uint32_t names_of(uint32_t kind, uint32_t token_list) const
    {
        // An identifier list from the grammar holds token values, which must not be stored as
        // nodes. Here each token becomes a name node of the given kind; elements gives them in
        // written order, so pushing one after another keeps that order.
        uint32_t out = 0;
        for (uint32_t t : elements(token_list))
            out = push(out, named(kind, t));
        return out;
    }

    // An operator applied as a function call: D_F_CALL of a D_USED_O, named by `op` or, without
    // one, by the operator token's own text. A third operand (LIKE's escape character) follows
    // the second.
    uint32_t call(const char *op, uint32_t op_token, uint32_t left, uint32_t right, uint32_t third = 0) const
    {
        // The call stands where its first operand starts and the operator at its own token: in a +
        // b the D_F_CALL is at a and the D_USED_O at the plus sign.
        const uint32_t f = left ? at_node(D_F_CALL, left) : at_token(D_F_CALL, op_token);
        const uint32_t o = at_token(D_USED_O, op_token);
        // A fixed name is needed where the operator is more than one word, such as IS NULL, or is
        // known by another name than its token. The plain comparisons pass null and keep the
        // operator as the source spells it.
        if (op)
            set_text(o, L_SYMREP, op);
        else
            set_token_text(o, L_SYMREP, op_token);
        set(f, A_NAME, o);
        // A right operand of 0 is dropped by push, so IS NULL and the outer-join mark become calls
        // with one operand through this same method.
        uint32_t operands = push(list(left), right);
        if (third)
            operands = push(operands, third);
        set(f, AS_P_ASS, sequence(DS_P_ASS, operands));
        return f;
    }
    uint32_t prefix_call(const char *op, uint32_t op_token, uint32_t operand) const
    {
        // Here the operator comes first, so the call and the operator share one place: -b stands
        // at the sign. In call the two places differ unless the operator leads, as in MOD(a, b).
        const uint32_t f = at_token(D_F_CALL, op_token);
        const uint32_t o = at_token(D_USED_O, op_token);
        set_text(o, L_SYMREP, op);
        set(f, A_NAME, o);
        set(f, AS_P_ASS, sequence(DS_P_ASS, list(operand)));
        return f;
    }
    uint32_t logical(uint32_t op_kind, uint32_t op_token, uint32_t left, uint32_t right) const
    {
        // AND and OR are not calls. The operator is a node known by its kind, without a text, and
        // the operands hang from A_EXP1 and A_EXP2 instead of a DS_P_ASS list. In a or b or c the
        // left operand of the outer node is the node of a or b.
        const uint32_t n = at_node(D_BINARY, left);
        set(n, A_EXP1, left);
        set(n, A_BINARY, at_token(op_kind, op_token));
        set(n, A_EXP2, right);
        return n;
    }
    // A type mark with NOT NULL: the constraint node carries it.
    uint32_t not_null(uint32_t type, uint32_t flag) const
    {
        // A type without NOT NULL comes back untouched, so a D_CONSTR is not made merely to say
        // that null is allowed.
        if (!flag || !type)
            return type;
        uint32_t c = type;
        // A mark that is already a constraint, such as varchar2(10), takes the flag on its own
        // node. Any other mark is wrapped first: number not null becomes a D_CONSTR at number with
        // the name under A_NAME and A_NOT_NU set to 1.
        if (trekin(e(), type) != D_CONSTR) {
            c = at_node(D_CONSTR, type);
            set(c, A_NAME, type);
        }
        pip_store_u4(e(), &pl_diana, c, A_NOT_NU, 1);
        return c;
    }
    // Labels, when there are any, wrap the statement they label.
    uint32_t labelled(uint32_t labels, uint32_t statement) const
    {
        if (!labels)
            return statement;
        // All labels of a statement go into one D_LABELE, which stands at the first: two labels
        // before a NULL give one node with two identifiers in AS_ID. A list value other than 0 has
        // at least one cell, so front has an element to give.
        const uint32_t n = at_node(D_LABELE, elements(labels).front());
        set(n, AS_ID, sequence(DS_ID, labels));
        set(n, A_STM, statement);
        return n;
    }
    uint32_t block(uint32_t at, uint32_t declarations, uint32_t statements, uint32_t handlers) const
    {
        // All three sequences are set whether or not the source has the part. A block of BEGIN and
        // END alone still has a DS_ITEM and a DS_ALTER, both empty, so a reader need not test for
        // a missing attribute.
        const uint32_t n = at_token(D_BLOCK, at);
        set(n, AS_ITEM, sequence(DS_ITEM, declarations));
        set(n, AS_STM, sequence(DS_STM, statements));
        set(n, AS_ALTER, sequence(DS_ALTER, handlers));
        return n;
    }
    // An object declaration: the declaring node with one identifier, its type and initial value.
    uint32_t object(uint32_t kind, uint32_t id_kind, uint32_t id_token, uint32_t type, uint32_t value) const
    {
        // The declaring node and its identifier both stand at the name. AS_ID is a sequence
        // although these rules declare one name at a time. The type comes from the caller with its
        // NOT NULL already applied, and a value of 0 leaves A_OBJECT unset.
        const uint32_t n = at_token(kind, id_token);
        set(n, AS_ID, sequence(DS_ID, list(named(id_kind, id_token))));
        set(n, A_TYPE_S, type);
        set(n, A_OBJECT, value);
        return n;
    }
    uint32_t sql(uint32_t statement) const
    {
        // The wrapper stands where the statement does, so both give the same place in a message.
        const uint32_t n = at_node(Q_SQL_ST, statement);
        set(n, A_STM, statement);
        return n;
    }
    uint32_t cursor(uint32_t kind, uint32_t at, uint32_t id, uint32_t parameters, uint32_t result, uint32_t query) const
    {
        // Serves three forms: a cursor with its query, one with a RETURN type as well, and a
        // declaration with a RETURN type alone. The caller chooses the kind to match; a missing
        // type or query is passed as 0.
        const uint32_t n = at_token(kind, at);
        set(n, A_D_, named(QI_CURSO, id));
        // The header has the shape subprogram gives its own: parameters under AS_P_ and the result
        // type under A_NAME_V. The parameter sequence is there even when the cursor has none.
        const uint32_t header = at_token(Q_CURSOR, at);
        set(header, AS_P_, sequence(DS_PARAM, parameters));
        set(header, A_NAME_V, result);
        set(n, A_HEADER, header);
        // The query becomes the one statement of a block of its own. That block has AS_STM alone,
        // without the declarations and handlers that block() sets, and a cursor without a query
        // has no A_BLOCK_ at all.
        if (query) {
            const uint32_t body = at_node(D_BLOCK, query);
            set(body, AS_STM, sequence(DS_STM, list(sql(query))));
            set(n, A_BLOCK_, body);
        }
        return n;
    }
    uint32_t numeral(uint32_t token_value) const
    {
        // The number stays text, exactly as written; nothing is converted here, so no digits are
        // lost and no value is out of range at this point.
        const uint32_t n = at_token(D_NUMERI, token_value);
        set_token_text(n, L_NUMREP, token_value);
        return n;
    }
    uint32_t created(uint32_t at, uint32_t name, uint32_t object) const
    {
        // What is created is told by the kind of node under A_EXP. The new object's name belongs
        // to this node, never to the object node, which matters for a synonym, where both have an
        // A_NAME.
        const uint32_t n = at_token(Q_CREATE, at);
        set(n, A_NAME, name);
        set(n, A_EXP, object);
        return n;
    }
    uint32_t loop_range(uint32_t kind, uint32_t at, uint32_t id, uint32_t low, uint32_t high) const
    {
        // The direction is in the node's kind and not in the order of the bounds: for i in reverse
        // 1 .. 10 still has 1 in A_EXP1 and 10 in A_EXP2.
        const uint32_t n = at_token(kind, at);
        set(n, A_ID, named(DI_ITERA, id));
        const uint32_t r = at_node(D_RANGE, low);
        set(r, A_EXP1, low);
        set(r, A_EXP2, high);
        set(n, A_D_R_, r);
        return n;
    }
    uint32_t cursor_loop(uint32_t at, uint32_t id, uint32_t over) const
    {
        // The kind is D_FOR as for a loop over numbers, and the same attribute holds what is
        // looped over. A D_RANGE under A_D_R_ means a numeric loop, anything else a cursor or a
        // query.
        const uint32_t n = at_token(D_FOR, at);
        set(n, A_ID, named(DI_ITERA, id));
        set(n, A_D_R_, over);
        return n;
    }
    uint32_t subprogram(uint32_t id_kind, uint32_t header_kind, uint32_t at, uint32_t name, uint32_t parameters,
                        uint32_t result) const
    {
        // A specification starts as a D_S_DECL even when its body follows, since the parser
        // reduces it before it sees which it is. The subprogram_body rule changes the kind later.
        // For a procedure the result is 0 and the header has no A_NAME_V.
        const uint32_t n = at_token(D_S_DECL, at);
        set(n, A_D_, defining(id_kind, name));
        const uint32_t header = at_token(header_kind, at);
        set(header, AS_P_, sequence(DS_PARAM, parameters));
        set(header, A_NAME_V, result);
        set(n, A_HEADER, header);
        return n;
    }
    // A query: the set of its SELECTs, its order and FOR UPDATE, and the INTO list of its
    // first SELECT.
    uint32_t query(uint32_t expression, uint32_t order, uint32_t for_update) const
    {
        const uint32_t n = at_node(Q_SELECT, expression);
        // Set operators nest to the left, so the first SELECT is reached by following A_EXP1. For
        // a union b minus c the tree is (a union b) minus c, and two steps down give a.
        uint32_t first = expression;
        while (first && trekin(e(), first) == Q_BINARY)
            first = ptg_nd(e(), &pl_diana, first, A_EXP1);
        set(n, A_EXP, expression);
        // The INTO list was set aside under its SELECT's node number, because the Q_SELECT it
        // belongs to did not exist when that SELECT was reduced. Most queries have none, and then
        // AS_INTO_ stays unset.
        auto into = b.into_of.find(first);
        if (into != b.into_of.end()) {
            set(n, AS_INTO_, sequence(DS_NAME, into->second));
            // The entry is used up once its list hangs from the query, so into_of keeps just the
            // lists that still wait.
            b.into_of.erase(into);
        }
        // Without ORDER BY the attribute stays unset. The test is needed because sequence would
        // make an empty DS_EXP.
        if (order)
            set(n, AS_ORDER, sequence(DS_EXP, order));
        set(n, AS_NAME, for_update);
        return n;
    }
    // A table expression's clauses, each on the one the clauses after it made, else on a new one.
    uint32_t table_expression(uint32_t made) const { return made ? made : node(Q_TBL_EX); }
    uint32_t grouped(uint32_t made, uint32_t items) const
    {
        // The select items come as a list value and must become a DS_EXP before they can be a
        // child. Conditions, in the methods beside this one, are nodes already.
        const uint32_t n = table_expression(made);
        set(n, AS_GROUP, sequence(DS_EXP, items));
        return n;
    }
    uint32_t having(uint32_t made, uint32_t condition) const
    {
        const uint32_t n = table_expression(made);
        set(n, A_HAVING, condition);
        return n;
    }
    uint32_t filtered(uint32_t made, uint32_t where) const
    {
        // The clauses reduce from the last to the first. In where a > 1 group by b the group makes
        // the Q_TBL_EX, and the filter then gets that node as made and adds A_WHERE to it. The
        // node has no place until the SELECT puts it at its FROM.
        const uint32_t n = table_expression(made);
        set(n, A_WHERE, where);
        return n;
    }
    uint32_t subquery(uint32_t at, uint32_t expression) const
    {
        // Callers pass the opening parenthesis as the place. The expression hangs here directly,
        // without the Q_SELECT that query makes, so a subquery has no node for an order or an INTO
        // list.
        const uint32_t n = at_token(Q_SUBQUE, at);
        set(n, A_EXP, expression);
        return n;
    }
    uint32_t alias(uint32_t item, uint32_t name) const
    {
        // Serves both a table's alias in FROM and a column's in the select list. The alias is a
        // text on this node rather than a name node of its own, and the thing it names stays whole
        // under A_NAME.
        const uint32_t n = at_node(Q_ALIAS_, item);
        set(n, A_NAME, item);
        set_token_text(n, L_SYMREP, name);
        return n;
    }
    uint32_t order(uint32_t expression, uint32_t descending) const
    {
        const uint32_t n = at_node(Q_ORDER_, expression);
        set(n, A_EXP, expression);
        // The mark is written for DESC alone. A plain item and one with ASC leave L_DEFAUL as the
        // node was made, and so give the same tree.
        if (descending)
            pip_store_u4(e(), &pl_diana, n, L_DEFAUL, 1);
        return n;
    }
    uint32_t member(uint32_t op_kind, uint32_t op_token, uint32_t value, uint32_t set_of) const
    {
        // IN and BETWEEN, with or without NOT, share this shape: the value in A_EXP, the
        // operator's kind in A_MEMBER, and in A_TYPE_R what the value is tested against. That may
        // be a list, a range, a subquery or a name, told apart by its kind.
        const uint32_t n = at_node(D_MEMBER, value);
        set(n, A_EXP, value);
        set(n, A_MEMBER, at_token(op_kind, op_token));
        set(n, A_TYPE_R, set_of);
        return n;
    }
    // A name at a database link.
    uint32_t link(uint32_t name, uint32_t link_token) const
    {
        // For emp@hq the node stands at emp, with emp under A_NAME and hq as a name under A_ID. It
        // is a name like any other afterwards, so a further dot or parenthesis can be built upon
        // it.
        const uint32_t n = at_node(Q_LINK, name);
        set(n, A_NAME, name);
        set(n, A_ID, named(DI_U_NAM, link_token));
        return n;
    }
    uint32_t insert(uint32_t at, uint32_t table, uint32_t columns) const
    {
        const uint32_t n = at_token(Q_INSERT, at);
        set(n, A_NAME, table);
        // An INSERT without a column list has no AS_NAME, which tells it from a list with
        // elements. The caller adds the source of the rows: AS_EXP for VALUES, A_EXP for a query.
        if (columns)
            set(n, AS_NAME, sequence(DS_NAME, columns));
        return n;
    }
    uint32_t connected(uint32_t made, uint32_t connect) const
    {
        const uint32_t n = table_expression(made);
        set(n, A_CONNEC, connect);
        return n;
    }
};

using action_fn = uint32_t (*)(const B &);
// The rule text is the key that ties an action to the grammar, so it must match the text in
// pxn_rule_texts to the last blank, apart from the table clauses' letters. The function has no
// captures and reaches the reduction through its one argument.
struct action {
    const char *rule;
    action_fn run;
};

// The constraint node of a type mark stands where its name does.
void place_like(const B &x, uint32_t n, uint32_t like)
{
    // The node was placed at its opening parenthesis, since its own rule cannot see the name
    // before it. For varchar2(10) this moves it back to the v.
    x.place(n, phdgln(x.e(), like), phdgco(x.e(), like));
}

// A range of two bounds, standing where its lower bound starts.
uint32_t range_of(const B &x, uint32_t low, uint32_t high)
{
    const uint32_t r = x.at_node(D_RANGE, low);
    x.set(r, A_EXP1, low);
    x.set(r, A_EXP2, high);
    return r;
}

// A type mark under RANGE low .. high: the range is its constraint node's written constraint.
uint32_t ranged(const B &x, uint32_t mark, uint32_t low, uint32_t high)
{
    // The result is a D_CONSTR whatever came in. That is why not_null is applied after this and
    // not before: it finds the constraint and sets its flag there, so integer range 1 .. 9 not
    // null is one node with both.
    uint32_t c = mark;
    if (trekin(x.e(), c) != D_CONSTR) {
        c = x.at_node(D_CONSTR, mark);
        x.set(c, A_NAME, mark);
    }
    x.set(c, A_CONSTT, range_of(x, low, high));
    return c;
}

uint32_t selected(const B &x, uint32_t prefix, uint32_t selector)
{
    // Longer names nest to the left: a.b.c is a D_S_ED of a.b and c, and both nodes stand at a. A
    // database link or an applied name may be the prefix just as well.
    const uint32_t n = x.at_node(D_S_ED, prefix);
    x.set(n, A_NAME, prefix);
    x.set(n, A_D_CHAR, x.named(DI_U_NAM, selector));
    return n;
}

// A CONNECT BY clause: its condition, and START WITH's when there is one.
uint32_t connect_by(const B &x, uint32_t word, uint32_t condition, uint32_t start)
{
    // The condition is in A_EXP1 and that of START WITH in A_EXP2; without START WITH the start is
    // 0 and A_EXP2 stays unset.
    const uint32_t n = x.at_token(Q_CONNEC, word);
    x.set(n, A_EXP1, condition);
    x.set(n, A_EXP2, start);
    return n;
}

// A pragma, among declarations or among statements alike.
uint32_t pragma(const B &x, uint32_t word, uint32_t name, uint32_t arguments)
{
    const uint32_t n = x.at_token(D_PRAGMA, word);
    x.set(n, A_ID, x.named(DI_U_NAM, name));
    x.set(n, AS_P_ASS, x.sequence(DS_P_ASS, arguments));
    return n;
}

// A group function with the word before its argument (1 ALL, 2 DISTINCT) in L_DEFAUL.
uint32_t group_call(const B &x, uint32_t name, uint32_t argument, uint32_t word)
{
    // Made just when ALL or DISTINCT is written. COUNT(a) without either is reduced as any applied
    // name and becomes a D_APPLY, so a reader of group functions has to expect both kinds.
    const uint32_t n = x.at_node(Q_F_CALL, name);
    x.set(n, A_NAME, name);
    x.set(n, A_EXP_VO, argument);
    pip_store_u4(x.e(), &pl_diana, n, L_DEFAUL, word);
    return n;
}

// The word follows the operator without a blank. For x <> all (...) the token is one of the other
// spellings of not-equal, so op becomes != and the result is !=ALL; for = any (...) it is =ANY.
// Callers pass c_str() of this temporary to call, and it lives until that call has returned.
std::string quantified(const B &x, uint32_t op_token, const char *word)
{
    std::string op = x.text(op_token);
    if (op == "<>" || op == "~=" || op == "^=")
        op = "!=";
    return op + word;
}

uint32_t attribute(const B &x, uint32_t prefix, uint32_t designator)
{
    // The designator is kept as a name with its text as written, TYPE and ROWTYPE included, so
    // what follows the percent sign is told by L_SYMREP and not by a kind.
    const uint32_t n = x.at_node(D_ATTRIB, prefix);
    x.set(n, A_NAME, prefix);
    x.set(n, A_ID, x.named(DI_U_NAM, designator));
    return n;
}

uint32_t alternative(const B &x, uint32_t at, uint32_t choices, uint32_t statements)
{
    // Shared by exception handlers and the WHEN branches of CASE. A handler may have several
    // choices joined by OR; a CASE branch passes a list of its one expression.
    const uint32_t n = x.at_token(D_ALTERN, at);
    x.set(n, AS_CHOIC, x.sequence(DS_CHOIC, choices));
    x.set(n, AS_STM, x.sequence(DS_STM, statements));
    return n;
}

// A condition clause of an IF; ELSE is one without a condition.
uint32_t condition(const B &x, uint32_t at, uint32_t test, uint32_t statements)
{
    // The test is 0 for ELSE, so its clause is known by a missing A_EXP_VO. CASE relies on the
    // same node for its own ELSE and changes its kind afterwards.
    const uint32_t n = x.at_token(D_COND_C, at);
    x.set(n, A_EXP_VO, test);
    x.set(n, AS_STM, x.sequence(DS_STM, statements));
    return n;
}

// Symbols count from 0 and include the words and punctuation of the rule: in "name: name T_DOT
// identifier" the selector is V(2). A change to a rule's text shifts these numbers, so its action
// must be changed along with it.
#define V(i) (x.v[i])
// The body is a single expression. Longer actions are lambdas called on the spot, and the
// parentheses around them are needed: commas inside braces alone would split the macro's
// arguments.
#define ACT(rule, body) {rule, []([[maybe_unused]] const B &x) -> uint32_t { return body; }}

// The order of the rows has no effect, as they are looked up by text; should two rows have the
// same text, the first would be bound. Rows that merely return V(0) for a rule of several symbols
// are needed too, as pxn_rules_without_action reports any such rule that has none. Rows that
// return 0 for a single word keep its token value from passing up as if it were a node or a flag.
const action actions[] = {
    ACT("compilation: unit", ([&] {
            const uint32_t root = x.at_node(D_COMP_U, V(0));
            x.set(root, A_UNIT_B, V(0));
            // The root is also left in the builder, so that it can be found there once the parse
            // is done.
            x.b.root = root;
            return root;
        }())),
    ACT("unit: block opt_semicolon", V(0)),
    ACT("unit: create_unit opt_semicolon", V(0)),
    ACT("unit: dml_statement opt_semicolon", V(0)),
    // A unit written without CREATE is the unit CREATE makes, as the first generation writes it.
    ACT("unit: subprogram_body opt_semicolon", V(0)),
    ACT("unit: package_spec opt_semicolon", V(0)),
    ACT("unit: package_body opt_semicolon", V(0)),
    ACT("opt_semicolon: T_SEMICOLON", 0u),
    ACT("create_unit: K_CREATE opt_or_replace subprogram_body", V(2)),
    ACT("create_unit: K_CREATE opt_or_replace package_spec", V(2)),
    ACT("create_unit: K_CREATE opt_or_replace package_body", V(2)),
    ACT("create_unit: K_CREATE K_TABLE name T_LPAREN columns T_RPAREN", ([&] {
            // The columns are the table node's own AS_LIST, with no sequence node between. The
            // table stands at the word TABLE and the Q_CREATE around it at CREATE.
            const uint32_t table = x.at_token(Q_TABLE, V(1));
            x.set_list(table, V(4));
            return x.created(V(0), V(2), table);
        }())),
    ACT("create_unit: K_CREATE opt_or_replace K_VIEW name opt_identifier_list K_AS query", ([&] {
            const uint32_t view = x.at_token(Q_VIEW, V(2));
            // Without the test, sequence would make an empty DS_ID; a view that names no columns
            // has no AS_ID instead.
            if (V(4))
                x.set(view, AS_ID, x.sequence(DS_ID, x.names_of(DI_VAR, V(4))));
            x.set(view, A_EXP, V(6));
            return x.created(V(0), V(3), view);
        }())),
    ACT("create_unit: K_CREATE K_SEQUENCE name", x.created(V(0), V(2), x.at_token(Q_SEQUE, V(1)))),
    ACT("create_unit: K_CREATE opt_or_replace K_SYNONYM name K_FOR name", ([&] {
            const uint32_t synonym = x.at_token(Q_SYNON, V(2));
            // The name after FOR, the object the synonym stands for, goes on the synonym node,
            // while the new name goes on the Q_CREATE.
            x.set(synonym, A_NAME, V(5));
            return x.created(V(0), V(3), synonym);
        }())),
    ACT("opt_or_replace: K_OR K_REPLACE", 0u),
    ACT("package_spec: K_PACKAGE name is_or_as declarations K_END opt_name", ([&] {
            const uint32_t n = x.at_token(D_P_DECL, V(0));
            x.set(n, A_ID, x.defining(DI_PACKA, V(1)));
            // The specification node stands at IS or AS and the package at its first word. The
            // name repeated after END is read by no action here.
            const uint32_t spec = x.at_token(D_P_SPEC, V(2));
            x.set(spec, AS_DECL1, x.sequence(DS_DECL, V(3)));
            x.set(n, A_PACKAG, spec);
            return n;
        }())),
    ACT("package_body: K_PACKAGE K_BODY name is_or_as declarations opt_initialization K_END opt_name", ([&] {
            const uint32_t n = x.at_token(D_P_BODY, V(0));
            x.set(n, A_ID, x.defining(DI_PACKA, V(2)));
            // The declarations belong inside the package's block, but the rule for the BEGIN part
            // cannot see them. So the block is either taken from that rule or made here, and then
            // given its DS_ITEM.
            uint32_t body = V(5);
            if (!body) {
                // A package body without a BEGIN part gets a block with no statements and no
                // handlers, standing at END for want of a better word. Readers thus find the same
                // three sequences in either case.
                body = x.at_token(D_BLOCK, V(6));
                x.set(body, AS_STM, x.sequence(DS_STM, x.list(0)));
                x.set(body, AS_ALTER, x.sequence(DS_ALTER, x.list(0)));
            }
            x.set(body, AS_ITEM, x.sequence(DS_ITEM, V(4)));
            x.set(n, A_BLOCK_, body);
            return n;
        }())),
    ACT("opt_initialization: K_BEGIN statements handlers", ([&] {
            // This block is unfinished: it has no AS_ITEM until package_body adds the
            // declarations.
            const uint32_t n = x.at_token(D_BLOCK, V(0));
            x.set(n, AS_STM, x.sequence(DS_STM, V(1)));
            x.set(n, AS_ALTER, x.sequence(DS_ALTER, V(2)));
            return n;
        }())),
    ACT("columns: column", x.list(V(0))),
    ACT("columns: columns T_COMMA column", x.push(V(0), V(2))),
    ACT("column: identifier type_mark opt_not_null", x.object(D_VAR, DI_VAR, V(0), x.not_null(V(1), V(2)), 0)),
    ACT("opt_identifier_list: T_LPAREN identifiers T_RPAREN", V(1)),
    ACT("identifiers: identifier", x.list(V(0))),
    ACT("identifiers: identifiers T_COMMA identifier", x.push(V(0), V(2))),
    ACT("subprogram_body: subprogram_spec is_or_as declarations K_BEGIN statements handlers K_END opt_name", ([&] {
            // The specification becomes the body in place: its designator and header stay.
            phd_copy_attrs(x.e(), &pl_diana, V(0), D_S_BODY);
            // The node keeps its number through the change of kind, so its designator and header
            // still point back at it. The block is made here, at the word BEGIN, and takes the
            // declarations that came before that word.
            x.set(V(0), A_BLOCK_, x.block(V(3), V(2), V(4), V(5)));
            return V(0);
        }())),
    ACT("subprogram_spec: K_PROCEDURE name opt_parameters", x.subprogram(DI_PROC, D_P_, V(0), V(1), V(2), 0)),
    ACT("subprogram_spec: K_FUNCTION name opt_parameters K_RETURN type_mark",
        x.subprogram(DI_FUNCT, D_F_, V(0), V(1), V(2), V(4))),
    ACT("opt_parameters: T_LPAREN parameters T_RPAREN", V(1)),
    ACT("parameters: parameter", x.list(V(0))),
    ACT("parameters: parameters T_COMMA parameter", x.push(V(0), V(2))),
    ACT("parameter: identifier mode type_mark opt_default", ([&] {
            // The row is the value of the mode rules: 0 for IN, 1 for OUT, 2 for IN OUT. An empty
            // rule gives 0 as well, so a parameter with no mode is read as IN. The first column is
            // the parameter's kind and the second its identifier's, so the mode is told by either
            // node.
            static const uint32_t kinds[3][2] = {{D_IN, DI_IN}, {D_OUT, DI_OUT}, {D_IN_OUT, DI_IN_OU}};
            const uint32_t *k = kinds[V(1)];
            const uint32_t n = x.at_token(k[0], V(0));
            x.set(n, AS_ID, x.sequence(DS_ID, x.list(x.named(k[1], V(0)))));
            x.set(n, A_NAME, V(2));
            x.set(n, A_EXP_VO, V(3));
            return n;
        }())),
    ACT("mode: K_IN", 0u),
    ACT("mode: K_OUT", 1u),
    ACT("mode: K_IN K_OUT", 2u),
    ACT("opt_default: T_ASSIGN expression", V(1)),
    ACT("opt_default: K_DEFAULT expression", V(1)),
    ACT("block: opt_label K_DECLARE declarations K_BEGIN statements handlers K_END opt_name",
        x.labelled(V(0), x.block(V(1), V(2), V(4), V(5)))),
    ACT("block: opt_label K_BEGIN statements handlers K_END opt_name", x.labelled(V(0), x.block(V(1), 0, V(2), V(3)))),
    ACT("labels: label", x.list(V(0))),
    ACT("labels: labels label", x.push(V(0), V(1))),
    ACT("label: T_LABEL_OPEN identifier T_LABEL_CLOSE", x.named(DI_LABEL, V(1))),
    ACT("declarations: declarations declaration", x.push(V(0), V(1))),
    ACT("declaration: identifier opt_constant type_mark opt_not_null opt_default T_SEMICOLON",
        V(1) ? x.object(D_CONSTA, DI_CONST, V(0), x.not_null(V(2), V(3)), V(4))
             : x.object(D_VAR, DI_VAR, V(0), x.not_null(V(2), V(3)), V(4))),
    ACT("declaration: identifier opt_constant type_mark K_RANGE simple_expression T_RANGE simple_expression "
        "opt_not_null opt_default T_SEMICOLON",
        V(1) ? x.object(D_CONSTA, DI_CONST, V(0), x.not_null(ranged(x, V(2), V(4), V(6)), V(7)), V(8))
             : x.object(D_VAR, DI_VAR, V(0), x.not_null(ranged(x, V(2), V(4), V(6)), V(7)), V(8))),
    ACT("declaration: identifier K_EXCEPTION T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(D_EXCEPT, V(0));
            x.set(n, AS_ID, x.sequence(DS_ID, x.list(x.named(DI_EXCEP, V(0)))));
            return n;
        }())),
    ACT("declaration: K_TYPE identifier K_IS type_definition T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(D_TYPE, V(0));
            x.set(n, A_ID, x.named(DI_TYPE, V(1)));
            x.set(n, A_TYPE_S, V(3));
            return n;
        }())),
    ACT("declaration: K_SUBTYPE identifier K_IS type_mark opt_not_null T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(D_SUBTYP, V(0));
            x.set(n, A_ID, x.named(DI_SUBTY, V(1)));
            // The subtype's mark is under A_CONSTD, whereas a full type has its definition under
            // A_TYPE_S.
            x.set(n, A_CONSTD, x.not_null(V(3), V(4)));
            return n;
        }())),
    ACT("declaration: K_SUBTYPE identifier K_IS type_mark K_RANGE simple_expression T_RANGE simple_expression "
        "opt_not_null T_SEMICOLON",
        ([&] {
            const uint32_t n = x.at_token(D_SUBTYP, V(0));
            x.set(n, A_ID, x.named(DI_SUBTY, V(1)));
            // The innermost step must come first: ranged makes sure there is a D_CONSTR, and
            // not_null then sets its flag on that node.
            x.set(n, A_CONSTD, x.not_null(ranged(x, V(3), V(5), V(7)), V(8)));
            return n;
        }())),
    ACT("declaration: K_CURSOR identifier opt_parameters K_IS query T_SEMICOLON",
        x.cursor(Q_C_BODY, V(0), V(1), V(2), 0, V(4))),
    ACT("declaration: K_CURSOR identifier opt_parameters K_RETURN type_mark K_IS query T_SEMICOLON",
        x.cursor(Q_C_BODY, V(0), V(1), V(2), V(4), V(6))),
    ACT("declaration: K_CURSOR identifier opt_parameters K_RETURN type_mark T_SEMICOLON",
        x.cursor(Q_C_DECL, V(0), V(1), V(2), V(4), 0)),
    ACT("declaration: K_PRAGMA identifier opt_arguments T_SEMICOLON", pragma(x, V(0), V(1), V(2))),
    ACT("declaration: subprogram_spec T_SEMICOLON", V(0)),
    ACT("declaration: subprogram_body T_SEMICOLON", V(0)),
    ACT("opt_constant: K_CONSTANT", 1u),
    // NULL alone says what no constraint says: the value may be null.
    ACT("opt_not_null: K_NULL", 0u),
    ACT("opt_not_null: K_NOT K_NULL", 1u),
    ACT("opt_return: K_RETURN type_mark", V(1)),
    ACT("type_definition: K_TABLE K_OF type_mark opt_not_null K_INDEX K_BY type_mark", ([&] {
            const uint32_t n = x.at_token(D_ARRAY, V(0));
            // NOT NULL is said of the elements, so it goes with the mark after OF. The mark after
            // BY is the key's type, under A_CONSTD.
            x.set(n, A_NAME, x.not_null(V(2), V(3)));
            x.set(n, A_CONSTD, V(6));
            return n;
        }())),
    ACT("type_definition: K_RECORD T_LPAREN fields T_RPAREN", ([&] {
            const uint32_t n = x.at_token(D_RECORD, V(0));
            // The fields are the record's own AS_LIST. Each is a D_VAR, as a declared variable is,
            // and is told from one by the kind of its identifier, DI_COMP_.
            x.set_list(n, V(2));
            return n;
        }())),
    ACT("type_definition: K_REF K_CURSOR opt_return", ([&] {
            // The same kind as a cursor's header, with the result type in the same attribute.
            // Without RETURN the attribute stays unset.
            const uint32_t n = x.at_token(Q_CURSOR, V(0));
            x.set(n, A_NAME_V, V(2));
            return n;
        }())),
    ACT("type_definition: T_LPAREN identifiers T_RPAREN", ([&] {
            const uint32_t n = x.at_token(DS_ENUM_, V(0));
            // The enumeration node is the list itself: the literals become DI_ENUM nodes in
            // written order and hang directly from it.
            x.set_list(n, x.names_of(DI_ENUM, V(1)));
            return n;
        }())),
    ACT("type_definition: K_RANGE simple_expression T_RANGE simple_expression", ([&] {
            const uint32_t n = x.at_token(D_INTEGE, V(0));
            // The type stands at the word RANGE, while the range below it stands at its lower
            // bound.
            x.set(n, A_RANGE, range_of(x, V(1), V(3)));
            return n;
        }())),
    ACT("type_definition: type_mark", ([&] {
            // The words of the database's own types define those types; any other mark is a
            // subtype indication.
            if (trekin(x.e(), V(0)) != DI_U_NAM)
                return V(0);
            // A bare name alone comes this far: number(5) is a D_CONSTR and emp.sal%type a
            // D_ATTRIB, and both were returned above as they are.
            const char *word = ptg_tx(x.e(), &pl_diana, V(0), L_SYMREP);
            static const struct {
                const char *word;
                uint32_t kind;
            } database_types[] = {{"CHAR", Q_CHAR}, {"DATE", Q_DATE}, {"NUMBER", Q_NUMBER}};
            // Case does not count, so Number matches NUMBER. The node that replaces the name has
            // its place but no text, and the name itself is left out of the tree. A name not in
            // the table stays a name.
            for (const auto &d : database_types)
                if (word && strcasecmp(word, d.word) == 0)
                    return x.at_node(d.kind, V(0));
            return V(0);
        }())),
    ACT("fields: field", x.list(V(0))),
    ACT("fields: fields T_COMMA field", x.push(V(0), V(2))),
    ACT("field: identifier type_mark opt_not_null opt_default",
        x.object(D_VAR, DI_COMP_, V(0), x.not_null(V(1), V(2)), V(3))),
    ACT("type_mark: name opt_constraint", ([&] {
            // Without a constraint the name itself is the type mark. A mark can therefore be a
            // plain, dotted or linked name, an attribute or a D_CONSTR, which is why ranged and
            // not_null ask for its kind.
            if (!V(1))
                return V(0);
            place_like(x, V(1), V(0));
            x.set(V(1), A_NAME, V(0));
            return V(1);
        }())),
    // LONG RAW, two words, is the one name STANDARD declares it by.
    ACT("type_mark: name K_RAW", ([&] {
            if (trekin(x.e(), V(0)) != DI_U_NAM)
                return V(0);
            // A new node gets the joined text and the first word's place; the name that was parsed
            // is left unchanged.
            const uint32_t n = x.at_node(DI_U_NAM, V(0));
            const char *symbol = ptg_tx(x.e(), &pl_diana, V(0), L_SYMREP);
            // The first word keeps its spelling and the second is fixed, so long raw gives the
            // text "long RAW".
            x.set_text(n, L_SYMREP, std::string(symbol ? symbol : "") + " RAW");
            return n;
        }())),
    ACT("type_mark: name T_PERCENT K_TYPE", attribute(x, V(0), V(2))),
    ACT("type_mark: name T_PERCENT K_ROWTYPE", attribute(x, V(0), V(2))),
    ACT("opt_constraint: T_LPAREN T_INTEGER T_RPAREN", ([&] {
            // The constraint is incomplete here: it has no A_NAME and stands at its parenthesis
            // until the type_mark rule gives it both the name and the name's place.
            const uint32_t n = x.at_token(D_CONSTR, V(0));
            x.set(n, A_CONSTT, x.numeral(V(1)));
            return n;
        }())),
    ACT("opt_constraint: T_LPAREN T_INTEGER T_COMMA T_INTEGER T_RPAREN", ([&] {
            const uint32_t n = x.at_token(D_CONSTR, V(0));
            x.set(n, A_CONSTT, x.numeral(V(1)));
            // The first number is in A_CONSTT and the second in A_EXP2: number(7, 2) has 7 and 2
            // there. A constraint of one number has no A_EXP2.
            x.set(n, A_EXP2, x.numeral(V(3)));
            return n;
        }())),
    ACT("opt_constraint: T_LPAREN T_INTEGER T_COMMA T_MINUS T_INTEGER T_RPAREN", ([&] {
            // A negative scale is one literal, at its sign.
            const uint32_t n = x.at_token(D_CONSTR, V(0));
            x.set(n, A_CONSTT, x.numeral(V(1)));
            const uint32_t scale = x.at_token(D_NUMERI, V(3));
            // The sign and the digits are joined as texts, so number(5, - 2) gives "-2" even with
            // a blank between them. An expression's minus becomes a call instead, which a scale
            // must not be.
            x.set_text(scale, L_NUMREP, "-" + x.text(V(4)));
            x.set(n, A_EXP2, scale);
            return n;
        }())),
    ACT("name: identifier", x.named(DI_U_NAM, V(0))),
    ACT("name: name T_DOT identifier", selected(x, V(0), V(2))),
    ACT("name: name T_AT identifier", x.link(V(0), V(2))),
    ACT("handlers: K_EXCEPTION handler_list", V(1)),
    ACT("handler_list: handler", x.list(V(0))),
    ACT("handler_list: handler_list handler", x.push(V(0), V(1))),
    ACT("handler: K_WHEN choices K_THEN statements", alternative(x, V(0), V(1), V(3))),
    ACT("choices: choice", x.list(V(0))),
    ACT("choices: choices K_OR choice", x.push(V(0), V(2))),
    ACT("choice: K_OTHERS", x.at_token(D_OTHERS, V(0))),
    ACT("statements: statement", x.list(V(0))),
    ACT("statements: statements statement", x.push(V(0), V(1))),
    ACT("statement: labels unlabelled_statement", x.labelled(V(0), V(1))),
    ACT("unlabelled_statement: K_PRAGMA identifier opt_arguments T_SEMICOLON", pragma(x, V(0), V(1), V(2))),
    ACT("unlabelled_statement: K_NULL T_SEMICOLON", x.at_token(D_NULL_S, V(0))),
    ACT("unlabelled_statement: target T_ASSIGN expression T_SEMICOLON", ([&] {
            const uint32_t n = x.at_node(D_ASSIGN, V(0));
            x.set(n, A_NAME, V(0));
            x.set(n, A_EXP, V(2));
            return n;
        }())),
    ACT("unlabelled_statement: target T_SEMICOLON", ([&] {
            // A name applied to arguments is a procedure call with them; a bare name one without.
            if (trekin(x.e(), V(0)) == D_APPLY) {
                // Only the kind changes. The name and the DS_P_ASS that the D_APPLY already has
                // are the attributes a procedure call needs, the same two that the bare name is
                // given below.
                phd_copy_attrs(x.e(), &pl_diana, V(0), D_P_CALL);
                return V(0);
            }
            const uint32_t n = x.at_node(D_P_CALL, V(0));
            x.set(n, A_NAME, V(0));
            x.set(n, AS_P_ASS, x.sequence(DS_P_ASS, x.list(0)));
            return n;
        }())),
    ACT("unlabelled_statement: K_IF expression K_THEN statements elsifs opt_else K_END K_IF T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(D_IF, V(0));
            // The IF node is a list of condition clauses: the IF's own first, then those of ELSIF,
            // then ELSE. With two ELSIFs and an ELSE it has four elements.
            uint32_t clauses = x.list(condition(x, V(0), V(1), V(3)));
            // A list grows at its newest end alone, so the IF's clause cannot be put before a
            // finished ELSIF list. The clauses are pushed again behind it, one by one, in written
            // order.
            for (uint32_t c : x.elements(V(4)))
                clauses = x.push(clauses, c);
            // Without an ELSE the value is 0, and push leaves the list as it is.
            clauses = x.push(clauses, V(5));
            x.set_list(n, clauses);
            return n;
        }())),
    ACT("unlabelled_statement: loop_head K_LOOP statements K_END K_LOOP opt_name T_SEMICOLON", ([&] {
            // A loop with a head stands at its WHILE or FOR. A plain loop has none, so it stands
            // at LOOP and has no A_ITERAT, which is how the two are told apart.
            const uint32_t n = V(0) ? x.at_node(D_LOOP, V(0)) : x.at_token(D_LOOP, V(1));
            x.set(n, A_ITERAT, V(0));
            x.set(n, AS_STM, x.sequence(DS_STM, V(2)));
            return n;
        }())),
    ACT("unlabelled_statement: K_EXIT opt_name opt_when T_SEMICOLON", ([&] {
            // The optional name arrives as a token and not as a node, so it is tested first: named
            // would make an empty name for a missing one. The condition after WHEN is a node and
            // may be passed on as 0.
            const uint32_t n = x.at_token(D_EXIT, V(0));
            if (V(1))
                x.set(n, A_NAME_V, x.named(DI_U_NAM, V(1)));
            x.set(n, A_EXP_VO, V(2));
            return n;
        }())),
    ACT("unlabelled_statement: K_RETURN opt_expression T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(D_RETURN, V(0));
            x.set(n, A_EXP_VO, V(1));
            return n;
        }())),
    ACT("unlabelled_statement: K_RAISE opt_raised T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(D_RAISE, V(0));
            x.set(n, A_NAME_V, V(1));
            return n;
        }())),
    ACT("unlabelled_statement: K_GOTO identifier T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(D_GOTO, V(0));
            x.set(n, A_NAME, x.named(DI_U_NAM, V(1)));
            return n;
        }())),
    ACT("unlabelled_statement: K_OPEN name opt_arguments T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(Q_OPEN_S, V(0));
            x.set(n, A_NAME, V(1));
            // An OPEN with or without actuals has a DS_P_ASS here, while OPEN ... FOR has a
            // Q_SQL_ST in the same attribute. A reader has to look at the kind before it reads
            // either.
            x.set(n, AS_P_ASS, x.sequence(DS_P_ASS, V(2)));
            return n;
        }())),
    ACT("unlabelled_statement: K_OPEN name K_FOR query T_SEMICOLON", ([&] {
            // OPEN ... FOR: the query, as a statement of its own, where the actuals stand.
            const uint32_t n = x.at_token(Q_OPEN_S, V(0));
            x.set(n, A_NAME, V(1));
            x.set(n, AS_P_ASS, x.sql(V(3)));
            return n;
        }())),
    // A host's cursor variable is opened, fetched and closed by its bind.
    ACT("unlabelled_statement: K_OPEN T_BIND K_FOR query T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(Q_OPEN_S, V(0));
            x.set(n, A_NAME, x.named(Q_BIND, V(1)));
            x.set(n, AS_P_ASS, x.sql(V(3)));
            return n;
        }())),
    ACT("unlabelled_statement: K_FETCH T_BIND K_INTO targets T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(Q_FETCH_, V(0));
            // FETCH and CLOSE keep their cursor under A_ID, but OPEN keeps it under A_NAME. This
            // holds for a named cursor and for a bind alike.
            x.set(n, A_ID, x.named(Q_BIND, V(1)));
            x.set(n, AS_INTO_, x.sequence(DS_NAME, V(3)));
            return n;
        }())),
    ACT("unlabelled_statement: K_CLOSE T_BIND T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(Q_CLOSE_, V(0));
            x.set(n, A_ID, x.named(Q_BIND, V(1)));
            return n;
        }())),
    ACT("unlabelled_statement: K_FETCH name K_INTO targets T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(Q_FETCH_, V(0));
            x.set(n, A_ID, V(1));
            x.set(n, AS_INTO_, x.sequence(DS_NAME, V(3)));
            return n;
        }())),
    ACT("unlabelled_statement: K_CLOSE name T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(Q_CLOSE_, V(0));
            x.set(n, A_ID, V(1));
            return n;
        }())),
    ACT("unlabelled_statement: K_CASE opt_expression case_alternatives opt_else K_END K_CASE T_SEMICOLON", ([&] {
            const uint32_t n = x.at_token(D_CASE, V(0));
            // A CASE with no expression after the word, whose branches are conditions, leaves
            // A_EXP unset.
            x.set(n, A_EXP, V(1));
            uint32_t alternatives = V(2);
            if (V(3)) {
                // ELSE is the alternative of the other choices.
                phd_copy_attrs(x.e(), &pl_diana, V(3), D_ALTERN);
                // The ELSE came as a condition clause with its statements and no test. As an
                // alternative it lacks nothing but a choice, so it gets a D_OTHERS at the place of
                // the ELSE.
                x.set(V(3), AS_CHOIC, x.sequence(DS_CHOIC, x.list(x.at_node(D_OTHERS, V(3)))));
                // It goes last, behind the WHEN branches, so a reader who takes the alternatives
                // in order reaches it when no other fits.
                alternatives = x.push(alternatives, V(3));
            }
            x.set(n, AS_ALTER, x.sequence(DS_ALTER, alternatives));
            return n;
        }())),
    ACT("unlabelled_statement: sql_statement T_SEMICOLON", V(0)),
    ACT("unlabelled_statement: K_DECLARE declarations K_BEGIN statements handlers K_END opt_name T_SEMICOLON",
        x.block(V(0), V(1), V(3), V(4))),
    ACT("unlabelled_statement: K_BEGIN statements handlers K_END opt_name T_SEMICOLON", x.block(V(0), 0, V(1), V(2))),
    ACT("case_alternatives: case_alternative", x.list(V(0))),
    ACT("case_alternatives: case_alternatives case_alternative", x.push(V(0), V(1))),
    ACT("case_alternative: K_WHEN expression K_THEN statements", alternative(x, V(0), x.list(V(1)), V(3))),
    ACT("opt_work: K_WORK", 0u),
    ACT("targets: target", x.list(V(0))),
    ACT("targets: targets T_COMMA target", x.push(V(0), V(2))),
    ACT("target: T_BIND", x.named(Q_BIND, V(0))),
    // An element of a host array, by its key.
    ACT("target: T_BIND T_LPAREN expression T_RPAREN", ([&] {
            // The bind takes the place a name has in an applied name, and the key that of its
            // argument, so the tree is the one name_expression makes for t(i).
            const uint32_t bind = x.named(Q_BIND, V(0));
            const uint32_t n = x.at_node(D_APPLY, bind);
            x.set(n, A_NAME, bind);
            x.set(n, AS_P_ASS, x.sequence(DS_P_ASS, x.list(V(2))));
            return n;
        }())),
    ACT("elsifs: elsifs K_ELSIF expression K_THEN statements", x.push(V(0), condition(x, V(1), V(2), V(4)))),
    ACT("opt_else: K_ELSE statements", condition(x, V(0), 0, V(1))),
    ACT("loop_head: K_WHILE expression", ([&] {
            const uint32_t n = x.at_token(D_WHILE, V(0));
            x.set(n, A_EXP, V(1));
            return n;
        }())),
    ACT("loop_head: K_FOR identifier K_IN simple_expression T_RANGE simple_expression",
        x.loop_range(D_FOR, V(0), V(1), V(3), V(5))),
    ACT("loop_head: K_FOR identifier K_IN K_REVERSE simple_expression T_RANGE simple_expression",
        x.loop_range(D_REVERS, V(0), V(1), V(4), V(6))),
    ACT("loop_head: K_FOR identifier K_IN name_expression", x.cursor_loop(V(0), V(1), V(3))),
    ACT("loop_head: K_FOR identifier K_IN T_LPAREN query_expression T_RPAREN",
        x.cursor_loop(V(0), V(1), x.query(V(4), 0, 0))),
    ACT("loop_head: K_FOR identifier K_IN T_LPAREN query_expression order_clause opt_for_update T_RPAREN",
        x.cursor_loop(V(0), V(1), x.query(V(4), V(5), V(6)))),
    ACT("loop_head: K_FOR identifier K_IN T_LPAREN query_expression for_update T_RPAREN",
        x.cursor_loop(V(0), V(1), x.query(V(4), 0, V(5)))),
    ACT("opt_when: K_WHEN expression", V(1)),
    ACT("dml_statement: query", x.sql(V(0))),
    ACT("dml_statement: K_INSERT K_INTO name K_VALUES T_LPAREN select_items T_RPAREN", ([&] {
            const uint32_t n = x.insert(V(0), V(2), 0);
            x.set(n, AS_EXP, x.sequence(DS_EXP, V(5)));
            return x.sql(n);
        }())),
    // A column may be named through its table (t.a), as the first generation's grammar names it.
    ACT("dml_statement: K_INSERT K_INTO name T_LPAREN column_names T_RPAREN K_VALUES T_LPAREN select_items T_RPAREN",
        ([&] {
            const uint32_t n = x.insert(V(0), V(2), V(4));
            x.set(n, AS_EXP, x.sequence(DS_EXP, V(8)));
            return x.sql(n);
        }())),
    ACT("column_names: column_name", x.list(V(0))),
    ACT("column_names: column_names T_COMMA column_name", x.push(V(0), V(2))),
    ACT("column_name: identifier", x.named(DI_U_NAM, V(0))),
    ACT("column_name: column_name T_DOT identifier", selected(x, V(0), V(2))),
    // A query may start with a parenthesis: the column list is told from it by its first word.
    ACT("dml_statement: K_INSERT K_INTO name query", ([&] {
            const uint32_t n = x.insert(V(0), V(2), 0);
            x.set(n, A_EXP, V(3));
            return x.sql(n);
        }())),
    ACT("dml_statement: K_INSERT K_INTO name T_LPAREN column_names T_RPAREN query", ([&] {
            const uint32_t n = x.insert(V(0), V(2), V(4));
            x.set(n, A_EXP, V(6));
            return x.sql(n);
        }())),
    // The query of an INSERT may stand in parentheses, as one after a set operator may.
    ACT("dml_statement: K_INSERT K_INTO name T_LPAREN query_expression T_RPAREN", ([&] {
            const uint32_t n = x.insert(V(0), V(2), 0);
            // The parentheses leave no mark: query wraps the expression in a Q_SELECT, with no
            // order and no FOR UPDATE, so A_EXP has the kind it has for a query without them.
            x.set(n, A_EXP, x.query(V(4), 0, 0));
            return x.sql(n);
        }())),
    ACT("dml_statement: K_UPDATE name K_SET set_clauses opt_where", ([&] {
            const uint32_t n = x.at_token(Q_UPDATE, V(0));
            x.set(n, A_NAME, V(1));
            // DS_UPDNW is also the kind of a FOR UPDATE with NOWAIT. The attribute tells them
            // apart: AS_SET_C here, AS_NAME on a query.
            x.set(n, AS_SET_C, x.sequence(DS_UPDNW, V(3)));
            x.set(n, A_EXP_VO, V(4));
            return x.sql(n);
        }())),
    ACT("dml_statement: K_DELETE opt_from name opt_where", ([&] {
            const uint32_t n = x.at_token(Q_DELETE, V(0));
            x.set(n, A_NAME, V(2));
            // The condition may be an expression or, for WHERE CURRENT OF, a Q_CURREN. Without
            // WHERE the attribute is unset, and the statement is about all rows.
            x.set(n, A_EXP_VO, V(3));
            return x.sql(n);
        }())),
    ACT("sql_statement: K_COMMIT opt_work", x.sql(x.at_token(Q_COMMIT, V(0)))),
    ACT("sql_statement: K_ROLLBACK opt_work", x.sql(x.at_token(Q_RLLBCK, V(0)))),
    // The connection is the host's: RELEASE leaves it to the host and rolls back alone.
    ACT("sql_statement: K_ROLLBACK opt_work K_RELEASE", x.sql(x.at_token(Q_RLLBCK, V(0)))),
    ACT("sql_statement: K_ROLLBACK opt_work K_TO identifier", ([&] {
            // Two kinds with similar names are in use: Q_RLLBCK for a rollback of the whole
            // transaction, and Q_ROLLBA for one to a savepoint, with the savepoint's name under
            // A_ID.
            const uint32_t n = x.at_token(Q_ROLLBA, V(0));
            x.set(n, A_ID, x.named(DI_U_NAM, V(3)));
            return x.sql(n);
        }())),
    ACT("sql_statement: K_ROLLBACK opt_work K_TO K_SAVEPOINT identifier", ([&] {
            const uint32_t n = x.at_token(Q_ROLLBA, V(0));
            // The word SAVEPOINT is optional and leaves no trace in the tree; it moves the name
            // from V(3) to V(4).
            x.set(n, A_ID, x.named(DI_U_NAM, V(4)));
            return x.sql(n);
        }())),
    // The SQL text builder's codes of the transaction statements: 2 READ ONLY, 3 READ WRITE.
    ACT("sql_statement: K_SET K_TRANSACTION K_READ K_ONLY", ([&] {
            const uint32_t n = x.at_token(Q_GENSQL, V(0));
            pip_store_u4(x.e(), &pl_diana, n, L_DEFAUL, 2);
            return x.sql(n);
        }())),
    ACT("sql_statement: K_SET K_TRANSACTION K_READ K_WRITE", ([&] {
            const uint32_t n = x.at_token(Q_GENSQL, V(0));
            pip_store_u4(x.e(), &pl_diana, n, L_DEFAUL, 3);
            return x.sql(n);
        }())),
    ACT("sql_statement: K_SAVEPOINT identifier", ([&] {
            const uint32_t n = x.at_token(Q_SAVEPO, V(0));
            x.set(n, A_ID, x.named(DI_U_NAM, V(1)));
            return x.sql(n);
        }())),
    ACT("opt_from: K_FROM", 0u),
    ACT("set_clauses: set_clause", x.list(V(0))),
    ACT("set_clauses: set_clauses T_COMMA set_clause", x.push(V(0), V(2))),
    ACT("set_clause: name T_EQ expression", ([&] {
            const uint32_t n = x.at_node(Q_SET_CL, V(0));
            x.set(n, A_NAME, V(0));
            x.set(n, A_EXP, V(2));
            return n;
        }())),
    ACT("set_clause: T_LPAREN identifiers T_RPAREN T_EQ T_LPAREN query_expression T_RPAREN", ([&] {
            // The columns as one parenthesised list, set from the subquery's row.
            const uint32_t columns = x.at_token(D_AGGREG, V(0));
            x.set_list(columns, x.names_of(DI_U_NAM, V(1)));
            const uint32_t n = x.at_node(Q_SET_CL, columns);
            x.set(n, A_NAME, columns);
            x.set(n, A_EXP, x.subquery(V(4), V(5)));
            return n;
        }())),
    ACT("sql_statement: K_LOCK K_TABLE from_items K_IN lock_words", ([&] {
            const uint32_t n = x.at_token(Q_LOCK_T, V(0));
            x.set(n, AS_NAME, x.sequence(DS_NAME, V(2)));
            std::string mode;
            // The list holds tokens, not nodes, so the words are read by text. They are joined
            // with one blank each, in the source's case: share and update give "share update"
            // however they were spaced or broken over lines.
            for (uint32_t t : x.elements(V(4)))
                mode += (mode.empty() ? "" : " ") + x.text(t);
            x.set_text(n, L_SYMREP, mode);
            return x.sql(n);
        }())),
    ACT("lock_words: identifier", x.list(V(0))),
    ACT("lock_words: lock_words identifier", x.push(V(0), V(1))),
    // UPDATE is a reserved word, but a lock mode's too (SHARE UPDATE).
    ACT("lock_words: lock_words K_UPDATE", x.push(V(0), V(1))),
    ACT("query: query_expression opt_order opt_for_update", x.query(V(0), V(1), V(2))),
    ACT("query_expression: query_expression set_operator select_core", ([&] {
            const uint32_t n = x.at_node(Q_BINARY, V(0));
            x.set(n, A_EXP1, V(0));
            x.set(n, A_EXP2, V(2));
            // The operator is a small code from the set_operator rules, not a token, so there is
            // no node and no place for it.
            pip_store_u4(x.e(), &pl_diana, n, L_DEFAUL, V(1));
            return n;
        }())),
    // A parenthesised right operand is its query: the tree's shape keeps the grouping.
    ACT("query_expression: query_expression set_operator T_LPAREN query_expression T_RPAREN", ([&] {
            const uint32_t n = x.at_node(Q_BINARY, V(0));
            x.set(n, A_EXP1, V(0));
            // For a minus (b union c) the right operand is the Q_BINARY of b and c. Without the
            // parentheses a minus b would be the left operand and c the right one.
            x.set(n, A_EXP2, V(3));
            pip_store_u4(x.e(), &pl_diana, n, L_DEFAUL, V(1));
            return n;
        }())),
    // Set operators group from the left, so a parenthesised left operand is its query as it
    // stands.
    ACT("query_expression: T_LPAREN query_expression T_RPAREN set_operator select_core", ([&] {
            // The node stands at the SELECT inside the parentheses and not at the parenthesis,
            // since the expression is what at_node is given.
            const uint32_t n = x.at_node(Q_BINARY, V(1));
            x.set(n, A_EXP1, V(1));
            x.set(n, A_EXP2, V(4));
            pip_store_u4(x.e(), &pl_diana, n, L_DEFAUL, V(3));
            return n;
        }())),
    ACT("query_expression: T_LPAREN query_expression T_RPAREN set_operator T_LPAREN query_expression T_RPAREN",
        ([&] {
            const uint32_t n = x.at_node(Q_BINARY, V(1));
            x.set(n, A_EXP1, V(1));
            x.set(n, A_EXP2, V(5));
            pip_store_u4(x.e(), &pl_diana, n, L_DEFAUL, V(3));
            return n;
        }())),
    // The codes the SQL text builder reads back: UNION 1, INTERSECT 2, MINUS 3, UNION ALL 4.
    ACT("set_operator: K_UNION", 1u),
    ACT("set_operator: K_UNION K_ALL", 4u),
    ACT("set_operator: K_INTERSECT", 2u),
    ACT("set_operator: K_MINUS", 3u),
    ACT("select_core: K_SELECT opt_distinct select_list opt_into K_FROM from_items table_clauses", ([&] {
            const uint32_t select = x.at_token(Q_EXPR_S, V(0));
            x.set(select, AS_EXP, x.sequence(DS_EXP, V(2)));
            // The table expression: its clauses made it already when there are any.
            const uint32_t from = V(6) ? V(6) : x.node(Q_TBL_EX);
            const ph1_token *t = x.token(V(4));
            // The clauses made this node before the FROM word was in reach of any action, so it
            // gets its place now, whether it is theirs or new. A SELECT without clauses thus has a
            // table expression too, with AS_FROM alone.
            x.place(from, t ? t->line : 0, t ? t->column : 0);
            x.set(from, AS_FROM, x.sequence(DS_NAME, V(5)));
            x.set(select, A_EXP, from);
            // The INTO list belongs on the Q_SELECT, which is made later, in query. Until then it
            // is kept under this node's number, and query finds it by walking down to the first
            // SELECT.
            if (V(3))
                x.b.into_of[select] = V(3);
            return select;
        }())),
    ACT("opt_distinct: K_DISTINCT", 0u),
    ACT("opt_distinct: K_ALL", 0u),
    ACT("from_items: from_item", x.list(V(0))),
    ACT("from_items: from_items T_COMMA from_item", x.push(V(0), V(2))),
    ACT("from_item: name identifier", x.alias(V(0), V(1))),
    // WHERE, CONNECT BY [START WITH], GROUP BY and HAVING come in any order, each once: the
    // grammar spells each set of clauses still open as a nonterminal of its own (the letters
    // after table_clauses name the clauses taken), so one action serves a clause in every set.
    // The last clause makes the table expression, each before it fills its own attribute.
    ACT("table_clauses: where_clause table_clauses", x.filtered(V(1), V(0))),
    ACT("table_clauses: where_clause", x.filtered(0, V(0))),
    ACT("table_clauses: connect_clause table_clauses", x.connected(V(1), V(0))),
    ACT("table_clauses: connect_clause", x.connected(0, V(0))),
    ACT("table_clauses: group_by_clause table_clauses", x.grouped(V(1), V(0))),
    ACT("table_clauses: group_by_clause", x.grouped(0, V(0))),
    // HAVING without GROUP BY: the whole of the rows is the one group.
    ACT("table_clauses: having_clause table_clauses", x.having(V(1), V(0))),
    ACT("table_clauses: having_clause", x.having(0, V(0))),
    ACT("group_by_clause: K_GROUP K_BY select_items", V(2)),
    ACT("having_clause: K_HAVING expression", V(1)),
    ACT("connect_clause: K_CONNECT K_BY expression", connect_by(x, V(0), V(2), 0)),
    ACT("connect_clause: K_CONNECT K_BY expression K_START K_WITH expression", connect_by(x, V(0), V(2), V(5))),
    ACT("order_clause: K_ORDER K_BY order_items", V(2)),
    ACT("order_items: order_item", x.list(V(0))),
    ACT("order_items: order_items T_COMMA order_item", x.push(V(0), V(2))),
    ACT("order_item: expression", x.order(V(0), 0)),
    ACT("order_item: expression K_ASC", x.order(V(0), 0)),
    ACT("order_item: expression K_DESC", x.order(V(0), 1)),
    ACT("for_update: K_FOR K_UPDATE", x.at_token(DS_FORUP, V(0))),
    ACT("for_update: K_FOR K_UPDATE K_OF select_items", ([&] {
            // NOWAIT is told by the kind alone: DS_FORUP without it, DS_UPDNW with it. The columns
            // after OF are the node's AS_LIST, and without OF no list is stored.
            const uint32_t n = x.at_token(DS_FORUP, V(0));
            x.set_list(n, V(3));
            return n;
        }())),
    ACT("for_update: K_FOR K_UPDATE K_NOWAIT", x.at_token(DS_UPDNW, V(0))),
    ACT("for_update: K_FOR K_UPDATE K_OF select_items K_NOWAIT", ([&] {
            const uint32_t n = x.at_token(DS_UPDNW, V(0));
            x.set_list(n, V(3));
            return n;
        }())),
    ACT("select_list: T_STAR", x.list(x.at_token(D_ALL, V(0)))),
    ACT("selected_items: selected_item", x.list(V(0))),
    ACT("selected_items: selected_items T_COMMA selected_item", x.push(V(0), V(2))),
    ACT("selected_item: expression identifier", x.alias(V(0), V(1))),
    ACT("selected_item: expression K_AS identifier", x.alias(V(0), V(2))),
    ACT("selected_item: name_expression T_DOT T_STAR", ([&] {
            // A table's or alias's every column: the star stands where a column's name would.
            const uint32_t n = x.at_node(D_S_ED, V(0));
            x.set(n, A_NAME, V(0));
            x.set(n, A_D_CHAR, x.at_token(D_ALL, V(2)));
            return n;
        }())),
    ACT("select_items: expression", x.list(V(0))),
    ACT("select_items: select_items T_COMMA expression", x.push(V(0), V(2))),
    ACT("opt_into: K_INTO targets", V(1)),
    ACT("opt_where: where_clause", V(0)),
    ACT("where_clause: K_WHERE expression", V(1)),
    ACT("where_clause: K_WHERE K_CURRENT K_OF name", ([&] {
            // Returned where a condition would be, so UPDATE and DELETE store it like one. It
            // stands at CURRENT, one word after WHERE.
            const uint32_t n = x.at_token(Q_CURREN, V(1));
            x.set(n, A_NAME, V(3));
            return n;
        }())),
    ACT("opt_arguments: T_LPAREN arguments T_RPAREN", V(1)),
    ACT("arguments: argument", x.list(V(0))),
    ACT("arguments: arguments T_COMMA argument", x.push(V(0), V(2))),
    ACT("argument: T_STAR", x.at_token(D_ALL, V(0))),
    ACT("argument: identifier T_ARROW expression", ([&] {
            // A named argument stands in the same list as those given by position and is known by
            // its kind. Both it and the name under A_D_ stand at the formal's name.
            const uint32_t n = x.at_token(D_ASSOC, V(0));
            x.set(n, A_D_, x.named(DI_U_NAM, V(0)));
            x.set(n, A_ACTUAL, V(2));
            return n;
        }())),
    ACT("expression: expression K_OR conjunction", x.logical(D_OR_ELS, V(1), V(0), V(2))),
    ACT("conjunction: conjunction K_AND negation", x.logical(D_AND_TH, V(1), V(0), V(2))),
    ACT("negation: K_NOT negation", x.prefix_call("NOT", V(0), V(1))),
    ACT("relation: simple_expression relational_operator simple_expression",
        x.call(nullptr, V(1), V(0), V(2))),
    // A quantified comparison is STANDARD's operator of its comparison and word ("<=ANY"), a
    // not-equal written any way being "!=".
    ACT("relation: simple_expression relational_operator K_ANY T_LPAREN query_expression T_RPAREN",
        x.call(quantified(x, V(1), "ANY").c_str(), V(1), V(0), x.subquery(V(3), V(4)))),
    ACT("relation: simple_expression relational_operator K_ALL T_LPAREN query_expression T_RPAREN",
        x.call(quantified(x, V(1), "ALL").c_str(), V(1), V(0), x.subquery(V(3), V(4)))),
    ACT("relation: simple_expression relational_operator K_SOME T_LPAREN query_expression T_RPAREN",
        x.call(quantified(x, V(1), "SOME").c_str(), V(1), V(0), x.subquery(V(3), V(4)))),
    // Against a list of values, the list is the operator's second actual, as IN's list is.
    ACT("relation: simple_expression relational_operator K_ANY T_LPAREN select_items T_RPAREN",
        x.call(quantified(x, V(1), "ANY").c_str(), V(1), V(0), x.sequence(DS_EXP, V(4)))),
    ACT("relation: simple_expression relational_operator K_ALL T_LPAREN select_items T_RPAREN",
        x.call(quantified(x, V(1), "ALL").c_str(), V(1), V(0), x.sequence(DS_EXP, V(4)))),
    ACT("relation: simple_expression relational_operator K_SOME T_LPAREN select_items T_RPAREN",
        x.call(quantified(x, V(1), "SOME").c_str(), V(1), V(0), x.sequence(DS_EXP, V(4)))),
    ACT("relation: simple_expression K_IS K_NULL", x.call("IS NULL", V(1), V(0), 0)),
    ACT("relation: simple_expression K_IS K_NOT K_NULL", x.call("IS NOT NULL", V(1), V(0), 0)),
    ACT("relation: simple_expression K_LIKE simple_expression", x.call("LIKE", V(1), V(0), V(2))),
    ACT("relation: simple_expression K_LIKE simple_expression K_ESCAPE simple_expression",
        x.call("LIKE", V(1), V(0), V(2), V(4))),
    ACT("relation: simple_expression K_NOT K_LIKE simple_expression", x.call("NOT_LIKE", V(2), V(0), V(3))),
    // STANDARD's NOT_LIKE takes no escape character: with one, the negation of LIKE's.
    ACT("relation: simple_expression K_NOT K_LIKE simple_expression K_ESCAPE simple_expression",
        x.call("NOT", V(1), x.call("LIKE", V(2), V(0), V(3), V(5)), 0)),
    ACT("relation: simple_expression K_BETWEEN simple_expression K_AND simple_expression", ([&] {
            const uint32_t n = x.at_node(D_MEMBER, V(0));
            x.set(n, A_EXP, V(0));
            // x between 1 and 5 gives the tree of x in 1 .. 5; what differs is that the operator's
            // node stands at BETWEEN.
            x.set(n, A_MEMBER, x.at_token(D_IN_OP, V(1)));
            const uint32_t r = x.at_node(D_RANGE, V(2));
            x.set(r, A_EXP1, V(2));
            x.set(r, A_EXP2, V(4));
            x.set(n, A_TYPE_R, r);
            return n;
        }())),
    ACT("relation: simple_expression K_NOT K_BETWEEN simple_expression K_AND simple_expression", ([&] {
            const uint32_t n = x.at_node(D_MEMBER, V(0));
            x.set(n, A_EXP, V(0));
            // The negation is in the operator's kind, and there is no NOT call around the test.
            // The operator stands at the word NOT.
            x.set(n, A_MEMBER, x.at_token(D_NOT_IN, V(1)));
            const uint32_t r = x.at_node(D_RANGE, V(3));
            x.set(r, A_EXP1, V(3));
            x.set(r, A_EXP2, V(5));
            x.set(n, A_TYPE_R, r);
            return n;
        }())),
    // A list of one is told from a parenthesised bound of a range (x IN (a) .. b) by what follows.
    ACT("relation: simple_expression K_IN T_LPAREN expression T_RPAREN",
        x.member(D_IN_OP, V(1), V(0), x.sequence(DS_EXP, x.list(V(3))))),
    ACT("relation: simple_expression K_IN T_LPAREN select_items T_COMMA expression T_RPAREN",
        x.member(D_IN_OP, V(1), V(0), x.sequence(DS_EXP, x.push(V(3), V(5))))),
    // Membership of a range is BETWEEN's: x IN 1 .. 10.
    ACT("relation: simple_expression K_IN simple_expression T_RANGE simple_expression",
        x.member(D_IN_OP, V(1), V(0), range_of(x, V(2), V(4)))),
    // IN a subtype's name: the analysis tells that it is no list, range or subquery.
    ACT("relation: simple_expression K_IN identifier", x.member(D_IN_OP, V(1), V(0), x.named(DI_U_NAM, V(2)))),
    ACT("relation: simple_expression K_NOT K_IN identifier",
        x.member(D_NOT_IN, V(1), V(0), x.named(DI_U_NAM, V(3)))),
    ACT("relation: simple_expression K_IN T_LPAREN query_expression T_RPAREN",
        x.member(D_IN_OP, V(1), V(0), x.subquery(V(2), V(3)))),
    ACT("relation: simple_expression K_NOT K_IN T_LPAREN expression T_RPAREN",
        x.member(D_NOT_IN, V(1), V(0), x.sequence(DS_EXP, x.list(V(4))))),
    ACT("relation: simple_expression K_NOT K_IN T_LPAREN select_items T_COMMA expression T_RPAREN",
        x.member(D_NOT_IN, V(1), V(0), x.sequence(DS_EXP, x.push(V(4), V(6))))),
    ACT("relation: simple_expression K_NOT K_IN simple_expression T_RANGE simple_expression",
        x.member(D_NOT_IN, V(1), V(0), range_of(x, V(3), V(5)))),
    ACT("relation: simple_expression K_NOT K_IN T_LPAREN query_expression T_RPAREN",
        x.member(D_NOT_IN, V(1), V(0), x.subquery(V(3), V(4)))),
    ACT("relation: K_EXISTS T_LPAREN query_expression T_RPAREN", x.prefix_call("EXISTS", V(0), x.subquery(V(1), V(2)))),
    ACT("simple_expression: simple_expression T_PLUS term", x.call("+", V(1), V(0), V(2))),
    ACT("simple_expression: simple_expression T_MINUS term", x.call("-", V(1), V(0), V(2))),
    ACT("simple_expression: simple_expression T_CONCAT term", x.call("||", V(1), V(0), V(2))),
    ACT("term: term T_STAR factor", x.call("*", V(1), V(0), V(2))),
    ACT("term: term T_SLASH factor", x.call("/", V(1), V(0), V(2))),
    ACT("term: term K_MOD factor", x.call("MOD", V(1), V(0), V(2))),
    ACT("primary: K_MOD T_LPAREN expression T_COMMA expression T_RPAREN", x.call("MOD", V(0), V(2), V(4))),
    ACT("factor: primary T_POWER primary", x.call("**", V(1), V(0), V(2))),
    // A sign belongs to the factor after it, so it may follow any operator: 2 * -3, a - -b.
    ACT("factor: T_PLUS factor", x.prefix_call("+", V(0), V(1))),
    ACT("factor: T_MINUS factor", x.prefix_call("-", V(0), V(1))),
    // PRIOR in a hierarchical query's condition: STANDARD's operator of one operand.
    ACT("factor: K_PRIOR factor", x.prefix_call("PRIOR", V(0), V(1))),
    ACT("primary: T_INTEGER", x.numeral(V(0))),
    ACT("primary: T_REAL", x.numeral(V(0))),
    ACT("primary: T_STRING", x.named(D_STRING, V(0))),
    ACT("primary: K_NULL", x.at_token(D_NULL_A, V(0))),
    ACT("primary: T_BIND", x.named(Q_BIND, V(0))),
    ACT("primary: T_LPAREN expression T_RPAREN", ([&] {
            // Parentheses around a value are kept as a node, unlike those around the operand of a
            // set operator, so the tree shows where they were written.
            const uint32_t n = x.at_token(D_PARENT, V(0));
            x.set(n, A_EXP, V(1));
            return n;
        }())),
    ACT("primary: T_LPAREN query_expression T_RPAREN", x.subquery(V(0), V(1))),
    // A group function over the distinct values, or all, of its argument: COUNT(DISTINCT a).
    ACT("primary: name_expression T_LPAREN K_DISTINCT expression T_RPAREN", group_call(x, V(0), V(3), 2)),
    ACT("primary: name_expression T_LPAREN K_ALL expression T_RPAREN", group_call(x, V(0), V(3), 1)),
    ACT("name_expression: identifier", x.named(DI_U_NAM, V(0))),
    // Selecting from a literal is no name: the analysis refuses it where the name is read.
    ACT("name_expression: T_STRING T_DOT identifier", selected(x, x.named(D_STRING, V(0)), V(2))),
    ACT("name_expression: name_expression T_AT identifier", x.link(V(0), V(2))),
    ACT("name_expression: name_expression T_DOT identifier", selected(x, V(0), V(2))),
    ACT("name_expression: name_expression T_LPAREN arguments T_RPAREN", ([&] {
            // A function call and an element of a table look the same to the grammar, so both
            // become a D_APPLY and this action does not decide between them. As a statement of its
            // own the node is turned into a D_P_CALL.
            const uint32_t n = x.at_node(D_APPLY, V(0));
            x.set(n, A_NAME, V(0));
            x.set(n, AS_P_ASS, x.sequence(DS_P_ASS, V(2)));
            return n;
        }())),
    // The outer-join mark after a column, t.c(+): the call of the operator "(+)" on it.
    ACT("name_expression: name_expression T_LPAREN T_PLUS T_RPAREN", x.call("(+)", V(2), V(0), 0)),
    ACT("name_expression: name_expression T_PERCENT identifier", attribute(x, V(0), V(2))),
};

#undef ACT
#undef V

// Rule numbers run from 0 to one less than this.
int rule_count() { return pxn_grammar.counts.rules; }

// The text an action is bound by: a rule's text with the letters of a table clauses' set
// dropped (table_clauses_wg is table_clauses), so the sets share their clauses' actions.
std::string action_text(const char *rule)
{
    static const std::string set = "table_clauses_";
    std::string text = rule;
    // A rule may name such a set on both sides, so all places are treated: "table_clauses_w:
    // group_by_clause table_clauses_wg" becomes "table_clauses: group_by_clause table_clauses",
    // which is the text of one row above.
    for (size_t at = text.find(set); at != std::string::npos; at = text.find(set, at)) {
        // The name with its last underscore has 14 characters, so for a match at 0 the mark is 13.
        // In table_clauses_wg the end moves from 14 to 16, and three characters go.
        const size_t mark = at + set.size() - 1;  // the '_' before the letters
        size_t end = mark + 1;
        while (end < text.size() && std::strchr("wcgh", text[end]))
            ++end;
        // With its underscore gone the name no longer matches, so searching on from the same place
        // finds the next one and the loop ends. A set name with no letters after the underscore
        // loses the underscore alone.
        text.erase(mark, end - mark);
    }
    return text;
}

// The action of each rule number, bound once by the rule's text; null where a rule passes its
// single symbol's value up or, when empty, passes 0.
const std::vector<action_fn> &bound_actions()
{
    // The table is built on the first call and kept for the life of the program. A static inside a
    // function is initialised once even when several threads arrive together.
    static const std::vector<action_fn> table = [] {
        std::unordered_map<std::string, action_fn> by_text;
        for (const action &a : actions)
            by_text.emplace(a.rule, a.run);
        std::vector<action_fn> out(static_cast<size_t>(rule_count()), nullptr);
        for (int r = 0; r < rule_count(); ++r) {
            // Several rule numbers can come to the same function, as the rules of the table
            // clauses' sets do. A row that matches no rule is passed over silently here;
            // pxn_actions_without_rule is what reports it.
            auto it = by_text.find(action_text(pxn_rule_texts[r]));
            if (it != by_text.end())
                out[static_cast<size_t>(r)] = it->second;
        }
        return out;
    }();
    return table;
}

} // namespace

// One byte for each rule number: 1 where pxn_reduce would run an action, 0 where it passes a value
// up. The array is static, so the pointer stays good and must not be freed.
const uint8_t *pxn_rules_acting()
{
    static const std::vector<uint8_t> acting = [] {
        std::vector<uint8_t> out(static_cast<size_t>(rule_count()), 0);
        // The flags come from the very table pxn_reduce uses, so the two cannot disagree.
        for (size_t r = 0; r < out.size(); ++r)
            out[r] = bound_actions()[r] != nullptr;
        return out;
    }();
    return acting.data();
}

// The rule must be a valid number, as the index is not checked, and values must hold one entry for
// each symbol of the rule. What comes back is the value of the rule's left side, for the parser to
// keep.
uint32_t pxn_reduce(pxn_builder *b, int rule, const uint32_t *values)
{
    const action_fn run = bound_actions()[static_cast<size_t>(rule)];
    if (run)
        return run(B{*b, values});
    // An empty rule has no values to read, so its length is looked at first. Its 0 is what the
    // actions take for an absent part.
    return pxn_grammar.rules[rule].length ? values[0] : 0;
}

std::vector<int> pxn_rules_without_action()
{
    std::vector<int> out;
    // Passing the first value up is right by default for a rule of one symbol, and 0 for an empty
    // one, so neither is listed. A longer rule would lose its other values and must have a row.
    // Rule 0 is left out of the search.
    for (int r = 1; r < rule_count(); ++r)
        if (!bound_actions()[static_cast<size_t>(r)] && pxn_grammar.rules[r].length > 1)
            out.push_back(r);
    return out;
}

// The check in the other direction: a row whose text no rule has would never run, for example
// after a rule was reworded in the grammar. The tests expect this list and the one above to be
// empty.
std::vector<const char *> pxn_actions_without_rule()
{
    std::vector<const char *> out;
    for (const action &a : actions) {
        bool found = false;
        // The rule's text is shortened as it is for binding, so a row counts as used exactly when
        // bound_actions can find it. Each row searches all rules until it meets its own, which is
        // slow but fit for a check.
        for (int r = 0; r < rule_count() && !found; ++r)
            found = action_text(pxn_rule_texts[r]) == a.rule;
        if (!found)
            out.push_back(a.rule);
    }
    return out;
}
