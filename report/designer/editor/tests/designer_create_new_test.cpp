// A new object made by its class's server from the designer's Insert Object dialog: the
// designer started as a person starts it on a private X server, a chart server registered with
// olereg as its installer would, Create New chosen, and the outcome read outside the program:
// the layout's pixels, the saved definition's object by olefile, brisolt's PDF by pdfimages.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "designer_steps.h"
#include "object_servers.h"
#include "png_pixels.h"
#include "run_command.h"
#include "saved_object_scripts.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

constexpr const char *kChart = "5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7";

// The chart's server as its maker might write it: started with "-Embedding FILE [CLASS]" it
// writes a new chart of the class (by default the chart's) into FILE, caching a 60x30 blue
// bitmap as its picture; started otherwise (to show an object) it has nothing to show and ends.
std::string chart_server()
{
    return "#!/usr/bin/python3\n" + kMakeChartFunction + R"py(import sys, tempfile
if len(sys.argv) < 3 or sys.argv[1] != "-Embedding":
    sys.exit(0)
with tempfile.TemporaryDirectory() as d:
    make_chart(d, sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else ")py" + kChart + R"py(", "#2040c0")
)py";
}

// The class of each boilerplate's embedded object in a saved definition, and the clipboard
// formats its cache keeps, one object a line, as olefile reads them.
const std::string kReadObjects = kSavedObjectsFunction + R"py(import io, struct, sys, olefile
for block, data in saved_objects(sys.argv[1]):
    ole = olefile.OleFileIO(io.BytesIO(data))
    cached = [struct.unpack("<I", ole.openstream(e).read()[4:8])[0] for e in sorted(ole.listdir()) if e[0].startswith("\x02OlePres")]
    print(ole.root.clsid, ",".join(str(c) for c in cached))
)py";

struct DesignerCreatesNewObjects : ::testing::Test {
    TemporaryFolder dir{"designer-create-new"};
    pid_t pid = -1;
    std::string main;
    const std::string png = dir.str() + "/layout.png", edited = dir.str() + "/edited.rex";
    // Where the new object goes: below the report's frames, clear of every object.
    const int x1 = 150, y1 = 430, x2 = 270, y2 = 510;

    // The machine has the chart's server registered with the program that makes its objects.
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        const std::string server = dir.str() + "/chart_server.py";
        std::ofstream(server) << chart_server();
        std::ofstream(dir.str() + "/servers.reg")
            << kObjectServers << "[HKEY_CLASSES_ROOT\\CLSID\\{" << kChart << "}\\LocalServer32]\n@=\"" << server
            << "\"\n";
        std::ofstream(dir.str() + "/read_objects.py") << kReadObjects;
        int status = 0;
        const std::string said = run_command("cd " + dir.str() + " && chmod +x chart_server.py && sqlite3 demo.db < " +
                                                 QUENDAL_SAMPLES + "/demo.sql && cp " + QUENDAL_SAMPLES +
                                                 "/demo.rex edited.rex && env -i PATH=/usr/bin:/bin " + OLEREG +
                                                 " servers.reg 2>&1",
                                             &status);
        ASSERT_EQ(status, 0) << said;
    }
    void TearDown() override { end_designer(pid); }

    bool file(int y) { return choose_from_menu(main, 20, 40, y); }
    // The main window's picture once it stands still.
    bool still()
    {
        std::string last;
        return wait_until([&] {
            run_command("import -window " + main + " " + png);
            const std::string now = slurp(png);
            const bool same = now == last;
            last = now;
            return same;
        });
    }
    // Blue pixels of the server's picture inside the object's rectangle.
    int blue_in_rectangle()
    {
        int n = 0;
        for (const auto &[at, rgb] : read_png(png))
            n += rgb == 0x2040C0 && at.first >= x1 && at.first < x2 && at.second >= y1 && at.second < y2;
        return n;
    }

    // The designer started, the report opened and its layout drawn (the report total's field
    // shows).
    void layout_shown()
    {
        pid = launch_designer(dir);
        main = find_window("^Tarvex Designer$");
        ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(file(48));
        const std::string location = find_window("^Choose Location$", 20000);
        ASSERT_FALSE(location.empty());
        run_command("xdotool mousemove --window " + location + " 189 197 click 1");
        ASSERT_FALSE(find_window("^Open$", 20000).empty());
        run_command("xdotool type '" + edited + "' && xdotool key Return");
        ASSERT_TRUE(none_shown("^Open$"));
        ASSERT_TRUE(file(172));
        ASSERT_TRUE(wait_until([&] { return still() && dark_in(png, 410, 282, 580, 300) > 20; })) << "no layout";
    }
    // The OLE tool (the palette's 22nd cell) and the object's rectangle dragged open Insert
    // Object; Create New, the class list and its entry `downs` below the first, Return.
    void create_new(int downs)
    {
        run_command("xdotool mousemove --window " + main + " 16 557 click 1; " + kIdle +
                    "; xdotool mousemove --window " + main + " " + std::to_string(x1) + " " + std::to_string(y1) +
                    " mousedown 1; " + kIdle + "; xdotool mousemove --window " + main + " 200 470; " + kIdle +
                    "; xdotool mousemove --window " + main + " " + std::to_string(x2) + " " + std::to_string(y2) +
                    "; " + kIdle + "; xdotool mouseup 1");
        const std::string dialog = find_window("^Insert Object$", 20000);
        ASSERT_FALSE(dialog.empty()) << "the OLE tool's rectangle opened no dialog";
        ASSERT_TRUE(
            wait_until([&] { return run_command("xdotool getwindowfocus 2>/dev/null | tr -d '\\n'") == dialog; }));
        std::string keys = "xdotool key alt+n; " + kIdle + " " + dialog + "; xdotool key alt+t; " + kIdle + " " +
                           dialog + "; xdotool key Home; " + kIdle + " " + dialog + "; ";
        for (int i = 0; i < downs; ++i)
            keys += "xdotool key Down; " + kIdle + " " + dialog + "; ";
        run_command(keys + "xdotool key Return");
        ASSERT_TRUE(none_shown("^Insert Object$")) << "Return did not close the dialog";
    }
    // File > Save, then the saved objects as olefile reads them.
    std::string saved()
    {
        const long long before = written_at(edited);
        if (!file(92) || !wait_until([&] { return written_at(edited) != before; }))
            return "not saved";
        return run_command("cd " + dir.str() + " && /usr/bin/python3 read_objects.py edited.rex 2>&1");
    }
    // File > Exit: the designer ends, with status 0 (no leak reported).
    void exit_cleanly()
    {
        ASSERT_TRUE(file(286));
        int ended_with = -1;
        EXPECT_TRUE(designer_ended(pid, ended_with)) << "the designer did not end";
        EXPECT_EQ(ended_with, 0) << slurp(dir.str() + "/said.txt");
    }
};

}  // namespace

