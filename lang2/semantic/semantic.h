// Phase 2 of the second-generation compiler: the semantic context that every analysis routine
// takes first, the driver that runs the analysis of one parsed unit under kernel error frames,
// the guarded passes over declaration, item and statement lists, and the error report family.
#pragma once

#include "front.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The state of one analysis run. Saved-and-restored fields are restored by the routine that
// changed them on the normal path only; an abandoned element resets the SQL clause and the
// collecting-candidates flag and leaves the rest as the abandoned routine left it.
typedef struct ph2_context {
    int16_t current_region;          // innermost declarative region
    uint8_t nesting_level;           // enclosing subprogram and package bodies (8 bits: wraps)
    uint32_t function_result_type;   // 0 outside a function
    uint32_t innermost_loop;         // the D_LOOP an EXIT without label leaves; 0 outside loops
    uint32_t frame_owner;            // identifier of the innermost subprogram or package
    uint8_t in_handler;              // 1 while an exception handler is analysed
    hsh_table *symbols;              // the unit's symbol table (its part 8)
    int16_t region_count;
    const hsh_table *base_symbols;   // STANDARD's, when the engine holds it
    int32_t status;                  // 0, or -101 once any error was reported or caught
    uint8_t sql_clause;
    uint32_t query_table_expression;
    uint8_t in_into_list;
    uint32_t database_link;
    int32_t collecting_candidates;
    uint32_t innermost_block;
    lis_cell *unit_sql;
    lis_cell *unit_exceptions;
    uint32_t statement_scope;
    psi_engine_context *ectx;
    int32_t package_item_counter;
    void *call_candidates;
    uint32_t current_node;           // the element under analysis: the position of internal errors
    pl_library_unit *table_methods_unit;
    void *query_scope;               // the FROM tables of the query levels under analysis
    void *closed_scope;              // the FROM tables of the query level closed last
    void *building_scope;            // the query level whose FROM items are being resolved
    void *spec_index;                // subprograms by name per declaration list (ph2_match_spec)
    void *name_keys;                 // identifiers' keys by their text, from the call heap
} ph2_context;

// Messages of the driver, passed to the host as plain text (message number 0).
enum {
    PH2_MSG_UNIT_TERMINATED = 25,
    PH2_MSG_DECLARATION_IGNORED = 69,
    PH2_MSG_ITEM_IGNORED = 70,
    PH2_MSG_STATEMENT_IGNORED = 71
};
// The text of a driver message by its code; null for any other code.
const char *ph2_driver_text(int32_t code);

// Analyses the current unit (its root a D_COMP_U): -1 without errors, -101 otherwise.
int32_t ph2_run_guarded(psi_engine_context *ectx, pl_library_unit *unit);
int32_t ph2_context_init(psi_engine_context *ectx, ph2_context *ctx, pl_library_unit *unit);
int32_t ph2_analyse_unit(ph2_context *ctx, pl_library_unit *unit);
// The guarded passes; each takes the sequence node (DS_...) holding the list.
void ph2_analyse_decls(ph2_context *ctx, uint32_t list);
void ph2_analyse_items(ph2_context *ctx, uint32_t list);
void ph2_analyse_stmts(ph2_context *ctx, uint32_t list);

// One declaration of a package's list, one item of a block, one statement.
void ph2_analyse_basic_decl(ph2_context *ctx, uint32_t decl);
void ph2_analyse_decl(ph2_context *ctx, uint32_t decl);
void ph2_analyse_stmt(ph2_context *ctx, uint32_t stmt);
void ph2_analyse_type_decl(ph2_context *ctx, uint32_t decl);
// A type definition: index table, record, enumeration, integer or cursor type; whether a
// record's fields all have names of their own.
void ph2_analyse_type_def(ph2_context *ctx, uint32_t type);
int ph2_fields_unique(ph2_context *ctx, uint32_t record);
// Whether a type is or holds a cursor type.
int ph2_type_has_cursor(ph2_context *ctx, uint32_t type);
// Whether a type holds itself (outer 0 at the start of the walk).
int ph2_type_is_recursive(ph2_context *ctx, uint32_t type, uint32_t outer);
void ph2_analyse_subprog_decl(ph2_context *ctx, uint32_t decl);
// The parameters of a subprogram header, declared in the current region with their types
// (230 for an OUT or IN OUT default); the declaration a function's result type names.
uint32_t ph2_analyse_formals(ph2_context *ctx, uint32_t header);
// The specification a package body's identifier completes, in STANDARD or the stored units
// (304 when there is none, 305 when it is of another kind); 0 when none is found.
uint32_t ph2_find_spec(ph2_context *ctx, uint32_t id);
// A body in a declarative part bound to the earlier declaration it completes, or to itself:
// the declaration's designator (305 for a second body); the match; the link of the two.
// Frees the index ph2_match_spec keeps for one analysis.
void ph2_release_spec_index(ph2_context *ctx);
uint32_t ph2_bind_body(ph2_context *ctx, uint32_t body);
uint32_t ph2_match_spec(ph2_context *ctx, uint32_t body, uint32_t designator, uint32_t header);
void ph2_link_spec_body(ph2_context *ctx, uint32_t designator, uint32_t specification, uint32_t header,
                        uint32_t block);
