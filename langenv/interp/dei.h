// The interpreter's records and calls: the text cursor and its readers, symbol names, keyword
// tables with the parameters and argument lists a command line parses into, command
// descriptors and their table, and the interpreter instance that reads and runs lines.
#pragma once

#include "ca_context.h"
#include "ca_list.h"
#include "ca_plist.h"
#include "sosd/sca_file.h"
#include "dep.h"
#include "ca_element.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The number of items of a list that may not exist (none then).
inline int32_t dei_count(ca_context *c, ca_list *list) { return list ? calpnitems(c, list) : 0; }

struct dei_instance;
struct dei_descriptor;
struct dei_kwentry;
struct dei_arglist;

// A cursor over a zero-terminated text: where it starts, where it stands, its length.
struct dei_cursor {
    const char *text;
    size_t position;
    size_t length;
};
dei_cursor dei_cursor_on(const char *text);

// ---- Readers (0 done, 1 failed, 2 the text goes on in the next line)

uint32_t deiprcnt(ca_context *c, dei_instance *in, dei_cursor *cursor);
int32_t deiprdot(ca_context *c, dei_instance *in, dei_cursor *cursor);
int32_t deiprcomma(ca_context *c, dei_instance *in, dei_cursor *cursor, uint32_t *result);
int32_t deiprwildcard(ca_context *c, dei_instance *in, dei_cursor *cursor, uint32_t *result);
uint32_t deiprinteger(ca_context *c, dei_instance *in, int32_t *value, dei_cursor *cursor);
uint32_t deiprquarro(ca_context *c, dei_instance *in, dei_cursor *cursor, char **text);
uint32_t deipriscomplete(ca_context *context, const char *text, int32_t *complete, int32_t *blank_only);
uint32_t deiprfscomplete(ca_context *c, dei_instance *in, dei_cursor *cursor, int32_t *complete, int32_t *blank_only);
std::string deiprstripsemi(ca_context *context, const char *text);
uint32_t deiprownername(ca_context *c, dep_session *session, const char *text, char *owner, uint32_t owner_length,
                        char *name, uint32_t name_length);
uint32_t deiprsname(ca_context *c, dei_instance *in, dei_cursor *cursor, dep_symbol_name **name, char separator,
                    int32_t check);

// ---- Symbol names (the model's record: parts, the last one the leaf; fold bit i clear
// when part i was written in double quotes)

struct deisn_request {
    uint32_t mask;
    int32_t type;              // 0x1: 1 absolute, 2 relative
    ca_list *components;       // 0x2: owned texts, taken over at create
    char *leaf;                // 0x4
    dep_namespace *ns;         // 0x8
    char *full;                // 0x10
    uint32_t quoted;           // 0x20: bit i, component i was quoted
    char separator;            // 0x100
};
dep_symbol_name *deisncreate(ca_context *c, dei_instance *in, deisn_request *request);
uint32_t deisnget(ca_context *c, dep_symbol_name *name, deisn_request *request);
uint32_t deisnset(ca_context *c, dep_symbol_name *name, deisn_request *request);
char *deisngname(ca_context *c, uint32_t mask, dep_symbol_name *name);
dep_namespace *deisn2ns(ca_context *c, dep_session *session, dep_symbol_name *name);
void deisnfree(ca_context *c, void *name);

uint32_t deiadexpand(ca_context *c);
ca_list *deiatcreate(ca_context *c);
int32_t deiatfind(ca_context *c, ca_list *list, const char *text);
void deiatdestroy(ca_context *c, ca_list *list);

// ---- Keyword tables, values, parameters and argument lists

typedef uint32_t (*dei_kwparse_fn)(ca_context *c, dei_kwentry *entry, dei_instance *in, dei_cursor *cursor,
                                   dei_arglist *args);
typedef void (*dei_value_destructor)(ca_context *c, void *value);

