// Bind references: each ":name" of an engine statement (an item, a global or system
// variable, a form parameter) becomes a reference that knows its target, the datatype and
// length to bind with and a buffer of one or more rows of values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

struct ifrff_reference;

// The 36-byte instance record of a reference.
struct ifrf {
    uint16_t ifrf_flg;
    uint16_t present;       // cleared when a value cannot be resolved
    char *buffer;           // the rows' lengths, then their values
    const char *value;      // where the current value is
    struct nnpm_parameter *parameter;  // the parameter-list entry
    int32_t repeat;         // further walks for which the reference is chosen again
    int32_t rows;
    ifrff_reference *next;
    uint32_t value_length;  // a parameter's
};
inline constexpr uint16_t IFRF_OWN_BUFFER = 0x1, IFRF_NO_REPEAT = 0x2, IFRF_GLOBAL = 0x8, IFRF_PARAMETER = 0x10,
                          IFRF_ITEM = 0x20, IFRF_LOOKED_UP = 0x40, IFRF_ENGINE = 0x80, IFRF_SKIP = 0x100,
                          IFRF_CHOSEN = 0x400, IFRF_CHOOSE_AGAIN = 0x800, IFRF_SYSTEM = 0x1000;

struct ifrff_reference {
    ifrf *instance;
    void *target;     // the item, or the copied name of a global or system variable
    uint8_t code;     // the external datatype code to bind with
    uint32_t length;  // the bind length
    int32_t datatype;
    ifbk *block;      // the item's block
    char name[64];    // a parameter's name
    const char *column = nullptr;  // the column a stored statement names the item by
};

int32_t ifrff_new_reference(pifgc c, ifrff_reference **head, ifrff_reference **tail, iffi_item *item, uint16_t flags,
                            const char *name, struct nnpm_parameter *parameter);
ifrff_reference *ifrff_new_value_record(pifgc c);
void ifrff_free_value_record(pifgc c, ifrff_reference *reference);
void ifrff_free_references(pifgc c, ifrff_reference *chain);
const char *ifrff_reference_text(pifgc c, ifrff_reference *reference, int32_t kind);
void *ifrff_reference_target(pifgc c, ifrff_reference *reference, int32_t kind);
intptr_t ifrff_item_length_attr(pifgc c, ifrff_reference *reference, int32_t kind);
int32_t ifrff_alloc_rows(pifgc c, ifrff_reference *reference, int32_t rows);
int32_t ifrff_put_cell(ifrff_reference *reference, const void *value, uint32_t length, int32_t row);
void ifrff_release_rows(pifgc c, ifrff_reference *chain);
void ifrff_reset_lengths(pifgc c, ifrff_reference *chain);
ifrff_reference *ifrff_next_to_bind(pifgc c, ifrff_reference *chain, int32_t mode, int32_t resolve, int32_t first);
int32_t ifrff_assign_param_target(pifgc c, ifrff_reference *reference, const char *value, uint32_t length);
// Parses one bind name of a statement (after its colon) into a reference appended to the
// chain; the engine message of a name that does not resolve is issued.
int32_t ifrff_parse_name(pifgc c, ifrff_reference **head, ifrff_reference **tail, const char *name, size_t length);

struct sif_image;
// Reads a chain of stored reference descriptions from a loaded module into references
// appended to the chain. A description is six words: the stored instance record (its flag
// word and repeat count are kept), the next description, the bind name text, the stored
// datatype (the item's own replaces it), the owner text (the item's block; none for globals,
// system variables and parameters) and the column text (none: the item's own). 0; 31 when a
// word or text lies outside its piece or the chain runs longer than the file; the status of a
// name that does not resolve (its message issued).
int32_t ifrff_relocate_references(pifgc c, const sif_image *image, uint32_t first, ifrff_reference **head,
                                  ifrff_reference **tail);
