// Reading text files named in a report.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "def_fixture.h"
#include "definition_store.h"
#include "temporary_folder.h"

namespace {

TEST(TextFiles, AreReadWholeWhateverTheirSize)
{
    TemporaryFolder folder{"text-files"};
    DefRun run;
    for (size_t size : {size_t{0}, size_t{5}, size_t{32767}, size_t{32768}, size_t{100000}}) {
        std::string body(size, 'q');
        for (size_t i = 0; i < size; i += 97) body[i] = '\n';
        if (size) body.back() = 'Z';
        std::string path = folder.str() + "/query_" + std::to_string(size) + ".sql";
        std::ofstream(path, std::ios::binary) << body;
        defhandle *text = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(deffile_read_text(run.rc, path.c_str(), &text, &length), 0) << size;
        EXPECT_EQ(length, size);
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
    EXPECT_EQ(deffile_read_text(run.rc, (folder.str() + "/none.sql").c_str(), &text, &length), 108);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
}

}  // namespace
