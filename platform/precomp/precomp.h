// The project's stand-in for the precompiler SQL runtime: the process's one current
// connection and the precompiled CONNECT and logoff statements that act on it, a thin layer
// over the database call interface (db.h). Answers are the communication area's result
// codes: 0, or the call interface's error number negated.
//
//   precomp_connect             CONNECT with the connect-string host variable
//   precomp_logoff              logoff of the current connection
//   precomp_current_connection  the logon area of the current connection (also sqlghp)
//   sqlcin, sqlccl              SQL contexts of called code and their host variables
//   sqlald, sqlclu, sqlprc,     dynamic SQL with bind and select descriptors
//   sqlcxt
//   sqlgua, sqlgcr, sqlstp, ... precompiled statements run through the program's entry
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"

extern "C" {

// A CONNECT while connected ends the earlier connection first: the new one replaces it.
int32_t precomp_connect(const char *text, uint16_t length);
// The same CONNECT with the user text (user[@database]) and the password apart, so that the
// password is never part of a connect text.
int32_t precomp_connect_user(const char *user, uint16_t user_length, const char *password,
                             uint16_t password_length);
int32_t precomp_logoff(void);
upi_logon_area *precomp_current_connection(void);
// The current connection's handle as callers that take a connection over ask for it; the two
// selectors (context and connection name) are 0 for the current one.
upi_logon_area *sqlghp(int32_t context, int32_t name);

}  // extern "C"

// ---- SQL contexts of called code ----------------------------------------------------------
// A program that calls code holding precompiled SQL (a user exit) opens an SQL context for
// the call: the code's host variables are the program's objects, reached through the
// program's callbacks, and the runtime's memory for their values is the program's. While a
// context is open it is the current one; closing it makes the one opened before it current.
//
// A host-variable request: a blank-padded name, and the value as a text of value_length bytes
// (taken from the context's allocator by a get, freed through it by the runtime) with its
// indicator, -1 for null.
extern "C" {

typedef struct sql_host_request {
    const char *name;
    int32_t name_length;
    char *value;
    int32_t value_length;
    int16_t indicator;
    struct sql_host_request *next;
} sql_host_request;

// get_values and put_values answer 0, or 1 when any request failed (all are tried); the three
// entries the runtime reserves are not called.
typedef struct sql_host_callbacks {
    int32_t (*get_values)(void *data, sql_host_request *requests);
    int32_t (*put_values)(void *data, sql_host_request *requests);
    int32_t (*reserved[3])(void *data);
    void *(*alloc)(void *data, size_t size);
    void *(*realloc)(void *data, void *block, size_t size);
    void (*free)(void *data, void *block);
} sql_host_callbacks;

typedef struct sql_context sql_context;

// Opens a context over the callbacks (every entry but the reserved ones required); null when
// one is missing or memory fails.
sql_context *sqlcin(const sql_host_callbacks *callbacks, void *data);
void sqlccl(sql_context *context);

// The host variables of precompiled SQL run under the current context: read (each request's
// value replaced) and written. 0, 1 when a request failed, -1 when no context is open.
int32_t precomp_get_host_values(sql_host_request *requests);
int32_t precomp_put_host_values(sql_host_request *requests);
// Frees a value a get gave, through the current context's allocator.
void precomp_free_host_value(char *value);

}  // extern "C"

