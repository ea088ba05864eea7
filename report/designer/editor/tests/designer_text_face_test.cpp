// A text drawn with the layout's text tool prints as the designer shows it: in the layout's
// default face and size (Liberation Sans, 8 points), its word on one line. The designer is
// driven through its windows only; brisolt runs the report it saved as the README's line does,
// and pdffonts and pdftotext -bbox read the PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "designer_sample_report.h"

namespace {

struct DesignerTextFace : DesignerOnTheSampleReport {};

// "Hello" typed with the text tool under the report total, File > Save and File > Exit: the
// saved report prints it once, as one word as wide as 8-point Helvetica sets it (H 722, e 556,
// l 222, o 556 thousandths of the size, the standard font's own metrics), and pdffonts names
// that face beside the grid's Courier.
TEST_F(DesignerTextFace, ATextFromTheTextToolPrintsInItsSavedFaceOnOneLine)
{
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 172));  // File > Layout
    const std::string png = dir.str() + "/layout.png";
    ASSERT_TRUE(layout_drawn(main, png)) << "the layout did not draw";
    const int before = dark_in(png, 80, 390, 160, 420);
    // The palette's text tool (its "A" at (16, 357)), a click on the page, the word typed and a
    // click elsewhere to end the typing.
    run_command("xdotool mousemove --window " + main + " 16 357 click 1; " + kIdle);
    run_command("xdotool mousemove --window " + main + " 100 400 click 1; " + kIdle);
    run_command("xdotool type --delay 20 Hello; " + kIdle);
    run_command("xdotool mousemove --window " + main + " 400 550 click 1; " + kIdle);
    ASSERT_TRUE(wait_until([&] {
        run_command("import -window " + main + " " + png);
        return dark_in(png, 80, 390, 160, 420) > before + 20;
    }, 10)) << "the text tool drew nothing";
    const std::string saved = saved_by_file_save(main, report);
    ASSERT_NE(saved.find("CM_BORD          = <<\"Liberation Sans\">>"), std::string::npos) << "no face saved";
    EXPECT_EQ(exited_cleanly(main, pid, dir), "");

    const std::string pdf = dir.str() + "/edited.pdf";
    int status = -1;
    run_command("cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) +
                    " report=edited.rex userid=scott@demo.db destype=file desname=" + pdf +
                    " desformat=PDF paramform=no batch=yes",
                &status);
    ASSERT_EQ(status, 0);
    const std::string fonts = run_command("pdffonts " + pdf);
    EXPECT_NE(fonts.find("\nHelvetica "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("\nCourier "), std::string::npos) << fonts;
    std::vector<double> widths;
    bool split = false;
    std::istringstream in(run_command("pdftotext -bbox " + pdf + " -"));
    for (std::string line; std::getline(in, line);) {
        split |= line.find(">Hel</word>") != std::string::npos;
        if (line.find(">Hello</word>") == std::string::npos)
            continue;
        const size_t x_min = line.find("xMin=\""), x_max = line.find("xMax=\"");
        widths.push_back(std::stod(line.substr(x_max + 6)) - std::stod(line.substr(x_min + 6)));
    }
    EXPECT_FALSE(split) << "the word was broken";
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_NEAR(widths[0], 8 * (722 + 556 + 222 + 222 + 556) / 1000.0, 0.05);
}

} // namespace
