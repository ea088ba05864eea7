// The run-time object system: creation and the registry by id, copies and snapshots, and the
// tree links; messages the objects refuse raise their routine frames.
#include <gtest/gtest.h>

#include <tuple>

#include "engine_fixture.h"

namespace {

std::vector<int32_t> ids(const ru_registry &r)
{
    std::vector<int32_t> out;
    for (const ru_object *o : r.live)
        out.push_back(o->id);
    return out;
}

void destroy(run_context *rc, ru_object *o)
{
    ru_message m{};
    ASSERT_EQ(ru_send(rc, o, &m, 30), 0);
}

TEST(RuntimeObjects, IdsCountDownFromMinusTenAndTheRegistryStaysSorted)
{
    EngineRun run;
    ru_registry reg;
    ru_object *a, *b, *c, *d;
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_TREE, 1, -1, &a), 0);
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_TREE, 1, -1, &b), 0);
    EXPECT_EQ(a->id, -10);
    EXPECT_EQ(b->id, -11);
    // A given id below the counter moves the counter past it.
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_OBJECT, 1, -15, &c), 0);
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_OBJECT, 1, -1, &d), 0);
    EXPECT_EQ(d->id, -16);
    EXPECT_EQ(ids(reg), (std::vector<int32_t>{-16, -15, -11, -10}));
    destroy(run.rc, b);
    EXPECT_EQ(ids(reg), (std::vector<int32_t>{-16, -15, -10}));
    destroy(run.rc, a);
    destroy(run.rc, c);
    destroy(run.rc, d);
    EXPECT_TRUE(reg.live.empty());
}

TEST(RuntimeObjects, RefusedClassesAndTakenIdsRaiseTheirRoutineFrames)
{
    EngineRun run;
    ru_registry reg;
    ru_object *o = nullptr;
    for (uint16_t type : {0, 15}) {
        EXPECT_EQ(ruonew(run.rc, &reg, type, 1, -1, &o), ERRFR_ROUTINE_ONLY);
        EXPECT_EQ(o, nullptr);
        EXPECT_NE(run.shown().find("1762|ruonew-1"), std::string::npos) << run.shown();
        caxerclear(run.rc->ca);
    }
    ru_object *first;
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_OBJECT, 1, 7, &first), 0);
    EXPECT_EQ(ruonew(run.rc, &reg, RUC_OBJECT, 1, 7, &o), ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("1762|ruoidp-1"), std::string::npos) << run.shown();
    EXPECT_EQ(ids(reg), (std::vector<int32_t>{7}));
    caxerclear(run.rc->ca);
    // Assigning from nothing and an unsupported message.
    ru_message m{};
    EXPECT_EQ(ru_send(run.rc, first, &m, 60), ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("ruobje-2"), std::string::npos);
    EXPECT_EQ(ru_send(run.rc, first, &m, 80), ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("ruobje-5"), std::string::npos);
    caxerclear(run.rc->ca);
    destroy(run.rc, first);
}

// Walks (message 300) in each of their orders over root {a {a1}, b {c, peer p}}: a visitor
// notes the nodes; the 2xx kinds leave out the start node's siblings, peers are walked only
// when asked, an unknown kind is a routine fault, and a visit that fails ends the walk.
int32_t note_visit(run_context *, ru_tree *node, ru_message *m, ru_reply *)
{
    auto *seen = static_cast<std::vector<ru_tree *> *>(m->object);
    seen->push_back(node);
    return seen->size() == static_cast<size_t>(m->number) ? 99 : 0;
}

TEST(RuntimeObjects, WalksVisitInTheirOrders)
{
    EngineRun run;
    ru_registry reg;
    ru_object *root, *a, *a1, *b, *c, *p;
    for (ru_object **o : {&root, &a, &a1, &b, &c, &p})
        ASSERT_EQ(ruonew(run.rc, &reg, RUC_TREE, 1, -1, o), 0);
    auto link = [&](ru_object *to, ru_object *node, uint16_t code) {
        ru_message m{};
        m.object = node;
        ASSERT_EQ(ru_send(run.rc, to, &m, code), 0);
    };
    link(root, a, 310);
    link(root, b, 310);
    link(a, a1, 310);
    link(b, c, 310);
    link(c, p, 530);
    auto walked = [&](ru_object *from, int32_t kind, bool peers, int32_t stop = 0) {
        std::vector<ru_tree *> seen;
        ru_message m{};
        m.walk_kind = kind;
        m.with_peers = peers ? 1 : 0;
        m.visitor = note_visit;
        m.object = &seen;
        m.number = stop;
        const int32_t status = ru_send(run.rc, from, &m, 300);
        EXPECT_EQ(status, stop ? 99 : 0);
        std::vector<ru_object *> out(seen.begin(), seen.end());
        return out;
    };
    using nodes = std::vector<ru_object *>;
    EXPECT_EQ(walked(root, 205, true), (nodes{root, a, b, c, p, a1}));
    EXPECT_EQ(walked(root, 205, false), (nodes{root, a, b, c, a1}));
    EXPECT_EQ(walked(root, 200, true), (nodes{p, c, b, a1, a, root}));
    EXPECT_EQ(walked(root, 102, true), (nodes{a1, c, p, b, a, root}));
    EXPECT_EQ(walked(a, 106, true), (nodes{a, b}));
    EXPECT_EQ(walked(a, 206, true), (nodes{a}));
    EXPECT_EQ(walked(a, 107, true), (nodes{b, a}));
    EXPECT_EQ(walked(a, 100, true), (nodes{p, c, b, a1, a}));
    EXPECT_EQ(walked(b, 108, true), (nodes{b, c, p}));
    EXPECT_EQ(walked(root, 205, true, 3), (nodes{root, a, b}));

    // Collecting (480) lists the node and everything below it, its peers' subtrees with them
    // when asked.
    auto collected = [&](ru_object *from, bool peers) {
        ru_message m{};
        m.with_peers = peers ? 1 : 0;
        ru_reply list{};
        EXPECT_EQ(ru_send(run.rc, from, &m, 480, &list), 0);
        EXPECT_EQ(list.kind, RUR_OBJECT);
        auto *got = reinterpret_cast<std::vector<ru_object *> *>(list.value);
        nodes out = *got;
        delete got;
        return out;
    };
    EXPECT_EQ(collected(root, false), (nodes{root, a, b, c, p, a1}));
    EXPECT_EQ(collected(b, false), (nodes{b, c, p}));
    EXPECT_EQ(collected(c, false), (nodes{c}));
    EXPECT_EQ(collected(c, true), (nodes{c, p}));

    ru_message m{};
    m.walk_kind = 150;
    EXPECT_EQ(ru_send(run.rc, root, &m, 300), ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("rutree-3"), std::string::npos) << run.shown();
    caxerclear(run.rc->ca);
    ASSERT_EQ(ru_send(run.rc, root, &m, 201), 0);
    EXPECT_TRUE(reg.live.empty());
}

// Message 80 sets an attribute on a node's whole sibling group through a walk: both child
// groups of a group take the fetch status, their parent does not; an attribute the class
// does not know is refused.
TEST(RuntimeObjects, AttributeReachesTheWholeSiblingGroup)
{
    EngineRun run;
    ru_registry reg;
    ru_object *parent, *first, *second;
    for (ru_object **o : {&parent, &first, &second})
        ASSERT_EQ(ruonew(run.rc, &reg, RUC_GROUP, 1, -1, o), 0);
    for (ru_object *child : {first, second}) {
        ru_message m{};
        m.object = child;
        ASSERT_EQ(ru_send(run.rc, parent, &m, 310), 0);
    }
    ru_message set{};
    set.index = 100;
    set.value = 2;
    set.second_flag = 1;
    ASSERT_EQ(ru_send(run.rc, second, &set, 80), 0) << run.shown();
    EXPECT_EQ(static_cast<rge_group *>(first)->fetch_status, 2);
    EXPECT_EQ(static_cast<rge_group *>(second)->fetch_status, 2);
    EXPECT_EQ(static_cast<rge_group *>(parent)->fetch_status, 0);
    ru_message unknown{};
    unknown.index = 999;
    EXPECT_EQ(ru_send(run.rc, first, &unknown, 80), ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("ruobje-5"), std::string::npos) << run.shown();
    caxerclear(run.rc->ca);
    ASSERT_EQ(ru_send(run.rc, parent, &unknown, 201), 0);
    EXPECT_TRUE(reg.live.empty());
}

