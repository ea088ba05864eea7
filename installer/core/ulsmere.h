// The installer's core services: numbered message files, language handles over the language
// data, the variable lookup of the environment and the registry, and the security settings'
// registry values. Plain C entry points; no exception leaves the library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Language contexts and handles ----

// Context status values.
enum {
    LX_STATUS_GOOD = 0,
    LX_STATUS_NO_DATA = 5,
    LX_STATUS_TRUNCATED = 6,
    LX_STATUS_MISSING_SET = 8,
    LX_STATUS_BUILT_IN = 22,   // no usable boot file: the built-in data is in use
    LX_STATUS_STORAGE_ORDER = 25,
};

typedef struct lxctx {
    int32_t status;
    uint32_t consumed;
    uint16_t plan_cache[2][2];   // source and target set numbers of the last plans
    void *plans[2];              // those plans, the last pair's and its reverse
    const void *objects;         // the object table
    const void *callbacks;
} lxctx;

// A language handle: object indexes into the context's object table and the settings that
// follow from them. Callers allocate it and copy it by value.
typedef struct lxhnd {
    uint16_t charset;
    uint16_t territory;
    uint16_t currency_territory;
    uint16_t language;
    uint16_t date_language;
    uint16_t sort;
    uint16_t calendar;
    uint32_t flags;
    char numeric[2];
    char monetary[2];
    char list_separator;
    char currency[11];
    uint8_t currency_length;
    char debit[12];
    uint8_t debit_length;
    char credit[12];
    uint8_t credit_length;
    char date_format[32];
    uint8_t date_format_length;
    uint8_t character_width;
    uint16_t default_charset;
    uint16_t default_territory;
    uint16_t name_charset;
    uint8_t storage_order;
} lxhnd;

enum {
    LX_FLAG_SINGLE_BYTE = 0x10,
    LX_FLAG_DATE_FORMAT = 0x20,
    LX_FLAG_AMERICAN = 0x40,
    LX_FLAG_DATE_AMERICAN = 0x20000,
};

int32_t lxinitc(lxctx *context, const void *object_table, const void *callbacks, int share);
int32_t lxlterm(lxctx *context);
lxhnd *lxhlntoid(const char *name, size_t length, lxhnd *handle, lxctx *context);
lxhnd *lxhcurrlangid(lxhnd *handle, lxctx *context);
// Item codes 0 to 84; the answer is a terminated text in the handle's character set.
char *lxhlinfo(const lxhnd *handle, int item, char *destination, size_t length, lxctx *context);

// ---- Message files ----

// The message handle; the caller's storage, filled by lmsaid and lmsaip.
typedef struct lmshandle {
    uint8_t state;   // 0 not initialised, 1 no message file, 2 open, 3 fully cached
    int file;        // -1 when closed
    uint32_t index_blocks;
    uint32_t data_blocks;
    uint32_t data_list;    // offsets of slots in the cache; 0 is none
    uint32_t index_list;
    unsigned char *cache;
    uint32_t attribute;
    char text[124];
    int32_t status;   // 0 found, 1 no message file, 2 not found
    const char *product;
    const char *facility;
    const void *client_charset;
    const void *ascii_charset;
    const void *file_charset;
    lxctx *context;
} lmshandle;

enum { LMS_FOUND = 0, LMS_NO_FILE = 1, LMS_NOT_FOUND = 2 };
enum { LMS_CACHE_TOO_SMALL = 88 };

lmshandle *lmsaid(lmshandle *handle, const char *directory, const char *product, const char *facility,
                  void *reserved, const lxhnd *language, lxctx *context, uint32_t *required_size);
lmshandle *lmsaip(lmshandle *handle, const char *product, const char *facility, void *reserved,
                  const lxhnd *language, lxctx *context, uint32_t *required_size);
void lmsacin(void *buffer, uint32_t size, int mode);
void lmsacbn(lmshandle *handle, void *buffer, int preload);
const char *lmsagbf(lmshandle *handle, uint32_t number, char *destination, size_t length);
int32_t lmsatrm(lmshandle *handle);

// ---- Variable lookup ----

typedef struct slctstatus {
    int32_t code;
    int32_t second;
    int32_t third;
} slctstatus;

enum {
    SLCT_NO_VALUE = 21000,
    SLCT_TOO_LONG = 21001,
    SLCT_BAD_ARGUMENTS = 21100,
    SLCT_NAME_OR_RESULT_TOO_LONG = 21101,
};

// Returns the length of the value written to `output` (not terminated), -1 when no source
// has the name, -2 on error (status code 21100 or 21101).
int32_t slctbev(slctstatus *status, const char *name, uint32_t name_length, char *output,
                uint32_t output_size, int32_t flags);
// Makes the next query of the current language read the NLS settings again.
void sssetphclr(void);
// 0 for Win32s, 1 for the Windows 95 family, 2 for the Windows NT family.
int32_t ulsm_platform(void);

// ---- Password verifier ----

// Writes 16 upper-case hexadecimal digits (no terminator) made from the first text followed by
// the second, case folded; returns 16, or 0 when the output has under 16 bytes or the texts
// together exceed 60 characters. `charset` is a character set of the language data, or null.
uint32_t lmxepwe(char *output, uint32_t size, const char *second, size_t second_length, const char *first,
                 size_t first_length, const void *charset);

// ---- Security settings in the registry (HKEY_LOCAL_MACHINE\SOFTWARE\QUENDAL\SECURITY) ----

// Results: 0 success, 1 failure, 2 (read only) no such value.
int32_t ulsm_security_read(void *buffer, uint32_t size, uint32_t *length, const char *name);
int32_t ulsm_security_write(const void *data, uint32_t length, const char *name);
int32_t ulsm_security_delete(const char *name);

#ifdef __cplusplus
}
#endif
