// The linked-list check with its repair and its dump, the memory dump it prints, and the
// readability probe.
#include "kg_test_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Hand-built lists and mapped pages drive kggchk, kghmemdmp and kg_memory_unreadable, and the
// results are compared with exact text, error codes and repaired pointers. The list tests go
// through check, which turns a raised error into a code; the dump tests build their expected lines
// with line_address. Pages supplies a readable page followed directly by one without access, so a
// read past the boundary faults instead of passing unnoticed.
struct Pages {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char *base;
    // Two pages, the second one without access.
    Pages()
    {
        base = static_cast<char *>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base + page, page, PROT_NONE);
    }
    ~Pages() { munmap(base, 2 * page); }
};

// The width is the number of hex digits in the range's end, at most 8, so all lines of one dump
// align: an end of 0x12345 gives width 5. The address is cut to its low 32 bits, zero-padded, and
// its last `width` digits are kept.
std::string line_address(uintptr_t line, uintptr_t end)
{
    int width = 1;
    for (uintptr_t v = end; v >>= 4;)
        ++width;
    if (width > 8)
        width = 8;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lX", width, static_cast<unsigned long>(line & 0xFFFFFFFFu));
    return std::string(buf).substr(std::strlen(buf) - static_cast<size_t>(width));
}

int check(kg_test_host &host, kgg_link *h, kgg_link *l, int *code)
{
    // Stays -1 when kggchk raises before it can return, which keeps that apart from 0, not found.
    int found = -1;
    *code = kge_protected(&host.ctx, [&] { found = kggchk(&host.ctx, h, l); }, [](int) {});
    return found;
}

} // namespace

TEST(ListCheck, FindsLinksOnWellFormedLists)
{
    kg_test_host host;
    // A header linked to itself is an empty list, and the header counts as found on it.
    kgg_link h{&h, &h}, a{}, b{};
    int code;
    EXPECT_EQ(check(host, &h, &h, &code), 1);
    EXPECT_EQ(check(host, &h, &a, &code), 0);
    h = {&a, &b};
    a = {&b, &h};
    b = {&h, &a};
    EXPECT_EQ(check(host, &h, &b, &code), 1);
    EXPECT_EQ(code, 0);
}

TEST(ListCheck, CompletesAHalfLinkedInsertionAndSaysSo)
{
    // The repair and its message must be the same with event 10020 off and on.
    for (int event_level : {0, 1}) {
        kg_test_host host;
        if (event_level)
            host.set_event(10020, 1);
        kgg_link h, a, b;
        h = {&a, &b};
        a = {&b, &h};
        b = {&h, &h}; // A went in, but B still points back to H
        int code;
        EXPECT_EQ(check(host, &h, &a, &code), 1);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(b.previous, &a);
        EXPECT_EQ(host.ctx.list_repairs, 1u);
        char want[96];
        std::snprintf(want, sizeof want, "KGG: partial link %ld restored to list %ld\n", reinterpret_cast<long>(&a),
                      reinterpret_cast<long>(&h));
        EXPECT_EQ(host.printed, want);
    }
}

TEST(ListCheck, DamageElsewhereDumpsTheListAndRaises1100)
{
    kg_test_host host;
    kgg_link h, a, b;
    h = {&a, &b};
    a = {&b, &h};
    b = {&h, &h};
    int code;
    // The links are those of the repaired case, but here b is checked: its back pointer names h
    // while h's successor is a, so nothing is repaired.
    check(host, &h, &b, &code);
    EXPECT_EQ(code, 600);
    int is_text;
    uint32_t value;
    const char *p;
    ASSERT_TRUE(kgegep(&host.ctx, 1, 1, &is_text, &value, &p));
    EXPECT_EQ(value, 1100u);
    ASSERT_TRUE(kgegep(&host.ctx, 1, 2, &is_text, &value, &p));
    EXPECT_EQ(value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&h)));
    // The third argument is a, the link whose successor fails to point back, while the printed
    // heading names b, the link passed in.
    ASSERT_TRUE(kgegep(&host.ctx, 1, 3, &is_text, &value, &p));
    EXPECT_EQ(value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&a)));
    char head[256];
    std::snprintf(head, sizeof head, "Badly formed linked list (header=%08lx, link=%08lx):\nDump of memory around link %08lx [%08lx,%08lx] :\n",
                  reinterpret_cast<unsigned long>(&h), reinterpret_cast<unsigned long>(&b),
                  reinterpret_cast<unsigned long>(&h), reinterpret_cast<unsigned long>(&a),
                  reinterpret_cast<unsigned long>(&b));
    // Only the start is compared, since the dumped memory holds addresses that change from run to
    // run.
    EXPECT_EQ(host.printed.substr(0, std::strlen(head)), head);
    EXPECT_NE(host.printed.find("End of list.\n"), std::string::npos);
    EXPECT_EQ(host.ctx.list_repairs, 0u);

    // Back pointers that disagree at the checked link itself: 1101.
    kg_test_host host2;
    kgg_link c;
    h = {&a, &b};
    a = {&b, &h};
    // This back pointer names c, neither a nor the header, so it does not match the half-finished
    // insertion that gets repaired.
    b = {&h, &c};
    c = {&h, &h};
    check(host2, &h, &a, &code);
    ASSERT_TRUE(kgegep(&host2.ctx, 1, 1, &is_text, &value, &p));
    EXPECT_EQ(value, 1101u);
}

