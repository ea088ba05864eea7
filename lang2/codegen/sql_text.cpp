// The SQL text builder: an embedded statement's text rebuilt from its tree for the database,
// every program value in it a bind ":bN" and never text of its own, so that no value a
// program holds can change what the statement does.
//
// Entry points: PUNALC, pun_init, pun_sql_text (pun_node, pun_bind), pun_table_bind_check,
// pun_copy_text, PUNFRE; the text grows through PUNRLC, pun_append and pun_append_quoted.
//
// Invariants:
//  1. While the capacity is at most 2048 the text is one buffer; past that it is a list of
//     2048-byte chunks, character p in chunk p / 2048 at p % 2048.
//  2. Room is made before anything is written, the terminator included, so that a write never
//     crosses the end of the last chunk.
//  3. The state says what a program value becomes where it stands: a bind (value, condition),
//     an INTO target, a bind counted in table position, or a name (aliases). A rule that sets
//     the state for a part puts it back, so the clause after it starts where it should.
#include "codegen_internal.h"
#include "held_attributes.h"
#include "front.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

enum { CHUNK = 2048 };
enum state_t : uint32_t { VALUE = 1, INTO = 2, CONDITION = 3, TABLE = 4, NAME = 5 };
enum {
    DALL_OUTSIDE_VALUE = 25200, BAD_STATE = 25201, BAD_BINARY = 25203, OPERAND_MISSING = 25205,
    TOO_MANY_OPERANDS = 25206, SEVERAL_IDS = 25207, EMPTY_ORDER = 25208, SET_OPERATOR = 25209,
    TOO_MANY_BINDS = 25210, NOT_SQL = 25212, BAD_GENSQL = 25213, BAD_GROUP = 25214, TABLE_STATE = 25299
};

// A shape the builder does not write ends only the generation of the unit (707 at the
// construct); a statement the tree cannot hold is an internal error of the compile.
[[noreturn]] void fail(pun_text_builder *, int32_t number, uint32_t node)
{
    throw pdt::untranslated{number, node};
}

uint32_t kind(pun_text_builder *b, uint32_t node)
{
    return node ? trekin(b->ectx, node) : 0;
}

// Whether the node's kind has the attribute: the builder reads only what a node holds.
bool holds(pun_text_builder *b, uint32_t node, uint32_t attribute)
{
    return node && (pid_attr_slot(b->ectx, &pl_diana, node, attribute) & 0xFF) == 1;
}

uint32_t at(pun_text_builder *b, uint32_t node, uint32_t attribute)
{
    return pl_held_nd(b->ectx, node, attribute);
}

const char *symbol(pun_text_builder *b, uint32_t node, uint32_t attribute = L_SYMREP)
{
    const char *t = pl_held_tx(b->ectx, node, attribute);
    return t ? t : "";
}

uint32_t value_of(pun_text_builder *b, uint32_t node, uint32_t attribute)
{
    return pl_held_u4(b->ectx, node, attribute);
}

std::vector<uint32_t> elements(pun_text_builder *b, uint32_t node, uint32_t attribute = AS_LIST)
{
    std::vector<uint32_t> out;
    pl_held_sequence(b->ectx, node, attribute, out);
    return out;
}

// The unit's heap of the part set in use: the text lives as long as the compile step needs it.
kg_heap *text_heap(pun_text_builder *b)
{
    pl_library_unit *unit = b->ectx->unit;
    kg_heap *heap = unit ? unit->sets[b->ectx->part_set_selector ? PK_SET_PPCODE : PK_SET_DIANA].heap : nullptr;
    return heap ? heap : b->ectx->call_heap;
}

char *new_chunk(pun_text_builder *b, uint32_t size)
{
    return static_cast<char *>(kghalf(b->ectx->kctx, text_heap(b), size, 1, nullptr, "PUNDEF:PUNALC"));
}

// The buffer grown to `size` bytes, its contents kept.
void grow_buffer(pun_text_builder *b, uint32_t size)
{
    char *grown = static_cast<char *>(kghalf(b->ectx->kctx, text_heap(b), size, 1, nullptr, "PUNDEF:PUNRLC"));
    std::memcpy(grown, b->text, static_cast<size_t>(b->capacity));
    kghfrf(b->ectx->kctx, text_heap(b), b->text, "PUNDEF:PUNRLC");
    b->text = grown;
    b->capacity = static_cast<int32_t>(size);
}

bool chunked(const pun_text_builder *b)
{
    return b->capacity > CHUNK;
}

void append_list(pun_text_builder *b, const std::vector<uint32_t> &nodes, const char *after = nullptr)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i)
            pun_append(b, b->separator);
        pun_node(b, nodes[i]);
    }
    if (after && !nodes.empty())
        pun_append(b, after);
}

// A node written in a state, the state put back afterwards.
void node_in(pun_text_builder *b, uint32_t node, uint32_t state)
{
    const uint32_t saved = b->state;
    b->state = state;
    pun_node(b, node);
    b->state = saved;
}

