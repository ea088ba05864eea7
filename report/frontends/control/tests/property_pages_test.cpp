// The General property page over a control of the test's own, and the pages' recent lists in
// the module's profile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "ivelmont.h"
#include "property_pages.h"
#include "temporary_folder.h"
#include "win_dialogs.h"
#include "win_locale.h"

namespace {

// Drives the property pages as a user would, against a control that is no more than maps keyed by
// property id. A test seeds the maps, loads a page from them, types, picks or browses, then calls
// Apply or Close and looks at what reached the maps or the profile. The setters count their calls,
// while seeding a map directly counts nothing, so a test can tell a value written back from one
// left alone. Recent lists go through the profile folder that the fixture sets in the environment,
// which is why the fixture must be set up before a page or list is loaded.
struct recorded_control : page_properties {
    std::map<int32_t, std::string> texts;
    std::map<int32_t, int32_t> numbers;
    std::map<int32_t, int> writes;
    std::string text(int32_t id) const override { return texts.count(id) ? texts.at(id) : std::string(); }
    void set_text(int32_t id, const std::string &v) override { texts[id] = v, ++writes[id]; }
    int32_t number(int32_t id) const override { return numbers.count(id) ? numbers.at(id) : 0; }
    void set_number(int32_t id, int32_t v) override { numbers[id] = v, ++writes[id]; }
};

// GoogleTest builds a new fixture object for each test, so the control's maps start empty and the
// profile holds no recent names from the test before.
class GeneralPage : public ::testing::Test {
protected:
    TemporaryFolder profile{"property-pages-profile"};
    recorded_control control;
    // The folder is a member, so it exists before SetUp names it and is still there when TearDown
    // takes the variable away. The final 1 replaces a value already in the environment.
    void SetUp() override { setenv("QUENDAL_PROFILE_DIR", profile.str().c_str(), 1); }
    void TearDown() override { unsetenv("QUENDAL_PROFILE_DIR"); }
};

TEST_F(GeneralPage, EachDestinationKeepsItsOwnNameAndApplyWritesWhatIsShown)
{
    // Property 4 holds the destination and property 5 the output name; 2 is the destination whose
    // label asks for a file name.
    control.numbers[4] = 2;
    control.texts[5] = "A";
    CRunnerGenPropPage page;
    page.Load(control);
    EXPECT_EQ(CRunnerGenPropPage::DestinationItem(3), "3 - ToPrinter");
    EXPECT_EQ(page.OutputLabel(), "Output &Name  (File Name)  :");
    page.PickDestination(3);
    EXPECT_EQ(page.output_name, "") << "the printer has no name yet";
    EXPECT_EQ(page.OutputLabel(), "Output &Name  (Printer Name [,Port])  :");
    page.TypeOutputName("lp1");
    page.PickDestination(2);
    EXPECT_EQ(page.output_name, "A") << "back on the file, its name again";
    page.PickDestination(-1);
    EXPECT_EQ(page.destination, 2) << "no selection keeps the destination";
    // The page still remembers "lp1" for destination 3, but only the name of the destination now
    // picked goes to property 5, so "A" is expected there.
    EXPECT_EQ(page.Apply(control), 0);
    EXPECT_EQ(control.numbers[4], 2);
    EXPECT_EQ(control.texts[5], "A");
    // Uses count because writes[1] would itself add an entry to the map.
    EXPECT_EQ(control.writes.count(1), 0u) << "the untouched report name is not written";
    page.PickDestination(6);
    EXPECT_FALSE(page.OutputNameEnabled());
    EXPECT_FALSE(page.OutputBrowseShown());
}

TEST_F(GeneralPage, ALocalFileWithoutACreatableNameWritesNothing)
{
    control.numbers[4] = 0;
    CRunnerGenPropPage page;
    page.Load(control);
    page.PickDestination(1);
    // The destination and the report name are both changed before the refused Apply, so an empty
    // writes map shows that the output name is checked before the first property is written.
    page.TypeReportName("sales.rex");
    EXPECT_EQ(page.Apply(control), 4559);
    EXPECT_TRUE(control.writes.empty()) << "no property of the page is written";
    page.TypeOutputName(profile.file("no-such-folder/out.pdf"));
    EXPECT_EQ(page.Apply(control), 4559);
    const std::string existing = profile.file("kept.pdf");
    // The unnamed stream is destroyed at the end of this statement, so the file is closed and on
    // disk before Apply looks at it.
    std::ofstream(existing) << "x";
    page.TypeOutputName(existing);
    EXPECT_EQ(page.Apply(control), 0);
    struct stat st {};
    EXPECT_EQ(stat(existing.c_str(), &st), 0) << "an existing file stays";
    EXPECT_EQ(control.numbers[4], 1);
    EXPECT_EQ(control.texts[1], "sales.rex");
}

TEST_F(GeneralPage, TheServerListKeepsTenNamesNewestFirstWithTheLocalServerOffered)
{
    // Eleven names for ten places: the last round pushes "s1" out. No Apply is called, so showing
    // a server and closing the page must be enough to record it.
    for (int i = 1; i <= 11; ++i) {
        control.texts[3] = "s" + std::to_string(i);
        CRunnerGenPropPage page;
        page.Load(control);
        EXPECT_EQ(page.server_items.front(), control.texts[3]);
        EXPECT_EQ(page.server_items[size_t(page.server_selection)], control.texts[3]);
        EXPECT_EQ(page.server_items.back(), DefaultLocalServerName());
        page.Close();
    }
    CRecentEntryList list("Recent Remote Names", "Server", 10);
    list.Load();
    ASSERT_EQ(list.entries().size(), 10u);
    EXPECT_EQ(list.First(), "s11");
    std::string last;
    // First begins the walk and Next carries it on until it returns false, so the last name read
    // is the oldest one kept.
    for (std::string e; list.Next(&e);)
        last = e;
    EXPECT_EQ(last, "s2") << "the oldest dropped out";
    char value[16] = {};
    // Entries are numbered from 1, so "Server11" would be one past the limit; the empty default
    // comes back when there is no such entry.
    win_profile_get_string("ivelmont", "Recent Remote Names", "Server11", "", value, sizeof value);
    EXPECT_STREQ(value, "");

    // a name already in the list moves to the front
    list.AddToFront("s5");
    // Saving and loading again makes the checks below read what the profile holds, not what the
    // list had in memory.
    list.Save();
    list.Load();
    EXPECT_EQ(list.entries()[0], "s5");
    EXPECT_EQ(list.entries()[1], "s11");
    EXPECT_EQ(std::count(list.entries().begin(), list.entries().end(), "s5"), 1);
}

// The bound pages load every property and write back only what the user changed; a field
// that holds no whole number, or more than it may, fails the apply with nothing written.
TEST_F(GeneralPage, TheOtherPagesWriteOnlyWhatWasChangedAndCheckTheirFieldsFirst)
{
    // Properties and page fields are numbered apart: property 6 is shown in field 1715, and
    // property 7 in field 1716.
    control.texts[6] = "scott";
    control.texts[7] = "tiger";
    control.texts[8] = "samples/demo.db";
    CRunnerDatPropPage data;
    data.Load(control);
    EXPECT_EQ(data.Text(1716), "tiger");
    data.Type(1715, "adams");
    // Receives the id of the field that made Apply fail, together with a result of 1.
    int32_t bad = 0;
    ASSERT_EQ(data.Apply(control, &bad), 0);
    EXPECT_EQ(control.texts[6], "adams");
    EXPECT_EQ(control.writes[6], 1);
    EXPECT_EQ(control.writes[7], 0) << "the password was not touched";
    EXPECT_EQ(control.writes[8], 0);
    ASSERT_EQ(data.Apply(control, &bad), 0);
    EXPECT_EQ(control.writes[6], 1) << "a second apply writes nothing new";

    // a control whose debugging checks and virtual memory are set keeps them
    control.numbers[23] = 512;   // VirtualMemoryKBSize
    control.numbers[28] = 1;     // DebuggingChecks
    control.numbers[22] = 64;    // ArrayBufferKBSize
    CRunnerRunPropPage runtime;
    runtime.Load(control);
    EXPECT_EQ(runtime.Text(1743), "64");
    runtime.Type(1740, ",,");
    // A good value beside the bad one: if fields were written as they are checked, this 128 could
    // reach property 22 before the apply fails.
    runtime.Type(1743, "128");
    EXPECT_EQ(runtime.Apply(control, &bad), 1);
    EXPECT_EQ(bad, 1740) << "the thousands character takes one character";
    EXPECT_EQ(control.writes[22], 0) << "nothing was written";
    // Only the refused field is corrected. The 128 typed before the failed Apply is not typed
    // again, yet it must still be pending and be written now.
    runtime.Type(1740, ".");
    runtime.Type(1738, ",");
    runtime.Pick(1708, 2);
    ASSERT_EQ(runtime.Apply(control, &bad), 0);
    EXPECT_EQ(control.texts[20], ".");
    EXPECT_EQ(control.texts[21], ",");
    EXPECT_EQ(control.numbers[22], 128);
    EXPECT_EQ(control.numbers[13], 2) << "On Run Failure: Rollback";
    CRunnerDebPropPage debugging;
    debugging.Load(control);
    debugging.Pick(1751, 1);
    debugging.Pick(1753, 2);
    ASSERT_EQ(debugging.Apply(control, &bad), 0);
    EXPECT_EQ(control.numbers[34], 1);
    EXPECT_EQ(control.numbers[32], 2);
    // Counts cannot be negative, so a zero sum means neither was written, by this page or by the
    // runtime page before it, as both share the control.
    EXPECT_EQ(control.writes[23] + control.writes[28], 0) << "the hidden values are carried, not written";

    CRunnerSrvPropPage server;
    server.Load(control);
    // No digits, too large a number and an empty field, all refused on one page object, which must
    // then still accept "30".
    for (const char *refused : {"abc", "1234567", ""}) {
        server.Type(1774, refused);
        EXPECT_EQ(server.Apply(control, &bad), 1) << refused;
        EXPECT_EQ(bad, 1774);
    }
    server.Type(1774, "30");
    server.Pick(1771, 2);
    ASSERT_EQ(server.Apply(control, &bad), 0);
    EXPECT_EQ(control.numbers[42], 30);
    EXPECT_EQ(control.numbers[40], 2);
}

TEST_F(GeneralPage, TheParametersBoxOffersTheRecentListAndTheValueShownBecomesItsFirst)
{
    // Written straight to the profile, newest first, as if left by an earlier session.
    win_profile_write_string("ivelmont", "Recent User-Defined Parameters", "UserParameters1", "p_year=2030");
    win_profile_write_string("ivelmont", "Recent User-Defined Parameters", "UserParameters2", "p_dept=10");
    control.texts[10] = "p_dept=20";
    {
        CRunnerParPropPage page;
        page.Load(control);
        // Loading offers the stored list as it was; the control's own "p_dept=20" is not among the
        // items yet.
        ASSERT_EQ(page.bindings()[1].items, (std::vector<std::string>{"p_year=2030", "p_dept=10"}));
        page.Close();
    }
    char value[64] = {};
    win_profile_get_string("ivelmont", "Recent User-Defined Parameters", "UserParameters1", "", value, sizeof value);
    EXPECT_STREQ(value, "p_dept=20") << "a value merely shown becomes the most recent";
    win_profile_get_string("ivelmont", "Recent User-Defined Parameters", "UserParameters3", "", value, sizeof value);
    // The stored entries each move down one place: "p_year=2030" from 1 to 2, and "p_dept=10" from
    // 2 to 3.
    EXPECT_STREQ(value, "p_dept=10");

    // each page's help table starts with its own topic; a control not listed gets it
    CRunnerOutPropPage output;
    ASSERT_FALSE(output.help_table().empty());
    EXPECT_EQ(output.help_table().front().id, 57);
    // A topic's context is its id added to 40960, here 41017. The entry with id 0 checked below is
    // the table's last.
    EXPECT_EQ(output.help_table().front().context, 40960u + 57);
    EXPECT_EQ(output.help_table().back().id, 0);
}

// The browse buttons through the platform's dialogs, answered as a user would: a report that
// is not there keeps the file dialog open, a name typed without extension takes the filter's,
// a log file needs only its folder, and the printer's port follows its name unless it is the
// same; a cancelled dialog changes nothing.
TEST_F(GeneralPage, TheBrowseButtonsFillTheirFieldsFromTheFileAndPrintSetUpDialogs)
{
    const std::string report = profile.str() + "/demo.rep";
    std::ofstream(report) << "report";
    control.numbers[4] = 2;
    control.texts[5] = "old.lis";
    CRunnerGenPropPage page;
    page.Load(control);
    // Scripted answers are queued before the dialog opens and taken in order. Two are needed for
    // one Browse, because the first is refused and the dialog asks again.
    win_script_dialog_text((profile.str() + "/missing.rep").c_str());
    win_script_dialog_text((profile.str() + "/demo").c_str());
    ASSERT_TRUE(page.Browse(1702));
    EXPECT_EQ(page.report_name, report) << "the missing report was refused, the extension added";
    win_script_dialog_text((profile.str() + "/out").c_str());
    ASSERT_TRUE(page.Browse(1705));
    EXPECT_EQ(page.output_name, profile.str() + "/out.lis") << "an output file needs only its folder";
    win_script_dialog_text("");
    EXPECT_FALSE(page.Browse(1705)) << "Cancel";
    EXPECT_EQ(page.output_name, profile.str() + "/out.lis");
    page.PickDestination(3);
    // The print dialog's answer is a printer name with an optional port after a comma. None is
    // given here, and the result carries "SPOOL:" as its port.
    win_script_dialog_text("printer=PostScript Printer");
    ASSERT_TRUE(page.Browse(1705));
    EXPECT_EQ(page.output_name, "PostScript Printer,SPOOL:");
    win_script_dialog_text("printer=PDF Printer, PDF Printer");
    ASSERT_TRUE(page.Browse(1705));
    EXPECT_EQ(page.output_name, "PDF Printer") << "a port named as its printer is left out";
    page.PickDestination(2);
    EXPECT_EQ(page.output_name, profile.str() + "/out.lis");
    page.PickDestination(4);
    EXPECT_FALSE(page.Browse(1705)) << "mail has no browse button";
    page.PickDestination(3);
    // Destination 3 is picked again, so its remembered "PDF Printer" is written and the file name
    // held for destination 2 is not.
    ASSERT_EQ(page.Apply(control), 0);
    EXPECT_EQ(control.texts[1], report);
    EXPECT_EQ(control.texts[5], "PDF Printer");
    EXPECT_EQ(control.numbers[4], 3);

    CRunnerDebPropPage debugging;
    debugging.Load(control);
    // Refused because the folder is missing; the second answer lies in a folder that exists, so it
    // is taken and gains ".log".
    win_script_dialog_text((profile.str() + "/no-such-folder/errors.log").c_str());
    win_script_dialog_text((profile.str() + "/errors").c_str());
    ASSERT_TRUE(debugging.Browse(1709));
    EXPECT_EQ(debugging.Text(1760), profile.str() + "/errors.log");
    int32_t bad = 0;
    ASSERT_EQ(debugging.Apply(control, &bad), 0);
    EXPECT_EQ(control.texts[kErrorLogFile], profile.str() + "/errors.log");
    CRunnerParPropPage parameters;
    parameters.Load(control);
    win_script_dialog_text((profile.str() + "/run.cmd").c_str());
    // The only queued answer is refused, so Browse ends with false and field 1726 stays empty.
    EXPECT_FALSE(parameters.Browse(1727)) << "a command file must exist";
    EXPECT_EQ(parameters.Text(1726), "");
    EXPECT_FALSE(parameters.Browse(1709)) << "not a button of this page";
}

}  // namespace
