// The adapter libraries as their callers use them: loaded by file, entries found by name,
// asked about logons on a real ODBC data source (Debian's SQLite driver) and on a direct one.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "db.h"
#include "db_fixture.h"
#include "odbc_sources.h"
#include "odbcadapter.h"

namespace {

struct Library {
    // Null when the load failed; the destructor then closes nothing and entry() answers null for
    // every name.
    void *handle;
    // RTLD_NOW resolves the library's function references at load, so an unresolved one shows here
    // as a null handle rather than at a later call. RTLD_LOCAL keeps the entries out of the global
    // scope, since both libraries export ubofdbi.
    explicit Library(const char *path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle) dlclose(handle);
    }
    // T must be the entry's exact function pointer type, because the cast checks nothing.
    template <typename T>
    T entry(const char *name) { return reinterpret_cast<T>(handle ? dlsym(handle, name) : nullptr); }
};

class Adapter : public testing::Test {
protected:
    // Each test gets a data source name and database files of its own; the sessions log on in the
    // tests.
    void SetUp() override {
        OdbcSources &sources = OdbcSources::shared();
        source_ = sources.fresh_name("adapter_source");
        sources.sqlite(source_, folder_.file("adapter.db"));
        direct_ = "scott@sqlite:" + folder_.file("direct.db");
    }
    TemporaryFolder folder_{"odbc_adapter"};
    std::string source_, direct_;
};

TEST_F(Adapter, BothLibrariesTellTheDriversNameCaseForAnOdbcLogonOnly) {
    Session odbc, direct;
    ASSERT_EQ(odbc.logon("scott@ODBC:" + source_), 0) << odbc.error();
    ASSERT_EQ(direct.logon(direct_), 0) << direct.error();
    int identifier = 0, quoted = 0;
    // The call interface's own answer is the reference for the identifier case that both adapters
    // must put in byte 4.
    ASSERT_EQ(upi_odbc_name_cases(&odbc.lda, &identifier, &quoted), 0);
    for (const char *path : {MESQUOR, TALVORUN}) {
        Library library(path);
        ASSERT_NE(library.handle, nullptr) << dlerror();
        auto info = library.entry<ubofdbi_entry>("ubofdbi");
        ASSERT_NE(info, nullptr) << path;
        // The first byte alone makes the version word, lowest byte first: 3, 0, 0, 0 reads as 3.
        unsigned char record[UBOF_INFO_SIZE] = {UBOF_INFO_VERSION};
        EXPECT_EQ(info(&odbc.lda, record), 0) << path;
        EXPECT_EQ(record[4], identifier) << path;
        EXPECT_EQ(record[5], 1) << path;
        unsigned char again[UBOF_INFO_SIZE] = {UBOF_INFO_VERSION};
        EXPECT_EQ(info(&direct.lda, again), 1) << path;
        // Version 2 must be refused even though the logon is a good ODBC one.
        unsigned char other_version[UBOF_INFO_SIZE] = {2};
        EXPECT_EQ(info(&odbc.lda, other_version), 1) << path;
    }
}

TEST_F(Adapter, StoredUnitLookupIsTheReportProgramsOnesAndFindsNothing) {
    Session odbc;
    ASSERT_EQ(odbc.logon("scott@ODBC:" + source_), 0) << odbc.error();
    Library talvorun(TALVORUN), mesquor(MESQUOR);
    EXPECT_EQ(mesquor.entry<ubofpufind_entry>("ubofpufind"), nullptr);
    auto find = talvorun.entry<ubofpufind_entry>("ubofpufind");
    ASSERT_NE(find, nullptr);
    // Neither start value is a valid answer, so the null and the 0 checked below can only come
    // from the call.
    char *text = reinterpret_cast<char *>(1);
    uint32_t length = 7;
    EXPECT_EQ(find(nullptr, &odbc.lda, "EMP_BONUS", &text, &length), 1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
}

}  // namespace
