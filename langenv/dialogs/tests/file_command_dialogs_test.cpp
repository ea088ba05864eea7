// The include, load and log dialogs: the command line of each with its options in the order
// of the boxes, a name with a blank in double quotes, every open starting empty, and the
// commands' effects on a real session (units made from the included and loaded files, a log
// file written and appended to); a load whose unit does not compile is reported.
#include "dialog_host.h"
#include "dialogs_internal.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

class FileCommandDialogs : public DialogHost, public testing::Test {
protected:
    TemporaryFolder folder{"deuin"};

    static void write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
    static std::string read(const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string line_of(ui_window *w)
    {
        std::string line;
        EXPECT_EQ(deud::file_command_line(t, w, &line), 0u) << std::hex << caxercode(c);
        return line;
    }
    bool has_procedure(const char *name) { return deppufind(session, name, DEP_KIND_PROCEDURE_BODY) != nullptr; }
};

TEST_F(FileCommandDialogs, OptionsFollowTheFileInTheOrderOfTheBoxes)
{
    ui_window *in = deuinopen(ui, nullptr);
    ui_window *ld = deuldopen(ui, nullptr);
    ui_window *lg = deulgopen(ui, nullptr);
    ASSERT_TRUE(in && ld && lg) << std::hex << caxercode(c);
    struct {
        ui_window *w;
        const char *name;
        std::vector<uint32_t> boxes;
        const char *line;
    } cases[] = {
        {in, "cmds", {}, ".include FILE cmds\n"},
        {in, "cmds", {4, 5}, ".include FILE cmds QUIET NOCONFIRM\n"},
        {in, "cmds", {3, 4, 5}, ".include FILE cmds ECHO QUIET NOCONFIRM\n"},
        {in, "my cmds", {3}, ".include FILE \"my cmds\" ECHO\n"},
        {ld, "units", {3}, ".load FILE units NOCONFIRM\n"},
        {lg, "out", {3, 4}, ".log FILE out APPEND OFF\n"},
        {lg, "out", {5}, ".log FILE out\n"},
    };
    for (const auto &k : cases) {
        for (uint32_t b = 3; b <= 5; ++b)
            if (deuwngview(t, k.w, b) && uivwgc(t, deuwngview(t, k.w, b)) == uicbvc(t))
                check(k.w, b, false);
        put(k.w, 1, k.name);
        for (uint32_t b : k.boxes)
            check(k.w, b, true);
        EXPECT_EQ(line_of(k.w), k.line);
    }
}

TEST_F(FileCommandDialogs, EveryOpenStartsEmptyAndAnEmptyNameRunsNothing)
{
    ui_window *w = deuinopen(ui, nullptr);
    ASSERT_NE(w, nullptr);
    press(w, 6);
    EXPECT_TRUE(reported_code(DEUIN_ERR_NO_NAME));
    EXPECT_TRUE(shown(w));
    put(w, 1, "something");
    check(w, 4, true);
    press(w, 7);
    EXPECT_FALSE(shown(w));
    EXPECT_EQ(deuinopen(ui, nullptr), w);
    EXPECT_EQ(text(w, 1), "");
    EXPECT_FALSE(checked(w, 4));
}

TEST_F(FileCommandDialogs, IncludeAndLoadMakeTheFilesUnits)
{
    write(folder.file("make.qrd"), "PROCEDURE made_by_include IS\nBEGIN\n  NULL;\nEND;\n");
    write(folder.file("unit.qro"), "PROCEDURE made_by_load IS\nBEGIN\n  NULL;\nEND;\n");
    ui_window *in = deuinopen(ui, nullptr);
    put(in, 1, folder.file("make.qrd"));
    press(in, 6);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_FALSE(shown(in));
    EXPECT_TRUE(has_procedure("MADE_BY_INCLUDE"));
    ui_window *ld = deuldopen(ui, nullptr);
    put(ld, 1, folder.file("unit.qro"));
    press(ld, 4);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_FALSE(shown(ld));
    EXPECT_TRUE(has_procedure("MADE_BY_LOAD"));
}

// The load compiles the file's unit and, as it does not compile, lets it go again: the watch
// saw the unit's messages and its end, so the report names the file.
TEST_F(FileCommandDialogs, ALoadWhoseUnitDoesNotCompileIsReported)
{
    write(folder.file("bad.qro"), "PROCEDURE broken_unit IS\nBEGIN\n  no_such_thing;\nEND;\n");
    ui_window *ld = deuldopen(ui, nullptr);
    put(ld, 1, folder.file("bad.qro"));
    press(ld, 4);
    EXPECT_FALSE(has_procedure("BROKEN_UNIT"));
    EXPECT_TRUE(reported_code(DEULD_ERR_FILE)) << error_texts;
    EXPECT_NE(error_texts.find("bad.qro"), std::string::npos) << error_texts;
    EXPECT_FALSE(shown(ld));
}

TEST_F(FileCommandDialogs, LogWritesAndAppendsAndAFailedLogKeepsTheDialog)
{
    const std::string base = folder.file("session");
    ui_window *lg = deulgopen(ui, nullptr);
    put(lg, 1, base);
    press(lg, 6);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_FALSE(shown(lg));
    ASSERT_EQ(deiininterpret(c, interpreter(), ".show libraries\n", 1), 0u);
    ASSERT_EQ(deiininterpret(c, interpreter(), ".log close\n", 1), 0u);
    const std::string first = read(base + ".log");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(deulgopen(ui, nullptr), lg);
    put(lg, 1, base);
    check(lg, 3, true);
    press(lg, 6);
    ASSERT_EQ(deiininterpret(c, interpreter(), ".show libraries\n", 1), 0u);
    ASSERT_EQ(deiininterpret(c, interpreter(), ".log close\n", 1), 0u);
    const std::string both = read(base + ".log");
    EXPECT_EQ(both.compare(0, first.size(), first), 0) << "appended to";
    EXPECT_GT(both.size(), first.size());
    EXPECT_EQ(deulgopen(ui, nullptr), lg);
    put(lg, 1, folder.file("no/such/dir/log"));
    press(lg, 6);
    EXPECT_FALSE(reported.empty());
    EXPECT_TRUE(shown(lg));
}

}  // namespace
