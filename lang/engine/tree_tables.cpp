// Description tables of the DIANA tree: which attributes each node kind carries, in storage
// order, the slot through which callers address each attribute id, and the value type of each
// id. The compiler writes trees by these tables and the readers read them by the same ones.
#include "engine_internal.h"

#include <array>
#include <initializer_list>

namespace {

constexpr int kKinds = PTA_KINDS;
constexpr int kSlotKinds = PTA_SLOT_KINDS;
constexpr int kSlots = PTA_SLOTS;

struct Attribute {
    int id;
    int type;  // 1 list, 2 node, 3 text, 4 number, 5 32-bit number, 6 32-bit value, 7 handle
    int slot;
};

struct Row {
    int kind;
    std::initializer_list<int> ids;
};

// Ids 1-78 are structural, 120-124 lexical, 150-195 semantic, 250-255 code generation; an id
// not listed belongs to no kind.
constexpr Attribute kAttributes[] = {
    {1, 2, 0}, {2, 2, 0}, {3, 2, 1}, {4, 2, 0}, {5, 2, 0}, {6, 2, 0},
    {7, 2, 1}, {8, 2, 1}, {9, 2, 0}, {10, 2, 0}, {12, 2, 0}, {13, 2, 1},
    {14, 2, 1}, {15, 2, 0}, {16, 2, 0}, {17, 2, 0}, {18, 2, 0}, {19, 2, 0},
    {20, 2, 0}, {21, 2, 5}, {22, 2, 1}, {23, 2, 2}, {25, 2, 0}, {26, 2, 4},
    {30, 2, 2}, {31, 2, 4}, {32, 2, 2}, {33, 2, 0}, {34, 2, 0}, {35, 2, 0},
    {36, 2, 8}, {37, 2, 2}, {38, 2, 2}, {39, 2, 0}, {40, 2, 0}, {41, 2, 0},
    {42, 2, 1}, {43, 2, 2}, {44, 2, 0}, {48, 2, 1}, {49, 2, 2}, {52, 2, 0},
    {53, 2, 0}, {55, 2, 1}, {56, 2, 1}, {57, 2, 1}, {59, 2, 0}, {60, 1, 4},
    {65, 4, 1}, {68, 2, 0}, {69, 2, 1}, {70, 2, 3}, {71, 2, 2}, {72, 2, 0},
    {73, 2, 4}, {74, 2, 1}, {75, 2, 0}, {76, 2, 1}, {77, 2, 0}, {78, 2, 0},
    {120, 4, 3}, {121, 3, 0}, {123, 3, 11}, {124, 3, 0}, {151, 5, 0}, {152, 2, 0},
    {153, 2, 4}, {155, 2, 3}, {156, 2, 0}, {157, 2, 5}, {160, 2, 2}, {161, 2, 3},
    {162, 2, 0}, {163, 2, 7}, {164, 2, 9}, {166, 2, 1}, {167, 5, 1}, {168, 2, 1},
    {169, 2, 1}, {170, 2, 4}, {171, 4, 0}, {172, 2, 2}, {173, 4, 0}, {174, 4, 1},
    {175, 2, 5}, {176, 2, 4}, {177, 2, 1}, {179, 2, 5}, {180, 2, 1}, {181, 2, 3},
    {182, 4, 3}, {183, 2, 0}, {184, 1, 0}, {185, 2, 7}, {186, 1, 6}, {187, 2, 8},
    {188, 4, 1}, {189, 1, 5}, {190, 4, 2}, {191, 1, 4}, {192, 4, 1}, {193, 2, 7},
    {194, 1, 3}, {195, 2, 3}, {250, 6, 10}, {251, 1, 6}, {252, 7, 0}, {253, 4, 2},
    {254, 4, 0}, {255, 6, 0},
};

constexpr Row kRows[] = {
    {5, {60, 163, 157, 168}},  // D_AGGREGATE
    {9, {6, 49, 195, 250}},  // D_ALTERNATIVE
    {10, {60, 193, 195}},  // DS_ALTERNATIVE
    {12, {123}},  // DI_ARGUMENT
    {13, {18, 8, 175, 172}},  // D_ARRAY
    {14, {36, 21, 250}},  // D_ASSIGN
    {15, {14, 1}},  // D_ASSOC
    {16, {123}},  // DI_ATTR
    {17, {36, 31, 163, 182, 186}},  // D_ATTRIBUTE
    {18, {36, 21, 163, 182}},  // D_ATTRIBUTE_CALL
    {19, {22, 4, 23, 163, 182, 186}},  // D_BINARY
    {20, {33, 49, 3, 250, 189, 251, 193, 195, 187}},  // D_BLOCK
    {22, {21, 3, 250}},  // D_CASE
    {23, {60}},  // DS_CHOICE
    {25, {123, 170, 166, 156}},  // DI_COMP
    {26, {36, 21, 44}},  // D_COMP_CLAUSE
    {27, {60}},  // DS_COMP_CLAUSE
    {28, {10, 57, 43, 185, 189, 191, 194}},  // D_COMP_UNIT
    {29, {60}},  // DS_COMPILATION
    {30, {26, 49, 195}},  // D_COND_CLAUSE
    {32, {123, 170, 151, 169, 250, 187, 164}},  // DI_CONST
    {33, {32, 56, 39}},  // D_CONSTANT
    {34, {36, 9, 65, 181, 153, 157, 190}},  // D_CONSTRAINED
    {35, {60}},  // DS_CONTEXT
    {36, {36, 21, 163, 182}},  // D_CONVERSION
    {37, {60}},  // DS_DECL
    {39, {123, 176, 155, 167, 179, 164, 250, 251, 253, 255, 185}},  // D_DEF_OP
    {40, {32, 36}},  // D_DEFERRED_CONSTANT
    {44, {123, 170, 166, 164, 156}},  // DI_DSCRMT
    {47, {60}},  // DS_DSCRT_RANGE
    {48, {19, 42}},  // D_ENTRY
    {49, {36, 41, 168}},  // D_ENTRY_CALL
    {51, {123, 170, 173, 174}},  // DI_ENUM
    {52, {60, 175}},  // DS_ENUM_LITERAL
    {53, {32, 20}},  // D_EXCEPTION
    {54, {123, 162, 250, 169, 187, 193}},  // DI_EXCEPTION
    {55, {38, 26, 177, 250, 193}},  // D_EXIT
    {56, {60}},  // DS_EXP
    {59, {31, 17}},  // D_FOR
    {64, {42, 38, 171}},  // D_FUNCTION
    {65, {36, 41, 163, 182, 168, 186}},  // D_FUNCTION_CALL
    {66, {123, 176, 155, 167, 179, 164, 250, 251, 253, 255, 185, 187}},  // DI_FUNCTION
    {71, {36, 250, 193, 195, 251}},  // D_GOTO
    {72, {60}},  // DS_ID
    {73, {60, 250}},  // D_IF
    {74, {32, 36, 26}},  // D_IN
    {75, {123, 170, 166, 164, 250, 187, 151}},  // DI_IN
    {77, {32, 36, 26}},  // D_IN_OUT
    {78, {123, 170, 164, 250, 187, 151}},  // DI_IN_OUT
    {79, {36}},  // D_INDEX
    {80, {36, 25, 163, 186}},  // D_INDEXED
    {81, {60}},  // DS_INNER_RECORD
    {83, {44, 175, 180, 153}},  // D_INTEGER
    {84, {60}},  // DS_ITEM
    {85, {123, 170, 250, 187}},  // DI_ITERATION
    {86, {123, 177, 251, 254, 193, 195}},  // DI_LABEL
    {87, {32, 48}},  // D_LABELED
    {88, {34, 49, 250, 251, 193, 195}},  // D_LOOP
    {89, {161}},  // D_L_PRIVATE
    {90, {123, 180}},  // DI_L_PRIVATE_TYPE
    {91, {21, 35, 55}},  // D_MEMBERSHIP
    {92, {60}},  // DS_NAME
    {93, {6, 21}},  // D_NAMED
    {94, {31, 48}},  // D_NAMED_STM
    {95, {123, 177}},  // DI_NAMED_STM
    {98, {186}},  // D_NULL_ACCESS
    {101, {32, 21}},  // D_NUMBER
    {102, {123, 170, 166}},  // DI_NUMBER
    {103, {121, 163, 182, 186}},  // D_NUMERIC_LITERAL
    {106, {32, 36, 26}},  // D_OUT
    {107, {123, 170, 164, 250, 187, 151}},  // DI_OUT
    {108, {31, 5}},  // D_PACKAGE_BODY
    {109, {31, 40}},  // D_PACKAGE_DECL
    {110, {123, 176, 155, 151, 179, 164, 185, 253}},  // DI_PACKAGE
    {111, {12, 13}},  // D_PACKAGE_SPEC
    {112, {60}},  // DS_PARAM_ASSOC
    {113, {21, 163, 182, 186}},  // D_PARENTHESIZED
    {114, {31, 41}},  // D_PRAGMA
    {115, {60, 123}},  // DI_PRAGMA
    {116, {60}},  // DS_PRAGMA
    {117, {161}},  // D_PRIVATE
    {118, {123, 180}},  // DI_PRIVATE_TYPE
    {119, {123, 176, 155, 167, 179, 164, 250, 251, 253, 255, 185, 187}},  // DI_PROC
    {120, {42, 171}},  // D_PROCEDURE
    {121, {36, 41, 168, 250}},  // D_PROCEDURE_CALL
    {122, {36, 21, 163, 182}},  // D_QUALIFIED
    {123, {38, 250}},  // D_RAISE
    {124, {22, 23, 153}},  // D_RANGE
    {125, {60, 175, 161, 172, 183, 185, 188}},  // D_RECORD
    {126, {36, 2, 7}},  // D_RECORD_CLAUSE
    {127, {36}},  // D_RENAMES
    {128, {26, 250, 193}},  // D_RETURN
    {129, {31, 17}},  // D_REVERSE
    {133, {36, 15, 163, 186}},  // D_SELECTED
    {135, {36, 17, 163, 157}},  // D_SLICE
    {136, {60}},  // DS_STM
    {137, {123, 163, 157, 182, 186}},  // D_STRING
    {139, {14, 30, 5}},  // D_SUBPROGRAM_BODY
    {140, {14, 30, 52}},  // D_SUBPROGRAM_DECL
    {141, {31, 8}},  // D_SUBTYPE
    {142, {123, 180}},  // DI_SUBTYPE
    {143, {36, 53}},  // D_SUBUNIT
    {150, {31, 16, 56}},  // D_TYPE
    {151, {123, 180, 164}},  // DI_TYPE
    {155, {60}},  // DS_USE
    {156, {123, 160}},  // DI_USED_BLTN
    {157, {123, 160, 184}},  // D_USED_BLTN_OP
    {158, {123, 160, 163, 182}},  // D_USED_CHAR
    {159, {123, 160, 184, 186, 120}},  // DI_USED_NAME
    {160, {123, 152}},  // DI_USED_160
    {161, {123, 160, 163, 182}},  // DI_USED_OBJECT
    {162, {123, 160, 184}},  // D_USED_OP
    {163, {32, 56, 39}},  // D_VAR
    {164, {123, 170, 151, 169, 250, 187, 120}},  // DI_VAR
    {167, {21}},  // D_WHILE
    {168, {60}},  // DS_WITH
    {169, {42, 38, 171}},  // D_CURSOR
    {170, {123, 176, 155, 167, 179, 164, 250, 251, 253, 255, 185, 187}},  // DI_CURSOR
    {171, {14, 30}},  // D_CURSOR_DECL
    {172, {14, 30, 5}},  // D_CURSOR_BODY
    {173, {21, 68, 69, 170, 37}},  // Q_SELECT_STM
    {174, {60, 185, 188}},  // Q_TABLE_TYPE
    {175, {38, 48, 250, 252}},  // Q_SQL_STM
    {176, {70, 71, 72, 73, 74, 193}},  // Q_TABLE_EXP
    {177, {44}},  // D_CHAR_TYPE
    {178, {60}},  // DS_CALL_ARGS
    {179, {60, 36, 76, 21, 77, 23}},  // Q_CREATE_TABLE
    {180, {36, 59}},  // D_APPLY
    {181, {60}},  // DS_APPLY
    {182, {44}},  // D_NUMBER_TYPE
    {183, {123, 176, 155, 167, 179, 164, 185, 250, 251, 253, 255, 187}},  // DI_FORM
    {184, {31, 30, 75}},  // D_FORM_DECL
    {185, {12, 13}},  // D_FORM_SPEC
    {186, {31, 30, 5}},  // D_FORM_BODY
    {187, {36, 41, 168, 250}},  // D_FORM_CALL
    {188, {42, 171}},  // D_FORM
    {189, {36, 41, 168}},  // Q_OPEN
    {190, {36, 31}},  // Q_FETCH
    {191, {36}},  // Q_CLOSE
    {192, {36}},  // D_KIND_192
    {193, {31, 40}},  // D_PACKAGE_193
    {194, {31, 40}},  // D_PACKAGE_194
    {195, {123, 176, 155, 151, 179, 164, 185}},  // DI_SCHEMA
    {196, {123, 176, 155, 151, 179, 164, 185, 250}},  // DI_DATABASE
    {197, {21}},  // Q_SUBQUERY
    {198, {22, 120, 23}},  // Q_SET_OP
    {199, {120, 25, 21}},  // Q_QUERY_SPEC
    {200, {36, 120, 26, 186}},  // Q_SET_FUNCTION
    {202, {123}},  // DI_KIND_202
    {203, {36, 26}},  // Q_DELETE
    {204, {36}},  // Q_CURRENT_OF
    {205, {36, 37, 21}},  // Q_INSERT
    {206, {36, 38}},  // Q_TABLE_REF
    {207, {120, 21}},  // Q_ORDER_ITEM
    {208, {36, 78, 26}},  // Q_UPDATE
    {209, {60}},  // QS_SET_CLAUSE
    {210, {36, 21}},  // Q_SET_CLAUSE
    {211, {36, 41, 163, 182, 168, 186}},  // D_CURSOR_CALL
    {212, {36, 41, 163, 182, 168, 186}},  // D_CONVERSION_CALL
    {213, {33, 49, 3, 250, 189, 251, 193, 195, 187}},  // D_UNIT_BLOCK
    {214, {36}},  // Q_DROP_TABLE
    {215, {22, 23}},  // Q_CONNECT_BY
    {216, {36, 31}},  // Q_LINK
    {217, {123, 124, 163, 182, 192, 186, 250, 160}},  // Q_BIND
    {218, {120}},  // Q_COMMIT
    {219, {31}},  // Q_ROLLBACK
    {220, {31}},  // Q_SAVEPOINT
    {222, {123, 36, 38}},  // D_PARM_FUNCTION
    {223, {123, 124, 163, 182, 192, 186, 250}},  // D_BIND_VAR
    {224, {123, 164}},  // DI_KIND_224
    {225, {60, 120}},  // Q_LOCK_TABLE
    {226, {60}},  // Q_FOR_UPDATE
};

constexpr size_t id_count()
{
    size_t n = 1;
    for (const Row &r : kRows)
        n += r.ids.size();
    return n;
}

// Made by the compiler from the lists above, so that no lookup waits for a first-use guard.
struct Tables {
    std::array<uint8_t, 256> type_of{};
    std::array<uint16_t, kKinds> first{};
    std::array<uint16_t, id_count()> ids{};
    pta_kind_rows rows{};

