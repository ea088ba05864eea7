// The server program cardovix on a private X server: each job's name is drawn whole within its
// row of the status window. The running job's name has descenders and its row is selected, so
// that what reaches past the inverted band is lost white on white; the two waiting jobs' names
// begin with an accented capital, whose accent a band one line too deep would cover. Each name's
// ink, read from a picture of the window within its row, is as high as ImageMagick draws the
// name in the same font.
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "drawn_text.h"
#include "png_pixels.h"
#include "server_on_display.h"

namespace {

// The job list as a picture of the window shows it: the line of the headers' rules with the
// rules' left and right edges, and the band of the selected row.
struct job_list {
    std::map<std::pair<int, int>, uint32_t> pixels;
    int width = 0, height = 0;
    int rule = -1;
    std::vector<std::pair<int, int>> rules;  // [left, right) of each column's rule
    int band_top = -1, band_bottom = -1;     // [top, bottom)

    int level(int x, int y) const
    {
        const auto found = pixels.find({x, y});
        return found == pixels.end() ? 255 : int(found->second & 0xFF);
    }
    // The lines of [from, to) holding ink across the job name's column: dark ink, or light
    // ink on the selected row's band; the first and the last, or -1 and -2 when none does.
    std::pair<int, int> inked_lines(int from, int to, bool light) const
    {
        int first = -1, last = -2;
        for (int y = from; y < to; ++y)
            for (int x = rules[1].first; x < rules[1].second; ++x)
                if (light ? level(x, y) >= 128 : level(x, y) < 128) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
        return {first, last};
    }
};

job_list read_job_list(const std::string &png)
{
    job_list list;
    list.pixels = read_png(png);
    if (list.pixels.empty())
        return list;
    list.width = list.pixels.rbegin()->first.first + 1;
    list.height = list.pixels.rbegin()->first.second + 1;
    // The rules: the first line holding three black runs of ten pixels or more.
    for (int y = 0; y < list.height && list.rule < 0; ++y) {
        std::vector<std::pair<int, int>> runs;
        for (int x = 0, start = -1; x <= list.width; ++x) {
            const bool black = x < list.width && list.level(x, y) < 64;
            if (black && start < 0)
                start = x;
            if (!black && start >= 0) {
                if (x - start >= 10)
                    runs.emplace_back(start, x);
                start = -1;
            }
        }
        if (runs.size() == 3) {
            list.rule = y;
            list.rules = runs;
        }
    }
    if (list.rule < 0)
        return list;
    // The band: the lines below them black across most of the columns.
    const int left = list.rules[0].first, right = list.rules[2].second;
    for (int y = list.rule + 1; y < list.height && list.band_bottom < 0; ++y) {
        int black = 0;
        for (int x = left; x < right; ++x)
            black += list.level(x, y) < 64;
        const bool band = 2 * black > right - left;
        if (band && list.band_top < 0)
            list.band_top = y;
        if (!band && list.band_top >= 0)
            list.band_bottom = y;
    }
    return list;
}

// A name as the journal writes it: its bytes in lower-case hexadecimal.
std::string in_hex(const std::string &name)
{
    std::string hex;
    for (const unsigned char c : name) {
        hex += "0123456789abcdef"[c >> 4];
        hex += "0123456789abcdef"[c & 0xF];
    }
    return hex;
}

struct QueueRowsOnADisplay : ServerOnDisplay {
    job_list shown()
    {
        const std::string shot = folder.file("rows.png");
        run_command(in_quotes(QUENDAL_WAIT_IDLE) + " " + window + "; import -window " + window + " " + in_quotes(shot));
        return read_job_list(shot);
    }
};

TEST_F(QueueRowsOnADisplay, EachJobsNameIsDrawnWholeWithinItsRow)
{
    const std::string running = "gypjq";
    std::vector<std::string> waiting = {"\u00C9bypass", "\u00C5qy"};
    ASSERT_NO_FATAL_FAILURE(make_endless_report(running));
    for (const std::string &name : waiting)
        std::filesystem::copy_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex", folder.file(name + ".rex"));
    submit(running + ".rex", running + ".db", running + ".pdf");
    // The waiting jobs submitted at once, their rows in the order the server took them.
    EXPECT_EQ(run_command(submission(waiting[0] + ".rex", "demo.db", "first.pdf") + " & " +
                          submission(waiting[1] + ".rex", "demo.db", "second.pdf") + " & wait"),
              "");
    ASSERT_TRUE(wait_until([&] { return std::regex_search(journal(), std::regex("(^|\n)A 3 ")); }, 60)) << journal();
    if (journal().find("\nA 2 x" + in_hex(waiting[0]) + " ") == std::string::npos)
        std::swap(waiting[0], waiting[1]);
    ASSERT_NE(journal().find("\nA 2 x" + in_hex(waiting[0]) + " "), std::string::npos) << journal();

    // The running job's row, the first below the headers' row, clicked.
    job_list list;
    ASSERT_TRUE(wait_until([&] { return (list = shown()).rule >= 0; }, 30)) << "no job list";
    run_command("xdotool mousemove --window " + window + " " + std::to_string(list.rules[1].first + 4) + " " +
                std::to_string(list.rule + 4) + " click 1");
    // Selected, with the two waiting jobs' rows below it.
    int row = 0;
    const auto painted = [&] {
        list = shown();
        if (list.rule < 0 || list.band_bottom < 0)
            return false;
        row = list.band_bottom - list.band_top;
        return list.inked_lines(list.band_bottom + row, list.band_bottom + 2 * row, false).first >= 0;
    };
    ASSERT_TRUE(wait_until(painted, 30)) << "no selected row with two rows below it";
    EXPECT_EQ(list.band_top, list.rule + 2) << "the first row starts a line below the headers' row";

    // The toolkit's font: Arial at 12 points on its screen of 96 pixels an inch.
    const std::string font = run_command("fc-match -f '%{file}' Arial");
    const auto [top, bottom] = list.inked_lines(list.band_top, list.band_bottom, true);
    EXPECT_EQ(bottom - top + 1, drawn_text_height(folder, running, font, 16)) << "lines " << top << " to " << bottom;
    for (int i = 0; i < 2; ++i) {
        const int from = list.band_bottom + i * row;
        const auto [first, last] = list.inked_lines(from, from + row, false);
        EXPECT_EQ(last - first + 1, drawn_text_height(folder, waiting[i], font, 16))
            << waiting[i] << ": lines " << first << " to " << last << " of the row from " << from;
    }
    const int below = list.band_bottom + 2 * row;
    EXPECT_EQ(list.inked_lines(below, below + row, false).first, -1) << "ink below the last row";
}

}  // namespace
