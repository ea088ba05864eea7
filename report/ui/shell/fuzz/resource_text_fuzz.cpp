// Reads arbitrary bytes as the resource file's text form into a fresh resource file; every
// resource it manages to write is read back.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_scratch.h"
#include "rem.h"
#include "resource_text.h"
#include "ut_context.h"

// Builds a fresh resource file from the input, lists what reached it and loads each listed
// resource into a node of its own. The context, the resource manager and the file are set up for
// each input and taken down in reverse order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Inputs of up to 65536 bytes are taken; longer ones are passed over.
    if (size > 1 << 16)
        return 0;
    FuzzScratch scratch;
    const std::string path = scratch.file("f.res");
    ut_context *ctx = utcnc();
    rem_startup start{};
    if (!ctx || remsu(ctx, &start) != 0)
        return 0;
    rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 0};
    if (rem_resource_file *file = remfcr(ctx, &request)) {
        std::string error;
        // The result is not tested, because resources finished before a bad line are already in
        // the file and are still read back.
        shell::resource_text_build(ctx, file, reinterpret_cast<const char *>(data), size, &error);
        int32_t count = 0;
        rem_listing *listing = nullptr;
        if (remrlst(ctx, file, &count, &listing) == 0 && listing) {
            for (int32_t i = 0; i < count; ++i) {
                rem_node *n = remncr(ctx);
                // "c" is the label under which the build writes its content.
                if (n && remnct(ctx, n, "c"))
                    remrgc(ctx, file, listing[i].name, listing[i].type, n, "c");
                if (n)
                    remndy(ctx, n, nullptr);
            }
            remcfr(ctx, listing);
        }
        remfcl(ctx, file);
    }
    remsd(ctx);
    utcnd(ctx);
    return 0;
}