// The object a CREATE unit makes: a table's columns analysed as declarations of its own
// region, a view's query analysed.
void ph2_analyse_schema_object(ph2_context *ctx, uint32_t node);
// A view's columns typed by its analysed select list: those it declares pairwise, else one
// made for each item.
void ph2_view_columns(ph2_context *ctx, uint32_t view, lis_cell *select_list);
// Length, precision and scale checks and defaults of a subtype indication.
void ph2_check_bounds(ph2_context *ctx, uint32_t spec);
// A subtype indication (D_CONSTR): its base type, predefined member, NOT NULL state and
// effective constraint; a range's bounds; the family of a type with its member, inherited
// constraint and NOT NULL state.
void ph2_analyse_subtype_ind(ph2_context *ctx, uint32_t spec);
void ph2_analyse_range(ph2_context *ctx, uint32_t range);
// A host bind declared for the unit: the host's slot 40 (engine context, host handle, the
// bind's position from 1, and places for its external type code and length (32-bit), its flags
// (8-bit, as the run's host arrays have them), a further word, and its precision and scale
// (32-bit, signed)) describes it; flag 2 forbids writing it. The
// declaration (QI_BIND_) holds the position, the use (S_IN_OUT) and the subtype of its code.
// Without slot 40 binds stay undeclared. After a clean analysis slot 43 (engine context, host
// handle, position, mode) hears each bind's use: 1 written, 2 read, 128 flagged, 2 when unused.
enum { PH2_BIND_DECLARE_SLOT = 40, PH2_BIND_MODE_SLOT = 43 };
// The function a host puts into the bind-declaring slot, which is called through this type:
// (context, host handle, position, type, length, flags, capacity, precision, scale).
typedef intptr_t (*ph2_describe_bind_fn)(psi_engine_context *, uint32_t, uint32_t, uint32_t *, uint32_t *, uint8_t *,
                                         uint32_t *, int32_t *, int32_t *);
uint32_t ph2_declare_bind(ph2_context *ctx, uint32_t bind, uint16_t position);
// The subtype a host bind of an external type code takes: its predefined type (422 for a code
// without one), bounded by the length, or by the precision and scale when they are given.
uint32_t ph2_column_subtype(ph2_context *ctx, int32_t code, int32_t length, uint32_t node, int16_t precision,
                            int16_t scale);
