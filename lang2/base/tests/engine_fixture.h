// An engine set up as a host sets it up, over the kernel's test host: instance, session,
// process and one engine context with a call heap, and a host message slot that keeps what
// it is handed. The base's tests build their units and trees on it.
#pragma once

#include "diana.h"
#include "istrond.h"

#include "kg_test_host.h"
#include "langsupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

struct reported_message {
    int32_t number, kind, line, column;
    std::string text;
};

struct EngineFixture : ::testing::Test {
    kg_test_host host;
    alignas(kg_heap) unsigned char instance_storage[KGH_HEAP_SIZE(4)];
    alignas(kg_heap) unsigned char session_storage[KGH_HEAP_SIZE(4)];
    psi_kernel_instance kinst{};
    psi_kernel_session ksess{};
    std::unique_ptr<unsigned char[]> env_storage{new unsigned char[ls_env_size() + 16]};
    ls_env *env = nullptr;
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    psi_registration reg{};
    psi_engine_context ectx{};
    static std::vector<reported_message> *messages;
    std::vector<reported_message> seen;

    static intptr_t message_slot(psi_engine_context *, uint32_t, ...);

    void SetUp() override
    {
        messages = &seen;
        host.make_top();
        static const uint32_t sizes[4] = {0, 64, 256, 1024};
        static const uint32_t kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};
        kinst.heap = reinterpret_cast<kg_heap *>(instance_storage);
        ksess.heap = reinterpret_cast<kg_heap *>(session_storage);
        kghini(&host.ctx, kinst.heap, 4096, host.ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
               sizes, kinds, 0, "kernel instance");
        kghini(&host.ctx, ksess.heap, 4096, host.ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
               sizes, kinds, 0, "kernel session");
        env = reinterpret_cast<ls_env *>(env_storage.get());
        ASSERT_EQ(ls_env_init(env, "AMERICAN_AMERICA.US7ASCII"), 0);
        reg.version = 2;
        callbacks[1] = message_slot;
        reg.callbacks = callbacks;
        ASSERT_EQ(psiins(&kinst, &host.ctx, env), 1);
        ASSERT_EQ(psiinu(&ksess, &host.ctx), 1);
        ASSERT_EQ(psiinp(&host.ctx, &reg), 1);
        ASSERT_EQ(psiini(&ectx, &host.ctx, 0, 7, nullptr, env), 1);
        ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    }
    void TearDown() override
    {
        if (ectx.call_heap)
            hepcac(&ectx, 0);
        psitrp(&host.ctx);
        psitru(&host.ctx, &ksess);
        psitrs(&host.ctx, &kinst);
        ls_env_end(env);
    }
    // The kernel error a body raised (0: none), with the error state cleared after it.
    template <class Body>
    int raised(Body body)
    {
        int code = kge_protected(&host.ctx, body, [&](int) {});
        kgeres(&host.ctx);
        return code;
    }
    // The internal error a body ends in (0: none), as the engine context records it.
    template <class Body>
    int32_t internal(Body body)
    {
        ectx.internal_error = 0;
        ectx.pending_error = 0;
        return raised(body) == 6544 ? ectx.internal_error : 0;
    }
    // A unit with its DIANA parts, current in the engine context; its slot.
    pl_library_unit *new_unit(const char *name = nullptr, uint8_t kind = 7)
    {
        pl_library_unit *unit = nullptr;
        EXPECT_EQ(raised([&] {
                      unit = pkalu(&ectx, nullptr);
                      unit->kind = kind;
                      unit->has_state = 1;
                      unit->name = const_cast<char *>(name);
                      pkamh2(&ectx, unit, 1u << PK_SET_DIANA, 0, 0);
                  }),
                  0);
        return unit;
    }
    uint16_t slot(pl_library_unit *unit) { return trel2d(&ectx, unit); }
    uint32_t node(pl_library_unit *unit, uint32_t kind)
    {
        uint32_t id = 0;
        EXPECT_EQ(raised([&] { id = pid_alloc_node(&ectx, &pl_diana, kind, slot(unit)); }), 0);
        return id;
    }
};

inline std::vector<reported_message> *EngineFixture::messages = nullptr;

inline intptr_t EngineFixture::message_slot(psi_engine_context *, uint32_t handle, ...)
{
    va_list ap;
    va_start(ap, handle);
    reported_message m;
    m.number = va_arg(ap, int32_t);
    m.kind = va_arg(ap, int32_t);
    m.line = va_arg(ap, int32_t);
    m.column = va_arg(ap, int32_t);
    m.text = va_arg(ap, const char *);
    va_end(ap);
    messages->push_back(m);
    return 0;
}
