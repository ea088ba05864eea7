// The SQL tokeniser of the common area: the native keyword and symbol tables with their
// lookups (cakpikw, cakpisp), the character state machine (cakpdelta), the scanner that
// turns a text into a token stream (cakpcreate, cakpxcreate, cakpdestroy), and the stream
// getters and setters (cakos..., cakon..., cakor...), and the analyzer with its SQL Server
// and DB2 dialect filters (cakacreate). Single-byte and multi-byte character sets; offsets
// and lengths are in bytes.
#pragma once

#include "ca_context.h"
#include "ca_list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CAKA_ERR_STATE 0x10140002u
#define CAKA_ERR_LIST 0x10140003u
#define CAKA_ERR_TOKEN 0x10140004u
#define CAKA_ERR_NOMEM 0x10140007u
#define CAKA_ERR_JOIN 0x10140008u
#define CAKA_ERR_MODES 0x1014000Au
#define CAKA_ERR_WEIGHTS 0x1014000Bu

enum {
    CAKA_SYMBOL_FIRST = 367, CAKA_COMMENT = 393, CAKA_COMMENT_OPEN = 394, CAKA_LINE_COMMENT = 395,
    CAKA_LINE_COMMENT_OPEN = 396, CAKA_STRING = 397, CAKA_STRING_OPEN = 398, CAKA_LABEL = 399,
    CAKA_LABEL_OPEN = 400, CAKA_QUOTED = 401, CAKA_QUOTED_OPEN = 402, CAKA_IDENTIFIER = 403,
    CAKA_NUMBER = 404, CAKA_HINT = 405, CAKA_HINT_LINE = 406
};

typedef struct cakp_entry {
    const char *text;
    uint32_t code;
    uint32_t length;
} cakp_entry;

// An extra token a client makes the scanner recognise (1 to 3 lower-case bytes).
typedef struct caka_xtoken {
    const char *text;
    uint32_t length;
    uint32_t code;
} caka_xtoken;

typedef struct ca_token {
    uint32_t type;
    uint32_t offset;
    uint32_t length;
    struct ca_token *hint;
} ca_token;

typedef struct ca_token_stream {
    uint32_t state;
    uint32_t mode;
    char *text;
    uint32_t length;
    ca_list *tokens;
    uint32_t weight;
} ca_token_stream;

// Token callback: 0 keep and stop, 1 keep and go on, 2 drop and stop, other drop and go on.
typedef uint8_t (*cakp_callback)(uintptr_t argument, const char *text, uint32_t length,
                                 uint32_t code, uint32_t *cell);

extern const cakp_entry cakptbkw[366];
extern const cakp_entry cakptbsp[30];

uint32_t cakpikw(ca_context *context, const char *lowered, uint32_t start, uint32_t length);
uint32_t cakpisp(ca_context *context, const char *lowered, uint32_t position, uint32_t length,
                 uint32_t *code, ca_list *extra);
uint32_t cakpxtoken(ca_context *context, const char *lowered, uint32_t position, uint32_t length,
                    uint32_t *code, ca_list *extra);
// The character state machine. In a multi-byte set (single_byte 0) the cursor stands on
// the character at the position and the machine reads the characters through it; in a
// single-byte set the cursor may be null. The previous token's code is not used.
uint32_t cakpdelta(ca_context *context, uint32_t state, const char *lowered, uint32_t position,
                   uint32_t length, uint32_t *code, esv_iter *cursor, int single_byte, uint32_t previous,
                   ca_list *extra);
// The character after the position: in a single-byte set its byte (0 at the last
// position), in a multi-byte set a copy of the cursor moved on by one character.
uint32_t cakplookahead(ca_context *context, const char *lowered, uint32_t position, uint32_t length,
                       esv_iter *cursor, unsigned char *byte, esv_iter *copy);
// Nonzero when the character under a multi-byte cursor ends a word (cakpmkywrhs) or a
// number (cakpmnumrhs); a symbol found there leaves its code in *code.
uint32_t cakpmkywrhs(ca_context *context, const char *lowered, uint32_t position, uint32_t length, uint32_t *code,
                     esv_iter *cursor, ca_list *extra);
uint32_t cakpmnumrhs(ca_context *context, const char *lowered, uint32_t position, uint32_t length, uint32_t *code,
                     esv_iter *cursor, ca_list *extra);
uint32_t cakpqconvert(uint32_t start_state);
uint32_t cakpq2t(uint32_t state);

ca_token_stream *cakpcreate(ca_context *context, const char *text, uint32_t weight, uint32_t mode,
                            cakp_callback callback, uintptr_t argument, uint32_t start_state);