uint32_t ph2_type_family(ph2_context *ctx, uint32_t type, uint32_t *member, uint32_t *constraint, uint32_t *not_null);
// A discrete choice or range (a subtype indication, an index, a cursor named or called, a
// range): its type; a name over a cursor is replaced in the parent's attribute by a call of it.
// A range used as a choice: its bounds must be numbers (364).
uint32_t ph2_analyse_discrete(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute);
uint32_t ph2_analyse_range_expr(ph2_context *ctx, uint32_t node);
// A numeric literal made from a string literal's text (325 when it is no 32-bit whole number);
// whether a call is a unary "-" (1) or "+" (2) over a numeric literal, else 0.
uint32_t ph2_number_from_string(ph2_context *ctx, uint32_t string);
int ph2_signed_literal(ph2_context *ctx, uint32_t node);
// Type services: each gives the type asked for, or reports 320 at b (at a when b is 0).
uint32_t ph2_expr_type(ph2_context *ctx, uint32_t a, uint32_t b);
uint32_t ph2_family_spec(ph2_context *ctx, uint32_t a, uint32_t b);
uint32_t ph2_predef_ancestor(ph2_context *ctx, uint32_t a, uint32_t b);
uint32_t ph2_expr_ancestor(ph2_context *ctx, uint32_t a, uint32_t b);
uint32_t ph2_expr_family(ph2_context *ctx, uint32_t a, uint32_t b);
void ph2_type_missing(ph2_context *ctx, uint32_t a, uint32_t b);
uint32_t ph2_type_of(ph2_context *ctx, uint32_t node);
// The type a name, attribute or literal denotes; stores an expression's type (S_EXP_TY).
uint32_t ph2_name_type(ph2_context *ctx, uint32_t node);
void ph2_set_expr_type(ph2_context *ctx, uint32_t node, uint32_t type);
// The unit body by its kind; a subprogram body, a package specification or body, a block in
// a region of its own, and a block's items, statements and handlers in the current region.
void ph2_analyse_body(ph2_context *ctx, uint32_t body);
void ph2_analyse_subprog_body(ph2_context *ctx, uint32_t body);
void ph2_analyse_package_spec(ph2_context *ctx, uint32_t node);
void ph2_analyse_package_body(ph2_context *ctx, uint32_t node);
// A form's specification (D_F_DECL: its DI_FORM identifier, its header, whose form part, a
// D_F_SPEC, holds two declaration lists analysed as a package's, or a renaming) and a form's
// body (D_F_BODY: bound to its specification as a package body, its header's parameters and its
// block analysed, or a stub made when it has no block). No source syntax of this compiler
// makes these nodes; a host's tree may hold them.
void ph2_analyse_f_decl(ph2_context *ctx, uint32_t node);
void ph2_analyse_f_body(ph2_context *ctx, uint32_t node);
// 323 for each subprogram of a package specification that its body's block does not complete;
// whether a body completes a declaration (same kind, name and profile).
void ph2_check_spec_bodies(ph2_context *ctx, uint32_t specification, uint32_t body);
int ph2_same_subprogram(ph2_context *ctx, uint32_t declaration, uint32_t body);
// A cursor's return type is a record or row type, with one select item for each field (400).
void ph2_check_cursor_return(ph2_context *ctx, uint32_t cursor);
void ph2_analyse_block(ph2_context *ctx, uint32_t block);
void ph2_analyse_block_nested(ph2_context *ctx, uint32_t block);
// Enters a new declarative region under the current one; leaves it for its parent.
void ph2_enter_region(ph2_context *ctx);
void ph2_leave_region(ph2_context *ctx);

// A pragma; the alternatives (handlers) of a block; the ordering of a block's handled
// exceptions by error number (errors 483 and 484).
void ph2_analyse_pragma(ph2_context *ctx, uint32_t pragma);
// A pragma of STANDARD: BUILTIN and FIPSFLAG merge their codes into the operator word of the
// subprogram they follow; any other goes to the ordinary analysis.
void ph2_analyse_base_pragma(ph2_context *ctx, uint32_t pragma);
void ph2_analyse_alternatives(ph2_context *ctx, uint32_t list);
void ph2_sort_handlers(ph2_context *ctx, uint32_t block, kg_heap *heap);

