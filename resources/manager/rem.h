// quorvel, the resource manager: resource files kept in the object store, the named and typed
// resources in them, the node trees that are their contents and the byte stream those trees
// are stored as.
//
// Entry points: remsu / remsd (start, stop), remcal / remcrl / remcfr (caller blocks), remep
// (error push), remqv (version), remhsh (name hash); remf* (files), remr* (resources), remn*
// (nodes), remsnw / remsnps / remsnr (streams).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ut_charset.h"
#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    REM_FACILITY = 31415,

    REM_FAILED = 1,
    REM_NO_MEMORY = 1000,
    REM_MISSING_FIELD = 2000,
    REM_TOO_MANY_HEADER_FIELDS = 2001,
    REM_NOT_RESOURCE_FILE = 2002,
    REM_RENAME_REFUSED = 2003,
    REM_NOT_WRITABLE = 2004,
    REM_BAD_PATH = 2100,
    REM_NO_NODE = 2101,
    REM_NODE_MISSING = 2102,
    REM_WRONG_NODE = 2103,
    REM_BUFFER_SMALL = 2104,
    REM_WRONG_KIND = 2105,
    REM_OUT_OF_RANGE = 2106,
    REM_RESOURCE_EXISTS = 2200,
    REM_NO_RESOURCE = 2201,
    REM_TOOLKIT_REFUSED = 10000,
    REM_STORE_FAILED = 20000,
};

// Node kinds.
enum {
    REM_BOOLEAN = 1,
    REM_U1 = 2,
    REM_U2 = 3,
    REM_U4 = 4,
    REM_UWORD = 5,
    REM_S1 = 6,
    REM_S2 = 7,
    REM_S4 = 8,
    REM_SWORD = 9,
    REM_BINARY = 11,
    REM_CSTRING = 12,
    REM_TKSTRING = 13,
    REM_DATA = 14,
    REM_LIST = 15,
    REM_PLAIN = 16,
    REM_LONG = 17,
};

typedef struct rem_node rem_node;
typedef struct rem_resource_file rem_resource_file;

typedef void *(*rem_alloc_fn)(void *allocator_context, size_t size);
typedef void *(*rem_realloc_fn)(void *allocator_context, void *block, size_t size);
typedef void (*rem_free_fn)(void *allocator_context, void *block);

// Start-up request: a mask, then the words its bits select.
typedef struct rem_startup {
    uint32_t mask;           // 0x01 allocator, 0x04 conversion, 0x08 name mode, 0x10 save private,
                             // 0x20 font matching, 0x40 design layout
    void *allocator_context;
    rem_alloc_fn allocate;
    rem_realloc_fn reallocate;
    rem_free_fn free;
    uint32_t unused;
    int32_t conversion;
    int32_t name_mode;
    int32_t save_private;
    int32_t font_matching;
    int32_t design_layout;
} rem_startup;

int32_t remsu(ut_context *ctx, const rem_startup *request);
void remsd(ut_context *ctx);
void *remcal(ut_context *ctx, size_t size);
void *remcrl(ut_context *ctx, void *block, size_t size);
void remcfr(ut_context *ctx, void *block);
int32_t remep(ut_context *ctx, int32_t number);
void remqv(ut_context *ctx, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f);
// The 8-bit name hash every hashed table of the library spreads names with.
uint8_t remhsh(const char *text);

// Open and create requests: a mask, then five words.
typedef struct rem_file_request {
    uint32_t mask;           // REMFR_* bits, one a field
    const char *path;
    int32_t write_mode;
    const char *first_code;
    const char *second_code;
    int32_t shared;
} rem_file_request;
enum : uint32_t {
    REMFR_PATH = 0x01, REMFR_WRITE_MODE = 0x02, REMFR_FIRST_CODE = 0x04, REMFR_SECOND_CODE = 0x08, REMFR_SHARED = 0x10,
};

rem_resource_file *remfop(ut_context *ctx, const rem_file_request *request);
// 1 when remfop would open the request's file (memory permitting), else 0, with the errors
// remfop would leave, told from its store, header and directory length: the directory's
// entries and the names, which a look for the file never reads, are left in the file.
int32_t rem_file_opens(ut_context *ctx, const rem_file_request *request);
rem_resource_file *remfcr(ut_context *ctx, const rem_file_request *request);
int32_t remfco(ut_context *ctx, rem_resource_file *file);
int32_t remfca(ut_context *ctx, rem_resource_file *file);
int32_t remfcl(ut_context *ctx, rem_resource_file *file);
int32_t remfrn(ut_context *ctx, rem_resource_file *file, const char *new_path);
int32_t remfcpy(ut_context *ctx, rem_resource_file *file, const char *new_path);
int32_t remfsd(ut_context *ctx, rem_resource_file *file, const char *text);
int32_t remfgd(ut_context *ctx, rem_resource_file *file, int32_t size, char *buffer);

