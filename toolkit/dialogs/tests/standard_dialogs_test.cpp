// The file and colour dialogs with scripted answers: how the records split and join paths,
// filter lists and default extensions, the replace prompt, cancelling, directory mode, and
// the colour chooser's byte rounding and its custom colours kept in the registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kolvane.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "win.h"
#include "registry.h"
#include "win_dialogs.h"

namespace {

// The record borrows the characters, so the C string has to outlive it; that is why the tests keep
// their directory paths in named std::string variables. The length leaves the terminating zero
// out, and the cast is there because the field is not const.
ui_string text(const char *t)
{
    return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
}

// Gives each test a started toolkit and takes it down again. Scripted answers and the record of
// message boxes live outside the fixture, so set-up and tear-down also empty them; otherwise one
// test's leftovers would reach the next.
class Dialogs : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    TemporaryFolder folder{"standard-dialogs"};

    void SetUp() override
    {
        context = utcnc();
        ASSERT_NE(context, nullptr);
        // Has to precede uiapst, which looks up the process's instance block and answers 1 when
        // there is none.
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        // Message boxes are counted from here, so a test can expect exact counts such as 0 and
        // then 1.
        win_message_box_clear();
    }

    void TearDown() override
    {
        int32_t answer = 0;
        // A test that stops at a failed ASSERT may leave scripted answers unused; both queues are
        // drained until they report nothing more.
        while (win_take_dialog_answer(&answer)) {
        }
        while (win_take_dialog_text(nullptr, 0)) {
        }
        // The window system goes first, because the last uiapsh is refused with 9 while it is
        // still started.
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }

    // Copies of the three texts that name a file dialog's choice, held apart from the toolkit's
    // memory so that they can be compared after it is freed.
    struct answer {
        std::string name, directory, path;
    };

    // Asks for name, path and directory in one call and copies them before uifdf gives the
    // toolkit's texts back. A null text becomes an empty string.
    answer answer_of(ui_file_dialog *dialog)
    {
        ui_file_dialog_attrs got{};
        got.mask = UIFDA_FILE_NAME | UIFDA_PATH | UIFDA_DIRECTORY;
        EXPECT_EQ(uifdg(context, dialog, &got), 0);
        auto str = [](const ui_string &s) { return s.text ? std::string(s.text, size_t(s.length)) : std::string(); };
        answer a{str(got.file_name), str(got.directory), str(got.path)};
        uifdf(context, &got);
        return a;
    }
};

