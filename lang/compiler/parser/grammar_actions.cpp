// The reduction actions of the Quarro grammar: at each reduction the parser driver hands the
// rule here, and the action builds the syntax tree bottom-up, opens and closes scopes, declares
// defining identifiers and raises the grammar's diagnostics and standards flags.
//
// Entry point: ph1_action, which dispatches to six groups by rule number. The helpers
// ph1_new_node ... ph1_finish_unit are the actions' shared vocabulary. The rule numbers are
// those written after each rule of quarro.y.
#include "lurvick.h"
#include "parse_tables.h"
#include "tree/syntax_tree.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Diagnostics of the grammar.
enum : int32_t {
    // These numbers go to ph1_message, except MSG_END_NAME, which goes straight to pcmsg7 because
    // that message carries two nodes and two positions. The severity is chosen at the call, not
    // here: 2 and above through ph1_message marks the parse as failed.
    MSG_CALL_OF_FUNCTION = 104,
    MSG_INCOMPLETE_TYPE_AGAIN = 105,
    MSG_TYPE_AGAIN = 106,
    MSG_DECLARATION_ONLY_UNIT = 108,
    MSG_BIND_AS_STATEMENT = 110,
    MSG_END_NAME = 113,
    MSG_PRAGMA_EXCEPTION_UNKNOWN = 109,
    MSG_PRAGMA_NAME_UNKNOWN = 115,
    MSG_WHERE_AGAIN = 116,
    MSG_CONNECT_BY_AGAIN = 117,
    MSG_GROUP_BY_AGAIN = 118,
    MSG_HAVING_AGAIN = 119,
    MSG_OPEN_OF_NON_CURSOR = 120,
    MSG_INDICATOR_AGAIN = 204,
};

// Standards flags.
enum : int32_t {
    // Raised through ph1_flag at the position of a node. ph1_flag itself leaves st->result alone,
    // so a flagged construct still goes on to a finished unit.
    FLAG_CONCAT = 1400, FLAG_LONG_NAME = 1401, FLAG_QUOTED = 1402, FLAG_AMPERSAND = 1408,
    FLAG_PRIOR = 1409, FLAG_MOD = 1410, FLAG_REM = 1411, FLAG_POWER = 1412, FLAG_NULL = 1413,
    FLAG_QUALIFIED = 1414, FLAG_PARENTHESIZED = 1415, FLAG_INDEXED = 1416, FLAG_ATTRIBUTE = 1417,
    FLAG_SET_OP_SUBQUERY = 1418, FLAG_WIDE_SUBQUERY = 1419, FLAG_INTERSECT_MINUS = 1420,
    FLAG_FOR_UPDATE = 1421, FLAG_ALIAS = 1422, FLAG_SET_SUBQUERY = 1423, FLAG_CLAUSE_ORDER = 1424,
    FLAG_CONNECT_BY = 1425, FLAG_DEEP_NAME = 1456, FLAG_DEEP_TABLE = 1457, FLAG_UPDATE_QUALIFIED = 1458,
    FLAG_INSERT_QUALIFIED = 1459, FLAG_LINK = 1460, FLAG_DELETE_QUALIFIED = 1461, FLAG_STDDEV = 1462,
    FLAG_VARIANCE = 1463, FLAG_NULL_TEST = 1465, FLAG_SET_EXPRESSION = 1700, FLAG_ROLLBACK = 1701,
    FLAG_COMMIT_NAME = 1702,
};

// Internal checks of the actions.
enum : int32_t {
    // Numbers for pppjmp, raised where the tree or the rule is not what an action relies on. Code
    // after such a call counts on control not coming back: ph1_id_for, for one, has no return
    // behind its last check.
    CHECK_RENAMING = 10201,
    CHECK_TYPE_NAME = 10601,
    CHECK_CALL_KIND = 10701,
    CHECK_USED_OP = 10702,
    CHECK_DEFINING_KIND = 10703,
    CHECK_BUILTIN_KIND = 10704,
    CHECK_SUBQUERY = 10801,
    CHECK_STATEMENT_KIND = 10901,
    CHECK_EMPTY_PAREN = 11001,
    CHECK_NO_NAME = 11101,
    CHECK_DECLARATION_KIND = 11102,
    CHECK_LIST_ACCESS = 1002,
    CHECK_PRAGMA_OPERATOR = 10705,
    CHECK_PRAGMA_SUBPROGRAM = 10706,
    CHECK_PRAGMA_EXCEPTION_NAME = 10707,
    CHECK_PRAGMA_LANGUAGE_NAME = 10709,
    CHECK_PRAGMA_LANGUAGE = 10710,
    CHECK_PRAGMA_INTERFACE_NAME = 10711,
    CHECK_PRAGMA_INTERFACE_KIND = 10712,
    CHECK_PRAGMA_GETTER_NAME = 10713,
    CHECK_PRAGMA_GETTER = 10714,
    CHECK_PRAGMA_SETTER_NAME = 10715,
    CHECK_PRAGMA_SETTER = 10716,
    CHECK_ENVIRON_ARGUMENT = 10717,
    CHECK_ENVIRON_OUTSIDE_STANDARD = 10718,
};

constexpr int32_t kOptionalWork = 460;
// Compared with the stored spelling, so the quotes that ph1_make_text adds count too. A text of 18
// bytes passes and one of 19 is flagged.
constexpr uint32_t kLongName = 18;

using value_t = uintptr_t;

// A stack value is one untyped word: a list head, a node id, a C string or a small number. Nothing
// in the word tells which, so each action must read its right-hand values as the rules that made
// them stored them. as_node keeps the low 32 bits only and must not be used on a pointer.
lis_cell *as_list(value_t v) { return reinterpret_cast<lis_cell *>(v); }
value_t of_list(lis_cell *l) { return reinterpret_cast<value_t>(l); }
uint32_t as_node(value_t v) { return static_cast<uint32_t>(v); }
const char *as_text(value_t v) { return reinterpret_cast<const char *>(v); }

// ---- Tree access by attribute

int32_t kind_of(syntax_pass_state *st, uint32_t node) { return node ? trekin(st->context, node) : 0; }
// The four getters below pass both the attribute and the slot that pta_slot_of gives for it.
// Unlike kind_of, which answers 0 for node 0, they hand the node on as it is, so a caller with an
// optional node tests it first.
uint32_t node_at(syntax_pass_state *st, uint32_t node, int32_t attribute)
{
    return tregnn(st->context, node, pta_slot_of(attribute), attribute);
}
const char *text_at(syntax_pass_state *st, uint32_t node, int32_t attribute)
{
    return tregnt(st->context, node, pta_slot_of(attribute), attribute);
}
uint32_t number_at(syntax_pass_state *st, uint32_t node, int32_t attribute)
{
    return tregnu(st->context, node, pta_slot_of(attribute), attribute);
}
lis_cell *list_at(syntax_pass_state *st, uint32_t node, int32_t attribute)
{
    return as_list(tregnl(st->context, node, pta_slot_of(attribute), attribute));
}

// Writes an attribute with the setter of its value type.
void put(syntax_pass_state *st, uint32_t node, int32_t attribute, value_t value)
{
    int32_t slot = pta_slot_of(attribute);
    // The attribute alone decides how the word is read. An attribute that holds a list, a text or
    // a number needs its own case here: under the default it would be cut to 32 bits and stored as
    // a node id.
    switch (attribute) {
    case AS_LIST:
    case SS_BINDS:
        tre_set_list(st->context, node, value, slot, attribute);
        break;
    case L_SYMREP:
    case L_NUMREP:
    case L_INDREP:
        // The texts come from the scanner's buffers: the tree keeps a copy of each new one.
        tre_set_text_copy(st->context, node, as_text(value), slot, attribute);
        break;
    case L_DEFAULT:
    case A_NOT_NULL:
    case S_VALUE:
    case S_OPERATOR:
        tre_set_number(st->context, node, static_cast<uint32_t>(value), slot, attribute);
        break;
    default:
        tre_set_node(st->context, node, as_node(value), slot, attribute);
        break;
    }
}

// ---- Lists from the symbol table's cell pool

lis_cell *list1(syntax_pass_state *st, value_t a) { return lisins(st->context, &st->symbols->cells, a, nullptr); }
// Built from the back: the cell of b is made first and a goes in front of it, which gives the
// order a, b.
lis_cell *list2(syntax_pass_state *st, value_t a, value_t b)
{
    return lisins(st->context, &st->symbols->cells, a, list1(st, b));
}
lis_cell *cons(syntax_pass_state *st, value_t a, value_t l)
{
    return lisins(st->context, &st->symbols->cells, a, as_list(l));
}
lis_cell *cat(syntax_pass_state *st, value_t a, value_t b) { return lisapp(st->context, as_list(a), as_list(b)); }
// As cat(l, list1(a)), going to the end of l from its last cell remembered when it is still
// last: no action takes cells off a list, so a list's last cell stays in it.
lis_cell *append(syntax_pass_state *st, value_t l, value_t a)
{
    lis_cell *head = as_list(l), *cell = list1(st, a);
    // The new cell is itself the list, and nothing is remembered yet. The next append to it takes
    // the lisapp way once and fills the slot.
    if (!head)
        return cell;
    // The address in units of a cell, modulo the 8 slots, so heads in neighbouring cells fall into
    // different slots: cell number 17 goes to slot 1. Two heads that share a slot only push each
    // other out, which costs a walk and not a wrong result, because the head is compared below.
    size_t way = (reinterpret_cast<uintptr_t>(head) / sizeof(lis_cell)) % std::size(st->append_heads);
    lis_cell *&last = st->append_tails[way];
    // The remembered cell is good only for the same head and only while nothing follows it: cat
    // may have joined more cells on since, and writing to `next` then would drop them. A cleared
    // slot holds a null head, which cannot equal the non-null head here, so `last` is not followed
    // before it has been set.
    if (st->append_heads[way] == head && !last->next)
        last->next = cell;
    else
        lisapp(st->context, head, cell);
    st->append_heads[way] = head;
    last = cell;
    return head;
}

} // namespace

// ---- The actions' vocabulary

uint32_t ph1_new_node(syntax_pass_state *st, int32_t kind)
{
    // The position is whatever st->line and st->column hold now. ph1_action sets them at the start
    // of each reduction and rhs::position_at may move them during one, so the moment a node is
    // made decides where it stands.
    return tre_new_node(st->context, kind, st->unit_slot, st->line, st->column);
}

uint32_t ph1_make(syntax_pass_state *st, int32_t kind, std::initializer_list<std::pair<int32_t, value_t>> values)
{
    uint32_t n = ph1_new_node(st, kind);
    // Zero values are left out, so an optional part that was not written keeps the zero of a new
    // node. Callers can thus list optional attributes without testing them. A braced list is
    // evaluated from left to right before the call, so nested nodes are made, and names declared,
    // in the written order and before this node exists.
    for (const auto &[attribute, value] : values)
        if (value)
            put(st, n, attribute, value);
    return n;
}

// A list node (DS_ kinds, QS_SET_CLAUSE) holding the list.
uint32_t ph1_list_node(syntax_pass_state *st, int32_t kind, lis_cell *list)
{
    return ph1_make(st, kind, {{AS_LIST, of_list(list)}});
}

