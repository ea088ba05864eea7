// The engine on the wrapper's kernel: its process, instance and session parts, the host's
// SQL-interface table with the program's own three slots, and the built-in units.
#include "orvesk.h"

#include "core_context.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void *allocate(void *, size_t size) { return std::malloc(size); }
void release(void *, void *block) { std::free(block); }

// The host's slots are called through the table's own type, so each callback has it.
intptr_t debug_letters(psi_engine_context *, uint32_t, ...)
{
    return reinterpret_cast<intptr_t>(swr_the_program().debug_value.c_str());
}
// Slot 3: the reload offer of a load, which takes no answer (no reload is wanted), and the
// logon the engine's own SQL goes to (a privilege check's statement): the program's, 0 without.
intptr_t no_reload(psi_engine_context *, uint32_t, ...)
{
    const swr_program &p = swr_the_program();
    return p.logged_on ? p.logon_handle : 0;
}
intptr_t read_character(psi_engine_context *, uint32_t, ...)
{
    swr_program &p = swr_the_program();
    return p.input ? std::getc(p.input) : EOF;
}

std::vector<psi_external_procedure> &package_table()
{
    static std::vector<psi_external_procedure> rows;
    return rows;
}

} // namespace

std::string swr_kernel_text(swr_program &p)
{
    char text[512] = "";
    const size_t n = kgebem(&p.kctx, 1, text, sizeof text);
    kgeres(&p.kctx);
    return std::string(text, n < sizeof text ? n : sizeof text - 1);
}

int swr_start(swr_program &p, const swr_builtin *builtins, size_t count)
{
    static const swr_host_operations operations{
        1, {reinterpret_cast<void (*)()>(swrlod), nullptr, reinterpret_cast<void (*)()>(swrsqt),
            reinterpret_cast<void (*)()>(swr_revalidate), reinterpret_cast<void (*)()>(swrnrs)}};
    p.operations = &operations;
    p.block = swrsfb(nullptr, allocate, release, &operations);
    if (!p.block) {
        std::printf("KGSF initialization failure.  Terminated...\n");
        return 1;
    }
    static unsigned char env_storage[4096];
    if (ls_env_size() + 16 > sizeof env_storage)
        return 1;
    p.env = reinterpret_cast<ls_env *>(env_storage);
    const char *language = "AMERICAN_AMERICA.US7ASCII";
    if (ls_env_init(p.env, language) != 0)
        return 1;
    char text[512] = "";
    if (!swrkin(text, sizeof text, language, p.block)) {
        std::fprintf(stderr, "%s\nQuarro Wrapper error: Compilation error(s). Terminated.\n", text);
        return 3;
    }
    kg_context *ctx = &p.kctx;
    std::vector<psi_external_procedure> &rows = package_table();
    rows.clear();
    for (size_t i = 0; i < count; ++i)
        rows.push_back({builtins[i].name, 0, "SYS", builtins[i].kind, const_cast<pk_builtin_image *>(builtins[i].image),
                        {0, 0}});
    // A part that cannot be set up is internal error 17998, its argument saying which.
    const int failed = kge_protected(ctx, [&] {
        p.kinst.heap = ctx->global->shared_heap;
        p.ksess.heap = p.instantiation.session_heap;
        if (!psiins(&p.kinst, ctx, p.env))
            kgeasi(ctx, nullptr, 17998, 2, 1, 0, 1);
        psuift(p.sql_interface);
        p.sql_interface[0] = debug_letters;
        p.sql_interface[3] = no_reload;
        p.sql_interface[14] = read_character;
        if (!psiinu(&p.ksess, ctx))
            kgeasi(ctx, nullptr, 17998, 2, 1, 0, 4);
        p.registration = {};
        p.registration.version = 2;
        p.registration.externals2 = rows.empty() ? nullptr : rows.data();
        p.registration.external_count2 = static_cast<uint32_t>(rows.size());
        p.registration.callbacks = p.sql_interface;
        if (!psiinp(ctx, &p.registration))
            kgeasi(ctx, nullptr, 17998, 2, 1, 0, 2);
        if (!psiini(&p.ectx, ctx, 0, 0, nullptr, p.env))
            kgeasi(ctx, nullptr, 17998, 2, 1, 0, 3);
    }, [](int) {});
    if (failed || ctx->error.count > 0) {
        std::fprintf(stderr, "%s\nQuarro Wrapper error: Compilation error(s). Terminated.\n", swr_kernel_text(p).c_str());
        return 3;
    }
    return 0;
}

