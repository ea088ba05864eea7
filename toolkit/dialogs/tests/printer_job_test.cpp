// Printer surfaces and print jobs: documents written by a job opened by pdfinfo, pdftotext
// and ghostscript; the printer attributes and their error codes against a printer
// configuration file; bands; cancelling a running job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kolvane.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "win.h"
#include "win_dialogs.h"
#include "win_printer.h"

namespace {

// Borrows the characters without copying them, so a path built at run time has to stay in a
// variable for as long as the attributes naming it are used.
ui_string text(const char *t)
{
    return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
}

// A failing tool is reported with its output but does not stop the test; the caller still gets
// whatever was printed, and its own checks then fail on that.
std::string run(const std::string &command)
{
    int status = -1;
    std::string out = run_command(command, &status);
    EXPECT_EQ(status, 0) << command << " (the tools come from scripts/setup)\n" << out;
    return out;
}

// Each test prints into a temporary folder of its own, so documents can be counted there without
// meeting those of another test.
class Printing : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    // The folder goes with the fixture object, after TearDown, so the library is closed while its
    // files still exist.
    TemporaryFolder folder{"printer-job"};

    void SetUp() override
    {
        // The environment is settled before the context is made: no printer profile, which leaves
        // the built-in printers, and the spool folder pointing at this test's folder.
        win_use_manual_clock();
        ::unsetenv("WIN_PRINTERS");
        ::setenv("WIN_SPOOL_DIR", folder.str().c_str(), 1);
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        // Messages are looked up by index and counted, so leftovers of an earlier test would shift
        // them.
        win_message_box_clear();
    }

    // Button answers and text answers wait in separate queues, and both are emptied. They and the
    // environment variables belong to the whole process, so whatever is left would carry over into
    // the next test.
    void TearDown() override
    {
        int32_t left = 0;
        while (win_take_dialog_answer(&left)) {
        }
        while (win_take_dialog_text(nullptr, 0)) {
        }
        ::unsetenv("WIN_PRINTERS");
        ::unsetenv("WIN_SPOOL_DIR");
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }

    // A printer profile of the test's own.
    void configure(const std::string &profile)
    {
        std::string path = folder.file("printers.ini");
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the variable points to it. A second call overwrites the first profile.
        std::ofstream(path) << profile;
        ::setenv("WIN_PRINTERS", path.c_str(), 1);
    }

    // An empty printer name leaves its mask bit off, which selects the default printer. The caller
    // owns the surface and must free it with uiprd; null means it could not be made.
    ui_surface *printer_to(const std::string &printer, const std::string &output)
    {
        ui_printer_attrs attrs{};
        attrs.mask = UIPRA_TITLE | UIPRA_OUTPUT;
        attrs.title = text("Quarterly report");
        attrs.output = text(output.c_str());
        if (!printer.empty()) {
            attrs.mask |= UIPRA_PRINTER;
            attrs.printer = text(printer.c_str());
        }
        return uiprc(context, &attrs);
    }

    // Prints three pages, each through the band loop, with a line of text on each.
    void three_pages(ui_surface *printer)
    {
        // The order matters: start the document and make the printer current, open each page, draw
        // inside the band loop, end the drawing, then finish the job. A failed ASSERT leaves this
        // helper but not the test that called it, and the surface stays the caller's to free.
        ASSERT_EQ(uisfdb(context, printer), 0);
        for (int page = 1; page <= 3; ++page) {
            ASSERT_EQ(uiprnp(context), 0);
            int bands = 0;
            ui_band band{};
            // The drawing is repeated for each band, since a printer may hand out a page in parts.
            // The call returns 1 while there is a band to draw; here that is once, for 612 by 792
            // units, which is 8.5 by 11 inches at 72 to the inch.
            while (uiprgb(context, &band) == 1) {
                ++bands;
                EXPECT_EQ(band.x, 0);
                EXPECT_EQ(band.width, 612);
                EXPECT_EQ(band.height, 792);
                std::string line = "Page " + std::to_string(page) + " of the quarterly report";
                uiotxs(context, line.c_str(), -1, 72, 100);
            }
            EXPECT_EQ(bands, 1) << "a printer without banding hands out the whole page once";
        }
        ASSERT_EQ(uisfde(context), 0);
        ASSERT_EQ(uiprqj(context, printer), 0);
    }

