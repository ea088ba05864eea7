// An embedded object the designer shows as its icon is printed as it shows: the icon keeps its
// own proportions inside the object's box, whatever the box's, as large as the box lets it. The
// object is the boilerplate the designer saved when a chart was inserted into the sample
// report as an icon (kept beside this file); it is put into a copy of the sample report with
// boxes of several shapes, each printed by brisolt to PDF as a person runs it, and the page's
// picture is measured by pdfimages.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "run_command.h"
#include "temporary_folder.h"

namespace {

std::string slurp(const std::string &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The block with one stored number set again.
std::string with_field(std::string block, const std::string &field, long value)
{
    const size_t at = block.find("\n   " + field + " ");
    const size_t end = block.find('\n', at + 1);
    return block.replace(at, end - at, "\n   " + field + " = " + std::to_string(value));
}

struct Box {
    const char *shape;
    long width, height;  // in layout units, 8192 to the inch
};

class PrintedIcon : public ::testing::TestWithParam<Box> {};

TEST_P(PrintedIcon, KeepsItsOwnProportionsInTheObjectsBox)
{
    const Box box = GetParam();
    TemporaryFolder dir{"printed-icon"};
    int status = 0;
    run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
    ASSERT_EQ(status, 0);
    std::string report = slurp(std::string(QUENDAL_SAMPLES) + "/demo.rex");
    std::string block = slurp(ICON_BOILERPLATE);
    ASSERT_NE(block.find("OLE_LEN"), std::string::npos) << "the saved object is missing";
    block = with_field(with_field(block, "WD", box.width), "HT", box.height);
    const size_t at = report.find("DEFINE  GUQ2_QUERY");
    ASSERT_NE(at, std::string::npos);
    report.insert(at, block + "\n");
    report = with_field(report, "NEXT_ITEMID", 158);
    const std::string rex = dir.str() + "/icon.rex", pdf = dir.str() + "/icon.pdf";
    std::ofstream(rex) << report;

    const std::string said = run_command("cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) +
                                             " userid=scott/tiger@" + dir.str() + "/demo.db report=" + rex +
                                             " destype=file desname=" + pdf + " desformat=pdf batch=yes 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << said;
    // One picture: its pixels and the resolution it is printed at across and down.
    const std::string list = run_command("pdfimages -list " + pdf + " | tail -n +3");
    std::istringstream rows(list);
    std::string page, number, type, colour, components, bits, encoding, interpolated, object, generation;
    int pixels_across = 0, pixels_down = 0, ppi_across = 0, ppi_down = 0;
    ASSERT_TRUE(rows >> page >> number >> type >> pixels_across >> pixels_down >> colour >> components >> bits >>
                encoding >> interpolated >> object >> generation >> ppi_across >> ppi_down)
        << list;
    EXPECT_EQ(list.find('\n'), list.size() - 1) << "more than one picture: " << list;
    EXPECT_NEAR(ppi_across, ppi_down, 1) << box.shape << ": the icon is printed stretched: " << list;
    // Filling the box the one way it can: the larger of the two resolutions filling it.
    const double across = pixels_across * 8192.0 / box.width, down = pixels_down * 8192.0 / box.height;
    EXPECT_NEAR(ppi_across, std::max(across, down), 1.5) << box.shape << ": " << list;
}

INSTANTIATE_TEST_SUITE_P(Boxes, PrintedIcon,
                         ::testing::Values(Box{"as inserted", 10240, 6826}, Box{"wide", 10240, 2275},
                                           Box{"tall", 3413, 6826}),
                         [](const ::testing::TestParamInfo<Box> &info) {
                             std::string name;
                             for (const char *c = info.param.shape; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

}  // namespace
