// Node-tree streams: the bytes the writer produces for each kind, the buffer hand-over to the
// write callback, the size computation and the reader's round trip and its refusals.
#include <cstring>
#include <vector>

#include "rem_fixture.h"

namespace {

// `bytes` joins the chunks into one stream, while `calls` keeps the size of each hand-over, so a
// test can see where the writer emptied its buffer.
struct Sink {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> calls;
};

void sink_write(ut_context *, void *cookie, int32_t count, const uint8_t *buffer)
{
    auto *s = static_cast<Sink *>(cookie);
    s->calls.push_back(count);
    s->bytes.insert(s->bytes.end(), buffer, buffer + count);
}

// Takes the place of a name table: whatever the name, its number is 7, which the writer stores as
// tag 20 and two bytes.
int32_t answer_seven(ut_context *, void *, const char *) { return 7; }

struct Source {
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

// Fills the reader's own buffer with at most `capacity` bytes and returns how many; 0 tells it
// that the stream has ended.
int32_t source_read(ut_context *, void *cookie, int32_t capacity, rem_reader *reader)
{
    auto *s = static_cast<Source *>(cookie);
    size_t n = std::min<size_t>(capacity, s->bytes.size() - s->at);
    if (n) std::memcpy(rem_reader_buffer(reader), s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<int32_t>(n);
}

class StreamTest : public RemTest {
protected:
    std::vector<uint8_t> write(rem_node *root, const char *path, rem_name_number_fn name = nullptr)
    {
        Sink s;
        EXPECT_EQ(remsnw(ctx, root, path, &s, sink_write, name, 0), 0);
        return s.bytes;
    }
};

using Bytes = std::vector<uint8_t>;

TEST_F(StreamTest, EachKindWritesItsTagAndBigEndianPayload)
{
    rem_node *root = remncr(ctx);
    uint32_t lv[2] = {0x1234ABCD, 0x01020304};
    // In the expected bytes a length takes four bytes, high byte first. That of a C string counts
    // its terminator ("ab" has 3); that of a tkstring counts the text alone ("hi" has 2) and is
    // followed by the character set in two bytes (871 is 0x0367). A data word yields no bytes at
    // all.
    struct Case {
        const char *what;
        rem_node *(*set)(ut_context *, rem_node *);
        Bytes want;
    } cases[] = {
        {"true", [](ut_context *c, rem_node *r) { return remnsbo(c, r, "v", 5); }, {1}},
        {"false", [](ut_context *c, rem_node *r) { return remnsbo(c, r, "v", 0); }, {2}},
        {"u1", [](ut_context *c, rem_node *r) { return remnsu1(c, r, "v", 0xFE); }, {3, 0xFE}},
        {"u2", [](ut_context *c, rem_node *r) { return remnsu2(c, r, "v", 0x1234); }, {4, 0x12, 0x34}},
        {"u4", [](ut_context *c, rem_node *r) { return remnsu4(c, r, "v", 0x01020304); }, {5, 1, 2, 3, 4}},
        {"uword", [](ut_context *c, rem_node *r) { return remnsuw(c, r, "v", 65535); }, {6, 0xFF, 0xFF}},
        {"s1", [](ut_context *c, rem_node *r) { return remnss1(c, r, "v", -2); }, {7, 0xFE}},
        {"s2", [](ut_context *c, rem_node *r) { return remnss2(c, r, "v", -2); }, {8, 0xFF, 0xFE}},
        {"s4", [](ut_context *c, rem_node *r) { return remnss4(c, r, "v", -2); }, {9, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"sword", [](ut_context *c, rem_node *r) { return remnssw(c, r, "v", -32768); }, {10, 0x80, 0x00}},
        {"binary", [](ut_context *c, rem_node *r) { return remnsb(c, r, "v", 2, "\x01\x00"); },
         {12, 0, 0, 0, 2, 1, 0}},
        {"cstring", [](ut_context *c, rem_node *r) { return remnsc(c, r, "v", "ab"); },
         {13, 0, 0, 0, 3, 'a', 'b', 0}},
        {"tkstring", [](ut_context *c, rem_node *r) { return remnss(c, r, "v", "hi", -1, 871); },
         {14, 0, 0, 0, 2, 0x03, 0x67, 'h', 'i'}},
        {"data word", [](ut_context *c, rem_node *r) { return remnsd(c, r, "v", 99); }, {}},
        {"empty list", [](ut_context *c, rem_node *r) { return remncl(c, r, "v"); }, {16, 18}},
    };
    // The cases all set the same node "v", so each value also replaces one of another kind.
    for (auto &k : cases) {
        ASSERT_NE(k.set(ctx, root), nullptr) << k.what;
        EXPECT_EQ(write(root, "v"), k.want) << k.what;
    }
    ASSERT_NE(remnsl(ctx, root, "v", lv), nullptr);
    // The first word loses its upper half and is stored low byte first, 0x1234ABCD as CD AB; the
    // second is written whole, high byte first.
    EXPECT_EQ(write(root, "v"), (Bytes{23, 0xCD, 0xAB, 1, 2, 3, 4}));
    remndy(ctx, root, nullptr);
}

TEST_F(StreamTest, ContainersAndNameReferences)
{
    rem_node *root = remncr(ctx);
    remnsbo(ctx, root, "flag", 0);
    // 19 and 22 enclose the members of a plain node. An inline name is 21, the text and a zero, so
    // the stream takes 1 + 6 + 1 + 1 = 9 bytes; with a numbered name it is 1 + 3 + 1 + 1 = 6. The
    // two sizes asked for below must agree with these.
    EXPECT_EQ(write(root, nullptr), (Bytes{19, 21, 'f', 'l', 'a', 'g', 0, 2, 22}));
    EXPECT_EQ(write(root, nullptr, answer_seven), (Bytes{19, 20, 0, 7, 2, 22}));
    EXPECT_EQ(remsnps(ctx, root, nullptr, 0), 9);
    EXPECT_EQ(remsnps(ctx, root, nullptr, 1), 6);

    rem_node *list = remncl(ctx, root, "l");
    remnsu1(ctx, list, "@tail", 5);
    remnsu1(ctx, list, "@tail", 6);
    // Each element is announced by 17 and the list ends with 18, which makes 1 + 3 + 3 + 1 = 8
    // bytes.
    EXPECT_EQ(write(root, "l"), (Bytes{16, 17, 3, 5, 17, 3, 6, 18}));
    EXPECT_EQ(remsnps(ctx, root, "l", 0), 8);

    remnsc(ctx, root, "c", "ab");
    EXPECT_EQ(remsnps(ctx, root, "c", 0), 8);
    remncl(ctx, root, "e");
    EXPECT_EQ(remsnps(ctx, root, "e", 0), 2);
    EXPECT_EQ(remsnps(ctx, root, "missing", 0), 0);

    Sink s;
    EXPECT_EQ(remsnw(ctx, root, "missing", &s, sink_write, nullptr, 0), 1);
    EXPECT_TRUE(s.calls.empty());
    remndy(ctx, root, nullptr);
}

// A stream of exactly one buffer is handed over once, from inside the walk; one byte more
// makes a second, one-byte call at the end.
TEST_F(StreamTest, BufferHandOverAtTheBoundary)
{
    rem_node *root = remncr(ctx);
    // The tag and the four-byte length take five bytes, so this payload fills exactly 4080.
    std::vector<uint8_t> blob(4080 - 5, 0x5A);
    remnsb(ctx, root, "b", static_cast<int32_t>(blob.size()), blob.data());
    Sink s;
    ASSERT_EQ(remsnw(ctx, root, "b", &s, sink_write, nullptr, 0), 0);
    EXPECT_EQ(s.calls, (std::vector<int32_t>{4080}));

    blob.push_back(0x5A);
    remnsb(ctx, root, "b", static_cast<int32_t>(blob.size()), blob.data());
    Sink t;
    ASSERT_EQ(remsnw(ctx, root, "b", &t, sink_write, nullptr, 0), 0);
    EXPECT_EQ(t.calls, (std::vector<int32_t>{4080, 1}));

    std::vector<uint8_t> big(10000);
    // The pattern repeats every 256 bytes and 4080 is not a multiple of 256, so a chunk sent twice
    // or out of place would show up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    remnsb(ctx, root, "b", static_cast<int32_t>(big.size()), big.data());
    Sink u;
    ASSERT_EQ(remsnw(ctx, root, "b", &u, sink_write, nullptr, 0), 0);
    // The stream is 10000 + 5 bytes long: two full buffers and a rest of 1845.
    EXPECT_EQ(u.calls, (std::vector<int32_t>{4080, 4080, 10005 - 8160}));
    EXPECT_TRUE(std::equal(big.begin(), big.end(), u.bytes.begin() + 5));
    remndy(ctx, root, nullptr);
}

TEST_F(StreamTest, ReaderRebuildsWhatTheWriterWrote)
{
    rem_node *root = remncr(ctx);
    remnct(ctx, root, "a");
    remnsbo(ctx, root, "a.on", 1);
    remnss2(ctx, root, "a.neg", -300);
    remnss(ctx, root, "a.title", "Caption", -1, 871);
    uint32_t lv[2] = {0xFFFF7788, 9};
    remnsl(ctx, root, "a.geo", lv);
    std::vector<uint8_t> big(5000, 3);
    remnsb(ctx, root, "big", 5000, big.data());
    rem_node *list = remncl(ctx, root, "items");
    remnsc(ctx, list, "@tail", "one");
    remnss1(ctx, list, "@tail", -5);

    Source src;
    src.bytes = write(root, nullptr);
    rem_node *copy = remncr(ctx);
    ASSERT_EQ(remsnr(ctx, copy, "t", &src, source_read, nullptr, 0), 0);
    // Writing the copy again must give the same bytes, which compares kinds, names, order and
    // values in one step. The name "t" of the start node is not part of the stream.
    EXPECT_EQ(write(copy, "t"), src.bytes);

    uint32_t got[2];
    ASSERT_EQ(remngl(ctx, copy, "t.a.geo", got), 0);
    EXPECT_EQ(got[0], 0x7788u);  // only the two low bytes of the first word are stored
    EXPECT_EQ(got[1], 9u);
    remndy(ctx, root, nullptr);
    remndy(ctx, copy, nullptr);
}

TEST_F(StreamTest, ReaderStopsOnMalformedStreams)
{
    // `want` is 1 for a refused stream and 0 for an accepted one. An unknown tag in place of a
    // value is accepted, while an unknown byte where a member should start is refused.
    struct Case {
        const char *what;
        Bytes bytes;
        int32_t want;
    } cases[] = {
        {"empty stream", {}, 1},
        {"list without its end", {16, 17, 3, 5}, 1},
        {"plain node without its end", {19, 21, 'a', 0, 1}, 1},
        {"unknown member byte", {19, 9, 22}, 1},
        {"over-long inline name", {19, 21, 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a',
                                   'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a',
                                   'a', 0, 1, 22}, 1},
        {"path word as member name", {19, 21, '@', 'p', 'a', 'r', 'e', 'n', 't', 0, 1, 22}, 1},
        {"numbered name without a table", {19, 20, 0, 1, 1, 22}, 1},
        {"C string of length 0", {13, 0, 0, 0, 0}, 1},
        {"length beyond the stream", {12, 0x7F, 0xFF, 0xFF, 0xF0, 1, 2}, 1},
        {"short number", {5, 1, 2}, 1},
        {"unknown tag stores nothing", {11}, 0},
        {"C string with its terminator forced", {13, 0, 0, 0, 2, 'x', 'y'}, 0},
    };
    for (auto &k : cases) {
        Source src;
        src.bytes = k.bytes;
        // A new root for each case keeps what a refused stream may have left from reaching the
        // next one.
        rem_node *root = remncr(ctx);
        EXPECT_EQ(remsnr(ctx, root, "v", &src, source_read, nullptr, 0), k.want) << k.what;
        remndy(ctx, root, nullptr);
    }
    Source src;
    // The length 2 covers both x and y, and the last byte is overwritten by the terminator, so the
    // text reads "x" while its length stays 2.
    src.bytes = {13, 0, 0, 0, 2, 'x', 'y'};
    rem_node *root = remncr(ctx);
    ASSERT_EQ(remsnr(ctx, root, "v", &src, source_read, nullptr, 0), 0);
    char buf[4];
    int32_t len = 0;
    ASSERT_EQ(remnlc(ctx, root, "v", 4, &len, buf), 0);
    EXPECT_EQ(len, 2);
    EXPECT_STREQ(buf, "x");
    remndy(ctx, root, nullptr);
}

TEST_F(StreamTest, DeepNestingIsRefused)
{
    Source src;
    // Each pair opens a list and its first element, so these 200000 bytes nest 100000 deep. The
    // reader must answer 1 and not follow them down until the call stack is exhausted.
    for (int i = 0; i < 100000; ++i) src.bytes.insert(src.bytes.end(), {16, 17});
    rem_node *root = remncr(ctx);
    EXPECT_EQ(remsnr(ctx, root, "v", &src, source_read, nullptr, 0), 1);
    remndy(ctx, root, nullptr);
}

}  // namespace
