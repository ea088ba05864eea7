// Tests of the character-set layer: the subset relation, start and shut-down, conversions
// checked against the iconv program, and single characters to codes and back.
#include "iconv_program.h"
#include "ut_charset.h"
#include "ut_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CharsetSubsets, AnswersTheFixedTable)
{
    // `expected` is 1 when set `a` can be read as set `b`. The relation has a direction, as 1 with
    // 31 and 31 with 1 show, and an id always matches itself here, even 999, which the conversions
    // below reject.
    struct Case {
        int a, b, expected;
    } cases[] = {
        {1, 31, 1},    {31, 1, 0},    {5, 5, 1},     {0, 7, 0},     {1, 0, 1},     {0, 0, 1},
        {0, 1, 0},     {158, 159, 1}, {159, 158, 1}, {2, 999, 0},   {999, 999, 1}, {1, 871, 0},
        {1, 870, 1},   {1, 5, 0},     {1, 381, 0},   {1, 277, 0},   {1, 997, 1},   {2, 82, 1},
        {82, 2, 0},    {251, 82, 1},  {162, 262, 1}, {266, 166, 1}, {162, 263, 0}, {504, 554, 1},
        {561, 511, 1}, {504, 555, 0}, {557, 507, 1}, {514, 566, 1}, {566, 514, 1}, {277, 381, 1},
        {381, 277, 0}, {860, 863, 1}, {863, 861, 1}, {862, 860, 0}, {31, 39, 0},   {39, 370, 1},
    };
    // A null context is enough, because the relation is answered without a started layer.
    for (const Case &c : cases)
        EXPECT_EQ(utcsiss(nullptr, c.a, c.b), c.expected) << c.a << " as " << c.b;
}

// A context with the layer started under a language setting, shut down at the end.
struct Layer {
    explicit Layer(const char *setting, const ut_charset_start *descriptor = nullptr) : context(utcnc())
    {
        // Must come before the start, which takes the application set from this variable. The
        // value stays in the process, so each test sets its own.
        setenv("NLS_LANG", setting, 1);
        status = utcssu(context, descriptor);
    }
    ~Layer()
    {
        // A failed start leaves no user to give back, so shutting down is tried only after a
        // successful one.
        if (status == 0) {
            EXPECT_EQ(utcssh(context), 0);
        }
        // The result is non-zero while a slot is still filled, which makes each use of this struct
        // a leak check as well.
        EXPECT_EQ(utcnd(context), 0) << "a slot was left filled";
    }
    ut_context *context;
    int status;
};

TEST(CharsetLayer, StartCountsUsersAndShutDownEmptiesTheSlot)
{
    ut_context *context = utcnc();
    EXPECT_EQ(utcssh(context), UTCS_NOT_STARTED);
    setenv("NLS_LANG", "AMERICAN_AMERICA.WE8ISO8859P1", 1);
    ASSERT_EQ(utcssu(context, nullptr), 0);
    // The second start adds a user, so the first shut-down below must leave the slot filled and
    // only the second may empty it.
    ASSERT_EQ(utcssu(context, nullptr), 0);
    EXPECT_EQ(utcssh(context), 0);
    EXPECT_NE(context->slot[UT_SLOT_CHARSET], nullptr);
    EXPECT_EQ(utcssh(context), 0);
    EXPECT_EQ(context->slot[UT_SLOT_CHARSET], nullptr);
    EXPECT_EQ(context->slot[UT_SLOT_MEMORY], nullptr) << "its memory-manager user is given back";
    EXPECT_EQ(utcssh(context), UTCS_NOT_STARTED);

    // Failures give back what they took.
    setenv("NLS_LANG", "KLINGON_KRONOS.UTF8", 1);
    EXPECT_EQ(utcssu(context, nullptr), 1);
    // The flag announces an allocator but the functions are null, so the start must fail rather
    // than fall back to the default.
    ut_charset_start no_allocator = {UTCS_START_ALLOCATOR, nullptr, nullptr, nullptr, nullptr};
    setenv("NLS_LANG", "AMERICAN_AMERICA.UTF8", 1);
    EXPECT_EQ(utcssu(context, &no_allocator), 1);
    // Shows that neither failed start left a slot filled.
    EXPECT_EQ(utcnd(context), 0);
    EXPECT_EQ(utcssu(nullptr, nullptr), 1);
    EXPECT_EQ(utcssh(nullptr), UTCS_NOT_STARTED);
}

