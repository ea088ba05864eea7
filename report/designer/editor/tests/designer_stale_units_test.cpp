// A report whose library is newer than the report has its program units compiled as it opens:
// the designer says the library is newer (759), then, when a unit does not compile, that the
// report's units have compilation errors (736); the report stays open either way. The library
// file is made by dunmarr, the report is the sample edited outside the designer to name it and
// to carry an older date; the designer runs on a private X server as a person starts it, its
// alerts are read by tesseract and the open report is shown by File > Save writing it again.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

// OK of the alert in front, by Return once the alert has the keyboard: whether that alert went.
bool alert_answered()
{
    const std::string alert = window_named("^Tarvex$", 20);
    if (alert.empty() ||
        !wait_until([&] { return run_command("xdotool getwindowfocus 2>/dev/null | tr -d '\\n'") == alert; }))
        return false;
    run_command(kIdle + "; xdotool key Return");
    // The next alert may take the same name at once.
    return wait_until([&] {
        return ("\n" + run_command("xdotool search --onlyvisible --name '^Tarvex$' 2>/dev/null")).find("\n" + alert + "\n") ==
               std::string::npos;
    });
}

// The sample report with `from` replaced by `to`.
std::string edited(std::string text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    return at == std::string::npos ? "" : text.replace(at, from.size(), to);
}

struct Case {
    const char *name;
    const char *formula;  // the body of the report's formula column CF_PAYFORMULA
    bool compiles;
};

TEST(DesignerStaleUnits, AReportWhoseLibraryIsNewerHasItsUnitsCompiledAsItOpens)
{
    ASSERT_EQ(test_display().error, "");
    for (const Case &c : {Case{"compiles", "return :salary + nvl(:bonus, 0);", true},
                          Case{"fails", "return :salary + ;", false}}) {
        SCOPED_TRACE(c.name);
        TemporaryFolder dir{"designer-stale-units"};
        const std::string sample = demo_report_in(dir);
        ASSERT_FALSE(sample.empty()) << "no report or database to start from";
        std::ofstream(dir.str() + "/tally.txt") << "FUNCTION seven RETURN NUMBER IS\nBEGIN\n  RETURN 7;\nEND;\n";
        int status = -1;
        const std::string made = run_command("cd '" + dir.str() + "' && env -i PATH=/usr/bin:/bin '" +
                                                 std::string(DUNMARR) +
                                                 "' STYPE=LibraryText SOURCE=tally.txt DTYPE=LibraryFile "
                                                 "DEST=tally.doz BATCH=YES 2>&1",
                                             &status);
        ASSERT_EQ(status, 0) << made;

        std::string text = slurp(sample);
        text = edited(text, "DEFINE  GUQ2_LAYOUT",
                      "DEFINE  TOOL_LIBRARY\nBEGIN\n   LIBNAME          = <<\"tally\">>\nEND\n\nDEFINE  GUQ2_LAYOUT");
        text = edited(text, "MOD_DATE         = <<\"2026.12.30 02:04:28\">>",
                      "MOD_DATE         = <<\"2001.01.01 00:00:00\">>");
        text = edited(text, "return :salary + nvl(:bonus, 0);", c.formula);
        ASSERT_FALSE(text.empty()) << "the sample report is not as this test knows it";
        const std::string report = dir.str() + "/stale.rex";
        std::ofstream(report) << text;

        pid_t pid = launch_designer(dir);
        designer_ender ender{pid};
        const std::string main = window_named("^Tarvex Designer$");
        ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(through_location(main, 48, report, "^Open$")) << "the report was not opened";

        // "KVX-0759: A library is newer than the report; its program units will be compiled again."
        std::string words = alert_words(dir, "newerthanthe");
        EXPECT_NE(words.find("0759"), std::string::npos) << words;
        ASSERT_TRUE(alert_answered()) << "the alert stayed: " << alert_words(dir, "");
        if (!c.compiles) {
            // "KVX-0736: Program units of the report have compilation errors."
            words = alert_words(dir, "compilationerrors");
            EXPECT_NE(words.find("0736"), std::string::npos) << words;
            ASSERT_TRUE(alert_answered()) << "the alert stayed: " << alert_words(dir, "");
        }
        ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(main.c_str(), nullptr, 10))));
        EXPECT_FALSE(shown("^Tarvex$")) << alert_words(dir, "");

        const std::string saved = saved_by_file_save(main, report);
        EXPECT_NE(saved.find(c.formula), std::string::npos) << "File > Save wrote no report: none was open";
        EXPECT_EQ(exited_cleanly(main, pid, dir), "");
    }
}

}  // namespace
