// The Quarro runtime's entries for its hosts: opening and closing a runtime session, running
// compiled units through execution records, the bind and define item queries that the host's
// database callbacks use, and the exception-number mappings. Session records are the engine
// base's (quarro_engine.h); the host allocates them and hands them to psiinv.
#pragma once

#include "numdate.h"
#include "quarro_engine.h"

struct execution_record;
struct statement_cursor;

// The four words that follow the interface version of psiinv: the host's built-in unit
// table and its row count (read above version 10021), the language handle and the message
// prefix (read above version 10035).
struct psi_extras {
    const qro_builtin_row *builtin_rows;
    int32_t builtin_count;
    const ls_handle *language;
    const char *message_prefix;
};

enum : uint32_t { PSI_VERSION_BUILTIN_ROWS = 10021, PSI_VERSION_LANGUAGE = 10035, PSI_VERSION_DEFAULT = 10036 };

// Completion states of a run.
enum : uint8_t { PEI_FINISHED = 0, PEI_STOPPED = 2, PEI_UNHANDLED = 3 };

// Exception numbers the runtime itself raises or reserves: the predefined exceptions, those
// that the number library or the engine base also reports being their values under the
// runtime's names.
enum : int32_t {
#define QRO_EXCEPTION(name, number) QRO_##name = number,
#define QRO_EXCEPTION_NUMBER(name, number)
#include "qro_exceptions.def"
#undef QRO_EXCEPTION_NUMBER
#undef QRO_EXCEPTION
    QRO_EXCEPTION_OTHERS = 100003,
    QRO_EXCEPTION_ABORT = 100004,
    QRO_USER_EXCEPTION_BASE = 1000000,
    // RAISE_APPLICATION_ERROR takes the error numbers -20999 to -20000; each is raised as
    // the exception of its magnitude, whose SQLCODE is the number again.
    QRO_APPLICATION_ERROR_FIRST = 20000,
    QRO_APPLICATION_ERROR_LAST = 20999,
    QRO_APPLICATION_MESSAGE_MAX = 2048,
};

// ---- Session calls
int32_t psiinv(runtime_session *, session_globals *, unit_table *, const system_operations_table *, void *host,
               uint32_t interface_version, const psi_extras *extras);
int32_t psitrm(runtime_session *);
int32_t psitrp(runtime_session *);
// Brings a session back to what psiinv gave, keeping the units it loaded: every package's
// state goes (its variables and cursors; the package is elaborated again when next
// referenced), the cursor cache's database cursors are closed, the slot storage and the
// failure and error words are as new. No execution record of the session may be live.
// 0, or 1 after an internal check.
int32_t psirst(runtime_session *);
int32_t ppitrm(runtime_session *);
const char *psivsn(void *, uint32_t *version, uint32_t *second);
session_globals *ppiepc(runtime_session *);
unit_table *ppiesc(runtime_session *);
int32_t ppiisd(runtime_session *, const system_operations_table *);
int32_t ppiicc(runtime_session *, void *host);
void *ppiecc(runtime_session *);

// ---- Execution calls (pei arms the internal-error exit, pep expects it armed)
execution_record *peiacs(runtime_session *);
execution_record *pepacs(runtime_session *);
int32_t peiicl(runtime_session *, execution_record *, library_unit *);
int32_t pepicl(runtime_session *, execution_record *, library_unit *);
int32_t peiics(runtime_session *, execution_record *, library_unit *, int32_t entry);
int32_t pepics(runtime_session *, execution_record *, library_unit *, int32_t entry);
// The same for a record whose last run of that entry ended and which nothing has moved under
// since (the unit's code, the machine's regions, the unit's instance): 0 with the record as
// peiics would leave it, or 1 with the record untouched, to be prepared by peiics.
int32_t peiire(runtime_session *, execution_record *, library_unit *, int32_t entry);
// Prepares the record to instantiate a package unit's state as the whole of its run: the
// specification's elaboration, then its body's (a body given is taken with its
// specification). A run of a package already instantiated ends at once. 0, or 1 when the
// runtime failed.
int32_t peiicp(runtime_session *, execution_record *, library_unit *);
// Hands a module to a record prepared on an entry (peiics), to be elaborated before the entry
// runs unless it is instantiated already. 0, or 1 for a record not prepared.
int32_t peiimo(execution_record *, package_instance *module);
int32_t peirrc(runtime_session *, execution_record *);
int32_t peprrc(runtime_session *, execution_record *);
int32_t peisef(runtime_session *, execution_record *);
int32_t peiabo(runtime_session *, execution_record *);
int32_t peidcs(runtime_session *, execution_record *);
int32_t peisex(runtime_session *, execution_record *, int32_t exception);
int32_t peigex(runtime_session *, execution_record *);
// Marks one of the host's built-in entries as one that never re-enters a run: it reads its
// arguments and writes its results through the argument calls alone, raises through peisex
// at most, runs no code and stops no run, and looks at none of the run's registers. A call
// of such an entry leaves the registers in the machine, handing them to the record only
// when the run goes on elsewhere after it. The mark holds for the session's life; an entry
// that may do any of these things must never be marked. 0, or 1 when out of memory.
int32_t qro_mark_plain_entry(runtime_session *, void (*entry)(void *call, uint32_t arguments));
// The line the run's current frame is at and, in *unit, the slot of the unit whose code runs
// there (0 for either when not known).
int32_t peilin(runtime_session *, execution_record *, int32_t *unit);
// Closes the database cursors that a unit's statement cursors hold; their statements open new
// ones when they run again. 0, or 1 after an internal check.
int32_t peiclu(runtime_session *, library_unit *);
// Closes the database cursors that the session's cursor cache keeps for statements that ran;
// they open new ones when they run again. 0, or 1 after an internal check.
int32_t peiclr(runtime_session *);
// Lets go of a unit's statement cursors (their database cursors closed, their handles and
// cache entries cleared) so that the heap of the unit's package state holding them can be
// freed; statements make new ones when they run again. 0, or 1 after an internal check.
int32_t peircu(runtime_session *, library_unit *);
const char *peigxn(void *, int32_t exception);
int32_t peicoc(runtime_session *, execution_record *, library_unit *);
int32_t peicfr(void *, execution_record *);
runtime_session *peigpc(execution_record *);
// 1 when a frame of the run (or the instance it is in) runs the unit's code, else 0.
int32_t peiref(runtime_session *, execution_record *, library_unit *);
int32_t pepcbr(execution_record *, uint8_t *state, int32_t *exception);

