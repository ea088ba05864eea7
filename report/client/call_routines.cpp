// Call routines: a global with a table of bindings, each a connection with its call stream and
// coder context; calls on a binding go through request-due, reply-due and done, and every
// message starts with a header (type 1 field by field, the others as the 12-byte header image
// through the descriptor-driven coder). The first call of a binding agrees a version.
//
// Entry points: ncr_global_create / ncr_global_destroy, ncr_bind / ncr_unbind, ncr_start_call,
// ncr_send_request, ncr_receive_reply, ncr_receive_call, ncr_receive_request, ncr_send_reply,
// ncr_end_call, ncr_flush, ncr_free_arguments. A bind to a server name connects by the routed call.
#include "naming.h"
#include "ncr.h"
#include "nri.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "netlayer.h"
#include "tcp.h"

// One side's view of a call, held in its binding's fixed array, so a pointer to it lives as long
// as the binding. After ncr_end_call the same slot, and so the same pointer, may serve another
// call.
struct ncr_call {
    ncr_binding *binding = nullptr;
    uint32_t last = 0;
    bool calling = false;
    bool in_use = false;
    // Each entry point checks this before it touches the stream, so calling out of order gives
    // NCR_CALL_STATE and writes or reads nothing.
    int state = 0;  // 0 idle, 1 request due, 2 reply due, 3 done, 4 failed
    uint16_t own = 0;
    // 1024 means the peer's slot is not known yet. It cannot be mistaken for a real slot of this
    // side, whose numbers run from 0 to 15.
    uint16_t peer = 1024;
    ncr_call_descriptor descriptor{};
    std::string interface_id;
};

// One connection's stream and coder, shared by up to 16 calls. The coder keeps a pointer to the
// stream, and the calls point back here, so a binding must not be moved once it is in use.
struct ncr_binding {
    ncr_global *global = nullptr;
    size_t index = 0;
    uint32_t flags = 0;  // 1 header waiting, 2 calling side, 4 agreed, 8 failed
    ncr_call calls[16];
    ncr_stream *stream = nullptr;
    ncr_coder *coder = nullptr;
    size_t buffer_size = 0;
    ncr_address address;
    std::unique_ptr<ncr_connection> owned;
    // A header already read from the stream but not yet accepted; flag 1 says it is to be taken
    // before anything new is read. The descriptor and id below also carry an accepted call from
    // receive_message to ncr_receive_call, without flag 1.
    ncr_header waiting;
    ncr_call_descriptor waiting_descriptor{};
    std::string waiting_id;
    uint32_t version = 0;
};

// The table keeps the size it is given at creation. A null entry is a free place, and a binding's
// index stays the same until it is unbound. The network is only borrowed: destroying the global
// does not free it.
struct ncr_global {
    int mode = 0;
    nl_global *network = nullptr;
    std::vector<ncr_binding *> bindings;
};