TEST(CharsetLayer, NoConversionWhenTheSetsAgree)
{
    ut_context *unstarted = utcnc();
    char text[] = "abc";
    ut_tkstring s = {text, 3, 31};
    char *out = nullptr;
    int32_t length = 0;
    // Before a start even a string already in a known set is refused.
    EXPECT_EQ(utcscv(unstarted, &s, &out, &length), UTCS_NOT_STARTED);
    EXPECT_EQ(utcnd(unstarted), 0);

    Layer layer("AMERICAN_AMERICA.WE8ISO8859P1");
    ASSERT_EQ(layer.status, 0);
    // `charset_after` records a side effect: a string that needs no conversion is relabelled with
    // the application set, here 31, while empty and failing ones keep their id.
    struct Case {
        int32_t charset, length;
        int expected, charset_after;
    } cases[] = {
        {0, 3, UTCS_NO_CONVERSION, 31},   // the application set
        {31, 3, UTCS_NO_CONVERSION, 31},  // the same set
        {1, 3, UTCS_NO_CONVERSION, 31},   // US7ASCII is a subset
        {1, -1, UTCS_NO_CONVERSION, 31},
        {871, 0, UTCS_NO_CONVERSION, 871}, // empty: nothing looked at
        {999, 3, UTCS_FAILED, 999},        // a set the runtime lacks
        {5, -2, UTCS_FAILED, 5},           // a length below -1
    };
    for (const Case &c : cases) {
        ut_tkstring string = {text, c.length, c.charset};
        EXPECT_EQ(utcscv(layer.context, &string, &out, &length), c.expected) << c.charset;
        EXPECT_EQ(string.charset, c.charset_after) << c.charset;
        // The output must be the caller's own text, not a copy, with the length passed through
        // unchanged, so -1 comes back as -1. The empty case is left out because its outputs are
        // not checked.
        if (c.expected == UTCS_NO_CONVERSION && c.length != 0) {
            EXPECT_EQ(out, text);
            EXPECT_EQ(length, c.length);
        }
    }
    // A null text is accepted only with length 0; the same null with length 4 fails.
    ut_tkstring empty_null = {nullptr, 0, 871};
    EXPECT_EQ(utcscv(layer.context, &empty_null, &out, &length), UTCS_NO_CONVERSION);
    ut_tkstring null_text = {nullptr, 4, 871};
    EXPECT_EQ(utcscv(layer.context, &null_text, &out, &length), UTCS_FAILED);
    EXPECT_EQ(utcscv(layer.context, nullptr, &out, &length), UTCS_FAILED);
    EXPECT_EQ(utcscv(layer.context, &s, nullptr, &length), UTCS_FAILED);
    EXPECT_STREQ(text, "abc");
}

TEST(CharsetLayer, ConvertsIntoUtf8LikeIconv)
{
    Layer layer("AMERICAN_AMERICA.UTF8");
    ASSERT_EQ(layer.status, 0);
    // The literal is split after \xa3 because a hex escape would otherwise take in the following
    // 5. The 17 bytes include five above 0x7F, each needing two bytes in UTF-8, so the result has
    // 22.
    const std::string latin1 = "Caf\xe9 cr\xe8me \xa3" "5 \xbd \xff";
    IconvResult reference = run_iconv("ISO-8859-1", "UTF-8", latin1);
    ASSERT_TRUE(reference.ok);
    std::string text = latin1;
    // Twice from the same set: the second conversion runs from the cached set.
    for (int round = 0; round < 2; ++round) {
        ut_tkstring s = {text.data(), static_cast<int32_t>(text.size()), 31};
        char *out = nullptr;
        int32_t length = 0;
        ASSERT_EQ(utcscv(layer.context, &s, &out, &length), UTCS_NEW_MEMORY);
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), reference.bytes);
        EXPECT_EQ(out[length], '\0');
        EXPECT_EQ(s.charset, 31) << "the source keeps its set";
        // No allocator was given at the start, so the output belongs to the memory manager and is
        // freed through it.
        sutmmfr(layer.context, out);
    }
    // A set that cannot be had fails, and the cached set still converts afterwards.
    ut_tkstring unknown = {text.data(), 3, 999};
    char *out;
    int32_t length;
    EXPECT_EQ(utcscv(layer.context, &unknown, &out, &length), UTCS_FAILED);
    // Length -1 makes the layer measure the text itself, which works because `std::string` keeps a
    // NUL at its end.
    ut_tkstring again = {text.data(), -1, 31};
    ASSERT_EQ(utcscv(layer.context, &again, &out, &length), UTCS_NEW_MEMORY);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), reference.bytes);
    sutmmfr(layer.context, out);
}