ca_token_stream *cakpxcreate(ca_context *context, const char *text, uint32_t weight, uint32_t mode,
                             cakp_callback callback, uintptr_t argument, uint32_t start_state,
                             ca_list **extra, int use);
ca_token_stream *cakpdestroy(ca_context *context, ca_token_stream *stream);
uint32_t cakptadd(ca_context *context, ca_token_stream *stream, uint32_t offset, uint32_t length,
                  uint32_t code);
uint32_t cakptfree(ca_context *context, ca_token *token);

// The analyzer's request: mask bits say which fields the caller filled.
enum {
    CAKA_REQ_TEXT = 0x2, CAKA_REQ_WEIGHT = 0x4, CAKA_REQ_MODE = 0x8, CAKA_REQ_CALLBACK = 0x10,
    CAKA_REQ_CBARG = 0x20, CAKA_REQ_STATE = 0x40, CAKA_REQ_TOKENS = 0x80, CAKA_REQ_DIALECT = 0x100
};
enum { CAKA_DIALECT_SQLSERVER = 1, CAKA_DIALECT_DB2 = 2 };

typedef struct caka_request {
    uint32_t mask;
    const char *text;
    uint32_t weight;
    uint32_t mode;
    cakp_callback callback;
    uintptr_t cbarg;
    uint32_t state;
    ca_list *tokens;
    uint32_t dialect;
} caka_request;

extern const char *const cakakwss[123];
extern const char *const cakakwdb2[82];
extern const cakp_entry cakaid2kw[2];

ca_token_stream *cakacreate(ca_context *context, caka_request *request);
uint32_t cakaclctoklst(ca_context *context, ca_list *list, ca_list **out);
void cakafrtoklist(ca_context *context, ca_list *list);

// Joining line streams and fusing constructs spread over lines.
ca_token_stream *cakeconcat(ca_context *context, ca_token_stream *first, ca_token_stream *second, char separator);
uint32_t cakemerge(ca_context *context, ca_token_stream *stream);
uint32_t cakecfilter(ca_context *context, ca_list *list, uint32_t shift, int32_t first_count,
                     int32_t second_count);
uint32_t cakemmatch(ca_context *context, uint32_t code);
uint32_t cakordelete(ca_context *context, ca_token_stream *stream, int32_t first, int32_t last, int kind);

// Folding optimizer hints into the statement keyword before them.
uint32_t cakphint(ca_context *context, ca_token_stream *stream);
ca_token *cakonghint(ca_context *context, ca_token_stream *stream, int32_t index);

void cakosget(ca_context *context, ca_token_stream *stream, uint32_t *state, uint32_t *mode, uint32_t *weight,
              const char **text, int32_t *count);
uint32_t cakosgweight(ca_context *context, ca_token_stream *stream);
uint32_t cakosset(ca_context *context, ca_token_stream *stream, const char *text);
void cakonset(ca_context *context, ca_token_stream *stream, int32_t index, uint32_t code);
uint32_t cakonwhite(ca_context *context, ca_token_stream *stream, int32_t index, char *output, uint32_t size);
uint32_t cakosgstate(ca_context *context, ca_token_stream *stream);
uint32_t cakosgmode(ca_context *context, ca_token_stream *stream);
const char *cakosgtext(ca_context *context, ca_token_stream *stream);
int32_t cakosgnumtokens(ca_context *context, ca_token_stream *stream);
uint32_t cakonget(ca_context *context, ca_token_stream *stream, int32_t index, uint32_t *type,
                  uint32_t *offset, uint32_t *length, const char **contents);
uint32_t cakongtype(ca_context *context, ca_token_stream *stream, int32_t index);
uint32_t cakongoffset(ca_context *context, ca_token_stream *stream, int32_t index);
uint32_t cakonglength(ca_context *context, ca_token_stream *stream, int32_t index);
const char *cakongcontents(ca_context *context, ca_token_stream *stream, int32_t index);
uint32_t cakongvalue(ca_context *context, const char *text, uint32_t length, uint32_t code,
                     char *output, uint32_t size, int dequote);
int32_t cakonfind(ca_context *context, ca_token_stream *stream, int32_t start, uint32_t code);
uint32_t cakonwlen(ca_context *context, ca_token_stream *stream, int32_t index);
uint32_t cakorlen(ca_context *context, ca_token_stream *stream, int32_t first, int32_t last, int kind);
uint32_t cakorassemble(ca_context *context, ca_token_stream *stream, int32_t first, int32_t last,
                       int kind, char *output, uint32_t size);

#ifdef __cplusplus
}
#endif
