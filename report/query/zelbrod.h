// The SQL query manager (zelbrod): the recursive-descent SELECT parser over the common
// area's token streams, its parse-tree records and node kinds, the rule entry points of the
// three dialects, and the tree search, cutting and text output; then the statement services
// over the database call interface: sessions and server kinds, statements, rewriting, lexical
// references, fetched values and multimedia column references.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ca_context.h"
#include "ca_plist.h"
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

// ---- Sessions, logon and server kinds -------------------------------------------------

typedef struct upi_logon_area upi_logon_area;

// Callbacks through which a caller follows and cancels long database calls: before the call,
// each time a non-blocking call is still running (answers 1 finish blocking, 2 cancel), and
// after it.
typedef uint32_t (*ros_call_fn)(uintptr_t user, uint32_t operation);
typedef void (*ros_after_fn)(uintptr_t user, uint32_t operation);

enum {
    ROS_SESSION_CALLBACKS = 0x1,
    ROS_SESSION_READY = 0x2,
    ROS_SESSION_LOGGED_ON = 0x4,
    ROS_SESSION_NB_TESTED = 0x8,
};

// Server kinds and the classes they map to.
enum {
    ROS_KIND_V5 = 3, ROS_KIND_V6 = 4, ROS_KIND_NATIVE = 5, ROS_KIND_DB2 = 6, ROS_KIND_OTHER = 7,
};

typedef struct ros_server_info {
    int32_t kind;
    int32_t server_class;
    int32_t dialect;
    int32_t case_sensitive;
    int32_t adapter_flag;
    int32_t odbc;
} ros_server_info;

struct ros_session {
    uint32_t flags;
    ros_call_fn before;
    uintptr_t before_data;
    ros_call_fn waiting;
    uintptr_t waiting_data;
    ros_after_fn after;
    uintptr_t after_data;
    uint32_t time_base;
    ros_server_info server;
    int32_t nonblocking;
};

typedef struct ros_session_settings {
    uint8_t flags;  // 0x1: the callbacks below are given
    ros_call_fn before;
    uintptr_t before_data;
    ros_call_fn waiting;
    uintptr_t waiting_data;
    ros_after_fn after;
    uintptr_t after_data;
} ros_session_settings;

// Numbered messages of the statement services.
enum {
    ROS_MSG_DATABASE = 300, ROS_MSG_NO_BIND_VALUE = 302, ROS_MSG_NOT_QUERY = 303,
    ROS_MSG_LEX_NAME = 304, ROS_MSG_LEX_TYPE = 305, ROS_MSG_LEX_SEGMENT = 311,
    ROS_MSG_LONG_SEGMENT = 312, ROS_MSG_ROW_WIDTH = 313, ROS_MSG_NO_ROW_BACK = 322,
    ROS_MSG_ADAPTER = 323, ROS_MSG_MM_ARGS = 330, ROS_MSG_MM_COUNT = 331,
    ROS_MSG_MM_ROWID = 332, ROS_MSG_MM_TEXT = 489, ROS_MSG_NO_SEGMENTS = 490,
    ROS_MSG_NARROW = 491, ROS_MSG_ORDER = 492, ROS_MSG_NO_TEXT = 493, ROS_MSG_LEX_TOKENS = 495,
    ROS_MSG_COLUMN_COUNT = 498, ROS_MSG_NO_COLUMN = 499, ROS_MSG_MAX_ROWS = 500,
    ROS_MSG_CANCELLED = 502,
};

// Timing accumulators of a statement description, in order.
enum {
    ROS_T_BIND, ROS_T_CLOSE, ROS_T_DEFINE, ROS_T_DESCRIBE, ROS_T_EXECUTE, ROS_T_SINGLE_FETCH,
    ROS_T_ARRAY_FETCH, ROS_T_BIND_NAMES, ROS_T_RESERVED9, ROS_T_COUNTS, ROS_T_ERROR_AREA,
    ROS_T_RESERVED12, ROS_T_PIECE_FETCH, ROS_T_OP14, ROS_T_OPEN, ROS_T_RESERVED16, ROS_T_PARSE,
    ROS_T_OP9, ROS_T_OP6, ROS_T_OP5, ROS_T_OP8, ROS_T_OP7, ROS_T_LOGON, ROS_T_COUNT
};

