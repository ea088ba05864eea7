// The base layer: status lists, open modes and slot files, paths from the configuration,
// the user name, time arithmetic, message files with their routes and expansion, message
// lines and the error log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "epcbase.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with empty text cannot
// tell a missing file from an empty one.
std::string text_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file is closed before the caller opens it by name. Earlier contents are replaced.
void write_text(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs body with file descriptor 1 sent to a file; what it wrote.
template <typename F> std::string stdout_of(F body)
{
    // Text still waiting in the stdio buffer has to leave before descriptor 1 is switched, or it
    // would end up in the captured file.
    std::fflush(stdout);
    TemporaryFolder dir;
    const std::string name = dir.file("out");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0600);
    // The duplicate keeps the real standard output reachable while descriptor 1 points at the
    // file; the second dup2 puts it back.
    const int saved = ::dup(1);
    ::dup2(fd, 1);
    body();
    // This flush must come before descriptor 1 is restored. Otherwise what body printed through
    // stdio would go to the real output and the result would lack it.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    // The file is read while dir is still alive; the string is built before the folder's
    // destructor runs.
    return text_of(name);
}

} // namespace

TEST(StatusList, KeepsFiveNumbersFirstFailureFirst)
{
    // A null pointer stands for an empty list: the first epcst_add creates it, and the returned
    // pointer has to replace the old one.
    epcstatus *st = nullptr;
    // Six codes go into five places. Codes 1 to 5 keep the order in which they were added, and the
    // sixth does not displace one of them.
    for (int32_t code = 1; code <= 6; ++code)
        st = epcst_add(st, code);
    EXPECT_EQ(st->code[0], 1);
    EXPECT_EQ(st->code[4], 5);
    EXPECT_EQ(epcst_take(st), 1);
    EXPECT_EQ(epcst_first(nullptr), 0);
    // The fallback list is never freed and starts with 15.
    epcstatus *fallback = trcglobal_ssepcgmstatus();
    EXPECT_EQ(fallback->code[0], 15);
    // Freeing the fallback list must do no harm, because callers hand over a list without knowing
    // where it came from; the next call still finds 15 in it.
    epcst_free(fallback);
    EXPECT_EQ(trcglobal_ssepcgmstatus()->code[0], 15);
    EXPECT_EQ(epclsfinit(), 0);
    // The second epclsfinit has to succeed and leave the same object in place, since a replacement
    // would strand pointers taken after the first call.
    core_lsf *first = trcglobal()->lsf;
    EXPECT_EQ(epclsfinit(), 0);
    EXPECT_EQ(trcglobal()->lsf, first);
    // The result tells whether the thread had state to give up: 1 for the first call, 0 once
    // nothing is attached.
    EXPECT_EQ(ss_trc_thread_detach(), 1);
    EXPECT_EQ(ss_trc_thread_detach(), 0);
}

