// Page pools, file views and temporary names on the real file system: pool sizes, the
// temporary directory rule, page touches of byte moves, replacement, deletion of
// temporary files and the write failure of a full device.
#include "ca_context.h"
#include "sosd/sca_fview.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FileView : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    TemporaryFolder folder{"ostwick-fview"};
    fs::path dir = folder.path();
    std::string saved_tmp;
    bool had_tmp = false;
    FileView()
    {
        if (const char *t = std::getenv("TMP")) {
            had_tmp = true;
            saved_tmp = t;
        }
    }
    ~FileView() override
    {
        caxdestroy(c);
        if (had_tmp)
            setenv("TMP", saved_tmp.c_str(), 1);
        else
            unsetenv("TMP");
    }
    std::string path(const char *name) { return (dir / name).string(); }
};

TEST_F(FileView, PoolSizeIsClampedToTwoThroughFifteen)
{
    const struct { uint16_t asked, made; } cases[] = {{0, 2}, {1, 2}, {2, 2}, {7, 7}, {15, 15}, {50, 15}};
    for (auto k : cases) {
        ca_page_pool *pool = scafcreate(c, k.asked);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->slot_count, k.made) << k.asked;
        scafdestroy(c, pool);
        pool = scafdcreate(c, k.asked);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->slot_count, k.made);
        EXPECT_TRUE(std::none_of(pool->slots, pool->slots + pool->slot_count,
                                 [](const ca_page_slot &s) { return s.buffer != nullptr; }));
        scafdestroy(c, pool);
    }
}

TEST_F(FileView, TemporaryDirectoryGetsASeparatorUnlessItEndsInOne)
{
    const struct { const char *value, *result; } cases[] = {
        {"C:\\TEMP", "C:\\TEMP/"}, {"C:\\TEMP\\", "C:\\TEMP\\"}, {"D:", "D:"}, {"/var/tmp/", "/var/tmp/"},
        {"/var/tmp", "/var/tmp/"}, {"", ""}};
    char buffer[512];
    for (auto k : cases) {
        setenv("TMP", k.value, 1);
        ASSERT_EQ(scaftmpdir(c, buffer, sizeof buffer), 0u);
        EXPECT_STREQ(buffer, k.result);
    }
    unsetenv("TMP");
    ASSERT_EQ(scaftmpdir(c, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");

    std::string long_value(600, 'x');
    setenv("TMP", long_value.c_str(), 1);
    EXPECT_EQ(scaftmpdir(c, buffer, 512), SCAF_ERR_TMPDIR);
    EXPECT_EQ(caxernerrors(c), 0);
}

TEST_F(FileView, TemporaryNamesCountFromOneAndWrapAfter999)
{
    ca_page_pool *pool = scafcreate(c, 2);
    std::string prefix = path("dat");
    char pid[8];
    scafzfill(pid, 10000, static_cast<uint16_t>(getpid() & 0xffff));
    char *name = scafzname(c, pool, prefix.c_str());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), prefix + "001" + pid);
    c->free(c, name);

    pool->name_counter = 999;
    name = scafzname(c, pool, prefix.c_str());
    EXPECT_EQ(std::string(name), prefix + "999" + pid);
    c->free(c, name);
    EXPECT_EQ(pool->name_counter, 0);

    // A name already on disk is skipped.
    { FILE *f = fopen((prefix + "000" + pid).c_str(), "w"); fclose(f); }
    name = scafzname(c, pool, prefix.c_str());
    EXPECT_EQ(std::string(name), prefix + "001" + pid);
    c->free(c, name);
    scafdestroy(c, pool);

    char digits[8];
    scafzfill(digits, 10000, 1234);
    EXPECT_STREQ(digits, "01234");
    EXPECT_EQ(scafzdigit(12), '9');
}

