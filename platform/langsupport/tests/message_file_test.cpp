// Message files: texts of present and missing numbers, a missing file, a broken file, the
// directory variables, texts in a single-byte set, and the reader's own rules.
#include "message_reader.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kFixtures = std::string(QUENDAL_TEST_DIR) + "/tests/msg";

struct MessageDir {
    explicit MessageDir(const std::string &dir) { setenv("QUENDAL_MSG_DIR", dir.c_str(), 1); }
    ~MessageDir() { unsetenv("QUENDAL_MSG_DIR"); }
};

TEST(MessageFile, GivesTheTextsOfItsNumbers)
{
    MessageDir dir(kFixtures);
    Env e("AMERICAN_AMERICA.UTF8");
    int status = -1;
    size_t size = 0;
    ls_msgfile *file = ls_msg_open("ZQTEST", "tst", ls_env_default_handle(e.env), e.env, &status, &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(status, LS_MSG_OK);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(ls_msg_text(file, 1, nullptr), nullptr) << "nothing before loading";
    ASSERT_EQ(ls_msg_load(file), LS_MSG_OK);
    EXPECT_EQ(ls_msg_error(file), 0);
    size_t length = 0;
    EXPECT_STREQ(ls_msg_text(file, 1, &length), "Out of memory");
    EXPECT_EQ(length, 13u);
    EXPECT_STREQ(ls_msg_text(file, 2, nullptr), "Value %s is out of range");
    EXPECT_STREQ(ls_msg_text(file, 3, nullptr), "%s: %s \n");
    EXPECT_STREQ(ls_msg_text(file, 40000, nullptr), "Caf\xc3\xa9 \xe2\x82\xac" "5\tend");
    EXPECT_EQ(ls_msg_text(file, 4, nullptr), nullptr);
    EXPECT_EQ(ls_msg_text(file, 0, nullptr), nullptr);
    ls_msg_close(file);
}

TEST(MessageFile, TextsComeInTheHandlesSet)
{
    MessageDir dir(kFixtures);
    Env e("AMERICAN_AMERICA.WE8ISO8859P1");
    ls_msgfile *file = ls_msg_open("ZQTEST", "tst", ls_env_default_handle(e.env), e.env, nullptr, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(ls_msg_load(file), LS_MSG_OK);
    EXPECT_STREQ(ls_msg_text(file, 40000, nullptr), "Caf\xe9 ?5\tend") << "Latin-1 has no euro sign";
    ls_msg_close(file);
}

TEST(MessageFile, MissingAndBrokenFiles)
{
    Env e;
    const ls_handle *h = ls_env_default_handle(e.env);
    int status = -1;
    unsetenv("QUENDAL_MSG_DIR");
    unsetenv("QUENDAL_HOME");
    EXPECT_EQ(ls_msg_open("ZQTEST", "tst", h, e.env, &status, nullptr), nullptr);
    EXPECT_EQ(status, LS_MSG_NOT_FOUND) << "no directory variable";

    // The product home works when the message directory is not given.
    const std::string home = std::string(QUENDAL_TEST_DIR) + "/tests";
    setenv("QUENDAL_HOME", home.c_str(), 1);
    ls_msgfile *file = ls_msg_open("ZQTEST", "tst", h, e.env, &status, nullptr);
    EXPECT_NE(file, nullptr);
    ls_msg_close(file);
    unsetenv("QUENDAL_HOME");

    MessageDir dir(kFixtures);
    EXPECT_EQ(ls_msg_open("ZQTEST", "nosuch", h, e.env, &status, nullptr), nullptr);
    EXPECT_EQ(status, LS_MSG_NOT_FOUND);
    EXPECT_EQ(ls_msg_open("NOPRODUCT", "tst", h, e.env, &status, nullptr), nullptr);
    EXPECT_EQ(status, LS_MSG_NOT_FOUND);

    file = ls_msg_open("ZQTEST", "bad", h, e.env, &status, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ls_msg_load(file), LS_MSG_BAD_FILE);
    EXPECT_EQ(ls_msg_error(file), LS_MSG_BAD_FILE);
    EXPECT_EQ(ls_msg_text(file, 1, nullptr), nullptr) << "a broken file gives no texts";
    ls_msg_close(file);
}

// A file read before is taken again as it was read while it stays as it was: rewritten,
// broken or emptied, the next open reads what it holds now; a file opened earlier keeps its
// texts.
TEST(MessageFile, AFileChangedSinceItWasReadIsReadAgain)
{
    char folder[] = "/tmp/langsupport_msg.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string product = std::string(folder) + "/ZQTEST";
    ASSERT_EQ(mkdir(product.c_str(), 0700), 0);
    const std::string path = product + "/chg.msg";
    auto write = [&](const char *text) {
        FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    MessageDir dir(folder);
    Env e("AMERICAN_AMERICA.UTF8");
    const ls_handle *h = ls_env_default_handle(e.env);
    auto open_loaded = [&](int expected) {
        ls_msgfile *file = ls_msg_open("ZQTEST", "chg", h, e.env, nullptr, nullptr);
        EXPECT_NE(file, nullptr);
        EXPECT_EQ(ls_msg_load(file), expected);
        return file;
    };
    write("1, First text\n");
    ls_msgfile *first = open_loaded(LS_MSG_OK);
    ls_msgfile *again = open_loaded(LS_MSG_OK);
    EXPECT_STREQ(ls_msg_text(again, 1, nullptr), "First text");
    ls_msg_close(again);
    write("1, The second, longer text\n");
    ls_msgfile *second = open_loaded(LS_MSG_OK);
    EXPECT_STREQ(ls_msg_text(second, 1, nullptr), "The second, longer text");
    EXPECT_STREQ(ls_msg_text(first, 1, nullptr), "First text");
    write("not a message line at all\n");
    ls_msgfile *broken = open_loaded(LS_MSG_BAD_FILE);
    EXPECT_EQ(ls_msg_text(broken, 1, nullptr), nullptr);
    // An empty file holds no texts and is no broken one.
    write("");
    ls_msgfile *empty = open_loaded(LS_MSG_OK);
    EXPECT_EQ(ls_msg_text(empty, 1, nullptr), nullptr);
    for (ls_msgfile *file : {first, second, broken, empty})
        ls_msg_close(file);
    std::remove(path.c_str());
    rmdir(product.c_str());
    rmdir(folder);
}

// A file is read whole from disk, to its last byte: a last line with no line end (its text
// ending where the file does, escape included), and a file of many pages.
TEST(MessageFile, AFileIsReadToItsLastByte)
{
    char folder[] = "/tmp/langsupport_msg.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string product = std::string(folder) + "/ZQTEST";
    ASSERT_EQ(mkdir(product.c_str(), 0700), 0);
    std::string many;
    for (int n = 1; n <= 4000; ++n)
        many += std::to_string(n) + ", Text number " + std::to_string(n) + " of a file of many pages\n";
    struct Case {
        const char *facility;
        std::string text;
        uint32_t number;
        const char *last;
    } cases[] = {
        {"noend", "1, First\n2, Last line", 2, "Last line"},
        {"escend", "1, First\n2, Tab at the end\\t", 2, "Tab at the end\t"},
        {"crend", "7, Ends in CR\r", 7, "Ends in CR"},
        {"many", many, 4000, "Text number 4000 of a file of many pages"},
    };
    MessageDir dir(folder);
    Env e("AMERICAN_AMERICA.UTF8");
    const ls_handle *h = ls_env_default_handle(e.env);
    for (const Case &c : cases) {
        const std::string path = product + "/" + c.facility + ".msg";
        FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        std::fclose(f);
        size_t size = 0;
        ls_msgfile *file = ls_msg_open("ZQTEST", c.facility, h, e.env, nullptr, &size);
        ASSERT_NE(file, nullptr) << c.facility;
        EXPECT_EQ(size, c.text.size()) << c.facility;
        EXPECT_EQ(ls_msg_load(file), LS_MSG_OK) << c.facility;
        EXPECT_STREQ(ls_msg_text(file, c.number, nullptr), c.last) << c.facility;
        ls_msg_close(file);
        std::remove(path.c_str());
    }
    rmdir(product.c_str());
    rmdir(folder);
}

TEST(MessageFile, BadArgumentsAreRefused)
{
    MessageDir dir(kFixtures);
    Env e;
    const ls_handle *h = ls_env_default_handle(e.env);
    ls_handle garbage;
    std::memset(&garbage, 0, sizeof garbage);
    struct Case {
        const char *product, *facility;
        const ls_handle *handle;
        ls_env *env;
    } cases[] = {
        {nullptr, "tst", h, e.env},       {"ZQTEST", nullptr, h, e.env},   {"", "tst", h, e.env},
        {"..", "tst", h, e.env},          {"ZQTEST", "../ZQTEST/tst", h, e.env},
        {"ZQTEST/..", "tst", h, e.env},   {"ZQTEST", "t\\st", h, e.env},  {"ZQTEST", "tst", nullptr, e.env},
        {"ZQTEST", "tst", &garbage, e.env}, {"ZQTEST", "tst", h, nullptr},
    };
    for (const Case &c : cases) {
        int status = -1;
        EXPECT_EQ(ls_msg_open(c.product, c.facility, c.handle, c.env, &status, nullptr), nullptr);
        EXPECT_EQ(status, LS_MSG_BAD_ARGUMENT);
    }
    EXPECT_EQ(ls_msg_load(nullptr), LS_MSG_BAD_ARGUMENT);
    EXPECT_EQ(ls_msg_error(nullptr), LS_MSG_BAD_ARGUMENT);
    EXPECT_EQ(ls_msg_text(nullptr, 1, nullptr), nullptr);
    ls_msg_close(nullptr);
}

TEST(MessageReader, LineRules)
{
    struct Case {
        const char *text;
        size_t bad_line;
    } cases[] = {
        {"1, a\n2, b", 0},
        {"  # comment\n\n\t\n7 ,\tseven  \r\n", 0},
        {"1, a\nx, b\n", 2},
        {"1 a\n", 1},
        {"1,\n", 0},
        {"4294967295, top\n", 0},
        {"4294967296, over\n", 1},
        {"1, a\n1, again\n", 2},
        {"2, b\n1, a\n2, again\n", 3},
        {"1, bad \\q\n", 1},
        {"1, cut \\", 1},
        {"1, \\x4\n", 1},
        {"1, \\x00\n", 1},
        {"1, \xc3\n", 1},
        {"1, plain\n2, \\xc3\n", 2},
        {"1, \\xc3\\xa9\n2, after\n3, \\xe9\n", 3},
        {", no number\n", 1},
        // Files longer than one look's sixteen bytes: a byte that is not UTF-8, or a NUL, in
        // the bytes looked at sixteen at a time and in those after them.
        {"1, sixteen bytes and more \xff\n2, b\n", 1},
        {"1, sixteen bytes and more text\n2, b\xff\n", 2},
        {"1, bytes \xff and more\n2, plain text after it\n", 1},
        {"1, sixteen bytes, then \xc3\xa9\n", 0},
    };
    for (const Case &c : cases) {
        langsupport::message_texts texts;
        EXPECT_EQ(langsupport::read_messages(c.text, texts), c.bad_line) << c.text;
    }
    langsupport::message_texts texts;
    auto text_of = [&texts](uint32_t number) {
        const size_t i = texts.find(number);
        return i == langsupport::message_texts::npos ? std::string_view("(no text)") : texts.text(i);
    };
    ASSERT_EQ(langsupport::read_messages("8, \\x20lead\\\\\n7 ,\tseven  \r\n9,\n", texts), 0u);
    EXPECT_EQ(texts.numbers, (std::vector<uint32_t>{8, 7, 9}));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(text_of(7), "seven  ");
    EXPECT_EQ(text_of(8), " lead\\");
    EXPECT_EQ(text_of(9), "");
    EXPECT_EQ(text_of(10), "(no text)");
    // Texts resolved where they stand: an escape draws the rest of its line back, a CR before
    // the line end is dropped and an escaped one kept, a comment's bytes are not looked at.
    ASSERT_EQ(langsupport::read_messages(std::string_view("30, a\\tb\\x41 tail\r\n# \xff\0\n10, \\r\n20, \xc3\xa9\\n", 39),
                                         texts),
              0u);
    EXPECT_EQ(texts.numbers, (std::vector<uint32_t>{30, 10, 20}));
    EXPECT_EQ(text_of(10), "\r");
    EXPECT_EQ(text_of(20), "\xc3\xa9\n");
    EXPECT_EQ(text_of(30), "a\tbA tail");
    EXPECT_FALSE(texts.ascii);
    EXPECT_STREQ(text_of(30).data(), "a\tbA tail");
    EXPECT_EQ(langsupport::read_messages("3, c\n1, \\x41\n2, b\n1, again\n", texts), 4u);
    EXPECT_EQ(texts.numbers, (std::vector<uint32_t>{3, 1, 2}));
    EXPECT_EQ(text_of(1), "A");
    EXPECT_EQ(langsupport::read_messages(std::string_view("1, a\0b\n", 7), texts), 1u);
    EXPECT_EQ(langsupport::read_messages(std::string_view("1, a plain line\n2, a\0b and more text\n", 37), texts), 2u);
    EXPECT_EQ(langsupport::read_messages(std::string_view("1, a plain line and more text\n2, a\0b\n", 37), texts), 2u);
    // More lines than a lane counts before it is added up: 300 lines of seventeen bytes.
    std::string many;
    for (int i = 1000; i < 1300; ++i)
        many += std::to_string(i) + ", line text.\n";
    ASSERT_EQ(langsupport::read_messages(many, texts), 0u);
    ASSERT_EQ(texts.size(), 300u);
    EXPECT_EQ(texts.numbers.back(), 1299u);
    EXPECT_EQ(texts.text(299), "line text.");
    // Numbers that share their index's slots, given out of order and again far apart: each
    // finds its own text, and the first number given again makes its line the bad one.
    std::string scattered;
    for (uint32_t i = 0; i < 2000; ++i)
        scattered += std::to_string((i * 7919u) % 2000u * 65536u) + ", text " + std::to_string(i) + "\n";
    ASSERT_EQ(langsupport::read_messages(scattered + "0, again\n131072, again\n", texts), 2001u);
    ASSERT_EQ(texts.size(), 2000u);
    for (uint32_t i = 0; i < 2000; ++i)
        EXPECT_EQ(text_of((i * 7919u) % 2000u * 65536u), "text " + std::to_string(i));
    EXPECT_EQ(text_of(65535), "(no text)");
}

} // namespace

TEST(MessageFile, NotFoundTextNamesTheMessageAndIsCut)
{
    char buf[80];
    EXPECT_EQ(ls_msg_not_found_text("narbolt", "ZQN", 942, buf, sizeof buf), 53u);
    EXPECT_STREQ(buf, "Message 942 not found;  product=narbolt; facility=ZQN");
    char small[8];
    EXPECT_EQ(ls_msg_not_found_text("p", "f", 1, small, sizeof small), 7u);
    EXPECT_STREQ(small, "Message");
    EXPECT_EQ(ls_msg_not_found_text("p", "f", 1, small, 0), 0u);
}
