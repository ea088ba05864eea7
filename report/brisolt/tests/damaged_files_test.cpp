// Damaged definition files given to brisolt as its user gives them: each is refused with a
// message naming the file and what in it could not be read, the run fails, and no output file
// is made. The files are inputs that once made the runner read past its memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_command.h"
#include "temporary_folder.h"

namespace {

const std::string kDamaged = std::string(QUENDAL_SOURCE_DIR) + "/report/brisolt/tests/damaged/";

TEST(DamagedFiles, ADefinitionThatCannotBeReadIsRefusedNamingTheFile)
{
    TemporaryFolder dir("brisolt-damaged");
    int status = -1;
    const std::string made = run_command("cd " + dir.str() + " && sqlite3 demo.db < " + QUENDAL_SOURCE_DIR +
                                             "/samples/demo.sql 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << made;
    const struct {
        const char *file;
        const char *place;
    } cases[] = {
        // A text of the string table whose length names more bytes than its row holds.
        {"string_count_past_its_bytes.rdf", "table ROSSTRINGS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::copy_file(kDamaged + c.file, dir.file("damaged.rdf"),
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string said =
            run_command("cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) +
                            " report=damaged.rdf userid=scott/tiger@demo.db destype=file desname=out.pdf"
                            " desformat=PDF paramform=no batch=yes 2>&1",
                        &status);
        EXPECT_NE(status, 0) << said;
        EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
        EXPECT_NE(said.find("damaged.rdf: " + std::string(c.place)), std::string::npos) << said;
        EXPECT_NE(said.find("KVX-0110: Report or file damaged.rdf could not be opened."), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.pdf")));
    }
}

}  // namespace