TEST_F(Dialogs, FileDialogSplitsAndJoinsPaths)
{
    ui_file_dialog *dialog = uifdc(context, nullptr);
    ASSERT_NE(dialog, nullptr);
    ui_file_dialog_attrs got{};
    // With no attributes given, the dialog has type 1, picks files and not directories, and has
    // one filter whose description and pattern are each closed by "!".
    got.mask = UIFDA_TYPE | UIFDA_FILETYPE | UIFDA_SELECTFILE | UIFDA_SELECTDIR;
    ASSERT_EQ(uifdg(context, dialog, &got), 0);
    EXPECT_EQ(got.type, 1);
    EXPECT_EQ(got.selectfile, 1);
    EXPECT_EQ(got.selectdir, 0);
    EXPECT_EQ(std::string(got.filetype.text, size_t(got.filetype.length)), "All Files(*.*)!*.*!");
    uifdf(context, &got);

    // The rows run in order on one dialog, so each starts from what the row before left. A refused
    // row (7 or 8) therefore repeats the preceding answer: "sub/q5.pdf" as a name gives 8 and
    // q4.pdf stays. A path beside a directory must agree with it, but letter case is ignored:
    // "/DATA/Reports/q6.pdf" fits "/data/reports", and each keeps its own spelling.
    struct {
        uint32_t mask;
        const char *name, *path, *directory;
        int status;
        answer after;
    } cases[] = {
        {0x0020, "", "C:\\reports\\q3.pdf", "", 0, {"q3.pdf", "C:\\reports\\", "C:\\reports\\q3.pdf"}},
        {0x0010 | 0x0040, "q4.pdf", "", "/data/reports", 0, {"q4.pdf", "/data/reports", "/data/reports/q4.pdf"}},
        {0x0010, "sub/q5.pdf", "", "", 8, {"q4.pdf", "/data/reports", "/data/reports/q4.pdf"}},
        {0x0020, "", "/data/reports/", "", 8, {"q4.pdf", "/data/reports", "/data/reports/q4.pdf"}},
        {0x0020 | 0x0040, "", "/data/other/q6.pdf", "/data/reports", 7,
         {"q4.pdf", "/data/reports", "/data/reports/q4.pdf"}},
        {0x0020 | 0x0040, "", "/DATA/Reports/q6.pdf", "/data/reports", 0,
         {"q6.pdf", "/data/reports", "/DATA/Reports/q6.pdf"}},
        {0x0020 | 0x0010, "q7.pdf", "/data/q6.pdf", "", 7, {"q6.pdf", "/data/reports", "/DATA/Reports/q6.pdf"}},
    };
    for (const auto &c : cases) {
        ui_file_dialog_attrs set{};
        set.mask = c.mask;
        set.file_name = text(c.name);
        set.path = text(c.path);
        set.directory = text(c.directory);
        EXPECT_EQ(uifds(context, dialog, &set), c.status) << c.name << c.path << c.directory;
        // Read back after refused calls too, to show that a failing uifds changes none of the
        // three texts.
        answer a = answer_of(dialog);
        EXPECT_EQ(a.name, c.after.name) << c.name << c.path << c.directory;
        EXPECT_EQ(a.directory, c.after.directory) << c.name << c.path << c.directory;
        EXPECT_EQ(a.path, c.after.path) << c.name << c.path << c.directory;
    }
    ui_file_dialog_attrs only_at_creation{};
    // Choosing between files and directories is settled when the dialog is created; naming that
    // bit later gives 4.
    only_at_creation.mask = UIFDA_SELECTFILE;
    EXPECT_EQ(uifds(context, dialog, &only_at_creation), 4);
    ui_file_dialog_attrs bad{};
    bad.mask = UIFDA_TITLE;
    // The length is written out as 2 because strlen would stop at the leading zero and make this
    // an empty text.
    bad.title = ui_string{const_cast<char *>("\0x"), 2, 0};
    EXPECT_EQ(uifds(context, dialog, &bad), 1) << "a text that starts with a zero";
    ui_file_dialog_attrs mask{};
    mask.mask = 0xFFFF;
    uifdu(context, &mask);
    // Of the sixteen bits, 0x0100, 0x0200 and 0x0400 are taken out: 0xFFFF becomes 0xF8FF.
    EXPECT_EQ(mask.mask, 0xF8FFu);
    EXPECT_EQ(uifdd(context, dialog), 0);

    ui_file_dialog_attrs neither{};
    // Both bits are named while both fields are still zero from the initialiser, so the dialog
    // would have nothing to pick and creation gives null.
    neither.mask = UIFDA_SELECTFILE | UIFDA_SELECTDIR;
    EXPECT_EQ(uifdc(context, &neither), nullptr) << "neither a file nor a directory";
}

