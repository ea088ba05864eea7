// The network global context's slots and error stack, and the binding parser over the address
// texts that the report client services connect with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "netlayer.h"

namespace {

// Exercises the network layer through its public calls: contexts with their slots, error stack,
// tracing and facilities, then bindings, then parameter files and typed parameter values. Tests
// that cover many inputs walk a table of rows and put the row's text or name into the failure
// message, so a new case is usually just a new row. Each test makes its own contexts, bindings and
// tables, so none leans on another; this counter is the only variable they could share, and the
// test that reads it resets it first.
int g_released = 0;
// Ignores its pointer and frees nothing, which lets a slot hold the address of a static variable.
void count_release(void *) { ++g_released; }

TEST(NetLayer, SlotsAreReleasedWithTheContextAndErrorsStack)
{
    nl_global *g = nullptr;
    ASSERT_EQ(nlstdgg(&g, 9), 0);
    static int value;
    nl_slot_set(g, NL_SLOT_MARKER, &value, count_release);
    EXPECT_EQ(nl_slot_get(g, NL_SLOT_MARKER), &value);
    // The call's result is checked as well as the stack, because callers return it directly as
    // their own error code.
    EXPECT_EQ(nlerrec(g, 23, 404, 1, 7, 0), 404);
    nlerrec(g, 4, 12, 0, 0, 0);
    int32_t facility, code;
    nlerlast(g, &facility, &code);
    EXPECT_EQ(facility, 4);
    EXPECT_EQ(code, 12);
    nlerrse(g);
    nlerlast(g, &facility, &code);
    EXPECT_EQ(code, 0);
    // Reset just before the context ends, so that the count of 1 can only come from nlstdstp and
    // shows one release for the one filled slot.
    g_released = 0;
    nlstdstp(g);
    EXPECT_EQ(g_released, 1);
}

TEST(NetLayer, BindingsParseOrRefuse)
{
    // A null path marks a text that must be refused; a null value with a path means that the text
    // parses but has nothing at that path. Paths start below the outermost name, so PORT is found
    // directly inside ADDRESS.
    struct row {
        const char *text;
        bool ok;
        const char *path;
        const char *value;
    } rows[] = {
        {"(ADDRESS=(PROTOCOL=TCP)(HOST=127.0.0.1)(PORT=15210))", true, "PORT", "15210"},
        {" ( ADDRESS = (host = h1 ) (Port=2) ) ", true, "HOST", "h1"},
        {"(DESCRIPTION=(ADDRESS=(HOST=a)(PORT=1)))", true, "ADDRESS/HOST", "a"},
        {"(A=b)", true, "B", nullptr},
        {"(A=(B=c)", false, nullptr, nullptr},
        {"(=x)", false, nullptr, nullptr},
        {"(A=b) trailing", false, nullptr, nullptr},
        {"plain", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (const row &r : rows) {
        // Starts null because the release at the end of the loop also runs for refused texts.
        nl_nv *b = nullptr;
        const int32_t rc = nlnvcrb(r.text, std::string(r.text).size(), &b);
        EXPECT_EQ(rc == 0, r.ok) << r.text;
        if (rc == 0 && r.path) {
            const char *v = nlnvgap(b, r.path);
            if (r.value)
                EXPECT_STREQ(v, r.value) << r.text;
            else
                EXPECT_EQ(v, nullptr) << r.text;
        }
        nlnvdeb(b);
    }
}

TEST(NetLayer, BindingsAreEditedCopiedAndWrittenBack)
{
    // Written without blanks, so that the text form can be compared with the input byte for byte.
    const std::string text = "(DESCRIPTION=(ADDRESS=(HOST=h)(PORT=1))(FADRL=(FC=)(FG=)))";
    nl_nv *b = nullptr;
    ASSERT_EQ(nlnvcrb(text.data(), text.size(), &b), 0);
    char out[256];
    size_t length = 0;
    ASSERT_EQ(nlnvcrs(b, out, sizeof out, &length), 0);
    EXPECT_EQ(std::string(out, length), text);
    // The size passed is the bare text length, one byte short of what the text and its terminator
    // need.
    EXPECT_EQ(nlnvcrs(b, out, length, &length), 1) << "no room for the terminator";
    EXPECT_EQ(nlnvnnv(b), 2u);
    EXPECT_STREQ(nlnvgtn(nlnvgin(b, 2)), "FADRL");
    EXPECT_EQ(nlnvgin(b, 3), nullptr);
    nl_nv *copy = nlnvcpb(b);
    nl_nv *community = nullptr;
    ASSERT_EQ(nlnvcrb("(far=)", 6, &community), 0);
    // FC was parsed from "(FC=)" and so has an empty value; such a binding accepts a child, while
    // one with a real value does not. The copy owns community from here on, so it is not released
    // separately.
    EXPECT_EQ(nlnvibb(nlnvfbp(copy, "FADRL/FC"), community), 0) << "an empty value becomes a list";
    EXPECT_NE(nlnvfbp(copy, "FADRL/FC/far"), nullptr);
    EXPECT_EQ(nlnvdbp(copy, "ADDRESS"), 0);
    // The second removal finds nothing, which shows that the first took out the only ADDRESS.
    EXPECT_EQ(nlnvdbp(copy, "ADDRESS"), 1);
    ASSERT_EQ(nlnvcrs(copy, out, sizeof out, &length), 0);
    EXPECT_STREQ(out, "(DESCRIPTION=(FADRL=(FC=(far=))(FG=)))");
    // The original is written again after the copy was edited; a child shared between the two
    // would show up here as a changed text.
    ASSERT_EQ(nlnvcrs(b, out, sizeof out, &length), 0);
    EXPECT_EQ(std::string(out, length), text) << "the copy is deep";
    nlnvdeb(copy);
    nlnvdeb(b);
}

TEST(NetLayer, DeepNestingAndLongTextsAreRefused)
{
    // Forty balanced levels make only 161 bytes (40 * 3 + 1 + 40), far below the length limit, so
    // the depth alone causes the refusal.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "(A=";
    deep += "x";
    for (int i = 0; i < 40; ++i)
        deep += ")";
    nl_nv *b = nullptr;
    EXPECT_NE(nlnvcrb(deep.c_str(), deep.size(), &b), 0);
    // A flat text of 5004 bytes, so here the length alone causes the refusal.
    std::string long_value = "(A=" + std::string(5000, 'v') + ")";
    EXPECT_NE(nlnvcrb(long_value.c_str(), long_value.size(), &b), 0);
}

TEST(NetLayer, ParameterFilesKeepTheirEntriesAndValues)
{
    struct row {
        const char *text;
        int32_t result;
        const char *name, *value; // value null: no entry of that name
    };
    // The multi-line rows expect the line breaks and indentation between the parts to be dropped.
    // When a list is left open, its own entry is lost, but the entry on the following line is
    // still read; two rows share that text to check both halves.
    const row rows[] = {
        {"a = 1\n", 0, "A", "1"},
        {"# comment\n\n  srv.d = (ADDRESS=(HOST=h)(PORT=1))  \n", 0, "SRV.D", "(ADDRESS=(HOST=h)(PORT=1))"},
        {"l = (ADDRESS_LIST=\n  (ADDRESS=(HOST=a))\n  (ADDRESS=(HOST=b)))\nnext = 2\n", 0, "l",
         "(ADDRESS_LIST=(ADDRESS=(HOST=a))(ADDRESS=(HOST=b)))"},
        {"l = (ADDRESS_LIST=\n  (ADDRESS=(HOST=a))\nnext = 2\n", 2, "next", "2"},
        {"l = (ADDRESS_LIST=\n  (ADDRESS=(HOST=a))\nnext = 2\n", 2, "l", nullptr},
        {"junk line\nb = 2\n", 2, "b", "2"},
        {"open = (A=\n", 2, "open", nullptr},
        {"= 1\nc = 3", 2, "c", "3"},
        {"empty =\n", 2, "empty", nullptr},
        {"close = A)\n", 2, "close", nullptr},
    };
    // Entries with a NUL inside are refused, and the rest still read.
    const std::string nul = std::string("na\0me = 1\nv = a\0b\nok = 1\n", 25);
    nl_params *with_nul = nullptr;
    // The size is passed explicitly because the text contains NULs: 10 + 8 + 7 bytes for its three
    // lines.
    EXPECT_EQ(nlpaprs(nul.data(), nul.size(), &with_nul), 2);
    const char *found = nullptr, *entry = nullptr;
    // Refused entries take no number, so the only readable one, on the third line, is entry 0.
    EXPECT_EQ(nlpaent(with_nul, 0, &entry, &found), 0);
    EXPECT_STREQ(entry, "ok");
    EXPECT_EQ(nlpaent(with_nul, 1, &entry, &found), 408);
    nlpatrm(with_nul);
    for (const row &r : rows) {
        nl_params *table = nullptr;
        const std::string text = r.text;
        const int32_t result = nlpaprs(text.data(), text.size(), &table);
        // A table is expected even for result 2, since the readable entries of a faulty text must
        // stay usable.
        ASSERT_NE(table, nullptr) << r.text;
        const char *value = nullptr;
        if (r.value) {
            EXPECT_EQ(nlpagsp(table, r.name, std::strlen(r.name), &value), 0) << r.text;
            EXPECT_STREQ(value, r.value) << r.text;
        } else {
            EXPECT_EQ(nlpagsp(table, r.name, std::strlen(r.name), &value), 408) << r.text;
        }
        EXPECT_EQ(result, r.result) << r.text;
        nlpatrm(table);
    }
}

TEST(NetLayer, ParameterTablesListTheirEntriesInOrderAndRefuseOverlongOnes)
{
    // Two good entries are followed by a name of 300 bytes and a value of 5000, each beyond its
    // limit; both must vanish without disturbing the numbering of the first two.
    const std::string text = "one = 1\ntwo = 2\n" + std::string(300, 'n') + " = x\nv = " + std::string(5000, 'v') + "\n";
    nl_params *table = nullptr;
    EXPECT_EQ(nlpaprs(text.data(), text.size(), &table), 2);
    const char *name = nullptr, *value = nullptr;
    ASSERT_EQ(nlpaent(table, 0, &name, &value), 0);
    EXPECT_STREQ(name, "one");
    ASSERT_EQ(nlpaent(table, 1, &name, &value), 0);
    EXPECT_STREQ(value, "2");
    EXPECT_EQ(nlpaent(table, 2, &name, &value), 408);
    nlpatrm(table);
    EXPECT_EQ(nlpains("/nonexistent/kubnames.zqn", &table), 1);
    // The variable still held the pointer of the table released above, so a null here shows that
    // nlpains sets it even when it fails.
    EXPECT_EQ(table, nullptr);
}

} // namespace

namespace {

// Returns the whole stream from its start. The rewind also allows the switch from writing to
// reading, and reading on to the end of the file is what lets the next trace line be written
// without another seek.
std::string read_all(std::FILE *f)
{
    std::rewind(f);
    std::string text;
    char block[512];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        text.append(block, n);
    return text;
}

} // namespace

TEST(NetLayer, TraceLinesKeepToTheirLevelAndNameTheirFunction)
{
    nl_global *g = nullptr;
    ASSERT_EQ(nlstdgg(&g, 9), 0);
    // A new context has no trace stream and level 0, so this must have no effect.
    nldtr1(g, "quiet", NLDT_ERROR, 0, "never %d\n", 1);
    EXPECT_EQ(nldtshget(g), nullptr) << "no stream while tracing is off";
    std::FILE *f = std::tmpfile();
    // Level 6 lets the kinds 2, 4 and 6 through and holds back detail lines (15) along with entry
    // and exit lines.
    nldtset(g, f, 6);
    nldtr1(g, "nngwkmwktab", NLDT_ENTRY, NLDT_WELL_KNOWN, nullptr);
    nldtr1(g, "nngwkmwktab", NLDT_INFO, NLDT_WELL_KNOWN, "Protocol stack: %s\n", "tcp");
    nldtr1(g, "nricdt", NLDT_DETAIL, NLDT_ROUTES, "too fine for level 6\n");
    // Component 0 leaves out the bracketed number, as the expected text below shows.
    nldtr1(g, "nnfgsrdp", NLDT_NOTICE, 0, "Native naming adapter for %s not found\n", "X");
    nldsfprintf(nldtshget(g), "piece %02x\n", 10);
    nldsflush(nldtshget(g));
    // The entry line needs the detail level.
    EXPECT_EQ(read_all(f), "nngwkmwktab[440]: Protocol stack: tcp\n"
                           "nnfgsrdp: Native naming adapter for X not found\n"
                           "piece 0a\n");
    nldtset(g, f, 15);
    nldtr1(g, "nngwkmwktab", NLDT_EXIT, NLDT_WELL_KNOWN, nullptr);
    // The stream still holds the earlier lines, so the new one is searched for instead of
    // comparing the whole text.
    EXPECT_NE(read_all(f).find("nngwkmwktab[440]: exit\n"), std::string::npos);
    // The error stack is printed newest first.
    nlersec(g, 8, 3, 0, 0, 0);
    // The size asked for, 48, is recorded as the error's argument and appears after the facility
    // in the printed stack.
    nlerasi(g, 8, 1101, 48);
    EXPECT_EQ(nlergmfi(g), 8);
    nlerpestk(g);
    const std::string text = read_all(f);
    EXPECT_NE(text.find("error: 1101 of facility 8 48\n  then: 3 of facility 8\n"), std::string::npos) << text;
    // The context goes first because it still refers to the stream, which it does not close.
    nlstdstp(g);
    std::fclose(f);
}

TEST(NetLayer, FacilitiesRegisterOnceUnderTheNetworkProduct)
{
    nl_global *g = nullptr;
    ASSERT_EQ(nlstdgg(&g, 9), 0);
    EXPECT_EQ(nlemfireg(g, 4, "NETWORK", "KUB"), 0);
    EXPECT_EQ(nlemfireg(g, 4, "NETWORK", "KUB"), 0) << "a second registration is no failure";
    EXPECT_EQ(nlemfireg(g, 4, "NETWORK", "NPL"), 1) << "the number is taken";
    EXPECT_EQ(nlemfireg(g, 6, "OTHER", "NPL"), 1);
    EXPECT_STREQ(nl_facility_name(g, 4), "KUB");
    // The refused registration for the other product must leave number 6 without a name.
    EXPECT_EQ(nl_facility_name(g, 6), nullptr);
    nlstdstp(g);
}

TEST(NetLayer, ListNumberAndBooleanParametersAndTheirFailureRecord)
{
    const char text[] = "names.directory_path = (QNAMES, kubnames)\n"
                        "one = single\n"
                        "retries = 4\n"
                        "bad = 4x\n"
                        "negative = -1\n"
                        "huge = 4294967296\n"
                        "on = YES\n"
                        "off = 0\n"
                        "maybe = perhaps\n";
    nl_params *table = nullptr;
    // The array's terminator is not part of the text, hence the size less one.
    ASSERT_EQ(nlpaprs(text, sizeof text - 1, &table), 0);
    size_t count = 0;
    EXPECT_EQ(nlpagvc(table, "names.directory_path", 20, &count), 0);
    EXPECT_EQ(count, 2u);
    std::string value;
    EXPECT_EQ(nlpagsp(table, "names.directory_path", 20, 2, &value), 0);
    EXPECT_EQ(value, "kubnames");
    // Number 0 asks for the whole text, parentheses included; the values themselves count from 1.
    EXPECT_EQ(nlpagsp(table, "names.directory_path", 20, 0, &value), 0);
    EXPECT_EQ(value, "(QNAMES, kubnames)");
    EXPECT_EQ(nlpagsp(table, "names.directory_path", 20, 3, &value), 408);
    // A plain value without parentheses or commas counts as a list of one.
    EXPECT_EQ(nlpagvc(table, "one", 3, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(nlpagvc(table, "none", 4, &count), 408);

    struct row {
        const char *name;
        int32_t result;
        uint32_t value;
    };
    // 4294967296 is 2 to the power 32, the first value that no longer fits the 32-bit result.
    const row numbers[] = {{"retries", 0, 4}, {"bad", 409, 0}, {"negative", 409, 0}, {"huge", 409, 0}, {"none", 408, 0}};
    for (const row &r : numbers) {
        nl_param_error record;
        // Starts at 99 so that the expected 0 shows a failed call writing the value too; the
        // boolean loop starts from true for the same reason.
        uint32_t v = 99;
        EXPECT_EQ(nlpagup(&record, table, r.name, std::strlen(r.name), &v), r.result) << r.name;
        EXPECT_EQ(v, r.value) << r.name;
        EXPECT_EQ(record.count, r.result ? 1u : 0u) << r.name;
    }
    const row booleans[] = {{"on", 0, 1}, {"off", 0, 0}, {"maybe", 410, 0}, {"none", 408, 0}};
    for (const row &r : booleans) {
        nl_param_error record;
        bool v = true;
        EXPECT_EQ(nlpagbp(&record, table, r.name, std::strlen(r.name), &v), r.result) << r.name;
        EXPECT_EQ(v, r.value != 0) << r.name;
    }
    // The record keeps the newest five failures; copied onto the stack, the newest is on top.
    nl_param_error record;
    uint32_t v = 0;
    // Six failures go in as 408, 409, 408, 409, 408, 409. With room for five, the first 408 drops
    // out, which leaves a 409 at both ends of the record.
    for (int i = 0; i < 6; ++i)
        nlpagup(&record, table, i % 2 ? "bad" : "none", i % 2 ? 3 : 4, &v);
    EXPECT_EQ(record.count, 5u);
    EXPECT_EQ(record.entries[0].code, 409) << "the oldest one went";
    nl_global *g = nullptr;
    ASSERT_EQ(nlstdgg(&g, 9), 0);
    EXPECT_EQ(nlerlpe(g, &record), 409);
    int32_t facility, code;
    nlerlast(g, &facility, &code);
    EXPECT_EQ(code, 409);
    EXPECT_EQ(facility, NL_PARAMETER_FACILITY);
    nlstdstp(g);
    nlpatrm(table);
    EXPECT_GT(snlpcgpid(), 0u);
}

TEST(NetLayer, BindingsTakeChildrenByPathAndNewValues)
{
    nl_nv *b = nullptr;
    const char text[] = "(DESCRIPTION=(ADDRESS_LIST=(ADDRESS=(HOST=a)))(RED=NONE))";
    ASSERT_EQ(nlnvcrb(text, sizeof text - 1, &b), 0);
    nl_nv *extra = nullptr;
    ASSERT_EQ(nlnvcrb("(ADDRESS=(HOST=b))", 18, &extra), 0);
    // The path is relative to b and so leaves out DESCRIPTION. The new address lands after the
    // existing one, and b now owns it.
    EXPECT_EQ(nlnvibp(b, "ADDRESS_LIST", extra), 0);
    nl_nv *lost = nullptr;
    ASSERT_EQ(nlnvcrb("(X=1)", 5, &lost), 0);
    EXPECT_EQ(nlnvibp(b, "NOWHERE", lost), 1) << "the child is freed, as LeakSanitizer checks";
    EXPECT_STREQ(nlnvgta(nlnvfbp(b, "RED")), "NONE");
    EXPECT_EQ(nlnvgta(nlnvfbp(b, "ADDRESS_LIST")), nullptr);
    EXPECT_EQ(nlnvuvb(nlnvfbp(b, "RED"), "OTHER"), 0);
    // The refused replacement must leave the list as it was, which the text form below confirms.
    EXPECT_EQ(nlnvuvb(nlnvfbp(b, "ADDRESS_LIST"), "x"), 1);
    char out[256];
    size_t length = 0;
    ASSERT_EQ(nlnvcrs(b, out, sizeof out, &length), 0);
    EXPECT_STREQ(out, "(DESCRIPTION=(ADDRESS_LIST=(ADDRESS=(HOST=a))(ADDRESS=(HOST=b)))(RED=OTHER))");
    nlnvdeb(b);
}