// A cross product's components must have made as many instances as the first one: a second
// component with an instance more is refused (rgxgtr 1) and the component list stays as it
// was; a component that fits joins with every group below it.
TEST(RuntimeObjects, ComponentWithOtherInstanceCountsIsRefused)
{
    EngineRun run;
    rge_report report;
    ru_object *cross, *first, *second, *below;
    for (auto [o, type] : {std::pair{&cross, RUC_CROSS_GROUP}, {&first, RUC_GROUP}, {&second, RUC_GROUP},
                           {&below, RUC_GROUP}}) {
        ASSERT_EQ(ruonew(run.rc, &report.registry, type, 1, -1, o), 0);
        static_cast<rge_group *>(*o)->report = &report;
    }
    ru_message link{};
    link.object = below;
    ASSERT_EQ(ru_send(run.rc, second, &link, 310), 0);
    auto add = [&](ru_object *component) {
        ru_message m{};
        m.object = component;
        return ru_send(run.rc, cross, &m, 810);
    };
    ASSERT_EQ(add(first), 0);
    ru_message make{};
    make.index = -1;
    ru_reply made{};
    ASSERT_EQ(ru_send(run.rc, second, &make, 420, &made), 0);
    auto *second_instance = reinterpret_cast<ru_object *>(made.value);
    EXPECT_EQ(add(second), ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("rgxgtr-1"), std::string::npos) << run.shown();
    caxerclear(run.rc->ca);
    auto *x = static_cast<rge_group *>(cross);
    ASSERT_EQ(report.components[x].size(), 1u);
    EXPECT_EQ(report.members[x], (std::vector<rge_group *>{static_cast<rge_group *>(first)}));
    ASSERT_EQ(ru_send(run.rc, first, &make, 420, &made), 0);
    auto *first_instance = reinterpret_cast<ru_object *>(made.value);
    ASSERT_EQ(add(second), 0) << run.shown();
    EXPECT_EQ(static_cast<rge_group *>(second)->component, 1);
    EXPECT_EQ(report.members[x], (std::vector<rge_group *>{static_cast<rge_group *>(first),
                                                           static_cast<rge_group *>(second),
                                                           static_cast<rge_group *>(below)}));
    EXPECT_EQ(static_cast<rge_group *>(below)->key_slot, 2);
    EXPECT_EQ(static_cast<rge_group *>(below)->cross, x);
    ru_message destroy{};
    for (ru_object *o : {first_instance, second_instance, below, second, first, cross}) {
        ASSERT_EQ(ru_send(run.rc, o, &destroy, 30), 0);
    }
    EXPECT_TRUE(report.registry.live.empty());
}

// A cross-product query makes its components (800: a query of the class asked, added through
// 810) and takes only those that have made as many instances as its first: a query with an
// instance more is refused (rdxqtr 1) and the list stays as it was.
TEST(RuntimeObjects, CrossProductQueryMakesItsComponentsAndRefusesOtherInstanceCounts)
{
    EngineRun run;
    rge_report report;
    ru_object *cross = nullptr, *other = nullptr;
    ASSERT_EQ(ruonew(run.rc, &report.registry, RUC_CROSS_QUERY, 1, -1, &cross), 0);
    ASSERT_EQ(ruonew(run.rc, &report.registry, RUC_QUERY, 1, -1, &other), 0);
    auto *x = static_cast<rge_query *>(cross);
    x->report = &report;
    std::vector<ru_object *> made;
    for (int n = 0; n < 2; ++n) {
        ru_message create{};
        create.index = RUC_QUERY;
        ru_reply reply{};
        ASSERT_EQ(ru_send(run.rc, cross, &create, 800, &reply), 0) << run.shown();
        ASSERT_EQ(reply.kind, RUR_OBJECT);
        made.push_back(reinterpret_cast<ru_object *>(reply.value));
        auto *q = static_cast<rge_query *>(made.back());
        EXPECT_EQ(q->type, RUC_QUERY);
        EXPECT_EQ(q->report, &report);
        EXPECT_EQ(q->cross_owner, x);
        EXPECT_EQ(q->component_index, n);
        EXPECT_EQ(q->fetch_flag, 1u);
    }
    ru_message make{};
    make.index = -1;
    ru_reply instance{};
    ASSERT_EQ(ru_send(run.rc, other, &make, 420, &instance), 0);
    ru_message add{};
    add.object = other;
    EXPECT_EQ(ru_send(run.rc, cross, &add, 810), ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("rdxqtr-1"), std::string::npos) << run.shown();
    caxerclear(run.rc->ca);
    EXPECT_EQ(report.query_components[x],
              (std::vector<rge_query *>{static_cast<rge_query *>(made[0]), static_cast<rge_query *>(made[1])}));
    EXPECT_EQ(static_cast<rge_query *>(other)->cross_owner, nullptr);
    // An instance of the cross-product query comes with one of each component, every one with
    // its cursor records opened (440): no cursor, nothing to do at any part.
    report.index_depths.resize(1);
    ru_reply crossing{};
    ASSERT_EQ(ru_send(run.rc, cross, &make, 420, &crossing), 0) << run.shown();
    auto *xi = reinterpret_cast<rge_query_instance *>(crossing.value);
    const std::vector<rge_query_instance *> components = report.component_instances[xi];
    ASSERT_EQ(components.size(), 2u);
    std::vector<ru_object *> opened{xi};
    for (rge_query_instance *c : components) {
        EXPECT_EQ(c->cross_link, xi);
        opened.push_back(c);
    }
    for (ru_object *o : opened) {
        auto *qi = static_cast<rge_query_instance *>(o);
        ASSERT_NE(qi->part_states, nullptr);
        EXPECT_EQ(*qi->part_states, std::vector<uint8_t>(qi->part_states->size(), 2));
        EXPECT_EQ(qi->cursor, nullptr);
    }
    ru_message destroy{};
    for (ru_object *o : {static_cast<ru_object *>(components[1]), static_cast<ru_object *>(components[0]),
                         static_cast<ru_object *>(xi), reinterpret_cast<ru_object *>(instance.value), other, made[1],
                         made[0], cross})
        ASSERT_EQ(ru_send(run.rc, o, &destroy, 30), 0);
    EXPECT_TRUE(report.registry.live.empty());
    EXPECT_TRUE(report.query_components.empty());
    EXPECT_TRUE(report.instances.empty());
}

// A group takes a reference on every summary it accumulates (1011) and gives it back (1012); a
// cross-product group does so for itself and every group taking part in it. A summary without
// its column is an inconsistency (-1).
TEST(RuntimeObjects, GroupsTakeAndGiveBackReferencesOnTheSummariesTheyAccumulate)
{
    EngineRun run;
    rge_report report;
    rtm_column columns[3];
    for (rtm_column &c : columns) {
        report.fields.push_back(std::make_unique<rge_cache_field>());
        report.fields.back()->column = &c;
    }
    ru_object *cross = nullptr, *member = nullptr;
    ASSERT_EQ(ruonew(run.rc, &report.registry, RUC_CROSS_GROUP, 1, -1, &cross), 0);
    ASSERT_EQ(ruonew(run.rc, &report.registry, RUC_GROUP, 1, -1, &member), 0);
    auto *x = static_cast<rge_group *>(cross), *g = static_cast<rge_group *>(member);
    x->report = g->report = &report;
    x->aggregated = new std::vector<uint16_t>{0};
    g->aggregated = new std::vector<uint16_t>{1, 2};
    report.members[x] = {g};
    auto send = [&](ru_object *o, uint16_t code) {
        ru_message m{};
        return ru_send(run.rc, o, &m, code);
    };
    auto counts = [&] {
        return std::vector<int32_t>{report.fields[0]->references, report.fields[1]->references,
                                    report.fields[2]->references};
    };
    ASSERT_EQ(send(cross, 1011), 0);
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 1}));
    ASSERT_EQ(send(member, 1011), 0);
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 2, 2}));
    ASSERT_EQ(send(member, 1012), 0);
    ASSERT_EQ(send(cross, 1012), 0);
    EXPECT_EQ(counts(), (std::vector<int32_t>{0, 0, 0}));
    report.fields[2]->column = nullptr;
    EXPECT_EQ(send(member, 1011), -1);
    ru_message destroy{};
    for (ru_object *o : {member, cross})
        ASSERT_EQ(ru_send(run.rc, o, &destroy, 30), 0);
}

// A member of a cross product is asked for an instance only with a cross-product instance
// (routine frame rggrtr 1), one of its own cross product (2).
// Each class's handler passes what it does not define to its parent class: the cross-product
// query and its instances take attribute messages as nothing, where a query and a query
// instance leave them to the base object, which does not support them.
TEST(RuntimeObjects, CrossProductQueryClassesTakeAttributesAsNothing)
{
    EngineRun run;
    ru_registry reg;
    for (auto [type, supported] : {std::pair{RUC_CROSS_QUERY, true}, {RUC_CROSS_QUERY_INSTANCE, true},
                                   {RUC_QUERY, false}, {RUC_QUERY_INSTANCE, false}}) {
        ru_object *o = nullptr;
        ASSERT_EQ(ruonew(run.rc, &reg, type, 1, -1, &o), 0);
        ru_message m{};
        ru_reply reply{};
        reply.kind = RUR_INTEGER;
        const int32_t status = ru_send(run.rc, o, &m, 390, &reply);
        EXPECT_EQ(status == 0, supported) << type;
        EXPECT_EQ(m.code, 390) << type;
        EXPECT_EQ(reply.kind, RUR_NOTHING) << type;
        if (!supported) {
            EXPECT_NE(run.shown().find("ruobje-5"), std::string::npos) << run.shown();
        }
        caxerclear(run.rc->ca);
        ASSERT_EQ(ru_send(run.rc, o, &m, 30), 0);
    }
}

