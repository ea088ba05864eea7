// The generation pass: the analysed tree of an anonymous block or a stand-alone procedure
// becomes frames ("PKG INIT", then one per subprogram), their items and their statements:
// declarations, assignments, IF, loops, calls, RETURN, host binds and SELECT INTO.
#include "codegen_internal.h"
#include "held_attributes.h"

#include "builtins.h"
#include "core.h"
#include "semantic.h"

#include <algorithm>
#include <map>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pdt {

uint32_t cell_size(ty type, uint32_t max_length)
{
    switch (type) {
    case ty::integer:
    case ty::boolean:
    case ty::cursor:
        return 8;
    case ty::number:
        return 4 + CORE_NUMBER_SIZE;
    case ty::character:
        return 4 + max_length;
    case ty::table:
        return PMC_INDEX_VARIABLE;
    case ty::date:
        return 10;
    default:
        return 0;
    }
}

std::vector<uint32_t> record_element_words(const table_type *tt)
{
    std::vector<uint32_t> words = {250u << 24 | (static_cast<uint32_t>(tt->record->fields.size()) & 0xfffff) << 4};
    uint32_t offset = 0;
    for (const record_field &f : tt->record->fields) {
        const uint32_t code = f.type == ty::number      ? 2
                              : f.type == ty::character ? (f.padded ? 96 : 1)
                              : f.type == ty::date      ? 12
                                                        : 3;
        words.push_back(code << 24 | (offset & 0xfffff) << 4);
        offset += (cell_size(f.type, f.max_length) + 3) & ~3u;
    }
    words.insert(words.begin(), offset);
    return words;
}

} // namespace pdt

using namespace pdt;
using gen_t = pdt_generation_state;

// The temporaries of a statement or a condition (at the end of this file).
pdt::item *temporary_mark(pdt_generation_state *g, size_t start);
void release_to(pdt_generation_state *g, pdt::item *mark);
bool keeps_value(const pdt::statement &s);

