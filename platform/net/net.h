// The stand-in for the messages, atoms and shared memory that programs of the suite use to
// call each other: one Unix-domain socket per program base name in a private per-user folder,
// carrying framed messages of a 28-byte block header and the block's data.
//
// Entry points: net_folder, net_listen / net_unlisten, net_accept, net_connect (sockets);
// net_send, net_reader_fill / net_reader_take, net_parse (framing); net_wait (waiting on
// several sockets); net_start_program, net_wait_started, net_started_close (starting a serving
// program by absolute path and waiting for it to listen or end).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The seven messages of the call protocol, as the block header's first word carries them.
enum net_message : uint32_t {
    NET_INITIATE = 1,
    NET_ACK = 2,
    NET_CALL = 3,
    NET_ACAL = 4,
    NET_DONE = 5,
    NET_CALB = 6,
    NET_CALD = 7,
};

// The block header as it travels: seven 32-bit words, least significant byte first. Word 0
// is the message; words 1 to 6 are the addressed window, the sender's window, the value, the
// count, the data length and the sequence number of the exchange.
struct net_header {
    uint32_t message = 0;
    uint32_t to = 0;
    uint32_t from = 0;
    uint32_t value = 0;
    uint32_t count = 0;
    uint32_t length = 0;
    uint32_t sequence = 0;
};
constexpr size_t NET_HEADER_SIZE = 28;
// The largest data block a peer may announce; anything longer is refused before any buffer
// is sized by it.
constexpr uint32_t NET_MAX_DATA = 64u << 20;

// Results: 0 success, otherwise one of these (or an errno value where said).
enum net_status : int {
    NET_OK = 0,
    NET_MORE = 1,        // a frame is not complete yet
    NET_BAD_FRAME = 2,   // a frame the protocol does not allow: the connection is unusable
    NET_CLOSED = 3,      // the peer closed the connection
    NET_REFUSED = 4,     // no program listens under that name
    NET_WRONG_PEER = 5,  // the peer runs as another user
    NET_BAD_NAME = 6,    // a program name that cannot name a socket or a program file
    NET_FOLDER = 7,      // the socket folder is missing, not ours or open to others
    NET_SYSTEM = 8,      // a system call failed (errno tells)
    NET_TIMEOUT = 9,     // nothing arrived in time
};

// The folder of the sockets: QUENDAL_NET_DIR when set, else $XDG_RUNTIME_DIR/quendal-net, else
// /tmp/quendal-net-<uid>. It is made with mode 0700 when missing; one that is a link, belongs
// to another user or is open to group or others is refused (NET_FOLDER). The folder's path is
// given either way, so that a refusal can name it.
int net_folder(std::string *folder);

// Listens under a program's base name (compared without regard to letter case, as the
// protocol's atoms are, so the socket's name is the lower-case base name). A live listener of
// that name gives NET_REFUSED; a stale socket file is replaced. Copies starting and ending at
// once each get one of the two answers, never NET_SYSTEM for the other's doing.
int net_listen(const char *base_name, int *listen_fd);
// Stops listening: closes the socket and removes its name, so that a later copy can listen.
void net_unlisten(int listen_fd, const char *base_name);
// Accepts one connection; a peer of another user is closed at once (NET_WRONG_PEER).
int net_accept(int listen_fd, int *fd);
// Connects to the program listening under the base name (NET_REFUSED when none does); the
// listener must run as this user.
int net_connect(const char *base_name, int *fd);

// Encodes a header into its 28 bytes; the frame's parser is its inverse.
void net_put_header(const net_header &header, uint8_t out[NET_HEADER_SIZE]);
// Sends one frame: the header (its length word set to `length`) and the data.
int net_send(int fd, net_header header, const void *data, uint32_t length);

// Parses one frame from the front of `bytes`: NET_OK with the header and the frame's size in
// `used`, NET_MORE when more bytes are needed, NET_BAD_FRAME when the header breaks the rules
// (unknown message, data longer than NET_MAX_DATA, a CALL or ACAL whose count of texts is
// more than its data could hold).
int net_parse(const uint8_t *bytes, size_t size, net_header *header, size_t *used);

// Collects the bytes of one connection and hands out whole frames.
struct net_reader {
    std::vector<uint8_t> bytes;
};
// Reads what the socket has now (one read): NET_OK, NET_CLOSED at the end, NET_SYSTEM.
int net_reader_fill(int fd, net_reader *reader);
// Takes the next whole frame: NET_OK with its header and data, NET_MORE, NET_BAD_FRAME.
int net_reader_take(net_reader *reader, net_header *header, std::vector<uint8_t> *data);

// Waits until one of the sockets can be read or `timeout_ms` passes (-1: no limit).
// NET_OK with the index of a ready socket, NET_TIMEOUT, or NET_SYSTEM.
int net_wait(const int *fds, size_t count, int timeout_ms, size_t *ready);

// A started program as its caller waits for it: a watch of the socket folder, made before the
// start so that no name taken after it is missed (-1 when the user's inotify limits leave none),
// and a descriptor that becomes readable when the program ends (-1 where the system gives none).
struct net_started {
    int watch = -1;
    int ended = -1;
};
// Starts the program file `name` of the folder `folder` by its absolute path, never through
// PATH, with the one argument `argument`, detached from the caller. The name must be a plain
// file name. NET_OK once the program runs; the errno value of a failed start otherwise. With
// `started` the program can be waited for (net_wait_started); net_started_close gives its
// descriptors back, whatever the start's result.
int net_start_program(const char *folder, const char *name, const char *argument, net_started *started = nullptr);
// Waits until a name in the socket folder changes or the started program ends, at most
// `timeout_ms`: NET_OK after a change, once any copy taking a name has finished listening, or
// without a watch after a 5 ms retry interval; NET_CLOSED when the program has ended;
// NET_TIMEOUT; NET_SYSTEM.
int net_wait_started(net_started *started, int timeout_ms);
void net_started_close(net_started *started);
// The folder of the running program file (where the suite's other programs are).
std::string net_program_folder();
