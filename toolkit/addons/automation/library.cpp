// The automation layer's start and shut-down per toolkit context (slot 18), its allocator,
// and the entries kept only for callers that bind them.
#include "automation_internal.h"

#include "ole.h"

namespace {

// One record per context, shared by nested starts. Null entries mean that the toolkit's allocator
// is used.
struct start_record {
    int32_t uses;
    void *allocator_context;
    ut_alloc_fn allocate;
    ut_realloc_fn reallocate;
    ut_free_fn free;
};

start_record *record_of(ut_context *context)
{
    return context ? static_cast<start_record *>(context->slot[UT_SLOT_AUTOMATION]) : nullptr;
}

} // namespace

// A size of 0 gives nullptr, which a caller can't tell from running out of memory.
void *uat_allocate(ut_context *context, size_t size)
{
    return size ? sutmmal(context, size) : nullptr;
}

void uat_free(ut_context *context, void *block)
{
    if (block) sutmmfr(context, block);
}

// Uses the allocator given at the start, or the toolkit's when there is none. uat_client_free
// makes its choice from the free entry alone, so a client has to supply allocate and free
// together.
void *uat_client_allocate(ut_context *context, size_t size)
{
    start_record *record = record_of(context);
    if (record && record->allocate) return size ? record->allocate(record->allocator_context, size) : nullptr;
    return uat_allocate(context, size);
}

void uat_client_free(ut_context *context, void *block)
{
    start_record *record = record_of(context);
    if (!block) return;
    if (record && record->free)
        record->free(record->allocator_context, block);
    else
        uat_free(context, block);
}

extern "C" {

// The first call sets the layer up; later ones add a use and ignore their allocator entries. The
// version is checked before that, so a wrong one is refused even while the layer runs.
int uatlst(ut_context *context, const uat_start *start)
{
    if (!context || !start) return 4096;
    if ((start->mask & 0x1) && start->version != 2) return 4096;
    if (start_record *record = record_of(context)) {
        ++record->uses;
        return 0;
    }
    // Comes before the first allocation. Each failure below undoes the completed steps in reverse
    // order.
    if (int status = sutmmst(context); status) return status;
    auto *record = static_cast<start_record *>(sutmmal(context, sizeof(start_record)));
    if (!record) {
        sutmmsh(context);
        return 2;
    }
    *record = start_record{};
    if (start->mask & 0x2) {
        record->allocator_context = start->allocator_context;
        record->allocate = start->allocate;
        record->reallocate = start->reallocate;
        record->free = start->free;
    }
    const uint32_t version = OleBuildVersion();
    // Accepts major version 23 with a minor of at least 639. OleInitialize is last in the
    // condition, so this branch never has to undo it.
    if ((version >> 16) != 23 || (version & 0xFFFF) < 639 || FAILED(OleInitialize(nullptr))) {
        sutmmfr(context, record);
        sutmmsh(context);
        return 4097;
    }
    ut_quark_desc quarks{};
    if (utqkst(context, &quarks)) {
        OleUninitialize();
        sutmmfr(context, record);
        sutmmsh(context);
        return 1;
    }
    record->uses = 1;
    // Stored as the last step, so a failed start leaves the slot empty and can be tried again.
    context->slot[UT_SLOT_AUTOMATION] = record;
    return 0;
}

int uatlsh(ut_context *context)
{
    start_record *record = record_of(context);
    if (!record) return 0;
    // With two starts the first shut-down takes the count from 2 to 1 and leaves everything
    // running.
    if (--record->uses > 0) return 0;
    utqksh(context);
    OleUninitialize();
    // Cleared before the record is freed, so record_of can't return a dead pointer. sutmmsh comes
    // last because sutmmfr still needs the allocator.
    context->slot[UT_SLOT_AUTOMATION] = nullptr;
    sutmmfr(context, record);
    sutmmsh(context);
    return 0;
}

// Each pointer may be null when that number isn't wanted.
int uatlqv(int16_t *a, int16_t *b, int16_t *c, int16_t *d, int16_t *e, int16_t *release)
{
    if (a) *a = 1;
    if (b) *b = 0;
    if (c) *c = 0;
    if (d) *d = 0;
    if (e) *e = 0;
    if (release) *release = 2;
    return 0;
}


// These take any arguments, and those with a result return 0, which callers read as success.
int uatcc(...) { return 0; }
int uatcd(...) { return 0; }
int uatcti(...) { return 0; }
int uatcfi(...) { return 0; }
int uatcg(...) { return 0; }
void uatcf(...) {}
void uatcu(...) {}
int uatcnc(...) { return 0; }
int uatcfr(...) { return 0; }
int uatcobj(...) { return 0; }
int uatcopn(...) { return 0; }
int uatcdoc(...) { return 0; }
int uatofi(...) { return 0; }
void uatofr(...) {}
int uatofl(...) { return 0; }
int uatofn(...) { return 0; }
int uatoff(...) { return 0; }
int uatoenu(...) { return 0; }
int uatonc(...) { return 0; }
int uatond(...) { return 0; }
int uatmc(...) { return 0; }
int uatmnag(...) { return 0; }
void uatmaf(...) {}

} // extern "C"
