// The editor test program vg1mai as a person runs it, on a private Xvfb driven by xdotool: its
// window "HFK Testing" with the editor's menu bar, three shapes and a text drawn with the
// tools of the Tools menu, the drawing exported to a file through the Export dialog, a GIF
// imported through the media library's dialog as an image object and exported again as TIFF
// and BMP, an error inside the loop shown with Abort and Continue, the window closed with exit
// status 0, the window split into four panes that show one drawing, and the
// file imported by a second run showing the same page, pixel for pixel. And
// every start-up step refused in turn (the test build's VG1M_FAIL_STEP): the program ends with 3
// having shut down what it started, so AddressSanitizer finds no leak and the context block
// is given back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db_fixture.h"
#include "display_program.h"
#include "run_command.h"
#include "schema_script.h"
#include "temporary_folder.h"
#include "vg1mai_session.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

using namespace vg1mai_session;

// The page of the program's window (inside rulers and scroll bars) as a PNG file.
std::string grab(const Resources &r, const std::string &name) {
    const std::string file = r.folder.file(name);
    run_command("import -window root -crop " + page_box(630 - kStrip, 600, 25, 45) + " +repage " + file + " 2>/dev/null");
    return file;
}

// A new shape is outlined in black and filled opaque white. Inside the boxes the page's grid
// line at one inch (x 126) or three inches (x 326) would show through an unfilled shape.
struct shape_marks {
    const char *name;
    std::string outline, inside;
};
const shape_marks kRectangle{"rectangle", page_box(40, 5, 130, 148), page_box(90, 60, 105, 155)};
const shape_marks kEllipse{"ellipse", page_box(20, 5, 290, 148), page_box(60, 40, 280, 170)};

void expect_outlined_and_filled(const shape_marks &shape, const std::string &when) {
    EXPECT_LT(darkest(shape.outline), 60) << when << ": the " << shape.name << "'s outline";
    EXPECT_GT(darkest(shape.inside), 200) << when << ": the " << shape.name << " is filled white over the grid";
}

// How many pixels of a screenshot are dark from (x, y) on, to the right or downwards.
int dark_run(const std::string &png, int x, int y, bool down) {
    const std::string crop = down ? "1x200+" : "400x1+";
    return std::atoi(run_command("convert " + png + " -crop " + crop + std::to_string(x) + "+" + std::to_string(y) +
                                 " +repage -colorspace gray -threshold 50% txt:- | awk 'NR > 1 { if ($0 ~ /#000000/) "
                                 "n++; else exit } END { print n + 0 }'")
                         .c_str());
}

// What tesseract reads in the framed text whose frame starts at (x, y) on the screen: the frame
// measured along its top and left lines, then its inside read, the left line kept since the
// first letter may stand on it (one thread: its others only spin on a busy machine).
std::string framed_text(const Resources &r, int x, int y) {
    const std::string screen = r.folder.file("screen.png"), text = r.folder.file("text.png");
    run_command("import -window root " + screen + " 2>/dev/null");
    const int width = dark_run(screen, x, y, false), height = dark_run(screen, x, y, true);
    if (width < 10 || height < 6)
        return "no frame " + std::to_string(width) + "x" + std::to_string(height);
    run_command("convert " + screen + " -crop " + std::to_string(width - 1) + "x" + std::to_string(height - 2) + "+" +
                std::to_string(x) + "+" + std::to_string(y + 1) +
                " +repage -bordercolor white -border 6 -resize 300% -colorspace gray " + text);
    return without_newlines(run_command("OMP_THREAD_LIMIT=1 tesseract " + text + " - --psm 7 2>/dev/null"));
}

// Started by a newcomer, with the display and nothing else set: the program finds its resource
// files (the media widgets' among them) in the home beside its build and opens its window.
TEST(TestProgram, StartedWithNothingSetItOpensItsWindow) {
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"vg1mai-bare"};
    const std::string out = folder.file("out.txt");
    const std::string display = "DISPLAY=" + test_display().name;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.str().c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
            !freopen(out.c_str(), "a", stderr))
            _exit(126);
        execl("/usr/bin/env", "env", "-i", "PATH=/usr/bin:/bin", display.c_str(), VG1MAI,
              static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const std::string main = window_named("HFK Testing");
    int status = 0;
    const bool ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_FALSE(main.empty()) << slurp(out);
    EXPECT_FALSE(ended) << "it ended at once, with status " << WEXITSTATUS(status) << ": " << slurp(out);
}

