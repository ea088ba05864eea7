// The distribution-file operations against real files: product lists and overlays read and
// written as crudini reads and writes them, product files loaded, saved and loaded again, and
// the check that refuses to write over a file somebody changed meanwhile (touch, cmp).
#include "pendrax_model.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kChanged[] = "The file was changed by another program since it was read.";

class DistributionFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        std::ifstream in(std::string(ULSMERE_MSG_DIR) + "/yvnUS.MSB", std::ios::binary);
        std::ofstream(folder.file("yvnUS.MSB"), std::ios::binary) << in.rdbuf();
        ASSERT_EQ(chdir(folder.str().c_str()), 0);
        ASSERT_EQ(yvdxin(), 0);
    }
    void TearDown() override
    {
        yvdxfm(message);
        EXPECT_EQ(yvdxds(), 0);
        EXPECT_EQ(chdir(cwd), 0);
    }

    std::string write(const std::string &name, const std::string &bytes)
    {
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
        return folder.file(name);
    }
    std::string read(const std::string &name)
    {
        std::ifstream in(folder.file(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string shell(const std::string &command, int expected = 0)
    {
        int status = -1;
        std::string out = run_command("cd '" + folder.str() + "' && " + command + " 2>&1", &status);
        EXPECT_EQ(status, expected) << command << ": " << out;
        return out;
    }
    // What crudini reads for the key, without its line end.
    std::string crudini(const std::string &file, const std::string &section, const std::string &key)
    {
        std::string out = shell("crudini --get " + file + " '" + section + "' '" + key + "'");
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    // The message a failure left, taken so the next one starts empty.
    std::string said()
    {
        std::string text = message ? message : "";
        yvdxfm(message);
        message = nullptr;
        return text;
    }
    static std::vector<std::string> taken(char **array, int count)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i) {
            texts.push_back(array[i]);
            yvdxfm(array[i]);
        }
        yvdxfm(array);
        return texts;
    }
    static std::vector<std::string> split(const std::string &list)
    {
        std::vector<std::string> items;
        std::stringstream in(list);
        for (std::string item; std::getline(in, item, ',');)
            if (!item.empty())
                items.push_back(item);
        return items;
    }
    static std::string taken_text(char *text)
    {
        std::string copy = text ? text : "(none)";
        yvdxfm(text);
        return copy;
    }

    char cwd[4096];
    char *message = nullptr;
    TemporaryFolder folder{"pendrax-dx"};
};

// ---- Product lists ----

const char kProductList[] =
    "[General]\nFORMAT_VERSION=1.0.0.0.0\nRELEASE=base,, full\nBUILD=17\n"
    "[base]\nVERSION=1.0\nDESCRIPTION=Base tools\nPART_NUMBER=A-1\nPACKAGES=core,net\n"
    "[ full]\nVERSION=2.0\nPACKAGES=core\n"
    "[core]\nNAME=Core\nVERSION=3\nOS=linux\nMEDIA=CD1\nCHECKSUM=abc\n"
    "[net]\nNAME=Net\nMEDIA=CD2\n"
    "[Overlays]\nNames=o1\n";

std::vector<std::string> releases_of(yvdxlhandle *list, char **message)
{
    char **names = nullptr;
    int16_t count = -1;
    EXPECT_EQ(yvdxlgl(list, &names, &count, message), 0);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(names[i]);
        yvdxfm(names[i]);
    }
    yvdxfm(names);
    return texts;
}

std::vector<std::string> packages_of(yvdxlhandle *list, const char *release, char **message)
{
    char **keys = nullptr;
    int16_t count = -1;
    EXPECT_EQ(yvdxlgp(list, release, &keys, &count, message), 0);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(keys[i]);
        yvdxfm(keys[i]);
    }
    yvdxfm(keys);
    return texts;
}

