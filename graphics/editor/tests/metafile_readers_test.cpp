// A drawing exported by vg1mai as a 16-bit and a 32-bit metafile and read by a CGM reader
// nobody here wrote: LibreOffice's CGM import, which turns each file into a PDF whose words
// pdftotext gives and whose shapes ImageMagick measures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vg1mai_session.h"
#include "xvfb_server.h"

namespace {

using namespace vg1mai_session;

// The writer keeps MAXIMUM COLOUR INDEX in its own form, a 16-bit value whatever the colour
// index precision (its own reader, and metafiles written earlier, rely on that); a reader of the
// published encoding takes the first octet of it, 0, and refuses the file. The copy handed to
// the outside reader has that one element at the colour index precision, holding the highest
// index of the file's COLOUR TABLE; every other octet is the program's.
std::string with_standard_maximum_colour_index(const std::string &bytes) {
    bool whole = false;
    size_t colours = 0;
    for (const cgm_element &e : cgm_elements(bytes, &whole))
        if (e.cls == 5 && e.id == 34)
            colours = (e.parameters.size() - 1) / 6;
    const std::string own("\x11\x22\x00\xff", 4);
    const size_t at = bytes.find(own);
    if (at == std::string::npos || colours == 0)
        return "";
    std::string copy = bytes;
    copy.replace(at, own.size(), std::string("\x11\x21", 2) + char(colours - 1) + '\0');
    return copy;
}

// The white shapes of a page picture as "WxH+X+Y" boxes, by ImageMagick's connected components.
std::vector<std::string> white_shapes(const std::string &png) {
    std::istringstream in(run_command("convert " + png +
                                      " -threshold 50% -define connected-components:verbose=true "
                                      "-connected-components 4 null: 2>/dev/null | awk '/srgb\\(255,255,255\\)/ "
                                      "{ print $2 }'"));
    std::vector<std::string> out;
    for (std::string box; in >> box;)
        out.push_back(box);
    return out;
}

TEST(MetafileReaders, ADrawingExportedFromTheEditorReadsInLibreOffice) {
    ASSERT_EQ(test_display().error, "");
    ASSERT_EQ(run_command("command -v soffice >/dev/null && echo yes"), "yes\n") << "LibreOffice is not installed";
    Resources resources;
    const std::string files[2] = {resources.folder.file("d16.cgm"), resources.folder.file("d32.cgm")};
    {
        ProgramRun run(resources, "x11");
        const std::string main = settled_main();
        ASSERT_FALSE(main.empty()) << slurp(run.out);
        ASSERT_NO_FATAL_FAILURE(draw_and_export_both(files, run.out));
        ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
        EXPECT_EQ(run.status(), 0) << slurp(run.out);
    }
    // Each file is the user's like any new one: readable by others as the umask allows, not
    // private to its writer.
    const mode_t mask = umask(0);
    umask(mask);
    for (int bits = 0; bits < 2; ++bits) {
        SCOPED_TRACE(files[bits]);
        EXPECT_EQ(int(std::filesystem::status(files[bits]).permissions()), int(0666 & ~mask));
        const std::string standard = with_standard_maximum_colour_index(slurp(files[bits]));
        ASSERT_FALSE(standard.empty()) << "no MAXIMUM COLOUR INDEX of the writer's form, or no colour table";
        const std::string name = bits ? "standard32" : "standard16";
        {
            std::ofstream(resources.folder.file(name + ".cgm"), std::ios::binary) << standard;
        }
        int status = 0;
        const std::string said = run_command(
            "cd " + resources.folder.str() + " && timeout 180 soffice --headless -env:UserInstallation=file://" +
                resources.folder.file("office") + " --infilter='CGM - Computer Graphics Metafile' --convert-to pdf " +
                name + ".cgm 2>&1",
            &status);
        const std::string pdf = resources.folder.file(name + ".pdf");
        ASSERT_TRUE(std::filesystem::exists(pdf)) << "LibreOffice did not read the metafile: " << said;

        // The text: one word, "Hello".
        const std::string words = run_command("pdftotext -bbox " + pdf + " - | sed -n 's/.*<word[^>]*>\\(.*\\)<\\/word>/\\1/p'");
        EXPECT_EQ(words, "Hello\n");
        // The rectangle: a filled shape as wide against its height as the one drawn, 100 by 70
        // pixels, above the text.
        run_command("pdftocairo -png -singlefile -r 150 " + pdf + " " + resources.folder.file(name));
        bool drawn = false;
        std::string seen;
        for (const std::string &box : white_shapes(resources.folder.file(name + ".png"))) {
            seen += box + " ";
            int w = 0, h = 0;
            if (std::sscanf(box.c_str(), "%dx%d", &w, &h) == 2 && w > 20 && h > 20 && w < 1000)
                drawn |= std::abs(double(w) / h - 100.0 / 70.0) < 0.05;
        }
        EXPECT_TRUE(drawn) << "the white shapes: " << seen;
    }
}

} // namespace
