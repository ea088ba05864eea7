// What is typed into a unit of a library that was saved once under a name, and not applied,
// still reaches the library file: Quit asks to apply it and then to save the library, and the
// navigator's Save Library takes it along. Driven on a private X server with xdotool's clicks
// on a qdenv started with nothing set; the saved file is read with strings.
#include <gtest/gtest.h>

#include <string>

#include "qdenv_display_steps.h"

using namespace qdenv_steps;

namespace {

class LibraryEditsOnADisplay : public QdenvDisplayCase {};

// A click on an alert's first button, Yes, left of its middle near the bottom: of two buttons
// the one just left of the middle, of three (Yes, No, Cancel) the one a button further left.
void yes(const std::string &alert, int buttons = 2)
{
    run_command("eval $(xdotool getwindowgeometry --shell " + alert + "); xdotool mousemove --window " + alert +
                (buttons == 2 ? " $((WIDTH / 2 - 33))" : " $((WIDTH / 2 - 87))") + " $((HEIGHT - 32)) click --delay 0 1");
}

// The alert titled as the interpreter's questions are, other than the one answered before,
// once shown and idle, with its words.
std::string question(const TemporaryFolder &folder, const std::string &shot, std::string *words,
                     const std::string &answered = "")
{
    const std::string alert = shown_window("^Quarro$", answered);
    if (alert.empty())
        return {};
    *words = window_words(alert, folder.file(shot));
    return alert;
}

// The Navigator menu on the library's row (a click on the outline's empty part first makes the
// navigator the active document, so that the row stands where it was read): Create, Delete,
// Duplicate, List, -, three compile entries, -, Open Library, Save Library, Save Library As...
bool library_command(const std::string &navigator, const std::string &on_library, int entries_before)
{
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    return wait_until_idle(uint32_t(std::stoul(navigator))) &&
           choose_in_menu(navigator, on_library, 1, entries_before, 2);
}

// Save Library As with `name` typed into its dialog and OK clicked; true once the file is written.
bool saved_as(const std::string &navigator, const std::string &on_library, const TemporaryFolder &folder,
              const std::string &name)
{
    if (!library_command(navigator, on_library, 9))
        return false;
    const std::string dialog = shown_window("^Save Library As$");
    if (dialog.empty() || !wait_until_idle(uint32_t(std::stoul(dialog))))
        return false;
    run_command("xdotool type --window " + dialog + " " + name + " && eval $(xdotool getwindowgeometry --shell " +
                dialog + "); xdotool mousemove --window " + dialog + " $((WIDTH / 2 - 15)) $((HEIGHT - 28)) click --delay 0 1");
    const std::string file = folder.file(name + ".qrl");
    run_command("timeout 20 sh -c 'while [ ! -s \"" + file + "\" ]; do sleep 0.05; done'");
    return wait_until_idle(uint32_t(std::stoul(navigator))) && !run_command("strings -a '" + file + "'").empty();
}

// `typed` typed at the start of the editor's text, which a click low in the text makes active
// (the window's menu bar shows then, and moves what is under it) and Ctrl+Home takes to its
// start.
bool typed_into(const std::string &editor, const std::string &typed)
{
    run_command("eval $(xdotool getwindowgeometry --shell " + editor + "); xdotool windowraise " + editor +
                " mousemove --window " + editor + " $((WIDTH / 2)) $((HEIGHT - 60)) click --delay 0 1");
    if (!wait_until_idle(uint32_t(std::stoul(editor))))
        return false;
    run_command("xdotool key --window " + editor + " ctrl+Home && xdotool type --window " + editor + " -- '" + typed +
                "' && xdotool key --window " + editor + " Return");
    return wait_until_idle(uint32_t(std::stoul(editor)));
}

std::string file_text(const std::string &file) { return run_command("strings -a '" + file + "'"); }

}  // namespace

