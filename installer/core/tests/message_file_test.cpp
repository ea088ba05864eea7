// The message reader over files written by the compiler: every number of a 300-block file in
// each cache arrangement, a preloaded file read after it is gone, the fallback texts, the
// cache's own limits, the installer's message file, and damaged files refused.
#include "msb_format.h"
#include "msb_writer.h"
#include "ulsmere.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string text_of(uint16_t number)
{
    // 150 bytes, so that three fill a block and every delivery is cut to 121 bytes.
    std::string t = "text " + std::to_string(number) + ":";
    while (t.size() < 150)
        t += char('a' + (t.size() + number) % 26);
    return t;
}

std::vector<msb::Message> big_file_messages()
{
    std::vector<msb::Message> m;
    for (uint16_t n = 0; n < 1800; n += 2)
        m.push_back({n, uint16_t(n % 7), text_of(n)});
    return m;
}

void write_bytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

class MessageFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        lxinitc(&context, nullptr, nullptr, 0);
        ASSERT_TRUE(lxhlntoid("AMERICAN_AMERICA.US7ASCII", 25, &language, &context));
    }
    void TearDown() override { lxlterm(&context); }

    std::string write(const std::vector<msb::Message> &messages)
    {
        std::vector<unsigned char> bytes;
        std::string error;
        EXPECT_TRUE(msb::write_file(messages, "US7ASCII", &bytes, &error)) << error;
        write_bytes(folder.file("yvnUS.MSB"), bytes);
        return folder.str();
    }

    lmshandle *open(uint32_t *required)
    {
        return lmsaid(&handle, folder.str().c_str(), "ZQNINST", "yvn", nullptr, &language, &context, required);
    }

    TemporaryFolder folder{"ulsmere-msb"};
    lxctx context{};
    lxhnd language{};
    lmshandle handle{};
};

TEST_F(MessageFile, EveryNumberOfATwoIndexBlockFileInEveryCacheArrangement)
{
    write(big_file_messages());
    uint32_t required = 0;
    ASSERT_TRUE(open(&required));
    ASSERT_EQ(handle.state, 2);
    ASSERT_EQ(handle.data_blocks, 300u);
    ASSERT_EQ(handle.index_blocks, 2u);
    EXPECT_EQ(required, 32u + 524u * 300u);
    lmsatrm(&handle);

    struct {
        const char *what;
        uint32_t size;   // 0: no cache
        int mode, preload, state;
    } arrangements[] = {
        {"no cache", 0, 0, 0, 2},
        {"single-message slots", 32 + 148 * 5, 1, 0, 2},
        {"top index copy and index slots", 32 + 4 + 524 * 3, 0, 0, 2},
        {"all index blocks and a few data blocks", 32 + 524 + 100 + 524 * 4, 0, 1, 2},
        {"the whole file", 32 + 524 * 300, 0, 1, 3},
    };
    for (const auto &a : arrangements) {
        SCOPED_TRACE(a.what);
        ASSERT_TRUE(open(nullptr));
        std::vector<unsigned char> cache(a.size ? a.size : 1);
        if (a.size) {
            lmsacin(cache.data(), a.size, a.mode);
            lmsacbn(&handle, cache.data(), a.preload);
        }
        EXPECT_EQ(handle.state, a.state);
        // Twice over, so that the second pass finds what the first one left in the slots.
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t n = 0; n < 1800; n += (n < 40 ? 1 : 37)) {
                char out[200];
                const char *text = lmsagbf(&handle, n, out, sizeof out);
                if (n % 2 == 0) {
                    ASSERT_EQ(handle.status, LMS_FOUND) << n;
                    EXPECT_EQ(std::string(text), text_of(uint16_t(n)).substr(0, 121)) << n;
                    EXPECT_EQ(handle.attribute, n % 7);
                    EXPECT_STREQ(out, text);
                } else {
                    ASSERT_EQ(handle.status, LMS_NOT_FOUND) << n;
                    EXPECT_EQ(std::string(text),
                              "Message " + std::to_string(n) + " not found;  product=ZQNINST; facility=yvn\n");
                    EXPECT_EQ(handle.attribute, 0u);
                }
            }
        }
        lmsagbf(&handle, 1798, nullptr, 0);
        EXPECT_EQ(handle.status, LMS_FOUND);
        lmsagbf(&handle, 1800, nullptr, 0);
        EXPECT_EQ(handle.status, LMS_NOT_FOUND) << "past the last number";
        EXPECT_EQ(lmsatrm(&handle), 0);
    }
}

