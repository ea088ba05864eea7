// The add-on hooks: menu commands without an add-on, file kinds and names of the text
// forms, and a report's binary file taken to the add-on's text form and back, with the two
// text files compared by diff.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "conv_fixture.h"
#include "ros.h"
#include "temporary_folder.h"

namespace {

// Checks the add-on hooks on a run that has a toolkit handle but opens no definition store. The
// fixture creates and starts the toolkit before each test, hands it to the run, and stops it
// before releasing the handle. The tests go from the menu and shutdown hooks, through the mapping
// of names and kinds, to a full round trip of a report through real files in a temporary folder.
class AddonHooks : public testing::Test {
protected:
    void SetUp() override
    {
        ctx = utcnc();
        ros_options o{};
        // The mask names the option fields that are filled in, here only the flags.
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        ASSERT_EQ(rosini(ctx, &o), 1);
        run.rc->store_context = ctx;
    }
    void TearDown() override
    {
        EXPECT_EQ(rostrm(ctx), 1);
        EXPECT_EQ(utcnd(ctx), 0);
    }
    ConvRun run;
    ut_context *ctx = nullptr;
    TemporaryFolder folder{"addon-hooks"};
};

TEST_F(AddonHooks, MenuCommandsWithoutAnAddonChangeNothing)
{
    // Command 7 goes through the same check as 120 to 122 and must give the same 0.
    for (int32_t command : {120, 121, 122, 7})
        EXPECT_EQ(addon_menu_command(run.rc, command), 0) << command;
    EXPECT_EQ(run.rc->addon, ctx) << "the empty start hook answers the toolkit handle";
    EXPECT_EQ(addon_hook_shutdown(run.rc), 1);
    EXPECT_EQ(run.rc->addon, nullptr);
    // With the toolkit handle taken away the hook has nothing to store as the add-on, so the same
    // command 120 that gave 0 above now gives 121.
    run.rc->store_context = nullptr;
    EXPECT_EQ(addon_menu_command(run.rc, 120), 121) << "no handle can be set";
    EXPECT_EQ(addon_hook_ready(run.rc), 0);
    run.rc->store_context = ctx;
}

TEST_F(AddonHooks, KindsAndNamesOfTheTextForms)
{
    // Each row holds a name, the kind read from it, a target kind and the name expected for that
    // target. Upper-case extensions are recognised, a backslash comes back as a slash, and two
    // rows expect the name unchanged: "run.rpv" and "a.b.txt", both with target 4.
    struct {
        const char *name;
        int32_t kind;
        int32_t to;
        const char *named;
    } cases[] = {
        {"dir/emp.rdf", 2, 13, "dir/emp.rdv"}, {"dir\\emp.RDV", 13, 2, "dir/emp.rdf"},
        {"run.rep", 4, 15, "run.rpv"},        {"run.rpv", 15, 4, "run.rpv"},
        {"lib.doz", 6, 16, "lib.plv"},        {"lib.PLV", 16, 6, "lib.doz"},
        {"q.sql", 9, 3, "q.rex"},             {"x.cgm", 11, 7, "x.pld"},
        {"noext", 0, 3, "noext.rex"},         {"a.b.txt", 0, 4, "a.b.txt"},
    };
    for (const auto &c : cases) {
        // The start value -1 is no expected kind, so a call that returns 0 without setting the
        // kind still fails the check.
        int32_t kind = -1;
        EXPECT_EQ(addon_file_kind(run.rc, c.name, &kind), 0) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        char out[CONV_NAME_MAX];
        EXPECT_EQ(addon_file_name_for_kind(run.rc, c.name, c.to, out, sizeof out), 0) << c.name;
        EXPECT_STREQ(out, c.named) << c.name;
    }
    // The full result "long_name.rdv" needs 14 bytes with its terminator, and the buffer has 8.
    char small[8];
    EXPECT_EQ(addon_file_name_for_kind(run.rc, "long_name.rdf", 13, small, sizeof small), 122) << "never cut";
    EXPECT_EQ(addon_convert(run.rc, 2, "a.rdf", 16, "a.plv"), 123) << "no such pair";
}

TEST_F(AddonHooks, ReportGoesToTheTextFormAndBack)
{
    defhandle *module = sample_report(run.rc, "EMP");
    const std::string text = folder.file("emp.rex");
    ASSERT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, text.c_str()), 1);
    defmod_free(run.rc, module);
    // The destination is passed by address and must come from the run's allocator, because the
    // conversion may free it and put another name in its place.
    char *binary = rmem_strdup(run.rc, folder.file("emp.rdf").c_str());
    ASSERT_EQ(conv_convert_report(run.rc, CONV_REPORT_TEXT, text.c_str(), CONV_REPORT_FILE, &binary, 0, -1, -1, -1, -1,
                                  CONV_OVERWRITE, nullptr),
              CONV_CONVERTED)
        << run.last();
    rmem_free(run.rc, binary);

    // The callbacks write the new name back into this buffer, so it has the full CONV_NAME_MAX
    // size and each later step reads the name the previous one left.
    char name[CONV_NAME_MAX];
    std::strcpy(name, folder.file("emp.rdf").c_str());
    int32_t result = -1;
    addon_export_callback(nullptr, run.rc, name, nullptr, nullptr, nullptr, &result);
    ASSERT_EQ(result, 0) << run.last();
    EXPECT_EQ(std::string(name), folder.file("emp.rdv"));
    // The save date may differ between the two files, so diff ignores changes in MOD_DATE lines;
    // empty output then means that everything else is equal.
    EXPECT_EQ(run_command("diff -I MOD_DATE " + text + " " + name), "") << "the text form is the report's text file, saved anew";

    // The binary file is removed first, so finding it after the import proves that the import
    // wrote it.
    ASSERT_EQ(unlink(folder.file("emp.rdf").c_str()), 0);
    result = 0;
    addon_import_callback(nullptr, run.rc, name, nullptr, nullptr, nullptr, &result);
    ASSERT_EQ(result, 0) << run.last();
    EXPECT_EQ(std::string(name), folder.file("emp.rdf"));
    EXPECT_EQ(access(name, F_OK), 0);

    // The result is also read on entry: "x.cgm" gives 1 when it starts at 0, but 0 when it starts
    // at 2. That is why each row carries its own entry value.
    struct {
        const char *file;
        int32_t entry;
        int32_t result;
    } others[] = {{"keep.rex", 0, 0}, {"keep.pld", 0, 0}, {"x.cgm", 0, 1}, {"x.cgm", 2, 0}, {"run.rpv", 0, 1}};
    for (const auto &o : others) {
        std::strcpy(name, o.file);
        result = o.entry;
        addon_import_callback(nullptr, run.rc, name, nullptr, nullptr, nullptr, &result);
        EXPECT_EQ(result, o.result) << o.file;
        EXPECT_STREQ(name, o.file) << "the name stays";
    }
    std::strcpy(name, "x.cgm");
    result = 0;
    addon_export_callback(nullptr, run.rc, name, nullptr, nullptr, nullptr, &result);
    EXPECT_EQ(result, 1);
    std::strcpy(name, "keep.rex");
    // The result still holds 1 from the call before, so the 0 expected here must have been written
    // by this call.
    addon_export_callback(nullptr, run.rc, name, nullptr, nullptr, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(name, "keep.rex");
}

}  // namespace
