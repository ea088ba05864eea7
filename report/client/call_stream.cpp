// Call streams: one binding's messages framed into fragments over a connection, the sender's
// representation descriptor once at the start of each direction, and the value coders that
// write native forms and convert the peer's on reading. Padding and unused bytes that go on
// the wire are zero: the send buffer starts zeroed and padding is cleared as it is written.
//
// Entry points: ncr_stream_create / ncr_stream_init / ncr_stream_destroy, ncr_stream_next_message,
// ncr_stream_end_message, ncr_stream_push, ncr_stream_read / write / skip / peek, the ncr_code_*
// value coders, ncrs_kub_create and ncrs_bns_create.
#include "ncr.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "nsd.h"

namespace {

// The top bit marks a message's last fragment and the low 31 bits count the bytes after the word,
// so 0x80000010 is a final fragment of 16 bytes.
constexpr uint32_t kFinal = 0x80000000u;

// A failed transfer is -1 when the connection's error says the transfer broke, else 0.
long failed(const ncr_connection *c)
{
    return c->last_error == NSD_TRANSFER_FAILED ? -1 : 0;
}

} // namespace

// The KUB row: the stream's own block, moved by the plain send and receive entries.
long ncrs_kub_send(ncr_connection *c, const uint8_t *buffer, size_t length)
{
    const long n = nsdsend(c, buffer, length);
    // A failure that comes back as 0 differs from the length asked for, so send_all reports it as
    // NCR_STREAM_SHORT_SEND, while -1 becomes NCR_STREAM_LOST.
    return n >= 0 ? n : failed(c);
}

long ncrs_kub_receive(ncr_connection *c, uint8_t *buffer, size_t capacity)
{
    const long n = nsdrecv(c, buffer, capacity);
    // refill tells these apart: 0 ends as NCR_STREAM_CLOSED and -1 as NCR_STREAM_LOST.
    return n >= 0 ? n : failed(c);
}

long ncrs_kub_send_now(ncr_connection *c, const uint8_t *buffer, size_t length)
{
    // A failed send-now is 0 whatever the connection's error.
    c->flag = 1;
    // The length goes in by pointer, and the count found there after the call is what
    // ncr_stream_push compares with the bytes it wanted sent.
    size_t sent = length;
    if (nsdo(c, NSD_SEND_NOW, const_cast<uint8_t *>(buffer), &sent, &c->flag, 2, 3) != 0)
        return 0;
    return static_cast<long>(sent);
}

long ncrs_zero_position(ncr_connection *)
{
    return 0;
}

void ncrs_kub_release(ncr_stream *s, uint8_t *receive, uint8_t *, ncr_connection *)
{
    // Both buffers are halves of the one block that ncrs_kub_create allocated, with the receive
    // half first, so this single free covers the send half too.
    std::free(receive);
    s->receive = nullptr;
    s->send = nullptr;
}

// The BNS row: the stream works in the connection's own buffers and hands them over.
long ncrs_bns_send(ncr_connection *c, const uint8_t *, size_t length)
{
    // The bytes already lie in this buffer, because ncrs_bns_create gave its address to the stream
    // as s->send. Only the length has to be set.
    nsd_buffer &out = c->buffers->send;
    out.length = length;
    c->flag = 1;
    if (nsdo(c, NSD_SEND_BUFFER, &out, nullptr, &c->flag, 0, 3) < 0)
        return failed(c);
    return static_cast<long>(length);
}

long ncrs_bns_receive(ncr_connection *c, uint8_t *buffer, size_t)
{
    // The stream refills behind the bytes it keeps: those count as in use.
    nsd_buffer &in = c->buffers->receive;
    // The distance from the start of the connection's buffer is the number of unread bytes the
    // stream keeps. With 100 kept and a length of 350 after the call, 250 new bytes are reported.
    const size_t kept = static_cast<size_t>(buffer - in.address);
    in.length = kept;
    uint8_t flag = 0;
    if (nsdo(c, NSD_RECEIVE_BUFFER, &in, nullptr, &flag, 0, 3) < 0)
        return failed(c);
    return static_cast<long>(in.length - kept);
}

