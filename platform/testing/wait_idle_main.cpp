// wait-idle [WINDOW [SECONDS]]: the display tests' shell steps wait here until the program that
// made the X window, or without one every program with a window on the display that takes
// pings, has dealt with everything sent to it (window_manager.h). Exits 0 when it has, or when
// the window went away meanwhile (its program closed it); 1 when no answer came.
#include <cstdio>
#include <cstdlib>

#include "window_manager.h"

int main(int argc, char **argv)
{
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    if (argc < 2) {
        if (wait_until_all_idle(seconds * 1000))
            return 0;
        std::fprintf(stderr, "wait-idle: the display's programs did not answer in %d s\n", seconds);
        return 1;
    }
    const auto window = uint32_t(std::strtoul(argv[1], nullptr, 0));
    if (wait_until_idle(window, seconds * 1000) || !window_exists(window))
        return 0;
    std::fprintf(stderr, "wait-idle: window %s did not answer in %d s\n", argv[1], seconds);
    return 1;
}
