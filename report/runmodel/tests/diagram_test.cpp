// The data model diagram of a loaded module placed in the order of its group hierarchy: a
// query whose group is linked below another's comes after it, and a matrix's queries share a
// row under a box around its member groups.
#include <gtest/gtest.h>

#include "definition.h"
#include "run_model.h"

namespace {

// Holds a run context and one empty module, to which the tests add objects. Members are
// initialised in the order they are declared, so the context must stay ahead of the module made
// from it; the destructor releases them the other way round.
struct Module {
    run_context *rc = run_context_create(1);
    defhandle *module = defmod_new(rc, "DIAGRAM", 1);
    ~Module()
    {
        defmod_free(rc, module);
        run_context_destroy(rc);
    }
    template <typename T>
    T *at(defhandle *h)
    {
        // Uses the address already mapped for the handle and locks it only when there is none. The
        // cast is unchecked, so T must suit the kind the handle was created with; defobj_header is
        // used here for objects of every kind.
        return static_cast<T *>(h->mapped ? h->mapped : defmem_lock(rc, h));
    }
    uint32_t id(defhandle *h) { return at<defobj_header>(h)->item_id; }
    defhandle *create(int32_t kind, const char *name)
    {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        // The name is itself a handle, which is why names() has to lock it before reading the
        // text.
        at<defobj_header>(h)->name = defmem_strdup(rc, name);
        return h;
    }
    // The list is taken by reference, so the first append stores the new list in the owner's own
    // field.
    static void append(run_context *rc, ca_list *&list, defhandle *h)
    {
        if (!list)
            list = calpcreate(rc->ca, 0, nullptr);
        calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(h));
    }
    // A query with one group.
    defhandle *query(const char *name, defhandle **group_out = nullptr)
    {
        defhandle *q = create(DEFK_QUERY, name);
        defhandle *g = create(DEFK_GROUP, (std::string("G_") + name).c_str());
        // Query and group are tied both ways: the group keeps the query's number and the query
        // lists the group's handle.
        at<defobj_group>(g)->query_id = id(q);
        append(rc, at<defobj_query>(q)->groups, g);
        if (group_out)
            *group_out = g;
        return q;
    }
    // Both ends are groups, not queries; the order of the queries follows from the groups they
    // own.
    void link(defhandle *parent, defhandle *child)
    {
        defhandle *l = create(DEFK_LINK, "");
        defobj_stored_int_set(rc, at<defobj_header>(l), "PARENT_ID", id(parent));
        defobj_stored_int_set(rc, at<defobj_header>(l), "CHILD_ID", id(child));
    }
    defhandle *matrix(const char *name, std::initializer_list<defhandle *> members)
    {
        defhandle *x = create(DEFK_GROUP, name);
        defobj_stored_int_set(rc, at<defobj_header>(x), "CROSS_PROD", 1);
        for (defhandle *m : members) {
            // A matrix is known from four places: its own CROSS_PROD, the PRODUCT_ID in its
            // members, its member list and the data model's list at index 4.
            defobj_stored_int_set(rc, at<defobj_header>(m), "PRODUCT_ID", id(x));
            append(rc, at<defobj_group>(x)->members, m);
        }
        append(rc, at<defobj_data_model>(at<defobj_module>(module)->data_model)->lists[4], x);
        return x;
    }
    std::vector<std::string> names(ca_list *list)
    {
        std::vector<std::string> out;
        // A null list gives an empty vector, so a failed collection shows up as a plain mismatch.
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            out.push_back(static_cast<const char *>(defmem_lock(rc, at<defobj_header>(h)->name)));
        }
        return out;
    }
};

