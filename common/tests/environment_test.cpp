// Environment variables, preference-file names and the heap record.
#include "sosd/sca_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/mman.h>

namespace {

// Gives each test a context, and gev for reading variables as strings.
struct Environment : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~Environment() override { caxdestroy(c); }
    // Building a string from null is not allowed, so this relies on sca_gev giving an empty
    // string, not null, for unset, empty and null names.
    std::string gev(const char *name)
    {
        char *v = sca_gev(c, name);
        std::string s = v;
        c->free(c, v);
        return s;
    }
};

} // namespace

TEST_F(Environment, VariablesOfAnyLength)
{
    unsetenv("OSTWICK_TEST_UNSET");
    EXPECT_EQ(gev("OSTWICK_TEST_UNSET"), "");
    EXPECT_EQ(gev(""), "");
    EXPECT_EQ(gev(nullptr), "");
    std::string big(700, 'v');
    setenv("OSTWICK_TEST_BIG", big.c_str(), 1);
    EXPECT_EQ(gev("OSTWICK_TEST_BIG"), big);
}

TEST_F(Environment, PreferenceFileNamesFromTheirVariables)
{
    // One value lacks the closing slash and the other has it; the joined names must hold exactly
    // one either way.
    setenv("CA_GPREFS", "/etc/prefs", 1);
    setenv("CA_UPREFS", "/home/u/", 1);
    char name[128];
    EXPECT_EQ(scapfn(name, sizeof name, 0x1000), 0);
    EXPECT_STREQ(name, "/etc/prefs/cagprefs.zqn");
    // 0x1000 selects the CA_GPREFS file; the other selectors tried here, 0 included, give the
    // CA_UPREFS one.
    for (uint32_t selector : {0x2000u, 0u, 7u}) {
        EXPECT_EQ(scapfn(name, sizeof name, selector), 0);
        EXPECT_STREQ(name, "/home/u/cauprefs.zqn");
    }
    // The name takes 20 characters and a terminator, so ten bytes fail with 1, as does an unset
    // variable.
    EXPECT_EQ(scapfn(name, 10, 0x2000), 1);
    unsetenv("CA_UPREFS");
    EXPECT_EQ(scapfn(name, sizeof name, 0x2000), 1);
    unsetenv("CA_GPREFS");
}

TEST_F(Environment, HeapRecordAllocatesSizesAndChecks)
{
    // Argument 1 gives memory context 2, and argument 0 gives 1. Freeing takes the pointer's
    // address and sets it to null.
    ca_heap_record *shared = scahmi(c, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->private_block->memory_context, 2u);
    scahmf(c, &shared);
    EXPECT_EQ(shared, nullptr);

    ca_heap_record *h = scahmi(c, 0);
    EXPECT_EQ(h->private_block->memory_context, 1u);
    void *m = h->allocate(c, h, 100);
    size_t size = 0;
    EXPECT_EQ(h->size(c, h, m, &size), 0u);
    EXPECT_EQ(size, 100u);
    // The block may move, so m must take the result; the size reported is the one asked for.
    m = h->reallocate(c, h, m, 5000);
    EXPECT_EQ(h->size(c, h, m, &size), 0u);
    EXPECT_EQ(size, 5000u);
    char source[16] = "copied bytes";
    EXPECT_EQ(h->copy(c, h, m, source, sizeof source), 0u);
    EXPECT_STREQ(static_cast<char *>(m), "copied bytes");
    void *p = nullptr;
    EXPECT_EQ(h->pointer(c, h, m, 4, &p), 0u);
    EXPECT_EQ(p, static_cast<char *>(m) + 4);
    EXPECT_EQ(h->size(c, h, nullptr, &size), 0x90807601u);
    EXPECT_EQ(scahmra(c, h, nullptr, 8), nullptr);
    h->minimize(c, h);
    h->free(c, h, m);

    // Builds one read-only page followed by an unmapped one. The record must report bad memory as
    // an error instead of faulting on it.
    long page = sysconf(_SC_PAGESIZE);
    void *guard = mmap(nullptr, static_cast<size_t>(page) * 2, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(guard, MAP_FAILED);
    munmap(static_cast<char *>(guard) + page, static_cast<size_t>(page));
    EXPECT_EQ(h->can_read(c, h, guard, 16), 1);
    EXPECT_EQ(h->can_write(c, h, guard, 16), 0);
    EXPECT_EQ(h->copy(c, h, guard, source, 4), 0x90807606u);
    // The offset leads into the unmapped page: the call reports an error, yet still stores the
    // computed address in p.
    EXPECT_EQ(h->pointer(c, h, guard, static_cast<size_t>(page) + 8, &p), 0x90807606u);
    EXPECT_EQ(p, static_cast<char *>(guard) + page + 8);
    EXPECT_EQ(h->copy(c, nullptr, source, source, 1), 0x90807601u);
    munmap(guard, static_cast<size_t>(page));
    scahmf(c, &h);
    // h is already null here, so the second call records an error and frees nothing.
    scahmf(c, &h);
    EXPECT_EQ(caxercode(c), 0x90807601u);
}
