// The call routines under the report client services: data representations and the coder
// flags that compare a peer's with ours, type descriptors and their compiled layouts, the
// descriptor-driven coder with its three decode strategies, call streams with their value
// coders and transports, and bindings with their calls and messages.
//
// The wire describes the 32-bit representation (the 26-byte descriptor of class word 0x1ff):
// values coded through descriptors are images in that layout, built and read field by field,
// so that a 64-bit process sends exactly what a 32-bit peer expects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nsd.h"

struct nl_global;

// ---- codes ---------------------------------------------------------------------------------
constexpr uint32_t NCR_STREAM_CLOSED = 0x80018003;
constexpr uint32_t NCR_STREAM_SHORT_SEND = 0x80018004;
constexpr uint32_t NCR_STREAM_SHORT_PUSH = 0x80018005;
constexpr uint32_t NCR_STREAM_SEEK = 0x80018006;
constexpr uint32_t NCR_STREAM_POSITION = 0x80018007;
constexpr uint32_t NCR_STREAM_PAST_END = 0x80018009;
constexpr uint32_t NCR_STREAM_LOST = 0x80018014;
constexpr uint32_t NCR_STREAM_NO_MEMORY = 0xc0010001;
constexpr uint32_t NCR_STREAM_TRANSPORT = 0xc0010003;
constexpr uint32_t NCR_CODER_NO_MEMORY = 0xc0020001;
constexpr uint32_t NCR_CODER_TOO_LONG = 0xc0020002;
constexpr uint32_t NCR_CODER_TYPE = 0xc0028003;
constexpr uint32_t NCR_CODER_DESCRIPTOR = 0xc0028004;
constexpr uint32_t NCR_CODER_MODE = 0xc0028005;
constexpr uint32_t NCR_CODER_FLOAT = 0xc0028006;
constexpr uint32_t NCR_CODER_REPRESENTATION = 0xc0028007;
constexpr uint32_t NCR_CALL_TABLE_FULL = 0x80038002;
constexpr uint32_t NCR_CALL_UNEXPECTED = 0x80038003;
constexpr uint32_t NCR_CALL_TYPE = 0x80038004;
constexpr uint32_t NCR_CALL_NO_MATCH = 0x80038005;
constexpr uint32_t NCR_CALL_STATE = 0x80038006;
constexpr uint32_t NCR_CALL_BUSY = 0x80038007;
constexpr uint32_t NCR_CALL_REJECTED = 0x80038008;
constexpr uint32_t NCR_CALL_VERSION = 0x80038009;
constexpr uint32_t NCR_CALL_CODER = 0x8003800a;
constexpr uint32_t NCR_CALL_SLOTS = 0x80038010;
constexpr uint32_t NCR_CALL_CONNECT = 0x80038012;
constexpr uint32_t NCR_CALL_NOT_IN_USE = 0x80038014;
constexpr uint32_t NCR_CALL_INTERRUPTED = 0x80038015;
constexpr uint32_t NCR_CALL_NO_MEMORY = 0xc0030001;

// ---- representations -----------------------------------------------------------------------
struct ncr_rep {
    uint32_t flags = 0;
    uint32_t bits = 0;
    uint32_t short_size = 0, int_size = 0, long_size = 0, ptr_size = 0, float_size = 0, double_size = 0, word_size = 0;
    uint32_t char_align = 0, short_align = 0, int_align = 0, long_align = 0, ptr_align = 0, record_align = 0,
             float_align = 0, double_align = 0, word_align = 0;
    int32_t short_pos[2] = {};
    int32_t int_pos[4] = {};
    int32_t long_pos[16] = {};
    int32_t word_pos[16] = {};
    int32_t float_pos[16] = {};
    int32_t double_pos[16] = {};
};
constexpr uint32_t NCR_REP_ODD = 0x20;
constexpr uint32_t NCR_REP_ONES = 0x40;
constexpr uint32_t NCR_REP_FOREIGN = 0x80;
constexpr uint32_t NCR_REP_DOUBLE_RULE = 0x10;
constexpr uint32_t NCR_LAYOUT_FLAGS = 0xffff8;

struct ncr_global;
struct ncr_coder;

// The local record of the build (measured once per network context).
const ncr_rep *ncr_rep_local(ncr_global *global);
uint32_t ncr_rep_measure_local(ncr_global *global);
// The local descriptor for a class word (this system sends 0x1ff): bytes and length.
uint32_t ncr_rep_build(ncr_global *global, const uint8_t **descriptor, uint32_t class_word, uint32_t *length);
// Parses a received descriptor into target; after / left may be null.
uint32_t ncr_rep_parse(ncr_global *global, const uint8_t *bytes, size_t available, ncr_rep *target,
                       const uint8_t **after, size_t *left);
