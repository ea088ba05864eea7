// Character values of running units and the host-variable calls of the forms runtime:
// character variable slots that allocate their storage on first use and keep the declared
// maximum length (evcstu, evcsty), the small text services of the interpreter
// (concatenation, comparison, SQLERRM text, integer to text and back) and the qro1*/qro4*
// calls that move values between a host's argument block and the runtime.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct execution_record;
struct mark_heap;

// Character storage: 16-bit null indicator (-1 NULL, 0 not NULL), 16-bit length, then the
// characters.
struct char_storage {
    int16_t indicator;
    uint16_t length;
    uint8_t text[1];
};

// A character variable slot. Capacity -1: no storage yet and no limit (the own area then
// holds the owner record of the slot's owned objects); 0: no limit; otherwise the maximum
// length. A null storage pointer means the storage is the own area that follows.
struct char_slot {
    int32_t capacity;
    char_storage *storage;
};

// The storage a slot's value is in: its storage pointer, or its own area.
char_storage *evc_slot_storage(char_slot *);

// Stores a text (NULL when null_flag is set or length is 0): 0, or 6502 when the slot's
// maximum length is smaller (the slot is then unchanged).
int32_t evcstu(execution_record *, int16_t null_flag, uint16_t length, const uint8_t *characters,
               char_slot *);
// Stores a counted text (16-bit length, characters), or NULL when text is null and the
// null flag is set; a null text without the flag is internal check 52901.
int32_t evcsty(execution_record *, const uint8_t *counted, char_slot *, int16_t null_flag);

// Concatenation: left followed by right (NULL contributes nothing) into destination, built
// in heap between a mark and its release. Returns the store's status.
struct evc_concat_operands {
    const char_storage *left;
    const char_storage *right;
    char_slot *destination;
};
int32_t evc_concatenate(execution_record *, const evc_concat_operands *, mark_heap *);

// Three-way comparison: 4 left < right, 2 equal, 1 greater, 8 when either is NULL or empty.
int32_t evc_compare(execution_record *, const char_storage *left, const char_storage *right);

// SQLERRM text of an error code into destination; status gets the store's result.
void evc_error_text(execution_record *, char_slot *destination, int32_t code, int32_t *status);
// Decimal text of an integer into destination; status gets the store's result.
void evc_integer_text(execution_record *, char_slot *destination, int32_t value, int32_t *status);
// A counted text as an integer; status 6502 when it is not one or does not fit.
int32_t evc_text_integer(execution_record *, const uint8_t *counted, int32_t *status);

// ---- Host-variable calls of the forms runtime
// A host argument block is an array of words; each variable starts at a word index. The
// words are machine words, so that one word holds an address (the number and character
// forms hold a pointer in one word) while the indicator and values keep their 32-bit
// meaning in a word's low half. Getters return 1 for a NULL value (their outputs then
// untouched), 0 otherwise.
int32_t qro1in(void *, const intptr_t *block, int32_t index, int32_t *value);
int32_t qro1bo(void *, const intptr_t *block, int32_t index, uint8_t *value);
int32_t qro1da(void *, const intptr_t *block, int32_t index, const uint8_t **date);
int32_t qro1vn(void *, const intptr_t *block, int32_t index, const uint8_t **number);
int32_t qro1nu(void *, const intptr_t *block, int32_t index, const uint8_t **bytes, int32_t *length);
int32_t qro1cl(void *, const intptr_t *block, int32_t index, const uint8_t **characters, int32_t *length);

int32_t qro4in(void *, intptr_t *block, int32_t index, int32_t value, uint8_t null_flag);
int32_t qro4bo(void *, intptr_t *block, int32_t index, int32_t value, uint8_t null_flag);
int32_t qro4da(void *, intptr_t *block, int32_t index, const uint8_t *date, uint8_t null_flag);
int32_t qro4vn(execution_record *, intptr_t *block, int32_t index, const uint8_t *number, uint8_t null_flag);
int32_t qro4nu(execution_record *, intptr_t *block, int32_t index, const uint8_t *bytes, int32_t length,
               uint8_t null_flag);
int32_t qro4cl(execution_record *, intptr_t *block, int32_t index, const uint8_t *characters, int32_t length,
               uint8_t null_flag);
