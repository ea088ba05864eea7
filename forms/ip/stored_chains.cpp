// The three chains of a loaded form or menu module that this layer reads: the attached
// libraries, the program units and the bind-variable tables. Each walk visits the chain once
// in link order and builds its records with real addresses into the file image.
//
// Invariants kept, because the words come from a file:
//  1. A reference resolves only into the segment it names, with the record's whole size
//     inside that segment, whatever length the segment has; a reference to an empty segment
//     at offset 0 is null (the writer's 0).
//  2. A text ends inside its segment.
//  3. A chain has no more records than the file could hold, so a stored ring ends the walk.
//  4. A bind block holds its cumulative count minus 585 per block before it, between 1 and
//     585 rows, and the counts grow along the chain.
// Any broken rule refuses the module (31) and frees what the walk built.
#include <cstring>

#include "ip.h"
#include "ifz.h"
#include "sif.h"

namespace {

uint32_t word(const unsigned char *p, int n) { return iffix_word(p + 4 * n); }

bool null_reference(const sif_image *image, uint32_t reference) { return iffix_names_nothing(image, reference); }

// A text reference that may be null.
bool text_at(const sif_image *image, uint32_t reference, const char **text)
{
    *text = nullptr;
    if (null_reference(image, reference)) return true;
    return iffix_resolve_text(image, reference, text) && *text;
}

// A record reference that may be null: false when it points outside its segment.
bool record_at(const sif_image *image, uint32_t reference, uint32_t size, const unsigned char **record)
{
    *record = nullptr;
    if (null_reference(image, reference)) return true;
    return (*record = iffix_resolve(image, reference, size)) != nullptr;
}

// The bytes of the segment a resolved reference names from its offset on.
size_t segment_rest(const sif_image *image, uint32_t reference)
{
    return image->pieces[reference & 0xff].size - (reference >> 8);
}

size_t most_records(const sif_image *image, size_t record_size) { return image ? image->file_size / record_size : 0; }

template <class T> void free_records(T *chain)
{
    while (chain) {
        T *next = chain->next;
        sif_free(chain);
        chain = next;
    }
}

// The walk of a chain of 16-byte records linked through their word `link`: a record of the
// chain for each, completed by `fill` from the stored record (false refuses the module).
template <class T, class Fill>
int32_t walk_chain(uint32_t head, const sif_image *image, int link, T **out, Fill fill)
{
    *out = nullptr;
    T **tail = out;
    const size_t limit = most_records(image, 16);
    size_t count = 0;
    const unsigned char *record;
    for (uint32_t at = head;; at = word(record, link)) {
        if (!record_at(image, at, 16, &record)) break;
        if (!record) return 0;
        if (++count > limit) break;
        auto *built = static_cast<T *>(sif_alloc(sizeof(T)));
        if (!built) break;
        *tail = built;
        tail = &built->next;
        if (!fill(built, record)) break;
    }
    free_records(*out);
    *out = nullptr;
    return IPRL_WRONG_FILE;
}

} // namespace

void iprl_free_chain(iprl_library *chain) { free_records(chain); }

int32_t iprl_relocate_chain(uint32_t head, const sif_image *image, iprl_library **out)
{
    return walk_chain(head, image, 3, out, [image](iprl_library *library, const unsigned char *record) {
        library->record = record;
        const unsigned char *first;
        return record_at(image, word(record, 0), 1, &first) && text_at(image, word(record, 1), &library->file_name) &&
               text_at(image, word(record, 2), &library->library_name);
    });
}

void ipfbv_free_unit_chain(ipfbv_program_unit *chain) { free_records(chain); }