// The coder flags of a peer against the local record.
uint32_t ncr_rep_flags(const ncr_rep &local, const ncr_rep *peer);
uint32_t ncr_rep_set_peer(ncr_coder *coder, const ncr_rep *peer);
uint32_t ncr_net_marker_init(ncr_global *global);

// ---- type descriptors and layouts ----------------------------------------------------------
constexpr uint32_t NCR_T_CHAR = 0x1;
constexpr uint32_t NCR_T_SHORT = 0x2;
constexpr uint32_t NCR_T_INT = 0x4;
constexpr uint32_t NCR_T_LONG = 0x8;
constexpr uint32_t NCR_T_POINTER = 0x10;
constexpr uint32_t NCR_T_FLOAT = 0x20;
constexpr uint32_t NCR_T_DOUBLE = 0x40;
constexpr uint32_t NCR_T_WORD = 0x180;
constexpr uint32_t NCR_T_UNION = 0x200;
constexpr uint32_t NCR_T_UNION_END = 0x800;
constexpr uint32_t NCR_T_RECORD = 0x1000;
constexpr uint32_t NCR_T_RECORD_END = 0x2000;
constexpr uint32_t NCR_T_TEXT = 0x4000;
constexpr uint32_t NCR_M_ARM_START = 0x400;
constexpr uint32_t NCR_M_SIGNED = 0x8000;
constexpr uint32_t NCR_M_INDIRECT = 0x10000;
constexpr uint32_t NCR_M_ROOT = 0x20000;
constexpr uint32_t NCR_M_PIPE = 0x40000;
constexpr uint32_t NCR_M_DYNAMIC = 0x80000;
constexpr uint32_t NCR_M_INTERIOR = 0x100000;
constexpr uint32_t NCR_M_PREALLOCATED = 0x200000;
constexpr uint32_t NCR_M_FORWARD = 0x400000;
constexpr uint32_t NCR_BASE_MASK = 0xff8d7bff;
struct ncr_tdesc {
    uint32_t code;
    int32_t count;
    const ncr_tdesc *sub;
    uint32_t aux;
    uint32_t fixed_size;
};
struct ncr_layout_entry {
    int32_t offset;
    uint32_t align;       // on a record's first member: the record's alignment mask
    const ncr_tdesc *entry;
};
struct ncr_layout {
    uint8_t flags = 0;  // 1 variable-count element, 2 pointer inside a union, 4 repeated aggregate
    uint32_t size = 0;
    uint32_t align = 0;
    std::vector<ncr_layout_entry> entries;
    std::vector<int32_t> pointers;
};
// Compiles a descriptor for one representation (mode 0 full, 1 size only, 2 every pointer).
uint32_t ncr_layout_compile(const ncr_tdesc *descriptor, const ncr_rep &rep, int mode, ncr_layout *out);
// The entries of one union arm (the element at descriptor[arm]) placed from `start`.
uint32_t ncr_layout_arm(const ncr_tdesc *descriptor, size_t arm, const ncr_rep &rep, int32_t start, ncr_layout *out);
uint32_t ncr_layout_member_offset(const ncr_tdesc *descriptor, const ncr_tdesc *member, const ncr_rep &rep,
                                  int32_t *offset);
// The bytes beyond the layout's size that a record ending in a variable element really takes
// (padded to its alignment), and the element's count.
uint32_t ncr_layout_tail_size(const ncr_layout &layout, const uint8_t *record, const ncr_tdesc *descriptor,
                              const ncr_rep &rep, uint32_t *extra, uint32_t *count);
// The alignment masks of the record or union at `entry` under both representations.
uint32_t ncr_layout_align(const ncr_tdesc *entry, const ncr_rep &local, const ncr_rep &peer, uint32_t *local_mask,
                          uint32_t *peer_mask);
// Built-in descriptors.
extern const ncr_tdesc ncr_header_descriptor[];
extern const ncr_tdesc ncr_call_descriptor_descriptor[];
// One descriptor entry as it travels, and the root pointer to a zero-ended array of them that
// carries a descriptor sent ahead of its value.
extern const ncr_tdesc ncr_descriptor_descriptor[];
extern const ncr_tdesc ncr_dynamic_root_descriptor[];

