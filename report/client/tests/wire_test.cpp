// The wire coders: the local representation descriptor, coder flags of differing peers, and
// values from big-endian, 8-byte-long and one's-complement peers through the three decode
// strategies, fed as a peer would frame them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "ncr.h"
#include "netlayer.h"

namespace {

std::vector<uint8_t> local_descriptor()
{
    const uint8_t *d;
    uint32_t n;
    ncr_rep_build(nullptr, &d, 0x1ff, &n);
    return std::vector<uint8_t>(d, d + n);
}

TEST(Wire, LocalDescriptorIsTheTwentySixBytesAndParsesBack)
{
    const std::vector<uint8_t> expected = {0x1a, 0x08, 0xff, 0x01, 0x01, 0x00, 0x12, 0x34, 0x34, 0x34, 0x34, 0x34, 0x78,
                                           0x10, 0x10, 0x32, 0x10, 0x32, 0x10, 0x32, 0x10, 0x32, 0x10, 0x32, 0x54, 0x76};
    const std::vector<uint8_t> d = local_descriptor();
    EXPECT_EQ(d, expected);
    ncr_rep peer;
    ASSERT_EQ(ncr_rep_parse(nullptr, d.data(), d.size(), &peer, nullptr, nullptr), 0u);
    EXPECT_EQ(ncr_rep_flags(*ncr_rep_local(nullptr), &peer), 0u);
    std::vector<uint8_t> reversed = d;
    reversed[16] = 0x23;  // long table 3, 2, 1, 0
    reversed[17] = 0x01;
    ASSERT_EQ(ncr_rep_parse(nullptr, reversed.data(), reversed.size(), &peer, nullptr, nullptr), 0u);
    EXPECT_EQ(ncr_rep_flags(*ncr_rep_local(nullptr), &peer), 0x400000u);
    uint8_t three[3] = {3, 8, 0};
    EXPECT_EQ(ncr_rep_parse(nullptr, three, 3, &peer, nullptr, nullptr), NCR_CODER_TOO_LONG);
    uint8_t bad[4] = {3, 8, 0, 0};
    EXPECT_EQ(ncr_rep_parse(nullptr, bad, 4, &peer, nullptr, nullptr), NCR_CODER_REPRESENTATION);
}

// A stream whose peer is whatever bytes the test writes into the other end of a socket pair.
class PeerFeed : public ::testing::Test {
protected:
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
        ncr_coder_destroy(coder_);
        ncr_stream_destroy(stream_);
        ncr_global_destroy(global_);
        nlstdstp(net_);
        close(fds_[0]);
        close(fds_[1]);
    }
    // Sends the peer's descriptor and one final fragment holding `data` (header in `order`).
    void feed(const std::vector<uint8_t> &descriptor, const std::vector<uint8_t> &data, bool big_endian)
    {
        std::vector<uint8_t> bytes = descriptor;
        const uint32_t header = static_cast<uint32_t>(data.size()) | 0x80000000u;
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<uint8_t>(header >> (8 * (big_endian ? 3 - k : k))));
        bytes.insert(bytes.end(), data.begin(), data.end());
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        stream_->mode = NCR_DECODE;
        ASSERT_EQ(ncr_stream_next_message(stream_), 0u);
        ncr_rep_set_peer(coder_, &stream_->peer);
    }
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

struct mixed {
    uint8_t d;
    int32_t i;
    double x;
    int32_t a, b;
};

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
    d[13] = 0x01;  // short: significance 1 at 0
    for (int k : {14, 16, 18, 20})
        d[k] = 0x23, d[k + 1] = 0x01;
    d[22] = 0x67, d[23] = 0x45, d[24] = 0x23, d[25] = 0x01;
    std::vector<uint8_t> data = {2, 0, 0, 0, 0xff, 0xff, 0xff, 0xfb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 7, 0, 0, 0, 9};
    d[0] = 28;
    d.push_back(0);
    d.push_back(0);
    feed(d, data, true);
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
    d.insert(d.begin() + 18, {0x54, 0x76});
    d[0] = static_cast<uint8_t>(d.size());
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
    d[4] = 0x41;
    const uint32_t ones = ~5u;
    std::vector<uint8_t> data = {static_cast<uint8_t>(ones), static_cast<uint8_t>(ones >> 8),
                                 static_cast<uint8_t>(ones >> 16), static_cast<uint8_t>(ones >> 24)};
    feed(d, data, false);
    EXPECT_EQ(coder_->flags, 0x4u);
    uint8_t image[4];
    ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, value), 0u);
    int32_t v;
    std::memcpy(&v, image, 4);
    EXPECT_EQ(v, -5);
}

TEST_F(PeerFeed, SamePeerVariableArrayIsCopied)
{
    const ncr_tdesc value[] = {{NCR_T_RECORD, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
                               {NCR_T_SHORT, -1, nullptr, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
                               {0, 0, nullptr, 0, 0}};
    std::vector<uint8_t> d = local_descriptor();
    d[0] = 28;
    d.push_back(0);
    d.push_back(0);
    std::vector<uint8_t> data = {3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0};
    feed(d, data, false);
    uint8_t image[16] = {};
    ASSERT_EQ(ncr_code_typed(coder_, image, sizeof image, value), 0u);
    EXPECT_EQ(std::memcmp(image, data.data(), data.size()), 0);
    uint8_t more;
    EXPECT_EQ(ncr_stream_read(stream_, &more, 1), NCR_STREAM_PAST_END);
}

} // namespace
