// The quark table of a context block (slot 16): strings turned into unique,
// reference-counted handles, so that equal names compare as handles and are kept once.
//
// Entry points: utqkst / utqksh (start, shut down), utqks2q (strings to quarks),
// utqkq2s (quarks to strings), utqkcp (add a reference), utqkd (release one).
#pragma once

#include <stdint.h>

#include "ut_charset.h"
#include "ut_context.h"
#include "ut_string.h"

#ifdef __cplusplus
extern "C" {
#endif

// Statuses beyond 0.
enum {
    UTQK_FAILED = 1,
    UTQK_OUT_OF_MEMORY = 2,
    UTQK_NOT_FOUND = 3,
    UTQK_BAD_ARGUMENT = UT_STATUS_BAD_ARGUMENT,
};

enum { UTQK_DESC_CHARSET = 0x1 };

typedef struct ut_quark_desc {
    uint32_t flags;
    int32_t charset;  // the default id of the table's strings, with UTQK_DESC_CHARSET
} ut_quark_desc;

typedef struct ut_quark_entry *ut_quark;

int utqkst(ut_context *context, const ut_quark_desc *descriptor);
int utqksh(ut_context *context);
int utqks2q(ut_context *context, const ut_tkstring *strings, ut_quark *quarks, int32_t count,
            int create);
int utqkq2s(ut_context *context, ut_string_context *strings_context, ut_tkstring *strings,
            const ut_quark *quarks, int32_t count);
ut_quark utqkcp(ut_context *context, ut_quark quark);
int utqkd(ut_context *context, ut_quark quark);

#ifdef __cplusplus
}
#endif