struct dei_kwentry {
    uint32_t keyword;
    char *text;
    dei_kwparse_fn parse;
    uintptr_t user;
};
struct deikw_request {
    uint32_t mask;
    uint32_t keyword;         // 0x1
    char *text;               // 0x2
    uint32_t length;          // 0x4
    dei_kwparse_fn parse;     // 0x8
    uintptr_t user;           // 0x10
};
struct dei_kwvalue {
    int32_t kind;  // 1 integer, 2 owned text, 3 pointer with its destructor
    dei_value_destructor destructor;
    uintptr_t value;
};
struct dei_kwparam {
    dei_kwentry *entry;
    ca_list *values;
};
struct dei_arglist {
    dei_descriptor *descriptor;
    ca_list *parameters;
};
struct deipt_request {
    uint32_t mask;
    dei_descriptor *descriptor;  // 0x1
    ca_list *parameters;         // 0x2
};

constexpr uint32_t dei_kw(uint32_t n) { return 0x1910AB00u + n; }

dei_kwentry *deikwcreate(ca_context *c, dep_session *session, deikw_request *request);
uint32_t deikwget(ca_context *c, dep_session *session, dei_kwentry *entry, deikw_request *request);
uint32_t deikwset(ca_context *c, dei_kwentry *entry, deikw_request *request);
void deikwdestroy(ca_context *c, dei_kwentry *entry);
void deikwerpush(ca_context *c, uint32_t code, dei_kwentry *entry);
uint32_t deikwparse(ca_context *c, dei_kwentry *entry, dei_instance *in, dei_cursor *cursor, dei_arglist *args);
uint32_t deiktadd(ca_context *c, dep_session *session, ca_list *table, deikw_request *request);
uint32_t deiktid(dep_session *session, ca_list *table, uint32_t keyword, dei_kwparse_fn parse);
uint32_t deiktfind(ca_context *c, dep_session *session, ca_list *table, const char *typed, dei_kwentry **entry);
dei_kwentry *deiktlookup(ca_context *c, dep_session *session, ca_list *table, uint32_t keyword);
void deiktdestroy(ca_context *c, ca_list *table);

dei_kwvalue *deikvinteger(ca_context *c, int32_t value);
dei_kwvalue *deikvstring(ca_context *c, char *text);
dei_kwvalue *deikvptr(ca_context *c, void *pointer, dei_value_destructor destructor);
void deikvdestroy(ca_context *c, dei_kwvalue *value);

dei_kwparam *deikpcreate(ca_context *c, dei_kwentry *entry);
uint32_t deikpaddvalue(ca_context *c, dei_kwparam *parameter, dei_kwvalue *value);
void deikpdestroy(ca_context *c, dei_kwparam *parameter);
uint32_t deikpnoarg(ca_context *c, dei_kwentry *entry, dei_instance *in, dei_cursor *cursor, dei_arglist *args);
uint32_t deikpinteger(ca_context *c, dei_kwentry *entry, dei_instance *in, dei_cursor *cursor, dei_arglist *args);
uint32_t deikplintegers(ca_context *c, dei_kwentry *entry, dei_instance *in, dei_cursor *cursor, dei_arglist *args);
uint32_t deikpsnames(ca_context *c, dei_kwentry *entry, dei_instance *in, dei_cursor *cursor, dei_arglist *args);
uint32_t deikpquarro(ca_context *c, dei_kwentry *entry, dei_instance *in, dei_cursor *cursor, dei_arglist *args);

dei_arglist *deiptcreate(ca_context *c, deipt_request *request);
uint32_t deiptget(ca_context *c, dei_arglist *args, deipt_request *request);
uint32_t deiptset(ca_context *c, dei_arglist *args, deipt_request *request);
uint32_t deiptaddarg(ca_context *c, dei_arglist *args, dei_kwparam *parameter);
ca_list *deiptcopyargs(ca_context *c, dei_arglist *args);
void deiptdestroy(ca_context *c, dei_arglist *args);

uint32_t deikpid(ca_context *c, dep_session *session, dei_kwparam *parameter, uint32_t *keyword);
int32_t deikpiskwd(ca_context *c, dep_session *session, dei_kwparam *parameter, uint32_t keyword);
uint32_t deikpfnd(ca_context *c, dep_session *session, ca_list *list, uint32_t keyword, dei_kwparam **found,
                  int32_t remove);