namespace {

// Internal errors of the generation pass.
enum {
    NOT_A_UNIT = 74101, UNIT_KIND = 74102, STATEMENT_KIND = 74104, EXPRESSION_KIND = 74105, UNKNOWN_NAME = 74106,
    TYPE_KIND = 74107, CALL_SHAPE = 74108, SQL_SHAPE = 74109, PACKAGE_CURSOR = 74405, TOO_MANY_FRAMES = 76121,
    NOT_A_CURSOR = 74804,
    BUILTIN_CODE = 74501, UNARY_BUILTIN = 74502, BUILTIN_TYPES = 74504
};

// An impossible state ends the compile; a construct not translated ends only the generation.
[[noreturn]] void fail(gen_t *g, int32_t number, uint32_t node)
{
    if (number == NOT_A_UNIT || number == TOO_MANY_FRAMES || number == PACKAGE_CURSOR || number == NOT_A_CURSOR) {
        pppjmp(g->ectx, number, node, 0);
        std::abort();
    }
    throw untranslated{number, node};
}

uint32_t kind(gen_t *g, uint32_t node)
{
    return node ? trekin(g->ectx, node) : 0;
}

// Whether the node's kind has the attribute: the generator reads only what a node holds, so
// that a shape it does not know is a construct it does not translate, not a tree error.
bool holds(gen_t *g, uint32_t node, uint32_t attribute)
{
    return node && (pid_attr_slot(g->ectx, &pl_diana, node, attribute) & 0xFF) == 1;
}

uint32_t at(gen_t *g, uint32_t node, uint32_t attribute)
{
    return pl_held_nd(g->ectx, node, attribute);
}

std::string text(gen_t *g, uint32_t node)
{
    const char *t = pl_held_tx(g->ectx, node, L_SYMREP);
    return t ? t : "";
}

std::string numeral(gen_t *g, uint32_t node)
{
    const char *t = pl_held_tx(g->ectx, node, L_NUMREP);
    return t ? t : "";
}

std::string key(gen_t *g, uint32_t node)
{
    std::string k = text(g, node);
    for (char &c : k)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

std::vector<uint32_t> elements(gen_t *g, uint32_t node, uint32_t attribute)
{
    std::vector<uint32_t> out;
    pl_held_sequence(g->ectx, node, attribute, out);
    return out;
}

frame &cur(gen_t *g)
{
    return *g->frames[g->current];
}

item *new_item(gen_t *g, const std::string &name, ty type, home where, uint32_t max_length = 0)
{
    g->items.push_back(std::make_unique<item>());
    item *it = g->items.back().get();
    it->name = name;
    it->type = type;
    it->where = where;
    it->frame = g->current;
    it->max_length = max_length;
    it->size = where == home::cursor ? PMC_CURSOR_RECORD + 8 : cell_size(type, max_length);
    // A character value without a maximum (a formal of an unconstrained type, a function's
    // result of one) takes its length from the value it is given at run time: its slot holds
    // the address of a text on the temporary stack.
    if (type == ty::character && max_length == 0 && where != home::constant && where != home::cursor) {
        it->indirect = true;
        it->size = 4;
    }
    if (where == home::local || where == home::cursor)
        cur(g).items.push_back(it);
    if (where == home::package) {
        it->package_index = static_cast<uint32_t>(g->package_items.size());
        g->package_items.push_back(it);
    }
    return it;
}

item *temp(gen_t *g, ty type, uint32_t max_length = 0)
{
    item *it = new_item(g, "<temporary>", type, home::local, max_length);
    it->temporary = true;
    return it;
}

// A temporary of the type, length, precision, scale and padding of what it stands for (an
// element's type or a record's field).
template <class Shape> item *temp_like(gen_t *g, const Shape &s)
{
    item *it = temp(g, s.type, s.max_length);
    it->precision = s.precision;
    it->scale = s.scale;
    it->padded = s.padded;
    return it;
}

// The destination of an instruction that makes a text on the temporary stack and stores the
// text cell's address.
item *text_result(gen_t *g, uint32_t max_length)
{
    item *it = temp(g, ty::character, max_length);
    it->indirect = true;
    it->size = 4;
    return it;
}

item *constant(gen_t *g, const std::string &k, ty type, std::vector<uint8_t> bytes)
{
    auto found = g->shared_constants.find(k);
    if (found != g->shared_constants.end())
        return found->second;
    item *it = new_item(g, k, type, home::constant);
    it->bytes = std::move(bytes);
    it->size = static_cast<uint32_t>(it->bytes.size());
    g->constants.push_back(it);
    g->shared_constants[k] = it;
    return it;
}

void put_le(std::vector<uint8_t> &out, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

item *int_constant(gen_t *g, int32_t v)
{
    // Most integers a unit uses it used before: their bytes are made only for a new one.
    const std::string k = "i" + std::to_string(v);
    auto found = g->shared_constants.find(k);
    item *it = found != g->shared_constants.end() ? found->second : nullptr;
    if (!it) {
        std::vector<uint8_t> b;
        b.reserve(8);
        put_le(b, 0, 4);
        put_le(b, static_cast<uint32_t>(v), 4);
        it = constant(g, k, ty::integer, std::move(b));
    }
    it->literal = 52;
    return it;
}

item *null_constant(gen_t *g, ty type)
{
    std::vector<uint8_t> b;
    put_le(b, 0xffff, 2);
    b.resize(type == ty::number ? 4 + CORE_NUMBER_SIZE : type == ty::date ? 10 : 8, 0);
    // Apart from the keys of literals ("c" and the text, "n" and the digits, "i" and the value),
    // so the text 'null' is no null.
    item *it = constant(g, type == ty::number ? "-n" : type == ty::character ? "-c" : type == ty::date ? "-d" : "-i", type, b);
    it->literal = 53;
    return it;
}

item *number_constant(gen_t *g, const std::string &literal, uint32_t node)
{
    uint8_t bytes[CORE_NUMBER_SIZE];
    size_t n = 0, consumed = 0;
    if (core_text_to_number(literal.data(), literal.size(), bytes, &n, &consumed) != CORE_OK ||
        consumed != literal.size())
        fail(g, EXPRESSION_KIND, node);
    std::vector<uint8_t> b;
    put_le(b, 0, 2);
    put_le(b, n, 2);
    b.insert(b.end(), bytes, bytes + n);
    b.resize(4 + CORE_NUMBER_SIZE, 0);
    item *it = constant(g, "n" + literal, ty::number, b);
    it->literal = 54;
    return it;
}

item *char_constant(gen_t *g, const std::string &value)
{
    std::vector<uint8_t> b;
    put_le(b, 0, 2);
    put_le(b, value.size(), 2);
    b.insert(b.end(), value.begin(), value.end());
    item *it = constant(g, "c" + value, ty::character, b);
    it->literal = 50;
    it->max_length = static_cast<uint32_t>(value.size());
    return it;
}

operand val(item *it)
{
    operand o;
    o.kind = operand::value;
    o.it = it;
    return o;
}

// Where an instruction that makes a text stores the text's address.
operand slot_of(item *it)
{
    operand o = val(it);
    o.slot = true;
    return o;
}

operand to(uint32_t block)
{
    operand o;
    o.kind = operand::target;
    o.block = block;
    return o;
}

operand num(int64_t n)
{
    operand o;
    o.kind = operand::number;
    o.n = n;
    return o;
}

void emit(gen_t *g, uint8_t opcode, std::vector<operand> ops)
{
    statement s;
    s.opcode = opcode;
    s.ops = std::move(ops);
    cur(g).statements.push_back(std::move(s));
}

uint32_t pdt_new_block(gen_t *g)
{
    return g->next_block++;
}

void pdt_start_block(gen_t *g, uint32_t block)
{
    statement s;
    s.kind = statement::block_start;
    s.block = block;
    cur(g).statements.push_back(s);
}

void line_marker(gen_t *g, uint32_t node)
{
    statement s;
    s.kind = statement::line_marker;
    s.line = phdgln(g->ectx, node);
    cur(g).statements.push_back(s);
}

// ---- Types of declarations and expressions.

struct type_info {
    ty type = ty::none;
    uint32_t max_length = 0;
    int32_t precision = 0, scale = -127;
    bool not_null = false;
    bool padded = false;
    const record_type *record = nullptr;   // a declared record type's
    const table_type *table = nullptr;     // a declared index table type's
    bool ranged = false;                   // an integer subtype's range
    int32_t low = 0, high = 0;
};

// A record field named `name` holding a value of type `t`: its type, length, precision, scale
// and padding (whether it may be null, its table and its default are the caller's).
record_field typed_field(std::string name, const type_info &t)
{
    record_field f;
    f.name = std::move(name);
    f.type = t.type;
    f.max_length = t.max_length;
    f.precision = t.precision;
    f.scale = t.scale;
    f.padded = t.padded;
    return f;
}

binding *lookup(gen_t *g, const std::string &name);

// A literal's integer value when the literal is a whole number of 32 bits.
bool whole_literal(const std::string &s, int32_t *v)
{
    if (s.empty() || s.size() > 10)
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    const long long n = std::stoll(s);
    if (n > 0x7fffffff)
        return false;
    *v = static_cast<int32_t>(n);
    return true;
}

type_info pdt_gen_type_item(gen_t *g, uint32_t spec, bool formal = false);
item *pdt_gen_name(gen_t *g, uint32_t name);
const record_type *row_type(gen_t *g, uint32_t row, uint32_t node);

// A declared column's type: the one its table's declaration gives it.
type_info column_type(gen_t *g, uint32_t column, uint32_t node)
{
    const uint32_t ids = at(g, column, A_UP), declaration = at(g, ids, A_UP);
    if (kind(g, column) != DI_VAR || kind(g, declaration) != D_VAR)
        fail(g, TYPE_KIND, node);
    type_info t = pdt_gen_type_item(g, at(g, declaration, A_TYPE_S));
    // A column's NOT NULL is the table's rule, not the variable's.
    t.not_null = false;
    return t;
}

const record_type *pdt_rowtype_record(gen_t *g, uint32_t attribute);
type_info pdt_type_node_ex(gen_t *g, uint32_t type, uint32_t node, uint32_t flags);

// X%TYPE takes the type of the variable, field or column X; T%ROWTYPE and C%ROWTYPE make a
// record of the table's columns or of the cursor's row.

type_info attribute_type(gen_t *g, uint32_t attribute, bool not_null)
{
    type_info t;
    const std::string which = key(g, at(g, attribute, A_ID));
    const uint32_t prefix = at(g, attribute, A_NAME);
    if (which == "TYPE") {
        const uint32_t selector = kind(g, prefix) == D_S_ED ? at(g, prefix, A_D_CHAR) : prefix;
        const uint32_t definition = at(g, selector, S_DEFN);
        const bool column = kind(g, definition) == DI_VAR && ptg_s4(g->ectx, &pl_diana, definition, S_ADDRES) == -1;
        if (column) {
            t = column_type(g, definition, attribute);
        } else {
            const binding *b = kind(g, prefix) == DI_U_NAM ? lookup(g, key(g, prefix)) : nullptr;
            if (b && b->rec) {
                t.record = b->rec->type;
            } else {
                const item *it = pdt_gen_name(g, prefix);
                t.type = it->type;
                t.max_length = it->indirect ? 2000 : it->max_length;
                t.precision = it->precision;
                t.scale = it->scale;
                t.padded = it->padded;
                t.table = it->table;
            }
        }
        t.not_null = not_null;
        return t;
    }
    if (which != "ROWTYPE")
        fail(g, TYPE_KIND, attribute);
    t.record = pdt_rowtype_record(g, attribute);
    return t;
}

// The record a %ROWTYPE names: a field per column of a table, as the table declares it (the
// table named through a database link or by its owner as well), of a view, as its query types
// it, or per select-list item of a cursor's query.
const record_type *pdt_rowtype_record(gen_t *g, uint32_t attribute)
{
    uint32_t prefix = at(g, attribute, A_NAME);
    if (kind(g, prefix) == Q_LINK)
        prefix = at(g, prefix, A_NAME);
    if (kind(g, prefix) == D_S_ED)
        prefix = at(g, prefix, A_D_CHAR);
    const uint32_t definition = at(g, prefix, S_DEFN);
    if (kind(g, definition) == Q_TABLE || kind(g, definition) == Q_VIEW) {
        g->record_types.push_back(std::make_unique<record_type>());
        record_type *r = g->record_types.back().get();
        r->name = key(g, prefix) + "%ROWTYPE";
        // A view's column is typed as its query's item is; a text without a maximum holds up to
        // 2000 bytes, as a query row's field does.
        const bool view = kind(g, definition) == Q_VIEW;
        const auto add = [&](uint32_t id) {
            const type_info c = view ? pdt_type_node_ex(g, at(g, id, S_OBJ_TY), id, 4) : column_type(g, id, attribute);
            r->fields.push_back(typed_field(key(g, id), c));
        };
        if (view)
            for (uint32_t id : elements(g, definition, AS_ID))
                add(id);
        else
            for (uint32_t column : elements(g, definition, AS_LIST))
                for (uint32_t id : elements(g, column, AS_ID))
                    add(id);
        return r;
    }
    const uint32_t row = at(g, attribute, S_EXP_TY);
    if (kind(g, row) != D_RECORD)
        fail(g, TYPE_KIND, attribute);
    return row_type(g, row, attribute);
}

// A bound written as a whole number, with or without its sign.
bool integer_literal(gen_t *g, uint32_t node, int32_t *v)
{
    bool negative = false;
    if (kind(g, node) == D_F_CALL || kind(g, node) == D_APPLY) {
        const std::vector<uint32_t> args = elements(g, node, AS_P_ASS);
        const std::string op = text(g, at(g, node, A_NAME));
        if (args.size() != 1 || (op != "-" && op != "+"))
            return false;
        negative = op == "-";
        node = args[0];
    }
    if (kind(g, node) != D_NUMERI)
        return false;
    // The parser keeps a negative literal's sign in its text.
    std::string digits = numeral(g, node);
    if (!digits.empty() && digits[0] == '-') {
        negative = !negative;
        digits.erase(0, 1);
    }
    if (!whole_literal(digits, v))
        return false;
    if (negative)
        *v = -*v;
    return true;
}

// The subtype indication of the subtype a type mark names when another unit (STANDARD or a
// stored package) declares it; 0 for any other name.
uint32_t declared_subtype(gen_t *g, uint32_t name)
{
    const uint32_t n = kind(g, name) == D_S_ED ? at(g, name, A_D_CHAR) : name;
    if (kind(g, n) != DI_U_NAM || !holds(g, n, S_DEFN))
        return 0;
    const uint32_t d = at(g, n, S_DEFN);
    if (kind(g, d) != DI_SUBTY)
        return 0;
    const uint32_t declaration = at(g, d, A_UP);
    if (kind(g, declaration) != D_SUBTYP || (d >> 16) == g->unit_slot)
        return 0;
    return at(g, declaration, A_CONSTD);
}

// Whether a type mark names a REF CURSOR type another unit (a stored package) declares.
bool foreign_cursor_type(gen_t *g, uint32_t name)
{
    const uint32_t n = kind(g, name) == D_S_ED ? at(g, name, A_D_CHAR) : name;
    if (kind(g, n) != DI_U_NAM || !holds(g, n, S_DEFN))
        return false;
    const uint32_t d = at(g, n, S_DEFN);
    if (kind(g, d) != DI_TYPE || (d >> 16) == g->unit_slot)
        return false;
    const uint32_t declaration = at(g, d, A_UP);
    return kind(g, declaration) == D_TYPE && kind(g, at(g, declaration, A_TYPE_S)) == Q_CURSOR;
}

void pdt_gen_declaration(gen_t *g, uint32_t d, std::vector<uint32_t> &bodies);

// The record or index table type a type mark names when a stored package declares it: made
// here from the package's declaration the first time the unit names it, in a scope of its own
// so that its name stays the package's; null for any other name.
const binding *foreign_type(gen_t *g, uint32_t name)
{
    const uint32_t n = kind(g, name) == D_S_ED ? at(g, name, A_D_CHAR) : name;
    if (kind(g, n) != DI_U_NAM || !holds(g, n, S_DEFN))
        return nullptr;
    const uint32_t d = at(g, n, S_DEFN);
    if (kind(g, d) != DI_TYPE || (d >> 16) == g->unit_slot)
        return nullptr;
    if (auto known = g->foreign_types.find(d); known != g->foreign_types.end())
        return &known->second;
    const uint32_t declaration = at(g, d, A_UP);
    const uint32_t definition = kind(g, declaration) == D_TYPE ? kind(g, at(g, declaration, A_TYPE_S)) : 0;
    if (definition != D_RECORD && definition != D_ARRAY)
        return nullptr;
    g->scopes.emplace_back();
    std::vector<uint32_t> none;
    pdt_gen_declaration(g, declaration, none);
    const binding made = g->scopes.back().begin()->second;
    g->scopes.pop_back();
    return &(g->foreign_types[d] = made);
}

// A formal (and a function's result) of an unconstrained character type gets no length; a
// variable of one gets the default maximum 2000.
type_info pdt_gen_type_item(gen_t *g, uint32_t spec, bool formal)
{
    type_info t;
    uint32_t name = spec;
    std::vector<uint32_t> bounds;
    if (kind(g, spec) == D_CONSTR) {
        name = at(g, spec, A_NAME);
        t.not_null = holds(g, spec, A_NOT_NU) && pig_fetch_u1(g->ectx, &pl_diana, spec, A_NOT_NU) != 0;
        // (n) holds n as its range's second bound, (p, s) both.
        const uint32_t constraint = at(g, spec, A_CONSTT);
        if (kind(g, constraint) == D_RANGE) {
            if (const uint32_t first = at(g, constraint, A_EXP1))
                bounds.push_back(first);
            if (const uint32_t second = at(g, constraint, A_EXP2))
                bounds.push_back(second);
        } else if (constraint) {
            fail(g, TYPE_KIND, constraint);
        }
    }
    if (kind(g, name) == D_ATTRIB)
        return attribute_type(g, name, t.not_null);
    const std::string k = key(g, name);
    if (kind(g, name) == DI_U_NAM) {
        if (binding *b = lookup(g, k); b && b->type) {
            t.record = b->type;
            return t;
        }
        if (binding *b = lookup(g, k); b && b->table) {
            t.type = ty::table;
            t.table = b->table;
            return t;
        }
        if (binding *b = lookup(g, k); b && b->is_cursor_type) {
            t.type = ty::cursor;
            return t;
        }
        if (binding *b = lookup(g, k); b && b->subtype) {
            // A subtype is the type it names under its constraint; NOT NULL of either holds.
            const bool not_null = t.not_null;
            t = pdt_gen_type_item(g, b->subtype, formal);
            t.not_null = t.not_null || not_null;
            return t;
        }
    }
    auto bound = [&](size_t i, int32_t dflt) {
        int32_t v = dflt;
        if (i < bounds.size()) {
            const std::string s = numeral(g, bounds[i]);
            const bool negative = !s.empty() && s[0] == '-';
            int32_t n;
            if (whole_literal(negative ? s.substr(1) : s, &n))
                v = negative ? -n : n;
        }
        return v;
    };
    // QRO_INTEGER, the first generation's integer, is BINARY_INTEGER here.
    if (k == "BINARY_INTEGER" || k == "QRO_INTEGER" || k == "PLS_INTEGER" || k == "NATURAL" || k == "POSITIVE" ||
        k == "SIGNTYPE") {
        t.type = ty::integer;
        // STANDARD's integer subtypes are ranges; RANGE low .. high makes one of any.
        if (k == "NATURAL" || k == "POSITIVE" || k == "SIGNTYPE") {
            t.ranged = true;
            t.low = k == "NATURAL" ? 0 : k == "POSITIVE" ? 1 : -1;
            t.high = k == "SIGNTYPE" ? 1 : 2147483647;
        }
        int32_t lo = 0, hi = 0;
        if (bounds.size() == 2 && integer_literal(g, bounds[0], &lo) && integer_literal(g, bounds[1], &hi)) {
            t.ranged = true;
            t.low = lo;
            t.high = hi;
        } else if (!bounds.empty()) {
            fail(g, TYPE_KIND, spec);
        }
    } else if (k == "NUMBER" || k == "NUMERIC" || k == "DECIMAL" || k == "DEC" || k == "FLOAT" || k == "REAL" ||
               k == "INTEGER" || k == "INT" || k == "SMALLINT") {
        t.type = ty::number;
        if (k == "INTEGER" || k == "INT" || k == "SMALLINT") {
            t.precision = 38;
            t.scale = 0;
        } else if (!bounds.empty() && k != "FLOAT" && k != "REAL") {
            t.precision = bound(0, 0);
            t.scale = bound(1, 0);
        }
    } else if (k == "VARCHAR2" || k == "VARCHAR" || k == "STRING" || k == "CHAR" || k == "CHARACTER") {
        t.type = ty::character;
        t.padded = k == "CHAR" || k == "CHARACTER";
        const bool constrained = !bounds.empty();
        t.max_length = static_cast<uint32_t>(bound(0, t.padded && !formal ? 1 : 0));
        if (!constrained && !formal)
            t.max_length = t.padded ? 1 : 2000;
        if (t.max_length == 0 && (constrained || !formal))
            fail(g, TYPE_KIND, spec);
    } else if (k == "MLSLABEL") {
        // A label in its text form, as the analysis constrains it.
        t.type = ty::character;
        t.max_length = 255;
    } else if (k == "BOOLEAN") {
        t.type = ty::boolean;
    } else if (k == "DATE") {
        t.type = ty::date;
    } else if (const uint32_t indication = declared_subtype(g, name)) {
        // A subtype another unit declares (a stored package's, or STANDARD's LONG, RAW, ROWID and
        // LONG RAW) is the indication it stands for; a length written on its name narrows that.
        const bool not_null = t.not_null;
        type_info u = pdt_gen_type_item(g, indication, formal);
        if (!bounds.empty() && u.type == ty::character) {
            const std::string s = numeral(g, bounds[0]);
            int32_t n;
            if (!whole_literal(s, &n) || n <= 0)
                fail(g, TYPE_KIND, spec);
            u.max_length = static_cast<uint32_t>(n);
        } else if (!bounds.empty()) {
            fail(g, TYPE_KIND, spec);
        }
        u.not_null = u.not_null || not_null;
        return u;
    } else if (foreign_cursor_type(g, name)) {
        // A stored package's REF CURSOR type: its variables are cursor cells here as there.
        t.type = ty::cursor;
    } else if (const binding *b = foreign_type(g, name)) {
        if (b->type) {
            t.record = b->type;
        } else {
            t.type = ty::table;
            t.table = b->table;
        }
    } else {
        fail(g, TYPE_KIND, spec);
    }
    return t;
}

// A name a block's label or an enclosing subprogram's name qualifies (`outer.x`, `p.x`): the
// binding of that block's or subprogram's own scope, past any inner declaration of the same
// name; null for any other selected name.
binding *label_qualified(gen_t *g, uint32_t selected)
{
    if (kind(g, selected) != D_S_ED)
        return nullptr;
    const uint32_t prefix = at(g, selected, A_NAME);
    const uint32_t owner = kind(g, prefix) == DI_U_NAM && holds(g, prefix, S_DEFN) ? at(g, prefix, S_DEFN) : 0;
    std::vector<size_t> searched;
    if (kind(g, owner) == DI_LABEL) {
        uint32_t labelled = at(g, owner, A_UP);
        while (labelled && kind(g, labelled) != D_LABELE)
            labelled = at(g, labelled, A_UP);
        const auto scope = labelled ? g->block_scopes.find(at(g, labelled, A_STM)) : g->block_scopes.end();
        if (scope != g->block_scopes.end())
            searched = {scope->second};
    } else if (kind(g, owner) == DI_PROC || kind(g, owner) == DI_FUNCT) {
        // The body's declarations, then the parameters, in the scope under them.
        const auto scope = g->block_scopes.find(owner);
        if (scope != g->block_scopes.end() && scope->second + 1 < g->scopes.size())
            searched = {scope->second + 1, scope->second};
    }
    const std::string name = key(g, at(g, selected, A_D_CHAR));
    for (size_t i : searched) {
        auto found = g->scopes[i].find(name);
        if (found != g->scopes[i].end())
            return &found->second;
    }
    return nullptr;
}

binding *lookup(gen_t *g, const std::string &name)
{
    for (size_t i = g->scopes.size(); i-- > 0;) {
        auto found = g->scopes[i].find(name);
        if (found != g->scopes[i].end())
            return &found->second;
    }
    return nullptr;
}

record_value *element_record(gen_t *g, uint32_t indexed);
record_value *external_record(gen_t *g, uint32_t name);
item *table_named(gen_t *g, uint32_t name);
const record_field *element_field(gen_t *g, uint32_t selected, bool field_only);
ty element_field_type(gen_t *g, uint32_t selected);

record_value *record_named(gen_t *g, uint32_t name)
{
    // An element of an index table of records, written t(i) (the analysis may leave it a call).
    if (kind(g, name) == D_INDEXE || kind(g, name) == D_APPLY) {
        item *table = table_named(g, at(g, name, A_NAME));
        return table && table->table->record ? element_record(g, name) : nullptr;
    }
    if (binding *b = label_qualified(g, name))
        return b->rec;
    if (record_value *x = external_record(g, name))
        return x;
    if (kind(g, name) == D_S_ED) {
        // A record field of a record: the slice of the outer record's cells that holds it.
        record_value *outer = record_named(g, at(g, name, A_NAME));
        if (!outer)
            return nullptr;
        const std::string field = key(g, at(g, name, A_D_CHAR));
        for (const record_type::part &p : outer->type->parts)
            if (p.name == field) {
                g->records.push_back(std::make_unique<record_value>());
                record_value *view = g->records.back().get();
                view->type = p.type;
                view->fields.assign(outer->fields.begin() + static_cast<std::ptrdiff_t>(p.begin),
                                    outer->fields.begin() + static_cast<std::ptrdiff_t>(p.end));
                return view;
            }
        return nullptr;
    }
    binding *b = kind(g, name) == DI_U_NAM ? lookup(g, key(g, name)) : nullptr;
    return b ? b->rec : nullptr;
}

item *external_variable(gen_t *g, uint32_t name);

item *pdt_gen_name_ex(gen_t *g, uint32_t name, const record_value *enclosing);

// A selected component. Without `definition`, the data item of the selected field: the
// selector looked up among the fields of the record its prefix names (a record variable or
// parameter, a record field of one, an element of an index table of records). With it,
// nothing is selected and nothing generated: the definition the last selector resolves to
// goes there, and the data item the prefix names is given when it names one (none for a
// package, or a record, whose fields are items of their own).
item *pdt_gen_selected_ex(gen_t *g, uint32_t selected, uint32_t *definition)
{
    if (definition) {
        *definition = at(g, at(g, selected, A_D_CHAR), S_DEFN);
        const uint32_t prefix = at(g, selected, A_NAME);
        const binding *b = kind(g, prefix) == DI_U_NAM ? lookup(g, key(g, prefix)) : nullptr;
        return b ? b->it : nullptr;
    }
    if (record_value *r = record_named(g, at(g, selected, A_NAME)))
        return pdt_gen_name_ex(g, at(g, selected, A_D_CHAR), r);
    fail(g, UNKNOWN_NAME, selected);
}

// The definition the last selector of a selected name resolves to.
uint32_t pdt_selected_defn(gen_t *g, uint32_t selected)
{
    uint32_t definition = 0;
    pdt_gen_selected_ex(g, selected, &definition);
    return definition;
}

item *pdt_gen_selected(gen_t *g, uint32_t selected)
{
    return pdt_gen_selected_ex(g, selected, nullptr);
}

// The data item a name denotes: a variable, constant, parameter or loop index of the unit, a
// record's field, or another unit's package variable. With an enclosing record the name is a
// field of that record and is looked up among its fields alone.
item *pdt_gen_name_ex(gen_t *g, uint32_t name, const record_value *enclosing)
{
    if (enclosing) {
        const std::string field = key(g, name);
        for (size_t i = 0; i < enclosing->fields.size(); ++i)
            if (enclosing->type->fields[i].name == field)
                return enclosing->fields[i];
        fail(g, UNKNOWN_NAME, name);
    }
    // Another unit's package variable: that package's state is bound (and initialised at its
    // first binding) before it is used.
    if (item *x = external_variable(g, name)) {
        emit(g, PMC_INSTS, {num(x->dependency)});
        return x;
    }
    if (binding *b = label_qualified(g, name)) {
        if (!b->it)
            fail(g, UNKNOWN_NAME, name);
        return b->it;
    }
    if (kind(g, name) == D_S_ED)
        return pdt_gen_selected(g, name);
    binding *b = kind(g, name) == DI_U_NAM ? lookup(g, key(g, name)) : nullptr;
    if (!b || !b->it)
        fail(g, UNKNOWN_NAME, name);
    return b->it;
}

item *pdt_gen_name(gen_t *g, uint32_t name)
{
    return pdt_gen_name_ex(g, name, nullptr);
}

uint32_t bind_number(gen_t *g, uint32_t bind)
{
    const std::string k = key(g, bind);
    auto found = std::find(g->bind_names.begin(), g->bind_names.end(), k);
    if (found != g->bind_names.end())
        return static_cast<uint32_t>(found - g->bind_names.begin()) + 1;
    g->bind_names.push_back(k);
    return static_cast<uint32_t>(g->bind_names.size());
}

// A host bind as the host variable the bind area holds, one per number and type.
item *pdt_bind_item(gen_t *g, uint32_t bind, ty type)
{
    const uint32_t number = bind_number(g, bind);
    for (const auto &it : g->items)
        if (it->where == home::host && it->host == number && it->type == type)
            return it.get();
    item *it = new_item(g, ":" + (number - 1 < g->bind_names.size() ? g->bind_names[number - 1] : std::string()), type,
                        home::host, 0);
    it->host = number;
    it->indirect = false;
    it->size = 0;
    return it;
}

// A host array's index table: the elements the host describes (numbers, or texts of the
// described length), keyed from 1; null for a bind that is no array.
const table_type *host_table_of(gen_t *g, uint32_t bind)
{
    const uint32_t declaration = holds(g, bind, S_DEFN) ? at(g, bind, S_DEFN) : 0;
    const uint32_t type = declaration && holds(g, declaration, S_OBJ_TY) ? at(g, declaration, S_OBJ_TY) : 0;
    if (kind(g, type) != D_ARRAY)
        return nullptr;
    const std::string name = ":" + key(g, bind);
    for (const auto &t : g->table_types)
        if (t->name == name)
            return t.get();
    const uint32_t element = at(g, type, A_NAME);
    const uint32_t family = phd_predef_family_spec(g->ectx, element);
    auto made = std::make_unique<table_type>();
    made->name = name;
    if (family && (family == phd_predef_type_spec(g->ectx, 4) || family == phd_predef_type_spec(g->ectx, 5))) {
        const uint32_t range = holds(g, element, S_CONSTR) ? at(g, element, S_CONSTR) : 0;
        const uint32_t length = range && holds(g, range, A_EXP2) ? at(g, range, A_EXP2) : 0;
        made->type = ty::character;
        made->max_length = length ? phd_node_value(g->ectx, length) : 0;
        made->padded = family == phd_predef_type_spec(g->ectx, 5);
        if (made->max_length == 0 || made->max_length > 32767)
            fail(g, TYPE_KIND, bind);
    } else if (family && family == phd_predef_type_spec(g->ectx, 2)) {
        made->type = ty::number;
    } else {
        // The machine moves a host array's elements as bytes with their length: a number's or a
        // text's, which are such cells here; a date or an integer element is not.
        fail(g, TYPE_KIND, bind);
    }
    g->table_types.push_back(std::move(made));
    return g->table_types.back().get();
}

// A host array as a value or a target: its host variable, of its index table's type.
item *host_table_item(gen_t *g, uint32_t bind)
{
    item *it = pdt_bind_item(g, bind, ty::table);
    it->table = host_table_of(g, bind);
    return it;
}

// A whole table moves between a host array and an index table of the same elements only.
void check_host_table(gen_t *g, const item *host, const item *table, uint32_t node)
{
    if (!table->table || table->table->record || table->table->type != host->table->type)
        fail(g, TYPE_KIND, node);
}

bool standard_builtin(gen_t *g, uint32_t name);

std::string operator_name(gen_t *g, uint32_t call)
{
    // The analysis marks an operator it resolved to one of STANDARD's built-ins as a used
    // built-in; its text is the operator's all the same.
    const uint32_t name = at(g, call, A_NAME);
    const uint32_t k = kind(g, name);
    if (k == D_USED_O || k == D_USED_B)
        return key(g, name);
    // STANDARD's operator called by its symbol as a function ("+"(a, b)) is that operator.
    if (k == DI_U_BLT && standard_builtin(g, name)) {
        const std::string symbol = key(g, name);
        if (symbol == "MOD" || (!symbol.empty() && !std::isalpha(static_cast<unsigned char>(symbol[0]))))
            return symbol;
    }
    return std::string();
}

bool relational(const std::string &op)
{
    return op == "=" || op == "!=" || op == "<>" || op == "~=" || op == "^=" || op == "<" || op == "<=" || op == ">" ||
           op == ">=" || op == "IS NULL" || op == "IS NOT NULL" || op == "NOT";
}

// The unit's own function a name calls, or null.
subprogram *external_subprogram(gen_t *g, uint32_t name);
subprogram *standalone_subprogram(gen_t *g, uint32_t name);
item *remote_call(gen_t *g, uint32_t call, uint32_t linked, bool procedure);
void external_formals(gen_t *g, subprogram *made, uint32_t header);

subprogram *local_subprogram(gen_t *g, uint32_t name);

subprogram *function_named(gen_t *g, uint32_t name)
{
    // A function over a database link is typed by its declaration here.
    if (kind(g, name) == Q_LINK)
        return function_named(g, at(g, name, A_NAME));
    if (kind(g, name) == D_S_ED) {
        subprogram *f = external_subprogram(g, name);
        return f && f->result ? f : nullptr;
    }
    subprogram *sub = local_subprogram(g, name);
    if (!sub)
        sub = standalone_subprogram(g, name);
    return sub && sub->result ? sub : nullptr;
}

item *call_subprogram(gen_t *g, uint32_t call, subprogram *sub, const std::vector<uint32_t> &actuals,
                      record_value **record_result = nullptr);

ty kind_type(char k)
{
    return k == 'c' ? ty::character : k == 'i' ? ty::integer : k == 'd' ? ty::date : ty::number;
}

// A call of one of STANDARD's functions that the machine implements in C (the analysis marks
// its name a used built-in): its routine and the routine's number, else null.
// Whether a name is a used built-in the analysis resolved to one of STANDARD's functions, its
// handler and whether the machine computes it inline.
const pdt_standard_name &standard_name(gen_t *g, uint32_t name)
{
    const auto known = g->standard_names.find(name);
    if (known != g->standard_names.end())
        return known->second;
    pdt_standard_name facts;
    // GREATEST and LEAST keep their plain name: the analysis checks their actuals itself.
    const uint32_t k = kind(g, name);
    if (k == DI_U_BLT || k == D_USED_B || k == DI_U_NAM) {
        const uint32_t chosen = at(g, name, S_DEFN);
        pl_library_unit *u = chosen ? pk_unit_of_node(g->ectx, chosen) : nullptr;
        facts.standard = u && u->name && std::strcmp(u->name, "STANDARD") == 0;
    }
    if (facts.standard) {
        const std::string n = key(g, name);
        facts.routine = pes_standard_routine_named(n.c_str(), &facts.number);
        // The built-ins the machine computes with instructions of their own rather than a C
        // handler.
        facts.computed_inline = n == "SQLCODE" || n == "SQLERRM" || n == "GREATEST" || n == "LEAST" ||
                                n == "ADD_MONTHS" || n == "LAST_DAY" || n == "MONTHS_BETWEEN" || n == "NEXT_DAY" ||
                                n == "CONCAT" || n == "NVL" || n == "ABS";
    }
    return g->standard_names.emplace(name, facts).first->second;
}

bool standard_builtin(gen_t *g, uint32_t name)
{
    return standard_name(g, name).standard;
}

const pes_standard_routine *standard_routine(gen_t *g, uint32_t name, uint16_t *number)
{
    const pdt_standard_name &facts = standard_name(g, name);
    if (facts.routine && number)
        *number = facts.number;
    return facts.routine;
}

bool inline_builtin(gen_t *g, uint32_t name)
{
    return standard_name(g, name).computed_inline;
}

// A call's actuals by formal, as the analysis normalised them (named actuals in their formal's
// place, defaults where an actual is omitted, 0 where neither is), else as written.
std::vector<uint32_t> normal_arguments(gen_t *g, uint32_t call)
{
    if (const uint32_t normal = at(g, call, S_NORMARGLIST))
        return elements(g, normal, AS_LIST);
    return elements(g, call, AS_P_ASS);
}

// The index-table variable a name denotes, or null: one of the unit, or of a package
// specification the unit reaches (its body's among them), whose state is bound before the
// element or method that follows uses it, or a record's index-table field.
item *table_named(gen_t *g, uint32_t name)
{
    binding *b = kind(g, name) == DI_U_NAM ? lookup(g, key(g, name)) : nullptr;
    if (b && b->it)
        return b->it->type == ty::table ? b->it : nullptr;
    if (record_value *r = kind(g, name) == D_S_ED ? record_named(g, at(g, name, A_NAME)) : nullptr) {
        const std::string field = key(g, at(g, name, A_D_CHAR));
        for (size_t i = 0; i < r->fields.size(); ++i)
            if (r->type->fields[i].name == field)
                return r->fields[i]->type == ty::table ? r->fields[i] : nullptr;
        return nullptr;
    }
    item *x = external_variable(g, name);
    if (!x || x->type != ty::table)
        return nullptr;
    emit(g, PMC_INSTS, {num(x->dependency)});
    return x;
}

// A method selected from an index table (v.COUNT, v.EXISTS(k), v.DELETE): its selection.
uint32_t table_method_of(gen_t *g, uint32_t node)
{
    const uint32_t k = kind(g, node);
    const uint32_t selected = k == D_S_ED ? node : k == D_F_CALL || k == D_APPLY || k == D_P_CALL ? at(g, node, A_NAME) : 0;
    return kind(g, selected) == D_S_ED && table_named(g, at(g, selected, A_NAME)) ? selected : 0;
}

ty table_method_type(gen_t *g, uint32_t selected)
{
    return key(g, at(g, selected, A_D_CHAR)) == "EXISTS" ? ty::boolean : ty::integer;
}

item *table_method(gen_t *g, uint32_t call, uint32_t selected, bool procedure);
item *table_element(gen_t *g, uint32_t indexed, bool write);
item *call_standard(gen_t *g, uint32_t call, uint32_t name, const char *routine = nullptr);

// STANDARD's functions that only the database answers: USER, UID and USERENV(parameter), each
// asked by a query of SYS.DUAL.
enum class database_asks { none, user, uid, userenv };
database_asks database_function(gen_t *g, uint32_t call)
{
    const uint32_t name = at(g, call, A_NAME);
    if (!name)
        return database_asks::none;
    const std::string k = key(g, name);
    const size_t actuals = elements(g, call, AS_P_ASS).size();
    const database_asks asks = k == "USER" && actuals == 0      ? database_asks::user
                               : k == "UID" && actuals == 0     ? database_asks::uid
                               : k == "USERENV" && actuals == 1 ? database_asks::userenv
                                                                : database_asks::none;
    const uint32_t definition = asks != database_asks::none && holds(g, name, S_DEFN) ? at(g, name, S_DEFN) : 0;
    const pl_library_unit *unit = definition ? pk_unit_of_node(g->ectx, definition) : nullptr;
    return unit && unit->name && std::strcmp(unit->name, "STANDARD") == 0 ? asks : database_asks::none;
}
ty database_function_type(database_asks asks)
{
    return asks == database_asks::uid ? ty::number : ty::character;
}
item *database_function_value(gen_t *g, uint32_t call, database_asks asks);
item *database_value(gen_t *g, const char *sql, ty type = ty::character);
void select_one_row(gen_t *g, item *text, const std::vector<item *> &bind_values, const std::vector<item *> &targets);
item *gen_inline_builtin(gen_t *g, uint32_t call, uint32_t name);
ty expr_type(gen_t *g, uint32_t node);
item *pdt_gen_expr(gen_t *g, uint32_t node, ty want);
item *pdt_gen_value(gen_t *g, uint32_t node, ty want);
item *text_result(gen_t *g, uint32_t max_length);
operand slot_of(item *it);

// TO_CHAR, TRUNC and ROUND of a date, and TO_CHAR of a number without a format, are
// instructions of the machine rather than STANDARD's routines: the result's type.
ty date_builtin_type(gen_t *g, uint32_t call)
{
    const uint32_t name = at(g, call, A_NAME);
    if (!standard_builtin(g, name))
        return ty::none;
    const std::string k = key(g, name);
    const std::vector<uint32_t> args = elements(g, call, AS_P_ASS);
    if (args.empty() || args.size() > 2 || kind(g, args[0]) == D_ASSOC || (args.size() == 2 && kind(g, args[1]) == D_ASSOC))
        return ty::none;
    const ty first = expr_type(g, args[0]);
    if (k == "TO_CHAR" && (first == ty::date || (args.size() == 1 && (first == ty::number || first == ty::integer))))
        return ty::character;
    if ((k == "TRUNC" || k == "ROUND") && first == ty::date)
        return ty::date;
    // A text's number or date without a format is the text's implicit conversion.
    if (args.size() == 1 && first == ty::character && (k == "TO_NUMBER" || k == "TO_DATE"))
        return k == "TO_NUMBER" ? ty::number : ty::date;
    return ty::none;
}

item *gen_date_builtin(gen_t *g, uint32_t call)
{
    const std::string k = key(g, at(g, call, A_NAME));
    const std::vector<uint32_t> args = elements(g, call, AS_P_ASS);
    const ty first = expr_type(g, args[0]);
    if (k == "TO_NUMBER" || k == "TO_DATE")
        return pdt_gen_value(g, args[0], k == "TO_NUMBER" ? ty::number : ty::date);
    item *a = pdt_gen_value(g, args[0], first == ty::integer ? ty::number : first);
    item *format = args.size() == 2 ? pdt_gen_value(g, args[1], ty::character) : nullptr;
    if (k == "TO_CHAR") {
        item *t = text_result(g, 255);
        if (first != ty::date)
            pdt_gen_unary(g, 212, t, a);
        else if (format)
            pdt_gen_binary(g, 1219, t, a, format);
        else
            pdt_gen_unary(g, 1223, t, a);
        return t;
    }
    item *r = temp(g, ty::date);
    const bool round = k == "ROUND";
    if (format)
        pdt_gen_binary(g, round ? 1222 : 1221, r, a, format);
    else
        pdt_gen_unary(g, round ? 1217 : 1220, r, a);
    return r;
}
ty inline_builtin_type(gen_t *g, uint32_t call, uint32_t name);

// A built-in named without actuals (SQLCODE).
ty expr_type_of_builtin(gen_t *g, uint32_t name)
{
    if (inline_builtin(g, name))
        return inline_builtin_type(g, name, name);
    if (const pes_standard_routine *r = standard_routine(g, name, nullptr))
        return kind_type(r->result);
    fail(g, EXPRESSION_KIND, name);
}

ty expr_type_of(gen_t *g, uint32_t node);

// A node's type is asked for by each expression above it: it is worked out once.
ty expr_type(gen_t *g, uint32_t node)
{
    const auto known = g->expression_types.find(node);
    if (known != g->expression_types.end())
        return known->second;
    const ty t = expr_type_of(g, node);
    g->expression_types.emplace(node, t);
    return t;
}

bool label_builtin(gen_t *g, uint32_t name);

ty expr_type_of(gen_t *g, uint32_t node)
{
    if ((kind(g, node) == D_APPLY || kind(g, node) == D_F_CALL) && label_builtin(g, at(g, node, A_NAME)))
        return ty::character;
    switch (kind(g, node)) {
    case D_NUMERI: {
        int32_t v;
        return whole_literal(numeral(g, node), &v) ? ty::integer : ty::number;
    }
    case D_STRING:
        return ty::character;
    case D_NULL_A:
        return ty::none;
    case DI_U_NAM: {
        const std::string k = key(g, node);
        if (k == "TRUE" || k == "FALSE")
            return ty::boolean;
        if (subprogram *f = function_named(g, node))
            return f->result->type;
        if (!lookup(g, k) && (inline_builtin(g, node) || standard_routine(g, node, nullptr)))
            return expr_type_of_builtin(g, node);
        return pdt_gen_name(g, node)->type;
    }
    case D_INDEXE: {
        item *t = table_named(g, at(g, node, A_NAME));
        if (!t)
            fail(g, EXPRESSION_KIND, node);
        return t->table->type;
    }
    case D_APPLY:
        if (const uint32_t m = table_method_of(g, node))
            return table_method_type(g, m);
        if (subprogram *f = function_named(g, at(g, node, A_NAME)))
            return f->result->type;
        if (const ty d = date_builtin_type(g, node); d != ty::none)
            return d;
        if (const pes_standard_routine *r = standard_routine(g, at(g, node, A_NAME), nullptr))
            return kind_type(r->result);
        if (inline_builtin(g, at(g, node, A_NAME)))
            return inline_builtin_type(g, node, at(g, node, A_NAME));
        fail(g, EXPRESSION_KIND, node);
    case DI_U_BLT:
        return expr_type_of_builtin(g, node);
    case Q_BIND: {
        if (host_table_of(g, node))
            return ty::table;
        if (g->host_cursors.count(bind_number(g, node)))
            return ty::cursor;
        // A text or a date when the host describes the bind as one, else a number.
        const uint32_t spec = phd_expr_predef_spec(g->ectx, node);
        if (spec && (spec == phd_predef_type_spec(g->ectx, 4) || spec == phd_predef_type_spec(g->ectx, 5)))
            return ty::character;
        return spec && spec == phd_predef_type_spec(g->ectx, 1) ? ty::date : ty::number;
    }
    case D_S_ED:
        if (const uint32_t m = table_method_of(g, node))
            return table_method_type(g, m);
        if (const ty t = element_field_type(g, node); t != ty::none)
            return t;
        return pdt_gen_name(g, node)->type;
    case D_ATTRIB:
        return key(g, at(g, node, A_ID)) == "ROWCOUNT" ? ty::integer : ty::boolean;
    case D_PARENT:
        return expr_type(g, at(g, node, A_EXP));
    case D_BINARY:
        return ty::boolean;
    case D_F_CALL: {
        if (const uint32_t m = table_method_of(g, node))
            return table_method_type(g, m);
        if (subprogram *f = function_named(g, at(g, node, A_NAME)))
            return f->result->type;
        if (const ty d = date_builtin_type(g, node); d != ty::none)
            return d;
        if (const pes_standard_routine *r = standard_routine(g, at(g, node, A_NAME), nullptr))
            return kind_type(r->result);
        if (inline_builtin(g, at(g, node, A_NAME)))
            return inline_builtin_type(g, node, at(g, node, A_NAME));
        if (const database_asks asks = database_function(g, node); asks != database_asks::none)
            return database_function_type(asks);
        const std::string op = operator_name(g, node);
        if (relational(op))
            return ty::boolean;
        if (op == "||")
            return ty::character;
        const std::vector<uint32_t> args = elements(g, node, AS_P_ASS);
        if (op == "/")
            return ty::number;
        // Each operand's type is asked for once: a chain of operators is a left-deep tree, and
        // asking twice per level would take time doubling with every operator.
        std::vector<ty> types;
        for (uint32_t a : args)
            types.push_back(expr_type(g, a));
        // A date plus or minus days is a date; the days between two dates a number.
        if ((op == "+" || op == "-") && types.size() == 2 && (types[0] == ty::date || types[1] == ty::date))
            return types[0] == ty::date && types[1] == ty::date ? ty::number : ty::date;
        // Integers stay integers; a text operand is read as a NUMBER, which it may not be whole.
        ty t = ty::integer;
        for (const ty at_ : types)
            if (at_ == ty::number || at_ == ty::none || at_ == ty::character)
                t = ty::number;
        return t;
    }
    default:
        fail(g, EXPRESSION_KIND, node);
    }
}

item *pdt_gen_expr(gen_t *g, uint32_t node, ty want);
item *pdt_gen_value(gen_t *g, uint32_t node, ty want);
item *cursor_attribute(gen_t *g, uint32_t node);
void gen_open(gen_t *g, uint32_t statement);
void gen_fetch(gen_t *g, uint32_t statement);
void gen_close(gen_t *g, uint32_t statement);
uint32_t label_block(gen_t *g, uint32_t label);
void pdt_resolve_jumps(gen_t *g);
void gen_case(gen_t *g, uint32_t s);
void declare_cursor(gen_t *g, uint32_t d);
explicit_cursor *pdt_external_cursor(gen_t *g, uint32_t d, uint32_t body);
void spec_cursor_state(gen_t *g, uint32_t d);
bool spec_cursor_declaration(gen_t *g, uint32_t d);
explicit_cursor *cursor_named(gen_t *g, uint32_t name);
void open_cursor(gen_t *g, explicit_cursor *x);
void cursor_arguments(gen_t *g, explicit_cursor *x, uint32_t call);
void pdt_gen_binds(gen_t *g, const operand &cursor, const std::vector<item *> &values);
item *pdt_cursor_context_sql(gen_t *g, uint32_t statement, uint32_t query, std::vector<item *> *binds,
                             std::vector<uint32_t> *into, uint32_t mode);
item *pdt_cursor_ptr_item(gen_t *g, home where, bool initialise);
// An element of an index table a row goes to: its record's "<INTO temp>", or its value's.
struct element_target {
    uint32_t name = 0;
    record_value *record = nullptr;
    item *value = nullptr;
};
item *pdt_cursor_base_item(gen_t *g, const item *context, home where);
void pdt_fetch_targets(gen_t *g, uint32_t name, std::vector<item *> &targets,
                       std::vector<element_target> &elements);
void pdt_store_into_elements(gen_t *g, const std::vector<element_target> &elements);
void pdt_mirror_items(gen_t *g, const std::vector<item *> &targets, std::vector<item *> &list, const item *owner);
item *pdt_row_define(gen_t *g, ty type, uint32_t max_length, int32_t precision, int32_t scale, const item *owner);
void pdt_gen_defines(gen_t *g, const operand &cursor, const std::vector<item *> &targets);
uint32_t sql_type_code(const item *it);
operand cursor_record_word(explicit_cursor *x);
operand cursor_word(item *v);
void give_back_host_cursors(gen_t *g);
item *pdt_gen_cursor_context(gen_t *g, uint32_t bind);
void define_row_identifier(gen_t *g, const operand &record, explicit_cursor *x);
void fetch_row(gen_t *g, const operand &record, explicit_cursor *x, const std::vector<item *> &targets, uint32_t none,
               item *variable = nullptr);
item *define_for(gen_t *g, item *target, std::vector<std::pair<item *, item *>> &fetched);
void take_fetched(gen_t *g, const std::vector<std::pair<item *, item *>> &fetched);
record_value *new_record(gen_t *g, const std::string &name, const record_type *type, home where);
record_value *loop_record(gen_t *g, uint32_t index, const record_type *row = nullptr);
const record_type *row_type(gen_t *g, uint32_t row, uint32_t node);

void pdt_start_block(gen_t *g, uint32_t block);
uint32_t pdt_new_block(gen_t *g);

// Moves a value into a target of its type, under the target's constraint: one assignment item.
void move(gen_t *g, item *source, item *target)
{
    if (target->type == ty::none)
        fail(g, TYPE_KIND, 0);
    if (source->where == home::host && source->type == ty::table) {
        if (target->type != ty::table)
            fail(g, TYPE_KIND, 0);
        check_host_table(g, source, target, 0);
    }
    cur(g).statements.push_back(pdt_new_assign(g, target, source));
}

item *convert(gen_t *g, item *v, ty want, uint32_t node);

} // namespace

// ---- Built-in operators: each built-in code (its class times 100 plus its number) is one
// machine instruction over operands of the predefined types its row names (1 a date, 2 a
// number, 3 an integer, 4 and 5 a text, 7 raw, 8 a label, 10 the integer subtype); a row
// marked `text` stores the address of the text it makes on the temporary stack.
namespace {

struct builtin_row {
    uint16_t code;
    uint8_t opcode;
    uint8_t first, second;
    bool text;
    bool reversed;                // the actuals in the opposite order
};

const builtin_row binary_builtins[] = {
    {107, PMC_CONC3, 4, 4, true, false},   {108, PMC_CVTCFD, 4, 4, false, false},
    {208, PMC_ADDN, 2, 2, false, false},   {209, PMC_SUBN, 2, 2, false, false},
    {210, PMC_MULN, 2, 2, false, false},   {211, PMC_DIVN, 2, 2, false, false},
    {212, PMC_CVTNFC, 2, 4, true, false},  {309, PMC_XORI, 3, 3, false, false},
    {313, PMC_ADDI, 3, 3, false, false},   {314, PMC_SUBI, 3, 3, false, false},
    {315, PMC_MULI, 3, 3, false, false},   {316, PMC_REMI, 3, 3, false, false},
    {317, PMC_MODI, 3, 3, false, false},   {318, PMC_EXPI, 3, 3, false, false},
    {408, 163, 4, 4, true, false},         {419, 164, 8, 5, true, false},
    {1207, PMC_ADDDN, 1, 2, false, false}, {1208, PMC_ADDDN, 1, 2, false, true},
    {1209, PMC_SUBDN, 1, 2, false, false}, {1210, PMC_SUBDN, 1, 2, false, true},
    // The days between two dates: both operands are dates.
    {1211, PMC_SUBDD, 1, 1, false, false}, {1213, PMC_ADDMDN, 1, 2, false, false},
    {1214, PMC_ADDMDN, 1, 2, false, true}, {1215, PMC_MBTD, 1, 1, false, false},
    {1216, PMC_NXTD, 1, 5, false, false},  {1219, PMC_CVTDFC, 1, 5, true, false},
    {1221, PMC_TRNDC, 1, 4, false, false}, {1222, PMC_RNDDC, 1, 4, false, false},
};

const builtin_row unary_builtins[] = {
    {109, PMC_CVTCN, 4, 0, false, false},  {110, PMC_CVTCD, 4, 0, false, false},
    {111, PMC_CVTCI, 4, 0, false, false},  {207, PMC_NEGN, 2, 0, false, false},
    {213, PMC_CVTNI, 2, 0, false, false},  {311, PMC_NEGI, 3, 0, false, false},
    {312, PMC_ABSI, 3, 0, false, false},   {319, PMC_CVTIN, 3, 0, false, false},
    {320, PMC_CVTIC, 3, 0, true, false},   {401, 161, 8, 0, true, false},
    {402, 162, 4, 0, true, false},         {1000, PMC_EXCOD, 0, 0, false, false},
    {1001, PMC_EXMSG, 2, 0, true, false},  {1212, PMC_LSTD, 1, 0, false, false},
    {1217, PMC_RNDD, 1, 0, false, false},  {1220, PMC_TRND, 1, 0, false, false},
    {1223, PMC_CVTDC, 1, 0, true, false},  {2301, PMC_CVTHR, 4, 0, true, false},
    {2302, PMC_CVTRH, 7, 0, true, false},  {9996, PMC_CVTIE, 0, 0, false, false},
    {9997, PMC_CVTEI, 0, 0, false, false}, {9998, PMC_CRWC, 0, 0, false, false},
    {9999, PMC_CSRWC, 0, 0, false, false},
};

template <size_t N> const builtin_row *builtin_of(const builtin_row (&rows)[N], uint16_t code)
{
    for (const builtin_row &r : rows)
        if (r.code == code)
            return &r;
    return nullptr;
}

// The value type of a predefined type's index.
ty predefined(uint16_t index)
{
    switch (index) {
    case 1: return ty::date;
    case 2: return ty::number;
    case 3: case 10: return ty::integer;
    case 4: case 5: return ty::character;
    default: return ty::none;
    }
}

// The type of a binary built-in's result.
ty binary_result(const builtin_row &b)
{
    if (b.text)
        return ty::character;
    if (b.code / 100 == 3)
        return ty::integer;
    if (b.code == 1211 || b.code == 1215 || b.code / 100 == 2)
        return ty::number;
    return ty::date;
}

} // namespace

void pdt_builtin_operand_types(pdt_generation_state *g, uint16_t code, uint16_t *first, uint16_t *second)
{
    *first = *second = 0;
    if (code == 1 || code == 1000 || (code >= 112 && code <= 120))
        return;
    const builtin_row *b = builtin_of(binary_builtins, code);
    if (!b)
        b = builtin_of(unary_builtins, code);
    if (!b)
        fail(g, BUILTIN_TYPES, 0);
    *first = b->first;
    *second = b->second;
}

void pdt_gen_unary(pdt_generation_state *g, uint16_t code, item *r, item *x)
{
    if (code == 212) {
        // A number's text without a format.
        emit(g, PMC_CVTNFC, {val(x), val(null_constant(g, ty::character)), slot_of(r)});
        return;
    }
    const builtin_row *u = builtin_of(unary_builtins, code);
    if (!u)
        fail(g, UNARY_BUILTIN, 0);
    std::vector<operand> ops;
    if (x)
        ops.push_back(val(x));
    ops.push_back(u->text ? slot_of(r) : val(r));
    emit(g, u->opcode, std::move(ops));
}

item *pdt_gen_binary(pdt_generation_state *g, uint16_t code, item *r, item *a, item *b)
{
    const builtin_row *row = builtin_of(binary_builtins, code);
    if (!row)
        fail(g, BUILTIN_CODE, 0);
    if (!r)
        r = row->text ? text_result(g, row->code == 107 ? a->max_length + b->max_length : 255)
                      : temp(g, binary_result(*row));
    emit(g, row->opcode, {val(a), val(b), row->text ? slot_of(r) : val(r)});
    return r;
}

item *pdt_gen_builtin(pdt_generation_state *g, uint32_t call, uint16_t code, item *r)
{
    const std::vector<uint32_t> args = elements(g, call, AS_P_ASS);
    if (code == 1 || code == 112 || code == 113)
        // The identity: the first actual's value, of the call's own type for a unary plus.
        return pdt_gen_value(g, args.at(0), code == 1 ? expr_type(g, call) : ty::none);
    uint16_t first = 0, second = 0;
    pdt_builtin_operand_types(g, code, &first, &second);
    if (const builtin_row *b = builtin_of(binary_builtins, code)) {
        if (args.size() != 2)
            fail(g, CALL_SHAPE, call);
        // The actuals in order, each of its operand's type; reversed, the second actual is
        // the first operand.
        const uint32_t x = b->reversed ? args[1] : args[0], y = b->reversed ? args[0] : args[1];
        item *a = pdt_gen_value(g, x, predefined(first));
        item *c = pdt_gen_value(g, y, predefined(second));
        return pdt_gen_binary(g, code, r, a, c);
    }
    if (!builtin_of(unary_builtins, code) || args.size() != 1)
        fail(g, BUILTIN_CODE, call);
    item *x = pdt_gen_value(g, args[0], predefined(first));
    if (!r)
        r = temp(g, predefined(first));
    pdt_gen_unary(g, code, r, x);
    return r;
}

item *pdt_gen_conversion_temp(pdt_generation_state *g, item *value, ty want, uint16_t code)
{
    // A text made from a value is as long as the longest text of its kind.
    item *r = want != ty::character ? temp(g, want)
                                    : text_result(g, code == 320 ? 11 : code == 212 ? 64 : 255);
    pdt_gen_unary(g, code, r, value);
    return r;
}

item *pdt_convert_fetched(pdt_generation_state *g, item *target, item *value)
{
    // A date fetched in the database's seven bytes is converted first.
    if (value->external)
        value = pdt_gen_conversion_temp(g, value, ty::date, 9997);
    return convert(g, value, target->type, 0);
}

void pdt_gen_drop_value(pdt_generation_state *g, item *v)
{
    if (v->type == ty::table)
        emit(g, PMC_DRPX, {val(v)});
}

void pdt_gen_drop_record(pdt_generation_state *g, const record_value *r)
{
    for (item *field : r->fields)
        pdt_gen_drop_value(g, field);
}

void pdt_gen_drop_temps(pdt_generation_state *g, std::vector<item *> &list)
{
    while (!list.empty()) {
        item *v = list.back();
        list.pop_back();
        pdt_gen_drop_value(g, v);
    }
}

void pdt_gen_bool_value(pdt_generation_state *g, item *r, uint32_t yes, uint32_t no, uint32_t null, uint32_t join)
{
    pdt_start_block(g, yes);
    move(g, int_constant(g, 1), r);
    emit(g, PMC_BRNCH, {to(join)});
    pdt_start_block(g, no);
    move(g, int_constant(g, 0), r);
    emit(g, PMC_BRNCH, {to(join)});
    pdt_start_block(g, null);
    move(g, null_constant(g, ty::integer), r);
    pdt_start_block(g, join);
}

namespace {

// The built-in code that converts a value of one type to another, 0 when none is needed, -1
// when there is none: integers widen to numbers and numbers round to integers; a number, an
// integer or a date becomes its text (a date in the default format), a text is read as a
// number, an integer or a date.
int32_t conversion_code(ty from, ty want)
{
    if (want == ty::none || from == want || (want == ty::integer && from == ty::boolean) ||
        (want == ty::boolean && from == ty::integer))
        return 0;
    switch (from) {
    case ty::integer:
        return want == ty::number ? 319 : want == ty::character ? 320 : -1;
    case ty::number:
        return want == ty::integer ? 213 : want == ty::character ? 212 : -1;
    case ty::date:
        return want == ty::character ? 1223 : -1;
    case ty::character:
        return want == ty::number ? 109 : want == ty::integer ? 111 : want == ty::date ? 110 : -1;
    default:
        return -1;
    }
}

item *convert(gen_t *g, item *v, ty want, uint32_t node)
{
    const int32_t code = conversion_code(v->type, want);
    if (code < 0)
        fail(g, TYPE_KIND, node);
    return code ? pdt_gen_conversion_temp(g, v, want, static_cast<uint16_t>(code)) : v;
}

item *gen_bool(gen_t *g, uint32_t node)
{
    item *t = temp(g, ty::boolean);
    const uint32_t yes = pdt_new_block(g), no = pdt_new_block(g), null = pdt_new_block(g), join = pdt_new_block(g);
    pdt_gen_cond(g, node, yes, no, null);
    pdt_gen_bool_value(g, t, yes, no, null, join);
    return t;
}

// The built-in code of an operator call: its class times 100 plus its number, chosen by the
// operator and its operands' types; 0 for an operator that is not translated.
uint16_t builtin_code(gen_t *g, uint32_t node, const std::string &op)
{
    const std::vector<uint32_t> args = elements(g, node, AS_P_ASS);
    const ty t = expr_type(g, node);
    if (op == "||")
        return args.size() == 2 ? 107 : 0;
    if (args.size() == 1)
        return op == "+" ? 1 : op == "-" ? (t == ty::integer ? 311 : 207) : 0;
    if (args.size() != 2)
        return 0;
    const ty at0 = expr_type(g, args[0]), at1 = expr_type(g, args[1]);
    if ((op == "+" || op == "-") && (at0 == ty::date || at1 == ty::date)) {
        if (at0 == ty::date && at1 == ty::date)
            return op == "-" ? 1211 : 0;
        if (at0 == ty::date)
            return op == "+" ? 1207 : 1209;
        return op == "+" ? 1208 : 0;
    }
    if (op == "MOD")
        return 316;
    const bool integer = t == ty::integer;
    if (op == "+")
        return integer ? 313 : 208;
    if (op == "-")
        return integer ? 314 : 209;
    if (op == "*")
        return integer ? 315 : 210;
    if (op == "/")
        return 211;
    return 0;
}

item *gen_arith(gen_t *g, uint32_t node, const std::string &op)
{
    // A number raised to a power is STANDARD's POWER.
    if (op == "**" && elements(g, node, AS_P_ASS).size() == 2)
        return call_standard(g, node, at(g, node, A_NAME), "POWER");
    const uint16_t code = builtin_code(g, node, op);
    if (!code)
        fail(g, EXPRESSION_KIND, node);
    item *r = pdt_gen_builtin(g, node, code, nullptr);
    // MOD is worked out on integers.
    return code == 316 ? convert(g, r, expr_type(g, node), node) : r;
}

item *gen_label_bound(gen_t *g, uint32_t call, uint32_t name);

// A literal's constant: a whole number that fits 32 bits an integer, another a number, a
// string its text (the tree keeps it as the source wrote it, its quotes doubled).
item *pdt_gen_literal(gen_t *g, uint32_t node)
{
    if (kind(g, node) == D_NUMERI) {
        const std::string t = numeral(g, node);
        int32_t n;
        return whole_literal(t, &n) ? int_constant(g, n) : number_constant(g, t, node);
    }
    std::string value = text(g, node);
    for (size_t at = value.find("''"); at != std::string::npos; at = value.find("''", at + 1))
        value.erase(at, 1);
    return char_constant(g, value);
}

item *pdt_gen_expr_ex(gen_t *g, uint32_t node, ty want, const record_value *enclosing);

item *pdt_gen_expr(gen_t *g, uint32_t node, ty want)
{
    return pdt_gen_expr_ex(g, node, want, nullptr);
}

// An expression's value; with an enclosing record, a name is that record's field (the
// selector of a field of an element, generated over the element's record).
item *pdt_gen_expr_ex(gen_t *g, uint32_t node, ty want, const record_value *enclosing)
{
    if (enclosing) {
        if (kind(g, node) != DI_U_NAM)
            fail(g, EXPRESSION_KIND, node);
        return pdt_gen_name_ex(g, node, enclosing);
    }
    item *v = nullptr;
    if ((kind(g, node) == D_APPLY || kind(g, node) == D_F_CALL) && label_builtin(g, at(g, node, A_NAME)))
        return gen_label_bound(g, node, at(g, node, A_NAME));
    switch (kind(g, node)) {
    case D_NUMERI:
    case D_STRING:
        v = pdt_gen_literal(g, node);
        break;
    case D_NULL_A:
        return null_constant(g, want == ty::none ? ty::integer : want);
    case D_S_ED: {
        const uint32_t prefix = at(g, node, A_NAME);
        const uint32_t pk = kind(g, prefix);
        item *table = pk == D_INDEXE || pk == D_APPLY ? table_named(g, at(g, prefix, A_NAME)) : nullptr;
        if (const uint32_t m = table_method_of(g, node))
            v = table_method(g, node, m, false);
        else if (subprogram *f = function_named(g, node))
            v = call_subprogram(g, node, f, {});
        else if (table && table->table->record)
            // A field of an element: the element taken out once, the field read from it.
            v = pdt_gen_expr_ex(g, at(g, node, A_D_CHAR), want, element_record(g, prefix));
        else
            v = pdt_gen_name(g, node);
        break;
    }
    case D_INDEXE: {
        // The element's value, taken out of the table.
        item *e = table_element(g, node, false);
        v = temp_like(g, *e);
        move(g, e, v);
        break;
    }
    case D_ATTRIB:
        v = cursor_attribute(g, node);
        break;
    case D_PARENT:
        return pdt_gen_value(g, at(g, node, A_EXP), want);
    case DI_U_NAM: {
        const std::string k = key(g, node);
        if (k == "TRUE" || k == "FALSE")
            v = int_constant(g, k == "TRUE");
        else if (subprogram *f = function_named(g, node))
            v = call_subprogram(g, node, f, normal_arguments(g, node));
        else if (!lookup(g, k) && inline_builtin(g, node))
            v = gen_inline_builtin(g, node, node);
        else if (!lookup(g, k) && standard_routine(g, node, nullptr))
            v = call_standard(g, node, node);
        else
            v = pdt_gen_name(g, node);
        break;
    }
    case D_APPLY: {
        if (kind(g, at(g, node, A_NAME)) == Q_LINK) {
            v = remote_call(g, node, at(g, node, A_NAME), false);
            break;
        }
        subprogram *f = function_named(g, at(g, node, A_NAME));
        if (const uint32_t m = table_method_of(g, node))
            v = table_method(g, node, m, false);
        else if (f)
            v = call_subprogram(g, node, f, normal_arguments(g, node));
        else if (date_builtin_type(g, node) != ty::none)
            v = gen_date_builtin(g, node);
        else if (standard_routine(g, at(g, node, A_NAME), nullptr))
            v = call_standard(g, node, at(g, node, A_NAME));
        else if (inline_builtin(g, at(g, node, A_NAME)))
            v = gen_inline_builtin(g, node, at(g, node, A_NAME));
        else
            fail(g, EXPRESSION_KIND, node);
        break;
    }
    case DI_U_BLT:
        if (inline_builtin(g, node))
            v = gen_inline_builtin(g, node, node);
        else if (standard_routine(g, node, nullptr))
            v = call_standard(g, node, node);
        else
            fail(g, EXPRESSION_KIND, node);
        break;
    case Q_BIND: {
        // A host array is read whole into the table it is assigned to.
        if (host_table_of(g, node)) {
            v = host_table_item(g, node);
            break;
        }
        if (g->host_cursors.count(bind_number(g, node))) {
            v = pdt_gen_cursor_context(g, node);
            break;
        }
        // Read as the text (up to 2000 bytes, the longest a VARCHAR2 column holds) or the date
        // the host describes it as, else as a number.
        const ty described = expr_type(g, node);
        const ty t = described == ty::character || described == ty::date ? described : ty::number;
        item *value = temp(g, t, t == ty::character ? 2000 : 0);
        cur(g).statements.push_back(pdt_new_assign(g, value, pdt_bind_item(g, node, t)));
        v = value;
        break;
    }
    case D_BINARY:
    case D_MEMBER:
        v = gen_bool(g, node);
        break;
    case D_F_CALL: {
        if (const uint32_t m = table_method_of(g, node)) {
            v = table_method(g, node, m, false);
            break;
        }
        if (kind(g, at(g, node, A_NAME)) == Q_LINK) {
            v = remote_call(g, node, at(g, node, A_NAME), false);
            break;
        }
        if (subprogram *f = function_named(g, at(g, node, A_NAME))) {
            v = call_subprogram(g, node, f, normal_arguments(g, node));
            break;
        }
        if (date_builtin_type(g, node) != ty::none) {
            v = gen_date_builtin(g, node);
            break;
        }
        if (standard_routine(g, at(g, node, A_NAME), nullptr)) {
            v = call_standard(g, node, at(g, node, A_NAME));
            break;
        }
        if (inline_builtin(g, at(g, node, A_NAME))) {
            v = gen_inline_builtin(g, node, at(g, node, A_NAME));
            break;
        }
        if (const database_asks asks = database_function(g, node); asks != database_asks::none) {
            v = database_function_value(g, node, asks);
            break;
        }
        const std::string op = operator_name(g, node);
        v = relational(op) ? gen_bool(g, node) : gen_arith(g, node, op);
        break;
    }
    default:
        fail(g, EXPRESSION_KIND, node);
    }
    return v;
}

// An expression's value as the type wanted: converted when it is of another.
item *pdt_gen_value(gen_t *g, uint32_t node, ty want)
{
    return convert(g, pdt_gen_expr(g, node, want), want, node);
}

// ---- Declarations.

void declare(gen_t *g, const std::string &name, binding b)
{
    g->scopes.back()[name] = b;
}

// The identifier that first declares a subprogram: its specification's when it has one.
uint32_t first_declaration(gen_t *g, uint32_t id)
{
    const uint32_t first = holds(g, id, S_FIRST) ? at(g, id, S_FIRST) : 0;
    return first ? first : id;
}

// The unit's own subprogram a simple name calls: the one the analysis chose among the
// overloads of its name, else the one its name binds.
subprogram *local_subprogram(gen_t *g, uint32_t name)
{
    // An operator the analysis resolved to a block's own function is a call of it; one it
    // resolved to STANDARD's is none, whatever the block declares by its symbol.
    const bool op = kind(g, name) == D_USED_O;
    binding *b = kind(g, name) == DI_U_NAM || op ? lookup(g, key(g, name)) : nullptr;
    if (!b || !b->sub)
        return nullptr;
    const uint32_t defn = holds(g, name, S_DEFN) ? at(g, name, S_DEFN) : 0;
    if (defn) {
        const auto found = g->subprogram_by_id.find(first_declaration(g, defn));
        if (found != g->subprogram_by_id.end())
            return found->second;
    }
    return op ? nullptr : b->sub;
}

// The bytes of an index table's element: its cell, or a record's cells one after another.
uint32_t element_size(const table_type *tt)
{
    if (!tt->record)
        return cell_size(tt->type, tt->max_length);
    uint32_t size = 0;
    for (const record_field &f : tt->record->fields)
        size += (cell_size(f.type, f.max_length) + 3) & ~3u;
    return size;
}

// A scalar's external type code and its extra word, as an entry type signature holds them.
std::pair<uint32_t, uint32_t> signature_type(ty type, uint32_t max_length, bool padded)
{
    switch (type) {
    case ty::integer: case ty::boolean: return {3, 0};
    case ty::number: return {2, 0};
    case ty::date: return {12, 0};
    case ty::character: return {padded ? 96u : 1u, max_length};
    default: return {0, 0};
    }
}

// An index table's entry type signature: the magic, the check word over what follows, the
// record's field count, the element's type code and extra, then per record field its type
// code, extra and offset in the element. Tables of one element type share one constant.
item *entry_type_signature(gen_t *g, const table_type *tt)
{
    std::vector<uint8_t> body;
    const uint32_t fields = tt->record ? static_cast<uint32_t>(tt->record->fields.size()) : 0;
    const auto element = tt->record ? std::make_pair(250u, element_size(tt))
                                    : signature_type(tt->type, tt->max_length, tt->padded);
    put_le(body, fields, 4);
    put_le(body, element.first, 4);
    put_le(body, element.second, 4);
    put_le(body, 0, 4);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < fields; ++i) {
        const record_field &f = tt->record->fields[i];
        const auto code = signature_type(f.type, f.max_length, f.padded);
        put_le(body, code.first, 4);
        put_le(body, code.second, 4);
        put_le(body, offset, 4);
        offset += (cell_size(f.type, f.max_length) + 3) & ~3u;
    }
    uint32_t check = 97169;
    for (uint8_t b : body)
        check = (check ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)))) * 17u;
    std::vector<uint8_t> bytes;
    put_le(bytes, PDT_ENTRY_SIGNATURE_MAGIC, 4);
    put_le(bytes, check, 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    std::string key = "sig";
    for (uint8_t b : bytes)
        key += static_cast<char>(b);
    return constant(g, key, ty::none, bytes);
}