TEST_F(DistributionFiles, ProductListReadsAsCrudiniDoesAndSharesPackages)
{
    write("pl.ini", kProductList);
    yvdxlhandle *list = yvdxll(folder.file("pl.ini").c_str(), &message);
    ASSERT_NE(list, nullptr) << said();
    EXPECT_EQ(releases_of(list, &message), split(crudini("pl.ini", "General", "RELEASE")));
    EXPECT_EQ(releases_of(list, &message), (std::vector<std::string>{"base", " full"}));
    EXPECT_EQ(packages_of(list, "base", &message), split(crudini("pl.ini", "base", "PACKAGES")));
    EXPECT_EQ(packages_of(list, " full", &message), split(crudini("pl.ini", " full", "PACKAGES")));

    char *text = nullptr;
    ASSERT_EQ(yvdxlgpn(list, "BASE", &text, &message), 0);
    EXPECT_EQ(taken_text(text), "A-1") << "the part number, not the version";
    ASSERT_EQ(yvdxlgin(list, "base", &text, &message), 0);
    EXPECT_EQ(text, nullptr) << "no install text until one is set";

    // One record for "core", reached from both releases: a NAME set once is the one both write.
    EXPECT_EQ(yvdxlpsn(list, "CORE", "Kernel", &message), 0);
    ASSERT_EQ(yvdxls(list, 0, &message), 0) << said();
    EXPECT_EQ(crudini("pl.ini", "core", "NAME"), "Kernel");
    EXPECT_EQ(crudini("pl.ini", "General", "FORMAT_VERSION"), "1.0.0.0.0");
    // Keys and sections the interface does not know come back as they were, MEDIA too.
    EXPECT_EQ(crudini("pl.ini", "General", "BUILD"), "17");
    EXPECT_EQ(crudini("pl.ini", "core", "MEDIA"), "CD1");
    EXPECT_EQ(crudini("pl.ini", "core", "CHECKSUM"), "abc");
    EXPECT_EQ(crudini("pl.ini", "Overlays", "Names"), "o1");

    // Deleting one release gives back its uses: core stays for " full", net goes.
    EXPECT_EQ(yvdxld(list, "base", &message), 0);
    ASSERT_EQ(yvdxls(list, 0, &message), 0) << said();
    EXPECT_EQ(crudini("pl.ini", "core", "NAME"), "Kernel");
    shell("crudini --get pl.ini net", 1);
    shell("crudini --get pl.ini base", 1);
    EXPECT_EQ(yvdxld(list, " FULL", &message), 0);
    ASSERT_EQ(yvdxls(list, 0, &message), 0) << said();
    shell("crudini --get pl.ini core", 1);
    EXPECT_EQ(crudini("pl.ini", "Overlays", "Names"), "o1");
    EXPECT_EQ(yvdxlpgn(list, "core", &text, &message), 1029);
    EXPECT_NE(said(), "");
    EXPECT_EQ(yvdxlr(list, &message), 0);
}

TEST_F(DistributionFiles, ProductListEditedByCrudiniLoadsAndReleasesAreChecked)
{
    shell("crudini --set pl.ini General RELEASE r1 && crudini --set pl.ini r1 PACKAGES p,q && "
          "crudini --set pl.ini p NAME Pee && crudini --set pl.ini r1 DESCRIPTION 'first one'");
    yvdxlhandle *list = yvdxll(folder.file("pl.ini").c_str(), &message);
    ASSERT_NE(list, nullptr) << said();
    char *text = nullptr;
    ASSERT_EQ(yvdxlgd(list, "r1", &text, &message), 0);
    EXPECT_EQ(taken_text(text), "first one");
    ASSERT_EQ(yvdxlpgn(list, "p", &text, &message), 0);
    EXPECT_EQ(taken_text(text), "Pee");
    ASSERT_EQ(yvdxlpgn(list, "q", &text, &message), 0);
    EXPECT_EQ(taken_text(text), "") << "a package without a section has empty fields";

    // A release differing only in case is the same release: message 2686, nothing added.
    EXPECT_EQ(yvdxli(list, "R1", &message), 0);
    EXPECT_EQ(said(), "A release of that name is there already.");
    EXPECT_EQ(releases_of(list, &message).size(), 1u);
    EXPECT_EQ(yvdxlgv(list, "r2", &text, &message), 1020);
    EXPECT_EQ(said(), "There is no release of that name.");

    EXPECT_EQ(yvdxli(list, "r2", &message), 0);
    const char *keys[] = {"q", "s"};
    EXPECT_EQ(yvdxlsp(list, "r2", keys, 2, &message), 0);
    EXPECT_EQ(yvdxlsv(list, "r2", "9.1", &message), 0);
    ASSERT_EQ(yvdxls(list, 0, &message), 0) << said();
    EXPECT_EQ(crudini("pl.ini", "General", "RELEASE"), "r1,r2");
    EXPECT_EQ(crudini("pl.ini", "r2", "PACKAGES"), "q,s");
    EXPECT_EQ(crudini("pl.ini", "r2", "VERSION"), "9.1");
    EXPECT_EQ(crudini("pl.ini", "s", "NAME"), "s");
    EXPECT_EQ(yvdxlr(list, &message), 0);
    EXPECT_EQ(yvdxls(nullptr, 0, &message), 1019);
}

