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

// Forgets that the process's language settings were read.
void clear_settings_read();

}  // namespace ulsm
