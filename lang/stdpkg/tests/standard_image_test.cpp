// coldrave: STANDARD and its body linked in as data are the units their unit files hold. A
// runtime session whose built-in unit table names the library's tables loads STANDARD into
// slot 1 at set-up and its body when asked, and each unit writes the same image as the one
// read from the unit file the build wrote.
#include "coldrave.h"
#include "lurvick.h"
#include "quarro_session.h"
#include "runtime_session.h"
#include "sulvane.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> image_of(runtime_session *s, library_unit *u)
{
    uint8_t *data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(pliget(s, u, 2, &data, &length), 0);
    std::vector<uint8_t> v(data, data + length);
    pmpfre(s, data, 0, 0);
    return v;
}

std::string first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

TEST(Coldrave, StandardFromTheLibraryIsTheUnitOfItsUnitFile)
{
    qro_builtin_row row{"STANDARD", "DEFAULT_DATABASE", nullptr, 2,
                        reinterpret_cast<const unit_descriptor *>(STANDA_S)};
    TestSession linked(true, 10036, &row, 1);
    library_unit *standard = plproo(linked.s);
    ASSERT_NE(standard, nullptr);
    ASSERT_NE(standard->root, 0u);
    EXPECT_EQ(standard->slot, 1);
    EXPECT_EQ(linked.units.standard, standard->symbols);
    for (const char *name : {"NUMBER", "DATE", "CHAR", "BOOLEAN", "TO_CHAR", "NO_DATA_FOUND"})
        EXPECT_EQ(pcidcl(linked.s, name, standard), 0) << name;
    EXPECT_EQ(pcidcl(linked.s, "NOT_IN_STANDARD", standard), 1);

    // STANDARD is compiled, not only parsed: a specification's code that elaborates the
    // package (each predefined exception takes the number of its database code), and an entry
    // for the package and each of its subprograms.
    EXPECT_EQ(standard->kind, UNIT_SPEC);
    ASSERT_GT(standard->code.length, 11u);
    std::vector<uint8_t> code(standard->code.data, standard->code.data + standard->code.length);
    EXPECT_EQ(code.front(), 139);
    EXPECT_EQ(code.back(), 143);
    EXPECT_GT(standard->entry_count, 100);
    std::vector<int32_t> pool(standard->constants.length / 4);
    std::memcpy(pool.data(), standard->constants.data, pool.size() * 4);
    for (int32_t number : {1403, 1476, 6502, 6511})
        EXPECT_NE(std::find(pool.begin(), pool.end(), number), pool.end()) << number;

    TestSession from_file(false);
    pss_file_buffer in{};
    ASSERT_GT(pssrdf(from_file.s, dllfopen(COLDRAVE_UNIT_FILE, "rb"), &in), 0u);
    std::vector<uint8_t> file_bytes(in.data, in.data + in.length);
    library_unit *read = plilob(from_file.s, nullptr, in.data, in.length, 0, 7);
    ASSERT_NE(read, nullptr) << from_file.s->check;

    std::vector<uint8_t> linked_image = image_of(linked.s, standard), read_image = image_of(from_file.s, read);
    EXPECT_TRUE(linked_image == read_image) << first_difference(linked_image, read_image);
    EXPECT_TRUE(linked_image == file_bytes) << first_difference(linked_image, file_bytes);
    from_file.host.ops.free(from_file.s, from_file.s->host, in.data, in.size, 0, 1);

    // Written out again from the library's read-only data, STANDARD gives the C image it was
    // built from.
    TemporaryFolder folder;
    std::string again = folder.file("again.c");
    FILE *out = dllfopen(again.c_str(), "w");
    ASSERT_EQ(plipcf(linked.s, nullptr, standard, out, COLDRAVE_SPECIFICATION, 5 | PLIPCF_TREE), 0);
    std::fclose(out);
    auto text_of = [](const std::string &path) {
        std::ifstream f(path);
        std::stringstream text;
        text << f.rdbuf();
        return text.str();
    };
    EXPECT_TRUE(text_of(again) == text_of(COLDRAVE_IMAGE));
}