void initialise(gen_t *g, item *it)
{
    if (it->type == ty::table) {
        // An empty table of elements of its type, described by its entry type signature.
        const uint32_t size = element_size(it->table);
        emit(g, PMC_CRTX, {val(it), val(int_constant(g, static_cast<int32_t>(size))),
                           val(entry_type_signature(g, it->table)), val(it)});
        return;
    }
    move(g, null_constant(g, it->type == ty::boolean || it->type == ty::cursor ? ty::integer : it->type), it);
}

// A record of the type: an item per field, named by the record and the field.
record_value *new_record(gen_t *g, const std::string &name, const record_type *type, home where)
{
    g->records.push_back(std::make_unique<record_value>());
    record_value *r = g->records.back().get();
    r->type = type;
    for (const record_field &f : type->fields) {
        item *it = new_item(g, name + "." + f.name, f.type, where, f.max_length);
        it->precision = f.precision;
        it->scale = f.scale;
        it->padded = f.padded;
        it->table = f.table;
        r->fields.push_back(it);
    }
    return r;
}

// The type of a select-list item of a query's row: a column's own type, as its table declares
// it, or the predefined type of an expression's value. With flag 4 a text without a maximum
// of its own (an expression's) takes the default 2000 bytes.
type_info pdt_type_node_ex(gen_t *g, uint32_t type, uint32_t node, uint32_t flags)
{
    type_info t;
    switch (kind(g, type)) {
    case Q_NUMBER:
        t.type = ty::number;
        return t;
    case Q_DATE:
        t.type = ty::date;
        return t;
    case Q_CHAR:
    case Q_VARCHA:
        t.type = ty::character;
        if (!(flags & 4))
            fail(g, TYPE_KIND, node);
        t.max_length = 2000;
        return t;
    case D_CONSTR:
        return pdt_gen_type_item(g, type);
    default:
        fail(g, TYPE_KIND, node);
    }
}

// A cursor FOR loop's index: a record of the row, a field per select-list item named and typed
// by the item. A text column has no maximum of its own: its field holds up to 2000 bytes.
const record_type *row_type(gen_t *g, uint32_t row, uint32_t node)
{
    if (kind(g, row) != D_RECORD)
        fail(g, TYPE_KIND, node);
    g->record_types.push_back(std::make_unique<record_type>());
    record_type *type = g->record_types.back().get();
    type->name = "<row>";
    for (uint32_t declaration : elements(g, row, AS_LIST))
        for (uint32_t field : elements(g, at(g, declaration, AS_ID), AS_LIST)) {
            const type_info t = pdt_type_node_ex(g, at(g, field, S_OBJ_TY), field, 4);
            if (t.record || t.table || t.type == ty::cursor)
                fail(g, TYPE_KIND, field);
            type->fields.push_back(typed_field(key(g, field), t));
        }
    return type;
}

record_value *loop_record(gen_t *g, uint32_t index, const record_type *row)
{
    // Over another unit's cursor declared without its query, the row its return type gives.
    const record_type *type =
        row && kind(g, at(g, index, S_OBJ_TY)) != D_RECORD ? row : row_type(g, at(g, index, S_OBJ_TY), index);
    record_value *r = new_record(g, key(g, index), type, home::local);
    binding b;
    b.rec = r;
    declare(g, key(g, index), b);
    return r;
}

// A whole record assigned to another of its type, field by field.
void assign_record(gen_t *g, uint32_t source, record_value *target)
{
    record_value *from = record_named(g, source);
    // A call of the unit's function that returns a record.
    if (!from && (kind(g, source) == D_F_CALL || kind(g, source) == D_APPLY || kind(g, source) == DI_U_NAM)) {
        const uint32_t name = kind(g, source) == DI_U_NAM ? source : at(g, source, A_NAME);
        subprogram *sub = kind(g, name) == D_S_ED ? external_subprogram(g, name) : local_subprogram(g, name);
        if (sub && sub->result_record)
            call_subprogram(g, source, sub, source == name ? std::vector<uint32_t>{} : normal_arguments(g, source), &from);
    }
    if (!from || from->fields.size() != target->fields.size())
        fail(g, TYPE_KIND, source);
    std::vector<item *> values;
    for (size_t i = 0; i < from->fields.size(); ++i) {
        if (target->fields[i]->type == ty::none)
            fail(g, TYPE_KIND, source);
        values.push_back(convert(g, from->fields[i], target->fields[i]->type, source));
    }
    cur(g).statements.push_back(pdt_new_assign(g, target, values));
}

void pdt_gen_subprogram(gen_t *g, uint32_t body);

// PRAGMA EXCEPTION_INIT (name, number): the exception's name and error number, an error of
// 100 being the machine's 1403.
template <class Bind>
void exception_init(gen_t *g, uint32_t pragma, Bind &&bind)
{
    if (key(g, at(g, pragma, A_ID)) != "EXCEPTION_INIT")
        return;
    const std::vector<uint32_t> args = elements(g, pragma, AS_P_ASS);
    if (args.size() != 2)
        fail(g, STATEMENT_KIND, pragma);
    uint32_t number = args[1];
    bool negative = false;
    if (kind(g, number) == D_F_CALL && operator_name(g, number) == "-") {
        negative = true;
        number = elements(g, number, AS_P_ASS).at(0);
    }
    std::string digits = numeral(g, number);
    if (!digits.empty() && digits[0] == '-') {
        negative = true;
        digits = digits.substr(1);
    }
    int32_t n;
    if (!whole_literal(digits, &n))
        fail(g, STATEMENT_KIND, pragma);
    bind(key(g, args[0]), n == 100 && !negative ? 1403 : n);
}

// STANDARD's exceptions by name, read once from its tree.
void load_standard_exceptions(gen_t *g)
{
    if (!g->standard_exceptions.empty())
        return;
    g->standard_exceptions[""] = 0;
    pl_library_unit *standard = nullptr;
    uint32_t a = 0, b = 0;
    if (!pk_find_standard(g->ectx, &standard, &a, &b) || !standard)
        return;
    const uint32_t root = pl_udp(g->ectx, standard);
    const uint32_t spec = at(g, at(g, root, A_UNIT_B), A_PACKAG);
    for (uint32_t d : elements(g, spec, AS_DECL1))
        if (kind(g, d) == D_PRAGMA)
            exception_init(g, d, [&](const std::string &name, int32_t error) { g->standard_exceptions[name] = error; });
}

// The choice an exception name stands for: an error number, or this unit's exception.
uint32_t package_spec_of(gen_t *g, pl_library_unit *unit);

// An exception that a name denotes when the analysis resolved it to a declaration of another
// unit's package specification (not STANDARD's): that unit as the dependency to match or raise
// it by, its number there (the specification's exceptions numbered from 3 in order) and the
// error number the specification's EXCEPTION_INIT gives it. False for anything else.
bool external_exception(gen_t *g, uint32_t name, uint16_t *unit, uint16_t *id, int32_t *error)
{
    const uint32_t used = kind(g, name) == D_S_ED ? at(g, name, A_D_CHAR) : kind(g, name) == DI_U_NAM ? name : 0;
    const uint32_t defn = at(g, used, S_DEFN);
    if (kind(g, defn) != DI_EXCEP || (defn >> 16) == g->unit_slot || (defn >> 16) == g->ectx->base_unit_slot)
        return false;
    const uint32_t package_spec = package_spec_of(g, pk_unit_of_node(g->ectx, defn));
    if (!package_spec)
        return false;
    uint16_t number = 3;
    bool found = false;
    *error = 0;
    for (uint32_t d : elements(g, at(g, package_spec, AS_DECL1), AS_LIST)) {
        if (kind(g, d) == D_EXCEPT)
            for (uint32_t e : elements(g, d, AS_ID)) {
                if (e == defn) {
                    found = true;
                    *id = number;
                }
                ++number;
            }
        if (kind(g, d) == D_PRAGMA)
            exception_init(g, d, [&](const std::string &bound, int32_t n) {
                if (bound == key(g, defn))
                    *error = n;
            });
    }
    const int32_t dependency = pk_dep_index(g->ectx, g->ectx->unit, static_cast<uint16_t>(defn >> 16)) + 1;
    if (!found || dependency >= PMC_DEPENDENCY_WORDS)
        fail(g, UNKNOWN_NAME, name);
    *unit = static_cast<uint16_t>(dependency);
    return true;
}

handler pdt_gen_exception_ref(gen_t *g, uint32_t name)
{
    handler h;
    // No name: an empty choice, which raises the exception being handled again.
    if (!name)
        return h;
    int32_t error = 0;
    binding *b = kind(g, name) == DI_U_NAM ? lookup(g, key(g, name)) : nullptr;
    uint16_t unit = 0, id = 0;
    if (external_exception(g, name, &unit, &id, &error)) {
        h.unit = unit;
        h.exception = id;
    } else if (b && b->is_exception) {
        error = b->error;
        h.exception = b->exception;
    } else {
        load_standard_exceptions(g);
        auto found = g->standard_exceptions.find(key(g, name));
        if (kind(g, name) != DI_U_NAM || found == g->standard_exceptions.end() || found->first.empty())
            fail(g, UNKNOWN_NAME, name);
        error = found->second;
    }
    if (error) {
        // A number beyond 16 bits is written as 665 with its halves.
        const uint32_t e = static_cast<uint32_t>(error);
        h.number = e;
        h.error = static_cast<uint16_t>(e > 65534 ? 665 : e);
        h.unit = static_cast<uint16_t>(e > 65534 ? e >> 16 : 0);
        h.exception = static_cast<uint16_t>(e > 65534 ? e & 0xffff : 0);
    }
    return h;
}

// The index tables among a record's fields, each made empty.
void pdt_init_record_tables(gen_t *g, const record_value *r)
{
    for (item *field : r->fields)
        if (field->type == ty::table)
            initialise(g, field);
}

// A declared object's initialisation: its initial value assigned (an index table made empty
// first), else its default: null, an empty index table, a record's fields each to its own
// default or null.
void pdt_gen_object_init(gen_t *g, uint32_t d, item *it)
{
    const uint32_t value = at(g, d, A_OBJECT);
    if (!value) {
        initialise(g, it);
        return;
    }
    if (it->type == ty::table)
        initialise(g, it);
    move(g, pdt_gen_value(g, value, it->type), it);
}

void pdt_gen_object_init(gen_t *g, uint32_t d, record_value *r)
{
    const uint32_t value = at(g, d, A_OBJECT);
    pdt_init_record_tables(g, r);
    if (value) {
        assign_record(g, value, r);
        return;
    }
    for (size_t i = 0; i < r->fields.size(); ++i) {
        if (const uint32_t dflt = r->type->fields[i].default_value)
            move(g, pdt_gen_value(g, dflt, r->fields[i]->type), r->fields[i]);
        else if (r->fields[i]->type != ty::table)
            initialise(g, r->fields[i]);
    }
}

// One declaration of a declarative part; a subprogram body is declared now and generated with
// the others once the whole part is declared.
void pdt_gen_declaration(gen_t *g, uint32_t d, std::vector<uint32_t> &bodies)
{
    const uint32_t k = kind(g, d);
    if (k == Q_C_BODY) {
        // The body of a cursor its package specification declares: the specification's cursor.
        if (g->package_level && g->body_spec)
            for (uint32_t e : elements(g, at(g, g->body_spec, AS_DECL1), AS_LIST))
                if (kind(g, e) == Q_C_DECL && key(g, at(g, e, A_D_)) == key(g, at(g, d, A_D_))) {
                    binding b;
                    b.cursor = pdt_external_cursor(g, e, d);
                    declare(g, key(g, at(g, d, A_D_)), b);
                    return;
                }
        declare_cursor(g, d);
        return;
    }
    if (k == D_TYPE && kind(g, at(g, d, A_TYPE_S)) == D_RECORD) {
        g->record_types.push_back(std::make_unique<record_type>());
        record_type *r = g->record_types.back().get();
        r->name = key(g, at(g, d, A_ID));
        for (uint32_t component : elements(g, at(g, d, A_TYPE_S), AS_LIST)) {
            const type_info t = pdt_gen_type_item(g, at(g, component, A_TYPE_S));
            if (t.type == ty::cursor)
                fail(g, TYPE_KIND, component);
            if (t.record) {
                // A record field is its record's fields, in order, under its name.
                for (uint32_t id : elements(g, component, AS_ID)) {
                    const std::string name = key(g, id);
                    const size_t begin = r->fields.size();
                    for (const record_field &inner : t.record->fields) {
                        record_field f = inner;
                        f.name = name + "." + inner.name;
                        r->fields.push_back(f);
                    }
                    for (const record_type::part &inner : t.record->parts)
                        r->parts.push_back({name + "." + inner.name, begin + inner.begin, begin + inner.end, inner.type});
                    r->parts.push_back({name, begin, r->fields.size(), t.record});
                }
                continue;
            }
            for (uint32_t id : elements(g, component, AS_ID)) {
                record_field f = typed_field(key(g, id), t);
                f.not_null = t.not_null;
                f.table = t.table;
                f.default_value = at(g, component, A_OBJECT);
                r->fields.push_back(f);
            }
        }
        binding b;
        b.type = r;
        declare(g, r->name, b);
        return;
    }
    if (k == D_SUBTYP) {
        binding b;
        b.subtype = at(g, d, A_CONSTD);
        if (!b.subtype)
            fail(g, TYPE_KIND, d);
        declare(g, key(g, at(g, d, A_ID)), b);
        return;
    }
    if (k == D_TYPE && kind(g, at(g, d, A_TYPE_S)) == Q_CURSOR) {
        // A REF CURSOR type makes no code: its variables and parameters are cursor cells.
        binding b;
        b.is_cursor_type = true;
        declare(g, key(g, at(g, d, A_ID)), b);
        return;
    }
    if (k == D_TYPE && kind(g, at(g, d, A_TYPE_S)) == D_ARRAY) {
        const type_info e = pdt_gen_type_item(g, at(g, at(g, d, A_TYPE_S), A_NAME));
        if (!e.record && (e.table || e.type == ty::none || e.type == ty::cursor ||
                          (e.type == ty::character && !e.max_length)))
            fail(g, TYPE_KIND, d);
        g->table_types.push_back(std::make_unique<table_type>());
        table_type *tt = g->table_types.back().get();
        tt->name = key(g, at(g, d, A_ID));
        tt->type = e.record ? ty::none : e.type;
        tt->record = e.record;
        tt->max_length = e.max_length;
        tt->precision = e.precision;
        tt->scale = e.scale;
        tt->padded = e.padded;
        binding b;
        b.table = tt;
        declare(g, tt->name, b);
        return;
    }
    if (k == D_VAR || k == D_CONSTA) {
        const type_info t = pdt_gen_type_item(g, at(g, d, A_TYPE_S));
        // A package's own variables keep their values from call to call: they live in the
        // instantiation, not in a frame.
        const home where = g->package_level ? home::package : home::local;
        // A cursor variable's host cursor belongs to a frame; a package has none to give it.
        if (g->package_level && t.type == ty::cursor)
            fail(g, PACKAGE_CURSOR, d);
        if (t.record) {
            // A record is initialised field by field: each to its default, else to null.
            for (uint32_t id : elements(g, d, AS_ID)) {
                record_value *r = new_record(g, key(g, id), t.record, where);
                pdt_gen_object_init(g, d, r);
                for (size_t i = 0; i < r->fields.size(); ++i)
                    r->fields[i]->not_null = t.record->fields[i].not_null;
                binding b;
                b.rec = r;
                declare(g, key(g, id), b);
            }
            return;
        }
        for (uint32_t id : elements(g, d, AS_ID)) {
            item *it = new_item(g, key(g, id), t.type, where, t.max_length);
            it->precision = t.precision;
            it->scale = t.scale;
            it->table = t.table;
            it->ranged = t.ranged;
            it->low = t.low;
            it->high = t.high;
            pdt_gen_object_init(g, d, it);
            // Set after its value, which the analysis made sure of.
            it->not_null = t.not_null;
            it->padded = t.padded;
            binding b;
            b.it = it;
            declare(g, it->name, b);
        }
    } else if (k == D_EXCEPT) {
        for (uint32_t id : elements(g, d, AS_ID)) {
            binding b;
            b.is_exception = true;
            b.exception = g->next_exception++;
            declare(g, key(g, id), b);
        }
    } else if (k == D_PRAGMA) {
        exception_init(g, d, [&](const std::string &name, int32_t error) {
            binding *b = lookup(g, name);
            if (!b || !b->is_exception)
                fail(g, STATEMENT_KIND, d);
            b->error = error;
        });
    } else if (k == D_S_BODY) {
        bodies.push_back(d);
        // Declared before the bodies are generated, so that they may call each other.
        g->subprograms.push_back(std::make_unique<subprogram>());
        binding b;
        b.sub = g->subprograms.back().get();
        declare(g, key(g, at(g, d, A_D_)), b);
        g->subprogram_by_id[first_declaration(g, at(g, d, A_D_))] = b.sub;
    } else if (k == D_S_DECL || k == Q_C_DECL) {
        // A subprogram or cursor declared ahead of its body is declared by that body.
        return;
    } else {
        fail(g, STATEMENT_KIND, d);
    }
}

void gen_declarations(gen_t *g, const std::vector<uint32_t> &decls)
{
    std::vector<uint32_t> bodies;
    for (uint32_t d : decls)
        pdt_gen_declaration(g, d, bodies);
    for (uint32_t body : bodies)
        pdt_gen_subprogram(g, body);
}

frame &pdt_new_frame(gen_t *g, const std::string &name, int16_t depth)
{
    if (g->frames.size() >= 65535)
        fail(g, TOO_MANY_FRAMES, 0);
    g->frames.push_back(std::make_unique<frame>());
    frame &f = *g->frames.back();
    f.name = name;
    f.depth = depth;
    f.number = static_cast<uint32_t>(g->frames.size() - 1);
    f.entry_block = pdt_new_block(g);
    return f;
}

// Opens a frame's code: its entry block; the ENTER itself is made by the lowering, which
// knows the frame's size.
void open_frame(gen_t *g, uint32_t index)
{
    g->current = index;
    frame &f = cur(g);
    f.has_code = true;
    pdt_start_block(g, f.entry_block);
}

// A block: its declarations, then its statements under its handlers, each handler's code
// behind the statements and joining after them.
// One handler of a block: an exception-table entry per choice over the block's statements
// (from block `first` to block `end`), then its statements, which go on at `join`.
void pdt_gen_handler(gen_t *g, uint32_t h, uint32_t first, uint32_t end, uint32_t join)
{
    const bool outer = g->in_handler;
    const uint32_t code = pdt_new_block(g);
    for (uint32_t choice : elements(g, h, AS_CHOIC)) {
        handler entry;
        if (kind(g, choice) == D_OTHERS)
            entry.exception = 1;
        else
            entry = pdt_gen_exception_ref(g, choice);
        entry.first = first;
        entry.end = end;
        entry.code = code;
        cur(g).handlers.push_back(entry);
    }
    pdt_start_block(g, code);
    g->in_handler = true;
    ++g->handler_depth;
    pdt_gen_stmts(g, h);
    --g->handler_depth;
    g->in_handler = outer;
    // The exception is handled: SQLCODE and SQLERRM read nothing any more. A handler inside
    // another leaves the outer one's exception current, for the outer handler's RAISE.
    if (!outer)
        emit(g, PMC_CLREX, {});
    emit(g, PMC_BRNCH, {to(join)});
}

void pdt_gen_block_body(gen_t *g, uint32_t block)
{
    g->scopes.emplace_back();
    g->block_scopes[block] = g->scopes.size() - 1;
    const size_t declared = cur(g).items.size();
    gen_declarations(g, elements(g, block, AS_ITEM));
    // The block's own index tables, dropped when it ends (the frame's end drops those a jump
    // or an exception takes it past).
    std::vector<item *> tables;
    for (size_t i = declared; i < cur(g).items.size(); ++i)
        if (cur(g).items[i]->type == ty::table && !cur(g).items[i]->temporary)
            tables.push_back(cur(g).items[i]);
    const std::vector<uint32_t> handlers = elements(g, block, AS_ALTER);
    const uint32_t first = pdt_new_block(g), end = pdt_new_block(g), join = pdt_new_block(g);
    pdt_start_block(g, first);
    pdt_gen_stmts(g, block);
    pdt_start_block(g, end);
    if (!handlers.empty()) {
        emit(g, PMC_BRNCH, {to(join)});
        for (uint32_t h : handlers)
            pdt_gen_handler(g, h, first, end, join);
    }
    pdt_start_block(g, join);
    pdt_gen_drop_temps(g, tables);
    g->block_scopes.erase(block);
    g->scopes.pop_back();
}

// The formals of a subprogram's header as its parameters, each in its place of the argument
// block (a record formal a parameter per field) and declared in the current scope: the bytes
// they take, where a function's result follows.
// A parameter's mode (1 IN, 2 OUT, 3 IN OUT), a record's in each of its fields.
void pdt_set_item_mode(gen_t *, item *it, uint8_t mode)
{
    it->mode = mode;
}
void pdt_set_item_mode(gen_t *g, record_value *r, uint8_t mode)
{
    for (item *field : r->fields)
        pdt_set_item_mode(g, field, mode);
}

// A record formal or result of mode `mode`: a parameter per field, each in its place of the
// argument block from `offset` on, which it moves past them.
record_value *record_parameter(gen_t *g, const std::string &name, const record_type *type, uint8_t mode,
                               uint32_t &offset)
{
    record_value *r = new_record(g, name, type, home::parameter);
    pdt_set_item_mode(g, r, mode);
    for (item *it : r->fields) {
        it->offset = static_cast<int32_t>(offset);
        offset += (it->size + 3) & ~3u;
    }
    return r;
}

