// The forms runtime's host-variable calls: qro1* read a variable of the host's argument
// block, qro4* set one. The block is the host's array of 32-bit words; each variable starts
// at a word index. Words that hold an address hold a machine address of the runtime (the
// number and character storage the get calls read), and the slots the set calls store into
// are those of the runtime's machine memory laid out in the block, so every call takes the
// execution record whose machine memory they belong to. Getters return 1 for a NULL value
// (their outputs then untouched), 0 otherwise.
#pragma once

#include "runtime_internal.h"

int32_t qro1in(execution_record *, const int32_t *block, int32_t index, int32_t *value);
int32_t qro1bo(execution_record *, const int32_t *block, int32_t index, uint8_t *value);
int32_t qro1da(execution_record *, const int32_t *block, int32_t index, const uint8_t **date);
int32_t qro1vn(execution_record *, const int32_t *block, int32_t index, const uint8_t **number);
int32_t qro1nu(execution_record *, const int32_t *block, int32_t index, const uint8_t **bytes, int32_t *length);
int32_t qro1cl(execution_record *, const int32_t *block, int32_t index, const uint8_t **characters, int32_t *length);

int32_t qro4in(execution_record *, int32_t *block, int32_t index, int32_t value, uint8_t null_flag);
int32_t qro4bo(execution_record *, int32_t *block, int32_t index, int32_t value, uint8_t null_flag);
int32_t qro4da(execution_record *, int32_t *block, int32_t index, const uint8_t *date, uint8_t null_flag);
int32_t qro4vn(execution_record *, int32_t *block, int32_t index, const uint8_t *number, uint8_t null_flag);
int32_t qro4nu(execution_record *, int32_t *block, int32_t index, const uint8_t *bytes, int32_t length,
               uint8_t null_flag);
int32_t qro4cl(execution_record *, int32_t *block, int32_t index, const uint8_t *characters, int32_t length,
               uint8_t null_flag);
