// The semantic pass's own records: the declarations it has seen, their types and scopes, and
// the pass state that the analysers of expressions, declarations, statements, SQL and pragmas
// share. Shared by the files of semantic/ only.
//
// The pass reads the syntax tree through the engine base's readers and keeps what it learns
// (definitions, types, conversions) in these records; definitions of used names, normalised
// argument lists and the conversion calls around actuals also go on the tree.
#pragma once

#include "lurvick.h"
#include "semantic.h"
#include "tree/syntax_tree.h"

#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ph2 {

// The usage-word bit of a bind variable the host says must not be written.
constexpr uint32_t kBindNotWritable = 0x80;

// Base classes of types. Universal kinds never survive ph2_base_type().
enum class TK { Unknown, Integer, Number, Char, Date, Boolean, Enum, Record, Row, Array, Null, Exception };

struct Decl;
struct Scope;

struct Type {
    TK kind = TK::Unknown;
    std::string name;
    int32_t length = -1;            // CHAR length bound, -1 none
    int32_t precision = -1;         // NUMBER precision, -1 none
    int32_t scale = -1000;          // NUMBER scale, -1000 none
    bool not_null = false;
    Scope *fields = nullptr;        // Record, Row
    std::vector<Decl *> field_order;
    Type *origin = nullptr;         // for a subtype of an enumeration, record or array: its type
    uint32_t node = 0;              // the type definition of a declared type (S_EXP_TYPE)
    bool kept = false;              // one of the kept STANDARD's, which passes share: not written
};

enum class DK {
    Type, Subtype, Var, Const, In, Out, InOut, Exception, Function, Procedure, Package, Cursor,
    Label, Enum, LoopParam, Table, Column, Attr, Pragma, Argument
};

struct Param {
    std::string name;
    DK mode = DK::In;
    Type *type = nullptr;
    bool has_default = false;
    uint32_t default_exp = 0;       // the default expression of an IN parameter
    uint32_t node = 0;              // the parameter's identifier in the header
};

struct Decl {
    DK kind = DK::Var;
    std::string name;
    uint32_t node = 0;              // defining identifier (or the node that stands for it)
    Type *type = nullptr;           // object type, type of a TYPE/SUBTYPE, result of a function
    std::vector<Param> params;
    bool op = false;                // defining operator
    bool form = false;              // a form: a package with parameters, called as a procedure
    bool standard = false;          // declared by STANDARD
    bool database = false;          // a table of the database, known without a declaration
    bool has_body = false;
    uint32_t builtin_flags = 0;     // S_OPERATOR word written by BUILTIN and FIPSFLAG
    int32_t interface_number = 0;
    Scope *members = nullptr;       // package
    Type *row = nullptr;            // cursor row type
    bool for_update = false;        // cursor SELECT holds FOR UPDATE
    uint32_t labeled = 0;           // label: the labeled statement
    uint32_t label_link = 0;        // label: the innermost construct around it (0 the unit)
    uint32_t region = 0;            // the declarative region (block or package node) of the decl
    bool exception_code_set = false;
    int32_t exception_number = 0;
    // A record of the kept STANDARD that passes share: never written. A pass that changes one
    // changes its own copy (Pass::own).
    bool kept = false;
};

struct Scope {
    Scope *parent = nullptr;
    // Found by the tree's own texts, not copies of them; the order is the names' as strings.
    std::map<std::string, std::vector<Decl *>, std::less<>> names;
    // The kept scope whose names this one continues, read-only: a name of its own hides the
    // kept one. A pass's STANDARD scope continues the kept STANDARD's.
    const Scope *shared = nullptr;
    void enter(const std::string &name, Decl *d) { names[name].push_back(d); }
};

// A severity 3 or 6 diagnostic leaves the current statement, item or declaration.
struct Abandon {};

// One actual parameter as the overload resolution sees it.
struct Actual {
    uint32_t node = 0;
    Type *type = nullptr;
    bool literal = false;           // numeric literal (retyping allowed at level -2)
    std::string named;              // formal named in a named association
    bool aggregate = false;
    std::vector<Type *> element_types;  // of an aggregate's elements
    uint32_t assoc = 0;             // the D_ASSOC around a named actual
    lis_cell *cell = nullptr;       // the list cell that holds a positional actual
};

