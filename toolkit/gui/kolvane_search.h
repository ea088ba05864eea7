// The product file search along a caller's own list of directories rather than the product's
// search-path variable (slfindfile): the same names, language variants and kinds, the
// directories separated by ";", then the current directory.
#pragma once

#include "kolvane.h"

#ifdef __cplusplus
extern "C" {
#endif

int slfindfilein(sl_result *result, sl_search *search, int kind, const char *base, int language,
                 int suffix, const char *directories, char *path, size_t size);

#ifdef __cplusplus
}
#endif