TEST_F(MessageFile, PreloadedFileIsClosedAndReadsAfterItIsRemoved)
{
    write(big_file_messages());
    uint32_t required = 0;
    ASSERT_TRUE(open(&required));
    std::vector<unsigned char> cache(required);
    lmsacin(cache.data(), required, 0);
    lmsacbn(&handle, cache.data(), 1);
    ASSERT_EQ(handle.state, 3);
    EXPECT_EQ(handle.file, -1);
    std::filesystem::remove(folder.file("yvnUS.MSB"));
    for (uint32_t n = 0; n < 1800; n += 2) {
        ASSERT_EQ(std::string(lmsagbf(&handle, n, nullptr, 0)), text_of(uint16_t(n)).substr(0, 121)) << n;
        ASSERT_EQ(handle.status, LMS_FOUND);
    }
    lmsatrm(&handle);
    EXPECT_EQ(std::string(lmsagbf(&handle, 5, nullptr, 0)), "message 5 not found; message handle not initialized\n");
}

TEST_F(MessageFile, FallbackTextsAndDestinationCopies)
{
    uint32_t required = 99;
    ASSERT_TRUE(open(&required));
    EXPECT_EQ(handle.state, 1);
    EXPECT_EQ(handle.status, LMS_NO_FILE);
    EXPECT_EQ(required, 0u);
    EXPECT_STREQ(lmsagbf(&handle, 17, nullptr, 0), "Message 17 not found; No message file for product=ZQNINST, facility=yvn");
    EXPECT_EQ(handle.status, LMS_NOT_FOUND);

    lmshandle zero{};
    EXPECT_STREQ(lmsagbf(&zero, 5, nullptr, 0), "message 5 not found; message handle not initialized\n");

    lmshandle unnamed{};
    lmsaid(&unnamed, folder.str().c_str(), nullptr, nullptr, nullptr, &language, &context, nullptr);
    EXPECT_STREQ(lmsagbf(&unnamed, 3, nullptr, 0), "Message 3 not found; No message file for product=, facility=");

    char out[8];
    std::memset(out, 'x', sizeof out);
    lmsagbf(&handle, 17, out, 1);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], 'x');
    lmsagbf(&handle, 17, out, 5);
    EXPECT_STREQ(out, "Mess");
    std::string big(300, 'y');
    lmsagbf(&handle, 17, big.data(), big.size());
    EXPECT_EQ(big.find('\0'), std::strlen(handle.text));
}

TEST_F(MessageFile, SmallCacheIsMarkedAndRefusedAndNumberZeroIsFound)
{
    write({{0, 1, "zero"}, {1, 0, "one"}});
    ASSERT_TRUE(open(nullptr));
    unsigned char small[31];
    std::memset(small, 0, sizeof small);
    lmsacin(small, sizeof small, 0);
    EXPECT_EQ(small[0], LMS_CACHE_TOO_SMALL);
    lmsacbn(&handle, small, 1);
    EXPECT_EQ(handle.cache, nullptr);
    EXPECT_EQ(handle.state, 2);
    EXPECT_STREQ(lmsagbf(&handle, 0, nullptr, 0), "zero");
    EXPECT_EQ(handle.attribute, 1u);
    lmsatrm(&handle);

    write({{0, 0, "only zero"}});
    ASSERT_TRUE(open(nullptr));
    EXPECT_STREQ(lmsagbf(&handle, 0, nullptr, 0), "only zero") << "a block whose highest number is 0";
    lmsatrm(&handle);
}

TEST_F(MessageFile, InstallerMessagesAreFoundThroughTheProductVariable)
{
    setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
    uint32_t required = 0;
    ASSERT_TRUE(lmsaip(&handle, "ZQNINST", "yvn", nullptr, &language, &context, &required));
    ASSERT_EQ(handle.state, 2);
    std::vector<unsigned char> cache(required);
    lmsacin(cache.data(), required, 0);
    lmsacbn(&handle, cache.data(), 1);
    EXPECT_EQ(handle.state, 3);
    EXPECT_STREQ(lmsagbf(&handle, 5001, nullptr, 0), "The installation was cancelled.");
    EXPECT_STREQ(lmsagbf(&handle, 5134, nullptr, 0), "%action_string%\n%error%\n%retry_msg%");
    lmsatrm(&handle);
    unsetenv("ZQNINST");
}

TEST_F(MessageFile, DirectoryComesFromTheVariablesInTheirOrder)
{
    write({{7, 0, "seven"}});
    std::filesystem::create_directories(folder.path() / "home" / "DBS");
    std::filesystem::create_directories(folder.path() / "home" / "msgs");
    std::filesystem::copy_file(folder.file("yvnUS.MSB"), folder.path() / "home" / "DBS" / "yvnUS.MSB");
    std::filesystem::copy_file(folder.file("yvnUS.MSB"), folder.path() / "home" / "msgs" / "yvnUS.MSB");
    unsetenv("ZQNINST");
    unsetenv("QUENDAL_DBS");
    struct {
        const char *variable, *value;
    } ways[] = {{"UTILITY_MSG", ""}, {"QUENDAL_HOME", "home"}, {"QUENDAL_HOME", "home/"}};
    for (const auto &w : ways) {
        std::string value = folder.str() + "/" + w.value;
        setenv(w.variable, value.c_str(), 1);
        lmsaip(&handle, "ZQNINST", "yvn", nullptr, &language, &context, nullptr);
        EXPECT_EQ(handle.state, 2) << w.variable << "=" << value;
        EXPECT_STREQ(lmsagbf(&handle, 7, nullptr, 0), "seven");
        lmsatrm(&handle);
        unsetenv(w.variable);
    }
    std::string home = folder.str() + "/home";
    setenv("QUENDAL_HOME", home.c_str(), 1);
    setenv("QUENDAL_DBS", "msgs\\", 1);
    lmsaip(&handle, "ZQNINST", "yvn", nullptr, &language, &context, nullptr);
    EXPECT_EQ(handle.state, 2) << "QUENDAL_DBS names the folder under the home";
    lmsatrm(&handle);
    unsetenv("QUENDAL_HOME");
    unsetenv("QUENDAL_DBS");
    std::string long_dir(300, 'd');
    lmsaid(&handle, long_dir.c_str(), "ZQNINST", "yvn", nullptr, &language, &context, nullptr);
    EXPECT_EQ(handle.state, 1) << "a name of 256 characters or more";
}

