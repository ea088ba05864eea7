// Error stack: pushing and reading back, the stack's own errors, dropping from a full area,
// message formatting with placeholders, segments and the cut-off flag.
#include "ut_error.h"
#include "ut_memory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t APP = 30000;

ut_tkstring str(const char *text, int32_t charset = 1)
{
    return ut_tkstring{const_cast<char *>(text), -1, charset};
}

// Message texts of the test facility, by error code.
int table_message(ut_context *, const ut_error_record *record, char *buffer, int32_t size, void *user,
                  ut_tkstring *text)
{
    auto *texts = static_cast<std::map<int32_t, std::string> *>(user);
    auto it = texts->find(record->code);
    if (it == texts->end())
        return 0;
    snprintf(buffer, size_t(size), "%s", it->second.c_str());
    *text = ut_tkstring{buffer, -1, 1};
    return 1;
}

struct ErrorStackTest : ::testing::Test {
    ut_context *cx = utcnc();
    std::map<int32_t, std::string> texts;
    ut_tkstring app_name = str("APP");
    ut_error_facility app{UTER_DESC_REQUIRED | UTER_DESC_MESSAGE | UTER_DESC_USER_DATA,
                          APP, &app_name, nullptr, nullptr, nullptr, table_message, nullptr, &texts};

    void SetUp() override
    {
        ASSERT_EQ(uterst(cx), 0);
        const ut_error_facility *list[] = {&app};
        ASSERT_EQ(uterre(cx, list, 1), 0);
    }
    void TearDown() override
    {
        utersh(cx);
        EXPECT_EQ(cx->slot[UT_SLOT_MEMORY], nullptr);
        EXPECT_EQ(utcnd(cx), 0);
    }

    void push(int32_t facility, int32_t code, std::vector<ut_tkstring> params = {})
    {
        ut_error_record r{facility, code, int32_t(params.size()), params.data()};
        uterpu(cx, &r);
    }

    std::string text(int32_t position = 0, int32_t size = 200, int32_t *cut = nullptr)
    {
        std::vector<char> buffer(size_t(size) + 1, 'Z');
        int32_t length = -1, count = -1, flag = -1;
        ut_tkstring segments[4];
        utertr(cx, position, buffer.data(), size, segments, 4, &length, &count, &flag);
        if (cut)
            *cut = flag;
        EXPECT_EQ(buffer[size_t(length)], '\0');
        return std::string(buffer.data(), size_t(length));
    }
};

}  // namespace

TEST(ErrorStack, CallsWithoutAStartedStackAreHarmless)
{
    ut_context *cx = utcnc();
    ut_error_record r{1, 2, 0, nullptr};
    uterpu(cx, &r);
    uters(cx, &r);
    utercl(cx);
    uterss(cx, 5);
    uterms(cx, 9);
    EXPECT_EQ(uterde(cx), 0);
    EXPECT_EQ(utergpd(cx), 0);
    EXPECT_EQ(utergcd(cx), 0);
    EXPECT_EQ(utergsv(cx), 0);
    EXPECT_EQ(uterg(cx, &r, 0), UTER_OUT_OF_RANGE);
    char buffer[8] = "x";
    int32_t length = 7, count = 7, cut = 7;
    utertr(cx, 0, buffer, 8, nullptr, 0, &length, &count, &cut);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(uterre(cx, nullptr, 1), UTER_INVALID_ARGUMENT);
    uterfr(cx, &r);
    utersh(cx);
    EXPECT_EQ(uterst(nullptr), 1);
    EXPECT_EQ(utcnd(cx), 0);
}

TEST_F(ErrorStackTest, StartsEmptyAndCountsUsers)
{
    EXPECT_EQ(uterde(cx), 0);
    EXPECT_EQ(utergpd(cx), 0);
    EXPECT_EQ(utergcd(cx), 0);
    EXPECT_EQ(uterst(cx), 0);
    utersh(cx);
    EXPECT_NE(cx->slot[UT_SLOT_ERROR_STACK], nullptr);
    EXPECT_EQ(utcnd(cx), 1);
}

