// The SQL text rebuilder: turns the tree of one static SQL statement back into SQL text,
// writing every reference to a program variable as a numbered bind placeholder (":b1",
// ":b2", ... in order of appearance) and collecting the nodes to bind and the INTO targets.
// String literals are written with their quotes doubled, so no literal text can end the
// literal early; names are written as the tree holds them.
#include "engine_internal.h"

#include <cstdio>
#include <cstring>

namespace {

lis_cell *list_at(runtime_session *s, uint32_t node, int32_t slot)
{
    return reinterpret_cast<lis_cell *>(tregnl(s, node, slot, 60));
}

// *list of s*: the list at slot 4 of the node at slot s.
lis_cell *list_of(runtime_session *s, uint32_t node, int32_t slot)
{
    return list_at(s, tregnn(s, node, slot), 4);
}

bool text_is(const char *t, const char *what) { return t && std::strcmp(t, what) == 0; }

// All working state lives in the sql_builder: the text so far, the current mode and separator, the
// subquery flag and the counts. render() recurses through the tree and the helpers change that
// state on the way, so whatever alters mode or subquery for a child must put it back before a
// sibling is written.
struct Rebuilder {
    runtime_session *s;
    sql_builder *b;

    void put(const char *t) { sql_append(s, b, t); }

    // Saving and restoring, rather than resetting to a fixed mode, lets calls nest: a FROM clause
    // inside a condition returns to the condition's mode afterwards.
    void in_mode(uint32_t node, int32_t mode)
    {
        int32_t saved = b->mode;
        b->mode = mode;
        render(node);
        b->mode = saved;
    }

    // Ends the list with a blank in place of a separator, so two names come out as "a,b " and the
    // next keyword can follow directly. An empty list writes nothing, not even the blank.
    void elements(lis_cell *list)
    {
        for (lis_cell *c = list; c; c = c->next) {
            render(static_cast<uint32_t>(c->element));
            put(c->next ? b->separator : " ");
        }
    }

    // Unlike elements(), leaves nothing after the last item, which suits lists closed by a
    // parenthesis.
    void joined(lis_cell *list, const char *between)
    {
        for (lis_cell *c = list; c; c = c->next) {
            render(static_cast<uint32_t>(c->element));
            if (c->next)
                put(between);
        }
    }

    void quoted_name(uint32_t node)
    {
        bool quoted = tregnu(s, node, 3, 120) == 1;
        if (quoted)
            put("\"");
        const char *t = tregnt(s, node, 11, 121);
        put(t ? t : "");
        if (quoted)
            put("\"");
    }

    // Chooses between operator and call notation. Operator nodes (kinds 162 and 157) are written
    // around their arguments here, and anything else as name(arguments). No parentheses are added
    // for precedence, so grouping has to be present in the tree already, for instance as a kind
    // 113 node.
    void apply(uint32_t node)
    {
        lis_cell *args = list_of(s, node, 0);
        uint32_t op = tregnn(s, node, 8);
        int32_t op_kind = trekin(s, op);
        const char *name = tregnt(s, op, 11, 121);
        // MOD is held as an operator but has to be written as a call, MOD(a,b), so it is sent to
        // the code at the end.
        if ((op_kind == 162 || op_kind == 157) && !text_is(name, "MOD")) {
            const char *shown = text_is(name, "NOT_LIKE") ? "NOT LIKE" : (name ? name : "");
            int32_t n = lisnum(s, args);
            if (n == 0)
                pppjmp(s, 25205);
            if (n >= 2) {
                render(static_cast<uint32_t>(args->element));
                put(" ");
                put(shown);
                put(" ");
                render(static_cast<uint32_t>(args->next->element));
                // A third argument is legal only as the escape character of LIKE or NOT_LIKE: x,
                // y, z gives "x LIKE y ESCAPE z". A third argument on another operator, or a
                // fourth on these two, raises 25206.
                if (n >= 3) {
                    if ((!text_is(name, "LIKE") && !text_is(name, "NOT_LIKE")) || n > 3)
                        pppjmp(s, 25206);
                    put(" ESCAPE ");
                    render(static_cast<uint32_t>(args->next->next->element));
                }
            } else if (text_is(name, "(+)") || text_is(name, "IS NOT NULL") || text_is(name, "IS NULL")) {
                // With a single argument these three follow their operand, as in "x IS NULL"; the
                // other operators go in front of it.
                render(static_cast<uint32_t>(args->element));
                put(" ");
                put(shown);
            } else {
                put(shown);
                put(" ");
                render(static_cast<uint32_t>(args->element));
            }
            return;
        }
        render(op);
        // A call without arguments gets no parentheses at all, so SYSDATE stays SYSDATE and does
        // not become SYSDATE().
        if (args) {
            put("(");
            joined(args, b->separator);
            put(")");
        }
    }

