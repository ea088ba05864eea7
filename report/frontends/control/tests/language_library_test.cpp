// The control's language library and help: language codes, a language's message file as the
// source of the control's strings (the Scheduling Options page then writes and reads its month
// names in that language), the help file chosen from the product folders, the help folder of
// the type library and the help engine's calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ivelmont.h"
#include "property_pages.h"
#include "registry.h"
#include "schedule_page.h"
#include "temporary_folder.h"
#include "win_dialogs.h"

namespace {

TEST(LanguageCodes, FollowThePrimaryLanguageAndItsSublanguage)
{
    // A language id holds the primary language in its low 10 bits and the sublanguage above them:
    // 1031 is 0x407, 2055 is 0x807 and 3079 is 0xC07, all primary language 7, and all give D.
    // English differs by sublanguage: 1033 gives US, 2057 GB, and 3081 nothing.
    struct row {
        uint16_t language;
        const char *code;
    } rows[] = {
        {1033, "US"}, {2057, "GB"}, {3081, ""},    {1031, "D"},   {2055, "D"},  {3079, "D"},   {3073, "EG"},
        {1025, ""},   {1028, "ZHT"}, {2052, "ZHS"}, {3076, ""},   {1034, "E"},  {2058, "ESM"}, {3082, ""},
        {1036, "F"},  {3084, "FRC"}, {2060, ""},   {1046, "PTB"}, {2070, "PT"}, {1041, "JA"},  {1053, "S"},
        {1060, "SL"}, {1063, "LT"},  {1062, ""},   {1048, "RO"},  {1066, ""},   {0, ""},
    };
    for (const row &r : rows)
        EXPECT_EQ(LanguageCodeFromLangId(r.language), r.code) << r.language;
}

// Points the message and registry folders at temporary ones, so a test meets just the files it
// wrote itself.
class LanguageLibrary : public ::testing::Test {
protected:
    TemporaryFolder messages{"ivelmont-msg"};
    TemporaryFolder product{"ivelmont-ym25"};
    std::string saved_msg_dir;
    void SetUp() override
    {
        if (const char *m = std::getenv("QUENDAL_MSG_DIR"))
            saved_msg_dir = m;
        setenv("QUENDAL_MSG_DIR", messages.str().c_str(), 1);
        setenv("QUENDAL_REGISTRY_DIR", product.file("registry").c_str(), 1);
        // The folder is registered with its closing slash, since file names are appended to it.
        const std::string folder = product.str() + "/";
        sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "Software\\Quendal\\", "YM25", SYS_REG_SZ, folder.c_str(),
                         uint32_t(folder.size() + 1));
    }
    void TearDown() override
    {
        // The library in use is shared by the whole process; without this a failed test would
        // leave German texts to the next one.
        UseLanguageLibrary(nullptr);
        // An empty saved text means the variable was not set before, so it is removed rather than
        // set to nothing.
        if (saved_msg_dir.empty())
            unsetenv("QUENDAL_MSG_DIR");
        else
            setenv("QUENDAL_MSG_DIR", saved_msg_dir.c_str(), 1);
        unsetenv("QUENDAL_REGISTRY_DIR");
    }
    // Writes the German file under the lower-case form of its code D. It holds few strings on
    // purpose: 633 is left out so that a test can see the built-in text come through.
    void german()
    {
        std::string dir = messages.file("K25X");
        std::system(("mkdir -p '" + dir + "'").c_str());
        std::ofstream(dir + "/d.msg") << "# a few of the control's strings in German\n"
                                         "636, m\xC3\xA4rz\n659, stunden\n667, alle\n668, ab\n";
    }
};

