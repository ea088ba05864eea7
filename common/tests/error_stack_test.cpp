// The levelled error stack: pushing, levels, short formatting into small buffers, and
// message templates read from a resource file through the resource manager.
#include "ca_context.h"
#include "rem.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each test starts with a fresh context, hence with the base level alone and no entries on it.
struct ErrorStack : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~ErrorStack() override { caxdestroy(c); }
};

} // namespace

TEST_F(ErrorStack, FullLevelDropsTheOldestEntry)
{
    // A level holds five entries, so the sixth push drops code 1 and index 0 then gives code 2. An
    // index past the end, such as 99, gives the newest entry.
    for (uint32_t code = 1; code <= 6; ++code)
        caxer0push(c, code);
    ASSERT_EQ(caxernerrors(c), 5);
    EXPECT_EQ(caxerget(c, 0)->code, 2u);
    EXPECT_EQ(caxerget(c, 99)->code, 6u);
    EXPECT_EQ(caxercode(c), 6u);
    caxerpop(c);
    EXPECT_EQ(caxercode(c), 5u);
    // Setting replaces all the entries of the level, four at this point, with the one given.
    caxerset(c, 9, 0, nullptr);
    EXPECT_EQ(caxernerrors(c), 1);
    caxerclear(c);
    // An empty level reads as code 0, so 0 cannot stand for an error.
    EXPECT_EQ(caxercode(c), 0u);
}

TEST_F(ErrorStack, NullParameterIsStoredAsText)
{
    // The text is stored in place of the null, so code that prints parameters need not check for
    // it.
    caxer1push(c, 1, nullptr);
    EXPECT_STREQ(caxerget(c, 0)->params[0], "(null)");
}

TEST_F(ErrorStack, LevelsKeepOuterEntriesAndRefuseTheBottom)
{
    caxer0push(c, 11);
    // Saving opens an empty level on top: the count then covers 22 and 33 but not 11. Restoring
    // throws those two away and brings 11 back.
    EXPECT_EQ(caxersavestack(c), 0u);
    caxer0push(c, 22);
    caxer0push(c, 33);
    EXPECT_EQ(caxernerrors(c), 2);
    EXPECT_EQ(caxerrestorestack(c), 0u);
    ASSERT_EQ(caxernerrors(c), 1);
    EXPECT_EQ(caxercode(c), 11u);
    // The base level cannot be removed. The refusal returns caxer 3 and also pushes it, so it
    // becomes the newest entry above 11.
    EXPECT_EQ(caxerrestorestack(c), 0x102E4883u);
    EXPECT_EQ(c->error_level_count, 1);
    EXPECT_EQ(caxercode(c), 0x102E4883u);
}

TEST_F(ErrorStack, EleventhLevelDoublesTheLevelArray)
{
    // Ten saves on top of the base level make eleven, one more than the first array of ten can
    // hold.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(caxersavestack(c), 0u);
    EXPECT_EQ(c->error_level_count, 11);
    EXPECT_EQ(c->error_level_capacity, 20);
    for (int i = 0; i < 10; ++i)
        caxerrestorestack(c);
}

TEST_F(ErrorStack, IterateGoesNewestFirst)
{
    caxer0push(c, 1);
    caxer0push(c, 2);
    std::string seen;
    caxeriterate(
        c, [](ca_context *, ca_error_entry *e, uintptr_t u) {
            // Appending one digit for each entry works for codes below ten.
            reinterpret_cast<std::string *>(u)->push_back(static_cast<char>('0' + e->code));
        },
        reinterpret_cast<uintptr_t>(&seen));
    EXPECT_EQ(seen, "21");
}

TEST_F(ErrorStack, ShortFormIntoBuffersOfEverySize)
{
    char a[] = "a", b[] = "b";
    char *params[] = {a, b};
    ca_error_entry e = {0x10160002u, 2, params};
    // The full text has 13 characters, and the result counts the terminator, hence 14. A smaller
    // buffer loses whole pieces, never part of one: size 13 drops "b" but keeps the separator, and
    // size 11 drops that too. At size 9 the head, "calaa 2" with its two spaces, no longer fits,
    // so the text is empty and the result 0.
    struct Row {
        int32_t size;
        const char *text;
        int32_t result, truncated;
    } rows[] = {
        {64, "calaa 2  a, b", 14, 0}, {14, "calaa 2  a, b", 14, 0}, {13, "calaa 2  a, ", 13, 1},
        {11, "calaa 2  a", 11, 1},     {10, "calaa 2  ", 10, 1},     {9, "", 0, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.size);
        char buffer[80];
        // The zeroed buffer lets the last row compare as empty even if nothing is written to it.
        std::memset(buffer, 0, sizeof buffer);
        int32_t truncated = -1;
        EXPECT_EQ(caxerdformat(c, &e, buffer, r.size, &truncated), r.result);
        EXPECT_EQ(truncated, r.truncated);
        EXPECT_STREQ(buffer, r.text);
    }
    ca_error_entry bare = {0x102E4883u, 0, nullptr};
    char buffer[32];
    int32_t truncated = -1;
    // Without parameters the two spaces are left out: seven characters and the terminator.
    EXPECT_EQ(caxerformat(c, &bare, buffer, sizeof buffer, &truncated), 8);
    EXPECT_STREQ(buffer, "caxer 3");
}

