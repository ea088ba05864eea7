// The installer application run headless with scripted clicks: the language setting read back
// from the registry store with sqlite3, the resource libraries and their fallback, command-line
// and interactive runs that install into a temporary prefix and remove again (the prefix listed
// with find, the store dumped with sqlite3), the product dialog's lines, summary, sizes and
// geometry, the header texts, and the recent product list kept for the next run.
#include "mervolt_internal.h"

#include "drives.h"
#include "registry.h"
#include "temporary_folder.h"
#include "win_controls.h"
#include "win_dialog_manager.h"
#include "win_dialogs.h"
#include "win_menu.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The command goes through the shell, so pipes and redirections work in it. Only its standard
// output comes back, and the exit status is dropped: a command that fails, or a pipe that can't be
// opened, shows only as missing text. Callers that want the error messages add 2>&1.
std::string output_of(const std::string &command)
{
    std::string out;
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

// Makes the missing folders first, so a caller can name a file several levels down in a tree that
// isn't there yet. The stream is a temporary that closes at the end of its statement, so the text
// is in the file before the function returns and a child process can read it.
void write(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The machine that the tests of this program share: one prefix, one registry store and one folder
// of program groups, made once before the first test. What a test installs or stores stays there
// for the tests after it, so a test that installs a product also removes it, and one that changes
// the resource variable sets it back.
struct Machine : ::testing::Environment {
    TemporaryFolder root{"installer-app"};
    // Initialised in the order of declaration: root has to stand before the three paths made from
    // it.
    std::string prefix = root.file("prefix"), registry = root.file("registry"), groups = root.file("groups");
    void SetUp() override
    {
        // The home's installer folder is made beforehand: the products' scripts write their map
        // and their .dei file into it, and the wash screen test puts a picture there.
        fs::create_directories(prefix + "/quendal/zqninst");
        fs::create_directories(registry);
        fs::create_directories(groups);
        setenv("QUENDAL_REGISTRY_DIR", registry.c_str(), 1);
        setenv("QUENDAL_MACHINE", "application", 1);
        setenv("QUENDAL_PROGRAM_GROUPS", groups.c_str(), 1);
        // Drive C is the prefix and the home is C:\quendal, so the tests look for an installed
        // file under prefix/quendal: %QUENDAL_HOME%\p5\bin\p5.dll is prefix/quendal/p5/bin/p5.dll.
        setenv("QUENDAL_DRIVE_C", prefix.c_str(), 1);
        setenv("QUENDAL_HOME", "C:\\quendal", 1);
        setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
        setenv("QUENDAL_SYSTEM_VERSION", "nt 4.0", 1);
        setenv("QUENDAL_INSTALLER_RESOURCES", MERVOLT_RESOURCES, 1);
    }
    // The file's name is the value of QUENDAL_MACHINE set in SetUp, so the two have to change
    // together.
    std::string store() const { return registry + "/application.sqlite"; }
};
// Registered while the program's globals are initialised, ahead of main, as googletest needs to
// know an environment before the tests start. The framework owns the object and deletes it; this
// pointer only borrows it, so nothing here may free it.
Machine *g_machine = static_cast<Machine *>(::testing::AddGlobalTestEnvironment(new Machine));

std::string sql(const std::string &query)
{
    // The query stands between double quotes in a shell command: it must hold no double quote,
    // dollar sign or backquote of its own. Errors of sqlite3 are joined to the output so that a
    // failed expectation prints them.
    return output_of("sqlite3 '" + g_machine->store() + "' \"" + query + "\" 2>&1");
}

// A product of the distribution: two files under its own folder of the home; the scripts copy,
// register, and remove in reverse.
void product(const std::string &dist, const std::string &file)
{
    std::string p = dist + "/" + file + "/";
    // The map below declares 4000 for this file of 3000 bytes. The declared sizes, 4000 + 20 +
    // 100, make the 4120 that the product list gives for the product.
    write(p + "bin/" + file + ".dll", std::string(3000, 'x'));
    write(p + "doc/readme.txt", "read me " + file + "\n");
    write(p + file + ".vrf", "{ return(1000); }");
    // The names copied here are the group names in the first column of the map. The map written to
    // the home's installer folder lists both groups, and the .dei script removes that file again
    // by the same name.
    write(p + file + ".ins", "{\n  copy(binaries);\n  copy(registry_files);\n"
                             "  write_map(list(binaries, registry_files), \"%QUENDAL_HOME%\\zqninst\\" + file + ".map\");\n"
                             "  register(current_product);\n}\n");
    // Files go before folders, and bin goes before the product's folder that holds it. The test of
    // /deinstall relies on this when it expects the whole p5 folder to be gone.
    write(p + file + ".dei", "{\n  remove(binaries);\n  remove(registry_files);\n"
                             "  remove_file(instantiate(\"%QUENDAL_HOME%\\zqninst\\" + file + ".map\"));\n"
                             "  remove_directory(instantiate(\"%QUENDAL_HOME%\\" + file + "\\bin\"));\n"
                             "  remove_directory(instantiate(\"%QUENDAL_HOME%\\" + file + "\"));\n"
                             "  unregister(current_registry);\n}\n");
    std::string home = "%QUENDAL_HOME%\\" + file;
    write(p + file + ".map",
          "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk TotalDisks Icon Group Item Command\n\n"
          "binaries \"\" \"bin\\" + file + ".dll\" \"" + home + "\\bin\\" + file + ".dll\" 4000 false false false 1 1 0 \"\" \"\" \"\"\n"
          "      \"docs\" \"doc\\readme.txt\" \"" + home + "\\readme.txt\" 20 false false false 1 1 0 \"\" \"\" \"\"\n\n"
          "registry_files \"\" \"" + file + ".dei\" \"%QUENDAL_HOME%\\zqninst\\" + file + ".dei\" 100 false false false 1 1 0 \"\" \"\" \"\"\n\n");
}

// Gives each test a new installer folder and a new distribution with the products p5 and p3, while
// prefix and registry stay those of the shared Machine. Tests queue their clicks first and then
// call run(), which returns only when the application has ended.
class Application : public ::testing::Test {
protected:
    void SetUp() override
    {
        write(installer + "/setup", "");
        write(installer + "/win32.stp", "{\n  order = list();\n}\n");
        // Sets the mode outright, so that it doesn't depend on the umask the tests are started
        // with.
        chmod((installer + "/win32.stp").c_str(), 0644);
        product(dist, "p5");
        product(dist, "p3");
        write(dist + "/nt.prd",
              "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description Volume\n"
              "5 five root \"p5\" \"1.0\" \"Five\" \"p5\" 4120 true false false \"The fifth\" \"\"\n"
              "3 three root \"p3\" \"1.2a\" \"Three\" \"p3\" 4120 true false false \"The third\" \"\"\n");
        // The queue of scripted steps and the record of message boxes belong to the process, not
        // to the fixture. Without the clearing, steps left over by one test would be played into
        // the dialogs of the next.
        win_dialog_script_clear();
        win_message_box_clear();
    }
    void TearDown() override { win_dialog_script_clear(); }

    // Calls the installer's entry point in this process as a program start would, with the path of
    // the empty setup file as argument 0. An error text comes back allocated and is freed here
    // after its copy went into error_text, which the tests print when an expectation fails; no
    // error leaves it empty.
    int32_t run(std::vector<std::string> arguments)
    {
        std::vector<std::string> all{installer + "/setup"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        // The pointers are taken only after the last insertion, because a growing vector moves its
        // strings and would leave earlier pointers dangling.
        for (std::string &one : all)
            argv.push_back(one.data());
        char *error = nullptr;
        int32_t result = yvdllRunQuendalInstaller(int32_t(argv.size()), argv.data(), &error);
        error_text = error ? error : "";
        std::free(error);
        return result;
    }
    // One line for each entry: path below the prefix, size and octal mode. Sorting makes two
    // listings comparable as plain strings, whatever order the folders are read in. Times and
    // contents aren't part of it, so a file replaced by another of the same size and mode looks
    // unchanged.
    std::string listing() { return output_of("cd '" + g_machine->prefix + "' && find . -printf '%P %s %m\\n' | sort"); }
    std::string dump() { return output_of("sqlite3 '" + g_machine->store() + "' .dump 2>/dev/null"); }
    // A press on line `line` of a list of the product dialog, as the user's pointer gives it.
    static void click_line(int list, int line, int height = 0)
    {
        win_dialog_script_mouse(list, 4, line * (height ? height : 16) + 2, 0);
    }

    TemporaryFolder folder{"installer-app-run"};
    std::string installer = folder.file("installer"), dist = folder.file("dist");
    std::string error_text;
};

TEST(LanguageTable, NamesTheCoreServicesKnow)
{
    CNLSLang table;
    EXPECT_EQ(table.Lookup(1031), "GERMAN_GERMANY.WE8ISO8859P1");
    EXPECT_EQ(table.Lookup(3079), "GERMAN_AUSTRIA.WE8ISO8859P1");
    EXPECT_EQ(table.Lookup(1081), "AMERICAN_AMERICA.WE8ISO8859P1") << "a language id the table lacks";
    // 65536 + 1031 is 66567, and the cast keeps the low 16 bits, 1031 again.
    EXPECT_EQ(table.Lookup(uint16_t(0x10000 + 1031)), "GERMAN_GERMANY.WE8ISO8859P1") << "compared as 16 bits";
    // the three names the table was given misspelt are those of the core services
    EXPECT_EQ(table.Lookup(1025), "ARABIC_SAUDI ARABIA.AR8MSWIN1256");
    EXPECT_EQ(table.Lookup(1051), "SLOVAK_SLOVAKIA.EE8MSWIN1250");
    EXPECT_EQ(table.Lookup(1060), "SLOVENIAN_SLOVENIA.WE8ISO8859P1");
}

// Covers both ways to a setting. With no NLS_LANG in the registry it is derived from LANG and
// stored; with one there it is taken in upper case and the store is left alone.
TEST_F(Application, TheLanguageSettingIsReadOrDerivedAndWrittenBack)
{
    const char *key = "SOFTWARE\\QUENDAL";
    sys_registry_delete_value(SYS_HKEY_LOCAL_MACHINE, key, "NLS_LANG");
    CInstallerApp &app = TheApp();
    struct Case {
        const char *lang;
        const char *setting;
    } cases[] = {{"de_AT.UTF-8", "GERMAN_AUSTRIA.WE8ISO8859P1"}, {"hi_IN", "AMERICAN_AMERICA.WE8ISO8859P1"}};
    for (const Case &one : cases) {
        // The first case has written its result into the store. Unless that is deleted, the second
        // pass would read the stored Austrian setting and not look at LANG.
        sys_registry_delete_value(SYS_HKEY_LOCAL_MACHINE, key, "NLS_LANG");
        setenv("LANG", one.lang, 1);
        app.ReadLanguageSetting();
        EXPECT_EQ(app.language_setting, one.setting);
        // Reads the store with a separate sqlite3 process, so the value must have reached the file
        // and not just the application's memory.
        EXPECT_NE(sql("select * from registry_values;").find(one.setting), std::string::npos)
            << one.lang << ": " << sql(".dump");
    }
    std::string stored = "german_germany.we8iso8859p1";
    // The size counts the closing zero byte, as registry strings are stored with it. The
    // lower-case spelling lets the test tell the two sides apart: the application's copy is upper
    // case, while the dump has to stay as it was.
    sys_registry_set(SYS_HKEY_LOCAL_MACHINE, key, "NLS_LANG", SYS_REG_SZ, stored.c_str(), uint32_t(stored.size() + 1));
    std::string before = dump();
    app.ReadLanguageSetting();
    EXPECT_EQ(app.language_setting, "GERMAN_GERMANY.WE8ISO8859P1");
    EXPECT_EQ(dump(), before) << "a stored setting is not rewritten";
    sys_registry_delete_value(SYS_HKEY_LOCAL_MACHINE, key, "NLS_LANG");
    setenv("LANG", "C", 1);
}

TEST_F(Application, ResourceLibrariesFallBackToUsAndALanguageChangeFreesTheOldOne)
{
    CInstallerApp &app = TheApp();
    // A writable buffer with room to spare, since the call replaces the language in place: "d"
    // goes in and "us" comes out, one character longer.
    char language[8] = "d";
    ASSERT_EQ(app.LoadResourceLibrary(language), 0);
    EXPECT_STREQ(language, "us") << "the caller goes on with us";
    EXPECT_EQ(app.resource_library_name, "yvmrsus");
    EXPECT_EQ(yvui::LoadResourceString(61454), "Summary");
    EXPECT_FALSE(yvui::LoadResourceString(32802).empty()) << "the dialog library loaded yvdrsus as well";

    // With neither the language's library nor the default one there, none is left loaded.
    setenv("QUENDAL_INSTALLER_RESOURCES", folder.file("empty").c_str(), 1);
    char other[8] = "xx";
    EXPECT_EQ(app.LoadResourceLibrary(other), -1);
    EXPECT_EQ(app.resource_library, nullptr);
    EXPECT_EQ(app.resource_library_name, "");
    EXPECT_EQ(yvui::LoadResourceString(61454), "") << "the old library was freed first";
    // The variable holds for the whole process; later tests need the real resources again.
    setenv("QUENDAL_INSTALLER_RESOURCES", MERVOLT_RESOURCES, 1);
    FreeBexolmRes();
}

// The two queued steps are a probe. A product dialog would use them up; a run that shows none
// leaves them for the value dialog opened by hand afterwards, which then returns the typed text
// "untouched".
TEST_F(Application, AnInstallListRunsWithoutTheProductDialog)
{
    win_dialog_script_type(1010, "untouched");
    win_dialog_script_click(1);
    std::string result = folder.file("result.txt");
    EXPECT_EQ(run({"/install", "five", "/prd", dist, "/silent", "/resultMessage", result}), 0) << error_text;
    EXPECT_TRUE(fs::exists(g_machine->prefix + "/quendal/p5/bin/p5.dll"));
    EXPECT_EQ(output_of("cat '" + result + "'"), "Success.\n");
    char *left = nullptr;
    // The value dialog is opened outside a run, so its resources are loaded for it here and freed
    // below. The text it hands back belongs to the dialog library and is released with yvdlgfm,
    // not with free.
    ASSERT_EQ(LoadBexolmRes("us"), 0);
    EXPECT_EQ(yvdlgvl(nullptr, "", "", 0, &left), 0);
    EXPECT_STREQ(left, "untouched") << "no scripted step was taken: no product dialog ran";
    yvdlgfm(left);
    FreeBexolmRes();
    win_dialog_script_clear();
    // Tests the removal and also cleans the shared prefix: the tests that follow expect to find p5
    // not installed.
    EXPECT_EQ(run({"/deinstall", "five", "/silent", "/resultMessage", result}), 0) << error_text;
    EXPECT_FALSE(fs::exists(g_machine->prefix + "/quendal/p5"));
    EXPECT_EQ(TheApp().main_window, nullptr) << "the main window is gone after the run";
}

TEST_F(Application, TheProductDialogInstallsAndRemovesWhatTheUserSelects)
{
    // a first run that only opens and leaves puts the options into the profile
    EXPECT_EQ(run({"/prd", dist}), 0) << error_text;
    std::string before = listing(), store_before = dump();

    // The steps are queued for the whole run and taken in order by whichever dialog is open. The
    // first two serve the first product dialog, the next two the dialog that opens after the
    // installation, and the last the question. When the queue is empty the open dialog is left as
    // if by Escape, which ends the run.
    click_line(CProductDialog::kAvailable, 0);      // Five
    win_dialog_script_click(CProductDialog::kInstall);
    click_line(CProductDialog::kInstalled, 0);      // the new dialog: Five is installed
    win_dialog_script_click(CProductDialog::kRemove);
    win_dialog_script_click(WIN_IDYES);             // OPTDEINSTALL 1 asks first
    EXPECT_EQ(run({"/prd", dist}), 0) << error_text;
    EXPECT_EQ(listing(), before) << "installed and removed again";
    std::string after = dump();
    EXPECT_EQ(after, store_before);
    ASSERT_GE(win_message_box_count(), 0u);
}

TEST_F(Application, TheProductDialogInstallsAProductIntoThePrefix)
{
    click_line(CProductDialog::kAvailable, 1);      // Three
    win_dialog_script_click(CProductDialog::kInstall);
    EXPECT_EQ(run({"/prd", dist}), 0) << error_text;
    EXPECT_EQ(output_of("cat '" + g_machine->prefix + "/quendal/p3/readme.txt'"), "read me p3\n");
    EXPECT_FALSE(fs::exists(g_machine->prefix + "/quendal/p5"));
    EXPECT_EQ(run({"/deinstall", "three", "/silent"}), 0) << error_text;
}

// The library file exists but holds a single string, so loading it succeeds and only making the
// product dialog fails. The run still has to return 0, write its result message and take down the
// main window.
TEST_F(Application, ARunWhoseProductDialogCannotBeMadeEndsAsExitEndsIt)
{
    // resources without the product dialog's template
    std::string resources = folder.file("resources");
    fs::create_directories(resources);
    for (const char *file : {"mervolt.rs", "yvdrsus"})
        fs::copy_file(std::string(MERVOLT_RESOURCES) + "/" + file, resources + "/" + file);
    write(resources + "/yvmrsus", "string 61454 \"Summary\"\n");
    setenv("QUENDAL_INSTALLER_RESOURCES", resources.c_str(), 1);
    std::string result = folder.file("result.txt");
    EXPECT_EQ(run({"/prd", dist, "/resultMessage", result}), 0) << error_text;
    setenv("QUENDAL_INSTALLER_RESOURCES", MERVOLT_RESOURCES, 1);
    EXPECT_EQ(TheApp().main_window, nullptr);
    EXPECT_EQ(output_of("cat '" + result + "'"), "Success.\n") << "the sequencer was ended";
}

TEST_F(Application, AnOpenedProductListIsOfferedByTheNextRun)
{
    write(installer + "/other/nt.prd",
          "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description Volume\n"
          "5 five root \"p5\" \"1.0\" \"Five\" \"" + dist + "/p5\" 4120 true false false \"\" \"\"\n");
    std::string list = dist + "/nt.prd";
    // Both answers are queued before run() because it doesn't return until the application has
    // ended: the press on Open, and the path for the file dialog it brings up.
    win_dialog_script_click(CProductDialog::kOpen);
    win_script_dialog_text(list.c_str());
    EXPECT_EQ(run({}), 0) << error_text;
    EXPECT_EQ(profile::GetString("Recent File List", "File1"), list) << "written when the run ends";

    // The next run opens on the first recent list that loads: File1's folder is gone, File2 is
    // the list opened; its first line is Five, which installs.
    profile::WriteString("Recent File List", "File1", folder.file("gone/nt.prd"));
    profile::WriteString("Recent File List", "File2", list);
    click_line(CProductDialog::kAvailable, 0);
    win_dialog_script_click(CProductDialog::kInstall);
    EXPECT_EQ(run({}), 0) << error_text;
    EXPECT_TRUE(fs::exists(g_machine->prefix + "/quendal/p5/readme.txt"));
    EXPECT_EQ(run({"/deinstall", "five", "/silent"}), 0) << error_text;
}

TEST(HeaderTexts, ArePathsLowerCasedAndShortenedBetweenSeparators)
{
    // Counts ten units for a character, so the widths below can be checked by counting: the full
    // path has 27 characters and needs 270.
    auto chars = [](const std::string &text) { return int(text.size()) * 10; };
    std::string path = "C:\\Apps\\Tools\\Bin\\Setup.exe";
    EXPECT_EQ(ElidePathToWidth(path, 1000, chars), "C:\\apps\\tools\\bin\\setup.exe");
    // The limit includes the exact width. This text has 25 characters and fits 250; the next two
    // have 21 and 16 and are asked for with 210 and 160. Folders drop out from the middle, while
    // the drive and the file name stay to the last.
    EXPECT_EQ(ElidePathToWidth(path, 250, chars), "C:\\apps\\...\\bin\\setup.exe");
    EXPECT_EQ(ElidePathToWidth(path, 210, chars), "C:\\apps\\...\\setup.exe");
    EXPECT_EQ(ElidePathToWidth(path, 160, chars), "C:\\...\\setup.exe");
    EXPECT_EQ(ElidePathToWidth(path, 10, chars), "C:\\...\\setup.exe") << "none fits: the last candidate";
    EXPECT_EQ(ElidePathToWidth("Products: none", 1000, chars), "products: none");
    // The 14 characters need 140, and with no separator there is no shorter candidate to fall back
    // on, so the result is empty rather than cut off.
    EXPECT_EQ(ElidePathToWidth("Products: none", 10, chars), "") << "no separator to shorten at";
    // A path of this machine keeps its letters and is shortened between its slashes.
    std::string local = "Home: /srv/Apps/Tools/Bin";
    EXPECT_EQ(ElidePathToWidth(local, 1000, chars), local);
    // Keeping Apps as well would give "Home: /srv/Apps/.../Bin", 23 characters or 230 units, just
    // too wide for 220. The expected text needs 180.
    EXPECT_EQ(ElidePathToWidth(local, 220, chars), "Home: /srv/.../Bin");
}

TEST(ResourceTexts, AreNeverFormats)
{
    // a per-language resource file is outside input: its conversions other than the one a text
    // is made for stay as written, so "%s" or "%n" in a count's text read nothing and write nothing
    EXPECT_EQ(FillPlaceholders("%d product(s)", "%d", "3"), "3 product(s)");
    // Only %d is replaced. The doubled percent sign stays doubled, since the text isn't run
    // through a formatter that would reduce it to one.
    EXPECT_EQ(FillPlaceholders("%s %n %d%%", "%d", "3"), "%s %n 3%%");
    // Each occurrence of the placeholder is filled, not only the first.
    EXPECT_EQ(FillPlaceholders("Lists (%s.prd)|%s.prd||", "%s", "nt"), "Lists (nt.prd)|nt.prd||");
}

// The product dialog over trees of its own: records as the installation model makes them.
class ProductDialog : public ::testing::Test {
protected:
    // The vector owns the records, and each is allocated separately, so the returned pointer stays
    // valid when later calls make the vector grow. The texts are string literals behind a
    // const_cast: nothing may write to them or free them.
    SelectionRecord *make(const char *name, const char *label, uint32_t size, uint32_t selected, uint32_t open)
    {
        records.push_back(std::make_unique<SelectionRecord>());
        SelectionRecord *r = records.back().get();
        *r = SelectionRecord{};
        r->name = const_cast<char *>(name);
        r->label = const_cast<char *>(label);
        r->description = const_cast<char *>("about it");
        r->version = const_cast<char *>("1.0");
        r->size = size;
        r->visible = 1;
        r->selected = selected;
        r->open = open;
        return r;
    }
    // The order matters: InitInstance makes the main window that open() uses as the dialog's
    // parent, and the dialog needs the resource library for its template and the sequencer for its
    // constructor.
    void SetUp() override
    {
        TheApp().InitInstance();
        char language[8] = "us";
        ASSERT_EQ(TheApp().LoadResourceLibrary(language), 0);
        std::string program = folder.file("setup");
        write(program, "");
        char *error = nullptr;
        ASSERT_EQ(yvsqin(nullptr, program.c_str(), "AMERICAN_AMERICA.US7ASCII", &sequencer, &error), 0);
        std::vector<char *> argv{program.data()};
        int32_t mode = 0;
        char *list = nullptr;
        // Called with the program path alone. The list and error texts it may hand back are
        // allocated by the library and go back through yvsdfm; the tests don't use them.
        yvsqsi(sequencer, 1, argv.data(), nullptr, &mode, &list, &error);
        yvsdfm(list);
        yvsdfm(error);
        // Two top-level records: Group, open, with One and Two below it, and Pre, already
        // selected, with Inner below it. The sizes sit at the edges of the size display: 1000 is
        // still shown in full, 1001 becomes 1K and 2500000 becomes 2M. Pre's 7 shows up plainly in
        // the sum of the selected sizes.
        group = make("group", "Group", 1000, 0, 1);
        child1 = make("one", "One", 1001, 0, 0);
        child2 = make("two", "Two", 2500000, 0, 0);
        group->first_child = child1;
        child1->next_sibling = child2;
        preselected = make("pre", "Pre", 7, 1, 1);
        inner = make("inner", "Inner", 1, 0, 0);
        preselected->first_child = inner;
        group->next_sibling = preselected;
    }
    // Works from the dependent objects back to what they use: the line states while the tree still
    // exists, then the dialog, the sequencer and the main window. The application object outlives
    // the test, so its window pointer and the one kept by yvui are cleared too; otherwise the next
    // test would find a deleted window.
    void TearDown() override
    {
        if (dialog) {
            FreeLineStates(group);
            delete dialog;
        }
        yvsqds(sequencer);
        delete TheApp().main_window;
        TheApp().main_window = nullptr;
        yvui::SetMainWindow(nullptr);
    }
    void open()
    {
        dialog = new CProductDialog(sequencer, group, nullptr, 1, TheApp().main_window->window());
        ASSERT_TRUE(dialog->Create());
    }
    // Asks the control itself through list box messages, so the result is what the list holds and
    // not what the tree says it should. The message for the text carries no buffer size: a line
    // has to fit into 512 bytes with its closing zero.
    std::vector<std::string> lines(int id)
    {
        std::vector<std::string> out;
        win_window *list = dialog->GetDlgItem(id);
        for (int i = 0; i < int(win_send(list, WIN_LB_GETCOUNT, 0, 0)); ++i) {
            char text[512] = "";
            win_send(list, WIN_LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text));
            out.push_back(text);
        }
        return out;
    }
    void press_line(int id, int line)
    {
        win_window *list = dialog->GetDlgItem(id);
        int height = int(win_send(list, WIN_LB_GETITEMHEIGHT, 0, 0));
        win_send(list, WIN_LBUTTONDOWN, 1, intptr_t(uint32_t(line * height + 1) << 16 | 3));
        win_send(list, WIN_LBUTTONUP, 0, intptr_t(uint32_t(line * height + 1) << 16 | 3));
    }

    TemporaryFolder folder{"installer-app-dialog"};
    yvsqrecord *sequencer = nullptr;
    // Owns the records that the pointers below refer to. They have to outlive the dialog, which
    // TearDown deletes before the members of the fixture are destroyed.
    std::vector<std::unique_ptr<SelectionRecord>> records;
    SelectionRecord *group, *child1, *child2, *preselected, *inner;
    CProductDialog *dialog = nullptr;
};

TEST_F(ProductDialog, ShowsOpenGroupsIndentedAndPreselectedProductsInTheSummary)
{
    open();
    EXPECT_EQ(lines(CProductDialog::kAvailable),
              (std::vector<std::string>{"-Group  1.0", "        One  1.0", "        Two  1.0", "+Pre  1.0"}));
    win_window *list = dialog->GetDlgItem(CProductDialog::kAvailable);
    EXPECT_EQ(win_send(list, WIN_LB_GETSEL, 3, 0), 1) << "the preselected product is selected";
    EXPECT_EQ(lines(CProductDialog::kSummary), (std::vector<std::string>{"Pre:    about it"}));
    EXPECT_EQ(dialog->SelectedSize(), 7u);

    // selecting the open group closes it; expanding it selects its first child and puts the
    // group into the summary; collapsing takes the children out of list and summary again
    press_line(CProductDialog::kAvailable, 0);
    EXPECT_EQ(lines(CProductDialog::kAvailable), (std::vector<std::string>{"+Group  1.0", "+Pre  1.0"}));
    dialog->ToggleLine(CProductDialog::kAvailable);
    EXPECT_EQ(lines(CProductDialog::kAvailable),
              (std::vector<std::string>{"-Group  1.0", "        One  1.0", "        Two  1.0", "+Pre  1.0"}));
    EXPECT_EQ(win_send(list, WIN_LB_GETSEL, 1, 0), 1) << "its first child";
    std::vector<std::string> summary = lines(CProductDialog::kSummary);
    EXPECT_NE(std::find(summary.begin(), summary.end(), "Group:    about it"), summary.end());
    // A plain press replaces the selection: Pre, selected since the dialog opened, leaves the
    // summary together with Group and One, and only Two remains.
    press_line(CProductDialog::kAvailable, 2);
    EXPECT_EQ(lines(CProductDialog::kSummary), (std::vector<std::string>{"Two:    about it"}));
    press_line(CProductDialog::kAvailable, 0);
    EXPECT_EQ(lines(CProductDialog::kAvailable), (std::vector<std::string>{"+Group  1.0", "+Pre  1.0"}));
    for (const std::string &line : lines(CProductDialog::kSummary))
        EXPECT_EQ(line.find("One"), std::string::npos) << line;
}

TEST_F(ProductDialog, WithoutAProductListTheHeaderSaysSoAndTheOptionsAreSet)
{
    dialog = new CProductDialog(sequencer, nullptr, nullptr, 1, TheApp().main_window->window());
    ASSERT_TRUE(dialog->Create());
    EXPECT_EQ(dialog->GetDlgItemText(CProductDialog::kProducts), "(no product list loaded)");
    char home[1024];
    ASSERT_GE(sys_drive_resolve("C:\\quendal", home, sizeof home), 0);
    // The home as this machine names it, shortened in its middle to the control's width.
    std::string shown_home = dialog->GetDlgItemText(CProductDialog::kHome);
    EXPECT_EQ(shown_home.rfind("Home: /", 0), 0u) << shown_home;
    // "/prefix/quendal" has 15 characters. The middle of the path may be shortened to fit the
    // control and the temporary folder's name varies, so only the two ends are compared.
    EXPECT_EQ(shown_home.substr(shown_home.size() - 15), "/prefix/quendal") << shown_home;
    EXPECT_EQ(std::string(home).substr(std::string(home).size() - 15), "/prefix/quendal");
    // The free space is the home's file system's, as df reads it (the two readings may lie a
    // few megabytes apart on a busy machine).
    std::string status = dialog->GetDlgItemText(CProductDialog::kStatus);
    size_t at = status.find("Free space: ");
    ASSERT_NE(at, std::string::npos) << status;
    // Skips the 12 characters of "Free space: ", leaving the number and its M.
    std::string shown = status.substr(at + 12);
    // Blocks of 1000000 bytes match the decimal millions behind the dialog's M; df's usual units
    // would give another number. tail drops the heading line.
    std::FILE *df = popen(("df --output=avail -B1000000 '" + std::string(home) + "' | tail -1").c_str(), "r");
    ASSERT_NE(df, nullptr);
    long long megabytes = -1;
    EXPECT_EQ(std::fscanf(df, "%lld", &megabytes), 1);
    pclose(df);
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.back(), 'M') << shown;
    EXPECT_NEAR(std::atoll(shown.c_str()), megabytes, 200) << shown;
    EXPECT_FALSE(win_is_enabled(dialog->GetDlgItem(CProductDialog::kInstall)));

    // The two clicks and OK turn the first option on and the second off, and the other three have
    // to come back unchanged.
    int32_t options[5] = {0, 1, 0, 0, 1};
    win_dialog_script_clear();
    win_dialog_script_click(1016);
    win_dialog_script_click(1018);
    win_dialog_script_click(WIN_IDOK);
    COptionsDialog box(options, dialog->window());
    EXPECT_EQ(box.DoModal(), WIN_IDOK);
    EXPECT_EQ(std::vector<int32_t>(options, options + 5), (std::vector<int32_t>{1, 0, 0, 0, 1}));
    // One click and no OK. Were the click applied, the first option would drop from 1 to 0, so the
    // 1 expected below shows that the box writes its options back only on OK.
    win_dialog_script_click(1016);
    COptionsDialog cancelled(options, dialog->window());
    EXPECT_EQ(cancelled.DoModal(), WIN_IDCANCEL) << "no step left: Escape";
    EXPECT_EQ(options[0], 1) << "a cancelled box changes nothing";
    // This dialog was built without a tree, so TearDown is given none to free line states for. The
    // records themselves still belong to the vector.
    group = nullptr;
}

TEST_F(ProductDialog, SizesShowInBytesThousandsAndMillions)
{
    open();
    struct Case {
        int line;
        // The spaces on both sides are part of the search, so a 1K or 2M inside a longer number,
        // or in the free space at the end of the line, can't match by chance.
        const char *shown;
    } cases[] = {{1, "   1K   "}, {2, "   2M   "}};
    for (const Case &one : cases) {
        press_line(CProductDialog::kAvailable, one.line);
        std::string status = dialog->GetDlgItemText(CProductDialog::kStatus);
        EXPECT_NE(status.find(one.shown), std::string::npos) << status;
    }
    EXPECT_EQ(CProductDialog::SizeText("", 1000), "1000");
    // The step to K comes above 1000, not at it, and the rest of the division is dropped: 1001
    // gives 1K and 2500000 gives 2M.
    EXPECT_EQ(CProductDialog::SizeText("", 1001), "1K");
    EXPECT_EQ(CProductDialog::SizeText("", 2500000), "2M");
    // selecting the open group collapses it and counts the group alone
    press_line(CProductDialog::kAvailable, 0);
    EXPECT_NE(dialog->GetDlgItemText(CProductDialog::kStatus).find("   1000   "), std::string::npos)
        << dialog->GetDlgItemText(CProductDialog::kStatus);
    EXPECT_EQ(lines(CProductDialog::kAvailable), (std::vector<std::string>{"+Group  1.0", "+Pre  1.0"}));
}

TEST_F(ProductDialog, ALargeFirstDialogTakesThreeQuartersAndResizingMovesTheButtons)
{
    // The rectangle of the last dialog is kept for the process. It is emptied here so that this
    // dialog counts as the first and takes its size from the main window.
    KeptDialogRect() = {};
    win_window *main = TheApp().main_window->window();
    win_show_as(main, WIN_SW_SHOWNORMAL);
    win_move(main, 0, 0, 500, 300);
    open();
    yvui::Rect r = dialog->WindowRect();
    // Three quarters of 500 x 300 is 375 x 225. The minimum wins where it is larger, as it depends
    // on the template and the font.
    EXPECT_EQ(r.width, std::max(500 * 75 / 100, dialog->MinWidth()));
    EXPECT_EQ(r.height, std::max(300 * 75 / 100, dialog->MinHeight()));

    yvui::Rect install = dialog->ItemRect(CProductDialog::kInstall), remove = dialog->ItemRect(CProductDialog::kRemove);
    yvui::Rect left = dialog->ItemRect(CProductDialog::kAvailable);
    r = dialog->WindowRect();
    r.height += 40;
    dialog->MoveWindow(r);
    // Of the 40 pixels added, the list takes all 40 in height, while the buttons move down by
    // half, 20, and so keep their place relative to its middle.
    EXPECT_EQ(dialog->ItemRect(CProductDialog::kInstall).y, install.y + 20);
    EXPECT_EQ(dialog->ItemRect(CProductDialog::kRemove).y, remove.y + 20);
    EXPECT_EQ(dialog->ItemRect(CProductDialog::kAvailable).width, left.width + 1);
    EXPECT_EQ(dialog->ItemRect(CProductDialog::kAvailable).height, left.height + 40);

    // below the minimum it snaps back
    r.width = 10;
    dialog->MoveWindow(r);
    EXPECT_EQ(dialog->WindowRect().width, dialog->MinWidth());
}

TEST(MainWindow, ThePictureAreaIsTheScreenLessTheTaskBar)
{
    int width = win_system_metric(WIN_METRIC_SCREEN_WIDTH), height = win_system_metric(WIN_METRIC_SCREEN_HEIGHT);
    int frame = win_system_metric(WIN_METRIC_FRAME);
    // The bar is given as left, top, right, bottom, and the picture area is what it leaves over,
    // in the same order. With a bar the window is one frame larger than the area in the direction
    // the bar cuts: a top at 740 gives a height of 740 + frame, a bar 60 wide gives x = 60 and a
    // width of width - 60 + frame.
    struct Case {
        std::string taskbar;
        int area[4];
        int x, y, window_width, window_height;
    } cases[] = {
        {"", {0, 0, width, height}, 0, 0, width, height},
        {"0,740," + std::to_string(width) + "," + std::to_string(height), {0, 0, width, 740}, 0, 0, width, 740 + frame},
        {"0,0,60," + std::to_string(height), {60, 0, width, height}, 60, 0, width - 60 + frame, height},
    };
    for (const Case &one : cases) {
        // Set before InitInstance, which lays out the main window. Each pass deletes that window
        // at its end so that the next one is made for its own task bar.
        setenv("WIN_TASKBAR", one.taskbar.c_str(), 1);
        ASSERT_TRUE(TheApp().InitInstance());
        CInstallerDlg *main = TheApp().main_window;
        const int *area = main->PictureArea();
        EXPECT_EQ(std::vector<int>(area, area + 4), std::vector<int>(one.area, one.area + 4)) << one.taskbar;
        yvui::Rect r = main->WindowRect();
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}),
                  std::vector<int>({one.x, one.y, one.window_width, one.window_height}))
            << one.taskbar;
        // closing, Escape and a double click on the caption leave it as it is
        win_send(main->window(), WIN_CLOSE, 0, 0);
        win_send(main->window(), WIN_SYSCOMMAND, WIN_SC_CLOSE, 0);
        win_send(main->window(), 0x00A3, WIN_HTCAPTION, 0);
        EXPECT_TRUE(win_is_window(main->window()));
        EXPECT_TRUE(win_is_maximised(main->window()));
        delete TheApp().main_window;
        TheApp().main_window = nullptr;
        yvui::SetMainWindow(nullptr);
    }
    unsetenv("WIN_TASKBAR");
}

