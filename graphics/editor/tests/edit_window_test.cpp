// The editor document window on an X display (a private Xvfb at 96 dots per inch), driven with
// xdotool and read back with ImageMagick's import: the content view against librsvg's rendering
// of the same figures as SVG, the grid's threshold, a click and the arrow keys, a resize, a
// split box dragged into two panes, and a page whose far corner lies past 100,000 pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <memory>
#include <thread>

#include "display_program.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

struct EditWindow : display_program::DisplayProgram {
    int x = 0, y = 0;             // the content's first visible pixel on the screen
    int vsplit_x = 0, vsplit_y = 0; // the vertical split box

    explicit EditWindow(const std::string &args) : DisplayProgram("hasquel-edit", "hasquel_edit") {
        launch("WIN_DISPLAY=x11 " + std::string(HASQUEL_EDIT) + " " + args + " >" + out + " 2>&1 & echo $!");
        EXPECT_TRUE(wait_for("ready")) << output();
        std::sscanf(output().c_str() + output().find("content "), "content %d %d", &x, &y);
        const size_t v = output().find("vsplit ");
        if (v != std::string::npos)
            std::sscanf(output().c_str() + v, "vsplit %d %d", &vsplit_x, &vsplit_y);
        settle();
    }
    // A screen area as a PNG file.
    std::string grab(const std::string &name, int left, int top, int width, int height) const {
        const std::string file = folder.file(name);
        run_command("import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                    std::to_string(left) + "+" + std::to_string(top) + " +repage " + file + " 2>/dev/null");
        return file;
    }
    // The last line "CLASS x y width height [selected]" of a class after the last command.
    std::string last_object(const std::string &cls) const {
        const std::string o = output();
        const size_t at = o.rfind("\n" + cls + " ");
        if (at == std::string::npos)
            return "";
        return o.substr(at + 1, o.find('\n', at + 1) - at - 1);
    }
};

// The sample drawing as SVG, scaled by 2^zoom: the same figures the program builds.
std::string sample_svg(int width, int height, int scale) {
    std::ostringstream s;
    s << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='" << height
      << "' shape-rendering='crispEdges'><rect width='100%' height='100%' fill='white'/>"
      << "<g transform='scale(" << scale << ")' stroke='black' stroke-width='1'>"
      << "<rect x='40.5' y='40.5' width='160' height='100' fill='red'/>"
      << "<ellipse cx='350' cy='100' rx='90' ry='60' fill='blue'/>"
      << "<line x1='40' y1='220.5' x2='288' y2='220.5'/>"
      << "<polygon points='300,220.5 280,214.5 280,226.5' fill='black' stroke='none'/>"
      << "<polygon points='340,200 440,200 470,280 360,300' fill='#008000'/>"
      << "<text x='60' y='336' font-family='Liberation Sans, Arial' font-size='24' stroke='none' "
         "fill='black'>Quarterly</text></g></svg>";
    return s.str();
}

long differing_pixels(const std::string &a, const std::string &b) {
    const std::string n = run_command("compare -metric AE -fuzz 15% " + a + " " + b + " null: 2>&1");
    return std::atol(n.c_str());
}

class EditWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(test_display().error, ""); }
};

TEST_F(EditWindowTest, ContentMatchesTheSameFiguresRenderedByLibrsvg) {
    struct row {
        int zoom, width, height;
        long most; // pixels that differ by more than 15 %
    };
    for (const row &r : {row{0, 480, 360, 2500}, row{1, 700, 500, 3500}}) {
        EditWindow w("--bare --zoom " + std::to_string(r.zoom));
        const std::string screen = w.grab("screen.png", w.x, w.y, r.width, r.height);
        const std::string svg = w.folder.file("sample.svg"), png = w.folder.file("svg.png");
        std::ofstream(svg) << sample_svg(r.width, r.height, 1 << r.zoom);
        int status = 0;
        run_command("rsvg-convert -o " + png + " " + svg, &status);
        ASSERT_EQ(status, 0) << "rsvg-convert (librsvg2-bin) must be installed";
        const long differ = differing_pixels(screen, png);
        EXPECT_GE(differ, 0);
        EXPECT_LT(differ, r.most) << "zoom " << r.zoom << ": " << differ << " of " << r.width * r.height;
        // Each figure's inside is where the SVG has it.
        const int s = 1 << r.zoom;
        EXPECT_EQ(w.pixel(w.x + 120 * s, w.y + 90 * s), "255,0,0");
        EXPECT_EQ(w.pixel(w.x + 350 * s, w.y + 100 * s), "0,0,255");
        EXPECT_EQ(w.pixel(w.x + 370 * s, w.y + 230 * s), "0,128,0");
    }
}