struct Pass {
    runtime_session *s = nullptr;
    std::string options;
    bool trace = false;
    bool sql = false;               // SQL-context mode 1
    int32_t sql_mode = 0;           // 0, 1, 4, 8 as the SQL analysis sets it
    int32_t level = 0;              // conversion level 0, -1, -2
    int32_t nesting = 0;            // subprogram nesting level: one more in each subprogram body
    int32_t errors = 0;
    bool in_standard = false;       // STANDARD's own declarations give no warnings or notices
    // Nor do those of the library units read for the unit: their positions are in another
    // unit's text, and their warnings belong to that unit's own compile.
    bool in_library_unit = false;
    bool unit_block = false;        // the unit's body is a block of declarations only (a table's unit)
    // STANDARD stays for the session and every pass reads it again: only the pass that read
    // it from its source writes its tree, so it does not grow pass by pass.
    bool standard_fresh = false;
    // A library unit the host gave with its analysed tree (an image's, read-only) is read, never
    // written.
    bool in_image = false;
    // The kept STANDARD the pass reads in place (declarations_statements.cpp).
    const void *kept_standard = nullptr;
    // The kept decls the pass reads in place: STANDARD's, then those of each built-in package it
    // took, each set with the size `decls` had when it was taken (its place among the pass's).
    struct KeptDecls {
        size_t at;
        const std::vector<std::unique_ptr<Decl>> *decls;
    };
    std::vector<KeptDecls> kept_decls;
    // The pass's scopes that continue kept ones (STANDARD's, a taken package's members), where
    // its own copies of kept declarations go.
    std::vector<Scope *> overlays;
    // The kept declarations the pass made its own copies of, with the copies.
    std::vector<std::pair<const Decl *, Decl *>> owned;
    bool writes_tree() const { return (!in_standard || standard_fresh) && !in_image; }
    int32_t interface_counter = 0;
    Decl *conversion_package = nullptr;
    ph2_report *report = nullptr;
    // The unit's PARM_FUNCTION pairs: a function converting a type of the unit to another type,
    // and the procedure that stores such a value back into a variable of the unit's type.
    struct Getter {
        const Decl *function;
        const Decl *procedure;
    };
    std::vector<Getter> getters;

    std::vector<std::unique_ptr<Type>> types;
    std::vector<std::unique_ptr<Decl>> decls;
    std::vector<std::unique_ptr<Scope>> scopes;
    std::vector<library_unit *> loaded;   // units compiled for this pass, kept under the unit
    std::set<std::string> missing_units;  // names the host had no unit for

    Scope *standard = nullptr;
    int32_t standard_slot = 0;     // the unit of STANDARD's tree
    Scope *library = nullptr;       // library units named by the unit, under STANDARD
    Scope *scope = nullptr;
    Type *t_integer = nullptr, *t_number = nullptr, *t_char = nullptr, *t_date = nullptr,
         *t_boolean = nullptr, *t_unknown = nullptr, *t_null = nullptr;

    // Statement context.
    Type *return_type = nullptr;
    bool in_function = false;
    bool in_handler = false;
    std::vector<uint32_t> loops;            // enclosing loops, innermost last
    std::vector<uint32_t> chain;            // enclosing statements (blocks, loops, IFs)
    uint32_t region = 0;                    // current declarative region
    // GOTOs whose label comes later: the GOTO and the constructs around it, by label name.
    struct PendingGoto {
        uint32_t node;
        std::vector<uint32_t> chain;
    };
    std::map<std::string, std::vector<PendingGoto>> pending_gotos;
    std::map<std::string, int> unit_labels;  // every label the unit places
    // Host bind variables by bind number: their type as the host describes it and whether the
    // host forbids writing them.
    struct BindInfo {
        Type *type;
        uint32_t usage;  // ORed modes of the unit's uses; 0x80: the host forbids writing it
    };
    std::map<uint32_t, BindInfo> binds;

    // SQL context: the FROM tables of the query blocks, innermost last.
    struct TableUse {
        std::string alias;
        Decl *table;
    };
    std::vector<std::vector<TableUse>> from;
    std::map<std::string, Decl *> tables;   // described tables by name
    std::map<uint32_t, std::vector<Type *>> subquery_items;  // select-list types by subquery
    std::set<uint32_t> table_selected;      // selected names whose prefix names a table

