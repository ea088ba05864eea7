// The project's stand-in for the maker's database call interface: log on and off, cursors,
// parse, bind, define, describe, execute, fetch (single rows, arrays, long pieces), commit,
// rollback, the error area and error texts, the server banner, non-blocking calls, and the
// file-name services that travel with the interface. SQLite is the embedded database and
// PostgreSQL (libpq) the server; the database part of the connect string picks one.
//
// Every call takes the caller's 256-byte logon area first and answers 0 or a database error
// number (1403 no more rows, 54 resource busy, 942 no such table, 3114 not connected, ...);
// the number, the rows processed and the error position are also left in the logon area's
// error area, and upigem gives the database's own message for it. No exception leaves a call.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- Logon area -----------------------------------------------------------------------

// The 256-byte area a caller zeroes, owns and hands to every call. The first 16 bytes are
// the error area that callers read directly: rows processed (32-bit), the return code (its
// low 16 bits at byte 4; also the "second status word"), and the error position of the last
// parse (16-bit at byte 12). The rest belongs to the interface.
struct upi_logon_area {
    int32_t rows_processed;    // byte 0
    int32_t return_code;       // byte 4: last return code (16-bit code, widened)
    int32_t function_code;     // byte 8: the call that set return_code
    int16_t error_position;    // byte 12: offset in the statement text of the last parse error
    uint16_t flags;            // byte 14: UPI_LOGON_* below
    void *connection;          // the interface's connection record; null when logged off
    unsigned char reserved[256 - 16 - sizeof(void *)];
};
static_assert(sizeof(upi_logon_area) == 256, "the logon area is 256 bytes");

enum {
    UPI_LOGON_LOGGED_ON = 0x1,
    UPI_LOGON_TEMPORARY = 0x2,   // made by upitla: only good for upigem
};

// ---- Return codes the callers rely on -------------------------------------------------

enum {
    UPI_OK = 0,
#define UPI_CODE(name, value, text) name = value,
#include "upi_codes.def"
#undef UPI_CODE
};

// ---- External types -------------------------------------------------------------------

enum {
    UPI_VARCHAR2 = 1, UPI_NUMBER = 2, UPI_INTEGER = 3, UPI_FLOAT = 4, UPI_STRING = 5,
    UPI_VARNUM = 6, UPI_LONG = 8, UPI_VARCHAR = 9, UPI_ROWID = 11, UPI_DATE = 12,
    UPI_VARRAW = 15, UPI_RAW = 23, UPI_LONG_RAW = 24, UPI_UNSIGNED = 68, UPI_DISPLAY = 91,
    UPI_LONG_VARCHAR = 94, UPI_LONG_VARRAW = 95, UPI_CHAR = 96, UPI_CHARZ = 97,
    UPI_MLSLABEL = 105, UPI_RAW_MLSLABEL = 106,
};

// The database's own NUMBER form is at most 21 bytes (exponent byte and base-100 digits),
// DATE is 7 bytes (century+100, year+100, month, day, hour+1, minute+1, second+1).
enum { UPI_NUMBER_SIZE = 21, UPI_DATE_SIZE = 7 };

// Limits: statements longer than this are refused with UPI_TOO_LONG; open cursors per logon.
enum { UPI_MAX_STATEMENT = 65535, UPI_MAX_CURSORS = 300, UPI_MAX_CONNECT = 1024 };

// ---- Logon ----------------------------------------------------------------------------

// Logs on. user is "user[/password][@database]"; a non-empty password argument overrides
// the one in user. Lengths of -1 mean NUL-terminated. The database part is "sqlite:PATH",
// a path ending ".db", "pg:KEYWORD=VALUE ..." or a "postgresql://" URI, or "ODBC:DSN" or a
// DSN-less "ODBC:DRIVER=...;KEY=value;..." for an ODBC data source (the user and password
// go to the driver as UID and PWD). mode 0 makes a SQLite database that does not exist yet;
// UPI_LOGON_EXISTING refuses it (12154) and makes nothing.
enum { UPI_LOGON_EXISTING = 1 };
int upilon(upi_logon_area *lda, const char *user, int user_length, const char *password,
           int password_length, int mode);