TEST(RuntimeObjects, ACrossProductMemberNeedsItsCrossProductInstance)
{
    EngineRun run;
    ru_registry reg;
    ru_object *cross = nullptr, *other = nullptr, *member = nullptr, *x = nullptr;
    for (auto [o, type] : {std::pair{&cross, RUC_CROSS_GROUP}, {&other, RUC_CROSS_GROUP}, {&member, RUC_GROUP}})
        ASSERT_EQ(ruonew(run.rc, &reg, type, 1, -1, o), 0);
    static_cast<rge_group *>(member)->cross = static_cast<rge_group *>(cross);
    ru_message make{};
    make.index = -1;
    ru_reply made{};
    ASSERT_EQ(ru_send(run.rc, other, &make, 420, &made), 0);
    x = reinterpret_cast<ru_object *>(made.value);
    for (const auto &[second, frame] : {std::pair<ru_object *, const char *>{nullptr, "rggrtr-1"}, {x, "rggrtr-2"}}) {
        ru_message m{};
        m.second_object = second;
        EXPECT_NE(ru_send(run.rc, member, &m, 660), 0);
        EXPECT_NE(run.shown().find(frame), std::string::npos) << run.shown();
        caxerclear(run.rc->ca);
    }
    ru_message destroy{};
    for (ru_object *o : {x, member, other, cross})
        ASSERT_EQ(ru_send(run.rc, o, &destroy, 30), 0);
    EXPECT_TRUE(reg.live.empty());
}

// A clone made while its source holds snapshots gets snapshots of its own: dropping both
// objects, in either order, frees each snapshot once (AddressSanitizer reports a double free
// when the two share them).
TEST(RuntimeObjects, CloneOfAnObjectWithSnapshotsOwnsItsOwnAndBothDropInEitherOrder)
{
    for (bool source_first : {true, false}) {
        EngineRun run;
        ru_registry reg;
        ru_object *o;
        ASSERT_EQ(ruonew(run.rc, &reg, RUC_TREE, 1, -1, &o), 0);
        ru_message m{};
        ru_reply taken{};
        ASSERT_EQ(ru_send(run.rc, o, &m, 140, &taken), 0);
        ASSERT_EQ(ru_send(run.rc, o, &m, 140), 0);
        ASSERT_EQ(o->snapshots->size(), 2u);
        EXPECT_EQ(o->snapshots->back(), reinterpret_cast<ru_object *>(taken.value));
        ru_reply cloned{};
        ASSERT_EQ(ru_send(run.rc, o, &m, 40, &cloned), 0);
        auto *copy = reinterpret_cast<ru_object *>(cloned.value);
        ASSERT_EQ(copy->snapshots->size(), 2u);
        EXPECT_NE(copy->snapshots, o->snapshots);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NE((*copy->snapshots)[i], (*o->snapshots)[i]);
            EXPECT_EQ((*copy->snapshots)[i]->origin, copy);
        }
        EXPECT_EQ(ids(reg), (std::vector<int32_t>{-10}));  // copies are not registered
        // Dropping a named snapshot, then one that is not the object's.
        ru_message drop{};
        drop.object = taken.value ? reinterpret_cast<void *>(taken.value) : nullptr;
        ASSERT_EQ(ru_send(run.rc, o, &drop, 142), 0);
        EXPECT_EQ(o->snapshots->size(), 1u);
        drop.object = (*copy->snapshots)[0];
        EXPECT_EQ(ru_send(run.rc, o, &drop, 142), ERRFR_ROUTINE_ONLY);
        EXPECT_NE(run.shown().find("ruobje-3"), std::string::npos);
        caxerclear(run.rc->ca);
        if (source_first) {
            destroy(run.rc, o);
            destroy(run.rc, copy);
        } else {
            destroy(run.rc, copy);
            destroy(run.rc, o);
        }
        EXPECT_TRUE(reg.live.empty());
    }
}

TEST(RuntimeObjects, TreeLinksSiblingsPeersAndAncestry)
{
    EngineRun run;
    ru_registry reg;
    ru_object *root, *a, *b, *c, *peer;
    for (ru_object **o : {&root, &a, &b, &c, &peer})
        ASSERT_EQ(ruonew(run.rc, &reg, RUC_TREE, 1, -1, o), 0);
    ru_message m{};
    ru_reply reply{};
    m.object = a;
    ASSERT_EQ(ru_send(run.rc, root, &m, 310, &reply), 0);
    m.object = b;
    ASSERT_EQ(ru_send(run.rc, root, &m, 310, &reply), 0);
    m.object = c;
    ASSERT_EQ(ru_send(run.rc, b, &m, 310, &reply), 0);
    m.object = peer;
    ASSERT_EQ(ru_send(run.rc, c, &m, 530, &reply), 0);
    EXPECT_EQ(static_cast<ru_tree *>(peer)->parent, static_cast<ru_tree *>(b));

    ASSERT_EQ(ru_send(run.rc, b, &m, 370, &reply), 0);
    EXPECT_EQ(reply.value, reinterpret_cast<uintptr_t>(a));
    ASSERT_EQ(ru_send(run.rc, a, &m, 380, &reply), 0);
    EXPECT_EQ(reply.value, reinterpret_cast<uintptr_t>(b));
    ASSERT_EQ(ru_send(run.rc, c, &m, 540, &reply), 0);
    EXPECT_EQ(reply.value, reinterpret_cast<uintptr_t>(peer));
    ASSERT_EQ(ru_send(run.rc, peer, &m, 541, &reply), 0);
    EXPECT_EQ(reply.value, reinterpret_cast<uintptr_t>(c));
    ASSERT_EQ(ru_send(run.rc, c, &m, 400, &reply), 0);
    EXPECT_EQ(reply.value, reinterpret_cast<uintptr_t>(root));
    m.object = c;
    ASSERT_EQ(ru_send(run.rc, b, &m, 550, &reply), 0);
    EXPECT_EQ(reply.kind, RUR_BOOLEAN);
    EXPECT_EQ(reply.value, 1u);
    ASSERT_EQ(ru_send(run.rc, a, &m, 550, &reply), 0);
    EXPECT_EQ(reply.value, 0u);

    // Destroying the subtree takes every node, peers too, out of the registry.
    ASSERT_EQ(ru_send(run.rc, root, &m, 201), 0);
    EXPECT_TRUE(reg.live.empty());
}

TEST(RuntimeObjects, CrossProductInstanceRefusedByRgnext)
{
    EngineRun run;
    ru_registry reg;
    ru_object *o;
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_CROSS_INSTANCE, 1, -1, &o), 0);
    auto *i = static_cast<rge_instance *>(o);
    rt_group name{};
    name.name = "G_MATRIX";
    rge_group group{};
    group.frame_name = &name;
    i->group = &group;
    uint8_t more = 1;
    EXPECT_EQ(rgnext(run.rc, i, &more), ERRFR_ROUTINE);
    EXPECT_EQ(more, 0);
    EXPECT_NE(run.shown().find("1761|rgnext-1"), std::string::npos) << run.shown();
    i->group = nullptr;
    destroy(run.rc, o);
}

