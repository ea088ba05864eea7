// The default-value record of an item or parameter (its initial value when a record or form
// starts), and the frames in which triggers and code run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

struct ifpm;

enum : uint8_t {
    IFDFF_NONE = 0, IFDFF_ITEM = 1, IFDFF_SEQUENCE = 2, IFDFF_LITERAL = 3, IFDFF_CONVERTED = 4, IFDFF_DATE = 5,
    IFDFF_GLOBAL = 6, IFDFF_PARAMETER = 7,
};
inline constexpr size_t IFDFF_VALUE_SIZE = 257;

struct ifdff_default {
    uint8_t kind = IFDFF_NONE;
    uint8_t subkind = 0;         // kind 5: 1 $$date$$ ... 6 $$dbdatetime$$
    uint32_t length = 0;         // of the text
    uint32_t stored = 0;         // the module's segment reference (0: the text is our own copy)
    const char *text = nullptr;  // literal, name or reference
};

// The kinds of default a parse allows.
enum : uint32_t {
    IFDFF_ALLOW_LITERAL = 0x1,
    IFDFF_ALLOW_PARAMETER = 0x2,
    IFDFF_ALLOW_GLOBAL = 0x4,
    IFDFF_ALLOW_SEQUENCE = 0x8,
    IFDFF_ALLOW_ITEM = 0x10,
    IFDFF_ALLOW_DATABASE_DATES = 0x20,  // the database date masks
    IFDFF_ALLOW_DATES = 0x40,           // date masks at all
    IFDFF_ALLOW_UNCONVERTED = 0x80,     // a literal that does not convert is kept as text
};
// 0, 1 when the text is not allowed, 7 when memory runs out.
int32_t ifdff_parse_default(pifgc context, ifdff_default *record, const char *text, int32_t datatype,
                            uint32_t maximum, uint32_t allowed);
// The value as text in a buffer of IFDFF_VALUE_SIZE; 0, or a status with the engine message
// for the caller to issue in *message (316 or 106).
int32_t ifdff_item_default(pifgc context, const ifdff_default *record, iffi_item *item, const ifpm *parameter,
                           const void *image, char *buffer, int32_t *message, const char **value, size_t *length,
                           int32_t mode);
size_t ifdff_default_text(pifgc context, const ifdff_default *record, const iffi_item *item, char *text,
                          size_t size);
int32_t ifdff_relocate_default(pifgc context, ifdff_default *record);
void ifdff_free_default(ifdff_default *record);
ifmc *ifdff_new_trigger_frame(pifgc context, const ifzmac_trigger_entry *trigger, int32_t kind, int32_t flag);
ifmc *ifdff_new_code_frame(pifgc context, const char *code, int32_t flag);
