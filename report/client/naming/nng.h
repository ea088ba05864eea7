// The name-server protocol of the naming layer: message records from a pool, their data values
// and names, the ASN.1 form they travel in, the streams (a cache of connections to name servers)
// and the readable dumps written to the trace. Everything takes the name-server client context.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct nl_global;
struct npl_coder;
struct ncr_global;
struct ncr_binding;
struct ncr_call;
struct ncr_coder;
struct ncr_connection;

constexpr int32_t NNG_FACILITY = 8;     // NNC: message and stream errors
constexpr int32_t NNG_KUB_FACILITY = 4; // errors of the network services

enum nng_type : uint8_t {
    NNG_QUERY = 100,
    NNG_RENAME = 101,
    NNG_DELETE = 102,
    NNG_UPDATE = 103,
    NNG_EMPTY = 104,
    NNG_SCAN = 105,
};
enum nng_flag : uint16_t {
    NNG_REQUEST = 1,
    NNG_FORWARDING_AVAILABLE = 2,
    NNG_FORWARDING_DESIRED = 4,
    NNG_AUTHORITATIVE_ANSWER = 8,
    NNG_AUTHORITY_REQUIRED = 16,
    NNG_TRACE_DESIRED = 32,
};
enum nng_syntax : uint8_t {
    NNG_NULL = 0,
    NNG_TEXT = 1,
    NNG_OCTET = 2,
    NNG_UNUSED1 = 3,
    NNG_ADDR = 4,
    NNG_META = 5,
    NNG_NVSTR = 6,
    NNG_DOMAIN = 7,
    NNG_CTEXT = 8,
};

// A data value: text, bytes or address text in `data`; ADDR also carries round-trip time
// (hundredths of a second) and cost, META a record-type syntax code and flags.
struct nng_value {
    uint8_t syntax = NNG_NULL;
    uint32_t rtt = 0, cost = 0;
    uint8_t meta_code = 0;
    uint16_t meta_flags = 0;
    std::string data;
};

struct nng_rr {
    uint16_t flags = 0; // bit 0 NACK
    uint8_t code = 0;   // record type; 7 travels with its name
    std::string type_name;
    nng_value data;
};

struct nng_object {
    std::string name;
    std::vector<nng_rr> records;
    uint32_t record_capacity = 0;
    uint32_t ttl = 0;
    int32_t flags = 0; // bit 0 NACK, bit 1 Authoritative
};

struct nng_objarr {
    std::vector<nng_object> items;
    uint32_t capacity = 0;
};

struct nng_desired {
    uint8_t code = 0;
    std::string name;
};

struct nng_pool_block;

struct nng_msg {
    uint8_t my_version = 0, low_version = 0, type = 0, rcode = 0;
    uint16_t id = 0, flags = 0, internal = 0; // internal: bit 0 in use, bit 1 initialised
    nng_pool_block *block = nullptr;
    std::string name; // empty: the root
    nng_objarr sections[4]; // name server, additional information, alias dereference, forwarding trace
    // Query and Scan
    std::vector<nng_desired> desired;
    uint32_t desired_capacity = 0;
    nng_objarr answer;
    // Rename
    std::string new_name;
    uint32_t new_ttl = 0;
    // Update
    int32_t update_flags = 0, modification = 0;
    uint32_t ttl = 0;
    nng_rr record;
    nng_value replacement;
};

struct nng_pool_block {
    std::vector<std::unique_ptr<nng_msg>> slots;
    uint32_t in_use = 0;
};

struct nng_pool {
    uint32_t start_size = 0, in_use = 0, capacity = 0;
    std::vector<std::unique_ptr<nng_pool_block>> blocks;
};

// One cache entry of the streams: a connection to a name server with its coder.
struct nng_stream {
    uint32_t flags = 0; // bit 0 local endpoint, bit 1 connected, bit 2 open, bit 4 remote-procedure form
    uint32_t pins = 0;
    int32_t messages = 0;
    uint8_t version = 5;
    uint32_t stamp = 0;
    uint32_t uid = 0;
    std::string address;
    npl_coder *coder = nullptr;
    int fd = -1;
    bool would_block = false;
    // The remote-procedure form: the binding over the connection (made on first use) and the
    // call whose reply is awaited.
    ncr_connection *rpc_connection = nullptr;
    ncr_binding *binding = nullptr;
    ncr_call *pending = nullptr;
};
enum nng_stream_flag : uint32_t {
    NNG_LOCAL = 1,
    NNG_CONNECTED = 2,
    NNG_OPEN = 4,
    NNG_RPC = 16,
};

