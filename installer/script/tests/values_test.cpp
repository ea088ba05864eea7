// Values, strings, numbers, namespaces and %name% references: interning and sameness, counts
// that never wrap, their text forms, the parent chain of namespaces and the expansion limits.
#include "pendrax.h"
#include "pendrax_internal.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// Each test gets a fresh context, an atom table and a namespace without a parent. The namespace
// owns what is bound in it or handed over by number(), and TearDown releases that along with it.
class Values : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = yvmmst();
        atoms = yvstmk(context, 251);
        space = yvnsmk(context, nullptr, 349);
    }
    void TearDown() override
    {
        // The namespace and the atoms are destroyed through the context, so the context has to
        // outlive both.
        yvnsds(context, space, destroy_name, destroy);
        yvamds(context, atoms);
        yvmmds(context);
    }
    // These two serve as the callbacks of yvnsds. They are separate because names are plain
    // strings, while an owned value can be of several kinds.
    static void destroy(yvmmctx *context, void *value) { yvvlds(context, value); }
    static void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
    // A null number reads as 0xDEAD, which no expectation here uses, so a missing result fails the
    // comparison instead of being dereferenced.
    uint32_t value_of(void *number) { return number ? *yvnmrd(context, number) : 0xDEAD; }
    // The number belongs to the namespace from here on, so a test must not destroy it unless it
    // disowns it first. Numbers that come straight from yvnmmk or an arithmetic call have no such
    // owner yet.
    void *number(uint32_t value)
    {
        void *made = yvnmmk(context, value);
        yvnsao(context, space, made);
        return made;
    }
    yvmmctx *context = nullptr;
    yvsytable *atoms = nullptr;
    yvnsspace *space = nullptr;
};

TEST_F(Values, BoxesAreInternedAndObjectsAreTaggedInPlace)
{
    EXPECT_EQ(yvvlmn(context, nullptr), yvvlmn(context, nullptr));
    EXPECT_EQ(yvvlgd(context, yvvlmn(context, nullptr)), nullptr);
    EXPECT_EQ(yvvltp(yvvlmn(context, nullptr)), uint32_t(YVVL_NUMBER));
    // Truth is reduced to one of two boxes, so 1 and 7 give the same one.
    EXPECT_EQ(yvvlmb(context, 1), yvvlmb(context, 7));
    EXPECT_NE(yvvlmb(context, 1), yvvlmb(context, 0));
    // The first spelling is the one kept: every later spelling of the atom, whatever its case,
    // returns this pointer and reads "default".
    void *first = yvammk(context, atoms, "default");
    EXPECT_EQ(yvammk(context, atoms, "Default"), first);
    EXPECT_STREQ(yvsgrd(context, yvammk(context, atoms, "DEFAULT")), "default");
    EXPECT_EQ(yvvlma(context, first), yvvlma(context, yvammk(context, atoms, "deFault")));
    EXPECT_EQ(yvammr(context, atoms), yvammk(context, atoms, "{return}"));

    void *upper = yvsgmk(context, "Abc"), *lower = yvsgmk(context, "aBC");
    // The same pair passes yvvlsm, which ignores letter case, and fails yvvleq, which does not.
    // The value from yvvlmy equals the string under yvvleq as well.
    EXPECT_TRUE(yvvlsm(context, upper, lower));
    EXPECT_FALSE(yvvleq(context, upper, lower));
    EXPECT_TRUE(yvvleq(context, upper, yvvlmy(context)));
    EXPECT_TRUE(yvvlgr(context, nullptr, upper, number(5)));  // STRING sorts above NUMBER
    // The second box holds no number at all, so only the kinds can be compared here, not the
    // contents.
    EXPECT_TRUE(yvvltc(context, number(1), yvvlmn(context, nullptr)));
    EXPECT_FALSE(yvvltc(context, upper, yvvlmn(context, nullptr)));
    char name[16];
    // The returned length leaves out the ending null, so "STRING" gives 6 and needs 7 bytes.
    EXPECT_EQ(yvvltn(context, upper, name), 6u);
    EXPECT_STREQ(name, "STRING");
    yvsgds(context, upper);
    yvsgds(context, lower);
}

