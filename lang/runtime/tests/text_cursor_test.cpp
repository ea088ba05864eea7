// Instructions over character values (store, concatenation, comparison, conversions between
// texts, numbers, integers and dates, SQLCODE, SQLERRM) and the cursor instructions over a
// host whose database answers from a row count, so that every host call is in view.
#include "runtime_session.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The indicator takes two bytes and the length two more, low byte first: text("ab") gives 00 00 02
// 00 61 62. text("", true) gives FF FF 00 00, so an empty text and NULL differ only in the
// indicator.
std::vector<uint8_t> text(const std::string &t, bool null = false)
{
    std::vector<uint8_t> out = {static_cast<uint8_t>(null ? 0xFF : 0), static_cast<uint8_t>(null ? 0xFF : 0),
                                static_cast<uint8_t>(t.size()), static_cast<uint8_t>(t.size() >> 8)};
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

std::vector<uint8_t> number(std::vector<uint8_t> value)
{
    std::vector<uint8_t> out = {0, 0, static_cast<uint8_t>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

void push_ref(Assembler &a, const std::vector<uint8_t> &bytes)
{
    a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(a.constant_bytes(bytes));
}

// Unlike texts and numbers, a date goes on the stack by value: an indicator word, the seven date
// bytes and one byte of padding, 4 + 7 + 1 = 12, the size pushed before QOP_PUSH_BYTES.
void push_date(Assembler &a, const std::vector<uint8_t> &bytes)
{
    std::vector<uint8_t> in_line = {0, 0, 0, 0};
    in_line.insert(in_line.end(), bytes.begin(), bytes.end());
    in_line.push_back(0);
    a.push_word(12).op(QOP_PUSH_BYTES).u8(Assembler::CONSTANT_MODE).u16(a.constant_bytes(in_line));
}

// A character slot of capacity 64 on the stack (80 bytes), or a number slot (32 bytes).
void reserve_text_slot(Assembler &a) { a.push_word(80).op(QOP_RESERVE).push_word(63).op(QOP_INIT_TEXT).u8(0x68).u8(4); }
// The constraint word just pushed takes four bytes, so displacement 4 from the stack top names the
// slot under it.
void reserve_number_slot(Assembler &a) { a.push_word(32).op(QOP_RESERVE).push_word(0).op(QOP_INIT_NUMBER).u8(0x68).u8(4); }

struct Outcome {
    int32_t state = -1, exception = 0, check = 0, condition = 0;
    std::vector<uint8_t> top;
};

// Adds QOP_TO_HOST itself, so callers leave it out. The constants are taken after the last
// instruction is in. top stays empty unless the run finished with no check raised, so a test
// asserts on state before it indexes top.
Outcome run_code(RuntimeSession &rs, Assembler &a, size_t bytes)
{
    a.op(QOP_TO_HOST);
    std::vector<uint8_t> constants = a.constants;
    library_unit *u = rs.unit("V", a.finish(), {0}, constants);
    execution_record *er = peiacs(rs.s);
    Outcome o;
    EXPECT_EQ(peiics(rs.s, er, u, 0), 0);
    o.state = peirrc(rs.s, er);
    o.check = rs.s->check;
    o.exception = peigex(rs.s, er);
    o.condition = er->condition;
    if (o.state == PEI_FINISHED && !o.check)
        qro_guarded(rs.s, 0, [&] {
            // The bytes are copied because p points into the runtime's memory and peidcs ends the
            // record right after.
            const uint8_t *p = qrm_read(er, er->sp, static_cast<uint32_t>(bytes));
            o.top.assign(p, p + bytes);
            return 0;
        });
    peidcs(rs.s, er);
    return o;
}

Outcome run_code(Assembler &a, size_t bytes)
{
    RuntimeSession rs;
    return run_code(rs, a, bytes);
}

// The text in the character slot on the stack top; "<null>" for NULL.
std::string slot_text(const Outcome &o)
{
    if (o.top.size() < 12)
        return "<none>";
    int16_t indicator;
    uint16_t length;
    std::memcpy(&indicator, o.top.data() + 8, 2);
    std::memcpy(&length, o.top.data() + 10, 2);
    if (indicator)
        return "<null>";
    return std::string(reinterpret_cast<const char *>(o.top.data() + 12), length);
}

TEST(TextInstructions, ConcatenationTreatsNullAsEmpty)
{
    struct Case {
        std::vector<uint8_t> a, b;
        std::string result;
    };
    // The last case has no characters on either side and gives NULL, although text("") itself
    // carries indicator 0.
    const Case cases[] = {{text("ab"), text("cd"), "abcd"},
                          {text("", true), text("x"), "x"},
                          {text("", true), text(""), "<null>"}};
    for (const Case &c : cases) {
        Assembler a;
        a.enter();
        reserve_text_slot(a);
        // The left operand has to end on top, so b goes first; the other order would give "cdab".
        push_ref(a, c.b);
        push_ref(a, c.a);
        a.op(QOP_CONCAT);
        Outcome o = run_code(a, 80);
        ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
        EXPECT_EQ(slot_text(o), c.result);
    }
}

TEST(TextInstructions, StoreCompareAndLengthLimit)
{
    Assembler a;
    a.enter();
    reserve_text_slot(a);
    push_ref(a, text("hello"));
    a.op(QOP_STORE_TEXT).u8(0x68).u8(4);  // the slot lies below the ref at decode time
    EXPECT_EQ(slot_text(run_code(a, 80)), "hello");

    // The first argument is the operand on top. The condition is 4 when it is the lesser, 1 when
    // it is the greater, 2 when both are equal and 8 when one is NULL. No stack bytes are asked
    // for, as the result is in the call record.
    auto compare = [](const std::vector<uint8_t> &top, const std::vector<uint8_t> &below) {
        Assembler c;
        c.enter();
        push_ref(c, below);
        push_ref(c, top);
        c.op(QOP_TEXT_CMP);
        return run_code(c, 0).condition;
    };
    EXPECT_EQ(compare(text("abc"), text("abd")), 4);
    EXPECT_EQ(compare(text("abd"), text("abc")), 1);
    EXPECT_EQ(compare(text("abc"), text("abc")), 2);
    EXPECT_EQ(compare(text("abc"), text("", true)), 8);

    Assembler small;
    // The word 3 gives a capacity of 4, as 63 gives 64 above, so the seven characters of "toolong"
    // do not fit. The store has to raise, not cut the text to "tool".
    small.enter().push_word(32).op(QOP_RESERVE).push_word(3).op(QOP_INIT_TEXT).u8(0x68).u8(4);
    push_ref(small, text("toolong"));
    small.op(QOP_STORE_TEXT).u8(0x68).u8(4);
    EXPECT_EQ(run_code(small, 0).exception, QRO_VALUE_ERROR);
}

TEST(TextInstructions, ConversionsBetweenTextsNumbersAndIntegers)
{
    {
        Assembler a;
        a.enter();
        reserve_text_slot(a);
        a.push_int(-42).op(QOP_INT_TO_TEXT);
        EXPECT_EQ(slot_text(run_code(a, 80)), "-42");
    }
    {
        Assembler a;
        a.enter();
        push_ref(a, text("17"));
        a.op(QOP_TEXT_TO_INT);
        Outcome o = run_code(a, 8);
        ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
        int32_t v;
        // An integer on the stack is a pair, the indicator word at 0 and the value at 4.
        std::memcpy(&v, o.top.data() + 4, 4);
        EXPECT_EQ(v, 17);
    }
    {
        Assembler a;
        a.enter();
        reserve_number_slot(a);
        push_ref(a, text("12.5"));
        a.op(QOP_TEXT_TO_NUM);
        Outcome o = run_code(a, 32);
        ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
        // The slot's own storage starts at +8: indicator 0 0, length 3, then 0xC1 for a first
        // digit in the units and 13 for 12 + 1. The byte checked next, 51, is 50 hundredths plus
        // one: 12 + 50/100 = 12.5.
        EXPECT_EQ(std::vector<uint8_t>(o.top.begin() + 8, o.top.begin() + 13), (std::vector<uint8_t>{0, 0, 3, 0xC1, 13}));
        EXPECT_EQ(o.top[13], 51);
    }
    {
        Assembler a;
        a.enter();
        reserve_number_slot(a);
        push_ref(a, text("12x"));
        a.op(QOP_TEXT_TO_NUM);
        // A valid start is not enough: the digits before the x are not taken as 12.
        EXPECT_EQ(run_code(a, 0).exception, QRO_VALUE_ERROR);
    }
    struct Case {
        const char *mask;  // null: default text form
        std::string result;
    };
    // The number pushed below is 1234.5 in base 100, each digit stored plus one: 12 * 100 + 34 +
    // 50/100 from 13, 35, 51. The default form drops the last zero; the mask keeps two decimals
    // and leaves a blank in front for the sign.
    const Case cases[] = {{nullptr, "1234.5"}, {"9,999.99", " 1,234.50"}};
    for (const Case &c : cases) {
        Assembler a;
        a.enter();
        reserve_text_slot(a);
        // The mask lies under the number, so it is pushed first; NULL asks for the default form.
        push_ref(a, c.mask ? text(c.mask) : text("", true));
        push_ref(a, number({0xC2, 13, 35, 51}));
        a.op(QOP_NUM_TO_CHAR);
        Outcome o = run_code(a, 80);
        ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
        EXPECT_EQ(slot_text(o), c.result);
    }
}

TEST(TextInstructions, DatesToAndFromText)
{
    // Century and year are stored plus 100, hour, minute and second plus 1, so 120, 124 is 2024
    // and 1, 1, 1 is midnight. Month and day are stored as they are.
    const std::vector<uint8_t> jan31 = {120, 124, 1, 31, 1, 1, 1};
    {
        Assembler a;
        a.enter();
        reserve_text_slot(a);
        push_date(a, jan31);
        a.op(QOP_DATE_TO_CHAR);
        EXPECT_EQ(slot_text(run_code(a, 80)), "31-JAN-24");
    }
    {
        Assembler a;
        a.enter();
        reserve_text_slot(a);
        push_ref(a, text("YYYY-MM-DD"));
        push_date(a, jan31);
        a.op(QOP_DATE_TO_CHAR_FMT);
        EXPECT_EQ(slot_text(run_code(a, 80)), "2024-01-31");
    }
    {
        Assembler a;
        a.enter();
        push_ref(a, text("YYYY-MM-DD"));
        push_ref(a, text("2024-01-31"));
        a.op(QOP_TO_DATE_FMT);
        Outcome o = run_code(a, 12);
        ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
        // Starting at 4 skips the indicator word. A mask with no time part has to give midnight,
        // the 1, 1, 1 that ends jan31.
        EXPECT_EQ(std::vector<uint8_t>(o.top.begin() + 4, o.top.begin() + 11), jan31);
    }
    {
        Assembler a;
        a.enter();
        push_ref(a, text("", true));
        a.op(QOP_TEXT_TO_DATE);
        Outcome o = run_code(a, 12);
        ASSERT_EQ(o.state, PEI_FINISHED);
        EXPECT_NE(o.top[0] | o.top[1], 0);
    }
}

TEST(TextInstructions, SqlcodeInAHandlerAndSqlerrm)
{
    Assembler a;
    // The handler has to be in place before the raise. It is added for QRO_EXCEPTION_OTHERS and so
    // takes QRO_NO_DATA_FOUND without naming it.
    a.enter().op(QOP_ENTER_BLOCK).u16(0).push_word(QRO_EXCEPTION_OTHERS).op(QOP_ADD_HANDLER).rel16("h");
    a.push_word(QRO_NO_DATA_FOUND).op(QOP_RAISE);
    a.label("h");
    // Reserving the slot in the handler, not before the raise, keeps the result independent of
    // what raising does to the stack.
    reserve_number_slot(a);
    a.op(QOP_SQLCODE);
    Outcome o = run_code(a, 32);
    ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
    // The code is 100: a single digit 1, stored as 2, which 0xC2 puts in the hundreds. The zero
    // after it is not stored, so the length is 2.
    EXPECT_EQ(std::vector<uint8_t>(o.top.begin() + 8, o.top.begin() + 13), (std::vector<uint8_t>{0, 0, 2, 0xC2, 2}));

    Assembler e;
    e.enter();
    reserve_text_slot(e);
    push_ref(e, number({0x80}));
    e.op(QOP_SQLERRM);
    EXPECT_EQ(slot_text(run_code(e, 80)), "ZQN-0000: normal, successful completion");
}

// ---- Cursor instructions over a host that answers from a row count

struct RowHost {
    int32_t rows = 0;      // rows each execution makes available
    // Rows of the current execution not yet fetched; a failing fetch leaves it as it is.
    int32_t left = 0;
    // 0 turns the failure off. rows + 1 is allowed and makes the failure come in place of the end.
    int32_t fail_at = 0;   // the fetch of this row (counted from 1) fails with 1722
    int32_t fetches = 0, executes = 0, opens = 0;
};

// The callbacks below capture nothing and reach the counters through this pointer. One RowHost is
// in force at a time, the last installed, and it has to outlive the runs that use it.
RowHost *row_host;

void install_rows(RuntimeSession &rs, RowHost &h)
{
    row_host = &h;
    rs.host.connection = 1;
    rs.host.ops.open_cursor = [](runtime_session *, void *, uint32_t, uint32_t *cursor) -> int32_t {
        *cursor = static_cast<uint32_t>(++row_host->opens);
        return 0;
    };
    rs.host.ops.close_cursor = [](runtime_session *, void *, uint32_t, uint32_t) -> int32_t { return 0; };
    rs.host.ops.parse = [](runtime_session *, void *, uint32_t, uint32_t, const char *, int32_t) -> int32_t {
        return 0;
    };
    rs.host.ops.execute = [](runtime_session *, void *h, uint32_t, uint32_t, void *, int32_t) -> int32_t {
        ++row_host->executes;
        row_host->left = row_host->rows;
        // The first four status bytes hold the number of rows fetched, which starts again at 0
        // with each execution. Bytes 4 and 5 hold the return code that fetch writes.
        std::memset(static_cast<TestHost *>(h)->status_area, 0, 4);
        return 0;
    };
    rs.host.ops.fetch = [](runtime_session *, void *h, uint32_t, uint32_t, int32_t, void *, int32_t) -> int32_t {
        ++row_host->fetches;
        uint8_t *status = static_cast<TestHost *>(h)->status_area;
        int16_t code = 0;
        // rows - left + 1 is the number of the row now asked for: with 300 rows and 294 left it is
        // 7. This test stands before the one for the end, so that fail_at 301 can fail with left
        // at 0. Placed after it, that fetch would report no data found.
        if (row_host->fail_at != 0 && row_host->rows - row_host->left + 1 == row_host->fail_at) {
            code = 1722;
            std::memcpy(status + 4, &code, 2);
            return code;
        }
        if (row_host->left == 0) {
            code = QRO_NO_DATA_FOUND;
        } else {
            --row_host->left;
            uint32_t count;
            std::memcpy(&count, status, 4);
            ++count;
            std::memcpy(status, &count, 4);
            status[20] = 1;  // a row identifier
        }
        // Written on success too, so that the code of an earlier fetch does not remain.
        std::memcpy(status + 4, &code, 2);
        return code;
    };
}

// Creates an explicit (or implicit) cursor for "SELECT 1" and keeps its word in B+40.
void make_cursor(Assembler &a, bool implicit, int32_t binds = 0, int32_t defines = 0)
{
    std::string sql = "SELECT 1";
    // The statement has a length of two bytes and no indicator, unlike text(). The high byte is
    // fixed at 0, which holds up to 255 characters; this statement has 8.
    std::vector<uint8_t> counted = {static_cast<uint8_t>(sql.size()), 0};
    counted.insert(counted.end(), sql.begin(), sql.end());
    a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(a.constant_bytes(counted));
    a.push_word(binds).push_word(defines).push_word(0);
    // Mode 106 addresses the frame, so the frame must reach past B+40; callers enter with 96.
    a.op(implicit ? QOP_CURSOR_IMPLICIT : QOP_CURSOR_EXPLICIT).op(QOP_STORE).u8(106).u8(40);
}

void cursor(Assembler &a) { a.op(QOP_LOAD).u8(106).u8(40); }

TEST(CursorInstructions, FetchLoopTakesTheJumpAtTheEnd)
{
    RuntimeSession rs;
    RowHost h;
    h.rows = 2;
    install_rows(rs, h);
    Assembler a;
    a.enter(96);
    make_cursor(a, false);
    cursor(a);
    a.op(QOP_EXECUTE);
    a.label("loop");
    cursor(a);
    // The jump belongs to the fetch: it is passed over when a row arrives and taken at the end.
    // With 2 rows the body runs twice and the third fetch jumps, hence 3 fetches for one
    // execution.
    a.op(QOP_FETCH).op(QOP_JUMP16).rel16("end");
    // No instruction sets the counter first: a count of 2 relies on a frame that starts at zero.
    a.op(QOP_INC_L).u8(106).u8(44).op(QOP_JUMP16).rel16("loop");
    // The count is pushed before the pair from QOP_FOUND, so from the top down the words are
    // indicator, %NOTFOUND and count.
    a.label("end").op(QOP_LOAD).u8(106).u8(48);
    cursor(a);
    a.op(QOP_FOUND).u8(0);
    Outcome o = run_code(rs, a, 12);
    ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
    int32_t words[3];
    std::memcpy(words, o.top.data(), 12);
    EXPECT_EQ(words[2], 2);  // rows counted in the loop
    EXPECT_EQ(words[0], 0);  // %NOTFOUND is not NULL...
    EXPECT_EQ(words[1], 1);  // ...and true after the end
    EXPECT_EQ(h.fetches, 3);
    EXPECT_EQ(h.executes, 1);
}

// A cursor loop as compiled code runs it, its handle kept in the frame or in the unit's data
// area, taking %FOUND, %ROWCOUNT and %ISOPEN on every row, inside a block whose handler takes
// a fetch that fails: the interpreter's fast path and its general path alone end alike, with
// the same words and the same fetches.
TEST(CursorInstructions, FetchLoopEndsAlikeOnBothPaths)
{
    struct Case {
        int32_t rows, fail_at;
    };
    for (const uint8_t mode : {uint8_t{106}, uint8_t{0x60 | 0x08 | 5}})
        for (const Case k : {Case{0, 0}, Case{1, 0}, Case{300, 0}, Case{300, 1}, Case{300, 7}, Case{300, 301}}) {
            // Rows that arrive before the loop ends: fail_at 1 lets none through, 7 lets 6, and
            // 301 all 300, with the failure on the fetch that would have met the end.
            const int32_t rows = k.fail_at ? k.fail_at - 1 : k.rows;
            Outcome outcomes[2];
            int32_t fetches[2] = {};
            for (const bool general_only : {false, true}) {
                // Each path gets its own session and host, so neither run sees the other's state
                // or counts.
                RuntimeSession rs;
                qrt_state(rs.s)->general_path_only = general_only;
                RowHost h;
                h.rows = k.rows;
                h.fail_at = k.fail_at;
                install_rows(rs, h);
                Assembler a;
                a.enter(96);
                make_cursor(a, false);
                // Clear of the loop's count, an integer pair at B+44 (its value at B+48).
                const uint8_t at = mode == 106 ? 64 : 48;
                a.op(QOP_LOAD).u8(106).u8(40).op(QOP_STORE).u8(mode).u8(at);
                const auto handle = [&] { a.op(QOP_LOAD).u8(mode).u8(at); };
                handle();
                a.op(QOP_EXECUTE);
                // The block opens after the execution and spans the loop, so a failing fetch goes
                // to "failed" and the call still finishes.
                a.op(QOP_ENTER_BLOCK).u16(0).push_word(QRO_EXCEPTION_OTHERS).op(QOP_ADD_HANDLER).rel16("failed");
                a.label("loop");
                handle();
                a.op(QOP_FETCH).op(QOP_JUMP16).rel16("end");
                a.op(QOP_INC_L).u8(106).u8(44);
                handle();
                // QOP_DROP takes the indicator off the pair and the value under it is stored.
                // B+52, B+56 and B+60 thus keep %FOUND, %ROWCOUNT and %ISOPEN of the last row, or
                // the frame's zeros when no row came.
                a.op(QOP_FOUND).u8(1).op(QOP_DROP).op(QOP_STORE).u8(106).u8(52);
                handle();
                a.op(QOP_ROW_COUNT).op(QOP_DROP).op(QOP_STORE).u8(106).u8(56);
                handle();
                a.op(QOP_IS_OPEN).op(QOP_DROP).op(QOP_STORE).u8(106).u8(60);
                a.op(QOP_JUMP16).rel16("loop");
                a.label("failed");
                // The handler's words: the loop's count and the others, then a mark.
                for (const uint8_t word : {48, 52, 56, 60})
                    a.op(QOP_LOAD).u8(106).u8(word);
                // These two words stand where the other branch has the pair from QOP_FOUND, so
                // either branch leaves six words, 24 bytes. Their -1 and 0 differ from the 0 and 1
                // of a normal end.
                a.push_word(0).push_word(-1).op(QOP_JUMP16).rel16("out");
                a.label("end");
                for (const uint8_t word : {48, 52, 56, 60})
                    a.op(QOP_LOAD).u8(106).u8(word);
                handle();
                a.op(QOP_FOUND).u8(0);
                a.label("out");
                outcomes[general_only] = run_code(rs, a, 24);
                fetches[general_only] = h.fetches;
            }
            const Outcome &fast = outcomes[0], &general = outcomes[1];
            ASSERT_EQ(fast.state, PEI_FINISHED) << fast.check << " " << fast.exception << " " << int(mode) << " " << rows;
            EXPECT_EQ(fast.state, general.state);
            EXPECT_EQ(fast.top, general.top) << int(mode) << " " << rows;
            // One fetch for each row and one that meets the end or the failure: 6 + 1 for fail_at
            // 7. The words alone would not show a path that calls the host too often.
            EXPECT_EQ(fetches[0], rows + 1);
            EXPECT_EQ(fetches[1], rows + 1);
            // Word 0 is the stack top, so the words come in reverse order of pushing: B+60 is
            // words[2], B+56 words[3], B+52 words[4] and B+48 words[5].
            int32_t words[6];
            std::memcpy(words, fast.top.data(), sizeof words);
            EXPECT_EQ(words[5], rows);  // rows counted in the loop
            EXPECT_EQ(words[3], rows);  // %ROWCOUNT at the last row
            EXPECT_EQ(words[4], rows ? 1 : 0);  // %FOUND at the last row
            EXPECT_EQ(words[2], rows ? 1 : 0);  // %ISOPEN at the last row
            // %NOTFOUND after the end, or the handler's mark after the failing fetch.
            EXPECT_EQ(words[0], k.fail_at ? -1 : 0);
            EXPECT_EQ(words[1], k.fail_at ? 0 : 1);
        }
}

TEST(CursorInstructions, ClosedCursorAndFoundBeforeAFetch)
{
    RuntimeSession rs;
    RowHost h;
    install_rows(rs, h);
    {
        Assembler a;
        a.enter(96);
        make_cursor(a, false);
        cursor(a);
        // The cursor was created but not executed, so it is not open. The count of 0 fetches shows
        // that the error comes before the host is asked.
        a.op(QOP_FETCH_ONE);
        Outcome o = run_code(rs, a, 0);
        EXPECT_EQ(o.exception, QRO_INVALID_CURSOR);
        EXPECT_EQ(h.fetches, 0);
    }
    {
        Assembler a;
        a.enter(96);
        make_cursor(a, false);
        cursor(a);
        // QOP_MARK_OPEN leaves the cursor word for QOP_FOUND. With the cursor open and no fetch
        // made, %NOTFOUND is neither true nor false but NULL, indicator -1.
        a.op(QOP_MARK_OPEN).op(QOP_FOUND).u8(0);
        Outcome o = run_code(rs, a, 8);
        ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
        int16_t indicator;
        std::memcpy(&indicator, o.top.data(), 2);
        EXPECT_EQ(indicator, -1);
    }
    {
        Assembler a;
        a.enter(96);
        make_cursor(a, false);
        cursor(a);
        a.op(QOP_CLOSE);
        EXPECT_EQ(run_code(rs, a, 0).exception, QRO_INVALID_CURSOR);
    }
}

TEST(CursorInstructions, SingleRowFetchNoRowAndTooManyRows)
{
    // This host gives one row a call, so a second row shows only when another fetch is made.
    // Exactly one row may pass; none and two raise different exceptions.
    for (int32_t rows : {0, 1, 2}) {
        RuntimeSession rs;
        RowHost h;
        h.rows = rows;
        install_rows(rs, h);
        Assembler a;
        a.enter(96);
        make_cursor(a, true);
        cursor(a);
        a.op(QOP_EXECUTE);
        cursor(a);
        // QOP_ROW_COUNT gets its cursor from QOP_IMPLICIT_CURSOR, not from B+40, so the count of 1
        // also shows that the runtime kept track of the implicit cursor.
        a.op(QOP_FETCH_ONE).op(QOP_IMPLICIT_CURSOR).op(QOP_ROW_COUNT);
        Outcome o = run_code(rs, a, 8);
        if (rows == 1) {
            ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
            int32_t count;
            std::memcpy(&count, o.top.data() + 4, 4);
            EXPECT_EQ(count, 1);
        } else {
            EXPECT_EQ(o.exception, rows == 0 ? QRO_NO_DATA_FOUND : QRO_TOO_MANY_ROWS);
        }
    }
}

TEST(CursorInstructions, BindListMustMatchTheCapacity)
{
    RuntimeSession rs;
    RowHost h;
    install_rows(rs, h);
    Assembler a;
    a.enter(96);
    // The cursor has room for two binds, while the list below brings one, the word 7 pushed under
    // the cursor.
    make_cursor(a, false, 2);
    a.push_word(7);
    cursor(a);
    a.op(QOP_BIND_LIST).u16(1).u8(0x80 | 3);
    Outcome o = run_code(rs, a, 0);
    EXPECT_EQ(o.state, 1);
    // The mismatch shows as a check number, where the tests above look for an exception code.
    EXPECT_EQ(o.check, 52115);
}

}  // namespace