namespace {

constexpr uint16_t kVersion = 900;
constexpr uint16_t kLowest = 700;

struct version_record {
    uint16_t version, lowest, option1, option2;
};

// ---- headers -------------------------------------------------------------------------------

uint32_t begin_send(ncr_binding *b)
{
    ncr_stream *s = b->stream;
    // A message still open is closed before the next header is written. This is how a call header
    // is ended when its request follows. The 0 contrasts with the 1 passed where the code turns to
    // reading or flushes.
    if (s->mode == NCR_ENCODE)
        return ncr_stream_end_message(s, 0);
    s->mode = NCR_ENCODE;
    return 0;
}

// One routine serves both directions, since the coder follows the stream's mode: it writes these
// fields when encoding and fills them when decoding. The first error stops the rest, so the order
// here is the order on the wire.
uint32_t code_type1(ncr_coder *c, ncr_header *h, version_record *v)
{
    uint32_t e = ncr_code_byte(c, &h->type);
    if (!e) e = ncr_code_byte(c, &h->flags);
    if (!e) e = ncr_code_u16(c, &h->sender);
    if (!e) e = ncr_code_u16(c, &h->receiver);
    if (!e) e = ncr_code_u16(c, &v->version);
    if (!e) e = ncr_code_u16(c, &v->lowest);
    if (!e) e = ncr_code_u16(c, &v->option1);
    if (!e) e = ncr_code_u16(c, &v->option2);
    return e;
}

// Starts a new message and writes its header, leaving the message open for the body. Type 1 needs
// `v`, type 2 needs `descriptor` and `id`; the other types use none of them, so callers pass null.
uint32_t send_header(ncr_binding *b, ncr_header h, const ncr_call_descriptor *descriptor, const std::string *id,
                     version_record *v)
{
    if (uint32_t e = begin_send(b))
        return e;
    ncr_coder *c = b->coder;
    if (h.type == 1)
        return code_type1(c, &h, v);
    // The header image of the 32-bit layout; its fillers and body slot go out as zeros.
    uint8_t image[12] = {h.type, h.flags, static_cast<uint8_t>(h.sender), static_cast<uint8_t>(h.sender >> 8),
                         static_cast<uint8_t>(h.receiver), static_cast<uint8_t>(h.receiver >> 8)};
    if (uint32_t e = ncr_code_typed(c, image, sizeof image, ncr_header_descriptor))
        return e;
    if (h.type != 2)
        return 0;
    // The coder takes pointers it could write through, so the fields go out from a local copy and
    // the caller's descriptor stays untouched.
    ncr_call_descriptor d = *descriptor;
    // Both flag bytes travel as one 16-bit value, call_flags in the low half: call_flags 0x10 with
    // flags2 0x01 gives 0x0110. The receiver splits it the same way.
    uint16_t flags = static_cast<uint16_t>(d.call_flags | d.flags2 << 8);
    uint32_t e = ncr_code_u16(c, &flags);
    if (!e && (d.call_flags & 0x10)) {
        char *text = const_cast<char *>(id->c_str());
        e = ncr_code_text(c, &text, 0);
    }
    if (!e) e = ncr_code_u16(c, &d.version);
    if (!e) e = ncr_code_u16(c, &d.procedure);
    if (!e) e = ncr_code_u16(c, &d.has_request);
    if (!e) e = ncr_code_u16(c, &d.has_reply);
    // The length is sent as 0, which is the one value receive_header accepts.
    uint32_t context_length = 0;
    if (!e) e = ncr_code_u32(c, &context_length);
    return e;
}

// Turns the stream round to reading, takes the next message and reads its header, leaving the body
// for the caller's coder. `d` and `id` are filled just for type 2, and `v` just for type 1.
uint32_t receive_header(ncr_binding *b, ncr_header *h, ncr_call_descriptor *d, std::string *id, version_record *v)
{
    ncr_stream *s = b->stream;
    // A message under way leaves first; a writer that has sent everything has none.
    if (s->mode == NCR_ENCODE && s->write > s->header_slot + 4)
        if (uint32_t e = ncr_stream_end_message(s, 1))
            return e;
    s->mode = NCR_DECODE;
    if (uint32_t e = ncr_stream_next_message(s))
        return e;
    // The coder is created with no peer representation, so it is pointed at the stream's own
    // record once a message is in. While it already points there the step is skipped.
    if (b->coder->peer != &s->peer)
        ncr_rep_set_peer(b->coder, &s->peer);
    ncr_coder *c = b->coder;
    // The type byte is looked at without being consumed, because type 1 has another layout than
    // the rest and either reader starts again from that byte.
    uint8_t first;
    if (uint32_t e = ncr_stream_peek(s, &first))
        return e;
    if (first == 1)
        return code_type1(c, h, v);
    uint8_t image[12] = {};
    if (uint32_t e = ncr_code_typed(c, image, sizeof image, ncr_header_descriptor))
        return e;
    h->type = image[0];
    h->flags = image[1];
    // The image holds the low byte first: bytes 0x2c and 0x01 make 0x012c, which is 300.
    h->sender = static_cast<uint16_t>(image[2] | image[3] << 8);
    h->receiver = static_cast<uint16_t>(image[4] | image[5] << 8);
    // A type 3 message has one more value after the image. It is read to step past it and then
    // dropped; callers see just NCR_CALL_REJECTED.
    if (h->type == 3) {
        uint32_t code;
        return ncr_code_ulong(c, &code);
    }
    if (h->type != 2)
        return 0;
    uint16_t flags = 0;
    *d = ncr_call_descriptor{};
    uint32_t e = ncr_code_u16(c, &flags);
    d->call_flags = static_cast<uint8_t>(flags);
    d->flags2 = static_cast<uint8_t>(flags >> 8);
    id->clear();
    if (!e && (d->call_flags & 0x10)) {
        // A null pointer leaves the allocation to the coder, with 255 as the limit. The text
        // belongs to this function afterwards, so it is copied out and freed even when the coder
        // reports an error.
        char *text = nullptr;
        e = ncr_code_text(c, &text, 255);
        if (text)
            *id = text;
        delete[] text;
    }
    if (!e) e = ncr_code_u16(c, &d->version);
    if (!e) e = ncr_code_u16(c, &d->procedure);
    if (!e) e = ncr_code_u16(c, &d->has_request);
    if (!e) e = ncr_code_u16(c, &d->has_reply);
    if (!e) e = ncr_code_u32(c, &d->context_length);
    // Call contexts carry no bytes in this system; a peer announcing some is refused.
    if (!e && d->context_length)
        e = NCR_CALL_UNEXPECTED;
    return e;
}

// ---- negotiation ---------------------------------------------------------------------------

uint32_t negotiate(ncr_binding *b, int form)
{
    // A failed agreement is remembered, so later calls on the binding fail at once without any
    // traffic.
    if (b->flags & 8)
        return NCR_CALL_VERSION;
    version_record local{kVersion, kLowest, 0, 0}, result{};
    for (;;) {
        ncr_header h{};
        ncr_call_descriptor d;
        std::string id;
        if (form == 0) {
            h.type = 1;
            if (uint32_t e = send_header(b, h, nullptr, nullptr, &local))
                return e;
            if (uint32_t e = ncr_stream_end_message(b->stream, 1))
                return e;
            version_record answer{};
            if (uint32_t e = receive_header(b, &h, &d, &id, &answer))
                return e;
            if (h.type != 1)
                return NCR_CALL_UNEXPECTED;
            result = answer;
            b->flags |= 2;
        } else {
            version_record peer{};
            if (uint32_t e = receive_header(b, &h, &d, &id, &peer))
                return e;
            if (h.type != 1)
                return NCR_CALL_UNEXPECTED;
            uint16_t agreed;
            // The lower of the two versions wins if the side with the higher one still accepts it.
            // With 900 and 700 here, a peer at 800 gives 800, a peer at 650 gives 0, and a peer at
            // 1000 whose lowest is 950 gives 0.
            if (local.version >= peer.version)
                agreed = peer.version >= local.lowest ? peer.version : 0;
            else
                agreed = peer.lowest <= local.version ? local.version : 0;
            // An option in the first set needs both sides, one in the second needs either. As both
            // local sets are 0, the first comes out 0 and the second is the peer's.
            result = {agreed, local.lowest, static_cast<uint16_t>(local.option1 & peer.option1),
                      static_cast<uint16_t>(local.option2 | peer.option2)};
            ncr_header answer{};
            answer.type = 1;
            if (uint32_t e = send_header(b, answer, nullptr, nullptr, &result))
                return e;
            if (uint32_t e = ncr_stream_end_message(b->stream, 1))
                return e;
        }
        // This answer asks for another round, with this side offering. It can come just from a
        // peer's answer, as the version worked out in form 1 is at most 900.
        if (result.version == 0xffff) {
            form = 0;
            continue;
        }
        break;
    }
    // In form 1 the 0 has already been sent, so both sides learn that no version suits them.
    if (result.version == 0) {
        b->flags |= 8;
        return NCR_CALL_VERSION;
    }
    // The agreed version takes the low half and the answering side's lowest the high half: 800 and
    // 700 give 0x02bc0320.
    b->version = result.version | static_cast<uint32_t>(result.lowest) << 16;
    b->flags |= 4;
    return 0;
}

// Claims the first free slot and clears what an earlier call left there. The slot's index becomes
// the number the peer must send back as receiver. Null means all 16 are in use.
ncr_call *take_slot(ncr_binding *b, bool calling)
{
    for (size_t i = 0; i < 16; ++i)
        if (!b->calls[i].in_use) {
            ncr_call &c = b->calls[i];
            c = ncr_call{};
            c.binding = b;
            c.own = static_cast<uint16_t>(i);
            c.calling = calling;
            c.in_use = true;
            return &c;
        }
    return nullptr;
}

bool matches(const ncr_call &call, const ncr_header &h)
{
    // A request sent before any reply has come is addressed to 1024, as the caller does not know
    // the other side's slot yet. Only the sender can then tie it to a call.
    if (h.receiver == 1024)
        return h.type == 5 && h.sender == call.peer;
    // With own 3 and peer still 1024, a message to 3 from any sender fits. Once the peer is 7, a
    // message to 3 from 8 does not.
    return h.receiver == call.own && (call.peer == 1024 || call.peer == h.sender);
}

// The next message of type `expected` for `call`.
uint32_t receive_message(ncr_binding *b, ncr_call *call, uint8_t expected, ncr_header *h)
{
    for (;;) {
        ncr_call_descriptor d{};
        std::string id;
        version_record v{};
        // Only the header was consumed when the message was set aside, so its body is still next
        // in the stream and must not be skipped by reading another message.
        if (b->flags & 1) {
            *h = b->waiting;
            d = b->waiting_descriptor;
            id = b->waiting_id;
            b->flags &= ~1u;
        } else if (uint32_t e = receive_header(b, h, &d, &id, &v)) {
            return e;
        }
        switch (h->type) {
        case 1: return NCR_CALL_UNEXPECTED;
        // Passed over without a word to the caller; the next turn reads the message after it.
        case 10: continue;
        case 12:
            if (expected != 12) {
                b->waiting = *h;
                b->flags |= 1;
                return NCR_CALL_INTERRUPTED;
            }
            return 0;
        case 2:
            // A call of procedure 1 is skipped even where a call is expected, and nothing is sent
            // back for it.
            if (d.procedure == 1)
                continue;
            if (expected != 2) {
                b->waiting = *h;
                b->waiting_descriptor = d;
                b->waiting_id = id;
                b->flags |= 1;
                return NCR_CALL_UNEXPECTED;
            }
            // The header goes back through `h`; the descriptor and id are left in the binding for
            // ncr_receive_call to pick up. Flag 1 stays clear because the message is accepted.
            b->waiting_descriptor = d;
            b->waiting_id = id;
            return 0;
        case 3:
        case 5:
        case 7:
        case 8:
            if (call && !matches(*call, *h)) {
                b->waiting = *h;
                b->flags |= 1;
                // The right slot with the wrong sender gives NCR_CALL_SLOTS; a message for another
                // slot gives NCR_CALL_UNEXPECTED. Either way the header is kept for the next
                // receive.
                return h->receiver == call->own ? NCR_CALL_SLOTS : NCR_CALL_UNEXPECTED;
            }
            if (h->type != expected) {
                // A rejection is complete once its header is read, so unlike the other types it is
                // not set aside.
                if (h->type == 3)
                    return NCR_CALL_REJECTED;
                b->waiting = *h;
                b->flags |= 1;
                return NCR_CALL_UNEXPECTED;
            }
            return 0;
        case 9:
        case 13: return NCR_CALL_UNEXPECTED;
        default: return NCR_CALL_TYPE;
        }
    }
}

void release_marker(void *p)
{
    std::free(p);
}

} // namespace