TEST_F(Values, CountsNeverWrapAndShowTheirScale)
{
    // The pairs sit on both sides of the 32-bit edge: 65535 * 65537 is 4294967295 and still fits,
    // while 65536 * 65536 is one more and gives no number. Going below zero (1 - 2) and dividing
    // by 0 are refused in the same way.
    struct Case {
        uint32_t a, b;
        void *(*operation)(yvmmctx *, void *, void *);
        uint64_t expected;  // above 32 bits: no number
    } cases[] = {
        {4294967295u, 1, yvnmpl, 1ull << 32}, {4294967294u, 1, yvnmpl, 4294967295u},
        {1, 2, yvnmmi, 1ull << 32},           {2, 2, yvnmmi, 0},
        {65536, 65536, yvnmmu, 1ull << 32},   {65535, 65537, yvnmmu, 4294967295u},
        {5, 0, yvnmdv, 1ull << 32},           {7, 2, yvnmdv, 3},
    };
    for (const Case &c : cases) {
        void *result = c.operation(context, number(c.a), number(c.b));
        // The shift gives 1 for the marker 1 << 32 and 0 for whatever fits in 32 bits, so it
        // separates refused cases from real results.
        if (c.expected >> 32) {
            EXPECT_EQ(result, nullptr) << c.a << " " << c.b;
        } else {
            ASSERT_NE(result, nullptr) << c.a << " " << c.b;
            EXPECT_EQ(value_of(result), c.expected);
            // The result was never handed to the namespace, unlike the two operands, so the test
            // destroys it.
            yvnmds(context, result);
        }
    }
    // K multiplies by 1024 and M by 1048576, so 12K is 12288 and 4096M is exactly 2^32, one past
    // the largest number. Blanks around the digits are accepted, but one between digits and
    // suffix, or a letter after the suffix, is refused. Empty text counts as 0.
    struct Parse {
        const char *text;
        uint64_t expected;
    } parses[] = {{"12K", 12288}, {"4M", 4194304}, {"  7 ", 7}, {"", 0}, {"4294967295", 4294967295u},
                  {"12 K", 1ull << 32}, {"12KB", 1ull << 32}, {"4294967296", 1ull << 32}, {"4096M", 1ull << 32}};
    for (const Parse &p : parses) {
        void *parsed = yvnmps(context, p.text);
        EXPECT_EQ(parsed == nullptr, (p.expected >> 32) != 0) << p.text;
        if (parsed) {
            EXPECT_EQ(value_of(parsed), p.expected) << p.text;
        }
        // For a refused text this passes null.
        yvnmds(context, parsed);
    }
    // The unit changes once the count passes 16384, and the remainder is dropped: 16385 / 1024
    // shows as 16K, 16777216 is exactly 16384K and stays in K, and 20000000 is 19531K, which is
    // over the mark and becomes 19M.
    struct Shown {
        uint32_t value;
        const char *text;
    } shown[] = {{16384, "16384"}, {16385, "16K"}, {16777216, "16384K"}, {20000000, "19M"}};
    char buffer[2049];
    for (const Shown &s : shown) {
        yvnmup(context, number(s.value), buffer, 1, "M", "K");
        EXPECT_STREQ(buffer, s.text);
    }
    // A null number is written as a six-character marker and is not treated as an error.
    EXPECT_EQ(yvnmup(context, nullptr, buffer, 0, "", ""), 6u);
    EXPECT_STREQ(buffer, "%NMVD%");
}

