// Context creation, masked set and get, identifier codes, properties and status records.
#include "ca_context.h"
#include "core_context.h"
#include "sosd/sca_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Googletest builds a new fixture object for each test, so every test starts with its own context,
// empty error stack and no properties. Tests that need to see the effects of destruction create a
// second context instead of using this one.
struct Context : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~Context() override { caxdestroy(c); }
};

// Forwards to the default allocator but has its own address. A pointer comparison therefore shows
// whether a set took effect, and memory it hands out still matches caxdnfree.
void *host_alloc(ca_context *c, size_t n) { return caxdnalloc(c, n); }

} // namespace

TEST_F(Context, ZeroedAttributesGiveTheDefaults)
{
    // With the mask zero too, no field counts as given, so the result must equal that of the
    // built-in defaults.
    ca_context_attributes zero{};
    ca_context *d = caxcreate(&zero);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->error_stack_size, 5);
    EXPECT_EQ(d->format, caxerdformat);
    EXPECT_EQ(d->allocate, caxdnalloc);
    EXPECT_EQ(d->free, caxdnfree);
    EXPECT_EQ(d->reallocate, caxdnrealloc);
    EXPECT_EQ(d->ralloc, caxdralloc);
    EXPECT_EQ(d->state, caxdrgetstate);
    EXPECT_EQ(d->client, 0u);
    EXPECT_EQ(d->rclient, 0u);
    EXPECT_EQ(d->rem_context, nullptr);
    // The base error level exists from creation, and the level array has room for nine more before
    // it must grow.
    EXPECT_EQ(d->error_level_count, 1);
    EXPECT_EQ(d->error_level_capacity, 10);
    // langp points into the context itself, so a bytewise copy of the structure would still refer
    // to the first one's lang.
    EXPECT_EQ(d->langp, &d->lang);
    EXPECT_NE(d->std_in, nullptr);
    EXPECT_EQ(d->std_err->stdnum, 3u);
    caxdestroy(d);
}

TEST_F(Context, GetGivesVersionStackSizeAndLanguage)
{
    ca_context_attributes a{};
    // On a get, the mask names the fields to fill in; CAX_ATTR_PLAIN_ALL brings the three memory
    // functions along, among them reallocate.
    a.mask = CAX_ATTR_VERSION | CAX_ATTR_STACK_SIZE | CAX_ATTR_LANG | CAX_ATTR_PLAIN_ALL;
    EXPECT_EQ(caxget(c, &a), 0u);
    EXPECT_STREQ(a.version, "2.0.5.0.0");
    EXPECT_EQ(a.error_stack_size, 5);
    EXPECT_EQ(a.langp, c->langp);
    EXPECT_EQ(a.reallocate, caxdnrealloc);
}

TEST_F(Context, SetRefusesTheStackSizeAndChangesNothing)
{
    ca_context_attributes a{};
    // The mask mixes a refused attribute with one that may be set. The refusal must come before
    // anything is stored, which is why allocate is still the default below.
    a.mask = CAX_ATTR_STACK_SIZE | CAX_ATTR_ALLOC;
    a.allocate = host_alloc;
    EXPECT_EQ(caxset(c, &a), 0x102F1602u);
    EXPECT_EQ(c->allocate, caxdnalloc);
    ASSERT_EQ(caxernerrors(c), 1);
    ca_error_entry *e = caxerget(c, 0);
    ASSERT_EQ(e->nparams, 1);
    // The error's single parameter names the attribute that was refused.
    EXPECT_STREQ(e->params[0], "error stack size");
}

TEST_F(Context, GroupBitSetsAllThreePlainEntries)
{
    ca_context_attributes a{};
    a.mask = CAX_ATTR_PLAIN_ALL;
    a.allocate = host_alloc;
    a.free = caxdnfree;
    a.reallocate = caxdnrealloc;
    EXPECT_EQ(caxset(c, &a), 0u);
    EXPECT_EQ(c->allocate, host_alloc);
    EXPECT_EQ(c->free, caxdnfree);
}

