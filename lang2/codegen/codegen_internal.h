// The code generator's private forms: the items (values with a type and a home), the
// statements the generation pass makes over them, and the instruction nodes the lowering
// makes for the encoder. They live in the generator's states for one compile step.
#pragma once

#include "codegen.h"
#include "debug_objects.h"
#include "diana.h"
#include "mcode.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pdt {

// Value types by the cell the machine keeps them in: an integer cell (8 bytes, also BOOLEAN
// as 0 and 1), a number cell (26 bytes), a character cell (its maximum plus 4), an index
// table's variable (28 bytes, its elements kept by the machine), a date cell (10 bytes: the
// indicator and the date).
// A cursor variable's cell is a null indicator and, 4 bytes in, its cursor record's address.
enum class ty { none, integer, number, character, boolean, table, date, cursor };

// An index table type: its elements' type, each element a cell of that type.
struct record_type;
struct table_type {
    std::string name;
    ty type = ty::none;           // none for an element that is a record
    const record_type *record = nullptr;   // a record element's type
    uint32_t max_length = 0;
    int32_t precision = 0, scale = -127;
    bool padded = false;
};

// Where an item lives: a slot of its frame, a parameter in the caller's argument block, a
// constant of the code descriptor, a slot of the argument block a call fills, a cursor record,
// a package variable of the unit's instantiation (reached through DL0's table), or of another
// unit's package specification (through that dependency's table in DL0).
// A host variable (home::host) is none of these: the host's bind area holds it, read and
// written through the bind-area instructions.
enum class home { local, parameter, constant, outgoing, cursor, package, external, host };

struct item {
    std::string name;
    ty type = ty::none;
    home where = home::local;
    uint32_t frame = 0;           // owning frame's index
    uint32_t size = 0;            // bytes of its cell
    uint32_t max_length = 0;      // character maximum
    int32_t precision = 0, scale = -127;   // a number's constraint; 0 / -127 none
    uint8_t mode = 1;             // a parameter's mode bits: 1 IN, 2 OUT
    bool not_null = false;
    bool padded = false;          // CHAR: compares blank-padded
    bool indirect = false;        // its slot holds the address of its cell (a text result)
    std::vector<uint8_t> bytes;   // a constant's cell
    uint32_t cursor = 0;          // a cursor descriptor's number, from 1
    int32_t offset = -1;          // laid out by the lowering
    uint32_t debug_object = 0;    // its debug object's node, once made
    const table_type *table = nullptr;   // an index table's type
    bool element = false;         // its slot holds the address of an index-table element block,
                                  // whose cell starts 8 bytes in
    bool external = false;        // a date in the database's seven bytes, as a fetch leaves it
    const item *element_slot = nullptr;   // a record element's field: the slot holding the block
    uint32_t element_offset = 0;  // the field's cell within the element
    bool ranged = false;          // an integer under a range: every store checks it
    int32_t low = 0, high = 0;
    uint32_t package_index = 0;   // a package variable's place in its unit's variable table
    uint16_t dependency = 0;      // an external one's unit, as the dependency DL0 is bound for
    uint16_t literal = 0;         // a literal constant's item kind (50 text, 52 integer, 53 null,
                                  // 54 number); 0 for every other item
    uint32_t host = 0;            // a host variable's number, from 1
    const item *host_key = nullptr;   // an element of a host array: the item holding its key
    bool temporary = false;       // a statement's temporary, whose text the statement gives back
    bool set_up = false;          // its slot holds the address of storage set up for its cell
                                  // (a parameter's copy), a text's of its maximum
    bool cursor_state = false;    // a cursor's record or pointer: all zero while it is closed
};

// An operand of a generated statement.
struct operand {
    enum kind_t { none, value, target, number } kind = none;
    item *it = nullptr;
    uint32_t block = 0;           // a target's block number
    int64_t n = 0;
    int32_t plus = 0;             // bytes past the item's start
    bool slot = false;            // an indirect item's slot itself, where its address is stored
    bool through = false;         // what the address stored at the slot points at
    bool handle = false;          // a cursor variable's cursor record, through the cell's word
    int8_t reg = -1;              // a register's value itself (MOVA of TP into a mark)
};

// A generated statement: an instruction over items, a block start, a line marker, a
// condition's test or compare that falls through when it holds and branches to `block` when
// it fails, to `null_block` when its value is null (`code` the test or compare code), or an
// assignment (IDM kind 11): ops[0] the value (kind none for none), ops[1] the target, then the
// literals of the target's type that its move names (a number's precision and scale, an
// integer range's bounds, a text's maximum length), `code` the copy flag; a record's
// assignment holds its fields' assignments in `fields`.
struct statement {
    enum kind_t { instruction, block_start, line_marker, test_branch, compare_branch, assignment } kind = instruction;
    uint8_t opcode = 0;
    std::vector<operand> ops;
    uint32_t block = 0, line = 0;
    uint16_t code = 0;
    uint32_t null_block = 0;
    std::vector<statement> fields;
    // An assignment's constraints as they stand when it is made (a declaration's value is
    // moved before its NOT NULL holds): ASSIGN_* bits.
    uint8_t checks = 0;
};
enum : uint8_t { ASSIGN_NOT_NULL = 1, ASSIGN_PADDED = 2, ASSIGN_RANGED = 4 };
// Compare codes, each the condition that holds when control falls through.
enum : uint16_t { CC_NE = 10, CC_GE = 11, CC_EQ = 12, CC_GT = 13, CC_LE = 14, CC_LT = 15 };
// Test codes: not null (25 a text), null (29 a text), a BOOLEAN's truth.
enum : uint16_t { TC_NOT_NULL = 24, TC_TEXT_NOT_NULL = 25, TC_TRUE = 26, TC_NULL = 28, TC_TEXT_NULL = 29 };