TEST_F(EditWindowTest, AGridFiveWidePixelsApartIsNotDrawnAndSixIs) {
    for (const int grid : {5, 6}) {
        EditWindow w("--drawing empty --grid " + std::to_string(grid));
        // A column of the grid, in the empty page: a line shows as dark pixels on it.
        const std::string column = w.grab("column.png", w.x + 6 * 10, w.y + 10, 1, 60);
        const std::string dark = run_command("convert " + column + " -threshold 50% -negate -format '%[fx:mean]' info:");
        if (grid == 5)
            EXPECT_EQ(std::atof(dark.c_str()), 0.0) << "no line at a 5-pixel grid";
        else
            EXPECT_GT(std::atof(dark.c_str()), 0.2) << "a line every 6 pixels";
    }
}

TEST_F(EditWindowTest, AClickSelectsAndEachRightPressMovesEightyFiveUnits) {
    EditWindow w("");
    w.xdotool("mousemove " + std::to_string(w.x + 100) + " " + std::to_string(w.y + 90) + " click --delay 0 1");
    ASSERT_TRUE(w.wait_for("command 11")) << w.output();
    EXPECT_EQ(w.last_object("rectangle"), "rectangle 3413 3413 13653 8533 selected");
    for (int i = 1; i <= 3; ++i) {
        w.xdotool("key Right");
        ASSERT_TRUE(w.wait_for("command 9", size_t(i))) << w.output();
        EXPECT_EQ(w.last_object("rectangle"),
                  "rectangle " + std::to_string(3413 + 85 * i) + " 3413 13653 8533 selected");
    }
    w.xdotool("key Down");
    ASSERT_TRUE(w.wait_for("command 9", 4));
    EXPECT_EQ(w.last_object("rectangle"), "rectangle 3668 3498 13653 8533 selected");
}

TEST_F(EditWindowTest, ARezisedWindowPaintsItsNewArea) {
    EditWindow w("--drawing empty --size 500x400");
    w.act("windowsize " + w.window + " 800 600");
    // Far right in the new part: the page's grid and white background, not an unpainted area.
    const std::string area = w.grab("new.png", w.x + 560, w.y + 300, 60, 60);
    const std::string mean = run_command("convert " + area + " -format '%[fx:mean]' info:");
    EXPECT_GT(std::atof(mean.c_str()), 0.6) << "painted white";
    EXPECT_LT(std::atof(mean.c_str()), 0.99) << "with the grid";
}

TEST_F(EditWindowTest, ASplitBoxDraggedGivesTwoPanesShowingTheDrawing) {
    EditWindow w("");
    ASSERT_GT(w.vsplit_x, 0);
    w.act("mousemove " + std::to_string(w.vsplit_x + 2) + " " + std::to_string(w.vsplit_y + 3) +
          " mousedown 1 mousemove " + std::to_string(w.x + 330) + " " + std::to_string(w.vsplit_y + 3) +
          " ; mousemove " + std::to_string(w.x + 380) + " " + std::to_string(w.vsplit_y + 3) +
          " ; mouseup 1");
    // The left pane starts where the one pane did; the right one begins at the bar with its
    // own ruler, and shows the red rectangle from the same page position.
    EXPECT_EQ(w.pixel(w.x + 120, w.y + 90), "255,0,0");
    bool found = false;
    for (int dx = 380; dx < 460 && !found; dx += 2)
        found = w.pixel(w.x + dx + 80, w.y + 90) == "255,0,0";
    EXPECT_TRUE(found) << "the second pane shows the rectangle";
}

