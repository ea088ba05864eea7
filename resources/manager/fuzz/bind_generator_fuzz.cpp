// Reads two node-tree streams from arbitrary bytes, a "componentfamily" tree and a
// "bindings" tree, and runs the bind-table generator over them: for the top component, for
// a named component and for a group, whose leaves it writes into a scratch resource file.
// Input: two bytes giving the length of the first stream, the first stream, the second.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_scratch.h"
#include "rem.h"
#include "utt.h"

namespace {

struct Bytes {
    const uint8_t *data;
    size_t size, at;
};

int32_t feed(ut_context *, void *cookie, int32_t capacity, rem_reader *reader)
{
    auto *b = static_cast<Bytes *>(cookie);
    size_t n = b->size - b->at < static_cast<size_t>(capacity) ? b->size - b->at : capacity;
    if (n) std::memcpy(rem_reader_buffer(reader), b->data + b->at, n);
    b->at += n;
    return static_cast<int32_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > (1u << 16)) return 0;
    size_t first = size_t(data[0]) << 8 | data[1];
    if (first > size - 2) first = size - 2;
    ut_context *ctx = utcnc();
    rem_startup s{};
    if (remsu(ctx, &s) != 0) return 0;

    rem_node *root = remncr(ctx);
    Bytes f{data + 2, first, 0}, b{data + 2 + first, size - 2 - first, 0};
    remsnr(ctx, root, "f", &f, feed, nullptr, 0);
    remsnr(ctx, root, "b", &b, feed, nullptr, 0);
    rem_node *family = remnfd(ctx, root, "f");
    rem_node *bindings = remnfd(ctx, root, "b");
    if (family && bindings) {
        FuzzScratch scratch(true);  // the store writes its shadow file where it stands
        std::string path = scratch.file("gen.res");
        rem_file_request q{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        rem_resource_file *file = remfcr(ctx, &q);
        for (const char *component : {"forms", "field", "editor"}) {
            for (int32_t list_flag : {0, 1}) {
                rem_node *out = remncr(ctx);
                utt_gen_error error{};
                utt_gen_request r{ctx, file, "vt220", "forms", component, list_flag, out, family, bindings, &error};
                uttgen(&r, &error);
                uttgbi(&r, &error, out, "t");
                remcfr(ctx, error.text);
                remndy(ctx, out, nullptr);
            }
        }
        if (file) remfcl(ctx, file);
    }
    remndy(ctx, root, nullptr);
    remsd(ctx);
    utcnd(ctx);
    return 0;
}