    // ---- tree access (analysis_core.cpp)
    uint32_t node(uint32_t n, int32_t attribute) const;
    std::vector<uint32_t> list(uint32_t n, int32_t attribute) const;
    // A list walked where it lies, by a reader that does not change it meanwhile.
    tre_list_view in_place(uint32_t n, int32_t attribute) const { return tre_list_in_place(s, n, attribute); }
    const char *text(uint32_t n, int32_t attribute = L_SYMREP) const;
    std::string sym(uint32_t n) const;
    // The same text where it lies in the tree, for a reader done with it before the tree grows.
    const char *symbol(uint32_t n) const;
    int32_t kind(uint32_t n) const { return n ? trekin(s, n) : 0; }
    uint32_t number(uint32_t n, int32_t attribute) const;
    // Writes the chosen definition on a used name (the selector of a selected name), where the
    // name's kind carries one and the definition has a node.
    void define(uint32_t name, const Decl *d);
    uint32_t ph2_definition_of(uint32_t name) const;
    // Writes on a declared object's identifier the definition of its base type (S_OBJ_TYPE),
    // and on a subprogram's designator its header (S_SPEC), for the code generator.
    void object_type(uint32_t id, Type *t);
    void subprogram_header(uint32_t designator, uint32_t header);
    // Writes on a type's or subtype's identifier the definition of its base type
    // (S_TYPE_SPEC), which tells the generator the class of a function's result.
    void type_spec(uint32_t id, Type *t);
    // Writes on a declaration's identifier its first declaration (S_FIRST: itself, or for a
    // body the identifier of its specification), its body block (S_BODY, where given) and the
    // subprogram nesting level it was declared at (C_LEVEL), where the identifier's kind
    // carries them.
    void declared(uint32_t id, uint32_t first, uint32_t body = 0);

    // ---- diagnostics
    void report_at(int32_t number, int32_t severity, uint32_t at, const std::string &a1 = "",
                   const std::string &a2 = "", const std::string &a3 = "", const std::string &a4 = "");
    // The short forms: no texts, the symbol of the node reported at, one number.
    void ph2_report0(int32_t number, int32_t severity, uint32_t at) { report_at(number, severity, at); }
    void ph2_report_sym(int32_t number, int32_t severity, uint32_t at) { report_at(number, severity, at, sym(at)); }
    void ph2_report_int(int32_t number, int32_t severity, uint32_t at, long long value)
    {
        report_at(number, severity, at, std::to_string(value));
    }
    void note(int32_t severity, uint32_t at, const char *text);
    void ph2_log_step(uint32_t at, const std::string &text, const std::string &extra = "");
    void conversion_note(uint32_t at, const Decl *conversion);
    void ph2_flag(uint32_t at, int32_t reason);
    void ph2_depend(const std::string &name, const std::string &schema, int32_t kind);

    // ---- records
    Type *new_type(TK kind, const std::string &name = "");
    Decl *new_decl(DK kind, const std::string &name, uint32_t node);
    // The declaration itself, or for one of the kept STANDARD the pass's own copy of it, which
    // takes its place in the pass's STANDARD scope: what the pass writes is its own.
    Decl *own(Decl *d);
    Scope *open_scope();
    void close_scope(Scope *saved) { scope = saved; }

    // ---- names
    std::vector<Decl *> lookup(std::string_view name);
    const std::vector<Decl *> &lookup_in(Scope *sc, std::string_view name);
    // STANDARD as the package whose body the unit is (compiled with option "S").
    Decl *standard_package();
    Decl *ph2_load_unit(const std::string &name, const std::string &schema = "");
    // A package the pass has already taken into its library scope, by name.
    Decl *ph2_loaded_unit(const std::string &name);
    // The library unit a name denotes: its leftmost name as a unit of the schema, or, when
    // there is none and a name follows it, that name as a unit of the schema the leftmost one
    // names (*through_schema then set).
    Decl *ph2_library_unit(const std::string &schema, uint32_t name, bool *through_schema);
    library_unit *database_unit(const std::string &name, const std::string &schema);
    uint32_t unit_root(const library_unit *u) const;
    std::vector<Decl *> ph2_resolve(uint32_t name, bool as_call);
    Decl *ph2_prefix_unit(const std::string &schema, const std::string &name);
    std::vector<Decl *> ph2_selected(uint32_t sel);
    void ph2_outside_sql_name(uint32_t name, const Decl *d);