TEST_F(DistributionFiles, ProductListOfAnotherFormatIsRefusedWithTheMessageUntouched)
{
    write("pl.ini", "[General]\nFORMAT_VERSION=2.0\nRELEASE=a\n");
    char sentinel[] = "untouched";
    char *out = sentinel;
    EXPECT_EQ(yvdxll(folder.file("pl.ini").c_str(), &out), nullptr);
    EXPECT_EQ(out, sentinel);

    // No General section at all: format 1.0.0.0.0 and no releases.
    write("empty.ini", "[Other]\nX=1\n");
    yvdxlhandle *list = yvdxll(folder.file("empty.ini").c_str(), &message);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(releases_of(list, &message).empty());
    EXPECT_EQ(yvdxlr(list, &message), 0);
}

TEST_F(DistributionFiles, ProductListSaveRefusesAFileChangedOnDisk)
{
    write("pl.ini", kProductList);
    yvdxlhandle *list = yvdxll(folder.file("pl.ini").c_str(), &message);
    ASSERT_NE(list, nullptr);
    // Unchanged: nothing written, even by a file that changed meanwhile.
    shell("touch -d '2020-01-01 00:00:00' pl.ini && cp -p pl.ini before.ini");
    EXPECT_EQ(yvdxls(list, 0, &message), 0);
    shell("cmp pl.ini before.ini");
    EXPECT_EQ(yvdxlr(list, &message), 0);

    list = yvdxll(folder.file("pl.ini").c_str(), &message);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(yvdxlsd(list, "base", "edited", &message), 0);
    shell("touch -d '2021-06-01 12:00:00' pl.ini && cp -p pl.ini before.ini");
    EXPECT_EQ(yvdxls(list, 0, &message), 1007);
    EXPECT_EQ(said(), kChanged);
    shell("cmp pl.ini before.ini");
    // The edit is still in the handle: forcing writes it.
    EXPECT_EQ(yvdxls(list, 1, &message), 0);
    EXPECT_EQ(crudini("pl.ini", "base", "DESCRIPTION"), "edited");
    // Two saves after changes both write: each records the time it left.
    EXPECT_EQ(yvdxlsd(list, "base", "second", &message), 0);
    EXPECT_EQ(yvdxls(list, 0, &message), 0) << said();
    EXPECT_EQ(crudini("pl.ini", "base", "DESCRIPTION"), "second");
    EXPECT_EQ(yvdxlsd(list, "base", "third", &message), 0);
    EXPECT_EQ(yvdxls(list, 0, &message), 0) << said();
    EXPECT_EQ(crudini("pl.ini", "base", "DESCRIPTION"), "third");
    // A file removed meanwhile is a change too.
    EXPECT_EQ(yvdxlsd(list, "base", "fourth", &message), 0);
    shell("rm pl.ini");
    EXPECT_EQ(yvdxls(list, 0, &message), 1007);
    EXPECT_EQ(said(), kChanged);
    EXPECT_EQ(yvdxlr(list, &message), 0);
}