// The report opened and its layout shown; the OLE tool and a rectangle dragged below its
// frames open Insert Object, where Create New and the first class, Quendal Chart, are chosen;
// OK has the chart's server make the object: the rectangle fills with the server's blue
// picture. File > Save keeps it: olefile reads the new boilerplate's object as a chart caching
// a bitmap (format 8). brisolt's PDF of the saved report shows the 60x30 picture; Exit ends the
// designer cleanly.
TEST_F(DesignerCreatesNewObjects, CreateNewHasTheClassesServerMakeTheObject)
{
    layout_shown();
    if (HasFatalFailure())
        return;
    create_new(0);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(wait_until([&] { return still() && blue_in_rectangle() > (x2 - x1 - 4) * (y2 - y1 - 4); }))
        << "the rectangle does not show the server's picture: " << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(saved(), std::string(kChart) + " 8\n");

    const std::string pdf = dir.str() + "/edited.pdf";
    int status = 0;
    run_command("env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) + " userid=scott/tiger@" + dir.str() +
                    "/demo.db report=" + edited + " destype=file desname=" + pdf +
                    " desformat=pdf batch=yes >/dev/null 2>&1",
                &status);
    ASSERT_EQ(status, 0) << "brisolt refused the saved report";
    const std::string images = run_command("pdfimages -list " + pdf + " | tail -n +3");
    EXPECT_NE(images.find("    60    30  rgb"), std::string::npos) << images;
    run_command("cd " + dir.str() + " && pdfimages -png " + pdf + " printed");
    EXPECT_EQ(run_command("convert " + dir.str() + "/printed-000.png -format '%[hex:p{30,15}]' info:"), "2040C0");
    exit_cleanly();
}

// The graph's server fails (its program ends with status 1): Create New of Quendal Graph says
// so in the designer's message box (KVX-4003, "... could not be made."), and the layout shows
// nothing in the rectangle.
TEST_F(DesignerCreatesNewObjects, AServerThatFailsMakesNoObjectAndSaysSo)
{
    int status = 0;
    std::ofstream(dir.str() + "/failing.reg") << "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID\\"
                                                 "{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}\\LocalServer32]\n"
                                                 "@=\"/bin/false\"\n";
    const std::string said =
        run_command("cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + OLEREG + " failing.reg 2>&1", &status);
    ASSERT_EQ(status, 0) << said;
    layout_shown();
    if (HasFatalFailure())
        return;
    create_new(1);
    if (HasFatalFailure())
        return;
    const std::string box = find_window("^Tarvex$", 20000);
    ASSERT_FALSE(box.empty()) << "no message box";
    const std::string box_png = dir.str() + "/box.png";
    std::string words;
    EXPECT_TRUE(wait_until([&] {
        run_command("import -window " + box + " " + box_png);
        words = block_words(box_png);
        return words.find("could not be made") != std::string::npos;
    })) << words;
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Tarvex$")) << "Return left the message box up";
    ASSERT_TRUE(still());
    EXPECT_EQ(dark_in(png, x1 + 4, y1 + 4, x2 - 4, y2 - 4), 0) << "something was drawn in the rectangle";
}
