// The resource manager's spine: its record in slot 1 of the context block, counted start and
// stop, the caller's allocator entries, the "REM" error facility, the version and the name hash.
#include <cstring>

#include "rem_internal.h"
#include "ros.h"
#include "ut_error.h"
#include "ut_memory.h"

namespace {

// Has 256 entries so that every 8-bit index in remhsh falls inside it. Changing one entry changes
// the hash of names that pass through it.
const uint8_t hash_table[256] = {
    159, 172, 121, 230, 247, 221, 173, 235, 47,  181, 76,  253, 8,   60,  81,  250,
    119, 232, 102, 179, 158, 161, 231, 229, 208, 189, 223, 65,  144, 3,   9,   100,
    146, 171, 207, 183, 92,  77,  20,  43,  196, 162, 75,  175, 114, 41,  4,   206,
    157, 135, 187, 193, 86,  70,  217, 215, 133, 199, 17,  83,  67,  152, 174, 62,
    186, 26,  188, 244, 106, 27,  53,  254, 101, 50,  98,  57,  71,  110, 7,   214,
    154, 63,  155, 238, 131, 236, 147, 149, 130, 197, 55,  68,  164, 78,  138, 51,
    12,  127, 54,  136, 69,  79,  177, 82,  89,  191, 1,   216, 2,   252, 109, 160,
    198, 31,  116, 124, 212, 123, 211, 95,  151, 239, 150, 33,  29,  185, 210, 96,
    219, 218, 25,  225, 107, 5,   195, 167, 108, 205, 15,  125, 93,  245, 61,  52,
    36,  128, 45,  220, 242, 97,  38,  240, 190, 48,  120, 23,  35,  168, 202, 91,
    249, 56,  228, 122, 153, 169, 37,  111, 246, 28,  24,  104, 251, 39,  16,  134,
    178, 80,  34,  226, 213, 224, 103, 142, 126, 192, 194, 99,  14,  59,  85,  170,
    10,  184, 140, 176, 137, 49,  227, 115, 19,  90,  129, 141, 66,  42,  40,  73,
    87,  163, 113, 241, 18,  139, 243, 118, 180, 74,  30,  21,  32,  11,  6,   156,
    200, 166, 201, 148, 209, 233, 112, 94,  22,  203, 255, 13,  105, 248, 222, 88,
    182, 143, 0,   44,  145, 64,  204, 46,  58,  237, 72,  117, 132, 234, 84,  165,
};

// These three adapt the toolkit's memory calls to the caller-supplied signature. The untyped first
// argument must be the context itself, which remsu stores as allocator_context whenever it
// installs them.
void *default_allocate(void *c, size_t size) { return sutmmal(static_cast<ut_context *>(c), size); }
void *default_reallocate(void *c, void *b, size_t size) { return sutmmrl(static_cast<ut_context *>(c), b, size); }
void default_free(void *c, void *b) { sutmmfr(static_cast<ut_context *>(c), b); }

ut_tkstring facility_name = {const_cast<char *>("REM"), 3, 1};

}  // namespace

// Folds the text into one byte: each character is combined with the hash so far and the result
// looked up in the table. For "a" the first index is 97 ^ 0 = 97. A null or empty text gives 0.
uint8_t remhsh(const char *text)
{
    uint8_t h = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; ++p)
        h = hash_table[(*p ^ h) & 255];
    return h;
}

// The first call builds the record; later ones only raise the use count and ignore their request.
// Each failure undoes the steps already taken before returning.
int32_t remsu(ut_context *ctx, const rem_startup *request)
{
    if (!ctx || !request) return REM_FAILED;
    if (rem_record *rec = rem_get(ctx)) {
        rec->use_count++;
        return 0;
    }
    if (roiini(ctx, 1) != 1) return REM_STORE_FAILED;
    if (sutmmst(ctx) != 0) {
        roitrm(ctx);
        return REM_TOOLKIT_REFUSED;
    }
    // Comes from sutmmal and not remcal, because the caller's allocator entries are themselves
    // kept in this record. It has to be freed with sutmmfr.
    auto *rec = static_cast<rem_record *>(sutmmal(ctx, sizeof(rem_record)));
    if (!rec) {
        roitrm(ctx);
        sutmmsh(ctx);
        return REM_NO_MEMORY;
    }
    std::memset(rec, 0, sizeof *rec);
    rec->use_count = 1;
    rec->name_cells.cell_size = 16;
    rec->name_cells.per_block = 128;
    uint32_t m = request->mask;
    // The caller's allocator is taken only if all three functions are given. With one missing all
    // three defaults are used, so a block is never allocated by one set and freed by the other.
    if ((m & 0x01) && request->allocate && request->reallocate && request->free) {
        rec->allocator_context = request->allocator_context;
        rec->allocate = request->allocate;
        rec->reallocate = request->reallocate;
        rec->free = request->free;
    } else {
        rec->allocator_context = ctx;
        rec->allocate = default_allocate;
        rec->reallocate = default_reallocate;
        rec->free = default_free;
    }
    // An option whose mask bit is clear gets the default after the colon.
    rec->conversion = (m & 0x04) ? request->conversion : 1;
    rec->name_mode = (m & 0x08) ? request->name_mode : 1;
    rec->save_private = (m & 0x10) ? request->save_private : 0;
    rec->font_matching = (m & 0x20) ? request->font_matching : 1;
    rec->design_layout = (m & 0x40) ? request->design_layout : 2;
    ctx->slot[UT_SLOT_RESOURCE_MANAGER] = rec;
    if (!rem_pool_create(ctx, rec)) {
        roitrm(ctx);
        sutmmfr(ctx, rec);
        sutmmsh(ctx);
        // The slot was filled before the pool was made, so it is cleared here; otherwise it would
        // point at the freed record.
        ctx->slot[UT_SLOT_RESOURCE_MANAGER] = nullptr;
        return REM_NO_MEMORY;
    }
    uterst(ctx);
    ut_error_facility facility{};
    facility.flags = UTER_DESC_REQUIRED;
    facility.code = REM_FACILITY;
    facility.name = &facility_name;
    const ut_error_facility *list[1] = {&facility};
    uterre(ctx, list, 1);
    return 0;
}

