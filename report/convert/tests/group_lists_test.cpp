// The group lists of the data-model dialogs over a loaded module: employees linked below
// departments, and a cross product of years and regions with sales below regions.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "converter.h"
#include "definition.h"
#include "definition_view.h"

namespace {

class GroupLists : public testing::Test {
protected:
    run_context *rc = run_context_create(1);
    defhandle *module = defmod_new(rc, "GROUPS", 1);
    defhandle *dept = nullptr, *emp = nullptr, *year = nullptr, *region = nullptr, *sales = nullptr, *matrix = nullptr;

    void SetUp() override
    {
        dept = group("Q_DEPT", "G_DEPT");
        emp = group("Q_EMP", "G_EMP");
        link(dept, emp);
        year = group("Q_YEAR", "G_YEAR");
        region = group("Q_REGION", "G_REGION");
        sales = group("Q_SALES", "G_SALES");
        link(region, sales);
        matrix = create(DEFK_GROUP, "G_MATRIX");
        set(matrix, "CROSS_PROD", 1);
        for (defhandle *m : {year, region, sales}) {
            set(m, "PRODUCT_ID", id(matrix));
            if (m != sales)
                append(lock<defobj_group>(matrix)->members, m);
        }
        append(lock<defobj_data_model>(lock<defobj_module>(module)->data_model)->lists[4], matrix);
    }
    void TearDown() override
    {
        defmod_free(rc, module);
        run_context_destroy(rc);
    }
    template <typename T>
    T *lock(defhandle *h)
    {
        return static_cast<T *>(h->mapped ? h->mapped : defmem_lock(rc, h));
    }
    uint32_t id(defhandle *h) { return lock<defobj_header>(h)->item_id; }
    void set(defhandle *h, const char *column, uint32_t value)
    {
        ASSERT_EQ(defobj_stored_int_set(rc, lock<defobj_header>(h), column, value), 1);
    }
    void append(ca_list *&list, defhandle *h)
    {
        if (!list)
            list = calpcreate(rc->ca, 0, nullptr);
        calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(h));
    }
    defhandle *create(int32_t kind, const char *name)
    {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        lock<defobj_header>(h)->name = defmem_strdup(rc, name);
        return h;
    }
    // A query with its one group.
    defhandle *group(const char *query, const char *name)
    {
        defhandle *q = create(DEFK_QUERY, query);
        defhandle *g = create(DEFK_GROUP, name);
        lock<defobj_group>(g)->query_id = id(q);
        append(lock<defobj_query>(q)->groups, g);
        return g;
    }
    void link(defhandle *parent, defhandle *child)
    {
        defhandle *l = create(DEFK_LINK, "");
        set(l, "PARENT_ID", id(parent));
        set(l, "CHILD_ID", id(child));
    }
    // The names of a list, which is destroyed.
    std::vector<std::string> names(ca_list *list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            out.push_back(static_cast<const char *>(defmem_lock(rc, lock<defobj_header>(h)->name)));
        }
        if (list)
            calpdestroy(rc->ca, list);
        return out;
    }
    using Names = std::vector<std::string>;
};