// An exception-table entry: the choice it takes (error number, unit, exception number, as the
// machine's table holds them) over the code from block `first` up to block `end`, and the
// handler's block.
struct handler {
    uint32_t number = 0;          // the whole error number, 0 for a user exception
    uint16_t error = 0, unit = 0, exception = 0;
    uint32_t first = 0, end = 0, code = 0;
};

struct subprogram;

struct frame {
    std::string name;
    uint32_t number = 0;
    int16_t depth = 0;
    uint32_t entry_block = 0;     // the block that starts with its ENTER
    std::vector<item *> items;    // locals, temporaries and cursor records
    std::vector<item *> parameters;
    std::vector<statement> statements;
    // The one-time initialisations of its first block (a cursor pointer cleared), placed
    // behind the entry block's start when the frame is lowered.
    std::vector<statement> first_block;
    uint32_t outgoing = 0;        // bytes of the largest argument block its calls fill
    std::vector<handler> handlers;   // innermost first
    item *result = nullptr;       // a function's result, in the caller's argument block
    struct record_value *result_record = nullptr;   // a function's record result, field by field there
    bool has_code = false;
    bool main = false;
    uint32_t debug_entry = 0;     // its entry in the debug information tree
};

// A declared record type: its fields' names, types and default values, in order.
struct record_field {
    std::string name;
    ty type = ty::none;
    uint32_t max_length = 0;
    int32_t precision = 0, scale = -127;
    bool not_null = false, padded = false;
    uint32_t default_value = 0;   // the field's default expression, or 0
    const table_type *table = nullptr;   // an index-table field's type
};
struct record_type {
    std::string name;
    std::vector<record_field> fields;   // a field of a record type stands as its own fields,
                                        // named "X.A"
    // The record fields, each over its own fields' range [begin, end).
    struct part {
        std::string name;
        size_t begin = 0, end = 0;
        const record_type *type = nullptr;
    };
    std::vector<part> parts;
};

// A record variable or parameter: one item per field.
struct record_value {
    const record_type *type = nullptr;
    std::vector<item *> fields;
};

struct subprogram {
    uint32_t frame = 0;
    std::vector<item *> formals;  // null where the formal is a record
    std::vector<record_value *> records;   // by formal: the record formal's fields, else null
    item *result = nullptr;       // a function's
    record_value *result_record = nullptr;   // a function's record result
    // A subprogram of another unit's package: the dependency its instantiation is bound to
    // (INSTB) and its entry there (XCAL); 0 for the unit's own.
    uint16_t dependency = 0, entry = 0;
};

// A cursor descriptor of the code descriptor: the statement's text and its column counts.
struct cursor_text {
    std::string text;
    uint32_t binds = 0, defines = 0;
    int32_t offset = -1;
};

// An explicit cursor: its statement's descriptor constant, its record, the word that points at
// the record while it is open, the values its binds take when it is opened, and whether its
// last fetch found a row (null before the first).
struct explicit_cursor {
    item *text = nullptr;         // its context
    item *record = nullptr;       // its base
    item *pointer = nullptr;
    item *found = nullptr;
    std::vector<item *> binds;
    std::vector<item *> defines;      // its row, where the database puts each fetched column
    std::vector<item *> parameters;   // its parameters' values, set by each OPEN
    std::vector<uint32_t> defaults;   // each parameter's default expression, or 0
    uint32_t index = 0;           // its descriptor's position in the generation state, from 0
    // A locking cursor's row identifier, fetched after its row into a cell of its own, which a
    // positioned UPDATE or DELETE binds; null for a cursor that selects none.
    item *row_identifier = nullptr;
    uint32_t row_identifier_column = 0;
    std::string row_identifier_table;   // the table whose row it names, by its key
    // A cursor a package specification declares without its query, as another unit reaches
    // it: the package body's entry that opens it (its parameters set in their places first),
    // in the instantiation of that dependency; 0 inside the body, which opens it itself.
    uint16_t open_dependency = 0, open_entry = 0;
    const record_type *row = nullptr;   // such a cursor's row, as its return type gives it
};

// A name's meaning in a scope: an item (a variable, parameter, loop index) or a subprogram.
struct binding {
    item *it = nullptr;
    subprogram *sub = nullptr;
    record_value *rec = nullptr;   // a record variable or parameter
    explicit_cursor *cursor = nullptr;
    const record_type *type = nullptr;   // a declared record type
    const table_type *table = nullptr;   // a declared index table type
    bool is_cursor_type = false;  // a declared REF CURSOR type
    uint32_t subtype = 0;         // a declared subtype: the type and constraint it names
    uint32_t bind = 0;            // a host bind's number
    int32_t error = 0;            // an exception's error number (EXCEPTION_INIT)
    uint16_t exception = 0;       // a user exception's number, from 3
    bool is_exception = false;
};


