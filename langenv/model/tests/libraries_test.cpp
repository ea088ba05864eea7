// Libraries in a library file and in the tables of SQLite and PostgreSQL (rows read back with
// sqlite3 and psql), attached to a namespace so that code compiled and run there calls their
// units, their row lock and version rule, and opening them for editing.
#include "db_fixture.h"
#include "host_session.h"
#include "model_internal.h"
#include "ros.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ut_context.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The utility context of a store, outliving the session that uses it.
struct StoreContext {
    // Made with the object and freed by its destructor, so the context lives exactly as long as
    // the StoreContext it is part of.
    ut_context *ut = utcnc();
    ~StoreContext() { utcnd(ut); }
};

// A compiling session whose common area has a store context, as a host gives it.
struct LibrarySession : StoreContext, HostSession {
    // Bases are built in the order they are listed and destroyed in reverse, so ut exists before
    // HostSession's constructor runs and is freed after its destructor. With the bases swapped,
    // the context would go while the session that refers to it was still being torn down.
    // rem_context is set in the body because context comes from HostSession.
    explicit LibrarySession(upi_logon_area *lda = nullptr) : HostSession(lda) { context->rem_context = ut; }
    // Makes the element that open, attach and open_for_editing take as a place: a file path for
    // CAELD_DIRECTORY, a library name with its logon area for CAELD_DATABASE. The caller ends it
    // with caeldestroy before the session goes.
    ca_element *location(uint32_t kind, const std::string &name, upi_logon_area *lda = nullptr)
    {
        cael_attributes a{};
        // The mask says which fields below are given. The value bit is set for files too, so a
        // location without a logon area carries an explicit 0.
        a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH | CAEL_ATTR_VALUE;
        a.kind = kind;
        a.element_class = 1;
        a.text = const_cast<char *>(name.c_str());
        a.length = static_cast<uint32_t>(name.size());
        a.value = reinterpret_cast<uintptr_t>(lda);
        return caelcreate(context, &a);
    }
    // Returns null when the open fails, which lets a test check a refusal with the same helper and
    // then read the reason from the error stack. A returned library is ended with depliclose.
    dep_library *open(ca_element *where, uint32_t access, const char *name = nullptr)
    {
        depli_request r{};
        // Bits 0x1 and 0x4 announce access and location, 0x20 the name. With a name the mask is
        // 0x25, without one 0x5, so a null name is not presented as a given one.
        r.mask = 0x1 | 0x4 | (name ? 0x20u : 0u);
        r.access = access;
        r.location = where;
        r.name = const_cast<char *>(name);
        return depliopen(session, &r);
    }
    // The unit's encoded bytes, compiled first.
    std::vector<uint8_t> encoded(const std::string &source)
    {
        // The unit is a throwaway in this session's own namespace. It is destroyed once its bytes
        // are copied, so later lookups of TWICE or GREETING cannot find it there in place of the
        // library's unit.
        dep_progunit *u = unit(source);
        EXPECT_EQ(deppucompile(context, u), 0u) << messages(u);
        uint32_t size = 0;
        // With no buffer passed in, depepencode returns one of its own and writes the length to
        // size. It goes back through depcxtfree once the vector has its copy.
        uint8_t *out = depepencode(context, u, nullptr, &size, 0, 0);
        // An EXPECT, since gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_NE(out, nullptr);
        std::vector<uint8_t> bytes(out, out + size);
        depcxtfree(context, 0, out);
        deppudestroy(context, u);
        return bytes;
    }
    // Writes the two units of the test library into a new library.
    void fill(dep_library *l)
    {
        // Units go in as encoded bytes under upper-case names, though the source spells them in
        // lower case; the later lookups use the upper-case form. A failing ASSERT here leaves fill
        // but not the calling test, which goes on to its next check.
        ASSERT_EQ(depliinsert(context, l, "TWICE", DEP_KIND_FUNCTION_BODY, twice().data()), 0u) << stack();
        ASSERT_EQ(depliinsert(context, l, "GREETING", DEP_KIND_FUNCTION_BODY, greeting().data()), 0u) << stack();
    }
    // Compiled and encoded on first use, then kept. A test therefore compares what it reads back
    // with the very bytes it inserted, not with a second encoding. An empty vector means not
    // encoded yet.
    const std::vector<uint8_t> &twice()
    {
        if (twice_.empty())
            twice_ = encoded("FUNCTION twice (n QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n RETURN n * 2;\nEND;\n");
        return twice_;
    }
    const std::vector<uint8_t> &greeting()
    {
        if (greeting_.empty())
            greeting_ = encoded("FUNCTION greeting RETURN VARCHAR2 IS\nBEGIN\n RETURN 'hello';\nEND;\n");
        return greeting_;
    }
    // Copies the names into strings, in the order of the library's own list, so the result stays
    // usable after the library is closed. A caller that wants a fixed order sorts it.
    std::vector<std::string> contents(dep_library *l)
    {
        std::vector<std::string> names;
        depli_request r{};
        r.mask = 0x10;
        depliget(context, l, &r);
        for (int32_t i = 0; i < calpnitems(context, r.contents); ++i)
            names.push_back(reinterpret_cast<depli_entry *>(calpitem(context, r.contents, i))->name);
        return names;
    }
    // Finds a unit of any kind by name and returns its encoded bytes. A unit that is not there
    // gives an empty vector, so a comparison with real bytes fails as an ordinary mismatch.
    std::vector<uint8_t> bytes_of(dep_library *l, const char *name)
    {
        uint8_t *b = deplifind(context, l, name, DEP_KIND_ANY);
        if (!b)
            return {};
        // deplifind returns a bare pointer with no length, so the length is taken from the header
        // the bytes start with. The buffer belongs to the caller and is freed after the copy.
        depep_header h{};
        h.mask = 0x8;
        depepget(context, b, &h);
        std::vector<uint8_t> out(b, b + h.total_length);
        dep_free(context, b);
        return out;
    }
    // The text of the error on top of the stack, as a host shows it.
    std::string top_text()
    {
        // Entries are numbered from 0, so with two errors on the stack the top one is entry 1.
        ca_error_entry *e = caxerget(context, caxernerrors(context) - 1);
        char buffer[300];
        // length goes in as the room in the buffer and comes back as the length of the text, which
        // is why the string is built from it and not from a terminator. A missing entry or a
        // failed format gives an empty text.
        int32_t length = 299, truncated = 0;
        if (!e || deperformat(context, session, e, buffer, &length, &truncated))
            return "";
        return std::string(buffer, static_cast<size_t>(length));
    }
    // Attaches the library at a location to the session, by name when one is given. Returns null
    // on failure with the reason on the error stack; the result is ended with depaldestroy, after
    // which the handle must not be used.
    dep_attached *attach(ca_element *where, const char *name = nullptr)
    {
        depal_request r{};
        r.mask = 0x200 | (name ? 0x40u : 0u);
        r.location = where;
        r.name = const_cast<char *>(name);
        return depalcreate(session, &r);
    }

private:
    // Filled by twice() and greeting() on first use and empty until then.
    std::vector<uint8_t> twice_, greeting_;
};

// Reads the whole file in binary mode, so the comparison is byte for byte with no newline
// translation. A file that cannot be opened reads as an empty string.
std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Needs both library units to compile, and raises an exception unless twice(21) gives 42 and
// greeting gives 'hello'. A run that ends without an exception therefore proves the calls reached
// the units and returned the right number and text.
const char kCaller[] = "PROCEDURE main IS\nBEGIN\n IF twice(21) <> 42 OR greeting <> 'hello' THEN\n"
                       "  RAISE PROGRAM_ERROR;\n END IF;\nEND;\n";

}  // namespace