TEST(CharsetLayer, SingleByteSetsConvertInPlace)
{
    Layer layer("AMERICAN_AMERICA.WE8ISO8859P1");
    ASSERT_EQ(layer.status, 0);
    // Windows-1252 text: its letters agree with Latin-1, its quotes and euro sign are not in it.
    const std::string cp1252 = "\x93" "caf\xe9\x94 \x80" "5";
    // The conversion overwrites its input, so the original stays in `cp1252` for the iconv
    // comparison at the end.
    std::string text = cp1252;
    ut_tkstring s = {text.data(), static_cast<int32_t>(text.size()), 178};
    char *out = nullptr;
    int32_t length = 0;
    ASSERT_EQ(utcscv(layer.context, &s, &out, &length), UTCS_IN_PLACE);
    EXPECT_EQ(s.charset, 31);
    EXPECT_EQ(out, text.data());
    // The length stays 9. Bytes 0x93, 0x94 and 0x80 have no Latin-1 counterpart and each becomes a
    // question mark, while the letters keep their values.
    EXPECT_EQ(text, "?caf\xe9? ?5");
    IconvResult letters = run_iconv("CP1252", "ISO-8859-1", "caf\xe9");
    // Only the four bytes of the word are compared, since iconv has no result for the whole text.
    EXPECT_EQ(letters.bytes, text.substr(1, 4));
    EXPECT_FALSE(run_iconv("CP1252", "ISO-8859-1", cp1252).ok) << "iconv refuses what the layer marks";
}

TEST(CharsetLayer, FromUtf8IntoASingleByteApplicationSet)
{
    Layer layer("AMERICAN_AMERICA.WE8ISO8859P1");
    ASSERT_EQ(layer.status, 0);
    // Three of the characters take two bytes each, so 15 bytes become 12. Although the result is
    // shorter, it is still delivered in new memory.
    const std::string utf8 = "na\xc3\xafve caf\xc3\xa9 \xc2\xbd";
    IconvResult reference = run_iconv("UTF-8", "ISO-8859-1", utf8);
    ASSERT_TRUE(reference.ok);
    std::string text = utf8;
    ut_tkstring s = {text.data(), static_cast<int32_t>(text.size()), 871};
    char *out = nullptr;
    int32_t length = 0;
    ASSERT_EQ(utcscv(layer.context, &s, &out, &length), UTCS_NEW_MEMORY);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), reference.bytes);
    sutmmfr(layer.context, out);
}

// Counts calls made through the start descriptor and can be told to fail. `self` is the allocator
// context given in that descriptor.
struct CountingAllocator {
    int allocations = 0, frees = 0;
    bool fail = false;
    static void *allocate(void *self, size_t size)
    {
        auto *a = static_cast<CountingAllocator *>(self);
        if (a->fail)
            return nullptr;
        ++a->allocations;
        return std::malloc(size);
    }
    static void release(void *self, void *memory)
    {
        ++static_cast<CountingAllocator *>(self)->frees;
        std::free(memory);
    }
};