// ---- Dynamic SQL with descriptors --------------------------------------------------------
// A statement text prepared at run time, its bind variables and select items described into
// descriptors, opened with the bind descriptor's values and fetched into the select
// descriptor's buffers, on a logon area of the caller's.
extern "C" {

// Room for N variables: names (S, up to M[i] bytes, C[i] used), values (V, L[i] bytes, type
// T[i]; bit 15 of a described type says nulls are allowed), indicators (I), indicator names
// (X, Y, Z). F, set by a describe, is how many there are, negative (-F needed) when more
// than N. A caller may lower N to F; `room` keeps the entries made, which sqlclu frees.
typedef struct sql_descriptor {
    int32_t N;
    char **V;
    int32_t *L;
    int16_t *T;
    int16_t **I;
    int32_t F;
    char **S;
    int16_t *M;
    int16_t *C;
    char **X;
    int16_t *Y;
    int16_t *Z;
    int32_t room;
} sql_descriptor;

// Allocates a descriptor for `variables` entries, each name `name_room` bytes and each
// indicator name `indicator_room` (0: none); values and indicators are the caller's to set.
sql_descriptor *sqlald(int32_t variables, size_t name_room, size_t indicator_room);
// Frees the descriptor and its name buffers (not the values).
void sqlclu(sql_descriptor *descriptor);
// The precision and scale packed into a described NUMBER item's length.
void sqlprc(const int32_t *length, int32_t *precision, int32_t *scale);

enum {
    SQL_PREPARE = 1, SQL_DESCRIBE_BIND = 2, SQL_OPEN = 3, SQL_DESCRIBE_SELECT = 4, SQL_FETCH = 5,
    SQL_CLOSE = 6, SQL_GET_OBJECT = 7, SQL_SET_OBJECT = 8,
};

// The program's own objects as its precompiled SQL names them, served by the program: `get`
// answers a request "GET name" by handing the value to sqliap, `set` sets the named object to
// a text (indicator -1: null). Both answer 0 or the program's error code.
typedef struct sql_object_callbacks {
    int32_t (*get)(void *data, const char *request);
    int32_t (*set)(void *data, const char *name, const char *text, size_t length, int16_t indicator);
} sql_object_callbacks;
void precomp_set_object_callbacks(const sql_object_callbacks *callbacks, void *data);
// The answer of the GET request being served: at most 65533 bytes of text (indicator -1 null).
void sqliap(const char *text, int32_t length, int16_t indicator);

// One dynamic statement: its logon area (the caller's) and cursor, and the result of its last
// operation: 0, 1403 for no row, the database's error negated with its message, or the
// program's error code from an object callback. The object of GET and SET is a value text
// with its indicator: a GET's answer is the runtime's (until the next GET or CLOSE), a SET's
// value the caller's.
typedef struct sql_dynamic {
    upi_logon_area *logon;
    int cursor;
    int32_t code;
    char message[512];
    int32_t message_length;
    char *value;
    int32_t value_length;
    int16_t indicator;
    char *answer;
} sql_dynamic;

// Executes one embedded statement of the dynamic statement: PREPARE (text), DESCRIBE BIND
// VARIABLES and DESCRIBE SELECT LIST (into the descriptor), OPEN USING (the bind descriptor's
// values as given), FETCH USING (into the select descriptor's buffers: type 5 strings, type
// 12 dates), CLOSE, and GET and SET of the program object named by `text`. Answers
// statement->code.
int32_t sqlcxt(sql_dynamic *statement, int32_t operation, sql_descriptor *descriptor, const char *text);

}  // extern "C"

