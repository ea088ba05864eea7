// TOOL_INT: the tools-integration package of Quarro. A host that offers it calls nntpini for
// its language session with its own run-product function: the package is compiled into the
// session, so that units call TOOL_INT's subprograms without declaring anything, and its
// interface functions build parameter lists and hand RUN_PRODUCT's validated arguments to the
// host.
#pragma once
#include <cstdint>

#include "jorvane.h"

struct runtime_session;
struct depcd_row;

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
// The eight interface functions: nntpcpl, nntpgpl, nntpdpl, nntpapm, nntpgpm, nntpspm,
// nntpdpm, nntprpr.
extern const depcd_row nntpcdt[8];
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
