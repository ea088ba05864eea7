// The built-in user exits over report variables held by the test, YMEQRO over a library
// stored in each test database, and the exits called from a report's formula in a run of the
// runner over that database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "bridge.h"
#include "ca_element.h"
#include "conv_fixture.h"
#include "format.h"
#include "runctl.h"
#include "temporary_folder.h"

namespace {

std::map<std::string, std::string> variables;

int32_t get_variable(run_context *, const char *name, char *value, size_t size)
{
    auto it = variables.find(name);
    if (it == variables.end()) return 0;
    std::snprintf(value, size, "%s", it->second.c_str());
    return 1;
}
int32_t put_variable(run_context *, const char *name, const char *value)
{
    variables[name] = value;
    return 1;
}

class UserExits : public testing::Test {
protected:
    ConvRun run;
    run_variable_access access{get_variable, put_variable, nullptr};
    char error[256] = "";
    std::string text(int32_t number)
    {
        const char *t = msg_text(run.rc, number);
        return t ? t : "";
    }
    void SetUp() override
    {
        variables.clear();
        run.rc->variables = &access;
        run_set_current(run.rc);
    }
};

TEST_F(UserExits, TableNamesTheFiveExitsInOrder)
{
    std::vector<std::string> names;
    for (const uexit_entry *e = uexit_builtin_table(); e->name; ++e) {
        names.push_back(e->name);
        EXPECT_EQ(e->language, 2);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"YMECPF", "YMECAT", "YMEATS", "YMECTY", "YMEQRO"}));
}

TEST_F(UserExits, AttributeTextsByCode)
{
    struct {
        const char *value;
        const char *code;
        std::string want;
    } cases[] = {
        {"268435456", "33", "*"},
        {"1", "5", "X"},
        {"0", "5", ""},
        {"5", "53", text(10701) + "/" + text(10703)},
        {"7", "12", text(10040)},
        {"99", "45", ""},
        {"3", "59", ""},
    };
    for (const auto &c : cases) {
        variables["A"] = c.value;
        variables["B"] = "old";
        EXPECT_EQ(uexit_ymeats((std::string("YMEATS A B ") + c.code).c_str(), error, sizeof error), 0);
        EXPECT_EQ(variables["B"], c.want) << c.code << " " << c.value;
    }
    // Eight joined texts beyond the 240 characters of the variable are refused.
    std::string eight;
    for (int32_t n = 10701; n <= 10708; ++n) eight += (n == 10701 ? "" : "/") + text(n);
    variables["A"] = "255";
    variables["B"] = "old";
    error[0] = '\0';
    uexit_ymeats("YMEATS A B 53", error, sizeof error);
    if (eight.size() > 240) {
        EXPECT_EQ(variables["B"], "old");
        EXPECT_STREQ(error, "The text for B is longer than 240 characters.");
    } else {
        EXPECT_EQ(variables["B"], eight);
    }
    // Code 59 indexes the fill-pattern names of the formatting run; outside one, and past the
    // table's count, the text is empty.
    static const char *const patterns[] = {"transparent", "solid", "gray3.3", nullptr};
    fmt_state state{};
    state.pattern_names = patterns;
    state.pattern_count = 3;
    run.rc->formatter_state = &state;
    for (const auto &c : {std::pair<const char *, const char *>{"1", "solid"}, {"2", "gray3.3"}, {"3", ""}}) {
        variables["A"] = c.first;
        uexit_ymeats("YMEATS A B 59", error, sizeof error);
        EXPECT_EQ(variables["B"], c.second) << c.first;
    }
    run.rc->formatter_state = nullptr;
    EXPECT_EQ(uexit_attribute_text_codes(29, 0xC), std::vector<int32_t>{22104});
    EXPECT_EQ(uexit_attribute_text_codes(38, 0x80 | 0x40), std::vector<int32_t>{22123});
    EXPECT_EQ(uexit_attribute_text_codes(53, 0x81), (std::vector<int32_t>{10701, 10708}));
}

