// Opening a drawing store and finding, creating, restamping and removing a module's header row,
// on a store file and on the schema script's tables in SQLite and PostgreSQL (read back with
// the database's own tool).
#include <cstring>

#include "../../util/tests/counting_memory.h"
#include "core.h"
#include "hasquel.h"
#include "hfk_objects.h"
#include "langsupport.h"
#include "store_fixture.h"
#include "vgit.h"

namespace {

// Builds the counted text that vgitgm, vgitgl and vgitupn take for names: a two-byte length and
// then the characters, in a buffer of 260 bytes.
std::vector<uint8_t> counted(const char *text)
{
    std::vector<uint8_t> out(260);
    EXPECT_EQ(vgitt2v(nullptr, out.data(), text), 0);
    return out;
}

std::string text_of(const uint8_t *p)
{
    // memcpy avoids reading a uint16_t through a pointer that may be unaligned.
    uint16_t n;
    std::memcpy(&n, p, 2);
    return std::string(reinterpret_cast<const char *>(p) + 2, n);
}

// A graphics context with the language runtime the owner's upper-casing needs.
struct Graphics {
    Graphics(ut_context *toolkit)
    {
        // Members are initialised before the constructor body runs, so env_memory already has its
        // full size when env is pointed into it. Copying a Graphics would leave the copy's env
        // pointing into the first one's buffer.
        env = reinterpret_cast<ls_env *>(env_memory.data());
        EXPECT_EQ(ls_env_init(env, "AMERICAN_AMERICA.WE8ISO8859P1"), 0);
        ctx.language = ls_env_default_handle(env);
        ctx.language_env = env;
        ctx.charset = static_cast<uint16_t>(ls_charset_id(ctx.language));
        ctx.toolkit = toolkit;
        use_counting_memory(ctx, live);
    }
    ~Graphics()
    {
        // Header row copies and converted texts have to be released before the Graphics goes out
        // of scope, or the count is not back at zero.
        EXPECT_EQ(live, 0);
        ls_env_end(env);
    }
    std::vector<unsigned char> env_memory = std::vector<unsigned char>(ls_env_size() + 64);
    ls_env *env = nullptr;
    graphics_context ctx{};
    int live = 0;
};

// Looks the module up with its own stamps and asks for a copy of the header row.
struct Lookup {
    // The fields are the arguments of the next run, so a test changes one between runs to save
    // different stamps. The owner is in lower case on purpose; the database keeps it as SALES.
    std::vector<uint8_t> product = counted("vg "), type = counted("drawing"), name = counted("emp"),
                         owner = counted("sales"), creator = counted("first"), modifier = counted("second"),
                         notice = counted("(c) us");
    uint32_t mod_ver = 20112;
    // Leaves the store open in location on success, and also when an opened store lacks the
    // module, so the caller commits if needed and closes. The fixed 5 comes back as next_itemid,
    // 20005 as create_ver and 20112 as hfk_ver. A null copy asks for no header row; otherwise the
    // caller releases it with vgitfi.
    vg_status run(graphics_context *ctx, vgit_location *location, uint8_t mode, int32_t *modid,
                  vgit_module_row **copy)
    {
        ros_options request{};
        return vgitgm(ctx, location, &request, product.data(), type.data(), name.data(), owner.data(), 5, modid,
                      creator.data(), 20005, 20112, 0, modifier.data(), mod_ver, notice.data(), owner.data(), mode,
                      nullptr, copy);
    }
};

// The status for a missing module depends on the kind of store. The file status also covers a file
// that cannot be opened.
const uint32_t not_found_in_file = 0x5FFF01F6, not_found_in_database = 0x5FFF01FC,
               failed = (uint32_t)VGIT_STORE_FAILED;

}  // namespace

class DatabaseModuleLookup : public DatabaseStoreTest {
protected:
    vgit_location location()
    {
        vgit_location l{};
        l.kind = VGIT_DATABASE_STORE;
        // Only the pointer is kept, so logon must stay unchanged while the location is in use.
        l.connect_words[0] = logon.c_str();
        l.connect_words[1] = "";
        return l;
    }
    void close(vgit_location &l, bool commit)
    {
        // The commit has to come before roscls, because the handle cannot be used after it. A save
        // or delete that tool is to see needs commit set to true.
        if (commit) {
            EXPECT_EQ(roscmt(ctx, l.store), 1);
        }
        EXPECT_EQ(roscls(ctx, l.store), 1);
        // Clears the closed handle, so that a later check for a null store is not misled by an old
        // value.
        l.store = nullptr;
    }
};

