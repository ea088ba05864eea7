// The trigger editor's body sets its text in columns, as a person reads it on a private X server
// with qdenv started with nothing set on a SQLite database: two lines of the body of as many
// characters, one of narrow letters and one of wide ones, end at the same pixel. Read from
// ImageMagick's screenshots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdenv_display_steps.h"

using namespace qdenv_steps;

namespace {

// The body's lines: below its label, under the editor's lists, fields and check boxes, and above
// its buttons.
constexpr int kBodyTop = 240, kBodyBottom = 440;

std::vector<text_row> body_rows(const dark_map &map)
{
    std::vector<text_row> out;
    for (const text_row &row : rows_of(map, 0))
        if (row.top > kBodyTop && row.bottom < kBodyBottom)
            out.push_back(row);
    return out;
}

// File > Database Triggers: the body of the table's trigger shown, its lines of ten i's and ten
// M's end at one pixel. In the proportional face the body had before, they ended some 80
// pixels apart.
TEST(TriggerBodyOnADisplay, LinesOfAsManyLettersEndAtOnePixel)
{
    ASSERT_EQ(test_display().error, "");
    ASSERT_TRUE(wait_until_no_windows()) << "the previous case's windows stayed on the display";
    TemporaryFolder folder{"qdenv-trigger-body"};
    const std::string database = folder.file("t.db");
    int status = 0;
    run_command("sqlite3 '" + database + "' \"CREATE TABLE t (a integer); CREATE TRIGGER trg AFTER INSERT ON t "
                "BEGIN\n  SELECT 'iiiiiiiiii';\n  SELECT 'MMMMMMMMMM';\nEND;\"", &status);
    ASSERT_EQ(status, 0);
    connected_environment qdenv(folder, "scott/tiger@sqlite:" + database);
    ASSERT_FALSE(qdenv.navigator.empty()) << "no navigator window appeared";
    const std::string editor = qdenv.open_trigger_editor();
    ASSERT_FALSE(editor.empty()) << "the trigger editor did not open";
    std::vector<text_row> rows;
    ASSERT_TRUE(screen_until(editor, [&](const dark_map &map) {
        rows = body_rows(map);
        return rows.size() == 4;
    })) << rows.size() << " rows in the body";
    EXPECT_EQ(rows[1].left, rows[2].left);
    EXPECT_EQ(rows[1].right, rows[2].right) << "the line of M's ends elsewhere than the line of i's";
}

}  // namespace