TEST(FileLayer, OpenModesKeepCreateAndAppend)
{
    TemporaryFolder dir;
    const std::string name = dir.file("f");
    write_text(name, "abc");
    sepcffile *f = sepcffopen(name.c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    sepcffclose(f);
    EXPECT_EQ(text_of(name), "abc");  // "w" never truncates
    EXPECT_EQ(sepcffopen(dir.file("missing").c_str(), "rb"), nullptr);
    f = sepcffopen(name.c_str(), "a");
    // The result counts the write as a whole, not its bytes. Two bytes appended to the three
    // already there put the position at 5.
    ASSERT_EQ(sepcffwrite("de", 2, 1, f), 1);
    EXPECT_EQ(sepcfftell(f), 5);
    EXPECT_EQ(sepcffseek(f, 100, 0), 0);  // past the end is allowed
    // The third argument works like the C library's whence, so -1 with 2 is one byte before the
    // end.
    EXPECT_EQ(sepcffseek(f, -1, 2), 0);
    sepcffclose(f);
    EXPECT_EQ(text_of(name), "abcde");
    f = sepcffopen(name.c_str(), "rb");
    char buffer[8];
    EXPECT_EQ(sepcffread(buffer, 5, 1, f), 1);
    EXPECT_EQ(sepcffread(buffer, 1, 1, f), 0);
    // At the end of the file the block reader returns the marker EPC_END, which callers have to
    // tell apart from a record pointer before they use or free it.
    EXPECT_EQ(epcfread_block(nullptr, f, 4), EPC_END);
    sepcffclose(f);
    // An empty source appends nothing.
    const std::string empty = dir.file("empty");
    write_text(empty, "");
    sepcffile *dst = sepcffopen(name.c_str(), "rb+");
    sepcffile *src = sepcffopen(empty.c_str(), "rb");
    EXPECT_EQ(epcfappend(dst, src), 0);
    sepcffclose(src);
    src = sepcffopen(name.c_str(), "rb");
    EXPECT_EQ(epcfsize(nullptr, src), 5);
    // A null file gives -1, so a size of 0 still means an empty file.
    EXPECT_EQ(epcfsize(nullptr, nullptr), -1);
    sepcffclose(src);
    sepcffclose(dst);
    EXPECT_EQ(text_of(name), "abcde");
}


// Reads are buffered, but the reader's position is the one of unbuffered reads for every
// other use of the file: its offset, a write, a seek, the handle, and bytes that another
// handle appends after the reader met the end.
TEST(FileLayer, ReadAheadKeepsTheReadersPosition)
{
    TemporaryFolder dir;
    const std::string name = dir.file("f");
    write_text(name, "0123456789abcdef");
    sepcffile *f = sepcffopen(name.c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    char buffer[32] = {};
    ASSERT_EQ(sepcffread(buffer, 4, 1, f), 1);
    EXPECT_EQ(sepcfftell(f), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // The reader stands at 4 although the buffer may already hold the whole file. The write must
    // land on bytes 4 and 5, not where the read-ahead left the descriptor, and bytes buffered
    // before it must not be served again.
    ASSERT_EQ(sepcffwrite("XY", 2, 1, f), 1);
    EXPECT_EQ(sepcfftell(f), 6);
    ASSERT_EQ(sepcffread(buffer, 3, 1, f), 1);
    EXPECT_EQ(std::string(buffer, 3), "678");
    // Whoever takes the raw descriptor works with the kernel's offset, so that offset has to match
    // the logical one: 4 read, 2 written, 3 read, which makes 9.
    EXPECT_EQ(::lseek(sepcffhandle(f), 0, SEEK_CUR), 9);
    // A relative seek counts from the logical position: 9 plus 2 is 11, where the letter b stands.
    ASSERT_EQ(sepcffseek(f, 2, 1), 0);
    ASSERT_EQ(sepcffread(buffer, 2, 1, f), 1);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    ASSERT_EQ(sepcffseek(f, 0, 0), 0);
    ASSERT_EQ(sepcffread(buffer, 16, 1, f), 1);
    EXPECT_EQ(std::string(buffer, 16), "0123XY6789abcdef");
    // This read meets the end on purpose. The reader must not remember that state, because the
    // next lines append through another handle and expect the same reader to go on with the new
    // bytes.
    EXPECT_EQ(sepcffread(buffer, 1, 1, f), 0);
    sepcffile *g = sepcffopen(name.c_str(), "a");
    ASSERT_EQ(sepcffwrite("gh", 2, 1, g), 1);
    sepcffclose(g);
    ASSERT_EQ(sepcffread(buffer, 2, 1, f), 1);
    EXPECT_EQ(std::string(buffer, 2), "gh");
    EXPECT_EQ(sepcfftell(f), 18);
    sepcffclose(f);
    EXPECT_EQ(text_of(name), "0123XY6789abcdefgh");
}
TEST(FileLayer, SlotFileHasItsFullSizeAndHeader)
{
    TemporaryFolder dir;
    const std::string name = dir.file("slots");
    const int fd = epciocreate(name.c_str(), 0, 5, 1084, 1, 0);
    ASSERT_GE(fd, 0);
    sepcfclose(fd);
    // The size is the 28 header bytes plus 5 slots of 1084 bytes: 28 + 5420 = 5448. The file has
    // its full length from the start, before a slot is used.
    EXPECT_EQ(run_command("stat -c %s " + name), "5448\n");
    EXPECT_EQ(run_command("stat -c %a " + name), "600\n");
    // The header is read as seven unsigned words of four bytes in the machine's own byte order;
    // the third repeats the file size. A width of 28 keeps them on one line, and tr squeezes the
    // padding of od.
    EXPECT_EQ(run_command("od -A n -w28 -t u4 -N 28 " + name + " | tr -s ' '"), " 1 0 5448 28 1 0 0\n");
    // Missing parent directories are not created, and the failure is reported as -1 in place of a
    // descriptor.
    EXPECT_EQ(epciocreate(dir.file("no/such/dir").c_str(), 0, 5, 1084, 1, 0), -1);
}

TEST(Paths, FromTheProductHomeAndTheRegistryVariables)
{
    unsetenv("rastoke");
    char *out = nullptr;
    // Without the home variable the call returns a status list and leaves the output null, so
    // there is a list to free but no path.
    epcstatus *st = sepcfadmin_dir(&out);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->code[0], 163);
    EXPECT_EQ(out, nullptr);
    epcst_free(st);
    setenv("rastoke", "/opt/trace", 1);
    ASSERT_EQ(sepcfadmin_dir(&out), nullptr);
    EXPECT_STREQ(out, "/opt/trace/admin");
    // The path belongs to the caller and goes back through core_free; out is then reused for the
    // next call.
    core_free(out);
    setenv("VUR_COL", "", 1);
    ASSERT_EQ(sepcfget_admin_path(&out, "VUR_COL", "collect.dat", 0), nullptr);
    EXPECT_STREQ(out, "/opt/trace/admin/collect.dat");
    core_free(out);
    // A full path in the variable replaces both the admin directory and the default file name.
    setenv("VUR_COL", "/elsewhere/c.dat", 1);
    ASSERT_EQ(sepcfget_admin_path(&out, "VUR_COL", "collect.dat", 0), nullptr);
    EXPECT_STREQ(out, "/elsewhere/c.dat");
    core_free(out);
    unsetenv("VUR_COL");
    epcsmpaths paths;
    ASSERT_EQ(epcsm_get_paths(&paths), nullptr);
    // Unlike the plain admin path, this directory ends in a slash, so a file name can be appended
    // directly.
    EXPECT_STREQ(paths.cdf_dir, "/opt/trace/admin/cdf/");
    EXPECT_STREQ(paths.collector, "/opt/trace/bin/dwyrcol");
    EXPECT_EQ(paths.version, 2);
    epcsm_free_paths(&paths);
    // The environment is shared by the whole test process, so the variable is taken out again for
    // the tests that follow.
    unsetenv("rastoke");
}

TEST(Host, UserNameFieldAndSystemText)
{
    // The field is exactly 8 bytes wide. A name of 8 or more characters fills it without a
    // terminator, which is why it is read with strnlen and not as a C string.
    char field[8];
    sepcoget_username(field);
    std::string user = run_command("id -un");
    user = user.substr(0, user.find('\n'));
    EXPECT_EQ(std::string(field, strnlen(field, 8)), user.substr(0, 8));
    for (size_t i = user.size(); i < 8; ++i)
        EXPECT_EQ(field[i], 0);
    char computer[17], os[32];
    EXPECT_EQ(sepcoget_sysinfo(computer, os, sizeof os), 0);
    // Searching backwards from position 0 can match at the start only, so this is a test for a
    // prefix.
    EXPECT_EQ(std::string(os).rfind("Linux ", 0), 0u) << os;
    EXPECT_NE(std::string(os).find(", Build "), std::string::npos);
}

TEST(Time, AddSecondsCarriesTheFraction)
{
    // With 1000 fraction units to the second, 600 + 500 = 1100 leaves 100 and carries 1. The
    // seconds become 55 + 10 + 1 = 66, which is 6 in the next minute and rolls minute, hour, day,
    // month and year over.
    const epctdate base = {{2026, 12, 31, 23, 59, 55}, 600};
    const epcinterval interval = {10, 500};
    epctdate out = {};
    ASSERT_EQ(epct_add_seconds(&out, &base, &interval, 1000, nullptr), 0);
    EXPECT_EQ(out.fraction, 100);
    EXPECT_EQ(out.date.year, 2027);
    EXPECT_EQ(out.date.month, 1);
    EXPECT_EQ(out.date.day, 1);
    EXPECT_EQ(out.date.second, 6);
    const epcdate zero = {};
    EXPECT_EQ(epct_is_zero(&zero), 1);
    EXPECT_EQ(epct_is_zero(&base.date), 0);
    // The local date of time 0, as the C library's date command gives it.
    epcdate epoch = {};
    ASSERT_EQ(sepct_epoch_date(&epoch), nullptr);
    // The expected year comes from the date command, because time 0 falls in 1969 in zones west of
    // Greenwich. The cut to four characters drops the newline.
    EXPECT_EQ(std::to_string(epoch.year), run_command("date -d @0 +%Y").substr(0, 4));
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The subfolder has to exist first, since an output stream creates a file but no
        // directories.
        std::filesystem::create_directories(dir_.path() / "TSTP");
        write_text(dir_.file("TSTP/TST.msg"), "1, plain text\n2, name %s count %d tail\n3, %c-%x\n");
        // A value inherited from the calling shell would make the first open in the test succeed,
        // so the variable is cleared for each test.
        unsetenv("TST_MSB");
    }
    TemporaryFolder dir_;
};

TEST_F(Messages, FacilityFilesOpenByTheirVariableAndExpandLoggedValues)
{
    epcmsbhandle h = {};
    EXPECT_EQ(vur__open_facility_msb(&h, "TSTP", "TST"), 310);
    // The variable names the base folder; the facility's subfolder and the file TST.msg are found
    // below it.
    setenv("TST_MSB", dir_.str().c_str(), 1);
    ASSERT_EQ(vur__open_facility_msb(&h, "TSTP", "TST"), 0);
    char buffer[64];
    EXPECT_STREQ(vur__get_facmsg_msb(&h, 1, buffer, sizeof buffer), "plain text");
    // Builds a logged value: a four-byte message number in native order, the data format with its
    // terminator, then the raw arguments packed without padding.
    auto value = [](int32_t number, const std::string &format, const std::vector<uint8_t> &args) {
        std::vector<uint8_t> v(4);
        std::memcpy(v.data(), &number, 4);
        v.insert(v.end(), format.begin(), format.end());
        v.push_back(0);
        v.insert(v.end(), args.begin(), args.end());
        return v;
    };
    std::vector<uint8_t> args = {'a', 'b', 0};
    const int32_t seven = 7;
    args.insert(args.end(), reinterpret_cast<const uint8_t *>(&seven), reinterpret_cast<const uint8_t *>(&seven) + 4);
    // A length of -1 stands for the full size of the bytes. The first case passes 4 of its 5
    // bytes, so the parser sees the number alone and must not look for a format behind it.
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t length;
        const char *expected;
    } cases[] = {
        {value(1, "", {}), 4, "1-plain text"},
        {value(2, "%s%d", args), -1, "2-name ab count 7 tail"},
        {value(2, "%d%s", args), -1, "2-name %s count  -- Msb Format expected %s, but Data Format found %d"},
        {value(2, "%s", {'x', 0}), -1, "2-name x count "},
        {value(3, "%c%x", {'Q', 0xff, 0, 0, 0}), -1, "3-Q-ff"},
        // A value cut inside its string argument stops before it.
        {value(2, "%s", {'x', 'y'}), -1, "2-"},
    };
    for (const Case &c : cases) {
        char *out = nullptr;
        const int32_t length = c.length >= 0 ? c.length : int32_t(c.bytes.size());
        // Mismatched or cut data still returns 0; the trouble shows in the text. When the message
        // wants %s and the data says %d, the expansion stops there and a note is added. When the
        // data runs out of formats, the text ends before the next placeholder.
        ASSERT_EQ(vur_parse_msb_buffer(&h, c.bytes.data(), 0, &out, length), 0);
        EXPECT_STREQ(out, c.expected);
        core_free(out);
    }
    ls_msg_close(h.file);
    // The file is closed before its environment ends, and the environment's memory is released
    // last, since ls_env_end still works on it.
    ls_env_end(static_cast<ls_env *>(h.env));
    std::free(h.env);
    unsetenv("TST_MSB");
}

