// jorvane: the tools-integration services. Programs start through their service table; the
// session layer runs services as cooperative processes of the process manager; a service
// that another program serves is carried over the socket stand-in (platform/net) to a
// running copy of that program, or to one started to serve the call.
//
// Entry points by family (see README.md):
//   session layer     ssnnslsini, snnslsgif, snnxpcsfc, snnlslmai, snnslsini, snnxcal,
//                     snnzqn_init, snnslsaiv, snnslsfiv, nnvq, snnslploc, snnslpckr
//   memory, contexts  snnslmall ... snnslmfri, snnlcmall ... snnlcmfri
//   processes         snnlpmcal, snnlpmret, snnlpmsnd, snnlpmdcb, snnlpmdsh, snnlpmgid, ...
//   call protocol     snnslpini, snnslplrm, snnslp_pump, snnslp_set_program_name
//   typed messages    nnmsini and the nnms_* value coder
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct snnl_manager_vector;
struct snnl_process;
struct snnl_heap;
struct snnl_context_manager;
struct snnl_os_record;

// Status triple of a manager record: code, operating-system error or detail, spare.
struct snnl_status {
    uint32_t code = 0;
    uint32_t detail = 0;
    uint32_t spare = 0;
};

// A function table: the owner that every operation takes first, the entry count, the entries.
struct snnl_function_table {
    void *owner = nullptr;
    uint32_t count = 0;
    const void *const *entries = nullptr;
};
// The exported master tables (owner null).
extern const snnl_function_table snnlsmfun;  // 12 memory-manager entries
extern const snnl_function_table snnlcmfun;  // 7 context-manager entries
extern const snnl_function_table snnlpmfun;  // 24 process-manager entries
extern uint32_t zqn_vector_ptr;

// Ten slots: 0 memory manager, 1 context manager, 2 process manager (function tables),
// 8 the session-layer context, 9 the product-name record.
struct snnl_manager_vector {
    uint32_t count = 10;
    void *slot[10] = {};
};
// The owners of a vector's three manager tables.
snnl_heap *snnl_heap_of(const snnl_manager_vector *vector);
snnl_context_manager *snnl_context_manager_of(const snnl_manager_vector *vector);
snnl_process *snnl_process_of(const snnl_manager_vector *vector);

// ---- service tables and the session layer ----

using snnl_entry = int32_t (*)(snnl_manager_vector *vector, void *context_word, int32_t mode, int32_t argc,
                               char **argv);

constexpr uint32_t SNNL_SERVED = 0x01;
constexpr uint32_t SNNL_SERVED_ONCE = 0x10;

struct snnl_service_row {
    const char *name;
    snnl_entry entry;
    const char *alias;
    uint32_t kind;
    uint32_t reserved;
};

struct snnl_session_record;
struct snnl_session_context {
    snnl_session_record *record = nullptr;
    uint32_t linked = 0;
    uint32_t spare = 0;
};
using snnl_start_hook = int32_t (*)(int32_t *argc, char **argv);
struct snnl_session_record {
    uint32_t reserved0 = 0;
    snnl_session_context *context = nullptr;
    uint32_t reserved2 = 0;
    const snnl_service_row *table = nullptr;
    snnl_start_hook start_hook = nullptr;
    uint32_t single_conversation = 0;
    // What the program hands the services it serves through the session (its entries read
    // it back with snnl_session_program), or null.
    const void *program = nullptr;
};
using snnl_initialiser = int32_t (*)(snnl_manager_vector *vector, uintptr_t word);
struct snnl_interface_record {
    uintptr_t word = 0;
    uint32_t count = 0;
    snnl_initialiser initialisers[3] = {};
};
struct snnl_product_name {
    uint32_t zero = 0;
    uint32_t one = 1;
    const char *(*name)() = nullptr;
};

// The argument with which the protocol starts a program to serve one call.
constexpr const char *SNNL_START_MARKER = "-WmU97@";

snnl_session_record *ssnnslsini(snnl_session_record *record, snnl_session_context *context,
                                const snnl_service_row *table);