// A run-time group keeps its instances as a query does; it is never copied; its kept-count
// history takes parent record numbers up to 0x7FFF. A group instance lists every query
// instance it is given, even twice; releasing it gives back the records read since the last
// release; it refuses the tree insertions it does not support.
TEST(RuntimeObjects, GroupInstancesAttributesAndRelease)
{
    EngineRun run;
    ru_registry reg;
    ru_object *o = nullptr;
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_GROUP, 1, -1, &o), 0);
    auto *g = static_cast<rge_group *>(o);
    auto send = [&](ru_object *to, uint16_t code, int32_t index, uint32_t value = 0, void *object = nullptr) {
        ru_message m{};
        m.index = index;
        m.value = value;
        m.object = object;
        ru_reply reply{};
        const int32_t r = ru_send(run.rc, to, &m, code, &reply);
        return std::make_pair(r, reply.value);
    };
    auto *first = reinterpret_cast<rge_instance *>(send(g, 420, 1).second);
    auto *second = reinterpret_cast<rge_instance *>(send(g, 420, 1).second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, RUC_GROUP_INSTANCE);
    EXPECT_EQ(first->group, g);
    EXPECT_EQ(second->overflow_position, 0);
    EXPECT_EQ(send(g, 470, 0).second, 2u);
    EXPECT_EQ(send(g, 430, 0).second, 0u);
    EXPECT_EQ(reinterpret_cast<rge_instance *>(send(g, 430, 1).second), first);
    EXPECT_EQ(reinterpret_cast<rge_instance *>(send(g, 431, 1).second), second);

    EXPECT_EQ(send(g, 40, 0).first, ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("rggrtr-10"), std::string::npos) << run.shown();
    caxerclear(run.rc->ca);
    g->records_kept = 6;
    EXPECT_EQ(send(g, 390, 110, 0x8000).first, ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("rggrtr-13"), std::string::npos) << run.shown();
    caxerclear(run.rc->ca);
    ASSERT_EQ(send(g, 390, 110, 2).first, 0);
    g->records_kept = 9;
    ASSERT_EQ(send(g, 390, 110, 0x7FFF).first, 0);
    ASSERT_EQ(g->kept_history.count, 0x7FFF);
    const auto *history = reinterpret_cast<const int32_t *>(g->kept_history.data);
    EXPECT_EQ(history[1], 6);
    EXPECT_EQ(history[2], 9);
    EXPECT_EQ(history[0x7FFE], 9);

    // 706: the record number the history holds for the record of the tree parent, or of the
    // cross-product instance's parent or the cross-product instance itself; without either the
    // records kept.
    const struct {
        rge_instance *parent, *cross, *cross_parent;
        int32_t at, want;
    } from_history[] = {
        {second, nullptr, nullptr, 1, 6}, {second, nullptr, nullptr, 2, 9}, {nullptr, nullptr, nullptr, 1, 9},
        {nullptr, second, nullptr, 1, 6}, {first, second, nullptr, 2, 9},
    };
    for (const auto &c : from_history) {
        first->parent = c.parent;
        first->cross_instance = c.cross;
        second->parent = c.cross_parent;
        second->record_number = c.at;
        first->record_number = -5;
        ASSERT_EQ(send(first, 706, 0).first, 0);
        EXPECT_EQ(first->record_number, c.want) << c.at;
    }
    first->parent = nullptr;
    first->cross_instance = nullptr;
    second->parent = nullptr;
    // A top instance under a cross-product instance: its root and its parent are the
    // cross-product instance's, and what is above that is above it too.
    EXPECT_EQ(reinterpret_cast<rge_instance *>(send(first, 400, 0).second), first);
    EXPECT_EQ(send(second, 550, 0, 0, first).second, 0u);
    first->cross_instance = second;
    EXPECT_EQ(reinterpret_cast<rge_instance *>(send(first, 400, 0).second), second);
    EXPECT_EQ(reinterpret_cast<rge_instance *>(send(first, 551, 0).second), second);
    EXPECT_EQ(send(second, 550, 0, 0, first).second, 1u);
    first->cross_instance = nullptr;
    // A parent record beyond the history extends it with the records kept, which it takes.
    ru_object *o2 = nullptr;
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_GROUP, 1, -1, &o2), 0);
    auto *g2 = static_cast<rge_group *>(o2);
    g2->records_kept = 4;
    ASSERT_EQ(send(g2, 390, 110, 2).first, 0);
    g2->records_kept = 5;
    auto *third = reinterpret_cast<rge_instance *>(send(g2, 420, 1).second);
    ASSERT_NE(third, nullptr);
    third->parent = second;
    second->record_number = 4;
    ASSERT_EQ(send(third, 706, 0).first, 0);
    EXPECT_EQ(third->record_number, 5);
    ASSERT_EQ(g2->kept_history.count, 4);
    EXPECT_EQ(reinterpret_cast<const int32_t *>(g2->kept_history.data)[1], 4);
    EXPECT_EQ(reinterpret_cast<const int32_t *>(g2->kept_history.data)[3], 5);
    third->parent = nullptr;
    destroy(run.rc, third);
    destroy(run.rc, o2);

    ru_object *q = nullptr;
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_QUERY_INSTANCE, 1, -1, &q), 0);
    EXPECT_EQ(send(first, 690, 0, 0, q).second, 1u);
    EXPECT_EQ(send(first, 690, 0, 0, q).second, 2u);
    EXPECT_EQ(*first->query_instances, (std::vector<rge_query_instance *>{static_cast<rge_query_instance *>(q),
                                                                          static_cast<rge_query_instance *>(q)}));
    first->record_number = 7;
    first->total_records = 12;
    first->records_since_release = 3;
    ASSERT_EQ(send(first, 390, 100, 0).first, 0);
    EXPECT_EQ(first->record_number, 4);
    EXPECT_EQ(first->total_records, 9);
    EXPECT_EQ(first->records_since_release, 0);
    EXPECT_EQ(first->state, 0);
    // 700 releases the records by way of 701; the total record number, which keys the saved
    // summaries, keeps counting.
    for (uint16_t code : {700, 701}) {
        first->record_number = 7;
        first->total_records = 12;
        first->records_since_release = 3;
        first->state = 1;
        ASSERT_EQ(send(first, code, 0).first, 0) << code;
        EXPECT_EQ(first->record_number, 4) << code;
        EXPECT_EQ(first->total_records, 12) << code;
        EXPECT_EQ(first->records_since_release, 0) << code;
        EXPECT_EQ(first->state, 0) << code;
    }
    for (uint16_t code : {340, 350, 360, 520}) {
        EXPECT_EQ(send(first, code, 0).first, ERRFR_ROUTINE_ONLY) << code;
        EXPECT_NE(run.shown().find("rggctr-5"), std::string::npos) << run.shown();
        caxerclear(run.rc->ca);
    }
    // A clone lists the query instances in a list of its own.
    auto *clone = reinterpret_cast<rge_instance *>(send(first, 50, 0).second);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->query_instances, first->query_instances);
    EXPECT_EQ(*clone->query_instances, *first->query_instances);
    for (ru_object *x : {static_cast<ru_object *>(clone), static_cast<ru_object *>(first), static_cast<ru_object *>(second),
                         q, o})
        destroy(run.rc, x);
    EXPECT_TRUE(reg.live.empty());
}

// A chain of group instances, top first, each the parent instance and tree parent of the next.
struct InstanceChain {
    rge_group groups[4]{};
    rge_instance at[4]{};
    explicit InstanceChain(unsigned frame_driven_mask)
    {
        for (int k = 0; k < 4; ++k) {
            at[k].type = RUC_GROUP_INSTANCE;
            at[k].group = &groups[k];
            at[k].frame_driven = (frame_driven_mask >> k) & 1;
            if (k) {
                at[k].parent_instance = &at[k - 1];
                at[k].parent = &at[k - 1];
                at[k - 1].first_child = &at[k];
            }
        }
    }
};

TEST(GroupInstances, FetchAncestorsSuppliersAndReleaseFollowTheParentInstances)
{
    EngineRun run;
    // The instance whose moves drive the lowest one's fetch, by which instances a frame drives.
    for (const auto &[driven, ancestor] : {std::pair{0u, 0}, {0b0001u, 1}, {0b0010u, 2}, {0b0100u, 3},
                                          {0b1000u, 0}, {0b0110u, 3}, {0b1111u, 3}}) {
        InstanceChain chain(driven);
        rge_instance *found = nullptr;
        ASSERT_EQ(rggrp_find_fetch_ancestor(run.rc, &chain.at[3], &found), 0);
        EXPECT_EQ(found, &chain.at[ancestor]) << driven;
        // The answer is kept: a frame driving the instance later does not change it.
        chain.at[2].frame_driven = 1;
        ASSERT_EQ(rggrp_find_fetch_ancestor(run.rc, &chain.at[3], &found), 0);
        EXPECT_EQ(found, &chain.at[ancestor]) << driven;
    }

    InstanceChain chain(0);
    chain.at[1].record_number = 3;
    EXPECT_FALSE(rggrp_count_exceeds(run.rc, nullptr, 0));
    EXPECT_TRUE(rggrp_count_exceeds(run.rc, &chain.at[1], 2));
    EXPECT_FALSE(rggrp_count_exceeds(run.rc, &chain.at[1], 3));

    // The supplying instance of a column: its own group's instance at or above the one asking.
    rge_cache_field top{}, low{}, report_level{}, other{};
    top.owner = &chain.groups[0];
    low.owner = &chain.groups[2];
    rge_group elsewhere{};
    other.owner = &elsewhere;
    for (const auto &[field, from, supplier] :
         {std::tuple{&top, 3, 0}, {&top, 0, 0}, {&low, 3, 2}, {&low, 2, 2}, {&low, 1, -1}, {&report_level, 3, -1},
          {&other, 3, -1}}) {
        rge_instance *found = &chain.at[1];
        ASSERT_EQ(rgcol_resolve_group(run.rc, nullptr, field, &chain.at[from], 1, &found), 0);
        EXPECT_EQ(found, supplier < 0 ? nullptr : &chain.at[supplier]) << from << " " << supplier;
    }
    rge_instance *none = &chain.at[1];
    ASSERT_EQ(rgcol_resolve_group(run.rc, nullptr, &top, nullptr, 0, &none), 0);
    EXPECT_EQ(none, nullptr);
    // A unit's columns' suppliers, in the order of its columns, as seen from one instance.
    std::vector<rge_instance *> sources{&chain.at[1]};
    ASSERT_EQ(rgtrig_collect_sources(run.rc, {&low, &report_level, &top, &other}, &chain.at[3], &sources), 0);
    EXPECT_EQ(sources, (std::vector<rge_instance *>{&chain.at[2], nullptr, &chain.at[0], nullptr}));

    // Releasing gives back the records read since the last release in the whole subtree, the
    // total record numbers that key saved summaries stay; an instance at its end without a
    // record is released too, to read under the parent's next record.
    for (int k = 1; k < 3; ++k) {
        chain.at[k].state = 1;
        chain.at[k].record_number = chain.at[k].records_since_release = 2 * k;
        chain.at[k].total_records = 10 * k;
    }
    chain.at[3].state = 5;
    ASSERT_EQ(rggrp_release_records(run.rc, &chain.at[1]), 0);
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(chain.at[k].state, 0) << k;
        EXPECT_EQ(chain.at[k].record_number, 0) << k;
        EXPECT_EQ(chain.at[k].records_since_release, 0) << k;
        EXPECT_EQ(chain.at[k].total_records, 10 * k * (k < 3)) << k;
    }

    rge_cache_field field{};
    for (const auto &[op, formatted] : {std::pair{RGO_FORMULA, true}, {RGO_PERCENT, true}, {RGO_SUM, false},
                                        {RGO_COPY, false}, {RGO_COUNT, false}}) {
        field.op = static_cast<uint8_t>(op);
        EXPECT_EQ(rgcol_kind_is_formatted(run.rc, &field), formatted) << op;
    }
}

