// The anchor tool as a person uses it: pressed on the edge of the object the anchor hangs from,
// dragged to the object it hangs on and double-clicked there. The report is the small matrix
// (sales by department across years) with one anchor, F_CS_YEAR's right edge to F_CS_DEPT's
// bottom; the designer runs on a private X server as a person starts it, its messages are read
// by tesseract and the saved definition file as text.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "designer_steps.h"
#include "matrix_layout.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// Where the gesture starts and ends in the main window, and what the designer says at its end
// ("" for nothing: the anchor is made).
struct AnchorCase {
    const char *name;
    int from_x, from_y, to_x, to_y;
    const char *said;
};

void PrintTo(const AnchorCase &c, std::ostream *os) { *os << c.name; }

// The blocks of every anchor of a definition file.
std::vector<std::string> anchors_in(const std::string &text)
{
    std::vector<std::string> blocks;
    for (size_t at = text.find("DEFINE  GUQ2_ANCHOR\n"); at != std::string::npos;
         at = text.find("DEFINE  GUQ2_ANCHOR\n", at + 1))
        blocks.push_back(text.substr(at, text.find("\nEND", at) - at));
    return blocks;
}

long field_of(const std::string &block, const std::string &field)
{
    const size_t f = block.find("\n   " + field + " ");
    return f == std::string::npos ? -1 : std::atol(block.c_str() + block.find('=', f) + 1);
}

class DesignerAnchorTool : public MatrixLayout<AnchorCase> {
protected:
    DesignerAnchorTool() : MatrixLayout("designer-anchor-tool") {}
};

// The anchor tool (the palette's 21st cell), a press on the start object's edge, a drag to the
// end and its release there (which the tool lets pass: an anchor may bend at further clicks),
// a double click at the end. A join is saved with its ends' item ids and edges; a refused one
// is told in the designer's message box and leaves the report as it was, so Exit asks nothing
// and the file is untouched.
TEST_P(DesignerAnchorTool, DragAndDoubleClickJoinsOrSaysWhyNot)
{
    const AnchorCase &c = GetParam();
    const std::string before = slurp(report);
    ASSERT_EQ(anchors_in(before).size(), 1u);
    at(16, 532, "click 1");
    at(c.from_x, c.from_y, "mousedown 1");
    at((c.from_x + c.to_x) / 2, (c.from_y + c.to_y) / 2, "");
    at(c.to_x, c.to_y, "mouseup 1");
    at(c.to_x, c.to_y, "click --repeat 2 --delay 80 1");
    if (*c.said) {
        const std::string box = window_named("^Tarvex$", 20);
        ASSERT_FALSE(box.empty()) << "the refusal was not told";
        const std::string png = dir.str() + "/box.png";
        std::string words;
        EXPECT_TRUE(wait_until([&] {
            run_command("import -window " + box + " " + png);
            words = block_words(png);
            return words.find(c.said) != std::string::npos;
        }, 20)) << words;
        run_command("xdotool key Return");
        ASSERT_TRUE(none_shown("^Tarvex$")) << "Return left the message box up";
        EXPECT_EQ(exited_cleanly(main, pid, dir), "");
        EXPECT_EQ(slurp(report), before);
        return;
    }
    EXPECT_FALSE(shown("^Tarvex$")) << "the join was refused";
    const std::vector<std::string> saved = anchors_in(saved_by_file_save(main, report));
    ASSERT_EQ(saved.size(), 2u) << "no anchor was saved";
    // M_YEAR_HDR (131), the "Year" box, hangs from its right edge on F_YR's (133) left edge.
    EXPECT_EQ(field_of(saved[1], "TAIL_ID"), 131) << saved[1];
    EXPECT_EQ(field_of(saved[1], "HEAD_ID"), 133) << saved[1];
    EXPECT_EQ(field_of(saved[1], "TAIL_EDGE"), 2) << saved[1];
    EXPECT_EQ(field_of(saved[1], "HEAD_EDGE"), 1) << saved[1];
    for (const char *field : {"ITEMID", "HEAD_ID", "TAIL_ID", "HEAD_EDGE", "TAIL_EDGE", "HEAD_PCT", "TAIL_PCT"})
        EXPECT_EQ(field_of(saved[0], field), field_of(anchors_in(before)[0], field)) << field;
    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DesignerAnchorTool,
    ::testing::Values(AnchorCase{"YearBoxToTheYearField", 108, 40, 138, 40, ""},
                      AnchorCase{"EndOnTheStartObject", 108, 36, 108, 45, "join an object to itself"},
                      AnchorCase{"EndOnAMatrixFrame", 108, 40, 219, 60, "repeating frame of a matrix"},
                      AnchorCase{"StartOnAnotherAnchorsTail", 118, 125, 105, 101, "end of another anchor"}),
    [](const ::testing::TestParamInfo<AnchorCase> &info) { return std::string(info.param.name); });

}  // namespace