int32_t snnslsgif(snnl_session_record *record, snnl_interface_record *interface, uintptr_t ignored);
uint32_t snnxpcsfc(snnl_session_record *record, snnl_start_hook hook, uint32_t single_conversation);
// Runs the program: builds the managers, decides how it was started and runs the service
// named by argv[0] (or serves the call it was started for). A program started by the protocol
// whose caller never calls gives up after the call wait (QUENDAL_CALL_WAIT_MS, default 120000
// ms) and returns 107.
int32_t snnlslmai(snnl_session_record *record, snnl_interface_record *interface, int32_t argc, char **argv);
int32_t snnslsini(snnl_session_record *record, snnl_manager_vector *vector, uintptr_t ignored);
// The program's record of its session (snnl_session_record::program) as an entry called
// with the vector finds it; null without one.
const void *snnl_session_program(const snnl_manager_vector *vector);
int32_t snnxcal(int32_t argc, char **argv);
snnl_manager_vector *snnzqn_init();
snnl_session_record *snnslsaiv(uint32_t vector_size, snnl_manager_vector **vector, snnl_session_record **record);
void snnslsfiv(snnl_manager_vector *vector, snnl_session_record *record);
// Releases the managers a vector was built with (processes, heaps, sockets) and the vector's
// slots; the vector itself stays the caller's.
void snnl_layer_free(snnl_manager_vector *vector);
void nnvq(const char **product_name, int16_t *a, int16_t *b, int16_t *c, int16_t *d, int16_t *e, int16_t *f);

int32_t snnlsmini(snnl_manager_vector *vector, uintptr_t word);
int32_t snnlcmini(snnl_manager_vector *vector, uintptr_t word);
int32_t snnlpmini(snnl_manager_vector *vector, uintptr_t word);

// ---- memory and context managers ----

snnl_heap *snnl_global_heap(snnl_heap *heap);
void *snnslmall(snnl_heap *heap, uint32_t size);
int32_t snnslmfre(snnl_heap *heap, void *block);
void *snnslmggs(snnl_heap *heap, uint32_t size);
int32_t snnslmfrg(snnl_heap *heap, void *block);
// Group allocation: one block holding `count` parts, each starting at an offset aligned for
// any type; freeing the first address frees the group.
int32_t snnslmgga(snnl_heap *heap, uint32_t count, void **out, const uint32_t *sizes, int32_t mode);
int32_t snnslmgsa(snnl_heap *heap, uint32_t count, void **out, const uint32_t *sizes, int32_t mode);
int32_t snnslmfra(snnl_heap *heap, void *block);
uint32_t snnslmgbe(snnl_heap *heap, void **out, uint32_t size, uint32_t smaller);
uint32_t snnslmgse(snnl_heap *heap, snnl_status *out);
void *snnslmrea(snnl_heap *heap, void *block, uint32_t ignored, uint32_t size);
int32_t snnlsmiin(snnl_heap *global, snnl_heap **out, snnl_manager_vector *vector_copy);
int32_t snnslmfri(snnl_heap *ignored, snnl_heap **sub_heap);

void *snnlcmall(snnl_context_manager *manager, uint32_t size);
int32_t snnlcmlod(snnl_context_manager *manager);
int32_t snnlcmsav(snnl_context_manager *manager);
int32_t snnlcmfre(snnl_context_manager *manager, void *block);
uint32_t snnlcmgse(snnl_context_manager *manager, snnl_status *out);
int32_t snnlcmiin(snnl_context_manager *manager, snnl_context_manager **out, snnl_manager_vector *vector_copy);
int32_t snnlcmfri(snnl_context_manager *manager, void **block);

// ---- process manager ----

