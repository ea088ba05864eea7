// The generation of a unit: its top level (the unit entry instruction with the unit's
// initialisation code, entry points), subprogram bodies with their parameter areas, blocks
// with their declarations and exception handlers, statements and control flow, calls and
// operators, integer-class expressions and conditions as jump code; then the hand-over of
// code, constants and entries to the unit's record.
//
// What is translated: standalone subprogram bodies and blocks with nested subprograms and
// blocks; package specifications and bodies and units of one declaration; objects,
// parameters and results of the integer class (QRO_INTEGER and its subtypes, BOOLEAN,
// records of one integer), NUMBER, character and DATE (OUT and IN OUT ones by copy); record
// objects of such components; user exceptions and the predefined ones; IF, the loops (plain,
// WHILE, FOR over a range or a cursor), EXIT, GOTO, RETURN, RAISE; SQL statements and cursors
// with parameters; calls of the unit's own subprograms, of packages of other units, of
// interface routines and of built-in operations; objects of packages of other units. Any
// other construct is reported through cogbad, which abandons the unit, so a unit is either
// generated whole or not at all.
//
// The generator keeps what it lays out (offsets, levels, entries, fixup lists) in its own
// maps by node rather than on the tree, and finds the enclosing scopes of EXIT, GOTO and
// RETURN from the scopes it has open while it walks.
#include "codegen_internal.h"
#include "numdate.h"
#include "semantic/semantic.h"
#include "tree/tree_walk.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

namespace {

// A character slot without a declared length (a cursor's parameter, a field of a cursor
// loop's record) holds up to 255 characters.
constexpr uint32_t kOpenTextSlot = (8 + 255 + 4 + 3) & ~3u;

// The select items of a query (through subqueries and set operations, the first branch).
std::vector<uint32_t> query_items(runtime_session *s, uint32_t select)
{
    uint32_t query = tre_node_at(s, select, A_EXP);
    while (cog_kind(s, query) == Q_SUBQUERY || cog_kind(s, query) == Q_SET_OP)
        query = tre_node_at(s, query, cog_kind(s, query) == Q_SUBQUERY ? A_EXP : A_EXP1);
    return tre_list_at(s, tre_node_at(s, query, AS_EXP), AS_LIST);
}

// The class of a cursor loop record's field: that of the type the analysis gave its uses in
// the loop (`r.field`); a field the loop never uses is fetched as text, which every column
// converts to.
uint8_t loop_field_class(runtime_session *s, uint32_t item, uint32_t loop)
{
    struct Walk {
        runtime_session *s;
        ptf_walk *w;
        ~Walk() { ptffre(s, w); }
    } walk{s, ptfcre(s)};
    ptfbeg(s, loop, walk.w, -1, 0, 0);
    // A debugger asks this of trees read from unit images: a walk longer than a unit has
    // nodes is a damaged image's cycle, which ends the read as the image checks do.
    size_t walked = 0;
    for (uint32_t n = ptfnxt(s, loop, walk.w); n; n = ptfnxt(s, loop, walk.w)) {
        if (++walked > 0x10000)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        if (cog_kind(s, n) != D_SELECTED || tre_node_at(s, tre_node_at(s, n, A_DESIGNATOR_CHAR), S_DEFN) != item)
            continue;
        switch (cog_kind(s, cogtyp(s, tre_node_at(s, n, S_EXP_TYPE), nullptr))) {
        case D_CHAR_TYPE:
            return 8;
        case D_DATE_TYPE:
            return CLS_DATE;
        default:
            return CLS_NUMBER;
        }
    }
    return 8;
}

// The bytes of a cursor loop record's field slot of a class.
uint32_t loop_field_size(uint8_t cls)
{
    return cls == CLS_DATE ? 12 : cls == 8 ? kOpenTextSlot : cog_rounded(8 + 25);
}

// A number value's storage as a slot's own area holds it (the 25 bytes after its two words).
constexpr uint32_t kNumberStorage = 25;
constexpr uint32_t kNoRoom = UINT32_MAX;

struct Gen;

// A scope the walk has open inside one body: a block or a loop.
struct OpenScope {
    uint32_t node;
    bool block;  // holds a block record (a block, or a cursor FOR loop around its cursor)
    bool loop;   // a loop that EXIT may leave
};

struct Gen {
    cog_state &st;
    runtime_session *s;
    std::vector<OpenScope> scopes;           // of the body being generated
    std::map<uint32_t, uint32_t> label_depth;  // label identifier -> blocks open at its statement
    std::map<uint32_t, uint32_t> loop_of_label;  // label identifier -> the loop it names
    std::map<uint32_t, int32_t> exception_numbers;  // predefined exception -> its number

    // The cursor of one SQL statement: its static slot and the items the SQL text rebuilder
    // collected, in the rebuilder's list order (the last placeholder first).
    struct SqlCursor {
        int32_t unit = 0;   // the unit whose static area holds the cursor's number; 0 this one
        uint32_t slot = 0;
        std::vector<uint32_t> binds;
        std::vector<uint32_t> intos;
    };
    std::map<uint32_t, SqlCursor> cursors;  // by Q_SQL_STM
    // The SQL text rebuilder lists a selected name (`r.field`) by its last name; this leads
    // from that name back to the whole selection.
    std::map<uint32_t, uint32_t> selection_of;
    std::map<uint32_t, uint32_t> cursor_query;  // cursor identifier -> its query's Q_SQL_STM

    explicit Gen(cog_state &state) : st(state), s(state.s) {}

    int32_t kind(uint32_t n) const { return cog_kind(s, n); }
    uint32_t node(uint32_t n, int32_t a) const { return tre_node_at(s, n, a); }
    std::vector<uint32_t> list(uint32_t n, int32_t a) const { return tre_list_at(s, n, a); }
    std::vector<uint32_t> items(uint32_t n, int32_t a) const { return tre_list_at(s, node(n, a), AS_LIST); }
    std::string sym(uint32_t n) const { return tre_text_at(s, n, L_SYMREP); }

    uint32_t blocks_open() const
    {
        uint32_t n = 0;
        for (const OpenScope &o : scopes)
            n += o.block ? 1 : 0;
        return n;
    }

    // ---- declarations met before generation
    void prescan(uint32_t n, uint32_t depth);
    bool coded_number(uint32_t exception, int32_t *number);
    uint32_t pragma_code(uint32_t exception);
    void cogexd(uint32_t body);
    uint32_t cogcdl(uint32_t body, int32_t foreign = 0);

    // ---- SQL
    void cogtxi(sql_builder &b, lis_pool *cells);
    void cogtxf(sql_builder &b);
    void cogtxo(sql_builder &b);
    void cogtxb(sql_builder &b, uint32_t stm);
    void cursor_number(cog_block &bc, const SqlCursor &c);
    std::vector<cog_var> coginl(const cog_var &record);
    std::vector<cog_var> cogbnd(cog_block &bc, const SqlCursor &c, const std::vector<uint32_t> &items, bool binds);
    void cognrm(cog_block &bc, const std::vector<cog_var> &defines);
    void cogsqs(cog_block &bc, uint32_t wrapper);
    void cogsqx(cog_block &bc, const SqlCursor &c, bool select_without_into);
    void cogcpf(cog_block &bc, uint32_t attribute);
    uint32_t cursor_definition(uint32_t name);
    const SqlCursor &cogcrs(uint32_t name);
    const SqlCursor &cursor_of(uint32_t identifier);
    const SqlCursor &named_cursor_of(uint32_t cursor_body);

    // ---- objects
    uint32_t cogdef(uint32_t n);
    int32_t expression_kind(uint32_t n);
    cog_var cogdsv(cog_block &bc, uint32_t n);
    bool cognnl(uint32_t n);
    std::set<uint32_t> not_null_objects;  // variables declared NOT NULL

    // ---- expressions and conditions
    void cogexp(cog_block &bc, uint32_t n, bool condition_value);
    void cogatr(cog_block &bc, uint32_t n);
    void cogbin(cog_block &bc, uint32_t n);
    uint32_t number_value(cog_block &bc, uint32_t n);
    uint32_t number_room(cog_block &bc);
    bool standard_number_nvl(uint32_t c);
    bool plain_number(uint32_t n);
    bool stored_in_room(uint32_t n);
    void number_nvl(cog_block &bc, uint32_t c);
    void text_value(cog_block &bc, uint32_t n);
    void cogchr(cog_block &bc, uint32_t n, uint8_t cls);
    void cogdat(cog_block &bc, uint32_t n);
    void cogbvr(cog_block &bc, uint32_t bind, uint8_t routine);
    void bind_write(cog_block &bc, uint32_t bind, uint32_t v);
    uint32_t host_number(uint32_t bind);
    uint8_t cogbvt(uint32_t bind);
    void cogbvw(cog_block &bc, uint32_t bind, uint8_t routine, int words);
    void host_slots_in(cog_block &bc, const std::vector<uint32_t> &binds, bool read);
    void host_slots_out(cog_block &bc, const std::vector<uint32_t> &intos);
    std::map<uint32_t, cog_var> host_slots;  // host bind variables of SQL statements: their frame slots
    bool host_defines();
    void reference(cog_block &bc, uint32_t formal, uint32_t n);
    uint8_t class_of(uint32_t id);
    uint32_t number_constant(const char *text, uint32_t at);
    void cognul(cog_block &bc, uint8_t cls);
    int32_t cogcal(cog_block &bc, uint32_t c);
    void cogbop(cog_block &bc, const std::vector<uint32_t> &actuals, int32_t code, int32_t builtin);
    void membership(cog_block &bc, uint32_t m);
    void cogbtw(cog_block &bc, uint32_t m);
    void coglst(cog_block &bc, uint32_t m);
    void nary_membership(cog_block &bc, const std::vector<uint32_t> &pushed, uint8_t operation);
    bool standard_greatest_least(uint32_t d);
    bool standard_translate(uint32_t d, size_t actuals);
    void translate(cog_block &bc, const std::vector<uint32_t> &actuals);
    void coggrl(cog_block &bc, uint32_t d, const std::vector<uint32_t> &actuals);
    int32_t cogcnd(cog_block &bc, uint32_t n, cog_fixups &t, cog_fixups &f, bool negate, bool flip);
    void cogsti(cog_block &bc, const cog_var &v, bool check);
    void store_by_address(cog_block &bc, const cog_var &var, uint32_t v, bool number);
    void store_number(cog_block &bc, const cog_var &var, uint32_t v) { store_by_address(bc, var, v, true); }
    void store_text(cog_block &bc, const cog_var &var, uint32_t v) { store_by_address(bc, var, v, false); }
    void store_date(cog_block &bc, const cog_var &var, uint32_t v);
    void cogstd(cog_block &bc, const cog_var &var);
    void cogstc(cog_block &bc, const cog_var &var);
    void cogasg(cog_block &bc, uint32_t target, uint32_t v, bool check);

    // ---- calls
    void cogpsh(cog_block &bc, const std::vector<uint32_t> &formals, const std::vector<uint32_t> &given);
    void cogcll(cog_block &bc, uint32_t d, int32_t builtin, uint32_t at);
    void cogcpb(cog_block &bc, const std::vector<uint32_t> &formals, const std::vector<uint32_t> &actuals);
    void cogdrp(cog_block &bc, uint32_t formal);
    void cogpop(cog_block &bc, uint32_t actual);
    void cogbvo(cog_block &bc, uint32_t bind);
    void cogocv(cog_block &bc, uint32_t conversion);
    void stored_back(cog_block &bc, uint32_t conversion, const cog_var &v, uint32_t x);
    void push_slot_value(cog_block &bc, const cog_var &v);
    cog_var temporary_slot(cog_block &bc, uint8_t cls);
    void out_bind(cog_block &bc, uint32_t bind, uint8_t cls, int32_t mode);
    void out_conversion(cog_block &bc, uint32_t conversion, uint8_t cls, int32_t mode);
    uint32_t reverse_conversion(uint32_t conversion, uint8_t from, uint8_t to);
    std::map<uint32_t, cog_var> conversion_slots;  // an OUT actual's conversion -> its result's slot
    void cogstr(cog_block &bc, const cog_var &v);
    void cogrec(cog_block &bc, const cog_var &v);
    void cogarg(cog_block &bc, uint32_t formal, uint32_t actual);
    cog_var out_actual(cog_block &bc, uint32_t actual);
    std::vector<uint32_t> formals_of(uint32_t header);
    uint32_t formal_default(uint32_t formal);
    std::map<uint32_t, uint32_t> defaults;  // formal -> its default expression
    uint32_t exception_value(cog_block &bc, uint32_t n);

    // ---- declarations, blocks, statements
    void cogvdc(cog_block &bc, uint32_t id, uint32_t init, uint32_t constraint = 0);
    void cogiva(cog_block &bc, const cog_var &v, uint8_t cls, uint32_t init);
    void cogitm(cog_block &bc, uint32_t it, int32_t pass);
    void cogblk(cog_block &bc, uint32_t b);
    void cogstm(cog_block &bc, uint32_t stm);
    void cogstl(cog_block &bc, uint32_t list_node);
    void loop(cog_block &bc, uint32_t stm);
    void cogcfl(cog_block &bc, uint32_t stm, uint32_t scheme);
    std::vector<uint32_t> select_items(uint32_t select);
    std::map<uint32_t, uint8_t> loop_fields;  // select items standing for a loop record's fields: their class
    std::map<uint32_t, bool> cursor_params;  // a cursor's parameters: slots of its block's frame
    bool by_address(uint32_t id) { return kind(id) == DI_IN && !cursor_params.count(id); }
    void declare_cursor_params(cog_block &bc, uint32_t cursor_body);
    void bind_cursor_params(cog_block &bc, uint32_t cursor, const std::vector<uint32_t> &actuals, uint32_t at);
    void jump_out(cog_block &bc, cog_fixups &list, uint32_t count);
    uint32_t cogscp(uint32_t *target);
    bool needs_block(uint32_t b);
    void cogsub(uint32_t b, uint8_t level);
    void cogprm(cog_block &bc, uint32_t header);

    // ---- records: a record object holds its components' slots one after another
    struct Component {
        uint32_t id;
        uint8_t cls;
        uint32_t type;
        uint32_t offset;  // from the record's start
        int64_t length, packed;
        uint32_t size;
    };
    uint32_t record_size(uint32_t type) { return cogrcl(type).back().offset + cogrcl(type).back().size; }
    std::map<uint32_t, std::vector<Component>> record_layouts;  // by record type
    const std::vector<Component> &cogrcl(uint32_t type);
    // The components that hold values, those of inner records in their places, offsets
    // from the outer record's start.
    std::map<uint32_t, std::vector<Component>> value_layouts;
    std::set<uint32_t> laying_out;  // record types whose layout is being made
    const std::vector<Component> &value_layout(uint32_t type);
    uint32_t inner_record(uint32_t n);
    uint32_t bounds_of(uint32_t constraint, uint8_t cls, int64_t *length, int64_t *packed, uint32_t at);
    void cogini(cog_block &bc, const cog_var &v, uint8_t cls, int64_t length, int64_t packed);
    bool component_access(cog_block &bc, uint32_t n, cog_var *v);
    void copy_record(cog_block &bc, const cog_var &target, uint32_t source);

