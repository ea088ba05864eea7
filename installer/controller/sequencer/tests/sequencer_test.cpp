// The sequencer from the command line: switches and their errors, a fixture distribution made
// here installed into a temporary prefix and removed again (the prefix listed with find, the
// registry store dumped with sqlite3 before and after), the outcome rules of the scripts, and
// the faults the sequencer refuses soundly.
#include "vantrel_sequencer.h"

#include "pendrax_model.h"

#include "bexolm.h"
#include "drives.h"
#include "lzw_encoder.h"
#include "temporary_folder.h"
#include "win_dialog_manager.h"

#include "shell.h"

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

// Only standard output is collected; the exit status is dropped and a command that cannot be
// started gives an empty string. A test that needs the status has to turn it into text, as `diff
// ... && echo same` does.
std::string output_of(const std::string &command)
{
    std::string out;
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Just the bytes read are appended, so output of any length and content is kept whole. The
        // loop ends when fread gives 0, at end of file or on an error.
        while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

// A file that cannot be opened gives the same empty string as an empty file, so a test expecting
// "" has to prove in another way that the file exists.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Missing parent folders are made and an existing file is replaced, which lets a test overwrite a
// fixture script between two runs. The stream is a temporary closed at the end of its statement,
// so a chmod or a run right after it finds the full text on disk.
void write(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The machine of the whole program: the registry store, the program groups, drive C: over a
// prefix whose home is C:\quendal, and the installer's messages.
struct Machine : ::testing::Environment {
    // `root` has to stay declared before the three paths: members are initialised in the order of
    // declaration and the paths are built from it.
    TemporaryFolder root{"installer-sequencer"};
    std::string prefix = root.file("prefix"), registry = root.file("registry"), groups = root.file("groups");
    // GoogleTest calls this once, before the first test. The variables set here hold for the whole
    // process, so a test that changes one has to put it back.
    void SetUp() override
    {
        // The home and its zqninst folder exist before any installation, so they belong to the
        // state that a removal must lead back to.
        fs::create_directories(prefix + "/quendal/zqninst");
        fs::create_directories(registry);
        fs::create_directories(groups);
        // The last argument 1 replaces a value inherited from the user's shell, which keeps the
        // run away from a real registry directory; the same holds for the settings below.
        setenv("QUENDAL_REGISTRY_DIR", registry.c_str(), 1);
        setenv("QUENDAL_MACHINE", "sequencer", 1);
        setenv("QUENDAL_PROGRAM_GROUPS", groups.c_str(), 1);
        setenv("QUENDAL_DRIVE_C", prefix.c_str(), 1);
        setenv("QUENDAL_HOME", "C:\\quendal", 1);
        setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
        setenv("QUENDAL_SYSTEM_VERSION", "nt 4.0", 1);
        setenv("QUENDAL_INSTALLER_RESOURCES", QUENDAL_DIALOG_RESOURCES, 1);
        LoadBexolmRes("us");
    }
};
// GoogleTest owns the environment and deletes it; this pointer just gives the fixture access to
// the shared paths and must not be deleted.
Machine *g_machine = static_cast<Machine *>(::testing::AddGlobalTestEnvironment(new Machine));

// Only the separators change and no drive letter is added: "/tmp/dist" becomes "\tmp\dist". The
// argument is a copy, so the caller's path stays as it was.
std::string windows(std::string path)
{
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// A product of the fixture: its map copies two files under its own folders of the home and
// its scripts into the registry directory; the installation copies and registers, the
// de-installation removes in reverse and unregisters.
void product(const std::string &dist, const std::string &file, const std::string &number, const std::string &vrf)
{
    std::string p = dist + "/" + file + "/";
    // The length depends on the product number, 3005 bytes for 5 and 3003 for 3, so the two
    // libraries cannot be taken for each other. `number` must be numeric, since std::stoi throws
    // otherwise.
    write(p + "bin/" + file + ".dll", std::string(size_t(3000 + std::stoi(number)), 'x'));
    chmod((p + "bin/" + file + ".dll").c_str(), 0755);
    write(p + "doc/readme.txt", "read me " + file + "\n");
    write(p + file + ".vrf", vrf);
    // `order` is the list that win32.stp creates; each script adds its mark to it, and the tests
    // read the sequence of runs from there. The map is written to zqninst after both copies, and
    // registration comes last.
    write(p + file + ".ins", "{\n  add(order, \"" + number + "\");\n  copy(binaries);\n  copy(registry_files);\n"
                             "  write_map(list(binaries, registry_files), \"%QUENDAL_HOME%\\zqninst\\" + file + ".map\");\n"
                             "  register(current_product);\n}\n");
    // The mark has a "d" in front, so "d5" tells a removal from the installation's "5". The map in
    // zqninst is removed by name because write_map made it and no row of the map lists it. The bin
    // folder goes before the folder that contains it.
    write(p + file + ".dei", "{\n  add(order, \"d" + number + "\");\n  remove(binaries);\n  remove(registry_files);\n"
                             "  remove_file(instantiate(\"%QUENDAL_HOME%\\zqninst\\" + file + ".map\"));\n"
                             "  remove_directory(instantiate(\"%QUENDAL_HOME%\\" + file + "\\bin\"));\n"
                             "  remove_directory(instantiate(\"%QUENDAL_HOME%\\" + file + "\"));\n"
                             "  unregister(current_registry);\n}\n");
    std::string header =
        "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk TotalDisks Icon Group Item Command\n\n";
    std::string home = "%QUENDAL_HOME%\\" + file;
    // A row that begins with blanks continues the group named above it, so the readme belongs to
    // `binaries`. The `registry_files` row puts the de-installation script into zqninst, where a
    // later removal finds it without the distribution; the tests start /deinstall without /prd.
    write(p + file + ".map",
          header + "binaries \"\" \"bin\\" + file + ".dll\" \"" + home + "\\bin\\" + file + ".dll\" 4000 false false false 1 1 0 \"\" \"\" \"\"\n"
                   "      \"docs\" \"doc\\readme.txt\" \"" + home + "\\readme.txt\" 20 false false false 1 1 0 \"\" \"\" \"\"\n\n"
                   "registry_files \"\" \"" + file + ".dei\" \"%QUENDAL_HOME%\\zqninst\\" + file + ".dei\" 100 false false false 1 1 0 \"\" \"\" \"\"\n\n");
}

// Product 5 moved onto two numbered disks: drives A: and B: over folders labelled "Five 1" and
// "Five 2", its scripts and map beside the product file (an empty location), its library
// compressed and split into a piece on each disk (the product file, map and scripts on disk 1), its readme whole on disk 1 and its
// de-installation script whole on disk 2. The tree the disks were made from is `source`.
void on_two_disks(const std::string &dist, const std::string &disks, const std::string &source)
{
    std::string library(3005, 'x');
    // The lines give the compressor varied text after the long run of one letter. The numbers jump
    // about, 0, 919, 838 and so on, and do not repeat within the 400 lines.
    for (int i = 0; i < 400; ++i)
        library += "entry " + std::to_string(i * 7919 % 1000) + " of the library\n";
    // This tree has the layout of the installed folder, with the readme at the top and not under
    // doc, so that diff -r can compare the two directly.
    write(source + "/bin/p5.dll", library);
    write(source + "/readme.txt", "read me p5\n");
    std::string packed = lzw_encode(library, 16);
    std::string one = disks + "/disk1", two = disks + "/disk2";
    // The second label is in capitals although the product row's volume is "Five", so the
    // comparison of labels has to ignore case for the installation to get past disk 2.
    write(one + "/.volume-label", "Five 1");
    write(two + "/.volume-label", "FIVE 2");
    // The cut falls at half the compressed bytes, wherever that is in the data, so the pieces
    // expand only when joined in order. Both substr calls use the same halfway point, so an odd
    // length loses nothing: 7 bytes would give 3 and 4.
    write(one + "/bin/_15.dll", packed.substr(0, packed.size() / 2));
    write(two + "/bin/_05.dll", packed.substr(packed.size() / 2));
    // Only the first piece is made executable. The mode 0755 that the installation test expects of
    // the joined library therefore has to come from this piece.
    chmod((one + "/bin/_15.dll").c_str(), 0755);
    write(one + "/doc/readme.txt", "read me p5\n");
    for (const char *script : {"p5.vrf", "p5.ins", "p5.dei"})
        fs::copy_file(dist + "/p5/" + script, dist + "/" + script, fs::copy_options::overwrite_existing);
    fs::copy_file(dist + "/p5.dei", two + "/p5.dei", fs::copy_options::overwrite_existing);
    std::string home = "%QUENDAL_HOME%\\p5";
    // The rows run through the disks in order: readme on disk 1, library from disk 1 over two
    // disks, script on disk 2. Each disk is thus asked for once, which matches the two answers the
    // installation test prepares; another order could need more prompts. The library's row also
    // says true for Compress.
    write(dist + "/p5.map",
          "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk TotalDisks Icon Group Item Command\n\n"
          "binaries \"docs\" \"doc\\readme.txt\" \"" + home + "\\readme.txt\" 20 false false false 1 1 0 \"\" \"\" \"\"\n"
          "      \"\" \"bin\\p5.dll\" \"" + home + "\\bin\\p5.dll\" 16000 false false true 1 2 0 \"\" \"\" \"\"\n\n"
          "registry_files \"\" \"p5.dei\" \"%QUENDAL_HOME%\\zqninst\\p5.dei\" 100 false false false 2 1 0 \"\" \"\" \"\"\n\n");
    // Product 5 now has an empty location and the volume "Five", while product 3 keeps its own
    // folder and an empty volume, so one run covers both kinds of source.
    write(dist + "/nt.prd",
          "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description Volume\n"
          "5 five root \"p5\" \"1.0\" \"Five\" \"\" 4120 true false false \"\" \"Five\"\n"
          "3 three root \"p3\" \"1.2a\" \"Three\" \"p3\" 4120 true false false \"\" \"\"\n");
    // The first disk carries the product's own file, map and scripts, read once it is in.
    for (const char *file : {"p5.map", "p5.ins"})
        fs::copy_file(dist + "/" + file, one + "/" + file, fs::copy_options::overwrite_existing);
    write(one + "/p5.prd",
          "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description Volume\n"
          "5 five root \"p5\" \"1.0\" \"Five\" \"\" 4120 true false false \"\" \"Five\"\n");
    sys_drive_map('A', one.c_str(), SYS_DRIVE_REMOVABLE);
    sys_drive_map('B', two.c_str(), SYS_DRIVE_REMOVABLE);
}

// Each test gets its own installer and distribution folders, but the prefix, registry and program
// groups in `g_machine` are shared by all of them. A test that copies or registers products should
// remove them again, or later tests find them. The usual course is start, a call of yvsqip or
// yvsqdp, order() if wanted, yvsqpxt for the result, then finish.
class Sequencer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory is noted before a sequencer exists, because a running one may change it
        // and TearDown checks that it has been restored.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        write(installer + "/setup", "");
        // The start-up script lies beside the program path handed to yvsqin. Without the list it
        // creates, the `add(order, ...)` calls of the product scripts would have nothing to add
        // to.
        write(installer + "/win32.stp", "{\n  order = list();\n}\n");
        // The mode is set explicitly so that the result does not depend on the umask: a script
        // writable by others is refused, and every start would then fail.
        chmod((installer + "/win32.stp").c_str(), 0644);
        product(dist, "p5", "5", "{ return(1000); }");
        product(dist, "p3", "3", "{ return(1000); }");
        // The rows put five before three, the reverse of their numbers. This lets the tests tell
        // file order, "five,three", from installation order, 3 then 5.
        write(dist + "/nt.prd",
              "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description Volume\n"
              "5 five root \"p5\" \"1.0\" \"Five\" \"p5\" 4120 true false false \"\" \"\"\n"
              "3 three root \"p3\" \"1.2a\" \"Three\" \"p3\" 4120 true false false \"\" \"\"\n");
    }
    void TearDown() override
    {
        // A sequencer is still here when a test stopped at a failed ASSERT or left out finish().
        // finish() clears the pointer, so none is ended twice.
        if (sequencer) {
            EXPECT_EQ(yvsqds(sequencer), 0);
        }
        EXPECT_EQ(std::string(getcwd(now, sizeof now)), std::string(cwd)) << "yvsqds returns to the first directory";
        // The texts are released last, since the checks and messages of the test body may still
        // read them.
        for (char *text : texts)
            yvsdfm(text);
    }
    // Creates the sequencer and starts it with the arguments after the program's name.
    int32_t start(const std::vector<std::string> &arguments)
    {
        char *error = nullptr;
        std::string program = installer + "/setup";
        int32_t made = yvsqin(nullptr, program.c_str(), "AMERICAN_AMERICA.US7ASCII", &sequencer, &error);
        keep(error);
        if (made != 0)
            return 1000 + made;
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        // The pointers refer to the strings inside `all`, so nothing may be added to `all` after
        // this loop. They are valid only until this method returns.
        for (std::string &one : all)
            argv.push_back(one.data());
        // No test expects -9, so a start that leaves the mode unset shows up in the checks.
        mode = -9;
        char *list_out = nullptr;
        int32_t status = yvsqsi(sequencer, int32_t(argv.size()), argv.data(), nullptr, &mode, &list_out, &error);
        keep(error);
        keep(list_out);
        // Null becomes an empty string here and below, so the tests can compare and print without
        // checking first.
        list = list_out ? list_out : "";
        error_text = error ? error : "";
        return status;
    }
    // Takes over a text returned by the sequencer and holds it until TearDown, so an `error`
    // pointer stays readable in the checks that follow the call. Null is ignored.
    void keep(char *text)
    {
        if (text)
            texts.push_back(text);
    }
    // The whole command-line run the application makes: start, run by mode, result, end.
    int32_t run(const std::vector<std::string> &arguments)
    {
        int32_t status = start(arguments);
        if (status == 0) {
            char *error = nullptr;
            status = mode == 0 ? yvsqip(sequencer, list.c_str(), 0, &error) : yvsqdp(sequencer, list.c_str(), 1, &error);
            keep(error);
            error_text = error ? error : "";
        }
        int32_t result = 0;
        yvsqpxt(sequencer, &result);
        finish();
        return status;
    }
    void finish()
    {
        EXPECT_EQ(yvsqds(sequencer), 0);
        sequencer = nullptr;
    }
    // Looks up `order` in the global namespace of the script session and walks its cells, turning
    // each element into a string, until the cell is null or tests as empty. It reads the live
    // session, so it has to be called before finish().
    std::vector<std::string> order()
    {
        std::vector<std::string> found;
        yvmmctx *context = sequencer->session.context;
        yvnsspace *global = sequencer->session.record->global;
        yvvl value = yvnslu(context, global, yvvrmk(context, global, "order"));
        for (void *cell = yvvlgd(context, value); cell && !yvlsmt(context, cell); cell = yvlscd(context, cell))
            found.push_back(yvsgrd(context, yvvlgd(context, yvlsca(context, cell))));
        return found;
    }
    // One line per entry with path, size and octal permissions. Sorting removes the directory's
    // own order, and times are left out, so two listings are equal when the trees match in these
    // three respects.
    std::string listing() { return output_of("cd '" + g_machine->prefix + "' && find . -printf '%P %s %m\\n' | sort"); }
    std::string dump()
    {
        // The file is named after the QUENDAL_MACHINE value set in the environment. Comparing SQL
        // text and not the file itself ignores differences in how the database lays out its pages.
        return output_of("sqlite3 '" + g_machine->registry + "/sequencer.sqlite' .dump 2>/dev/null");
    }

    char cwd[4096] = "", now[4096] = "";
    TemporaryFolder folder{"installer-run"};
    std::string installer = folder.file("installer"), dist = folder.file("dist");
    yvsqrecord *sequencer = nullptr;
    int32_t mode = -1;
    std::string list, error_text;
    std::vector<char *> texts;
};

TEST_F(Sequencer, CommandLineSwitchesAndTheirErrors)
{
    // The odd capitals are deliberate: switches are recognised whatever their case.
    ASSERT_EQ(start({"/SILENT", "/Attended", "/nodde"}), 0) << error_text;
    EXPECT_EQ(sequencer->silent, 1);
    EXPECT_EQ(mode, 2) << "neither /install nor /deinstall nor bootstrap: interactive";
    char *error = nullptr;
    // Elsewhere yvsqip is given 0 and yvsqdp 1. Here each gets the other's value and must answer
    // 29, and the empty `order` shows that no script ran.
    EXPECT_EQ(yvsqip(sequencer, "five", 1, &error), 29) << "mode 1 runs nothing";
    EXPECT_EQ(yvsqdp(sequencer, "five", 0, &error), 29);
    EXPECT_TRUE(order().empty());
    finish();

    EXPECT_EQ(start({}), 0);
    EXPECT_EQ(mode, 2) << "the program name alone starts interactive mode";
    EXPECT_EQ(list, "");
    finish();

    // Each expected text is searched for within the message, so words around it do not matter. The
    // /rspsrc case relies on neither "answers" nor "answers.rsp" existing yet; the latter is
    // written only after this table has run.
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"/install", "a", "/deinstall", "b"}, "a product list cannot be installed and de-installed in one run."},
        {{"/rspsrc", folder.file("answers")}, "the response file given with /rspsrc does not exist."},
        {{"/bogus"}, "unknown argument: /bogus"},
        {{"/prd"}, "/prd must be followed by a directory."},
        {{"/deinstall"}, "/deinstall must be followed by a list of products."},
        {{"/install", "/silent"}, "/install may be followed only by a list of products or by /prd."},
        {{"/prd", folder.file("nowhere")}, "the products directory given with /prd does not exist."},
    };
    for (const Case &one : cases) {
        EXPECT_EQ(start(one.arguments), -1) << one.arguments[0];
        EXPECT_NE(error_text.find(one.error), std::string::npos) << error_text;
        // A rejected command line still leaves a created sequencer behind, which has to be ended
        // before the next case starts one.
        finish();
    }

    // /rspsrc gets the extension rsp; /prd naming a file gives its directory, and a trailing
    // backslash is dropped.
    write(folder.file("answers.rsp"), "");
    // The same /rspsrc name that failed in the table is accepted now, because the file with the
    // added extension exists.
    ASSERT_EQ(start({"/rspsrc", folder.file("answers"), "/prd", dist + "/nt.prd"}), 0) << error_text;
    EXPECT_EQ(std::string(sequencer->response_source), windows(folder.file("answers.rsp")));
    EXPECT_EQ(std::string(sequencer->products_directory), windows(dist));
    finish();
    ASSERT_EQ(start({"/prd", windows(dist) + "\\"}), 0) << error_text;
    EXPECT_EQ(std::string(sequencer->products_directory), windows(dist));
    finish();

    // The product dialog's list from a product file: the visible products of that file.
    ASSERT_EQ(start({}), 0);
    // yvsqgap gives the first entry and yvupgs the next, until null. The names come in the order
    // of the rows in nt.prd.
    std::vector<std::string> listed;
    for (void *entry = yvsqgap(sequencer, windows(dist).c_str()); entry; entry = yvupgs(entry))
        listed.push_back(yvsgrd(sequencer->session.context, yvpdgn(sequencer->session.context, yvupgo(entry))));
    EXPECT_EQ(listed, (std::vector<std::string>{"five", "three"}));
    finish();

    // /install followed by /prd installs every product of that directory.
    ASSERT_EQ(start({"/install", "/prd", dist}), 0) << error_text;
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(list, "five,three") << "the list of all products, in the order of the product tree";
    finish();
}