TEST(ListCheck, DumpStopsAtAnUnreadableLink)
{
    Pages pages;
    kg_test_host host;
    kgg_link h, a, b;
    auto *bad = reinterpret_cast<kgg_link *>(pages.base + pages.page);
    h = {&a, &b};
    a = {&b, &h};
    b = {bad, &h}; // wrong back pointer, and a successor nobody may read
    int code;
    check(host, &h, &b, &code);
    EXPECT_EQ(code, 600);
    char tail[256];
    std::snprintf(tail, sizeof tail, "Dump of memory around link %08lx : <unaccessible memory!>\nDump aborted by bad link.\n",
                  reinterpret_cast<unsigned long>(bad));
    EXPECT_NE(host.printed.find(tail), std::string::npos) << host.printed;
}

TEST(MemoryDump, FoldsEqualLinesAndMarksUnreadablePages)
{
    Pages pages;
    kg_test_host host;
    char *start = pages.base + 64;
    std::memset(start, 0, 96);
    kghmemdmp(&host.ctx, host.vector.print, start, 96);
    const uintptr_t s = reinterpret_cast<uintptr_t>(start);
    const std::string zeros = " 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000";
    // Three equal 32-byte lines print as one plus a count of the two left out.
    EXPECT_EQ(host.printed, line_address(s, s + 96) + zeros + "\n Repeat 2 times\n");

    // A repeat run followed by a different line, and words outside the range as blanks.
    host.printed.clear();
    std::memset(start, 0, 128);
    // Offset 100 is the second word of the line at 96, which reads 00000011 in little-endian
    // order.
    start[100] = 0x11;
    kghmemdmp(&host.ctx, host.vector.print, start + 4, 120);
    const uintptr_t e = s + 124;
    // The range starts 4 bytes into the line, so its first word is 9 blanks, and this line is not
    // folded with the full zero line after it.
    std::string first = line_address(s, e) + std::string(9, ' ') + " 00000000 00000000 00000000 00000000 00000000 00000000 00000000\n";
    std::string second = line_address(s + 32, e) + zeros + "\n";
    std::string fourth = line_address(s + 96, e) + " 00000000 00000011 00000000 00000000 00000000 00000000 00000000" + std::string(9, ' ') + "\n";
    EXPECT_EQ(host.printed, first + second + "        Repeat 1 times\n" + fourth);

    // The words of a page without access print as asterisks.
    host.printed.clear();
    // The 32 bytes straddle the boundary: 16 readable ones end one line and 16 unreadable ones
    // begin the next.
    char *edge = pages.base + pages.page - 16;
    std::memset(edge, 0xAB, 16);
    kghmemdmp(&host.ctx, host.vector.print, edge, 32);
    const uintptr_t x = reinterpret_cast<uintptr_t>(edge);
    EXPECT_EQ(host.printed, line_address(x & ~uintptr_t{31}, x + 32) +
                                std::string(36, ' ') + " ABABABAB ABABABAB ABABABAB ABABABAB\n" +
                                line_address((x & ~uintptr_t{31}) + 32, x + 32) +
                                " ******** ******** ******** ********" + std::string(36, ' ') + "\n");
    kghmemdmp(&host.ctx, host.vector.print, edge, 0);
}

TEST(MemoryProbe, TellsUnreadableMemoryWithoutTouchingIt)
{
    Pages pages;
    EXPECT_EQ(kg_memory_unreadable(pages.base, 16), 0);
    // The first 8 bytes are readable and the last 8 are not; one unreadable part condemns the
    // whole range.
    EXPECT_EQ(kg_memory_unreadable(pages.base + pages.page - 8, 16), 1);
    EXPECT_EQ(kg_memory_unreadable(pages.base + pages.page, 1), 1);
    EXPECT_EQ(kg_memory_unreadable(reinterpret_cast<void *>(0xFFF0), 4), 1);
    int local = 0;
    EXPECT_EQ(kg_memory_unreadable(&local, sizeof local), 0);
}