    // Writes a dotted name or binds it as one variable. Slot 8 holds the part before the dot and
    // slot 0 the part after it. A star after the dot is accepted only in SQL_EXPRESSION mode; in
    // other modes it raises 25200.
    void qualified(uint32_t node)
    {
        uint32_t name = tregnn(s, node, 0);
        bool star = trekin(s, name) == 7;
        if (star && b->mode != SQL_EXPRESSION)
            pppjmp(s, 25200);
        if (b->mode != SQL_SCHEMA && !star) {
            uint32_t def = tregnn(s, name, 2);
            // A name with a definition is taken as a program variable unless the definition is of
            // kind 66 or tredbo() reports the node otherwise. A name without a definition is
            // written as text.
            if (def && trekin(s, def) != 66 && !tredbo(s, node)) {
                sql_bind(s, b, node);
                return;
            }
        }
        // Once the whole is known to be a database name, SQL_SCHEMA keeps simple() from binding
        // either half on its own, which would give something like ":b1.name".
        int32_t saved = b->mode;
        b->mode = SQL_SCHEMA;
        render(tregnn(s, node, 8));
        put(".");
        if (star)
            put("* ");
        else
            render(name);
        b->mode = saved;
    }

    // Decides for an undotted name what qualified() decides for a dotted one. It stays text in
    // SQL_SCHEMA mode, without a definition, with a definition of kind 66, or with one of kind 164
    // whose attribute 151 is -1; otherwise it is bound.
    void simple(uint32_t node)
    {
        if (b->mode != SQL_SCHEMA) {
            uint32_t def = tregnn(s, node, 2);
            if (def && trekin(s, def) != 66 && !(trekin(s, def) == 164 && tregns(s, def, 0, 151) == -1)) {
                sql_bind(s, b, node);
                return;
            }
        }
        quoted_name(node);
    }

    // A branch of a set operation: a single query written in parentheses there is written
    // without them (SQLite takes no parentheses around a branch) and, on the left, gives the
    // statement its select list. A set operation in parentheses keeps them.
    void set_branch(uint32_t node)
    {
        uint32_t inside = node;
        // Peels nested parentheses down to the query inside. The step limit ends the walk if a
        // damaged tree links back to itself.
        for (uint32_t steps = 0; trekin(s, inside) == 197; inside = tregnn(s, inside, 5))
            if (++steps > 0x10000)
                pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        // Rendering the original node sends a nested set operation through case 197, which writes
        // the parentheses that preserve its grouping.
        render(trekin(s, inside) == 198 ? node : inside);
    }

