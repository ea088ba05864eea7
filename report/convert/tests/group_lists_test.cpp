// The group lists of the data-model dialogs over a loaded module: employees linked below
// departments, and a cross product of years and regions with sales below regions.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "converter.h"
#include "definition.h"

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

}  // namespace
