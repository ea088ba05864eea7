// The exception handler table and the package instance table.
#include "quarro_session.h"

#include <gtest/gtest.h>

namespace {

struct Tables : ::testing::Test {
    TestSession t;
    runtime_session *s = t.s;
    handler_table *h = nullptr;
    void SetUp() override { h = peh_create(s); }
    void TearDown() override { peh_destroy(s, h); }
};

int frames[400];

TEST_F(Tables, NestedHandlersOfOneExceptionAreFoundInnerFirst)
{
    EXPECT_EQ(h->capacity, 83);
    EXPECT_EQ(peh_find(s, h, 1403, nullptr), nullptr);
    peh_register(s, h, 1403, 100, &frames[0]);
    peh_register(s, h, 1403, 200, &frames[1]);
    handler_slot *found = peh_find(s, h, 1403, nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->handler, 200u);
    peh_remove(s, h, 1403, &frames[1]);
    found = peh_find(s, h, 1403, nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->handler, 100u);
    EXPECT_EQ(peh_find(s, h, 1403, &frames[1]), nullptr);
    EXPECT_EQ(h->used, 1);
}

TEST_F(Tables, RemovalLeavesLaterKeysOfTheWalkReachable)
{
    // 1 and 84 share home slot 1 in 83 slots.
    peh_register(s, h, 1, 10, &frames[0]);
    peh_register(s, h, 84, 20, &frames[0]);
    peh_remove(s, h, 1, &frames[0]);
    EXPECT_EQ(h->slots[1].key, HANDLER_DELETED);
    ASSERT_NE(peh_find(s, h, 84, nullptr), nullptr);
    peh_remove(s, h, 84, &frames[0]);
    EXPECT_EQ(h->slots[2].key, HANDLER_EMPTY);  // the next slot was empty
}

TEST_F(Tables, GrowthKeepsEveryKeyWithItsHandlersInOrder)
{
    for (int i = 0; i < 83; ++i)
        peh_register(s, h, i % 20, static_cast<uint32_t>(1000 + i), &frames[i]);
    EXPECT_EQ(h->capacity, 83);
    peh_register(s, h, 6502, 7, &frames[83]);
    EXPECT_EQ(h->capacity, 167);
    EXPECT_EQ(h->used, 84);
    for (int key = 0; key < 20; ++key) {
        // Newest first: peel the handlers of each key off one by one.
        for (int i = 82 - (82 - key) % 20; i >= 0; i -= 20) {
            handler_slot *found = peh_find(s, h, key, nullptr);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(found->handler, static_cast<uint32_t>(1000 + i)) << key;
            peh_remove(s, h, key, found->frame);
        }
        EXPECT_EQ(peh_find(s, h, key, nullptr), nullptr);
    }
    EXPECT_NE(peh_find(s, h, 6502, &frames[83]), nullptr);
}

TEST_F(Tables, TheCurrentExceptionIsTheNearestOneHandled)
{
    peh_exception outer{0, 0, 11, 1403}, start{0, 0, 22, 6502};
    peh_frame top{nullptr, &outer}, middle{&top, nullptr}, inner{&middle, nullptr};
    ASSERT_NE(peh_current_number(nullptr, &inner), nullptr);
    EXPECT_EQ(*peh_current_number(nullptr, &inner), 1403);
    EXPECT_EQ(peh_current_value(nullptr, &inner), 11);
    EXPECT_EQ(*peh_current_number(&start, &inner), 6502);
    EXPECT_EQ(peh_current_number(nullptr, nullptr), nullptr);
    top.exception = nullptr;
    EXPECT_EQ(peh_current_number(nullptr, &inner), nullptr);
    EXPECT_EQ(peh_current_value(nullptr, &inner), 0);
}

TEST_F(Tables, InstancesAreCreatedResetAndReused)
{
    library_unit *units[12];
    for (int i = 0; i < 12; ++i) {
        units[i] = plicre(s, plislf(s), ("U" + std::to_string(i)).c_str());
        units[i]->state = UNIT_LOADED;
    }
    package_instance *first = nullptr;
    for (int i = 0; i < 11; ++i) {
        package_instance *p = qro_guarded(s, static_cast<package_instance *>(nullptr),
                                          [&] { return pcmamo(s, units[i]->slot); });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->slots[0], p);
        EXPECT_EQ(p->heap.initial_size, 10);
        EXPECT_NE(p->heap.mark, nullptr);
        if (i == 0)
            first = p;
    }
    EXPECT_EQ(t.globals.instance_capacity, 20);
    EXPECT_EQ(t.globals.instance_count, 11);
    EXPECT_EQ(pcmgmo(s, units[0]->slot), first);
    pcmfme(s, units[0]->slot);
    EXPECT_EQ(pcmgmo(s, units[0]->slot), nullptr);
    package_instance *reused = qro_guarded(s, static_cast<package_instance *>(nullptr),
                                           [&] { return pcmamo(s, units[11]->slot); });
    EXPECT_EQ(reused, first);
    EXPECT_EQ(t.globals.instance_count, 11);
    EXPECT_EQ(check_of(s, [&] { pcmamo(s, 999); }), 50201);
}

TEST_F(Tables, ASpecificationsInstancePointsToItsBodys)
{
    library_unit *session = plislf(s);
    library_unit *caller = plicre(s, session, "CALLER");
    library_unit *spec = plicre(s, session, "PKG");
    spec->name->name_type = 2;
    spec->name->database = "DEFAULT_DATABASE";
    spec->kind = UNIT_SPEC;
    spec->state = UNIT_LOADED;
    library_unit *body = qro_unit(s, qro_guarded(s, 0, [&] { return scmalu(s); }));
    body->name = static_cast<name_record *>(hepgro(s, &body->heap, sizeof(name_record)));
    *body->name = {"PKG", "DEFAULT_DATABASE", nullptr, 0, 3, 0};
    body->kind = UNIT_BODY;
    body->state = UNIT_LOADED;
    body->root = 1;  // loaded with a tree: found, not reloaded
    plpaia(s, session, body);
    scmado(s, caller->slot, caller->slot);
    scmado(s, caller->slot, spec->slot);
    package_instance *calling = qro_guarded(s, static_cast<package_instance *>(nullptr),
                                            [&] { return pcmamo(s, caller->slot); });
    int32_t pending = 0;
    package_instance *p = qro_guarded(s, static_cast<package_instance *>(nullptr),
                                      [&] { return pcm_referenced(s, &pending, calling, 1); });
    ASSERT_NE(p, nullptr) << s->check;
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(p->unit, spec);
    EXPECT_EQ(spec->body_slot, body->slot);
    package_instance *body_instance = pcmgmo(s, body->slot);
    ASSERT_NE(body_instance, nullptr);
    EXPECT_EQ(p->slots[0], body_instance);
    EXPECT_EQ(check_of(s, [&] { pcm_referenced(s, &pending, calling, 5); }), 52201);
}

}  // namespace