int32_t ipfbv_relocate_nested_chain(uint32_t head, const sif_image *image, ipfbv_program_unit **out)
{
    return walk_chain(head, image, 0, out, [image](ipfbv_program_unit *unit, const unsigned char *record) {
        const unsigned char *info;
        if (!text_at(image, word(record, 1), &unit->name) || !record_at(image, word(record, 3), 12, &info))
            return false;
        // The decoded handle is the loader's to fill: whatever the file stored there is ignored.
        if (info && !record_at(image, word(info, 1), 1, &unit->info.encoded)) return false;
        // The decoder reads no further than the image's segment goes.
        if (unit->info.encoded) unit->info.encoded_size = segment_rest(image, word(info, 1));
        return true;
    });
}

int32_t ipfbv_relocate_table_chain(uint32_t first, const sif_image *image, ipfbv_bind_block **out)
{
    *out = nullptr;
    ipfbv_bind_block **tail = out;
    const size_t limit = most_records(image, 28);
    int64_t before = 0;  // rows in the blocks before this one
    const unsigned char *block;
    for (uint32_t link = first;; link = word(block, 3)) {
        if (!record_at(image, link, 16, &block)) break;
        if (!block) return 0;
        const int64_t cumulative = int32_t(word(block, 0));
        const int64_t rows = cumulative - before;
        if (rows < 1 || rows > IPFBV_BLOCK_ROWS || size_t(cumulative) > limit) break;
        const unsigned char *stored;
        if (!record_at(image, word(block, 1), uint32_t(rows) * 28, &stored) || !stored) break;
        auto *b = static_cast<ipfbv_bind_block *>(sif_alloc(sizeof(ipfbv_bind_block)));
        if (!b) break;
        *tail = b;
        tail = &b->next;
        b->cumulative = int32_t(cumulative);
        b->highest = int32_t(word(block, 2));
        b->rows = static_cast<ipfbv_bind_row *>(sif_alloc(size_t(rows) * sizeof(ipfbv_bind_row)));
        if (!b->rows) break;
        bool good = true;
        for (int64_t i = 0; i < rows && good; ++i) {
            const unsigned char *r = stored + 28 * i;
            ipfbv_bind_row &row = b->rows[i];
            row.kind = int32_t(word(r, 1));
            row.datatype = int32_t(word(r, 2));
            row.maximum = int32_t(word(r, 3));
            row.access = int32_t(word(r, 4));
            row.number = int32_t(word(r, 5));
            const unsigned char *value;
            good = row.kind >= IPFBV_BIND_ITEM && row.kind <= IPFBV_BIND_TEXT_CELL && row.maximum >= 0 &&
                   row.maximum <= 32767 && record_at(image, word(r, 6), 8, &value);
            if (!good) break;
            if (row.kind == IPFBV_BIND_SYSTEM) {
                row.target = reinterpret_cast<const void *>(uintptr_t(word(r, 0)));
            } else if (row.kind == IPFBV_BIND_ITEM) {
                const unsigned char *item;
                good = record_at(image, word(r, 0), 4, &item);
                row.target = item;
            } else {
                const char *name;
                good = text_at(image, word(r, 0), &name);
                row.target = name;
            }
        }
        if (!good) break;
        // A block short of a full one must be the last.
        if (rows < IPFBV_BLOCK_ROWS && !null_reference(image, word(block, 3))) break;
        before = cumulative;
    }
    ipfbv_free_bind_tables(nullptr, *out, 1);
    *out = nullptr;
    return IPRL_WRONG_FILE;
}

int32_t ipfbv_free_bind_tables(ipgch, ipfbv_bind_block *first, int32_t owned)
{
    int32_t previous = 0;
    for (ipfbv_bind_block *b = first; b;) {
        ipfbv_bind_block *next = b->next;
        if (b->rows)
            for (int32_t i = 0; i < b->cumulative - previous; ++i) {
                sif_free(b->rows[i].value.buffer);
                b->rows[i].value.buffer = nullptr;
            }
        previous = b->cumulative;
        if (owned) {
            sif_free(b->rows);
            sif_free(b);
        }
        b = next;
    }
    return 0;
}