// A save that cannot write all its bytes (here the process may write no file longer than 64
// bytes) leaves the file as it was.
TEST_F(DistributionFiles, ASaveThatCannotBeWrittenWholeLeavesTheFileAsItWas)
{
    write("pl.ini", kProductList);
    yvdxlhandle *list = yvdxll(folder.file("pl.ini").c_str(), &message);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(yvdxlsd(list, "base", "edited", &message), 0);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*was)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t saved = yvdxls(list, 1, &message);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, was);
    EXPECT_NE(saved, 0);
    said();
    EXPECT_EQ(read("pl.ini"), kProductList);
    EXPECT_EQ(shell("ls"), "pl.ini\nyvnUS.MSB\n") << "no half-written file is left beside it";
    // With room again the same edit is written.
    EXPECT_EQ(yvdxls(list, 1, &message), 0) << said();
    EXPECT_EQ(crudini("pl.ini", "base", "DESCRIPTION"), "edited");
    EXPECT_EQ(yvdxlr(list, &message), 0);
}

TEST_F(DistributionFiles, OnlyAMissingFileIsMadeEmpty)
{
    yvdxlhandle *list = yvdxll(folder.file("new.ini").c_str(), &message);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(releases_of(list, &message).empty());
    EXPECT_EQ(read("new.ini"), "");
    EXPECT_EQ(yvdxlr(list, &message), 0);

    // Something there that cannot be read is left as it is.
    shell("mkdir taken.ini && touch taken.ini/inside");
    EXPECT_EQ(yvdxll(folder.file("taken.ini").c_str(), &message), nullptr);
    EXPECT_EQ(said(), "The file cannot be made, or its time cannot be read.");
    EXPECT_EQ(yvdxol(folder.file("taken.ini").c_str(), &message), nullptr);
    EXPECT_EQ(said(), "The file cannot be made, or its time cannot be read.");
    shell("test -f taken.ini/inside");
    if (geteuid() != 0) {
        write("locked.ini", kProductList);
        chmod(folder.file("locked.ini").c_str(), 0);
        EXPECT_EQ(yvdxll(folder.file("locked.ini").c_str(), &message), nullptr);
        chmod(folder.file("locked.ini").c_str(), 0644);
        EXPECT_EQ(read("locked.ini"), kProductList);
    }
}

// ---- Overlays ----

TEST_F(DistributionFiles, OverlaysAreWrittenInTheirExactFormAndReadByCrudini)
{
    write("ov.ini", "[Overlays]\nNames=a,,b\n\n[a]\nDescription=First\nProducts=p1,p2\n\n[b]\nProducts=p3\n");
    yvdxohandle *overlays = yvdxol(folder.file("ov.ini").c_str(), &message);
    ASSERT_NE(overlays, nullptr) << said();
    char **names = nullptr;
    uint16_t count = 0;
    ASSERT_EQ(yvdxogl(overlays, &names, &count, &message), 0);
    EXPECT_EQ(taken(names, count), split(crudini("ov.ini", "Overlays", "Names")));
    char **products = nullptr;
    ASSERT_EQ(yvdxogm(overlays, "A", &products, &count, &message), 0);
    EXPECT_EQ(taken(products, count), split(crudini("ov.ini", "a", "Products")));
    char sentinel[] = "untouched";
    char *text = sentinel;
    EXPECT_EQ(yvdxogd(overlays, "b", &text, &message), 0);
    EXPECT_EQ(text, sentinel) << "no description: the out text is left alone";

    // A description change alone marks the handle, so an unforced save writes.
    EXPECT_EQ(yvdxosd(overlays, "b", "Second", &message), 0);
    const char *replaced[] = {"p4"};
    EXPECT_EQ(yvdxosm(overlays, "a", replaced, 1, &message), 0);
    ASSERT_EQ(yvdxos(overlays, 0, &message), 0) << said();
    EXPECT_EQ(read("ov.ini"), "[Overlays]\nNames=a,b\n\n[a]\nDescription=First\nProducts=p4\n\n[b]\n"
                              "Description=Second\nProducts=p3");
    EXPECT_EQ(crudini("ov.ini", "b", "Description"), "Second");
    EXPECT_EQ(crudini("ov.ini", "a", "Products"), "p4");

    EXPECT_EQ(yvdxod(overlays, "zz", &message), 1018);
    EXPECT_EQ(said(), "There is no overlay of that name.");
    EXPECT_EQ(yvdxosd(overlays, "zz", "x", &message), 1023);
    EXPECT_EQ(said(), "There is no overlay of that name.");
    EXPECT_EQ(yvdxor(overlays, &message), 0);
}

