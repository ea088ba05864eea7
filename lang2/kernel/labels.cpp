// The security-label calls of a system that keeps no labels: comparisons are false and
// bounds leave the caller's result as it was, each reporting success.
#include "kernel_services.h"

extern "C" {

int szlcmp(uint32_t *status, const void *, const void *, int, uint8_t *result)
{
    *status = 0;
    *result = 0;
    return 1;
}

int szlglb(uint32_t *status, const void *, const void *, void *)
{
    *status = 0;
    return 1;
}

int szllub(uint32_t *status, const void *, const void *, void *)
{
    *status = 0;
    return 1;
}

} // extern "C"
