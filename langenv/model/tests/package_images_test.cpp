// The built-in packages' images: elverash exports each of the 23 images and every package's
// registration export (as the system's own nm lists them), and a session whose code names a
// package takes the package's units from the images, running their code in place.
#include "host_session.h"
#include "model_internal.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

namespace {

// The defined dynamic symbols of a shared library and their nm type letters, by their
// demangled names without the parameter list (the registrations are C++ functions).
std::map<std::string, char> exported(const std::string &library)
{
    std::map<std::string, char> out;
    const std::string command = "nm -D -C --defined-only '" + library + "'";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type = 0;
        char name[400];
        if (std::sscanf(line, "%*s %c %399[^(\n]", &type, name) == 2)
            out[name] = type;
    }
    pclose(p);
    return out;
}

TEST(PackageImages, ElverashExportsTheImagesAndTheRegistrations)
{
    const std::map<std::string, char> symbols = exported(ELVERASH_LIBRARY);
    ASSERT_FALSE(symbols.empty()) << "nm read nothing from " << ELVERASH_LIBRARY;
    const std::array<const char *, 23> images = {
        "sdebtss", "sdebdds", "sdebdes", "sdebdeb", "sdebens", "sdebffs", "sdebffb", "sdebios",
        "sdebiob", "sdeblis", "sdebols", "sdebops", "sdebopb", "sdebsds", "sdebsdb", "sdebsts",
        "sdebstb", "sdebtes", "sdebteb", "sdebtns", "sdebtrs", "sdebtrb", "sdebdbs"};
    for (const char *image : images) {
        auto it = symbols.find(image);
        ASSERT_NE(it, symbols.end()) << image;
        // Initialised data, never code, and a definition of its own, not a weak one.
        EXPECT_EQ(it->second, 'D') << image;
    }
    for (const char *registration :
         {"deddbregistericds", "dedderegistericds", "dedenregistericds", "dedioregistericds", "dedliregistericds",
          "dedopregistericds", "dedqaregistericds", "dedteregistericds", "dedtnregistericds", "dedtrregistericds",
          "dedtsregistericds", "dedstregistericds", "dedffregistericds", "sdeddregistericds", "sdeoleregistericds",
          "deptiregistericds"}) {
        auto it = symbols.find(registration);
        ASSERT_NE(it, symbols.end()) << registration;
        EXPECT_EQ(it->second, 'T') << registration;
    }
}

// The session's library unit of that name and type (1 specification, 3 body), or null.
library_unit *library_unit_of(dep_session *session, const char *name, uint8_t type)
{
    for (library_unit *u = plproo(session)->first_child; u; u = u->next_sibling)
        if (u->name && u->name->name && u->name->name_type == type && std::string(u->name->name) == name)
            return u;
    return nullptr;
}

// The code of the session's library unit of that name and type, or null.
const uint8_t *library_code(dep_session *session, const char *name, uint8_t type)
{
    library_unit *u = library_unit_of(session, name, type);
    return u ? u->code.data : nullptr;
}

// The code part of an exported image's descriptor.
const void *image_code(const char *image)
{
    auto *d = static_cast<const unit_descriptor *>(dlsym(RTLD_DEFAULT, image));
    return d ? d->parts[BUILTIN_CODE] : nullptr;
}

TEST(PackageImages, ASessionRunsTheCodeOfThePackagesImages)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedioregistericds(h.session), 0);
    ASSERT_EQ(dedliregistericds(h.session), 0);
    // Registered, the packages wait for code that names them.
    EXPECT_EQ(library_code(h.session, "TEXT_IO", 1), nullptr);
    HostSession::Outcome o = h.run("PROCEDURE main IS\n l LIST.LISTOFCHAR;\nBEGIN\n l := LIST.MAKE;\n"
                                   " LIST.APPENDITEM(l, 'x');\n TEXT_IO.PUT_LINE(LIST.GETITEM(l, 0));\n"
                                   " LIST.DESTROY(l);\nEND;\n");
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 0u);
    EXPECT_EQ(o.exception, 0);
    for (auto [name, type, image] : {std::tuple{"TEXT_IO", uint8_t{1}, "sdebios"}, {"TEXT_IO", uint8_t{3}, "sdebiob"},
                                     {"LIST", uint8_t{1}, "sdeblis"}}) {
        const void *code = image_code(image);
        ASSERT_NE(code, nullptr) << image;
        EXPECT_EQ(static_cast<const void *>(library_code(h.session, name, type)), code) << image;
    }
}

