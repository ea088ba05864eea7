// Program units rebuilt from encoded records: versions, requested and present parts, parts
// skipped by their length, records cut short, listed bind references.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "program_units.h"

namespace {

// A session of the language environment with the one built-in unit it needs.
struct Session {
    // The default initializers run before the constructor body, so the context already exists when
    // depcxcreate needs it.
    ca_context *context = caxcreate(nullptr);
    dep_session *session = nullptr;
    Session()
    {
        static const uint8_t image[4] = {1, 2, 3, 4};
        // Static storage keeps the descriptor and the image it points to valid after the
        // constructor returns, since the request passes only their addresses.
        static const depbu_descriptor standard = {0x1 | 0x4 | 0x8, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, image, 0, 0, 0};
        depcx_request request{};
        request.mask0 |= 0x4;
        request.builtins = &standard;
        request.builtin_count = 1;
        session = depcxcreate(context, &request);
    }
    ~Session()
    {
        // The session was created on the context, so it goes first, while the context still
        // exists.
        depcxdestroy(session);
        caxdestroy(context);
    }
    // Gives 0 when no error is recorded, which lets the case table use status 0 for success.
    uint32_t top() { return caxernerrors(context) ? caxercode(context) : 0; }
};

struct Record {
    std::vector<uint8_t> bytes;
    Record &word(uint32_t v)
    {
        // Copies the word in the machine's own byte order, four bytes with no alignment padding.
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    Record &part(const std::string &s)
    {
        // A part is its length word and then the bare bytes, without terminator or padding:
        // "EMP_TOTAL" takes 4 + 9 = 13 bytes, so a word after it can start at an odd offset.
        word((uint32_t)s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
};

// Header words: unused, version, part mask, extra mask (version 1), unused.
Record record(uint32_t version, uint32_t parts, uint32_t extra = 0)
{
    Record r;
    r.word(0).word(version).word(parts);
    // Version 0 has a header of four words, 16 bytes, and drops the extra argument; any other
    // version has five words, 20 bytes.
    if (version) r.word(extra);
    r.word(0);
    return r;
}

TEST(ProgramUnitRecords, AreDecodedOrRefusedWithTheirStatus)
{
    struct Case {
        const char *what;
        Record r;
        uint32_t request;
        bool made;
        uint32_t status;
    };
    Record cut = record(1, 0x1000).part("EMP_TOTAL");
    // The record shrinks from 33 to 30 bytes: the length word still says 9, but only "EMP_TO"
    // follows it.
    cut.bytes.resize(cut.bytes.size() - 3);
    Record name_and_lob = record(0, 0x1000 | 0x10).part("EMP_TOTAL").part(std::string(40, '\x7f'));
    Record name_and_text = record(1, 0x1000 | 0x0001).part("EMP_TOTAL").part("function emp_total return number;");
    // The count claims 1,000,000 pairs while the bytes of just one pair follow, so the count has
    // to be checked against what is left of the record.
    Record big_count = record(1, 0x80001000u, 2).part("EMP_TOTAL").word(1000000).word(1).word(2);
    // After the name come the count 2 and then the pairs (10, 1) and (20, 2).
    Record two_points = record(1, 0x80001000u, 2).part("EMP_TOTAL").word(2).word(10).word(1).word(20).word(2);
    // Requests with 0x3000 also succeed on records whose mask has 0x1000 but not 0x2000, so not
    // every requested bit has to be present.
    Case cases[] = {
        {"version 2 is refused", record(2, 0x1000).part("X"), 0x3000, false, QROUNIT_VERSION},
        {"a name the record lacks", record(0, 0x0001).part("text"), 0x3000, false, QROUNIT_PART_MISSING},
        {"name only: the large object is skipped by its length", name_and_lob, 0x3000, true, 0},
        {"every part present", name_and_text, QROUNIT_ALL_PARTS, true, 0},
        {"a part cut short", cut, 0x3000, false, QROUNIT_PART_MISSING},
        {"no record", Record{}, 0x3000, false, QROUNIT_NO_RECORD},
        {"a breakpoint count beyond the record", big_count, 0x80003000u, false, QROUNIT_BREAKPOINT},
        {"a whole breakpoint list", two_points, 0x80003000u, true, 0},
    };
    for (Case &c : cases) {
        // A new session for each case keeps the error of one refusal out of the next case's
        // status.
        Session s;
        const uint8_t *bytes = c.r.bytes.empty() ? nullptr : c.r.bytes.data();
        dep_progunit *u = qrounit_create_unit(s.context, s.session, nullptr, nullptr, bytes, c.r.bytes.size(),
                                              c.request, 2);
        EXPECT_EQ(u != nullptr, c.made) << c.what;
        EXPECT_EQ(s.top(), c.status) << c.what;
        // The unit is destroyed before the session and context, which end with this pass of the
        // loop.
        if (u) deppudestroy(s.context, u);
    }
}

TEST(ProgramUnitRecords, ListedPairsBecomeTheUnitsBindReferences)
{
    Session s;
    Record r = record(1, 0x80001000u, 2).part("EMP_TOTAL").word(2).word(10).word(1).word(20).word(2);
    // Both passes decode the same bytes; just the top bit of the request differs.
    for (uint32_t request : {0x80003000u, 0x3000u}) {
        dep_progunit *u =
            qrounit_create_unit(s.context, s.session, nullptr, nullptr, r.bytes.data(), r.bytes.size(), request, 2);
        ASSERT_NE(u, nullptr);
        deppu_request refs{};
        refs.mask1 = 0x80000000u;
        refs.mask2 = 0x2;
        ASSERT_EQ(deppuget(s.context, u, &refs), 0u);
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        // A null list ends the loop at once and leaves pairs empty, which is the result expected
        // of the second request.
        for (int32_t i = 0; refs.bind_refs && i < calpnitems(s.context, refs.bind_refs); ++i) {
            depbr_request q{0x3, 0, 0};
            depbrget(s.context, reinterpret_cast<dep_bindref *>(calpitem(s.context, refs.bind_refs, i)), &q);
            pairs.emplace_back(q.number, q.word);
        }
        // Only a request that asks for them takes them.
        if (request & 0x80000000u) {
            EXPECT_EQ(pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{10, 1}, {20, 2}}));
            // Looks up the second pair by its number, so finding merely the head of the list would
            // not pass.
            EXPECT_NE(depbrfind(s.context, refs.bind_refs, 20), nullptr);
        } else {
            EXPECT_TRUE(pairs.empty());
        }
        deppudestroy(s.context, u);
    }
}

// A unit's display line: its text and its kind's name through the session's message, cut to
// 79 characters.
TEST(ProgramUnits, DisplayLineNamesTheUnitAndItsKind)
{
    Session s;
    struct Case {
        std::string text;
        uint32_t kind;
        std::string line;
    } cases[] = {
        {"PAY_CALC", DEP_KIND_PROCEDURE_BODY, "PAY_CALC (Procedure Body)"},
        {"TAXES", DEP_KIND_PACKAGE_SPEC, std::string("TAXES (") + depputname(s.context, s.session, DEP_KIND_PACKAGE_SPEC) + ")"},
        {std::string(90, 'X'), DEP_KIND_FUNCTION_BODY, std::string(79, 'X')},
    };
    // For the 90-character name the cut at 79 falls inside the name itself, so the kind disappears
    // from the line entirely.
    for (const Case &c : cases) {
        EXPECT_EQ(qrounit_format_name(s.context, s.session, c.text.c_str(), c.kind), c.line) << c.text;
        // The cases share one session, so errors are cleared before the next line is formatted.
        caxerclear(s.context);
    }
}

}  // namespace
