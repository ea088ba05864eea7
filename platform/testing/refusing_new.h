// The test program's own operator new, which refuses allocations on request so that a test can
// fail each allocation of a call in turn. Only the tests that do so link it (quendal_refusing_new):
// it replaces operator new for the whole program.
#pragma once

// Grants the next `n` allocations and refuses every one after them (std::bad_alloc, or a null
// pointer from the nothrow form); forgets any earlier refusal.
void refuse_allocations_after(long n);

// Grants every allocation again, keeping whether one was refused.
void grant_all_allocations();

// Whether an allocation was refused since the last refuse_allocations_after().
bool allocation_was_refused();
