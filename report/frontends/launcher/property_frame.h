// The report control's property frame on the toolkit: its General page with OK, Cancel and
// Apply, over the launcher's control.
#pragma once

#include "launcher.h"

struct ut_context;

// Runs the frame modally: 1 when it ended with OK, 0 otherwise.
int RunPropertyFrame(ut_context *tk, CRunner &control);