TEST_F(EditWindowTest, AFarCornerPastOneHundredThousandPixelsScrollsHitsAndPaints) {
    // The page is 110,000 pixels square at zoom 4; scrolled to show its far corner, where the
    // rectangles lie at 6800 - 10 i pixels at zoom 0 (16 times that at zoom 4), 8 pixels wide.
    const int left = 16 * 6780 - 100, top = 16 * 6780 - 100;
    EditWindow w("--drawing far --zoom 4 --scroll " + std::to_string(left) + "," + std::to_string(top));
    const std::string colours[] = {"255,0,0", "0,0,255", "0,128,0"};
    for (int i = 0; i < 3; ++i) {
        const int at = 16 * (6800 - 10 * i) + 64;
        EXPECT_EQ(w.pixel(w.x + at - left, w.y + at - top), colours[i]) << i;
        EXPECT_EQ(w.pixel(w.x + at - left + 100, w.y + at - top), "255,255,255") << "between the rectangles";
    }
    const int at = 16 * 6790 + 64;
    w.xdotool("mousemove " + std::to_string(w.x + at - left) + " " + std::to_string(w.y + at - top) + " click --delay 0 1");
    ASSERT_TRUE(w.wait_for("command 11")) << w.output();
    // The middle one, at 6790 pixels (579413 units), is picked.
    EXPECT_NE(w.output().find("rectangle 579413 579413 683 683 selected"), std::string::npos) << w.output();
}

