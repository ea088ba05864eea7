// Letters of any script on the screen: brisolt started as a person starts it on a private X
// server, in a UTF-8 session, a letter its dialog's font lacks typed into the Connect dialog,
// and the field's picture compared with the same letter drawn by ImageMagick in the font that
// fontconfig names for it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

struct letter_case {
    const char *name;
    const char *letter;  // in UTF-8
    const char *code;    // its code point in hexadecimal, as fontconfig's charset takes it
};

void PrintTo(const letter_case &k, std::ostream *os) { *os << k.name; }

struct LettersOnADisplay : ::testing::TestWithParam<letter_case> {};

// A letter the dialog's Liberation Sans lacks (the Japanese 東, the Hebrew ש), typed into the
// User Name field, shows as the letter the machine's font for it draws, not as the face's empty
// box: its black pixels in the field are exactly those of ImageMagick's unsmoothed letter at the
// field's 11 pixels in the font fontconfig names for that face and letter, once both are cut to
// their ink.
TEST_P(LettersOnADisplay, ALetterIsDrawnByAFontThatHoldsIt)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("ymbmenu-letters");
    const std::string letter = GetParam().letter;
    ASSERT_TRUE(put_characters_on_keyboard(letter));
    const std::string font = trimmed(run_command("fc-match 'Liberation Sans:charset=" + std::string(GetParam().code) +
                                                 "' file | sed 's/^:file=//'"));
    ASSERT_FALSE(font.empty()) << "no font of the machine holds the letter";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.str().c_str()) != 0 || !freopen((dir.str() + "/said.txt").c_str(), "w", stdout) || dup2(1, 2) < 0)
            _exit(126);
        const std::string display = "DISPLAY=" + test_display().name;
        char *const env[] = {const_cast<char *>("PATH=/usr/bin:/bin"), const_cast<char *>(display.c_str()),
                             const_cast<char *>("NLS_LANG=AMERICAN_AMERICA.UTF8"), nullptr};
        execle(BRISOLT, BRISOLT, "batch=no", static_cast<char *>(nullptr), env);
        _exit(127);
    }
    const std::string main = find_window("^Tarvex Runtime$");
    ASSERT_FALSE(main.empty()) << "no main window appeared";
    // File > Connect...: the File menu is clicked until its pull-down shows.
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(main))));
    std::string connect;
    for (int i = 0; i < 20 && connect.empty(); ++i) {
        run_command("xdotool mousemove --window " + main + " 20 10 click 1");
        wait_until_all_idle();
        if (trimmed(run_command("xdotool search --onlyvisible --class '^#menu$' 2>/dev/null")).empty())
            continue;
        run_command("xdotool mousemove --window " + main + " 30 92 click 1");
        connect = find_window("^Connect$", 5000);
    }
    ASSERT_FALSE(connect.empty()) << "no Connect dialog";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(connect))));
    run_command("xdotool mousemove --window " + connect + " 195 21 click 1");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(connect))));
    run_command("xdotool type '" + letter + "'");
    // The keyboard moves on to the next field, taking the caret out of the one the letter is in.
    run_command("xdotool key Tab");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(connect))));
    const std::string shot = dir.file("connect.png"), got = dir.file("got.png"), expected = dir.file("expected.png");
    int status = 0;
    run_command("import -window " + connect + " " + shot, &status);
    ASSERT_EQ(status, 0);
    // The User Name field's inside up to where a caret after one letter would stand.
    run_command("convert " + shot + " -crop 15x24+102+9 +repage -threshold 50% -trim +repage " + got, &status);
    ASSERT_EQ(status, 0);
    run_command("convert -font '" + font + "' -density 72 -pointsize 11 +antialias label:" + letter +
                    " -threshold 50% -trim +repage " + expected,
                &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("identify -format '%wx%h' " + got), run_command("identify -format '%wx%h' " + expected));
    EXPECT_EQ(trimmed(run_command("compare -metric AE " + got + " " + expected + " null: 2>&1")), "0");
    kill(child, SIGTERM);
    int ended = 0;
    waitpid(child, &ended, 0);
}

INSTANTIATE_TEST_SUITE_P(Letters, LettersOnADisplay,
                         ::testing::Values(letter_case{"Japanese", "\u6771", "6771"},
                                           letter_case{"Hebrew", "\u05E9", "5e9"}),
                         [](const ::testing::TestParamInfo<letter_case> &info) {
                             return std::string(info.param.name);
                         });
