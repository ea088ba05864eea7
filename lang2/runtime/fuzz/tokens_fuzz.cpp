// Arbitrary token streams handed to the stand-alone parse driver, as a host that scans the text
// itself hands them: every run ends with a status, every block the driver took goes back, and
// every token fetched but the accepting end is released. Input: two bytes a token, its kind.
#include "mcode.h"

#include "langsupport.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct token_host {
    std::vector<uint8_t> records;   // 12 bytes a token
    size_t next = 0, fetched = 0, released = 0;
    long blocks = 0;
    static intptr_t token(void *, void *host, uint32_t code, const void *, uint32_t, uint32_t, uint32_t)
    {
        token_host *h = static_cast<token_host *>(host);
        if (code == 1) {
            if (h->next * 12 >= h->records.size())
                return 0;
            ++h->fetched;
            return reinterpret_cast<intptr_t>(h->records.data() + 12 * h->next++);
        }
        if (code == 64)
            ++h->released;
        return 0;
    }
    static void *allocate(void *host, uint32_t size)
    {
        ++static_cast<token_host *>(host)->blocks;
        return std::calloc(1, size);
    }
    static intptr_t release(void *host, void *block)
    {
        --static_cast<token_host *>(host)->blocks;
        std::free(block);
        return 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    std::unique_ptr<unsigned char[]> storage{new unsigned char[ls_env_size() + 16]};
    ls_env *env = reinterpret_cast<ls_env *>(storage.get());
    if (ls_env_init(env, "AMERICAN_AMERICA.US7ASCII") != 0)
        std::abort();
    token_host host;
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint8_t r[12] = {};
        r[2] = data[i];
        r[3] = data[i + 1];
        r[4] = static_cast<uint8_t>(i);
        host.records.insert(host.records.end(), r, r + 12);
    }
    const char *name = "fuzz";
    uint8_t status = 77;
    quarro(0, &host, 0, 0, &name, 0, nullptr, nullptr, 0, size % 2, token_host::token, token_host::allocate,
           token_host::release, nullptr, &status, 0, ls_env_default_handle(env), env);
    if (host.blocks != 0 || (status != 0 && status != 254 && status != 255) || host.released > host.fetched ||
        host.fetched > host.records.size() / 12)
        std::abort();
    ls_env_end(env);
    return 0;
}