// Every package of a body and a specification joins the session from both images, the body
// bound to the specification the session loaded (not to a unit of that name made up empty,
// whose missing tree the body's symbol table would then lead into), and its code runs.
TEST(PackageImages, ABodyJoinsTheSpecificationLoadedBeforeIt)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedopregistericds(h.session), 0);
    ASSERT_EQ(dedderegistericds(h.session), 0);
    ASSERT_EQ(dedioregistericds(h.session), 0);
    // ZQN_DE's procedures need a connection; compiled against its images, the unit runs none.
    HostSession::Outcome o = h.run("PROCEDURE main IS\n asked BOOLEAN := FALSE;\n l ZQN_DE.LIST_HANDLE;\nBEGIN\n"
                                   " ZQN_PROF.CREATE_TIMER('t');\n ZQN_PROF.START_TIMER('t');\n"
                                   " TEXT_IO.PUT_LINE('x');\n ZQN_PROF.STOP_TIMER('t');\n"
                                   " IF asked THEN ZQN_DE.TABLE_EXISTS('SYSTEM', 'T', l); END IF;\n"
                                   " ZQN_PROF.DESTROY_TIMER('t');\nEND;\n");
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 0u) << h.stack();
    EXPECT_EQ(o.exception, 0);
    for (auto [name, specification, body] : {std::tuple{"ZQN_PROF", "sdebops", "sdebopb"},
                                             {"ZQN_DE", "sdebdes", "sdebdeb"}, {"TEXT_IO", "sdebios", "sdebiob"}}) {
        library_unit *spec = library_unit_of(h.session, name, 1), *own = library_unit_of(h.session, name, 3);
        ASSERT_NE(spec, nullptr) << name;
        ASSERT_NE(own, nullptr) << name;
        EXPECT_EQ(static_cast<const void *>(spec->code.data), image_code(specification)) << name;
        EXPECT_EQ(static_cast<const void *>(own->code.data), image_code(body)) << name;
        EXPECT_NE(std::find(own->deps, own->deps + own->dep_count, spec->slot), own->deps + own->dep_count) << name;
    }
}

// A unit that names packages loaded from their images is analysed against those images' trees:
// its code depends on the session's own units of the packages, and no copy of a package's
// specification is parsed from its source for it.
TEST(PackageImages, ACompileReadsThePackagesFromTheirImagesNotTheirSources)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedioregistericds(h.session), 0);
    ASSERT_EQ(dedliregistericds(h.session), 0);
    const std::string source = "PROCEDURE main IS\n f TEXT_IO.FILE_TYPE;\n l LIST.LISTOFCHAR;\nBEGIN\n"
                               " l := LIST.MAKE;\n LIST.APPENDITEM(l, 'y');\n f := TEXT_IO.FOPEN('/dev/null', 'w');\n"
                               " TEXT_IO.PUT_LINE(f, LIST.GETITEM(l, 0));\n TEXT_IO.FCLOSE(f);\n LIST.DESTROY(l);\nEND;\n";
    // The packages' own declarations (QRO_INTEGER's warning 377 among them) are no concern of
    // the unit: its compile reports nothing.
    dep_progunit *quiet = h.unit(source);
    ASSERT_EQ(deppucompile(h.context, quiet), 0u);
    EXPECT_EQ(h.messages(quiet), "");
    for (int run = 0; run < 2; ++run) {
        HostSession::Outcome o = h.run(source);
        ASSERT_EQ(o.compiled, 0u) << run;
        EXPECT_EQ(o.run, 0u) << run;
        EXPECT_EQ(o.exception, 0) << run;
    }
    runtime_session *s = h.session;
    library_unit *text_io = library_unit_of(h.session, "TEXT_IO", 1), *list = library_unit_of(h.session, "LIST", 1);
    ASSERT_NE(text_io, nullptr);
    ASSERT_NE(list, nullptr);
    int32_t dependents = 0;
    for (int32_t i = 1; i < s->units->count; ++i) {
        library_unit *u = s->units->slots[i];
        if (!u || u->state == UNIT_FREE)
            continue;
        bool on_text_io = false, on_list = false;
        for (int32_t k = 1; k < u->dep_count; ++k) {
            on_text_io = on_text_io || u->deps[k] == text_io->slot;
            on_list = on_list || u->deps[k] == list->slot;
        }
        if (on_text_io && on_list) {
            ++dependents;
            // The units a compile reads from their sources hang under its code.
            EXPECT_EQ(u->first_child, nullptr) << "slot " << i;
        }
    }
    EXPECT_EQ(dependents, 3) << "each compile of the unit depends on both packages' units";
}

