// The built-ins called through the interface table with argument cells as the interpreter
// lays them out: the numbering, the character handlers' result slots, the numeric,
// conversion and null-test vectors, and the failures they leave in the pending error word.
#include "builtin_fixture.h"
#include "builtin_handlers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the handlers by calling them directly on hand-laid cells and, in the last test, through
// an assembled unit that the interpreter runs. A text or number argument takes one cell, an
// integer or boolean two and a date three, so the index given to a reader is the sum of the cells
// before the result. Each test has its own session; the calls within it share the execution record
// but not their cells. Expected dates are built here with a zero time of day and compared byte for
// byte.
std::vector<uint8_t> ymd(int year, int month, int day)
{
    std::vector<uint8_t> d(7);
    numdate::evd_make(d.data(), year, month, day, 0, 0, 0);
    return d;
}

} // namespace

TEST(BuiltinTable, NumberingAndEmptyEntries)
{
    BuiltinSession b;
    Call ascii(b);
    ascii.text("A").integer_result();
    EXPECT_EQ(ascii.run(25), 0);
    EXPECT_EQ(ascii.integer_at(1), 65);

    // The number and the two texts take cells 0 to 2, so the result slot starts at cell 3.
    Call to_char(b);
    to_char.number("1234.5").text("9,999.99").text("NLS_NUMERIC_CHARACTERS = '.,'").text_result();
    EXPECT_EQ(to_char.run(73), 0);
    EXPECT_EQ(to_char.text_at(3), "1,234.50");

    // The table is indexed by the entry number itself, so index 0 exists and must be null. From 25
    // on there are no gaps; below that, only the numbers listed here are checked to be empty.
    for (int32_t n : {0, 1, 10, 12, 13, 18, 24})
        EXPECT_EQ(qro_builtin_table[n], nullptr) << n;
    for (int32_t n = 25; n <= 73; ++n)
        EXPECT_NE(qro_builtin_table[n], nullptr) << n;
}

TEST(BuiltinTable, CharacterHandlersStoreIntoResultSlots)
{
    BuiltinSession b;
    // Position -3 counts from the end and lands on E; two characters from there give "EF". The
    // arguments take 1 + 2 + 2 cells, which puts the result at cell 5.
    Call substr(b);
    substr.text("ABCDEFG").integer(-3).integer(2).text_result();
    EXPECT_EQ(substr.run(36), 0);
    EXPECT_EQ(substr.text_at(5), "EF");

    // Start -3 is position 9, and a negative start searches backwards: the first "SS" found is at
    // 6, the second at 3. The position returned still counts from the front.
    Call instr(b);
    instr.text("MISSISSIPPI").text("SS").integer(-3).integer(2).integer_result();
    EXPECT_EQ(instr.run(28), 0);
    EXPECT_EQ(instr.integer_at(6), 3);

    // Three characters are missing, so the two-character pad is repeated and cut: "*-" and then
    // "*".
    Call lpad(b);
    lpad.text("abc").integer(6).text("*-").text_result();
    EXPECT_EQ(lpad.run(31), 0);
    EXPECT_EQ(lpad.text_at(4), "*-*abc");

    // With a NULL trim set the handler removes blanks.
    Call rtrim(b);
    rtrim.text("abc  ").text(std::nullopt).text_result();
    EXPECT_EQ(rtrim.run(34), 0);
    EXPECT_EQ(rtrim.text_at(2), "abc");

    // When every character is trimmed the result is NULL, not an empty text.
    Call trimmed_away(b);
    trimmed_away.text("xxx").text("x").text_result();
    EXPECT_EQ(trimmed_away.run(32), 0);
    EXPECT_EQ(trimmed_away.text_at(2), std::nullopt);

    // In mapping "ab" to "x", a becomes x, b has no counterpart and is dropped, and c and d pass
    // unchanged.
    Call translate(b);
    translate.text("abcd").text("abcd").text("ab").text("x").text_result();
    EXPECT_EQ(translate.run(37), 0);
    EXPECT_EQ(translate.text_at(4), "xcd");

    // LENGTH of NULL is expected to be the integer 0 here, whereas CHR of NULL below gives NULL.
    Call length(b);
    length.text(std::nullopt).integer_result();
    EXPECT_EQ(length.run(29), 0);
    EXPECT_EQ(length.integer_at(1), 0);

    Call chr(b);
    chr.integer(std::nullopt).text_result();
    EXPECT_EQ(chr.run(26), 0);
    EXPECT_EQ(chr.text_at(2), std::nullopt);

    // R is kept, the vowels drop out, and b, r and t give 1, 6 and 3.
    Call soundex(b);
    soundex.text("Robert").text_result();
    EXPECT_EQ(soundex.run(35), 0);
    EXPECT_EQ(soundex.text_at(1), "R163");

    // The escape makes the percent sign literal, so the pattern matches only the text a%c. A
    // boolean result is read as an integer, 1 for TRUE.
    Call like(b);
    like.text("a%c").text("a\\%c").text("\\").boolean(std::nullopt);
    EXPECT_EQ(like.run(59), 0);
    EXPECT_EQ(like.integer_at(3), 1);

    // The C++ literal is two backslashes. An escape must be a single character, and the call fails
    // although the pattern contains no escape at all.
    Call bad_escape(b);
    bad_escape.text("abc").text("abc").text("\\\\").boolean(std::nullopt);
    EXPECT_EQ(bad_escape.run(59), 6502);

    Call nls_upper(b);
    nls_upper.text("abc").text("NLS_SORT = BINARY").text_result();
    EXPECT_EQ(nls_upper.run(61), 0);
    EXPECT_EQ(nls_upper.text_at(2), "ABC");

    Call bad_parameters(b);
    bad_parameters.text("abc").text("NLS_SORT = nonsense").text_result();
    EXPECT_EQ(bad_parameters.run(61), 6502);

    Call convert(b);
    convert.text("abc").text("NOSUCHSET").text(std::nullopt).text_result();
    EXPECT_EQ(convert.run(69), 6502);
}

