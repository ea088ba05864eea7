// The definition tables' descriptors, the stored form of points, and the detection of the
// tables' generation on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "store_fixture.h"

namespace {

TEST(DefinitionTables, EveryKindAndSideTableHasItsNewestColumns)
{
    struct Case {
        int32_t code;
        const char *table;
        int columns;
    } cases[] = {
        {1, "GUQ2_DISPLAY_TAG", 26}, {2, "TOOL_COMMENT", 3}, {3, "TOOL_QUARRO", 6}, {4, "GUQ2_ELEMENT", 12},
        {5, "GUQ2_QUERY", 15}, {6, "GUQ2_GROUP", 25}, {7, "GUQ2_COLUMN", 34}, {8, "GUQ2_LINK", 11},
        {9, "GUQ2_BOILERPLATE", 33}, {10, "GUQ2_TEXT_SEGMENT", 4}, {11, "GUQ2_ZB_DOCUMENT", 16},
        {12, "GUQ2_ZBD_COLUMN_MAP", 4}, {13, "GUQ2_FRAME", 22}, {14, "GUQ2_MATRIX", 8}, {15, "GUQ2_FIELD", 27},
        {16, "GUQ2_ANCHOR", 12}, {17, "GUQ2_LAYOUT", 48}, {18, "GUQ2_DATA_MODEL", 14},
        {19, "GUQ2_PARAM_FORM", 29}, {20, "TOOL_MODULE", 18}, {21, "GUQ2_LAYOUT_GROUP", 4},
        {22, "ROSSTRINGS", 6}, {23, "GUQ2_BUTTON", 18}, {100, "GUQ2_BODY_LOCATION", 3},
        {101, "TOOL_ACCESS", 1}, {102, "TOOL_LIBRARY", 1}, {103, "GUQ2_LISTS", 4},
    };
    for (const Case &c : cases) {
        const rosStrcD *bd = defdb_table_descriptor(c.code);
        ASSERT_NE(bd, nullptr) << c.code;
        EXPECT_STREQ(bd->sdnameP, c.table);
        EXPECT_EQ(bd->sdnflds, c.columns) << c.table;
        for (int i = 0; i < bd->sdnflds; ++i) {
            const rosFldD &f = bd->sdfldsP[i];
            int32_t size = f.fdtype == rosTYPE_UB1 ? 1
                           : f.fdtype == rosTYPE_UB2 || f.fdtype == rosTYPE_SB2 ? 2
                           : f.fdtype == rosTYPE_ZQNDATE ? 7
                           : f.fdtype == rosTYPE_TEXTP || f.fdtype == rosTYPE_BINARYP || f.fdtype == rosTYPE_VARCHARP
                               ? (int32_t)sizeof(void *)
                               : 4;
            EXPECT_LE(f.fdoffs + size, (int32_t)bd->sdnbytes) << c.table << " " << f.fdnameP;
            if (i) {
                EXPECT_GT(f.fdoffs, bd->sdfldsP[i - 1].fdoffs) << c.table << " " << f.fdnameP;
            }
            if (f.fdtype == rosTYPE_BINARYP) {
                // The byte length lives in an integer column of the same row.
                ASSERT_LT(f.fdmaxl, bd->sdnflds);
                uint32_t t = bd->sdfldsP[f.fdmaxl].fdtype;
                EXPECT_TRUE(t == rosTYPE_UB4 || t == rosTYPE_UB2) << c.table;
            }
        }
    }
    EXPECT_EQ(defdb_table_descriptor(0), nullptr);
    EXPECT_EQ(defdb_table_descriptor(24), nullptr);
    EXPECT_EQ(defdb_table_descriptor(104), nullptr);
    EXPECT_STREQ(defdb_catalogue_descriptor()->sdnameP, "GUQ2_MODULE");

    // Store type codes as the tables name them.
    const rosStrcD *group = defdb_table_descriptor(6);
    EXPECT_EQ(group->sdfldsP[19].fdtype, 0x7800u);  // POINTS BINARY
    EXPECT_EQ(group->sdfldsP[19].fdmaxl, 18u);      // NUM_POINTS
    EXPECT_EQ(group->sdfldsP[1].fdtype, 0x7000u);   // NAME TEXT
    EXPECT_EQ(group->sdfldsP[7].fdtype, 0x1800u);   // QLF_TYPE UB1
    const rosStrcD *module = defdb_table_descriptor(20);
    EXPECT_EQ(module->sdfldsP[0].fdtype, 0x8000u);  // PRODUCT VARCHAR
    EXPECT_EQ(module->sdfldsP[8].fdtype, 0xE000u);  // CREATE_DATE ZQNDATE
    EXPECT_EQ(module->sdfldsP[8].fdmaxl, 7u);
    const rosStrcD *unit = defdb_table_descriptor(3);
    EXPECT_EQ(unit->sdfldsP[2].fdtype, 0x9000u);    // QROLFID_EP BLONG
    EXPECT_EQ(unit->sdfldsP[5].fdtype, 0x9800u);    // QROLFID_ST TLONG
}

// Every table's fields in name order: each field once, the names rising by strcmp, and the
// fields of a name given twice in their own order.
TEST(DefinitionTables, EveryTablesFieldsAreListedInNameOrder)
{
    std::vector<int32_t> codes;
    for (int32_t code = 1; code <= 23; ++code) codes.push_back(code);
    for (int32_t code = DEFDB_BODY_LOCATION; code <= DEFDB_LISTS; ++code) codes.push_back(code);
    for (int32_t code : codes) {
        const rosStrcD *bd = defdb_table_descriptor(code);
        const uint16_t *order = defdb_table_name_order(code);
        ASSERT_NE(order, nullptr) << code;
        std::vector<bool> seen(bd->sdnflds);
        for (uint16_t k = 0; k < bd->sdnflds; ++k) {
            ASSERT_LT(order[k], bd->sdnflds) << code;
            EXPECT_FALSE(seen[order[k]]) << code;
            seen[order[k]] = true;
            if (k == 0) continue;
            const int c = std::strcmp(bd->sdfldsP[order[k - 1]].fdnameP, bd->sdfldsP[order[k]].fdnameP);
            EXPECT_TRUE(c < 0 || (c == 0 && order[k - 1] < order[k])) << bd->sdnameP << " " << bd->sdfldsP[order[k]].fdnameP;
        }
    }
    EXPECT_EQ(defdb_table_name_order(99), nullptr);
}

TEST(DefinitionTables, RowFieldsAreReachedByColumnName)
{
    const rosStrcD *bd = defdb_table_descriptor(7);
    std::vector<uint8_t> row(bd->sdnbytes);
    defrow_set(bd, row.data(), "PRECISION", (uint32_t)-3);
    defrow_set(bd, row.data(), "WIDTH", 70000);
    defrow_set(bd, row.data(), "DATA_TYPE", 2);
    const char *name = "ENAME";
    defrow_set_pointer(bd, row.data(), "NAME", name);
    EXPECT_EQ((int32_t)defrow_get(bd, row.data(), "PRECISION"), -3);
    EXPECT_EQ(defrow_get(bd, row.data(), "WIDTH"), 70000u);
    EXPECT_EQ(defrow_get(bd, row.data(), "DATA_TYPE"), 2u);
    EXPECT_EQ(defrow_get_pointer(bd, row.data(), "NAME"), name);
    for (const char *spelling : {"REFDTYPE", "refdtype", "RefDType"})
        EXPECT_EQ(defdb_column_index(bd, spelling), 33) << spelling;
    for (const char *absent : {"NOSUCH", "", "REFDTYP", "REFDTYPES"})
        EXPECT_EQ(defdb_column_index(bd, absent), -1) << absent;
    // By index the fields read as by name, a signed one widened; no index reads nothing.
    for (const char *column : {"PRECISION", "WIDTH", "DATA_TYPE", "REFDTYPE"})
        EXPECT_EQ(defrow_get_at(bd, row.data(), defdb_column_index(bd, column)), defrow_get(bd, row.data(), column))
            << column;
    EXPECT_EQ(defrow_get_pointer_at(bd, row.data(), defdb_column_index(bd, "NAME")), name);
    EXPECT_EQ(defrow_get_at(bd, row.data(), -1), 0u);
    EXPECT_EQ(defrow_get_pointer_at(bd, row.data(), -1), nullptr);
}

// With the switch on, six tables are read with their further columns after their own: the
// row record grows to hold them, a binary column keeps its length column, and the combined
// table is made once. Off, or for another kind, the table stays as it is.
TEST(DefinitionTables, ExtendedColumnsFollowTheTablesOwnWhenAskedFor)
{
    const rosStrcD *frame = defdb_table_descriptor(DEFK_FRAME);
    EXPECT_EQ(defdb_extended_descriptor(DEFK_FRAME, frame, 0), frame);
    const rosStrcD *query = defdb_table_descriptor(DEFK_QUERY);
    EXPECT_EQ(defdb_extended_descriptor(DEFK_QUERY, query, 1), query);
    const rosStrcD *x = defdb_extended_descriptor(DEFK_FRAME, frame, 1);
    ASSERT_NE(x, frame);
    EXPECT_STREQ(x->sdnameP, "GUQ2_FRAME");
    ASSERT_EQ(x->sdnflds, frame->sdnflds + 9);
    for (uint16_t i = 0; i < frame->sdnflds; ++i) {
        EXPECT_STREQ(x->sdfldsP[i].fdnameP, frame->sdfldsP[i].fdnameP);
        EXPECT_EQ(x->sdfldsP[i].fdoffs, frame->sdfldsP[i].fdoffs);
    }
    EXPECT_STREQ(x->sdfldsP[frame->sdnflds].fdnameP, "BRLVL");
    EXPECT_GT(x->sdfldsP[frame->sdnflds].fdoffs, frame->sdfldsP[frame->sdnflds - 1].fdoffs);
    EXPECT_STREQ(x->sdfldsP[x->sdnflds - 1].fdnameP, "MXLBD");
    EXPECT_GE(x->sdnbytes, static_cast<uint32_t>(x->sdfldsP[x->sdnflds - 1].fdoffs) + 2);
    EXPECT_EQ(defdb_extended_descriptor(DEFK_FRAME, frame, 1), x);
    const rosStrcD *model = defdb_table_descriptor(DEFK_DATA_MODEL);
    const rosStrcD *m = defdb_extended_descriptor(DEFK_DATA_MODEL, model, 1);
    const int totals = defdb_column_index(m, "DFTOTALS");
    ASSERT_GE(totals, 0);
    EXPECT_STREQ(m->sdfldsP[m->sdfldsP[totals].fdmaxl].fdnameP, "NDFTOTALS");
    const int points = defdb_column_index(defdb_extended_descriptor(DEFK_BOILERPLATE, defdb_table_descriptor(DEFK_BOILERPLATE), 1), "POINTS");
    const rosStrcD *bp = defdb_extended_descriptor(DEFK_BOILERPLATE, defdb_table_descriptor(DEFK_BOILERPLATE), 1);
    EXPECT_STREQ(bp->sdfldsP[bp->sdfldsP[points].fdmaxl].fdnameP, "NUM_POINTS");
}

TEST(DefinitionTables, PointsAreStoredEightBytesEachMostSignificantFirst)
{
    const int32_t points[] = {1, 2, 0x01020304, -1, 8192, -8192};
    std::vector<uint8_t> bytes = defdb_points_to_store(points, 3);
    ASSERT_EQ(bytes.size(), 24u);
    const uint8_t expect[24] = {0, 0, 0, 1, 0, 0, 0, 2, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF,
                                0, 0, 0x20, 0, 0xFF, 0xFF, 0xE0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), expect, 24), 0);
    std::vector<int32_t> back = defdb_points_from_store(bytes.data(), 24);
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(std::memcmp(back.data(), points, sizeof points), 0);
    // A length that is not a whole number of points keeps the whole points only.
    EXPECT_EQ(defdb_points_from_store(bytes.data(), 23).size(), 4u);
}