struct nng_streams {
    struct ns_global *services = nullptr; // the client's event set
    uint32_t capacity = 0;
    uint32_t next_uid = 0;
    std::vector<nng_stream> entries;
};

// An open remote call of a received message: answered on its call.
struct nng_call_entry {
    ncr_call *call = nullptr;
    ncr_binding *binding = nullptr;
    nng_msg *message = nullptr;
    uint16_t id = 0;
};

struct nng_client;
// A handler of an incoming remote call (the call's request not yet received).
using nng_call_handler = void (*)(nng_client *client, ncr_call *call, ncr_binding *binding, nng_stream *stream);
struct nng_handler {
    uint16_t procedure = 0;
    nng_call_handler handler = nullptr;
};

struct nng_client {
    std::unique_ptr<nng_streams> streams;
    std::unique_ptr<nng_pool> pool;
    nl_global *global = nullptr;
    uint32_t use_stamp = 0;
    uint32_t failed_calls = 0;
    std::FILE *trace = nullptr; // dumps go here when set
    int trace_level = 0;
    ncr_global *rpc = nullptr;            // the remote-procedure context, made on first use
    std::vector<nng_call_entry> calls;    // newest first
    std::vector<nng_handler> handlers;
};

// ---- messages (pool, life, arrays, comparison) ----
// Allocation failures and internal faults are recorded on the error stack (facility 8) and
// answered with a null result or the code.
int32_t nngtini_init_msg(nng_client *client, uint32_t start_size);
void nngtdei_deinit_msg(nng_client *client);
nng_msg *nngtnms_new_msg(nng_client *client, uint16_t id, uint8_t type, uint8_t rcode, uint16_t flags);
void nngtrms_release_msg(nng_client *client, nng_msg *message);
int32_t nngtims_init_msg(nng_client *client, nng_msg *message, uint8_t type, uint16_t id, uint8_t rcode,
                         uint16_t flags);
nng_object *nngtaob_add_object(nng_client *client, nng_objarr *array);
nng_rr *nngtarr_add_rr(nng_client *client, nng_object *object);
nng_desired *nngtadt_add_desired_type(nng_client *client, nng_msg *message);
int nngtcms_compare_msg(nng_client *client, const nng_msg *a, const nng_msg *b);
// Freeing keeps nothing of a message's name, sections or type part (a message not
// initialised is left alone); copying appends or replaces.
void nngtfms_free_msg(nng_client *client, nng_msg *message);
void nngtfmt_free_msg_type(nng_client *client, nng_msg *message);
void nngtfoa_free_objarr(nng_client *client, nng_objarr *array);
void nngtfrr_free_rr(nng_client *client, nng_rr *record);
size_t nngtcdt_copy_desired_types(nng_client *client, nng_msg *message, const std::vector<nng_desired> &list);
void nngtcrr_copy_rr(nng_client *client, nng_rr *to, const nng_rr &from);
// An absent value travels as NULL.
void nngtfum_fill_update_msg(nng_client *client, int32_t modification, uint8_t code, const std::string &type_name,
                             const nng_value *data, const nng_value *replacement, nng_msg *message);
void nngtcum_copy_update_msg(nng_client *client, nng_msg *to, const nng_msg &from);

// ---- values, names, record types ----
const char *nngtsnm_syntax_name(uint32_t code);
int nngtsyn_syntax_by_name(const char *text, size_t length);
int nngtcns_check_name_syntax(nng_client *client, const char *text, size_t length);
int nngtnnm_new_name(nng_client *client, const char *text, size_t length, std::string *name);
int nngtqnm_qualify_name(nng_client *client, const char *text, size_t length, const char *domain,
                         std::string *name);
int nngtind_in_domain(const std::string &name, const std::string &domain);
const char *nngtnmt_name_text(const std::string &name);
uint8_t nngttbn_type_by_name(const char *text, size_t length);
const char *nngttnm_type_name(uint8_t code, const std::string &name);
int nngtcnv_check_nvstr_text(nng_client *client, const char *text, size_t length);
int nngtcad_check_addr_text(nng_client *client, const char *text, size_t length);
int nngtcnm_check_name(nng_client *client, const std::string &name);
uint32_t nngtavr_alloc_value(nng_client *client, uint8_t syntax, size_t size_hint, nng_value *value);
int nngtnnv_new_null_value(nng_client *client, nng_value *value);
int nngtnov_new_octet_value(nng_client *client, const uint8_t *bytes, size_t length, nng_value *value);
uint32_t nngtcpv_copy_value(nng_client *client, nng_value *to, const nng_value &from);
int nngtntv_new_text_value(nng_client *client, uint8_t syntax, const char *text, size_t length, nng_value *value);
int nngtnhv_new_hex_value(nng_client *client, const char *text, size_t length, nng_value *value);
int nngtnav_new_addr_value(nng_client *client, const char *text, size_t length, nng_value *value);
int nngtnmv_new_meta_value(nng_client *client, uint8_t code, uint16_t flags, nng_value *value);
int nngtndv_new_domain_value(nng_client *client, const char *text, size_t length, nng_value *value);
int nngtcdv_compare_data_value(nng_client *client, const nng_value &a, const nng_value &b);