void ph1_message(syntax_pass_state *st, int32_t message, int32_t severity, uint32_t node, int32_t site,
                 const char *text = nullptr)
{
    // Without a node the message stands at the position of the reduction being run.
    int32_t line = node ? static_cast<int32_t>(tresln(st->context, node)) : st->line;
    int32_t column = node ? static_cast<int32_t>(tresco(st->context, node)) : st->column;
    pcmmsg(st->context, message, severity, line, column, site, text, nullptr, nullptr, nullptr);
    // From severity 2 on the parse counts as failed, and ph1_finish_unit then stops before it
    // attaches the bind variables. Message 105, raised at severity 1, leaves the result as it was.
    if (severity >= 2)
        st->result = -1;
}

void ph1_flag(syntax_pass_state *st, uint32_t node, int32_t number)
{
    ph1_flag_at(&st->lexer, number, static_cast<int32_t>(tresln(st->context, node)),
                static_cast<int32_t>(tresco(st->context, node)));
}

uint32_t ph1_make_text(syntax_pass_state *st, int32_t kind, const char *text, int32_t quoted)
{
    // Room for 120 bytes of text, the two quotes and the NUL: 30 * 4 + 3 = 123. snprintf cuts a
    // longer text to fit, and the closing quote is the first thing lost.
    char buffer[PH1_SPELLING * 4 + 3];
    const char *stored = text;
    if (quoted) {
        std::snprintf(buffer, sizeof buffer, "\"%s\"", text);
        stored = buffer;
    }
    uint32_t n = tre_new_text_node(st->context, kind, st->unit_slot, st->line, st->column, stored,
                                   pta_slot_of(L_SYMREP));
    // Only used names are measured. Operators, strings and built-in function names come through
    // here as well and are not flagged for length.
    if (kind == DI_USED_NAME && std::strlen(stored) > kLongName)
        ph1_flag(st, n, FLAG_LONG_NAME);
    return n;
}

uint32_t ph1_defining_id(syntax_pass_state *st, uint32_t name, int32_t kind)
{
    // Of a selected name only the last part is defined: for a.b the node of b changes its kind and
    // is entered in the table. The function still returns the whole name, so the caller's tree
    // keeps the qualification.
    uint32_t m = kind_of(st, name) == D_SELECTED ? node_at(st, name, A_DESIGNATOR_CHAR) : name;
    int32_t k = kind_of(st, m);
    // What the name is in the syntax decides whether it can become a definition. An operator that
    // is already D_DEF_OP keeps its kind and is just declared below; a used name or an applied
    // name is turned into the wanted kind in place, so whoever holds the node sees the change.
    switch (k) {
    case D_DEF_OP:
        break;
    case DI_USED_NAME:
    case D_APPLY:
        if (k == DI_USED_NAME && (kind == D_FUNCTION_CALL || kind == D_PROCEDURE_CALL))
            pppjmp(st->context, CHECK_CALL_KIND);
        if (kind == DI_USED_BLTN || kind == D_USED_BLTN_OP)
            pppjmp(st->context, CHECK_BUILTIN_KIND);
        if (kind == DI_VAR && k == DI_USED_NAME) {
            // The quoted mark that rules 2 and 3 put in L_DEFAULT is read before the change of
            // kind and written back after it, so it survives whatever the change does to the
            // node's words.
            uint32_t quoted = number_at(st, m, L_DEFAULT);
            tre_set_kind(st->context, m, kind);
            put(st, m, L_DEFAULT, quoted);
        } else {
            tre_set_kind(st->context, m, kind);
        }
        break;
    case D_USED_OP:
        pppjmp(st->context, CHECK_USED_OP);
    default:
        pppjmp(st->context, CHECK_DEFINING_KIND);
    }
    int32_t scope_number;
    // The last number given to hshput says which inner scope belongs to the name. It is 0 for
    // names that own none. For subprograms, packages, cursors, forms and the like it is the number
    // the next opened scope will get, so a rule that declares such a name and opens its scope must
    // let no other scope be opened in between.
    switch (kind) {
    case DI_COMP: case DI_CONST: case D_DEF_OP: case DI_ENUM: case DI_EXCEPTION: case DI_IN: case DI_IN_OUT:
    case DI_ITERATION: case DI_LABEL: case DI_OUT: case DI_PRAGMA: case DI_PRIVATE_TYPE: case DI_SUBTYPE:
    case DI_TYPE: case DI_VAR:
        scope_number = 0;
        break;
    case DI_FUNCTION: case DI_NAMED_STM: case DI_PACKAGE: case DI_PROC: case DI_CURSOR: case DI_FORM:
    case DI_SCHEMA: case DI_DATABASE: case DI_KIND_202:
        scope_number = st->symbols->scope_count + 1;
        break;
    default:
        // A kind in neither list changes the node but makes no entry in the symbol table. Rule 16
        // depends on this: the name of an argument in an association is marked DI_ARGUMENT without
        // being declared in the calling scope.
        return name;
    }
    const char *symbol = text_at(st, m, L_SYMREP);
    hshput(st->context, symbol ? symbol : "", m, st->scope, scope_number, st->symbols);
    return name;
}

uint32_t ph1_id_for(syntax_pass_state *st, uint32_t x, int32_t declaration)
{
    if (!x)
        pppjmp(st->context, CHECK_NO_NAME);
    // Only a plain used name is still to be defined. A node that already became a definition comes
    // back unchanged, so a second pass over the same list does not declare its names twice.
    if (kind_of(st, x) != DI_USED_NAME)
        return x;
    // The first group are places that use a name and leave it a used name. The others turn it into
    // the matching definition and enter it in the current scope as ph1_defining_id rules. A
    // declaration kind outside both groups stops the compile with check 11102.
    switch (declaration) {
    case D_ASSIGN: case D_ATTRIBUTE: case D_FUNCTION_CALL: case D_GOTO: case D_PROCEDURE_CALL: case D_SELECTED:
    case DS_USE: case DS_WITH:
        return x;
    case D_CONSTANT: return ph1_defining_id(st, x, DI_CONST);
    case D_EXCEPTION: return ph1_defining_id(st, x, DI_EXCEPTION);
    case D_IN: return ph1_defining_id(st, x, DI_IN);
    case D_IN_OUT: return ph1_defining_id(st, x, DI_IN_OUT);
    case D_NUMBER: return ph1_defining_id(st, x, DI_NUMBER);
    case D_OUT: return ph1_defining_id(st, x, DI_OUT);
    case D_VAR: return ph1_defining_id(st, x, DI_VAR);
    default: pppjmp(st->context, CHECK_DECLARATION_KIND);
    }
}

uint32_t ph1_check_id(syntax_pass_state *st, uint32_t x, int32_t declaration)
{
    // The actions call this with D_ATTRIBUTE, D_SELECTED, D_ASSIGN and D_GOTO, which ph1_id_for
    // treats as uses. What is left of the call is the check that there is a name at all; nothing
    // is declared.
    ph1_id_for(st, x, declaration);
    return x;
}

uint32_t ph1_id_list(syntax_pass_state *st, lis_cell *list, int32_t declaration)
{
    // Names are declared in the order they were written, before the list node is made. For D_VAR
    // and the names a, b both nodes become DI_VAR in the current scope, and then one DS_ID node
    // holds the two. An empty list declares nothing and still gives a list node.
    for (lis_cell *c = list; c; c = c->next)
        ph1_id_for(st, as_node(c->element), declaration);
    switch (declaration) {
    case D_CONSTANT: case D_EXCEPTION: case D_IN: case D_IN_OUT: case D_NUMBER: case D_OUT: case D_VAR:
        return ph1_list_node(st, DS_ID, list);
    case D_FUNCTION_CALL: case D_PROCEDURE_CALL:
        return ph1_list_node(st, DS_PARAM_ASSOC, list);
    case DS_USE: return ph1_list_node(st, DS_USE, list);
    case DS_WITH: return ph1_list_node(st, DS_WITH, list);
    default: return 0;
    }
}

uint32_t ph1_type_declaration(syntax_pass_state *st, uint32_t name, uint32_t definition)
{
    tre_set_kind(st->context, name, DI_TYPE);
    const char *symbol = text_at(st, name, L_SYMREP);
    // The lookup gets the current scope and no STANDARD unit, so what it can find is an earlier
    // declaration in this unit's own table.
    hsh_entry *found = hshgbk(st->context, symbol ? symbol : "", st->symbols, 3, st->scope, nullptr);
    uint32_t earlier = found ? found->node : 0;
    if (earlier && earlier != name) {
        if (kind_of(st, earlier) != DI_TYPE)
            pppjmp(st->context, CHECK_TYPE_NAME);
        // An earlier type that has its definition makes this a repetition. One without it was
        // declared incomplete by rule 82 and is completed here: the new name points back to it
        // through S_FIRST, and both nodes get the definition, because uses met in between may
        // already refer to the earlier one. The table entry stays with the earlier node, so there
        // is no second hshput on this path.
        if (node_at(st, earlier, S_TYPE_SPEC)) {
            ph1_message(st, MSG_TYPE_AGAIN, 3, name, 3, text_at(st, earlier, L_SYMREP));
        } else {
            put(st, name, S_FIRST, earlier);
            if (!definition)
                ph1_message(st, MSG_INCOMPLETE_TYPE_AGAIN, 1, name, 2);
            put(st, name, S_TYPE_SPEC, definition);
            put(st, earlier, S_TYPE_SPEC, definition);
        }
    } else {
        // The fields' scope was opened by rule 73 and closed by rule 74 before the type
        // declaration is reduced, so the record's scope is the last one given out. That is
        // scope_count itself, not scope_count + 1 as for the names that ph1_defining_id enters
        // ahead of their scope.
        int32_t scope_number = kind_of(st, definition) == D_RECORD ? st->symbols->scope_count : 0;
        hshput(st->context, symbol ? symbol : "", name, st->scope, scope_number, st->symbols);
        put(st, name, S_FIRST, name);
        put(st, name, S_TYPE_SPEC, definition);
    }
    return ph1_make(st, D_TYPE, {{A_ID, name}, {A_TYPE_SPEC, definition}});
}

uint32_t ph1_call_of_name(syntax_pass_state *st, const char *text)
{
    // Gives a call with an empty argument node instead of none. Rule 295 uses this and afterwards
    // puts its own argument list in the place of the empty one.
    uint32_t name = ph1_make_text(st, DI_USED_NAME, text, 0);
    return ph1_make(st, D_PROCEDURE_CALL, {{A_NAME, name}, {AS_PARAM_ASSOC, ph1_new_node(st, DS_CALL_ARGS)}});
}