// Status codes of the process manager.
enum : uint32_t {
    SNNL_SEND_NO_MESSAGE = 1,
    SNNL_SEND_NO_KEY = 2,
    SNNL_NO_TARGET = 3,
    SNNL_NO_TABLE = 4,
    SNNL_NO_RECORD = 5,
    SNNL_FRAMES_FULL = 6,
    SNNL_NO_MEMORY = 8,
    SNNL_NO_OPERATIONS = 9,
    SNNL_NO_FREE_TABLE = 10,
    SNNL_BAD_HANDLE_INDEX = 11,
    SNNL_BUSY = 12,
    SNNL_NO_REPLY_HOOK = 13,
    SNNL_RETURN_WHILE_CALLED = 14,
    SNNL_LONG_CHANNEL = 15,
    SNNL_CHANNEL_SET = 16,
    // A return that no call of the process can take (the service returned from a process
    // that is not running under a call of its caller).
    SNNL_NO_FRAME = 17,
    SNNL_NOT_FOUND = 100,
    SNNL_PROTOCOL = 107,
};

// Caller-given identifier, operating-system process handle, sequence number.
struct snnl_identity {
    uint32_t id = 0;
    uint32_t handle = 0;
    uint32_t sequence = 0;
};

// A reply hook, a callback function and a completion hook share one form: (context word of
// the process it runs for, the sender's identity, message number, data, data length, argument).
using snnl_hook = int32_t (*)(void *context_word, const snnl_identity *sender, int32_t message, const void *data,
                              uint32_t length, void *argument);
// A callback record's number, argument and spare word (bit 1 of spare: push a frame).
struct snnl_callback_triple {
    int32_t message;
    void *argument;
    uint32_t spare;
};

int32_t snnlpmcal(snnl_process *process, const char *name, int32_t mode, int32_t argc, char **argv,
                  snnl_hook reply_hook, uint32_t id, void *hook_argument);
// The completion hook of an asynchronous call: (the caller's context word, the finished
// process's identity, its result, the hook argument).
using snnl_completion_hook = int32_t (*)(void *context_word, const snnl_identity *process, int32_t code,
                                         void *argument);
// Starts a service without waiting for it: a local service runs to its end at once, a remote
// one goes on in its program and its completion hook runs when the program reports the end.
// The address of the new process's identity (kept in the calling process), or null with the
// code in the caller's result and status.
const snnl_identity *snnlpmacl(snnl_process *process, const char *name, int32_t mode, int32_t argc, char **argv,
                               snnl_hook reply_hook, snnl_completion_hook completion_hook, uint32_t id,
                               void *hook_argument);
// A load handle: a one-entry function table whose owner is the loaded process; calling the
// entry (process, mode, count, arguments, reply hook, identifier) runs the service again.
using snnl_load_trampoline = int32_t (*)(snnl_process *loaded, int32_t mode, int32_t argc, char **argv,
                                         snnl_hook reply_hook, uint32_t id);
struct snnl_load_handle {
    snnl_process *owner;
    uint32_t count;
    snnl_load_trampoline entry;
};
// Loads a service served here for repeated calls; null with the code in the caller's result.
// The loaded process lives as long as the process that loaded it.
const snnl_load_handle *snnlpmlod(snnl_process *process, const char *name);
// This platform loads no libraries: 100.
int32_t snnlpmlds(snnl_process *process, const char *name, const snnl_function_table **table);
// Frees the interface process of that name; 100 when there is none.
int32_t snnlpmdel(snnl_process *process, const char *name);
// The result field of a process (where a failed asynchronous call leaves its code).
int32_t snnl_result(const snnl_process *process);
// Returns from the running service to its caller: unwinds to the call (destroying the
// service's own frames on the way) and does not come back; with no call to return to it
// comes back with the code (status SNNL_NO_FRAME), and with an empty frame stack with the code.
int32_t snnlpmret(snnl_process *process, int32_t code);
int32_t snnlpmexp(snnl_process *process, int32_t code);
int32_t snnlpmsnd(snnl_process *process, const snnl_identity *target, int32_t message, int32_t key,
                  const void *data, uint32_t length, snnl_hook reply_hook, void *reply_argument);
int32_t snnlpmdcb(snnl_process *process, uint32_t count, int32_t key, const snnl_hook *functions,
                  const snnl_callback_triple *triples);