// Damaged files: every count, number and offset is checked against the file, so each gives
// the failure of its kind and never a read outside the file or a block.
TEST_F(MessageFile, DamagedFilesGiveFallbacksAndNeverReadOutside)
{
    std::vector<unsigned char> good;
    std::string error;
    ASSERT_TRUE(msb::write_file(big_file_messages(), "US7ASCII", &good, &error));
    const size_t data0 = (2 + 2) * msb::kBlock;   // the first data block
    struct {
        const char *what;
        size_t at;
        uint32_t value;
        int width;
        int state;   // the state after open
    } cases[] = {
        {"file type 3", msb::kTypeOffset, 3, 4, 1},
        {"more index blocks than the top index holds", msb::kIndexCountOffset, 257, 4, 1},
        {"more data blocks than the file holds", msb::kDataCountOffset, 301, 4, 1},
        {"fewer data blocks than the index blocks need", msb::kDataCountOffset, 200, 4, 1},
        {"a data block counting more entries than it holds", data0, 0xFFFF, 2, 2},
        {"a text offset past the block", data0 + 2 + 4, 0x7FFF, 2, 2},
        {"a text ending before it starts", data0 + 2 + 6 + 4, 3, 2, 2},
        {"a top-level index entry out of order", 2 * msb::kBlock, 0xFFFF, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bad = good;
        if (c.width == 4)
            msb::put32(bad.data() + c.at, c.value);
        else
            msb::put16(bad.data() + c.at, uint16_t(c.value));
        write_bytes(folder.file("yvnUS.MSB"), bad);
        for (int preload = 0; preload < 2; ++preload) {
            uint32_t required = 0;
            ASSERT_TRUE(open(&required));
            EXPECT_EQ(handle.state, c.state);
            std::vector<unsigned char> cache(required + 32);
            if (preload) {
                lmsacin(cache.data(), uint32_t(cache.size()), 0);
                lmsacbn(&handle, cache.data(), 1);
            }
            for (uint32_t n : {0u, 2u, 3u, 1000u, 1798u, 65535u}) {
                const char *text = lmsagbf(&handle, n, nullptr, 0);
                ASSERT_NE(text, nullptr);
                EXPECT_LE(std::strlen(text), 121u);
            }
            lmsatrm(&handle);
        }
    }
    std::vector<unsigned char> cut(good.begin(), good.end() - 1);
    write_bytes(folder.file("yvnUS.MSB"), cut);
    ASSERT_TRUE(open(nullptr));
    EXPECT_EQ(handle.state, 1) << "a file one byte short";
    lmsatrm(&handle);
}

TEST(MessageCompiler, ReadsTheTextFormatAndRefusesWhatItCannotStore)
{
    std::vector<msb::Message> m;
    std::string error;
    ASSERT_TRUE(msb::read_texts("# comment\n\n 12 , a\\tb\\\\c\\x41\r\n3,\n", &m, &error)) << error;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].number, 12);
    EXPECT_EQ(m[0].text, "a\tb\\cA");
    EXPECT_EQ(m[1].text, "");
    for (const char *bad : {"x, text\n", "70000, text\n", "5 text\n", "5, \\q\n", "5, \\x00\n"}) {
        m.clear();
        EXPECT_FALSE(msb::read_texts(bad, &m, &error)) << bad;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
    std::vector<unsigned char> out;
    EXPECT_FALSE(msb::write_file({{1, 0, "a"}, {1, 0, "b"}}, "US7ASCII", &out, &error));
    EXPECT_FALSE(msb::write_file({{1, 0, std::string(600, 'x')}}, "US7ASCII", &out, &error));
    ASSERT_TRUE(msb::write_file({{1, 0, "a"}}, "WE8ISO8859P1", &out, &error));
    // The name's letters and digits are stored as their codes, other bytes as themselves.
    EXPECT_EQ(out[0], 23);   // w
    EXPECT_EQ(out[2], 35);   // 8
    EXPECT_EQ(out[12], 0);
}

}  // namespace
