// What the core services' own parts use of the language data beyond the exported calls:
// character-set objects by handle and by name, and the conversion of a text between them.
#pragma once

#include "ulsmere.h"

#include <stddef.h>

namespace ulsm {

struct Charset {
    uint16_t number;
    const char *name;
};

const Charset *charset_of(const lxhnd *handle);
// Compared without regard to ASCII case; null when the data has no such set.
const Charset *charset_by_name(const char *name);

// Converts `source` from one set to the other into at most `size` bytes and returns the bytes
// written; a missing set gives status 8 and a plain copy, a source that does not fit status 6.
size_t convert(char *destination, const Charset *to, size_t size, const char *source, const Charset *from,
               size_t length, lxctx *context);

// Sets one parameter of a handle from a text value (not terminated) by its item code: 69
// currency, 70 ISO currency, 71 numeric characters, 72 monetary characters, 73 list
// separator, 74 debit, 75 credit, 76 date format, 77 date language, 78 territory, 79
// character set, 80 sort, 81 calendar, 85 language, 108 storage order. With `take_part` a
// name is taken from its part of a language_territory.charset text; with `allow_default` a
// name not in the data falls back and an empty text restores the territory's value.
// Returns 1 when set, 0 when refused.
int set_parameter(lxhnd *handle, const char *value, size_t length, int code, bool take_part, bool allow_default,
                  lxctx *context);

// Forgets that the process's language settings were read.
void clear_settings_read();

}  // namespace ulsm