TEST_F(DistributionFiles, OverlaysSaveRefusesAFileChangedOnDiskAndKeepsUnknownKeys)
{
    shell("crudini --set ov.ini Overlays Names x && crudini --set ov.ini x Products q && "
          "crudini --set ov.ini x Owner ops && crudini --set ov.ini Extra Key value");
    yvdxohandle *overlays = yvdxol(folder.file("ov.ini").c_str(), &message);
    ASSERT_NE(overlays, nullptr);
    EXPECT_EQ(yvdxoi(overlays, "y", &message), 0);
    shell("touch -d '2020-01-01 00:00:00' ov.ini && cp -p ov.ini before.ini");
    EXPECT_EQ(yvdxos(overlays, 0, &message), 1007);
    EXPECT_EQ(said(), kChanged);
    shell("cmp ov.ini before.ini");
    EXPECT_EQ(yvdxos(overlays, 1, &message), 0);
    EXPECT_EQ(crudini("ov.ini", "Overlays", "Names"), "x,y");
    EXPECT_EQ(crudini("ov.ini", "x", "Owner"), "ops");
    EXPECT_EQ(crudini("ov.ini", "Extra", "Key"), "value");
    EXPECT_EQ(yvdxod(overlays, "X", &message), 0);
    EXPECT_EQ(yvdxos(overlays, 0, &message), 0) << said();
    EXPECT_EQ(crudini("ov.ini", "Overlays", "Names"), "y");
    shell("crudini --get ov.ini x", 1);
    EXPECT_EQ(crudini("ov.ini", "Extra", "Key"), "value");
    EXPECT_EQ(yvdxor(overlays, &message), 0);
}

// ---- Product files ----

const char kProducts[] =
    "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description Volume\n"
    "   1 ui      root   \"ui.ins\" \"3.2\"   \"Interface\"     \"c:\\q\"    300 true     false     false \"Tools\"     \"DISK1\"\n"
    "   2 uiinstver root \"v.ins\"  \"1\"     \"Version\"       \"c:\\q\"      1 false    false     false \"\"          \"\"\n"
    "   3 db      ui     \"db.ins\" \"8\"     \"Database\"      \"d:\\db\"  4096 true     true      true  \"Store\"     \"DISK2\"\n";

std::vector<std::string> cells_of(yvdxphandle *file, const char *name, char **message)
{
    using Getter = int32_t (*)(yvdxphandle *, const char *, char **, char **);
    std::vector<std::string> cells;
    for (Getter get : {yvdxpgi, yvdxpgp, yvdxpgf, yvdxpgv, yvdxpgb, yvdxpgl, yvdxpgs, yvdxpgvs, yvdxpgsl, yvdxpgst,
                       yvdxpgc, yvdxpgx}) {
        char *text = nullptr;
        int32_t status = get(file, name, &text, message);
        cells.push_back(status ? "status " + std::to_string(status) : text ? text : "(none)");
        yvdxfm(text);
    }
    return cells;
}

