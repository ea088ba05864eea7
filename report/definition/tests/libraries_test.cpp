// Language libraries of a report: found along the search path or in the database, attached
// through the language environment's calls, listed in the module, detached on close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "def_fixture.h"
#include "definition_store.h"
#include "dep.h"
#include "libraries.h"
#include "temporary_folder.h"
#include "ut_context.h"

namespace {

// A language environment that attaches every library it is given, with two units and a
// date, and remembers what it still holds.
struct FakeEnvironment {
    // The state is static because qrolib_environment takes plain function pointers, which carry no
    // object. It is therefore shared by the tests: SetUp resets held and detached but not date, so
    // a test that changes the date has to put it back.
    static inline std::vector<uintptr_t> held;
    static inline uint8_t date[7] = {};
    static inline int detached = 0;
    // Handles count up from 100, so two attaches to an empty list give 100 and 101. The units are
    // handed over as B_UNIT before A_UNIT; the tests expect A_UNIT first, which shows that the
    // attaching code sorts them.
    static uint32_t attach(run_context *rc, const char *, int32_t, uintptr_t *handle, ca_list *units, uint8_t out[7])
    {
        *handle = 100 + held.size();
        held.push_back(*handle);
        for (const char *u : {"B_UNIT", "A_UNIT"}) calpinsert(rc->ca, units, -2, (uintptr_t)rmem_strdup(rc, u));
        std::memcpy(out, date, 7);
        return 0;
    }
    static int32_t holds(run_context *, uintptr_t h) { return std::find(held.begin(), held.end(), h) != held.end(); }
    // The handle has to be in the list, because erasing end() is undefined. Callers therefore ask
    // holds first.
    static uint32_t detach(run_context *, uintptr_t h)
    {
        held.erase(std::find(held.begin(), held.end(), h));
        ++detached;
        return 0;
    }
};
const qrolib_environment kEnvironment = {FakeEnvironment::attach, FakeEnvironment::holds, FakeEnvironment::detach,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Compares with the bare name, so the "DB:" prefix of a listed library has to be gone before this
// is called.
int32_t database_has_paylib(run_context *, const char *name, uint32_t) { return std::strcmp(name, "PAYLIB") == 0; }

struct Libraries : testing::Test {
    DefRun run;
    TemporaryFolder folder{"definition-libraries"};
    // Gives each test the fake environment and a database that knows only PAYLIB. The module's
    // date is what the libraries' dates are compared with, so it has to be set before anything is
    // attached.
    void SetUp() override
    {
        FakeEnvironment::held.clear();
        FakeEnvironment::detached = 0;
        run.rc->libraries = &kEnvironment;
        run.rc->store_lookup = database_has_paylib;
        auto *m = run.at<defobj_module>(run.module);
        // The report was last saved on 17 December 2026.
        const uint8_t saved[7] = {120, 126, 12, 17, 10, 1, 1};
        std::memcpy(m->mod_date, saved, 7);
    }
    // Appends to the module's list of names as a text handle. Nothing is looked up or attached
    // until qrolib_attach_list walks the list, so a test may create the files before or after
    // naming them.
    void name(const std::string &library)
    {
        calpinsert(run.rc->ca, run.at<defobj_module>(run.module)->library_names, -2,
                   (uintptr_t)defmem_strdup(run.rc, library.c_str()));
    }
    // Turns each attached library into one line, its found name followed by its units, such as
    // "DB:PAYLIB A_UNIT B_UNIT". A module without a list gives an empty result, so tests can
    // compare without checking for null.
    std::vector<std::string> entries()
    {
        std::vector<std::string> out;
        ca_list *list = run.at<defobj_module>(run.module)->libraries;
        for (int32_t i = 0; list && i < calpnitems(run.rc->ca, list); ++i) {
            auto *e = reinterpret_cast<qrolib_entry *>(calpitem(run.rc->ca, list, i));
            std::string line = e->name;
            for (int32_t j = 0; j < calpnitems(run.rc->ca, e->lines); ++j)
                line += std::string(" ") + reinterpret_cast<const char *>(calpitem(run.rc->ca, e->lines, j));
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(Libraries, AMissingLibraryDoesNotKeepTheOthersAway)
{
    std::string second = folder.str() + "/second";
    // Only the second library gets a file. The names are listed without ".doz", and the entry
    // shows the extension that the search added.
    std::ofstream(second + ".doz") << "library";
    name(folder.str() + "/first");
    name(second);
    name("DB:PAYLIB");
    // The result is the error of the missing library even though the two after it are attached, so
    // a caller can't take a nonzero result to mean that nothing was attached.
    EXPECT_EQ(qrolib_attach_list(run.rc, run.module), 756u);
    EXPECT_EQ(run.rc->pending_code, 756u);
    EXPECT_TRUE(run.rc->pending_flags & ERR_PENDING_SET);
    EXPECT_EQ(entries(), (std::vector<std::string>{second + ".doz A_UNIT B_UNIT", "DB:PAYLIB A_UNIT B_UNIT"}));
    EXPECT_EQ(run.messages(), std::vector<std::string>{"KVX-0756: Library " + folder.str() + "/first is not found."});
    // The names stay for the next save.
    EXPECT_EQ(calpnitems(run.rc->ca, run.at<defobj_module>(run.module)->library_names), 3);
    // The fake date is all zero here, which does not count as newer than the report, so no unit is
    // marked stale.
    EXPECT_EQ(run.at<defobj_module>(run.module)->stale_state, 0);
}

TEST_F(Libraries, NewerLibrariesAreReportedOnceAndMarkTheUnitsStale)
{
    // The fourth byte, 18 against 17, makes this later than the saved date although the next byte,
    // 1 against 10, is smaller. The comparison has to go from the front and stop at the first
    // difference.
    const uint8_t later[7] = {120, 126, 12, 18, 1, 1, 1};
    std::memcpy(FakeEnvironment::date, later, 7);
    // Two libraries are newer, yet a single message is expected, so the report is made for the
    // list and not for each library.
    for (const char *n : {"one", "two"}) {
        std::ofstream(folder.str() + "/" + n + ".doz") << "library";
        name(folder.str() + "/" + n);
    }
    EXPECT_EQ(qrolib_attach_list(run.rc, run.module), 0u);
    EXPECT_EQ(run.messages(),
              std::vector<std::string>{"KVX-0759: A library is newer than the report; its program units will be "
                                       "compiled again."});
    // Only bit 0x02 is checked; other bits of the state may be set.
    EXPECT_EQ(run.at<defobj_module>(run.module)->stale_state & 0x02, 0x02);
    // SetUp does not reset the date, and a later test would otherwise see newer libraries.
    std::memset(FakeEnvironment::date, 0, 7);
}

TEST_F(Libraries, ClosingDetachesWhatTheSessionStillHolds)
{
    name("DB:PAYLIB");
    std::ofstream(folder.str() + "/other.doz") << "library";
    name(folder.str() + "/other");
    ASSERT_EQ(qrolib_attach_list(run.rc, run.module), 0u);
    ASSERT_EQ(FakeEnvironment::held.size(), 2u);
    // The session let go of the first one by itself; it is passed over.
    FakeEnvironment::held.erase(FakeEnvironment::held.begin());
    // Of the two attached handles just the second is still held, so one detach call is expected.
    // The entries stay in the module afterwards, which the next two checks depend on.
    EXPECT_EQ(defmod_detach_libraries(run.rc, run.module, 1), 0u);
    EXPECT_EQ(FakeEnvironment::detached, 1);
    EXPECT_TRUE(FakeEnvironment::held.empty());
    // Without bit 0x01 an entry the session no longer holds is an error.
    EXPECT_EQ(defmod_detach_libraries(run.rc, run.module, 0), QROLIB_NOT_HELD);
    // The environment's detach event removes exactly that entry.
    auto *first = reinterpret_cast<qrolib_entry *>(calpitem(run.rc->ca, run.at<defobj_module>(run.module)->libraries, 0));
    // The other entry keeps its own handle of 101, so an event for handle 7 can match just the
    // first one, DB:PAYLIB.
    first->handle = 7;
    qroenv_on_library_event(run.rc, run.module, 8, 7, nullptr, 0, nullptr);
    EXPECT_EQ(entries(), std::vector<std::string>{folder.str() + "/other.doz A_UNIT B_UNIT"});
}

// The run's close of its module: the libraries the session holds are detached and the module
// freed; a run already stopping on an error, or a database module closed with an error left
// on the common area's stack (which then stops the run, already shown), detaches nothing.
TEST_F(Libraries, ClosingTheModuleDetachesItsLibrariesUnlessTheRunIsStopping)
{
    // An error code built by the common area's own encoder, so the value found pending can be
    // compared with the one pushed.
    const uint32_t left = caxidencode("cavaa", 21);
    // Each row gives the state just before the close and what it must leave behind. The last two
    // rows differ only in where the module is stored: an error left on the stack stops the close
    // of a database module but not that of a file's module.
    struct Case {
        const char *what;
        bool in_database, stopping, error_left;
        int detached;
        uint32_t pending_code, pending_flags;
    } cases[] = {
        {"a file's module", false, false, false, 2, 0, 0},
        {"a database module", true, false, false, 2, 0, 0},
        {"a run already stopping", false, true, false, 0, 1052, ERR_PENDING_SET},
        {"a database module with an error left", true, false, true, 0, left, ERR_PENDING_SET | ERR_PENDING_SHOWN},
        {"a file's module with an error left", false, false, true, 2, 0, 0},
    };
    std::ofstream(folder.str() + "/other.doz") << "library";
    // The fixture's module is freed first because each case makes its own and puts it in
    // run.module, where name() looks for it.
    defmod_free(run.rc, run.module);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeEnvironment::held.clear();
        FakeEnvironment::detached = 0;
        run.module = defmod_new(run.rc, "EMP", 1);
        name("DB:PAYLIB");
        name(folder.str() + "/other");
        ASSERT_EQ(qrolib_attach_list(run.rc, run.module), 0u);
        // The kind is set only after the attach, so all cases attach in the same way and differ
        // only in how they close.
        run.at<defobj_module>(run.module)->store_kind = c.in_database ? DEFDB_DATABASE : DEFDB_BINARY_FILE;
        if (c.stopping)
            err_set_pending(run.rc, ERR_KIND_COMMON, 1052);
        // The error is pushed after the attach has succeeded, so that only defmod_close meets it.
        if (c.error_left)
            caxer0push(run.rc->ca, left);
        defmod_close(run.rc, run.module);
        // The close has freed the module, so the pointer is cleared before anything can use it
        // again.
        run.module = nullptr;
        EXPECT_EQ(FakeEnvironment::detached, c.detached);
        EXPECT_EQ(run.rc->pending_code, c.pending_code);
        EXPECT_EQ(run.rc->pending_flags, c.pending_flags);
        // Stopping takes the error off the stack; any other left there is its owner's.
        EXPECT_EQ(caxercode(run.rc->ca), c.error_left && !c.in_database ? left : 0u);
        // The run is shared by all cases, so the error stack and the pending error are emptied
        // here; otherwise the next case would begin as a run that is already stopping.
        caxerclear(run.rc->ca);
        run.rc->pending_flags = 0;
        run.rc->pending_code = 0;
        run.rc->pending_kind = 0;
    }
}

TEST_F(Libraries, NameListsAreCopiedTextByText)
{
    name("DB:PAYLIB");
    name("shared/tools");
    // The target list has to exist before the call, which adds to it and does not create it.
    ca_list *copy = calpcreate(run.rc->ca, 0, nullptr);
    ca_list *source = run.at<defobj_module>(run.module)->library_names;
    defid_copy_name_list(run.rc, source, copy);
    ASSERT_EQ(calpnitems(run.rc->ca, copy), 2);
    for (int32_t i = 0; i < 2; ++i) {
        auto *c = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, copy, i));
        // The handles must differ while the texts agree. With shared handles, freeing the copy
        // would also free the module's own names.
        EXPECT_NE(c, reinterpret_cast<defhandle *>(calpitem(run.rc->ca, source, i)));
        EXPECT_EQ(defmem_text(run.rc, c), i == 0 ? "DB:PAYLIB" : "shared/tools");
        defmem_free(run.rc, c);
    }
    // The handles were freed one by one in the loop, so just the list is left to destroy.
    calpdestroy(run.rc->ca, copy);
}

// The language environment itself: a compiling session of the run's common area, whose
// store context is a utility context as the runner gives it.
struct RealEnvironment {
    // Static for the same reason as the fake's state: the callbacks get no object. The test sets
    // it before the first attach.
    static inline dep_session *session = nullptr;
    // Asks the session for its current namespace and attaches the library there, so that code
    // compiled in the session can find the library's units.
    static uint32_t attach(run_context *rc, const char *found, int32_t in_database, uintptr_t *handle, ca_list *units,
                           uint8_t date[7])
    {
        dep_namespace *ns = nullptr;
        depcx_request q{};
        q.mask0 = DEPCX_MASK1_PRESENT;
        q.mask1 = 1u << 1;
        depcxget(session, &q);
        ns = q.current_namespace;
        return qrolib_language_attach(rc, session, ns, found, in_database, handle, units, date);
    }
    static int32_t holds(run_context *rc, uintptr_t h) { return qrolib_language_holds(rc, session, h); }
    static dep_session *language(run_context *) { return session; }
};
// Unlike the fake table, this one also fills the slot that returns the session, and it passes the
// library's own detach function directly.
const qrolib_environment kRealEnvironment = {RealEnvironment::attach, RealEnvironment::holds, qrolib_language_detach,
                                             nullptr, nullptr, nullptr, nullptr, RealEnvironment::language,
                                             nullptr, nullptr, nullptr};

const uint8_t kStandardImage[4] = {1, 2, 3, 4};
// The only built-in package given to the session when it is created, through create.builtins.
const depbu_descriptor kStandard = {0x1 | 0x4 | 0x8, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, kStandardImage, 0, 0, 0};

TEST_F(Libraries, AReportAttachesALibraryFileWhoseFunctionItsCodeCallsAndOpensItAsAModule)
{
    ut_context *ut = utcnc();
    // The common area points at the utility context for as long as the session lives. At the end
    // the session is destroyed first, then this pointer is cleared, and only then is the context
    // destroyed.
    run.rc->ca->rem_context = ut;
    depcx_request create{};
    create.mask0 = 0x4;
    create.builtins = &kStandard;
    create.builtin_count = 1;
    dep_session *s = depcccreate(run.rc->ca, &create);
    ASSERT_NE(s, nullptr);
    RealEnvironment::session = s;
    run.rc->libraries = &kRealEnvironment;
    // Makes a program unit of the session from its source text. The length leaves out the
    // terminating zero, and the cast is needed because the request's text field is not const. The
    // caller compiles and destroys the unit.
    auto unit = [&](const char *source) {
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source);
        r.main_length = static_cast<uint32_t>(std::strlen(source));
        return deppucreate(run.rc->ca, s, &r);
    };

    // A library file holding one function, written through the language environment.
    const std::string file = folder.str() + "/tools.doz";
    dep_progunit *twice = unit("FUNCTION twice (n QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n RETURN n * 2;\nEND;\n");
    ASSERT_EQ(deppucompile(run.rc->ca, twice), 0u);
    uint32_t size = 0;
    // The encoded unit is a separate block. It stays valid after the unit is destroyed and is
    // freed with depcxtfree once the library has taken it in.
    uint8_t *bytes = depepencode(run.rc->ca, twice, nullptr, &size, 0, 0);
    ASSERT_NE(bytes, nullptr);
    // With the unit gone from the session, the later call of twice has to be resolved through the
    // attached library.
    deppudestroy(run.rc->ca, twice);
    cael_attributes where{};
    where.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
    where.kind = QROLIB_FILE;
    where.element_class = 1;
    where.text = const_cast<char *>(file.c_str());
    where.length = static_cast<uint32_t>(file.size());
    // Describes the file by kind, class, text and length. The element is used to open the library
    // and is destroyed only after the library is closed.
    ca_element *location = caelcreate(run.rc->ca, &where);
    depli_request open{};
    open.mask = 0x1 | 0x4 | 0x20;
    open.access = 0x4;
    open.location = location;
    open.name = const_cast<char *>("TOOLS");
    dep_library *library = depliopen(s, &open);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(depliinsert(run.rc->ca, library, "TWICE", DEP_KIND_FUNCTION_BODY, bytes), 0u);
    // Closed before the report attaches it, since the attach finds the library again by its path
    // alone.
    ASSERT_EQ(depliclose(run.rc->ca, library, 1), 0u);
    depcxtfree(run.rc->ca, 0, bytes);
    caeldestroy(run.rc->ca, location);

    name(folder.str() + "/tools");
    ASSERT_EQ(qrolib_attach_list(run.rc, run.module), 0u) << run.rc->pending_code;
    ASSERT_EQ(entries().size(), 1u);
    // The name was listed without its extension, so the entry has to begin with the full path that
    // the search found.
    EXPECT_EQ(entries()[0].substr(0, file.size()), file);
    EXPECT_NE(entries()[0].find("TWICE"), std::string::npos) << entries()[0];

    // The report's code calls the library's function.
    dep_progunit *caller = unit("PROCEDURE main IS\nBEGIN\n IF twice(21) <> 42 THEN\n  RAISE PROGRAM_ERROR;\n END IF;\nEND;\n");
    // Compiling already needs the library, because twice is declared nowhere in this source.
    ASSERT_EQ(deppucompile(run.rc->ca, caller), 0u);
    dep_execution *e = depxccreate(run.rc->ca, s, nullptr);
    ASSERT_EQ(depxcinit(run.rc->ca, e, caller), 0u);
    // The library's function gives 21 * 2 = 42. Any other value would raise PROGRAM_ERROR and make
    // the run return an error, so a result of 0 proves both the call and its value.
    EXPECT_EQ(depxcrun(run.rc->ca, e), 0u);
    // The execution was set up with the caller unit, so it is destroyed before that unit.
    depxcdestroy(run.rc->ca, e);
    deppudestroy(run.rc->ca, caller);

    // Closing the report detaches it: the session no longer holds the library.
    EXPECT_EQ(defmod_detach_libraries(run.rc, run.module, 0), 0u);
    EXPECT_EQ(depallfind(s, "TOOLS"), nullptr);
    EXPECT_EQ(deppufind(s, "TWICE", DEP_KIND_ANY), nullptr);

    // Opened as a module of its own, the library is an open library of the session whose
    // module record its open event made; a second open is refused, and closing the open
    // library frees the module.
    depcx_request observers{};
    observers.mask0 = 1u << 13;
    ASSERT_EQ(depcxget(s, &observers), 0u);
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    watch.event_mask = 0x10000 | 0x20000 | 0x1000 | 0x800000;
    watch.callback = qroenv_on_object_event;
    // The run is passed both as the client, which the callback works on, and as the key, by which
    // caobremove finds this observer again.
    watch.key = watch.client = reinterpret_cast<uintptr_t>(run.rc);
    // The observer has to be in place before defmod_open, because the open event is what makes the
    // module record.
    ASSERT_EQ(caobappend(run.rc->ca, observers.observers, &watch), 0u);
    defhandle *library_module = defmod_open(run.rc, 2, file.c_str(), 0, 4, nullptr);
    ASSERT_NE(library_module, nullptr) << run.rc->pending_code;
    EXPECT_EQ(run.at<defobj_module>(library_module)->module_type, 4);
    EXPECT_EQ(run.rc->current_module, library_module);
    dep_open_library *opened = depcx04ollfind(s, "tools");
    ASSERT_NE(opened, nullptr);
    depol_request own{};
    own.mask = 0x1;
    ASSERT_EQ(depolget(run.rc->ca, opened, &own), 0u);
    EXPECT_NE(depns05pufind(s, own.ns, "TWICE", DEP_KIND_ANY), nullptr) << "its units are in its own namespace";
    // The refused open returns null and leaves 758 pending; the library opened first is not
    // disturbed and can still be closed below.
    EXPECT_EQ(defmod_open(run.rc, 2, file.c_str(), 0, 4, nullptr), nullptr);
    EXPECT_EQ(run.rc->pending_code, 758u);
    // Takes the error of the refused open off the stack, so that the calls after it start without
    // one.
    caxerclear(run.rc->ca);
    // The module is not closed directly. Destroying the open library raises the event that frees
    // it and clears current_module, so the observer is removed only after this.
    EXPECT_EQ(depoldestroy(run.rc->ca, opened, 1), 0u);
    EXPECT_EQ(run.rc->current_module, nullptr);
    EXPECT_EQ(depcx04ollfind(s, "tools"), nullptr);
    caobremove(run.rc->ca, observers.observers, reinterpret_cast<uintptr_t>(run.rc));

    // Cleared before the session is destroyed, so that the teardown of the run can't call into a
    // session that is gone.
    run.rc->libraries = nullptr;
    depcxdestroy(s);
    run.rc->ca->rem_context = nullptr;
    utcnd(ut);
}

}  // namespace
