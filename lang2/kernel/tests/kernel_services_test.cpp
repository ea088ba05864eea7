// The kernel's OS layer, remote-name encoding, typed request streams and label calls.
#include "kernel_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Exercises the kernel's small services with values that must come back unchanged or be refused
// with a set result. Settings and output go through the process, so those checks change the
// environment and capture stdout. Remote names are decoded and encoded again, typed streams are
// written and read back through one buffer, and labels go from text to stored bytes and back. A
// label context has its own order: szlgul, lmzini, conversions, then lmzcls, with LMZ_ERR_CLOSED
// before and after.
TEST(KernelServices, EventSettingsComeFromTheEnvironment)
{
    struct Case {
        // The whole text must be a number that fits 32 bits: 12x and 99999999999 both give 0. A
        // null here means the variable is unset, not empty.
        const char *value;
        int32_t expected;
    } cases[] = {{"12", 12}, {"-3", -3}, {"", 0}, {"12x", 0}, {"99999999999", 0}, {nullptr, 0}};
    for (const Case &c : cases) {
        if (c.value)
            setenv("EVENT_5000", c.value, 1);
        else
            unsetenv("EVENT_5000");
        EXPECT_EQ(skgupec(nullptr, 5000), c.expected) << (c.value ? c.value : "unset");
    }
    unsetenv("EVENT_5000");
    EXPECT_EQ(skgupsz(), static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
    // All bits start set, so the zero shows that skguprt cleared the record.
    uint32_t record = 0xFFFFFFFFu;
    skguprt(&record);
    EXPECT_EQ(record, 0u);
    void *block = skgualo(nullptr, 100);
    ASSERT_NE(block, nullptr);
    skgufre(nullptr, block);
    testing::internal::CaptureStdout();
    skguwrf(nullptr, "%s-%05d\n", "ZQN", 942);
    // The length decides, not the terminator: 2 of the 3 characters are written.
    skguout(nullptr, "abc", 2);
    skgufls(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZQN-00942\nab");
}

TEST(KernelServices, RemoteNamesSplitAtDoubleQuotesAndRoundTrip)
{
    // An apostrophe escapes a double quote or another apostrophe and otherwise stands for itself.
    // So T'''WO gives T''WO: the first two become one, and the third, before W, is kept.
    struct Case {
        std::string text;
        std::vector<std::string> components;
    } cases[] = {
        {"SCOTT\"EMP\"", {"SCOTT", "EMP"}},
        {"O'\"NE\"T'''WO\"REST", {"O\"NE", "T''WO", "REST"}},
        {"IT'S\"\"X", {"IT'S", "", "X"}},
        {"TRAILING'", {"TRAILING'"}},
    };
    for (const Case &c : cases) {
        // A copy, since kpgdcd decodes in place: the component is read from where the call began,
        // at its shorter decoded length.
        std::string text = c.text;
        char *at = text.data();
        uint32_t remaining = static_cast<uint32_t>(text.size());
        std::vector<std::string> got;
        // A closing double quote ends a component without starting an empty one, so the first case
        // gives two components, not three.
        while (remaining) {
            uint32_t length = 0;
            char *start = at;
            at = kpgdcd(at, &remaining, nullptr, &length, nullptr);
            got.emplace_back(start, length);
        }
        EXPECT_EQ(got, c.components) << c.text;
        // Encoded one after the other, the components decode to themselves.
        char area[500];
        uint32_t used = 0;
        // Each result is the number of bytes written, so the next component starts right behind. A
        // final apostrophe must be escaped too, or TRAILING' and the closing quote would decode as
        // an escaped quote.
        for (const std::string &part : got)
            used += kpgenc(0, area + used, part.data(), sizeof area - used, static_cast<uint32_t>(part.size()), nullptr,
                           nullptr);
        char *p = area;
        uint32_t left = used;
        for (const std::string &part : got) {
            uint32_t length = 0;
            char *start = p;
            p = kpgdcd(p, &left, nullptr, &length, nullptr);
            EXPECT_EQ(std::string(start, length), part);
        }
        // Zero shows that decoding used up exactly the bytes that encoding reported.
        EXPECT_EQ(left, 0u);
    }
    // The fourth of four calls on a name of two components finds nothing left.
    std::string two = "A\"B\"";
    // Each component takes two bytes with its quote, so remaining goes 4, 2, 0. The 9 in length
    // shows that every call sets it, even with nothing left.
    uint32_t remaining = 4, length = 9;
    char *at = kpgdcd(kpgdcd(two.data(), &remaining, nullptr, &length, nullptr), &remaining, nullptr, &length, nullptr);
    at = kpgdcd(at, &remaining, nullptr, &length, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(remaining, 0u);
    char small[4];
    // Escape and closing quote bring A"B to five bytes, one too many for small, and the result is
    // 0. AB needs three and fits.
    EXPECT_EQ(kpgenc(0, small, "A\"B", sizeof small, 3, nullptr, nullptr), 0u);
    EXPECT_EQ(kpgenc(0, small, "AB", sizeof small, 2, nullptr, nullptr), 3u);
}

struct Stream : testing::Test {
    // Must stay declared before s, which takes its address and size on construction; resizing it
    // later would leave s pointing at freed storage.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(20000);
    kptr_stream s{bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr, nullptr};
};

TEST_F(Stream, ValuesRoundTripWholeNullOrInPieces)
{
    // The length argument marks the null: the value pointer and size are then nullptr and 0.
    int32_t length = KPTR_NULL_LENGTH;
    ASSERT_EQ(kptrputv(&s, nullptr, 0, 1, &length), 0);
    std::string big(10000, 'x');
    // 4096 is no multiple of 26, so a lost or repeated piece would shift the letters and show in
    // the comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    length = static_cast<int32_t>(big.size());
    ASSERT_EQ(kptrputv(&s, big.data(), length, 1, &length), 0);
    const uint32_t four = 0x01020304;
    ASSERT_EQ(kptrput(&s, &four, 4, 29), 0);
    length = 0;
    ASSERT_EQ(kptrputv(&s, "", 0, 23, &length), 0);
    ASSERT_EQ(kptrcmf(&s), 0);
    EXPECT_TRUE(s.completed);

    char buffer[4096];
    EXPECT_EQ(kptrgetv(&s, buffer, sizeof buffer, 1, &length), KPTR_NULL);
    std::string back;
    std::vector<int32_t> pieces;
    // A negative length means more of the value follows, and its magnitude is the size of this
    // piece. 10000 bytes through a 4096 buffer give -4096, -4096 and 1808.
    do {
        ASSERT_EQ(kptrgetv(&s, buffer, sizeof buffer, 1, &length), 0);
        pieces.push_back(length);
        back.append(buffer, static_cast<size_t>(length < 0 ? -length : length));
    } while (length < 0);
    EXPECT_EQ(pieces, (std::vector<int32_t>{-4096, -4096, 1808}));
    EXPECT_EQ(back, big);
    uint32_t word = 0;
    // Neither refused read moves the stream, so the correct size and type still find the same
    // value two lines on.
    EXPECT_EQ(kptrget(&s, &word, 2, 29), KPTR_ERR_SIZE);
    EXPECT_EQ(kptrget(&s, &word, 4, 26), KPTR_ERR_TYPE);
    EXPECT_EQ(kptrget(&s, &word, 4, 29), 0);
    EXPECT_EQ(word, four);
    // An empty value differs from a null: it returns 0 with length 0, not KPTR_NULL.
    EXPECT_EQ(kptrgetv(&s, buffer, sizeof buffer, 23, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(kptrget(&s, &word, 4, 29), KPTR_ERR_TYPE); // the end marker
    uint32_t converted = 0;
    EXPECT_EQ(kptrrdt(&s, buffer, 12, 1, &converted), 0);
    EXPECT_EQ(converted, 12u);
}

TEST_F(Stream, ReadersAndWritersStopAtTheBufferAndTheStreamEnds)
{
    unsigned char tiny[8];
    // Two characters fill these 8 bytes, so a value costs 6 bytes on top of its data. The refused
    // abc, needing 9, leaves nothing behind, and after ab no room remains for the end marker.
    kptr_stream t{tiny, sizeof tiny, 0, 0, 0, 0, nullptr, nullptr};
    int32_t length = 3;
    EXPECT_EQ(kptrputv(&t, "abc", 3, 1, &length), KPTR_ERR_FULL);
    length = 2;
    EXPECT_EQ(kptrputv(&t, "ab", 2, 1, &length), 0);
    EXPECT_EQ(kptrcmf(&t), KPTR_ERR_FULL);
    // A length of 5 contradicts the size of 2 passed with it, so nothing is taken from beyond the
    // two characters.
    length = 5;
    EXPECT_EQ(kptrputv(&s, "ab", 2, 1, &length), KPTR_ERR_SIZE);
    char buffer[8];
    EXPECT_EQ(kptrgetv(&t, buffer, sizeof buffer, 1, &length), 0);
    EXPECT_EQ(kptrgetv(&t, buffer, sizeof buffer, 1, &length), KPTR_ERR_END);
    // A length beyond what the stream holds is refused, not read past.
    const unsigned char lying[] = {'V', 1, 0, 0, 1, 0, 'a', 'b'};
    // The third initialiser tells the stream that all its bytes are already written. The cast only
    // fits the field's type, as the test just reads.
    kptr_stream l{const_cast<unsigned char *>(lying), sizeof lying, sizeof lying, 0, 0, 0, nullptr, nullptr};
    EXPECT_EQ(kptrgetv(&l, buffer, sizeof buffer, 1, &length), KPTR_ERR_SIZE);
    // The refused value is not consumed, so the position stays at its start.
    EXPECT_EQ(l.position, 0u);
}

TEST(KernelServices, LabelComparisonsAreFalseAndBoundsLeaveTheResult)
{
    uint32_t status = 7;
    uint8_t result = 9;
    const unsigned char a[20] = {1}, b[20] = {2};
    for (int op = 1; op <= 6; ++op) {
        EXPECT_EQ(szlcmp(&status, a, b, op, &result), 1);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(result, 0);
    }
    unsigned char out[20];
    // A fill pattern that must survive both calls: they report success yet leave out untouched.
    std::memset(out, 0x5A, sizeof out);
    status = 7;
    EXPECT_EQ(szlglb(&status, a, b, out), 1);
    EXPECT_EQ(status, 0u);
    status = 7;
    EXPECT_EQ(szllub(&status, a, b, out), 1);
    EXPECT_EQ(status, 0u);
    for (unsigned char c : out)
        EXPECT_EQ(c, 0x5A);
}

} // namespace

namespace {

// Allocation and release count up and down on the same integer, so held shows how many blocks the
// context still owns.
void *label_memory(void *counter, uint32_t size)
{
    ++*static_cast<int *>(counter);
    return std::malloc(size);
}
void label_release(void *counter, void *memory)
{
    --*static_cast<int *>(counter);
    std::free(memory);
}

TEST(KernelServices, LabelContextTurnsTextsAndLabelsIntoEachOther)
{
    int held = 0;
    lmz_context c{};
    uint8_t label[LMZ_LABEL_SIZE];
    // Nothing converts before the context is opened and initialised.
    EXPECT_EQ(lmzprs(&c, "1", 1, nullptr, label), 0);
    EXPECT_EQ(c.error, static_cast<uint32_t>(LMZ_ERR_CLOSED));
    ASSERT_EQ(szlgul(&c), 1);
    ASSERT_EQ(lmzini(&c, label_memory, label_release, &held), 1);
    EXPECT_EQ(held, 1);

    char text[LMZ_WORK_SIZE];
    uint32_t length = 0;
    // Uses one format in both directions and turns a failure into text, so the table can list
    // results and error codes alike.
    auto round_trip = [&](const char *in, const uint8_t *format) {
        if (!lmzprs(&c, in, static_cast<uint32_t>(std::strlen(in)), format, label))
            return "error " + std::to_string(c.error);
        if (!lmzfmt(&c, label, format, text, sizeof text, &length))
            return "error " + std::to_string(c.error);
        return std::string(text, length);
    };
    uint8_t level_only[LMZ_FORMAT_SIZE], slashed[LMZ_FORMAT_SIZE];
    ASSERT_EQ(lmzpsf(&c, "l", 1, level_only), 1);
    ASSERT_EQ(lmzpsf(&c, "C / L", 5, slashed), 1);
    // Compartments are stored as bits, so 12,0,7 comes back in ascending order. Levels end at 255
    // and compartments at 151. With a format its separators are required: 9 alone fails for C / L,
    // while / 9 has an empty compartment part.
    const struct {
        const char *text;
        const uint8_t *format;
        std::string expect;
    } cases[] = {
        {"  7 ", nullptr, "7"},
        {"3:12,0, 7", nullptr, "3:0,7,12"},
        {"3:", nullptr, "3"},
        {"255:151", nullptr, "255:151"},
        {"256", nullptr, "error 12401"},
        {"3:152", nullptr, "error 12401"},
        {"3;1", nullptr, "error 12401"},
        {"x", nullptr, "error 12401"},
        {"", nullptr, "error 12401"},
        {"42", level_only, "42"},
        {"42:1", level_only, "error 12401"},
        {"1,2 / 9", slashed, "1,2 / 9"},
        {"/ 9", slashed, " / 9"},
        {"9", slashed, "error 12401"},
    };
    for (const auto &t : cases)
        EXPECT_EQ(round_trip(t.text, t.format), t.expect) << t.text;
    // The stored form: the level, then the compartments' bits.
    ASSERT_EQ(lmzprs(&c, "5:0,9", 5, nullptr, label), 1);
    // Compartment n sets bit n % 8 of byte 1 + n / 8, so 0 gives 0x01 in byte 1 and 9 gives 0x02
    // in byte 2. The full comparison also requires bits from earlier labels to be cleared.
    const uint8_t stored[LMZ_LABEL_SIZE] = {5, 0x01, 0x02};
    EXPECT_EQ(std::memcmp(label, stored, sizeof stored), 0);

    // Formats: L and C once each, separators only, at most 39 items.
    const size_t FORMAT_ITEMS_LIMIT = LMZ_FORMAT_SIZE - 1;
    uint8_t compiled[LMZ_FORMAT_SIZE];
    // A comma already separates compartments, so C, L is refused although C / L compiles. The last
    // text has 1 + 39 items, one over the limit.
    for (const std::string &bad : {std::string(), std::string("LL"), std::string("L:C:C"), std::string("L?"),
                                   std::string("Q"), std::string("LC"), std::string("C, L"), std::string("L:C ,"),
                                   "L" + std::string(FORMAT_ITEMS_LIMIT, ' ')}) {
        EXPECT_EQ(lmzpsf(&c, bad.data(), static_cast<uint32_t>(bad.size()), compiled), 0) << bad;
        EXPECT_EQ(c.error, static_cast<uint32_t>(LMZ_ERR_FORMAT));
    }
    // A text longer than the caller's buffer is refused whole.
    ASSERT_EQ(lmzprs(&c, "200:1,2,3", 9, nullptr, label), 1);
    // The text has 9 characters and the buffer is given as 8.
    EXPECT_EQ(lmzfmt(&c, label, nullptr, text, 8, &length), 0);
    EXPECT_EQ(c.error, static_cast<uint32_t>(LMZ_ERR_ROOM));
    // Every compartment set still fits the work area.
    std::memset(label, 0xff, sizeof label);
    EXPECT_EQ(lmzfmt(&c, label, nullptr, text, sizeof text, &length), 1);
    EXPECT_EQ(std::string(text, 8), "255:0,1,");

    // Closing returns the block taken by lmzini, and the same label that was just formatted is
    // refused afterwards.
    EXPECT_EQ(lmzcls(&c), 1);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(lmzfmt(&c, label, nullptr, text, sizeof text, &length), 0);
    EXPECT_EQ(c.error, static_cast<uint32_t>(LMZ_ERR_CLOSED));
}

} // namespace