    // The recursive centre of the rebuilder: each case writes one node kind and calls back for its
    // children. A zero node writes nothing, so optional children can be passed without a test.
    void render(uint32_t node)
    {
        if (!node)
            return;
        int32_t kind = trekin(s, node);
        switch (kind) {
        case 5:
            put("( ");
            elements(list_at(s, node, 4));
            put(" )");
            break;
        // Writes left side, connective, right side, with no parentheses of its own. An OR beneath
        // an AND keeps its meaning only if the tree has a parenthesis node around it.
        case 19: {
            render(tregnn(s, node, 1));
            int32_t op = trekin(s, tregnn(s, node, 0));
            if (op == 11)
                put(" AND ");
            else if (op == 104)
                put(" OR ");
            else
                pppjmp(s, 25203);
            render(tregnn(s, node, 2));
            break;
        }
        case 34:
            render(tregnn(s, node, 8));
            put(" ");
            render(tregnn(s, node, 0));
            put(tregnu(s, node, 1, 65) == 2 ? " NOT NULL" : " NULL");
            break;
        case 56:
        case 92:
            elements(list_at(s, node, 4));
            break;
        case 65:
            apply(node);
            put(" ");
            break;
        case 76:
            put(" IN ");
            break;
        case 91: {
            render(tregnn(s, node, 5));
            uint32_t range = tregnn(s, node, 1);
            if (trekin(s, range) == 124) {
                // For a range, the operator node is only inspected, not rendered: kind 97 would
                // write " NOT IN ", while a negated range needs NOT before BETWEEN.
                if (trekin(s, tregnn(s, node, 0)) == 97)
                    put(" NOT ");
                put(" BETWEEN ");
                render(tregnn(s, range, 1));
                put(" AND ");
                render(tregnn(s, range, 2));
                put(" ");
            } else {
                render(tregnn(s, node, 0));
                render(range);
            }
            break;
        }
        case 97:
            put(" NOT IN ");
            break;
        case 98:
            put(" NULL ");
            break;
        case 103: {
            const char *t = tregnt(s, node, 0, 124);
            put(t ? t : "");
            break;
        }
        case 113:
            put("(");
            render(tregnn(s, node, 5));
            put(")");
            break;
        // A pair outside BETWEEN, where either half may be absent: 10 and 2 give "(10,2)", and 10
        // alone gives "(10)".
        case 124: {
            uint32_t low = tregnn(s, node, 1), high = tregnn(s, node, 2);
            put("(");
            render(low);
            if (high) {
                if (low)
                    put(",");
                render(high);
            }
            put(")");
            break;
        }
        case 133:
            qualified(node);
            break;
        case 137: {
            put("'");
            const char *t = tregnt(s, node, 11, 121);
            sql_append_quoted(s, b, t ? t : "");
            put("'");
            break;
        }
        case 156:
        case 157: {
            const char *t = tregnt(s, node, 11, 121);
            put(t ? t : "");
            break;
        }
        case 159:
            simple(node);
            break;
        case 162: {
            const char *t = tregnt(s, node, 11, 121);
            put(text_is(t, "NOT_LIKE") ? "NOT LIKE" : (t ? t : ""));
            put(" ");
            break;
        }
        case 163: {
            // At most one name may stand before the part in slot 1; a second one raises 25207.
            lis_cell *only = list_of(s, node, 2);
            if (only && only->next)
                pppjmp(s, 25207);
            if (only)
                render(static_cast<uint32_t>(only->element));
            put(" ");
            render(tregnn(s, node, 1));
            break;
        }
        case 164:
            quoted_name(node);
            put(" ");
            break;
        case 173: {
            render(tregnn(s, node, 5));
            for (lis_cell *c = list_of(s, node, 0); c; c = c->next) {
                // In SQL_INTO mode sql_bind() collects the target and writes no text, so a bound
                // INTO variable leaves only the blank below in the statement.
                in_mode(static_cast<uint32_t>(c->element), SQL_INTO);
                put(" ");
            }
            if (uint32_t order = tregnn(s, node, 1)) {
                lis_cell *items = list_at(s, order, 4);
                if (!items)
                    pppjmp(s, 25208);
                put("ORDER BY ");
                int32_t saved = b->mode;
                // Sort items are rendered as database names, so a name here is written out even if
                // it has a definition that would otherwise get it bound.
                b->mode = SQL_SCHEMA;
                joined(items, b->separator);
                b->mode = saved;
                put(" ");
            }
            if (uint32_t update = tregnn(s, node, 2)) {
                put("FOR UPDATE OF ");
                render(update);
            }
            break;
        }
        // The clauses are written in the order SQL demands, which is not the order of their slots.
        // Table names use SQL_SCHEMA so they are never bound; the later clauses use SQL_CONDITION
        // so variables in them are.
        case 176: {
            put(" FROM ");
            in_mode(tregnn(s, node, 3), SQL_SCHEMA);
            if (uint32_t where = tregnn(s, node, 2)) {
                put(" WHERE ");
                in_mode(where, SQL_CONDITION);
            }
            if (uint32_t connect = tregnn(s, node, 0))
                in_mode(connect, SQL_CONDITION);
            if (uint32_t group = tregnn(s, node, 4)) {
                if (trekin(s, group) != 56)
                    pppjmp(s, 25214);
                // A group node with an empty list is treated as no grouping, since a bare GROUP BY
                // would not be valid SQL.
                if (list_at(s, group, 4)) {
                    put(" GROUP BY ");
                    in_mode(group, SQL_CONDITION);
                }
            }
            if (uint32_t having = tregnn(s, node, 1)) {
                put(" HAVING ");
                in_mode(having, SQL_CONDITION);
            }
            break;
        }
        case 179:
            put("CREATE TABLE ");
            in_mode(tregnn(s, node, 8), SQL_SCHEMA);
            put("(");
            joined(list_at(s, node, 4), ",");
            put(")");
            break;
        case 197: {
            // The value 2 tells case 199 not to add the nested query's items to select_count,
            // which describes the outer statement's result columns.
            int32_t saved = b->subquery;
            b->subquery = 2;
            put("(");
            render(tregnn(s, node, 5));
            put(")");
            b->subquery = saved;
            break;
        }
        case 198: {
            set_branch(tregnn(s, node, 1));
            // Taken after the left branch and restored after the right one, because both branches
            // yield the same columns. For "SELECT a, b UNION SELECT c, d" the count goes 2, 4 and
            // back to 2.
            int32_t first = b->select_count;
            switch (tregnu(s, node, 3, 120)) {
            case 1: put(" UNION "); break;
            case 2: put(" INTERSECT "); break;
            case 3: put(" MINUS "); break;
            case 4: put(" UNION "); put("ALL "); break;
            default: pppjmp(s, 25209);
            }
            set_branch(tregnn(s, node, 2));
            b->select_count = first;
            break;
        }
        case 199: {
            put("SELECT ");
            uint32_t v = tregnu(s, node, 3, 120);
            if (v == 1)
                put("ALL ");
            else if (v != 0)
                put("DISTINCT ");
            lis_cell *items = list_of(s, node, 0);
            if (!items)
                put("* ");
            // Only a SELECT outside parentheses contributes to the statement's column count.
            if (b->subquery != 2)
                b->select_count += lisnum(s, items);
            render(tregnn(s, node, 0));
            put(" ");
            render(tregnn(s, node, 5));
            break;
        }
        case 200: {
            render(tregnn(s, node, 8));
            put("(");
            uint32_t v = tregnu(s, node, 3, 120);
            // A missing argument means the star form, as in COUNT(*), and the ALL or DISTINCT
            // attribute is then ignored.
            if (uint32_t argument = tregnn(s, node, 4)) {
                if (v == 1)
                    put("ALL ");
                else if (v == 2)
                    put("DISTINCT ");
                render(argument);
            } else {
                put("*");
            }
            put(")");
            break;
        }
        case 203:
            put("DELETE FROM ");
            in_mode(tregnn(s, node, 8), SQL_SCHEMA);
            if (uint32_t where = tregnn(s, node, 4)) {
                put(" WHERE ");
                in_mode(where, SQL_CONDITION);
            }
            break;
        case 204: {
            // Counts before testing, so 999 is the last number accepted here and the next raises
            // 25210.
            if (++b->bind_count > 999)
                pppjmp(s, 25210);
            char text[24];
            std::snprintf(text, sizeof text, "ROWID = :b%d", b->bind_count);
            put(text);
            uint32_t cursor = tregnn(s, node, 8);
            if (trekin(s, cursor) == 133)
                cursor = tregnn(s, cursor, 0);
            // What gets bound is the cursor's definition from slot 2, not the name node. The entry
            // must go in along with the bind_count step above, so that placeholders and bind
            // entries stay equal in number.
            b->binds = lisins(s, b->cells, tregnn(s, cursor, 2), b->binds);
            break;
        }
        case 205: {
            put("INSERT INTO ");
            in_mode(tregnn(s, node, 8), SQL_SCHEMA);
            if (list_of(s, node, 2)) {
                put("( ");
                render(tregnn(s, node, 2));
                put(") ");
            }
            uint32_t source = tregnn(s, node, 5);
            // Kind 5 is a value list, which writes its own parentheses; another source is a query
            // to insert from.
            if (trekin(s, source) == 5) {
                put(" VALUES ");
                in_mode(source, SQL_CONDITION);
            } else {
                put(" ");
                uint32_t steps = 0;
                // The query is written without surrounding parentheses, so they are peeled off
                // here under the same step limit as in set_branch().
                while (trekin(s, source) == 197) {
                    if (++steps > 0x10000)
                        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
                    source = tregnn(s, source, 5);
                }
                render(source);
            }
            break;
        }
        case 206:
            render(tregnn(s, node, 8));
            put(" ");
            // SQL_SCHEMA is passed on, so names in this part stay unbound in places such as ORDER
            // BY. From another mode, SQL_INTO included, the part is rendered as an ordinary
            // expression.
            in_mode(tregnn(s, node, 2), b->mode == SQL_SCHEMA ? SQL_SCHEMA : SQL_EXPRESSION);
            break;
        case 207:
            render(tregnn(s, node, 5));
            if (tregnu(s, node, 3, 120) == 2)
                put(" DESC");
            break;
        case 208: {
            put("UPDATE ");
            in_mode(tregnn(s, node, 8), SQL_SCHEMA);
            put(" SET ");
            for (lis_cell *c = list_of(s, node, 0); c; c = c->next) {
                auto item = static_cast<uint32_t>(c->element);
                // The column being set must stay a name, while the value after "=" keeps the
                // surrounding mode and can be bound, as in "SET sal=:b1".
                in_mode(tregnn(s, item, 8), SQL_SCHEMA);
                put("=");
                render(tregnn(s, item, 5));
                if (c->next)
                    put(",");
            }
            if (uint32_t where = tregnn(s, node, 4)) {
                put(" WHERE ");
                in_mode(where, SQL_CONDITION);
            }
            break;
        }
        case 212:
            if (lis_cell *first = list_of(s, node, 1))
                render(static_cast<uint32_t>(first->element));
            break;
        case 214:
            put("DROP TABLE ");
            render(tregnn(s, node, 8));
            break;
        case 215:
            put("CONNECT BY ");
            render(tregnn(s, node, 1));
            if (uint32_t start = tregnn(s, node, 2)) {
                put(" START WITH ");
                render(start);
            }
            put(" ");
            break;
        // Goes straight to sql_bind() without the definition tests of simple(), so in SQL_SCHEMA
        // mode it raises 25201.
        case 217:
            sql_bind(s, b, node);
            break;
        case 218: {
            uint32_t v = tregnu(s, node, 3, 120);
            if (v == 2)
                put("SET TRANSACTION READ ONLY");
            else if (v == 228)
                put("COMMIT");
            else
                pppjmp(s, 25213);
            break;
        }
        case 219: {
            put("ROLLBACK ");
            if (const char *savepoint = tregnt(s, node, 4, 123)) {
                put("TO ");
                put(savepoint);
            }
            break;
        }
        case 220:
            put("SAVEPOINT ");
            render(tregnn(s, node, 4));
            break;
        case 225: {
            static const char *const modes[] = {"ROW SHARE ", "ROW EXCLUSIVE ", "SHARE UPDATE ",
                                                "SHARE ",     "SHARE ROW EXCLUSIVE ", "EXCLUSIVE "};
            put("LOCK TABLE ");
            elements(list_at(s, node, 4));
            // The attribute counts from 1 and packs two facts: the remainder by 6 picks the lock
            // mode, and values past the first six add NOWAIT. An attribute of 9 gives 8 here,
            // hence "SHARE UPDATE " and NOWAIT.
            uint32_t v = tregnu(s, node, 3, 120) - 1;
            put("IN ");
            put(modes[v % 6]);
            put("MODE ");
            if (v >= 6)
                put("NOWAIT ");
            break;
        }
        case 226:
            elements(list_at(s, node, 4));
            put("NOWAIT ");
            break;
        case 213:
        case 216:
        case 221:
        case 222:
        case 223:
        case 224:
            pppjmp(s, 25212);
        default:
            // Kinds up to 226 without a case of their own write nothing and raise no error; higher
            // ones are rejected.
            if (kind > 226)
                pppjmp(s, 25212);
            break;
        }
    }
};

}  // namespace

