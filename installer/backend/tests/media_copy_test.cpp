// Copies from media: the expansion checked on a known code and round trips of a test-side
// encoder (cmp), chunked progress with the cluster slack of stat -f, cancels and failed writes
// that leave the old target, token replacement, file times (stat -c %Y, %X) and moves.
#include "hollvard.h"
#include "lzw_encoder.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The tests run yvsdcp and yvsdmv on real files and judge them by the return code, the bytes left
// on disk and the progress calls. A Calls object travels as the user pointer, so on_progress and
// on_cancel write into the object that the test reads afterwards. The fixture's copy() turns short
// names into paths in its temporary folder and fixes the arguments that its callers don't vary.
// The failing writes run in a forked child, whose exit code carries the result back to the parent.
struct Calls {
    std::vector<uint32_t> progress;
    // The count of questions starts at 1, so -1 matches none of them and a default Calls doesn't
    // cancel.
    int cancel_after = -1;
    int asked = 0;
};

void on_progress(void *user, uint32_t bytes)
{
    static_cast<Calls *>(user)->progress.push_back(bytes);
}

int32_t on_cancel(void *user)
{
    auto *calls = static_cast<Calls *>(user);
    // The count rises before the comparison: with cancel_after 1 the first question gets 8. The
    // test is for equality, so later questions on the same object get 0 again.
    return ++calls->asked == calls->cancel_after ? 8 : 0;
}

int32_t replace_home(void *, void *, const char *token, char *output, uint16_t size, int32_t, int32_t,
                     const char *, const char *)
{
    // The token arrives with its percent signs. Another token gives 6, which the copy is expected
    // to hand back unchanged as its own result.
    if (!yvtxsm(token, "%HOME%", 65535))
        return 6;
    yvtxcp(output, "D1", uint16_t(size - 1));
    return 0;
}

