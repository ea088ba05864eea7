// Moving a sound file's data block to a new offset behind a new header. The new file is built
// beside the old one and renamed over it, in pieces of bounded size: a crash midway leaves
// the old file whole, and a large file never needs a buffer as large as its data.
#include "sound_internal.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace mmsound {

int32_t relayout(ut_context *ctx, const mmrp_descriptor &file, const uint8_t *header, uint32_t header_length,
                 uint32_t old_offset, uint32_t data_length)
{
    if (file.kind != MMRP_FILE || !file.u.path.text)
        return MM_UNSUPPORTED;
    std::string path = file.u.path.length < 0 ? std::string(file.u.path.text)
                                              : std::string(file.u.path.text, size_t(file.u.path.length));
    for (char &c : path)
        if (c == '\\')
            c = '/';
    const std::string temporary = path + ".~mm" + std::to_string(getpid());
    mmrp_descriptor source_file = file;
    mmrp_stream *in = mmrpo(ctx, &source_file, "rb");
    if (!in)
        return MM_DATABASE;
    std::FILE *out = std::fopen(temporary.c_str(), "wb");
    int32_t status = out ? MM_OK : MM_DATABASE;
    if (status == MM_OK && std::fwrite(header, 1, header_length, out) != header_length)
        status = MM_DATABASE;
    if (status == MM_OK && !mmrps(ctx, in, int32_t(old_offset), 0))
        status = MM_DATABASE;
    std::vector<uint8_t> piece(1 << 16);
    for (uint32_t left = data_length; status == MM_OK && left;) {
        uint32_t n = left < piece.size() ? left : uint32_t(piece.size());
        if (mmrpr(ctx, in, n, piece.data()) != n || std::fwrite(piece.data(), 1, n, out) != n)
            status = MM_DATABASE;
        left -= n;
    }
    mmrpc(ctx, in);
    if (out) {
        if (std::fflush(out) != 0 || fsync(fileno(out)) != 0)
            status = MM_DATABASE;
        if (std::fclose(out) != 0)
            status = MM_DATABASE;
    }
    if (status == MM_OK && std::rename(temporary.c_str(), path.c_str()) != 0)
        status = MM_DATABASE;
    if (status != MM_OK)
        std::remove(temporary.c_str());
    return status;
}

} // namespace mmsound