TEST_F(Values, WordsComparisonsAndReservedAtoms)
{
    // The two fives come from separate calls, so yvnmeq has to go by value. The table also fixes
    // that yvnmle is strict (5 against 5 gives 0) and that two nulls are equal although a null is
    // not less than 5.
    void *three = number(3), *five = number(5), *other_five = number(5);
    struct Case {
        int32_t (*test)(yvmmctx *, void *, void *);
        void *a, *b;
        int32_t expected;
    } cases[] = {
        {yvnmeq, five, other_five, 1}, {yvnmeq, nullptr, nullptr, 1}, {yvnmeq, three, five, 0},
        {yvnmle, three, five, 1},      {yvnmle, five, five, 0},         {yvnmle, nullptr, five, 0},
        {yvnmgr, five, three, 1},      {yvnmgr, five, other_five, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.test(context, c.a, c.b), c.expected);
    // In bits 6 is 110 and 3 is 011: the common bits give 010, which is 2, and the joined bits
    // 111, which is 7. A number combined with itself by yvnmxo leaves 0.
    void *two = yvnman(context, number(6), number(3)), *seven = yvnmor(context, number(6), number(3));
    void *same = yvnmxo(context, number(6), number(6));
    EXPECT_EQ(value_of(two), 2u);
    EXPECT_EQ(value_of(seven), 7u);
    EXPECT_TRUE(yvnmzr(context, same));
    // No number is not the same as the number zero.
    EXPECT_FALSE(yvnmzr(context, nullptr));
    for (void *made : {two, seven, same})
        yvnmds(context, made);

    // A raw 2 does not pass yvblit, whereas yvblmk takes 9 as true, so its negation is 0.
    EXPECT_EQ(yvblit(context, 2), 0);
    EXPECT_EQ(yvblif(context, 1), 0);
    EXPECT_EQ(yvblif(context, 0), 1);
    EXPECT_EQ(yvblnt(context, yvblmk(context, 9)), 0);
    // A reserved atom is recognised in any letter case, because the table returns the one stored
    // atom for each spelling.
    EXPECT_TRUE(yvamir(context, atoms, yvammk(context, atoms, "{Return}")));
    EXPECT_FALSE(yvamis(context, atoms, yvammr(context, atoms)));
    EXPECT_TRUE(yvami2(context, atoms, yvamm2(context, atoms)));
    EXPECT_FALSE(yvami1(context, atoms, nullptr));
}

TEST_F(Values, NamespacesSeeTheirParentsAndFoldNames)
{
    yvnsspace *child = yvnsmk(context, space, 57);
    void *path = yvvrmk(context, space, "Path");
    EXPECT_EQ(yvvrmk(context, space, "PATH"), path);
    // The child finds the name already held by its parent and returns that same pointer. One key
    // therefore serves both namespaces, which the lookups below depend on.
    EXPECT_EQ(yvvrmk(context, child, "path"), path);
    yvnsbn(context, space, path, number(1));
    EXPECT_EQ(value_of(yvnslu(context, child, path)), 1u);
    // This number is made without number(), which would hand it to the parent namespace. Binding
    // it in the child makes the child its owner, as the two yvnswh checks show.
    void *two = yvnmmk(context, 2);
    yvnsbn(context, child, path, two);
    EXPECT_EQ(value_of(yvnslu(context, child, path)), 2u);
    EXPECT_EQ(value_of(yvnslu(context, space, path)), 1u);
    EXPECT_EQ(yvnswh(context, space, two), nullptr);
    EXPECT_EQ(yvnswh(context, child, two), child);
    // Removing the child's binding uncovers the parent's, so the lookup gives 1 again.
    yvnsub(context, child, path);
    EXPECT_EQ(value_of(yvnslu(context, child, path)), 1u);
    // Purging the child frees what it owns; the parent keeps its own.
    yvnsds(context, child, destroy_name, destroy);
    EXPECT_EQ(value_of(yvnslu(context, space, path)), 1u);
}

// A namespace answers "owned here?" for tens of thousands of values; values given up in any
// order leave every other one still found, and none given up is found again.
TEST_F(Values, OwnershipSurvivesValuesGivenUpInAnyOrder)
{
    std::vector<void *> made;
    for (uint32_t i = 0; i < 20000; ++i)
        made.push_back(number(i));
    // A fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::vector<bool> given(made.size());
    // Each round gives up about a third of the values still owned, so roughly 8 in 27 of them,
    // near 5900, are left after the third.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < made.size(); ++i)
            if (!given[i] && rng() % 3 == 0) {
                ASSERT_TRUE(pendrax::disown(context, space, made[i]));
                given[i] = true;
            }
        // All values are checked after every round, since giving one up could disturb the search
        // for another that is still owned.
        for (size_t i = 0; i < made.size(); ++i)
            ASSERT_EQ(yvnswh(context, space, made[i]), given[i] ? nullptr : space) << i;
    }
    for (size_t i = 0; i < made.size(); ++i)
        if (given[i]) {
            // A second disown must find nothing. The value has no owner any more, so the test
            // destroys it, while those not given up are left to TearDown.
            EXPECT_FALSE(pendrax::disown(context, space, made[i]));
            yvvlds(context, made[i]);
        }
}

