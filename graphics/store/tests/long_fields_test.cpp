// A drawing's long field on a store file and in SQLite and PostgreSQL: a pool of three
// 64,000-byte blocks, the last used to 22,000 bytes, is written as 150,000 bytes and read back
// into a fresh pool block by block.
#include <cstring>

#include "hasquel.h"
#include "kolvane.h"
#include "ut_context.h"
#include "store_fixture.h"
#include "vgit.h"

namespace {

constexpr uint32_t block = 64000;

uint8_t pattern(size_t at) { return (uint8_t)(at * 7 + at / block); }

// A pool of two full blocks and one of 22,000 bytes, each byte numbered by its place in the field.
struct FilledPool {
    explicit FilledPool(graphics_context *parent)
    {
        EXPECT_EQ(vgumst(parent, &derived, &pool, block, 1), 0u);
        size_t at = 0;
        for (uint32_t size : {block, block, 22000u}) {
            void *p = nullptr;
            EXPECT_EQ(vgumma(&pool, &p, size), 0u);
            for (uint32_t i = 0; i < size; ++i)
                static_cast<uint8_t *>(p)[i] = pattern(at++);
        }
    }
    uint32_t last_length() const { return pool.block_size - pool.bytes_left; }
    graphics_context derived{};
    vgu_pool pool{};
};

// Reads the field back into a new pool and compares every byte.
void expect_read_back(graphics_context *parent, const vgit_location &location, int32_t modid, int32_t id)
{
    graphics_context derived{};
    vgu_pool pool{};
    ASSERT_EQ(vgumst(parent, &derived, &pool, block, 1), 0u);
    uint32_t length = 0;
    EXPECT_EQ(vgitrl(&derived, modid, &location, id, pool.first, block, &length), 0u);
    EXPECT_EQ(length, 150000u);
    size_t at = 0, wrong = 0, blocks = 0;
    for (const vgu_block_node *n = pool.first; n; n = n->next, ++blocks)
        for (uint32_t i = 0; i < block && at < length; ++i, ++at)
            wrong += n->data[i] != pattern(at);
    EXPECT_EQ(blocks, 3u);
    EXPECT_EQ(wrong, 0u);
    vgumfr(parent, &pool);
}

// The pool takes its blocks from the toolkit's application allocator: the application runs
// for the test's length.
struct Application {
    explicit Application(ut_context *tk) : tk(tk)
    {
        EXPECT_EQ(ssuiapst(7, 0, 1), 0);
        EXPECT_EQ(uiapst(tk, nullptr), 0);
        g.toolkit = tk;
    }
    ~Application()
    {
        while (tk->slot[UT_SLOT_APPLICATION])
            EXPECT_EQ(uiapsh(tk), 0);
    }
    ut_context *tk;
    graphics_context g{};
};

}  // namespace

class FileLongField : public FileStoreTest {};

TEST_F(FileLongField, ThreeBlocksAreWrittenAndReadBack)
{
    Application app(ctx);
    graphics_context &g = app.g;
    vgit_location location{};
    location.kind = VGIT_FILE_STORE;
    location.store = make("tree.vgs");
    ASSERT_NE(location.store, nullptr);
    FilledPool filled(&g);
    EXPECT_EQ(filled.last_length(), 22000u);
    const int32_t id = roslid(ctx, location.store, "ROSLFDESC", nullptr);
    ASSERT_GT(id, 0);
    ASSERT_EQ(vgitpl(&g, 1, &location, id, filled.pool.first, block, filled.last_length()), 0u);
    vgumfr(&g, &filled.pool);
    EXPECT_EQ(roslen(ctx, location.store, "ROSLFDESC", 1, id), 150000);
    expect_read_back(&g, location, 1, id);

    // A field that is not there reads as empty.
    uint32_t length = 99;
    graphics_context derived{};
    vgu_pool pool{};
    ASSERT_EQ(vgumst(&g, &derived, &pool, block, 1), 0u);
    EXPECT_EQ(vgitrl(&derived, 1, &location, id + 100, pool.first, block, &length), 0u);
    EXPECT_EQ(length, 0u);
    vgumfr(&g, &pool);
    EXPECT_EQ(roscls(ctx, location.store), 1);
}

class DatabaseLongField : public DatabaseStoreTest {};

