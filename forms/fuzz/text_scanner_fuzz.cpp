// Fuzz target: the runtime's text scanners over any text: a version read and formatted again,
// the text split into command-line words, and its bind references.
#include <cstdint>
#include <string>

#include "icv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    const char *t = text.c_str();
    uint32_t packed = 0;
    char shown[64];
    for (int32_t form = 0; form < 2; ++form) {
        icv_parse_version(t, &packed, form);
        icv_format_version(packed, shown, sizeof shown, form);
    }
    int32_t count = 0;
    char **words = nullptr;
    if (iczmcv_split_words(t, &count, &words) == 0) iczmcv_free_words(words, count);
    size_t total = 0;
    icv_scan_bind_references(
        t, &count,
        [](void *sum, const char *name, size_t length) {
            *static_cast<size_t *>(sum) += length + (name[0] == 0);
            return int32_t(0);
        },
        &total);
    return 0;
}