// ---- Code nodes of the emission pass. Every node starts with its kind; a reader compares it
// with the kind it expects (pdt_item_check) before it reads the rest. The nodes live in the
// emission state until the unit's parts are written.
enum code_kind : uint16_t {
    CN_WORD_TYPE = 12,            // the 4-byte value type of slot numbers and nesting levels
    CN_CONSTANT = 161, CN_LINK = 162, CN_RECORD_FIELD = 165, CN_VALUE_MARKER = 166, CN_SLOT = 167,
    CN_ADDRESS = 169, CN_RECORD_DESCRIPTOR = 170, CN_FRAME_SLOT = 171, CN_SCALED_INDEX = 172,
    CN_CHARACTER = 173, CN_WORD = 174, CN_INTEGER = 175, CN_NULL = 176, CN_NUMBER = 177,
    CN_PARAMETER_BLOCK = 179, CN_TYPE_DESCRIPTOR = 180,
    // The lowering's descriptor nodes.
    CN_LOWERED_FRAME = 163, CN_HANDLER_ENTRY = 164, CN_LOWERED_ITEM = 168, CN_ENTRY_NAME = 178,
    // Lowered types.
    LT_BIND = 1, LT_CURSOR_UNDER_BASE = 3, LT_CURSOR_CONTEXT = 4, LT_CURSOR = 5, LT_DATE = 6, LT_TABLE = 8,
    LT_INTEGER = 9, LT_DATE_PART = 10, LT_NUMBER = 11, LT_UNTYPED = 12, LT_CHARACTER = 14
};
struct code_node {
    uint16_t kind;                // first, where every node reader looks
    explicit code_node(uint16_t k) : kind(k) {}
};
struct value_type_node : code_node {
    uint32_t size = 4;
    value_type_node() : code_node(CN_WORD_TYPE) {}
};
// An item's slot: its byte offset from the register its frame or argument block is reached by,
// the item's debug object and its lowered item.
struct lowered_item_node;
struct frame_slot_node : code_node {
    int32_t offset = 0;
    const item *it = nullptr;
    uint32_t debug_object = 0;
    lowered_item_node *lowered = nullptr;
    frame_slot_node() : code_node(CN_FRAME_SLOT) {}
};
struct scaled_index_node : code_node {
    const value_type_node *type = nullptr;
    int32_t count = 0;
    scaled_index_node() : code_node(CN_SCALED_INDEX) {}
};
// A record's field offsets and lowered fields; the cell descriptor's field n is the cell's byte n.
struct record_descriptor_node : code_node {
    std::vector<uint32_t> offsets;
    std::vector<frame_slot_node *> fields;
    bool bytes = false;
    record_descriptor_node() : code_node(CN_RECORD_DESCRIPTOR) {}
};
struct record_field_node : code_node {
    uint16_t field = 0;
    const record_descriptor_node *record = nullptr;
    record_field_node() : code_node(CN_RECORD_FIELD) {}
};
// An address operand and its links: the mode (a register), then displacement components; a
// link with continuation 1 adds to the displacement so far, one with 0 starts a level behind
// an indirection; a value marker at the end is one more indirection.
struct link_node : code_node {
    code_node *next = nullptr;
    code_node *component = nullptr;
    uint16_t continuation = 0;
    link_node() : code_node(CN_LINK) {}
};
struct address_node : code_node {
    code_node *next = nullptr;
    code_node *component = nullptr;
    uint16_t mode = 0;
    address_node() : code_node(CN_ADDRESS) {}
};
// A constant operand: its place in the code descriptor and its pool entry.
struct constant_node : code_node {
    uint32_t location = 0;
    uint32_t unused = 0;
    code_node *entry = nullptr;
    constant_node() : code_node(CN_CONSTANT) {}
};
struct character_constant_node : code_node {
    bool null = true;
    std::string text;
    character_constant_node() : code_node(CN_CHARACTER) {}
};
struct word_constant_node : code_node {      // kinds 174 and 175
    int32_t value = 0;
    explicit word_constant_node(uint16_t k) : code_node(k) {}
};
struct null_constant_node : code_node {
    uint32_t size = 0;            // the null cell's size: a null of another type is another cell
    null_constant_node() : code_node(CN_NULL) {}
};
struct number_constant_node : code_node {
    std::vector<uint8_t> bytes;   // the length byte, then that many bytes
    number_constant_node() : code_node(CN_NUMBER) {}
};
struct parameter_block_node : code_node {
    std::vector<frame_slot_node *> first;
    uint16_t value = 0;
    code_node *further = nullptr;
    std::vector<frame_slot_node *> second;
    parameter_block_node() : code_node(CN_PARAMETER_BLOCK) {}
};

// A lowered type: its kind (LT_*) and words; an index table's lowered element list.
struct lowered_type_node : code_node {
    int32_t first = 0, second = 0;   // a number's precision and scale; a text's external
                                     // code and maximum length
    code_node *part = nullptr;       // a date's kind-10 node
    std::vector<frame_slot_node *> list;
    explicit lowered_type_node(uint16_t k) : code_node(k) {}
};
struct lowered_item_node : code_node {
    uint32_t number = 0;
    lowered_type_node *type = nullptr;   // null for a record
    lowered_item_node() : code_node(CN_LOWERED_ITEM) {}
};
// An exception-table entry: the choice, and the blocks its handler and protected range start at.
struct handler_entry_node : code_node {
    uint16_t unit = 0;
    uint32_t error = 0;
    uint32_t handler = 0, first = 0, after = 0;   // blocks
    uint16_t exception = 0;
    uint32_t number = 0;          // the whole error number, kept past 16 bits
    handler_entry_node() : code_node(CN_HANDLER_ENTRY) {}
};
struct entry_name_node : code_node {
    std::string name;
    entry_name_node() : code_node(CN_ENTRY_NAME) {}
};
struct lowered_frame_node : code_node {
    constant_node *entry = nullptr;   // over its item list descriptor, or null
    std::vector<handler_entry_node *> handlers;
    uint16_t number = 0;
    uint32_t debug_entry = 0;
    uint32_t frame = 0;           // its instruction slots: the emission state's frames[frame]
    std::vector<frame_slot_node *> slots;
    lowered_frame_node() : code_node(CN_LOWERED_FRAME) {}
};

