// Watches a program's command line as the system lists it: the program is started in a folder
// with the given additions to the environment, and /proc/PID/cmdline is read as fast as this
// process can from the fork to the program's end. Used by the tests that show a password
// leaving a program's process listing, and where its pre-initialisation blanks it.
#pragma once

#include <string>
#include <vector>

struct CmdlineWatch {
    int status = -1;        // the exit status, -1 when the program was killed
    int samples = 0;        // samples of the program's own command line
    int showing = 0;        // of them, those that showed the secret
    int again = 0;          // those that showed it after one that did not
    double window_ms = 0;   // from the first sample to the last that showed it
    double run_ms = 0;      // from the first sample to the end
};

CmdlineWatch watch_cmdline(const std::string &program, const std::vector<std::string> &arguments,
                           const std::string &folder, const std::vector<std::string> &environment,
                           const std::string &secret);

// Whether the program's pre-initialisation array calls the named function (readelf and nm of
// binutils read the program file): the work it does runs before any library's initialiser.
bool preinit_calls(const std::string &program, const std::string &function);
