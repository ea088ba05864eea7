// Entries 49 to 58 against a host that keeps bind variables by number and answers the
// dynamic-cursor calls: type codes, NULLs, lengths over the host's maximum, the internal
// errors of a wrong kind or a NULL bind number, and the cursor results.
#include "builtin_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

#include <map>

namespace {

// The defaults describe a variable of code 1 with room for 20 bytes that is not NULL; the tests
// mark NULL with an indicator of -1 and empty bytes.
struct Variable {
    int32_t code = 1;
    int32_t maximum = 20;
    std::vector<uint8_t> bytes;
    int16_t indicator = 0;
};

// Writes land in written, apart from variables, so a write never changes what a later read returns
// and a test can tell what really reached the host.
struct Host {
    std::map<int32_t, Variable> variables;
    struct Written {
        std::vector<uint8_t> bytes;
        int32_t length;
        int16_t indicator;
        int after;  // the byte after the value, for zero-terminated variables
    };
    std::map<int32_t, Written> written;
    std::vector<int32_t> open_answers;  // answers of the open entry, first to last
    int closes = 0;
};

// The host of the running test; the table's host handle belongs to the runtime test host.
Host *active = nullptr;
// The handle is ignored: the lambdas below capture nothing and find their state through active, so
// the HostSession constructed last is the one that answers.
Host *host_of(void *) { return active; }

struct HostSession : BuiltinSession {
    Host host;
    system_operations_table &ops = rs.host.ops;
    HostSession()
    {
        active = &host;
        ops.extended_describe_variable = [](runtime_session *, void *h, int32_t n, int32_t *type, int32_t *max,
                                            int32_t *, int32_t *) -> int32_t {
            // Looking up with at() makes a number that was never set throw instead of answering as
            // a default variable.
            const Variable &v = host_of(h)->variables.at(n);
            *type = v.code;
            *max = v.maximum;
            return 0;
        };
        ops.read_variable = [](runtime_session *, void *h, int32_t n, void **value, int32_t *length,
                               int16_t **indicator) -> int32_t {
            // The value and indicator handed out point into the map entry itself, so they hold
            // until set() replaces that number; adding other numbers does not move them. Empty
            // bytes come back as a null value of length 0.
            Variable &v = host_of(h)->variables.at(n);
            *value = v.bytes.empty() ? nullptr : v.bytes.data();
            *length = static_cast<int32_t>(v.bytes.size());
            *indicator = &v.indicator;
            return 0;
        };
        ops.write_variable = [](runtime_session *, void *h, int32_t n, const void *value, int32_t length,
                                int16_t *indicator) -> int32_t {
            auto *p = static_cast<const uint8_t *>(value);
            // Only code 5 with a value has a byte behind it to look at. For the rest p[length] may
            // lie outside the caller's buffer, so it is not read and after becomes -1, which no
            // byte can equal.
            bool terminated = p && host_of(h)->variables.at(n).code == 5;
            host_of(h)->written[n] = {p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>(), length,
                                      *indicator, terminated ? p[length] : -1};
            return 0;
        };
        ops.open_cursor = [](runtime_session *, void *h, uint32_t, uint32_t *cursor) -> int32_t {
            Host *host = host_of(h);
            // Answers are used up from the front, one per call, and an empty list means success.
            // With {1000, 0} the first open fails and the second yields cursor 31.
            int32_t answer = host->open_answers.empty() ? 0 : host->open_answers.front();
            if (!host->open_answers.empty())
                host->open_answers.erase(host->open_answers.begin());
            if (answer == 0)
                *cursor = 31;
            return answer;
        };
        ops.parse = [](runtime_session *, void *, uint32_t, uint32_t, const char *text, int32_t length) -> int32_t {
            return std::string(text, static_cast<size_t>(length)) == "bad" ? 900 : 0;
        };
        ops.execute = [](runtime_session *, void *, uint32_t, uint32_t cursor, void *, int32_t binds) -> int32_t {
            // Success needs both the number given out by open_cursor and exactly two binds, so a
            // wrong word passed for either shows up as 1008.
            return cursor == 31 && binds == 2 ? 0 : 1008;
        };
        ops.close_cursor = [](runtime_session *, void *h, uint32_t, uint32_t) -> int32_t {
            ++host_of(h)->closes;
            return 0;
        };
    }
    void set(int32_t n, int32_t code, int32_t maximum, std::vector<uint8_t> bytes, int16_t indicator = 0)
    {
        host.variables[n] = {code, maximum, std::move(bytes), indicator};
    }
};

// Built from the string's own length, so a zero inside it is kept.
std::vector<uint8_t> bytes_of(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

} // namespace

TEST(HostBuiltins, ReadingCharacterVariablesByTypeCode)
{
    HostSession b;
    b.set(1, 1, 20, bytes_of("hello"));
    // The explicit 9 keeps the bytes behind the zero: the host reports nine, and the reader has to
    // stop after the fourth.
    b.set(2, 5, 20, bytes_of(std::string("zero\0rest", 9)));
    b.set(3, 9, 20, {5, 0, 'c', 'o', 'u', 'n', 't'});
    b.set(4, 1, 20, {}, -1);
    b.set(5, 1, 3, bytes_of("toolong"));
    const std::pair<int32_t, std::optional<std::string>> cases[] = {
        {1, "hello"}, {2, "zero"}, {3, "count"}, {4, std::nullopt}};
    for (const auto &[n, expected] : cases) {
        Call c(b);
        // Result positions count words: an integer argument takes words 0 and 1, so the result
        // starts at word 2.
        c.integer(n).text_result();
        EXPECT_EQ(c.run(49), 0) << n;
        EXPECT_EQ(c.text_at(2), expected) << n;
    }
    Call over(b);
    over.integer(5).text_result();
    EXPECT_EQ(over.run(49), 6502);
    // A counted text whose length word claims more than the host's value holds.
    b.set(6, 9, 20, {50, 0, 'x'});
    Call claims(b);
    claims.integer(6).text_result();
    EXPECT_EQ(claims.run(49), 6502);
}

TEST(HostBuiltins, ReadingNumbersAndDates)
{
    HostSession b;
    int32_t i = -42;
    b.set(1, 3, 4, std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&i), reinterpret_cast<uint8_t *>(&i) + 4));
    std::vector<uint8_t> v = number_value("12.75");
    // number_value puts a length byte in front. Code 2 leaves the length to the host, so that byte
    // is dropped here; code 6 keeps it, and both must read as 12.75.
    b.set(2, 2, 21, std::vector<uint8_t>(v.begin() + 1, v.end()));
    b.set(3, 6, 22, v);
    b.set(4, 2, 21, {}, -1);
    b.set(6, 3, 4, {1, 2});                     // an integer of two bytes
    b.set(7, 6, 22, {9, 0xC1});                 // a length byte past the value
    for (int32_t n : {6, 7}) {
        Call c(b);
        c.integer(n).number_result();
        EXPECT_EQ(c.run(50), 6502) << n;
    }
    const std::pair<int32_t, std::optional<std::string>> cases[] = {
        {1, "-42"}, {2, "12.75"}, {3, "12.75"}, {4, std::nullopt}};
    for (const auto &[n, expected] : cases) {
        Call c(b);
        c.integer(n).number_result();
        EXPECT_EQ(c.run(50), 0) << n;
        EXPECT_EQ(c.number_at(2), expected) << n;
    }
    std::vector<uint8_t> date = {119, 197, 2, 28, 13, 31, 1};
    b.set(5, 12, 7, date);
    Call d(b);
    d.integer(5).date_result();
    EXPECT_EQ(d.run(51), 0);
    EXPECT_EQ(d.date_at(2), date);
}

