// The kernel's smaller services for its hosts: the OS layer (memory, standard output, event
// settings from the environment), the encoding of remote names, the typed request stream of
// remote calls, and the security-label calls of a system without labels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- OS layer: the first argument of each is the host's and is not read.
void *skgualo(void *unused, size_t size);
void skgufre(void *unused, void *block);
void skguwrf(void *unused, const char *format, ...) __attribute__((format(printf, 2, 3)));
void skguout(void *unused, const char *data, size_t length);
void skgufls(void *unused);
int32_t skgupec(void *unused, int32_t event);
uint32_t skgupsz(void);
void skguprt(uint32_t *record);

// ---- Remote names: components separated by '"'; a "'" before a quote character makes it
// part of the component.
char *kpgdcd(char *text, uint32_t *remaining, const void *language, uint32_t *component_length,
             const void *language_environment);
uint32_t kpgenc(int zero, char *destination, const char *text, uint32_t room, uint32_t length, const void *language,
                const void *language_environment);

// ---- Typed request streams: items and values, written into and read from the caller's
// buffer. Every item starts with a tag byte and a 4-byte big-endian length.
enum {
    KPTR_NULL = 3124,            // kptrgetv: the value is NULL
    KPTR_ERR_FULL = 3120,        // the stream has no room for the item
    KPTR_ERR_END = 3121,         // nothing more to read
    KPTR_ERR_TYPE = 3122,        // the next item is not of the type asked for
    KPTR_ERR_SIZE = 3123,        // the item does not fit the reader's buffer, or is malformed
    KPTR_NULL_LENGTH = -4,       // kptrputv: write NULL
};

typedef struct kptr_stream {
    unsigned char *data;
    size_t capacity;
    size_t length;               // bytes written
    size_t position;             // next byte to read
    size_t piece_left;           // bytes of a value being read in pieces, 0 when none
    uint8_t completed;           // kptrcmf wrote the end of the request
    // A stream over a connection: called when a read finds nothing more to read, to send what
    // was written and take the peer's answer into the buffer (its length and position set);
    // 0, or the error the read answers. Null for a stream of the buffer alone.
    int32_t (*exchange)(struct kptr_stream *stream, void *user);
    void *user;
} kptr_stream;

int32_t kptrput(kptr_stream *stream, const void *buffer, uint32_t size, uint8_t type);
int32_t kptrget(kptr_stream *stream, void *buffer, uint32_t size, uint8_t type);
int32_t kptrputv(kptr_stream *stream, const void *buffer, uint32_t size, uint8_t type_code, int32_t *length);
int32_t kptrgetv(kptr_stream *stream, void *buffer, uint32_t size, uint8_t type_code, int32_t *length);
int32_t kptrrdt(kptr_stream *stream, void *buffer, uint32_t length, uint8_t type_code, uint32_t *out_length);
int32_t kptrcmf(kptr_stream *stream);

// ---- Security labels: no label is ever greater, lower or equal.
int szlcmp(uint32_t *status, const void *first, const void *second, int operation, uint8_t *result);
int szlglb(uint32_t *status, const void *first, const void *second, void *result);
int szllub(uint32_t *status, const void *first, const void *second, void *result);

#ifdef __cplusplus
}
#endif