// Puts a one-byte marker in the network's slot unless one is there, so repeated calls do no harm.
// The slot gets release_marker along with it, which frees the byte with the free that matches
// calloc.
uint32_t ncr_net_marker_init(ncr_global *global)
{
    if (!global || !global->network)
        return NCR_STREAM_TRANSPORT;
    if (!nl_slot_get(global->network, NL_SLOT_MARKER)) {
        void *marker = std::calloc(1, 1);
        if (!marker)
            return NCR_STREAM_TRANSPORT;
        nl_slot_set(global->network, NL_SLOT_MARKER, marker, release_marker);
    }
    return 0;
}

uint32_t ncr_coder_create(ncr_global *global, ncr_coder **out, ncr_stream *stream, const ncr_rep *peer)
{
    *out = new (std::nothrow) ncr_coder;
    if (!*out)
        return NCR_CODER_NO_MEMORY;
    (*out)->global = global;
    (*out)->stream = stream;
    ncr_rep_set_peer(*out, peer);
    return 0;
}

void ncr_coder_destroy(ncr_coder *coder)
{
    delete coder;
}

uint32_t ncr_global_create(int mode, ncr_global **out, uint32_t binding_count, nl_global *network)
{
    *out = new (std::nothrow) ncr_global;
    if (!*out)
        return NCR_CALL_NO_MEMORY;
    (*out)->mode = mode;
    (*out)->network = network;
    // 0 gives 4 places, 10 gives 10, and 5000 is cut to 4096.
    const uint32_t n = binding_count == 0 ? 4 : binding_count > 4096 ? 4096 : binding_count;
    (*out)->bindings.assign(n, nullptr);
    return 0;
}