// A new library with a unit typed into and applied, saved with Save Library As, then typed into
// again without Apply: Quit, after "End the session?", asks to apply the unit's changes and then
// to save the library, and the file holds both lines; the navigator's Save Library, asked
// nothing, writes the unapplied line too; its Close Library asks whether to save, and Yes does.
TEST_F(LibraryEditsOnADisplay, TextTypedAfterSaveAsAndNotAppliedReachesTheLibraryFile)
{
    enum class ending { quit, save_library, close_library };
    const struct {
        const char *what;
        ending how;
    } cases[] = {{"Save Library", ending::save_library},
                 {"Close Library", ending::close_library},
                 {"Quit", ending::quit}};
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(wait_until_no_windows()) << "the previous case's windows stayed on the display";
        TemporaryFolder folder{"qdenv-library-edits"};
        bare_environment qdenv(folder);
        ASSERT_FALSE(qdenv.pid.empty());
        const std::string navigator = started_navigator();
        ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
        std::string on_library;
        const std::string editor = applied_unit_of_a_new_library(navigator, "-- applied first", &on_library);
        ASSERT_FALSE(editor.empty()) << "no editor on the new unit";
        ASSERT_TRUE(saved_as(navigator, on_library, folder, "kept")) << "Save Library As wrote no kept.qrl";
        const std::string file = folder.file("kept.qrl");
        ASSERT_NE(file_text(file).find("-- applied first\nPROCEDURE gamma IS"), std::string::npos) << file_text(file);
        ASSERT_TRUE(typed_into(editor, "-- typed after the save"));

        if (test.how == ending::save_library) {
            ASSERT_TRUE(library_command(navigator, on_library, 8)) << "the Navigator pull-down did not open";
            run_command("timeout 20 sh -c 'until strings -a \"" + file +
                        "\" | grep -q \"typed after the save\"; do sleep 0.05; done'");
            EXPECT_NE(file_text(file).find("-- typed after the save\n-- applied first\nPROCEDURE gamma IS"),
                      std::string::npos)
                << file_text(file);
            continue;
        }
        std::string words;
        if (test.how == ending::close_library) {
            ASSERT_TRUE(library_command(navigator, on_library, 11)) << "the Navigator pull-down did not open";
            const std::string alert = question(folder, "close.png", &words);
            ASSERT_FALSE(alert.empty()) << "Close Library asked nothing";
            EXPECT_NE(words.find("Save the changes of kept"), std::string::npos) << words;
            yes(alert, 3);
            run_command("timeout 20 sh -c 'until strings -a \"" + file +
                        "\" | grep -q \"typed after the save\"; do sleep 0.05; done'");
            EXPECT_NE(file_text(file).find("-- typed after the save\n-- applied first\nPROCEDURE gamma IS"),
                      std::string::npos)
                << file_text(file);
            continue;
        }
        ASSERT_TRUE(choose_in_file_menu(navigator, 15, 5)) << "the File pull-down did not open";
        std::string alert = question(folder, "end.png", &words);
        ASSERT_FALSE(alert.empty()) << "Quit asked nothing";
        EXPECT_NE(words.find("End the session?"), std::string::npos) << words;
        yes(alert);
        alert = question(folder, "apply.png", &words, alert);
        ASSERT_FALSE(alert.empty()) << "nothing asked to apply the unit's changes";
        EXPECT_NE(words.find("program unit GAMMA"), std::string::npos) << words;
        EXPECT_NE(words.find("not applied yet"), std::string::npos) << words;
        yes(alert);
        alert = question(folder, "save.png", &words, alert);
        ASSERT_FALSE(alert.empty()) << "nothing asked to save the library";
        EXPECT_NE(words.find("Save the changes of library kept?"), std::string::npos) << words;
        yes(alert);
        EXPECT_TRUE(wait_for_process_end(std::stoi(qdenv.pid))) << "qdenv kept running";
        EXPECT_NE(file_text(file).find("-- typed after the save\n-- applied first\nPROCEDURE gamma IS"),
                  std::string::npos)
            << file_text(file);
    }
}
