// Fuzz target: SQL text from outside input tokenized and parsed in the dialect the first
// byte picks, then every tree operation over the result: searches, leaf walks, source
// texts, normalised texts and cutting out the set-operator tail.
//
// A statement whose nested operands make backtracking run away spends the parser's whole
// work budget before it is refused; inputs with more than twelve opening parentheses are
// skipped so that the fuzzer does not spend most of its time on such runs.
#include "query_internal.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

void heap_free(void *block) { std::free(block); }
void *heap_resize(void *block, size_t size) { return std::realloc(block, size); }

uint8_t drop_comments(uintptr_t, const char *, uint32_t, uint32_t code, uint32_t *)
{
    return code == 393 || code == 395 ? 3 : 1;
}

void release(ro_memory &memory, char *text)
{
    if (text)
        memory.free(text);
}

void exercise(ca_context *c, ro_memory &memory, roa_node *root)
{
    char *text = nullptr;
    roaglf(nullptr, c, &memory, root, &text);
    release(memory, text);
    for (uint8_t strip = 0; strip < 2; strip++) {
        text = nullptr;
        roaolf(nullptr, c, &memory, root, nullptr, strip, strip, &text);
        release(memory, text);
    }
    const uint32_t kinds[] = {ROA_K_S, ROA_K_S2, ROA_K_WHE, ROA_K_OCBY, ROA_K_GBY, ROA_K_OBY, ROA_K_SL, ROA_K_FN};
    for (uint32_t kind : kinds) {
        roa_node *first = nullptr, *last = nullptr, *child = nullptr;
        roafnd(nullptr, c, &memory, root, kind, &first);
        roafndl(nullptr, c, &memory, root, kind, &last);
        roafndch(nullptr, c, &memory, first, kind, &child);
        text = nullptr;
        roagbnlf(nullptr, c, &memory, root, last, &text);
        release(memory, text);
        int32_t a = 0, b = 0;
        roalmt(nullptr, c, &memory, last, &a);
        roarmt(nullptr, c, &memory, last, &b);
    }
    roa_node *cut = nullptr;
    if (roactnd(nullptr, c, &memory, root, ROA_K_S5, &cut) == 0 && cut) {
        text = nullptr;
        roaglf(nullptr, c, &memory, root, &text);
        release(memory, text);
        roafre(nullptr, c, &memory, cut);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 2048)
        return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    text = text.c_str();
    if (std::count(text.begin(), text.end(), '(') > 12)
        return 0;
    uint32_t dialect = data[0] % 3;
    ca_context *c = caxcreate(nullptr);
    ro_memory memory{heap_free, heap_resize};
    caka_request request{};
    request.mask = CAKA_REQ_TEXT | CAKA_REQ_WEIGHT | CAKA_REQ_MODE | CAKA_REQ_CALLBACK | CAKA_REQ_CBARG |
                   CAKA_REQ_STATE | CAKA_REQ_DIALECT;
    request.text = text.c_str();
    request.callback = data[0] & 4 ? drop_comments : nullptr;
    request.dialect = dialect;
    ca_token_stream *stream = cakacreate(c, &request);
    if (stream) {
        roa_node *root = nullptr;
        if (roaslt(nullptr, c, &memory, stream, dialect, &root) == 0 && root)
            exercise(c, memory, root);
        roafre(nullptr, c, &memory, root);
        cakpdestroy(c, stream);
    }
    caxdestroy(c);
    return 0;
}
