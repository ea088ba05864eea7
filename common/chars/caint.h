// Helpers shared by several files of the common area and not exported.
#pragma once

#include <stdint.h>

// First start >= `start` at which the m pattern bytes occur in text[0..n), or -1 (m >= 2).
int64_t ca_find_bytes(const unsigned char *text, uint32_t n, const unsigned char *pattern,
                      uint32_t m, uint32_t start);