// The item-class table's answer: whether items of IDM kind `kind` (0 to 54) may be used as
// class `cls` (0 to 94): 1 a literal, 9 a statement, 11 a type, 12 a value, 63 a type that
// admits NOT NULL.
bool pdt_item_class_allowed(uint32_t kind, uint32_t cls);
// An item's IDM kind: 48 a value item, a literal's kind, 0 a descriptor entry.
uint16_t pdt_idm_kind(const item *it);
// The statement-item kind an instruction belongs to, 0 for none.
uint16_t pdt_statement_kind(uint8_t opcode);

} // namespace pdt

struct pes_standard_routine;

// What the generator knows of a name node that may call one of STANDARD's built-ins, worked out
// once per node: the checks are asked again by each expression over it.
struct pdt_standard_name {
    bool standard = false;          // a used built-in the analysis resolved to STANDARD
    bool computed_inline = false;   // one the machine computes with instructions of its own
    const pes_standard_routine *routine = nullptr;   // its C handler, null for none
    uint16_t number = 0;            // the handler's routine number
};

struct pdt_generation_state {
    std::unordered_map<uint32_t, pdt::ty> expression_types;   // by tree node, once worked out
    std::unordered_map<uint32_t, pdt_standard_name> standard_names;   // by name node
    // A block's subprograms by the identifier that first declares each, so that overloads of one
    // name keep apart.
    std::unordered_map<uint32_t, pdt::subprogram *> subprogram_by_id;
    psi_engine_context *ectx = nullptr;
    uint16_t unit_slot = 0;
    uint16_t next_exception = 3;
    std::vector<std::unique_ptr<pdt::frame>> frames;
    std::vector<std::unique_ptr<pdt::item>> items;
    std::vector<std::unique_ptr<pdt::subprogram>> subprograms;
    std::vector<std::unique_ptr<pdt::record_type>> record_types;
    std::vector<std::unique_ptr<pdt::table_type>> table_types;
    std::vector<std::unique_ptr<pdt::record_value>> records;
    std::vector<std::unique_ptr<pdt::explicit_cursor>> explicit_cursors;
    std::vector<pdt::item *> constants;
    std::vector<pdt::cursor_text> cursors;
    std::map<std::string, pdt::item *> shared_constants;   // equal literals share one
    std::vector<std::map<std::string, pdt::binding>> scopes;
    // The scope each block being generated declares its names in, by its D_BLOCK node: a
    // block's label qualifies them from inside it.
    std::map<uint32_t, size_t> block_scopes;
    // A package's variables, by their place in the unit's package-variable table; set while a
    // package's own declarations are generated, so that its variables go there.
    std::vector<pdt::item *> package_items;
    bool package_level = false;
    // A package's frames reserved for the subprograms its package specification declares, by
    // their DI_PROC or DI_FUNCT node there.
    std::map<uint32_t, uint32_t> spec_frames, spec_headers;   // and their headers
    // The cursors package specifications declare whole, as this unit reaches them: by their
    // declaration's node there.
    std::map<uint32_t, pdt::explicit_cursor *> spec_cursors;
    uint32_t body_spec = 0;       // a package body's specification (its D_PACKAG_) while it is generated
    // Subprograms of other units' packages, by their declaration's node.
    std::map<uint32_t, std::unique_ptr<pdt::subprogram>> externals;
    std::map<uint32_t, pdt::item *> external_items;   // other units' package variables
    std::map<uint32_t, pdt::record_value *> external_records;   // and their records
    // The record and index table types of stored packages this unit names, by their DI_TYPE node.
    std::map<uint32_t, pdt::binding> foreign_types;
    // The unit's external item list: the items of the objects other units' package
    // specifications declare, in the order this unit first names them; a cursor's pointer,
    // record and context stand together, its parameters, found flag and row cells after them.
    std::vector<pdt::item *> external_list;
    std::vector<uint32_t> binds;  // host bind names by number - 1 (their L_SYMREP keys)
    std::vector<std::string> bind_names;
    // A host's cursor variables, by bind number: the cells of the frame that holds them.
    std::map<uint32_t, pdt::item *> host_cursors;
    // The cells that hold a host bind's value for a SQL statement, each with its bind: read from
    // the bind area as the statement binds them.
    std::map<const pdt::item *, uint32_t> host_reads;
    // The cells that hold an index table's element for a SQL statement, each with its indexed
    // component: taken out of the table as the statement binds them.
    std::map<const pdt::item *, uint32_t> element_reads;
    // The cells that hold a value worked out of an index table's element for a SQL statement (a
    // field of the element, a method of its inner table), each with its name: worked out as the
    // statement binds them.
    std::map<const pdt::item *, uint32_t> value_reads;
    uint32_t next_block = 1;
    std::map<std::string, int32_t> standard_exceptions;   // STANDARD's names and numbers
    bool in_handler = false;
    uint32_t current = 0;         // the frame being generated
    std::vector<uint32_t> loop_exits;   // the exit block of each enclosing loop
    // The handlers being generated around the current statement, and that count at the start
    // of each enclosing loop: leaving the outermost handler clears the exception it handles.
    uint32_t handler_depth = 0;
    std::vector<uint32_t> loop_handler_depths;
    // The cursors of the enclosing cursor FOR loops of the frame, each with its loop's place in
    // loop_exits: a RETURN closes them all, an EXIT those of the loops it leaves.
    struct loop_cursor {
        pdt::explicit_cursor *cursor;
        size_t loop;              // the loop's place in loop_exits
        uint32_t node;            // the loop's D_LOOP
    };
    std::vector<loop_cursor> loop_cursors;
    // Each cursor variable's row: the defines its fetches take the columns into.
    std::map<const pdt::item *, std::vector<pdt::item *>> cursor_rows;
    // Set while an assignment's target is found: an index table's record element is then made
    // when it is missing instead of raising 1403.
    bool write_target = false;
    // Where the statement being generated starts in its frame's statements: the temporaries
    // it makes are released when it is done.
    size_t statement_start = 0;
    // The labels of the enclosing loops, each with its loop's place in loop_exits.
    std::vector<std::pair<std::string, size_t>> loop_labels;
    std::map<uint32_t, uint32_t> label_blocks;   // a label's declaration and the block it starts
    std::map<uint32_t, uint32_t> pending_jumps;  // a GOTO's own block and its label's declaration
    int16_t depth = 0;
    // The debug information tree of a unit compiled in debug-information mode, and the
    // objects each entry owns, in the order they were listed.
    bool debug_mode = false;
    pdt_debug_tree debug;
    struct scope_objects {
        uint32_t entry;
        std::vector<uint32_t> objects;
    };
    std::vector<scope_objects> debug_lists;
};