// The caller's timing records: the parse timing record of ropars and rosdum (word 1 timing
// on) and the statement statistics record of rofree (word 1 the mask). Words 3 to 19 carry
// accumulators 1 to 17, word 25 the logon time.
typedef struct ros_time_record {
    uint32_t word1;
    uint32_t word2;
    uint32_t times[17];
    uint32_t words20_24[5];
    uint32_t logon;
} ros_time_record;

typedef struct ros_description ros_description;
struct ros_delivery;

// A request of the timed call dispatcher: operation, logon, cursor, then the operation's
// own arguments passed on unchanged.
typedef struct ros_call_request {
    uint32_t operation;
    upi_logon_area *logon;
    int32_t cursor;
    uintptr_t args[19];
} ros_call_request;

enum {
    ROS_OP_EXECUTE = 4, ROS_OP_DESCRIBE = 10, ROS_OP_FETCH_ONE = 11, ROS_OP_FETCH_ARRAY = 12,
    ROS_OP_FETCH_PIECE = 13,
};

uint32_t rossesin(ca_context *allocator, void *ignored, const ros_session_settings *settings,
                  ros_session **out);
uint32_t rossesfr(ros_session *session, void *ignored, ca_context *allocator);
void rossesal(ros_session *destination, void *ignored1, void *ignored2, const ros_session *source);
uint32_t rolgxin(ros_session *session, ca_context *context, const char *connect,
                 int32_t *database_code, upi_logon_area **logon, uint32_t *logon_time, int timing);
uint32_t rolgxou(ros_session *session, ca_context *context, upi_logon_area *ignored1,
                 void *ignored2, int32_t *database_code);
upi_logon_area *rolgxghp(ros_session *session);
uint32_t rosdtget(ros_session *session, ca_context *context, upi_logon_area *logon, char *banner,
                  uint32_t size, ros_server_info *info, int timing, uint32_t *time);
uint32_t rosdtatt(ros_session *session, ca_context *context, upi_logon_area *logon, char *banner,
                  uint32_t size, ros_server_info *info, int timing, uint32_t *time);
uint32_t rosdtnam(ros_session *session, ca_context *context, int32_t kind, int32_t *server_class);
int rosdtas(const int32_t *kind);
uint32_t rosdbodbc(ros_session *session, ca_context *context, upi_logon_area *logon,
                   int32_t *case_sensitive, int32_t *adapter_flag);
int rougle(ros_session *session, int32_t code, upi_logon_area *logon, char *buffer, int size);
void roioer(ros_session *session, ca_context *context, int32_t code, upi_logon_area *logon,
            const char *text);
void rogerp(void *ignored, upi_logon_area *logon, int32_t *position);
uint32_t guqostmu(void);
uint32_t guqostm(ros_session *session);
uint32_t ymosver(void);
uint32_t rosnbupi(ros_session *session, ca_context *context, ros_description *description,
                  const ros_call_request *request, int32_t *database_code, int32_t *cancel_state);
// The banner test: non-zero when the banner holds text, case ignored.
uint32_t qm_banner_contains(ca_context *context, const char *banner, const char *text);

// ---- Statements ---------------------------------------------------------------------

// Value types of a column.
enum {
    ROS_TYPE_CHAR = 1, ROS_TYPE_NUMBER = 2, ROS_TYPE_LONG = 8, ROS_TYPE_DATE = 12,
    ROS_TYPE_RAW = 23, ROS_TYPE_LONG_RAW = 24,
};

// A select-list item or a named parameter value: the same record serves both.
typedef struct ros_column {
    uint8_t type;
    uint8_t nulls_allowed;
    uint8_t precision;
    int8_t scale;
    char *name;
    char *display_name;
    char *expression;
    uint32_t width;
    uint32_t default_length;
    void *default_value;
    void *value;  // a buffer, or an mmmm_segment when in_segment
    uint32_t value_length;
    uint8_t indicator;  // 0 present, 255 null or empty
    uint16_t *returned_lengths;
    unsigned char *fetch_array;
    uint16_t *return_codes;
    int32_t delivered;
    int16_t *fetch_indicators;
    uint16_t position;
    uint32_t capacity;
    int32_t in_segment;
    uint16_t caller_position;
    void *extra;
    uint8_t external_type;
    int32_t mm_reference;
    uint8_t reference_type;
} ros_column;

