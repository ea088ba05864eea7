// The incremental list search behind type-ahead in the runtime's list windows, and the small
// text scanners beside it (list_search.cpp).
//
// Entry points: ifkr_new_pattern, ifkr_free_pattern, ifkr_list_search_step, ifkr_next_lexeme,
// ifkr_scan_name, ifkr_scan_token, ifkr_pad_blanks, ic_scan_identifier,
// ic_scan_criterion, ic_right_align, ic_label_to_name, ic_strip_trailing_digits,
// ic_normalise_number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ic.h"

// The typed text as character codes and the stack of text lengths before each typed step.
struct ifkr_pattern {
    uint32_t *characters;
    uint32_t *stack;
    int32_t steps;
    size_t size;  // of the one allocation holding both, in bytes
};
ifkr_pattern *ifkr_new_pattern();
void ifkr_free_pattern(ifkr_pattern *pattern);

// What the list window answers: the next live element matching the pattern at a position
// (whole: every position before it; no pattern: any element), dropping those that do not;
// false once the live elements are exhausted (the next call starts again at the first).
using ifkr_next_candidate = bool (*)(void *list, const char **text, size_t *length, const uint32_t *pattern,
                                     int32_t position, int32_t whole);
using ifkr_reset_list = void (*)(void *list);
using ifkr_drop_candidate = void (*)(void *list);
// One typed character (0: a backspace): 0, 29 nothing to undo, 8002 no element matches (the
// step undone), 3 size overflow, 7 out of memory. A text length of -1 asks for a fresh start.
int32_t ifkr_list_search_step(ifkr_pattern *pattern, uint32_t typed, int32_t *length, ifkr_next_candidate next,
                              ifkr_reset_list reset, ifkr_drop_candidate drop, void *list);

// "NAME", "NAME - 3" or "3": 1 with the name (size bytes at most) and the number, else 0.
int32_t ifkr_next_lexeme(hicgc context, const char *text, char *name, size_t size, int32_t *number);
void ifkr_scan_name(hicgc context, const char **cursor, char *out, size_t size, const char *extra);
void ifkr_scan_token(hicgc context, const char **cursor, char *out, size_t size, const char *allowed);
void ifkr_pad_blanks(char *text, size_t length, size_t width);
size_t ic_scan_identifier(hicgc context, const char **cursor, char *out, size_t size);
int32_t ic_scan_criterion(hicgc context, const char *text, size_t length);
// A quoted criterion's literal (at most 100 bytes between the quotes) read as a value of the
// datatype that fits 32 bits (a date's day number) and written out as a decimal number: 0, 1
// when the text is not quoted or does not read, 2 when its closing quote is missing.
int32_t ic_criterion_literal(hicgc context, const char *text, size_t length, int32_t datatype, char *out, size_t size);
void ic_right_align(char *buffer, size_t width, size_t length);
void ic_label_to_name(hicgc context, char *out, const char *text, size_t limit);
void ic_strip_trailing_digits(hicgc context, char *out, const char *text, size_t limit);
void ic_normalise_number(hicgc context, char *text, size_t *length);