TEST_F(FileView, MoveAcrossPagesTouchesEachPageOnce)
{
    ca_page_pool *pool = scafcreate(c, 15);
    ca_file_view *view = scafvopen(c, pool, path("v").c_str(), 0x142);
    ASSERT_NE(view, nullptr);
    std::vector<unsigned char> out(5000), in(5000);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>(i * 7);
    view->position = 4000;
    ASSERT_EQ(scafvmove(c, pool, view, out.data(), 5000, 1), 0u);
    EXPECT_EQ(view->position, 9000u);
    EXPECT_EQ(view->page_count, 3u);
    int owned = 0;
    for (int i = 0; i < pool->slot_count; ++i)
        owned += pool->slots[i].owner == view;
    EXPECT_EQ(owned, 3);
    view->position = 4000;
    ASSERT_EQ(scafvmove(c, pool, view, in.data(), 5000, 0), 0u);
    EXPECT_EQ(in, out);

    // A read beyond the page count reads no file and raises the count.
    view->position = 10 * 4096;
    ASSERT_EQ(scafvmove(c, pool, view, in.data(), 10, 0), 0u);
    EXPECT_EQ(view->page_count, 11u);
    EXPECT_EQ(scafvmove(c, pool, view, in.data(), 0, 0), 0u);
    scafvclose(c, pool, view);
    scafdestroy(c, pool);
}