// Enters a declared identifier into the current region; resolves a simple or selected name,
// storing the declaration as S_DEFN of the name (of a selected component's selector). A name
// nothing declares is error 201; a kind that is no name, or a prefix whose type is not yet
// known, gives 0.
void ph2_declare_name(ph2_context *ctx, uint32_t id);
uint32_t ph2_resolve_name(ph2_context *ctx, uint32_t name);
// One resolution: the name, what is passed on to the stored-unit lookup, the declaration found
// so far (a prefix's while its selected component is resolved), the region and table the next
// lookup starts in, the selector, and whether the stored-unit lookup used both name parts.
typedef struct ph2_lookup_record {
    uint32_t name;
    uint16_t access_options;
    uint8_t stored_unit_mode;
    uint8_t column_flag;
    uint32_t result;
    int16_t region;
    const hsh_table *symbols;
    lis_cell *candidates;
    uint8_t two_part;
    uint32_t selector;
} ph2_lookup_record;
// The two halves of ph2_resolve_name: a simple name, a selected component.
uint32_t ph2_resolve_simple(ph2_context *ctx, uint32_t name, ph2_lookup_record *record);
uint32_t ph2_resolve_compound(ph2_context *ctx, uint32_t name, ph2_lookup_record *record);
// Resolves a type mark (mode 3 only); stores a declaration or type into a node's attribute,
// with VARCHAR2 for CHAR under the CHAR compatibility option.
uint32_t ph2_resolve_type_mark(ph2_context *ctx, uint32_t name, int32_t mode);
void ph2_put_type_attr(ph2_context *ctx, uint32_t node, uint32_t declaration, uint32_t attribute);
// The identifier of the stored unit a simple or selected name denotes (the mode and the
// selection arguments go to the stored-unit lookup, which reports a unit it cannot find; 0
// then); the table methods unit PLITBLM, or null; a dependency of one unit on another.
uint32_t ph2_find_unit(ph2_context *ctx, uint32_t name, uint32_t link, int32_t selection1, int32_t selection2,
                       uint32_t *word, uint8_t mode, uint16_t access);
pl_library_unit *ph2_plitblm_unit(ph2_context *ctx);
// A stored unit that vanished (201), is not accessible for the access code over the columns
// (904) or is invalid (905), reported at severity 3 at the node with the unit's name.
void ph2_check_unit_access(ph2_context *ctx, pl_library_unit *unit, const uint8_t *columns, uint16_t access,
                           uint32_t node);
void ph2_note_dependency(ph2_context *ctx, pl_library_unit *referencing, pl_library_unit *referenced);
// Bind variables: the use bits (1 written, 2 read) of a reference and of its declaration (902
// for a write the host forbids); a bind's type, its use marked; an INTO target, whose type
// heads the returned list (cells of the unit's list store) in front of `out`.
void ph2_mark_bind_use(ph2_context *ctx, uint32_t name, uint32_t use);
uint32_t ph2_bind_type(ph2_context *ctx, uint32_t bind, uint32_t use);
lis_cell *ph2_analyse_into_target(ph2_context *ctx, uint32_t target, lis_cell *out);
// Checks a name that is written: error 363 (403 for an OUT actual when `out` is non-zero).
void ph2_check_target(ph2_context *ctx, uint32_t name, int32_t out);
// The looser check of an actual for an OUT or IN OUT formal (403); a read of an OUT formal (365).
void ph2_check_out_actual(ph2_context *ctx, uint32_t name);
void ph2_check_not_out_formal(ph2_context *ctx, uint32_t name);
// A node-valued name attribute, after its prefix chain is checked for string literals (201);
// the operator declarations visible for a used operator symbol.
uint32_t ph2_resolved_attr(ph2_context *ctx, uint32_t node, uint32_t attribute);
lis_cell *ph2_lookup_operator(ph2_context *ctx, uint32_t op);
// A call of the subprogram or cursor a name denotes, with no parameters yet.
uint32_t ph2_make_call(ph2_context *ctx, uint32_t name, uint32_t designator_kind);

// The semantic error report family: severity 2 or more fails the unit, 3 also abandons the
// element under analysis (kernel error 6540). The place code names the reporting site only.
void ph2_report(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place, const char *text1,
                const char *text2, const char *text3, const char *text4);
void ph2_error(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place);
void ph2_error_text(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place,
                    const char *text);
void ph2_error_image(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place, uint32_t e);
void ph2_error_number(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place, int32_t n);
void ph2_error_image2(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place, uint32_t e,
                      const char *b, const char *c);
void ph2_error_images_number(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place,
                             uint32_t e, uint32_t f, int32_t g);
void ph2_error_texts(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place,
                     const char *text1, const char *text2, const char *text3, const char *text4);
void ph2_error_image_only(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place,
                          uint32_t e);

// The source image of a node: a name's own text, or a compound name built on the call heap.
const char *tre_image_text(psi_engine_context *ectx, uint32_t node);

// ---- Expressions. Each analyses the expression in a parent's attribute, or in a cell of the
// parent's list when one is given (the cell wins), and may replace the node there. With the
// check flag the expected list holds one type, which the expression must reach (382).
void ph2_analyse_expr(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute, int check,
                      lis_cell *expected, lis_cell *cell);
