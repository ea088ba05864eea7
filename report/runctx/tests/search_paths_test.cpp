// Search paths: list building from configuration variables with the product-home default,
// list splitting, the extension order of a lookup, database names, and the temporary
// directory check.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ca_element.h"
#include "datacache/ca_vm.h"
#include "run_fixture.h"
#include "temporary_folder.h"

namespace fs = std::filesystem;

namespace {

// dir is taken from folder, so folder has to be declared first. run is built before the
// constructor body changes the environment. The environment belongs to the whole process and is
// not restored afterwards; instead every new Paths clears the three path variables, so a value set
// by one test does not reach the next.
struct Paths {
    TemporaryFolder folder{"paths-test"};
    fs::path dir = folder.path();
    TestRun run;
    Paths()
    {
        unsetenv("TARVEX25_PATH");
        unsetenv("QUENDAL_PATH");
        unsetenv("TARVEX25_TMP");
        // The fixture does not create this folder. Tests that compare against it check the text of
        // a list, not that the directory exists.
        setenv("YM25", (dir / "home").c_str(), 1);
    }
    // The unnamed stream is destroyed at the end of its statement, so the file is closed and on
    // disk before a lookup runs.
    void touch(const fs::path &p)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // A null list reads as an empty one. The database entry is shown as a fixed mark, because it
    // is recognised by its kind rather than by its text.
    std::vector<std::string> texts(ca_list *list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; list && i < calpnitems(run.rc->ca, list); ++i) {
            auto *e = reinterpret_cast<ca_element *>(calpitem(run.rc->ca, list, i));
            out.push_back(e->kind == CAELD_DATABASE ? "<DB>" : e->text);
        }
        return out;
    }
    // Returns the result code together with the name found: the tests expect 1 for a file, 2 for a
    // database hit and 0 for nothing. The buffer is not cleared here and is read even after a
    // miss, so path_find_file has to leave a terminated string in every case.
    std::pair<int32_t, std::string> find(ca_list *list, const std::string &name, uint32_t flags)
    {
        char out[4096];
        uint32_t size = sizeof out;
        int32_t r = path_find_file(run.rc, list, name.c_str(), flags, out, &size);
        return {r, out};
    }
};

TEST(SearchPaths, WithoutPathVariablesDefinitionsAreLookedUpInTheProductHome)
{
    Paths p;
    ASSERT_EQ(path_init_search_paths(p.run.rc), 0u);
    const std::string home = (p.dir / "home").string();
    EXPECT_EQ(p.texts(p.run.rc->search_paths[PATH_HOME]), std::vector<std::string>{home});
    EXPECT_EQ(p.texts(p.run.rc->search_paths[PATH_GENERAL]), std::vector<std::string>{home});
    EXPECT_EQ(p.texts(p.run.rc->search_paths[PATH_REPORTS]), std::vector<std::string>{home});
    // Printer definitions default to a subdirectory of the home; the three lists above default to
    // the home itself. The temporary list below has no default and stays empty.
    EXPECT_EQ(p.texts(p.run.rc->search_paths[PATH_PRINTERS]), std::vector<std::string>{home + "/printers"});
    EXPECT_TRUE(p.texts(p.run.rc->search_paths[PATH_TEMP]).empty());
}

TEST(SearchPaths, BothVariablesAreJoinedAndExpanded)
{
    Paths p;
    // The blanks at both ends must be trimmed and %YM25% replaced by the home. The second
    // variable's value then follows after a semicolon, which gives three entries in order.
    setenv("TARVEX25_PATH", " /a;%YM25%/lib ", 1);
    setenv("QUENDAL_PATH", "/q", 1);
    char *expanded = nullptr;
    ca_list *list = path_build_search_list(p.run.rc, "TARVEX25_PATH", "QUENDAL_PATH", nullptr, nullptr, &expanded);
    const std::string home = (p.dir / "home").string();
    EXPECT_EQ(std::string(expanded), "/a;" + home + "/lib;/q");
    EXPECT_EQ(p.texts(list), (std::vector<std::string>{"/a", home + "/lib", "/q"}));
    // The expanded text and the list are separate results; the caller releases each with its own
    // function.
    rmem_free(p.run.rc, expanded);
    path_free_list(p.run.rc, list);
}

