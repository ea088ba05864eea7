// Damaged definition files given to brisolt as its user gives them: each is refused with a
// message naming the file and what in it could not be read, the run fails, and no output file
// is made. The files are inputs that once made the runner read past its memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The body of the store's own record, in a page file's image, whose class is `cls` and whose
// first field is the text `first`: its offset in the image, 0 when there is none. Pages of
// records follow the header page, the records themselves in leaves (child address -1); each
// entry is a child address, a length counting itself and the body (both big-endian), then the
// body: class, directory count, directory words (each a type and an offset from the body's
// start), fields.
size_t record_body(const std::string &image, int cls, const std::string &first)
{
    auto u16 = [&](size_t at) { return size_t(uint8_t(image[at])) << 8 | uint8_t(image[at + 1]); };
    for (size_t page = 4096; page + 4096 <= image.size(); page += 4096) {
        if (image[page + 12] != 'r' || u16(page + 4) != 0xFFFF)
            continue;
        for (size_t off = 0, used = u16(page + 8); off + 6 <= used;) {
            const size_t entry = page + 16 + off, length = u16(entry + 4), body = entry + 6;
            const size_t field = body + (u16(body + 2) & 0x7FF);
            if (uint8_t(image[body]) == cls &&
                image.compare(field, first.size() + 1, first.c_str(), first.size() + 1) == 0)
                return body;
            off += (4 + length + 3) & ~size_t(3);
        }
    }
    return 0;
}

// A run-only file whose record of the store's own kind does not frame its fields (a directory
// past its body, a field past its end, a class the file never handed out) or stands in a leaf
// naming a child, or whose header, root page or length is damaged, is refused as a file that could not
// be opened, and nothing is made: a table whose description is damaged must not go missing
// without a word, leaving the report to run on without its fields or its texts. The file as
// made runs.
TEST(DamagedFiles, ARunOnlyFileWhoseRecordsDoNotFrameTheirFieldsIsRefused)
{
    TemporaryFolder dir("brisolt-unframed");
    int status = -1;
    const std::string made =
        run_command("cd " + dir.str() + " && sqlite3 demo.db < " + QUENDAL_SOURCE_DIR + "/samples/demo.sql && " +
                        DUNMARR + " stype=ReportFile source=" + QUENDAL_SOURCE_DIR +
                        "/samples/demo.rex dtype=RunOnly dest=demo.rep batch=yes 2>&1",
                    &status);
    ASSERT_EQ(status, 0) << made;
    std::ifstream in(dir.file("demo.rep"), std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(in), {}};
    // The descriptions of the tables are records of class 1, each first holding its table's name.
    const size_t fields = record_body(image, 1, "GUQ2_FIELD"), strings = record_body(image, 1, "ROSSTRINGS"),
                 reserved = record_body(image, 1, "ROSZM2RESV");
    ASSERT_NE(fields, 0u);
    ASSERT_NE(strings, 0u);
    ASSERT_NE(reserved, 0u);
    auto run = [&](const std::string &file) {
        std::filesystem::remove(dir.file("out.pdf"));
        return run_command(
            "cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) + " report=" + file +
                " userid=scott/tiger@demo.db destype=file desname=out.pdf desformat=PDF paramform=no batch=yes 2>&1",
            &status);
    };
    const std::string sound = run("demo.rep");
    ASSERT_EQ(status, 0) << sound;
    ASSERT_TRUE(std::filesystem::exists(dir.file("out.pdf")));
    const struct {
        const char *what;
        size_t at;
        char byte;
        size_t kept = std::string::npos;
    } cases[] = {
        {"a directory count past the body", fields + 1, char(251)},
        {"a first field that starts past the body", fields + 3, char(0xF1)},
        {"a class the file never handed out", strings, char(254)},
        {"a record of a leaf that names a child page", reserved - 6, char(0)},
        // The root page's kind byte, and the file cut after its header: the file is at fault,
        // not the machine's memory.
        {"a root page of another kind", 4096 + 12, 'Q'},
        // The format tag's first byte: no version of the format, but a damaged header.
        {"a format tag of another kind", 0, 'Q'},
        {"a file that ends after its header", 0, image[0], 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = image.substr(0, c.kept);
        damaged[c.at] = c.byte;
        std::ofstream(dir.file("damaged.rep"), std::ios::binary) << damaged;
        const std::string said = run("damaged.rep");
        EXPECT_EQ(status, 1) << said;
        EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
        EXPECT_EQ(said.find("out of memory"), std::string::npos) << said;
        // The store's open reads its own records, so it refuses the file before any module is
        // read from it: the file is named once, as one that could not be opened.
        EXPECT_EQ(said.find("KVX-1059"), std::string::npos) << said;
        const std::string unopened = "KVX-0110: Report or file damaged.rep could not be opened.";
        EXPECT_NE(said.find(unopened), std::string::npos) << said;
        EXPECT_EQ(said.find(unopened, said.find(unopened) + 1), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.pdf")));
    }
}

}  // namespace