TEST(TestProgram, DrawsExportsShowsAnErrorAndEndsWithStatusZeroWhenClosed) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    ProgramRun run(resources, "x11");
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);
    int x = -1, y = -1;
    origin(main, &x, &y);
    ASSERT_EQ(x, 0);
    ASSERT_EQ(y, 0);
    // The page is empty: the one layer "layer0" holds nothing yet.
    EXPECT_GT(darkest(page_box(60, 40, 130, 160)), 200);

    choose(kToolsX, kRectangleY);
    drag(kStrip + 100, 150, kStrip + 200, 220);
    choose(kToolsX, kEllipseY);
    drag(kStrip + 250, 150, kStrip + 350, 230);
    choose(kToolsX, kLineY);
    drag(kStrip + 100, 300, kStrip + 300, 300);
    // A text typed where the text tool was clicked, ended by a click on empty paper; its frame
    // clear of the grid lines.
    choose(kToolsX, kTextY);
    act("mousemove " + std::to_string(kStrip + 140) + " 400 click --delay 0 1 ; type --delay 30 'Hello'");
    act("mousemove " + std::to_string(kStrip + 400) + " 600 click --delay 0 1");
    // Nothing selected, so that the page shows only what was drawn.
    choose(kToolsX, kSelectY);
    act("mousemove " + std::to_string(kStrip + 400) + " 600 click --delay 0 1");
    expect_outlined_and_filled(kRectangle, "drawn");
    expect_outlined_and_filled(kEllipse, "drawn");
    EXPECT_EQ(framed_text(resources, kStrip + 140, 400), "Hello") << "the text shows its letters in its frame";
    EXPECT_LT(darkest(page_box(60, 5, 170, 298)), 60) << "the line is drawn";
    const std::string before = grab(resources, "before.png");

    // File > Export: the name typed in the file destination's field, then OK.
    const std::string exporting = export_dialog();
    ASSERT_FALSE(exporting.empty());
    int ex = 0, ey = 0;
    origin(exporting, &ex, &ey);
    const std::string file = resources.folder.file("drawing");
    act("mousemove " + std::to_string(ex + 130) + " " + std::to_string(ey + 80) + " click --delay 0 1 ; type --delay 20 '" +
        file + "'");
    act("mousemove " + std::to_string(ex + 215) + " " + std::to_string(ey + 292) + " click --delay 0 1");
    once_idle([&] { return !slurp(file).empty(); });
    const std::string stored = slurp(file);
    EXPECT_FALSE(stored.empty()) << "the drawing was written";
    EXPECT_NE(stored.find("layer0"), std::string::npos) << "with its layer";
    EXPECT_NE(stored.find("Hello"), std::string::npos) << "and its text";

    // File > Import Image: a GIF made by ImageMagick, chosen in the media library's dialog,
    // becomes an image object at the page's top left, sized by the screen's resolution (the
    // GIF has none): about an inch by half an inch.
    const std::string gif = resources.folder.file("red.gif");
    int status = 0;
    run_command("convert -size 96x48 xc:red " + gif, &status);
    ASSERT_EQ(status, 0);
    const std::string media = import_image(gif);
    ASSERT_FALSE(media.empty());
    EXPECT_EQ(run_command("import -window root -crop " + page_box(1, 1, 70, 60) + " -format '%[fx:int(255*r)],%[fx:int(255*g)]' info:"),
              "255,0")
        << "the image inside its inch";
    EXPECT_EQ(run_command("import -window root -crop " + page_box(1, 1, 70, 100) + " -format '%[fx:int(255*r)],%[fx:int(255*g)]' info:"),
              "255,255")
        << "and not below its half inch";

    // An image wider than the 15-inch drawing (2400 pixels at the screen's resolution) asks
    // first; its default button lets it go.
    const std::string wide = resources.folder.file("wide.gif");
    run_command("convert -size 2400x8 xc:blue " + wide, &status);
    ASSERT_EQ(status, 0);
    const std::string media2 = import_image(wide);
    EXPECT_NE(media2, media) << "a dialog of its own";
    ASSERT_FALSE(media2.empty());
    // The alerts use the application's default font, Arial at 12 points: this question's two
    // lines give an alert 400 wide and 140 high, its buttons' row from 91 to 124.
    const std::string question = other_window_sized(main, "400x140");
    ASSERT_NE(question.find("400x140"), std::string::npos) << "the extent question shows: " << question;
    int ax = 0, ay = 0;
    origin(question.substr(0, question.find(' ')), &ax, &ay);
    act("mousemove " + std::to_string(ax + 235) + " " + std::to_string(ay + 107) + " click --delay 0 1"); // Cancel
    EXPECT_NE(run_command("import -window root -crop " + page_box(1, 1, 300, 48) + " -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:"),
          "0,0,255")
        << "the wide image was let go";

    // The image selected and exported through the media library's image export dialog, as
    // TIFF (its first format) and as BMP (its third): ImageMagick reads its pixel size back.
    choose(kToolsX, kSelectY);
    act("mousemove " + std::to_string(kStrip + 60) + " 60 click --delay 0 1");
    const struct {
        const char *name;
        int format_row; // 0: the dialog's default format; PNG the eighth, after the library's own
        const char *expected;
    } exports[] = {{"out.tif", 0, "TIFF 96x48"}, {"out.bmp", 131, "BMP3 96x48"}, {"out.png", 196, "PNG 96x48"}};
    for (const auto &e : exports) {
        choose(kFileX, kImageExportY);
        const std::string dialog = window_named("Export Image");
        ASSERT_FALSE(dialog.empty());
        int dx = 0, dy = 0;
        origin(dialog, &dx, &dy);
        if (e.format_row) {
            act("mousemove " + std::to_string(dx + 240) + " " + std::to_string(dy + 85) + " click --delay 0 1");
            act("mousemove " + std::to_string(dx + 180) + " " + std::to_string(dy + e.format_row) + " click --delay 0 1");
        }
        const std::string out = resources.folder.file(e.name);
        act("mousemove " + std::to_string(dx + 175) + " " + std::to_string(dy + 22) + " click --delay 0 1 ; type --delay 20 '" +
            out + "'");
        act("mousemove " + std::to_string(dx + 230) + " " + std::to_string(dy + 207) + " click --delay 0 1");
        std::string read;
        once_idle([&] {
            read = run_command("identify -format '%m %wx%h' '" + out + "' 2>/dev/null");
            return read == e.expected;
        });
        EXPECT_EQ(read, e.expected) << e.name;
    }
    // The PNG shows what the screen shows of the image, but for the selection handles drawn on
    // its corners and edges (eight squares of 3 by 3 pixels at most).
    const std::string shown = resources.folder.file("shown.png");
    run_command("import -window root -crop " + page_box(96, 48, 26, 46) + " +repage " + shown + " 2>/dev/null");
    const std::string png_differ =
        run_command("compare -metric AE " + resources.folder.file("out.png") + " " + shown + " null: 2>&1");
    ASSERT_FALSE(png_differ.empty());
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(png_differ[0]))) << png_differ;
    EXPECT_LE(std::atol(png_differ.c_str()), 72) << "the exported PNG against the screen";
    // With the rectangle added to the selection (Shift and a click) the export is a picture of
    // both, never the image alone.
    act("mousemove " + std::to_string(kStrip + 150) + " 185 keydown shift click 1 keyup shift");
    choose(kFileX, kImageExportY);
    const std::string picture_dialog = window_named("Export Image");
    ASSERT_FALSE(picture_dialog.empty());
    int px = 0, py = 0;
    origin(picture_dialog, &px, &py);
    const std::string picture = resources.folder.file("picture.tif");
    act("mousemove " + std::to_string(px + 175) + " " + std::to_string(py + 22) + " click --delay 0 1 ; type --delay 20 '" +
        picture + "'");
    act("mousemove " + std::to_string(px + 230) + " " + std::to_string(py + 207) + " click --delay 0 1");
    std::string size;
    once_idle([&] {
        size = run_command("identify -format '%w %h' '" + picture + "' 2>/dev/null");
        return !size.empty();
    });
    int pw = 0, ph = 0;
    std::istringstream(size) >> pw >> ph;
    EXPECT_GT(pw, 150) << "from the image's left edge to the rectangle's right: " << size;
    EXPECT_GT(ph, 150) << size;

    // The window's close box: the program ends with 0, nothing leaked.
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
    EXPECT_EQ(run.status(), 0) << slurp(run.out);

    // A second run imports the file: its page shows what the first one showed before the export.
    ProgramRun again(resources, "x11");
    const std::string second = window_named("HFK Testing");
    ASSERT_FALSE(second.empty()) << slurp(again.out);
    settle();
    choose(kFileX, kImportY);
    const std::string importing = window_named("Import");
    ASSERT_FALSE(importing.empty());
    int ix = 0, iy = 0;
    origin(importing, &ix, &iy);
    act("mousemove " + std::to_string(ix + 130) + " " + std::to_string(iy + 80) + " click --delay 0 1 ; type --delay 20 '" +
        file + "'");
    act("mousemove " + std::to_string(ix + 215) + " " + std::to_string(iy + 292) + " click --delay 0 1");
    const std::string after = grab(resources, "after.png");
    // The first run's text keeps a few edge pixels as the edit drew them. Every other pixel is
    // the same.
    EXPECT_LE(std::atol(run_command("compare -metric AE " + before + " " + after + " null: 2>&1").c_str()), 90);
    expect_outlined_and_filled(kRectangle, "imported");
    expect_outlined_and_filled(kEllipse, "imported");
    EXPECT_EQ(framed_text(resources, kStrip + 140, 400), "Hello") << "the imported text";
    EXPECT_LT(darkest(page_box(60, 5, 170, 298)), 60) << "the imported line";
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(second))));
    EXPECT_EQ(again.status(), 0) << slurp(again.out);
}

