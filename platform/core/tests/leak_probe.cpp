// Leaks one small block taken after the store has handed out and taken back blocks of the
// same size from elsewhere, so that the leak check at exit names where the leak came from.
#include "core.h"

#include <cstdio>
#include <cstring>

void *volatile g_sink;

[[gnu::noinline]] void *warm_the_store_elsewhere()
{
    void *b = core_alloc_zeroed(40);
    return b;
}

// The block's only pointer goes through a global that is cleared at once, so no live word of
// the program still holds it when the leak check looks.
[[gnu::noinline]] void leaky_default_layout_step()
{
    g_sink = core_alloc_zeroed(40);
    g_sink = nullptr;
}

// Overwrites the stack the calls above used, and with it any copy of the pointer left there.
[[gnu::noinline]] void clear_the_stack_below()
{
    volatile char words[4096];
    std::memset(const_cast<char *>(words), 0, sizeof words);
}

int main()
{
    core_free(warm_the_store_elsewhere());
    leaky_default_layout_step();
    clear_the_stack_below();
    return 0;
}
