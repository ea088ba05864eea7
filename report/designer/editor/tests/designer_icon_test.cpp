// An object inserted into the designer's layout shown as an icon: the designer program started
// as a person starts it (its own binary, PATH and DISPLAY alone) on a private X server, the
// Insert Object dialog driven with xdotool, and the outcome read outside the program: the
// layout's picture by tesseract, the saved definition's object by olefile, brisolt's PDF by
// pdfimages and tesseract.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>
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

// What tesseract reads in a picture (scaled up three times, in grey), without blanks: a block
// of text, or with `line` one line.
std::string words_in(const std::string &png, const std::string &geometry = "", bool line = false)
{
    const std::string read = png + ".read.png";
    run_command("convert " + png + (geometry.empty() ? "" : " -crop " + geometry + " +repage") +
                " -bordercolor white -border 10 -resize 300% -colorspace gray " + read);
    return run_command("tesseract " + read + " - --psm " + (line ? "7" : "6") + " 2>/dev/null | tr -d ' \\n'");
}

// The chart's compound file chart.ole: a 60x30 green bitmap as its cached picture.
const std::string kMakeChart = kMakeChartFunction + R"py(import sys
make_chart(".", "chart.ole", sys.argv[1], "#20c040")
)py";

// Each boilerplate with an embedded object in a saved definition, one a line: its name, its
// object's class, the aspect its tenant info keeps (offset 40) and, for each presentation its
// cache keeps, the clipboard format and aspect, as olefile reads them.
const std::string kReadObjects = kSavedObjectsFunction + R"py(import io, re, struct, sys, olefile
for block, data in saved_objects(sys.argv[1]):
    ole = olefile.OleFileIO(io.BytesIO(data))
    info = ole.openstream("\x03Tenant Info").read() if ole.exists("\x03Tenant Info") else b""
    aspect = struct.unpack("<I", info[40:44])[0] if len(info) >= 44 else 1
    cached = []
    for entry in sorted(ole.listdir()):
        if entry[0].startswith("\x02OlePres"):
            p = ole.openstream(entry).read()
            device = struct.unpack("<I", p[8:12])[0]
            cached.append("%d/%d" % (struct.unpack("<I", p[4:8])[0], struct.unpack("<I", p[8 + device:12 + device])[0]))
    name = re.search(r'NAME\s*=\s*<<"(.*?)">>', block).group(1)
    print(name, ole.root.clsid, aspect, ",".join(cached))
)py";

