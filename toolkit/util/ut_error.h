// The error stack of a context block (slot 4): facilities registered with their callbacks,
// errors pushed in encoded form into a fixed area (oldest dropped when full), read back by
// position and turned into message text split into character-set segments.
//
// Entry points: uterst / utersh (start, shut down), uterre (register facilities),
// uterpu / uters / utercl (push, clear and push, clear), uterg / uterfr (read, free),
// utertr (message text), uterde, utergpd, utergcd (depth, last facility and code),
// utergsv / uterss / uterms (severity).
#pragma once

#include <stdint.h>

#include "ut_charset.h"
#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// The stack's own facility and its codes.
enum {
    UTER_FACILITY = 10001,
#define UTER_CODE(name, value, text) name = value,
#include "ut_error_codes.def"
#undef UTER_CODE
};

// Size of the area an encoder writes into, and of the whole entry area.
enum { UTER_ENCODED_MAX = 512, UTER_AREA_SIZE = 518 };

// Flags of a facility descriptor: 0x1 and 0x2 are required; the others say which optional
// fields are given (a callback whose bit is clear gets the default).
enum {
    UTER_DESC_REQUIRED = 0x3,
    UTER_DESC_FORMAT = 0x4,
    UTER_DESC_ENCODE = 0x8,
    UTER_DESC_DECODE = 0x10,
    UTER_DESC_MESSAGE = 0x20,
    UTER_DESC_FREE = 0x40,
    UTER_DESC_USER_DATA = 0x80,
};

typedef struct ut_error_record {
    int32_t facility;
    int32_t code;
    int32_t count;        // parameters
    ut_tkstring *params;  // each read up to its first NUL
} ut_error_record;

typedef void (*uter_encode_fn)(ut_context *context, const ut_error_record *record, uint8_t *area,
                               void *user, int32_t *length);
typedef void (*uter_decode_fn)(ut_context *context, ut_error_record *record, const uint8_t *bytes,
                               int32_t length, void *user);
typedef void (*uter_free_fn)(ut_context *context, ut_error_record *record, void *user);
// 1 when a text was put into the buffer (described by `text`), 0 when there is none.
typedef int (*uter_message_fn)(ut_context *context, const ut_error_record *record, char *buffer,
                               int32_t size, void *user, ut_tkstring *text);
// 1 when the text was cut off at the end of the buffer; each segment is a run of the output
// in one character set.
typedef int (*uter_format_fn)(ut_context *context, const ut_error_record *record, char *buffer,
                              int32_t size, ut_tkstring *segments, int32_t capacity, void *user,
                              int32_t *length, int32_t *segment_count);

typedef struct ut_error_facility {
    uint32_t flags;
    int32_t code;
    const ut_tkstring *name;
    uter_format_fn format;
    uter_encode_fn encode;
    uter_decode_fn decode;
    uter_message_fn message;
    uter_free_fn free;
    void *user;
} ut_error_facility;

int uterst(ut_context *context);
void utersh(ut_context *context);
int uterre(ut_context *context, const ut_error_facility *const *descriptors, int32_t count);
void uterpu(ut_context *context, const ut_error_record *record);
void uters(ut_context *context, const ut_error_record *record);
void utercl(ut_context *context);
int uterg(ut_context *context, ut_error_record *record, int32_t position);
void uterfr(ut_context *context, ut_error_record *record);
void utertr(ut_context *context, int32_t position, char *buffer, int32_t size, ut_tkstring *segments,
            int32_t capacity, int32_t *length, int32_t *segment_count, int32_t *cut_off);
int32_t uterde(ut_context *context);
int32_t utergpd(ut_context *context);
int32_t utergcd(ut_context *context);
int32_t utergsv(ut_context *context);
void uterss(ut_context *context, int32_t value);
void uterms(ut_context *context, int32_t value);

#ifdef __cplusplus
}
#endif
