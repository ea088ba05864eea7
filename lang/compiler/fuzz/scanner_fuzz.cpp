// Fuzz target of the scanner: scans any bytes as a unit's source, once as a single-byte and
// once as a UTF-8 source, with flagging on, freeing each token's host-memory text.
#include "lurvick.h"
#include "quarro_session.h"

#include "langsupport.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Bytes {
    const uint8_t *data;
    size_t size, at;
};

int32_t read_bytes(runtime_session *, void *host)
{
    auto *b = static_cast<Bytes *>(host);
    return b->at < b->size ? b->data[b->at++] : -1;
}

void scan_all(TestSession &t, const uint8_t *data, size_t size)
{
    runtime_session *s = t.s;
    mark_heap heap{};
    hepcre(s, &heap, 512, 512);
    hepmar(s, &heap);
    Bytes src{data, size, 0};
    ph1_lexer lx{};
    check_of(s, [&] {
        ph1_init_lexer(s, &lx, &heap, read_bytes, &src);
        lx.flagging = 1;
        for (size_t n = 0; n <= size + 1; ++n) {
            ph1_scan(&lx);
            if (lx.current_text)
                pmpfre(s, lx.current_text, 0, 2);
            lx.current_text = nullptr;
            if (lx.token_code == PH1_END)
                break;
        }
    });
    hepdes(s, &heap);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    TestSession plain(false);
    scan_all(plain, data, size);
    TestSession utf8(false);
    ls_env *env = utf8.session.language_env;
    ls_env_end(env);
    ls_env_init(env, "AMERICAN_AMERICA.UTF8");
    utf8.s->language = ls_env_default_handle(env);
    scan_all(utf8, data, size);
    return 0;
}