// Nothing is freed here, since both buffers belong to the connection and outlive the stream.
void ncrs_bns_release(ncr_stream *, uint8_t *, uint8_t *, ncr_connection *) {}

namespace {

const ncr_transport_ops kKubOps = {ncrs_kub_send, ncrs_kub_receive, ncrs_kub_send_now, ncrs_zero_position,
                                   ncrs_kub_release};
// The send entry also serves as send-now in this row, so a push can see -1 as well as 0 on
// failure; ncr_stream_push treats both alike.
const ncr_transport_ops kBnsOps = {ncrs_bns_send, ncrs_bns_receive, ncrs_bns_send, ncrs_zero_position,
                                   ncrs_bns_release};

// Stores the low byte first whatever the host's order: 0x80000010 becomes 10 00 00 80.
void put32(uint8_t *at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<uint8_t>(v >> (8 * k));
}

// The align field holds the alignment less one. With align 3 and c 10 the remainder is 2 and the
// padding 2; a count already on the boundary gets none. The modulo branch serves alignments that
// are not powers of two, where a mask would give a wrong remainder.
uint32_t pad_of(const ncr_stream *s, size_t c)
{
    if (s->align == 0)
        return 0;
    const uint32_t r = (s->align & (s->align + 1)) == 0 ? static_cast<uint32_t>(c) & s->align
                                                         : static_cast<uint32_t>(c % (s->align + 1));
    return r ? s->align + 1 - r : 0;
}

// Sends everything up to s->write, so the fragment word must be filled in before the call.
// Afterwards the sent part is zeroed again and the first four bytes are reserved for the next
// fragment's word. On failure the buffer and positions stay as they were.
uint32_t send_all(ncr_stream *s)
{
    const long n = s->ops->send(s->connection, s->send, s->write);
    if (n < 0)
        return NCR_STREAM_LOST;
    if (static_cast<size_t>(n) != s->write)
        return NCR_STREAM_SHORT_SEND;
    std::memset(s->send, 0, s->write);
    s->header_slot = 0;
    s->write = 4;
    return 0;
}

// Raw bytes of the connection, below the fragment framing.
uint32_t refill(ncr_stream *s, size_t need)
{
    // Loops because one receive may bring fewer bytes than needed. The need must not exceed
    // receive_size, or the buffer would fill without meeting it.
    while (s->filled - s->read < need) {
        // Unread bytes move to the front to give the receive the most room. With read and filled
        // both at 8192 in an 8192-byte buffer, there would otherwise be no space left; here both
        // drop to 0.
        if (s->read > 0) {
            std::memmove(s->receive, s->receive + s->read, s->filled - s->read);
            s->filled -= s->read;
            s->read = 0;
        }
        const long n = s->ops->receive(s->connection, s->receive + s->filled, s->receive_size - s->filled);
        if (n == 0)
            return NCR_STREAM_CLOSED;
        if (n < 0)
            return NCR_STREAM_LOST;
        s->filled += static_cast<size_t>(n);
    }
    return 0;
}

// Used for the descriptor and the fragment words, which no fragment counts, so fragment_left is
// left alone. Message contents must go through ncr_stream_read_slow instead.
uint32_t read_raw(ncr_stream *s, void *into, size_t n)
{
    uint8_t *out = static_cast<uint8_t *>(into);
    while (n) {
        if (s->read == s->filled)
            if (uint32_t e = refill(s, 1))
                return e;
        size_t take = s->filled - s->read;
        if (take > n)
            take = n;
        if (out) {
            std::memcpy(out, s->receive + s->read, take);
            out += take;
        }
        s->read += take;
        n -= take;
    }
    return 0;
}

uint32_t read_fragment_header(ncr_stream *s)
{
    uint8_t b[16];
    // Fragment words travel as the sender's int, so a peer with another int layout sends its own
    // size. The check below keeps that size within the local array and large enough for four value
    // bytes.
    const uint32_t size = s->peer_status == 2 ? s->peer.int_size : 4;
    if (size > sizeof b || size < 4)
        return NCR_STREAM_PAST_END;
    if (uint32_t e = read_raw(s, b, size)) {
        // Marking the message as ended makes later reads return NCR_STREAM_PAST_END rather than
        // try to parse another header from a broken stream.
        s->last_final = true;
        s->fragment_left = 0;
        return e == NCR_STREAM_CLOSED ? e : NCR_STREAM_LOST;
    }
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
        // int_pos[k] is the offset of the byte with weight 8 * k bits. For positions 3, 2, 1, 0
        // the bytes 80 00 00 10 give 0x80000010.
        const int32_t pos = s->peer_status == 2 ? s->peer.int_pos[k] : k;
        word |= static_cast<uint32_t>(b[pos]) << (8 * k);
    }
    s->last_final = word & kFinal;
    s->fragment_left = word & ~kFinal;
    return 0;
}