uint32_t pdt_gen_parameters(gen_t *g, uint32_t header, subprogram *sub, frame &f)
{
    uint32_t offset = 0;
    for (uint32_t p : elements(g, header, AS_P_)) {
        const uint32_t k = kind(g, p);
        const type_info t = pdt_gen_type_item(g, at(g, p, A_NAME), true);
        const uint8_t mode = k == D_IN ? 1 : k == D_OUT ? 2 : 3;
        if (t.record) {
            // A record formal is one parameter per field, each in its place of the argument block.
            for (uint32_t id : elements(g, p, AS_ID)) {
                record_value *r = record_parameter(g, key(g, id), t.record, mode, offset);
                f.parameters.insert(f.parameters.end(), r->fields.begin(), r->fields.end());
                sub->formals.push_back(nullptr);
                sub->records.push_back(r);
                binding b;
                b.rec = r;
                declare(g, key(g, id), b);
            }
            continue;
        }
        for (uint32_t id : elements(g, p, AS_ID)) {
            item *it = new_item(g, key(g, id), t.type, home::parameter, t.max_length);
            it->precision = t.precision;
            it->scale = t.scale;
            it->table = t.table;
            it->padded = t.padded;
            pdt_set_item_mode(g, it, mode);
            it->offset = static_cast<int32_t>(offset);
            offset += (it->size + 3) & ~3u;
            f.parameters.push_back(it);
            sub->formals.push_back(it);
            sub->records.push_back(nullptr);
            binding b;
            b.it = it;
            declare(g, it->name, b);
        }
    }
    return offset;
}

// pdt_param_copy_type: the copies in which a subprogram keeps the values its IN OUT
// parameters came in with, one per value of `values` (a record parameter's fields, in field
// order), each a new item of frame `owner` appended to `list`. A copy's slot is a word: the
// address of storage set up for a value of a fixed cell, or of the text itself for a text
// without a maximum, which each assignment gives a copy of its own.
void pdt_param_copy_type(gen_t *g, const std::vector<item *> &values, uint32_t owner, std::vector<item *> &list)
{
    const uint32_t outer = std::exchange(g->current, owner);
    for (const item *v : values) {
        item *copy = new_item(g, "<parameter copy>", v->type, home::local, v->max_length);
        copy->precision = v->precision;
        copy->scale = v->scale;
        copy->padded = v->padded;
        copy->indirect = true;
        copy->set_up = copy->type != ty::character || copy->max_length > 0;
        copy->size = 4;
        list.push_back(copy);
    }
    g->current = outer;
}

// The storage of the copies whose cells are fixed (GRWM, or GRWC for a text of a maximum),
// reserved on the frame stack so that the subprogram's return gives it back: one set-up item,
// a list item over a record's fields.
void pdt_gen_param_setup(gen_t *g, const std::vector<item *> &copies)
{
    statement list;
    list.opcode = PMC_GRWM;
    for (item *c : copies) {
        if (!c->set_up)
            continue;
        statement s;
        s.opcode = PMC_GRWM;
        const uint32_t size = c->type == ty::character ? c->max_length : cell_size(c->type, c->max_length);
        s.ops = {num(PMC_SP), val(int_constant(g, static_cast<int32_t>(size))), slot_of(c)};
        list.fields.push_back(std::move(s));
    }
    if (list.fields.size() == 1)
        cur(g).statements.push_back(std::move(list.fields[0]));
    else if (!list.fields.empty())
        cur(g).statements.push_back(std::move(list));
}

void pdt_gen_subprogram(gen_t *g, uint32_t body)
{
    const auto own = g->subprogram_by_id.find(first_declaration(g, at(g, body, A_D_)));
    binding *b = lookup(g, key(g, at(g, body, A_D_)));
    subprogram *sub = own != g->subprogram_by_id.end() ? own->second : b->sub;
    const uint32_t outer = g->current;
    // The loops around the declaration are not the subprogram's.
    const auto loop_cursors = std::exchange(g->loop_cursors, {});
    const auto loop_labels = std::exchange(g->loop_labels, {});
    const int16_t depth = ++g->depth;
    // A package's subprogram that its specification declares has the frame kept for it: the
    // first free one of its name and parameter count (the analysis matched the two).
    uint32_t reserved = 0;
    if (depth == 0)
        for (const auto &[designator, number] : g->spec_frames)
            if (!reserved && !g->frames[number]->has_code && key(g, designator) == key(g, at(g, body, A_D_)) &&
                elements(g, g->spec_headers[designator], AS_P_).size() ==
                    elements(g, at(g, body, A_HEADER), AS_P_).size())
                reserved = number;
    frame &f = reserved ? *g->frames[reserved] : pdt_new_frame(g, text(g, at(g, body, A_D_)), depth);
    f.depth = depth;
    sub->frame = f.number;
    open_frame(g, f.number);
    g->scopes.emplace_back();
    g->block_scopes[at(g, body, A_D_)] = g->scopes.size() - 1;
    uint32_t offset = pdt_gen_parameters(g, at(g, body, A_HEADER), sub, f);
    const uint32_t header = at(g, body, A_HEADER);
    if (kind(g, header) == D_F_) {
        // A function's result goes behind its parameters in the caller's argument block.
        const type_info t = pdt_gen_type_item(g, at(g, header, A_NAME_V), true);
        if (t.record) {
            // A record result is a field per cell behind the parameters, each in its place.
            f.result_record = sub->result_record = record_parameter(g, "<result>", t.record, 2, offset);
        }
    }
    if (kind(g, header) == D_F_ && !f.result_record) {
        const type_info t = pdt_gen_type_item(g, at(g, header, A_NAME_V), true);
        item *r = new_item(g, "<result>", t.type, home::parameter, t.max_length);
        r->precision = t.precision;
        r->scale = t.scale;
        r->padded = t.padded;
        r->table = t.table;
        r->mode = 2;
        r->offset = static_cast<int32_t>(offset);
        f.result = sub->result = r;
    }
    // The values the IN OUT parameters came in with are kept in copies, so that an exception
    // leaving the subprogram hands its caller's argument block back as it was; an OUT parameter
    // starts null whatever the caller's block held. Index tables and cursor variables are not
    // kept: a table copied onto the frame stack would lie past every frame's cells, where the
    // machine owns no table, and a cursor variable's copy would share its cursor record.
    std::vector<std::pair<item *, item *>> kept;
    for (size_t i = 0; i < sub->formals.size(); ++i) {
        std::vector<item *> values;
        for (item *v : sub->records[i] ? sub->records[i]->fields : std::vector<item *>{sub->formals[i]})
            if ((v->mode & 2) && v->type != ty::table && v->type != ty::cursor)
                values.push_back(v);
        if (values.empty())
            continue;
        if (values[0]->mode == 2) {
            // What an OUT parameter's cell held is no value of the subprogram's: it starts null.
            for (item *v : values)
                initialise(g, v);
            continue;
        }
        std::vector<item *> copies;
        pdt_param_copy_type(g, values, f.number, copies);
        pdt_gen_param_setup(g, copies);
        for (size_t j = 0; j < values.size(); ++j) {
            move(g, values[j], copies[j]);
            kept.push_back({values[j], copies[j]});
        }
    }
    const uint32_t protected_from = pdt_new_block(g);
    pdt_start_block(g, protected_from);
    pdt_gen_block_body(g, at(g, body, A_BLOCK_));
    if (f.result || f.result_record)
        emit(g, PMC_RASIX, {num(6503)});   // the end of a function reached without RETURN
    else
        emit(g, PMC_RET, {});
    if (!kept.empty()) {
        // Outermost of the frame's handlers: the copies put back, the exception raised again.
        const uint32_t protected_to = pdt_new_block(g), restore = pdt_new_block(g);
        pdt_start_block(g, protected_to);
        handler h;
        h.exception = 2;
        h.first = protected_from;
        h.end = protected_to;
        h.code = restore;
        cur(g).handlers.push_back(h);
        pdt_start_block(g, restore);
        for (auto &[parameter, copy] : kept)
            move(g, copy, parameter);
        emit(g, PMC_RASRX, {});
    }
    g->block_scopes.erase(at(g, body, A_D_));
    g->scopes.pop_back();
    --g->depth;
    g->current = outer;
    g->loop_cursors = loop_cursors;
    g->loop_labels = loop_labels;
}

// The declarations of a package specification that have frames of their own in the
// package: its subprograms and cursors, in order.
std::vector<uint32_t> spec_entries(gen_t *g, uint32_t package_spec)
{
    std::vector<uint32_t> out;
    for (uint32_t d : elements(g, at(g, package_spec, AS_DECL1), AS_LIST)) {
        const uint32_t k = kind(g, d);
        if (k == D_S_DECL || k == Q_C_DECL || k == Q_C_BODY)
            out.push_back(d);
    }
    return out;
}

// A package's specification (its D_PACKAG_) from its unit.
uint32_t package_spec_of(gen_t *g, pl_library_unit *unit)
{
    const uint32_t root = unit ? pl_udp(g->ectx, unit) : 0;
    const uint32_t body = root ? at(g, root, A_UNIT_B) : 0;
    return kind(g, body) == D_P_DECL ? at(g, body, A_PACKAG) : 0;
}

// The subprogram a selected name `package.name` calls, when the analysis resolved it to a
// subprogram that a package specification declares: the unit's own package's (called by
// CALL), or another unit's, entered through its instantiation (its entry the frame the
// specification's order gives it, plus one). Null for anything else.
subprogram *external_subprogram(gen_t *g, uint32_t name)
{
    const uint32_t designator = at(g, name, A_D_CHAR);
    const uint32_t defn = at(g, designator, S_DEFN);
    const uint32_t dk = kind(g, defn);
    if (dk != DI_PROC && dk != DI_FUNCT)
        return nullptr;
    if (g->spec_frames.count(defn)) {
        binding *b = lookup(g, key(g, designator));
        return b ? b->sub : nullptr;
    }
    if (auto known = g->externals.find(defn); known != g->externals.end())
        return known->second.get();
    pl_library_unit *spec_unit = pk_unit_of_node(g->ectx, defn);
    const uint32_t package_spec = package_spec_of(g, spec_unit);
    // Built-in routines (an INTERFACE pragma's entries) are not package code.
    if (!package_spec || (holds(g, defn, S_LOCATI) && ptg_u4(g->ectx, &pl_diana, defn, S_LOCATI) != 0))
        return nullptr;
    const std::vector<uint32_t> entries = spec_entries(g, package_spec);
    uint32_t frame_number = 0;
    for (size_t i = 0; i < entries.size() && !frame_number; ++i)
        if (at(g, entries[i], A_D_) == defn)
            frame_number = static_cast<uint32_t>(i + 1);
    const int32_t dependency = pk_dep_index(g->ectx, g->ectx->unit, static_cast<uint16_t>(defn >> 16)) + 1;
    if (!frame_number || dependency >= PMC_DEPENDENCY_WORDS)
        fail(g, CALL_SHAPE, name);
    auto made = std::make_unique<subprogram>();
    made->dependency = static_cast<uint16_t>(dependency);
    made->entry = static_cast<uint16_t>(frame_number + 1);
    external_formals(g, made.get(), at(g, entries[frame_number - 1], A_HEADER));
    return (g->externals[defn] = std::move(made)).get();
}

// The formals of another unit's subprogram as its frame lays them out: each in its place of the
// argument block, the result behind them.
void external_formals(gen_t *g, subprogram *made, uint32_t header)
{
    uint32_t offset = 0;
    for (uint32_t p : elements(g, header, AS_P_)) {
        const type_info t = pdt_gen_type_item(g, at(g, p, A_NAME), true);
        const uint8_t mode = kind(g, p) == D_IN ? 1 : kind(g, p) == D_OUT ? 2 : 3;
        if (t.record) {
            // A record formal is a parameter per field, as the callee's own frame lays it out.
            for (uint32_t id : elements(g, p, AS_ID)) {
                made->formals.push_back(nullptr);
                made->records.push_back(record_parameter(g, key(g, id), t.record, mode, offset));
            }
            continue;
        }
        for (uint32_t id : elements(g, p, AS_ID)) {
            item *it = new_item(g, key(g, id), t.type, home::parameter, t.max_length);
            it->precision = t.precision;
            it->scale = t.scale;
            it->table = t.table;
            it->padded = t.padded;
            it->mode = mode;
            it->offset = static_cast<int32_t>(offset);
            offset += (it->size + 3) & ~3u;
            made->formals.push_back(it);
            made->records.push_back(nullptr);
        }
    }
    if (kind(g, header) == D_F_) {
        const type_info t = pdt_gen_type_item(g, at(g, header, A_NAME_V), true);
        if (t.record) {
            // A record result: a cell per field behind the parameters, as the callee's own.
            made->result_record = record_parameter(g, "<result>", t.record, 2, offset);
            return;
        }
        item *r = new_item(g, "<result>", t.type, home::parameter, t.max_length);
        r->precision = t.precision;
        r->scale = t.scale;
        r->padded = t.padded;
        r->table = t.table;
        r->mode = 2;
        r->offset = static_cast<int32_t>(offset);
        made->result = r;
    }
}

// A stored stand-alone procedure or function a simple name calls: entered through its own
// instantiation, its entry that of its frame 1, plus one. Null for anything else.
subprogram *standalone_subprogram(gen_t *g, uint32_t name)
{
    const uint32_t defn = kind(g, name) == DI_U_NAM && holds(g, name, S_DEFN) ? at(g, name, S_DEFN) : 0;
    const uint32_t dk = kind(g, defn);
    if ((dk != DI_PROC && dk != DI_FUNCT) || (defn >> 16) == g->unit_slot)
        return nullptr;
    if (auto known = g->externals.find(defn); known != g->externals.end())
        return known->second.get();
    pl_library_unit *unit = pk_unit_of_node(g->ectx, defn);
    const uint32_t root = unit ? pl_udp(g->ectx, unit) : 0;
    const uint32_t body = root ? at(g, root, A_UNIT_B) : 0;
    if (kind(g, body) != D_S_BODY || at(g, body, A_D_) != defn || (holds(g, defn, S_LOCATI) && ptg_u4(g->ectx, &pl_diana, defn, S_LOCATI) != 0))
        return nullptr;
    const int32_t dependency = pk_dep_index(g->ectx, g->ectx->unit, static_cast<uint16_t>(defn >> 16)) + 1;
    if (dependency <= 0 || dependency >= PMC_DEPENDENCY_WORDS)
        fail(g, CALL_SHAPE, name);
    auto made = std::make_unique<subprogram>();
    made->dependency = static_cast<uint16_t>(dependency);
    made->entry = 2;
    external_formals(g, made.get(), at(g, body, A_HEADER));
    return (g->externals[defn] = std::move(made)).get();
}

} // namespace

item *pdt_find_external_item(pdt_generation_state *g, uint32_t defn)
{
    auto known = g->external_items.find(defn);
    return known != g->external_items.end() ? known->second : nullptr;
}

namespace {

// A variable of another unit's package specification: its first place in that package's
// variable table (a record takes a place per field, which the specification's own record
// types decide), its type and the dependency that binds it. False for anything else.
bool spec_variable(gen_t *g, uint32_t defn, uint32_t &index, type_info &type, uint16_t &dependency)
{
    const uint32_t dk = kind(g, defn);
    if ((dk != DI_VAR && dk != DI_CONST) || (defn >> 16) == g->unit_slot)
        return false;
    const uint32_t package_spec = package_spec_of(g, pk_unit_of_node(g->ectx, defn));
    if (!package_spec)
        return false;
    index = 0;
    for (uint32_t d : elements(g, at(g, package_spec, AS_DECL1), AS_LIST)) {
        if (kind(g, d) != D_VAR && kind(g, d) != D_CONSTA)
            continue;
        const type_info t = pdt_gen_type_item(g, at(g, d, A_TYPE_S));
        for (uint32_t id : elements(g, d, AS_ID)) {
            if (id != defn) {
                index += t.record ? static_cast<uint32_t>(t.record->fields.size()) : 1;
                continue;
            }
            const int32_t word = pk_dep_index(g->ectx, g->ectx->unit, static_cast<uint16_t>(defn >> 16)) + 1;
            if (word >= PMC_DEPENDENCY_WORDS)
                fail(g, TYPE_KIND, defn);
            type = t;
            dependency = static_cast<uint16_t>(word);
            return true;
        }
    }
    return false;
}

// One place of another unit's package variable, in the unit's external item list.
item *external_place(gen_t *g, const std::string &name, const record_field &t, uint32_t index, uint16_t dependency)
{
    item *it = new_item(g, name, t.type, home::external, t.max_length);
    it->precision = t.precision;
    it->scale = t.scale;
    it->padded = t.padded;
    it->not_null = t.not_null;
    it->table = t.table;
    it->package_index = index;
    it->dependency = dependency;
    g->external_list.push_back(it);
    return it;
}

// A record variable of another unit's package specification a name denotes (the body's own
// specification's among them): its fields at their places, the specification bound (INSTS)
// before they are used. Null for anything else.
record_value *external_record(gen_t *g, uint32_t name)
{
    const uint32_t defn = kind(g, name) == D_S_ED               ? pdt_selected_defn(g, name)
                          : kind(g, name) == DI_U_NAM && holds(g, name, S_DEFN) ? at(g, name, S_DEFN)
                                                                  : 0;
    record_value *r = nullptr;
    if (auto known = g->external_records.find(defn); known != g->external_records.end()) {
        r = known->second;
    } else {
        uint32_t index = 0;
        type_info t;
        uint16_t dependency = 0;
        if (!spec_variable(g, defn, index, t, dependency) || !t.record)
            return nullptr;
        g->records.push_back(std::make_unique<record_value>());
        r = g->records.back().get();
        r->type = t.record;
        for (const record_field &f : t.record->fields)
            r->fields.push_back(external_place(g, key(g, defn) + "." + f.name, f, index++, dependency));
        g->external_records[defn] = r;
    }
    emit(g, PMC_INSTS, {num(r->fields.front()->dependency)});
    return r;
}

} // namespace

// A variable or constant that a name denotes when the analysis resolved it to a declaration
// of another unit's package specification: its item in that package's variable table, whose
// place is its order among the specification's variables. Null for anything else.
item *pdt_external_item(pdt_generation_state *g, uint32_t defn)
{
    if (item *known = pdt_find_external_item(g, defn))
        return known;
    uint32_t index = 0;
    type_info t;
    uint16_t dependency = 0;
    // A record is its fields' places (external_record).
    if (!spec_variable(g, defn, index, t, dependency) || t.record)
        return nullptr;
    if (t.type == ty::cursor || t.type == ty::none)
        fail(g, TYPE_KIND, defn);
    record_field f = typed_field("", t);
    f.not_null = t.not_null;
    item *it = external_place(g, key(g, defn), f, index, dependency);
    it->ranged = t.ranged;
    it->low = t.low;
    it->high = t.high;
    it->table = t.table;
    return g->external_items[defn] = it;
}