TEST_F(DistributionFiles, ProductFileLoadsSavesAndLoadsTheSameColumns)
{
    write("nt.prd", kProducts);
    yvdxphandle *file = yvdxpl(folder.file("nt.prd").c_str(), &message);
    ASSERT_NE(file, nullptr) << said();
    char **names = nullptr;
    uint16_t count = 0;
    ASSERT_EQ(yvdxpln(file, &names, &count, &message), 0);
    EXPECT_EQ(taken(names, count), (std::vector<std::string>{"ui", "db"})) << "instver products are left out";
    EXPECT_EQ(cells_of(file, "DB", &message),
              (std::vector<std::string>{"3", "ui", "db.ins", "8", "Database", "d:\\db", "4096", "TRUE", "TRUE", "TRUE",
                                        "Store", "DISK2"}));

    EXPECT_EQ(yvdxpi(file, "net", "4", "net.ins", "2.1", "Network", "c:\\net", "77", &message), 0);
    EXPECT_EQ(yvdxpi(file, "NET", "5", "", "", "", "", "1", &message), 1004);
    EXPECT_EQ(yvdxpsvs(file, "net", "true", &message), 0);
    EXPECT_EQ(yvdxpsc(file, "net", "Sockets", &message), 0);
    EXPECT_EQ(yvdxpsx(file, "net", "DISK3", &message), 0);
    EXPECT_EQ(yvdxpsst(file, "ui", "yes", &message), 0);
    ASSERT_EQ(yvdxps(file, &message), 0) << said();
    std::vector<std::vector<std::string>> before;
    for (const char *name : {"ui", "uiinstver", "db", "net"})
        before.push_back(cells_of(file, name, &message));
    EXPECT_EQ(before[3][7], "TRUE");
    EXPECT_EQ(before[3][10], "Sockets");
    std::string saved = read("nt.prd");
    EXPECT_EQ(saved.rfind("#### Product", 0), 0u) << saved;

    // A second save after another change writes as well.
    EXPECT_EQ(yvdxpsv(file, "db", "9", &message), 0);
    ASSERT_EQ(yvdxps(file, &message), 0) << said();
    before[2][3] = "9";
    EXPECT_NE(read("nt.prd"), saved);
    EXPECT_EQ(yvdxpr(file), 0);

    file = yvdxpl(folder.file("nt.prd").c_str(), &message);
    ASSERT_NE(file, nullptr);
    std::vector<std::vector<std::string>> after;
    for (const char *name : {"ui", "uiinstver", "db", "net"})
        after.push_back(cells_of(file, name, &message));
    EXPECT_EQ(after, before);
    EXPECT_EQ(yvdxpr(file), 0);
}

TEST_F(DistributionFiles, ProductFileSaveRefusesChangedFilesAndUnreadRows)
{
    write("nt.prd", kProducts);
    yvdxphandle *file = yvdxpl(folder.file("nt.prd").c_str(), &message);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(yvdxpss(file, "ui", "301", &message), 0);
    shell("touch -d '2020-01-01 00:00:00' nt.prd && cp -p nt.prd before.prd");
    EXPECT_EQ(yvdxps(file, &message), 1007);
    EXPECT_EQ(said(), kChanged);
    shell("cmp nt.prd before.prd");
    EXPECT_EQ(yvdxpr(file), 0);

    // The third row is malformed: the first two are read, and a save would lose the rest.
    std::string broken = std::string(kProducts) + "   9 bad root oops\n   10 after root \"a\" \"1\" \"A\" \"c\" 1 true false false \"\" \"\"\n";
    broken.replace(broken.find("   3 db"), 0, "   7 mid root 12\n");
    write("broken.prd", broken);
    file = yvdxpl(folder.file("broken.prd").c_str(), &message);
    ASSERT_NE(file, nullptr);
    char **names = nullptr;
    uint16_t count = 0;
    ASSERT_EQ(yvdxpln(file, &names, &count, &message), 0);
    EXPECT_EQ(taken(names, count), (std::vector<std::string>{"ui"}));
    EXPECT_EQ(yvdxpsv(file, "ui", "4", &message), 0);
    EXPECT_EQ(yvdxps(file, &message), 1007);
    EXPECT_NE(said(), "");
    EXPECT_EQ(read("broken.prd"), broken);
    EXPECT_EQ(yvdxpr(file), 0);

    // A missing product file is made empty and has no products.
    file = yvdxpl(folder.file("none.prd").c_str(), &message);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(yvdxpln(file, &names, &count, &message), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(yvdxpr(file), 0);
    EXPECT_EQ(read("none.prd"), "");
}

// ---- Registration files ----

std::vector<std::string> dependencies_of(yvdxrhandle *file, const char *name, char **message)
{
    uint16_t count = 0;
    char **names = nullptr;
    EXPECT_EQ(yvdxrgr(file, name, &count, &names, message), 0);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(names[i]);
        yvdxfm(names[i]);
    }
    yvdxfm(names);
    return texts;
}