void ncr_global_destroy(ncr_global *global)
{
    if (!global)
        return;
    // ncr_unbind sets the entry being visited to null but does not resize the table, so the loop
    // stays valid.
    for (ncr_binding *b : global->bindings)
        if (b)
            ncr_unbind(b);
    delete global;
}

nl_global *ncr_global_network(ncr_global *global)
{
    return global->network;
}

// Looks for a free place first, so a full table is reported before any connection is opened or
// buffer replaced. The address is either "RSLV", a name to resolve and connect to, or "BNS", a
// connection the caller already has.
uint32_t ncr_bind(ncr_global *global, ncr_binding **out, size_t buffer_size, const ncr_address &address)
{
    *out = nullptr;
    size_t index = 0;
    while (index < global->bindings.size() && global->bindings[index])
        ++index;
    if (index == global->bindings.size())
        return NCR_CALL_TABLE_FULL;
    auto b = std::make_unique<ncr_binding>();
    b->global = global;
    b->index = index;
    b->buffer_size = buffer_size;
    b->address = address;
    // 8192 is the floor: a request for 1000 gets 8192, one for 20000 gets 20000.
    const size_t size = buffer_size > 8192 ? buffer_size : 8192;
    ncr_connection *connection = address.connection;
    if (address.transport == "RSLV") {
        char resolved[4096];
        if (nnf_resolve(global->network, address.name.c_str(), resolved, sizeof resolved) != 0)
            return NCR_CALL_CONNECT;
        nri_connection routed;
        std::string descriptor = resolved;
        if (nricall(global->network, &routed, &descriptor, sizeof resolved, nullptr, 0, nullptr) != 0)
            return NCR_CALL_CONNECT;
        // Only a connection opened here is put in `owned`, and that is what tells ncr_unbind to
        // close the descriptor. A connection passed in by the caller is left open.
        b->owned = std::make_unique<ncr_connection>();
        b->owned->fd = routed.fd;
        connection = b->owned.get();
        // The stored address is rewritten to the connected form, so ncr_binding_connection gives
        // the new connection and not the null or other pointer the caller passed.
        b->address.transport = "BNS";
        b->address.connection = connection;
        b->address.flags |= 0x100;
    } else if (address.transport != "BNS" || !connection) {
        return NCR_STREAM_TRANSPORT;
    }
    // The connection may have been bound before with buffers of another size, so the old ones are
    // released before new ones are allocated.
    nsbfree(&connection->buffer_record.receive);
    nsbfree(&connection->buffer_record.send);
    if (nsballoc(&connection->buffer_record.receive, size) != 0 ||
        nsballoc(&connection->buffer_record.send, size) != 0)
        return NCR_CALL_NO_MEMORY;
    // This points into the connection itself, so the connection must stay where it is while the
    // binding uses it.
    connection->buffers = &connection->buffer_record;
    if (uint32_t e = ncr_stream_create(global, &b->stream, "BNS", connection, NCR_FRESH, size))
        return e;
    if (uint32_t e = ncr_coder_create(global, &b->coder, b->stream, nullptr)) {
        ncr_stream_destroy(b->stream);
        return e;
    }
    // The table entry is filled last, so a bind that fails leaves its place free.
    global->bindings[index] = b.get();
    *out = b.release();
    return 0;
}

