// The SQL text builder: an embedded statement's text rebuilt from its tree for the database,
// every program value in it a bind ":bN" and never text of its own, so that no value a
// program holds can change what the statement does.
#include "codegen_internal.h"

#include <cctype>

struct pdt_sqltext {
    psi_engine_context *ectx = nullptr;
    std::string text;
    std::vector<uint32_t> binds, into;
    std::vector<std::string> bind_keys;
    std::vector<uint32_t> bind_numbers;   // the :bN of each bind position
    uint32_t table_binds = 0;     // program values met where a table's name belongs
    int (*is_variable)(void *, uint32_t) = nullptr;
    void *data = nullptr;
};

namespace {

enum { SQL_SHAPE = 25201 };

uint32_t kind(pdt_sqltext *b, uint32_t node)
{
    return node ? trekin(b->ectx, node) : 0;
}

// Whether the node's kind has the attribute: the generator reads only what a node holds, so
// that a shape it does not know is a construct it does not translate, not a tree error.
bool holds(pdt_sqltext *b, uint32_t node, uint32_t attribute)
{
    return node && (pid_attr_slot(b->ectx, &pl_diana, node, attribute) & 0xFF) == 1;
}

uint32_t at(pdt_sqltext *b, uint32_t node, uint32_t attribute)
{
    return holds(b, node, attribute) ? ptg_nd(b->ectx, &pl_diana, node, attribute) : 0;
}

std::string text(pdt_sqltext *b, uint32_t node, uint32_t attribute = L_SYMREP)
{
    const char *t = holds(b, node, attribute) ? ptg_tx(b->ectx, &pl_diana, node, attribute) : nullptr;
    return t ? t : "";
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<uint32_t> elements(pdt_sqltext *b, uint32_t node, uint32_t attribute)
{
    std::vector<uint32_t> out;
    for (lis_cell *c = holds(b, node, attribute) ? ptglnd(b->ectx, &pl_diana, node, attribute) : nullptr; c; c = c->next)
        out.push_back(static_cast<uint32_t>(c->value));
    return out;
}

[[noreturn]] void fail(pdt_sqltext *, uint32_t node)
{
    throw pdt::untranslated{SQL_SHAPE, node};
}

// A name as the source wrote it; a quoted identifier keeps its quotes.
std::string name_text(pdt_sqltext *b, uint32_t node)
{
    const std::string t = text(b, node);
    for (char c : t)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'))
            return "\"" + t + "\"";
    return t;
}

void bind(pdt_sqltext *b, uint32_t node)
{
    const std::string key = upper(text(b, node));
    uint32_t number = static_cast<uint32_t>(b->binds.size()) + 1;
    for (size_t i = 0; i < b->bind_keys.size(); ++i)
        if (b->bind_keys[i] == key)
            number = b->bind_numbers[i];
    b->binds.push_back(node);
    b->bind_keys.push_back(key);
    b->bind_numbers.push_back(number);
    b->text += ":b" + std::to_string(number);
}

void expr(pdt_sqltext *b, uint32_t node);

void list(pdt_sqltext *b, const std::vector<uint32_t> &nodes)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i)
            b->text += ", ";
        expr(b, nodes[i]);
    }
}

void expr(pdt_sqltext *b, uint32_t node)
{
    switch (kind(b, node)) {
    case DI_U_NAM:
        if (b->is_variable && b->is_variable(b->data, node))
            bind(b, node);
        else
            b->text += name_text(b, node);
        return;
    case D_S_ED:
        expr(b, at(b, node, A_NAME));
        b->text += ".";
        b->text += name_text(b, at(b, node, A_D_CHAR));
        return;
    case Q_ALIAS_:
        // A select-list item under its alias.
        expr(b, at(b, node, A_NAME));
        b->text += " " + text(b, node);
        return;
    case D_NUMERI:
        b->text += text(b, node, L_NUMREP);
        return;
    case D_STRING:
        // The tree keeps the literal's quotes doubled, as SQL wants them.
        b->text += "'" + text(b, node) + "'";
        return;
    case D_NULL_A:
        b->text += "NULL";
        return;
    case D_ALL:
        b->text += "*";
        return;
    case D_PARENT:
        b->text += "(";
        expr(b, at(b, node, A_EXP));
        b->text += ")";
        return;
    case D_BINARY:
        expr(b, at(b, node, A_EXP1));
        b->text += kind(b, at(b, node, A_BINARY)) == D_AND_TH ? " AND " : " OR ";
        expr(b, at(b, node, A_EXP2));
        return;
    case D_APPLY:
    case D_F_CALL: {
        const uint32_t name = at(b, node, A_NAME);
        const std::vector<uint32_t> args = elements(b, node, AS_P_ASS);
        // An operator the analysis resolved to a built-in of STANDARD is a used built-in.
        if (kind(b, name) == D_USED_O || kind(b, name) == D_USED_B) {
            const std::string op = upper(text(b, name));
            if (op == "IS NULL" || op == "IS NOT NULL") {
                expr(b, args.at(0));
                b->text += " " + op;
                return;
            }
            if (args.size() == 1) {
                b->text += op == "NOT" ? "NOT " : op;
                expr(b, args[0]);
                return;
            }
            if (args.size() == 2 && op != "MOD") {
                expr(b, args[0]);
                b->text += " " + op + " ";
                expr(b, args[1]);
                return;
            }
            // LIKE's third operand is its escape character, which SQL writes after the pattern.
            if (args.size() == 3 && op == "LIKE") {
                expr(b, args[0]);
                b->text += " LIKE ";
                expr(b, args[1]);
                b->text += " ESCAPE ";
                expr(b, args[2]);
                return;
            }
            b->text += op + "(";
            list(b, args);
            b->text += ")";
            return;
        }
        b->text += upper(text(b, name)) + "(";
        list(b, args);
        b->text += ")";
        return;
    }
    default:
        fail(b, node);
    }
}