// ---- Frames of a run, for a host's debugger (frames are machine addresses)
// A frame as read: its caller's frame (0 for the outermost), the line its caller stood at
// when the call was made, the unit whose code it runs (null when none) and its argument vector.
struct pei_frame {
    uint32_t caller;
    int32_t caller_line;
    library_unit *unit;
    uint32_t arguments;
};
// The run's current frame (0 when it has none) and, in *line, its current line.
uint32_t peicfm(execution_record *, int32_t *line);
// Reads a frame of the run: 0, or 1 when it is not one of the frames of the run's chain.
int32_t peifrm(execution_record *, uint32_t frame, pei_frame *);

// ---- Argument vectors of the host's interface calls, in the run's memory
// `count` cells from machine address `address`, read or written: 0, or 1 when they leave
// their region (or, for a write, lie in code or constants).
int32_t peiarg(execution_record *, uint32_t address, uint32_t count, uint32_t *cells);
int32_t peiapt(execution_record *, uint32_t address, uint32_t count, const uint32_t *cells);
// The real bytes of the value block at machine address `address`, to read: a character block
// {16-bit indicator, 16-bit length, characters} or, for `number`, a number block {16-bit
// indicator, length byte, bytes}, with as many bytes as its length says when it is not null.
// Null when the block leaves its region; address 0 gives a null block.
const uint8_t *peiavb(execution_record *, uint32_t address, int32_t number);
// The OUT and IN OUT CHAR and NUMBER arguments and the CHAR and NUMBER results of the
// interface call under way are two cells of its vector, from cell `index`: the target's
// maximum length or constraint (-1 for a result not yet stored) and its storage. peiavs gives
// the target's value block as peiavb does (a null block for a result not yet stored), null
// outside an interface call or past the vector's region. peiats and peiatn assign to the
// target as Quarro's own stores do: a CHAR `length` bytes long (null when null_flag is set or
// length is 0), a NUMBER in its counted form (a length byte and the bytes; null when
// `number` is null), rounded to the target's constraint. They answer 0, the exception the
// store raises (VALUE_ERROR for a text longer than the target or a number outside its
// precision), or 1 outside an interface call or past the vector's region.
const uint8_t *peiavs(execution_record *, uint32_t index, int32_t number);
int32_t peiats(execution_record *, uint32_t index, int32_t null_flag, uint32_t length, const uint8_t *characters);
int32_t peiatn(execution_record *, uint32_t index, const uint8_t *number);
// The same stores into the CHAR or NUMBER slot {constraint, storage} at machine address
// `slot` of a stopped run, for a debugger that sets a variable: 0, the store's exception, or
// 1 when the slot lies outside the run's memory.
int32_t peisvc(execution_record *, uint32_t slot, int32_t null_flag, uint32_t length, const uint8_t *characters);
int32_t peisvn(execution_record *, uint32_t slot, const uint8_t *number);

// The arguments of a host's call of a unit's entry: real memory that the host keeps while
// the call runs (the argument vector and the value blocks it points at), mapped writable for
// the record's run. peiamp maps one piece and gives its machine address (0 when the machine
// space is full); peisav makes the vector at `address` the call's arguments (the entry's
// ENTER takes them; set it after peiics); peiaum takes back every piece peiamp mapped.
uint32_t peiamp(execution_record *, void *base, uint32_t length);
int32_t peisav(execution_record *, uint32_t address);
void peiaum(execution_record *);

// ---- Bind and define item queries (host execute and fetch callbacks)
int32_t pssbig(runtime_session *, void *, statement_cursor *, int32_t item, int32_t *datatype, int32_t *kind,
               int32_t *value_word, void **buffer, int32_t *length, int16_t **indicator);
int32_t pssdig(runtime_session *, void *, statement_cursor *, int32_t item, int32_t *datatype, int32_t *kind,
               int32_t *value_word, void **buffer, int32_t *length, int16_t **indicator,
               uint16_t **return_length, int32_t *zero1, int32_t *zero2);
library_unit *pssadk(runtime_session *, library_unit *, int32_t slot);

// ---- Exception numbers and SQL codes
int32_t coxeno(void *, int32_t exception);
int32_t coxeni(int32_t sql_code);
