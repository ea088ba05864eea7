// Leaks one small pool block taken after the pool handed out and took back a block from
// elsewhere, while the pool lives on, so that the leak check at exit names where the leak
// came from.
#include "ut_memory.h"

#include <cstring>

ut_context *g_context;
void *volatile g_sink;

// The first block the pool hands out: a chunk carved for it would carry this stack.
[[gnu::noinline]] void warm_the_pool_elsewhere()
{
    sutmmfr(g_context, sutmmal(g_context, 40));
}

// The block's only pointer goes through a global that is cleared at once, so no live word of
// the program still holds it when the leak check looks.
[[gnu::noinline]] void leaky_toolkit_step()
{
    g_sink = sutmmal(g_context, 40);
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
    g_context = utcnc();
    if (!g_context || sutmmst(g_context) != 0)
        return 2;
    warm_the_pool_elsewhere();
    leaky_toolkit_step();
    clear_the_stack_below();
    return 0;
}
