// The operating-system layer the foreign-function package calls on: a shared library is
// loaded, an entry point looked up, the library freed, and a C function called with prepared
// arguments.
//
// Entry points: sdeffopenlibrary, sdeffgetfunction, sdeffcloselibrary, sdeffcall.
#pragma once

#include "ca_context.h"

#include <cstdint>
#include <string>

// C type codes of the foreign-function package; bit 0x10 marks the pointer types.
enum : int32_t {
    SDEFF_C_VOID = 0, SDEFF_C_CHAR = 1, SDEFF_C_SHORT = 2, SDEFF_C_INT = 3, SDEFF_C_LONG = 4,
    SDEFF_C_FLOAT = 5, SDEFF_C_DOUBLE = 6, SDEFF_C_DVOID_PTR = 16, SDEFF_C_CHAR_PTR = 17,
    SDEFF_C_SHORT_PTR = 18, SDEFF_C_INT_PTR = 19, SDEFF_C_LONG_PTR = 20, SDEFF_C_FLOAT_PTR = 21,
    SDEFF_C_DOUBLE_PTR = 22
};

// The most 32-bit words one call may take (240 bytes).
constexpr int32_t SDEFF_MAX_WORDS = 60;
constexpr uint32_t SDEFF_ERR_TOO_MANY_WORDS = 0x90C85281u;

// One prepared argument. The caller's accounting stays in 32-bit words as the package counts
// them (a pointer one word, a double two); the value itself is held at its native width, since
// on this machine a pointer does not fit a word and doubles travel in their own registers.
struct sdeff_argument {
    int32_t type;  // a C type code
    union {
        int32_t word;
        double real;
        void *pointer;
    };
};

// The module handle of the library at `path`, or null.
void *sdeffopenlibrary(const char *path);
// The entry point `name` in the module, or null; the convention is not used.
void *sdeffgetfunction(ca_context *context, void *module, const char *name, int32_t convention);
// Frees a module: 0 when it was freed, as the platform answers.
int32_t sdeffcloselibrary(void *module);
// Calls `entry` with the `count` arguments, which take `words` 32-bit words of the package's
// argument area. The result goes to `result` by `result_kind`: 6 an 8-byte double, 5 a 4-byte
// float, a pointer type the address, any other kind the 32-bit integer result. 0, or the code
// on top of the error stack after pushing SDEFF_ERR_TOO_MANY_WORDS when `words` is above 60 or
// an argument's type is no C type (nothing is called then).
uint32_t sdeffcall(ca_context *context, void *entry, const sdeff_argument *arguments, int32_t count, int32_t words,
                   int32_t result_kind, int32_t convention, uint8_t result[8]);

// ---- File names, the search path, the clock, the media player and the platform's hooks

constexpr uint32_t SDEQT_ERR_NO_PLAYER = 0x90C90981u, SDEQT_ERR_NOT_STARTED = 0x90C90982u;

struct ca_list;
// Copies from the common-area allocator; null for a null or empty path.
char *sdefifilename(ca_context *context, const char *path);   // the part after the last separator
char *sdefibasename(ca_context *context, const char *path);   // that part without its extension
char *sdefiextension(ca_context *context, const char *path);  // the part after the last "."
// Directory location elements, one per ";"-separated piece (empty ones and the last included).
ca_list *sdefiparsepath(ca_context *context, const char *paths);
uint32_t sdefitypecreator(ca_context *context, const char *path);
uint32_t sdefirostypecreator(ca_context *context, const char *path);
uint32_t sdefidlogfilter(ca_context *context, const char *path);
uint32_t sdefitypefilter(ca_context *context, const char *path);
uint32_t sdefisavefilter(ca_context *context, const char *path);
uint32_t sdefiqrlfilter(ca_context *context, const char *path);
int32_t sdevwup(void);
void sdetruncate(void);
void sderfreg(void);
void sderfunreg(void);
int32_t sdescinit(void);
int32_t sdescprocess(void);
int32_t sdescclose(void);
int32_t sdespcreate(void);
void sdespdestroy(void);
// Milliseconds of the current time, wrapping every 10,000 seconds.
uint32_t sdetmgtm(void);
// Starts the program the setting QT_PLAYER names, if any.
uint32_t sdeqtcreate(ca_context *context);

// ---- Help and data files

constexpr uint32_t SDEHF_ERR_NOT_FOUND = 0x90C87282u;
// Writes the full path of the environment's file of a kind (12 help, 28 cue cards, 33 and 34
// the player's) into `buffer` of `room` bytes: 0, or the code pushed when there is none.
uint32_t sdehfget(ca_context *context, char *buffer, uint32_t room, int32_t kind);

// ---- The ODBC adapter

struct upi_logon_area;
// 1 when the connect text (or, without one, a logged-on connection's own) begins with "ODBC"
// in any case; else 0.
int32_t sdeodconnection(const upi_logon_area *connection, const char *connect_text);
// The adapter's "ubofpufind": (context, connection, unit name, text out, length out), 0 when it
// gives the unit's text, which is the caller's to free with free().
// Called through the adapter's own type: its context word is untyped.
typedef int (*sdeod_find_fn)(void *context, upi_logon_area *connection, const char *name, char **text,
                             uint32_t *length);
// The adapter library the setting QUENDAL_ODBC_ADAPTER names, else this one.
#define SDEOD_ADAPTER_LIBRARY "libtalvorun.so"
// The adapter's entry, or null when the library or its entry is not there (asked again next
// time); once found, the library stays loaded.
sdeod_find_fn sdeodadapter(void);

// ---- OLE2 automation

struct DISPPARAMS;
struct VARIANT;
typedef char16_t *BSTR;
// A system string of multibyte text (the C runtime's code page); null for a null or empty text.
BSTR sdeole_system_string(const char *text);
// A system string as multibyte text.
std::string sdeole_multibyte(BSTR text);
// The object (its IUnknown, one reference) of a class named by a braced identifier or a
// programmatic name; null when there is no name or no such class.
void *sdeoleCCreateObj(ca_context *context, const char *class_text);
// One automation call on the object: a method call (get_or_put 0), a property read
// (get_or_put set, put 0) or a property write (both set), with the arguments (may be null)
// and, when given, the result, whose text comes back as multibyte text in its string. 0, or
// the failure's code: E_HANDLE (no object), E_NOINTERFACE, E_OUTOFMEMORY (no name), the
// platform's code, or for an automation exception 0xA0000000 with its code in the low half
// (its status code when it has none).
uint32_t sdeoleCInvoke(ca_context *context, void *object, const char *member, DISPPARAMS *arguments, VARIANT *result,
                       int32_t get_or_put, int32_t put);
