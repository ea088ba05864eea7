// Metafiles: the bytes are read as a metafile and, on their own or as a metafile picture, played
// into a small context at its size and at another rectangle. Nothing may read outside the bytes.
#include <cstddef>
#include <cstdint>

#include "win_dc.h"
#include "win_metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    if (win_metafile *mf = win_metafile_from_bits(data, size)) {
        win_dc *dc = win_dc_create(48, 32);
        win_metafile_play(dc, mf, 0, 0, 48, 32);
        win_metafile_play(dc, mf, -5, 40, 20, 2);
        win_dc_destroy(dc);
        win_metafile_delete(mf);
    }
    return 0;
}