TEST_F(Values, ReferencesExpandWithinTheLimit)
{
    yvnsbn(context, space, yvvrmk(context, space, "n"), number(20000000));
    yvnsbn(context, space, yvvrmk(context, space, "s"), yvsgmk(context, "a%b"));
    yvnsbn(context, space, yvvrmk(context, space, "t"), yvvlmb(context, 1));
    yvnsbn(context, space, yvvrmk(context, space, "at"), yvvlma(context, yvammk(context, atoms, "x")));
    // The limit counts the characters of the result without its null: "abcd" fits in 4, while
    // "ab%n%" would need 2 + 3 for "ab19M" and ends with 4. The % inside the value "a%b" is not
    // read as a new reference. An unbound or unclosed reference stays as written, but a lone % at
    // the very end gives 3.
    struct Case {
        const char *text;
        uint32_t limit;
        int32_t status;
        const char *result;
    } cases[] = {
        {"%%", 10, 0, "%"},
        {"50%", 10, 3, nullptr},
        {"[%s%]", 10, 0, "[a%b]"},
        {"%n% %t% %AT%", 20, 0, "19M true 'x"},
        {"%unbound%", 20, 0, "%unbound%"},
        {"abcd", 4, 0, "abcd"},
        {"abcde", 4, 4, nullptr},
        {"ab%n%", 4, 4, nullptr},
        {"tail %open", 20, 0, "tail %open"},
    };
    yvnsspace *at = space;
    for (const Case &c : cases) {
        // 64 bytes hold the largest limit used, 20, and the ending null.
        char output[64];
        EXPECT_EQ(yvistt(context, &at, c.text, output, c.limit, 1, nullptr, "M", "K"), c.status) << c.text;
        if (c.result) {
            EXPECT_STREQ(output, c.result) << c.text;
        }
    }
}

TEST_F(Values, LogFormWritesEachKind)
{
    TemporaryFolder folder{"pendrax-log"};
    yvflstream *stream = nullptr;
    ASSERT_EQ(yvflow(&stream, folder.str().c_str(), "", "log", ""), 0);
    void *text = yvsgmk(context, "Hi");
    // The kinds differ by their marks: an atom has a leading quote, a string is enclosed in double
    // quotes, and the value from yvvlmo writes nothing, which leaves two semicolons together at
    // the end.
    yvvl values[] = {yvvlmb(context, 1), yvvlma(context, yvammk(context, atoms, "cancel")), number(42), text,
                     yvvlmo(context)};
    for (yvvl value : values) {
        EXPECT_EQ(yvvllg(context, stream, value), 0);
        yvflpc(stream, ';');
    }
    // The stream is closed before the file is read back, so that everything written has reached
    // it.
    yvflcl(stream);
    std::ifstream in(folder.file("log"), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "true;'cancel;42;\"Hi\";;");
    yvsgds(context, text);
}

TEST_F(Values, StringComparisonsIgnoreLetterCase)
{
    void *upper = yvsgmk(context, "SETUP"), *lower = yvsgmk(context, "setup"), *later = yvsgmk(context, "setupx");
    // yvsgdm looks only at the second text. "Welcome" and "Hello" therefore match through
    // msg_welcome, and a string made without a second text matches neither.
    void *keyed = yvsgmy(context, "Welcome", "msg_welcome"), *keyed_too = yvsgmy(context, "Hello", "MSG_WELCOME");
    void *empty = yvsgmk(context, "");
    // The calls run while the table is being filled, so the loop only compares results. Two
    // strings that differ only in case come in neither order, and a prefix comes before the longer
    // string.
    const struct {
        const char *what;
        int32_t got, want;
    } cases[] = {
        {"same letters", yvsgsm(context, upper, lower), 1},  {"before, one way", yvsgle(context, upper, lower), 0},
        {"before, other way", yvsgle(context, lower, upper), 0}, {"prefix first", yvsgle(context, lower, later), 1},
        {"contains", yvsgcn(context, later, upper), 1},         {"not contained", yvsgcn(context, upper, later), 0},
        {"second texts", yvsgdm(context, keyed, keyed_too), 1}, {"no second text", yvsgdm(context, upper, keyed), 0},
        {"none", yvsgle(context, nullptr, upper), 0},           {"empty", yvsgnl(context, empty), 1},
    };
    for (const auto &row : cases)
        EXPECT_EQ(row.got, row.want) << row.what;
    EXPECT_STREQ(yvsgdy(context, keyed), "msg_welcome");
    EXPECT_EQ(yvsgln(context, later), 6u);
    for (void *string : {upper, lower, later, keyed, keyed_too, empty})
        yvsgds(context, string);
}