TEST(SearchPaths, SplittingSkipsEmptyPiecesAndKnowsTheDatabase)
{
    Paths p;
    // The doubled semicolon encloses an empty piece, so four separated pieces give three entries.
    // DB becomes a database entry instead of a directory of that name.
    ca_list *list = path_split_list(p.run.rc, "DB;/first;;/second");
    EXPECT_EQ(p.texts(list), (std::vector<std::string>{"<DB>", "/first", "/second"}));
    path_free_list(p.run.rc, list);
}

TEST(SearchPaths, ValueTooLongIsShownAndIgnored)
{
    Paths p;
    setenv("TARVEX25_PATH", std::string(5000, 'x').c_str(), 1);
    // The overlong value is dropped as a whole, not shortened: the list holds just the default
    // passed as fallback, exactly as if the variable had not been set, apart from the one message.
    ca_list *list = path_build_search_list(p.run.rc, "TARVEX25_PATH", nullptr, nullptr, "/fallback", nullptr);
    EXPECT_EQ(p.texts(list), std::vector<std::string>{"/fallback"});
    ASSERT_EQ(p.run.messages().size(), 1u);
    EXPECT_EQ(p.run.messages()[0],
              "KVX-0252: Value of the configuration variable TARVEX25_PATH is too long; the variable is ignored.");
    path_free_list(p.run.rc, list);
}

// Directory order outranks extension order. Folder one holds just emp.rdf and folder two holds
// both files, so the search through both must stop at one/emp.rdf although two has the preferred
// emp.rep.
TEST(SearchPaths, ExtensionsAreTriedInTheirOrderThenEachDirectory)
{
    Paths p;
    p.touch(p.dir / "one" / "emp.rdf");
    p.touch(p.dir / "two" / "emp.rep");
    p.touch(p.dir / "two" / "emp.rdf");
    const std::string list_text = (p.dir / "one").string() + ";" + (p.dir / "two").string();
    ca_list *list = path_split_list(p.run.rc, list_text.c_str());
    // rep comes before rdf, but the first directory holding either wins.
    auto hit = p.find(list, "emp", PATH_FILES | PATH_RDF | PATH_REP);
    EXPECT_EQ(hit.first, 1);
    EXPECT_EQ(hit.second, (p.dir / "one" / "emp.rdf").string());
    // With folder two alone, both extensions are present in the same directory, so here the
    // extension order decides and emp.rep is returned.
    ca_list *second = path_split_list(p.run.rc, (p.dir / "two").c_str());
    hit = p.find(second, "emp", PATH_FILES | PATH_RDF | PATH_REP);
    EXPECT_EQ(hit.second, (p.dir / "two" / "emp.rep").string());
    // Neither file has the extension asked for. The miss must also empty the output name, so a
    // caller cannot pick up the previous hit.
    hit = p.find(second, "emp", PATH_FILES | PATH_SQL);
    EXPECT_EQ(hit.first, 0);
    EXPECT_EQ(hit.second, "");
    path_free_list(p.run.rc, list);
    path_free_list(p.run.rc, second);
}

TEST(SearchPaths, NameWithDirectoryAndExtensionNeverWalksTheList)
{
    Paths p;
    p.touch(p.dir / "own" / "x.sql");
    // This file has the same name in the listed directory. It is the bait: if the list were
    // walked, the missing file below would be reported as found here.
    p.touch(p.dir / "lib" / "x.sql");
    ca_list *list = path_split_list(p.run.rc, (p.dir / "lib").c_str());
    auto hit = p.find(list, (p.dir / "own" / "x.sql").string(), PATH_FILES);
    EXPECT_EQ(hit.first, 1);
    EXPECT_EQ(hit.second, (p.dir / "own" / "x.sql").string());
    hit = p.find(list, (p.dir / "gone" / "x.sql").string(), PATH_FILES);
    EXPECT_EQ(hit.first, 0);
    path_free_list(p.run.rc, list);
}

