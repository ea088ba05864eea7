// The texts a debugger hands the engine: an assignment a user typed ("t(-5) := 'x';"), read
// by the value-text parser, and a stack snapshot's text from a debugger in another process,
// read back and printed. The first byte chooses which; neither may read outside the input.
#include "debugger.h"

#include "../../base/fuzz/fuzz_engine.h"

#include <cstring>

namespace {

void discard(void *, const char *, ...) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 16 * 1024)
        return 0;
    const char *text = reinterpret_cast<const char *>(data + 1);
    const uint32_t length = static_cast<uint32_t>(size - 1);
    if (data[0] % 2 == 0) {
        pbv_assignment *a = nullptr;
        if (pbv_parse_assignment(text, length, &a) == 0 && !a)
            std::abort();
        pbv_assignment_free(a);
        return 0;
    }
    fuzz_engine engine;
    pbb_print_snapshot_text(&engine.ectx, text, length, discard, nullptr);
    return 0;
}