void ph2_analyse_operand(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute, uint32_t usage);
// The expression in the node's attribute checked against BOOLEAN (2) or BINARY_INTEGER (1).
void ph2_analyse_condition(ph2_context *ctx, uint32_t node, uint32_t attribute, int expectation);
void ph2_analyse_expr_node(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute, lis_cell *cell);
// A function call or operator; a procedure call statement; a call's actuals; the hand-over to
// resolution (flag 1 a function is wanted, 2 a procedure).
void ph2_analyse_call(ph2_context *ctx, uint32_t node);
void ph2_analyse_proc_call(ph2_context *ctx, uint32_t call);
void ph2_analyse_actuals(ph2_context *ctx, uint32_t call);
void ph2_start_resolution(ph2_context *ctx, uint32_t node, uint32_t flag);
// An application turned into a call or an indexed component in place; an index's check.
uint32_t ph2_reclassify_apply(ph2_context *ctx, uint32_t node, uint32_t kind);
void ph2_check_index(ph2_context *ctx, uint32_t node);
// Literals: a numeric literal's type by its text; its value as a 32-bit integer (325 when it
// is none); its number form appended to the unit's number pool (the pool index); a text's
// number form (the first n bytes); a short literal's value; a sign folded into a literal
// (1 when it folded).
uint32_t ph2_numeric_literal_type(ph2_context *ctx, uint32_t node);
int32_t ph2_literal_to_int(ph2_context *ctx, uint32_t node);
uint32_t ph2_literal_to_number(ph2_context *ctx, uint32_t node);
void ph2_text_to_number(const char *text, unsigned char *destination, uint32_t n);
int32_t ph2_small_literal_value(ph2_context *ctx, uint32_t node);
int ph2_fold_unary_sign(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute, lis_cell *cell);
// Compatibility of a source type with a target; pairwise over two lists (381).
int ph2_types_compatible(ph2_context *ctx, uint32_t node, uint32_t source, uint32_t target);
void ph2_check_list_types(ph2_context *ctx, lis_cell *expressions, lis_cell *targets);
// Names only SQL may use; calls SQL may not make; the entity a name denotes; the refusal of a
// table, view, synonym or sequence entity in procedural code (357).
int ph2_is_sql_only_name(ph2_context *ctx, uint32_t node);
int ph2_is_sql_banned_call(ph2_context *ctx, uint32_t node);
uint32_t ph2_name_attr_of(ph2_context *ctx, uint32_t node);
void ph2_check_unit_ref(ph2_context *ctx, uint32_t name);
// Cell lists: the count (21701 for a cell holding 0), the n-th value from 1, the n-th cell
// unlinked and given back to the cell store (the list without it).
uint32_t ph2_list_count(ph2_context *ctx, const lis_cell *list);
uint32_t ph2_list_nth(ph2_context *ctx, const lis_cell *list, uint32_t n);
lis_cell *ph2_list_release_cell(ph2_context *ctx, lis_cell *list, uint32_t n);

// ---- Types and overloads. The level a value of one type reaches a target: 2 the same group,
// 1 by implicit conversion (conversion code = target family + 1), 0 not at all; the flags
// word gathers the conversion's kinds. The compatible form is 0 for NULL into a composite or
// NOT NULL target.
int ph2_type_match(psi_engine_context *ectx, uint32_t value, uint32_t target, uint8_t *group, int32_t *conversion,
                   uint32_t *flags);
int ph2_type_compatible(psi_engine_context *ectx, uint32_t value, uint32_t target);
// Chooses the candidate a call means: -1, or 3 after its messages were reported. Actual
// types are given as nodes or as external type codes (one every second byte).
int32_t ph2ovl_resolve(psi_engine_context *ectx, void **record_slot, uint32_t call, const char *name,
                       uint32_t context_flags, const uint32_t *candidates, uint16_t candidate_count,
                       uint16_t actual_count, const uint32_t *actual_types, const uint8_t *external_codes,
                       const char *const *actual_names, const int32_t *name_lengths, const uint32_t *actual_flags,
                       uint32_t *chosen, uint16_t *positions, uint16_t *sql_types, uint32_t *passing,
                       uint16_t *formal_count, int32_t *relation);