namespace {

// Message templates in a resource file of a temporary folder, kept open for the test.
struct Messages : ErrorStack {
    ut_context *ut = utcnc();
    rem_resource_file *file = nullptr;
    TemporaryFolder dir{"caxer-msg"};
    Messages()
    {
        rem_startup s{};
        // The resource manager must be started before the file can be created in its context.
        remsu(ut, &s);
        std::string path = dir.file("messages.res");
        rem_file_request q{0x01, path.c_str(), 0, nullptr, nullptr, 0};
        file = remfcr(ut, &q);
        ca_context_attributes a{};
        // From here on the error functions look for templates in this resource context.
        a.mask = CAX_ATTR_REM_CONTEXT;
        a.rem_context = ut;
        caxset(c, &a);
    }
    ~Messages() override
    {
        remsd(ut);  // closes the file, which was never committed: it goes
        utcnd(ut);
    }
    // The key is the five letters followed directly by the number, "calaa2" for calaa 2, and
    // set_name is the name a lookup asks for. The resource is created first and then written from
    // a node tree, which is destroyed once stored.
    void add_message(const char *key, const char *set_name, const char *text)
    {
        ASSERT_NE(file, nullptr);
        rem_node *root = remncr(ut);
        remnss(ut, root, set_name, text, -1, 1);
        ASSERT_EQ(remrcr(ut, file, key, set_name), 0);
        ASSERT_EQ(remrsc(ut, file, key, set_name, root, nullptr), 0);
        remndy(ut, root, nullptr);
    }
    // The entry borrows the parameter pointers, so copies must live until the call returns. The
    // room excludes the terminator, unlike the size given to caxerdformat.
    std::string format(uint32_t code, std::vector<const char *> params, int32_t room = 100,
                       uint32_t *status = nullptr)
    {
        std::vector<char *> copies;
        for (const char *p : params)
            copies.push_back(const_cast<char *>(p));
        ca_error_entry e = {code, static_cast<int32_t>(params.size()), copies.data()};
        char buffer[600] = {0};
        int32_t length = room;
        uint32_t r = caxerfmtmsg(c, &e, "msg", buffer, &length, nullptr);
        if (status)
            *status = r;
        return buffer;
    }
};

} // namespace

TEST_F(Messages, TemplateReadByItsKey)
{
    add_message("calaa2", "msg", "list is locked");
    char buffer[64];
    // One byte of the 64 is kept back for the terminator. The length must be set again before each
    // call, since it comes back as the length of the text.
    int32_t length = 63, flag = -1;
    EXPECT_EQ(caxergmsg(c, 0x10160002u, "msg", buffer, &length, &flag), 0u);
    EXPECT_EQ(length, 14);
    EXPECT_STREQ(buffer, "list is locked");
    EXPECT_EQ(flag, 0);
    length = 4;
    EXPECT_EQ(caxergmsg(c, 0x10160002u, "msg", buffer, &length, &flag), 0u);
    EXPECT_STREQ(buffer, "list");
    // A missing template is reported by the return value caxer 5 and a length of 0, with nothing
    // pushed on the stack.
    EXPECT_EQ(caxergmsg(c, 0x10160002u, "other", buffer, &length, &flag), 0x102E4885u);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(caxernerrors(c), 0);
}

TEST_F(Messages, DirectivesExpandByOrderAndByNumber)
{
    // A numbered directive does not use up a turn: %[2]s takes y, and the plain %s after it still
    // takes the first parameter, x.
    add_message("calaa2", "msg", "%[2]s then %s");
    add_message("calaa3", "msg", "index %s of %s out of range");
    EXPECT_EQ(format(0x10160002u, {"x", "y"}), "y then x");
    EXPECT_EQ(format(0x10160003u, {"5", "list"}), "index 5 of list out of range");
    EXPECT_EQ(format(0x10160003u, {"5", "list"}, 9), "index 5 o");
}

TEST_F(Messages, BrokenTemplatesFallBackToTheMissingMessageText)
{
    // Three ways to fail: a directive other than %s, a doubled percent sign, and a number beyond
    // the parameters given. Code calaa 7 has no template at all. Each falls back to the caxer1
    // template, whose parameter is the whole short form, such as "calaa 6  a, b".
    add_message("calaa4", "msg", "bad %d");
    add_message("calaa5", "msg", "bad %%");
    add_message("calaa6", "msg", "needs %[3]s");
    add_message("caxer1", "msg", "message missing: %s");
    EXPECT_EQ(format(0x10160004u, {}), "message missing: calaa 4");
    EXPECT_EQ(format(0x10160005u, {"p"}), "message missing: calaa 5  p");
    EXPECT_EQ(format(0x10160006u, {"a", "b"}), "message missing: calaa 6  a, b");
    EXPECT_EQ(format(0x10160007u, {"q"}), "message missing: calaa 7  q");
}

TEST_F(Messages, WithoutAnyTemplateTheShortFormIsGiven)
{
    // Starts at a value the call must overwrite.
    uint32_t status = 1;
    EXPECT_EQ(format(0x10160002u, {"a"}, 40, &status), "calaa 2  a");
    // With no caxer1 template either, the result is the size of the short form, ten characters and
    // the terminator, so a result other than 0 need not be an error code.
    EXPECT_EQ(status, 11u);
    EXPECT_EQ(caxernerrors(c), 0);
}