TEST(IdentifierCodes, EncodeAndDecodeTable)
{
    // A code packs five letters of five bits each, a = 0 to z = 25, from bit 27 down to bit 7,
    // above a seven-bit number. For caxer 3: 2<<27, 0<<22, 23<<17, 4<<12 and 17<<7 plus 3 give
    // 0x102E4883. Short names are filled up with a, case is ignored, and a digit counts as a, so
    // decoding gives back the filled, lower-case form.
    struct Row {
        const char *name;
        uint32_t number, code;
        const char *letters;
    } rows[] = {
        {"cal", 2, 0x10160002u, "calaa"},    {"caxer", 3, 0x102E4883u, "caxer"},
        {"caxnm", 1, 0x102ED601u, "caxnm"},  {"caxrm", 2, 0x102F1602u, "caxrm"},
        {"caxml", 1, 0x102EC581u, "caxml"},  {"caxpr", 1, 0x102EF881u, "caxpr"},
        {"scab", 1, 0x90801001u, "scaba"},   {"caus", 2, 0x10292002u, "causa"},
        {"CAXIO", 0, caxidencode("caxio", 0), "caxio"}, {"c1x", 0, caxidbase("cax"), "caxaa"},
        {"caeld", 1, 0x1008B181u, "caeld"},  {"caelc", 2, 0x1008B102u, "caelc"},
        {"depob", 3, 0x191EE083u, "depob"},  {"caup", 1, 0x1028F001u, "caupa"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        uint32_t code = caxidencode(r.name, r.number);
        EXPECT_EQ(code, r.code);
        // Room for the five letters and the terminator the string comparison needs.
        char letters[6] = {0};
        EXPECT_EQ(caxiddecode(code, letters), r.number);
        EXPECT_STREQ(letters, r.letters);
    }
    EXPECT_EQ(caxidbase("cal"), caxidbase("calaa"));
    // Five set bits make 31, beyond z, and the result is held at 'z'. Index 5 yields the number,
    // and an index past it yields 'a'.
    EXPECT_EQ(caxidextract(0xFFFFFFFFu, 0), 'z');
    EXPECT_EQ(caxidextract(0x102E4883u, 5), 3);
    EXPECT_EQ(caxidextract(0x102E4883u, 7), 'a');
    EXPECT_EQ(caxidcharval('Z'), 25u);
    EXPECT_EQ(caxidcharval('7'), 0u);
}

namespace {
// Shared by all tests in the program, so a test that counts releases must set freed_count to zero
// first.
int freed_count;
uintptr_t freed_value;
void count_free(ca_context *, uintptr_t v)
{
    freed_count++;
    freed_value = v;
}
// The user value carries the address of a string. Each id becomes one digit, which works for ids 0
// to 9.
void collect(ca_context *, uint32_t id, uintptr_t, uintptr_t user)
{
    reinterpret_cast<std::string *>(user)->push_back(static_cast<char>('0' + id));
}
} // namespace

TEST_F(Context, PropertiesReplaceRemoveAndGrow)
{
    freed_count = 0;
    EXPECT_EQ(caxprset(c, 7, 100, count_free), 0u);
    // Setting an id again releases the old value, 100, through its free function and leaves the
    // new one alone.
    EXPECT_EQ(caxprset(c, 7, 200, count_free), 0u);
    EXPECT_EQ(freed_count, 1);
    EXPECT_EQ(freed_value, 100u);
    EXPECT_EQ(caxprget(c, 7), 200u);
    // A null free function is allowed; such values are dropped without a call.
    caxprset(c, 1, 1, nullptr);
    caxprset(c, 2, 2, nullptr);
    caxprremove(c, 7);
    EXPECT_EQ(freed_count, 2);
    std::string order;
    // Id 7 was set first, and its removal leaves the other two in the order they were set.
    caxpriterate(c, collect, reinterpret_cast<uintptr_t>(&order));
    EXPECT_EQ(order, "12");
    EXPECT_FALSE(caxprexists(c, 7));
    // Ids 10 to 28 are nineteen entries; with ids 1 and 2 that makes 21.
    for (uint32_t id = 10; id < 29; ++id)
        caxprset(c, id, id, nullptr);
    EXPECT_EQ(c->property_count, 21);
    EXPECT_EQ(c->property_capacity, 40);
}

TEST_F(Context, DestroyReleasesPropertiesThroughTheirFreeFunctions)
{
    freed_count = 0;
    // A separate context, because the fixture's own is destroyed after the test body, too late to
    // check.
    ca_context *d = caxcreate(nullptr);
    caxprset(d, 3, 33, count_free);
    caxdestroy(d);
    EXPECT_EQ(freed_count, 1);
    EXPECT_EQ(freed_value, 33u);
}

namespace {
// Collects the text of successive message calls, so the comparison holds however the output is
// divided among them.
std::string said;
uint32_t record_message(ca_context *, ca_status_record *, const char *text)
{
    said += text;
    return 0;
}
} // namespace

TEST_F(Context, ErrorsPrintThroughTheStoredStatusRecord)
{
    said.clear();
    // Only the message function is supplied; the confirm function left null becomes caxstdconfirm,
    // as checked at the end.
    ca_status_attributes sa{0x1, record_message, nullptr, 0};
    ca_status_record *r = caxstcreate(c, &sa);
    ca_io_attributes io{0x1, r};
    EXPECT_EQ(caxioset(c, &io), 0u);
    ca_io_attributes back{0x1, nullptr};
    EXPECT_EQ(caxioget(c, &back), 0u);
    EXPECT_EQ(back.status, r);
    caxer2push(c, 0x10160002u, "a", "b");
    caxer0push(c, 0x102E4883u);
    caxioperrors(c, 1);
    // Entries print oldest first, the reverse of caxeriterate, and printing leaves the stack
    // empty. Without parameters nothing follows the number, not even the two spaces.
    EXPECT_EQ(said, "ERROR: calaa 2  a, b\nERROR: caxer 3\n");
    EXPECT_EQ(caxernerrors(c), 0);
    EXPECT_EQ(r->confirm, caxstdconfirm);
    caxstdestroy(c, r);
}

TEST_F(Context, DefaultConfirmAsksOnStandardOutputAndReadsAnAnswer)
{
    // The context's streams are swapped for memory streams, so that the prompt can be read back
    // and the answer supplied without a terminal.
    char out_buf[128] = {0};
    char in_text[] = "Yes please\n";
    FILE *saved_out = c->std_out->stream, *saved_in = c->std_in->stream;
    c->std_out->stream = fmemopen(out_buf, sizeof out_buf, "w");
    c->std_in->stream = fmemopen(in_text, std::strlen(in_text), "r");
    EXPECT_EQ(caxioconfirm(c, "Overwrite?"), 1u);
    // Output to a memory stream is buffered; closing it flushes the prompt into out_buf, so this
    // must precede the comparison.
    std::fclose(c->std_out->stream);
    std::fclose(c->std_in->stream);
    EXPECT_STREQ(out_buf, "Overwrite? [y/n]: ");
    char no[] = "no\n";
    c->std_in->stream = fmemopen(no, 3, "r");
    c->std_out->stream = fmemopen(out_buf, sizeof out_buf, "w");
    EXPECT_EQ(caxioconfirm(c, "Again?"), 0u);
    std::fclose(c->std_out->stream);
    std::fclose(c->std_in->stream);
    // The memory streams are closed by now, so the original ones must be back before the fixture
    // destroys the context.
    c->std_out->stream = saved_out;
    c->std_in->stream = saved_in;
}

TEST_F(Context, CoreLibraryFatalErrorsArriveWithTheDatabaseText)
{
    // An error raised in the core library crosses over to this context's stack as cax number 2,
    // while core_fatal returns the number it was given.
    EXPECT_EQ(core_fatal(static_cast<core_context *>(c->core_context), 942), 942);
    ASSERT_EQ(caxercode(c), 0x102E0002u);
    ca_error_entry *e = caxerget(c, 0);
    ASSERT_EQ(e->nparams, 1);
    // rfind with position 0 tests for a prefix: the number is padded to five digits, and the text
    // after it is left open.
    EXPECT_EQ(std::string(e->params[0]).rfind("ZQN-00942: ", 0), 0u) << e->params[0];
}