void ncr_unbind(ncr_binding *b)
{
    if (!b)
        return;
    // The coder refers to the stream and the stream to the connection, so they go in that order.
    // The calls lie inside the binding, so every ncr_call pointer taken from it is dead after
    // this.
    ncr_coder_destroy(b->coder);
    ncr_stream_destroy(b->stream);
    if (b->owned)
        net_tcp_close(b->owned->fd);
    b->global->bindings[b->index] = nullptr;
    delete b;
}

ncr_connection *ncr_binding_connection(ncr_binding *b)
{
    return b->address.connection;
}

uint32_t ncr_start_call(ncr_binding *b, ncr_call **out, const ncr_call_descriptor *descriptor)
{
    *out = nullptr;
    if (!(b->flags & 4))
        if (uint32_t e = negotiate(b, 0))
            return e;
    ncr_call *call = take_slot(b, true);
    if (!call)
        return NCR_CALL_TABLE_FULL;
    call->descriptor = *descriptor;
    // The id is copied into the call, and flag 0x10 tells send_header to write it and the receiver
    // to expect it.
    if (descriptor->interface_id) {
        call->descriptor.call_flags |= 0x10;
        call->interface_id = descriptor->interface_id;
    }
    ncr_header h{};
    h.type = 2;
    h.sender = call->own;
    h.receiver = 1024;
    *out = call;
    // `*out` is already set, so on failure the caller holds a call in state 4 whose slot is still
    // taken; ncr_end_call gives it back.
    if (uint32_t e = send_header(b, h, &call->descriptor, &call->interface_id, nullptr)) {
        call->state = 4;
        return e;
    }
    // A call with a request starts in state 1, one with just a reply in state 2, and one with
    // neither is done at once in state 3.
    call->state = descriptor->has_request ? 1 : descriptor->has_reply ? 2 : 3;
    // The header's message is still open here. The next send or receive on the binding closes it;
    // a call with neither part relies on ncr_flush or ncr_end_call for that.
    return 0;
}

