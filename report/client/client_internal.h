// The client context, its connection slots and the one request record that every procedure's
// fields pass through, shared by the client, engine and daemon sides of the library.
#pragma once

#include <chrono>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "langsupport.h"
#include "mospren.h"
#include "ncr.h"

struct nl_global;

struct yulct_request {
    uint16_t level = 0;
    int32_t peer_kind = 0;
    uint16_t charset = 0;
    char engine[37] = {};
    uint16_t reply_level = 0;
    uint32_t unique_length = 0;
    uint8_t unique[36] = {};
    char *command_line = nullptr;
    int32_t job = 0;
    yulct_status_value status;
    char *engine_command = nullptr;
    int32_t command_job = 0;
    yulct_status_value result;
    char *output_file = nullptr;
    int32_t format_kind = 0;
    int32_t more_files = 0;
    uint32_t output_flags = 0;
    int32_t cancel = 0;
    char machine[64] = {};
    uint32_t counters[7] = {};
    uint32_t listing_flags = 0;
    uint32_t listing_limit = 0;
    uint32_t listing_count = 0;
    std::vector<yulct_queue_entry> listing;
    yulct_date listing_date;
    uint32_t listing_sequence = 0;
    int32_t listing_state = 0;
    int32_t job_status = 0;
    int32_t job_operation = 0;
    char *new_schedule = nullptr;
    int32_t new_position = 0;
    int32_t admin_operation = 0;
    uint32_t engine_counts[3] = {};
    int32_t shutdown_mode = 0;
    char *admin_user = nullptr;
    char *admin_password = nullptr;
    char user[64] = {};
    int32_t operation_result = 0;
    yulct_chunk chunk;
    int32_t destination_type = 0;
    char *destination_name = nullptr;
    char *cache_file = nullptr;
    uint32_t engine_value = 0;
    uint32_t file_sequence = 0;
    uint32_t counter8 = 0;
    yulct_date server_date;
};

struct yulct_slot {
    int32_t state = 0;
    ncr_binding *binding = nullptr;
    uint16_t level = 0;
    char key[128] = {};
    FILE *file = nullptr;
    int32_t peer_kind = 0;
    ncr_connection connection;  // daemon: the accepted connection
    int16_t peer_charset = 0;
    ls_handle peer_set{};  // daemon: the opener's set, when it differs from the daemon's
    bool converts = false;  // daemon: texts are converted between the two sets
    ncr_call *pending = nullptr;
    EVP_PKEY *own_key = nullptr;  // the ephemeral key of this connection's opening
    uint8_t own_public[32] = {};
    // daemon: whether the peer's first message (with its representation) has been read, and
    // since when part of a message waits for the rest of it
    bool described = false;
    bool partial = false;
    std::chrono::steady_clock::time_point partial_since{};
    // client: the caller of a synchronous run ends the wait itself (yulct_abort_call at its own
    // time limit, or never when it has none), so the client's deadline does not cut it short
    bool caller_ends_sync_runs = false;
};

struct yulct_context {
    uint32_t kind = 0;
    void *environment = nullptr;
    bool own_environment = false;
    uint16_t charset = 0;
    // The language environment and the context's character set (its id goes in `charset`).
    std::unique_ptr<uint8_t[]> language_memory;
    ls_env *language = nullptr;
    ls_handle set{};
    nl_global *network = nullptr;
    ncr_global *routines = nullptr;
    std::vector<yulct_slot> slots;
    yulct_request record;
    // daemon only
    int listen_fd = -1;
    int listen_port = 0;
    std::string listen_address;
    yulct_daemon_callbacks callbacks{};
    void *user_data = nullptr;
    std::string source_dir, cache_dir;
    int32_t current = -1;
    bool initialised = false;
};

// Runs procedure `code` (1 to 18) on a connected slot.
uint32_t yulct_call(yulct_context *c, int32_t slot, int code);
// Coders of one procedure's request and reply (index = procedure - 100).
extern const ncr_coder_fn yulct_request_coders[19];
extern const ncr_coder_fn yulct_reply_coders[19];
extern const ncr_call_descriptor yulct_procedures[19];
extern const char yulct_interface_id[];
// Text fields of the record: copies `value` (null empties), wiping the old text.
void yulct_set_text(char *&field, const char *value);
void yulct_free_record(yulct_request &r);
// The connection keys: a fresh ephemeral key's public half into the slot and the request's
// unique-string field, and the text key once the peer's half is known (0, or 1 on failure).
int yulct_key_begin(yulct_slot &slot, yulct_request &r);
int yulct_key_finish(yulct_slot &slot, const uint8_t *peer_public, uint32_t length, bool opener);
void yulct_key_clear(yulct_slot &slot);
// Local transfer files shared by both sides.
uint32_t yulct_local_file_create(yulct_slot &slot, const std::string &path, int32_t text_mode, int32_t replace);
uint32_t yulct_local_file_write(yulct_slot &slot, const uint8_t *bytes, uint32_t length, int32_t more);
uint32_t yulct_local_file_open(yulct_slot &slot, const std::string &path, int32_t text_mode, yulct_chunk &chunk);
uint32_t yulct_local_file_read(yulct_slot &slot, yulct_chunk &chunk);
void yulct_local_file_close(yulct_slot &slot);
// Daemon side: a text of the context's set converted into the slot's (to_peer) or back; the
// converted text, or false when the sets cannot convert it.
bool yulct_convert_text(const yulct_context *c, const yulct_slot &slot, bool to_peer, const char *text, size_t length,
                        std::string *out);
std::string yulct_add_path_separator(const std::string &directory);
