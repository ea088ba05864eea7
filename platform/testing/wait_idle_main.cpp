// wait-idle WINDOW [SECONDS]: the display tests' shell steps wait here until the program that
// made the X window has dealt with everything sent to it (window_manager.h). Exits 0 when it
// has, or when the window went away meanwhile (the program closed it); 1 when no answer came.
#include <cstdio>
#include <cstdlib>

#include "window_manager.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: wait-idle WINDOW [SECONDS]\n");
        return 2;
    }
    const auto window = uint32_t(std::strtoul(argv[1], nullptr, 0));
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    if (wait_until_idle(window, seconds * 1000) || !window_exists(window))
        return 0;
    std::fprintf(stderr, "wait-idle: window %s did not answer in %d s\n", argv[1], seconds);
    return 1;
}