TEST_P(DatabaseModuleLookup, SaveCreatesTheHeaderRowOwnedInUpperCase)
{
    Graphics g(ctx);
    vgit_location l = location();
    uint8_t owner[260];
    int32_t modid = 0;
    // The text is split at the dot: "sales" becomes the owner, returned as SALES, and "emp" the
    // module name, which keeps its case.
    ASSERT_EQ(vgitgid(&g.ctx, &l, VGIT_SAVE, "sales.emp", "vg ", "drawing", &modid, owner), 0u);
    EXPECT_GT(modid, 0);
    EXPECT_EQ(text_of(owner), "SALES");
    EXPECT_EQ(l.stored_graphics_version, 20112);
    EXPECT_EQ(l.stored_creation_version, 20112);
    EXPECT_NE(l.string_table, nullptr);
    close(l, true);
    // The brackets make the trailing blank of the product visible. The ROS_VER of 33574912 is
    // 0x2005000, the number the store file test below expects in ros_ver.
    EXPECT_EQ(tool("select '[' || PRODUCT || ']' || MODTYPE || '|' || OWNER || '|' || MODNAME || '|' || HFK_VER || "
                   "'|' || ROS_VER || '|' || TCS_VER || '|' || MODID from TOOL_MODULE"),
              (std::vector<std::string>{"[vg ]drawing|SALES|emp|20112|33574912|16777216|" + std::to_string(modid)}));

    // The same name without an owner gives an empty owner, which a database module cannot have.
    EXPECT_EQ(vgitgid(&g.ctx, &l, VGIT_SAVE, "emp", "vg ", "drawing", &modid, owner), failed);
    EXPECT_EQ(text_of(owner), "");
    // The refused save still leaves the store open, so it is rolled back and closed. The count of
    // 1 then shows that no second row was left behind.
    EXPECT_EQ(rosrol(ctx, l.store), 1);
    close(l, false);
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE"), (std::vector<std::string>{"1"}));

    // Open mode finds the module by the name in any case of its owner.
    int32_t found = 0;
    ASSERT_EQ(vgitgid(&g.ctx, &l, VGIT_OPEN, "Sales.emp", "vg ", "drawing", &found, owner), 0u);
    EXPECT_EQ(text_of(owner), "SALES");
    close(l, false);
    // A module that is not found leaves the connection open too, hence the close that follows.
    EXPECT_EQ(vgitgid(&g.ctx, &l, VGIT_OPEN, "sales.other", "vg ", "drawing", &found, owner), not_found_in_database);
    close(l, false);
}

TEST_P(DatabaseModuleLookup, ASecondSaveRestampsAndKeepsTheCreation)
{
    Graphics g(ctx);
    vgit_location l = location();
    Lookup lookup;
    int32_t modid = 0, again = 0;
    vgit_module_row *first = nullptr, *second = nullptr;
    // The copy stays valid after the store is closed, which lets it be compared with the row read
    // after the second save.
    ASSERT_EQ(lookup.run(&g.ctx, &l, VGIT_SAVE, &modid, &first), 0u);
    close(l, true);
    ASSERT_NE(first, nullptr);
    // core_date_is_valid answers 0 for a good date.
    EXPECT_EQ(core_date_is_valid(first->create_date), 0);
    // A new row gets one and the same seven-byte date as its creation and its modification.
    EXPECT_EQ(std::memcmp(first->create_date, first->mod_date, 7), 0);
    EXPECT_EQ(first->next_itemid, 5u);

    // Only the modifier and MOD_VER differ in the second save; they are the values expected to
    // change, from "second" to "third" and from 20112 to 20113.
    lookup.modifier = counted("third");
    lookup.mod_ver = 20113;
    ASSERT_EQ(lookup.run(&g.ctx, &l, VGIT_SAVE, &again, nullptr), 0u);
    close(l, true);
    EXPECT_EQ(again, modid);
    ASSERT_EQ(lookup.run(&g.ctx, &l, VGIT_OPEN, &again, &second), 0u);
    close(l, false);
    ASSERT_NE(second, nullptr);
    // The copy of a database module's row has no name, unlike the copy from a store file, so
    // modname must be tested before it is read.
    EXPECT_EQ(second->modname, nullptr);
    EXPECT_EQ(text_of(second->creator), "first");
    EXPECT_EQ(text_of(second->modifier), "third");
    EXPECT_EQ(text_of(second->copyright), "(c) us");
    EXPECT_EQ(second->mod_ver, 20113u);
    EXPECT_EQ(second->create_ver, 20005u);
    EXPECT_EQ(std::memcmp(first->create_date, second->create_date, 7), 0);
    EXPECT_EQ(core_date_is_valid(second->mod_date), 0);
    // A database module's creation version is its CREATE_VER.
    EXPECT_EQ(l.stored_creation_version, 20005);
    EXPECT_EQ(tool("select CREATOR || '|' || MODIFIER || '|' || MOD_VER || '|' || CREATE_VER from TOOL_MODULE"),
              (std::vector<std::string>{"first|third|20113|20005"}));
    // Both copies were allocated through g.ctx and must go before g does.
    vgitfi(&g.ctx, first);
    vgitfi(&g.ctx, second);
}