// Starts with a 10-byte buffer that sql_append() enlarges as needed; sql_builder_free() gives it
// back. The cell pool is only referenced. The subquery flag is set here alone, as
// sql_builder_reset() leaves it untouched.
void sql_builder_init(runtime_session *s, sql_builder *b, lis_pool *cells)
{
    std::memset(b, 0, sizeof *b);
    b->text = static_cast<char *>(pmpalc(s, 10, 0));
    b->text[0] = '\0';
    b->capacity = 10;
    b->subquery = 1;
    b->cells = cells;
    sql_builder_reset(b);
}

// Prepares for another statement while keeping the text buffer and its capacity, so reuse needs no
// new allocation. The bind and INTO lists are merely dropped; their cells are not released here.
void sql_builder_reset(sql_builder *b)
{
    b->length = 0;
    if (b->text)
        b->text[0] = '\0';
    b->separator = ",";
    b->mode = SQL_EXPRESSION;
    b->into_count = 0;
    b->bind_count = 0;
    b->select_count = 0;
    b->binds = nullptr;
    b->intos = nullptr;
}

void sql_builder_free(runtime_session *s, sql_builder *b)
{
    // The allocator is told the block's size, so capacity must match what was last allocated.
    pmpfre(s, b->text, b->capacity, 0);
    b->text = nullptr;
    b->capacity = 0;
}

