// The library cache's dumps and statistics report, against a reviewed text.
#include "library_cache_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// The text is appended by its given length, so several writes add up in printed until a test
// clears it.
void log_to_printed(kg_context *ctx, const char *text, size_t length)
{
    kg_test_host::of(ctx).printed.append(text, length);
}

struct LibraryDump : LibraryCache {
    std::string emp = "EMP", dept = "DEPT", scott = "SCOTT", cursor = "select * from emp";
    void SetUp() override
    {
        LibraryCache::SetUp();
        // From here on, what the library logs lands in host.printed, where the tests can search it
        // or compare it as a whole.
        host.vector.write_error_log = log_to_printed;
        start(1, 0);
        // Bit i of heaps asks for block i, so a request for 1 | 2 builds blocks 0 and 1. The fixed
        // timestamp below keeps the dumped dates the same in each run.
        host.loader = [this](kgl_handle *h, kgl_object *o, uint8_t heaps) {
            for (int i = 0; i < 8; ++i)
                if (heaps & (1u << i)) {
                    kglhin(ctx, o->blocks[i], 1024, "object heap");
                    o->blocks[i]->data = kghalp(ctx, o->blocks[i]->heap, 32, 1, nullptr, "object data");
                }
            const uint8_t t[7] = {120, 126, 12, 29, 4, 31, 16};
            kglini(ctx, h, KGL_OBJ_EXS | KGL_OBJ_LOC, KGL_VALD, 2, t, 0);
        };
    }
    // Addresses change from run to run: every hex number of nine digits or more is one.
    static std::string normalised(const std::string &text)
    {
        // A 12-digit address becomes one @, while a 32-bit value has at most eight hex digits and
        // is still compared with the reviewed text.
        return std::regex_replace(text, std::regex("[0-9a-f]{9,16}"), "@");
    }
    template <class Body>
    void latched(kgl_handle *h, Body body)
    {
        take_and(h, body);
    }
};

TEST_F(LibraryDump, ThreeObjectsDumpAsTheReviewedText)
{
    kgl_name e = name(emp, scott), d = name(dept, scott), c = name(cursor);
    kgl_request r{};
    r.kind = KGL_BY_NAME;
    r.name_space = 1;
    r.name = &e;
    r.heaps = 1 | 2;
    kgl_lock *ke = nullptr, *kd = nullptr, *kc = nullptr;
    kgl_pin *pe = nullptr;
    // Only this object is pinned. The other two get a null lock and no pin, so the dump shows both
    // sorts.
    kgl_handle *he = kglgob(ctx, &r, KGL_MODE_SHARE, KGL_MODE_SHARE, KGL_OWNER_SESSION, KGL_OWNER_TRANSACTION, &ke, &pe);
    ASSERT_NE(he, nullptr);
    kgl_request rd{};
    rd.name_space = 1;
    rd.name = &d;
    kgl_handle *hd = kglget(ctx, &rd, KGL_MODE_NULL, KGL_OWNER_SESSION, &kd);
    kgl_request rc{};
    rc.name_space = 0;
    rc.name = &c;
    kgl_handle *hc = kglget(ctx, &rc, KGL_MODE_NULL, KGL_OWNER_SESSION, &kc);
    host.printed.clear();
    // The statistics come first and then the handles in the order EMP, DEPT, cursor. The
    // comparison covers the whole text, so this order must match the golden file.
    kgldmc(ctx, 1);
    for (kgl_handle *h : {he, hd, hc})
        latched(h, [&] { kgldmp(ctx, h, 0, 1); });
    // If the file cannot be opened, want stays empty and the comparison fails.
    std::ifstream golden(std::string(QUENDAL_TEST_DIR) + "/tests/golden/library_dump.txt");
    std::stringstream want;
    want << golden.rdbuf();
    EXPECT_EQ(normalised(host.printed), want.str());
    EXPECT_EQ(host.flushes, 1);
    kglunp(ctx, &pe);
    for (kgl_lock **k : {&ke, &kd, &kc})
        kglrls(ctx, k);
}

TEST_F(LibraryDump, OddValuesAndLongCursorNames)
{
    std::string long_cursor(600, 'q');
    // The letters land at offsets 510 to 513. A name cut at 512 characters therefore ends in AB,
    // and CD must not appear.
    long_cursor.replace(510, 4, "ABCD");
    kgl_name c = name(long_cursor);
    kgl_handle *h = kgl_find_or_create_handle(ctx, &c, 0, 0, 0, 0, 0);
    // The handle comes back with its latch held. It is given up here, so the first dump runs
    // without it.
    kgl_free_latches(ctx, h->latch_index, h->latch_index);
    kglobal(ctx, h);
    h->object->flags = KGL_OBJ_EXS;
    // Type 20 and status 9 have no name to print, so the dump shows a question mark for each.
    h->object->type = 20;
    h->object->status = 9;
    host.printed.clear();
    kgldmp(ctx, h, 1, 0);
    const std::string text = host.printed;
    EXPECT_NE(text.find("  name=" + long_cursor.substr(0, 512) + "  hash="), std::string::npos) << text;
    EXPECT_EQ(text.find("CD"), std::string::npos);
    EXPECT_NE(text.find("    type=? flags=EXS[0001]"), std::string::npos) << text;
    EXPECT_NE(text.find("status=? load=0"), std::string::npos);
    // Without the handle's latch no lists are shown; data blocks need detail 1.
    EXPECT_EQ(text.find("DATA BLOCKS"), std::string::npos);
    // This block and its zeroed heap live on the stack and only serve to give the dump an odd row:
    // change 5 is printed as a question mark.
    kgl_data_block block{};
    alignas(kg_heap) unsigned char heap[KGH_HEAP_SIZE(1)] = {};
    block.heap = reinterpret_cast<kg_heap *>(heap);
    block.change = 5;
    h->object->blocks[3] = &block;
    host.printed.clear();
    kgldmp(ctx, h, 0, 1);
    EXPECT_NE(host.printed.find("-/-/-     0 ?\n"), std::string::npos) << host.printed;
    // The stack block must leave the object before kglobf0 frees the object below, or the free
    // would come upon memory that is not the library's.
    h->object->blocks[3] = nullptr;
    // A statistics row of a namespace without gets shows ratios of 0.
    host.printed.clear();
    kgldmc(ctx, 2);
    EXPECT_NE(host.printed.find("         0 0.0000000          0 0.0000000          0          0 BODY\n"),
              std::string::npos);
    // The handle made above is the only one in the table, hence a count of 1.
    EXPECT_NE(host.printed.find("LIBRARY CACHE HASH TABLE: size=251 count=1\n"), std::string::npos);
    EXPECT_NE(host.printed.find("BUCKET "), std::string::npos);
    kglobf0(ctx, h->object, 0);
}

} // namespace