// ---- the ASN.1 form ----
// Sends: 0, or 4 (stream not open, or not finished), 53 (coding failure), 1002/1003/1004.
int32_t nngtpma_put_msg_asn(nng_client *client, nng_stream *stream, nng_msg *message);
// Receives one message (or none, with the code in *error); the identifier and flags come out
// as soon as they are read. The stream stays open only after a content (51) or version (52)
// error of a request.
nng_msg *nngtgma_get_msg_asn(nng_client *client, nng_stream *stream, int32_t *error, uint16_t *flags,
                             uint16_t *id);

// The parts of a message, each written or read through a coder on a stream of the given
// protocol version: 0, or 50 (wrong class or tag), 51 (content error), 53 (coding failure).
int32_t nngtpnm_put_name(nng_client *client, npl_coder *coder, uint8_t version, const std::string &name);
int32_t nngtgnm_get_name(nng_client *client, npl_coder *coder, uint8_t version, std::string *name);
int32_t nngtpdt_put_type(nng_client *client, npl_coder *coder, uint8_t version, uint8_t code, const std::string &name);
int32_t nngtgdt_get_type(nng_client *client, npl_coder *coder, uint8_t version, uint8_t *code, std::string *name);
int32_t nngtprr_put_rr(nng_client *client, npl_coder *coder, uint8_t version, const nng_rr &record);
int32_t nngtgrr_get_rr(nng_client *client, npl_coder *coder, uint8_t version, nng_rr *record);
int32_t nngtpoa_put_objarr(nng_client *client, npl_coder *coder, uint8_t version, const nng_objarr &array);
int32_t nngtgoa_get_objarr(nng_client *client, npl_coder *coder, uint8_t version, nng_objarr *array);
int32_t nngtpdv_put_data_value(nng_client *client, npl_coder *coder, uint8_t version, const nng_value &value);
int32_t nngtgdv_get_data_value(nng_client *client, npl_coder *coder, uint8_t version, nng_value *value);

// ---- the remote-procedure form ----
// The arguments of a call: a word (0), the message's true type, a second byte (0), the message.
struct nng_rpc_arguments {
    uint16_t word = 0;
    uint8_t type = 0;
    uint8_t second = 0;
    nng_msg *message = nullptr;
    nng_client *client = nullptr;
};
int nngsirc_init_rpc_context(nng_client *client);
int32_t nngsbrs_bind_rpc_stream(nng_client *client, nng_stream *stream);
int nngsfrb_free_rpc_buffers(nng_client *client);
uint32_t nngtmrs_marshal_msg(ncr_coder *coder, void *arguments);
int nngtstw_syntax_to_wire(nng_value *value);
int nngtsfw_syntax_from_wire(nng_value *value);
void nngtoaw_objarr_to_wire(nng_objarr *array);
void nngtoaf_objarr_from_wire(nng_objarr *array);
// Sends: 0, or 1004 (a response without its open call, or a runtime failure).
int32_t nngtpmr_put_msg_rpc(nng_client *client, nng_stream *stream, nng_msg *message);
nng_msg *nngtgmr_get_msg_rpc(nng_client *client, nng_stream *stream, int32_t *error, uint16_t *flags,
                             uint16_t *id);
// Dispatches a call arriving on the stream (event bit 1) to the client's handler of its
// procedure; a stream that fails is closed.
void nngshdc_handle_call(nng_client *client, nng_stream *stream, uint32_t events);
void nngtrcb_remove_calls_of_binding(nng_client *client, ncr_binding *binding);
void nngtrlt_rpc_list_trace(nng_client *client);