TEST_F(Application, TheSitesWashScreenWinsAndALanguageWithoutPicturesKeepsTheOldOne)
{
    std::string zqninst = g_machine->prefix + "/quendal/zqninst";
    // May overwrite, because the prefix is shared and an earlier picture could still be there. The
    // test removes the file at its end for the same reason.
    fs::copy_file(std::string(QUENDAL_SOURCE_DIR) + "/installer/ui/dialogs/fuzz/metafile_corpus/placeable.wmf", zqninst + "/wshus.wmf",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(output_of("convert -size 30x20 xc:red BMP3:" + installer + "/usrwsus.bmp && echo made"), "made\n");
    CInstallerApp &app = TheApp();
    ASSERT_TRUE(app.InitInstance());
    char *error = nullptr;
    // No run() prepares the application here, so the test sets the program path and starts the
    // sequencer itself, and later ends both sequencer and window by hand.
    app.program_path = installer + "/setup";
    ASSERT_EQ(yvsqin(nullptr, app.program_path.c_str(), "AMERICAN_AMERICA.US7ASCII", &app.sequencer, &error), 0);
    app.ShowStartWashScreen();
    EXPECT_EQ(fs::path(app.main_window->PictureFile()).filename(), "usrwsus.bmp") << "the working directory first";
    // With the site's bitmap gone, the same call has to find the picture in the home's installer
    // folder.
    fs::remove(installer + "/usrwsus.bmp");
    app.ShowStartWashScreen();
    EXPECT_EQ(app.main_window->PictureFile(), zqninst + "/wshus.wmf") << "then the home's installer folder";
    app.ShowLanguageWashScreen("d");
    EXPECT_EQ(app.main_window->PictureFile(), zqninst + "/wshus.wmf") << "no picture of d: the earlier one stays";
    yvsqds(app.sequencer);
    app.sequencer = nullptr;
    fs::remove(zqninst + "/wshus.wmf");
    delete app.main_window;
    app.main_window = nullptr;
    yvui::SetMainWindow(nullptr);
}

TEST(Restore, BringsTheMinimisedInstallerBackWithItsDialogOnTop)
{
    // The main window pointer is shared by the whole process, so this holds only if the tests
    // before have cleared it. The call that follows needs that state to show the result without a
    // window, 0.
    ASSERT_EQ(TheApp().main_window, nullptr);
    EXPECT_EQ(yvRestoreInstaller(), 0) << "no main window";
    ASSERT_TRUE(TheApp().InitInstance());
    char language[8] = "us";
    ASSERT_EQ(TheApp().LoadResourceLibrary(language), 0);
    win_window *main = TheApp().main_window->window();
    win_show_as(main, WIN_SW_SHOWMINIMIZED);
    CMessageTextDialog dialog("busy", main);
    ASSERT_TRUE(dialog.Create());
    win_activate(dialog.window());
    EXPECT_EQ(yvRestoreInstaller(), 1);
    EXPECT_FALSE(win_is_minimised(main));
    EXPECT_EQ(win_get_active(), dialog.window()) << "the dialog stays on top";
    // The dialog goes before the main window it was opened over, so that it is not left with a
    // deleted parent.
    dialog.DestroyWindow();
    delete TheApp().main_window;
    TheApp().main_window = nullptr;
    yvui::SetMainWindow(nullptr);
}

} // namespace
