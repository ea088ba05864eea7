// Event files and the state log at the statement level: words that need quotes and escapes
// round-trip, long statements continue after " \", a statement keeps at most 16 words, the
// record file starts with its two header lines, and SECURE items' values never reach a file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ifkzqn.h"
#include "ifzmac.h"
#include "iq.h"
#include "forms/test_host.h"
#include "forms/text_item_type.h"

namespace {

// A file that cannot be opened reads as an empty string, with no failure of its own. A check that
// some text is absent would then pass, so it needs a check beside it that other text is present.
std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One statement file object serves both directions: write() opens it with 1, fills it and closes
// it, and read_words() opens it with 0. It is made from f.common, so TearDown destroys it while f
// still stands.
struct EventFile : ::testing::Test {
    forms_contexts f;
    forms_scratch scratch;
    iq_statement_file *file = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        file = iq_stmt_create(f.common, iq_event_keywords, 13);
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override { iq_stmt_destroy(file); }
    std::string write(const std::vector<std::pair<std::string, std::vector<std::string>>> &statements)
    {
        const std::string path = scratch.path("out.play");
        EXPECT_EQ(iq_stmt_open(file, path.c_str(), 1), IQ_OK);
        for (const auto &[keyword, words] : statements) {
            // These pointers reach into the caller's strings, so the loop below must bind each
            // word by reference; a copy would be gone before the write.
            std::vector<const char *> w;
            for (const std::string &s : words) w.push_back(s.c_str());
            EXPECT_EQ(iq_stmt_write(file, 0, 0, keyword.c_str(), int32_t(w.size()), w.data()), IQ_OK);
        }
        iq_stmt_close(file);
        return path;
    }
    std::vector<std::string> read_words(const std::string &path, int32_t *status)
    {
        // The path counts only when no file is open. Later calls read the next statement of the
        // same file, which is why they can pass an empty path. The keyword comes back as word 0.
        if (!file->file) iq_stmt_open(file, path.c_str(), 0);
        iq_event e;
        *status = iq_stmt_read(file, &e);
        return std::vector<std::string>(file->words, file->words + file->count);
    }
};

TEST_F(EventFile, WordsWithBlanksQuotesAndEscapesRoundTrip)
{
    const std::vector<std::string> words = {"ORDERS", "CUST", "NAME", "1", "", "two words", "a\"quote",
                                            "back\\slash", "tab\there", "new\nline"};
    const std::string path = write({{"LOV", words}});
    // A blank, a tab, a newline or an empty word brings quotes around it, while a quote or a
    // backslash alone is only escaped. The first line is 70 characters before its " \"; the last
    // word, 11 characters as written, would have taken it to 82.
    EXPECT_EQ(read_file(path),
              "LOV ORDERS CUST NAME 1 \"\" \"two words\" a\\\"quote back\\\\slash \"tab\\there\" \\\n\"new\\nline\"\n");
    int32_t status = 0;
    const std::vector<std::string> back = read_words(path, &status);
    EXPECT_EQ(status, IQ_OK);
    // Eleven words come back: the keyword and the ten written.
    ASSERT_EQ(back.size(), words.size() + 1);
    EXPECT_EQ(std::vector<std::string>(back.begin() + 1, back.end()), words);
}

TEST_F(EventFile, AWordThatWouldReadAsACommentIsQuoted)
{
    const std::string path = write({{"VALUE", {"F", "B", "I", "1", "#5"}}});
    EXPECT_EQ(read_file(path), "VALUE F B I 1 \"#5\"\n");
    int32_t status = 0;
    const std::vector<std::string> back = read_words(path, &status);
    EXPECT_EQ(status, IQ_OK);
    EXPECT_EQ(back.back(), "#5");
}

TEST_F(EventFile, LongStatementsContinueAndAtMostSixteenWordsAreKept)
{
    // The keyword and the first word take 44 characters and the second would make 85, so it moves
    // to a continuation line, where "c" still fits.
    const std::string path = write({{"LOV", {std::string(40, 'a'), std::string(40, 'b'), "c"}}});
    EXPECT_EQ(read_file(path), "LOV " + std::string(40, 'a') + " \\\n" + std::string(40, 'b') + " c\n");
    std::ofstream(scratch.path("many.play")) << "# a comment line\n   \n"
                                                "LOV 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18   # the rest\n"
                                                "KEY Exit # after a statement\n";
    int32_t status = 0;
    std::vector<std::string> words = read_words(scratch.path("many.play"), &status);
    EXPECT_EQ(status, IQ_OK);
    // The keyword counts among the 16, so the last word kept is "15"; 16, 17 and 18 are dropped
    // and the status stays IQ_OK.
    ASSERT_EQ(words.size(), 16u);
    EXPECT_EQ(words[15], "15");
    words = read_words("", &status);
    EXPECT_EQ(status, IQ_OK);
    EXPECT_EQ(words, (std::vector<std::string>{"KEY", "Exit"}));
    EXPECT_EQ(file->line, 4u);
    read_words("", &status);
    EXPECT_EQ(status, IQ_EOF);
}

TEST_F(EventFile, StatementsAreCheckedByTheirKeyword)
{
    struct row {
        std::string line;
        int32_t status, kind;
    } rows[] = {
        {"PRESS Exit", IQ_UNKNOWN, 0},
        {"key Exit", IQ_OK, IQ_KEY},
        {"KEY", IQ_SYNTAX, 0},
        {"VALUE F B I 1 v", IQ_OK, IQ_VALUE},
        {"VALUE F B I 1 v AUTO-SKIP", IQ_OK, IQ_VALUE},
        {"VALUE F B I 1 v SKIP", IQ_SYNTAX, 0},
        {"VALUE F B I one v", IQ_SYNTAX, 0},
        {"WINDOW F W RESIZE 10 20", IQ_OK, IQ_WINDOW},
        {"WINDOW F W RESIZE 10", IQ_SYNTAX, 0},
        {"WINDOW F W SHRINK", IQ_SYNTAX, 0},
        {"TIMER F T", IQ_OK, IQ_TIMER},
        {"BREAKPOINT", IQ_BREAKPOINT, 0},
        {"NOOP", IQ_OK, IQ_NOOP},
    };
    for (const row &r : rows) {
        std::ofstream(scratch.path("one.play")) << r.line << "\n";
        iq_stmt_open(file, scratch.path("one.play").c_str(), 0);
        iq_event e;
        EXPECT_EQ(iq_stmt_read(file, &e), r.status) << r.line;
        // The kind is compared only for accepted statements; the 0 in the other rows is a filler.
        if (r.status == IQ_OK) {
            EXPECT_EQ(e.kind, r.kind) << r.line;
        }
    }
}

// A form with a SECURE item: its value is typed, recorded and logged.
struct Secure : ::testing::Test {
    forms_contexts f;
    forms_scratch scratch;
    forms_text_item_type *type = nullptr;
    // The items form a chain through their third member: the block starts at user, which leads to
    // password.
    iffi_item password{"PASSWORD", 0, nullptr};
    iffi_item user{"USERNAME", 0, &password};
    ifbk block{"LOGIN", 0, 0x100, &user, nullptr};
    iffm form{};
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        // The blocks form a ring, so a single block is its own next.
        block.next = &block;
        form.blocks = &block;
        form.name = "LOGIN";
        f.run.form = &form;
        f.run.block = &block;
        // The cursor stands in PASSWORD throughout, which gives the "LOGIN:LOGIN.PASSWORD" comment
        // expected before the first key.
        f.run.item = &password;
        f.engine->ifgc_cfm = &form;
        type = new forms_text_item_type(f.engine);
        // Only this name is listed, so USERNAME must still appear in clear.
        type->secure.push_back("PASSWORD");
    }
    void TearDown() override
    {
        // Runs also when an ASSERT has left the test early, so that no recorder is open when the
        // item type is deleted.
        iq_close_recorder(f.engine);
        delete type;
    }
};