// The compile interface's form, by a name text and external type codes.
int32_t pciovl_lookup_name(psi_engine_context *ectx, const char *name, uint32_t length, uint32_t context_flags,
                           const uint32_t *candidates, uint16_t candidate_count, uint16_t actual_count,
                           const uint8_t *external_codes, const char *const *actual_names,
                           const int32_t *name_lengths, const uint32_t *actual_flags, uint32_t *chosen,
                           uint16_t *positions, uint16_t *sql_types, uint32_t *passing, uint16_t *formal_count,
                           int32_t *relation);
// Calls: the candidates of a called name (their count); the resolution of a call; its rewrite
// (S_DEFN, S_NORMARGLIST in formal order with defaults, S_EXP_TY); a comparison against a
// list, range or subquery; the common type of n types (0 for none).
uint16_t ph2_call_candidates(ph2_context *ctx, uint32_t name, uint32_t **candidates);
void ph2_resolve_call(ph2_context *ctx, uint32_t call, uint32_t context_flags);
void ph2_set_normal_args(ph2_context *ctx, uint32_t call, uint32_t chosen, uint16_t actual_count,
                         const uint32_t *flags, const uint16_t *positions, const uint16_t *sql_types,
                         const uint32_t *passing, uint16_t formal_count, int32_t relation);
void ph2_check_comparison(ph2_context *ctx, uint32_t node);
uint32_t ph2_unify_types(psi_engine_context *ectx, const uint32_t *types, uint32_t count, uint32_t *flags);

// ---- Embedded SQL. A statement under a frame of its own ("SQL Statement ignored" after an
// error; 1 then, else 0); its analysis; a query's row (its select items, a star expanded into
// the FROM tables' columns in order); a set operation's row, its branches paired (398, 399); a
// column name looked up in the FROM tables of the query levels from the innermost out (358
// when two tables of one level have it), and one qualified by its table's name (414).
int ph2_analyse_sql_guarded(ph2_context *ctx, uint32_t stmt);
// The query of a cursor FOR loop under a frame of its own: its row type, 0 when the query was
// abandoned.
uint32_t ph2_analyse_loop_query(ph2_context *ctx, uint32_t query);
// A query's row as a record of the owner's unit (its A_UP the owner): a field per item, named
// by the item's alias, selected name or called name, typed by what the item holds; a query's
// own row type (S_OBJ_TY), built once.
uint32_t ph2_build_row_type(ph2_context *ctx, lis_cell *row, uint32_t owner);
uint32_t ph2_query_row_type(ph2_context *ctx, uint32_t query, lis_cell *row);
// A cursor body's query, analysed in the cursor's region (its parameters in sight) under a
// frame of its own; its row becomes the cursor's row type.
void ph2_analyse_cursor_body(ph2_context *ctx, uint32_t cursor);
// The row type of a declared cursor: its query's row, else its declared return type.
uint32_t ph2_cursor_row_type(ph2_context *ctx, uint32_t cursor);
// %ROWTYPE: a table's row (the created table), a cursor's row type (341 without one, 402 when
// it repeats a field name), a cursor variable's return type; 310 for anything else.
uint32_t ph2_percent_rowtype(ph2_context *ctx, uint32_t prefix);
// The created table of the stored table a name (TABLE or OWNER.TABLE) denotes, as a FROM item's.
uint32_t ph2_row_table(ph2_context *ctx, uint32_t name);
// The nearest declaration of a simple name in the unit's regions, 0 for none.
uint32_t ph2_lookup_declared(ph2_context *ctx, uint32_t name);
// An attribute in an expression: LAST of a type with a range, a cursor's or the implicit
// cursor's FOUND, NOTFOUND, ISOPEN (BOOLEAN) and ROWCOUNT (BINARY_INTEGER); 229 inside SQL,
// 207, 208, 309, 311, 324.
void ph2_analyse_attribute(ph2_context *ctx, uint32_t node);
// A type attribute: %TYPE of a variable (206 for anything else) gives its type, %ROWTYPE its
// row (208 for any other attribute).
uint32_t ph2_attribute_type(ph2_context *ctx, uint32_t node);
uint32_t ph2_percent_type(ph2_context *ctx, uint32_t prefix);
// COUNT, SUM, AVG, STDDEV, VARIANCE, MIN or MAX applied in a query: typed (1), else 0.
int ph2_analyse_group_function(ph2_context *ctx, uint32_t node);
void ph2_analyse_sql_stmt(ph2_context *ctx, uint32_t stmt);
lis_cell *ph2_analyse_query(ph2_context *ctx, uint32_t query);
lis_cell *ph2_analyse_set_op(ph2_context *ctx, uint32_t node);
// One SELECT's query expression (Q_EXPR_S): its FROM scope, WHERE and select items.
lis_cell *ph2_analyse_select(ph2_context *ctx, uint32_t expression);
// A SELECT's INTO list against its row; the INTO check itself (393 count, 385 a target the
// item cannot reach or a record among several, 428 none; targets analysed unless resolved);
// an UPDATE's SET clauses against its table (417, 408); two names of one column (408).
void ph2_analyse_select_into(ph2_context *ctx, uint32_t select, lis_cell *row);
void ph2_check_into(ph2_context *ctx, lis_cell *row, uint32_t into, int resolved, uint32_t statement);
void ph2_analyse_update_set(ph2_context *ctx, uint32_t sql);
void ph2_check_dup_columns(ph2_context *ctx, lis_cell *columns);
// Cursor statements (cursors.cpp): OPEN, FETCH, CLOSE find their cursor (306, 307, 313, 426);
// OPEN ... FOR a cursor variable checks its query against the return type (361, 382); FETCH
// checks its INTO list (394, 386). A cursor declared without a query needs a return type (360).
void ph2_analyse_cursor_stmt(ph2_context *ctx, uint32_t stmt);
void ph2_analyse_cursor_decl(ph2_context *ctx, uint32_t decl);
lis_cell *ph2_collect_cursor_decls(ph2_context *ctx, uint32_t name);
lis_cell *ph2_lookup_all_decls(ph2_context *ctx, uint32_t name);
lis_cell *ph2_filter_cursor_decls(ph2_context *ctx, lis_cell *candidates);
lis_cell *ph2_cursor_decls_of(ph2_context *ctx, uint32_t stmt);
// The first identifier of each field of a record or table type, in order; none otherwise.
lis_cell *ph2_record_field_names(ph2_context *ctx, uint32_t type);
// Queries: FROM items, table expressions, select lists and items, column lookup.
void ph2_set_table_mode(ph2_context *ctx, uint32_t link);
void ph2_table_ref_name(ph2_context *ctx, uint32_t item, uint32_t *qualifier, uint32_t *name);
uint8_t ph2_from_item_matches(ph2_context *ctx, uint32_t qualifier, uint32_t name, uint32_t item_qualifier,
                              uint32_t item_name);
