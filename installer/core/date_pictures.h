// Date format pictures ("DD-MON-YYYY", "MON DD YYYY HH24:MI:SS") compiled into a byte code of
// elements and literals, and dates read from text with a compiled picture. Errors go through
// the date context's error routine with their numbers, and the call then returns false.
#pragma once

#include "day_numbers.h"

#include <cstddef>
#include <cstdint>

namespace ulsm {

enum DatePictureCode : uint8_t {
    kPictureLiteral = 45,   // 45 + n, then n bytes
    kElementFm = 39,
    kElementFx = 42,
};

enum DatePictureFlag : uint8_t {
    kSuffixTh = 1,
    kSuffixSp = 2,
    kInitialCapital = 4,
    kCapitals = 8,
    kFillMode = 16,   // fill mode not switched off by FM
};

// Starts a date context for `handle` and compiles the handle's date format as its default
// picture; false (error 600 raised) when the format cannot be had or compiled.
bool date_begin(DateContext *context, const lxhnd *handle, DateErrorRoutine routine, void *argument);

// Compiles `picture` into `out` (of `room` bytes); *length receives the bytes used.
bool compile_date_picture(DateContext *context, const char *picture, size_t picture_length, uint8_t *out,
                          size_t room, size_t *length);

// Reads `text` with a compiled picture (an empty one: the context's default picture); fields
// it does not give come from `default_date` (its year and month; the day is 1). The text is
// a date of the handle's calendar; the result is Gregorian.
bool read_date(DateContext *context, Date *out, const Date &default_date, const char *text, size_t text_length,
               const uint8_t *picture, size_t picture_length);

}  // namespace ulsm