namespace {

item *external_variable(gen_t *g, uint32_t name)
{
    if (kind(g, name) == D_S_ED)
        return pdt_external_item(g, pdt_selected_defn(g, name));
    return kind(g, name) == DI_U_NAM ? pdt_external_item(g, at(g, name, S_DEFN)) : nullptr;
}

// A package specification or body: frame 0, named by the package, initialises its variables
// (and runs a body's statements) when the package is first bound in a run; frames 1 to n are
// kept for the specification's subprograms and cursors in their order, so that other units
// know their entries from the specification alone; a body's own subprograms follow.
void gen_package(gen_t *g, uint32_t unit_body)
{
    const bool is_body = kind(g, unit_body) == D_P_BODY;
    const uint32_t id = at(g, unit_body, A_ID);
    const uint32_t spec_id = is_body ? at(g, id, S_FIRST) : id;
    const uint32_t package_spec = is_body ? at(g, at(g, spec_id, A_UP), A_PACKAG) : at(g, unit_body, A_PACKAG);
    if (!package_spec)
        fail(g, UNIT_KIND, unit_body);
    g->frames[0]->name = text(g, id);
    for (uint32_t d : spec_entries(g, package_spec)) {
        const uint32_t designator = at(g, d, A_D_);
        frame &f = pdt_new_frame(g, text(g, designator), 0);
        g->spec_frames[designator] = f.number;
        g->spec_headers[designator] = at(g, d, A_HEADER);
    }
    open_frame(g, 0);
    g->current = 0;
    g->depth = -1;
    std::vector<uint32_t> bodies;
    for (uint32_t d : elements(g, at(g, package_spec, AS_DECL1), AS_LIST)) {
        const uint32_t k = kind(g, d);
        // The specification's variables are its own unit's, which a body reaches as any other
        // unit does.
        if (k == D_VAR || k == D_CONSTA) {
            if (is_body)
                continue;
            g->package_level = true;
            pdt_gen_declaration(g, d, bodies);
            g->package_level = false;
        } else if (k == Q_C_BODY) {
            // A cursor the package specification declares whole keeps its state in the package
            // specification's variables, which the body's code reaches as any other unit does.
            if (is_body) {
                binding b;
                b.cursor = pdt_external_cursor(g, d, d);
                declare(g, key(g, at(g, d, A_D_)), b);
            }
        } else if (k == D_SUBTYP ||
                   (k == D_TYPE && (kind(g, at(g, d, A_TYPE_S)) == D_RECORD || kind(g, at(g, d, A_TYPE_S)) == D_ARRAY ||
                                    kind(g, at(g, d, A_TYPE_S)) == Q_CURSOR))) {
            // The record, table and cursor types the package's code may name; the types that
            // define STANDARD's own are no code's.
            pdt_gen_declaration(g, d, bodies);
        }
    }
    // The state of the cursors the specification declares follows its own variables.
    if (!is_body)
        for (uint32_t d : elements(g, at(g, package_spec, AS_DECL1), AS_LIST))
            if (spec_cursor_declaration(g, d))
                spec_cursor_state(g, d);
    if (is_body) {
        g->body_spec = package_spec;
        const uint32_t block = at(g, unit_body, A_BLOCK_);
        g->scopes.emplace_back();
        g->package_level = true;
        for (uint32_t d : elements(g, block, AS_ITEM))
            pdt_gen_declaration(g, d, bodies);
        g->package_level = false;
        // The frame the specification keeps for a cursor it declares without its query opens
        // it, with the parameters its caller set: other units hold no query to open it by.
        for (uint32_t d : spec_entries(g, package_spec)) {
            const auto spec_cursor = g->spec_cursors.find(d);
            const auto reserved = g->spec_frames.find(at(g, d, A_D_));
            if (kind(g, d) != Q_C_DECL || spec_cursor == g->spec_cursors.end() || reserved == g->spec_frames.end() ||
                !spec_cursor->second->text->cursor)
                continue;
            open_frame(g, reserved->second);
            explicit_cursor *x = spec_cursor->second;
            emit(g, PMC_INSTS, {num(x->record->dependency)});
            open_cursor(g, x);
            // The units that fetch from it know the row of the return type alone: the row's
            // identifier is defined here, where the query is known, and the database keeps it
            // defined until the cursor is opened again.
            if (x->row_identifier)
                define_row_identifier(g, val(x->record), x);
            emit(g, PMC_RET, {});
            g->current = 0;
        }
        for (uint32_t body : bodies)
            pdt_gen_subprogram(g, body);
        g->current = 0;
        const std::vector<uint32_t> handlers = elements(g, block, AS_ALTER);
        const uint32_t first = pdt_new_block(g), end = pdt_new_block(g), join = pdt_new_block(g);
        pdt_start_block(g, first);
        pdt_gen_stmts(g, block);
        pdt_start_block(g, end);
        if (!handlers.empty()) {
            emit(g, PMC_BRNCH, {to(join)});
            for (uint32_t h : handlers)
                pdt_gen_handler(g, h, first, end, join);
        }
        pdt_start_block(g, join);
        g->scopes.pop_back();
    }
    emit(g, PMC_RET, {});
}

// An element of a host array as an assignment's target, by its key: the value first, then
// the key, then the store, which the host checks against the array's capacity.
void store_host_element(gen_t *g, uint32_t indexed, uint32_t value)
{
    const uint32_t bind = at(g, indexed, A_NAME);
    const table_type *tt = host_table_of(g, bind);
    const std::vector<uint32_t> keys = elements(g, indexed, kind(g, indexed) == D_APPLY ? AS_P_ASS : AS_EXP);
    if (!tt || keys.size() != 1 || kind(g, keys[0]) == D_ASSOC)
        fail(g, EXPRESSION_KIND, indexed);
    item *v = pdt_gen_value(g, value, tt->type);
    item *key_value = pdt_gen_value(g, keys[0], ty::integer);
    item *element = new_item(g, ":" + key(g, bind) + "(i)", tt->type, home::host, tt->max_length);
    element->host = pdt_bind_item(g, bind, ty::table)->host;
    element->host_key = key_value;
    element->indirect = false;
    element->size = 0;
    element->padded = tt->padded;
    cur(g).statements.push_back(pdt_new_assign(g, element, v));
}

// A host bind as an assignment's target.
void store_bind(gen_t *g, uint32_t bind, uint32_t value)
{
    if (host_table_of(g, bind)) {
        // A host array takes a whole table, each element at its key.
        item *v = pdt_gen_value(g, value, ty::table);
        item *h = host_table_item(g, bind);
        check_host_table(g, h, v, value);
        cur(g).statements.push_back(pdt_new_assign(g, h, v));
        return;
    }
    // A bind takes numbers, texts and dates; integers go to it as numbers. A bind the host
    // described takes the value converted to its own type, as any variable does: the host
    // reads what it gets as what it said the bind holds.
    const bool described = holds(g, bind, S_DEFN) && at(g, bind, S_DEFN);
    const ty t = described ? expr_type(g, bind) : expr_type(g, value);
    item *v = pdt_gen_value(g, value, t == ty::character || t == ty::date ? t : ty::number);
    cur(g).statements.push_back(pdt_new_assign(g, pdt_bind_item(g, bind, v->type), v));
}

// EXIT [WHEN condition]: a branch to the innermost loop's exit block, taken when the
// condition is true.
void pdt_gen_exit(gen_t *g, uint32_t s)
{
    if (g->loop_exits.empty())
        fail(g, STATEMENT_KIND, s);
    // EXIT label leaves the loop of that label and every loop inside it.
    size_t loop = g->loop_exits.size() - 1;
    if (const uint32_t label = at(g, s, A_NAME_V)) {
        const std::string k = key(g, label);
        auto found = std::find_if(g->loop_labels.rbegin(), g->loop_labels.rend(),
                                  [&](const auto &l) { return l.first == k; });
        if (found == g->loop_labels.rend())
            fail(g, STATEMENT_KIND, s);
        loop = found->second;
    }
    // The cursors of the cursor FOR loops left on the way are closed before the branch; the
    // exit block of the loop left closes its own.
    std::vector<explicit_cursor *> left;
    for (const auto &c : g->loop_cursors)
        if (c.loop > loop)
            left.push_back(c.cursor);
    uint32_t exit = g->loop_exits[loop];
    // An EXIT from a handler out of a loop that no handler holds clears the exception.
    const bool clear = g->handler_depth > 0 && g->loop_handler_depths[loop] == 0;
    const uint32_t condition = at(g, s, A_EXP_VO);
    const uint32_t leave = left.empty() && !clear ? exit : pdt_new_block(g);
    auto leaving = [&] {
        pdt_start_block(g, leave);
        for (size_t i = left.size(); i-- > 0;)
            emit(g, PMC_CLOSC, {cursor_record_word(left[i]), num(1)});
        if (clear)
            emit(g, PMC_CLREX, {});
        emit(g, PMC_BRNCH, {to(exit)});
    };
    if (!condition) {
        emit(g, PMC_BRNCH, {to(leave)});
    } else {
        const uint32_t stay = pdt_new_block(g);
        const size_t start = cur(g).statements.size();
        pdt_gen_cond(g, condition, leave, stay, stay);
        // The condition's temporaries are given back when the loop goes on.
        item *mark = temporary_mark(g, start);
        if (leave != exit)
            leaving();
        pdt_start_block(g, stay);
        release_to(g, mark);
        return;
    }
    if (leave != exit)
        leaving();
}

// RETURN [value]: a function's value moved to its result; the cursors of the cursor FOR
// loops it leaves are closed on the way out.
void pdt_gen_return(gen_t *g, uint32_t s)
{
    if (const uint32_t value = at(g, s, A_EXP_VO)) {
        if (record_value *rr = cur(g).result_record) {
            assign_record(g, value, rr);
        } else {
            item *r = cur(g).result;
            if (!r)
                fail(g, STATEMENT_KIND, s);
            move(g, pdt_gen_value(g, value, r->type), r);
        }
    }
    for (size_t i = g->loop_cursors.size(); i-- > 0;)
        emit(g, PMC_CLOSC, {cursor_record_word(g->loop_cursors[i].cursor), num(1)});
    give_back_host_cursors(g);
    emit(g, PMC_RET, {});
}

// RAISE: an error number (a predefined or initialised exception), a user exception of the
// unit, or, without a name in a handler, the exception being handled again.
void pdt_gen_raise(gen_t *g, uint32_t s)
{
    const handler h = pdt_gen_exception_ref(g, at(g, s, A_NAME_V));
    if (h.number)
        emit(g, PMC_RASIX, {num(h.number)});
    else if (h.exception)
        emit(g, PMC_RASUX, {num(h.unit), num(h.exception)});
    else
        emit(g, PMC_RASRX, {});
}

// IF: each arm's condition tried in order, the first true one's statements run, then the end.
void pdt_gen_if(gen_t *g, uint32_t s)
{
    const uint32_t end = pdt_new_block(g);
    for (uint32_t arm : elements(g, s, AS_LIST)) {
        const uint32_t condition = at(g, arm, A_EXP_VO);
        uint32_t next = 0;
        // A condition's temporaries are given back at the start of either outcome, each
        // reached from the condition alone.
        item *mark = nullptr;
        if (condition) {
            const uint32_t then = pdt_new_block(g);
            next = pdt_new_block(g);
            const size_t start = cur(g).statements.size();
            pdt_gen_cond(g, condition, then, next, next);
            mark = temporary_mark(g, start);
            pdt_start_block(g, then);
            release_to(g, mark);
        }
        pdt_gen_stmts(g, arm);
        emit(g, PMC_BRNCH, {to(end)});
        if (next) {
            pdt_start_block(g, next);
            release_to(g, mark);
        }
    }
    pdt_start_block(g, end);
}

void gen_statement_body(gen_t *g, uint32_t s);

// Texts an assignment or a call makes on the temporary stack (conversions, `||`, built-in
// results) are dropped when it is done, so that a loop runs in the stack space of one round.
void gen_statement(gen_t *g, uint32_t s)
{
    const uint32_t k = kind(g, s);
    if (k != D_ASSIGN && k != D_P_CALL) {
        gen_statement_body(g, s);
        return;
    }
    const size_t start = cur(g).statements.size();
    gen_statement_body(g, s);
    g->statement_start = start;
    pdt_gen_release_temps(g);
}

void gen_statement_body(gen_t *g, uint32_t s)
{
    line_marker(g, s);
    switch (kind(g, s)) {
    case D_NULL_S:
    case D_PRAGMA:
        // A pragma among statements speaks to the compile: it leaves no code.
        return;
    case D_ASSIGN: {
        const uint32_t target = at(g, s, A_NAME);
        if (kind(g, target) == Q_BIND) {
            store_bind(g, target, at(g, s, A_EXP));
            return;
        }
        if ((kind(g, target) == D_INDEXE || kind(g, target) == D_APPLY) && kind(g, at(g, target, A_NAME)) == Q_BIND) {
            store_host_element(g, target, at(g, s, A_EXP));
            return;
        }
        // An index table's record element, or one of its fields: the value first (it may read
        // the table itself), then the element, made when it is missing.
        uint32_t root = target;
        while (kind(g, root) == D_S_ED)
            root = at(g, root, A_NAME);
        const bool into_element = (kind(g, root) == D_INDEXE || kind(g, root) == D_APPLY) && table_named(g, at(g, root, A_NAME)) &&
                                  table_named(g, at(g, root, A_NAME))->table->record;
        if (into_element && kind(g, target) == D_S_ED) {
            item *value = pdt_gen_value(g, at(g, s, A_EXP), element_field_type(g, target));
            g->write_target = true;
            item *t = pdt_gen_name(g, target);
            g->write_target = false;
            move(g, value, t);
            return;
        }
        g->write_target = into_element;
        record_value *whole = record_named(g, target);
        g->write_target = false;
        if (whole) {
            assign_record(g, at(g, s, A_EXP), whole);
            return;
        }
        if (kind(g, target) == D_INDEXE) {
            // The value first: it may read the table itself.
            item *table = table_named(g, at(g, target, A_NAME));
            if (!table)
                fail(g, STATEMENT_KIND, s);
            item *value = pdt_gen_value(g, at(g, s, A_EXP), table->table->type);
            move(g, value, table_element(g, target, true));
            return;
        }
        item *t = pdt_gen_name(g, target);
        move(g, pdt_gen_value(g, at(g, s, A_EXP), t->type), t);
        return;
    }
    case D_IF:
        pdt_gen_if(g, s);
        return;
    case D_LOOP:
        pdt_gen_loop(g, s);
        return;
    case D_EXIT:
        pdt_gen_exit(g, s);
        return;
    case D_P_CALL:
        pdt_gen_call(g, s);
        return;
    case D_RETURN:
        pdt_gen_return(g, s);
        return;
    case D_RAISE:
        pdt_gen_raise(g, s);
        return;
    case D_BLOCK:
        pdt_gen_block_body(g, s);
        return;
    case Q_OPEN_S:
        gen_open(g, s);
        return;
    case D_CASE:
        gen_case(g, s);
        return;
    case D_GOTO:
        pdt_gen_goto(g, s);
        return;
    case D_LABELE: {
        const uint32_t labelled = at(g, s, A_STM);
        const uint32_t k = kind(g, labelled);
        for (uint32_t label : elements(g, s, AS_ID))
            pdt_start_block(g, label_block(g, label));
        // A loop's label names it for EXIT: the loop's exit goes at the next place in loop_exits.
        if (k == D_LOOP)
            for (uint32_t label : elements(g, s, AS_ID))
                g->loop_labels.push_back({key(g, label), g->loop_exits.size()});
        gen_statement(g, labelled);
        if (k == D_LOOP)
            g->loop_labels.resize(g->loop_labels.size() - elements(g, s, AS_ID).size());
        return;
    }
    case Q_FETCH_:
        gen_fetch(g, s);
        return;
    case Q_CLOSE_:
        gen_close(g, s);
        return;
    case Q_SQL_ST:
        pdt_gen_sql_statement(g, s);
        return;
    default:
        fail(g, STATEMENT_KIND, s);
    }
}

// The relational operators' compare codes.
uint16_t compare_code(const std::string &op)
{
    if (op == "=")
        return CC_EQ;
    if (op == "<")
        return CC_LT;
    if (op == "<=")
        return CC_LE;
    if (op == ">")
        return CC_GT;
    if (op == ">=")
        return CC_GE;
    return CC_NE;
}

// A test or compare of a condition: on to the next statement when it holds, to `no` when it
// fails, to `null` when its value is null.
void emit_condition(gen_t *g, statement::kind_t k, std::vector<operand> ops, uint16_t code, uint32_t no, uint32_t null)
{
    statement s;
    s.kind = k;
    s.ops = std::move(ops);
    s.code = code;
    s.block = no;
    s.null_block = null;
    cur(g).statements.push_back(std::move(s));
}

// A call of the unit's own subprogram. Each actual goes to the formal's place in this frame's
// argument block, where the callee finds it through AP; OUT values come back from there after
// the CALL, and so does a function's result, which is answered.
item *call_subprogram(gen_t *g, uint32_t call, subprogram *sub, const std::vector<uint32_t> &actuals,
                      record_value **record_result)
{
    if (actuals.size() != sub->formals.size())
        fail(g, CALL_SHAPE, call);
    std::vector<std::pair<item *, item *>> copy_back;
    uint32_t block_size = 0;
    auto slot_for = [&](item *formal) {
        item *slot = new_item(g, formal->name, formal->type, home::outgoing, formal->max_length);
        slot->table = formal->table;
        slot->offset = formal->offset;
        slot->precision = formal->precision;
        slot->scale = formal->scale;
        slot->padded = formal->padded;
        block_size = std::max(block_size, static_cast<uint32_t>(formal->offset) + ((formal->size + 3) & ~3u));
        return slot;
    };
    // The IN values first, in order: an actual that is itself a call fills the argument block,
    // so nothing goes there until the last of them is computed.
    std::vector<item *> values(actuals.size());
    for (size_t i = 0; i < actuals.size(); ++i) {
        if (!actuals[i] || kind(g, actuals[i]) == D_ASSOC)
            fail(g, CALL_SHAPE, call);
        if (!sub->records[i] && (sub->formals[i]->mode & 1))
            values[i] = pdt_gen_value(g, actuals[i], sub->formals[i]->type);
    }
    for (size_t i = 0; i < actuals.size(); ++i) {
        uint32_t actual = actuals[i];
        if (record_value *formal = sub->records[i]) {
            record_value *from = record_named(g, actual);
            if (!from || from->fields.size() != formal->fields.size())
                fail(g, CALL_SHAPE, actual);
            for (size_t j = 0; j < formal->fields.size(); ++j) {
                item *slot = slot_for(formal->fields[j]);
                if (formal->fields[j]->mode & 1)
                    move(g, convert(g, from->fields[j], slot->type, actual), slot);
                else
                    initialise(g, slot);
                if (formal->fields[j]->mode & 2)
                    copy_back.push_back({slot, from->fields[j]});
            }
            continue;
        }
        item *formal = sub->formals[i];
        item *slot = slot_for(formal);
        if (formal->mode & 1)
            move(g, values[i], slot);
        else
            initialise(g, slot);
        if (formal->mode & 2) {
            if (formal->type == ty::cursor && kind(g, actual) == Q_BIND) {
                copy_back.push_back({slot, pdt_gen_cursor_context(g, actual)});
                continue;
            }
            if (kind(g, actual) != DI_U_NAM)
                fail(g, CALL_SHAPE, actual);
            copy_back.push_back({slot, pdt_gen_name(g, actual)});
        }
    }
    item *result = sub->result ? slot_for(sub->result) : nullptr;
    std::vector<item *> result_fields;
    if (sub->result_record)
        for (item *field : sub->result_record->fields)
            result_fields.push_back(slot_for(field));
    if (sub->result_record && !record_result)
        fail(g, CALL_SHAPE, call);
    cur(g).outgoing = std::max(cur(g).outgoing, block_size);
    if (sub->dependency) {
        // Another unit's package: its instantiation bound (and initialised at the first
        // binding), then its entry called there.
        emit(g, PMC_INSTB, {num(sub->dependency), num(0)});
        emit(g, PMC_XCAL, {num(sub->dependency), num(sub->entry)});
    } else {
        emit(g, PMC_CALL, {to(g->frames[sub->frame]->entry_block)});
    }
    for (auto &c : copy_back)
        move(g, pdt_convert_fetched(g, c.second, c.first), c.second);
    if (sub->result_record) {
        // Taken out field by field before another call can fill the argument block again.
        record_value *value = new_record(g, "<temporary>", sub->result_record->type, home::local);
        for (size_t i = 0; i < result_fields.size(); ++i)
            move(g, result_fields[i], value->fields[i]);
        *record_result = value;
        return nullptr;
    }
    if (!result)
        return nullptr;
    // The result is taken out before another call can fill the argument block again.
    item *value = temp(g, result->type, result->max_length);
    value->table = result->table;
    move(g, result, value);
    return value;
}

item *vector_word(gen_t *g, uint32_t k, ty type);

// A formal's argument word as the callee's signature record holds it: the type code, its cell's
// size and its mode.
uint32_t type_code(ty type, bool padded)
{
    switch (type) {
    case ty::number: return 2;
    case ty::character: return padded ? 96 : 1;
    case ty::date: return 12;
    case ty::cursor: return 102;
    case ty::table: return 251;
    default: return 3;
    }
}

uint32_t argument_word(const item *formal, uint32_t mode)
{
    return type_code(formal->type, formal->padded) << 24 | (formal->size & 0xfffff) << 4 | mode;
}

// A call of a stored subprogram over a database link (RCAL): the call's descriptor, a constant
// of the unit (the owner, unit and subprogram names and the signature the other side checks the
// call against, the entry number first), and one argument slot per word of the signature at
// FP[4] holding its cell's address. A record travels field by field, as the callee's argument
// block holds it; an index table (a record's index-table field among them) and a cursor variable
// go from and come back into the actual's own cell (the table's element word takes a slot of its own); OUT values come back into the
// cells, and a function's result into the cell behind its formals, which is answered.
item *remote_call(gen_t *g, uint32_t call, uint32_t linked, bool procedure)
{
    const uint32_t name = at(g, linked, A_NAME);
    subprogram *sub = kind(g, name) == D_S_ED ? external_subprogram(g, name) : standalone_subprogram(g, name);
    const std::vector<uint32_t> actuals = normal_arguments(g, call);
    if (!sub || actuals.size() != sub->formals.size() || procedure != !sub->result || sub->result_record)
        fail(g, CALL_SHAPE, call);
    // The values that cross, each with its actual: a record's fields one by one.
    struct crossing {
        item *formal;
        item *actual;   // a record field's own item, else null (the actual node says)
        uint32_t node;  // the actual's node, 0 for the result
    };
    std::vector<crossing> values;
    for (size_t i = 0; i < actuals.size(); ++i) {
        if (!actuals[i] || kind(g, actuals[i]) == D_ASSOC)
            fail(g, CALL_SHAPE, call);
        if (record_value *formal = sub->records[i]) {
            record_value *from = record_named(g, actuals[i]);
            if (!from || from->fields.size() != formal->fields.size())
                fail(g, CALL_SHAPE, actuals[i]);
            for (size_t j = 0; j < formal->fields.size(); ++j)
                values.push_back({formal->fields[j], from->fields[j], actuals[i]});
            continue;
        }
        values.push_back({sub->formals[i], nullptr, actuals[i]});
    }
    const size_t parameters = values.size() + (sub->result ? 1 : 0);
    if (sub->result)
        values.push_back({sub->result, nullptr, 0});
    const uint32_t defn = at(g, kind(g, name) == D_S_ED ? at(g, name, A_D_CHAR) : name, S_DEFN);
    const pl_library_unit *unit = pk_unit_of_node(g->ectx, defn);
    const std::string owner = unit && unit->owner ? unit->owner : "", unit_name = unit && unit->name ? unit->name : "";
    // The entry is named as the callee's declaration spells it, as its signature record names it.
    const std::string entry_name = text(g, defn);
    bool cursor_variable = false;
    for (const crossing &v : values)
        cursor_variable = cursor_variable || v.formal->type == ty::cursor;
    // The head: the signature format (2 with a cursor variable among the arguments), the flags
    // (bit 0: a remote call), the names' four lengths.
    std::vector<uint8_t> d = {static_cast<uint8_t>(cursor_variable ? 2 : 1), 0, 0, 0, 0, 0, 0, 1};
    put_le(d, owner.size(), 2);
    put_le(d, unit_name.size(), 2);
    put_le(d, entry_name.size(), 2);
    d.resize(20, 0);
    const std::string names = owner + unit_name + entry_name;
    d.insert(d.end(), names.begin(), names.end());
    d.resize(((names.size() + 3) & ~size_t{3}) + 24, 0);
    // A subprogram of the unit's own package is served from the unit's latest body, whose
    // entries are numbered by frame as this one's.
    put_le(d, sub->entry ? sub->entry : sub->frame + 1, 4);
    const size_t words_at = d.size();
    put_le(d, 0, 4);
    put_le(d, parameters, 4);
    // Each slot holds its cell's address. The value of a text formal without a maximum comes
    // back in a text the transfer makes, whose address it leaves in the slot.
    std::vector<item *> cells;
    std::vector<std::pair<item *, item *>> copy_back;
    item *result_cell = nullptr;
    for (const crossing &v : values) {
        item *formal = v.formal;
        const uint32_t mode = formal == sub->result ? 2 : formal->mode;
        const bool records = formal->type == ty::table && formal->table && formal->table->record;
        // An element's index table is a table only at its own cell, which no transfer keeps.
        for (const record_field &f : records ? formal->table->record->fields : std::vector<record_field>{})
            if (f.table)
                fail(g, CALL_SHAPE, v.node);
        const std::vector<uint32_t> element = records ? record_element_words(formal->table) : std::vector<uint32_t>{};
        // A table of records gives its element's size, then the record header and its fields,
        // as the callee's signature record has them.
        put_le(d, records ? 251u << 24 | (element[0] & 0xfffff) << 4 | mode : argument_word(formal, mode), 4);
        for (size_t i = 1; i < element.size(); ++i)
            put_le(d, element[i], 4);
        if (formal->type == ty::table || formal->type == ty::cursor) {
            // The actual's own cell: the other side reads it and writes its value back there;
            // a function's table comes back as an OUT table does, into an empty one of the
            // caller's, which is answered.
            if (formal == sub->result && formal->type == ty::table) {
                result_cell = temp(g, ty::table);
                result_cell->table = formal->table;
                initialise(g, result_cell);
                cells.push_back(result_cell);
            } else if (v.actual) {
                // A record's index-table field crosses from its own cell.
                cells.push_back(v.actual);
            } else {
                if (kind(g, v.node) != DI_U_NAM && kind(g, v.node) != D_S_ED)
                    fail(g, CALL_SHAPE, v.node);
                cells.push_back(pdt_gen_name(g, v.node));
            }
            if (records) {
                cells.push_back(nullptr);
                continue;
            }
            if (formal->type == ty::table) {
                if (!formal->table)
                    fail(g, TYPE_KIND, v.node);
                // The element's word follows the table's, as the callee's signature record has it.
                put_le(d,
                       type_code(formal->table->type, formal->table->padded) << 24 |
                           (cell_size(formal->table->type, formal->table->max_length) & 0xfffff) << 4,
                       4);
                cells.push_back(nullptr);
            }
            continue;
        }
        const size_t slot = cells.size();
        const bool by_address = formal->type == ty::character && formal->size == 4;
        item *cell = nullptr;
        if (v.node && (mode & 1)) {
            cell = temp_like(g, *formal);
            move(g, v.actual ? convert(g, v.actual, formal->type, v.node) : pdt_gen_value(g, v.node, formal->type),
                 cell);
        } else if (!by_address) {
            cell = temp(g, formal->type, formal->max_length);
            initialise(g, cell);
        }
        cells.push_back(cell);
        if (!(mode & 2))
            continue;
        item *back = cell;
        if (by_address) {
            back = vector_word(g, static_cast<uint32_t>(slot), ty::character);
            back->indirect = true;
        }
        if (formal == sub->result) {
            result_cell = back;
            continue;
        }
        if (v.actual) {
            copy_back.push_back({back, v.actual});
            continue;
        }
        if (kind(g, v.node) != DI_U_NAM)
            fail(g, CALL_SHAPE, v.node);
        copy_back.push_back({back, pdt_gen_name(g, v.node)});
    }
    const uint32_t words = static_cast<uint32_t>(3 + (d.size() - words_at - 8) / 4);
    for (int i = 0; i < 4; ++i)
        d[words_at + i] = static_cast<uint8_t>(words >> 8 * i);
    // The call vector holds 16 words.
    if (cells.size() > 16)
        fail(g, CALL_SHAPE, call);
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i])
            emit(g, PMC_MOVA, {val(cells[i]), val(vector_word(g, static_cast<uint32_t>(i), ty::integer))});
    std::string k = "rcal";
    for (uint8_t b : d)
        k += static_cast<char>(b);
    emit(g, PMC_RCAL, {val(constant(g, k, ty::none, d))});
    // The values are taken out before another call can fill the slots again.
    for (auto &c : copy_back)
        move(g, pdt_convert_fetched(g, c.second, c.first), c.second);
    if (!result_cell || result_cell->type == ty::table)
        return result_cell;
    item *result = temp(g, result_cell->type, result_cell->max_length);
    move(g, result_cell, result);
    return result;
}

// GREATEST_LB and LEAST_UB of STANDARD, called by name.
bool label_builtin(gen_t *g, uint32_t name)
{
    if (!standard_builtin(g, name))
        return false;
    const std::string k = key(g, name);
    return k == "GREATEST_LB" || k == "LEAST_UB";
}

// GREATEST_LB and LEAST_UB: the labels' addresses in the built-in call vector, the slot of the
// result behind them, and VCAL with the selector (1 GREATEST_LB, 0 LEAST_UB) and the labels'
// count.
item *gen_label_bound(gen_t *g, uint32_t call, uint32_t name)
{
    const std::vector<uint32_t> actuals = elements(g, call, AS_P_ASS);
    // The vector holds 16 words, the result's among them.
    if (actuals.empty() || actuals.size() > 15)
        fail(g, CALL_SHAPE, call);
    std::vector<item *> values;
    for (uint32_t a : actuals) {
        if (kind(g, a) == D_ASSOC)
            fail(g, CALL_SHAPE, a);
        values.push_back(pdt_gen_value(g, a, ty::character));
    }
    for (size_t i = 0; i < values.size(); ++i)
        emit(g, PMC_MOVA, {val(values[i]), val(vector_word(g, static_cast<uint32_t>(i), ty::integer))});
    emit(g, PMC_VCAL, {num(key(g, name) == "GREATEST_LB" ? 1 : 0), num(static_cast<int64_t>(values.size()))});
    item *cell = vector_word(g, static_cast<uint32_t>(values.size()), ty::character);
    cell->indirect = true;
    item *value = temp(g, ty::character);
    move(g, cell, value);
    return value;
}

// Word k of the built-in call vector at FP[4], addressed as the argument block is, from its
// start at FP[68].
item *vector_word(gen_t *g, uint32_t k, ty type)
{
    item *it = new_item(g, "<built-in argument>", type, home::outgoing);
    it->offset = static_cast<int32_t>(4 + 4 * k) - ARGUMENT_BASE;
    it->size = 4;
    it->indirect = false;
    return it;
}

// A STANDARD function through its C handler: each argument's cell address in the built-in call
// vector, ICAL into STANDARD's routine vector (through this unit's dependency on STANDARD),
// and the result cell whose address the handler leaves in the last word.
item *call_standard(gen_t *g, uint32_t call, uint32_t name, const char *routine)
{
    uint16_t number = 0;
    const pes_standard_routine *r = routine ? pes_standard_routine_named(routine, &number) : standard_routine(g, name, &number);
    const std::vector<uint32_t> actuals = call == name ? std::vector<uint32_t>{} : normal_arguments(g, call);
    // LIKE with its escape character is a routine of its own.
    if (key(g, name) == "LIKE" && actuals.size() == 3)
        r = pes_standard_routine_named("LIKE ESCAPE", &number);
    const uint32_t n = static_cast<uint32_t>(std::strlen(r->arguments));
    if (actuals.size() > n)
        fail(g, CALL_SHAPE, call);
    // Every argument is made before the vector is filled: an argument may call a built-in too.
    // An actual that fills two slots is taken once.
    std::vector<item *> values, taken(actuals.size(), nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        const ty type = kind_type(r->arguments[i]);
        const uint32_t a = r->actuals ? static_cast<uint32_t>(r->actuals[i] - '0') : i;
        if (a < actuals.size() && actuals[a]) {
            if (kind(g, actuals[a]) == D_ASSOC)
                fail(g, CALL_SHAPE, actuals[a]);
            if (!taken[a])
                taken[a] = pdt_gen_value(g, actuals[a], type);
            values.push_back(taken[a]);
        } else {
            values.push_back(null_constant(g, type));
        }
    }
    for (uint32_t i = 0; i < n; ++i)
        emit(g, PMC_MOVA, {val(values[i]), val(vector_word(g, i, ty::integer))});
    const uint32_t dependency =
        static_cast<uint32_t>(pk_dep_index(g->ectx, g->ectx->unit, static_cast<uint16_t>(at(g, name, S_DEFN) >> 16))) + 1;
    emit(g, PMC_ICAL, {num(dependency), num(1), num(number), num(n + 1)});
    item *cell = vector_word(g, n, kind_type(r->result));
    cell->indirect = true;
    // Taken out before another built-in call fills the vector again.
    item *value = temp(g, cell->type);
    move(g, cell, value);
    return value;
}

// An element of an index table, found (GETX: 1403 when the table has none at the index) or
// made (PUTX) at a null-checked integer index: a temporary whose slot holds the element's
// block, the cell behind its header.
// The field c(i).f names in an index table of records, found without making any code, or
// null for any other name; a name of such an element that is no field of it fails the compile
// when `field_only`.
const record_field *element_field(gen_t *g, uint32_t selected, bool field_only)
{
    std::string path = key(g, at(g, selected, A_D_CHAR));
    uint32_t prefix = at(g, selected, A_NAME);
    while (kind(g, prefix) == D_S_ED) {
        path = key(g, at(g, prefix, A_D_CHAR)) + "." + path;
        prefix = at(g, prefix, A_NAME);
    }
    item *table = kind(g, prefix) == D_INDEXE || kind(g, prefix) == D_APPLY ? table_named(g, at(g, prefix, A_NAME)) : nullptr;
    if (!table || !table->table->record)
        return nullptr;
    for (const record_field &f : table->table->record->fields)
        if (f.name == path)
            return &f;
    if (field_only)
        fail(g, UNKNOWN_NAME, selected);
    return nullptr;
}

ty element_field_type(gen_t *g, uint32_t selected)
{
    const record_field *f = element_field(g, selected, true);
    return f ? f->type : ty::none;
}

// An index table's record element: its fields as cells of the element block whose address one
// slot holds. Read, a missing element raises 1403; as an assignment's target, a missing one is
// made with its fields null.
record_value *element_record(gen_t *g, uint32_t indexed)
{
    item *table = table_named(g, at(g, indexed, A_NAME));
    const std::vector<uint32_t> keys = elements(g, indexed, kind(g, indexed) == D_APPLY ? AS_P_ASS : AS_EXP);
    if (!table || keys.size() != 1 || kind(g, keys[0]) == D_ASSOC)
        fail(g, EXPRESSION_KIND, indexed);
    const table_type *tt = table->table;
    item *index = pdt_gen_value(g, keys[0], ty::integer);
    item *e = new_item(g, "<element>", ty::none, home::local);
    e->element = true;
    e->size = 4;
    g->records.push_back(std::make_unique<record_value>());
    record_value *r = g->records.back().get();
    r->type = tt->record;
    uint32_t offset = 0;
    for (const record_field &f : tt->record->fields) {
        item *it = new_item(g, "<element>." + f.name, f.type, home::local, f.max_length);
        it->indirect = false;
        it->element = true;
        it->element_slot = e;
        it->element_offset = offset;
        it->size = 4;
        it->precision = f.precision;
        it->scale = f.scale;
        it->padded = f.padded;
        it->table = f.table;
        offset += (cell_size(f.type, f.max_length) + 3) & ~3u;
        r->fields.push_back(it);
    }
    if (!g->write_target) {
        emit(g, PMC_GETX, {val(table), val(index), slot_of(e)});
        return r;
    }
    // Made when missing (PUTX), with its fields of the signature's types null: no look for it
    // first, whose 1403 would stand for the exception a handler is handling. Its inner tables,
    // which the signature gives no type, are made here when the first is not yet made.
    emit(g, PMC_PUTX, {val(table), val(index), slot_of(e)});
    std::vector<item *> tables;
    for (item *f : r->fields)
        if (f->type == ty::table)
            tables.push_back(f);
    if (tables.empty())
        return r;
    // A made table's cell starts with its handle, never 0: read as a null indicator, null.
    item *handle = new_item(g, "<element>.<made>", ty::integer, home::local);
    handle->indirect = false;
    handle->element = true;
    handle->element_slot = e;
    handle->element_offset = tables[0]->element_offset;
    handle->size = 4;
    const uint32_t have = pdt_new_block(g);
    emit(g, PMC_TSTN, {val(handle), num(0), to(have)});   // flag 0: jump when null
    for (item *f : tables)
        initialise(g, f);
    pdt_start_block(g, have);
    return r;
}

item *table_element(gen_t *g, uint32_t indexed, bool write)
{
    item *table = table_named(g, at(g, indexed, A_NAME));
    // The analysis may leave an element a call, its key an actual.
    const std::vector<uint32_t> keys = elements(g, indexed, kind(g, indexed) == D_APPLY ? AS_P_ASS : AS_EXP);
    if (!table || keys.size() != 1 || kind(g, keys[0]) == D_ASSOC)
        fail(g, EXPRESSION_KIND, indexed);
    item *index = pdt_gen_value(g, keys[0], ty::integer);
    const table_type *tt = table->table;
    item *e = new_item(g, "<element>", tt->type, home::local, tt->max_length);
    e->indirect = false;
    e->element = true;
    e->size = 4;
    e->precision = tt->precision;
    e->scale = tt->scale;
    e->padded = tt->padded;
    emit(g, write ? PMC_PUTX : PMC_GETX, {val(table), val(index), slot_of(e)});
    return e;
}

// An index table's method through PLITBLM's routine vector (its routines numbered by their
// interface pragmas: COUNT 1, FIRST 2, LAST 3, EXISTS 4, PRIOR 5, NEXT 6, DELETE 7 to 9 by
// its key count): the variable's address in slot 0, the keys from slot 2, a function's result
// in the last slot.
item *table_method(gen_t *g, uint32_t call, uint32_t selected, bool procedure)
{
    item *table = table_named(g, at(g, selected, A_NAME));
    const std::string m = key(g, at(g, selected, A_D_CHAR));
    const std::vector<uint32_t> keys = call == selected ? std::vector<uint32_t>{} : elements(g, call, AS_P_ASS);
    static const char *const methods[] = {"COUNT", "FIRST", "LAST", "EXISTS", "PRIOR", "NEXT"};
    uint16_t routine = 0;
    for (uint16_t i = 0; i < 6; ++i)
        if (m == methods[i])
            routine = static_cast<uint16_t>(i + 1);
    const bool deletes = m == "DELETE";
    if (deletes)
        routine = static_cast<uint16_t>(7 + keys.size());
    if (!routine || procedure != deletes || (deletes ? keys.size() > 2 : keys.size() != (routine >= 4 ? 1u : 0u)))
        fail(g, CALL_SHAPE, call);
    std::vector<item *> values;
    for (uint32_t k : keys) {
        if (kind(g, k) == D_ASSOC)
            fail(g, CALL_SHAPE, k);
        values.push_back(pdt_gen_value(g, k, ty::integer));
    }
    emit(g, PMC_MOVA, {val(table), val(vector_word(g, 0, ty::integer))});
    for (size_t i = 0; i < values.size(); ++i)
        emit(g, PMC_MOVA, {val(values[i]), val(vector_word(g, static_cast<uint32_t>(2 + i), ty::integer))});
    // The methods live in PLITBLM, on which the analysis made this unit depend.
    pl_library_unit *unit = g->ectx->unit, *methods_unit = nullptr;
    uint32_t dependency = 0;
    for (uint16_t i = 0; unit && i < unit->dependency_count; ++i)
        if (unit->dependencies[i] && unit->dependencies[i]->name &&
            std::strcmp(unit->dependencies[i]->name, "PLITBLM") == 0) {
            methods_unit = unit->dependencies[i];
            dependency = i + 1u;
        }
    if (!methods_unit)
        fail(g, CALL_SHAPE, call);
    const uint32_t count = 2 + static_cast<uint32_t>(values.size()) + (procedure ? 0 : 1);
    emit(g, PMC_ICAL, {num(dependency), num(1), num(routine), num(count)});
    if (procedure)
        return nullptr;
    item *cell = vector_word(g, count - 1, ty::integer);
    cell->indirect = true;
    item *value = temp(g, table_method_type(g, selected));
    move(g, cell, value);
    return value;
}

// GREATEST and LEAST take the type their actuals share: a text when the first is one, else a
// number unless every actual is an integer.
ty inline_builtin_type(gen_t *g, uint32_t call, uint32_t name)
{
    const std::string k = key(g, name);
    if (k == "SQLCODE")
        return ty::number;
    if (k == "SQLERRM")
        return ty::character;
    if (k == "ADD_MONTHS" || k == "LAST_DAY" || k == "NEXT_DAY")
        return ty::date;
    if (k == "CONCAT")
        return ty::character;
    if (k == "ABS")
        return ty::number;
    if (k == "NVL") {
        const std::vector<uint32_t> actuals = normal_arguments(g, call);
        if (actuals.size() != 2 || !actuals[0] || !actuals[1])
            fail(g, CALL_SHAPE, call);
        const ty a = expr_type(g, actuals[0]), b = expr_type(g, actuals[1]);
        if (a == ty::integer && b == ty::integer)
            return ty::integer;
        return a == ty::integer ? ty::number : a;
    }
    if (k == "MONTHS_BETWEEN")
        return ty::number;
    const std::vector<uint32_t> args = elements(g, call, AS_P_ASS);
    if (args.empty())
        fail(g, CALL_SHAPE, call);
    if (expr_type(g, args[0]) == ty::character || expr_type(g, args[0]) == ty::date)
        return expr_type(g, args[0]);
    ty t = ty::integer;
    for (uint32_t a : args)
        if (expr_type(g, a) != ty::integer)
            t = ty::number;
    return t;
}

// SQLCODE and SQLERRM from the error being handled (EXCOD, EXMSG); GREATEST and LEAST as a
// run of compares over the actuals in order, null as soon as one of them is.
// GREATEST or LEAST: the actuals compared in order into the result; a null actual makes the
// result null.
item *pdt_gen_greatest_least(gen_t *g, uint32_t call, item *r)
{
    const std::string k = key(g, at(g, call, A_NAME));
    if (k != "GREATEST" && k != "LEAST")
        fail(g, CALL_SHAPE, call);
    const std::vector<uint32_t> args = elements(g, call, AS_P_ASS);
    const ty t = r->type;
    const bool greatest = k == "GREATEST";
    const uint32_t null = pdt_new_block(g), done = pdt_new_block(g);
    move(g, pdt_gen_value(g, args[0], t), r);
    for (size_t i = 1; i < args.size(); ++i) {
        if (kind(g, args[i]) == D_ASSOC)
            fail(g, CALL_SHAPE, args[i]);
        const uint32_t kept = pdt_new_block(g);
        item *w = pdt_gen_value(g, args[i], t);
        if (t == ty::character)
            emit(g, PMC_CMP4C, {val(w), val(r), num(0), to(null)});
        else
            emit(g, t == ty::date ? PMC_CMP3D : t == ty::number ? PMC_CMP3N : PMC_CMP3I, {val(w), val(r), to(null)});
        emit(g, greatest ? PMC_BRLE : PMC_BRGE, {to(kept)});
        move(g, w, r);
        pdt_start_block(g, kept);
    }
    emit(g, PMC_BRNCH, {to(done)});
    pdt_start_block(g, null);
    move(g, null_constant(g, t), r);
    pdt_start_block(g, done);
    return r;
}

item *gen_inline_builtin(gen_t *g, uint32_t call, uint32_t name)
{
    const std::string k = key(g, name);
    const std::vector<uint32_t> args = elements(g, call, AS_P_ASS);
    if (k == "SQLCODE" || k == "SQLERRM") {
        // SQLERRM(n) tells the message of the code it is given, SQLERRM alone that of the
        // error being handled.
        item *code = nullptr;
        if (k == "SQLERRM" && !args.empty()) {
            code = pdt_gen_value(g, normal_arguments(g, call)[0], ty::number);
        } else {
            code = temp(g, ty::number);
            pdt_gen_unary(g, 1000, code, nullptr);
        }
        if (k == "SQLCODE")
            return code;
        item *text = text_result(g, 512);
        pdt_gen_unary(g, 1001, text, code);
        return text;
    }
    // NVL: its first actual unless that is null, then its second (both are evaluated, as any
    // function's actuals are).
    if (k == "NVL") {
        const std::vector<uint32_t> actuals = normal_arguments(g, call);
        const ty t = inline_builtin_type(g, call, name);
        item *a = pdt_gen_value(g, actuals[0], t), *b = pdt_gen_value(g, actuals[1], t);
        item *r = t == ty::character ? text_result(g, std::max(a->max_length, b->max_length)) : temp(g, t);
        r->precision = 0;
        const uint32_t done = pdt_new_block(g);
        move(g, a, r);
        emit(g, PMC_TSTN, {val(r), num(1), to(done)});   // flag 1: jump when present
        move(g, b, r);
        pdt_start_block(g, done);
        return r;
    }
    // ABS: the number, negated when it is below zero; null stays null.
    if (k == "ABS") {
        const std::vector<uint32_t> actuals = normal_arguments(g, call);
        if (actuals.size() != 1 || !actuals[0])
            fail(g, CALL_SHAPE, call);
        item *r = temp(g, ty::number);
        move(g, pdt_gen_value(g, actuals[0], ty::number), r);
        const uint32_t done = pdt_new_block(g);
        emit(g, PMC_CMP3N, {val(r), val(number_constant(g, "0", call)), to(done)});
        emit(g, PMC_BRGE, {to(done)});
        pdt_gen_unary(g, 207, r, r);
        pdt_start_block(g, done);
        return r;
    }
    // CONCAT is the operator ||.
    if (k == "CONCAT") {
        const std::vector<uint32_t> actuals = normal_arguments(g, call);
        if (actuals.size() != 2 || !actuals[0] || !actuals[1])
            fail(g, CALL_SHAPE, call);
        item *a = pdt_gen_value(g, actuals[0], ty::character), *b = pdt_gen_value(g, actuals[1], ty::character);
        item *r = text_result(g, a->max_length + b->max_length);
        emit(g, PMC_CONC3, {val(a), val(b), slot_of(r)});
        return r;
    }
    // The date functions are instructions of their own.
    if (k == "ADD_MONTHS" || k == "LAST_DAY" || k == "MONTHS_BETWEEN" || k == "NEXT_DAY") {
        const std::vector<uint32_t> actuals = normal_arguments(g, call);
        const size_t n = k == "LAST_DAY" ? 1 : 2;
        if (actuals.size() != n || !actuals[0] || (n == 2 && !actuals[1]))
            fail(g, CALL_SHAPE, call);
        item *d = pdt_gen_value(g, actuals[0], ty::date);
        item *r = temp(g, inline_builtin_type(g, call, name));
        if (k == "LAST_DAY") {
            pdt_gen_unary(g, 1212, r, d);
            return r;
        }
        const uint16_t code = k == "ADD_MONTHS" ? 1213 : k == "NEXT_DAY" ? 1216 : 1215;
        uint16_t first = 0, second = 0;
        pdt_builtin_operand_types(g, code, &first, &second);
        return pdt_gen_binary(g, code, r, d, pdt_gen_value(g, actuals[1], predefined(second)));
    }
    return pdt_gen_greatest_least(g, call, temp(g, inline_builtin_type(g, call, name)));
}