TEST_F(Sequencer, AProductListIsLoadedOnlyFromAFolderWithAProductFile)
{
    // The first path lies in a folder that does not exist and gives 1. Once a list is loaded,
    // yvsqugpl reports the folder without the file name.
    ASSERT_EQ(start({}), 0) << error_text;
    EXPECT_EQ(yvsqspl(sequencer, (folder.file("nowhere") + "/nt.prd").c_str()), 1) << "nothing to load";
    EXPECT_EQ(yvsqspl(sequencer, (dist + "/nt.prd").c_str()), 0);
    EXPECT_EQ(std::string(yvsqugpl(sequencer)), windows(dist));
    finish();
}

TEST_F(Sequencer, InstallsAndRemovesTheDistributionIntoThePrefix)
{
    std::string source = folder.file("p5-source");
    on_two_disks(dist, folder.file("disks"), source);
    // The volume prompts, answered as a user would: disk 1 is in A:, and then disk 2 in B:.
    win_dialog_script_clear();
    // The answers are used in the order they are queued, and each prompt takes two: text typed
    // into control 1010, then a click on 1. They must be in place before the run, and the clear
    // above drops what an earlier test left.
    win_dialog_script_type(1010, "A:\\");
    win_dialog_script_click(1);
    win_dialog_script_type(1010, "B:\\");
    win_dialog_script_click(1);
    // Both snapshots are taken before the first start, as they are what the state after the
    // removal is compared with.
    std::string before = listing(), registry_before = dump();
    std::string result = folder.file("result.txt");
    ASSERT_EQ(start({"/install", "five,three", "/prd", dist, "/silent", "/resultMessage", result}), 0) << error_text;
    ASSERT_EQ(mode, 0);
    char *error = nullptr;
    EXPECT_EQ(yvsqip(sequencer, list.c_str(), 0, &error), 0) << (error ? error : "");
    keep(error);
    EXPECT_EQ(order(), (std::vector<std::string>{"3", "5"})) << "installed in the order of the product numbers";
    // Starting from -1 makes sure that the 0 expected below was written by yvsqpxt.
    int32_t code = -1;
    EXPECT_EQ(yvsqpxt(sequencer, &code), 0);
    EXPECT_EQ(code, 0);
    finish();
    EXPECT_EQ(slurp(result), "Success.\n");

    std::string home = g_machine->prefix + "/quendal";
    // diff prints nothing and succeeds only for equal trees, so the output is exactly "same" when
    // no file differs, is absent or is extra.
    EXPECT_EQ(output_of("diff -r '" + source + "' '" + home + "/p5' && echo same"), "same\n")
        << "the pieces on the two disks expand to the source tree";
    EXPECT_EQ(slurp(home + "/zqninst/p5.dei"), slurp(dist + "/p5.dei"));
    char *left = nullptr;
    // One further prompt is asked for on purpose. With the queue used up it must give 1; a
    // leftover answer would mean that the installation had asked only once.
    EXPECT_EQ(yvdlgvl(nullptr, "", "", 0, &left), 1) << "both volume prompts took their scripted answers";
    yvdlgfm(left);
    EXPECT_EQ(std::string(yvsdfwd()), "B:\\") << "the disk in the drive is disk 2";
    struct stat installed {};
    ASSERT_EQ(stat((home + "/p5/bin/p5.dll").c_str(), &installed), 0);
    EXPECT_EQ(installed.st_mode & 0777, 0755u) << "a new file keeps the source's permission bits";
    EXPECT_EQ(slurp(home + "/p3/readme.txt"), "read me p3\n");
    // The registration file's rows, the time of registration masked.
    std::string rows = output_of("sed -E 's/\"[0-9]{2}\\/[0-9]{2}\\/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [AP]M\"/\"DATE\"/' '" +
                                 home + "/zqninst/nt.rgs' | tr -s ' '");
    EXPECT_EQ(rows, "5 five root \"p5\" \"1.0\" \"Five\" 4120 \"DATE\" [] \"\" false \n"
                    "3 three root \"p3\" \"1.2a\" \"Three\" 4120 \"DATE\" [] \"\" false \n")
        << slurp(home + "/zqninst/nt.rgs");

    // No /prd is given, so the removal works from the scripts and maps in zqninst. The list names
    // three first, yet five must go first, as the reverse of the installation.
    ASSERT_EQ(start({"/deinstall", "three,five", "/silent", "/resultMessage", result}), 0) << error_text;
    ASSERT_EQ(mode, 1);
    EXPECT_EQ(yvsqdp(sequencer, list.c_str(), 1, &error), 0) << (error ? error : "");
    keep(error);
    EXPECT_EQ(order(), (std::vector<std::string>{"d5", "d3"})) << "removed in reverse order";
    EXPECT_EQ(yvsqpxt(sequencer, &code), 0);
    finish();
    EXPECT_EQ(slurp(result), "Success.\nSuccess.\n") << "one line appended per run";

    // Everything is gone but the registration file without rows.
    std::string after = listing();
    std::string kept = output_of("cd '" + g_machine->prefix + "' && find quendal/zqninst/nt.rgs -printf '%P %s %m\\n'");
    // An absent file would also read as empty; the search for its line in the listing below
    // settles that it exists, with size 0.
    EXPECT_EQ(slurp(home + "/zqninst/nt.rgs"), "");
    std::string expected = before;
    std::string rgs_line = "quendal/zqninst/nt.rgs 0 644\n";
    size_t at = after.find(rgs_line);
    ASSERT_NE(at, std::string::npos) << after;
    // With this one line taken out, the remaining listing must equal the first one, which catches
    // a leftover file or folder as well as a changed size or mode.
    after.erase(at, rgs_line.size());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(dump(), registry_before);
    EXPECT_EQ(output_of("find '" + g_machine->groups + "' -mindepth 1 | wc -l"), "0\n") << "no program-group entry";
}