// ---- streams ----
int32_t nngsini_init_streams(nng_client *client, uint32_t capacity);
void nngsdei_deinit_streams(nng_client *client);
// Finds or opens the stream to an address: 0 with the entry, 1 no entry free, 3 open failure.
int32_t nngsget_get_stream(nng_client *client, const std::string &address, nng_stream **out);
nng_stream *nngsgts_get_stream_cache(nng_client *client, const std::string *address);
void nngscls_close_stream(nng_client *client, nng_stream *stream, int mode);
int nngsfos_find_open_stream(nng_client *client, const std::string &address);
// The coder's callbacks on a stream (user data: the entry).
int32_t nngsrd_read_stream(void *entry, uint8_t *bytes, size_t n);
int32_t nngswrt_write_stream(void *entry, const uint8_t *bytes, size_t n);
int32_t nngsfls_flush_stream(void *entry);
int32_t nngsnad_new_stream_addr(nng_client *client, const char *text, size_t length, std::string *address);
void nngsfad_free_stream_addr(std::string *address);
int nngscsa_compare_stream_addr(nng_client *client, const std::string &address, const std::string &entry);
// Records a routed call's failure under facility 4: its network services code, else its error.
int32_t nngsnse_ns_error(nng_client *client, const struct nri_result &result, bool reset);
// Waits for data: 1 readable, 0 time-out, -1 failure. The time-out in hundredths of a second is
// rounded to whole seconds (at least 1); 0 waits without limit.
int nngswts_wait_stream(nng_client *client, nng_stream *stream, uint32_t timeout);
uint32_t nngs_wait_seconds(uint32_t timeout);

// ---- dumps ----
std::string nngtott_output_ttl(uint32_t seconds);
std::string nngtodv_output_data_value(const nng_value &value);
std::string nngtorr_output_rr(const nng_rr &record);
std::string nngtooa_output_objarr(const nng_objarr &array);
// The dump of a message at a trace level (4 and 5: up to the flags line); 1019/1020 for a
// message not in use or of another type, with nothing written.
int32_t nngtoms_output_msg_trace(nng_client *client, const nng_stream *stream, const nng_msg *message, bool sent,
                                 std::string *out);

// ---- well-known name servers and server address lists ----
// An address table: a protocol's address texts (at most 10). Lists are newest first.
struct nngwk_table {
    std::string protocol;
    std::vector<std::string> addresses;
};
using nngwk_list = std::vector<nngwk_table>;
// The protocol adapters of the network services, numbered from 1.
std::vector<std::string> nngwk_adapters();
// 0 with the default name (what 1), address format (2) or count (other) of a protocol, -1 for
// an unknown one.
int nngwkfpt_find_protocol(const char *protocol, int what, const char **text, uint32_t *count);
int nngwkmka_make_wk_addrs(nng_client *client, const char *protocol, int ping, nngwk_table *table);
int nngwkmwktab(nng_client *client, const std::vector<std::string> &adapters, nngwk_list *list, int ping);
// Each adapter's well-known host as the services' host database knows it, one table each:
// 0, or -1 when none is known.
int nngwkmnswk(nng_client *client, const std::vector<std::string> &adapters, nngwk_list *list);
int nngwkgpad(nng_client *client, const std::vector<std::string> &adapters, nngwk_list *list);
void nngwkatl_add_table_to_list(nngwk_list *list, const char *protocol, nngwk_table table);
void nngwkaat_add_addr_to_table(nngwk_table *table, const std::string &text);
std::string nngwkjal_join_address_list(const nngwk_list &list);
// Calls fn(argument, i, binding) for the one address or each address of a list: 1 when called.
int nngwkfal_for_each_address(nng_client *client, const struct nl_nv *binding, const char *list_name,
                              const char *single_name, size_t maximum,
                              void (*fn)(void *argument, size_t i, const struct nl_nv *address), void *argument);
void nngwkftl_free_table_list(nngwk_list *list);

// Naming parameters of the context's table. A string: its length (0 when not set); mode 0
// for one text (the default domain), 1 for a list (the preferred servers).
// A parameter call's newest failure raised on the error stack (its code; 0 for none), and
// taken off the record (its code).
int32_t nngpper_raise_param_error(nl_global *global, const struct nl_param_error *record);
int32_t nngppop_pop_param_error(struct nl_param_error *record);
size_t nngpgsp_get_string_param(nl_global *global, const char *name, const char **value, int mode);
size_t nngpgds_get_domain_param(nl_global *global, const char *name, const char **value);
size_t nngpgsl_get_list_param(nl_global *global, const char *name, const char **value);
// A whole number: not set, 0 or outside minimum to maximum gives the default; outside the
// range the warning (facility, message, minimum and maximum) is recorded first.
uint32_t nngpgnp_get_number_param(nl_global *global, const char *name, uint32_t fallback, uint32_t minimum,
                                  uint32_t maximum, int32_t facility, int32_t message);
bool nngpg_boolean_param(nl_global *global, const char *name);

// The well-known servers' address texts over this machine's adapters, in list order.
std::vector<std::string> nngwk_default_addresses(nl_global *global);

// A client context on a network context; null when memory runs out.
nng_client *nng_client_new(nl_global *global);
void nng_client_free(nng_client *client);