TEST(DataModelDiagram, QueriesArePlacedInHierarchyOrder)
{
    Module m;
    defhandle *ge = nullptr, *gd = nullptr;
    defhandle *emp = m.query("Q_EMP", &ge);
    defhandle *dept = m.query("Q_DEPT", &gd);
    // Q_EMP was made first, so only this link can bring Q_DEPT to the front.
    m.link(gd, ge);
    ca_list *order = dm_collect_queries(m.rc, m.module);
    EXPECT_EQ(m.names(order), (std::vector<std::string>{"Q_DEPT", "Q_EMP"}));
    // The collected list belongs to the caller. Placement is handed the collecting function, not
    // this list, so the list can go first.
    calpdestroy(m.rc->ca, order);

    dmdiag_place_objects(m.rc, m.module, dm_collect_queries);
    const defobj_header *d = m.at<defobj_header>(dept), *e = m.at<defobj_header>(emp);
    EXPECT_EQ(d->x, 16384);
    EXPECT_EQ(d->y, 8192);
    EXPECT_EQ(d->wd, 8192);
    EXPECT_EQ(d->ht, 4096);
    EXPECT_EQ(m.at<defobj_header>(gd)->x, 15975);
    EXPECT_EQ(m.at<defobj_header>(gd)->y, 18432);
    // Neighbouring columns are 20480 apart: 16384 + 20480 = 36864.
    EXPECT_EQ(e->x, 16384 + 20480);
    // The data model's objects and the module are marked changed.
    EXPECT_TRUE(e->state & 0x02);
    EXPECT_TRUE(m.at<defobj_header>(ge)->state & 0x02);
    EXPECT_TRUE(m.at<defobj_header>(m.module)->state & 0x02);
}

TEST(DataModelDiagram, MatrixQueriesShareARowInsideTheMatrixBox)
{
    Module m;
    std::vector<defhandle *> plain;
    // Five single queries leave one column free in the first row, so Q_X would take the sixth
    // place and Q_Y the first of the next row.
    for (const char *name : {"Q_1", "Q_2", "Q_3", "Q_4", "Q_5"})
        plain.push_back(m.query(name));
    defhandle *gx = nullptr, *gy = nullptr;
    defhandle *qx = m.query("Q_X", &gx);
    defhandle *qy = m.query("Q_Y", &gy);
    defhandle *x = m.matrix("G_MATRIX", {gx, gy});
    ca_list *order = dm_collect_queries(m.rc, m.module);
    const std::vector<std::string> names = m.names(order);
    calpdestroy(m.rc->ca, order);
    ASSERT_EQ(names.size(), 7u) << testing::PrintToString(names);
    dmdiag_place_objects(m.rc, m.module, dm_collect_queries);
    const defobj_header *a = m.at<defobj_header>(qx), *b = m.at<defobj_header>(qy);
    EXPECT_EQ(a->y, b->y);
    // Six query columns make a row. The first placement put them at the end of the first row
    // and the start of the second; both move to the first row not yet begun, the third.
    EXPECT_EQ(names, (std::vector<std::string>{"Q_1", "Q_2", "Q_3", "Q_4", "Q_5", "Q_X", "Q_Y"}));
    // Rows are 24576 apart and start at 8192, so the third one lies at 2 * 24576 + 8192 = 57344.
    EXPECT_EQ(a->y, 2 * 24576 + 8192);
    EXPECT_EQ(a->x, 16384);
    EXPECT_EQ(b->x, 16384 + 20480);
    const defobj_header *g1 = m.at<defobj_header>(gx), *g2 = m.at<defobj_header>(gy);
    const defobj_header *box = m.at<defobj_header>(x);
    const int32_t left = std::min(g1->x, g2->x), top = std::min(g1->y, g2->y);
    const int32_t right = std::max(g1->x + g1->wd, g2->x + g2->wd), bottom = std::max(g1->y + g1->ht, g2->y + g2->ht);
    // The box leaves 2457 on every side of the two groups, so its width and height grow by twice
    // that, 4914.
    EXPECT_EQ(box->x, left - 2457);
    EXPECT_EQ(box->y, top - 2457);
    EXPECT_EQ(box->wd, right - left + 2 * 2457);
    EXPECT_EQ(box->ht, bottom - top + 2 * 2457);
}

TEST(DataModelDiagram, AFaultyDataModelPlacesNothing)
{
    Module m;
    defhandle *ge = nullptr;
    defhandle *emp = m.query("Q_EMP", &ge);
    // A group linked below itself has no place in any order, so collecting gives no list and
    // leaves an error pending.
    m.link(ge, ge);
    EXPECT_EQ(dm_collect_queries(m.rc, m.module), nullptr);
    EXPECT_TRUE(m.rc->pending_flags & ERR_PENDING_SET);
    dmdiag_place_objects(m.rc, m.module, dm_collect_queries);
    // A placed query is 8192 wide, so a width of 0 shows that placement left this one alone.
    EXPECT_EQ(m.at<defobj_header>(emp)->wd, 0);
}

}  // namespace