TEST_F(Sequencer, ACancelledVolumePromptCancelsTheProduct)
{
    on_two_disks(dist, folder.file("disks"), folder.file("p5-source"));
    win_dialog_script_clear();
    // A click on 2 with nothing typed cancels the first prompt, which comes before any file of the
    // product is copied; hence the check below that its folder does not exist.
    win_dialog_script_click(2);
    ASSERT_EQ(start({"/install", "five", "/prd", dist, "/silent"}), 0) << error_text;
    char *error = nullptr;
    EXPECT_EQ(yvsqip(sequencer, list.c_str(), 0, &error), 29);
    keep(error);
    EXPECT_NE(std::string(error ? error : "").find("The installation was cancelled."), std::string::npos)
        << (error ? error : "");
    EXPECT_FALSE(fs::exists(g_machine->prefix + "/quendal/p5")) << "nothing is copied";
    int32_t code = 0;
    yvsqpxt(sequencer, &code);
    finish();
}

TEST_F(Sequencer, ProgramItemsOfTheRegistrationsAreMadeAgain)
{
    ASSERT_EQ(start({"/install", "five", "/prd", dist, "/silent"}), 0) << error_text;
    char *error = nullptr;
    ASSERT_EQ(yvsqip(sequencer, list.c_str(), 0, &error), 0) << (error ? error : "");
    keep(error);
    std::string home = g_machine->prefix + "/quendal";
    std::string map = slurp(home + "/zqninst/p5.map");
    ASSERT_FALSE(map.empty());
    // the library's line gains a program item; the installed file is there to point at
    std::string plain = "0 \"\"    \"\"   \"\"";
    size_t at = map.find(plain);
    ASSERT_NE(at, std::string::npos) << map;
    map.replace(at, plain.size(), "0 \"Five\" \"Five Library\" \"%QUENDAL_HOME%\\p5\\bin\\p5.dll\"");
    write(home + "/zqninst/p5.map", map);
    // Commands recorded so far are dropped, so that `sent` holds just what yvsquri causes.
    sys_shell_forget();
    EXPECT_EQ(yvsquri(sequencer), 0);
    std::string sent;
    char command[2048];
    // Recorded commands are read by index until the call gives something other than 0, then joined
    // so that a failed check prints them all.
    for (size_t i = 0; sys_shell_recorded(i, command, sizeof command) == 0; ++i)
        sent += std::string(command) + "\n";
    EXPECT_NE(sent.find("[AddItem(C:\\quendal\\p5\\bin\\p5.dll,Five Library,"), std::string::npos) << sent;
    EXPECT_NE(sent.find("[DeleteItem(Quendal Client Software Agent)]"), std::string::npos) << sent;
    EXPECT_EQ(yvimrei("Five", "Five Library", "C:\\quendal\\p5\\bin\\p5.dll"), 0);
    int32_t code = -1;
    yvsqpxt(sequencer, &code);
    finish();
    // The product is removed again because the prefix and the registry are shared with the other
    // tests.
    ASSERT_EQ(start({"/deinstall", "five", "/silent"}), 0) << error_text;
    EXPECT_EQ(yvsqdp(sequencer, list.c_str(), 1, &error), 0) << (error ? error : "");
    keep(error);
    yvsqpxt(sequencer, &code);
    finish();
}