// The base of a cursor variable kept in its frame: the record the machine keeps a cursor
// variable's state in (a record of the machine's cursor variables, 88 bytes), in the frame
// that holds the variable, so that it is that frame's to close and free.
item *pdt_cursor_base_of(gen_t *g, const item *variable, frame *owner)
{
    if (!variable || variable->type != ty::cursor)
        fail(g, NOT_A_CURSOR, 0);
    if (owner->number != g->current || variable->frame != owner->number)
        fail(g, UNIT_KIND, 0);
    item *base = new_item(g, "<cursor base>", ty::none, home::cursor);
    base->size = PMC_REFCUR_VARIABLE;
    return base;
}

// A host's cursor variable as a cursor variable of the frame: its cell, and its base, which
// the frame takes from the host when it starts (GBCR: the host's cursor number, or 0 for the
// machine to ask the host for a cursor at the OPEN); the cell then holds that record.
item *pdt_host_cursor_context(gen_t *g, item *bind, frame *owner)
{
    item *cell = new_item(g, "<cursor context for host variable>", ty::cursor, home::local);
    item *base = pdt_cursor_base_of(g, cell, owner);
    emit(g, PMC_GBCR, {num(bind->host), val(base), cursor_word(cell)});
    emit(g, PMC_MOVM, {val(int_constant(g, 0)), val(int_constant(g, 2)), val(cell)});
    g->host_cursors[bind->host] = cell;
    return cell;
}

// A host's cursor variable as the actual of a cursor formal: the frame's cell that holds it,
// passed as any cursor variable is, so that a subprogram opens it for the host.
item *pdt_gen_cursor_context(gen_t *g, uint32_t bind)
{
    auto found = kind(g, bind) == Q_BIND ? g->host_cursors.find(bind_number(g, bind)) : g->host_cursors.end();
    if (found == g->host_cursors.end())
        fail(g, NOT_A_CURSOR, bind);
    return found->second;
}

// The unit's host binds, numbered in the order they first stand in the unit, as the analysis
// had the host describe them; a bind the host describes as a cursor variable becomes a cursor
// variable of the frame (`pdt_host_cursor_context`). The others stay in the host's bind area,
// read and written there at each use.
void pdt_host_var_items(gen_t *g, uint32_t comp_unit, frame *owner)
{
    // Without the host's descriptions the analysis declared no binds: they are numbered as
    // they are met.
    const psi_process_record *process = g->ectx->process;
    if (!process || !process->callbacks || !process->callbacks[PH2_BIND_DECLARE_SLOT])
        return;
    std::vector<uint32_t> uses;
    ptf_state *walk = ptf_state_new(g->ectx);
    ptf_state_set(g->ectx, walk, comp_unit);
    for (uint32_t n = ptf_state_next(g->ectx, walk); n; n = ptf_state_next(g->ectx, walk))
        if (kind(g, n) == Q_BIND)
            uses.push_back(n);
    ptf_state_free(g->ectx, walk);
    std::stable_sort(uses.begin(), uses.end(), [&](uint32_t a, uint32_t b) {
        const uint32_t la = phdgln(g->ectx, a), lb = phdgln(g->ectx, b);
        return la != lb ? la < lb : phdgco(g->ectx, a) < phdgco(g->ectx, b);
    });
    for (uint32_t use : uses) {
        const uint32_t number = bind_number(g, use);
        const uint32_t declaration = holds(g, use, S_DEFN) ? at(g, use, S_DEFN) : 0;
        const uint32_t type = declaration && holds(g, declaration, S_OBJ_TY) ? at(g, declaration, S_OBJ_TY) : 0;
        // Without a frame to hold them (a stand-alone subprogram's binds), a host's cursor
        // variable is not translated where it is used.
        if (!owner || g->host_cursors.count(number) || kind(g, type) != D_CONSTR || !holds(g, type, S_BASE_T) ||
            kind(g, at(g, type, S_BASE_T)) != Q_CURSOR)
            continue;
        pdt_host_cursor_context(g, pdt_bind_item(g, use, ty::cursor), owner);
    }
}

// The frame's host cursors handed back at its end: each cursor's number stored into its bind
// (SBCR, SBAS), so that the host fetches from the cursor the unit opened.
void give_back_host_cursors(gen_t *g)
{
    for (const auto &[number, cell] : g->host_cursors)
        if (cell->frame == g->current) {
            emit(g, PMC_SBCR, {cursor_word(cell)});
            emit(g, PMC_SBAS, {num(number)});
        }
}

// A unit that uses host binds is entered through "<host variable frame>", frame 1 (the frames
// made before it move up by one), which calls the unit's main frame: the frame, then its body.
frame *pdt_host_var_frame(gen_t *g)
{
    auto made = std::make_unique<frame>();
    made->name = "<host variable frame>";
    made->depth = -1;
    made->entry_block = pdt_new_block(g);
    g->frames.insert(g->frames.begin() + 1, std::move(made));
    for (uint32_t i = 0; i < g->frames.size(); ++i)
        g->frames[i]->number = i;
    for (auto &it : g->items)
        if (it->frame >= 1)
            ++it->frame;
    for (auto &sub : g->subprograms)
        ++sub->frame;
    return g->frames[1].get();
}

// The host variable frame's code: a call of the main frame, then the return to the host.
void pdt_host_var_body(gen_t *g, frame *host, frame *main)
{
    main->main = false;
    host->main = true;
    open_frame(g, host->number);
    emit(g, PMC_CALL, {to(main->entry_block)});
    emit(g, PMC_RET, {});
}

void add_host_variable_frame(gen_t *g)
{
    if (g->bind_names.empty())
        return;
    frame *main = nullptr;
    for (auto &f : g->frames)
        if (f->main)
            main = f.get();
    frame *host = pdt_host_var_frame(g);
    pdt_host_var_body(g, host, main);
}

} // namespace

extern "C" {

} // extern "C"

namespace {

// A label's block, made where the label is met: two blocks of a subprogram may each have a
// label of one name, so a label is known by its declaration.
uint32_t label_block(gen_t *g, uint32_t label)
{
    const uint32_t block = pdt_new_block(g);
    g->label_blocks[label] = block;
    return block;
}

// The jumps of the unit bound to their labels once every label has its block: a GOTO branches
// to a block of its own until then, which names the label's declaration.
// An integer operation whose result only an unconstrained integer's assignment reads, right
// after it, stores its result there itself: `s := s + 1` is one ADDI, not an ADDI into a
// temporary and its move. The temporary must be read nowhere else in the frame.
void count_uses(const statement &s, std::map<const item *, int> &uses)
{
    for (const operand &o : s.ops)
        if (o.it)
            ++uses[o.it];
    for (const statement &field : s.fields)
        count_uses(field, uses);
}

void fuse_integer_moves(frame &f)
{
    std::map<const item *, int> uses;
    for (const statement &s : f.statements)
        count_uses(s, uses);
    for (const statement &s : f.first_block)
        count_uses(s, uses);
    const auto plain = [](const operand &o) {
        return o.kind == operand::value && o.it && !o.plus && !o.slot && !o.through && !o.handle && o.reg < 0;
    };
    std::vector<statement> out;
    out.reserve(f.statements.size());
    for (size_t i = 0; i < f.statements.size(); ++i) {
        statement &s = f.statements[i];
        if (s.kind == statement::instruction && (s.opcode == PMC_ADDI || s.opcode == PMC_SUBI || s.opcode == PMC_MULI) &&
            s.ops.size() == 3 && plain(s.ops[2]) && i + 1 < f.statements.size()) {
            const item *t = s.ops[2].it;
            const statement &next = f.statements[i + 1];
            if (t->temporary && t->type == ty::integer && uses[t] == 2 && next.kind == statement::assignment &&
                next.fields.empty() && next.checks == 0 && next.ops.size() == 2 && plain(next.ops[0]) &&
                next.ops[0].it == t && plain(next.ops[1]) && next.ops[1].it->type == ty::integer &&
                !next.ops[1].it->ranged && !next.ops[1].it->not_null && next.ops[1].it->where != home::host) {
                s.ops[2] = next.ops[1];
                out.push_back(std::move(s));
                ++i;
                continue;
            }
        }
        out.push_back(std::move(s));
    }
    f.statements = std::move(out);
}

void pdt_resolve_jumps(gen_t *g)
{
    for (auto &f : g->frames)
        for (statement &s : f->statements)
            for (operand &o : s.ops) {
                if (o.kind != operand::target)
                    continue;
                const auto jump = g->pending_jumps.find(o.block);
                if (jump == g->pending_jumps.end())
                    continue;
                const auto label = g->label_blocks.find(jump->second);
                if (label == g->label_blocks.end())
                    fail(g, UNKNOWN_NAME, jump->second);
                o.block = label->second;
            }
    g->pending_jumps.clear();
}

// CASE: the selector taken once, the choices tried in order; with no choice taken and no
// ELSE, 6592.
void gen_case(gen_t *g, uint32_t s)
{
    const uint32_t selector = at(g, s, A_EXP);
    item *sel = nullptr;
    ty st = ty::none;
    if (selector) {
        st = expr_type(g, selector);
        if (st == ty::none || st == ty::boolean)
            st = ty::integer;
        item *v = pdt_gen_value(g, selector, st);
        sel = temp(g, st, st == ty::character ? v->max_length : 0);
        sel->padded = v->padded;
        move(g, v, sel);
    }
    const uint32_t end = pdt_new_block(g);
    bool others = false;
    for (uint32_t alternative : elements(g, s, AS_ALTER)) {
        const uint32_t yes = pdt_new_block(g), next = pdt_new_block(g);
        for (uint32_t choice : elements(g, alternative, AS_CHOIC)) {
            if (kind(g, choice) == D_OTHERS) {
                others = true;
                emit(g, PMC_BRNCH, {to(yes)});
            } else if (!sel) {
                const uint32_t other = pdt_new_block(g);
                pdt_gen_cond(g, choice, yes, other, other);
                pdt_start_block(g, other);
            } else {
                const ty ct = expr_type(g, choice);
                if (ct == ty::none)
                    continue;   // a NULL choice matches nothing
                const ty t = st == ty::number || ct == ty::number ? ty::number : st;
                item *x = convert(g, sel, t, choice), *y = pdt_gen_value(g, choice, t);
                const uint32_t other = pdt_new_block(g);
                auto varying = [](const item *it) { return it->where != home::constant && !it->padded; };
                if (t == ty::character)
                    emit(g, PMC_CMP4C, {val(x), val(y), num(varying(x) || varying(y) ? 0 : ' '), to(other)});
                else
                    emit(g, t == ty::number ? PMC_CMP3N : PMC_CMP3I, {val(x), val(y), to(other)});
                emit(g, PMC_BRZER, {to(yes)});
                pdt_start_block(g, other);
            }
        }
        emit(g, PMC_BRNCH, {to(next)});
        pdt_start_block(g, yes);
        pdt_gen_stmts(g, alternative);
        emit(g, PMC_BRNCH, {to(end)});
        pdt_start_block(g, next);
    }
    if (!others)
        emit(g, PMC_RASIX, {num(6592)});
    pdt_start_block(g, end);
}

} // namespace

extern "C" {

// The constructs left by a jump from `start` up to, not including, `stop`: the cursors of the
// cursor FOR loops left are closed, and leaving every handler around the jump clears the
// exception it handles.
void pdt_gen_leave_scopes(pdt_generation_state *g, uint32_t stop, uint32_t start)
{
    std::vector<uint32_t> left;
    uint32_t handlers_left = 0;
    for (uint32_t up = at(g, start, A_UP); up && up != stop; up = at(g, up, A_UP)) {
        if (kind(g, up) == D_LOOP)
            left.push_back(up);
        if (kind(g, up) == D_ALTERN)
            ++handlers_left;
    }
    for (size_t i = g->loop_cursors.size(); i-- > 0;)
        if (std::find(left.begin(), left.end(), g->loop_cursors[i].node) != left.end())
            emit(g, PMC_CLOSC, {cursor_record_word(g->loop_cursors[i].cursor), num(1)});
    if (handlers_left > 0 && handlers_left >= g->handler_depth)
        emit(g, PMC_CLREX, {});
}

void pdt_gen_goto(pdt_generation_state *g, uint32_t goto_statement)
{
    const uint32_t name = at(g, goto_statement, A_NAME);
    // A GOTO out of a cursor FOR loop closes the loop's cursor first. The label is in the
    // first statement list around the GOTO that holds it; the loops passed on the way up to
    // that list are the ones the GOTO leaves.
    const std::string label = key(g, name);
    uint32_t declaration = 0;
    auto holds_label = [&](uint32_t list) {
        for (uint32_t st : elements(g, list, AS_LIST))
            if (kind(g, st) == D_LABELE)
                for (uint32_t id : elements(g, st, AS_ID))
                    if (key(g, id) == label) {
                        declaration = id;
                        return true;
                    }
        return false;
    };
    uint32_t stop = 0;
    for (uint32_t up = at(g, goto_statement, A_UP); up && !stop; up = at(g, up, A_UP))
        if (kind(g, up) == DS_STM ? holds_label(up) : holds(g, up, AS_STM) && holds_label(at(g, up, AS_STM)))
            stop = up;
    if (!declaration)
        fail(g, UNKNOWN_NAME, name);
    pdt_gen_leave_scopes(g, stop, goto_statement);
    const uint32_t pending = pdt_new_block(g);
    g->pending_jumps[pending] = declaration;
    emit(g, PMC_BRNCH, {to(pending)});
}

void pdt_gen_stmts(pdt_generation_state *g, uint32_t list_owner)
{
    for (uint32_t s : elements(g, list_owner, AS_STM))
        gen_statement(g, s);
}

// The type two or more values are compared as: a date, else a number, else a text, else an
// integer; a null literal has none of its own.
ty comparison_type(gen_t *g, const std::vector<uint32_t> &values)
{
    bool date = false, number = false, text = false;
    for (uint32_t v : values) {
        const ty t = expr_type(g, v);
        date = date || t == ty::date;
        number = number || t == ty::number;
        text = text || t == ty::character;
    }
    return date ? ty::date : number ? ty::number : text ? ty::character : ty::integer;
}

// Membership, x [NOT] BETWEEN a AND b and x [NOT] IN (list), three-valued: it falls through
// when true, branches to `no` when false and to `null` when null. With three distinct outcomes
// a null met on the way is remembered in a BOOLEAN temporary (0 until then), tested at the end.
void pdt_gen_membership(pdt_generation_state *g, uint32_t c, uint32_t yes, uint32_t no, uint32_t null)
{
    const bool positive = kind(g, at(g, c, A_MEMBER)) == D_IN_OP;
    const uint32_t set = at(g, c, A_TYPE_R);
    const bool range = kind(g, set) == D_RANGE;
    if (!range && kind(g, set) != DS_EXP)
        fail(g, EXPRESSION_KIND, c);
    std::vector<uint32_t> values = {at(g, c, A_EXP)};
    const std::vector<uint32_t> list = range ? std::vector<uint32_t>{at(g, set, A_EXP1), at(g, set, A_EXP2)}
                                             : elements(g, set, AS_LIST);
    if (list.empty())
        fail(g, EXPRESSION_KIND, c);
    values.insert(values.end(), list.begin(), list.end());
    const ty t = comparison_type(g, values);
    item *r = nullptr;
    if (null != yes && null != no) {
        r = temp(g, ty::boolean);
        move(g, int_constant(g, 0), r);
    }
    item *v = pdt_gen_value(g, values[0], t);
    auto compare = [&](uint32_t with, uint16_t code, uint32_t false_target, uint32_t null_target) {
        emit_condition(g, statement::compare_branch, {val(v), val(pdt_gen_value(g, with, t))}, code, false_target,
                       null_target);
    };
    // A null seen: remembered, then on at `next`.
    auto remember_null = [&](uint32_t block, uint32_t next) {
        pdt_start_block(g, block);
        move(g, null_constant(g, ty::integer), r);
        emit(g, PMC_BRNCH, {to(next)});
    };
    const uint32_t decided = positive ? no : yes;   // where a failed step of the test leads
    if (range) {
        const uint32_t upper = pdt_new_block(g);
        const uint32_t first_null = r ? pdt_new_block(g) : null != decided ? upper : null;
        compare(list[0], CC_GE, decided, first_null);
        if (r) {
            emit(g, PMC_BRNCH, {to(upper)});
            remember_null(first_null, upper);
        }
        pdt_start_block(g, upper);
        compare(list[1], positive || r ? CC_LE : CC_GT, positive || !r ? no : yes, null);
    } else {
        for (size_t i = 0; i + 1 < list.size(); ++i) {
            const uint32_t next = pdt_new_block(g);
            const uint32_t seen_null = r ? pdt_new_block(g) : null != (positive ? yes : no) ? next : null;
            compare(list[i], CC_NE, positive ? yes : no, seen_null);
            if (r) {
                emit(g, PMC_BRNCH, {to(next)});
                remember_null(seen_null, next);
            }
            pdt_start_block(g, next);
        }
        compare(list.back(), !positive || r ? CC_NE : CC_EQ, positive && r ? yes : no, null);
    }
    if (r)
        // Past every step undecided: null when a null was seen, else the test's own outcome.
        emit_condition(g, statement::test_branch, {val(r)}, TC_TRUE, positive ? (range ? yes : no) : (range ? no : yes),
                       null);
    emit(g, PMC_BRNCH, {to(yes)});
}

void pdt_gen_cond(pdt_generation_state *g, uint32_t c, uint32_t yes, uint32_t no, uint32_t null)
{
    switch (kind(g, c)) {
    case D_PARENT:
        pdt_gen_cond(g, at(g, c, A_EXP), yes, no, null);
        return;
    case D_BINARY: {
        const bool conjunction = kind(g, at(g, c, A_BINARY)) == D_AND_TH;
        const uint32_t second = pdt_new_block(g);
        // AND: a false or null first operand decides; OR: a true one does. A null first
        // operand still needs the second to tell false from null.
        const uint32_t first_null = pdt_new_block(g);
        if (conjunction)
            pdt_gen_cond(g, at(g, c, A_EXP1), second, no, first_null);
        else
            pdt_gen_cond(g, at(g, c, A_EXP1), yes, second, first_null);
        pdt_start_block(g, second);
        pdt_gen_cond(g, at(g, c, A_EXP2), yes, no, null);
        pdt_start_block(g, first_null);
        if (conjunction)
            pdt_gen_cond(g, at(g, c, A_EXP2), null, no, null);
        else
            pdt_gen_cond(g, at(g, c, A_EXP2), yes, null, null);
        return;
    }
    case D_F_CALL: {
        const std::string op = operator_name(g, c);
        const std::vector<uint32_t> args = elements(g, c, AS_P_ASS);
        if (op == "NOT") {
            pdt_gen_cond(g, args.at(0), no, yes, null);
            return;
        }
        if (op == "IS NULL" || op == "IS NOT NULL") {
            const ty t = expr_type(g, args.at(0));
            item *v = pdt_gen_value(g, args[0], t == ty::none ? ty::integer : t);
            const bool text = v->type == ty::character;
            const uint16_t code = op == "IS NULL" ? (text ? TC_TEXT_NULL : TC_NULL) : (text ? TC_TEXT_NOT_NULL : TC_NOT_NULL);
            emit_condition(g, statement::test_branch, {val(v)}, code, no, no);
            emit(g, PMC_BRNCH, {to(yes)});
            return;
        }
        if (!relational(op) || args.size() != 2)
            break;
        const ty a = expr_type(g, args[0]), b = expr_type(g, args[1]);
        if (a == ty::none || b == ty::none) {
            // A comparison with NULL is null whatever the other operand holds.
            emit_condition(g, statement::compare_branch, {val(null_constant(g, ty::integer)), val(null_constant(g, ty::integer))},
                           compare_code(op), no, null);
            return;
        }
        ty t = a == ty::date || b == ty::date         ? ty::date
               : a == ty::number || b == ty::number   ? ty::number
               : a == ty::character                   ? ty::character
                                                      : ty::integer;
        item *x = pdt_gen_value(g, args[0], t), *y = pdt_gen_value(g, args[1], t);
        emit_condition(g, statement::compare_branch, {val(x), val(y)}, compare_code(op), no, null);
        emit(g, PMC_BRNCH, {to(yes)});
        return;
    }
    case D_MEMBER:
        pdt_gen_membership(g, c, yes, no, null);
        return;
    default:
        break;
    }
    // A BOOLEAN value: 1 true, 0 false.
    item *v = pdt_gen_value(g, c, ty::integer);
    emit_condition(g, statement::test_branch, {val(v)}, TC_TRUE, no, null);
    emit(g, PMC_BRNCH, {to(yes)});
}

void pdt_gen_loop(pdt_generation_state *g, uint32_t loop)
{
    const uint32_t scheme = at(g, loop, A_ITERAT);
    const uint32_t top = pdt_new_block(g), exit = pdt_new_block(g);
    g->loop_exits.push_back(exit);
    g->loop_handler_depths.push_back(g->handler_depth);
    const uint32_t k = kind(g, scheme);
    uint32_t range_kind = k == D_FOR ? kind(g, at(g, scheme, A_D_R_)) : 0;
    // A cursor with parameters is named by a call with its actuals; another unit's cursor by
    // its selected name.
    if (range_kind == D_APPLY || range_kind == D_F_CALL) {
        const uint32_t name = at(g, at(g, scheme, A_D_R_), A_NAME);
        const binding *b = kind(g, name) == DI_U_NAM ? lookup(g, key(g, name)) : nullptr;
        if ((b && b->cursor) || (kind(g, name) == D_S_ED && kind(g, pdt_selected_defn(g, name)) == QI_CURSO))
            range_kind = Q_C_CALL;
    }
    if (range_kind == Q_C_CALL || range_kind == Q_SELECT) {
        // A cursor FOR loop: the cursor is closed when the loop ends, however it ends; an
        // exception leaving the loop's blocks closes it and is raised again.
        g->scopes.emplace_back();
        explicit_cursor *x = nullptr;
        uint32_t head = 0;
        if (range_kind == Q_C_CALL) {
            const uint32_t call = at(g, scheme, A_D_R_);
            x = cursor_named(g, at(g, call, A_NAME));
            cursor_arguments(g, x, call);
            open_cursor(g, x);
            record_value *r = loop_record(g, at(g, scheme, A_ID), x->row);
            head = top;
            pdt_start_block(g, head);
            fetch_row(g, val(x->record), x, r->fields, exit);
        } else {
            pdt_gen_cursor_loop(g, scheme, &x, &head, exit);
        }
        const uint32_t body = pdt_new_block(g), end = pdt_new_block(g), closing = pdt_new_block(g);
        pdt_start_block(g, body);
        g->loop_cursors.push_back({x, g->loop_exits.size() - 1, loop});
        pdt_gen_stmts(g, loop);
        g->loop_cursors.pop_back();
        pdt_start_block(g, end);
        emit(g, PMC_BRNCH, {to(head)});
        handler h;
        h.exception = 2;
        h.first = head;
        h.end = end;
        h.code = closing;
        cur(g).handlers.push_back(h);
        pdt_start_block(g, closing);
        emit(g, PMC_CLOSC, {cursor_record_word(x), num(1)});
        emit(g, PMC_RASRX, {});
        pdt_start_block(g, exit);
        emit(g, PMC_MOVI, {val(int_constant(g, 0)), val(x->found)});
        emit(g, PMC_CLOSC, {cursor_record_word(x), num(1)});
        g->loop_exits.pop_back();
        g->loop_handler_depths.pop_back();
        g->scopes.pop_back();
        return;
    }
    if (k == D_FOR || k == D_REVERS) {
        // The bounds are taken once; the index and "<final index>" are the loop's own.
        const uint32_t range = at(g, scheme, A_D_R_);
        if (kind(g, range) != D_RANGE)
            fail(g, STATEMENT_KIND, range);
        const bool reverse = k == D_REVERS;
        g->scopes.emplace_back();
        item *index = new_item(g, key(g, at(g, scheme, A_ID)), ty::integer, home::local);
        item *final = new_item(g, "<final index>", ty::integer, home::local);
        move(g, pdt_gen_value(g, at(g, range, reverse ? A_EXP2 : A_EXP1), ty::integer), index);
        move(g, pdt_gen_value(g, at(g, range, reverse ? A_EXP1 : A_EXP2), ty::integer), final);
        binding b;
        b.it = index;
        declare(g, index->name, b);
        const uint32_t null_bound = pdt_new_block(g), body = pdt_new_block(g);
        // A null bound is found by the first test, the only one made before a round: the body
        // writes neither the index nor the final index, so that a round's own test (after the
        // body, before the index steps) decides whether another follows. The last round ends
        // the loop without stepping past the final index.
        emit(g, PMC_CMP3I, {val(index), val(final), to(null_bound)});
        emit(g, reverse ? PMC_BRNEG : PMC_BRGT, {to(exit)});
        emit(g, PMC_BRNCH, {to(body)});
        pdt_start_block(g, null_bound);
        emit(g, PMC_RASIX, {num(6502)});
        pdt_start_block(g, top);
        emit(g, reverse ? PMC_SUBI : PMC_ADDI, {val(index), val(int_constant(g, 1)), val(index)});
        pdt_start_block(g, body);
        pdt_gen_stmts(g, loop);
        emit(g, PMC_CMP3I, {val(index), val(final), to(exit)});
        emit(g, reverse ? PMC_BRGT : PMC_BRNEG, {to(top)});
        g->scopes.pop_back();
    } else {
        pdt_start_block(g, top);
        item *mark = nullptr;
        uint32_t leave = 0;
        if (k == D_WHILE) {
            // The condition's temporaries are given back in the body and on the way out, which
            // an EXIT does not take.
            const uint32_t body = pdt_new_block(g);
            leave = pdt_new_block(g);
            const size_t start = cur(g).statements.size();
            pdt_gen_cond(g, at(g, scheme, A_EXP), body, leave, leave);
            mark = temporary_mark(g, start);
            pdt_start_block(g, body);
            release_to(g, mark);
        } else if (scheme) {
            fail(g, STATEMENT_KIND, scheme);
        }
        pdt_gen_stmts(g, loop);
        emit(g, PMC_BRNCH, {to(top)});
        if (leave) {
            pdt_start_block(g, leave);
            release_to(g, mark);
        }
    }
    pdt_start_block(g, exit);
    g->loop_exits.pop_back();
    g->loop_handler_depths.pop_back();
}

void pdt_gen_call(pdt_generation_state *g, uint32_t call)
{
    if (const uint32_t m = table_method_of(g, call)) {
        table_method(g, call, m, true);
        return;
    }
    const uint32_t name = at(g, call, A_NAME);
    if (kind(g, name) == Q_LINK) {
        remote_call(g, call, name, true);
        return;
    }
    if (kind(g, name) == D_S_ED) {
        subprogram *p = external_subprogram(g, name);
        if (!p || p->result)
            fail(g, CALL_SHAPE, call);
        call_subprogram(g, call, p, normal_arguments(g, call));
        return;
    }
    subprogram *sub = local_subprogram(g, name);
    if (!sub)
        sub = standalone_subprogram(g, name);
    if (!sub || sub->result)
        fail(g, CALL_SHAPE, call);
    call_subprogram(g, call, sub, normal_arguments(g, call));
}

} // extern "C"