TEST_F(ErrorStackTest, UnregisteredFacilityBecomesCodeFiveWithBothNumbers)
{
    push(20000, 17);
    EXPECT_EQ(uterde(cx), 1);
    EXPECT_EQ(utergpd(cx), UTER_FACILITY);
    EXPECT_EQ(utergcd(cx), UTER_UNREGISTERED);
    ut_error_record r{};
    ASSERT_EQ(uterg(cx, &r, 0), 0);
    EXPECT_EQ(r.facility, UTER_FACILITY);
    EXPECT_EQ(r.code, UTER_UNREGISTERED);
    ASSERT_EQ(r.count, 2);
    EXPECT_STREQ(r.params[0].text, "20000");
    EXPECT_STREQ(r.params[1].text, "17");
    EXPECT_EQ(r.params[1].charset, 31);
    uterfr(cx, &r);
    EXPECT_EQ(r.params, nullptr);
    EXPECT_EQ(text(), "unregistered error 20000-17");
}

TEST_F(ErrorStackTest, ReadingOutsideTheStackLeavesOnlyOutOfRange)
{
    push(APP, 1);
    push(APP, 2);
    ut_error_record r{};
    ASSERT_EQ(uterg(cx, &r, 0), 0);
    EXPECT_EQ(r.code, 2);
    uterfr(cx, &r);
    ASSERT_EQ(uterg(cx, &r, 1), 0);
    EXPECT_EQ(r.code, 1);
    uterfr(cx, &r);

    r = ut_error_record{7, 7, 0, nullptr};
    EXPECT_EQ(uterg(cx, &r, 2), UTER_OUT_OF_RANGE);
    EXPECT_EQ(r.facility, 7);  // not filled
    EXPECT_EQ(uterde(cx), 1);
    EXPECT_EQ(utergcd(cx), UTER_OUT_OF_RANGE);
    EXPECT_EQ(text(), "out of range");
    EXPECT_EQ(uterg(cx, &r, -1), UTER_OUT_OF_RANGE);

    // A text asked at a bad position is the text of the out-of-range error that replaces all.
    push(APP, 3);
    EXPECT_EQ(text(5), "out of range");
    EXPECT_EQ(uterde(cx), 1);
}

TEST_F(ErrorStackTest, ParametersTooLargeToEncodeAreDropped)
{
    std::string big(600, 'p');
    push(APP, 9, {str(big.c_str()), str("small")});
    ut_error_record r{};
    ASSERT_EQ(uterg(cx, &r, 0), 0);
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(r.count, 0);
    uterfr(cx, &r);
    // 12 + (492 + 8) = 512 bytes still fits with its parameter.
    std::string fits(492, 'q');
    push(APP, 10, {str(fits.c_str())});
    ASSERT_EQ(uterg(cx, &r, 0), 0);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.params[0].length, 492);
    uterfr(cx, &r);
    EXPECT_EQ(uterde(cx), 1);  // the 518-byte entry left room for nothing else
}

TEST_F(ErrorStackTest, FullAreaDropsJustEnoughOfTheOldest)
{
    // A bare error takes 12 encoded bytes plus 6: 28 fit into 518 bytes.
    for (int code = 1; code <= 28; ++code)
        push(APP, code);
    EXPECT_EQ(uterde(cx), 28);
    push(APP, 29);
    EXPECT_EQ(uterde(cx), 28);
    ut_error_record r{};
    ASSERT_EQ(uterg(cx, &r, 27), 0);
    EXPECT_EQ(r.code, 2);
    uterfr(cx, &r);
    // 126 bytes need 7 more entries of 18 when 14 bytes are free.
    std::string hundred(100, 'h');
    push(APP, 30, {str(hundred.c_str())});
    EXPECT_EQ(uterde(cx), 22);
    ASSERT_EQ(uterg(cx, &r, 21), 0);
    EXPECT_EQ(r.code, 9);
    uterfr(cx, &r);
    EXPECT_EQ(utergcd(cx), 30);
}

