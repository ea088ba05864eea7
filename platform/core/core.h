// The project's stand-in for the maker's core library: the configuration-variable lookup,
// the platform query, text compares and copies, sorting, and the NUMBER and DATE services
// that callers across the suite import. Plain C-callable functions; no exception leaves them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- Configuration and platform -------------------------------------------------------

// Results of core_config_get besides a value's length.
enum {
    CORE_CONFIG_EMPTY = 0,        // the variable is set but has an empty value
    CORE_CONFIG_MISSING = -1,     // the variable does not exist
    CORE_CONFIG_TOO_SHORT = -2,   // the value does not fit the buffer; nothing usable written
};

// Looks a configuration variable up (configuration variables are environment variables).
// Writes the value into buffer (no NUL is added; callers end it at the returned length)
// and returns its length; or one of the codes above. status, when given, receives 0 when
// the variable exists and fits, non-zero otherwise.
int core_config_get(int *status, const char *name, size_t name_length, char *buffer,
                    size_t buffer_size);

enum { CORE_PLATFORM_CONSUMER = 1, CORE_PLATFORM_NT = 2 };
// The platform family: this system behaves as the NT family (2).
int core_platform_kind(void);

// ---- Texts ----------------------------------------------------------------------------

// Compares two NUL-terminated texts without regard to ASCII letter case: 0 when equal,
// otherwise -1 or 1 by the order of the first differing character (after lower-casing).
int core_text_compare_nocase(const char *a, const char *b);
// The same over at most count characters.
int core_text_compare_nocase_n(const char *a, const char *b, size_t count);

// Unsigned byte-string compare: negative, 0 or positive; a proper prefix sorts first.
int core_bytes_compare(const void *a, size_t a_length, const void *b, size_t b_length);

}