namespace {

// A call's request or reply, in the call state that expects it: its header of message type
// `type`, then the values the coder writes or reads; the call goes on to its next state, or to
// state 4 when its stream can no longer be trusted.
uint32_t send_part(ncr_call *call, int state, uint8_t type, ncr_coder_fn coder, void *argument, int next)
{
    if (!call || !call->in_use)
        return NCR_CALL_NOT_IN_USE;
    if (call->state != state)
        return NCR_CALL_STATE;
    ncr_header h{};
    h.type = type;
    h.sender = call->own;
    h.receiver = call->peer;
    if (uint32_t e = send_header(call->binding, h, nullptr, nullptr, nullptr)) {
        call->state = 4;
        return e;
    }
    // A null coder means a part with no values, just its header. Any nonzero result counts as
    // failure and is reported as NCR_CALL_CODER, without the coder's own code.
    if (coder && coder(call->binding->coder, argument)) {
        call->state = 4;
        return NCR_CALL_CODER;
    }
    call->state = next;
    return 0;
}

// A reply names the peer that answers; a request comes from the peer its call came from.
uint32_t receive_part(ncr_call *call, int state, uint8_t type, ncr_coder_fn coder, void *argument, int next,
                      bool take_sender)
{
    if (!call || !call->in_use)
        return NCR_CALL_NOT_IN_USE;
    if (call->state != state)
        return NCR_CALL_STATE;
    ncr_header h{};
    if (uint32_t e = receive_message(call->binding, call, type, &h)) {
        // These two errors leave the state alone, so the same receive may be tried again and
        // starts with any header set aside. Every other error ends the call in state 4.
        if (e != NCR_STREAM_LOST && e != NCR_CALL_UNEXPECTED)
            call->state = 4;
        return e;
    }
    // From here the call accepts messages from this sender alone, and later sends are addressed to
    // it rather than to 1024.
    if (take_sender)
        call->peer = h.sender;
    if (coder && coder(call->binding->coder, argument)) {
        call->state = 4;
        return NCR_CALL_CODER;
    }
    call->state = next;
    return 0;
}

} // namespace