struct DesignerShowsIcons : ::testing::Test {
    TemporaryFolder dir{"designer-icon"};
    pid_t pid = -1;
    std::string main;

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        std::ofstream(dir.str() + "/servers.reg") << kObjectServers;
        std::ofstream(dir.str() + "/make_chart.py") << kMakeChart;
        std::ofstream(dir.str() + "/read_objects.py") << kReadObjects;
        int status = 0;
        // The machine has the chart's server registered, as its installer does it (olereg in
        // the designer's folder, whose registry it is).
        const std::string said =
            run_command("cd " + dir.str() + " && sqlite3 demo.db < " + QUENDAL_SAMPLES + "/demo.sql && cp " +
                            QUENDAL_SAMPLES + "/demo.rex edited.rex && env -i PATH=/usr/bin:/bin " + OLEREG +
                            " servers.reg 2>&1 && /usr/bin/python3 make_chart.py " + kChart + " 2>&1",
                        &status);
        ASSERT_EQ(status, 0) << said;
    }
    void TearDown() override { end_designer(pid); }

    void start()
    {
        pid = launch_designer(dir);
        main = find_window("^Tarvex Designer$");
    }
    // An item of the File menu by its place: Open 48, Save 92, Layout 172, Exit 286.
    bool file(int y) { return choose_from_menu(main, 20, 40, y); }
    // A window's picture (the main window's unless named) once it stands still.
    std::string still(const std::string &png, const std::string &window = "")
    {
        std::string last;
        const bool drawn = wait_until([&] {
            run_command("import -window " + (window.empty() ? main : window) + " " + png);
            const std::string now = slurp(png);
            const bool same = now == last;
            last = now;
            return same;
        });
        return drawn ? png : "";
    }
    bool ended(int *status) { return designer_ended(pid, *status); }

    const std::string png = dir.str() + "/layout.png", edited = dir.str() + "/edited.rex";
    // Where the new object goes: below the report's frames, clear of every object.
    const int x1 = 150, y1 = 430, x2 = 270, y2 = 510;

    // The designer started, the report opened and its layout drawn (the report's total shows).
    void layout_shown()
    {
        start();
        ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(file(48));
        const std::string location = find_window("^Choose Location$", 20000);
        ASSERT_FALSE(location.empty());
        run_command("xdotool mousemove --window " + location + " 189 197 click 1");
        ASSERT_FALSE(find_window("^Open$", 20000).empty());
        run_command("xdotool type '" + edited + "' && xdotool key Return");
        ASSERT_TRUE(none_shown("^Open$"));
        ASSERT_TRUE(file(172));
        ASSERT_TRUE(wait_until([&] { return words_in(still(png), "200x30+280+275").find("reporttotal") != std::string::npos; }))
            << words_in(png);
    }
    // The OLE tool (the palette's 22nd cell) and the object's rectangle dragged open Insert
    // Object; Alt+E, the chart's file typed, Alt+I (Display As Icon) when asked, Return.
    void insert_chart(bool as_icon)
    {
        run_command("xdotool mousemove --window " + main + " 16 557 click 1; " + kIdle + "; xdotool mousemove --window " +
                    main + " " + std::to_string(x1) + " " + std::to_string(y1) + " mousedown 1; " + kIdle +
                    "; xdotool mousemove --window " + main + " 200 470; " + kIdle + "; xdotool mousemove --window " +
                    main + " " + std::to_string(x2) + " " + std::to_string(y2) + "; " + kIdle + "; xdotool mouseup 1");
        const std::string dialog = find_window("^Insert Object$", 20000);
        ASSERT_FALSE(dialog.empty()) << "the OLE tool's rectangle opened no dialog";
        const uint32_t id = uint32_t(std::stoul(dialog));
        ASSERT_TRUE(wait_until([&] { return run_command("xdotool getwindowfocus 2>/dev/null | tr -d '\\n'") == dialog; }));
        run_command("xdotool key alt+e");
        ASSERT_TRUE(wait_until_idle(id));
        run_command("xdotool type '" + dir.str() + "/chart.ole'");
        ASSERT_TRUE(wait_until_idle(id));
        if (as_icon) {
            run_command("xdotool key alt+i");
            ASSERT_TRUE(wait_until_idle(id));
        }
        run_command("xdotool key Return");
        ASSERT_TRUE(none_shown("^Insert Object$")) << "Return did not close the dialog";
    }
    // The report's layout shown and the chart inserted into it (as an icon when asked).
    void chart_inserted(bool as_icon)
    {
        layout_shown();
        if (!HasFatalFailure())
            insert_chart(as_icon);
    }
    // Whether the object's rectangle shows the icon's label (inside its outline and handles),
    // read until it does; `label` gets what was read last.
    bool icon_shown(std::string *label)
    {
        return wait_until([&] {
            *label = words_in(still(png), std::to_string(x2 - x1 - 8) + "x" + std::to_string(y2 - y1 - 8) + "+" +
                                              std::to_string(x1 + 4) + "+" + std::to_string(y1 + 4));
            return label->find("QuendalChart") != std::string::npos;
        });
    }
    // File > Save, then the saved objects as olefile reads them, without their names: class,
    // aspect, the cached presentations' formats and aspects.
    std::string saved()
    {
        const long long before = written_at(edited);
        if (!file(92) || !wait_until([&] { return written_at(edited) != before; }))
            return "not saved";
        return run_command("cd " + dir.str() + " && /usr/bin/python3 read_objects.py edited.rex 2>&1 | cut -d' ' -f2-");
    }
    // brisolt's PDF of the saved report: the pictures pdfimages lists, and what tesseract reads
    // in the first.
    void printed(std::string *images, std::string *words)
    {
        const std::string pdf = dir.str() + "/edited.pdf";
        int status = 0;
        run_command("env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) + " userid=scott/tiger@" + dir.str() +
                        "/demo.db report=" + edited + " destype=file desname=" + pdf +
                        " desformat=pdf batch=yes >/dev/null 2>&1",
                    &status);
        ASSERT_EQ(status, 0) << "brisolt refused the saved report";
        *images = run_command("pdfimages -list " + pdf + " | tail -n +3");
        run_command("cd " + dir.str() + " && rm -f printed-*.png && pdfimages -png " + pdf + " printed");
        *words = words_in(dir.str() + "/printed-000.png");
    }
    // The right button on the object, its context menu's Object item (second entry) opening
    // the cascade of its verbs, and the cascade's Convert... (fourth entry, below a separator):
    // the Convert dialog once it has the keyboard, "" when a step did not come.
    std::string open_convert()
    {
        const auto menus = [] {
            return run_command("xdotool search --onlyvisible --class '^#menu$' 2>/dev/null | sort -n");
        };
        run_command("xdotool mousemove --window " + main + " " + std::to_string((x1 + x2) / 2) + " " +
                    std::to_string((y1 + y2) / 2) + " click 3");
        if (!pull_down_shown(10))
            return "";
        const std::string context = menus();
        run_command("xdotool mousemove --window " + context.substr(0, context.find('\n')) + " 40 29 click 1");
        std::string both;
        if (!wait_until([&] {
                both = menus();
                return std::count(both.begin(), both.end(), '\n') == 2;
            }, 10))
            return "";
        const std::string cascade = both.substr(both.find('\n') + 1, both.size() - both.find('\n') - 2);
        run_command("xdotool mousemove --window " + cascade + " 40 55 click 1");
        const std::string dialog = find_window("^Convert$", 20000);
        if (dialog.empty() ||
            !wait_until([&] { return run_command("xdotool getwindowfocus 2>/dev/null | tr -d '\\n'") == dialog; }))
            return "";
        return wait_until_idle(uint32_t(std::stoul(dialog))) ? dialog : "";
    }
    // File > Exit: the designer ends, with status 0 (no leak reported).
    void exit_cleanly()
    {
        ASSERT_TRUE(file(286));
        int ended_with = -1;
        EXPECT_TRUE(ended(&ended_with)) << "the designer did not end";
        EXPECT_EQ(ended_with, 0) << slurp(dir.str() + "/said.txt");
    }

    static constexpr const char *kChart = "5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7";
};


}  // namespace

