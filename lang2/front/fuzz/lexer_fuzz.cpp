// Source text from anywhere through the scanner: the first byte picks the session's
// character set and how many bytes each read of the host's source gives, the rest is the
// source. Every token must lie inside the bytes read, in order, and no kernel error may escape.
#include "front.h"

#include "kg_test_host.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Source {
    const uint8_t *data;
    size_t size, at;
    uint32_t piece;
};

// Gives the least of the bytes left, the room offered and the piece size. With 10 bytes left, room
// for 16 and a piece of 4, successive calls return 4, 4, 2 and then 0, which the scanner takes as
// the end of the source.
uint32_t read_source(void *state, char *into, uint32_t room)
{
    auto *s = static_cast<Source *>(state);
    size_t n = s->size - s->at;
    if (n > room)
        n = room;
    if (n > s->piece)
        n = s->piece;
    std::memcpy(into, s->data + s->at, n);
    s->at += n;
    return static_cast<uint32_t>(n);
}

// Malformed source is normal input here, so the scanner's reports are dropped instead of ending
// the run.
intptr_t ignore_message(psi_engine_context *, uint32_t, ...) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    // The four entries here and in kinds match the 4 given to kghini and to KGH_HEAP_SIZE; change
    // them together.
    static const uint32_t sizes[4] = {0, 64, 256, 1024};
    static const uint32_t kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};
    auto host = std::make_unique<kg_test_host>();
    host->make_top();
    alignas(kg_heap) static unsigned char instance_storage[KGH_HEAP_SIZE(4)];
    alignas(kg_heap) static unsigned char session_storage[KGH_HEAP_SIZE(4)];
    psi_kernel_instance kinst{reinterpret_cast<kg_heap *>(instance_storage), nullptr};
    psi_kernel_session ksess{reinterpret_cast<kg_heap *>(session_storage), nullptr};
    kghini(&host->ctx, kinst.heap, 4096, host->ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
           sizes, kinds, 0, "kernel instance");
    kghini(&host->ctx, ksess.heap, 4096, host->ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
           sizes, kinds, 0, "kernel session");
    std::unique_ptr<unsigned char[]> env_storage(new unsigned char[ls_env_size() + 16]);
    auto *env = reinterpret_cast<ls_env *>(env_storage.get());
    if (ls_env_init(env, "AMERICAN_AMERICA.US7ASCII") != 0)
        std::abort();
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[1] = ignore_message;
    psi_registration reg{};
    reg.version = 2;
    reg.callbacks = callbacks;
    psi_engine_context ectx{};
    if (!psiins(&kinst, &host->ctx, env) || !psiinu(&ksess, &host->ctx) || !psiinp(&host->ctx, &reg) ||
        !psiini(&ectx, &host->ctx, 0, 0, nullptr, env))
        std::abort();
    // Declared outside the branch because ectx.language keeps pointing at it for the rest of the
    // run.
    ls_handle utf8{};
    const char setting[] = "AMERICAN_AMERICA.UTF8";
    if (data[0] & 0x80) {
        if (!ls_handle_from_text(setting, sizeof setting - 1, &utf8, env))
            std::abort();
        ectx.language = &utf8;
    }
    // The low seven bits plus one give pieces of 1 to 128 bytes, never 0, which would read as an
    // early end. A first byte of 0x83 means UTF-8 in pieces of 4.
    Source source{data + 1, size - 1, 0, (data[0] & 0x7Fu) + 1};
    const int code = kge_protected(
        &host->ctx,
        [&] {
            hepcas(&ectx);
            ph1_lexer_state lx;
            // Starting at the smallest size allowed makes longer sources grow the buffer, so the
            // checks below also cover offsets across a move.
            ph1_lexer_open(&lx, &ectx, read_source, &source, 16);
            ph1_token t;
            uint32_t last = 0;
            int32_t line = 1;
            do {
                ph1_next_token(&lx, &t);
                // An offset equal to the last one passes; only a step backwards fails.
                if (t.offset < last || t.offset + t.length > lx.buffer_used || t.line < line || t.column < 1)
                    std::abort();
                last = t.offset;
                line = t.line;
            } while (t.kind != PXN_T_END);
            // Once the end token is seen, the buffer must hold the entire source byte for byte,
            // whatever the piece size and growth.
            if (lx.buffer_used != source.size || std::memcmp(lx.buffer_start, source.data, source.size) != 0)
                std::abort();
            ph1_lexer_close(&lx);
        },
        [&](int) {});
    kgeres(&host->ctx);
    if (code != 0)
        std::abort();
    // The call heap opened by hepcas inside the protected body is still held here, and goes back
    // before the teardown.
    if (ectx.call_heap)
        hepcac(&ectx, 0);
    // Teardown runs in the reverse order of psiins, psiinu and psiinp; the language environment
    // they were set up with ends last.
    psitrp(&host->ctx);
    psitru(&host->ctx, &ksess);
    psitrs(&host->ctx, &kinst);
    ls_env_end(env);
    return 0;
}