// A temporary view's file is new: a file or a link that took its name is refused, and the
// file the link points to keeps its bytes.
TEST_F(FileView, ATemporaryViewTakesNoNameThatIsAlreadyThere)
{
    {
        std::ofstream(path("victim")) << "kept";
        std::ofstream(path("taken")) << "kept too";
    }
    ASSERT_EQ(symlink(path("victim").c_str(), path("link").c_str()), 0);
    ca_page_pool *pool = scafcreate(c, 2);
    for (const char *name : {"link", "taken"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(scafvopen(c, pool, path(name).c_str(), 0x142), nullptr);
        EXPECT_NE(caxercode(c), 0u);
        caxerclear(c);
    }
    EXPECT_EQ(fs::file_size(path("victim")), 4u);
    EXPECT_EQ(fs::file_size(path("taken")), 8u);
    ca_file_view *fresh = scafvopen(c, pool, path("fresh").c_str(), 0x142);
    EXPECT_NE(fresh, nullptr);
    scafvclose(c, pool, fresh);
    EXPECT_FALSE(fs::exists(path("fresh")));
    scafdestroy(c, pool);
}

// A pool gives a slot its buffer, cleared, when the slot first holds a page, so a run that
// touches one page clears one buffer; a slot reused for another page keeps its buffer.
TEST_F(FileView, ASlotGetsItsClearedBufferWithItsFirstPage)
{
    ca_page_pool *pool = scafcreate(c, 4);
    ASSERT_NE(pool, nullptr);
    ca_file_view *view = scafvopen(c, pool, path("b").c_str(), 0x142);
    ASSERT_NE(view, nullptr);
    auto given = [&] {
        return std::count_if(pool->slots, pool->slots + pool->slot_count,
                             [](const ca_page_slot &s) { return s.buffer != nullptr; });
    };
    EXPECT_EQ(given(), 0);
    EXPECT_NE(scafvgptr(c, pool, view, 1), nullptr);
    EXPECT_EQ(given(), 1);
    // Every slot's first page reads as zeros; each is then filled so that a buffer handed out
    // again to another slot would show.
    const uint32_t slots = pool->slot_count;
    for (uint32_t page = 2; page < 2 + slots; ++page) {
        unsigned char *p = scafvgptr(c, pool, view, page);
        ASSERT_NE(p, nullptr) << page;
        if (page < 1 + slots) {
            EXPECT_TRUE(std::all_of(p, p + SCAF_PAGE_SIZE, [](unsigned char b) { return b == 0; })) << page;
        }
        std::memset(p, 0xA5, SCAF_PAGE_SIZE);
    }
    EXPECT_EQ(given(), pool->slot_count);
    std::vector<unsigned char *> buffers;
    for (int i = 0; i < pool->slot_count; ++i)
        buffers.push_back(pool->slots[i].buffer);
    std::sort(buffers.begin(), buffers.end());
    EXPECT_EQ(std::adjacent_find(buffers.begin(), buffers.end()), buffers.end());
    ASSERT_NE(scafvgptr(c, pool, view, 40), nullptr);
    for (int i = 0; i < pool->slot_count; ++i)
        EXPECT_TRUE(std::binary_search(buffers.begin(), buffers.end(), pool->slots[i].buffer)) << i;
    scafvclose(c, pool, view);
    scafdestroy(c, pool);
}

TEST_F(FileView, ClockKeepsTheLastUsedPageAndWritesDirtyVictims)
{
    ca_page_pool *pool = scafcreate(c, 2);
    ca_file_view *view = scafvopen(c, pool, path("w").c_str(), 0x102);
    ASSERT_NE(view, nullptr);
    unsigned char a = 'A', b = 'B', x = 0;
    view->position = 0;
    scafvmove(c, pool, view, &a, 1, 1);
    view->position = 4096;
    scafvmove(c, pool, view, &b, 1, 1);
    unsigned char *p0 = scafvgptr(c, pool, view, 0);
    unsigned char *p1 = scafvgptr(c, pool, view, 1);
    EXPECT_EQ(scafvgptr(c, pool, view, 0), p0);
    EXPECT_EQ(scafvgptr(c, pool, view, 1), p1);
    EXPECT_EQ(fs::file_size(path("w")), 0u);
    // Page 2 evicts page 0 (page 1 was used last), writing it first.
    scafvgptr(c, pool, view, 2);
    EXPECT_EQ(fs::file_size(path("w")), 4096u);
    EXPECT_EQ(scafvgptr(c, pool, view, 1), p1);
    view->position = 0;
    ASSERT_EQ(scafvmove(c, pool, view, &x, 1, 0), 0u);
    EXPECT_EQ(x, 'A');
    // A non-temporary view writes its dirty pages before closing.
    scafvclose(c, pool, view);
    EXPECT_EQ(fs::file_size(path("w")), 2 * 4096u);
    scafdestroy(c, pool);
}

TEST_F(FileView, TemporaryViewIsDeletedWithoutWritingDirtyPages)
{
    ca_page_pool *pool = scafdcreate(c, 4);
    std::string name = path("t");
    ca_file_view *view = scafvopen(c, pool, name.c_str(), 0x142);
    ASSERT_NE(view, nullptr);
    char text[] = "temporary";
    scafvmove(c, pool, view, text, sizeof text, 1);
    // Its page stays in the pool, so its file is not made.
    EXPECT_FALSE(fs::exists(name));
    scafvclose(c, pool, view);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(caxernerrors(c), 0);
    scafdestroy(c, pool);
}

// A new temporary view makes its file when a page is first written back; until then its
// name is held, so no other pool is handed it, and a view closed before that leaves no
// file and gives the name back. A page written out reads back from the file.
TEST_F(FileView, ATemporaryViewMakesItsFileAtItsFirstWriteBack)
{
    const std::string prefix = path("vm");
    ca_page_pool *first = scafcreate(c, 2), *second = scafcreate(c, 2);
    char *name = scafzname(c, first, prefix.c_str());
    ASSERT_NE(name, nullptr);
    ca_file_view *view = scafvopen(c, first, name, 0x142);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(fs::exists(name));
    char *other = scafzname(c, second, prefix.c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_STRNE(other, name);
    EXPECT_EQ(scafvopen(c, second, name, 0x142), nullptr);
    EXPECT_EQ(caxercode(c), SCAF_ERR_OPEN);
    caxerclear(c);

    std::vector<unsigned char> bytes(3 * 4096);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    ASSERT_EQ(scafvmove(c, first, view, bytes.data(), 2 * 4096, 1), 0u);
    EXPECT_FALSE(fs::exists(name));
    ASSERT_EQ(scafvmove(c, first, view, bytes.data() + 2 * 4096, 4096, 1), 0u);
    ASSERT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::file_size(name), 4096u);
    std::vector<unsigned char> back(bytes.size());
    view->position = 0;
    ASSERT_EQ(scafvmove(c, first, view, back.data(), back.size(), 0), 0u);
    EXPECT_EQ(back, bytes);
    scafvclose(c, first, view);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(caxernerrors(c), 0);

    // Closed before any write-back: no file, and the name is free again.
    ca_file_view *unwritten = scafvopen(c, second, other, 0x142);
    ASSERT_NE(unwritten, nullptr);
    scafvmove(c, second, unwritten, bytes.data(), 4096, 1);
    scafvclose(c, second, unwritten);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(caxernerrors(c), 0);
    ca_file_view *again = scafvopen(c, second, other, 0x142);
    ASSERT_NE(again, nullptr);
    scafvclose(c, second, again);
    c->free(c, name);
    c->free(c, other);
    scafdestroy(c, first);
    scafdestroy(c, second);
}

// A directory that stops taking files between the open and the first write-back fails
// that write with the open's code, and the close leaves nothing behind.
TEST_F(FileView, AFileThatCannotBeMadeAtTheFirstWriteBackFailsTheMove)
{
    const fs::path sub = dir / "gone";
    fs::create_directory(sub);
    ca_page_pool *pool = scafcreate(c, 2);
    const std::string name = (sub / "t").string();
    ca_file_view *view = scafvopen(c, pool, name.c_str(), 0x142);
    ASSERT_NE(view, nullptr);
    fs::remove(sub);
    std::vector<unsigned char> bytes(3 * 4096, 5);
    EXPECT_EQ(scafvmove(c, pool, view, bytes.data(), bytes.size(), 1), SCAF_ERR_PATH);
    EXPECT_EQ(scafvfile(c, view), nullptr);
    caxerclear(c);
    scafvclose(c, pool, view);
    EXPECT_EQ(caxernerrors(c), 0);
    EXPECT_FALSE(fs::exists(sub));
    scafdestroy(c, pool);
}

TEST_F(FileView, OpenFailuresPushTheirCodes)
{
    const struct { std::string name; uint32_t code; } cases[] = {
        {"", SCAF_ERR_EMPTY_NAME},
        {path("missing/dir/file"), SCAF_ERR_PATH},
        {dir.string(), SCAF_ERR_PATH},
    };
    ca_page_pool *pool = scafcreate(c, 2);
    for (const auto &k : cases) {
        caxerclear(c);
        EXPECT_EQ(scafvopen(c, pool, k.name.c_str(), 0x142), nullptr);
        EXPECT_EQ(caxercode(c), k.code) << k.name;
    }
    caxerclear(c);
    EXPECT_EQ(scafoopen(c, nullptr, 0x142), nullptr);
    EXPECT_EQ(caxercode(c), SCAF_ERR_NULL_NAME);
    EXPECT_EQ(scafodelete(c, path("nothing").c_str()), SCAF_ERR_DELETE);
    scafdestroy(c, pool);
}

TEST_F(FileView, PagesPastTwoGigabytesNeverWrapToTheStart)
{
    ca_open_file *file = scafoopen(c, path("big").c_str(), 0x100);
    ASSERT_NE(file, nullptr);
    std::vector<unsigned char> page(4096, 'z');
    EXPECT_EQ(scafbwrite(c, nullptr, file, 0x7ffff, page.data()), 0u);
    for (uint32_t beyond : {0x80000u, 0x100000u, 0xfffffu + 1}) {
        caxerclear(c);
        EXPECT_EQ(scafbwrite(c, nullptr, file, beyond, page.data()), SCAF_ERR_SEEK);
        EXPECT_EQ(scafbread(c, nullptr, file, beyond, page.data()), SCAF_ERR_SEEK);
    }
    EXPECT_EQ(fs::file_size(path("big")), 0x80000000u);
    scafoclose(c, file);
}

TEST_F(FileView, FullDeviceFailsTheMoveAndKeepsTheDirtyPage)
{
    if (!fs::exists("/dev/full"))
        GTEST_FAIL() << "/dev/full is needed";
    ca_page_pool *pool = scafcreate(c, 2);
    ca_file_view *view = scafvopen(c, pool, "/dev/full", 0x002);
    ASSERT_NE(view, nullptr);
    view->page_count = 0;
    std::vector<unsigned char> bytes(3 * 4096, 1);
    EXPECT_EQ(scafvmove(c, pool, view, bytes.data(), bytes.size(), 1), SCAF_ERR_WRITE);
    EXPECT_EQ(caxercode(c), SCAF_ERR_WRITE);
    int dirty = 0;
    for (int i = 0; i < pool->slot_count; ++i)
        dirty += pool->slots[i].owner == view && (pool->slots[i].flags & 1);
    EXPECT_EQ(dirty, 2);
    caxerclear(c);
    EXPECT_EQ(scafbfflush(c, pool, view), SCAF_ERR_WRITE);
    scafbdclear(c, pool, view);
    scafvclose(c, pool, view);
    scafdestroy(c, pool);
}

}  // namespace