struct pdt_emission_state {
    psi_engine_context *ectx = nullptr;
    pdt_generation_state *gen = nullptr;
    // An encoder's instruction node: opcode and operands, laid out per the opcode's kinds.
    struct node_operand {
        enum kind_t { address, target, number } kind = number;
        const pdt::code_node *tree = nullptr;   // an address or constant operand
        uint32_t block = 0;
        int64_t n = 0;
    };
    // An instruction slot and its instruction node.
    struct node {
        uint32_t offset = 0;      // the instruction's code offset, once encoded
        uint8_t opcode = 0;
        bool line = false, block = false;
        uint32_t line_number = 0, block_number = 0;
        std::vector<node_operand> ops;
    };
    std::vector<std::vector<node>> frames;   // instruction slots by frame
    uint32_t current = 0;         // the frame being emitted
    // The code nodes, the constant pool shared by the whole unit, the frame slots by item, the
    // 4-byte value type, the cell descriptor, and each frame's entry block.
    // Each kind of node in a pool of its own: a deque keeps its elements in place as it grows.
    struct pools {
        std::deque<pdt::code_node> markers;
        std::deque<pdt::value_type_node> value_types;
        std::deque<pdt::frame_slot_node> frame_slots;
        std::deque<pdt::scaled_index_node> scaled;
        std::deque<pdt::record_descriptor_node> records;
        std::deque<pdt::record_field_node> fields;
        std::deque<pdt::link_node> links;
        std::deque<pdt::address_node> addresses;
        std::deque<pdt::constant_node> constants;
        std::deque<pdt::character_constant_node> characters;
        std::deque<pdt::word_constant_node> words;
        std::deque<pdt::null_constant_node> nulls;
        std::deque<pdt::number_constant_node> numbers;
        std::deque<pdt::parameter_block_node> blocks;
        std::deque<pdt::lowered_type_node> lowered_types;
        std::deque<pdt::lowered_item_node> lowered_items;
        std::deque<pdt::handler_entry_node> handler_entries;
        std::deque<pdt::entry_name_node> entry_names;
        std::deque<pdt::lowered_frame_node> lowered_frames;
        std::deque<pdt::code_node> &of(pdt::code_node *) { return markers; }
        std::deque<pdt::value_type_node> &of(pdt::value_type_node *) { return value_types; }
        std::deque<pdt::frame_slot_node> &of(pdt::frame_slot_node *) { return frame_slots; }
        std::deque<pdt::scaled_index_node> &of(pdt::scaled_index_node *) { return scaled; }
        std::deque<pdt::record_descriptor_node> &of(pdt::record_descriptor_node *) { return records; }
        std::deque<pdt::record_field_node> &of(pdt::record_field_node *) { return fields; }
        std::deque<pdt::link_node> &of(pdt::link_node *) { return links; }
        std::deque<pdt::address_node> &of(pdt::address_node *) { return addresses; }
        std::deque<pdt::constant_node> &of(pdt::constant_node *) { return constants; }
        std::deque<pdt::character_constant_node> &of(pdt::character_constant_node *) { return characters; }
        std::deque<pdt::word_constant_node> &of(pdt::word_constant_node *) { return words; }
        std::deque<pdt::null_constant_node> &of(pdt::null_constant_node *) { return nulls; }
        std::deque<pdt::number_constant_node> &of(pdt::number_constant_node *) { return numbers; }
        std::deque<pdt::parameter_block_node> &of(pdt::parameter_block_node *) { return blocks; }
        std::deque<pdt::lowered_type_node> &of(pdt::lowered_type_node *) { return lowered_types; }
        std::deque<pdt::lowered_item_node> &of(pdt::lowered_item_node *) { return lowered_items; }
        std::deque<pdt::handler_entry_node> &of(pdt::handler_entry_node *) { return handler_entries; }
        std::deque<pdt::entry_name_node> &of(pdt::entry_name_node *) { return entry_names; }
        std::deque<pdt::lowered_frame_node> &of(pdt::lowered_frame_node *) { return lowered_frames; }
    } nodes;
    std::vector<pdt::constant_node *> pool;
    std::unordered_map<const pdt::item *, pdt::frame_slot_node *> slots;
    std::unordered_map<const pdt::item *, pdt::constant_node *> constants;   // by literal item
    std::unordered_map<int64_t, pdt::constant_node *> shared;   // integers by value, nulls by size
    pdt::value_type_node *word_type = nullptr;
    pdt::record_descriptor_node *cell = nullptr;
    // The lowering: the frames lowered so far, the one being lowered, the lowered record types
    // (a record type's position there), the greatest lexical depth.
    std::vector<pdt::lowered_frame_node *> lowered_frames;
    pdt::lowered_frame_node *lowered = nullptr;
    std::vector<pdt::record_descriptor_node *> record_types;
    std::map<const pdt::record_type *, uint32_t> record_positions;
    uint16_t greatest_depth = 0;
    // The lowered external items, and the cursor define links: the lowered row of each cursor of
    // another unit's specification whose context this unit keeps.
    std::vector<pdt::lowered_item_node *> external_items;
    std::vector<std::vector<pdt::frame_slot_node *>> cursor_define_links;
    std::vector<uint32_t> frame_sizes;
    std::vector<uint8_t> descriptor;
    std::vector<uint8_t> code;
    std::map<uint32_t, uint32_t> block_offsets;
    std::vector<std::pair<uint32_t, uint16_t>> lines;
    std::vector<uint32_t> entry_offsets;
    uint16_t scope_count = 1;
};