TEST(HostBuiltins, WrongKindOrNullNumberIsAnInternalError)
{
    HostSession b;
    b.set(1, 1, 20, bytes_of("text"));
    b.set(2, 69, 0, {});
    Call number_of_text(b);
    number_of_text.integer(1).number_result();
    number_of_text.run(50);
    EXPECT_EQ(b.s->check, 54502);
    Call unknown(b);
    unknown.integer(2).text_result();
    unknown.run(49);
    EXPECT_EQ(b.s->check, 54502);
    Call no_number(b);
    no_number.integer(std::nullopt).text_result();
    no_number.run(49);
    EXPECT_EQ(b.s->check, 54501);
    Call write_no_number(b);
    // A NULL number has its own code for each direction: 54501 when reading, 54506 when writing.
    write_no_number.integer(std::nullopt).text("x");
    write_no_number.run(52);
    EXPECT_EQ(b.s->check, 54506);
}

TEST(HostBuiltins, WritingVariables)
{
    HostSession b;
    b.set(1, 1, 4, {});
    Call six(b);
    six.integer(1).text("sixsix");
    EXPECT_EQ(six.run(52), 6502);
    // Overlong text is still written, cut to the maximum of 4, and the indicator carries the full
    // length 6 next to the 6502.
    EXPECT_EQ(b.host.written[1].bytes, bytes_of("sixs"));
    EXPECT_EQ(b.host.written[1].indicator, 6);

    b.set(2, 5, 10, {});
    Call zero(b);
    zero.integer(2).text("abc");
    EXPECT_EQ(zero.run(52), 0);
    EXPECT_EQ(b.host.written[2].bytes, bytes_of("abc"));
    EXPECT_EQ(b.host.written[2].after, 0);
    // Three characters fill the maximum of 3 and leave no place for the zero, which is an internal
    // error and not a 6502.
    b.set(3, 5, 3, {});
    Call no_room(b);
    no_room.integer(3).text("abc");
    no_room.run(52);
    EXPECT_EQ(b.s->check, 54508);

    Call null_text(b);
    null_text.integer(1).text(std::nullopt);
    EXPECT_EQ(null_text.run(52), 0);
    EXPECT_EQ(b.host.written[1].indicator, -1);
    EXPECT_EQ(b.host.written[1].length, 0);

    b.set(4, 3, 4, {});
    Call integer(b);
    integer.integer(4).number("-17");
    EXPECT_EQ(integer.run(53), 0);
    int32_t got;
    std::memcpy(&got, b.host.written[4].bytes.data(), 4);
    EXPECT_EQ(got, -17);
    Call fraction(b);
    fraction.integer(4).number("1.5");
    EXPECT_EQ(fraction.run(53), 6502);

    b.set(5, 2, 3, {});
    Call too_many_digits(b);
    too_many_digits.integer(5).number("12345678");
    EXPECT_EQ(too_many_digits.run(53), 6502);
    // Unlike the cut text above, a number too long for its variable never reaches the host.
    EXPECT_EQ(b.host.written.count(5), 0u);

    b.set(6, 12, 7, {});
    std::vector<uint8_t> date = {119, 197, 2, 28, 1, 1, 1};
    Call d(b);
    d.integer(6).date(date);
    EXPECT_EQ(d.run(54), 0);
    EXPECT_EQ(b.host.written[6].bytes, date);

    // Once the table has this call, the date goes through it and its nonzero answer becomes 6502;
    // the date write just before went through write_variable.
    b.ops.checked_write_variable = [](runtime_session *, void *, int32_t, const void *, int32_t, int16_t *) -> int32_t {
        return 1;
    };
    Call refused(b);
    refused.integer(6).date(date);
    EXPECT_EQ(refused.run(54), 6502);
}

