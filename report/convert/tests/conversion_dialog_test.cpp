// The interactive converter: without BATCH=YES the service entry owns the toolkit and runs the
// conversion dialog, filled from the command line. Headless, the toolkit's scripted dialog
// answers press the dialog's items (100 OK, 102 Cancel); with none the dialog is answered as
// a person at the keyboard pressing Return would. What the dialog writes is compared with what
// the batch road writes for the same command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dunmarr_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "test_paths.h"
#include "win.h"

namespace {

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// diff's answer on two definition text files apart from the modification date each conversion
// stamps: empty when they are the same.
std::string differences(const std::string &a, const std::string &b)
{
    int status = -1;
    const std::string said = run_command("diff -I MOD_DATE '" + a + "' '" + b + "' 2>&1", &status);
    return status == 0 ? "" : said.empty() ? "differ" : said;
}

// The service entry as the program calls it, with the interactive road of the program.
int32_t convert(std::vector<std::string> words)
{
    words.insert(words.begin(), "dunmarr");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    return conv_service_entry(nullptr, nullptr, 1, int32_t(argv.size()), argv.data(), conv_ui_startup);
}

class ConversionDialog : public ::testing::Test {
protected:
    TemporaryFolder folder{"dunmarr-dialog"};
    std::string dir = folder.str();
    std::string file(const std::string &name) const { return dir + "/" + name; }

