// A graphics document's page as a person sees it: a shell on a private X server holds the
// sample report with a chart in its department frame, and the chart's property page shows the
// report's columns in its two lists. ImageMagick's import shows the rows drawn; a click on a
// row's label marks it (its colours swapped: the label goes dark), and a press on the first
// list's scroll bar moves that list's rows up while the second list stays.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "definition.h"
#include "definition_store.h"
#include "dmd_dialogs.h"
#include "kolvane.h"
#include "layout_editor.h"
#include "png_pixels.h"
#include "run_command.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

std::string g_report;

// The sample report with the chart D_JOBS passing JOB (116) as a column.
void write_report(const std::string &path)
{
    std::ifstream in(std::string(QUENDAL_SAMPLES) + "/demo.rex");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string objects =
        "DEFINE  GUQ2_ZB_DOCUMENT\nBEGIN\n   ITEMID = 921\n   NAME = <<\"D_JOBS\">>\n   TAG = 904\n"
        "   DISP_ORDER = 921\n   FORMATFLAG = 0\n   PRE_CODE = NULLP\n   POST_CODE = NULLP\n   X = 40000\n"
        "   Y = 4915\n   WD = 16000\n   HT = 2400\n   PAGE = 0\n   ZB_DNAME = <<\"chart.ogd\">>\n"
        "   ZB_QNAME = <<\"Q_JOBS\">>\n   ZB_SLOC = 1\n   GROUP_ID = 115\nEND\n\n"
        "DEFINE  GUQ2_ZBD_COLUMN_MAP\nBEGIN\n   ITEMID = 921\n   GUQ_COLID = 116\n   ZB_COLTYPE = 1\n"
        "   ZB_COLNAME = <<\"JOB\">>\nEND\n\n";
    text.insert(text.find("DEFINE  GUQ2_BOILERPLATE"), objects);
    text.insert(text.find("DEFINE  GUQ2_DISPLAY_TAG"),
                "DEFINE  GUQ2_DISPLAY_TAG\nBEGIN\n   ITEMID = 904\n   CM_TEXT = NULLP\n   CM_FILL = NULLP\n"
                "   CM_BORD = NULLP\n   PENWID = 0\n   ADD_FLAGS = 0\n   TEXTPAT = 0\n   TEXTFORE = 0\n"
                "   TEXTBACK = 0\n   LINEPAT = 255\n   LINEFORE = 0\n   LINEBACK = 1\n   FILLPAT = 255\n"
                "   FILLFORE = 0\n   FILLBACK = 1\n   FONTFACE = 0\n   FONTSIZE = 0\n   FONTSTYLE = 0\n"
                "   FONTWEIGHT = 0\n   CHARSET = 0\n   CHARWIDTH = 0\n   BASELINE = 0\n   KERNING = 0\n"
                "   DASHSTYLE = 0\n   CAPSTYLE = 0\n   JOINSTYLE = 0\nEND\n\n");
    std::ofstream(path) << text;
}

// The layout opened, then the chart's page, as a double click on it would.
void open_page(run_context *rc)
{
    // The test's folder, which it removes, holds the store the reading needs.
    const std::string dir = g_report.substr(0, g_report.rfind('/'));
    defhandle *module = defmod_read_text_file(rc, static_cast<ut_context *>(rc->store_context), g_report.c_str(),
                                              dir.c_str());
    if (!module)
        return;
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    if (!document)
        return;
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = lay_editor_opener;
    if (!rc->ui_shell->listeners)
        rc->ui_shell->listeners = shell_listeners_create(rc);
    menu_toggle_editor_window(rc, 307, 0);
    auto *editor = static_cast<lay_editor *>(document->editor_words[1]);
    auto *g = editor ? reinterpret_cast<vg_group *>(editor->groups[LAY_REGION_BODY]) : nullptr;
    for (int32_t i = 0; g && i < g->count; ++i) {
        defhandle *d = lay_definition_of(editor, g->members[i]);
        auto *h = d ? static_cast<defobj_header *>(defmem_lock(rc, d)) : nullptr;
        const bool chart = h && h->kind == DEFK_GRAPHICS;
        if (d)
            defmem_unlock(rc, d);
        if (chart)
            lh_dialog_layout_object(editor, g->members[i]);
    }
}