// The drawing store's tables in a new SQLite database, made through the call interface as the
// schema script says.
void make_store_tables(const std::string &logon) {
    Session session;
    ASSERT_EQ(session.logon(logon), 0) << session.error();
    for (const std::string &statement : schema_statements(DRAWING_TABLES))
        session.exec(statement);
}

// Given a database login (VG1M_LOGON), Export Drawing offers the database: a name typed without
// owner is stored under the connected user, as sqlite3 shows; a second run lists it in the
// module browse, and the drawing chosen there comes back showing the same page, pixel for pixel.
// An image goes to and comes from the database the same way, through the media dialogs.
TEST(TestProgram, ExportsToTheDatabaseAndASecondRunImportsItThroughTheModuleBrowse) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    const std::string database = resources.folder.file("modules.db");
    const std::string logon = "scott/tiger@sqlite:" + database;
    make_store_tables(logon);
    setenv("VG1M_LOGON", logon.c_str(), 1);
    ProgramRun run(resources, "x11");
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);
    choose(kToolsX, kRectangleY);
    drag(kStrip + 100, 150, kStrip + 200, 220);
    choose(kToolsX, kEllipseY);
    drag(kStrip + 250, 150, kStrip + 350, 230);
    // Nothing selected, so that the page shows only the shapes.
    choose(kToolsX, kSelectY);
    act("mousemove " + std::to_string(kStrip + 400) + " 500 click --delay 0 1");
    expect_outlined_and_filled(kRectangle, "drawn");
    const std::string before = grab(resources, "before.png");

    const std::string exporting = export_dialog();
    ASSERT_FALSE(exporting.empty());
    int ex = 0, ey = 0;
    origin(exporting, &ex, &ey);
    act("mousemove " + std::to_string(ex + 30) + " " + std::to_string(ey + 142) + " click --delay 0 1"); // Database
    act("mousemove " + std::to_string(ex + 130) + " " + std::to_string(ey + 170) +
        " click --delay 0 1 ; type --delay 20 'sales'");
    act("mousemove " + std::to_string(ex + 215) + " " + std::to_string(ey + 292) + " click --delay 0 1");
    std::string stored;
    once_idle([&] {
        stored = run_command("sqlite3 '" + database + "' \"select OWNER || '.' || MODNAME || ' ' || MODTYPE from "
                             "TOOL_MODULE\" 2>/dev/null");
        return !stored.empty();
    });
    EXPECT_EQ(stored, "SCOTT.sales drawing\n");
    EXPECT_EQ(run_command("sqlite3 '" + database + "' 'select count(*) from VG_DRAWING'"), "1\n");

    // An image imported from a file, selected and exported through the media dialog's database
    // button, which runs the module browse for it.
    const std::string gif = resources.folder.file("red.gif");
    int status = 0;
    run_command("convert -size 96x48 xc:red " + gif, &status);
    ASSERT_EQ(status, 0);
    const std::string media = import_image(gif);
    ASSERT_FALSE(media.empty());
    choose(kToolsX, kSelectY);
    act("mousemove " + std::to_string(kStrip + 60) + " 60 click --delay 0 1");
    choose(kFileX, kImageExportY);
    const std::string image_export = window_named("Export Image");
    ASSERT_FALSE(image_export.empty());
    int dx = 0, dy = 0;
    origin(image_export, &dx, &dy);
    act("mousemove " + std::to_string(dx + 20) + " " + std::to_string(dy + 52) + " click --delay 0 1 ; mousemove " +
        std::to_string(dx + 320) + " " + std::to_string(dy + 52) + " click --delay 0 1"); // the database, Fetch...
    const std::string exporting_module = window_named("Export Module");
    ASSERT_FALSE(exporting_module.empty()) << "the module browse for the export";
    int bx = 0, by = 0;
    origin(exporting_module, &bx, &by);
    act("mousemove " + std::to_string(bx + 150) + " " + std::to_string(by + 22) +
        " click --delay 0 1 ; type --delay 20 'red'");
    act("mousemove " + std::to_string(bx + 320) + " " + std::to_string(by + 22) + " click --delay 0 1");
    act("mousemove " + std::to_string(dx + 230) + " " + std::to_string(dy + 207) + " click --delay 0 1");
    std::string image_module;
    once_idle([&] {
        image_module = run_command("sqlite3 '" + database + "' \"select OWNER || '.' || MODNAME from TOOL_MODULE "
                                   "where MODTYPE = 'image'\" 2>/dev/null");
        return !image_module.empty();
    });
    EXPECT_EQ(image_module, "SCOTT.red\n");
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
    EXPECT_EQ(run.status(), 0) << slurp(run.out);

    ProgramRun again(resources, "x11");
    const std::string second = window_named("HFK Testing");
    ASSERT_FALSE(second.empty()) << slurp(again.out);
    settle();
    choose(kFileX, kImportY);
    const std::string importing = window_named("Import");
    ASSERT_FALSE(importing.empty());
    int ix = 0, iy = 0;
    origin(importing, &ix, &iy);
    act("mousemove " + std::to_string(ix + 30) + " " + std::to_string(iy + 142) + " click --delay 0 1");
    act("mousemove " + std::to_string(ix + 310) + " " + std::to_string(iy + 170) + " click --delay 0 1"); // Browse...
    const std::string browse = window_named("Import Module");
    ASSERT_FALSE(browse.empty()) << "the module browse dialog, titled by its import label";
    origin(browse, &bx, &by);
    act("mousemove " + std::to_string(bx + 60) + " " + std::to_string(by + 48) + " click --delay 0 1"); // the entry
    act("mousemove " + std::to_string(bx + 320) + " " + std::to_string(by + 22) + " click --delay 0 1"); // OK
    act("mousemove " + std::to_string(ix + 215) + " " + std::to_string(iy + 292) + " click --delay 0 1");
    const std::string after = grab(resources, "after.png");
    expect_outlined_and_filled(kRectangle, "the stored drawing");
    EXPECT_EQ(run_command("compare -metric AE " + before + " " + after + " null: 2>&1"), "0");

    // The stored image, chosen through the import dialog's database button, comes back at the
    // page's top left.
    choose(kFileX, kImageImportY);
    const std::string image_import = window_named("Import Image");
    ASSERT_FALSE(image_import.empty());
    int mx = 0, my = 0;
    origin(image_import, &mx, &my);
    act("mousemove " + std::to_string(mx + 20) + " " + std::to_string(my + 52) + " click --delay 0 1 ; mousemove " +
        std::to_string(mx + 320) + " " + std::to_string(my + 52) + " click --delay 0 1");
    const std::string importing_module = window_named("Import Module");
    ASSERT_FALSE(importing_module.empty());
    origin(importing_module, &bx, &by);
    act("mousemove " + std::to_string(bx + 60) + " " + std::to_string(by + 48) + " click --delay 0 1");
    act("mousemove " + std::to_string(bx + 320) + " " + std::to_string(by + 22) + " click --delay 0 1");
    act("mousemove " + std::to_string(mx + 215) + " " + std::to_string(my + 148) + " click --delay 0 1");
    EXPECT_EQ(run_command("import -window root -crop " + page_box(1, 1, 70, 60) +
                          " -format '%[fx:int(255*r)],%[fx:int(255*g)]' info:"),
              "255,0")
        << "the stored image inside its inch";
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(second))));
    EXPECT_EQ(again.status(), 0) << slurp(again.out);
    unsetenv("VG1M_LOGON");
}

