// The test program's own operator new, which refuses allocations on request so that a test can
// fail each allocation of a call in turn. Only the tests that do so link it (quendal_refusing_new):
// it replaces operator new for the whole program.
#pragma once

// Grants the next `n` allocations and refuses every one after them (std::bad_alloc, or a null
// pointer from the nothrow form); forgets any earlier refusal.
void refuse_allocations_after(long n);

// Grants the next `n` allocations, refuses the one after them and grants all that follow: the
// failure of that one allocation alone.
void refuse_one_allocation_after(long n);

// The same counting only the allocations that report failure by a null pointer (the nothrow
// form); the others are all granted: the failures a caller has chosen to handle.
void refuse_one_nothrow_allocation_after(long n);

// Grants every allocation again, keeping whether one was refused.
void grant_all_allocations();

// Whether an allocation was refused since the last refuse_allocations_after().
bool allocation_was_refused();
