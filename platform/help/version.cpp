// The help library's version numbers.
#include "help.h"

// Stores each version number whose pointer is given; a null one is skipped.
extern "C" void hemvsn(uint16_t *major, uint16_t *minor, uint16_t *release, uint16_t *patch, uint16_t *port)
{
    const uint16_t numbers[5] = {4, 1, 0, 2, 0};
    // Must keep the order of numbers, as the loop pairs them by index.
    uint16_t *out[5] = {major, minor, release, patch, port};
    for (int i = 0; i < 5; ++i)
        if (out[i])
            *out[i] = numbers[i];
}