// A registered package joins the session when a compile's source names it as a whole word,
// in any case; a longer word holding its name leaves it waiting.
TEST(PackageImages, APackageJoinsWhenACompileNamesItAsAWord)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedioregistericds(h.session), 0);
    ASSERT_EQ(dedliregistericds(h.session), 0);
    dep_progunit *none = h.unit("PROCEDURE a IS\n listx NUMBER;\n my_list NUMBER;\n text_io_x NUMBER;\n"
                                "BEGIN\n listx := 1;\nEND;\n");
    ASSERT_EQ(deppucompile(h.context, none), 0u);
    EXPECT_EQ(library_unit_of(h.session, "LIST", 1), nullptr);
    EXPECT_EQ(library_unit_of(h.session, "TEXT_IO", 1), nullptr);
    dep_progunit *list = h.unit("procedure b is\n l list.listofchar;\nbegin\n l := list.make;\n"
                                " list.destroy(l);\nend;\n");
    ASSERT_EQ(deppucompile(h.context, list), 0u) << h.messages(list);
    EXPECT_NE(library_unit_of(h.session, "LIST", 1), nullptr);
    EXPECT_EQ(library_unit_of(h.session, "TEXT_IO", 1), nullptr);
}

// Sessions of one process compile against a package's image alike, whichever order their
// packages joined them in (so whichever unit slots they took): each run gives the same output.
TEST(PackageImages, SessionsAfterSessionsCompileAgainstTheImagesAlike)
{
    const std::string both = "PROCEDURE main IS\n f TEXT_IO.FILE_TYPE;\n l LIST.LISTOFCHAR;\n"
                             " n NUMBER;\nBEGIN\n l := LIST.MAKE;\n LIST.APPENDITEM(l, 'a');\n"
                             " LIST.APPENDITEM(l, 'b');\n n := LIST.NITEMS(l);\n"
                             " f := TEXT_IO.FOPEN(:path, 'a');\n TEXT_IO.PUT(f, n);\n"
                             " TEXT_IO.PUT_LINE(f, LIST.GETITEM(l, 1));\n TEXT_IO.FCLOSE(f);\n"
                             " BEGIN LIST.DELETEITEM(l, 7); EXCEPTION WHEN LIST.FAIL THEN TEXT_IO.PUT_LINE('x'); END;\n"
                             " LIST.DESTROY(l);\nEND;\n";
    const std::string path = testing::TempDir() + "package_images_sessions.txt";
    std::remove(path.c_str());
    for (int session = 0; session < 6; ++session) {
        HostSession h(nullptr);
        ASSERT_EQ(dedioregistericds(h.session), 0);
        ASSERT_EQ(dedliregistericds(h.session), 0);
        // Every other session takes LIST alone first, so the packages' units stand in other slots.
        if (session % 2) {
            HostSession::Outcome first = h.run("PROCEDURE first IS\n l LIST.LISTOFCHAR;\nBEGIN\n l := LIST.MAKE;\n"
                                               " LIST.DESTROY(l);\nEND;\n");
            ASSERT_EQ(first.compiled, 0u) << session;
        }
        std::string source = both;
        source.replace(source.find(":path"), 5, "'" + path + "'");
        dep_progunit *u = h.unit(source);
        ASSERT_EQ(deppucompile(h.context, u), 0u) << session << h.messages(u);
        EXPECT_EQ(h.messages(u), "") << session;
        HostSession::Outcome o = h.run(source);
        ASSERT_EQ(o.compiled, 0u) << session;
        EXPECT_EQ(o.run, 0u) << session << h.stack();
        EXPECT_EQ(o.exception, 0) << session;
    }
    FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::remove(path.c_str());
    std::string expected;
    for (int session = 0; session < 6; ++session)
        expected += "2b\n";
    EXPECT_EQ(std::string(text, n), expected);
}

