// A report definition saved by the definition store for the runner's tests: module EMP with
// one user parameter P_DEPT (character, width 10).
#pragma once

#include <string>

// Saves it as a binary definition file under `path` (the store adds its extension); true
// when saved.
bool make_test_report(const std::string &path);