int32_t snnlpmdsh(snnl_process *process, uint32_t count, const uintptr_t *values, const uint32_t *indexes);
const snnl_identity *snnlpmgid(snnl_process *process, int32_t kind, const char *name);
uint32_t snnlpmgse(snnl_process *process, snnl_status *out);
int32_t snnlpmsse(snnl_process *process, const snnl_status *status);
void **snnlpmgci(snnl_process *process);
const char *snnlpmgpc(snnl_process *process, uint32_t *length);
snnl_process *snnlpmsin(snnl_process *process, snnl_process *current);
snnl_os_record *snnlpmgsc(snnl_process *process);
int32_t snnlpmckr(snnl_process *process, const char *name);
int32_t snnlpmchh(snnl_process *process, uintptr_t a, uintptr_t ignored, uintptr_t b);
uintptr_t snnlpmgcc(snnl_process *process, const char *name);
int32_t snnlpmscc(snnl_process *process, const char *name, uintptr_t value);
// Loads an interface service's operation table (mode -1 call of its entry), cached per program.
const snnl_function_table *snnlpmldi(snnl_process *process, const char *name);
int32_t snnlpmsvp(snnl_process *process);
int32_t snnlpmtrm(snnl_process *process, int32_t x);
// The callback table capacity of a key (0 when none), for inspection.
uint32_t snnl_callback_capacity(snnl_process *process, int32_t key);
// The process manager's main process of a vector built by the session layer.
snnl_process *snnl_main_process(const snnl_manager_vector *vector);

// ---- session-layer service lookup ----

int32_t snnslploc(snnl_os_record *os, const char *name, uint32_t length, snnl_entry *entry);
int32_t snnslpckr(snnl_os_record *os, const char *name, uint32_t length);

// ---- call protocol ----

// The program's base name as peers name it (default: the running program file's base name).
void snnslp_set_program_name(const char *name);
// Fills the operating-system record and starts listening; 0 or 1.
int32_t snnslpini(snnl_manager_vector *vector, snnl_os_record *os);
// Finds a program that serves `name` (its alias program's running copy, or one started for
// the call) and opens a conversation with it; 0 or 100.
int32_t snnslplrm(snnl_os_record *os, const char *name, uint32_t length, snnl_entry *entry);
// One wait step: handles one message of the program's sockets, waiting for it at most
// `timeout_ms` (-1 no limit). 0 when a message was handled, 1 when none came.
int32_t snnslp_pump(snnl_os_record *os, int timeout_ms);
// Whether the program still answers initiations.
bool snnslp_listening(const snnl_os_record *os);
// The call-mode word of the call being served: 0 when its caller waits for the result, 1
// for an asynchronous call.
int32_t snnslp_call_mode(const snnl_os_record *os);

// ---- typed messages (the interface service nnmsini) ----

// A typed value: the value or the address of its bytes, the length or element count, the
// type (low four bits the kind; NNMS_SIGNED; NNMS_OUTPUT marks a slot the reply fills).
struct nnms_value {
    uintptr_t value = 0;
    uint32_t length = 0;
    uint32_t type = 0;
};
enum : uint32_t {
    NNMS_BYTE = 1,
    NNMS_SHORT = 2,
    NNMS_LONG = 3,
    NNMS_SHORT2 = 4,
    NNMS_STRING = 5,
    NNMS_TEXT = 6,
    NNMS_RAW = 7,
    NNMS_VECTOR = 8,
    NNMS_STATUS = 15,
    NNMS_SIGNED = 0x40,
    NNMS_OUTPUT = 0x80,
};
enum : uint32_t {
    NNMS_NO_STATE = 0x6B592001,
    NNMS_TOO_MANY = 0x6B592002,
    NNMS_BAD_KIND = 0x6B592003,
    NNMS_NO_MEMORY = 0x6B592004,
    NNMS_TOO_LONG = 0x6B592005,
    NNMS_NOT_DELIVERED = 0x6B592006,
    NNMS_PROTOCOL = 0x6B592007,
    NNMS_NO_HANDLER = 0x6B592008,
    NNMS_CALL_FAILED = 0x6B592009,
};
constexpr size_t NNMS_HEADER_SIZE = 32;