TEST(BuiltinTable, ResultLongerThanTheDeclaredLengthIsValueError)
{
    BuiltinSession b;
    // Padding to 10 fills the declared capacity exactly, which is still allowed; one character
    // more, in the next call, is refused rather than cut.
    Call fits(b);
    fits.text("abc").integer(10).text("*").text_result(10);
    EXPECT_EQ(fits.run(33), 0);
    EXPECT_EQ(fits.text_at(4), "abc*******");

    Call too_long(b);
    too_long.text("abc").integer(11).text("*").text_result(10);
    EXPECT_EQ(too_long.run(33), 6502);
    EXPECT_EQ(too_long.text_at(4), std::nullopt);  // the slot kept its old (NULL) value

    // This slot declares no capacity, so the error comes from the requested length alone.
    Call huge(b);
    huge.text("abc").integer(2000000000).text("*").text_result();
    EXPECT_EQ(huge.run(31), 6502);

    // Five bytes from position 2 are "BCDEF", one more than the 4 that the slot declares.
    Call substrb(b);
    substrb.text("ABCDEFG").integer(2).integer(5).text_result(4);
    EXPECT_EQ(substrb.run(65), 6502);
}

TEST(BuiltinTable, NumericVectors)
{
    BuiltinSession b;
    struct Row {
        int32_t entry;
        const char *number;
        std::optional<int32_t> places;
        std::optional<std::string> expected;
    };
    // Entry 39 rounds and entry 42 truncates. Negative places count to the left of the point:
    // 15.193 at -1 rounds to 20, and 1234.5678 at -2 is cut to 1200. A half rounds away from zero
    // (-15.5 to -16), while truncation goes towards zero (-15.79 to -15). A NULL number or NULL
    // places gives NULL without an error.
    const Row rows[] = {
        {39, "15.193", 1, "15.2"}, {42, "15.79", 1, "15.7"}, {39, "15.193", -1, "20"},
        {39, "15", 2, "15"}, {42, "-15.79", 0, "-15"}, {39, "-15.5", 0, "-16"},
        {42, "1234.5678", -2, "1200"}, {39, "15.193", std::nullopt, std::nullopt},
        {39, nullptr, 1, std::nullopt},
    };
    for (const Row &r : rows) {
        Call c(b);
        c.number(r.number).integer(r.places).number_result();
        EXPECT_EQ(c.run(r.entry), 0);
        EXPECT_EQ(c.number_at(3), r.expected) << r.entry << " " << (r.number ? r.number : "NULL");
    }
    const std::pair<const char *, std::optional<int32_t>> signs[] = {{"-3", -1}, {"0", 0}, {"42.5", 1}, {nullptr, std::nullopt}};
    for (const auto &[n, sign] : signs) {
        Call c(b);
        c.number(n).integer_result();
        EXPECT_EQ(c.run(40), 0);
        EXPECT_EQ(c.integer_at(1), sign);
    }
    Call root(b);
    root.number("16").number_result();
    EXPECT_EQ(root.run(41), 0);
    EXPECT_EQ(root.number_at(1), "4");
    // A negative argument is reported as a value error through the pending word.
    Call negative_root(b);
    negative_root.number("-4").number_result();
    EXPECT_EQ(negative_root.run(41), 6502);
}