namespace {

// The statement's text, rebuilt with its program values as binds; the bind and INTO names.
// Whether two selected components name the same field of the same record; one through an
// element (c(3).r.s, c(4).r.s) is a value of its own, as the text gives it.
bool same_path(gen_t *g, uint32_t a, uint32_t b)
{
    if (kind(g, a) != kind(g, b))
        return false;
    if (kind(g, a) == D_S_ED)
        return same_path(g, at(g, a, A_NAME), at(g, b, A_NAME)) && key(g, at(g, a, A_D_CHAR)) == key(g, at(g, b, A_D_CHAR));
    return (kind(g, a) == DI_U_NAM || kind(g, a) == Q_BIND) && key(g, a) == key(g, b);
}

std::string locked_table(gen_t *g, uint32_t query);

cursor_text sql_text_of(gen_t *g, uint32_t statement, uint32_t query, std::vector<uint32_t> *bind_names,
                        std::vector<uint32_t> *into_names, bool row_identifier)
{
    const std::string of = row_identifier ? locked_table(g, query) : std::string();
    lis_cell_store cells;
    lis_init_free_cells(g->ectx, &cells, LIS_CALL_HEAP);
    pun_text_builder builder;
    PUNALC(g->ectx, &cells, &builder);
    // The builder's text is freed however the generation ends.
    struct release {
        pun_text_builder *b;
        ~release() { PUNFRE(b); }
    } owner{&builder};
    pun_init(&builder);
    builder.row_identifier = row_identifier ? 1 : 0;
    builder.row_identifier_of = of.c_str();
    pun_sql_text(&builder, query);
    if (pun_table_bind_check(g->ectx, query, &builder) != 1) {
        pcm_error_at_node(g->ectx, 950, 2, statement, nullptr, nullptr, nullptr, nullptr);
        fail(g, SQL_SHAPE, statement);
    }
    cursor_text c;
    std::vector<char> copy(static_cast<size_t>(builder.length) + 1);
    pun_copy_text(&builder, copy.data());
    c.text = copy.data();
    // The lists are newest first; the statement wants them in the order they were met.
    for (lis_cell *cell = builder.bound; cell; cell = cell->next)
        bind_names->insert(bind_names->begin(), static_cast<uint32_t>(cell->value));
    for (lis_cell *cell = builder.into; cell; cell = cell->next)
        into_names->insert(into_names->begin(), static_cast<uint32_t>(cell->value));
    // A repeated value reuses its first placeholder: its own position's number is in no text and
    // gets no bind (the database knows no such placeholder).
    auto same = [&](uint32_t a, uint32_t b) {
        if (kind(g, a) != kind(g, b))
            return false;
        if (kind(g, a) == D_S_ED)
            return same_path(g, a, b);
        // An element of an index table, and a method's value, has a placeholder of its own, as
        // the text gives it.
        if (kind(g, a) == D_INDEXE || kind(g, a) == D_APPLY || kind(g, a) == D_F_CALL)
            return a == b;
        const uint32_t da = at(g, a, S_DEFN), db = at(g, b, S_DEFN);
        return da && kind(g, a) != Q_BIND ? da == db : key(g, a) == key(g, b);
    };
    for (size_t i = 0; i < bind_names->size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if ((*bind_names)[j] && same((*bind_names)[i], (*bind_names)[j])) {
                (*bind_names)[i] = 0;
                break;
            }
    c.binds = static_cast<uint32_t>(bind_names->size());
    c.defines = static_cast<uint32_t>(into_names->size());
    return c;
}

// The value-type code a bind or define of the item names.
uint32_t sql_type_code(const item *it)
{
    return it->type == ty::number ? 2 : it->type == ty::character ? 1 : it->type == ty::date ? 12 : 3;
}

// The value-type code of a bind; a date is bound from its external form (an item marked
// external), which pdt_gen_binds makes just before the statement runs.
uint32_t bind_type_code(gen_t *, const item *it)
{
    return sql_type_code(it);
}

// The word of an explicit cursor's pointer that holds its record's address while it is open.
operand cursor_record_word(explicit_cursor *x)
{
    return val(x->pointer);
}

// Every statement and cursor is three items: its context (the statement's text, and the
// counts of its binds and defines, a descriptor of the code descriptor), its base (the record
// in which the machine keeps the cursor's state) and its pointer (the word the open stores the
// record's address in, through which it is closed and asked whether it is open).
//
// The context of a statement: its text rebuilt, the program values it binds made items in
// placeholder order (null where a repeated value reuses an earlier placeholder), its INTO
// targets' names handed out. Mode 3 is an OPEN ... FOR, whose query's select list gives the
// row a cursor variable's fetch may read; mode 4 a locking cursor's query, whose row is
// followed by the row's identifier; mode 0 any other statement or query.
item *current_of_row(gen_t *g, uint32_t name, uint32_t target);

// A host bind of a plain value (no host array, no cursor variable).
bool host_value(gen_t *g, uint32_t b)
{
    return kind(g, b) == Q_BIND && !host_table_of(g, b) && !g->host_cursors.count(bind_number(g, b));
}

// The cell a statement binds for a host bind, read from the bind area by pdt_gen_binds when
// the statement runs (a cursor's OPEN, not its declaration): a text (up to 2000 bytes, the
// longest a VARCHAR2 column holds) or a date when the host describes the bind as one, else a
// number.
item *host_read_cell(gen_t *g, uint32_t b)
{
    const ty described = expr_type(g, b);
    const ty t = described == ty::character || described == ty::date ? described : ty::number;
    item *cell = temp(g, t, t == ty::character ? 2000 : 0);
    g->host_reads[cell] = b;
    return cell;
}

// The cell a statement binds for an element of an index table, filled from the table when the
// statement runs (a cursor's OPEN, not its declaration), its key as it is then; null for a name
// that is no such element.
item *element_read_cell(gen_t *g, uint32_t b)
{
    if (kind(g, b) != D_INDEXE && kind(g, b) != D_APPLY)
        return nullptr;
    const uint32_t name = at(g, b, A_NAME);
    const binding *named = kind(g, name) == DI_U_NAM ? lookup(g, key(g, name)) : nullptr;
    const item *table = named && named->it ? named->it : external_variable(g, name);
    if (!table || table->type != ty::table || table->table->record)
        fail(g, SQL_SHAPE, b);
    const table_type *tt = table->table;
    item *cell = temp_like(g, *tt);
    g->element_reads[cell] = b;
    return cell;
}

// The cell a statement binds for a value read out of an index table's element, a field of it
// (c(i).f, c(i).r.f) or a method of its inner table (c(i).t.count): worked out into the cell
// when the statement runs (a cursor's OPEN, not its declaration), from the element as it is
// then.
item *value_read_cell(gen_t *g, uint32_t b, uint32_t method)
{
    // Its type from the declarations alone: asking the value's own would read the element here.
    const ty t = method ? table_method_type(g, method) : element_field_type(g, b);
    item *cell = temp(g, t, t == ty::character ? 2000 : 0);
    g->value_reads[cell] = b;
    return cell;
}

// Whether a selected name reads a field of an index table's element, however deep.
bool field_of_element(gen_t *g, uint32_t name)
{
    if (kind(g, name) != D_S_ED)
        return false;
    while (kind(g, name) == D_S_ED)
        name = at(g, name, A_NAME);
    return kind(g, name) == D_INDEXE || kind(g, name) == D_APPLY;
}

uint32_t row_columns(gen_t *g, uint32_t query);

item *pdt_cursor_context_sql(gen_t *g, uint32_t statement, uint32_t query, std::vector<item *> *binds,
                             std::vector<uint32_t> *into, uint32_t mode)
{
    std::vector<uint32_t> bind_names;
    cursor_text c = sql_text_of(g, statement, query, &bind_names, into, mode == 4);
    if (mode == 3) {
        // The row's columns: the select items of the first SELECT, or, where a star (or a
        // table's star, t.*) stands among them, the row the analysis made of the query.
        uint32_t first = at(g, query, A_EXP);
        while (first && kind(g, first) == Q_BINARY)
            first = at(g, first, A_EXP1);
        const std::vector<uint32_t> items = elements(g, first, AS_EXP);
        c.defines = static_cast<uint32_t>(items.size());
        const auto star = [&](uint32_t i) {
            return kind(g, i) == D_ALL || (kind(g, i) == D_S_ED && kind(g, at(g, i, A_D_CHAR)) == D_ALL);
        };
        if (std::any_of(items.begin(), items.end(), star)) {
            c.defines = row_columns(g, query);
            if (!c.defines)
                fail(g, SQL_SHAPE, statement);
        }
    }
    for (uint32_t b : bind_names) {
        // The one name of a cursor among the values is that of WHERE CURRENT OF.
        const binding *named = b && kind(g, b) == DI_U_NAM ? lookup(g, key(g, b)) : nullptr;
        const bool cursor = (named && named->cursor) || (b && kind(g, b) == D_S_ED && kind(g, pdt_selected_defn(g, b)) == QI_CURSO);
        // A method of a table that is a field of a program value, c(i).t.count, and a field
        // of an element, c(i).r.f, are values worked out as the statement runs.
        const uint32_t called = !b ? 0 : kind(g, b) == D_APPLY || kind(g, b) == D_F_CALL ? at(g, b, A_NAME) : b;
        const uint32_t method =
            kind(g, called) == D_S_ED && kind(g, at(g, at(g, called, A_D_CHAR), S_DEFN)) == DI_FUNCT ? called : 0;
        const bool worked_out = !cursor && (method || (b && field_of_element(g, b)));
        item *element = b && !cursor && !worked_out ? element_read_cell(g, b) : nullptr;
        binds->push_back(!b ? nullptr : cursor ? current_of_row(g, b, at(g, query, A_NAME))
                                      : worked_out ? value_read_cell(g, b, method)
                                      : element ? element
                                      : host_value(g, b) ? host_read_cell(g, b)
                                                         : pdt_gen_name(g, b));
    }
    g->cursors.push_back(c);
    item *context = new_item(g, "<cursor " + std::to_string(g->cursors.size()) + ">", ty::none, home::constant);
    context->cursor = static_cast<uint32_t>(g->cursors.size());
    g->constants.push_back(context);
    return context;
}

// A statement's pointer: the record's address and the word beside it that the open clears. A
// frame's slots are not cleared when it is entered, so with `initialise` the frame's first
// block clears it (a package's pointer, a variable of the package, where it is declared):
// closing a cursor never opened is then 1001.
item *pdt_cursor_ptr_item(gen_t *g, home where, bool initialise)
{
    item *pointer = new_item(g, "<cursor ptr>", ty::none, where);
    pointer->size = 8;
    pointer->cursor_state = true;
    if (initialise) {
        statement s;
        s.opcode = PMC_CLRC;
        s.ops = {val(pointer)};
        if (where == home::package)
            cur(g).statements.push_back(std::move(s));
        else
            cur(g).first_block.push_back(std::move(s));
    }
    return pointer;
}

// The record of a statement's cursor in its frame (or, for a package's cursor, among the
// package's variables, so that it stays open from call to call); it names its context, so
// that the debugger shows the statement a record runs.
item *pdt_cursor_base_item(gen_t *g, const item *context, home where)
{
    item *record = new_item(g, "<cursor base>", ty::none, where);
    record->size = PMC_CURSOR_RECORD;
    record->cursor = context->cursor;
    record->cursor_state = true;
    return record;
}

// An explicit cursor's row, the defines its fetches take the columns into: a cell per
// select-list item of the type the analysis gave it (a column's type as its table declares
// it, an expression's text up to 2000 bytes), so that no fetch's target narrows what the next
// one gets. A row of other types is mirrored from the first fetch's targets instead.
bool typed_select_list(gen_t *g, uint32_t query);

void pdt_cursor_row(gen_t *g, explicit_cursor *x, uint32_t query)
{
    if (!typed_select_list(g, query))
        return;
    const uint32_t row = at(g, query, S_OBJ_TY);
    for (const record_field &f : row_type(g, row, query)->fields)
        x->defines.push_back(pdt_row_define(g, f.type, f.max_length, f.precision, f.scale, x->record));
}

// Whether the analysis gave each select-list item of the query a type this generator keeps a
// row cell of: a column's type as its table declares it, an expression's.
bool typed_select_list(gen_t *g, uint32_t query)
{
    const uint32_t row = holds(g, query, S_OBJ_TY) ? at(g, query, S_OBJ_TY) : 0;
    if (kind(g, row) != D_RECORD)
        return false;
    static const char *const declared[] = {"NUMBER", "NUMERIC", "DECIMAL", "DEC", "FLOAT", "REAL", "INTEGER", "INT",
                                           "SMALLINT", "VARCHAR2", "VARCHAR", "STRING", "CHAR", "CHARACTER", "DATE"};
    for (uint32_t declaration : elements(g, row, AS_LIST))
        for (uint32_t field : elements(g, at(g, declaration, AS_ID), AS_LIST)) {
            const uint32_t type = at(g, field, S_OBJ_TY);
            const uint32_t k = kind(g, type);
            if (k == D_CONSTR) {
                const uint32_t mark = at(g, type, A_NAME);
                if (kind(g, mark) != DI_U_NAM ||
                    std::none_of(std::begin(declared), std::end(declared), [&](const char *d) { return key(g, mark) == d; }))
                    return false;
            } else if (k != Q_NUMBER && k != Q_DATE && k != Q_CHAR && k != Q_VARCHA) {
                return false;
            }
        }
    return true;
}

// The columns of a query's row as the analysis made it; 0 when it made none.
uint32_t row_columns(gen_t *g, uint32_t query)
{
    const uint32_t row = holds(g, query, S_OBJ_TY) ? at(g, query, S_OBJ_TY) : 0;
    if (kind(g, row) != D_RECORD)
        return 0;
    uint32_t columns = 0;
    for (uint32_t declaration : elements(g, row, AS_LIST))
        columns += static_cast<uint32_t>(elements(g, at(g, declaration, AS_ID), AS_LIST).size());
    return columns;
}

// Whether a cursor's query is one SELECT that locks rows (FOR UPDATE), whose row identifier it
// can then select beside its row.
bool locks_one_table(gen_t *g, uint32_t query)
{
    const uint32_t e = at(g, query, A_EXP);
    if (!at(g, query, AS_NAME) || (kind(g, e) != Q_EXP && kind(g, e) != Q_EXPR_S) || !row_columns(g, query))
        return false;
    const uint32_t table = at(g, e, A_EXP);
    return kind(g, table) == Q_TBL_EX && !elements(g, table, AS_FROM).empty();
}

// A table's name by its key, the last part of a dotted name (an alias's table for a FROM item).
std::string table_key(gen_t *g, uint32_t item)
{
    if (kind(g, item) == Q_ALIAS_)
        item = at(g, item, A_NAME);
    while (kind(g, item) == D_S_ED)
        item = at(g, item, A_D_CHAR);
    return key(g, item);
}

// The name a FROM item's columns are qualified by: its alias (the alias node's own text when it
// holds no name of its own), else its table's.
std::string from_item_name(gen_t *g, uint32_t item)
{
    if (kind(g, item) == Q_ALIAS_)
        return at(g, item, A_NAME_V) ? key(g, at(g, item, A_NAME_V)) : key(g, item);
    return table_key(g, item);
}

// The FROM item whose row identifier a locking cursor selects: the one FOR UPDATE OF names
// first (its column's qualifier), else the first.
uint32_t locked_item(gen_t *g, uint32_t query)
{
    const std::vector<uint32_t> from = elements(g, at(g, at(g, query, A_EXP), A_EXP), AS_FROM);
    if (from.empty())
        return 0;
    const auto name_of = [&](uint32_t item) { return from_item_name(g, item); };
    const uint32_t update = at(g, query, AS_NAME);
    const std::vector<uint32_t> columns = kind(g, update) == DS_FORUP || kind(g, update) == DS_UPDNW
                                              ? elements(g, update, AS_LIST) : std::vector<uint32_t>{};
    if (!columns.empty() && kind(g, columns[0]) == D_S_ED) {
        const std::string qualifier = key(g, at(g, columns[0], A_NAME));
        for (uint32_t item : from)
            if (name_of(item) == qualifier)
                return item;
    }
    return from[0];
}

// The qualifier of the locked item's ROWID in a join, by the item's alias or its table's name;
// empty for a query of one table, whose ROWID is unqualified.
std::string locked_table(gen_t *g, uint32_t query)
{
    const uint32_t from = at(g, at(g, query, A_EXP), A_EXP);
    if (elements(g, from, AS_FROM).size() < 2)
        return "";
    return from_item_name(g, locked_item(g, query));
}

explicit_cursor *new_cursor(gen_t *g, uint32_t node, uint32_t query, const std::string &name, bool positioned = false)
{
    if (kind(g, query) != Q_SELECT || !elements(g, query, AS_INTO_).empty())
        fail(g, SQL_SHAPE, node);
    std::vector<uint32_t> into;
    g->explicit_cursors.push_back(std::make_unique<explicit_cursor>());
    explicit_cursor *x = g->explicit_cursors.back().get();
    positioned = positioned && locks_one_table(g, query);
    x->text = pdt_cursor_context_sql(g, node, query, &x->binds, &into, positioned ? 4 : 0);
    x->index = x->text->cursor - 1;
    // A package's cursor keeps its record, and so its state, in the package's variables.
    x->record = pdt_cursor_base_item(g, x->text, g->package_level ? home::package : home::cursor);
    x->record->name = name;
    x->pointer = pdt_cursor_ptr_item(g, g->package_level ? home::package : home::local, true);
    x->found = g->package_level ? new_item(g, name + "%FOUND", ty::boolean, home::package) : temp(g, ty::boolean);
    pdt_cursor_row(g, x, query);
    if (positioned) {
        x->row_identifier = pdt_row_define(g, ty::character, 0, 0, 0, x->record);
        x->row_identifier_column = row_columns(g, query);
        x->row_identifier_table = table_key(g, locked_item(g, query));
    }
    // The record is marked closed where the cursor is declared, so that a block entered again
    // finds its cursor closed.
    emit(g, PMC_CLRC, {val(x->record)});
    emit(g, PMC_MOVI, {val(null_constant(g, ty::integer)), val(x->found)});
    return x;
}

void declare_cursor(gen_t *g, uint32_t d);

// ---- A cursor a package specification declares whole is one cursor for every unit that
// opens, fetches or closes it, the package's body and other units alike: its state lies in the
// specification's package variables, after the specification's own variables, cursor by
// cursor in the order the specification declares them: a place per parameter, then the
// pointer, the record, whether the last fetch found a row, and a row cell per select-list
// item (where the database keeps putting the columns, whichever unit fetches). The
// specification makes them and clears them in its initialisation (`spec_cursor_state`); the
// body and other units reach them through DL0's word for the specification, which INSTS binds
// before each statement over the cursor (`pdt_external_cursor`), each unit with a descriptor
// of the query of its own.

// The query of a cursor declared with one.
uint32_t spec_cursor_query(gen_t *g, uint32_t d)
{
    const std::vector<uint32_t> statements = elements(g, at(g, d, A_BLOCK_), AS_STM);
    if (statements.size() != 1)
        fail(g, STATEMENT_KIND, d);
    const uint32_t query = at(g, statements[0], A_STM);
    if (kind(g, query) != Q_SELECT || !elements(g, query, AS_INTO_).empty())
        fail(g, SQL_SHAPE, d);
    return query;
}

// A cursor's parameters: each identifier with its formal and the type the formal gives it.
struct cursor_parameter {
    uint32_t id, formal;
    type_info type;
};
std::vector<cursor_parameter> cursor_parameters(gen_t *g, uint32_t d)
{
    std::vector<cursor_parameter> out;
    for (uint32_t p : elements(g, at(g, d, A_HEADER), AS_P_)) {
        const type_info t = pdt_gen_type_item(g, at(g, p, A_NAME));
        if (kind(g, p) != D_IN || t.record || t.table || t.type == ty::cursor)
            fail(g, STATEMENT_KIND, p);
        for (uint32_t id : elements(g, p, AS_ID))
            out.push_back({id, p, t});
    }
    return out;
}

// The places a specification's own variables take in its variable table: one per scalar or
// index table, one per field of a record.
uint32_t spec_variable_places(gen_t *g, uint32_t package_spec)
{
    uint32_t places = 0;
    for (uint32_t d : elements(g, at(g, package_spec, AS_DECL1), AS_LIST)) {
        if (kind(g, d) != D_VAR && kind(g, d) != D_CONSTA)
            continue;
        const type_info t = pdt_gen_type_item(g, at(g, d, A_TYPE_S));
        places += static_cast<uint32_t>((t.record ? t.record->fields.size() : 1) * elements(g, d, AS_ID).size());
    }
    return places;
}

// The row of a cursor a specification declares: its query's select list, typed as the
// analysis gave it, or, for a cursor declared without its query, its return type (a record
// type or a %ROWTYPE); null when this generator keeps no row cells of it.
const record_type *spec_cursor_row(gen_t *g, uint32_t d)
{
    if (kind(g, d) == Q_C_BODY) {
        const uint32_t query = spec_cursor_query(g, d);
        return typed_select_list(g, query) ? row_type(g, at(g, query, S_OBJ_TY), query) : nullptr;
    }
    const uint32_t mark = at(g, at(g, d, A_HEADER), A_NAME_V);
    if (kind(g, mark) == D_ATTRIB)
        return pdt_rowtype_record(g, mark);
    // A record type of the specification, which a unit other than the package does not declare:
    // declared here for the row alone.
    const uint32_t type = kind(g, mark) == DI_U_NAM ? at(g, mark, S_DEFN) : 0;
    const uint32_t declaration = kind(g, type) == DI_TYPE ? at(g, type, A_UP) : 0;
    if (!lookup(g, key(g, mark)) && kind(g, declaration) == D_TYPE && kind(g, at(g, declaration, A_TYPE_S)) == D_RECORD) {
        g->scopes.emplace_back();
        std::vector<uint32_t> none;
        pdt_gen_declaration(g, declaration, none);
        const record_type *row = pdt_gen_type_item(g, mark).record;
        g->scopes.pop_back();
        return row;
    }
    return pdt_gen_type_item(g, mark).record;
}

// A cursor the specification declares with a query that locks the rows of one table: its row
// is followed by the row's identifier, which WHERE CURRENT OF the cursor binds in any unit. One
// it declares without its query keeps that place too, as the specification cannot know whether
// the body's query locks the rows; the body fills it when it does.
bool spec_cursor_positioned(gen_t *g, uint32_t d)
{
    return kind(g, d) == Q_C_DECL || (kind(g, d) == Q_C_BODY && locks_one_table(g, spec_cursor_query(g, d)));
}

// The places one cursor's state takes.
uint32_t spec_cursor_places(gen_t *g, uint32_t d)
{
    const record_type *row = spec_cursor_row(g, d);
    return static_cast<uint32_t>(cursor_parameters(g, d).size() + 3 + (row ? row->fields.size() : 0) +
                                 (spec_cursor_positioned(g, d) ? 1 : 0));
}

// The declarations of a specification that keep cursor state.
bool spec_cursor_declaration(gen_t *g, uint32_t d)
{
    return kind(g, d) == Q_C_BODY || kind(g, d) == Q_C_DECL;
}

// The context of a cursor declared without its query, as a unit that does not hold the query
// reaches it: no statement text of its own, so that such a unit fetches from the cursor, closes
// it and asks after it, but cannot open it.
item *pdt_cursor_context_decl(gen_t *g, uint32_t d)
{
    if (kind(g, d) != Q_C_DECL)
        fail(g, NOT_A_CURSOR, d);
    item *context = new_item(g, "<cursor context>", ty::none, home::constant);
    context->cursor = 0;
    return context;
}

// The specification's own side: the state of a cursor it declares whole, among its package
// variables, cleared when the package is first bound in a run.
void spec_cursor_state(gen_t *g, uint32_t d)
{
    // A row the specification cannot type keeps no cells; the units that name the cursor then
    // cannot translate it.
    const record_type *row = nullptr;
    bool positioned = false;
    try {
        row = spec_cursor_row(g, d);
        positioned = spec_cursor_positioned(g, d);
    } catch (const untranslated &) {
        row = nullptr;
    }
    const std::string name = key(g, at(g, d, A_D_));
    g->package_level = true;
    for (const cursor_parameter &p : cursor_parameters(g, d)) {
        const type_info &t = p.type;
        item *it = new_item(g, key(g, p.id), t.type, home::package, t.max_length);
        it->precision = t.precision;
        it->scale = t.scale;
        it->padded = t.padded;
    }
    explicit_cursor x;
    x.pointer = pdt_cursor_ptr_item(g, home::package, true);
    x.record = new_item(g, name, ty::none, home::package);
    x.record->size = PMC_CURSOR_RECORD;
    x.record->cursor_state = true;
    x.found = new_item(g, name + "%FOUND", ty::boolean, home::package);
    for (const record_field &f : row ? row->fields : std::vector<record_field>{})
        pdt_row_define(g, f.type, f.max_length, f.precision, f.scale, x.record);
    if (row && positioned)
        pdt_row_define(g, ty::character, 0, 0, 0, x.record);
    g->package_level = false;
    emit(g, PMC_CLRC, {val(x.record)});
    emit(g, PMC_MOVI, {val(null_constant(g, ty::integer)), val(x.found)});
}

// A cursor a package specification declares whole, as the body or another unit reaches it:
// its state at its places among the specification's package variables, its context (the
// query's text rebuilt here, the specification's values in it bound as its package variables,
// its parameters as their places) a descriptor of this unit's.
explicit_cursor *pdt_external_cursor(gen_t *g, uint32_t d, uint32_t body)
{
    if (!spec_cursor_declaration(g, d) || (body && kind(g, body) != Q_C_BODY))
        fail(g, STATEMENT_KIND, d);
    if (auto known = g->spec_cursors.find(d); known != g->spec_cursors.end())
        return known->second;
    const uint32_t package_spec = package_spec_of(g, pk_unit_of_node(g->ectx, d));
    const int32_t dependency = pk_dep_index(g->ectx, g->ectx->unit, static_cast<uint16_t>(d >> 16)) + 1;
    if (!package_spec || dependency <= 0 || dependency >= PMC_DEPENDENCY_WORDS)
        fail(g, SQL_SHAPE, d);
    uint32_t index = spec_variable_places(g, package_spec);
    for (uint32_t e : elements(g, at(g, package_spec, AS_DECL1), AS_LIST)) {
        if (e == d)
            break;
        if (spec_cursor_declaration(g, e))
            index += spec_cursor_places(g, e);
    }
    // A row this generator keeps no cells of would be each unit's own, which the database's
    // defines cannot follow.
    const record_type *row = spec_cursor_row(g, d);
    if (!row)
        fail(g, SQL_SHAPE, d);
    const auto place = [&](const std::string &name, ty type, uint32_t max_length) {
        item *it = new_item(g, name, type, home::external, max_length);
        it->package_index = index++;
        it->dependency = static_cast<uint16_t>(dependency);
        return it;
    };
    const std::string name = key(g, at(g, d, A_D_));
    g->explicit_cursors.push_back(std::make_unique<explicit_cursor>());
    explicit_cursor *x = g->explicit_cursors.back().get();
    g->scopes.emplace_back();
    for (const cursor_parameter &p : cursor_parameters(g, d)) {
        const type_info &t = p.type;
        item *it = place(key(g, p.id), t.type, t.max_length);
        it->precision = t.precision;
        it->scale = t.scale;
        it->padded = t.padded;
        x->parameters.push_back(it);
        x->defaults.push_back(at(g, p.formal, A_EXP_VO));
        binding b;
        b.it = it;
        declare(g, it->name, b);
    }
    x->pointer = place("<cursor ptr>", ty::none, 0);
    x->pointer->size = 8;
    x->record = place(name, ty::none, 0);
    x->record->size = PMC_CURSOR_RECORD;
    x->found = place(name + "%FOUND", ty::boolean, 0);
    const auto define_place = [&](ty type, uint32_t max_length) {
        item *define = place("<define>", type, type == ty::character ? std::max<uint32_t>(max_length, 2000) : 0);
        define->indirect = false;
        if (type == ty::character)
            define->size = cell_size(ty::character, define->max_length);
        define->external = type == ty::date;
        return define;
    };
    for (const record_field &f : row->fields) {
        item *define = define_place(f.type, f.max_length);
        define->precision = f.precision;
        define->scale = f.scale;
        x->defines.push_back(define);
    }
    if (body) {
        const uint32_t query = spec_cursor_query(g, body);
        const bool positioned = locks_one_table(g, query);
        if (positioned) {
            x->row_identifier = define_place(ty::character, 0);
            x->row_identifier_column = row_columns(g, query);
            x->row_identifier_table = table_key(g, locked_item(g, query));
        }
        std::vector<uint32_t> into;
        x->text = pdt_cursor_context_sql(g, body, query, &x->binds, &into, positioned ? 4 : 0);
        x->index = x->text->cursor - 1;
        x->record->cursor = x->text->cursor;
    } else {
        x->text = pdt_cursor_context_decl(g, d);
        const std::vector<uint32_t> entries = spec_entries(g, package_spec);
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == d) {
                x->open_dependency = static_cast<uint16_t>(dependency);
                x->open_entry = static_cast<uint16_t>(i + 2);
            }
        x->row = row;
    }
    g->external_list.insert(g->external_list.end(), {x->pointer, x->record, x->text});
    g->external_list.insert(g->external_list.end(), x->parameters.begin(), x->parameters.end());
    g->external_list.push_back(x->found);
    g->external_list.insert(g->external_list.end(), x->defines.begin(), x->defines.end());
    if (x->row_identifier)
        g->external_list.push_back(x->row_identifier);
    g->scopes.pop_back();
    return g->spec_cursors[d] = x;
}

void declare_cursor(gen_t *g, uint32_t d)
{
    const std::vector<uint32_t> statements = elements(g, at(g, d, A_BLOCK_), AS_STM);
    if (statements.size() != 1)
        fail(g, STATEMENT_KIND, d);
    // The parameters are values of the cursor's frame that only its query sees: the query binds
    // them, and each OPEN sets them before the statement runs.
    g->scopes.emplace_back();
    std::vector<item *> parameters;
    std::vector<uint32_t> defaults;
    for (uint32_t p : elements(g, at(g, d, A_HEADER), AS_P_)) {
        const type_info t = pdt_gen_type_item(g, at(g, p, A_NAME));
        if (kind(g, p) != D_IN || t.record || t.table || t.type == ty::cursor)
            fail(g, STATEMENT_KIND, p);
        for (uint32_t id : elements(g, p, AS_ID)) {
            item *it = new_item(g, key(g, id), t.type, g->package_level ? home::package : home::local, t.max_length);
            it->precision = t.precision;
            it->scale = t.scale;
            it->padded = t.padded;
            parameters.push_back(it);
            defaults.push_back(at(g, p, A_EXP_VO));
            binding b;
            b.it = it;
            declare(g, it->name, b);
        }
    }
    explicit_cursor *x = new_cursor(g, d, at(g, statements[0], A_STM), key(g, at(g, d, A_D_)), true);
    x->parameters = parameters;
    x->defaults = defaults;
    g->scopes.pop_back();
    binding b;
    b.cursor = x;
    declare(g, key(g, at(g, d, A_D_)), b);
}

// A bind per bound value, in placeholder order: the cursor reads each value from its cell when
// the statement runs.
void pdt_gen_binds(gen_t *g, const operand &cursor, const std::vector<item *> &values)
{
    for (uint32_t i = 0; i < values.size(); ++i) {
        item *v = values[i];
        if (!v)
            continue;
        if (auto host = g->host_reads.find(v); host != g->host_reads.end())
            cur(g).statements.push_back(pdt_new_assign(g, v, pdt_bind_item(g, host->second, v->type)));
        if (auto element = g->element_reads.find(v); element != g->element_reads.end())
            move(g, table_element(g, element->second, false), v);
        if (auto value = g->value_reads.find(v); value != g->value_reads.end())
            move(g, pdt_gen_expr(g, value->second, v->type), v);
        // A date goes to the database in its seven bytes, taken from the value as it stands now.
        if (v->type == ty::date) {
            item *x = temp(g, ty::date);
            x->external = true;
            emit(g, PMC_CVTIE, {val(v), val(x)});
            v = x;
        }
        emit(g, PMC_BINDC, {cursor, num(i), num(bind_type_code(g, v)), val(v)});
    }
}

// The actuals of an OPEN or of a cursor FOR loop's cursor (in the order of the parameters, a
// parameter left out taking its default) become the parameters' values.
void cursor_arguments(gen_t *g, explicit_cursor *x, uint32_t call)
{
    std::vector<uint32_t> actuals(x->parameters.size());
    {
        // Positional actuals first, then named ones; a parameter given none takes its default.
        size_t position = 0;
        for (uint32_t a : elements(g, call, AS_P_ASS)) {
            size_t i = position++;
            if (kind(g, a) == D_ASSOC) {
                const std::string name = key(g, at(g, a, A_D_));
                i = x->parameters.size();
                for (size_t j = 0; j < x->parameters.size(); ++j)
                    if (x->parameters[j]->name == name)
                        i = j;
                a = at(g, a, A_ACTUAL);
            }
            if (i >= actuals.size() || actuals[i])
                fail(g, CALL_SHAPE, call);
            actuals[i] = a;
        }
        for (size_t i = 0; i < actuals.size(); ++i)
            if (!actuals[i])
                actuals[i] = x->defaults[i];
    }
    if (actuals.size() != x->parameters.size())
        fail(g, CALL_SHAPE, call);
    for (size_t i = 0; i < actuals.size(); ++i) {
        if (!actuals[i] || kind(g, actuals[i]) == D_ASSOC)
            fail(g, CALL_SHAPE, call);
        move(g, pdt_gen_value(g, actuals[i], x->parameters[i]->type), x->parameters[i]);
    }
}

// OPEN of an explicit cursor: its program values bound as they stand now; an open cursor
// opened again is 6511, by the machine.
void open_cursor(gen_t *g, explicit_cursor *x)
{
    // A cursor whose query this unit does not hold is opened where the query is: by the entry
    // the package body keeps for it, once the body is bound.
    if (!x->text->cursor) {
        if (!x->open_entry)
            fail(g, SQL_SHAPE, 0);
        emit(g, PMC_INSTB, {num(x->open_dependency), num(0)});
        emit(g, PMC_XCAL, {num(x->open_dependency), num(x->open_entry)});
        return;
    }
    operand words[2] = {cursor_record_word(x), cursor_record_word(x)};
    words[1].plus += 4;
    emit(g, PMC_INSTC3, {val(x->record), val(x->text), words[0], words[1]});
    pdt_gen_binds(g, val(x->record), x->binds);
    emit(g, PMC_EXECC, {val(x->record), num(0)});
    emit(g, PMC_MOVI, {val(null_constant(g, ty::integer)), val(x->found)});
}

// A cursor variable's cell: its indicator, then the address of the cursor record it holds
// (0 while it holds none). The cursor instructions take the word, or the record through it.
item *cursor_variable_named(gen_t *g, uint32_t name)
{
    if (kind(g, name) == Q_BIND) {
        auto found = g->host_cursors.find(bind_number(g, name));
        return found == g->host_cursors.end() ? nullptr : found->second;
    }
    binding *b = kind(g, name) == DI_U_NAM ? lookup(g, key(g, name)) : nullptr;
    return b && b->it && b->it->type == ty::cursor ? b->it : nullptr;
}
operand cursor_word(item *v)
{
    operand o = val(v);
    o.plus = 4;
    return o;
}
operand cursor_record(item *v)
{
    operand o = val(v);
    o.handle = true;
    return o;
}

// OPEN v FOR query: the machine gives the variable a record and a cursor of the host's when it
// has none, and the query's text, its program values bound as they stand now, is executed.
void gen_open_for(gen_t *g, uint32_t statement, item *v)
{
    const uint32_t query = at(g, at(g, statement, AS_P_ASS), A_STM);
    if (kind(g, query) != Q_SELECT || !elements(g, query, AS_INTO_).empty())
        fail(g, SQL_SHAPE, statement);
    std::vector<item *> values;
    std::vector<uint32_t> into;
    item *text = pdt_cursor_context_sql(g, statement, query, &values, &into, 3);
    item *buffers = temp(g, ty::integer);
    emit(g, PMC_INSTC2, {cursor_record(v), val(text), cursor_word(v), cursor_word(buffers)});
    // The cell now holds a cursor: its indicator says present.
    emit(g, PMC_MOVM, {val(int_constant(g, 0)), val(int_constant(g, 2)), val(v)});
    pdt_gen_binds(g, cursor_record(v), values);
    emit(g, PMC_EXECC, {cursor_record(v), num(0)});
}

explicit_cursor *cursor_named(gen_t *g, uint32_t name)
{
    binding *b = kind(g, name) == DI_U_NAM ? lookup(g, key(g, name)) : nullptr;
    explicit_cursor *x = b ? b->cursor : nullptr;
    if (!x && kind(g, name) == D_S_ED) {
        // Another unit's cursor, one its package specification declares whole.
        const uint32_t defn = pdt_selected_defn(g, name);
        if (kind(g, defn) == QI_CURSO && (defn >> 16) != g->unit_slot) {
            const uint32_t package_spec = package_spec_of(g, pk_unit_of_node(g->ectx, defn));
            for (uint32_t d : package_spec ? elements(g, at(g, package_spec, AS_DECL1), AS_LIST) : std::vector<uint32_t>{})
                if (kind(g, d) == Q_C_BODY && at(g, d, A_D_) == defn)
                    x = pdt_external_cursor(g, d, d);
                else if (kind(g, d) == Q_C_DECL && at(g, d, A_D_) == defn)
                    x = pdt_external_cursor(g, d, 0);
        }
    }
    if (!x)
        fail(g, UNKNOWN_NAME, name);
    // A specification's cursor lives in its package variables, bound before they are reached.
    if (x->record->where == home::external)
        emit(g, PMC_INSTS, {num(x->record->dependency)});
    return x;
}

void gen_open(gen_t *g, uint32_t statement)
{
    const uint32_t actuals = at(g, statement, AS_P_ASS);
    if (item *v = cursor_variable_named(g, at(g, statement, A_NAME))) {
        if (!actuals || kind(g, actuals) != Q_SQL_ST)
            fail(g, STATEMENT_KIND, statement);
        gen_open_for(g, statement, v);
        return;
    }
    if (actuals && kind(g, actuals) == Q_SQL_ST)
        fail(g, STATEMENT_KIND, statement);
    explicit_cursor *x = cursor_named(g, at(g, statement, A_NAME));
    cursor_arguments(g, x, statement);
    open_cursor(g, x);
}

// A define per column into its cell, in select-list order; a text's cell by its maximum.
void pdt_gen_defines(gen_t *g, const operand &cursor, const std::vector<item *> &targets)
{
    for (uint32_t i = 0; i < targets.size(); ++i)
        emit(g, PMC_DEFNC, {cursor, num(i), num(sql_type_code(targets[i])), val(targets[i]),
                            val(int_constant(g, static_cast<int32_t>(targets[i]->max_length)))});
}

// The cell a column is fetched into: the target itself, or a value of its own first for a
// target without a maximum, one under a constraint the row's value must pass, and a date,
// which the database gives in its seven bytes.
item *define_for(gen_t *g, item *target, std::vector<std::pair<item *, item *>> &fetched)
{
    if (!target->indirect && !target->not_null && !target->padded && target->type != ty::date)
        return target;
    // A text without a length of its own is fetched as long as the database's longest CHAR
    // (255) or VARCHAR2 (2000) column.
    item *define = temp(g, target->type, target->indirect ? (target->padded ? 255 : 2000) : target->max_length);
    define->external = target->type == ty::date;
    fetched.push_back({define, target});
    return define;
}

// A fetched value stored into its target once the row is there: converted to the target's
// type when its define is of another, and moved under the target's constraints.
void pdt_gen_fetch_store(gen_t *g, item *target, item *define)
{
    move(g, pdt_convert_fetched(g, target, define), target);
}

void take_fetched(gen_t *g, const std::vector<std::pair<item *, item *>> &fetched)
{
    for (const auto &[define, target] : fetched)
        pdt_gen_fetch_store(g, target, define);
}

// An "<INTO temp>": a record of the current frame of the record's type, new fields of its
// field types, that takes a row meant for an element of an index table of records.
record_value *pdt_into_temp(gen_t *g, const record_type *type)
{
    return new_record(g, "<INTO temp>", type, home::local);
}

// The targets a FETCH or SELECT INTO target name stands for, in column order: a record's
// fields, an element of an index table through a value of its own (an "<INTO temp>" record
// for a table of records), kept with the name in `elements`, else the name's own item. The
// element itself is written only once the row is there (pdt_store_into_elements): a fetch
// that finds no row leaves the table as it was, and a missing element is made rather than
// raising 1403.
void pdt_fetch_targets(gen_t *g, uint32_t name, std::vector<item *> &targets, std::vector<element_target> &elements)
{
    if (kind(g, name) == D_INDEXE || kind(g, name) == D_APPLY) {
        // An inner table of a table's record element (c(i).t(j)) is typed by its field: the
        // element, which may be missing, is not read for it.
        const uint32_t of = at(g, name, A_NAME);
        const record_field *inner = kind(g, of) == D_S_ED ? element_field(g, of, false) : nullptr;
        const table_type *tt = inner ? inner->table : nullptr;
        if (!tt)
            if (item *table = table_named(g, of))
                tt = table->table;
        if (tt) {
            element_target e;
            e.name = name;
            if (tt->record) {
                e.record = pdt_into_temp(g, tt->record);
                targets.insert(targets.end(), e.record->fields.begin(), e.record->fields.end());
            } else {
                e.value = temp_like(g, *tt);
                targets.push_back(e.value);
            }
            elements.push_back(e);
            return;
        }
    }
    // So does a field of a table's record element (c(i).f), the element made only then.
    if (const record_field *f = kind(g, name) == D_S_ED ? element_field(g, name, false) : nullptr;
        f && f->type != ty::table) {
        element_target e;
        e.name = name;
        e.value = temp_like(g, *f);
        targets.push_back(e.value);
        elements.push_back(e);
        return;
    }
    // A host bind takes its column through a cell of its own, stored into the bind once the
    // row is there.
    if (host_value(g, name)) {
        element_target e;
        e.name = name;
        e.value = host_read_cell(g, name);
        g->host_reads.erase(e.value);
        targets.push_back(e.value);
        elements.push_back(e);
        return;
    }
    if (record_value *r = record_named(g, name))
        targets.insert(targets.end(), r->fields.begin(), r->fields.end());
    else
        targets.push_back(pdt_gen_name(g, name));
}

// Each element written from the value that took its part of the row, made when it is missing.
void pdt_store_into_elements(gen_t *g, const std::vector<element_target> &elements)
{
    for (const element_target &e : elements) {
        if (e.value && kind(g, e.name) == Q_BIND) {
            cur(g).statements.push_back(pdt_new_assign(g, pdt_bind_item(g, e.name, e.value->type), e.value));
            continue;
        }
        if (e.value && kind(g, e.name) == D_S_ED) {
            g->write_target = true;
            item *field = pdt_gen_name(g, e.name);
            g->write_target = false;
            move(g, e.value, field);
            continue;
        }
        if (e.value) {
            g->write_target = kind(g, at(g, e.name, A_NAME)) == D_S_ED;
            item *element = table_element(g, e.name, true);
            g->write_target = false;
            move(g, e.value, element);
            continue;
        }
        g->write_target = true;
        record_value *element = record_named(g, e.name);
        g->write_target = false;
        if (!element || element->fields.size() != e.record->fields.size())
            fail(g, TYPE_KIND, e.name);
        cur(g).statements.push_back(pdt_new_assign(g, element, e.record->fields));
    }
}

// A define of a cursor's row, in the frame (or the package) of the owner: a text of at least
// the longest VARCHAR2 column, a date in the database's seven bytes, none under a constraint,
// which the store into each target checks.
item *pdt_row_define(gen_t *g, ty type, uint32_t max_length, int32_t precision, int32_t scale, const item *owner)
{
    const uint32_t current = g->current;
    g->current = owner->frame;
    const uint32_t length = type == ty::character ? std::max<uint32_t>(max_length, 2000) : 0;
    item *it = new_item(g, "<define>", type, owner->where == home::package ? home::package : home::local, length);
    g->current = current;
    it->indirect = false;
    if (type == ty::character)
        it->size = cell_size(ty::character, length);
    it->precision = precision;
    it->scale = scale;
    it->external = type == ty::date;
    return it;
}

// Defines mirroring the targets' types appended to `list`: an integer's as a number, a text's
// as long as the longest column, so that the first fetch's targets narrow no later one's.
void pdt_mirror_items(gen_t *g, const std::vector<item *> &targets, std::vector<item *> &list, const item *owner)
{
    for (item *target : targets) {
        if (target->type == ty::integer)
            list.push_back(pdt_row_define(g, ty::number, 0, 0, -127, owner));
        else
            list.push_back(pdt_row_define(g, target->type, target->max_length, target->precision, target->scale, owner));
    }
}

// The row identifier's column of a cursor whose query locks the rows it gives, defined at its
// place.
void define_row_identifier(gen_t *g, const operand &record, explicit_cursor *x)
{
    emit(g, PMC_DEFNC, {record, num(x->row_identifier_column), num(sql_type_code(x->row_identifier)),
                        val(x->row_identifier), val(int_constant(g, static_cast<int32_t>(x->row_identifier->max_length)))});
    cursor_text &c = g->cursors[x->index];
    c.defines = std::max(c.defines, x->row_identifier_column + 1);
}

// A row fetched into the targets, in order; with no row left the targets stay as they were and
// the code goes on at block `none`. The database keeps the places a cursor's columns were first
// defined at until the cursor is parsed again, so the columns go to a row of defines of the
// cursor's own (an explicit cursor's, owned by its record, or a cursor variable's), made at its
// first fetch after the targets' types, and from there into each fetch's targets.
void fetch_row(gen_t *g, const operand &record, explicit_cursor *x, const std::vector<item *> &targets, uint32_t none,
               item *variable)
{
    std::vector<std::pair<item *, item *>> fetched;
    std::vector<item *> defines;
    std::vector<item *> &row = x ? x->defines : g->cursor_rows[variable];
    if (x && x->text->cursor) {
        cursor_text &c = g->cursors[x->index];
        c.defines = std::max(c.defines, static_cast<uint32_t>(targets.size()));
    }
    if (targets.size() > row.size())
        pdt_mirror_items(g, std::vector<item *>(targets.begin() + static_cast<std::ptrdiff_t>(row.size()), targets.end()),
                         row, x ? x->record : variable);
    for (size_t i = 0; i < targets.size(); ++i) {
        defines.push_back(row[i]);
        fetched.push_back({row[i], targets[i]});
    }
    pdt_gen_defines(g, record, defines);
    if (x && x->row_identifier)
        define_row_identifier(g, record, x);
    emit(g, PMC_FTCHC, {record, to(none)});
    if (x)
        emit(g, PMC_MOVI, {val(int_constant(g, 1)), val(x->found)});
    take_fetched(g, fetched);
}

// FETCH: each target (a record's fields, in order) defined, the row fetched; no row leaves
// the targets as they were and the cursor not found.
void gen_fetch(gen_t *g, uint32_t statement)
{
    item *v = cursor_variable_named(g, at(g, statement, A_ID));
    explicit_cursor *x = v ? nullptr : cursor_named(g, at(g, statement, A_ID));
    std::vector<item *> targets;
    std::vector<element_target> into_elements;
    for (uint32_t name : elements(g, statement, AS_INTO_))
        pdt_fetch_targets(g, name, targets, into_elements);
    // A cursor variable's row was fixed when it was opened: the machine refuses a column past it.
    const operand record = v ? cursor_record(v) : val(x->record);
    const uint32_t none = pdt_new_block(g), join = pdt_new_block(g);
    fetch_row(g, record, x, targets, none, v);
    pdt_store_into_elements(g, into_elements);
    emit(g, PMC_BRNCH, {to(join)});
    pdt_start_block(g, none);
    if (x)
        emit(g, PMC_MOVI, {val(int_constant(g, 0)), val(x->found)});
    pdt_start_block(g, join);
}

// WHERE CURRENT OF a cursor: the identifier of the row its last fetch gave; a cursor not open
// is 1001, as the machine answers when asked for its row count.
// The statement's target must be the table whose rows the cursor's identifiers name: another
// table's row of that identifier is no row the cursor fetched.
item *current_of_row(gen_t *g, uint32_t name, uint32_t target)
{
    explicit_cursor *x = cursor_named(g, name);
    if (!x->row_identifier || table_key(g, target) != x->row_identifier_table)
        fail(g, SQL_SHAPE, name);
    item *rows = temp(g, ty::integer);
    emit(g, PMC_CRWC, {cursor_record_word(x), val(rows)});
    return x->row_identifier;
}

void gen_close(gen_t *g, uint32_t statement)
{
    if (item *v = cursor_variable_named(g, at(g, statement, A_ID))) {
        emit(g, PMC_CLOSC, {cursor_word(v), num(0)});
        return;
    }
    emit(g, PMC_CLOSC, {cursor_record_word(cursor_named(g, at(g, statement, A_ID))), num(0)});
}

// A cursor variable's attributes, which the machine answers from its record: %ISOPEN, %FOUND
// and %NOTFOUND (null before the first fetch), %ROWCOUNT; all but %ISOPEN are 1001 unless open.
item *cursor_variable_attribute(gen_t *g, item *v, const std::string &k, uint32_t node)
{
    if (k == "ROWCOUNT") {
        item *t = temp(g, ty::integer);
        emit(g, PMC_CRWC, {cursor_word(v), val(t)});
        return t;
    }
    if (k != "ISOPEN" && k != "FOUND" && k != "NOTFOUND")
        fail(g, EXPRESSION_KIND, node);
    item *t = temp(g, ty::boolean);
    const uint32_t no = pdt_new_block(g), join = pdt_new_block(g);
    emit(g, PMC_MOVI, {val(null_constant(g, ty::integer)), val(t)});
    if (k == "ISOPEN")
        emit(g, PMC_COPN, {cursor_word(v)});
    else
        emit(g, PMC_CFND, {cursor_word(v), to(join)});
    // The condition register holds FALSE as "equal".
    emit(g, PMC_BRZER, {to(no)});
    emit(g, PMC_MOVI, {val(int_constant(g, k == "NOTFOUND" ? 0 : 1)), val(t)});
    emit(g, PMC_BRNCH, {to(join)});
    pdt_start_block(g, no);
    emit(g, PMC_MOVI, {val(int_constant(g, k == "NOTFOUND" ? 1 : 0)), val(t)});
    pdt_start_block(g, join);
    return t;
}

// c%FOUND and c%NOTFOUND: null before the first fetch.
item *cursor_attribute(gen_t *g, uint32_t node)
{
    const std::string k = key(g, at(g, node, A_ID));
    // The implicit cursor's: the rows the last statement run once touched (null before one).
    if (key(g, at(g, node, A_NAME)) == "SQL" && !lookup(g, "SQL")) {
        if (k == "ROWCOUNT") {
            item *t = temp(g, ty::integer);
            emit(g, PMC_CSRWC, {val(t)});
            return t;
        }
        item *t = temp(g, ty::boolean);
        // The implicit cursor is closed once its statement has run.
        if (k == "ISOPEN") {
            emit(g, PMC_MOVI, {val(int_constant(g, 0)), val(t)});
            return t;
        }
        if (k != "FOUND" && k != "NOTFOUND")
            fail(g, EXPRESSION_KIND, node);
        // Whether the last statement run once touched a row, told by its row count (null before
        // one): the statement's cursor is closed by then, which clears its flags.
        const uint32_t no = pdt_new_block(g), join = pdt_new_block(g);
        item *rows = temp(g, ty::integer);
        emit(g, PMC_CSRWC, {val(rows)});
        emit(g, PMC_MOVI, {val(null_constant(g, ty::integer)), val(t)});
        emit(g, PMC_CMP3I, {val(rows), val(int_constant(g, 0)), to(join)});
        emit(g, PMC_BRZER, {to(no)});
        emit(g, PMC_MOVI, {val(int_constant(g, k == "NOTFOUND" ? 0 : 1)), val(t)});
        emit(g, PMC_BRNCH, {to(join)});
        pdt_start_block(g, no);
        emit(g, PMC_MOVI, {val(int_constant(g, k == "NOTFOUND" ? 1 : 0)), val(t)});
        pdt_start_block(g, join);
        return t;
    }
    if (item *v = cursor_variable_named(g, at(g, node, A_NAME)))
        return cursor_variable_attribute(g, v, k, node);
    explicit_cursor *x = cursor_named(g, at(g, node, A_NAME));
    if (k == "ROWCOUNT") {
        // The rows fetched so far; a cursor not open is 1001.
        item *t = temp(g, ty::integer);
        emit(g, PMC_CRWC, {cursor_record_word(x), val(t)});
        return t;
    }
    if (k == "ISOPEN") {
        // Never null: the machine answers from the record whether the cursor is open.
        item *t = temp(g, ty::boolean);
        const uint32_t no = pdt_new_block(g), join = pdt_new_block(g);
        emit(g, PMC_COPN, {cursor_record_word(x)});
        emit(g, PMC_BRZER, {to(no)});
        emit(g, PMC_MOVI, {val(int_constant(g, 1)), val(t)});
        emit(g, PMC_BRNCH, {to(join)});
        pdt_start_block(g, no);
        emit(g, PMC_MOVI, {val(int_constant(g, 0)), val(t)});
        pdt_start_block(g, join);
        return t;
    }
    if (k == "FOUND")
        return x->found;
    if (k != "NOTFOUND")
        fail(g, EXPRESSION_KIND, node);
    item *t = temp(g, ty::boolean);
    const uint32_t yes = pdt_new_block(g), no = pdt_new_block(g), join = pdt_new_block(g);
    emit(g, PMC_MOVI, {val(null_constant(g, ty::integer)), val(t)});
    emit(g, PMC_TSTB, {val(x->found), to(join)});
    emit(g, PMC_BRZER, {to(yes)});
    pdt_start_block(g, no);
    emit(g, PMC_MOVI, {val(int_constant(g, 0)), val(t)});
    emit(g, PMC_BRNCH, {to(join)});
    pdt_start_block(g, yes);
    emit(g, PMC_MOVI, {val(int_constant(g, 1)), val(t)});
    pdt_start_block(g, join);
    return t;
}

} // namespace

