// The operating-system layer of the common area: buffered files over the C library's
// streams and the file-name operations beside them (existence, directory and extension
// tests, name builders, copy, rename, remove, size, temporary names and permissions).
#pragma once

#include <stdio.h>

#include "ca_context.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ca_buffered_file {
    FILE *stream;
    char *name;       // owned copy; null for a standard stream
    uint32_t mode;    // SCAB_MODE_* bits
    uint32_t stdnum;  // 0 named file, 1 input, 2 output, 3 error
};

enum { SCAB_KIND_OPEN = 0x1, SCAB_KIND_POSITION = 0x2, SCAB_KIND_STANDARD = 0x4 };
enum { SCAB_MODE_TRUNCATE = 0x1, SCAB_MODE_CREATE = 0x2, SCAB_MODE_WRITE = 0x4, SCAB_MODE_DELETE = 0x8 };

typedef struct scab_attributes {
    uint32_t kind;
    uint32_t mode;
    int32_t position;  // -1 end, 0 start, n > 0 after the first n characters
    uint32_t stream;   // 1, 2 or 3 for a standard stream
} scab_attributes;

// Room a caller gives scabtmpnam.
enum { SCAB_TMPNAM_SIZE = 64 };

#define SCAB_ERR_EOF 0x90801001u
#define SCAB_ERR_MISSING 0x90801002u
#define SCAB_ERR_TRUNCATE 0x90801003u
#define SCAB_ERR_POSITION 0x90801004u
#define SCAB_ERR_CLOSE 0x90801005u
#define SCAB_ERR_CGET 0x90801006u
#define SCAB_ERR_CPUT 0x90801007u
#define SCAB_ERR_READ 0x90801008u
#define SCAB_ERR_SGET 0x90801009u
#define SCAB_ERR_SPUT 0x9080100au
#define SCAB_ERR_WRITE 0x9080100bu
#define SCAB_ERR_STAT 0x9080100cu
#define SCAB_ERR_NAME 0x9080100du
#define SCAB_ERR_OPEN 0x9080100eu
#define SCAB_ERR_SIZE 0x90801010u
#define SCAB_ERR_COPY 0x90801011u
#define SCAB_ERR_REMOVE 0x90801012u
#define SCAB_ERR_RENAME 0x90801013u
#define SCAB_ERR_TMPNAM 0x90801014u
#define SCAB_ERR_SETMODE 0x90801015u

ca_buffered_file *scabcreate(ca_context *context, const char *name, const scab_attributes *attributes);
// A handle that writes through a file already open for writing at its start, under `name`,
// and closes it with itself; none (the descriptor still the caller's) when it cannot be made.
ca_buffered_file *scabfdopen(ca_context *context, int fd, const char *name);
ca_buffered_file *scabopen(ca_context *context, const char *name, const char *mode);
uint32_t scabdestroy(ca_context *context, ca_buffered_file *file);
uint32_t scabclose(ca_context *context, ca_buffered_file *file);
uint32_t scabposition(ca_context *context, ca_buffered_file *file, int32_t position);
uint32_t scabcget(ca_context *context, ca_buffered_file *file, unsigned char *byte);
uint32_t scabcput(ca_context *context, ca_buffered_file *file, int byte);
uint32_t scabread(ca_context *context, ca_buffered_file *file, void *buffer, size_t count,
                  size_t size, size_t *read);
uint32_t scabwrite(ca_context *context, ca_buffered_file *file, const void *buffer, size_t count,
                   size_t size, size_t *written);
uint32_t scabsget(ca_context *context, ca_buffered_file *file, char *buffer, int size);
uint32_t scabsput(ca_context *context, ca_buffered_file *file, const char *text);
void scabflush(ca_context *context, ca_buffered_file *file);
uint32_t scabfsize(ca_context *context, ca_buffered_file *file, uint32_t *size);
int scabfexist(ca_context *context, const char *name);
int scabdspecified(ca_context *context, const char *name);
int scabtspecified(ca_context *context, const char *name);
int scabstspecified(ca_context *context, const char *name, const char *extension);
uint32_t scabatype(ca_context *context, const char *name, const char *extension, char *output,
                   uint32_t *length);
uint32_t scabadir(ca_context *context, const char *name, const char *directory, char *output,
                  uint32_t *length);
uint32_t scabcopy(ca_context *context, const char *source, const char *destination);
uint32_t scabrename(ca_context *context, const char *old_name, const char *new_name);
uint32_t scabremove(ca_context *context, const char *name);
uint32_t scabtmpnam(ca_context *context, char *buffer);
// The folder temporary files go in: TARVEX25_TMP, else TMPDIR, else the system's.
const char *scabtmpdir(void);
uint32_t scabgetmode(ca_context *context, const char *name, uint32_t *permissions);
uint32_t scabsetmode(ca_context *context, const char *name, uint32_t permissions);

#ifdef __cplusplus
}
#endif