struct nnms_handler;
// A handler: (context block, manager vector, offset, address of the value count, the values,
// its own table entry); 0, or a code sent back to the requester as an error.
using nnms_handler_fn = int32_t (*)(void *context_block, snnl_manager_vector *vector, uint32_t offset,
                                    uint32_t *count, nnms_value *values, const nnms_handler *entry);
struct nnms_handler {
    int32_t message;  // -1 ends the table; -2 the completion entry of an asynchronous conversation
    void *argument;
    nnms_handler_fn handler;
};

// The header of a typed message chunk.
struct nnms_header {
    int32_t message = 0;
    uint32_t chunk_length = 0;
    uint32_t total_length = 0;
    uint32_t request_count = 0;
    uint32_t second_count = 0;  // request: output slots; reply: values in the reply
    uint32_t chunk_values = 0;
    uint8_t continues = 0;
    uint8_t last = 0;
    uint8_t error = 0;
};
// A decoded value, owning its bytes and elements.
struct nnms_item {
    uint32_t kind = 0;
    bool negative = false;
    int64_t number = 0;
    const uint8_t *bytes = nullptr;  // into the decoded chunk
    uint32_t length = 0;
    uint32_t element_kind = 0;
    uint32_t first_element = 0;  // nested vectors: index of the first element in the list
};
// Encodes one chunk holding `count` values after the header; the header's lengths and value
// count are filled in. 0 or NNMS_BAD_KIND / NNMS_TOO_LONG.
int32_t nnms_encode(const nnms_header &header, const nnms_value *values, uint32_t count, uint8_t **out, size_t *size);
// Reads a chunk's header and decodes its values (a nested vector's elements follow it in the
// list). Every length and count is checked against the chunk before it is used.
// 0 or NNMS_PROTOCOL.
int32_t nnms_decode(const uint8_t *chunk, size_t size, nnms_header *header, std::vector<nnms_item> *items);

// The record of the nnmsini interface process (its context block).
struct nnms_state;
struct nnms_record {
    nnms_state *chain = nullptr;
    snnl_manager_vector *vector = nullptr;
    uint32_t last_id = 0;
    snnl_status status;
    nnms_state *dispatching = nullptr;
};
// The three operations of the nnmsini table, in order.
using nnms_open_fn = int32_t (*)(nnms_record *record, const char *service, int32_t argc, char **argv,
                                 const nnms_handler *handlers, int32_t mode, int32_t asynchronous);
using nnms_send_fn = int32_t (*)(nnms_record *record, void *base, snnl_manager_vector *vector, int32_t message,
                                 uint32_t *count, nnms_value *values, uint32_t offset);
using nnms_status_fn = uint32_t (*)(nnms_record *record, snnl_status *out);
int32_t nnmsini(snnl_manager_vector *vector, void *context_block, int32_t mode, int32_t ignored, char **out_table);
// Frees the strings and nested vectors that a reply put into output slots.
void nnms_free_outputs(snnl_manager_vector *vector, nnms_value *values, uint32_t count);

// ---- data providers and the data transfer cursor ----

// A data provider record: the provider's user word, a count word (8 in remote data sources)
// and its functions, each taking the user word first. Names and texts are NUL-terminated;
// name lengths go in as the buffer's size and come back as the name's length.
using nnip_describe_one_fn = int32_t (*)(void *user, const char *query, uint16_t position, uint32_t *size,
                                         uint8_t *type, char *name, uint32_t *name_length, uint8_t *attribute1,
                                         uint8_t *attribute2);
using nnip_describe_fn = int32_t (*)(void *user, const char *query, uint16_t position, uint16_t *count,
                                     uint32_t *sizes, uint8_t *types, char **names, uint32_t *name_lengths,
                                     uint8_t *attributes1, uint8_t *attributes2);
using nnip_fetch_one_fn = int32_t (*)(void *user, const char *query, uint32_t row, uint16_t columns,
                                      const uint32_t *sizes, const uint8_t *types, void **buffers, uint32_t *lengths,
                                      int8_t *indicators);
