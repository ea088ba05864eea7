// Source text from anywhere through the scanner and then the parser, which builds the tree of
// a unit, and the tree's dump: the first byte picks the session's character set and how many
// bytes each read of the host's source gives, the rest is the source. Every token must lie
// inside the bytes read, in order, a parse must end, and no kernel error may escape; the one
// internal error allowed is a unit with more nodes than a unit can hold.
#include "front.h"

#include "../../base/fuzz/fuzz_engine.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Source {
    const uint8_t *data;
    size_t size, at;
    uint32_t piece;
};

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

intptr_t ignore_message(psi_engine_context *, uint32_t, ...) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    ls_handle utf8{};
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[1] = ignore_message;
    fuzz_engine engine(callbacks);
    kg_test_host *host = engine.host.get();
    psi_engine_context &ectx = engine.ectx;
    const char setting[] = "AMERICAN_AMERICA.UTF8";
    if (data[0] & 0x80) {
        if (!ls_handle_from_text(setting, sizeof setting - 1, &utf8, engine.env))
            std::abort();
        ectx.language = &utf8;
    }
    Source source{data + 1, size - 1, 0, (data[0] & 0x7Fu) + 1};
    const int code = kge_protected(
        &host->ctx,
        [&] {
            hepcas(&ectx);
            ph1_lexer_state lx;
            ph1_lexer_open(&lx, &ectx, read_source, &source, 16);
            ph1_token t;
            uint32_t last = 0;
            int32_t line = 1;
            do {
                ph1_next_token(&lx, &t);
                if (t.offset < last || t.offset + t.length > lx.buffer_used || t.line < line || t.column < 1)
                    std::abort();
                last = t.offset;
                line = t.line;
            } while (t.kind != PXN_T_END);
            if (lx.buffer_used != source.size || std::memcmp(lx.buffer_start, source.data, source.size) != 0)
                std::abort();
            ph1_lexer_close(&lx);
            pl_library_unit *unit = pkalu(&ectx, nullptr);
            pkamh2(&ectx, unit, 1u << PK_SET_DIANA, 0, 0);
            ectx.unit = unit;
            Source again{data + 1, size - 1, 0, source.piece};
            pxn_parse(&ectx, read_source, &again);
            size_t dumped = 0;
            ph1_tree_text(&ectx, pl_udp(&ectx, unit), [](void *d, const char *, uint32_t n) { *static_cast<size_t *>(d) += n; },
                          &dumped);
        },
        [&](int) {});
    kgeres(&host->ctx);
    if (code != 0 && !(code == 6544 && ectx.internal_error == 2704))
        std::abort();
    return 0;
}