// Every message the attribute table can turn a value into has a text: each code over every
// value of the low byte and each single bit above it.
TEST_F(UserExits, EveryAttributeTextHasAMessageText)
{
    std::vector<uint32_t> values;
    for (uint32_t v = 0; v < 256; ++v)
        values.push_back(v);
    for (int bit = 8; bit < 32; ++bit)
        values.push_back(uint32_t{1} << bit);
    std::set<int32_t> numbers, without;
    for (int32_t code = 1; code <= 58; ++code)
        for (uint32_t v : values)
            for (int32_t n : uexit_attribute_text_codes(code, v))
                numbers.insert(n);
    for (int32_t n : numbers)
        if (n != 0 && text(n).find_first_not_of(' ') == std::string::npos)
            without.insert(n);
    EXPECT_GT(numbers.size(), 100u);
    EXPECT_EQ(without, std::set<int32_t>{});
}

TEST_F(UserExits, JoinCopyAndKindTexts)
{
    variables = {{"A", "tail"}, {"B", ""}};
    uexit_ymecat("YMECAT A B", error, sizeof error);
    EXPECT_EQ(variables["B"], "tail");
    uexit_ymecat("YMECAT A B", error, sizeof error);
    EXPECT_EQ(variables["B"], "tailtail");
    uexit_ymecpf("YMECPF A C", error, sizeof error);
    EXPECT_EQ(variables["C"], "tail");
    uexit_ymecpf("YMECPF", error, sizeof error);
    EXPECT_STREQ(error, "Error while tokenizing UESTRING.");
    variables["K"] = "0";
    variables["T"] = "4";
    uexit_ymecty("YMECTY K T OUT", error, sizeof error);
    EXPECT_EQ(variables["OUT"], text(22040));
    // Missing arguments: nothing happens.
    variables.erase("OUT");
    uexit_ymecty("YMECTY K", error, sizeof error);
    EXPECT_EQ(variables.count("OUT"), 0u);
}

TEST_F(UserExits, TooLongResultsAreRefusedNotOverrun)
{
    variables = {{"A", std::string(9000, 'a')}, {"B", std::string(8000, 'b')}};
    uexit_ymecat("YMECAT A B", error, sizeof error);
    EXPECT_EQ(variables["B"], std::string(8000, 'b'));
    EXPECT_STREQ(error, "The joined text for B is longer than 16000 characters.");
    // Exactly 16000 is taken.
    variables["A"] = std::string(8000, 'a');
    error[0] = '\0';
    uexit_ymecat("YMECAT A B", error, sizeof error);
    EXPECT_EQ(variables["B"].size(), 16000u);
    EXPECT_STREQ(error, "");
}

TEST_F(UserExits, ProgramUnitSourceWithoutALanguageEnvironment)
{
    variables = {{"A", "1"}, {"B", "2.7"}};
    uexit_ymeqro("YMEQRO A B SRC 0", error, sizeof error);
    EXPECT_EQ(variables["SRC"], "");
    uexit_ymeqro("YMEQRO A B SRC", error, sizeof error);
    EXPECT_EQ(variables["SRC"], "(source not available)");
    EXPECT_EQ(run.last(), "KVX-2004: The source of program unit SRC could not be retrieved.");
}

}  // namespace

namespace {

// A library SRCLIB stored in the test database with one procedure P, written by the
// language environment as a developer's library save writes it.
class StoredSource : public ConvStore {
protected:
    run_variable_access access{get_variable, put_variable, nullptr};
    char error[256] = "";
    defhandle *module = nullptr;
    const std::string source = "PROCEDURE p IS\r\nBEGIN\n  NULL; -- crlf, then lf\r\nEND;\n";
    std::string modid, lfid;

