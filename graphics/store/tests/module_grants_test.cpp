// Grants of a database module on SQLite and PostgreSQL: names written in upper case, listed
// back, removed one by one; a module without grants lists as null.
#include <algorithm>
#include <cstring>

#include "../../util/tests/counting_memory.h"
#include "hasquel.h"
#include "langsupport.h"
#include "store_fixture.h"
#include "vgit.h"

namespace {

// Gives the 260-byte counted form the store calls take: a two-byte length, then the characters, as
// text_of reads it. The blank in counted("vg ") counts, so its length is 3.
std::vector<uint8_t> counted(const char *text)
{
    std::vector<uint8_t> out(260);
    EXPECT_EQ(vgitt2v(nullptr, out.data(), text), 0);
    return out;
}

std::string text_of(const uint8_t *p)
{
    // The length is copied out with memcpy because p need not be aligned for a uint16_t. Only n
    // bytes after it are taken, so no terminating zero is needed.
    uint16_t n;
    std::memcpy(&n, p, 2);
    return std::string(reinterpret_cast<const char *>(p) + 2, n);
}

}  // namespace

class ModuleGrants : public DatabaseStoreTest {
protected:
    void SetUp() override
    {
        // The base goes first, as its ctx is copied into graphics below.
        DatabaseStoreTest::SetUp();
        env = reinterpret_cast<ls_env *>(env_memory.data());
        ASSERT_EQ(ls_env_init(env, "AMERICAN_AMERICA.WE8ISO8859P1"), 0);
        graphics.language = ls_env_default_handle(env);
        graphics.language_env = env;
        graphics.charset = static_cast<uint16_t>(ls_charset_id(graphics.language));
        graphics.toolkit = ctx;
        // live counts what is allocated through graphics. A test has to release what it was given
        // before TearDown, which expects zero.
        use_counting_memory(graphics, live);
    }
    void TearDown() override
    {
        EXPECT_EQ(live, 0);
        ls_env_end(env);
        DatabaseStoreTest::TearDown();
    }
    // The rows as text, sorted: the fetch keeps no order.
    std::string grantees(rosRArr *list)
    {
        std::vector<std::string> rows;
        // A null list, the answer for a module without grants, gives no rows and so an empty
        // string.
        for (long i = 0; list && i < list->count; ++i) {
            const auto *row = static_cast<const vgit_grant_row *>(list->recP[i]);
            rows.push_back(text_of(row->product) + "/" + text_of(row->owner) + "/" + std::to_string(row->modid) + "/" +
                           text_of(row->grantee) + ";");
        }
        std::sort(rows.begin(), rows.end());
        std::string s;
        for (const std::string &row : rows)
            s += row;
        return s;
    }

    // The language environment lives inside this buffer and env points into it, so the vector must
    // not be resized while a test runs.
    std::vector<unsigned char> env_memory = std::vector<unsigned char>(ls_env_size() + 64);
    ls_env *env = nullptr;
    graphics_context graphics{};
    int live = 0;
};

TEST_P(ModuleGrants, NamesAreWrittenInUpperCaseListedAndRemoved)
{
    vgit_location location{};
    location.kind = VGIT_DATABASE_STORE;
    location.store = open();
    ASSERT_NE(location.store, nullptr);
    auto product = counted("vg "), owner = counted("SALES");
    // A length of -1 takes the text up to its terminating zero, while 7 takes the first seven
    // characters: "audit_2xyz" is stored as AUDIT_2.
    vg_string names[] = {{const_cast<char *>("clerk"), -1, 0}, {const_cast<char *>("audit_2xyz"), 7, 0}};

    rosRArr *list = nullptr;
    // No grants is a success with a null list, so a caller has to test the list before reading its
    // count.
    EXPECT_EQ(vgitlg(&graphics, &location, product.data(), owner.data(), 7, &list), 0u);
    EXPECT_EQ(list, nullptr);
    // Granting to no one writes nothing.
    EXPECT_EQ(vgitsg(&graphics, &location, product.data(), owner.data(), 7, names, 0), 0u);

    ASSERT_EQ(vgitsg(&graphics, &location, product.data(), owner.data(), 7, names, 2), 0u);
    // Module 8 gets only the first name, so that the listing and the removal below can be seen to
    // keep to module 7.
    ASSERT_EQ(vgitsg(&graphics, &location, product.data(), owner.data(), 8, names, 1), 0u);
    ASSERT_EQ(roscmt(ctx, location.store), 1);
    EXPECT_EQ(tool("select GRANTEE from TOOL_ACCESS where MODID = 7 order by GRANTEE"),
              (std::vector<std::string>{"AUDIT_2", "CLERK"}));

    ASSERT_EQ(vgitlg(&graphics, &location, product.data(), owner.data(), 7, &list), 0u);
    EXPECT_EQ(grantees(list), "vg /SALES/7/AUDIT_2;vg /SALES/7/CLERK;");
    // The list is released while the store is still open, since the release is handed the store's
    // handle.
    vgitfe(ctx, location.store, list, &vgitg0db);

    // The count of 1 removes only names[0]. It is given as "clerk" and takes away CLERK from
    // module 7, while module 8 keeps its own CLERK row.
    ASSERT_EQ(vgitdg(&graphics, &location, product.data(), owner.data(), 7, names, 1), 0u);
    ASSERT_EQ(roscmt(ctx, location.store), 1);
    EXPECT_EQ(tool("select MODID || ' ' || GRANTEE from TOOL_ACCESS order by MODID"),
              (std::vector<std::string>{"7 AUDIT_2", "8 CLERK"}));
    EXPECT_EQ(roscls(ctx, location.store), 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, ModuleGrants, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

class FileGrants : public FileStoreTest {};

TEST_F(FileGrants, AStoreFileHasNone)
{
    vgit_location location{};
    location.kind = VGIT_FILE_STORE;
    location.store = make("grants.vgs");
    ASSERT_NE(location.store, nullptr);
    graphics_context graphics{};
    graphics.toolkit = ctx;
    auto product = counted("vg "), owner = counted("");
    vg_string name{const_cast<char *>("clerk"), -1, 0};
    rosRArr *list = nullptr;
    // Grants exist only in a database store, so writing and listing are both refused here. The
    // store stays open after the refusals and is still closed by the test.
    EXPECT_EQ(vgitsg(&graphics, &location, product.data(), owner.data(), 1, &name, 1), (uint32_t)VGIT_STORE_FAILED);
    EXPECT_EQ(vgitlg(&graphics, &location, product.data(), owner.data(), 1, &list), (uint32_t)VGIT_STORE_FAILED);
    EXPECT_EQ(roscls(ctx, location.store), 1);
}