TEST_F(GroupLists, ResetGroupsAreTheAncestorsTheGroupAndWhatLiesBelow)
{
    const struct {
        defhandle *group;
        Names expected;
    } cases[] = {
        // Not the region beside the years in the cross product.
        {year, {"G_YEAR", "G_MATRIX"}},
        {region, {"G_REGION", "G_MATRIX", "G_SALES"}},
        {dept, {"G_DEPT", "G_EMP"}},
        {emp, {"G_EMP", "G_DEPT"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(dflt_group_list(rc, module, id(c.group))), c.expected);
    // The report lists every group once, the cross product's with it.
    EXPECT_EQ(names(dflt_group_list(rc, module, 1)),
              (Names{"G_DEPT", "G_EMP", "G_MATRIX", "G_YEAR", "G_REGION", "G_SALES"}));
}

TEST_F(GroupLists, MatrixGroupsAreEveryGroupOfTheCrossProduct)
{
    const Names all{"G_YEAR", "G_REGION", "G_SALES"};
    EXPECT_EQ(names(dflt_matrix_group_list(rc, module, id(year))), all);
    EXPECT_EQ(names(dflt_matrix_group_list(rc, module, id(sales))), (Names{"G_SALES", "G_REGION", "G_YEAR"}));
    EXPECT_EQ(names(dflt_matrix_group_list(rc, module, id(emp))), (Names{"G_EMP", "G_DEPT"}));
    ca_list *report = dflt_matrix_group_list(rc, module, 1);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(names(report).empty());
}

TEST_F(GroupLists, AFaultyDataModelIsReportedAndGivesNoList)
{
    link(emp, dept);
    EXPECT_EQ(dflt_group_list(rc, module, id(emp)), nullptr);
    EXPECT_TRUE(rc->pending_flags & ERR_PENDING_SET);
    EXPECT_TRUE(rc->pending_flags & ERR_PENDING_SHOWN);
}

// Frames nested over a layout view: each is placed in the first frame of the array that
// comes before it, lies in its region, encloses it and is not one of its descendants.
TEST(FrameNesting, AFrameJoinsTheFirstEarlierFrameOfItsRegionThatEnclosesIt)
{
    struct Frame {
        uint32_t id;
        int64_t order, x, y, wd, ht, region;
    };
    const Frame frames[] = {
        {1, 1, 0, 0, 1000, 1000, 0},           // M_OUTER
        {2, 2, 100, 100, 500, 500, 0},         // M_MIDDLE, inside the outer
        {3, 3, 200, 200, 100, 100, 0},         // R_INNER, inside both
        {4, 4, 200, 200, 100, 100, 0x8000},    // R_MARGIN: the margin's, nothing encloses it there
        {5, 0, 300, 300, 10, 10, 0},           // R_FIRST: first in display order
        {6, 6, 0, 0, 1000, 1000, 0},           // M_SAME: the outer's rectangle, later
        {7, 7, 950, 950, 100, 100, 0},         // R_ACROSS: crosses the outer's edge
    };
    rtm_definition def;
    for (const Frame &f : frames) {
        rtm_defobj &o = def.add(DEFK_FRAME, f.id, "F");
        for (auto [column, value] : {std::pair{"DISP_ORDER", f.order}, {"X", f.x}, {"Y", f.y}, {"WD", f.wd},
                                     {"HT", f.ht}, {"FORMATFLAG", f.region}})
            o.num[column] = value;
    }
    run_context *rc = run_context_create(1);
    const std::vector<uint32_t> all{1, 2, 3, 4, 5, 6, 7};
    const struct {
        uint32_t frame, owner;
    } cases[] = {{2, 1}, {3, 1}, {4, 0}, {5, 0}, {6, 1}, {7, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(dflt_attach_frame_node(rc, def, c.frame, all), c.owner ? 1 : 0) << c.frame;
        EXPECT_EQ(def.placement[c.frame].owner, c.owner) << c.frame;
    }
    // In the array's order: the middle frame first, then the outer.
    EXPECT_EQ(dflt_attach_frame_node(rc, def, 3, {2, 1}), 1);
    EXPECT_EQ(def.placement[3].owner, 2u);
    EXPECT_EQ(def.placement[2].enclosed, (std::vector<uint32_t>{3}));
    // A frame never nests in one of its own descendants, even one of the same rectangle
    // that comes first.
    rtm_definition twins;
    for (uint32_t id : {1u, 2u}) {
        rtm_defobj &o = twins.add(DEFK_FRAME, id, "F");
        for (auto [column, value] : {std::pair{"DISP_ORDER", int64_t(id)}, {"X", int64_t(0)}, {"Y", int64_t(0)},
                                     {"WD", int64_t(100)}, {"HT", int64_t(100)}})
            o.num[column] = value;
    }
    twins.placement[2].enclosed.push_back(1);
    EXPECT_EQ(dflt_attach_frame_node(rc, twins, 2, {1}), 0);
    EXPECT_EQ(twins.placement[2].owner, 0u);
    run_context_destroy(rc);
}

}  // namespace