TEST(BuiltinTable, NullTestsAreNeverNull)
{
    BuiltinSession b;
    // Runs one null test and returns its answer. The argument may take one, two or three cells,
    // but the boolean result is always the last two, hence size() - 2. The answer must be 0 or 1
    // even for a NULL argument; a NULL answer would come back as nullopt and match neither.
    auto is_null = [&](int32_t entry, auto &&fill) {
        Call c(b);
        fill(c);
        c.boolean(std::nullopt);
        EXPECT_EQ(c.run(entry), 0);
        return c.integer_at(c.size() - 2);
    };
    // The empty text has indicator 0 and length 0, yet it must count as NULL.
    EXPECT_EQ(is_null(45, [](Call &c) { c.text(""); }), 1);
    EXPECT_EQ(is_null(45, [](Call &c) { c.text("x"); }), 0);
    EXPECT_EQ(is_null(46, [](Call &c) { c.number("0"); }), 0);
    EXPECT_EQ(is_null(46, [](Call &c) { c.number(nullptr); }), 1);
    EXPECT_EQ(is_null(44, [](Call &c) { c.integer(std::nullopt); }), 1);
    EXPECT_EQ(is_null(47, [](Call &c) { c.boolean(false); }), 0);
    EXPECT_EQ(is_null(43, [](Call &c) { c.date(std::nullopt); }), 1);
    EXPECT_EQ(is_null(43, [](Call &c) { c.date(ymd(1997, 2, 28)); }), 0);
}

TEST(BuiltinTable, DateAndNumberConversions)
{
    BuiltinSession b;
    // Conversions that name a language in their parameters must leave the session's own language
    // handle in place, whether they succeed or fail. The later checks compare the pointer with
    // this one.
    const ls_handle *session_handle = b.s->language;

    Call to_date(b);
    to_date.text("28-FEB-1997").text("DD-MON-YYYY").text("NLS_DATE_LANGUAGE = AMERICAN").date_result();
    EXPECT_EQ(to_date.run(70), 0);
    EXPECT_EQ(to_date.date_at(3), ymd(1997, 2, 28));

    // The text matches the mask, but February has no day 31. The result cells keep the NULL they
    // were prepared with.
    Call bad_date(b);
    bad_date.text("31-FEB-1997").text("DD-MON-YYYY").text("NLS_DATE_LANGUAGE = AMERICAN").date_result();
    EXPECT_EQ(bad_date.run(70), 6502);
    EXPECT_EQ(bad_date.date_at(3), std::nullopt);
    EXPECT_EQ(b.s->language, session_handle);

    Call bad_language(b);
    bad_language.text("28-FEB-1997").text("DD-MON-YYYY").text("NLS_DATE_LANGUAGE = Klingon").date_result();
    EXPECT_EQ(bad_language.run(70), 6502);
    EXPECT_EQ(b.s->language, session_handle);

    // Month pads the name with blanks to nine characters, the length of September, so "February"
    // gets one blank before the one in the mask. The date takes cells 0 to 2, which puts the
    // result at cell 5.
    Call date_text(b);
    date_text.date(ymd(1997, 2, 28)).text("Month DD, YYYY").text("NLS_DATE_LANGUAGE = ENGLISH").text_result();
    EXPECT_EQ(date_text.run(72), 0);
    EXPECT_EQ(date_text.text_at(5), "February  28, 1997");
    EXPECT_EQ(b.s->language, session_handle);

    Call to_number(b);
    to_number.text("1,234.50").text("9,999.99").text(std::nullopt).number_result();
    EXPECT_EQ(to_number.run(71), 0);
    EXPECT_EQ(to_number.number_at(3), "1234.5");

    // G and D in the mask stand for the group and decimal characters. The parameter gives the
    // decimal character first, so ',.' means a decimal comma and grouping points, and 1234.5 is
    // written as 1.234,50. The next call reads the same text back.
    Call grouped(b);
    grouped.number("1234.5").text("9G999D99").text("NLS_NUMERIC_CHARACTERS = ',.'").text_result();
    EXPECT_EQ(grouped.run(73), 0);
    EXPECT_EQ(grouped.text_at(3), "1.234,50");
    Call read_grouped(b);
    read_grouped.text("1.234,50").text("9G999D99").text("NLS_NUMERIC_CHARACTERS = ',.'").number_result();
    EXPECT_EQ(read_grouped.run(71), 0);
    EXPECT_EQ(read_grouped.number_at(3), "1234.5");

    Call not_a_number(b);
    not_a_number.text("12x").text("999").text(std::nullopt).number_result();
    EXPECT_EQ(not_a_number.run(71), 6502);

    Call bad_mask(b);
    bad_mask.text("12").text("9Q9").text(std::nullopt).number_result();
    EXPECT_EQ(bad_mask.run(71), 6502);

    // NULL parameters make this conversion to text return NULL without an error, while the
    // conversion to a number above accepted them and still gave a value.
    Call no_parameters(b);
    no_parameters.number("5").text("999").text(std::nullopt).text_result();
    EXPECT_EQ(no_parameters.run(73), 0);
    EXPECT_EQ(no_parameters.text_at(3), std::nullopt);
}