bool swr_compile_dictionary(swr_program &p)
{
    static const char dual[] = "create table dual (dummy varchar2(1));";
    pl_library_unit *unit = nullptr;
    kge_protected(&p.kctx, [&] {
        unit = pkalu(&p.ectx, nullptr);
        unit->name = const_cast<char *>("DUAL");
        unit->owner = const_cast<char *>("SYS");
    }, [](int) {});
    kgeres(&p.kctx);
    return unit && pci_analyse(&p.ectx, unit, dual, sizeof dual - 1) == 0;
}

bool swr_load_builtins(swr_program &p, const swr_builtin *builtins, size_t count)
{
    psi_engine_context *ectx = &p.ectx;
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        if (!builtins[i].image)
            continue;
        int32_t loaded = 0;
        const int failed = kge_protected(&p.kctx, [&] {
            pl_library_unit *unit = pkalu(ectx, nullptr);
            unit->name = const_cast<char *>(builtins[i].name);
            unit->owner = const_cast<char *>("SYS");
            unit->kind = builtins[i].kind;
            loaded = pkgcl(ectx, unit, builtins[i].kind, 0);
            // A body goes with the specification of its name loaded before it.
            if (builtins[i].kind == 11)
                for (size_t s = 0; s < ectx->session->unit_count; ++s) {
                    pl_library_unit *other = ectx->session->units[s];
                    if (other && other != unit && other->kind == 9 && other->name &&
                        std::strcmp(other->name, builtins[i].name) == 0)
                        unit->specification = other;
                }
        }, [](int) {});
        kgeres(&p.kctx);
        ok = failed == 0 && loaded == 1;
    }
    ectx->unit = nullptr;
    return ok;
}

void swr_close_down(swr_program &p)
{
    // The units' part sets are the session's freeable memory: the engine's tear-down reports
    // a session heap that still holds any.
    if (p.ectx.session)
        kge_protected(&p.kctx, [&] {
            psi_session_record *s = p.ectx.session;
            for (uint32_t i = 0; i < s->unit_count; ++i) {
                pl_library_unit *unit = s->units[i];
                if (!unit)
                    continue;
                for (pl_part_set &set : unit->sets) {
                    if (!set.heap)
                        continue;
                    kghfrh(&p.kctx, set.heap);
                    kghfrf(&p.kctx, p.ectx.session_heap, set.heap, "PK: part set heap");
                    set.heap = nullptr;
                    set.parts = nullptr;
                }
                if (unit->dependencies)
                    kghfrf(&p.kctx, p.ectx.session_heap, unit->dependencies, "PK: dependency list");
                unit->dependencies = nullptr;
            }
        }, [](int) {});
    kgeres(&p.kctx);
    if (p.logged_on)
        upilof(&p.lda);
    p.logged_on = false;
    if (p.ectx.call_heap)
        hepcac(&p.ectx, 0);
    psitrp(&p.kctx);
    psitru(&p.kctx, &p.ksess);
    psitrs(&p.kctx, &p.kinst);
    swrkend();
    if (p.env)
        ls_env_end(p.env);
    p.env = nullptr;
    std::free(p.block);
    p.block = nullptr;
    if (lpmterm(0) == -1)
        std::fputs("\nlpmterm failed\n", stderr);
}