// Each case changes one script, starts a new sequencer and expects 29 with a message that names
// the script or the fault. The changes add up from case to case, so a script broken earlier has to
// be restored before a later step can be reached.
TEST_F(Sequencer, OutcomeRulesOfTheScripts)
{
    // A verification that returns a string; an installation that ends with return.
    write(dist + "/p5/p5.vrf", "{ return(\"much\"); }");
    ASSERT_EQ(start({"/install", "five", "/prd", dist, "/silent"}), 0);
    char *error = nullptr;
    EXPECT_EQ(yvsqip(sequencer, "five", 0, &error), 29);
    keep(error);
    EXPECT_NE(std::string(error).find("'p5.vrf' didn't return a number"), std::string::npos) << error;
    finish();

    // The verification returns a number again; otherwise the run would stop there and not get to
    // the installation script. That script then fails for ending with a return at all, even of a
    // plain number.
    write(dist + "/p5/p5.vrf", "{ return(1000); }");
    write(dist + "/p5/p5.ins", "{ return(1); }");
    ASSERT_EQ(start({"/install", "five", "/prd", dist, "/silent"}), 0);
    EXPECT_EQ(yvsqip(sequencer, "five", 0, &error), 29);
    keep(error);
    EXPECT_NE(std::string(error).find("'p5.ins' returned"), std::string::npos) << error;
    finish();

    // A missing installation script: FILE_NOT_FOUND with message 3002.
    fs::remove(dist + "/p5/p5.ins");
    ASSERT_EQ(start({"/install", "five", "/prd", dist, "/silent"}), 0);
    EXPECT_EQ(yvsqip(sequencer, "five", 0, &error), 29);
    keep(error);
    EXPECT_NE(std::string(error).find("FILE_NOT_FOUND while reading the installation script"), std::string::npos)
        << error;
    finish();

    // verify from a script: the failure of a nested script is headed by the calling position.
    write(dist + "/p5/p5.vrf", "{ return(\"much\"); }");
    write(dist + "/p3/p3.vrf", "{\n\n\n\n\n\n\n\n\n\n\n  x = verify(five);\n}\n");
    ASSERT_EQ(start({"/install", "three", "/prd", dist, "/silent"}), 0);
    EXPECT_EQ(yvsqip(sequencer, "three", 0, &error), 29);
    keep(error);
    EXPECT_NE(std::string(error).find("p3.vrf(12): "), std::string::npos) << error;
    EXPECT_NE(std::string(error).find("'p5.vrf' didn't return a number"), std::string::npos) << error;
    finish();
}