TEST_P(DatabaseModuleLookup, DeleteRemovesTheHeaderRow)
{
    Graphics g(ctx);
    vgit_location l = location();
    uint8_t owner[260];
    int32_t modid = 0;
    ASSERT_EQ(vgitgid(&g.ctx, &l, VGIT_SAVE, "sales.emp", "vg ", "drawing", &modid, owner), 0u);
    close(l, true);
    ASSERT_EQ(vgitgid(&g.ctx, &l, VGIT_DELETE, "sales.emp", "vg ", "drawing", &modid, owner), 0u);
    // The delete is part of the open transaction and lasts only through this commit. The second
    // delete then finds no row and reports that instead of succeeding.
    close(l, true);
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(vgitgid(&g.ctx, &l, VGIT_DELETE, "sales.emp", "vg ", "drawing", &modid, owner), not_found_in_database);
    close(l, false);
}

TEST_P(DatabaseModuleLookup, AStoreThatCannotBeReachedIsReported)
{
    Graphics g(ctx);
    vgit_location l = location();
    // A named string, because connect_words holds only a pointer and the text must outlive the
    // call.
    const std::string bad = logon + "_missing";
    // SQLite creates a missing database file but not a missing directory, so this path cannot be
    // opened.
    l.connect_words[0] = GetParam() == Kind::sqlite ? "nobody@sqlite:/nonexistent/dir/x.db" : bad.c_str();
    uint8_t owner[260];
    int32_t modid = 0;
    // Failing to connect has its own status, apart from the one for a missing module. The store
    // stays null, so there is nothing to close.
    EXPECT_EQ(vgitgid(&g.ctx, &l, VGIT_OPEN, "sales.emp", "vg ", "drawing", &modid, owner), 0x5FFF01F9u);
    EXPECT_EQ(l.store, nullptr);
}