    // ---- types and conversions
    Type *ph2_base_type(Type *t);
    bool ph2_compatible(Type *from, Type *to, bool wide, bool literal, bool *retype = nullptr);
    void ph2_pairwise_compatible(const std::vector<uint32_t> &expressions, const std::vector<Type *> &types,
                                 const std::vector<Type *> &targets, bool wide);
    const Decl *ph2_conversion_for(Type *from, Type *to, bool wide);
    const Decl *ph2_reverse_conversion(const Decl *conversion);
    // True when some type of the set (an expression's types, the last first) fits `to`.
    bool ph2_type_set_compatible(const std::vector<Type *> &set, Type *to, bool literal, bool wide);
    // After a resolution through conversions, each actual takes as its type set the type of
    // the formal it is passed for.
    void ph2_rebuild_type_sets(const Decl *d, const std::vector<Actual> &actuals);
    bool ph2_is_integer_type(Type *t) { return t && ph2_base_type(t)->kind == TK::Integer; }
    bool ph2_is_number_type(Type *t) { return t && ph2_base_type(t)->kind == TK::Number; }
    Type *type_of_decl(Decl *d);
    Type *ph2_literal_type(uint32_t literal);

    // ---- expressions
    // An expression fitted to an expected type; an implicit conversion it needs is wrapped
    // round it in the tree when the caller names the attribute of `holder` that holds it.
    Type *ph2_expression(uint32_t e, Type *expected = nullptr, bool wide = false, uint32_t holder = 0,
                     int32_t held_by = 0);
    // The type of an expression, written on it as its S_EXP_TYPE where its kind carries one.
    Type *ph2_type_expression(uint32_t e);
    void type_set(uint32_t e, Type *b);
    // A tree list's cells back to the pool they came from, for the list that replaces it.
    void ph2_release(lis_pool *cells, lis_cell *list);
    void candidates_on(uint32_t name, const std::vector<Decl *> &candidates);
    void ph2_retype_literal(uint32_t literal, Type *b);
    uint32_t fold_sign(uint32_t call, uint32_t holder, int32_t held_by);
    int32_t ph2_literal_int(uint32_t literal);
    int64_t ph2_literal_number(uint32_t literal);
    void ph2_set_call_kind(uint32_t call, int32_t call_kind);
    std::vector<Decl *> ph2_cursor_candidates(const std::vector<Decl *> &candidates);
    Type *expression_kind_type(uint32_t e);
    Type *ph2_operand(uint32_t n, int32_t attribute, int32_t type_class);
    void ph2_sql_only_name(uint32_t name);
    std::vector<Decl *> ph2_called_name(uint32_t name);
    bool ph2_not_in_sql(const Decl *d);
    Type *ph2_function_call(uint32_t call);
    Type *call(uint32_t call, std::vector<Decl *> candidates, bool procedure);
    std::vector<Decl *> ph2of2(uint32_t called, const std::vector<Decl *> &candidates);
    std::vector<Decl *> ph2opb(uint32_t called, const std::vector<Decl *> &candidates);
    std::vector<Actual> actuals_of(uint32_t args);
    void cursor_call(uint32_t at, uint32_t name, uint32_t args, Decl *cursor);
    // Tree writes of a resolved call: an actual wrapped in the call of its implicit conversion,
    // and the actuals in the order of the formals as the call's normalised argument list.
    void ph2_wrap_conversion(Actual &actual, const Decl *conversion);
    uint32_t conversion_call(uint32_t e, const Decl *conversion);
    void normalise(uint32_t call, const Decl *d, const std::vector<Actual> &actuals, bool in_order);
    uint32_t list_node(int32_t kind, uint32_t near, const std::vector<uint32_t> &elements);
    Decl *resolve_call(uint32_t call, uint32_t name, std::vector<Decl *> candidates,
                       std::vector<Actual> &actuals, Type **result);
    void ph2_insert_conversions(const Decl *d, std::vector<Actual> &actuals);
    void ph2_bind_call(uint32_t call, const Decl *d, std::vector<Actual> &actuals, Type *magic);
    Type *ph2_magic(const std::string &name, const std::vector<Actual> &actuals, uint32_t call);
    Type *common_type(const std::vector<Actual> &actuals);
    Type *ph2nat(uint32_t attr);
    Type *membership(uint32_t m);
    void fit_to_common(Actual &actual, Type *t, uint32_t holder, int32_t held_by);
    bool is_bind(uint32_t n) const;
    Type *ph2_bind_read(uint32_t bind);
    uint32_t bind_number(uint32_t bind) const;
    void bind_written(uint32_t bind);
    // Marks on the bind variable how the unit uses it: 1 written, 2 read, 3 both.
    void ph2_bind_usage(uint32_t bind, uint32_t mode);
    void write_exp_type(uint32_t e, Type *t);
    void tell_bind_usage(uint32_t root);

