// ulsmere's own build of the resource manager's files and node trees, in a program that links
// ulsmere and nothing else of the project: script text files written by the whole resource
// manager are opened, their text group read and their strings found by key and language; a
// missing file, group, key or a wrong path fails as the manager does; and neither this program
// nor ulsmere needs the toolkit or the platform's windows.
#include "rem.h"
#include "ut_error.h"

#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string shell_word(const std::string &text) { return "'" + text + "'"; }

class ResourceSubset : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        old = getcwd(cwd, sizeof cwd);
        // The store keeps its shadow files in the working directory.
        ASSERT_EQ(chdir(dir.str().c_str()), 0);
        ut = utcnc();
        ASSERT_NE(ut, nullptr);
        rem_startup defaults{};
        ASSERT_EQ(remsu(ut, &defaults), 0);
    }
    void TearDown() override
    {
        if (root) remndy(ut, root, nullptr);
        remsd(ut);
        EXPECT_EQ(utcnd(ut), 0);
        EXPECT_EQ(chdir(old.c_str()), 0);
    }
    // A script's text file, written by the resource manager's own writer program.
    std::string write(const std::string &name, const std::vector<std::string> &texts)
    {
        std::string file = dir.file(name), command = "cd " + shell_word(dir.str()) + " && " + shell_word(TEXT_RESOURCE_WRITER) +
                                              " " + shell_word(file);
        for (const std::string &t : texts)
            command += " " + shell_word(t);
        int status = -1;
        run_command(command, &status);
        EXPECT_EQ(status, 0) << command;
        return file;
    }
    // Opens the file and reads its text group under the root's node "it": the result of the
    // group read, or -1 when the file would not open.
    int32_t read(const std::string &file, const char *group = "installertext")
    {
        rem_file_request open{0x01, file.c_str(), 0, nullptr, nullptr, 0};
        rem_resource_file *f = remfop(ut, &open);
        if (!f) return -1;
        if (!root) root = remncr(ut);
        int32_t status = remrgc(ut, f, group, "Installer Text", root, "it");
        EXPECT_EQ(remfcl(ut, f), 0);
        return status;
    }
    // The text of a key under "it", as the installer's catalogue takes it: the string itself, or
    // its child for the language, else its child "default".
    std::string text(const std::string &key, const char *language = "")
    {
        rem_node *node = remnfd(ut, root, ("it." + key).c_str());
        if (!node) return "<none>";
        char buffer[64] = {};
        ut_tkstring out{buffer, 0, 0};
        for (const char *path : {"", language, "default"}) {
            if (*path && !remnfd(ut, node, path)) continue;
            if (remnls(ut, node, path, sizeof buffer - 1, &out) == 0) return std::string(buffer, out.length);
        }
        return "<no string>";
    }
    int32_t top_error() { return uterde(ut) > 0 ? utergcd(ut) : 0; }

    TemporaryFolder dir{"ulsmere-rem"};
    std::string old;
    ut_context *ut = nullptr;
    rem_node *root = nullptr;
};

