// The sample report's text definition run by brisolt as its user runs it, with its formula's
// unit as it stands and broken in two ways: the clean unit gives the page, and a unit that
// does not compile (a name it never declares, NULL given to a record) stops the run with the
// runner's message and no output file. The runner compiles the unit over a STANDARD it takes
// from its build rather than analysing it, so these show that the compile still refuses what
// it refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "run_command.h"
#include "temporary_folder.h"

namespace {

std::string text_of(const std::string &path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TextUnits, AUnitThatDoesNotCompileStopsTheRunWithTheRunnersMessage)
{
    TemporaryFolder dir("brisolt-text-units");
    int status = -1;
    const std::string made = run_command("cd " + dir.str() + " && sqlite3 demo.db < " + QUENDAL_SOURCE_DIR +
                                             "/samples/demo.sql 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << made;
    const std::string sample = text_of(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const std::string body = "begin\n  return :salary + nvl(:bonus, 0);";
    const size_t at = sample.find(body);
    ASSERT_NE(at, std::string::npos);
    const struct {
        const char *name;
        const char *body;
        bool runs;
    } cases[] = {
        {"as it stands", "begin\n  return :salary + nvl(:bonus, 0);", true},
        {"an undeclared name", "begin\n  return :salary + nvl(:bonus, 0) + undeclared_name;", false},
        {"NULL given to a record",
         "  type pair is record (a number);\n  r pair;\nbegin\n  r := null;\n  return :salary + nvl(:bonus, 0);",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = sample;
        text.replace(at, body.size(), c.body);
        std::ofstream(dir.file("unit.rex")) << text;
        std::filesystem::remove(dir.file("out.pdf"));
        const std::string said =
            run_command("cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) +
                            " report=unit.rex userid=scott/tiger@demo.db destype=file desname=out.pdf"
                            " desformat=PDF paramform=no batch=yes 2>&1",
                        &status);
        EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
        if (c.runs) {
            EXPECT_EQ(status, 0) << said;
            const std::string page = run_command("pdftotext -layout " + dir.file("out.pdf") + " - 2>&1", &status);
            EXPECT_EQ(status, 0) << page;
            EXPECT_NE(page.find("ACCOUNTING"), std::string::npos) << page;
        } else {
            EXPECT_NE(status, 0) << said;
            EXPECT_EQ(said, "KVX-0733: The program unit is not compiled.\n");
            EXPECT_FALSE(std::filesystem::exists(dir.file("out.pdf")));
        }
    }
}

}  // namespace
