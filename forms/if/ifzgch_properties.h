// Block and form properties of a running form by selector (see ifzgch_block_properties.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ifgc.h"

// Block selectors: the property built-ins turn a public block property constant into one of these.
enum : int32_t {
    IFZGCH_BLOCK_BASE_TABLE = 1,
    IFZGCH_BLOCK_ENTERABLE = 2,
    IFZGCH_BLOCK_FIRST_FIELD = 3,
    IFZGCH_BLOCK_LAST_FIELD = 4,
    IFZGCH_BLOCK_NEXTBLOCK = 5,
    IFZGCH_BLOCK_PREVIOUSBLOCK = 6,
    IFZGCH_BLOCK_RECORDS_DISPLAYED = 7,
    IFZGCH_BLOCK_TOP_RECORD = 8,
    IFZGCH_BLOCK_KEY_MODE = 9,
    IFZGCH_BLOCK_LOCKING_MODE = 10,
    IFZGCH_BLOCK_QUERY_HITS = 11,
    IFZGCH_BLOCK_QUERY_OPTIONS = 12,
    IFZGCH_BLOCK_RECORDS_TO_FETCH = 13,
    IFZGCH_BLOCK_STATUS = 14,
    IFZGCH_BLOCK_CURRENT_RECORD = 15,
    IFZGCH_BLOCK_FIRST_MASTER_RELATION = 16,
    IFZGCH_BLOCK_COORDINATION_STATUS = 17,
    IFZGCH_BLOCK_ORDER_BY = 18,
    IFZGCH_BLOCK_DELETE_ALLOWED = 19,
    IFZGCH_BLOCK_UPDATE_ALLOWED = 20,
    IFZGCH_BLOCK_INSERT_ALLOWED = 21,
    IFZGCH_BLOCK_PRIMARY_KEY = 24,
    IFZGCH_BLOCK_COLUMN_SECURITY = 25,
    IFZGCH_BLOCK_OPTIMIZER_HINT = 31,
    IFZGCH_BLOCK_FIRST_DETAIL_RELATION = 32,
    IFZGCH_BLOCK_NEXT_NAVIGATION_BLOCK = 33,
    IFZGCH_BLOCK_PREVIOUS_NAVIGATION_BLOCK = 34,
    IFZGCH_BLOCK_DEFAULT_WHERE = 35,
    IFZGCH_BLOCK_NAVIGATION_STYLE = 36,
    IFZGCH_BLOCK_QUERY_ALLOWED = 37,
    IFZGCH_BLOCK_UPDATE_CHANGED_COLUMNS = 38,
    IFZGCH_BLOCK_CURRENT_RECORD_ATTRIBUTE = 39,
    IFZGCH_BLOCK_RECORDS_TO_INSERT = 40,
    IFZGCH_BLOCK_RECORDS_TO_UPDATE = 41,
    IFZGCH_BLOCK_RECORDS_TO_DELETE = 42,
};

// The block setter's value codes (public value constants as the built-ins hand them on).
enum : int32_t {
    IFZGCH_BLOCK_PROPERTY_ON = 22,
    IFZGCH_BLOCK_PROPERTY_OFF = 23,
    IFZGCH_BLOCK_IMMEDIATE = 26,
    IFZGCH_BLOCK_DELAYED = 27,
    IFZGCH_BLOCK_UNIQUE_KEY = 28,
    IFZGCH_BLOCK_UPDATEABLE_PRIMARY_KEY = 29,
    IFZGCH_BLOCK_NON_UPDATEABLE_PRIMARY_KEY = 30,
};

