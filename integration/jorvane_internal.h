// The records behind jorvane's opaque handles, shared by the library's own files only.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "jorvane.h"
#include "net.h"

// Blocks of a sub-heap carry this header ahead of the caller's bytes; its size keeps the
// caller's bytes aligned for any type.
struct snnl_block_header {
    snnl_block_header *next;
    snnl_block_header **back;
};

struct snnl_heap {
    snnl_heap *global = nullptr;  // itself for the global heap
    snnl_manager_vector *vector = nullptr;
    snnl_status status;
    snnl_block_header *head = nullptr;  // sub-heaps: the newest block
    snnl_function_table table;
};

struct snnl_context_manager {
    snnl_context_manager *global = nullptr;  // itself for the global record
    uint32_t flags = 0;                      // 1: the global record
    snnl_status status;
    snnl_status last;  // global record: the last allocation status of any context manager
    snnl_function_table table;
    snnl_manager_vector *vector = nullptr;
};

// The links at the head of every item of the protocol's doubly linked lists.
struct snnl_list_link {
    snnl_list_link *next = nullptr;
    snnl_list_link *prev = nullptr;
};

// The operating-system part of a program: the record of its protocol and, for a program
// reached through the protocol, the copy of its remote service name.
struct snnl_program_part {
    snnl_os_record *os = nullptr;
    std::string name;
};

// The operating-system part of a library record: its protocol's record.
struct snnl_library_part {
    snnl_os_record *os = nullptr;
};

struct snnl_call_record;

// The operating-system node of a process, registered in its protocol's record while the
// process lives (newest first). The protocol sets the broken flag when the process's
// conversation broke and keeps the process's current remote call here.
struct snnl_process_node : snnl_list_link {
    snnl_os_record *os = nullptr;
    snnl_process *process = nullptr;
    bool broken = false;
    snnl_call_record *call = nullptr;
};

struct snnl_program {
    uint32_t flags = 2;  // 2 new, 4 located, 1 remote, 8 operation table cached
    snnl_entry entry = nullptr;
    std::string name;
    snnl_function_table cached;
    std::vector<const void *> cached_operations;
    uint32_t uses = 0;
    snnl_program_part os_part;
};

struct snnl_callback_record {
    snnl_hook function;
    int32_t message;
    void *argument;
    uint32_t spare;
};
struct snnl_callback_table {
    std::vector<snnl_callback_record> records;
    uint16_t capacity = 0;
    int32_t key = 0;  // 0: free
};

struct snnl_pm_state;

// Process flags.
enum : uint32_t {
    PF_ASYNC = 0x1,
    PF_COMPLETION = 0x2,
    PF_REMOTE = 0x8,
    PF_REPLY_HOOK = 0x10,
    PF_CALLED_BY_REPLY = 0x20,
    PF_CALLED_BY_MESSAGE = 0x40,
    PF_MAIN = 0x80,
    PF_FINISHED = 0x100,
    PF_UNDER_CALL = 0x400,
    PF_INTERFACE = 0x800,
    PF_DONE = 0x1000,
};

struct snnl_process {
    uint32_t flags = 0;
    snnl_program *program = nullptr;
    snnl_process *caller = nullptr;
    snnl_process *sender = nullptr;
    snnl_pm_state *state = nullptr;
    snnl_context_manager *context_manager = nullptr;
    snnl_heap *heap = nullptr;
    void *context_word = nullptr;
    // Ends a context word that is an object of its own (an interface service's record).
    void (*context_destroy)(void *context_word) = nullptr;
    snnl_callback_table tables[20];
    uintptr_t handles[10] = {};
    uint16_t table_count = 20;
    uint16_t handle_count = 10;
    snnl_manager_vector vector;
    snnl_function_table pm_table;
    std::vector<std::string> argument_texts;
    std::vector<char *> arguments;
    snnl_hook reply_hook = nullptr;
    snnl_completion_hook completion_hook = nullptr;
    void *hook_argument = nullptr;
    snnl_hook message_reply_hook = nullptr;
    void *message_reply_argument = nullptr;
    snnl_identity identity;
    snnl_identity last_started;
    std::unique_ptr<snnl_load_handle> load_handle;
    std::vector<snnl_process *> loaded;  // processes this one loaded, freed with it
    int32_t result = 0;
    snnl_status status;
    snnl_process_node node;
};

struct snnl_frame {
    snnl_identity identity;
    snnl_process *process = nullptr;
    int32_t message = 0;
    int32_t kind = 0;  // -2 reply to a sender, -3 reply to the caller, or a callback key
    uint16_t flags = 0;  // 4 process set, 2 call frame, 1 clear the sender's message reply hook
};

struct snnl_channel {
    char key[8];
    uintptr_t value;
};

struct snnl_conversation;

// The record of one side of a remote call: the stub's (calling side) or the remote call
// manager's (serving side). It is that process's context word.
struct snnl_call_record {
    snnl_manager_vector *vector = nullptr;
    snnl_os_record *os = nullptr;
    snnl_process *process = nullptr;  // the process whose node this is
    snnl_conversation *conversation = nullptr;
    bool in_callback = false;
    snnl_process *saved = nullptr;  // the process that delivers callbacks of this call
    uint8_t depth = 0;              // outstanding callbacks
    uint8_t result = 0;             // the last callback answer: 1 handled
    uint32_t sequence = 0;          // the call's own sequence number
    uint32_t slots[2] = {};
};

