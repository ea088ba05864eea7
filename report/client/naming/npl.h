// The element coder of the name-server messages' ASN.1 form: definite-length basic encoding
// over a stream's read, write and flush callbacks. Errors go to the network context's error
// stack under facility 6; a coder that failed refuses all further work with 103.
#pragma once
#include <cstddef>
#include <cstdint>

struct nl_global;
struct npl_coder;

constexpr int32_t NPL_FACILITY = 6;

enum npl_mask : uint8_t {
    NPL_CLASS = 1,
    NPL_FORM = 2,
    NPL_TAG = 4,
    NPL_HEADER_LENGTH = 8,
    NPL_CONTENT_LENGTH = 16,
};
enum npl_class : uint8_t { NPL_UNIVERSAL = 0x00, NPL_APPLICATION = 0x40, NPL_CONTEXT = 0x80, NPL_PRIVATE = 0xC0 };
enum npl_form : uint8_t { NPL_PRIMITIVE = 0, NPL_CONSTRUCTED = 0x20 };

struct npl_descriptor {
    uint8_t mask = 0;
    uint8_t klass = 0;
    uint8_t form = 0;
    uint32_t tag = 0;
    uint32_t header_length = 0;
    uint32_t content_length = 0;
};

// Reads exactly n bytes / writes n bytes / flushes: 0 or the stream's error code.
using npl_read_fn = int32_t (*)(void *user, uint8_t *bytes, size_t n);
using npl_write_fn = int32_t (*)(void *user, const uint8_t *bytes, size_t n);
using npl_flush_fn = int32_t (*)(void *user);

int32_t npl_open(nl_global *global, npl_read_fn read, npl_write_fn write, npl_flush_fn flush, void *user,
                 npl_coder **out);
void npl_close(npl_coder *coder);

// Writing; a null descriptor means the operation's universal tag (SEQUENCE for constructed).
// The outermost element goes out through the write callback when it closes.
int32_t npl_put_uint(npl_coder *coder, const npl_descriptor *d, uint32_t value);
int32_t npl_put_int(npl_coder *coder, const npl_descriptor *d, int32_t value);
int32_t npl_put_octets(npl_coder *coder, const npl_descriptor *d, const uint8_t *bytes, size_t length);
int32_t npl_put_ia5(npl_coder *coder, const npl_descriptor *d, const char *text, size_t length);
int32_t npl_put_null(npl_coder *coder, const npl_descriptor *d);
int32_t npl_begin_cons(npl_coder *coder, const npl_descriptor *d);
int32_t npl_end_cons(npl_coder *coder, const npl_descriptor *d);
int32_t npl_flush(npl_coder *coder);

// Reading. The outermost element's content is read whole, bounded by npl_max_message.
int32_t npl_peek_header(npl_coder *coder, npl_descriptor *out);
int32_t npl_begin_get_cons(npl_coder *coder, const npl_descriptor *d);
int32_t npl_end_get_cons(npl_coder *coder);
bool npl_at_end(npl_coder *coder);
int32_t npl_get_uint(npl_coder *coder, const npl_descriptor *d, uint32_t *value);
int32_t npl_get_int(npl_coder *coder, const npl_descriptor *d, int32_t *value);
int32_t npl_get_null(npl_coder *coder, const npl_descriptor *d);
// Copies the content to *buffer + offset (offset at most room), first making the buffer
// (malloc'd, the caller frees it) room + length bytes when its capacity is less.
int32_t npl_get_octets(npl_coder *coder, const npl_descriptor *d, size_t room, size_t offset, size_t *capacity,
                       uint8_t **buffer, size_t *length);
int32_t npl_get_ia5(npl_coder *coder, const npl_descriptor *d, size_t room, size_t offset, size_t *capacity,
                    uint8_t **buffer, size_t *length);
int32_t npl_check_state(const npl_coder *coder);
// Above trace level 8: each header read (its descriptor and octets), and each primitive
// content taken at its depth; the tree of each message is traced before it is written.
void npl_trace_header(npl_coder *coder, const npl_descriptor *d, const uint8_t *header, size_t count);
void npl_trace_content(npl_coder *coder, int depth);

// The largest outermost element a coder reads.
constexpr uint32_t npl_max_message = 1 << 20;