// The error alert inside the loop. With a media resource file that lacks the image import
// dialog's file types, Import Image cannot make its dialog: the toolkit's error 1101 comes to the
// program's error alert. Continue goes on (a shape is drawn after it); Abort ends the event loop
// and the program ends with 0, the error having been shown rather than collected.

// A rectangle and a text drawn, then exported through File > Export as a 16-bit and a 32-bit
// metafile: each file is a whole metafile by the encoding rules (begin and end, version 2,
// integer coordinates of the chosen precision, a colour table holding black, a rectangle as
// wide against its height as the one drawn, the text "Hello"), and a second run imports
// each back through the Export dialog's twin, showing the rectangle where it was drawn.
TEST(TestProgram, ADrawingExportsAsSixteenAndThirtyTwoBitMetafilesThatReadBack) {
    ASSERT_EQ(test_display().error, "");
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
    for (int bits = 0; bits < 2; ++bits) {
        SCOPED_TRACE(files[bits]);
        bool whole = false;
        const auto elements = cgm_elements(slurp(files[bits]), &whole);
        ASSERT_TRUE(whole) << "not a whole metafile";
        ASSERT_FALSE(elements.empty());
        EXPECT_EQ(elements.front().cls, 0);
        EXPECT_EQ(elements.front().id, 1);
        const int precision = bits ? 32 : 16;
        bool version = false, vdc = false, black = false, hello = false;
        bool drawn = false;
        for (const cgm_element &e : elements) {
            if (e.cls == 1 && e.id == 1)
                version = signed_at(e.parameters, 0, 2) == 2;
            if (e.cls == 3 && e.id == 1)
                vdc = signed_at(e.parameters, 0, 2) == precision;
            if (e.cls == 5 && e.id == 34)
                for (size_t i = 1; i + 3 <= e.parameters.size(); i += 3)
                    black |= e.parameters.substr(i, 3) == std::string(3, '\0');
            // The text's box is a rectangle too; the drawn one is 100 by 70 pixels.
            if (e.cls == 4 && e.id == 11 && e.parameters.size() == size_t(precision / 2)) {
                const int b = precision / 8;
                const double w = std::abs(signed_at(e.parameters, 2 * size_t(b), b) - signed_at(e.parameters, 0, b));
                const double h = std::abs(signed_at(e.parameters, 3 * size_t(b), b) - signed_at(e.parameters, size_t(b), b));
                drawn |= h > 0 && std::abs(w / h - 100.0 / 70.0) < 0.05;
            }
            if (e.cls == 4 && e.id == 4)
                hello |= e.parameters.find("\x05Hello") != std::string::npos;
        }
        EXPECT_TRUE(version) << "metafile version 2";
        EXPECT_TRUE(vdc) << "coordinates of " << precision << " bits";
        EXPECT_TRUE(black) << "black in the colour table";
        EXPECT_TRUE(drawn) << "the rectangle, as wide against its height as drawn";
        EXPECT_TRUE(hello) << "the text";

        ProgramRun again(resources, "x11");
        const std::string second = window_named("HFK Testing");
        ASSERT_FALSE(second.empty()) << slurp(again.out);
        settle();
        EXPECT_GT(darkest(kRectangle.outline), 200) << "the page starts empty";
        choose(kFileX, kImportY);
        const std::string importing = window_named("Import");
        ASSERT_FALSE(importing.empty());
        int ix = 0, iy = 0;
        origin(importing, &ix, &iy);
        act("mousemove " + std::to_string(ix + 246) + " " + std::to_string(iy + 49) + " click --delay 0 1 ; mousemove " +
            std::to_string(ix + 135) + " " + std::to_string(iy + 84) + " click --delay 0 1");
        act("mousemove " + std::to_string(ix + 120) + " " + std::to_string(iy + 82) + " click --delay 0 1 ; type --delay 20 '" +
            files[bits] + "'");
        act("mousemove " + std::to_string(ix + 215) + " " + std::to_string(iy + 292) + " click --delay 0 1");
        once_idle([&] { return darkest(kRectangle.outline) < 60; });
        expect_outlined_and_filled(kRectangle, "imported " + slurp(again.out));
        ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(second))));
        EXPECT_EQ(again.status(), 0) << slurp(again.out);
    }
}