// Form selectors, made from the public form property constants in the same way.
enum : int32_t {
    IFZGCH_FORM_FIRST_BLOCK = 7,
    IFZGCH_FORM_LAST_BLOCK = 8,
    IFZGCH_FORM_CURSOR_MODE = 9,
    IFZGCH_FORM_SAVEPOINT_MODE = 10,
    IFZGCH_FORM_VALIDATION_UNIT = 12,
    IFZGCH_FORM_FIRST_NAVIGATION_BLOCK = 26,
    IFZGCH_FORM_FORM_NAME = 29,
    IFZGCH_FORM_FILE_NAME = 30,
    IFZGCH_FORM_MODULE_NLS_CHARACTER_SET = 36,
    IFZGCH_FORM_MODULE_NLS_LANG = 37,
    IFZGCH_FORM_MODULE_NLS_LANGUAGE = 38,
    IFZGCH_FORM_MODULE_NLS_TERRITORY = 39,
    IFZGCH_FORM_ERROR_NOTIFICATION = 40,
    IFZGCH_FORM_VALIDATION = 44,
    IFZGCH_FORM_DEFER_REQUIRED_ENFORCEMENT = 45,
    IFZGCH_FORM_COORDINATE_SYSTEM = 48,
    IFZGCH_FORM_CHARACTER_CELL_WIDTH = 49,
    IFZGCH_FORM_CHARACTER_CELL_HEIGHT = 50,
    IFZGCH_FORM_CURRENT_RECORD_ATTRIBUTE = 51,
    IFZGCH_FORM_DIRECTION = 52,
};

// The form setter's value codes.
enum : int32_t {
    IFZGCH_FORM_DEFAULT_SCOPE = 13,
    IFZGCH_FORM_FORM_SCOPE = 14,
    IFZGCH_FORM_BLOCK_SCOPE = 15,
    IFZGCH_FORM_RECORD_SCOPE = 16,
    IFZGCH_FORM_ITEM_SCOPE = 17,
    IFZGCH_FORM_PROPERTY_ON = 18,
    IFZGCH_FORM_PROPERTY_OFF = 19,
    IFZGCH_FORM_OPEN_AT_COMMIT = 20,
    IFZGCH_FORM_CLOSE_AT_COMMIT = 21,
    IFZGCH_FORM_NO_EXCEPTION = 41,
    IFZGCH_FORM_GENERAL_EXCEPTION = 42,
    IFZGCH_FORM_SPECIFIC_EXCEPTION = 43,
};

int32_t ifzgch_key_mode_text(int32_t mode, std::string *text);
int32_t ifzgch_locking_mode_text(int32_t mode, std::string *text);
int32_t ifzgch_cursor_mode_text(int32_t mode, std::string *text);
int32_t ifzgch_savepoint_mode_text(int32_t mode, std::string *text);
// 0; 1 when the selector or the block has no answer; 3 when the answer was cut to size.
int32_t ifzgch_block_property(pifgc c, ifbk *block, int32_t selector, size_t size, char *buffer, size_t *length);
int32_t ifzgch_block_property_by_name(pifgc c, const char *name, size_t name_length, int32_t selector, size_t size,
                                      char *buffer, size_t *length);
int32_t ifzgch_set_block_property(pifgc c, ifbk *block, int32_t selector, int32_t value, const char *text,
                                  size_t length);
int32_t ifzgch_set_block_property_by_name(pifgc c, const char *name, size_t name_length, int32_t selector,
                                          int32_t value, const char *text, size_t length);
int32_t ifzgch_form_property(pifgc c, iffm *form, int32_t selector, char *text, size_t *length);
int32_t ifzgch_form_property_by_name(pifgc c, const char *name, size_t name_length, int32_t selector, char *text,
                                     size_t *length);
int32_t ifzgch_set_form_property(pifgc c, iffm *form, int32_t selector, int32_t value, const char *text,
                                 size_t length);
int32_t ifzgch_set_form_property_by_name(pifgc c, const char *name, size_t name_length, int32_t selector,
                                         int32_t value, const char *text, size_t length);
int32_t ifzgch_item_property_by_name(pifgc c, const char *name, size_t name_length, int32_t property, char *text,
                                     size_t *length);
