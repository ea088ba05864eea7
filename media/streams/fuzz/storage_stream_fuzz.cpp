// Fuzz target: a storage stream over a memory segment and one over a file, each driven by the
// same arbitrary sequence of reads, writes, seeks and tells in any open mode. Each step is a
// byte of operation and mode, then a 16-bit count or offset. Nothing may crash, hang or leak,
// and a read may bring no more than was asked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "mm_stream.h"

namespace {

void drive(ut_context *ctx, const mmrp_descriptor &d, const uint8_t *data, size_t size)
{
    static const char *const kModes[] = {"r", "w", "a", "r+", "w+", "a+", "rb", "wb+"};
    mmrp_stream *s = mmrpo(ctx, &d, kModes[data[0] % 8]);
    if (!s)
        return;
    std::vector<uint8_t> buffer(65536 + 1);
    for (size_t at = 1; at + 3 <= size; at += 3) {
        const uint8_t op = data[at];
        const uint16_t value = static_cast<uint16_t>(data[at + 1] | data[at + 2] << 8);
        switch (op % 4) {
        case 0:
            if (mmrpr(ctx, s, value, buffer.data()) > value)
                std::abort();
            break;
        case 1:
            mmrpw(ctx, s, value, buffer.data());
            break;
        case 2:
            mmrps(ctx, s, static_cast<int16_t>(value), op >> 6);
            break;
        default:
            mmrpt(ctx, s);
            break;
        }
    }
    mmrpc(ctx, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 3 * 512 + 1)
        return 0;
    ut_context *ctx = utcnc();
    mmrp_descriptor segment{};
    segment.kind = MMRP_SEGMENT;
    segment.u.segment = mmmmsa(ctx, 64, nullptr);
    if (segment.u.segment) {
        drive(ctx, segment, data, size);
        mmmmsf(ctx, segment.u.segment);
    }
    const char *folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/stream-fuzz.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) {
        close(fd);
        mmrp_descriptor file{};
        file.kind = MMRP_FILE;
        file.u.path = mm_toolkit_string{path.data(), static_cast<int32_t>(path.size()), 0};
        drive(ctx, file, data, size);
        unlink(path.c_str());
    }
    utcnd(ctx);
    return 0;
}
