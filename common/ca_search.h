// String search and template substitution of the common area: a Boyer-Moore searcher that
// pulls its text one byte at a time through a callback and reports every non-overlapping
// occurrence, and caussb, which fills "$0".."$9" markers of a template with argument texts.
#pragma once

#include "ca_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// Delivers the next byte of the text; 0 ends the text.
typedef int (*caus_read_fn)(ca_context *context, uintptr_t argument);
// Nonzero when the text byte matches the pattern byte.
typedef uint32_t (*caus_match_fn)(ca_context *context, uintptr_t argument, int text_byte,
                                  int pattern_byte);
// Called for each occurrence; nonzero stops the search.
typedef uint32_t (*caus_report_fn)(ca_context *context, uintptr_t argument, uint32_t position,
                                   uint32_t length);

typedef struct ca_string_searcher {
    const unsigned char *pattern;
    uint32_t length;
    uint32_t shift[256];
    caus_read_fn read;
    uintptr_t read_argument;
    uint32_t reserved;
    caus_match_fn match;
    uintptr_t match_argument;
} ca_string_searcher;

enum { CAUS_ATTR_MATCH = 0x1, CAUS_ATTR_BOTH_CASES = 0x2 };

typedef struct caus_attributes {
    uint32_t mask;
    caus_match_fn match;
    uintptr_t match_argument;
} caus_attributes;

#define CAUS_ERR_NO_SEARCHER 0x10292001u
#define CAUS_ERR_NO_MATCH 0x10292002u

ca_string_searcher *causcreate(ca_context *context, const void *pattern, uint32_t length,
                               caus_read_fn read, uintptr_t read_argument);
uint32_t causdestroy(ca_context *context, ca_string_searcher *searcher);
uint32_t causset(ca_context *context, ca_string_searcher *searcher, const caus_attributes *attributes);
uint32_t causget(ca_context *context, ca_string_searcher *searcher, caus_attributes *attributes);
uint32_t caussearch(ca_context *context, ca_string_searcher *searcher, caus_report_fn report,
                    uintptr_t report_argument);
uint32_t causmatch(ca_context *context, ca_string_searcher *searcher, const unsigned char *window,
                   uint32_t offset, uint32_t m);
uint32_t causscmatch(ca_context *context, uintptr_t argument, int a, int b);
uint32_t causicmatch(ca_context *context, uintptr_t argument, int a, int b);
char *caussb(ca_context *context, size_t size, char *buffer, const char *templ, int count,
             const char *const *arguments);

#ifdef __cplusplus
}
#endif