    void SetUp() override
    {
        ConvStore::SetUp();
        if (HasFatalFailure())
            return;
        // The language environment's table of attached libraries, as an installation makes it.
        sql("create table DE_ATTACHED_LIBS (MODID integer, OWNER varchar(30), LIBNAME varchar(255), "
            "ITEMID integer, LOCATION varchar(30))");
        variables.clear();
        run.rc->variables = &access;
        run_set_current(run.rc);
        ASSERT_EQ(qroenv_init_runtime(run.rc), 0u) << testing::PrintToString(run.messages());
        ca_context *ca = run.rc->ca;
        dep_session *session = run.rc->bridge->session;
        ca->rem_context = ctx;
        std::string name = "SRCLIB";
        cael_attributes a{};
        a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH | CAEL_ATTR_VALUE;
        a.kind = CAELD_DATABASE;
        a.element_class = 1;
        a.text = name.data();
        a.length = uint32_t(name.size());
        a.value = reinterpret_cast<uintptr_t>(&connection.lda);
        ca_element *where = caelcreate(ca, &a);
        ASSERT_NE(where, nullptr);
        depli_request r{};
        r.mask = 0x1 | 0x4 | 0x20;
        r.access = DEPLI_CREATE;
        r.location = where;
        r.name = name.data();
        dep_library *library = depliopen(session, &r);
        ASSERT_NE(library, nullptr) << caxercode(ca);
        deppu_request u{};
        u.mask1 = 0x1;
        u.main_text = const_cast<char *>(source.c_str());
        u.main_length = uint32_t(source.size());
        dep_progunit *unit = deppucreate(ca, session, &u);
        ASSERT_NE(unit, nullptr);
        uint32_t size = 0;
        uint8_t *encoded = depepencode(ca, unit, nullptr, &size, 0, 0);
        ASSERT_NE(encoded, nullptr);
        EXPECT_EQ(depliinsert(ca, library, "P", DEP_KIND_PROCEDURE_BODY, encoded), 0u);
        depcxtfree(ca, 0, encoded);
        deppudestroy(ca, unit);
        EXPECT_EQ(deplifrc(ca, library), 0u);
        EXPECT_EQ(depliclose(ca, library, 1), 0u);
        caeldestroy(ca, where);
        ca->rem_context = nullptr;
        caxerclear(ca);
        const std::string ids = tool("select MODID || ' ' || QROLFID_EP from TOOL_QUARRO where NAME = 'P'");
        modid = ids.substr(0, ids.find(' '));
        lfid = ids.substr(ids.find(' ') + 1);
        ASSERT_FALSE(lfid.empty()) << ids;
        module = sample_report(run.rc, "DOCS");
        run_set_current_module_parts(run.rc, module);
    }
    void TearDown() override
    {
        run_set_current_module_parts(run.rc, nullptr);
        if (module)
            defmod_free(run.rc, module);
        qro_bridge_destroy(run.rc);
        ConvStore::TearDown();
    }
    // The stored long value of the unit as the database's own tool reads it, in hexadecimal.
    std::string stored_hex()
    {
        const std::string hex = GetParam() == Kind::sqlite ? "hex(data)" : "upper(encode(data, 'hex'))";
        return tool("select " + hex + " from TOOL_LRAW where ID = " + lfid + " order by LPAGEID");
    }
    static std::string hex_of(const std::string &bytes)
    {
        std::string out;
        char two[3];
        for (unsigned char c : bytes) {
            std::snprintf(two, sizeof two, "%02X", c);
            out += two;
        }
        return out;
    }
};

TEST_P(StoredSource, YmeqroWritesTheUnitsSourceByteForByte)
{
    variables = {{"A", modid}, {"B", lfid + ".9"}};
    EXPECT_EQ(uexit_ymeqro("YMEQRO A B SRC", error, sizeof error), 0);
    EXPECT_EQ(variables["SRC"], source);
    EXPECT_NE(stored_hex().find(hex_of(source)), std::string::npos) << "the source as the library table holds it";
    EXPECT_EQ(caxernerrors(run.rc->ca), 0);
    EXPECT_STREQ(error, "");

    // A maximum length cuts the text there and never past its end; 0 writes an empty text.
    const struct {
        const char *limit;
        std::string expected;
    } cuts[] = {{"16", source.substr(0, 16)}, {"9999", source}, {"0", ""}};
    for (const auto &c : cuts) {
        variables.erase("SRC");
        uexit_ymeqro((std::string("YMEQRO A B SRC ") + c.limit).c_str(), error, sizeof error);
        EXPECT_EQ(variables["SRC"], c.expected) << c.limit;
    }
}

// Without a connection, or with numbers that name no stored unit, the error stack is cleared
// and 2004 names the variable, which gets the text of message 13000.
TEST_P(StoredSource, YmeqroReportsASourceItCannotFetch)
{
    const std::string unavailable = msg_text(run.rc, 13000);
    struct Case {
        std::string module, lfid;
        bool connected;
    } cases[] = {{"999999", lfid, true}, {modid, "123456", true}, {modid, lfid, false}};
    for (const Case &c : cases) {
        variables = {{"A", c.module}, {"B", c.lfid}};
        run.rc->database = c.connected ? &connection.lda : nullptr;
        const size_t before = run.messages().size();
        uexit_ymeqro("YMEQRO A B SRC", error, sizeof error);
        EXPECT_EQ(variables["SRC"], unavailable) << c.module << " " << c.lfid;
        EXPECT_EQ(caxernerrors(run.rc->ca), 0);
        ASSERT_EQ(run.messages().size(), before + 1);
        EXPECT_EQ(run.last(), "KVX-2004: The source of program unit SRC could not be retrieved.");
    }
    run.rc->database = &connection.lda;
}

// One object of a definition file: the DEFINE ... END block of the object of that name.
std::string definition_block(const std::string &text, const std::string &name)
{
    const size_t named = text.find("   NAME             = <<\"" + name + "\">>");
    if (named == std::string::npos)
        return "";
    const size_t begin = text.rfind("DEFINE", named), end = text.find("END\n", named) + 4;
    return text.substr(begin, end - begin);
}

// The text with each setting's line "   SETTING = ..." given the new value.
std::string with_settings(std::string text, const std::vector<std::pair<std::string, std::string>> &settings)
{
    for (const auto &[setting, value] : settings) {
        const size_t at = text.find("\n   " + setting + " ");
        EXPECT_NE(at, std::string::npos) << setting;
        if (at == std::string::npos)
            continue;
        const size_t eq = text.find("= ", at), end = text.find('\n', at + 1);
        text.replace(eq + 2, end - eq - 2, value);
    }
    return text;
}

// The sample report with a formula of the report shown where its total was. The formula gives
// the placeholders A_MOD and A_LF the stored unit's numbers and calls the runner's exits:
// YMEQRO writes the unit's source into the placeholder SRC, YMECPF copies the report's total
// (the column CS_REPORT_PAY) into the placeholder TOTAL, YMECAT appends TOTAL to SRC and YMECTY
// writes the kind text of A_FLAGS and A_KIND into KIND; `extra` is one more statement before
// the formula returns them.
std::string documenting_report(const std::string &modid, const std::string &lfid, const std::string &extra)
{
    std::ifstream in(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex", std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    const std::string pay = definition_block(text, "CF_PAY"), unit = definition_block(text, "CF_PAYFORMULA");
    EXPECT_FALSE(pay.empty() || unit.empty());
    // Columns of the report itself, all character values: placeholders (source 4, with the
    // formula flag) and the formula (source 1).
    std::string columns;
    int id = 200;
    auto column = [&](const std::string &name, int source, int width) {
        columns += with_settings(pay, {{"ITEMID", std::to_string(id)}, {"NAME", "<<\"" + name + "\">>"},
                                       {"DISP_ORDER", std::to_string(id)}, {"GROUP_ID", "1"},
                                       {"SOURCE", std::to_string(source)}, {"DATA_TYPE", "0"},
                                       {"WIDTH", std::to_string(width)}, {"DEREF_ID", std::to_string(id - 180)}}) +
                   "\n";
        return id++;
    };
    for (const char *name : {"A_MOD", "A_LF", "A_FLAGS", "A_KIND", "TOTAL"})
        column(name, 4, 40);
    column("SRC", 4, 300);
    column("KIND", 4, 240);
    const int doc = column("CF_DOC", 1, 600);
    const std::string body =
        "function CF_DOCFormula return char is\nbegin\n"
        "  :a_mod := '" + modid + "';\n  :a_lf := '" + lfid + ".9';\n  :a_flags := '16';\n  :a_kind := '0';\n"
        "  guq.user_exit('YMEQRO A_MOD A_LF SRC');\n"
        "  if :cs_report_pay is not null then\n    guq.user_exit('YMECPF CS_REPORT_PAY TOTAL');\n  end if;\n"
        "  guq.user_exit('YMECAT TOTAL SRC');\n"
        "  guq.user_exit('YMECTY A_FLAGS A_KIND KIND');\n" + extra +
        "  return '[' || translate(:src, chr(10) || chr(13), ' ') || '] [' || :kind || ']';\nend;";
    std::string formula = with_settings(unit, {{"ITEMID", std::to_string(id)}, {"NAME", "<<\"CF_DOCFORMULA\">>"},
                                               {"OBJECT_ID", std::to_string(doc)}});
    formula.replace(formula.find("<<\"function"), formula.find("\">>\nEND") + 3 - formula.find("<<\"function"),
                    "<<\"" + body + "\">>");
    const std::string field = definition_block(text, "F_REPORT_PAY");
    text.replace(text.find(field), field.size(),
                 with_settings(field, {{"SOURCE_ID", std::to_string(doc)}, {"MASK", "NULLP"}, {"X", "2048"},
                                       {"WD", "59000"}}));
    const size_t label = text.find("<<\"report total\">>");
    EXPECT_NE(label, std::string::npos);
    text.replace(label, 18, "<<\"\">>");
    text = with_settings(text, {{"NEXT_ITEMID", std::to_string(id + 1)}});
    // The formula reads the report's total by its reference id.
    const std::string total = definition_block(text, "CS_REPORT_PAY");
    text.replace(text.find(total), total.size(), with_settings(total, {{"DEREF_ID", "15"}}));
    text.insert(text.find("DEFINE  GUQ2_COLUMN"), columns);
    text.insert(text.find("DEFINE  TOOL_QUARRO"), formula + "\n");
    return text;
}

// A run of the runner over the test database: the formula's exits read the report's
// parameters and write its placeholders, and what they wrote prints in the PDF; an exit the
// runner does not have fails the formula with 1415 naming it.
TEST_P(StoredSource, AReportsFormulaCallsTheRunnersExitsInARun)
{
    const std::string demo = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql";
    const std::string load = GetParam() == Kind::sqlite
                                 ? "sqlite3 -bail '" + database_.substr(7) + "' < '" + demo + "'"
                                 : "psql -X -q -v ON_ERROR_STOP=1 '" + base_ + " dbname=" + pgdb_ + "' -f '" + demo + "'";
    ASSERT_EQ(std::system((load + " >/dev/null").c_str()), 0);
    TemporaryFolder dir("exits-run");
    const std::string folder = dir.path().string();
    auto run_report = [&](const std::string &name, const std::string &extra) {
        std::ofstream(folder + "/" + name + ".rex") << documenting_report(modid, lfid, extra);
        int status = -1;
        const std::string said =
            run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=" + name + ".rex 'userid=" + logon +
                            "' destype=file desformat=PDF desname=" + name + ".pdf paramform=no batch=yes 2>&1",
                        &status);
        std::ifstream log(folder + "/tarvex.log");
        std::stringstream messages;
        messages << log.rdbuf();
        return std::make_pair(status, said + messages.str());
    };
    auto [status, said] = run_report("doc", "");
    ASSERT_EQ(status, 0) << said;
    // The field wraps its text at its width: blanks and line ends compare as one blank.
    auto squeezed = [](const std::string &text) {
        std::string out;
        for (char c : text)
            if (!std::isspace(static_cast<unsigned char>(c)))
                out += c;
            else if (!out.empty() && out.back() != ' ')
                out += ' ';
        return out;
    };
    const std::string pdf = squeezed(run_command("pdftotext '" + folder + "/doc.pdf' -"));
    std::string flat = source;
    flat.erase(std::remove(flat.begin(), flat.end(), '\r'), flat.end());
    // The total as the database sums it, in the plain digits a number reads as.
    const std::string total = tool("select sum(salary + coalesce(bonus, 0)) from emp");
    const std::string expected = squeezed("[" + flat + total + "] [" + msg_text(run.rc, 22026) + "]");
    EXPECT_NE(pdf.find(expected), std::string::npos) << expected << "\n" << pdf;

    std::tie(status, said) = run_report("unknown", "  guq.user_exit('YMEPLS A_MOD SRC');\n");
    EXPECT_NE(said.find("KVX-1415: User exit YMEPLS was not found."), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Databases, StoredSource, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
