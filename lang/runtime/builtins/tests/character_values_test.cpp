// Character slots (first-use allocation, declared and fixed maximum lengths, the empty text
// as NULL), concatenation, comparison, the SQLERRM text, integer conversions and the
// host-variable get and set calls.
#include "builtin_fixture.h"

#include <gtest/gtest.h>

namespace {

// A slot with room for its own area (owner record or declared characters).
struct Slot {
    alignas(8) uint8_t bytes[sizeof(char_slot) + 64] = {};
    BuiltinSession &b;
    Slot(BuiltinSession &b_, int32_t capacity) : b(b_)
    {
        slot()->capacity = capacity;
        if (capacity < 0)
            owner()->heap = &b.heap;
        else
            evc_slot_storage(slot())->indicator = -1;
    }
    ~Slot()
    {
        if (slot()->storage)
            qro_guarded(b.s, 0, [&] {
                while (owner()->objects)
                    hepfre(b.s, &b.heap, reinterpret_cast<uint8_t *>(owner()->objects) + HEP_OBJECT_HEADER);
                return 0;
            });
    }
    char_slot *slot() { return reinterpret_cast<char_slot *>(bytes); }
    hep_mark *owner() { return reinterpret_cast<hep_mark *>(bytes + sizeof(char_slot)); }
    int32_t store(const std::string &t)
    {
        return qro_guarded(b.s, -1, [&] {
            return evcstu(b.er, 0, static_cast<uint16_t>(t.size()), reinterpret_cast<const uint8_t *>(t.data()), slot());
        });
    }
    std::optional<std::string> value()
    {
        char_storage *c = evc_slot_storage(slot());
        if (c->indicator != 0)
            return std::nullopt;
        return std::string(reinterpret_cast<const char *>(c->text), c->length);
    }
};

std::vector<uint8_t> storage_of(const std::optional<std::string> &t)
{
    std::vector<uint8_t> s(4 + (t ? t->size() : 0));
    int16_t indicator = t ? 0 : -1;
    uint16_t length = t ? static_cast<uint16_t>(t->size()) : 0;
    std::memcpy(s.data(), &indicator, 2);
    std::memcpy(s.data() + 2, &length, 2);
    if (t)
        std::memcpy(s.data() + 4, t->data(), t->size());
    return s;
}

const char_storage *as_chars(const std::vector<uint8_t> &s) { return reinterpret_cast<const char_storage *>(s.data()); }

} // namespace

TEST(CharacterValues, EmptyTextIsNull)
{
    BuiltinSession b;
    Slot s(b, 10);
    EXPECT_EQ(s.store("abc"), 0);
    EXPECT_EQ(s.value(), "abc");
    EXPECT_EQ(s.store(""), 0);
    EXPECT_EQ(evc_slot_storage(s.slot())->indicator, -1);
    EXPECT_EQ(evc_slot_storage(s.slot())->length, 0);
}

TEST(CharacterValues, DeclaredMaximumRejectsLongerTextAndKeepsTheOldValue)
{
    BuiltinSession b;
    Slot s(b, 10);
    ASSERT_EQ(s.store("0123456789"), 0);
    EXPECT_EQ(s.store("0123456789A"), 6502);
    EXPECT_EQ(s.value(), "0123456789");
}

TEST(CharacterValues, FirstStoreFixesTheMaximumInNewerUnits)
{
    BuiltinSession b;
    Slot s(b, -1);
    ASSERT_EQ(s.store("abcd"), 0);
    EXPECT_EQ(s.slot()->capacity, 4);
    EXPECT_NE(s.slot()->storage, nullptr);
    EXPECT_EQ(s.store("abcde"), 6502);
    EXPECT_EQ(s.store("xy"), 0);
    EXPECT_EQ(s.value(), "xy");
}