namespace pdt {

// A construct the generator does not translate: the unit keeps its tree and gets no m-code.
// Thrown and caught inside the generator's driver only.
struct untranslated {
    int32_t reason;
    uint32_t node;
};

// The argument block a frame's calls fill starts behind the saved AP and the built-in call
// vector at FP[4].
enum { ARGUMENT_BASE = 68, FRAME_FIRST_SLOT = 68 };
// The first word of an index table's entry type signature, by which the machine knows one.
enum : uint32_t { PDT_ENTRY_SIGNATURE_MAGIC = 0x6f0ee685u };

// The byte size of a value cell of the type.
uint32_t cell_size(ty type, uint32_t max_length);

// What a signature holds of an index table whose elements are records: the element's size (the
// table word's extra), then the record header (code 250, the field count) and a word per field
// (its type code, its offset in the element behind the element's 8-byte head).
std::vector<uint32_t> record_element_words(const table_type *tt);

} // namespace pdt

// The set-up and loop head of a cursor FOR loop over a query (`scheme` the loop's D_FOR): the
// loop's cursor made and opened, its index record declared, and the head block that fetches a
// row into the record, going on at `exit` when none is left. The cursor and the head block
// are handed out.
void pdt_gen_cursor_loop(pdt_generation_state *gen, uint32_t scheme, pdt::explicit_cursor **cursor, uint32_t *head,
                         uint32_t exit);

// ---- Debug objects (debug_objects.cpp). Outside debug-information mode they make no nodes.
// A data item's HI_OBJ, made on first use; outside debug-information mode the item is only
// marked seen and 0 is answered.
uint32_t pdt_debug_object(pdt_generation_state *gen, pdt::item *it);
// The debug type node of an item's type.
uint32_t pdt_debug_type(pdt_generation_state *gen, const pdt::item *it);
// An HV_VAL of a constraint's value (0 when there is none).
uint32_t pdt_debug_bound(pdt_generation_state *gen, bool present, int64_t value);
// The objects of an item list, positions from 1.
std::vector<uint32_t> pdt_debug_object_list(pdt_generation_state *gen, const std::vector<pdt::item *> &items);
// The object-list records of the entries.
pdt_generation_state::scope_objects *pdt_scope_object_list(pdt_generation_state *gen, uint32_t entry);
pdt_generation_state::scope_objects *pdt_new_scope_object_list(pdt_generation_state *gen, uint32_t entry);
uint32_t pdt_add_scope_object(pdt_generation_state *gen, uint32_t entry, uint32_t object);
// A declared item's object, listed in its frame's entry: null without an entry or outside
// debug-information mode.
uint32_t pdtdobl(pdt_generation_state *gen, pdt::item *it);
// A cursor's object under the name given, its type holding the statement's text.
uint32_t pdtdobc(pdt_generation_state *gen, pdt::item *cursor, const char *name);
// The parameters of a subprogram's frame (and a function's result) as its entry's HS_HDIN.
void pdtdoba(pdt_generation_state *gen, const std::vector<pdt::item *> &parameters, pdt::frame &subprogram);
// The whole tree of an encoded unit: the root, an entry per frame over its code range, the
// objects of its items; the stored bytes, empty outside debug-information mode.
std::vector<uint8_t> pdt_debug_unit(pdt_emission_state *emit);