int upilof(upi_logon_area *lda);
// Automatic commit off (it never is on: transactions are implicit).
int upicof(upi_logon_area *lda);
// Non-zero in the low byte when the area is logged on.
int upilgn(const upi_logon_area *lda);
// Overwrites every password of a connect string in place with blanks, keeping its length:
// the user part's "/password", a URI's "user:password@" and "password=" value, a libpq
// "password=" keyword's value, an ODBC text's PWD value. Answers how many non-empty
// passwords were blanked.
int upi_blank_passwords(char *connect);
// A program that takes passwords on its command line blanks them before any library's
// initialiser or its own main runs, with UPI_BLANK_AT_START of blank_at_start.h: the process's
// arguments are copied, then `blank` blanks the passwords of the originals in place (only the C
// library may be used there). upi_start_arguments answers the copy, as the program was started,
// when argv is the process's own vector, else argv itself.
void upi_blank_at_start(int argc, char **argv, void (*blank)(int argc, char **argv));
char **upi_start_arguments(int argc, char **argv);
// The passwords of every "userid=" argument (any letter case), the common blanking rule.
void upi_blank_userid_arguments(int argc, char **argv);
// The connect string with each password replaced by "*", NUL-terminated and cut to size;
// its length. This is the form in which a connect string is shown, logged or traced.
int upi_redacted_connect(const char *connect, char *out, int size);
// The connect string with a SQLite file named from the current folder named whole, for a run
// in another folder; any other connect string as it is. Its length; it is written,
// NUL-terminated, only when it fits in size.
int upi_connect_named_whole(const char *connect, char *out, int size);
// The connect text of a logged-on area without its password, NUL-terminated; its length.
int upicst(const upi_logon_area *lda, char *buffer, int size);
// What the ODBC driver behind a logged-on area says of names: its SQL_IDENTIFIER_CASE and
// SQL_QUOTED_IDENTIFIER_CASE answers (1 upper, 2 lower, 3 case-sensitive, 4 mixed). Answers
// 0, or 1 when the area is not logged on to an ODBC data source.
int upi_odbc_name_cases(const upi_logon_area *lda, int *identifier_case, int *quoted_case);
// The client's character set, for every call of the process from now on: a language setting
// "LANGUAGE_TERRITORY.CHARSET" (as NLS_LANG names one; the set part counts, a setting without
// one names its language's default set). Character data bound, statement texts parsed and
// error texts are converted from that set into the databases' UTF-8, fetched character data
// back into it; a character the other set lacks becomes one "?" there. Null or an empty text
// (the start) passes texts as they are, as a UTF-8 set does. Answers 0, or 1 for a setting
// the language-support runtime does not know (the set then stays as it was).
int upi_client_charset(const char *setting);
// Prepares a temporary logon area (a zeroed 256-byte buffer) usable only for upigem.
int upitla(upi_logon_area *lda);
// The error area (rows processed, code, position) of a logon: the area's first 16 bytes.
upi_logon_area *upiera(upi_logon_area *lda);
// Writes the server banner (NUL-terminated, cut to size - 1) and answers the version number
// packed as 8.4.8.4.8 bits (major version in bits 24 to 31); 0 when not logged on. An ODBC
// data source's banner is "ODBC " and the database and driver behind it, its version 0.
int upivsn(upi_logon_area *lda, char *banner, int size);
// Tests only: sessions logged on from now on report this packed server version (0: the
// interface's own) and answer the session-record request with 1010 (no session records), as
// an older server does.
void upi_test_server_version(uint32_t version);
// ALTER SESSION statements the session took and dropped (neither database has them).
int upi_session_settings_taken(const upi_logon_area *lda);
// How many statement texts the session parsed (upiosq) since it logged on.
int upi_parse_count(const upi_logon_area *lda);
// The session's 16-byte session record (the first 8 bytes name the session); 1010 from a
// server without session records, the record then zeroed. upi_use_session_record tells the
// interface to use a record for the session.
int upi_session_record(upi_logon_area *lda, unsigned char record[16]);
int upi_use_session_record(upi_logon_area *lda, const unsigned char *record);
// The client library's own version word, packed as upivsn's, and its release status
// (5 production); no logon needed.
uint32_t upicvr(uint16_t *status);
// The text of the error in the error area: "ZQN-nnnnn: " and the database's own message;
// for a code without a database message, the interface's own text for that code. Answers
// the text's length (0 when the area holds no error).
int upigem(upi_logon_area *lda, char *buffer, int size);

