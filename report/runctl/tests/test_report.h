// A report definition saved by the definition store for the runner's tests: module EMP with
// one user parameter P_DEPT (character, width 10). With `cells` its layout is a page of 80 x
// 66 character cells holding one text boilerplate B_TITLE at column 10, line 2, 20 cells wide
// and one line high.
#pragma once

#include <string>

// Saves it as a binary definition file under `path` (the store adds its extension); true
// when saved.
bool make_test_report(const std::string &path, bool cells = false);
