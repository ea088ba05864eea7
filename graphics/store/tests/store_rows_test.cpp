// The drawing store's row operations through the store's own back ends: a store file, and the
// schema made by the schema script on SQLite and PostgreSQL (read back with the database's tool).
#include <cstring>

#include "store_fixture.h"
#include "vgit.h"

namespace {

// A counted text: a 16-bit length, the characters and a NUL the length does not count.
struct Counted {
    // Two length bytes, the characters and the NUL: "SALES" takes 2 + 5 + 1 = 8 bytes, with 5
    // stored as the length.
    explicit Counted(const char *text) : bytes(2 + std::strlen(text) + 1)
    {
        const uint16_t n = (uint16_t)std::strlen(text);
        std::memcpy(bytes.data(), &n, 2);
        std::memcpy(bytes.data() + 2, text, n + 1);
    }
    // The pointer leads into the vector, so the Counted must outlive every row that holds it.
    uint8_t *get() { return bytes.data(); }
    std::vector<uint8_t> bytes;
};

// Takes exactly the counted characters and does not look for the NUL. The length is copied out
// because the text may start at an odd address.
std::string counted_text(const uint8_t *p)
{
    uint16_t n;
    std::memcpy(&n, p, 2);
    return std::string(reinterpret_cast<const char *>(p) + 2, n);
}

// A record array on the stack, shaped like the store's rosRArr: the count, then the record
// pointers. It has room for four records, and count must not exceed the pointers filled in.
struct List {
    long count;
    void *rec[4];
};

rosRArr *as_list(List &l) { return reinterpret_cast<rosRArr *>(&l); }

// Two palette rows whose name buffers run on past NAME_LENGTH: only the counted bytes are stored.
struct Palette {
    char red_name[8] = "redish", grey_name[16] = "blue grey!!";
    Counted owner{"SALES"};
    // Both rows point into this object's own name buffers and owner text. The Palette must
    // therefore stay alive while the rows are in use, and a copied Palette would still point at
    // the buffers of the first.
    vgit_color_row red{}, grey{};
    Palette(int32_t modid)
    {
        // The length 3 cuts "redish" to "red", and the 9 below cuts "blue grey!!" to "blue grey".
        // A store that went by the NUL instead would bring back the longer names and fail the
        // comparison.
        red = {owner.get(), modid, 0, 1, reinterpret_cast<uint8_t *>(red_name), 0, 3, 65535, 0, 0};
        grey = {owner.get(), modid, 0, 2, reinterpret_cast<uint8_t *>(grey_name), 0, 9, 30000, 30000, 40000};
    }
};

// One "cellid name red,green,blue;" group per row, in the order fetched, so a single string
// comparison covers row count, order and contents. A null array gives the empty string.
std::string show(const rosRArr *arr)
{
    std::string s;
    for (long i = 0; arr && i < arr->count; ++i) {
        const auto *c = static_cast<const vgit_color_row *>(arr->recP[i]);
        s += std::to_string(c->cellid) + " " +
             std::string(reinterpret_cast<const char *>(c->color_name), c->name_length) + " " + std::to_string(c->red) +
             "," + std::to_string(c->green) + "," + std::to_string(c->blue) + ";";
    }
    return s;
}

std::string store_error(ut_context *ctx, ros_store *st)
{
    int32_t status, detail;
    // Zeroed so that the result is an empty string if no text is put in.
    char text[300] = {};
    roserr(ctx, st, &status, &detail, text, sizeof text);
    return text;
}

}  // namespace

TEST(StoreRows, DescriptorsKeepTheirColumnOrderAndLengthColumns)
{
    // One column for each of the 18 members of vgit_module_row.
    EXPECT_EQ(vgitm0db.sdnflds, 18);
    // MODNAME is at index 3 although modname is the third member of the record, so column order
    // and member order differ here.
    EXPECT_STREQ(vgitm0db.sdfldsP[3].fdnameP, "MODNAME");
    EXPECT_EQ(vgitm0db.sdfldsP[8].fdtype, (uint32_t)rosTYPE_ZQNDATE);
    EXPECT_EQ(vgitm0db.sdfldsP[8].fdmaxl, 7u);
    // A bytes column names its length column by position within its own descriptor.
    for (const rosStrcD *d : {&vgitcdbn, &vgitcfbn, &vgitfdbn, &vgitffbn}) {
        for (int i = 0; i < d->sdnflds; ++i) {
            // For other types fdmaxl is no column position: the date column above has 7 there, its
            // size in bytes.
            if (d->sdfldsP[i].fdtype != rosTYPE_BINARYP)
                continue;
            EXPECT_STREQ(d->sdfldsP[d->sdfldsP[i].fdmaxl].fdnameP,
                         d == &vgitcdbn || d == &vgitcfbn ? "NAME_LENGTH" : "NAME_LEN");
        }
    }
    // The long id column is a plain number in the old layout and has a type of its own in the
    // current one.
    EXPECT_EQ(vgitv0db.sdfldsP[3].fdtype, (uint32_t)rosTYPE_SB4);
    EXPECT_EQ(vgitvdbn.sdfldsP[3].fdtype, (uint32_t)rosTYPE_LFID);
    EXPECT_EQ(vgitc1fb.sdfldsP[2].fdtype, (uint32_t)rosTYPE_TEXTP);
    // Sets: the current layout at 0 and 3, the old at 1 and 2; names lower case at 1.
    EXPECT_EQ(vgitcbd[0], &vgitcdbn);
    EXPECT_EQ(vgitcbd[1], &vgitc0db);
    EXPECT_EQ(vgitcbf[2], &vgitc1fb);
    EXPECT_EQ(vgitcbf[3], &vgitcfbn);
    EXPECT_STREQ(vgitvgtb[1], "vg_drawing");
    EXPECT_STREQ(vgitvgtb[3], "VG_DRAWING");
}

