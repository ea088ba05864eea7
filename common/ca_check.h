// Consistency checks: conditions that no correct run can break. A broken one stops the process
// at once, naming the expression and where it stands, before the damage spreads into files,
// pages or rows.
//
//   CA_DEBUG_CHECK(expression)     checked in debug builds (NDEBUG not defined), gone otherwise
//   IFZ_CHECK(expression, source)  checked where the library the objects are linked into says
//                                  so: one set of objects makes a checking library and one
//                                  without the checks, each with its own build object defining
//                                  ifz_checks_on and ifz_check_failed (the forms runtime's
//                                  fenwulk and gorlith)
#pragma once

#include <cstdio>
#include <cstdlib>

extern "C" {
// Non-zero in a checking library, zero in the one without the checks.
extern const int ifz_checks_on;
// Reports the failed check with its expression and source and ends the process.
[[noreturn]] void ifz_check_failed(const char *expression, const char *source);

// The report of a failed debug check: the expression and its source file, then an abort, so
// that a debugger or the sanitizer's report stops where the check failed.
[[noreturn]] inline void ca_check_failed(const char *expression, const char *source)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s\n", expression, source);
    std::abort();
}
}

#define IFZ_CHECK(expression, source)                                                                              \
    do {                                                                                                           \
        if (ifz_checks_on && !(expression)) ifz_check_failed(#expression, source);                                \
    } while (0)

#ifdef NDEBUG
// Unevaluated, so that what only a check reads still counts as used.
#define CA_DEBUG_CHECK(expression) ((void)sizeof(!(expression)))
#else
#define CA_DEBUG_CHECK(expression)                                                                                 \
    do {                                                                                                           \
        if (!(expression)) ca_check_failed(#expression, __FILE__);                                                 \
    } while (0)
#endif