// The last name and mask handed to the lookup, kept so the test can see what path_find_file passed
// on. They are overwritten at each call and not reset between tests.
std::string g_looked_up;
uint32_t g_mask = 0;
// Stands in for the database: it knows the one name EMP, compared with case, and answers 1 for it
// and 0 for anything else.
int32_t lookup(run_context *, const char *name, uint32_t mask)
{
    g_looked_up = name;
    g_mask = mask;
    return std::string(name) == "EMP";
}

TEST(SearchPaths, DatabaseNamesDropTheConnectedUsersQualifier)
{
    Paths p;
    p.run.rc->connect_string = "scott/tiger@orders";
    p.run.rc->store_lookup = lookup;
    // The qualifier SCOTT matches the user scott of the connect string without regard to case, so
    // the lookup is asked for plain EMP. With SCOTT still in front, the lookup above would answer
    // 0.
    auto hit = p.find(nullptr, "DB:SCOTT.EMP", PATH_DB | PATH_REP);
    EXPECT_EQ(hit.first, 2);
    EXPECT_EQ(g_looked_up, "EMP");
    // The mask passed on carries the wanted kind but not the flag PATH_DB itself: PATH_REP arrives
    // as 2, and further down PATH_DOZ arrives as 8.
    EXPECT_EQ(g_mask, 2u);
    // Here the name has no DB: prefix. The database entry in the list sends the search to the
    // lookup, and the hit is reported as 2 even though files were allowed too.
    ca_list *list = path_split_list(p.run.rc, "DB");
    hit = p.find(list, "EMP", PATH_DB | PATH_FILES | PATH_DOZ);
    EXPECT_EQ(hit.first, 2);
    EXPECT_EQ(g_mask, 8u);
    path_free_list(p.run.rc, list);
    // Without a lookup function a database name is simply not found; the null pointer must not be
    // called.
    p.run.rc->store_lookup = nullptr;
    EXPECT_EQ(p.find(nullptr, "DB:EMP", PATH_DB).first, 0);
}

TEST(SearchPaths, TemporaryDirectoryTakesAFile)
{
    Paths p;
    setenv("TARVEX25_TMP", p.dir.c_str(), 1);
    char out[4096];
    EXPECT_EQ(path_temp_file_name(p.run.rc, nullptr, "work.dat", out), 0u);
    EXPECT_EQ(std::string(out), (p.dir / "work.dat").string());
    EXPECT_EQ(tmp_check_directory(p.run.rc), 0u);
    // Neither forming the name nor checking the directory may leave a file behind.
    EXPECT_TRUE(fs::is_empty(p.dir));
}

// The run's message for a temporary directory `dir`/missing that is not there.
std::string missing_folder(const fs::path &dir)
{
    return "KVX-0118: No file can be created in the temporary directory " + (dir / "missing").string() +
           ": No such file or directory.";
}

TEST(SearchPaths, TemporaryDirectoryThatCannotTakeAFileGives118)
{
    Paths p;
    setenv("TARVEX25_TMP", (p.dir / "missing").c_str(), 1);
    char out[4096];
    // An empty file name is enough to make the directory be probed. The failure shows twice, as
    // the returned code and as message 118 in the run.
    EXPECT_EQ(path_temp_file_name(p.run.rc, nullptr, "", out), caxidencode("caxer", 0));
    ASSERT_EQ(p.run.messages().size(), 1u);
    EXPECT_EQ(p.run.messages()[0], missing_folder(p.dir));
}

