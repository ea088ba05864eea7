// Fuzz target: the input is cut into a few segments of a module image (its first four bytes
// give the segment lengths, its next three words the heads of the three chains), and the
// walks of the attached-library, program-unit and bind-table chains run over it; every
// reference must be checked against its segment before it is read.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ifzgch.h"
#include "ip.h"
#include "sif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 16) return 0;
    std::vector<std::vector<unsigned char>> segments(5);
    const uint8_t *p = data + 16, *end = data + size;
    for (int i = 1; i < 5 && p < end; ++i) {
        const size_t n = std::min<size_t>(size_t(data[i - 1]) * 4, size_t(end - p));
        segments[i].assign(p, p + n);
        p += n;
    }
    std::vector<sif_piece> pieces;
    for (auto &s : segments) pieces.push_back({s.empty() ? nullptr : s.data(), uint32_t(s.size())});
    sif_image image{};
    image.pieces = pieces.data();
    image.piece_count = uint32_t(pieces.size());
    image.file_size = size + SIF_HEADER_SIZE;
    uint32_t heads[3];
    std::memcpy(heads, data + 4, sizeof heads);
    iprl_library *libraries = nullptr;
    if (iprl_relocate_chain(heads[0], &image, &libraries) == 0)
        for (iprl_library *l = libraries; l; l = l->next)
            (void)(l->file_name ? std::strlen(l->file_name) : 0);
    iprl_free_chain(libraries);
    ipfbv_program_unit *units = nullptr;
    if (ipfbv_relocate_nested_chain(heads[1], &image, &units) == 0)
        for (ipfbv_program_unit *u = units; u; u = u->next) (void)(u->name ? std::strlen(u->name) : 0);
    ipfbv_free_unit_chain(units);
    ipfbv_bind_block *table = nullptr;
    if (ipfbv_relocate_table_chain(heads[2], &image, &table) == 0) {
        for (int32_t n = 0; n < 4; ++n) ifzgch_find_bind_row(nullptr, table, n * 100 + 1);
        ipfbv_free_bind_tables(nullptr, table, 1);
    }
    return 0;
}
