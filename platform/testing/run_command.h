// Runs a shell command for a test, most often a well-known tool that checks what our code wrote.
#pragma once

#include <string>

// Runs `command` through /bin/sh and returns what it wrote on its standard output (its error
// output goes where the test's goes unless the command redirects it). `status`, when given,
// receives the command's exit status, or -1 when it could not be run or was killed by a signal.
std::string run_command(const std::string &command, int *status = nullptr);