TEST(MessageLines, NumberedLinesAndTheirLimit)
{
    ASSERT_EQ(vur__open_msb(0), 0);
    ls_msgfile *opened = trcglobal()->msb.file;
    ASSERT_EQ(vur__open_msb(0), 0);
    EXPECT_EQ(trcglobal()->msb.file, opened);  // opened once per thread
    // The number is padded with zeros to five digits, and the line is compared with the text
    // looked up for the same number.
    EXPECT_EQ(stdout_of([] { epcst_free(epcmsgout(7, nullptr)); }), std::string("VUR-00007: ") + epcmsb_get_msg(7) + "\n");
    EXPECT_EQ(stdout_of([] { epcst_free(epcmsgout(0, nullptr)); }), "Error: no message provided\n");
    // With number 0 the given text is printed unchanged: no prefix and no newline.
    EXPECT_EQ(stdout_of([] { epcst_free(epcmsgout(0, "as is")); }), "as is");
    const std::string long_line = stdout_of([] { epcst_free(epcmsgout(7, std::string(300, 'z').c_str())); });
    // The limit covers the whole line. The newline is its last character, so an overlong text has
    // to be cut early enough to leave room for it.
    EXPECT_EQ(long_line.size(), 116u);
    EXPECT_EQ(long_line.back(), '\n');
    EXPECT_NE(std::string(epcmsb_get_msg(7)).find("version"), std::string::npos);
}