// Rows come back row by row: buffers, lengths and indicators hold rows x columns entries.
using nnip_fetch_rows_fn = int32_t (*)(void *user, const char *query, uint32_t first_row, uint16_t columns,
                                       uint16_t *rows, const uint32_t *sizes, const uint8_t *types, void **buffers,
                                       uint32_t *lengths, int8_t *indicators);
// Message 6: two short texts into buffers of *first_size and *second_size bytes; the sizes
// come back as the texts' lengths.
using nnip_get_two_texts_fn = int32_t (*)(void *user, char *first, uint32_t *first_size, char *second,
                                          uint32_t *second_size);
// Message 5: the entries of a named list. The entries and their texts stay the provider's
// (a remote data source keeps them until its next request).
struct nnip_list_entry {
    const char *first = nullptr;
    uint32_t first_length = 0;
    const char *second = nullptr;
    uint32_t second_length = 0;
    uint8_t flag = 0;
};
using nnip_get_list_fn = int32_t (*)(void *user, const char *name, uint16_t *count, const nnip_list_entry **entries);
// Message 7: a number and n texts handed to the provider.
struct nnip_text {
    const char *text = nullptr;
    uint32_t length = 0;
};
using nnip_put_texts_fn = int32_t (*)(void *user, uint32_t number, uint16_t count, const nnip_text *texts);
// Message 8: a segmented buffer (segments of one size linked both ways, the last one filled
// up to the size less the chain's free bytes), its column and row tables and long values
// (each a list of pieces). What the words mean is the provider's; they travel as they are.
struct nnip_segment {
    nnip_segment *next = nullptr;
    nnip_segment *previous = nullptr;
    const uint8_t *bytes = nullptr;
};
struct nnip_buffer_chain {
    nnip_segment *first = nullptr;
    nnip_segment *last = nullptr;
    uint32_t segment_size = 0;
    uint16_t segments_less_one = 0;
    uint32_t free_bytes = 0;  // unused bytes at the end of the last segment
};
struct nnip_put_column {
    uint32_t word1 = 0;
    uint16_t half = 0;
    uint16_t halves[4] = {};
    uint32_t word2 = 0;
    uint8_t byte = 0;
};
struct nnip_put_row {
    uint32_t text_word = 0;  // 0 when the row has no text
    uint16_t half1 = 0;
    const char *text = nullptr;
    uint16_t halves[4] = {};
    uint8_t bytes[4] = {};
    uint16_t half2 = 0;
    uint32_t word2 = 0;
};
struct nnip_long_piece {
    nnip_long_piece *next = nullptr;
    const uint8_t *bytes = nullptr;
    uint32_t length = 0;
};
struct nnip_long_value {
    uint32_t piece_count = 0;
    uint32_t total_length = 0;
    nnip_long_piece *pieces = nullptr;
};
using nnip_put_buffer_fn = int32_t (*)(void *user, const nnip_buffer_chain *buffer, const nnip_put_column *columns,
                                       uint16_t column_count, const nnip_put_row *rows, uint16_t row_count,
                                       const nnip_long_value *long_values, uint16_t long_count);
struct nnip_provider {
    void *user = nullptr;
    uint32_t count = 8;
    nnip_describe_one_fn describe_one = nullptr;
    nnip_describe_fn describe = nullptr;
    nnip_fetch_one_fn fetch_one = nullptr;
    nnip_fetch_rows_fn fetch_rows = nullptr;
    nnip_get_two_texts_fn get_two_texts = nullptr;
    nnip_get_list_fn get_list = nullptr;
    nnip_put_texts_fn put_texts = nullptr;
    nnip_put_buffer_fn put_buffer = nullptr;
};
enum : uint32_t {
    NNIP_NO_TABLE = 0x6B513001,
    NNIP_NO_MEMORY = 0x6B513002,
    NNIP_RUN_FAILED = 0x6B513003,
    NNIP_BAD_COUNT = 0x6B513004,
    NNIP_NO_MORE_COLUMNS = 0x6B51300C,
    NNIP_NO_MORE_ROWS = 0x6B51300D,
};