class MediaCopy : public ::testing::Test {
protected:
    TemporaryFolder folder{"hollvard-media"};
    std::string write(const std::string &name, const std::string &bytes)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
        return folder.file(name);
    }
    // A file that can't be opened reads as an empty string, so tests that need a file to be absent
    // ask stat instead.
    std::string read(const std::string &name)
    {
        std::ifstream in(folder.file(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    int32_t copy(const std::string &from, const std::string &to, int compressed, int substitute, Calls *calls,
                 int append = 0)
    {
        // The token callback is passed on every call, whether or not substitute is set.
        return yvsdcp(folder.file(from).c_str(), folder.file(to).c_str(), append, compressed, 0, substitute, 0, 0,
                      nullptr, 0, "", "", nullptr, on_progress, on_cancel, calls, nullptr, nullptr, replace_home,
                      nullptr, nullptr);
    }
};

TEST(CompressedNames, ShortNamesGainAnUnderscoreLongOnesLoseTheirFirstLetter)
{
    // Both names are edited in place. SETUP grows to six letters, so its buffer must have room to
    // spare.
    char a[16] = "SETUP", b[16] = "ABCDEFGH";
    yvsdcf(a, "EXE");
    yvsdcf(b, "EXE");
    EXPECT_STREQ(a, "_SETUP");
    EXPECT_STREQ(b, "_BCDEFGH");
}

TEST_F(MediaCopy, ExpandsAKnownCodeFromTheCompressedName)
{
    // Header 9, then the 9-bit codes 67, 68 and 258 packed from the high bit.
    write("_SETUP.EXE", std::string("\x09\x21\x91\x20\x40", 5));
    Calls calls;
    EXPECT_EQ(copy("SETUP.EXE", "out", 1, 0, &calls), 0);
    // Codes 67 and 68 are A and B, each byte plus 2. Together they make entry 258, AB, which the
    // third code then repeats.
    EXPECT_EQ(read("out"), "ABAB");
    // Progress counts expanded bytes: 4 here, though the compressed file holds 5.
    EXPECT_EQ(calls.progress.front(), 4u);
    // 67 then 300, a code no entry has yet.
    write("_BAD.EXE", std::string("\x09\x21\xCB\x00", 4));
    // The old content must be there beforehand, to show that an expansion that fails doesn't touch
    // its target.
    write("kept", "old");
    EXPECT_EQ(copy("BAD.EXE", "kept", 1, 0, &calls), 20);
    EXPECT_EQ(read("kept"), "old");
}

TEST_F(MediaCopy, RoundTripsTextAndRandomBytes)
{
    std::string text;
    for (int i = 0; text.size() < 5'000'000; ++i)
        text += "line " + std::to_string(i % 9973) + " of the installer's distribution media\n";
    std::string random(5'000'000, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 generator(118);
    for (char &c : random)
        c = char(generator());
    std::string both = text + random;
    // The widest code over the whole 10 MB, the narrowest (whose dictionary fills at once) over
    // a part of it.
    for (unsigned header : {16u, 9u}) {
        // The text is just over 5,000,000 bytes long, so this part takes about half a million
        // bytes of text and as many random ones, and crosses from one to the other.
        std::string data = header == 16 ? both : both.substr(4'500'000, 1'000'000);
        write("original", data);
        write("_DATA", lzw_encode(data, header));
        Calls calls;
        ASSERT_EQ(copy("DATA", "expanded", 1, 0, &calls), 0) << header;
        int status = -1;
        run_command("cmp -s " + folder.file("original") + " " + folder.file("expanded"), &status);
        EXPECT_EQ(status, 0) << header;
    }
}

TEST_F(MediaCopy, PlainCopiesReportChunksThenTheClusterSlack)
{
    write("source", std::string(100000, 's'));
    // Without -a or -m, touch sets the access time as well as the modification time, and both are
    // compared below.
    run_command("touch -d '2002-03-04 05:06:07' " + folder.file("source"));
    Calls calls;
    ASSERT_EQ(copy("source", "target", 0, 0, &calls), 0);
    // Reading the source leaves its access time, which the target takes too.
    std::string then = run_command("date -d '2002-03-04 05:06:07' +%s");
    EXPECT_EQ(run_command("stat -c %X " + folder.file("source")), then);
    EXPECT_EQ(run_command("stat -c %X " + folder.file("target")), then);
    unsigned long cluster = std::stoul(run_command("stat -f -c %S " + folder.str()));
    // The size is rounded up to whole clusters and the size itself taken off. With 4,096-byte
    // clusters, 100,000 becomes 102,400 and the slack is 2,400.
    uint32_t slack = uint32_t((100000 + cluster - 1) / cluster * cluster - 100000);
    // The first three add up to 100,000: two chunks of 49,152 and the 1,696 bytes that remain.
    EXPECT_EQ(calls.progress, (std::vector<uint32_t>{49152, 49152, 1696, slack}));
    int status = -1;
    run_command("cmp -s " + folder.file("source") + " " + folder.file("target"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_command("stat -c %Y " + folder.file("source")), run_command("stat -c %Y " + folder.file("target")));
    Calls again;
    // The last argument asks for appending, so the 100,000 bytes already in the target are
    // doubled.
    ASSERT_EQ(copy("source", "target", 0, 0, &again, 1), 0);
    EXPECT_EQ(read("target").size(), 200000u);
    EXPECT_EQ(copy("none", "target", 0, 0, &again), 22);
}

TEST_F(MediaCopy, ACopyFromAnotherFileSystemIsWholeToo)
{
    // Between a memory file system and the disk the kernel may refuse to copy file to file:
    // the bytes then go through the buffer, in the same chunks.
    char shared[] = "/dev/shm/hollvard-media.XXXXXX";
    // mkdtemp writes the final name over the X's, so this must be a writable array, and it's used
    // again for the removal below.
    ASSERT_NE(mkdtemp(shared), nullptr);
    std::string source = std::string(shared) + "/source", text;
    // A chunk of 49,152 bytes isn't a multiple of 26 (12 are left over), so each chunk starts at a
    // different letter and a repeated or swapped one would show.
    for (int i = 0; text.size() < 100000; ++i)
        text += char('a' + i % 26);
    text.resize(100000);
    std::ofstream(source, std::ios::binary) << text;
    Calls calls;
    ASSERT_EQ(yvsdcp(source.c_str(), folder.file("copied").c_str(), 0, 0, 0, 0, 0, 0, nullptr, 0, "", "", nullptr,
                     on_progress, on_cancel, &calls, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(read("copied"), text);
    // The comparison below reads three elements, so a shorter list must end the test here. What
    // follows the third isn't compared.
    ASSERT_GE(calls.progress.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(calls.progress.begin(), calls.progress.begin() + 3),
              (std::vector<uint32_t>{49152, 49152, 1696}));
    std::remove(source.c_str());
    // rmdir takes only an empty directory, so the source has to be removed first.
    rmdir(shared);
}

TEST_F(MediaCopy, ACancelOrAFailedWriteLeavesTheOldTarget)
{
    write("source", std::string(100000, 'n'));
    write("target", "the old target");
    Calls calls;
    calls.cancel_after = 1;
    EXPECT_EQ(copy("source", "target", 0, 0, &calls), 8);
    // The first question already cancels, yet one chunk has been reported by then.
    EXPECT_EQ(calls.progress, (std::vector<uint32_t>{49152}));
    EXPECT_EQ(read("target"), "the old target");
    // A write that fails half-way: the file size limit stops the copy at 60,000 bytes.
    pid_t child = fork();
    if (child == 0) {
        // By default this signal would kill the child. When it's ignored, the write fails with an
        // error that the copy can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // 60,000 falls inside the second chunk, so one full chunk has been written when the
        // failure comes.
        rlimit limit{60000, 60000};
        setrlimit(RLIMIT_FSIZE, &limit);
        Calls inner;
        // _exit leaves at once, without running the fixture's destructors or the exit handlers in
        // the child.
        _exit(copy("source", "target", 0, 0, &inner));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 21);
    write("expected", "the old target");
    int cmp = -1;
    run_command("cmp -s " + folder.file("expected") + " " + folder.file("target"), &cmp);
    EXPECT_EQ(cmp, 0);
    // This counts names that start with a dot, so no hidden working file may be left. grep exits
    // with 1 when it counts 0, hence the "|| true".
    EXPECT_EQ(run_command("ls -A " + folder.str() + " | grep -c '^\\.' || true"), "0\n");
}

TEST_F(MediaCopy, ACancelledOrFailedCopyToANewTargetLeavesNoFile)
{
    // A new target is written under its own name, so nothing of a copy that fails may stay.
    write("source", std::string(100000, 'n'));
    Calls calls;
    calls.cancel_after = 1;
    EXPECT_EQ(copy("source", "fresh", 0, 0, &calls), 8);
    struct stat st {};
    EXPECT_NE(stat(folder.file("fresh").c_str(), &st), 0);
    pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{60000, 60000};
        setrlimit(RLIMIT_FSIZE, &limit);
        Calls inner;
        _exit(copy("source", "fresh", 0, 0, &inner));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 21);
    EXPECT_NE(stat(folder.file("fresh").c_str(), &st), 0);
    EXPECT_EQ(run_command("ls -A " + folder.str() + " | grep -c '^\\.' || true"), "0\n");
    // A copy that succeeds makes the file with the source's permission bits, less the umask.
    chmod(folder.file("source").c_str(), 0750);
    // The same Calls still has cancel_after 1, but its count is already past that, so this copy
    // isn't cancelled.
    ASSERT_EQ(copy("source", "fresh", 0, 0, &calls), 0);
    ASSERT_EQ(stat(folder.file("fresh").c_str(), &st), 0);
    // umask can be read only by setting it, so it's set to 0 and put back at once.
    mode_t mask = umask(0);
    umask(mask);
    // 0750 already holds the owner's write bit. A umask of 022 leaves 0750, and 077 leaves 0700.
    EXPECT_EQ(st.st_mode & 0777, (0750u | S_IWUSR) & ~mask);
}

TEST_F(MediaCopy, TokensAreReplaced)
{
    write("text", "a%%b%HOME%c");
    Calls calls;
    // The compressed flag is set although the source exists only under its plain name, and the
    // copy must still succeed.
    ASSERT_EQ(copy("text", "out", 1, 1, &calls), 0);
    EXPECT_EQ(read("out"), "a%bD1c");
    write("open", "x%HOME");
    // A token still open at the end of the file is an error, and the target must not remain.
    EXPECT_EQ(copy("open", "open.out", 0, 1, &calls), 20);
    struct stat st {};
    EXPECT_NE(stat(folder.file("open.out").c_str(), &st), 0);
    write("unknown", "%OTHER%");
    EXPECT_EQ(copy("unknown", "u.out", 0, 1, &calls), 6);
    write("long", "%" + std::string(1100, 'x') + "%");
    // A token of 1,100 letters is refused with 29, unlike the unknown one above, which gets the
    // callback's 6.
    EXPECT_EQ(copy("long", "l.out", 0, 1, &calls), 29);
}

TEST_F(MediaCopy, MovesRenameOrCopyThenRemove)
{
    write("a", "moved");
    Calls calls;
    EXPECT_EQ(yvsdmv(folder.file("a").c_str(), folder.file("b").c_str(), 0, 5, on_progress, on_cancel, &calls), 0);
    EXPECT_EQ(read("b"), "moved");
    unsigned long cluster = std::stoul(run_command("stat -f -c %S " + folder.str()));
    // Five bytes count as one whole cluster in the last report.
    EXPECT_EQ(calls.progress.back(), cluster);
    // The first move took the source away, so the same move again finds nothing.
    EXPECT_EQ(yvsdmv(folder.file("a").c_str(), folder.file("b").c_str(), 0, 5, nullptr, nullptr, nullptr), 22);
    write("c", " and appended");
    EXPECT_EQ(yvsdmv(folder.file("c").c_str(), folder.file("b").c_str(), 1, 13, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(read("b"), "moved and appended");
    struct stat st {};
    EXPECT_NE(stat(folder.file("c").c_str(), &st), 0);
    // Another file system: the file is copied and the source removed.
    TemporaryFolder other{"hollvard-media"};
    // The process number keeps the names of test runs at the same time apart.
    std::string shm = "/dev/shm/hollvard-move-" + std::to_string(getpid());
    std::ofstream(shm) << "across";
    EXPECT_EQ(yvsdmv(shm.c_str(), folder.file("d").c_str(), 0, 6, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(read("d"), "across");
    EXPECT_NE(stat(shm.c_str(), &st), 0);
}

}  // namespace
