// Fuzz target: the open string's mode pass and full parse into a fresh slot, and the masked
// copy that traces show, over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_scratch.h"
#include "xa_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 600) return 0;
    FuzzScratch scratch(true);
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    static xa::Slot slots[xa::kSlots];
    static xa::Shared shared;
    std::memset(static_cast<void *>(slots), 0, sizeof slots);
    std::memset(&shared, 0, sizeof shared);
    std::strcpy(shared.trace_directory, ".");
    xa::xaogetmod(text.c_str());
    xa::xaopopni(text.c_str(), &slots[0], &shared, slots);
    char masked[256];
    xa::masked_open_string(text.c_str(), masked, sizeof masked);
    return 0;
}