uint32_t ncr_send_request(ncr_call *call, ncr_coder_fn coder, void *argument)
{
    // The next state is worked out before send_part makes its null check, hence the test of `call`
    // here as well.
    return send_part(call, 1, 5, coder, argument, call && call->descriptor.has_reply ? 2 : 3);
}

uint32_t ncr_receive_reply(ncr_call *call, ncr_coder_fn coder, void *argument)
{
    return receive_part(call, 2, 7, coder, argument, 3, true);
}

uint32_t ncr_receive_call(ncr_binding *b, ncr_call **out, ncr_call_descriptor *descriptor, std::string *interface_id)
{
    *out = nullptr;
    if (!(b->flags & 4))
        if (uint32_t e = negotiate(b, 1))
            return e;
    // The slot is claimed before reading, so a full table leaves the incoming call unread in the
    // stream. If the read fails the slot is given back.
    ncr_call *call = take_slot(b, false);
    if (!call)
        return NCR_CALL_TABLE_FULL;
    ncr_header h{};
    if (uint32_t e = receive_message(b, nullptr, 2, &h)) {
        call->in_use = false;
        return e;
    }
    call->descriptor = b->waiting_descriptor;
    call->interface_id = b->waiting_id;
    // The id is handed over as a string, so the descriptor's pointer is cleared rather than left
    // to refer to anything.
    call->descriptor.interface_id = nullptr;
    // The caller's slot is known from its call header, so requests are checked against it and the
    // reply is addressed to it.
    call->peer = h.sender;
    *descriptor = call->descriptor;
    *interface_id = call->interface_id;
    call->state = call->descriptor.has_request ? 1 : call->descriptor.has_reply ? 2 : 3;
    *out = call;
    return 0;
}

uint32_t ncr_receive_request(ncr_call *call, ncr_coder_fn coder, void *argument)
{
    return receive_part(call, 1, 5, coder, argument, call && call->descriptor.has_reply ? 2 : 3, false);
}

uint32_t ncr_send_reply(ncr_call *call, ncr_coder_fn coder, void *argument)
{
    return send_part(call, 2, 7, coder, argument, 3);
}

uint32_t ncr_flush(ncr_binding *b)
{
    ncr_stream *s = b->stream;
    // The first four bytes from header_slot do not count as content: with the slot at 100, a write
    // position of 104 means nothing to send and 105 means there is.
    if (s->mode != NCR_ENCODE || s->write <= s->header_slot + 4)
        return 0;
    return ncr_stream_end_message(s, 1);
}

// Works in any state, so it also clears up a failed call. The slot is released even if sending the
// last message fails; the error is still returned.
uint32_t ncr_end_call(ncr_call *call)
{
    if (!call || !call->in_use)
        return NCR_CALL_NOT_IN_USE;
    ncr_stream *s = call->binding->stream;
    uint32_t e = 0;
    if (s->mode == NCR_ENCODE) {
        if (s->write > s->header_slot + 4)
            e = ncr_stream_end_message(s, 1);
        // Leaving encode mode keeps the next begin_send from trying to end a message that has
        // already gone.
        s->mode = NCR_FRESH;
    }
    call->in_use = false;
    return e;
}

// Runs the coder that handled the argument again with the stream in free mode. It needs a call
// still in use, so it must come before ncr_end_call.
uint32_t ncr_free_arguments(ncr_call *call, ncr_coder_fn coder, void *argument)
{
    if (!call || !call->in_use)
        return NCR_CALL_NOT_IN_USE;
    ncr_stream *s = call->binding->stream;
    const int mode = s->mode;
    s->mode = NCR_FREE;
    const uint32_t e = coder ? coder(call->binding->coder, argument) : 0;
    // The earlier mode is put back whatever the coder returned, so a message being written or read
    // can go on from where it was.
    s->mode = mode;
    return e ? NCR_CALL_CODER : 0;
}
