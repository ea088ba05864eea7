// Names of the tree's node kinds and attributes, indexed by number, for the tree dump and
// for messages that name a kind.
#include "tree/syntax_tree.h"

namespace {

const char *const kKindNames[256] = {
    nullptr, "D_KIND_1", nullptr, nullptr, nullptr, "D_AGGREGATE", nullptr, "D_ALL", nullptr, "D_ALTERNATIVE",
    "DS_ALTERNATIVE", "D_AND_THEN", "DI_ARGUMENT", "D_ARRAY", "D_ASSIGN", "D_ASSOC", "DI_ATTR", "D_ATTRIBUTE",
    "D_ATTRIBUTE_CALL", "D_BINARY", "D_BLOCK", nullptr, "D_CASE", "DS_CHOICE", nullptr, "DI_COMP",
    "D_COMP_CLAUSE", "DS_COMP_CLAUSE", "D_COMP_UNIT", "DS_COMPILATION", "D_COND_CLAUSE", nullptr, "DI_CONST",
    "D_CONSTANT", "D_CONSTRAINED", "DS_CONTEXT", "D_CONVERSION", "DS_DECL", "D_DEF_CHAR", "D_DEF_OP",
    "D_DEFERRED_CONSTANT", nullptr, nullptr, nullptr, "DI_DSCRMT", nullptr, nullptr, "DS_DSCRT_RANGE",
    "D_ENTRY", "D_ENTRY_CALL", nullptr, "DI_ENUM", "DS_ENUM_LITERAL", "D_EXCEPTION", "DI_EXCEPTION", "D_EXIT",
    "DS_EXP", nullptr, nullptr, "D_FOR", nullptr, nullptr, nullptr, nullptr, "D_FUNCTION", "D_FUNCTION_CALL",
    "DI_FUNCTION", nullptr, nullptr, nullptr, nullptr, "D_GOTO", "DS_ID", "D_IF", "D_IN", "DI_IN", "D_IN_OP",
    "D_IN_OUT", "DI_IN_OUT", "D_INDEX", "D_INDEXED", "DS_INNER_RECORD", nullptr, "D_INTEGER", "DS_ITEM",
    "DI_ITERATION", "DI_LABEL", "D_LABELED", "D_LOOP", "D_L_PRIVATE", "DI_L_PRIVATE_TYPE", "D_MEMBERSHIP",
    "DS_NAME", "D_NAMED", "D_NAMED_STM", "DI_NAMED_STM", nullptr, "D_NOT_IN", "D_NULL_ACCESS", nullptr,
    "D_NULL_STM", "D_NUMBER", "DI_NUMBER", "D_NUMERIC_LITERAL", "D_OR_ELSE", "D_OTHERS", "D_OUT", "DI_OUT",
    "D_PACKAGE_BODY", "D_PACKAGE_DECL", "DI_PACKAGE", "D_PACKAGE_SPEC", "DS_PARAM_ASSOC", "D_PARENTHESIZED",
    "D_PRAGMA", "DI_PRAGMA", "DS_PRAGMA", "D_PRIVATE", "DI_PRIVATE_TYPE", "DI_PROC", "D_PROCEDURE",
    "D_PROCEDURE_CALL", "D_QUALIFIED", "D_RAISE", "D_RANGE", "D_RECORD", "D_RECORD_CLAUSE", "D_RENAMES",
    "D_RETURN", "D_REVERSE", nullptr, nullptr, nullptr, "D_SELECTED", nullptr, "D_SLICE", "DS_STM",
    "D_STRING", "D_STUB", "D_SUBPROGRAM_BODY", "D_SUBPROGRAM_DECL", "D_SUBTYPE", "DI_SUBTYPE", "D_SUBUNIT",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "D_TYPE", "DI_TYPE", nullptr, "D_UNIVERSAL_INTEGER",
    "D_UNIVERSAL_REAL", "DS_USE", "DI_USED_BLTN", "D_USED_BLTN_OP", "D_USED_CHAR", "DI_USED_NAME",
    "DI_USED_160", "DI_USED_OBJECT", "D_USED_OP", "D_VAR", "DI_VAR", nullptr, nullptr, "D_WHILE", "DS_WITH",
    "D_CURSOR", "DI_CURSOR", "D_CURSOR_DECL", "D_CURSOR_BODY", "Q_SELECT_STM", "Q_TABLE_TYPE", "Q_SQL_STM",
    "Q_TABLE_EXP", "D_CHAR_TYPE", "DS_CALL_ARGS", "Q_CREATE_TABLE", "D_APPLY", "DS_APPLY", "D_NUMBER_TYPE",
    "DI_FORM", "D_FORM_DECL", "D_FORM_SPEC", "D_FORM_BODY", "D_FORM_CALL", "D_FORM", "Q_OPEN", "Q_FETCH",
    "Q_CLOSE", "D_KIND_192", "D_PACKAGE_193", "D_PACKAGE_194", "DI_SCHEMA", "DI_DATABASE", "Q_SUBQUERY",
    "Q_SET_OP", "Q_QUERY_SPEC", "Q_SET_FUNCTION", nullptr, "DI_KIND_202", "Q_DELETE", "Q_CURRENT_OF",
    "Q_INSERT", "Q_TABLE_REF", "Q_ORDER_ITEM", "Q_UPDATE", "QS_SET_CLAUSE", "Q_SET_CLAUSE", "D_CURSOR_CALL",
    "D_CONVERSION_CALL", "D_UNIT_BLOCK", "Q_DROP_TABLE", "Q_CONNECT_BY", "Q_LINK", "Q_BIND", "Q_COMMIT",
    "Q_ROLLBACK", "Q_SAVEPOINT", "D_DATE_TYPE", "D_PARM_FUNCTION", "D_BIND_VAR", "DI_KIND_224",
    "Q_LOCK_TABLE", "Q_FOR_UPDATE", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

const char *const kAttributeNames[256] = {
    nullptr, "A_ACTUAL", "A_ALIGNMENT", "AS_ALTERNATIVE", "A_BINARY_OP", "A_BLOCK_STUB", "AS_CHOICE",
    "AS_COMP_CLAUSE", "A_CONSTRAINED", "A_CONSTRAINT", "A_CONTEXT", nullptr, "AS_DECL1", "AS_DECL2",
    "A_DESIGNATOR", "A_DESIGNATOR_CHAR", "AS_DSCRMT_VAR", "A_DSCRT_RANGE", "AS_DSCRT_RANGE",
    "A_DSCRT_RANGE_VOID", "A_EXCEPTION_DEF", "A_EXP", "A_EXP1", "A_EXP2", nullptr, "AS_EXP", "A_EXP_VOID",
    nullptr, nullptr, nullptr, "A_HEADER", "A_ID", "AS_ID", "AS_ITEM", "A_ITERATION", "A_MEMBERSHIP_OP",
    "A_NAME", "AS_NAME", "A_NAME_VOID", "A_OBJECT_DEF", "A_PACKAGE_DEF", "AS_PARAM_ASSOC", "AS_PARAM",
    "AS_PRAGMA", "A_RANGE", nullptr, nullptr, nullptr, "A_STM", "AS_STM", nullptr, nullptr,
    "A_SUBPROGRAM_DEF", "A_SUBUNIT_BODY", nullptr, "A_TYPE_RANGE", "A_TYPE_SPEC", "A_UNIT_BODY", nullptr,
    "AS_APPLY", "AS_LIST", nullptr, nullptr, nullptr, nullptr, "A_NOT_NULL", nullptr, nullptr, "AS_INTO",
    "AS_ORDER_BY", "AS_FROM", "A_WHERE", "A_CONNECT_BY", "AS_GROUP_BY", "A_HAVING", "A_FORM_DEF",
    "A_CREATE_OPTION1", "A_CREATE_OPTION2", "AS_SET", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, "L_DEFAULT", "L_NUMREP", nullptr, "L_SYMREP", "L_INDREP", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, "S_ADDRESS", "S_ADEFN", "S_BASE_TYPE", nullptr, "S_BODY", "S_COMP_SPEC", "S_CONSTRAINT", nullptr,
    nullptr, "S_DEFN", "S_DISCRIMINANT", "S_EXCEPTION_DEF", "S_EXP_TYPE", "S_FIRST", nullptr, "S_INIT_EXP",
    "S_INTERFACE", "S_NORMARGLIST", "S_OBJ_DEF", "S_OBJ_TYPE", "S_OPERATOR", "S_PACKING", "S_POS",
    "S_REPRESENTATION", "S_SIZE", "S_SPEC", "S_STM", nullptr, "S_STUB", "S_TYPE_SPEC", "S_TYPE_STRUCT",
    "S_VALUE", "S_RECORD", "S_CANDIDATES", "S_SCOPE", "S_EXP_TYPES", "S_OWNER", "S_SCOPE_NUMBER", "SS_SQL",
    "S_NOT_NULL", "SS_EXLST", "S_BIND_NUMBER", "S_ENCLOSING", "SS_BINDS", "S_LABELS", nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "C_OFFSET", "C_FIXUP", "C_SQL",
    "C_LEVEL", "C_LABEL", "C_ENTRY",
};

}  // namespace

const char *tre_kind_name(int32_t kind) { return kind >= 0 && kind < 256 ? kKindNames[kind] : nullptr; }

const char *tre_attribute_name(int32_t attribute)
{
    return attribute >= 0 && attribute < 256 ? kAttributeNames[attribute] : nullptr;
}
