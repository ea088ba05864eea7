// The version index of the drawing store: which of a table's layouts a stored module is read
// with. Modules stored at 20006 and 20007 keep NUL-terminated names and plain LONGID integers
// (the old layouts); every other version, older or newer, is read with the current ones.
#include "vgit.h"

extern "C" {

const int32_t vgitvers[4] = {20008, 20006, 20007, 20008};

int32_t vgitidx(const vgit_location *location) {
    const int32_t v = location->stored_graphics_version;
    for (int32_t i = 1; i <= 3; ++i) {
        if (v == vgitvers[i])
            return i;
        if (v < vgitvers[i])
            return i - 1;
    }
    return 0;
}

} // extern "C"
