// Paged file access of the operating-system layer: a page pool of 4096-byte buffers shared
// by file views read and written by byte position, the temporary directory and unique
// temporary names, and the low-level open, close and delete by descriptor under the views.
#pragma once

#include "ca_context.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SCAF_PAGE_SIZE = 4096, SCAF_PAGE_SHIFT = 12 };

// Open mode bits of scafoopen and scafvopen.
enum {
    SCAF_MODE_IGNORED = 0x002,
    SCAF_MODE_APPEND = 0x008,
    SCAF_MODE_CREATE = 0x020,
    SCAF_MODE_TEMPORARY = 0x040,
    SCAF_MODE_TRUNCATE = 0x100,
};

#define SCAF_ERR_READ 0x90805002u
#define SCAF_ERR_WRITE 0x90805003u
#define SCAF_ERR_CLOSE 0x90805004u
#define SCAF_ERR_TOO_MANY 0x90805005u
#define SCAF_ERR_SEEK 0x90805006u
#define SCAF_ERR_READ_ONLY 0x90805009u
#define SCAF_ERR_EMPTY_NAME 0x9080500au
#define SCAF_ERR_REFUSED_MISSING 0x9080500cu
#define SCAF_ERR_REFUSED 0x9080500du
#define SCAF_ERR_OPEN 0x9080500eu
#define SCAF_ERR_PATH 0x90805011u
#define SCAF_ERR_NULL_NAME 0x90805012u
#define SCAF_ERR_DELETE 0x90805014u
#define SCAF_ERR_NULL 0x90805015u
#define SCAF_ERR_TMPDIR 0x90805016u

typedef struct ca_open_file {
    int32_t descriptor;
    char *name;
} ca_open_file;

typedef struct ca_file_view {
    ca_open_file *file;
    char *name;
    uint32_t page_count;
    uint32_t position;
    uint16_t mode;
} ca_file_view;

typedef struct ca_page_slot {
    ca_file_view *owner;
    uint32_t page;
    struct ca_page_slot *next;
    unsigned char *buffer;
    uint8_t flags;  // bit 0: dirty
} ca_page_slot;

typedef struct ca_page_pool {
    ca_page_slot *last_used;
    ca_page_slot *slots;
    ca_page_slot **hash_heads;
    ca_page_slot *free_slots;
    ca_page_slot *hand;
    uint16_t slot_count;
    char *temporary_prefix;
    uint16_t name_counter;
    uint32_t on_demand;
} ca_page_pool;

uint32_t scaftmpdir(ca_context *context, char *buffer, uint32_t size);
ca_page_pool *scafcreate(ca_context *context, uint16_t count);
ca_page_pool *scafdcreate(ca_context *context, uint16_t count);
ca_page_pool *scafzcreate(ca_context *context, uint16_t count, uint32_t on_demand);
uint32_t scafdestroy(ca_context *context, ca_page_pool *pool);
char *scafzname(ca_context *context, ca_page_pool *pool, const char *prefix);
// The process's reservations of temporary names whose files are not made yet (a new
// temporary view makes its file at its first write): scafzreserve is false for a name
// already held, and scafzname never hands out a held name.
int scafzreserve(const char *name);
void scafzunreserve(const char *name);
// True, once, for the name scafzname has just handed out on this thread with no entry of it
// on the disk: the new view's open takes that look as its own.
int scafzfound(const char *name);
void scafzfill(char *destination, uint16_t divisor, uint16_t value);
char scafzdigit(uint16_t value);
ca_open_file *scafoopen(ca_context *context, const char *name, uint32_t mode);
uint32_t scafoclose(ca_context *context, ca_open_file *file);
uint32_t scafodelete(ca_context *context, const char *name);
ca_file_view *scafvopen(ca_context *context, ca_page_pool *pool, const char *name, uint32_t mode);
uint32_t scafvclose(ca_context *context, ca_page_pool *pool, ca_file_view *view);
// The view's open file; a new temporary view makes it here, on first need. Null after a
// failure, with the open's code pushed.
ca_open_file *scafvfile(ca_context *context, ca_file_view *view);
uint32_t scafvmove(ca_context *context, ca_page_pool *pool, ca_file_view *view, void *buffer,
                   uint32_t length, int8_t direction);
unsigned char *scafvgptr(ca_context *context, ca_page_pool *pool, ca_file_view *view, uint32_t page);
uint32_t scafbread(ca_context *context, ca_page_pool *pool, ca_open_file *file, uint32_t page,
                   unsigned char *buffer);
uint32_t scafbwrite(ca_context *context, ca_page_pool *pool, ca_open_file *file, uint32_t page,
                    const unsigned char *buffer);
uint32_t scafbfree(ca_context *context, ca_page_pool *pool, ca_page_slot *slot);
uint32_t scafbfflush(ca_context *context, ca_page_pool *pool, ca_file_view *view);
uint32_t scafbdclear(ca_context *context, ca_page_pool *pool, ca_file_view *view);

#ifdef __cplusplus
}
#endif
