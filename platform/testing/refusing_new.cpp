// Replaces the global operator new and delete. The functions of refusing_new.h live in this
// same file, so a test that calls them always links the replacement with them.
#include "refusing_new.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations left before operator new refuses; negative: never refuses.
long allocations_left = -1;
bool refused = false;
// Set when only the one allocation is refused and the later ones are granted again.
bool refuse_once = false;
// Set when only the allocations that report failure by a null pointer are counted and refused.
bool nothrow_only = false;

// Whether the allocation counted now is refused.
bool refuse_this_one()
{
    if (allocations_left == 0) {
        refused = true;
        if (refuse_once)
            allocations_left = -1;
        return true;
    }
    if (allocations_left > 0)
        allocations_left--;
    return false;
}

}  // namespace

void refuse_allocations_after(long n)
{
    refused = false;
    refuse_once = false;
    nothrow_only = false;
    allocations_left = n;
}

void refuse_one_nothrow_allocation_after(long n)
{
    refuse_one_allocation_after(n);
    nothrow_only = true;
}

void refuse_one_allocation_after(long n)
{
    refuse_allocations_after(n);
    refuse_once = true;
}


void grant_all_allocations() { allocations_left = -1; }

bool allocation_was_refused() { return refused; }

void *operator new(size_t size)
{
    if (!nothrow_only && refuse_this_one())
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    if (nothrow_only && refuse_this_one())
        return nullptr;
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