TEST_F(Values, SubstitutionNeverPassesTheLimit)
{
    void *subject = yvsgmk(context, "Install %HOME% into %home%");
    void *pattern = yvsgmk(context, "%home%"), *replacement = yvsgmk(context, "C:\\Q");
    void *out = nullptr;
    ASSERT_EQ(yvsgro(context, subject, pattern, replacement, &out), 0);
    EXPECT_STREQ(yvsgrd(context, out), "Install C:\\Q into C:\\Q");
    yvsgds(context, out);

    void *absent = yvsgmk(context, "%none%");
    ASSERT_EQ(yvsgro(context, subject, absent, replacement, &out), 0);
    EXPECT_NE(out, subject);  // a copy, not the subject itself
    EXPECT_STREQ(yvsgrd(context, out), yvsgrd(context, subject));
    yvsgds(context, out);

    // 30 ten-character patterns in 2000 characters, each shrunk to one: the estimate
    // (2000 + 30 * 9) passes 2048, so the result is refused although it would be shorter.
    std::string long_text(2000, 'x');
    // The patterns start at 0, 60 and so on up to 1740 and each replaces ten characters by ten, so
    // the text keeps its length of 2000.
    for (int i = 0; i < 30; ++i)
        long_text.replace(size_t(i) * 60, 10, "ABCDEFGHIJ");
    void *big = yvsgmk(context, long_text.c_str()), *ten = yvsgmk(context, "abcdefghij"), *one = yvsgmk(context, "-");
    // The variable still holds the address of the string destroyed above. Cleared first, it shows
    // that a refused call stores nothing.
    out = nullptr;
    EXPECT_EQ(yvsgro(context, big, ten, one, &out), 4);
    EXPECT_EQ(out, nullptr);
    // Growing past the limit is refused too, and growing within it fits exactly.
    void *grown = yvsgmk(context, std::string(2038, 'y').c_str()), *y = yvsgmk(context, "y"), *yy = yvsgmk(context, "yy");
    // 2038 letters doubled make 4076, well past 2048. The 1024 letters below double to exactly
    // 2048, so the limit itself is still allowed.
    EXPECT_EQ(yvsgro(context, grown, y, yy, &out), 4);
    void *short_text = yvsgmk(context, std::string(1024, 'y').c_str());
    ASSERT_EQ(yvsgro(context, short_text, y, yy, &out), 0);
    EXPECT_EQ(yvsgln(context, out), 2048u);
    yvsgds(context, out);
    // Two occurrences each growing by 32768 characters: a 16-bit estimate would wrap round to 2
    // and the work buffer would be far too small.
    void *two = yvsgmk(context, "aa"), *a = yvsgmk(context, "a"), *huge = yvsgmk(context, std::string(32769, 'z').c_str());
    // Cleared again for the same reason. The true length would be 2 + 2 * 32768 = 65538, which is
    // 2 once cut to 16 bits.
    out = nullptr;
    EXPECT_EQ(yvsgro(context, two, a, huge, &out), 4);
    EXPECT_EQ(out, nullptr);
    for (void *string : {subject, pattern, replacement, absent, big, ten, one, grown, y, yy, short_text, two, a, huge})
        yvsgds(context, string);
}

TEST_F(Values, ColumnsOfStringsNumbersAndVolumes)
{
    TemporaryFolder folder{"pendrax-columns"};
    yvflstream *stream = nullptr;
    ASSERT_EQ(yvflow(&stream, folder.str().c_str(), "", "columns", ""), 0);
    void *text = yvsgmk(context, "abc");
    // The width is the three letters plus the two quotes. Written into 8 columns, the text is
    // followed by three blanks.
    EXPECT_EQ(yvsgwd(context, text, 1), 5u);
    EXPECT_EQ(yvsgwr(context, stream, text, 8, 1), 0);
    yvflpc(stream, '|');
    // The last argument is the least number of digits and the one before it the column width: 5
    // becomes "05" and then gets two blanks in front. Numbers are padded on the left, strings on
    // the right.
    EXPECT_EQ(yvnmwr(context, stream, number(5), 4, 2), 0);
    yvflpc(stream, '|');
    EXPECT_EQ(yvnmwr(context, stream, number(1234), 6, 0), 0);
    yvflpc(stream, '|');
    void *volume = yvspmk(context, yvsgmk(context, "DISK1"));
    uint32_t slot = 0, heading = 0;
    yvsphl(context, &heading);
    EXPECT_EQ(yvspwl(context, volume, &slot, 0), 5u);
    // The column takes the wider of heading and entry. "Volume" needs 6 and "DISK1" 5, so the
    // entry is written with one blank after it.
    slot = heading > slot ? heading : slot;
    EXPECT_EQ(yvsphw(context, stream, &slot), 0);
    yvflpc(stream, '|');
    EXPECT_EQ(yvspwr(context, stream, volume, &slot, 0), 0);
    yvflpc(stream, '|');
    yvflcl(stream);
    std::ifstream in(folder.file("columns"), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "\"abc\"   |  05|  1234|Volume|DISK1 |");
    char buffer[16];
    EXPECT_EQ(yvsgup(context, nullptr, buffer), 6u);
    EXPECT_STREQ(buffer, "%SGVD%");
    yvspds(context, volume);
    yvsgds(context, text);
}

