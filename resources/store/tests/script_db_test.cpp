// Store scripts with a database store: a script read into SQLite or PostgreSQL makes the
// class's table and its rows, and dumps to the same text as the page-file store it was also
// read into.
#include <fstream>
#include <string>

#include "db_store_fixture.h"
#include "temporary_folder.h"

namespace {

const char *script = R"(/* parts of a catalogue
#ROS Script Version 2.2.5.0.0 - Production */
DESCRIBE  CATALOGUE
BEGIN
  UB4       id
  UB1       small
  SB4       delta
  DOUBLE    price
  TEXT      title
  DATE      day
  UB2       len
  BINARY    len:raw
  BLONG     bl
  TLONG     tl
  PRIMARY KEY(id)
END

define CATALOGUE
{
   id = 1  small = 200  delta = -70000  price = 2.25  title = <<"first">>  day = <<"96.05.17 10:30:00">>
   len = 6 raw = (BINARY) <<"
01020304 0506
">>
   bl = (BLONG) <<"
0a0b0c0d 0e0f1011 12
">>
   tl = (TLONG) <<"line one
line two">>
},
{
   id = 2  small = 0  delta = 0  price = 0  title = NULLP  day = NULLP  len = 0  raw = (BINARY) NULLP
   bl = (BLONG) NULLP  tl = (TLONG) NULLP
}
)";

class ScriptDb : public DbStoreTest {
protected:
    std::string dir() { return folder.str(); }
    // Reads the script into a store; the database store goes on past the mapping tables,
    // which live in the object map that only page files keep.
    int32_t load(ros_store *st, int32_t threshold)
    {
        std::string in = dir() + "/in.txt";
        std::ofstream(in) << script;
        ros_script *sc = rosgin(ctx, st, threshold, 1);
        EXPECT_NE(sc, nullptr);
        EXPECT_EQ(rosgfop(ctx, sc, in.c_str(), "r"), 1);
        int32_t r = rosgpr(ctx, sc, threshold, nullptr);
        rosgfcl(ctx, sc);
        rosgtm(ctx, sc);
        return r;
    }
    // Dumps the class with the given descriptor and all its records, ordered by id.
    std::string dump(ros_store *st, const rosStrcD *bd, const std::string &name)
    {
        std::string out = dir() + "/" + name;
        ros_script *sc = rosgin(ctx, st, -40, 1);
        EXPECT_EQ(rosgfoh(ctx, sc, out.c_str(), "w", "test dump"), 1);
        EXPECT_EQ(rosgds(ctx, sc, "CATALOGUE", bd, nullptr), 1);
        rosQDesc all{0, 1, nullptr};
        rosRArr *arr = nullptr;
        EXPECT_EQ(rosfet(ctx, st, "CATALOGUE", &arr, bd, &all), 1) << st->text;
        for (long i = 0; arr && i < arr->count; i++) EXPECT_EQ(rosgdf(ctx, sc, arr->recP[i], bd, "CATALOGUE"), 1);
        if (arr) rosmaf(ctx, st, arr, bd);
        rosgfcl(ctx, sc);
        rosgtm(ctx, sc);
        auto bytes = slurp(out);
        return std::string(bytes.begin(), bytes.end());
    }
    TemporaryFolder folder{"store-script-db"};
};

TEST_P(ScriptDb, ReadIntoTheDatabaseDumpsLikeThePageFile)
{
    // The page file first: its dictionary gives the class's descriptor.
    std::string file = dir() + "/cat.ros";
    ros_options fo{};
    fo.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_SHADOW;
    fo.flags = rosBE_FILE | rosBE_NAMED;
    fo.filename = file.c_str();
    fo.shadowing = 0;
    char cwd[4096];
    std::string old = getcwd(cwd, sizeof cwd);
    ASSERT_EQ(chdir(dir().c_str()), 0);
    ASSERT_EQ(roscre(ctx, &fo), 1);
    ros_store *pf = rosopn(ctx, &fo);
    ASSERT_NE(pf, nullptr);
    ASSERT_EQ(load(pf, -4), 1);
    rosStrcD *bd = nullptr;
    ASSERT_EQ(roscbd(ctx, pf, "CATALOGUE", "FILE", &bd), 1);
    // The page file keeps no maximum for a TEXT attribute (the descriptor says 1); without
    // one the database reads the text up to its default width.
    for (int i = 0; i < bd->sdnflds; i++)
        if (bd->sdfldsP[i].fdtype == rosTYPE_TEXTP && bd->sdfldsP[i].fdmaxl == 1) bd->sdfldsP[i].fdmaxl = 0;
    std::string from_file = dump(pf, bd, "file.txt");

    ASSERT_EQ(create(), 1);
    ros_options o = options();
    o.flags |= rosBE_NAMED;
    ros_store *st = rosopn(ctx, &o);
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(load(st, -20), 1) << st->text;
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select id, small, delta, title from CATALOGUE order by id"),
              (std::vector<std::string>{"1|200|-70000|first", "2|0|0|"}));
    std::string from_db = dump(st, bd, "db.txt");
    EXPECT_EQ(from_db, from_file);
    EXPECT_NE(from_db.find("line one"), std::string::npos) << from_db;

    roscbf(ctx, pf, bd);
    roscls(ctx, pf);
    roscls(ctx, st);
    ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST_P(ScriptDb, AnInsertTheDatabaseRefusesStopsTheRead)
{
    ASSERT_EQ(create(), 1);
    ros_options o = options();
    o.flags |= rosBE_NAMED;
    ros_store *st = rosopn(ctx, &o);
    ASSERT_NE(st, nullptr);
    // A text that is not UTF-8: PostgreSQL's UTF-8 database refuses the row, SQLite keeps it.
    // The unsigned id above the signed range is kept whole by both.
    std::string text = "DESCRIBE NOTES\nBEGIN\n  UB4 id\n  TEXT body\nEND\n"
                       "define NOTES\n{ id = 3000000000 body = <<\"x\">> }\n"
                       "define NOTES\n{ id = 3000000001 body = <<\"\xff\xfe\">> }\n";
    std::string in = dir() + "/notes.txt";
    std::ofstream(in) << text;
    ros_script *sc = rosgin(ctx, st, -20, 1);
    ASSERT_NE(sc, nullptr);
    ASSERT_EQ(rosgfop(ctx, sc, in.c_str(), "r"), 1);
    int32_t r = rosgpr(ctx, sc, -20, nullptr);
    rosgfcl(ctx, sc);
    rosgtm(ctx, sc);
    EXPECT_EQ(r, GetParam() == Kind::postgres ? (int32_t)rosUPI : 1);
    roscls(ctx, st);
}

INSTANTIATE_TEST_SUITE_P(Databases, ScriptDb, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