// The script's texts beside it, written by the whole resource manager and read by the run
// through ulsmere's build of it (this program loads no other resource manager).
TEST_F(Sequencer, AnInstallationScriptReadsItsTextsInTheRunsLanguage)
{
    // The process number is needed because /proc/self would mean ldd or the shell, not this test
    // program. `|| true` covers grep's failing status when nothing matches, which is the wanted
    // case.
    EXPECT_EQ(output_of("ldd /proc/" + std::to_string(getpid()) + "/exe | grep -E 'libquorvel|libkolvane' || true"), "");
    // The three lookups cover three outcomes: "greeting" has a text for us and gives "Howdy", not
    // "Hello"; "title" has a single text without a language and gives "Three"; "missing" is absent
    // and gives its second argument. The script copies and registers nothing, so nothing has to be
    // removed.
    write(dist + "/p3/p3.ins", "{\n  add(order, nls(\"greeting\", \"none\"));\n  add(order, nls(\"title\", \"none\"));\n"
                               "  add(order, nls(\"missing\", \"fallback\"));\n}\n");
    std::string texts = dist + "/p3/p3.us";
    // The writer runs as a separate process, so its resource manager is not loaded into this
    // program, and it works from the temporary folder.
    int status = system(("cd '" + folder.str() + "' && '" + std::string(TEXT_RESOURCE_WRITER) + "' '" + texts +
                         "' 'greeting.default=Hello' 'greeting.us=Howdy' 'greeting.de=Hallo' 'title=Three'")
                            .c_str());
    ASSERT_EQ(status, 0);
    ASSERT_EQ(start({"/install", "three", "/prd", dist, "/silent"}), 0) << error_text;
    char *error = nullptr;
    EXPECT_EQ(yvsqip(sequencer, "three", 0, &error), 0) << (error ? error : "");
    keep(error);
    EXPECT_EQ(order(), (std::vector<std::string>{"Howdy", "Three", "fallback"}));
    finish();

    // Without the text file every lookup gives its default.
    fs::remove(texts);
    ASSERT_EQ(start({"/install", "three", "/prd", dist, "/silent"}), 0) << error_text;
    EXPECT_EQ(yvsqip(sequencer, "three", 0, &error), 0) << (error ? error : "");
    keep(error);
    EXPECT_EQ(order(), (std::vector<std::string>{"none", "none", "fallback"}));
}