TEST_F(ResourceSubset, ReadsAScriptsTextsByKeyAndLanguage)
{
    std::string file = write("setup.us", {"title=Quendal Installer", "dialogs.welcome.default=Welcome",
                                          "dialogs.welcome.de=Willkommen", "dialogs.welcome.fr=Bienvenue",
                                          "dialogs.finish.default=Done", "Mixed.Case=kept as written"});
    ASSERT_EQ(read(file), 0);
    struct Case {
        const char *key, *language, *text;
    } cases[] = {
        {"title", "", "Quendal Installer"},
        {"dialogs.welcome", "de", "Willkommen"},
        {"dialogs.welcome", "fr", "Bienvenue"},
        {"dialogs.welcome", "es", "Welcome"},
        {"dialogs.finish", "de", "Done"},
        // Names are kept in lower case and every path component is lower-cased when found.
        {"MIXED.case", "", "kept as written"},
        {"dialogs.missing", "de", "<none>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(c.key, c.language), c.text) << c.key << " in " << c.language;

    // The tree walks as the manager's trees do.
    rem_node *first = remnfd(ut, root, "it.dialogs.@first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(remnfd(ut, first, "@parent"), remnfd(ut, root, "it.dialogs"));
    EXPECT_EQ(remnfd(ut, first, "@next"), remnfd(ut, root, "it.dialogs.finish"));
    // A text longer than the buffer is cut to it and its full length reported.
    char small[4] = {};
    ut_tkstring out{small, 0, 0};
    EXPECT_EQ(remnls(ut, root, "it.title", 3, &out), 0);
    EXPECT_EQ(std::string(small, 3), "Que");
    EXPECT_EQ(out.length, 17);
}

TEST_F(ResourceSubset, MissingFilesGroupsAndNodesFailAsTheManagerDoes)
{
    std::string file = write("setup.us", {"title=Quendal Installer", "dialogs.welcome.default=Welcome"});
    EXPECT_EQ(read(dir.file("absent.us")), -1);
    // Not a resource file.
    run_command("echo 'plain text' > " + shell_word(dir.file("text.us")));
    EXPECT_EQ(read(dir.file("text.us")), -1);
    // An open request without its path.
    rem_file_request no_path{0x00, file.c_str(), 0, nullptr, nullptr, 0};
    EXPECT_EQ(remfop(ut, &no_path), nullptr);
    EXPECT_EQ(top_error(), REM_MISSING_FIELD);

    EXPECT_EQ(read(file, "othertext"), REM_NO_RESOURCE);
    EXPECT_EQ(remnfd(ut, root, "it"), nullptr);
    ASSERT_EQ(read(file), 0);

    EXPECT_EQ(remnfd(ut, root, "it.nothing"), nullptr);
    EXPECT_EQ(remndy(ut, root, "it.nothing"), REM_NO_NODE);
    // A name component of more than 31 characters.
    EXPECT_EQ(remnfd(ut, root, ("it." + std::string(32, 'a')).c_str()), nullptr);
    EXPECT_EQ(top_error(), REM_BAD_PATH);
    // A component under a string, which has no children.
    EXPECT_EQ(remnfd(ut, root, "it.title.more"), nullptr);
    EXPECT_EQ(top_error(), REM_WRONG_NODE);
    // A node of names read as a string.
    char buffer[16];
    ut_tkstring out{buffer, 5, 0};
    EXPECT_EQ(remnls(ut, root, "it.dialogs", sizeof buffer, &out), REM_WRONG_KIND);
    EXPECT_EQ(out.length, 0);
    // A destroyed node is gone; the rest of the tree stays.
    EXPECT_EQ(remndy(ut, root, "it.dialogs"), 0);
    EXPECT_EQ(remnfd(ut, root, "it.dialogs"), nullptr);
    EXPECT_EQ(text("title"), "Quendal Installer");
}

TEST(ResourceSubsetBlock, StartsAreCountedAndTheBlockStaysWhileASlotIsHeld)
{
    ut_context *ut = utcnc();
    ASSERT_NE(ut, nullptr);
    rem_startup defaults{};
    ASSERT_EQ(remsu(ut, &defaults), 0);
    ASSERT_EQ(remsu(ut, &defaults), 0);
    remsd(ut);
    EXPECT_EQ(utcnd(ut), 1) << "one start is still counted";
    remsd(ut);
    EXPECT_EQ(utcnd(ut), 0);
}

TEST(ResourceSubsetLinks, NeitherTheProgramNorUlsmereNeedsTheToolkit)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    int status = -1;
    std::string loaded = run_command(std::string("ldd ") + shell_word(self), &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(loaded.find("libulsmere.so"), std::string::npos) << loaded;
    for (const char *library : {"libkolvane", "libwin", "libwin_x11", "libquistal", "libquorvel", "libwostray", "libxcb"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " is loaded:\n" << loaded;

    // ulsmere defines the subset's entries itself and calls nothing of the window system.
    std::string defined = run_command(std::string("nm -D --defined-only ") + shell_word(ULSMERE_LIBRARY), &status);
    ASSERT_EQ(status, 0);
    for (const char *entry : {"remsu", "remsd", "remfop", "remfcl", "remrgc", "remncr", "remnfd", "remnls",
                              "remndy", "utcnc", "utcnd"})
        EXPECT_NE(defined.find(std::string(" T ") + entry + "\n"), std::string::npos) << entry;
    std::string needed = run_command(std::string("nm -D --undefined-only ") + shell_word(ULSMERE_LIBRARY) +
                                         " | grep -E ' (win_|uiws|uiap|uiwn|shfk)' || true",
                                     &status);
    EXPECT_EQ(needed, "") << "ulsmere calls the window system:\n" << needed;
}

}  // namespace