// ---- Transactions ---------------------------------------------------------------------

int upicom(upi_logon_area *lda);
int upirol(upi_logon_area *lda);

// ---- Cursors --------------------------------------------------------------------------

int upiopn(upi_logon_area *lda, int *cursor, int mode);
int upicls(upi_logon_area *lda, int cursor);
// Parses for later binding and execution. length -1 means NUL-terminated. language and
// defer are accepted as callers pass them (2 or 1, 0 or 1); statements are always checked
// at parse, so a syntax error is reported here with its position in the error area.
int upiosq(upi_logon_area *lda, int cursor, const char *text, int length, int language = 0,
           int defer = 0);
// Parses and executes at once.
int upipse(upi_logon_area *lda, int cursor, const char *text, int length);

// ---- Binding --------------------------------------------------------------------------

// Binds a value to a placeholder by name (":NAME"; the colon may be left out). The value is
// read at execute time. indicator -1 binds null. format and scale are accepted and unused.
int upibrv(upi_logon_area *lda, int cursor, const char *name, int name_length,
           const void *value, int value_length, int type, const int16_t *indicator = nullptr,
           const char *format = nullptr, int format_length = -1, int scale = -1);
// Binds by position: placeholder ":N" when the statement has one, else the N-th distinct
// placeholder in order of appearance (1-based).
int upibnd(upi_logon_area *lda, int cursor, int position, const void *value, int value_length,
           int type, const int16_t *indicator = nullptr, const char *format = nullptr,
           int format_length = -1);
// Binds by position on an ODBC data source as upibnd does, with the ODBC direction of the
// value (1 in, 2 in and out, 4 out): a call block's arguments bound as going out take the
// values the call gives back, as the routine's own OUT arguments do on the other databases.
// 1010 on a connection that is not an ODBC one.
int upi_odbc_bind(upi_logon_area *lda, int cursor, int position, const void *value, int value_length, int type,
                  const int16_t *indicator, int direction);
// Binds an array by position: element i at value + i * value_length, indicator[i];
// maximum elements and the current count: with current_count, upiexe runs the statement
// once per element, *current_count read at execute time.
int upibna(upi_logon_area *lda, int cursor, int position, const void *value, int value_length,
           int type, const int16_t *indicator, int max_elements, const int *current_count);

// Column descriptor for array bind and array define (44 bytes on the wire; in memory the
// addresses are real pointers): data array of rows x element width, indicator array (one
// signed 16-bit word per row), length array (16-bit per row) and return-code array.
struct upi_column_descriptor {
    void *data;
    int32_t element_width;
    int16_t type;
    int16_t *indicators;
    uint16_t *lengths;
    uint16_t *return_codes;
};
// Array bind by position (1..count) and array define (1..count). A bound text column's
// lengths, when given, say how many bytes of each element's slot are its value.
int upiab1(upi_logon_area *lda, int cursor, int count, const upi_column_descriptor *columns);
int upiad1(upi_logon_area *lda, int cursor, int count, const upi_column_descriptor *columns);

// Defines select item position (1-based): buffer holds slot_width bytes per row (an array
// fetch of n rows fills n consecutive slots), one indicator, length and return code per row;
// any of them may be null. format and scale are accepted and unused.
int upidfn(upi_logon_area *lda, int cursor, int position, void *buffer, int slot_width,
           int type, int16_t *indicators = nullptr, const char *format = nullptr,
           int format_length = -1, uint16_t *lengths = nullptr,
           uint16_t *return_codes = nullptr, int scale = -1);

// ---- Describing -----------------------------------------------------------------------