// The cursor's column descriptor: type (1 variable text, 8 long text, 11 row identifier),
// the second and first attribute bytes, the name, the maximum data size, the value buffer,
// the current length (a text's NUL included), the null indicator (-1 null), the 1-based
// position in the query, the long piece size (0xFFFF for long columns) and the long flag.
struct nndt_column {
    uint8_t type = 0;
    uint8_t attribute2 = 0;
    uint8_t attribute1 = 0;
    uint8_t zero = 0;
    char *name = nullptr;
    uint32_t max_size = 0;
    uint8_t *value = nullptr;
    uint32_t length = 0;
    int8_t indicator = -1;
    uint16_t position = 0;
    uint16_t piece_size = 0;
    uint8_t is_long = 0;
};
enum : uint32_t {
    NNDT_SOURCE_FAILED = 0x6B473001,
    NNDT_COLUMN_COUNT = 0x6B473003,
    NNDT_NO_MATCH = 0x6B473004,
    NNDT_LIMIT_LATE = 0x6B473005,
    NNDT_NOTHING_TO_KEEP = 0x6B473006,
    NNDT_NO_MEMORY = 0x6B473007,
    NNDT_DESCRIPTOR_MEMORY = 0x102A0010,
    NNDT_NO_COLUMN = 0x102A0015,
    NNDT_NO_VALUE = 0x102A0016,
};
struct ca_context;
struct nndt_cursor;
uint32_t nndtnew(ca_context *context, ca_context *second, const char *query, uintptr_t caller,
                 const nnip_provider *source, uint16_t batch, uint16_t expected_count, nndt_column **expected,
                 nndt_cursor **out);
uint32_t nndtget(nndt_cursor *cursor, uint16_t *count, nndt_column ***columns);
uint32_t nndtsmr(nndt_cursor *cursor, uint32_t limit);
uint32_t nndtnxt(nndt_cursor *cursor, int32_t *row);
uint32_t nndtkep(nndt_cursor *cursor);
uint32_t nndtfre(nndt_cursor *cursor, int free_descriptors);

// ---- integration services (the interface service nnitini) ----

struct nnip_record;
// The six operations of the nnitini table, in order.
using nnip_run_fn = int32_t (*)(nnip_record *record, const char *service, int32_t argc, char **argv, int32_t mode,
                                const nnip_provider *provider, int32_t asynchronous);
using nnip_open_source_fn = const nnip_provider *(*)(nnip_record *record, snnl_manager_vector *requester, void *base,
                                                      uint32_t offset);
using nnip_register_fn = int32_t (*)(nnip_record *record, const nnip_provider *provider, uintptr_t ignored);
using nnip_close_source_fn = int32_t (*)(nnip_record *record, uintptr_t ignored, const nnip_provider **source);
using nnip_unregister_fn = int32_t (*)(nnip_record *record, uintptr_t ignored, const nnip_provider *provider);
using nnip_status_fn = uint32_t (*)(nnip_record *record, snnl_status *out);
int32_t nnitini(snnl_manager_vector *vector, void *context_block, int32_t mode, int32_t ignored, char **out_table);
// Answers one provider request (messages 1 to 8) from a decoded request vector: checks the
// value count, kinds, counts and sizes against the message, calls the provider and fills
// the output slots; *count becomes the number of values to send back. 0, NNIP_BAD_COUNT,
// NNIP_NO_MEMORY, or the provider's failure.
struct nnip_scratch;
int32_t nnip_answer(const nnip_provider *provider, nnip_scratch *scratch, int32_t message, uint32_t *count,
                    nnms_value *values);
nnip_scratch *nnip_scratch_new();
void nnip_scratch_free(nnip_scratch *scratch);

// ---- parameter lists ----