uint32_t deikppop(ca_context *c, ca_list *list, dei_kwparam **found);
uint32_t deikpprogunitfnd(ca_context *c, dep_session *session, ca_list *list, dei_kwparam **found, uint32_t options);
uint32_t deikpactionfnd(ca_context *c, dep_session *session, ca_list *list, dei_kwparam **found, uint32_t options);
uint32_t deikpbindvarfnd(ca_context *c, dep_session *session, ca_list *list, dei_kwparam **found, uint32_t options);
uint32_t deikplocalfnd(ca_context *c, dep_session *session, ca_list *list, dei_kwparam **found, uint32_t options);
uint32_t deikpspecbody(ca_context *c, dep_session *session, ca_list *list, int32_t *specification, int32_t *body,
                       int32_t remove);
uint32_t deikpputype(ca_context *c, dep_session *session, dei_kwparam *parameter, int32_t specification, int32_t body,
                     uint32_t *kinds);
uint32_t deikpextra(ca_context *c, dep_session *session, ca_list *list);
// The place the keywords name (removed from the list): a unit by kind and name, a debug
// action's, where the run stopped, the debugger's scope or the current source position, with
// kw+23's line. Options: 1 unit keywords name bodies only, 4 kw+49 is no action number.
uint32_t deikpsrclocation(ca_context *c, dei_instance *in, ca_list *list, dep_progunit **unit, int32_t *line,
                          uint32_t options);
// The first value of a parameter as a symbol name, or null (no value, or a value without one).
dep_symbol_name *dei_first_name(ca_context *c, dei_kwparam *parameter);

// ---- Command descriptors and the command table

typedef uint32_t (*dei_parse_fn)(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *cursor,
                                 dei_arglist **args);