// Makes at least one byte of the current message readable.
uint32_t message_bytes(ncr_stream *s)
{
    // A loop rather than a single test, since a fragment that is not final may be empty and is
    // then passed over. An empty final one ends the message.
    while (s->fragment_left == 0) {
        if (s->last_final)
            return NCR_STREAM_PAST_END;
        if (uint32_t e = read_fragment_header(s))
            return e;
    }
    if (s->read == s->filled)
        return refill(s, 1);
    return 0;
}

} // namespace

uint32_t ncr_stream_init(ncr_global *global, ncr_stream **out, ncr_connection *connection, int mode,
                         const ncr_transport_ops *ops, uint8_t *receive, size_t receive_size, uint8_t *send,
                         size_t send_size)
{
    *out = nullptr;
    // The buffers stay the caller's until this function succeeds: on failure no stream exists to
    // release them, and ncrs_kub_create frees its block itself.
    ncr_stream *s = new (std::nothrow) ncr_stream;
    if (!s)
        return NCR_STREAM_NO_MEMORY;
    s->mode = mode;
    s->global = global;
    s->connection = connection;
    s->ops = ops;
    s->receive = receive;
    s->receive_size = receive_size;
    s->send = send;
    s->send_size = send_size;
    const ncr_rep &local = *ncr_rep_local(global);
    // The stricter of the two alignments serves both the descriptor's padding and the padding
    // between messages.
    s->align = local.int_align > local.record_align ? local.int_align : local.record_align;
    const uint8_t *descriptor;
    uint32_t length;
    ncr_rep_build(global, &descriptor, 0x1ff, &length);
    std::memset(send, 0, send_size);
    std::memcpy(send, descriptor, length);
    // The padding is counted in the descriptor's own first byte, so the peer reads it as part of
    // the descriptor. With length 33 and align 3, padded is 36, the first fragment word sits at 36
    // and message bytes start at 40. Nothing is sent yet: the descriptor leaves with the first
    // fragment.
    const uint32_t padded = length + pad_of(s, length);
    send[0] = static_cast<uint8_t>(padded);
    s->header_slot = padded;
    s->write = padded + 4;
    *out = s;
    return 0;
}

uint32_t ncrs_bns_create(ncr_global *global, ncr_stream **out, ncr_connection *c, int mode)
{
    *out = nullptr;
    // This row has no memory of its own, so a connection without buffers cannot use it.
    if (!c->buffers)
        return NCR_STREAM_TRANSPORT;
    const nsd_buffers &b = *c->buffers;
    return ncr_stream_init(global, out, c, mode, &kBnsOps, b.receive.address, b.receive.capacity, b.send.address,
                           b.send.capacity);
}

uint32_t ncrs_kub_create(ncr_global *global, ncr_stream **out, ncr_connection *c, int mode, size_t size)
{
    *out = nullptr;
    const size_t b = size < 8192 ? 8192 : size;
    // One zeroed block holds both buffers, receive first, which ncrs_kub_release relies on.
    uint8_t *block = static_cast<uint8_t *>(std::calloc(2, b));
    if (!block)
        return NCR_STREAM_NO_MEMORY;
    if (uint32_t e = ncr_stream_init(global, out, c, mode, &kKubOps, block, b, block + b, b)) {
        std::free(block);
        return e;
    }
    return 0;
}

