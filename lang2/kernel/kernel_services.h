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

// ---- Label contexts: a label's text form and its 20 bytes, with or without a format. A label
// is a level (byte 0, 0 to 255) and a set of 152 compartments (bit k of byte 1 + k / 8, lowest
// bit first). Its text is the level, then, when a compartment is set, ":" and the compartment
// numbers in ascending order, separated by ",". A format is a text of the elements L (the
// level) and C (the compartment list), each at most once and in either case, and the
// separators blank : , ; / - . _ that the text must hold as they stand, L and C kept apart by
// a separator other than a blank or a comma and no comma after C, so that every text it
// writes reads back; it compiles into LMZ_FORMAT_SIZE bytes. Each call answers nonzero on success and leaves 0 or its error
// number in the context; the context's memory comes and goes through its routines.
enum { LMZ_LABEL_SIZE = 20, LMZ_FORMAT_SIZE = 40, LMZ_WORK_SIZE = 1024 };
enum {
    LMZ_ERR_TEXT = 12401,          // the text is no label, or no label in the format's shape
    LMZ_ERR_FORMAT = 12402,        // the format text is no label format
    LMZ_ERR_CLOSED = 12403,        // the context was not opened and initialised
    LMZ_ERR_ROOM = 12404,          // the label's text does not fit the buffer
    LMZ_ERR_MEMORY = 12405,        // the context's routines gave no memory
};
typedef void *(*lmz_allocate_fn)(void *routine_context, uint32_t size);
typedef void (*lmz_free_fn)(void *routine_context, void *memory);
typedef struct lmz_context {
    uint32_t error;
    uint8_t open;                  // szlgul opened the session's label state
    uint8_t initialised;           // lmzini gave it its work area
    lmz_allocate_fn allocate;
    lmz_free_fn release;
    void *routine_context;
    char *work;                    // the work area: room for the longest label text
} lmz_context;

int szlgul(lmz_context *context);
int lmzini(lmz_context *context, lmz_allocate_fn allocate, lmz_free_fn release, void *routine_context);
int lmzstme(lmz_context *context, lmz_allocate_fn allocate, lmz_free_fn release, void *routine_context);
int lmzpsf(lmz_context *context, const char *format, uint32_t length, uint8_t compiled[LMZ_FORMAT_SIZE]);
// Parses text (blanks around it skipped) into label, by the compiled format or, when it is
// null, the plain text form.
int lmzprs(lmz_context *context, const char *text, uint32_t length, const uint8_t *format,
           uint8_t label[LMZ_LABEL_SIZE]);
// Writes the label's text into buffer (of size bytes) and its length into *length.
int lmzfmt(lmz_context *context, const uint8_t label[LMZ_LABEL_SIZE], const uint8_t *format, char *buffer,
           uint32_t size, uint32_t *length);
int lmzcls(lmz_context *context);

#ifdef __cplusplus
}
#endif