TEST(SearchPaths, VirtualFilePagesIntoTheTemporaryDirectory)
{
    Paths p;
    setenv("TARVEX25_TMP", p.dir.c_str(), 1);
    p.run.rc->temp_file_word = 7;
    ca_virtual_memory *vm = tmp_create_virtual_file(p.run.rc, 4096, 3);
    ASSERT_NE(vm, nullptr);
    // Joining an empty name adds a trailing separator, so tmpdir has to end in one as well.
    // Normalising both sides removes differences such as doubled separators.
    EXPECT_EQ(fs::path(vm->tmpdir).lexically_normal(), (p.dir / "").lexically_normal());
    EXPECT_EQ(vm->paging, 1u);
    EXPECT_EQ(vm->arena_count, 3);
    // The client number comes from temp_file_word, set to 7 above.
    EXPECT_EQ(vm->client, 7u);
    EXPECT_EQ(vm->handles_per_block, 1024);
    ca_memory_handle *h = cavalloc(vm, 3000);
    EXPECT_NE(h, nullptr);
    // The handle h is not released first; destroying the memory with a live handle must still
    // succeed.
    EXPECT_EQ(cavdestroy(vm), 0u);

    // The variable is read again at each creation, so the change takes effect at once. A failed
    // probe gives a null result and a message.
    setenv("TARVEX25_TMP", (p.dir / "missing").c_str(), 1);
    EXPECT_EQ(tmp_create_virtual_file(p.run.rc, 4096, 3), nullptr);
    EXPECT_EQ(p.run.messages(), std::vector<std::string>{missing_folder(p.dir)});
}

TEST(SearchPaths, TheRunsCheckedDirectoryTakesItsVirtualFilesAndAnyOtherIsStillProbed)
{
    Paths p;
    setenv("TARVEX25_TMP", p.dir.c_str(), 1);
    ASSERT_EQ(tmp_check_directory(p.run.rc), 0u);
    ASSERT_NE(p.run.rc->checked_temp_directory, nullptr);
    // Two rounds show that the remembered directory can be used repeatedly and that destroying the
    // memory leaves no paging file in it.
    for (int i = 0; i < 2; ++i) {
        ca_virtual_memory *vm = tmp_create_virtual_file(p.run.rc, 4096, 2);
        ASSERT_NE(vm, nullptr);
        EXPECT_EQ(fs::path(vm->tmpdir).lexically_normal(), (p.dir / "").lexically_normal());
        EXPECT_EQ(cavdestroy(vm), 0u);
    }
    EXPECT_TRUE(p.run.messages().empty());
    EXPECT_TRUE(fs::is_empty(p.dir));

    // This differs from the remembered directory, so the earlier successful check does not cover
    // it: it is probed, and creation fails with its message.
    setenv("TARVEX25_TMP", (p.dir / "missing").c_str(), 1);
    EXPECT_EQ(tmp_create_virtual_file(p.run.rc, 4096, 2), nullptr);
    EXPECT_EQ(p.run.messages(), std::vector<std::string>{missing_folder(p.dir)});
    // A check that fails forgets the directory checked before it.
    EXPECT_NE(tmp_check_directory(p.run.rc), 0u);
    EXPECT_EQ(p.run.rc->checked_temp_directory, nullptr);
    // Nothing is remembered at this point, so the good directory must be accepted on its own
    // probe.
    setenv("TARVEX25_TMP", p.dir.c_str(), 1);
    ca_virtual_memory *vm = tmp_create_virtual_file(p.run.rc, 4096, 2);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(cavdestroy(vm), 0u);
}

TEST(SearchPaths, CheckingAnExistingFileLeavesItsContents)
{
    Paths p;
    const fs::path file = p.dir / "keep.txt";
    // The stream closes at the end of this statement, so all 8 bytes are on disk before the check.
    // A check that opened the file for truncation would leave size 0.
    std::ofstream(file) << "contents";
    EXPECT_EQ(path_can_create_file(p.run.rc, file.c_str()), 1);
    EXPECT_EQ(fs::file_size(file), 8u);
    // A name that does not exist yet is also answered with 1, but whatever the check creates to
    // find out must be gone afterwards.
    EXPECT_EQ(path_can_create_file(p.run.rc, (p.dir / "new.txt").c_str()), 1);
    EXPECT_FALSE(fs::exists(p.dir / "new.txt"));
}

} // namespace
