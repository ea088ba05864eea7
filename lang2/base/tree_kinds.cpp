// The tree's node kinds and attributes and which attributes each kind has: the one tree
// description that the accessors take. Numbers are stored in unit parts, so the order of
// both lists is fixed; new attributes of a kind go at the end of its list.
#include "tree_internal.h"

namespace {

const char *const kind_names[PL_KIND_COUNT + 1] = {
    "",
    "D_ABORT", "D_ACCEPT", "D_ACCESS", "D_ADDRES", "D_AGGREG", "D_ALIGNM", "D_ALL", "D_ALLOCA", "D_ALTERN",
    "D_AND_TH", "D_APPLY", "D_ARRAY", "D_ASSIGN", "D_ASSOC", "D_ATTRIB", "D_BINARY", "D_BLOCK", "D_C_ATTR",
    "D_CASE", "D_CODE", "D_COMP_U", "D_COND_C", "D_CONSTA", "D_CONSTR", "D_CONVER", "D_DECL", "D_DEF_OP",
    "D_DELTA", "D_DERIVE", "D_ERROR", "D_EXCEPT", "D_EXIT", "D_F_BODY", "D_F_CALL", "D_F_DECL", "D_F_DSCR",
    "D_F_FIXE", "D_F_FLOA", "D_F_INTE", "D_F_SPEC", "D_FIXED", "D_FLOAT", "D_FOR", "D_FORMAL", "D_FUNCID",
    "D_FUNCTI", "D_GEN_AS", "D_GEN_ID", "D_GEN_PA", "D_GENERI", "D_GOTO", "D_ID", "D_ID_S", "D_IF", "D_IN",
    "D_IN_ID", "D_IN_OP", "D_IN_OUT", "D_INDEX", "D_INDEXE", "D_INNER_", "D_INOUID", "D_INSTAN", "D_INTEGE",
    "D_ITEM_S", "D_ITERID", "D_L_PRID", "D_L_PRIV", "D_LABEL_", "D_LABELE", "D_LOOP", "D_LOOPID", "D_MEMBER",
    "D_NAME_S", "D_NAMED_", "D_NO_DEF", "D_NOT_IN", "D_NULL_A", "D_NULL_C", "D_NULL_S", "D_NUMBER",
    "D_NUMERI", "D_OR_ELS", "D_OTHERS", "D_OUT", "D_P_BODY", "D_P_CALL", "D_P_DECL", "D_P_SPEC", "D_PARENT",
    "D_PARM_C", "D_PARM_F", "D_PRAGMA", "D_PRIVAT", "D_QUALIF", "D_R_REP", "D_RAISE", "D_RANGE", "D_RECORD",
    "D_REN_EX", "D_RENAME", "D_RETURN", "D_REVERS", "D_S_BODY", "D_S_CALL", "D_S_DECL", "D_S_ED", "D_SEL_CL",
    "D_SELECT", "D_SIMPLE", "D_SLICE", "D_STM_S", "D_STRING", "D_STUB", "D_SUBPRG", "D_SUBTID", "D_SUBTYP",
    "D_SUBUNI", "D_T_SPEC", "D_TASK_B", "D_TASK_D", "D_TASK_S", "D_TERMIN", "D_TYPE", "D_TYPEID", "D_U_FIXE",
    "D_U_INTE", "D_U_REAL", "D_USE", "D_USED_B", "D_USED_C", "D_USED_N", "D_USED_O", "D_USED_P", "D_VAR",
    "D_VAR_ID", "D_VAR_PT", "D_VAR_S", "D_VARIAN", "D_VOID", "D_WHILE", "D_WITH", "DI_ARGUM", "DI_ATTR_",
    "DI_COMP_", "DI_CONST", "DI_DSCRM", "DI_ENUM", "DI_EXCEP", "DI_FORM", "DI_FUNCT", "DI_IN", "DI_IN_OU",
    "DI_ITERA", "DI_LABEL", "DI_NUMBE", "DI_OUT", "DI_PACKA", "DI_PRAGM", "DI_PROC", "DI_SUBTY", "DI_TYPE",
    "DI_U_ALY", "DI_U_BLT", "DI_U_NAM", "DI_U_OBJ", "DI_USER", "DI_VAR", "DS_ALTER", "DS_APPLY", "DS_CHOIC",
    "DS_D_RAN", "DS_DECL", "DS_ENUM_", "DS_EXP", "DS_FORUP", "DS_ID", "DS_ITEM", "DS_NAME", "DS_P_ASS",
    "DS_PARAM", "DS_PRAGM", "DS_STM", "DS_UPDNW", "DS_USE", "Q_ALIAS_", "Q_AT_STM", "Q_BINARY", "Q_BIND",
    "Q_C_BODY", "Q_C_CALL", "Q_C_DECL", "Q_CHAR", "Q_CLOSE_", "Q_COMMIT", "Q_COMMNT", "Q_CONNEC", "Q_CREATE",
    "Q_CURREN", "Q_CURSOR", "Q_DATABA", "Q_DATE", "Q_DB_COM", "Q_DECIMA", "Q_DELETE", "Q_DROP_S", "Q_EXP",
    "Q_EXPR_S", "Q_F_CALL", "Q_FETCH_", "Q_FLOAT", "Q_FRCTRN", "Q_GENSQL", "Q_INSERT", "Q_LEVEL", "Q_LINK",
    "Q_LOCK_T", "Q_LONG_V", "Q_NUMBER", "Q_OPEN_S", "Q_ORDER_", "Q_RLLBCK", "Q_ROLLBA", "Q_ROWNUM",
    "Q_S_TYPE", "Q_SAVEPO", "Q_SCHEMA", "Q_SELECT", "Q_SEQUE", "Q_SET_CL", "Q_SMALLI", "Q_SQL_ST", "Q_STATEM",
    "Q_SUBQUE", "Q_SYNON", "Q_TABLE", "Q_TBL_EX", "Q_UPDATE", "Q_VAR", "Q_VARCHA", "Q_VIEW", "Q_WHERE_",
    "QI_BIND_", "QI_CURSO", "QI_DATAB", "QI_SCHEM", "QI_TABLE", "QS_AGGR", "QS_SET_C", "D_F_", "D_P_",
};

const char *const attribute_names[PL_ATTRIBUTE_COUNT + 1] = {
    "",
    "AS_ALTER", "AS_CHOIC", "AS_DECL1", "AS_DECL2", "AS_DSCRT", "AS_EXP", "AS_FROM", "AS_GROUP", "AS_ID",
    "AS_INTO_", "AS_ITEM", "AS_LIST", "AS_NAME", "AS_ORDER", "AS_PRAGM", "AS_P_ASS", "AS_SET_C", "AS_STM",
    "A_ACTUAL", "A_BINARY", "A_BLOCK_", "A_CONNEC", "A_CONSTD", "A_CONSTT", "A_D_", "A_D_CHAR", "A_D_R_",
    "A_EXP", "A_EXP1", "A_EXP2", "A_EXP_VO", "A_FORM_D", "A_HAVING", "A_HEADER", "A_ID", "A_ITERAT",
    "A_MEMBER", "A_NAME", "A_NAME_V", "A_NOT_NU", "A_OBJECT", "A_PACKAG", "A_P_IFC", "A_RANGE", "A_STM",
    "A_SUBPRO", "A_SUBUNI", "A_TRANS", "A_TYPE_R", "A_TYPE_S", "A_UNIT_B", "A_UP", "A_WHERE", "C_ENTRY_",
    "C_FIXUP", "C_FRAME_", "C_LABEL", "C_OFFSET", "L_DEFAUL", "L_NUMREP", "L_Q_HINT", "L_SYMREP", "S_ADDRES",
    "S_BASE_T", "S_BLOCK", "S_BODY", "S_CONSTR", "S_DEFN", "S_EXP_TY", "S_FIRST", "S_FRAME", "S_INIT_E",
    "S_INTERF", "S_IN_OUT", "S_LAYER", "S_LOCATI", "S_NORMARGLIST", "S_NOT_NU", "S_OBJ_DE", "S_OBJ_TY",
    "S_OPERAT", "S_PACKIN", "S_POS", "S_REP", "S_SCOPE", "S_SPEC", "S_STM", "S_STUB", "S_T_SPEC", "S_T_STRU",
    "S_VALUE", "AS_P_",
};

// Per kind, its attributes in slot order, ended by 0.
constexpr uint8_t kind_attributes[] = {
    52, 0, // D_ABORT
    52, 0, // D_ACCEPT
    52, 64, 67, 78, 0, // D_ACCESS
    52, 0, // D_ADDRES
    12, 28, 49, 52, 69, 0, // D_AGGREG
    52, 0, // D_ALIGNM
    52, 0, // D_ALL
    52, 69, 0, // D_ALLOCA
    2, 18, 52, 0, // D_ALTERN
    20, 52, 69, 0, // D_AND_TH
    19, 52, 69, 38, 16, 0, // D_APPLY
    23, 38, 52, 64, 67, 78, 80, 90, 0, // D_ARRAY
    28, 38, 52, 0, // D_ASSIGN
    19, 25, 52, 0, // D_ASSOC
    35, 38, 52, 62, 68, 69, 75, 0, // D_ATTRIB
    20, 29, 30, 52, 69, 0, // D_BINARY
    1, 11, 18, 52, 57, 65, 66, 71, 86, 0, // D_BLOCK
    52, 0, // D_C_ATTR
    1, 28, 52, 0, // D_CASE
    52, 0, // D_CODE
    15, 51, 52, 0, // D_COMP_U
    18, 31, 52, 0, // D_COND_C
    9, 41, 50, 52, 0, // D_CONSTA
    23, 24, 30, 38, 40, 44, 52, 64, 67, 69, 78, 80, 89, 90, 0, // D_CONSTR
    52, 69, 0, // D_CONVER
    11, 50, 51, 52, 0, // D_DECL
    52, 62, 66, 68, 71, 75, 86, 0, // D_DEF_OP
    52, 0, // D_DELTA
    23, 52, 64, 67, 78, 0, // D_DERIVE
    52, 0, // D_ERROR
    52, 9, 0, // D_EXCEPT
    31, 39, 52, 87, 0, // D_EXIT
    34, 35, 52, 21, 25, 0, // D_F_BODY
    16, 38, 52, 69, 77, 80, 0, // D_F_CALL
    52, 35, 34, 55, 0, // D_F_DECL
    52, 0, // D_F_DSCR
    52, 0, // D_F_FIXE
    52, 0, // D_F_FLOA
    52, 0, // D_F_INTE
    3, 4, 32, 52, 0, // D_F_SPEC
    52, 64, 67, 78, 0, // D_FIXED
    52, 64, 67, 78, 0, // D_FLOAT
    27, 29, 30, 35, 36, 45, 52, 0, // D_FOR
    52, 0, // D_FORMAL
    52, 0, // D_FUNCID
    52, 0, // D_FUNCTI
    52, 0, // D_GEN_AS
    52, 0, // D_GEN_ID
    52, 0, // D_GEN_PA
    52, 0, // D_GENERI
    38, 52, 0, // D_GOTO
    52, 0, // D_ID
    52, 0, // D_ID_S
    12, 52, 0, // D_IF
    9, 31, 38, 39, 52, 67, 86, 0, // D_IN
    52, 0, // D_IN_ID
    37, 52, 69, 0, // D_IN_OP
    9, 31, 38, 52, 67, 0, // D_IN_OUT
    52, 0, // D_INDEX
    6, 26, 38, 52, 69, 0, // D_INDEXE
    52, 0, // D_INNER_
    52, 0, // D_INOUID
    52, 0, // D_INSTAN
    44, 52, 64, 67, 78, 89, 90, 0, // D_INTEGE
    52, 0, // D_ITEM_S
    52, 0, // D_ITERID
    52, 0, // D_L_PRID
    52, 64, 67, 78, 0, // D_L_PRIV
    52, 0, // D_LABEL_
    9, 45, 52, 57, 0, // D_LABELE
    18, 36, 52, 57, 0, // D_LOOP
    52, 0, // D_LOOPID
    28, 37, 49, 52, 69, 0, // D_MEMBER
    52, 0, // D_NAME_S
    35, 45, 52, 0, // D_NAMED_
    52, 0, // D_NO_DEF
    29, 30, 37, 52, 69, 0, // D_NOT_IN
    52, 69, 0, // D_NULL_A
    52, 0, // D_NULL_C
    52, 0, // D_NULL_S
    52, 64, 67, 78, 0, // D_NUMBER
    24, 30, 52, 54, 60, 62, 64, 66, 69, 75, 79, 91, 0, // D_NUMERI
    20, 52, 69, 0, // D_OR_ELS
    52, 0, // D_OTHERS
    9, 31, 38, 52, 67, 0, // D_OUT
    21, 25, 35, 52, 86, 0, // D_P_BODY
    16, 38, 52, 77, 0, // D_P_CALL
    25, 35, 42, 51, 52, 56, 0, // D_P_DECL
    3, 4, 52, 0, // D_P_SPEC
    28, 52, 69, 0, // D_PARENT
    16, 52, 77, 0, // D_PARM_C
    38, 39, 52, 62, 0, // D_PARM_F
    3, 16, 35, 52, 62, 75, 86, 0, // D_PRAGMA
    52, 64, 67, 78, 0, // D_PRIVAT
    52, 69, 0, // D_QUALIF
    52, 0, // D_R_REP
    39, 52, 0, // D_RAISE
    24, 29, 30, 44, 49, 52, 64, 67, 89, 0, // D_RANGE
    52, 64, 67, 78, 12, 0, // D_RECORD
    52, 0, // D_REN_EX
    52, 0, // D_RENAME
    31, 52, 0, // D_RETURN
    27, 29, 30, 35, 52, 0, // D_REVERS
    11, 21, 25, 34, 35, 52, 54, 66, 76, 81, 86, 0, // D_S_BODY
    52, 0, // D_S_CALL
    3, 12, 25, 34, 42, 46, 52, 66, 0, // D_S_DECL
    26, 38, 52, 68, 69, 80, 89, 0, // D_S_ED
    52, 0, // D_SEL_CL
    52, 0, // D_SELECT
    52, 0, // D_SIMPLE
    52, 69, 0, // D_SLICE
    52, 0, // D_STM_S
    26, 38, 52, 62, 69, 75, 0, // D_STRING
    52, 56, 66, 70, 71, 88, 0, // D_STUB
    52, 0, // D_SUBPRG
    52, 0, // D_SUBTID
    23, 35, 52, 89, 0, // D_SUBTYP
    52, 0, // D_SUBUNI
    52, 64, 67, 78, 0, // D_T_SPEC
    52, 0, // D_TASK_B
    52, 0, // D_TASK_D
    52, 0, // D_TASK_S
    52, 0, // D_TERMIN
    35, 50, 52, 89, 0, // D_TYPE
    52, 0, // D_TYPEID
    52, 64, 67, 78, 0, // D_U_FIXE
    24, 30, 52, 64, 67, 78, 0, // D_U_INTE
    52, 64, 67, 78, 0, // D_U_REAL
    52, 0, // D_USE
    38, 52, 62, 68, 69, 75, 81, 0, // D_USED_B
    52, 62, 68, 69, 75, 0, // D_USED_C
    52, 62, 68, 69, 75, 0, // D_USED_N
    52, 62, 68, 69, 75, 0, // D_USED_O
    52, 62, 68, 75, 0, // D_USED_P
    3, 9, 11, 12, 21, 41, 50, 52, 0, // D_VAR
    52, 0, // D_VAR_ID
    52, 0, // D_VAR_PT
    52, 0, // D_VAR_S
    52, 0, // D_VARIAN
    52, 0, // D_VOID
    28, 52, 0, // D_WHILE
    52, 0, // D_WITH
    52, 62, 63, 68, 71, 75, 80, 81, 86, 0, // DI_ARGUM
    52, 62, 63, 68, 71, 75, 80, 81, 86, 0, // DI_ATTR_
    52, 62, 63, 68, 71, 75, 80, 86, 0, // DI_COMP_
    52, 62, 63, 68, 70, 71, 75, 79, 80, 86, 0, // DI_CONST
    52, 62, 63, 68, 71, 75, 80, 86, 0, // DI_DSCRM
    52, 62, 63, 68, 71, 75, 80, 83, 84, 86, 0, // DI_ENUM
    52, 62, 63, 65, 68, 71, 75, 80, 86, 79, 0, // DI_EXCEP
    35, 52, 62, 63, 68, 71, 75, 80, 86, 70, 55, 66, 88, 0, // DI_FORM
    21, 52, 62, 63, 66, 68, 71, 75, 80, 86, 56, 76, 70, 0, // DI_FUNCT
    52, 62, 63, 68, 70, 71, 72, 75, 80, 86, 0, // DI_IN
    52, 62, 63, 68, 70, 71, 72, 75, 80, 86, 0, // DI_IN_OU
    35, 52, 62, 63, 68, 71, 75, 80, 86, 0, // DI_ITERA
    9, 52, 57, 58, 62, 63, 68, 71, 75, 80, 86, 0, // DI_LABEL
    52, 62, 63, 68, 71, 75, 80, 86, 0, // DI_NUMBE
    52, 62, 63, 68, 70, 71, 72, 75, 80, 86, 0, // DI_OUT
    35, 52, 58, 62, 63, 68, 70, 71, 75, 80, 86, 0, // DI_PACKA
    52, 62, 63, 68, 71, 75, 80, 81, 86, 0, // DI_PRAGM
    52, 62, 63, 66, 68, 71, 75, 80, 86, 56, 76, 70, 0, // DI_PROC
    52, 62, 63, 64, 67, 68, 71, 75, 80, 86, 89, 0, // DI_SUBTY
    26, 52, 62, 63, 64, 68, 71, 75, 80, 86, 89, 0, // DI_TYPE
    52, 62, 63, 68, 71, 75, 80, 86, 0, // DI_U_ALY
    38, 52, 62, 63, 68, 71, 75, 80, 81, 86, 0, // DI_U_BLT
    16, 26, 35, 52, 62, 63, 68, 71, 75, 80, 81, 86, 0, // DI_U_NAM
    52, 62, 63, 68, 71, 75, 80, 86, 0, // DI_U_OBJ
    52, 62, 63, 68, 71, 75, 80, 86, 0, // DI_USER
    9, 11, 12, 21, 52, 59, 62, 63, 68, 70, 71, 75, 79, 80, 86, 58, 0, // DI_VAR
    2, 12, 18, 52, 0, // DS_ALTER
    12, 52, 0, // DS_APPLY
    12, 52, 0, // DS_CHOIC
    12, 52, 0, // DS_D_RAN
    12, 52, 65, 0, // DS_DECL
    12, 52, 0, // DS_ENUM_
    8, 12, 52, 77, 0, // DS_EXP
    12, 13, 52, 0, // DS_FORUP
    9, 12, 52, 0, // DS_ID
    11, 12, 50, 52, 65, 0, // DS_ITEM
    10, 12, 52, 0, // DS_NAME
    12, 16, 38, 52, 0, // DS_P_ASS
    12, 52, 0, // DS_PARAM
    12, 52, 0, // DS_PRAGM
    12, 52, 0, // DS_STM
    12, 52, 0, // DS_UPDNW
    12, 52, 0, // DS_USE
    7, 8, 22, 29, 30, 33, 38, 39, 52, 53, 62, 63, 79, 0, // Q_ALIAS_
    52, 0, // Q_AT_STM
    6, 28, 29, 30, 52, 59, 0, // Q_BINARY
    52, 68, 74, 62, 69, 0, // Q_BIND
    11, 25, 34, 52, 76, 81, 21, 0, // Q_C_BODY
    52, 66, 38, 16, 0, // Q_C_CALL
    3, 25, 52, 71, 86, 34, 0, // Q_C_DECL
    44, 52, 64, 69, 0, // Q_CHAR
    52, 35, 0, // Q_CLOSE_
    48, 52, 0, // Q_COMMIT
    38, 52, 0, // Q_COMMNT
    29, 52, 30, 0, // Q_CONNEC
    28, 38, 50, 51, 52, 0, // Q_CREATE
    52, 38, 0, // Q_CURREN
    31, 38, 39, 52, 64, 78, 90, 92, 0, // Q_CURSOR
    52, 0, // Q_DATABA
    52, 0, // Q_DATE
    52, 0, // Q_DB_COM
    52, 0, // Q_DECIMA
    31, 38, 52, 0, // Q_DELETE
    38, 52, 0, // Q_DROP_S
    28, 52, 0, // Q_EXP
    28, 52, 6, 0, // Q_EXPR_S
    31, 35, 38, 39, 52, 59, 69, 0, // Q_F_CALL
    35, 52, 10, 0, // Q_FETCH_
    52, 0, // Q_FLOAT
    52, 0, // Q_FRCTRN
    52, 59, 0, // Q_GENSQL
    38, 52, 13, 6, 28, 0, // Q_INSERT
    52, 0, // Q_LEVEL
    26, 35, 38, 39, 52, 69, 0, // Q_LINK
    52, 59, 13, 62, 0, // Q_LOCK_T
    52, 0, // Q_LONG_V
    24, 30, 52, 64, 69, 0, // Q_NUMBER
    16, 52, 66, 38, 0, // Q_OPEN_S
    28, 52, 59, 0, // Q_ORDER_
    48, 52, 0, // Q_RLLBCK
    52, 35, 0, // Q_ROLLBA
    52, 0, // Q_ROWNUM
    52, 0, // Q_S_TYPE
    52, 35, 0, // Q_SAVEPO
    52, 0, // Q_SCHEMA
    10, 14, 18, 28, 45, 52, 80, 13, 0, // Q_SELECT
    52, 0, // Q_SEQUE
    28, 38, 52, 0, // Q_SET_CL
    52, 0, // Q_SMALLI
    16, 45, 52, 0, // Q_SQL_ST
    52, 0, // Q_STATEM
    52, 28, 0, // Q_SUBQUE
    52, 64, 90, 38, 0, // Q_SYNON
    11, 12, 28, 39, 50, 52, 64, 78, 80, 90, 0, // Q_TABLE
    29, 30, 52, 59, 65, 7, 53, 8, 33, 22, 0, // Q_TBL_EX
    17, 38, 52, 31, 0, // Q_UPDATE
    52, 0, // Q_VAR
    52, 0, // Q_VARCHA
    9, 12, 28, 52, 64, 80, 90, 0, // Q_VIEW
    52, 0, // Q_WHERE_
    52, 69, 80, 74, 91, 62, 0, // QI_BIND_
    3, 25, 45, 52, 66, 71, 86, 62, 0, // QI_CURSO
    35, 52, 0, // QI_DATAB
    35, 52, 63, 0, // QI_SCHEM
    52, 0, // QI_TABLE
    52, 0, // QS_AGGR
    17, 52, 0, // QS_SET_C
    92, 39, 52, 81, 0, // D_F_
    92, 52, 81, 0, // D_P_
};

// Where each kind's list starts, counted from the lists themselves.
struct offset_table {
    uint16_t at[PL_KIND_COUNT + 1];
};
constexpr offset_table make_offsets()
{
    offset_table t{};
    uint32_t i = 0;
    for (uint32_t k = 1; k <= PL_KIND_COUNT; ++k) {
        t.at[k] = static_cast<uint16_t>(i);
        while (kind_attributes[i])
            ++i;
        ++i;
    }
    return t;
}
constexpr offset_table offsets = make_offsets();
static_assert(sizeof kind_attributes > 0 && offsets.at[PL_KIND_COUNT] < sizeof kind_attributes,
              "every kind has its list");
constexpr const uint16_t *kind_offsets = offsets.at;

// Slot of every attribute in every kind, made from the lists when the program is built: -1
// where the kind has none. Every attribute read asks it, so it needs no first-use guard.
constexpr pl_slot_table make_slots()
{
    pl_slot_table t{};
    for (auto &row : t.slot)
        for (int8_t &s : row)
            s = -1;
    for (uint32_t k = 1; k <= PL_KIND_COUNT; ++k) {
        const uint8_t *a = kind_attributes + kind_offsets[k];
        for (int8_t i = 0; a[i]; ++i)
            t.slot[k][a[i]] = i;
    }
    return t;
}

} // namespace

// The table the accessors' inline lookup reads.
constexpr pl_slot_table slot_values = make_slots();
const pl_slot_table pl_attribute_slots = slot_values;

// The number of attribute slots of each kind, for the node maker.
constexpr pl_slot_count_table make_slot_counts()
{
    pl_slot_count_table t{};
    for (uint32_t k = 1; k <= PL_KIND_COUNT; ++k)
        for (const uint8_t *a = kind_attributes + kind_offsets[k]; *a; ++a)
            ++t.count[k];
    return t;
}
constexpr pl_slot_count_table slot_count_values = make_slot_counts();
const pl_slot_count_table pl_kind_slot_counts = slot_count_values;

extern "C" const pl_tree_description pl_diana = {kind_names, attribute_names, kind_attributes, kind_offsets};

const uint8_t *pl_kind_attributes(uint32_t kind)
{
    static const uint8_t none[1] = {0};
    return kind >= 1 && kind <= PL_KIND_COUNT ? kind_attributes + kind_offsets[kind] : none;
}