// Keeps the text zero-terminated, with length not counting the terminator. The argument must not
// point into the builder's own buffer, since growing may move it.
void sql_append(runtime_session *s, sql_builder *b, const char *text)
{
    size_t n = std::strlen(text);
    if (b->length + n + 1 > b->capacity) {
        // Doubling is enough when the new text is no longer than the capacity; a longer one gets
        // its exact need. With capacity 10 and length 6, adding 5 characters grows to 21 and
        // adding 30 grows to 37. The 64-bit sum lets the next test catch sizes beyond 32 bits.
        uint64_t grown = b->capacity < n ? n + b->length + 1 : 2ull * b->capacity + 1;
        if (grown > UINT32_MAX)
            ppp_too_large(s);
        b->text = static_cast<char *>(pmprlc(s, b->text, b->capacity, static_cast<uint32_t>(grown), 0));
        b->capacity = static_cast<uint32_t>(grown);
    }
    std::memcpy(b->text + b->length, text, n + 1);
    b->length += static_cast<uint32_t>(n);
}

// Copies the runs between quotes and writes two quotes for each one found, so it's becomes it''s.
// The caller supplies the enclosing quotes.
void sql_append_quoted(runtime_session *s, sql_builder *b, const char *text)
{
    for (const char *p = text; *p;) {
        const char *quote = std::strchr(p, '\'');
        size_t n = quote ? static_cast<size_t>(quote - p) : std::strlen(p);
        char piece[257];
        // sql_append() needs terminated strings, so a run is copied through a small buffer in
        // pieces: 300 characters go as 256 and then 44.
        while (n > 0) {
            size_t take = n < 256 ? n : 256;
            std::memcpy(piece, p, take);
            piece[take] = '\0';
            sql_append(s, b, piece);
            p += take;
            n -= take;
        }
        if (!quote)
            break;
        sql_append(s, b, "''");
        p = quote + 1;
    }
}