typedef uint32_t (*dei_execute_fn)(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
typedef uint32_t (*dei_intercept_fn)(ca_context *c, dep_session *session, dei_instance *in, dei_arglist *args,
                                     uintptr_t data);

struct dei_descriptor {
    char *word_text;
    uint32_t word;
    int32_t exact;
    ca_list *keywords;
    uint32_t help;
    uint32_t detailed_help;
    dei_parse_fn parse;
    dei_execute_fn execute;
    dei_intercept_fn interceptor;
    uintptr_t interceptor_data;
    char *abbreviation;
    int32_t abbreviation_length;
    char *disabled;
};
struct deicd_request {
    uint32_t mask;
    char *word_text;              // 0x1
    uint32_t word_length;         // 0x2
    uint32_t word;                // 0x4
    int32_t exact;                // 0x8
    ca_list *keywords;            // 0x10
    uint32_t help;                // 0x20
    uint32_t detailed_help;       // 0x40
    dei_parse_fn parse;           // 0x100
    dei_execute_fn execute;       // 0x200
    dei_intercept_fn interceptor; // 0x1000
    uintptr_t interceptor_data;   // 0x2000
    char *abbreviation;           // 0x400
    int32_t abbreviation_length;  // 0x800
    char *disabled;               // 0x4000
    uint32_t disabled_length;     // with 0x4000
    int32_t bounded;              // 0x8000
};

dei_descriptor *deicdcreate(ca_context *c, dep_session *session, deicd_request *request);
uint32_t deicdget(ca_context *c, dep_session *session, dei_descriptor *d, deicd_request *request);
uint32_t deicdset(ca_context *c, dei_descriptor *d, deicd_request *request);
void deicddestroy(ca_context *c, dei_descriptor *d);
uint32_t deicdparse(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *cursor, dei_arglist **args);
uint32_t deicddparse(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *cursor, dei_arglist **args);
uint32_t deicdkwdsparse(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *cursor, dei_arglist *args);
uint32_t deicdexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
ca_list *deictcreate(ca_context *c, dep_session *session);
uint32_t deictabbrev(ca_context *c, dep_session *session, ca_list *table);
dei_descriptor *deictfind(ca_context *c, dep_session *session, ca_list *table, const char *typed);
dei_descriptor *deictlookup(ca_context *c, dep_session *session, ca_list *table, uint32_t word);
void deictdestroy(ca_context *c, ca_list *table);
// A descriptor from its parts: the keyword table (each keyword with its reader) and the
// descriptor mask; null with the error on the stack.
struct dei_keyword_row {
    uint32_t n;
    dei_kwparse_fn parse;
};
dei_descriptor *dei_make_descriptor(ca_context *c, dep_session *session, uint32_t word, uint32_t mask,
                                    const dei_keyword_row *keywords, size_t count, dei_execute_fn execute,
                                    dei_parse_fn parse = nullptr);

// The two descriptors the instance keeps outside the table.
dei_descriptor *decpldcreate(ca_context *c, dep_session *session);
dei_descriptor *decsedcreate(ca_context *c, dep_session *session);
uint32_t decplparse(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *cursor, dei_arglist **args);
uint32_t decplexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decseparse(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *cursor, dei_arglist **args);
uint32_t decseexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decplclassify(ca_context *context, const char *text, uint32_t *unit);
int32_t decseclassify(ca_context *context, const char *text);
void decsepad(std::string &out, const std::string &text, size_t width, bool left);

// ---- The interpreter instance

typedef uint32_t (*dei_list_fn)(ca_context *c, dei_instance *in, uintptr_t user, dei_arglist *args,
                                dep_progunit *unit, int32_t line);
typedef uint32_t (*dei_position_fn)(ca_context *c, dei_instance *in, uintptr_t user, dep_progunit **unit,
                                    int32_t *line, int32_t *third);

struct deiin_request {
    uint32_t mask;
    dep_session *session;          // 0x1
    uint32_t client;               // 0x2
    char continuation;             // 0x4
    ca_list *table;                // 0x8
    dei_descriptor *statement;     // 0x10
    uintptr_t unused;              // 0x20
    ca_list *history;              // 0x40
    int32_t history_limit;         // 0x80
    dei_list_fn list;              // 0x100
    uintptr_t user;                // 0x200
    dei_position_fn position;      // 0x400
    dep_progunit *position_unit;   // 0x800
    int32_t position_line;
    int32_t position_third;
    int32_t echo;                  // 0x1000
    dep_progunit *stop_unit;       // 0x2000
    int32_t stop_line;
    dep_progunit *scope_unit;      // 0x4000
    int32_t scope_line;
    ca_list *observers;            // 0x8000
    dei_descriptor *executing;     // 0x10000
    ca_property_list *properties;  // 0x20000
    int32_t quiet;                 // 0x40000
    ca_buffered_file *log;         // 0x80000
    int32_t logging;               // 0x100000
};

dei_instance *deiincreate(ca_context *c, deiin_request *request);
void deiindestroy(ca_context *c, dei_instance *in);
uint32_t deiinget(ca_context *c, dei_instance *in, deiin_request *request);
uint32_t deiinset(ca_context *c, dei_instance *in, deiin_request *request);
uint32_t deiinfinterpret(ca_context *c, dei_instance *in, const char *file);
uint32_t deiinparse(ca_context *c, dei_instance *in, const char *text, int32_t fresh, dei_arglist **args);
uint32_t deiinexecute(ca_context *c, dei_instance *in, dei_arglist *args);
uint32_t deiinabbrev(ca_context *c, dep_session *session, dei_instance *in);
uint32_t deiinprintf(ca_context *c, dei_instance *in, uint32_t format, const char *const *texts, int32_t ntexts,
                     const int32_t *integers, int32_t nintegers);
uint32_t deiinformatcmd(ca_context *c, dei_instance *in, char *buffer, uint32_t size, uint32_t format, uint32_t first,
                        const uint32_t *messages, int32_t nmessages, const char *const *texts, int32_t ntexts,
                        const int32_t *integers, int32_t nintegers);
uint32_t deiinlog(ca_context *c, dei_instance *in, const char *text);
uint32_t deiinlist(ca_context *c, dei_instance *in, uintptr_t user, dei_arglist *args, dep_progunit *unit,
                   int32_t line);
dep_session *deiinqrocx(dei_instance *in);
// Enters the debugger where the run stopped: the reason is shown.
uint32_t deiinentry(ca_context *c, dei_instance *in);
// The character that continues a line in the next one (none for no instance: "\").
char dei_continuation(dei_instance *in);
// The prompt the instance shows for a new command, and the one under it for a continued line.
std::string dei_prompt(dei_instance *in);
std::string dei_continuation_prompt(dei_instance *in);
// The command text gathered so far (a continued command's lines joined).
const char *dei_command_text(dei_instance *in);
// The text with the password of a connect string in it blanked ("user/********@db"), for what
// is shown and logged of a line.
std::string dei_masked(ca_context *c, dei_instance *in, const std::string &text);

// ---- Commands

uint32_t decshexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);