TEST(CharacterValues, SlotWithoutLimitGrowsPastItsFirstValue)
{
    BuiltinSession b;
    b.record.code_version = QRO_MIN_CODE_VERSION;
    Slot s(b, -1);
    ASSERT_EQ(s.store("ab"), 0);
    EXPECT_EQ(s.slot()->capacity, 0);
    // A longer value gets storage of its own size instead of running past the first one.
    ASSERT_EQ(s.store(std::string(300, 'z')), 0);
    EXPECT_EQ(s.value(), std::string(300, 'z'));
    ASSERT_EQ(s.store(""), 0);
    ASSERT_EQ(s.store("after null"), 0);
    EXPECT_EQ(s.value(), "after null");
}

TEST(CharacterValues, CountedTextsConcatenationAndComparison)
{
    BuiltinSession b;
    Slot s(b, 20);
    uint8_t counted[5] = {3, 0, 'x', 'y', 'z'};
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return evcsty(b.er, counted, s.slot(), 0); }), 0);
    EXPECT_EQ(s.value(), "xyz");
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return evcsty(b.er, nullptr, s.slot(), 1); }), 0);
    EXPECT_EQ(s.value(), std::nullopt);
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return evcsty(b.er, nullptr, s.slot(), 0); }), -1);
    EXPECT_EQ(b.s->check, 52901);

    auto a = storage_of("a"), null = storage_of(std::nullopt), bc = storage_of("bc");
    auto concat = [&](const std::vector<uint8_t> &l, const std::vector<uint8_t> &r) {
        evc_concat_operands ops{as_chars(l), as_chars(r), s.slot()};
        EXPECT_EQ(qro_guarded(b.s, -1, [&] { return evc_concatenate(b.er, &ops, &b.heap); }), 0);
        return s.value();
    };
    EXPECT_EQ(concat(a, bc), "abc");
    EXPECT_EQ(concat(a, null), "a");
    EXPECT_EQ(concat(null, null), std::nullopt);

    auto abc = storage_of("abc"), abd = storage_of("abd"), empty = storage_of("");
    EXPECT_EQ(evc_compare(b.er, as_chars(abc), as_chars(null)), 8);
    EXPECT_EQ(evc_compare(b.er, as_chars(abc), as_chars(empty)), 8);
    EXPECT_EQ(evc_compare(b.er, as_chars(abc), as_chars(abd)), 4);
    EXPECT_EQ(evc_compare(b.er, as_chars(abd), as_chars(abc)), 1);
    EXPECT_EQ(evc_compare(b.er, as_chars(abc), as_chars(abc)), 2);
}

TEST(CharacterValues, ErrorTextsAndIntegerConversions)
{
    BuiltinSession b;
    static uint8_t area[36];
    b.ops.current_connection = [](runtime_session *, void *) -> uint32_t { return 1; };
    b.ops.status = [](runtime_session *, void *, uint32_t) -> void * { return area; };
    b.ops.error_text = [](runtime_session *, void *, uint32_t, char *buffer, int32_t size) -> int32_t {
        int32_t code;
        std::memcpy(&code, area + 4, 4);
        return std::snprintf(buffer, static_cast<size_t>(size), "ZQN-%05d: no data found\n", code) + 1;
    };
    Slot s(b, 100);
    int32_t status = -1;
    auto text = [&](int32_t code) {
        qro_guarded(b.s, 0, [&] {
            evc_error_text(b.er, s.slot(), code, &status);
            return 0;
        });
        return s.value();
    };
    EXPECT_EQ(text(100001), "User-Defined Exception");
    EXPECT_EQ(text(0), "ZQN-0000: normal, successful completion");
    EXPECT_EQ(text(1403), "ZQN-01403: no data found");
    EXPECT_EQ(status, 0);

    qro_guarded(b.s, 0, [&] {
        evc_integer_text(b.er, s.slot(), -2147483647 - 1, &status);
        return 0;
    });
    EXPECT_EQ(s.value(), "-2147483648");
    const std::pair<std::string, std::optional<int32_t>> texts[] = {
        {"12", 12}, {" -7 ", -7}, {"1.5", std::nullopt}, {"x", std::nullopt}, {"12x", std::nullopt},
        {"99999999999", std::nullopt}};
    for (const auto &[t, expected] : texts) {
        std::vector<uint8_t> counted(2 + t.size());
        uint16_t n = static_cast<uint16_t>(t.size());
        std::memcpy(counted.data(), &n, 2);
        std::memcpy(counted.data() + 2, t.data(), t.size());
        status = 0;
        int32_t v = evc_text_integer(b.er, counted.data(), &status);
        EXPECT_EQ(status == 0 ? std::optional<int32_t>(v) : std::nullopt, expected) << t;
    }
}

