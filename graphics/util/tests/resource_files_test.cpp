// Resource files found by the library's product name and version along the search path, and
// their string resources, written with the resource manager and read back through the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "hasquel.h"
#include "rem.h"
#include "ros.h"
#include "temporary_folder.h"
#include "ut_context.h"

namespace {

// Writes a small resource file into a temporary folder and checks that the library finds it
// through its search variable, reads strings from it and reports what is missing. The tests read
// through vgusgr and vgusgrs or open a file with vgprfo, then use remrff to see whether a file is
// still open. A string read this way belongs to the caller, and text_of both converts and frees
// it. The resource manager has to be running before the file is written and is shut down before
// its context is deleted.
class ResourceFiles : public ::testing::Test {
protected:
    TemporaryFolder folder{"hasquel_resources"};
    std::string old_directory;
    ut_context *toolkit = nullptr;
    graphics_context ctx{};

    void SetUp() override {
        char cwd[4096];
        old_directory = getcwd(cwd, sizeof cwd);
        // The store keeps its shadow files in the current directory.
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        std::filesystem::create_directories("lib");
        toolkit = utcnc();
        rem_startup start{};
        ASSERT_EQ(remsu(toolkit, &start), 0);
        ctx.toolkit = toolkit;
        write_strings("lib/vgi.res", {{"tif", "TIFF files"}, {"allfile", "All files"}, {"cgm", "Metafiles"}});
        // The library's product is its name and version, "HFK" and "21": the search variable
        // takes its first four characters.
        setenv("QDL_HFK2", (std::filesystem::current_path() / "lib").c_str(), 1);
    }
    // The variable goes first so that later tests in the process do not see it. The directory is
    // changed back here, before the folder member is destroyed, so the process no longer stands in
    // it by then.
    void TearDown() override {
        unsetenv("QDL_HFK2");
        remsd(toolkit);
        EXPECT_EQ(utcnd(toolkit), 0);
        EXPECT_EQ(chdir(old_directory.c_str()), 0);
    }
    // Builds a node for each text, creates the named resource, stores the node under that name and
    // destroys the node again. A failed ASSERT leaves this helper only, so the caller carries on.
    void write_strings(const char *path, std::initializer_list<std::pair<const char *, const char *>> strings) {
        const rem_file_request create{0x11, path, 0, nullptr, nullptr, 1};
        rem_resource_file *f = remfcr(toolkit, &create);
        ASSERT_NE(f, nullptr);
        for (const auto &[name, text] : strings) {
            rem_node *node = remncr(toolkit);
            remnss(toolkit, node, "string", text, -1, 0);
            ASSERT_EQ(remrcr(toolkit, f, name, "string"), 0);
            ASSERT_EQ(remrsc(toolkit, f, name, "string", node, nullptr), 0);
            remndy(toolkit, node, nullptr);
        }
        ASSERT_EQ(remfco(toolkit, f), 0);
        ASSERT_EQ(remfcl(toolkit, f), 0);
    }
    // Takes over the text and frees it, so a result may be passed here once. "(none)" keeps a null
    // text apart from an empty one.
    std::string text_of(vg_string &s) {
        std::string t = s.text ? std::string(s.text) : std::string("(none)");
        if (s.text)
            remcfr(toolkit, s.text);
        return t;
    }
};

TEST_F(ResourceFiles, AStringIsReadFromTheFileFoundByProductAndVersion) {
    vg_string s{};
    ASSERT_EQ(vgusgr(&ctx, "vgi", "tif", vgvq, &s), 0u);
    EXPECT_EQ(text_of(s), "TIFF files");
    EXPECT_EQ(remrff(toolkit, "tif", "string"), nullptr) << "the file opened for the string is closed again";

    // Here the file is found and the name is not; with "absent" below the file itself is missing,
    // which has its own status.
    EXPECT_EQ(vgusgr(&ctx, "vgi", "nothing", vgvq, &s), VG_NO_STRING_RESOURCE);
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(vgusgr(&ctx, "absent", "tif", vgvq, &s), VG_NO_RESOURCE_FILE);
    rem_resource_file *f = nullptr;
    EXPECT_EQ(vgprfo(&ctx, "vgi", &f, nullptr), VG_NO_RESOURCE_FILE) << "without a product the path is not searched";
    ASSERT_EQ(vgprfo(&ctx, "vgi", &f, vgvq), 0u);
    EXPECT_EQ(remfcl(toolkit, f), 0);
}

TEST_F(ResourceFiles, AStringInAnOpenFileNeedsNoSearch) {
    rem_resource_file *f = nullptr;
    ASSERT_EQ(vgprfo(&ctx, "vgi", &f, vgvq), 0u);
    // With the variable gone a search would fail, so the string below can only come from the file
    // that is already open.
    unsetenv("QDL_HFK2");
    vg_string s{};
    ASSERT_EQ(vgusgr(&ctx, "vgi", "cgm", vgvq, &s), 0u);
    EXPECT_EQ(text_of(s), "Metafiles");
    EXPECT_EQ(remrff(toolkit, "cgm", "string"), f) << "the caller's file stays open";
    EXPECT_EQ(remfcl(toolkit, f), 0);
}

TEST_F(ResourceFiles, SeveralStringsReportOnlyTheLastName) {
    const char *names[] = {"tif", "missing", "allfile"};
    vg_string out[3];
    // The missing name in the middle leaves a null text but no error, because the status returned
    // is that of the last name.
    ASSERT_EQ(vgusgrs(&ctx, "vgi", names, 3, vgvq, out), 0u);
    EXPECT_EQ(text_of(out[0]), "TIFF files");
    EXPECT_EQ(text_of(out[1]), "(none)");
    EXPECT_EQ(text_of(out[2]), "All files");
    const char *last_missing[] = {"tif", "missing"};
    EXPECT_EQ(vgusgrs(&ctx, "vgi", last_missing, 2, vgvq, out), VG_NO_STRING_RESOURCE);
    // Strings read before the failing last name are still delivered and still have to be freed.
    EXPECT_EQ(text_of(out[0]), "TIFF files");
    EXPECT_EQ(vgusgrs(&ctx, "vgi", names, 0, vgvq, out), 0u);
    EXPECT_EQ(remrff(toolkit, "tif", "string"), nullptr);
}

TEST_F(ResourceFiles, AStoreThatDoesNotOpenGivesTheWarningOfItsAccess) {
    ros_options request;
    ros_store *store = nullptr;
    // The last argument selects both the open mode and the warning: 1 asks for "w" and 0 for "r",
    // each with its own status on failure. The request is filled in even though no store opens.
    EXPECT_EQ(vgprto(&ctx, "no/such/store.obs", &store, &request, 1), VG_STORE_NOT_OPENED_1);
    EXPECT_EQ(request.mask, 0xA1u);
    EXPECT_EQ(request.flags, 2u);
    EXPECT_STREQ(request.openmode, "w");
    EXPECT_EQ(vgprto(&ctx, "no/such/store.obs", &store, &request, 2), VG_STORE_NOT_OPENED_2);
    EXPECT_EQ(vgprto(&ctx, "no/such/store.obs", &store, &request, 0), VG_STORE_NOT_OPENED);
    EXPECT_STREQ(request.openmode, "r");
    // Three failed opens have left the store pointer as it was.
    EXPECT_EQ(store, nullptr);
    // A resource file is an object-store file: it opens for reading.
    ASSERT_EQ(vgprto(&ctx, "lib/vgi.res", &store, &request, 0), 0u);
    EXPECT_NE(store, nullptr);
    roscls(toolkit, store);
}

} // namespace