// The rows of the command table, each made with its keywords.
dei_descriptor *decatdcreate(ca_context *c, dep_session *session);
dei_descriptor *decbrdcreate(ca_context *c, dep_session *session);
dei_descriptor *deccldcreate(ca_context *c, dep_session *session);
dei_descriptor *deccmdcreate(ca_context *c, dep_session *session);
dei_descriptor *deccodcreate(ca_context *c, dep_session *session);
dei_descriptor *deccrdcreate(ca_context *c, dep_session *session);
dei_descriptor *decdldcreate(ca_context *c, dep_session *session);
dei_descriptor *decdedcreate(ca_context *c, dep_session *session);
dei_descriptor *decdtdcreate(ca_context *c, dep_session *session);
dei_descriptor *decdsdcreate(ca_context *c, dep_session *session);
dei_descriptor *decdidcreate(ca_context *c, dep_session *session);
dei_descriptor *decendcreate(ca_context *c, dep_session *session);
dei_descriptor *decexdcreate(ca_context *c, dep_session *session);
dei_descriptor *decxcdcreate(ca_context *c, dep_session *session);
dei_descriptor *decgrdcreate(ca_context *c, dep_session *session);
dei_descriptor *decgedcreate(ca_context *c, dep_session *session);
dei_descriptor *decgodcreate(ca_context *c, dep_session *session);
dei_descriptor *dechedcreate(ca_context *c, dep_session *session);
dei_descriptor *decisdcreate(ca_context *c, dep_session *session);
dei_descriptor *decindcreate(ca_context *c, dep_session *session);
dei_descriptor *declidcreate(ca_context *c, dep_session *session);
dei_descriptor *declodcreate(ca_context *c, dep_session *session);
dei_descriptor *declgdcreate(ca_context *c, dep_session *session);
dei_descriptor *decopdcreate(ca_context *c, dep_session *session);
dei_descriptor *decqudcreate(ca_context *c, dep_session *session);
dei_descriptor *decrndcreate(ca_context *c, dep_session *session);
dei_descriptor *decrsdcreate(ca_context *c, dep_session *session);
dei_descriptor *decrvdcreate(ca_context *c, dep_session *session);
dei_descriptor *decrkdcreate(ca_context *c, dep_session *session);
dei_descriptor *decsadcreate(ca_context *c, dep_session *session);
dei_descriptor *decetdcreate(ca_context *c, dep_session *session);
dei_descriptor *decshdcreate(ca_context *c, dep_session *session);
dei_descriptor *decstdcreate(ca_context *c, dep_session *session);
dei_descriptor *decsrdcreate(ca_context *c, dep_session *session);
dei_descriptor *dectrdcreate(ca_context *c, dep_session *session);
uint32_t decinexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t declgexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decquexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decheexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decbrexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decenexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decdsexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decgoexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decstexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decrsexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decxcexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t dectrexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decliexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decetexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
// The step command's observer of the run it goes on with: a run that ends, or stops for other
// actions, disarms the step.
uint32_t decstobserve(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t data);
uint32_t decdeexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
// The frames of the stopped run up to the stop place (-2) or the debugger's scope (-1).
uint32_t decshstack(ca_context *c, dei_instance *in, int32_t selector, bool newest_first);

// ---- Library, connect and disconnect commands

// A database location from kw+15's connect text (a new connection, the session's dropped
// first) or, with option 4, on the session's connection; option 1 takes kw+15 out of the list.
uint32_t deikpdb(ca_context *c, dep_session *session, ca_list *list, cael_attributes *request, ca_element **element,
                 uint32_t options);
// The place and name a library is created at (database, or the named file with "qrl"), after
// the conflicts with attached and open libraries; no location when `saved` already lives there.
uint32_t deccrbldextloc(ca_context *c, dep_session *session, dei_instance *in, dei_arglist *args, dep_symbol_name *name,
                        std::string *out_name, ca_element **location, int32_t database, int32_t confirm,
                        dep_open_library *saved);