class TableLevels : public DefStoreTest {};

TEST_P(TableLevels, AreDetectedFromTheTablesAndColumnsPresent)
{
    EXPECT_EQ(defdb_detect_table_versions(run.rc, ctx, st), 1);
    sql("create table GUQ2_MODULE (MODNAME varchar(30), MODID integer)");
    EXPECT_EQ(defdb_detect_table_versions(run.rc, ctx, st), 0);
    EXPECT_EQ(run.rc->pending_code, 830u);
    run.rc->pending_flags = 0;
    sql("create table GUQ2_COLUMN (ITEMID integer, NAME varchar(30))");
    sql("create table GUQ2_DISPLAY_TAG (ITEMID integer, PENWID integer)");
    EXPECT_EQ(defdb_detect_table_versions(run.rc, ctx, st), 2);
    sql("alter table GUQ2_DISPLAY_TAG add ADD_FLAGS integer");
    EXPECT_EQ(defdb_detect_table_versions(run.rc, ctx, st), 3);
    sql("alter table GUQ2_COLUMN add ODATA_TYPE integer");
    EXPECT_EQ(defdb_detect_table_versions(run.rc, ctx, st), 4);
    sql("create table GUQ2_LISTS (LISTID integer)");
    EXPECT_EQ(defdb_detect_table_versions(run.rc, ctx, st), 5);
    sql("drop table GUQ2_COLUMN");
    EXPECT_EQ(defdb_detect_table_versions(run.rc, ctx, st), 5);
    EXPECT_FALSE(run.rc->pending_flags & ERR_PENDING_SET);
}