// Plain text another program put on the clipboard (xclip) pasted with Control and V into the
// empty page: a text object with the text in the default font, measured and moved onto the
// page at its top left (never above or left of the origin) without asking about the drawing
// limits, and exported as a metafile holding the text.
TEST(TestProgram, PlainTextFromAnotherProgramPastesAsATextOnThePage) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    const std::string metafile = resources.folder.file("pasted.cgm");
    const std::string owner =
        run_command("printf 'Hello paste' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 & echo $!");
    struct end_owner {
        std::string pid;
        ~end_owner() { run_command("kill " + pid + " 2>/dev/null"); }
    } end_at_exit{owner};
    ASSERT_FALSE(owner.empty());
    {
        ProgramRun run(resources, "x11");
        const std::string main = settled_main();
        ASSERT_FALSE(main.empty()) << slurp(run.out);
        const std::string corner = page_box(40, 8, 30, 49);
        EXPECT_GT(darkest(corner), 200) << "the page starts empty";
        act("mousemove " + std::to_string(kStrip + 300) + " 300 click --delay 0 1 ; key ctrl+v");
        EXPECT_TRUE(other_windows(main).empty()) << "the paste asked about the drawing limits";
        EXPECT_LT(darkest(corner), 60) << "no text at the page's top left: " << slurp(run.out);
        ASSERT_NO_FATAL_FAILURE(export_metafile(metafile, false));
        once_idle([&] { return !slurp(metafile).empty(); });
        ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
        EXPECT_EQ(run.status(), 0) << slurp(run.out);
    }
    bool whole = false, text = false;
    for (const cgm_element &e : cgm_elements(slurp(metafile), &whole))
        text |= e.cls == 4 && e.id == 4 && e.parameters.find("\x0bHello paste") != std::string::npos;
    EXPECT_TRUE(whole) << "not a whole metafile";
    EXPECT_TRUE(text) << "the pasted text is not in the drawing";
}

// The words of the layers dialog's list, read by tesseract from a picture of the list, without
// blanks (one thread: its others only spin on a busy machine).
std::string layer_list_words(const Resources &r, const std::string &layers) {
    const std::string png = r.folder.file("layers.png");
    run_command("import -window " + layers + " -crop 200x200+10+10 +repage " + png + " && convert " + png +
                " -bordercolor white -border 10 -resize 300% -colorspace gray " + png);
    return run_command("OMP_THREAD_LIMIT=1 tesseract " + png + " - --psm 6 2>/dev/null | tr -d ' \\n'");
}

