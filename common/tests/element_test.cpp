// Elements, connect strings (a password never shows in display text) and path resolution
// on the real file system.
#include "ca_element.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Holds a context for each test and turns the results of caelbuilddbspec into strings that can be
// compared.
struct Elements : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~Elements() override { caxdestroy(c); }
    // A null result becomes "(null)" so that table rows can expect it. The returned string belongs
    // to the caller and goes back through the context's own free function.
    std::string spec(const char *connect, const char *password, const char *database, int flag)
    {
        char *s = caelbuilddbspec(c, connect, password, database, flag);
        std::string result = s ? s : "(null)";
        if (s)
            c->free(c, s);
        return result;
    }
};

} // namespace

TEST_F(Elements, ConnectStringTable)
{
    // Flag 1 keeps the password and flag 0 leaves it out. A separate password or database replaces
    // the one in the connect string: with "lion" and flag 1, scott/tiger@db becomes scott/lion@db.
    // An empty password loses its slash as well, and where nothing is left, as for "/tiger" with
    // flag 0, the result is null.
    struct Row {
        const char *connect, *password, *database;
        int flag;
        const char *result;
    } rows[] = {
        {"scott/tiger@db", nullptr, nullptr, 0, "scott@db"},
        {"scott/tiger@db", nullptr, nullptr, 1, "scott/tiger@db"},
        {"scott/tiger@db", "lion", nullptr, 1, "scott/lion@db"},
        {"scott/tiger@db", "lion", nullptr, 0, "scott@db"},
        {"scott/tiger@db", nullptr, "other", 0, "scott@other"},
        {"/tiger", nullptr, nullptr, 0, "(null)"},
        {"/tiger", nullptr, nullptr, 1, "/tiger"},
        {"scott", nullptr, "db", 0, "scott@db"},
        {nullptr, nullptr, "db", 0, "@db"},
        {"scott@db", nullptr, nullptr, 1, "scott@db"},
        {"scott/tiger", nullptr, nullptr, 1, "scott/tiger"},
        {"scott/", nullptr, nullptr, 1, "scott"},
        {"scott/p@ss@db", nullptr, nullptr, 1, "scott/p@ss@db"},
        {"", nullptr, nullptr, 1, "(null)"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(spec(r.connect, r.password, r.database, r.flag), r.result)
            << (r.connect ? r.connect : "(null)") << " flag " << r.flag;
}

TEST_F(Elements, DisplayFormNeverHoldsThePassword)
{
    const char *secret = "Secr3t";
    // The forms cover a missing user, a missing or empty database and a second @, where a wrong
    // split could leave part of the password in the name or database.
    for (std::string connect : {"u/Secr3t@d", "u/Secr3t", "/Secr3t@d", "u/Secr3t@", "u/Secr3t@d@e"}) {
        std::string shown = spec(connect.c_str(), nullptr, nullptr, 0);
        EXPECT_EQ(shown.find(secret), std::string::npos) << connect;
        // A password passed separately must stay out of the display form too.
        shown = spec(connect.c_str(), secret, nullptr, 0);
        EXPECT_EQ(shown.find(secret), std::string::npos) << connect;
    }
}

TEST_F(Elements, CreateGetSetAndReferences)
{
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_TEXT | CAEL_ATTR_VALUE;
    // The value is kept for a database element but not for a directory: the same 77 gives 0 in e
    // and 77 in d.
    a.kind = CAELD_DIRECTORY;
    a.text = const_cast<char *>("/usr/lib");
    a.value = 77;
    ca_element *e = caelcreate(c, &a);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, 0u);
    // The class was not in the mask, so it falls back to the default.
    EXPECT_EQ(e->element_class, CAELC_DEFAULT);
    a.kind = CAELD_DATABASE;
    ca_element *d = caelcreate(c, &a);
    EXPECT_EQ(d->value, 77u);

    // Length counts characters without the terminator, so 4 needs a buffer of five and cuts
    // "/usr/lib" to "/usr".
    char buffer[5];
    cael_attributes g{};
    g.mask = CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH | CAEL_ATTR_KIND;
    g.text = buffer;
    g.length = 4;
    EXPECT_EQ(caelget(c, e, &g), 0u);
    EXPECT_STREQ(buffer, "/usr");
    EXPECT_EQ(g.kind, CAELD_DIRECTORY);
    cael_attributes s{};
    // The value is in the mask, yet the set leaves 77 in place and still returns 0; a caller gets
    // no sign that 5 was not taken.
    s.mask = CAEL_ATTR_TEXT | CAEL_ATTR_VALUE;
    s.text = const_cast<char *>("/opt");
    s.value = 5;
    EXPECT_EQ(caelset(c, d, &s), 0u);
    EXPECT_STREQ(d->text, "/opt");
    EXPECT_EQ(d->value, 77u);

    // The extra reference lets e outlive the list. Destroying the list gives up one reference to
    // each element: e drops from two to one, while d goes with its last and must not be used
    // afterwards.
    camrref(c, &e->reference);
    ca_list *l = calpcreate(c, 0, nullptr);
    calpinsert(c, l, -2, reinterpret_cast<uintptr_t>(e));
    calpinsert(c, l, -2, reinterpret_cast<uintptr_t>(d));
    EXPECT_EQ(caelldestroy(c, l), 0u);
    EXPECT_EQ(e->reference.count, 1);
    EXPECT_EQ(caeldestroy(c, e), 0u);
    EXPECT_EQ(caisequal(c, "", ""), 1);
    // Null equals nothing, not even another null, whereas two empty strings are equal.
    EXPECT_EQ(caisequal(c, nullptr, nullptr), 0);
    EXPECT_EQ(caisequal(c, "a", nullptr), 0);
}

namespace {

// Adds a scratch tree with the folders here, made the current directory, and lib, which the
// element list names. Files in the two compete to be found.
struct Resolve : Elements {
    TemporaryFolder folder{"ostwick-path"};
    fs::path dir = folder.path(), cwd, lib;
    ca_list *dirs, *exts;
    Resolve()
    {
        // The current directory belongs to the whole process, so it is saved before the change and
        // restored in the destructor.
        cwd = fs::current_path();
        fs::create_directory(dir / "here");
        fs::create_directory(dir / "lib");
        fs::current_path(dir / "here");
        lib = dir / "lib";
        dirs = calpcreate(c, 0, nullptr);
        // A database element stands first in the list, so every hit in lib shows that the search
        // goes on past it.
        cael_attributes skip{};
        skip.mask = CAEL_ATTR_KIND | CAEL_ATTR_TEXT;
        skip.kind = CAELD_DATABASE;
        skip.text = const_cast<char *>("/nowhere");
        calpinsert(c, dirs, -2, reinterpret_cast<uintptr_t>(caelcreate(c, &skip)));
        cael_attributes a{};
        a.mask = CAEL_ATTR_KIND | CAEL_ATTR_TEXT;
        a.kind = CAELD_DIRECTORY;
        // This string ends with the constructor while the element is used by the tests, so
        // caelcreate has to keep its own copy of the text.
        std::string text = lib.string();
        a.text = text.data();
        calpinsert(c, dirs, -2, reinterpret_cast<uintptr_t>(caelcreate(c, &a)));
        exts = calpcreate(c, 0, nullptr);
        calpinsert(c, exts, -2, reinterpret_cast<uintptr_t>("rdf"));
        calpinsert(c, exts, -2, reinterpret_cast<uintptr_t>("rep"));
    }
    ~Resolve() override
    {
        // The directory list holds elements, which must be released with it. The extension list
        // holds string literals, so only the list itself is destroyed. The current directory is
        // restored here, before the folder member is destroyed.
        caelldestroy(c, dirs);
        calpdestroy(c, exts);
        fs::current_path(cwd);
    }
    // A relative path lands in here, the current directory.
    void touch(const fs::path &p) { std::ofstream(p) << "x"; }
    // The length goes in as the room, terminator included, and comes back as the length of the
    // text without it.
    std::string resolve(const char *name, uint32_t room = 300)
    {
        char out[400];
        uint32_t length = room;
        EXPECT_EQ(caepnresolve(c, dirs, name, out, &length, exts), 0u);
        EXPECT_EQ(length, std::string(out).size());
        return out;
    }
};

} // namespace

TEST_F(Resolve, SearchOrderCurrentDirectoryThenElementsAndExtensionsInOrder)
{
    // A name found nowhere comes back as given, and the call still succeeds.
    EXPECT_EQ(resolve("emp"), "emp");
    // Each new file outranks the one before, so the answer moves every time. A place counts for
    // more than an extension: emp.rep in the current directory beats lib/emp.rdf. Within one place
    // rdf beats rep, and the bare name beats both.
    touch(lib / "emp.rep");
    EXPECT_EQ(resolve("emp"), (lib / "emp.rep").string());
    touch(lib / "emp.rdf");
    EXPECT_EQ(resolve("emp"), (lib / "emp.rdf").string());
    touch("emp.rep");
    EXPECT_EQ(resolve("emp"), "emp.rep");
    touch("emp.rdf");
    EXPECT_EQ(resolve("emp"), "emp.rdf");
    touch("emp");
    EXPECT_EQ(resolve("emp"), "emp");
    touch(lib / "dept.txt");
    EXPECT_EQ(resolve("dept.txt"), (lib / "dept.txt").string());
    EXPECT_EQ(resolve("sub\\dept.txt"), "sub\\dept.txt");
    EXPECT_EQ(caxernerrors(c), 0);
}

TEST_F(Resolve, UnknownNamesComeBackCutToTheOutput)
{
    // Room for 5 leaves four characters and the terminator. A name that does exist is cut the same
    // way, without an error.
    EXPECT_EQ(resolve("abcdefgh", 5), "abcd");
    touch("existing-file");
    EXPECT_EQ(resolve("existing-file", 6), "exist");
}

TEST_F(Resolve, OverlongDirectoryJoinEndsTheResolution)
{
    // The 250 letters would fit the room of 300 on their own; joining them to the directory is
    // what fails. The call still returns 0 and leaves the length at 300, so the error stack is
    // where a caller learns of it.
    std::string name(250, 'n');
    char out[400] = "untouched";
    uint32_t length = 300;
    EXPECT_EQ(caepnresolve(c, dirs, name.c_str(), out, &length, exts), 0u);
    EXPECT_EQ(caxercode(c), 0x9080100du);
    EXPECT_EQ(length, 300u);
}