TEST(ErrorLog, LinePairsAndTheStandardOutputFallback)
{
    TemporaryFolder dir;
    const auto old = std::filesystem::current_path();
    // The log is opened by a relative name, so the working directory decides where it lands. It is
    // put back at the end, before the temporary folder goes away.
    std::filesystem::current_path(dir.path());
    // Detaching drops the thread's state, so the next entry opens a log in the new directory.
    ss_trc_thread_detach();
    epcerrlog(15);
    epcerrlog(239, "error reading dcf body");
    const std::string log = text_of("VUR_ERROR.LOG");
    const std::string pid = "Pid:" + std::to_string(getpid()) + " ";
    ASSERT_EQ(log.rfind(pid, 0), 0u) << log;
    // The first entry gives no text and gets the message for 15. A blank line separates it from
    // the next entry, which starts with the process number again.
    EXPECT_NE(log.find("\nout of memory\n\n" + pid), std::string::npos) << log;
    EXPECT_NE(log.find("\nerror reading dcf body\n"), std::string::npos) << log;
    // Date and time in DD-MON-YY hh:mi:ss.
    const std::string stamp = log.substr(pid.size(), log.find('\n') - pid.size());
    // Nine characters of date, a space and eight of time make 18.
    EXPECT_EQ(stamp.size(), 18u) << stamp;
    EXPECT_EQ(stamp[2], '-');
    // A log that cannot be opened sends the entries to standard output.
    ss_trc_thread_detach();
    ::chmod("VUR_ERROR.LOG", 0400);
    if (::geteuid() == 0) {
        std::filesystem::remove("VUR_ERROR.LOG");
        // A directory under the log's name cannot be opened for writing even by root.
        std::filesystem::create_directory("VUR_ERROR.LOG");  // root writes through modes
    }
    const std::string out = stdout_of([] { epcerrlog(15); });
    EXPECT_EQ(out.rfind("Could not open error log\n" + pid, 0), 0u) << out;
    // The fallback state must not outlive this test: the data file test below expects its entry in
    // a log file and does not detach before it.
    ss_trc_thread_detach();
    std::filesystem::current_path(old);
}