// The layers dialog stays open beside the drawing: the menu bar answers its first choice while
// the dialog shows, and a metafile imported as layers appears in the dialog's list at once.
TEST(TestProgram, TheLayersDialogStaysOpenAndListsTheLayersAnImportBrings) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    const std::string metafile = resources.folder.file("layers.cgm");
    ProgramRun run(resources, "x11");
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);
    choose(kToolsX, kRectangleY);
    drag(kStrip + 100, 150, kStrip + 200, 220);
    ASSERT_NO_FATAL_FAILURE(export_metafile(metafile, false)) << slurp(run.out);
    ASSERT_TRUE(once_idle([&] { return !slurp(metafile).empty(); })) << slurp(run.out);
    choose(kViewX, kLayersY);
    const std::string layers = window_named("Layers");
    ASSERT_FALSE(layers.empty()) << slurp(run.out);
    settle();
    // The darkest red level in the list below its first rows (of 14 pixels each, from y 9, in the
    // list's face).
    const auto below_rows = [&](int rows) {
        return std::atoi(run_command("import -window " + layers + " -crop 180x" + std::to_string(190 - 14 * rows) +
                                     "+20+" + std::to_string(10 + 14 * rows) +
                                     " +repage -format '%[fx:int(255*minima.r)]' info: 2>/dev/null")
                             .c_str());
    };
    EXPECT_GT(below_rows(1), 200) << "more than the one layer listed";
    choose(kFileX, kImportY);
    const std::string importing = window_named("Import", 10000);
    ASSERT_FALSE(importing.empty()) << "File > Import opened nothing while the layers dialog showed";
    int ix = 0, iy = 0;
    origin(importing, &ix, &iy);
    act("mousemove " + std::to_string(ix + 246) + " " + std::to_string(iy + 49) + " click --delay 0 1 ; mousemove " +
        std::to_string(ix + 135) + " " + std::to_string(iy + 84) + " click --delay 0 1");
    act("mousemove " + std::to_string(ix + 120) + " " + std::to_string(iy + 82) + " click --delay 0 1 ; type --delay 20 '" +
        metafile + "'");
    act("mousemove " + std::to_string(ix + 215) + " " + std::to_string(iy + 292) + " click --delay 0 1");
    // Two layers listed, the imported one on top; the second row (the active layer, selected)
    // shows inverted.
    once_idle([&] { return below_rows(1) < 100; });
    EXPECT_LT(below_rows(1), 100) << "the list did not grow";
    EXPECT_GT(below_rows(2), 200) << "a layer listed twice";
    const std::string after = layer_list_words(resources, layers);
    EXPECT_EQ(after.rfind("+CGMLayer", 0), 0u) << "the imported layer, shown on top: " << after;
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
    EXPECT_EQ(run.status(), 0) << slurp(run.out);
}

TEST(TestProgram, AnErrorInTheLoopOffersAbortAndContinue) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    // The media library's resource file without the line of the image import's file types.
    const std::string text = resources.folder.file("mmmw.txt");
    int status = 0;
    run_command("grep -v '^MSWINIIFILETYPE' '" + std::string(MMMW_TEXT) + "' > '" + text + "'", &status);
    ASSERT_EQ(status, 0);
    std::filesystem::create_directories(resources.folder.file("media"));
    run_command(std::string(MMMWRES_BUILD) + " '" + text + "' '" + resources.folder.file("media/mmmw.res") + "'", &status);
    ASSERT_EQ(status, 0);
    ProgramRun run(resources, "x11", "", resources.folder.file("media"));
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);
    for (const int button : {241, 160}) { // Continue, then Abort
        choose(kFileX, kImageImportY);
        const std::string alert = other_window_sized(main, "400x121");
        ASSERT_NE(alert.find("400x121"), std::string::npos) << "the error alert shows: " << alert;
        int ax = 0, ay = 0;
        origin(alert.substr(0, alert.find(' ')), &ax, &ay);
        const std::string click = "mousemove " + std::to_string(ax + button) + " " + std::to_string(ay + 88) + " click --delay 0 1";
        // Abort ends the program: nothing is left to wait for but its exit status.
        settle();
        if (button == 241)
            act(click);
        else
            xdotool(click);
        if (button == 241) {
            EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0) << "the program goes on";
            // The new rectangle's top edge, between the grid lines.
            const std::string edge = page_box(15, 5, 432, 398);
            EXPECT_GT(darkest(edge), 200);
            choose(kToolsX, kRectangleY);
            drag(kStrip + 400, 400, kStrip + 450, 450);
            EXPECT_LT(darkest(edge), 60) << "drawing goes on after Continue";
        }
    }
    EXPECT_EQ(run.status(), 0) << slurp(run.out);
}

// File > Quit chosen: its question's window id once it shows, empty when it does not.
std::string quit_question(const std::string &main) {
    choose(kFileX, kQuitY);
    const std::string question = other_window_sized(main, "400x121");
    EXPECT_NE(question.find("400x121"), std::string::npos) << question;
    return question.find("400x121") == std::string::npos ? "" : question.substr(0, question.find(' '));
}

// OK in the question; the program may end at once, so nothing is waited for after the click.
void answer_ok(const std::string &question) {
    int qx = 0, qy = 0;
    origin(question, &qx, &qy);
    settle(); // the question drawn and taking the pointer
    xdotool("mousemove " + std::to_string(qx + 157) + " " + std::to_string(qy + 88) + " click --delay 0 1");
}

// File > Quit asks "vgiaquit" first; OK closes every window and ends the program with 0.
TEST(TestProgram, QuitAnsweredOKEndsTheProgram) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    ProgramRun run(resources, "x11");
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);
    const std::string question = quit_question(main);
    ASSERT_FALSE(question.empty());
    EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0) << "the question waits for its answer";
    answer_ok(question);
    EXPECT_EQ(run.status(), 0) << slurp(run.out);
}

// The fill colour pop-up opened from the palette's fill button and its "Transparent" row
// chosen: the next rectangle shows the grid line through it, and File > Quit with the pop-up
// still kept by the document ends the program with 0 and nothing read after it was freed.
TEST(TestProgram, QuitAfterTheFillPopupWasUsedEndsCleanly) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    ProgramRun run(resources, "x11");
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);
    act("mousemove 31 283 click --delay 0 1"); // the fill button beside the palette's fill sample
    const std::string popup = other_window_sized(main, "x");
    ASSERT_FALSE(popup.empty()) << "the fill pop-up shows";
    int px = 0, py = 0;
    origin(popup.substr(0, popup.find(' ')), &px, &py);
    act("mousemove " + std::to_string(px + 40) + " " + std::to_string(py + 67) + " click --delay 0 1"); // "Transparent"
    choose(kToolsX, kRectangleY);
    drag(kStrip + 100, 150, kStrip + 200, 220);
    EXPECT_LT(darkest(kRectangle.outline), 60) << "the rectangle's outline";
    EXPECT_LT(darkest(kRectangle.inside), 60) << "the grid line shows through the unfilled rectangle";
    const std::string question = quit_question(main);
    ASSERT_FALSE(question.empty());
    answer_ok(question);
    EXPECT_EQ(run.status(), 0) << slurp(run.out);
    EXPECT_EQ(slurp(run.out).find("AddressSanitizer"), std::string::npos) << slurp(run.out);
}