// A run-time query's instances by index: index 3 on a fresh query makes a table of four
// entries, three of them empty; a second instance at a taken index goes to the overflow list,
// where 431 finds it and 430 still gives the first. A query is never copied.
TEST(RuntimeObjects, QueryInstancesByIndexWithTakenIndexesInTheOverflowList)
{
    EngineRun run;
    ru_registry reg;
    ru_object *q = nullptr;
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_QUERY, 1, -1, &q), 0);
    auto send = [&](uint16_t code, int32_t index) {
        ru_message m{};
        m.index = index;
        ru_reply reply{};
        EXPECT_EQ(ru_send(run.rc, q, &m, code, &reply), 0) << code;
        return reply;
    };
    auto instance = [](const ru_reply &r) { return reinterpret_cast<rge_query_instance *>(r.value); };
    rge_query_instance *first = instance(send(420, 3));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, RUC_QUERY_INSTANCE);
    EXPECT_EQ(first->query, static_cast<rge_query *>(q));
    EXPECT_EQ(first->instance_index, 3);
    EXPECT_EQ(first->overflow_position, -1);
    EXPECT_EQ(send(470, 0).value, 4u);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(instance(send(430, i)), nullptr) << i;
    EXPECT_EQ(instance(send(430, 3)), first);

    rge_query_instance *second = instance(send(420, 3));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->overflow_position, 0);
    EXPECT_EQ(instance(send(431, 3)), second);
    EXPECT_EQ(instance(send(430, 3)), first);
    EXPECT_EQ(send(470, 0).value, 4u);
    // -1 takes the next index; an index past the table finds nothing.
    rge_query_instance *next = instance(send(420, -1));
    EXPECT_EQ(next->instance_index, 4);
    EXPECT_EQ(instance(send(431, 9)), nullptr);

    ru_message copy{};
    EXPECT_EQ(ru_send(run.rc, q, &copy, 40), ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("rdqrtr-1"), std::string::npos) << run.shown();
    caxerclear(run.rc->ca);
    for (ru_object *o : {static_cast<ru_object *>(first), static_cast<ru_object *>(second), static_cast<ru_object *>(next), q})
        destroy(run.rc, o);
    EXPECT_TRUE(reg.live.empty());
}

}  // namespace

TEST(ValueArray, GrowsByItsStepAndFillsNewElements)
{
    EngineRun run;
    ruva_request defaults{};
    ruva_array *a = ruvacreate(run.rc, &defaults);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 100u);
    uint8_t present = 0;
    uint32_t size = 0, word = 0;
    ruvaget(a, 100, &present, &size, &word);
    EXPECT_EQ(present, 0);
    const uint32_t seven = 7;
    ASSERT_EQ(ruvaset(a, 150, 4, &seven), 0);
    EXPECT_EQ(a->count, 200u);
    for (uint32_t i = 0; i < 200; ++i) {
        ruvaget(a, i, &present, &size, &word);
        ASSERT_EQ(present, 1);
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(word, i == 150 ? 7u : 0xFFFFFFFFu) << i;
    }
    ruvaget(a, 200, &present, &size, &word);
    EXPECT_EQ(present, 0);
    ruvadestroy(a);

    // Elements across chunk boundaries keep their own values.
    const uint16_t fill = 0xABCD;
    ruva_request small{RUVA_ELEMENT_SIZE | RUVA_INITIAL | RUVA_CHUNK | RUVA_GROW | RUVA_FILL | RUVA_FILL_SIZE,
                       2, 3, 3, 1, &fill, 2};
    a = ruvacreate(run.rc, &small);
    ASSERT_NE(a, nullptr);
    for (uint16_t i = 0; i < 10; ++i)
        ASSERT_EQ(ruvaset(a, i * 2u, 2, &i), 0);
    EXPECT_EQ(a->count, 19u);
    for (uint16_t i = 0; i < 19; ++i) {
        uint16_t got = 0;
        ruvaget(a, i, &present, &size, &got);
        EXPECT_EQ(got, i % 2 ? 0xABCD : i / 2) << i;
    }
    ruvadestroy(a);
}

TEST(ValueArray, RefusesAChunkBelowTheInitialCountAndAFillWithoutItsSize)
{
    struct Case {
        ruva_request request;
        const char *frame;
    };
    const uint32_t fill = 1;
    const Case cases[] = {
        {{RUVA_INITIAL | RUVA_CHUNK, 0, 10, 5, 0, nullptr, 0}, "ruvacreate-2"},
        {{RUVA_FILL, 0, 0, 0, 0, &fill, 0}, "ruvacreate-3"},
    };
    for (const Case &c : cases) {
        EngineRun run;
        EXPECT_EQ(ruvacreate(run.rc, &c.request), nullptr);
        EXPECT_NE(run.shown().find(c.frame), std::string::npos) << run.shown();
    }
}

// The prefetch stack: its errors go on the common-area error stack and are returned.
TEST(PrefetchStack, PushPopContainsAndDepthWithTheirErrors)
{
    EngineRun run;
    rge_report r;
    r.rc = run.rc;
    rge_group a{}, b{};
    EXPECT_EQ(rgstk_pop(run.rc, &r), 1782);
    EXPECT_EQ(caxercode(run.rc->ca), 1782u);
    caxerclear(run.rc->ca);
    ASSERT_EQ(rgstk_create(run.rc, &r), 0);
    EXPECT_EQ(rgstk_pop(run.rc, &r), 1783);
    EXPECT_EQ(caxercode(run.rc->ca), 1783u);
    caxerclear(run.rc->ca);
    ASSERT_EQ(rgstk_push(run.rc, &r, &a), 0);
    ASSERT_EQ(rgstk_push(run.rc, &r, &b), 0);
    uint8_t found = 0;
    int32_t depth = 0;
    rgstk_contains(&r, &a, &found);
    EXPECT_EQ(found, 1);
    rgstk_depth(&r, &depth);
    EXPECT_EQ(depth, 2);
    ASSERT_EQ(rgstk_pop(run.rc, &r), 0);
    rgstk_contains(&r, &b, &found);
    EXPECT_EQ(found, 0);
    rgstk_contains(&r, &a, &found);
    EXPECT_EQ(found, 1);
    rgstk_destroy(&r);
    rgstk_depth(&r, &depth);
    EXPECT_EQ(depth, 0);
}

// A node holding a subtree snapshot is destroyed after its children (a subtree goes children
// first): dropping the snapshot then must not reach the children through their clones.
TEST(RuntimeObjects, SubtreeSnapshotOutlivesTheNodesItWasTakenOf)
{
    EngineRun run;
    ru_registry reg;
    ru_object *parent = nullptr, *child = nullptr;
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_TREE, 1, -1, &parent), 0);
    ASSERT_EQ(ruonew(run.rc, &reg, RUC_TREE, 1, -1, &child), 0);
    ru_message add{};
    add.object = child;
    ASSERT_EQ(ru_send(run.rc, parent, &add, 310), 0);
    ru_message push{};
    ru_reply made{};
    ASSERT_EQ(ru_send(run.rc, parent, &push, 140, &made), 0);
    auto *list = reinterpret_cast<ru_subtree_snapshot *>(made.value);
    ASSERT_EQ(list->clones->size(), 2u);
    EXPECT_EQ((*list->clones)[0]->origin, parent);
    EXPECT_EQ((*list->clones)[1]->origin, child);
    destroy(run.rc, child);
    destroy(run.rc, parent);
    EXPECT_TRUE(reg.live.empty());
}

namespace {

// Sends a message with an index, an object, a value and the flags; the status and the reply.
std::pair<int32_t, uintptr_t> send_message(run_context *rc, ru_object *to, uint16_t code, ru_object *object = nullptr,
                                           int32_t index = 0, uint8_t peers = 0, uint8_t second_flag = 0)
{
    ru_message m{};
    m.object = object;
    m.index = index;
    m.with_peers = peers;
    m.second_flag = second_flag;
    ru_reply reply{};
    const int32_t r = ru_send(rc, to, &m, code, &reply);
    return {r, reply.value};
}

ru_object *instance_of(run_context *rc, ru_object *group)
{
    return reinterpret_cast<ru_object *>(send_message(rc, group, 420, nullptr, -1).second);
}

}  // namespace