// Handles a reference according to the mode: an INTO target is collected silently, and in an
// expression or condition a placeholder is written and its node recorded. SQL_SCHEMA is refused
// with 25201. For a dotted name the part after the dot is what gets recorded.
void sql_bind(runtime_session *s, sql_builder *b, uint32_t node)
{
    if (trekin(s, node) == 133)
        node = tregnn(s, node, 0);
    if (b->mode == SQL_INTO) {
        b->intos = lisins(s, b->cells, node, b->intos);
        ++b->into_count;
        return;
    }
    if (b->mode != SQL_EXPRESSION && b->mode != SQL_CONDITION)
        pppjmp(s, 25201);
    // When treism() holds for the definition, the name itself is written and no bind number is
    // used up.
    if (treism(s, tregnn(s, node, 2))) {
        const char *t = tregnt(s, node, 11, 121);
        sql_append(s, b, t ? t : "");
        return;
    }
    char text[24];
    int n = std::snprintf(text, sizeof text, ":b%d", ++b->bind_count);
    // Nine characters leave room for seven digits, so ":b9999999" is the longest placeholder
    // accepted.
    if (n > 9)
        pppjmp(s, 25202);
    sql_append(s, b, text);
    // The same variable used twice gets two numbers, with an insertion for each, so numbering
    // follows appearances and not distinct variables.
    b->binds = lisins(s, b->cells, node, b->binds);
}

// Appends to whatever the builder already holds and does not reset it, so a builder used before
// needs sql_builder_reset() first. The results are left in the builder: text, binds, INTO targets
// and counts.
void sql_rebuild(runtime_session *s, sql_builder *b, uint32_t node)
{
    Rebuilder r{s, b};
    r.render(node);
}