TEST(BuiltinTable, InternalEntries)
{
    BuiltinSession b;
    // Only the low half of the argument counts and it is widened without sign: 0x7777FFFF gives
    // 65535, not -1.
    Call widen(b);
    widen.word(0x7777FFFF).word(0);
    EXPECT_EQ(widen.run(11), 0);
    EXPECT_EQ(widen.word_at(1), 0xFFFF);

    // Entry 16 takes the address of a bare number value, starting at its length byte, with no
    // indicator in front. Its result is a plain word in cell 1, so it is read with word_at()
    // instead of integer_at().
    std::vector<uint8_t> value = number_value("-1234");
    qaddr v = b.take(numdate::EVN_VALUE_SIZE);
    qro_guarded(b.s, 0, [&] {
        std::memcpy(qrm_at(b.er, v, static_cast<uint32_t>(value.size())), value.data(), value.size());
        return 0;
    });
    Call to_integer(b);
    to_integer.word(static_cast<int32_t>(v)).word(0);
    EXPECT_EQ(to_integer.run(16), 0);
    EXPECT_EQ(to_integer.word_at(1), -1234);

    // Entry 17 goes the other way: cell 2 holds the address that receives the value, again without
    // an indicator.
    qaddr out = b.take(numdate::EVN_VALUE_SIZE);
    Call to_number(b);
    to_number.word(-77).word(0).word(static_cast<int32_t>(out));
    EXPECT_EQ(to_number.run(17), 0);
    std::string text = qro_guarded(b.s, std::string(), [&] { return number_text(qrm_read(b.er, out, 4)); });
    EXPECT_EQ(text, "-77");
}

