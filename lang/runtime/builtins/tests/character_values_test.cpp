// Character slots in machine memory (first-use storage, declared and fixed maximum lengths,
// the empty text as NULL), concatenation, comparison, the SQLERRM text, the integer
// conversions, and the host-variable get and set calls over a host's block of words.
#include "builtin_fixture.h"
#include "character_values.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A character slot: capacity word, storage word and, for a declared length, its own area.
qaddr slot_with(BuiltinSession &b, int32_t capacity)
{
    // Two words of 4 bytes come first. A declared length adds 2 bytes of indicator, 2 of length
    // and the text itself, so capacity 10 takes 8 + 4 + 10 = 22 bytes. A capacity of -1 takes the
    // 8 alone.
    qaddr slot = b.take(8 + (capacity > 0 ? 4 + static_cast<uint32_t>(capacity) : 0));
    qro_guarded(b.s, 0, [&] {
        qrm_put32(b.er, slot, capacity);
        // Marks the slot NULL at the start. This is done for declared lengths alone, since the
        // other slots have no area of their own and the write would fall outside them.
        if (capacity > 0)
            qrm_put16(b.er, slot + SLOT_OWN, -1);
        return 0;
    });
    return slot;
}

int32_t store(BuiltinSession &b, qaddr slot, const std::string &t)
{
    // The length is passed in 16 bits, so t must stay below 65536 bytes or the cast would shorten
    // it.
    return qro_guarded(b.s, -1, [&] {
        return evcstu(b.er, 0, static_cast<uint16_t>(t.size()), reinterpret_cast<const uint8_t *>(t.data()), slot);
    });
}

int32_t word(BuiltinSession &b, qaddr a)
{
    return qro_guarded(b.s, 0, [&] { return qrm_get32(b.er, a); });
}

} // namespace

TEST(CharacterValues, EmptyTextIsNull)
{
    BuiltinSession b;
    qaddr slot = slot_with(b, 10);
    EXPECT_EQ(store(b, slot, "abc"), 0);
    EXPECT_EQ(b.text_of_slot(slot), "abc");
    // The slot holds a value by now, so this store has to write the NULL indicator itself and
    // cannot rely on the one slot_with set.
    EXPECT_EQ(store(b, slot, ""), 0);
    // Read as one little-endian word, the indicator is the low half and the length the high half.
    EXPECT_EQ(word(b, slot + SLOT_OWN), 0x0000FFFF);  // indicator -1, length 0
}

TEST(CharacterValues, DeclaredMaximumRejectsLongerTextAndKeepsTheOldValue)
{
    BuiltinSession b;
    qaddr slot = slot_with(b, 10);
    ASSERT_EQ(store(b, slot, "0123456789"), 0);
    // Ten bytes fill the slot exactly and the eleventh is refused. The old value must survive
    // whole, so the length has to be checked before a byte is written.
    EXPECT_EQ(store(b, slot, "0123456789A"), QRO_VALUE_ERROR);
    EXPECT_EQ(b.text_of_slot(slot), "0123456789");
}

TEST(CharacterValues, FirstStoreFixesTheMaximumInNewerUnits)
{
    BuiltinSession b;
    // The unit's code version decides how a slot with capacity -1 behaves, so it is set before the
    // first store.
    b.er->instance->unit->code_version = QRO_CODE_VERSION;
    qaddr slot = slot_with(b, -1);
    ASSERT_EQ(store(b, slot, "abcd"), 0);
    // The first value's length, 4, has replaced -1 as the capacity. From here on five bytes are
    // refused and two still fit.
    EXPECT_EQ(word(b, slot), 4);
    EXPECT_NE(word(b, slot + SLOT_STORAGE), 0);
    EXPECT_EQ(store(b, slot, "abcde"), QRO_VALUE_ERROR);
    EXPECT_EQ(store(b, slot, "xy"), 0);
    EXPECT_EQ(b.text_of_slot(slot), "xy");
}

TEST(CharacterValues, SlotWithoutLimitGrowsPastItsFirstValue)
{
    BuiltinSession b;
    b.er->instance->unit->code_version = QRO_MIN_CODE_VERSION;
    qaddr slot = slot_with(b, -1);
    ASSERT_EQ(store(b, slot, "ab"), 0);
    // Capacity 0 marks a slot without a limit, where the newer units record the first length.
    EXPECT_EQ(word(b, slot), 0);
    // A longer value gets storage of its own size instead of running past the first one.
    ASSERT_EQ(store(b, slot, std::string(300, 'z')), 0);
    EXPECT_EQ(b.text_of_slot(slot), std::string(300, 'z'));
    // Going through NULL must leave the slot able to take a value again.
    ASSERT_EQ(store(b, slot, ""), 0);
    ASSERT_EQ(store(b, slot, "after null"), 0);
    EXPECT_EQ(b.text_of_slot(slot), "after null");
}

