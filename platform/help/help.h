// The project's stand-in for the help library the runtime opens its help files with; the
// runner only asks it for its version so far.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The library's five version numbers: major, minor, release, patch, port.
void hemvsn(uint16_t *major, uint16_t *minor, uint16_t *release, uint16_t *patch, uint16_t *port);

#ifdef __cplusplus
}
#endif
