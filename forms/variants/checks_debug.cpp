// The debug library's build object: consistency checks on, language debugger available.
#include "ca_check.h"

extern "C" {
const int ifz_checks_on = 1;

void ifz_check_failed(const char *expression, const char *source)
{
    ca_check_failed(expression, source);
}
}