    constexpr Tables()
    {
        for (uint8_t &slot : rows.slot_of)
            slot = 0xFF;
        for (const Attribute &a : kAttributes) {
            rows.slot_of[a.id] = static_cast<uint8_t>(a.slot);
            type_of[a.id] = static_cast<uint8_t>(a.type);
        }
        // Entry 0 of the id list belongs to no kind, so a kind's first index is never 0.
        size_t next = 1;
        for (int k = 0; k < kKinds; ++k) {
            first[k] = static_cast<uint16_t>(next);
            for (const Row &r : kRows) {
                if (r.kind != k)
                    continue;
                rows.count[k] = static_cast<uint8_t>(r.ids.size());
                uint8_t position = 0;
                for (int id : r.ids) {
                    ids[next++] = static_cast<uint16_t>(id);
                    ++position;
                    if (k < kSlotKinds && rows.slot_of[id] < kSlots)
                        rows.slots[k][rows.slot_of[id]] = {position, type_of[id], static_cast<uint8_t>(id)};
                }
            }
        }
    }
};

constexpr Tables kTables;

}  // namespace

constinit const pta_kind_rows pta_rows = kTables.rows;

int32_t ptadao(int32_t kind) { return kind >= 0 && kind < kKinds ? kTables.first[kind] : 0; }
int32_t ptacnt(int32_t kind) { return pta_count(kind); }
int32_t ptatya(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < kTables.ids.size() ? kTables.ids[index] : 0;
}
int32_t ptaa2b(int32_t attribute) { return pta_slot_of(attribute); }
int32_t ptabin(int32_t kind, int32_t slot) { return pta_slot(kind, slot).position; }
int32_t ptatyp(int32_t attribute) { return attribute >= 0 && attribute < 256 ? kTables.type_of[attribute] : 0; }
