// Block properties of a running form by selector (see ifzgch_block_properties.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ifgc.h"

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