INSTANTIATE_TEST_SUITE_P(Databases, TableLevels, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace

namespace {

TEST(DefinitionTables, OlderVersionsAreChosenByTheStoreTableVersion)
{
    struct Case {
        int32_t kind;
        uint32_t v, mod_ver;
        int columns;  // -1: the table is not read
        const char *absent;
    } cases[] = {
        {DEFK_DISPLAY_TAG, 11, 0, 25, "ADD_FLAGS"}, {DEFK_DISPLAY_TAG, 12, 0, 26, nullptr},
        {DEFK_ELEMENT, 13, 0, 10, "ODATA_TYPE"}, {DEFK_ELEMENT, 112, 0, 11, "RELOPLST"}, {DEFK_ELEMENT, 113, 0, 12, nullptr},
        {DEFK_COLUMN, 6, 0, 25, "DEREF_ID"}, {DEFK_COLUMN, 13, 0, 26, "ODATA_TYPE"}, {DEFK_COLUMN, 101, 0, 27, "DFLT_HGT"},
        {DEFK_COLUMN, 102, 0, 28, "PARA_TYPE"}, {DEFK_COLUMN, 109, 0, 33, "REFDTYPE"}, {DEFK_COLUMN, 113, 0, 34, nullptr},
        {DEFK_COLUMN, 114, 0, 34, nullptr}, {DEFK_BOILERPLATE, 100, 0, 30, "OLE_LFID"},
        {DEFK_BOILERPLATE, 111, 0, 32, "BIDI_DIR"}, {DEFK_BOILERPLATE, 112, 0, 33, nullptr},
        {DEFK_TEXT_SEGMENT, 1, 0, 4, nullptr}, {DEFK_TEXT_SEGMENT, 2, 0, 3, "SEG_TEXT"},
        {DEFK_FRAME, 111, 0, 21, "BIDI_DIR"}, {DEFK_FIELD, 112, 0, 27, nullptr},
        {DEFK_BUTTON, 99, 0, -1, nullptr}, {DEFK_BUTTON, 100, 0, 17, "BIDI_DIR"},
        {DEFK_LAYOUT, 115, 0x02005000, 42, "INTERN_VER"}, {DEFK_LAYOUT, 0, 0x02005001, 45, "NEXTLISTID"},
        {DEFK_LAYOUT, 111, 0, 47, "BIDI_DIR"}, {DEFK_LAYOUT, 115, 0x01000000, 48, nullptr},
        {DEFDB_LISTS, 102, 0, -1, nullptr}, {DEFDB_LISTS, 112, 0, 3, "POSITION"},
        {DEFK_DATA_MODEL, 6, 0, 13, "DECURREF_ID"}, {DEFK_PARAM_FORM, 2, 0, 25, "PAGE_TOT"},
        {DEFK_STRINGS, 1, 0, -1, nullptr},
    };
    for (const Case &c : cases) {
        const rosStrcD *bd = defdb_version_descriptor(c.kind, c.v, c.mod_ver);
        if (c.columns < 0) {
            EXPECT_EQ(bd, nullptr) << c.kind << " " << c.v;
            continue;
        }
        ASSERT_NE(bd, nullptr) << c.kind << " " << c.v;
        EXPECT_EQ(bd->sdnflds, c.columns) << c.kind << " " << c.v;
        if (c.absent) {
            EXPECT_EQ(defdb_column_index(bd, c.absent), -1) << c.kind << " " << c.v;
        }
    }
    // The second 34-column order puts DFLT_HGT between DFLT_WID and DEREF_ID.
    const rosStrcD *column = defdb_version_descriptor(DEFK_COLUMN, 113, 0);
    EXPECT_EQ(defdb_column_index(column, "DFLT_HGT"), 25);
    EXPECT_EQ(defdb_column_index(column, "ODATA_TYPE"), 27);
    // Before version 10 the three group arguments are signed.
    const rosStrcD *group = defdb_version_descriptor(DEFK_GROUP, 9, 0);
    EXPECT_EQ(group->sdfldsP[defdb_column_index(group, "GLF_ARG")].fdtype, (uint32_t)rosTYPE_SB2);
    EXPECT_EQ(group->sdfldsP[defdb_column_index(group, "POINTS")].fdmaxl, 18u);
    const rosStrcD *module = defdb_module_descriptor(DEFDB_MODULE_TCS_FIRST);
    EXPECT_STREQ(module->sdfldsP[0].fdnameP, "TCS_VER");
    EXPECT_STREQ(module->sdfldsP[1].fdnameP, "PRODUCT");
    EXPECT_EQ(defdb_module_descriptor(DEFDB_MODULE_TRIAL)->sdnflds, 1);
}

TEST(DefinitionTables, OldNumberMasksAreUpgraded)
{
    EXPECT_EQ(defdb_upgrade_number_mask("99B.9S"), "NNK.N9Y");
    EXPECT_EQ(defdb_upgrade_number_mask("\"9B\\\"S\"9"), "\"9B\\\"S\"NY");
    EXPECT_EQ(defdb_upgrade_number_mask("(999)"), "(NNN)");
    EXPECT_EQ(defdb_upgrade_number_mask("S9-"), "9N-");
    EXPECT_EQ(defdb_upgrade_number_mask(""), "Y");
}

}  // namespace