// A parameter compared with a column of each query branch.
typedef struct ros_condition {
    ca_list *columns;  // one column text per branch
    char *parameter;
    uint16_t op;
    uint8_t where;
    uint8_t start_with;
    uint8_t having;
} ros_condition;

// Option flags and column flags.
enum {
    ROS_OPT_MAX_ROWS = 0x2, ROS_OPT_ARRAY_SIZE = 0x4, ROS_OPT_ORDER_BY = 0x8,
    ROS_OPT_FETCH_BUFFER = 0x10, ROS_OPT_SERVER_KIND = 0x20, ROS_OPT_LONG_CHUNK = 0x40,
    ROS_OPT_COLUMN_FLAGS = 0x80, ROS_OPT_CASE = 0x100, ROS_OPT_DIALECT = 0x200,
};
enum {
    ROS_COL_PARSE_FIRST = 0x2, ROS_COL_BY_NAME = 0x8, ROS_COL_WARN_NARROW = 0x10,
    ROS_COL_CLOSE_AT_END = 0x40,
};

// Statement options: built by the caller, owned by the statement from rosnew on.
typedef struct ros_options {
    char *connect;
    upi_logon_area *logon;
    uint16_t condition_count;
    ros_condition *conditions;
    uint32_t flags;
    uint32_t max_rows;
    uint32_t array_size;
    uint32_t fetch_buffer_size;
    int32_t server_kind;
    uint32_t long_chunk;
    char *order_by;
    uint32_t column_flags;
    uint8_t case_sensitive;
    int32_t dialect;
    upi_logon_area *error_area;
} ros_options;

struct ros_description {
    int32_t cursor;
    char *text;
    char *substituted;
    char *executed;
    ca_list *where;
    ca_list *unused;
    ca_list *start_with;
    ca_list *having;
    char *order_by;
    uint16_t select_count;
    ros_column **columns;
    uint16_t bind_count;
    char **bind_names;
    ros_column **bind_values;
    // One indicator per bind variable, bound with its value: -1 while the value is null, so
    // that a null parameter or parent value binds NULL, not an empty text or number.
    int16_t *bind_indicators;
    ca_list *lexical;
    int32_t has_long;
    int32_t timing;
    uint32_t times[ROS_T_COUNT];
    ca_list *long_columns;
    int32_t parsed;
    int32_t server_kind;
    uint8_t case_sensitive;
    int32_t dialect;
    uint8_t no_substitution;
    // Made when the columns are defined, one entry a column: what delivering a row reads.
    struct ros_delivery *delivery;
};

// Fetch states.
enum {
    ROS_FETCH_NOT_EXECUTED = 0, ROS_FETCH_MORE = 1, ROS_FETCH_LAST_BATCH = 2, ROS_FETCH_END = 3,
    ROS_FETCH_NOTHING = 4, ROS_FETCH_FINISHED = 5,
};

typedef struct ros_fetch_state {
    uint32_t next_row;
    uint32_t rows_fetched;
    uint32_t batch_rows;
    uint32_t state;
} ros_fetch_state;

typedef struct ros_statement {
    ros_options *options;
    ros_description *description;
    int32_t define_phase;
    ros_fetch_state *fetch;
    ro_memory *memory;
    ca_context *context;
    ca_property_list *properties;
    uint8_t own_logon;
} ros_statement;

// The request record of rosget: mask 0x2 the columns, 0x4 the count, 0x8 the maximum rows.
typedef struct ros_get_request {
    uint32_t mask;
    ros_column **columns;
    uint16_t count;
    uint32_t max_rows;
} ros_get_request;

uint32_t rosnew(ros_session *session, ca_context *context, ro_memory *memory,
                ca_property_list *properties, const char *text, ros_options *options,
                uint16_t column_count, ros_column **columns, ros_statement **out, int timing);
uint32_t roslex(ros_session *session, ros_statement *statement, uint16_t column_count,
                ros_column **columns, ca_list *references);
uint32_t ropars(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                upi_logon_area *logon, int32_t *cursor, int32_t *error_position,
                ros_time_record *timing, int32_t server_kind);
