// Routed calls: a connect descriptor resolved to an address through the local routing
// configuration (navigator file "kubnav.zqn", interchange file "intchg.zqn"), called with its
// retries, the next address tried when one fails, and navigators asked for a route over
// their small request and reply frames. The routing data hang on the network context.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct nl_global;
struct nl_nv;
struct nri_routing;

// A call's result: the error number (byte 4 of the record), the network services' error
// (byte 8) and two further codes (bytes 16 and 20).
struct nri_result {
    int32_t error = 0;
    int32_t ns_error = 0;
    int32_t code16 = 0;
    int32_t code20 = 0;
};

// A network services connection of the stand-in: a TCP socket, its last result, and how many
// calls were made on it.
struct nri_connection {
    int fd = -1;
    nri_result result;
    uint32_t attempts = 0;
    std::string refused; // the data of a call refused with data (12564)
    std::string returned; // the data a peer accepted the call with
};

// ---- network services ----
// Ends a connection (the flags say why: 4 returned data too large, 64 a stream closed).
void nsdisc(nri_connection *connection, int flags = 0);
// The connect-data exchange of the stand-in's calls. A call to an address holding
// (CONNECT_EXCHANGE=ON) sends "CNCT", its connect data's length (u32, least significant byte
// first) and the text; the peer answers "ACPT" or "RFSE" with the data it returns in the same
// form, at most NS_EXCHANGE_MAX bytes. The listening side reads the connect data with
// nsexchange_read and answers with nsexchange_answer: true when it all went.
constexpr size_t NS_EXCHANGE_MAX = 65536;
bool nsexchange_read(int fd, std::string *connect_data);
bool nsexchange_answer(int fd, bool accept, const std::string &data);

// A services global: the event set that a client's connections are waited on in.
struct ns_global;
// Starts the services for a network context: 0, or 12200 when memory runs out.
int32_t nsgblini(nl_global *global, ns_global **out);
void nsgbltrm(ns_global *services);
// Adds connections to the event set (none: the set is kept as it is): 0, or 12200.
int32_t nsevreg(ns_global *services, const int *fds, size_t count);
// Waits on one registered connection up to timeout_ms (-1: without limit): 0 with its event
// (1 data or closed, 0 time-out), -1 with the services' error (12560: not registered or the
// wait failed).
int nsevwtsg(ns_global *services, int fd, int timeout_ms, uint8_t *event, nri_result *result);
// The services' error of a failed call, as a parameter call's failure record ({first code,
// second code} under the services' facility 4) for the error stack.
void nserr2pe(const nri_result &result, struct nl_param_error *record);
// The host of a protocol's well-known server of that name: 0 when the host database knows
// it (tcp only), else 12545.
int32_t nsmhwk(const char *protocol, const char *name, std::string *host);

// ---- routing data ----
int32_t nrigbi(nl_global *global);
int32_t nrigbni(nl_global *global, const char *file, size_t length, bool with_interchange);
// Reads a navigator file's table into the routing data (what nrigbni does once the file is
// open): 0 or a network error number.
int32_t nri_read_navigator_table(nl_global *global, const struct nl_params *table);
void nrigbd(nl_global *global);
void nrigbcc(nl_global *global);
nri_routing *nri_routing_data(nl_global *global);
// What a routing data record says of itself, for its callers' checks.
size_t nri_preferred_count(const nri_routing *r);
size_t nri_rotation_offset(const nri_routing *r);
bool nri_has_navigators(const nri_routing *r);
int32_t nri_normalise_list(nl_global *global, int ignored, nl_nv **binding, const char *list_path,
                           const char *element, const char *empty_list);

// ---- the routed call ----
// Connects through the route the descriptor (in/out, at most `size` bytes) resolves to:
// 0 connected, -1 with the error number in the result record. Returned data of the call go
// into `returned` (its capacity given by returned_size) when it is not null.
int nricall(nl_global *global, nri_connection *connection, std::string *descriptor, size_t size,
            std::string *returned, size_t returned_size, nri_result *result);
int32_t nri_call_error_code(int32_t ns_error);
// An interchange's refusal "(DESCRIPTION=(GWAY=(ERROR=..)(CMANAGER_NAME=..)(FADRL=..)(RED=..)))"
// of the call binding's address: 2 route again (around it, or to its redirect), -1 stop with
// the error number in the result record.
int nricpgi(nri_routing *routing, nl_nv *call, nl_nv *description, const nl_nv *refusal, nri_result *result);
// Writes the saved results of the call's failed attempts to the context's trace.
void nricie(nl_global *global, const nri_routing *routing, const nri_result *result);
void nri_strip_cmanager_names(std::string *address);

// ---- navigator requests ----
// Request and reply frames on a connection: type byte, 16-bit sizes least significant byte
// first, data.
int nrgusr(nl_global *global, nri_connection *c, uint8_t type, const std::string &text, uint16_t reply_space);
int nrgupr(nl_global *global, nri_connection *c, uint8_t *type, std::string *data, size_t capacity);
int nrgugc(nl_global *global, nri_connection *c, uint8_t *type, uint16_t *reply_space, std::string *data,
           size_t capacity);
int nrguscr(nl_global *global, nri_connection *c, uint8_t type, const std::string &data, uint16_t reply_space);
// Asks the navigators (type 20 for a client): 0 with the answer binding (the caller frees
// it), else an error number.
int32_t nrigrt(nl_global *global, nri_result *result, uint8_t type, const nl_nv *communities,
               const nl_nv *destinations, const nl_nv *identity, const nl_nv *extra, const nl_nv *failed,
               nl_nv **answer);
// The address of a named interchange: the name itself when it begins with "(", else asked of
// the navigators (request 9). 0 or -1.
int nrguga(nl_global *global, const char *name, nl_nv **address);
// "(ADDRESS=(PARTIAL=YES)" and the list's elements from the last to the first, ")".
int nrguea(nl_global *global, const nl_nv *list, std::string *out, size_t capacity);
// The answer binding of a navigator's reply text: 0, or 12197 when it is malformed.
int32_t nri_parse_reply(const std::string &text, nl_nv **answer);