// Copy in one editor process and paste in another: the clipboard of the display carries the
// drawing between them. A single text goes out as plain text too, which xclip prints, and text
// another client put there with xclip comes in as one selected text object.
TEST_F(EditWindowTest, CopyInOneProcessPastesInAnother) {
    EditWindow source("");
    source.xdotool("mousemove " + std::to_string(source.x + 100) + " " + std::to_string(source.y + 90) + " click --delay 0 1");
    ASSERT_TRUE(source.wait_for("command 11")) << source.output();
    const std::string original = source.last_object("rectangle");
    ASSERT_EQ(original, "rectangle 3413 3413 13653 8533 selected");
    source.xdotool("key ctrl+c");
    std::string targets;
    for (int i = 0; i < 50 && targets.find("hfk_object") == std::string::npos; ++i) {
        targets = run_command("xclip -o -selection clipboard -t TARGETS 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(targets.find("hfk_object"), std::string::npos) << targets;
    EXPECT_NE(targets.find("hfk_color"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << "a rectangle is no text";

    {
        EditWindow target("--drawing empty");
        target.xdotool("mousemove " + std::to_string(target.x + 600) + " " + std::to_string(target.y + 400) +
                       " click 1 key ctrl+v");
        ASSERT_TRUE(target.wait_for("command 23")) << target.output();
        // Nothing was selected in the empty drawing, so the copy keeps its place.
        EXPECT_EQ(target.last_object("rectangle"), original) << target.output();
    }

    // One text: plain text for any program.
    source.xdotool("mousemove " + std::to_string(source.x + 600) + " " + std::to_string(source.y + 400) +
                   " click 1 mousemove " + std::to_string(source.x + 90) + " " + std::to_string(source.y + 328) +
                   " click 1 key ctrl+c");
    std::string text;
    for (int i = 0; i < 50 && text != "Quarterly"; ++i) {
        text = run_command("xclip -o -selection clipboard 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(text, "Quarterly") << source.output();

    // Text from another client pastes as one text object, selected.
    const std::string xclip = run_command("printf 'From xclip' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 & "
                                          "echo $!");
    struct stopped_at_end {
        int pid;
        ~stopped_at_end() {
            if (pid > 0)
                kill(pid, SIGTERM);
        }
    } xclip_process{std::stoi(xclip)};
    // Once xclip holds the clipboard, which a reading client sees.
    for (int i = 0; i < 200 && run_command("xclip -o -selection clipboard 2>/dev/null") != "From xclip"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    source.xdotool("mousemove " + std::to_string(source.x + 600) + " " + std::to_string(source.y + 400) +
                   " click 1 key ctrl+v");
    ASSERT_TRUE(source.wait_for("command 23")) << source.output();
    const std::string pasted = source.last_object("text");
    EXPECT_NE(pasted.find(" selected"), std::string::npos) << source.output();
    EXPECT_NE(pasted, "text 5120 26624 8448 2389 selected") << "a new text, not the sample's";
}

} // namespace

namespace {

// A dialog of the installed resources run over the document: the window found by its title,
// its controls clicked at their places in the window and typed into.
struct DialogRun {
    TemporaryFolder folder{"hasquel-dialog"};
    std::string out = folder.file("out.txt");
    std::string window;
    int pid = -1;
    explicit DialogRun(const std::string &dialog, const std::string &title) {
        int status = 0;
        run_command("WIN_DISPLAY=headless " + std::string(HASQUEL_RESOURCES) + " " + folder.file("vgi.res"), &status);
        EXPECT_EQ(status, 0);
        pid = std::stoi(run_command("QDL_HFK2=" + folder.path().string() + " WIN_DISPLAY=x11 " + std::string(HASQUEL_EDIT) +
                                    " --dialog " + dialog + " >" + out + " 2>&1 & echo $!"));
        window = find_window(title);
        EXPECT_NE(window, "") << "the dialog " << title << " was not shown";
        settle();
    }
    void click(int x, int y) const {
        run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click --delay 0 1");
        settle();
    }
    void type(const std::string &text) const {
        run_command("xdotool type --delay 30 '" + text + "'");
        settle();
    }
    // Once the dialog has dealt with what was sent to it and drawn what that caused (or closed).
    static void settle() { EXPECT_TRUE(wait_until_all_idle()) << "the dialog did not settle"; }
    std::string output() const {
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string line(const std::string &start) const {
        for (int i = 0; i < 100; ++i) {
            const std::string o = output();
            const size_t at = o.find(start);
            if (at != std::string::npos && o.find('\n', at) != std::string::npos)
                return o.substr(at, o.find('\n', at) - at);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }
    ~DialogRun() {
        if (pid <= 0)
            return;
        end_process(pid, 2000);
    }
};

} // namespace

// The ruler settings on the display: "Other" grid lines of 0.4 a unit, typed into the field,
// are stored as one line every three units (1 / 0.4 rounds to 3), and the pane's custom unit
// of 18 points stays 18000 / 72000 inch.
TEST_F(EditWindowTest, TheRulerDialogTakesATypedGridOnTheDisplay) {
    DialogRun run("vgibrs", "Ruler Settings");
    ASSERT_FALSE(run.window.empty());
    run.click(20, 207);  // "gx", Other
    run.click(120, 207); // the field "go"
    run.type("0.4");
    run.click(425, 22); // OK
    EXPECT_EQ(run.line("dialog "), "dialog vgibrs 00000000");
    EXPECT_EQ(run.line("rulers "), "rulers grid -3 snap 1 unit 4 custom 18000/72000 18000/72000") << run.output();
}

// The layers dialog beside the document on the display: "New" adds "layer1" as the top-most and
// active layer, and the document hears of it.
TEST_F(EditWindowTest, TheLayersDialogMakesANewActiveLayerOnTheDisplay) {
    DialogRun run("vgibly", "Layers");
    ASSERT_FALSE(run.window.empty());
    EXPECT_EQ(run.line("dialog "), "dialog vgibly 00000000");
    run.click(380, 22); // "ln", New
    EXPECT_EQ(run.line("layers "), "layers layer0 layer1*") << run.output();
}

// The palette strip on the display, with the installed resources (its labels and attribute
// buttons): where the program says the palette and its attribute buttons are.
struct PaletteWindow {
    TemporaryFolder resources{"hasquel-palette-res"};
    std::unique_ptr<EditWindow> w;
    int px = 0, py = 0, ax = 0, ay = 0;
    PaletteWindow() {
        int status = 0;
        run_command("WIN_DISPLAY=headless " + std::string(HASQUEL_RESOURCES) + " " + resources.file("vgi.res"), &status);
        EXPECT_EQ(status, 0);
        setenv("QDL_HFK2", resources.path().c_str(), 1);
        w = std::make_unique<EditWindow>("");
        unsetenv("QDL_HFK2");
        const std::string o = w->output();
        EXPECT_EQ(std::sscanf(o.c_str() + o.find("palette "), "palette %d %d", &px, &py), 2) << o;
        EXPECT_EQ(std::sscanf(o.c_str() + o.find("attributes at "), "attributes at %d %d", &ax, &ay), 2) << o;
    }
    // The centre of the mode button in a palette slot (even slots left, 23 units a row).
    std::string slot(int s) const {
        return std::to_string(px + (s % 2) * 21 + 11) + " " + std::to_string(py + 3 + s / 2 * 23 + 11);
    }
    // The centre of an attribute button: 0 line colour, 1 fill colour, 2 text colour.
    std::string attribute(int item) const {
        return std::to_string(ax + 11) + " " + std::to_string(ay + 3 + item * 21 + 10);
    }
    // The screen point of a place in the open colour pop-up: the shown window 38 cells of 10
    // units wide with its margins.
    std::string in_popup(int x, int y) const {
        int wx = -1, wy = -1;
        for (int i = 0; i < 50 && wx < 0; ++i) {
            const std::string ids = run_command("xdotool search --onlyvisible --name '' 2>/dev/null");
            std::istringstream list(ids);
            for (std::string id; wx < 0 && std::getline(list, id);) {
                const std::string g = run_command("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
                int width = 0;
                if (g.find("WIDTH=") != std::string::npos)
                    std::sscanf(g.c_str() + g.find("WIDTH="), "WIDTH=%d", &width);
                if (width == 38 * 10 + 8) {
                    std::sscanf(g.c_str() + g.find("X="), "X=%d", &wx);
                    std::sscanf(g.c_str() + g.find("Y="), "Y=%d", &wy);
                }
            }
            if (wx < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_GE(wx, 0) << "the pop-up is shown";
        return std::to_string(wx + x) + " " + std::to_string(wy + y);
    }
    std::string cell(int c) const { return in_popup(4 + c % 38 * 10 + 5, 4 + c / 38 * 10 + 5); }
    // Red pixels in an area: the locked icon's padlock.
    long red_pixels(int left, int top, int width, int height) const {
        const std::string file = w->grab("button.png", left, top, width, height);
        return std::atol(run_command("convert " + file + " -fx '(r>0.8&&g<0.3&&b<0.3)?1:0' -format '%[fx:int(mean*w*h)]' info:").c_str());
    }
};

TEST_F(EditWindowTest, APaletteClickPicksTheToolAndADoubleClickLocksIt) {
    PaletteWindow p;
    ASSERT_TRUE(p.w->wait_for("tool 12 lock 1"));
    // The rectangle tool (slot 6) by one click: one rectangle, then back to selection, where a
    // click on the empty page selects nothing (command 12) instead of making another.
    p.w->xdotool("mousemove " + p.slot(6) + " click --delay 0 1");
    ASSERT_TRUE(p.w->wait_for("tool 24 lock 1")) << p.w->output();
    EXPECT_EQ(p.red_pixels(p.px, p.py + 3 + 3 * 23, 22, 22), 0) << "no padlock";
    const std::string empty_place = std::to_string(p.w->x + 500) + " " + std::to_string(p.w->y + 400);
    p.w->act("mousemove " + std::to_string(p.w->x + 250) + " " + std::to_string(p.w->y + 330) +
             " mousedown 1 mousemove " + std::to_string(p.w->x + 280) + " " + std::to_string(p.w->y + 360) +
             " ; mousemove " + std::to_string(p.w->x + 300) + " " + std::to_string(p.w->y + 380) +
             " ; mouseup 1");
    ASSERT_TRUE(p.w->wait_for("command 19")) << p.w->output();
    p.w->xdotool("mousemove " + empty_place + " click --delay 0 1");
    ASSERT_TRUE(p.w->wait_for("command 12")) << p.w->output();
    EXPECT_EQ(p.w->output().find("command 19", p.w->output().find("command 19") + 1), std::string::npos);

    // A double click locks it: the padlock shows and the tool stays for a second rectangle.
    p.w->act("mousemove " + p.slot(6) + " click --repeat 2 --delay 60 1");
    EXPECT_GT(p.red_pixels(p.px, p.py + 3 + 3 * 23, 22, 22), 5) << "the locked icon";
    // The indicator below the buttons still shows the white fill around the black edge square.
    EXPECT_EQ(p.w->pixel(p.px + 2, p.py + 8 * 23 + 3 + 2), "255,255,255");
    EXPECT_EQ(p.w->pixel(p.px + 21, p.py + 8 * 23 + 3 + 21), "0,0,0");
    for (int i = 0; i < 2; ++i) {
        const int x0 = p.w->x + 420 + 60 * i, y0 = p.w->y + 330;
        p.w->act("mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1 mousemove " +
                 std::to_string(x0 + 20) + " " + std::to_string(y0 + 20) + " ; mousemove " +
                 std::to_string(x0 + 40) + " " + std::to_string(y0 + 40) + " ; mouseup 1");
        ASSERT_TRUE(p.w->wait_for("command 19", size_t(2 + i))) << p.w->output();
        EXPECT_TRUE(p.w->wait_for("tool 24 lock 2", size_t(1 + i))) << p.w->output();
    }
}

TEST_F(EditWindowTest, TheFillPopupAppliesTheCellReleasedOnAndTransparent) {
    PaletteWindow p;
    // The red rectangle selected, then dragged from the fill button onto the green cell (4).
    p.w->xdotool("mousemove " + std::to_string(p.w->x + 100) + " " + std::to_string(p.w->y + 90) + " click --delay 0 1");
    ASSERT_TRUE(p.w->wait_for("command 11")) << p.w->output();
    p.w->act("mousemove " + p.attribute(1) + " mousedown 1");
    p.w->act("mousemove " + p.cell(4) + " ; mousemove " + p.cell(4) + " ; mouseup 1");
    ASSERT_TRUE(p.w->wait_for("command 13")) << p.w->output();
    ASSERT_TRUE(p.w->wait_for("attributes edge 0 1 1 fill 4 0 1")) << p.w->output();
    EditWindow::settle();
    EXPECT_EQ(p.w->pixel(p.w->x + 100, p.w->y + 90), "0,128,0");

    // Over the blue cell, then released on the page: nothing changes, no command.
    p.w->act("mousemove " + p.attribute(1) + " mousedown 1");
    p.w->act("mousemove " + p.cell(3) + " ; mousemove " + std::to_string(p.w->x + 300) + " " +
             std::to_string(p.w->y + 450) + " ; mouseup 1");
    EXPECT_EQ(p.w->output().find("command 13", p.w->output().find("command 13") + 1), std::string::npos);
    EXPECT_EQ(p.w->pixel(p.w->x + 100, p.w->y + 90), "0,128,0");

    // "Transparent", the first row below the colours: fill pattern 255, the page shows through.
    p.w->act("mousemove " + p.attribute(1) + " mousedown 1");
    const std::string row = p.in_popup(30, 4 + 60 + 6);
    p.w->act("mousemove " + row + " ; mousemove " + row + " ; mouseup 1");
    ASSERT_TRUE(p.w->wait_for("attributes edge 0 1 1 fill 4 0 255")) << p.w->output();
    EditWindow::settle();
    EXPECT_NE(p.w->pixel(p.w->x + 100, p.w->y + 90), "0,128,0");
}