// One resource as listed.
typedef struct rem_listing {
    char name[32];
    char type[32];
    char description[80];
    int32_t string_group;
    int32_t string_count;
} rem_listing;

int32_t remrlst(ut_context *ctx, rem_resource_file *file, int32_t *count, rem_listing **array);
int32_t remrno(ut_context *ctx, rem_resource_file *file);
int32_t remrlh(ut_context *ctx, rem_resource_file *file, int32_t first, rem_listing *buffer, int32_t maximum);
rem_resource_file *remrff(ut_context *ctx, const char *name, const char *type);
int32_t remrcr(ut_context *ctx, rem_resource_file *file, const char *name, const char *type);
int32_t remrdy(ut_context *ctx, rem_resource_file *file, const char *name, const char *type);
int32_t remrrn(ut_context *ctx, rem_resource_file *file, const char *new_name, const char *new_type,
               const char *old_name, const char *old_type);
int32_t remrsc(ut_context *ctx, rem_resource_file *file, const char *name, const char *type, rem_node *start,
               const char *path);
int32_t remrgc(ut_context *ctx, rem_resource_file *file, const char *name, const char *type, rem_node *start,
               const char *path);
int32_t remrsd(ut_context *ctx, rem_resource_file *file, const char *name, const char *type, const char *text);
int32_t remrgd(ut_context *ctx, rem_resource_file *file, const char *name, const char *type, int32_t size,
               char *buffer);

// Nodes.
rem_node *remnfd(ut_context *ctx, rem_node *start, const char *path);
rem_node *remncr(ut_context *ctx);
rem_node *remnct(ut_context *ctx, rem_node *start, const char *path);
rem_node *remncl(ut_context *ctx, rem_node *start, const char *path);
int32_t remndy(ut_context *ctx, rem_node *start, const char *path);
int32_t remney(ut_context *ctx, rem_node *start, const char *path);
int32_t remnty(ut_context *ctx, rem_node *start, const char *path);
int16_t remnnc(ut_context *ctx, rem_node *start, const char *path);
int32_t remnnm(ut_context *ctx, rem_node *ancestor, rem_node *node, int32_t size, int32_t *length, char **text);
int32_t remnmv(ut_context *ctx, rem_node *dst, const char *dst_path, rem_node *src, const char *src_path);
int32_t remncp(ut_context *ctx, rem_node *dst, const char *dst_path, rem_node *src, const char *src_path);

rem_node *remnsbo(ut_context *ctx, rem_node *start, const char *path, int32_t value);
rem_node *remnsu1(ut_context *ctx, rem_node *start, const char *path, uint8_t value);
rem_node *remnsu2(ut_context *ctx, rem_node *start, const char *path, uint16_t value);
rem_node *remnsu4(ut_context *ctx, rem_node *start, const char *path, uint32_t value);
rem_node *remnsuw(ut_context *ctx, rem_node *start, const char *path, uint32_t value);
rem_node *remnsew(ut_context *ctx, rem_node *start, const char *path, int32_t value);
rem_node *remnss1(ut_context *ctx, rem_node *start, const char *path, int8_t value);
rem_node *remnss2(ut_context *ctx, rem_node *start, const char *path, int16_t value);
rem_node *remnss4(ut_context *ctx, rem_node *start, const char *path, int32_t value);
rem_node *remnssw(ut_context *ctx, rem_node *start, const char *path, int32_t value);
rem_node *remnsd(ut_context *ctx, rem_node *start, const char *path, uint32_t value);
rem_node *remnsl(ut_context *ctx, rem_node *start, const char *path, const uint32_t value[2]);
rem_node *remnsb(ut_context *ctx, rem_node *start, const char *path, int32_t length, const void *bytes);
rem_node *remnsc(ut_context *ctx, rem_node *start, const char *path, const char *text);
rem_node *remnss(ut_context *ctx, rem_node *start, const char *path, const char *text, int32_t length,
                 int32_t charset);

