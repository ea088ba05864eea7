// The engine a fuzz target runs an input in: the kernel's test host with instance and session
// heaps, the engine's instance, session and process records and one engine context, made
// afresh for each input so that nothing carries over, and torn down in the reverse order.
#pragma once

#include "istrond.h"

#include "kg_test_host.h"
#include "langsupport.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

struct fuzz_engine {
    std::unique_ptr<kg_test_host> host = std::make_unique<kg_test_host>();
    alignas(kg_heap) unsigned char instance_storage[KGH_HEAP_SIZE(4)];
    alignas(kg_heap) unsigned char session_storage[KGH_HEAP_SIZE(4)];
    psi_kernel_instance kinst{reinterpret_cast<kg_heap *>(instance_storage), nullptr};
    psi_kernel_session ksess{reinterpret_cast<kg_heap *>(session_storage), nullptr};
    std::unique_ptr<unsigned char[]> env_storage{new unsigned char[ls_env_size() + 16]};
    ls_env *env = reinterpret_cast<ls_env *>(env_storage.get());
    psi_registration reg{};
    psi_engine_context ectx{};

    // `callbacks` (null: none) is the host's table, PSI_HOST_SLOTS long; the session heap grows
    // by extents of `session_extent` bytes.
    explicit fuzz_engine(psi_host_callback *callbacks = nullptr, uint32_t session_extent = 4096)
    {
        static const uint32_t sizes[4] = {0, 64, 256, 1024};
        static const uint32_t kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};
        host->make_top();
        kghini(&host->ctx, kinst.heap, 4096, host->ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE,
               KGH_ROUTINE_NONE, 4, sizes, kinds, 0, "kernel instance");
        kghini(&host->ctx, ksess.heap, session_extent, host->ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE,
               KGH_ROUTINE_NONE, 4, sizes, kinds, 0, "kernel session");
        if (ls_env_init(env, "AMERICAN_AMERICA.US7ASCII") != 0)
            std::abort();
        if (callbacks) {
            reg.version = 2;
            reg.callbacks = callbacks;
        }
        if (!psiins(&kinst, &host->ctx, env) || !psiinu(&ksess, &host->ctx) || !psiinp(&host->ctx, &reg) ||
            !psiini(&ectx, &host->ctx, 0, 0, nullptr, env))
            std::abort();
    }
    ~fuzz_engine()
    {
        if (ectx.call_heap)
            hepcac(&ectx, 0);
        psitrp(&host->ctx);
        psitru(&host->ctx, &ksess);
        psitrs(&host->ctx, &kinst);
        ls_env_end(env);
    }
    fuzz_engine(const fuzz_engine &) = delete;
    fuzz_engine &operator=(const fuzz_engine &) = delete;
};

// The whole text of the file at `path` (a package source the targets compile first), read once
// for the process; an empty or missing file ends the run.
inline const std::string &fuzz_source_file(const std::string &path)
{
    static std::map<std::string, std::string> read;
    std::string &text = read[path];
    if (text.empty()) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
        if (text.empty())
            std::abort();
    }
    return text;
}

// A unit of the engine's session; a named one is owned by SYS.
inline pl_library_unit *fuzz_new_unit(psi_engine_context &ectx, const char *name)
{
    pl_library_unit *unit = nullptr;
    const int made = kge_protected(ectx.kctx, [&] {
        unit = pkalu(&ectx, nullptr);
        unit->name = const_cast<char *>(name);
        unit->owner = const_cast<char *>(name ? "SYS" : nullptr);
        pkamh2(&ectx, unit, 1u << PK_SET_DIANA, 0, 0);
    }, [](int) {});
    kgeres(ectx.kctx);
    if (made != 0)
        std::abort();
    return unit;
}