// ---- Precompiled statements ------------------------------------------------------------
// A statement as the precompiler writes it: its descriptor (version, kind, the statement's
// code character for each descriptor version from 1, the SQL text or none, and the host
// variables it binds and defines), executed through the program's own entry, which asks
// the runtime for the process context and the statement's cursor, runs the execution step
// and cleans up. Tool statements (code ')' GET, '*' SET) run no SQL: the step makes their
// host variables the context's current arrays, and the program's entry serves them.
extern "C" {

typedef struct sql_host_variable {
    const char *name;
    int32_t name_length;
    int32_t name_type;
    void *value;
    int32_t value_length;
    int32_t value_type;
    int16_t *indicator;
    int32_t indicator_type;
} sql_host_variable;

typedef struct sql_statement_descriptor {
    int32_t version;
    int32_t kind;
    const char *codes;
    const char *text;
    sql_host_variable *binds;
    int32_t bind_count;
    sql_host_variable *defines;
    int32_t define_count;
} sql_statement_descriptor;

// The runtime's per-process context: the current statement's version (and its index, the
// version less 2 above 2), kind, source-file name, and bind and define arrays; the error
// and warning numbers a statement left, the error raised to the program (its code
// negated, as the communication area holds it), the value text a GET is answered with (or
// none), and the status a tool statement returned with.
typedef struct sql_runtime_context {
    int32_t version;
    int32_t version_index;
    int32_t kind;
    const char *file;
    size_t file_length;
    sql_host_variable *binds;
    int32_t bind_count;
    sql_host_variable *defines;
    int32_t define_count;
    int32_t error;
    int32_t warning;
    int32_t raised;
    const char *value_text;
    size_t value_length;
    int32_t returned;
} sql_runtime_context;

// A statement's cursor: its number, the cursor on the current connection (-1 none) and
// whether its step has run and not yet been cleaned up.
typedef struct sql_cursor_record {
    int32_t statement;
    int cursor;
    int32_t active;
} sql_cursor_record;

// The process context, made on first use (the user global area's), and the current one.
sql_runtime_context *sqlgua(void);
void sqlscx(sql_runtime_context *context);
sql_runtime_context *sqlgcx(void);
// The cursor of statement `number` (1 to 256; null otherwise).
sql_cursor_record *sqlgcr(sql_runtime_context *context, int32_t number);
// The execution step: 0 when the statement ran; otherwise the context holds the error (the
// database's error number, or 1003 for a statement without text on no connection).
int32_t sqlstp(sql_runtime_context *context, sql_cursor_record *cursor, const sql_statement_descriptor *statement);
// Cleans up after a step: closes the cursor's database cursor and clears the current arrays.
void sqlcln(sql_runtime_context *context, sql_cursor_record *cursor);
// Raises the context's error (and warning) to the program and clears them.
void sqlrse(sql_runtime_context *context);
void sqlser(sql_runtime_context *context, int32_t number);
void sqlswn(sql_runtime_context *context, int32_t number);
// A tool statement's return with its status.
void sqlret(sql_runtime_context *context, int32_t status);
// The statement's code character at the context's version (0 when the array is shorter).
char sqlcod(const sql_runtime_context *context, const sql_statement_descriptor *statement);

}  // extern "C"

// ---- Connections of a transaction monitor ------------------------------------------------
// Under an XA resource manager the runtime does not make its connections: the resource
// manager registers the logon areas it opened, each by its database name, in the runtime
// context of the thread that opened it (or in the process's own, null). Embedded SQL then
// reaches them by name, and the current connection of the thread is the one the callback
// block names: its first word is a routine that gives the calling thread's runtime context.
extern "C" {

typedef struct precomp_runtime precomp_runtime;
typedef void *(*precomp_context_routine)(void);

// Registers the callback block (four words: the routine, then three zeros) under number 0.
int32_t sqlxrcb(int32_t number, void *const *block);
precomp_runtime *precomp_runtime_new(void);
void precomp_runtime_free(precomp_runtime *runtime);
// Registers a connection under its database name (null or empty: unnamed) with its cursor
// count; answers 0, or 1000 when the name is taken in that context.
int32_t sqlxrc(precomp_runtime *runtime, upi_logon_area *lda, const char *name, int32_t cursors);
// Drops a registered connection (flag unused); 1012 when it is not registered.
int32_t sqlfcn(precomp_runtime *runtime, upi_logon_area *lda, int32_t flag);
// What the resource manager tells the runtime about a connection's sessions: which one is
// current (null none), that one went away, that its cursors are to be given up.
void precomp_runtime_session(precomp_runtime *runtime, upi_logon_area *lda, const void *session);
void precomp_runtime_session_dropped(precomp_runtime *runtime, const void *session);
void precomp_runtime_release_cursors(precomp_runtime *runtime, const void *session);
// The registered connection of the calling thread named name (null: the first one), or null.
upi_logon_area *precomp_named_connection(const char *name);
// The current session the resource manager last named for lda (null none).
const void *precomp_runtime_current_session(precomp_runtime *runtime, upi_logon_area *lda);

}  // extern "C"