// A matrix's dimensions are components of its cross product and not its children: each
// stands below it (551, 400, 550) though no tree link leads there. Its children are the
// groups of its cells, which take it as their save group (553) while a member refuses one
// (rggrtr 12); an instance of such a group finds the cross-product instance it lies in (554),
// and has none (rggctr 3) or another group's (rggctr 4) refused.
TEST(RuntimeObjects, DimensionsHangOnTheirCrossProductAndItsCellsKeepTheirResultsWithIt)
{
    EngineRun run;
    rge_report report;
    ru_object *cross, *other, *year, *dept, *cells, *below;
    for (auto [o, type] : {std::pair{&cross, RUC_CROSS_GROUP}, {&other, RUC_CROSS_GROUP}, {&year, RUC_GROUP},
                           {&dept, RUC_GROUP}, {&cells, RUC_GROUP}, {&below, RUC_GROUP}}) {
        ASSERT_EQ(ruonew(run.rc, &report.registry, type, 1, -1, o), 0);
        static_cast<rge_group *>(*o)->report = &report;
    }
    run_context *rc = run.rc;
    ASSERT_EQ(send_message(rc, year, 310, dept).first, 0);
    ASSERT_EQ(send_message(rc, cross, 810, year).first, 0);
    ASSERT_EQ(send_message(rc, cross, 310, cells).first, 0);
    ASSERT_EQ(send_message(rc, cells, 310, below).first, 0);
    auto object = [](uintptr_t v) { return reinterpret_cast<ru_object *>(v); };
    EXPECT_EQ(object(send_message(rc, year, 551).second), cross);
    EXPECT_EQ(object(send_message(rc, dept, 551).second), year);
    EXPECT_EQ(object(send_message(rc, dept, 400).second), cross);
    EXPECT_EQ(object(send_message(rc, dept, 206).second), year);
    EXPECT_EQ(static_cast<ru_tree *>(cross)->first_child, static_cast<ru_tree *>(cells));
    for (const auto &[above, of, yes] : {std::tuple{cross, dept, true}, {cross, year, true}, {cross, below, true},
                                         {year, dept, true}, {other, dept, false}, {dept, year, false}})
        EXPECT_EQ(send_message(rc, above, 550, of).second, yes ? 1u : 0u);

    ASSERT_EQ(send_message(rc, cross, 553).first, 0) << run.shown();
    for (const auto &[g, save] : {std::pair{cells, cross}, {below, cross}, {year, nullptr}, {dept, nullptr},
                                  {cross, nullptr}})
        EXPECT_EQ(static_cast<rge_group *>(g)->save_group, static_cast<rge_group *>(save));
    EXPECT_EQ(send_message(rc, dept, 390, cross, 108, 0, 1).first, ERRFR_ROUTINE_ONLY);
    EXPECT_NE(run.shown().find("rggrtr-12"), std::string::npos) << run.shown();
    caxerclear(rc->ca);
    EXPECT_EQ(static_cast<rge_group *>(dept)->save_group, nullptr);

    ru_object *x = instance_of(rc, cross), *y = instance_of(rc, other), *cell = instance_of(rc, cells),
              *under = instance_of(rc, below), *alone = instance_of(rc, cells), *elsewhere = instance_of(rc, cells),
              *dimension = instance_of(rc, year);
    ASSERT_EQ(x->type, RUC_CROSS_INSTANCE);
    ASSERT_EQ(send_message(rc, x, 310, cell).first, 0);
    ASSERT_EQ(send_message(rc, cell, 310, under).first, 0);
    ASSERT_EQ(send_message(rc, y, 310, elsewhere).first, 0);
    for (ru_object *i : {cell, under, dimension}) {
        ASSERT_EQ(send_message(rc, i, 554).first, 0) << run.shown();
        EXPECT_EQ(static_cast<rge_instance *>(i)->enclosing, i == dimension ? nullptr : static_cast<rge_instance *>(x));
    }
    for (const auto &[i, frame] : {std::pair{alone, "rggctr-3"}, {elsewhere, "rggctr-4"}}) {
        EXPECT_EQ(send_message(rc, i, 554).first, ERRFR_ROUTINE_ONLY);
        EXPECT_NE(run.shown().find(frame), std::string::npos) << run.shown();
        EXPECT_EQ(static_cast<rge_instance *>(i)->enclosing, nullptr);
        caxerclear(rc->ca);
    }
    for (ru_object *o : {dimension, elsewhere, alone, under, cell, y, x, below, cells, dept, year, other, cross})
        destroy(rc, o);
    EXPECT_TRUE(report.registry.live.empty());
}

// Copy values (60, 202) from a tree of the same shape: every node, its children and, with
// peers, its later peers take the source's values and keep their own links; a group instance's
// query instance takes its source's position and stays the one it moves. The nodes stay live
// objects of the run: the release an assignment does first does not take them off its lists.
TEST(RuntimeObjects, CopyValuesTakeASameShapedTreesValuesAndKeepTheirLinks)
{
    for (const auto &[code, peers] : {std::pair<uint16_t, uint8_t>{60, 1}, {202, 0}}) {
        EngineRun run;
        run_context *rc = run.rc;
        rge_report report;
        ru_object *g = nullptr, *q = nullptr;
        ASSERT_EQ(ruonew(rc, &report.registry, RUC_GROUP, 1, -1, &g), 0);
        ASSERT_EQ(ruonew(rc, &report.registry, RUC_QUERY, 1, -1, &q), 0);
        static_cast<rge_group *>(g)->report = &report;
        // Two trees alike: a top instance with two children and a peer.
        struct Tree {
            ru_object *top, *first, *second, *peer, *query;
        } to{}, from{};
        for (Tree *t : {&to, &from}) {
            for (ru_object **o : {&t->top, &t->first, &t->second, &t->peer})
                *o = instance_of(rc, g);
            t->query = reinterpret_cast<ru_object *>(send_message(rc, q, 420, nullptr, -1).second);
            ASSERT_EQ(send_message(rc, t->top, 310, t->first).first, 0);
            ASSERT_EQ(send_message(rc, t->top, 310, t->second).first, 0);
            ASSERT_EQ(send_message(rc, t->top, 530, t->peer).first, 0);
            static_cast<rge_instance *>(t->top)->query_instance = static_cast<rge_query_instance *>(t->query);
        }
        int32_t n = 1;
        for (ru_object *o : {from.top, from.first, from.second, from.peer})
            static_cast<rge_instance *>(o)->record_number = 10 * n++;
        static_cast<rge_query_instance *>(from.query)->cursor_state = 2;
        static_cast<rge_query_instance *>(from.query)->pending = 1;

        ASSERT_EQ(send_message(rc, to.top, code, from.top, 0, peers).first, 0) << run.shown();
        n = 1;
        for (ru_object *o : {to.top, to.first, to.second, to.peer})
            EXPECT_EQ(static_cast<rge_instance *>(o)->record_number, o == to.peer && !peers ? 0 : 10 * n++) << code;
        auto *top = static_cast<rge_instance *>(to.top);
        EXPECT_EQ(top->first_child, static_cast<ru_tree *>(to.first));
        EXPECT_EQ(top->first_child->next_sibling, static_cast<ru_tree *>(to.second));
        EXPECT_EQ(top->next_peer, static_cast<ru_tree *>(to.peer));
        EXPECT_EQ(static_cast<ru_tree *>(to.second)->parent, static_cast<ru_tree *>(to.top));
        EXPECT_EQ(top->query_instance, static_cast<rge_query_instance *>(to.query));
        EXPECT_EQ(top->query_instance->cursor_state, code == 60 ? 2 : 0);
        EXPECT_EQ(top->query_instance->pending, code == 60 ? 1 : 0);
        for (ru_object *o : {to.top, to.first, to.second, to.peer})
            EXPECT_NE(std::find(report.instances.begin(), report.instances.end(), o), report.instances.end());
        for (const Tree *t : {&to, &from})
            for (ru_object *o : {t->peer, t->second, t->first, t->top, t->query})
                destroy(rc, o);
        destroy(rc, q);
        destroy(rc, g);
        EXPECT_TRUE(report.registry.live.empty());
        EXPECT_TRUE(report.instances.empty());
    }
}