void nothing(run_context *) {}

[[noreturn]] void run_shell()
{
    std::vector<std::string> args{"brisolt", "batch=no", "paramform=no"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    int code = 3;
    if (run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc) == 1) {
        const shell_menu_services services{open_page, nothing, nullptr, nullptr, nullptr, nullptr};
        shell_main_with(rc, &services);
        code = 0;
    }
    _exit(code);
}

// Dark pixels inside a box of the picture.
int dark_in(const std::string &png, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (const auto &[at, rgb] : read_png(png))
        n += at.first >= x1 && at.first < x2 && at.second >= y1 && at.second < y2 && (rgb & 0xFF) < 96 &&
             ((rgb >> 8) & 0xFF) < 96;
    return n;
}

void keep(const std::string &shot, const char *suffix)
{
    if (const char *to = std::getenv("GRID_SHOTS"))
        run_command("cp " + shot + " " + std::string(to) + suffix);
}

TEST(GraphicsDocumentPageOnADisplay, ItsListsShowTheColumnsAClickMarksARowAndTheBarScrollsOneList)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("grid-display");
    g_report = dir.str() + "/jobs.rex";
    write_report(g_report);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.str().c_str()) != 0)
            _exit(126);
        run_shell();
    }
    const std::string layout = run_command("timeout 30 xdotool search --sync --onlyvisible --name '^Tarvex Runtime$' "
                                           "2>/dev/null | head -1 | tr -d '\\n'");
    if (!layout.empty()) {
        EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(layout))));
        run_command("import -window " + layout + " " + dir.str() + "/layout.png");
        keep(dir.str() + "/layout.png", ".layout.png");
    }
    const std::string id = run_command("timeout 15 xdotool search --sync --name 'Graphics Document' "
                                       "2>/dev/null | head -1 | tr -d '\\n'");
    EXPECT_FALSE(id.empty()) << "the graphics document's page did not appear: "
                             << run_command("for w in $(xdotool search --name . 2>/dev/null); do xdotool getwindowname $w; done");
    if (!id.empty()) {
        const auto page = uint32_t(std::stoul(id));
        EXPECT_TRUE(wait_until_idle(page));
        int status = 0;
        const std::string shot = dir.str() + "/page.png";
        run_command("import -window " + id + " " + shot, &status);
        EXPECT_EQ(status, 0);
        keep(shot, ".png");
        // Six rows of names in each list's area on the page's first tab (505..865 across; 76..216 and
        // 250..390 down).
        const int first = dark_in(shot, 507, 76, 690, 216), second = dark_in(shot, 507, 250, 690, 390);
        EXPECT_GT(first, 300);
        EXPECT_GT(second, 300);
        // The first list's second row (y 27 in its area) clicked: its label goes dark.
        const int row_before = dark_in(shot, 507, 103, 690, 126);
        run_command("xdotool mousemove --window " + id + " 570 114 click 1");
        EXPECT_TRUE(wait_until_idle(page));
        const std::string marked = dir.str() + "/marked.png";
        run_command("import -window " + id + " " + marked, &status);
        keep(marked, ".marked.png");
        EXPECT_GT(dark_in(marked, 507, 103, 690, 126), row_before + 1500);
        // A press on the first bar's lower part pages that list down; the second stays.
        run_command("xdotool mousemove --window " + id + " 876 202 click 1");
        EXPECT_TRUE(wait_until_idle(page));
        const std::string scrolled = dir.str() + "/scrolled.png";
        run_command("import -window " + id + " " + scrolled, &status);
        keep(scrolled, ".scrolled.png");
        EXPECT_LT(dark_in(scrolled, 507, 103, 690, 126), row_before + 1500) << "the marked row scrolled away";
        EXPECT_EQ(dark_in(scrolled, 507, 250, 690, 390), dark_in(marked, 507, 250, 690, 390));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace
