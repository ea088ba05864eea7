// Reference handles, observers and text buffers.
#include "ca_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Tests reference-counted headers, observer lists and text helpers on a context that the fixture
// creates and destroys around each test. Observer callbacks leave their trace in the string calls,
// one digit for a call, and find the list under test through observed, so a test that notifies
// sets both first. These globals and destroyed outlive a fixture, which is why tests reset them
// instead of relying on their starting values.
struct Objects : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~Objects() override { caxdestroy(c); }
};

int destroyed;
// Returns 5 so that the callback's own result, handed back by camrdref, can be told from the 0 of
// a call that destroys nothing.
uint32_t count_destroy(ca_context *, void *)
{
    ++destroyed;
    return 5;
}

std::string calls;
ca_list *observed;

// Writes the key as one digit, so keys must stay within 0 to 9: visits to keys 1 and 2 read as
// "12".
uint32_t record(ca_context *, uintptr_t key, uint32_t, uintptr_t, uintptr_t)
{
    calls += static_cast<char>('0' + key);
    return 0;
}

// Changes the list in the middle of caoblnotify's walk: key 3 goes, and key 9 is appended with an
// event mask that also covers the running event.
uint32_t remove_three(ca_context *c, uintptr_t key, uint32_t e, uintptr_t a, uintptr_t cl)
{
    record(c, key, e, a, cl);
    caobremove(c, observed, 3);
    caob_attributes more = {0x7, 0xFF, record, 9, 0};
    caobappend(c, observed, &more);
    return 0;
}

uint32_t stop(ca_context *c, uintptr_t key, uint32_t e, uintptr_t a, uintptr_t cl)
{
    record(c, key, e, a, cl);
    caxer0push(c, 42);
    return DEPOB_ERR_STOP;
}

// Pushes an error but returns 0, so the walk goes on and the error has to be noticed afterwards.
uint32_t complain(ca_context *c, uintptr_t key, uint32_t e, uintptr_t a, uintptr_t cl)
{
    record(c, key, e, a, cl);
    caxer0push(c, 43);
    return 0;
}

} // namespace

TEST_F(Objects, LastReferenceDestroysOnce)
{
    destroyed = 0;
    camr_header h;
    // Mask 0x1 takes the callback and not the count. The count starts at 1, camrref makes it 2,
    // the first camrdref brings it back to 1, and the second reaches 0 and destroys.
    camr_attributes a = {0x1, count_destroy, 0};
    camrinit(c, &h, &a);
    camrref(c, &h);
    EXPECT_EQ(camrdref(c, &h), 0u);
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(camrdref(c, &h), 5u);
    EXPECT_EQ(destroyed, 1);
    // The null and the -1 are there to be overwritten. The header is a local that count_destroy
    // does not free, so it can still be read.
    camr_attributes g = {0x3, nullptr, -1};
    camrget(c, &h, &g);
    EXPECT_EQ(g.destroy, count_destroy);
    EXPECT_EQ(g.count, 0);
}

TEST_F(Objects, ObserversGetOnlyTheirEvents)
{
    calls.clear();
    observed = calpcreate(c, 0, nullptr);
    // Event mask 0x6 covers 0x2 and 0x4 but not 0x1, so three notifications leave two digits.
    caob_attributes a = {0x7, 0x6, record, 1, 0};
    ASSERT_EQ(caobappend(c, observed, &a), 0u);
    EXPECT_EQ(caoblnotify(c, observed, 0, 0x2), 0u);
    EXPECT_EQ(caoblnotify(c, observed, 0, 0x4), 0u);
    EXPECT_EQ(caoblnotify(c, observed, 0, 0x1), 0u);
    EXPECT_EQ(calls, "11");
    caob_attributes incomplete = {0x1, 0x1, nullptr, 0, 0};
    EXPECT_EQ(caobappend(c, observed, &incomplete), 0x191EE081u);
    ca_observer *found = nullptr;
    caob_attributes by_key = {0x4, 0, nullptr, 1, 0};
    caobfind(c, observed, &by_key, &found);
    EXPECT_EQ(found, reinterpret_cast<ca_observer *>(observed->items[0]));
    caobldestroy(c, observed);
}

TEST_F(Objects, CallbacksThatRemoveOrAppendDuringAWalk)
{
    calls.clear();
    observed = calpcreate(c, 0, nullptr);
    caob_attributes first = {0x7, 0x1, remove_three, 2, 0};
    caob_attributes second = {0x7, 0x1, record, 3, 0};
    caobappend(c, observed, &first);
    caobappend(c, observed, &second);
    EXPECT_EQ(caoblnotify(c, observed, 0, 0x1), 0u);
    // Key 3 was removed before its turn and key 9 joined too late for this walk, so neither is
    // called. Keys 2 and 9 remain.
    EXPECT_EQ(calls, "2");
    EXPECT_EQ(observed->count, 2);
    caobldestroy(c, observed);
}

TEST_F(Objects, StopAndPushedErrorsAreReported)
{
    calls.clear();
    observed = calpcreate(c, 0, nullptr);
    caob_attributes a = {0x7, 0x1, complain, 1, 0};
    caob_attributes b = {0x7, 0x1, stop, 2, 0};
    caob_attributes d = {0x7, 0x1, record, 3, 0};
    caobappend(c, observed, &a);
    EXPECT_EQ(caoblnotify(c, observed, 0, 0x1), 0x191EE083u);
    caobappend(c, observed, &b);
    caobappend(c, observed, &d);
    calls.clear();
    // Key 1 pushes 43 and the walk continues; key 2 pushes 42 and stops it. The result is the last
    // pushed code, and key 3 is not reached.
    EXPECT_EQ(caoblnotify(c, observed, 0, 0x1), 42u);
    EXPECT_EQ(calls, "12");
    EXPECT_EQ(caobremove(c, observed, 1), 0u);
    EXPECT_EQ(observed->count, 2);
    caobldestroy(c, observed);
}

TEST_F(Objects, StoringTextCutsOrGrows)
{
    char *text = nullptr;
    uint32_t length = 3;
    // With flag 1 the incoming length is a limit, so 3 cuts the text; with 0 the whole text is
    // stored and length becomes an output.
    EXPECT_EQ(cau_ntset(c, "hello", &length, 1, &text), 0u);
    EXPECT_STREQ(text, "hel");
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(cau_ntset(c, "hello", &length, 0, &text), 0u);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(length, 5u);
    c->free(c, text);
    char *none = text;
    EXPECT_EQ(cau_ntset(c, nullptr, &length, 0, &none), 0u);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(Objects, CopyingTextOutIntoSuppliedOrNewMemory)
{
    // An unusable address and a length of 9 show that a null source resets both outputs.
    char *text = reinterpret_cast<char *>(1);
    uint32_t length = 9;
    EXPECT_EQ(cau_ntget(c, &text, &length, 0, nullptr), 0u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
    char buffer[8];
    text = buffer;
    length = 4;
    EXPECT_EQ(cau_ntget(c, &text, &length, 1, "abcdefgh"), 0u);
    EXPECT_STREQ(buffer, "abcd");
    text = nullptr;
    EXPECT_EQ(cau_ntget(c, &text, &length, 0, "xyz"), 0u);
    EXPECT_STREQ(text, "xyz");
    c->free(c, text);
    std::memset(buffer, '#', sizeof buffer);
    text = buffer;
    length = 4;
    EXPECT_EQ(cau_copytext(c, &text, &length, 1, "abcdefgh"), 0u);
    // The '#' at index 4 survives: cau_copytext adds no terminator to a supplied buffer, whereas
    // cau_ntget does.
    EXPECT_EQ(std::string(buffer, 5), "abcd#");
    text = nullptr;
    EXPECT_EQ(cau_copytext(c, &text, &length, 0, ""), 0u);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    c->free(c, text);
}

TEST_F(Objects, RelocatableTextRoundTrip)
{
    ca_rhandle h = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(cau_rtset(c, "ab", &length, 0, &h), 0u);
    EXPECT_EQ(cau_rtset(c, "longer text", &length, 0, &h), 0u);
    char *out = nullptr;
    uint32_t out_length = 0;
    EXPECT_EQ(cau_rtget(c, &out, &out_length, 0, h), 0u);
    EXPECT_STREQ(out, "longer text");
    EXPECT_EQ(out_length, 11u);
    c->free(c, out);
    c->rfree(c, h);
    ca_rhandle copy = cau_rmcopytext(c, "abcdef", 3);
    EXPECT_STREQ(static_cast<char *>(caxrmlock(c, copy)), "abc");
    c->rfree(c, copy);
}
