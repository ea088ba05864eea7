// IDM text from arbitrary bytes, as a debugger host sends it: the reader must build a graph
// or end in 79210 or 79214, and a graph it builds must write out and read back the same.
#include "istrond.h"

#include "kg_test_host.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The kind has to be the first two bytes, because the reader and the writer take it from there and
// not through a described field. The fields cover all four field types, and the two pointers let a
// graph branch, share a node or loop back.
struct item {
    uint16_t kind;
    uint8_t small;
    uint16_t half;
    uint32_t word;
    void *left;
    void *right;
};
struct leaf {
    uint16_t kind;
    uint32_t word;
    void *back;
};
const pbb_field item_fields[] = {{PBB_U8, offsetof(item, small)},
                                 {PBB_U16, offsetof(item, half)},
                                 {PBB_U32, offsetof(item, word)},
                                 {PBB_POINTER, offsetof(item, left)},
                                 {PBB_POINTER, offsetof(item, right)}};
// The order of the fields is their order in the text: a leaf holding 7 with a null back pointer is
// the lines K 2, V 7 and N.
const pbb_field leaf_fields[] = {{PBB_U32, offsetof(leaf, word)}, {PBB_POINTER, offsetof(leaf, back)}};
// A kind's number is its index here. Kind 0 has size 0, so the reader refuses it; each field count
// must match its array.
const pbb_kind kinds[] = {{0, nullptr, 0}, {sizeof(item), item_fields, 5}, {sizeof(leaf), leaf_fields, 2}};
const pbb_description description = {kinds, 3};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint32_t sizes[4] = {0, 64, 256, 1024};
    static const uint32_t heap_kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};
    auto host = std::make_unique<kg_test_host>();
    host->make_top();
    alignas(kg_heap) unsigned char heap_storage[KGH_HEAP_SIZE(4)];
    auto *heap = reinterpret_cast<kg_heap *>(heap_storage);
    kghini(&host->ctx, heap, 4096, host->ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4, sizes,
           heap_kinds, 0, "call heap");
    // Reading and writing both take their memory from the call heap and require it to be set.
    psi_engine_context ectx{};
    ectx.kctx = &host->ctx;
    ectx.call_heap = heap;
    ectx.raise_suppressed = 0;
    std::string first, second;
    int32_t error = 0;
    const int code = kge_protected(
        &host->ctx,
        [&] {
            pbb_text_state r{&ectx, {}, data, data + size};
            void *root = pbb_read_sequences(&ectx, &description, pbb_text_reader, &r);
            pbb_text_state w{&ectx, {}, nullptr, nullptr};
            bamini(&ectx, LIS_CALL_HEAP, &w.buffer);
            pbbgtf_collect(&ectx, root, &description, pbb_text_writer, &w);
            first.assign(reinterpret_cast<const char *>(w.buffer.start), reinterpret_cast<const char *>(w.buffer.cursor));
            // The two written texts are compared, not the input with a text, since the input may
            // differ harmlessly: V 300 for the one-byte field is stored as 44 and written as V 44.
            pbb_text_state again{&ectx, {}, w.buffer.start, w.buffer.cursor};
            void *copy = pbb_read_sequences(&ectx, &description, pbb_text_reader, &again);
            pbb_text_state w2{&ectx, {}, nullptr, nullptr};
            bamini(&ectx, LIS_CALL_HEAP, &w2.buffer);
            pbbgtf_collect(&ectx, copy, &description, pbb_text_writer, &w2);
            second.assign(reinterpret_cast<const char *>(w2.buffer.start),
                          reinterpret_cast<const char *>(w2.buffer.cursor));
        },
        [&](int) { error = ectx.internal_error; });
    kgeres(&host->ctx);
    if (code == 0 && first != second)
        std::abort();
    // An error passes only as code 6544 together with one of the two expected numbers.
    if (code != 0 && (code != 6544 || (error != 79210 && error != 79214)))
        std::abort();
    // The nodes of both graphs came from this heap and are not freed one by one.
    kghfrh(&host->ctx, heap);
    return 0;
}