TEST_F(Values, SignalMessagesNameTheScriptAndLine)
{
    TemporaryFolder folder{"pendrax-messages"};
    yvflstream *stream = nullptr;
    // The name and extension given here are what the messages print, with the line number, as
    // "setup.ins(7)".
    ASSERT_EQ(yvflow(&stream, "", folder.str().c_str(), "setup", "ins"), 0);
    void *variable = yvsgmk(context, "home"), *function = yvsgmk(context, "copy_file"), *file = yvsgmk(context, "a");
    void *empty = yvsgmk(context, "");
    // The rows keep their messages until the loop near the end of the test. The order matters,
    // because the eighth row, index 7, is used again below as the tail to be completed.
    const struct {
        void *made;
        const char *text;
    } cases[] = {
        {yvsggn(context, stream, 7, "X"), "setup.ins(7): X"},
        {yvsgew(context, stream, 3, "End statement marker", "}"), "setup.ins(3): 'End statement marker' expected when '}' found"},
        {yvsgwf(context, stream, 3, "Bad name", "x"), "setup.ins(3): Bad name when 'x' found"},
        {yvsguv(context, stream, 2, variable, 0), "setup.ins(2): Unbound variable 'home'"},
        {yvsguv(context, stream, 2, variable, 1), "setup.ins(2): Unbound environment variable 'home'"},
        {yvsgam(context, stream, 4, "Too few arguments to", function), "setup.ins(4): Too few arguments to 'copy_file'"},
        {yvsgtm(context, stream, 5, function, 1, "STRING", "NUMBER"),
         "setup.ins(5): Type mismatch in argument '1' when calling 'copy_file'\nsetup.ins(5): 'STRING' expected when 'NUMBER' found"},
        {yvsgsct(context, file, "vrf", "didn't return a number"), "TAIL 'a.vrf' didn't return a number"},
        {yvsglx(context, "", nullptr, file, "ins", 9), "A lexical error occurred on line 9 while parsing 'a.ins'."},
    };
    for (const auto &row : cases) {
        ASSERT_NE(row.made, nullptr) << row.text;
        EXPECT_STREQ(yvsgrd(context, row.made), row.text);
    }
    // An empty variable name produces no message at all.
    EXPECT_EQ(yvsguv(context, stream, 2, empty, 0), nullptr);

    // A tail completed where the script position is known.
    void *head = yvsgsch(context, stream, 12);
    // The word TAIL is dropped and the rest joined to the head. The two blanks in the result are
    // the one that ends the head and the one that followed TAIL.
    void *joined = yvsgscc(context, head, cases[7].made);
    EXPECT_STREQ(yvsgrd(context, joined), "setup.ins(12):  'a.vrf' didn't return a number");
    // The word counts in any letter case, but only as a whole word with something after it, so
    // "TAILS x" and a bare "TAIL" do not qualify. Empty text and null do.
    const struct {
        const char *text;
        int32_t tail;
    } tails[] = {{"tail x", 1}, {"TAILS x", 0}, {"", 1}, {"TAIL", 0}};
    for (const auto &row : tails) {
        void *string = yvsgmk(context, row.text);
        EXPECT_EQ(yvsgsci(context, string), row.tail) << row.text;
        void *short_join = yvsgscc(context, head, string);
        EXPECT_NE(short_join, nullptr);
        yvsgds(context, short_join);
        yvsgds(context, string);
    }
    EXPECT_EQ(yvsgsci(context, nullptr), 1);
    void *io = yvsgiot(context, "FILE_NOT_FOUND", 1, file, nullptr);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning and leaves the rest of the message open.
    EXPECT_EQ(std::string(yvsgrd(context, io)).rfind("TAIL FILE_NOT_FOUND while  a", 0), 0u);
    for (void *string : {variable, function, file, empty, head, joined, io})
        yvsgds(context, string);
    for (const auto &row : cases)
        yvsgds(context, row.made);
    yvflcl(stream);
}