// The FROM list: tables by name, never a program value.
void from(pdt_sqltext *b, const std::vector<uint32_t> &tables)
{
    for (size_t i = 0; i < tables.size(); ++i) {
        if (i)
            b->text += ", ";
        const uint32_t t = tables[i];
        if (kind(b, t) == DI_U_NAM && b->is_variable && b->is_variable(b->data, t))
            ++b->table_binds;
        if (kind(b, t) == DI_U_NAM)
            b->text += name_text(b, t);
        else if (kind(b, t) == D_S_ED)
            expr(b, t);
        else
            fail(b, t);
    }
}

} // namespace

extern "C" {

pdt_sqltext *pdt_sqltext_init(psi_engine_context *ectx)
{
    pdt_sqltext *b = new pdt_sqltext();
    b->ectx = ectx;
    return b;
}

void pdt_sqltext_build(pdt_sqltext *b, uint32_t statement, int (*is_variable)(void *, uint32_t), void *data)
{
    b->text.clear();
    b->binds.clear();
    b->bind_keys.clear();
    b->bind_numbers.clear();
    b->into.clear();
    b->table_binds = 0;
    b->is_variable = is_variable;
    b->data = data;
    switch (kind(b, statement)) {
    case Q_INSERT: {
        // INSERT INTO t [(columns)] VALUES (values).
        b->text = "INSERT INTO ";
        from(b, {at(b, statement, A_NAME)});
        const std::vector<uint32_t> columns = elements(b, statement, AS_NAME), values = elements(b, statement, AS_EXP);
        if (values.empty())
            fail(b, statement);
        if (!columns.empty()) {
            b->text += " (";
            list(b, columns);
            b->text += ")";
        }
        b->text += " VALUES (";
        list(b, values);
        b->text += ")";
        return;
    }
    case Q_UPDATE: {
        // UPDATE t SET column = value, ... [WHERE condition].
        b->text = "UPDATE ";
        from(b, {at(b, statement, A_NAME)});
        b->text += " SET ";
        const std::vector<uint32_t> sets = elements(b, statement, AS_SET_C);
        if (sets.empty())
            fail(b, statement);
        for (size_t i = 0; i < sets.size(); ++i) {
            if (kind(b, sets[i]) != Q_SET_CL)
                fail(b, sets[i]);
            b->text += i ? ", " : "";
            b->text += name_text(b, at(b, sets[i], A_NAME));
            b->text += " = ";
            expr(b, at(b, sets[i], A_EXP));
        }
        if (const uint32_t where = at(b, statement, A_EXP_VO)) {
            b->text += " WHERE ";
            expr(b, where);
        }
        return;
    }
    case Q_DELETE:
        // DELETE FROM t [WHERE condition].
        b->text = "DELETE FROM ";
        from(b, {at(b, statement, A_NAME)});
        if (const uint32_t where = at(b, statement, A_EXP_VO)) {
            b->text += " WHERE ";
            expr(b, where);
        }
        return;
    case Q_SELECT:
        break;
    default:
        fail(b, statement);
    }
    b->into = elements(b, statement, AS_INTO_);
    const uint32_t select = at(b, statement, A_EXP);
    if (kind(b, select) != Q_EXPR_S)
        fail(b, select);
    b->text = "SELECT ";
    list(b, elements(b, select, AS_EXP));
    const uint32_t table = at(b, select, A_EXP);
    if (kind(b, table) != Q_TBL_EX)
        fail(b, table);
    b->text += " FROM ";
    from(b, elements(b, table, AS_FROM));
    if (const uint32_t where = at(b, table, A_WHERE)) {
        b->text += " WHERE ";
        expr(b, where);
    }
    // The clauses after WHERE go to the database as written: without them the rows would come
    // back in another order, or ungrouped.
    if (const std::vector<uint32_t> groups = elements(b, table, AS_GROUP); !groups.empty()) {
        b->text += " GROUP BY ";
        list(b, groups);
        if (const uint32_t having = at(b, table, A_HAVING)) {
            b->text += " HAVING ";
            expr(b, having);
        }
    }
    const std::vector<uint32_t> order = elements(b, statement, AS_ORDER);
    for (size_t i = 0; i < order.size(); ++i) {
        if (kind(b, order[i]) != Q_ORDER_)
            fail(b, order[i]);
        b->text += i ? ", " : " ORDER BY ";
        expr(b, at(b, order[i], A_EXP));
        if (holds(b, order[i], L_DEFAUL) && ptg_u4(b->ectx, &pl_diana, order[i], L_DEFAUL) == 1)
            b->text += " DESC";
    }
}

uint32_t pdt_sqltext_copy(pdt_sqltext *b, char *buffer, uint32_t room)
{
    size_t n = b->text.size();
    while (n && b->text[n - 1] == ' ')
        --n;
    if (buffer && room) {
        const size_t m = n < room - 1 ? n : room - 1;
        b->text.copy(buffer, m);
        buffer[m] = 0;
    }
    return static_cast<uint32_t>(n);
}

uint32_t pdt_sqltext_binds(pdt_sqltext *b, const uint32_t **nodes)
{
    *nodes = b->binds.data();
    return static_cast<uint32_t>(b->binds.size());
}

uint32_t pdt_sqltext_into(pdt_sqltext *b, const uint32_t **nodes)
{
    *nodes = b->into.data();
    return static_cast<uint32_t>(b->into.size());
}

uint32_t pdt_sqltext_table_binds(pdt_sqltext *b)
{
    return b->table_binds;
}

void pdt_sqltext_free(pdt_sqltext *b)
{
    delete b;
}

} // extern "C"