TEST_F(LanguageLibrary, ALanguagesFileBecomesTheSourceOfTheStringsAndThePageReadsBackWhatItWrote)
{
    german();
    EXPECT_EQ(LoadLanguageLibrary(3081), nullptr) << "no code, no library";
    EXPECT_EQ(LoadLanguageLibrary(1033), nullptr) << "no English file: the built-in texts stay";
    // 2055 is the German of Switzerland, and it gets the same file as 1031.
    std::shared_ptr<language_library> library = LoadLanguageLibrary(2055);
    ASSERT_NE(library, nullptr) << "German of Switzerland takes D";
    UseLanguageLibrary(library);
    std::string text;
    ASSERT_TRUE(ctl_load_string(636, &text));
    EXPECT_EQ(text, "m\xC3\xA4rz");
    ASSERT_TRUE(ctl_load_string(633, &text));
    EXPECT_EQ(text, "january") << "what the file lacks comes from the built-in table";

    CRunnerScdPropPage page;
    page.start_immediately = false;
    page.start = schedule_moment{2031, 3, 5, 9, 5, 0};
    page.repeat_count = 2;
    page.repeat_unit = 1;
    const std::string written = page.FormatSchedule(schedule_moment{});
    // The text is built from the loaded strings: 667, the count 2, unit 659, 668, the time, then
    // month 636 with its first letter raised and the day and year after it.
    EXPECT_EQ(written, "alle 2 stunden ab 09:05 M\xC3\xA4rz05,2031");
    // A second page starts from its defaults, so the values checked below can only come from
    // parsing. The German library must still be in use here, as the month name is looked up in it.
    CRunnerScdPropPage again;
    again.schedule_text = written;
    ASSERT_TRUE(again.ParseSchedule()) << written;
    EXPECT_EQ(again.start.month, 3);
    EXPECT_EQ(again.start.day, 5);
    EXPECT_EQ(again.repeat_count, 2);
    EXPECT_EQ(again.repeat_unit, 1);

    UseLanguageLibrary(nullptr);
    ASSERT_TRUE(ctl_load_string(636, &text));
    EXPECT_EQ(text, "march") << "back to the control's own texts";
}

TEST_F(LanguageLibrary, TheHelpFileFallsBackToEnglishThenToItsBareName)
{
    std::ofstream(product.file("K25XUS32.HLP")) << "help";
    // 1031 is German, whose help file does not exist yet.
    ASSERT_TRUE(ChooseControlHelpFile(1031));
    EXPECT_EQ(ControlHelpPath(), product.str() + "/K25XUS32.HLP") << "no German help: the English file";
    std::ofstream(product.file("K25XD32.HLP")) << "Hilfe";
    ASSERT_TRUE(ChooseControlHelpFile(1031));
    EXPECT_EQ(ControlHelpPath(), product.str() + "/K25XD32.HLP");
    // The refusal keeps the previous choice, so the German path set just above must still be
    // there.
    EXPECT_FALSE(ChooseControlHelpFile(3081));
    EXPECT_EQ(ControlHelpPath(), product.str() + "/K25XD32.HLP") << "a language without a code changes nothing";
    EXPECT_EQ(HelpFolderForTypeLib(), product.str() + "/") << "the English help file is in the YM25 folder";

    std::remove(product.file("K25XD32.HLP").c_str());
    std::remove(product.file("K25XUS32.HLP").c_str());
    // With both files gone the choice still succeeds, but gives the English name without a folder,
    // and the type library gets no help folder.
    ASSERT_TRUE(ChooseControlHelpFile(1031));
    EXPECT_EQ(ControlHelpPath(), "K25XUS32.HLP");
    EXPECT_EQ(HelpFolderForTypeLib(), "");

    CRunnerScdPropPage page;
    int count = 0, unit = 0;
    // Loaded after the help files were removed: the page still has its context and title, but no
    // file.
    page.Load("", &count, &unit);
    EXPECT_EQ(page.help.help_context, 41021u);
    EXPECT_EQ(page.help.help_string, "Quendal Tarvex ActiveX - Tarvex Scheduling Options Property Page");
    EXPECT_EQ(page.help.help_file, "") << "a help file that cannot be opened is not given";
}

TEST_F(LanguageLibrary, HelpForAControlFindsItsTopicOrThePagesAndShiftAsksForTheFullWindow)
{
    // The pair of zeros ends the table. The first entry doubles as the page's own topic, which a
    // control absent from the table gets.
    static const help_id_pair table[] = {{1780, 42740}, {1783, 42743}, {1787, 42747}, {0, 0}};
    struct row {
        int32_t control;
        bool shift;
        uint32_t command;
        uintptr_t context;
    } rows[] = {{1783, false, 0x8, 42743}, {1999, false, 0x8, 42740}, {0, false, 0x8, 42740}, {1787, true, 0x1, 42747}};
    for (const row &r : rows) {
        // Clears the record of help calls, so the count of 1 below belongs to this row.
        win_forget_help();
        ShowControlHelp(nullptr, table, r.control, r.shift);
        uint32_t command = 0;
        ASSERT_EQ(win_last_help(nullptr, 0, &command), 1);
        EXPECT_EQ(command, r.command) << r.control;
        EXPECT_EQ(win_last_help_data(), r.context) << r.control;
    }
    win_forget_help();
    ShowContextMenuHelp(nullptr, table);
    uint32_t command = 0;
    ASSERT_EQ(win_last_help(nullptr, 0, &command), 1);
    EXPECT_EQ(command, 10u);
    // HELP_CONTEXTMENU, command 10, takes the whole table, so the data is its address rather than
    // a single topic.
    EXPECT_EQ(win_last_help_data(), reinterpret_cast<uintptr_t>(table));
}