// A handler's number result leaves its slot as the store rules, spelled out on a twin slot,
// leave it: a first store into a value temporary (with and without a value mark) gives it
// storage that lives as long as the mark; NULL sets the indicator; a value stored onto
// itself changes nothing; a pending error refuses a constrained store; any other value is
// stored as the number library stores it under the constraint. The cases are unconstrained
// slots with their own area or storage elsewhere, a constrained slot, values in and outside
// packed form.
TEST(BuiltinTable, NumberResultsAreStoredByTheStoreRules)
{
    BuiltinSession b;
    // The same number as 12.5 but with one digit too many, so it is not in packed form. The length
    // byte must grow with the added digit, or that digit would lie outside the value.
    std::vector<uint8_t> trailing_zero = number_value("12.5");
    trailing_zero.push_back(1);  // a last digit 0
    ++trailing_zero[0];
    const std::optional<std::vector<uint8_t>> values[] = {
        number_value("12.5"), number_value("-0.001"), number_value("0"), number_value("-98765.4321"),
        number_value("1234567890123456789012345678901234567.5"), trailing_zero, std::nullopt,
    };
    // The value -1 marks a slot not yet stored into, 0 a slot without a constraint, and the last
    // allows five digits with two after the point. Under that last one 12.5 fits, while
    // -98765.4321 has too many digits before the point.
    const int32_t constraints[] = {-1, 0, numdate::evn_constraint(5, 2)};
    enum { OWN_AREA, ELSEWHERE, VALUE_MARK, ONTO_ITSELF };
    // Two 4-byte header words, then 28 bytes of own area.
    constexpr uint32_t kRoom = 8 + 28;
    for (const auto &v : values)
        for (int32_t constraint : constraints)
            for (int storage : {OWN_AREA, ELSEWHERE, VALUE_MARK, ONTO_ITSELF})
                for (int32_t pending : {0, 6502}) {
                    // A value mark is a temporary's only; a value lies in its own slot only once stored.
                    if ((storage == VALUE_MARK && constraint != -1) || (storage == ONTO_ITSELF && (constraint == -1 || !v)))
                        continue;
                    // Fresh zeroed slots for each combination, so that bytes left by an earlier
                    // case cannot make the twins agree or differ.
                    qaddr slots[2] = {b.take(kRoom), b.take(kRoom)};
                    std::vector<uint8_t> after[2];
                    int32_t status[2];
                    // Twin 0 goes through store_number(); twin 1 is written by the steps below.
                    // Both must end with the same status and the same bytes.
                    for (int twin = 0; twin < 2; ++twin) {
                        qaddr slot = slots[twin];
                        status[twin] = qro_guarded(b.s, -1, [&] {
                            qrm_put32(b.er, slot, constraint);
                            int32_t word = storage == ELSEWHERE ? static_cast<int32_t>(b.take(28))
                                         : storage == VALUE_MARK ? static_cast<int32_t>(qrm_mark(b.er, b.er->values))
                                                                 : 0;
                            qrm_put32(b.er, slot + SLOT_STORAGE, word);
                            const uint8_t *value = v ? v->data() : nullptr;
                            if (storage == ONTO_ITSELF) {
                                // The value is placed 2 bytes into the own area, behind the
                                // indicator, exactly where the store would write it. Source and
                                // destination are then the same address.
                                uint8_t *own = qrm_at(b.er, slot + SLOT_OWN + 2, static_cast<uint32_t>(v->size()));
                                std::memcpy(own, v->data(), v->size());
                                value = own;
                            }
                            // Set after the slot is prepared, so that only the store itself meets
                            // the pending error.
                            b.er->pending = pending;
                            int32_t result;
                            if (twin == 0) {
                                qro_builtins::store_number(qro_builtins::cells(b.er, slot), 0, value);
                                result = b.er->pending;
                            } else {
                                // A store that succeeds does not clear an earlier error: with 6502
                                // pending and no constraint the value is written and 6502 remains.
                                result = pending;
                                int32_t fit = constraint;
                                // The first store turns the temporary into an ordinary
                                // unconstrained slot. The local fit has to follow, because
                                // constraint still holds -1.
                                if (constraint == -1) {
                                    qrm_put32(b.er, slot, 0);
                                    fit = 0;
                                    qrm_temporary_allocate(b.er, slot, NUMBER_STORAGE_SIZE);
                                }
                                // Read only after the allocation above, which decides where a
                                // temporary's value lives.
                                const qaddr at = qrm_slot_storage(b.er, slot);
                                numdate::evn_storage stored;
                                if (!value) {
                                    // NULL changes the indicator alone and leaves the old value
                                    // bytes. It is tested before the pending error, so even a
                                    // constrained slot takes NULL while an error is pending.
                                    qrm_put16(b.er, at, -1);
                                } else if (value != qrm_read(b.er, at + 2, 1)) {
                                    // A refused store writes nothing. The self-store test comes
                                    // first, so a value already in place never reaches this
                                    // refusal.
                                    if (pending && fit != 0) {
                                        result = numdate::EVN_VALUE_ERROR;
                                    } else if (int status = numdate::evnsto(value, fit, &stored, false, true)) {
                                        // A value that does not fit the constraint leaves the
                                        // storage as it was; only the status is reported.
                                        result = status;
                                    } else {
                                        // The size is 2 bytes of indicator, 1 length byte and the
                                        // bytes it counts: a value of length 3 takes 6.
                                        uint8_t *out = qrm_at(b.er, at, 3u + stored.value[0]);
                                        std::memcpy(out, &stored.indicator, 2);
                                        std::memcpy(out + 2, stored.value, 1u + stored.value[0]);
                                    }
                                }
                            }
                            // The first word shows whether -1 was replaced by 0. The storage word
                            // is left out of the comparison because the twins' storage lies at
                            // different addresses.
                            after[twin].assign(qrm_read(b.er, slot, 4), qrm_read(b.er, slot, 4) + 4);
                            const qaddr storage_at = qrm_slot_storage(b.er, slot);
                            const uint8_t *room = qrm_read(b.er, storage_at, 24);
                            after[twin].insert(after[twin].end(), room, room + 24);
                            // A temporary's storage lives as long, and is as large, either way.
                            for (const auto &t : qrt_state(b.s)->live_temporaries)
                                if (t.storage == storage_at) {
                                    // A storage not registered as a temporary adds nothing here,
                                    // so a registration missing on one side shows up as vectors of
                                    // different lengths.
                                    after[twin].push_back(t.mark == static_cast<uint32_t>(word));
                                    after[twin].push_back(static_cast<uint8_t>(t.size));
                                }
                            return result;
                        });
                    }
                    const std::string what = (v ? number_text(v->data()) : "NULL") + " constraint " +
                                             std::to_string(constraint) + " storage " + std::to_string(storage) +
                                             " pending " + std::to_string(pending);
                    EXPECT_EQ(status[0], status[1]) << what;
                    EXPECT_EQ(after[0], after[1]) << what;
                }
    // The last combination leaves 6502 pending in the shared record.
    b.er->pending = 0;
}