    // The name is copied before uiprf gives the printer's strings back.
    std::string name_of(ui_surface *printer)
    {
        ui_printer_attrs got{};
        got.mask = UIPRA_PRINTER;
        EXPECT_EQ(uiprg(context, printer, &got), 0);
        std::string name = got.printer.text ? std::string(got.printer.text, size_t(got.printer.length)) : "";
        uiprf(context, &got);
        return name;
    }
};

// Takes the default printer through a whole job and checks the page count and the text separately,
// as a file can have three pages and no readable words.
TEST_F(Printing, ThreePageJobWritesAPdfThatReadsBack)
{
    std::string path = folder.file("report.pdf");
    ui_surface *printer = printer_to("", path);
    ASSERT_NE(printer, nullptr);
    three_pages(printer);
    // Before a job the name reads without a port; starting one settles the port and adds it.
    EXPECT_EQ(name_of(printer), "PDF Printer, SPOOL:") << "the name after a job start";
    uiprd(context, printer);
    std::string info = run("pdfinfo '" + path + "'");
    size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // Adding 6 steps over the label, and strtol skips the blanks that pdfinfo puts before the
    // number.
    EXPECT_EQ(std::strtol(info.c_str() + at + 6, nullptr, 10), 3) << info;
    std::string words = run("pdftotext '" + path + "' -");
    for (int page = 1; page <= 3; ++page)
        EXPECT_NE(words.find("Page " + std::to_string(page) + " of the quarterly report"), std::string::npos)
            << words;
}