TEST_F(Sequencer, SecondVerifyAddsNoSpaceAndScopesKeepTheirParents)
{
    // The marks are added only when the values match: the first verify must give the 1000 that
    // p5.vrf returns, the second 0. A wrong value shows as a missing entry in `order`.
    write(dist + "/p3/p3.vrf", "{\n  a = verify(five);\n  b = verify(five);\n"
                               "  if (a == 1000) add(order, \"first 1000\");\n  if (b == 0) add(order, \"second 0\");\n"
                               "  return(1000);\n}\n");
    // p5 is a child of p3: its scope is made under p3's and outlives nothing it needs.
    write(dist + "/nt.prd",
          "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description Volume\n"
          "5 five three \"p5\" \"1.0\" \"Five\" \"p5\" 4120 true false false \"\" \"\"\n"
          "3 three root \"p3\" \"1.2a\" \"Three\" \"p3\" 4120 true false false \"\" \"\"\n");
    // three's scope outlives its installation while five's, made under it, is alive: the hook
    // after the installation installs five, whose script reads what three's script left.
    write(dist + "/p3/p3.ins", "{\n  marker = \"kept by three\";\n  add(order, \"3\");\n}\n");
    // five's script does not set `marker`, so it can find the value only through the scope of its
    // parent, three. Were that scope dropped when three's own script ended, the last entry would
    // not be "kept by three".
    write(dist + "/p5/p5.ins", "{\n  add(order, marker);\n}\n");
    write(dist + "/user.pin", "{\n  install(five);\n}\n");
    ASSERT_EQ(start({"/install", "three", "/prd", dist, "/silent"}), 0);
    char *error = nullptr;
    EXPECT_EQ(yvsqip(sequencer, "three", 0, &error), 0) << (error ? error : "");
    keep(error);
    EXPECT_EQ(order(), (std::vector<std::string>{"first 1000", "second 0", "3", "kept by three"}))
        << "the second verify adds zero space; a sub-product's scope keeps its parent's";
    finish();
}