TEST_F(DistributionFiles, RegistrationFileIsMadeOnceThenWrittenAlignedAndReadBack)
{
    shell("mkdir -p home/zqninst");
    EXPECT_EQ(yvdxrl(folder.file("home").c_str(), "nt", nullptr, &message), nullptr);
    EXPECT_EQ(said(), "The registration file cannot be read; an empty one was made.");
    EXPECT_EQ(read("home/zqninst/nt.RGS"), "");
    yvdxrhandle *file = yvdxrl(folder.file("home").c_str(), "NT", nullptr, &message);
    ASSERT_NE(file, nullptr) << said();
    char **names = nullptr;
    uint16_t count = 9;
    ASSERT_EQ(yvdxrln(file, &names, &count, &message), 0);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(yvdxri(file, "base", "1", "root", "base.ins", "1.0", "Base", "100", "01/02/26 03:04:05 PM", "0",
                     &message), 0);
    EXPECT_EQ(yvdxri(file, "a", "2", "root", "a.ins", "2", "A", "7", "03/04/26 10:00:00 AM", "0", &message), 0);
    EXPECT_EQ(yvdxri(file, "tools", "12", "base", "tools.ins", "3.2.1", "Tools", "2048", "12/31/25 11:59:59 PM", "0",
                     &message), 0);
    EXPECT_EQ(yvdxri(file, "BASE", "3", "root", "", "", "", "1", "01/01/26 12:00:00 AM", "0", &message), 1030);
    EXPECT_EQ(said(), "A product of that name is there already.");
    EXPECT_EQ(yvdxri(file, "late", "3", "root", "", "", "", "1", "yesterday", "0", &message), 1011);
    EXPECT_EQ(said(), "The registration's date is not of the form mm/dd/yy hh:mm:ss AM.");
    EXPECT_EQ(yvdxri(file, "orphan", "3", "", "", "", "", "1", "01/01/26 12:00:00 AM", "0", &message), 1032);
    EXPECT_EQ(said(), "The registration has no parent.");
    const char *dependencies[] = {"a", "missing", "base"};
    EXPECT_EQ(yvdxrsr(file, "tools", 3, dependencies, &message), 0);
    EXPECT_EQ(yvdxrsvs(file, "base", "true", &message), 0);
    EXPECT_EQ(yvdxrsvs(file, "Tools", "True", &message), 0);
    EXPECT_EQ(yvdxrsst(file, "a", "TRUE", &message), 0);
    EXPECT_EQ(yvdxrsc(file, "tools", "shared", &message), 0);
    ASSERT_EQ(yvdxrs(file, &message), 0) << said();
    EXPECT_EQ(read("home/zqninst/nt.RGS"),
              "\n"
              " 1 base  root \"base.ins\"  \"1.0\"   \"Base\"   100 \"01/02/26 03:04:05 PM\" []       \"\"             false \n"
              " 2 a     root \"a.ins\"     \"2\"     \"A\"        7 \"03/04/26 10:00:00 AM\" []       \"\"       false true  \n"
              "12 tools base \"tools.ins\" \"3.2.1\" \"Tools\" 2048 \"12/31/25 11:59:59 PM\" [a,base] \"shared\"       false \n");
    EXPECT_EQ(yvdxrr(file, &message), 0);

    file = yvdxrl(folder.file("home").c_str(), "nt", nullptr, &message);
    ASSERT_NE(file, nullptr) << said();
    ASSERT_EQ(yvdxrln(file, &names, &count, &message), 0);
    EXPECT_EQ(taken(names, count), (std::vector<std::string>{"base", "a", "tools"}));
    EXPECT_EQ(dependencies_of(file, "TOOLS", &message), (std::vector<std::string>{"a", "base"}));
    char *text = nullptr;
    ASSERT_EQ(yvdxrgvs(file, "a", &text, &message), 0);
    EXPECT_EQ(taken_text(text), "FALSE");
    ASSERT_EQ(yvdxrgst(file, "a", &text, &message), 0);
    EXPECT_EQ(taken_text(text), "TRUE");
    ASSERT_EQ(yvdxrgp(file, "tools", &text, &message), 0);
    EXPECT_EQ(taken_text(text), "base");
    ASSERT_EQ(yvdxrgi(file, "tools", &text, &message), 0);
    EXPECT_EQ(taken_text(text), "12");

    // Deleting an entry and saving drops its row; a file changed meanwhile is not written.
    EXPECT_EQ(yvdxrd(file, "a", &message), 0);
    shell("touch -d '2020-01-01 00:00:00' home/zqninst/nt.RGS && cp -p home/zqninst/nt.RGS before.rgs");
    EXPECT_EQ(yvdxrs(file, &message), 1006);
    EXPECT_EQ(said(), kChanged);
    shell("cmp home/zqninst/nt.RGS before.rgs");
    EXPECT_EQ(yvdxrr(file, &message), 0);

    // "win32" names the running system's file.
    file = yvdxrl(folder.file("home").c_str(), "Win32", nullptr, &message);
    ASSERT_NE(file, nullptr) << said();
    ASSERT_EQ(yvdxrln(file, &names, &count, &message), 0);
    EXPECT_EQ(taken(names, count).size(), 3u);
    EXPECT_EQ(yvdxrr(file, &message), 0);
}