// A clone (50) holds its group's values in buffers of its own and, inside a cross product,
// the cross-product instance's state as it stood; an assignment from the clone (70) gives
// that state back to the cross-product instance.
TEST(RuntimeObjects, ACloneInACrossProductGivesItsCrossProductInstanceItsStateBack)
{
    EngineRun run;
    run_context *rc = run.rc;
    rge_report report;
    ru_object *cross = nullptr, *g = nullptr;
    ASSERT_EQ(ruonew(rc, &report.registry, RUC_CROSS_GROUP, 1, -1, &cross), 0);
    ASSERT_EQ(ruonew(rc, &report.registry, RUC_GROUP, 1, -1, &g), 0);
    for (ru_object *o : {cross, g})
        static_cast<rge_group *>(o)->report = &report;
    auto *x = static_cast<rge_instance *>(instance_of(rc, cross));
    auto *i = static_cast<rge_instance *>(instance_of(rc, g));
    i->cross_instance = x;
    x->state = 1;
    x->record_number = 4;
    x->records_since_release = 2;
    i->record_number = 3;
    const auto [made, value] = send_message(rc, i, 50);
    ASSERT_EQ(made, 0) << run.shown();
    auto *clone = reinterpret_cast<rge_instance *>(value);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->saved_values, nullptr);
    EXPECT_EQ(clone->state_copy.taken, 1);
    x->state = 0;
    x->record_number = 9;
    x->records_since_release = 0;
    i->record_number = 8;
    ASSERT_EQ(send_message(rc, i, 70, clone).first, 0) << run.shown();
    EXPECT_EQ(i->record_number, 3);
    EXPECT_EQ(i->state_copy.taken, 0);
    EXPECT_EQ(std::tuple(x->state, x->record_number, x->records_since_release), std::tuple(1, 4, 2));
    destroy(rc, clone);
    for (ru_object *o : {static_cast<ru_object *>(i), static_cast<ru_object *>(x), g, cross})
        destroy(rc, o);
    EXPECT_TRUE(report.registry.live.empty());
}

// A snapshot of a subtree (140) takes the query instance that several of its instances move
// once, before them, and none for the dimensions of a cross product; applying it (141) puts
// the query instance's cursor state back.
TEST(RuntimeObjects, ASubtreeSnapshotTakesEachQueryInstanceOnceAndPutsItBack)
{
    EngineRun run;
    run_context *rc = run.rc;
    rge_report report;
    ru_object *g = nullptr, *q = nullptr, *cross = nullptr;
    ASSERT_EQ(ruonew(rc, &report.registry, RUC_GROUP, 1, -1, &g), 0);
    ASSERT_EQ(ruonew(rc, &report.registry, RUC_QUERY, 1, -1, &q), 0);
    ASSERT_EQ(ruonew(rc, &report.registry, RUC_CROSS_GROUP, 1, -1, &cross), 0);
    for (ru_object *o : {g, cross})
        static_cast<rge_group *>(o)->report = &report;
    auto *x = static_cast<rge_instance *>(instance_of(rc, cross));
    auto *qi = reinterpret_cast<rge_query_instance *>(send_message(rc, q, 420, nullptr, -1).second);
    ASSERT_NE(qi, nullptr);
    auto *top = static_cast<rge_instance *>(instance_of(rc, g));
    auto *child = static_cast<rge_instance *>(instance_of(rc, g));
    ASSERT_EQ(send_message(rc, top, 310, child).first, 0);
    top->query_instance = child->query_instance = qi;
    for (bool in_cross : {false, true}) {
        top->cross_instance = child->cross_instance = in_cross ? x : nullptr;
        static_cast<rge_group *>(g)->cross = in_cross ? static_cast<rge_group *>(cross) : nullptr;
        qi->pending = 1;
        const auto [taken, value] = send_message(rc, top, 140);
        ASSERT_EQ(taken, 0) << run.shown();
        auto *list = reinterpret_cast<ru_subtree_snapshot *>(value);
        std::vector<ru_object *> origins;
        for (ru_object *c : *list->clones)
            origins.push_back(c->origin);
        EXPECT_EQ(origins, in_cross ? (std::vector<ru_object *>{top, child})
                                    : (std::vector<ru_object *>{qi, top, child}));
        qi->pending = 0;
        ASSERT_EQ(send_message(rc, top, 141).first, 0) << run.shown();
        EXPECT_EQ(qi->pending, in_cross ? 0 : 1);
        ASSERT_EQ(send_message(rc, top, 142).first, 0);
    }
    top->cross_instance = child->cross_instance = nullptr;
    static_cast<rge_group *>(g)->cross = nullptr;
    for (ru_object *o : {static_cast<ru_object *>(child), static_cast<ru_object *>(top), static_cast<ru_object *>(qi),
                         static_cast<ru_object *>(x), q, g, cross})
        destroy(rc, o);
    EXPECT_TRUE(report.registry.live.empty());
}

namespace {

// Collects (480) the nodes of a subtree in walk order.
std::vector<ru_object *> collected(run_context *rc, ru_object *top)
{
    const auto [status, value] = send_message(rc, top, 480);
    EXPECT_EQ(status, 0);
    std::unique_ptr<std::vector<ru_object *>> list(reinterpret_cast<std::vector<ru_object *> *>(value));
    return list ? *list : std::vector<ru_object *>{};
}

}  // namespace

// A cross-product instance's dimension instances, which no tree link reaches, go with it:
// collected after it, given its state (390 attribute 100) and its release (701); a clone
// (50) owns copies of them standing under the clone, which go when the clone does, and an
// assignment (70) gives its own dimensions the source's values and keeps them. A plain
// instance takes its cross-product instance as attribute 104.
TEST(RuntimeObjects, ACrossProductInstancesDimensionsGoWithItAndItsCopiesOwnTheirs)
{
    EngineRun run;
    run_context *rc = run.rc;
    rge_report report;
    ru_object *cross, *year, *dept, *top;
    for (auto [o, type] : {std::pair{&cross, RUC_CROSS_GROUP}, {&year, RUC_GROUP}, {&dept, RUC_GROUP},
                           {&top, RUC_GROUP}}) {
        ASSERT_EQ(ruonew(rc, &report.registry, type, 1, -1, o), 0);
        static_cast<rge_group *>(*o)->report = &report;
    }
    ASSERT_EQ(send_message(rc, cross, 810, year).first, 0) << run.shown();
    ASSERT_EQ(send_message(rc, cross, 810, dept).first, 0) << run.shown();
    std::vector<ru_object *> made;
    auto cross_instance = [&](int32_t records) {
        auto *x = static_cast<rge_instance *>(instance_of(rc, cross));
        made.push_back(x);
        for (ru_object *g : {year, dept}) {
            auto *d = static_cast<rge_instance *>(instance_of(rc, g));
            d->cross_instance = x;
            d->state = 1;
            d->record_number = records;
            d->records_since_release = 2;
            report.dimensions[x].push_back(d);
            made.push_back(d);
        }
        return x;
    };
    rge_instance *x = cross_instance(5), *y = cross_instance(9);
    const std::vector<rge_instance *> own = report.dimensions[x];
    auto *above = static_cast<rge_instance *>(instance_of(rc, top));
    made.push_back(above);
    ASSERT_EQ(send_message(rc, above, 310, x).first, 0);
    EXPECT_EQ(collected(rc, above), (std::vector<ru_object *>{above, x, own[0], own[1]}));

    const auto [cloned, value] = send_message(rc, x, 50);
    ASSERT_EQ(cloned, 0) << run.shown();
    auto *clone = reinterpret_cast<rge_instance *>(value);
    const std::vector<rge_instance *> copies = report.dimensions[clone];
    ASSERT_EQ(copies.size(), 2u);
    for (size_t k = 0; k < copies.size(); ++k) {
        EXPECT_NE(copies[k], own[k]);
        EXPECT_EQ(copies[k]->group, own[k]->group);
        EXPECT_EQ(copies[k]->record_number, 5);
        EXPECT_EQ(copies[k]->cross_instance, clone);
    }
    destroy(rc, clone);
    EXPECT_EQ(report.dimensions.count(clone), 0u);

    ASSERT_EQ(send_message(rc, x, 70, y).first, 0) << run.shown();
    EXPECT_EQ(report.dimensions[x], own);
    for (rge_instance *d : own) {
        EXPECT_EQ(d->record_number, 9);
        EXPECT_EQ(d->cross_instance, x);
    }
    ASSERT_EQ(send_message(rc, x, 390, nullptr, 100, 0, 1).first, 0) << run.shown();
    for (rge_instance *d : own)
        EXPECT_EQ(std::tuple(d->state, d->record_number, d->records_since_release), std::tuple(0, 7, 0));
    for (rge_instance *d : report.dimensions[y]) {
        EXPECT_EQ(d->state, 1);
        EXPECT_EQ(d->record_number, 9);
    }
    ASSERT_EQ(send_message(rc, y, 701).first, 0) << run.shown();
    for (rge_instance *d : report.dimensions[y])
        EXPECT_EQ(std::tuple(d->state, d->record_number), std::tuple(0, 7));

    ASSERT_EQ(send_message(rc, above, 390, x, 104).first, 0) << run.shown();
    EXPECT_EQ(above->cross_instance, x);
    above->cross_instance = nullptr;
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        destroy(rc, *it);
    for (ru_object *o : {top, dept, year, cross})
        destroy(rc, o);
    EXPECT_TRUE(report.registry.live.empty());
    EXPECT_TRUE(report.dimensions.empty());
}