// The statement command's stand-in while a script fills a library: the statement becomes a
// unit of the library's namespace (data).
uint32_t deccrpllibinsert(ca_context *c, dep_session *session, dei_instance *in, dei_arglist *args, uintptr_t data);
// Compiles the open library of that name step by step (incremental: units with code skipped).
uint32_t deccmlibrary(ca_context *c, dep_session *session, dei_instance *in, const char *name, int32_t incremental);
// Owned copies of a library's attachment rows; null on failure, the copies freed.
ca_list *decsacopyattached(ca_context *c, dep_library *library, ca_list *rows);
uint32_t decatexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decdtexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decclexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t deccrexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decopexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decsaexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decrvexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decrnexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decgrexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decrkexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t deccoexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decdiexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);

// ---- Unit commands: delete, compile, export
uint32_t decdlexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t deccmexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decexexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decgeexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);

// ---- Transfer commands: load, insert, store
uint32_t decloexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t declolibunits(ca_context *c, dep_session *session, dei_instance *in, dep_attached *library,
                       dep_namespace *target, dei_kwparam *names, uint32_t kinds);
uint32_t declodbunits(ca_context *c, dep_session *session, dei_instance *in, dep_namespace *target,
                      dei_kwparam *names, uint32_t kinds);
uint32_t declodbunit(ca_context *c, dep_session *session, dei_instance *in, dep_namespace *target, dep_owner *owner,
                     const char *name, uint32_t kind, int32_t *found);
uint32_t decisexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decisunits(ca_context *c, dep_session *session, dei_instance *in, dep_symbol_name *name, uint32_t kinds,
                    dep_symbol_name *target, const uint32_t *encoding, int32_t report, int32_t library_target,
                    int32_t confirm, int32_t rename, int32_t *declined);
uint32_t decsrexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args);
uint32_t decsrunits(ca_context *c, dep_session *session, dei_instance *in, dep_namespace *ns, const char *owner,
                    const char *name, uint32_t kinds, int32_t *declined);

// ---- What the execute routines share

// The keyword parameters of a line, consumed from a copy of its list (freed with the copy
// only: the parameters stay the line's).
struct dei_consumed {
    ca_context *c;
    dep_session *s;
    ca_list *list;
    dei_consumed(ca_context *context, dep_session *session, dei_arglist *args)
        : c(context), s(session), list(deiptcopyargs(context, args))
    {
    }
    ~dei_consumed()
    {
        if (list)
            calpdestroy(c, list);
    }
    dei_consumed(const dei_consumed &) = delete;
    dei_consumed &operator=(const dei_consumed &) = delete;
    // The parameter of keyword kw+n, taken out of the list; null when the line has none.
    dei_kwparam *take(uint32_t n)
    {
        dei_kwparam *p = nullptr;
        deikpfnd(c, s, list, dei_kw(n), &p, 1);
        return p;
    }
    dei_kwparam *peek(uint32_t n)
    {
        dei_kwparam *p = nullptr;
        deikpfnd(c, s, list, dei_kw(n), &p, 0);
        return p;
    }
    uint32_t leftover() { return deikpextra(c, s, list); }
};
// Shows message `code` of the session's texts with the texts and numbers given.
uint32_t dei_show(ca_context *c, dei_instance *in, uint32_t code, std::vector<const char *> texts,
                  std::vector<int32_t> numbers = {});
// Pushes `code` with one text; 1.
uint32_t dei_fail(ca_context *c, uint32_t code, const std::string &text);
// A name's text by deisngname's mask (0x10 full, 0x4 leaf; 0x80 unquoted parts in upper case).
std::string dei_name_text(ca_context *c, dep_symbol_name *name, uint32_t mask);
// Value i of a parameter as a name, or null (a value without one).
dep_symbol_name *dei_name_at(ca_context *c, dei_kwparam *parameter, int32_t i);
// The namespace a name's path designates: the current one for a plain name, the root for "/x".
dep_namespace *dei_path_namespace(ca_context *c, dep_session *session, dep_symbol_name *name);
std::string dei_kind_name(ca_context *c, dep_session *session, uint32_t kind);
bool dei_is_builtin(ca_context *c, dep_progunit *unit);
// The namespace's units of that name ("*" all) and kinds: an empty list when none match,
// null on failure; with `must_match` none matching pushes 0x1910A785 and gives null.
ca_list *dei_units_named(ca_context *c, dep_session *session, dep_namespace *ns, const std::string &name,
                         uint32_t kinds, bool must_match);
