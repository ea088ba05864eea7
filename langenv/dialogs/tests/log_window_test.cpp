// The log window over the interpreter's real log file: nothing without a log, the whole file
// on show, what the interpreter logs and what another process appends at the end, the toggle's
// label following the interpreter's report, Off hiding the window, a second log command
// reloading from the new file, and a file of exactly 512 bytes shown whole.
#include "dialog_host.h"
#include "dialogs_internal.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

enum { V_TOGGLE = 0, V_OFF = 1, V_CLOSE = 2, V_TEXT = 3 };

class LogWindow : public DialogHost, public testing::Test {
protected:
    // Googletest builds a new fixture for each test, so each test gets its own folder object for
    // its log files.
    TemporaryFolder folder{"deulw"};

    static std::string read(const std::string &path)
    {
        // A file that cannot be opened reads as an empty string, not as a failure, so a test
        // comparing with it also checks that the shown text is not empty.
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    uint32_t console(const std::string &line)
    {
        // Only a result of exactly 1 counts as failure; whatever else the interpreter returns
        // becomes 0.
        return deiininterpret(c, interpreter(), (line + "\n").c_str(), 1) == 1 ? 1u : 0u;
    }
    std::string shown_text(ui_window *w)
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(t, V(w, V_TEXT), &a);
        // A null text or a length of zero or less gives an empty string, so a negative length is
        // never cast to a huge size_t. The copy is made before uitef releases the attributes.
        std::string s(a.value.text ? a.value.text : "", a.value.text && a.value.length > 0 ? size_t(a.value.length) : 0);
        uitef(t, &a);
        return s;
    }
    std::string button(ui_window *w, uint32_t i)
    {
        ui_pushb_attrs a{};
        a.mask = 0x1;
        uipbg(t, V(w, i), &a);
        std::string s(a.label.text ? a.label.text : "", a.label.text && a.label.length > 0 ? size_t(a.label.length) : 0);
        uipbf(t, &a);
        return s;
    }
    // Runs the event loop for a while, as the person waits.
    void wait(int milliseconds)
    {
        // Steps of 20 ms: 800 gives 40 rounds of pump and sleep, 100 gives 5, and anything below
        // 20 gives none.
        for (int i = 0; i < milliseconds / 20; ++i) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Takes the name without its extension: the tests read the log back from base + ".log".
    ui_window *log_to(const std::string &base)
    {
        ui_window *lg = deulgopen(ui, nullptr);
        put(lg, 1, base);
        check(lg, 5, true);
        press(lg, 6);
        return deulwfind(ui, 0);
    }
};

TEST_F(LogWindow, WithoutALogNothingIsShown)
{
    ui_window *w = deulwopen(ui, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(shown(w));
}

TEST_F(LogWindow, FollowsTheInterpreterAndAnotherWriter)
{
    const std::string base = folder.file("session");
    ui_window *w = log_to(base);
    ASSERT_NE(w, nullptr) << error_texts;
    EXPECT_TRUE(reported.empty()) << error_texts;
    ASSERT_TRUE(shown(w)) << "the log dialog's last box opens the window";
    EXPECT_EQ(button(w, V_TOGGLE), "Disable");
    ASSERT_EQ(console(".show libraries"), 0u);
    // Compared without a wait: the command's output must be on show as soon as the command
    // returns.
    EXPECT_EQ(shown_text(w), read(base + ".log"));
    EXPECT_FALSE(shown_text(w).empty());
    ui_tedit_attrs caret{};
    caret.mask = 0x4;
    uiteg(t, V(w, V_TEXT), &caret);
    EXPECT_EQ(caret.cursorpos, int32_t(shown_text(w).size())) << "the caret after the new text";
    run_command("echo 'a line from elsewhere' >> " + base + ".log");
    // The shell wrote this line behind the interpreter's back, so the event loop has to run before
    // the window can pick it up.
    wait(800);
    const std::string now = shown_text(w);
    EXPECT_EQ(now, read(base + ".log"));
    // The line has 21 characters, and its line feed makes 22.
    EXPECT_EQ(now.substr(now.size() - 22), "a line from elsewhere\n");
}

TEST_F(LogWindow, TheToggleFollowsTheInterpreterAndOffHidesTheWindow)
{
    ui_window *w = log_to(folder.file("toggle"));
    ASSERT_TRUE(w && shown(w)) << error_texts;
    press(w, V_TOGGLE);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_EQ(button(w, V_TOGGLE), "Enable");
    deiin_request r{};
    r.mask = 0x100000;
    deiinget(c, interpreter(), &r);
    EXPECT_EQ(r.logging, 0);
    // Typed at the interpreter instead of pressed in the window, so the label can only change
    // through the interpreter's report.
    ASSERT_EQ(console(".enable logging"), 0u);
    EXPECT_EQ(button(w, V_TOGGLE), "Disable") << "the interpreter's report changes the label";
    press(w, V_OFF);
    wait(100);
    EXPECT_FALSE(shown(w));
    deiin_request g{};
    g.mask = 0x80000;
    deiinget(c, interpreter(), &g);
    EXPECT_EQ(g.log, nullptr);
}

TEST_F(LogWindow, ASecondLogCommandReloadsFromTheNewFile)
{
    ui_window *w = log_to(folder.file("first"));
    ASSERT_TRUE(w && shown(w)) << error_texts;
    ASSERT_EQ(console(".show libraries"), 0u);
    ASSERT_FALSE(shown_text(w).empty());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // log command opens the file to append.
    std::ofstream(folder.file("second.log")) << "kept before\n";
    ASSERT_EQ(console(".log file " + folder.file("second") + " append"), 0u);
    wait(100);
    EXPECT_TRUE(shown(w));
    // rfind from position 0 is a prefix test: it gives 0 when the text starts with the line,
    // otherwise npos.
    EXPECT_EQ(shown_text(w).rfind("kept before\n", 0), 0u) << shown_text(w);
    EXPECT_EQ(shown_text(w), read(folder.file("second.log")));
}

TEST_F(LogWindow, AFileOfExactly512BytesShowsWhole)
{
    const std::string path = folder.file("exact.log");
    std::string bytes;
    for (int i = 0; bytes.size() < 512; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    bytes.resize(511);
    bytes += "\n";
    std::ofstream(path, std::ios::binary) << bytes;
    ui_window *plain = host.window(200, 100);
    ui_view_attrs va{};
    va.mask = 0x4 | 0x10;
    va.width = 200;
    va.height = 100;
    ui_tedit_attrs te{};
    ui_view *view = uitec(t, uiwngc(t, plain), &va, &te);
    ca_buffered_file *log = scabopen(c, path.c_str(), "r");
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(deulwreload(c, t, view, log), 0u);
    // The log is destroyed before the text is read back, so the view must hold the text itself.
    scabdestroy(c, log);
    ui_tedit_attrs a{};
    a.mask = 0x20;
    uiteg(t, view, &a);
    EXPECT_EQ(std::string(a.value.text, size_t(a.value.length)), bytes);
    uitef(t, &a);
    uiwnd(t, plain);
}

// Each bad byte gets its own question mark: the cut-off E2 82 gives two, the surrogate ED A0 80
// three. After C3 the "(" survives. Without UTF-8 the high bytes pass unchanged, but a zero byte
// is still replaced.
TEST(LogText, BytesTheSessionCannotShowBecomeQuestionMarks)
{
    struct {
        std::string in;
        bool utf8;
        std::string out;
    } cases[] = {
        {std::string("a\0b", 3), false, "a?b"},
        {"caf\xC3\xA9", true, "caf\xC3\xA9"},
        {"caf\xC3\xA9", false, "caf\xC3\xA9"},
        {"\xC3(", true, "?("},
        {"\xE2\x82", true, "??"},
        {"\xED\xA0\x80", true, "???"},
        {"\xF0\x9F\x98\x80!", true, "\xF0\x9F\x98\x80!"},
        {"\xC0\xAF", true, "??"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(deud::displayable(k.in, k.utf8), k.out) << k.in;
}

}  // namespace
