// Reading text files named in a report.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "def_fixture.h"
#include "definition_store.h"
#include "esv.h"
#include "temporary_folder.h"

namespace {

TEST(TextFiles, AreReadWholeWhateverTheirSize)
{
    TemporaryFolder folder{"text-files"};
    DefRun run;
    // Covers the empty file, a short one, both sides of 32,768 bytes and one several times that
    // size.
    for (size_t size : {size_t{0}, size_t{5}, size_t{32767}, size_t{32768}, size_t{100000}}) {
        std::string body(size, 'q');
        for (size_t i = 0; i < size; i += 97) body[i] = '\n';
        // The distinct last byte exposes a lost or repeated tail. The guard is needed because
        // back() on an empty string is undefined.
        if (size) body.back() = 'Z';
        std::string path = folder.str() + "/query_" + std::to_string(size) + ".sql";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read; binary mode keeps the newlines as written.
        std::ofstream(path, std::ios::binary) << body;
        defhandle *text = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(deffile_read_text(run.rc, path.c_str(), &text, &length), 0) << size;
        EXPECT_EQ(length, size);
        // Building the string from a bare pointer stops at the first zero byte, so this also
        // checks that the text is terminated right after its last character, even for size 0.
        EXPECT_EQ(std::string(static_cast<const char *>(defmem_lock(run.rc, text))), body) << size;
        defmem_unlock(run.rc, text);
        defmem_free(run.rc, text);
    }
}

TEST(TextFiles, MissingFileGivesItsNumber)
{
    TemporaryFolder folder{"text-files"};
    DefRun run;
    defhandle *text = nullptr;
    uint32_t length = 0;
    // On failure the number is the return value, and both outputs must still hold null and 0.
    EXPECT_EQ(deffile_read_text(run.rc, (folder.str() + "/none.sql").c_str(), &text, &length), 108);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(TextFiles, ExternalSourcesAreCutOnACharacterPastTheirLimit)
{
    TemporaryFolder folder{"text-files"};
    DefRun run;
    // The cut depends on where characters begin, so the run is set to UTF-8 before the two-byte
    // character is tried.
    ASSERT_NE(esv_lang_set(run.rc->ca->langp, ESV_CHARSET_UTF8, 79, 0, &run.rc->ca->global), 0);
    const std::string small = folder.str() + "/small.sql";
    std::ofstream(small, std::ios::binary) << "select ename from emp";
    defhandle *text = deffile_read_external_source(run.rc, small.c_str());
    EXPECT_EQ(defmem_text(run.rc, text), "select ename from emp");
    defmem_free(run.rc, text);
    // A file that fits whole must leave no message behind.
    EXPECT_TRUE(run.messages().empty()) << testing::PrintToString(run.messages());

    // The name without its extension is found as a query file too.
    text = deffile_read_external_source(run.rc, (folder.str() + "/small").c_str());
    EXPECT_EQ(defmem_text(run.rc, text), "select ename from emp");
    defmem_free(run.rc, text);

    // 65,534 bytes fit; a two-byte character across the limit is left out whole.
    for (size_t size : {size_t{65534}, size_t{65535}}) {
        std::string body(65533, 'q');
        // With "z" the body is 65,534 bytes and fits exactly. With the two-byte character it is
        // 65,535, the limit falls between its two bytes, and 65,533 bytes remain.
        body += size == 65534 ? "z" : "\xc3\xa9";
        const std::string path = folder.str() + "/long_" + std::to_string(size) + ".sql";
        std::ofstream(path, std::ios::binary) << body;
        text = deffile_read_external_source(run.rc, path.c_str());
        // The string holds its own copy, so the handle can be freed before the checks.
        const std::string got = defmem_text(run.rc, text);
        defmem_free(run.rc, text);
        EXPECT_EQ(got.size(), size == 65534 ? body.size() : 65533u) << size;
        EXPECT_TRUE(body.compare(0, got.size(), got) == 0) << size;
    }
    // Comparing the whole list shows that one message came from the longer file and none from the
    // file at the limit.
    EXPECT_EQ(run.messages(), std::vector<std::string>{"KVX-0530: The file's text does not fit into the item: only "
                                                       "its first part was inserted."});

    // This reader reports a missing file by a null handle and a message; the earlier message is
    // still in the list, so the checks look at the last one.
    EXPECT_EQ(deffile_read_external_source(run.rc, (folder.str() + "/none.sql").c_str()), nullptr);
    EXPECT_EQ(run.messages().back().substr(0, 9), "KVX-1062:");
    EXPECT_NE(run.messages().back().find("none.sql"), std::string::npos) << run.messages().back();
}

// A query module kept in its SQL file and saved where no file can be written: the message names
// the file, and the query's own file is as it was.
TEST(TextFiles, AQueryThatCannotBeWrittenNamesItsFile)
{
    TemporaryFolder folder{"text-files"};
    DefRun run;
    // The folders under "no" are never created, so the target cannot be opened for writing.
    const std::string path = folder.str() + "/dept.sql", target = folder.str() + "/no/such/folder/dept.sql";
    std::ofstream(path) << "select deptno, dname from dept";
    defhandle *query = defmod_open(run.rc, DEFDB_BINARY_FILE, path.c_str(), 0, 2);
    ASSERT_NE(query, nullptr) << testing::PrintToString(run.messages());
    // Here 0 means that the save failed, unlike deffile_read_text, where 0 is success.
    EXPECT_EQ(defmod_save(run.rc, query, DEFDB_BINARY_FILE, target.c_str()), 0);
    ASSERT_FALSE(run.messages().empty());
    EXPECT_EQ(run.messages().back(), "KVX-0102: File " + target + " cannot be read or written.");
    std::ifstream kept(path);
    // Stream buffer iterators keep the spaces that formatted reading would skip, so the file is
    // compared byte for byte.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "select deptno, dname from dept");
    defmod_free(run.rc, query);
}

}  // namespace