TEST_F(Secure, SecureValuesAreMaskedInTheEventFileAndTheStateLog)
{
    pifgc c = f.engine;
    const std::string record = scratch.path("rec.play"), log = scratch.path("state.log");
    ASSERT_EQ(iq_open_recorder(c, record.c_str(), nullptr, log.c_str()), IQ_OK);
    EXPECT_EQ(c->ifgc_flg & (IFGC_RECORDING | IFGC_STATE_LOG), uint32_t(IFGC_RECORDING | IFGC_STATE_LOG));
    ifbk_runtime runtime;
    ifrc_record row{};
    row.values.resize(2);
    row.values[0] = {"scott", true};
    row.values[1] = {"tiger77", true};
    // Pairs the item with values[1], the password's text in the row.
    password.iffi_fdn = 1;
    runtime.records = {&row};
    runtime.current = &row;
    block.runtime = &runtime;
    // Each value is posted before the key that follows it, and the event file must show them in
    // that order.
    iq_post_item_event(c, &form, &block, &user, 1, "scott");
    ifkint_record_key(c, "Next_item");
    iq_post_item_event(c, &form, &block, &password, 1, "tiger77");
    ifkint_record_key(c, "Exit");
    iq_close_recorder(c);
    // The runtime and its row are locals of this test while the block belongs to the fixture, so
    // the pointer is cleared before they go.
    block.runtime = nullptr;
    const std::string events = read_file(record), states = read_file(log);
    EXPECT_EQ(events.rfind("# Merrow 4.5 Event File\n# Created: ", 0), 0u) << events;
    EXPECT_NE(events.find("VALUE LOGIN LOGIN USERNAME 1 scott\n\n# 1 - LOGIN:LOGIN.PASSWORD\nKEY Next_item\n"),
              std::string::npos)
        << events;
    // Eight asterisks stand for the seven characters of "tiger77": the mask does not give away the
    // length.
    EXPECT_NE(events.find("VALUE LOGIN LOGIN PASSWORD 1 ********\n"), std::string::npos) << events;
    EXPECT_NE(states.find("    FIELD PASSWORD\n      VALUE      ********\n"), std::string::npos) << states;
    EXPECT_EQ(events.find("tiger77"), std::string::npos);
    EXPECT_EQ(states.find("tiger77"), std::string::npos);
    EXPECT_NE(states.find("      VALUE      scott\n"), std::string::npos) << states;
}

}  // namespace

namespace {

TEST_F(EventFile, QuestionsDuringPlayAreAnsweredByAlertStatements)
{
    pifgc c = f.engine;
    std::ofstream(scratch.path("answers.play")) << "ALERT No\nALERT Yes\nALERT Maybe\n";
    ASSERT_EQ(iq_open_recorder(c, nullptr, scratch.path("answers.play").c_str(), nullptr), IQ_OK);
    // Each question uses up one ALERT statement, in file order. "No" gives 0 here although the
    // default is 1, so the answer can only have come from the file.
    EXPECT_EQ(ifz_ask(c, "Save the changes?", 1), 0);
    EXPECT_EQ(ifz_ask_keep_waiting(c, 2), 1);
    // A label that names no button is no answer: the question takes its default.
    EXPECT_EQ(ifz_ask(c, "Save the changes?", 1), 1);
    iq_close_recorder(c);
}

}  // namespace
