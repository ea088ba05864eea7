// Fuzz target for the text scanners: the first byte chooses the character set (single-byte or
// UTF-8), the next two the start and end separators, and the rest is the text that the
// separator scanner, the number scanner and the qualified-name splitter cut up.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hasquel.h"
#include "langsupport.h"

namespace {

uint32_t allocate(void *, void **result, size_t size) {
    *result = std::malloc(size);
    return 0;
}
void release(void *, void *block) { std::free(block); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3 || size > 4096)
        return 0;
    std::vector<unsigned char> memory(ls_env_size() + 64);
    ls_env *env = reinterpret_cast<ls_env *>(memory.data());
    if (ls_env_init(env, (data[0] & 1) ? "AMERICAN_AMERICA.UTF8" : "AMERICAN_AMERICA.WE8ISO8859P1") != 0)
        return 0;
    graphics_context ctx{};
    ctx.language = ls_env_default_handle(env);
    ctx.language_env = env;
    ctx.allocate = allocate;
    ctx.release = release;
    const std::string text(reinterpret_cast<const char *>(data + 3), size - 3);

    char out[64];
    ls_scan cursor{};
    ls_scan_read(&cursor, text.data(), text.size(), ctx.language, env);
    while (vgusss(&ctx, out, static_cast<int32_t>(data[0] >> 2) % 64, &cursor, data[1], data[2]) == 0 &&
           ls_scan_step(&cursor) != 0) {
    }
    ls_scan_read(&cursor, text.data(), text.size(), ctx.language, env);
    int32_t number = 0;
    vgussn(&ctx, &number, &cursor, data[1]);

    const std::string terminated = text.c_str();
    char *name = nullptr, *owner = nullptr;
    vgusex(&ctx, &name, &owner, terminated.c_str());
    release(nullptr, name);
    release(nullptr, owner);
    ls_env_end(env);
    return 0;
}