// The control's self-registration enters each language library of its own folder that names
// the control's type library, in that language and with no help folder; a library naming
// another, and a file of no language, are passed over; unregistration takes them out again.
TEST_F(LanguageLibrary, SelfRegistrationEntersTheLanguagesTypeLibrariesOfTheControlsFolder)
{
    const char *const id = "{5C0B4E61-2A7D-4F3B-9C1E-7D3A10E2B400}";
    std::string own;
    // This is the control's real folder, not a temporary one, because registration looks for
    // language libraries there. The steps below therefore take care to leave it as they found it.
    ASSERT_EQ(GetProductFolder(1, own), 0u);
    const std::string msg = own + "msg", dir = msg + "/K25X";
    // Remembered before mkdir, so that the end removes just the folders this test made.
    const bool made_msg = access(msg.c_str(), F_OK) != 0, made_dir = access(dir.c_str(), F_OK) != 0;
    std::system(("mkdir -p '" + dir + "'").c_str());
    const std::vector<std::string> files{dir + "/d.msg", dir + "/f.msg", dir + "/zz.msg"};
    for (const std::string &file : files)
        ASSERT_NE(access(file.c_str(), F_OK), 0) << file << " is not the test's";
    std::ofstream(files[0]) << "69, " << id << "\n70, Quendal Berichts-Steuerelement\n";
    std::ofstream(files[1]) << "69, {00000000-0000-0000-0000-000000000000}\n";
    std::ofstream(files[2]) << "69, " << id << "\n";
    EXPECT_EQ(LangIdFromLanguageCode("D"), 0x0407);
    EXPECT_EQ(LangIdFromLanguageCode("PTB"), 0x0416);
    EXPECT_EQ(LangIdFromLanguageCode("ZZ"), 0);

    ASSERT_EQ(DllRegisterServer(), 0u);
    // Reads a key's default value and turns a failed query into "(none)", so an absent key can be
    // told from an empty value.
    auto value = [&](const std::string &key) {
        char text[512] = {};
        uint32_t size = sizeof text;
        return sys_registry_query(SYS_HKEY_CLASSES_ROOT, key.c_str(), "", nullptr, text, &size) == SYS_REGISTRY_OK
                   ? std::string(text)
                   : std::string("(none)");
    };
    const std::string lib = std::string("TypeLib\\") + id + "\\1.0\\";
    // The key is the language id in hexadecimal without leading zeros: D is 0x0407 and gives 407.
    // Its value is the path of the message file.
    EXPECT_EQ(value(lib + "407\\linux"), files[0]);
    EXPECT_EQ(value(lib + "40c\\linux"), "(none)") << "another type library";
    EXPECT_EQ(value(lib + "407\\HELPDIR"), "(none)");
    std::vector<std::string> keys;
    char name[64];
    // Lists the keys under the version; the substr takes off the closing backslash of lib.
    for (uint32_t i = 0; sys_registry_enumerate(SYS_HKEY_CLASSES_ROOT, lib.substr(0, lib.size() - 1).c_str(), 1, i, name,
                                                sizeof name) == SYS_REGISTRY_OK;
         ++i)
        keys.push_back(name);
    std::sort(keys.begin(), keys.end());
    // The exact list also shows that zz.msg added no key, although it names the right type
    // library. The 0 and HELPDIR entries are not from the language files.
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "407", "HELPDIR"}));
    EXPECT_EQ(DllUnregisterServer(), 0u);
    EXPECT_EQ(value(lib + "407\\linux"), "(none)");
    EXPECT_EQ(value(std::string("TypeLib\\") + id), "(none)") << "the whole type library is gone";

    for (const std::string &file : files)
        std::remove(file.c_str());
    // The inner folder goes first, because rmdir removes only empty ones.
    if (made_dir)
        rmdir(dir.c_str());
    if (made_msg)
        rmdir(msg.c_str());
}

}  // namespace