// Counterpart of remsu: after two starts the first stop only lowers the count to 1, and the second
// tears everything down.
void remsd(ut_context *ctx)
{
    rem_record *rec = rem_get(ctx);
    if (!rec) return;
    if (--rec->use_count >= 1) return;
    utersh(ctx);
    while (rec->first_file)
        if (remfcl(ctx, rec->first_file) != 0) break;
    rem_cell_free_all(ctx, rec->name_cells);
    rem_pool_free(ctx, rec);
    // Runs while the record is still allocated and in its slot, as the add-ons may need it.
    if (rec->release_addons) rec->release_addons(ctx);
    sutmmfr(ctx, rec);
    sutmmsh(ctx);
    ctx->slot[UT_SLOT_RESOURCE_MANAGER] = nullptr;
    roitrm(ctx);
}

// Gives null for size 0 and when the manager has not been started.
void *remcal(ut_context *ctx, size_t size)
{
    rem_record *rec = rem_get(ctx);
    if (!rec || size == 0) return nullptr;
    return rec->allocate(rec->allocator_context, size);
}

void *remcrl(ut_context *ctx, void *block, size_t size)
{
    rem_record *rec = rem_get(ctx);
    return rec ? rec->reallocate(rec->allocator_context, block, size) : nullptr;
}

void remcfr(ut_context *ctx, void *block)
{
    rem_record *rec = rem_get(ctx);
    if (rec && block) rec->free(rec->allocator_context, block);
}

// Returns the number it pushed, so that callers can report and return in one statement.
int32_t remep(ut_context *ctx, int32_t number)
{
    ut_error_record frame{REM_FACILITY, number, 0, nullptr};
    uterpu(ctx, &frame);
    return number;
}

// Pushes the store's own status first and the general failure after it.
void rem_store_failed(ut_context *ctx, int32_t status)
{
    remep(ctx, status);
    remep(ctx, REM_STORE_FAILED);
}

void remqv(ut_context *, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f)
{
    // The six parts of the version; a caller passes null for a part it does not want.
    const uint16_t v[6] = {2, 3, 7, 0, 0, 0};
    uint16_t *out[6] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i)
        if (out[i]) *out[i] = v[i];
}

// Hands out a zeroed cell, allocating a new block when the free list is empty. A free cell holds
// the link to the next one, so cell_size must be at least the size of a pointer.
void *rem_cell_take(ut_context *ctx, rem_cell_pool &pool)
{
    if (!pool.free) {
        size_t size = sizeof(void *) + pool.cell_size * pool.per_block;
        auto *block = static_cast<uint8_t *>(sutmmal(ctx, size));
        if (!block) {
            remep(ctx, REM_NO_MEMORY);
            return nullptr;
        }
        *reinterpret_cast<void **>(block) = pool.blocks;
        pool.blocks = block;
        // Runs from the last cell down, so the list ends up handing out cell 0 first and then
        // rising addresses.
        for (int i = pool.per_block - 1; i >= 0; --i) {
            void *cell = block + sizeof(void *) + pool.cell_size * i;
            *static_cast<void **>(cell) = pool.free;
            pool.free = cell;
        }
    }
    void *cell = pool.free;
    pool.free = *static_cast<void **>(cell);
    // Also wipes the free-list link that was stored in the cell.
    std::memset(cell, 0, pool.cell_size);
    return cell;
}

void rem_cell_give(rem_cell_pool &pool, void *cell)
{
    *static_cast<void **>(cell) = pool.free;
    pool.free = cell;
}

// Frees whole blocks, so cells still in use become invalid with them.
void rem_cell_free_all(ut_context *ctx, rem_cell_pool &pool)
{
    while (pool.blocks) {
        void *next = *static_cast<void **>(pool.blocks);
        sutmmfr(ctx, pool.blocks);
        pool.blocks = next;
    }
    pool.free = nullptr;
}