TEST_F(DistributionFiles, RegistrationFilesThatCannotBeReadKeepTheirBytes)
{
    // Something there that is not a readable file is not replaced by an empty one.
    shell("mkdir -p home/ZQNINST/nt.RGS home/CLIENTS && touch home/ZQNINST/nt.RGS/inside");
    EXPECT_EQ(yvdxrl(folder.file("home").c_str(), "nt", nullptr, &message), nullptr);
    EXPECT_EQ(said(), "The registration file cannot be read; an empty one was made.");
    shell("test -f home/ZQNINST/nt.RGS/inside");

    // A client's file whose second row is malformed: the first is read, the file never rewritten.
    const std::string rows = "\n1 base root \"b.ins\" \"1\" \"B\" 1 \"01/01/26 12:00:00 AM\" [] \"\" true\n"
                             "2 broken root 77\n3 after root \"c.ins\" \"1\" \"C\" 1 \"01/01/26 12:00:00 AM\" [] \"\" true\n";
    write("home/CLIENTS/desk7.RGS", rows);
    yvdxrhandle *file = yvdxrl(folder.file("home").c_str(), "nt", "desk7", &message);
    ASSERT_NE(file, nullptr) << said();
    char **names = nullptr;
    uint16_t count = 0;
    ASSERT_EQ(yvdxrln(file, &names, &count, &message), 0);
    EXPECT_EQ(taken(names, count), (std::vector<std::string>{"base"}));
    char *text = nullptr;
    ASSERT_EQ(yvdxrgm(file, "base", &text, &message), 0);
    EXPECT_EQ(taken_text(text), "2") << "a client's registrations";
    EXPECT_EQ(yvdxrsv(file, "base", "2", &message), 0);
    EXPECT_EQ(yvdxrs(file, &message), 1006);
    EXPECT_NE(said(), "");
    EXPECT_EQ(read("home/CLIENTS/desk7.RGS"), rows);
    EXPECT_EQ(yvdxrr(file, &message), 0);
}

}  // namespace
