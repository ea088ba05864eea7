// One table of store operations run on the page-file, SQLite and PostgreSQL back ends: every
// back end must give the same results.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db_store_fixture.h"
#include "temporary_folder.h"

namespace {

// The row as it lies in memory. The field table reaches it by offset, with label held inline and
// remark held as a pointer that may be null.
struct Part {
    int32_t code;
    char label[20];
    uint16_t qty;
    char *remark;
};

// Offsets, types and sizes here must follow Part. qty is bound as unsigned two bytes, so the 65000
// used below fits, where a signed one would stop at 32767.
rosFldD part_fields[] = {
    {"code", offsetof(Part, code), rosTYPE_SB4, 0, 4, 0, 1},
    {"label", offsetof(Part, label), rosTYPE_TEXTARR, 0, 20, 0, 0},
    {"qty", offsetof(Part, qty), rosTYPE_UB2, 0, 2, 0, 0},
    {"remark", offsetof(Part, remark), rosTYPE_TEXTP, 0, 30, 0, 0},
};
// The 4 is the number of entries in part_fields and has to change with the table.
rosStrcD part_bind = {"PARTS", 4, sizeof(Part), part_fields};

// Passed to the store calls through a cast to rosRArr, so the count must come first and the record
// pointers after it, at most 8 of them.
struct List {
    long count;
    void *rec[8];
};

// Gives an empty string for a null array, and "-" for a null remark, so a missing value shows up
// in the transcript.
std::string show(const rosRArr *arr)
{
    std::string s;
    for (long i = 0; arr && i < arr->count; i++) {
        const Part *p = static_cast<const Part *>(arr->recP[i]);
        char line[128];
        std::snprintf(line, sizeof line, "%d %s %u %s;", p->code, p->label, p->qty, p->remark ? p->remark : "-");
        s += line;
    }
    return s;
}

class ThreeBackends : public DbStoreTest {
protected:
    // The same operations on one open store; the transcript of their results.
    std::string transcript(ros_store *st)
    {
        std::string out;
        auto note = [&](const char *what, long r) { out += std::string(what) + "=" + std::to_string(r) + "\n"; };
        note("create", rostcr(ctx, st, "PARTS", "parts", &part_bind));
        Part a{1, "bolt", 500, const_cast<char *>("zinc")}, b{2, "nut", 65000, nullptr}, c{3, "washer", 7, const_cast<char *>("flat")};
        List l{3, {&a, &b, &c}};
        note("insert", rosins(ctx, st, "PARTS", reinterpret_cast<rosRArr *>(&l), &part_bind));
        note("commit", roscmt(ctx, st));
        rosQPred p[1];
        rosQDesc qd{1, 1, p};
        int32_t key = 2;
        rosqds(ctx, &qd, 1, "code", 1, &key, rosTYPE_SB4, 0);
        rosRArr *arr = nullptr;
        note("fetch2", rosfet(ctx, st, "PARTS", &arr, &part_bind, &qd));
        out += show(arr) + "\n";
        if (arr) rosmaf(ctx, st, arr, &part_bind);
        List del{1, {&b}};
        note("delete", rosdel(ctx, st, "PARTS", reinterpret_cast<rosRArr *>(&del), &part_bind, &qd));
        note("fetch2again", rosfet(ctx, st, "PARTS", &arr, &part_bind, &qd));
        // The descriptor is not built again: it was given the address of key, and this fetch
        // counts on the new value being read through it.
        key = 3;
        note("fetch3", rosfet(ctx, st, "PARTS", &arr, &part_bind, &qd));
        out += show(arr) + "\n";
        if (arr) rosmaf(ctx, st, arr, &part_bind);
        int32_t lf = roslid(ctx, st, "ROSLFDESC", nullptr);
        // Only whether an id was given is noted, not its number, so that back ends may number
        // differently.
        out += std::string("lid ") + (lf > 0 ? "ok" : "none") + "\n";
        std::string text(30000, 0);
        for (size_t i = 0; i < text.size(); i++) text[i] = (char)('a' + i % 26);
        note("lfwrite", roslwr(ctx, st, "ROSLFDESC", 1, lf, 0, (long)text.size(), text.data(), nullptr));
        // Overwrites the last 5 bytes and adds 5 more, so the length goes from 30000 to 30005.
        note("lfwrite2", roslwr(ctx, st, "ROSLFDESC", 1, lf, 29995, 10, "0123456789", nullptr));
        note("lflen", roslen(ctx, st, "ROSLFDESC", 1, lf));
        char piece[21] = {};
        // Asks for 20 bytes where 15 are left: 29990 % 26 is 12, so "mnopq" comes first, then the
        // ten digits. The zeroed 21st byte ends the string.
        note("lfread", roslrd(ctx, st, "ROSLFDESC", 1, lf, 29990, 20, piece, nullptr));
        out += std::string(piece) + "\n";
        note("lfdelete", roslds(ctx, st, "ROSLFDESC", 1, lf));
        // Any negative answer is noted as -1, so differing error codes do not count as a
        // difference.
        note("lflen2", roslen(ctx, st, "ROSLFDESC", 1, lf) < 0 ? -1 : 0);
        note("commit", roscmt(ctx, st));
        return out;
    }
};

TEST_P(ThreeBackends, GiveTheSameResultsAsThePageFile)
{
    // The page-file store, in a temporary directory, gives the expected transcript.
    std::string file_result;
    {
        TemporaryFolder folder{"store-three"};
        std::string dir = folder.str();
        std::string file = dir + "/parts.ros";
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME;
        o.flags = rosBE_FILE;
        o.filename = file.c_str();
        char cwd[4096];
        std::string old = getcwd(cwd, sizeof cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(roscre(ctx, &o), 1);
        ros_store *st = rosopn(ctx, &o);
        ASSERT_NE(st, nullptr);
        file_result = transcript(st);
        // The dictionary and key calls need a database: on a page file they answer 0.
        rosQDesc all{0, 0, nullptr};
        rosRArr *rows = nullptr;
        rosDKey *key = nullptr;
        EXPECT_EQ(rosdgcat(ctx, st, 10, &rows, &all), 0);
        EXPECT_EQ(rosdgtpk(ctx, st, "PARTS", &key), 0);
        roscls(ctx, st);
        // Leaves the directory before the folder object is destroyed at the end of this block.
        ASSERT_EQ(chdir(old.c_str()), 0);
    }
    ASSERT_EQ(create(), 1);
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    std::string db_result = transcript(st);
    roscls(ctx, st);
    EXPECT_EQ(db_result, file_result);
    // Equal transcripts could both be wrong, so two known results are checked as well: the null
    // remark with the large qty, and the overlapping write.
    EXPECT_NE(file_result.find("2 nut 65000 -;"), std::string::npos) << file_result;
    EXPECT_NE(file_result.find("\nmnopq0123456789\n"), std::string::npos) << file_result;
}

// The page-file run is repeated for each database kind.
INSTANTIATE_TEST_SUITE_P(Databases, ThreeBackends, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