uint32_t ncr_stream_create(ncr_global *global, ncr_stream **out, const char *transport, ncr_connection *connection,
                           int mode, size_t buffer_size)
{
    if (uint32_t e = ncr_net_marker_init(global))
        return e;
    // The BNS row takes its sizes from the connection, so buffer_size matters only to KUB.
    if (std::strcmp(transport, "BNS") == 0)
        return ncrs_bns_create(global, out, connection, mode);
    if (std::strcmp(transport, "KUB") == 0)
        return ncrs_kub_create(global, out, connection, mode, buffer_size);
    return NCR_STREAM_TRANSPORT;
}

void ncr_stream_destroy(ncr_stream *s)
{
    if (!s)
        return;
    // The release entry must run before the delete, because the KUB one still writes to the
    // stream. The connection itself is not closed here.
    s->ops->release(s, s->receive, s->send, s->connection);
    delete s;
}

uint32_t ncr_stream_write_slow(ncr_stream *s, const void *from, size_t n)
{
    const uint8_t *in = static_cast<const uint8_t *>(from);
    while (n) {
        // The buffer is sent only when it is full and more bytes wait. Writing 10000 bytes from
        // position 4 of an 8192-byte buffer puts 8188 in the first fragment and leaves 1812 for
        // the next; an exact fit stays for ncr_stream_end_message.
        size_t room = s->send_size - s->write;
        if (room == 0) {
            // A full buffer leaves as a fragment that is not the last of its message.
            put32(s->send + s->header_slot, static_cast<uint32_t>(s->write - s->header_slot - 4));
            // Tells ncr_stream_end_message that part of this message is already out, so its end is
            // sent at once instead of being held for batching.
            s->overflowed = true;
            if (uint32_t e = send_all(s))
                return e;
            room = s->send_size - s->write;
        }
        const size_t take = room < n ? room : n;
        std::memcpy(s->send + s->write, in, take);
        s->write += take;
        in += take;
        n -= take;
    }
    return 0;
}

uint32_t ncr_stream_end_message(ncr_stream *s, int send_now)
{
    const size_t c = s->write - s->header_slot;
    const uint32_t p = pad_of(s, c);
    // Small messages are gathered in the buffer until one of these conditions holds. The last one
    // guarantees that, when the message is held back, its padding and the next fragment word still
    // fit.
    if (send_now || s->overflowed || s->write + p + 4 >= s->send_size) {
        // No padding is needed on this path, as the next message starts at the front of an emptied
        // buffer.
        put32(s->send + s->header_slot, static_cast<uint32_t>(c - 4) | kFinal);
        s->overflowed = false;
        return send_all(s);
    }
    // Here the padding counts as part of the fragment, so the peer drops it with the rest of the
    // message. With align 3 and 5 bytes of content, c is 9, p is 3 and the word says 8, which puts
    // the next word on a boundary.
    put32(s->send + s->header_slot, static_cast<uint32_t>(c + p - 4) | kFinal);
    std::memset(s->send + s->write, 0, p);
    s->write += p;
    s->header_slot = s->write;
    s->write += 4;
    return 0;
}

uint32_t ncr_stream_push(ncr_stream *s)
{
    // A message already begun goes out as a fragment that is not final, so its remaining bytes can
    // follow in another. Finished messages held earlier in the buffer leave with it.
    if (s->write > s->header_slot + 4)
        put32(s->send + s->header_slot, static_cast<uint32_t>(s->write - s->header_slot - 4));
    else
        s->write = s->header_slot;
    if (s->write == 0)
        return 0;
    const long n = s->ops->send_now(s->connection, s->send, s->write);
    if (n <= 0 || static_cast<size_t>(n) != s->write)
        return NCR_STREAM_SHORT_PUSH;
    std::memset(s->send, 0, s->write);
    s->header_slot = 0;
    s->write = 4;
    return 0;
}