// Format > Symbol Size names the size a new symbol takes: placed with the palette's symbol
// tool after the item tesseract reads as "Small" it is drawn 11 pixels high, after "Large" 31
// (with the selection's handles on its corners a few more), each in a cell of the grid of its
// own.
TEST(TestProgram, TheSymbolSizeMenuGivesTheSizeItNames) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    ProgramRun run(resources, "x11");
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);
    constexpr int kFormatX = 192, kSymbolSizeY = 157, kSizeItemX = 320;
    const struct {
        const char *label;
        int item_y, x, lowest, highest;
    } sizes[] = {{"Small", 195, 319, 8, 18}, {"Large", 159, 419, 28, 40}};
    for (const auto &size : sizes) {
        act("mousemove " + std::to_string(kFormatX) + " " + std::to_string(kBarY) + " click --delay 0 1 ; mousemove " +
            std::to_string(kFormatX + 30) + " " + std::to_string(kSymbolSizeY) + " click --delay 0 1");
        // The item's label as tesseract reads it from the open submenu.
        const std::string label = resources.folder.file("label.png");
        run_command("import -window root -crop 80x18+" + std::to_string(kSizeItemX - 16) + "+" +
                    std::to_string(size.item_y - 9) + " +repage " + label + " && convert " + label +
                    " -bordercolor white -border 6 -filter Lanczos -resize 300% " + label);
        EXPECT_EQ(without_newlines(run_command("OMP_THREAD_LIMIT=1 tesseract " + label + " - --psm 7 2>/dev/null")),
                  size.label);
        act("mousemove " + std::to_string(kSizeItemX) + " " + std::to_string(size.item_y) + " click --delay 0 1");
        act("mousemove 31 194 click --delay 0 1 ; mousemove " + std::to_string(size.x) + " 296 click --delay 0 1"); // the symbol tool
        const std::string height = run_command("import -window root -crop 80x80+" + std::to_string(size.x - 40) +
                                               "+256 +repage -trim -format '%h' info: 2>/dev/null");
        EXPECT_GE(std::atoi(height.c_str()), size.lowest) << size.label << ": " << height;
        EXPECT_LE(std::atoi(height.c_str()), size.highest) << size.label << ": " << height;
    }
    answer_ok(quit_question(main));
    EXPECT_EQ(run.status(), 0) << slurp(run.out);
}

// The panes' places on the screen once the split boxes were dragged to x 330 and y 330: where
// each one's content begins (inside its rulers), and the split boxes in their bottom right
// corners (the main pane's at the window's corner, the left column's and upper row's beside
// the bars).
struct pane_corner {
    int x, y;
};
constexpr pane_corner kPaneContent[4] = {{68, 45}, {355, 45}, {68, 355}, {355, 355}}; // UL, UR, LL, LR
constexpr pane_corner kMainHBox{694, 683}, kMainVBox{687, 690};
constexpr pane_corner kUpperRightVBox{687, 325}, kUpperLeftVBox{316, 325}, kUpperLeftHBox{323, 318};
constexpr pane_corner kLowerLeftHBox{323, 683};
constexpr int kBar = 330;

// The top edge of a rectangle drawn at (32, 35) of a pane's page, as a strip of the screen
// clear of the grid lines, in the pane that begins at `pane`.
std::string top_edge(pane_corner pane) {
    return "25x5+" + std::to_string(pane.x + 52) + "+" + std::to_string(pane.y + 33);
}

// Each pane shows the one drawing: split into four through the split boxes, in either order,
// every pane shows the page from its top left; a rectangle drawn in one pane shows in all four
// at the same place of the page; a join leaves the survivor spanning the joined panes' room,
// and the program ends with 0 and nothing reported by the sanitizers.
TEST(TestProgram, FourPanesSplitByTheirBoxesShowOneDrawingAndEachEdit) {
    ASSERT_EQ(test_display().error, "");
    const struct {
        const char *order;
        pane_corner drags[3][2]; // from a box to the bar's place
        int drawn_in;            // the pane the rectangle is drawn in
        pane_corner join[2];     // a box dragged to the far edge
        int joined_away;         // the pane whose room the survivor takes
        pane_corner box_shown, box_before; // a box the survivor shows again: its corner, its old place
    } routes[] = {
        {"upper and lower first",
         {{kMainHBox, {kMainHBox.x, kBar}}, {kMainVBox, {kBar, kMainVBox.y}}, {kUpperRightVBox, {kBar, kUpperRightVBox.y}}},
         2,
         {kUpperLeftVBox, {690, kUpperLeftVBox.y}},
         1,
         {kMainHBox.x, kUpperLeftHBox.y},
         kUpperLeftHBox},
        {"left and right first",
         {{kMainVBox, {kBar, kMainVBox.y}}, {kMainHBox, {kMainHBox.x, kBar}}, {kLowerLeftHBox, {kLowerLeftHBox.x, kBar}}},
         3,
         {kUpperLeftHBox, {kUpperLeftHBox.x, 700}},
         2,
         {kUpperLeftVBox.x, kMainVBox.y},
         kUpperLeftVBox},
    };
    for (const auto &route : routes) {
        SCOPED_TRACE(route.order);
        Resources resources;
        ProgramRun run(resources, "x11");
        const std::string main = settled_main();
        ASSERT_FALSE(main.empty()) << slurp(run.out);
        for (const auto &d : route.drags)
            drag(d[0].x, d[0].y, d[1].x, d[1].y);
        for (const pane_corner pane : kPaneContent)
            EXPECT_GT(darkest(top_edge(pane)), 200) << "a pane at " << pane.x << "," << pane.y << " before the edit";
        // Each pane begins with its rulers' zero: the ruler's digit stands at its left.
        for (const pane_corner pane : kPaneContent)
            EXPECT_LT(darkest("3x8+" + std::to_string(pane.x + 2) + "+" + std::to_string(pane.y - 24)), 100)
                << "the ruler of the pane at " << pane.x << "," << pane.y;
        const pane_corner at = kPaneContent[route.drawn_in];
        choose(kToolsX, kRectangleY);
        drag(at.x + 32, at.y + 35, at.x + 132, at.y + 85);
        for (const pane_corner pane : kPaneContent)
            EXPECT_LT(darkest(top_edge(pane)), 60) << "the pane at " << pane.x << "," << pane.y << " after the edit";
        drag(route.join[0].x, route.join[0].y, route.join[1].x, route.join[1].y);
        for (int i = 0; i < 4; ++i)
            if (i == route.joined_away)
                EXPECT_GT(darkest(top_edge(kPaneContent[i])), 200) << "the joined pane's room shows the survivor's paper";
            else
                EXPECT_LT(darkest(top_edge(kPaneContent[i])), 60) << "pane " << i << " after the join";
        const auto spot = [](pane_corner p) { return "3x2+" + std::to_string(p.x - 1) + "+" + std::to_string(p.y); };
        EXPECT_LT(darkest(spot(route.box_shown)), 60) << "the survivor's box in its corner";
        EXPECT_GT(darkest(spot(route.box_before)), 100) << "the survivor's box left where it stood";
        answer_ok(quit_question(main));
        EXPECT_EQ(run.status(), 0) << slurp(run.out);
        EXPECT_EQ(slurp(run.out).find("Sanitizer"), std::string::npos) << slurp(run.out);
    }
}