uint32_t rosbnd(ros_session *session, ros_statement *statement);
uint32_t rosdum(ros_session *session, ca_context *context, ro_memory *memory, const char *name,
                int32_t external_type, upi_logon_area *logon, int32_t cursor,
                ros_time_record *timing, int32_t *database_code);
uint32_t rosnxt(ros_session *session, ros_statement *statement, int32_t *row);
uint32_t roskep(void *ignored, ros_statement *statement);
uint32_t rossmr(void *ignored, ros_statement *statement, uint32_t max_rows);
uint32_t rosget(void *ignored, ros_statement *statement, ros_get_request *request);
uint32_t ymoscls(ros_session *session, ros_statement *statement);
uint32_t rofree(ros_session *session, ros_statement *statement, uint8_t free_columns,
                ros_time_record *statistics);

// ---- Fetched values -----------------------------------------------------------------

uint32_t rosotm(ros_session *session, ca_context *context, int32_t external_type, ros_column *column);
uint32_t roscvput(ros_session *session, ca_context *context, ro_memory *memory, ros_column *column,
                  const void *source, uint32_t *length, int terminator);
uint32_t roscvget(void *ignored1, ca_context *context, void *ignored2, const ros_column *column,
                  void *destination, uint32_t *length, int terminator);
uint32_t rosnul(ros_session *session, ca_context *context, ro_memory *memory, ros_column *column);
uint32_t qm_fetch_long_row(ros_session *session, ros_statement *statement, ros_fetch_state *fetch,
                           ros_description *description, ros_options *options,
                           int32_t *database_code);
uint32_t qm_array_stride(const ros_column *column, const ros_description *description,
                         const ros_options *options);
// The bytes a column's value may take: a character column's width counts characters.
uint32_t qm_byte_width(const ros_column *column);
// The bytes of the first `count` characters of a text (UTF-8; a byte that begins no
// well-formed character counts as one).
uint32_t qm_first_chars(const unsigned char *text, uint32_t length, uint32_t count);

// ---- Lexical references -------------------------------------------------------------

enum { ROS_PIECE_TEXT = 1, ROS_PIECE_REFERENCE = 2 };

// A piece of a statement text: ordinary tokens, or a reference to a parameter whose current
// value is read from its property-list entry each time the text is substituted.
typedef struct ros_lexical_piece {
    uint8_t kind;
    char *text;          // text piece: tokens and separators; reference: the parameter name
    ros_column *entry;   // reference: the parameter's entry in the property list (not owned)
    char *value_copy;    // reference: the value used at the last substitution
} ros_lexical_piece;

// Longest parameter name of a lexical reference; a longer one is refused like a missing one.
enum { ROS_LEX_NAME_MAX = 99 };

uint32_t rosplx(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                ca_list **pieces);
uint32_t rosglx(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                ca_property_list *properties, ca_list **pieces);
uint32_t roselx(ros_session *session, ca_context *context, ro_memory *memory, ca_list *pieces,
                char **text);
uint32_t rofrlx(ros_session *session, ca_context *context, ro_memory *memory, ca_list *pieces);

// ---- Statement rewriting: tokenizer set-up --------------------------------------------

// Token callbacks: both keep every token and stop at the end; ymosk2nocomm drops comments.
uint8_t ymosk1comm(uintptr_t record, const char *text, uint32_t length, uint32_t code,
                   uint32_t *cell);
uint8_t ymosk2nocomm(uintptr_t record, const char *text, uint32_t length, uint32_t code,
                     uint32_t *cell);
// Tokenizes a text for rewriting and parsing: 0, 2 when the tokenizer stopped inside an
// unfinished token (the stream is still given), or an error.
uint32_t qm_tokenize(ca_context *context, const char *text, int32_t dialect,
                     ca_token_stream **tokens);

// The token record of ymosk1comm and ymosk2nocomm: the end token's text and length.
typedef struct ros_token_record {
    uint32_t word1;
    const char *text;
    uint32_t length;
    uint32_t word4;
} ros_token_record;

