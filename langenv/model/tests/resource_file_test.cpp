// The session's resource file: found by the resource-file search (the directories of
// ZQNDERESDIR, else the product's search path, by name, version and language), opened through
// the resource manager and read for the "string" resources that message texts are.
#include "model_fixture.h"
#include "rem.h"
#include "temporary_folder.h"
#include "ut_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A started resource manager in a common-area context, the test's own folder as the current
// one (the store keeps shadow files there) and the two search settings cleared.
class ResourceFile : public ::testing::Test {
protected:
    TemporaryFolder folder{"elverash_resources"};
    std::string old_directory;
    ut_context *toolkit = nullptr;
    ca_context *context = nullptr;

    void SetUp() override
    {
        char cwd[4096];
        old_directory = getcwd(cwd, sizeof cwd);
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        unsetenv("ZQNDERESDIR");
        unsetenv("QDL_de15");
        unsetenv("QDL_de");
        toolkit = utcnc();
        rem_startup start{};
        ASSERT_EQ(remsu(toolkit, &start), 0);
        context = caxcreate(nullptr);
        context->rem_context = toolkit;
    }
    void TearDown() override
    {
        unsetenv("ZQNDERESDIR");
        unsetenv("QDL_de");
        context->rem_context = nullptr;
        caxdestroy(context);
        remsd(toolkit);
        EXPECT_EQ(utcnd(toolkit), 0);
        EXPECT_EQ(chdir(old_directory.c_str()), 0);
    }

