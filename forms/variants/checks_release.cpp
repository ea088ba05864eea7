// The release library's build object: no consistency checks and no language debugger.
#include <cstdlib>

#include "ca_check.h"

extern "C" {
const int ifz_checks_on = 0;

void ifz_check_failed(const char *, const char *)
{
    std::abort();
}
}