uint32_t ncr_stream_next_message(ncr_stream *s)
{
    // The descriptor comes once, ahead of any fragment, and must be read before the first fragment
    // word, whose layout depends on it.
    if (s->peer_status == 0) {
        uint8_t length;
        if (uint32_t e = read_raw(s, &length, 1))
            return e;
        uint8_t bytes[256];
        bytes[0] = length;
        // The length byte counts itself, so length - 1 bytes follow, and its largest value, 255,
        // fits the array.
        if (length < 4)
            return NCR_CODER_REPRESENTATION;
        if (uint32_t e = read_raw(s, bytes + 1, length - 1u))
            return e;
        if (uint32_t e = ncr_rep_parse(s->global, bytes, length, &s->peer, nullptr, nullptr))
            return e;
        const ncr_rep &local = *ncr_rep_local(s->global);
        // This status governs only how fragment words are read, so matching int size and byte
        // positions are enough for 1 even when other parts of the representations differ.
        const bool same = ncr_rep_flags(local, &s->peer) == 0 ||
                          (s->peer.int_size == local.int_size &&
                           std::memcmp(s->peer.int_pos, local.int_pos, sizeof local.int_pos) == 0);
        s->peer_status = same ? 1 : 2;
    }
    // The rest of the current message.
    for (;;) {
        // Unread content has to be consumed, not just forgotten, or its bytes would be taken for
        // the next fragment word.
        while (s->fragment_left) {
            if (s->read == s->filled)
                if (uint32_t e = refill(s, 1))
                    return e;
            size_t take = s->filled - s->read;
            if (take > s->fragment_left)
                take = s->fragment_left;
            s->read += take;
            s->fragment_left -= static_cast<uint32_t>(take);
        }
        if (s->last_final)
            break;
        if (uint32_t e = read_fragment_header(s))
            return e;
    }
    // The next message's first word is not read here; message_bytes fetches it at the first read,
    // so this call does not wait for that message to arrive.
    s->last_final = false;
    return 0;
}

uint32_t ncr_stream_read_slow(ncr_stream *s, void *into, size_t n)
{
    uint8_t *out = static_cast<uint8_t *>(into);
    while (n) {
        if (uint32_t e = message_bytes(s))
            return e;
        // Each step is bounded by what is buffered, what the fragment holds and what is wanted.
        // For 10 bytes with 4 buffered and 6 left in the fragment, it copies 4, refills, copies 2
        // if they have come, then reads the next header for the rest.
        size_t take = s->filled - s->read;
        if (take > s->fragment_left)
            take = s->fragment_left;
        if (take > n)
            take = n;
        // A null destination drops the bytes, which is how ncr_stream_skip works.
        if (out) {
            std::memcpy(out, s->receive + s->read, take);
            out += take;
        }
        s->read += take;
        s->fragment_left -= static_cast<uint32_t>(take);
        n -= take;
    }
    return 0;
}

uint32_t ncr_stream_skip(ncr_stream *s, size_t n)
{
    return ncr_stream_read(s, nullptr, n);
}

// A false answer is certain, but a true one only means the size is not ruled out: before the final
// fragment it is true for any n. The read that follows must still be checked.
bool ncr_stream_may_hold(const ncr_stream *s, size_t n)
{
    // Only the last fragment of a message tells how much of it is left.
    return !s->last_final || n <= s->fragment_left;
}

// Leaves read and fragment_left on the byte, so the next read returns it again. It may have to
// receive from the connection first.
uint32_t ncr_stream_peek(ncr_stream *s, uint8_t *byte)
{
    if (uint32_t e = message_bytes(s))
        return e;
    *byte = s->receive[s->read];
    return 0;
}

// ---- value coders --------------------------------------------------------------------------

