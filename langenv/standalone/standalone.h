// The stand-alone development environment's main routine, which its program calls.
#pragma once

#include <cstdint>

// Runs the environment on the program's arguments: 0 after a normal end, 3 after a failure.
uint32_t demain(int argc, char **argv);
