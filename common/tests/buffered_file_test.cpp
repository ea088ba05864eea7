// Buffered files on the real file system: open modes, end of file, error codes, name
// builders and a copy checked with cmp.
#include "ca_context.h"
#include "sosd/sca_file.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Members are set up in declaration order, so dir must stay below folder, whose path it takes. The
// destructor body destroys the context first and the members go afterwards, so the folder outlives
// the context.
struct BufferedFile : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    TemporaryFolder folder{"ostwick-scab"};
    fs::path dir = folder.path();
    BufferedFile()
    {
    }
    ~BufferedFile() override
    {
        caxdestroy(c);
    }
    std::string path(const char *name) { return (dir / name).string(); }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so
    // the bytes are in the file before a test opens it again.
    void write(const char *name, const std::string &text)
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // A file that cannot be opened also reads as an empty string, so a comparison with "" does not
    // prove that the file exists.
    std::string read(const char *name)
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace

TEST_F(BufferedFile, OpenModesKeepEmptyOrAppend)
{
    write("f", "abc");
    ca_buffered_file *f = scabopen(c, path("f").c_str(), "a+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(scabsput(c, f, "def"), 0u);
    // The handle has to be destroyed before read() looks at the file, because read() opens the
    // file by itself and would not see text still held in the handle's buffer.
    EXPECT_EQ(scabdestroy(c, f), 0u);
    EXPECT_EQ(read("f"), "abcdef");

    f = scabopen(c, path("f").c_str(), "r");
    char line[16];
    EXPECT_EQ(scabsget(c, f, line, sizeof line), 0u);
    EXPECT_STREQ(line, "abcdef");
    // The first call returned the last line although no newline ends it; the end shows up one call
    // later. This code is a return value and not a recorded error, as the count of 0 at the end of
    // the test confirms.
    EXPECT_EQ(scabsget(c, f, line, sizeof line), 0x90801001u);
    scabclose(c, f);

    // Nothing is written here, so "old" can only disappear through the open itself.
    for (const char *mode : {"w", "w+"}) {
        write("f", "old");
        f = scabopen(c, path("f").c_str(), mode);
        ASSERT_NE(f, nullptr);
        scabclose(c, f);
        EXPECT_EQ(read("f"), "");
    }
    EXPECT_EQ(caxernerrors(c), 0);
}

TEST_F(BufferedFile, MissingFileAndBadModesReportTheirCodes)
{
    for (const char *mode : {"r", "r+"}) {
        EXPECT_EQ(scabopen(c, path("none").c_str(), mode), nullptr);
        // One failed open records two errors: index 0 holds the specific cause and index 1 the
        // general code of scabopen. Clearing them lets the second mode start from a count of 0
        // again.
        ASSERT_EQ(caxernerrors(c), 2);
        EXPECT_EQ(caxerget(c, 0)->code, 0x90801002u);
        EXPECT_EQ(caxerget(c, 1)->code, 0x9080100eu);
        caxerclear(c);
    }
    EXPECT_EQ(scabopen(c, path("f").c_str(), "rw"), nullptr);
    EXPECT_EQ(caxercode(c), 0x9080100eu);
    // Truncating and creating without read or write access gives a code of its own, and so does a
    // request with no kind at all. No errors are cleared between these failures, so caxercode has
    // to give the newest one.
    scab_attributes trunc_only = {SCAB_KIND_OPEN, SCAB_MODE_TRUNCATE | SCAB_MODE_CREATE, 0, 0};
    EXPECT_EQ(scabcreate(c, path("f").c_str(), &trunc_only), nullptr);
    EXPECT_EQ(caxercode(c), 0x90801003u);
    scab_attributes nothing = {0, 0, 0, 0};
    EXPECT_EQ(scabcreate(c, path("f").c_str(), &nothing), nullptr);
    EXPECT_EQ(caxercode(c), 0x90801001u);
}

TEST_F(BufferedFile, ReadsEndWithTheEndOfFileCode)
{
    write("f", std::string(100, 'x'));
    ca_buffered_file *f = scabopen(c, path("f").c_str(), "r");
    std::string buffer(8192, '\0');
    // The 7 is a marker. The first read asks for 8192 bytes, gets the 100 that exist and still
    // returns 0; the second finds nothing, returns the end code and must leave the marker as it
    // was.
    size_t got = 7;
    EXPECT_EQ(scabread(c, f, buffer.data(), 8192, 1, &got), 0u);
    EXPECT_EQ(got, 100u);
    got = 7;
    EXPECT_EQ(scabread(c, f, buffer.data(), 8192, 1, &got), 0x90801001u);
    EXPECT_EQ(got, 7u);
    unsigned char byte;
    EXPECT_EQ(scabcget(c, f, &byte), 0x90801001u);
    // At the end of the file a null destination still gives the code 0x90801006, not the end code,
    // so the argument counts before the position does.
    EXPECT_EQ(scabcget(c, f, nullptr), 0x90801006u);
    uint32_t size = 0;
    EXPECT_EQ(scabfsize(c, f, &size), 0u);
    EXPECT_EQ(size, 100u);
    scabclose(c, f);
}

TEST_F(BufferedFile, PositionCountsCharactersAndStopsAtTheEnd)
{
    write("f", "abc");
    // Position 5 lies beyond the three bytes of the file. The open still succeeds and the first
    // get reports the end. Moving to 1 then makes the stream readable again and yields 'b', so
    // positions count from 0.
    scab_attributes a = {SCAB_KIND_OPEN | SCAB_KIND_POSITION, 0, 5, 0};
    ca_buffered_file *f = scabcreate(c, path("f").c_str(), &a);
    ASSERT_NE(f, nullptr);
    unsigned char byte;
    EXPECT_EQ(scabcget(c, f, &byte), 0x90801001u);
    EXPECT_EQ(scabposition(c, f, 1), 0u);
    EXPECT_EQ(scabcget(c, f, &byte), 0u);
    EXPECT_EQ(byte, 'b');
    scabclose(c, f);
}

TEST_F(BufferedFile, WritesToAReadOnlyStreamFailEveryTime)
{
    write("f", "abc");
    ca_buffered_file *f = scabopen(c, path("f").c_str(), "r");
    // The three kinds of write have different codes, and an earlier failure does not change what
    // the next one returns. All of them are recorded, hence the count of 3.
    EXPECT_EQ(scabcput(c, f, 'x'), 0x90801007u);
    EXPECT_EQ(scabsput(c, f, "x"), 0x9080100au);
    size_t n = 0;
    EXPECT_EQ(scabwrite(c, f, "xy", 2, 1, &n), 0x9080100bu);
    EXPECT_EQ(caxernerrors(c), 3);
    scabclose(c, f);
}

// The process's own memory opens as a regular file, and a read at its first byte, which no
// mapping holds, fails: each failure names the file it was reading, and a built name that does
// not fit names itself.
TEST_F(BufferedFile, FailedReadsAndNamesThatDoNotFitCarryTheName)
{
    const std::string name = "/proc/self/mem";
    ca_buffered_file *f = scabopen(c, name.c_str(), "r");
    ASSERT_NE(f, nullptr);
    unsigned char byte = 0;
    char line[16];
    char block[16];
    EXPECT_EQ(scabcget(c, f, &byte), 0x90801006u);
    EXPECT_EQ(scabsget(c, f, line, sizeof line), 0x90801009u);
    // The count pointer may be null when the caller does not need the number of items read.
    EXPECT_EQ(scabread(c, f, block, sizeof block, 1, nullptr), 0x90801008u);
    ASSERT_EQ(caxernerrors(c), 3);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(caxerget(c, i)->nparams, 1) << i;
        EXPECT_EQ(std::string(caxerget(c, i)->params[0]), name) << i;
    }
    scabclose(c, f);
    caxerclear(c);

    char out[8];
    // "report.rdf" has ten characters and the buffer takes eight. The errors were cleared just
    // above, so index 0 is the error of this call.
    uint32_t length = sizeof out;
    EXPECT_EQ(scabatype(c, "report", "rdf", out, &length), 0x9080100du);
    ASSERT_EQ(caxerget(c, 0)->nparams, 1);
    EXPECT_EQ(std::string(caxerget(c, 0)->params[0]), "report.rdf");
}