// The report opened, its layout shown; the OLE tool and a rectangle dragged below the report's
// frames open Insert Object; the chart's file with Display As Icon checked: the rectangle shows
// the class's icon labelled with the user type its server registered ("Quendal Chart", not its
// programmatic identifier), not the chart's green picture. File > Save keeps it so: olefile
// reads the new boilerplate's object as a chart whose tenant info keeps the icon aspect (4),
// its cache the chart's bitmap (format 8, content) and the icon's metafile (format 3, aspect
// 4). brisolt's PDF of it holds one picture, the icon, whose label tesseract reads; Exit ends
// the designer cleanly.
TEST_F(DesignerShowsIcons, AnObjectInsertedAsAnIconIsDrawnSavedAndPrintedAsItsIcon)
{
    chart_inserted(true);
    if (HasFatalFailure())
        return;
    std::string label;
    EXPECT_TRUE(icon_shown(&label)) << "the rectangle shows no icon's label: " << label;
    EXPECT_EQ(green_in(png, x1, y1, x2, y2), 0) << "the rectangle shows the chart's content";
    EXPECT_EQ(saved(), std::string(kChart) + " 4 8/1,3/4\n");
    std::string images, words;
    printed(&images, &words);
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 1) << images;
    EXPECT_EQ(images.find("    60    30  rgb"), std::string::npos) << images;
    EXPECT_NE(words.find("QuendalChart"), std::string::npos) << words;
    exit_cleanly();
}