    // ---- declarations and statements (declarations_statements.cpp)
    void unit(uint32_t root);
    void ph2_unit_body(uint32_t body);
    void ph2_declaration(uint32_t d);
    void ph2_declaration_list(uint32_t list_node);
    void ph2_item_list(uint32_t list_node);
    // The recovery loop the two share: an element abandoned is reported as ignored.
    void recover_list(uint32_t list_node, bool items);
    void ph2_item(uint32_t d);
    void package_spec(uint32_t decl, Decl *package);
    Decl *ph2_body_spec(uint32_t body);
    void ph2_package_bodies(const Decl *spec);
    void package_body(uint32_t body);
    void link_body_table(uint32_t body, uint32_t spec_id);
    Decl *form_decl(uint32_t decl);
    void subprogram_body(uint32_t body, bool unit_level);
    Decl *subprogram_spec(uint32_t designator, uint32_t header);
    void ph2_parameters(Decl *d, uint32_t header);
    Type *ph2_type_mark(uint32_t mark);
    Type *subtype_indication(uint32_t ind);
    Type *ph2_constrained(uint32_t ind);
    // The bounds of a range constraint (a D_RANGE's, or an expression list's), each a
    // QRO_INTEGER operand.
    std::vector<uint32_t> ph2_range_constraint(uint32_t constraint);
    // The first of two components of a record that share a name, or 0.
    uint32_t ph2_components_unique(uint32_t record);
    void ph2_type_declaration(uint32_t d);
    Type *ph2_subtype_type(uint32_t subtype_decl);
    Type *ph2_type_definition(uint32_t def, const std::string &name);
    Type *ph2_type_attribute(uint32_t attr);
    void object(uint32_t d);
    void ph2_block(uint32_t b, bool new_scope = true);
    void ph2_statement_list(uint32_t list_node);
    void ph2_statement(uint32_t st);
    void ph2_procedure_call(uint32_t st);
    Type *ph2_discrete_range(uint32_t range);
    void ph2_handlers(uint32_t alternatives);
    void ph2_alternatives(uint32_t alternatives);
    Type *ph2_assign_target(uint32_t target);
    void check_target(uint32_t target);
    // With declaration_form, also the pragmas that act only among declarations.
    void ph2_pragma(uint32_t p, bool declaration_form);
    void ph2_declaration_pragma(uint32_t p);
    Decl *cursor(uint32_t d);

    // ---- SQL (sql_statements.cpp)
    int32_t ph2_sql_statement(uint32_t wrapper);
    void sql_body(uint32_t stm);
    std::vector<uint32_t> ph2_query_columns(uint32_t query, std::vector<Type *> *types, uint32_t order_by = 0);
    Decl *ph2_table_ref(uint32_t ref, std::string *alias);
    Decl *ph2_table_unit(const std::string &schema, const std::string &table);
    Decl *ph2_column(uint32_t name);
    Decl *ph2_dml_table(uint32_t ref);
    Type *ph2_item_type(uint32_t item);
    void ph2_star_columns(const Decl *table, uint32_t star, std::vector<uint32_t> &items, std::vector<Type *> *types);
    uint32_t star_column(uint32_t star, const std::string &column);
    void ph2_subquery_targets(const std::vector<uint32_t> &targets, uint32_t subquery, const Decl *table);
    Type *row_of_select(uint32_t select_stm);
    // A cursor's row as a record type of the unit's tree, for objects declared c%ROWTYPE.
    Type *cursor_row_record(Decl *cursor, uint32_t near);
    std::map<Decl *, Type *> cursor_records;
    void into_list(const std::vector<Type *> &items, uint32_t into, bool fetch);
    Type *select_into(uint32_t select);
};

}  // namespace ph2

// The records of a built-in package's specification analysed from its image's tree, kept for
// later passes of the process that took the same kept STANDARD: keeping those a pass made from
// the given places on, and a pass's own copies of them (its package's declaration, entered in
// no scope), or null when none are kept (declarations_statements.cpp).
void ph2_keep_package(ph2::Pass &, const library_unit *, const ph2::Decl *package, size_t first_type,
                      size_t first_decl, size_t first_scope, int32_t counter_before);
ph2::Decl *ph2_take_kept_package(ph2::Pass &, const library_unit *);
