// Fuzz target: arbitrary bytes opened as a compound file, as the object store opens one: the
// header, the sector tables, the directory and the stream "CONTENTS" read whole; and, as the
// report's object storage opens one in memory, every sub-storage walked and the whole written
// out again; and opened for writing, changed and committed, after which it must read again.
// Nothing may crash, hang or leak, whatever sector numbers and sizes the file claims.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "compound_file.h"

namespace {

void walk(cf_storage *stg, int depth)
{
    char name[64];
    int is_storage = 0;
    for (size_t i = 0; depth < 8 && cf_element(stg, i, name, sizeof name, &is_storage) == 0; i++)
        if (is_storage)
            if (cf_storage *sub = cf_storage_open(stg, name)) {
                walk(sub, depth + 1);
                cf_release(sub);
            }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    if (cf_storage *stg = cf_open_memory(data, size, 0)) {
        walk(stg, 0);
        void *image = nullptr;
        size_t length = 0;
        if (cf_image(stg, &image, &length) == 0)
            free(image);
        cf_release(stg);
    }
    const char *folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/compound-fuzz.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written && cf_is_compound(path.c_str()) == 0)
        if (cf_storage *stg = cf_open(path.c_str(), 0)) {
            if (cf_stream *stm = cf_stream_open(stg, "CONTENTS")) {
                const int64_t n = cf_stream_size(stm);
                if (n >= 0 && n <= (1 << 22)) {
                    std::vector<uint8_t> bytes(static_cast<size_t>(n) + 1);
                    cf_stream_read(stm, 0, bytes.data(), static_cast<size_t>(n));
                    cf_stream_read(stm, n / 2, bytes.data(), bytes.size());
                }
                cf_stream_release(stm);
            }
            cf_release(stg);
        }
    // Opened for writing, as a container opens its file: a stream changed in place, the file
    // committed over whatever its tables claimed, and read again.
    if (written && cf_is_compound(path.c_str()) == 0)
        if (cf_storage *stg = cf_open(path.c_str(), 1)) {
            static const uint8_t piece[6000] = {1, 2, 3};
            if (cf_stream *stm = cf_stream_open(stg, "CONTENTS")) {
                const int64_t n = cf_stream_size(stm);
                cf_stream_write(stm, n > 0 ? n / 3 : 0, piece, sizeof piece);
                cf_stream_set_size(stm, n > 5000 ? n - 5000 : n);
                cf_stream_release(stm);
            }
            bool added = false;
            if (cf_stream *stm = cf_stream_create(stg, "Added")) {
                added = cf_stream_write(stm, 0, piece, sizeof piece) == long(sizeof piece);
                cf_stream_release(stm);
            }
            const int committed = cf_commit(stg);
            cf_release(stg);
            cf_storage *again = committed == 0 ? cf_open(path.c_str(), 0) : nullptr;
            if (committed == 0 && !again)
                std::abort();  // a commit that succeeded wrote a file that reads
            if (again) {
                cf_stream *stm = cf_stream_open(again, "Added");
                uint8_t back[sizeof piece] = {};
                if (added && (!stm || cf_stream_read(stm, 0, back, sizeof back) != long(sizeof back) || back[2] != 3))
                    std::abort();
                cf_stream_release(stm);
                cf_release(again);
            }
        }
    unlink(path.c_str());
    return 0;
}