// The chart inserted as its content, then its context menu's Object > Convert...: the Convert
// dialog's Display As Icon is not checked; Alt+I and Return show the chart as its icon at once,
// Save keeps the icon aspect and brisolt prints the icon. Convert... again shows the box
// checked; Alt+I and Return bring the green content back, and Save keeps the content aspect
// (the tenant info left out, the icon still cached); brisolt prints the chart's 60x30 bitmap.
TEST_F(DesignerShowsIcons, TheConvertDialogSwitchesAnObjectBetweenItsContentAndItsIcon)
{
    chart_inserted(false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(wait_until([&] { return green_in(still(png), x1, y1, x2, y2) > (x2 - x1 - 4) * (y2 - y1 - 4); }))
        << "the chart's content does not fill its rectangle";
    const std::string dialog_png = dir.str() + "/convert.png";
    // Display As Icon's box from (10, 154) of the dialog: dark pixels of its cross inside it,
    // none when it is clear.
    const auto checked = [&](const std::string &dialog) {
        run_command("import -window " + dialog + " " + dialog_png);
        int dark = 0;
        for (const auto &[at, rgb] : read_png(dialog_png))
            dark += at.first > 12 && at.first < 20 && at.second > 156 && at.second < 164 && (rgb & 0xFF) < 64;
        return dark > 4;
    };
    std::string dialog = open_convert();
    ASSERT_FALSE(dialog.empty()) << "Convert... opened no dialog";
    EXPECT_FALSE(checked(dialog)) << "Display As Icon is checked for an object shown as its content";
    // The box's label right of it ("I" and "l" look alike to tesseract in the dialog's font).
    const std::string box_label = words_in(dialog_png, "110x22+25+148", true);
    EXPECT_NE(box_label.find("DisplayAs"), std::string::npos) << box_label;
    run_command("xdotool key alt+i");
    ASSERT_TRUE(wait_until([&] { return checked(dialog); }, 10)) << "Alt+I did not check Display As Icon";
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Convert$")) << "Return did not close the dialog";
    std::string label;
    EXPECT_TRUE(icon_shown(&label)) << "the converted object shows no icon's label: " << label;
    EXPECT_EQ(saved(), std::string(kChart) + " 4 8/1,3/4\n");
    std::string images, words;
    printed(&images, &words);
    EXPECT_NE(words.find("QuendalChart"), std::string::npos) << words;

    dialog = open_convert();
    ASSERT_FALSE(dialog.empty()) << "Convert... opened no dialog the second time";
    EXPECT_TRUE(checked(dialog)) << "Display As Icon is not checked for an object shown as its icon";
    run_command("xdotool key alt+i");
    ASSERT_TRUE(wait_until([&] { return !checked(dialog); }, 10)) << "Alt+I did not clear Display As Icon";
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Convert$")) << "Return did not close the dialog";
    EXPECT_TRUE(wait_until([&] { return green_in(still(png), x1, y1, x2, y2) > (x2 - x1 - 4) * (y2 - y1 - 4); }))
        << "the chart's content does not come back";
    EXPECT_EQ(saved(), std::string(kChart) + " 1 8/1,3/4\n");
    printed(&images, &words);
    EXPECT_NE(images.find("    60    30  rgb"), std::string::npos) << images;
    exit_cleanly();
}

namespace {

// The pixels where two pictures of one size differ, by row: each row's differing columns.
std::map<int, std::vector<int>> differing(const std::string &a, const std::string &b)
{
    std::map<std::pair<int, int>, uint32_t> first;
    for (const auto &[at, rgb] : read_png(a))
        first[at] = rgb;
    std::map<int, std::vector<int>> rows;
    for (const auto &[at, rgb] : read_png(b))
        if (first.count(at) && first[at] != rgb)
            rows[at.second].push_back(at.first);
    return rows;
}

// Whether a row's columns are one unbroken run of `least` to `most` pixels.
bool one_run(std::vector<int> columns, size_t least, size_t most)
{
    std::sort(columns.begin(), columns.end());
    return columns.size() >= least && columns.size() <= most &&
           size_t(columns.back() - columns.front() + 1) == columns.size();
}

}  // namespace

// The object's context menu opened with the right button shows its entries as the mouse user
// sees them, no letter underlined; Shift (the keyboard used in it) underlines the mnemonic of
// "Chart Object" (its O): the entry's picture changes by one line of a letter's width and
// nothing else. The File menu opened with Alt+F shows a line under a letter of each entry that
// the same menu opened with the mouse does not.
TEST_F(DesignerShowsIcons, APopUpMenuUnderlinesItsMnemonicsOnceTheKeyboardIsUsed)
{
    chart_inserted(false);
    if (HasFatalFailure())
        return;
    const std::string mouse = dir.str() + "/mouse.png", keys = dir.str() + "/keys.png";
    const auto picture = [&](const std::string &menu, const std::string &to) { return !still(to, menu).empty(); };
    run_command("xdotool mousemove --window " + main + " " + std::to_string((x1 + x2) / 2) + " " +
                std::to_string((y1 + y2) / 2) + " click 3");
    ASSERT_TRUE(pull_down_shown(10));
    const std::string menu = shown_pull_down();
    // The pointer on the first entry, which it selects, so that the selection stays as it is.
    run_command("xdotool mousemove --window " + menu + " 40 10");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(menu))));
    ASSERT_TRUE(picture(menu, mouse));
    run_command("xdotool key shift");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(menu))));
    ASSERT_TRUE(picture(menu, keys));
    // The second entry, Chart Object, 18 pixels high from 20.
    std::map<int, std::vector<int>> changed;
    for (const auto &[row, columns] : differing(mouse, keys))
        if (row >= 20 && row < 38)
            changed[row] = columns;
    ASSERT_EQ(changed.size(), 1u) << "the entry changed in more than one row, or in none";
    EXPECT_TRUE(one_run(changed.begin()->second, 4, 14)) << changed.begin()->second.size() << " pixels";
    run_command("xdotool key Escape");
    ASSERT_TRUE(pull_down_gone(10));

    // The File menu by the mouse, then by Alt+F.
    ASSERT_TRUE(pull_down_opened(main, 20));
    std::string file_menu = shown_pull_down();
    ASSERT_TRUE(picture(file_menu, mouse));
    run_command("xdotool key Escape");
    ASSERT_TRUE(pull_down_gone(10));
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(main))));
    run_command("xdotool key alt+f");
    ASSERT_TRUE(pull_down_shown(10));
    file_menu = shown_pull_down();
    ASSERT_TRUE(picture(file_menu, keys));
    const std::map<int, std::vector<int>> lines = differing(mouse, keys);
    EXPECT_GE(lines.size(), 8u) << "fewer lines than the menu's entries";
    for (const auto &[row, columns] : lines)
        EXPECT_TRUE(one_run(columns, 3, 14)) << "row " << row << ": " << columns.size() << " pixels";
    run_command("xdotool key Escape");
    ASSERT_TRUE(pull_down_gone(10));
    // Saved, so that Exit asks nothing.
    EXPECT_EQ(saved(), std::string(kChart) + " 1 8/1\n");
    exit_cleanly();
}