// ---- call streams --------------------------------------------------------------------------
// A network services connection, with the buffers it owns for the BNS transport (taken with
// nsballoc, given back with nsbfree when the connection goes).
struct ncr_connection : nsd_connection {
    nsd_buffers buffer_record;
    ncr_connection() = default;
    ncr_connection(const ncr_connection &) = delete;
    ncr_connection &operator=(const ncr_connection &) = delete;
    // A moved connection takes its buffers along; the one left behind has none.
    ncr_connection(ncr_connection &&other) noexcept : nsd_connection(other), buffer_record(other.buffer_record)
    {
        if (other.buffers == &other.buffer_record)
            buffers = &buffer_record;
        other.buffer_record = nsd_buffers{};
        other.buffers = nullptr;
    }
    ncr_connection &operator=(ncr_connection &&other) noexcept
    {
        if (this != &other) {
            nsbfree(&buffer_record.receive);
            nsbfree(&buffer_record.send);
            const bool own = other.buffers == &other.buffer_record;
            static_cast<nsd_connection &>(*this) = other;
            buffer_record = other.buffer_record;
            if (own)
                buffers = &buffer_record;
            other.buffer_record = nsd_buffers{};
            other.buffers = nullptr;
        }
        return *this;
    }
    ~ncr_connection()
    {
        nsbfree(&buffer_record.receive);
        nsbfree(&buffer_record.send);
    }
};
struct ncr_transport_ops {
    long (*send)(ncr_connection *c, const uint8_t *buffer, size_t length);
    long (*receive)(ncr_connection *c, uint8_t *buffer, size_t capacity);
    long (*send_now)(ncr_connection *c, const uint8_t *buffer, size_t length);
    long (*position)(ncr_connection *c);
    void (*release)(struct ncr_stream *s, uint8_t *receive, uint8_t *send, ncr_connection *c);
};
enum : int { NCR_DECODE = 0, NCR_ENCODE = 1, NCR_FREE = 2, NCR_FRESH = 3 };

struct ncr_stream {
    int mode = NCR_FRESH;
    ncr_global *global = nullptr;
    ncr_connection *connection = nullptr;
    const ncr_transport_ops *ops = nullptr;
    uint32_t align = 0;  // A: padding to multiples of A + 1
    // sending
    uint8_t *send = nullptr;
    size_t send_size = 0;
    size_t write = 0;       // write cursor
    size_t header_slot = 0; // where the current fragment's header goes
    bool overflowed = false;
    // receiving
    uint8_t *receive = nullptr;
    size_t receive_size = 0;
    size_t read = 0, filled = 0;  // unread bytes are [read, filled)
    uint32_t fragment_left = 0;   // bytes of the current fragment not yet read
    bool last_final = true;
    int peer_status = 0;  // 0 not read, 1 same framing, 2 different
    ncr_rep peer;
};

uint32_t ncr_stream_create(ncr_global *global, ncr_stream **out, const char *transport, ncr_connection *connection,
                           int mode, size_t buffer_size);
uint32_t ncr_stream_init(ncr_global *global, ncr_stream **out, ncr_connection *connection, int mode,
                         const ncr_transport_ops *ops, uint8_t *receive, size_t receive_size, uint8_t *send,
                         size_t send_size);