    // ---- packages
    uint32_t slot_size(uint32_t id, uint32_t constraint, int64_t *length, int64_t *packed);
    void keep_offset(uint32_t id, uint32_t offset);
    void cogpks(uint32_t spec_decl, cog_block *bc);
    void foreign_spec(int32_t slot);
    int32_t spec_entry(uint32_t spec_decl, uint32_t body_id);
    uint32_t package_decl_of(const std::string &name);
    void tree_dependencies();
    void cogdcu(cog_block &bc, uint32_t b);
    void cogpkb(cog_block &bc, uint32_t b);
    std::map<int32_t, bool> foreign_done;  // units whose specification is laid out here
};

// ---- Declarations met before generation

// Records at which block depth each label stands and which loop it names, so that jumps to
// labels not yet reached know how many blocks they leave.
void Gen::prescan(uint32_t n, uint32_t depth)
{
    switch (kind(n)) {
    case D_LABELED: {
        uint32_t inner = node(n, A_STM);
        for (uint32_t label : items(n, AS_ID)) {
            label_depth[label] = depth;
            if (kind(inner) == D_LOOP)
                loop_of_label[label] = inner;
        }
        prescan(inner, depth);
        return;
    }
    case D_BLOCK:
        for (uint32_t stm : items(n, AS_STM))
            prescan(stm, depth + 1);
        for (uint32_t alt : items(n, AS_ALTERNATIVE))
            for (uint32_t stm : items(alt, AS_STM))
                prescan(stm, depth + 1);
        return;
    case D_LOOP:
        for (uint32_t stm : items(n, AS_STM))
            prescan(stm, depth);
        return;
    case D_IF:
        for (uint32_t clause : list(n, AS_LIST))
            for (uint32_t stm : items(clause, AS_STM))
                prescan(stm, depth);
        return;
    default:
        return;
    }
}

// The exception number of an exception declared with an EXCEPTION_INIT code (the code the
// analysis left on it), through the engine's mapping of database codes to exception numbers:
// 100 is the no-data condition numbered 1403 like its other code, other codes are negative
// and the number is their magnitude. False for an exception without a code.
bool Gen::coded_number(uint32_t exception, int32_t *number)
{
    auto known = exception_numbers.find(exception);
    if (known != exception_numbers.end()) {
        *number = known->second;
        return true;
    }
    uint32_t code = tre_node_at(s, exception, S_OBJ_DEF);
    if (!code && static_cast<int32_t>(exception >> 16) != st.unit_slot)
        code = pragma_code(exception);
    int64_t v = 0;
    if (kind(code) == D_NUMERIC_LITERAL) {
        v = cog_literal_value(s, code);
    } else if (kind(code) == D_FUNCTION_CALL || kind(code) == D_APPLY) {
        std::vector<uint32_t> inner = items(code, AS_PARAM_ASSOC);
        if (inner.size() != 1 || kind(inner[0]) != D_NUMERIC_LITERAL)
            return false;
        v = -cog_literal_value(s, inner[0]);
    } else {
        return false;
    }
    *number = v == 100 ? 1403 : static_cast<int32_t>(-v);
    exception_numbers[exception] = *number;
    return true;
}

// The code an EXCEPTION_INIT pragma beside an exception of another unit's package
// specification gives, for a specification whose tree no analysis wrote (only parsed).
uint32_t Gen::pragma_code(uint32_t exception)
{
    library_unit *owner = qro_unit(s, static_cast<int32_t>(exception >> 16));
    uint32_t unit_body = owner ? node(owner->root, A_UNIT_BODY) : 0;
    if (kind(unit_body) != D_PACKAGE_DECL)
        return 0;
    std::string name = sym(exception);
    for (uint32_t decl : items(node(unit_body, A_PACKAGE_DEF), AS_DECL1)) {
        if (kind(decl) != D_PRAGMA || sym(node(decl, A_ID)) != "EXCEPTION_INIT")
            continue;
        std::vector<uint32_t> args = items(decl, AS_PARAM_ASSOC);
        if (args.size() >= 2 && sym(args[0]) == name)
            return args[1];
    }
    return 0;
}

// The statements of a body in the order they are written, nested ones included, with the
// declarative items of its blocks.
void for_each_statement(Gen &g, uint32_t root_body, const std::function<void(uint32_t)> &visit)
{
    std::vector<uint32_t> pending{root_body};
    while (!pending.empty()) {
        uint32_t n = pending.back();
        pending.pop_back();
        if (!n)
            continue;
        visit(n);
        std::vector<uint32_t> children;
        switch (g.kind(n)) {
        case D_SUBPROGRAM_BODY:
        case D_CURSOR_BODY:
            children.push_back(g.node(n, A_BLOCK_STUB));
            break;
        case D_LABELED:
            children.push_back(g.node(n, A_STM));
            break;
        case D_PACKAGE_DECL:
            for (uint32_t it : g.items(g.node(n, A_PACKAGE_DEF), AS_DECL1))
                children.push_back(it);
            break;
        case D_PACKAGE_BODY:
            children.push_back(g.node(n, A_BLOCK_STUB));
            break;
        case D_BLOCK:
            for (uint32_t it : g.items(n, AS_ITEM))
                children.push_back(it);
            for (uint32_t stm : g.items(n, AS_STM))
                children.push_back(stm);
            for (uint32_t alt : g.items(n, AS_ALTERNATIVE))
                for (uint32_t stm : g.items(alt, AS_STM))
                    children.push_back(stm);
            break;
        case D_LOOP: {
            uint32_t scheme = g.node(n, A_ITERATION);
            uint32_t range = g.node(scheme, A_DSCRT_RANGE);
            if (g.kind(range) == Q_SQL_STM)
                children.push_back(range);
            for (uint32_t stm : g.items(n, AS_STM))
                children.push_back(stm);
            break;
        }
        case D_IF:
            for (uint32_t clause : g.list(n, AS_LIST))
                for (uint32_t stm : g.items(clause, AS_STM))
                    children.push_back(stm);
            break;
        default:
            break;
        }
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// Every user exception of the unit gets a word of the unit's static area holding the number
// the runtime gives it when the unit is elaborated.
void Gen::cogexd(uint32_t root_body)
{
    cog_block bc;
    bc.frame_offset = bc.max_frame = st.frame_size;
    bc.max_depth = st.max_depth;
    for_each_statement(*this, root_body, [&](uint32_t n) {
        if (kind(n) != D_EXCEPTION)
            return;
        for (uint32_t id : items(n, AS_ID)) {
            int32_t number;
            if (coded_number(id, &number))
                cogint(st, bc, number);
            else
                cogins(st, bc, 171);
            cogstw(st, bc, AREA_LOCAL, bc.frame_offset);
            st.offsets[id] = bc.frame_offset;
            bc.frame_offset += 4;
            bc.max_frame = bc.frame_offset;
        }
    });
    st.frame_size = bc.max_frame;
    st.max_depth = bc.max_depth;
}

// Every SQL statement of the unit gets a cursor when the unit is elaborated: its text, rebuilt
// from the tree with a placeholder for every program variable, goes to the constant pool, and
// the cursor's number to a word of the unit's static area. Nothing of the statement runs here.
// For a package specification of another unit (`foreign`, its slot) the same walk finds the
// words its own elaboration gave its cursors, and the binds and INTO items of their
// statements, and writes no code. Returns the static offset after the cursors' words.
uint32_t Gen::cogcdl(uint32_t root_body, int32_t foreign)
{
    cog_block bc;
    bc.frame_offset = bc.max_frame = foreign ? 32 : st.frame_size;
    bc.max_depth = st.max_depth;
    library_unit *u = qro_unit(s, st.unit_slot);
    lis_pool cells{};
    cells.heap = &u->heap;
    lisini(s, &cells);
    sql_builder b;
    cogtxi(b, &cells);
    struct Free {
        Gen &g;
        sql_builder &b;
        ~Free() { g.cogtxf(b); }
    } release{*this, b};
    for_each_statement(*this, root_body, [&](uint32_t wrapper) {
        if (kind(wrapper) == D_CURSOR_BODY) {
            std::vector<uint32_t> query = items(node(wrapper, A_BLOCK_STUB), AS_STM);
            if (query.empty() || kind(query[0]) != Q_SQL_STM)
                pppjmp(s, 30604);
            cursor_query[node(wrapper, A_DESIGNATOR)] = query[0];
            return;
        }
        if (kind(wrapper) != Q_SQL_STM)
            return;
        uint32_t stm = node(wrapper, A_STM);
        if (!tresqs(s, stm))
            return;
        struct Walk {
            runtime_session *s;
            ptf_walk *w;
            ~Walk() { ptffre(s, w); }
        } walk{s, ptfcre(s)};
        ptfbeg(s, stm, walk.w, -1, 0, 0);
        for (uint32_t n = ptfnxt(s, stm, walk.w); n; n = ptfnxt(s, stm, walk.w))
            if (kind(n) == D_SELECTED)
                selection_of[node(n, A_DESIGNATOR_CHAR)] = n;
        cogtxo(b);
        cogtxb(b, stm);
        SqlCursor c;
        c.unit = foreign;
        for (lis_cell *cell = b.binds; cell; cell = cell->next)
            c.binds.push_back(static_cast<uint32_t>(cell->element));
        for (lis_cell *cell = b.intos; cell; cell = cell->next)
            c.intos.push_back(static_cast<uint32_t>(cell->element));
        c.slot = bc.frame_offset;
        bc.frame_offset += 4;
        bc.max_frame = bc.frame_offset;
        cursors[wrapper] = c;
        if (foreign)
            return;
        bool select = kind(stm) == Q_SELECT_STM;
        bool into = select && !items(stm, AS_INTO).empty();
        // The text: a 2-byte length in the machine's order, then the bytes.
        uint32_t text_at = 0;
        uint8_t *text = cogcns(st, b.length + 2, &text_at);
        auto length = static_cast<uint16_t>(b.length);
        std::memcpy(text, &length, 2);
        std::memcpy(st.pool.data() + text_at + 2, b.text, b.length);
        cogins(st, bc, 46);
        cogopd(st, text_at, AREA_POOL);
        cogint(st, bc, static_cast<int64_t>(c.binds.size()));
        // The columns a row brings: the items the rebuilder wrote, or, where there are several
        // INTO targets, one for each (the analysis matched them), which counts the columns
        // of a star (SELECT *) too.
        int32_t columns = select ? b.select_count : 0;
        if (into && c.intos.size() > 1)
            columns = static_cast<int32_t>(c.intos.size());
        cogint(st, bc, columns);
        cogint(st, bc, 0);
        cogins(st, bc, select && !into ? 151 : 150);
        cogstw(st, bc, AREA_LOCAL, c.slot);
    });
    if (!foreign) {
        st.frame_size = bc.max_frame;
        st.max_depth = bc.max_depth;
    }
    return bc.frame_offset;
}

// ---- SQL statements

// The SQL text buffer of the cursor preparation: made, cleared of the last statement's text
// and lists, filled with one statement by the engine's rebuilder, given back.
void Gen::cogtxi(sql_builder &b, lis_pool *cells)
{
    sql_builder_init(s, &b, cells);
}

void Gen::cogtxf(sql_builder &b)
{
    sql_builder_free(s, &b);
}

void Gen::cogtxo(sql_builder &b)
{
    sql_builder_reset(&b);
}

void Gen::cogtxb(sql_builder &b, uint32_t stm)
{
    sql_rebuild(s, &b, stm);
}

void Gen::cursor_number(cog_block &bc, const SqlCursor &c)
{
    if (c.unit && c.unit != st.unit_slot) {
        // A cursor of a package specification of another unit: a word of that package.
        cog_var v;
        v.unit = c.unit;
        v.level = 1;
        v.offset = c.slot;
        v.area = AREA_STATIC;
        v.cls = CLS_INTEGER;
        v.no_indicator = v.not_null = true;
        cogopr(st, bc, 256, 1, 0, 0, &v, 0, nullptr);
        return;
    }
    cogldw(st, bc, AREA_STATIC, c.slot);
}

// The addresses of a statement's bind or INTO items, the cursor number and the list
// instruction with one type byte per item. A define item and an integer or date bind item
// is its slot's address; a character or number bind item is the address of its value, which
// an IN parameter's slot already holds.
// A record's value components as define items, the last first as the rebuilder lists columns,
// inner records' components in their places.
std::vector<cog_var> Gen::coginl(const cog_var &record)
{
    std::vector<cog_var> defines;
    const std::vector<Component> &layout = value_layout(record.type);
    for (auto c = layout.rbegin(); c != layout.rend(); ++c) {
        cog_var component = record;
        component.offset += c->offset;
        component.cls = c->cls;
        component.type = c->type;
        defines.push_back(component);
    }
    return defines;
}

// Not a type class: a bind item that gives the identifier of the row its cursor fetched last.
constexpr uint8_t kRowIdentifier = 11;

std::vector<cog_var> Gen::cogbnd(cog_block &bc, const SqlCursor &c, const std::vector<uint32_t> &given, bool binds)
{
    // A record target stands for its components, listed like the items, the last first. A
    // host variable target of a host that fetches into its variables is an item of its own:
    // its bind number, which the host turns into room at define time.
    std::vector<cog_var> list_items;
    std::vector<bool> hosted;
    const bool defines_hosted = !binds && host_defines();
    for (uint32_t it : given) {
        // WHERE CURRENT OF names its cursor among the binds: the identifier of the row the
        // cursor fetched last.
        if (binds && kind(it) == DI_CURSOR) {
            cog_var v;
            v.node = it;
            v.cls = kRowIdentifier;
            list_items.push_back(v);
            hosted.push_back(false);
            continue;
        }
        if (defines_hosted && kind(it) == Q_BIND) {
            cog_var v;
            v.node = it;
            v.cls = cogbvt(it);
            list_items.push_back(v);
            hosted.push_back(true);
            continue;
        }
        if (auto host = host_slots.find(it); host != host_slots.end()) {
            list_items.push_back(host->second);
            hosted.push_back(false);
            continue;
        }
        auto whole = selection_of.find(it);
        cog_var v = cogdsv(bc, whole == selection_of.end() ? it : whole->second);
        if (v.cls != CLS_RECORD || binds) {
            list_items.push_back(v);
            hosted.push_back(false);
            continue;
        }
        for (const cog_var &component : coginl(v)) {
            list_items.push_back(component);
            hosted.push_back(false);
        }
    }
    std::vector<uint8_t> types;
    for (size_t i = 0; i < list_items.size(); ++i) {
        const cog_var &v = list_items[i];
        uint32_t it = v.node;
        switch (v.cls) {
        case CLS_INTEGER:
            types.push_back(3);
            break;
        case CLS_NUMBER:
            types.push_back(2);
            break;
        case 8:
            types.push_back(1);
            break;
        case CLS_DATE:
            types.push_back(12);
            break;
        case kRowIdentifier:
            types.push_back(11);
            break;
        default:
            pppjmp(s, 30815);
        }
        if (v.cls == kRowIdentifier) {
            cursor_number(bc, cursor_of(it));
            cogins(st, bc, 191);
        } else if (hosted[i]) {
            types.back() |= 0x80;
            cogint(st, bc, static_cast<int64_t>(host_number(it)));
        } else if (binds && (v.cls == CLS_NUMBER || v.cls == 8)) {
            uint8_t push = kind(it) != D_SELECTED && kind(it) != Q_BIND && by_address(cogdef(it)) ? 0
                           : v.cls == 8                                                            ? 53
                                                                                                   : 52;
            cogopr(st, bc, push, 1, 0, 0, &v, 0, nullptr);
        } else {
            cogins(st, bc, 46);
            cogvar(st, bc, v, true);
        }
    }
    cursor_number(bc, c);
    cogins(st, bc, binds ? 164 : 165);
    if (list_items.size() > 65535)
        pppjmp(s, 30812);
    cog_put16(st, static_cast<uint32_t>(list_items.size()));
    for (uint8_t type : types)
        cog_put8(st, type);
    cog_adjust(st, bc, -static_cast<int32_t>(list_items.size() + 1), 30886);
    // The host's own variables are its to store; the rest are the program's slots.
    std::vector<cog_var> slots;
    for (size_t i = 0; i < list_items.size(); ++i)
        if (!hosted[i] && list_items[i].cls != kRowIdentifier)
            slots.push_back(list_items[i]);
    return slots;
}

// After a fetch every number target is assigned to itself: the database gives the value as
// it holds it, and the store brings it to the variable's precision and scale, rounding as an
// assignment does (a value too large for the precision raises VALUE_ERROR, a NULL into a
// NOT NULL variable too). The value goes through a temporary copy, as an OUT result does,
// since a store of a slot's own storage into it leaves it as it is.
void Gen::cognrm(cog_block &bc, const std::vector<cog_var> &defines)
{
    for (const cog_var &v : defines) {
        if (v.cls != CLS_NUMBER)
            continue;
        const uint32_t pending = bc.pending_temps;
        cogopr(st, bc, 42, 1, 0, 0, &v, 0, nullptr);
        ++bc.pending_temps;
        cogins(st, bc, 180);
        cogstc(bc, v);
        cog_release_to(st, bc, pending);
    }
}

// A cursor's parameters are slots of the frame of the block that declares it, null until an
// OPEN or a cursor FOR loop gives them values; the query binds them like variables. A
// character parameter without a length takes up to 255 characters.
void Gen::declare_cursor_params(cog_block &bc, uint32_t cursor_body)
{
    for (uint32_t decl : items(node(cursor_body, A_HEADER), AS_PARAM)) {
        if (kind(decl) != D_IN)
            cogbad(st, "block item", decl);
        uint32_t spec = node(decl, A_TYPE_SPEC);
        uint32_t constraint = kind(spec) == D_CONSTRAINED ? node(spec, A_CONSTRAINT) : 0;
        for (uint32_t id : items(decl, AS_ID)) {
            cursor_params[id] = true;
            defaults[id] = node(decl, A_EXP_VOID);
            if (!constraint && class_of(id) == 8) {
                st.offsets[id] = bc.frame_offset;
                st.levels[id] = bc.level;
                bc.frame_offset += kOpenTextSlot;
                bc.max_frame = std::max(bc.max_frame, bc.frame_offset);
                cog_var v = cogdsv(bc, id);
                cogint(st, bc, 255);
                cogopr(st, bc, 55, 1, 0, 0, &v, 0, nullptr);
            } else {
                cogvdc(bc, id, 0, constraint);
            }
        }
    }
}

// The values of a cursor's parameters before it opens: the actuals in order, then the
// defaults of the parameters left out.
void Gen::bind_cursor_params(cog_block &bc, uint32_t cursor, const std::vector<uint32_t> &actuals, uint32_t at)
{
    std::vector<uint32_t> formals = formals_of(node(cursor, S_SPEC));
    if (actuals.size() > formals.size())
        cogbad(st, "statement", at);
    for (size_t i = 0; i < formals.size(); ++i) {
        uint32_t value = i < actuals.size() ? actuals[i] : formal_default(formals[i]);
        if (!value || !cursor_params.count(formals[i]))
            cogbad(st, "statement", at);
        cog_var v = cogdsv(bc, formals[i]);
        if (v.cls == CLS_NUMBER) {
            store_number(bc, v, value);
        } else if (v.cls == 8) {
            store_text(bc, v, value);
        } else if (v.cls == CLS_DATE) {
            store_date(bc, v, value);
        } else {
            cogexp(bc, value, true);
            cogsti(bc, v, false);
        }
    }
}

// Binds and execution of a statement's cursor; a query without INTO (an open cursor) also
// has its select list described (163).
void Gen::cogsqx(cog_block &bc, const SqlCursor &c, bool select_without_into)
{
    if (!c.binds.empty())
        cogbnd(bc, c, c.binds, true);
    cursor_number(bc, c);
    cogins(st, bc, 153);
    if (select_without_into) {
        cursor_number(bc, c);
        cogins(st, bc, 163);
    }
}

void Gen::cogsqs(cog_block &bc, uint32_t wrapper)
{
    if (kind(wrapper) != Q_SQL_STM)
        pppjmp(s, 30823);
    uint32_t stm = node(wrapper, A_STM);
    auto found = cursors.find(wrapper);
    switch (kind(stm)) {
    case Q_SELECT_STM:
    case Q_DELETE:
    case Q_INSERT:
    case Q_UPDATE:
    case Q_COMMIT:
    case Q_ROLLBACK:
    case Q_SAVEPOINT:
    case Q_LOCK_TABLE: {
        if (found == cursors.end())
            pppjmp(s, 30823);
        const SqlCursor &c = found->second;
        host_slots_in(bc, c.binds, true);
        const bool hosted = host_defines();
        if (!hosted)
            host_slots_in(bc, c.intos, false);
        cogsqx(bc, c, false);
        if (kind(stm) == Q_SELECT_STM) {
            if (items(stm, AS_INTO).empty())
                cogbad(st, "statement", wrapper);
            std::vector<cog_var> defines = cogbnd(bc, c, c.intos, false);
            cursor_number(bc, c);
            cogins(st, bc, 155);
            cognrm(bc, defines);
            if (!hosted)
                host_slots_out(bc, c.intos);
        }
        return;
    }
    case Q_OPEN: {
        bind_cursor_params(bc, cursor_definition(node(stm, A_NAME)), items(stm, AS_PARAM_ASSOC), wrapper);
        const SqlCursor &c = cogcrs(node(stm, A_NAME));
        host_slots_in(bc, c.binds, true);
        cogsqx(bc, c, true);
        cogins(st, bc, 180);
        return;
    }
    case Q_FETCH: {
        const SqlCursor &c = cogcrs(node(stm, A_NAME));
        uint32_t into = node(stm, A_ID);
        if (!into)
            into = node(stm, AS_INTO);
        std::vector<uint32_t> targets = kind(into) == D_AGGREGATE ? list(into, AS_LIST) : std::vector<uint32_t>{into};
        // The define list takes the last column first, as the rebuilder lists INTO targets.
        std::vector<uint32_t> reversed(targets.rbegin(), targets.rend());
        std::vector<cog_var> defines = cogbnd(bc, c, reversed, false);
        cursor_number(bc, c);
        cogins(st, bc, 157);
        cognrm(bc, defines);
        return;
    }
    case Q_CLOSE:
        cursor_number(bc, cogcrs(node(stm, A_NAME)));
        cogins(st, bc, 158);
        return;
    default:
        // What the parser wrapped as SQL but is not (COMMIT and the ROLLBACK forms are calls
        // of STANDARD's procedures) is an ordinary statement.
        cogstm(bc, stm);
    }
}

// The cursor identifier a name (the cursor's own or selected from its package) stands for; a
// cursor of another unit's package specification is laid out with that specification.
uint32_t Gen::cursor_definition(uint32_t name)
{
    if (kind(name) == D_SELECTED)
        name = node(name, A_DESIGNATOR_CHAR);
    uint32_t d = node(name, S_DEFN);
    if (d && static_cast<int32_t>(d >> 16) != st.unit_slot)
        foreign_spec(static_cast<int32_t>(d >> 16));
    return d;
}

const Gen::SqlCursor &Gen::cogcrs(uint32_t name)
{
    return cursor_of(cursor_definition(name));
}

const Gen::SqlCursor &Gen::cursor_of(uint32_t identifier)
{
    auto query = cursor_query.find(identifier);
    if (query == cursor_query.end())
        pppjmp(s, 30807);
    auto found = cursors.find(query->second);
    if (found == cursors.end())
        pppjmp(s, 30808);
    return found->second;
}

const Gen::SqlCursor &Gen::named_cursor_of(uint32_t cursor_body)
{
    auto query = cursor_query.find(node(cursor_body, A_DESIGNATOR));
    if (query == cursor_query.end() || !cursors.count(query->second))
        pppjmp(s, 30604);
    return cursors[query->second];
}

// The cursor of an attribute: the cursor of the latest SQL statement when the prefix is SQL.
void Gen::cogcpf(cog_block &bc, uint32_t attribute)
{
    uint32_t prefix = node(attribute, A_NAME);
    if (prefix && sym(prefix) != "SQL")
        cursor_number(bc, cogcrs(prefix));
    else
        cogins(st, bc, 161);
}

// ---- Objects

uint32_t Gen::cogdef(uint32_t n)
{
    if (loop_fields.count(n))
        return n;
    if (kind(n) == D_SELECTED) {
        // A component of a record component: its declaration.
        if (inner_record(node(n, A_NAME)))
            return node(node(n, A_DESIGNATOR_CHAR), S_DEFN);
        // A component of an object (not a name of a package) is one of a handle record,
        // which is the record's own slot.
        uint32_t object = cogdef(node(n, A_NAME));
        int32_t k = kind(object);
        if (k == DI_VAR || k == DI_CONST || k == DI_IN || k == DI_OUT || k == DI_IN_OUT) {
            uint32_t type = cogtyp(s, node(object, S_OBJ_TYPE), nullptr);
            if (cog_handle_record(s, type))
                return object;
            if (kind(type) != D_RECORD)
                cogbad(st, "expression name", n);
            // A component of another record: its declaration (describe places it).
            return node(node(n, A_DESIGNATOR_CHAR), S_DEFN);
        }
        n = node(n, A_DESIGNATOR_CHAR);
    }
    switch (kind(n)) {
    case DI_VAR:
    case DI_CONST:
    case DI_ITERATION:
    case DI_EXCEPTION:
    case DI_IN:
    case DI_OUT:
    case DI_IN_OUT:
        return n;
    default:
        return node(n, S_DEFN);
    }
}

// The kind an expression is generated as: a name that calls a function without an argument
// list (`f`, `pkg.f`) is a call like one with its arguments.
int32_t Gen::expression_kind(uint32_t n)
{
    int32_t k = kind(n);
    // A function named without an argument list (SQLCODE, SYSDATE) is a call.
    if ((k == DI_USED_NAME || k == D_SELECTED || k == DI_USED_BLTN) && kind(cogdef(n)) == DI_FUNCTION)
        return D_FUNCTION_CALL;
    return k;
}

cog_var Gen::cogdsv(cog_block &bc, uint32_t n)
{
    cog_var component;
    if (component_access(bc, n, &component))
        return component;
    uint32_t id = cogdef(n);
    if (id && static_cast<int32_t>(id >> 16) != st.unit_slot &&
        (kind(id) == DI_VAR || kind(id) == DI_CONST || kind(id) == DI_EXCEPTION))
        foreign_spec(static_cast<int32_t>(id >> 16));
    auto at = st.offsets.find(id);
    if (!id || at == st.offsets.end())
        cogbad(st, "expression name", n);
    cog_var v;
    v.unit = static_cast<int32_t>(id >> 16);
    v.level = st.levels[id];
    v.offset = at->second;
    v.node = n;
    if (loop_fields.count(id)) {
        // A field of a cursor loop's record: a slot of the loop's frame, even where the
        // cursor's query is another unit's.
        v.unit = st.unit_slot;
        v.area = AREA_LOCAL;
        v.cls = loop_fields[id];
        return v;
    }
    switch (kind(id)) {
    case DI_EXCEPTION:
        v.area = AREA_STATIC;
        v.cls = CLS_INTEGER;
        v.no_indicator = true;
        v.not_null = true;
        return v;
    case DI_VAR:
        v.area = AREA_LOCAL;
        v.not_null = cognnl(id);
        break;
    case DI_CONST:
        v.area = AREA_LOCAL;
        break;
    case DI_ITERATION:
        v.area = AREA_LOCAL;
        v.not_null = true;
        break;
    case DI_IN:
    case DI_OUT:
    case DI_IN_OUT:
        v.area = cursor_params.count(id) ? AREA_LOCAL : AREA_PARAM;
        break;
    default:
        pppjmp(s, 30504);
    }
    v.type = cogtyp(s, node(id, S_OBJ_TYPE), &v.constraint);
    if (!v.type)
        cogbad(st, "TYPE", n);
    v.cls = cogcls(s, v.type);
    return v;
}

// Whether the object a name stands for must not be null: a loop index, or a variable
// declared with NOT NULL (the identifier keeps only the base type, so its declaration
// records it), whose every store is checked.
bool Gen::cognnl(uint32_t n)
{
    uint32_t id = cogdef(n);
    return kind(id) == DI_ITERATION || not_null_objects.count(id) != 0;
}

// ---- Expressions

// An exception name's number on the stack (one word).
uint32_t Gen::exception_value(cog_block &bc, uint32_t n)
{
    uint32_t id = cogdef(n);
    if (kind(id) != DI_EXCEPTION)
        cogbad(st, "expression name", n);
    int32_t number;
    if (coded_number(id, &number)) {
        cogint(st, bc, number);
        return id;
    }
    cog_var v = cogdsv(bc, id);
    cogopr(st, bc, 256, 1, 0, 0, &v, 0, nullptr);
    return id;
}

// A cursor attribute's value.
void Gen::cogatr(cog_block &bc, uint32_t n)
{
    std::string name = sym(node(n, A_ID));
    cogcpf(bc, n);
    if (name == "FOUND" || name == "NOTFOUND") {
        cogins(st, bc, 162);
        cog_put8(st, name[0] == 'F' ? 1 : 0);
    } else if (name == "ISOPEN") {
        cogins(st, bc, 159);
    } else if (name == "ROWCOUNT") {
        cogins(st, bc, 160);
    } else {
        cogbad(st, "attribute routine", n);
    }
}

// AND THEN and OR ELSE as values: the right operand is skipped at run time once the left one
// decides (false for a conjunction, true for a disjunction; null decides nothing).
void Gen::cogbin(cog_block &bc, uint32_t n)
{
    uint32_t op = node(n, A_BINARY_OP);
    bool conjunction = kind(op) == D_AND_THEN;
    if (!conjunction && kind(op) != D_OR_ELSE)
        pppjmp(s, 30706);
    cogexp(bc, node(n, A_EXP1), true);
    cogins(st, bc, 70);
    cogins(st, bc, 221);
    cog_fixups skip;
    cogjmp(st, bc, skip, conjunction ? 250 : 253, false, false);
    cogexp(bc, node(n, A_EXP2), true);
    cogins(st, bc, conjunction ? 74 : 75);
    cogfix(st, skip);
}

// Integer-class value (value and indicator words). With condition_value, a comparison's
// condition becomes the boolean through opcode 224; otherwise through jumps.
void Gen::cogexp(cog_block &bc, uint32_t n, bool condition_value)
{
    switch (expression_kind(n)) {
    case D_ATTRIBUTE:
        cogatr(bc, n);
        return;
    case D_BINARY:
        cogbin(bc, n);
        return;
    case D_FUNCTION_CALL:
    case D_CONVERSION_CALL: {
        int32_t name_kind = kind(node(n, A_NAME));
        if (name_kind != DI_USED_BLTN && name_kind != D_USED_BLTN_OP) {
            cogins(st, bc, 71);
            cogins(st, bc, 187);
        }
        int32_t mask = cogcal(bc, n);
        if (mask == 240)
            return;
        if (condition_value) {
            cogins(st, bc, 224);
            cog_put8(st, static_cast<uint32_t>(mask));
        } else {
            cogins(st, bc, static_cast<uint8_t>(mask + 224));
            cog_put8(st, 132);
            cogins(st, bc, 71);
            cogins(st, bc, 71);
            cogins(st, bc, 247);
            cog_put8(st, 131);
            bc.depth -= 2;
            cogins(st, bc, 2);
            cog_put8(st, 1);
            cogins(st, bc, 71);
        }
        return;
    }
    case D_MEMBERSHIP:
        cogins(st, bc, 71);
        cogins(st, bc, 187);
        membership(bc, n);
        return;
    case D_NULL_ACCESS:
        cognul(bc, CLS_INTEGER);
        return;
    case D_NUMERIC_LITERAL:
        cogint(st, bc, cog_literal_value(s, n));
        cogins(st, bc, 71);
        return;
    case D_PARENTHESIZED:
        cogexp(bc, node(n, A_EXP), condition_value);
        return;
    case D_SELECTED:
    case DI_USED_NAME: {
        uint32_t d = cogdef(n);
        switch (kind(d)) {
        case DI_ENUM:
            if (tre_number_at(s, d, S_POS) == 0) {
                cogins(st, bc, 71);
            } else {
                cogins(st, bc, 2);
                cog_put8(st, 1);
            }
            cogins(st, bc, 71);
            return;
        case DI_EXCEPTION:
            exception_value(bc, n);
            return;
        case DI_CONST:
        case DI_IN:
        case DI_IN_OUT:
        case DI_ITERATION:
        case DI_OUT:
        case DI_VAR: {
            cog_var v = cogdsv(bc, n);
            if (v.cls != CLS_INTEGER)
                cogbad(st, "TYPE", n);
            cogopr(st, bc, 256, 1, 0, 0, &v, 0, nullptr);
            return;
        }
        default:
            cogbad(st, "expression name", n);
        }
    }
    default:
        cogbad(st, "scalar expression", n);
    }
}

// A numeric literal as a constant-pool item: a 2-byte 0 (not null), the length byte and the
// bytes of the number's internal form.
uint32_t Gen::number_constant(const char *text, uint32_t at)
{
    uint8_t value[numdate::EVN_VALUE_SIZE] = {};
    size_t consumed = 0;
    if (numdate::evn_from_text(text, std::strlen(text), value, &consumed) != 0 || consumed != std::strlen(text))
        cogbad(st, "character expression", at);
    uint32_t offset = 0;
    uint8_t *item = cogcns(st, 3u + value[0], &offset);
    item[0] = item[1] = 0;
    std::memcpy(item + 2, value, 1u + value[0]);
    return offset;
}

// The NULL of a class: an integer's value and null indicator, a date's three words, or the
// address of a null number or character value in the constant pool (a number's indicator
// says null; a character value of length 0 is null).
void Gen::cognul(cog_block &bc, uint8_t cls)
{
    if (cls == CLS_DATE) {
        // A null date's three words.
        cogins(st, bc, 71);
        cogins(st, bc, 71);
        cogins(st, bc, 187);
        return;
    }
    if (cls == CLS_INTEGER) {
        cogins(st, bc, 71);
        cogins(st, bc, 187);
        return;
    }
    uint32_t at = 0;
    uint8_t *item = cogcns(st, 4, &at);
    if (cls == CLS_NUMBER)
        item[0] = item[1] = 0xFF;
    cogins(st, bc, 46);
    cogopd(st, at, AREA_POOL);
}

// A number value for an operation: one word, the address of the value (a constant-pool item,
// a variable's storage, room of the frame a host read or a call stored it into, or a
// temporary that opcode 188 made room for and 189 releases). Returns the frame offset of the
// room the value lies in, kNoRoom when it lies elsewhere.
uint32_t Gen::number_value(cog_block &bc, uint32_t n)
{
    switch (expression_kind(n)) {
    case D_NUMERIC_LITERAL: {
        uint32_t at = number_constant(tre_text_at(s, n, L_NUMREP), n);
        cogins(st, bc, 46);
        cogopd(st, at, AREA_POOL);
        return kNoRoom;
    }
    case D_NULL_ACCESS:
        cognul(bc, CLS_NUMBER);
        return kNoRoom;
    case D_PARENTHESIZED:
        return number_value(bc, node(n, A_EXP));
    case Q_BIND: {
        const uint32_t room = number_room(bc);
        cogbvr(bc, n, 206);
        cogins(st, bc, 180);
        return room;
    }
    case D_FUNCTION_CALL: {
        if (kind(n) == D_FUNCTION_CALL && standard_number_nvl(n)) {
            number_nvl(bc, n);
            return kNoRoom;
        }
        const uint32_t room = number_room(bc);
        cogcal(bc, n);
        cogins(st, bc, 180);
        return room;
    }
    case D_CONVERSION_CALL:
        cogins(st, bc, 188);
        ++bc.pending_temps;
        cogcal(bc, n);
        cogins(st, bc, 180);
        return kNoRoom;
    case D_SELECTED:
    case DI_USED_NAME: {
        uint32_t d = cogdef(n);
        int32_t k = kind(d);
        if (loop_fields.count(d)) {
            cog_var v = cogdsv(bc, n);
            if (v.cls != CLS_NUMBER)
                cogbad(st, "TYPE", n);
            cogopr(st, bc, 52, 1, 0, 0, &v, 0, nullptr);
            return kNoRoom;
        }
        if (k != DI_VAR && k != DI_CONST && k != DI_IN && k != DI_OUT && k != DI_IN_OUT)
            cogbad(st, "character expression", n);
        cog_var v = cogdsv(bc, n);
        if (v.cls != CLS_NUMBER)
            cogbad(st, "TYPE", n);
        // An IN parameter's slot holds the address of the caller's value.
        cogopr(st, bc, by_address(d) ? 0 : 52, 1, 0, 0, &v, 0, nullptr);
        return kNoRoom;
    }
    default:
        cogbad(st, "character expression", n);
    }
}

// The slot a host read or a call stores its number into, made of room of the frame: the
// room's address and a zero constraint, which is what a value temporary's two words are once
// its first store gave it storage. Each place in the code has room of its own, so a value
// lives until the frame ends and no value mark is taken or released for it.
uint32_t Gen::number_room(cog_block &bc)
{
    const uint32_t at = bc.frame_offset;
    bc.frame_offset += cog_rounded(kNumberStorage);
    bc.max_frame = std::max(bc.max_frame, bc.frame_offset);
    cogins(st, bc, 46);
    cogopd(st, at, AREA_LOCAL);
    cogins(st, bc, 71);
    return at;
}

// STANDARD's NVL of two numbers (its interface routine 86) whose first actual a host read or
// a call stores into room of the frame and whose second actual is a value that reading or
// not reading cannot change: that call is done inline (number_nvl).
bool Gen::standard_number_nvl(uint32_t c)
{
    uint32_t n = node(c, A_NAME);
    if (kind(n) == D_SELECTED)
        n = node(n, A_DESIGNATOR_CHAR);
    if (kind(n) != DI_USED_NAME)
        return false;
    uint32_t d = node(n, S_DEFN);
    if (!d || sym(d) != "NVL")
        return false;
    library_unit *standard = plproo(s);
    if (!standard || !standard->root || (d >> 16) != (standard->root >> 16))
        return false;
    int32_t slot = ptaa2b(S_INTERFACE);
    if (pta_slot(kind(d), slot).attribute != S_INTERFACE ||
        static_cast<int16_t>(tregns(s, d, slot, S_INTERFACE) & 0xFFFF) != -86)
        return false;
    std::vector<uint32_t> actuals = items(c, S_NORMARGLIST);
    return actuals.size() == 2 && stored_in_room(actuals[0]) && plain_number(actuals[1]);
}

// Whether number_value leaves the value in room of the frame (a host read or a call).
bool Gen::stored_in_room(uint32_t n)
{
    switch (expression_kind(n)) {
    case D_PARENTHESIZED:
        return stored_in_room(node(n, A_EXP));
    case Q_BIND:
        return true;
    case D_FUNCTION_CALL:
        return !(kind(n) == D_FUNCTION_CALL && standard_number_nvl(n));
    default:
        return false;
    }
}

// A number literal, NULL, or a variable, constant or parameter of the unit: its reference
// makes no temporary and runs nothing.
bool Gen::plain_number(uint32_t n)
{
    switch (kind(n)) {
    case D_NUMERIC_LITERAL:
    case D_NULL_ACCESS:
        return true;
    case D_PARENTHESIZED:
        return plain_number(node(n, A_EXP));
    case DI_USED_NAME: {
        if (expression_kind(n) != DI_USED_NAME)
            return false;
        uint32_t d = cogdef(n);
        int32_t k = kind(d);
        return loop_fields.count(d) || k == DI_VAR || k == DI_CONST || k == DI_IN || k == DI_OUT || k == DI_IN_OUT;
    }
    default:
        return false;
    }
}

// NVL(a, b) of numbers as a test and a jump rather than a call: a's reference stays when
// the indicator of its value in the room of the frame says it is not null, else b's takes
// its place. The value is the one the routine would copy, so the result is the same without
// room of its own.
void Gen::number_nvl(cog_block &bc, uint32_t c)
{
    std::vector<uint32_t> actuals = items(c, S_NORMARGLIST);
    const uint32_t room = number_value(bc, actuals[0]);
    if (room == kNoRoom)
        pppjmp(s, 30205);
    cogins(st, bc, 2);
    cogopd(st, room, AREA_LOCAL);
    cogins(st, bc, 71);
    cogins(st, bc, 71);
    cogins(st, bc, 71);
    cogins(st, bc, 220);
    cog_fixups present;
    cogjmp(st, bc, present, 250, false, false);
    cogins(st, bc, 180);
    number_value(bc, actuals[1]);
    cogfix(st, present);
}

uint8_t Gen::class_of(uint32_t id)
{
    uint32_t type = cogtyp(s, node(id, S_OBJ_TYPE), nullptr);
    return type ? cogcls(s, type) : 0;
}

// A character value for an operation: one word, the address of the value (2-byte indicator,
// 2-byte length, the characters), as for numbers.
void Gen::text_value(cog_block &bc, uint32_t n)
{
    switch (expression_kind(n)) {
    case D_STRING: {
        const char *text = tre_text_at(s, n, L_SYMREP);
        auto length = static_cast<uint16_t>(std::strlen(text));
        uint32_t at = 0;
        uint8_t *item = cogcns(st, 5u + length, &at);
        item[0] = item[1] = 0;
        std::memcpy(item + 2, &length, 2);
        std::memcpy(st.pool.data() + at + 4, text, length);
        cogins(st, bc, 46);
        cogopd(st, at, AREA_POOL);
        return;
    }
    case D_NULL_ACCESS:
        cognul(bc, 8);
        return;
    case D_PARENTHESIZED:
        text_value(bc, node(n, A_EXP));
        return;
    case Q_BIND:
        cogins(st, bc, 188);
        ++bc.pending_temps;
        cogbvr(bc, n, 207);
        cogins(st, bc, 180);
        return;
    case D_FUNCTION_CALL:
    case D_CONVERSION_CALL:
        cogins(st, bc, 188);
        ++bc.pending_temps;
        cogcal(bc, n);
        cogins(st, bc, 180);
        return;
    case D_SELECTED:
    case DI_USED_NAME: {
        uint32_t d = cogdef(n);
        int32_t k = kind(d);
        if (k != DI_VAR && k != DI_CONST && k != DI_IN && k != DI_OUT && k != DI_IN_OUT && !loop_fields.count(d))
            cogbad(st, "character expression", n);
        cog_var v = cogdsv(bc, n);
        if (v.cls != 8)
            cogbad(st, "TYPE", n);
        cogopr(st, bc, by_address(d) ? 0 : 53, 1, 0, 0, &v, 0, nullptr);
        return;
    }
    default:
        cogbad(st, "character expression", n);
    }
}

// A date value: three words on the stack, the indicator and the seven bytes of the date
// (rounded up to eight). A call of a built-in leaves its result there itself.
void Gen::cogdat(cog_block &bc, uint32_t n)
{
    switch (expression_kind(n)) {
    case D_NULL_ACCESS:
        cognul(bc, CLS_DATE);
        return;
    case D_PARENTHESIZED:
        cogdat(bc, node(n, A_EXP));
        return;
    case Q_BIND:
        // Room for the date, null until the host's value is read into it.
        cogint(st, bc, 12);
        cogins(st, bc, 185);
        cog_adjust(st, bc, 2, 30686);
        cogins(st, bc, 180);
        cogins(st, bc, 187);
        cogbvr(bc, n, 205);
        return;
    case D_FUNCTION_CALL:
    case D_CONVERSION_CALL: {
        int32_t name_kind = kind(node(n, A_NAME));
        if (name_kind != DI_USED_BLTN && name_kind != D_USED_BLTN_OP) {
            // Room for the result, null until the callee returns one.
            cogint(st, bc, 12);
            cogins(st, bc, 185);
            cog_adjust(st, bc, 2, 30686);
            cogins(st, bc, 180);
            cogins(st, bc, 187);
        }
        if (cogcal(bc, n) != 240)
            pppjmp(s, 30704);
        return;
    }
    case D_SELECTED:
    case DI_USED_NAME: {
        uint32_t d = cogdef(n);
        int32_t k = kind(d);
        if (k != DI_VAR && k != DI_CONST && k != DI_IN && k != DI_OUT && k != DI_IN_OUT && !loop_fields.count(d))
            cogbad(st, "date expression", n);
        cog_var v = cogdsv(bc, n);
        if (v.cls != CLS_DATE)
            cogbad(st, "TYPE", n);
        cogint(st, bc, 12);
        cogopr(st, bc, 50, 1, 0, 0, &v, 0, nullptr);
        cog_adjust(st, bc, 2, 30686);
        return;
    }
    default:
        cogbad(st, "date expression", n);
    }
}

// A host bind variable read through the runtime's interface routine for its class (205 a
// date, 206 a number, 207 a character value) into the room below: its bind number and a
// null indicator make the routine's two argument cells, dropped after the call.
void Gen::cogbvr(cog_block &bc, uint32_t bind, uint8_t routine)
{
    cogint(st, bc, static_cast<int64_t>(host_number(bind)));
    cogins(st, bc, 71);
    cogins(st, bc, 136);
    cog_put8(st, routine);
    cogins(st, bc, 180);
    cogins(st, bc, 180);
}

// The number is the definition's, which the host may have given after the scanner.
uint32_t Gen::host_number(uint32_t bind)
{
    while (kind(bind) == D_SELECTED)
        bind = node(bind, A_NAME);
    uint32_t variable = node(bind, S_DEFN);
    return tre_number_at(s, variable ? variable : bind, S_VALUE);
}

// The class of a host bind variable's value: the analysis wrote the type the host described
// on each use, read or written.
uint8_t Gen::cogbvt(uint32_t bind)
{
    while (kind(bind) == D_SELECTED)
        bind = node(bind, A_NAME);
    switch (kind(cogtyp(s, node(bind, S_EXP_TYPE), nullptr))) {
    case D_CHAR_TYPE:
        return 8;
    case D_DATE_TYPE:
        return CLS_DATE;
    case D_NUMBER_TYPE:
        return CLS_NUMBER;
    default:
        cogbad(st, "TYPE", bind);
    }
}

// A write routine (built-in entries 52 to 54) on the value pushed before it (the address of a
// number or character value, or a date's three words) and the bind's number; all popped.
void Gen::cogbvw(cog_block &bc, uint32_t bind, uint8_t routine, int words)
{
    cogint(st, bc, static_cast<int64_t>(host_number(bind)));
    cogins(st, bc, 71);
    cogins(st, bc, 136);
    cog_put8(st, routine);
    for (int i = 0; i < 2 + words; ++i)
        cogins(st, bc, 180);
}

// A value into a host bind variable, by the bind's class.
void Gen::bind_write(cog_block &bc, uint32_t bind, uint32_t v)
{
    uint32_t pending = bc.pending_temps;
    switch (cogbvt(bind)) {
    case 8:
        text_value(bc, v);
        cogbvw(bc, bind, 204, 1);
        break;
    case CLS_DATE:
        cogdat(bc, v);
        cogbvw(bc, bind, 202, 3);
        break;
    default:
        number_value(bc, v);
        cogbvw(bc, bind, 203, 1);
    }
    cog_release_to(st, bc, pending);
}

// Host bind variables in a SQL statement's bind list, and in its INTO list where the host
// does not fetch into its variables itself, are bound and defined through slots of the
// frame, as variables are: a bind's slot takes the host's value before the statement runs,
// an INTO target's slot goes to the host after the fetch. A character slot holds what the
// host says the variable holds.
void Gen::host_slots_in(cog_block &bc, const std::vector<uint32_t> &binds, bool read)
{
    for (uint32_t bind : binds) {
        if (kind(bind) != Q_BIND)
            continue;
        cog_var v;
        v.unit = st.unit_slot;
        v.level = bc.level;
        v.offset = bc.frame_offset;
        v.area = AREA_LOCAL;
        v.cls = cogbvt(bind);
        v.node = bind;
        int64_t length = 1;
        if (v.cls == 8) {
            const system_operations_table *ops = s->globals->ops;
            int32_t type = 0, size = 0, flags = 0, fourth = 0;
            if (s->interface_version > 10020 && ops->extended_describe_variable)
                ops->extended_describe_variable(s, s->host, static_cast<int32_t>(host_number(bind)), &type, &size,
                                                &flags, &fourth);
            else if (ops->describe_variable)
                ops->describe_variable(s, s->host, static_cast<int32_t>(host_number(bind)), &type, &size);
            length = size >= 1 && size <= 32767 ? size : 255;
        }
        bc.frame_offset += v.cls == 8 ? cog_rounded(static_cast<uint32_t>(8 + length + 4))
                         : v.cls == CLS_NUMBER ? cog_rounded(8 + 25) : 12;
        bc.max_frame = std::max(bc.max_frame, bc.frame_offset);
        cogini(bc, v, v.cls, length, 0);
        host_slots[bind] = v;
        if (!read)
            continue;
        if (v.cls == CLS_NUMBER)
            store_number(bc, v, bind);
        else if (v.cls == 8)
            store_text(bc, v, bind);
        else
            store_date(bc, v, bind);
    }
}

// Whether the host gives the room of its variables' define items and stores it back after
// each fetch; a host that does not gets the frame slots above.
bool Gen::host_defines()
{
    const system_operations_table *ops = s->globals->ops;
    return ops->fetches_into_variables && ops->fetches_into_variables(s, s->host) != 0;
}

void Gen::host_slots_out(cog_block &bc, const std::vector<uint32_t> &intos)
{
    for (uint32_t bind : intos) {
        auto slot = host_slots.find(bind);
        if (slot == host_slots.end())
            continue;
        cog_var v = slot->second;
        if (v.cls == CLS_NUMBER) {
            cogopr(st, bc, 52, 1, 0, 0, &v, 0, nullptr);
            cogbvw(bc, bind, 203, 1);
        } else if (v.cls == 8) {
            cogopr(st, bc, 53, 1, 0, 0, &v, 0, nullptr);
            cogbvw(bc, bind, 204, 1);
        } else {
            cogint(st, bc, 12);
            cogopr(st, bc, 50, 1, 0, 0, &v, 0, nullptr);
            cog_adjust(st, bc, 2, 30686);
            cogbvw(bc, bind, 202, 3);
        }
    }
}

// The address of a number or character value, by the class of the formal it is passed for.
void Gen::reference(cog_block &bc, uint32_t formal, uint32_t n)
{
    cogchr(bc, n, class_of(formal));
}

// A character or number value pushed for an operation: the address of the value.
void Gen::cogchr(cog_block &bc, uint32_t n, uint8_t cls)
{
    if (cls == CLS_NUMBER)
        number_value(bc, n);
    else
        text_value(bc, n);
}

std::vector<uint32_t> Gen::formals_of(uint32_t header)
{
    std::vector<uint32_t> out;
    for (uint32_t decl : items(header, AS_PARAM))
        for (uint32_t id : items(decl, AS_ID)) {
            out.push_back(id);
            defaults[id] = node(decl, A_EXP_VOID);
        }
    return out;
}

uint32_t Gen::formal_default(uint32_t formal)
{
    auto found = defaults.find(formal);
    return found == defaults.end() ? 0 : found->second;
}

// The condition mask of a comparison operator: 1 greater, 2 equal, 4 less.
int32_t cogcnc(const std::string &name)
{
    if (name == "=")
        return 2;
    if (name == "!=")
        return 5;
    if (name == "<")
        return 4;
    if (name == "<=")
        return 6;
    if (name == ">")
        return 1;
    if (name == ">=")
        return 3;
    return 240;
}

// BETWEEN and IN lists of the integer class: the bounds or the list from the last, then the
// tested value, and opcode 91, which leaves the boolean in the place pushed before them.
void Gen::membership(cog_block &bc, uint32_t m)
{
    if (kind(node(m, A_TYPE_RANGE)) == D_RANGE)
        cogbtw(bc, m);
    else
        coglst(bc, m);
}

void Gen::cogbtw(cog_block &bc, uint32_t m)
{
    uint32_t range = node(m, A_TYPE_RANGE);
    bool negated = kind(node(m, A_MEMBERSHIP_OP)) == D_NOT_IN;
    nary_membership(bc, {node(range, A_EXP2), node(range, A_EXP1), node(m, A_EXP)}, negated ? 5 : 4);
}

void Gen::coglst(cog_block &bc, uint32_t m)
{
    bool negated = kind(node(m, A_MEMBERSHIP_OP)) == D_NOT_IN;
    std::vector<uint32_t> elements = list(node(m, A_TYPE_RANGE), AS_LIST);
    std::vector<uint32_t> pushed(elements.rbegin(), elements.rend());
    pushed.push_back(node(m, A_EXP));
    nary_membership(bc, pushed, negated ? 3 : 2);
}

void Gen::nary_membership(cog_block &bc, const std::vector<uint32_t> &pushed, uint8_t operation)
{
    for (uint32_t v : pushed) {
        if (kind(v) == D_NULL_ACCESS)
            cognul(bc, CLS_INTEGER);
        else
            cogexp(bc, v, true);
    }
    cogins(st, bc, 91);
    cog_put8(st, operation);
    cog_put8(st, 0);
    cog_put16(st, static_cast<uint32_t>(pushed.size()));
    cog_adjust(st, bc, -2 * static_cast<int32_t>(pushed.size()), 30286);
}

// STANDARD's GREATEST and LEAST, whose signature follows from their actuals; a unit's own
// subprogram of that name is called as any other.
bool Gen::standard_greatest_least(uint32_t d)
{
    if (sym(d) != "GREATEST" && sym(d) != "LEAST")
        return false;
    // STANDARD's tree hangs from the session's first unit.
    library_unit *standard = plproo(s);
    return standard && standard->root && (d >> 16) == (standard->root >> 16);
}

// STANDARD's TRANSLATE, whose body is one call of runtime entry 37.
bool Gen::standard_translate(uint32_t d, size_t actuals)
{
    if (sym(d) != "TRANSLATE" || actuals != 3)
        return false;
    library_unit *standard = plproo(s);
    return standard && standard->root && (d >> 16) == (standard->root >> 16);
}

// TRANSLATE as its body's call of entry 37, written where it is called: the value, a work
// copy (which the entry does not read, so none is made), the from-set and the to-set, then
// the four words dropped.
void Gen::translate(cog_block &bc, const std::vector<uint32_t> &actuals)
{
    text_value(bc, actuals[2]);
    text_value(bc, actuals[1]);
    cogins(st, bc, 71);
    text_value(bc, actuals[0]);
    cogins(st, bc, 136);
    cog_put8(st, static_cast<uint8_t>(-37));
    for (int i = 0; i < 4; ++i)
        cogins(st, bc, 180);
}

// GREATEST and LEAST: the actuals from the last to the first, each a value of the class of
// their common type (the semantic pass converted every actual to it), then the list operation,
// which leaves its result in the room the caller made below them. All NULL compares integers.
void Gen::coggrl(cog_block &bc, uint32_t d, const std::vector<uint32_t> &actuals)
{
    uint8_t cls = CLS_INTEGER;
    for (uint32_t a : actuals)
        if (kind(a) != D_NULL_ACCESS) {
            uint32_t type = cogtyp(s, tree_type_of(s, a), nullptr);
            cls = cogcls(s, type);
            break;
        }
    uint8_t type_code;
    int32_t words;
    switch (cls) {
    case CLS_INTEGER:
        type_code = 0, words = 2;
        break;
    case CLS_DATE:
        type_code = 1, words = 3;
        break;
    case CLS_NUMBER:
        type_code = 2, words = 1;
        break;
    case CLS_NULL:
        type_code = 3, words = 1;
        break;
    default:
        pppjmp(s, 30207);
    }
    for (size_t i = actuals.size(); i-- > 0;) {
        uint32_t a = actuals[i];
        if (cls == CLS_INTEGER)
            cogexp(bc, a, true);
        else if (cls == CLS_DATE)
            cogdat(bc, a);
        else
            cogchr(bc, a, cls);
    }
    cogins(st, bc, 91);
    cog_put8(st, sym(d) == "GREATEST" ? 1 : 0);
    cog_put8(st, type_code);
    cog_put16(st, static_cast<uint32_t>(actuals.size()));
    cog_adjust(st, bc, -words * static_cast<int32_t>(actuals.size()), 30286);
}

int32_t Gen::cogcal(cog_block &bc, uint32_t c)
{
    uint32_t pending = bc.pending_temps;
    bool bare = kind(c) == DI_USED_NAME || kind(c) == D_SELECTED || kind(c) == DI_USED_BLTN;
    uint32_t n = bare ? c : node(c, A_NAME);
    if (kind(n) == D_SELECTED)
        n = node(n, A_DESIGNATOR_CHAR);
    uint32_t d = node(n, S_DEFN);
    if (!d)
        pppjmp(s, 30201);
    uint32_t h = node(d, S_SPEC);
    if (!h)
        pppjmp(s, 30202);
    int32_t builtin = 0, code = 240;
    switch (kind(n)) {
    case DI_USED_BLTN:
    case D_USED_BLTN_OP: {
        uint32_t word = tre_number_at(s, h, S_OPERATOR);
        builtin = static_cast<int32_t>((word >> 16) & 0xFF);
        code = static_cast<int32_t>((word >> 24) & 0xFF);
        break;
    }
    case DI_USED_NAME:
    case D_USED_OP:
        break;
    default:
        cogbad(st, "impossible", c);
    }
    std::vector<uint32_t> formals = formals_of(h);
    std::vector<uint32_t> actuals = items(c, S_NORMARGLIST);
    if (standard_greatest_least(d)) {
        coggrl(bc, d, actuals);
        cog_release_to(st, bc, pending);
        return 240;
    }
    if (standard_translate(d, actuals.size())) {
        translate(bc, actuals);
        cog_release_to(st, bc, pending);
        return 240;
    }
    if (code == 240) {
        cogpsh(bc, formals, actuals);
        cogcll(bc, d, builtin, c);
    } else {
        cogbop(bc, actuals, code, builtin);
    }
    if (builtin == 0)
        cogcpb(bc, formals, actuals);
    cog_release_to(st, bc, pending);
    return builtin ? cogcnc(sym(d)) : 240;
}

// A built-in binary operation: the left value, then the right one as an operand of the
// operation's memory form where it is a variable or a small literal.
void Gen::cogbop(cog_block &bc, const std::vector<uint32_t> &actuals, int32_t code, int32_t builtin)
{
    if (actuals.size() != 2)
        pppjmp(s, 30205);
    cogexp(bc, actuals[0], true);
    uint32_t right = actuals[1];
    uint32_t rd = kind(right) == DI_USED_NAME ? cogdef(right) : 0;
    int32_t rk = kind(rd);
    if (rk == DI_VAR || rk == DI_CONST || rk == DI_IN || rk == DI_IN_OUT || rk == DI_OUT || rk == DI_ITERATION) {
        cog_var v = cogdsv(bc, right);
        if (v.cls > 3)
            pppjmp(s, 30205);
        cogopr(st, bc, code + v.cls - 1, 1, 1, 0, &v, 0, nullptr);
    } else if (kind(right) == D_NUMERIC_LITERAL) {
        int64_t v = cog_literal_value(s, right);
        cogint(st, bc, v);
        cogins(st, bc, static_cast<uint8_t>(v <= 63 ? code + 1 : code + 2));
        cog_put8(st, 0);
    } else {
        cogexp(bc, right, true);
        cogins(st, bc, static_cast<uint8_t>(builtin));
    }
}

void Gen::cogpsh(cog_block &bc, const std::vector<uint32_t> &formals, const std::vector<uint32_t> &given)
{
    if (formals.size() < given.size())
        pppjmp(s, 30203);
    // Actuals left out take their formals' defaults.
    std::vector<uint32_t> actuals = given;
    for (size_t i = actuals.size(); i < formals.size(); ++i) {
        uint32_t def = formal_default(formals[i]);
        if (!def)
            pppjmp(s, 30203);
        actuals.push_back(def);
    }
    for (size_t i = formals.size(); i-- > 0;)
        cogarg(bc, formals[i], actuals[i]);
}

// One actual pushed as its formal's mode and class take it.
void Gen::cogarg(cog_block &bc, uint32_t formal, uint32_t actual)
{
    int32_t mode = kind(formal) == DI_IN ? 3 : kind(formal) == DI_OUT ? 4 : 5;
    uint32_t constraint = 0;
    uint32_t type = cogtyp(s, node(formal, S_OBJ_TYPE), &constraint);
    uint8_t cls = type ? cogcls(s, type) : 0;
    if ((cls == CLS_NUMBER || cls == 8) && mode == 3) {
        reference(bc, formal, actual);
        return;
    }
    if (cls == CLS_DATE && mode == 3) {
        cogdat(bc, actual);
        return;
    }
    if (cls == CLS_RECORD && kind(type) == D_RECORD) {
        // A record passes as a copy of its slots in every mode, which an OUT or IN OUT
        // one is stored back from.
        cog_var v = mode == 3 ? cogdsv(bc, actual) : out_actual(bc, actual);
        if (v.type != type)
            cogbad(st, "TYPE", actual);
        cogrec(bc, v);
        return;
    }
    if (kind(actual) == Q_BIND) {
        out_bind(bc, actual, cls, mode);
        return;
    }
    if (kind(actual) == D_CONVERSION_CALL) {
        out_conversion(bc, actual, cls, mode);
        return;
    }
    if (cls == CLS_NUMBER || cls == 8 || cls == CLS_DATE) {
        // OUT and IN OUT pass by copy: a number or character actual as the slot of a
        // temporary copy of it (an empty one for OUT) that has the actual's length or
        // constraint, a date as its value (null for OUT); each is stored back after the
        // call, so an exception in the callee leaves the actual as it was.
        cog_var v = out_actual(bc, actual);
        if (v.cls != cls)
            cogbad(st, "TYPE", actual);
        if (cls == CLS_DATE) {
            if (mode == 4)
                cognul(bc, CLS_DATE);
            else
                cogdat(bc, actual);
            return;
        }
        uint8_t copy = cls == CLS_NUMBER ? (mode == 4 ? 44 : 42) : (mode == 4 ? 43 : 41);
        cogopr(st, bc, copy, 1, 0, 0, &v, 0, nullptr);
        ++bc.pending_temps;
        return;
    }
    if (!type || cogcls(s, type) != CLS_INTEGER)
        cogbad(st, "TYPE", actual);
    if (mode == 4) {
        cogins(st, bc, 71);
        cogins(st, bc, 187);
    } else {
        cogexp(bc, actual, true);
    }
}

void Gen::cogcll(cog_block &bc, uint32_t d, int32_t builtin, uint32_t at)
{
    if (builtin) {
        if (builtin == 240 && sym(d) != "+")
            cogbad(st, "builtin operator", at);
        cogins(st, bc, static_cast<uint8_t>(builtin));
        return;
    }
    int32_t slot = ptaa2b(S_INTERFACE);
    if (pta_slot(kind(d), slot).attribute == S_INTERFACE) {
        auto number = static_cast<int16_t>(tregns(s, d, slot, S_INTERFACE) & 0xFFFF);
        if (number != 0) {
            if (number < -127 || number > 127) {
                cogins(st, bc, 134);
                cog_put16(st, static_cast<uint16_t>(number));
            } else {
                cogins(st, bc, 136);
                cog_put8(st, static_cast<uint8_t>(number));
            }
            return;
        }
    }
    if (static_cast<int32_t>(d >> 16) != st.unit_slot) {
        // A subprogram of a package of another unit: through the unit's external call list,
        // by the entry its specification reserves; the caller's data is reloaded after it.
        auto dependency = static_cast<int32_t>(d >> 16);
        foreign_spec(dependency);
        auto entry = st.entries.find(d);
        if (entry == st.entries.end())
            cogbad(st, "impossible", at);
        // STANDARD's tree may lie in a unit of its own; the call goes to the session's
        // STANDARD, whose body the runtime finds.
        library_unit *standard = plproo(s);
        if (standard && standard->root && dependency == static_cast<int32_t>(standard->root >> 16))
            dependency = standard->slot;
        scmado(s, st.unit_slot, dependency);
        cogins(st, bc, 137);
        cog_put16(st, static_cast<uint32_t>(scmacx(s, st.unit_slot, dependency, entry->second)));
        cogins(st, bc, 181);
        return;
    }
    // A subprogram of this unit: its level decides the static link; a body not yet generated
    // leaves the field for the body generator to patch.
    auto level = st.levels.find(d);
    if (level == st.levels.end())
        cogbad(st, "impossible", at);
    uint32_t position = cogpos(st);
    cogins(st, bc, 135);
    cog_put8(st, static_cast<uint32_t>(bc.level - level->second + 1));
    auto entry = st.offsets.find(d);
    if (entry != st.offsets.end()) {
        cog_put16(st, entry->second - (position + 2) + 32766);
    } else {
        st.fixups[d].push_back(position);
        cog_put16(st, 0x8000);
    }
}

void Gen::cogcpb(cog_block &bc, const std::vector<uint32_t> &formals, const std::vector<uint32_t> &actuals)
{
    for (size_t i = 0; i < formals.size(); ++i) {
        if (kind(formals[i]) == DI_IN) {
            cogdrp(bc, formals[i]);
            continue;
        }
        if (i >= actuals.size())
            pppjmp(s, 30203);
        if (kind(actuals[i]) == D_CONVERSION_CALL)
            cogocv(bc, actuals[i]);
        else
            cogpop(bc, actuals[i]);
    }
}

// What an IN parameter left on the stack after the call: a date's or record's copy, a
// character or number value's address (one word), an integer's value and indicator.
void Gen::cogdrp(cog_block &bc, uint32_t formal)
{
    uint8_t cls = class_of(formal);
    if (cls == CLS_DATE || cls == CLS_RECORD) {
        uint32_t size = cls == CLS_DATE ? 12 : record_size(cogtyp(s, node(formal, S_OBJ_TYPE), nullptr));
        cogint(st, bc, size);
        cogins(st, bc, 186);
        cog_adjust(st, bc, -static_cast<int32_t>(size / 4) - 1, 30686);
        return;
    }
    cogins(st, bc, 180);
    if (cls != CLS_NUMBER && cls != 8)
        cogins(st, bc, 180);
}

// An OUT or IN OUT result stored back into the variable its actual names, or written to the
// host variable it is.
void Gen::cogpop(cog_block &bc, uint32_t actual)
{
    if (kind(actual) == Q_BIND) {
        cogbvo(bc, actual);
        return;
    }
    cog_var v = out_actual(bc, actual);
    if (v.cls == CLS_NUMBER || v.cls == 8) {
        // The copy's address is left under its length word.
        cogins(st, bc, 180);
        cogstc(bc, v);
    } else if (v.cls == CLS_DATE) {
        cogstd(bc, v);
    } else if (v.cls == CLS_RECORD) {
        cogstr(bc, v);
    } else {
        cogsti(bc, v, false);
    }
}

// A host variable as an OUT or IN OUT actual passes by copy as a variable does: a number or
// character value through a frame slot of the class the host describes (holding the host's
// value for IN OUT), a date as its value; the result goes back to the host after the call.
void Gen::out_bind(cog_block &bc, uint32_t bind, uint8_t cls, int32_t mode)
{
    if (cogbvt(bind) != cls || (cls != CLS_NUMBER && cls != 8 && cls != CLS_DATE))
        cogbad(st, "TYPE", bind);
    if (cls == CLS_DATE) {
        if (mode == 4)
            cognul(bc, CLS_DATE);
        else
            cogdat(bc, bind);
        return;
    }
    host_slots_in(bc, {bind}, mode != 4);
    const cog_var v = host_slots[bind];
    host_slots.erase(bind);
    cogopr(st, bc, cls == CLS_NUMBER ? (mode == 4 ? 44 : 42) : (mode == 4 ? 43 : 41), 1, 0, 0, &v, 0, nullptr);
    ++bc.pending_temps;
}

// The result of an OUT or IN OUT host variable written to the host: a number or character
// copy's address under its length word, or the date's value.
void Gen::cogbvo(cog_block &bc, uint32_t bind)
{
    switch (cogbvt(bind)) {
    case CLS_NUMBER:
        cogins(st, bc, 180);
        cogbvw(bc, bind, 203, 1);
        break;
    case 8:
        cogins(st, bc, 180);
        cogbvw(bc, bind, 204, 1);
        break;
    default:
        cogbvw(bc, bind, 202, 3);
    }
}

// A slot of the frame of a class, null: a number without constraint, a character value of up
// to 255 characters, a date, an integer-class value.
cog_var Gen::temporary_slot(cog_block &bc, uint8_t cls)
{
    cog_var v;
    v.unit = st.unit_slot;
    v.level = bc.level;
    v.offset = bc.frame_offset;
    v.area = AREA_LOCAL;
    v.cls = cls;
    bc.frame_offset += cls == 8 ? kOpenTextSlot : cls == CLS_NUMBER ? cog_rounded(8 + kNumberStorage) : cls == CLS_DATE ? 12 : 8;
    bc.max_frame = std::max(bc.max_frame, bc.frame_offset);
    cogini(bc, v, cls, 255, 0);
    return v;
}

// An OUT or IN OUT actual of another type than its formal's, which the analysis wrapped in
// the conversion to the formal's type: the callee works on a slot of the formal's class
// (holding the converted value for IN OUT), passed as a variable is; after the call
// cogocv converts the result back into the variable.
void Gen::out_conversion(cog_block &bc, uint32_t conversion, uint8_t cls, int32_t mode)
{
    std::vector<uint32_t> converted = items(conversion, S_NORMARGLIST);
    if (converted.size() != 1)
        pppjmp(s, 30206);
    if (kind(converted[0]) == Q_BIND)
        cogbad(st, "This version of Quarro cannot handle OUT bind variables that need conversions", conversion);
    out_actual(bc, converted[0]);
    if (cls != CLS_NUMBER && cls != 8 && cls != CLS_DATE && cls != CLS_INTEGER)
        cogbad(st, "TYPE", conversion);
    const cog_var v = temporary_slot(bc, cls);
    conversion_slots[conversion] = v;
    if (cls == CLS_DATE) {
        if (mode == 4)
            cognul(bc, CLS_DATE);
        else
            cogdat(bc, conversion);
        return;
    }
    if (cls == CLS_INTEGER) {
        if (mode == 4) {
            cogins(st, bc, 71);
            cogins(st, bc, 187);
        } else {
            cogexp(bc, conversion, true);
        }
        return;
    }
    if (mode != 4) {
        if (cls == CLS_NUMBER)
            store_number(bc, v, conversion);
        else
            store_text(bc, v, conversion);
    }
    cogopr(st, bc, cls == CLS_NUMBER ? (mode == 4 ? 44 : 42) : (mode == 4 ? 43 : 41), 1, 0, 0, &v, 0, nullptr);
    ++bc.pending_temps;
}

// The STANDARD conversion from one class to another (TO_CHAR, TO_NUMBER, TO_DATE,
// TO_QRO_INTEGER of one argument), found among the overloads beside the conversion the
// analysis chose, which lies in the same package; 0 when there is none or the conversion is
// not STANDARD's.
uint32_t Gen::reverse_conversion(uint32_t conversion, uint8_t from, uint8_t to)
{
    uint32_t name = node(conversion, A_NAME);
    uint32_t forward = name ? node(name, S_DEFN) : 0;
    if (!forward)
        pppjmp(s, 30201);
    // A conversion of the unit's own (PARM_FUNCTION) has its own way back.
    library_unit *standard = plproo(s);
    if (!standard || !standard->root || (forward >> 16) != (standard->root >> 16))
        return 0;
    if (to != 8 && to != CLS_NUMBER && to != CLS_DATE && to != CLS_INTEGER)
        return 0;
    const char *function = to == 8 ? "TO_CHAR" : to == CLS_NUMBER ? "TO_NUMBER" : to == CLS_DATE ? "TO_DATE"
                                                                                                 : "TO_QRO_INTEGER";
    library_unit *unit = qro_unit(s, static_cast<int32_t>(forward >> 16));
    if (!unit || !unit->symbols)
        return 0;
    for (lis_cell *c = hshget(s, function, unit->symbols, 1, 1, nullptr); c; c = c->next) {
        auto d = static_cast<uint32_t>(c->element);
        uint32_t h = node(d, S_SPEC);
        if (!h || kind(h) != D_FUNCTION)
            continue;
        std::vector<uint32_t> formals = formals_of(h);
        uint32_t result = cogtyp(s, node(node(node(h, A_NAME_VOID), S_DEFN), S_TYPE_SPEC), nullptr);
        if (formals.size() == 1 && kind(formals[0]) == DI_IN && class_of(formals[0]) == from && result &&
            cogcls(s, result) == to)
            return d;
    }
    return 0;
}

// An OUT result through a conversion: the result into its slot, then the reverse conversion
// of that slot's value into the variable the actual named, stored as an assignment stores
// (to its precision and scale, refusing a null into a NOT NULL variable).
void Gen::cogocv(cog_block &bc, uint32_t conversion)
{
    auto found = conversion_slots.find(conversion);
    if (found == conversion_slots.end())
        pppjmp(s, 30206);
    const cog_var v = found->second;
    const uint32_t x = items(conversion, S_NORMARGLIST)[0];
    switch (v.cls) {
    case CLS_NUMBER:
    case 8:
        cogins(st, bc, 180);
        cogstc(bc, v);
        break;
    case CLS_DATE:
        cogstd(bc, v);
        break;
    default:
        cogsti(bc, v, false);
    }
    cog_var target = out_actual(bc, x);
    uint32_t r = reverse_conversion(conversion, v.cls, target.cls);
    if (!r) {
        stored_back(bc, conversion, v, x);
        return;
    }
    const uint32_t word = tre_number_at(s, node(r, S_SPEC), S_OPERATOR);
    const auto builtin = static_cast<int32_t>((word >> 16) & 0xFF);
    // The place of the result, as a call's value is stored into an object.
    if (target.cls == CLS_NUMBER || target.cls == 8)
        cogopr(st, bc, target.cls == CLS_NUMBER ? 51 : 47, 1, 0, 0, &target, 0, nullptr);
    else if (target.cls == CLS_INTEGER && !builtin) {
        cogins(st, bc, 71);
        cogins(st, bc, 187);
    } else if (target.cls != CLS_INTEGER && (target.cls != CLS_DATE || !builtin))
        cogbad(st, "TYPE", conversion);
    // The slot's value as the conversion's argument.
    push_slot_value(bc, v);
    cogcll(bc, r, builtin, conversion);
    if (!builtin)
        cogdrp(bc, formals_of(node(r, S_SPEC))[0]);
    switch (target.cls) {
    case CLS_NUMBER:
    case 8:
        cogins(st, bc, 180);
        if (target.not_null)
            cogins(st, bc, target.cls == CLS_NUMBER ? 196 : 197);
        cogins(st, bc, 180);
        break;
    case CLS_DATE:
        cogstd(bc, target);
        break;
    default:
        cogsti(bc, target, false);
    }
}

// A slot's value pushed as a call's argument, by its class.
void Gen::push_slot_value(cog_block &bc, const cog_var &v)
{
    switch (v.cls) {
    case CLS_NUMBER:
    case 8:
        cogopr(st, bc, v.cls == CLS_NUMBER ? 52 : 53, 1, 0, 0, &v, 0, nullptr);
        break;
    case CLS_DATE:
        cogint(st, bc, 12);
        cogopr(st, bc, 50, 1, 0, 0, &v, 0, nullptr);
        cog_adjust(st, bc, 2, 30686);
        break;
    default:
        cogopr(st, bc, 256, 1, 0, 0, &v, 0, nullptr);
    }
}

// The value in the slot stored back into the variable of a type of the unit's own through the
// procedure the function's PARM_FUNCTION names: its first formal (OUT) is the variable, its
// second (IN) the value, pushed first as the last parameter is.
void Gen::stored_back(cog_block &bc, uint32_t conversion, const cog_var &v, uint32_t x)
{
    uint32_t name = node(conversion, A_NAME);
    uint32_t entry = ph2_getter_of(s, name ? node(name, S_DEFN) : 0);
    uint32_t procedure = entry ? node(entry, A_NAME_VOID) : 0;
    if (!procedure)
        cogbad(st, "TYPE", conversion);
    std::vector<uint32_t> formals = formals_of(node(procedure, S_SPEC));
    if (formals.size() != 2)
        pppjmp(s, 30206);
    if (class_of(formals[1]) != v.cls || kind(formals[1]) != DI_IN)
        cogbad(st, "TYPE", conversion);
    push_slot_value(bc, v);
    cogarg(bc, formals[0], x);
    cogcll(bc, procedure, 0, conversion);
    cogpop(bc, x);
    cogdrp(bc, formals[1]);
}

// A copy of a record's slots pushed.
void Gen::cogrec(cog_block &bc, const cog_var &v)
{
    uint32_t size = record_size(v.type);
    cogint(st, bc, size);
    cogopr(st, bc, 50, 1, 0, 0, &v, 0, nullptr);
    cog_adjust(st, bc, static_cast<int32_t>(size / 4) - 1, 30686);
}

// A record on the stack into its slots.
void Gen::cogstr(cog_block &bc, const cog_var &v)
{
    uint32_t size = record_size(v.type);
    cogint(st, bc, size);
    cogopr(st, bc, 60, 1, 0, 0, &v, 0, nullptr);
    cog_adjust(st, bc, -static_cast<int32_t>(size / 4) - 1, 30686);
}

// The variable an OUT or IN OUT actual names.
cog_var Gen::out_actual(cog_block &bc, uint32_t actual)
{
    int32_t k = kind(cogdef(actual));
    if (k != DI_VAR && k != DI_IN_OUT && k != DI_OUT)
        cogbad(st, "OUT or IN OUT param improper in cogpop()", actual);
    return cogdsv(bc, actual);
}

// ---- Conditions

int32_t Gen::cogcnd(cog_block &bc, uint32_t n, cog_fixups &t, cog_fixups &f, bool negate, bool flip)
{
    auto test = [&] {
        cogins(st, bc, 221);
        cogjmp(st, bc, f, 234, negate, flip);
    };
    switch (expression_kind(n)) {
    case D_ATTRIBUTE: {
        std::string name = sym(node(n, A_ID));
        if (name != "FOUND" && name != "NOTFOUND" && name != "ISOPEN")
            cogbad(st, "attribute routine", n);
        cogcpf(bc, n);
        if (name == "ISOPEN") {
            cogins(st, bc, 159);
        } else {
            cogins(st, bc, 162);
            cog_put8(st, name[0] == 'F' ? 1 : 0);
        }
        test();
        return 1;
    }
    case D_BINARY: {
        uint32_t op = node(n, A_BINARY_OP);
        if (kind(op) == D_AND_THEN) {
            cog_fixups inner_true;
            int32_t left = cogcnd(bc, node(n, A_EXP1), inner_true, f, negate, flip);
            cogfix(st, inner_true);
            if (left == 3)
                return 3;
            int32_t right = cogcnd(bc, node(n, A_EXP2), t, f, negate, flip);
            return right == 3 ? 3 : 1;
        }
        if (kind(op) != D_OR_ELSE)
            pppjmp(s, 30706);
        cog_fixups inner_false;
        int32_t left = cogcnd(bc, node(n, A_EXP1), t, inner_false, negate, flip);
        if (left != 3)
            cogjmp(st, bc, t, 255, false, false);
        cogfix(st, inner_false);
        if (left == 2)
            return 2;
        int32_t right = cogcnd(bc, node(n, A_EXP2), t, f, negate, flip);
        if (right == 2 && left == 3)
            return 2;
        if (right == 3)
            cogjmp(st, bc, f, 255, false, false);
        return 1;
    }
    case D_FUNCTION_CALL:
    case D_CONVERSION_CALL: {
        uint32_t name = node(n, A_NAME);
        int32_t name_kind = kind(name);
        if (name_kind == DI_USED_BLTN || name_kind == D_USED_BLTN_OP) {
            uint32_t h = node(node(name, S_DEFN), S_SPEC);
            if (((tre_number_at(s, h, S_OPERATOR) >> 16) & 0xFF) == 77) {
                std::vector<uint32_t> args = items(n, S_NORMARGLIST);
                if (args.empty())
                    pppjmp(s, 30710);
                cog_fixups inner_false;
                int32_t r = cogcnd(bc, args[0], f, inner_false, negate, !flip);
                if (r == 2) {
                    if (!inner_false.empty())
                        pppjmp(s, 30710);
                    return 3;
                }
                if (r == 3) {
                    cogfix(st, inner_false);
                    return 2;
                }
                cogjmp(st, bc, f, 255, false, false);
                cogfix(st, inner_false);
                return r;
            }
            int32_t mask = cogcal(bc, n);
            if (mask == 240)
                test();
            else
                cogjmp(st, bc, f, static_cast<uint8_t>(mask + 232), !negate, flip);
            return 1;
        }
        cogins(st, bc, 71);
        cogins(st, bc, 71);
        cogcal(bc, n);
        test();
        return 1;
    }
    case D_MEMBERSHIP:
        cogins(st, bc, 71);
        cogins(st, bc, 187);
        membership(bc, n);
        test();
        return 1;
    case D_NULL_ACCESS:
        cogins(st, bc, 71);
        cogins(st, bc, 187);
        test();
        return 1;
    case D_PARENTHESIZED:
        return cogcnd(bc, node(n, A_EXP), t, f, negate, flip);
    case D_SELECTED:
    case DI_USED_NAME: {
        uint32_t d = cogdef(n);
        switch (kind(d)) {
        case DI_ENUM:
            return tre_number_at(s, d, S_POS) == 0 ? 3 : 2;
        case DI_CONST:
        case DI_IN:
        case DI_IN_OUT:
        case DI_OUT:
        case DI_VAR:
        case DI_ITERATION: {
            cog_var v = cogdsv(bc, n);
            cogopr(st, bc, 263, 1, 0, 0, &v, 0, nullptr);
            cogjmp(st, bc, f, 234, negate, flip);
            return 1;
        }
        default:
            return 1;
        }
    }
    default:
        cogbad(st, "conditional expression", n);
    }
}

// ---- Stores

void Gen::cogsti(cog_block &bc, const cog_var &v, bool check)
{
    if (v.not_null || check)
        cogins(st, bc, 198);
    cogopr(st, bc, 257, 1, 0, 0, &v, 0, nullptr);
}

void Gen::cogasg(cog_block &bc, uint32_t target, uint32_t v, bool forced_check)
{
    if (kind(target) == Q_BIND) {
        bind_write(bc, target, v);
        return;
    }
    uint32_t d = cogdef(target);
    int32_t k = kind(d);
    if (k != DI_VAR && k != DI_ITERATION && k != DI_OUT && k != DI_IN_OUT)
        cogbad(st, "left-side improper in assign", target);
    cog_var var = cogdsv(bc, target);
    if (var.cls == CLS_RECORD) {
        copy_record(bc, var, v);
        return;
    }
    if (var.cls == CLS_NUMBER) {
        store_number(bc, var, v);
        return;
    }
    if (var.cls == 8) {
        store_text(bc, var, v);
        return;
    }
    if (var.cls == CLS_DATE) {
        store_date(bc, var, v);
        return;
    }
    if (var.cls != CLS_INTEGER)
        cogbad(st, "TYPE", target);
    cogexp(bc, v, true);
    cogsti(bc, var, forced_check);
}

// A date into a variable: its twelve bytes popped into the slot (opcode 60).
void Gen::store_date(cog_block &bc, const cog_var &var, uint32_t v)
{
    cogdat(bc, v);
    cogstd(bc, var);
}

// The date on the stack into its slot.
void Gen::cogstd(cog_block &bc, const cog_var &var)
{
    if (var.not_null)
        cogins(st, bc, 199);
    cogint(st, bc, 12);
    cogopr(st, bc, 60, 1, 0, 0, &var, 0, nullptr);
    cog_adjust(st, bc, -4, 30686);
}

// The address of a character or number value on the stack: the value copied into the slot.
void Gen::cogstc(cog_block &bc, const cog_var &var)
{
    if (var.not_null)
        cogins(st, bc, var.cls == CLS_NUMBER ? 196 : 197);
    cogopr(st, bc, var.cls == CLS_NUMBER ? 61 : 62, 1, 0, 0, &var, 0, nullptr);
}

// A number or a character value into a variable: a call fills the variable's storage through
// the slot image that opcode 51 (a number) or 47 (a character value) pushes; any other value
// is stored from its address (opcode 61 or 62).
void Gen::store_by_address(cog_block &bc, const cog_var &var, uint32_t v, bool number)
{
    uint32_t pending = bc.pending_temps;
    int32_t k = expression_kind(v);
    if (k == D_FUNCTION_CALL || k == D_CONVERSION_CALL) {
        cogopr(st, bc, number ? 51 : 47, 1, 0, 0, &var, 0, nullptr);
        cogcal(bc, v);
        cogins(st, bc, 180);
        if (var.not_null)
            cogins(st, bc, number ? 196 : 197);
        cogins(st, bc, 180);
    } else {
        if (number)
            number_value(bc, v);
        else
            text_value(bc, v);
        cogstc(bc, var);
    }
    cog_release_to(st, bc, pending);
}

// ---- Declarations

// The rounded size of an object's slot, with a character slot's maximum length and a
// number's packed precision and scale from the declaration's constraint.
// A variable's or loop index's place in its frame, a parameter's in its argument vector (in
// bytes), kept on the unit's own tree for a debugger that shows their values.
void Gen::keep_offset(uint32_t id, uint32_t offset)
{
    const int32_t slot = ptaa2b(C_OFFSET);
    if (static_cast<int32_t>(id >> 16) == st.unit_slot && pta_slot(kind(id), slot).attribute == C_OFFSET)
        tre_set_value32(s, id, offset, slot, C_OFFSET);
}

uint32_t Gen::slot_size(uint32_t id, uint32_t constraint, int64_t *length, int64_t *packed)
{
    uint32_t type = cogtyp(s, node(id, S_OBJ_TYPE), nullptr);
    uint8_t cls = type ? cogcls(s, type) : 0;
    *length = 1;
    *packed = 0;
    if (cls == CLS_RECORD && kind(type) == D_RECORD)
        return record_size(type);
    if (cls != CLS_INTEGER && cls != CLS_NUMBER && cls != 8 && cls != CLS_DATE)
        cogbad(st, "block item", id);
    uint32_t size = bounds_of(constraint, cls, length, packed, id);
    return cls == 8 || cls == CLS_NUMBER ? size : cog_rounded(cogsiz(s, type, 0));
}

// A slot's size from its class and the declaration's constraint, written as arguments of
// the type mark: a character slot's maximum length (one character when none is given), a
// number's precision and scale (packed as the slot's initialisation takes them).
uint32_t Gen::bounds_of(uint32_t constraint, uint8_t cls, int64_t *length, int64_t *packed, uint32_t at)
{
    std::vector<uint32_t> bounds = kind(constraint) == DS_APPLY ? list(constraint, AS_LIST) : std::vector<uint32_t>{};
    for (uint32_t b : bounds)
        if (kind(b) != D_NUMERIC_LITERAL)
            cogbad(st, "TYPE", at);
    *length = 1;
    *packed = 0;
    if (cls == 8 && !bounds.empty()) {
        *length = cog_literal_value(s, bounds[0]);
        if (*length < 1 || *length > 32767)
            cogbad(st, "TYPE", at);
    }
    if (cls == CLS_NUMBER && !bounds.empty())
        *packed = cog_literal_value(s, bounds[0]) * 65536 + (bounds.size() > 1 ? cog_literal_value(s, bounds[1]) : 0);
    switch (cls) {
    case 8:
        return cog_rounded(static_cast<uint32_t>(8 + *length + 4));
    case CLS_NUMBER:
        return cog_rounded(8 + 25);
    case CLS_DATE:
        return 12;
    default:
        return 8;
    }
}

// The components of a record type of integer, NUMBER, character, DATE and record
// components, laid out once per type: an inner record's slots lie inside the outer one's.
const std::vector<Gen::Component> &Gen::cogrcl(uint32_t type)
{
    auto known = record_layouts.find(type);
    if (known != record_layouts.end())
        return known->second;
    std::vector<Component> layout;
    uint32_t offset = 0;
    for (uint32_t decl : tre_list_at(s, type, AS_LIST)) {
        uint32_t spec = node(decl, A_TYPE_SPEC);
        uint32_t constraint = kind(spec) == D_CONSTRAINED ? node(spec, A_CONSTRAINT) : 0;
        uint32_t mark = kind(spec) == D_CONSTRAINED ? node(spec, A_NAME) : spec;
        uint32_t declared = node(mark, S_DEFN);
        // A cursor's row names no type mark: each component has its select item's type itself.
        const bool row_item = !declared && tretnm(s, spec);
        uint32_t component_type = row_item ? spec : declared ? cogtyp(s, node(declared, S_TYPE_SPEC), nullptr) : 0;
        int32_t k = kind(component_type);
        bool inner = k == D_RECORD && !cog_handle_record(s, component_type);
        if (k != D_INTEGER && k != DS_ENUM_LITERAL && k != D_NUMBER_TYPE && k != D_CHAR_TYPE && k != D_DATE_TYPE &&
            !cog_handle_record(s, component_type) && !inner)
            cogbad(st, "TYPE", decl);
        // A record that holds itself, however deep, has no size.
        if (inner && (component_type == type || laying_out.count(component_type)))
            cogbad(st, "TYPE", decl);
        uint8_t cls = cogcls(s, component_type);
        for (uint32_t id : items(decl, AS_ID)) {
            Component c{id, cls, component_type, offset, 1, 0, 0};
            if (inner) {
                laying_out.insert(type);
                c.size = record_size(component_type);
                laying_out.erase(type);
            } else if (row_item && cls == 8) {
                // Text of up to 255 characters, as a cursor FOR loop's field over the same row.
                c.length = 255;
                c.size = kOpenTextSlot;
            } else {
                c.size = bounds_of(constraint, cls, &c.length, &c.packed, decl);
            }
            offset += c.size;
            layout.push_back(c);
        }
    }
    if (layout.empty())
        cogbad(st, "TYPE", type);
    return record_layouts[type] = layout;
}

// The record type of `n` when it names a component of record type (`e.home`, `e.home.area`),
// else 0.
uint32_t Gen::inner_record(uint32_t n)
{
    if (kind(n) != D_SELECTED)
        return 0;
    uint32_t prefix = node(n, A_NAME), outer = inner_record(prefix);
    if (!outer) {
        uint32_t object = cogdef(prefix);
        int32_t k = kind(object);
        if (k != DI_VAR && k != DI_CONST && k != DI_IN && k != DI_OUT && k != DI_IN_OUT)
            return 0;
        outer = cogtyp(s, node(object, S_OBJ_TYPE), nullptr);
        if (kind(outer) != D_RECORD || cog_handle_record(s, outer))
            return 0;
    }
    uint32_t component = node(node(n, A_DESIGNATOR_CHAR), S_DEFN);
    for (const Component &c : cogrcl(outer))
        if (c.id == component)
            return c.cls == CLS_RECORD ? c.type : 0;
    return 0;
}

const std::vector<Gen::Component> &Gen::value_layout(uint32_t type)
{
    auto known = value_layouts.find(type);
    if (known != value_layouts.end())
        return known->second;
    std::vector<Component> values;
    for (const Component &c : cogrcl(type)) {
        if (c.cls != CLS_RECORD) {
            values.push_back(c);
            continue;
        }
        for (Component inner : value_layout(c.type)) {
            inner.offset += c.offset;
            values.push_back(inner);
        }
    }
    return value_layouts[type] = values;
}

// `object.component` of a record object that is not a handle: the component's slot inside
// the object's; false for any other node.
bool Gen::component_access(cog_block &bc, uint32_t n, cog_var *v)
{
    if (kind(n) != D_SELECTED)
        return false;
    // The record the component is of: an object, or a record component of one.
    cog_var whole;
    uint32_t type;
    if (component_access(bc, node(n, A_NAME), &whole)) {
        if (whole.cls != CLS_RECORD)
            cogbad(st, "expression name", n);
        type = whole.type;
    } else {
        uint32_t object = cogdef(node(n, A_NAME));
        int32_t k = kind(object);
        if (k != DI_VAR && k != DI_CONST && k != DI_IN && k != DI_OUT && k != DI_IN_OUT)
            return false;
        type = cogtyp(s, node(object, S_OBJ_TYPE), nullptr);
        if (kind(type) != D_RECORD || cog_handle_record(s, type))
            return false;
        whole = cogdsv(bc, object);
    }
    uint32_t component = node(node(n, A_DESIGNATOR_CHAR), S_DEFN);
    for (const Component &c : cogrcl(type))
        if (c.id == component) {
            *v = whole;
            v->offset += c.offset;
            v->cls = c.cls;
            v->type = c.type;
            v->constraint = 0;
            v->node = n;
            return true;
        }
    cogbad(st, "expression name", n);
}

// Stores the components of the record `source` into those of the record object `target`, one
// by one (numbers and characters from their storage, dates and integers by value).
void Gen::copy_record(cog_block &bc, const cog_var &target, uint32_t source)
{
    if (expression_kind(source) == D_FUNCTION_CALL) {
        // Room for the result after the arguments, then its slots into the target's.
        uint32_t size = record_size(target.type);
        cogint(st, bc, size);
        cogins(st, bc, 185);
        cog_adjust(st, bc, static_cast<int32_t>(size / 4) - 1, 30686);
        cogcal(bc, source);
        cogstr(bc, target);
        return;
    }
    int32_t k = kind(cogdef(source));
    if (k != DI_VAR && k != DI_CONST && k != DI_IN && k != DI_OUT && k != DI_IN_OUT)
        cogbad(st, "TYPE", source);
    cog_var from = cogdsv(bc, source);
    if (from.type != target.type || kind(target.type) != D_RECORD)
        cogbad(st, "TYPE", source);
    for (const Component &c : value_layout(target.type)) {
        cog_var to = target, at = from;
        to.offset += c.offset;
        at.offset += c.offset;
        to.cls = at.cls = c.cls;
        switch (c.cls) {
        case CLS_NUMBER:
        case 8:
            cogopr(st, bc, c.cls == 8 ? 53 : 52, 1, 0, 0, &at, 0, nullptr);
            cogopr(st, bc, c.cls == 8 ? 62 : 61, 1, 0, 0, &to, 0, nullptr);
            break;
        case CLS_DATE:
            cogint(st, bc, 12);
            cogopr(st, bc, 50, 1, 0, 0, &at, 0, nullptr);
            cog_adjust(st, bc, 2, 30686);
            cogint(st, bc, 12);
            cogopr(st, bc, 60, 1, 0, 0, &to, 0, nullptr);
            cog_adjust(st, bc, -4, 30686);
            break;
        default:
            cogopr(st, bc, 256, 1, 0, 0, &at, 0, nullptr);
            cogsti(bc, to, false);
        }
    }
}

void Gen::cogvdc(cog_block &bc, uint32_t id, uint32_t init, uint32_t constraint)
{
    int64_t length = 1, packed = 0;
    uint32_t size = slot_size(id, constraint, &length, &packed);
    uint32_t type = cogtyp(s, node(id, S_OBJ_TYPE), nullptr);
    uint8_t cls = cogcls(s, type);
    st.offsets[id] = bc.frame_offset;
    st.levels[id] = bc.level;
    keep_offset(id, bc.frame_offset);
    bc.frame_offset += size;
    if (bc.frame_offset > bc.max_frame)
        bc.max_frame = bc.frame_offset;
    cog_var v = cogdsv(bc, id);
    if (cls == CLS_RECORD) {
        // Every component starts as an object of its own type would.
        for (const Component &c : value_layout(type)) {
            cog_var component = v;
            component.offset += c.offset;
            component.cls = c.cls;
            component.not_null = false;
            cogini(bc, component, c.cls, c.length, c.packed);
        }
    } else {
        cogini(bc, v, cls, length, packed);
    }
    if (init)
        cogiva(bc, v, cls, init);
}

// An object's initial value into its slot; a record's, inner records included, component
// by component.
void Gen::cogiva(cog_block &bc, const cog_var &v, uint8_t cls, uint32_t init)
{
    if (cls == CLS_RECORD) {
        copy_record(bc, v, init);
    } else if (cls == CLS_NUMBER) {
        store_number(bc, v, init);
    } else if (cls == 8) {
        store_text(bc, v, init);
    } else if (cls == CLS_DATE) {
        store_date(bc, v, init);
    } else {
        cogexp(bc, init, true);
        cogsti(bc, v, false);
    }
}

// A new slot: a number's precision and scale, a character slot's maximum length; null
// unless it must not be.
void Gen::cogini(cog_block &bc, const cog_var &v, uint8_t cls, int64_t length, int64_t packed)
{
    if (cls == CLS_NUMBER || cls == 8) {
        cogint(st, bc, cls == 8 ? length : packed);
        cogopr(st, bc, cls == 8 ? 55 : 56, 1, 0, 0, &v, 0, nullptr);
    } else if (cls == CLS_DATE || !v.not_null) {
        cogins(st, bc, 187);
        cogins(st, bc, 9);
        cogvar(st, bc, v, true);
    }
}

void Gen::cogitm(cog_block &bc, uint32_t it, int32_t pass)
{
    switch (kind(it)) {
    case D_VAR:
    case D_CONSTANT: {
        if (pass != 0)
            return;
        coglin(st, tresln(s, it));
        std::vector<uint32_t> ids = items(it, AS_ID);
        if (ids.empty())
            pppjmp(s, 30606);
        uint32_t spec = node(it, A_TYPE_SPEC);
        uint32_t constraint = kind(spec) == D_CONSTRAINED ? node(spec, A_CONSTRAINT) : 0;
        if (kind(it) == D_VAR && kind(spec) == D_CONSTRAINED && tre_number_at(s, spec, A_NOT_NULL) == 2)
            not_null_objects.insert(ids.begin(), ids.end());
        for (uint32_t id : ids)
            cogvdc(bc, id, node(it, A_OBJECT_DEF), constraint);
        return;
    }
    case D_EXCEPTION:
    case D_PRAGMA:
    case D_SUBPROGRAM_DECL:
    case D_CURSOR_DECL:
    case D_TYPE:
    case D_SUBTYPE:
        return;
    case D_CURSOR_BODY:
        // The cursor comes into scope, with its parameters.
        if (pass == 0) {
            declare_cursor_params(bc, it);
            cursor_number(bc, named_cursor_of(it));
            cogins(st, bc, 149);
        }
        return;
    case D_SUBPROGRAM_BODY: {
        uint32_t id = node(it, A_DESIGNATOR);
        st.levels[id] = static_cast<uint8_t>(bc.level + 1);
        if (pass == 1) {
            std::vector<OpenScope> saved;
            saved.swap(scopes);
            cogsub(it, static_cast<uint8_t>(bc.level + 1));
            scopes.swap(saved);
        }
        return;
    }
    default:
        cogbad(st, "block item", it);
    }
}

// ---- Blocks and statements

// The blocks and cursor FOR loops an EXIT leaves on its way to its loop: from the innermost
// open scope to the loop `*target`, or to the innermost loop (into `*target`) when it is 0.
uint32_t Gen::cogscp(uint32_t *target)
{
    uint32_t count = 0;
    for (size_t i = scopes.size(); i-- > 0;) {
        if (scopes[i].loop && (!*target || scopes[i].node == *target)) {
            *target = scopes[i].node;
            break;
        }
        count += scopes[i].block ? 1 : 0;
    }
    return count;
}

void Gen::jump_out(cog_block &bc, cog_fixups &list, uint32_t count)
{
    if (count > 0) {
        list.push_back(cogpos(st));
        cogins(st, bc, 194);
        cog_put16(st, 0);
        cog_put8(st, count);
    } else {
        cogjmp(st, bc, list, 255, false, false);
    }
}

void Gen::cogblk(cog_block &bc, uint32_t b)
{
    if (kind(b) != D_BLOCK)
        pppjmp(s, 30901);
    int32_t depth = bc.depth;
    uint32_t saved_block = bc.current_block;
    bc.current_block = b;
    st.fixups[b].clear();
    // Subprograms declared here are known before any statement calls them.
    for (uint32_t it : items(b, AS_ITEM))
        if (kind(it) == D_SUBPROGRAM_BODY)
            st.levels[node(it, A_DESIGNATOR)] = static_cast<uint8_t>(bc.level + 1);
    for (uint32_t it : items(b, AS_ITEM))
        cogitm(bc, it, 0);
    uint32_t enter = cogpos(st);
    cogins(st, bc, 145);
    cog_put16(st, 0);
    scopes.push_back({b, true, false});

    std::vector<uint32_t> handlers = items(b, AS_ALTERNATIVE);
    std::vector<cog_fixups> registrations(handlers.size());
    auto choice_value = [&](uint32_t choice) {
        if (kind(choice) == D_OTHERS)
            cogint(st, bc, HANDLER_OTHERS);
        else
            exception_value(bc, choice);
    };
    auto unregister = [&] {
        for (uint32_t h : handlers)
            for (uint32_t choice : items(h, AS_CHOICE)) {
                choice_value(choice);
                cogins(st, bc, 192);
            }
    };
    for (size_t i = 0; i < handlers.size(); ++i)
        for (uint32_t choice : items(handlers[i], AS_CHOICE)) {
            choice_value(choice);
            cogjmp(st, bc, registrations[i], 193, false, false);
        }
    cogstl(bc, node(b, AS_STM));
    uint32_t leave = cogpos(st);
    cogins(st, bc, 194);
    cog_put16(st, 0);
    cog_put8(st, 1);
    std::vector<uint32_t> entries;
    for (uint32_t h : handlers) {
        entries.push_back(cogpos(st));
        bc.depth = depth + 7;
        unregister();
        cogstl(bc, node(h, AS_STM));
        cogjmp(st, bc, st.fixups[b], 255, false, false);
    }
    scopes.pop_back();
    for (uint32_t it : items(b, AS_ITEM))
        cogitm(bc, it, 1);
    uint32_t after_bodies = cogpos(st);
    if (!handlers.empty()) {
        for (size_t i = 0; i < handlers.size(); ++i)
            cogfxt(st, entries[i], registrations[i]);
        bc.depth = depth + 7;
        unregister();
    }
    // Cursors declared here leave scope with the block.
    for (uint32_t it : items(b, AS_ITEM))
        if (kind(it) == D_CURSOR_BODY) {
            cursor_number(bc, named_cursor_of(it));
            cogins(st, bc, 148);
        }
    if (cogpos(st) != after_bodies) {
        cogins(st, bc, 182);
        cog_patch16(st, enter + 1, after_bodies - enter + 32765);
    }
    cog_fixups &exits = st.fixups[b];
    cogfxt(st, leave, exits);
    exits.clear();
    cogpat(st, cogpos(st), leave);
    bc.current_block = saved_block;
    bc.depth = depth;
}

void Gen::loop(cog_block &bc, uint32_t stm)
{
    uint32_t saved_frame = bc.frame_offset;
    st.fixups[stm].clear();
    uint32_t scheme = node(stm, A_ITERATION);
    cog_fixups after;
    uint32_t top = 0;
    cog_var index, bound;
    int32_t scheme_kind = kind(scheme);
    if (scheme_kind == D_FOR || scheme_kind == D_REVERSE) {
        uint32_t range = node(scheme, A_DSCRT_RANGE);
        if (kind(range) != D_RANGE) {
            cogcfl(bc, stm, scheme);
            bc.frame_offset = saved_frame;
            return;
        }
        uint32_t id = node(scheme, A_ID);
        if (kind(id) != DI_ITERATION)
            pppjmp(s, 30902);
        cogvdc(bc, id, 0);
        index = cogdsv(bc, id);
        bound = index;
        bound.offset = bc.frame_offset;
        bc.frame_offset += 8;
        if (bc.frame_offset > bc.max_frame)
            bc.max_frame = bc.frame_offset;
        bool forward = scheme_kind == D_FOR;
        cogexp(bc, node(range, forward ? A_EXP1 : A_EXP2), true);
        cogsti(bc, index, true);
        cogexp(bc, node(range, forward ? A_EXP2 : A_EXP1), true);
        cogsti(bc, bound, true);
        top = cogpos(st);
        cogopr(st, bc, 262, 2, 0, 0, &index, 0, &bound);
        cogjmp(st, bc, st.fixups[stm], forward ? 249 : 252, false, false);
    } else {
        top = cogpos(st);
        if (scheme_kind == D_WHILE) {
            cog_fixups t;
            int32_t r = cogcnd(bc, node(scheme, A_EXP), t, after, false, false);
            cogfix(st, t);
            if (r == 3) {
                cogfix(st, after);
                bc.frame_offset = saved_frame;
                return;
            }
        } else if (scheme) {
            cogbad(st, "statement", scheme);
        }
    }
    scopes.push_back({stm, false, true});
    cogstl(bc, node(stm, AS_STM));
    scopes.pop_back();
    if (scheme_kind == D_FOR || scheme_kind == D_REVERSE)
        cogopr(st, bc, scheme_kind == D_FOR ? 264 : 265, 1, 0, 0, &index, 0, nullptr);
    cog_jump_back(st, bc, top);
    cogfix(st, after);
    cogfix(st, st.fixups[stm]);
    bc.frame_offset = saved_frame;
}

// The select-list items of a SELECT statement: the nodes that stand for its row's fields.
std::vector<uint32_t> Gen::select_items(uint32_t select)
{
    std::vector<uint32_t> written = query_items(s, select);
    if (written.empty())
        cogbad(st, "statement", select);
    return written;
}


// A cursor FOR loop: the record's fields are slots of the frame (a character one holds up to
// 255 characters), defined once as the cursor's define list; the loop sits in a block whose cleanup closes the cursor (and
// releases the cursor of an inline SELECT), however the loop is left.
void Gen::cogcfl(cog_block &bc, uint32_t stm, uint32_t scheme)
{
    uint32_t range = node(scheme, A_DSCRT_RANGE);
    const SqlCursor *c = nullptr;
    std::vector<uint32_t> cursor_arguments;
    uint32_t cursor_with_arguments = 0;
    bool inline_select = kind(range) == Q_SQL_STM;
    uint32_t query = 0;
    if (inline_select) {
        auto found = cursors.find(range);
        if (found == cursors.end())
            pppjmp(s, 30832);
        c = &found->second;
        query = node(range, A_STM);
    } else if (kind(range) == DI_USED_NAME || kind(range) == D_SELECTED) {
        c = &cogcrs(range);
        query = node(cursor_query[cursor_definition(range)], A_STM);
    } else if (uint32_t name = node(range, A_NAME);
               (kind(name) == DI_USED_NAME || kind(name) == D_SELECTED) && cursor_query.count(cursor_definition(name))) {
        // A cursor with its arguments.
        c = &cogcrs(name);
        query = node(cursor_query[cursor_definition(name)], A_STM);
        cursor_arguments = items(range, AS_APPLY);
        cursor_with_arguments = cursor_definition(name);
    } else {
        cogbad(st, "statement", range);
    }
    if (kind(scheme) != D_FOR)
        cogbad(st, "statement", scheme);
    std::vector<uint32_t> fields = select_items(query);
    // The record's fields follow one another from its offset, which the debugger reads.
    keep_offset(node(scheme, A_ID), bc.frame_offset);
    for (uint32_t f : fields) {
        uint8_t cls = loop_field_class(s, f, stm);
        loop_fields[f] = cls;
        st.offsets[f] = bc.frame_offset;
        st.levels[f] = bc.level;
        bc.frame_offset += loop_field_size(cls);
        if (bc.frame_offset > bc.max_frame)
            bc.max_frame = bc.frame_offset;
        cog_var v = cogdsv(bc, f);
        if (cls == CLS_DATE) {
            cogins(st, bc, 187);
            cogins(st, bc, 9);
            cogvar(st, bc, v, true);
        } else {
            cogint(st, bc, cls == 8 ? 255 : 0);
            cogopr(st, bc, cls == 8 ? 55 : 56, 1, 0, 0, &v, 0, nullptr);
        }
    }
    if (inline_select) {
        cursor_number(bc, *c);
        cogins(st, bc, 149);
    }
    uint32_t enter = cogpos(st);
    cogins(st, bc, 145);
    cog_put16(st, 0);
    scopes.push_back({stm, true, true});
    if (cursor_with_arguments)
        bind_cursor_params(bc, cursor_with_arguments, cursor_arguments, range);
    cogsqx(bc, *c, true);
    cogins(st, bc, 180);
    // The define list takes the last field first.
    std::vector<uint32_t> defines(fields.rbegin(), fields.rend());
    for (uint32_t f : defines) {
        cog_var v = cogdsv(bc, f);
        cogins(st, bc, 46);
        cogvar(st, bc, v, true);
    }
    cursor_number(bc, *c);
    cogins(st, bc, 165);
    cog_put16(st, static_cast<uint32_t>(defines.size()));
    for (uint32_t f : defines)
        cog_put8(st, loop_fields[f] == CLS_DATE ? 12 : loop_fields[f] == 8 ? 1 : 2);
    cog_adjust(st, bc, -static_cast<int32_t>(defines.size() + 1), 30886);
    uint32_t top = cogpos(st);
    cursor_number(bc, *c);
    cogins(st, bc, 156);
    cog_fixups done;
    cogjmp(st, bc, done, 255, false, false);
    cogstl(bc, node(stm, AS_STM));
    cog_jump_back(st, bc, top);
    scopes.pop_back();
    cogfix(st, done);
    cogfix(st, st.fixups[stm]);
    uint32_t leave = cogpos(st);
    cogins(st, bc, 194);
    cog_put16(st, 0);
    cog_put8(st, 1);
    cog_patch16(st, enter + 1, cogpos(st) - enter + 32765);
    cursor_number(bc, *c);
    cogins(st, bc, 158);
    if (inline_select) {
        cursor_number(bc, *c);
        cogins(st, bc, 148);
    }
    cogins(st, bc, 182);
    cogpat(st, cogpos(st), leave);
}

void Gen::cogstm(cog_block &bc, uint32_t stm)
{
    int32_t k = kind(stm);
    if (k == D_LABELED) {
        for (uint32_t label : items(stm, AS_ID)) {
            st.labels[label] = cogpos(st);
            cogfix(st, st.fixups[label]);
        }
        cogstm(bc, node(stm, A_STM));
        return;
    }
    if (k == D_NULL_STM || k == D_PRAGMA)
        return;
    st.offsets[stm] = cogpos(st);
    coglin(st, tresln(s, stm));
    switch (k) {
    case D_ASSIGN:
        cogasg(bc, node(stm, A_NAME), node(stm, A_EXP), false);
        return;
    case D_BLOCK:
        cogblk(bc, stm);
        return;
    case D_IF: {
        cog_fixups end;
        for (uint32_t clause : list(stm, AS_LIST)) {
            uint32_t cond = node(clause, A_EXP_VOID);
            if (!cond) {
                cogstl(bc, node(clause, AS_STM));
                break;
            }
            cog_fixups t, f;
            int32_t r = cogcnd(bc, cond, t, f, false, false);
            cogfix(st, t);
            if (r != 3) {
                cogstl(bc, node(clause, AS_STM));
                if (r == 2) {
                    end.insert(end.end(), f.begin(), f.end());
                    break;
                }
                if (clause != list(stm, AS_LIST).back())
                    cogjmp(st, bc, end, 255, false, false);
            }
            cogfix(st, f);
        }
        cogfix(st, end);
        return;
    }
    case D_LOOP:
        loop(bc, stm);
        return;
    case D_EXIT: {
        uint32_t target = 0;
        if (uint32_t name = node(stm, A_NAME_VOID)) {
            auto it = loop_of_label.find(node(name, S_DEFN));
            if (it == loop_of_label.end())
                cogbad(st, "statement", stm);
            target = it->second;
        }
        uint32_t count = cogscp(&target);
        if (!target)
            pppjmp(s, 30907);
        cog_fixups t, f;
        if (uint32_t cond = node(stm, A_EXP_VOID)) {
            int32_t r = cogcnd(bc, cond, t, f, false, false);
            cogfix(st, t);
            if (r == 3) {
                cogfix(st, f);
                return;
            }
        }
        jump_out(bc, st.fixups[target], count);
        cogfix(st, f);
        return;
    }
    case D_GOTO: {
        uint32_t label = node(node(stm, A_NAME), S_DEFN);
        auto depth = label_depth.find(label);
        if (!label || depth == label_depth.end())
            cogbad(st, "statement", stm);
        uint32_t count = blocks_open() - depth->second;
        auto known = st.labels.find(label);
        if (known == st.labels.end()) {
            jump_out(bc, st.fixups[label], count);
        } else if (count > 0) {
            uint32_t at = cogpos(st);
            cogins(st, bc, 194);
            cog_put16(st, known->second - at + 32765);
            cog_put8(st, count);
        } else {
            cog_jump_back(st, bc, known->second);
        }
        return;
    }
    case D_RETURN: {
        if (uint32_t v = node(stm, A_EXP_VOID)) {
            uint32_t slot = bc.param_offset - bc.return_size;
            uint32_t pending = bc.pending_temps;
            if (bc.return_class == CLS_INTEGER) {
                cogexp(bc, v, true);
                cogstw(st, bc, AREA_PARAM, slot);
                cogstw(st, bc, AREA_PARAM, slot + 4);
            } else if (bc.return_class == CLS_DATE || bc.return_class == CLS_RECORD) {
                if (bc.return_class == CLS_DATE) {
                    cogdat(bc, v);
                } else {
                    // A record's slots, copied into the room the caller made.
                    cog_var from = cogdsv(bc, v);
                    if (from.type != bc.return_type)
                        cogbad(st, "TYPE", v);
                    cogint(st, bc, bc.return_size);
                    cogopr(st, bc, 50, 1, 0, 0, &from, 0, nullptr);
                    cog_adjust(st, bc, static_cast<int32_t>(bc.return_size / 4) - 1, 30686);
                }
                for (uint32_t word = 0; word < bc.return_size; word += 4) {
                    cogstw(st, bc, AREA_PARAM, slot + word);
                }
            } else {
                // Into the slot the caller made: room of its frame, or a value temporary
                // (opcode 188) that takes storage at its first store.
                cogchr(bc, v, bc.return_class);
                cogins(st, bc, bc.return_class == CLS_NUMBER ? 61 : 62);
                cogopd(st, slot, AREA_PARAM);
            }
            cog_release_to(st, bc, pending);
        }
        if (scopes.empty())
            pppjmp(s, 30909);
        if (!scopes.front().block && blocks_open() == 0) {
            cogins(st, bc, 140);
            cog_put8(st, 0);
            return;
        }
        jump_out(bc, st.fixups[scopes.front().node], blocks_open() - (scopes.front().block ? 1 : 0));
        return;
    }
    case D_RAISE:
        if (uint32_t name = node(stm, A_NAME_VOID))
            exception_value(bc, name);
        else
            cogins(st, bc, 71);
        cogins(st, bc, 170);
        return;
    case D_PROCEDURE_CALL:
        cogcal(bc, stm);
        return;
    case Q_SQL_STM:
        cogsqs(bc, stm);
        return;
    default:
        cogbad(st, "statement", stm);
    }
}

void Gen::cogstl(cog_block &bc, uint32_t list_node)
{
    for (uint32_t stm : tre_list_at(s, list_node, AS_LIST))
        cogstm(bc, stm);
}

// ---- Bodies

void Gen::cogprm(cog_block &bc, uint32_t header)
{
    for (uint32_t decl : items(header, AS_PARAM)) {
        int32_t k = kind(decl);
        if (k != D_IN && k != D_OUT && k != D_IN_OUT)
            pppjmp(s, 30607);
        for (uint32_t id : items(decl, AS_ID)) {
            uint32_t constraint = 0;
            uint32_t type = cogtyp(s, node(id, S_OBJ_TYPE), &constraint);
            st.offsets[id] = bc.param_offset;
            st.levels[id] = bc.level;
            keep_offset(id, bc.param_offset);
            if (type && (cogcls(s, type) == CLS_NUMBER || cogcls(s, type) == 8) && k == D_IN) {
                // The address of the caller's value.
                bc.param_offset += 4;
                continue;
            }
            if (type && cogcls(s, type) == CLS_DATE) {
                bc.param_offset += 12;
                continue;
            }
            if (type && cogcls(s, type) == CLS_RECORD && kind(type) == D_RECORD) {
                // The copy of the caller's record.
                bc.param_offset += record_size(type);
                continue;
            }
            if (type && (cogcls(s, type) == CLS_NUMBER || cogcls(s, type) == 8)) {
                // The slot of the caller's copy.
                bc.param_offset += 8;
                continue;
            }
            if (!type || cogcls(s, type) != CLS_INTEGER)
                cogbad(st, "TYPE", id);
            bc.param_offset += cog_rounded(cogsiz(s, type, constraint));
        }
    }
    if (kind(header) == D_FUNCTION) {
        // The result's class from the base type of the type mark: the value and indicator
        // of the integer class, the slot image of a number or character value, a date's
        // twelve bytes.
        uint32_t mark = node(header, A_NAME_VOID);
        uint32_t type = cogtyp(s, node(node(mark, S_DEFN), S_TYPE_SPEC), nullptr);
        uint8_t cls = type ? cogcls(s, type) : 0;
        bool record = cls == CLS_RECORD && kind(type) == D_RECORD;
        if (cls != CLS_INTEGER && cls != CLS_NUMBER && cls != 8 && cls != CLS_DATE && !record)
            cogbad(st, "TYPE", header);
        bc.return_class = cls;
        bc.return_type = type;
        bc.return_size = record ? record_size(type) : cls == CLS_DATE ? 12 : 8;
        bc.return_descriptor = cogdsc(bc.param_offset, AREA_PARAM);
        bc.param_offset += bc.return_size;
    }
}

// A function's body needs a block record of its own only for what a block keeps: its
// declarations, its handlers, and the blocks and loops inside it (whose exits count the
// blocks they leave). Without one, a raise inside leaves the frame as the block's own
// unwinding would (no handler, nothing to clean up, the enclosing blocks' level and exception
// are the ones the record would copy), the value heap's temporaries are released by the
// operations that took them, and RETURN is the return itself rather than a jump to it.
bool Gen::needs_block(uint32_t b)
{
    uint32_t block_node = node(b, A_BLOCK_STUB);
    if (kind(node(b, A_HEADER)) != D_FUNCTION || !items(block_node, AS_ITEM).empty() ||
        !items(block_node, AS_ALTERNATIVE).empty())
        return true;
    bool inner = false;
    for_each_statement(*this, block_node, [&](uint32_t n) {
        if (n != block_node && (kind(n) == D_BLOCK || kind(n) == D_LOOP))
            inner = true;
    });
    return inner;
}

void Gen::cogsub(uint32_t b, uint8_t level)
{
    cog_block bc;
    bc.level = level;
    uint32_t id = node(b, A_DESIGNATOR);
    st.offsets[id] = cogpos(st);
    st.levels[id] = level;
    for (uint32_t call_at : st.fixups[id])
        cog_patch16(st, call_at + 2, cogpos(st) - (call_at + 4) + 32768);
    st.fixups[id].clear();
    cogprm(bc, node(b, A_HEADER));
    uint32_t block_node = node(b, A_BLOCK_STUB);
    if (kind(block_node) == D_STUB)
        return;
    label_depth.clear();
    loop_of_label.clear();
    bool open = needs_block(b);
    if (open)
        prescan(block_node, 0);
    else
        for (uint32_t stm : items(block_node, AS_STM))
            prescan(stm, 0);
    bc.frame_offset = bc.max_frame = 32;
    uint32_t enter = cogpos(st);
    cogins(st, bc, 138);
    cog_put32(st, 36);
    cog_put32(st, 0);
    cog_put16(st, 0);
    if (open) {
        cogblk(bc, block_node);
    } else {
        // The body's statements straight in the frame: each RETURN returns where it stands.
        st.fixups[block_node].clear();
        scopes.push_back({block_node, false, false});
        cogstl(bc, node(block_node, AS_STM));
        scopes.pop_back();
        cogfix(st, st.fixups[block_node]);
    }
    cogins(st, bc, 140);
    cog_put8(st, 0);
    cog_patch32(st, enter + 1, bc.max_frame + 4);
    cog_patch32(st, enter + 5, bc.max_depth * 4 + 4);
}

// ---- Packages

// The visible part of a package: its objects in the package's frame after the unit's static
// words, its subprograms an entry each in declaration order. With a block context (the
// specification's own unit) the objects are declared and initialised; without one (a unit
// that uses the package) they only get the offsets and entries the specification's unit
// gave them, which the same walk reproduces.
void Gen::cogpks(uint32_t decl, cog_block *bc)
{
    int32_t entry = 0;
    // Laid out again for another unit: the specification's cursors hold the first words of its
    // static area, its exceptions the next ones, as its own elaboration numbered them, and its
    // objects follow, a cursor's parameters among them.
    uint32_t offset = bc ? 32 : cogcdl(decl, static_cast<int32_t>(decl >> 16));
    if (!bc)
        for (uint32_t it : items(node(decl, A_PACKAGE_DEF), AS_DECL1))
            if (kind(it) == D_EXCEPTION)
                for (uint32_t id : items(it, AS_ID)) {
                    st.offsets[id] = offset;
                    offset += 4;
                }
    for (uint32_t it : items(node(decl, A_PACKAGE_DEF), AS_DECL1)) {
        int32_t k = kind(it);
        if (k == D_SUBPROGRAM_DECL) {
            uint32_t id = node(it, A_DESIGNATOR);
            ++entry;
            st.entries[id] = bc ? scmaep(s, st.unit_slot, 0) : entry;
            st.levels[id] = 2;
            // The specification's own tree keeps each subprogram's entry number, so that a
            // host can find an entry point by its name in the compiled unit (pliuep).
            const int32_t slot = ptaa2b(C_ENTRY);
            if (bc && pta_slot(kind(id), slot).attribute == C_ENTRY)
                tre_set_value32(s, id, static_cast<uint32_t>(st.entries[id]), slot, C_ENTRY);
        } else if (bc) {
            cogitm(*bc, it, 0);
        } else if (k == D_VAR || k == D_CONSTANT) {
            uint32_t spec = node(it, A_TYPE_SPEC);
            uint32_t constraint = kind(spec) == D_CONSTRAINED ? node(spec, A_CONSTRAINT) : 0;
            for (uint32_t id : items(it, AS_ID)) {
                int64_t length, packed;
                uint32_t size = slot_size(id, constraint, &length, &packed);
                st.offsets[id] = offset;
                st.levels[id] = 1;
                offset += size;
            }
        } else if (k == D_CURSOR_BODY) {
            for (uint32_t param : items(node(it, A_HEADER), AS_PARAM)) {
                uint32_t spec = node(param, A_TYPE_SPEC);
                uint32_t constraint = kind(spec) == D_CONSTRAINED ? node(spec, A_CONSTRAINT) : 0;
                for (uint32_t id : items(param, AS_ID)) {
                    int64_t length, packed;
                    cursor_params[id] = true;
                    defaults[id] = node(param, A_EXP_VOID);
                    st.offsets[id] = offset;
                    st.levels[id] = 1;
                    offset += !constraint && class_of(id) == 8 ? kOpenTextSlot : slot_size(id, constraint, &length, &packed);
                }
            }
        }
    }
}

// The specification of a package of another unit, laid out once per generation.
void Gen::foreign_spec(int32_t slot)
{
    if (foreign_done[slot])
        return;
    foreign_done[slot] = true;
    library_unit *u = qro_unit(s, slot);
    if (!u)
        pppjmp(s, 30502);
    uint32_t b = node(u->root, A_UNIT_BODY);
    const bool subprogram = kind(b) == D_SUBPROGRAM_BODY || kind(b) == D_SUBPROGRAM_DECL;
    if (kind(b) != D_PACKAGE_DECL && !subprogram)
        return;
    if (subprogram)
        // A subprogram unit's own code is its entry 1, after the unit's entry 0.
        st.entries[node(b, A_DESIGNATOR)] = 1;
    else
        cogpks(b, nullptr);
    // The analysis read the unit from its source into a unit without a name; named after the
    // package (a specification) or the subprogram (a body), the dependency on it finds the
    // compiled units of that name at run time.
    if (!u->name) {
        std::string name = sym(node(b, subprogram ? A_DESIGNATOR : A_ID));
        auto *text = static_cast<char *>(hepgro(s, &u->heap, static_cast<uint32_t>(name.size() + 1)));
        std::memcpy(text, name.c_str(), name.size() + 1);
        u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
        *u->name = name_record{text, nullptr, nullptr, 0, static_cast<uint8_t>(subprogram ? 3 : 1), 0};
    }
}

// The specification of the package a body belongs to, as the analysis of the body read it
// (any unit holding it lays it out alike); 0 when the session holds none.
uint32_t Gen::package_decl_of(const std::string &name)
{
    unit_table *units = s->units;
    for (int32_t slot = units->count - 1; slot > 0; --slot) {
        library_unit *u = units->slots[slot];
        if (!u || slot == st.unit_slot || !u->root)
            continue;
        uint32_t b = node(u->root, A_UNIT_BODY);
        if (kind(b) == D_PACKAGE_DECL && sym(node(b, A_ID)) == name)
            return b;
    }
    return 0;
}

// The entry that a package specification reserves for a subprogram body of the package:
// the declaration of the same name whose parameters agree in number, mode and class (so that
// overloads find their own); 0 for a subprogram of the body only.
int32_t Gen::spec_entry(uint32_t spec_decl, uint32_t body_id)
{
    std::string name = sym(body_id);
    std::vector<uint32_t> formals = formals_of(node(body_id, S_SPEC));
    auto agree = [&](const std::vector<uint32_t> &other) {
        if (other.size() != formals.size())
            return false;
        for (size_t i = 0; i < formals.size(); ++i)
            if (kind(other[i]) != kind(formals[i]) || class_of(other[i]) != class_of(formals[i]))
                return false;
        return true;
    };
    int32_t entry = 0;
    for (uint32_t it : items(node(spec_decl, A_PACKAGE_DEF), AS_DECL1)) {
        if (kind(it) != D_SUBPROGRAM_DECL)
            continue;
        ++entry;
        uint32_t id = node(it, A_DESIGNATOR);
        if (sym(id) == name && agree(formals_of(node(it, A_HEADER))))
            return entry;
    }
    return 0;
}

// The unit's syntax tree refers to nodes of other units: STANDARD's declarations and those of
// the library units its analysis read. An image of the unit with its tree writes each such
// reference through a dependency, so each of those units becomes one: STANDARD's tree, which
// hangs from the session's first unit, through that unit, and a library unit the analysis
// read from its source under the name the generator gives it.
void Gen::tree_dependencies()
{
    library_unit *u = qro_unit(s, st.unit_slot);
    library_unit *standard = plproo(s);
    const int32_t standard_slot = standard ? standard->slot : -1;
    const int32_t standard_tree = standard && standard->root ? static_cast<int32_t>(standard->root >> 16) : -1;
    std::set<int32_t> slots;
    const paged_part *refs = &u->tree[TREE_REFS];
    for (uint32_t i = 1; i < refs->length / 4; ++i)
        if (uint32_t v = bpa_get32(refs, i); (v >> 16) != 0xFFFF)
            slots.insert(static_cast<int32_t>(v >> 16));
    const paged_part *lists = &u->tree[TREE_LISTS];
    for (uint32_t i = 1; i < bpa_count(lists); ++i)
        for (auto *c = static_cast<const lis_cell *>(bpa_get_ptr(lists, i)); c; c = c->next)
            slots.insert(static_cast<int32_t>(static_cast<uint32_t>(c->element) >> 16));
    const int32_t before = u->dep_count;
    for (int32_t slot : slots) {
        if (slot == st.unit_slot || slot <= 0)
            continue;
        const int32_t dependency = slot == standard_tree ? standard_slot : slot;
        if (!qro_unit(s, dependency))
            continue;
        if (dependency != standard_slot)
            foreign_spec(dependency);
        library_unit *d = qro_unit(s, dependency);
        if (d->name && d->name->name)
            scmado(s, st.unit_slot, dependency);
    }
    // The slot-to-position map, when one was made, knows only the dependencies before.
    if (u->dep_count != before) {
        u->slot_map = nullptr;
        u->slot_map_length = 0;
    }
}

// Moves the code and constants into the unit's heap and sets the entries' addresses.
// A unit that declares one object of the library; the type of a database table is only a
// description and needs no code.
void Gen::cogdcu(cog_block &bc, uint32_t b)
{
    std::vector<uint32_t> declared = items(b, AS_ITEM);
    if (declared.empty())
        pppjmp(s, 30606);
    if (kind(node(declared.front(), A_TYPE_SPEC)) == Q_TABLE_TYPE)
        qro_unit(s, st.unit_slot)->kind = 2;
    else
        cogitm(bc, declared.front(), 0);
}

// A package body: its block, then the entries of its subprograms where its specification
// reserves them.
void Gen::cogpkb(cog_block &bc, uint32_t b)
{
    uint32_t spec_decl = package_decl_of(sym(node(b, A_ID)));
    if (!spec_decl)
        cogbad(st, "block item: package body", b);
    // The body answers every entry its specification reserves.
    foreign_spec(static_cast<int32_t>(spec_decl >> 16));
    int32_t reserved = 1;
    for (uint32_t it : items(node(spec_decl, A_PACKAGE_DEF), AS_DECL1))
        reserved += kind(it) == D_SUBPROGRAM_DECL ? 1 : 0;
    while (qro_unit(s, st.unit_slot)->entry_count < reserved)
        scmaep(s, st.unit_slot, 0);
    uint32_t block = node(b, A_BLOCK_STUB);
    prescan(block, 0);
    cogblk(bc, block);
    for (uint32_t it : items(block, AS_ITEM))
        if (kind(it) == D_SUBPROGRAM_BODY) {
            uint32_t id = node(it, A_DESIGNATOR);
            if (int32_t entry = spec_entry(spec_decl, id))
                scmuep(s, st.unit_slot, entry, st.offsets[id]);
        }
}

void coghnd(cog_state &st)
{
    library_unit *u = qro_unit(st.s, st.unit_slot);
    if (!u)
        pppjmp(st.s, 30101);
    auto copy = [&](const std::vector<uint8_t> &bytes, flat_part *part) {
        if (bytes.empty())
            return;
        auto *data = static_cast<uint8_t *>(hepgro(st.s, &u->heap, static_cast<uint32_t>(bytes.size())));
        std::memcpy(data, bytes.data(), bytes.size());
        part_init_flat(st.s, part, data, static_cast<uint32_t>(bytes.size()), 0);
    };
    copy(st.code, &u->code);
    copy(st.pool, &u->constants);
    for (int32_t i = 0; i < u->entry_count; ++i)
        if (u->entries[i] && u->code.data)
            u->entries[i]->address = u->code.data + u->entries[i]->offset;
}

void cogunt(cog_state &st, uint32_t root)
{
    Gen g(st);
    st.root = root;
    st.unit_slot = static_cast<int32_t>(root >> 16);
    scmaep(st.s, st.unit_slot, 0);
    uint32_t b = g.node(root, A_UNIT_BODY);
    int32_t kind = g.kind(b);
    if (kind != D_SUBPROGRAM_BODY && kind != D_BLOCK && kind != D_PACKAGE_DECL && kind != D_PACKAGE_BODY &&
        kind != D_UNIT_BLOCK)
        cogbad(st, "statement", b);
    library_unit *u = qro_unit(st.s, st.unit_slot);
    u->kind = kind == D_PACKAGE_DECL ? UNIT_SPEC : UNIT_BODY;
    // A unit's first dependency is the unit itself, as an instance's first slot is its own
    // (or its body's); the units it refers to follow.
    if (u->dep_count == 0)
        scmado(st.s, st.unit_slot, st.unit_slot);
    cog_block top;
    cogins(st, top, 139);
    cog_put32(st, 0);
    cog_put32(st, 0);
    cog_put16(st, 0);
    g.cogcdl(b);
    g.cogexd(b);
    st.max_depth = std::max(st.max_depth, top.max_depth);
    if (kind == D_PACKAGE_DECL || kind == D_PACKAGE_BODY || kind == D_UNIT_BLOCK) {
        // The package's objects live in the frame of its initialisation code, which the
        // runtime keeps as the package's data for the rest of the session; its subprograms
        // run one level below it.
        cog_block bc;
        bc.level = 1;
        bc.frame_offset = bc.max_frame = st.frame_size;
        bc.max_depth = st.max_depth;
        if (kind == D_PACKAGE_DECL) {
            g.cogpks(b, &bc);
        } else if (kind == D_UNIT_BLOCK) {
            // A unit that declares one object of the library; the type of a database table
            // is only a description and needs no code.
            g.cogdcu(bc, b);
        } else {
            g.cogpkb(bc, b);
        }
        st.frame_size = std::max(st.frame_size, bc.max_frame);
        st.max_depth = std::max(st.max_depth, bc.max_depth);
        cogins(st, bc, 143);
        cog_patch32(st, 1, st.frame_size);
        cog_patch32(st, 5, st.max_depth * 4 + 4);
        g.tree_dependencies();
        coghnd(st);
        return;
    }
    cogins(st, top, 143);
    cog_patch32(st, 1, st.frame_size);
    cog_patch32(st, 5, st.max_depth * 4 + 4);
    uint32_t start = cogpos(st);
    if (kind == D_SUBPROGRAM_BODY) {
        g.cogsub(b, 1);
        st.entries[g.node(b, A_DESIGNATOR)] = scmaep(st.s, st.unit_slot, st.offsets[g.node(b, A_DESIGNATOR)]);
    } else {
        // A unit that is a single block runs at level 0 in a frame of its own.
        cog_block bc;
        bc.frame_offset = bc.max_frame = 32;
        g.prescan(b, 0);
        cogins(st, bc, 138);
        cog_put32(st, 36);
        cog_put32(st, 0);
        cog_put16(st, 0);
        g.cogblk(bc, b);
        cogins(st, bc, 140);
        cog_put8(st, 0);
        cog_patch32(st, start + 1, bc.max_frame + 4);
        cog_patch32(st, start + 5, bc.max_depth * 4 + 4);
        scmaep(st.s, st.unit_slot, start);
    }
    g.tree_dependencies();
    coghnd(st);
}

}  // namespace

cog_var cog_describe(cog_state &st, cog_block &bc, uint32_t node)
{
    Gen g(st);
    return g.cogdsv(bc, node);
}

void cogval(cog_state &st, cog_block &bc, uint32_t node, uint32_t, int32_t, uint32_t)
{
    Gen g(st);
    g.cogexp(bc, node, true);
}

int32_t cog_generate_unit(runtime_session *s, uint32_t root)
{
    cog_state st;
    st.s = s;
    try {
        cogunt(st, root);
    } catch (const cog_abandon &) {
        return 1;
    }
    return 0;
}

std::vector<cog_loop_field> cog_loop_record(runtime_session *s, uint32_t loop)
{
    std::vector<cog_loop_field> fields;
    if (cog_kind(s, loop) != D_LOOP)
        return fields;
    const uint32_t scheme = tre_node_at(s, loop, A_ITERATION);
    if (cog_kind(s, scheme) != D_FOR)
        return fields;
    const uint32_t range = tre_node_at(s, scheme, A_DSCRT_RANGE);
    uint32_t query = 0;
    if (cog_kind(s, range) == Q_SQL_STM) {
        query = tre_node_at(s, range, A_STM);
    } else {
        // A named cursor, called with arguments or not, whose body the same unit holds.
        uint32_t name = cog_kind(s, range) == D_APPLY ? tre_node_at(s, range, A_NAME) : range;
        if (cog_kind(s, name) == D_SELECTED)
            name = tre_node_at(s, name, A_DESIGNATOR_CHAR);
        if (cog_kind(s, name) != DI_USED_NAME)
            return fields;
        const uint32_t cursor = tre_node_at(s, name, S_DEFN);
        if (!cursor || cursor >> 16 != loop >> 16 || cog_kind(s, cursor) != DI_CURSOR)
            return fields;
        const uint32_t stub = tre_node_at(s, cursor, S_BODY);
        const std::vector<uint32_t> body = stub ? tre_list_at(s, tre_node_at(s, stub, AS_STM), AS_LIST)
                                                : std::vector<uint32_t>{};
        if (body.empty() || cog_kind(s, body[0]) != Q_SQL_STM)
            return fields;
        query = tre_node_at(s, body[0], A_STM);
    }
    if (!query)
        return fields;
    for (uint32_t item : query_items(s, query)) {
        cog_loop_field f{};
        if (cog_kind(s, item) == DI_USED_NAME || cog_kind(s, item) == DI_USED_BLTN)
            f.name = tre_text_at(s, item, L_SYMREP);
        else if (cog_kind(s, item) == D_SELECTED)
            f.name = tre_text_at(s, tre_node_at(s, item, A_DESIGNATOR_CHAR), L_SYMREP);
        const uint8_t cls = loop_field_class(s, item, loop);
        f.kind = cls == CLS_DATE ? COG_FIELD_DATE : cls == 8 ? COG_FIELD_TEXT : COG_FIELD_NUMBER;
        f.size = loop_field_size(cls);
        fields.push_back(f);
    }
    return fields;
}