TEST_F(Sequencer, FaultsAreRefusedSoundly)
{
    // A start-up script that other users may write is not run.
    chmod((installer + "/win32.stp").c_str(), 0666);
    // The refusal comes from the start, not the creation, so a sequencer exists; its
    // `error_detail` is read before finish() ends it.
    EXPECT_EQ(start({"/silent"}), 1);
    EXPECT_NE(std::string(sequencer->error_detail ? sequencer->error_detail : "").find("may be changed by other users"),
              std::string::npos);
    finish();
    // The mode is put back because the next start in this test needs the script to be accepted.
    chmod((installer + "/win32.stp").c_str(), 0644);

    // A result file that cannot be opened is said, not skipped.
    ASSERT_EQ(start({"/silent", "/resultMessage", folder.file("no/such/dir/result.txt")}), 0);
    int32_t code = 0;
    // The start accepts the path, whose folder does not exist; the failure appears only when
    // yvsqpxt has a result to write.
    EXPECT_EQ(yvsqpxt(sequencer, &code), 29);
    finish();

    // Texts longer than the record's fields are refused before anything is copied.
    char *error = nullptr;
    std::string program = installer + "/setup";
    // yvsqin is called directly because start() passes a fixed language. finish() has left the
    // pointer null, and a refused creation must leave it so; TearDown then has nothing to end.
    EXPECT_EQ(yvsqin(nullptr, program.c_str(), std::string(257, 'A').c_str(), &sequencer, &error), -1);
    keep(error);
    EXPECT_EQ(sequencer, nullptr);
    setenv("QUENDAL_HOME", ("C:\\" + std::string(300, 'h')).c_str(), 1);
    EXPECT_EQ(yvsqin(nullptr, program.c_str(), "AMERICAN_AMERICA.US7ASCII", &sequencer, &error), -1);
    keep(error);
    // The variable belongs to the whole process, so the 303-character home is replaced at once,
    // before a failed check or another test can meet it.
    setenv("QUENDAL_HOME", "C:\\quendal", 1);
    EXPECT_EQ(sequencer, nullptr);
    EXPECT_EQ(std::string(getcwd(now, sizeof now)), std::string(cwd)) << "a refused start leaves the directory";
    // No sequencer is left whose ending would restore the directory, so the test returns there
    // itself; later tests then start from the right place even if the check above failed.
    ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
