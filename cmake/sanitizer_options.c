/* The sanitizers' settings built into every program of the sanitized tree, so that a test
 * program or a tool run by hand (plain ctest, a test binary from a shell with nothing set)
 * behaves as under scripts/test. ASAN_OPTIONS and UBSAN_OPTIONS given in the environment are
 * read after these and override them one by one; a program that defines its own settings
 * (a test that needs refused allocations to come back empty) has those alone: its target's
 * QUENDAL_OWN_SANITIZER_OPTIONS property keeps this file out of it.
 *
 * The installer's core library carries its own copy of the resource store's objects, kept to
 * itself by its version script; clang's runtime counts that copy as a second definition in a
 * program that links both, so only definitions of different sizes are reported. */

const char *__asan_default_options(void)
{
    return "detect_leaks=1:abort_on_error=0:detect_odr_violation=1"
#ifdef QUENDAL_SYMBOLIZER
           /* clang's runtime does not find the symbolizer under its versioned name by itself */
           ":external_symbolizer_path=" QUENDAL_SYMBOLIZER
#endif
        ;
}

const char *__ubsan_default_options(void)
{
    return "print_stacktrace=1:halt_on_error=1"
#ifdef QUENDAL_SYMBOLIZER
           ":external_symbolizer_path=" QUENDAL_SYMBOLIZER
#endif
        ;
}