TEST(CharacterValues, CountedTextsConcatenationAndComparison)
{
    BuiltinSession b;
    qaddr slot = slot_with(b, 20);
    // A counted text: a 16-bit length, low byte first, then that many characters.
    uint8_t counted[5] = {3, 0, 'x', 'y', 'z'};
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return evcsty(b.er, counted, slot, 0); }), 0);
    EXPECT_EQ(b.text_of_slot(slot), "xyz");
    // A last argument of 1 marks the value as NULL, and the missing text is then accepted.
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return evcsty(b.er, nullptr, slot, 1); }), 0);
    EXPECT_EQ(b.text_of_slot(slot), std::nullopt);
    // Without that mark a missing text is an error, reported through the session's check code.
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return evcsty(b.er, nullptr, slot, 0); }), -1);
    EXPECT_EQ(b.s->check, 52901);

    qaddr a = b.chars("a"), null = b.chars(std::nullopt), bc = b.chars("bc");
    auto concat = [&](qaddr l, qaddr r) {
        EXPECT_EQ(qro_guarded(b.s, -1, [&] { return evc_concatenate(b.er, l, r, slot); }), 0);
        return b.text_of_slot(slot);
    };
    EXPECT_EQ(concat(a, bc), "abc");
    // A NULL operand counts as an empty text, so the result is NULL only when nothing is left, as
    // in the next case.
    EXPECT_EQ(concat(a, null), "a");
    EXPECT_EQ(concat(null, null), std::nullopt);
    // Two texts whose sum passes the 16-bit length fail instead of wrapping the length.
    qaddr big = b.chars(std::string(40000, 'x'));
    // 40000 + 40000 = 80000, which would wrap to 14464 in 16 bits. The slot has no declared
    // maximum, so its capacity cannot be the cause of the failure.
    qaddr unlimited = slot_with(b, -1);
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return evc_concatenate(b.er, big, big, unlimited); }), QRO_VALUE_ERROR);

    qaddr abc = b.chars("abc"), abd = b.chars("abd"), empty = b.chars("");
    auto compare = [&](qaddr l, qaddr r) { return qro_guarded(b.s, -1, [&] { return evc_compare(b.er, l, r); }); };
    // The results are separate bits: 8 for a NULL or empty operand, 4 for less, 2 for equal and 1
    // for greater.
    EXPECT_EQ(compare(abc, null), 8);
    EXPECT_EQ(compare(abc, empty), 8);
    EXPECT_EQ(compare(abc, abd), 4);
    EXPECT_EQ(compare(abd, abc), 1);
    EXPECT_EQ(compare(abc, abc), 2);
}

TEST(CharacterValues, ErrorTextsAndIntegerConversions)
{
    BuiltinSession b;
    // The host's text ends in a newline, which the stored message must not have.
    b.rs.host.error_texts[1403] = "ZQN-01403: no data found\n";
    qaddr slot = slot_with(b, 100);
    // Starts at a non-zero value so that the check for 0 below proves the call wrote it.
    int32_t status = -1;
    auto text = [&](int32_t code) {
        qro_guarded(b.s, 0, [&] {
            evc_error_text(b.er, slot, code, &status);
            return 0;
        });
        return b.text_of_slot(slot);
    };
    EXPECT_EQ(text(100001), "User-Defined Exception");
    EXPECT_EQ(text(0), "ZQN-0000: normal, successful completion");
    EXPECT_EQ(text(1403), "ZQN-01403: no data found");
    EXPECT_EQ(status, 0);

    qro_guarded(b.s, 0, [&] {
        // Written as a difference because 2147483648 does not fit an int and the minus sign is not
        // part of the literal.
        evc_from_integer(b.er, slot, -2147483647 - 1, &status);
        return 0;
    });
    EXPECT_EQ(b.text_of_slot(slot), "-2147483648");
    // Null stands for a refused text. Blanks around the digits are accepted; fractions, trailing
    // letters and values beyond 32 bits are not.
    const std::pair<std::string, std::optional<int32_t>> texts[] = {
        {"12", 12}, {" -7 ", -7}, {"1.5", std::nullopt}, {"x", std::nullopt}, {"12x", std::nullopt},
        {"99999999999", std::nullopt}};
    for (const auto &[t, expected] : texts) {
        std::vector<uint8_t> counted(2 + t.size());
        auto n = static_cast<uint16_t>(t.size());
        std::memcpy(counted.data(), &n, 2);
        std::memcpy(counted.data() + 2, t.data(), t.size());
        // Failure is reported through status alone, so it is cleared for each text, and the value
        // counts only while it is still zero.
        status = 0;
        int32_t v = evc_to_integer(b.er, counted.data(), &status);
        EXPECT_EQ(status == 0 ? std::optional<int32_t>(v) : std::nullopt, expected) << t;
    }
}

