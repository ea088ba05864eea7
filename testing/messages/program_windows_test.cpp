// The texts a windowed program shows when a newcomer starts it with nothing set but PATH and
// DISPLAY: qdenv's Help > Cue Cards opens the viewer, and the viewer's Options dialog shows its
// title and every label, read off the X server's picture of the dialog by tesseract.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_pixels.h"
#include "process_end.h"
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

std::string settled(const std::string &window) { return std::string(" && '") + QUENDAL_WAIT_IDLE + "' " + window; }

// The columns of dark pixels in the rows top..bottom of a picture, as runs [first, last]
// separated by more than two light columns.
std::vector<std::pair<int, int>> dark_runs(const std::map<std::pair<int, int>, uint32_t> &pixels, int width, int top,
                                           int bottom)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0, gap = 99; x < width; ++x) {
        bool dark = false;
        for (int y = top; y <= bottom && !dark; ++y) {
            const auto found = pixels.find({x, y});
            if (found != pixels.end()) {
                const uint32_t c = found->second;
                dark = ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) < 3 * 100;
            }
        }
        if (dark && gap > 2)
            runs.push_back({x, x});
        if (dark)
            runs.back().second = x;
        gap = dark ? 0 : gap + 1;
    }
    return runs;
}

TEST(ProgramWindows, TheCueCardOptionsDialogShowsItsTitleAndLabelsWithNothingSet)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder("cue-card-options");
    const std::string pid = trimmed(run_command("cd '" + folder.str() + "' && (env -i PATH=/usr/bin:/bin HOME='" +
                                                folder.str() + "' DISPLAY=" + test_display().name + " '" + QDENV +
                                                "' >output 2>&1 & echo $!)"));
    ASSERT_FALSE(pid.empty());
    struct ended {
        int pid;
        ~ended() { end_process(pid); }
    } at_end{std::stoi(pid)};
    const std::string navigator = find_window("Object Navigator$");
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    ASSERT_FALSE(find_window(" - Interpreter$").empty());
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(navigator))));
    // The interpreter's window opens over the navigator: raised and clicked, the navigator shows
    // its own menu bar, whose last entry is Help.
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 300 click 1" +
                settled(navigator));
    const std::string bar = folder.file("bar.png");
    run_command("import -window " + navigator + " -crop 400x14+0+3 +repage png:" + bar);
    int width = 0, height = 0, left = 0, top = 0;
    ASSERT_EQ(std::sscanf(trimmed(run_command("convert " + bar + " -threshold 50% -negate -format '%@' info:")).c_str(),
                          "%dx%d+%d+%d", &width, &height, &left, &top),
              4);
    const int help = left + width - 10;
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string(help) + " 10 click 1" +
                settled(navigator));
    // Cue Cards, the pull-down's first row.
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string(help + 15) + " 31 click 1");
    const std::string viewer = find_window("^Cue Cards$");
    ASSERT_FALSE(viewer.empty()) << "the cue-card viewer did not appear";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(viewer))));
    // The toolbar's four icons stand along the window's bottom edge, right of its middle;
    // Options is the third.
    const std::string card = folder.file("viewer.png");
    run_command("import -window " + viewer + " png:" + card);
    int shown_width = 0, shown_height = 0;
    ASSERT_EQ(std::sscanf(run_command("identify -format '%w %h' " + card).c_str(), "%d %d", &shown_width, &shown_height),
              2);
    const int strip_top = shown_height - 30, strip_bottom = shown_height - 6;
    const std::vector<std::pair<int, int>> icons =
        dark_runs(read_png(card, std::to_string(shown_width / 2) + "x" + std::to_string(shown_height - strip_top) +
                                     "+" + std::to_string(shown_width / 2) + "+" + std::to_string(strip_top)),
                  shown_width / 2, 0, strip_bottom - strip_top);
    ASSERT_EQ(icons.size(), 4u) << "the toolbar's icons";
    const int options_x = shown_width / 2 + (icons[2].first + icons[2].second) / 2;
    run_command("xdotool mousemove --window " + viewer + " " + std::to_string(options_x) + " " +
                std::to_string((strip_top + strip_bottom) / 2) + " click 1");
    const std::string options = find_window("^Options$");
    ASSERT_FALSE(options.empty()) << "the Options dialog did not appear under its title";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(options))));
    // The picture, kept beside the run, is read with the frames of the group boxes and buttons
    // taken out (long thin runs of dark pixels), which tesseract would read as letters, and
    // enlarged with a Lanczos filter, whose smoothed edges tesseract reads best.
    const std::string shot = folder.file("options.png");
    run_command("import -window " + options + " png:" + shot + "; cp " + shot + " cue_card_options_window.png");
    const std::string words = run_command(
        "convert " + shot +
        " -colorspace Gray -negate \\( -clone 0 -morphology Open rectangle:20x1 \\)"
        " \\( -clone 0 -morphology Open rectangle:1x12 \\) \\( -clone 1,2 -compose Lighten -composite \\)"
        " -delete 1,2 -compose Minus_Src -composite -negate -filter Lanczos -resize 400% png:-"
        " | tesseract - - --psm 11 2>/dev/null");
    for (const char *label : {"Sound", "-Sound", "-Text", "Sound On", "Sound Off", "Min", "Volume", "Max", "Fonts",
                              "Normal", "Large", "OK", "Cancel"})
        EXPECT_NE(words.find(label), std::string::npos) << label << " in:\n" << words;
    EXPECT_EQ(run_command("cat '" + folder.file("output") + "'"), "");
}

}  // namespace