// Describes select item position: internal size, internal type (1 VARCHAR2, 2 NUMBER,
// 8 LONG, 11 ROWID, 12 DATE, 23 RAW, 24 LONG RAW, 96 CHAR), name (copied into name, its
// capacity in *name_length, its length back), display size, precision, scale, nulls allowed.
// Answers 1007 when position is past the last item.
int upidsc(upi_logon_area *lda, int cursor, int position, int *size, int16_t *type, char *name,
           int *name_length, int *display_size, int16_t *precision, int16_t *scale,
           int16_t *nulls_allowed);
// Per-item routine of upidsa: item position, name and its length, type, size, precision,
// scale; a non-zero answer stops the walk and becomes the call's answer.
typedef int (*upi_describe_item)(void *context, int position, const char *name,
                                 int name_length, int type, int size, int precision, int scale);
int upidsa(upi_logon_area *lda, int cursor, upi_describe_item routine, void *context);
// Per-item routine of upidfa: fills buffer, size, type and the indicator, length and
// return-code places for the item; non-zero stops.
typedef int (*upi_define_item)(void *context, int position, void **buffer, int *size,
                               int *type, int16_t **indicator, uint16_t **length,
                               uint16_t **return_code);
int upidfa(upi_logon_area *lda, int cursor, upi_define_item routine, void *context);
// Select-list and bind-variable counts of a parsed statement.
int upisct(upi_logon_area *lda, int cursor, int *select_count, int *bind_count);
// Name of bind variable i (1-based) without its colon; copies at most size - 1 bytes.
int upibvn(upi_logon_area *lda, int cursor, int i, char *buffer, int size, int *length);

// ---- Executing and fetching -----------------------------------------------------------

// Executes once (or once per element of arrays bound with a current count). A query is
// run and positioned before its first row.
int upiexe(upi_logon_area *lda, int cursor);
// Executes once per bound row, rows rows from element offset on. A failing row stops the
// batch; rows processed then counts the rows done.
int upiexn(upi_logon_area *lda, int cursor, int rows, int offset);
// The rowid of the row the cursor's last execute wrote, an INSERT of VALUES or an UPDATE
// naming its row by ROWID, as file number, block and row (the form "%08X.%04X.%04X" of
// block, row and file names it again in a statement's "ROWID = '...'"). A PostgreSQL row
// moves each time it is written, so an update gives its new place there; a SQLite row keeps
// its rowid. Answers 0, or 1 when the database gives none (a SQLite update, a PostgreSQL
// row written through a view, an array insert sent as COPY).
int upi_last_rowid(upi_logon_area *lda, int cursor, uint16_t *file, uint32_t *block, uint16_t *row);
// The rowid of the row the cursor's last fetch gave, of a query FOR UPDATE of one table, in
// the 16 bytes a host keeps a row's identifier in: file (16-bit), block (32-bit), row (16-bit),
// then zeros; all zero when the query has no such rows or gave no row since it was executed.
void upi_fetched_rowid(upi_logon_area *lda, int cursor, uint8_t id[16]);
// Binds placeholder position to the row those 16 bytes name, as the text a fetch of its ROWID
// gives (a statement's "ROWID = :b" then names that row); the interface keeps the text.
int upibnd_rowid(upi_logon_area *lda, int cursor, int position, const uint8_t id[16]);
// The text a fetch of the ROWID column gives for that rowid on the logon's database, into
// text (cut to size - 1, NUL-terminated). Answers 0, or 1 when not logged on.
int upi_rowid_text(upi_logon_area *lda, uint16_t file, uint32_t block, uint16_t row, char *text, int size);
// Fetches one row into the defines (slot 0).
int upifch(upi_logon_area *lda, int cursor);
// Fetches up to rows rows into the define arrays; rows processed (error area) is the total
// fetched on this cursor since execute. 1403 when the rows ran out (rows may have arrived).
int upifcn(upi_logon_area *lda, int cursor, int rows);
// Reads a piece of the long value of select item position in the current row: piece_length
// bytes from byte offset, as type (8 LONG or 24 LONG RAW; 1 and 23 also do); *out_length
// gets the bytes delivered. 0 with a piece, 1403 when offset is at or past the end.
int upiflg(upi_logon_area *lda, int cursor, int position, void *buffer, int piece_length,
           int type, int *out_length, int offset);