TEST(HostBuiltins, DynamicCursors)
{
    HostSession b;
    Call open(b);
    open.integer(std::nullopt).integer_result();
    EXPECT_EQ(open.run(55), 0);
    EXPECT_EQ(open.integer_at(0), 31);
    EXPECT_EQ(open.integer_at(2), std::nullopt);

    b.host.open_answers = {1017};
    Call refused(b);
    refused.integer(std::nullopt).integer_result();
    // The host's refusal is a result and not an exception: run still answers 0, the cursor stays
    // NULL and 1017 arrives in the result word.
    EXPECT_EQ(refused.run(55), 0);
    EXPECT_EQ(refused.integer_at(0), std::nullopt);
    EXPECT_EQ(refused.integer_at(2), 1017);

    // No cursor left: one idle cached cursor is closed and the open tried once more.
    auto *idle = static_cast<cursor_cache_entry *>(*b.er->cursor_ring);
    // The entry is set up as an idle one that holds host cursor 9, so there is something to close
    // when the first open answers 1000.
    idle->flags = 3;
    idle->state = CURSOR_EXECUTED;
    idle->database_cursor = 9;
    b.host.open_answers = {1000, 0};
    Call retried(b);
    retried.integer(std::nullopt).integer_result();
    EXPECT_EQ(retried.run(55), 0);
    EXPECT_EQ(retried.integer_at(0), 31);
    EXPECT_EQ(b.host.closes, 1);
    EXPECT_EQ(idle->database_cursor, 0u);

    Call parse(b);
    parse.integer(31).text("bad").integer_result();
    EXPECT_EQ(parse.run(56), 0);
    EXPECT_EQ(parse.integer_at(3), 900);

    Call execute(b);
    // Two plain words stand between the cursor and the bind count, so the result is at word 2 + 1
    // + 1 + 2 = 6.
    execute.integer(31).word(0).word(0).integer(2).integer_result();
    EXPECT_EQ(execute.run(57), 0);
    EXPECT_EQ(execute.integer_at(6), std::nullopt);  // the host executed without complaint
    Call refused_execute(b);
    refused_execute.integer(31).word(0).word(0).integer(3).integer_result();
    EXPECT_EQ(refused_execute.run(57), 0);
    EXPECT_EQ(refused_execute.integer_at(6), 1008);

    Call close(b);
    close.integer(31).integer_result();
    EXPECT_EQ(close.run(58), 0);
    EXPECT_EQ(close.integer_at(2), std::nullopt);
    // One close came from the retried open, the other from this entry.
    EXPECT_EQ(b.host.closes, 2);
}
