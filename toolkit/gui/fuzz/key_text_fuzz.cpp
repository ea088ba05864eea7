// Key texts as key-binding and menu definitions spell them ("Shift+Control+F1"): parsed
// into key records, modifier bits and key codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kolvane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    ui_string input{text.data(), int32_t(text.size()), 0};
    ui_key key{};
    if (uikyfn(nullptr, &input, &key) == 0 && key.code) {
        // Without an application there is no allocator for a composed text; the parse is
        // what outside input reaches.
        (void)uikycts(nullptr, key.code);
    }
    uint32_t bits = 0;
    (void)uikymfn(nullptr, &input, &bits);
    uint32_t code = 0;
    (void)uikycfn(nullptr, &input, &code);
    return 0;
}
