// The runner not in batch, as a person starts it: the sample report to the screen under the
// test display, driven by xdotool and captured by ImageMagick's import, compared with
// poppler's rendering of the batch run's PDF; and the interactive dispatch of file runs,
// checked by qpdf and pdftotext against the batch run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "live_run.h"
#include "postgres_objects.h"
#include "postgres_server.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

class ScreenRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = folder.str();
        int status = 0;
        run_command("sqlite3 " + dir + "/demo.db < " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql", &status);
        ASSERT_EQ(status, 0);
    }
    std::string runner(const std::string &arguments) const
    {
        return "cd " + dir + " && QUENDAL_HOME=" + std::string(QUENDAL_TEST_HOME) + " " + std::string(BRISOLT) + " report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex userid=scott@" + dir + "/demo.db paramform=no " + arguments;
    }
    std::string batch_pdf()
    {
        int status = 0;
        const std::string said = run_command(runner("destype=file desname=batch.pdf desformat=PDF batch=yes") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << said;
        return dir + "/batch.pdf";
    }

    TemporaryFolder folder{"quendal-screen-run"};
    std::string dir;
};

// The darkest grey level (0 black, 1 white) of a rectangle of a capture: a label or text drawn
// in black has 0, one drawn greyed stays well above.
double darkest(const std::string &png, int x, int y, int width, int height)
{
    const std::string v = run_command("convert " + png + " -crop " + std::to_string(width) + "x" + std::to_string(height) +
                                      "+" + std::to_string(x) + "+" + std::to_string(y) +
                                      " +repage -colorspace Gray -format '%[fx:minima]' info:");
    return std::atof(v.c_str());
}

// The columns of a rectangle of a picture that hold ink, left to right.
std::vector<int> ink_columns(const std::string &png, int x, int y, int width, int height)
{
    // The rectangle squeezed to one row: a column with any dark pixel stays dark.
    const std::string row = run_command("convert " + png + " -crop " + std::to_string(width) + "x" + std::to_string(height) +
                                        "+" + std::to_string(x) + "+" + std::to_string(y) +
                                        " +repage -colorspace Gray -threshold 50% -negate -scale " + std::to_string(width) +
                                        "x1! -threshold 1% txt:-");
    std::vector<int> columns;
    std::istringstream lines(row);
    for (std::string line; std::getline(lines, line);)
        if (line.find("gray(255)") != std::string::npos || line.find("#FFFFFF") != std::string::npos)
            columns.push_back(x + std::atoi(line.c_str()));
    return columns;
}

// The rightmost column of a rectangle of a picture that holds ink, -1 when none does.
int ink_right(const std::string &png, int x, int y, int width, int height)
{
    const std::vector<int> columns = ink_columns(png, x, y, width, height);
    return columns.empty() ? -1 : columns.back();
}

// The root-mean-square difference of the page area of a previewer's capture against
// poppler's rendering of a page of the PDF at the screen's resolution (normalised, 0 equal).
double page_difference(const std::string &dir, const std::string &capture, const std::string &pdf, int page)
{
    const std::string paper = dir + "/paper-" + std::to_string(page);
    run_command("pdftoppm -r 96 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile -png " +
                pdf + " " + paper);
    run_command("convert " + capture + " -crop 660x600+0+48 +repage " + capture + ".page.png");
    run_command("convert " + paper + ".png -crop 660x600+0+0 +repage " + paper + ".page.png");
    const std::string rmse = run_command("compare -metric RMSE " + capture + ".page.png " + paper +
                                         ".page.png null: 2>&1");
    const size_t open = rmse.find('(');
    return open == std::string::npos ? 1.0 : std::atof(rmse.c_str() + open + 1);
}

// The bar of the previewer (700 pixels wide: two rows of 24): controls 1 to 4 in the first
// row, 5 to 10 in the second, each 91 pixels wide in the default font; the inside of a control,
// clear of its frame.
struct Control {
    int x, y;
};
Control control_inside(int control)
{
    const int row = control <= 4 ? 0 : 1;
    const int column = control <= 4 ? control - 1 : control - 5;
    return {column * 91 + 6, row * 24 + 5};
}
bool looks_enabled(const std::string &capture, int control)
{
    const Control c = control_inside(control);
    return darkest(capture, c.x, c.y, 74, 14) < 0.2;
}

// A capture of the previewer once its first page is drawn: the bar is drawn with it, and
// Print, control 7, is enabled then. A loaded machine maps the window well before that.
std::string drawn_previewer(const LiveRun &run, const std::string &w, const std::string &name)
{
    std::string shot = run.settled(w, name);
    for (int i = 0; i < 50 && !looks_enabled(shot, 7); ++i) {
        run_command("sleep 0.1");
        shot = run.settled(w, name);
    }
    return shot;
}

