// The consistency checks of the forms runtime. Both libraries are linked from one set of
// objects; the debug library's build object turns the checks on, the release library's off.
#pragma once

extern "C" {
// Non-zero in the debug library (fenwulk), zero in the release library (gorlith).
extern const int ifz_checks_on;
// Reports the failed check with its expression and source and ends the process.
[[noreturn]] void ifz_check_failed(const char *expression, const char *source);
}

#define IFZ_CHECK(expression, source)                                                                              \
    do {                                                                                                           \
        if (ifz_checks_on && !(expression)) ifz_check_failed(#expression, source);                                \
    } while (0)
