// The SQL query manager (zelbrod): the recursive-descent SELECT parser over the common
// area's token streams, its parse-tree records and node kinds, the rule entry points of the
// three dialects, and the tree search, cutting and text output the statement services use.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ca_context.h"
#include "ca_sqltok.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Shared records -----------------------------------------------------------------

// The query manager session: first argument of every call; the parser only passes it on.
typedef struct ros_session ros_session;

// The caller's memory entries: blocks made from the ca context's allocate entry (trees,
// texts) are released and grown through these.
typedef struct ro_memory {
    void (*free)(void *block);
    void *(*resize)(void *block, size_t size);
} ro_memory;

// Codes of the query manager besides its numbered messages.
#define RO_ERR_NOMEM 0x102A0010u
#define RO_ERR_GROW 0x102A0011u
#define RO_ERR_MISSING 0x102A0015u
#define RO_ERR_NONODE 0x102A0016u
#define RO_MSG_NOPARSE 496u

// ---- Parse tree ---------------------------------------------------------------------

// Lexer dialects: they steer both the tokenizer and the grammar.
enum { ROA_DIALECT_NATIVE = 0, ROA_DIALECT_SQLSERVER = 1, ROA_DIALECT_DB2 = 2 };

enum { ROA_MAX_CHILDREN = 10 };

typedef struct roa_node {
    uint32_t kind;
    struct roa_node *parent;
    struct roa_node *children[ROA_MAX_CHILDREN];
    uint32_t count;
    ca_token_stream *stream;  // leaves only
    int32_t token;            // leaves only: index in the stream, from 0
} roa_node;

// Node kinds, one per rule (named by the rule's entry point), and 82 for a token leaf.
enum roa_kind {
    ROA_K_SO = 0, ROA_K_S = 1, ROA_K_S2 = 2, ROA_K_S3 = 3, ROA_K_S4 = 4, ROA_K_S5 = 5,
    ROA_K_S6 = 6, ROA_K_S7 = 7, ROA_K_STRM = 8, ROA_K_SW = 9, ROA_K_SL = 10, ROA_K_SL2 = 11,
    ROA_K_SL3 = 12, ROA_K_AD = 13, ROA_K_SE = 14, ROA_K_CLE = 15, ROA_K_CLA = 16,
    ROA_K_SSCLA = 17, ROA_K_TL = 18, ROA_K_TE = 19, ROA_K_OTE = 20, ROA_K_SSTE = 21,
    ROA_K_TA = 22, ROA_K_WHE = 23, ROA_K_CN = 24, ROA_K_OCBY = 25, ROA_K_OSTW = 26,
    ROA_K_GBY = 27, ROA_K_EXL = 28, ROA_K_HAV = 29, ROA_K_ROP = 30, ROA_K_OBY = 31,
    ROA_K_EPL = 32, ROA_K_EPA = 33, ROA_K_EP = 34, ROA_K_ASD = 36, ROA_K_FCL = 37,
    ROA_K_FTL = 38, ROA_K_OFTL = 39, ROA_K_CLL = 40, ROA_K_NWA = 41, ROA_K_EX = 42,
    ROA_K_EX2 = 43, ROA_K_EXR = 44, ROA_K_UAR = 45, ROA_K_BNA = 46, ROA_K_ALI = 47,
    ROA_K_TN = 48, ROA_K_TN2 = 49, ROA_K_USR = 51, ROA_K_SSDB = 52, ROA_K_DBL = 53,
    ROA_K_OCLJ = 54, ROA_K_CLN = 55, ROA_K_CL2 = 56, ROA_K_SQ = 57, ROA_K_SQN = 58,
    ROA_K_FN = 59, ROA_K_FNN = 60, ROA_K_NOFN = 61, ROA_K_CNR = 62, ROA_K_ULG = 63,
    ROA_K_BNL = 64, ROA_K_BNC = 65, ROA_K_EXS = 67, ROA_K_NUM = 68, ROA_K_POS = 70,
    ROA_K_INL = 71, ROA_K_BDV = 72, ROA_K_INN = 73, ROA_K_LIK = 74, ROA_K_AA = 75,
    ROA_K_NBT = 76, ROA_K_NNU = 77, ROA_K_INC = 78, ROA_K_SER = 79, ROA_K_EXE = 80,
    ROA_K_EX3 = 81, ROA_K_LEAF = 82, ROA_K_OPLSF = 83, ROA_K_SCHPKG = 84, ROA_K_DBLSFX = 85,
    ROA_K_SIMPID = 86, ROA_K_DTP = 89, ROA_K_DTN = 90, ROA_K_DTL = 91, ROA_K_DTCS = 92
};

// What an optional rule returns when it matched nothing: not null, not a node to keep.
extern roa_node *const roa_matched;

// The top rule: parses a whole statement. 0 with the root (null for an empty statement),
// or the newest error code with a null root (496 when the statement does not parse).
uint32_t roaslt(ros_session *session, ca_context *context, ro_memory *memory,
                ca_token_stream *stream, uint32_t dialect, roa_node **root);

