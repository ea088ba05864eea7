// Fuzz target: a crafted registry file opened as the process, collection and registration-
// id registries, walked with the iterators and used for one allocation and one id chain.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "epcreg.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    FuzzScratch scratch(true);
    const std::string name = scratch.path() + "/registry.dat";
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    setenv("VUR_COL", name.c_str(), 1);
    setenv("VUR_PRO", name.c_str(), 1);
    setenv("VUR_REGID", name.c_str(), 1);
    uint8_t *record = nullptr;
    for (int i = 0; i < 64 && !epcst_take(epccol_next_used(&epcgcolcxt, &record)); ++i) {
    }
    record = nullptr;
    for (int i = 0; i < 64 && !epcst_take(epcpro_next_used(&epcgprocxt, &record)); ++i) {
    }
    uint8_t *claimed = nullptr;
    if (!epcst_take(epcpro_add(&epcgprocxt, &claimed)))
        epcst_free(epcpro_delete(&epcgprocxt, claimed));
    uint32_t chain = 0, id = 0;
    for (uint32_t key = 28; key < 28 + 3 * 288; key += 288) {
        epcst_free(epcrid_add(&epcgridcxt, key, &chain, 0, 0, 1, 2, "fuzz", &id, nullptr));
        epcst_free(epcrid_remove_all(&epcgridcxt, key, &chain));
    }
    epcst_free(epccol_close(&epcgcolcxt));
    epcst_free(epcpro_close(&epcgprocxt));
    epcst_free(epcrid_close(&epcgridcxt));
    return 0;
}