    void SetUp() override
    {
        ConverterRun run;
        ASSERT_TRUE(write_small_report(run, file("a.rex"), "A")) << run.all();
    }
    void TearDown() override
    {
        int32_t left = 0;
        EXPECT_EQ(win_take_dialog_answer(&left), 0) << "every scripted answer was taken";
        while (win_take_dialog_answer(&left)) {
        }
    }
    // The command line of one conversion of the inch report onto an A4 page in centimetres,
    // into a text file that diff can compare.
    std::vector<std::string> request(const std::string &source, const std::string &destination,
                                     std::vector<std::string> more = {})
    {
        std::vector<std::string> words{"STYPE=ReportFile", "SOURCE=" + file(source), "DTYPE=ReportFile",
                                       "DEST=" + file(destination), "DUNIT=centimeter", "PAGESIZE=21x29.7",
                                       "LOGFILE=" + file("conv.log")};
        words.insert(words.end(), more.begin(), more.end());
        return words;
    }
};

// OK converts what the command line asked for, as the batch road converts it; Cancel and a
// dialog nobody answers past Cancel convert nothing and answer a failure.
TEST_F(ConversionDialog, OkConvertsTheCommandLinesRequestAsTheBatchRoadDoes)
{
    // A text file names its module after the file, so each road writes a.rex in a folder of
    // its own.
    ASSERT_EQ(mkdir(file("batch").c_str(), 0700), 0);
    ASSERT_EQ(convert(request("a.rex", "batch/a.rex", {"BATCH=YES"})), 0);
    const std::string batch = file("batch/a.rex");
    ASSERT_GT(read_all(batch).size(), 100u);
    // The unit and page size of the command line are part of what is written.
    ASSERT_EQ(mkdir(file("plain").c_str(), 0700), 0);
    ASSERT_EQ(convert({"STYPE=ReportFile", "SOURCE=" + file("a.rex"), "DTYPE=ReportFile",
                       "DEST=" + file("plain/a.rex"), "BATCH=YES"}), 0);
    EXPECT_NE(differences(file("plain/a.rex"), batch), "");

    const struct {
        const char *name;
        std::vector<int32_t> answers;
        int32_t result;
        bool converted;
    } cases[] = {
        {"ok-then-cancel", {100, 1, 102}, 0, true},
        {"ok-then-nobody", {100}, 0, true},
        {"nobody-at-all", {}, 0, true},
        {"cancel", {102}, 1, false},
        {"no-such-item", {999}, 1, false},
        // Connect opens the logon dialog, which nobody answers here either.
        {"connect-then-nobody", {101}, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string destination = std::string(c.name) + "/a.rex";
        ASSERT_EQ(mkdir(file(c.name).c_str(), 0700), 0);
        for (int32_t a : c.answers)
            win_script_dialog_answer(a);
        EXPECT_EQ(convert(request("a.rex", destination)), c.result);
        EXPECT_EQ(exists(file(destination)), c.converted);
        if (c.converted) {
            EXPECT_EQ(differences(file(destination), batch), "") << "the batch road's file, but for its date";
        }
    }
    const std::string log = read_all(file("conv.log"));
    EXPECT_NE(log.find("Converting " + file("a.rex") + " to " + file("ok-then-cancel/a.rex")), std::string::npos)
        << "the dialog logs to the command line's log file: " << log;
}

// A conversion that fails behind the dialog is the run's failure, whatever closes the dialog.
TEST_F(ConversionDialog, AFailedConversionIsNotASuccess)
{
    std::ofstream(file("kept.rex")) << "old";
    const struct {
        const char *name;
        std::vector<std::string> words;
    } cases[] = {
        {"missing source", request("missing.rex", "copy.rex")},
        {"destination kept (OVERWRITE=No)", request("a.rex", "kept.rex", {"OVERWRITE=No"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::vector<int32_t> &answers : {std::vector<int32_t>{100, 102}, std::vector<int32_t>{}}) {
            for (int32_t a : answers)
                win_script_dialog_answer(a);
            EXPECT_EQ(convert(c.words), 1);
        }
    }
    EXPECT_FALSE(exists(file("copy.rex")));
    EXPECT_EQ(read_all(file("kept.rex")), "old");
}

// OVERWRITE=Prompt over an existing destination asks in the toolkit's alert (scripted 1 Yes,
// 2 No, 4 Cancel): only Yes writes, and the run answers for the other two as failures.
TEST_F(ConversionDialog, TheOverwriteQuestionDecidesAndItsAnswerIsTheRuns)
{
    ASSERT_EQ(mkdir(file("batch").c_str(), 0700), 0);
    ASSERT_EQ(convert(request("a.rex", "batch/a.rex", {"BATCH=YES"})), 0);
    const struct {
        const char *name;
        int32_t answer, result;
        bool written;
    } cases[] = {{"yes", 1, 0, true}, {"no", 2, 1, false}, {"cancel", 4, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mkdir(file(c.name).c_str(), 0700), 0);
        const std::string destination = std::string(c.name) + "/a.rex";
        std::ofstream(file(destination)) << "old";
        win_script_dialog_answer(100);
        win_script_dialog_answer(c.answer);
        EXPECT_EQ(convert(request("a.rex", destination, {"OVERWRITE=Prompt"})), c.result);
        if (c.written)
            EXPECT_EQ(differences(file(destination), file("batch/a.rex")), "");
        else
            EXPECT_EQ(read_all(file(destination)), "old");
    }
}

// The dialog logs on with the command line's USERID: the report goes into the SQLite file's
// definition tables, which sqlite3 counts.
TEST_F(ConversionDialog, OkLogsOnWithTheCommandLinesUserid)
{
    const std::string db = file("defs.db");
    int status = -1;
    const std::string made =
        run_command("'" + std::string(DEFINITION_TABLES) + "' 'USERID=scott/tiger@" + db + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << made;
    EXPECT_EQ(convert({"USERID=scott/tiger@" + db, "STYPE=ReportFile", "SOURCE=" + file("a.rex"), "DTYPE=Database",
                       "DEST=A", "LOGFILE=" + file("conv.log")}),
              0);
    EXPECT_EQ(run_command("sqlite3 '" + db + "' \"select count(*) from GUQ2_FIELD\" 2>&1"), "2\n");
    EXPECT_EQ(run_command("sqlite3 '" + db + "' \"select count(*) from TOOL_MODULE where MODNAME = 'A'\" 2>&1"), "1\n");
}

// The program itself, headless and without BATCH=YES: the dialog converts the request and the
// exit status tells a failure apart.
TEST_F(ConversionDialog, TheProgramConvertsThroughTheDialogAndFailsOnAFailedConversion)
{
    int status = -1;
    std::string said = run_command("cd '" + dir + "' && '" + std::string(DUNMARR) +
                                       "' STYPE=ReportFile SOURCE=a.rex DTYPE=ReportBinary DEST=a.rdf LOGFILE=conv.log "
                                       "</dev/null 2>&1",
                                   &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(exists(file("a.rdf"))) << said;
    said = run_command("cd '" + dir + "' && '" + std::string(DUNMARR) +
                           "' STYPE=ReportFile SOURCE=none.rex DTYPE=ReportBinary DEST=none.rdf LOGFILE=conv.log "
                           "</dev/null 2>&1",
                       &status);
    EXPECT_EQ(status, 3) << said;
    EXPECT_FALSE(exists(file("none.rdf")));
    // Told nothing, the program finds the dialog in its own home; pointed elsewhere it says,
    // off a display, why nothing was converted.
    said = run_command("cd '" + dir + "' && env -u QUENDAL_YMB_RESOURCES -u YM25 -u DISPLAY '" + std::string(DUNMARR) +
                           "' STYPE=ReportFile SOURCE=a.rex DTYPE=ReportBinary DEST=b.rdf </dev/null 2>&1",
                       &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(exists(file("b.rdf"))) << said;
    said = run_command("cd '" + dir + "' && env -u QUENDAL_YMB_RESOURCES -u DISPLAY YM25=/nonexistent '" +
                           std::string(DUNMARR) + "' STYPE=ReportFile SOURCE=a.rex DTYPE=ReportBinary DEST=c.rdf "
                           "</dev/null 2>&1",
                       &status);
    EXPECT_EQ(status, 3) << said;
    EXPECT_NE(said.find("KVX-3023"), std::string::npos) << said;
    EXPECT_FALSE(exists(file("c.rdf")));
}

}  // namespace
