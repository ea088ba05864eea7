// Fuzz target of the unit-file reader: the input is a whole unit file. A file the reader
// takes is loaded as a unit image, the way a host loads what it read.
#include "lurvick.h"
#include "quarro_session.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A unit image's length is a 4-byte word; the reader is bounded by the file, so keep inputs small.
    if (size == 0 || size > (1u << 20))
        return 0;
    TestSession t{false};
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!f)
        return 0;
    pss_file_buffer in{};
    uint32_t length = pssrdf(t.s, f, &in);
    if (length != 0) {
        plilob(t.s, nullptr, in.data, in.length, 0, 7);
        t.host.ops.free(t.s, t.s->host, in.data, in.size, 0, 1);
    }
    return 0;
}