TEST(CharsetLayer, OutputComesFromTheStartersAllocator)
{
    // Declared before the layer so that it is destroyed after it, and the layer's shut-down can
    // still call it.
    CountingAllocator allocator;
    // The reallocate function is null, and the start must succeed without it.
    ut_charset_start start = {UTCS_START_ALLOCATOR, &allocator, CountingAllocator::allocate, nullptr,
                              CountingAllocator::release};
    Layer layer("AMERICAN_AMERICA.UTF8", &start);
    ASSERT_EQ(layer.status, 0);
    char text[] = "\xe9t\xe9";
    ut_tkstring s = {text, 3, 31};
    char *out = nullptr;
    int32_t length = 0;
    ASSERT_EQ(utcscv(layer.context, &s, &out, &length), UTCS_NEW_MEMORY);
    // Exactly one allocation after both the start and a conversion: the output is the only thing
    // taken from this allocator.
    EXPECT_EQ(allocator.allocations, 1);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), "\xc3\xa9t\xc3\xa9");
    // The output goes back through the allocator that made it, not through `sutmmfr`.
    CountingAllocator::release(&allocator, out);
    allocator.fail = true;
    // A failing allocator is reported with its own status, distinct from the general failure.
    EXPECT_EQ(utcscv(layer.context, &s, &out, &length), UTCS_NO_MEMORY);
}

TEST(CharsetLayer, ConvertsIntoANamedSet)
{
    Layer layer("AMERICAN_AMERICA.WE8ISO8859P1");
    ASSERT_EQ(layer.status, 0);
    std::string text = "caf\xe9";
    ut_tkstring source = {text.data(), 4, 31};
    // Only the charset matters on the way in: it names the target set. Text and length are filled
    // in by the conversion.
    ut_tkstring destination = {nullptr, 0, 871};
    ASSERT_EQ(utcscvd(layer.context, &source, &destination), UTCS_NEW_MEMORY);
    EXPECT_EQ(std::string(destination.text, static_cast<size_t>(destination.length)), "caf\xc3\xa9");
    EXPECT_EQ(destination.charset, 871);
    sutmmfr(layer.context, destination.text);

    // From UTF-8 into 0, the application set.
    std::string utf8 = "caf\xc3\xa9 \xe2\x82\xac";
    ut_tkstring from_utf8 = {utf8.data(), -1, 871};
    ut_tkstring into_app = {nullptr, 0, 0};
    // The 9 bytes become 6: the accented letter shrinks from two bytes to one, and the three-byte
    // euro sign, absent from Latin-1, becomes one question mark.
    ASSERT_EQ(utcscvd(layer.context, &from_utf8, &into_app), UTCS_NEW_MEMORY);
    EXPECT_EQ(std::string(into_app.text, static_cast<size_t>(into_app.length)), "caf\xe9 ?");
    sutmmfr(layer.context, into_app.text);

    // Same ids as given, or a subset: nothing changes.
    ut_tkstring ascii = {text.data(), 4, 1};
    ut_tkstring to_latin1 = {nullptr, 0, 31};
    EXPECT_EQ(utcscvd(layer.context, &ascii, &to_latin1), UTCS_NO_CONVERSION);
    // With no conversion the destination stays empty, so the caller goes on using the source.
    EXPECT_EQ(to_latin1.text, nullptr);
    ut_tkstring app_source = {text.data(), 4, 0};
    ut_tkstring app_destination = {nullptr, 0, 0};
    EXPECT_EQ(utcscvd(layer.context, &app_source, &app_destination), UTCS_NO_CONVERSION);

    // Single-byte to single-byte in place, the source taking the destination's id.
    std::string latin2 = "\xb1\xe6";
    ut_tkstring in_place = {latin2.data(), 2, 32};
    ut_tkstring to_cp1250 = {nullptr, 0, 170};
    // Converting in place rewrites the source's own bytes and id, so the result is read from
    // `latin2` and not from the destination.
    ASSERT_EQ(utcscvd(layer.context, &in_place, &to_cp1250), UTCS_IN_PLACE);
    EXPECT_EQ(in_place.charset, 170);
    EXPECT_EQ(latin2, run_iconv("ISO-8859-2", "CP1250", "\xb1\xe6").bytes);

    ut_tkstring unknown = {nullptr, 0, 999};
    EXPECT_EQ(utcscvd(layer.context, &source, &unknown), UTCS_FAILED);
    EXPECT_EQ(utcscvd(layer.context, nullptr, &unknown), UTCS_FAILED);
    EXPECT_EQ(utcscvd(layer.context, &source, nullptr), UTCS_FAILED);
    ut_context *unstarted = utcnc();
    EXPECT_EQ(utcscvd(unstarted, &source, &destination), UTCS_NOT_STARTED);
    utcnd(unstarted);
}