uint32_t ph1_call_statement(syntax_pass_state *st, uint32_t name, int32_t kind)
{
    if (kind != D_PROCEDURE_CALL && kind != Q_OPEN)
        pppjmp(st->context, CHECK_STATEMENT_KIND);
    // A bare or selected name is wrapped in a new call with no arguments. A name with arguments is
    // already a D_APPLY and is turned into the call in place, so its name and argument slots are
    // kept as they are. The remaining kinds cannot be called; they go back unchanged, with a
    // message where one is due, so that parsing can go on.
    switch (kind_of(st, name)) {
    case DI_USED_NAME:
    case D_SELECTED:
        return ph1_make(st, kind, {{A_NAME, name}, {AS_PARAM_ASSOC, ph1_new_node(st, DS_CALL_ARGS)}});
    case D_APPLY:
        tre_set_kind(st->context, name, kind);
        return name;
    case D_FUNCTION_CALL:
        ph1_message(st, MSG_CALL_OF_FUNCTION, 3, name, 3, tresym(st->context, name));
        return name;
    case Q_BIND:
        ph1_message(st, MSG_BIND_AS_STATEMENT, 3, name, 3);
        return name;
    default:
        if (kind == Q_OPEN)
            ph1_message(st, MSG_OPEN_OF_NON_CURSOR, 3, name, 4);
        return name;
    }
}

uint32_t ph1_paren_list(syntax_pass_state *st, lis_cell *list)
{
    if (!list)
        pppjmp(st->context, CHECK_EMPTY_PAREN);
    // One element means plain parentheses, two or more an aggregate: (a) gives D_PARENTHESIZED
    // with a in A_EXP, and (a, b) gives D_AGGREGATE with the list.
    uint32_t n = list->next ? ph1_make(st, D_AGGREGATE, {{AS_LIST, of_list(list)}})
                            : ph1_make(st, D_PARENTHESIZED, {{A_EXP, list->element}});
    tre_set_position(st->context, n, 0, 0);
    return n;
}

// Counted in a loop: a name may have as many parts as the unit has nodes.
int32_t ph1_name_depth(syntax_pass_state *st, uint32_t name)
{
    // A selected name nests to the left, so a.b.c is the selection of c from the selection of b
    // from a. Two selections are counted and the name a adds one, which gives 3. A chain that
    // starts from something else, such as a call, counts its selections only, so a literal or an
    // expression has depth 0.
    int32_t selections = 0;
    while (kind_of(st, name) == D_SELECTED) {
        ++selections;
        name = node_at(st, name, A_NAME);
    }
    int32_t k = kind_of(st, name);
    return selections + (k == DI_USED_NAME || k == D_ALL ? 1 : 0);
}

void ph1_end_name_check(syntax_pass_state *st, uint32_t end, uint32_t name)
{
    // The name after END is optional, and so may be the name it should repeat; with either missing
    // there is nothing to compare.
    if (!end || !name)
        return;
    const char *a = text_at(st, end, L_SYMREP), *b = text_at(st, name, L_SYMREP);
    // The stored spellings are compared exactly. A node without a text counts as different. The
    // message is a severity 1 notice that gives both positions, and the parse goes on with the
    // declared name.
    if (a && b && std::strcmp(a, b) == 0)
        return;
    pcmsg7(st->context, MSG_END_NAME, 1, static_cast<int32_t>(tresln(st->context, end)),
           static_cast<int32_t>(tresco(st->context, end)), 1, end, name, static_cast<int32_t>(tresln(st->context, name)),
           static_cast<int32_t>(tresco(st->context, name)));
}

void ph1_subquery_check(syntax_pass_state *st, uint32_t subquery)
{
    if (kind_of(st, subquery) != Q_SUBQUERY)
        pppjmp(st->context, CHECK_SUBQUERY);
    // Rule 342 is the one caller; rule 345 makes the same kind of node without these flags. A set
    // operation is flagged and left at that, because it is a different node from the query
    // specification whose select list is counted below. More than one element in that list raises
    // the flag for a wide subquery.
    uint32_t query = node_at(st, subquery, A_EXP);
    if (kind_of(st, query) == Q_SET_OP) {
        ph1_flag(st, subquery, FLAG_SET_OP_SUBQUERY);
        return;
    }
    uint32_t select_list = node_at(st, query, AS_EXP);
    if (lisnum(st->context, list_at(st, select_list, AS_LIST)) > 1)
        ph1_flag(st, subquery, FLAG_WIDE_SUBQUERY);
}

void ph1_clause_check(syntax_pass_state *st, uint32_t x, int32_t clause)
{
    // `x` is the table expression as built so far, and it must not yet hold the clause being
    // checked: a nonzero attribute is read as an earlier clause of the same kind. A repeated
    // clause is an error. WHERE after GROUP BY or HAVING, and GROUP BY after HAVING, are only
    // flagged as out of the standard order.
    switch (clause) {
    case 1:
        if (node_at(st, x, A_WHERE))
            ph1_message(st, MSG_WHERE_AGAIN, 2, x, 2);
        else if (node_at(st, x, AS_GROUP_BY) || node_at(st, x, A_HAVING))
            ph1_flag(st, x, FLAG_CLAUSE_ORDER);
        break;
    case 2:
        if (node_at(st, x, A_CONNECT_BY))
            ph1_message(st, MSG_CONNECT_BY_AGAIN, 2, x, 2);
        break;
    case 3:
        if (node_at(st, x, AS_GROUP_BY))
            ph1_message(st, MSG_GROUP_BY_AGAIN, 2, x, 2);
        else if (node_at(st, x, A_HAVING))
            ph1_flag(st, x, FLAG_CLAUSE_ORDER);
        break;
    default:
        if (node_at(st, x, A_HAVING))
            ph1_message(st, MSG_HAVING_AGAIN, 2, x, 2);
        break;
    }
}

// The host's bind-numbering operation (slot 19): may give a bind variable another number.
typedef int32_t (*bind_numbering_op)(runtime_session *, void *host, int32_t *number, const char *name,
                                     const char *indicator);

void ph1_finish_unit(syntax_pass_state *st, uint32_t unit)
{
    runtime_session *s = st->context;
    // The table and its root are attached before the result is tested, so a unit with syntax
    // errors has them too. Only the bind variables are left out for such a unit.
    qro_unit(s, st->unit_slot)->symbols = st->symbols;
    st->symbols->root = unit;
    if (st->result < 0)
        return;
    put(st, unit, SS_BINDS, of_list(st->binds));
    const system_operations_table *ops = s->globals ? s->globals->ops : nullptr;
    // A host with its own bind-variable reader (slot 1) numbers its bind variables itself.
    if (!ops || ops->place2 || !ops->place20)
        return;
    // The slot is an untyped address. The host's function must have exactly the parameters of
    // bind_numbering_op, as the compiler cannot check it here.
    auto numbering = reinterpret_cast<bind_numbering_op>(ops->place20);
    for (lis_cell *c = st->binds; c; c = c->next) {
        uint32_t b = as_node(c->element);
        // The host sees the present number and may overwrite it. If it leaves the number alone,
        // the node is not written.
        int32_t number = static_cast<int32_t>(number_at(st, b, S_VALUE));
        int32_t before = number;
        numbering(s, s->host, &number, text_at(st, b, L_SYMREP), text_at(st, b, L_INDREP));
        // A negative number survives the way through the unsigned slot: -1 is stored as 32 one
        // bits, and the cast that read `number` above turns them into -1 again.
        if (number != before)
            put(st, b, S_VALUE, static_cast<value_t>(number));
    }
}

namespace {

// The right-hand values of the rule being reduced: $1 ... $length, and $0, $-1 below them.
struct rhs {
    ph1_parse_stack *stack;
    // With the top entry at 9 and a rule of length 3, base is 6: $1 is entry 7, $3 is entry 9, and
    // $0 is entry 6, which belongs to a rule still being read. For an empty rule base is the top
    // itself, so $0 is the symbol just before it.
    int base;  // index of $0

