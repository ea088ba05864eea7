// The wire coders: the local representation descriptor, coder flags of differing peers, and
// values from big-endian, 8-byte-long and one's-complement peers through the three decode
// strategies, fed as a peer would frame them; descriptors sent ahead of their values; and the
// two stream transports.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <string>

#include "ncr.h"
#include "netlayer.h"

namespace {

// Gives the tests a copy of this process's own descriptor, whose bytes they change to play a
// foreign peer.
std::vector<uint8_t> local_descriptor()
{
    const uint8_t *d;
    uint32_t n;
    ncr_rep_build(nullptr, &d, 0x1ff, &n);
    return std::vector<uint8_t>(d, d + n);
}

TEST(Wire, LocalDescriptorIsTheTwentySixBytesAndParsesBack)
{
    // Byte 0 is the descriptor's own length, 0x1a = 26, and byte 1 the bits per byte. From byte 6
    // each type has one byte for alignment and size, 0x34 being alignment 3 and size 4. From byte
    // 13 come the tables of byte significance, a nibble for each byte, low nibble first: 0x10 0x32
    // reads 0, 1, 2, 3.
    const std::vector<uint8_t> expected = {0x1a, 0x08, 0xff, 0x01, 0x01, 0x00, 0x12, 0x34, 0x34, 0x34, 0x34, 0x34, 0x78,
                                           0x10, 0x10, 0x32, 0x10, 0x32, 0x10, 0x32, 0x10, 0x32, 0x10, 0x32, 0x54, 0x76};
    const std::vector<uint8_t> d = local_descriptor();
    EXPECT_EQ(d, expected);
    ncr_rep peer;
    ASSERT_EQ(ncr_rep_parse(nullptr, d.data(), d.size(), &peer, nullptr, nullptr), 0u);
    // Flags of 0 mean that nothing has to be converted between the two sides.
    EXPECT_EQ(ncr_rep_flags(*ncr_rep_local(nullptr), &peer), 0u);
    std::vector<uint8_t> reversed = d;
    reversed[16] = 0x23;  // long table 3, 2, 1, 0
    reversed[17] = 0x01;
    ASSERT_EQ(ncr_rep_parse(nullptr, reversed.data(), reversed.size(), &peer, nullptr, nullptr), 0u);
    // Just the order of long's bytes differs, and this one flag is what comes of it.
    EXPECT_EQ(ncr_rep_flags(*ncr_rep_local(nullptr), &peer), 0x400000u);
    // Three bytes are too few to parse. With a fourth the parser gets far enough to refuse the
    // content, hence the two different errors.
    uint8_t three[3] = {3, 8, 0};
    EXPECT_EQ(ncr_rep_parse(nullptr, three, 3, &peer, nullptr, nullptr), NCR_CODER_TOO_LONG);
    uint8_t bad[4] = {3, 8, 0, 0};
    EXPECT_EQ(ncr_rep_parse(nullptr, bad, 4, &peer, nullptr, nullptr), NCR_CODER_REPRESENTATION);
}

// A stream whose peer is whatever bytes the test writes into the other end of a socket pair.
class PeerFeed : public ::testing::Test {
protected:
    // Each object is built on the one before: net global, coder global, stream over the
    // connection, coder on the stream. Some tests call TearDown and SetUp themselves to get a
    // fresh stream, because a stream takes its peer's descriptor ahead of the first fragment.
    // sent_ keeps its value across that.
    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        ASSERT_EQ(nlstdgg(&net_, 9), 0);
        ASSERT_EQ(ncr_global_create(0, &global_, 4, net_), 0u);
        connection_.fd = fds_[0];
        ASSERT_EQ(ncrs_kub_create(global_, &stream_, &connection_, NCR_FRESH, 8192), 0u);
        ASSERT_EQ(ncr_coder_create(global_, &coder_, stream_, nullptr), 0u);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so nothing is destroyed while something built
        // on it remains.
        ncr_coder_destroy(coder_);
        ncr_stream_destroy(stream_);
        ncr_global_destroy(global_);
        nlstdstp(net_);
        close(fds_[0]);
        close(fds_[1]);
    }
    // Sends the peer's descriptor and one final fragment holding `data` (header in `order`).
    void feed(const std::vector<uint8_t> &descriptor, const std::vector<uint8_t> &data, bool big_endian,
              bool final = true)
    {
        // The descriptor may be empty: a further message on the same stream goes without one.
        std::vector<uint8_t> bytes = descriptor;
        // The header is the fragment's length with the top bit set on the last fragment. 24 bytes
        // give 0x80000018, which goes out as 80 00 00 18 from a big-endian peer and as 18 00 00 80
        // from a little-endian one.
        const uint32_t header = static_cast<uint32_t>(data.size()) | (final ? 0x80000000u : 0);
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<uint8_t>(header >> (8 * (big_endian ? 3 - k : k))));
        bytes.insert(bytes.end(), data.begin(), data.end());
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // One stream serves both directions in these tests, so the mode is set before each use.
        stream_->mode = NCR_DECODE;
        ASSERT_EQ(ncr_stream_next_message(stream_), 0u);
        // The coder's flags come from the peer's descriptor, so the coder must be given it after
        // the stream has read it and before the first value is decoded.
        ncr_rep_set_peer(coder_, &stream_->peer);
    }
    // Encodes a value as one message and gives back what went out behind the stream's own
    // framing (the representation descriptor, first time only, and the fragment header).
    std::vector<uint8_t> encode(void *value, uint32_t length, const ncr_tdesc *d, std::vector<uint8_t> *raw = nullptr)
    {
        stream_->mode = NCR_ENCODE;
        EXPECT_EQ(ncr_code_typed(coder_, value, length, d), 0u);
        EXPECT_EQ(ncr_stream_end_message(stream_, 1), 0u);
        std::vector<uint8_t> bytes(65536);
        // Ending the message has already sent it, so the bytes can be had at once. MSG_DONTWAIT
        // keeps a value that sends nothing from blocking the test; it yields an empty vector.
        const ssize_t n = recv(fds_[1], bytes.data(), bytes.size(), MSG_DONTWAIT);
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (raw)
            *raw = bytes;
        // The first message starts with the descriptor, whose byte 0 is its length, so 26 + 4
        // bytes are skipped then and 4 later on. One header is reckoned with, so the value must
        // fit into a single fragment.
        const size_t framing = (sent_ || bytes.empty() ? 0 : bytes[0]) + 4;
        sent_ = true;
        return bytes.size() >= framing ? std::vector<uint8_t>(bytes.begin() + framing, bytes.end())
                                       : std::vector<uint8_t>();
    }
    // Sends what an encode of this process wrote back to it, to be decoded.
    void echo(const std::vector<uint8_t> &raw)
    {
        // The bytes must be the raw ones with their framing. The first echo on a stream has to
        // include the descriptor, as the receiving side has not seen one yet.
        ASSERT_EQ(write(fds_[1], raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
        stream_->mode = NCR_DECODE;
        ASSERT_EQ(ncr_stream_next_message(stream_), 0u);
        ncr_rep_set_peer(coder_, &stream_->peer);
    }
    // Whether the descriptor has already gone out on this stream.
    bool sent_ = false;
    int fds_[2];
    nl_global *net_ = nullptr;
    ncr_global *global_ = nullptr;
    ncr_connection connection_;
    ncr_stream *stream_ = nullptr;
    ncr_coder *coder_ = nullptr;
};

// {char d; signed int i; double x; union on d {1: short; 2: record {int; int}}}
const ncr_tdesc kMixed[] = {
    {NCR_T_RECORD, 0, nullptr, 0, 0},     {NCR_T_CHAR, 0, nullptr, 0, 0},     {NCR_T_INT | NCR_M_SIGNED, 0, nullptr, 0, 0},
    {NCR_T_DOUBLE, 0, nullptr, 0, 0},     {NCR_T_UNION, -3, nullptr, 0, 0},   {NCR_T_SHORT, 0, nullptr, 0, 0},
    {NCR_T_RECORD, 0, nullptr, 0, 0},     {NCR_T_INT, 0, nullptr, 0, 0},      {NCR_T_INT, 0, nullptr, 0, 0},
    {NCR_T_RECORD_END, 0, nullptr, 0, 0}, {NCR_T_UNION_END, 0, nullptr, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
    {0, 0, nullptr, 0, 0},
};

// Filled field by field from an image, so its own layout in memory need not match the coder's.
struct mixed {
    uint8_t d;
    int32_t i;
    double x;
    int32_t a, b;
};

// Alignment puts the int at 4, the double at 8 and the union at 16. The union's count of -3 leads
// three entries back, to the char d, whose value 2 selects the record of two ints.
void expect_mixed(const uint8_t *image)
{
    mixed m;
    m.d = image[0];
    std::memcpy(&m.i, image + 4, 4);
    std::memcpy(&m.x, image + 8, 8);
    std::memcpy(&m.a, image + 16, 4);
    std::memcpy(&m.b, image + 20, 4);
    EXPECT_EQ(m.d, 2);
    EXPECT_EQ(m.i, -5);
    EXPECT_EQ(m.x, 1.5);
    EXPECT_EQ(m.a, 7);
    EXPECT_EQ(m.b, 9);
}

TEST_F(PeerFeed, BigEndianPeerIsConvertedInPlace)
{
    std::vector<uint8_t> d = local_descriptor();
    // Significances are now listed from the most significant byte down: the loop gives the
    // four-byte tables 3, 2, 1, 0, and the double's table becomes 7 down to 0.
    d[13] = 0x01;  // short: significance 1 at 0
    for (int k : {14, 16, 18, 20})
        d[k] = 0x23, d[k + 1] = 0x01;
    d[22] = 0x67, d[23] = 0x45, d[24] = 0x23, d[25] = 0x01;
    // The char with three bytes of padding, -5 as ff ff ff fb, 1.5 as 3f f8 and six zeros, then 7
    // and 9.
    std::vector<uint8_t> data = {2, 0, 0, 0, 0xff, 0xff, 0xff, 0xfb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 7, 0, 0, 0, 9};
    // Byte 0 must follow each change of length, for it tells the receiver where the descriptor
    // ends and the fragment header starts.
    d[0] = 28;
    d.push_back(0);
    d.push_back(0);
    feed(d, data, true);
    // No layout flag: sizes and offsets are the same on both sides, so the bytes can be turned
    // round where they lie.
    EXPECT_EQ(coder_->flags & NCR_LAYOUT_FLAGS, 0u);
    EXPECT_NE(coder_->flags, 0u);
    uint8_t image[24] = {};
    ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, kMixed), 0u);
    expect_mixed(image);
}