int32_t remngbo(ut_context *ctx, rem_node *start, const char *path, int32_t *value);
int32_t remngu1(ut_context *ctx, rem_node *start, const char *path, uint8_t *value);
int32_t remngu2(ut_context *ctx, rem_node *start, const char *path, uint16_t *value);
int32_t remngu4(ut_context *ctx, rem_node *start, const char *path, uint32_t *value);
int32_t remnguw(ut_context *ctx, rem_node *start, const char *path, uint16_t *value);
int32_t remngew(ut_context *ctx, rem_node *start, const char *path, uint16_t *value);
int32_t remngs1(ut_context *ctx, rem_node *start, const char *path, int8_t *value);
int32_t remngs2(ut_context *ctx, rem_node *start, const char *path, int16_t *value);
int32_t remngs4(ut_context *ctx, rem_node *start, const char *path, int32_t *value);
int32_t remngsw(ut_context *ctx, rem_node *start, const char *path, int16_t *value);
int32_t remngd(ut_context *ctx, rem_node *start, const char *path, uint32_t *value);
int32_t remngl(ut_context *ctx, rem_node *start, const char *path, uint32_t value[2]);
int32_t remngbl(ut_context *ctx, rem_node *start, const char *path, int32_t *length);
int32_t remnlb(ut_context *ctx, rem_node *start, const char *path, int32_t maximum, int32_t *length, void *buffer);
int32_t remngb(ut_context *ctx, rem_node *start, const char *path, int32_t *length, void **block);
int32_t remngcl(ut_context *ctx, rem_node *start, const char *path, int32_t *length);
int32_t remnlc(ut_context *ctx, rem_node *start, const char *path, int32_t maximum, int32_t *length, char *buffer);
int32_t remngch(ut_context *ctx, rem_node *start, const char *path, int32_t *length, char **block);
int32_t remngsl(ut_context *ctx, rem_node *start, const char *path, int32_t *length);
int32_t remnls(ut_context *ctx, rem_node *start, const char *path, int32_t maximum, ut_tkstring *text);
int32_t remngsg(ut_context *ctx, rem_node *start, const char *path, ut_tkstring *text);
int32_t remngcs(ut_context *ctx, rem_node *start, const char *path, ut_tkstring *text);

// String tables and languages.
int32_t remysl(ut_context *ctx, rem_resource_file *file, const char *read_code, const char *write_code);
// The languages present: 3 characters padded with blanks and a terminator each, the base table
// first; the number of tables, 0 on failure.
int32_t remyql(ut_context *ctx, rem_resource_file *file, char (*codes)[4]);
int32_t remycr(ut_context *ctx, rem_resource_file *file, const char *code);
int32_t remyfd(ut_context *ctx, rem_resource_file *file, const char *code);
int32_t remyss(ut_context *ctx, rem_resource_file *file, int32_t cls, uint32_t group, uint32_t number,
               const ut_tkstring *text);
int32_t remygs(ut_context *ctx, rem_resource_file *file, int32_t cls, uint32_t group, uint32_t number,
               ut_tkstring *text);
int32_t remysbl(ut_context *ctx, rem_resource_file *file, const char *code);
int32_t remygbl(ut_context *ctx, rem_resource_file *file, char *buffer);
int32_t remygdc(void);
int32_t remybic(int32_t charset, int32_t *bidirectional);
// String groups of the resources: set one resource's group; list {group, count} per resource
// (an array of 2 * count words from the resource manager's allocator).
int32_t remysri(ut_context *ctx, rem_resource_file *file, const char *type, const char *name, int32_t group);
int32_t remysnl(ut_context *ctx, rem_resource_file *file, int32_t *count, uint32_t **pairs);

// Streams.
enum { REM_STREAM_BUFFER = 4080, REM_RESOURCE_MODE = 1 };
typedef void (*rem_write_fn)(ut_context *ctx, void *cookie, int32_t count, const uint8_t *buffer);
typedef int32_t (*rem_name_number_fn)(ut_context *ctx, void *cookie, const char *name);
typedef struct rem_reader rem_reader;
// Fills the reader's buffer (rem_reader_buffer) with up to `capacity` next bytes of the stream
// and returns how many it gave; a stream that has ended gives 0.
typedef int32_t (*rem_read_fn)(ut_context *ctx, void *cookie, int32_t capacity, rem_reader *reader);
typedef const char *(*rem_name_text_fn)(ut_context *ctx, void *cookie, int32_t number);
uint8_t *rem_reader_buffer(rem_reader *reader);

int32_t remsnw(ut_context *ctx, rem_node *start, const char *path, void *cookie, rem_write_fn write,
               rem_name_number_fn name, int32_t mode);
int32_t remsnps(ut_context *ctx, rem_node *start, const char *path, int32_t numbered);
int32_t remsnr(ut_context *ctx, rem_node *start, const char *path, void *cookie, rem_read_fn read,
               rem_name_text_fn name, uint32_t extra);

// Key and modifier names: pairs sorted by name in byte order.
typedef struct utt_name_code {
    const char *name;
    uint32_t code;
} utt_name_code;
extern const utt_name_code uttkskp[61];
extern const utt_name_code uttkmdp[28];

#ifdef __cplusplus
}
#endif