TEST(CharacterValues, HostVariableGetAndSet)
{
    BuiltinSession b;
    execution_record *er = b.er;
    // The host calls address this block by word index. For integers, flags and dates the index
    // names the indicator word and the value begins in the next one.
    std::vector<int32_t> block(32, 0);
    int32_t value = 0;
    qro4in(er, block.data(), 0, 42, 0);
    EXPECT_EQ(qro1in(er, block.data(), 0, &value), 0);
    EXPECT_EQ(value, 42);
    qro4in(er, block.data(), 0, 7, 1);
    value = 5;
    // A NULL get returns 1 and leaves the caller's variable untouched, hence the 5 set just
    // before.
    EXPECT_EQ(qro1in(er, block.data(), 0, &value), 1);
    EXPECT_EQ(value, 5);

    qro4bo(er, block.data(), 2, 0x1FF, 0);
    // Of 0x1FF the low byte 0xFF is kept and widened with its sign, so the word is -1. The get
    // returns that byte as 0xFF.
    EXPECT_EQ(block[3], -1);
    uint8_t flag = 0;
    EXPECT_EQ(qro1bo(er, block.data(), 2, &flag), 0);
    EXPECT_EQ(flag, 0xFF);

    const uint8_t date[7] = {119, 197, 2, 28, 1, 1, 1};
    const uint8_t other[7] = {120, 101, 1, 1, 1, 1, 1};
    qro4da(er, block.data(), 4, date, 0);
    qro4da(er, block.data(), 4, other, 1);
    EXPECT_EQ(std::memcmp(&block[5], date, 7), 0);  // a NULL set leaves the bytes
    const uint8_t *got = nullptr;
    EXPECT_EQ(qro1da(er, block.data(), 4, &got), 1);
    qro4da(er, block.data(), 4, other, 0);
    EXPECT_EQ(qro1da(er, block.data(), 4, &got), 0);
    EXPECT_EQ(std::memcmp(got, other, 7), 0);

    const uint8_t *chars = nullptr;
    int32_t length = 0;
    // This word holds the machine address of a character value, not the text itself.
    block[8] = static_cast<int32_t>(b.chars(""));
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return qro1cl(er, block.data(), 8, &chars, &length); }), 1);
    block[8] = static_cast<int32_t>(b.chars("word"));
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return qro1cl(er, block.data(), 8, &chars, &length); }), 0);
    // The length comes separately, so the string is built from it and not from a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(chars), static_cast<size_t>(length)), "word");

    // A character slot in the block: capacity 4, no storage word, its own area after them.
    block[10] = 4;
    block[11] = 0;
    // Indicator -1 and length 0, so the slot starts as NULL.
    block[12] = 0x0000FFFF;
    auto set_text = [&](const char *t) {
        return qro_guarded(b.s, -1, [&] {
            return qro4cl(er, block.data(), 10, reinterpret_cast<const uint8_t *>(t), static_cast<int32_t>(std::strlen(t)), 0);
        });
    };
    EXPECT_EQ(set_text("abcd"), 0);
    EXPECT_EQ(set_text("abcde"), QRO_VALUE_ERROR);
    // Indicator 0 in the low half and length 4 in the high half, still those of "abcd" after the
    // refused store.
    EXPECT_EQ(block[12], 4 << 16);
    EXPECT_EQ(std::memcmp(&block[13], "abcd", 4), 0);

    // A number slot in the block without a constraint: the value lands in its own area.
    block[16] = 0;
    block[17] = 0;
    std::vector<uint8_t> v = number_value("-12.5");
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return qro4vn(er, block.data(), 16, v.data(), 0); }), 0);
    // Words 16 and 17 are the slot's head, so its own area starts at word 18: two indicator bytes,
    // then the number.
    const auto *own = reinterpret_cast<const uint8_t *>(&block[18]);
    EXPECT_EQ(own[0] | own[1], 0);  // indicator 0
    EXPECT_EQ(number_text(own + 2), "-12.5");
    const uint8_t *bytes = nullptr;
    // This call takes the digits and their count apart, so it is given the bytes after the leading
    // length byte v[0].
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return qro4nu(er, block.data(), 16, v.data() + 1, v[0], 1); }), 0);
    EXPECT_EQ(own[0] & own[1], 0xFF);  // NULL now
    block[20] = 0;
    // Room for the two indicator bytes and the largest number value.
    qaddr storage = b.take(2 + numdate::EVN_VALUE_SIZE);
    qro_guarded(b.s, 0, [&] {
        std::memcpy(qrm_at(er, storage + 2, static_cast<uint32_t>(v.size())), v.data(), v.size());
        return 0;
    });
    block[21] = static_cast<int32_t>(storage);
    // The get calls take the index of the storage word, 21, while the set calls above took the
    // slot's first word.
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return qro1nu(er, block.data(), 21, &bytes, &length); }), 0);
    EXPECT_EQ(length, v[0]);
    // Returns the value with its length byte in front, where the call above gave bytes and length
    // apart.
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return qro1vn(er, block.data(), 21, &bytes); }), 0);
    EXPECT_EQ(number_text(bytes), "-12.5");
}