namespace {

uint32_t check_mode(const ncr_coder *c)
{
    const int m = c->stream->mode;
    return m == NCR_DECODE || m == NCR_ENCODE || m == NCR_FREE ? 0 : NCR_CODER_MODE;
}

// Writes a local little-endian value, or reads the peer's and converts it.
uint32_t code_integer(ncr_coder *c, uint8_t *local_bytes, uint32_t size, uint32_t code, uint32_t convert_flags)
{
    if (uint32_t e = check_mode(c))
        return e;
    ncr_stream *s = c->stream;
    if (s->mode == NCR_FREE)
        return 0;
    if (s->mode == NCR_ENCODE)
        return ncr_stream_write(s, local_bytes, size);
    // Without one of these flags the peer's bytes are already in the local form and can be read
    // straight into place.
    if (!(c->flags & convert_flags))
        return ncr_stream_read(s, local_bytes, size);
    const ncr_rep &peer = *c->peer;
    // Dropping the sign bit lets signed and unsigned codes share one size lookup. A base that is
    // neither short nor int is sized as long.
    const uint32_t base = code & NCR_BASE_MASK & ~static_cast<uint32_t>(NCR_M_SIGNED);
    const uint32_t peer_size = base == NCR_T_SHORT ? peer.short_size : base == NCR_T_INT ? peer.int_size : peer.long_size;
    uint8_t bytes[16];
    if (peer_size > sizeof bytes || peer_size == 0)
        return NCR_STREAM_PAST_END;
    // The peer's size is what must be consumed, even where it differs from the local size, or the
    // following values would be read from the wrong place.
    if (uint32_t e = ncr_stream_read(s, bytes, peer_size))
        return e;
    return ncr_convert_scalar(c, code, bytes, local_bytes);
}

template <typename T>
uint32_t code_value(ncr_coder *c, T *v, uint32_t code, uint32_t flags)
{
    ncr_stream *s = c->stream;
    if (s->mode == NCR_ENCODE) {
        uint8_t out[sizeof(T)];
        // Shifting the value instead of copying its memory gives little-endian bytes on any host:
        // 0x1234 goes out as 34 12, and a 16-bit -2 as FE FF.
        for (size_t k = 0; k < sizeof(T); ++k)
            out[k] = static_cast<uint8_t>(static_cast<uint64_t>(*v) >> (8 * k));
        return ncr_stream_write(s, out, sizeof(T));
    }
    if (s->mode == NCR_DECODE && !(c->flags & flags)) {
        uint8_t in[sizeof(T)];
        if (uint32_t e = ncr_stream_read(s, in, sizeof(T)))
            return e;
        uint64_t value = 0;
        for (size_t k = 0; k < sizeof(T); ++k)
            value |= static_cast<uint64_t>(in[k]) << (8 * k);
        *v = static_cast<T>(value);
        return 0;
    }
    // Reached for a decode that needs conversion, for NCR_FREE and for an invalid mode, which
    // code_integer then refuses. T can be at most four bytes wide, the size of this array.
    uint8_t bytes[4] = {};
    for (size_t k = 0; k < sizeof(T); ++k)
        bytes[k] = static_cast<uint8_t>(static_cast<uint64_t>(*v) >> (8 * k));
    if (uint32_t e = code_integer(c, bytes, sizeof(T), code, flags))
        return e;
    // Only a decode stores back; in NCR_FREE the caller's value is untouched.
    if (c->stream->mode == NCR_DECODE) {
        uint64_t value = 0;
        for (size_t k = 0; k < sizeof(T); ++k)
            value |= static_cast<uint64_t>(bytes[k]) << (8 * k);
        *v = static_cast<T>(value);
    }
    return 0;
}

} // namespace

uint32_t ncr_code_byte(ncr_coder *c, uint8_t *v)
{
    if (uint32_t e = check_mode(c))
        return e;
    if (c->stream->mode == NCR_FREE)
        return 0;
    return c->stream->mode == NCR_ENCODE ? ncr_stream_write(c->stream, v, 1) : ncr_stream_read(c->stream, v, 1);
}