void list_in(pun_text_builder *b, const std::vector<uint32_t> &nodes, uint32_t state, const char *after = nullptr)
{
    const uint32_t saved = b->state;
    b->state = state;
    append_list(b, nodes, after);
    b->state = saved;
}

// Whether a definition is one of the unit's values: an object of the unit, not a table's
// column (a variable without an address of its own) nor a select item's alias.
bool program_value(pun_text_builder *b, uint32_t d)
{
    if (!d || !tre_is_object_kind(b->ectx, d))
        return false;
    if (kind(b, d) != DI_VAR)
        return true;
    return ptg_s4(b->ectx, &pl_diana, d, S_ADDRES) != -1 && kind(b, at(b, d, S_OBJ_DE)) != Q_ALIAS_;
}

// A name or a selected component as the source wrote it, for telling one record's field from
// another record's of the same type. A path through an element or a call has none: c(3).r.s
// and c(4).r.s are two values, each mention of one its own.
std::string path_text(pun_text_builder *b, uint32_t node)
{
    if (kind(b, node) == D_S_ED) {
        const std::string prefix = path_text(b, at(b, node, A_NAME));
        return prefix.empty() ? prefix : prefix + "." + path_text(b, at(b, node, A_D_CHAR));
    }
    if (kind(b, node) != DI_U_NAM && kind(b, node) != Q_BIND)
        return std::string();
    std::string t = symbol(b, node);
    for (char &c : t)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

// A used name: a program value is a bind; a column, a table, a function or an alias is
// written as the source named it, a quoted name in its quotes, a link's name after its "@".
void used_name(pun_text_builder *b, uint32_t x)
{
    psi_engine_context *ectx = b->ectx;
    const uint32_t d = at(b, x, S_DEFN);
    const uint32_t dk = kind(b, d);
    // The unit's own objects are its values; whatever else a name stands for (a table, a
    // column, a sequence, a select item's alias) the database names itself.
    if (b->state != NAME && d && dk != DI_FUNCT && program_value(b, d)) {
        pun_bind(b, x);
        return;
    }
    const uint32_t flags = value_of(b, x, L_DEFAUL);
    const char *t = symbol(b, x);
    bool quoted = flags & 1;
    // A name the source quoted keeps its quotes, also where the tree does not mark it.
    for (const char *c = t; *c && !quoted; ++c)
        quoted = !(std::isalnum(static_cast<unsigned char>(*c)) || *c == '_' || *c == '$' || *c == '#');
    if (quoted)
        pun_append(b, "\"");
    if (flags & 2)
        pun_append(b, "@");
    if (b->state != NAME && dk == DI_FUNCT && d) {
        // A function of the stored package the unit is named for is named through the unit;
        // STANDARD's own body names its functions bare.
        pl_library_unit *unit = pk_unit_of_node(ectx, d), *current = ectx->unit;
        const uint32_t root = current ? pl_udp(ectx, current) : 0;
        const bool standard_body = root && ph2_unit_body_kind(ectx, root) == 8 && current->name &&
                                   std::strcmp(current->name, "STANDARD") == 0;
        if (!standard_body && unit && current && unit != current && unit->kind == 9 && unit->name && current->name &&
            std::strcmp(unit->name, current->name) == 0) {
            pun_append(b, current->name);
            pun_append(b, ".");
        }
    }
    pun_append(b, t);
    if (quoted)
        pun_append(b, "\"");
}

// Whether a selected component's prefix reaches a program value: an element, or a record of
// the unit, with the fields chosen from it.
bool program_path(pun_text_builder *b, uint32_t x)
{
    const uint32_t k = kind(b, x);
    if (k == D_INDEXE || k == D_APPLY)
        return true;
    if (k == DI_U_NAM)
        return program_value(b, at(b, x, S_DEFN));
    return k == D_S_ED && program_path(b, at(b, x, A_NAME));
}

// A method of a table that is a field of a program value, c(i).t.count or c(i).t.last:
// what it gives is one value of the program, whose call is no part of the text.
bool method_of_program_value(pun_text_builder *b, uint32_t x)
{
    const uint32_t f = at(b, x, A_NAME);
    if (kind(b, f) != D_S_ED || kind(b, at(b, at(b, f, A_D_CHAR), S_DEFN)) != DI_FUNCT)
        return false;
    const uint32_t prefix = at(b, f, A_NAME);
    return kind(b, prefix) == D_S_ED && program_path(b, prefix);
}

// A selected component: a program value (a record's field, a package's variable) is a bind;
// a column named through its table or alias, or a package's function, is written.
void selected(pun_text_builder *b, uint32_t x)
{
    psi_engine_context *ectx = b->ectx;
    const uint32_t prefix = at(b, x, A_NAME), s = at(b, x, A_D_CHAR);
    const bool all = kind(b, s) == D_ALL;
    if (all && b->state != VALUE)
        fail(b, DALL_OUTSIDE_VALUE, x);
    const uint32_t d = all ? 0 : at(b, s, S_DEFN);
    bool column = false;
    if (!all && kind(b, prefix) == DI_U_NAM) {
        const uint32_t pd = at(b, prefix, S_DEFN);
        column = pd && !tre_is_object_kind(ectx, pd) && ph2_selected_position(ectx, s);
    }
    // A field of one of the unit's records (a variable, a parameter, a loop's row) is a
    // program value like the record itself.
    // So is a field of an element of one of its index tables of records or of rows, t(i).f.
    // A %ROWTYPE record's fields are the table's columns, which are no program values: the
    // record before them tells.
    const bool element = kind(b, prefix) == D_INDEXE || kind(b, prefix) == D_APPLY;
    const bool record = kind(b, prefix) == DI_U_NAM && program_value(b, at(b, prefix, S_DEFN));
    if (!all && b->state != TABLE && b->state != NAME && d && kind(b, d) != DI_FUNCT && !column &&
        !ph2_selected_position(ectx, x) && (element || record || program_value(b, d) || kind(b, d) == DI_COMP_)) {
        pun_bind(b, x);
        return;
    }
    const uint32_t saved = b->state;
    const bool package_function = kind(b, d) == DI_FUNCT;
    b->state = package_function || column || saved == NAME ? NAME : TABLE;
    if (kind(b, prefix) == DI_U_NAM || kind(b, prefix) == D_S_ED)
        pun_node(b, prefix);
    else
        fail(b, NOT_SQL, prefix);
    if (!(kind(b, s) == DI_U_NAM && (value_of(b, s, L_DEFAUL) & 2)))
        pun_append(b, ".");
    if (all)
        pun_append(b, "* ");
    else
        pun_node(b, s);
    b->state = saved;
}

// A call of a function or of an operator the analysis resolved to one of STANDARD's.
void call(pun_text_builder *b, uint32_t x)
{
    const uint32_t f = at(b, x, A_NAME);
    const std::vector<uint32_t> p = elements(b, x, AS_P_ASS);
    const uint32_t fk = kind(b, f);
    std::string op = symbol(b, f);
    for (char &c : op)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((fk == D_USED_O || fk == D_USED_B) && op != "MOD") {
        if (p.size() == 1) {
            if (op == "(+)" || op == "IS NOT NULL" || op == "IS NULL") {
                pun_node(b, p[0]);
                pun_append(b, " ");
                pun_node(b, f);
            } else {
                pun_node(b, f);
                pun_append(b, " ");
                pun_node(b, p[0]);
            }
            pun_append(b, " ");
            return;
        }
        if (p.size() < 2)
            fail(b, OPERAND_MISSING, x);
        pun_node(b, p[0]);
        pun_append(b, " ");
        pun_node(b, f);
        pun_append(b, " ");
        if (kind(b, p[1]) == DS_EXP) {
            // A quantified comparison's list of values, in its parentheses as IN's is.
            pun_append(b, "(");
            append_list(b, elements(b, p[1]));
            pun_append(b, ")");
        } else {
            pun_node(b, p[1]);
        }
        size_t written = 2;
        if (p.size() > 2 && op == "LIKE") {
            pun_append(b, " ESCAPE ");
            pun_node(b, p[2]);
            written = 3;
        }
        if (written < p.size())
            fail(b, TOO_MANY_OPERANDS, x);
        pun_append(b, " ");
        return;
    }
    if (fk == D_USED_O || fk == D_USED_B)
        pun_append(b, symbol(b, f));
    else
        node_in(b, f, b->state == NAME ? NAME : b->state);
    if (!p.empty()) {
        pun_append(b, "(");
        append_list(b, p);
        pun_append(b, ")");
    }
}

// The FROM and the clauses after it, in the state of the statement around it.
void table_expression(pun_text_builder *b, uint32_t x)
{
    const uint32_t s = b->state;
    if (!(s == VALUE || (b->subquery == 2 && (s == CONDITION || s == TABLE))))
        fail(b, TABLE_STATE, x);
    pun_append(b, " FROM ");
    list_in(b, elements(b, x, AS_FROM), TABLE);
    if (const uint32_t where = at(b, x, A_WHERE)) {
        pun_append(b, " WHERE ");
        node_in(b, where, CONDITION);
    }
    if (const uint32_t connect = at(b, x, A_CONNEC))
        node_in(b, connect, CONDITION);
    if (const uint32_t group = at(b, x, AS_GROUP)) {
        if (kind(b, group) != DS_EXP)
            fail(b, BAD_GROUP, group);
        if (const std::vector<uint32_t> groups = elements(b, group); !groups.empty()) {
            pun_append(b, " GROUP BY ");
            list_in(b, groups, CONDITION);
        }
    }
    if (const uint32_t having = at(b, x, A_HAVING)) {
        pun_append(b, " HAVING ");
        node_in(b, having, CONDITION);
    }
    b->state = s;
}

void select_statement(pun_text_builder *b, uint32_t x)
{
    pun_node(b, at(b, x, A_EXP));
    if (holds(b, x, AS_INTO_)) {
        b->state = INTO;
        for (uint32_t target : elements(b, x, AS_INTO_)) {
            // An element of an index table (which the analysis may leave a call) is one
            // target, whose index is no part of the text.
            const uint32_t k = kind(b, target);
            if (k == D_INDEXE || k == D_APPLY || k == D_F_CALL)
                pun_bind(b, target);
            else
                pun_node(b, target);
            pun_append(b, " ");
        }
        b->state = VALUE;
    }
    if (const uint32_t order = at(b, x, AS_ORDER)) {
        const std::vector<uint32_t> items = elements(b, order);
        if (items.empty())
            fail(b, EMPTY_ORDER, order);
        pun_append(b, " ORDER BY ");
        b->state = VALUE;
        append_list(b, items, " ");
        b->state = VALUE;
    }
    const uint32_t u = at(b, x, AS_NAME);
    if (!u)
        return;
    if (kind(b, u) == DS_FORUP) {
        pun_append(b, " FOR UPDATE");
    } else if (kind(b, u) == DS_UPDNW && elements(b, u).empty()) {
        pun_append(b, " FOR UPDATE NOWAIT");
    } else {
        pun_append(b, " FOR UPDATE OF ");
        node_in(b, u, TABLE);
    }
}

void where_part(pun_text_builder *b, uint32_t x)
{
    if (const uint32_t where = at(b, x, A_EXP_VO)) {
        pun_append(b, " WHERE ");
        b->state = CONDITION;
        pun_node(b, where);
    }
}

void hint(pun_text_builder *b, uint32_t x)
{
    if (holds(b, x, L_Q_HINT) && *symbol(b, x, L_Q_HINT)) {
        pun_append(b, "/*+ ");
        pun_append(b, symbol(b, x, L_Q_HINT));
        pun_append(b, " */ ");
    }
}

} // namespace