TEST_F(Values, ColumnLayoutOfValuesAndDates)
{
    TemporaryFolder folder{"pendrax-layout"};
    yvflstream *stream = nullptr;
    ASSERT_EQ(yvflow(&stream, folder.str().c_str(), "", "layout", ""), 0);
    yvnsspace *own = yvnsmk(context, nullptr, 57);
    char a[] = "a", bc[] = "bc";
    char *texts[] = {a, bc};
    yvvl list = yvvlml(context, yvifsals(context, own, texts, 2));
    uint16_t widths[13];
    yvvlwl(context, list, widths, 1);
    // The width covers every mark: two brackets, 3 for "a" with its quotes, 1 for the comma and 4
    // for "bc" with its quotes make 10.
    EXPECT_EQ(widths[0], 10);
    EXPECT_EQ(yvvlwr(context, stream, list, widths, 1), 0);
    yvflpc(stream, '|');
    widths[0] = 13;
    EXPECT_EQ(yvvlwr(context, stream, list, widths, 1), 0);
    yvflpc(stream, '|');
    widths[0] = 7;
    EXPECT_EQ(yvvlwr(context, stream, yvvlmb(context, 1), widths, 0), 0);
    yvflpc(stream, '|');
    void *date = yvdamk(context);
    char shown[32];
    // The bare date has 20 characters in this form. Written as a value it gains two quotes, and
    // the 24 columns then leave two blanks in front of it.
    EXPECT_EQ(yvdaup(context, date, shown, 0), 20u);
    EXPECT_EQ(yvdawr(context, stream, date, 24, 0), 0);
    yvflpc(stream, '|');
    yvflcl(stream);
    std::ifstream in(folder.file("layout"), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    // A list in a wider column is padded by the columns its elements really took.
    EXPECT_EQ(all.str(), "[\"a\",\"bc\"]|[\"a\",\"bc\"]   |true   |  \"" + std::string(shown) + "\"|");
    EXPECT_EQ(yvdaup(context, date, shown, 1), 19u);
    // Two nulls are not the same here, unlike in yvnmeq.
    EXPECT_EQ(yvvdsm(context, nullptr, nullptr), 0);
    yvdads(context, date);
    // No names were made in this namespace, so there is no callback for them; the values it owns
    // are still destroyed.
    yvnsds(context, own, nullptr, destroy);
}

TEST_F(Values, NamespaceWalksAndTablesInOrder)
{
    yvnsspace *own = yvnsmk(context, nullptr, 7);
    const char *names[] = {"c", "a", "d", "b", "a2"};
    const uint32_t values[] = {30, 10, 40, 20, 10};
    for (int i = 0; i < 5; ++i)
        yvnsbn(context, own, yvvrmk(context, own, names[i]), yvvlmn(context, yvnmmk(context, values[i])));
    yvnsub(context, own, yvvrmk(context, own, "d"));
    int seen = 0;
    yvnsrs(context, own);
    // The walk returns null once at its end, which stops the loop. Unbinding "d" leaves four of
    // the five bindings.
    while (yvnsyd(context, own, 1))
        ++seen;
    EXPECT_EQ(seen, 4);
    EXPECT_NE(yvnsyd(context, own, 0), nullptr);  // the walk starts again after its end

    TemporaryFolder folder{"pendrax-table"};
    yvflstream *stream = nullptr;
    ASSERT_EQ(yvflow(&stream, folder.str().c_str(), "", "table", ""), 0);
    auto all = [](yvmmctx *, yvvl) -> int32_t { return 1; };
    auto after = [](yvmmctx *c, yvvl x, yvvl y) -> int32_t { return yvvlgr(c, nullptr, x, y); };
    uint16_t widths[1], maximum[1];
    // yvvlwl gets room for 13 slots, and only the first is passed on because the table has one
    // column. The maximum comes out as 2, the digits of the widest value.
    yvnswl(context, own, 1, widths, maximum, 0, all, after, [](yvmmctx *c, yvvl v, uint16_t *w, uint32_t f) {
        uint16_t slots[13];
        yvvlwl(c, v, slots, f);
        w[0] = slots[0];
    });
    EXPECT_EQ(maximum[0], 2);
    EXPECT_EQ(yvnswr(context, stream, own, maximum, 0, all, after,
                     [](yvmmctx *c, yvflstream *s, yvvl v, uint16_t *w, uint32_t f) {
                         // The column width goes into the first slot and the other twelve are
                         // zero.
                         uint16_t slots[13] = {w[0]};
                         return yvvlwr(c, s, v, slots, f);
                     }),
              0);
    yvflcl(stream);
    std::ifstream in(folder.file("table"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "10\n20\n30\n");  // ordered, and the second 10 left out
    char buffer[16];
    EXPECT_EQ(yvvrup(context, nullptr, buffer), 6u);
    EXPECT_STREQ(buffer, "%VRVD%");
    void *path = yvsgmk(context, "path");
    // Both calls reach the one entry for the name, whatever its spelling. The string given to
    // yvvrcp still belongs to the test, which destroys it next.
    EXPECT_EQ(yvvrmk(context, own, "PATH"), yvvrcp(context, own, yvvlms(context, path)));
    yvsgds(context, path);
    yvnsds(context, own, destroy_name, destroy);
}

TEST_F(Values, FunctionsTakeTheirTypesLastFirst)
{
    yvnsspace *table = yvnsmk(context, nullptr, 251);
    // An array and not a literal, so that the text can be changed after the function is made.
    char name[] = "Copy_File";
    yvfnfunction *function = yvfnmk(context, nullptr, name);
    name[0] = 'X';  // the function keeps a copy of the name
    EXPECT_STREQ(yvsgrd(context, yvfngn(context, function)), "Copy_File");
    EXPECT_TRUE(yvlsmt(context, yvfnal(context, function)));
    // Without a function the call still gives an empty list, and this one belongs to the caller,
    // who destroys it below.
    void *none_types = yvfnal(context, nullptr);
    EXPECT_TRUE(none_types && yvlsmt(context, none_types));
    yvlsds(context, none_types, 1, nullptr);
    EXPECT_EQ(yvfngn(context, nullptr), nullptr);
    // State 1 stands for a failed context: making a function gives null. The state must return to
    // 0 before the real types are added.
    context->state = 1;
    EXPECT_EQ(yvfnmk(context, nullptr, "Move_File"), nullptr);
    yvfnaa(context, function, yvvlmy(context));  // ignored while the context has failed
    context->state = 0;
    yvfnaa(context, function, yvvlmn(context, nullptr));
    yvfnaa(context, function, yvvlms(context, nullptr));
    void *types = yvfnal(context, function);
    // Types go in at the front, so the string added last is read first and the number follows it.
    EXPECT_EQ(yvvltp(yvlsca(context, types)), uint32_t(YVVL_STRING));
    EXPECT_EQ(yvvltp(yvlsca(context, yvlscd(context, types))), uint32_t(YVVL_NUMBER));
    yvnsbn(context, table, yvvrmk(context, table, "Copy_File"), function);
    EXPECT_EQ(yvfnlu(context, table, "COPY_FILE"), function);
    EXPECT_EQ(yvfnlu(context, table, "move_file"), nullptr);
    // Even without a function there is an entry that can be called. It returns null, so a caller
    // need not test for a missing one.
    EXPECT_EQ(yvfnep(context, nullptr)(context, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr), nullptr);
    EXPECT_TRUE(yvfnse(context, function, nullptr));  // no entry of its own: the same stub
    // Two functions of one name still hold a name entry each.
    yvfnfunction *twin = yvfnmk(context, nullptr, "Copy_File");
    EXPECT_TRUE(yvfnsn(context, function, function));
    EXPECT_FALSE(yvfnsn(context, function, twin));
    EXPECT_TRUE(yvfnse(context, function, twin));
    // The twin was never bound, so it is destroyed on its own; the first function goes with the
    // table in yvfntd.
    yvfnds(context, twin);
    EXPECT_TRUE(yvopeq(context, YVOP_XOR, YVOP_XOR));
    EXPECT_FALSE(yvopeq(context, YVOP_XOR, YVOP_BITXOR));
    yvfntd(context, table);
}

}  // namespace