class FileStoreRows : public FileStoreTest {};

TEST_F(FileStoreRows, PaletteRowsInsertFetchAndDelete)
{
    ros_store *st = make("drawing.vgs");
    ASSERT_NE(st, nullptr);
    vgit_location location{};
    location.kind = VGIT_FILE_STORE;
    location.store = st;
    location.stored_graphics_version = 20112;
    // Below 1 means not found: the table is looked up before it is created, so the lookup after
    // vgittcr shows that the creation made the difference.
    EXPECT_LT(vgittfd(ctx, &location, st, vgitcltb, vgitidx), 1);
    ASSERT_EQ(vgittcr(ctx, &location, st, vgitcltb, vgitcltb[0], vgitcbd, vgitcbf), 0);
    EXPECT_GE(vgittfd(ctx, &location, st, vgitcltb, vgitidx), 1);
    // A module stored at 20006 is looked up by the lower-case name, which this store lacks.
    location.stored_graphics_version = 20006;
    EXPECT_LT(vgittfd(ctx, &location, st, vgitcltb, vgitidx), 1);
    // Back to index 0; with 20006 left in place, the fetch and delete below would use the
    // lower-case name and the old layout.
    location.stored_graphics_version = 20112;

    Palette p(0);
    List rows{2, {&p.red, &p.grey}};
    ASSERT_EQ(vgitins(ctx, &location, st, vgitcltb, as_list(rows), vgitcbd, vgitcbf), 0);
    ASSERT_EQ(roscmt(ctx, st), 1);

    // vgitsom needs room for two predicates even where, as here, it adds none.
    rosQPred preds[2];
    rosQDesc query{0, 0, preds};
    ASSERT_EQ(vgitsom(ctx, &location, &query, p.owner.get(), &p.red.modid, 0), 0);
    // A file store gets no owner or module condition, so this query matches every row of the
    // table.
    EXPECT_EQ(query.qdnpreds, 0);
    rosRArr *got = nullptr;
    ASSERT_EQ(vgitfet(ctx, &location, st, vgitcltb, &got, vgitcbd, vgitcbf, &query, vgitidx), 1);
    EXPECT_EQ(show(got), "1 red 65535,0,0;2 blue grey 30000,30000,40000;");
    // The delete takes the fetched records themselves, so they are released only after it.
    ASSERT_EQ(vgitdel(ctx, &location, st, vgitcltb, got, vgitcbd, vgitcbf, &query, vgitidx), 1);
    EXPECT_EQ(vgitfr(ctx, &location, st, got, vgitcbd, vgitcbf, vgitidx), 0);
    got = nullptr;
    // The same query now finds nothing, which the store reports as -101 and not as an empty result
    // with code 1.
    EXPECT_EQ(vgitfet(ctx, &location, st, vgitcltb, &got, vgitcbd, vgitcbf, &query, vgitidx), -101);
    EXPECT_EQ(roscls(ctx, st), 1);
}

class DatabaseStoreRows : public DatabaseStoreTest {};