extern "C" {

void pdt_gen_sql_statement(pdt_generation_state *g, uint32_t statement)
{
    const uint32_t query = at(g, statement, A_STM);
    const uint32_t k = kind(g, query);
    if (k == Q_INSERT || k == Q_UPDATE || k == Q_DELETE || k == Q_LOCK_T || k == Q_COMMIT || k == Q_RLLBCK ||
        k == Q_ROLLBA || k == Q_SAVEPO || k == Q_GENSQL) {
        // Run once: its program values bound, executed, closed; the rows it touched stay
        // behind for SQL%ROWCOUNT. A transaction's statements (COMMIT, ROLLBACK, SAVEPOINT,
        // SET TRANSACTION, LOCK TABLE) go to the database the same way.
        std::vector<item *> values;
        std::vector<uint32_t> into;
        item *text = pdt_cursor_context_sql(g, statement, query, &values, &into, 0);
        item *record = pdt_cursor_base_item(g, text, home::cursor);
        item *pointer = pdt_cursor_ptr_item(g, home::local, true);
        operand words[2] = {val(pointer), val(pointer)};
        words[1].plus = 4;
        emit(g, PMC_CLRC, {val(record)});
        // Its state and flags too: what an earlier frame left there must not read as the
        // flags of a cursor variable, which INSTC2 would open as one.
        operand flags = val(record);
        flags.plus = PMC_CURSOR_STATE;
        emit(g, PMC_MOVM, {val(int_constant(g, 0)), val(int_constant(g, 4)), flags});
        emit(g, PMC_INSTC2, {val(record), val(text), words[0], words[1]});
        pdt_gen_binds(g, val(record), values);
        emit(g, PMC_EXECC, {val(record), num(0)});
        emit(g, PMC_CLOSC, {words[0], num(1)});
        return;
    }
    if (k != Q_SELECT || elements(g, query, AS_INTO_).empty())
        fail(g, SQL_SHAPE, statement);
    std::vector<item *> bind_values;
    std::vector<uint32_t> into;
    item *text = pdt_cursor_context_sql(g, statement, query, &bind_values, &into, 0);
    // A record target takes a column per field, in order; an element of an index table of
    // records takes the row in an "<INTO temp>", which becomes the element only once the one
    // row is there.
    std::vector<item *> named;
    std::vector<element_target> elements_into;
    for (uint32_t name : into)
        pdt_fetch_targets(g, name, named, elements_into);
    cursor_text &c = g->cursors[text->cursor - 1];
    c.defines = static_cast<uint32_t>(named.size());
    // As a fetch's: a target under a constraint the row's value must pass (NOT NULL, a CHAR's
    // padding) takes the value through a cell of its own.
    std::vector<std::pair<item *, item *>> fetched;
    std::vector<item *> targets;
    for (item *target : named)
        targets.push_back(define_for(g, target, fetched));
    select_one_row(g, text, bind_values, targets);
    take_fetched(g, fetched);
    pdt_store_into_elements(g, elements_into);
}

} // extern "C"

namespace {

// A single-row query run into its targets: bound, executed, its one row fetched (none is 1403,
// a second one 1422), the cursor closed either way.
void select_one_row(gen_t *g, item *text, const std::vector<item *> &bind_values, const std::vector<item *> &targets)
{
    item *record = pdt_cursor_base_item(g, text, home::cursor);
    item *pointer = pdt_cursor_ptr_item(g, home::local, true);
    operand words[2] = {val(pointer), val(pointer)};
    words[1].plus = 4;
    // A record left open by a run of the statement that ended in an error is marked closed.
    emit(g, PMC_CLRC, {val(record)});
    emit(g, PMC_INSTC3, {val(record), val(text), words[0], words[1]});
    pdt_gen_binds(g, val(record), bind_values);
    emit(g, PMC_EXECC, {val(record), num(0)});
    pdt_gen_defines(g, val(record), targets);
    const uint32_t none = pdt_new_block(g), one = pdt_new_block(g);
    emit(g, PMC_FTCHC, {val(record), to(none)});
    emit(g, PMC_FTCHC, {val(record), to(one)});
    emit(g, PMC_CLOSC, {words[0], num(1)});
    emit(g, PMC_RASIX, {num(1422)});
    pdt_start_block(g, none);
    emit(g, PMC_CLOSC, {words[0], num(1)});
    emit(g, PMC_RASIX, {num(1403)});
    pdt_start_block(g, one);
    emit(g, PMC_CLOSC, {words[0], num(1)});
}

// The one value a query of the database's own gives (a text of at most 2000 bytes, or a
// number), asked when the expression is met, as a SELECT INTO asks.
item *database_value(gen_t *g, const char *sql, ty type)
{
    cursor_text c;
    c.text = sql;
    c.defines = 1;
    g->cursors.push_back(c);
    item *text = new_item(g, "<cursor " + std::to_string(g->cursors.size()) + ">", ty::none, home::constant);
    text->cursor = static_cast<uint32_t>(g->cursors.size());
    g->constants.push_back(text);
    item *value = type == ty::character ? temp(g, ty::character, 2000) : temp(g, type);
    select_one_row(g, text, {}, {value});
    return value;
}

// USER, UID, or USERENV of one of the parameters the database knows, each its own query. A
// parameter written as a literal chooses its query here; another is compared with each
// parameter's name when the call runs. Any other parameter is VALUE_ERROR.
item *database_function_value(gen_t *g, uint32_t call, database_asks asks)
{
    if (asks == database_asks::user)
        return database_value(g, "SELECT USER FROM SYS.DUAL");
    if (asks == database_asks::uid)
        return database_value(g, "SELECT UID FROM SYS.DUAL", ty::number);
    static const char *const parameters[] = {"TERMINAL", "ENTRYID", "SESSIONID", "LANGUAGE", "LABEL"};
    const auto query = [](const char *parameter) { return std::string("SELECT USERENV('") + parameter + "') FROM SYS.DUAL"; };
    const uint32_t actual = normal_arguments(g, call)[0];
    if (kind(g, actual) == D_STRING) {
        std::string written = text(g, actual);
        for (char &c : written)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const char *parameter : parameters)
            if (written == parameter)
                return database_value(g, query(parameter).c_str());
        emit(g, PMC_RASIX, {num(6502)});
        return null_constant(g, ty::character);
    }
    // The call's one actual, in upper case (UPPER's routine over it).
    item *given = call_standard(g, call, at(g, call, A_NAME), "UPPER");
    item *result = temp(g, ty::character, 2000);
    const uint32_t end = pdt_new_block(g);
    for (const char *parameter : parameters) {
        const uint32_t yes = pdt_new_block(g), other = pdt_new_block(g);
        emit(g, PMC_CMP4C, {val(given), val(char_constant(g, parameter)), num(0), to(other)});
        emit(g, PMC_BRZER, {to(yes)});
        emit(g, PMC_BRNCH, {to(other)});
        pdt_start_block(g, yes);
        move(g, database_value(g, query(parameter).c_str()), result);
        emit(g, PMC_BRNCH, {to(end)});
        pdt_start_block(g, other);
    }
    emit(g, PMC_RASIX, {num(6502)});
    pdt_start_block(g, end);
    return result;
}

} // namespace

void pdt_gen_cursor_loop(pdt_generation_state *g, uint32_t scheme, explicit_cursor **cursor, uint32_t *head, uint32_t exit)
{
    const uint32_t query = at(g, scheme, A_D_R_);
    explicit_cursor *x = *cursor = new_cursor(g, query, query, "FOR LOOP cursor");
    open_cursor(g, x);
    record_value *r = loop_record(g, at(g, scheme, A_ID));
    *head = pdt_new_block(g);
    pdt_start_block(g, *head);
    fetch_row(g, val(x->record), x, r->fields, exit);
}

extern "C" {

pdt_generation_state *pdt_gen_comp_unit(psi_engine_context *ectx, uint32_t comp_unit, pdt_generation_state **out)
{
    gen_t *g = *out = new gen_t();
    g->ectx = ectx;
    if (kind(g, comp_unit) != D_COMP_U)
        fail(g, NOT_A_UNIT, comp_unit);
    g->unit_slot = static_cast<uint16_t>(comp_unit >> 16);
    g->debug_mode = ectx->session && (ectx->session->debug_flags & 1);
    g->scopes.emplace_back();
    pdt_new_frame(g, "PKG INIT", 0);
    uint32_t body = at(g, comp_unit, A_UNIT_B);
    uint32_t k = kind(g, body);
    if (k == D_LABELE) {
        body = at(g, body, A_STM);
        k = kind(g, body);
    }
    if (k == D_BLOCK) {
        frame &f = pdt_new_frame(g, "<anonymous>", 0);
        f.main = true;
        open_frame(g, f.number);
        pdt_host_var_items(g, comp_unit, &f);
        pdt_gen_block_body(g, body);
        give_back_host_cursors(g);
        emit(g, PMC_RET, {});
    } else if (k == D_S_BODY) {
        // A stand-alone procedure or function: the host enters it with the arguments its
        // signature record describes, in the argument block its AP points at.
        const uint32_t header = at(g, body, A_HEADER);
        if (kind(g, header) != D_P_ && kind(g, header) != D_F_)
            fail(g, UNIT_KIND, body);
        g->subprograms.push_back(std::make_unique<subprogram>());
        binding b;
        b.sub = g->subprograms.back().get();
        declare(g, key(g, at(g, body, A_D_)), b);
        g->depth = -1;
        pdt_host_var_items(g, comp_unit, nullptr);
        pdt_gen_subprogram(g, body);
        g->frames[g->subprograms.front()->frame]->main = true;
        // The host variable frame calls the unit's frame without arguments.
        const frame &f = *g->frames[g->subprograms.front()->frame];
        if (!g->bind_names.empty() && (!f.parameters.empty() || f.result))
            fail(g, UNIT_KIND, body);
        // A host takes a unit's result from one cell: a record result is the unit's functions' only.
        if (f.result_record)
            fail(g, UNIT_KIND, body);
    } else if (k == D_P_DECL || k == D_P_BODY) {
        gen_package(g, body);
        if (!g->bind_names.empty())
            fail(g, UNIT_KIND, body);
        pdt_resolve_jumps(g);
        return g;
    } else {
        fail(g, UNIT_KIND, body);
    }
    add_host_variable_frame(g);
    for (const auto &f : g->frames)
        fuse_integer_moves(*f);
    pdt_resolve_jumps(g);
    return g;
}

} // extern "C"

// The mark of the temporaries the code from `start` on makes on the temporary stack, its MOVA
// of TP placed before that code; null when they make none, or when one of its values stays
// there past it.
item *temporary_mark(gen_t *g, size_t start)
{
    frame &f = cur(g);
    bool makes = false;
    for (size_t i = start; i < f.statements.size(); ++i) {
        const statement &s = f.statements[i];
        if (s.kind == statement::assignment && keeps_value(s))
            return nullptr;
        if (s.kind != statement::instruction)
            continue;
        switch (s.opcode) {
        // A copy into a text without a maximum, a cursor record, or what a called subprogram
        // leaves (an OUT text, a cursor it opened) stays on the stack past the statement.
        case PMC_MOVCT: case PMC_MOVCR: case PMC_INSTC2: case PMC_INSTC3: case PMC_CRWC: case PMC_CSRWC:
        case PMC_CALL: case PMC_XCAL: case PMC_RCAL: case 160: case PMC_PRFTC: case PMC_GBCR: case PMC_SBCR:
        case PMC_GRWM: case PMC_GRWC:
            return nullptr;
        case PMC_CONC3: case PMC_CVTIC: case PMC_CVTDC: case PMC_CVTNFC: case PMC_CVTDFC: case PMC_CVTHR:
        case PMC_CVTRH: case PMC_EXMSG: case PMC_ICAL: case PMC_VCAL:
            makes = true;
            break;
        default:
            break;
        }
    }
    if (!makes)
        return nullptr;
    item *mark = new_item(g, "<temporary mark>", ty::none, home::local);
    mark->indirect = true;
    mark->size = 4;
    operand tp;
    tp.kind = operand::value;
    tp.it = mark;
    tp.reg = PMC_TP;
    statement save;
    save.opcode = PMC_MOVA;
    save.ops = {tp, slot_of(mark)};
    // The mark is made in the block the code starts in, a label's too, so that every way into
    // it passes the mark.
    size_t at = start;
    while (at < f.statements.size() &&
           (f.statements[at].kind == statement::line_marker || f.statements[at].kind == statement::block_start))
        ++at;
    f.statements.insert(f.statements.begin() + static_cast<long>(at), save);
    return mark;
}

// Whether an assignment leaves its value on the temporary stack past its statement: a copy of a
// text into a target without a maximum, a cursor record tied to the target's frame.
bool keeps_value(const statement &s)
{
    for (const statement &field : s.fields)
        if (keeps_value(field))
            return true;
    if (s.ops.size() < 2 || !s.ops[0].it || !s.ops[1].it)
        return false;
    const item *value = s.ops[0].it, *target = s.ops[1].it;
    if (target->type == ty::cursor)
        return value->type == ty::cursor;
    return target->type == ty::character && target->indirect &&
           !pdt_text_kept(value);
}

statement pdt_new_assign(pdt_generation_state *g, item *target, item *value, uint32_t copy)
{
    statement s;
    s.kind = statement::assignment;
    s.code = static_cast<uint16_t>(copy);
    s.ops = {value ? val(value) : operand{}, val(target)};
    s.checks = static_cast<uint8_t>((target->not_null ? ASSIGN_NOT_NULL : 0) | (target->padded ? ASSIGN_PADDED : 0) |
                                    (target->ranged ? ASSIGN_RANGED : 0));
    // The literals the target's type names for its move.
    switch (target->type) {
    case ty::integer:
    case ty::boolean:
        if (target->ranged)
            s.ops.insert(s.ops.end(), {val(int_constant(g, target->low)), val(int_constant(g, target->high))});
        break;
    case ty::number:
        // A number without a precision moves under the widest one.
        s.ops.insert(s.ops.end(), {val(int_constant(g, target->precision ? target->precision : 126)),
                                   val(int_constant(g, target->precision ? target->scale : -127))});
        break;
    case ty::character:
        if (!target->indirect || target->set_up)
            s.ops.push_back(val(int_constant(g, static_cast<int32_t>(target->max_length))));
        break;
    case ty::cursor:
        s.ops.push_back(val(int_constant(g, 0)));
        break;
    case ty::table:
        // A host array read into the table: the longest element it takes, a text's maximum or
        // a number's bytes.
        if (value && value->where == home::host && target->table)
            s.ops.push_back(val(int_constant(g, target->table->type == ty::character
                                                    ? static_cast<int32_t>(target->table->max_length)
                                                    : CORE_NUMBER_SIZE)));
        break;
    default:
        break;
    }
    return s;
}

statement pdt_new_assign(pdt_generation_state *g, const record_value *target, const std::vector<item *> &values)
{
    statement s;
    s.kind = statement::assignment;
    s.code = 1;
    for (size_t i = 0; i < values.size() && i < target->fields.size(); ++i)
        s.fields.push_back(pdt_new_assign(g, target->fields[i], values[i]));
    // Two records of one frame whose fields are plain cells of the same types, none constrained,
    // may move whole, as the bytes their fields take (the emission pass checks that the fields
    // lie one after another).
    bool whole = !values.empty() && values.size() == target->fields.size();
    uint32_t bytes = 0;
    for (size_t i = 0; whole && i < values.size(); ++i) {
        const item *from = values[i], *to = target->fields[i];
        whole = from->where == home::local && to->where == home::local && !from->temporary && !to->temporary &&
                !from->element && !to->element && !from->indirect && !to->indirect && from->type == to->type &&
                from->size == to->size && to->type != ty::table && to->type != ty::cursor && to->type != ty::none &&
                !to->not_null && !to->ranged && from->frame == to->frame && from->precision == to->precision &&
                from->scale == to->scale && from->max_length == to->max_length && from->padded == to->padded;
        bytes += (to->size + 3) & ~3u;
    }
    if (whole) {
        s.code = 0;
        s.ops = {val(values[0]), val(target->fields[0]), val(int_constant(g, static_cast<int32_t>(bytes)))};
    }
    return s;
}

// TP cut back to the mark.
void release_to(gen_t *g, item *mark)
{
    if (mark)
        emit(g, PMC_RLSM, {num(PMC_TP), val(mark)});
}

void pdt_gen_release_temps(pdt_generation_state *g)
{
    release_to(g, temporary_mark(g, g->statement_start));
}
