// Gives the test process, and the processes it starts, a system names file of their own
// (KUB_ADMIN names its folder), so that servers on loopback ports are reached by name.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "temporary_folder.h"

// entries: "name = address" lines.
inline void use_system_names(const std::string &entries)
{
    static TemporaryFolder folder("quendal-names");
    setenv("KUB_ADMIN", folder.str().c_str(), 1);
    std::ofstream(folder.file("kubnames.zqn"), std::ios::trunc) << entries << '\n';
}