// ---- Operand trees (operands.cpp), on the emission state.
extern "C" {
// Whether the item may be used as class `cls`; pdt_check_type_op gives the item, or ends in 74900.
bool pdt_type_op_allowed(psi_engine_context *ectx, const pdt::item *it, uint32_t cls);
const pdt::item *pdt_check_type_op(psi_engine_context *ectx, const pdt::item *it, uint32_t cls);
// Whether a code node carries attribute `attribute` (0 to 107) by its kind's row of the
// descriptor nodes' permission table; pdt_check_type_op2 gives the node, or ends in 75900.
bool pdt_type_op_allowed2(psi_engine_context *ectx, const pdt::code_node *node, uint32_t attribute);
const pdt::code_node *pdt_check_type_op2(psi_engine_context *ectx, const pdt::code_node *node, uint32_t attribute);
}
// A new code node, kept by the state.
template <class T, class... A> T *pdt_new_node(pdt_emission_state *e, A... args)
{
    auto &pool = e->nodes.of(static_cast<T *>(nullptr));
    pool.emplace_back(args...);
    return &pool.back();
}
// The node, when it is null or of the kind expected; else internal error 75901.
inline const pdt::code_node *pdt_code_check(pdt_emission_state *e, const pdt::code_node *node, uint16_t kind)
{
    return static_cast<const pdt::code_node *>(pdt_item_check(e->ectx, const_cast<pdt::code_node *>(node), kind));
}
// The value of an item: a value item's address, a literal's (or descriptor entry's) constant.
pdt::code_node *pdt_value_operand(pdt_emission_state *e, const pdt::item *it);
// The address of a value item: with flag 1 its slot itself, with 0 its value (through the slot
// of an item that holds its cell's address); a tail takes the place of the end marker.
pdt::address_node *pdt_address_operand(pdt_emission_state *e, const pdt::item *it, int flag);
pdt::address_node *pdt_address_operand_ex(pdt_emission_state *e, const pdt::item *it, int flag, pdt::code_node *tail);
// A cursor variable's cursor record: the address held in its cell's word.
pdt::address_node *pdt_handle_operand(pdt_emission_state *e, const pdt::item *it);
// Appends a field's displacement to an address, ahead of its end marker.
void pdt_add_field_link(pdt_emission_state *e, pdt::address_node *a, pdt::record_field_node *field);
pdt::constant_node *pdt_constant_operand(pdt_emission_state *e, const pdt::item *literal);
pdt::constant_node *pdt_param_block_constant(pdt_emission_state *e, const std::vector<const pdt::item *> *first,
                                             const std::vector<const pdt::item *> *second);
pdt::constant_node *pdt_entry_block_constant(pdt_emission_state *e, const std::vector<const pdt::item *> &list,
                                             uint16_t value);
// Frame slots of the items, in order (an item keeps one slot node).
std::vector<pdt::frame_slot_node *> pdt_frame_slots(pdt_emission_state *e, const std::vector<const pdt::item *> &items);
// The operand's bytes as the machine reads them: the mode, the displacement of each level
// (levels parted by 3), then 1 for a final indirection or 0.
void pdt_operand_bytes(pdt_emission_state *e, const pdt::code_node *operand, std::vector<uint8_t> &bytes);

// ---- Statement emission (emission.cpp): the instruction slots of the frame being emitted.
// A new slot, its instruction node to be filled in; slot order is instruction order.
pdt_emission_state::node &pdt_new_slot(pdt_emission_state *e);
void pdt_emit_goto(pdt_emission_state *e, uint32_t block);
void pdt_emit_return(pdt_emission_state *e);
// RASIX of an error number when there is one, else RASRX without an exception, else RASUX.
void pdt_emit_raise(pdt_emission_state *e, uint16_t exception, uint16_t unit, int64_t error);

// ---- Lowering of frames, items and types (lowering.cpp).
// Lowers frame `f`: its entry descriptor (named unless the unit is STANDARD), its slots, its
// statements, its handler table; appended to the lowered frames.
void pdt_lower_subprogram(pdt_emission_state *e, pdt::frame &f);
// One slot entry per item, in order, each with the item lowered.
std::vector<pdt::frame_slot_node *> pdt_lower_item_list(pdt_emission_state *e, const std::vector<const pdt::item *> &items);
// A record type's fields as slot entries, in field order.
std::vector<pdt::frame_slot_node *> pdt_lower_record_fields(pdt_emission_state *e, const pdt::record_type &type);
pdt::lowered_item_node *pdt_lower_item(pdt_emission_state *e, const pdt::item *it, bool external);
// Lowers the unit's external item list: each cursor's context checked against the descriptor
// its query was written to and its row kept as a cursor define link, then its pointer and
// record; the other items lowered as they are.
void pdt_lower_frame_items(pdt_emission_state *e, const std::vector<pdt::item *> &items);
// An item's lowered type; a record element's type registers its record once.
pdt::lowered_type_node *pdt_lower_type(pdt_emission_state *e, pdt::ty type, int32_t first, int32_t second,
                                       const pdt::table_type *table, bool cursor_record);
