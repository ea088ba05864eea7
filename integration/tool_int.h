// TOOL_INT: the tools-integration package of Quarro. A host that offers it calls nntpini for
// its language session with its own run-product function: the package is compiled into the
// session, so that units call TOOL_INT's subprograms without declaring anything, and its
// interface functions build parameter lists and hand RUN_PRODUCT's validated arguments to the
// host.
#pragma once
#include <cstdint>
#include <string>

#include "jorvane.h"

struct runtime_session;

// The host's run-product function: (user word, product, document or null, its length, list or
// null, communication mode, execution mode, location, display or null, its length) -> 0 or
// a status code.
using nntp_run_product_fn = int32_t (*)(uintptr_t user, uint8_t product, const char *document, uint32_t document_length,
                                        nnpm_list *list, uint8_t communication, uint8_t execution, uint8_t location,
                                        const char *display, uint32_t display_length);
struct nntp_record {
    ca_context *context = nullptr;
    ca_list *registry = nullptr;
    uintptr_t user = 0;
    nntp_run_product_fn run_product = nullptr;
    uint32_t next = 0;
};
// The session property under which the record is kept.
constexpr uint32_t NNTP_PROPERTY = 0x6B66FB80;
// The interface index of the package in a session's directory: its functions answer the
// interface codes NNTP_PACKAGE * 512 + 1 to + 8, in the order of nntpcdt.
constexpr int32_t NNTP_PACKAGE = 20;
// The package's Quarro specification and body, compiled into the session by nntpini.
extern const char *const nntpps;
extern const char *const nntppb;
// A row of the package's interface table: the function a call of its code runs (the call's
// handle and the address of its arguments) and the row's word, as the language environment's
// interface tables hold them.
struct nntp_function_row {
    void (*function)(void *call, uint32_t arguments);
    uint32_t word;
};
// The eight interface functions: nntpcpl, nntpgpl, nntpdpl, nntpapm, nntpgpm, nntpspm,
// nntpdpm, nntprpr.
extern const nntp_function_row nntpcdt[8];

// The language environment's side of the package: how an interface call reaches its contexts
// and its arguments, and how the package goes into a session. The language environment fills
// it when it is loaded (nntp_set_language), so tools integration stands below it; until then
// nntpini answers null and every call raises INTERNAL_TOOLS_ERROR.
enum nntp_argument : int32_t { NNTP_TEXT_IN, NNTP_NUMBER_IN, NNTP_INTEGER_OUT, NNTP_TEXT_OUT };
struct nntp_language {
    // The call's common-area context and its session's system context; false when either is
    // missing.
    bool (*contexts)(void *call, ca_context **context, ca_context **system);
    // Loads the call's arguments, described by kind, into the word buffer; false on failure.
    bool (*load)(void *call, uint32_t arguments, const nntp_argument *kinds, int32_t count, uintptr_t *words,
                 uint32_t capacity);
    // Writes the OUT arguments of the word buffer back into the call; false on failure.
    bool (*store)(void *call, uint32_t arguments, const nntp_argument *kinds, int32_t count, const uintptr_t *words);
    void (*raise)(void *call, int32_t exception);
    // The IN text at a word index (*null when it is null) and the words it takes; false when it
    // cannot be read.
    bool (*text)(ca_context *context, uintptr_t *words, uint32_t index, std::string *out, bool *null,
                 uint32_t *used);
    // The IN NUMBER at a word index as a 32-bit integer (*fits false when it holds none) and the
    // words it takes; false when it cannot be read.
    bool (*number)(ca_context *context, uintptr_t *words, uint32_t index, int32_t *out, bool *null, bool *fits,
                   uint32_t *used);
    // Sets the OUT BINARY_INTEGER at a word index; false on failure.
    bool (*set_integer)(ca_context *context, uintptr_t *words, uint32_t index, int32_t value);
    // Sets the OUT CHAR at a word index to a text, or to null when text is null; false on failure.
    bool (*set_text)(void *call, ca_context *context, uintptr_t *words, uint32_t index, const char *text,
                     uint32_t length);
    ca_context *(*system_context)(runtime_session *session);
    // Compiles a package's specification and body into the session and registers its interface
    // table under an index; false on failure.
    bool (*install)(runtime_session *session, const char *name, const char *specification, const char *body,
                    int32_t index, const nntp_function_row *table, int32_t count);
};
void nntp_set_language(const nntp_language *language);
// The package's exceptions.
enum : int32_t {
    NNTP_INTERNAL_TOOLS_ERROR = 104500,
    NNTP_INVALID_PARAMETER_TYPE = 104501,
    NNTP_INVALID_PRODUCT = 104502,
    NNTP_INVALID_LOCATION = 104503,
    NNTP_DUPLICATE_PARAMETER_LIST_NAME = 104504,
    NNTP_INVALID_PARAMETER_LIST_NAME = 104505,
    NNTP_INVALID_PARAMETER_LIST_HANDLE = 104506,
    NNTP_INVALID_PARAMETER_KEY = 104507,
    NNTP_DUPLICATE_PARAMETER_KEY = 104508,
    NNTP_RUN_PRODUCT_FAILURE = 104509,
    NNTP_INVALID_EXECUTION_MODE = 104510,
    NNTP_INVALID_COMMUNICATION_MODE = 104511,
};
nntp_record *nntpini(ca_context *context, uintptr_t user, nntp_run_product_fn run_product, runtime_session *session);
uint32_t nntpsdn(nntp_record *record);
// The exception a status code raises, or `fallback`.
int32_t nntp_exception(uint32_t status, int32_t fallback);