// One conversation: a connection carrying one call at a time, with its two window numbers.
// Once a call is done the connection stays open for the caller's next initiation of the same
// program, so calls to a running peer do not pay for a new connection each time.
struct snnl_conversation {
    int fd = -1;
    net_reader reader;
    uint32_t own = 0;
    uint32_t peer = 0;
    std::string program;     // calling side: the program at the other end
    bool idle = false;       // calling side: its call is done, the next initiation may use it
    bool server = false;
    bool initiated = false;  // server side: an initiation was answered
    bool closed = false;
    bool released = false;   // no call record refers to it any more
    bool async_call = false; // server side: the call came as ACAL, its caller does not wait
    snnl_call_record call;
};

// What arrived for a program started to serve one call, before it was ready to serve it.
struct snnl_arrived_call {
    std::shared_ptr<snnl_conversation> conversation;
    std::vector<std::string> texts;
    uint32_t sequence = 0;
};

// The operating-system record of the protocol: one per process manager.
struct snnl_os_record {
    snnl_manager_vector *vector = nullptr;
    int32_t served_call_mode = 0;  // 1 while serving a call whose caller does not wait
    const snnl_service_row *table = nullptr;
    snnl_status status;
    snnl_pm_state *state = nullptr;
    // The conversation of the last successful initiation, until a stub takes it.
    std::shared_ptr<snnl_conversation> conversation;
    snnl_call_record *serving_callbacks = nullptr;
    uint32_t next_sequence = 101;
    uint32_t next_window = 1;
    snnl_arrived_call arrived;
    bool waiting = false;
    bool call_arrived = false;
    int listen_fd = -1;
    bool listening = false;
    bool once = false;
    std::vector<std::shared_ptr<snnl_conversation>> conversations;
    snnl_list_link *nodes = nullptr;  // the registered process nodes, newest first
};

struct snnl_pm_state {
    std::list<snnl_program *> programs;
    std::list<snnl_process *> processes;  // the main process first
    std::list<snnl_channel> channels;
    uint32_t flags = 0x8;  // 8: program records are never shared
    snnl_manager_vector *vector = nullptr;
    snnl_process *current = nullptr;
    std::vector<snnl_frame> frames;
    uint32_t counter = 0;
    snnl_status last;
    snnl_os_record os;
};

constexpr size_t SNNL_FRAME_LIMIT = 128;

// Frees the process manager of a vector with every process and program it still holds.
void snnl_process_manager_free(snnl_manager_vector *vector);

// Process manager pieces the protocol uses.
snnl_pm_state *snnl_state_of(snnl_process *process);

// The protocol's operating-system part of the process manager (call_protocol.cpp).
// Program parts: snnslpipb makes one refer to the record with no name, snnslpfrp frees its
// copied name. Library parts: snnslpiso stores the record, snnslpfrs does nothing. Both 0.
int32_t snnslpipb(snnl_os_record *os, snnl_program_part *part);
int32_t snnslpfrp(snnl_program_part *part);
int32_t snnslpiso(snnl_os_record *os, snnl_library_part *part);
int32_t snnslpfrs(snnl_library_part *part);
// The remote service name of a program part and its length (null and 0 for none).
const char *snnslpgpn(const snnl_program_part *part, uint32_t *length);
// Process nodes: snnslpiin registers one at the head of the record's list with its broken
// flag clear, snnslpfin unlinks it (both 0); snnslpgpi gives the platform's current-process
// handle (1 for no node); snnslpgsc the node's record; snnslpgse copies the record's status
// triple and returns its code.
int32_t snnslpiin(snnl_os_record *os, snnl_process_node *node, snnl_process *process);
int32_t snnslpfin(snnl_process_node *node);
int32_t snnslpgpi(const snnl_process_node *node, uint32_t *handle);
snnl_os_record *snnslpgsc(const snnl_process_node *node);
uint32_t snnslpgse(const snnl_os_record *os, snnl_status *out);
// One wait step of a process: one message served; a broken node ends its process with 107.
void snnslphib(snnl_process_node *node);
// Inserts an item at the head of a doubly linked list, and unlinks one. The lock is the
// list's; a program here has one thread, so nothing is locked.
void snnslpael(void *lock, snnl_list_link **list, snnl_list_link *item);
void snnslprmel(void *lock, snnl_list_link **list, snnl_list_link *item);
// Lock, unlock, wake and save point: one thread and no scheduler, so they do nothing.
void snnslplkt(void *lock);
void snnslpulk(void *lock);
void snnslpwak(snnl_process_node *node);
int32_t snnslpsvp(snnl_process_node *node);
// The process-exit hook of a replay that ends: nothing to do here; answers z.
int32_t snnslppex(int32_t x, int32_t y, int32_t z);

// The remote stub: the entry of every program located through the protocol.
int32_t snnslp_remote_stub(snnl_manager_vector *vector, void *context_word, int32_t mode, int32_t argc, char **argv);
// The remote call manager, served by every program under the name "snnslpcrcm".
int32_t snnslpcrcm(snnl_manager_vector *vector, void *context_word, int32_t mode, int32_t argc, char **argv);
// Serves the call that arrived for a program started to serve it.
void snnslp_serve_arrived(snnl_os_record *os);
// Stops listening and closes every conversation (the root window's end).
void snnslp_close(snnl_os_record *os);

// The call wait of a program started by the protocol, in milliseconds.
int snnl_call_wait_ms();