    value_t operator[](int i) const { return stack->entries[base + i].value; }
    uint32_t n(int i) const { return as_node((*this)[i]); }
    // Used by the empty rules inside declarations to turn the name already on the stack, at $0 or
    // $-1, into its definition before the enclosing rule is reduced and picks it up.
    void replace(int i, value_t v) const { stack->entries[base + i].value = v; }
    // Nodes made from here on take the position of the i-th entry.
    void position_at(syntax_pass_state *st, int i) const
    {
        // The change holds until the next reduction or the next call, so a rule that moves the
        // position for one node must move it back before making the others.
        st->line = stack->entries[base + i].line;
        st->column = stack->entries[base + i].column;
    }
};

// A new scope becomes a child of the current one, and closing returns to the parent through the
// table, so no stack of scopes is kept here. Opening and closing happen in different rules: an
// empty rule within a construct opens, and the rule that completes the construct closes. A rule
// that opens without a partner would leave later names in the wrong scope.
void open_scope(syntax_pass_state *st) { st->scope = hshaly(st->context, st->symbols, st->scope); }
void close_scope(syntax_pass_state *st) { st->scope = st->symbols->parents[st->scope]; }

uint32_t op(syntax_pass_state *st, const char *text) { return ph1_make_text(st, D_USED_OP, text, 0); }

// A call of an operator or function name with the listed arguments.
uint32_t call(syntax_pass_state *st, uint32_t name, lis_cell *arguments)
{
    return ph1_make(st, D_FUNCTION_CALL,
                    {{A_NAME, name}, {AS_PARAM_ASSOC, ph1_list_node(st, DS_PARAM_ASSOC, arguments)}});
}

// The right-nested link of an OR or AND chain; the enclosing rule fills the left operand.
uint32_t chain_link(syntax_pass_state *st, int32_t op_kind, uint32_t operand, uint32_t rest)
{
    // For a OR b OR c the links come from the right. The one for c gets c as its right operand and
    // no left one. The one for b puts b into the left of c's link and takes that link as its own
    // right operand. Rule 125 then fills a in on the left, which gives a OR (b OR c). The returned
    // node thus lacks A_EXP1 until the next step.
    uint32_t right = operand;
    if (rest) {
        put(st, rest, A_EXP1, operand);
        right = rest;
    }
    return ph1_make(st, D_BINARY, {{A_BINARY_OP, ph1_new_node(st, op_kind)}, {A_EXP2, right}});
}

uint32_t fill_left(syntax_pass_state *st, uint32_t left, uint32_t link)
{
    // No link means there was no operator, and the operand goes up without a node around it.
    if (!link)
        return left;
    put(st, link, A_EXP1, left);
    return link;
}

void flag_if(syntax_pass_state *st, bool condition, uint32_t node, int32_t number)
{
    if (condition)
        ph1_flag(st, node, number);
}

bool spelled(syntax_pass_state *st, uint32_t node, const char *word)
{
    const char *symbol = text_at(st, node, L_SYMREP);
    return symbol && std::strcmp(symbol, word) == 0;
}

// The definition a pragma argument names, as the unit's symbol table has it at this point of
// the parse; 0 when nothing is declared under it.
uint32_t pragma_definition(syntax_pass_state *st, uint32_t argument)
{
    const char *symbol = text_at(st, argument, L_SYMREP);
    hsh_entry *found =
        hshgbk(st->context, symbol ? symbol : "", st->symbols, 1, st->scope, st->context->units->standard);
    return found ? found->node : 0;
}

// A pragma argument that must name a subprogram: not declared is message 115 at `site`, and
// the compile cannot go on without the definition. Before the session has read STANDARD its
// names cannot be seen here (neither for EXCEPTION_INIT); the semantic pass resolves what
// this lookup could not.
uint32_t pragma_subprogram(syntax_pass_state *st, uint32_t argument, int32_t site, int32_t check)
{
    // The order of the two tests matters. Without STANDARD an unknown name proves nothing, so 0 is
    // returned quietly and S_DEFN stays unset. With STANDARD loaded the same miss is an error and
    // ends the compile. Callers must therefore be ready for 0.
    uint32_t d = pragma_definition(st, argument);
    if (!d && !st->context->units->standard)
        return 0;
    if (!d) {
        ph1_message(st, MSG_PRAGMA_NAME_UNKNOWN, 2, argument, site, text_at(st, argument, L_SYMREP));
        pppjmp(st->context, CHECK_LIST_ACCESS);
    }
    int32_t k = kind_of(st, d);
    if (k != D_DEF_OP && k != DI_FUNCTION && k != DI_PROC)
        pppjmp(st->context, check);
    put(st, argument, S_DEFN, d);
    return d;
}

// The parse-time part of a pragma: the arguments that name subprograms or exceptions get
// their definitions while the symbol table still shows what the pragma's place sees.
void ph1_pragma(syntax_pass_state *st, uint32_t pragma)
{
    const char *symbol = text_at(st, node_at(st, pragma, A_ID), L_SYMREP);
    std::string name = symbol ? symbol : "";
    std::vector<uint32_t> args;
    for (lis_cell *c = list_at(st, node_at(st, pragma, AS_PARAM_ASSOC), AS_LIST); c; c = c->next)
        args.push_back(as_node(c->element));
    auto arg = [&](size_t i) -> uint32_t { return i < args.size() ? args[i] : 0; };
    auto used_name = [&](uint32_t a, int32_t check) {
        if (kind_of(st, a) != DI_USED_NAME)
            pppjmp(st->context, check);
    };
    if (name == "BUILTIN" || name == "FIPSFLAG") {
        uint32_t a = arg(0);
        if (kind_of(st, a) == D_STRING)
            tre_set_kind(st->context, a, D_USED_OP);
        if (kind_of(st, a) != DI_USED_NAME && kind_of(st, a) != D_USED_OP)
            pppjmp(st->context, CHECK_PRAGMA_OPERATOR);
        pragma_subprogram(st, a, 20, CHECK_PRAGMA_SUBPROGRAM);
    } else if (name == "EXCEPTION_INIT") {
        uint32_t a = arg(0);
        used_name(a, CHECK_PRAGMA_EXCEPTION_NAME);
        if (uint32_t d = pragma_definition(st, a))
            put(st, a, S_DEFN, d);
        else if (st->context->units->standard)
            ph1_message(st, MSG_PRAGMA_EXCEPTION_UNKNOWN, 2, a, 19, text_at(st, a, L_SYMREP));
    } else if (name == "INTERFACE") {
        used_name(arg(0), CHECK_PRAGMA_LANGUAGE_NAME);
        const char *language = text_at(st, arg(0), L_SYMREP);
        // C is the one language accepted, in exactly this spelling.
        if (!language || std::strcmp(language, "C") != 0)
            pppjmp(st->context, CHECK_PRAGMA_LANGUAGE);
        if (!arg(1))
            pppjmp(st->context, CHECK_PRAGMA_INTERFACE_NAME);
        pragma_subprogram(st, arg(1), 21, CHECK_PRAGMA_INTERFACE_KIND);
    } else if (name == "PARM_FUNCTION") {
        used_name(arg(0), CHECK_PRAGMA_GETTER_NAME);
        uint32_t getter = pragma_subprogram(st, arg(0), 22, CHECK_PRAGMA_GETTER);
        if (getter && kind_of(st, getter) != DI_FUNCTION)
            pppjmp(st->context, CHECK_PRAGMA_GETTER);
        used_name(arg(1), CHECK_PRAGMA_SETTER_NAME);
        uint32_t setter = pragma_subprogram(st, arg(1), 23, CHECK_PRAGMA_SETTER);
        if (setter && kind_of(st, setter) != DI_PROC)
            pppjmp(st->context, CHECK_PRAGMA_SETTER);
    } else if (name == "ENVIRON_CALL1" && !st->flags) {
        // Only the standard package may ask for the environment call.
        pppjmp(st->context,
               kind_of(st, arg(0)) != D_NUMERIC_LITERAL ? CHECK_ENVIRON_ARGUMENT : CHECK_ENVIRON_OUTSIDE_STANDARD);
    }
}

value_t names_and_pragmas(syntax_pass_state *st, const rhs &v)
{
    return of_list(cat(st, of_list(append(st, v[1], v[2])), v[3]));
}

// A rule number indexes ph1_rule_shortcuts without a test, so the table must have an element for
// each rule the grammar can have.
static_assert(static_cast<int>(PH1_RULE_COUNT) <= static_cast<int>(PH1_RULE_LIMIT));

// Actions that are plain moves say so (see ph1_rule_shortcut); each returns what the action
// would. The switches' common default is the first of them.
value_t passes(int rule, const rhs &v)
{
    // Relaxed order is enough: what is stored depends on the rule alone, so threads that meet the
    // rule together write the same byte, and no other data is published with it. Once the byte is
    // stored the driver may skip the action, so an action that comes through here must do nothing
    // but hand $1 up.
    ph1_rule_shortcuts[rule].store(PH1_RULE_PASSES, std::memory_order_relaxed);
    return v[1];
}

value_t empty(int rule)
{
    // Only for rules whose action has no effect besides the empty value. Rule 73 also gives 0 but
    // opens a scope; if it were noted here, the driver could skip the opening from the second
    // record type on.
    ph1_rule_shortcuts[rule].store(PH1_RULE_EMPTY, std::memory_order_relaxed);
    return 0;
}

// Only where the rule has two symbols and an empty $2 leaves nothing else to do.
value_t passes_empty_tail(int rule, const rhs &v)
{
    // The note is made when $2 happens to be empty, but it says nothing about the times when it is
    // not: the driver has to look at $2 and call the action if it holds a value.
    ph1_rule_shortcuts[rule].store(PH1_RULE_PASSES_EMPTY_TAIL, std::memory_order_relaxed);
    return v[1];
}

// Rules 1 to 98.
value_t group1(syntax_pass_state *st, int rule, const rhs &v)
{
    switch (rule) {
    // The identifier's DI_USED_NAME is the scanner's, made as the token was read, and its
    // L_DEFAULT holds the 0 of every new node's words until this reduction (which follows at
    // the next token): writing 0 there changes nothing, so the rule is a plain pass.
    case 1: return passes(rule, v);
    // L_DEFAULT 1 marks a quoted identifier. Rule 295 reads the mark again to decide whether a
    // savepoint's name gets its quotes.
    case 2: put(st, v.n(1), L_DEFAULT, 1); ph1_flag(st, v.n(1), FLAG_QUOTED); return v[1];
    case 3: put(st, v.n(1), L_DEFAULT, 1); return v[1];
    case 14: {
        uint32_t pragma =
            ph1_make(st, D_PRAGMA, {{A_ID, v[2]}, {AS_PARAM_ASSOC, ph1_list_node(st, DS_PARAM_ASSOC, as_list(v[3]))}});
        ph1_pragma(st, pragma);
        return pragma;
    }
    case 16: return ph1_make(st, D_ASSOC, {{A_DESIGNATOR, ph1_defining_id(st, v.n(1), DI_ARGUMENT)}, {A_ACTUAL, v[3]}});
    // Reaching this rule stops the compile with check 10201. The case below it is not entered from
    // here, as control does not come back.
    case 23: pppjmp(st->context, CHECK_RENAMING);
    // The declaration in $2 was made by then with its type and initial value but without names.
    // Its own kind, D_VAR or D_CONSTANT from rules 28 to 30, decides what the names of $1 are
    // defined as, which is why they are declared only now.
    case 27: put(st, v.n(2), AS_ID, ph1_id_list(st, as_list(v[1]), kind_of(st, v.n(2)))); return v[2];
    case 28: return ph1_make(st, D_VAR, {{A_TYPE_SPEC, v[1]}, {A_OBJECT_DEF, v[2]}});
    case 29: return ph1_make(st, D_CONSTANT, {{A_TYPE_SPEC, v[2]}, {A_OBJECT_DEF, v[3]}});
    case 30: return ph1_make(st, D_VAR, {{A_TYPE_SPEC, v[1]}});
    case 31: return of_list(list1(st, v[1]));
    case 32: return ph1_make(st, D_NUMBER, {{AS_ID, ph1_id_list(st, as_list(v[1]), D_NUMBER)}, {A_EXP, v[4]}});
    case 36: return ph1_type_declaration(st, v.n(2), v.n(4));
    case 45: return ph1_make(st, D_SUBTYPE, {{A_ID, ph1_defining_id(st, v.n(2), DI_SUBTYPE)}, {A_CONSTRAINED, v[4]}});
    case 46: return ph1_make(st, D_CONSTRAINED, {{A_NAME, v[1]}, {A_CONSTRAINT, v[2]}, {A_NOT_NULL, v[3]}});
    case 48: return ph1_make(st, D_ATTRIBUTE, {{A_NAME, ph1_check_id(st, v.n(1), D_ATTRIBUTE)}, {A_ID, v[3]}});
    case 50: return ph1_list_node(st, DS_APPLY, as_list(v[1]));
    case 51: return v[2];
    case 54: return ph1_list_node(st, DS_ENUM_LITERAL, cons(st, v[2], v[3]));
    case 56: return ph1_defining_id(st, v.n(1), DI_ENUM);
    case 57: return ph1_new_node(st, D_DEF_CHAR);
    case 58: return ph1_make(st, D_CHAR_TYPE, {{A_RANGE, ph1_make(st, D_RANGE, {{A_EXP2, v[3]}})}});
    case 59: return ph1_new_node(st, D_CHAR_TYPE);
    case 60: return ph1_make(st, D_INTEGER, {{A_RANGE, v[1]}});
    case 61: return ph1_make(st, D_NUMBER_TYPE, {{A_RANGE, ph1_make(st, D_RANGE, {{A_EXP1, v[3]}, {A_EXP2, v[4]}})}});
    case 62: return ph1_new_node(st, D_NUMBER_TYPE);
    case 63: return ph1_new_node(st, D_KIND_1);
    case 64: return ph1_new_node(st, D_DATE_TYPE);
    case 67:
        return ph1_make(st, D_ARRAY, {{AS_DSCRT_RANGE, ph1_list_node(st, DS_DSCRT_RANGE, cons(st, v[3], v[4]))},
                                      {A_CONSTRAINED, v[7]}});
    case 68:
        return ph1_make(st, D_ARRAY, {{AS_DSCRT_RANGE, ph1_list_node(st, DS_DSCRT_RANGE, as_list(v[2]))},
                                      {A_CONSTRAINED, v[4]}});
    case 69: return ph1_make(st, D_INDEX, {{A_NAME, v[1]}});
    case 70: return of_list(cons(st, v[2], v[3]));
    // Runs before the fields are read, so that they are declared in the record's own scope and may
    // repeat names from outside. Rule 74 closes that scope.
    case 73: open_scope(st); return 0;
    case 74: close_scope(st); return ph1_make(st, D_RECORD, {{AS_LIST, v[3]}});
    case 76: return of_list(append(st, v[3], v[4]));
    case 77:
        return ph1_make(st, D_VAR, {{AS_ID, ph1_id_list(st, as_list(v[1]), D_VAR)}, {A_TYPE_SPEC, v[2]},
                                    {A_OBJECT_DEF, v[3]}});
    case 81: return ph1_new_node(st, D_OTHERS);
    case 82: return ph1_type_declaration(st, v.n(2), 0);
    case 84: return names_and_pragmas(st, v);
    // Rules not listed hand $1 up and are noted as plain passes. A new rule that has to do more,
    // or whose value is not $1, needs its own case, or its work is silently left out.
    default: return passes(rule, v);
    }
}

// Rules 99 to 198.
value_t group2(syntax_pass_state *st, int rule, const rhs &v)
{
    // The order is that of rules 153 to 177, one entry for each of the 25. Rule 161 takes entry 8
    // and gives "!=ANY". The two equal entries at the front belong to two rules that share one
    // operator name, so entries must not be merged or moved without the grammar.
    static const char *const relational[] = {"=", "!=", "!=", "<", "<=", ">", ">=",
                                             "=ANY", "!=ANY", "<ANY", "<=ANY", ">ANY", ">=ANY",
                                             "=ALL", "!=ALL", "<ALL", "<=ALL", ">ALL", ">=ALL",
                                             "=SOME", "!=SOME", "<SOME", "<=SOME", ">SOME", ">=SOME"};
    if (rule >= 153 && rule <= 177)
        return op(st, relational[rule - 153]);
    switch (rule) {
    case 99: return ph1_make(st, D_STRING, {{L_SYMREP, v[1]}});
    case 100: ph1_flag(st, v.n(1), FLAG_INDEXED); return v[1];
    case 102: ph1_flag(st, v.n(1), FLAG_ATTRIBUTE); return v[1];
    case 103: return call(st, op(st, "(+)"), list1(st, v[1]));
    case 107: {
        uint32_t bind = v.n(1);
        const char *had = text_at(st, bind, L_INDREP);
        // A second indicator on the same bind variable is an error, but the new one is still
        // stored in this node. The unit's variable that S_DEFN leads to is treated differently: it
        // takes an indicator only while it has none, so the first one given stays.
        if (had && *had)
            ph1_message(st, MSG_INDICATOR_AGAIN, 2, bind, 2, text_at(st, bind, L_SYMREP));
        const char *indicator = text_at(st, v.n(3), L_SYMREP);
        put(st, bind, L_INDREP, reinterpret_cast<value_t>(indicator));
        uint32_t variable = node_at(st, bind, S_DEFN);
        const char *variable_had = variable ? text_at(st, variable, L_INDREP) : nullptr;
        if (variable && !(variable_had && *variable_had))
            put(st, variable, L_INDREP, reinterpret_cast<value_t>(indicator));
        return v[1];
    }
    case 110: return ph1_make(st, D_APPLY, {{A_NAME, v[1]}, {AS_APPLY, ph1_list_node(st, DS_APPLY, as_list(v[2]))}});
    case 111:
        return ph1_make(st, D_FUNCTION_CALL,
                        {{A_NAME, op(st, "MOD")}, {AS_PARAM_ASSOC, ph1_list_node(st, DS_APPLY, as_list(v[2]))}});
    case 112:
        // The suffix node in $2 was made without its left side, by rule 113 for instance, and gets
        // it here. The flag looks at the part before the last dot: in a.b.c that part has depth 2
        // and passes, in a.b.c.d it has depth 3 and is flagged.
        put(st, v.n(2), A_NAME, ph1_check_id(st, v.n(1), D_SELECTED));
        flag_if(st, ph1_name_depth(st, v.n(1)) > 2, v.n(2), FLAG_DEEP_NAME);
        return v[2];
    case 113: return ph1_make(st, D_SELECTED, {{A_DESIGNATOR_CHAR, ph1_check_id(st, v.n(1), D_SELECTED)}});
    case 114: return ph1_make(st, D_SELECTED, {{A_DESIGNATOR_CHAR, ph1_make(st, D_STRING, {{L_SYMREP, v[1]}})}});
    case 115: return ph1_make(st, D_SELECTED, {{A_DESIGNATOR_CHAR, ph1_new_node(st, D_ALL)}});
    case 116: return ph1_make(st, D_ATTRIBUTE, {{A_NAME, ph1_check_id(st, v.n(1), D_ATTRIBUTE)}, {A_ID, v[3]}});
    case 117: return ph1_make(st, D_ATTRIBUTE, {{A_ID, ph1_check_id(st, v.n(3), D_ATTRIBUTE)}});
    case 119: {
        uint32_t n = ph1_make_text(st, DI_USED_NAME, "TYPE", 0);
        put(st, n, L_DEFAULT, 1);
        return n;
    }
    case 120: return of_list(cons(st, v[2], v[3]));
    case 122:
        // With further choices in $2 the association becomes a D_NAMED whose DS_CHOICE list starts
        // with $1. A single choice gives the simpler D_ASSOC.
        if (v[2])
            return ph1_make(st, D_NAMED, {{AS_CHOICE, ph1_list_node(st, DS_CHOICE, cons(st, v[1], v[2]))}, {A_EXP, v[4]}});
        return ph1_make(st, D_ASSOC, {{A_DESIGNATOR, v[1]}, {A_ACTUAL, v[4]}});
    case 125:
    case 126: return v[2] ? fill_left(st, v.n(1), v.n(2)) : passes_empty_tail(rule, v);
    case 127:
    case 129: return empty(rule);
    case 128: return chain_link(st, D_OR_ELSE, v.n(2), v.n(3));
    case 130: return chain_link(st, D_AND_THEN, v.n(2), v.n(3));
    case 132: return call(st, op(st, "NOT"), list1(st, v[2]));
    case 134: {
        if (!v[2])
            return passes_empty_tail(rule, v);
        // $2 is a call that lacks its first operand. Instead of a new call, $1 is put in front of
        // the arguments it has: for a + b the list (b) becomes (a, b).
        uint32_t arguments = node_at(st, v.n(2), AS_PARAM_ASSOC);
        put(st, arguments, AS_LIST, of_list(cons(st, v[1], of_list(list_at(st, arguments, AS_LIST)))));
        return v[2];
    }
    case 144: return v[2] ? call(st, op(st, "**"), list2(st, v[1], v[2])) : passes_empty_tail(rule, v);
    case 145: return call(st, v.n(1), list1(st, v[2]));
    case 146: return ph1_make(st, D_NUMERIC_LITERAL, {{L_NUMREP, v[1]}});
    case 147: {
        uint32_t n = ph1_new_node(st, D_NULL_ACCESS);
        ph1_flag(st, n, FLAG_NULL);
        return n;
    }
    case 148: ph1_flag(st, v.n(1), FLAG_QUALIFIED); return v[1];
    case 150: {
        uint32_t n = ph1_paren_list(st, as_list(v[1]));
        ph1_flag(st, n, FLAG_PARENTHESIZED);
        return n;
    }
    case 152: return call(st, v.n(2), list2(st, v[1], v[3]));
    case 178: return op(st, "+");
    case 179: return op(st, "-");
    case 180: { uint32_t n = op(st, "&"); ph1_flag(st, n, FLAG_AMPERSAND); return n; }
    case 181: { uint32_t n = op(st, "||"); ph1_flag(st, n, FLAG_CONCAT); return n; }
    case 182: return op(st, "+");
    case 183: return op(st, "-");
    case 184: { uint32_t n = op(st, "PRIOR"); ph1_flag(st, n, FLAG_PRIOR); return n; }
    case 185: return op(st, "*");
    case 186: return op(st, "/");
    case 187: { uint32_t n = op(st, "MOD"); ph1_flag(st, n, FLAG_MOD); return n; }
    case 188: { uint32_t n = op(st, "REM"); ph1_flag(st, n, FLAG_REM); return n; }
    case 190: return ph1_list_node(st, DS_STM, cat(st, v[1], of_list(cons(st, v[2], v[3]))));
    case 191:
    case 192:
    case 193: {
        uint32_t statement = v.n(2);
        // Rule 193 may be given a statement that is already wrapped, such as those rules 283 to
        // 286 make; the test keeps it from being wrapped twice.
        if (rule == 193 && kind_of(st, statement) != Q_SQL_STM) {
            // The wrapper stands where its statement does: the labels before it may be none,
            // whose place is the end of whatever came before, and the line the runtime reports
            // a failing statement at is its wrapper's.
            v.position_at(st, 2);
            statement = ph1_make(st, Q_SQL_STM, {{A_STM, statement}});
            // Back to the first entry, so that a labelled statement stands at its labels.
            v.position_at(st, 1);
        }
        if (!v[1])
            return statement;
        return ph1_make(st, D_LABELED, {{AS_ID, ph1_list_node(st, DS_ID, as_list(v[1]))}, {A_STM, statement}});
    }
    default: return passes(rule, v);
    }
}

// Rules 199 to 298.
value_t group3(syntax_pass_state *st, int rule, const rhs &v)
{
    switch (rule) {
    case 200: {
        uint32_t n = ph1_call_statement(st, v.n(1), D_PROCEDURE_CALL);
        // A name without arguments is still a DI_USED_NAME here, because ph1_call_statement put a
        // new call around it and left the name alone. A name with arguments was turned into the
        // call itself and is passed over.
        if (kind_of(st, v.n(1)) == DI_USED_NAME) {
            flag_if(st, spelled(st, v.n(1), "COMMIT"), n, FLAG_COMMIT_NAME);
            flag_if(st, spelled(st, v.n(1), "ROLLBACK"), n, FLAG_ROLLBACK);
        }
        return n;
    }
    case 204: return ph1_defining_id(st, v.n(2), DI_LABEL);
    case 205: return ph1_new_node(st, D_NULL_STM);
    case 206: return ph1_make(st, D_ASSIGN, {{A_NAME, ph1_check_id(st, v.n(1), D_ASSIGN)}, {A_EXP, v[3]}});
    case 207: {
        // The clauses end up in the order in which they are tested: IF first, then the ELSIF
        // clauses of $5, then the ELSE clause of $6 if there is one. With no ELSIF, append starts
        // the list from the ELSE clause.
        uint32_t first = ph1_make(st, D_COND_CLAUSE, {{A_EXP_VOID, v[2]}, {AS_STM, v[4]}});
        value_t rest = v[6] ? of_list(append(st, v[5], v[6])) : v[5];
        return ph1_make(st, D_IF, {{AS_LIST, of_list(cons(st, first, rest))}});
    }
    case 209: open_scope(st); return 0;
    case 210: {
        uint32_t n = ph1_make(st, D_LOOP, {{A_ITERATION, v[2]}, {AS_STM, v[4]}});
        close_scope(st);
        return n;
    }
    case 211: return ph1_make(st, D_WHILE, {{A_EXP, v[2]}});
    case 212: return v[2];
    case 213: ph1_defining_id(st, v.n(1), DI_ITERATION); return ph1_make(st, D_FOR, {{A_ID, v[1]}, {A_DSCRT_RANGE, v[3]}});
    case 214:
        ph1_defining_id(st, v.n(1), DI_ITERATION);
        return ph1_make(st, D_REVERSE, {{A_ID, v[1]}, {A_DSCRT_RANGE, v[4]}});
    case 215: ph1_defining_id(st, v.n(1), DI_ITERATION); return ph1_make(st, D_FOR, {{A_ID, v[1]}, {A_DSCRT_RANGE, v[4]}});
    case 216: {
        uint32_t n = ph1_make(st, D_BLOCK, {{AS_ITEM, ph1_list_node(st, DS_ITEM, as_list(v[2]))}, {AS_STM, v[4]},
                                            {AS_ALTERNATIVE, v[5]}});
        close_scope(st);
        return n;
    }
    case 217: return ph1_make(st, D_EXIT, {{A_NAME_VOID, v[2]}, {A_EXP_VOID, v[3]}});
    case 218: return ph1_make(st, D_RETURN, {{A_EXP_VOID, v[2]}});
    case 219: return ph1_make(st, D_GOTO, {{A_NAME, ph1_check_id(st, v.n(2), D_GOTO)}});
    case 220:
    case 254:
        // A renaming uses the subprogram declaration of $1 and only adds what it renames. In both
        // rules the parameters are finished, so the scope opened with the name is closed.
        if (rule == 254)
            put(st, v.n(1), A_SUBPROGRAM_DEF, ph1_make(st, D_RENAMES, {{A_NAME, v[3]}}));
        close_scope(st);
        return v[1];
    case 221:
    // The order is essential. The name is declared while the outer scope is still current, and its
    // entry foretells the scope opened next. With current scope 2 and scope_count 4, the procedure
    // is entered in scope 2 as the owner of scope 5, and open_scope then makes scope 5 for its
    // parameters. The same pair stands in the rules for functions, packages, cursors and forms.
    case 227: v.replace(0, ph1_defining_id(st, v.n(0), DI_PROC)); open_scope(st); return 0;
    case 222:
        return ph1_make(st, D_SUBPROGRAM_DECL,
                        {{A_DESIGNATOR, v[2]}, {A_HEADER, ph1_make(st, D_PROCEDURE, {{AS_PARAM, v[4]}, {S_OPERATOR, v[5]}})}});
    case 223: v.replace(0, ph1_defining_id(st, v.n(0), DI_FUNCTION)); open_scope(st); return 0;
    case 224:
        return ph1_make(st, D_SUBPROGRAM_DECL,
                        {{A_DESIGNATOR, v[2]}, {A_HEADER, ph1_make(st, D_FUNCTION, {{AS_PARAM, v[4]}, {A_NAME_VOID, v[6]}})}});
    case 225: return v[3];
    case 226: return empty(rule);
    case 228:
        return ph1_make(st, D_SUBPROGRAM_DECL,
                        {{A_DESIGNATOR, v[2]}, {A_HEADER, ph1_make(st, D_PROCEDURE, {{AS_PARAM, v[4]}})}});
    case 229:
    case 238: return ph1_list_node(st, DS_PARAM_ASSOC, cons(st, v[2], v[3]));
    case 230:
        return ph1_make(st, D_IN_OUT, {{AS_ID, ph1_id_list(st, list1(st, v[1]), D_IN_OUT)}, {A_NAME, v[2]}});
    case 231: return v[2];
    case 232:
    case 234: return empty(rule);
    case 233: return of_list(append(st, v[1], v[3]));
    case 236: return ph1_make(st, D_DEF_OP, {{L_SYMREP, reinterpret_cast<value_t>(text_at(st, v.n(1), L_SYMREP))}});
    case 237: return ph1_make(st, D_STRING, {{L_SYMREP, v[1]}});
    case 239: {
        // The codes come from rules 240 to 242. A parameter written without a mode has 0 here and
        // falls to D_IN like code 2.
        int32_t kind = v[2] == 3 ? D_IN_OUT : v[2] == 4 ? D_OUT : D_IN;
        return ph1_make(st, kind, {{AS_ID, ph1_id_list(st, as_list(v[1]), kind)}, {A_NAME, v[3]}, {A_EXP_VOID, v[4]}});
    }
    case 240: return 2;
    case 241: return 3;
    case 242: return 4;
    case 243: {
        // The declaration in $1 is taken apart: its designator and header go into the body node,
        // and the declaration node itself is not used further. The scope closed below is the one
        // opened with the subprogram's name, so it has held the parameters up to the end of the
        // body.
        uint32_t designator = node_at(st, v.n(1), A_DESIGNATOR);
        ph1_end_name_check(st, v.n(8), designator);
        uint32_t block = ph1_make(st, D_BLOCK, {{AS_ITEM, ph1_list_node(st, DS_ITEM, as_list(v[3]))},
                                                {AS_STM, v[5]}, {AS_ALTERNATIVE, v[6]}});
        uint32_t n = ph1_make(st, D_SUBPROGRAM_BODY, {{A_DESIGNATOR, designator},
                                                      {A_HEADER, node_at(st, v.n(1), A_HEADER)},
                                                      {A_BLOCK_STUB, block}});
        close_scope(st);
        return n;
    }
    case 245:
    // One symbol stands between the package's name and this empty rule, so the name is at $-1 and
    // not at $0 as for subprograms.
    case 247: v.replace(-1, ph1_defining_id(st, v.n(-1), DI_PACKAGE)); open_scope(st); return 0;
    case 246:
        ph1_end_name_check(st, v.n(8), v.n(2));
        close_scope(st);
        return ph1_make(st, D_PACKAGE_DECL,
                        {{A_ID, v[2]},
                         {A_PACKAGE_DEF, ph1_make(st, D_PACKAGE_SPEC, {{AS_DECL1, ph1_list_node(st, DS_DECL, as_list(v[5]))},
                                                                       {AS_DECL2, ph1_list_node(st, DS_DECL, as_list(v[6]))}})}});
    case 248:
        ph1_end_name_check(st, v.n(9), v.n(3));
        close_scope(st);
        // The block in $7 was reduced before this rule and could not know the declarations of $6,
        // so they are put into it now.
        put(st, v.n(7), AS_ITEM, ph1_list_node(st, DS_ITEM, as_list(v[6])));
        return ph1_make(st, D_PACKAGE_BODY, {{A_ID, v[3]}, {A_BLOCK_STUB, v[7]}});
    case 249: return ph1_type_declaration(st, v.n(2), ph1_new_node(st, D_PRIVATE));
    case 250: return ph1_id_list(st, cons(st, v[2], v[3]), DS_USE);
    case 251:
        return ph1_make(st, D_VAR, {{AS_ID, ph1_list_node(st, DS_ID, as_list(v[1]))}, {A_TYPE_SPEC, v[2]},
                                    {A_OBJECT_DEF, ph1_make(st, D_RENAMES, {{A_NAME, v[4]}})}});
    case 252:
        return ph1_make(st, D_EXCEPTION, {{AS_ID, ph1_id_list(st, as_list(v[1]), D_EXCEPTION)},
                                          {A_EXCEPTION_DEF, ph1_make(st, D_RENAMES, {{A_NAME, v[4]}})}});
    case 253:
        return ph1_make(st, D_PACKAGE_DECL, {{A_ID, ph1_defining_id(st, v.n(2), DI_PACKAGE)},
                                             {A_PACKAGE_DEF, ph1_make(st, D_RENAMES, {{A_NAME, v[4]}})}});
    case 255: st->root = v.n(1); return v[1];
    case 256:
    case 257: {
        uint32_t unit = ph1_make(st, D_COMP_UNIT, {{A_CONTEXT, v[2]}, {A_UNIT_BODY, v[3]},
                                                   {AS_PRAGMA, ph1_list_node(st, DS_PRAGMA, as_list(v[1]))}});
        // Without a body there is no unit to finish: the symbol table gets no root and the host is
        // not asked to number bind variables.
        if (v[3])
            ph1_finish_unit(st, unit);
        return unit;
    }
    case 261:
        return ph1_make(st, D_VAR, {{AS_ID, ph1_id_list(st, as_list(v[2]), D_VAR)}, {A_TYPE_SPEC, v[3]}});
    case 264: {
        uint32_t n = ph1_make(st, D_UNIT_BLOCK, {{AS_ITEM, ph1_list_node(st, DS_ITEM, as_list(v[4]))},
                                                 {AS_STM, ph1_new_node(st, DS_STM)},
                                                 {AS_ALTERNATIVE, ph1_new_node(st, DS_ALTERNATIVE)}});
        // One declaration alone is accepted as a unit. With two or more the message fails the
        // parse, though the block is still returned.
        if (lisnum(st->context, as_list(v[4])) > 1)
            ph1_message(st, MSG_DECLARATION_ONLY_UNIT, 2, n, 3);
        close_scope(st);
        return n;
    }
    case 268: return ph1_list_node(st, DS_CONTEXT, as_list(v[1]));
    case 269: return ph1_id_list(st, cons(st, v[2], v[3]), DS_WITH);
    case 270: {
        uint32_t n = ph1_make(st, D_SUBPROGRAM_BODY, {{A_DESIGNATOR, node_at(st, v.n(1), A_DESIGNATOR)},
                                                      {A_HEADER, node_at(st, v.n(1), A_HEADER)}});
        close_scope(st);
        return n;
    }
    case 271: {
        uint32_t n = ph1_make(st, D_PACKAGE_BODY, {{A_ID, ph1_defining_id(st, v.n(3), DI_PACKAGE)}});
        // The stub has no contents, but its name was just entered as the owner of the next scope.
        // Opening and closing one at once uses that number up, so the next declaration's scope
        // does not get it.
        open_scope(st);
        close_scope(st);
        return n;
    }
    case 272: return ph1_make(st, D_SUBUNIT, {{A_NAME, v[3]}, {A_SUBUNIT_BODY, v[5]}});
    case 273: return ph1_make(st, D_EXCEPTION, {{AS_ID, ph1_id_list(st, as_list(v[1]), D_EXCEPTION)}});
    case 274:
        return ph1_make(st, D_ALTERNATIVE, {{AS_CHOICE, ph1_list_node(st, DS_CHOICE, cons(st, v[2], v[3]))}, {AS_STM, v[5]}});
    case 276: return ph1_new_node(st, D_OTHERS);
    case 277: return ph1_make(st, D_RAISE, {{A_NAME_VOID, v[2]}});
    case 278: v.replace(0, ph1_defining_id(st, v.n(0), DI_CURSOR)); open_scope(st); return 0;
    case 279: {
        uint32_t n = ph1_make(st, D_CURSOR_DECL,
                              {{A_DESIGNATOR, v[3]}, {A_HEADER, ph1_make(st, D_CURSOR, {{AS_PARAM, v[5]}, {A_NAME_VOID, v[6]}})}});
        close_scope(st);
        return n;
    }
    case 280: return empty(rule);
    case 281: return v[2];
    case 282: {
        // The cursor's query becomes the single statement of a block with no declarations or
        // handlers, which gives a cursor body the same shape as a subprogram body.
        uint32_t block = ph1_make(st, D_BLOCK, {{AS_ITEM, ph1_new_node(st, DS_ITEM)},
                                                {AS_STM, ph1_list_node(st, DS_STM, list1(st, v[3]))},
                                                {AS_ALTERNATIVE, ph1_new_node(st, DS_ALTERNATIVE)}});
        return ph1_make(st, D_CURSOR_BODY, {{A_DESIGNATOR, node_at(st, v.n(1), A_DESIGNATOR)},
                                            {A_HEADER, node_at(st, v.n(1), A_HEADER)}, {A_BLOCK_STUB, block}});
    }
    case 283:
        return ph1_make(st, Q_SQL_STM, {{A_STM, ph1_make(st, Q_SELECT_STM, {{A_EXP, v[1]}, {AS_ORDER_BY, v[2]}, {AS_NAME, v[3]}})}});
    case 284: return ph1_make(st, Q_SQL_STM, {{A_STM, ph1_call_statement(st, v.n(2), Q_OPEN)}});
    case 285: {
        lis_cell *into = as_list(v[4]);
        // No target gives 0, one target stands by itself, and several are gathered into an
        // aggregate.
        value_t target = into && into->next ? ph1_make(st, D_AGGREGATE, {{AS_LIST, v[4]}}) : (into ? into->element : 0);
        return ph1_make(st, Q_SQL_STM, {{A_STM, ph1_make(st, Q_FETCH, {{A_NAME, v[2]}, {A_ID, target}})}});
    }
    case 286: return ph1_make(st, Q_SQL_STM, {{A_STM, ph1_make(st, Q_CLOSE, {{A_NAME, v[2]}})}});
    case 287: open_scope(st); return 0;
    case 288: close_scope(st); return ph1_make(st, Q_TABLE_TYPE, {{AS_LIST, v[3]}});
    case 292: return ph1_call_of_name(st, "COMMIT");
    case 293: return ph1_make(st, Q_COMMIT, {{L_DEFAULT, 2}});
    case 294: {
        uint32_t n = ph1_call_of_name(st, v[3] ? "ROLLBACK_RL" : "ROLLBACK_NR");
        // The flag is left out only when $2 is there and $3 is not. The name chosen above depends
        // on $3 alone.
        flag_if(st, v[3] || !v[2], n, FLAG_ROLLBACK);
        return n;
    }
    case 295: {
        uint32_t n = ph1_call_of_name(st, "ROLLBACK_SV");
        // The savepoint's name travels as a string argument. If the identifier was marked as
        // quoted, the quotes are put around its text, so that a quoted and a plain name stay
        // different strings.
        uint32_t name = ph1_make_text(st, D_STRING, text_at(st, v.n(5), L_SYMREP), number_at(st, v.n(5), L_DEFAULT) == 1);
        put(st, n, AS_PARAM_ASSOC, ph1_list_node(st, DS_APPLY, list1(st, name)));
        ph1_flag(st, n, FLAG_ROLLBACK);
        return n;
    }
    case 296: return ph1_make(st, Q_SAVEPOINT, {{A_ID, v[2]}});
    default: return passes(rule, v);
    }
}

uint32_t membership(syntax_pass_state *st, const rhs &v, value_t range)
{
    return ph1_make(st, D_MEMBERSHIP, {{A_EXP, v[1]}, {A_MEMBERSHIP_OP, v[2]}, {A_TYPE_RANGE, range}});
}

uint32_t null_test(syntax_pass_state *st, const rhs &v, const char *text)
{
    uint32_t n = call(st, op(st, text), list1(st, v[1]));
    int32_t k = kind_of(st, v.n(1));
    // A test on a simple or selected name is not flagged; a test on any other expression is.
    flag_if(st, k != DI_USED_NAME && k != D_SELECTED, n, FLAG_NULL_TEST);
    return n;
}

uint32_t insert(syntax_pass_state *st, const rhs &v, lis_cell *columns, value_t source)
{
    // An insert without a column list passes null and still gets a DS_NAME node, with no list in
    // it.
    uint32_t n = ph1_make(st, Q_INSERT, {{A_NAME, v[3]}, {AS_NAME, ph1_list_node(st, DS_NAME, columns)}, {A_EXP, source}});
    flag_if(st, ph1_name_depth(st, v.n(3)) > 1, n, FLAG_INSERT_QUALIFIED);
    return n;
}

// Rules 299 to 398.
value_t group4(syntax_pass_state *st, int rule, const rhs &v)
{
    // In the order of rules 306 to 312. The flags below go by rule number, so 311 has to stay
    // STDDEV and 312 VARIANCE.
    static const char *const set_functions[] = {"AVG", "MAX", "MIN", "SUM", "COUNT", "STDDEV", "VARIANCE"};
    switch (rule) {
    case 304: return ph1_make(st, Q_SET_FUNCTION, {{A_NAME, v[1]}});
    case 305: return ph1_make(st, Q_SET_FUNCTION, {{A_NAME, v[1]}, {L_DEFAULT, v[3]}, {A_EXP_VOID, v[4]}});
    case 306: case 307: case 308: case 309: case 310: case 311: case 312: {
        uint32_t n = ph1_make_text(st, DI_USED_BLTN, set_functions[rule - 306], 0);
        flag_if(st, rule == 311, n, FLAG_STDDEV);
        flag_if(st, rule == 312, n, FLAG_VARIANCE);
        return n;
    }
    case 313: return empty(rule);
    case 315: return 1;
    case 316: return 2;
    case 317: return membership(st, v, ph1_make(st, D_RANGE, {{A_EXP1, v[3]}, {A_EXP2, v[5]}}));
    case 318: return membership(st, v, v[3]);
    case 319: return membership(st, v, ph1_make(st, D_AGGREGATE, {{AS_LIST, v[3]}}));
    case 320: return 0;
    case 321: return v[2];
    case 322: {
        lis_cell *arguments = list2(st, v[1], v[3]);
        if (v[4])
            arguments = append(st, of_list(arguments), v[4]);
        return call(st, v.n(2), arguments);
    }
    case 323: return null_test(st, v, "IS NOT NULL");
    case 324: return null_test(st, v, "IS NULL");
    case 325: return call(st, op(st, "EXISTS"), list1(st, v[2]));
    case 327:
        put(st, v.n(2), AS_FROM, v[1]);
        // The empty list is added only here, when the clauses are complete. Put in earlier, it
        // would look to ph1_clause_check like a GROUP BY already written.
        if (!node_at(st, v.n(2), AS_GROUP_BY))
            put(st, v.n(2), AS_GROUP_BY, ph1_new_node(st, DS_EXP));
        return v[2];
    // Notes which clause was just read, 1 to 4, for rule 333. They hand $1 up but must not go
    // through passes(), or the driver could skip them and leave the number of an earlier clause.
    // As they run when the clause is complete, clauses of a subquery inside it have already set
    // and used the field.
    case 328: case 329: case 330: case 331: st->clause = rule - 327; return v[1];
    case 332: return ph1_new_node(st, Q_TABLE_EXP);
    case 333: {
        static const int32_t clause_attribute[] = {A_WHERE, A_CONNECT_BY, AS_GROUP_BY, A_HAVING};
        // The check has to come before the put, which makes the attribute nonzero. After a
        // repeated clause is reported the later one still replaces the earlier, and the failed
        // result keeps the unit from being used as a good one.
        ph1_clause_check(st, v.n(1), st->clause);
        if (st->clause >= 1 && st->clause <= 4)
            put(st, v.n(1), clause_attribute[st->clause - 1], v[2]);
        return v[1];
    }
    case 334: {
        uint32_t n = ph1_list_node(st, DS_NAME, cons(st, v[2], v[3]));
        flag_if(st, ph1_name_depth(st, v.n(2)) > 2, n, FLAG_DEEP_TABLE);
        return n;
    }
    case 335: flag_if(st, ph1_name_depth(st, v.n(1)) > 2, v.n(1), FLAG_DEEP_TABLE); return v[1];
    case 336: {
        uint32_t n = ph1_make(st, Q_TABLE_REF, {{A_NAME, v[1]}, {A_NAME_VOID, v[2]}});
        flag_if(st, ph1_name_depth(st, v.n(1)) > 2, n, FLAG_DEEP_TABLE);
        return n;
    }
    case 337: return 0;
    case 338: case 361: case 381: case 396: return of_list(append(st, v[1], v[3]));
    case 339: case 341: case 379: case 389: return v[2];
    case 340: return ph1_list_node(st, DS_EXP, cons(st, v[3], v[4]));
    case 342: {
        uint32_t n = ph1_make(st, Q_SUBQUERY, {{A_EXP, v[2]}});
        ph1_subquery_check(st, n);
        return n;
    }
    case 343: return fill_left(st, v.n(1), v.n(2));
    case 345: return ph1_make(st, Q_SUBQUERY, {{A_EXP, v[2]}});
    case 346: return 0;
    case 347: {
        // $1 is the operator's code from rules 348 to 352. The rest works as in chain_link: the
        // operand becomes the left side of the operation after it, and this node's own left side
        // stays empty until rule 343, rule 387 or the next link fills it in.
        flag_if(st, v[1] == 2 || v[1] == 3, v.n(2), FLAG_INTERSECT_MINUS);
        value_t right = v[2];
        if (v[3]) {
            put(st, v.n(3), A_EXP1, v[2]);
            right = v[3];
        }
        return ph1_make(st, Q_SET_OP, {{L_DEFAULT, v[1]}, {A_EXP2, right}});
    }
    case 348: return 1;
    case 349: return 4;
    case 351: return 2;
    case 352: return 3;
    case 353: return ph1_make(st, Q_QUERY_SPEC, {{L_DEFAULT, v[2]}, {AS_EXP, v[3]}, {A_EXP, v[4]}});
    case 354: return ph1_list_node(st, DS_EXP, cons(st, v[1], v[2]));
    case 355: return ph1_new_node(st, DS_EXP);
    case 357: return ph1_make(st, D_SELECTED, {{A_NAME, v[1]}, {A_DESIGNATOR_CHAR, ph1_new_node(st, D_ALL)}});
    case 359: {
        uint32_t n = ph1_make(st, Q_TABLE_REF, {{A_NAME, v[1]}, {A_NAME_VOID, v[2]}});
        ph1_flag(st, v.n(2), FLAG_ALIAS);
        return n;
    }
    case 360: return 0;
    case 362:
    case 363: {
        uint32_t n = ph1_make(st, Q_CONNECT_BY, {{A_EXP1, v[3]}, {A_EXP2, rule == 363 ? v[6] : 0}});
        ph1_flag(st, n, FLAG_CONNECT_BY);
        return n;
    }
    case 364: {
        uint32_t n = ph1_make(st, Q_LOCK_TABLE, {{AS_LIST, of_list(cons(st, v[3], v[4]))}, {L_DEFAULT, v[6] + v[8]}});
        flag_if(st, ph1_name_depth(st, v.n(3)) > 2, n, FLAG_DEEP_TABLE);
        return n;
    }
    case 365: return 1;
    case 366: return 2;
    case 367: return 3;
    case 368: return 4;
    case 369: return 5;
    case 370: return 6;
    case 371: return 0;
    case 372: return 6;
    case 373:
    case 374: {
        value_t where = rule == 373 ? ph1_make(st, Q_CURRENT_OF, {{A_NAME, v[7]}}) : v[4];
        uint32_t n = ph1_make(st, Q_DELETE, {{A_NAME, v[3]}, {A_EXP_VOID, where}});
        flag_if(st, ph1_name_depth(st, v.n(3)) > 1, n, FLAG_DELETE_QUALIFIED);
        return n;
    }
    case 375: return insert(st, v, as_list(v[4]), ph1_make(st, D_AGGREGATE, {{AS_LIST, v[6]}}));
    case 376: return insert(st, v, as_list(v[4]), v[5]);
    case 377: return insert(st, v, nullptr, v[4]);
    case 378: return insert(st, v, nullptr, ph1_make(st, D_AGGREGATE, {{AS_LIST, v[5]}}));
    case 380: case 395: return of_list(list1(st, v[1]));
    case 383: return ph1_make(st, D_SELECTED, {{A_DESIGNATOR_CHAR, ph1_check_id(st, v.n(1), D_SELECTED)}});
    case 385:
        put(st, v.n(2), A_NAME, ph1_check_id(st, v.n(1), D_SELECTED));
        flag_if(st, ph1_name_depth(st, v.n(1)) > 2, v.n(2), FLAG_DEEP_NAME);
        return v[2];
    case 387: {
        uint32_t query = ph1_make(st, Q_QUERY_SPEC, {{L_DEFAULT, v[2]}, {AS_EXP, v[3]}, {A_EXP, v[5]}});
        // With a set operation after the query, the query becomes its left operand and the
        // operation takes the query's place in the statement. INTO, ORDER BY and the last part are
        // kept on the statement, outside the operation.
        if (v[6]) {
            put(st, v.n(6), A_EXP1, query);
            query = v.n(6);
        }
        return ph1_make(st, Q_SELECT_STM, {{A_EXP, query}, {AS_INTO, ph1_list_node(st, DS_NAME, as_list(v[4]))},
                                           {AS_ORDER_BY, v[7]}, {AS_NAME, v[8]}});
    }
    case 390: return 0;
    case 391: return ph1_list_node(st, DS_EXP, as_list(v[3]));
    case 392: case 393: return ph1_make(st, Q_ORDER_ITEM, {{L_DEFAULT, 1}, {A_EXP, v[1]}});
    case 394: return ph1_make(st, Q_ORDER_ITEM, {{L_DEFAULT, 2}, {A_EXP, v[1]}});
    case 397: return 0;
    case 398:
        // The list node is made before it is known what follows, so its kind is settled here:
        // Q_FOR_UPDATE if $5 is there, else a plain name list.
        tre_set_kind(st->context, v.n(4), v[5] ? Q_FOR_UPDATE : DS_NAME);
        ph1_flag(st, v.n(4), FLAG_FOR_UPDATE);
        return v[4];
    default: return passes(rule, v);
    }
}

uint32_t update(syntax_pass_state *st, const rhs &v, value_t where)
{
    uint32_t n = ph1_make(st, Q_UPDATE, {{A_NAME, v[2]}, {AS_SET, ph1_list_node(st, QS_SET_CLAUSE, as_list(v[4]))},
                                         {A_EXP_VOID, where}});
    flag_if(st, ph1_name_depth(st, v.n(2)) > 1, v.n(2), FLAG_UPDATE_QUALIFIED);
    return n;
}

// The D_FORM header that a form's formal part becomes.
uint32_t form_header(syntax_pass_state *st, value_t formal_part) { return ph1_make(st, D_FORM, {{AS_PARAM, formal_part}}); }

// Rules 399 to 498.
value_t group5(syntax_pass_state *st, int rule, const rhs &v)
{
    switch (rule) {
    case 399: return update(st, v, ph1_make(st, Q_CURRENT_OF, {{A_NAME, v[8]}}));
    case 400: {
        uint32_t n = ph1_make(st, Q_SET_CLAUSE, {{A_NAME, v[1]}, {A_EXP, v[3]}});
        // Only NULL or a name of one part passes unflagged. A qualified name has depth 2 and a
        // literal has depth 0, so both raise the flag.
        flag_if(st, kind_of(st, v.n(3)) != D_NULL_ACCESS && ph1_name_depth(st, v.n(3)) != 1, n, FLAG_SET_EXPRESSION);
        return n;
    }
    case 401:
    case 402: {
        value_t target = rule == 402 ? ph1_make(st, D_AGGREGATE, {{AS_LIST, v[1]}}) : v[1];
        uint32_t n = ph1_make(st, Q_SET_CLAUSE, {{A_NAME, target}, {A_EXP, v[3]}});
        ph1_flag(st, n, FLAG_SET_SUBQUERY);
        return n;
    }
    case 403: case 416: case 437: case 495: return of_list(list1(st, v[1]));
    case 404: case 413: case 417: case 438: case 451: case 453: case 455: case 457: case 463:
        return of_list(append(st, v[1], v[3]));
    case 405: return update(st, v, v[5]);
    case 406:
    case 408: v.replace(0, ph1_defining_id(st, v.n(0), DI_FORM)); open_scope(st); return 0;
    case 407: {
        ph1_end_name_check(st, v.n(9), v.n(2));
        uint32_t header = form_header(st, v[4]);
        close_scope(st);
        uint32_t spec = ph1_make(st, D_FORM_SPEC, {{AS_DECL1, ph1_list_node(st, DS_DECL, as_list(v[6]))},
                                                   {AS_DECL2, ph1_list_node(st, DS_DECL, as_list(v[7]))}});
        return ph1_make(st, D_FORM_DECL, {{A_ID, v[2]}, {A_HEADER, header}, {A_FORM_DEF, spec}});
    }
    case 409: {
        ph1_end_name_check(st, v.n(10), v.n(3));
        uint32_t header = form_header(st, v[5]);
        close_scope(st);
        put(st, v.n(8), AS_ITEM, ph1_list_node(st, DS_ITEM, as_list(v[7])));
        return ph1_make(st, D_FORM_BODY, {{A_ID, v[3]}, {A_HEADER, header}, {A_BLOCK_STUB, v[8]}});
    }
    case 412: case 414: case 418: case 420: case 423: case 425: case 427: case 429: case 431: case 433:
    case 435: case 439: case 442: case 450: case 452: case 454: case 456: case 462: case 464: case 467:
    case 476: case 481: case 483: case 485: case 487: case 489: case 491: case 497:
        return empty(rule);
    case 415: case 419: case 436: case 440: case 441: case 492: return v[2];
    case 421: return 1;
    case 422: return 2;
    case 424: return of_list(append(st, v[1], v[2]));
    case 426: return kOptionalWork;
    case 434: case 480: case 482: case 496: return of_list(append(st, v[1], v[2]));
    case 445: {
        uint32_t n = ph1_make(st, Q_LINK, {{A_NAME, v[1]}, {A_ID, v[3]}});
        ph1_flag(st, n, FLAG_LINK);
        return n;
    }
    case 447: {
        uint32_t n = ph1_make(st, D_SELECTED, {{A_NAME, ph1_check_id(st, v.n(1), D_SELECTED)},
                                               {A_DESIGNATOR_CHAR, ph1_check_id(st, v.n(3), D_SELECTED)}});
        // Equality makes the flag come once per name. As parts are added from the left, a.b.c.d is
        // flagged when d is added to a prefix of depth 3; adding e finds depth 4 and stays quiet.
        flag_if(st, ph1_name_depth(st, v.n(1)) == 3, n, FLAG_DEEP_NAME);
        return n;
    }
    case 448: return ph1_make(st, D_CONSTRAINED, {{A_NAME, v[1]}, {A_CONSTRAINT, v[2]}, {A_NOT_NULL, v[3]}});
    case 449: return ph1_make(st, D_RANGE, {{A_EXP1, v[1]}, {A_EXP2, v[3]}});
    case 459: case 461: return names_and_pragmas(st, v);
    case 465: return call(st, v.n(1), list1(st, v[2]));
    case 466: return membership(st, v, v[3]);
    case 468: return 5;
    case 469: case 470: return ph1_new_node(st, v[1] ? D_NOT_IN : D_IN_OP);
    case 471: return op(st, v[1] ? "NOT_LIKE" : "LIKE");
    case 473: case 475: return call(st, v.n(2), list2(st, v[1], v[3]));
    case 477: ph1_flag(st, v.n(2), FLAG_POWER); return v[2];
    case 484:
        return of_list(append(st, v[1], ph1_make(st, D_COND_CLAUSE, {{A_EXP_VOID, v[3]}, {AS_STM, v[5]}})));
    // An ELSE part is a clause without a condition: A_EXP_VOID stays unset, which tells it from
    // the clauses of rules 207 and 484.
    case 486: return ph1_make(st, D_COND_CLAUSE, {{AS_STM, v[2]}});
    case 493: return ph1_new_node(st, DS_ALTERNATIVE);
    case 494: return ph1_list_node(st, DS_ALTERNATIVE, as_list(v[3]));
    default: return passes(rule, v);
    }
}

// Rules 499 to 528.
value_t group6(syntax_pass_state *st, int rule, const rhs &v)
{
    switch (rule) {
    // These give the empty value without noting a shortcut, so the driver goes on calling the
    // action for them; the value is the same either way.
    case 499: case 501: case 505: case 507: case 510: case 512: case 516: case 518: case 520: case 523: case 527:
        return 0;
    case 500: case 513: return v[2];
    case 503: return ph1_new_node(st, DS_PARAM_ASSOC);
    case 506: case 519: case 528: return of_list(append(st, v[1], v[3]));
    case 508: case 517: case 521: return 1;
    case 514:
        // All three lists are made even though they are empty, so a rule that uses the block can
        // replace one of them and still leave a complete node.
        return ph1_make(st, D_BLOCK, {{AS_ITEM, ph1_new_node(st, DS_ITEM)}, {AS_STM, ph1_new_node(st, DS_STM)},
                                      {AS_ALTERNATIVE, ph1_new_node(st, DS_ALTERNATIVE)}});
    case 515:
        return ph1_make(st, D_BLOCK, {{AS_ITEM, ph1_new_node(st, DS_ITEM)}, {AS_STM, v[2]}, {AS_ALTERNATIVE, v[3]}});
    case 524: return of_list(cat(st, v[1], of_list(cons(st, v[2], v[3]))));
    case 526: return names_and_pragmas(st, v);
    default: return passes(rule, v);
    }
}

} // namespace