// A write refused by a file open only for reading: each of the three writes names the file.
TEST_F(BufferedFile, FailedWritesCarryTheName)
{
    const std::string name = path("read-only");
    std::ofstream(name) << "kept\n";
    ca_buffered_file *f = scabopen(c, name.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(scabcput(c, f, 'x'), 0x90801007u);
    EXPECT_EQ(scabsput(c, f, "text"), 0x9080100au);
    EXPECT_EQ(scabwrite(c, f, "block", 5, 1, nullptr), 0x9080100bu);
    ASSERT_EQ(caxernerrors(c), 3);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(caxerget(c, i)->nparams, 1) << i;
        EXPECT_EQ(std::string(caxerget(c, i)->params[0]), name) << i;
    }
    scabclose(c, f);
    caxerclear(c);
}

TEST_F(BufferedFile, DeleteModeRemovesTheFileOnDestroy)
{
    // The file is there while the handle is open; its removal belongs to scabdestroy, which is why
    // existence is tested on both sides of that call.
    scab_attributes a = {SCAB_KIND_OPEN, SCAB_MODE_CREATE | SCAB_MODE_WRITE | SCAB_MODE_DELETE, 0, 0};
    ca_buffered_file *f = scabcreate(c, path("tmp").c_str(), &a);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(scabfexist(c, path("tmp").c_str()));
    scabdestroy(c, f);
    EXPECT_FALSE(fs::exists(path("tmp")));
}

