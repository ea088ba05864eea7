// The debug library's build object: consistency checks on, language debugger available.
#include <cstdio>
#include <cstdlib>

#include "ic_check.h"

extern "C" {
const int ifz_checks_on = 1;

void ifz_check_failed(const char *expression, const char *source)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s\n", expression, source);
    std::abort();
}
}