void ncr_stream_destroy(ncr_stream *stream);
uint32_t ncr_stream_next_message(ncr_stream *stream);
uint32_t ncr_stream_end_message(ncr_stream *stream, int send_now);
uint32_t ncr_stream_push(ncr_stream *stream);
uint32_t ncr_stream_read_slow(ncr_stream *stream, void *into, size_t n);
uint32_t ncr_stream_write_slow(ncr_stream *stream, const void *from, size_t n);
// Values are coded straight into the send buffer and out of the receive window; only one that
// crosses a buffer or fragment end takes the slow path.
inline uint32_t ncr_stream_write(ncr_stream *s, const void *from, size_t n)
{
    if (s->send_size - s->write >= n) {
        std::memcpy(s->send + s->write, from, n);
        s->write += n;
        return 0;
    }
    return ncr_stream_write_slow(s, from, n);
}
inline uint32_t ncr_stream_read(ncr_stream *s, void *into, size_t n)
{
    if (n <= s->fragment_left && n <= s->filled - s->read) {
        if (into)
            std::memcpy(into, s->receive + s->read, n);
        s->read += n;
        s->fragment_left -= static_cast<uint32_t>(n);
        return 0;
    }
    return ncr_stream_read_slow(s, into, n);
}
uint32_t ncr_stream_skip(ncr_stream *stream, size_t n);
// False when the current message cannot hold n more bytes (known once its last fragment is
// being read): a length a peer announces is checked before anything is sized by it.
bool ncr_stream_may_hold(const ncr_stream *stream, size_t n);
// The next unread byte of the message without taking it.
uint32_t ncr_stream_peek(ncr_stream *stream, uint8_t *byte);
// The transport operations of the two rows.
long ncrs_kub_send(ncr_connection *c, const uint8_t *buffer, size_t length);
long ncrs_kub_receive(ncr_connection *c, uint8_t *buffer, size_t capacity);
long ncrs_kub_send_now(ncr_connection *c, const uint8_t *buffer, size_t length);
long ncrs_zero_position(ncr_connection *c);
void ncrs_kub_release(ncr_stream *s, uint8_t *receive, uint8_t *send, ncr_connection *c);
long ncrs_bns_send(ncr_connection *c, const uint8_t *buffer, size_t length);
long ncrs_bns_receive(ncr_connection *c, uint8_t *buffer, size_t capacity);
void ncrs_bns_release(ncr_stream *s, uint8_t *receive, uint8_t *send, ncr_connection *c);
uint32_t ncrs_kub_create(ncr_global *global, ncr_stream **out, ncr_connection *connection, int mode, size_t size);
uint32_t ncrs_bns_create(ncr_global *global, ncr_stream **out, ncr_connection *connection, int mode);

// ---- coder context and value coders --------------------------------------------------------
// The coder's option byte.
constexpr uint8_t NCR_ALIAS_TRACKING = 0x1;  // an address met again in one call is coded once
constexpr uint8_t NCR_OWNS_DECODED = 0x2;    // free mode releases what decoding allocated
struct ncr_coder {
    ncr_global *global = nullptr;
    ncr_stream *stream = nullptr;
    uint32_t flags = 0;  // coder flags against the peer
    const ncr_rep *peer = nullptr;
    uint8_t options = 0;
    // The 4-byte pointer slots of images hold handles: handle n stands for addresses[n - 1].
    // Blocks a decode allocated are marked, for free mode.
    std::vector<void *> addresses;
    std::vector<uint8_t> allocated;
    std::vector<std::pair<const void *, uint32_t>> handle_index;  // sorted by address
    // Distinct sender pointer values of the current call, when the peer's pointers are not 4
    // bytes: a slot receives the value's number in this list.
    std::vector<std::vector<uint8_t>> sender_tokens;
    // Descriptors received ahead of their values; free mode ends them.
    std::vector<std::unique_ptr<ncr_tdesc[]>> received_descriptors;
    // The characters of a peer of the foreign character set, by byte: made when first needed.
    std::vector<uint8_t> foreign_text;
};
// The caller storage plan of records whose descriptor is `preallocated`: for every pointer
// element (in every union arm), the handles its slots hold, record by record; decoding hands
// them out in walk order as the targets of what the sender's pointers reach.
using ncr_storage_plan = std::vector<std::pair<const ncr_tdesc *, std::vector<uint32_t>>>;
uint32_t ncr_pointer_values(ncr_coder *c, const ncr_tdesc *descriptor, const uint8_t *record, uint32_t records,
                            ncr_storage_plan *plan);
// The handle a pointer slot of an image holds for `address` (0 for null; one handle per address).
uint32_t ncr_coder_handle(ncr_coder *c, const void *address);
// The address a handle stands for; null for 0 or a handle the coder never gave.
void *ncr_coder_address(const ncr_coder *c, uint32_t handle);
uint32_t ncr_coder_create(ncr_global *global, ncr_coder **out, ncr_stream *stream, const ncr_rep *peer);
void ncr_coder_destroy(ncr_coder *coder);

uint32_t ncr_code_byte(ncr_coder *c, uint8_t *v);
uint32_t ncr_code_u16(ncr_coder *c, uint16_t *v);
uint32_t ncr_code_i16(ncr_coder *c, int16_t *v);
uint32_t ncr_code_u32(ncr_coder *c, uint32_t *v);
uint32_t ncr_code_i32(ncr_coder *c, int32_t *v);
uint32_t ncr_code_long(ncr_coder *c, int32_t *v);
uint32_t ncr_code_ulong(ncr_coder *c, uint32_t *v);
uint32_t ncr_code_bytes(ncr_coder *c, void *buffer, uint32_t n);
// Counted text into a fixed array of n + 1 characters.
uint32_t ncr_code_text_fixed(ncr_coder *c, char *array, uint32_t n);
// Counted text into allocated storage (new[]): decoding replaces *text. `limit` bounds the
// length a peer may announce before anything is allocated.
uint32_t ncr_code_text(ncr_coder *c, char **text, uint32_t limit);

