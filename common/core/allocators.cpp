// Allocator families of the common area: the basic allocator used before a context exists,
// the default plain and relocatable entries a context gets unless the host gives its own,
// and the checked relocatable operations that report failures on the error stack.
#include "ca_alloc_filled.h"
#include "ca_context.h"
#include "core.h"

#include <cstdlib>
#include <cstring>

namespace {

// The one block this thread's caxnmalloc_filled is asking its context's entry for; no
// context when none. Made just before the entry is called and dropped just after, and taken
// by the entry's own first allocation, so that no other block can be the uncleared one.
struct fill_pledge {
    ca_context *context;
    size_t size;
};
// Initial-exec, so that the test on every allocation is a plain load rather than a call that
// the compiler must save registers around (the library is linked, never only loaded late).
[[gnu::tls_model("initial-exec")]] thread_local fill_pledge t_pledge;

// Apart from caxnmblock, so that its common path (no pledge on this thread) is a test and a jump.
[[gnu::noinline]] void *pledged_block(ca_context *context, ca_alloc_fn entry, size_t size)
{
    fill_pledge &p = t_pledge;
    if (p.size != size || context->allocate != entry)
        return core_alloc_zeroed(size);
    p = {};
    void *block = core_alloc(size);
#ifndef NDEBUG
    if (block)
        std::memset(block, CAXNM_FILL_PATTERN, size);
#endif
    return block;
}

} // namespace

extern "C" {

void *caxnmblock(ca_context *context, ca_alloc_fn entry, size_t size)
{
    if (t_pledge.context == context && context) [[unlikely]]
        return pledged_block(context, entry, size);
    return core_alloc_zeroed(size);
}

void *caxnmalloc_filled(ca_context *context, size_t size)
{
    t_pledge = {context, size};
    void *block = context->allocate(context, size);
    t_pledge = {};
    return block;
}

void *caxbmalloc(size_t size)
{
    return core_alloc_zeroed(size ? size : 1);
}

void caxbmfree(void *block)
{
    core_free(block);
}

void *caxdnalloc(ca_context *context, size_t size)
{
    void *block = caxnmblock(context, caxdnalloc, size ? size : 1);
    if (!block)
        caxer0push(context, CAXNM_ERR_ALLOC);
    return block;
}

void *caxdnfree(ca_context *, void *block)
{
    core_free(block);
    return nullptr;
}

void *caxdnrealloc(ca_context *context, void *block, size_t size)
{
    void *moved = std::realloc(block, size ? size : 1);
    if (!moved)
        caxer0push(context, CAXNM_ERR_REALLOC);
    return moved;
}

ca_rhandle caxdralloc(ca_context *context, size_t size)
{
    return caxdnalloc(context, size);
}

uint32_t caxdrfree(ca_context *context, ca_rhandle handle)
{
    caxdnfree(context, handle);
    return 0;
}

ca_rhandle caxdrrealloc(ca_context *context, ca_rhandle handle, size_t size)
{
    return caxdnrealloc(context, handle, size);
}

void *caxdrlock(ca_context *, ca_rhandle handle)
{
    return handle;
}

uint32_t caxdrunlock(ca_context *, ca_rhandle)
{
    return 0;
}

void *caxdrbeginderef(ca_context *, ca_rhandle handle)
{
    return handle;
}

uint32_t caxdrendderef(ca_context *, ca_rhandle)
{
    return 0;
}

uint16_t caxdrgetstate(ca_context *, ca_rhandle)
{
    return 1;
}

// Bit 0x4 stands for all three plain entries; otherwise each has its own bit.
void caxnminit(ca_context *context, const ca_context_attributes *a)
{
    uint32_t mask = a ? a->mask : 0;
    bool all = mask & CAX_ATTR_PLAIN_ALL;
    context->allocate = (all || (mask & CAX_ATTR_ALLOC)) && a->allocate ? a->allocate : caxdnalloc;
    context->free = (all || (mask & CAX_ATTR_FREE)) && a->free ? a->free : caxdnfree;
    context->reallocate =
        (all || (mask & CAX_ATTR_REALLOC)) && a->reallocate ? a->reallocate : caxdnrealloc;
    context->client = (mask & CAX_ATTR_CLIENT) ? a->client : 0;
}

void caxrminit(ca_context *context, const ca_context_attributes *a)
{
    uint32_t mask = a ? a->mask : 0;
    bool all = mask & CAX_ATTR_RELOC_ALL;
    auto pick = [&](uint32_t bit, auto given, auto fallback) {
        return (all || (mask & bit)) && given ? given : fallback;
    };
    context->ralloc = pick(CAX_ATTR_RALLOC, a ? a->ralloc : nullptr, caxdralloc);
    context->rfree = pick(CAX_ATTR_RFREE, a ? a->rfree : nullptr, caxdrfree);
    context->rrealloc = pick(CAX_ATTR_RREALLOC, a ? a->rrealloc : nullptr, caxdrrealloc);
    context->lock = pick(CAX_ATTR_LOCK, a ? a->lock : nullptr, caxdrlock);
    context->unlock = pick(CAX_ATTR_UNLOCK, a ? a->unlock : nullptr, caxdrunlock);
    context->beginderef = pick(CAX_ATTR_BEGINDEREF, a ? a->beginderef : nullptr, caxdrbeginderef);
    context->endderef = pick(CAX_ATTR_ENDDEREF, a ? a->endderef : nullptr, caxdrendderef);
    context->state = pick(CAX_ATTR_STATE, a ? a->state : nullptr, caxdrgetstate);
    context->rclient = (mask & CAX_ATTR_RCLIENT) ? a->rclient : 0;
}

void *caxrmlock(ca_context *context, ca_rhandle handle)
{
    void *address = context->lock(context, handle);
    if (!address)
        caxer0push(context, CAXRM_ERR_LOCK);
    return address;
}

uint32_t caxrmunlock(ca_context *context, ca_rhandle handle)
{
    return context->unlock(context, handle);
}

void *caxrmbeginderef(ca_context *context, ca_rhandle handle)
{
    void *address = context->beginderef(context, handle);
    if (!address)
        caxer0push(context, CAXRM_ERR_BEGINDEREF);
    return address;
}

uint32_t caxrmendderef(ca_context *context, ca_rhandle handle)
{
    return context->endderef(context, handle);
}

uint16_t caxrmgetstate(ca_context *context, ca_rhandle handle)
{
    return context->state(context, handle);
}
}
