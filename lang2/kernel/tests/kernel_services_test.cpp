// The kernel's OS layer, remote-name encoding, typed request streams and label calls.
#include "kernel_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(KernelServices, EventSettingsComeFromTheEnvironment)
{
    struct Case {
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
    uint32_t record = 0xFFFFFFFFu;
    skguprt(&record);
    EXPECT_EQ(record, 0u);
    void *block = skgualo(nullptr, 100);
    ASSERT_NE(block, nullptr);
    skgufre(nullptr, block);
    testing::internal::CaptureStdout();
    skguwrf(nullptr, "%s-%05d\n", "ZQN", 942);
    skguout(nullptr, "abc", 2);
    skgufls(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZQN-00942\nab");
}

TEST(KernelServices, RemoteNamesSplitAtDoubleQuotesAndRoundTrip)
{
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
        std::string text = c.text;
        char *at = text.data();
        uint32_t remaining = static_cast<uint32_t>(text.size());
        std::vector<std::string> got;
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
        EXPECT_EQ(left, 0u);
    }
    // The fourth of four calls on a name of two components finds nothing left.
    std::string two = "A\"B\"";
    uint32_t remaining = 4, length = 9;
    char *at = kpgdcd(kpgdcd(two.data(), &remaining, nullptr, &length, nullptr), &remaining, nullptr, &length, nullptr);
    at = kpgdcd(at, &remaining, nullptr, &length, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(remaining, 0u);
    char small[4];
    EXPECT_EQ(kpgenc(0, small, "A\"B", sizeof small, 3, nullptr, nullptr), 0u);
    EXPECT_EQ(kpgenc(0, small, "AB", sizeof small, 2, nullptr, nullptr), 3u);
}

struct Stream : testing::Test {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(20000);
    kptr_stream s{bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr, nullptr};
};

TEST_F(Stream, ValuesRoundTripWholeNullOrInPieces)
{
    int32_t length = KPTR_NULL_LENGTH;
    ASSERT_EQ(kptrputv(&s, nullptr, 0, 1, &length), 0);
    std::string big(10000, 'x');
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
    do {
        ASSERT_EQ(kptrgetv(&s, buffer, sizeof buffer, 1, &length), 0);
        pieces.push_back(length);
        back.append(buffer, static_cast<size_t>(length < 0 ? -length : length));
    } while (length < 0);
    EXPECT_EQ(pieces, (std::vector<int32_t>{-4096, -4096, 1808}));
    EXPECT_EQ(back, big);
    uint32_t word = 0;
    EXPECT_EQ(kptrget(&s, &word, 2, 29), KPTR_ERR_SIZE);
    EXPECT_EQ(kptrget(&s, &word, 4, 26), KPTR_ERR_TYPE);
    EXPECT_EQ(kptrget(&s, &word, 4, 29), 0);
    EXPECT_EQ(word, four);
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
    kptr_stream t{tiny, sizeof tiny, 0, 0, 0, 0, nullptr, nullptr};
    int32_t length = 3;
    EXPECT_EQ(kptrputv(&t, "abc", 3, 1, &length), KPTR_ERR_FULL);
    length = 2;
    EXPECT_EQ(kptrputv(&t, "ab", 2, 1, &length), 0);
    EXPECT_EQ(kptrcmf(&t), KPTR_ERR_FULL);
    length = 5;
    EXPECT_EQ(kptrputv(&s, "ab", 2, 1, &length), KPTR_ERR_SIZE);
    char buffer[8];
    EXPECT_EQ(kptrgetv(&t, buffer, sizeof buffer, 1, &length), 0);
    EXPECT_EQ(kptrgetv(&t, buffer, sizeof buffer, 1, &length), KPTR_ERR_END);
    // A length beyond what the stream holds is refused, not read past.
    const unsigned char lying[] = {'V', 1, 0, 0, 1, 0, 'a', 'b'};
    kptr_stream l{const_cast<unsigned char *>(lying), sizeof lying, sizeof lying, 0, 0, 0, nullptr, nullptr};
    EXPECT_EQ(kptrgetv(&l, buffer, sizeof buffer, 1, &length), KPTR_ERR_SIZE);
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