TEST(CharacterValues, HostVariableGetAndSet)
{
    BuiltinSession b;
    std::vector<intptr_t> block(16, 0);
    int32_t value = 0;
    qro4in(nullptr, block.data(), 0, 42, 0);
    EXPECT_EQ(qro1in(nullptr, block.data(), 0, &value), 0);
    EXPECT_EQ(value, 42);
    qro4in(nullptr, block.data(), 0, 7, 1);
    value = 5;
    EXPECT_EQ(qro1in(nullptr, block.data(), 0, &value), 1);
    EXPECT_EQ(value, 5);

    qro4bo(nullptr, block.data(), 2, 0x1FF, 0);
    EXPECT_EQ(block[3], -1);
    uint8_t flag = 0;
    EXPECT_EQ(qro1bo(nullptr, block.data(), 2, &flag), 0);
    EXPECT_EQ(flag, 0xFF);

    const uint8_t date[7] = {119, 197, 2, 28, 1, 1, 1};
    const uint8_t other[7] = {120, 101, 1, 1, 1, 1, 1};
    qro4da(nullptr, block.data(), 4, date, 0);
    qro4da(nullptr, block.data(), 4, other, 1);
    EXPECT_EQ(std::memcmp(&block[5], date, 7), 0);  // a NULL set leaves the bytes
    const uint8_t *got = nullptr;
    EXPECT_EQ(qro1da(nullptr, block.data(), 4, &got), 1);
    qro4da(nullptr, block.data(), 4, other, 0);
    EXPECT_EQ(qro1da(nullptr, block.data(), 4, &got), 0);
    EXPECT_EQ(std::memcmp(got, other, 7), 0);

    auto empty = storage_of(""), word = storage_of("word");
    const uint8_t *chars = nullptr;
    int32_t length = 0;
    block[8] = reinterpret_cast<intptr_t>(empty.data());
    EXPECT_EQ(qro1cl(nullptr, block.data(), 8, &chars, &length), 1);
    block[8] = reinterpret_cast<intptr_t>(word.data());
    EXPECT_EQ(qro1cl(nullptr, block.data(), 8, &chars, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(chars), static_cast<size_t>(length)), "word");

    numdate::evn_storage n;
    n.indicator = 0;
    std::vector<uint8_t> v = number_value("-12.5");
    std::memcpy(n.value, v.data(), v.size());
    block[9] = reinterpret_cast<intptr_t>(&n);
    const uint8_t *bytes = nullptr;
    EXPECT_EQ(qro1nu(nullptr, block.data(), 9, &bytes, &length), 0);
    EXPECT_EQ(length, v[0]);
    EXPECT_EQ(bytes, n.value + 1);
    EXPECT_EQ(qro1vn(nullptr, block.data(), 9, &bytes), 0);
    EXPECT_EQ(number_text(bytes), "-12.5");

    // A character slot in the block: capacity 4 in its first word, room in the following ones.
    block[10] = 4;
    block[11] = 0;
    reinterpret_cast<char_storage *>(&block[12])->indicator = -1;
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return qro4cl(b.er, block.data(), 10, reinterpret_cast<const uint8_t *>("abcd"), 4, 0); }), 0);
    EXPECT_EQ(qro_guarded(b.s, -1, [&] { return qro4cl(b.er, block.data(), 10, reinterpret_cast<const uint8_t *>("abcde"), 5, 0); }), 6502);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(evc_slot_storage(reinterpret_cast<char_slot *>(&block[10]))->text), 4), "abcd");
}
