// Fuzz target: a user preference file from outside input, read, looked up, written back and
// read again, in a scratch folder named through CA_UPREFS and CA_GPREFS.
#include "ca_prefs.h"
#include "sosd/sca_env.h"
#include "fuzz_scratch.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    FuzzScratch dir;
    setenv("CA_UPREFS", dir.path().c_str(), 1);
    setenv("CA_GPREFS", dir.path().c_str(), 1);
    ca_context *c = caxcreate(nullptr);
    char name[1024];
    if (scapfn(name, sizeof name, 0x2000) == 0) {
        if (FILE *f = std::fopen(name, "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        for (int round = 0; round < 2; round++) {
            cap_handle *h = nullptr;
            uint16_t status = capopen(c, "runner", &h);
            if (h) {
                caperrlin(h, status);
                for (const char *key : {"copies", "colour", "mode", "a"}) {
                    ca_list *out = nullptr;
                    capget(h, key, 0, nullptr, &out);
                    if (out)
                        calpdestroy(c, out);
                }
                capwrite(h);
                capclose(h);
            }
        }
    }
    caxdestroy(c);
    return 0;
}