std::string text_of(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

// The rows of a host that registers both descriptors, the body first, so that a request's
// name type decides which row it finds.
const qro_builtin_row kRows[] = {
    {"STANDARD", "DEFAULT_DATABASE", nullptr, 3, reinterpret_cast<const unit_descriptor *>(STANDA_B)},
    {"STANDARD", "DEFAULT_DATABASE", nullptr, 2, reinterpret_cast<const unit_descriptor *>(STANDA_S)},
};

TEST(Coldrave, RequestsFindTheSpecificationOrOnlyTheBodyByNameType)
{
    TestSession session(true, 10036, kRows, 2);
    struct Case {
        int32_t name_type;
        int32_t row;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {5, 1}, {3, 0}, {4, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(plp_builtin_row(session.s, "DEFAULT_DATABASE", "ANYONE", "STANDARD", c.name_type), c.row)
            << c.name_type;
    EXPECT_EQ(plp_builtin_row(session.s, "OTHER_DATABASE", nullptr, "STANDARD", 3), -1);
    EXPECT_EQ(plp_builtin_row(session.s, "DEFAULT_DATABASE", nullptr, "standard", 3), -1);
}

TEST(Coldrave, TheBodyLoadsOverTheSpecificationInSlotOne)
{
    TestSession session(true, 10036, kRows, 2);
    runtime_session *s = session.s;
    library_unit *standard = plproo(s);
    ASSERT_NE(standard, nullptr);
    ASSERT_EQ(standard->slot, 1);
    int32_t slots_before = session.units.count;
    library_unit *body = nullptr;
    qro_guarded(s, 0, [&] {
        body = plpgcl(s, "DEFAULT_DATABASE", nullptr, "STANDARD", 3, 7);
        return 0;
    });
    ASSERT_NE(body, nullptr) << s->check;
    EXPECT_EQ(body->kind, UNIT_BODY);
    ASSERT_GE(body->dep_count, 2);
    // Position 1 is STANDARD's specification: the unit already in slot 1, no placeholder.
    EXPECT_EQ(body->deps[1], 1);
    EXPECT_EQ(session.units.count, slots_before + 1);
    EXPECT_EQ(body->spec_slot, 1);
    // The specification's first reference finds it by name.
    name_record request{"STANDARD", "DEFAULT_DATABASE", nullptr, 0, 3, 0};
    EXPECT_EQ(plpslu(s, &request, 0, nullptr, nullptr), body->slot);
    // The body is compiled code: its entries, and the SQL text its USER asks the database.
    EXPECT_GT(body->entry_count, 100);
    std::string constants(reinterpret_cast<const char *>(body->constants.data), body->constants.length);
    EXPECT_NE(constants.find("DUAL"), std::string::npos);

    TestSession from_file(false);
    pss_file_buffer in{};
    ASSERT_GT(pssrdf(from_file.s, dllfopen(COLDRAVE_BODY_UNIT_FILE, "rb"), &in), 0u);
    std::vector<uint8_t> file_bytes(in.data, in.data + in.length);
    from_file.host.ops.free(from_file.s, from_file.s->host, in.data, in.size, 0, 1);
    std::vector<uint8_t> linked_image = image_of(s, body);
    EXPECT_TRUE(linked_image == file_bytes) << first_difference(linked_image, file_bytes);

    TemporaryFolder folder;
    std::string again = folder.file("again.c");
    FILE *out = dllfopen(again.c_str(), "w");
    ASSERT_EQ(plipcf(s, nullptr, body, out, COLDRAVE_BODY, 5 | PLIPCF_TREE), 0);
    std::fclose(out);
    EXPECT_TRUE(text_of(again) == text_of(COLDRAVE_BODY_IMAGE));
}

// The analysis the build links in is what a pass over the linked image of STANDARD makes.
TEST(Coldrave, TheLinkedAnalysisIsThatOfTheLinkedImage)
{
    qro_builtin_row row{"STANDARD", "DEFAULT_DATABASE", nullptr, 2,
                        reinterpret_cast<const unit_descriptor *>(STANDA_S)};
    TestSession linked(true, 10036, &row, 1);
    std::vector<uint8_t> made;
    ASSERT_EQ(pci_standard_records(linked.s, &made), 0);
    std::vector<uint8_t> built(coldrave_standard_records, coldrave_standard_records + coldrave_standard_records_size);
    EXPECT_TRUE(made == built) << first_difference(made, built);
    // Bytes of another tree are not taken; a process that took none goes on analysing STANDARD.
    std::vector<uint8_t> other = built;
    other[8] ^= 1;  // the root's place
    EXPECT_EQ(pci_take_standard_records(linked.s, other.data(), other.size()), 1);
    TestSession from_source(true);
    EXPECT_EQ(pci_take_standard_records(from_source.s, built.data(), built.size()), 1);
}

struct CompileHost : pci_host_record {
    std::string text;
    size_t at = 0;
};

struct Compiled {
    std::vector<std::string> messages;  // "number kind line: text"
    std::vector<uint8_t> code;
};

Compiled compile_in(TestSession &t, const std::string &text)
{
    CompileHost host{};
    host.text = text;
    t.s->host_record = static_cast<pci_host_record *>(&host);
    t.host.ops.source_reader = [](runtime_session *s, void *) -> int32_t {
        auto *h = static_cast<CompileHost *>(static_cast<pci_host_record *>(const_cast<void *>(s->host_record)));
        return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
    };
    t.host.options = "[";
    t.host.messages.clear();
    Compiled out;
    if (library_unit *u = pcicmp(t.s, nullptr, 0)) {
        out.code.assign(u->code.data, u->code.data + u->code.length);
        plifre(t.s, u);
    }
    for (const HostMessage &m : t.host.messages)
        out.messages.push_back(std::to_string(m.number) + " " + std::to_string(m.kind) + " " + std::to_string(m.line) +
                               ": " + m.text);
    t.s->host_record = nullptr;
    return out;
}

// A session whose process took the linked analysis compiles every unit as a session that
// analyses STANDARD from its source: the same code, the same messages at the same lines. NULL
// keeps its own type there (it takes no common type, and no record takes it).
TEST(Coldrave, UnitsCompileAlikeWithTheLinkedAnalysis)
{
    const char *units[] = {
        ("PROCEDURE p IS\n v NUMBER;\nBEGIN\n v := GREATEST(NULL, 2) + NVL(NULL, 3);\n"
         " IF v IN (NULL, 4) THEN v := DECODE(v, NULL, 1, 2); END IF;\nEND;\n"),
        "PROCEDURE p IS\n v NUMBER NOT NULL := 1;\nBEGIN\n v := NULL;\nEND;\n",
        "PROCEDURE p IS\n TYPE t IS RECORD (a NUMBER);\n r t;\nBEGIN\n r := NULL;\nEND;\n",
        "PROCEDURE p IS\n v VARCHAR(10);\nBEGIN\n v := TO_CHAR(SYSDATE, 'YYYY') || LPAD('a', 3);\nEND;\n",
        "FUNCTION f RETURN NUMBER IS\nBEGIN\n RETURN undefined_name + 1;\nEND;\n",
        "PROCEDURE p IS\n d DATE;\nBEGIN\n d := 'x' * 2;\n d := ADD_MONTHS(d);\nEND;\n",
    };
    qro_builtin_row row{"STANDARD", "DEFAULT_DATABASE", nullptr, 2,
                        reinterpret_cast<const unit_descriptor *>(STANDA_S)};
    TestSession linked(true, 10036, &row, 1);
    ASSERT_EQ(pci_take_standard_records(linked.s, coldrave_standard_records, coldrave_standard_records_size), 0);
    for (const char *unit : units) {
        TestSession from_source(true);
        Compiled expected = compile_in(from_source, unit), got = compile_in(linked, unit);
        EXPECT_EQ(got.messages, expected.messages) << unit;
        EXPECT_TRUE(got.code == expected.code) << unit;
    }
}

}  // namespace

// A runtime session over both rows loads STANDARD into slot 1 at set-up and the body at the
// first call into it: a program compiled there runs the body's functions from the library.
// So does a session whose host supplies STANDARD itself and registers only the body's row.
class LinkedBody : public ::testing::TestWithParam<bool> {};

TEST_P(LinkedBody, ProgramsRunTheLinkedBody)
{
    bool both = GetParam();
    // The body's row is the first.
    psi_extras extras{kRows, both ? 2 : 1, nullptr, nullptr};
    RuntimeSession rs(PSI_VERSION_DEFAULT, &extras, [&](TestHost &h) { h.options = both ? "[" : "S["; });
    runtime_session *s = rs.s;
    ASSERT_EQ(plproo(s)->slot, 1);
    if (both) {
        ASSERT_NE(plproo(s)->root, 0u);
    }
    static std::string text;
    static size_t at;
    text = "PROCEDURE main IS\n v VARCHAR(40);\nBEGIN\n v := TRANSLATE('abcd', 'ab', 'x') || RAWTOHEX(HEXTORAW('7A'));\n"
           " IF v = 'xcd7A' AND VSIZE(v) = 5 AND DUMP('a') = 'Typ=1 Len=1: 97' THEN\n"
           "  RAISE_APPLICATION_ERROR(-20042, v);\n END IF;\nEND;\n";
    at = 0;
    rs.host.ops.source_reader = [](runtime_session *, void *) -> int32_t {
        return at < text.size() ? static_cast<uint8_t>(text[at++]) : -1;
    };
    pci_host_record record{};
    s->host_record = &record;
    library_unit *u = pcicmp(s, nullptr, 0);
    ASSERT_NE(u, nullptr);
    RunResult r = run_unit(rs, u, 1);
    EXPECT_EQ(r.state, PEI_UNHANDLED);
    EXPECT_EQ(r.exception, 20042);
    std::string report;
    for (const HostMessage &m : rs.host.messages)
        report += m.text;
    EXPECT_NE(report.find("ZQN-20042: xcd7A"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Coldrave, LinkedBody, ::testing::Bool());