TEST_F(Dialogs, OpenRunTakesTheTypedNameAndCancelClearsTheAnswer)
{
    ui_file_dialog_attrs attrs{};
    attrs.mask = UIFDA_DIRECTORY;
    std::string directory = folder.str();
    attrs.directory = text(directory.c_str());
    ui_file_dialog *dialog = uifdc(context, &attrs);
    ASSERT_NE(dialog, nullptr);
    win_script_dialog_text("notes");
    // Starts at a value that is neither answer, so a run that fails to write the flag is noticed.
    int32_t cancelled = -1;
    ASSERT_EQ(uifdru(context, dialog, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    answer a = answer_of(dialog);
    EXPECT_EQ(a.name, "notes") << "the default filter's pattern has a wildcard: no extension";
    // A run stores the directory with its closing separator, whereas uifds keeps it as the caller
    // spelled it.
    EXPECT_EQ(a.directory, directory + "/");
    EXPECT_EQ(a.path, directory + "/notes");

    win_script_dialog_text("");   // Cancel
    ASSERT_EQ(uifdru(context, dialog, &cancelled), 0);
    EXPECT_EQ(cancelled, 1);
    a = answer_of(dialog);
    // The joined text is empty only if all three parts are, so one comparison covers them.
    EXPECT_EQ(a.name + a.directory + a.path, "");

    // Nothing is scripted for this run; the queue was used up by the two before it.
    ASSERT_EQ(uifdru(context, dialog, &cancelled), 0);
    EXPECT_EQ(cancelled, 1) << "with nobody to answer, the dialog is cancelled";
    uifdd(context, dialog);
}

TEST_F(Dialogs, SaveRunAddsTheFilterExtensionAndAsksBeforeReplacing)
{
    std::string directory = folder.str();
    // The unnamed stream closes at the end of the statement, so the file is on disk before the
    // dialog looks for it.
    std::ofstream(folder.file("old.pdf")) << "earlier";
    ui_file_dialog_attrs attrs{};
    attrs.mask = UIFDA_TYPE | UIFDA_DIRECTORY | UIFDA_FILETYPE;
    attrs.type = 2;
    attrs.directory = text(directory.c_str());
    // The first pattern of the first filter supplies the extension: "summary" becomes
    // "summary.pdf", and "*.ps" plays no part.
    attrs.filetype = text("Reports (*.pdf)|*.pdf;*.ps|All Files|*.*|");   // "|" is the separator
    ui_file_dialog *dialog = uifdc(context, &attrs);
    ASSERT_NE(dialog, nullptr);

    win_script_dialog_text("summary");
    int32_t cancelled = -1;
    ASSERT_EQ(uifdru(context, dialog, &cancelled), 0);
    EXPECT_EQ(answer_of(dialog).name, "summary.pdf");
    EXPECT_EQ(win_message_box_count(), 0u);

    // One run uses up all three scripted items. "old" meets the existing old.pdf and raises the
    // question, No returns to the dialog, and "fresh." is then taken with its final dot removed.
    win_script_dialog_text("old");        // becomes old.pdf, which exists
    win_script_dialog_answer(WIN_IDNO);   // keep it: the dialog stays open
    win_script_dialog_text("fresh.");     // a final "." means no extension
    ASSERT_EQ(uifdru(context, dialog, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(answer_of(dialog).name, "fresh");
    // The run that saved summary.pdf asked nothing, so the single box recorded is the one about
    // old.pdf.
    ASSERT_EQ(win_message_box_count(), 1u);
    const char *title = nullptr;
    std::string question = win_message_box_text(0, &title);
    EXPECT_STREQ(title, "Save As");
    EXPECT_NE(question.find(folder.file("old.pdf")), std::string::npos) << question;

    win_script_dialog_text("old.pdf");
    win_script_dialog_answer(WIN_IDYES);
    ASSERT_EQ(uifdru(context, dialog, &cancelled), 0);
    EXPECT_EQ(answer_of(dialog).path, directory + "/old.pdf");
    EXPECT_EQ(uifdqc(context), 1);
    uifdd(context, dialog);
}

// The dialog's directory check: a zero result refuses the directory and the dialog goes on to the
// next answer, any other accepts it. The client value is the address of the test's counter.
int refuse_nope(uintptr_t client, const ui_string *directory)
{
    ++*reinterpret_cast<int *>(client);
    EXPECT_EQ(size_t(directory->length), std::strlen(directory->text) + 1) << "the length counts the zero";
    return std::strstr(directory->text, "nope") == nullptr;
}

TEST_F(Dialogs, DirectoryModeAnswersADirectoryTheCallerAccepts)
{
    int asked = 0;
    ui_file_dialog_attrs attrs{};
    attrs.mask = UIFDA_DIR_CHECK | UIFDA_SELECTFILE | UIFDA_SELECTDIR;
    // The counter's address travels as an integer, so the variable must stay alive for as long as
    // the dialog may call the check.
    attrs.dir_data = reinterpret_cast<uintptr_t>(&asked);
    attrs.dir_check = refuse_nope;
    attrs.selectfile = 0;
    attrs.selectdir = 1;
    ui_file_dialog *dialog = uifdc(context, &attrs);
    ASSERT_NE(dialog, nullptr);
    win_script_dialog_text("/srv/nope");
    win_script_dialog_text("/srv/reports");
    int32_t cancelled = -1;
    ASSERT_EQ(uifdru(context, dialog, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    // One call for the refused "/srv/nope" and one for the accepted "/srv/reports".
    EXPECT_EQ(asked, 2);
    answer a = answer_of(dialog);
    // There is no file name in this mode, so the path is the directory itself, closing separator
    // included.
    EXPECT_EQ(a.name, "");
    EXPECT_EQ(a.directory, "/srv/reports/");
    EXPECT_EQ(a.path, a.directory);
    uifdd(context, dialog);
}

TEST_F(Dialogs, ColourChooserRoundsToBytesAndKeepsCustomColours)
{
    ::setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
    // One well-formed value, one with lower-case digits and one that is too short. The last two
    // are expected to read as white further down.
    for (auto [name, value] : {std::pair{"uiColor0", "0000FF00"}, {"uiColor3", "00abcdef"}, {"uiColor4", "FF"}})
        ASSERT_EQ(win_registry_set("SOFTWARE\\Quendal", name, value), 1);

    ui_colour_attrs attrs{};
    attrs.mask = 0x01;
    // The three channels show that the low byte is dropped, not rounded to the nearest: 0x12FF
    // gives 0x1200, 0x00FF gives 0 and 0xFFFF gives 0xFF00.
    attrs.red = 0x12FF;
    attrs.green = 0x00FF;
    attrs.blue = 0xFFFF;
    // Unlike the file dialog, this one cannot be created without attributes.
    EXPECT_EQ(uicdc(context, nullptr), nullptr);
    ui_colour_dialog *dialog = uicdc(context, &attrs);
    ASSERT_NE(dialog, nullptr);
    ui_colour_attrs got{};
    got.mask = 0x21;
    ASSERT_EQ(uicdg(context, dialog, &got), 0);
    EXPECT_EQ(std::string(got.title.text, size_t(got.title.length)), "Color");
    uicdf(context, &got);

    int32_t cancelled = -1;
    ASSERT_EQ(uicdru(context, dialog, &cancelled), 0);   // nobody answers: OK as it stands
    EXPECT_EQ(cancelled, 0);
    got.mask = 0x01;
    ASSERT_EQ(uicdg(context, dialog, &got), 0);
    EXPECT_EQ(got.red, 0x1200);
    EXPECT_EQ(got.green, 0x0000);
    EXPECT_EQ(got.blue, 0xFF00);

    // The scripted number holds red in its lowest byte, then green, then blue; each lands in the
    // high byte of its channel, so 0x12, 0x34 and 0x56 read back as 0x1200, 0x3400 and 0x5600.
    win_script_dialog_answer(0x00563412);
    ASSERT_EQ(uicdru(context, dialog, &cancelled), 0);
    ASSERT_EQ(uicdg(context, dialog, &got), 0);
    EXPECT_EQ(got.red, 0x1200);
    EXPECT_EQ(got.green, 0x3400);
    EXPECT_EQ(got.blue, 0x5600);

    // With the stored values removed, whatever is found afterwards was written by the cancelled
    // run, from colours held since before the removal.
    for (int i = 0; i < 16; ++i)
        sys_registry_delete_value(SYS_HKEY_CURRENT_USER, "SOFTWARE\\Quendal", ("uiColor" + std::to_string(i)).c_str());
    win_script_dialog_answer(-1);   // Cancel
    ASSERT_EQ(uicdru(context, dialog, &cancelled), 0);
    EXPECT_EQ(cancelled, 1);
    ASSERT_EQ(uicdg(context, dialog, &got), 0);
    EXPECT_EQ(got.red, 0x1200) << "a cancelled run keeps the colour";
    char value[32];
    ASSERT_EQ(win_registry_get("SOFTWARE\\Quendal", "uiColor0", value, sizeof value), 1)
        << "cancelling still writes the custom colours";
    EXPECT_STREQ(value, "0000FF00");
    for (int i : {3, 4, 15}) {
        std::string name = "uiColor" + std::to_string(i);
        ASSERT_EQ(win_registry_get("SOFTWARE\\Quendal", name.c_str(), value, sizeof value), 1) << name;
        EXPECT_STREQ(value, "00FFFFFF") << name << ": malformed or missing values read as white";
    }
    ui_colour_attrs mask{};
    mask.mask = 0xFF;
    uicdu(context, &mask);
    // Of the low eight bits the colour dialog keeps 0x01, the colour, and 0x20, the title.
    EXPECT_EQ(mask.mask, 0x21u);
    EXPECT_EQ(uicdd(context, dialog), 0);
    ::unsetenv("QUENDAL_REGISTRY_DIR");
}

TEST_F(Dialogs, RegistryKeepsTextsWholeUnderTheCurrentUser)
{
    ::setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
    // Line ends, brackets and equals signs are ordinary characters of a stored value.
    struct {
        // Each row would be misread if the texts were stored raw: the first value looks like a new
        // section with an entry x, the second name like a name with its value, and the third key
        // like two headings.
        const char *key, *name, *value;
    } kept[] = {{"SOFTWARE\\Quendal", "uiColor2", "00FF0000\n[SOFTWARE\\Other]\nx=1"},
                {"SOFTWARE\\Quendal", "uiColor2=00FF", "1"},
                {"SOFTWARE]\n[Other", "uiColor2", "1"}};
    for (const auto &k : kept) {
        ASSERT_EQ(win_registry_set(k.key, k.name, k.value), 1) << k.name;
        char value[64];
        ASSERT_EQ(win_registry_get(k.key, k.name, value, sizeof value), 1) << k.name;
        EXPECT_STREQ(value, k.value);
    }
    EXPECT_EQ(win_registry_set("SOFTWARE\\Quendal", "", "1"), 0) << "a colour has a name";
    char value[32];
    // Had the line ends in the first value been taken as structure, this key and name would now
    // exist.
    EXPECT_EQ(win_registry_get("SOFTWARE\\Other", "x", value, sizeof value), 0);
    // Five bytes hold four characters and the zero, so the long value comes back cut to "00FF" and
    // the call still answers 1.
    EXPECT_EQ(win_registry_get("software\\quendal", "UICOLOR2", value, 5), 1) << "names fold case";
    EXPECT_STREQ(value, "00FF");
    uint32_t kind = 0, size = 0;
    // With no buffer given, the query reports just the kind and the size.
    ASSERT_EQ(sys_registry_query(SYS_HKEY_CURRENT_USER, "SOFTWARE\\Quendal", "uiColor2=00FF", &kind, nullptr, &size),
              SYS_REGISTRY_OK);
    EXPECT_EQ(kind, uint32_t(SYS_REG_SZ));
    EXPECT_EQ(size, 2u) << "a text value carries its terminator";
    ::unsetenv("QUENDAL_REGISTRY_DIR");
}

}  // namespace