TEST(DataFile, RecordReaderStopsAtTheEndAndAtCutRecords)
{
    TemporaryFolder dir;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string name = dir.file("d.dat");
    sepcffile *w = sepcffopen(name.c_str(), "wb+");
    ASSERT_EQ(epcver_write(w, nullptr), 0);
    // The first word is the record's length and counts itself: nine words of four bytes are 36.
    // The second word is the type.
    const uint32_t header[9] = {36, 30, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(sepcffwrite(header, 4, 9, w), 1);
    // This record announces 1000 bytes but only 12 follow, as when a writer is stopped halfway.
    const uint32_t cut[3] = {1000, 27, 1};
    ASSERT_EQ(sepcffwrite(cut, 4, 3, w), 1);
    sepcffclose(w);
    sepcffile *f = epcdcfopen(name.c_str());
    ASSERT_NE(f, nullptr);
    // The VERSION record has to be read first, because it stands before the data records and moves
    // the reader to them.
    core_free(epcverread(f));
    void *r = epcdcfread(f);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r, EPC_END);
    // The returned record begins with its type, as the length word is not part of it. The length
    // is asked for separately and still counts that word, hence 36.
    EXPECT_EQ(static_cast<uint32_t *>(r)[0], 30u);
    EXPECT_EQ(epcdcf_last_length(), 36);
    core_free(r);
    // A cut record ends the reading like a normal end of file; the difference is the entry in the
    // error log.
    EXPECT_EQ(epcdcfread(f), EPC_END);
    sepcffclose(f);
    EXPECT_NE(text_of("VUR_ERROR.LOG").find("error reading dcf body"), std::string::npos);
    ss_trc_thread_detach();
    std::filesystem::current_path(old);
}
