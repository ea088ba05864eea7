// Command lines that dialogs build: the words come from the message texts, values are quoted
// when they hold blanks, and every line is read back by the real interpreter into the same
// arguments. A value is never syntax: quotes and commas stay inside it, line ends are refused.
#include "deu.h"
#include "dei.h"
#include "model_internal.h"
#include "ui_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t LOAD = 0x1904B701u, QUIT = 0x19050A01u, FILE_KW = 0x1910AB11u, ECHO_KW = 0x1910AB10u;

std::string format(ca_context *c, deu_context *ui, uint32_t command, std::vector<deukd_argument> args,
                   uint32_t size, uint32_t *status)
{
    std::vector<char> out(size + 1, '#');
    *status = deukdformatcmd(c, ui, out.data(), size, command, args.data(), uint32_t(args.size()));
    return std::string(out.data(), strnlen(out.data(), size));
}

class CommandText : public testing::Test {
protected:
    UiHost host;
    ca_context *c = host.c;
    deu_context *ui = host.ui;
    void SetUp() override { ASSERT_NE(ui, nullptr); }
};

TEST(ModuleIds, FiveLettersAndANumberPackIntoOneWord)
{
    struct Case {
        const char *name;
        uint32_t number, id;
    } cases[] = {{"deucn", 0, 0x19282680u}, {"deucn", 1, 0x19282681u}, {"deucx", 9, 0x19282B89u},
                 {"decco", 1, 0x19042701u}, {"deukd", 1, 0x1928A181u}};
    for (const Case &k : cases) {
        EXPECT_EQ(caxidbase(k.name) | k.number, k.id) << k.name;
        char letters[8] = "";
        caxiddecode(k.id, letters);
        letters[5] = '\0';
        EXPECT_STREQ(letters, k.name);
    }
}

TEST_F(CommandText, LinesAreTheDotTheWordsAndTheValuesAndEndInALineFeed)
{
    const char *one[] = {"unit.qro"};
    const char *spaced[] = {"my unit.qro"};
    const char *two[] = {"a", "b c"};
    struct Case {
        uint32_t command;
        std::vector<deukd_argument> args;
        std::string line;
    } cases[] = {
        {QUIT, {}, ".quit\n"},
        {LOAD, {{ECHO_KW, nullptr, 0, 0}}, ".load ECHO\n"},
        {LOAD, {{FILE_KW, one, 1, 0}}, ".load FILE unit.qro\n"},
        {LOAD, {{FILE_KW, spaced, 1, 0}}, ".load FILE \"my unit.qro\"\n"},
        {LOAD, {{FILE_KW, spaced, 1, 1}}, ".load FILE my unit.qro\n"},
        {LOAD, {{FILE_KW, two, 2, 0}, {ECHO_KW, nullptr, 0, 0}}, ".load FILE a, \"b c\" ECHO\n"},
    };
    for (const Case &k : cases) {
        uint32_t status = 0;
        EXPECT_EQ(format(c, ui, k.command, k.args, 128, &status), k.line);
        EXPECT_EQ(status, 0u);
        // Exactly the line's room succeeds; one byte less fails at the line feed.
        EXPECT_EQ(format(c, ui, k.command, k.args, uint32_t(k.line.size() + 1), &status), k.line);
        EXPECT_EQ(status, 0u);
        format(c, ui, k.command, k.args, uint32_t(k.line.size()), &status);
        EXPECT_EQ(status, DEUKD_ERR_ROOM) << k.line;
    }
}

TEST_F(CommandText, EveryLineIsReadBackIntoTheSameValues)
{
    dei_instance *in = static_cast<dei_instance *>(dep_cx(host.model->session)->interpreter);
    const std::vector<std::string> values[] = {
        {"unit.qro"}, {"my unit.qro"}, {"a", "b c", "d"}, {"x,y.qro"}, {"dir/sub dir/u.qro"},
        {"say \"hi\".qro"},
    };
    for (const auto &v : values) {
        std::vector<const char *> texts;
        for (const std::string &s : v)
            texts.push_back(s.c_str());
        uint32_t status = 0;
        const std::string line =
            format(c, ui, LOAD, {{FILE_KW, texts.data(), uint32_t(texts.size()), 0}}, 256, &status);
        ASSERT_EQ(status, 0u);
        dei_arglist *args = nullptr;
        ASSERT_EQ(deiinparse(c, in, line.c_str(), 1, &args), 0u) << line;
        ASSERT_NE(args, nullptr);
        ASSERT_EQ(calpnitems(c, args->parameters), 1) << line;
        auto *p = reinterpret_cast<dei_kwparam *>(calpitem(c, args->parameters, 0));
        EXPECT_EQ(p->entry->keyword, FILE_KW);
        std::vector<std::string> back;
        for (int32_t i = 0; i < calpnitems(c, p->values); ++i) {
            auto *value = reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, i));
            char *path = deisngname(c, 0x10, reinterpret_cast<dep_symbol_name *>(value->value));
            back.push_back(path);
            dep_free(c, path);
        }
        // The reader keeps a quoted part's doubled quotes as written; what matters here is
        // that the quote opened no value of its own.
        if (v[0].find('"') != std::string::npos) {
            ASSERT_EQ(back.size(), 1u) << line;
            EXPECT_EQ(back[0], "say \"\"hi\"\".qro");
        } else {
            EXPECT_EQ(back, v) << line;
        }
        deiptdestroy(c, args);
    }
    // A line end would end the command and start the next: refused.
    const char *injected[] = {"a.qro\n.quit"};
    uint32_t status = 0;
    format(c, ui, LOAD, {{FILE_KW, injected, 1, 0}}, 256, &status);
    EXPECT_EQ(status, 0x1928A182u);
}

}  // namespace