// The module list is sorted by owner, then name, as the database itself orders them; one owner's
// list holds only that owner's modules whatever the case it is asked in. A rename changes the
// name the database keeps; a module that is not there is refused and its text shown.
TEST_P(DatabaseModuleLookup, ModuleListAndRename)
{
    Graphics g(ctx);
    vgit_location l = location();
    uint8_t owner[260];
    int32_t modid = 0;
    // The names are saved out of order, so a list in the order of insertion would not pass as
    // sorted.
    for (const char *name : {"sales.emp", "acct.ledger", "sales.dept", "acct.budget", "zed.alpha"}) {
        ASSERT_EQ(vgitgid(&g.ctx, &l, VGIT_SAVE, name, "vg ", "drawing", &modid, owner), 0u) << name;
        close(l, true);
    }
    // A module of another type under an owner already in use: the drawing lists must leave it out,
    // though the table then holds six rows.
    ASSERT_EQ(vgitgid(&g.ctx, &l, VGIT_SAVE, "sales.colours", "vg ", "color", &modid, owner), 0u);
    close(l, true);

    // With all set to 1 the owner is not used to choose rows, and an empty one will do; with 0
    // only the rows of who are listed. The rows are turned into strings first, as they are
    // released before the store is closed.
    const auto list = [&](const char *who, int all) {
        std::vector<uint8_t> product = counted("vg "), type = counted("drawing"), asked = counted(who);
        ros_options request{};
        rosRArr *rows = nullptr;
        EXPECT_EQ(vgitgl(&g.ctx, &request, &l, &rows, vgittmtb, product.data(), type.data(), asked.data(), all), 0u);
        std::vector<std::string> names;
        for (long i = 0; rows && i < rows->count; ++i) {
            const auto *row = static_cast<const vgit_module_row *>(rows->recP[i]);
            names.push_back(text_of(row->owner) + "." + text_of(row->modname));
        }
        if (rows)
            vgitfe(ctx, l.store, rows, &vgitm0db);
        close(l, false);
        return names;
    };
    // The expected order is asked of the database itself, so the test does not depend on how its
    // collation sorts names.
    EXPECT_EQ(list("", 1), tool("select OWNER || '.' || MODNAME from TOOL_MODULE where MODTYPE = 'drawing' "
                                "order by OWNER, MODNAME"));
    EXPECT_EQ(list("", 1).size(), 5u);
    // Asked as "Sales", the list still finds the rows kept under SALES.
    EXPECT_EQ(list("Sales", 0), (std::vector<std::string>{"SALES.dept", "SALES.emp"}));

    vg_context vctx{};
    vctx.util = g.ctx;
    // A lambda without captures can be stored as a plain function pointer and can still reach a
    // static local. The static lives on from the SQLite run to the PostgreSQL run, so it is
    // cleared each time.
    static std::vector<std::string> shown;
    shown.clear();
    vctx.editor.alert_text = [](vg_context *, const char *text) -> vg_status {
        shown.push_back(text);
        return 0;
    };
    const std::vector<uint8_t> product = counted("vg "), type = counted("drawing"), emp = counted("emp"),
                               sales = counted("SALES"), staff = counted("staff");
    // vgitupn opens, commits and closes the store by itself: the handle is null afterwards, and
    // tool sees the new name without a commit here.
    EXPECT_EQ(vgitupn(&vctx, &l, product.data(), type.data(), emp.data(), sales.data(), staff.data()), 0u);
    EXPECT_EQ(l.store, nullptr);
    EXPECT_EQ(tool("select MODNAME from TOOL_MODULE where OWNER = 'SALES' and MODTYPE = 'drawing' order by MODNAME"),
              (std::vector<std::string>{"dept", "staff"}));
    // The same call fails the second time, since the first renamed emp to staff. The store is
    // closed on this path as well.
    EXPECT_EQ(vgitupn(&vctx, &l, product.data(), type.data(), emp.data(), sales.data(), staff.data()), failed);
    EXPECT_EQ(l.store, nullptr);
    // Five drawings and one color module: a rename neither adds nor removes a row.
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE"), (std::vector<std::string>{"6"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseModuleLookup, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

class FileModuleLookup : public FileStoreTest {};

TEST_F(FileModuleLookup, SaveMakesTheFileAndOpenFindsTheModule)
{
    Graphics g(ctx);
    vgit_location l{};
    l.kind = VGIT_FILE_STORE;
    l.file_name = "drawing.vgs";
    Lookup lookup;
    int32_t modid = 0;
    // No file yet: open mode cannot open it.
    EXPECT_EQ(lookup.run(&g.ctx, &l, VGIT_OPEN, &modid, nullptr), not_found_in_file);

    ASSERT_EQ(lookup.run(&g.ctx, &l, VGIT_SAVE, &modid, nullptr), 0u);
    // The module id in a new store file is 1, not a number drawn from a database sequence.
    EXPECT_EQ(modid, 1);
    // A store file needs a commit before it is closed, just as a database does.
    EXPECT_EQ(roscmt(ctx, l.store), 1);
    EXPECT_EQ(roscls(ctx, l.store), 1);

    vgit_module_row *copy = nullptr;
    // The copy is read after roscls, so it cannot depend on the open store. It is released with
    // vgitfi further down.
    ASSERT_EQ(lookup.run(&g.ctx, &l, VGIT_OPEN, &modid, &copy), 0u);
    EXPECT_EQ(roscls(ctx, l.store), 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(modid, 1);
    EXPECT_EQ(text_of(copy->modname), "emp");
    // A store file keeps no creator or modifier.
    EXPECT_EQ(text_of(copy->creator), "");
    EXPECT_EQ(text_of(copy->modifier), "");
    EXPECT_EQ(copy->hfk_ver, 20112u);
    EXPECT_EQ(copy->ros_ver, 0x2005000u);
    EXPECT_EQ(core_date_is_valid(copy->create_date), 0);
    // A store file's creation version is its MOD_VER.
    EXPECT_EQ(l.stored_creation_version, 20112);
    vgitfi(&g.ctx, copy);

    // A store file is matched by product and type only.
    lookup.type = counted("color");
    // The status is the same as for the missing file above, but here the file was opened before
    // the type failed to match, so it has to be closed.
    EXPECT_EQ(lookup.run(&g.ctx, &l, VGIT_OPEN, &modid, nullptr), not_found_in_file);
    EXPECT_EQ(roscls(ctx, l.store), 1);
}

TEST_F(FileModuleLookup, ASecondSaveLeavesOneHeaderRow)
{
    Graphics g(ctx);
    vgit_location l{};
    l.kind = VGIT_FILE_STORE;
    l.file_name = "twice.vgs";
    Lookup lookup;
    int32_t modid = 0;
    // The first pass makes the file and the second opens it and saves over the same module. Each
    // pass commits and closes, so the second works on what was really stored.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(lookup.run(&g.ctx, &l, VGIT_SAVE, &modid, nullptr), 0u) << i;
        EXPECT_EQ(roscmt(ctx, l.store), 1);
        EXPECT_EQ(roscls(ctx, l.store), 1);
    }
    ros_options request{};
    // Opens the store without looking up a module, so that the rows can be counted directly.
    ASSERT_EQ(vgitos(&g.ctx, &l, &request, VGIT_OPEN), 0u);
    rosRArr *rows = nullptr;
    // A query with no conditions matches every row, so a leftover header row would be counted too.
    rosQDesc everything{0, 0, nullptr};
    // Success is 1 here, whereas vgitos and vgitgm return 0 for it.
    ASSERT_EQ(vgitfet(ctx, &l, l.store, vgittmtb, &rows, vgitmbd, vgitmbf, &everything, vgitidx), 1);
    EXPECT_EQ(rows->count, 1);
    vgitfr(ctx, &l, l.store, rows, vgitmbd, vgitmbf, vgitidx);
    EXPECT_EQ(roscls(ctx, l.store), 1);
}

// A store file made by another program, without the module table, lists no modules.
TEST_F(FileModuleLookup, AStoreWithoutModulesListsNone)
{
    Graphics g(ctx);
    vgit_location l{};
    l.kind = VGIT_FILE_STORE;
    l.file_name = "empty.vgs";
    ros_options request{};
    // Creates the store alone, without the module table that a save would add.
    ASSERT_EQ(vgitcs(&g.ctx, &l, &request), 0u);
    EXPECT_EQ(roscls(ctx, l.store), 1);
    const std::vector<uint8_t> product = counted("vg "), type = counted("drawing");
    std::vector<uint8_t> owner = counted("");
    // Starts as a non-null pointer that is never followed, so the null check below passes only if
    // vgitgl sets the list itself.
    rosRArr *rows = reinterpret_cast<rosRArr *>(&l);
    EXPECT_EQ(vgitgl(&g.ctx, &request, &l, &rows, vgittmtb, product.data(), type.data(), owner.data(), 1), 0u);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(roscls(ctx, l.store), 1);

    vg_string copy{nullptr, 0, 0};
    const std::vector<uint8_t> name = counted("emp");
    // The text comes back with a terminating zero, and the length of 3 does not count it.
    ASSERT_EQ(vgitv2u(&g.ctx, name.data(), &copy), 0u);
    EXPECT_STREQ(copy.text, "emp");
    EXPECT_EQ(copy.length, 3);
    // The same vg_string is used again for an empty text, which gives "" and not null. One release
    // at the end is enough for both conversions, as the count in g must return to zero.
    ASSERT_EQ(vgitv2u(&g.ctx, owner.data(), &copy), 0u);
    EXPECT_STREQ(copy.text, "");
    g.ctx.release(g.ctx.user_data, copy.text);
}

TEST(ModuleLookup, AnUnknownKindOfLocationIsRefused)
{
    graphics_context g{};
    vgit_location l{};
    // Neither the file nor the database kind. Nothing in g is set, so opening and creating must
    // both refuse the location before they need a toolkit or an allocator.
    l.kind = 3;
    ros_options request{};
    EXPECT_EQ(vgitos(&g, &l, &request, VGIT_OPEN), failed);
    EXPECT_EQ(vgitcs(&g, &l, &request), failed);
}