TEST_F(BufferedFile, ExistenceIsForRegularFilesOnly)
{
    write("f", "x");
    EXPECT_EQ(scabfexist(c, path("f").c_str()), 1);
    EXPECT_EQ(scabfexist(c, dir.c_str()), 0);
    EXPECT_EQ(scabfexist(c, path("none").c_str()), 0);
    // Removing a directory returns 0 yet leaves it in place, and asking about a missing name is no
    // error either, so the error count stays 0.
    EXPECT_EQ(scabremove(c, dir.c_str()), 0u);
    EXPECT_TRUE(fs::exists(dir));
    EXPECT_EQ(caxernerrors(c), 0);
}

TEST_F(BufferedFile, NameTestsAndBuilders)
{
    EXPECT_EQ(scabdspecified(c, "a\\b"), 1);
    EXPECT_EQ(scabdspecified(c, "a/b"), 1);
    EXPECT_EQ(scabdspecified(c, "ab"), 0);
    EXPECT_EQ(scabtspecified(c, "dir\\name.rdf"), 1);
    // A dot counts as the start of a type only after the last separator, whichever of the two
    // separators is used.
    EXPECT_EQ(scabtspecified(c, "dir.d\\name"), 0);
    EXPECT_EQ(scabtspecified(c, "dir.d/name"), 0);
    // The type is compared with case, needs a dot in front of it, and needs a name in front of the
    // dot.
    EXPECT_EQ(scabstspecified(c, "report.RDF", "rdf"), 0);
    EXPECT_EQ(scabstspecified(c, "report.rdf", "rdf"), 1);
    EXPECT_EQ(scabstspecified(c, "xrdf", "rdf"), 0);
    EXPECT_EQ(scabstspecified(c, "rdf", "rdf"), 0);

    char out[32];
    uint32_t length = sizeof out;
    EXPECT_EQ(scabatype(c, "name", "rep", out, &length), 0u);
    EXPECT_STREQ(out, "name.rep");
    // The length goes in as the capacity and comes back as the characters written without the
    // terminator: "name.rep" gives 8.
    EXPECT_EQ(length, 8u);
    length = sizeof out;
    EXPECT_EQ(scabadir(c, "name", "", out, &length), 0u);
    EXPECT_STREQ(out, "name");
    length = sizeof out;
    EXPECT_EQ(scabadir(c, "name", "c:", out, &length), 0u);
    EXPECT_STREQ(out, "c:/name");
    length = sizeof out;
    EXPECT_EQ(scabadir(c, "name", "d\\", out, &length), 0u);
    EXPECT_STREQ(out, "d\\name");
    std::memset(out, '#', sizeof out);
    // "d/name" has exactly six characters, so capacity 6 is enough, but no terminator is written
    // and out[6] keeps its '#'. With capacity 5 the call fails and leaves length unchanged.
    length = 6;
    EXPECT_EQ(scabadir(c, "name", "d", out, &length), 0u);
    EXPECT_EQ(std::string(out, 7), "d/name#");
    length = 5;
    EXPECT_EQ(scabadir(c, "name", "d", out, &length), 0x9080100du);
    EXPECT_EQ(length, 5u);
}