// Takes one library through create and keep, read, change and drop, change and keep. Each stage
// opens the file anew, so it sees what was stored and not what an earlier handle held in memory.
TEST(LibraryFiles, TwoUnitsSurviveAFileAndTheFileOnlyChangesWhenKept)
{
    TemporaryFolder dir("libfile");
    const std::string file = (dir.path() / "tools.qrl").string();
    LibrarySession s;
    ca_element *where = s.location(CAELD_DIRECTORY, file);
    dep_library *l = s.open(where, DEPLI_CREATE, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    s.fill(l);
    // The last argument decides the fate of the changes: 1 keeps them, 0 drops them. Either way
    // the handle is finished, and l is free for the next open.
    ASSERT_EQ(depliclose(s.context, l, 1), 0u) << s.stack();

    l = s.open(where, DEPLI_READ, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    // The contents list holds the rows in the reverse of the store's order.
    auto names = s.contents(l);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"GREETING", "TWICE"}));
    EXPECT_EQ(s.bytes_of(l, "TWICE"), s.twice());
    EXPECT_EQ(s.bytes_of(l, "GREETING"), s.greeting());
    depli_request got{};
    got.mask = 0x1;
    depliget(s.context, l, &got);
    EXPECT_EQ(got.access, DEPLI_READ);
    EXPECT_EQ(depliclose(s.context, l, 0), 0u);

    // Written through a working copy that a close without keeping throws away.
    const std::string before = file_bytes(file);
    l = s.open(where, DEPLI_READ | DEPLI_WRITE, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    EXPECT_EQ(depliremove(s.context, l, "TWICE", DEP_KIND_ANY), 0u) << s.stack();
    EXPECT_EQ(depliclose(s.context, l, 0), 0u) << s.stack();
    // Compares the raw file and not just its list of units, so a change to any byte of it would
    // show.
    EXPECT_EQ(file_bytes(file), before);
    l = s.open(where, DEPLI_READ | DEPLI_WRITE, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    // The same removal as before, now closed with 1. The two passes differ in that argument alone,
    // so the lost unit below is due to the keep.
    EXPECT_EQ(depliremove(s.context, l, "TWICE", DEP_KIND_ANY), 0u) << s.stack();
    EXPECT_EQ(depliclose(s.context, l, 1), 0u) << s.stack();
    l = s.open(where, DEPLI_READ, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    EXPECT_EQ(s.contents(l), std::vector<std::string>{"GREETING"});
    depliclose(s.context, l, 0);
    // The comparison counts 1 for a .qrl file and 0 for others, so tools.qrl by itself gives 1.
    size_t left = 0;
    for (auto &e : std::filesystem::directory_iterator(dir.path()))
        left += e.path().extension() == ".qrl";
    EXPECT_EQ(left, 1u) << "no working copy stays beside the library";
    // Destroyed last, because the opens above all take this one element, and while the session's
    // context still exists.
    caeldestroy(s.context, where);
}

// Each refusal is checked by its result and its code. The stack is cleared in between, so a code
// read later belongs to the call just made and not to an earlier one.
TEST(LibraryFiles, OpenRefusesWhatItCannotDo)
{
    TemporaryFolder dir("libfile");
    const std::string file = (dir.path() / "none.qrl").string();
    LibrarySession s;
    ca_element *where = s.location(CAELD_DIRECTORY, file);
    EXPECT_EQ(s.open(where, DEPLI_READ, "NONE"), nullptr);
    EXPECT_EQ(caxercode(s.context), DEPLI_ERR_NOT_FOUND);
    // The parameter of this error is the path from the location, not the library name NONE that
    // was asked for.
    EXPECT_EQ(s.top_parameter(), file);
    EXPECT_NE(s.top_text().find("Library " + file + " is not found"), std::string::npos) << s.top_text();
    caxerclear(s.context);

    // Gives a location but no access. Such a request is turned down with a null result and nothing
    // on the error stack, so a caller cannot count on finding a reason there.
    depli_request partial{};
    partial.mask = 0x4;
    partial.location = where;
    EXPECT_EQ(depliopen(s.session, &partial), nullptr);
    EXPECT_EQ(caxernerrors(s.context), 0);

    dep_library *l = s.open(where, DEPLI_CREATE, "NONE");
    ASSERT_NE(l, nullptr) << s.stack();
    // Closed with 1 although nothing was inserted: an empty library is still written to the file,
    // and that file is what the second create runs into.
    depliclose(s.context, l, 1);
    EXPECT_EQ(s.open(where, DEPLI_CREATE, "NONE"), nullptr);
    EXPECT_EQ(caxercode(s.context), DEPLI_ERR_EXISTS);
    caxerclear(s.context);

    // Opened for writing, so the refusal below cannot be put down to missing write access.
    l = s.open(where, DEPLI_READ | DEPLI_WRITE, "NONE");
    ASSERT_NE(l, nullptr);
    depli_request rename{};
    rename.mask = 0x20;
    rename.name = const_cast<char *>("OTHER");
    EXPECT_EQ(depliset(s.context, s.session, l, &rename), DEPLI_ERR_DATABASE_ONLY);
    depliclose(s.context, l, 0);
    caeldestroy(s.context, where);
}

TEST(LibraryFiles, AttachedLibraryUnitsAreCalledByCodeOfTheNamespace)
{
    TemporaryFolder dir("libattach");
    const std::string file = (dir.path() / "tools.qrl").string();
    LibrarySession s;
    ca_element *where = s.location(CAELD_DIRECTORY, file);
    dep_library *l = s.open(where, DEPLI_CREATE, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    s.fill(l);
    // Kept and closed before the attach, so that the units are in the file when the attached
    // library is read from it.
    ASSERT_EQ(depliclose(s.context, l, 1), 0u);

    dep_attached *a = s.attach(where);
    ASSERT_NE(a, nullptr) << s.stack();
    depal_request got{};
    got.mask = 0x40;
    // The attach was made without a name, so the name read back here did not come from the
    // request. The string is handed to the caller, who frees it with dep_free.
    ASSERT_EQ(depalget(s.context, a, &got), 0u);
    EXPECT_STREQ(got.name, "TOOLS");
    dep_free(s.context, got.name);
    // Found under lower case too, and as the same handle, not a second object for the same
    // library.
    EXPECT_EQ(depallfind(s.session, "tools"), a);
    // A second attach of the same location is refused and leaves the first in place; the calls
    // below still work through a.
    EXPECT_EQ(s.attach(where), nullptr);
    EXPECT_EQ(caxercode(s.context), DEPAL_ERR_ATTACHED);
    caxerclear(s.context);

    // The three results are separate: whether the code compiled, whether the run succeeded, and
    // which exception it ended with. kCaller reports wrong values by raising, so the last one has
    // to be 0 as well.
    HostSession::Outcome o = s.run(kCaller);
    EXPECT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 0u) << s.stack();
    EXPECT_EQ(o.exception, 0);
    // A unit the file gave comes from an attached library; one typed in the session does not.
    int32_t attached = -1;
    ASSERT_EQ(deppuisattached(s.context, deppufind(s.session, "TWICE", DEP_KIND_ANY), &attached), 0u);
    EXPECT_EQ(attached, 1);
    ASSERT_EQ(deppuisattached(s.context, s.unit(kCaller), &attached), 0u);
    EXPECT_EQ(attached, 0);
    // The library's place among the namespace's attached ones, by name in any case.
    depcx_request current{};
    // mask0 announces that mask1 is in use; without that bit the request for the current namespace
    // in mask1 would not be seen.
    current.mask0 = DEPCX_MASK1_PRESENT;
    current.mask1 = 1u << 1;
    depcxget(s.session, &current);
    for (const char *name : {"TOOLS", "tools", "ToOlS"}) {
        // A name of one part. dep_symbol_name is given the array itself, so parts has to stay in
        // scope for the call that uses it.
        const char *parts[1] = {name};
        const dep_symbol_name library{0, 1, parts, 0};
        int32_t index = -1;
        EXPECT_EQ(depnsalindex(s.context, current.current_namespace, &library, &index), 0u) << name;
        EXPECT_EQ(index, 0) << name;
    }
    const char *missing[1] = {"NONE"};
    const dep_symbol_name unknown{0, 1, missing, 0};
    int32_t index = -1;
    EXPECT_EQ(depnsalindex(s.context, current.current_namespace, &unknown, &index), DEPNS_ERR_NO_ATTACHED);
    // The index is written on failure too, as the number of attached libraries. One is attached,
    // so the answer is 1, one past the last valid place 0.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(s.top_parameter(), "NONE");
    caxerclear(s.context);

    // Detached, its units go and the caller no longer compiles.
    ASSERT_EQ(depaldestroy(s.context, a), 0u) << s.stack();
    EXPECT_EQ(depallfind(s.session, "TOOLS"), nullptr);
    EXPECT_EQ(deppufind(s.session, "TWICE", DEP_KIND_ANY), nullptr);
    // A new unit from the same source that compiled before. What has changed since is that the
    // library is gone, so the failure comes from the two names that no longer resolve.
    dep_progunit *caller = s.unit(kCaller);
    EXPECT_NE(deppucompile(s.context, caller), 0u);
    caxerclear(s.context);

    // A compiled-only library is for run-only sessions.
    const std::string compiled = (dir.path() / "tools.qrx").string();
    // The copy has the same bytes as the library attached without trouble above, so the .qrx name
    // is what makes the attach refuse it.
    std::filesystem::copy_file(file, compiled);
    ca_element *qrx = s.location(CAELD_DIRECTORY, compiled);
    EXPECT_EQ(s.attach(qrx), nullptr);
    EXPECT_EQ(caxercode(s.context), DEPAL_ERR_COMPILED_ONLY);
    caeldestroy(s.context, qrx);
    caeldestroy(s.context, where);
}

// Each library has its place in the order it was attached, whatever its name's case; past the
// last, the count of attached libraries.
TEST(LibraryFiles, ALibrarysPlaceIsItsOrderAmongTheAttachedOnes)
{
    TemporaryFolder dir("libplace");
    LibrarySession s;
    std::vector<ca_element *> places;
    std::vector<dep_attached *> attached;
    // The libraries are left empty, as this test looks at their places and calls nothing in them.
    // Attached in this order they take places 0, 1 and 2.
    for (const char *name : {"FIRST", "SECOND", "THIRD"}) {
        ca_element *where = s.location(CAELD_DIRECTORY, (dir.path() / (std::string(name) + ".qrl")).string());
        dep_library *l = s.open(where, DEPLI_CREATE, name);
        ASSERT_NE(l, nullptr) << s.stack();
        ASSERT_EQ(depliclose(s.context, l, 1), 0u) << s.stack();
        attached.push_back(s.attach(where));
        ASSERT_NE(attached.back(), nullptr) << s.stack();
        places.push_back(where);
    }
    depcx_request current{};
    current.mask0 = DEPCX_MASK1_PRESENT;
    current.mask1 = 1u << 1;
    depcxget(s.session, &current);
    // Three names in different cases, and one that is not attached: FOURTH fails and its index is
    // 3, the count.
    const struct {
        const char *name;
        uint32_t status;
        int32_t index;
    } cases[] = {
        {"FIRST", 0, 0}, {"second", 0, 1}, {"Third", 0, 2}, {"FOURTH", DEPNS_ERR_NO_ATTACHED, 3},
    };
    for (const auto &k : cases) {
        const char *parts[1] = {k.name};
        const dep_symbol_name library{0, 1, parts, 0};
        // Starts at -1, a value that is not expected in any case, so a call that leaves the index
        // alone is noticed.
        int32_t index = -1;
        EXPECT_EQ(depnsalindex(s.context, current.current_namespace, &library, &index), k.status) << k.name;
        EXPECT_EQ(index, k.index) << k.name;
    }
    // Removes the error FOURTH left, so the stacks printed by the checks below show new errors
    // alone.
    caxerclear(s.context);
    // With the middle one detached, the last moves up.
    ASSERT_EQ(depaldestroy(s.context, attached[1]), 0u) << s.stack();
    // THIRD was at 2. With SECOND gone it is at 1, so a place is good just until the next detach
    // and has to be looked up again afterwards.
    const char *third[1] = {"THIRD"};
    const dep_symbol_name last{0, 1, third, 0};
    int32_t index = -1;
    EXPECT_EQ(depnsalindex(s.context, current.current_namespace, &last, &index), 0u) << s.stack();
    EXPECT_EQ(index, 1);
    // The handles stay valid while places shift, so the rest are detached by handle without
    // working out new indexes.
    ASSERT_EQ(depaldestroy(s.context, attached[0]), 0u) << s.stack();
    ASSERT_EQ(depaldestroy(s.context, attached[2]), 0u) << s.stack();
    for (ca_element *where : places)
        caeldestroy(s.context, where);
}

// The last argument says whether a load of the unit begins (0) or ends (1). A second begin before
// the end reports DEPAL_ERR_LOADING, and a second end reports DEPAL_ERR_NOT_LOADING. Begins and
// ends therefore have to be paired, or the name stays marked as loading.
TEST(LibraryFiles, RecursionGuardAnswersWithoutPushing)
{
    LibrarySession s;
    EXPECT_EQ(depallck(s.context, s.session, 32, "TWICE", 0), 0u);
    EXPECT_EQ(depallck(s.context, s.session, 32, "TWICE", 0), DEPAL_ERR_LOADING);
    EXPECT_EQ(caxernerrors(s.context), 0);
    EXPECT_EQ(depallck(s.context, s.session, 32, "TWICE", 1), 0u);
    EXPECT_EQ(depallck(s.context, s.session, 32, "TWICE", 1), DEPAL_ERR_NOT_LOADING);
}

// Sets up the library tables for tests that run on both databases. Library sessions are given db's
// logon area, so they share its transaction and a commit or rollback on db covers their work. tool
// reads from a separate process and so sees committed rows alone.
class LibraryTables : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        // The store's own tables, then the library tables as an installation makes them.
        ut_context *ut = utcnc();
        // The store is created over db's own connection, so its tables belong to the same
        // transaction as the ones made below.
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_CONNECTION;
        o.flags = rosBE_DATABASE;
        o.connection = &db.lda;
        // The ros calls report success with 1, while the library calls in these tests report it
        // with 0.
        ASSERT_EQ(rosini(ut, &o), 1);
        ASSERT_EQ(roscre(ut, &o), 1);
        // The store layer is shut down before the utility context it was started with is freed.
        rostrm(ut);
        utcnd(ut);
        db.exec("create table TOOL_MODULE (PRODUCT varchar(30), MODTYPE varchar(30), OWNER varchar(30), "
                "MODNAME varchar(30), MODID integer, TCS_VER integer, NEXT_ITEMID integer, CREATOR varchar(30), "
                "CREATE_DATE date, CREATE_VER integer, MODIFIER varchar(30), MOD_DATE date, MOD_VER integer, "
                "COPYRIGHT varchar(80), REQ_ROLE varchar(30), HFK_VER integer, DE_VER integer, ROS_VER integer)");
        // MODID ties a unit to its TOOL_MODULE row and QROLFID_EP to the id of its code in
        // TOOL_LRAW; the tests join the tables on these columns.
        db.exec("create table TOOL_QUARRO (MODID integer, NAME varchar(30), TYPE integer, OWNER varchar(30), "
                "ITEMID integer, QROLFID_EP integer, QROLFID_ST integer, OBJECT_ID integer)");
        db.exec("create table DE_ATTACHED_LIBS (MODID integer, OWNER varchar(30), LIBNAME varchar(255), "
                "ITEMID integer, LOCATION varchar(30))");
        db.exec("create table TOOL_LRAW (owner varchar(30), modid decimal(10), id decimal(10) not null, lpageid "
                "decimal(10) not null, lflen decimal(10), n decimal(10), datalen decimal(10) not null, data long raw)");
        db.exec("create sequence TOOL_LRAW_ID maxvalue 1073741824 cache 40");
        db.exec("create sequence tool_modid");
        db.exec("create table TOOL_ACCESS (PRODUCT varchar(30), OWNER varchar(30), MODID integer, GRANTEE varchar(30))");
        // Makes the tables visible to the command-line clients and to a second session, which do
        // not see uncommitted work.
        db.exec("commit");
    }
    // Runs one query through the database's own client and returns its output lines. The SQL sits
    // inside double quotes on a shell command line, so it must not hold double quotes, backticks
    // or dollar signs of its own.
    std::vector<std::string> tool(const std::string &sql)
    {
        // sqlite3's default output and psql's -At both join columns with a bar and print no
        // heading, so one expected text serves both databases. Error output is merged in, so a
        // failing query shows its message in the failed comparison.
        const std::string cmd = GetParam() == Kind::sqlite
                                    ? "sqlite3 '" + database_.substr(7) + "' \"" + sql + "\" 2>&1"
                                    : "psql '" + base_ + " dbname=" + pgdb_ + "' -Atc \"" + sql + "\" 2>&1";
        std::string out = run_command(cmd);
        std::vector<std::string> rows;
        // Splits at newlines: "A|1\nB|2\n" gives the two rows A|1 and B|2, with no empty row after
        // the last newline. A last line without a newline is still taken, and empty output gives
        // no rows at all.
        for (size_t at = 0; at < out.size();) {
            size_t nl = out.find('\n', at);
            if (nl == std::string::npos)
                nl = out.size();
            rows.push_back(out.substr(at, nl - at));
            at = nl + 1;
        }
        return rows;
    }
    // The main connection, logged on for the whole test. Its lda goes into sessions and locations
    // by address, so it has to outlive them.
    Session db;
};

