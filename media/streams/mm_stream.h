// Storage streams: one byte-stream interface (open, read, write, seek, tell, close) over a
// memory segment, a file, a long field of the resource object store, a long column of a
// database table or caller callbacks,
// chosen by a storage descriptor; and the small media utilities (toolkit-string copy and
// length, bit-field copy).
//
// Entry points: mmrpo, mmrpc, mmrpr, mmrpw, mmrps, mmrpt (streams); mmrpcp, mmrpf
// (descriptors); mmrpcs (cursor change), mmrpdbb_databasebind (bind step of database
// streams); mmut_bits_copy, mmutcpystr, mmutstrlen (utilities).
#pragma once

#include <stdint.h>

#include "mm_segment.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ros_store ros_store;
struct upi_logon_area;

// A toolkit string as the media libraries pass it: text, length (-1 for a terminated text)
// and character-set identifier.
typedef struct mm_toolkit_string {
    char *text;
    int32_t length;
    uint16_t charset;
} mm_toolkit_string;

// Storage kinds of a descriptor.
enum {
    MMRP_SEGMENT = 1,
    MMRP_FILE = 2,
    MMRP_STORE_LONG_FIELD = 4,
    MMRP_DATABASE_COLUMN = 8,
    MMRP_CALLBACKS = 16,
    MMRP_RESERVED = 32,
};

typedef void *(*mmrp_open_cb)(void *user, const char *mode);
typedef void (*mmrp_close_cb)(void *user, void *handle);
typedef uint32_t (*mmrp_read_cb)(void *user, void *handle, uint32_t count, void *buffer);
typedef uint32_t (*mmrp_write_cb)(void *user, void *handle, uint32_t count, const void *data);
typedef int32_t (*mmrp_seek_cb)(void *user, void *handle, int32_t offset, int32_t whence);
typedef uint32_t (*mmrp_tell_cb)(void *user, void *handle);
// A bind variable of a database stream's statement: the stream fills in the name, the bind
// callback the value (pointer, length, external type, indicator -1 for null).
typedef struct mmrp_bind_variable {
    const void *value;
    int32_t value_length;
    int16_t type;
    int16_t indicator;
    char *name;
    uint16_t name_capacity;
    uint16_t name_length;
} mmrp_bind_variable;

typedef int32_t (*mmrp_bind_cb)(void *user, int32_t count, mmrp_bind_variable *records);

typedef struct mmrp_descriptor {
    uint32_t kind;
    union {
        mmmm_segment *segment;
        mm_toolkit_string path;
        struct {
            ros_store *store;
            int32_t long_field;
            char table[32];
            int32_t module;
        } store;
        struct {
            struct upi_logon_area *connection;
            char table[31];
            char column[31];
            int32_t external_type;
            char *clause;
            int32_t cursor;
            mmrp_bind_cb bind;
            void *bind_user;
        } column;
        struct {
            void *user;
            mmrp_open_cb open;
            mmrp_close_cb close;
            mmrp_read_cb read;
            mmrp_write_cb write;
            mmrp_seek_cb seek;
            mmrp_tell_cb tell;
        } callbacks;
    } u;
} mmrp_descriptor;

typedef struct mmrp_stream mmrp_stream;

mmrp_stream *mmrpo(ut_context *context, const mmrp_descriptor *descriptor, const char *mode);
void mmrpc(ut_context *context, mmrp_stream *stream);
uint32_t mmrpr(ut_context *context, mmrp_stream *stream, uint32_t count, void *buffer);
uint32_t mmrpw(ut_context *context, mmrp_stream *stream, uint32_t count, const void *data);
int mmrps(ut_context *context, mmrp_stream *stream, int32_t offset, int32_t whence);
uint32_t mmrpt(ut_context *context, mmrp_stream *stream);
int mmrpcp(ut_context *context, mmrp_descriptor *destination, const mmrp_descriptor *source);
int mmrpcs(ut_context *context, mmrp_stream *stream, void *unused, int32_t cursor);
int mmrpdbb_databasebind(ut_context *context, mmrp_stream *stream, int skip_first);
void mmrpf(ut_context *context, mmrp_descriptor *descriptor);

void mmut_bits_copy(const uint8_t *source, uint8_t *destination, int source_bit, int destination_bit,
                    uint32_t count);
int mmutcpystr(ut_context *context, mm_toolkit_string *destination, const mm_toolkit_string *source);
uint32_t mmutstrlen(ut_context *context, const mm_toolkit_string *string);

#ifdef __cplusplus
}
#endif