// Only a peer that differs in size or byte positions is converted; a difference in the
// complement alone is read as it comes.
uint32_t ncr_code_u16(ncr_coder *c, uint16_t *v) { return code_value(c, v, NCR_T_SHORT, 0x100010); }
uint32_t ncr_code_i16(ncr_coder *c, int16_t *v) { return code_value(c, v, NCR_T_SHORT | NCR_M_SIGNED, 0x100010); }
uint32_t ncr_code_u32(ncr_coder *c, uint32_t *v) { return code_value(c, v, NCR_T_INT, 0x200020); }
uint32_t ncr_code_i32(ncr_coder *c, int32_t *v) { return code_value(c, v, NCR_T_INT | NCR_M_SIGNED, 0x200020); }
// A long is held and written as four bytes here. When conversion is flagged, code_integer reads
// peer.long_size bytes instead, for instance eight.
uint32_t ncr_code_long(ncr_coder *c, int32_t *v) { return code_value(c, v, NCR_T_LONG | NCR_M_SIGNED, 0x400040); }
uint32_t ncr_code_ulong(ncr_coder *c, uint32_t *v) { return code_value(c, v, NCR_T_LONG, 0x400040); }

uint32_t ncr_code_bytes(ncr_coder *c, void *buffer, uint32_t n)
{
    if (uint32_t e = check_mode(c))
        return e;
    // A zero count returns before the stream is touched, so it succeeds even at the end of a
    // message.
    if (c->stream->mode == NCR_FREE || n == 0)
        return 0;
    return c->stream->mode == NCR_ENCODE ? ncr_stream_write(c->stream, buffer, n)
                                         : ncr_stream_read(c->stream, buffer, n);
}

// The array must have room for n + 1 bytes, as a text of the full n characters is followed by its
// terminator.
uint32_t ncr_code_text_fixed(ncr_coder *c, char *array, uint32_t n)
{
    if (uint32_t e = check_mode(c))
        return e;
    ncr_stream *s = c->stream;
    if (s->mode == NCR_FREE)
        return 0;
    // Looking one byte past n exposes a text that is too long: with n 36, an array without a
    // terminator in 37 bytes gives 37, which the check below refuses.
    uint32_t length = s->mode == NCR_ENCODE ? static_cast<uint32_t>(strnlen(array, n + 1)) : 0;
    if (uint32_t e = ncr_code_u32(c, &length))
        return e;
    if (length > n) {
        if (s->mode == NCR_DECODE)
            array[0] = '\0';
        return NCR_CODER_TOO_LONG;
    }
    if (s->mode == NCR_ENCODE)
        return ncr_stream_write(s, array, length);
    if (uint32_t e = ncr_stream_read(s, array, length)) {
        // A read that breaks off may have copied some characters already; the array is emptied so
        // that no partial, unterminated text remains.
        array[0] = '\0';
        return e;
    }
    array[length] = '\0';
    return 0;
}

uint32_t ncr_code_text(ncr_coder *c, char **text, uint32_t limit)
{
    if (uint32_t e = check_mode(c))
        return e;
    ncr_stream *s = c->stream;
    if (s->mode == NCR_FREE)
        return 0;
    // A null text is written as length 0 and comes back as an allocated empty string, so the
    // difference between null and empty is lost.
    uint32_t length = s->mode == NCR_ENCODE && *text ? static_cast<uint32_t>(std::strlen(*text)) : 0;
    if (uint32_t e = ncr_code_u32(c, &length))
        return e;
    if (s->mode == NCR_ENCODE)
        return ncr_stream_write(s, *text, length);
    // On decoding, *text must be null or come from new[]. The old text goes before the checks
    // below, so a failure in any of them leaves null and not a stale value.
    delete[] *text;
    *text = nullptr;
    if (length > limit)
        return NCR_CODER_TOO_LONG;
    // Checked before allocating, so a length larger than the final fragment can hold costs no
    // memory.
    if (!ncr_stream_may_hold(s, length))
        return NCR_STREAM_PAST_END;
    char *t = new (std::nothrow) char[length + 1];
    if (!t)
        return NCR_CODER_NO_MEMORY;
    if (uint32_t e = ncr_stream_read(s, t, length)) {
        delete[] t;
        return e;
    }
    t[length] = '\0';
    *text = t;
    return 0;
}