extern "C" {

void PUNALC(psi_engine_context *ectx, lis_cell_store *cells, pun_text_builder *b)
{
    std::memset(b, 0, sizeof *b);
    b->ectx = ectx;
    b->cells = cells;
    b->text = new_chunk(b, 10);
    b->capacity = 10;
    b->subquery = 1;
}

void pun_init(pun_text_builder *b)
{
    b->length = 0;
    b->separator = ",";
    b->state = VALUE;
    b->into_count = b->placeholder_count = b->table_count = 0;
    b->bound = b->into = b->table_names = nullptr;
    b->row_identifier = 0;
    b->row_identifier_of = nullptr;
}

void PUNRLC(pun_text_builder *b, int32_t extra)
{
    const int64_t l = b->length, c = b->capacity;
    if (extra + l < c)
        return;
    const int64_t n = l + extra + 1;
    if (n <= 512) {
        grow_buffer(b, static_cast<uint32_t>(std::max<int64_t>(2 * c + 1, n)));
        return;
    }
    if (n <= CHUNK) {
        grow_buffer(b, CHUNK);
        return;
    }
    if (!chunked(b)) {
        if (b->capacity < CHUNK)
            grow_buffer(b, CHUNK);
        b->chunks = lis_new_ptr_cell(b->ectx, b->cells, b->text, nullptr);
        b->text = nullptr;
        b->capacity = CHUNK;
    }
    lis_cell *last = b->chunks;
    while (last->next)
        last = last->next;
    while (b->capacity < n) {
        last->next = lis_new_ptr_cell(b->ectx, b->cells, new_chunk(b, CHUNK), nullptr);
        last = last->next;
        b->capacity += CHUNK;
    }
}

char *pun_text_position(pun_text_builder *b, int32_t offset, lis_cell **cell)
{
    if (!chunked(b)) {
        if (cell)
            *cell = nullptr;
        return b->text + offset;
    }
    lis_cell *c = b->chunks;
    for (int32_t i = offset / CHUNK; i > 0; --i)
        c = c->next;
    if (cell)
        *cell = c;
    return reinterpret_cast<char *>(c->value) + offset % CHUNK;
}

void pun_append(pun_text_builder *b, const char *text)
{
    const auto n = static_cast<int32_t>(std::strlen(text));
    if (b->capacity < b->length + n + 1)
        PUNRLC(b, n);
    lis_cell *cell = nullptr;
    char *to = pun_text_position(b, b->length, &cell);
    const int32_t start = b->length;
    b->length += n;
    if (!cell) {
        std::memcpy(to, text, static_cast<size_t>(n) + 1);
        return;
    }
    int32_t room = CHUNK - start % CHUNK, left = n;
    // A text ending exactly at a chunk's end puts its terminator at the next chunk's start.
    while (left >= room) {
        std::memcpy(to, text, static_cast<size_t>(room));
        text += room;
        left -= room;
        cell = cell->next;
        to = reinterpret_cast<char *>(cell->value);
        room = CHUNK;
    }
    std::memcpy(to, text, static_cast<size_t>(left) + 1);
}

void pun_append_quoted(pun_text_builder *b, const char *text)
{
    const auto n = static_cast<int32_t>(std::strlen(text));
    if (b->capacity < b->length + 2 * n + 1)
        PUNRLC(b, 2 * n);
    for (const char *c = text; *c; ++c) {
        for (int k = *c == '\'' ? 2 : 1; k > 0; --k) {
            *pun_text_position(b, b->length, nullptr) = *c;
            ++b->length;
        }
    }
}

uint32_t pun_bind_definition(pun_text_builder *b, uint32_t x)
{
    switch (kind(b, x)) {
    case D_S_ED:
        return at(b, at(b, x, A_D_CHAR), S_DEFN);
    case D_INDEXE:
        return x;
    case D_APPLY:
    case D_F_CALL:
        // A method's value, c(i).t.count, is one of its own as an element is.
        return method_of_program_value(b, x) ? x : at(b, x, S_DEFN);
    default:
        return at(b, x, S_DEFN);
    }
}

void pun_bind(pun_text_builder *b, uint32_t x)
{
    psi_engine_context *ectx = b->ectx;
    if (b->state == INTO) {
        b->into = lis_new_value_cell(ectx, b->cells, x, b->into);
        ++b->into_count;
        return;
    }
    if (b->state != VALUE && b->state != CONDITION && b->state != TABLE)
        fail(b, BAD_STATE, x);
    const uint32_t d = pun_bind_definition(b, x);
    if (d && (ph2_builtin_name_code(ectx, d) || kind(b, d) == Q_ALIAS_)) {
        pun_append(b, symbol(b, x));
        return;
    }
    uint32_t number = 0;
    if (b->state == TABLE) {
        number = ++b->table_count;
        b->table_names = lis_new_value_cell(ectx, b->cells, x, b->table_names);
    } else {
        // A repeated value keeps the number of its first placeholder; a host bind is known
        // by its name.
        const uint32_t k = b->placeholder_count;
        uint32_t i = 0;
        for (lis_cell *c = b->bound; c; c = c->next, ++i) {
            const auto other = static_cast<uint32_t>(c->value);
            // A record's field is known by its whole name: fields of two records of one type
            // share their definition.
            const bool same = kind(b, x) == Q_BIND || kind(b, x) == D_S_ED || !d
                                  ? kind(b, other) == kind(b, x) && !path_text(b, x).empty() &&
                                        path_text(b, other) == path_text(b, x)
                                  : pun_bind_definition(b, other) == d;
            if (same)
                number = k - i;
        }
        ++b->placeholder_count;
        b->bound = lis_new_value_cell(ectx, b->cells, x, b->bound);
        if (!number)
            number = b->placeholder_count;
    }
    char placeholder[16];
    std::snprintf(placeholder, sizeof placeholder, ":b%u", number);
    pun_append(b, placeholder);
}

void pun_node(pun_text_builder *b, uint32_t x)
{
    const uint32_t k = kind(b, x);
    if (k < 1 || k > 249)
        fail(b, NOT_SQL, x);
    switch (k) {
    case D_AGGREG:
        pun_append(b, "( ");
        append_list(b, elements(b, x), " ");
        pun_append(b, " )");
        return;
    case D_BINARY: {
        const uint32_t op = kind(b, at(b, x, A_BINARY));
        if (op != D_AND_TH && op != D_OR_ELS)
            fail(b, BAD_BINARY, x);
        pun_node(b, at(b, x, A_EXP1));
        pun_append(b, op == D_AND_TH ? " AND " : " OR ");
        pun_node(b, at(b, x, A_EXP2));
        return;
    }
    case D_F_CALL:
    case D_APPLY:
        if (method_of_program_value(b, x))
            pun_bind(b, x);
        else
            call(b, x);
        return;
    case D_IN_OP:
        pun_append(b, " IN ");
        return;
    case D_NOT_IN:
        pun_append(b, " NOT IN ");
        return;
    case D_INDEXE:
    case Q_BIND:
        pun_bind(b, x);
        return;
    case D_MEMBER: {
        pun_node(b, at(b, x, A_EXP));
        const uint32_t range = at(b, x, A_TYPE_R);
        if (kind(b, range) == D_RANGE) {
            if (kind(b, at(b, x, A_MEMBER)) == D_NOT_IN)
                pun_append(b, " NOT");
            pun_append(b, " BETWEEN ");
            pun_node(b, at(b, range, A_EXP1));
            pun_append(b, " AND ");
            pun_node(b, at(b, range, A_EXP2));
            pun_append(b, " ");
            return;
        }
        pun_node(b, at(b, x, A_MEMBER));
        if (kind(b, range) == DS_EXP) {
            // A list of values is written in its parentheses.
            pun_append(b, "(");
            append_list(b, elements(b, range));
            pun_append(b, ")");
            return;
        }
        pun_node(b, range);
        return;
    }
    case D_NULL_A:
        pun_append(b, " NULL ");
        return;
    case D_ALL:
        pun_append(b, "*");
        return;
    case D_NUMERI:
        pun_append(b, symbol(b, x, L_NUMREP));
        return;
    case D_PARENT:
        pun_append(b, "(");
        pun_node(b, at(b, x, A_EXP));
        pun_append(b, ")");
        return;
    case D_PARM_C: {
        const std::vector<uint32_t> normal = elements(b, at(b, x, S_NORMARGLIST));
        if (normal.empty())
            fail(b, NOT_SQL, x);
        pun_node(b, normal[0]);
        return;
    }
    case D_RANGE: {
        const uint32_t first = at(b, x, A_EXP1), second = at(b, x, A_EXP2);
        pun_append(b, "(");
        if (first)
            pun_node(b, first);
        if (first && second)
            pun_append(b, b->separator);
        if (second)
            pun_node(b, second);
        pun_append(b, ")");
        return;
    }
    case D_S_ED:
        selected(b, x);
        return;
    case D_STRING: {
        // The tree keeps a literal as the source wrote it, its quotes doubled: the value is
        // written with its quotes doubled again for the database.
        std::string value;
        for (const char *c = symbol(b, x); *c; ++c) {
            value += *c;
            if (*c == '\'' && c[1] == '\'')
                ++c;
        }
        pun_append(b, "'");
        pun_append_quoted(b, value.c_str());
        pun_append(b, "'");
        return;
    }
    case D_USED_B:
    case DI_U_BLT:
    case D_USED_O:
        // The analysis makes the operator a used built-in, whose name the database does not
        // know as an operator: NOT_LIKE is written as the words.
        pun_append(b, std::strcmp(symbol(b, x), "NOT_LIKE") == 0 ? "NOT LIKE" : symbol(b, x));
        return;
    case DI_U_NAM:
        used_name(b, x);
        return;
    case DS_EXP:
    case DS_NAME:
        append_list(b, elements(b, x), " ");
        return;
    case DS_UPDNW:
        append_list(b, elements(b, x), " ");
        pun_append(b, "NOWAIT ");
        return;
    case Q_ALIAS_: {
        const uint32_t saved = b->state;
        if (saved != TABLE)
            b->state = VALUE;
        pun_node(b, at(b, x, A_NAME));
        pun_append(b, " ");
        b->state = NAME;
        if (const uint32_t alias = at(b, x, A_NAME_V))
            pun_node(b, alias);
        else
            pun_append(b, symbol(b, x));
        b->state = saved;
        return;
    }
    case Q_BINARY: {
        pun_node(b, at(b, x, A_EXP1));
        static const char *const ops[] = {" UNION ", " INTERSECT ", " MINUS ", " UNION ALL "};
        const uint32_t op = value_of(b, x, L_DEFAUL);
        if (op < 1 || op > 4)
            fail(b, SET_OPERATOR, x);
        pun_append(b, ops[op - 1]);
        // Set operators group from the left: one on the right was written in parentheses.
        const uint32_t right = at(b, x, A_EXP2);
        if (kind(b, right) == Q_BINARY)
            pun_append(b, "(");
        pun_node(b, right);
        if (kind(b, right) == Q_BINARY)
            pun_append(b, ")");
        return;
    }
    case Q_COMMIT:
        pun_append(b, "COMMIT");
        if (const uint32_t t = at(b, x, A_TRANS))
            pun_node(b, t);
        return;
    case Q_RLLBCK:
        pun_append(b, "ROLLBACK ");
        if (const uint32_t t = at(b, x, A_TRANS))
            pun_node(b, t);
        return;
    case Q_COMMNT:
        pun_append(b, " COMMENT ");
        pun_node(b, at(b, x, A_NAME));
        return;
    case Q_CONNEC:
        pun_append(b, "CONNECT BY ");
        pun_node(b, at(b, x, A_EXP1));
        if (const uint32_t start = at(b, x, A_EXP2)) {
            pun_append(b, " START WITH ");
            pun_node(b, start);
        }
        pun_append(b, " ");
        return;
    case Q_CURREN: {
        if (b->placeholder_count >= 999)
            fail(b, TOO_MANY_BINDS, x);
        char text[32];
        std::snprintf(text, sizeof text, "ROWID = :b%u", ++b->placeholder_count);
        pun_append(b, text);
        b->bound = lis_new_value_cell(b->ectx, b->cells, at(b, x, A_NAME), b->bound);
        return;
    }
    case Q_DELETE:
        pun_append(b, "DELETE ");
        hint(b, x);
        pun_append(b, "FROM ");
        node_in(b, at(b, x, A_NAME), TABLE);
        where_part(b, x);
        return;
    case Q_DROP_S:
        pun_append(b, "DROP TABLE ");
        pun_node(b, at(b, x, A_NAME));
        return;
    case Q_EXP:
    case Q_EXPR_S: {
        pun_append(b, "SELECT ");
        hint(b, x);
        static const char *const quantifiers[] = {"", "ALL ", "DISTINCT "};
        const uint32_t q = value_of(b, x, L_DEFAUL);
        pun_append(b, q < 3 ? quantifiers[q] : "UNIQUE ");
        const std::vector<uint32_t> items = elements(b, at(b, x, AS_EXP));
        if (items.empty())
            pun_append(b, "* ");
        append_list(b, items, " ");
        if (b->row_identifier == 1 && b->subquery != 2) {
            pun_append(b, ",");
            if (b->row_identifier_of && *b->row_identifier_of) {
                pun_append(b, b->row_identifier_of);
                pun_append(b, ".");
            }
            pun_append(b, "ROWID");
            b->row_identifier = 2;
        }
        pun_append(b, " ");
        const uint32_t table = at(b, x, A_EXP);
        if (kind(b, table) != Q_TBL_EX)
            fail(b, NOT_SQL, table);
        table_expression(b, table);
        return;
    }
    case Q_F_CALL: {
        pun_node(b, at(b, x, A_NAME));
        pun_append(b, "(");
        if (const uint32_t arg = at(b, x, A_EXP_VO)) {
            static const char *const quantifiers[] = {"", "ALL ", "DISTINCT ", "UNIQUE "};
            const uint32_t q = value_of(b, x, L_DEFAUL);
            pun_append(b, q < 4 ? quantifiers[q] : "");
            pun_node(b, arg);
        } else {
            pun_append(b, "*");
        }
        pun_append(b, ")");
        return;
    }
    case Q_FRCTRN:
        pun_append(b, " FORCE TRANSACTION ");
        append_list(b, elements(b, x));
        return;
    case Q_GENSQL:
        switch (value_of(b, x, L_DEFAUL)) {
        case 2:
            pun_append(b, "SET TRANSACTION READ ONLY");
            return;
        case 3:
            pun_append(b, "SET TRANSACTION READ WRITE");
            return;
        case 4:
            pun_append(b, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
            return;
        case 5:
            pun_append(b, "SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
            return;
        case 195:
            pun_append(b, "COMMIT");
            return;
        default:
            fail(b, BAD_GENSQL, x);
        }
    case Q_INSERT: {
        pun_append(b, "INSERT INTO ");
        const uint32_t saved = b->state;
        b->state = TABLE;
        pun_node(b, at(b, x, A_NAME));
        if (const std::vector<uint32_t> columns = elements(b, at(b, x, AS_NAME)); !columns.empty()) {
            pun_append(b, "( ");
            append_list(b, columns, " ");
            pun_append(b, ") ");
        }
        b->state = saved;
        if (holds(b, x, AS_EXP) && at(b, x, AS_EXP)) {
            // The values as a list of their own.
            pun_append(b, " VALUES (");
            b->state = CONDITION;
            append_list(b, elements(b, x, AS_EXP));
            pun_append(b, ")");
            return;
        }
        const uint32_t values = at(b, x, A_EXP);
        if (kind(b, values) == D_AGGREG) {
            pun_append(b, " VALUES ");
            b->state = CONDITION;
        } else {
            pun_append(b, " ");
        }
        pun_node(b, values);
        return;
    }
    case Q_LINK:
        pun_node(b, at(b, x, A_NAME));
        pun_append(b, "@");
        if (!at(b, x, A_ID))
            fail(b, BAD_GENSQL, x);
        node_in(b, at(b, x, A_ID), NAME);
        return;
    case Q_LOCK_T: {
        pun_append(b, "LOCK TABLE ");
        list_in(b, elements(b, at(b, x, AS_NAME)), TABLE, " ");
        pun_append(b, "IN ");
        if (const uint32_t m = value_of(b, x, L_DEFAUL)) {
            static const char *const modes[] = {"ROW SHARE ", "ROW EXCLUSIVE ", "SHARE UPDATE ", "SHARE ",
                                                "SHARE ROW EXCLUSIVE ", "EXCLUSIVE "};
            pun_append(b, modes[(m - 1) % 6]);
            pun_append(b, "MODE ");
            if (m - 1 >= 6)
                pun_append(b, "NOWAIT ");
            return;
        }
        // The mode as the source wrote it, each word checked to be one of a mode's words.
        std::string mode;
        for (const char *c = symbol(b, x); *c; ++c) {
            if (!std::isalpha(static_cast<unsigned char>(*c)) && *c != ' ')
                fail(b, NOT_SQL, x);
            mode += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        }
        pun_append(b, mode.c_str());
        pun_append(b, " ");
        return;
    }
    case Q_ORDER_:
        pun_node(b, at(b, x, A_EXP));
        if (value_of(b, x, L_DEFAUL) == 2 || value_of(b, x, L_DEFAUL) == 1)
            pun_append(b, " DESC");
        return;
    case Q_ROLLBA:
        pun_append(b, "ROLLBACK ");
        if (const uint32_t id = at(b, x, A_ID)) {
            pun_append(b, "TO ");
            pun_append(b, symbol(b, id));
        }
        return;
    case Q_SAVEPO:
        pun_append(b, "SAVEPOINT ");
        if (const uint32_t id = at(b, x, A_ID))
            node_in(b, id, NAME);
        return;
    case Q_SELECT:
        select_statement(b, x);
        return;
    case Q_SUBQUE: {
        pun_append(b, "(");
        const uint32_t saved = b->subquery;
        b->subquery = 2;
        pun_node(b, at(b, x, A_EXP));
        b->subquery = saved;
        pun_append(b, ")");
        return;
    }
    case Q_UPDATE: {
        pun_append(b, "UPDATE ");
        hint(b, x);
        node_in(b, at(b, x, A_NAME), TABLE);
        pun_append(b, " SET ");
        const std::vector<uint32_t> sets = elements(b, at(b, x, AS_SET_C));
        if (sets.empty())
            fail(b, NOT_SQL, x);
        for (size_t i = 0; i < sets.size(); ++i) {
            if (kind(b, sets[i]) != Q_SET_CL)
                fail(b, NOT_SQL, sets[i]);
            node_in(b, at(b, sets[i], A_NAME), TABLE);
            pun_append(b, "=");
            pun_node(b, at(b, sets[i], A_EXP));
            if (i + 1 < sets.size())
                pun_append(b, b->separator);
        }
        where_part(b, x);
        return;
    }
    case D_CONSTR:
    case D_VAR:
    case DI_VAR:
    case Q_CREATE:
    case Q_TBL_EX:
    case D_DECL: case D_ERROR: case D_PARM_F: case DI_USER: case DS_FORUP: case Q_AT_STM: case Q_DATE:
    case Q_DB_COM: case Q_DECIMA: case Q_FLOAT: case Q_LEVEL: case Q_LONG_V: case Q_ROWNUM: case Q_S_TYPE:
    case Q_SEQUE: case Q_SMALLI: case Q_STATEM: case Q_SYNON: case Q_VAR: case Q_VARCHA: case Q_VIEW:
    case QI_BIND_: case QS_AGGR:
        // A table's definition has no code to run here, and the rest may not stand in SQL.
        fail(b, NOT_SQL, x);
    default:
        fail(b, NOT_SQL, x);
    }
}

void pun_sql_text(pun_text_builder *b, uint32_t statement)
{
    pun_node(b, statement);
}

uint32_t pun_table_bind_check(psi_engine_context *ectx, uint32_t statement, pun_text_builder *b)
{
    if (b->table_count == 0)
        return 1;
    const bool delete_all = trekin(ectx, statement) == Q_DELETE &&
                            !((pid_attr_slot(ectx, &pl_diana, statement, A_EXP_VO) & 0xFF) == 1 &&
                              ptg_nd(ectx, &pl_diana, statement, A_EXP_VO));
    return delete_all ? 2 : 3;
}

void pun_copy_text(pun_text_builder *b, char *destination)
{
    int32_t n = 0;
    if (!chunked(b)) {
        std::memcpy(destination, b->text, static_cast<size_t>(b->length));
        n = b->length;
    } else {
        for (lis_cell *c = b->chunks; c && n < b->length; c = c->next) {
            const int32_t piece = std::min<int32_t>(CHUNK, b->length - n);
            std::memcpy(destination + n, reinterpret_cast<const char *>(c->value), static_cast<size_t>(piece));
            n += piece;
        }
    }
    while (n > 0 && destination[n - 1] == ' ')
        --n;
    destination[n] = 0;
}

void PUNFRE(pun_text_builder *b)
{
    psi_engine_context *ectx = b->ectx;
    if (!chunked(b)) {
        if (b->text)
            kghfrf(ectx->kctx, text_heap(b), b->text, "PUNDEF:PUNFRE");
        b->text = nullptr;
        return;
    }
    lis_cell *last = nullptr;
    for (lis_cell *c = b->chunks; c; c = c->next) {
        kghfrf(ectx->kctx, text_heap(b), reinterpret_cast<void *>(c->value), "PUNDEF:PUNFRE");
        last = c;
    }
    if (last) {
        last->next = b->cells->free;
        b->cells->free = b->chunks;
    }
    b->chunks = nullptr;
}

} // extern "C"
