// Replaces the global operator new and delete. The functions of refusing_new.h live in this
// same file, so a test that calls them always links the replacement with them.
#include "refusing_new.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations left before operator new refuses; negative: never refuses.
long allocations_left = -1;
bool refused = false;

}  // namespace

void refuse_allocations_after(long n)
{
    refused = false;
    allocations_left = n;
}

void grant_all_allocations() { allocations_left = -1; }

bool allocation_was_refused() { return refused; }

void *operator new(size_t size)
{
    if (allocations_left == 0) {
        refused = true;
        throw std::bad_alloc();
    }
    if (allocations_left > 0)
        allocations_left--;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