// Every grammar rule: applied at *index, builds its node under parent and advances *index.
#define ROA_RULE(name)                                                                       \
    roa_node *name(ros_session *session, ca_context *context, ro_memory *memory,            \
                   ca_token_stream *stream, uint32_t dialect, int32_t *index, roa_node *parent);
// Statement and clauses.
ROA_RULE(roaso) ROA_RULE(roas) ROA_RULE(roas2) ROA_RULE(roas3) ROA_RULE(roas4)
ROA_RULE(roas5) ROA_RULE(roas6) ROA_RULE(roas7) ROA_RULE(roastrm) ROA_RULE(roasw)
ROA_RULE(roarop) ROA_RULE(roasl) ROA_RULE(roaad) ROA_RULE(roasl2) ROA_RULE(roasl3)
ROA_RULE(roaser) ROA_RULE(roase) ROA_RULE(roacle) ROA_RULE(roacla) ROA_RULE(roasscla)
ROA_RULE(roaali) ROA_RULE(roainc) ROA_RULE(roainl) ROA_RULE(roatl) ROA_RULE(roate)
ROA_RULE(roaote) ROA_RULE(roasste) ROA_RULE(roatn) ROA_RULE(roata) ROA_RULE(roassdb)
ROA_RULE(roawhe) ROA_RULE(roaocby) ROA_RULE(roaostw) ROA_RULE(roagby) ROA_RULE(roahav)
ROA_RULE(roaoby) ROA_RULE(roaepl) ROA_RULE(roaepa) ROA_RULE(roaep) ROA_RULE(roapos)
ROA_RULE(roaasd) ROA_RULE(roafcl) ROA_RULE(roaftl) ROA_RULE(roaoftl) ROA_RULE(roacll)
ROA_RULE(roanwa)
// Conditions, expressions, names and function calls.
ROA_RULE(roacn) ROA_RULE(roacnr) ROA_RULE(roaulg) ROA_RULE(roabnl) ROA_RULE(roabnc)
ROA_RULE(roaaa) ROA_RULE(roaexs) ROA_RULE(roainn) ROA_RULE(roalik) ROA_RULE(roanbt)
ROA_RULE(roannu) ROA_RULE(roaex) ROA_RULE(roaexr) ROA_RULE(roauar) ROA_RULE(roabna)
ROA_RULE(roaex3) ROA_RULE(roaex2) ROA_RULE(roanum) ROA_RULE(roasq) ROA_RULE(roasqn)
ROA_RULE(roacln) ROA_RULE(roacl2) ROA_RULE(roaoclj) ROA_RULE(roabdv) ROA_RULE(roausr)
ROA_RULE(roatn2) ROA_RULE(roadbl) ROA_RULE(roaexl) ROA_RULE(roaexe) ROA_RULE(roafn)
ROA_RULE(roafnn) ROA_RULE(roanofn) ROA_RULE(roaoplsf) ROA_RULE(roaschpkg)
ROA_RULE(roadblsfx) ROA_RULE(roasimpid)
#undef ROA_RULE

// Node primitives.
roa_node *roamch(ros_session *session, ca_context *context, ro_memory *memory, uint32_t code,
                 ca_token_stream *stream, int32_t *index, roa_node *parent);
roa_node *roaidm(ros_session *session, ca_context *context, ro_memory *memory,
                 ca_token_stream *stream, int32_t *index, roa_node *parent);
roa_node *roaitr(ros_session *session, ca_context *context, ro_memory *memory, uint32_t kind,
                 roa_node *parent);
void roaftr(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node);
void roafre(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node);
int roanlfnch(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node);
int roaidi(ros_session *session, char character);

// ---- Tree search, cutting and text output ---------------------------------------------
// Each returns 0 or the newest code on the error stack; the result comes back through the
// last argument. Texts are NUL-terminated blocks from the context's allocate entry, owned
// by the caller and released through the memory record.

uint32_t roafnd(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                uint32_t kind, roa_node **found);
uint32_t roafndl(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                 uint32_t kind, roa_node **found);
uint32_t roalml(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                roa_node **leaf);
uint32_t roarml(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                roa_node **leaf);
uint32_t roalmt(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                int32_t *token);
uint32_t roarmt(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                int32_t *token);
uint32_t roagnch(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                 uint32_t *count);
uint32_t roagch(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                uint8_t number, roa_node **child);
uint32_t roaglf(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                char **text);
uint32_t roagbnlf(ros_session *session, ca_context *context, ro_memory *memory, roa_node *first,
                  roa_node *second, char **text);
uint32_t roactnd(ros_session *session, ca_context *context, ro_memory *memory, roa_node *tree,
                 uint32_t kind, roa_node **cut);
uint32_t roaolf(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                char *text, uint8_t strip_quotes, uint8_t keep_case, char **result);

#ifdef __cplusplus
}
#endif