TEST_P(DatabaseLongField, ThreeBlocksAreWrittenAndReadBack)
{
    Application app(ctx);
    graphics_context &g = app.g;
    vgit_location location{};
    location.kind = VGIT_DATABASE_STORE;
    location.store = open();
    ASSERT_NE(location.store, nullptr);
    FilledPool filled(&g);
    const int32_t id = roslid(ctx, location.store, "ROSLFDESC", nullptr);
    ASSERT_GT(id, 0);
    ASSERT_EQ(vgitpl(&g, 7, &location, id, filled.pool.first, block, filled.last_length()), 0u);
    vgumfr(&g, &filled.pool);
    ASSERT_EQ(roscmt(ctx, location.store), 1);
    EXPECT_EQ(tool("select lflen from ROSLFDESC where lpageid = 0 and id = " + std::to_string(id)),
              (std::vector<std::string>{"150000"}));
    EXPECT_EQ(tool("select sum(datalen) from ROSLFDESC where lpageid > 0 and modid = 7"),
              (std::vector<std::string>{"150000"}));
    expect_read_back(&g, location, 7, id);
    EXPECT_EQ(roscls(ctx, location.store), 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseLongField, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

namespace {

// Drawing rows of items 0 and 1 of module 7 and item 0 of module 8, each with a small long
// field; the ids of the long fields in that order.
std::vector<int32_t> add_drawings(ut_context *tk, vgit_location &location, uint8_t *owner)
{
    if (location.kind == VGIT_FILE_STORE) {
        EXPECT_EQ(vgittcr(tk, &location, location.store, vgitvgtb, vgitvgtb[0], vgitvbd, vgitvbf), 0);
    }
    std::vector<int32_t> ids;
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    for (auto [modid, itemid] : {std::pair{7, 0}, {7, 1}, {8, 0}}) {
        const int32_t id = roslid(tk, location.store, "ROSLFDESC", nullptr);
        EXPECT_GT(id, 0);
        EXPECT_EQ(roslwr(tk, location.store, "ROSLFDESC", modid, id, 0, 5, bytes, nullptr), 1);
        vgit_drawing_row row{owner, modid, itemid, id};
        struct {
            long count;
            void *row;
        } list{1, &row};
        EXPECT_EQ(vgitins(tk, &location, location.store, vgitvgtb, reinterpret_cast<rosRArr *>(&list), vgitvbd,
                          vgitvbf),
                  0);
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

TEST_F(FileLongField, RemovingADrawingTakesItsLongField)
{
    Application app(ctx);
    vgit_location location{};
    location.kind = VGIT_FILE_STORE;
    location.store = make("remove.vgs");
    ASSERT_NE(location.store, nullptr);
    uint8_t owner[260];
    ASSERT_EQ(vgitt2v(ctx, owner, ""), 0);
    // No drawing table yet.
    EXPECT_EQ(vgitdt(&app.g, &location, owner, 1, 0), (uint32_t)VGIT_STORE_FAILED);
    const std::vector<int32_t> ids = add_drawings(ctx, location, owner);
    // A store file holds one module: its rows of the item go, whatever module id they name.
    EXPECT_EQ(vgitdt(&app.g, &location, owner, 7, 0), 0u);
    EXPECT_LT(roslen(ctx, location.store, "ROSLFDESC", 7, ids[0]), 0);
    EXPECT_LT(roslen(ctx, location.store, "ROSLFDESC", 8, ids[2]), 0);
    EXPECT_EQ(roslen(ctx, location.store, "ROSLFDESC", 7, ids[1]), 5);
    EXPECT_EQ(vgitdt(&app.g, &location, owner, 7, -1), 0u);
    EXPECT_LT(roslen(ctx, location.store, "ROSLFDESC", 7, ids[1]), 0);
    // Nothing left to remove is no failure.
    EXPECT_EQ(vgitdt(&app.g, &location, owner, 7, -1), 0u);
    EXPECT_EQ(roscls(ctx, location.store), 1);
}

TEST_P(DatabaseLongField, RemovingADrawingTakesItsLongField)
{
    Application app(ctx);
    vgit_location location{};
    location.kind = VGIT_DATABASE_STORE;
    location.store = open();
    ASSERT_NE(location.store, nullptr);
    uint8_t owner[260];
    ASSERT_EQ(vgitt2v(ctx, owner, "SALES"), 0);
    const std::vector<int32_t> ids = add_drawings(ctx, location, owner);
    ASSERT_EQ(roscmt(ctx, location.store), 1);
    EXPECT_EQ(vgitdt(&app.g, &location, owner, 7, 0), 0u);
    ASSERT_EQ(roscmt(ctx, location.store), 1);
    EXPECT_EQ(tool("select MODID || ' ' || ITEMID from VG_DRAWING order by MODID, ITEMID"),
              (std::vector<std::string>{"7 1", "8 0"}));
    EXPECT_EQ(tool("select distinct id from ROSLFDESC order by id"),
              (std::vector<std::string>{std::to_string(ids[1]), std::to_string(ids[2])}));
    EXPECT_EQ(vgitdt(&app.g, &location, owner, 7, -1), 0u);
    ASSERT_EQ(roscmt(ctx, location.store), 1);
    EXPECT_EQ(tool("select MODID || ' ' || ITEMID from VG_DRAWING"), (std::vector<std::string>{"8 0"}));
    EXPECT_EQ(tool("select distinct id from ROSLFDESC"), (std::vector<std::string>{std::to_string(ids[2])}));
    EXPECT_EQ(roscls(ctx, location.store), 1);
}