struct ca_list;
struct ca_option;
enum : uint32_t {
    NNPM_NO_MEMORY = 0x6B5EC009,
    NNPM_LIST_FAILED = 0x6B5EC00A,
    NNPM_DUPLICATE_NAME = 0x6B5EC00B,
    NNPM_DUPLICATE_KEY = 0x6B5EC00C,
    NNPM_NO_LIST = 0x6B5EC00D,
    NNPM_NO_PARAMETER = 0x6B5EC00E,
    NNPM_EMPTY_NAME = 0x6B5EC010,
    NNPM_EMPTY_KEY = 0x6B5EC011,
    NNPM_BAD_TYPE = 0x6B5EC012,
};
// A parameter: key (a copy, NUL-terminated), its length, value (a copy with a NUL, or null),
// its length, type (1 to 6: 1 text, 6 data).
struct nnpm_parameter {
    char *key;
    uint32_t key_length;
    char *value;
    uint32_t value_length;
    uint8_t type;
};
// A parameter list: name (a copy), its length, number, parameters (a common-area list),
// flag word (1 in lists made from a command line).
struct nnpm_list {
    char *name;
    uint32_t name_length;
    uint32_t number;
    ca_list *parameters;
    uint32_t flags;
};
uint32_t nnpmlli(ca_context *c, ca_list **registry);
uint32_t nnpmlls(ca_context *c, ca_list *registry);
uint32_t nnpmlcr(ca_context *c, const char *name, uint32_t length, ca_list *parameters, uint32_t number,
                 nnpm_list **out);
uint32_t nnpmllc(ca_context *c, ca_list *registry, const char *name, uint32_t length, ca_list *parameters,
                 uint32_t number);
uint32_t nnpmlla(ca_context *c, ca_list *registry, nnpm_list *list);
uint32_t nnpmlcp(ca_context *c, const nnpm_list *list, const char *name, uint32_t length, nnpm_list **out);
uint32_t nnpmlfn(ca_context *c, ca_list *registry, const char *name, uint32_t length, nnpm_list **out);
uint32_t nnpmlfi(ca_context *c, ca_list *registry, uint32_t number, nnpm_list **out, int32_t *position);
uint32_t nnpmlld(ca_context *c, ca_list *registry, uint32_t number);
uint32_t nnpmlde(ca_context *c, nnpm_list *list);
uint32_t nnpmla(ca_context *c, ca_list *registry, uint32_t number, nnpm_parameter *parameter);
uint32_t nnpmle(ca_context *c, ca_list *registry, uint32_t number, const char *key, uint32_t length);
const char *nnpmlm(const nnpm_list *list);
uint32_t nnpmll(const nnpm_list *list);
uint32_t nnpmln(const nnpm_list *list);
ca_list *nnpmlp(const nnpm_list *list);
uint32_t nnpmlb(const nnpm_list *list);
uint32_t nnpmcr(ca_context *c, const char *key, uint32_t length, uint32_t type, const void *value,
                uint32_t value_length, nnpm_parameter **out);
uint32_t nnpmds(ca_context *c, nnpm_parameter *parameter);
uint32_t nnpmfn(ca_context *c, ca_list *parameters, const char *key, uint32_t length, nnpm_parameter **out);
const char *nnpmgk(const nnpm_parameter *parameter);
uint32_t nnpmgt(const nnpm_parameter *parameter);
const char *nnpmgv(const nnpm_parameter *parameter);
uint32_t nnpmgvl(const nnpm_parameter *parameter);
uint32_t nnpmst(ca_context *c, nnpm_parameter *parameter, uint32_t type);
uint32_t nnpmsv(ca_context *c, nnpm_parameter *parameter, const void *bytes, uint32_t length);
// The request of nnpmpcl: flags (1 a command line, 2 an option table and the first list,
// 4 a second list is wanted), the command line, the option descriptors, the lists' names
// and numbers and where to put them.
struct nnpm_command_request {
    uint32_t flags;
    uint32_t line_length;
    const char *line;
    ca_option **options;
    uint32_t option_count;
    const char *first_name;
    uint32_t first_name_length;
    uint32_t first_number;
    nnpm_list **first;
    const char *second_name;
    uint32_t second_name_length;
    uint32_t second_number;
    nnpm_list **second;
};
uint32_t nnpmpcl(ca_context *c, nnpm_command_request *request);