uint32_t ph2_find_from_item(ph2_context *ctx, uint32_t qualifier, uint32_t name, uint32_t table_expression);
uint32_t ph2_from_item_var(ph2_context *ctx, uint32_t item);
uint8_t ph2_names_from_item(ph2_context *ctx, uint32_t name);
void ph2_report_table_ref(ph2_context *ctx, uint32_t item);
uint8_t ph2_resolve_table_ref(ph2_context *ctx, uint32_t item, uint32_t mode);
void ph2_analyse_from_list(ph2_context *ctx, lis_cell *items, uint32_t mode);
void ph2_analyse_table_expr(ph2_context *ctx, uint32_t table_expression);
lis_cell *ph2_column_names(ph2_context *ctx, uint32_t type, uint32_t position);
void ph2_analyse_select_item(ph2_context *ctx, lis_cell *item, uint32_t items);
lis_cell *ph2_select_list(ph2_context *ctx, uint32_t query);
// DML: the target table (its columns are what names resolve to), the privileges on the
// columns written, a subquery assigned to columns (388, 406, 384), INTO helpers.
pl_library_unit *ph2_analyse_dml_target(ph2_context *ctx, uint32_t name, uint32_t mode);
void ph2_record_column_access(ph2_context *ctx, uint32_t sql, lis_cell *columns, uint8_t insert);
void ph2_check_subquery_assign(ph2_context *ctx, uint32_t target, uint32_t subquery);
uint32_t ph2_array_element_type(ph2_context *ctx, uint32_t type);
lis_cell *ph2_into_record_fields(ph2_context *ctx, uint32_t target);
uint8_t ph2_is_integer_typed(ph2_context *ctx, uint32_t node);
// A name inside SQL as a column of the query's tables (358 for two, 389 for a table's name).
uint8_t ph2_column_of_query(ph2_context *ctx, uint32_t name);
uint8_t ph2_resolve_column(ph2_context *ctx, uint32_t name);
// A subquery inside SQL (405 outside it); its select list.
lis_cell *ph2_analyse_subquery(ph2_context *ctx, uint32_t node);
// WHERE of an UPDATE or DELETE: CURRENT OF a cursor (413, 404, note 1707) or a condition.
void ph2_analyse_dml_where(ph2_context *ctx, uint32_t stmt);
// The SELECT of a cursor with a body (internal errors 21897, 21848).
uint32_t ph2_cursor_select(ph2_context *ctx, uint32_t cursor);
// WHERE CURRENT OF: the name must be a cursor (413) whose query locks its rows (404).
void ph2_check_current_of(ph2_context *ctx, uint32_t cursor);
// Whether a name is a column of the tables of the query under analysis.
uint8_t ph2_is_query_column(ph2_context *ctx, uint32_t name);
// ORDER BY of a SELECT statement, its items seeing the FROM tables given (or none).
void ph2_analyse_order_by(ph2_context *ctx, uint32_t select);
void ph2_analyse_order_by_in(ph2_context *ctx, uint32_t select, void *from);