    std::string directory(const std::string &name)
    {
        fs::create_directories(folder.path() / name);
        return (folder.path() / name).string();
    }
    // A resource file of "string" resources; a resource with a null text is a "string" resource
    // whose tree has no string in it.
    void write_strings(const std::string &path, std::vector<std::pair<const char *, const char *>> strings)
    {
        const rem_file_request create{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        rem_resource_file *f = remfcr(toolkit, &create);
        ASSERT_NE(f, nullptr) << path;
        for (const auto &[name, text] : strings) {
            rem_node *node = remncr(toolkit);
            if (text)
                remnss(toolkit, node, "string", text, -1, 0);
            else
                remnsc(toolkit, node, "other", "no string here");
            ASSERT_EQ(remrcr(toolkit, f, name, "string"), 0);
            ASSERT_EQ(remrsc(toolkit, f, name, "string", node, nullptr), 0);
            remndy(toolkit, node, nullptr);
        }
        ASSERT_EQ(remfco(toolkit, f), 0);
        ASSERT_EQ(remfcl(toolkit, f), 0);
    }
    std::string found(const char *name, uint32_t *status)
    {
        char path[257] = "";
        caxerclear(context);
        *status = sderfget(context, path, sizeof path, name);
        return *status ? std::string() : fs::path(path).filename().string() + "@" +
                                              fs::path(path).parent_path().filename().string();
    }
};

TEST_F(ResourceFile, TheSearchTriesVersionNamesAndLanguagesAlongTheSettingOrThePath)
{
    // Eleven directories in the setting: a file in the eleventh is never seen.
    std::string eleven;
    for (int i = 1; i <= 11; ++i)
        eleven += directory("d" + std::to_string(i)) + (i < 11 ? ";" : "");
    write_strings(directory("d11") + "/de15.res", {});
    write_strings(directory("d10") + "/de1US.res", {});
    write_strings(directory("path") + "/de15.res", {});
    write_strings(directory("path") + "/texts.res", {});
    write_strings(directory("other") + "/de.res", {});
    const std::string d3 = directory("d3"), d10 = directory("d10");
    const std::string other_then_d10 = directory("other") + ";;" + d10;
    struct Case {
        const std::string *setting;  // null: not set
        const char *name;
        std::string expected;  // file@directory, or empty for the search's error
    } cases[] = {
        {nullptr, nullptr, "de15.res@path"},
        {nullptr, "texts", "texts.res@path"},
        {nullptr, "absent", ""},
        // The setting's directories are searched alone; the first hit wins, later version
        // names come after every directory was tried for the earlier one.
        {&eleven, nullptr, "de1US.res@d10"},
        {&other_then_d10, nullptr, "de1US.res@d10"},
        {&d10, "de1", "de1US.res@d10"},
        // A miss there is final although the product's path holds the file.
        {&d3, nullptr, ""},
        {&d3, "texts", ""},
    };
    setenv("QDL_de", directory("path").c_str(), 1);
    for (const Case &k : cases) {
        if (k.setting)
            setenv("ZQNDERESDIR", k.setting->c_str(), 1);
        else
            unsetenv("ZQNDERESDIR");
        uint32_t status = 0;
        EXPECT_EQ(found(k.name, &status), k.expected) << (k.setting ? *k.setting : "(none)") << " "
                                                      << (k.name ? k.name : "");
        EXPECT_EQ(status, k.expected.empty() ? SDERF_ERR_NOT_FOUND : 0u);
        EXPECT_EQ(caxercode(context), status);
    }
    // An empty setting is as none.
    setenv("ZQNDERESDIR", "", 1);
    uint32_t status = 0;
    EXPECT_EQ(found(nullptr, &status), "de15.res@path");
}

TEST_F(ResourceFile, TheRecordNeedsAResourceManagerAndKeepsItsTexts)
{
    context->rem_context = nullptr;
    EXPECT_EQ(deprfcreate(context, nullptr), nullptr);
    EXPECT_EQ(caxercode(context), DEPRF_ERR_NO_MANAGER);
    context->rem_context = toolkit;

    char directory_text[] = "lib/extra";
    char name_text[] = "textsXYZ";
    const deprf_request create{0x01 | 0x04 | 0x08 | 0x10, directory_text, 0, name_text, 5, 0, nullptr, nullptr};
    dep_resource_file *f = deprfcreate(context, &create);
    ASSERT_NE(f, nullptr);
    char directory_out[4] = "", name_out[32] = "";
    deprf_request got{0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40, directory_out, 3, name_out, 31, 9, nullptr, nullptr};
    EXPECT_EQ(deprfget(context, f, &got), 0u);
    EXPECT_EQ(std::string(directory_out), "lib") << "cut to the caller's buffer";
    EXPECT_EQ(std::string(name_out), "texts") << "the length given at creation";
    EXPECT_EQ(got.keep_open, 0u);
    EXPECT_EQ(got.open_file, nullptr);
    EXPECT_NE(got.root, nullptr);
    deprf_request lengths{0x01 | 0x04, nullptr, 0, nullptr, 0, 0, nullptr, nullptr};
    EXPECT_EQ(deprfget(context, f, &lengths), 0u);
    EXPECT_EQ(lengths.directory_length, 9u);
    EXPECT_EQ(lengths.file_name_length, 5u);
    deprfdestroy(context, f);
}

TEST_F(ResourceFile, StringResourcesAreReadOpeningTheFileOnce)
{
    setenv("QDL_de", directory("lib").c_str(), 1);
    write_strings(directory("lib") + "/texts.res",
                  {{"greeting", "Hello from the resource file"}, {"empty", ""}, {"bare", nullptr}});
    char name[] = "texts";
    const deprf_request create{0x04, nullptr, 0, name, 0, 0, nullptr, nullptr};
    dep_resource_file *f = deprfcreate(context, &create);
    ASSERT_NE(f, nullptr);
    auto open_file = [&] {
        deprf_request r{0x20, nullptr, 0, nullptr, 0, 0, nullptr, nullptr};
        deprfget(context, f, &r);
        return r.open_file;
    };
    struct Case {
        const char *name;
        uint32_t capacity;  // 0: a new block
        int32_t must_exist;
        uint32_t status;
        std::string text;
        uint32_t pushed;
    } cases[] = {
        {"greeting", 0, 1, 0, "Hello from the resource file", 0},
        {"greeting", 100, 1, 0, "Hello from the resource file", 0},
        {"greeting", 10, 1, 0, "Hello from", DEPRF_ERR_CUT},  // cut, and the call succeeds
        {"empty", 100, 1, 0, "", 0},
        {"missing", 100, 1, DEPRF_ERR_NO_KEY, "untouched", DEPRF_ERR_NO_KEY},
        {"missing", 100, 0, 0, "untouched", 0},  // nothing asked to exist: no text, no error
        {"bare", 100, 1, DEPRF_ERR_LENGTH, "untouched", DEPRF_ERR_LENGTH},
    };
    rem_resource_file *first = nullptr;
    for (const Case &k : cases) {
        caxerclear(context);
        char buffer[128] = "untouched";
        char *text = k.capacity ? buffer : nullptr;
        uint32_t length = k.capacity;
        EXPECT_EQ(deprftext(context, f, k.name, &text, &length, k.must_exist), k.status) << k.name;
        EXPECT_EQ(caxercode(context), k.pushed) << k.name << " " << k.capacity;
        ASSERT_TRUE(text || k.status) << k.name;
        if (text) {
            EXPECT_EQ(std::string(text), k.text) << k.name << " " << k.capacity;
        }
        if (!k.status && k.text != "untouched") {
            EXPECT_EQ(length, k.text.size());
        }
        if (!k.capacity && text)
            depcxtfree(context, 0, text);
        // Keep open: the file opened for the first text serves every later one.
        if (!first)
            first = open_file();
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(open_file(), first) << k.name;
    }
    // Keep open 0 closes the file at once and after each later lookup.
    const deprf_request closed{0x10, nullptr, 0, nullptr, 0, 0, nullptr, nullptr};
    EXPECT_EQ(deprfset(context, f, &closed), 0u);
    EXPECT_EQ(open_file(), nullptr);
    char *text = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(deprftext(context, f, "greeting", &text, &length, 1), 0u);
    EXPECT_EQ(std::string(text), "Hello from the resource file");
    depcxtfree(context, 0, text);
    EXPECT_EQ(open_file(), nullptr);
    deprfdestroy(context, f);
}

TEST_F(ResourceFile, AFileThatCannotBeFoundOrOpenedIsReported)
{
    setenv("QDL_de", directory("lib").c_str(), 1);
    std::ofstream(directory("lib") + "/broken.res") << "not a resource file";
    struct Case {
        char name[8];
        uint32_t status;
    } cases[] = {{"nothere", SDERF_ERR_NOT_FOUND}, {"broken", DEPRF_ERR_OPEN}};
    for (Case &k : cases) {
        const deprf_request create{0x04, nullptr, 0, k.name, 0, 0, nullptr, nullptr};
        dep_resource_file *f = deprfcreate(context, &create);
        ASSERT_NE(f, nullptr);
        caxerclear(context);
        char buffer[16] = "untouched";
        char *text = buffer;
        uint32_t length = 15;
        EXPECT_EQ(deprftext(context, f, "greeting", &text, &length, 1), k.status) << k.name;
        EXPECT_EQ(caxercode(context), k.status) << k.name;
        EXPECT_STREQ(buffer, "untouched");
        if (k.status == DEPRF_ERR_OPEN) {
            ca_error_entry *e = caxerget(context, caxernerrors(context) - 1);
            ASSERT_EQ(e->nparams, 1);
            EXPECT_EQ(fs::path(e->params[0]).filename(), "broken.res") << "the open error names the path";
        }
        deprfdestroy(context, f);
    }
}

TEST_F(ResourceFile, ASessionWithAResourceManagerLooksItsMessagesUpThere)
{
    // The session's file carries no name of its own: the environment's "de15" is searched.
    setenv("QDL_de", directory("lib").c_str(), 1);
    write_strings(directory("lib") + "/de15.res", {{"depeps2", "A call failed (from the resource file)"},
                                                   {"depepc2", "Save it anyway?"},
                                                   {"depep2", "Encoding failed: %s"}});
    depcx_request request{};
    request.mask0 = 0x4;
    request.builtins = &model_standard;
    request.builtin_count = 1;
    dep_session *session = depcxcreate(context, &request);
    ASSERT_NE(session, nullptr);
    struct Case {
        uint32_t kind;
        uint32_t status;
        std::string text;
    } cases[] = {
        {0, 0, "A call failed (from the resource file)"},
        {2, 0, "Save it anyway?"},
        {1, DEPRF_ERR_NO_KEY, "untouched"},  // no help texts in the file
    };
    for (const Case &k : cases) {
        caxerclear(context);
        char buffer[128] = "untouched";
        char *text = buffer;
        uint32_t length = 127;
        EXPECT_EQ(depstfind(context, session, k.kind, DEPEP_ERR_CALL, &text, &length), k.status) << k.kind;
        EXPECT_EQ(std::string(buffer), k.text) << k.kind;
    }
    // An error's text comes from the file too, and the lookup leaves the caller's stack as it
    // was, a cut text included.
    struct Error {
        uint32_t code;
        int32_t room;
        std::string text;
        int32_t truncated;
    } errors[] = {
        {DEPEP_ERR_CALL, 100, "Encoding failed: %s", 0},
        {DEPEP_ERR_CALL, 8, "Encoding", 1},
        {DEPPU_ERR_RUNNING, 100, "", 0},  // no such resource: no text
    };
    for (const Error &k : errors) {
        caxerclear(context);
        caxer0push(context, 0x191E0001u);
        char buffer[128] = "untouched";
        int32_t length = k.room;
        int32_t truncated = -1;
        EXPECT_EQ(deperfind(context, session, k.code, buffer, &length, &truncated), 0u);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), k.text) << k.room;
        EXPECT_EQ(truncated, k.truncated) << k.room;
        EXPECT_EQ(caxernerrors(context), 1);
        EXPECT_EQ(caxercode(context), 0x191E0001u);
    }
    depcxdestroy(session);
}

} // namespace