TEST_F(BufferedFile, CopyEqualsTheSourceByteForByte)
{
    std::string data;
    // 7919 is odd, so any 256 consecutive steps give all 256 byte values, among them zero and the
    // newline. A copy that treated the data as text would show up.
    for (int i = 0; i < 30000; ++i)
        data += static_cast<char>((i * 7919) & 0xFF);
    write("src", data);
    fs::permissions(path("src"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(scabcopy(c, path("src").c_str(), path("dst").c_str()), 0u);
    std::string cmp = "cmp -s " + path("src") + " " + path("dst");
    EXPECT_EQ(std::system(cmp.c_str()), 0);
    EXPECT_EQ(fs::status(path("dst")).permissions(), fs::status(path("src")).permissions());
}

TEST_F(BufferedFile, RenameReplacesAndFailsForAMissingSource)
{
    write("old", "new content");
    write("new", "to be replaced");
    EXPECT_EQ(scabrename(c, path("old").c_str(), path("new").c_str()), 0u);
    EXPECT_EQ(read("new"), "new content");
    EXPECT_FALSE(fs::exists(path("old")));
    EXPECT_EQ(scabrename(c, path("gone").c_str(), path("new").c_str()), 0x90801013u);
    EXPECT_EQ(caxercode(c), 0x90801013u);
}

TEST_F(BufferedFile, RenameOrCopyOntoItselfKeepsTheFile)
{
    write("f", "precious");
    EXPECT_EQ(scabrename(c, path("f").c_str(), path("f").c_str()), 0u);
    // The second name has an extra "." in it, so comparing the two strings would not reveal that
    // they are one file. Opening the target for writing first would empty the source.
    EXPECT_EQ(scabcopy(c, path("f").c_str(), (dir / "." / "f").c_str()), 0u);
    EXPECT_EQ(read("f"), "precious");
}

TEST_F(BufferedFile, TemporaryNamesAreReservedAndDistinct)
{
    char a[SCAB_TMPNAM_SIZE], b[SCAB_TMPNAM_SIZE];
    ASSERT_EQ(scabtmpnam(c, a), 0u);
    ASSERT_EQ(scabtmpnam(c, b), 0u);
    EXPECT_STRNE(a, b);
    // The call creates the file to reserve its name, so the caller has to remove it. The first
    // file still exists when the second name is made.
    EXPECT_TRUE(fs::exists(a));
    fs::remove(a);
    fs::remove(b);
}

TEST_F(BufferedFile, StandardStreamHandleWritesWithoutClosing)
{
    // Here the last field selects the stream, 2 being stdout, and no path is needed. The flush
    // after scabdestroy succeeds because destroying the handle leaves stdout open.
    scab_attributes a = {SCAB_KIND_STANDARD, 0, 0, 2};
    ca_buffered_file *f = scabcreate(c, nullptr, &a);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->stream, stdout);
    EXPECT_EQ(scabsput(c, f, ""), 0u);
    EXPECT_EQ(scabdestroy(c, f), 0u);
    EXPECT_NE(std::fflush(stdout), EOF);
}

TEST_F(BufferedFile, EveryModeStringOnAnExistingFile)
{
    // Each row starts from "abc" and puts one X. "r+" overwrites the first byte and gives "Xbc",
    // the "w" modes empty the file first, and the "a" modes add at the end. In "r" mode the put
    // fails, but the destroy still returns 0.
    struct Row {
        const char *mode;
        uint32_t put_result;
        const char *after;
    } rows[] = {
        {"r", 0x9080100au, "abc"}, {"w", 0, "X"},    {"a", 0, "abcX"},
        {"r+", 0, "Xbc"},          {"w+", 0, "X"},   {"a+", 0, "abcX"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mode);
        write("f", "abc");
        ca_buffered_file *f = scabopen(c, path("f").c_str(), r.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(scabsput(c, f, "X"), r.put_result);
        EXPECT_EQ(scabdestroy(c, f), 0u);
        EXPECT_EQ(read("f"), r.after);
        caxerclear(c);
    }
}