// ---- Non-blocking calls ---------------------------------------------------------------

// Non-blocking mode on (0 when the database allows it; PostgreSQL does, SQLite answers 1010)
// and off. In non-blocking mode upiexe and upifcn answer 3123 while the server works; the
// caller repeats the same call until it answers something else.
int upinbs(upi_logon_area *lda);
int upinbc(upi_logon_area *lda);
// Breaks the running call (it then answers 1013) and resets the logon after a break.
int upibrk(upi_logon_area *lda);
int upirst(upi_logon_area *lda);
// Ends the transaction with a rollback and drops the session's own state (temporary tables,
// session settings, open cursors, session locks): a kept logon handed to another job.
int upidss(upi_logon_area *lda);

// ---- User interrupts ------------------------------------------------------------------

// The user's interrupt of database work (upi_raise_interrupt, which a signal handler may
// call) reaches the newest registered callback at the start of the next call on a logged-on
// area, before the call touches its connection. The callback may log that very area off:
// the call then answers 3114 and the area stays the caller's, logged off. The callback's
// answer belongs to whoever registered it.
typedef int32_t (*upi_interrupt_callback)(void *data);
// A registration number above 0, or 0 for a null callback.
int upi_register_interrupt(upi_interrupt_callback callback, void *data);
// Ends a registration (0 and unknown numbers are ignored); the one before it is the newest
// again.
void upi_deregister_interrupt(int registration);
void upi_raise_interrupt(void);

// ---- Remote procedures ----------------------------------------------------------------

// The databases behind this interface run no procedures of the language engine, so a logon
// serves the engine's remote procedure calls through a service its host attaches (a process
// of its own that runs the called units, say). The call's fifteen words reach the service as
// the caller gave them; what they mean is between the caller and the service.
typedef struct upi_remote_service {
    int (*call)(void *context, const uintptr_t words[15]);
    // Whether a debugger follows the logon's remote calls; null: never.
    int (*debugging)(void *context);
    // Whether a connection the caller has begun must be taken up again before its next call,
    // and taking it up; null: never.
    int (*pending)(void *context);
    void (*resume)(void *context);
    void *context;
} upi_remote_service;
// Attaches a copy of the service to the logon area (null detaches it); the host detaches it
// before it logs the area off. 1012 when the area is not logged on.
int upi_attach_remote_service(upi_logon_area *lda, const upi_remote_service *service);
// The remote-call test: nonzero when a debugger follows the logon's remote calls.
int upirpt(upi_logon_area *lda);
// The second remote-call test, nonzero when a begun connection waits to be taken up, and its
// follow-up, which takes it up.
int upirps(upi_logon_area *lda);
int upirpf(upi_logon_area *lda);
// Hands a remote procedure call to the logon's service: its answer, 1010 without a service,
// 1012 when the area is not logged on.
int upirpc(upi_logon_area *lda, const uintptr_t words[15]);

// ---- The eighteen-word operation --------------------------------------------------------

// Fifteen words, then an allocator and a zero word, and where a block made with the allocator
// comes back (the caller frees it). No database behind this interface has the operation: it
// answers 1010 and gives no block.
int upiall(const uintptr_t words[15], void *(*allocator)(size_t), uintptr_t zero, void **block);

// ---- File-name services ---------------------------------------------------------------

// Splits a file name (either separator) into directory (with its trailing separator), base
// name and extension (without the dot). Each output holds at least strlen(name) + 1 bytes.
int upifns(const char *name, char *directory, char *base, char *extension);
// Composes directory, base name and extension into output (size bytes): the directory gets
// a "/" when it lacks one; the extension is added when the base name has none, or always
// when option bit 1 is set. work is the caller's work area (unused). Answers the length, or
// -1 when the name does not fit.
int upifnc(void *work, int option, const char *base, const char *extension,
           const char *directory, char *output, int size);
// Expands %NAME% environment references in text (an unset name expands to nothing; "%%"
// is one "%"). Answers 0 and the length in *out_length, or -1 when the output does not fit.
int upifnx(void *work, const char *text, int length, char *output, int size, int *out_length);

}
