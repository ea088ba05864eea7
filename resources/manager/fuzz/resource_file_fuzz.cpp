// Opens an arbitrary file as a resource file and reads every resource's node tree, decodes the
// terminal definitions, logical attributes and product definitions among them, then runs the
// bytes through the stream reader directly.
#include <cstdint>
#include <cstdio>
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

const char *number_name(ut_context *, void *, int32_t number) { return number < 3 ? "m" : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20)) return 0;
    ut_context *ctx = utcnc();
    rem_startup s{};
    if (remsu(ctx, &s) != 0) return 0;

    rem_node *root = remncr(ctx);
    Bytes b{data, size, 0};
    remsnr(ctx, root, "v", &b, feed, number_name, 0);

    // The store keeps its log and shadow files where it stands: a scratch folder per input.
    FuzzScratch dir(true);
    const std::string path = dir.file("input.res");
    if (std::FILE *out = std::fopen(path.c_str(), "wb")) {
        bool written = std::fwrite(data, 1, size, out) == size;
        written = std::fclose(out) == 0 && written;
        rem_file_request q{0x03, path.c_str(), 0, nullptr, nullptr, 0};
        rem_resource_file *f = written ? remfop(ctx, &q) : nullptr;
        if (f) {
            int32_t n = remrno(ctx, f);
            rem_listing l;
            ut_tkstring terminal{const_cast<char *>("fuzz"), -1, 1};
            bool started = uttisu(ctx, nullptr, &terminal) == 0;
            for (int32_t i = 0; i < n && i < 64; ++i) {
                if (remrlh(ctx, f, i, &l, 1) != 1) continue;
                remrgc(ctx, f, l.name, l.type, root, "r");
                std::string type(l.type, strnlen(l.type, 32));
                if (type == "termdef" && started) {
                    // Read as the definition of a terminal of that name.
                    ut_tkstring name{l.name, static_cast<int32_t>(strnlen(l.name, 32)), 1};
                    uttsd(ctx);
                    started = uttisu(ctx, f, &name) == 0;
                    if (!started) started = uttisu(ctx, nullptr, &terminal) == 0;
                } else if (type == "lalist" && started) {
                    utt_attr_list list;
                    if (uttlall(ctx, nullptr, f, l.name, &list) == 0) uttlalf(ctx, &list);
                } else if (type == "logicalattr" && started) {
                    utt_logical_attr a;
                    if (uttlal(ctx, nullptr, f, l.name, &a) == 0) remcfr(ctx, a.pattern.text);
                }
            }
            if (started) {
                int32_t count = 0;
                utt_productdef *defs = nullptr;
                if (uttpdg(ctx, f, 0x3F, &count, &defs) == 0) uttpdf(ctx, count, defs);
                uttsd(ctx);
            }
            remfcl(ctx, f);
        }
    }
    remndy(ctx, root, nullptr);
    remsd(ctx);
    utcnd(ctx);
    return 0;
}