TEST_F(ErrorStackTest, PlaceholdersExpandAsDocumented)
{
    struct {
        const char *message, *expected;
    } cases[] = {
        {"plain", "plain"},
        {"@1 and @2", "one and two"},
        {"mail@@host", "mail@host"},
        {"third:@3.", "third:."},
        {"@12 gone", " gone"},
        {"@x keeps x", "x keeps x"},
        {"ends with @", "ends with "},
        {"@0@", ""},
        {"@2@1", "twoone"},
    };
    int32_t code = 100;
    for (const auto &c : cases) {
        texts[code] = c.message;
        push(APP, code, {str("one"), str("two")});
        EXPECT_EQ(text(), c.expected) << c.message;
        ++code;
    }
}

TEST_F(ErrorStackTest, CodesWithoutTextFallBackToNameAndNumber)
{
    push(UTER_FACILITY, 1);
    EXPECT_EQ(text(), "ERR-1: (no message)");
    push(APP, 77);
    EXPECT_EQ(text(), "APP-77: (no message)");

    ut_tkstring long_name = str("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    ut_error_facility named{UTER_DESC_REQUIRED, 40000, &long_name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const ut_error_facility *list[] = {&named};
    ASSERT_EQ(uterre(cx, list, 1), 0);
    push(40000, -3);
    EXPECT_EQ(text(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234--3: (no message)");
}

TEST_F(ErrorStackTest, CutOffWhenTheBufferFills)
{
    push(UTER_FACILITY, UTER_OUT_OF_RANGE);  // "out of range", 12 bytes
    int32_t cut = -1;
    EXPECT_EQ(text(0, 12, &cut), "out of rang");
    EXPECT_EQ(cut, 1);
    EXPECT_EQ(text(0, 13, &cut), "out of range");
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(text(0, 5, &cut), "out ");
    EXPECT_EQ(cut, 1);
    // A size of 0 touches nothing.
    char untouched = 'u';
    int32_t length = 99;
    utertr(cx, 0, &untouched, 0, nullptr, 0, &length, nullptr, nullptr);
    EXPECT_EQ(untouched, 'u');
    EXPECT_EQ(length, 99);
}

TEST_F(ErrorStackTest, SegmentsFollowTheParametersCharacterSets)
{
    texts[5] = "a @1 b";
    push(APP, 5, {ut_tkstring{const_cast<char *>("X"), 1, 870}});
    struct {
        int32_t capacity;
        std::vector<std::pair<std::string, int32_t>> expected;
    } cases[] = {
        {4, {{"a ", 1}, {"X", 870}, {" b", 1}}},
        {2, {{"a ", 1}, {"X b", 870}}},
        {1, {{"a X b", 1}}},
        {0, {}},
    };
    for (const auto &c : cases) {
        char buffer[64];
        ut_tkstring segments[4];
        int32_t length = 0, count = -1, cut = -1;
        utertr(cx, 0, buffer, 64, segments, c.capacity, &length, &count, &cut);
        EXPECT_EQ(std::string(buffer, size_t(length)), "a X b");
        ASSERT_EQ(count, int32_t(c.expected.size())) << c.capacity;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(std::string(segments[i].text, size_t(segments[i].length)), c.expected[size_t(i)].first);
            EXPECT_EQ(segments[i].charset, c.expected[size_t(i)].second);
        }
    }
    // A parameter in the text's own set starts no segment; an empty tail is not counted.
    texts[6] = "@1";
    push(APP, 6, {str("same")});
    char buffer[16];
    ut_tkstring segments[4];
    int32_t length = 0, count = 0, cut = 0;
    utertr(cx, 0, buffer, 16, segments, 4, &length, &count, &cut);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(segments[0].length, 4);
}

// Every code of the stack's own facility reads as its own text: two codes given one value
// would show the second with the first one's text.
TEST_F(ErrorStackTest, OwnCodesEachReadAsTheirOwnText)
{
    auto reads_as = [&](int32_t code, std::string want) {
        push(UTER_FACILITY, code, {str("1"), str("2")});
        for (const char *p : {"@1", "@2"})
            if (size_t at = want.find(p); at != std::string::npos)
                want.replace(at, 2, p + 1);
        EXPECT_EQ(text(), want) << code;
    };
#define UTER_CODE(name, value, text) reads_as(name, text);
#include "ut_error_codes.def"
#undef UTER_CODE
}

TEST_F(ErrorStackTest, SegmentsAreNeverEmptyNorPastTheCutText)
{
    // A parameter in another set that starts or ends exactly where the buffer fills.
    texts[7] = "@1@1";
    texts[8] = "a@1b";
    struct {
        int32_t code;
        const char *param;
        int32_t size;
        std::string text;
        std::vector<std::pair<std::string, int32_t>> expected;
    } cases[] = {
        {7, "0", 1, "", {}},
        {7, "0", 2, "0", {{"0", 870}}},
        {7, "0", 3, "00", {{"00", 870}}},
        {8, "XY", 4, "aXY", {{"a", 1}, {"XY", 870}}},
        {8, "XY", 3, "aX", {{"a", 1}, {"X", 870}}},
        {8, "XY", 5, "aXYb", {{"a", 1}, {"XY", 870}, {"b", 1}}},
    };
    for (const auto &c : cases) {
        push(APP, c.code, {ut_tkstring{const_cast<char *>(c.param), -1, 870}});
        std::vector<char> buffer(size_t(c.size), 'Z');
        ut_tkstring segments[4];
        int32_t length = -1, count = -1, cut = -1;
        utertr(cx, 0, buffer.data(), c.size, segments, 4, &length, &count, &cut);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(buffer.data(), size_t(length)), c.text);
        ASSERT_EQ(count, int32_t(c.expected.size()));
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(std::string(segments[i].text, size_t(std::max(segments[i].length, 0))),
                      c.expected[size_t(i)].first);
            EXPECT_EQ(segments[i].charset, c.expected[size_t(i)].second);
        }
    }
}