// Standards checks (flagging-mode notes 1467-1470, 1704, 1707, 1708; error 423; 950).
uint8_t ph2_is_static_expr(ph2_context *ctx, uint32_t node);
uint8_t ph2_is_char_typed(ph2_context *ctx, uint32_t node);
void ph2_check_like_operand(ph2_context *ctx, uint32_t call);
void ph2_check_order_by(ph2_context *ctx, uint32_t select);
void ph2_note_current_of(ph2_context *ctx, uint32_t target, uint32_t cursor);
void ph2_check_cursor_query(ph2_context *ctx, uint32_t target, uint32_t query, uint8_t *found);
void ph2_check_from_list(ph2_context *ctx, uint32_t target, uint32_t table_expression, uint8_t *found);
void ph2_walk_expr_tree(ph2_context *ctx, uint32_t target, uint32_t start);
// The fields of the record-like type a node's type leads to; 950 and none for an index table.
lis_cell *ph2_reject_array(ph2_context *ctx, uint32_t node);
uint32_t ph2_lookup_column(ph2_context *ctx, uint32_t name);
uint32_t ph2_lookup_qualified_column(ph2_context *ctx, uint32_t prefix, uint32_t selector);

// ---- Purity: five flags (0x1 reads package state, 0x2 writes it, 0x4 reads the database,
// 0x8 writes it, 0x10 has an OUT or IN OUT formal). What a RESTRICT_REFERENCES pragma allows
// (0x0F less its restrictions); the pragma naming a subprogram, or 0; what a subprogram may
// do (the visited list ends recursion); the walk merging what a subtree does into the flags;
// what a package's own pragma allows its initialisation.
uint32_t ph2_pragma_purity(psi_engine_context *ectx, uint32_t pragma);
uint32_t ph2_find_purity_pragma(psi_engine_context *ectx, uint32_t subprogram);
uint32_t ph2_purity_of(psi_engine_context *ectx, uint32_t subprogram, lis_cell *visited);
uint32_t ph2_purity_flags(psi_engine_context *ectx, uint32_t subprogram);
void ph2_purity_walk(psi_engine_context *ectx, uint32_t node, uint32_t *flags, int reading, int writing,
                     lis_cell *visited, int own);
uint32_t ph2_package_asserted_purity(psi_engine_context *ectx, uint32_t root);
// A package body against its specification's RESTRICT_REFERENCES pragmas (452); the purity
// of its variables' initial values and initialisation part; a packaged cursor's declaration.
void ph2_check_restrict_refs(ph2_context *ctx, uint32_t specification, uint32_t block);
uint32_t ph2_package_init_purity(ph2_context *ctx, uint32_t specification, uint32_t block);
uint32_t ph2_cursor_decl_of(ph2_context *ctx, uint32_t cursor);

#ifdef __cplusplus
}
#endif
