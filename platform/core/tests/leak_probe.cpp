// Leaks one small block taken after the store has handed out and taken back blocks of the
// same size from elsewhere, so that the leak check at exit names where the leak came from.
#include "core.h"

#include <cstdio>

[[gnu::noinline]] void *warm_the_store_elsewhere()
{
    void *b = core_alloc_zeroed(40);
    return b;
}

[[gnu::noinline]] void *leaky_default_layout_step()
{
    return core_alloc_zeroed(40);
}

void *volatile g_sink;

int main()
{
    core_free(warm_the_store_elsewhere());
    void *leaked = leaky_default_layout_step();
    std::printf("%p\n", leaked);
    leaked = nullptr;
    g_sink = nullptr;
    return 0;
}