TEST_P(DatabaseStoreRows, RowsOfOneModuleByOwnerAndModuleId)
{
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    vgit_location location{};
    location.kind = VGIT_DATABASE_STORE;
    location.store = st;
    // The tables are the schema's: a database store never asks, whatever the name.
    EXPECT_EQ(vgittfd(ctx, &location, st, vgitogtb, vgitidx), 1);

    // Module ids come from the sequence.
    rosRArr *ids = nullptr;
    rosQDesc everything{0, 0, nullptr};
    ASSERT_EQ(rosfet(ctx, st, vgitmdid.sdnameP, &ids, &vgitmdid, &everything), 1);
    ASSERT_EQ(ids->count, 1);
    // The id is copied out before the fetched record is given back on the next line.
    const int32_t modid = *static_cast<int32_t *>(ids->recP[0]);
    rosmaf(ctx, st, ids, &vgitmdid);

    // The second palette has the same owner and the next module id, so only the module condition
    // can keep the two apart.
    Palette mine(modid), other(modid + 1);
    List rows{4, {&mine.red, &mine.grey, &other.red, &other.grey}};
    ASSERT_EQ(vgitins(ctx, &location, st, vgitcltb, as_list(rows), vgitcbd, vgitcbf), 0) << store_error(ctx, st);
    // The trailing space of "vg " belongs to the product and must survive the round trip, as the
    // "vg |" in the expected texts shows.
    Counted product("vg "), type("drawing"), name("emp"), none("");
    // 17 December 2026, 10:00:00 in the database's internal date form.
    vgit_module_row header{product.get(),
                           type.get(),
                           name.get(),
                           mine.owner.get(),
                           0,
                           (uint32_t)modid,
                           {120, 126, 12, 17, 11, 1, 1},
                           none.get(),
                           20112,
                           20112,
                           0,
                           none.get(),
                           {120, 126, 12, 17, 11, 1, 1},
                           20112,
                           none.get(),
                           none.get(),
                           0x1000000,
                           0x2005000};
    List headers{1, {&header}};
    ASSERT_EQ(vgitins(ctx, &location, st, vgittmtb, as_list(headers), vgitmbd, vgitmbf), 0) << store_error(ctx, st);
    // The tool reads through a connection of its own and sees only committed rows.
    ASSERT_EQ(roscmt(ctx, st), 1);
    // The tool prints the version columns in decimal: 0x2005000 is 33574912 and 0x1000000 is
    // 16777216.
    EXPECT_EQ(tool("select PRODUCT || '|' || MODTYPE || '|' || OWNER || '|' || MODNAME || '|' || HFK_VER || '|' || "
                   "ROS_VER || '|' || TCS_VER from TOOL_MODULE"),
              (std::vector<std::string>{"vg |drawing|SALES|emp|20112|33574912|16777216"}));
    // Each of the two palettes has one name of 9 counted characters, "blue grey".
    EXPECT_EQ(tool("select count(*) from VG_COLOR where OWNER = 'SALES' and NAME_LENGTH = 9"),
              (std::vector<std::string>{"2"}));

    rosQPred preds[2];
    rosQDesc query{0, 0, preds};
    ASSERT_EQ(vgitsom(ctx, &location, &query, mine.owner.get(), &modid, 0), 0);
    // One condition for the owner and one for the module. The same query then serves both tables:
    // it finds the one header row, and two of the four colour rows.
    EXPECT_EQ(query.qdnpreds, 2);
    rosRArr *got = nullptr;
    ASSERT_EQ(vgitfet(ctx, &location, st, vgittmtb, &got, vgitmbd, vgitmbf, &query, vgitidx), 1);
    ASSERT_EQ(got->count, 1);
    const auto *read = static_cast<const vgit_module_row *>(got->recP[0]);
    EXPECT_EQ(counted_text(read->product) + "|" + counted_text(read->modtype) + "|" + counted_text(read->modname),
              "vg |drawing|emp");
    EXPECT_EQ(read->ros_ver, 0x2005000u);
    // The date is seven raw bytes without a terminator, so it is compared as memory.
    EXPECT_EQ(std::memcmp(read->mod_date, header.mod_date, 7), 0);
    // `read` points into this result, so the checks on it have to come first.
    EXPECT_EQ(vgitfr(ctx, &location, st, got, vgitmbd, vgitmbf, vgitidx), 0);
    got = nullptr;
    ASSERT_EQ(vgitfet(ctx, &location, st, vgitcltb, &got, vgitcbd, vgitcbf, &query, vgitidx), 1);
    EXPECT_EQ(show(got), "1 red 65535,0,0;2 blue grey 30000,30000,40000;");
    ASSERT_EQ(vgitdel(ctx, &location, st, vgitcltb, got, vgitcbd, vgitcbf, &query, vgitidx), 1);
    EXPECT_EQ(vgitfr(ctx, &location, st, got, vgitcbd, vgitcbf, vgitidx), 0);
    // Without this commit the tool would still count the deleted rows in the last check.
    ASSERT_EQ(roscmt(ctx, st), 1);
    got = nullptr;
    EXPECT_EQ(vgitfet(ctx, &location, st, vgitcltb, &got, vgitcbd, vgitcbf, &query, vgitidx), -101);
    // The other module's rows stay.
    EXPECT_EQ(tool("select MODID from VG_COLOR group by MODID"), (std::vector<std::string>{std::to_string(modid + 1)}));
    EXPECT_EQ(roscls(ctx, st), 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseStoreRows, testing::Values(Kind::sqlite, Kind::postgres), kind_name);