// Where the page's first ink lies in a previewer's capture, from the page's top left corner
// (the page view starts below the bar, at y = 48): the title's first letter.
std::pair<int, int> first_ink(const std::string &capture)
{
    // Clear of the view's frame: from (4, 52), 640 by 580.
    const std::string box = run_command("convert " + capture + " -crop 640x580+4+52 +repage -colorspace Gray " +
                                        "-threshold 50% -format '%@' info:");
    int w = 0, h = 0, x = -1, y = -1;
    if (std::sscanf(box.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4)
        return {-1, -1};
    return {x + 4, y + 4};
}

// How wide the page is at the top of the view, where no text is: its white run from the left.
int page_width_on_screen(const std::string &capture)
{
    const std::string row = run_command("convert " + capture + " -crop 684x1+0+50 +repage -colorspace Gray " +
                                        "-threshold 90% txt:- | grep -c 'gray(255)\\|#FFFFFF'");
    return std::atoi(row.c_str());
}

// A run that needs a person at the screen (its pages, its parameter form, the shell) started
// with no display says once that the window system cannot start and why, and fails; before,
// the pages were made for nobody and the run ended 0, or the shell waited for ever.
TEST_F(ScreenRun, WithoutADisplayARunForTheScreenSaysSoOnceAndFails)
{
    const std::string report = "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex userid=scott@" + dir +
                               "/demo.db ";
    const std::string unset = "KVX-3000: The window system cannot be started: DISPLAY is not set.\n";
    const struct Case {
        std::string environment, arguments, said;
    } cases[] = {
        {"", report + "batch=no paramform=no", unset},
        {"", report + "batch=no paramform=no destype=preview", unset},
        {"", report + "batch=no", unset},
        {"", "batch=no", unset},
        // A display that is named and not there: the one after the last a server could hold.
        {"DISPLAY=:65535", report + "batch=no paramform=no",
         "KVX-3000: The window system cannot be started: cannot open the X display \":65535\".\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.environment + " " + c.arguments);
        int status = 0;
        const std::string said =
            run_command("cd " + dir + " && env -i PATH=/usr/bin:/bin HOME=" + dir + " " + c.environment + " timeout 60 " +
                            std::string(BRISOLT) + " " + c.arguments + " 2>&1",
                        &status);
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(status, 1);
    }
    // A file needs nobody: the same run to a file writes it and ends well.
    int status = 0;
    const std::string said = run_command("cd " + dir + " && env -i PATH=/usr/bin:/bin HOME=" + dir + " " +
                                             std::string(BRISOLT) + " " + report +
                                             "batch=no paramform=no destype=file desname=o.pdf desformat=PDF 2>&1",
                                         &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(run_command("pdftotext " + dir + "/o.pdf -").find("KING"), std::string::npos);
}

TEST_F(ScreenRun, PageOneOnTheScreenMatchesThePdfAndClosingTheLastPreviewerEndsTheRun)
{
    const TestDisplay &display = test_display();
    ASSERT_TRUE(display.error.empty()) << display.error;
    const std::string pdf = batch_pdf();
    LiveRun run(dir, runner("destype=screen batch=no"));
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();
    const std::string screen = run.settled(w, "screen");
    // What differs is the glyphs' drawing (the screen's hinted raster against poppler's) and
    // the baselines, a few pixels lower in the PDF; a page drawn elsewhere or at another
    // scale is far above this.
    const double normalised = page_difference(dir, screen, pdf, 1);
    EXPECT_LT(normalised, 0.22);
    // The first rows' salaries, right-aligned in their column, end where they end in the PDF.
    const int screen_end = ink_right(screen + ".page.png", 200, 175, 160, 150);
    EXPECT_GT(screen_end, 200);
    EXPECT_NEAR(screen_end, ink_right(dir + "/paper-1.page.png", 200, 175, 160, 150), 3);
    if (const char *keep = std::getenv("QUENDAL_KEEP_SCREEN"))
        run_command("cp " + screen + ".page.png " + keep);
    // A second previewer (control 10), then each closed (control 9) with the mouse: the one
    // on top takes the click.
    run.click(w, 470, 36);
    EXPECT_EQ(run.wait_windows("Previewer", 2), 2u);
    for (size_t open = 2; open > 0; --open) {
        const std::vector<std::string> shown = run.windows("Previewer");
        if (shown.empty())
            break;
        run.click(shown.back(), 385, 36);
        run.wait_windows("Previewer", open - 1);
    }
    EXPECT_EQ(run.status(), 0) << run.said();
}

TEST_F(ScreenRun, TheLastPageAndThenThePreviousOneKeepThePreviewerOpen)
{
    const TestDisplay &display = test_display();
    ASSERT_TRUE(display.error.empty()) << display.error;
    // Last (control 4), then Previous (control 1): the page before the last is made after it.
    LiveRun run(dir, runner("destype=screen batch=no"));
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();
    const std::string first = run.settled(w, "first");
    run.click(w, 318, 12);
    const std::string last = run.settled(w, "last", first);
    run.click(w, 38, 12);
    run.settled(w, "previous", last);
    EXPECT_EQ(run.windows("Previewer").size(), 1u);
    run.click(w, 385, 36);
    EXPECT_EQ(run.status(), 0) << run.said();
}

// An embedded object beside each employee's row, a compound file that gsf createole makes
// with one presentation stream caching ImageMagick's blue bitmap, or Inkscape's metafile of a
// blue box: the previewer shows it in the page as poppler shows the batch run's PDF: one blue
// mark beside each row.
TEST_F(ScreenRun, AnEmbeddedObjectsCachedBitmapShowsInThePreviewerAsInThePdf)
{
    const TestDisplay &display = test_display();
    ASSERT_TRUE(display.error.empty()) << display.error;
    struct {
        const char *kind;
        std::string make;  // writes mark.bin (the presentation's data)
        int format;
        int skip;  // bytes of the file before the data
    } presentations[] = {
        {"bitmap", "convert -size 40x20 xc:'#0000ff' BMP3:mark.bin", 8, 14},
        {"metafile",
         "printf '%s' \"<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' height='20' "
         "fill='#0000ff'/></svg>\" > mark.svg && inkscape mark.svg --export-type=wmf --export-filename=mark.wmf "
         "2>/dev/null && mv mark.wmf mark.bin",
         3, 22},
    };
    for (const auto &p : presentations) {
        int status = -1;
        run_command("cd " + dir + " && rm -f object.ole && " + p.make + " && python3 -c \"import struct; "
                    "d = open('mark.bin', 'rb').read()[" + std::to_string(p.skip) + ":]; open('\\x02OlePres000', "
                    "'wb').write(struct.pack('<10I', 0xFFFFFFFF, " + std::to_string(p.format) + ", 4, 1, 0xFFFFFFFF, "
                    "2, 0, 1058, 529, len(d)) + d)\" && gsf createole object.ole \"$(printf '\\002OlePres000')\"",
                    &status);
        ASSERT_EQ(status, 0) << p.kind;
        const std::string hex = run_command("xxd -p -c 32 " + dir + "/object.ole");
        const std::string size = run_command("stat -c %s " + dir + "/object.ole");
        ASSERT_FALSE(hex.empty());
        std::string text = slurp(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
        const size_t first = text.find("DEFINE  GUQ2_BOILERPLATE");
        std::string object = text.substr(first, text.find("END\n", first) + 4 - first);
        auto set = [&](const std::string &setting, const std::string &value) {
            const size_t at = object.find("\n   " + setting + " ");
            const size_t eq = object.find("= ", at), end = object.find('\n', at + 1);
            object.replace(eq + 2, end - eq - 2, value);
        };
        for (auto [setting, value] : std::vector<std::pair<std::string, std::string>>{
                 {"ITEMID", "921"}, {"NAME", "<<\"B_MARK\">>"}, {"DISP_ORDER", "921"}, {"FORMATFLAG", "0"},
                 {"X", "49152"}, {"Y", "10923"}, {"WD", "3276"}, {"HT", "1000"}, {"TYPE", "53"},
                 {"OLE_LFID", "(BLONG) <<\"\n" + hex + "\">>"}, {"OLE_LEN", size.substr(0, size.find('\n'))}})
            set(setting, value);
        text.insert(first, object + "\n");
        std::ofstream(dir + "/embedded.rex", std::ios::trunc) << text;
        std::string command = runner("destype=file desname=embedded.pdf desformat=PDF batch=yes");
        const std::string demo = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
        command.replace(command.find(demo), demo.size(), dir + "/embedded.rex");
        const std::string said = run_command(command + " 2>&1", &status);
        ASSERT_EQ(status, 0) << p.kind << said;

        // The stretches of blue down the column through the objects' middle.
        auto marks = [](const std::string &png) {
            std::istringstream pixels(run_command("convert " + png + " -crop 1x600+640+0 +repage -fuzz 25% -fill "
                                                  "'#0000ff' -opaque '#0000ff' txt:-"));
            int count = 0;
            bool inside = false;
            for (std::string line; std::getline(pixels, line);) {
                if (line.empty() || line[0] == '#')
                    continue;
                const bool is_blue = line.find("#0000FF") != std::string::npos;
                count += is_blue && !inside ? 1 : 0;
                inside = is_blue;
            }
            return count;
        };
        std::string screen_command = runner("destype=screen batch=no");
        screen_command.replace(screen_command.find(demo), demo.size(), dir + "/embedded.rex");
        LiveRun run(dir, screen_command);
        const std::string w = run.window("Previewer");
        ASSERT_FALSE(w.empty()) << p.kind << run.said();
        const std::string screen = run.settled(w, std::string("embedded-") + p.kind);
        page_difference(dir, screen, dir + "/embedded.pdf", 1);
        const int on_paper = marks(dir + "/paper-1.page.png");
        EXPECT_GE(on_paper, 20) << p.kind << ": one beside each row of the page";
        EXPECT_EQ(marks(screen + ".page.png"), on_paper) << p.kind;
        run.click(w, 385, 36);
        EXPECT_EQ(run.status(), 0) << p.kind << run.said();
    }
}

// Mail (control 8) from the previewer of a run not in batch: one message through a local SMTP
// server (the mail tests' own, python3-aiosmtpd) to DESNAME, whose attachment munpack takes out
// and qpdf checks. The run's default format goes through the printer, which writes its file as
// PDF. The runner finds the platform's mail library on its own search path, with no library
// path set.
TEST_F(ScreenRun, MailFromThePreviewerSendsTheReportToTheDestinationName)
{
    const TestDisplay &display = test_display();
    ASSERT_TRUE(display.error.empty()) << display.error;
    const std::string sink = dir + "/sink";
    std::filesystem::create_directories(sink);
    run_command("/usr/bin/python3 " + std::string(QUENDAL_SOURCE_DIR) + "/report/runctl/tests/smtp_sink.py " + sink +
                " > /dev/null 2>&1 &");
    for (int i = 0; i < 3000 && !std::filesystem::exists(sink + "/port.txt"); ++i)
        usleep(10000);
    const std::string port = slurp(sink + "/port.txt");
    ASSERT_FALSE(port.empty()) << "the SMTP test server (python3-aiosmtpd) did not start";
    // The server ends once it sees its stop file: the test waits until its port refuses.
    struct Stop {
        std::string file, port;
        ~Stop()
        {
            std::ofstream(file) << "";
            for (int i = 0; i < 100; ++i) {
                int refused = 0;
                run_command("bash -c 'echo > /dev/tcp/127.0.0.1/" + port + "' 2>/dev/null", &refused);
                if (refused != 0)
                    break;
                usleep(100000);
            }
        }
    } stop{sink + "/stop", port};
    // Mail is chosen once the previewer is idle, Close once it has done with the mail.
    const std::string idle = QUENDAL_WAIT_IDLE;
    const std::string script =
        "cd " + dir + "; (export WIN_DISPLAY=x11 QUENDAL_SMTP_SERVER=127.0.0.1:" + port + "; " +
        runner("destype=screen batch=no desname=reader@example.org") +
        " > run.out 2>&1; echo $? > run.status) > /dev/null 2>&1 & RUN=$!; "
        "timeout 60 xdotool search --sync --onlyvisible --name '^Previewer$' > /dev/null; "
        "W=$(xdotool search --onlyvisible --name '^Previewer$' | head -1); " + idle + " $W; "
        "xdotool mousemove --window $W 300 36 click 1; "
        "for i in $(seq 1 100); do [ -s sink/rcpt1.txt ] && break; sleep 0.2; done; " + idle + " $W; "
        "xdotool mousemove --window $W 385 36 click 1; "
        "for i in $(seq 1 100); do [ -s run.status ] && break; sleep 0.2; done; "
        "[ -s run.status ] || kill $RUN; cat run.status";
    EXPECT_EQ(run_command(script), "0\n") << slurp(dir + "/run.out");
    EXPECT_EQ(slurp(dir + "/run.out").find("KVX-"), std::string::npos) << slurp(dir + "/run.out");
    const std::string messages = run_command("ls " + sink + "/msg*.eml 2>/dev/null | wc -l");
    ASSERT_EQ(messages, "1\n") << "no mail reached the server";
    int status = 0;
    EXPECT_EQ(slurp(sink + "/rcpt1.txt"), "reader@example.org");
    run_command("mkdir -p " + dir + "/parts && cd " + dir + "/parts && munpack -q " + sink + "/msg1.eml 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string check = run_command("qpdf --check " + dir + "/parts/report.lis 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
}

// The page field of the real previewer: 0 is message 509 and empties the field; a page past
// the end shows the last page, whose Next and Last grey, with message 590 naming the count.
TEST_F(ScreenRun, TheTypedPageOfTheRealPreviewerIsCheckedAndAPagePastTheEndShowsTheLast)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    const std::string pdf = batch_pdf();
    const std::string pages = run_command("pdfinfo " + pdf + " | sed -n 's/^Pages: *//p' | tr -d '\\n'");
    ASSERT_GT(std::atoi(pages.c_str()), 1);
    LiveRun run(dir, runner("destype=screen batch=no tracefile=" + dir + "/run.trc traceopts=TRACE_ERR"));
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();
    std::string first = drawn_previewer(run, w, "first");
    // On page 1, Previous and First are greyed, the rest of the bar is not.
    EXPECT_FALSE(looks_enabled(first, 1));
    EXPECT_FALSE(looks_enabled(first, 3));
    for (int control : {2, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_TRUE(looks_enabled(first, control)) << control;

    run.type_into(w, 127, 36, "0");
    ASSERT_FALSE(run.window("Tarvex", 20).empty()) << "no alert for page 0";
    run.key("Return");
    ASSERT_TRUE(run.gone("Tarvex"));
    // An emptied field that keeps the keyboard shows its caret, one column of ink; a text, more.
    std::string emptied = run.capture(w, "emptied");
    for (int i = 0; i < 30 && ink_columns(emptied, 92, 27, 80, 16).size() > 1; ++i) {
        run_command("sleep 0.1");
        emptied = run.capture(w, "emptied");
    }
    EXPECT_LE(ink_columns(emptied, 92, 27, 80, 16).size(), 1u) << "the field still shows a text";

    run.type_into(w, 127, 36, "99");
    ASSERT_FALSE(run.window("Tarvex", 60).empty()) << "no alert for a page past the end";
    run.key("Return");
    ASSERT_TRUE(run.gone("Tarvex"));
    // the last page is drawn, and its bar greyed, once the alert's window has gone
    std::string last = run.capture(w, "last");
    for (int i = 0; i < 30 && (looks_enabled(last, 2) || looks_enabled(last, 4)); ++i) {
        run_command("sleep 0.1");
        last = run.capture(w, "last");
    }
    EXPECT_LT(page_difference(dir, last, pdf, std::atoi(pages.c_str())), 0.22);
    EXPECT_FALSE(looks_enabled(last, 2));
    EXPECT_FALSE(looks_enabled(last, 4));
    EXPECT_TRUE(looks_enabled(last, 1));
    EXPECT_LT(darkest(last, 92, 27, 80, 16), 0.2) << "the field shows the last page's number";

    run.click(w, 385, 36);
    EXPECT_EQ(run.status(), 0) << run.said();
    const std::string trace = slurp(dir + "/run.trc");
    EXPECT_NE(trace.find("KVX-0509"), std::string::npos) << trace;
    EXPECT_NE(trace.find("KVX-0590: The report has only " + pages + " pages."), std::string::npos) << trace;
}

// A report of one page: First, Previous, Next, Last, Go to and the page field are greyed, and
// the page field takes no typing.
TEST_F(ScreenRun, AOnePageReportGreysTheWholeNavigationOfTheRealPreviewer)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    int status = 0;
    run_command("sqlite3 " + dir + "/demo.db 'delete from emp where dept_id <> 10 or rowid % 3 <> 0; "
                "delete from dept where dept_id <> 10'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("pdfinfo " + batch_pdf() + " | sed -n 's/^Pages: *//p'"), "1\n");
    LiveRun run(dir, runner("destype=screen batch=no"));
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();
    const std::string bar = drawn_previewer(run, w, "bar");
    for (int control : {1, 2, 3, 4, 5})
        EXPECT_FALSE(looks_enabled(bar, control)) << control;
    EXPECT_GT(darkest(bar, 92, 27, 80, 16), 0.2) << "the page field is not greyed";
    for (int control : {7, 8, 9, 10})
        EXPECT_TRUE(looks_enabled(bar, control)) << control;
    // A greyed field takes no typing: the 2 typed does not turn into message 509 or a page.
    run.type_into(w, 127, 36, "2");
    EXPECT_TRUE(run.gone("Tarvex"));
    run.click(w, 385, 36);
    EXPECT_EQ(run.status(), 0) << run.said();
}

// New (control 10) on PostgreSQL with every statement logged: the second previewer shows page
// 1 as the first does, no query of the report runs again, closing the first leaves the second
// working on the same run, and closing that one ends the run.
TEST_F(ScreenRun, ASecondPreviewerOnPostgresRunsNoQueryAgainAndTheLastToCloseEndsTheRun)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    PostgresObjects made(pg);
    const std::string database = made.database("quendal_previewers_" + std::to_string(getpid()));
    const std::string psql = std::string("psql -X -q -A -t -v ON_ERROR_STOP=1 \"") + pg + "\" ";
    int status = 0;
    run_command(psql + "-c 'DROP DATABASE IF EXISTS " + database + "' -c 'CREATE DATABASE " + database + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string connect = std::string(pg) + " dbname=" + database;
    run_command("psql -X -q -v ON_ERROR_STOP=1 \"" + connect + "\" -f " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql > /dev/null",
                &status);
    ASSERT_EQ(status, 0);
    const std::string command = "cd " + dir + " && PGOPTIONS='-c log_statement=all' QUENDAL_HOME=" + std::string(QUENDAL_TEST_HOME) +
                                " " + std::string(BRISOLT) + " report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex 'userid=quendal/tiger@pg:" +
                                connect + "' paramform=no destype=screen batch=no";
    // The statements the run's own session sent that read the report's tables: cursors
    // declared and rows copied, found in the server's log by the session's process id.
    const auto queries = [&](const std::string &backend) {
        const std::string log = run_command(
            psql + "-c \"select pg_read_file(current_setting('data_directory') || '/../server.log')\"");
        const std::regex statement("\\[" + backend + "\\] LOG:  (statement|execute [^:]*): [^\\n]*(DECLARE|COPY \\()",
                                   std::regex::icase);
        return std::distance(std::sregex_iterator(log.begin(), log.end(), statement), std::sregex_iterator());
    };
    {
        LiveRun run(dir, command);
        const std::string first = run.window("Previewer");
        ASSERT_FALSE(first.empty()) << run.said();
        std::string backend;
        for (int i = 0; i < 100 && backend.empty(); ++i) {
            backend = run_command(psql + "-c \"select pid from pg_stat_activity where datname = '" + database + "'\"");
            while (!backend.empty() && backend.back() == '\n')
                backend.pop_back();
        }
        ASSERT_FALSE(backend.empty());
        ASSERT_EQ(backend.find('\n'), std::string::npos) << "one session: " << backend;
        const auto before = queries(backend);
        EXPECT_GT(before, 0);

        run.click(first, 470, 36);
        ASSERT_EQ(run.wait_windows("Previewer", 2), 2u);
        const std::string second = run.windows("Previewer").back();
        ASSERT_NE(second, first);
        // Side by side, so that each is clicked and captured where the other does not lie
        // over it: the first at the left edge, the second from x = 580 (the left 560 pixels of
        // each page view are compared).
        run.move(first, 0, 0);
        run.move(second, 580, 300);
        const auto page_area = [&](const std::string &window, const std::string &name) {
            const std::string png = run.capture(window, name);
            run_command("convert " + png + " -crop 560x600+0+48 +repage " + png + ".page.png");
            return png + ".page.png";
        };
        const auto same = [&](const std::string &a, const std::string &b) {
            return run_command("compare -metric AE " + a + " " + b + " null: 2>&1") == "0";
        };
        // Each is drawn once it is shown; the captures are retaken until they settle.
        std::string one = page_area(first, "one"), two = page_area(second, "two");
        for (int i = 0; i < 50 && !same(one, two); ++i) {
            run_command("sleep 0.1");
            one = page_area(first, "one");
            two = page_area(second, "two");
        }
        EXPECT_TRUE(same(one, two)) << "the second previewer is not on page 1";

        run.click(first, 385, 36);
        ASSERT_EQ(run.wait_windows("Previewer", 1), 1u);
        ASSERT_EQ(run.windows("Previewer").front(), second);
        run.click(second, 128, 12);
        std::string moved = page_area(second, "moved");
        for (int i = 0; i < 50 && same(one, moved); ++i) {
            run_command("sleep 0.1");
            moved = page_area(second, "moved");
        }
        EXPECT_FALSE(same(one, moved)) << "the second previewer no longer turns its pages";
        EXPECT_EQ(queries(backend), before) << "a query ran again";
        run.click(second, 385, 36);
        EXPECT_EQ(run.status(), 0) << run.said();
    }
}

// The zoom boxes of the real previewer: five zoom-outs from 0 stop at -3, where the page is an
// eighth of its width at zoom 0 (816 pixels at 96 dpi); zooming in stops at 1, where the page
// is drawn twice as large as at zoom 0 (its first ink twice as far from its corner).
TEST_F(ScreenRun, TheZoomBoxesOfTheRealPreviewerStopAtTheirLimitsAndScaleThePage)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    LiveRun run(dir, runner("destype=screen batch=no"));
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();
    // The zoom-out and zoom-in boxes sit at the bottom left, s by s from s/2 (s = 16).
    // A capture is taken once the runner has dealt with the clicks, and retaken until two in a
    // row agree (and, when the clicks change the page, until it differs from the one before
    // them).
    const auto same = [](const std::string &a, const std::string &b) {
        return run_command("compare -metric AE " + a + " " + b + " null: 2>&1") == "0";
    };
    const auto zoom = [&](int times, bool in, const std::string &name, bool changes) {
        const std::string before = run.capture(w, name + "-before");
        for (int i = 0; i < times; ++i)
            run.click(w, in ? 32 : 16, 692);
        run.idle(w);
        std::string shot = run.capture(w, name);
        for (int i = 0; i < 40; ++i) {
            run_command("cp " + shot + " " + shot + ".previous.png");
            shot = run.capture(w, name);
            if (same(shot, shot + ".previous.png") && (!changes || !same(shot, before)))
                break;
            run_command("sleep 0.1");
        }
        return shot;
    };
    std::string at0 = drawn_previewer(run, w, "zoom0");
    const auto ink0 = first_ink(at0);
    ASSERT_GT(ink0.first, 0);
    std::string out3 = zoom(3, false, "zoom-3", true);
    // Three clicks may still be being drawn one after the other.
    for (int i = 0; i < 30 && std::abs(page_width_on_screen(out3) - 816 / 8) > 1; ++i)
        out3 = zoom(0, false, "zoom-3", false);
    EXPECT_NEAR(page_width_on_screen(out3), 816 / 8, 1);
    const std::string out5 = zoom(2, false, "zoom-5", false);
    EXPECT_TRUE(same(out3, out5)) << "zoomed out past -3";
    std::string in1 = zoom(4, true, "zoom1", true);
    for (int i = 0; i < 30 && std::abs(first_ink(in1).first - 2 * ink0.first) > 2; ++i)
        in1 = zoom(0, true, "zoom1", false);
    const auto ink1 = first_ink(in1);
    EXPECT_NEAR(ink1.first, 2 * ink0.first, 2);
    EXPECT_NEAR(ink1.second, 2 * ink0.second, 2);
    const std::string in3 = zoom(2, true, "zoom3", false);
    EXPECT_TRUE(same(in1, in3)) << "zoomed in past 1";
    run.click(w, 385, 36);
    EXPECT_EQ(run.status(), 0) << run.said();
}

// The split box of the real previewer (s/2 wide at the bottom left, s = 16): dragged to 300 it
// splits the page area side by side there, the second pane showing the page from its own
// left edge; released 12 pixels from the edge the split stays, within s/2 of it the split
// goes and the page area is drawn as before.
TEST_F(ScreenRun, TheSplitBoxOfTheRealPreviewerSplitsThePagesAndAReleaseAtTheEdgeJoinsThem)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    LiveRun run(dir, runner("destype=screen batch=no"));
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();
    // The page area without the scroll bars, and its settled capture after a drag.
    const auto area = [&](const std::string &name) {
        const std::string png = run.capture(w, name);
        run_command("convert " + png + " -crop 684x636+0+48 +repage " + png + ".area.png");
        return png + ".area.png";
    };
    const auto same = [](const std::string &a, const std::string &b) {
        return run_command("compare -metric AE " + a + " " + b + " null: 2>&1") == "0";
    };
    drawn_previewer(run, w, "drawn");
    const std::string whole = area("whole");
    const int margin = first_ink(run.capture(w, "ink")).first;
    ASSERT_GT(margin, 0);
    // The second pane's first ink, looked for right of the split.
    const auto second_pane_ink = [&](const std::string &png, int from) {
        const std::string box = run_command("convert " + png + " -crop 300x540+" + std::to_string(from) +
                                            "+4 +repage -colorspace Gray -threshold 50% -format '%@' info:");
        int bw = 0, bh = 0, x = -1, y = -1;
        std::sscanf(box.c_str(), "%dx%d+%d+%d", &bw, &bh, &x, &y);
        return x < 0 ? -1 : from + x;
    };

    // What a drag leaves is looked at again until it is what is expected, for a few seconds:
    // the panes are drawn one after the other, and the guide line goes last.
    const auto until = [&](const std::string &name, const std::function<bool(const std::string &)> &wanted) {
        std::string shot = area(name);
        for (int i = 0; i < 30 && !wanted(shot); ++i) {
            run_command("sleep 0.1");
            shot = area(name);
        }
        return shot;
    };
    run.drag(w, 4, 692, 300);
    const std::string split =
        until("split", [&](const std::string &png) { return std::abs(second_pane_ink(png, 302) - (300 + margin)) <= 2; });
    EXPECT_NEAR(second_pane_ink(split, 302), 300 + margin, 2) << "no split at 300";

    run.drag(w, 304, 692, 12);
    const std::string near_edge =
        until("near-edge", [&](const std::string &png) { return std::abs(second_pane_ink(png, 14) - (12 + margin)) <= 2; });
    EXPECT_NEAR(second_pane_ink(near_edge, 14), 12 + margin, 2) << "a release s/2 or more from the edge took the split away";

    run.drag(w, 16, 692, 3);
    const std::string joined = until("joined", [&](const std::string &png) { return same(png, whole); });
    EXPECT_TRUE(same(joined, whole)) << "a release within s/2 of the edge kept the split";
    run.click(w, 385, 36);
    EXPECT_EQ(run.status(), 0) << run.said();
}

// A resize from outside (as a window manager does it): split side by side at 300 first, the
// window made 960 by 800 is drawn again at that size with its bar in one row (ten controls
// fit), and the split keeps its proportion: the first pane takes 300/684 of the new page
// area's width, the second pane showing the page from its own left edge.
TEST_F(ScreenRun, AResizeFromOutsideLaysThePreviewerOutAgainAndTheSplitKeepsItsProportion)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    LiveRun run(dir, runner("destype=screen batch=no"));
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();
    const std::string before = run.settled(w, "before");
    const int margin = first_ink(before).first;
    ASSERT_GT(margin, 0);
    run.drag(w, 4, 692, 300);
    const std::string split = run.settled(w, "split", before);
    run_command("xdotool windowsize --sync " + w + " 960 800");
    const std::string resized = run.settled(w, "resized", split);
    EXPECT_EQ(run_command("identify -format '%wx%h' " + resized), "960x800");
    // The page area now starts below one row of the bar (24 high) and is 960 - 16 wide.
    const int first_width = (960 - 16) * 300 / (700 - 16);
    const auto ink_from = [&](int from, int width) {
        const std::string box = run_command("convert " + resized + " -crop " + std::to_string(width) + "x600+" +
                                            std::to_string(from) + "+28 +repage -colorspace Gray -threshold 50% "
                                            "-format '%@' info:");
        int bw = 0, bh = 0, x = -1, y = -1;
        std::sscanf(box.c_str(), "%dx%d+%d+%d", &bw, &bh, &x, &y);
        return x < 0 ? -1 : from + x;
    };
    EXPECT_NEAR(ink_from(4, first_width - 8), margin, 2) << "the first pane is not drawn";
    EXPECT_NEAR(ink_from(first_width + 2, 300), first_width + margin, 2) << "the split lost its proportion";
    // Both panes show the page's white over most of what they hold, the grown part included:
    // no pane is left grey, black or with its old picture.
    for (const auto &[x, width] : {std::pair<int, int>{0, first_width}, {first_width + 8, 944 - first_width - 8}}) {
        const std::string white = run_command("convert " + resized + " -crop " + std::to_string(width) + "x740+" +
                                              std::to_string(x) + "+24 +repage -colorspace Gray -threshold 99% "
                                              "-format '%[fx:mean]' info:");
        EXPECT_GT(std::atof(white.c_str()), 0.6) << "pane at " << x;
    }
    // The controls that kept their place are drawn again too: "Next Page" and "Last" in black.
    EXPECT_LT(darkest(resized, 91 + 6, 4, 74, 16), 0.3);
    EXPECT_LT(darkest(resized, 3 * 91 + 6, 4, 74, 16), 0.3);
    run.click(w, 960 - 2 * 91 + 45, 12);   // Close, control 9, in the one row
    EXPECT_EQ(run.status(), 0) << run.said();
}

// The status window of a file run not in batch, on sixty times the sample's employees: Cancel
// pressed and released on it stops the run, which leaves no file; pressed, moved off and
// released elsewhere it does nothing, and the run writes its file.
TEST_F(ScreenRun, CancelOnTheStatusWindowStopsTheRunWithoutAFileAndAPressMovedOffDoesNot)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    int status = 0;
    run_command("sqlite3 " + dir + "/demo.db 'with recursive n(i) as (select 1 union all select i + 1 from n where i < 60) "
                "insert into emp (name, job, dept_id, salary, bonus) select e.name, e.job, e.dept_id, e.salary, "
                "e.bonus from emp e, n'", &status);
    ASSERT_EQ(status, 0);
    const std::string file = dir + "/demo.pdf";
    {
        LiveRun run(dir, runner("destype=file desformat=PDF batch=no"));
        const std::string w = run.window("Report Status", 30);
        ASSERT_FALSE(w.empty()) << run.said();
        run_command("xdotool mousemove --window " + w + " 119 124 mousedown 1 mousemove --window " + w +
                    " 119 40 mouseup 1");
        EXPECT_EQ(run.status(), 0) << run.said();
        EXPECT_TRUE(std::filesystem::exists(file)) << "a press moved off Cancel stopped the run";
    }
    std::filesystem::remove(file);
    {
        LiveRun run(dir, runner("destype=file desformat=PDF batch=no"));
        const std::string w = run.window("Report Status", 30);
        ASSERT_FALSE(w.empty()) << run.said();
        run.click(w, 119, 124);
        // A run the user stopped did not make its report: a script calling it must see that.
        EXPECT_NE(run.status(), 0) << run.said();
        EXPECT_TRUE(run.gone("Report Status"));
        EXPECT_FALSE(std::filesystem::exists(file)) << "the cancelled run left its file";
    }
}

// The ink of a capture's page view, clear of its frame: left, top, right and bottom edges in
// the window's pixels (all -1 without ink).
struct InkBox {
    int left = -1, top = -1, right = -1, bottom = -1;
};
InkBox ink_box(const std::string &capture)
{
    const std::string box = run_command("convert " + capture + " -crop 670x630+4+52 +repage -colorspace Gray " +
                                        "-threshold 50% -format '%@' info:");
    int w = 0, h = 0, x = -1, y = -1;
    if (std::sscanf(box.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4)
        return {};
    return {x + 4, y + 52, x + 4 + w, y + 52 + h};
}

// The scroll bars of the real previewer reach the whole page at zoom 0: the page (816 by 1056
// pixels at 96 dpi) is wider and taller than its view (684 by 636), and clicks in the bars'
// tracks scroll it by what does not fit, 132 pixels across and 420 down, so that its bottom
// ink stands where poppler draws it less those 420.
TEST_F(ScreenRun, TheScrollBarsOfTheRealPreviewerReachTheWholePage)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    const std::string pdf = batch_pdf();
    run_command("pdftoppm -r 96 -f 1 -l 1 -singlefile -png " + pdf + " " + dir + "/paper");
    const std::string box = run_command("convert " + dir + "/paper.png -colorspace Gray -threshold 50% -format '%@' info:");
    int pw = 0, ph = 0, px = 0, py = 0;
    ASSERT_EQ(std::sscanf(box.c_str(), "%dx%d+%d+%d", &pw, &ph, &px, &py), 4) << box;
    LiveRun run(dir, runner("destype=screen batch=no"));
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();
    const std::string top = run.settled(w, "top");
    const InkBox before = ink_box(top);
    ASSERT_GT(before.right, 0);
    // The horizontal track right of its thumb, twice: a page each, as far as the page goes.
    run.click(w, 660, 692);
    const std::string across = run.settled(w, "across", top);
    run.click(w, 660, 692);
    const InkBox right = ink_box(run.settled(w, "across-again"));
    EXPECT_NEAR(before.right - right.right, 816 - 684, 1);
    // The vertical track below its thumb, twice.
    run.click(w, 692, 600);
    const std::string down = run.settled(w, "down", across);
    run.click(w, 692, 600);
    const InkBox bottom = ink_box(run.settled(w, "down-again"));
    EXPECT_NEAR(bottom.bottom, 48 + (py + ph) - (1056 - 636), 4);
    run.click(w, 385, 36);
    EXPECT_EQ(run.status(), 0) << run.said();
}

TEST_F(ScreenRun, AFileRunNotInBatchIsNamedAfterTheModuleAndEqualsTheBatchRun)
{
    const std::string pdf = batch_pdf();
    int status = 0;
    const std::string said = run_command(runner("destype=file desformat=PDF batch=no") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << said;
    // The status window is the runner's resource window: nothing is said about a missing file.
    EXPECT_EQ(said, "");
    const std::string named = dir + "/demo.pdf";
    ASSERT_TRUE(std::filesystem::exists(named));
    run_command("qpdf --check " + named + " > /dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_command("pdftotext -layout " + named + " -"), run_command("pdftotext -layout " + pdf + " -"));
}

TEST_F(ScreenRun, APrinterRunNotInBatchPrintsEveryPageCopiesTimesWithoutADialog)
{
    const std::string spool = dir + "/spool";
    std::filesystem::create_directory(spool);
    int status = 0;
    const std::string said = run_command("export WIN_SPOOL_DIR=" + spool + "; " +
                                             runner("destype=printer \"desname=PostScript Printer\" copies=3 "
                                                    "printjob=no batch=no") + " 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << said;
    std::string job;
    for (const auto &entry : std::filesystem::directory_iterator(spool))
        job = entry.path().string();
    ASSERT_FALSE(job.empty()) << said;
    const std::string pages = run_command("pdfinfo " + batch_pdf() + " | sed -n 's/^Pages: *//p'");
    // The pages are counted, not measured: at 72 dpi the bbox device takes a tenth of a second,
    // at its own 4000 dpi most of a minute.
    const std::string boxes =
        run_command("gs -q -r72 -dNOPAUSE -dBATCH -sDEVICE=bbox '" + job + "' 2>&1 | grep -c '^%%BoundingBox'");
    EXPECT_EQ(std::atoi(boxes.c_str()), 3 * std::atoi(pages.c_str())) << job;
}

// Outside batch the run's messages reach the terminal once, whichever way the run ends.
TEST_F(ScreenRun, ARunNotInBatchSaysEachMessageOnce)
{
    const struct {
        std::string command;
        const char *message;
    } cases[] = {
        {runner("destype=screen background=yes batch=no"), "KVX-0190"},
        {"cd " + dir + " && QUENDAL_HOME=" + std::string(QUENDAL_TEST_HOME) + " " + std::string(BRISOLT) + " report=missing.rex userid=scott@" + dir +
             "/demo.db paramform=no destype=file desformat=PDF batch=no",
         "KVX-1057"},
    };
    for (const auto &c : cases) {
        int status = 0;
        const std::string said = run_command(c.command + " 2>&1", &status);
        EXPECT_NE(status, 0) << c.command;
        const size_t first = said.find(c.message);
        ASSERT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find(c.message, first + 1), std::string::npos) << said;
    }
}

TEST_F(ScreenRun, BackgroundRunsOfTheScreenAreRefused)
{
    int status = 0;
    const std::string said = run_command(runner("destype=screen background=yes batch=no") + " 2>&1", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(said.find("KVX-0190"), std::string::npos) << said;
}

}  // namespace

// The report's buttons in the real previewer, as a person presses them: the picture button
// opens the image window centred at three quarters of the screen showing the picture's top
// left corner at its own size; the sound button opens the sound dialog, whose Play gives the
// simulated wave device exactly the frames sox reads from the file.
TEST_F(ScreenRun, TheReportsButtonsShowTheirPictureAndPlayTheirSound)
{
    const TestDisplay &display = test_display();
    ASSERT_TRUE(display.error.empty()) << display.error;
    ASSERT_TRUE(write_media_report(dir));
    std::string command = runner("destype=screen batch=no");
    command.replace(command.find(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex"),
                    (std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex").size(), dir + "/button.rex");
    command.replace(command.find("QUENDAL_HOME="), 0,
                    "mm20=" + std::string(MMMW_SHARE) + " QUENDAL_PATH=" + dir + " QUENDAL_WAVE_LOG=" + dir +
                        "/log QUENDAL_WAVE_SPEED=0 ");
    LiveRun run(dir, command);
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();
    drawn_previewer(run, w, "page");

    // The first department's picture button: 3.5 inches and a half-inch margin across at 96
    // pixels to the inch, and the department's row below the bar.
    run.click(w, 575, 162);
    const std::string image = run.window("Image", 20);
    ASSERT_FALSE(image.empty()) << run.said();
    std::istringstream screen(run_command("xdotool getdisplaygeometry"));
    int sw = 0, sh = 0;
    screen >> sw >> sh;
    std::istringstream geometry(run_command("xdotool getwindowgeometry --shell " + image +
                                            " | sed -n 's/^[XYWIDTHEG]*=//p' | tr '\\n' ' '"));
    int x = 0, y = 0, width = 0, height = 0;
    geometry >> x >> y >> width >> height;
    EXPECT_EQ(width, sw * 3 / 4);
    EXPECT_EQ(height, sh * 3 / 4);
    EXPECT_EQ(x, (sw - width) / 2);
    EXPECT_EQ(y, (sh - height) / 2);
    // The picture shows from its corner beside the viewer's own scroll bars; the bar's right
    // arrow moves it 8 pixels, a click below the vertical thumb a page of the area's height.
    const int area_w = width - win_system_metric(WIN_METRIC_VSCROLL_WIDTH);
    const int area_h = height - win_system_metric(WIN_METRIC_HSCROLL_HEIGHT);
    auto shows = [&](int from_x, int from_y) {
        run_command("convert " + dir + "/i.bmp -crop " + std::to_string(area_w) + "x" + std::to_string(area_h) + "+" +
                    std::to_string(from_x) + "+" + std::to_string(from_y) + " +repage " + dir + "/corner.png");
        // The window is mapped before its picture is drawn into it.
        std::string differ;
        for (int i = 0; i < 100 && differ != "0"; ++i) {
            const std::string shot = run.capture(image, "image");
            run_command("convert " + shot + " -crop " + std::to_string(area_w) + "x" + std::to_string(area_h) +
                        "+0+0 +repage " + shot);
            differ = run_command("compare -metric AE " + shot + " " + dir + "/corner.png null: 2>&1");
            if (differ != "0")
                run_command("sleep 0.1");
        }
        return differ;
    };
    EXPECT_EQ(shows(0, 0), "0");
    run.click(image, area_w - 3, area_h + 4);
    EXPECT_EQ(shows(8, 0), "0") << "scrolled by the arrow";
    run.click(image, area_w + 4, area_h - 40);
    EXPECT_EQ(shows(8, std::min(area_h, 1500 - area_h)), "0") << "scrolled a page down";
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(image))));
    EXPECT_TRUE(run.gone("Image"));

    run.click(w, 384, 162);
    const std::string sound = run.window("Sound", 20);
    ASSERT_FALSE(sound.empty()) << run.said();
    // Play, the first icon of the dialog's panel.
    run.click(sound, 38, 26);
    // The played sound is written as it plays: looked at until it is whole.
    const std::string sound_played = run_command("sox " + dir + "/s.wav -t raw - | md5sum");
    std::string played;
    for (int i = 0; i < 200 && played != sound_played; ++i) {
        if (i > 0)
            run_command("sleep 0.05");
        played = run_command("sox " + dir + "/log/play-1.wav -t raw - 2>/dev/null | md5sum");
    }
    EXPECT_EQ(played, sound_played);
    // OK closes the dialog; Close ends the run.
    run.click(sound, 52, 136);
    EXPECT_TRUE(run.gone("Sound"));
    run.click(w, 385, 36);
    EXPECT_EQ(run.status(), 0) << run.said();
}

// On a machine with a sound device the sound dialog's Play goes to it: here ALSA's default
// device is its file plugin over the null device, as a person's ~/.asoundrc would make it, and
// the WAV file ALSA writes holds exactly the samples sox reads from the sound's file.
TEST_F(ScreenRun, TheSoundButtonPlaysThroughTheMachinesSoundDevice)
{
    const TestDisplay &display = test_display();
    ASSERT_TRUE(display.error.empty()) << display.error;
    ASSERT_TRUE(write_media_report(dir));
    const std::string heard = dir + "/heard.wav";
    std::ofstream(dir + "/.asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << heard
                                      << "\"\n  format \"wav\"\n}\n";
    std::string command = runner("destype=screen batch=no");
    command.replace(command.find(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex"),
                    (std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex").size(), dir + "/button.rex");
    command.replace(command.find("QUENDAL_HOME="), 0,
                    "mm20=" + std::string(MMMW_SHARE) + " QUENDAL_PATH=" + dir + " HOME=" + dir + " ");
    LiveRun run(dir, command);
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();
    drawn_previewer(run, w, "page");
    run.click(w, 384, 162);
    const std::string sound = run.window("Sound", 20);
    ASSERT_FALSE(sound.empty()) << run.said();
    run.click(sound, 38, 26);
    // ALSA completes the file's header when the device is let go, at the end of the sound.
    const std::string source = run_command("sox " + dir + "/s.wav -t raw - | md5sum");
    std::string played;
    for (int i = 0; i < 200 && played != source; ++i) {
        if (i)
            run_command("sleep 0.05");
        played = run_command("sox " + heard + " -t raw - 2>/dev/null | md5sum");
    }
    EXPECT_EQ(played, source);
    EXPECT_EQ(run_command("soxi -r " + heard), "22050\n");
    EXPECT_EQ(run_command("soxi -b " + heard), "16\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/log/play-1.wav")) << "played to the simulated device";
    run.click(sound, 52, 136);
    EXPECT_TRUE(run.gone("Sound"));
    run.click(w, 385, 36);
    EXPECT_EQ(run.status(), 0) << run.said();
}

namespace {

// The sample report with each department's picture from a LONG RAW column PIC of its row and
// two buttons in the department's frame: "Picture" shows the record's PIC, "Press" runs a
// program unit that writes the record's department into the table PRESSED through DO_SQL.
std::string report_with_record_buttons()
{
    std::string report = slurp(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const std::string query = "select dept_id, name from dept order by dept_id";
    report.replace(report.find(query), query.size(), "select dept_id, name, pic from dept order by dept_id");
    // DEPT_ID with the reference id by which compiled code names it, as the designer saves it.
    const size_t dept_id = report.find("NAME             = <<\"DEPT_ID\">>");
    const std::string unreferenced = "DEREF_ID         = 0";
    report.replace(report.find(unreferenced, dept_id), unreferenced.size(), "DEREF_ID         = 107");
    const std::string element = "DEFINE  GUQ2_ELEMENT\nBEGIN\n   ITEMID = 941\n   ALIAS = NULLP\n   EXPR = <<\"pic\">>\n"
                                "   DESC_EXPR = NULLP\n   SEL_ORDER = 3\n   DATA_TYPE = 0\n   WIDTH = 0\n   SCALE = 0\n"
                                "   PRECISION = 0\n   QUERYID = 103\n   ODATA_TYPE = 0\n   RELOPLST = 0\nEND\n\n";
    const std::string column =
        "DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID = 942\n   NAME = <<\"PIC\">>\n   TAG = 0\n   DISP_ORDER = 942\n"
        "   GROUP_ID = 106\n   SOURCE = 0\n   SOURCE_ID = 941\n   COMPUTE_ID = 0\n   PROD_ORDER = NULLP\n   RESET_ID = 0\n"
        "   NULL_VALUE = NULLP\n   INPUT_MASK = NULLP\n   OPERATOR = 0\n   DATA_TYPE = 6\n   FILE_TYPE = 4\n   WIDTH = 0\n"
        "   FLAGS = 0\n   PRECISION = 0\n   SCALE = 0\n   X = 0\n   Y = 0\n   WD = 0\n   HT = 0\n   DFLT_LBL = NULLP\n"
        "   DFLT_WID = 0\n   DEREF_ID = 0\n   ODATA_TYPE = 0\n   DFLT_HGT = 0\n   PARA_TYPE = 0\n   PLOV_RTYPE = 0\n"
        "   PLOV_SLISTID = 0\n   PLOV_SELECT = NULLP\n   PLOV_COL = NULLP\n   REFDTYPE = 0\nEND\n\n";
    auto button = [](int id, const char *name, int type, int x, int source, const char *label) {
        std::ostringstream b;
        b << "DEFINE  GUQ2_BUTTON\nBEGIN\n   ITEMID = " << id << "\n   NAME = <<\"" << name
          << "\">>\n   TAG = 905\n   DISP_ORDER = " << id << "\n   FORMATFLAG = 0\n   PRE_CODE = NULLP\n"
          << "   POST_CODE = NULLP\n   X = " << x << "\n   Y = 4915\n   WD = 8192\n   HT = 1638\n   PAGE = 0\n"
          << "   TYPE = " << type << "\n   SOURCE = " << source << "\n   SRCFILE = NULLP\n   ICONIC = 0\n"
          << "   LOOKSTR = <<\"" << label << "\">>\n   BIDI_DIR = 0\nEND\n\n";
        return b.str();
    };
    const std::string unit = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID = 943\n   NAME = <<\"U_PRESSBUTTONACTION\">>\n"
                             "   QROLFID_EP = (BLONG) NULLP\n   OBJECT_ID = 931\n   TYPE = 13\n   QROLFID_ST = (TLONG)\n"
                             "<<\"procedure U_PRESSButtonAction is\nbegin\n"
                             "  guq.do_sql('insert into pressed values (' || to_char(:dept_id) || ')');\nend;\">>\nEND\n\n";
    const std::string tag = "DEFINE  GUQ2_DISPLAY_TAG\nBEGIN\n   ITEMID = 905\n   CM_TEXT = NULLP\n   CM_FILL = NULLP\n"
                            "   CM_BORD = NULLP\n   PENWID = 0\n   ADD_FLAGS = 0\n   TEXTPAT = 0\n   TEXTFORE = 0\n"
                            "   TEXTBACK = 0\n   LINEPAT = 255\n   LINEFORE = 0\n   LINEBACK = 1\n   FILLPAT = 255\n"
                            "   FILLFORE = 1\n   FILLBACK = 1\n   FONTFACE = 0\n   FONTSIZE = 0\n   FONTSTYLE = 0\n"
                            "   FONTWEIGHT = 0\n   CHARSET = 0\n   CHARWIDTH = 0\n   BASELINE = 0\n   KERNING = 0\n"
                            "   DASHSTYLE = 0\n   CAPSTYLE = 0\n   JOINSTYLE = 0\nEND\n\n";
    report.insert(report.find("DEFINE  GUQ2_ELEMENT"), element);
    report.insert(report.find("DEFINE  GUQ2_COLUMN"), column);
    report.insert(report.find("DEFINE  GUQ2_BOILERPLATE"),
                  button(931, "U_PRESS", 4, 24576, 0, "Press") + button(932, "U_PICTURE", 1, 40960, 942, "Picture"));
    report.insert(report.find("DEFINE  TOOL_QUARRO"), unit);
    report.insert(report.find("DEFINE  GUQ2_DISPLAY_TAG"), tag);
    return report;
}

// Presses the first department's two buttons in the previewer of a run of the report above:
// the unit's button, then the picture's, whose window must show the top left corner of the
// department's own picture `picture` (AE 0 against ImageMagick's crop of the file). Ends the
// run; the run's messages.
std::string press_the_first_departments_buttons(const std::string &dir, const std::string &command,
                                                const std::string &picture)
{
    LiveRun run(dir, command);
    const std::string w = run.window("Previewer");
    EXPECT_FALSE(w.empty()) << run.said();
    if (w.empty())
        return run.said();
    drawn_previewer(run, w, "page");
    run.click(w, 384, 162);
    run.click(w, 575, 162);
    const std::string image = run.window("Image", 20);
    EXPECT_FALSE(image.empty()) << run.said();
    if (!image.empty()) {
        std::istringstream geometry(run_command("xdotool getwindowgeometry --shell " + image +
                                                " | sed -n 's/^[WIDTHEG]*=//p' | tr '\\n' ' '"));
        int width = 0, height = 0;
        geometry >> width >> height;
        const int area_w = width - win_system_metric(WIN_METRIC_VSCROLL_WIDTH);
        const int area_h = height - win_system_metric(WIN_METRIC_HSCROLL_HEIGHT);
        run_command("convert " + picture + " -crop " + std::to_string(area_w) + "x" + std::to_string(area_h) +
                    "+0+0 +repage " + dir + "/corner.png");
        std::string differ;
        for (int i = 0; i < 100 && differ != "0"; ++i) {
            const std::string shot = run.capture(image, "image");
            run_command("convert " + shot + " -crop " + std::to_string(area_w) + "x" + std::to_string(area_h) +
                        "+0+0 +repage " + shot);
            differ = run_command("compare -metric AE " + shot + " " + dir + "/corner.png null: 2>&1");
            if (differ != "0")
                run_command("sleep 0.1");
        }
        EXPECT_EQ(differ, "0") << "the window shows the record's own picture";
        EXPECT_TRUE(send_delete_window(uint32_t(std::stoul(image))));
        EXPECT_TRUE(run.gone("Image"));
    }
    run.click(w, 385, 36);
    EXPECT_EQ(run.status(), 0) << run.said();
    return run.said();
}

// Two pictures larger than three quarters of the screen, the first department's and the
// others'; 8-bit BMPs, which both databases take as they are.
void make_pictures(const std::string &dir)
{
    int status = 0;
    run_command("cd " + dir + " && convert -size 1400x1100 radial-gradient:red-blue -colors 200 -type palette BMP3:a.bmp && "
                "convert -size 1400x1100 gradient:green-yellow -colors 200 -type palette BMP3:b.bmp", &status);
    ASSERT_EQ(status, 0);
}

} // namespace

// On SQLite: the picture button shows the picture in its own record's PIC column, and the
// program unit's button runs its unit with its own record's DEPT_ID, which DO_SQL writes
// into the database; sqlite3 reads it back after the run.
TEST_F(ScreenRun, ARecordsButtonsShowItsColumnsPictureAndRunTheirUnitWithItsValues)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    make_pictures(dir);
    int status = 0;
    run_command("cd " + dir + " && sqlite3 demo.db \"alter table dept add column pic blob; "
                "update dept set pic = readfile('a.bmp') where dept_id = 10; "
                "update dept set pic = readfile('b.bmp') where dept_id <> 10; "
                "create table pressed (dept_id integer);\"", &status);
    ASSERT_EQ(status, 0);
    std::ofstream(dir + "/record.rex") << report_with_record_buttons();
    std::string command = runner("destype=screen batch=no");
    command.replace(command.find(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex"),
                    (std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex").size(), dir + "/record.rex");
    command.replace(command.find("QUENDAL_HOME="), 0, "mm20=" + std::string(MMMW_SHARE) + " ");
    const std::string said = press_the_first_departments_buttons(dir, command, dir + "/a.bmp");
    EXPECT_EQ(run_command("sqlite3 " + dir + "/demo.db 'select dept_id from pressed'"), "10\n") << said;
}

// The same on PostgreSQL, the pictures in a bytea column.
TEST_F(ScreenRun, ARecordsButtonsOnPostgresShowItsColumnsPictureAndRunTheirUnitWithItsValues)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    make_pictures(dir);
    PostgresObjects made(pg);
    const std::string database = made.database("quendal_buttons_" + std::to_string(getpid()));
    const std::string psql = std::string("psql -X -q -A -t -v ON_ERROR_STOP=1 \"") + pg + "\" ";
    int status = 0;
    run_command(psql + "-c 'DROP DATABASE IF EXISTS " + database + "' -c 'CREATE DATABASE " + database + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string connect = std::string(pg) + " dbname=" + database;
    const std::string into = "psql -X -q -v ON_ERROR_STOP=1 \"" + connect + "\" ";
    run_command(into + "-f " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql > /dev/null", &status);
    ASSERT_EQ(status, 0);
    std::ofstream(dir + "/pictures.sql")
        << "alter table dept add column pic bytea;\n"
           "create table pressed (dept_id integer);\n"
           "\\set a `xxd -p a.bmp | tr -d '\\n'`\n\\set b `xxd -p b.bmp | tr -d '\\n'`\n"
           "update dept set pic = decode(:'a', 'hex') where dept_id = 10;\n"
           "update dept set pic = decode(:'b', 'hex') where dept_id <> 10;\n";
    run_command("cd " + dir + " && " + into + "-f pictures.sql", &status);
    ASSERT_EQ(status, 0);
    std::ofstream(dir + "/record.rex") << report_with_record_buttons();
    const std::string command = "cd " + dir + " && mm20=" + std::string(MMMW_SHARE) + " QUENDAL_HOME=" +
                                std::string(QUENDAL_TEST_HOME) + " " + std::string(BRISOLT) + " report=" + dir +
                                "/record.rex 'userid=quendal/tiger@pg:" + connect + "' paramform=no destype=screen batch=no";
    const std::string said = press_the_first_departments_buttons(dir, command, dir + "/a.bmp");
    EXPECT_EQ(run_command(std::string("psql -X -q -A -t \"") + connect + "\" -c 'select dept_id from pressed'"), "10\n")
        << said;
}
