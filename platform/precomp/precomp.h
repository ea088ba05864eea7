// The project's stand-in for the precompiler SQL runtime: the process's one current
// connection and the precompiled CONNECT and logoff statements that act on it, a thin layer
// over the database call interface (db.h). Answers are the communication area's result
// codes: 0, or the call interface's error number negated.
//
//   precomp_connect             CONNECT with the connect-string host variable
//   precomp_logoff              logoff of the current connection
//   precomp_current_connection  the logon area of the current connection
//   sqlcin, sqlccl              SQL contexts of called code and their host variables
#pragma once

#include <cstdint>

#include "db.h"

extern "C" {

// A CONNECT while connected ends the earlier connection first: the new one replaces it.
int32_t precomp_connect(const char *text, uint16_t length);
int32_t precomp_logoff(void);
upi_logon_area *precomp_current_connection(void);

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