TEST(CharsetLayer, CharactersToCodesAndBack)
{
    Layer layer("AMERICAN_AMERICA.UTF8");
    ASSERT_EQ(layer.status, 0);
    ut_context *c = layer.context;
    uint32_t code = 0;
    // Only the first character is read. Its bytes are packed with the first one highest, so 0xC3
    // and 0xA9 give 0xC3A9. Charset 0 means the application set, UTF-8 here.
    EXPECT_EQ(utcsstc(c, "\xc3\xa9t\xc3\xa9", 0, &code), 0);
    EXPECT_EQ(code, 0xC3A9u);
    EXPECT_EQ(utcsstc(c, "\xe2\x82\xac", 871, &code), 0);
    EXPECT_EQ(code, 0xE282ACu);
    EXPECT_EQ(utcsstc(c, "\xe9t\xe9", 31, &code), 0);
    EXPECT_EQ(code, 0xE9u);
    EXPECT_EQ(utcsstc(c, "", 31, &code), 0);
    EXPECT_EQ(code, 0u);
    // A recognisable value, so the next check can tell an untouched output from one set to 0.
    code = 77;
    EXPECT_EQ(utcsstc(c, "\xc3", 0, &code), 1) << "a cut character";
    EXPECT_EQ(code, 77u) << "nothing stored when the runtime cannot decode";
    EXPECT_EQ(utcsstc(c, "\xe9x", 999, &code), 1);
    // This failure differs from the cut character above: without a usable set the first raw byte
    // is still stored.
    EXPECT_EQ(code, 0xE9u) << "the first byte when the set cannot be had";
    EXPECT_EQ(utcsstc(c, nullptr, 0, &code), 1);
    EXPECT_EQ(utcsstc(c, "a", 0, nullptr), 1);

    // Four bytes for the longest character used here, and one for the NUL.
    char buffer[5];
    // The return value counts the character's bytes without the NUL; 0 means nothing could be
    // written.
    EXPECT_EQ(utcscts(c, 0xC3A9, buffer, 0, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "\xc3\xa9");
    EXPECT_EQ(utcscts(c, 0xF09F9880, buffer, 871, sizeof buffer), 4);
    EXPECT_EQ(utcscts(c, 0xE9, buffer, 31, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "\xe9");
    // 300 is 0x012C, so it takes two bytes, which neither fits this room nor forms a single
    // character in the UTF-8 case below.
    EXPECT_EQ(utcscts(c, 300, buffer, 31, 1), 0) << "two significant bytes, one byte of room";
    EXPECT_EQ(utcscts(c, 300, buffer, 871, sizeof buffer), 0) << "no UTF-8 character";
    // One byte for the letter and one for the NUL need a size of at least 2.
    EXPECT_EQ(utcscts(c, 'a', buffer, 31, 1), 0) << "no room for the terminator";
    EXPECT_EQ(utcscts(c, 'a', buffer, 999, sizeof buffer), 0);
    EXPECT_EQ(utcscts(c, 'a', nullptr, 31, 5), 0);
    EXPECT_EQ(utcscts(c, 'a', buffer, 31, -5), 0);

    ut_context *unstarted = utcnc();
    // Without a started layer the call fails but stores the first byte, here half of a two-byte
    // character. A null context behaves the same way.
    EXPECT_EQ(utcsstc(unstarted, "\xc3\xa9", 0, &code), 1);
    EXPECT_EQ(code, 0xC3u);
    EXPECT_EQ(utcscts(unstarted, 'a', buffer, 0, sizeof buffer), 0);
    EXPECT_EQ(utcsstc(nullptr, "z", 0, &code), 1);
    EXPECT_EQ(code, uint32_t('z'));
    utcnd(unstarted);
}

} // namespace