// Static storage starts as zero, which is PH1_RULE_ACTS: until an action has noted its kind, the
// driver calls it.
std::atomic<uint8_t> ph1_rule_shortcuts[PH1_RULE_LIMIT];

void ph1_action(ph1_parse_stack *stack, const ph1_rule_record *record, uintptr_t *result, syntax_pass_state *st)
{
    int length = record->length;
    // A rule takes the position of its first symbol: with the top at 9 and length 3 that is entry
    // 7. An empty rule has no symbol of its own and takes the position of the entry on top, which
    // belongs to whatever came before it, so the stack must not be empty then.
    const ph1_stack_entry &first = stack->entries[length ? stack->top - length + 1 : stack->top];
    st->line = first.line;
    st->column = first.column;
    rhs v{stack, stack->top - length};
    int rule = record->rule;
    // The groups are cut one below the hundreds: rule 98 gives 99 / 100 = 0 and goes to group1,
    // rule 99 gives 1 and goes to group2. From 499 on the rules go to group6. If a check stops the
    // compile inside a group, `result` is not written.
    switch ((rule + 1) / 100) {
    case 0: *result = group1(st, rule, v); break;
    case 1: *result = group2(st, rule, v); break;
    case 2: *result = group3(st, rule, v); break;
    case 3: *result = group4(st, rule, v); break;
    case 4: *result = group5(st, rule, v); break;
    default: *result = group6(st, rule, v); break;
    }
}