// A body a unit gives for a subprogram with STANDARD's name and parameters completes that
// subprogram for the unit's compile alone: the STANDARD the passes of a process share is never
// written, so every compile of the unit, in session after session, takes the body as the first
// did, and a unit without one calls STANDARD's own.
TEST(PackageImages, AUnitsBodyForAStandardSubprogramStaysInItsOwnCompile)
{
    const std::string path = testing::TempDir() + "package_images_standard.txt";
    std::remove(path.c_str());
    const std::string open = "BEGIN\n f := TEXT_IO.FOPEN('" + path + "', 'a');\n";
    const std::string with_body = "PROCEDURE main IS\n f TEXT_IO.FILE_TYPE;\n"
                                  " FUNCTION UPPER (CH CHAR) RETURN CHAR IS\n BEGIN\n  RETURN 'u';\n END;\n" +
                                  open + " TEXT_IO.PUT_LINE(f, UPPER('a'));\n TEXT_IO.FCLOSE(f);\nEND;\n";
    const std::string without = "PROCEDURE plain IS\n f TEXT_IO.FILE_TYPE;\n" + open +
                                " TEXT_IO.PUT_LINE(f, UPPER('b'));\n TEXT_IO.FCLOSE(f);\nEND;\n";
    constexpr int kSessions = 4, kRuns = 2;
    for (int session = 0; session < kSessions; ++session) {
        HostSession h(nullptr);
        ASSERT_EQ(dedioregistericds(h.session), 0);
        for (int run = 0; run < kRuns; ++run)
            for (const std::string *source : {&with_body, &without}) {
                dep_progunit *u = h.unit(*source);
                ASSERT_EQ(deppucompile(h.context, u), 0u) << session << " " << run << h.messages(u);
                HostSession::Outcome o = h.run(*source);
                ASSERT_EQ(o.compiled, 0u) << session << " " << run;
                EXPECT_EQ(o.run, 0u) << session << " " << run << h.stack();
                EXPECT_EQ(o.exception, 0) << session << " " << run;
            }
    }
    FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::remove(path.c_str());
    std::string expected;
    for (int i = 0; i < kSessions * kRuns; ++i)
        expected += "A\nB\n";
    EXPECT_EQ(std::string(text, n), expected);
}

// A package body compiled from its source against the specification's image completes the
// specification's subprograms for its own compile only: compiled again and again, in session
// after session, it compiles alike.
TEST(PackageImages, ABodyCompiledAgainstASpecificationsImageLeavesTheImageAsItWas)
{
    const std::string body = "PACKAGE BODY TOOL_ENV IS\n"
                             " PROCEDURE GETVAR (VARNAME VARCHAR2, VARVALUE OUT VARCHAR2) IS\n"
                             " BEGIN\n  VARVALUE := 'x';\n END;\nEND;\n";
    for (int session = 0; session < 3; ++session) {
        HostSession h(nullptr);
        ASSERT_EQ(dedenregistericds(h.session), 0);
        for (int run = 0; run < 2; ++run) {
            dep_progunit *u = h.unit(body);
            EXPECT_EQ(deppucompile(h.context, u), 0u) << session << " " << run << h.messages(u);
            EXPECT_EQ(h.messages(u), "") << session << " " << run;
        }
    }
}

} // namespace
