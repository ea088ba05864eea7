// The built-in user exits over report variables held by the test.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "conv_fixture.h"
#include "runctl.h"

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
    EXPECT_EQ(uexit_attribute_text_codes(29, 0xC), std::vector<int32_t>{22104});
    EXPECT_EQ(uexit_attribute_text_codes(38, 0x80 | 0x40), std::vector<int32_t>{22123});
    EXPECT_EQ(uexit_attribute_text_codes(53, 0x81), (std::vector<int32_t>{10701, 10708}));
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