// A cross-product instance takes its record number from its group's history (706) and passes
// the message to its dimensions; over a cross-product query it first reads ahead, which such a
// cross product refuses (rgpref 1): neither it nor a dimension takes a record number.
TEST(RuntimeObjects, ACrossProductOverACrossProductQueryIsReadAheadBeforeItTakesItsRecordNumber)
{
    for (const auto [query_type, refused] : {std::pair{RUC_QUERY, false}, {RUC_CROSS_QUERY, true}}) {
        EngineRun run;
        run_context *rc = run.rc;
        rge_report report;
        ru_object *cross, *year, *dept, *query;
        for (auto [o, type] : {std::pair{&cross, RUC_CROSS_GROUP}, {&year, RUC_GROUP}, {&dept, RUC_GROUP}}) {
            ASSERT_EQ(ruonew(rc, &report.registry, type, 1, -1, o), 0);
            static_cast<rge_group *>(*o)->report = &report;
        }
        ASSERT_EQ(ruonew(rc, &report.registry, query_type, 1, -1, &query), 0);
        static_cast<rge_query *>(query)->report = &report;
        static_cast<rge_group *>(cross)->query = static_cast<rge_query *>(query);
        ASSERT_EQ(send_message(rc, cross, 810, year).first, 0) << run.shown();
        ASSERT_EQ(send_message(rc, cross, 810, dept).first, 0) << run.shown();
        int32_t kept = 3;
        for (ru_object *g : {cross, year, dept})
            static_cast<rge_group *>(g)->records_kept = kept++;
        auto *x = static_cast<rge_instance *>(instance_of(rc, cross));
        std::vector<rge_instance *> made{x};
        for (ru_object *g : {year, dept}) {
            auto *d = static_cast<rge_instance *>(instance_of(rc, g));
            d->cross_instance = x;
            report.dimensions[x].push_back(d);
            made.push_back(d);
        }
        for (rge_instance *i : made)
            i->record_number = -5;
        const int32_t status = send_message(rc, x, 706).first;
        if (refused) {
            EXPECT_EQ(status, ERRFR_ROUTINE);
            EXPECT_NE(run.shown().find("rgpref-1"), std::string::npos) << run.shown();
            caxerclear(rc->ca);
        } else {
            EXPECT_EQ(status, 0) << run.shown();
        }
        EXPECT_EQ(std::vector<int32_t>({made[0]->record_number, made[1]->record_number, made[2]->record_number}),
                  refused ? std::vector<int32_t>({-5, -5, -5}) : std::vector<int32_t>({3, 4, 5}));
        EXPECT_EQ(report.prefetch_stack ? report.prefetch_stack->size() : 0u, 0u);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            destroy(rc, *it);
        for (ru_object *o : {dept, year, cross, query})
            destroy(rc, o);
        EXPECT_TRUE(report.registry.live.empty());
    }
}

// A cross-product query instance's component instances go with it: collected after it (and
// a cross-product query's components after it); a clone owns copies of them linked to the
// clone; an assignment gives its own the source's cursor state and keeps them.
TEST(RuntimeObjects, ACrossProductQueryInstancesComponentsGoWithItAndItsCopiesOwnTheirs)
{
    EngineRun run;
    run_context *rc = run.rc;
    rge_report report;
    report.index_depths.resize(1);
    ru_object *top = nullptr, *cross = nullptr;
    ASSERT_EQ(ruonew(rc, &report.registry, RUC_QUERY, 1, -1, &top), 0);
    ASSERT_EQ(ruonew(rc, &report.registry, RUC_CROSS_QUERY, 1, -1, &cross), 0);
    static_cast<rge_query *>(cross)->report = &report;
    ASSERT_EQ(send_message(rc, top, 310, cross).first, 0);
    std::vector<ru_object *> components;
    for (int n = 0; n < 2; ++n)
        components.push_back(reinterpret_cast<ru_object *>(send_message(rc, cross, 800, nullptr, RUC_QUERY).second));
    EXPECT_EQ(collected(rc, top), (std::vector<ru_object *>{top, cross, components[0], components[1]}));
    auto *xi = reinterpret_cast<rge_query_instance *>(send_message(rc, cross, 420, nullptr, -1).second);
    auto *xj = reinterpret_cast<rge_query_instance *>(send_message(rc, cross, 420, nullptr, -1).second);
    ASSERT_NE(xi, nullptr);
    ASSERT_NE(xj, nullptr);
    const std::vector<rge_query_instance *> own = report.component_instances[xi];
    ASSERT_EQ(own.size(), 2u);
    for (rge_query_instance *c : report.component_instances[xj]) {
        c->cursor_state = 2;
        c->pending = 1;
        (*c->part_states)[0] = 0;
    }
    ASSERT_EQ(send_message(rc, xi, 70, xj).first, 0) << run.shown();
    EXPECT_EQ(report.component_instances[xi], own);
    for (rge_query_instance *c : own) {
        EXPECT_EQ(c->cross_link, xi);
        EXPECT_EQ(c->cursor_state, 2);
        EXPECT_EQ(c->pending, 1);
        EXPECT_EQ((*c->part_states)[0], 0);
    }

    const auto [cloned, value] = send_message(rc, xi, 50);
    ASSERT_EQ(cloned, 0) << run.shown();
    auto *clone = reinterpret_cast<rge_query_instance *>(value);
    const std::vector<rge_query_instance *> copies = report.component_instances[clone];
    ASSERT_EQ(copies.size(), 2u);
    for (size_t k = 0; k < copies.size(); ++k) {
        EXPECT_NE(copies[k], own[k]);
        EXPECT_EQ(copies[k]->query, own[k]->query);
        EXPECT_EQ(copies[k]->cross_link, clone);
        EXPECT_EQ(copies[k]->cursor_state, 2);
    }
    destroy(rc, clone);
    EXPECT_EQ(report.component_instances.count(clone), 0u);

    const std::vector<rge_query_instance *> theirs = report.component_instances[xj];
    for (ru_object *o : {static_cast<ru_object *>(theirs[1]), static_cast<ru_object *>(theirs[0]),
                         static_cast<ru_object *>(xj), static_cast<ru_object *>(own[1]),
                         static_cast<ru_object *>(own[0]), static_cast<ru_object *>(xi), components[1],
                         components[0], cross, top})
        destroy(rc, o);
    EXPECT_TRUE(report.registry.live.empty());
    EXPECT_TRUE(report.instances.empty());
    EXPECT_TRUE(report.component_instances.empty());
}

// A cross-product group's attributes reach every dimension, each component's whole sibling
// group (390: the kept-count history of all three), and a collection lists its members
// after it; a group destroyed with its subtree (20) takes its instances along.
TEST(RuntimeObjects, ACrossProductGroupsAttributesReachItsDimensionsAndAGroupTakesItsInstancesAlong)
{
    EngineRun run;
    run_context *rc = run.rc;
    rge_report report;
    ru_object *top, *cross, *year, *month, *dept;
    for (auto [o, type] : {std::pair{&top, RUC_GROUP}, {&cross, RUC_CROSS_GROUP}, {&year, RUC_GROUP},
                           {&month, RUC_GROUP}, {&dept, RUC_GROUP}}) {
        ASSERT_EQ(ruonew(rc, &report.registry, type, 1, -1, o), 0);
        static_cast<rge_group *>(*o)->report = &report;
    }
    ASSERT_EQ(send_message(rc, top, 310, cross).first, 0);
    ASSERT_EQ(send_message(rc, year, 310, month).first, 0);
    ASSERT_EQ(send_message(rc, cross, 810, year).first, 0) << run.shown();
    ASSERT_EQ(send_message(rc, cross, 810, dept).first, 0) << run.shown();
    EXPECT_EQ(collected(rc, top), (std::vector<ru_object *>{top, cross, year, month, dept}));
    ru_message extend{};
    extend.index = 110;
    extend.value = 3;
    extend.second_flag = 1;
    ASSERT_EQ(ru_send(rc, cross, &extend, 390), 0) << run.shown();
    for (ru_object *g : {cross, year, month, dept})
        EXPECT_EQ(static_cast<rge_group *>(g)->kept_history.count, 3) << g->id;
    EXPECT_EQ(static_cast<rge_group *>(top)->kept_history.count, 0);
    for (ru_object *o : {dept, month, year})
        destroy(rc, o);

    ru_object *child = nullptr;
    ASSERT_EQ(ruonew(rc, &report.registry, RUC_GROUP, 1, -1, &child), 0);
    static_cast<rge_group *>(child)->report = &report;
    ASSERT_EQ(send_message(rc, top, 310, child).first, 0);
    for (int32_t index : {0, 1}) {
        ru_object *i = reinterpret_cast<ru_object *>(send_message(rc, top, 420, nullptr, index).second);
        ru_object *below = reinterpret_cast<ru_object *>(send_message(rc, child, 420, nullptr, index).second);
        ASSERT_EQ(send_message(rc, i, 310, below).first, 0);
    }
    EXPECT_EQ(report.instances.size(), 4u);
    // The cross product has made none: destroyed with the tree all the same.
    ASSERT_EQ(send_message(rc, top, 20).first, 0) << run.shown();
    EXPECT_TRUE(report.registry.live.empty());
    EXPECT_TRUE(report.instances.empty());
}
