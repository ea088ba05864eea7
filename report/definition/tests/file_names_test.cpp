// Module file names: splitting with default extensions, composing back, copies, and
// unique temporary names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "def_fixture.h"
#include "temporary_folder.h"

namespace {

std::string text(DefRun &d, defhandle *h)
{
    std::string s = static_cast<char *>(defmem_lock(d.rc, h));
    defmem_unlock(d.rc, h);
    return s;
}

TEST(DefFileNames, LibraryWithoutExtensionGetsDoz)
{
    DefRun d;
    defhandle *desc = defmem_alloc(d.rc, sizeof(defstore_descriptor));
    deffile_split_name(d.rc, desc, "/work/libs/utils", 4, DEFFILE_SPLIT);
    auto *s = d.at<defstore_descriptor>(desc);
    EXPECT_EQ(text(d, s->directory), "/work/libs/");
    EXPECT_EQ(text(d, s->name), "utils");
    EXPECT_EQ(text(d, s->extension), "doz");
    EXPECT_EQ(s->number, 17);
    char *full = deffile_compose_name(d.rc, desc);
    EXPECT_STREQ(full, "/work/libs/utils.doz");
    rmem_free(d.rc, full);
    deffile_split_name(d.rc, desc, "emp.rep", 1, DEFFILE_SPLIT);
    EXPECT_EQ(text(d, s->extension), "rep");
    full = deffile_compose_name(d.rc, desc);
    EXPECT_STREQ(full, "emp.rep");
    rmem_free(d.rc, full);
    defmod_free_store_descriptor(d.rc, desc);
}

TEST(DefFileNames, KeepFlagLeavesTheNameWhole)
{
    DefRun d;
    defhandle *desc = defmem_alloc(d.rc, sizeof(defstore_descriptor));
    deffile_split_name(d.rc, desc, "a/b.x", 1, DEFFILE_KEEP);
    auto *s = d.at<defstore_descriptor>(desc);
    EXPECT_EQ(text(d, s->name), "a/b.x");
    EXPECT_EQ(text(d, s->directory), "");
    EXPECT_EQ(text(d, s->extension), "rdf");
    deffile_split_name(d.rc, desc, "query", 3, DEFFILE_SPLIT);
    EXPECT_EQ(text(d, s->extension), "");
    defmod_free_store_descriptor(d.rc, desc);
}

TEST(DefFileNames, CopySurvivesTheOriginal)
{
    DefRun d;
    defhandle *desc = defmem_alloc(d.rc, sizeof(defstore_descriptor));
    deffile_split_name(d.rc, desc, "/r/emp.rdf", 1, DEFFILE_SPLIT);
    defhandle *copy = defmod_copy_store_descriptor(d.rc, desc);
    defmod_free_store_descriptor(d.rc, desc);
    auto *c = d.at<defstore_descriptor>(copy);
    EXPECT_EQ(text(d, c->name), "emp");
    EXPECT_EQ(c->number, 11);
    d.at<defobj_module>(d.module)->store_descriptor = copy;
    EXPECT_EQ(defmod_location_number(d.rc, d.module), 11);
}

TEST(DefFileNames, TemporaryAndBackupNamesAreUniqueAndUnused)
{
    DefRun d;
    TemporaryFolder folder("defname-test");
    const std::string dir = folder.str();
    setenv("TARVEX25_TMP", dir.c_str(), 1);
    char name[4096];
    ASSERT_NE(deffile_make_temp_name(d.rc, name), nullptr);
    EXPECT_EQ(std::string(name).rfind(dir + "/", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(name));
    char backup[4096];
    ASSERT_NE(deffile_make_backup_name(d.rc, (dir + "/emp.rdf").c_str(), backup), nullptr);
    EXPECT_EQ(std::string(backup).rfind(dir + "/", 0), 0u);
}

TEST(DefFileNames, LongFieldIdsAreReset)
{
    DefRun d;
    auto *q = d.at<defobj_query>(d.create(DEFK_QUERY));
    auto *b = d.at<defobj_boilerplate>(d.create(DEFK_BOILERPLATE));
    auto *u = d.at<defobj_text>(d.create(DEFK_PROGRAM_UNIT));
    auto *c = d.at<defobj_text>(d.create(DEFK_COMMENT));
    q->querylfid = 1;
    b->pointslfid = 2;
    b->graph_lfid = 3;
    u->lfid = 4;
    u->lfid_ep = 5;
    c->lfid = 6;
    defmod_reset_long_ids(d.rc, d.module);
    EXPECT_EQ(q->querylfid + b->pointslfid + b->graph_lfid + u->lfid + u->lfid_ep + c->lfid, 0u);
}

} // namespace