// Condition operators.
enum {
    ROS_OP_GT = 0, ROS_OP_LT = 1, ROS_OP_EQ = 2, ROS_OP_LIKE = 5, ROS_OP_NOT_GT = 6,
    ROS_OP_NOT_LT = 7, ROS_OP_NOT_EQ = 8, ROS_OP_NOT_LIKE = 11,
};
// Clause kinds of roswhr.
enum { ROS_CLAUSE_WHERE = 0, ROS_CLAUSE_START_WITH = 2, ROS_CLAUSE_HAVING = 3 };

uint32_t roswhr(ros_session *session, ca_context *context, ro_memory *memory,
                const ros_condition *conditions, uint16_t count, uint16_t *length,
                uint32_t clause, uint32_t branch, char **text);
uint32_t ymosins(ros_session *session, ca_context *context, ro_memory *memory,
                 upi_logon_area *logon, ros_description *description, uint16_t count,
                 const ros_condition *conditions, uint16_t column_count, ros_column **columns,
                 uint32_t column_flags, ca_list *references);
uint32_t ymosasm(ros_session *session, ca_context *context, ro_memory *memory,
                 ros_description *description, roa_node *node, uint8_t top, uint32_t branch,
                 uint16_t column_count, ros_column **columns, uint32_t column_flags, char **text);
uint32_t rostkprs(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                  int32_t dialect, ca_token_stream **tokens, roa_node **tree);
// The select lists of a statement's query blocks, numbered as the rewriting numbers the
// branches of its set operations (the conditions' column lists are indexed the same way),
// read from the text with its lexical references replaced by the properties' values: item
// is called with the branch, the select-list position from 1 and the text of that item's
// expression without its alias. 0; 2 when the tokenizer stopped inside an unfinished token;
// 1 for a text without a statement; else the substitution's or the parse's error.
typedef void (*qm_select_item_fn)(void *user, uint32_t branch, uint16_t position, const char *text);
uint32_t qm_branch_select_items(ros_session *session, ca_context *context, ro_memory *memory,
                                const char *text, ca_property_list *properties, int32_t dialect,
                                qm_select_item_fn item, void *user);
// The same for a statement of more than one query block; 0 without a call of item for a
// statement of one, told from its tokens without parsing it.
uint32_t qm_compound_select_items(ros_session *session, ca_context *context, ro_memory *memory,
                                  const char *text, ca_property_list *properties, int32_t dialect,
                                  qm_select_item_fn item, void *user);
uint32_t ymosuhreal(ros_session *session, ca_context *context, ro_memory *memory, char **buffer,
                    uint32_t needed, uint32_t *capacity, char **write);
uint32_t rosndord(ros_session *session, ca_context *context, ro_memory *memory,
                  ros_description *description, const char *ordering, roa_node *order_list,
                  char **text);

// ---- Multimedia column references ---------------------------------------------------

typedef struct ros_mmref {
    char *column;      // the select item's output name
    uint8_t type;      // external type of the referenced column
    char *table;       // arguments of get_ref as written
    char *column_arg;
    char *row;
} ros_mmref;

// The fetch descriptor from which the media code reads a referenced long value. The row
// identifier comes from database content, so it is never pasted into the where text: the
// text names the bind variable ROS_MM_ROW_BIND and the media code binds row_identifier.
typedef struct ros_mm_descriptor {
    uint32_t kind;  // 8
    upi_logon_area *logon;
    char first_name[31];
    char second_name[31];
    int32_t fifth_word;  // 24
    char *where_text;
    int32_t cursor;
    uintptr_t words[2];
    char *row_identifier;
} ros_mm_descriptor;
#define ROS_MM_ROW_BIND "REF_ROW"

uint32_t rosref(ros_session *session, ca_context *context, ro_memory *memory, upi_logon_area *logon,
                int32_t server_kind, roa_node *tree, ca_list *references,
                ros_description *description, const char *executed);
uint32_t rosrftst(ros_session *session, ca_context *context, ro_memory *memory, const char *name,
                  ca_list *references, ros_mmref **reference);
uint32_t rosmmdbs(ros_session *session, ca_context *context, void *ignored,
                  ros_mm_descriptor *descriptor, const ros_column *column, int32_t *cursor);
void rosmmdbf(void *ignored1, ro_memory *memory, void *ignored2, ros_mm_descriptor *descriptor,
              int close);

#ifdef __cplusplus
}
#endif