TEST_F(PeerFeed, EightByteLongPeerIsReLaidOut)
{
    const ncr_tdesc record[] = {{NCR_T_RECORD, 0, nullptr, 0, 0}, {NCR_T_CHAR, 0, nullptr, 0, 0},
                                {NCR_T_LONG | NCR_M_SIGNED, 0, nullptr, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                                {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> d = local_descriptor();
    d[8] = 0x78;  // long: alignment 7, size 8; its table grows by two bytes
    // Long's table starts at byte 16 and held four nibbles. The two bytes behind it continue them
    // with 4, 5, 6, 7 and push the later tables back by two.
    d.insert(d.begin() + 18, {0x54, 0x76});
    d[0] = static_cast<uint8_t>(d.size());
    // The sender pads the char to 8 and sends an 8-byte -5. Here the long has 4 bytes at offset 4,
    // so a record of 16 bytes becomes one of 8.
    std::vector<uint8_t> data = {'q', 0, 0, 0, 0, 0, 0, 0, 0xfb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    feed(d, data, false);
    EXPECT_EQ(coder_->flags & 0x40, 0x40u);
    uint8_t image[8] = {};
    ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, record), 0u);
    int32_t v;
    std::memcpy(&v, image + 4, 4);
    EXPECT_EQ(image[0], 'q');
    EXPECT_EQ(v, -5);
}

TEST_F(PeerFeed, OnesComplementMinusFiveArrivesAsMinusFive)
{
    const ncr_tdesc value[] = {{NCR_T_RECORD, 0, nullptr, 0, 0}, {NCR_T_INT | NCR_M_SIGNED, 0, nullptr, 0, 0},
                               {NCR_T_RECORD_END, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> d = local_descriptor();
    // 0x41 in place of 0x01 marks integers in one's complement.
    d[4] = 0x41;
    // One's complement writes -5 as 0xfffffffa, which a two's complement reader would take for -6,
    // so a plain copy fails this test.
    const uint32_t ones = ~5u;
    std::vector<uint8_t> data = {static_cast<uint8_t>(ones), static_cast<uint8_t>(ones >> 8),
                                 static_cast<uint8_t>(ones >> 16), static_cast<uint8_t>(ones >> 24)};
    feed(d, data, false);
    // Compared whole, not masked: the arithmetic is the sole difference between the two sides.
    EXPECT_EQ(coder_->flags, 0x4u);
    uint8_t image[4];
    ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, value), 0u);
    int32_t v;
    std::memcpy(&v, image, 4);
    EXPECT_EQ(v, -5);
}

TEST_F(PeerFeed, SamePeerVariableArrayIsCopied)
{
    // The short's count of -1 refers to the entry just before it, so the int's value is the number
    // of shorts.
    const ncr_tdesc value[] = {{NCR_T_RECORD, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
                               {NCR_T_SHORT, -1, nullptr, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                               {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> d = local_descriptor();
    d[0] = 28;
    d.push_back(0);
    d.push_back(0);
    // A count of 3, the shorts 1, 2 and 3, and two bytes of padding that bring the record to 12, a
    // multiple of the int's alignment.
    std::vector<uint8_t> data = {3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0};
    feed(d, data, false);
    uint8_t image[16] = {};
    ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, value), 0u);
    // All 12 bytes are compared, padding included, since like sides need no conversion and the
    // value is copied as it stands.
    EXPECT_EQ(std::memcmp(image, data.data(), data.size()), 0);
    uint8_t more;
    // One byte more is past the end, which shows that the decode took the whole message and no
    // less.
    EXPECT_EQ(ncr_stream_read(stream_, &more, 1), NCR_STREAM_PAST_END);
}

// Values with pointers: a root record goes out as its image, then what its pointers reach;
// the receiver gives every block it makes a handle of its own.
const ncr_tdesc kText[] = {{NCR_T_TEXT, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
const ncr_tdesc kShort[] = {{NCR_T_SHORT | NCR_M_SIGNED, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
// {double x; text *name}
const ncr_tdesc kChild[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_DOUBLE, 0, nullptr, 0, 0},
                            {NCR_T_POINTER, 0, kText, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                            {0, 0, nullptr, 0, 0}};
// {signed int v; text *name; int n; short values[n] *; child *a; child *b; child *none}
const ncr_tdesc kTop[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT | NCR_M_SIGNED, 0, nullptr, 0, 0},
                          {NCR_T_POINTER, 0, kText, 0, 0},        {NCR_T_INT, 0, nullptr, 0, 0},
                          {NCR_T_POINTER, -1, kShort, 0, 0},      {NCR_T_POINTER, 1, kChild, 0, 0},
                          {NCR_T_POINTER, 1, kChild, 0, 0},       {NCR_T_POINTER, 1, kChild, 0, 0},
                          {NCR_T_RECORD_END, 0, nullptr, 0, 0},   {0, 0, nullptr, 0, 0}};

// A pointer's place in an image holds a 32-bit handle, not an address: ncr_coder_handle makes one
// from an address and ncr_coder_address leads back. Copying bytewise works at whatever offset the
// value lies.
uint32_t slot(const uint8_t *image, size_t at)
{
    uint32_t v;
    std::memcpy(&v, image + at, 4);
    return v;
}

void put(uint8_t *image, size_t at, uint32_t v)
{
    std::memcpy(image + at, &v, 4);
}

TEST_F(PeerFeed, ARootRecordCarriesItsTextBehindItsImage)
{
    const ncr_tdesc record[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
                                {NCR_T_POINTER, 0, kText, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                                {0, 0, nullptr, 0, 0}};
    char text[] = "abc";
    uint8_t image[8];
    put(image, 0, 7);
    // The slot gets a handle that coder_ knows; the address itself would not fit into 4 bytes on a
    // 64-bit host.
    put(image, 4, ncr_coder_handle(coder_, text));
    const std::vector<uint8_t> wire = encode(image, sizeof image, record);
    // 8 bytes of image, a 4-byte length and the three characters. The text's terminating null is
    // not sent.
    ASSERT_EQ(wire.size(), 15u);
    EXPECT_EQ(std::vector<uint8_t>(wire.begin() + 8, wire.end()), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(std::memcmp(wire.data(), image, 8), 0) << "the sender's own memory form";
    put(image, 4, 0);
    EXPECT_EQ(encode(image, sizeof image, record).size(), 8u) << "a null pointer sends nothing";
}

TEST_F(PeerFeed, PointersRoundTripWithAliasesSentOnce)
{
    ncr_layout top, child;
    // The offsets are taken from compiled layouts instead of being written down, so the test still
    // holds when kTop or kChild changes its padding.
    ASSERT_EQ(ncr_layout_compile(kTop, *ncr_rep_local(nullptr), 2, &top), 0u);
    ASSERT_EQ(ncr_layout_compile(kChild, *ncr_rep_local(nullptr), 2, &child), 0u);
    // Entries are numbered as in the descriptor, with the record itself as 0, so at(top, 2) is the
    // place of `name`.
    auto at = [](const ncr_layout &l, size_t entry) { return static_cast<size_t>(l.entries[entry].offset); };
    char name[] = "top", child_name[] = "leaf";
    int16_t values[] = {-5, 300, 7};
    std::vector<uint8_t> leaf(child.size);
    const double x = 1.5;
    std::memcpy(leaf.data() + at(child, 1), &x, 8);
    put(leaf.data(), at(child, 2), ncr_coder_handle(coder_, child_name));
    std::vector<uint8_t> image(top.size);
    put(image.data(), at(top, 1), static_cast<uint32_t>(-5));
    put(image.data(), at(top, 2), ncr_coder_handle(coder_, name));
    put(image.data(), at(top, 3), 3);
    put(image.data(), at(top, 4), ncr_coder_handle(coder_, values));
    put(image.data(), at(top, 5), ncr_coder_handle(coder_, leaf.data()));
    // Both child pointers get the same leaf, which makes the alias. The third child slot stays 0
    // and so is a null pointer.
    put(image.data(), at(top, 6), ncr_coder_handle(coder_, leaf.data()));
    for (const bool alias : {true, false}) {
        // Assigned, not added, so the NCR_OWNS_DECODED of the round before is gone while the value
        // is encoded.
        coder_->options = alias ? NCR_ALIAS_TRACKING : 0;
        std::vector<uint8_t> raw;
        const std::vector<uint8_t> wire = encode(image.data(), top.size, kTop, &raw);
        // A child costs its image, the length of its text and the four letters of "leaf".
        const size_t one_child = child.size + 4 + 4;
        // 4 + 3 is "top" with its length. The three shorts are 6 bytes without a length, since n
        // already stands in the record. With tracking the shared child goes out once, without it
        // twice.
        EXPECT_EQ(wire.size(), top.size + 4 + 3 + 6 + one_child * (alias ? 1 : 2)) << alias;
        echo(raw);
        // Makes the coder the owner of the blocks it decodes, so the NCR_FREE pass below has
        // something to release.
        coder_->options |= NCR_OWNS_DECODED;
        void *got = nullptr;
        // A null pointer and a length of 0 leave it to the decoder to allocate the record, whose
        // address comes back in `got`.
        ASSERT_EQ(ncr_code_typed(coder_, &got, 0, kTop), 0u);
        const uint8_t *g = static_cast<const uint8_t *>(got);
        EXPECT_EQ(static_cast<int32_t>(slot(g, at(top, 1))), -5);
        EXPECT_STREQ(static_cast<const char *>(ncr_coder_address(coder_, slot(g, at(top, 2)))), "top");
        EXPECT_EQ(std::memcmp(ncr_coder_address(coder_, slot(g, at(top, 4))), values, sizeof values), 0);
        // Read out before the free pass, because the memory behind g ends with it.
        const uint32_t a = slot(g, at(top, 5)), b = slot(g, at(top, 6));
        // With tracking both slots hold one handle. Without it the leaf arrived twice and became
        // two blocks.
        EXPECT_EQ(a == b, alias);
        const uint8_t *decoded_leaf = static_cast<const uint8_t *>(ncr_coder_address(coder_, b));
        ASSERT_NE(decoded_leaf, nullptr);
        double y;
        std::memcpy(&y, decoded_leaf + at(child, 1), 8);
        EXPECT_EQ(y, 1.5);
        EXPECT_STREQ(static_cast<const char *>(ncr_coder_address(coder_, slot(decoded_leaf, at(child, 2)))), "leaf");
        EXPECT_EQ(slot(g, at(top, 7)), 0u);
        // Freeing walks the same descriptor but takes no value: the coder knows which blocks it
        // made. Handles that the caller registered are left alone.
        stream_->mode = NCR_FREE;
        EXPECT_EQ(ncr_code_typed(coder_, nullptr, 0, kTop), 0u);
        EXPECT_EQ(ncr_coder_address(coder_, a), nullptr) << "a freed block's handle ends";
        EXPECT_EQ(ncr_coder_address(coder_, slot(image.data(), at(top, 2))), name) << "the caller's stay";
    }
}

// {signed int v; text *name; int n; short values[n] *}, as a big-endian sender lays it out.
TEST_F(PeerFeed, BigEndianPointeesAreConvertedToo)
{
    const ncr_tdesc record[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT | NCR_M_SIGNED, 0, nullptr, 0, 0},
                                {NCR_T_POINTER, 0, kText, 0, 0},        {NCR_T_INT, 0, nullptr, 0, 0},
                                {NCR_T_POINTER, -1, kShort, 0, 0},      {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                                {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> d = local_descriptor();
    // The same byte tables as in the big-endian test above: short 1, 0, the four-byte types 3 to 0
    // and the double 7 to 0.
    d[13] = 0x01;
    for (int k : {14, 16, 18, 20})
        d[k] = 0x23, d[k + 1] = 0x01;
    d[22] = 0x67, d[23] = 0x45, d[24] = 0x23, d[25] = 0x01;
    d[0] = 28;
    d.push_back(0);
    d.push_back(0);
    // -5, a name slot of 9, a count of 2 and a values slot of 10; behind the record the text's
    // length 3 with "xyz", then the two shorts. The count and the text's length are big-endian too
    // and have to be turned before they are used.
    const std::vector<uint8_t> data = {0xff, 0xff, 0xff, 0xfb, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 0x0a,
                                       0, 0, 0, 3, 'x', 'y', 'z', 0x01, 0x02, 0xff, 0xfe};
    feed(d, data, true);
    coder_->options = NCR_OWNS_DECODED;
    uint8_t image[16];
    ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, record), 0u);
    // Of the sender's slots it matters that they are not null; the handles now in them were made
    // here.
    EXPECT_EQ(static_cast<int32_t>(slot(image, 0)), -5);
    EXPECT_STREQ(static_cast<const char *>(ncr_coder_address(coder_, slot(image, 4))), "xyz");
    const int16_t *shorts = static_cast<const int16_t *>(ncr_coder_address(coder_, slot(image, 12)));
    ASSERT_NE(shorts, nullptr);
    // The bytes 01 02 and ff fe become 0x0102 and -2; left unturned they would read 0x0201 and
    // -257 on a little-endian host.
    EXPECT_EQ(shorts[0], 0x0102);
    EXPECT_EQ(shorts[1], -2);
    stream_->mode = NCR_FREE;
    EXPECT_EQ(ncr_code_typed(coder_, nullptr, 0, record), 0u);
}

// A sender with 8-byte pointers: the record is re-laid out, equal pointers stay one block.
TEST_F(PeerFeed, EightBytePointersAreReLaidOutAndKeepTheirAliases)
{
    const ncr_tdesc leaf[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT | NCR_M_SIGNED, 0, nullptr, 0, 0},
                              {NCR_T_RECORD_END, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
    // {signed int v; text *name; leaf *a; leaf *b; int n; leaf *c (count n)}
    const ncr_tdesc record[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT | NCR_M_SIGNED, 0, nullptr, 0, 0},
                                {NCR_T_POINTER, 0, kText, 0, 0},        {NCR_T_POINTER, 1, leaf, 0, 0},
                                {NCR_T_POINTER, 1, leaf, 0, 0},         {NCR_T_INT, 0, nullptr, 0, 0},
                                {NCR_T_POINTER, -1, leaf, 0, 0},        {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                                {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> d = local_descriptor();
    // Pointers have no significance table, so unlike the 8-byte long this change leaves the
    // descriptor's length as it is.
    d[9] = 0x78;  // pointers: alignment 7, size 8
    // The sender's record takes 48 bytes: the int padded to 8, three pointers, the count padded to
    // 8 and a last pointer. Here the same record has six slots of 4, 24 bytes.
    std::vector<uint8_t> data = {0xfb, 0xff, 0xff, 0xff, 0, 0, 0, 0};
    // These are the sender's own pointer values. They tell null from not null and one block from
    // another, and are not used as addresses here.
    const uint8_t named[8] = {1, 2, 3, 4, 5, 6, 7, 8}, shared[8] = {9, 0, 0, 0, 0, 0, 0, 0x80};
    data.insert(data.end(), named, named + 8);
    data.insert(data.end(), shared, shared + 8);
    data.insert(data.end(), shared, shared + 8);
    data.insert(data.end(), {0, 0, 0, 0, 0, 0, 0, 0});  // n = 0: the last pointer is not followed
    data.insert(data.end(), shared, shared + 8);
    data.insert(data.end(), {2, 0, 0, 0, 'o', 'k'});
    // `shared` stands twice in the followed pointers, yet the leaf's data come once, as a sender
    // that tracks aliases sends them.
    data.insert(data.end(), {42, 0, 0, 0});
    feed(d, data, false);
    ASSERT_NE(coder_->flags & 0x80, 0u);
    coder_->options = NCR_ALIAS_TRACKING | NCR_OWNS_DECODED;
    uint8_t image[24];
    ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, record), 0u);
    EXPECT_EQ(static_cast<int32_t>(slot(image, 0)), -5);
    EXPECT_STREQ(static_cast<const char *>(ncr_coder_address(coder_, slot(image, 4))), "ok");
    // The sender's equal pointers became one handle, so the leaf was made once.
    EXPECT_EQ(slot(image, 8), slot(image, 12));
    const uint8_t *a = static_cast<const uint8_t *>(ncr_coder_address(coder_, slot(image, 8)));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(slot(a, 0), 42u);
    EXPECT_EQ(slot(image, 20), 0u) << "a count of 0 leaves the pointer null";
    uint8_t more;
    // Nothing is left over: the second pointer did not try to read another leaf, and the one with
    // count 0 read none.
    EXPECT_EQ(ncr_stream_read(stream_, &more, 1), NCR_STREAM_PAST_END);
    stream_->mode = NCR_FREE;
    EXPECT_EQ(ncr_code_typed(coder_, nullptr, 0, record), 0u);
}

// A peer's bits per byte comes from its descriptor: a width that would shift bytes past the
// value leaves them out instead of shifting by more than the value's bits.
TEST_F(PeerFeed, APeerWithWideBytesIsReadWithinTheValue)
{
    const ncr_tdesc value[] = {{NCR_T_RECORD, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
                               {NCR_T_RECORD_END, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> d = local_descriptor();
    // 40 bits for each byte, so the byte of significance 1 would be shifted by 40, beyond a 32-bit
    // value.
    d[1] = 40;
    d[14] = 0x23, d[15] = 0x01;  // int: most significant byte first
    feed(d, {1, 2, 3, 4}, false);
    // The last byte sent, 4, has significance 0 and is the one that fits.
    uint8_t image[4];
    ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, value), 0u);
    EXPECT_EQ(slot(image, 0), 4u) << "only the bytes that fit: the second lands 40 bits up";
}

// A peer whose doubles have no bytes: nothing can be unpacked from them, in any format.
TEST_F(PeerFeed, ADoubleOfNoBytesIsRefused)
{
    const ncr_tdesc value[] = {{NCR_T_RECORD, 0, nullptr, 0, 0}, {NCR_T_DOUBLE, 0, nullptr, 0, 0},
                               {NCR_T_RECORD_END, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> d = local_descriptor();
    d[4] = 0x02;  // VAX floating point
    // Alignment 7 and size 0.
    d[12] = 0x70;
    // A double without bytes has no table, so the last four bytes go: 26 - 4 = 22. Two zero bytes
    // then make the 24 that byte 0 announces.
    d.resize(22);
    d[0] = 24;
    d.insert(d.end(), {0, 0});
    // No data follow, as a double of no bytes sends none. The refusal must come from the format,
    // not from a message that is too short.
    feed(d, {}, false);
    uint8_t image[8];
    EXPECT_EQ(ncr_code_typed(coder_, image, sizeof image, value), NCR_CODER_FLOAT);
}

// A sender whose shorts take no bytes, announcing a count in a fragment that is not its last:
// the count alone must not make the receiver run on.
TEST_F(PeerFeed, ElementsOfNoSenderBytesAreRefused)
{
    const ncr_tdesc record[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
                                {NCR_T_POINTER, -1, kShort, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                                {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> d = local_descriptor();
    // Alignment 1 and size 0 for shorts.
    d[6] = 0x10;
    // The count is 0x7fffffff and the pointer is not null. The last argument leaves the fragment
    // unmarked as the final one, so the end of the message cannot stop the decoder either.
    feed(d, {0xff, 0xff, 0xff, 0x7f, 1, 0, 0, 0}, false, false);
    ASSERT_NE(coder_->flags & NCR_LAYOUT_FLAGS, 0u);
    coder_->options = NCR_OWNS_DECODED;
    uint8_t image[8];
    EXPECT_EQ(ncr_code_typed(coder_, image, sizeof image, record), NCR_CODER_REPRESENTATION);
    // The free pass is run after the failed decode as well and must cope with a value that was
    // never finished.
    stream_->mode = NCR_FREE;
    EXPECT_EQ(ncr_code_typed(coder_, nullptr, 0, record), 0u);
}

// A preallocated record: what its pointers reach goes into the memory the caller's pointers
// already hold, and the slots keep the caller's handles.
TEST_F(PeerFeed, APreallocatedRecordFillsTheCallersMemory)
{
    const ncr_tdesc leaf[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
                              {NCR_T_RECORD_END, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
    // {int n; short values[n] *; text *name; leaf *child}
    const ncr_tdesc record[] = {{NCR_T_RECORD | NCR_M_ROOT | NCR_M_PREALLOCATED, 0, nullptr, 0, 0},
                                {NCR_T_INT, 0, nullptr, 0, 0},          {NCR_T_POINTER, -1, kShort, 0, 0},
                                {NCR_T_POINTER, 0, kText, 0, 0},        {NCR_T_POINTER, 1, leaf, 0, 0},
                                {NCR_T_RECORD_END, 0, nullptr, 0, 0},   {0, 0, nullptr, 0, 0}};
    int16_t values[] = {4, -4};
    char name[] = "sent";
    uint8_t child[4];
    put(child, 0, 77);
    uint8_t image[16];
    put(image, 0, 2);
    put(image, 4, ncr_coder_handle(coder_, values));
    put(image, 8, ncr_coder_handle(coder_, name));
    put(image, 12, ncr_coder_handle(coder_, child));
    std::vector<uint8_t> raw;
    // Called for `raw`, the message with its framing, which echo sends back below.
    encode(image, sizeof image, record, &raw);
    int16_t into_values[2] = {};
    char into_name[8] = {};
    uint8_t into_child[4] = {};
    uint8_t into[16] = {};
    // In the order of the pointer entries: values at slot 4, name at 8, child at 12.
    const uint32_t mine[] = {ncr_coder_handle(coder_, into_values), ncr_coder_handle(coder_, into_name),
                             ncr_coder_handle(coder_, into_child)};
    for (int k = 0; k < 3; ++k)
        put(into, 4 + 4 * k, mine[k]);
    // The plan lists, for each pointer entry of the descriptor, the handles found in the image:
    // three entries here, the second being the name's.
    ncr_storage_plan plan;
    ASSERT_EQ(ncr_pointer_values(coder_, record, into, 1, &plan), 0u);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[1].second, std::vector<uint32_t>{mine[1]});
    echo(raw);
    // The record's NCR_M_PREALLOCATED makes the decoder write through the handles already in
    // `into` where it would otherwise make blocks of its own.
    ASSERT_EQ(ncr_code_typed(coder_, into, sizeof into, record), 0u);
    EXPECT_EQ(into_values[0], 4);
    EXPECT_EQ(into_values[1], -4);
    EXPECT_STREQ(into_name, "sent");
    EXPECT_EQ(slot(into_child, 0), 77u);
    // If a handle had changed, the caller would find new blocks where it expected its own memory.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(slot(into, 4 + 4 * k), mine[k]);
    // A sender's pointer the caller holds no memory for is refused.
    put(into, 8, 0);
    // The first message has been read, so the value is sent again. This raw form has no descriptor
    // in it, which is right for a stream that has already received one.
    encode(image, sizeof image, record, &raw);
    echo(raw);
    EXPECT_EQ(ncr_code_typed(coder_, into, sizeof into, record), NCR_CODER_DESCRIPTOR);
}

// An interior pointer travels as its place inside the record: a byte offset with the element
// and member numbers, which are all a re-laid-out record can use.
TEST_F(PeerFeed, InteriorPointersKeepTheirPlaceInTheRecord)
{
    // {int v; pointer into items; record {int a; short b} items[3]}
    ncr_tdesc record[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
                          {NCR_T_POINTER | NCR_M_INTERIOR, 1, nullptr, 0, 0}, {NCR_T_RECORD, 3, nullptr, 0, 0},
                          {NCR_T_INT, 0, nullptr, 0, 0},           {NCR_T_SHORT, 0, nullptr, 0, 0},
                          {NCR_T_RECORD_END, 0, nullptr, 0, 0},    {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                          {0, 0, nullptr, 0, 0}};
    // The entry refers to a later element of its own array, so it is set after the array exists,
    // and the array cannot be const.
    record[2].sub = &record[3];
    uint8_t image[32] = {};
    put(image, 0, 5);
    // Items start at 8 and take 8 bytes each, an int, a short and two of padding. The b of item 1
    // is therefore at 8 + 8 + 4 = 20.
    put(image, 4, ncr_coder_handle(coder_, image + 8 + 8 + 4));  // items[1].b
    std::vector<uint8_t> raw;
    const std::vector<uint8_t> wire = encode(image, sizeof image, record, &raw);
    // The record's 32 bytes and one word that holds the interior pointer's place.
    ASSERT_EQ(wire.size(), 36u);
    // The byte offset counts from the first item: 20 - 8 = 12. Above it stand the element number
    // 1, from bit 16, and the member number 2, from bit 25, with a as member 1 and b as member 2.
    EXPECT_EQ(slot(wire.data(), 32), 12u | 1u << 16 | 2u << 25);
    echo(raw);
    uint8_t got[32] = {};
    ASSERT_EQ(ncr_code_typed(coder_, got, sizeof got, record), 0u);
    // The pointer leads into `got`, not into the image it was encoded from.
    EXPECT_EQ(ncr_coder_address(coder_, slot(got, 4)), got + 20);
}

TEST_F(PeerFeed, AnInteriorPointerFromAReLaidOutRecordFindsItsElement)
{
    ncr_tdesc record[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
                          {NCR_T_POINTER | NCR_M_INTERIOR, 1, nullptr, 0, 0}, {NCR_T_RECORD, 3, nullptr, 0, 0},
                          {NCR_T_INT, 0, nullptr, 0, 0},           {NCR_T_SHORT, 0, nullptr, 0, 0},
                          {NCR_T_RECORD_END, 0, nullptr, 0, 0},    {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                          {0, 0, nullptr, 0, 0}};
    record[2].sub = &record[3];
    std::vector<uint8_t> d = local_descriptor();
    // Pointers of 8 bytes move the items from offset 8 to 16 in the sender's record, so a byte
    // offset from there cannot simply be taken over.
    d[9] = 0x78;  // 8-byte pointers
    std::vector<uint8_t> data = {5, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Three items of 8 zero bytes each; their values do not matter here.
    data.resize(data.size() + 24);
    // Little-endian 2 << 16: element 2, with byte offset and member number both 0. The element
    // number alone must find the place.
    data.insert(data.end(), {0, 0, 2, 0});
    feed(d, data, false);
    uint8_t got[32] = {};
    ASSERT_EQ(ncr_code_typed(coder_, got, sizeof got, record), 0u);
    EXPECT_EQ(ncr_coder_address(coder_, slot(got, 4)), got + 8 + 2 * 8) << "the third record";
}

// Two descriptors describe the same value when their entries and everything they reach agree.
bool same_descriptor(const ncr_tdesc *a, const ncr_tdesc *b, int depth = 0)
{
    // Both arrays are walked together. The end is tested after the comparison, so two descriptors
    // of different length differ at the shorter one's end.
    for (size_t k = 0;; ++k) {
        // For sub it is compared only whether both have one: the addresses of a received copy
        // differ from the sender's by nature.
        if (a[k].code != b[k].code || a[k].count != b[k].count || a[k].aux != b[k].aux ||
            a[k].fixed_size != b[k].fixed_size || !a[k].sub != !b[k].sub)
            return false;
        // The depth limit makes the walk end for a descriptor that refers to itself.
        if (a[k].sub && depth < 4 && !same_descriptor(a[k].sub, b[k].sub, depth + 1))
            return false;
        if (!a[k].code && !a[k].count && !a[k].sub)
            return true;
    }
}

TEST_F(PeerFeed, ADescriptorSentAheadOfItsValueDescribesItAtTheReceiver)
{
    ncr_layout top, child;
    ASSERT_EQ(ncr_layout_compile(kTop, *ncr_rep_local(nullptr), 2, &top), 0u);
    ASSERT_EQ(ncr_layout_compile(kChild, *ncr_rep_local(nullptr), 2, &child), 0u);
    auto at = [](const ncr_layout &l, size_t entry) { return static_cast<size_t>(l.entries[entry].offset); };
    char name[] = "top", child_name[] = "leaf";
    int16_t values[] = {-5, 300};
    std::vector<uint8_t> leaf(child.size);
    put(leaf.data(), at(child, 2), ncr_coder_handle(coder_, child_name));
    std::vector<uint8_t> image(top.size);
    put(image.data(), at(top, 1), static_cast<uint32_t>(-5));
    put(image.data(), at(top, 2), ncr_coder_handle(coder_, name));
    put(image.data(), at(top, 3), 2);
    put(image.data(), at(top, 4), ncr_coder_handle(coder_, values));
    // The other two child slots stay null, so one leaf goes out and the expected size below does
    // not depend on alias tracking.
    put(image.data(), at(top, 5), ncr_coder_handle(coder_, leaf.data()));
    // A dynamic entry carries the real descriptor in its sub. The sender needs it; the receiver's
    // copy further down has none and takes what arrives.
    const ncr_tdesc dynamic[] = {{NCR_M_DYNAMIC, 0, kTop, 0, 0}, {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> raw;
    const std::vector<uint8_t> wire = encode(image.data(), top.size, dynamic, &raw);
    // The root's slot; then kTop (9 entries), kText, kShort and kChild, each once, as counted
    // arrays of 20-byte entries; then the value as it goes without its descriptor.
    const size_t descriptors = 4 + (4 + 9 * 20) + (4 + 20) + (4 + 20) + (4 + 4 * 20);
    // After the record come "top" with its length, 4 + 3, the two shorts, 4, and the leaf with its
    // length and four letters.
    ASSERT_EQ(wire.size(), descriptors + top.size + 4 + 3 + 4 + child.size + 4 + 4);
    // The root's slot fills the first 4 bytes, then comes the count. It is 9 because the closing
    // zero entry of kTop is not sent.
    EXPECT_EQ(slot(wire.data(), 4), 9u);
    EXPECT_EQ(slot(wire.data(), 8), kTop[0].code);
    // Entries start at byte 8 and have 20 bytes, with the code first and the count 4 bytes in;
    // this is the count of the second entry.
    EXPECT_EQ(slot(wire.data(), 8 + 20 + 4), static_cast<uint32_t>(kTop[1].count));
    EXPECT_EQ(slot(wire.data(), 4 + 4 + 9 * 20), 1u) << "kText follows kTop";
    EXPECT_EQ(std::memcmp(wire.data() + descriptors, image.data(), top.size), 0);

    echo(raw);
    const ncr_tdesc received[] = {{NCR_M_DYNAMIC, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
    void *got = nullptr;
    ASSERT_EQ(ncr_code_typed(coder_, &got, 0, received), 0u);
    // kTop, kText, kShort and kChild, each rebuilt once however many entries refer to it.
    ASSERT_EQ(coder_->received_descriptors.size(), 4u);
    EXPECT_TRUE(same_descriptor(coder_->received_descriptors[0].get(), kTop));
    const uint8_t *g = static_cast<const uint8_t *>(got);
    EXPECT_EQ(static_cast<int32_t>(slot(g, at(top, 1))), -5);
    EXPECT_STREQ(static_cast<const char *>(ncr_coder_address(coder_, slot(g, at(top, 2)))), "top");
    EXPECT_EQ(std::memcmp(ncr_coder_address(coder_, slot(g, at(top, 4))), values, sizeof values), 0);
    const uint8_t *decoded_leaf = static_cast<const uint8_t *>(ncr_coder_address(coder_, slot(g, at(top, 5))));
    ASSERT_NE(decoded_leaf, nullptr);
    EXPECT_STREQ(static_cast<const char *>(ncr_coder_address(coder_, slot(decoded_leaf, at(child, 2)))), "leaf");
    // Set as late as this, it still lets the pass below free the record and the descriptors that
    // came with it.
    coder_->options = NCR_OWNS_DECODED;
    stream_->mode = NCR_FREE;
    EXPECT_EQ(ncr_code_typed(coder_, nullptr, 0, received), 0u);
    EXPECT_TRUE(coder_->received_descriptors.empty());

    // `received` has no descriptor of its own, and the one that once arrived is gone, so there is
    // nothing to encode by.
    stream_->mode = NCR_ENCODE;
    EXPECT_EQ(ncr_code_typed(coder_, image.data(), top.size, received), NCR_CODER_DESCRIPTOR) << "no descriptor";
}

// A big-endian sender's descriptor is converted like any value before it describes the next.
TEST_F(PeerFeed, ABigEndianSendersDescriptorIsConvertedFirst)
{
    std::vector<uint8_t> d = local_descriptor();
    d[13] = 0x01;
    for (int k : {14, 16, 18, 20})
        d[k] = 0x23, d[k + 1] = 0x01;
    d[22] = 0x67, d[23] = 0x45, d[24] = 0x23, d[25] = 0x01;
    d[0] = 28;
    d.push_back(0);
    d.push_back(0);
    std::vector<uint8_t> data;
    // Appends a word with its most significant byte first.
    auto be = [&](uint32_t v) {
        for (int k = 3; k >= 0; --k)
            data.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    // {root record; signed int; pointer to text; record end}, then {text}, then the value.
    be(1);
    // Four entries follow, each of five words: code, count, sub and two more that are 0 here. The
    // pointer's sub is 2, which is not null, so its descriptor comes next.
    be(4);
    for (uint32_t v : {0x21000u, 0u, 0u, 0u, 0u, 0x8004u, 0u, 0u, 0u, 0u, 0x10u, 0u, 2u, 0u, 0u, 0x2000u, 0u, 0u, 0u, 0u})
        be(v);
    be(1);
    for (uint32_t v : {0x4000u, 0u, 0u, 0u, 0u})
        be(v);
    // The value itself: -5, a name slot that is not null, then the text's length 3 and its
    // letters.
    be(static_cast<uint32_t>(-5));
    be(3);
    be(3);
    data.insert(data.end(), {'a', 'b', 'c'});
    feed(d, data, true);
    ASSERT_NE(coder_->flags, 0u);
    const ncr_tdesc dynamic[] = {{NCR_M_DYNAMIC, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
    void *got = nullptr;
    ASSERT_EQ(ncr_code_typed(coder_, &got, 0, dynamic), 0u);
    // The same four entries in this process's terms. The comparison fails if a word was used
    // before its bytes were turned.
    const ncr_tdesc expected[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0},
                                  {NCR_T_INT | NCR_M_SIGNED, 0, nullptr, 0, 0},
                                  {NCR_T_POINTER, 0, kText, 0, 0},
                                  {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                                  {0, 0, nullptr, 0, 0}};
    ASSERT_FALSE(coder_->received_descriptors.empty());
    EXPECT_TRUE(same_descriptor(coder_->received_descriptors[0].get(), expected));
    const uint8_t *g = static_cast<const uint8_t *>(got);
    EXPECT_EQ(static_cast<int32_t>(slot(g, 0)), -5);
    EXPECT_STREQ(static_cast<const char *>(ncr_coder_address(coder_, slot(g, 4))), "abc");
    coder_->options = NCR_OWNS_DECODED;
    stream_->mode = NCR_FREE;
    EXPECT_EQ(ncr_code_typed(coder_, nullptr, 0, dynamic), 0u);
}

// A self-referring list node travels once, and its received form refers to itself.
TEST_F(PeerFeed, ASelfReferringDescriptorTravelsOnce)
{
    static const ncr_tdesc list[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
                                     {NCR_T_POINTER, 1, list, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                                     {0, 0, nullptr, 0, 0}};
    // The second node's pointer stays 0 and ends the list.
    uint8_t second[8] = {}, first[8] = {};
    put(second, 0, 2);
    put(first, 0, 1);
    put(first, 4, ncr_coder_handle(coder_, second));
    const ncr_tdesc dynamic[] = {{NCR_M_DYNAMIC, 0, list, 0, 0}, {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> raw;
    // The root's slot, the entry count, four entries of 20 bytes and two nodes of 8: 4 + 4 + 80 +
    // 16 = 104. Sent once for each reference, the descriptor would have no end.
    EXPECT_EQ(encode(first, sizeof first, dynamic, &raw).size(), 4 + 4 + 4 * 20 + 16u);
    echo(raw);
    void *got = nullptr;
    ASSERT_EQ(ncr_code_typed(coder_, &got, 0, dynamic), 0u);
    ASSERT_EQ(coder_->received_descriptors.size(), 1u);
    const ncr_tdesc *d = coder_->received_descriptors[0].get();
    // The pointer entry must lead back to the received array, not to the sender's `list`, which
    // another process could not reach.
    EXPECT_EQ(d[2].sub, d);
    const uint8_t *next = static_cast<const uint8_t *>(ncr_coder_address(coder_, slot(static_cast<uint8_t *>(got), 4)));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(slot(next, 0), 2u);
    coder_->options = NCR_OWNS_DECODED;
    stream_->mode = NCR_FREE;
    EXPECT_EQ(ncr_code_typed(coder_, nullptr, 0, dynamic), 0u);
}

// What a peer sends as a descriptor is checked before any value is read by it.
TEST_F(PeerFeed, ReceivedDescriptorsAreCheckedBeforeTheirValue)
{
    // Writes one entry the way a little-endian peer sends it: code, count, sub and two zero words.
    auto entry = [](std::vector<uint8_t> *w, uint32_t code, int32_t count, uint32_t sub) {
        for (uint32_t v : {code, static_cast<uint32_t>(count), sub, 0u, 0u})
            for (int k = 0; k < 4; ++k)
                w->push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    struct {
        const char *what;
        // The code and the count of each entry; the sub is sent as 0 in all of them.
        std::vector<std::pair<uint32_t, int32_t>> entries;
        uint32_t status;
    } cases[] = {
        {"an unknown type code", {{NCR_T_RECORD, 0}, {0x3, 0}, {NCR_T_RECORD_END, 0}}, NCR_CODER_TYPE},
        {"a record end without a record", {{NCR_T_RECORD_END, 0}}, NCR_CODER_DESCRIPTOR},
        {"a descriptor that is itself dynamic", {{NCR_M_DYNAMIC | NCR_T_RECORD, 0}, {NCR_T_RECORD_END, 0}},
         NCR_CODER_DESCRIPTOR},
        {"a value past what any message holds", {{NCR_T_RECORD, 0}, {NCR_T_CHAR, 0x7fffffff}, {NCR_T_RECORD_END, 0}},
         NCR_CODER_TOO_LONG},
        {"a record repeated past any message", {{NCR_T_RECORD, 0x7fffffff}, {NCR_T_INT, 0}, {NCR_T_RECORD_END, 0}},
         NCR_CODER_TOO_LONG},
        {"an element of a record that overflows its offsets",
         {{NCR_T_RECORD, 0}, {NCR_T_INT, 0x3fffffff}, {NCR_T_INT, 0x3fffffff}, {NCR_T_RECORD_END, 0}},
         NCR_CODER_TOO_LONG},
    };
    for (const auto &c : cases) {
        // A root slot that is not null, so that a descriptor is expected to follow.
        std::vector<uint8_t> data = {1, 0, 0, 0};
        const uint32_t n = static_cast<uint32_t>(c.entries.size());
        for (int k = 0; k < 4; ++k)
            data.push_back(static_cast<uint8_t>(n >> (8 * k)));
        for (const auto &e : c.entries)
            entry(&data, e.first, e.second, 0);
        // Zero bytes behind the descriptor give a decoder that went on something to read. The
        // expected status must therefore come from the check and not from the end of the message.
        data.resize(data.size() + 64);
        // The cases share one stream, so the representation descriptor goes ahead of the first
        // message alone.
        feed(sent_ ? std::vector<uint8_t>() : local_descriptor(), data, false);
        sent_ = true;
        const ncr_tdesc dynamic[] = {{NCR_M_DYNAMIC, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
        void *got = nullptr;
        EXPECT_EQ(ncr_code_typed(coder_, &got, 0, dynamic), c.status) << c.what;
        // Still null: the refusal came before a record was made for the value.
        EXPECT_EQ(got, nullptr) << c.what;
        // Each case is freed before the next, so nothing received for one descriptor is left in
        // the coder for another.
        stream_->mode = NCR_FREE;
        EXPECT_EQ(ncr_code_typed(coder_, nullptr, 0, dynamic), 0u);
    }
}

// The two transports over one end of a socket pair, the test holding the other.
class Transports : public ::testing::Test {
protected:
    // Stops short of a stream, unlike PeerFeed, because the tests create one of their own on
    // connection_ and look at how that goes.
    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        ASSERT_EQ(nlstdgg(&net_, 9), 0);
        ASSERT_EQ(ncr_global_create(0, &global_, 4, net_), 0u);
        connection_.fd = fds_[0];
    }
    void TearDown() override
    {
        ncr_global_destroy(global_);
        nlstdstp(net_);
        close(fds_[0]);
        // A test that closes the peer's end itself sets it to -1, so that the number is not closed
        // a second time here.
        if (fds_[1] >= 0)
            close(fds_[1]);
    }
    int fds_[2];
    nl_global *net_ = nullptr;
    ncr_global *global_ = nullptr;
    ncr_connection connection_;
};

TEST_F(Transports, AKubStreamsBuffersAreAtLeastEightKilobytesEach)
{
    // A request for 100 is raised to 8192, while 32768 is above the least size and stays as it is.
    for (const auto &[asked, got] : {std::pair<size_t, size_t>{100, 8192}, {32768, 32768}}) {
        ncr_stream *stream = nullptr;
        ASSERT_EQ(ncrs_kub_create(global_, &stream, &connection_, NCR_FRESH, asked), 0u);
        EXPECT_EQ(stream->receive_size, got);
        EXPECT_EQ(stream->send_size, got);
        // The send buffer starts where the receive buffer ends.
        EXPECT_EQ(stream->send, stream->receive + got) << "one block, receive half first";
        ncr_stream_destroy(stream);
    }
}

TEST_F(Transports, ABnsStreamWorksInTheConnectionsBuffersAndHandsThemOver)
{
    ncr_stream *stream = nullptr;
    EXPECT_EQ(ncrs_bns_create(global_, &stream, &connection_, NCR_FRESH), NCR_STREAM_TRANSPORT)
        << "a connection without buffers";
    // A failed create leaves the caller's pointer null, so there is nothing to destroy.
    EXPECT_EQ(stream, nullptr);
    ASSERT_EQ(nsballoc(&connection_.buffer_record.receive, 8192), 0);
    ASSERT_EQ(nsballoc(&connection_.buffer_record.send, 8192), 0);
    // The buffers alone are not enough: the connection must also point to the record that holds
    // them before a stream can be made on it.
    connection_.buffers = &connection_.buffer_record;
    ASSERT_EQ(ncrs_bns_create(global_, &stream, &connection_, NCR_ENCODE), 0u);
    // The stream holds the connection's own addresses, not copies, so the buffers must stay in
    // place as long as the stream is used.
    EXPECT_EQ(stream->send, connection_.buffer_record.send.address);
    EXPECT_EQ(stream->receive, connection_.buffer_record.receive.address);
    uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(ncr_stream_write(stream, bytes, sizeof bytes), 0u);
    ASSERT_EQ(ncr_stream_end_message(stream, 1), 0u);
    std::vector<uint8_t> out(1024);
    // Takes in the descriptor, the fragment header and the five bytes, so that the whole can be
    // sent back below as a peer's message.
    const ssize_t n = recv(fds_[1], out.data(), out.size(), MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    EXPECT_EQ(connection_.buffer_record.send.length, static_cast<size_t>(n)) << "the length handed over";
    EXPECT_EQ(connection_.flag, 1);
    // What comes back is read where the stream reads, behind the bytes it keeps.
    ASSERT_EQ(write(fds_[1], out.data(), static_cast<size_t>(n)), n);
    stream->mode = NCR_DECODE;
    ASSERT_EQ(ncr_stream_next_message(stream), 0u);
    uint8_t back[5] = {};
    ASSERT_EQ(ncr_stream_read(stream, back, sizeof back), 0u);
    EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);
    ncr_stream_destroy(stream);
    // Destroying the stream does not take the buffers with it, since it only borrowed them.
    EXPECT_EQ(connection_.buffers->send.address, connection_.buffer_record.send.address) << "the connection keeps its buffers";
}

TEST_F(Transports, FailuresFollowTheConnectionsError)
{
    close(fds_[1]);
    fds_[1] = -1;
    const uint8_t byte = 7;
    uint8_t in[4];
    EXPECT_EQ(ncrs_kub_receive(&connection_, in, sizeof in), 0) << "the peer closed: no bytes";
    // The failure must arrive as a return value. A plain write to a closed socket could raise
    // SIGPIPE and end the test program.
    EXPECT_EQ(ncrs_kub_send(&connection_, &byte, 1), -1);
    EXPECT_EQ(connection_.last_error, NSD_TRANSFER_FAILED);
    EXPECT_EQ(ncrs_kub_send_now(&connection_, &byte, 1), 0) << "a failed send-now is never -1";
    // Reset so that the error found below is the one of the next call.
    connection_.last_error = 0;
    size_t length = 1;
    EXPECT_EQ(nsdo(&connection_, 99, in, &length, &connection_.flag, 0, 3), -1) << "an unknown operation";
    EXPECT_EQ(connection_.last_error, 22);
    // Both size fields are 4, so the buffer is already full and a receive has nowhere to put a
    // byte.
    nsd_buffer full{in, sizeof in, sizeof in, 0};
    EXPECT_EQ(nsdo(&connection_, NSD_RECEIVE_BUFFER, &full, nullptr, &connection_.flag, 0, 3), -1)
        << "a receive buffer without room";
}

} // namespace

namespace {

const ncr_tdesc kPipe[] = {{NCR_T_CHAR | NCR_M_PIPE, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};

// A pipe of test chunks: pull hands them out in turn, marking the last; push keeps what
// arrives; each counts its calls.
struct test_pipe : ncr_pipe {
    std::vector<std::string> out;
    size_t next = 0;
    std::vector<std::string> in;
    int ends = 0;
    // Makes push answer with a failure, after it has kept the chunk.
    bool refuse = false;
    test_pipe()
    {
        // The callbacks are lambdas without captures and find the object through `user`. As that
        // points to the object itself, a test_pipe must not be copied or moved.
        user = this;
        // Lends the chunk instead of copying it: the pointer leads into `out`, which must stay
        // unchanged until the coder has sent the bytes. A result of 1 means that there was nothing
        // left to hand out.
        pull = [](ncr_pipe *p, uint8_t **chunk) -> uint32_t {
            auto *t = static_cast<test_pipe *>(p->user);
            if (t->next >= t->out.size())
                return 1;
            std::string &c = t->out[t->next++];
            *chunk = reinterpret_cast<uint8_t *>(c.data());
            p->chunk_size = static_cast<uint32_t>(c.size());
            // Bit 0 marks the last chunk and is set together with that chunk, so the coder need
            // not pull once more to learn that the pipe is over.
            if (t->next == t->out.size())
                p->flags |= 1;
            return 0;
        };
        push = [](ncr_pipe *p, uint8_t *chunk) -> uint32_t {
            auto *t = static_cast<test_pipe *>(p->user);
            // Kept before the answer, so a refused chunk is counted in `in` as well.
            t->in.emplace_back(reinterpret_cast<char *>(chunk), p->chunk_size);
            return t->refuse ? 1u : 0u;
        };
        end = [](ncr_pipe *p, uint8_t *) { ++static_cast<test_pipe *>(p->user)->ends; };
    }
};

TEST_F(PeerFeed, APipeTravelsAsItsChunksAndComesBack)
{
    test_pipe sent;
    sent.out = {"hello", ""};
    std::vector<uint8_t> raw;
    const std::vector<uint8_t> wire = encode(&sent, 0, kPipe, &raw);
    // Each chunk is a flag byte, a 4-byte size and its data: 0, 5, hello, then 1 for the last,
    // size 0 and no data. The empty chunk travels and so carries the end mark.
    EXPECT_EQ(wire, (std::vector<uint8_t>{0, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 1, 0, 0, 0, 0}));
    EXPECT_EQ(sent.ends, 1);
    echo(raw);
    test_pipe received;
    ASSERT_EQ(ncr_code_typed(coder_, &received, 0, kPipe), 0u);
    EXPECT_EQ(received.in, (std::vector<std::string>{"hello", ""}));
    EXPECT_EQ(received.ends, 1);
    // One already marked last sends nothing, and a failed pull ends the pipe.
    test_pipe done;
    done.flags = 1;
    EXPECT_EQ(encode(&done, 0, kPipe), std::vector<uint8_t>());
    EXPECT_EQ(done.ends, 1);
    // No chunks and no end mark, so the first pull fails.
    test_pipe dry;
    // Coded directly and not through encode(), which expects success.
    stream_->mode = NCR_ENCODE;
    EXPECT_EQ(ncr_code_typed(coder_, &dry, 0, kPipe), NCR_CODER_PIPE);
    EXPECT_EQ(dry.ends, 1);
}

// The chunk size is the sender's int: a big-endian peer's is converted in place, an 8-byte-long
// peer's is read through the re-layout decode.
TEST_F(PeerFeed, PipeChunkSizesAreTheSendersInts)
{
    std::vector<uint8_t> big = local_descriptor();
    // The int's table is among those turned, and it is the one that matters for the chunk sizes.
    for (int k : {14, 16, 18, 20})
        big[k] = 0x23, big[k + 1] = 0x01;
    std::vector<uint8_t> wide = local_descriptor();
    wide[8] = 0x78;
    // Long's table grows by two bytes, as it does for each peer with an 8-byte long.
    wide.insert(wide.begin() + 18, {0x54, 0x76});
    wide[0] = static_cast<uint8_t>(wide.size());
    const struct {
        std::vector<uint8_t> descriptor;
        bool big_endian;
        uint32_t layout;  // expected NCR_LAYOUT_FLAGS part of the coder flags: 0 or not
    } rows[] = {{big, true, 0}, {wide, false, 1}};
    for (const auto &r : rows) {
        // The flag bytes are 2 and then 3, so a receiver that took the whole byte for the end mark
        // would stop after the first chunk: bit 0 alone decides.
        const std::vector<uint8_t> data =
            r.big_endian ? std::vector<uint8_t>{2, 0, 0, 0, 3, 'a', 'b', 'c', 3, 0, 0, 0, 1, 'z'}
                         : std::vector<uint8_t>{2, 3, 0, 0, 0, 'a', 'b', 'c', 3, 1, 0, 0, 0, 'z'};
        // Each row brings a descriptor of its own, which a stream accepts at its start, so the
        // fixture is built anew.
        TearDown();
        SetUp();
        feed(r.descriptor, data, r.big_endian);
        EXPECT_NE(coder_->flags, 0u);
        EXPECT_EQ((coder_->flags & NCR_LAYOUT_FLAGS) != 0, r.layout != 0);
        test_pipe received;
        ASSERT_EQ(ncr_code_typed(coder_, &received, 0, kPipe), 0u);
        EXPECT_EQ(received.in, (std::vector<std::string>{"abc", "z"}));
        EXPECT_EQ(received.ends, 1);
    }
}

TEST_F(PeerFeed, ARefusedChunkOrAnOversizedOneEndsThePipe)
{
    // Two chunks are sent, "x" and an empty last one. The second must not reach push after the
    // first is refused.
    feed(local_descriptor(), {0, 1, 0, 0, 0, 'x', 1, 0, 0, 0, 0}, false);
    test_pipe refusing;
    refusing.refuse = true;
    EXPECT_EQ(ncr_code_typed(coder_, &refusing, 0, kPipe), NCR_CODER_PIPE);
    EXPECT_EQ(refusing.in.size(), 1u);
    // The end callback runs once on failure too, so a pipe can count on it to release what it
    // holds.
    EXPECT_EQ(refusing.ends, 1);
    TearDown();
    SetUp();
    // A last chunk that claims 0x7fffffff bytes and brings none. It has to be refused by its size,
    // before push sees it.
    feed(local_descriptor(), {1, 0xff, 0xff, 0xff, 0x7f}, false);
    test_pipe huge;
    EXPECT_EQ(ncr_code_typed(coder_, &huge, 0, kPipe), NCR_CODER_TOO_LONG);
    EXPECT_TRUE(huge.in.empty());
    EXPECT_EQ(huge.ends, 1);
}

} // namespace

namespace {

// A peer whose character set is the foreign one (EBCDIC): the characters of its texts arrive
// translated, in place and re-laid out, in a record and behind a root record's pointer; its
// chars stay as they came.
TEST_F(PeerFeed, AForeignPeersTextsAreTranslated)
{
    // The text has a fixed count of 4, so it lies in the record itself, without a length ahead of
    // it.
    const ncr_tdesc text_record[] = {{NCR_T_RECORD, 0, nullptr, 0, 0}, {NCR_T_CHAR, 0, nullptr, 0, 0},
                                     {NCR_T_TEXT, 4, nullptr, 0, 0},   {NCR_T_LONG, 0, nullptr, 0, 0},
                                     {NCR_T_RECORD_END, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
    const ncr_tdesc root[] = {{NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
                              {NCR_T_POINTER, 0, kText, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                              {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> foreign = local_descriptor();
    // 0x81 in place of 0x01 marks the foreign character set; the number formats stay as they are
    // here.
    foreign[4] = 0x81;
    // The same peer with an 8-byte long, so the translation is also tried where the record has to
    // be re-laid out.
    std::vector<uint8_t> wide = foreign;
    wide[8] = 0x78;
    wide.insert(wide.begin() + 18, {0x54, 0x76});
    wide[0] = static_cast<uint8_t>(wide.size());
    // In both rows the long starts at 8, after the char, the four characters and three bytes of
    // padding. They differ in its width, so the records have 12 and 16 bytes, while the decoded
    // image has 12 for both.
    const struct {
        std::vector<uint8_t> descriptor;
        std::vector<uint8_t> record;  // {char 0x81; text "AB1?" in EBCDIC; long 9} as the peer lays it out
    } rows[] = {
        {foreign, {0x81, 0xc1, 0xc2, 0xf1, 0x6f, 0, 0, 0, 9, 0, 0, 0}},
        {wide, {0x81, 0xc1, 0xc2, 0xf1, 0x6f, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &r : rows) {
        TearDown();
        SetUp();
        feed(r.descriptor, r.record, false);
        EXPECT_EQ(coder_->flags & 0x2, 0x2u);
        uint8_t image[12] = {};
        ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, text_record), 0u);
        // 0x81 is the letter a in EBCDIC, so a translated char would show as 'a' here; the text
        // behind the pointer below does turn 0x81 into that.
        EXPECT_EQ(image[0], 0x81) << "a char is not translated";
        EXPECT_EQ(std::string(reinterpret_cast<char *>(image + 1), 4), "AB1?");
        EXPECT_EQ(image[8], 9);
    }
    TearDown();
    SetUp();
    // 7, a name slot that is not null, the length 3 and the letters abc in EBCDIC. The length is a
    // number and must not be translated with them.
    feed(foreign, {7, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0x81, 0x82, 0x83}, false);
    uint8_t image[8] = {};
    ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, root), 0u);
    uint32_t handle;
    std::memcpy(&handle, image + 4, 4);
    const char *text = static_cast<const char *>(ncr_coder_address(coder_, handle));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, 3), "abc");
    coder_->options = NCR_OWNS_DECODED;
    stream_->mode = NCR_FREE;
    ncr_code_typed(coder_, nullptr, 0, root);
}

} // namespace