TEST_P(LibraryTables, TwoUnitsAreStoredInTheLibraryTablesAndReadBack)
{
    LibrarySession s(&db.lda);
    ca_element *where = s.location(CAELD_DATABASE, "TOOLS", &db.lda);
    dep_library *l = s.open(where, DEPLI_CREATE, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    s.fill(l);
    // Called before the close wherever units are written to the database. The rows are read next
    // by another process with no commit from the test itself, so they have to be committed by the
    // end of these two calls.
    ASSERT_EQ(deplifrc(s.context, l), 0u) << s.stack();
    ASSERT_EQ(depliclose(s.context, l, 1), 0u) << s.stack();

    const std::string owner = user();
    // Versions are stored as plain integers, so 0x1508000 appears in the row as 22052864. CREATOR
    // holds a single blank, which is the gap between the two bars after TOOLS.
    EXPECT_EQ(tool("select PRODUCT, MODTYPE, OWNER, MODNAME, CREATOR, DE_VER from TOOL_MODULE"),
              std::vector<std::string>{"Quarro DE|Quarro Library|" + owner + "|TOOLS| |" +
                                       std::to_string(0x1508000)});
    // Ordered by name because a query without an order may return the rows either way round. Both
    // units were inserted as function bodies, so both rows show the same TYPE.
    EXPECT_EQ(tool("select q.NAME, q.TYPE, q.OWNER, q.QROLFID_ST from TOOL_QUARRO q, TOOL_MODULE m "
                   "where q.MODID = m.MODID order by q.NAME"),
              (std::vector<std::string>{"GREETING|32|" + owner + "|-1", "TWICE|32|" + owner + "|-1"}));
    // Counts the code rows that belong to a stored unit. Two units give 2, so each of these small
    // units fits in one row.
    EXPECT_EQ(tool("select count(*) from TOOL_LRAW l, TOOL_QUARRO q where l.id = q.QROLFID_EP"),
              std::vector<std::string>{"2"});

    l = s.open(where, DEPLI_READ, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    EXPECT_EQ(s.bytes_of(l, "TWICE"), s.twice());
    EXPECT_EQ(s.bytes_of(l, "GREETING"), s.greeting());
    depliclose(s.context, l, 0);

    // Attached from the database, its units run.
    dep_attached *a = s.attach(where, "TOOLS");
    ASSERT_NE(a, nullptr) << s.stack();
    HostSession::Outcome o = s.run(kCaller);
    EXPECT_EQ(o.run, 0u) << s.stack();
    EXPECT_EQ(o.exception, 0);
    // Detached before the location it was attached from is destroyed.
    EXPECT_EQ(depaldestroy(s.context, a), 0u);
    caeldestroy(s.context, where);
}

// Checks two rules on one stored library: one writer at a time, which leaves readers alone, and a
// lowest DE_VER for writing, which leaves reading open to older libraries.
TEST_P(LibraryTables, WritersAreKeptApartAndOldLibrariesOnlyRead)
{
    LibrarySession s(&db.lda);
    ca_element *where = s.location(CAELD_DATABASE, "TOOLS", &db.lda);
    dep_library *l = s.open(where, DEPLI_CREATE, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    s.fill(l);
    ASSERT_EQ(deplifrc(s.context, l), 0u);
    depliclose(s.context, l, 1);

    EXPECT_EQ(s.open(where, DEPLI_CREATE, "TOOLS"), nullptr);
    EXPECT_EQ(caxercode(s.context), DEPLI_ERR_EXISTS);
    caxerclear(s.context);

    // Done on PostgreSQL alone, where sessions lock single rows; SQLite locks the database as a
    // whole.
    if (GetParam() == Kind::postgres) {
        // A second session of the server cannot write the library the first one writes.
        Session other;
        ASSERT_EQ(other.logon(connect()), 0);
        // t has a context and an error stack of its own, so the refusals below are read from t and
        // not from s.
        LibrarySession t(&other.lda);
        ca_element *there = t.location(CAELD_DATABASE, "TOOLS", &other.lda);
        // Stays open until the other session has made both its attempts; the lock it holds is what
        // the first of them runs into.
        dep_library *writer = s.open(where, DEPLI_READ | DEPLI_WRITE, "TOOLS");
        ASSERT_NE(writer, nullptr) << s.stack();
        EXPECT_EQ(t.open(there, DEPLI_READ | DEPLI_WRITE, "TOOLS"), nullptr);
        EXPECT_EQ(caxercode(t.context), DEPLI_ERR_LOCKED);
        EXPECT_NE(t.top_text().find("The library is being changed in another session"), std::string::npos)
            << t.top_text();
        // Opened while the writer still holds its lock: reading is not held up by it.
        dep_library *reader = t.open(there, DEPLI_READ, "TOOLS");
        EXPECT_NE(reader, nullptr) << t.stack();
        depliclose(t.context, reader, 0);
        depliclose(s.context, writer, 0);
        // PostgreSQL gives up row locks when the transaction ends, not when the library is closed.
        // Without the rollback the lock would last into the steps below.
        db.exec("rollback");
        caeldestroy(t.context, there);
    }

    // One below the limit: 0x1005FFF is 16801791 and 0x1006000, tried further down, is 16801792.
    // The update has no condition because the table holds just this one library.
    db.exec("update TOOL_MODULE set DE_VER = " + std::to_string(0x1005FFF));
    db.exec("commit");
    EXPECT_EQ(s.open(where, DEPLI_READ | DEPLI_WRITE, "TOOLS"), nullptr);
    EXPECT_EQ(caxercode(s.context), DEPLI_ERR_OLD);
    EXPECT_NE(s.top_text().find("made by an older version and can only be opened for reading"), std::string::npos)
        << s.top_text();
    caxerclear(s.context);
    l = s.open(where, DEPLI_READ, "TOOLS");
    EXPECT_NE(l, nullptr);
    depliclose(s.context, l, 0);
    // The limit itself is accepted for writing, so the rule is at least 0x1006000 and not above
    // it.
    db.exec("update TOOL_MODULE set DE_VER = " + std::to_string(0x1006000));
    db.exec("commit");
    l = s.open(where, DEPLI_READ | DEPLI_WRITE, "TOOLS");
    EXPECT_NE(l, nullptr) << s.stack();
    depliclose(s.context, l, 0);
    // Ends the transaction in which the library was opened for writing, so no lock is carried into
    // the tear-down.
    db.exec("rollback");
    caeldestroy(s.context, where);
}

// The stored libraries as a whole: listed by name (every owner's, or by name or owner), found,
// granted to other users and revoked (the rows as sqlite3 and psql read them), and removed with
// their units, code and grants once no namespace has them attached; a library file cannot be
// removed so, and the request stays as it was given.
TEST_P(LibraryTables, StoredLibrariesAreListedGrantedAndRemoved)
{
    LibrarySession s(&db.lda);
    for (const char *name : {"TOOLS", "PAYLIB"}) {
        ca_element *where = s.location(CAELD_DATABASE, name, &db.lda);
        dep_library *l = s.open(where, DEPLI_CREATE, name);
        ASSERT_NE(l, nullptr) << s.stack();
        s.fill(l);
        ASSERT_EQ(deplifrc(s.context, l), 0u) << s.stack();
        ASSERT_EQ(depliclose(s.context, l, 1), 0u) << s.stack();
        caeldestroy(s.context, where);
    }
    // A library of another owner, which the listings need to tell "every owner" from "the user's
    // own". It has no units or grants, so it adds nothing to the counts at the end.
    db.exec("insert into TOOL_MODULE (PRODUCT, MODTYPE, OWNER, MODNAME, MODID) "
            "values ('Quarro DE', 'Quarro Library', 'SOMEONE', 'ALIB', 900)");
    db.exec("commit");
    // Turns a list of texts into strings and frees the list, so a list can be passed in once. A
    // null list becomes "(null)", which keeps a failed call apart from an empty answer.
    auto names = [&](ca_list *list) {
        std::vector<std::string> out;
        if (!list)
            return std::vector<std::string>{"(null)"};
        for (int32_t i = 0; i < calpnitems(s.context, list); ++i)
            out.push_back(reinterpret_cast<const char *>(calpitem(s.context, list, i)));
        dep_free_texts(s.context, list);
        return out;
    };
    struct Listing {
        uint32_t mask;
        const char *name;
        std::vector<std::string> names;
    };
    // Mask 0 lists all owners, 0x400 the user's own libraries, and 0x20 selects by name. Together
    // they look for ALIB among the user's own and find none, as it belongs to SOMEONE. The answers
    // are in name order, although TOOLS was made first.
    for (const Listing &l : {Listing{0, nullptr, {"ALIB", "PAYLIB", "TOOLS"}}, Listing{0x400, nullptr, {"PAYLIB", "TOOLS"}},
                             Listing{0x20, "TOOLS", {"TOOLS"}}, Listing{0x20 | 0x400, "ALIB", {}}}) {
        depli_request r{};
        r.mask = l.mask;
        r.name = const_cast<char *>(l.name);
        EXPECT_EQ(names(deplilist(s.context, s.session, &r)), l.names) << l.mask;
    }
    TemporaryFolder folder("stored-libraries");
    struct Existing {
        uint32_t kind;
        std::string name;
        int32_t exists;
    };
    // Not being there is an answer and not an error: the call returns 0 and puts 0 or 1 in exists,
    // for files as well as for stored libraries.
    for (const Existing &e : {Existing{CAELD_DATABASE, "TOOLS", 1}, Existing{CAELD_DATABASE, "NONE", 0},
                              Existing{CAELD_DIRECTORY, folder.str() + "/missing.qrl", 0}}) {
        depli_request r{};
        r.mask = 0x4 | 0x20;
        r.location = s.location(e.kind, e.name, &db.lda);
        r.name = const_cast<char *>(e.name.c_str());
        // Neither 0 nor 1, so a call that does not write its answer fails the check.
        int32_t exists = 9;
        EXPECT_EQ(deplilxist(s.context, s.session, &r, &exists), 0u) << e.name << s.stack();
        EXPECT_EQ(exists, e.exists) << e.name;
        caeldestroy(s.context, r.location);
    }

    const std::string owner = user();
    for (auto [library, grantee] : {std::pair{"TOOLS", "ALICE"}, {"TOOLS", "BOB"}, {"PAYLIB", "ALICE"}})
        ASSERT_EQ(depligrant(s.context, s.session, library, grantee), 0u) << s.stack();
    // A grant on a library that is not stored is refused, and the rows read below show that it
    // added none.
    EXPECT_EQ(depligrant(s.context, s.session, "NONE", "ALICE"), 0x191EB411u);
    db.exec("commit");
    // Joined through MODID, so the rows show that a grant is stored against the library's number.
    // The order by both columns makes the comparison independent of how the rows are stored.
    const std::string grants = "select m.MODNAME, a.GRANTEE, a.PRODUCT, a.OWNER from TOOL_ACCESS a, TOOL_MODULE m "
                               "where a.MODID = m.MODID order by 1, 2";
    EXPECT_EQ(tool(grants), (std::vector<std::string>{"PAYLIB|ALICE|Quarro DE|" + owner, "TOOLS|ALICE|Quarro DE|" + owner,
                                                      "TOOLS|BOB|Quarro DE|" + owner}));
    EXPECT_EQ(names(depliglist(s.context, s.session, "TOOLS")), (std::vector<std::string>{"ALICE", "BOB"}));
    // Both grants to ALICE go while BOB keeps his on TOOLS, so a revoke takes the one grantee of
    // the one library and nothing else.
    ASSERT_EQ(deplirvoke(s.context, s.session, "TOOLS", "ALICE"), 0u) << s.stack();
    ASSERT_EQ(deplirvoke(s.context, s.session, "PAYLIB", "ALICE"), 0u) << s.stack();
    db.exec("commit");
    EXPECT_EQ(tool(grants), std::vector<std::string>{"TOOLS|BOB|Quarro DE|" + owner});
    // The last grant is gone. The expected value is an empty list, which names keeps apart from
    // the null it would report as "(null)".
    EXPECT_EQ(names(depliglist(s.context, s.session, "PAYLIB")), std::vector<std::string>{});

    ca_element *tools = s.location(CAELD_DATABASE, "TOOLS", &db.lda);
    depli_request remove{};
    remove.mask = 0x4 | 0x20;
    remove.location = tools;
    remove.name = const_cast<char *>("TOOLS");
    // Attached on purpose, so that the removal is refused first. The same request succeeds once
    // the library is detached.
    dep_attached *a = s.attach(tools, "TOOLS");
    ASSERT_NE(a, nullptr) << s.stack();
    EXPECT_EQ(depallremove(s.session, &remove), 0x191E0586u);
    EXPECT_EQ(s.top_text().find("TOOLS") != std::string::npos, true) << s.top_text();
    ASSERT_EQ(depaldestroy(s.context, a), 0u);
    caxerclear(s.context);
    ASSERT_EQ(depallremove(s.session, &remove), 0u) << s.stack();
    EXPECT_EQ(remove.mask, 0x4u | 0x20u);
    db.exec("commit");
    EXPECT_EQ(tool("select MODNAME from TOOL_MODULE order by 1"), (std::vector<std::string>{"ALIB", "PAYLIB"}));
    // In turn: the units of PAYLIB, all units, all code rows, all grants. The first two being
    // equal shows that the units of TOOLS went and those of PAYLIB stayed; the 0 shows that BOB's
    // grant on TOOLS went with it.
    EXPECT_EQ(tool("select count(*) from TOOL_QUARRO q, TOOL_MODULE m where q.MODID = m.MODID and m.MODNAME = 'PAYLIB'")[0] +
                  " " + tool("select count(*) from TOOL_QUARRO")[0] + " " + tool("select count(*) from TOOL_LRAW")[0] +
                  " " + tool("select count(*) from TOOL_ACCESS")[0],
              "2 2 2 0");
    caeldestroy(s.context, tools);

    ca_element *file = s.location(CAELD_DIRECTORY, folder.str() + "/tools.qrl");
    depli_request by_file{};
    by_file.mask = 0x4;
    by_file.access = DEPLI_READ;
    by_file.location = file;
    EXPECT_EQ(deplilremove(s.session, &by_file), 0x191EB408u);
    EXPECT_EQ(by_file.mask, 0x4u);
    EXPECT_EQ(by_file.access, DEPLI_READ);
    caeldestroy(s.context, file);
}

// TEST_P bodies run for the values given here, so every LibraryTables test runs once on SQLite and
// once on PostgreSQL. kind_name supplies the suffix that tells the two apart in the test names.
INSTANTIATE_TEST_SUITE_P(Databases, LibraryTables, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

namespace {

// Opens a library for reading and writing as an editor does, with its units in a namespace of its
// own. Returns null on failure with the reason on the session's error stack; extra adds further
// mask bits. The result is ended with depoldestroy.
dep_open_library *open_for_editing(LibrarySession &s, ca_element *where, const char *name, uint32_t extra = 0)
{
    depol_request r{};
    r.mask = 0x100 | 0x800 | 0x20 | extra;
    r.location = where;
    r.access = DEPLI_READ | DEPLI_WRITE;
    r.name = const_cast<char *>(name);
    return depolcreate(s.context, s.session, &r);
}

// The namespace that holds the units of the open library. It goes with the library and is not
// freed by the caller, so it must not be used after depoldestroy.
dep_namespace *own_namespace(LibrarySession &s, dep_open_library *o)
{
    depol_request q{};
    q.mask = 0x1;
    depolget(s.context, o, &q);
    return q.ns;
}

// Asks the library afresh on each call, so the tests can watch the flag change around an edit and
// a save.
bool modified(LibrarySession &s, dep_open_library *o)
{
    depol_request q{};
    q.mask = 0x80;
    depolget(s.context, o, &q);
    return q.modified != 0;
}

}  // namespace

TEST(OpenLibraries, EditedUnitsAreSavedIntoTheLibraryAndRevertedFromIt)
{
    TemporaryFolder dir("libedit");
    const std::string file = (dir.path() / "tools.qrl").string();
    LibrarySession s;
    ca_element *where = s.location(CAELD_DIRECTORY, file);
    dep_library *l = s.open(where, DEPLI_CREATE, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    s.fill(l);
    ASSERT_EQ(depliclose(s.context, l, 1), 0u);

    dep_open_library *o = open_for_editing(s, where, "TOOLS");
    ASSERT_NE(o, nullptr) << s.stack();
    // While one editor has the library open, the same session cannot open it a second time. The
    // first stays usable and is the one the rest of the test works on.
    EXPECT_EQ(open_for_editing(s, where, "TOOLS"), nullptr);
    EXPECT_EQ(caxercode(s.context), DEPOL_ERR_OPEN);
    caxerclear(s.context);
    dep_namespace *ns = own_namespace(s, o);
    EXPECT_NE(depns05pufind(s.session, ns, "TWICE", DEP_KIND_ANY), nullptr);
    EXPECT_NE(depns05pufind(s.session, ns, "GREETING", DEP_KIND_ANY), nullptr);
    EXPECT_FALSE(modified(s, o));
    // Reverting what is unchanged keeps the units.
    dep_progunit *kept = depns05pufind(s.session, ns, "TWICE", DEP_KIND_ANY);
    EXPECT_EQ(depolrevert(s.context, o), 0u);
    // Compares addresses and not names: the unit has to be the same object as before the revert,
    // not a new one read from the file.
    EXPECT_EQ(depns05pufind(s.session, ns, "TWICE", DEP_KIND_ANY), kept);

    // A unit made in the library's namespace is saved with it.
    const std::string source = "FUNCTION thrice (n QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n RETURN n * 3;\nEND;\n";
    // Creates the unit from its text, aimed at the library's namespace and not the session's
    // current one. The test does not compile it before saving.
    deppu_request r{};
    r.mask1 = 0x80000000u | 0x1;
    r.main_text = const_cast<char *>(source.c_str());
    r.main_length = static_cast<uint32_t>(source.size());
    r.mask2 = 0x800000;
    r.target_namespace = ns;
    ASSERT_NE(deppucreate(s.context, s.session, &r), nullptr);
    // Creating a unit is enough to mark the library as modified; the save below clears the mark.
    EXPECT_TRUE(modified(s, o));
    ASSERT_EQ(depolsave(s.context, o, 0, 0, 0), 0u) << s.stack();
    EXPECT_FALSE(modified(s, o));
    // Closed before the file is opened for reading, so what is read back was put there by the save
    // and does not depend on an open editor.
    ASSERT_EQ(depoldestroy(s.context, o, 1), 0u);

    l = s.open(where, DEPLI_READ, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    auto names = s.contents(l);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"GREETING", "THRICE", "TWICE"}));
    depliclose(s.context, l, 0);

    // A compiled-only file is not for editing; a new library without a place cannot be saved.
    ca_element *qrx = s.location(CAELD_DIRECTORY, (dir.path() / "tools.qrx").string());
    // No tools.qrx exists in this folder, so the refusal rests on the name and comes before the
    // missing file could matter.
    EXPECT_EQ(open_for_editing(s, qrx, "OTHER"), nullptr);
    EXPECT_EQ(caxercode(s.context), DEPOL_ERR_COMPILED_ONLY);
    caxerclear(s.context);
    depol_request fresh{};
    // Has a name but no location bit, so the library can be opened and still has nowhere to be
    // saved. The failed save leaves it open, and it is destroyed as usual afterwards.
    fresh.mask = 0x4 | 0x20;
    fresh.name = const_cast<char *>("FRESH");
    dep_open_library *n = depolcreate(s.context, s.session, &fresh);
    ASSERT_NE(n, nullptr) << s.stack();
    EXPECT_EQ(depolsave(s.context, n, 0, 0, 0), DEPOL_ERR_NO_LOCATION);
    caxerclear(s.context);
    EXPECT_EQ(depoldestroy(s.context, n, 1), 0u);
    caeldestroy(s.context, qrx);
    caeldestroy(s.context, where);
}

// Editors of different library files started at one moment each get a working copy of their
// own in the shared temporary directory, though all of them look for a free name at once.
TEST(OpenLibraries, EditorsStartedTogetherEachWorkOnACopyOfTheirOwnFile)
{
    TemporaryFolder dir("libeditors");
    constexpr int kEditors = 16;
    {
        // The session that makes the files lives in a block of its own, so it is gone before the
        // forks and no child inherits a live session.
        LibrarySession s;
        for (int i = 0; i < kEditors; ++i) {
            const std::string name = "TOOLS" + std::to_string(i);
            ca_element *where = s.location(CAELD_DIRECTORY, dir.file(name + ".qrl"));
            dep_library *l = s.open(where, DEPLI_CREATE, name.c_str());
            ASSERT_NE(l, nullptr) << s.stack();
            s.fill(l);
            ASSERT_EQ(depliclose(s.context, l, 1), 0u);
            caeldestroy(s.context, where);
        }
    }
    // Nothing is ever written to this pipe. Children block reading it until the last copy of the
    // write end is closed, and then read sees the end of the file, which sets them all going
    // together.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> editors;
    for (int i = 0; i < kEditors; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A child inherits the write end too. Left open, it would keep the pipe from reaching
            // its end, and this child and the others would wait for good.
            close(gate[1]);
            // Set before the session is made, and in the child alone. Working copies then go into
            // the test's own folder, where the count at the end would find any left behind.
            setenv("TMP", dir.str().c_str(), 1);
            LibrarySession s;
            const std::string name = "TOOLS" + std::to_string(i);
            ca_element *where = s.location(CAELD_DIRECTORY, dir.file(name + ".qrl"));
            char go;
            // The end of the pipe gives 0, the one good answer here; a byte or an error ends the
            // child with code 3.
            if (read(gate[0], &go, 1) != 0)
                _exit(3);
            dep_open_library *o = open_for_editing(s, where, name.c_str());
            if (!o)
                _exit(1);
            // Looked up before the library is destroyed, since its namespace goes with it. Finding
            // GREETING shows that the copy holds the units of a filled library.
            const bool whole = depns05pufind(s.session, own_namespace(s, o), "GREETING", DEP_KIND_ANY) != nullptr;
            // _exit, not a return: the child must not run the destructors of objects it shares
            // with the parent, dir among them, nor go on through the remaining tests. Code 1 means
            // the library did not open, 2 that a unit was missing or the close failed.
            _exit(depoldestroy(s.context, o, 1) == 0 && whole ? 0 : 2);
        }
        editors.push_back(pid);
    }
    // The parent has no use for the read end; closing the write end after it is what lets the
    // children go.
    close(gate[0]);
    close(gate[1]);  // every editor starts as the gate closes
    for (pid_t pid : editors) {
        // The message prints the raw wait status and not the exit code: on Linux a child that
        // ended with 1 shows as 256, one that ended with 2 as 512.
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "editor ended with " << status;
    }
    // Closing without keeping removes each copy and leaves the files as they were.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), kEditors);
}

TEST(OpenLibraries, CompileCursorStepsThroughTheUnits)
{
    TemporaryFolder dir("libcursor");
    const std::string file = (dir.path() / "tools.qrl").string();
    LibrarySession s;
    ca_element *where = s.location(CAELD_DIRECTORY, file);
    dep_library *l = s.open(where, DEPLI_CREATE, "TOOLS");
    ASSERT_NE(l, nullptr) << s.stack();
    s.fill(l);
    ASSERT_EQ(depliclose(s.context, l, 1), 0u);
    dep_open_library *o = open_for_editing(s, where, "TOOLS");
    ASSERT_NE(o, nullptr) << s.stack();

    // Both kinds of cursor go over the same two units of the same open library, and each is
    // destroyed before the next is made.
    for (int32_t compile_only : {1, 0}) {
        deplc_request r{};
        r.mask = 0x1 | 0x40;
        r.library = o;
        r.compile_only = compile_only;
        dep_compile_cursor *k = deplccreate(s.context, s.session, &r);
        ASSERT_NE(k, nullptr);
        int steps = 0;
        deplc_request g{};
        g.mask = 0x2;
        // The percentage is read again after each step, and 100 ends the loop. The limit of 10
        // steps stops a cursor that does not get there, so the test fails on the count and does
        // not hang.
        for (deplcget(s.context, k, &g); g.percentage < 100 && steps < 10; deplcget(s.context, k, &g)) {
            ASSERT_EQ(deplcresume(s.context, k), 0u) << s.stack();
            ++steps;
        }
        // With two units in the library, compile_only takes one step for each, 2 in all; otherwise
        // there are two steps for each, 4 in all.
        EXPECT_EQ(steps, compile_only ? 2 : 4);
        deplcdestroy(s.context, k);
    }
    // An empty list is done at once.
    deplc_request empty{};
    empty.mask = 0x20;
    empty.units = calpcreate(s.context, 0, nullptr);
    dep_compile_cursor *k = deplccreate(s.context, s.session, &empty);
    ASSERT_NE(k, nullptr);
    deplc_request g{};
    g.mask = 0x2;
    deplcget(s.context, k, &g);
    EXPECT_EQ(g.percentage, 100);
    // Resuming a cursor that has already finished is allowed and reports success.
    EXPECT_EQ(deplcresume(s.context, k), 0u);
    deplcdestroy(s.context, k);
    // The list was made by the test and stays its own to free, after the cursor that was given it.
    calpdestroy(s.context, empty.units);
    depoldestroy(s.context, o, 1);
    caeldestroy(s.context, where);
}

TEST_P(LibraryTables, ConnectionObjectKnowsTheUserAndFollowsTheDatabasesOwners)
{
    LibrarySession s(&db.lda);
    dep_connection_object *d = depdbcreate(s.context, s.session, nullptr);
    ASSERT_NE(d, nullptr) << s.stack();
    depdb_request r{};
    // Asks for two things at once: the user's name, which the caller frees, and the list of
    // owners, which is read in place.
    r.mask = 0x1 | 0x8;
    ASSERT_EQ(depdbget(s.context, d, &r), 0u) << s.stack();
    EXPECT_EQ(std::string(r.user), user());
    dep_free(s.context, r.user);
    std::vector<std::string> owners;
    for (int32_t i = 0; i < calpnitems(s.context, r.owners); ++i) {
        char name[64];
        depow_request q{};
        // Here the name is written into the caller's buffer, with name_length giving the room, so
        // there is nothing to free.
        q.mask = 0x1 | 0x2;
        q.name = name;
        q.name_length = sizeof name;
        depowget(s.context, reinterpret_cast<dep_owner *>(calpitem(s.context, r.owners, i)), &q);
        owners.push_back(name);
    }
    // Works out the expected owners straight from the database. The user is added because one who
    // owns no objects has no row there, and the sort with unique drops the name again if it was
    // already listed.
    const std::vector<std::string> listed = [&] {
        std::vector<std::string> out;
        // The owners of the database's tables, views, triggers and stored units, and the user.
        for (auto &row : db.rows("select distinct OWNER from ALL_OBJECTS where OBJECT_TYPE in ('FUNCTION', "
                                 "'PROCEDURE', 'PACKAGE', 'PACKAGE BODY', 'TRIGGER', 'TABLE', 'VIEW')"))
            out.push_back(row[0]);
        out.push_back(user());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    EXPECT_EQ(owners, listed);  // kept in name order
    for (const std::string &o : listed)
        EXPECT_NE(std::find(owners.begin(), owners.end(), o), owners.end()) << o;

    // Library nodes under an owner stay sorted by name.
    dep_owner *mine = depowfind(s.context, d, user().c_str());
    ASSERT_NE(mine, nullptr);
    // Made in the order B, A, so a list that merely kept the order of creation would have B first
    // and fail the check on node 0.
    for (const char *n : {"B", "A"}) {
        deplb_request q{};
        q.name = const_cast<char *>(n);
        ASSERT_NE(deplbcreate(s.context, mine, &q), nullptr);
    }
    depow_request nodes{};
    nodes.mask = 0x8;
    depowget(s.context, mine, &nodes);
    ASSERT_EQ(calpnitems(s.context, nodes.nodes), 2);
    deplb_request got{};
    got.mask = 0x40;
    deplbget(s.context, reinterpret_cast<dep_library_node *>(calpitem(s.context, nodes.nodes, 0)), &got);
    // The qualified name is put together from owner and library, joined by a dot, and is the
    // caller's to free.
    EXPECT_EQ(std::string(got.qualified), user() + ".A");
    dep_free(s.context, got.qualified);
    EXPECT_NE(deplbfind(s.context, mine, "B"), nullptr);
    EXPECT_EQ(depdbdestroy(s.context, d), 0u);

    // The session keeps one from each connect to the disconnect.
    auto session_object = [&] {
        // Reads the object from the session on each call, so the checks below see the state after
        // the latest change of connection.
        depcx_request q{};
        q.mask0 = DEPCX_MASK1_PRESENT;
        q.mask1 = 1u << 8;
        depcxget(s.session, &q);
        return q.connection_object;
    };
    // The session starts out connected, so null comes first: it disconnects and the object has to
    // go. Setting db.lda again has to bring one back. The cast gives both list entries the same
    // type.
    for (upi_logon_area *connection : {static_cast<upi_logon_area *>(nullptr), &db.lda}) {
        depcx_request set{};
        set.mask0 = 1u << 10;
        set.connection = connection;
        ASSERT_EQ(depcxset(s.session, &set), 0u) << s.stack();
        EXPECT_EQ(session_object() != nullptr, connection != nullptr);
    }
}

TEST_P(LibraryTables, AttachedLibrariesOfAModuleAreKeptAndReplayed)
{
    TemporaryFolder dir("libsaved");
    LibrarySession s(&db.lda);
    std::vector<ca_element *> made;
    // Attached as ALPHA, then BETA; the order matters for the item numbers checked below.
    for (const char *n : {"ALPHA", "BETA"}) {
        ca_element *where = s.location(CAELD_DIRECTORY, (dir.path() / (std::string(n) + ".qrl")).string());
        dep_library *l = s.open(where, DEPLI_CREATE, n);
        ASSERT_NE(l, nullptr) << s.stack();
        depliclose(s.context, l, 1);
        ASSERT_NE(s.attach(where), nullptr) << s.stack();
        made.push_back(where);
    }
    ut_context *ctx = s.ut;
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_CONNECTION;
    o.flags = rosBE_DATABASE;
    o.connection = &db.lda;
    // Opened over the session's own connection, so rows saved through this store are in the same
    // transaction that db uses.
    ASSERT_EQ(rosini(ctx, &o), 1);
    ros_store *st = rosopn(ctx, &o);
    ASSERT_NE(st, nullptr);
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLIENT_A | CAEL_ATTR_CLIENT_B;
    a.kind = CAELD_DATABASE;
    // The module location carries the open store and the module's number. 77 comes back as MODID
    // in the saved rows, and the store has to stay open for as long as this element is used.
    a.client_a = reinterpret_cast<uintptr_t>(st);
    a.client_b = 77;
    ca_element *module = caelcreate(s.context, &a);

    // With no bit set there is nothing to save, and the call still succeeds although two libraries
    // are attached.
    depcx_request none{};
    EXPECT_EQ(depcxssave(s.session, &none, module), 0u);
    EXPECT_EQ(tool("select count(*) from DE_ATTACHED_LIBS"), std::vector<std::string>{"0"});
    depcx_request all{};
    // This bit selects the attached libraries. The same request serves the save and both restores,
    // so what is written and what is replayed are the same part of the state.
    all.mask0 = 1u << 14;
    ASSERT_EQ(depcxssave(s.session, &all, module), 0u) << s.stack();
    ASSERT_EQ(roscmt(ctx, st), 1);
    // Items are numbered from the library attached last: BETA is 1 and ALPHA 2, the reverse of the
    // order of attaching.
    EXPECT_EQ(tool("select LIBNAME, ITEMID, OWNER, MODID from DE_ATTACHED_LIBS order by ITEMID"),
              (std::vector<std::string>{"BETA|1|" + user() + "|77", "ALPHA|2|" + user() + "|77"}));

    // Detached, the libraries are attached again by the interpreter from the files the
    // search path finds (the working folder here).
    for (const char *n : {"ALPHA", "BETA"})
        ASSERT_EQ(depaldestroy(s.context, depallfind(s.session, n)), 0u) << s.stack();
    // The working folder belongs to the whole process, so it is put back further down. The checks
    // in between are EXPECTs, as an ASSERT would return early and leave later tests in this
    // folder.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const uint32_t restored = depcxsrestore(s.session, &all, module);
    EXPECT_EQ(restored, 0u) << s.stack();
    EXPECT_NE(depallfind(s.session, "ALPHA"), nullptr);
    EXPECT_NE(depallfind(s.session, "BETA"), nullptr);
    // A stored name that reads as more of the command stays one quoted name: the attach
    // looks for that one library (its doubled quote kept, as names keep it) and finds it nowhere.
    db.exec("insert into DE_ATTACHED_LIBS (MODID, OWNER, LIBNAME, ITEMID) values (77, '" + user() +
            "', 'X\" NAMESPACE /', 3)");
    EXPECT_NE(depcxsrestore(s.session, &all, module), 0u);
    // ALPHA and BETA are attached already during this second restore. The error on top names the
    // third row, so the replay got as far as that one.
    EXPECT_EQ(s.top_parameter(), "X\"\" NAMESPACE /");
    caxerclear(s.context);
    std::filesystem::current_path(was);

    // Deletes by module, so the row inserted by hand goes together with the two saved ones, and
    // the count after the commit is 0.
    ASSERT_EQ(depcxsdelete(s.context, module), 0u) << s.stack();
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select count(*) from DE_ATTACHED_LIBS"), std::vector<std::string>{"0"});
    // Torn down from the inside out: first the element that refers to the store, then the store,
    // then the store layer. The context itself is freed later, by the session's destructor.
    caeldestroy(s.context, module);
    roscls(ctx, st);
    rostrm(ctx);
    for (ca_element *e : made)
        caeldestroy(s.context, e);
}