TEST_F(Printing, PostScriptPrinterWritesWhatGhostscriptReads)
{
    std::string path = folder.file("report.ps");
    ui_surface *printer = printer_to("PostScript Printer", path);
    ASSERT_NE(printer, nullptr);
    three_pages(printer);
    uiprd(context, printer);
    // Ghostscript's bbox device reports on standard error, so that is joined to the output being
    // captured.
    std::string pages = run("gs -q -dNOPAUSE -dBATCH -dSAFER -r72 -sDEVICE=bbox '" + path + "' 2>&1");
    size_t count = 0;
    // The device also prints a high-resolution box for each page, but its label has other letters
    // after the percent signs and does not match, so three pages count as 3.
    for (size_t at = pages.find("%%BoundingBox"); at != std::string::npos; at = pages.find("%%BoundingBox", at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << pages;
}

// With no attributes at all the default printer is used, and three pages must still make a single
// document.
TEST_F(Printing, JobWithoutOutputFileGoesToTheSpoolFolder)
{
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    three_pages(printer);
    uiprd(context, printer);
    int documents = 0;
    // The comparison adds 1 for each PDF and 0 for anything else in the folder.
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        documents += entry.path().extension() == ".pdf";
    EXPECT_EQ(documents, 1);
}

TEST_F(Printing, PrinterNamesAndTheirErrors)
{
    // The device line names the default printer with its driver and port; under devices each
    // printer lists its driver and then the ports it may use. The profile counts even though the
    // context was made before it was written.
    configure("[windows]\n"
              "device=Office Laser,PS,LPT1:\n"
              "[devices]\n"
              "Office Laser=PS,LPT1:,LPT2:\n"
              "PDF Printer=PDF,SPOOL:\n");
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(name_of(printer), "Office Laser");
    // The rows run in order on one printer, and each refused row expects the name that was in
    // force before it. An accepted name is stored as it was typed, without adding the port or
    // correcting the case, except that the empty name is replaced by the full default.
    struct {
        const char *name;
        int status;
        const char *stored;
    } cases[] = {
        {"Plotter", 8, "Office Laser"},              // no such device
        {"PDF Printer, LPT1:", 8, "Office Laser"},   // a port the device does not list
        {"Office Laser, LPT2:", 0, "Office Laser, LPT2:"},
        {"pdf printer", 0, "pdf printer"},           // the first listed port is taken
        {"PDF Printer, FILE:", 0, "PDF Printer, FILE:"},   // FILE: suits every device
        {"", 0, "Office Laser, LPT1:"},              // the default printer
    };
    for (const auto &c : cases) {
        ui_printer_attrs attrs{};
        attrs.mask = UIPRA_PRINTER;
        attrs.printer = text(c.name);
        EXPECT_EQ(uiprs(context, printer, &attrs), c.status) << c.name;
        EXPECT_EQ(name_of(printer), c.stored) << c.name;
    }
    uiprd(context, printer);

    // A new surface looks at the profile again, so removing the devices takes effect in the
    // running context.
    configure("[devices]\n");
    EXPECT_EQ(uiprc(context, nullptr), nullptr) << "no printer configured";
}

// The job settings a caller reads from a printer: the printer's as it was chosen until a
// setting differs, then the changed group, whose mask names what differs; another printer
// chosen starts again from its own.
TEST_F(Printing, JobSettingsComeFromTheChangedGroupOnceASettingDiffers)
{
    configure("[windows]\n"
              "device=Office Laser,PS,LPT1:\n"
              "[devices]\n"
              "Office Laser=PS,LPT1:,LPT2:\n"
              "PDF Printer=PDF,SPOOL:\n");
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    // Bit 0x2 asks for the name, 0x80 for word 6, 0x100 for word 7 and 0x400 for word 8. The name
    // is copied before its text is freed, so of the returned block just the words may be used.
    auto read = [&](uint32_t mask) {
        ui_job_settings out{};
        out.mask = mask;
        EXPECT_EQ(ssuiapgc(context, printer, &out), 0);
        std::string name = out.text.text ? std::string(out.text.text, size_t(out.text.length)) : std::string();
        if (mask & 0x2)
            uizutStringFreeClient(context, &out.text);
        return std::make_pair(name, out);
    };
    auto [name, base] = read(0x2 | 0x80 | 0x400);
    EXPECT_EQ(name, "Office Laser");
    EXPECT_EQ(base.word[6], 1) << "first page";
    EXPECT_EQ(base.word[8], 0) << "portrait";

    ui_printer_attrs attrs{};
    // The same mask serves for this change and for the one that undoes it below.
    attrs.mask = UIPRA_FIRST_PAGE | UIPRA_LANDSCAPE;
    attrs.first_page = 3;
    attrs.landscape = 1;
    ASSERT_EQ(uiprs(context, printer, &attrs), 0);
    auto [same_name, changed] = read(0x2 | 0x80 | 0x100 | 0x400);
    EXPECT_EQ(same_name, "Office Laser");
    EXPECT_EQ(changed.word[6], 3);
    EXPECT_EQ(changed.word[7], 0) << "an unchanged setting comes along";
    EXPECT_EQ(changed.word[8], 1);
    ui_job_settings kept{};
    kept.mask = 0x100;
    // A value no printer would report, so it can tell an untouched word from one that was filled
    // in.
    kept.word[6] = 77;
    ASSERT_EQ(ssuiapgc(context, printer, &kept), 0);
    EXPECT_EQ(kept.word[6], 77) << "words outside the caller's mask stay as they were";

    // Both settings go back to their first values, after which nothing differs from the printer's
    // own group.
    attrs.first_page = 1;
    attrs.landscape = 0;
    ASSERT_EQ(uiprs(context, printer, &attrs), 0);
    EXPECT_EQ(read(0x80).second.word[6], 1) << "back to the base";

    // The attributes are emptied so that the landscape bit does not come along. Printer and first
    // page go in one call, and the page number must land on the new printer, not on the one being
    // left.
    attrs = ui_printer_attrs{};
    attrs.mask = UIPRA_PRINTER | UIPRA_FIRST_PAGE;
    attrs.printer = text("PDF Printer");
    attrs.first_page = 2;
    ASSERT_EQ(uiprs(context, printer, &attrs), 0);
    auto [other, chosen] = read(0x2 | 0x80);
    EXPECT_EQ(other, "PDF Printer");
    EXPECT_EQ(chosen.word[6], 2) << "the new printer's base group";

    ui_job_settings out{};
    out.mask = 0x80;
    // A missing surface and a missing result block are both refused with status 1.
    EXPECT_EQ(ssuiapgc(context, nullptr, &out), 1);
    EXPECT_EQ(ssuiapgc(context, printer, nullptr), 1);
    uiprd(context, printer);
}

// Reads the settings block of the default printer, alters it in place and hands it back, so that
// each refusal comes from one wrong thing.
TEST_F(Printing, SettingsBlockMustBeTheCurrentPrintersOwn)
{
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    ui_printer_attrs got{};
    got.mask = UIPRA_DEVMODE | UIPRA_COPIES | UIPRA_LANDSCAPE | UIPRA_PAGE_SIZE;
    ASSERT_EQ(uiprg(context, printer, &got), 0);
    EXPECT_EQ(got.copies, 1);
    EXPECT_EQ(got.landscape, 0);
    EXPECT_EQ(got.page_width, 612);
    EXPECT_EQ(got.page_height, 792);
    ASSERT_EQ(got.devmode_size, int32_t(sizeof(win_devmode)));
    auto *settings = static_cast<win_devmode *>(got.devmode);

    ui_printer_attrs set{};
    set.mask = UIPRA_DEVMODE;
    set.devmode = settings;
    set.devmode_size = got.devmode_size;
    // This printer exists as well, yet its settings are refused, because the block must name the
    // device the surface is using now.
    std::strcpy(settings->device_name, "PostScript Printer");
    EXPECT_EQ(uiprs(context, printer, &set), 9) << "another device's settings";
    std::strcpy(settings->device_name, "pdf PRINTER");
    settings->orientation = WIN_DMORIENT_LANDSCAPE;
    // The name is acceptable by now, so the size alone, one byte short, causes this refusal.
    set.devmode_size = got.devmode_size - 1;
    EXPECT_EQ(uiprs(context, printer, &set), 9) << "a block of another size";
    set.devmode_size = got.devmode_size;
    EXPECT_EQ(uiprs(context, printer, &set), 0) << "the device name compares without case";
    // The block being set is the one that was read, so it can be given back only after the last
    // uiprs that uses it.
    uiprf(context, &got);

    ui_printer_attrs after{};
    after.mask = UIPRA_PAGE_SIZE;
    ASSERT_EQ(uiprg(context, printer, &after), 0);
    // The upright page is 612 by 792, so its width becomes the former height.
    EXPECT_EQ(after.page_width, 792) << "landscape turns the page";

    ui_printer_attrs mask{};
    mask.mask = UIPRA_PALETTE | UIPRA_PRINTER | UIPRA_UNUSED | UIPRA_STORED8 | UIPRA_STORED10 | UIPRA_SHOW_CANCEL |
                UIPRA_TITLE | UIPRA_FIRST_PAGE | UIPRA_LAST_PAGE | UIPRA_COPIES | UIPRA_LANDSCAPE | UIPRA_DEVMODE |
                UIPRA_STORED1000 | UIPRA_PAGE_SIZE | UIPRA_OUTPUT | UIPRA_OFFSET;
    uipru(context, printer, &mask);
    // The answer replaces the caller's mask. 0xFFE7 is the sixteen low bits without 0x8 and 0x10,
    // so those two are not reported back.
    EXPECT_EQ(mask.mask, 0xFFE7u);
    uiprd(context, printer);
}

// The question is asked while the output name is being set, not when the job starts, so each
// answer has to be queued before its uiprs call.
TEST_F(Printing, ExistingOutputFileIsReplacedOnlyWhenTheUserSaysSo)
{
    std::string path = folder.file("old.pdf");
    // The stream closes at once, leaving a file that is not a PDF; the last check can therefore
    // succeed only if the job replaced it.
    std::ofstream(path) << "earlier output";
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    ui_printer_attrs attrs{};
    attrs.mask = UIPRA_OUTPUT;
    attrs.output = text(path.c_str());
    win_script_dialog_answer(WIN_IDNO);
    // Answering No is reported as a status of its own, 15, apart from the 1 for a file that cannot
    // be created.
    EXPECT_EQ(uiprs(context, printer, &attrs), 15);
    ASSERT_EQ(win_message_box_count(), 1u);
    const char *title = nullptr;
    std::string question = win_message_box_text(0, &title);
    EXPECT_STREQ(title, "FILE:");
    EXPECT_NE(question.find(path), std::string::npos) << question;
    EXPECT_NE(question.find("This file already exists.\n\nReplace existing file?"), std::string::npos) << question;
    ui_printer_attrs got{};
    got.mask = UIPRA_OUTPUT;
    ASSERT_EQ(uiprg(context, printer, &got), 0);
    EXPECT_EQ(got.output.length, 0) << "the refused name is not stored";
    uiprf(context, &got);
    EXPECT_TRUE(std::filesystem::exists(path)) << "the file is left alone";

    win_script_dialog_answer(WIN_IDYES);
    EXPECT_EQ(uiprs(context, printer, &attrs), 0);
    // Kept in a variable because the attributes only borrow its characters.
    std::string missing_folder = folder.file("no/such/folder/out.pdf");
    attrs.output = text(missing_folder.c_str());
    EXPECT_EQ(uiprs(context, printer, &attrs), 1);
    // Index 2 is the third message: the two questions about the existing file came before it.
    EXPECT_NE(std::string(win_message_box_text(2, nullptr)).find("Cannot create output file"), std::string::npos);

    // The name in the missing folder was refused, so the job still writes to the path accepted
    // before it.
    three_pages(printer);
    uiprd(context, printer);
    EXPECT_NE(run("pdfinfo '" + path + "'").find("Pages:"), std::string::npos);
}

// Follows one cancelled job from start to finish. The calls after the cancel still have to be made
// in their usual order, and they tell the caller to stop through their results.
TEST_F(Printing, CancelStopsTheJobAndLeavesNoFile)
{
    std::string path = folder.file("cancelled.pdf");
    ui_printer_attrs attrs{};
    attrs.mask = UIPRA_SHOW_CANCEL | UIPRA_OUTPUT;
    attrs.show_cancel = 1;
    attrs.output = text(path.c_str());
    ui_surface *printer = uiprc(context, &attrs);
    ASSERT_NE(printer, nullptr);
    win_script_dialog_answer(WIN_IDCANCEL);   // the user presses Cancel while the job runs
    ASSERT_EQ(uisfdb(context, printer), 0);
    ui_printer_attrs busy{};
    busy.mask = UIPRA_LANDSCAPE;
    busy.landscape = 1;
    EXPECT_EQ(uiprs(context, printer, &busy), 9) << "no settings while the document is started";
    // The first page still opens with 0; the cancel is reported by the next uiprnp, which returns
    // 1, as does the one after it.
    ASSERT_EQ(uiprnp(context), 0);
    uiotxs(context, "never printed", -1, 72, 100);
    EXPECT_EQ(uiprnp(context), 1);
    EXPECT_EQ(ssuiapdc_DC(context), nullptr) << "a cancelled job's surface offers no device context";
    // Filled with ones so that the zero width below shows the call cleared the band rather than
    // leaving it alone.
    ui_band band{1, 1, 1, 1};
    EXPECT_EQ(uiprgb(context, &band), 0);
    EXPECT_EQ(band.width, 0);
    EXPECT_EQ(uiprnp(context), 1);
    // Ending the drawing and finishing the job both succeed after a cancel, and the printer
    // accepts settings again only once that is done.
    ASSERT_EQ(uisfde(context), 0);
    EXPECT_EQ(uiprqj(context, printer), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(uiprs(context, printer, &busy), 0) << "settings again once the job is over";
    uiprd(context, printer);
}

// A backslash, a slash and a drive colon each end the folder part, and a path that ends in a
// separator leaves an empty name.
TEST_F(Printing, PathRoutines)
{
    struct {
        const char *path, *part;
    } cases[] = {{"C:\\reports\\q3.pdf", "q3.pdf"}, {"reports/q3.pdf", "q3.pdf"}, {"D:q3.pdf", "q3.pdf"},
                 {"q3.pdf", "q3.pdf"}, {"reports\\", ""}};
    for (const auto &c : cases) {
        // The routine shortens the text in place, so it gets a writable copy. The copy's own size
        // does not change, which is why the result is compared as a C string.
        std::string path = c.path;
        uifdzFileNamePart(nullptr, path.data());
        EXPECT_STREQ(path.c_str(), c.part) << c.path;
    }
    ui_string shown{};
    // The name is made absolute from the current folder and the a/.. pair is folded away, whether
    // or not such a folder exists.
    ASSERT_EQ(uifdzDisplayPath(context, &shown, "a/../b.pdf"), 0);
    EXPECT_EQ(std::string(shown.text, size_t(shown.length)),
              (std::filesystem::current_path() / "b.pdf").string());
    uizutStringFreeInternal(context, &shown);
}

// The steps share one printer, so each also shows what the dialogs before it left in place.
TEST_F(Printing, PrintDialogTakesPrinterRangeCopiesAndOrientation)
{
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    // Reads everything afresh at each call, so a comparison cannot pass on values from an earlier
    // step.
    auto settings = [&] {
        ui_printer_attrs got{};
        got.mask = UIPRA_FIRST_PAGE | UIPRA_LAST_PAGE | UIPRA_COPIES | UIPRA_LANDSCAPE | UIPRA_PAGE_SIZE;
        EXPECT_EQ(uiprg(context, printer, &got), 0);
        return got;
    };
    // Neither of the two answers a dialog can give, so an untouched result can be recognised.
    int32_t cancelled = -1;
    EXPECT_EQ(uiprrc(context, printer, &cancelled), 0);
    EXPECT_EQ(cancelled, -1) << "print set-up belongs to older systems: nothing shown, nothing written";

    win_script_dialog_text("printer=PostScript Printer;from=2;to=3;copies=2;landscape=1");
    ASSERT_EQ(uiprrj(context, printer, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    ui_printer_attrs got = settings();
    // The dialog stores the printer together with its port, although the script gave just the
    // name.
    EXPECT_EQ(name_of(printer), "PostScript Printer, SPOOL:");
    EXPECT_EQ(got.first_page, 2);
    EXPECT_EQ(got.last_page, 3);
    EXPECT_EQ(got.copies, 2);
    EXPECT_EQ(got.landscape, 1);
    // The width follows from the orientation chosen in the same dialog: 612 becomes 792.
    EXPECT_EQ(got.page_width, 792);

    win_script_dialog_text("");   // Cancel: nothing changes
    ASSERT_EQ(uiprrj(context, printer, &cancelled), 0);
    EXPECT_EQ(cancelled, 1);
    got = settings();
    EXPECT_EQ(got.first_page, 2);
    EXPECT_EQ(got.last_page, 3);
    EXPECT_EQ(name_of(printer), "PostScript Printer, SPOOL:");

    // The script also asks for all pages, which would reset the range if this dialog took it; the
    // last page staying at 3 shows that it does not.
    win_script_dialog_text("all=1;landscape=0");
    ASSERT_EQ(uiprrp(context, printer, &cancelled), 0);   // page set-up: orientation only
    got = settings();
    EXPECT_EQ(got.landscape, 0);
    EXPECT_EQ(got.last_page, 3) << "page set-up leaves the range alone";
    ASSERT_EQ(uiprrj(context, printer, &cancelled), 0);   // nobody answers: OK as shown
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(settings().last_page, 3);
    uiprd(context, printer);
}

// Three surfaces take the three cases: file printing switched on, a port that is already a file,
// and file printing switched off for a printer that has an output name.
TEST_F(Printing, PrintToFileChosenInTheDialogLastsUntilTheJobStarts)
{
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    win_script_dialog_text("file=1");
    int32_t cancelled = -1;
    ASSERT_EQ(uiprrj(context, printer, &cancelled), 0);
    // Ticking the box swaps the printer's port for FILE: and keeps the device.
    EXPECT_EQ(name_of(printer), "PDF Printer, FILE:");
    // Without an output file the spooler would have to ask for one, which headless it cannot.
    EXPECT_EQ(uisfdb(context, printer), 4099);

    ui_printer_attrs file_port{};
    file_port.mask = UIPRA_PRINTER;
    file_port.printer = text("PDF Printer, FILE:");
    // Naming the port at creation makes it the printer's own, not a choice made in the dialog, so
    // the box cannot take it away.
    ui_surface *to_file = uiprc(context, &file_port);
    ASSERT_NE(to_file, nullptr);
    win_script_dialog_text("file=0");   // not changeable on a FILE: port
    ASSERT_EQ(uiprrj(context, to_file, &cancelled), 0);
    EXPECT_EQ(name_of(to_file), "PDF Printer, FILE:");
    uiprd(context, to_file);

    std::string path = folder.file("chosen.pdf");
    ui_printer_attrs output{};
    output.mask = UIPRA_OUTPUT;
    output.output = text(path.c_str());
    ui_surface *with_output = uiprc(context, &output);
    ASSERT_NE(with_output, nullptr);
    win_script_dialog_text("file=0");   // the output name is set aside for this job
    ASSERT_EQ(uiprrj(context, with_output, &cancelled), 0);
    // With its output name set aside, the job falls back to the spool folder, where exactly one
    // PDF must then appear under a name other than the chosen one.
    three_pages(with_output);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the job went to the printer";
    int spooled = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        spooled += entry.path().extension() == ".pdf";
    EXPECT_EQ(spooled, 1);
    ui_printer_attrs got{};
    got.mask = UIPRA_OUTPUT;
    // The name had to be absent while the job picked its destination and is present again now, so
    // a later job would write to the file.
    ASSERT_EQ(uiprg(context, with_output, &got), 0);
    EXPECT_EQ(std::string(got.output.text, size_t(got.output.length)), path) << "the job start put it back";
    uiprf(context, &got);
    uiprd(context, with_output);
    uiprd(context, printer);
}

// The surface is freed with a page open and without uisfde or uiprqj; uiprd has to close the
// drawing itself and still return 0.
TEST_F(Printing, FreeingTheCurrentSurfaceEndsItsDrawingFirst)
{
    ui_surface *printer = printer_to("", folder.file("dropped.pdf"));
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(uisfdb(context, printer), 0);
    ASSERT_EQ(uiprnp(context), 0);
    EXPECT_EQ(uiprd(context, printer), 0);
    EXPECT_EQ(uigrgsu(context), nullptr) << "no current surface is left pointing at the freed one";
}

}  // namespace

// Resolution has its own bit of the surface information: the size bit leaves it as the caller
// had it, and the resolution bit fills nothing else, on the screen and on a printer alike.
TEST_F(Printing, SurfaceInformationGivesResolutionOnlyUnderItsOwnBit)
{
    // The fixture sits in the unnamed namespace closed above, but it remains visible in this file,
    // so the test can still use it.
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    // No real type, size or resolution is negative, so a field that still holds this was not
    // written.
    const int32_t untouched = -7;
    // A null surface asks about the screen, which is type 1 at 96 to the inch; the printer is type
    // 2 at 72. Mask 0x03 fills type and size, and 0x40 fills both resolutions.
    struct {
        ui_surface *surface;
        uint32_t mask;
        int32_t type;
        bool sized;
        int32_t resolution;
    } cases[] = {
        {nullptr, 0x03, 1, true, untouched},
        {nullptr, 0x40, untouched, false, 96},
        {printer, 0x03, 2, true, untouched},
        {printer, 0x40, untouched, false, 72},
    };
    for (const auto &c : cases) {
        ui_surface_info info{};
        info.mask = c.mask;
        // Each field is marked before the call, because a field left out by the mask can be told
        // apart only by its old value.
        info.type = info.width = info.height = info.x_resolution = info.y_resolution = untouched;
        ASSERT_EQ(uisfg(context, c.surface, &info), 0);
        EXPECT_EQ(info.type, c.type) << std::hex << c.mask;
        if (c.sized)
            EXPECT_GT(info.width, 0) << std::hex << c.mask;
        else
            EXPECT_EQ(info.width, untouched) << std::hex << c.mask;
        EXPECT_EQ(info.x_resolution, c.resolution) << std::hex << c.mask;
        EXPECT_EQ(info.y_resolution, c.resolution) << std::hex << c.mask;
    }
    uiprd(context, printer);
}