// A pipe value (a descriptor with `pipe`): a stream of chunks that `pull` produces when it is
// sent and `push` takes when it is received; `end` runs once either way. Bit 0 of `flags`
// marks the last chunk; `pull` sets it and `chunk_size`.
constexpr uint32_t NCR_CODER_PIPE = 0xc0028008;
struct ncr_pipe {
    uint32_t (*pull)(ncr_pipe *pipe, uint8_t **chunk) = nullptr;
    uint32_t (*push)(ncr_pipe *pipe, uint8_t *chunk) = nullptr;
    void (*end)(ncr_pipe *pipe, uint8_t *chunk) = nullptr;
    uint32_t chunk_size = 0;
    uint8_t flags = 0;
    void *user = nullptr;
};

// The descriptor-driven coder: encodes the image of `length` bytes at value, decodes into it.
// A root record's described pointers are followed: each slot holds a handle of the coder,
// and decoding gives every block it allocates a handle of its own. A length of 0 in decoding
// makes `value` a `void **` that receives a new block. For a pipe, `value` is its ncr_pipe.
uint32_t ncr_code_typed(ncr_coder *c, void *value, uint32_t length, const ncr_tdesc *descriptor);
// The three decode strategies (chosen by ncr_code_typed).
uint32_t ncr_decode_native(ncr_coder *c, void *destination, uint32_t length, const ncr_tdesc *descriptor);
uint32_t ncr_decode_inplace(ncr_coder *c, void *destination, uint32_t length, const ncr_tdesc *descriptor);
uint32_t ncr_decode_general(ncr_coder *c, void *destination, uint32_t length, const ncr_tdesc *descriptor);
// Converts one scalar of class `code` from the peer's bytes into the local bytes at `out`.
uint32_t ncr_convert_scalar(const ncr_coder *c, uint32_t code, const uint8_t *peer_bytes, uint8_t *out);

// ---- call routines -------------------------------------------------------------------------
struct ncr_call_descriptor {
    const char *interface_id;
    uint16_t version;
    uint16_t procedure;
    uint8_t call_flags;
    uint8_t flags2;
    uint16_t has_request;
    uint16_t has_reply;
    uint16_t reserved;
    uint32_t context_length;
};
struct ncr_header {
    uint8_t type = 0;
    uint8_t flags = 0;
    uint16_t sender = 0;
    uint16_t receiver = 0;
};
struct ncr_binding;
struct ncr_call;
struct ncr_address {
    std::string transport;            // "RSLV" or "BNS"
    std::string name;                 // RSLV: the server name
    ncr_connection *connection = nullptr;  // BNS
    uint32_t flags = 0;               // 4 call out, 0x100 owned
};
typedef uint32_t (*ncr_coder_fn)(ncr_coder *coder, void *argument);

uint32_t ncr_global_create(int mode, ncr_global **out, uint32_t binding_count, nl_global *network);
void ncr_global_destroy(ncr_global *global);
nl_global *ncr_global_network(ncr_global *global);
uint32_t ncr_bind(ncr_global *global, ncr_binding **out, size_t buffer_size, const ncr_address &address);
void ncr_unbind(ncr_binding *binding);
ncr_connection *ncr_binding_connection(ncr_binding *binding);
uint32_t ncr_start_call(ncr_binding *binding, ncr_call **out, const ncr_call_descriptor *descriptor);
uint32_t ncr_send_request(ncr_call *call, ncr_coder_fn coder, void *argument);
uint32_t ncr_receive_reply(ncr_call *call, ncr_coder_fn coder, void *argument);
uint32_t ncr_receive_call(ncr_binding *binding, ncr_call **out, ncr_call_descriptor *descriptor,
                          std::string *interface_id);
uint32_t ncr_receive_request(ncr_call *call, ncr_coder_fn coder, void *argument);
uint32_t ncr_send_reply(ncr_call *call, ncr_coder_fn coder, void *argument);
uint32_t ncr_end_call(ncr_call *call);
// Sends the message under way on the binding now, for a peer that answers before this side
// reads again.
uint32_t ncr_flush(ncr_binding *binding);
// Runs a coder in free mode over what a decode of the call left.
uint32_t ncr_free_arguments(ncr_call *call, ncr_coder_fn coder, void *argument);