TEST_F(ErrorStackTest, FailedRegistrationKeepsNoneOfItsFacilities)
{
    ut_tkstring n1 = str("ONE"), n2 = str("TWO");
    ut_error_facility good{UTER_DESC_REQUIRED, 50001, &n1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    ut_error_facility bad{0x1, 50002, &n2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const ut_error_facility *list[] = {&good, &bad};
    EXPECT_EQ(uterre(cx, list, 2), UTER_INVALID_ARGUMENT);
    EXPECT_EQ(uterde(cx), 1);
    EXPECT_EQ(utergcd(cx), UTER_INVALID_ARGUMENT);
    EXPECT_EQ(text(), "invalid argument");
    push(50001, 1);
    EXPECT_EQ(utergcd(cx), UTER_UNREGISTERED);
    const ut_error_facility *with_null[] = {&good, nullptr};
    EXPECT_EQ(uterre(cx, with_null, 2), UTER_INVALID_ARGUMENT);
    EXPECT_EQ(uterre(cx, list, -1), UTER_INVALID_ARGUMENT);
    EXPECT_EQ(uterre(cx, list, 0), 0);

    // Many registrations grow the table in steps and keep earlier entries intact.
    std::vector<ut_error_facility> many(30, good);
    std::vector<const ut_error_facility *> pointers;
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].code = 60000 + int32_t(i);
        pointers.push_back(&many[i]);
    }
    ASSERT_EQ(uterre(cx, pointers.data(), int32_t(pointers.size())), 0);
    push(60029, 4);
    EXPECT_EQ(text(), "ONE-4: (no message)");
    push(APP, 1);
    EXPECT_EQ(text(), "APP-1: (no message)");
}

TEST_F(ErrorStackTest, SeveritySurvivesClearsAndOnlyRises)
{
    uterss(cx, 3);
    uterms(cx, 2);
    EXPECT_EQ(utergsv(cx), 3);
    uterms(cx, 8);
    EXPECT_EQ(utergsv(cx), 8);
    push(APP, 1);
    utercl(cx);
    EXPECT_EQ(uterde(cx), 0);
    EXPECT_EQ(utergpd(cx), 0);
    EXPECT_EQ(utergsv(cx), 8);
    uterss(cx, -4);
    EXPECT_EQ(utergsv(cx), -4);
}