// The alert of that size once it shows beside the layers dialog: its top-left corner.
pane_corner alert_sized(const std::string &main, const std::string &size) {
    const std::string shown = other_window_sized(main, size);
    const size_t at = shown.find(" " + size);
    pane_corner corner{-1, -1};
    if (at == std::string::npos)
        return corner;
    const size_t start = shown.rfind('\n', at);
    origin(shown.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1)),
           &corner.x, &corner.y);
    return corner;
}

// Two panes, the left one's layers dialog making a new layer its active one and deleting
// layer0, the right pane's active layer: a press in the right pane tells that it has none and
// brings the dialog, which will not close before a layer is activated; then a rectangle drawn
// there shows in both panes, and the program ends with 0 with nothing read after it was freed.
TEST(TestProgram, APaneWhoseActiveLayerWasDeletedAsksForOne) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    ProgramRun run(resources, "x11");
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);
    drag(kMainVBox.x, kMainVBox.y, kBar, kMainVBox.y);
    act("mousemove 150 500 click --delay 0 1");
    choose(kViewX, kLayersY);
    const std::string layers = window_named("Layers");
    ASSERT_FALSE(layers.empty()) << slurp(run.out);
    int lx = 0, ly = 0;
    origin(layers, &lx, &ly);
    const auto press = [&](int x, int y) { act("mousemove " + std::to_string(lx + x) + " " + std::to_string(ly + y) + " click --delay 0 1"); };
    constexpr int kNew = 21, kDelete = 49, kActivate = 77, kRight = 375, kClose = 301, kSecondRow = 30;
    press(kRight, kNew);
    press(100, kSecondRow); // layer0, below the new layer1
    press(kRight, kDelete);
    const pane_corner confirm = alert_sized(main, "400x121");
    ASSERT_GE(confirm.x, 0) << "the deletion is confirmed first";
    act("mousemove " + std::to_string(confirm.x + 169) + " " + std::to_string(confirm.y + 88) + " click --delay 0 1"); // OK
    ASSERT_TRUE(once_idle([&] { return other_windows(main).find("400x121") == std::string::npos; }));

    act("mousemove 500 200 click --delay 0 1");
    const pane_corner told = alert_sized(main, "400x140");
    ASSERT_GE(told.x, 0) << "the right pane tells that it has no active layer: " << other_windows(main);
    act("mousemove " + std::to_string(told.x + 198) + " " + std::to_string(told.y + 107) + " click --delay 0 1");
    ASSERT_TRUE(once_idle([&] { return other_windows(main).find("400x140") == std::string::npos; }));
    EXPECT_EQ(window_named("Layers"), layers) << "the layers dialog shows";
    press(kRight, kClose);
    const pane_corner refused = alert_sized(main, "400x121");
    ASSERT_GE(refused.x, 0) << "Close is refused while the pane has no active layer";
    act("mousemove " + std::to_string(refused.x + 198) + " " + std::to_string(refused.y + 88) + " click --delay 0 1");
    ASSERT_TRUE(once_idle([&] { return other_windows(main).find("400x121") == std::string::npos; }));
    press(100, 16); // layer1, the only one left
    press(kRight, kActivate);
    press(kRight, kClose);
    ASSERT_TRUE(once_idle([&] { return other_windows(main).find("440x330") == std::string::npos; }))
        << "the dialog closes once a layer is active";

    choose(kToolsX, kRectangleY);
    drag(kPaneContent[1].x + 32, kPaneContent[1].y + 35, kPaneContent[1].x + 132, kPaneContent[1].y + 85);
    EXPECT_LT(darkest(top_edge(kPaneContent[0])), 60) << "the left pane shows the new layer's rectangle";
    EXPECT_LT(darkest(top_edge(kPaneContent[1])), 60) << "drawn in the right pane";
    answer_ok(quit_question(main));
    EXPECT_EQ(run.status(), 0) << slurp(run.out);
    EXPECT_EQ(slurp(run.out).find("Sanitizer"), std::string::npos) << slurp(run.out);
}

TEST(TestProgram, EachFailedStartUpStepShutsDownWhatItStarted) {
    Resources resources;
    // Every library started, the context's two tables, the document class with the menu, the
    // drawing, the window and the document, each refused once.
    for (int step = 1; step <= 19; ++step) {
        ProgramRun run(resources, "headless", std::to_string(step));
        EXPECT_EQ(run.status(), 3) << "step " << step << ": " << slurp(run.out);
        const std::string out = slurp(run.out);
        EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << "step " << step << ": " << out;
        EXPECT_EQ(out.find("still holds"), std::string::npos) << "step " << step << ": " << out;
    }
}

} // namespace