// The built-in call instruction of a hand-assembled unit reaches the table: SUBSTR by
// operand -36 with its arguments and result slot on the stack, and a failing LPAD whose
// pending error the interpreter raises as VALUE_ERROR.
TEST(BuiltinTable, CalledFromMcode)
{
    BuiltinSession b;
    // Assembles, runs and releases one unit in an execution record of its own, apart from the
    // session's. The exception number and the result text are both fetched before that record is
    // released; the text is copied into a string and read only when the unit finished normally.
    auto run = [&](Assembler &a, int32_t *exception) -> std::optional<std::string> {
        a.op(QOP_TO_HOST);
        std::vector<uint8_t> constants = a.constants;
        library_unit *u = b.rs.unit("CALLS", a.finish(), {0}, constants);
        execution_record *er = peiacs(b.s);
        EXPECT_EQ(peiics(b.s, er, u, 0), 0);
        int32_t state = peirrc(b.s, er);
        *exception = peigex(b.s, er);
        std::optional<std::string> out;
        if (state == PEI_FINISHED)
            out = qro_guarded(b.s, std::optional<std::string>(), [&]() -> std::optional<std::string> {
                // The arguments are still on the stack after the call. SUBSTR's take five cells,
                // so its result slot starts 20 bytes above the stack pointer; this offset suits
                // SUBSTR only.
                auto t = qro_builtins::chars_at(er, qrm_slot_storage(er, er->sp + 20));
                return t ? std::optional<std::string>(std::string(*t)) : std::nullopt;
            });
        peidcs(b.s, er);
        return out;
    };
    // Builds the same storage layout as chars(): indicator 0, a 2-byte length and the characters.
    // Only the low length byte is filled, so a text may have at most 255 characters.
    auto text_constant = [](Assembler &a, const std::string &t) {
        std::vector<uint8_t> storage = {0, 0, static_cast<uint8_t>(t.size()), 0};
        storage.insert(storage.end(), t.begin(), t.end());
        return a.constant_bytes(storage);
    };

    Assembler substr;
    uint32_t text = text_constant(substr, "ABCDEFG");
    // The stack grows downwards, so cells are pushed in reverse: the result slot first, with its
    // capacity word last, and the first argument at the end.
    substr.enter().push_word(0).push_word(-1);                         // result slot: capacity -1
    substr.push_int(2).push_int(-3);                                   // length, then position
    substr.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(text);     // the text on top
    // The short form carries the operand in one byte, -36 as 0xDC.
    substr.op(QOP_CALL_BUILTIN_SHORT).u8(static_cast<uint8_t>(-36));
    int32_t exception = 0;
    EXPECT_EQ(run(substr, &exception), "EF");
    EXPECT_EQ(exception, 0);

    Assembler lpad;
    uint32_t abc = text_constant(lpad, "abc"), star = text_constant(lpad, "*");
    lpad.enter().push_word(0).push_word(-1);
    lpad.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(star);
    // The slot has no declared capacity, but 70000 is more than a 16-bit length can hold, so LPAD
    // fails.
    lpad.push_int(70000);
    lpad.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(abc);
    // The long form carries the operand in two bytes, -31 as 0xFFE1.
    lpad.op(QOP_CALL_BUILTIN).u16(static_cast<uint16_t>(-31));
    EXPECT_EQ(run(lpad, &exception), std::nullopt);
    EXPECT_EQ(exception, QRO_VALUE_ERROR);
}