// A lowered type's code in a signature word: 1 VARCHAR2, 96 CHAR, 2 NUMBER, 3 an integer, 12
// DATE, 251 an index table, 102 a cursor variable.
uint32_t pdt_signature_code(const pdt::lowered_type_node *type);
// The emitters of a condition's tests and compares: each takes its slots, the test or the
// compare and its conditional branch.
void pdt_emit_test(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_compare(pdt_emission_state *e, const pdt::statement &s);
// Unary and binary operations: the destination (the last operand) addressed as the
// instruction's table says, its slot where the instruction stores a text's address.
void pdt_emit_unary(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_binary(pdt_emission_state *e, const pdt::statement &s);
// The emitters of the cursor statements, the index tables' creation, dropping and element
// access, and the instantiation of packages, each taking the instructions of its kind.
void pdt_emit_bind(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_define(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_execute(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_fetch(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_prefetch(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_close(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_drop_table(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_cursor_inst(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_create_table(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_instantiate(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_row_read(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_row_write(pdt_emission_state *e, const pdt::statement &s);
// Item kind 20, storage set up for a value (GRWM, or GRWC for a text) into the target's slot;
// its list form over a record's values, one after another.
void pdt_emit_alloc(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_alloc_list(pdt_emission_state *e, const pdt::statement &s);
// MOVA of a register's value into a value item's slot; RLSM of a register back to the
// address a value item's slot holds.
void pdt_emit_move_addr(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_release(pdt_emission_state *e, const pdt::statement &s);
// ---- Assignment emission (assignment.cpp): each assignment item becomes its move, chosen by
// the target's type, behind the guards its constraints ask for.
void pdt_emit_assign(pdt_emission_state *e, const pdt::statement &s);
// With a length item for a text's move, else the target's maximum, else the default length.
void pdt_emit_assign_ex(pdt_emission_state *e, const pdt::statement &s, const pdt::item *length,
                        const pdt::item *default_length);
void pdt_emit_assign_record(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_assign_fields(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_assign_cursor(pdt_emission_state *e, const pdt::statement &s);
// A host variable written (the bind area set, then stored) and read (fetched, then taken).
void pdt_emit_store_host(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_host_set(pdt_emission_state *e, pdt::ty type, const pdt::operand &value, const pdt::item *host);
void pdt_emit_load_host(pdt_emission_state *e, const pdt::statement &s);
// A host array: an element written at its key (SBAX), the whole array read into a table (GETFX).
void pdt_emit_store_host_elem(pdt_emission_state *e, const pdt::statement &s);
void pdt_emit_load_host_table(pdt_emission_state *e, const pdt::statement &s);
// Whether a text value is one kept until the run ends (a variable, parameter or result without
// a maximum holds the address of its own copy), so that a target without a maximum may share it.
inline bool pdt_text_kept(const pdt::item *value)
{
    return value->type == pdt::ty::character && value->indirect && value->max_length == 0 && !value->temporary &&
           value->where != pdt::home::constant;
}
// An instruction of an emitter, its operands built as the opcode's kinds ask.
void pdt_emit_instruction(pdt_emission_state *e, const pdt::statement &s);
// The release of the temporaries the statement that started at `statement_start` made on the
// temporary stack: a mark of TP before its first instruction and TP cut back to it after its
// last, unless one of its values stays there when it is done.
void pdt_gen_release_temps(pdt_generation_state *g);
// ---- Built-in operators (generation.cpp). The expected types of a built-in's operands (as
// predefined-type indexes, 0 for none); its unary item on `x` (none for a code that takes no
// operand) into `r`; its binary item (`r` made when null); a call of it, its result.
void pdt_builtin_operand_types(pdt_generation_state *g, uint16_t code, uint16_t *first, uint16_t *second);
void pdt_gen_unary(pdt_generation_state *g, uint16_t code, pdt::item *r, pdt::item *x);
pdt::item *pdt_gen_binary(pdt_generation_state *g, uint16_t code, pdt::item *r, pdt::item *a, pdt::item *b);
pdt::item *pdt_gen_builtin(pdt_generation_state *g, uint32_t call, uint16_t code, pdt::item *r);
// A value converted by a conversion code into a new temporary of the type wanted; a value as
// the target's type, converted only when it is of another.
pdt::item *pdt_gen_conversion_temp(pdt_generation_state *g, pdt::item *value, pdt::ty want, uint16_t code);
pdt::item *pdt_convert_fetched(pdt_generation_state *g, pdt::item *target, pdt::item *value);
// An object another unit's package specification declares, by its definition: the item made
// for it in this unit (once), or null when it is none; the one already made, or null.
pdt::item *pdt_external_item(pdt_generation_state *g, uint32_t defn);
pdt::item *pdt_find_external_item(pdt_generation_state *g, uint32_t defn);
// The drops of values that may hold index tables: each table dropped (DRPX), a record's
// fields each; the list's values from its last to its first, leaving it empty.
void pdt_gen_drop_value(pdt_generation_state *g, pdt::item *v);
void pdt_gen_drop_record(pdt_generation_state *g, const pdt::record_value *r);
void pdt_gen_drop_temps(pdt_generation_state *g, std::vector<pdt::item *> &list);
// The constructs a jump from `start` leaves, up to and not including `stop`: the cursors of the
// cursor FOR loops it leaves closed, the exception cleared when it leaves every handler.
extern "C" void pdt_gen_leave_scopes(pdt_generation_state *g, uint32_t stop, uint32_t start);
// A condition's outcome as a BOOLEAN: 1 at `yes`, 0 at `no`, null at `null`, all going on at `join`.
void pdt_gen_bool_value(pdt_generation_state *g, pdt::item *r, uint32_t yes, uint32_t no, uint32_t null, uint32_t join);
// A new assignment item of `value` into `target` (not appended), with the literals of the
// target's type its move names; `copy` 1 for a field-wise copy. A record's assignment holds
// one per field.
pdt::statement pdt_new_assign(pdt_generation_state *g, pdt::item *target, pdt::item *value, uint32_t copy = 0);
pdt::statement pdt_new_assign(pdt_generation_state *g, const pdt::record_value *target,
                              const std::vector<pdt::item *> &values);
// An item's value-type node, and its value descriptor (the node and the item's number).
pdt::lowered_type_node *pdt_type_node(pdt_emission_state *e, const pdt::item *it);
pdt::lowered_item_node *pdt_value_descriptor(pdt_emission_state *e, const pdt::item *it, int flag);
// The type code a bind or a define hands the database call interface: 1 a text, 2 a number,
// 12 a date, 3 an integer.
uint32_t pdt_external_type_code(const pdt::lowered_type_node *type);
